// Type 3 fonts: the font matrix and scale, glyph procedures by name with their cache,
// the box of all glyph procedures (fills, strokes widened, zero-area paths, clipping,
// images, forms, text, d1, curves, transformations) against the ink that mutool draw,
// Ghostscript and pdftoppm paint,
// fonts whose procedures show text in themselves or in one another, and the text-run
// rectangle the measuring uses.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/font/pdftext.h>
#include <rudadu/document/pdfvaluetypes.h>

#include "content/pdfcharprocbbox.h"
#include "document/pdftrees_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vorlex_test::ShellQuote;

std::string Script()
{
    return "/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdffont_type3_fixtures.py");
}

std::string const& FixtureDir()
{
    static std::string const dir = [] {
        std::string const d = vorlex_test::NewScratchFolder("type3");
        std::string out;
        int const status = pdfdoctest::Status(Script() + " fixtures " + ShellQuote(d), &out);
        EXPECT_EQ(status, 0) << out;
        return d;
    }();
    return dir;
}

bool HavePython()
{
    return vorlex_test::HaveTool("/usr/bin/python3");
}

struct CBox {
    double x1, y1, x2, y2;
};

void ExpectBox(PDF::CRect const& r, CBox const& b, std::string const& what)
{
    EXPECT_NEAR(r.left, b.x1, 1e-9) << what;
    EXPECT_NEAR(r.bottom, b.y1, 1e-9) << what;
    EXPECT_NEAR(r.right, b.x2, 1e-9) << what;
    EXPECT_NEAR(r.top, b.y2, 1e-9) << what;
}

PDF::CFont* PageFont(PDF::CDocument& document, int nPage, char const* szName)
{
    PDF::CPage page = document.GetPage(nPage);
    PDF::CObjectPtr const pFont = page.GetResources()->GetEntry("Font")->GetEntry(szName);
    return PDF::CFont::Create(&document, pFont);
}

// A one-page file whose page resources name the fonts (name, object number); the
// caller's objects are numbered from 4.
std::string FontsPdf(std::vector<std::pair<std::string, int>> const& fonts, std::vector<std::string> const& objects)
{
    std::string resources;
    for (auto const& f : fonts)
        resources += "/" + f.first + " " + std::to_string(f.second) + " 0 R ";
    std::vector<std::string> all = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " + resources + ">> >> >>",
    };
    all.insert(all.end(), objects.begin(), objects.end());
    return pdfdoctest::MakePdf(all);
}

std::string Stream(std::string const& data)
{
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A Type 3 font with one glyph "a" (code 97, width 'width') whose procedure is object
// 'proc'; 'extra' goes into the dictionary.
std::string Type3(int nProc, int nWidth, std::string const& extra)
{
    return "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a " +
           std::to_string(nProc) + " 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> " +
           "/FirstChar 97 /LastChar 97 /Widths [" + std::to_string(nWidth) + "] " + extra + " >>";
}

// ---------------------------------------------------------------------------------------
// Against the peer

struct CCase {
    std::string name;
    CBox box;
    std::string flag;
};

std::vector<CCase> ReadCases()
{
    std::vector<CCase> cases;
    std::ifstream in(FixtureDir() + "/cases.txt");
    CCase c;
    while (in >> c.name >> c.box.x1 >> c.box.y1 >> c.box.x2 >> c.box.y2 >> c.flag)
        cases.push_back(c);
    return cases;
}

// One line per page from the fixture script: an ink box or "none".
std::vector<std::string> Ink(std::string const& renderer, std::string const& pdf)
{
    std::vector<std::string> ink;
    std::istringstream in(vorlex_test::RunCommand(Script() + " ink " + renderer + " " + ShellQuote(pdf)));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            ink.push_back(line);
    return ink;
}

TEST(Type3Font, GlyphBoxesEqualTheCases)
{
    if (!HavePython())
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    std::vector<CCase> const cases = ReadCases();
    ASSERT_EQ(cases.size(), 15u);
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::Open(document, FixtureDir() + "/cases.pdf"));
    for (size_t i = 0; i < cases.size(); ++i) {
        CCase const& c = cases[i];
        PDF::CFont* pFont = PageFont(document, static_cast<int>(i) + 1, "T3");
        ASSERT_NE(pFont, nullptr) << c.name;
        EXPECT_EQ(pFont->GetType(), PDF::CFont::eType3);
        PDF::CRect box;
        bool const bArea = pFont->GetCharProcsBBox(box);
        ExpectBox(box, c.box, c.name);
        EXPECT_EQ(bArea, c.box.x1 != c.box.x2 && c.box.y1 != c.box.y2) << c.name;
        // A second request answers the kept box.
        PDF::CRect again;
        EXPECT_EQ(pFont->GetCharProcsBBox(again), bArea);
        ExpectBox(again, c.box, c.name + " again");
    }
}

