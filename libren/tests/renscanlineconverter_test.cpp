// Scan conversion: the rectangle shortcut, the whole-pixel and the anti-aliasing converters
// on the cases that pin them down, exact areas from a fractions script beside the tests,
// and the folding of what lies left and right of the clip.
#include <libren/renscanlineconverter.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using RENDOC::CAntialiasScanlineConverter;
using RENDOC::CPointI;
using RENDOC::CPolygons;
using RENDOC::CPolygonWriter;
using RENDOC::CRectI;
using RENDOC::CRegion;
using RENDOC::CScanlineConverter;

namespace {

using TPolygon = std::vector<CPointI>;

// Closed polygons given in units; the writer closes each.
CPolygons Make(std::vector<TPolygon> const& polygons, bool bRectangle = true)
{
    CPolygons set(bRectangle);
    CPolygonWriter writer(set);
    for (auto const& p : polygons) {
        writer.MoveTo(p.front());
        for (size_t i = 1; i < p.size(); ++i)
            writer.LineTo(p[i]);
        writer.Close();
    }
    return set;
}

// A square in pixels, clockwise or not, with an extra point on its first edge so it is
// not taken for a rectangle.
TPolygon Square(double x0, double y0, double x1, double y1, bool bReverse = false, bool bExtra = true)
{
    auto u = [](double v) { return int32_t(std::lround(v * 256)); };
    TPolygon p{{u(x0), u(y0)}};
    if (bExtra)
        p.push_back({u((x0 + x1) / 2), u(y0)});
    p.insert(p.end(), {{u(x1), u(y0)}, {u(x1), u(y1)}, {u(x0), u(y1)}, {u(x0), u(y0)}});
    if (bReverse)
        std::reverse(p.begin(), p.end());
    return p;
}

// The region's bytes over a rectangle, row by row, as text rows for readable failures.
std::vector<std::string> Rows(CRegion const& g, CRectI const& r)
{
    std::vector<std::string> rows;
    for (int y = r.y0; y < r.y1; ++y) {
        std::string row;
        for (int x = r.x0; x < r.x1; ++x)
            row += (x > r.x0 ? " " : "") + std::to_string(g.GetCoverage(x, y));
        rows.push_back(row);
    }
    return rows;
}

template <class TConverter>
CRegion Convert(CPolygons const& p, CRectI const& clip, TPDFFillRule rule = ePDFFillNonZero)
{
    TConverter converter;
    converter.SetParameters(rule);
    CRegion g;
    g.Allocate(CRectI(0, 0, 3, 3), RENDOC::eRegionMask, 9); // replaced whole
    converter.Convert(p, clip, g);
    return g;
}

class CMaskLimit {
public:
    explicit CMaskLimit(size_t n) : m_old(CRegion::SetMaskLimit(n)) {}
    ~CMaskLimit() { CRegion::SetMaskLimit(m_old); }

private:
    size_t m_old;
};

} // namespace

