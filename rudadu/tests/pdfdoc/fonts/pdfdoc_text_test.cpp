// The interpreter's text operators: text objects (BT in BT, ET outside, implicit begin),
// text state, positioning, showing with the text matrix advanced by the widths (simple,
// composite horizontal and vertical, Type 3), hidden and unpainted text, the Helvetica
// fallback, the reports of the text operators, and glyph origins against mutool.
#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>

#include <rudadu/font/pdffont.h>

#include "pdfdocinterp/pdfdoc_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDFDOC::CGraphicsState;
using pdfdoctest_interp::Codes;
using pdfdoctest_interp::PaintStr;

// Simple font F1: A 500, B 600, C 700, space 250; F3 a Type 3 font (A 1000 at 0.001);
// F0 Identity-H and FV Identity-V over a CID font with W 1 [800] (DW2 default).
std::string const c_szResources =
    "<< /Font << /F1 4 0 R /F3 5 0 R /F0 7 0 R /FV 8 0 R >> /Properties << /oc1 10 0 R >> /Pattern << /P2 12 0 R >> >>";

std::vector<std::string> Objects(std::string const& content = "")
{
    return {
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 67 /Widths [250 " +
            std::string(32, ' ') + " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 500 600 700] "
            "/Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /a] >> /FirstChar 65 "
        "/LastChar 65 /Widths [1000] /Resources << >> >>",
        "<< /Length 26 >>\nstream\n1000 0 d0 0 0 500 500 re f\nendstream",
        "<< /Type /Font /Subtype /Type0 /BaseFont /CIDX /Encoding /Identity-H /DescendantFonts [9 0 R] >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /CIDX /Encoding /Identity-V /DescendantFonts [9 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /CIDX /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /W [1 [800]] /DW 1000 >>",
        "<< /Type /OCG /Name (hidden) >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function "
        "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >>",
    };
}

struct CFixture {
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    PDF::CPage page;

    explicit CFixture(std::string const& version = "1.4", std::string const& content = "")
    {
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R] /D << /OFF [10 0 R] >> >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + c_szResources +
                " /Contents 11 0 R >>",
        };
        for (auto const& o : Objects(content))
            objects.push_back(o);
        static int n = 0;
        bytes = pdfdoctest::MakePdf(objects, version);
        EXPECT_TRUE(pdftreetest::OpenBytes(document, std::to_string(n++) + "text.pdf", bytes));
        page = document.GetPage(1);
    }
    std::string bytes;
};

class CTextConsumer : public pdfdoctest_interp::CRecordingConsumer {
public:
    void PaintText(PDF::CResources&, CGraphicsState const& state, PDF::CContentOperand const* pOperands,
                   int nOperands, PDF::CTransformMatrix const& tm, PDFDOC::CTextParams const& tp,
                   PDFDOC::CPaint const& fill, PDFDOC::CPaint const& stroke, DOC::CStrokeShape const&, bool bClip,
                   double, PDFDOC::CColorParams const&, double dSmoothness) override
    {
        std::string kinds;
        for (int i = 0; i < nOperands; ++i)
            kinds += pOperands[i].m_iKind == PDF::CScanner::eTokenString ? "s" : "n";
        m_log.push_back("PaintText " + kinds + " " + pdfcontenttest::Matrix(tm) + " fs" +
                        pdfcontenttest::Fmt(tp.m_dFontSize) + " fill " + PaintStr(fill) + " stroke " +
                        PaintStr(stroke) + (bClip ? " clip" : "") + " sm" + pdfcontenttest::Fmt(dSmoothness));
        m_origins.push_back({tm.e, tm.f});
        m_nStateSet = state.GetSetParams();
    }
    std::vector<std::pair<double, double>> m_origins;
    uint32_t m_nStateSet = 0;
};

struct SResult {
    bool bResult = false;
    std::string log;
    uint32_t nUsed = 0;
    uint32_t nStateSet = 0;
    RUV::CTransformMatrix tm;
    RUV::CTransformMatrix tlm;
    std::vector<std::pair<double, double>> origins;
    PDFDOC::CTextParams tp;
    double dLeading = 0;
    int32_t iMode = 0;
};

