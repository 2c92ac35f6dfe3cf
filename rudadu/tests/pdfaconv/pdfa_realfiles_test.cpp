// Real documents of the shared test data through the file converter: the output
// conforms, says what it did, and keeps what the input shows (fonts embedded as they were,
// pages that render the same at 72 dpi).
#include <rudadu/pdfaconv/pdffileconverter.h>

#include "pdfaconv/pdfa_peer_testutil.h"
#include "pdfa/pdfvalidator_walk_testutil.h"
#include "font/pdffont_texmath_testutil.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfacopy/pdfconversionevents.h>
#include <rudadu/pdfa/pdfvalidator.h>

#include <vorlex_test_env.h>
#include <vorlex_test_records.h>
#include <vorlex_test_texlive.h>
#include <vorlex_test_tools.h>

#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace PDF;

namespace {

class CEventConverter : public CFileConverter {
public:
    using CFileConverter::CFileConverter;
    using CFileConverter::OnConversionEvent;
    void OnConversionEvent(CConversionEvents::CEvent const& event) override
    {
        m_events.push_back({event.GetCategory(), vorlex_test::Utf8(event.GetMessage())});
        CFileConverter::OnConversionEvent(event);
    }
    struct SEvent {
        CConversionEvents::TCategory category;
        std::string message;
    };
    std::vector<SEvent> m_events;
};

// "" when the bytes open and conform to the compliance, else the findings.
std::string Findings(std::string const& bytes, TPDFCompliance compliance)
{
    CByteStreamPtr const pStream = pdfawalk::MemoryOf(bytes);
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    CValidator validator(&document);
    if (!validator.Open(pStream.get(), CTextString(""), compliance))
        return "not opened";
    validator.Validate();
    if (validator.IsConforming())
        return "";
    std::string out;
    for (int i = 0; i < validator.GetObserver().GetCount(); ++i)
        out += pdfawalk::Hex(validator.GetObserver().GetError(i)->m_code) + " " +
               vorlex_test::A(validator.GetObserver().GetError(i)->m_szMessage) + "\n";
    return out;
}

// Every page of both files rendered at 72 dpi by pdftoppm: the PSNR of each page pair.
std::vector<double> PagePsnr(std::string const& a, std::string const& b, int nPages)
{
    std::string const dir = vorlex_test::NewScratchFolder("realfile-pages");
    for (auto const& [path, stem] : {std::pair{a, std::string("a")}, std::pair{b, std::string("b")}})
        vorlex_test::RunCommand("pdftoppm -r 72 " + vorlex_test::ShellQuote(path) + " " +
                                vorlex_test::ShellQuote(dir + "/" + stem) + " 2>/dev/null");
    std::vector<double> out;
    for (int p = 1; p <= nPages; ++p) {
        std::string const n = std::to_string(p);
        out.push_back(pdfapeer::PnmPsnr(vorlex_test::ReadFile(dir + "/a-" + n + ".ppm"),
                                        vorlex_test::ReadFile(dir + "/b-" + n + ".ppm")));
    }
    return out;
}

// pdffonts' fonts as "name type embedded" ("ABCDEF+CMR7 Type 1 yes"), sorted, once each.
std::vector<std::string> FontNames(std::string const& path)
{
    std::vector<std::string> out;
    for (std::vector<std::string> const& tokens : pdfapeer::PdffontsRows(path))
        if (tokens.size() >= 7)
            out.push_back(tokens[0] + " " + tokens[1] + " " + tokens[2] + " " + tokens[tokens.size() - 5]);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace

// The LaTeX manual whose CMR7 program ends in bytes that look like white space: the
// program is read and kept, no font is substituted, and the pages stay as they were.
TEST(PdfaRealFiles, FouridxKeepsItsFontsUnderPdfA2b)
{
    std::string const input = vorlex_test::SharedTestData("real/fouridx.pdf");
    if (input.empty() || !vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("pdffonts"))
        GTEST_SKIP() << "needs the shared real files and poppler-utils";
    RUV::CAPIErrorHandler handler;
    CEventConverter converter(&handler);
    converter.SetCompliance(ePDFA2b);
    std::string const output = vorlex_test::ScratchPath("fouridx-2b.pdf");
    int nResult = 0;
    {
        RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
        CByteStreamPtr pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
        nResult = converter.Convert(pIn.get(), CTextString(), pOut);
    }
    ASSERT_TRUE(nResult == CFileConverter::eConverted || nResult == CFileConverter::eConversionErrors) << nResult;
    std::string events;
    for (auto const& e : converter.m_events) {
        events += e.message + "\n";
        EXPECT_NE(e.category, CConversionEvents::eFontSubst) << e.message;
        EXPECT_EQ(e.message.find("CMR7"), std::string::npos) << e.message;
    }
    EXPECT_EQ(Findings(vorlex_test::ReadFile(output), ePDFA2b), "");
    // Every font of the input is in the output, embedded.
    std::vector<std::string> const before = FontNames(input);
    std::vector<std::string> const after = FontNames(output);
    EXPECT_EQ(after, before) << events;
    bool bCMR7 = false;
    for (auto const& name : after)
        bCMR7 = bCMR7 || name.find("+CMR7 ") != std::string::npos;
    EXPECT_TRUE(bCMR7);
    for (double dPsnr : PagePsnr(input, output, 3))
        EXPECT_EQ(dPsnr, 99) << events;
}

namespace {

// Corpus files whose conversion to their own level once failed with no reason given.
char const* const c_formerlyUnexplained[] = {
    "PDF_A-1b/6.1 File structure/6.1.12 Implementation limits/veraPDF test suite 6-1-12-t03-fail-b.pdf",
    "PDF_A-1b/6.1 File structure/6.1.12 Implementation limits/veraPDF test suite 6-1-12-t03-fail-c.pdf",
    "PDF_A-1b/6.2 Graphics/6.2.2 Output intent/veraPDF test suite 6-2-2-t03-fail-a.pdf",
    "PDF_A-1b/6.2 Graphics/6.2.9 Rendering intents/veraPDF test suite 6-2-9-t01-fail-a.pdf",
    "PDF_A-2b/6.1 File structure/6.1.13 Implementation limits/veraPDF test suite 6-1-13-t03-fail-a.pdf",
    "PDF_A-2b/6.2 Graphics/6.2.11 Fonts/6.2.11.3 Composite fonts/6.2.11.3.2 CIDFonts/veraPDF test suite "
    "6-2-11-3-2-t01-fail-a.pdf",
    "PDF_A-2b/6.2 Graphics/6.2.11 Fonts/6.2.11.3 Composite fonts/6.2.11.3.2 CIDFonts/veraPDF test suite "
    "6-2-11-3-2-t01-fail-c.pdf",
    "PDF_A-2b/6.2 Graphics/6.2.11 Fonts/6.2.11.3 Composite fonts/6.2.11.3.3 CMaps/veraPDF test suite "
    "6-2-11-3-3-t03-fail-a.pdf",
    "PDF_A-2b/6.2 Graphics/6.2.11 Fonts/6.2.11.4 Embedding/6.2.11.4.1 General/veraPDF test suite "
    "6-2-11-4-1-t02-fail-a.pdf",
    "PDF_A-2b/6.2 Graphics/6.2.11 Fonts/6.2.11.4 Embedding/6.2.11.4.1 General/veraPDF test suite "
    "6-2-11-4-1-t02-fail-b.pdf",
    "PDF_A-2b/6.2 Graphics/6.2.11 Fonts/6.2.11.4 Embedding/6.2.11.4.1 General/veraPDF test suite "
    "6-2-11-4-1-t02-fail-c.pdf",
    "PDF_A-2b/6.2 Graphics/6.2.11 Fonts/6.2.11.4 Embedding/6.2.11.4.1 General/veraPDF test suite "
    "6-2-11-4-1-t02-fail-d.pdf",
    "PDF_A-2b/6.2 Graphics/6.2.5 Extended graphics state/veraPDF test suite 6-2-5-t03-fail-a.pdf",
    "PDF_A-2b/6.2 Graphics/6.2.6 Rendering intents/veraPDF test suite 6-2-6-t01-fail-a.pdf",
    "PDF_A-2b/6.4 Interactive forms/6.4.2 XFA forms/veraPDF test suite 6-4-2-t01-fail-b.pdf",
};

} // namespace

// Each of them converts and conforms, or the run says what kept it from conforming: the
// first finding left, with its object. VORLEX_CORPUS_KEEP=<folder> keeps the outputs.
TEST(PdfaRealFiles, CorpusConversionsSayWhyTheyFail)
{
    if (vorlex_test::SharedTestData("verapdf").empty())
        GTEST_SKIP() << "needs the shared corpus";
    int nConforming = 0, nPresent = 0;
    std::string report;
    for (char const* szPath : c_formerlyUnexplained) {
        std::string const input = vorlex_test::SharedTestData(std::string("verapdf/") + szPath);
        if (input.empty())
            continue;
        ++nPresent;
        TPDFCompliance const target = std::string(szPath).rfind("PDF_A-1b", 0) == 0 ? ePDFA1b : ePDFA2b;
        RUV::CAPIErrorHandler handler;
        CEventConverter converter(&handler);
        converter.SetCompliance(target);
        std::string const output = vorlex_test::ScratchPath("corpus-" + std::to_string(nPresent) + ".pdf");
        int nResult = 0;
        {
            RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
            CByteStreamPtr pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
            nResult = converter.Convert(pIn.get(), CTextString(), pOut);
        }
        std::string line = std::string(std::strrchr(szPath, '/') + 1) + ": result " + std::to_string(nResult);
        // VORLEX_CORPUS_KEEP=<folder> keeps the outputs there, for looking into them.
        if (char const* szKeep = std::getenv("VORLEX_CORPUS_KEEP"))
            vorlex_test::WriteFile(std::string(szKeep) + "/" + (std::strrchr(szPath, '/') + 1),
                                   vorlex_test::ReadFile(output));
        // The run validates its output itself: a result of 0 or 5 is an output that conforms.
        if (nResult == CFileConverter::eConverted || nResult == CFileConverter::eConversionErrors) {
            ++nConforming;
            line += ", conforms";
        } else if (nResult == CFileConverter::ePostAnalysisFailed) {
            std::string const why = vorlex_test::Utf8(converter.GetPostAnalysisFinding().data());
            EXPECT_FALSE(why.empty()) << line;
            line += ", does not conform: " + why;
        } else {
            unsigned short const* const szLast = handler.GetLastErrorMessage();
            std::string const why = szLast ? vorlex_test::Utf8(szLast) : std::string();
            EXPECT_FALSE(why.empty()) << line;
            line += ", failed: " + why;
        }
        report += line + "\n";
    }
    if (nPresent == 0)
        GTEST_SKIP() << "the corpus holds none of the files";
    std::printf("%s", report.c_str());
    // Those left are named by their finding (fonts whose programs lack glyphs the text
    // shows or whose widths differ from the program's, the XFA form).
    EXPECT_GE(nConforming, 10) << report;
}

// The XeTeX manual with two embedded CJK CID fonts (once over a minute to convert): to
// PDF/A-2b with its fonts as they were, conforming.
TEST(PdfaRealFiles, JapaneseManualToPdfA2b)
{
    std::string const input = vorlex_test::SharedTestData("real/example-japanese.pdf");
    if (input.empty() || !vorlex_test::HaveTool("pdffonts"))
        GTEST_SKIP() << "needs the shared real files and poppler-utils";
    RUV::CAPIErrorHandler handler;
    CEventConverter converter(&handler);
    converter.SetCompliance(ePDFA2b);
    std::string const output = vorlex_test::ScratchPath("japanese-2b.pdf");
    int nResult = 0;
    {
        RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
        CByteStreamPtr pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
        nResult = converter.Convert(pIn.get(), CTextString(), pOut);
    }
    EXPECT_EQ(nResult, CFileConverter::eConverted);
    EXPECT_EQ(Findings(vorlex_test::ReadFile(output), ePDFA2b), "");
    EXPECT_EQ(FontNames(output), FontNames(input));
}

namespace {

// Math-heavy TeX Live manuals (texlive-latex-base-doc, -pstricks-doc, -latex-extra-doc,
// -pictures-doc) set in Computer Modern and AMS math, Latin Modern math and PSTricks' dots:
// all of them were once refused level u over glyph names no list held (integraldisplay,
// vextendsingle, bracehtipdownleft, mapsto, Bullet, ...).
char const* const c_texMathManuals[] = {
    "latex/amsmath/amsldoc.pdf",
    "latex/amsmath/testmath.pdf",
    "latex/amsmath/amscd.pdf",
    "latex/amsmath/amsbsy.pdf",
    "latex/tools/bm.pdf",
    "latex/base/fntguide.pdf",
    "latex/apptools/apptools.pdf",
    "latex/iitem/iitem.pdf",
    "latex/intcalc/intcalc.pdf",
    "latex/bigintcalc/bigintcalc.pdf",
    "latex/quantikz/quantikz.pdf",
    "generic/pst-rputover/pst-rputover-doc.pdf",
    "generic/pst-bspline/pst-bspline-doc.pdf",
    "generic/pst-pdgr/pst-pdgr.pdf",
    "generic/pst-jtree/pst-jtree-doc.pdf",
    "generic/pst-tvz/pst-tvz-doc.pdf",
    "generic/pst-fun/pst-fun-doc.pdf",
    "generic/pst-thick/pst-thick-doc.pdf",
    "generic/pst-osci/pst-osci-doc.pdf",
    "generic/pst-spinner/pst-spinner-doc.pdf",
};

} // namespace

// Each converts to 2u and 3u, the run validating its output; a refusal would have to name
// the glyph. The sized math symbols reach pdftotext through the written ToUnicode maps,
// which it cannot read from the input's glyph names.
TEST(PdfaRealFiles, TeXMathManualsConvertToUnicodeLevels)
{
    std::vector<std::string> inputs;
    for (char const* szName : c_texMathManuals)
        inputs.push_back(std::string("/usr/share/doc/texlive-doc/") + szName);
    VORLEX_REQUIRE_FILES(inputs);
    if (!vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "needs poppler-utils";
    int nConverted = 0, nRuns = 0;
    std::string report;
    for (std::string const& input : inputs) {
        for (TPDFCompliance const level : {ePDFA2u, ePDFA3u}) {
            RUV::CAPIErrorHandler handler;
            CEventConverter converter(&handler);
            converter.SetCompliance(level);
            std::string const output = vorlex_test::ScratchPath("texmath-" + std::to_string(nRuns++) + ".pdf");
            int nResult = 0;
            {
                RUV::CObjectPtr<RUV::CFileStream> const pIn(
                    new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
                CByteStreamPtr pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
                nResult = converter.Convert(pIn.get(), CTextString(), pOut);
            }
            if (nResult == CFileConverter::eConverted || nResult == CFileConverter::eConversionErrors) {
                ++nConverted;
                if (input.find("testmath.pdf") != std::string::npos && level == ePDFA2u) {
                    std::string const text =
                        vorlex_test::RunCommand("pdftotext " + vorlex_test::ShellQuote(output) + " -");
                    EXPECT_NE(text.find("\u2211"), std::string::npos) << "no summation sign";
                    EXPECT_NE(text.find("\u222B"), std::string::npos) << "no integral sign";
                    EXPECT_NE(text.find("\u220F"), std::string::npos) << "no product sign";
                }
            } else {
                unsigned short const* const szLast = handler.GetLastErrorMessage();
                std::string const why = szLast ? vorlex_test::Utf8(szLast) : std::string();
                report += input + ": result " + std::to_string(nResult) + ": " + why + "\n";
                if (why.find("Incomplete ToUnicode") != std::string::npos) {
                    EXPECT_NE(why.find("(glyph "), std::string::npos) << why;
                }
            }
            std::remove(output.c_str());
        }
    }
    EXPECT_EQ(nConverted, static_cast<int>(2 * inputs.size())) << report;
}

// A document made here that shows Latin Modern's sized math glyphs, named over its program
// and by its own codes: level 2u goes on, and pdftotext reads the symbols through the
// written ToUnicode map as our extraction does. CMEX10 without a program is never refused
// over its names (only the missing program, which no installed font stands in for, can stop
// the run).
TEST(PdfaRealFiles, TeXMathGlyphsMeetLevelU)
{
    using namespace texmathtest;
    if (!vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "needs poppler-utils";
    for (EKind const kind : {eNamedEmbedded, eOwnCodesEmbedded, eNamedNotEmbedded}) {
        SCOPED_TRACE(static_cast<int>(kind));
        CTeXMathDocument const document = TeXMathDocument(kind);
        if (document.pdf.empty())
            GTEST_SKIP() << "needs " << c_szLmex10 << " (lmodern)";
        std::string const input = vorlex_test::ScratchPath("texmath-in-" + std::to_string(kind) + ".pdf");
        std::string const output = vorlex_test::ScratchPath("texmath-out-" + std::to_string(kind) + ".pdf");
        vorlex_test::WriteFile(input, document.pdf);
        RUV::CAPIErrorHandler handler;
        CEventConverter converter(&handler);
        converter.SetCompliance(ePDFA2u);
        int nResult = 0;
        {
            RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
            CByteStreamPtr pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
            nResult = converter.Convert(pIn.get(), CTextString(), pOut);
        }
        unsigned short const* const szLast = handler.GetLastErrorMessage();
        std::string const why = szLast ? vorlex_test::Utf8(szLast) : std::string();
        EXPECT_EQ(why.find("Incomplete ToUnicode"), std::string::npos) << why;
        if (kind == eNamedNotEmbedded)
            continue;
        ASSERT_TRUE(nResult == CFileConverter::eConverted || nResult == CFileConverter::eConversionErrors)
            << nResult << " " << why;
        EXPECT_EQ(Findings(vorlex_test::ReadFile(output), ePDFA2u), "");
        std::string text = vorlex_test::RunCommand("pdftotext " + vorlex_test::ShellQuote(output) + " -");
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\f' || c == ' '; }),
                   text.end());
        EXPECT_EQ(text, document.expected);
    }
}
