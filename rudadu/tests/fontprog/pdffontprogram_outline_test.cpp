// Glyph outlines: the path and compound types with hint matching, the cubic-to-quadratic
// approximation against a script written from its formulas (deviation beside cu2qu's),
// bounded compound walks, TrueType glyphs as outlines (DejaVu Sans against fontTools'
// glyf pen), the drawing test and fingerprints with their guards against cycles.
#include <rudadu/fontprog/pdffontprogram_outline.h>
#include <rudadu/fontfile/ttf.h>

#include <duzuru/core/ruvhash.h>

#include "fontfile/ttf_testutil.h"
#include "pdffontprogram_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ttf_test;
using vorlex_test::CLogCapture;
using O = PDF::CFontOutlineTypes;

// Feeds hand-built paths, compounds and font tables to the outline code and compares the stored
// points, matrices and fed bytes with values worked out beforehand. For TrueType, Glyph and
// Composite write table bytes, Fill lays them into a CTTF, and GetOutline turns a glyph number
// into an outline kept in the cache of Outlines. The walk tests use Source in place of a font; it
// hands out outlines by number. Where fontTools is needed, numbers go to a scratch folder as text
// and Script returns what a Python script makes of them.
std::string const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The import's output is thrown away and only the exit status counts: 0 means that the interpreter
// started and found the module.
bool HaveFontTools()
{
    int status = 0;
    vorlex_test::RunCommand("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1", &status);
    return status == 0;
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would run on. The do-while makes it a single statement.
#define REQUIRE_FONTTOOLS()                                                                                   \
    do {                                                                                                      \
        if (!HaveFontTools())                                                                                 \
            GTEST_SKIP() << "needs /usr/bin/python3 with fontTools (package python3-fonttools)";             \
    } while (0)

// The arguments reach the shell unquoted, which lets callers pass an input redirection. Error
// output joins the returned text, so a Python traceback shows up in the check that fails.
std::string Script(std::string const& name, std::string const& args)
{
    return vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::SourceDir() + "/" + name + " " + args + " 2>&1");
}

// ---------------------------------------------------------------------------------------
// Paths

TEST(OutlinePath, PointsMatchTheFirstActiveHint)
{
    O::CPath path;
    path.Alloc(4, 3);
    // A hint matches at either of its edges, here x 100 and x 150.
    path.AddHint(100, 50, O::eHintVertical);
    path.AddHint(0, 20, O::eHintHorizontal | O::eHintInactive);
    path.AddHint(0, 20, O::eHintHorizontal);
    // The search stops at its first match: y 20 would also fit hint 2, yet horizontal stays -1
    // because vertical hint 0 was found before it.
    path.AddPoint(150, 20, O::ePointMove);  // vertical 0 (position + width) first
    path.AddPoint(10, 20, O::ePointLine);   // horizontal 2; 1 is inactive
    path.AddPoint(10, 30, O::ePointLine);   // none
    path.AddPoint(0, 0, O::ePointLine);
    path.AddPoint(5, 5, O::ePointLine);     // full: ignored
    EXPECT_EQ(path.m_nPoints, 4);
    EXPECT_EQ(path.m_pHintReferences[0].vertical, 0);
    EXPECT_EQ(path.m_pHintReferences[0].horizontal, -1);
    EXPECT_EQ(path.m_pHintReferences[1].vertical, -1);
    EXPECT_EQ(path.m_pHintReferences[1].horizontal, 2);
    EXPECT_EQ(path.m_pHintReferences[2].vertical, -1);
    EXPECT_EQ(path.m_pHintReferences[2].horizontal, -1);
    O::CPath plain;
    // Without hints neither the hint array nor the reference array exists, so code that reads
    // references must test the pointer first.
    plain.Alloc(1, 0);
    plain.AddPoint(1, 2, O::ePointMove);
    EXPECT_EQ(plain.m_pHints, nullptr);
    EXPECT_EQ(plain.m_pHintReferences, nullptr);
}

TEST(OutlinePath, IntersectLines)
{
    // Marker values: parallel lines must return false and leave both parameters as they were.
    double t1 = 7, t2 = 8;
    EXPECT_FALSE(O::CPath::IntersectLines({0, 0}, {1, 1}, {0, 1}, {1, 2}, t1, t2));
    EXPECT_EQ(t1, 7);
    EXPECT_EQ(t2, 8);
    // The lines cross at (1, 0), which is halfway along both, hence 0.5 twice.
    ASSERT_TRUE(O::CPath::IntersectLines({0, 0}, {2, 0}, {1, -1}, {1, 1}, t1, t2));
    EXPECT_DOUBLE_EQ(t1, 0.5);
    EXPECT_DOUBLE_EQ(t2, 0.5);
}

