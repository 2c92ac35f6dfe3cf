// Text runs: capacity steps, positions and lengths of runs forwards, mirrored and
// vertical, boxes of character ranges as corners and rectangles, metrics measured from
// the font after SetText, font names without subset tags, and the reading-order
// comparison with its per-thread tolerance.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdftext.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include "document/pdfdoc_testutil.h"
#include "document/pdftrees_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// Two characters with advances 5 and 6 and widths 4 and 5.
PDF::CText TwoChars()
{
    // Append takes the width before the advance. The end of the run is therefore the first advance
    // plus the last character's width, 5 + 5 = 10, while the advances alone add up to 11. The
    // tests below rely on this difference.
    PDF::CText run(nullptr);
    run.Append('A', 4, 5);
    run.Append('B', 5, 6);
    return run;
}

TEST(TextRun, CapacityGrowsInStepsOf64)
{
    PDF::CText run(nullptr);
    EXPECT_EQ(run.GetCapacity(), 0);
    // Even a length of 0 reserves the first step, because the terminating zero needs a place. For
    // the same reason 63 characters still fit in 64, while 64 characters need 65 places and move
    // on to 128.
    run.Alloc(0);
    EXPECT_EQ(run.GetCapacity(), 64);
    run.Alloc(63);
    EXPECT_EQ(run.GetCapacity(), 64);
    run.Alloc(64);
    EXPECT_EQ(run.GetCapacity(), 128);
    // A smaller length keeps the block and only changes m_nLength; Clear() is what brings the
    // capacity back to 0.
    run.Alloc(10);
    EXPECT_EQ(run.GetCapacity(), 128);
    EXPECT_EQ(run.m_nLength, 10);
    run.Clear();
    EXPECT_EQ(run.GetCapacity(), 0);
    EXPECT_EQ(run.m_nLength, 0);
    for (int i = 0; i < 200; ++i)
        run.Append(static_cast<unsigned short>('a' + i % 26), 1, 1);
    // 200 characters and the terminator take 201 places, and the next multiple of 64 is 256. Index
    // 200 is therefore inside the block and holds the terminator.
    EXPECT_EQ(run.GetCapacity(), 256);
    EXPECT_EQ(run.m_pText[200], 0);
    EXPECT_EQ(run.m_pText[199], 'a' + 199 % 26);
}

TEST(TextRun, PositionsWidthAndRotation)
{
    struct Case {
        char const* what;
        PDF::CTransformMatrix tm;
        PDF::CTransformMatrix ctm;
        bool bVertical;
        std::vector<PDF::CVector> positions;
        double width;
        double rotation;
    };
    // The width carries a sign: it is negative where the run goes towards smaller x or, when
    // vertical, towards smaller y. Under the CTM the origin (100, 50) becomes (2 * 100 + 10, 2 *
    // 50) = (210, 100) and the advance of 5 becomes 10.
    std::vector<Case> const cases = {
        {"forwards", {}, {}, false, {{0, 0}, {5, 0}, {10, 0}}, 10, 0},
        {"mirrored", {-1, 0, 0, 1, 0, 0}, {}, false, {{0, 0}, {-5, 0}, {-10, 0}}, -10, kPi},
        {"under a CTM", {1, 0, 0, 1, 100, 50}, {2, 0, 0, 2, 10, 0}, false, {{210, 100}, {220, 100}, {230, 100}}, 20,
         0},
        {"turned", {0, 1, -1, 0, 0, 0}, {}, false, {{0, 0}, {0, 5}, {0, 10}}, 10, kPi / 2},
        {"vertical", {}, {}, true, {{0, 0}, {0, 5}, {0, 10}}, 10, kPi / 2},
        {"vertical down", {1, 0, 0, -1, 0, 0}, {}, true, {{0, 0}, {0, -5}, {0, -10}}, -10, -kPi / 2},
    };
    for (Case const& c : cases) {
        PDF::CText run = TwoChars();
        run.m_textMatrix = c.tm;
        run.m_ctm = c.ctm;
        run.SetVertical(c.bVertical);
        // The array has one point more than the run has characters: the start of each one, then
        // the end of the run. That is why two characters are compared with three positions.
        PDF::CVector const* p = run.GetPosition();
        for (size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_NEAR(p[i].x, c.positions[i].x, 1e-9) << c.what << " " << i;
            EXPECT_NEAR(p[i].y, c.positions[i].y, 1e-9) << c.what << " " << i;
        }
        EXPECT_NEAR(run.GetWidth(), c.width, 1e-9) << c.what;
        EXPECT_NEAR(run.GetRotation(), c.rotation, 1e-9) << c.what;
    }
    // Rise lifts every position; an empty run has one point.
    PDF::CText risen = TwoChars();
    risen.m_dRise = 3;
    EXPECT_EQ(risen.GetPosition()[2].y, 3);
    PDF::CText empty(nullptr);
    empty.m_dRise = 2;
    EXPECT_EQ(empty.GetPosition()[0].y, 2);
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetRotation(), 0);
    // Starting from 1 shows that the call writes both components itself, even for an empty run.
    double dx = 1, dy = 1;
    EXPECT_TRUE(empty.GetWidth(dx, dy));
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

