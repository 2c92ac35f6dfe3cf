// Coverage regions and their intersection.
#include <libren/renregion.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace RENDOC {

namespace {

// Represents coverage as nothing, a full rectangle or a mask with one byte per pixel, stored row
// by row, and intersects two such regions. IntersectInto picks the simplest form that holds the
// result; the two Intersect overloads wrap it and turn a failed allocation into an empty region.
// Mask buffers are sized by Grow, which checks them against this limit, shared by all regions.
std::atomic<size_t> s_maskLimit{size_t(1) << 32};

// (a × b) / 255 truncated, for every byte.
void MultiplyRow(unsigned char* pOut, unsigned char const* pA, unsigned char const* pB, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        pOut[i] = static_cast<unsigned char>(unsigned(pA[i]) * pB[i] / 255u);
}

} // namespace

CRegion::~CRegion() = default;

size_t CRegion::SetMaskLimit(size_t nBytes) noexcept
{
    // Hands back the previous limit, so a caller can restore it later.
    return s_maskLimit.exchange(nBytes);
}

void CRegion::Grow(std::vector<unsigned char>& mask, CRectI const& rect)
{
    uint64_t const n = uint64_t(rect.Width()) * uint64_t(rect.Height());
    // Compared in 64 bits, before the count is narrowed to size_t. Callers rule out empty
    // rectangles first.
    if (n > s_maskLimit.load(std::memory_order_relaxed) || n > mask.max_size())
        throw std::bad_alloc();
    mask.assign(size_t(n), 0);
}

void CRegion::Clear() noexcept
{
    m_type = eRegionEmpty;
    m_outside = 0;
    m_rect = CRectI();
    m_mask.clear();
}

void CRegion::Allocate(CRectI const& rect, TRegionType type, unsigned char outside)
{
    m_mask.clear();
    // Stays empty until Grow has succeeded, so a throw can't leave a mask type without its bytes.
    m_type = eRegionEmpty;
    m_outside = outside;
    if (type == eRegionRectangle || type == eRegionMask) {
        m_rect = rect;
        if (rect.IsEmpty())
            return;
        if (type == eRegionMask)
            Grow(m_mask, rect);
    } else {
        m_rect = CRectI();
    }
    m_type = type;
}

unsigned char CRegion::GetCoverage(int32_t x, int32_t y) const noexcept
{
    if (m_type == eRegionEmpty || x < m_rect.x0 || x >= m_rect.x1 || y < m_rect.y0 || y >= m_rect.y1)
        return 0;
    if (m_type == eRegionRectangle)
        return 255;
    // With x0 = 10, y0 = 5 and a width of 4, pixel (12, 6) is byte 1 × 4 + 2 = 6.
    return m_mask[size_t(y - m_rect.y0) * size_t(m_rect.Width()) + size_t(x - m_rect.x0)];
}

// Writes a ∩ b into this (distinct from both); the outside value is left to the callers.
void CRegion::IntersectInto(CRegion const& a, CRegion const& b)
{
    CRectI r;
    if (a.m_type == eRegionEmpty || b.m_type == eRegionEmpty || a.m_rect.IsEmpty() || b.m_rect.IsEmpty() ||
        r.Intersect(a.m_rect, b.m_rect).IsEmpty()) {
        m_type = eRegionEmpty;
        m_rect = CRectI();
        m_mask.clear();
        m_outside = 0;
        return;
    }
    if (a.m_type == eRegionRectangle && b.m_type == eRegionRectangle) {
        m_mask.clear();
        m_rect = r;
        m_type = eRegionRectangle;
        return;
    }
    // Grow zeroes m_mask, which is why neither source may be this region.
    Grow(m_mask, r);
    m_rect = r;
    m_type = eRegionMask;
    size_t const w = size_t(r.Width());
    auto row = [&r](CRegion const& g, int32_t y) {
        return g.m_mask.data() + size_t(y - g.m_rect.y0) * size_t(g.m_rect.Width()) + size_t(r.x0 - g.m_rect.x0);
    };
    for (int32_t y = r.y0; y < r.y1; ++y) {
        unsigned char* pOut = m_mask.data() + size_t(y - r.y0) * w;
        // At least one side is a mask here. A rectangle counts as 255 everywhere, and m × 255 /
        // 255 = m, so the mask's bytes are copied; two masks of 128 give 16384 / 255 = 64.
        if (a.m_type == eRegionMask && b.m_type == eRegionMask)
            MultiplyRow(pOut, row(a, y), row(b, y), w);
        else
            std::memcpy(pOut, a.m_type == eRegionMask ? row(a, y) : row(b, y), w);
    }
}

void CRegion::Intersect(CRegion const& other) noexcept
{
    CRegion result;
    try {
        result.IntersectInto(*this, other);
    } catch (std::bad_alloc const&) {
        result.Clear();
    }
    result.m_outside = 0;
    *this = std::move(result);
}

void CRegion::Intersect(CRegion const& a, CRegion const& b) noexcept
{
    // Saved first because both the move and an empty result overwrite it; a non-empty result gets
    // it back.
    unsigned char const outside = m_outside;
    try {
        if (&a == this || &b == this) {
            // Not meant to be called so, but safe: the result is built aside.
            CRegion result;
            result.IntersectInto(a, b);
            *this = std::move(result);
        } else {
            IntersectInto(a, b);
        }
        if (m_type != eRegionEmpty)
            m_outside = outside;
    } catch (std::bad_alloc const&) {
        Clear();
    }
}

} // namespace RENDOC
