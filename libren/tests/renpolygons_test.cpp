// Pixel rectangles, the polygon writer, the single-rectangle shapes and the grid fitting.
#include <libren/renpolygons.h>
#include <libren/renvertexprocessor.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

using RENDOC::CPointI;
using RENDOC::CPolygons;
using RENDOC::CPolygonWriter;
using RENDOC::CRectI;

namespace {

// A vertex source over a fixed list.
class CListSource : public RENDOC::IVertexSource {
public:
    // Takes the list by value and moves it into the member, so the source owns its vertices and
    // can be read again after the caller's list is gone.
    explicit CListSource(std::vector<RUV::CVertex> vertices) : m_vertices(std::move(vertices)) {}
    void ResetVertexStream() override { m_i = 0; }
    // Hands out the vertices in list order. At the end it returns false and leaves out as it was,
    // and keeps doing so until the stream is reset.
    bool GetNextVertex(RUV::CVertex& out) override
    {
        if (m_i >= m_vertices.size())
            return false;
        out = m_vertices[m_i++];
        return true;
    }

private:
    std::vector<RUV::CVertex> m_vertices;
    size_t m_i = 0;
};

// The kinds are short names so that the tables below stay readable. C is a flag and not a kind: it
// is combined with a line-to, as in L | C, to close the polygon at that vertex.
constexpr unsigned char M = RUV::CVertex::eMoveTo;
constexpr unsigned char L = RUV::CVertex::eLineTo;
constexpr unsigned char C = RUV::CVertex::eCloseFlag;

// Builds the set through the assignment from a vertex source. Coordinates here are in pixels and
// come out as units of 1/256 pixel, so 2 becomes 512. bRectangle is the flag that lets the set be
// treated as a rectangle at all.
CPolygons FromVertices(std::vector<RUV::CVertex> vertices, bool bRectangle = true)
{
    CListSource source(std::move(vertices));
    CPolygons polygons(bRectangle);
    polygons = source;
    return polygons;
}

// A polygon set of one polygon given in units.
CPolygons FromPoints(std::vector<CPointI> const& points, bool bRectangle = true)
{
    // The points go in unscaled through the writer, and the list must not be empty because the
    // first one is read unconditionally.
    CPolygons polygons(bRectangle);
    CPolygonWriter writer(polygons);
    writer.MoveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        writer.LineTo(points[i]);
    // Closing appends the start point unless the last point already equals it. {0,0},{512,0} is
    // therefore stored as three points, while a list that already ends at its start keeps its
    // length.
    writer.Close();
    return polygons;
}

// Returns a copy, so a result taken before a change such as Fit can be compared with the points
// afterwards.
std::vector<CPointI> Points(CPolygons const& p)
{
    return p.GetPoints();
}

} // namespace

TEST(RenRectI, ConstructorsOrderAndRoundDown)
{
    // Rounding is toward minus infinity on all four sides, not toward zero: -0.5 and -0.25 both
    // give -1, which leaves that rectangle without width. Values beyond the int range stop at
    // INT_MIN or INT_MAX, and NaN becomes 0.
    struct {
        RUV::CRect in;
        CRectI want;
    } const cases[] = {
        {{10.9, 3.2, 2.1, 7.0}, {2, 3, 10, 7}},
        {{0.5, 0.5, 10.5, 10.5}, {0, 0, 10, 10}},
        {{-0.5, -1.0, -0.25, 2.0}, {-1, -1, -1, 2}},
        {{-1e300, 0, 1e300, std::nan("")}, {INT_MIN, 0, INT_MAX, 0}},
    };
    for (auto const& c : cases) {
        CRectI const r(c.in);
        EXPECT_EQ(r, c.want) << c.in.left << " " << c.in.bottom;
    }
    EXPECT_EQ(CRectI(5, 7, 1, 2), (CRectI{1, 2, 5, 7}));
    // One side of zero length is enough to be empty, even with a height of 5.
    EXPECT_TRUE(CRectI(0, 0, 0, 5).IsEmpty());
    // The widest rectangle measures 4294967295, which a 32-bit int cannot hold, so the width has
    // to be computed in 64 bits.
    EXPECT_EQ(CRectI(INT_MIN, 0, INT_MAX, 1).Width(), int64_t(UINT_MAX));
}