// Without an initial state everything counts as set; the record is read from a blank one.
SResult Interpret(CFixture& fx, std::string const& content, uint32_t option = 0, bool bShadingFill = false)
{
    CGraphicsState blank(&fx.document);
    blank.m_nSet = 0;
    if (bShadingFill) {
        blank.m_Fill.m_pPattern = fx.page.GetResources()->GetEntry("Pattern")->GetEntry("P2");
        blank.m_dSmoothness = 0.25;
    }
    PDF::CByteStreamPtr const pStream = pdfcontenttest::Bytes(content);
    PDF::CResources resources(fx.page.GetResources());
    PDFDOC::CContentStreamParser parser(&fx.document, pStream.get(), resources, &blank, true,
                                        RUV::CTransformMatrix());
    CTextConsumer consumer;
    SResult out;
    out.bResult = parser.ParseContent(&consumer, option);
    out.log = consumer.Joined();
    out.nUsed = consumer.m_nUsed;
    out.nStateSet = consumer.m_nStateSet;
    out.tm = parser.GetState().m_TextMatrix;
    out.tlm = parser.GetState().m_TextLineMatrix;
    out.origins = consumer.m_origins;
    out.tp = parser.GetState().m_TextParams;
    out.dLeading = parser.GetState().m_dLeading;
    out.iMode = parser.GetState().m_iTextRenderingMode;
    return out;
}

std::string M(RUV::CTransformMatrix const& m)
{
    return pdfcontenttest::Matrix(PDF::CTransformMatrix(m.a, m.b, m.c, m.d, m.e, m.f));
}

TEST(PdfdocText, TextObjects)
{
    CFixture fx;
    // BT in BT only resets the matrices; ET outside does nothing.
    SResult r = Interpret(fx, "ET BT 1 0 0 1 50 60 Tm BT ET ET");
    EXPECT_TRUE(r.bResult);
    EXPECT_EQ(r.log, "BeginText ko|EndText|End");
    EXPECT_EQ(M(r.tm), "1,0,0,1,0,0");
    // Tj before any BT opens a text object; the matrices keep their values; q closes it
    // without resetting them.
    r = Interpret(fx, "/F1 10 Tf 5 6 Td (A) Tj q (A) Tj");
    EXPECT_EQ(r.log, "BeginText ko|PaintText s 1,0,0,1,5,6 fs10 fill cs[0]a1 stroke none[]a1 sm-1|EndText|Save|"
                     "BeginText ko|PaintText s 1,0,0,1,10,6 fs10 fill cs[0]a1 stroke none[]a1 sm-1|"
                     "EndText|Restore|End");
    EXPECT_EQ(Codes(fx.handler), "80410513");
    EXPECT_EQ(M(r.tm), "1,0,0,1,15,6");
    EXPECT_EQ(M(r.tlm), "1,0,0,1,5,6");
}

TEST(PdfdocText, TextStateAndPositioning)
{
    CFixture fx;
    SResult r = Interpret(fx, "BT 1 Tc 2 Tw 150 Tz 14 TL 3 Ts 7 Tr 0 -12 TD 2 0 0 2 0 0 Tm 4 5 Td T* ET");
    EXPECT_TRUE(r.bResult);
    EXPECT_EQ(r.tp.m_dCharacterSpacing, 1);
    EXPECT_EQ(r.tp.m_dWordSpacing, 2);
    EXPECT_EQ(r.tp.m_dHorizontalScaling, 1.5);
    EXPECT_EQ(r.tp.m_dTextRise, 3);
    EXPECT_EQ(r.iMode, 7);
    EXPECT_EQ(r.dLeading, 12); // TD's -ty replaced TL 14
    // Td in a scaled Tm moves by 2 x (4, 5); T* by 2 x -12; ET reset both matrices.
    EXPECT_EQ(M(r.tm), "1,0,0,1,0,0");
    r = Interpret(fx, "BT 0 -12 TD 2 0 0 2 0 0 Tm 4 5 Td T*");
    EXPECT_EQ(M(r.tm), "2,0,0,2,8,-14");
    EXPECT_EQ(M(r.tlm), "2,0,0,2,8,-14");
    EXPECT_EQ(r.nUsed & CGraphicsState::eLeading, 0u); // set by TD before T* reads it
    r = Interpret(fx, "BT T* ET");
    EXPECT_EQ(r.nUsed, CGraphicsState::eLeading | CGraphicsState::eTextKnockout);
}

