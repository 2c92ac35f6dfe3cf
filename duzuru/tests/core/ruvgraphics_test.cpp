#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvmath.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

using RUV::CPath;
using RUV::CPoint;
using RUV::CQuadPoints;
using RUV::CRect;
using RUV::CTransformMatrix;
using RUV::CVertex;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

void ExpectMatrix(CTransformMatrix const& m, CTransformMatrix const& want, double tol = 0.0)
{
    EXPECT_NEAR(m.a, want.a, tol);
    EXPECT_NEAR(m.b, want.b, tol);
    EXPECT_NEAR(m.c, want.c, tol);
    EXPECT_NEAR(m.d, want.d, tol);
    EXPECT_NEAR(m.e, want.e, tol);
    EXPECT_NEAR(m.f, want.f, tol);
}

void ExpectRect(CRect const& r, CRect const& want, double tol = 0.0)
{
    EXPECT_NEAR(r.left, want.left, tol);
    EXPECT_NEAR(r.bottom, want.bottom, tol);
    EXPECT_NEAR(r.right, want.right, tol);
    EXPECT_NEAR(r.top, want.top, tol);
}

CPoint Apply(CTransformMatrix const& m, CPoint p)
{
    m.Transform(p);
    return p;
}

std::vector<CVertex> Vertices(CPath const& path)
{
    std::vector<CVertex> out;
    for (int i = 0; i < path.GetCount(); ++i) {
        CVertex v;
        path.GetAt(i, v);
        out.push_back(v);
    }
    return out;
}

} // namespace

TEST(Point, DistanceAndRectNormalize)
{
    EXPECT_DOUBLE_EQ(CPoint(1, 2).Distance(CPoint(4, 6)), 5.0);
    CRect r(10, 20, -5, 3);
    r.Normalize();
    EXPECT_EQ(r, CRect(-5, 3, 10, 20));
    CRect ok(1, 2, 3, 4);
    ok.Normalize();
    EXPECT_EQ(ok, CRect(1, 2, 3, 4));
}

TEST(Matrix, PageRotationConstructor)
{
    CRect const page(0, 0, 612, 792);
    struct Case {
        int degrees;
        CTransformMatrix want;
    } const cases[] = {
        {0, {1, 0, 0, 1, 0, 0}},       {360, {1, 0, 0, 1, 0, 0}},     {90, {0, -1, 1, 0, 0, 612}},
        {-270, {0, -1, 1, 0, 0, 612}}, {450, {0, -1, 1, 0, 0, 612}}, {180, {-1, 0, 0, -1, 612, 792}},
        {-180, {-1, 0, 0, -1, 612, 792}}, {270, {0, 1, -1, 0, 792, 0}}, {-90, {0, 1, -1, 0, 792, 0}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.degrees);
        CTransformMatrix const m(c.degrees, page);
        EXPECT_EQ(m, c.want);
        CRect r = page;
        m.Transform(r);
        bool const quarter = c.degrees % 180 != 0;
        EXPECT_EQ(r, quarter ? CRect(0, 0, 792, 612) : page);
    }
}

TEST(Matrix, Predicates)
{
    EXPECT_TRUE(CTransformMatrix::Identity.IsIdentity());
    EXPECT_TRUE(CTransformMatrix().IsIdentity());
    EXPECT_FALSE(CTransformMatrix(1, 0, 0, 1, 0, 1e-300).IsIdentity());

    struct Case {
        CTransformMatrix m;
        bool valid;
        bool simple;
    } const cases[] = {
        {{1, 0, 0, 1, 0, 0}, true, true},
        {{1, 0, 0, 1e-16, 0, 0}, false, false},
        {{1, 0, 0, 1, kNaN, 0}, false, true},
        {{1, 0, 0, 1, kInf, 5}, true, true},
        {{1, 0, 0, 1, kInf, -kInf}, false, true}, // inf + -inf is NaN
        {{0, -2, 3, 0, 0, 0}, true, true},
        {{1, 2, 2, 4, 0, 0}, false, false},
        {{0.7, 0.7, -0.7, 0.7, 0, 0}, true, false},
        {{1, 1e-16, 0, 1, 0, 0}, true, true},
        {{0, 0, 0, 0, 0, 0}, false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m.a << ' ' << c.m.b << ' ' << c.m.c << ' ' << c.m.d << ' ' << c.m.e);
        EXPECT_EQ(c.m.IsValid(), c.valid);
        EXPECT_EQ(c.m.IsSimple(), c.simple);
    }
}