TEST(RenRectI, Intersect)
{
    CRectI r;
    r.Intersect(CRectI(0, 0, 10, 10), CRectI(5, 2, 20, 8));
    EXPECT_EQ(r, CRectI(5, 2, 10, 8));
    // The larger of the lows is 20 and the smaller of the highs is 10, so disjoint input leaves x0
    // above x1. Callers must test IsEmpty before using the result.
    r.Intersect(CRectI(0, 0, 10, 10), CRectI(20, 20, 30, 30));
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_GT(r.x0, r.x1); // not ordered
    // The two share only the edge x = 10. The right edge is exclusive, so x0 = x1 = 10 counts as
    // empty.
    r.Intersect(CRectI(0, 0, 10, 10), CRectI(10, 0, 20, 10));
    EXPECT_TRUE(r.IsEmpty());
}

TEST(RenPolygons, ToUnitsClampsAndRoundsDown)
{
    EXPECT_EQ(RENDOC::ToUnits(1.0), 256);
    // -0.001 * 256 is -0.256, which rounds down to -1 and not to 0.
    EXPECT_EQ(RENDOC::ToUnits(-0.001), -1);
    // The limit 2147483392 is 8388607 * 256, a whole number of pixels. It is the same on both
    // sides, and snapping a clamped value to the pixel grid cannot push it past the 32-bit range.
    EXPECT_EQ(RENDOC::ToUnits(1e12), 2147483392);
    EXPECT_EQ(RENDOC::ToUnits(-1e12), -2147483392);
    EXPECT_EQ(RENDOC::ToUnits(std::nan("")), 0);
    EXPECT_EQ(RENDOC::ToUnits(INFINITY), 2147483392);
}

TEST(RenPolygons, AssignmentFromVertexSource)
{
    // Each case lists the points per polygon in counts and the points of all polygons in one flat
    // list. A closed polygon repeats its start, so a single segment yields three points.
    struct {
        char const* name;
        std::vector<RUV::CVertex> in;
        std::vector<int32_t> counts;
        std::vector<CPointI> points;
    } const cases[] = {
        {"zero-length subpath", {{0, 0, M}, {0, 0, L}}, {2}, {{0, 0}, {0, 0}}},
        {"one segment", {{0, 0, M}, {2, 0, L}}, {3}, {{0, 0}, {512, 0}, {0, 0}}},
        {"explicit close", {{0, 0, M}, {1, 0, L}, {1, 1, L}, {0, 1, L}, {0, 0, L | C}}, {5},
         {{0, 0}, {256, 0}, {256, 256}, {0, 256}, {0, 0}}},
        {"two move-tos", {{5, 5, M}, {0, 0, M}, {1, 0, L}}, {3}, {{0, 0}, {256, 0}, {0, 0}}},
        {"lone move-to", {{5, 5, M}}, {}, {}},
        {"line-to first", {{1, 1, L}}, {3}, {{0, 0}, {256, 256}, {0, 0}}},
        {"move closes the open polygon", {{0, 0, M}, {1, 0, L}, {1, 1, L}, {3, 3, M}, {4, 3, L}}, {4, 3},
         {{0, 0}, {256, 0}, {256, 256}, {0, 0}, {768, 768}, {1024, 768}, {768, 768}}},
        {"line after close starts at the start", {{0, 0, M}, {1, 0, L}, {1, 1, L | C}, {2, 2, L}}, {4, 3},
         {{0, 0}, {256, 0}, {256, 256}, {0, 0}, {0, 0}, {512, 512}, {0, 0}}},
        {"curve points skipped", {{0, 0, M}, {1, 0, RUV::CVertex::eBezier3}, {1, 1, L}}, {3},
         {{0, 0}, {256, 256}, {0, 0}}},
        // The rectangle bit of a move-to (content "re") is not part of the kind.
        {"rectangle move", {{1, 1, M | RUV::CVertex::eRectangleFlag}, {2, 1, L}, {2, 2, L}, {1, 2, L}, {1, 1, L | C}},
         {5}, {{256, 256}, {512, 256}, {512, 512}, {256, 512}, {256, 256}}},
        {"clamped", {{-1e10, 0, M}, {1e10, 0, L}}, {3}, {{-2147483392, 0}, {2147483392, 0}, {-2147483392, 0}}},
        {"repeated points dropped", {{0, 0, M}, {1, 0, L}, {1, 0, L}, {1, 1, L}}, {4},
         {{0, 0}, {256, 0}, {256, 256}, {0, 0}}},
    };
    for (auto const& c : cases) {
        CPolygons const p = FromVertices(c.in);
        EXPECT_EQ(p.GetCounts(), c.counts) << c.name;
        EXPECT_EQ(Points(p), c.points) << c.name;
    }
}

