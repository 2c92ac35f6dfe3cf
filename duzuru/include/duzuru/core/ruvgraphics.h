// Geometry values: points, rectangles, the affine matrix of PDF, paths of
// lines and Bezier curves, and quadrilaterals. All are plain values without
// reference counts; copying copies the numbers.
#pragma once

#include <duzuru/core/ruvarray.h>

#include <optional>

namespace RUV {

class CPoint {
public:
    double x = 0.0;
    double y = 0.0;

    constexpr CPoint() noexcept = default;
    constexpr CPoint(double dX, double dY) noexcept : x(dX), y(dY) {}

    double Distance(CPoint const& other) const noexcept;

    constexpr bool operator==(CPoint const& other) const noexcept { return x == other.x && y == other.y; }
};

// Left x, bottom y, right x, top y. Nothing keeps left <= right or
// bottom <= top; Normalize establishes it.
class CRect {
public:
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
    double top = 0.0;

    constexpr CRect() noexcept = default;
    constexpr CRect(double dLeft, double dBottom, double dRight, double dTop) noexcept
        : left(dLeft), bottom(dBottom), right(dRight), top(dTop)
    {
    }

    void Normalize() noexcept;

    constexpr bool operator==(CRect const& other) const noexcept
    {
        return left == other.left && bottom == other.bottom && right == other.right && top == other.top;
    }
};

// x' = a x + c y + e, y' = b x + d y + f: the row vector (x, y, 1) times the
// matrix with rows (a, b, 0), (c, d, 0), (e, f, 1). "M := N x M" below means
// N acts on a point first and the old M after it.
class CTransformMatrix {
public:
    // The orientation values of TIFF and Exif; each maps the unit square
    // onto itself.
    // Of a fixed type, so that a value read from a file outside 1-8 is a value (and means
    // no change) rather than undefined.
    enum TOrientation : int {
        eOrientationNormal = 1,
        eOrientationMirrorHorizontal = 2,
        eOrientationRotate180 = 3,
        eOrientationMirrorVertical = 4,
        eOrientationTranspose = 5,  // mirrored along the other diagonal
        eOrientationRotate90 = 6,
        eOrientationTransverse = 7, // mirrored along the main diagonal
        eOrientationRotate270 = 8,
    };

    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 1.0;
    double e = 0.0;
    double f = 0.0;

    static CTransformMatrix const Identity;

    constexpr CTransformMatrix() noexcept = default;
    constexpr CTransformMatrix(double dA, double dB, double dC, double dD, double dE, double dF) noexcept
        : a(dA), b(dB), c(dC), d(dD), e(dE), f(dF)
    {
    }
    // Turns a page by a multiple of 90 degrees (any sign) and keeps a
    // rectangle that starts at the origin in the positive quadrant; only the
    // rectangle's right and top are used. Other angles give the identity.
    CTransformMatrix(int iDegrees, CRect const& rect) noexcept;

    // Exact comparison of the six numbers; a NaN makes two matrices unequal.
    constexpr bool operator==(CTransformMatrix const& o) const noexcept
    {
        return a == o.a && b == o.b && c == o.c && d == o.d && e == o.e && f == o.f;
    }

    bool IsIdentity() const noexcept;
    // Invertible (|ad - bc| > 1e-15) and e + f not NaN.
    bool IsValid() const noexcept;
    // Only scales, mirrors or turns by a multiple of 90 degrees.
    bool IsSimple() const noexcept;

    // The count is taken as a signed 32-bit number; below 1 nothing happens.
    void Transform(CPoint* pPoints, unsigned long nCount) const noexcept;
    void Transform(CPoint& point) const noexcept;
    // The normalised box around the four mapped corners (unchanged with the
    // identity).
    void Transform(CRect& rect) const noexcept;

    void Translate(double dX, double dY) noexcept;
    void Scale(double dX, double dY) noexcept;
    // Radians, counter-clockwise when y points up.
    void Rotate(double dAngle) noexcept;
    // Degrees; multiples of 90 are applied exactly.
    void Rotate(int iDegrees) noexcept;
    // Radians: the x axis leans by alpha towards y, the y axis by beta towards x.
    void Skew(double dAlpha, double dBeta) noexcept;

    // M := N x M.
    void Concatenate(CTransformMatrix const& n) noexcept;
    void LeftMultiply(CTransformMatrix const& n) noexcept;
    // M := M x N.
    void RightMultiply(CTransformMatrix const& n) noexcept;

    // False, and the matrix unchanged, when it is singular (|det| <= 1e-15)
    // or its determinant is not finite.
    bool Invert() noexcept;

    // Pixel width and height of a raster covering the rectangle under the
    // matrix. False (and 1 by 1) when no such raster can be computed.
    bool GetBitmapDimensions(CRect const& rect, int& iWidth, int& iHeight) const noexcept;

    TOrientation GetOrientation() const noexcept;
    // Values outside 1 to 8 write the identity.
    void SetOrientation(TOrientation eOrientation) noexcept;