TEST(Matrix, ElementaryOperations)
{
    CTransformMatrix m(2, 0, 0, 2, 0, 0);
    m.Translate(10, 20);
    ExpectMatrix(m, {2, 0, 0, 2, 20, 40});

    m = CTransformMatrix(1, 2, 3, 4, 5, 6);
    m.Scale(10, 100);
    ExpectMatrix(m, {10, 20, 300, 400, 5, 6});

    m = CTransformMatrix::Identity;
    m.Rotate(90);
    ExpectMatrix(m, {0, 1, -1, 0, 0, 0});
    CTransformMatrix r = CTransformMatrix::Identity;
    r.Rotate(kPi / 2);
    ExpectMatrix(r, {0, 1, -1, 0, 0, 0}, 1e-15);

    // Each degree form against the radian form, on a general matrix.
    for (int deg : {0, 90, 180, 270, -90, 450, 30, -45, 721}) {
        SCOPED_TRACE(deg);
        CTransformMatrix byDeg(1, 2, 3, 4, 5, 6);
        CTransformMatrix byRad = byDeg;
        byDeg.Rotate(deg);
        byRad.Rotate(deg * kPi / 180.0);
        ExpectMatrix(byDeg, byRad, 1e-12);
    }
    CTransformMatrix exact(1, 2, 3, 4, 5, 6);
    exact.Rotate(180);
    ExpectMatrix(exact, {-1, -2, -3, -4, 5, 6});
    exact = CTransformMatrix(1, 2, 3, 4, 5, 6);
    exact.Rotate(-90);
    ExpectMatrix(exact, {-3, -4, 1, 2, 5, 6});

    // A positive angle turns counter-clockwise with y up.
    CTransformMatrix ccw;
    ccw.Rotate(kPi / 2);
    CPoint const p = Apply(ccw, CPoint(1, 0));
    EXPECT_NEAR(p.x, 0, 1e-15);
    EXPECT_NEAR(p.y, 1, 1e-15);

    CTransformMatrix k;
    k.Skew(std::atan(0.5), std::atan(0.25));
    ExpectMatrix(k, {1, 0.5, 0.25, 1, 0, 0}, 1e-15);
    CTransformMatrix k2(2, 0, 0, 3, 7, 8);
    k2.Skew(std::atan(0.5), 0);
    ExpectMatrix(k2, {2, 1.5, 0, 3, 7, 8}, 1e-15);
}

TEST(Matrix, ProductsComposeInRowVectorOrder)
{
    CTransformMatrix const n(0.5, 1.5, -2, 0.25, 3, -7);
    CTransformMatrix const m(2, -1, 0.75, 3, -4, 9);
    CPoint const pts[] = {{0, 0}, {1, 0}, {0, 1}, {-3.5, 12.25}};

    CTransformMatrix left = m;
    left.LeftMultiply(n);
    CTransformMatrix concat = m;
    concat.Concatenate(n);
    EXPECT_EQ(left, concat);
    CTransformMatrix right = m;
    right.RightMultiply(n);

    for (CPoint const& p : pts) {
        CPoint const nThenM = Apply(m, Apply(n, p));
        CPoint const mThenN = Apply(n, Apply(m, p));
        CPoint const l = Apply(left, p);
        CPoint const r = Apply(right, p);
        EXPECT_NEAR(l.x, nThenM.x, 1e-12);
        EXPECT_NEAR(l.y, nThenM.y, 1e-12);
        EXPECT_NEAR(r.x, mThenN.x, 1e-12);
        EXPECT_NEAR(r.y, mThenN.y, 1e-12);
    }
    // Translate, Scale and Rotate are left products with their elementary matrices.
    CTransformMatrix t = m;
    t.Translate(3, -2);
    CTransformMatrix tRef = m;
    tRef.LeftMultiply({1, 0, 0, 1, 3, -2});
    ExpectMatrix(t, tRef, 1e-12);
    CTransformMatrix s = m;
    s.Scale(2, 5);
    CTransformMatrix sRef = m;
    sRef.LeftMultiply({2, 0, 0, 5, 0, 0});
    ExpectMatrix(s, sRef, 1e-12);
}

TEST(Matrix, Invert)
{
    CTransformMatrix m(2, 0, 0, 4, 10, 20);
    ASSERT_TRUE(m.Invert());
    ExpectMatrix(m, {0.5, 0, 0, 0.25, -5, -5});

    CTransformMatrix const general(2, -1, 0.75, 3, -4, 9);
    CTransformMatrix inv = general;
    ASSERT_TRUE(inv.Invert());
    CTransformMatrix prod = general;
    prod.RightMultiply(inv);
    ExpectMatrix(prod, CTransformMatrix::Identity, 1e-12);

    CTransformMatrix const refused[] = {
        {1, 2, 2, 4, 0, 0},       // singular
        {1, 0, 0, 1e-16, 0, 0},   // below the threshold
        {kNaN, 0, 0, 1, 0, 0},    // NaN determinant
        {kInf, 0, 0, 1, 0, 0},    // infinite determinant
        {0, 0, 0, 0, 0, 0},
    };
    for (CTransformMatrix const& bad : refused) {
        CTransformMatrix copy = bad;
        EXPECT_FALSE(copy.Invert());
        EXPECT_EQ(std::memcmp(&copy, &bad, sizeof bad), 0);
    }
}