TEST(RenPolygons, ResetTwiceYieldsTheSame)
{
    CListSource source({{0, 0, M}, {3, 0, L}, {3, 3, L}});
    CPolygons a, b;
    source.ResetVertexStream();
    a = source; // resets again itself
    // The first assignment has read the source to its end, so b gets its points only because the
    // assignment resets the stream before reading.
    b = source;
    EXPECT_EQ(Points(a), Points(b));
    CListSource empty({});
    empty.ResetVertexStream();
    RUV::CVertex v;
    EXPECT_FALSE(empty.GetNextVertex(v));
}

// The state is 0 with nothing open, 1 after a move-to whose point is still pending, and 2 once a
// line has been written.
TEST(RenPolygonWriter, States)
{
    CPolygons p;
    CPolygonWriter w(p);
    EXPECT_EQ(w.GetState(), 0);
    w.Close(); // nothing open: nothing happens
    // The start point is held back until a line follows, which is why a lone move-to leaves no
    // polygon behind.
    w.MoveTo({10, 10});
    EXPECT_EQ(w.GetState(), 1);
    EXPECT_TRUE(p.IsEmpty());
    // The first line writes the pending start together with its own point, so the count goes
    // straight to 2. It is already visible while the polygon is open.
    w.LineTo({10, 10}); // written even though equal to the start
    EXPECT_EQ(w.GetState(), 2);
    EXPECT_EQ(p.GetCounts(), std::vector<int32_t>{2});
    w.LineTo({10, 10}); // equal to the last point: dropped
    EXPECT_EQ(p.GetCounts(), std::vector<int32_t>{2});
    w.Close(); // last equals start: nothing appended
    EXPECT_EQ(w.GetState(), 0);
    EXPECT_EQ(p.GetCounts(), std::vector<int32_t>{2});
}

