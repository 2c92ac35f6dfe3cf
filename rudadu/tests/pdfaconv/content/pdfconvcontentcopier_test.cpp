// The converter's content rewriter: one-page documents made here are copied by a
// converter whose page hook writes the page content through the rewriter; the written
// operators are read back from the output. Checked: the operand limits and their
// warnings, the cm split (product equal to the input, refused infinite matrices), the
// deferred Tz, the q/Q nesting reduction, the transparency flags, the tracked colour
// state and the marked-content rules; the output passes qpdf --check, and its page
// renders as the input's (pdftoppm) where nothing visible changes.
#include <rudadu/pdfacontent/pdfconvcontentcopier.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"
#include "pdfaconv/pdfa_converter_testutil.h"
#include "pdfconvcontent_testutil.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using pdfconvtest::CCodeHandler;
using pdfconvtest::CContentConverter;
using pdfconvtest::Contains;
using pdfconvtest::Lines;
using pdfconvtest::OnePage;
using pdfconvtest::ReadAll;
using pdfconvtest::Stream;

namespace {

struct SResult {
    std::string pdf;     // the output file
    std::string content; // page 1's decoded content
    std::string resources;
    CCodeHandler handler;
};

void RunConversion(SResult& r, std::string const& input, TPDFCompliance compliance,
         std::function<void(CContentConverter&)> const& setup = {})
{
    CContentConverter converter(&r.handler);
    if (setup)
        setup(converter);
    r.pdf = converter.Convert(input, compliance);
    converter.Close();
    ASSERT_FALSE(r.pdf.empty());
    CCodeHandler h;
    CDocument doc(&h);
    RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(r.pdf.data(), r.pdf.size()));
    ASSERT_TRUE(doc.Open(pIn.get(), CTextString(), false));
    CPage page = doc.GetPage(1);
    CByteStreamPtr const pContent = page.GetContent();
    ASSERT_TRUE(pContent.IsValid());
    r.content = ReadAll(pContent.get());
    CObjectPtr const pPage = page;
    r.resources = pPage->GetEntry("Resources")->IsDictionary() ? "dict" : "none";
}

std::string Converted(std::string const& content, TPDFCompliance compliance, int* pWarnings15 = nullptr,
                      int* pWarnings31 = nullptr, std::function<void(CContentConverter&)> const& setup = {},
                      std::string const& resources = "<< >>", std::vector<std::string> const& extra = {})
{
    SResult r;
    RunConversion(r, OnePage(content, resources, extra), compliance, setup);
    if (pWarnings15)
        *pWarnings15 = r.handler.Count(0x0041831F);
    if (pWarnings31)
        *pWarnings31 = r.handler.Count(0x00418320);
    return r.content;
}

// The product of the matrices of every cm written, in order (the first acts last).
RUV::CTransformMatrix ProductOfCms(std::string const& content)
{
    RUV::CTransformMatrix m;
    for (std::string const& line : Lines(content)) {
        std::stringstream in(line);
        double v[6];
        std::string op;
        if (!(in >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> op) || op != "cm")
            continue;
        RUV::CTransformMatrix const n(v[0], v[1], v[2], v[3], v[4], v[5]);
        // n acts first on points, then m.
        RUV::CTransformMatrix r(n.a * m.a + n.b * m.c, n.a * m.b + n.b * m.d, n.c * m.a + n.d * m.c,
                                n.c * m.b + n.d * m.d, n.e * m.a + n.f * m.c + m.e, n.e * m.b + n.f * m.d + m.f);
        m = r;
    }
    return m;
}

int CountOf(std::string const& s, std::string const& op)
{
    int n = 0;
    for (std::string const& line : Lines(s)) {
        if (line == op || (line.size() > op.size() && line.compare(line.size() - op.size() - 1, std::string::npos,
                                                                   " " + op) == 0))
            ++n;
    }
    return n;
}

} // namespace

// ---------------------------------------------------------------------------------------
// cm