TEST(PdfdocText, AdvancesBySimpleWidths)
{
    CFixture fx;
    // A B C = 1.8 x 10; Tc 1 per code, Tw 2 on the space (width 0.25 x 10); Tz 50.
    SResult r = Interpret(fx, "BT /F1 10 Tf (ABC) Tj 1 Tc 2 Tw 50 Tz (A B) Tj ET");
    ASSERT_EQ(r.origins.size(), 2u);
    EXPECT_NEAR(r.origins[1].first, 18, 1e-9);
    // (5 + 1 + 2.5 + 1 + 2 + 6 + 1) x 0.5
    r = Interpret(fx, "BT /F1 10 Tf 1 Tc 2 Tw 50 Tz (A B) Tj (A) Tj ET");
    ASSERT_EQ(r.origins.size(), 2u);
    EXPECT_NEAR(r.origins[1].first, 9.25, 1e-9);
    // TJ: string, 500, string; one PaintText with three elements; moves by widths less
    // 0.5 x Tfs x Th.
    r = Interpret(fx, "BT /F1 10 Tf 200 Tz [(A) 500 (B)] TJ (A) Tj ET");
    ASSERT_EQ(r.origins.size(), 2u);
    EXPECT_NE(r.log.find("PaintText sns 1,0,0,1,0,0"), std::string::npos);
    EXPECT_NEAR(r.origins[1].first, (5 + 6) * 2 - 0.5 * 10 * 2, 1e-9);
    // ' and ": next line first; " sets Tw and Tc.
    r = Interpret(fx, "BT /F1 10 Tf 12 TL (A) ' 3 1 (A A) \" ET");
    EXPECT_EQ(r.log, "BeginText ko|PaintText s 1,0,0,1,0,-12 fs10 fill cs[0]a1 stroke none[]a1 sm-1|"
                     "PaintText s 1,0,0,1,0,-24 fs10 fill cs[0]a1 stroke none[]a1 sm-1|EndText|End");
    EXPECT_EQ(r.tp.m_dWordSpacing, 3);
    EXPECT_EQ(r.tp.m_dCharacterSpacing, 1);
}

TEST(PdfdocText, AdvancesByCompositeWidths)
{
    CFixture fx;
    // CID 1 is 800, others DW 1000; Identity codes are two bytes.
    SResult r = Interpret(fx, "BT /F0 10 Tf <00010002> Tj <0001> Tj ET");
    ASSERT_EQ(r.origins.size(), 2u);
    EXPECT_NEAR(r.origins[1].first, 18, 1e-9);
    EXPECT_NEAR(r.origins[1].second, 0, 1e-9);
    // Vertical: the default DW2 advance of -1000; TJ numbers move down the column.
    r = Interpret(fx, "BT /FV 10 Tf <00010002> Tj [-100] TJ <0001> Tj ET");
    ASSERT_EQ(r.origins.size(), 3u);
    EXPECT_NEAR(r.origins[1].first, 0, 1e-9);
    EXPECT_NEAR(r.origins[1].second, -20, 1e-9);
    EXPECT_NEAR(r.origins[2].second, -19, 1e-9);
    // A code cut short at the end of the string is read with a zero low byte, not past it.
    r = Interpret(fx, "BT /F0 10 Tf <000100> Tj (A) Tj ET");
    ASSERT_EQ(r.origins.size(), 2u);
    EXPECT_NEAR(r.origins[1].first, 18, 1e-9);
}