TEST(Matrix, TransformPointsAndRects)
{
    CTransformMatrix const m(1, 2, 3, 4, 5, 6);
    CPoint pts[2] = {{1, 1}, {-1, 2}};
    m.Transform(pts, 2);
    EXPECT_EQ(pts[0], CPoint(9, 12));
    EXPECT_EQ(pts[1], CPoint(10, 12));
    // The count is a signed 32-bit number: these map nothing.
    for (unsigned long n : {0ul, static_cast<unsigned long>(-1), 0x80000000ul}) {
        CPoint p(1, 1);
        m.Transform(&p, n);
        EXPECT_EQ(p, CPoint(1, 1));
    }
    // 2^32 + 1 is 1 in 32 bits.
    CPoint one(1, 1);
    m.Transform(&one, 0x100000001ul);
    EXPECT_EQ(one, CPoint(9, 12));

    CTransformMatrix rot;
    rot.Rotate(kPi / 4);
    CRect r(0, 0, 2, 2);
    rot.Transform(r);
    double const s = std::sqrt(2.0);
    ExpectRect(r, CRect(-s, 0, s, 2 * s), 1e-12);

    CRect unnormalised(5, 5, 1, 1);
    CTransformMatrix::Identity.Transform(unnormalised);
    EXPECT_EQ(unnormalised, CRect(5, 5, 1, 1));
    CTransformMatrix(2, 0, 0, 2, 0, 0).Transform(unnormalised);
    EXPECT_EQ(unnormalised, CRect(2, 2, 10, 10));
}