struct Quadratic {
    // Number of points written after the start point: 1 for a line, 2 for a quadratic (control and
    // end), and the sum of these when the cubic is split.
    int r;
    std::vector<std::pair<int, O::CPoint>> points;
};

Quadratic Ours(O::CPoint const (&p)[4])
{
    // Seven slots hold the start point and at most six more, enough for three quadratics. The
    // results are read from slots 1 to r; slot 0 is the start and is left out.
    O::CPoint dst[7] = {};
    uint8_t kinds[7] = {};
    Quadratic q;
    q.r = O::CPath::CubicToQuadratic(p, dst, kinds);
    for (int i = 1; i <= q.r; ++i)
        q.points.push_back({kinds[i], dst[i]});
    return q;
}

TEST(CubicToQuadratic, Cases)
{
    // In a case, r 0 means that the count is not fixed: such a cubic is checked only for the limit
    // of six points and for its end point.
    struct Case {
        char const* what;
        O::CPoint p[4];
        int r;
        std::vector<int> kinds;
    } const cases[] = {
        {"control points on the chord: a line", {{0, 0}, {10, 5}, {20, 10}, {30, 15}}, 1, {1}},
        {"an elevated quadratic", {{0, 0}, {20, 40}, {50, 40}, {90, 0}}, 2, {2, 2}},
        {"a symmetric arc splits once", {{0, 0}, {0, 55.2}, {44.8, 100}, {100, 100}}, 4, {2, 2, 2, 2}},
        {"an S with two inflections inside", {{0, 0}, {100, 100}, {-100, 100}, {0, 0.01}}, 0, {}},
    };
    for (Case const& k : cases) {
        Quadratic const q = Ours(k.p);
        EXPECT_LE(q.r, 6) << k.what;
        // The end point is compared without tolerance. If it were recomputed with rounding, the
        // next segment of a contour would no longer start exactly where this one ends.
        EXPECT_EQ(q.points.back().second.x, k.p[3].x) << k.what;
        EXPECT_EQ(q.points.back().second.y, k.p[3].y) << k.what;
        if (k.r == 0)
            continue;
        EXPECT_EQ(q.r, k.r) << k.what;
        std::vector<int> kinds;
        for (auto const& [kind, p] : q.points)
            kinds.push_back(kind);
        EXPECT_EQ(kinds, k.kinds) << k.what;
    }
    // The control point of an elevated quadratic comes back as (3 * c1 - c0) / 2, here (60 / 2,
    // 120 / 2) = (30, 60). The other end agrees: (150 - 90) / 2 = 30 and 120 / 2 = 60.
    Quadratic const e = Ours({{0, 0}, {20, 40}, {50, 40}, {90, 0}});
    EXPECT_DOUBLE_EQ(e.points[0].second.x, 30);
    EXPECT_DOUBLE_EQ(e.points[0].second.y, 60);
}