// Type 3 widths go through the font matrix; origins against mutool. (mutool gives no
// characters for the composite font without a program, which is checked above by the
// widths alone.)
TEST(PdfdocText, Type3OriginsAgainstMutool)
{
    if (std::system("mutool -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mutool is not installed";
    std::string const content = "BT /F3 20 Tf 100 600 Td (AA) Tj (A) Tj /F0 10 Tf 100 500 Td <00010002> Tj <0001> Tj ET";
    CFixture fx("1.4", content);
    SResult const r = Interpret(fx, content);
    ASSERT_EQ(r.origins.size(), 4u);
    EXPECT_NEAR(r.origins[1].first, 140, 1e-9);
    EXPECT_NEAR(r.origins[3].first, 218, 1e-9);
    std::string const dir = vorlex_test::NewScratchFolder("pdfdoc_text3");
    std::string const pdf = dir + "/t3.pdf";
    std::ofstream(pdf, std::ios::binary) << fx.bytes;
    std::string const out = dir + "/t3.xml";
    ASSERT_EQ(std::system(("mutool draw -q -F stext -o " + out + " " + pdf + " 2>/dev/null").c_str()), 0);
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string const xml = ss.str();
    std::regex const re("<char [^>]*x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"");
    std::vector<std::pair<double, double>> peer;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator(); ++it)
        peer.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    ASSERT_EQ(peer.size(), 3u) << xml;
    size_t const firsts[] = {0, 2};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(r.origins[i].first, peer[firsts[i]].first, 0.01) << i;
        EXPECT_NEAR(792 - r.origins[i].second, peer[firsts[i]].second, 0.01) << i;
    }
    std::printf("mutool Type 3 origins: ours %.4f,%.4f %.4f,%.4f; peer %.4f,%.4f %.4f,%.4f\n", r.origins[0].first,
                792 - r.origins[0].second, r.origins[1].first, 792 - r.origins[1].second, peer[0].first,
                peer[0].second, peer[2].first, peer[2].second);
}

TEST(PdfdocText, UnpaintedAndHiddenTextIsNotMeasured)
{
    CFixture fx;
    SResult r = Interpret(fx, "BT (A) Tj /F1 0 Tf (A) Tj [] TJ ET");
    EXPECT_EQ(r.log, "BeginText ko|EndText|End");
    // Shows without a font or of size 0 still read both.
    EXPECT_EQ(r.nUsed & (CGraphicsState::eFont | CGraphicsState::eFontSize),
              CGraphicsState::eFont | CGraphicsState::eFontSize);
    // Hidden content: neither reported nor measured.
    struct CHidden : PDFDOC::CContentStreamParser {
        using PDFDOC::CContentStreamParser::CContentStreamParser;
        void Hide() { m_aVisibility.push_back(false); }
    };
    PDF::CByteStreamPtr const pStream = pdfcontenttest::Bytes("BT /F1 10 Tf (ABC) Tj (A) Tj");
    PDF::CResources resources(fx.page.GetResources());
    CHidden parser(&fx.document, pStream.get(), resources, nullptr, true, RUV::CTransformMatrix());
    parser.Hide();
    CTextConsumer consumer;
    EXPECT_TRUE(parser.ParseContent(&consumer, 0));
    EXPECT_EQ(consumer.Joined(), "BeginText ko|EndText|End");
    EXPECT_EQ(M(parser.GetState().m_TextMatrix), "1,0,0,1,0,0");
}

TEST(PdfdocText, RenderingModesAndPaints)
{
    CFixture fx;
    struct {
        int iMode;
        char const* szFont;
        char const* szExpected;
    } const cases[] = {
        {0, "F1", "fill cs[0]a1 stroke none[]a1 sm-1"},
        {1, "F1", "fill none[]a1 stroke cs[0]a1 sm-1"},
        {2, "F1", "fill cs[0]a1 stroke cs[0]a1 sm-1"},
        {3, "F1", "fill none[]a1 stroke none[]a1 sm-1"},
        {4, "F1", "fill cs[0]a1 stroke none[]a1 clip sm-1"},
        {7, "F1", "fill none[]a1 stroke none[]a1 clip sm-1"},
        {1, "F3", "fill cs[0]a1 stroke none[]a1 sm-1"},
        {3, "F3", "fill none[]a1 stroke none[]a1 sm-1"},
        {7, "F3", "fill cs[0]a1 stroke none[]a1 sm-1"},
    };
    for (auto const& c : cases) {
        SResult const r =
            Interpret(fx, "BT /" + std::string(c.szFont) + " 10 Tf " + std::to_string(c.iMode) + " Tr (A) Tj ET");
        EXPECT_NE(r.log.find(c.szExpected), std::string::npos) << c.iMode << c.szFont << " " << r.log;
    }
    // Type 3 with Tr 7 is not filled in a PDF 2.0 file.
    CFixture fx20("2.0");
    SResult const r = Interpret(fx20, "BT /F3 10 Tf 7 Tr (A) Tj ET");
    EXPECT_NE(r.log.find("fill none[]a1 stroke none[]a1 sm-1"), std::string::npos) << r.log;
}

TEST(PdfdocText, SmoothnessOnlyForShadingPatterns)
{
    CFixture fx;
    SResult r = Interpret(fx, "BT /F1 10 Tf (A) Tj ET", 0, true);
    EXPECT_NE(r.log.find(" sm0.25"), std::string::npos) << r.log;
    // Not filled: the fill pattern does not count.
    r = Interpret(fx, "BT /F1 10 Tf 3 Tr (A) Tj ET", 0, true);
    EXPECT_NE(r.log.find(" sm-1"), std::string::npos) << r.log;
}

TEST(PdfdocText, UsedRecordWithAndWithoutFreshState)
{
    CFixture fx;
    SResult r = Interpret(fx, "BT /F1 10 Tf (A) Tj ET", PDFDOC::CContentStreamParser::eFreshTextState);
    uint32_t const textUse = CGraphicsState::eTextParams | CGraphicsState::eTextRenderingMode |
                             CGraphicsState::eFillPaint | 0xF0000007u | CGraphicsState::eTextKnockout;
    EXPECT_EQ(r.nUsed, textUse & ~(CGraphicsState::eFont | CGraphicsState::eFontSize));
    EXPECT_EQ(r.nStateSet, 0xFFFFFFFFu); // a fresh state has every bit set
    r = Interpret(fx, "BT /F1 10 Tf (A) Tj ET");
    // The whole state is read (the stack counts the free bit too); only font and size were set.
    EXPECT_EQ(r.nUsed, 0xFFFFFFFFu & ~(CGraphicsState::eFont | CGraphicsState::eFontSize));
}

TEST(PdfdocText, FontFallbackAndReports)
{
    CFixture fx;
    SResult r = Interpret(fx, "BT /Nope 10 Tf (A) Tj ET");
    EXPECT_TRUE(r.bResult);
    EXPECT_EQ(Codes(fx.handler), "");
    ASSERT_NE(r.tp.m_pFont, nullptr);
    EXPECT_STREQ(r.tp.m_pFont->_GetBaseFont(), "Helvetica");
    struct {
        char const* szContent;
        char const* szCodes;
        char const* szValue;
    } const cases[] = {
        {"BT 8 Tr ET", "8041050A", "8"},  {"BT -1 Tr ET", "8041050A", "-1"}, {"BT Tc ET", "80410503", ""},
        {"BT 1 Tf ET", "80410503", ""},    {"BT 1 2 Tf ET", "80410507", ""},  {"BT 1 2 3 4 5 Tm ET", "80410503", ""},
        {"BT 1 Td ET", "80410503", ""},    {"BT 1 TD ET", "80410503", ""},    {"BT 1 Tj ET", "80410506", ""},
        {"BT (a) TJ ET", "80410508", ""},  {"BT 1 ' ET", "80410506", ""},     {"BT 1 (a) \" ET", "80410503", ""},
        {"BT 1 2 3 \" ET", "80410506", ""}, {"Tj", "80410503", ""},
    };
    for (auto const& c : cases) {
        CFixture f;
        SResult const rr = Interpret(f, c.szContent);
        EXPECT_FALSE(rr.bResult) << c.szContent;
        EXPECT_EQ(Codes(f.handler), c.szCodes) << c.szContent;
        if (*c.szValue) {
            ASSERT_FALSE(f.handler.m_records.empty());
            EXPECT_EQ(f.handler.m_records[0].Property("value"), c.szValue) << c.szContent;
        }
    }
}

// Glyph origins against mutool's structured text: the same page, text shown with Tc, Tw,
// Tz, TJ adjustments and a scaled text matrix.
TEST(PdfdocText, OriginsAgainstMutool)
{
    if (std::system("mutool -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "mutool is not installed";
    std::string const content =
        "BT /F1 12 Tf 1.5 0 0 1.5 72 700 Tm (ABC) Tj 0.5 Tc 2 Tw 80 Tz [(A B) -250 (C)] TJ 0 -20 Td (BA) Tj ET";
    CFixture fx("1.4", content);
    SResult const r = Interpret(fx, content);
    std::string const dir = vorlex_test::NewScratchFolder("pdfdoc_text");
    std::string const pdf = dir + "/origins.pdf";
    std::ofstream(pdf, std::ios::binary) << fx.bytes;
    std::string const out = dir + "/origins.xml";
    ASSERT_EQ(std::system(("mutool draw -q -F stext -o " + out + " " + pdf + " 2>/dev/null").c_str()), 0);
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string const xml = ss.str();
    std::regex const re("<char [^>]*x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]*c=\"([^\"]*)\"");
    std::vector<std::pair<double, double>> peer;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator(); ++it)
        if ((*it)[3] != " ")
            peer.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    // Our origins are per show; the first glyph of each show is the peer's glyph 0, 3, 6
    // (spaces left out).
    ASSERT_EQ(r.origins.size(), 3u);
    ASSERT_GE(peer.size(), 7u) << xml;
    size_t const firsts[] = {0, 3, 6};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(r.origins[i].first, peer[firsts[i]].first, 0.01) << i;
        EXPECT_NEAR(792 - r.origins[i].second, peer[firsts[i]].second, 0.01) << i;
    }
    // The C after the adjustment: A (6) + Tc, space (3) + Tc + Tw, B (7.2) + Tc, at Tz 80,
    // in Tm's scale 1.5; then 250/1000 x 12 x 0.8 back.
    double const x0 = r.origins[1].first;
    double const dA = (6 + 0.5) * 0.8 * 1.5, dSp = (3 + 0.5 + 2) * 0.8 * 1.5, dB = (7.2 + 0.5) * 0.8 * 1.5;
    EXPECT_NEAR(peer[4].first, x0 + dA + dSp, 0.01);
    EXPECT_NEAR(peer[5].first, x0 + dA + dSp + dB + 0.25 * 12 * 0.8 * 1.5, 0.01);
    std::printf("mutool origins: ours %.4f,%.4f %.4f,%.4f %.4f,%.4f; peer %.4f,%.4f %.4f,%.4f %.4f,%.4f\n",
                r.origins[0].first, 792 - r.origins[0].second, r.origins[1].first, 792 - r.origins[1].second,
                r.origins[2].first, 792 - r.origins[2].second, peer[0].first, peer[0].second, peer[3].first,
                peer[3].second, peer[6].first, peer[6].second);
}

// Glyph origins and advances against mutool's structured text and pdftotext's word boxes,
// one font kind per page of a file made by the script beside this test: a simple
// TrueType font, Identity-H over an embedded CIDFontType2 with a W array, a Type 3 font
// and Identity-V with W2 and DW2. Each glyph is shown alone and followed by a TJ of one
// adjustment, so our origin of that TJ ends the glyph's advance and every glyph is a word
// of its own for pdftotext.
struct SPeerPage {
    char const* szName;
    bool bVertical;
    double dScale; // Tm's scale times Tz, for the part of an advance that Tc makes
    double dTc;
    double dFontSize;
    std::vector<std::pair<double, double>> v; // the vertical origin from the horizontal one, in thousandths
};

std::vector<std::vector<std::pair<double, double>>> PeerChars(std::string const& xml)
{
    std::vector<std::vector<std::pair<double, double>>> pages;
    std::regex const re("<page |<char [^>]*x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator(); ++it) {
        if (!(*it)[1].matched)
            pages.emplace_back();
        else if (!pages.empty())
            pages.back().push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    }
    return pages;
}

struct SWord {
    double xMin, yMin, xMax, yMax;
};

std::vector<std::vector<SWord>> PeerWords(std::string const& html)
{
    std::vector<std::vector<SWord>> pages;
    std::regex const re("<page |<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it) {
        if (!(*it)[1].matched)
            pages.emplace_back();
        else if (!pages.empty())
            pages.back().push_back(
                {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    }
    return pages;
}

TEST(PdfdocText, GlyphOriginsAndAdvancesAgainstPeers)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "mutool or pdftotext is not installed";
    std::string const dir = vorlex_test::NewScratchFolder("pdfdoc_textpeers");
    std::string const pdf = dir + "/glyphs.pdf";
    int status = 0;
    std::string const gids = vorlex_test::RunCommand(
        "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_text_peers.py") + " " +
            vorlex_test::ShellQuote(pdf) + " 2>&1",
        &status);
    if (status != 0 && gids.find("No such file") != std::string::npos)
        GTEST_SKIP() << "DejaVu Sans is not installed: " << gids;
    ASSERT_EQ(status, 0) << gids;
    std::string const xmlPath = dir + "/glyphs.xml";
    ASSERT_EQ(std::system(("mutool draw -q -F stext -o " + xmlPath + " " + pdf + " 2>/dev/null").c_str()), 0);
    std::ifstream in(xmlPath);
    std::stringstream ss;
    ss << in.rdbuf();
    auto const chars = PeerChars(ss.str());
    auto const words = PeerWords(vorlex_test::RunCommand("pdftotext -q -bbox " + pdf + " -"));
    ASSERT_EQ(chars.size(), 4u);
    ASSERT_EQ(words.size(), 4u);

    // The script's fonts: W2 gives the first three glyphs' vertical origins, DW2 with
    // DW 700 the others (vx is half the width).
    SPeerPage const pages[] = {
        {"simple", false, 1.25 * 0.9, 0.75, 14, {}},
        {"composite", false, 1.1, 0.5, 16, {}},
        {"Type 3", false, 1, 1, 40, {}},
        {"vertical", true, 1, 0.5, 18, {{250, 800}, {270, 810}, {290, 820}, {350, 880}, {350, 880}}},
    };
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::Open(document, pdf));
    for (size_t p = 0; p < 4; ++p) {
        SPeerPage const& page = pages[p];
        PDF::CPage pg = document.GetPage(static_cast<int>(p) + 1);
        PDF::CByteStreamPtr const pContent = pg.GetContent();
        PDF::CResources resources(pg.GetResources());
        PDFDOC::CContentStreamParser parser(&document, pContent.get(), resources, nullptr, true,
                                            RUV::CTransformMatrix());
        CTextConsumer consumer;
        ASSERT_TRUE(parser.ParseContent(&consumer, 0)) << page.szName;
        auto const& o = consumer.m_origins;
        auto const& peer = chars[p];
        auto const& word = words[p];
        ASSERT_EQ(o.size(), 2 * peer.size()) << page.szName;
        ASSERT_EQ(word.size(), peer.size()) << page.szName;
        for (size_t i = 0; i < peer.size(); ++i) {
            double const x = o[2 * i].first, y = o[2 * i].second;
            if (!page.bVertical) {
                // mutool: the origin, y down. pdftotext: the word starts at the origin and
                // is as wide as the advance less character spacing.
                EXPECT_NEAR(x, peer[i].first, 0.01) << page.szName << " " << i;
                EXPECT_NEAR(792 - y, peer[i].second, 0.01) << page.szName << " " << i;
                EXPECT_NEAR(x, word[i].xMin, 0.01) << page.szName << " " << i;
                double const advance = o[2 * i + 1].first - x;
                EXPECT_NEAR(o[2 * i + 1].second, y, 1e-9);
                EXPECT_NEAR(advance, word[i].xMax - word[i].xMin + page.dTc * page.dScale, 0.01)
                    << page.szName << " " << i;
            } else {
                // mutool places a vertical glyph at its horizontal origin (the vertical
                // one less v) and gives the top of its em square; pdftotext's word starts
                // at the vertical origin's x and ends at its y.
                double const fs = page.dFontSize / 1000;
                EXPECT_NEAR(x - page.v[i].first * fs, peer[i].first, 0.01) << page.szName << " " << i;
                EXPECT_NEAR(792 - (y - page.v[i].second * fs + page.dFontSize), peer[i].second, 0.01)
                    << page.szName << " " << i;
                EXPECT_NEAR(x, word[i].xMin, 0.01) << page.szName << " " << i;
                EXPECT_NEAR(792 - y, word[i].yMax, 0.01) << page.szName << " " << i;
                EXPECT_NEAR(o[2 * i + 1].first, x, 1e-9);
            }
        }
        std::printf("%s: ours %.4f,%.4f .. %.4f,%.4f; mutool %.4f,%.4f .. %.4f,%.4f; pdftotext %.4f .. %.4f\n",
                    page.szName, o[0].first, 792 - o[0].second, o[o.size() - 2].first, 792 - o[o.size() - 2].second,
                    peer[0].first, peer[0].second, peer.back().first, peer.back().second, word[0].xMin,
                    word.back().xMin);
    }
    EXPECT_EQ(Codes(handler), "");
}

