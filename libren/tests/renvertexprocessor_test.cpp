// The vertex pipeline and stroking: curve flattening, dash cutting, stroke outlines with
// caps and joins, the two processors, the guards against dash patterns that would never
// end, unknown cap and join values, the stroke chain's tolerance under scaling matrices,
// and paths past the pipeline's bounds.
#include <libren/renvertexprocessor.h>

#include <libren/renpolygons.h>
#include <libren/renstate.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace RENDOC;
using RUV::CVertex;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A vertex source over a list of vertices.
class CList : public IVertexSource {
public:
    explicit CList(std::vector<CVertex> v) : m_vertices(std::move(v)) {}
    void ResetVertexStream() override { m_i = 0; }
    bool GetNextVertex(CVertex& out) override
    {
        if (m_i >= m_vertices.size())
            return false;
        out = m_vertices[m_i++];
        return true;
    }

private:
    std::vector<CVertex> m_vertices;
    size_t m_i = 0;
};

std::vector<CVertex> Drain(IVertexSource& source)
{
    std::vector<CVertex> out;
    source.ResetVertexStream();
    CVertex v;
    while (source.GetNextVertex(v)) {
        out.push_back(v);
        if (out.size() > 1000000)
            break;
    }
    return out;
}

CVertex M(double x, double y)
{
    return CVertex(x, y, CVertex::eMoveTo);
}
CVertex L(double x, double y, bool bClose = false)
{
    return CVertex(x, y, static_cast<unsigned char>(CVertex::eLineTo | (bClose ? CVertex::eCloseFlag : 0)));
}

// The dashes as (start x, start y, end x, end y, closed) from the stream: each move-to
// starts one, the last vertex before the next move-to ends it.
struct CDash {
    std::vector<CVertex> points;
    bool bClosed = false;
};

std::vector<CDash> Dashes(std::vector<CVertex> const& v)
{
    std::vector<CDash> dashes;
    for (auto const& p : v) {
        if ((p.kind & CVertex::eKindMask) == CVertex::eMoveTo || dashes.empty())
            dashes.emplace_back();
        dashes.back().points.push_back(p);
        if (p.kind & CVertex::eCloseFlag)
            dashes.back().bClosed = true;
    }
    return dashes;
}

std::vector<CDash> Dash(std::vector<CVertex> path, std::vector<double> pattern, double dPhase,
                        double dPixelRadius = 1.0)
{
    CVertexProcessorParameters parameters;
    parameters.m_dPixelRadius = dPixelRadius;
    for (double d : pattern)
        parameters.m_shape.m_DashArray.push_back(d);
    parameters.m_shape.m_dDashPhase = dPhase;
    CList list(std::move(path));
    CDashConverter dashes(&parameters);
    dashes.SetSource(&list);
    return Dashes(Drain(dashes));
}

// The dashes along the x axis as pairs (from, to).
std::vector<std::pair<double, double>> Spans(std::vector<CDash> const& dashes)
{
    std::vector<std::pair<double, double>> spans;
    for (auto const& d : dashes)
        spans.emplace_back(d.points.front().x, d.points.back().x);
    return spans;
}

// The outlines a stroke converter makes of the vertices.
std::vector<std::vector<CVertex>> Outlines(std::vector<CVertex> path, DOC::CStrokeShape const& shape,
                                           double dPixelRadius = 0.01)
{
    CVertexProcessorParameters parameters;
    parameters.m_shape = shape;
    parameters.m_dPixelRadius = dPixelRadius;
    CList list(std::move(path));
    CStrokeConverter stroker(&parameters);
    stroker.SetSource(&list);
    std::vector<std::vector<CVertex>> outlines;
    for (auto const& v : Drain(stroker)) {
        if ((v.kind & CVertex::eKindMask) == CVertex::eMoveTo)
            outlines.emplace_back();
        EXPECT_FALSE(outlines.empty()) << "an outline without its move-to";
        if (outlines.empty())
            outlines.emplace_back();
        outlines.back().push_back(v);
    }
    for (auto const& o : outlines)
        EXPECT_TRUE(o.back().kind & CVertex::eCloseFlag);
    return outlines;
}