TEST(Type3Font, GlyphBoxesContainThePeersInk)
{
    if (!HavePython() || !vorlex_test::HaveTool("convert"))
        GTEST_SKIP() << "/usr/bin/python3 or ImageMagick convert is not installed";
    std::vector<CCase> const cases = ReadCases();
    ASSERT_EQ(cases.size(), 15u);
    std::string const pdf = FixtureDir() + "/cases.pdf";
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::Open(document, pdf));
    int nPeers = 0;
    for (char const* renderer : {"mutool", "gs", "pdftoppm"}) {
        if (!vorlex_test::HaveTool(renderer))
            continue;
        ++nPeers;
        std::vector<std::string> const ink = Ink(renderer, pdf);
        ASSERT_EQ(ink.size(), cases.size()) << renderer;
        for (size_t i = 0; i < cases.size(); ++i) {
            CCase const& c = cases[i];
            std::string const what = c.name + " (" + renderer + ": " + ink[i] + ")";
            if (c.flag == "nomutool" && std::string(renderer) == "mutool")
                continue;
            PDF::CRect box;
            bool const bArea = PageFont(document, static_cast<int>(i) + 1, "T3")->GetCharProcsBBox(box);
            if (ink[i] == "none") {
                EXPECT_FALSE(bArea) << what << ": the peer paints nothing";
                continue;
            }
            std::istringstream in(ink[i]);
            CBox k;
            ASSERT_TRUE(static_cast<bool>(in >> k.x1 >> k.y1 >> k.x2 >> k.y2)) << what;
            if (c.flag == "hairline") {
                EXPECT_LE(std::min(k.x2 - k.x1, k.y2 - k.y1), 1) << what;
                continue;
            }
            // The ink, in whole points, lies within the box (one point for the rasterising).
            EXPECT_GE(k.x1, box.left - 1) << what;
            EXPECT_GE(k.y1, box.bottom - 1) << what;
            EXPECT_LE(k.x2, box.right + 1) << what;
            EXPECT_LE(k.y2, box.top + 1) << what;
        }
    }
    if (nPeers == 0)
        GTEST_SKIP() << "none of mutool, gs and pdftoppm is installed";
}

TEST(Type3Font, BoxOverAllProceduresFillsTheCache)
{
    if (!HavePython())
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::Open(document, FixtureDir() + "/all.pdf"));
    PDF::CFont* pFont = PageFont(document, 1, "T3");
    ASSERT_NE(pFont, nullptr);
    // Handed out before the measuring: the same stream object stays in the cache.
    RUV::IBasicStream<unsigned char>* pFirst = pFont->GetCharProc("g0");
    ASSERT_NE(pFirst, nullptr);
    PDF::CRect box;
    EXPECT_TRUE(pFont->GetCharProcsBBox(box));
    ExpectBox(box, {-100, -150, 400, 600}, "all glyphs");
    EXPECT_EQ(pFont->GetCharProc("g0"), pFirst);
    for (int i = 1; i < 15; ++i) {
        std::string const name = "g" + std::to_string(i);
        RUV::IBasicStream<unsigned char>* p = pFont->GetCharProc(name.c_str());
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(pFont->GetCharProc(name.c_str()), p) << name;
    }
}