// Text painting against mutool trace: one show per text object, so that mutool's
// elements (fill_text, stroke_text, clip_text; ignore_text is not painting) line up with
// the sides of our PaintText calls: the same order, transformation (the CTM the consumer
// tracks), colour, alpha and first glyph origin (rise included); hidden text in neither.
struct STextPaint {
    std::string kind;
    std::vector<double> m;
    std::vector<double> color;
    double alpha = 1;
    double x = 0, y = 0;
};

std::vector<double> Numbers(std::string const& text)
{
    std::vector<double> out;
    std::istringstream in(text);
    double d;
    while (in >> d)
        out.push_back(d);
    return out;
}

class CTextTraceConsumer : public CTextConsumer {
public:
    void Save() override { m_stack.push_back(m_stack.back()); }
    void Restore() override
    {
        if (m_stack.size() > 1)
            m_stack.pop_back();
    }
    void ModifyTransform(PDF::CTransformMatrix const& m) override
    {
        std::vector<double> const& c = m_stack.back();
        m_stack.back() = {m.a * c[0] + m.b * c[2],        m.a * c[1] + m.b * c[3],
                          m.c * c[0] + m.d * c[2],        m.c * c[1] + m.d * c[3],
                          m.e * c[0] + m.f * c[2] + c[4], m.e * c[1] + m.f * c[3] + c[5]};
    }
    void PaintText(PDF::CResources&, CGraphicsState const&, PDF::CContentOperand const*, int,
                   PDF::CTransformMatrix const& tm, PDFDOC::CTextParams const& tp, PDFDOC::CPaint const& fill,
                   PDFDOC::CPaint const& stroke, DOC::CStrokeShape const&, bool bClip, double,
                   PDFDOC::CColorParams const&, double) override
    {
        auto add = [&](char const* szKind, PDFDOC::CPaint const* pPaint) {
            STextPaint p;
            p.kind = szKind;
            p.m = m_stack.back();
            if (pPaint) {
                for (int i = 0; i < pPaint->m_Color.m_nCount; ++i)
                    p.color.push_back(pPaint->m_Color.m_aComponents[i]);
                p.alpha = pPaint->m_dAlpha;
            }
            p.x = tm.e + tm.c * tp.m_dTextRise;
            p.y = tm.f + tm.d * tp.m_dTextRise;
            m_paints.push_back(p);
        };
        if (fill.m_pColorSpace)
            add("fill_text", &fill);
        if (stroke.m_pColorSpace)
            add("stroke_text", &stroke);
        if (bClip)
            add("clip_text", nullptr);
    }
    std::vector<std::vector<double>> m_stack{{1, 0, 0, -1, 0, 792}};
    std::vector<STextPaint> m_paints;
};