DOC::CStrokeShape Shape(double dWidth, int iCap, int iJoin, double dMiter = 10.0)
{
    DOC::CStrokeShape shape;
    shape.m_dLineWidth = dWidth;
    shape.m_iLineCap = iCap;
    shape.m_iLineJoin = iJoin;
    shape.m_dMiterLimit = dMiter;
    return shape;
}

bool Near(CVertex const& v, double x, double y, double e = 1e-9)
{
    return std::fabs(v.x - x) < e && std::fabs(v.y - y) < e;
}

} // namespace

TEST(RenCurveConverter, LinesPassAndCurvesFlatten)
{
    CVertexProcessorParameters parameters;
    // Straight segments pass unchanged.
    std::vector<CVertex> const lines = {M(0, 0), L(10, 0), L(10, 5, true), M(3, 3), L(4, 4)};
    CList list(lines);
    CCurveConverter curves(&parameters);
    curves.SetSource(&list);
    EXPECT_EQ(Drain(curves), lines);

    // A quadratic whose control point lies on the chord: one line-to the end.
    CList q({M(0, 0), CVertex(5, 0, CVertex::eBezier2), CVertex(10, 0, CVertex::eBezier2 | CVertex::eCloseFlag)});
    curves.SetSource(&q);
    std::vector<CVertex> out = Drain(curves);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(Near(out[1], 10, 0));
    EXPECT_EQ(out[1].kind, CVertex::eLineTo | CVertex::eCloseFlag);

    // A degenerate cubic of four equal points adds only its end point.
    CList d({M(2, 2), CVertex(2, 2, 3), CVertex(2, 2, 3), CVertex(2, 2, 3)});
    curves.SetSource(&d);
    out = Drain(curves);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(Near(out[1], 2, 2));

    // Quarter circles: from the start to exactly the end, within 0.1 unit of the circle,
    // more vertices for a larger radius.
    size_t nPrevious = 0;
    for (double r : {10.0, 100.0, 1000.0}) {
        double const k = 0.5522847498 * r;
        CList c({M(r, 0), CVertex(r, k, 3), CVertex(k, r, 3), CVertex(0, r, 3)});
        curves.SetSource(&c);
        out = Drain(curves);
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out.back().x, 0.0);
        EXPECT_EQ(out.back().y, r);
        for (size_t i = 1; i < out.size(); ++i) {
            EXPECT_EQ(out[i].kind, CVertex::eLineTo);
            double const mx = (out[i].x + out[i - 1].x) / 2;
            double const my = (out[i].y + out[i - 1].y) / 2;
            EXPECT_LT(std::fabs(std::hypot(out[i].x, out[i].y) - r), 0.1 + 3e-4 * r);
            EXPECT_LT(r - std::hypot(mx, my), 0.15 + 3e-4 * r);
        }
        EXPECT_GT(out.size(), nPrevious);
        nPrevious = out.size();
    }
    // Curves of coordinates that are not finite end at once.
    CList inf({M(0, 0), CVertex(INFINITY, 0, 3), CVertex(NAN, 1, 3), CVertex(1e300, -1e300, 3)});
    curves.SetSource(&inf);
    out = Drain(curves);
    EXPECT_EQ(out.size(), 2u);
}