TEST(PdfaContentRewriter, CmSplitEdgeCases)
{
    struct {
        char const* cm;
        TPDFCompliance target;
        std::vector<std::string> cms; // the cm lines written, in order
    } const cases[] = {
        {"1 0 0 1 40000 0 cm", ePDFA1b, {"2 0 0 2 0 0 cm", "0.5 0 0 0.5 20000 0 cm"}},
        {"1 0 0 1 1000000000000 0 cm", ePDFA2b, {"512 0 0 512 0 0 cm", "0.001953125 0 0 0.001953125 1953125000 0 cm"}},
        {"1 0 0 1 100 0 cm", ePDFA1b, {"1 0 0 1 100 0 cm"}},
    };
    for (auto const& c : cases) {
        int n15 = 0, n31 = 0;
        std::string const out = Converted(std::string(c.cm) + " 0 0 10 10 re f", c.target, &n15, &n31);
        std::vector<std::string> cms;
        for (std::string const& line : Lines(out))
            if (line.size() > 3 && line.compare(line.size() - 3, 3, " cm") == 0)
                cms.push_back(line);
        EXPECT_EQ(cms, c.cms) << c.cm << "\n" << out;
        EXPECT_EQ(n15 + n31, 0) << c.cm;
    }
}

TEST(PdfaContentRewriter, CmSplitProductEqualsInput)
{
    // 1e20 needs a scaling by 2^30, then a second search on the rest.
    std::string const out = Converted("1 0 0 1 100000000000000000000 0 cm 0 0 10 10 re f", ePDFA2b);
    std::vector<std::string> cms;
    for (std::string const& line : Lines(out))
        if (line.size() > 3 && line.compare(line.size() - 3, 3, " cm") == 0)
            cms.push_back(line);
    ASSERT_EQ(cms.size(), 3u) << out;
    EXPECT_EQ(cms[0], "1073741824 0 0 1073741824 0 0 cm");
    EXPECT_EQ(cms[1], "64 0 0 64 0 0 cm");
    RUV::CTransformMatrix const m = ProductOfCms(out);
    EXPECT_NEAR(m.a, 1, 1e-9);
    EXPECT_NEAR(m.d, 1, 1e-9);
    EXPECT_NEAR(m.e / 1e20, 1, 1e-9);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.f, 0);
}

TEST(PdfaContentRewriter, InfiniteCmIsDroppedWithOneWarning)
{
    // The scanner never reads an infinity; the matrix comes from the rewriter's own
    // caller here.
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b})
        for (double d : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
            int n15 = 0, n31 = 0;
            std::string const out = Converted("0 0 10 10 re f", target, &n15, &n31, [d](CContentConverter& c) {
                c.bInfiniteCm = true;
                c.dCmValue = d;
            });
            EXPECT_EQ(CountOf(out, "cm"), 0) << out;
            EXPECT_TRUE(Contains(out, "re")) << out;
            EXPECT_EQ(target == ePDFA1b ? n15 : n31, 1);
        }
    // The largest finite value ends after a bounded number of scalings.
    std::string const big(400, '9');
    std::string const out = Converted("1 0 0 1 " + big + " 0 cm 0 0 10 10 re f", ePDFA2b);
    EXPECT_LE(CountOf(out, "cm"), 40) << out;
}

// ---------------------------------------------------------------------------------------
// Operand limits