TEST(CubicToQuadratic, EqualsTheFormulasAndReportsDeviation)
{
    REQUIRE_FONTTOOLS();
    // The fixed seed lets a failing cubic be drawn again in the next run.
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> coord(-1000, 1000);
    std::vector<std::array<O::CPoint, 4>> cubics;
    // Random cubics, S shapes, arcs, elevated quadratics and degenerate ones.
    for (int i = 0; i < 600; ++i) {
        std::array<O::CPoint, 4> c;
        for (auto& p : c)
            p = {double(coord(rng)), double(coord(rng))};
        // The second control point lies twice as far along the first tangent, so c0 - 2 * c1 + c2
        // is zero and the curvature vanishes right at the start.
        if (i % 10 == 1)
            c[2] = {c[0].x + (c[1].x - c[0].x) * 2, c[0].y + (c[1].y - c[0].y) * 2};
        // With both points equal the curve has no tangent at its start, so a direction taken from
        // c1 - c0 is zero.
        if (i % 10 == 2)
            c[1] = c[0];
        if (i % 10 == 3) {
            // An elevated quadratic.
            O::CPoint const q{double(coord(rng)), double(coord(rng))};
            // Degree elevation puts each control point two thirds of the way from its end point to
            // q, so a single quadratic can stand for this cubic up to rounding.
            c[1] = {c[0].x + 2.0 / 3 * (q.x - c[0].x), c[0].y + 2.0 / 3 * (q.y - c[0].y)};
            c[2] = {c[3].x + 2.0 / 3 * (q.x - c[3].x), c[3].y + 2.0 / 3 * (q.y - c[3].y)};
        }
        cubics.push_back(c);
    }
    std::string input;
    char buf[256];
    for (auto const& c : cubics) {
        // Seventeen significant digits carry a double through text without loss, so the script
        // starts from the same values. Eight numbers of at most 24 characters with their
        // separators fit into the 256 bytes.
        std::snprintf(buf, sizeof buf, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", c[0].x, c[0].y, c[1].x,
                      c[1].y, c[2].x, c[2].y, c[3].x, c[3].y);
        input += buf;
    }
    std::string const dir = vorlex_test::NewScratchFolder("c2q");
    vorlex_test::WriteFile(dir + "/cubics.txt", input);
    // The answer is read as a stream of tokens: for each cubic a count r, then r groups of kind, x
    // and y, in the order of the input.
    std::istringstream expected(Script("pdffontprogram_c2q.py", "< " + dir + "/cubics.txt"));
    int nTwoSplits = 0;
    for (auto const& c : cubics) {
        O::CPoint const p[4] = {c[0], c[1], c[2], c[3]};
        Quadratic const q = Ours(p);
        int r = 0;
        ASSERT_TRUE(expected >> r);
        // A different count has to end the test, because the loop below indexes our points by the
        // script's r.
        ASSERT_EQ(q.r, r) << input.substr(0, 80);
        // One piece gives at most two points, so five or more can only come from three pieces.
        nTwoSplits += r >= 5;
        for (int i = 0; i < r; ++i) {
            int kind = 0;
            double x = 0, y = 0;
            expected >> kind >> x >> y;
            EXPECT_EQ(q.points[size_t(i)].first, kind);
            // The tolerance grows with the value: 1e-9 near zero and about 1e-6 at 1000.
            EXPECT_NEAR(q.points[size_t(i)].second.x, x, 1e-9 * (1 + std::fabs(x)));
            EXPECT_NEAR(q.points[size_t(i)].second.y, y, 1e-9 * (1 + std::fabs(y)));
        }
    }
    // Shows that the random set reached the case of two splits; without it the comparison could
    // pass and leave that branch untried.
    EXPECT_GT(nTwoSplits, 0);
    // The second run only reports how far the quadratics stray from the cubics. Its numbers are
    // recorded and printed, and no limit is set on them.
    std::string const deviation = Script("pdffontprogram_c2q.py", "--deviation < " + dir + "/cubics.txt");
    RecordProperty("deviation", deviation);
    std::printf("CubicToQuadratic over %zu cubics: %s", cubics.size(), deviation.c_str());
}

// ---------------------------------------------------------------------------------------
// Compound walks

struct Source : O::COutlineSource {
    // Owns the outlines: the destructor deletes them, and GetGlyphOutline only lends the pointer.
    std::map<int32_t, O::COutline*> outlines;
    ~Source() override
    {
        for (auto& [g, p] : outlines)
            delete p;
    }
    O::COutline* GetGlyphOutline(int32_t nGlyph) override
    {
        auto it = outlines.find(nGlyph);
        return it == outlines.end() ? nullptr : it->second;
    }
    // The parts are stored as glyph numbers and looked up during the walk, so a compound may name
    // itself or one that is added later. A number may be given only once, since the new pointer
    // replaces the old one without deleting it.
    void Compound(int32_t g, std::vector<std::pair<int32_t, double>> parts)
    {
        auto* p = new O::CCompound();
        p->Alloc(int32_t(parts.size()));
        for (auto [c, dx] : parts)
            p->Add(c, RUV::CTransformMatrix(1, 0, 0, 1, dx, 0));
        outlines[g] = p;
    }
    // A single point at x 1, so the x found after flattening is 1 plus the sum of the shifts on
    // the way down.
    void Dot(int32_t g)
    {
        auto* p = new O::CPath();
        p->Alloc(1, 0);
        p->AddPoint(1, 2, O::ePointMove | O::ePointClose);
        outlines[g] = p;
    }
};