TEST(RenDashConverter, PatternsAndPhases)
{
    std::vector<CVertex> const line = {M(0, 0), L(10, 0)};
    struct {
        char const* szName;
        std::vector<double> pattern;
        double dPhase;
        std::vector<std::pair<double, double>> spans;
    } const cases[] = {
        {"3 1", {3, 1}, 0, {{0, 3}, {4, 7}, {8, 10}}},
        {"odd array doubled", {3}, 0, {{0, 3}, {6, 9}}},
        {"phase of one period", {3, 1}, 4, {{0, 3}, {4, 7}, {8, 10}}},
        {"phase of many periods", {3, 1}, 4e6 + 1, {{0, 2}, {3, 6}, {7, 10}}},
        {"negative phase", {3, 1}, -1, {{1, 4}, {5, 8}, {9, 10}}},
        {"negative phase of many periods", {3, 1}, -4e6 - 1, {{1, 4}, {5, 8}, {9, 10}}},
        {"finer than half a pixel: solid", {0.4, 0.4}, 0, {{0, 10}}},
        // Patterns the cutting would never get through: solid.
        {"negative element", {3, -1}, 0, {{0, 10}}},
        {"negative phase, total not positive", {2, -2}, -1, {{0, 10}}},
        {"element not a number", {3, NAN}, 0, {{0, 10}}},
        {"phase not a number", {3, 1}, NAN, {{0, 10}}},
        {"infinite phase", {3, 1}, INFINITY, {{0, 10}}},
    };
    for (auto const& c : cases) {
        std::vector<CDash> const dashes = Dash(line, c.pattern, c.dPhase);
        std::vector<std::pair<double, double>> spans = Spans(dashes);
        ASSERT_EQ(spans.size(), c.spans.size()) << c.szName;
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_NEAR(spans[i].first, c.spans[i].first, 1e-9) << c.szName << " dash " << i;
            EXPECT_NEAR(spans[i].second, c.spans[i].second, 1e-9) << c.szName << " dash " << i;
        }
    }
    // A zero-length element makes dots one pixel radius long.
    std::vector<CDash> const dots = Dash(line, {0, 4}, 0, 0.5);
    ASSERT_EQ(dots.size(), 3u);
    for (size_t i = 0; i < dots.size(); ++i) {
        EXPECT_NEAR(dots[i].points.front().x, 4.0 * static_cast<double>(i), 1e-9);
        EXPECT_NEAR(dots[i].points.back().x, 4.0 * static_cast<double>(i) + 0.5, 1e-9);
    }
    // An open subpath's dashes stay open; the pattern restarts at each move-to.
    std::vector<CDash> const two = Dash({M(0, 0), L(5, 0), M(0, 1), L(5, 1)}, {3, 1}, 0);
    ASSERT_EQ(two.size(), 4u);
    EXPECT_TRUE(Near(two[2].points.front(), 0, 1));
    for (auto const& d : two)
        EXPECT_FALSE(d.bClosed);
}

TEST(RenDashConverter, ClosedSubpaths)
{
    // A square of perimeter 40 with [10 5]: dashes start at the first corner, and the last
    // (30 to 40) joins the first (0 to 10) through the corner.
    std::vector<CVertex> const square = {M(0, 0), L(10, 0), L(10, 10), L(0, 10, true)};
    std::vector<CDash> dashes = Dash(square, {10, 5}, 0);
    ASSERT_EQ(dashes.size(), 2u);
    EXPECT_TRUE(Near(dashes[0].points.front(), 10, 5));
    CDash const& joined = dashes.back();
    EXPECT_TRUE(Near(joined.points.front(), 0, 10));
    EXPECT_TRUE(Near(joined.points.back(), 10, 0));
    bool bCorner = false;
    for (auto const& p : joined.points)
        bCorner = bCorner || Near(p, 0, 0);
    EXPECT_TRUE(bCorner);
    EXPECT_FALSE(joined.bClosed);
    // A dash longer than the perimeter: one closed outline.
    dashes = Dash(square, {100, 5}, 0);
    ASSERT_EQ(dashes.size(), 1u);
    EXPECT_TRUE(dashes[0].bClosed);
    EXPECT_EQ(dashes[0].points.size(), 4u);
    // A closed subpath ending in a gap keeps its dashes apart.
    dashes = Dash(square, {10, 10}, 0);
    ASSERT_EQ(dashes.size(), 2u);
    EXPECT_TRUE(Near(dashes[0].points.front(), 0, 0));
}