TEST(PdfaContentRewriter, OperandLimitsAndWarnings)
{
    struct {
        char const* content;
        TPDFCompliance target;
        char const* written;
        int n15;
        int n31;
    } const cases[] = {
        {"40000 0 m 10 10 l S", ePDFA1b, "32767 0 m", 1, 0},
        {"-40000 0 m 10 10 l S", ePDFA1b, "-32767 0 m", 1, 0},
        {"40000 0 m 10 10 l S", ePDFA2b, "40000 0 m", 0, 0},
        {"3000000000 0 m 10 10 l S", ePDFA2b, "2147483647 0 m", 0, 1},
        {"0 0 50000 10 re f", ePDFA1b, "0 0 32767 10 re", 1, 0},
        {"32767.000000001 0 m 1 1 l S", ePDFA1b, "32767 0 m", 0, 0},
    };
    for (auto const& c : cases) {
        int n15 = 0, n31 = 0;
        std::string const out = Converted(c.content, c.target, &n15, &n31);
        EXPECT_TRUE(Contains(out, c.written)) << c.content << "\n" << out;
        EXPECT_EQ(n15, c.n15) << c.content;
        EXPECT_EQ(n31, c.n31) << c.content;
    }
}

// The operators whose operands the rewriter leaves to their hooks, by token: the table
// looked up once answers as the names do, for every token and for none.
TEST(PdfaContentRewriter, UnlimitedOperatorsByToken)
{
    std::vector<std::string> const unlimited = {"cm", "Tz", "BI", "ID", "EI", "BDC", "DP", "m",
                                                "l",  "c",  "v",  "y",  "re", "w",   "TJ"};
    int nFound = 0;
    for (int token = -2; token <= CScanner::eTokenLastOperator + 3; ++token) {
        char const* const szOp = CScanner::GetOperatorName(token);
        bool const bByName =
            !szOp || std::find(unlimited.begin(), unlimited.end(), std::string(szOp)) != unlimited.end();
        if (szOp && bByName)
            ++nFound;
        EXPECT_EQ(CConverterContentCopier::UnlimitedOperands(static_cast<CScanner::TToken>(token)), bByName)
            << token << " " << (szOp ? szOp : "(none)");
    }
    EXPECT_EQ(nFound, static_cast<int>(unlimited.size()));
    // Clamped or not as before: sc, k and Td clamp, m, re and w do not.
    int n15 = 0, n31 = 0;
    std::string const out = Converted("0 0 40000 RG 40000 0 Td 0 0 m 40000 0 l S", ePDFA1b, &n15, &n31);
    EXPECT_TRUE(Contains(out, "32767")) << out;
    EXPECT_EQ(n15, 3) << out;
}