TEST(CompoundWalk, EndsOnSelfAndMutualReferences)
{
    Source s;
    s.Dot(1);
    s.Compound(2, {{1, 0}, {1, 100}});  // a base and an accent
    s.Compound(3, {{3, 0}, {1, 10}});   // a seac of itself
    s.Compound(4, {{5, 0}, {1, 20}});   // 4 and 5 use each other
    s.Compound(5, {{4, 0}, {1, 30}});
    struct Case {
        int32_t glyph;
        bool complete;
        // The x values in the order of the walk. For glyph 4, its part 5 comes first: there the
        // way back to 4 is cut and the dot lands at 1 + 30 = 31. Then the dot of 4 itself follows
        // at 1 + 20 = 21.
        std::vector<double> xs;
    } const cases[] = {{2, true, {1, 101}}, {3, false, {11}}, {4, false, {31, 21}}};
    for (Case const& k : cases) {
        std::unique_ptr<O::CPath> flat(O::FlattenOutline(s, k.glyph));
        ASSERT_TRUE(flat) << k.glyph;
        std::vector<double> xs;
        for (int i = 0; i < flat->m_nPoints; ++i)
            xs.push_back(flat->m_pPoints[i].x);
        EXPECT_EQ(xs, k.xs) << k.glyph;
        // Drops the paths, as only the return value of the walk is wanted: false says that some
        // reference was cut.
        struct Null : O::COutlineSink {
            void OnPath(O::CPath const&, RUV::CTransformMatrix const&) override {}
        } sink;
        EXPECT_EQ(O::WalkOutline(s, k.glyph, sink), k.complete) << k.glyph;
    }
    // A chain deeper than the limit is cut.
    Source deep;
    // Glyph g moves glyph g - 1 by 1, so a full walk from glyph 10 ends at x 1 + 10 = 11.
    deep.Dot(0);
    for (int g = 1; g <= 40; ++g)
        deep.Compound(g, {{g - 1, 1}});
    // The only path sits at the bottom of the chain. When the walk is cut above it nothing is
    // collected, and the result is null, not an empty path.
    std::unique_ptr<O::CPath> cut(O::FlattenOutline(deep, 40));
    EXPECT_EQ(cut, nullptr);
    std::unique_ptr<O::CPath> shallow(O::FlattenOutline(deep, 10));
    ASSERT_TRUE(shallow);
    EXPECT_EQ(shallow->m_pPoints[0].x, 11);
}

// ---------------------------------------------------------------------------------------
// TrueType glyphs

struct Pt {
    int x, y;
    bool on;
};

// A simple glyph of contours, word coordinates.
Bytes Glyph(std::vector<std::vector<Pt>> const& contours)
{
    // Writes the parts in table order: contour count, bounding box, last point of each contour,
    // instruction length, flags, x deltas and y deltas. Needs at least one point, or the box keeps
    // its start values.
    Bytes g;
    // The start values lie outside the 16-bit range, so the first point replaces all four.
    int xMin = 1 << 20, yMin = 1 << 20, xMax = -(1 << 20), yMax = -(1 << 20);
    std::vector<Pt> all;
    for (auto const& c : contours)
        for (Pt const& p : c) {
            all.push_back(p);
            xMin = std::min(xMin, p.x);
            yMin = std::min(yMin, p.y);
            xMax = std::max(xMax, p.x);
            yMax = std::max(yMax, p.y);
        }
    P16(g, uint32_t(contours.size()));
    for (int v : {xMin, yMin, xMax, yMax})
        P16(g, static_cast<uint16_t>(v));
    // The table stores the index of a contour's last point, counted over the whole glyph. Starting
    // at -1, contours of 2 and 3 points give 1 and 4.
    int n = -1;
    for (auto const& c : contours)
        P16(g, uint32_t(n += int(c.size())));
    P16(g, 0);
    // Only the on-curve bit is used. With the short, same and repeat bits clear, a point takes one
    // flag byte and a full signed word for each delta, even when the delta is zero.
    for (Pt const& p : all)
        g.push_back(p.on ? 1 : 0);
    // Deltas run on across contours, so prev is not reset between them. A step from y 600 to y 0
    // is -600, stored as 0xFDA8.
    int prev = 0;
    for (Pt const& p : all) {
        P16(g, static_cast<uint16_t>(p.x - prev));
        prev = p.x;
    }
    prev = 0;
    for (Pt const& p : all) {
        P16(g, static_cast<uint16_t>(p.y - prev));
        prev = p.y;
    }
    return g;
}

