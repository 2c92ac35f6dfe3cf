// The renderer's pixel buffer and its reductions: to gray, to one bit per pixel with four
// dithering modes, to coverage regions (plain, luminosity, alpha), and Heckbert's median-cut
// palette for RGB surfaces.
//
// Inside the renderer a pixel holds its extra bytes first (alpha, then shape) and then its
// colour components in the colour space's order; rows go with increasing y. CMYK
// components are held complemented (255 is no ink).
#pragma once

#include <libren/rencolortransform.h>
#include <libren/renpolygons.h>
#include <libren/renregion.h>
#include <libren/renresources.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace PDF {
class CColorSpace;
} // namespace PDF

namespace RENDOC {

enum TDitheringMode : int32_t {
    eDitheringThreshold = 0,
    // The 4 x 4 Bayer matrix.
    eDitheringOrdered = 1,
    eDitheringFloydSteinberg = 2,
    eDitheringAtkinson = 3,
};

// Constructs without a value leave the bytes as the memory had them: a surface clears what
// it needs itself, and a page-sized one need not be cleared where nothing is painted.
template <class T>
struct CUnclearedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = CUnclearedAllocator<U>;
    };
    CUnclearedAllocator() noexcept = default;
    template <class U>
    CUnclearedAllocator(CUnclearedAllocator<U> const&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};

using CSurfaceBytes = std::vector<unsigned char, CUnclearedAllocator<unsigned char>>;

inline bool operator==(CSurfaceBytes const& a, std::vector<unsigned char> const& b) noexcept
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

class CSurface : public IResource {
public:
    CSurface() noexcept = default;
    ~CSurface() override;
    CSurface(CSurface const&) = default;
    CSurface& operator=(CSurface const&) = default;
    CSurface(CSurface&&) noexcept = default;
    CSurface& operator=(CSurface&&) noexcept = default;

    // Rect (0, 0, 0, 0) and no data; the memory is kept.
    void Clear() noexcept;
    // Components = extras + second + the space's components (1 without space), stride =
    // components x width, the data resized to stride x height: bytes added are 0, bytes
    // already there keep their values. Throws std::bad_alloc when the size does not fit.
    void Allocate(CRectI const& rect, PDF::CColorSpace const* pColorSpace, unsigned long nExtras,
                  unsigned long nSecond);
    // Allocate without clearing: each row keeps one cleared span, empty at first, and its
    // bytes outside that span are undefined. Writers widen the spans over what they touch
    // (PrepareRect, which clears what it adds to 0) before their first use; readers ask
    // GetClearedSpan, or call PrepareAll first.
    void AllocateUncleared(CRectI const& rect, PDF::CColorSpace const* pColorSpace, unsigned long nExtras,
                           unsigned long nSecond);
    // Colour components alone, every byte 255: the white page of a gray or RGB space that
    // the page group paints onto directly (COntoWhiteBlender).
    void AllocateWhite(CRectI const& rect, PDF::CColorSpace const* pColorSpace);
    // Every pixel of the device rectangle (clamped to the surface's) cleared unless it
    // already was; bWritten: the caller writes every pixel of it before reading any, so
    // only what lies between it and the spans is cleared.
    void PrepareRect(CRectI const& rect, bool bWritten = false) noexcept
    {
        if (!m_spans.empty())
            PrepareRectSlow(rect, bWritten);
    }
    void PrepareAll() noexcept { PrepareRect(m_rect); }
    // False when row nRow (counted from the rectangle's top edge) is wholly defined; else
    // its cleared span, pixels x0 to x1 counted from the rectangle's left edge (x0 == x1
    // when nothing of it is).
    bool GetClearedSpan(uint64_t nRow, uint64_t& x0, uint64_t& x1) const noexcept
    {
        if (nRow >= m_spans.size())
            return false;
        x0 = m_spans[nRow].x0;
        x1 = m_spans[nRow].x1;
        return true;
    }

    // One gray byte per pixel through the space's ColorToGray; gray spaces (and a surface
    // without space, already one gray component) are left as they are.
    void ConvertToGray();
    // One bit per pixel (1 light), most significant bit first, rows of (width + 7) / 8
    // bytes; the second count becomes 1.
    void ConvertToBitonal(int nThreshold, TDitheringMode iMode);

    // Coverage alpha x (255 - first colour byte) of pixels with two extras: black paint at
    // full alpha covers fully. Out of memory leaves the region empty.
    void ConvertToRegion(CRegion& region) const;
    // The luminosity of each pixel composited onto the backdrop (the soft masks of
    // luminosity groups), through the 256-entry transfer table when one is given.
    void ConvertToLumonosity(CRegion& region, std::vector<unsigned char> const& transfer,
                             CColorI const& backdrop) const;
    // Each pixel's alpha, through the transfer table when one is given.
    void ConvertToAlpha(CRegion& region, std::vector<unsigned char> const& transfer) const;

