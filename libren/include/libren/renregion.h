// Coverage regions: for every device pixel how much of it an operation covers, 0 to 255.
// Clips, painted shapes and soft masks are regions.
#pragma once

#include <libren/renpolygons.h>
#include <libren/renresources.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RENDOC {

enum TRegionType : int32_t {
    eRegionEmpty = 0,     // no pixel covered; the rectangle is (0, 0, 0, 0)
    eRegionRectangle = 1, // every pixel of the rectangle fully covered
    eRegionMask = 2,      // a coverage byte per pixel of the rectangle
};

// A value: copies copy the type, rectangle, mask bytes and outside value. Type 1 and 2 have
// a non-empty rectangle; a type 2 mask holds width × height bytes row by row from y0, each
// row from x0, without padding.
class CRegion : public IResource {
public:
    CRegion() noexcept = default;
    ~CRegion() override;
    CRegion(CRegion const&) = default;
    CRegion& operator=(CRegion const&) = default;
    CRegion(CRegion&&) noexcept = default;
    CRegion& operator=(CRegion&&) noexcept = default;

    // Type 0, outside value 0, rectangle (0, 0, 0, 0); the mask storage is kept.
    void Clear() noexcept;
    // A type 1 or 2 region over rect (type 0 when rect is empty, keeping rect); a type 2
    // mask is all zeros. Throws std::bad_alloc when the mask cannot be had (also when it
    // would exceed the mask limit).
    void Allocate(CRectI const& rect, TRegionType type, unsigned char outside);
    // this := this ∩ other. The outside value becomes 0. Out of memory leaves this empty.
    void Intersect(CRegion const& other) noexcept;
    // this := a ∩ b; this is a third region. The outside value is kept unless the result is
    // empty. Out of memory clears this.
    void Intersect(CRegion const& a, CRegion const& b) noexcept;

    TRegionType GetType() const noexcept { return m_type; }
    CRectI const& GetRect() const noexcept { return m_rect; }
    unsigned char GetOutsideValue() const noexcept { return m_outside; }
    // The type 2 mask (empty otherwise), its row stride the rectangle's width.
    unsigned char* GetMask() noexcept { return m_mask.data(); }
    unsigned char const* GetMask() const noexcept { return m_mask.data(); }
    size_t GetMaskSize() const noexcept { return m_mask.size(); }
    // The coverage of pixel (x, y); 0 outside the rectangle (the outside value aside).
    unsigned char GetCoverage(int32_t x, int32_t y) const noexcept;

    // The largest mask in bytes that Allocate and Intersect make (4 GiB by default); a larger
    // one counts as out of memory. Returns the previous limit. Tests lower it to make
    // allocation fail.
    static size_t SetMaskLimit(size_t nBytes) noexcept;

private:
    static void Grow(std::vector<unsigned char>& mask, CRectI const& rect);
    void IntersectInto(CRegion const& a, CRegion const& b);

    TRegionType m_type = eRegionEmpty;
    CRectI m_rect;
    std::vector<unsigned char> m_mask;
    unsigned char m_outside = 0;
};

} // namespace RENDOC