// A composite of (glyph, dx, dy, flags added).
Bytes Composite(std::vector<std::tuple<int, int, int, int>> const& parts)
{
    Bytes g;
    // A contour count of -1 marks a composite glyph.
    P16(g, 0xFFFF);
    for (int i = 0; i < 4; ++i)
        P16(g, 0);
    for (size_t i = 0; i < parts.size(); ++i) {
        auto [glyph, dx, dy, extra] = parts[i];
        // 0x0003 says that the two arguments are words and hold x and y offsets. 0x0020 announces
        // another component and must be missing on the last one, or the reader would run on past
        // the end.
        P16(g, 0x0003 | (i + 1 < parts.size() ? 0x0020 : 0) | uint32_t(extra));
        P16(g, static_cast<uint16_t>(glyph));
        P16(g, static_cast<uint16_t>(dx));
        P16(g, static_cast<uint16_t>(dy));
        if (extra & 0x0008)
            P16(g, 0x2000);  // 0.5
    }
    return g;
}

// A model holding only the glyph tables (long loca), as a font program sees them.
void Fill(TTF::CTTF& font, std::vector<Bytes> const& glyphs, uint16_t nDepth = 2)
{
    // Each offset is taken before its glyph is appended. An empty glyph therefore gets two equal
    // offsets, which is how the format says that it has no outline.
    Bytes glyf, loca;
    for (auto const& g : glyphs) {
        P32(loca, uint32_t(glyf.size()));
        glyf.insert(glyf.end(), g.begin(), g.end());
        // The padding falls inside the glyph's range in loca, so its stored length can exceed the
        // bytes given by up to three zeros.
        while (glyf.size() % 4)
            glyf.push_back(0);
    }
    // One offset more than there are glyphs: it closes the range of the last one.
    P32(loca, uint32_t(glyf.size()));
    font.m_head.indexToLocFormat = 1;
    font.m_maxp.numGlyphs = uint16_t(glyphs.size());
    font.m_maxp.maxContours = 64;
    font.m_maxp.maxComponentDepth = nDepth;
    font.m_loca.Alloc(uint32_t(loca.size()));
    std::copy(loca.begin(), loca.end(), font.m_loca.m_pData);
    font.m_glyf.Alloc(uint32_t(glyf.size()));
    std::copy(glyf.begin(), glyf.end(), font.m_glyf.m_pData);
    font.m_hmtx.SetSize(int32_t(glyphs.size()));
    // The advance differs from glyph to glyph, so fed metrics show which glyph they were taken
    // from.
    for (size_t i = 0; i < glyphs.size(); ++i)
        font.m_hmtx.hMetrics[i] = {uint16_t(500 + i), int16_t(10)};
}

// Frees the cached outlines when the test ends, also when an ASSERT leaves it early.
struct Outlines {
    std::vector<O::COutline*> cache;
    ~Outlines() { PDF::TrueType::ClearOutlines(cache); }
};

// Casts without asking for the type, so the outline must be a path. The kinds keep their close bit
// 0x80.
std::vector<std::tuple<int, double, double>> Points(O::COutline const* p)
{
    std::vector<std::tuple<int, double, double>> out;
    auto const* path = static_cast<O::CPath const*>(p);
    for (int i = 0; i < path->m_nPoints; ++i)
        out.emplace_back(path->m_pKinds[i], path->m_pPoints[i].x, path->m_pPoints[i].y);
    return out;
}