    // Angles in radians.
    double GetXSkew() const noexcept;
    double GetYSkew() const noexcept;
    double GetRotation() const noexcept;
    // A pure rotation gives the rotation and zero skews; anything else zero
    // rotation and the two skews. Always true.
    bool GetRotationAndSkew(double& dRotation, double& dXSkew, double& dYSkew) const noexcept;
};

inline constexpr CTransformMatrix CTransformMatrix::Identity{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

// One point of a path. The low six bits of the kind give the role; bit 7
// closes the sub-path at this vertex; bit 6 on a move says the sub-path it
// starts was made as a rectangle (CPath::Rectangle, a content stream's "re"),
// so that a writer can write it as one again: readers draw a rectangle and the
// same four lines with slightly different edges.
class CVertex {
public:
    static constexpr unsigned char eMoveTo = 0;
    static constexpr unsigned char eLineTo = 1;
    static constexpr unsigned char eBezier2 = 2; // control point, end point
    static constexpr unsigned char eBezier3 = 3; // two control points, end point
    static constexpr unsigned char eKindMask = 0x3F;
    static constexpr unsigned char eRectangleFlag = 0x40;
    static constexpr unsigned char eCloseFlag = 0x80;

    double x = 0.0;
    double y = 0.0;
    unsigned char kind = eMoveTo;

    constexpr CVertex() noexcept = default;
    constexpr CVertex(double dX, double dY, unsigned char uKind) noexcept : x(dX), y(dY), kind(uKind) {}

    constexpr bool operator==(CVertex const& o) const noexcept { return kind == o.kind && x == o.x && y == o.y; }
};

class CPath {
public:
    // Replaces the point of a last plain move, so consecutive moves collapse.
    void MoveTo(double dX, double dY);
    // On an empty path a move comes first; after a closed sub-path a move to
    // that sub-path's start.
    void LineTo(double dX, double dY);
    void Bezier2To(double dCX, double dCY, double dX, double dY);
    void Bezier3To(double dC1X, double dC1Y, double dC2X, double dC2Y, double dX, double dY);
    void CloseSubPath();
    // A move, three lines and a closing line, the move marked with
    // CVertex::eRectangleFlag.
    void Rectangle(double dX, double dY, double dWidth, double dHeight);
    void Rectangle(CRect const& rect);

    void Add(CVertex const& vertex);
    // The zero vertex for an index outside the path.
    void GetAt(int iIndex, CVertex& vertex) const noexcept;
    // Indexes outside the path are ignored.
    void Delete(int iIndex);
    void Clear() noexcept;
    int GetCount() const noexcept { return m_vertices.size(); }

    // Vertices iFirst to iLast (-1: the last one), control points included;
    // indexes outside the path add (0, 0). (0, 0, 0, 0) when iLast < iFirst.
    void GetBBox(CRect& rect, int iFirst = 0, int iLast = -1) const noexcept;
    // All vertices mapped by the matrix; (0, 0, 0, 0) for an empty path.
    void GetBBox(CRect& rect, CTransformMatrix const& matrix) const noexcept;

    bool operator==(CPath const& other) const noexcept;

private:
    // The start of the sub-path closed by the last vertex.
    CVertex const& SubPathStart() const noexcept;
    void StartSegment(double dX, double dY);

    CBasicArray<CVertex> m_vertices;
};

// A quadrilateral of four corners in path order and its axis-parallel hull.
// The tests assume convex corners in counter-clockwise order (y up), which
// FixQuad and CreateRect establish.
class CQuadPoints {
public:
    // Results of CalculateTopology.
    enum TTopology {
        eTopologyClockwise = 0,
        eTopologyCounterClockwise = 1,
        eTopologyCrossed23And41 = 2, // edges p2-p3 and p4-p1 intersect
        eTopologyCrossed12And34 = 3, // edges p1-p2 and p3-p4 intersect
        eTopologyConcave = 4,
        eTopologyDegenerate = 5,
    };

    CPoint p1;
    CPoint p2;
    CPoint p3;
    CPoint p4;
    CRect hull;

    CQuadPoints() noexcept = default;
    explicit CQuadPoints(CRect const& rect) noexcept { Set(rect); }
    CQuadPoints(CRect const& rect, CTransformMatrix const& matrix) noexcept { Set(rect, matrix); }
    CQuadPoints(CPoint const& q1, CPoint const& q2, CPoint const& q3, CPoint const& q4) noexcept
    {
        Set(q1, q2, q3, q4);
    }

    // Corners (left, bottom), (right, bottom), (right, top), (left, top);
    // the hull is the rectangle as given.
    void Set(CRect const& rect) noexcept;
    void Set(CRect const& rect, CTransformMatrix const& matrix) noexcept;
    void Set(CPoint const& q1, CPoint const& q2, CPoint const& q3, CPoint const& q4) noexcept;

    // The points in convex counter-clockwise order, or nothing when no order
    // of them is convex.
    static std::optional<CQuadPoints> CreateRect(CPoint const& q1, CPoint const& q2, CPoint const& q3,
                                                 CPoint const& q4) noexcept;

    void SetHull() noexcept;
    void Transform(CTransformMatrix const& matrix) noexcept;

    TTopology CalculateTopology() const noexcept;
    // Reorders into convex counter-clockwise corners; false (unchanged) for
    // concave and degenerate shapes.
    bool FixQuad() noexcept;
    void ReverseOrientation() noexcept;
    // An axis-parallel parallelogram, compared exactly.
    bool IsRect() const noexcept;
    double GetArea() const noexcept;
    // Snaps the corners outward to whole numbers.
    void Inflate() noexcept;

    // The edge test only: the caller tests the hull first.
    bool OnContains(CPoint const& point, double dTolerance) const noexcept;
    bool OnContains(CQuadPoints const& other, double dTolerance) const noexcept;
    // False when an edge of either quadrilateral separates them.
    bool OnIntersects(CQuadPoints const& other) const noexcept;
    // 0 inside.
    double DistanceFrom(CPoint const& point) const noexcept;

private:
    CPoint const& Corner(int i) const noexcept;
    // True when all four corners of other lie outside edge i of this.
    bool EdgeSeparates(int i, CQuadPoints const& other) const noexcept;
};

} // namespace RUV