TEST(RenScanlineConverter, RectangleShortcutAndEmptyClip)
{
    // which: 0 both converters, 1 the whole-pixel one only, 2 the anti-aliasing one only.
    struct {
        char const* name;
        CPolygons polygons;
        CRectI clip;
        RENDOC::TRegionType type;
        CRectI rect;
        int which;
    } const cases[] = {
        {"rectangle rounded outward", Make({Square(1.5, 1.25, 4.5, 3.0, false, false)}), {0, 0, 10, 10},
         RENDOC::eRegionRectangle, {1, 1, 5, 3}, 1},
        {"rectangle cut by the clip", Make({Square(1.5, 1.25, 4.5, 3.0, false, false)}), {2, 0, 3, 10},
         RENDOC::eRegionRectangle, {2, 1, 3, 3}, 1},
        {"rectangle on the grid", Make({Square(1, 1, 4, 3, false, false)}), {0, 0, 10, 10}, RENDOC::eRegionRectangle,
         {1, 1, 4, 3}, 0},
        {"rectangle on the grid cut by the clip", Make({Square(1, 1, 4, 3, false, false)}), {2, 0, 3, 10},
         RENDOC::eRegionRectangle, {2, 1, 3, 3}, 0},
        {"rectangle off the grid, anti-aliased", Make({Square(1.5, 1.25, 4.5, 3.0, false, false)}), {0, 0, 10, 10},
         RENDOC::eRegionMask, {1, 1, 5, 3}, 2},
        {"rectangle without height, anti-aliased", Make({Square(1.5, 2.25, 4.5, 2.25, false, false)}),
         {0, 0, 10, 10}, RENDOC::eRegionEmpty, {}, 2},
        {"rectangle outside the clip", Make({Square(1, 1, 4, 3, false, false)}), {5, 5, 10, 10},
         RENDOC::eRegionEmpty, {}, 0},
        {"empty clip", Make({Square(1, 1, 4, 3)}), {3, 3, 3, 10}, RENDOC::eRegionEmpty, {}, 0},
        {"empty set", CPolygons(), {0, 0, 10, 10}, RENDOC::eRegionEmpty, {}, 0},
        {"zero-length subpath", Make({{{512, 512}, {512, 512}}}), {0, 0, 10, 10}, RENDOC::eRegionEmpty, {}, 0},
    };
    for (auto const& c : cases) {
        for (int which = 0; which < 2; ++which) {
            if ((c.which == 1 && which == 0) || (c.which == 2 && which == 1))
                continue;
            CRegion const g = which ? Convert<CScanlineConverter>(c.polygons, c.clip)
                                    : Convert<CAntialiasScanlineConverter>(c.polygons, c.clip);
            EXPECT_EQ(g.GetType(), c.type) << c.name << " converter " << which;
            EXPECT_EQ(g.GetRect(), c.rect) << c.name << " converter " << which;
            EXPECT_EQ(g.GetOutsideValue(), 0) << c.name;
            if (c.type != RENDOC::eRegionMask)
                continue;
            // Off the grid: each edge pixel gets the fraction it covers (halves and the
            // three-quarter row of y 1.25).
            EXPECT_EQ(Rows(g, c.rect), (std::vector<std::string>{"96 192 192 96", "128 255 255 128"})) << c.name;
        }
    }
}

TEST(RenScanlineConverter, AntialiasCases)
{
    struct {
        char const* name;
        std::vector<TPolygon> polygons;
        TPDFFillRule rule;
        CRectI clip;
        CRectI view;
        std::vector<std::string> rows;
    } const cases[] = {
        {"square (1,1)-(3,3)", {Square(1, 1, 3, 3)}, ePDFFillNonZero, {0, 0, 10, 10}, {0, 0, 4, 4},
         {"0 0 0 0", "0 255 255 0", "0 255 255 0", "0 0 0 0"}},
        {"square reversed", {Square(1, 1, 3, 3, true)}, ePDFFillNonZero, {0, 0, 10, 10}, {0, 0, 4, 4},
         {"0 0 0 0", "0 255 255 0", "0 255 255 0", "0 0 0 0"}},
        {"square shifted half a pixel", {Square(1.5, 1, 3.5, 3)}, ePDFFillNonZero, {0, 0, 10, 10}, {0, 0, 5, 4},
         {"0 0 0 0 0", "0 128 255 128 0", "0 128 255 128 0", "0 0 0 0 0"}},
        {"overlap even-odd", {Square(0, 0, 2, 1), Square(1, 0, 3, 1)}, ePDFFillEvenOdd, {0, 0, 10, 10}, {0, 0, 3, 1},
         {"255 0 255"}},
        {"overlap non-zero", {Square(0, 0, 2, 1), Square(1, 0, 3, 1)}, ePDFFillNonZero, {0, 0, 10, 10}, {0, 0, 3, 1},
         {"255 255 255"}},
        {"overlap non-zero opposed", {Square(0, 0, 2, 1), Square(1, 0, 3, 1, true)}, ePDFFillNonZero, {0, 0, 10, 10},
         {0, 0, 3, 1}, {"255 0 255"}},
        {"half-pixel triangle", {{{0, 0}, {256, 0}, {0, 256}, {0, 0}}}, ePDFFillNonZero, {0, 0, 2, 2}, {0, 0, 2, 2},
         {"128 0", "0 0"}},
        // Left of the clip, within its rows: its cover still counts.
        {"starts left of the clip", {Square(-5, 0, 3.5, 2)}, ePDFFillNonZero, {2, 0, 10, 10}, {2, 0, 5, 2},
         {"255 128 0", "255 128 0"}},
        {"wholly left of the clip", {Square(-5, 0, -1, 2)}, ePDFFillNonZero, {2, 0, 10, 10}, {0, 0, 4, 2},
         {"0 0 0 0", "0 0 0 0"}},
        {"clip rows", {Square(0, 0, 2, 4)}, ePDFFillNonZero, {0, 1, 10, 3}, {0, 0, 3, 4},
         {"0 0 0", "255 255 0", "255 255 0", "0 0 0"}},
        {"right of the clip dropped", {Square(0.5, 0, 9, 1)}, ePDFFillNonZero, {0, 0, 2, 1}, {0, 0, 3, 1},
         {"128 255 0"}},
    };
    for (auto const& c : cases) {
        CRegion const g = Convert<CAntialiasScanlineConverter>(Make(c.polygons), c.clip, c.rule);
        EXPECT_EQ(Rows(g, c.view), c.rows) << c.name;
    }
}