TEST(TrueTypeOutline, ContoursImpliedPointsAndTheTwoThirdsRule)
{
    TTF::CTTF font;
    // The glyphs are numbered 0 to 4 in this order; 5 is the first number out of range.
    Fill(font, {
                   Bytes{},
                   // A quadratic (0,0) (300,600) (600,0), closed by a line.
                   Glyph({{{0, 0, true}, {300, 600, false}, {600, 0, true}}}),
                   // First and last off the curve: start and end at their midpoint.
                   Glyph({{{0, 101, false}, {100, 100, true}, {101, 0, false}}}),
                   // A two-point contour is dropped.
                   Glyph({{{0, 0, true}, {5, 5, true}}, {{0, 0, true}, {10, 0, true}, {10, 10, true}}}),
                   // Repeated single points draw nothing.
                   Glyph({{{7, 7, true}, {7, 7, true}, {7, 7, false}}}),
               });
    Outlines o;
    O::COutline* q = PDF::TrueType::GetOutline(font, o.cache, 1, 0);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->m_nType, O::eOutlinePath);
    EXPECT_EQ(q->m_dShift, 10);
    using P = std::tuple<int, double, double>;
    // The cubic's control points lie two thirds of the way from each end to (300, 600): (200, 400)
    // from the left and 600 - 200 = 400, 400 from the right. The closing line is not stored as a
    // point; the 0x80 on the last one stands for it.
    EXPECT_EQ(Points(q), (std::vector<P>{{0, 0, 0}, {3, 200, 400}, {3, 400, 400}, {3 | 0x80, 600, 0}}));
    O::COutline* m = PDF::TrueType::GetOutline(font, o.cache, 2, 0);
    ASSERT_TRUE(m);
    std::vector<P> const pm = Points(m);
    // One move and two cubics of three points each, the second ending where the contour began.
    ASSERT_EQ(pm.size(), 7u);
    EXPECT_EQ(pm[0], (P{0, 50, 50}));  // (101 + 0) / 2 truncated, (0 + 101) / 2
    EXPECT_EQ(std::get<0>(pm[6]), 3 | 0x80);
    EXPECT_EQ(std::get<1>(pm[6]), 50);
    EXPECT_EQ(std::get<2>(pm[6]), 50);
    O::COutline* d = PDF::TrueType::GetOutline(font, o.cache, 3, 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(Points(d), (std::vector<P>{{0, 0, 0}, {1, 10, 0}, {1 | 0x80, 10, 10}}));
    EXPECT_EQ(PDF::TrueType::GetOutline(font, o.cache, 0, 0), nullptr);
    EXPECT_EQ(PDF::TrueType::GetOutline(font, o.cache, 5, 0), nullptr);
    EXPECT_EQ(PDF::TrueType::GetOutline(font, o.cache, -1, 0), nullptr);
    EXPECT_EQ(PDF::TrueType::GetOutline(font, o.cache, 1, 0), q);  // cached

    struct Case {
        int glyph;
        bool draws;
    } const cases[] = {{0, false}, {1, true}, {3, true}, {4, false}, {5, false}, {-1, false}};
    // Glyph 4 has data in glyf, but all its points coincide, so the presence of data alone does
    // not decide the answer.
    for (Case const& k : cases)
        EXPECT_EQ(PDF::TrueType::HasGlyphOutline(font, k.glyph), k.draws) << k.glyph;
}