TEST(Matrix, BitmapDimensions)
{
    struct Case {
        CTransformMatrix m;
        CRect r;
        int w, h;
        bool ok;
    } const cases[] = {
        {{1, 0, 0, 1, 0, 0}, {0, 0, 100, 50}, 101, 51, true},
        {{1, 0, 0, 1, 0, 0}, {0, 0, 99.5, 49.5}, 100, 50, true},
        {{2, 0, 0, 3, 0, 0}, {0, 0, 10, 10}, 21, 31, true},
        {{0, 1, -1, 0, 0, 0}, {0, 0, 10, 20}, 11, 21, true},  // turned: lengths along y and x
        {{1, 0, 0, 1, -0.5, -0.5}, {0, 0, 1, 1}, 2, 2, true}, // rounds down, not toward zero
        {{1, 0, 0, 1, 0, 0}, {0, 0, 0, 0}, 1, 1, true},
        {{1e300, 0, 0, 1e300, 0, 0}, {0, 0, 1, 1}, 2147450880, 2147450880, true}, // clamped grid
        {{kNaN, 0, 0, 1, 0, 0}, {0, 0, 1, 1}, 1, 1, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m.a << ' ' << c.r.right);
        int w = -7, h = -7;
        EXPECT_EQ(c.m.GetBitmapDimensions(c.r, w, h), c.ok);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

TEST(Matrix, Orientations)
{
    CTransformMatrix const table[8] = {
        {1, 0, 0, 1, 0, 0},  {-1, 0, 0, 1, 1, 0}, {-1, 0, 0, -1, 1, 1}, {1, 0, 0, -1, 0, 1},
        {0, -1, -1, 0, 1, 1}, {0, -1, 1, 0, 0, 1}, {0, 1, 1, 0, 0, 0},   {0, 1, -1, 0, 1, 0},
    };
    for (int v = 1; v <= 8; ++v) {
        SCOPED_TRACE(v);
        CTransformMatrix m(3, 3, 3, 3, 3, 3);
        m.SetOrientation(static_cast<CTransformMatrix::TOrientation>(v));
        EXPECT_EQ(m, table[v - 1]);
        EXPECT_EQ(m.GetOrientation(), v);
        CRect unit(0, 0, 1, 1);
        m.Transform(unit);
        EXPECT_EQ(unit, CRect(0, 0, 1, 1));
    }
    for (int v : {0, 9, -1}) {
        CTransformMatrix m(3, 3, 3, 3, 3, 3);
        m.SetOrientation(static_cast<CTransformMatrix::TOrientation>(v));
        EXPECT_TRUE(m.IsIdentity());
    }
    // Nearest orientation of a slightly turned and scaled matrix.
    EXPECT_EQ(CTransformMatrix(0.1, -2, 2, 0.1, 0, 0).GetOrientation(), CTransformMatrix::eOrientationRotate90);
    EXPECT_EQ(CTransformMatrix(-2, 0.1, 0.1, -2, 0, 0).GetOrientation(), CTransformMatrix::eOrientationRotate180);
}

TEST(Matrix, AnglesRotationAndSkew)
{
    double const phi = 30 * kPi / 180;
    CTransformMatrix rot;
    rot.Rotate(phi);
    double r = -1, x = -1, y = -1;
    EXPECT_TRUE(rot.GetRotationAndSkew(r, x, y));
    EXPECT_DOUBLE_EQ(r, phi);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_DOUBLE_EQ(rot.GetRotation(), phi);

    CTransformMatrix const shear(1, 0, 0.5, 1, 0, 0);
    EXPECT_TRUE(shear.GetRotationAndSkew(r, x, y));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(x, 0);
    EXPECT_DOUBLE_EQ(y, std::atan(0.5));

    // Both axes turned by 180 degrees count as a rotation.
    CTransformMatrix const half(-1, 0, 0, -1, 0, 0);
    EXPECT_TRUE(half.GetRotationAndSkew(r, x, y));
    EXPECT_DOUBLE_EQ(r, kPi);
    EXPECT_EQ(x, 0);

    struct Case {
        CTransformMatrix m;
        double xskew, yskew;
    } const cases[] = {
        {{1, 1, 0, 1, 0, 0}, kPi / 4, 0},
        {{1, -1, 0, 1, 0, 0}, -kPi / 4, 0},
        {{-1, 1, 0, 1, 0, 0}, 3 * kPi / 4, 0},
        {{-1, -1, 0, 1, 0, 0}, 5 * kPi / 4, 0},
        {{0, 2, -1, 0, 0, 0}, kPi / 2, -kPi / 2},
        {{1, 0, 1, -1, 0, 0}, 0, 3 * kPi / 4},
    };
    for (auto const& c : cases) {
        EXPECT_DOUBLE_EQ(c.m.GetXSkew(), c.xskew);
        EXPECT_DOUBLE_EQ(c.m.GetYSkew(), c.yskew);
    }
}

TEST(Path, MovesCollapseAndLinesStartWithAMove)
{
    CPath p;
    p.MoveTo(0, 0);
    p.MoveTo(5, 5);
    ASSERT_EQ(p.GetCount(), 1);
    EXPECT_EQ(Vertices(p)[0], CVertex(5, 5, 0));

    CPath line;
    line.LineTo(3, 4);
    EXPECT_EQ(Vertices(line), (std::vector<CVertex>{{3, 4, 0}, {3, 4, 1}}));

    CPath closeAfterMove;
    closeAfterMove.CloseSubPath(); // empty: nothing
    EXPECT_EQ(closeAfterMove.GetCount(), 0);
    closeAfterMove.MoveTo(1, 2);
    closeAfterMove.CloseSubPath();
    EXPECT_EQ(Vertices(closeAfterMove), (std::vector<CVertex>{{1, 2, 0}, {1, 2, 0x81}}));

    CPath curves;
    curves.Bezier2To(1, 1, 2, 0);
    curves.Bezier3To(3, 1, 4, 1, 5, 0);
    EXPECT_EQ(Vertices(curves),
              (std::vector<CVertex>{{1, 1, 0}, {1, 1, 2}, {2, 0, 2}, {3, 1, 3}, {4, 1, 3}, {5, 0, 3}}));
}

TEST(Path, DrawingAfterACloseRestartsAtTheSubPathStart)
{
    auto closedTriangle = [] {
        CPath p;
        p.MoveTo(7, 7);
        p.LineTo(8, 8); // a first sub-path, so the nearest move is the one that counts
        p.MoveTo(0, 0);
        p.LineTo(10, 0);
        p.LineTo(10, 10);
        p.CloseSubPath();
        return p;
    };
    CPath a = closedTriangle();
    a.LineTo(20, 20);
    std::vector<CVertex> v = Vertices(a);
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v[4], CVertex(10, 10, 0x81));
    EXPECT_EQ(v[5], CVertex(0, 0, 0));
    EXPECT_EQ(v[6], CVertex(20, 20, 1));

    CPath b = closedTriangle();
    b.Bezier2To(1, 2, 3, 4);
    v = Vertices(b);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[5], CVertex(0, 0, 0));
    EXPECT_EQ(v[6], CVertex(1, 2, 2));

    CPath c = closedTriangle();
    c.Bezier3To(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(Vertices(c)[5], CVertex(0, 0, 0));

    // A move after a close is appended, not merged into the closed vertex.
    CPath d = closedTriangle();
    d.MoveTo(30, 30);
    EXPECT_EQ(Vertices(d).back(), CVertex(30, 30, 0));
    EXPECT_EQ(d.GetCount(), 6);

    // A path that starts without a move restarts at its first vertex.
    CPath e;
    e.Add(CVertex(4, 4, 1));
    e.Add(CVertex(5, 4, 0x81));
    e.LineTo(6, 6);
    EXPECT_EQ(Vertices(e)[2], CVertex(4, 4, 0));
}

TEST(Path, RectanglesEditingAndEquality)
{
    CPath p;
    p.Rectangle(1, 2, 3, 4);
    // The move says the subpath was made as a rectangle.
    EXPECT_EQ(Vertices(p), (std::vector<CVertex>{{1, 2, 0x40}, {4, 2, 1}, {4, 6, 1}, {1, 6, 0x81}}));
    CPath q;
    q.MoveTo(100, 100); // a plain last move is replaced
    q.Rectangle(CRect(1, 2, 4, 6));
    EXPECT_TRUE(p == q);
    q.Rectangle(CRect(0, 0, 1, 1)); // after a close: appended
    EXPECT_EQ(q.GetCount(), 8);
    EXPECT_FALSE(p == q);

    CVertex v(9, 9, 9);
    p.GetAt(-1, v);
    EXPECT_EQ(v, CVertex());
    p.GetAt(4, v);
    EXPECT_EQ(v, CVertex());
    p.Delete(-1);
    p.Delete(4);
    EXPECT_EQ(p.GetCount(), 4);
    p.Delete(1);
    EXPECT_EQ(Vertices(p), (std::vector<CVertex>{{1, 2, 0x40}, {4, 6, 1}, {1, 6, 0x81}}));
    p.Clear();
    EXPECT_EQ(p.GetCount(), 0);

    CPath n1, n2;
    n1.Add(CVertex(kNaN, 0, 1));
    n2.Add(CVertex(kNaN, 0, 1));
    EXPECT_FALSE(n1 == n2);
    CPath copy = n1;
    EXPECT_EQ(copy.GetCount(), 1);
}

TEST(Path, RectangleMarkOnlyOnRectangleMoves)
{
    // The same four lines drawn one by one carry no mark: the two are not equal.
    CPath lines;
    lines.MoveTo(1, 2);
    lines.LineTo(4, 2);
    lines.LineTo(4, 6);
    lines.LineTo(1, 6);
    lines.CloseSubPath();
    CPath rect;
    rect.Rectangle(1, 2, 3, 4);
    EXPECT_EQ(Vertices(lines)[0], CVertex(1, 2, CVertex::eMoveTo));
    EXPECT_FALSE(lines == rect);
    EXPECT_EQ(rect.GetCount(), 4);

    // A line after the rectangle starts again at its corner with a plain move.
    rect.LineTo(9, 9);
    EXPECT_EQ(Vertices(rect)[4], CVertex(1, 2, CVertex::eMoveTo));

    // A marked move left alone is a move: another move replaces it unmarked, a close
    // closes it, and the next segment starts at it.
    CPath lone;
    lone.Add(CVertex(3, 3, CVertex::eMoveTo | CVertex::eRectangleFlag));
    lone.MoveTo(5, 5);
    EXPECT_EQ(Vertices(lone), (std::vector<CVertex>{{5, 5, CVertex::eMoveTo}}));
    CPath closed;
    closed.Add(CVertex(3, 3, CVertex::eMoveTo | CVertex::eRectangleFlag));
    closed.CloseSubPath();
    EXPECT_EQ(Vertices(closed)[1], CVertex(3, 3, CVertex::eLineTo | CVertex::eCloseFlag));
    closed.LineTo(7, 7);
    EXPECT_EQ(Vertices(closed)[2], CVertex(3, 3, CVertex::eMoveTo));
    EXPECT_EQ(CVertex::eRectangleFlag & CVertex::eKindMask, 0);
}

TEST(Path, BoundingBoxes)
{
    CPath p;
    p.MoveTo(100, 200);
    p.Bezier2To(150, 300, 120, 210);
    CRect r;
    p.GetBBox(r);
    EXPECT_EQ(r, CRect(100, 200, 150, 300)); // the control point counts
    p.GetBBox(r, 2, 1);
    EXPECT_EQ(r, CRect(0, 0, 0, 0));
    p.GetBBox(r, 0, 10);
    EXPECT_EQ(r, CRect(0, 0, 150, 300));
    p.GetBBox(r, 1, 2);
    EXPECT_EQ(r, CRect(120, 210, 150, 300));
    p.GetBBox(r, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    EXPECT_EQ(r, CRect(0, 0, 150, 300));

    p.GetBBox(r, CTransformMatrix(0, 1, -1, 0, 0, 0));
    EXPECT_EQ(r, CRect(-300, 100, -200, 150));
    CPath empty;
    empty.GetBBox(r, CTransformMatrix::Identity);
    EXPECT_EQ(r, CRect(0, 0, 0, 0));
    empty.GetBBox(r);
    EXPECT_EQ(r, CRect(0, 0, 0, 0));
}

TEST(Quad, TopologyAndFix)
{
    struct Case {
        CPoint q[4];
        int topology;
        bool fixable;
        CPoint fixed[4];
    } const cases[] = {
        {{{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 1, true, {{0, 0}, {2, 0}, {2, 1}, {0, 1}}},
        {{{0, 1}, {2, 1}, {2, 0}, {0, 0}}, 0, true, {{0, 0}, {2, 0}, {2, 1}, {0, 1}}},
        {{{0, 0}, {1, 1}, {1, 0}, {0, 1}}, 3, true, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}, 2, true, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},
        {{{0, 0}, {1, 0}, {2, 0}, {0, 1}}, 5, false, {}},
        {{{0, 0}, {4, 0}, {1, 1}, {0, 4}}, 4, false, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.topology);
        CQuadPoints q(c.q[0], c.q[1], c.q[2], c.q[3]);
        EXPECT_EQ(q.CalculateTopology(), c.topology);
        CRect const hull = q.hull;
        EXPECT_EQ(q.FixQuad(), c.fixable);
        auto const made = CQuadPoints::CreateRect(c.q[0], c.q[1], c.q[2], c.q[3]);
        EXPECT_EQ(made.has_value(), c.fixable);
        if (c.fixable) {
            EXPECT_EQ(q.p1, c.fixed[0]);
            EXPECT_EQ(q.p2, c.fixed[1]);
            EXPECT_EQ(q.p3, c.fixed[2]);
            EXPECT_EQ(q.p4, c.fixed[3]);
            EXPECT_EQ(q.CalculateTopology(), 1);
            EXPECT_EQ(made->p1, c.fixed[0]);
            EXPECT_EQ(made->hull, hull);
        } else {
            EXPECT_EQ(q.p1, c.q[0]);
            EXPECT_EQ(q.p3, c.q[2]);
        }
        EXPECT_EQ(q.hull, hull);
    }
    // Every order of the corners of a convex shape is repaired (this covers
    // both branches of each crossed case).
    CPoint const shape[4] = {{0, 0}, {3, 0}, {4, 2}, {1, 3}};
    int order[4] = {0, 1, 2, 3};
    do {
        CQuadPoints q(shape[order[0]], shape[order[1]], shape[order[2]], shape[order[3]]);
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2] << order[3] << " topology "
                                        << q.CalculateTopology());
        ASSERT_TRUE(q.FixQuad());
        EXPECT_EQ(q.CalculateTopology(), 1);
        EXPECT_DOUBLE_EQ(q.GetArea(), 8);
    } while (std::next_permutation(order, order + 4));
}

TEST(Quad, ConstructionRectTestAreaAndReverse)
{
    CQuadPoints const fromRect(CRect(0, 0, 2, 1));
    EXPECT_EQ(fromRect.p1, CPoint(0, 0));
    EXPECT_EQ(fromRect.p2, CPoint(2, 0));
    EXPECT_EQ(fromRect.p3, CPoint(2, 1));
    EXPECT_EQ(fromRect.p4, CPoint(0, 1));
    EXPECT_TRUE(fromRect.IsRect());
    // The hull is kept as given, even unnormalised.
    EXPECT_EQ(CQuadPoints(CRect(2, 1, 0, 0)).hull, CRect(2, 1, 0, 0));

    CTransformMatrix rot;
    rot.Rotate(90);
    CQuadPoints turned(CRect(0, 0, 2, 1), rot);
    EXPECT_EQ(turned.p2, CPoint(0, 2));
    EXPECT_EQ(turned.hull, CRect(-1, 0, 0, 2));
    EXPECT_TRUE(turned.IsRect());
    EXPECT_DOUBLE_EQ(turned.GetArea(), 2);

    CQuadPoints unit(CRect(0, 0, 1, 1));
    EXPECT_DOUBLE_EQ(unit.GetArea(), 1);
    unit.ReverseOrientation();
    EXPECT_EQ(unit.p1, CPoint(0, 1));
    EXPECT_EQ(unit.p4, CPoint(0, 0));
    EXPECT_DOUBLE_EQ(unit.GetArea(), 1);
    EXPECT_TRUE(unit.IsRect());

    CTransformMatrix r45;
    r45.Rotate(45);
    EXPECT_FALSE(CQuadPoints(CRect(0, 0, 1, 1), r45).IsRect());
    EXPECT_FALSE(CQuadPoints({0, 0}, {2, 0}, {3, 1}, {1, 1}).IsRect()); // a parallelogram, slanted

    CQuadPoints moved(CRect(0, 0, 1, 1));
    moved.Transform(CTransformMatrix(2, 0, 0, 3, 10, 20));
    EXPECT_EQ(moved.hull, CRect(10, 20, 12, 23));
}

TEST(Quad, Inflate)
{
    CQuadPoints r(CRect(0.2, 0.7, 3.1, 2.5));
    r.Inflate();
    EXPECT_EQ(r.hull, CRect(0, 0, 4, 3));
    EXPECT_EQ(r.p1, CPoint(0, 0));
    EXPECT_EQ(r.p3, CPoint(4, 3));

    // Corners touching the hull go outward; others to the nearest whole number.
    CQuadPoints slanted({0.5, 0.2}, {5.4, 1.5}, {4.6, 3.7}, {-0.3, 2.5});
    slanted.Inflate();
    EXPECT_EQ(slanted.p1, CPoint(1, 0));  // x inner, halves away from zero; y the bottom
    EXPECT_EQ(slanted.p2, CPoint(6, 2));  // x the right
    EXPECT_EQ(slanted.p3, CPoint(5, 4));  // y the top
    EXPECT_EQ(slanted.p4, CPoint(-1, 3)); // x the left
    EXPECT_EQ(slanted.hull, CRect(-1, 0, 6, 4));
}

TEST(Quad, PointContainment)
{
    CQuadPoints const diamond({0, -1}, {1, 0}, {0, 1}, {-1, 0});
    struct Case {
        CPoint p;
        double tol;
        bool in;
    } const cases[] = {
        {{0, 0}, 0, true},
        {{0.5, -0.5}, 0, true},   // on the rightward edge p1-p2
        {{-0.5, -0.5}, 0, true},  // on the rightward edge p4-p1
        {{0.5, 0.5}, 0, false},   // on the leftward edge p2-p3
        {{-0.5, 0.5}, 0, false},  // on the leftward edge p3-p4
        {{0.5, 0.49}, 0, true},
        {{0.6, -0.6}, 0, false},
        {{0.6, -0.6}, 0.2, true},
        {{0.5, 0.55}, 0.1, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ',' << c.p.y << " tol " << c.tol);
        EXPECT_EQ(diamond.OnContains(c.p, c.tol), c.in);
    }
    // Axis-parallel edges are left to the hull test.
    CQuadPoints const square(CRect(0, 0, 1, 1));
    EXPECT_TRUE(square.OnContains(CPoint(5, 5), 0));

    EXPECT_TRUE(square.OnContains(CQuadPoints(CRect(0.2, 0.2, 0.8, 0.8)), 0));
    EXPECT_TRUE(square.OnContains(CQuadPoints(CRect(0, 0, 1, 1)), 0));
    EXPECT_FALSE(square.OnContains(CQuadPoints(CRect(0.2, 0.2, 1.05, 0.8)), 0));
    EXPECT_TRUE(square.OnContains(CQuadPoints(CRect(0.2, 0.2, 1.05, 0.8)), 0.1));
    EXPECT_FALSE(diamond.OnContains(CQuadPoints(CRect(-0.6, -0.6, 0.6, 0.6)), 0));
    EXPECT_TRUE(diamond.OnContains(CQuadPoints(CRect(-0.4, -0.4, 0.4, 0.4)), 0));
}

TEST(Quad, Intersection)
{
    CQuadPoints const a(CRect(0, 0, 1, 1));
    struct Case {
        CRect other;
        bool meet;
    } const cases[] = {
        {{1, 0, 2, 1}, false},     // shares a's right edge
        {{0, 1, 1, 2}, false},     // shares a's top edge
        {{-1, 0, 0, 1}, false},    // shares a's left edge
        {{0, -1, 1, 0}, false},    // shares a's bottom edge
        {{0.5, 0, 1.5, 1}, true},  // overlaps by half
        {{0.2, 0.2, 0.4, 0.4}, true},
        {{-1, -1, 2, 2}, true},
        {{3, 3, 4, 4}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.other.left << ',' << c.other.bottom);
        CQuadPoints const b(c.other);
        EXPECT_EQ(a.OnIntersects(b), c.meet);
        EXPECT_EQ(b.OnIntersects(a), c.meet);
    }
    CQuadPoints const diamond({0.5, -0.5}, {1.5, 0.5}, {0.5, 1.5}, {-0.5, 0.5});
    EXPECT_TRUE(a.OnIntersects(diamond));
    CQuadPoints const far({3.5, -0.5}, {4.5, 0.5}, {3.5, 1.5}, {2.5, 0.5});
    EXPECT_FALSE(a.OnIntersects(far));
    EXPECT_FALSE(far.OnIntersects(a));
    // Separated only by a slanted edge of the diamond.
    CQuadPoints const beyond(CRect(2, 2, 3, 3));
    EXPECT_FALSE(diamond.OnIntersects(beyond));
    EXPECT_FALSE(beyond.OnIntersects(diamond));
}

TEST(Quad, Distance)
{
    CQuadPoints const unit(CRect(0, 0, 1, 1));
    CQuadPoints reversed = unit;
    reversed.ReverseOrientation();
    struct Case {
        CPoint p;
        double dist;
    } const cases[] = {
        {{3, 4}, std::sqrt(13.0)}, {{0.5, 2}, 1},   {{0.5, 0.5}, 0},  {{-3, -4}, 5},
        {{-2, 0.5}, 2},            {{-1, 2}, std::sqrt(2.0)}, {{2, -1}, std::sqrt(2.0)},
        {{4, 0.5}, 3},             {{0.5, -0.25}, 0.25}, {{1, 1}, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ',' << c.p.y);
        EXPECT_DOUBLE_EQ(unit.DistanceFrom(c.p), c.dist);
        EXPECT_DOUBLE_EQ(reversed.DistanceFrom(c.p), c.dist);
    }

    // A rectangle turned by 90 degrees starts at its lower right corner.
    CTransformMatrix rot;
    rot.Rotate(90);
    CQuadPoints const turnedRect(CRect(0, 0, 2, 1), rot);
    EXPECT_DOUBLE_EQ(turnedRect.DistanceFrom(CPoint(-2, 3)), std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(turnedRect.DistanceFrom(CPoint(1, 1)), 1);

    // A turned square: edges and corners.
    CQuadPoints const diamond({0, -1}, {1, 0}, {0, 1}, {-1, 0});
    double const h = std::sqrt(0.5);
    struct Case2 {
        CPoint p;
        double dist;
    } const turned[] = {
        {{0, 0}, 0},         {{1, 1}, h},     {{3, 0}, 2},
        {{0, -4}, 3},        {{-1, -1}, h},   {{0.2, 0.1}, 0},
        {{10, 10}, std::sqrt(2.0) * 10 - h},  // far beyond the middle of an edge
    };
    for (auto const& c : turned) {
        SCOPED_TRACE(testing::Message() << c.p.x << ',' << c.p.y);
        EXPECT_NEAR(diamond.DistanceFrom(c.p), c.dist, 1e-12);
    }
}

TEST(Ellipse, SecondKindIntegral)
{
    // Composite Simpson rule as an independent reference.
    auto simpson = [](double k, double phi) {
        int const n = 20000;
        double const step = phi / n;
        double sum = 0;
        for (int i = 0; i <= n; ++i) {
            double const s = std::sin(i * step);
            double const w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
            sum += w * std::sqrt(1 - k * k * s * s);
        }
        return sum * step / 3;
    };
    using RUV::Math::CEllipse;
    EXPECT_EQ(CEllipse::ellint_2(0, 1.25), 1.25);
    EXPECT_EQ(CEllipse::ellint_2(0, kPi / 2), kPi / 2);
    for (double k : {0.1, 0.5, 0.9, 0.999}) {
        for (double phi : {0.3, 1.0, kPi / 2, 2.5, 3 * kPi, -1.0}) {
            SCOPED_TRACE(testing::Message() << k << ' ' << phi);
            EXPECT_NEAR(CEllipse::ellint_2(k, phi), simpson(k, phi), 1e-11);
        }
    }
    // Circumference of the ellipse with semi-axes 2 and 1.
    EXPECT_NEAR(4 * 2 * CEllipse::ellint_2(std::sqrt(0.75), kPi / 2), 9.688448220547675, 1e-12);
    EXPECT_NEAR(CEllipse::ellint_2(1, 1.0), std::sin(1.0), 1e-13);
    EXPECT_TRUE(std::isnan(CEllipse::ellint_2(1.5, 1.0)));
    EXPECT_TRUE(std::isnan(CEllipse::ellint_2(kNaN, 1.0)));
    EXPECT_TRUE(std::isnan(CEllipse::ellint_2(0.5, kInf)));
}