// Layers counted once: with SetOverlapsOnce a pixel an outline covers twice over part of it
// gets the area covered (within the 16 sample lines' 1/32 of a pixel, 8 levels) instead of
// the sum; pixels never covered twice keep their exact area, byte for byte.
TEST(RenScanlineConverter, OverlapsOnce)
{
    struct {
        char const* name;
        std::vector<TPolygon> polygons;
        TPDFFillRule rule;
        std::vector<TPolygon> expected; // the same coverage without layers
        bool bSumsDiffer;               // the exact sums alone are wrong
    } const cases[] = {
        {"a square twice", {Square(1.3, 2.2, 5.7, 6.6), Square(1.3, 2.2, 5.7, 6.6)}, ePDFFillNonZero,
         {Square(1.3, 2.2, 5.7, 6.6)}, true},
        {"a square twice, reversed the second time", {Square(1.3, 2.2, 5.7, 6.6), Square(1.3, 2.2, 5.7, 6.6, true)},
         ePDFFillNonZero, {}, false},
        {"a square twice, even-odd", {Square(1.3, 2.2, 5.7, 6.6), Square(1.3, 2.2, 5.7, 6.6)}, ePDFFillEvenOdd, {},
         true},
        {"a band of 1.1 pixels twice", {Square(0.6, 3.45, 8.4, 4.55), Square(0.6, 3.45, 8.4, 4.55)}, ePDFFillNonZero,
         {Square(0.6, 3.45, 8.4, 4.55)}, true},
        {"overlapping halves", {Square(1.3, 2.2, 4.6, 6.6), Square(3.4, 2.2, 5.7, 6.6)}, ePDFFillNonZero,
         {Square(1.3, 2.2, 5.7, 6.6)}, true},
        {"two apart", {Square(1.3, 2.2, 3.1, 6.6), Square(3.4, 2.7, 5.7, 6.1)}, ePDFFillNonZero,
         {Square(1.3, 2.2, 3.1, 6.6), Square(3.4, 2.7, 5.7, 6.1)}, false},
        {"a thin sliver", {{{256, 1000}, {2000, 1003}, {2000, 1005}, {256, 1000}}}, ePDFFillNonZero,
         {{{256, 1000}, {2000, 1003}, {2000, 1005}, {256, 1000}}}, false},
        // Fills: contours of one direction sharing an edge (a glyph's overlapping parts),
        // and an even-odd hole whose edge lies on the outer edge.
        {"contours sharing their left edge", {Square(1.3, 2.2, 5.7, 6.6), Square(1.3, 3.2, 7.7, 5.6)},
         ePDFFillNonZero, {Square(1.3, 2.2, 5.7, 6.6), Square(5.7, 3.2, 7.7, 5.6)}, true},
        {"a hole on the outer edge, even-odd", {Square(1.3, 2.2, 8.7, 8.6), Square(1.3, 4.2, 4.6, 6.6)},
         ePDFFillEvenOdd, {Square(1.3, 2.2, 8.7, 8.6), Square(1.3, 4.2, 4.6, 6.6, true)}, true},
        {"a hole inside, even-odd", {Square(1.3, 2.2, 8.7, 8.6), Square(3.3, 4.2, 4.6, 6.6)}, ePDFFillEvenOdd,
         {Square(1.3, 2.2, 8.7, 8.6), Square(3.3, 4.2, 4.6, 6.6, true)}, false},
        // Where the bars' edges meet inside a pixel the sums add both bars' parts.
        {"a cross of two bars", {Square(1.3, 4.6, 8.7, 5.6), Square(4.5, 1.2, 5.6, 8.6)}, ePDFFillNonZero,
         {Square(1.3, 4.6, 8.7, 5.6), Square(4.5, 1.2, 5.6, 4.6), Square(4.5, 5.6, 5.6, 8.6)}, true},
    };
    CRectI const clip(0, 0, 10, 10);
    // Rows found on sample lines (strokes) or from the sums (fills).
    for (bool bSearchLines : {true, false})
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (bSearchLines ? ", sample lines" : ", sums"));
        CAntialiasScanlineConverter once;
        once.SetParameters(c.rule);
        once.SetOverlapsOnce(true, bSearchLines);
        CRegion got;
        once.Convert(Make(c.polygons, false), clip, got);
        CRegion const want = Convert<CAntialiasScanlineConverter>(Make(c.expected, false), clip, c.rule);
        CRegion const sums = Convert<CAntialiasScanlineConverter>(Make(c.polygons, false), clip, c.rule);
        int nWorst = 0, nSumsWorst = 0;
        bool bSame = true;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                nWorst = std::max(nWorst, std::abs(got.GetCoverage(x, y) - want.GetCoverage(x, y)));
                nSumsWorst = std::max(nSumsWorst, std::abs(sums.GetCoverage(x, y) - want.GetCoverage(x, y)));
                bSame = bSame && got.GetCoverage(x, y) == sums.GetCoverage(x, y);
            }
        EXPECT_LE(nWorst, 8);
        if (c.bSumsDiffer) {
            EXPECT_GT(nSumsWorst, 40);
        } else if (!bSearchLines || c.rule == ePDFFillNonZero) {
            // Strokes (sample lines, non-zero) redo every pixel a layer touches; fills only
            // those whose sums are wrong, so an even-odd hole's edge keeps its bytes.
            EXPECT_TRUE(bSame) << "a pixel without layers changed";
        }
    }
}