// ---------------------------------------------------------------------------------------
// Matrix, scale and procedures

TEST(Type3Font, FontMatrixAndScale)
{
    struct {
        char const* matrix;
        double a, d, f;
    } const cases[] = {
        {"", 1, 1, 0},
        {"/FontMatrix [0.01 0 0 0.02 0 5]", 0.01, 0.02, 5},
        {"/FontMatrix [0.01 0 0 0.02 0]", 1, 1, 0},
        {"/FontMatrix 3", 1, 1, 0},
        {"/FontMatrix [0.01 0 0 0.02 0 /x]", 1, 1, 0},
        {"/FontMatrix [0.01 0 0 0.02 0 5 6]", 1, 1, 0},
    };
    for (auto const& c : cases) {
        std::string const font = std::string("<< /Type /Font /Subtype /Type3 ") + c.matrix + " >>";
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::OpenBytes(document, "matrix.pdf", FontsPdf({{"T3", 4}}, {font})));
        PDF::CFont* pFont = PageFont(document, 1, "T3");
        ASSERT_NE(pFont, nullptr) << c.matrix;
        PDF::CTransformMatrix m;
        pFont->GetFontMatrix(m);
        EXPECT_EQ(m.a, c.a) << c.matrix;
        EXPECT_EQ(m.d, c.d) << c.matrix;
        EXPECT_EQ(m.f, c.f) << c.matrix;
        EXPECT_EQ(pFont->GetScale(), c.a) << c.matrix;
        EXPECT_EQ(pFont->GetType(), -1);
        // No CharProcs: nothing to measure, no procedure.
        PDF::CRect box(1, 2, 3, 4);
        EXPECT_FALSE(pFont->GetCharProcsBBox(box));
        ExpectBox(box, {0, 0, 0, 0}, c.matrix);
        EXPECT_EQ(pFont->GetCharProc("a"), nullptr);
    }
}

TEST(Type3Font, MissingProcedureIsLookedUpAgain)
{
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::OpenBytes(document, "missing.pdf",
                                       FontsPdf({{"T3", 4}}, {Type3(5, 600, ""), Stream("600 0 d0 0 0 5 5 re f")})));
    PDF::CFont* pFont = PageFont(document, 1, "T3");
    ASSERT_NE(pFont, nullptr);
    EXPECT_EQ(pFont->GetCharProc(nullptr), nullptr);
    EXPECT_EQ(pFont->GetCharProc("z"), nullptr);
    RUV::IBasicStream<unsigned char>* pA = pFont->GetCharProc("a");
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(pFont->GetCharProc("a"), pA);
    PDF::CObjectPtr const pProcs = (*pFont)->GetEntry("CharProcs");
    pProcs->AddEntry("z", pProcs->GetEntry("a"));
    EXPECT_NE(pFont->GetCharProc("z"), nullptr);
}

// ---------------------------------------------------------------------------------------
// Text in glyph procedures

TEST(Type3Font, ProcedureShowingItsOwnFontGetsTheDeclaredBox)
{
    std::string const font = Type3(5, 600, "/FontBBox [0 0 500 800] /Resources << /Font << /Me 4 0 R >> >>");
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::OpenBytes(
        document, "self.pdf", FontsPdf({{"T3", 4}}, {font, Stream("600 0 d0 BT /Me 1000 Tf (aa) Tj ET")})));
    PDF::CFont* pFont = PageFont(document, 1, "T3");
    ASSERT_NE(pFont, nullptr);
    PDF::CRect box;
    EXPECT_TRUE(pFont->GetCharProcsBBox(box));
    // Two advances of 600 at 1000 / 1000; across, FontBBox under the matrix and the size.
    ExpectBox(box, {0, 0, 1200, 800}, "self");
}