TEST(TrueTypeOutline, CompositesCyclesAndDepth)
{
    TTF::CTTF font;
    Fill(font, {
                   Bytes{},
                   Glyph({{{0, 0, true}, {10, 0, true}, {10, 10, true}}}),
                   Composite({{1, 0, 0, 0}, {1, 100, -5, 0x0008}}),
                   Composite({{3, 0, 0, 0}, {1, 7, 0, 0}}),  // itself
                   Composite({{5, 0, 0, 0}}),                // 4 and 5 use each other
                   Composite({{4, 0, 0, 0}}),
               });
    Outlines o;
    auto const* c = static_cast<O::CCompound const*>(PDF::TrueType::GetOutline(font, o.cache, 2, 0));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->m_nType, O::eOutlineCompound);
    ASSERT_EQ(c->m_nComponents, 2);
    EXPECT_EQ(c->m_pComponents[0].matrix, RUV::CTransformMatrix(1, 0, 0, 1, 0, 0));
    // Scale 0.5 both ways: a / max(|a|, |b|) and d / max(|c|, |d|).
    EXPECT_EQ(c->m_pComponents[1].matrix, RUV::CTransformMatrix(1, 0, 0, 1, 100, -5));
    // Loading a composite also loads its components into the same cache.
    EXPECT_TRUE(o.cache[1]);
    auto const* self = static_cast<O::CCompound const*>(PDF::TrueType::GetOutline(font, o.cache, 3, 0));
    ASSERT_TRUE(self);
    // The loaded compound still names itself. Loading ends on a cycle but does not remove it, so
    // code that follows components needs its own guard.
    EXPECT_EQ(self->m_pComponents[0].glyph, 3);
    ASSERT_TRUE(PDF::TrueType::GetOutline(font, o.cache, 4, 0));
    EXPECT_TRUE(o.cache[5]);

    // A chain of 40 composites with maxComponentDepth 65535: cut at the fixed depth.
    std::vector<Bytes> chain{Bytes{}, Glyph({{{0, 0, true}, {10, 0, true}, {10, 10, true}}})};
    for (int g = 2; g < 42; ++g)
        chain.push_back(Composite({{g - 1, 1, 0, 0}}));
    TTF::CTTF deep;
    Fill(deep, chain, 0xFFFF);
    Outlines od;
    CLogCapture log({"rudadu"});
    ASSERT_TRUE(PDF::TrueType::GetOutline(deep, od.cache, 41, 0));
    EXPECT_EQ(log.Count("TTF: Recursion depth > maxComponentDepth"), 1);
    // The simple glyph at the bottom is not loaded, since the depth limit stops the loading before
    // it.
    EXPECT_FALSE(od.cache[1]);
    // Fingerprints follow the chain no deeper than the fixed depth either.
    fontprogramtest::FedBytes h;
    PDF::TrueType::ComputeGlyphFingerprint(deep, h, 41, false);
    // A composite with one component feeds 19 bytes: count 2, number of components 4, matrix 8,
    // arguments 4 and self byte 1. The first glyph and kMaxComponentDepth nested ones are fed, and
    // nothing for the glyph where it stops.
    EXPECT_EQ(h.bytes.size(), 19u * (PDF::TrueType::kMaxComponentDepth + 1));
    // The file's own smaller limit holds.
    TTF::CTTF shallow;
    Fill(shallow, chain, 1);
    Outlines os;
    ASSERT_TRUE(PDF::TrueType::GetOutline(shallow, os.cache, 5, 0));
    // With a limit of 1, glyph 5 brings in its component 4, but the component of 4 is left out.
    EXPECT_TRUE(os.cache[4]);
    EXPECT_FALSE(os.cache[3]);
}

TEST(TrueTypeFingerprint, BytesAndCycles)
{
    Bytes const dot = Glyph({{{0, 0, true}, {10, 0, true}, {10, 10, true}}});
    TTF::CTTF font;
    Fill(font, {Bytes{}, dot, Composite({{1, 3, 4, 0x0200}}), Composite({{3, 0, 0, 0}}), Composite({{5, 0, 0, 0}}),
                Composite({{4, 0, 0, 0}})});
    fontprogramtest::FedBytes h;
    PDF::TrueType::ComputeGlyphFingerprint(font, h, 0, true);
    // Contour count and length are zero for the empty glyph. Then come the metrics, low byte
    // first: 0x01F4 is the advance 500, followed by the bearing 10.
    EXPECT_EQ(h.bytes, (Bytes{0, 0, 0, 0, 0, 0, 0xF4, 1, 10, 0}));
    h.BeginHash();
    PDF::TrueType::ComputeGlyphFingerprint(font, h, 1, false);
    Bytes dotBytes = dot;
    // Fill pads the 29 bytes of dot to 32, and the fingerprint drops trailing zeros, so the
    // expected bytes are trimmed in the same way.
    while (!dotBytes.empty() && dotBytes.back() == 0)
        dotBytes.pop_back();
    Bytes expected{1, 0, uint8_t(dotBytes.size()), 0, 0, 0};
    expected.insert(expected.end(), dotBytes.begin(), dotBytes.end());
    EXPECT_EQ(h.bytes, expected);
    // A composite: count, a b c d arg1 arg2, self byte, then the component with metrics.
    h.BeginHash();
    PDF::TrueType::ComputeGlyphFingerprint(font, h, 2, false);
    Bytes comp{0xFF, 0xFF, 1, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0x40, 3, 0, 4, 0, 0};
    comp.insert(comp.end(), expected.begin(), expected.end());
    // Glyph 1 is fed with its own metrics, 501 and 10, because the component carries the flag
    // 0x0200.
    comp.insert(comp.end(), {0xF5, 1, 10, 0});
    EXPECT_EQ(h.bytes, comp);
    // Itself: self byte 1 and nothing nested.
    h.BeginHash();
    PDF::TrueType::ComputeGlyphFingerprint(font, h, 3, false);
    EXPECT_EQ(h.bytes, (Bytes{0xFF, 0xFF, 1, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 1}));
    // 4 and 5 use each other: the walk ends where it comes back.
    h.BeginHash();
    PDF::TrueType::ComputeGlyphFingerprint(font, h, 4, false);
    EXPECT_EQ(h.bytes.size(), 2 * 19u);
    EXPECT_EQ(h.bytes.back(), 1);

    // Font-wide: fpgm, prep, cvt, loca and glyf flags, cmap subtables.
    TTF::CTTF a;
    Fill(a, {Bytes{}, dot});
    a.m_prep.Alloc(2);
    a.m_prep.m_pData[0] = 0xB0;
    a.m_prep.m_pData[1] = 0x01;
    a.m_cmap.SetTableCount(1);
    a.m_cmap.numTables = 1;
    a.m_cmap.m_pTables[0].platformID = 3;
    a.m_cmap.m_pTables[0].encodingID = 1;
    a.m_cmap.m_pTables[0].format = 4;
    h.BeginHash();
    PDF::TrueType::ComputeFingerprint(a, h);
    // Three tables, each as a 4-byte length and its bytes (only prep has any), then one byte each
    // for loca and glyf, the subtable count, and platform, encoding and format of the subtable.
    EXPECT_EQ(h.bytes, (Bytes{0, 0, 0, 0, 2, 0, 0, 0, 0xB0, 1, 0, 0, 0, 0, 1, 1, 1, 0, 3, 0, 1, 0, 4, 0}));
}

