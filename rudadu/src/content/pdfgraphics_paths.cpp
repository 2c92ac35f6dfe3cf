// CPath: building, measuring and replaying paths held as points with kind bytes.
#include <rudadu/content/pdfgraphics_path.h>

#include <rudadu/content/pdfcontentgen.h>
#include <rudadu/syntax/pdfserializer.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace PDF {

// Stores a path as two parallel arrays, one of points and one of kind bytes. The shape builders
// call Reserve, which grows both arrays through Allocate, and then append moves, lines and curves;
// a close is a flag on the last point, not a point of its own. Generate and AppendContent walk the
// arrays in order and turn them back into calls or content text, with IsRectangleAt deciding for
// both whether four points go out as one rectangle. Growing by realloc and copying by memcpy need
// a point type that is trivially copyable.
static_assert(sizeof(CPoint) == 16 && std::is_trivially_copyable_v<CPoint>);

CGraphicsResource::~CGraphicsResource() = default;

namespace {

// The capacity a request for n points gets.
int32_t PathCapacity(int32_t n) noexcept
{
    if (n < 32)
        return 32;
    // Doubling from 64 serves 32 to 2047 points: 100 gets 128.
    if (n < 2048) {
        int32_t c = 64;
        while (c < n)
            c *= 2;
        return c;
    }
    // From 2048 on, the capacity is the next multiple of 4096 above n, so 5000 gets 8192. The sum
    // is done in 64 bits because n + 4096 could overflow, and the cap can give less than n, which
    // Allocate turns into a failure.
    int64_t const c = (static_cast<int64_t>(n) + 4096) / 4096 * 4096;
    return c > CPath::c_nMaxPoints ? CPath::c_nMaxPoints : static_cast<int32_t>(c);
}

} // namespace

CPath::CPath(int32_t n)
{
    if (n > 0)
        Allocate(n);
}

CPath::CPath(CPath const& other) : CGraphicsResource(other)
{
    *this = other;
}

CPath& CPath::operator=(CPath const& other)
{
    if (this == &other)
        return *this;
    // The length drops to zero first, so a failed allocation leaves an empty path and not a length
    // without matching points.
    m_nLength = 0;
    if (other.m_nLength > 0 && (other.m_nLength <= m_nCapacity || Allocate(other.m_nLength))) {
        std::memcpy(m_pPoints, other.m_pPoints, sizeof(CPoint) * static_cast<size_t>(other.m_nLength));
        std::memcpy(m_pKinds, other.m_pKinds, static_cast<size_t>(other.m_nLength));
        m_nLength = other.m_nLength;
    }
    m_iFillRule = other.m_iFillRule;
    m_bClosed = other.m_bClosed;
    return *this;
}

CPath::~CPath()
{
    std::free(m_pPoints);
    std::free(m_pKinds);
}

// Makes room for at least n points in total and keeps the stored ones, as realloc does; n of zero
// or less frees both arrays.
bool CPath::Allocate(int32_t n)
{
    if (n <= 0) {
        std::free(m_pPoints);
        std::free(m_pKinds);
        m_pPoints = nullptr;
        m_pKinds = nullptr;
        m_nCapacity = n;
        m_nLength = 0;
        return true;
    }
    int32_t const nCapacity = PathCapacity(n);
    if (nCapacity < n)
        return false;
    auto* pPoints = static_cast<CPoint*>(std::realloc(m_pPoints, sizeof(CPoint) * static_cast<size_t>(nCapacity)));
    if (!pPoints)
        return false;
    // Stored at once, because realloc has already released the old block. If the kinds then fail
    // to grow, m_nCapacity still has its old value, which both arrays cover.
    m_pPoints = pPoints;
    auto* pKinds = static_cast<uint8_t*>(std::realloc(m_pKinds, static_cast<size_t>(nCapacity)));
    if (!pKinds)
        return false; // the points block is larger than needed, which is harmless
    m_pKinds = pKinds;
    m_nCapacity = nCapacity;
    if (m_nLength > nCapacity)
        m_nLength = nCapacity;
    return true;
}

// n is the number of points to add, not the total. The sums are in 64 bits, so they cannot wrap
// before the comparison with the limit.
bool CPath::Reserve(int32_t n)
{
    if (m_nLength < 0)
        m_nLength = 0;
    if (static_cast<int64_t>(m_nLength) + n <= m_nCapacity && m_pPoints && m_pKinds)
        return true;
    if (static_cast<int64_t>(m_nLength) + n > c_nMaxPoints)
        return false;
    return Allocate(m_nLength + n);
}