TEST(RenScanlineConverter, WholePixelCases)
{
    auto px = [](int x, int y) { return CPointI{x * 256, y * 256}; };
    struct {
        char const* name;
        std::vector<TPolygon> polygons;
        TPDFFillRule rule;
        CRectI clip;
        CRectI view;
        std::vector<std::string> rows;
    } const cases[] = {
        {"triangle", {{px(0, 0), px(4, 0), px(0, 4), px(0, 0)}}, ePDFFillNonZero, {0, 0, 10, 10}, {0, 0, 5, 5},
         {"255 255 255 255 0", "255 255 255 0 0", "255 255 0 0 0", "255 0 0 0 0", "0 0 0 0 0"}},
        // Twice around the square (0,0)-(2,2): winding 2.
        {"wound twice, even-odd",
         {{px(0, 0), px(2, 0), px(2, 2), px(0, 2), px(0, 0), px(1, 0), px(2, 0), px(2, 2), px(0, 2), px(0, 0)}},
         ePDFFillEvenOdd, {0, 0, 10, 10}, {0, 0, 3, 3}, {"0 0 0", "0 0 0", "0 0 0"}},
        {"wound twice, non-zero",
         {{px(0, 0), px(2, 0), px(2, 2), px(0, 2), px(0, 0), px(1, 0), px(2, 0), px(2, 2), px(0, 2), px(0, 0)}},
         ePDFFillNonZero, {0, 0, 10, 10}, {0, 0, 3, 3}, {"255 255 0", "255 255 0", "0 0 0"}},
        {"left of the clip", {{px(-6, 0), px(3, 0), px(3, 1), px(1, 1), px(-6, 1), px(-6, 0)}}, ePDFFillNonZero,
         {1, 0, 10, 10}, {0, 0, 4, 1}, {"0 255 255 0"}},
        {"fractions round down", {{{100, 100}, {700, 100}, {700, 300}, {300, 700}, {100, 700}, {100, 100}}},
         ePDFFillNonZero, {0, 0, 10, 10}, {0, 0, 3, 3}, {"255 255 0", "255 255 0", "0 0 0"}},
    };
    for (auto const& c : cases) {
        CRegion const g = Convert<CScanlineConverter>(Make(c.polygons), c.clip, c.rule);
        EXPECT_EQ(Rows(g, c.view), c.rows) << c.name;
    }
}