TEST(Type3Font, FontsShowingOneAnother)
{
    // A shows "a" of B at 1000; B fills a triangle and shows "a" of A at 500.
    std::string const a = Type3(5, 600, "/FontBBox [0 0 500 800] /Resources << /Font << /B 6 0 R >> >>");
    std::string const b = Type3(7, 200, "/FontBBox [0 0 900 900] /Resources << /Font << /A 4 0 R >> >>");
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::OpenBytes(
        document, "mutual.pdf",
        FontsPdf({{"A", 4}, {"B", 6}}, {a, Stream("600 0 d0 BT /B 1000 Tf (a) Tj ET"), b,
                                         Stream("200 0 d0 0 0 m 100 0 l 100 300 l f BT /A 500 Tf (a) Tj ET")})));
    PDF::CFont* pA = PageFont(document, 1, "A");
    PDF::CFont* pB = PageFont(document, 1, "B");
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pB, nullptr);
    PDF::CRect box;
    EXPECT_TRUE(pA->GetCharProcsBBox(box));
    // B: the triangle, and A's "a" (600 at 0.5) over A's declared box (0 to 800 at 0.5).
    // A: B's "a" (200 at 1) over B's measured box.
    ExpectBox(box, {0, 0, 200, 400}, "A");
    EXPECT_TRUE(pB->GetCharProcsBBox(box));
    ExpectBox(box, {0, 0, 300, 400}, "B");
}

TEST(Type3Font, LongChainOfFontsEnds)
{
    // Font i shows text in font i + 1; the last one fills a square.
    int const n = 40;
    std::vector<std::string> objects;
    std::vector<std::pair<std::string, int>> fonts;
    for (int i = 0; i < n; ++i) {
        int const nFont = 4 + 2 * i;
        fonts.push_back({"F" + std::to_string(i), nFont});
        std::string const next = "/Resources << /Font << /N " + std::to_string(nFont + 2) + " 0 R >> >>";
        objects.push_back(Type3(nFont + 1, 500, "/FontBBox [0 0 1000 1000] " + (i + 1 < n ? next : "")));
        objects.push_back(Stream(i + 1 < n ? "500 0 d0 BT /N 1000 Tf (a) Tj ET" : "500 0 d0 0 0 70 70 re f"));
    }
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::OpenBytes(document, "chain.pdf", FontsPdf(fonts, objects)));
    PDF::CFont* pFirst = PageFont(document, 1, "F0");
    ASSERT_NE(pFirst, nullptr);
    PDF::CRect box;
    EXPECT_TRUE(pFirst->GetCharProcsBBox(box));
    ExpectBox(box, {0, 0, 500, 1000}, "F0");
    PDF::CFont* pLast = PageFont(document, 1, ("F" + std::to_string(n - 1)).c_str());
    ASSERT_NE(pLast, nullptr);
    EXPECT_TRUE(pLast->GetCharProcsBBox(box));
    ExpectBox(box, {0, 0, 70, 70}, "last");
}