TEST(RenPolygons, RectangleShapes)
{
    // Points are in units and rect is in whole pixels, rounded outward: 128 to 640 is 0.5 to 2.5
    // pixels and gives 0 to 3. A hairline gets the full pixel it lies in, so x = 300 covers 1 to
    // 2.
    struct {
        char const* name;
        std::vector<CPointI> points;
        bool isRect;
        CRectI rect;
    } const cases[] = {
        {"horizontal hairline", {{0, 0}, {512, 0}}, true, {0, 0, 2, 1}},
        {"horizontal hairline leftward", {{512, 100}, {256, 100}}, true, {1, 0, 2, 1}},
        {"vertical hairline", {{300, 0}, {300, 700}}, true, {1, 0, 2, 3}},
        {"a point", {{256, 256}, {256, 256}}, false, {}},
        {"slanted hairline", {{0, 0}, {512, 512}}, false, {}},
        {"rectangle horizontal first", {{128, 128}, {640, 128}, {640, 384}, {128, 384}, {128, 128}}, true, {0, 0, 3, 2}},
        {"rectangle vertical first", {{640, 384}, {640, 128}, {128, 128}, {128, 384}, {640, 384}}, true, {0, 0, 3, 2}},
        {"rectangle on the grid", {{256, 256}, {768, 256}, {768, 768}, {256, 768}, {256, 256}}, true, {1, 1, 3, 3}},
        {"quadrilateral", {{0, 0}, {512, 0}, {600, 512}, {0, 512}, {0, 0}}, false, {}},
        {"triangle", {{0, 0}, {512, 0}, {0, 512}, {0, 0}}, false, {}},
        {"extremes", {{-2147483392, -2147483392}, {2147483392, -2147483392}, {2147483392, 2147483392},
                      {-2147483392, 2147483392}, {-2147483392, -2147483392}}, true,
         {-8388607, -8388607, 8388607, 8388607}},
    };
    for (auto const& c : cases) {
        CPolygons const p = FromPoints(c.points);
        EXPECT_EQ(p.IsRectangle(), c.isRect) << c.name;
        // These values match none of the expected rectangles, so the check below shows that a
        // failed GetRectangle leaves its argument untouched.
        CRectI r(-9, -9, -8, -8);
        EXPECT_EQ(p.GetRectangle(r), c.isRect) << c.name;
        EXPECT_EQ(r, c.isRect ? c.rect : CRectI(-9, -9, -8, -8)) << c.name;
        // With the flag off, even a perfect rectangle is not reported as one.
        CPolygons const off = FromPoints(c.points, false);
        EXPECT_FALSE(off.IsRectangle()) << c.name;
    }
    // Two polygons are never a rectangle.
    CPolygons two = FromVertices({{0, 0, M}, {1, 0, L}, {5, 5, M}, {6, 5, L}});
    EXPECT_FALSE(two.IsRectangle());
}

TEST(RenPolygons, PolygonToRectAndBack)
{
    CPolygons p;
    // The coordinates are copied as they are, with no scaling between pixels and units, in this
    // direction and in the way back.
    p.RectToPolygon(CRectI(1, 2, 3, 4));
    EXPECT_EQ(p.GetCounts(), std::vector<int32_t>{5});
    EXPECT_EQ(Points(p), (std::vector<CPointI>{{1, 2}, {3, 2}, {3, 4}, {1, 4}, {1, 2}}));
    CRectI r;
    p.PolygonToRect(r);
    EXPECT_EQ(r, CRectI(1, 2, 3, 4));
    // Closing makes this three points. The flat direction is widened by one unit, so y = 5 becomes
    // 5 to 6, and the x values are put in order.
    CPolygons h = FromPoints({{10, 5}, {3, 5}});
    h.PolygonToRect(r);
    EXPECT_EQ(r, CRectI(3, 5, 10, 6));
    CPolygons v = FromPoints({{10, 5}, {10, 1}});
    v.PolygonToRect(r);
    EXPECT_EQ(r, CRectI(10, 1, 11, 5));
    // Another count keeps out, ordered.
    CPolygons t = FromPoints({{0, 0}, {5, 0}, {0, 5}});
    // The triangle has four points with its closing one, so r is not filled from it. The swapped
    // values show that r is still put in order.
    r.x0 = 9;
    r.x1 = 2;
    t.PolygonToRect(r);
    EXPECT_EQ(r.x0, 2);
    EXPECT_EQ(r.x1, 9);
}

