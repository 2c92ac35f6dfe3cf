// Pixel rectangles and polygon sets; the destructor of CPolygons is built here too.
#include <libren/renpolygons.h>
#include <libren/renvertexprocessor.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace RENDOC {

namespace {

// Rounds down to a 32-bit integer, clamped to its range; NaN gives 0.
int32_t FloorClamped(double v) noexcept
{
    if (!(v == v))
        return 0;
    double const f = std::floor(v);
    if (f <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (f >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(f);
}

// A unit value in 64 bits back to 32, clamped to its range (snapping to the grid can step
// one pixel past the clamped vertices).
int32_t Units32(int64_t v) noexcept
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The integer square root, rounded down.
uint64_t ISqrt(unsigned __int128 n) noexcept
{
    uint64_t r = uint64_t(std::sqrt(double(n)));
    while (r > 0 && (unsigned __int128)r * r > n)
        --r;
    while ((unsigned __int128)(r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

constexpr int64_t SnapDown(int64_t v) noexcept
{
    return v & ~int64_t(255);
}

constexpr int64_t SnapUp(int64_t v) noexcept
{
    return (v + 255) & ~int64_t(255);
}

} // namespace

CRectI::CRectI(int32_t iX0, int32_t iY0, int32_t iX1, int32_t iY1) noexcept
    : x0(std::min(iX0, iX1)), y0(std::min(iY0, iY1)), x1(std::max(iX0, iX1)), y1(std::max(iY0, iY1))
{
}

CRectI::CRectI(RUV::CRect const& rect) noexcept
    : CRectI(FloorClamped(rect.left), FloorClamped(rect.bottom), FloorClamped(rect.right), FloorClamped(rect.top))
{
}

CRectI& CRectI::Intersect(CRectI const& a, CRectI const& b) noexcept
{
    int32_t const nx0 = std::max(a.x0, b.x0);
    int32_t const ny0 = std::max(a.y0, b.y0);
    int32_t const nx1 = std::min(a.x1, b.x1);
    int32_t const ny1 = std::min(a.y1, b.y1);
    x0 = nx0;
    y0 = ny0;
    x1 = nx1;
    y1 = ny1;
    return *this;
}

int32_t ToUnits(double dPixels) noexcept
{
    if (!(dPixels == dPixels))
        return 0;
    return int32_t(std::floor(std::clamp(dPixels, -c_maxPixel, c_maxPixel) * 256.0));
}

// ---------------------------------------------------------------------------------------

CPolygons::~CPolygons() = default;

void CPolygons::Clear() noexcept
{
    m_counts.clear();
    m_points.clear();
}

CPolygons& CPolygons::operator=(IVertexSource& source)
{
    CPolygonWriter writer(*this);
    source.ResetVertexStream();
    RUV::CVertex v;
    while (source.GetNextVertex(v)) {
        CPointI const p{ToUnits(v.x), ToUnits(v.y)};
        // The rectangle bit (0x40) on a move-to is not part of the kind.
        switch (v.kind & RUV::CVertex::eKindMask) {
        case RUV::CVertex::eMoveTo:
            writer.MoveTo(p);
            break;
        case RUV::CVertex::eLineTo:
            writer.LineTo(p);
            break;
        default:
            break;
        }
        if ((v.kind & RUV::CVertex::eCloseFlag) && writer.GetState() == 2)
            writer.Close();
    }
    if (writer.GetState() == 2)
        writer.Close();
    return *this;
}

bool CPolygons::SingleShape() const noexcept
{
    if (!m_bRectangle || m_counts.size() != 1)
        return false;
    CPointI const* p = m_points.data();
    if (m_counts[0] == 3 && m_points.size() >= 3)
        return (p[0].y == p[1].y && p[1].y == p[2].y) || (p[0].x == p[1].x && p[1].x == p[2].x);
    if (m_counts[0] == 5 && m_points.size() >= 5) {
        bool const horizontalFirst = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[4].x;
        bool const verticalFirst = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[4].y;
        return horizontalFirst || verticalFirst;
    }
    return false;
}

bool CPolygons::IsRectangle() const noexcept
{
    return SingleShape();
}

bool CPolygons::GetRectangle(CRectI& out) const noexcept
{
    if (!SingleShape())
        return false;
    CPointI const* p = m_points.data();
    int64_t rx0 = p[0].x, ry0 = p[0].y, rx1, ry1;
    if (m_counts[0] == 3) {
        rx1 = p[1].x;
        ry1 = p[1].y;
        bool const sameY = p[0].y == p[1].y && p[1].y == p[2].y;
        if (sameY) {
            if (p[1].x == p[0].x)
                rx1 = int64_t(p[1].x) + 1;
            else
                ry1 = int64_t(p[1].y) + 1;
        } else {
            rx1 = int64_t(p[1].x) + 1;
        }
    } else {
        rx1 = p[2].x;
        ry1 = p[2].y;
    }
    if (rx0 > rx1)
        std::swap(rx0, rx1);
    if (ry0 > ry1)
        std::swap(ry0, ry1);
    // Every pixel the rectangle touches is inside.
    out.x0 = int32_t(rx0 >> 8);
    out.y0 = int32_t(ry0 >> 8);
    out.x1 = int32_t((rx1 + 255) >> 8);
    out.y1 = int32_t((ry1 + 255) >> 8);
    return true;
}

void CPolygons::PolygonToRect(CRectI& out) const noexcept
{
    if (!m_counts.empty()) {
        CPointI const* p = m_points.data();
        if (m_counts[0] == 3 && m_points.size() >= 3) {
            out.x0 = p[0].x;
            out.y0 = p[0].y;
            out.x1 = p[1].x;
            out.y1 = p[1].y;
            // The thin side gets one unit; saturated at the top of the range.
            if (p[0].x == p[1].x)
                out.x1 = Units32(int64_t(p[1].x) + 1);
            else
                out.y1 = Units32(int64_t(p[1].y) + 1);
        } else if (m_counts[0] == 5 && m_points.size() >= 5) {
            out.x0 = p[0].x;
            out.y0 = p[0].y;
            out.x1 = p[2].x;
            out.y1 = p[2].y;
        }
    }
    if (out.x0 > out.x1)
        std::swap(out.x0, out.x1);
    if (out.y0 > out.y1)
        std::swap(out.y0, out.y1);
}

void CPolygons::RectToPolygon(CRectI const& r)
{
    m_counts.assign(1, 5);
    m_points.assign({{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}, {r.x0, r.y0}});
}

void CPolygons::Fit(bool bAdjust)
{
    // Fills and strokes (bAdjust) keep their exact geometry: anti-aliased coverage is the
    // area they cover, so a shape thinner than a pixel stays as light as it is, and snapping
    // its width up to whole pixels would double the ink of every rule and dot. Clips snap
    // outward to whole pixels.
    if (bAdjust || !m_bRectangle || m_counts.size() != 1)
        return;
    if (m_counts[0] == 3 && m_points.size() >= 3 && !SingleShape()) {
        // A slanted hairline p0, p1, p0 becomes a parallelogram half a pixel wide. All in
        // 64 bits (128 for the squared length): the clamped extremes overflow 32.
        CPointI const p0 = m_points[0];
        CPointI const p1 = m_points[1];
        int64_t const dx = int64_t(p1.x) - p0.x;
        int64_t const dy = int64_t(p1.y) - p0.y;
        unsigned __int128 const sq = (unsigned __int128)(__int128(dx) * dx) + (unsigned __int128)(__int128(dy) * dy);
        int64_t const len = int64_t(ISqrt(sq));
        if (len < 1)
            return;
        int64_t const nx = (-dy * 128) / len;
        int64_t const ny = (dx * 128) / len;
        CPointI const q1{Units32(p1.x + nx), Units32(p1.y + ny)};
        CPointI const q0{Units32(p0.x + nx), Units32(p0.y + ny)};
        m_points.assign({p0, p1, q1, q0, p0});
        m_counts[0] = 5;
        return;
    }
    if (!SingleShape())
        return;
    CRectI r;
    PolygonToRect(r);
    CRectI snapped;
    snapped.x0 = Units32(SnapDown(r.x0));
    snapped.y0 = Units32(SnapDown(r.y0));
    snapped.x1 = Units32(SnapUp(r.x1));
    snapped.y1 = Units32(SnapUp(r.y1));
    RectToPolygon(snapped);
}

// ---------------------------------------------------------------------------------------

void CPolygonWriter::MoveTo(CPointI const& p)
{
    if (m_iState == 2 && !(m_target.m_points.back() == m_start)) {
        m_target.m_points.push_back(m_start);
        ++m_target.m_counts.back();
    }
    m_start = p;
    m_iState = 1;
}

void CPolygonWriter::LineTo(CPointI const& p)
{
    if (m_iState == 0) {
        // After a close the line continues from the closed polygon's start, its last point.
        m_start = m_target.m_counts.empty() || m_target.m_points.empty() ? CPointI{} : m_target.m_points.back();
        m_iState = 1;
    }
    if (m_iState == 1) {
        m_target.m_counts.push_back(0);
        m_target.m_points.push_back(m_start);
        ++m_target.m_counts.back();
        m_target.m_points.push_back(p);
        ++m_target.m_counts.back();
        m_iState = 2;
        return;
    }
    if (!(m_target.m_points.back() == p)) {
        m_target.m_points.push_back(p);
        ++m_target.m_counts.back();
    }
}

void CPolygonWriter::Close()
{
    if (m_iState == 2 && !(m_target.m_points.back() == m_start)) {
        m_target.m_points.push_back(m_start);
        ++m_target.m_counts.back();
    }
    m_iState = 0;
}

} // namespace RENDOC