void CPath::Append(double x, double y, uint8_t kind)
{
    m_pPoints[m_nLength] = CPoint(x, y);
    m_pKinds[m_nLength] = kind;
    ++m_nLength;
}

void CPath::MoveTo(double x, double y)
{
    if (Reserve(1))
        Append(x, y, eMove);
}

void CPath::LineTo(double x, double y)
{
    // Two slots, since a line on an empty path or after a close also stores a move.
    if (!Reserve(2))
        return;
    if (m_nLength == 0) {
        Append(x, y, eMove);
    } else if (m_pKinds[m_nLength - 1] & eClose) {
        // A line after a close starts again where the closed subpath started.
        for (int32_t i = m_nLength - 1; i >= 0; --i) {
            if ((m_pKinds[i] & 3) == 0) {
                CPoint const start = m_pPoints[i];
                Append(start.x, start.y, eMove);
                break;
            }
        }
    }
    Append(x, y, eLine);
}

void CPath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (!Reserve(4))
        return;
    if (m_nLength == 0) {
        Append(x1, y1, eMove);
    } else if (m_pKinds[m_nLength - 1] & eClose) {
        CPoint const last = m_pPoints[m_nLength - 1];
        Append(last.x, last.y, eMove);
    }
    Append(x1, y1, eCurve);
    Append(x2, y2, eCurve);
    Append(x3, y3, eCurve);
}

// The corners run along the width first and the last one carries the close. IsRectangleAt relies
// on this order to recognise them later.
void CPath::Rectangle(double x, double y, double dWidth, double dHeight)
{
    if (!Reserve(4))
        return;
    Append(x, y, eRectangle);
    Append(x + dWidth, y, eRectangle | eLine);
    Append(x + dWidth, y + dHeight, eRectangle | eLine);
    Append(x, y + dHeight, eRectangle | eLine | eClose);
}

void CPath::Rectangle(RUV::CRect const& r)
{
    if (!Reserve(4))
        return;
    Append(r.left, r.bottom, eRectangle);
    Append(r.right, r.bottom, eRectangle | eLine);
    Append(r.right, r.top, eRectangle | eLine);
    Append(r.left, r.top, eRectangle | eLine | eClose);
}

// One move and four quarter curves make 13 points, starting at (cx + r, cy) and passing (cx, cy +
// r). No close flag is set, though the end meets the start.
void CPath::Circle(double cx, double cy, double r)
{
    if (!Reserve(13))
        return;
    double const k = c_dCircleK * r;
    MoveTo(cx + r, cy);
    CurveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    CurveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    CurveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
    CurveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
}

void CPath::Ellipse(double x, double y, double dWidth, double dHeight)
{
    if (!Reserve(13))
        return;
    double const mx = x + dWidth / 2;
    double const my = y + dHeight / 2;
    // These offsets scale the full width and height, whereas Circle scales the radius, so the two
    // constants are not interchangeable.
    double const ox = c_dEllipseK * dWidth;
    double const oy = c_dEllipseK * dHeight;
    double const x2 = x + dWidth;
    double const y2 = y + dHeight;
    MoveTo(x, my);
    CurveTo(x, my - oy, mx - ox, y, mx, y);
    CurveTo(mx + ox, y, x2, my - oy, x2, my);
    CurveTo(x2, my + oy, mx + ox, y2, mx, y2);
    CurveTo(mx - ox, y2, x, my + oy, x, my);
}