// The exact covered area of every pixel, from renscan_exact.py: within 2 levels per pixel
// and below half a level on average. Pixels where two or more edges leave more than two
// windings (or opposed ones) are judged against the exact integral of the winding number
// instead, which is what accumulated coverage measures there.
TEST(RenScanlineConverter, AntialiasAgainstExactArea)
{
    std::string const python = vorlex_test::Python();
    std::string const out = vorlex_test::ScratchPath("renscan_exact.txt");
    int status = 0;
    vorlex_test::RunCommand(python + " " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/renscan_exact.py") +
                                " " + vorlex_test::ShellQuote(out) + " 7 24",
                            &status);
    ASSERT_EQ(status, 0) << "renscan_exact.py failed";
    std::ifstream in(out);
    ASSERT_TRUE(in) << out;
    std::string line;
    int cases = 0;
    size_t nPosed = 0, nAll = 0;
    double sumError = 0, sumModelError = 0;
    CAntialiasScanlineConverter converter;
    CRegion region;
    std::vector<TPolygon> polygons;
    CRectI clip;
    int rule = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "case") {
            s >> rule >> clip.x0 >> clip.y0 >> clip.x1 >> clip.y1;
            polygons.clear();
        } else if (word == "poly") {
            size_t n = 0;
            s >> n;
            TPolygon p(n);
            for (auto& q : p)
                s >> q.x >> q.y;
            polygons.push_back(p);
        } else if (word == "end") {
            converter.SetParameters(rule ? ePDFFillEvenOdd : ePDFFillNonZero);
            converter.Convert(Make(polygons, false), clip, region);
            ++cases;
        } else if (word == "px") {
            int x = 0, y = 0;
            double area = 0, winding = 0;
            s >> x >> y >> area >> winding;
            double a = std::fabs(winding);
            if (rule) {
                a = std::fmod(a, 512.0);
                if (a > 256)
                    a = 512 - a;
            }
            double const model = std::min(a, 255.0);
            double const exact = std::min(area, 255.0);
            double const ours = region.GetCoverage(x, y);
            ASSERT_LE(std::fabs(ours - model), 2.0) << "case " << cases << " pixel " << x << "," << y;
            sumModelError += std::fabs(ours - model);
            ++nAll;
            if (std::fabs(model - exact) < 1e-3) {
                ASSERT_LE(std::fabs(ours - exact), 2.0) << "case " << cases << " pixel " << x << "," << y;
                sumError += std::fabs(ours - exact);
                ++nPosed;
            }
        }
    }
    EXPECT_EQ(cases, 48);
    ASSERT_GT(nPosed, nAll * 9 / 10);
    EXPECT_LT(sumError / double(nPosed), 0.5);
    EXPECT_LT(sumModelError / double(nAll), 0.5);
    std::printf("%zu of %zu pixels judged by exact area; mean error %.3f (exact), %.3f (winding integral)\n", nPosed,
                nAll, sumError / double(nPosed), sumModelError / double(nAll));
}

