// What the annotation, action, form and array rule tests share: the fixtures of
// pdfdoccopier_annots_fixtures.py, a full conversion into a scratch file with the
// embedded files settled, pikepdf and qpdf read-backs (pdfa_peer_testutil.h), and our
// validator's findings of these rule families on the output.
#pragma once

#include "pdfa/pdfa_converter_testutil.h"
#include "pdfvalidator_walk_testutil.h"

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
// page boxes and destinations. The codes it reports are listed; none is expected.
inline std::string RuleFindings(std::string const& path, TPDFCompliance target)
{
    pdfawalk::CWalkSetup check(vorlex_test::ReadFile(path));
    check.Run(target);
    if (!check.m_bOpened)
        return "not opened";
    std::string found;
    static TPDFErrorCode const c_aCodes[] = {0x00418604u, 0x00418607u, 0x00418608u, 0x00418609u, 0x0041860Cu,
                                             0x00418621u, 0x03418516u, 0x03418615u, 0x03428609u, 0x80410604u,
                                             0x80410607u, 0x80410609u, 0x00418315u};
    for (TPDFErrorCode code : c_aCodes)
        if (check.m_validator.Count(code) > 0)
            found += pdfawalk::Hex(code) + " ";
    return found.empty() ? found : found + "\n" + check.m_validator.Dump();
}

} // namespace pdfaannots