// Angles are in radians, and the sign of dEnd - dStart gives the direction. A pie runs from the
// centre out to the arc and is closed. False means a non-finite angle or no room; a box that is
// tiny both ways adds nothing and still gives true.
bool CPath::Arc(double x, double y, double dWidth, double dHeight, double dStart, double dEnd, bool bPie)
{
    // The segment count follows the span: a non-finite angle has none, a huge one
    // would be unbounded.
    if (!std::isfinite(dStart) || !std::isfinite(dEnd))
        return false;
    if (std::fabs(dWidth) < 1e-6 && std::fabs(dHeight) < 1e-6)
        return true;
    double dSpan = dEnd - dStart;
    if (!std::isfinite(dSpan) || std::fabs(dSpan) > c_dMaxArcSpan)
        dSpan = dSpan < 0 ? -c_dMaxArcSpan : c_dMaxArcSpan;
    double const pi = 3.141592653589793;
    double const rx = dWidth / 2;
    double const ry = dHeight / 2;
    double const cx = x + rx;
    double const cy = y + ry;
    // The extra one keeps each step under pi / 4: a span of pi / 2 gives 2 + 1 = 3 curves of pi /
    // 6.
    int const n = static_cast<int>(std::fabs(dSpan) * 4 / pi) + 1;
    double const step = dSpan / n;
    if (!Reserve(2 + 3 * n))
        return false;

    // The ellipse parameter of an angle, atan2(sin t / ry, cos t / rx), written without
    // the division so that a flat box (a zero radius) gives points on its segment.
    double const sign = rx * ry < 0 ? -1.0 : 1.0;
    // With rx = 2, ry = 1 and t at 45 degrees the parameter is about 63.4 degrees, and its point
    // (0.894, 0.894) lies on the 45 degree ray. Multiplying both terms by rx * ry flips them when
    // the radii differ in sign, and sign undoes that.
    auto param = [&](double t) {
        if (rx == 0 || ry == 0)
            return t;
        return std::atan2(sign * std::sin(t) * rx, sign * std::cos(t) * ry);
    };
    auto point = [&](double e) { return CPoint(cx + rx * std::cos(e), cy + ry * std::sin(e)); };
    auto tangent = [&](double e) { return CPoint(-rx * std::sin(e), ry * std::cos(e)); };

    double t1 = dStart;
    double e1 = param(t1);
    CPoint p1 = point(e1);
    if (bPie) {
        MoveTo(cx, cy);
        LineTo(p1.x, p1.y);
    } else if (m_nLength > 0 && m_pKinds[m_nLength - 1] != eClose) {
        CPoint const last = m_pPoints[m_nLength - 1];
        if (std::fabs(last.x - p1.x) > 1e-6 || std::fabs(last.y - p1.y) > 1e-6)
            LineTo(p1.x, p1.y);
    } else {
        MoveTo(p1.x, p1.y);
    }
    for (int i = 0; i < n; ++i) {
        // Taken from dStart each time, so rounding does not build up over the steps.
        double const t2 = dStart + step * (i + 1);
        double const e2 = param(t2);
        CPoint const p2 = point(e2);
        // The angles from atan2 can jump by a full turn between steps. That moves the half angle
        // by pi, which leaves tan unchanged, and sin is unchanged too, so alpha stays right. On a
        // circle a step of pi / 6 gives about 0.1755, and a negative step gives a negative alpha,
        // which turns the handles round.
        double const h = std::tan((e2 - e1) / 2);
        double const alpha = std::sin(e2 - e1) * (std::sqrt(4 + 3 * h * h) - 1) / 3;
        CPoint const d1 = tangent(e1);
        CPoint const d2 = tangent(e2);
        CurveTo(p1.x + alpha * d1.x, p1.y + alpha * d1.y, p2.x - alpha * d2.x, p2.y - alpha * d2.y, p2.x, p2.y);
        t1 = t2;
        e1 = e2;
        p1 = p2;
    }
    if (bPie)
        CloseSubpath();
    return true;
}

void CPath::CloseSubpath()
{
    if (m_nLength > 0)
        m_pKinds[m_nLength - 1] |= eClose;
}

// Control points count as well as end points, so the box can be larger than the drawn curve. An
// empty path leaves the box as it was.
void CPath::GetBBox(CRect& box, CTransformMatrix const& m, double dExtra) const
{
    if (m_nLength <= 0)
        return;
    // Four zeros count as an unset box, which is turned inside out so that the first point
    // replaces its limits. Another box is kept and widened.
    if (box.left == 0 && box.bottom == 0 && box.right == 0 && box.top == 0) {
        box.left = box.bottom = 1e15;
        box.right = box.top = -1e15;
    }
    double const mx = std::fabs(m.a * dExtra + m.c * dExtra);
    double const my = std::fabs(m.b * dExtra + m.d * dExtra);
    for (int32_t i = 0; i < m_nLength; ++i) {
        CPoint const& p = m_pPoints[i];
        double const x = m.a * p.x + m.c * p.y + m.e;
        double const y = m.b * p.x + m.d * p.y + m.f;
        if (x - mx < box.left)
            box.left = x - mx;
        if (x + mx > box.right)
            box.right = x + mx;
        if (y - my < box.bottom)
            box.bottom = y - my;
        if (y + my > box.top)
            box.top = y + my;
    }
}