TEST(TextRun, BoxesOfRanges)
{
    PDF::CText run = TwoChars();
    run.m_dFontSize = 10;
    run.m_dRise = 1;
    // A first or count of -1 stands for the start or the rest of the run. The box is filled in
    // even when the result is false: a start past the end gives a box without width at 11, the sum
    // of the advances, and a count of 0 gives one at its start.
    struct Case {
        int first, count;
        PDF::CRect box;
        bool bAny;
    };
    // Across: -2.5 to 10 plus the rise; along: advances, the last character by its width.
    Case const cases[] = {
        {-1, -1, {0, -1.5, 10, 11}, true}, {0, 1, {0, -1.5, 4, 11}, true}, {1, 1, {5, -1.5, 10, 11}, true},
        {-1, 1, {0, -1.5, 4, 11}, true},   {1, -1, {5, -1.5, 10, 11}, true}, {5, 1, {11, -1.5, 11, 11}, false},
        {0, 0, {0, -1.5, 0, 11}, false},
    };
    for (Case const& c : cases) {
        PDF::CRect box;
        EXPECT_EQ(run.GetBoundingBox(box, c.first, c.count), c.bAny) << c.first << "," << c.count;
        EXPECT_NEAR(box.left, c.box.left, 1e-9) << c.first << "," << c.count;
        EXPECT_NEAR(box.bottom, c.box.bottom, 1e-9) << c.first << "," << c.count;
        EXPECT_NEAR(box.right, c.box.right, 1e-9) << c.first << "," << c.count;
        EXPECT_NEAR(box.top, c.box.top, 1e-9) << c.first << "," << c.count;
    }
    // The corners go along the baseline first, then up; under a mirror they stay in order.
    run.m_textMatrix = PDF::CTransformMatrix(-1, 0, 0, 1, 0, 0);
    // With x negated the baseline runs from 0 to -10, so p1 stays at the run's start and p2 at its
    // end instead of being sorted by x. p3 lies above p2 at 10 plus the rise of 1, and p4 above
    // p1.
    RUV::CQuadPoints quad;
    ASSERT_TRUE(run.GetBoundingBox(quad, 0, -1));
    EXPECT_NEAR(quad.p1.x, 0, 1e-9);
    EXPECT_NEAR(quad.p2.x, -10, 1e-9);
    EXPECT_NEAR(quad.p3.y, 11, 1e-9);
    EXPECT_NEAR(quad.p4.x, 0, 1e-9);
    // Vertical: 0.4 times the size either side of the line.
    PDF::CText vertical = TwoChars();
    vertical.SetVertical(true);
    vertical.m_dFontSize = 10;
    PDF::CRect box;
    ASSERT_TRUE(vertical.GetBoundingBox(box, -1, -1));
    EXPECT_NEAR(box.left, -4, 1e-9);
    EXPECT_NEAR(box.right, 4, 1e-9);
    EXPECT_NEAR(box.bottom, 0, 1e-9);
    EXPECT_NEAR(box.top, 10, 1e-9);
    // The rendering matrix: size and scaling, rise, then the text matrix and the CTM.
    PDF::CText m(nullptr);
    m.m_dFontSize = 12;
    m.m_dHorizScaling = 0.5;
    m.m_dRise = 2;
    m.m_textMatrix = PDF::CTransformMatrix(1, 0, 0, 1, 10, 20);
    m.m_ctm = PDF::CTransformMatrix(2, 0, 0, 2, 0, 0);
    PDF::CTransformMatrix trm;
    m.GetMatrix(trm);
    // Size, scaling and rise give (6, 0, 0, 12, 0, 2). The text matrix moves that to (10, 22), and
    // the CTM doubles everything to (12, 0, 0, 24, 20, 44). The font size of 24 is the vertical
    // scale, so the horizontal scaling of 0.5 has no part in it.
    EXPECT_EQ(trm, PDF::CTransformMatrix(12, 0, 0, 24, 20, 44));
    EXPECT_NEAR(m.GetFontSize(), 24, 1e-9);
}

