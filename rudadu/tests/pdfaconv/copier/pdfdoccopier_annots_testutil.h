// What the annotation, action, form and array rule tests share: the fixtures of
// pdfdoccopier_annots_fixtures.py, a full conversion into a scratch file with the
// embedded files settled, pikepdf and qpdf read-backs (pdfa_peer_testutil.h), and our
// validator's findings of these rule families on the output.
#pragma once

#include "pdfaconv/pdfa_converter_testutil.h"
#include "pdfa/pdfvalidator_walk_testutil.h"

#include <rudadu/pdfa/pdfvalidator.h>

#include <vorlex_test_tools.h>

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pdfaannots {

using namespace PDF;
using pdfaconv::CCaptureHandler;
using pdfaconv::CTestConverter;
using pdfaconv::Pike;
using pdfaconv::QpdfCheck;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

inline std::string const& AnnotFixtures()
{
    static std::string const dir = pdfaconv::RunFixtureScript("pdfdoccopier_annots_fixtures.py", "pdfa-annots");
    return dir;
}

#define REQUIRE_ANNOT_PEERS()                                                                                     \
    do {                                                                                                          \
        if (pdfaannots::AnnotFixtures().empty() || !vorlex_test::HaveTool("qpdf"))                                \
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf, and qpdf";                                      \
    } while (0)

inline std::string Scratch(std::string const& name)
{
    return pdfaconv::ScratchFile("pdfa-annots-out", name);
}

// Converts a file to the target into a scratch file; its path, empty on failure.
inline std::string ConvertFile(CTestConverter& converter, std::string const& input, TPDFCompliance target,
                               std::string const& outName)
{
    converter.SetCompliance(target);
    return pdfaconv::ConvertToFile(converter, input, Scratch(outName), [&] {
        // Embedded files settled as the file converter settles a file that is no PDF:
        // kept unchanged for PDF/A-3, removed otherwise.
        bool const bKeepFiles = converter.GetTargetCompliance().GetPDFAPart() == 3;
        for (int i = converter.m_mapEFRefs.GetBegin(); i != converter.m_mapEFRefs.GetEnd();
             i = converter.m_mapEFRefs.GetNext(i)) {
            CEFRef* const pRef = converter.m_mapEFRefs.GetValue(i);
            pRef->m_bDecided = true;
            pRef->m_bKeep = bKeepFiles;
            pRef->m_bUnchanged = bKeepFiles;
        }
    });
}

inline std::string Convert(CTestConverter& converter, std::string const& name, TPDFCompliance target,
                           std::string const& outName)
{
    return ConvertFile(converter, AnnotFixtures() + "/" + name, target, outName);
}

// How many of the messages are the text.
inline int CountOf(std::vector<std::string> const& messages, std::string const& text)
{
    int n = 0;
    for (auto const& m : messages)
        n += m == text;
    return n;
}

// Our validator's findings on the output for these rule families: annotation subtypes,
// flags, opacity, appearances, actions, additional actions, forms (NeedAppearances, XFA),
// page boxes and destinations. The codes it reports are listed; none is expected. The
// whole validator runs (the form dictionary, outlines and associated files are checked
// too, as the C API's analysis checks them).
inline std::string RuleFindings(std::string const& path, TPDFCompliance target)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    CByteStreamPtr const pStream = pdfawalk::MemoryOf(bytes);
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    CValidator validator(&document);
    if (!validator.Open(pStream.get(), CTextString(""), target))
        return "not opened";
    validator.Validate();
    static TPDFErrorCode const c_aCodes[] = {0x00418604u, 0x00418607u, 0x00418608u, 0x00418609u, 0x0041860Cu,
                                             0x00418621u, 0x03418516u, 0x03418615u, 0x03428609u, 0x80410604u,
                                             0x80410607u, 0x80410609u, 0x00418315u};
    std::string found;
    std::string dump;
    for (TPDFErrorCode code : c_aCodes) {
        bool bFound = false;
        for (int i = 0; i < validator.GetObserver().GetCount(); ++i) {
            auto const* p = validator.GetObserver().GetError(i);
            if (p->m_code != code)
                continue;
            bFound = true;
            dump += pdfawalk::Hex(p->m_code) + " " + vorlex_test::A(p->m_szMessage) + "\n";
        }
        if (bFound)
            found += pdfawalk::Hex(code) + " ";
    }
    return found.empty() ? found : found + "\n" + dump;
}

// Every finding of the whole validator (each hook its own, as the C API's analysis runs
// it) on the file for the target, one "0x........ message" line each; empty when the
// file conforms.
inline std::string AllFindings(std::string const& path, TPDFCompliance target)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    CByteStreamPtr const pStream = pdfawalk::MemoryOf(bytes);
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    CValidator validator(&document);
    if (!validator.Open(pStream.get(), CTextString(""), target))
        return "not opened";
    validator.Validate();
    if (validator.IsConforming())
        return std::string();
    std::string found;
    for (int i = 0; i < validator.GetObserver().GetCount(); ++i) {
        auto const* p = validator.GetObserver().GetError(i);
        found += pdfawalk::Hex(p->m_code) + " " + vorlex_test::A(p->m_szMessage) + "\n";
    }
    return found;
}