TEST(PdfdocText, TextPaintingMatchesMutoolTrace)
{
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    std::string const content =
        "BT /F1 10 Tf 1 0 0 1 50 700 Tm (AB) Tj ET\n"
        "q 2 0 0 2 10 10 cm 1 0 0 rg 0 0 1 RG 0.5 w BT /F1 12 Tf 1 Tr 20 300 Td (A) Tj ET Q\n"
        "BT /F1 12 Tf 2 Tr 0 1 0 rg 20 200 Td (B) Tj ET\n"
        "BT /F1 12 Tf 3 Tr 20 180 Td (C) Tj ET\n"
        "/OC /oc1 BDC BT /F1 12 Tf 0 Tr 20 160 Td (hidden) Tj ET EMC\n"
        "q BT /F1 12 Tf 4 Tr 20 140 Td (A) Tj ET 0 0 100 100 re f Q\n"
        "q 1 0 0 1 5 -5 cm BT /F1 12 Tf 7 Tr 20 120 Td (AB) Tj ET Q\n"
        "q /GS1 gs BT /F1 12 Tf 0 Tr 5 Ts 0.2 0.4 0.6 0 k 0.5 0 0 0.5 20 100 Tm [(A) -500 (B)] TJ ET Q\n"
        "q /GS1 gs 1 Tr 0 0.5 1 RG BT /F2 11 Tf 3 0 0 1.5 300 400 Tm (Aa) Tj ET Q\n";
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F2 7 0 R >> "
        "/Properties << /oc1 5 0 R >> /ExtGState << /GS1 << /ca 0.5 /CA 0.25 >> >> >> /Contents 6 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /OCG /Name (h) >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
    };
    std::string const bytes = pdfdoctest::MakePdf(objects, "1.5");
    std::string const dir = vorlex_test::NewScratchFolder("pdfdoc_texttrace");
    std::string const pdf = dir + "/trace.pdf";
    std::ofstream(pdf, std::ios::binary) << bytes;
    int status = 0;
    std::string const xml = vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(pdf) + " 2>/dev/null",
                                                    &status);
    ASSERT_EQ(status, 0);
    std::vector<STextPaint> peer;
    std::regex const re("<(fill_text|stroke_text|clip_text|ignore_text)\\b([^>]*)>|<g [^>]*x=\"([-0-9.]+)\" "
                        "y=\"([-0-9.]+)\"");
    std::regex const attr("(colorspace|color|alpha|transform)=\"([^\"]*)\"");
    bool bFirstGlyph = false;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), re); it != std::sregex_iterator(); ++it) {
        if ((*it)[1].matched) {
            bFirstGlyph = (*it)[1] != "ignore_text";
            if (!bFirstGlyph)
                continue;
            STextPaint p;
            p.kind = (*it)[1];
            std::string const attrs = (*it)[2];
            for (auto a = std::sregex_iterator(attrs.begin(), attrs.end(), attr); a != std::sregex_iterator(); ++a) {
                if ((*a)[1] == "color")
                    p.color = Numbers((*a)[2]);
                else if ((*a)[1] == "alpha")
                    p.alpha = std::stod((*a)[2]);
                else if ((*a)[1] == "transform")
                    p.m = Numbers((*a)[2]);
            }
            peer.push_back(p);
        } else if (bFirstGlyph) {
            peer.back().x = std::stod((*it)[3]);
            peer.back().y = std::stod((*it)[4]);
            bFirstGlyph = false;
        }
    }

    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::OpenBytes(document, "texttrace.pdf", bytes));
    PDF::CPage page = document.GetPage(1);
    PDF::CByteStreamPtr const pContent = page.GetContent();
    PDF::CResources resources(page.GetResources());
    PDFDOC::CContentStreamParser parser(&document, pContent.get(), resources, nullptr, true, RUV::CTransformMatrix());
    CTextTraceConsumer consumer;
    ASSERT_TRUE(parser.ParseContent(&consumer, 0));
    auto const& ours = consumer.m_paints;
    // fill; stroke; fill and stroke; (invisible, hidden); fill and clip; clip; fill with
    // alpha; stroke with alpha.
    ASSERT_EQ(peer.size(), 9u) << xml;
    ASSERT_EQ(ours.size(), peer.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].kind, peer[i].kind) << i;
        ASSERT_EQ(peer[i].m.size(), 6u) << i;
        for (size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(ours[i].m[k], peer[i].m[k], 1e-6) << i << " " << k;
        ASSERT_EQ(ours[i].color.size(), peer[i].color.size()) << i;
        for (size_t k = 0; k < ours[i].color.size(); ++k)
            EXPECT_NEAR(ours[i].color[k], peer[i].color[k], 1e-6) << i << " " << k;
        EXPECT_NEAR(ours[i].alpha, peer[i].alpha, 1e-6) << i;
        // mutool prints glyph positions in single precision.
        EXPECT_NEAR(ours[i].x, peer[i].x, 1e-3) << i;
        EXPECT_NEAR(ours[i].y, peer[i].y, 1e-3) << i;
    }
    EXPECT_EQ(Codes(handler), "");
}

} // namespace