TEST(Type3Font, TextStateEntersTheBox)
{
    struct {
        char const* content;
        CBox box;
    } const cases[] = {
        // Helvetica "H" is 722 wide: at 100, 72.2 from x = 10; across -25 to 100 from y = 20.
        {"BT /F1 100 Tf 10 20 Td (H) Tj ET", {0, -5, 82.2, 120}},
        // Rise lifts the run; horizontal scaling 50 % halves the advance.
        {"BT /F1 100 Tf 50 Tz 5 Ts 10 20 Td (H) Tj ET", {0, 0, 46.1, 125}},
        // Character spacing 10 and word spacing 20 on "H H" (space 278).
        {"BT /F1 100 Tf 10 Tc 20 Tw (H H) Tj ET", {0, -25, 72.2 * 2 + 27.8 + 30 + 20, 100}},
        // The text matrix scales and moves; the second string starts where the first ends.
        {"BT /F1 100 Tf 2 0 0 2 0 0 Tm (H) Tj (H) Tj ET", {0, -50, 288.8, 200}},
        // The CTM applies on top of the text matrix.
        {"1 0 0 1 -300 0 cm BT /F1 100 Tf (H) Tj ET", {-300, -25, 0, 100}},
        // Invisible text counts; clip-only text too.
        {"BT /F1 100 Tf 3 Tr (H) Tj 7 Tr (H) Tj ET", {0, -25, 144.4, 100}},
        // Stroking modes widen by half the line width.
        {"4 w BT /F1 100 Tf 2 Tr (H) Tj ET", {-2, -27, 74.2, 102}},
        // A text-showing array moves by its adjustments.
        {"BT /F1 100 Tf [(H) -1000 (H)] TJ ET", {0, -25, 72.2 * 2 + 100, 100}},
        // Composite fonts: two-byte codes, widths from W; word spacing never applies.
        {"BT /C 1000 Tf <0001> Tj ET", {0, -250, 500, 1000}},
        {"BT /C 1000 Tf 10 Tw 5 Tc <00010020> Tj ET", {0, -250, 810, 1000}},
        // Vertical writing: down by the vertical displacement, 0.4 times the size across.
        {"BT /V 1000 Tf <0001> Tj ET", {-400, -1000, 400, 0}},
        {"BT /V 1000 Tf <00010001> Tj ET", {-400, -2000, 400, 0}},
        // The second string starts below the first; Td starts a new line from the last one.
        {"BT /V 1000 Tf <0001> Tj <0001> Tj 100 0 Td <0001> Tj ET", {-400, -2000, 500, 0}},
    };
    for (auto const& c : cases) {
        std::string const font = Type3(5, 600, "/Resources << /Font << /F1 6 0 R /C 7 0 R /V 8 0 R >> >>");
        std::string const descendant = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Cid /CIDSystemInfo "
                                       "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                                       "/W [1 [500] 32 [300]] /DW 1000 >>";
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::OpenBytes(
            document, "text.pdf",
            FontsPdf({{"T3", 4}},
                     {font, Stream(std::string("600 0 d0 ") + c.content),
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                      "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H /DescendantFonts [9 0 R] >>",
                      "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-V /DescendantFonts [9 0 R] >>",
                      descendant})));
        PDF::CFont* pFont = PageFont(document, 1, "T3");
        ASSERT_NE(pFont, nullptr);
        PDF::CRect box;
        pFont->GetCharProcsBBox(box);
        ExpectBox(box, c.box, c.content);
    }
}

TEST(Type3Font, HostileProceduresStayBounded)
{
    // Huge numbers, an unknown XObject, a form without BBox, an image without data,
    // unbalanced saves, text without font, operators out of place.
    std::string const content =
        "600 0 d0 1e300 0 0 1e300 0 0 cm 1e300 0 0 1e300 0 0 cm 0 0 1 1 re f /X Do /Fm Do "
        "q q q Q Q Q Q Q (x) Tj BT ET ET f S n 1 2 3 4 5 6 7 8 9 c W n BT /T 1e300 Tf (aaaa) Tj ET";
    std::string const font = "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
                             "/CharProcs << /a 5 0 R /b 7 0 R /c 99 0 R /d 3 >> /FirstChar 97 /LastChar 97 "
                             "/Widths [1e300] /Resources << /XObject << /Fm 6 0 R >> /Font << /T 4 0 R >> >> >>";
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::OpenBytes(
        document, "hostile.pdf",
        FontsPdf({{"T3", 4}}, {font, Stream(content), "<< /Type /XObject /Subtype /Form /Length 0 >>\nstream\n\nendstream",
                               Stream("0 0 m 10 20 l 20 10 l h f")})));
    PDF::CFont* pFont = PageFont(document, 1, "T3");
    ASSERT_NE(pFont, nullptr);
    PDF::CRect box;
    pFont->GetCharProcsBBox(box);
    EXPECT_TRUE(std::isfinite(box.left) && std::isfinite(box.bottom));
}