// What lies left of the clip folds into one cell per row, what lies right of it is
// dropped: the region is byte for byte what a clip wide enough to hold every cell gives.
TEST(RenScanlineConverter, FoldingLeavesTheRegionUnchanged)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> coordinate(-300 * 256, 300 * 256);
    std::uniform_int_distribution<int32_t> near(-20 * 256, 60 * 256);
    CAntialiasScanlineConverter converter;
    for (int round = 0; round < 200; ++round) {
        std::vector<TPolygon> polygons;
        int const nPolygons = 1 + int(random() % 3);
        for (int k = 0; k < nPolygons; ++k) {
            TPolygon p;
            int const n = 3 + int(random() % 6);
            for (int i = 0; i < n; ++i)
                p.push_back({i % 2 ? coordinate(random) : near(random), near(random)});
            p.push_back(p.front());
            polygons.push_back(p);
        }
        CPolygons const set = Make(polygons, false);
        CRectI const clip(int32_t(random() % 20), int32_t(random() % 20), 20 + int32_t(random() % 20),
                          20 + int32_t(random() % 20));
        CRectI const wide(-400, clip.y0, 400, clip.y1);
        for (TPDFFillRule rule : {ePDFFillNonZero, ePDFFillEvenOdd}) {
            converter.SetParameters(rule);
            CRegion narrow, all;
            converter.Convert(set, clip, narrow);
            converter.Convert(set, wide, all);
            CRegion cut;
            CRegion clipRegion;
            clipRegion.Allocate(clip, RENDOC::eRegionRectangle, 0);
            cut.Intersect(all, clipRegion);
            ASSERT_EQ(Rows(narrow, clip), Rows(cut, clip)) << "round " << round << " rule " << rule;
            if (cut.GetType() == RENDOC::eRegionEmpty) {
                EXPECT_EQ(narrow.GetType(), RENDOC::eRegionEmpty);
            }
        }
    }
}

// A small rectangle sums its cells per pixel, a large one sorts them: the same shapes give
// the same bytes both ways. A far zero-length polygon widens the box of the second
// conversion past the summing limit.
TEST(RenScanlineConverter, SummedAndSortedCellsGiveTheSameRegion)
{
    std::mt19937 random(29);
    std::uniform_int_distribution<int32_t> coordinate(-20 * 256, 60 * 256);
    CAntialiasScanlineConverter converter;
    for (int round = 0; round < 300; ++round) {
        std::vector<TPolygon> polygons;
        int const nPolygons = 1 + int(random() % 3);
        for (int k = 0; k < nPolygons; ++k) {
            TPolygon p;
            int const n = 3 + int(random() % 10);
            for (int i = 0; i < n; ++i)
                p.push_back({coordinate(random), coordinate(random)});
            p.push_back(p.front());
            polygons.push_back(p);
        }
        CRectI const clip(int32_t(random() % 10), int32_t(random() % 10), 30 + int32_t(random() % 10),
                          30 + int32_t(random() % 10));
        CPolygons const set = Make(polygons, false);
        polygons.push_back({{3000 * 256, 39 * 256}, {3000 * 256, 39 * 256}});
        CPolygons const widened = Make(polygons, false);
        CRectI const wide(clip.x0, clip.y0, 4000, clip.y1);
        for (TPDFFillRule rule : {ePDFFillNonZero, ePDFFillEvenOdd}) {
            converter.SetParameters(rule);
            CRegion summed, sorted;
            converter.Convert(set, clip, summed);
            converter.Convert(widened, wide, sorted);
            ASSERT_EQ(Rows(summed, clip), Rows(sorted, clip)) << "round " << round << " rule " << rule;
        }
    }
}

