/*
 * Holds rendered pixels as interleaved bytes and turns them into gray, one-bit rows, masks or a
 * palette. CSurface allocates the bytes, optionally uncleared with a span per row that tells which
 * pixels are valid; PrepareRectSlow widens those spans, and the const readers see zeros outside
 * them through RowOrZeros. ConvertToGray and ConvertToBitonal replace the surface's own bytes,
 * while the region conversions fill a CRegion and leave the surface alone. CHeckbert builds a
 * palette by median cut: Scan counts colours, GetPalette chooses them by splitting CColorBox
 * boxes, and GetPaletteIndex maps a colour to an entry, in that order.
 */
#include <libren/rensurface.h>

#include <rudadu/colour/pdfcolor.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace RENDOC {

namespace {

// (t + 1 + (t >> 8)) >> 8: the byte product scaled back to a byte.
inline unsigned Mul(unsigned p, unsigned q)
{
    // 255 * 255 is 65025; adding 1 and 254 gives 65280, which shifts down to 255, so full times
    // full stays full.
    unsigned const t = p * q;
    return (t + 1 + (t >> 8)) >> 8;
}

inline unsigned Scale(unsigned t)
{
    return (t + 1 + (t >> 8)) >> 8;
}

inline unsigned Lum(unsigned r, unsigned g, unsigned b)
{
    // The weights add up to 255, so white gives 65025 and scales back to exactly 255.
    return Scale(76 * r + 150 * g + 29 * b);
}

inline unsigned char Clamp(int v)
{
    return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The share of a diffused error may be negative; the clamp keeps the byte from wrapping round.
inline void Add(unsigned char& v, int nShare)
{
    v = Clamp(v + nShare);
}

int SpaceKind(PDF::CColorSpace const* pSpace)
{
    return static_cast<int>(pSpace->GetType());
}

// The space's samples are held complemented in surfaces (255 is no ink), and its own
// conversions take ink amounts.
bool IsComplemented(PDF::CColorSpace const* pSpace)
{
    if (pSpace->GetComponentsPerPixel() != 4)
        return false;
    int const nKind = SpaceKind(pSpace);
    return nKind == 2 || nKind == 6;
}

// A space of kind 6 is gray only by way of its alternate, and not when it has none. ConvertToGray
// leaves surfaces of gray spaces as they are.
bool IsGray(PDF::CColorSpace const* pSpace)
{
    int const nKind = SpaceKind(pSpace);
    if (nKind == 0 || nKind == 3)
        return true;
    if (nKind == 6) {
        PDF::CColorSpace const* pAlternate = pSpace->GetAlternate();
        return pAlternate && SpaceKind(pAlternate) == 0;
    }
    return false;
}

// The gray of the colours of a surface, row by row. A rendered page holds few distinct
// colours over many pixels, and the space's conversion (a managed transform) costs far more
// per pixel than a look-up, so each colour not yet seen is converted once, the row's new
// colours in one call, and its gray kept in a small hash table. The space still converts
// every colour, so the result is the one of converting each pixel.
class CGrayCache {
public:
    static constexpr int c_nMaxColours = 4;

    // The space is held by reference and must outlive the cache.
    CGrayCache(PDF::CColorSpace const& space, int nColours, uint64_t nComponents, bool bComplement)
        : m_space(space), m_nColours(nColours), m_nComponents(nComponents), m_bComplement(bComplement)
    {
        m_keys.assign(c_nSlots, c_nEmpty);
        m_values.assign(c_nSlots, 0);
    }

    void Convert(unsigned char const* pRow, unsigned char* pOut, int nWidth)
    {
        // The colour count becomes a template argument, so the copies and compares in the inner
        // loops have a fixed size. The default stands for 4, so the caller must keep to 1 to
        // c_nMaxColours colours.
        switch (m_nColours) {
        case 1:
            Runs<1>(pRow, pOut, nWidth);
            break;
        case 2:
            Runs<2>(pRow, pOut, nWidth);
            break;
        case 3:
            Runs<3>(pRow, pOut, nWidth);
            break;
        default:
            Runs<4>(pRow, pOut, nWidth);
            break;
        }
    }

private:
    static constexpr size_t c_nSlots = 4096;
    // A key uses at most 32 bits, so no colour can equal this mark.
    static constexpr uint64_t c_nEmpty = ~uint64_t(0);

    // A run of one colour that waits for the colour's conversion.
    struct CRun {
        // x0 is the first pixel of the run and x1 the one after its last; nIndex counts colours in
        // the batch, not bytes.
        int x0;
        int x1;
        size_t nIndex;
    };

    // The row as runs of one colour: each run's gray written at once, or after the row's
    // new colours are converted.
    template <int N>
    void Runs(unsigned char const* pRow, unsigned char* pOut, int nWidth)
    {
        // These vectors are members so that their capacity carries over from row to row.
        m_batch.clear();
        m_pending.clear();
        m_runs.clear();
        uint64_t const nStride = m_nComponents;
        for (int x = 0; x < nWidth;) {
            unsigned char const* const p = pRow + static_cast<uint64_t>(x) * nStride;
            int const x1 = RunEnd<N>(pRow, p, x + 1, nWidth);
            uint64_t const nKey = Key<N>(p);
            size_t const nSlot = Slot(nKey);
            // A value of 0 or more is a finished gray. Below that the colour is pending: -2 stands
            // for batch index 0 and -5 for index 3.
            if (m_keys[nSlot] == nKey && m_values[nSlot] >= 0) {
                std::memset(pOut + x, m_values[nSlot], static_cast<size_t>(x1 - x));
            } else if (m_keys[nSlot] == nKey) {
                m_runs.push_back(CRun{x, x1, static_cast<size_t>(-2 - m_values[nSlot])});
            } else {
                // New in this row: its bytes join the batch, the slot marks it pending.
                size_t const nIndex = m_pending.size();
                for (int i = 0; i < N; ++i)
                    m_batch.push_back(static_cast<unsigned char>(nKey >> (8 * i)));
                m_pending.push_back(nSlot);
                // The slot is taken whatever it held. The earlier runs of a settled colour are
                // already written, and those of a pending one find their gray by batch index, so
                // neither is lost. A colour pushed out is simply converted again when it returns.
                m_keys[nSlot] = nKey;
                m_values[nSlot] = -2 - static_cast<int32_t>(nIndex);
                m_runs.push_back(CRun{x, x1, nIndex});
            }
            x = x1;
        }
        if (m_pending.empty())
            return;
        m_converted.assign(m_pending.size(), 0);
        // The batch holds N bytes per new colour in the order of m_pending, so result i belongs to
        // m_pending[i].
        m_space.ColorToGray(m_batch.data(), m_converted.data(), static_cast<int>(m_pending.size()));
        for (size_t i = 0; i < m_pending.size(); ++i) {
            size_t const nSlot = m_pending[i];
            // A later colour of the row may have taken the slot over.
            if (m_values[nSlot] == -2 - static_cast<int32_t>(i))
                m_values[nSlot] = m_converted[i];
        }
        for (CRun const& run : m_runs)
            std::memset(pOut + run.x0, m_converted[run.nIndex], static_cast<size_t>(run.x1 - run.x0));
    }

    // The end of the run of p's colour from x on: the bytes compared as they are, which
    // is the same as comparing them complemented.
    template <int N>
    int RunEnd(unsigned char const* pRow, unsigned char const* p, int x, int nWidth) const
    {
        uint64_t const nStride = m_nComponents;
        // Eight pixels can be compared as one block only when the colours fill the whole pixel;
        // otherwise extra bytes lie between them. The loop below then finds the exact end within
        // the first block that differs.
        if (nStride == N) {
            // Packed: eight pixels at a time.
            unsigned char aEight[8 * N];
            for (int i = 0; i < 8; ++i)
                std::memcpy(aEight + i * N, p, N);
            while (x + 8 <= nWidth && std::memcmp(pRow + static_cast<uint64_t>(x) * N, aEight, 8 * N) == 0)
                x += 8;
        }
        while (x < nWidth && std::memcmp(pRow + static_cast<uint64_t>(x) * nStride, p, N) == 0)
            ++x;
        return x;
    }

    template <int N>
    uint64_t Key(unsigned char const* p) const
    {
        // The first byte goes lowest: bytes 1, 2, 3 give 0x030201. Complemented bytes go into the
        // key itself, so the batch rebuilt from it already holds what the space's conversion
        // takes.
        uint64_t nKey = 0;
        for (int i = 0; i < N; ++i) {
            unsigned const b = m_bComplement ? 255u - p[i] : p[i];
            nKey |= uint64_t(b) << (8 * i);
        }
        return nKey;
    }

    static size_t Slot(uint64_t nKey)
    {
        // The multiplication mixes the low bytes upwards, and twelve bits of the product, 40 to
        // 51, pick one of the 4096 slots. A colour has just this one slot, so two that meet there
        // push each other out.
        return static_cast<size_t>(((nKey * 0x9E3779B97F4A7C15ull) >> 40) & (c_nSlots - 1));
    }

    PDF::CColorSpace const& m_space;
    int const m_nColours;
    uint64_t const m_nComponents;
    bool const m_bComplement;
    // Per slot the colour's bytes, and its gray, or -2 - its index in the batch while the
    // row's new colours wait for their conversion.
    std::vector<uint64_t> m_keys;
    std::vector<int32_t> m_values;
    std::vector<unsigned char> m_batch;
    std::vector<size_t> m_pending;
    std::vector<unsigned char> m_converted;
    std::vector<CRun> m_runs;
};

// The mask of a region over the rect, or null (the region then empty) when it cannot be
// had.
unsigned char* AllocateMask(CRegion& region, CRectI const& rect, TRegionType iType, unsigned char nOutside)
{
    // Failed allocations become a null result here, so callers need to test only the pointer. A
    // region that is not a mask gives null as well, though it is not cleared for that.
    try {
        region.Allocate(rect, iType, nOutside);
    } catch (std::bad_alloc const&) {
        region.Clear();
        return nullptr;
    } catch (std::length_error const&) {
        region.Clear();
        return nullptr;
    }
    return region.GetType() == eRegionMask ? region.GetMask() : nullptr;
}

bool HasTransfer(std::vector<unsigned char> const& transfer)
{
    // The table is indexed by a byte, so a shorter or empty one is ignored and values pass through
    // unchanged.
    return transfer.size() >= 256;
}

// Row y of a surface, read through a copy with zeros outside its cleared span when it has
// one.
unsigned char const* RowOrZeros(CSurface const& surface, uint64_t y, std::vector<unsigned char>& copy)
{
    uint64_t x0 = 0;
    uint64_t x1 = 0;
    if (!surface.GetClearedSpan(y, x0, x1))
        return surface.GetRow(y);
    // The result points into the copy and holds until the next call with the same vector. The
    // surface itself is not changed, which is what lets the const conversions read an uncleared
    // one.
    copy.assign(surface.m_nStride, 0);
    if (x1 > x0)
        std::memcpy(copy.data() + x0 * surface.m_nComponents, surface.GetRow(y) + x0 * surface.m_nComponents,
                    (x1 - x0) * surface.m_nComponents);
    return copy.data();
}

// One mask byte per pixel of the surface from the pixel's bytes. The region stays empty for
// an empty surface or when its mask cannot be had, and all 0 when the data is short.
template <class F>
void MaskEachPixel(CSurface const& surface, CRegion& region, F&& pixel)
{
    region.Clear();
    if (surface.m_rect.IsEmpty())
        return;
    unsigned char* const pMask = AllocateMask(region, surface.m_rect, eRegionMask, 0);
    if (!pMask)
        return;
    uint64_t const nWidth = surface.GetWidth();
    uint64_t const nHeight = surface.GetHeight();
    if (surface.m_data.size() < surface.m_nStride * nHeight || surface.m_nComponents == 0)
        return;
    std::vector<unsigned char> zeros;
    for (uint64_t y = 0; y < nHeight; ++y) {
        unsigned char const* p = RowOrZeros(surface, y, zeros);
        unsigned char* const q = pMask + y * nWidth;
        for (uint64_t x = 0; x < nWidth; ++x, p += surface.m_nComponents)
            q[x] = pixel(p);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------

CSurface::~CSurface() = default;

// The colour space and the component counts stay. The buffer's size drops to 0, so a following
// Allocate clears all of it.
void CSurface::Clear() noexcept
{
    m_rect = CRectI();
    m_data.clear();
    m_spans.clear();
}

void CSurface::Allocate(CRectI const& rect, PDF::CColorSpace const* pColorSpace, unsigned long nExtras,
                        unsigned long nSecond)
{
    Resize(rect, pColorSpace, nExtras, nSecond, true);
}

// Zeroing is skipped because each byte is overwritten with 255, which is also no ink in the spaces
// whose samples are held complemented.
void CSurface::AllocateWhite(CRectI const& rect, PDF::CColorSpace const* pColorSpace)
{
    Resize(rect, pColorSpace, 0, 0, false);
    if (!m_data.empty())
        std::memset(m_data.data(), 255, m_data.size());
}

void CSurface::Resize(CRectI const& rect, PDF::CColorSpace const* pColorSpace, unsigned long nExtras,
                      unsigned long nSecond, bool bClear)
{
    uint64_t const nWidth = rect.Width() > 0 ? static_cast<uint64_t>(rect.Width()) : 0;
    uint64_t const nHeight = rect.Height() > 0 ? static_cast<uint64_t>(rect.Height()) : 0;
    uint64_t nColours = 1;
    // Without a space a pixel has one colour byte. A rectangle 100 pixels wide with three colours
    // and two extras has 5 bytes per pixel and a stride of 500.
    if (pColorSpace) {
        int const n = pColorSpace->GetComponentsPerPixel();
        nColours = n > 0 ? static_cast<uint64_t>(n) : 0;
    }
    uint64_t const nComponents = static_cast<uint64_t>(nExtras) + nSecond + nColours;
    uint64_t const nMax = std::numeric_limits<uint64_t>::max();
    // The products are checked by division before they are formed, and the fields change only
    // after the buffer has its new size, so a throw leaves the surface as it was.
    if (nComponents < nColours || (nWidth != 0 && nComponents > nMax / nWidth))
        throw std::bad_alloc();
    uint64_t const nStride = nComponents * nWidth;
    if (nHeight != 0 && nStride > std::min<uint64_t>(m_data.max_size(), nMax) / nHeight)
        throw std::bad_alloc();
    size_t const nKept = m_data.size();
    m_data.resize(nStride * nHeight);
    // Just the bytes gained by growth are set to 0; those the buffer already had keep their
    // values.
    if (bClear && m_data.size() > nKept)
        std::memset(m_data.data() + nKept, 0, m_data.size() - nKept);
    m_spans.clear();
    m_rect = rect;
    m_pColorSpace = pColorSpace;
    m_nExtraChannels = nExtras;
    m_nSecond = nSecond;
    m_nComponents = nComponents;
    m_nStride = nStride;
}

void CSurface::AllocateUncleared(CRectI const& rect, PDF::CColorSpace const* pColorSpace, unsigned long nExtras,
                                 unsigned long nSecond)
{
    uint64_t const nHeight = rect.Height() > 0 ? static_cast<uint64_t>(rect.Height()) : 0;
    // Spans count pixels in 32 bits; a wider surface is cleared as usual.
    bool const bSpans = rect.Width() > 0 && static_cast<uint64_t>(rect.Width()) <= std::numeric_limits<uint32_t>::max();
    // The spans are made first, so that a failure here leaves the surface untouched, and swapped
    // in last, because Resize empties m_spans.
    std::vector<CSpan> spans(bSpans ? nHeight : 0);
    Resize(rect, pColorSpace, nExtras, nSecond, !bSpans);
    m_spans.swap(spans);
}

// Makes a rectangle of an uncleared surface usable and needs one span per row. bWritten means that
// the caller fills the rectangle itself, so only the gap between it and the old span is cleared.
// Parts outside the surface are ignored.
void CSurface::PrepareRectSlow(CRectI const& rect, bool bWritten) noexcept
{
    CRectI r;
    if (r.Intersect(rect, m_rect).IsEmpty())
        return;
    // Spans count columns from the surface's left edge. The differences are taken in 64 bits, so
    // that corners far apart cannot overflow.
    auto const x0 = static_cast<uint32_t>(int64_t(r.x0) - m_rect.x0);
    auto const x1 = static_cast<uint32_t>(int64_t(r.x1) - m_rect.x0);
    uint64_t const nPixel = m_nComponents;
    for (int64_t y = int64_t(r.y0) - m_rect.y0; y < int64_t(r.y1) - m_rect.y0; ++y) {
        CSpan& span = m_spans[static_cast<size_t>(y)];
        if (span.x0 <= x0 && x1 <= span.x1)
            continue;
        unsigned char* const pRow = GetRow(static_cast<uint64_t>(y));
        // Nothing in the row is valid yet, so there is no gap to close and the span becomes the
        // rectangle's columns.
        if (span.x1 <= span.x0) {
            if (!bWritten)
                std::memset(pRow + x0 * nPixel, 0, (x1 - x0) * nPixel);
            span.x0 = x0;
            span.x1 = x1;
            continue;
        }
        // The span stays one run: a gap between it and the rectangle is cleared too.
        if (x0 < span.x0) {
            // With a span from 30 up to 40 and written columns from 10 up to 20, nFrom is 20 and
            // columns 20 to 29 are cleared; unwritten, nFrom is 10 and 10 to 29 are. When the two
            // overlap, a written rectangle clears nothing on this side.
            uint32_t const nFrom = bWritten ? std::min(span.x0, x1) : x0;
            std::memset(pRow + nFrom * nPixel, 0, (span.x0 - nFrom) * nPixel);
            span.x0 = x0;
        }
        if (x1 > span.x1) {
            // The mirror case: a span from 10 up to 20 and written columns from 30 up to 40 clear
            // 20 to 29, and the span then runs from 10 up to 40.
            uint32_t const nTo = bWritten ? std::max(span.x1, x0) : x1;
            std::memset(pRow + span.x1 * nPixel, 0, (nTo - span.x1) * nPixel);
            span.x1 = x1;
        }
    }
}

void CSurface::ConvertToGray()
{
    // The rows are read straight from the buffer below, without RowOrZeros, so parts not yet
    // cleared have to be zeroed first.
    PrepareAll();
    // Without colour space the surface is one gray component already.
    if (!m_pColorSpace || IsGray(m_pColorSpace))
        return;
    uint64_t const nWidth = GetWidth();
    uint64_t const nHeight = GetHeight();
    int const nColours = m_pColorSpace->GetComponentsPerPixel();
    bool const bComplement = IsComplemented(m_pColorSpace);
    CSurfaceBytes gray;
    // A buffer too short for its rows, or pixels smaller than the space's colours, give an all-0
    // gray surface, and nothing is read.
    bool const bReadable =
        nColours > 0 && m_data.size() >= m_nStride * nHeight && m_nComponents >= static_cast<uint64_t>(nColours);
    // ColorToGray takes its count as an int, so wider rows are converted pixel by pixel.
    bool const bFits = nWidth <= static_cast<uint64_t>(std::numeric_limits<int>::max());
    bool const bCache = bReadable && bFits && nColours <= CGrayCache::c_nMaxColours;
    // The look-up writes every byte; the other ways may leave some as they were.
    if (bCache)
        gray.resize(nWidth * nHeight);
    else
        gray.assign(nWidth * nHeight, 0);
    if (bReadable) {
        if (bCache) {
            CGrayCache cache(*m_pColorSpace, nColours, m_nComponents, bComplement);
            for (uint64_t y = 0; y < nHeight; ++y)
                cache.Convert(GetRow(y), gray.data() + y * nWidth, static_cast<int>(nWidth));
        } else {
            // Each pixel is read from its first byte. Packed rows convert in one call, which
            // gives the bytes of one call per pixel.
            bool const bPacked = m_nComponents == static_cast<uint64_t>(nColours) && !bComplement && bFits;
            std::vector<unsigned char> pixel(static_cast<size_t>(nColours));
            for (uint64_t y = 0; y < nHeight; ++y) {
                unsigned char const* pRow = GetRow(y);
                unsigned char* pOut = gray.data() + y * nWidth;
                if (bPacked) {
                    m_pColorSpace->ColorToGray(pRow, pOut, static_cast<int>(nWidth));
                    continue;
                }
                for (uint64_t x = 0; x < nWidth; ++x) {
                    unsigned char const* p = pRow + x * m_nComponents;
                    std::memcpy(pixel.data(), p, pixel.size());
                    if (bComplement)
                        for (auto& b : pixel)
                            b = static_cast<unsigned char>(255 - b);
                    m_pColorSpace->ColorToGray(pixel.data(), pOut + x, 1);
                }
            }
        }
    }
    // The fields have to follow the swapped bytes: one byte per pixel, no extras and a stride
    // equal to the width.
    m_data.swap(gray);
    m_pColorSpace = nullptr;
    m_nComponents = 1;
    m_nExtraChannels = 0;
    m_nSecond = 0;
    m_nStride = nWidth;
}

void CSurface::ConvertToBitonal(int nThreshold, TDitheringMode iMode)
{
    ConvertToGray();
    uint64_t const nWidth = GetWidth();
    uint64_t const nHeight = GetHeight();
    // Eight pixels go to a byte, rounded up, so 10 pixels take 2 bytes. Pixel 0 is the top bit:
    // pixel 10 sets 0x20 in byte 1. A set bit is a light pixel.
    uint64_t const nOutStride = (nWidth + 7) / 8;
    CSurfaceBytes bits(nOutStride * nHeight, 0);
    bool const bReadable = m_data.size() >= m_nStride * nHeight && m_nStride >= nWidth;
    // The reference is writable because the error-spreading modes use the gray bytes as their
    // working buffer; the swap at the end discards them.
    auto gray = [this](uint64_t x, uint64_t y) -> unsigned char& { return m_data[y * m_nStride + x]; };
    auto set = [&](uint64_t x, uint64_t y) { bits[y * nOutStride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8)); };
    static unsigned char const s_aBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    if (bReadable) {
        switch (iMode) {
        case eDitheringThreshold:
        case eDitheringOrdered:
            // Both compare each pixel with a limit, eight pixels to an output byte. The
            // matrix cell c passes (v + 8) >> 4 > c exactly when v >= 16 c + 8.
            for (uint64_t y = 0; y < nHeight; ++y) {
                int aLimits[8];
                // The matrix is 4 wide and repeats twice in the eight limits, so x % 8 finds the
                // right one for the leftover pixels too. Its limits run from 8 to 248, so gray 0
                // stays dark and 255 turns light in each cell. nThreshold has no effect outside
                // the threshold mode.
                for (int i = 0; i < 8; ++i)
                    aLimits[i] = iMode == eDitheringThreshold ? nThreshold : 16 * s_aBayer[(y % 4) * 4 + i % 4] + 8;
                unsigned char const* const pRow = m_data.data() + y * m_nStride;
                unsigned char* const pBits = bits.data() + y * nOutStride;
                uint64_t const nWhole = nWidth / 8;
                for (uint64_t k = 0; k < nWhole; ++k) {
                    unsigned char const* const p = pRow + 8 * k;
                    unsigned nByte = 0;
                    for (int i = 0; i < 8; ++i)
                        nByte |= (p[i] >= aLimits[i] ? 0x80u : 0u) >> i;
                    pBits[k] = static_cast<unsigned char>(nByte);
                }
                for (uint64_t x = nWhole * 8; x < nWidth; ++x)
                    if (pRow[x] >= aLimits[x % 8])
                        set(x, y);
            }
            break;
        case eDitheringFloydSteinberg:
            // Errors go to the right and to the next row, that is to pixels not visited yet, so
            // the scan must run from left to right and from top to bottom.
            for (uint64_t y = 0; y < nHeight; ++y) {
                bool const bNext = y + 1 < nHeight;
                for (uint64_t x = 0; x < nWidth; ++x) {
                    int const v = gray(x, y);
                    bool const bLight = v > 127;
                    if (bLight)
                        set(x, y);
                    // The error is the gray less the level shown: 200 shown as 255 leaves -55, and
                    // 100 shown as 0 leaves 100.
                    int const e = bLight ? v - 255 : v;
                    bool const bRight = x + 1 < nWidth;
                    int nGiven = 0;
                    if (bRight) {
                        Add(gray(x + 1, y), 7 * e / 16);
                        nGiven += 7 * e / 16;
                    }
                    if (bNext) {
                        if (x > 0) {
                            Add(gray(x - 1, y + 1), 3 * e / 16);
                            nGiven += 3 * e / 16;
                        }
                        Add(gray(x, y + 1), 5 * e / 16);
                        nGiven += 5 * e / 16;
                        // The last share takes what the rounded ones left over: an error of 100
                        // gives 43, 18 and 31, so 8 remain. In the first column it also takes the
                        // share that has no pixel below left. In the last column there is no pixel
                        // for it and it is dropped.
                        if (bRight)
                            Add(gray(x + 1, y + 1), e - nGiven);
                    }
                }
            }
            break;
        case eDitheringAtkinson:
            for (uint64_t y = 0; y < nHeight; ++y) {
                for (uint64_t x = 0; x < nWidth; ++x) {
                    int const v = gray(x, y);
                    bool const bLight = v > 127;
                    if (bLight)
                        set(x, y);
                    int const e = bLight ? v - 255 : v;
                    // Five neighbours get this eighth each, and the pixel two rows down gets the
                    // balance.
                    int const q = e / 8;
                    if (x + 1 < nWidth)
                        Add(gray(x + 1, y), q);
                    if (x + 2 < nWidth)
                        Add(gray(x + 2, y), q);
                    if (y + 1 < nHeight) {
                        if (x > 0)
                            Add(gray(x - 1, y + 1), q);
                        Add(gray(x, y + 1), q);
                        if (x + 1 < nWidth)
                            Add(gray(x + 1, y + 1), q);
                    }
                    // Three quarters of the error are spread in all, and the rest is dropped on
                    // purpose of the formula. For 100 the five shares are 12 each and this one is
                    // 75 - 60 = 15, which makes up for their rounding. A share whose neighbour
                    // lies outside the surface is lost, not passed on.
                    if (y + 2 < nHeight)
                        Add(gray(x, y + 2), 3 * e / 4 - 5 * q);
                }
            }
            break;
        // Another mode sets no bits, so the result is all dark.
        default:
            break;
        }
    }
    m_data.swap(bits);
    m_pColorSpace = nullptr;
    m_nComponents = 1;
    m_nExtraChannels = 0;
    m_nSecond = 1;
    // The stride now counts bytes of packed bits, so a pixel's column is no longer its byte offset
    // in the row.
    m_nStride = nOutStride;
}

// The first byte is weakened by the first colour byte: 255 with colour 55 gives 200, and with
// colour 255 it gives 0, so light pixels mask little and dark ones much.
void CSurface::ConvertToRegion(CRegion& region) const
{
    MaskEachPixel(*this, region, [this](unsigned char const* p) {
        // A surface without the two extra bytes and a colour has its first byte only.
        unsigned const c = m_nComponents >= 3 ? p[2] : 0;
        return static_cast<unsigned char>(Mul(p[0], 255 - c));
    });
}

void CSurface::ConvertToLumonosity(CRegion& region, std::vector<unsigned char> const& transfer,
                                   CColorI const& backdrop) const
{
    region.Clear();
    unsigned char const* b = backdrop.m_aComponents;
    // The backdrop's luminance is also the value the region is given for outside the surface.
    // Counts other than 1, 3 and 4 leave it at 0.
    unsigned nL0 = 0;
    if (backdrop.m_nCount == 3)
        nL0 = Lum(b[0], b[1], b[2]);
    else if (backdrop.m_nCount == 4)
        nL0 = Mul(Lum(b[0], b[1], b[2]), b[3]);
    else if (backdrop.m_nCount == 1)
        nL0 = b[0];
    unsigned char const nBackdrop = static_cast<unsigned char>(nL0);
    // For an empty surface a rectangle region carries the backdrop's value; there are no pixels to
    // write, so the returned pointer is not needed.
    if (m_rect.IsEmpty()) {
        AllocateMask(region, CRectI(0, 0, 1, 1), eRegionRectangle, nBackdrop);
        return;
    }
    unsigned char* pMask = AllocateMask(region, m_rect, eRegionMask, nBackdrop);
    if (!pMask)
        return;
    uint64_t const nWidth = GetWidth();
    uint64_t const nHeight = GetHeight();
    bool const bTransfer = HasTransfer(transfer);
    // These are two leading bytes followed by one, three or four colours. Other layouts, and data
    // too short for the rows, give a mask filled with the backdrop's value.
    bool const bKnown = m_nComponents == 3 || m_nComponents == 5 || m_nComponents == 6;
    if (!bKnown || m_data.size() < m_nStride * nHeight) {
        std::memset(pMask, nBackdrop, nWidth * nHeight);
        return;
    }
    // The backdrop's components where the count lacks some read as 0.
    unsigned char aBackdrop[4] = {};
    std::memcpy(aBackdrop, b, 4);
    // The weights a and 255 - a add up to 255, so the sum never exceeds 65025 and Scale returns a
    // byte. Colour 255 with a = 51 over a backdrop of 0 gives 51.
    auto composite = [](unsigned c, unsigned a, unsigned bk) { return Scale(c * a + bk * (255 - a)); };
    std::vector<unsigned char> zeros;
    for (uint64_t y = 0; y < nHeight; ++y) {
        unsigned char const* p = RowOrZeros(*this, y, zeros);
        unsigned char* q = pMask + y * nWidth;
        for (uint64_t x = 0; x < nWidth; ++x, p += m_nComponents) {
            unsigned const a = p[0];
            unsigned v;
            if (m_nComponents == 5) {
                v = Lum(composite(p[2], a, aBackdrop[0]), composite(p[3], a, aBackdrop[1]),
                        composite(p[4], a, aBackdrop[2]));
            } else if (m_nComponents == 6) {
                // The fourth colour scales the luminance of the first three: 255 leaves it as it
                // is and 0 makes it black.
                v = Mul(Lum(composite(p[2], a, aBackdrop[0]), composite(p[3], a, aBackdrop[1]),
                            composite(p[4], a, aBackdrop[2])),
                        composite(p[5], a, aBackdrop[3]));
            } else {
                v = composite(p[2], a, aBackdrop[0]);
            }
            q[x] = bTransfer ? transfer[v & 0xFF] : static_cast<unsigned char>(v);
        }
    }
}

// The first byte of a pixel is its mask value; the colours play no part.
void CSurface::ConvertToAlpha(CRegion& region, std::vector<unsigned char> const& transfer) const
{
    bool const bTransfer = HasTransfer(transfer);
    MaskEachPixel(*this, region,
                  [&](unsigned char const* p) { return bTransfer ? transfer[p[0]] : p[0]; });
}

// ---------------------------------------------------------------------------------------

void CColorBox::Reset(CHeckbert* pOwner) noexcept
{
    // The box starts out over the whole histogram, 32 levels of red and blue and 64 of green. A
    // level covers 8 or 4 byte values, hence the steps. The median set here is only a start value
    // until Shrink works out the real one.
    static int32_t const s_aUpper[3] = {31, 63, 31};
    static int32_t const s_aStep[3] = {8, 4, 8};
    for (int a = 0; a < 3; ++a) {
        CAxis& axis = m_aAxes[a];
        axis = CAxis();
        axis.nLower = axis.nInitialLower = 0;
        axis.nUpper = axis.nInitialUpper = s_aUpper[a];
        axis.nStep = s_aStep[a];
        axis.nMedian = 32;
    }
    m_nSplitAxis = -1;
    m_nCount = 0;
    m_pOwner = pOwner;
}

// Recounts the box's pixels along each axis, pulls the bounds in to the levels in use, finds the
// medians and chooses the axis to split. It must run after the bounds change, since GetPalette
// relies on m_nCount and m_nSplitAxis being current.
void CColorBox::Shrink() noexcept
{
    for (auto& axis : m_aAxes)
        std::fill(std::begin(axis.aCounts), std::end(axis.aCounts), 0u);
    m_nCount = 0;
    std::vector<uint16_t> const& histogram = m_pOwner->m_histogram;
    if (histogram.size() >= CHeckbert::c_nHistogramSize) {
        CAxis& r = m_aAxes[eRed];
        CAxis& g = m_aAxes[eGreen];
        CAxis& b = m_aAxes[eBlue];
        for (int32_t ib = b.nLower; ib <= b.nUpper; ++ib)
            for (int32_t ig = g.nLower; ig <= g.nUpper; ++ig) {
                // Blue has the top bits of the index, then green, then red in the lowest five, so
                // the innermost loop walks adjacent cells.
                uint16_t const* pRun = histogram.data() + (static_cast<uint32_t>(ib) << 11 | static_cast<uint32_t>(ig) << 5);
                for (int32_t ir = r.nLower; ir <= r.nUpper; ++ir) {
                    uint32_t const c = pRun[ir];
                    if (c == 0)
                        continue;
                    r.aCounts[ir] += c;
                    g.aCounts[ig] += c;
                    b.aCounts[ib] += c;
                    m_nCount += c;
                }
            }
    }
    m_nSplitAxis = -1;
    int32_t nBest = 0;
    static int32_t const s_aWeight[3] = {8, 4, 8};
    // Green first, then red and blue when strictly wider.
    static int const s_aOrder[3] = {eGreen, eRed, eBlue};
    for (auto& axis : m_aAxes) {
        // The bounds cannot cross: a box without pixels shrinks to one level per axis.
        while (axis.nLower < axis.nUpper && axis.aCounts[axis.nLower] == 0)
            ++axis.nLower;
        while (axis.nUpper > axis.nLower && axis.aCounts[axis.nUpper] == 0)
            --axis.nUpper;
        int32_t nLo = axis.nLower;
        int32_t nHi = axis.nUpper;
        uint64_t nLoSum = axis.aCounts[nLo];
        uint64_t nHiSum = nLo < nHi ? axis.aCounts[nHi] : 0;
        // The sums grow from both ends, the smaller one first, until they meet. Counts 5, 1, 1, 3
        // end with 5 against 5 and the median at the first level. While an axis has more than one
        // level the median stays below nUpper, so both halves of a split hold pixels.
        while (nLo + 1 < nHi) {
            if (nLoSum < nHiSum)
                nLoSum += axis.aCounts[++nLo];
            else
                nHiSum += axis.aCounts[--nHi];
        }
        axis.nMedian = nLo;
    }
    for (int a : s_aOrder) {
        CAxis const& axis = m_aAxes[a];
        if (axis.nMedian >= axis.nUpper)
            continue;
        // The weights bring levels to byte units: 20 green levels weigh as much as 10 red ones.
        int32_t const nExtent = s_aWeight[a] * (axis.nUpper - axis.nLower);
        if (nExtent > nBest) {
            nBest = nExtent;
            m_nSplitAxis = a;
        }
    }
}

CHeckbert::CHeckbert() noexcept
{
    for (auto& box : m_aBoxes)
        box.Reset(this);
}

CHeckbert::~CHeckbert() = default;

// Starts the counts afresh. A surface with fewer than three bytes per pixel or too little data
// leaves them at zero, and the result is true in that case too.
bool CHeckbert::Scan(CSurface const& surface)
{
    m_histogram.resize(c_nHistogramSize);
    std::fill(m_histogram.begin(), m_histogram.end(), 0);
    m_nDistinct = 0;
    uint64_t const nWidth = surface.GetWidth();
    uint64_t const nHeight = surface.GetHeight();
    uint64_t const n = surface.m_nComponents;
    if (n < 3 || surface.m_data.size() < surface.m_nStride * nHeight || surface.m_nStride < n * nWidth)
        return true;
    std::vector<unsigned char> zeros;
    for (uint64_t y = 0; y < nHeight; ++y) {
        unsigned char const* p = RowOrZeros(surface, y, zeros);
        for (uint64_t x = 0; x < nWidth; ++x, p += n) {
            uint16_t& h = m_histogram[HistogramIndex(p[0], p[1], p[2])];
            // The count sticks at 65535; wrapping to 0 would make the most common colour vanish
            // from the boxes.
            if (h != 0xFFFF)
                ++h;
            // A count of 257 means too many colours for an exact list. The list stops growing
            // there, but the histogram above goes on counting each pixel.
            if (m_nDistinct > 256)
                continue;
            uint32_t const nColor = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
            uint32_t* pEnd = m_aColors + m_nDistinct;
            // The list stays sorted for this search, and the counts move in step with it, so index
            // i means the same colour in both arrays.
            uint32_t* pAt = std::lower_bound(m_aColors, pEnd, nColor);
            size_t const i = static_cast<size_t>(pAt - m_aColors);
            if (pAt != pEnd && *pAt == nColor) {
                if (m_aCounts[i] != 0xFFFFFFFFu)
                    ++m_aCounts[i];
                continue;
            }
            std::memmove(pAt + 1, pAt, (static_cast<size_t>(m_nDistinct) - i) * sizeof(uint32_t));
            std::memmove(m_aCounts + i + 1, m_aCounts + i, (static_cast<size_t>(m_nDistinct) - i) * sizeof(uint32_t));
            *pAt = nColor;
            m_aCounts[i] = 1;
            ++m_nDistinct;
        }
    }
    return true;
}

// Fills m_aColors from a fixed table or from the medians of the boxes, or keeps the exact colours
// that Scan left there. The result is the object's own table, which the next Scan or GetPalette
// may overwrite.
uint32_t const* CHeckbert::GetPalette(int n, bool bStandard)
{
    auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return b << 16 | g << 8 | r; };
    // The table holds 257 entries: no palette is larger.
    m_nPaletteSize = std::clamp(n, 0, c_nTableSize);
    if (n <= 16 && bStandard) {
        static uint32_t const s_a2[] = {rgb(0, 0, 0), rgb(255, 255, 255)};
        static uint32_t const s_a4[] = {rgb(0, 0, 0), rgb(128, 128, 128), rgb(192, 192, 192), rgb(255, 255, 255)};
        static uint32_t const s_a8[] = {rgb(0, 0, 0),     rgb(255, 0, 0),   rgb(0, 255, 0),   rgb(0, 0, 255),
                                        rgb(0, 255, 255), rgb(255, 0, 255), rgb(255, 255, 0), rgb(255, 255, 255)};
        static uint32_t const s_a16[] = {rgb(0, 0, 0),       rgb(255, 0, 0),     rgb(0, 255, 0),     rgb(0, 0, 255),
                                         rgb(0, 192, 255),   rgb(0, 255, 192),   rgb(0, 255, 255),   rgb(192, 0, 255),
                                         rgb(255, 0, 192),   rgb(255, 0, 255),   rgb(192, 255, 0),   rgb(255, 192, 0),
                                         rgb(255, 255, 0),   rgb(128, 128, 128), rgb(192, 192, 192), rgb(255, 255, 255)};
        // Only the sizes 2, 4, 8 and 16 have a fixed table; another n leaves the colours as they
        // were.
        uint32_t const* pFixed = n == 2 ? s_a2 : n == 4 ? s_a4 : n == 8 ? s_a8 : n == 16 ? s_a16 : nullptr;
        if (pFixed)
            std::memcpy(m_aColors, pFixed, static_cast<size_t>(n) * sizeof(uint32_t));
    } else if (n < m_nDistinct && m_histogram.size() >= c_nHistogramSize) {
        int const nWanted = std::min(n, c_nMaxBoxes);
        int nBoxes = 1;
        m_aBoxes[0].Reset(this);
        m_aBoxes[0].Shrink();
        while (nBoxes < nWanted) {
            int nPick = -1;
            // The fullest box that can still be split goes next, the earliest one on a tie. When
            // none can be split, the palette ends up smaller than asked for.
            for (int i = 0; i < nBoxes; ++i)
                if (m_aBoxes[i].m_nSplitAxis >= 0 && (nPick < 0 || m_aBoxes[i].m_nCount > m_aBoxes[nPick].m_nCount))
                    nPick = i;
            if (nPick < 0)
                break;
            CColorBox& old = m_aBoxes[nPick];
            CColorBox& added = m_aBoxes[nBoxes++];
            added = old;
            CColorBox::CAxis& oldAxis = old.m_aAxes[old.m_nSplitAxis];
            CColorBox::CAxis& newAxis = added.m_aAxes[old.m_nSplitAxis];
            // The new box takes the levels up to the median and the old one the rest: levels 0 to
            // 31 with median 12 become 0 to 12 and 13 to 31. Both shrink only afterwards, because
            // Shrink rewrites the median and the split axis used here.
            newAxis.nUpper = newAxis.nInitialUpper = oldAxis.nMedian;
            oldAxis.nLower = oldAxis.nInitialLower = oldAxis.nMedian + 1;
            old.Shrink();
            added.Shrink();
        }
        m_nPaletteSize = nBoxes;
        for (int i = 0; i < nBoxes; ++i) {
            CColorBox const& box = m_aBoxes[i];
            // The medians are histogram levels and are scaled to bytes: red 31 gives 255 and red
            // 15 gives 123.
            m_aColors[i] = rgb(static_cast<uint32_t>(box.m_aAxes[CColorBox::eRed].nMedian) * 255 / 31,
                               static_cast<uint32_t>(box.m_aAxes[CColorBox::eGreen].nMedian) * 255 / 63,
                               static_cast<uint32_t>(box.m_aAxes[CColorBox::eBlue].nMedian) * 255 / 31);
        }
    }
    // From here on the histogram is the look-up cache of GetPaletteIndex, with 0xFFFF for a cell
    // not asked for yet. The counts are gone, so cutting another palette needs a new Scan.
    m_histogram.assign(c_nHistogramSize, 0xFFFF);
    return m_aColors;
}

// Finds the entry nearest by squared distance and remembers it for the colour's histogram cell.
// Colours that share a cell get the answer of the first one asked for, so results can depend on
// the order of calls.
int CHeckbert::GetPaletteIndex(int r, int g, int b)
{
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    if (m_histogram.size() < c_nHistogramSize)
        m_histogram.assign(c_nHistogramSize, 0xFFFF);
    uint16_t& cached = m_histogram[HistogramIndex(r, g, b)];
    if (cached != 0xFFFF)
        return cached;
    int nBest = 0;
    int64_t nBestDistance = -1;
    for (int i = 0; i < m_nPaletteSize; ++i) {
        uint32_t const c = m_aColors[i];
        int64_t const dr = int64_t(c & 0xFF) - r;
        int64_t const dg = int64_t((c >> 8) & 0xFF) - g;
        int64_t const db = int64_t((c >> 16) & 0xFF) - b;
        int64_t const d = dr * dr + dg * dg + db * db;
        // The strict compare keeps the lowest index when two entries are equally near.
        if (nBestDistance < 0 || d < nBestDistance) {
            nBestDistance = d;
            nBest = i;
            if (d == 0)
                break;
        }
    }
    // With an empty palette the result is 0 and nothing is cached. Real indices are far below
    // 0xFFFF, so a cached one cannot be taken for the mark of an unused cell.
    if (m_nPaletteSize > 0)
        cached = static_cast<uint16_t>(nBest);
    return nBest;
}

} // namespace RENDOC