TEST(TextRun, OrderWithTolerance)
{
    // The runs are allocated one by one because compare_text gets pointers to run pointers, as
    // qsort hands them over. The test owns them and deletes them at its end.
    auto At = [](double x, double y) {
        auto* p = new PDF::CText(nullptr);
        p->m_textMatrix = PDF::CTransformMatrix(1, 0, 0, 1, x, y);
        return p;
    };
    PDF::CText* a = At(50, 100);
    PDF::CText* b = At(10, 102);
    PDF::CText* c = At(20, 96);
    EXPECT_EQ(PDF::g_dTolerance, 3.0);
    // Within 3 vertically: by x. Beyond: the higher first.
    EXPECT_EQ(PDF::compare_text(&a, &b), 1);
    EXPECT_EQ(PDF::compare_text(&b, &a), -1);
    EXPECT_EQ(PDF::compare_text(&a, &c), -1);
    EXPECT_EQ(PDF::compare_text(&a, &a), 0);
    // b and a are 2 apart and sorted by x, while c is more than 3 below both. All three pairs thus
    // agree on one order, which qsort needs for a defined result.
    std::vector<PDF::CText*> runs = {c, a, b};
    std::qsort(runs.data(), runs.size(), sizeof(PDF::CText*), PDF::compare_text);
    EXPECT_EQ(runs[0], b);
    EXPECT_EQ(runs[1], a);
    EXPECT_EQ(runs[2], c);
    // Each thread keeps its own tolerance.
    PDF::g_dTolerance = 1.0;
    // a 2 below b, beyond the tolerance of 1: b first.
    EXPECT_EQ(PDF::compare_text(&a, &b), 1);
    EXPECT_EQ(PDF::compare_text(&c, &a), 1);
    double seen = 0;
    // The new thread starts with the initial 3.0 although this one has set 1.0. The join comes
    // before seen is read, so the two threads never touch it together.
    std::thread([&] { seen = PDF::g_dTolerance; }).join();
    EXPECT_EQ(seen, 3.0);
    // The tests share this thread, so a tolerance left at 1.0 would carry over into later ones.
    PDF::g_dTolerance = 3.0;
    delete a;
    delete b;
    delete c;
}

struct CFontFixture {
    // Declared before document, which takes its address: members are constructed in this order and
    // destroyed in reverse, so the handler outlives the document.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    PDF::CFont* pFont = nullptr;

    explicit CFontFixture(std::string const& baseFont)
    {
        // The widths start at code 32, so the first entry belongs to the space and the last two to
        // A and B. At size 10 they come to 2.5, 5 and 6 units.
        std::string const font = "<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont +
                                 " /FirstChar 32 /LastChar 66 /Widths [250 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                                 "0 0 0 0 0 0 0 0 0 0 500 600] /Encoding /WinAnsiEncoding >>";
        // The counter gives each fixture a file name of its own, so two fixtures in one test do
        // not share a document.
        static int n = 0;
        EXPECT_TRUE(pdftreetest::OpenBytes(document, "textrun" + std::to_string(n++) + ".pdf",
                                           pdfdoctest::OnePagePdf("", {font})));
        pFont = PDF::CFont::Create(&document, document.GetFile()->GetObject(4, 0));
    }
};

TEST(TextRun, SetTextMeasuresFromTheFont)
{
    CFontFixture f("ABCDEF+Helvetica");
    ASSERT_NE(f.pFont, nullptr);
    PDF::CText run(f.pFont);
    run.m_dFontSize = 10;
    run.m_dCharSpacing = 1;
    run.m_dWordSpacing = 2;
    run.m_dHorizScaling = 0.5;
    vorlex_test::U16 const text = vorlex_test::U(u"A B");
    run.SetText(text.c_str());
    ASSERT_EQ(run.m_nLength, 3);
    // SetText only stores the text. The widths stay 0 until a query such as GetWidth() measures
    // them, after which the same call gives 2.5 for A: 5 * 0.5, without the character spacing.
    EXPECT_EQ(run.GetCharWidth(0), 0);
    // A: (5 + 1) * 0.5, space: (2.5 + 1 + 2) * 0.5, B's width 6 * 0.5.
    EXPECT_NEAR(run.GetWidth(), 3 + 2.75 + 3, 1e-9);
    EXPECT_NEAR(run.GetCharWidth(0), 2.5, 1e-9);
    EXPECT_NEAR(run.GetAdvance(1), 2.75, 1e-9);
    EXPECT_EQ(vorlex_test::A(run.GetFontName()), "Helvetica");
    // The space advance scales the font's thousandths by the size alone; the spacings and the
    // horizontal scaling set above do not enter it.
    EXPECT_NEAR(run.GetSpaceAdvance(), f.pFont->GetSpaceWidth() * 10 / 1000, 1e-9);
    run.ToLower();
    EXPECT_EQ(run.m_pText[0], 'a');
    // Null clears; a later position query gives one point.
    run.SetText(nullptr);
    EXPECT_EQ(run.m_nLength, 0);
    EXPECT_EQ(run.GetPosition()[0].x, 0);
    // Without a font SetText changes nothing.
    PDF::CText bare(nullptr);
    bare.SetText(text.c_str());
    EXPECT_EQ(bare.m_nLength, 0);
    EXPECT_EQ(bare.GetFontName(), nullptr);
    EXPECT_EQ(bare.GetSpaceAdvance(), 0);
}

TEST(TextRun, SubsetTagOnlyBeforeALongerName)
{
    // The name has the form of a tag and its plus sign but nothing after it. Cutting the tag would
    // leave an empty name, so it is kept whole.
    CFontFixture seven("ABCDEF+");
    ASSERT_NE(seven.pFont, nullptr);
    PDF::CText run(seven.pFont);
    EXPECT_EQ(vorlex_test::A(run.GetFontName()), "ABCDEF+");
    CFontFixture plain("Helvetica-Bold");
    PDF::CText other(plain.pFont);
    EXPECT_EQ(vorlex_test::A(other.GetFontName()), "Helvetica-Bold");
}

} // namespace