TEST(RenPolygons, Fit)
{
    // Gives the five points of an already closed rectangle, so that writing it through FromPoints
    // adds nothing.
    auto rect = [](int x0, int y0, int x1, int y1) {
        return std::vector<CPointI>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    };
    // Without adjust, low edges go down and high edges up to multiples of 256: 200 to 1608 becomes
    // 0 to 1792. A slanted hairline is widened to one side by 128 units: for (768, 1024) the
    // length is 1280, so the offset is (-102.4, 76.8), cut to (-102, 76).
    struct {
        char const* name;
        std::vector<CPointI> in;
        bool adjust;
        std::vector<CPointI> want;
    } const cases[] = {
        // Fills and strokes keep their geometry; clips snap outward.
        {"half to one and a half, adjusted", rect(128, 0, 384, 256), true, rect(128, 0, 384, 256)},
        {"half to one and a half, outward", rect(128, 0, 384, 256), false, rect(0, 0, 512, 256)},
        {"5.5 wide, adjusted", rect(200, 0, 1608, 256), true, rect(200, 0, 1608, 256)},
        {"5.5 wide, outward", rect(200, 0, 1608, 256), false, rect(0, 0, 1792, 256)},
        {"horizontal hairline, adjusted", {{100, 300}, {700, 300}, {100, 300}}, true,
         {{100, 300}, {700, 300}, {100, 300}}},
        {"horizontal hairline", {{100, 300}, {700, 300}, {100, 300}}, false, rect(0, 256, 768, 512)},
        {"vertical hairline", {{300, 100}, {300, 700}, {300, 100}}, false, rect(256, 0, 512, 768)},
        {"slanted hairline", {{0, 0}, {768, 1024}, {0, 0}}, false,
         {{0, 0}, {768, 1024}, {768 - 102, 1024 + 76}, {-102, 76}, {0, 0}}},
        {"not a rectangle", {{0, 0}, {512, 0}, {600, 512}, {0, 512}, {0, 0}}, false,
         {{0, 0}, {512, 0}, {600, 512}, {0, 512}, {0, 0}}},
        {"negative", rect(-300, -300, -10, -10), false, rect(-512, -512, 0, 0)},
        // The snap is formed in 64 bits: the full clamped range does not fit in 32.
        {"extremes", rect(-2147483392, -2147483392, 2147483392, 2147483392), false,
         rect(-2147483392, -2147483392, 2147483392, 2147483392)},
        {"extreme hairline", {{-2147483392, 5}, {2147483392, 5}, {-2147483392, 5}}, false,
         rect(-2147483392, 0, 2147483392, 256)},
    };
    for (auto const& c : cases) {
        CPolygons p = FromPoints(c.in);
        // Confirms that the input was stored unchanged, so that a later difference can only come
        // from Fit.
        ASSERT_EQ(Points(p), c.in) << c.name;
        p.Fit(c.adjust);
        EXPECT_EQ(Points(p), c.want) << c.name;
        EXPECT_EQ(p.GetCounts(), std::vector<int32_t>{int32_t(c.want.size())}) << c.name;
    }
    // Slanted hairline across the whole range: the length needs more than 64 bits squared.
    CPolygons big = FromPoints({{-2147483392, -2147483392}, {2147483392, 2147483392}});
    // Both differences are 4294966784, so the sum of their squares is close to 2^65. The offset is
    // 128 / sqrt(2), about 90.5, and is cut to 90 in each direction.
    big.Fit(false);
    ASSERT_EQ(big.GetCounts(), std::vector<int32_t>{5});
    EXPECT_EQ(big.GetPoints()[2].x, 2147483392 - 90);
    EXPECT_EQ(big.GetPoints()[2].y, 2147483392 + 90);
    // Nothing happens with two polygons or without the rectangle flag.
    CPolygons two = FromVertices({{0.5, 0, M}, {1.5, 0, L}, {1.5, 1, L}, {5, 5, M}, {6, 5, L}});
    // The first polygon has edges at half pixels, so any snapping would show up in the comparison.
    std::vector<CPointI> const before = Points(two);
    two.Fit(false);
    EXPECT_EQ(Points(two), before);
    // The same rectangle widens to 0 to 512 in the table above; here the cleared flag alone keeps
    // it in place.
    CPolygons off = FromPoints(rect(128, 0, 384, 256), false);
    off.Fit(false);
    EXPECT_EQ(Points(off), rect(128, 0, 384, 256));
}