// Every DejaVu Sans glyph against fontTools' glyf pen.
TEST(TrueTypeOutline, DejaVuSansAsFontTools)
{
    REQUIRE_FONTTOOLS();
    if (access(kDejaVu.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs DejaVu Sans (fonts-dejavu-core)";
    std::string const s = vorlex_test::ReadFile(kDejaVu);
    TTF::CTTF font;
    ASSERT_TRUE(ReadBytes(font, Bytes(s.begin(), s.end()), nullptr, false));
    Outlines o;
    std::string dump;
    char buf[256];
    int nPaths = 0, nCompounds = 0;
    for (int g = 0; g < font.m_maxp.numGlyphs; ++g) {
        O::COutline const* p = PDF::TrueType::GetOutline(font, o.cache, g, 0);
        if (!p) {
            std::snprintf(buf, sizeof buf, "g %d none\n", g);
            dump += buf;
            continue;
        }
        if (p->m_nType == O::eOutlinePath) {
            ++nPaths;
            auto const* path = static_cast<O::CPath const*>(p);
            std::snprintf(buf, sizeof buf, "g %d path %.17g\n", g, p->m_dShift);
            dump += buf;
            for (int i = 0; i < path->m_nPoints; ++i) {
                std::snprintf(buf, sizeof buf, "%d %.17g %.17g\n", path->m_pKinds[i], path->m_pPoints[i].x,
                              path->m_pPoints[i].y);
                dump += buf;
            }
            // The capacity is counted before the points are added; equality shows that the count
            // was neither too small, which would drop points, nor too large.
            EXPECT_EQ(path->m_nPoints, path->m_nPointCapacity) << g;
        } else {
            ++nCompounds;
            auto const* c = static_cast<O::CCompound const*>(p);
            std::snprintf(buf, sizeof buf, "g %d compound %.17g\n", g, p->m_dShift);
            dump += buf;
            for (int i = 0; i < c->m_nComponents; ++i) {
                auto const& m = c->m_pComponents[i].matrix;
                std::snprintf(buf, sizeof buf, "%d %.17g %.17g %.17g %.17g %.17g %.17g\n", c->m_pComponents[i].glyph,
                              m.a, m.b, m.c, m.d, m.e, m.f);
                dump += buf;
            }
        }
    }
    // Without these minimums, a reader that finds no outlines could go unnoticed until the script
    // is asked.
    EXPECT_GT(nPaths, 3000);
    EXPECT_GT(nCompounds, 1000);
    std::string const dir = vorlex_test::NewScratchFolder("ttoutline");
    vorlex_test::WriteFile(dir + "/dump.txt", dump);
    std::string const verdict = Script("pdffontprogram_peer.py", "ttoutlines " + kDejaVu + " " + dir + "/dump.txt");
    EXPECT_EQ(verdict.substr(0, 3), "OK ") << verdict;
}

} // namespace