// The limit checks at the edges: the operands of re (each checked by its hook) and of
// RG (checked for the operator) warn exactly where the target's limit says a number is
// outside, and are written clamped to it.
TEST(PdfaContentRewriter, OperandLimitEdges)
{
    struct {
        char const* number;
        double value;
    } const numbers[] = {
        {"32767", 32767.0},
        {"32767.00000001", 32767.00000001},
        {"32767.0001", 32767.0001},
        {"-32767.0001", -32767.0001},
        {"2147483647", 2147483647.0},
        {"2147483647.5", 2147483647.5},
        {"-2147483648", -2147483648.0},
        {"-2147483648.5", -2147483648.5},
        {"3000000000", 3000000000.0},
        {"-3000000000", -3000000000.0},
    };
    for (TPDFCompliance const target : {ePDFA1b, ePDFA2b}) {
        bool const bA1 = target == ePDFA1b;
        for (auto const& n : numbers) {
            bool const bOutside = bA1 ? !(n.value >= -CConverterContentCopier::c_dPdfA1Limit &&
                                          n.value <= CConverterContentCopier::c_dPdfA1Limit)
                                      : !(n.value >= CConverterContentCopier::c_dIntMin &&
                                          n.value <= CConverterContentCopier::c_dIntMax);
            std::string const clamp = n.value < 0 ? (bA1 ? "-32767" : "-2147483648") : (bA1 ? "32767" : "2147483647");
            for (std::string const& content : {std::string("0 0 ") + n.number + " 10 re f",
                                               std::string("0 0 ") + n.number + " RG 0 0 m 1 1 l S"}) {
                int n15 = 0, n31 = 0;
                std::string const out = Converted(content, target, &n15, &n31);
                EXPECT_EQ(bA1 ? n15 : n31, bOutside ? 1 : 0) << content << (bA1 ? " A-1" : " A-2") << "\n" << out;
                EXPECT_EQ(bA1 ? n31 : n15, 0) << content;
                if (bOutside) {
                    EXPECT_TRUE(Contains(out, "0 0 " + clamp + " ")) << content << "\n" << out;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Tz

TEST(PdfaContentRewriter, HorizontalScalingIsDeferred)
{
    // Dropped by Q before anything used it.
    {
        std::string const out = Converted("q 200 Tz Q 0 0 10 10 re f", ePDFA2b);
        EXPECT_FALSE(Contains(out, "Tz")) << out;
    }
    // Written, clamped with one warning, before the q.
    {
        int n15 = 0, n31 = 0;
        std::string const out = Converted("40000 Tz q 0 0 10 10 re f Q", ePDFA1b, &n15, &n31);
        std::vector<std::string> const lines = Lines(out);
        ASSERT_GE(lines.size(), 2u) << out;
        EXPECT_EQ(lines[0], "32767 Tz") << out;
        EXPECT_EQ(lines[1], "q") << out;
        EXPECT_EQ(n15, 1);
    }
}

// ---------------------------------------------------------------------------------------
// q/Q nesting reduction

TEST(PdfaContentRewriter, NestingReduction)
{
    auto withNesting = [](CContentConverter& c) { c.bNesting = true; };
    struct {
        char const* content;
        std::vector<std::string> lines;
    } const cases[] = {
        {"q q 0 0 10 10 re f Q Q", {"q", "0 0 10 10 re", "f", "Q", "q", "Q"}},
        // A clipping path at the outer level keeps both saves.
        {"q 0 0 50 50 re W n q 0 0 10 10 re f Q Q", {"q", "0 0 50 50 re", "W", "n", "q", "0 0 10 10 re", "f", "Q", "Q"}},
        // q, A, q, B, Q, C, Q with A changing nothing.
        {"q 0 0 1 1 re f q 0 0 2 2 re f Q 0 0 3 3 re f Q",
         {"q", "0 0 1 1 re", "f", "0 0 2 2 re", "f", "Q", "q", "0 0 3 3 re", "f", "Q"}},
    };
    // The fill colour is set before the saves, so the paints inside change no state (the
    // first paint of the implicit gray would declare its colour space).
    std::vector<std::string> const gray = {"/DevGrayCS cs", "0 scn"};
    auto expected = [&](std::vector<std::string> const& lines) {
        std::vector<std::string> all = gray;
        all.insert(all.end(), lines.begin(), lines.end());
        return all;
    };
    for (auto const& c : cases) {
        std::string const out = Converted(std::string("0 g ") + c.content, ePDFA2b, nullptr, nullptr, withNesting);
        EXPECT_EQ(Lines(out), expected(c.lines)) << c.content << "\n" << out;
    }
    // Without the validator's finding nothing is collapsed.
    std::string const out = Converted("0 g q q 0 0 10 10 re f Q Q", ePDFA2b);
    EXPECT_EQ(Lines(out), expected({"q", "q", "0 0 10 10 re", "f", "Q", "Q"})) << out;
}

TEST(PdfaContentRewriter, DeepNestingIsReducedAndBalanced)
{
    std::string content;
    for (int i = 0; i < 40; ++i)
        content += "q ";
    content += "0 0 10 10 re f ";
    for (int i = 0; i < 40; ++i)
        content += "Q ";
    std::string const out = Converted(content, ePDFA1b, nullptr, nullptr, [](CContentConverter& c) { c.bNesting = true; });
    int depth = 0, maxDepth = 0;
    for (std::string const& line : Lines(out)) {
        if (line == "q")
            maxDepth = std::max(maxDepth, ++depth);
        else if (line == "Q")
            --depth;
        EXPECT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(maxDepth, 1) << out;
}

// ---------------------------------------------------------------------------------------
// Marked content

TEST(PdfaContentRewriter, MarkedContentDepthBound)
{
    std::string content;
    for (int i = 0; i < 49; ++i)
        content += "/L" + std::to_string(i + 1) + " BMC ";
    content += "0 0 10 10 re f ";
    for (int i = 0; i < 49; ++i)
        content += "EMC ";
    std::string const out = Converted(content, ePDFA2b);
    EXPECT_EQ(CountOf(out, "BMC"), 48) << out;
    EXPECT_EQ(CountOf(out, "EMC"), 48) << out;
    EXPECT_TRUE(Contains(out, "/L48 BMC"));
    EXPECT_FALSE(Contains(out, "/L49 BMC"));
    EXPECT_TRUE(Contains(out, "re"));
}

TEST(PdfaContentRewriter, MarkedContentRules)
{
    std::string const props = "<< /Properties << /OC1 5 0 R /MC0 6 0 R >> >>";
    std::vector<std::string> const extra = {"<< /Type /OCG /Name (Layer) >>", "<< /MCID 4 >>"};
    struct {
        char const* content;
        TPDFCompliance target;
        bool bRemove;
        std::vector<std::string> lines;
    } const cases[] = {
        // (The first paint declares the implicit DeviceGray under its substitute.)
        // OC for PDF/A-1 loses BDC and EMC, keeps what is between; PDF/A-2 copies it.
        {"/OC /OC1 BDC 0 0 1 1 re f EMC", ePDFA1b, false, {"/DevGrayCS cs", "0 0 1 1 re", "f"}},
        {"/OC /OC1 BDC 0 0 1 1 re f EMC", ePDFA2b, false, {"/OC /OC1 BDC", "/DevGrayCS cs", "0 0 1 1 re", "f", "EMC"}},
        // No StructParents: a P with only an MCID is dropped; other entries stay.
        {"/P << /MCID 3 >> BDC 0 0 1 1 re f EMC", ePDFA2b, false, {"/DevGrayCS cs", "0 0 1 1 re", "f"}},
        {"/Span << /MCID 3 /Lang (de) >> BDC 0 0 1 1 re f EMC", ePDFA2b, false,
         {"/Span <</Lang (de)>>BDC", "/DevGrayCS cs", "0 0 1 1 re", "f", "EMC"}},
        // Artifact with only an MCID: BMC while the structure is kept, dropped otherwise.
        {"/Artifact << /MCID 1 >> BDC 0 0 1 1 re f EMC", ePDFA2b, false, {"/Artifact BMC", "/DevGrayCS cs", "0 0 1 1 re", "f", "EMC"}},
        {"/Artifact << /MCID 1 >> BDC 0 0 1 1 re f EMC", ePDFA2b, true, {"/DevGrayCS cs", "0 0 1 1 re", "f"}},
        // A named property list with an MCID only: dropped.
        {"/P /MC0 BDC 0 0 1 1 re f EMC", ePDFA2b, false, {"/DevGrayCS cs", "0 0 1 1 re", "f"}},
    };
    for (auto const& c : cases) {
        std::string const out =
            Converted(c.content, c.target, nullptr, nullptr, [&](CContentConverter& cc) { cc.bRemoveStructure = c.bRemove; },
                      props, extra);
        std::vector<std::string> lines = Lines(out);
        EXPECT_EQ(lines, c.lines) << c.content << "\n" << out;
    }
}

TEST(PdfaContentRewriter, McidKeptForFlaggedStructureElement)
{
    // Object 5 is the parent tree entry [6 0 R 7 0 R 8 0 R], 8 the element of MCID 2.
    std::vector<std::string> const extra = {
        "<< /Type /StructTreeRoot /ParentTree << /Nums [0 9 0 R] >> /K 8 0 R >>",
        "<< /Type /StructElem /S /P /P 5 0 R >>",
        "<< /Type /StructElem /S /P /P 5 0 R >>",
        "<< /Type /StructElem /S /P /P 5 0 R /ActualText (Hello) >>",
        "[6 0 R 7 0 R 8 0 R]",
    };
    std::string const content = "/P << /MCID 2 >> BDC 0 0 1 1 re f EMC";
    auto input = [&] { return OnePage(content, "<< >>", extra, "/StructTreeRoot 5 0 R", "/StructParents 0"); };
    {
        SResult r;
        RunConversion(r, input(), ePDFA2b);
        EXPECT_EQ(Lines(r.content), (std::vector<std::string>{"/P <</ActualText (Hello)>>BDC", "/DevGrayCS cs", "0 0 1 1 re", "f", "EMC"}))
            << r.content;
    }
    {
        SResult r;
        RunConversion(r, input(), ePDFA2b, [](CContentConverter& c) { c.objFlags[8] = 0x20000; });
        EXPECT_EQ(Lines(r.content), (std::vector<std::string>{"/P <</MCID 2 >>BDC", "/DevGrayCS cs", "0 0 1 1 re", "f", "EMC"}))
            << r.content;
    }
}

// ---------------------------------------------------------------------------------------
// The colour state and the whole output

TEST(PdfaContentRewriter, ColoursWrittenOnceAndOutputChecks)
{
    std::string const content = "q 1 0 0 rg 0 0 100 100 re f Q 0 0 1 RG 5 w 10 10 m 190 190 l S "
                                "BT /F1 12 Tf 20 150 Td (Hi) Tj ET";
    std::string const resources =
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    SResult r;
    std::string const input = OnePage(content, resources);
    RunConversion(r, input, ePDFA2b);
    // (In the substitutes' spaces: the target has no output intent.)
    EXPECT_EQ(CountOf(r.content, "scn"), 1) << r.content;
    EXPECT_EQ(CountOf(r.content, "SCN"), 1) << r.content;
    EXPECT_EQ(r.resources, "dict");
    if (vorlex_test::HaveTool("qpdf")) {
        std::string const path = vorlex_test::ScratchPath("rewriter-colours.pdf");
        vorlex_test::WriteFile(path, r.pdf);
        int status = 0;
        std::string const check = vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
    }
    // mutool trace of both: the same paintings, in the same order.
    if (vorlex_test::HaveTool("mutool")) {
        std::string const in = vorlex_test::ScratchPath("rewriter-trace-in.pdf");
        std::string const out = vorlex_test::ScratchPath("rewriter-colours.pdf");
        vorlex_test::WriteFile(in, input);
        auto paints = [](std::string const& path) {
            std::string const trace = vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
            std::string kinds;
            std::stringstream lines(trace);
            std::string line;
            while (std::getline(lines, line))
                for (char const* tag : {"<fill_path", "<stroke_path", "<fill_text"})
                    if (line.find(tag) != std::string::npos)
                        kinds += std::string(tag + 1) + " ";
            return kinds;
        };
        std::string const a = paints(in);
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(paints(out), a);
    }
    if (vorlex_test::HaveTool("pdftoppm")) {
        std::string const in = vorlex_test::ScratchPath("rewriter-in.pdf");
        std::string const out = vorlex_test::ScratchPath("rewriter-colours.pdf");
        vorlex_test::WriteFile(in, input);
        vorlex_test::RunCommand("pdftoppm -r 96 " + vorlex_test::ShellQuote(in) + " " + vorlex_test::ShellQuote(in) +
                                " 2>/dev/null");
        vorlex_test::RunCommand("pdftoppm -r 96 " + vorlex_test::ShellQuote(out) + " " +
                                vorlex_test::ShellQuote(out) + " 2>/dev/null");
        std::string const a = vorlex_test::ReadFile(in + "-1.ppm");
        std::string const b = vorlex_test::ReadFile(out + "-1.ppm");
        ASSERT_FALSE(a.empty());
        ASSERT_EQ(a.size(), b.size());
        double se = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            double const d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
            se += d * d;
        }
        double const mse = se / static_cast<double>(a.size());
        double const psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
        EXPECT_GE(psnr, 40.0);
    }
}

// ---------------------------------------------------------------------------------------
// RestoreColors and PrepareStrokeGS

namespace {

// Before every fill: the recorded state is kept, PrepareStrokeGS and RestoreColors are
// called, and whether the recorded state stayed as it was is noted. With bOverwrite the
// written fill colour is first replaced, as a transparency simulation would.
class CProbe : public CConverterContentCopier {
public:
    CProbe(CConverter* pConverter, RUV::IBasicStream<unsigned char>* pContent, CRect const& rect, bool bOverwrite,
           bool bPrepare, std::vector<std::string>* pLog)
        : CConverterContentCopier(pConverter->GetInputDocument(), pContent, rect, 0, pConverter->GetOutputDocument(),
                                  pConverter),
          m_bOverwrite(bOverwrite), m_bPrepare(bPrepare), m_pLog(pLog)
    {
    }
    void OnFill() override
    {
        CActualGraphicsState const before = GetActualState();
        if (m_bOverwrite) {
            CColor green;
            green.m_nCount = 3;
            green.m_aComponents[0] = 0;
            green.m_aComponents[1] = 1;
            green.m_aComponents[2] = 0;
            RUV::CValueGuard<bool> const off(m_bRecording, false);
            CConverterContentCopier::OnFillColor(green, nullptr);
        }
        if (m_bPrepare) {
            CStrokeGraphicsState saved;
            bool const b = PrepareStrokeGS(saved);
            m_pLog->push_back(std::string("prepare=") + (b ? "true" : "false"));
            if (b)
                m_pLog->push_back("width=" + std::to_string(static_cast<int>(saved.m_dLineWidth)) +
                                  " dashes=" + std::to_string(saved.m_iDashCount));
        } else {
            RestoreColors(true, true);
        }
        CActualGraphicsState const& after = GetActualState();
        bool const bSame = before.m_fillColor == after.m_fillColor && before.m_strokeColor == after.m_strokeColor &&
                           before.m_pFillCS == after.m_pFillCS && before.m_pStrokeCS == after.m_pStrokeCS &&
                           before.m_fillCSName == after.m_fillCSName;
        m_pLog->push_back(std::string("same=") + (bSame ? "true" : "false"));
        CConverterContentCopier::OnFill();
    }

private:
    bool m_bOverwrite;
    bool m_bPrepare;
    std::vector<std::string>* m_pLog;
};

std::string Probed(std::string const& content, bool bOverwrite, bool bPrepare, std::vector<std::string>& log)
{
    return Converted(content, ePDFA2b, nullptr, nullptr, [&](CContentConverter& c) {
        c.factory = [&](CConverter* p, RUV::IBasicStream<unsigned char>* pContent, CRect const& rect, int) {
            return std::unique_ptr<CConverterContentCopier>(new CProbe(p, pContent, rect, bOverwrite, bPrepare, &log));
        };
    });
}

} // namespace

TEST(PdfaContentRewriter, RestoreColorsWritesOnlyWhatDiffers)
{
    // Both sides already as recorded: nothing more is written.
    {
        std::vector<std::string> log;
        std::string const out = Probed("/DeviceRGB cs 1 0 0 sc 0 0 1 1 re f", false, false, log);
        EXPECT_EQ(CountOf(out, "scn"), 1) << out;
        EXPECT_EQ(log, (std::vector<std::string>{"same=true"}));
    }
    // The written fill replaced: the recorded colour is written again before f.
    {
        std::vector<std::string> log;
        std::string const out = Probed("/DeviceRGB cs 1 0 0 sc 0 0 1 1 re f", true, false, log);
        std::vector<std::string> const lines = Lines(out);
        ASSERT_GE(lines.size(), 3u) << out;
        EXPECT_EQ(lines[lines.size() - 3], "1 0 0 scn") << out;
        EXPECT_EQ(log, (std::vector<std::string>{"same=true"}));
    }
}

TEST(PdfaContentRewriter, PrepareStrokeGS)
{
    // A recorded fill colour: the stroke side gets it, the state stays, solid line.
    {
        std::vector<std::string> log;
        std::string const out = Probed("3 w [2 1] 0 d /DeviceRGB cs 1 0 0 sc 0 0 1 1 re f 0 0 m 5 5 l S", false, true, log);
        EXPECT_EQ(log, (std::vector<std::string>{"prepare=true", "width=3 dashes=2", "same=true"}));
        EXPECT_TRUE(Contains(out, "1 0 0 SCN")) << out;
    }
    // No recorded fill colour space: false, nothing written.
    {
        std::vector<std::string> log;
        std::string const out = Probed("0 0 1 1 re f", false, true, log);
        EXPECT_EQ(log, (std::vector<std::string>{"prepare=false", "same=true"}));
        EXPECT_FALSE(Contains(out, "RG")) << out;
        EXPECT_FALSE(Contains(out, " G\n")) << out;
    }
    // sc without a colour space sets DeviceGray first, so its colour is recorded with
    // that space and the stroke side gets it.
    {
        std::vector<std::string> log;
        std::string const out = Probed("0.5 sc 0 0 1 1 re f", false, true, log);
        EXPECT_EQ(log, (std::vector<std::string>{"prepare=true", "width=1 dashes=0", "same=true"}));
        EXPECT_TRUE(Contains(out, "0.5 SCN\n")) << out;
    }
}

// ---------------------------------------------------------------------------------------
// Transparency flags

namespace {

// Notes the transparency flags at the first operator of its stream.
class CFlagProbe : public CConverterContentCopier {
public:
    CFlagProbe(CConverter* pConverter, RUV::IBasicStream<unsigned char>* pContent, CRect const& rect,
               std::vector<std::string>* pLog)
        : CConverterContentCopier(pConverter->GetInputDocument(), pContent, rect, 0, pConverter->GetOutputDocument(),
                                  pConverter),
          m_pLog(pLog)
    {
    }
    void OnRectangle(double x, double y, double w, double h) override
    {
        if (!m_bNoted)
            m_pLog->push_back(std::string(IsSimulatingFill() ? "fill" : "-") + (IsSimulatingStroke() ? "stroke" : "-"));
        m_bNoted = true;
        CConverterContentCopier::OnRectangle(x, y, w, h);
    }

private:
    std::vector<std::string>* m_pLog;
    bool m_bNoted = false;
};

} // namespace

TEST(PdfaContentRewriter, TransparencyFlags)
{
    // The page sets ca 0.5 and draws a form; the form's first operator sees the flags.
    std::string const resources = "<< /ExtGState << /G << /ca 0.5 >> /B << /BM /Multiply >> >> "
                                  "/XObject << /Fm 5 0 R >> >>";
    std::vector<std::string> const extra = {Stream("0 0 1 1 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10]")};
    struct {
        char const* content;
        TPDFCompliance target;
        std::vector<std::string> log; // page, then form
    } const cases[] = {
        {"/G gs 0 0 1 1 re f /Fm Do", ePDFA1b, {"fill-", "fill-"}},
        {"/G gs 0 0 1 1 re f /Fm Do", ePDFA3b, {"--", "--"}},
        {"/B gs 0 0 1 1 re f /Fm Do", ePDFA1b, {"fillstroke", "fillstroke"}},
        {"q /G gs Q 0 0 1 1 re f /Fm Do", ePDFA1b, {"--", "--"}},
    };
    for (auto const& c : cases) {
        std::vector<std::string> log;
        Converted(
            c.content, c.target, nullptr, nullptr,
            [&](CContentConverter& cc) {
                cc.factory = [&](CConverter* p, RUV::IBasicStream<unsigned char>* pContent, CRect const& rect, int) {
                    return std::unique_ptr<CConverterContentCopier>(new CFlagProbe(p, pContent, rect, &log));
                };
            },
            resources, extra);
        EXPECT_EQ(log, c.log) << c.content;
    }
}