TEST(RenStrokeConverter, CapsAndSegments)
{
    // A lone move-to: a zero-length segment.
    auto dot = Outlines({M(5, 5)}, Shape(2, 1, 0));
    ASSERT_EQ(dot.size(), 1u);
    EXPECT_EQ(dot[0].size(), 40u);
    for (auto const& v : dot[0])
        EXPECT_NEAR(std::hypot(v.x - 5, v.y - 5), 1.0, 1e-9);
    auto square = Outlines({M(5, 5)}, Shape(2, 2, 0));
    ASSERT_EQ(square.size(), 1u);
    ASSERT_EQ(square[0].size(), 4u);
    EXPECT_TRUE(Near(square[0][0], 4, 4));
    EXPECT_TRUE(Near(square[0][1], 4, 6));
    EXPECT_TRUE(Near(square[0][2], 6, 6));
    EXPECT_TRUE(Near(square[0][3], 6, 4));
    auto butt = Outlines({M(5, 5)}, Shape(2, 0, 0));
    ASSERT_EQ(butt.size(), 1u);
    EXPECT_EQ(butt[0].size(), 4u);

    // One segment with butt caps: a 4-vertex rectangle.
    auto segment = Outlines({M(0, 0), L(10, 0)}, Shape(2, 0, 0));
    ASSERT_EQ(segment.size(), 1u);
    ASSERT_EQ(segment[0].size(), 4u);
    EXPECT_TRUE(Near(segment[0][0], 0, -1));
    EXPECT_TRUE(Near(segment[0][1], 0, 1));
    EXPECT_TRUE(Near(segment[0][2], 10, 1));
    EXPECT_TRUE(Near(segment[0][3], 10, -1));

    // Line width 0 strokes one pixel radius wide.
    CVertexProcessorParameters parameters;
    parameters.m_shape = Shape(0, 0, 0);
    parameters.m_dPixelRadius = 0.5;
    CList list({M(0, 0), L(10, 0)});
    CStrokeConverter stroker(&parameters);
    stroker.SetSource(&list);
    std::vector<CVertex> const thin = Drain(stroker);
    EXPECT_DOUBLE_EQ(stroker.GetWidth(), 0.5);
    ASSERT_EQ(thin.size(), 4u);
    EXPECT_TRUE(Near(thin[0], 0, -0.25));

    // Cap values other than 0, 1, 2 read as butt: the outline keeps its move-to.
    for (int iCap : {3, -1, 1000}) {
        auto odd = Outlines({M(0, 0), L(10, 0), M(0, 5), L(10, 5)}, Shape(2, iCap, 0));
        auto plain = Outlines({M(0, 0), L(10, 0), M(0, 5), L(10, 5)}, Shape(2, 0, 0));
        ASSERT_EQ(odd.size(), 2u) << iCap;
        for (size_t i = 0; i < 2; ++i) {
            ASSERT_EQ(odd[i].size(), plain[i].size());
            for (size_t k = 0; k < odd[i].size(); ++k)
                EXPECT_EQ(odd[i][k], plain[i][k]);
        }
    }
}