// ---------------------------------------------------------------------------------------
// The computer on its own and the text run

TEST(Type3Font, ComputerAddsPathsAsTheyArePainted)
{
    struct {
        char const* content;
        CBox box;
    } const cases[] = {
        {"0 0 m 100 0 l 100 100 l f", {0, 0, 100, 100}},
        {"2 w 10 10 m 20 20 l S", {0, 0, 21, 21}},
        {"50 50 m 60 50 l f", {0, 0, 0, 0}},
        {"0 0 100 100 re W n", {0, 0, 0, 0}},
        {"q 50 0 0 50 10 10 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x01\nEI Q", {0, 0, 60, 60}},
        {"0 0 10 10 re 2 w B", {-1, -1, 11, 11}},
        {"20 20 m 30 30 l 0 w S", {0, 0, 30, 30}},
        {"20 20 m 30 20 l 0 w S", {0, 0, 0, 0}},
    };
    for (auto const& c : cases) {
        std::string const data(c.content);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pStream(
            new RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size())));
        PDF::CCharProcBBoxComputer computer(nullptr, pStream.get());
        PDF::CParserContext context(nullptr, PDF::CObjectPtr());
        computer.ParseContent(&context, false);
        ExpectBox(PDF::CRect(computer.m_dX1, computer.m_dY1, computer.m_dX2, computer.m_dY2), c.box, c.content);
    }
}

TEST(Text, BoundingBoxFromAdvances)
{
    // No font: the metrics are written directly; -0.25 to 1 times the size across.
    PDF::CText run(nullptr);
    run.Append('a', 7, 7);
    run.Append('b', 0.5, 6);
    EXPECT_EQ(run.m_nLength, 2);
    EXPECT_EQ(run.GetCount(), 2);
    run.m_dFontSize = 10;
    run.m_dRise = 3;
    PDF::CRect box;
    ASSERT_TRUE(run.GetBoundingBox(box, 0, -1));
    ExpectBox(box, {0, 0.5, 7.5, 13}, "run");
    ASSERT_TRUE(run.GetBoundingBox(box, 1, 1));
    ExpectBox(box, {7, 0.5, 7.5, 13}, "second");
    // Past the end: no character, the box collapses onto the end of the advances.
    EXPECT_FALSE(run.GetBoundingBox(box, 2, 1));
    ExpectBox(box, {13, 0.5, 13, 13}, "past the end");
    // Under a text matrix turned by 90 degrees.
    run.SetTextMatrix(PDF::CTransformMatrix(0, 1, -1, 0, 100, 0));
    ASSERT_TRUE(run.GetBoundingBox(box, 0, 1));
    ExpectBox(box, {87, 0, 99.5, 7}, "turned");
    // Vertical: 0.4 times the size on either side; the advance goes along y.
    PDF::CText vertical(nullptr);
    vertical.SetVertical(true);
    vertical.Append('a', -10, -10);
    vertical.m_dFontSize = 10;
    ASSERT_TRUE(vertical.GetBoundingBox(box, 0, 1));
    ExpectBox(box, {-4, -10, 4, 0}, "vertical");
    // Copies keep the text and the metrics.
    PDF::CText copy(run);
    EXPECT_EQ(copy.m_pText[1], 'b');
    EXPECT_EQ(copy.GetAdvance(0), 7);
    copy = vertical;
    EXPECT_EQ(copy.m_nLength, 1);
    EXPECT_TRUE(copy.IsVertical());
}

} // namespace