    // x1 - x0 and y1 - y0, 0 when negative.
    uint64_t GetWidth() const noexcept { return m_rect.Width() > 0 ? static_cast<uint64_t>(m_rect.Width()) : 0; }
    uint64_t GetHeight() const noexcept { return m_rect.Height() > 0 ? static_cast<uint64_t>(m_rect.Height()) : 0; }
    unsigned char* GetRow(uint64_t nRow) noexcept { return m_data.data() + nRow * m_nStride; }
    unsigned char const* GetRow(uint64_t nRow) const noexcept { return m_data.data() + nRow * m_nStride; }

    CRectI m_rect;
    // Borrowed; null for one component without colour space (masks, gray results).
    PDF::CColorSpace const* m_pColorSpace = nullptr;
    uint64_t m_nComponents = 0;
    uint64_t m_nStride = 0;
    uint64_t m_nExtraChannels = 0;
    uint64_t m_nSecond = 0;
    CSurfaceBytes m_data;

private:
    // Allocate, clearing the bytes added or leaving them.
    void Resize(CRectI const& rect, PDF::CColorSpace const* pColorSpace, unsigned long nExtras, unsigned long nSecond,
                bool bClear);
    void PrepareRectSlow(CRectI const& rect, bool bWritten) noexcept;

    struct CSpan {
        uint32_t x0 = 0;
        uint32_t x1 = 0;
    };
    // One span per row of a surface allocated uncleared; empty when every byte is defined.
    std::vector<CSpan> m_spans;
};

// Palette quantizers.
class CColorQuantizer {
public:
    virtual ~CColorQuantizer() = default;
    // Whether the scanned surface had at most n distinct colours.
    virtual bool WasPaletted(int n) const = 0;
    virtual int GetPaletteIndex(int r, int g, int b) = 0;
    virtual bool Scan(CSurface const& surface) = 0;
    // The colour table (0x00BBGGRR entries) holding a palette of at most n colours.
    virtual uint32_t const* GetPalette(int n, bool bStandard) = 0;
};

class CHeckbert;

// A box of the 5-6-5 colour cube.
class CColorBox {
public:
    enum { eRed = 0, eGreen = 1, eBlue = 2 };

    struct CAxis {
        int32_t nLower = 0;
        int32_t nUpper = 0;
        int32_t nInitialUpper = 0;
        int32_t nInitialLower = 0;
        // The width of one level in 0 ... 255.
        int32_t nStep = 0;
        int32_t nMedian = 32;
        uint32_t aCounts[64] = {};
    };

    // The whole cube.
    void Reset(CHeckbert* pOwner) noexcept;
    // Recounts the box over its ranges, drops empty levels at both ends, finds the medians
    // and the axis to split.
    void Shrink() noexcept;

    CAxis m_aAxes[3];
    int32_t m_nSplitAxis = -1;
    uint32_t m_nCount = 0;
    CHeckbert* m_pOwner = nullptr;
};

class CHeckbert : public CColorQuantizer {
public:
    static constexpr int c_nMaxBoxes = 256;
    static constexpr int c_nTableSize = 257;
    static constexpr uint32_t c_nHistogramSize = 65536;

    CHeckbert() noexcept;
    ~CHeckbert() override;

    bool WasPaletted(int n) const override { return n >= m_nDistinct; }
    int GetPaletteIndex(int r, int g, int b) override;
    // Counts the colours of an RGB surface (bytes 0, 1, 2 of each pixel); a surface of
    // fewer than three components counts nothing.
    bool Scan(CSurface const& surface) override;
    uint32_t const* GetPalette(int n, bool bStandard) override;

    int GetPaletteSize() const noexcept { return m_nPaletteSize; }
    int GetDistinctCount() const noexcept { return m_nDistinct; }
    std::vector<uint16_t> const& GetHistogram() const noexcept { return m_histogram; }

    static uint32_t HistogramIndex(int r, int g, int b) noexcept
    {
        return (static_cast<uint32_t>(b) >> 3) << 11 | (static_cast<uint32_t>(g) >> 2) << 5 |
               (static_cast<uint32_t>(r) >> 3);
    }

private:
    friend class CColorBox;

    CColorBox m_aBoxes[c_nMaxBoxes];
    uint32_t m_aColors[c_nTableSize] = {};
    uint32_t m_aCounts[c_nTableSize] = {};
    int32_t m_nPaletteSize = 0;
    int32_t m_nDistinct = 0;
    std::vector<uint16_t> m_histogram;
};

} // namespace RENDOC