TEST(RenStrokeConverter, JoinsAndClosedSubpaths)
{
    // A closed triangle: two outlines, no caps, the inner corners of two offset points.
    auto triangle = Outlines({M(0, 0), L(10, 0), L(0, 10, true)}, Shape(1, 0, 2));
    ASSERT_EQ(triangle.size(), 2u);
    EXPECT_EQ(triangle[0].size(), 7u);
    EXPECT_EQ(triangle[1].size(), 7u);
    // a, b, a closed: an open segment with caps.
    auto back = Outlines({M(0, 0), L(10, 0), L(0, 0, true)}, Shape(2, 2, 0));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(Near(back[0][0], -1, -1));
    // a, b, c, a with a close: the closing point is dropped, the triangle closed.
    auto closed = Outlines({M(0, 0), L(10, 0), L(0, 10), L(0, 0, true)}, Shape(1, 1, 2));
    EXPECT_EQ(closed.size(), 2u);

    // Miter at a right angle: hw x sqrt(2) from the corner.
    for (auto const& c : {std::pair<double, size_t>{1.415, 1}, std::pair<double, size_t>{1.414, 2}}) {
        auto corner = Outlines({M(0, 0), L(10, 0), L(10, 10)}, Shape(2, 0, 0, c.first));
        ASSERT_EQ(corner.size(), 1u);
        // Start cap 2, the outer corner, end cap 2, the inner corner 2.
        EXPECT_EQ(corner[0].size(), 2u + c.second + 2u + 2u) << c.first;
        if (c.second == 1) {
            bool bMiter = false;
            for (auto const& v : corner[0])
                bMiter = bMiter || Near(v, 11, -1);
            EXPECT_TRUE(bMiter);
        }
    }
    // Default miter limit 10: a corner of 10 degrees is beveled, one of 13 mitered.
    for (auto const& c : {std::pair<double, size_t>{10, 2}, std::pair<double, size_t>{13, 1}}) {
        double const a = c.first * kPi / 180;
        auto sharp = Outlines({M(0, 0), L(10, 0), L(10 - 10 * std::cos(a), 10 * std::sin(a))}, Shape(1, 0, 0));
        ASSERT_EQ(sharp.size(), 1u);
        EXPECT_EQ(sharp[0].size(), 2u + c.second + 2u + 2u) << c.first;
    }
    // A round join on a right angle: 10 arc vertices and the closing offset point.
    auto round = Outlines({M(0, 0), L(10, 0), L(10, 10)}, Shape(2, 0, 1));
    ASSERT_EQ(round.size(), 1u);
    EXPECT_EQ(round[0].size(), 2u + 11u + 2u + 2u);
    // Repeated points make no extra join.
    auto repeated = Outlines({M(0, 0), L(10, 0), L(10, 0), L(10, 10)}, Shape(2, 0, 1));
    EXPECT_EQ(repeated[0].size(), round[0].size());
    // Join values other than 0, 1, 2 read as miter.
    auto odd = Outlines({M(0, 0), L(10, 0), L(10, 10)}, Shape(2, 0, 9));
    auto miter = Outlines({M(0, 0), L(10, 0), L(10, 10)}, Shape(2, 0, 0));
    ASSERT_EQ(odd[0].size(), miter[0].size());
    for (size_t k = 0; k < odd[0].size(); ++k)
        EXPECT_EQ(odd[0][k], miter[0][k]);
}