// The folder of pdfdoccopier_links_fixtures.py's documents (links with both Dest and A,
// action chains, file attachments without a usable file spec); empty without pikepdf.
inline std::string const& LinksFixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfa-links");
        int status = 0;
        vorlex_test::RunCommand("/usr/bin/python3 " +
                                    ShellQuote(vorlex_test::SourceDir() + "/pdfdoccopier_links_fixtures.py") + " " +
                                    ShellQuote(folder) + " 2>&1",
                                &status);
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

// Each annotation of page 1 by its T: subtype, the action chain of A (S, URI, N, whether
// D is a destination on page 1, Next; a chain that comes back to an action already shown
// is "loop"), Dest and the file name of FS.
inline std::string LinkFacts(std::string const& path)
{
    return Pike("def act(x, seen):\n"
                "    if isinstance(x, pikepdf.Array):\n"
                "        return '[' + ', '.join(act(e, seen) for e in x) + ']'\n"
                "    if not isinstance(x, pikepdf.Dictionary):\n"
                "        return repr(x)\n"
                "    if x.is_indirect and x.objgen in seen:\n"
                "        return 'loop'\n"
                "    if x.is_indirect:\n"
                "        seen = seen | {x.objgen}\n"
                "    s = str(x.get('/S'))\n"
                "    if '/URI' in x: s += ' ' + bytes(x.URI).decode()\n"
                "    if '/N' in x: s += ' ' + str(x.N)\n"
                "    if '/D' in x: s += ' D=' + dest(x.D)\n"
                "    if '/Next' in x: s += ' Next=' + act(x.Next, seen)\n"
                "    return '{' + s + '}'\n"
                "def dest(d):\n"
                "    if isinstance(d, pikepdf.Array) and len(d) and d[0].objgen == p.pages[0].obj.objgen:\n"
                "        return 'page1'\n"
                "    return '(' + bytes(d).decode() + ')' if isinstance(d, pikepdf.String) else repr(d)\n"
                "for a in p.pages[0].obj.Annots:\n"
                "    fs = a.get('/FS')\n"
                "    print(bytes(a.T).decode(), str(a.Subtype), 'A=' + act(a.A, set()) if '/A' in a else '-',\n"
                "          'Dest=' + dest(a.Dest) if '/Dest' in a else '-',\n"
                "          ('FS=' + (bytes(fs.F).decode() if isinstance(fs, pikepdf.Dictionary) else str(fs)))\n"
                "          if fs is not None else '-')\n",
                path);
}

} // namespace pdfaannots
