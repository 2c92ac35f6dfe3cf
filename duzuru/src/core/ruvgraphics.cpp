/*
 * Does the plane geometry for drawing: affine matrices, paths stored as flat vertex lists, and
 * four-cornered areas. A matrix maps x to a*x + c*y + e and y to b*x + d*y + f, and its editing
 * methods put the new step before the existing mapping. Path operations add the moves that a
 * sub-path needs, so a vertex's meaning depends on its kind, its flags and the vertices before it.
 * Quads carry a bounding hull that must follow their corners; their containment, overlap and
 * distance tests also expect convex corners in counterclockwise order, which FixQuad establishes
 * where it can.
 */
#include <duzuru/core/ruvgraphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace RUV {

namespace {

constexpr double kSingular = 1e-15;
// Boxes start inside out, with left at 1e15 and right at -1e15, so the first point sets all four
// sides. This holds for coordinates within that range.
constexpr double kBoxStart = 1e15;

int NormalizeDegrees(int iDegrees) noexcept
{
    // The remainder takes the sign of the dividend, so -90 stays -90 and needs the added turn to
    // become 270; 450 gives 90.
    int const r = iDegrees % 360;
    return r < 0 ? r + 360 : r;
}

double Cross(double ux, double uy, double vx, double vy) noexcept
{
    // Positive when v lies counterclockwise of u with y pointing up: (1, 0) and (0, 1) give 1. The
    // quad code reads sides and turns from this sign.
    return ux * vy - uy * vx;
}

void Extend(CRect& box, double x, double y) noexcept
{
    // Left and right are tested independently, because on an inside-out box one point has to set
    // both. A NaN fails each comparison and leaves the box as it is.
    if (x < box.left)
        box.left = x;
    if (x > box.right)
        box.right = x;
    if (y < box.bottom)
        box.bottom = y;
    if (y > box.top)
        box.top = y;
}

// The pixel grid position of a coordinate: shifted by 32768 and truncated,
// which rounds down above -32768. Clamped, so huge values cannot overflow.
int64_t GridCoordinate(double v) noexcept
{
    // Truncating alone would put -0.25 and 0.25 in the same cell; shifted, they land in 32767 and
    // 32768. A NaN passes both limit checks, so the caller must rule it out before the cast.
    double const shifted = v + 32768.0;
    constexpr double kLimit = 2147483647.0;
    if (shifted >= kLimit)
        return static_cast<int64_t>(kLimit);
    if (shifted <= -kLimit)
        return -static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(shifted);
}

int ClampToInt(int64_t v) noexcept
{
    // Two clamped grid positions can lie 4294967294 apart, more than an int holds. There is no
    // lower check because the callers pass values of at least 1.
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

int64_t Abs64(int64_t v) noexcept
{
    return v < 0 ? -v : v;
}

} // namespace

// ---------------------------------------------------------------------------
// CPoint, CRect

double CPoint::Distance(CPoint const& other) const noexcept
{
    return std::hypot(other.x - x, other.y - y);
}

void CRect::Normalize() noexcept
{
    if (left > right)
        std::swap(left, right);
    if (bottom > top)
        std::swap(bottom, top);
}

// ---------------------------------------------------------------------------
// CTransformMatrix

CTransformMatrix::CTransformMatrix(int iDegrees, CRect const& rect) noexcept
{
    // Turns clockwise and shifts the result back towards the origin. For a rectangle from (0, 0)
    // to (200, 100), 90 degrees maps (x, y) to (y, 200 - x), so the corner (200, 0) lands on (0,
    // 0) and the new box is 100 wide and 200 high.
    switch (NormalizeDegrees(iDegrees)) {
    case 90:
        *this = CTransformMatrix(0, -1, 1, 0, 0, rect.right);
        break;
    case 180:
        *this = CTransformMatrix(-1, 0, 0, -1, rect.right, rect.top);
        break;
    case 270:
        *this = CTransformMatrix(0, 1, -1, 0, rect.top, 0);
        break;
    default:
        break;
    }
}

bool CTransformMatrix::IsIdentity() const noexcept
{
    return a == 1.0 && b == 0.0 && c == 0.0 && d == 1.0 && e == 0.0 && f == 0.0;
}

bool CTransformMatrix::IsValid() const noexcept
{
    // A NaN among a to d makes the comparison false, so the first test rejects it too.
    return std::fabs(a * d - b * c) > kSingular && !std::isnan(e + f);
}

bool CTransformMatrix::IsSimple() const noexcept
{
    bool const aZero = std::fabs(a) < kSingular;
    bool const bZero = std::fabs(b) < kSingular;
    bool const cZero = std::fabs(c) < kSingular;
    bool const dZero = std::fabs(d) < kSingular;
    // Accepts just the two patterns that keep horizontal and vertical lines parallel to the axes:
    // plain scaling or mirroring, and the same with x and y exchanged.
    return (!aZero && bZero && cZero && !dZero) || (aZero && !bZero && !cZero && dZero);
}

void CTransformMatrix::Transform(CPoint& point) const noexcept
{
    double const x = point.x;
    double const y = point.y;
    point.x = a * x + c * y + e;
    point.y = b * x + d * y + f;
}

void CTransformMatrix::Transform(CPoint* pPoints, unsigned long nCount) const noexcept
{
    int32_t const n = static_cast<int32_t>(nCount);
    if (pPoints == nullptr)
        return;
    for (int32_t i = 0; i < n; ++i)
        Transform(pPoints[i]);
}

void CTransformMatrix::Transform(CRect& rect) const noexcept
{
    // An identity leaves even an unnormalized rectangle untouched. Otherwise the result is the box
    // around the four mapped corners, so a unit square turned by 45 degrees grows to about 1.41 on
    // each side.
    if (IsIdentity())
        return;
    CPoint corners[4] = {{rect.left, rect.bottom}, {rect.right, rect.bottom}, {rect.right, rect.top}, {rect.left, rect.top}};
    Transform(corners, 4);
    rect = CRect(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    for (CPoint const& p : corners)
        Extend(rect, p.x, p.y);
}

void CTransformMatrix::Translate(double dX, double dY) noexcept
{
    // The shift is in coordinates before the mapping, so it passes through a to d first: on a
    // matrix that scales by 2, Translate(10, 0) adds 20 to e.
    e += dX * a + dY * c;
    f += dX * b + dY * d;
}

void CTransformMatrix::Scale(double dX, double dY) noexcept
{
    a *= dX;
    b *= dX;
    c *= dY;
    d *= dY;
}

void CTransformMatrix::Rotate(double dAngle) noexcept
{
    double const cs = std::cos(dAngle);
    double const sn = std::sin(dAngle);
    double const na = cs * a + sn * c;
    double const nb = cs * b + sn * d;
    double const nc = -sn * a + cs * c;
    double const nd = -sn * b + cs * d;
    a = na;
    b = nb;
    c = nc;
    d = nd;
}

void CTransformMatrix::Rotate(int iDegrees) noexcept
{
    double const oa = a, ob = b, oc = c, od = d;
    // Quarter turns only exchange and negate entries, so four of them restore the exact matrix,
    // which sine and cosine rounding would not ensure. Other angles go to the overload taking
    // radians.
    switch (NormalizeDegrees(iDegrees)) {
    case 0:
        break;
    case 90:
        a = oc;
        b = od;
        c = -oa;
        d = -ob;
        break;
    case 180:
        a = -oa;
        b = -ob;
        c = -oc;
        d = -od;
        break;
    case 270:
        a = -oc;
        b = -od;
        c = oa;
        d = ob;
        break;
    default:
        Rotate(NormalizeDegrees(iDegrees) * std::numbers::pi / 180.0);
        break;
    }
}

void CTransformMatrix::Skew(double dAlpha, double dBeta) noexcept
{
    double const ta = std::tan(dAlpha);
    double const tb = std::tan(dBeta);
    // Both new rows mix the old ones, so the old values are saved first. Starting from identity,
    // an alpha of 45 degrees sets b to 1 and a beta of 45 degrees sets c to 1.
    double const oa = a, ob = b, oc = c, od = d;
    c = tb * oa + oc;
    d = tb * ob + od;
    a = ta * oc + oa;
    b = ta * od + ob;
}

void CTransformMatrix::Concatenate(CTransformMatrix const& n) noexcept
{
    LeftMultiply(n);
}

void CTransformMatrix::LeftMultiply(CTransformMatrix const& n) noexcept
{
    // Points pass through n first and the old mapping second. If the old matrix scales by 2 and n
    // shifts by (10, 0), e becomes 20; RightMultiply, which applies n last, gives 10.
    CTransformMatrix const m = *this;
    a = n.a * m.a + n.b * m.c;
    b = n.a * m.b + n.b * m.d;
    c = n.c * m.a + n.d * m.c;
    d = n.c * m.b + n.d * m.d;
    e = n.e * m.a + n.f * m.c + m.e;
    f = n.e * m.b + n.f * m.d + m.f;
}

void CTransformMatrix::RightMultiply(CTransformMatrix const& n) noexcept
{
    CTransformMatrix const m = *this;
    a = m.a * n.a + m.b * n.c;
    b = m.a * n.b + m.b * n.d;
    c = m.c * n.a + m.d * n.c;
    d = m.c * n.b + m.d * n.d;
    e = m.e * n.a + m.f * n.c + n.e;
    f = m.e * n.b + m.f * n.d + n.f;
}

bool CTransformMatrix::Invert() noexcept
{
    double const det = a * d - b * c;
    // A NaN or infinite determinant would fill the matrix with NaN.
    if (!std::isfinite(det) || std::fabs(det) <= kSingular)
        return false;
    // Past this point the inverse exists; on failure the matrix is unchanged. Scaling by 2 with e
    // = 10 has determinant 4 and inverts to a = 0.5 and e = -5.
    CTransformMatrix const m = *this;
    a = m.d / det;
    b = -m.b / det;
    c = -m.c / det;
    d = m.a / det;
    e = (m.c * m.f - m.d * m.e) / det;
    f = (m.b * m.e - m.a * m.f) / det;
    return true;
}

bool CTransformMatrix::GetBitmapDimensions(CRect const& rect, int& iWidth, int& iHeight) const noexcept
{
    CPoint p00(rect.left, rect.bottom);
    CPoint p10(rect.right, rect.bottom);
    CPoint p01(rect.left, rect.top);
    Transform(p00);
    Transform(p10);
    Transform(p01);
    for (double v : {p00.x, p00.y, p10.x, p10.y, p01.x, p01.y}) {
        if (std::isnan(v)) {
            iWidth = 1;
            iHeight = 1;
            return false;
        }
    }
    int64_t const x00 = GridCoordinate(p00.x), y00 = GridCoordinate(p00.y);
    int64_t const x10 = GridCoordinate(p10.x), y10 = GridCoordinate(p10.y);
    int64_t const x01 = GridCoordinate(p01.x), y01 = GridCoordinate(p01.y);
    // Width follows the mapped bottom edge and height the mapped left edge, each by its larger
    // grid extent, not its true length. A 100 by 50 rectangle at the origin under identity gives
    // 101 by 51, since both end cells count.
    iWidth = ClampToInt(std::max(Abs64(x10 - x00), Abs64(y10 - y00)) + 1);
    iHeight = ClampToInt(std::max(Abs64(x01 - x00), Abs64(y01 - y00)) + 1);
    bool bOk = true;
    if (iWidth == 0) {
        iWidth = 1;
        bOk = false;
    }
    if (iHeight == 0)
        iHeight = 1;
    return bOk;
}

CTransformMatrix::TOrientation CTransformMatrix::GetOrientation() const noexcept
{
    // When b outweighs d, the axes are exchanged and the signs of b and c decide; otherwise those
    // of a and d do. The matrix (0, -1, 1, 0) has b < 0 and c > 0 and yields eOrientationRotate90.
    if (std::fabs(b) > std::fabs(d)) {
        if (b < 0)
            return c < 0 ? eOrientationTranspose : eOrientationRotate90;
        return c < 0 ? eOrientationRotate270 : eOrientationTransverse;
    }
    if (a < 0)
        return d < 0 ? eOrientationRotate180 : eOrientationMirrorHorizontal;
    return d < 0 ? eOrientationMirrorVertical : eOrientationNormal;
}

void CTransformMatrix::SetOrientation(TOrientation eOrientation) noexcept
{
    // Each entry maps the unit square onto itself: the last two numbers bring it back after a
    // mirror or turn. Values outside 1 to 8 fall back to identity.
    static constexpr CTransformMatrix kTable[8] = {
        {1, 0, 0, 1, 0, 0},  {-1, 0, 0, 1, 1, 0}, {-1, 0, 0, -1, 1, 1}, {1, 0, 0, -1, 0, 1},
        {0, -1, -1, 0, 1, 1}, {0, -1, 1, 0, 0, 1}, {0, 1, 1, 0, 0, 0},   {0, 1, -1, 0, 1, 0},
    };
    int const v = static_cast<int>(eOrientation);
    *this = (v < 2 || v > 8) ? Identity : kTable[v - 1];
}

double CTransformMatrix::GetXSkew() const noexcept
{
    // Finds the direction of the mapped x axis: an angle in the first quadrant, then adjusted by
    // the signs of b and a. For a = b = -1 it goes from 45 to -45 to 225 degrees, so results can
    // exceed 180.
    double t = std::fabs(a) > 1e-6 ? std::atan(std::fabs(b) / std::fabs(a)) : std::numbers::pi / 2;
    if (b < 0)
        t = -t;
    if (a < 0)
        t = std::numbers::pi - t;
    return t;
}

double CTransformMatrix::GetYSkew() const noexcept
{
    double t = std::fabs(d) > 1e-6 ? std::atan(std::fabs(c) / std::fabs(d)) : std::numbers::pi / 2;
    if (c < 0)
        t = -t;
    if (d < 0)
        t = std::numbers::pi - t;
    return t;
}

double CTransformMatrix::GetRotation() const noexcept
{
    double psi = std::fabs(d) > 1e-6 ? std::atan(std::fabs(c) / std::fabs(d)) : std::numbers::pi / 2;
    // The sign is opposite to GetYSkew's, so that a counterclockwise turn counts as positive for
    // both axes. A 30 degree turn gives 30 and 30, and their mean is the rotation.
    if (c >= 0)
        psi = -psi;
    if (d < 0)
        psi = std::numbers::pi - psi;
    return (GetXSkew() + psi) / 2;
}

bool CTransformMatrix::GetRotationAndSkew(double& dRotation, double& dXSkew, double& dYSkew) const noexcept
{
    double const tx = GetXSkew();
    double const ty = GetYSkew();
    // The two skews are measured in opposite senses, so a 30 degree turn shows as 30 and -30 and
    // is reported as pure rotation. A half turn gives pi for both, which the second test catches.
    if (tx == -ty || (std::fabs(tx) == std::numbers::pi && std::fabs(ty) == std::numbers::pi)) {
        dRotation = tx;
        dXSkew = 0;
        dYSkew = 0;
    } else {
        dRotation = 0;
        dXSkew = tx;
        dYSkew = ty;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CPath

CVertex const& CPath::SubPathStart() const noexcept
{
    for (int i = m_vertices.size() - 1; i >= 0; --i)
        if ((m_vertices[i].kind & CVertex::eKindMask) == CVertex::eMoveTo)
            return m_vertices[i];
    // A path built with Add need not start with a move: its first vertex
    // starts the sub-path then.
    return m_vertices[0];
}

// The move that a drawing operation needs before its first vertex.
void CPath::StartSegment(double dX, double dY)
{
    int const n = m_vertices.size();
    if (n == 0) {
        // The first point given also becomes the start, so a LineTo on an empty path yields a move
        // and a line of zero length.
        m_vertices.push_back(CVertex(dX, dY, CVertex::eMoveTo));
    } else if (m_vertices[n - 1].kind & CVertex::eCloseFlag) {
        // After a close, drawing continues from the start of the closed sub-path, which needs a
        // move of its own. The new vertex takes its values from start before push_back can move
        // the storage behind that reference.
        CVertex const& start = SubPathStart();
        m_vertices.push_back(CVertex(start.x, start.y, CVertex::eMoveTo));
    }
}

void CPath::MoveTo(double dX, double dY)
{
    int const n = m_vertices.size();
    // Successive moves collapse into one: MoveTo(1, 1) then MoveTo(5, 5) leaves a single vertex at
    // (5, 5).
    if (n > 0 && (m_vertices[n - 1].kind & ~CVertex::eRectangleFlag) == CVertex::eMoveTo) {
        // A rectangle's move without its lines is a plain move now.
        m_vertices[n - 1] = CVertex(dX, dY, CVertex::eMoveTo);
        return;
    }
    m_vertices.push_back(CVertex(dX, dY, CVertex::eMoveTo));
}

void CPath::LineTo(double dX, double dY)
{
    StartSegment(dX, dY);
    m_vertices.push_back(CVertex(dX, dY, CVertex::eLineTo));
}

void CPath::Bezier2To(double dCX, double dCY, double dX, double dY)
{
    StartSegment(dCX, dCY);
    // Control point and end point carry the same kind, so only their order tells them apart; a
    // reader must take eBezier2 vertices in pairs and eBezier3 vertices in threes.
    m_vertices.push_back(CVertex(dCX, dCY, CVertex::eBezier2));
    m_vertices.push_back(CVertex(dX, dY, CVertex::eBezier2));
}

void CPath::Bezier3To(double dC1X, double dC1Y, double dC2X, double dC2Y, double dX, double dY)
{
    StartSegment(dC1X, dC1Y);
    m_vertices.push_back(CVertex(dC1X, dC1Y, CVertex::eBezier3));
    m_vertices.push_back(CVertex(dC2X, dC2Y, CVertex::eBezier3));
    m_vertices.push_back(CVertex(dX, dY, CVertex::eBezier3));
}

void CPath::CloseSubPath()
{
    int const n = m_vertices.size();
    if (n == 0)
        return;
    CVertex& last = m_vertices[n - 1];
    // The close flag goes on a drawn vertex, so a sub-path holding just its move first gets a line
    // of zero length to carry it.
    if ((last.kind & ~CVertex::eRectangleFlag) == CVertex::eMoveTo) {
        CVertex const closing(last.x, last.y, CVertex::eLineTo | CVertex::eCloseFlag);
        m_vertices.push_back(closing);
        return;
    }
    last.kind |= CVertex::eCloseFlag;
}

void CPath::Rectangle(double dX, double dY, double dWidth, double dHeight)
{
    MoveTo(dX, dY);
    // The flag is set after MoveTo, which writes a plain kind and may have replaced an earlier
    // move. Rectangle(10, 20, 30, 40) stores (10, 20), (40, 20), (40, 60) and (10, 60), the last
    // one closed.
    m_vertices[m_vertices.size() - 1].kind = CVertex::eMoveTo | CVertex::eRectangleFlag;
    LineTo(dX + dWidth, dY);
    LineTo(dX + dWidth, dY + dHeight);
    LineTo(dX, dY + dHeight);
    CloseSubPath();
}

void CPath::Rectangle(CRect const& rect)
{
    MoveTo(rect.left, rect.bottom);
    m_vertices[m_vertices.size() - 1].kind = CVertex::eMoveTo | CVertex::eRectangleFlag;
    LineTo(rect.right, rect.bottom);
    LineTo(rect.right, rect.top);
    LineTo(rect.left, rect.top);
    CloseSubPath();
}

void CPath::Add(CVertex const& vertex)
{
    m_vertices.push_back(vertex);
}

void CPath::GetAt(int iIndex, CVertex& vertex) const noexcept
{
    vertex = m_vertices[iIndex];
}

void CPath::Delete(int iIndex)
{
    m_vertices.Delete(iIndex);
}

void CPath::Clear() noexcept
{
    m_vertices.Clear();
}

void CPath::GetBBox(CRect& rect, int iFirst, int iLast) const noexcept
{
    int const n = m_vertices.size();
    // -1 selects everything up to the last vertex. On an empty path it stays -1, which is below a
    // first index of 0 and gives the default rectangle. Control points count too, so the box can
    // be larger than the curve.
    if (iLast == -1)
        iLast = n - 1;
    if (iLast < iFirst) {
        rect = CRect();
        return;
    }
    rect = CRect(kBoxStart, kBoxStart, -kBoxStart, -kBoxStart);
    // Indexes outside the path all read the zero vertex: add it once rather
    // than walking a range that may span the whole int range.
    if (iFirst < 0 || iLast >= n)
        Extend(rect, 0.0, 0.0);
    int const from = std::max(iFirst, 0);
    int const to = std::min(iLast, n - 1);
    for (int i = from; i <= to; ++i)
        Extend(rect, m_vertices[i].x, m_vertices[i].y);
}

void CPath::GetBBox(CRect& rect, CTransformMatrix const& matrix) const noexcept
{
    if (m_vertices.size() == 0) {
        rect = CRect();
        return;
    }
    rect = CRect(kBoxStart, kBoxStart, -kBoxStart, -kBoxStart);
    for (CVertex const& v : m_vertices) {
        CPoint p(v.x, v.y);
        // Mapping each vertex gives a tighter box under rotation than mapping the finished box
        // would.
        matrix.Transform(p);
        Extend(rect, p.x, p.y);
    }
}

bool CPath::operator==(CPath const& other) const noexcept
{
    int const n = m_vertices.size();
    if (n != other.m_vertices.size())
        return false;
    for (int i = 0; i < n; ++i)
        if (!(m_vertices[i] == other.m_vertices[i]))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// CQuadPoints

CPoint const& CQuadPoints::Corner(int i) const noexcept
{
    // The index wraps, so callers use i + 1 for the next corner and i + 3 for the previous one.
    switch (i & 3) {
    case 0:
        return p1;
    case 1:
        return p2;
    case 2:
        return p3;
    default:
        return p4;
    }
}

void CQuadPoints::Set(CRect const& rect) noexcept
{
    p1 = CPoint(rect.left, rect.bottom);
    p2 = CPoint(rect.right, rect.bottom);
    p3 = CPoint(rect.right, rect.top);
    p4 = CPoint(rect.left, rect.top);
    // The hull is copied, not computed, so the rectangle must already be normalized for later hull
    // tests to hold.
    hull = rect;
}

void CQuadPoints::Set(CRect const& rect, CTransformMatrix const& matrix) noexcept
{
    Set(rect);
    Transform(matrix);
}

void CQuadPoints::Set(CPoint const& q1, CPoint const& q2, CPoint const& q3, CPoint const& q4) noexcept
{
    p1 = q1;
    p2 = q2;
    p3 = q3;
    p4 = q4;
    SetHull();
}

std::optional<CQuadPoints> CQuadPoints::CreateRect(CPoint const& q1, CPoint const& q2, CPoint const& q3,
                                                   CPoint const& q4) noexcept
{
    // Accepts every quad that FixQuad can put in order, not just rectangles; degenerate and
    // concave ones give no value.
    CQuadPoints quad(q1, q2, q3, q4);
    if (!quad.FixQuad())
        return std::nullopt;
    return quad;
}

void CQuadPoints::SetHull() noexcept
{
    hull = CRect(p1.x, p1.y, p1.x, p1.y);
    Extend(hull, p2.x, p2.y);
    Extend(hull, p3.x, p3.y);
    Extend(hull, p4.x, p4.y);
}

void CQuadPoints::Transform(CTransformMatrix const& matrix) noexcept
{
    matrix.Transform(p1);
    matrix.Transform(p2);
    matrix.Transform(p3);
    matrix.Transform(p4);
    SetHull();
}

CQuadPoints::TTopology CQuadPoints::CalculateTopology() const noexcept
{
    double turn[4];
    for (int i = 0; i < 4; ++i) {
        CPoint const& p = Corner(i);
        CPoint const& next = Corner(i + 1);
        CPoint const& prev = Corner(i + 3);
        // Positive where the outline turns left at this corner. The unit square taken from (0, 0)
        // through (1, 0) gives 1 four times, hence counterclockwise.
        turn[i] = Cross(next.x - p.x, next.y - p.y, prev.x - p.x, prev.y - p.y);
    }
    for (int i : {1, 2, 3, 0})
        if (turn[i] > -1e-6 && turn[i] < 1e-6)
            return eTopologyDegenerate;
    int positive = 0;
    for (double t : turn)
        if (t > 0)
            ++positive;
    // One or three left turns mean a dent. With two, the outline crosses itself, and corners
    // joined by an uncrossed edge turn the same way: if corners 2 and 3 agree, the crossing edges
    // are 12 and 34.
    switch (positive) {
    case 0:
        return eTopologyClockwise;
    case 4:
        return eTopologyCounterClockwise;
    case 2:
        return ((turn[1] > 0) != (turn[2] > 0)) ? eTopologyCrossed23And41 : eTopologyCrossed12And34;
    default:
        return eTopologyConcave;
    }
}

bool CQuadPoints::FixQuad() noexcept
{
    CPoint const q1 = p1, q2 = p2, q3 = p3, q4 = p4;
    switch (CalculateTopology()) {
    case eTopologyCounterClockwise:
        return true;
    case eTopologyClockwise:
        ReverseOrientation();
        return true;
    case eTopologyCrossed12And34:
        // The sign of the turn picks the reordering that ends counterclockwise. (0, 0), (1, 1),
        // (1, 0), (0, 1) gives 1, so corners 2 and 3 are exchanged and the unit square results.
        // The four points stay the same, so the hull needs no update.
        if (Cross(q2.x - q3.x, q2.y - q3.y, q1.x - q3.x, q1.y - q3.y) < 0) {
            p1 = q4, p2 = q2, p3 = q3, p4 = q1;
        } else {
            p1 = q1, p2 = q3, p3 = q2, p4 = q4;
        }
        return true;
    case eTopologyCrossed23And41:
        if (Cross(q2.x - q4.x, q2.y - q4.y, q3.x - q4.x, q3.y - q4.y) < 0) {
            p1 = q1, p2 = q2, p3 = q4, p4 = q3;
        } else {
            p1 = q3, p2 = q4, p3 = q2, p4 = q1;
        }
        return true;
    default:
        return false;
    }
}

void CQuadPoints::ReverseOrientation() noexcept
{
    std::swap(p1, p4);
    std::swap(p2, p3);
}

bool CQuadPoints::IsRect() const noexcept
{
    // Comparisons are exact: a turned rectangle, or one that rounding has tilted slightly, is not
    // a rectangle here and takes the general path in Inflate and DistanceFrom.
    bool const parallelogram = p2.x - p1.x == p3.x - p4.x && p2.y - p1.y == p3.y - p4.y &&
                               p3.x - p2.x == p4.x - p1.x && p3.y - p2.y == p4.y - p1.y;
    if (!parallelogram)
        return false;
    return (p2.x == p1.x && p3.y == p2.y) || (p2.y == p1.y && p3.x == p2.x);
}

double CQuadPoints::GetArea() const noexcept
{
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        CPoint const& p = Corner(i);
        CPoint const& q = Corner(i + 1);
        // Sums twice the signed area over the edges. A 3 by 2 rectangle adds up to 12 or -12
        // depending on its direction, and both give 6.
        sum += p.x * q.y - q.x * p.y;
    }
    return std::fabs(sum) / 2;
}

void CQuadPoints::Inflate() noexcept
{
    if (IsRect()) {
        CRect const r(std::floor(hull.left), std::floor(hull.bottom), std::ceil(hull.right), std::ceil(hull.top));
        Set(r);
        return;
    }
    // Coordinates on the hull round outwards and the rest to the nearest integer. Exact comparison
    // works because the hull was taken from these same corners; it must stay unchanged until all
    // four are snapped.
    auto snap = [](double v, double lo, double hi) {
        if (v == lo)
            return std::floor(v);
        if (v == hi)
            return std::ceil(v);
        return std::round(v);
    };
    for (CPoint* p : {&p1, &p2, &p3, &p4}) {
        p->x = snap(p->x, hull.left, hull.right);
        p->y = snap(p->y, hull.bottom, hull.top);
    }
    SetHull();
}

bool CQuadPoints::OnContains(CPoint const& point, double dTolerance) const noexcept
{
    double const m = std::max(dTolerance, 1e-5);
    for (int i = 0; i < 4; ++i) {
        CPoint const& s = Corner(i);
        CPoint const& t = Corner(i + 1);
        double const dx = t.x - s.x;
        double const dy = t.y - s.y;
        // Only sloped edges are tested here. Nearly horizontal or vertical ones are left to a hull
        // check, which the overload for quads makes before calling this.
        if (!(std::fabs(dx) > m && std::fabs(dy) > m))
            continue;
        double const k = dy / dx;
        auto line = [&](double x) { return s.y + k * (x - s.x); };
        if (dx > 0) {
            // In counterclockwise order an edge running right bounds the area from below. The
            // tolerance lowers the limit in both directions: for an edge along y = x, the point
            // (3, 2) fails with tolerance 0, but with 0.5 the limit drops to 2 and it passes.
            double const v = line(k > 0 ? point.x - dTolerance : point.x + dTolerance);
            if (v - dTolerance > point.y)
                return false;
        } else {
            double const v = line(k > 0 ? point.x + dTolerance : point.x - dTolerance);
            if (!(v + dTolerance > point.y))
                return false;
        }
    }
    return true;
}

bool CQuadPoints::OnContains(CQuadPoints const& other, double dTolerance) const noexcept
{
    for (int i = 0; i < 4; ++i) {
        CPoint const& p = other.Corner(i);
        bool const inHull = p.x >= hull.left - dTolerance && p.x <= hull.right + dTolerance &&
                            p.y >= hull.bottom - dTolerance && p.y <= hull.top + dTolerance;
        // All four corners being inside is enough only because this quad is convex.
        if (!inHull || !OnContains(p, dTolerance))
            return false;
    }
    return true;
}

bool CQuadPoints::EdgeSeparates(int i, CQuadPoints const& other) const noexcept
{
    CPoint const& s = Corner(i);
    CPoint const& t = Corner(i + 1);
    double const dx = t.x - s.x;
    double const dy = t.y - s.y;
    auto all = [&](auto outside) {
        for (int j = 0; j < 4; ++j)
            if (!outside(other.Corner(j)))
                return false;
        return true;
    };
    if (std::fabs(dx) < 1e-5) {
        // The hull tells a left edge from a right one. Touching the left edge doesn't count as
        // outside but touching the right one does, so boxes spanning 0 to 1 and 1 to 2 in x are
        // separate.
        if (std::fabs(s.x - hull.left) <= 1e-5)
            return all([&](CPoint const& p) { return p.x < s.x; });
        return all([&](CPoint const& p) { return p.x >= s.x; });
    }
    if (std::fabs(dy) < 1e-5) {
        if (std::fabs(s.y - hull.bottom) <= 1e-5)
            return all([&](CPoint const& p) { return p.y < s.y; });
        return all([&](CPoint const& p) { return p.y >= s.y; });
    }
    double const k = dy / dx;
    auto line = [&](double x) { return s.y + k * (x - s.x); };
    if (dx > 0)
        return all([&](CPoint const& p) { return p.y < line(p.x); });
    return all([&](CPoint const& p) { return p.y >= line(p.x); });
}

bool CQuadPoints::OnIntersects(CQuadPoints const& other) const noexcept
{
    for (int i = 0; i < 4; ++i)
        if (EdgeSeparates(i, other))
            return false;
    // The other quad's edges need their own pass, since a gap between two convex quads may lie
    // along an edge of just one of them.
    for (int i = 0; i < 4; ++i)
        if (other.EdgeSeparates(i, *this))
            return false;
    return true;
}

double CQuadPoints::DistanceFrom(CPoint const& point) const noexcept
{
    if (IsRect()) {
        // The hull is the rectangle, whichever corner comes first.
        double const dx = point.x < hull.left ? hull.left - point.x : (point.x > hull.right ? point.x - hull.right : 0.0);
        double const dy = point.y < hull.bottom ? hull.bottom - point.y : (point.y > hull.top ? point.y - hull.top : 0.0);
        if (dx == 0.0)
            return dy;
        if (dy == 0.0)
            return dx;
        return std::hypot(dx, dy);
    }
    double best = std::numeric_limits<double>::infinity();
    bool found = false;
    for (int i = 0; i < 4; ++i) {
        CPoint const& s = Corner(i);
        CPoint const& t = Corner(i + 1);
        double const ex = t.x - s.x;
        double const ey = t.y - s.y;
        double const px = point.x - s.x;
        double const py = point.y - s.y;
        // A negative product means the point is on the outer side of this edge. A point inside
        // finds no such edge and gets distance 0.
        if (!(Cross(ex, ey, px, py) < 0))
            continue;
        found = true;
        // Nearest point of the edge segment: the foot of the perpendicular
        // when it falls on the edge, else the nearer end corner.
        double const len2 = ex * ex + ey * ey;
        double const proj = ex * px + ey * py;
        double dist2;
        // The projection is scaled by the squared length, so it falls on the edge between 0 and
        // len2. For an edge from (0, 0) to (3, 4) and the point (5, 0) it is 15 of 25, and the
        // squared distance is 400 / 25 = 16.
        if (len2 > 0 && proj > 0 && proj < len2) {
            double const cr = Cross(ex, ey, px, py);
            dist2 = cr * cr / len2;
        } else {
            double const qx = point.x - t.x;
            double const qy = point.y - t.y;
            dist2 = std::min(px * px + py * py, qx * qx + qy * qy);
        }
        best = std::min(best, dist2);
    }
    return found ? std::sqrt(best) : 0.0;
}

} // namespace RUV