TEST(RenPathProcessors, FillsStrokesAndTolerance)
{
    // A fill is transformed and collected; a rectangle snaps with the fit flag.
    CFillPathProcessor fill;
    CGraphicsState state;
    state.ConcatenateTransform(RUV::CTransformMatrix(2, 0, 0, 2, 10, 20));
    fill.SetParameters(state, 1.0, true);
    EXPECT_DOUBLE_EQ(fill.GetParameters().m_dPixelRadius, 0.5);
    RUV::CPath rect;
    rect.Rectangle(0, 0, 5, 5);
    CPolygons polygons;
    fill.Process(rect, polygons);
    ASSERT_EQ(polygons.GetCounts().size(), 1u);
    CRectI r;
    ASSERT_TRUE(polygons.GetRectangle(r));
    EXPECT_TRUE(r == CRectI(10, 20, 20, 30));

    // The stroke of a circle under 72 0 0 72 cm keeps within about 0.1 device pixel of the
    // true outline: the stroke chain's tolerance follows the pixel radius.
    CStrokePathProcessor stroke;
    CGraphicsState scaled;
    scaled.ConcatenateTransform(RUV::CTransformMatrix(72, 0, 0, 72, 200, 200));
    DOC::CStrokeShape shape = Shape(0.1, 0, 0);
    stroke.SetParameters(scaled, shape, 1.0);
    RUV::CPath circle;
    double const k = 0.5522847498;
    circle.MoveTo(1, 0);
    circle.Bezier3To(1, k, k, 1, 0, 1);
    circle.Bezier3To(-k, 1, -1, k, -1, 0);
    circle.Bezier3To(-1, -k, -k, -1, 0, -1);
    circle.Bezier3To(k, -1, 1, -k, 1, 0);
    circle.CloseSubPath();
    CPolygons ring;
    stroke.Process(circle, ring);
    ASSERT_EQ(ring.GetCounts().size(), 2u);
    std::vector<CPointI> const& points = ring.GetPoints();
    size_t nAt = 0;
    for (int32_t nCount : ring.GetCounts()) {
        // Which ring: the outer at 1.05 x 72, the inner at 0.95 x 72 pixels.
        double const d0 = std::hypot(points[nAt].x / 256.0 - 200, points[nAt].y / 256.0 - 200);
        double const dRadius = d0 > 72 ? 1.05 * 72 : 0.95 * 72;
        double dWorst = 0;
        for (int32_t i = 1; i < nCount; ++i) {
            CPointI const& a = points[nAt + static_cast<size_t>(i) - 1];
            CPointI const& b = points[nAt + static_cast<size_t>(i)];
            double const mx = (a.x + b.x) / 512.0 - 200;
            double const my = (a.y + b.y) / 512.0 - 200;
            dWorst = std::max(dWorst, std::fabs(std::hypot(mx, my) - dRadius));
        }
        // The curve's own error (the four-piece circle is 0.027 % off, 0.02 px here) and
        // the flattening's 0.1 px.
        EXPECT_LT(dWorst, 0.2) << dRadius;
        nAt += static_cast<size_t>(nCount);
    }

    // Dashing under the same matrix: the [0.1 0.1] pattern is far above half a pixel.
    shape.m_DashArray.push_back(0.1);
    shape.m_DashArray.push_back(0.1);
    stroke.SetParameters(scaled, shape, 1.0);
    CPolygons dashed;
    stroke.Process(circle, dashed);
    EXPECT_GT(dashed.GetCounts().size(), 20u);
}

TEST(RenPathProcessors, PathsPastTheBoundsPaintNothing)
{
    // A buffer limit stands in for memory running out: the polygons come back empty.
    size_t const nLimit = CPathVertexSource::SetBufferLimit(8);
    RUV::CPath circle;
    circle.MoveTo(0, 0);
    circle.Bezier3To(0, 500, 500, 500, 500, 0);
    CFillPathProcessor fill;
    fill.SetParameters(RUV::CTransformMatrix(), 1.0, 1.0, true);
    CPolygons polygons;
    fill.Process(circle, polygons);
    EXPECT_TRUE(polygons.IsEmpty());
    EXPECT_TRUE(polygons.GetPoints().empty());
    CPathVertexSource::SetBufferLimit(nLimit);
    fill.Process(circle, polygons);
    EXPECT_FALSE(polygons.IsEmpty());

    // A dash pattern over a line of astronomical length ends at the bound.
    CStrokePathProcessor stroke;
    DOC::CStrokeShape shape = Shape(1, 0, 0);
    shape.m_DashArray.push_back(1);
    stroke.SetParameters(RUV::CTransformMatrix(), 1.0, shape, 1.0);
    RUV::CPath line;
    line.MoveTo(0, 0);
    line.LineTo(1e300, 0);
    CPolygons dashed;
    stroke.Process(line, dashed);
    EXPECT_TRUE(dashed.IsEmpty());
    // Curves that never get flat share one budget of steps and end as chords.
    RUV::CPath huge;
    huge.MoveTo(0, 0);
    for (int i = 0; i < 64; ++i)
        huge.Bezier3To(1e300, -1e300, -1e300, 1e300, i % 2 ? 0.0 : 1e300, 1e300);
    CPolygons chords;
    fill.Process(huge, chords);
    EXPECT_FALSE(chords.IsEmpty());
    // Not-finite coordinates stroke without running away.
    RUV::CPath bad;
    bad.MoveTo(NAN, 0);
    bad.LineTo(INFINITY, 5);
    bad.Bezier3To(1, NAN, 2, 2, -INFINITY, 3);
    CPolygons none;
    stroke.Process(bad, none);
    SUCCEED();
}