// Thousands of overlapping squares in a small box: summed per pixel in 32 bits (up to 16,383
// edges) or in 64 bits (more), the bytes are those of the sorted cells; the winding of n
// copies fills under non-zero, and under even-odd by the parity of n.
TEST(RenScanlineConverter, ManyEdgesSummedInSmallBoxes)
{
    // 17,000 left edges just short of a pixel's right side pass through it: about 2^31 of area.
    for (int nCopies : {3276, 3277, 17000}) {
        std::vector<TPolygon> polygons;
        for (int k = 0; k < nCopies; ++k) {
            double const d = (k % 7) * 0.03;
            polygons.push_back(Square(2.99, 1.7 + d, 9.6 - d, 8.2 - d));
        }
        CRectI const clip(0, 0, 12, 12);
        CPolygons const set = Make(polygons, false);
        polygons.push_back({{20000 * 256, 5 * 256}, {20000 * 256, 5 * 256}});
        CPolygons const widened = Make(polygons, false);
        CRectI const wide(0, 0, 30000, 12);
        for (TPDFFillRule rule : {ePDFFillNonZero, ePDFFillEvenOdd}) {
            CAntialiasScanlineConverter converter;
            converter.SetParameters(rule);
            CRegion summed, sorted;
            converter.Convert(set, clip, summed);
            converter.Convert(widened, wide, sorted);
            ASSERT_EQ(Rows(summed, clip), Rows(sorted, clip)) << nCopies << " rule " << rule;
            EXPECT_EQ(summed.GetCoverage(5, 5), rule == ePDFFillEvenOdd && nCopies % 2 == 0 ? 0 : 255) << nCopies;
        }
    }
}

// One edge across the whole clamped range makes cells only for the clip, not one for every
// pixel column it crosses.
TEST(RenScanlineConverter, HostileEdgeCellsBoundedByTheClip)
{
    CPolygons set(false);
    CPolygonWriter writer(set);
    writer.MoveTo({-2147483392, 0});
    writer.LineTo({2147483392, 10 * 256});
    writer.LineTo({2147483392, 0});
    writer.LineTo({0, 20 * 256});
    writer.Close();
    CRectI const clip(100, 0, 200, 20);
    for (TPDFFillRule rule : {ePDFFillNonZero, ePDFFillEvenOdd}) {
        CAntialiasScanlineConverter converter;
        converter.SetParameters(rule);
        CRegion g;
        converter.Convert(set, clip, g);
        EXPECT_EQ(g.GetType(), RENDOC::eRegionMask);
        EXPECT_EQ(g.GetRect(), clip);
        // At most every column of the clip plus the folded one, per row and edge.
        EXPECT_LE(converter.GetLastCellCount(), size_t(20 * 4 * (100 + 1)));
        CScanlineConverter whole;
        whole.SetParameters(rule);
        CRegion h;
        whole.Convert(set, clip, h);
        EXPECT_EQ(h.GetRect(), clip);
    }
}

TEST(RenScanlineConverter, OutOfMemoryGivesEmptyRegion)
{
    CPolygons const set = Make({Square(0, 0, 30, 30)});
    CMaskLimit limit(100);
    for (int which = 0; which < 2; ++which) {
        CRegion g = which ? Convert<CScanlineConverter>(set, CRectI(0, 0, 50, 50))
                          : Convert<CAntialiasScanlineConverter>(set, CRectI(0, 0, 50, 50));
        EXPECT_EQ(g.GetType(), RENDOC::eRegionEmpty) << which;
        EXPECT_EQ(g.GetRect(), CRectI()) << which;
    }
    // The converter is usable afterwards.
    CRegion::SetMaskLimit(size_t(1) << 32);
    CRegion g = Convert<CAntialiasScanlineConverter>(set, CRectI(0, 0, 50, 50));
    EXPECT_EQ(g.GetCoverage(5, 5), 255);
}