bool CPath::operator==(CPath const& other) const noexcept
{
    int32_t const n = m_nLength > 0 ? m_nLength : 0;
    int32_t const nOther = other.m_nLength > 0 ? other.m_nLength : 0;
    if (n != nOther || m_iFillRule != other.m_iFillRule || m_bClosed != other.m_bClosed)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        if (m_pPoints[i].x != other.m_pPoints[i].x || m_pPoints[i].y != other.m_pPoints[i].y ||
            m_pKinds[i] != other.m_pKinds[i])
            return false;
    }
    return true;
}

// The flag alone is not enough: the corners must still lie along the axes in the order Rectangle
// stores them. Otherwise the caller goes through the points one by one.
bool CPath::IsRectangleAt(int32_t i) const noexcept
{
    if (!(m_pKinds[i] & eRectangle) || i + 3 >= m_nLength)
        return false;
    CPoint const* p = m_pPoints + i;
    return p[0].x == p[3].x && p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y;
}

void CPath::Generate(CContentGenerator* pGenerator)
{
    if (!pGenerator)
        return;
    for (int32_t i = 0; i < m_nLength; ++i) {
        CPoint const& p = m_pPoints[i];
        if (IsRectangleAt(i)) {
            pGenerator->Rectangle(p.x, p.y, m_pPoints[i + 2].x - p.x, m_pPoints[i + 2].y - p.y);
            i += 3;
            continue;
        }
        switch (m_pKinds[i] & eSegmentMask) {
        case eMove:
            pGenerator->Move(p.x, p.y);
            break;
        case eLine:
            pGenerator->Line(p.x, p.y);
            break;
        case eCurve:
            if (i + 2 >= m_nLength)
                return; // a cut curve has no end point
            pGenerator->Curve(p.x, p.y, m_pPoints[i + 1].x, m_pPoints[i + 1].y, m_pPoints[i + 2].x,
                              m_pPoints[i + 2].y);
            // Now i stands on the end point, where a close flag set after CurveTo sits, so the
            // test below reads the right byte.
            i += 2;
            break;
        default:
            continue;
        }
        if (m_pKinds[i] & eClose)
            pGenerator->CloseSubpath();
    }
}

// With bAbsorbClose, a close on the very last point is left out of the text and noted in
// m_bClosed, so the caller can still close the path when painting it. Closes further back are
// written as h.
void CPath::AppendContent(std::string& sOut, bool bAbsorbClose)
{
    // The flag tells of this writing only: a path grown since its last one may end open.
    if (bAbsorbClose)
        m_bClosed = false;
    char sz[512];
    for (int32_t i = 0; i < m_nLength; ++i) {
        CPoint const& p = m_pPoints[i];
        if (IsRectangleAt(i)) {
            // Corners (10, 20) and (40, 60) give the operands 10, 20, 30 and 40.
            CGenerator::sprintf(sz, "%f %f %f %f re\n", p.x, p.y, m_pPoints[i + 2].x - p.x, m_pPoints[i + 2].y - p.y);
            sOut += sz;
            i += 3;
            continue; // "re" closes by itself
        }
        switch (m_pKinds[i] & eSegmentMask) {
        case eMove:
            CGenerator::sprintf(sz, "%f %f m\n", p.x, p.y);
            break;
        case eLine:
            CGenerator::sprintf(sz, "%f %f l\n", p.x, p.y);
            break;
        case eCurve:
            if (i + 2 >= m_nLength)
                return;
            CGenerator::sprintf(sz, "%f %f %f %f %f %f c\n", p.x, p.y, m_pPoints[i + 1].x, m_pPoints[i + 1].y,
                                m_pPoints[i + 2].x, m_pPoints[i + 2].y);
            i += 2;
            break;
        default:
            continue;
        }
        sOut += sz;
        if (m_pKinds[i] & eClose) {
            if (bAbsorbClose && i == m_nLength - 1)
                m_bClosed = true;
            else
                sOut += "h\n";
        }
    }
}

} // namespace PDF
