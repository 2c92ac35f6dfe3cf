#include <libren/renblender.h>

#include <rudadu/colour/pdfcolor.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace RENDOC {

namespace {

// Pixels of more colour components are composited by the separable rules alone.
constexpr int kMaxPixel = 2 + 32;

inline int D(int t) noexcept
{
    return (t + (t >> 8) + 1) >> 8;
}

inline unsigned char ClampByte(int v) noexcept
{
    return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The SoftLight D(Cb) of ISO 32000-1 in bytes, the only floating-point step of the modes.
std::array<int, 256> const& SoftLightRoots() noexcept
{
    static std::array<int, 256> const table = [] {
        std::array<int, 256> t{};
        for (int cb = 0; cb < 256; ++cb) {
            double const x = cb / 255.0;
            double const d = x <= 0.25 ? ((16.0 * x - 12.0) * x + 4.0) * x : std::sqrt(x);
            t[static_cast<size_t>(cb)] = static_cast<int>(d * 255.0 + 0.5);
        }
        return t;
    }();
    return table;
}

template <int iMode>
inline int SeparableT(int cb, int cs) noexcept
{
    if constexpr (iMode == PDF::ePDFBlendMultiply) {
        return Multiply(cb, cs);
    } else if constexpr (iMode == PDF::ePDFBlendScreen) {
        return Screen(cb, cs);
    } else if constexpr (iMode == PDF::ePDFBlendOverlay) {
        return 2 * cb <= 255 ? Multiply(cs, 2 * cb) : Screen(cs, 2 * cb - 255);
    } else if constexpr (iMode == PDF::ePDFBlendDarken) {
        return std::min(cb, cs);
    } else if constexpr (iMode == PDF::ePDFBlendLighten) {
        return std::max(cb, cs);
    } else if constexpr (iMode == PDF::ePDFBlendColorDodge) {
        if (cb == 0)
            return 0;
        if (cb >= 255 - cs)
            return 255;
        return 255 * cb / (255 - cs);
    } else if constexpr (iMode == PDF::ePDFBlendColorBurn) {
        if (cb == 255)
            return 255;
        if (cs <= 255 - cb)
            return 0;
        return 255 - 255 * (255 - cb) / cs;
    } else if constexpr (iMode == PDF::ePDFBlendHardLight) {
        return 2 * cs <= 255 ? Multiply(cb, 2 * cs) : Screen(cb, 2 * cs - 255);
    } else if constexpr (iMode == PDF::ePDFBlendSoftLight) {
        return SoftLight(cb, cs);
    } else if constexpr (iMode == PDF::ePDFBlendDifference) {
        return std::abs(cb - cs);
    } else if constexpr (iMode == PDF::ePDFBlendExclusion) {
        return cb + cs - Multiply(2 * cb, cs);
    } else {
        return cs;
    }
}

int Separable(int iMode, int cb, int cs) noexcept
{
    switch (iMode) {
    case PDF::ePDFBlendMultiply:
        return SeparableT<PDF::ePDFBlendMultiply>(cb, cs);
    case PDF::ePDFBlendScreen:
        return SeparableT<PDF::ePDFBlendScreen>(cb, cs);
    case PDF::ePDFBlendOverlay:
        return SeparableT<PDF::ePDFBlendOverlay>(cb, cs);
    case PDF::ePDFBlendDarken:
        return SeparableT<PDF::ePDFBlendDarken>(cb, cs);
    case PDF::ePDFBlendLighten:
        return SeparableT<PDF::ePDFBlendLighten>(cb, cs);
    case PDF::ePDFBlendColorDodge:
        return SeparableT<PDF::ePDFBlendColorDodge>(cb, cs);
    case PDF::ePDFBlendColorBurn:
        return SeparableT<PDF::ePDFBlendColorBurn>(cb, cs);
    case PDF::ePDFBlendHardLight:
        return SeparableT<PDF::ePDFBlendHardLight>(cb, cs);
    case PDF::ePDFBlendSoftLight:
        return SeparableT<PDF::ePDFBlendSoftLight>(cb, cs);
    case PDF::ePDFBlendDifference:
        return SeparableT<PDF::ePDFBlendDifference>(cb, cs);
    case PDF::ePDFBlendExclusion:
        return SeparableT<PDF::ePDFBlendExclusion>(cb, cs);
    default:
        return cs;
    }
}

// B of a separable mode on the blend path without overprint, the mode fixed per call.
template <int iMode>
struct CSeparableBlend {
    void operator()(unsigned char const* cs, unsigned char const* cb, int, int, int, int, int n, int* B) const noexcept
    {
        for (int i = 0; i < n; ++i) {
            int const v = SeparableT<iMode>(cb[i], cs[i]);
            B[i] = v < 0 ? 0 : v > 255 ? 255 : v;
        }
    }
};

// The non-separable auxiliaries on three components.
inline int Lum(int const* c) noexcept
{
    return D(76 * c[0] + 150 * c[1] + 29 * c[2]);
}

void ClipColor(int* c) noexcept
{
    int const l = Lum(c);
    int const n = std::min(c[0], std::min(c[1], c[2]));
    int const x = std::max(c[0], std::max(c[1], c[2]));
    if (n < 0 && l - n != 0)
        for (int i = 0; i < 3; ++i)
            c[i] = l + (c[i] - l) * l / (l - n);
    if (x > 255 && x - l != 0)
        for (int i = 0; i < 3; ++i)
            c[i] = l + (c[i] - l) * (255 - l) / (x - l);
}

void SetLum(int* c, int l) noexcept
{
    int const delta = l - Lum(c);
    for (int i = 0; i < 3; ++i)
        c[i] += delta;
    ClipColor(c);
}

inline int Sat(int const* c) noexcept
{
    return std::max(c[0], std::max(c[1], c[2])) - std::min(c[0], std::min(c[1], c[2]));
}

void SetSat(int* c, int s) noexcept
{
    // Sorted by three compare-and-swaps; ties in any order give the same result.
    int* p0 = &c[0];
    int* p1 = &c[1];
    int* p2 = &c[2];
    if (*p1 < *p0)
        std::swap(p0, p1);
    if (*p2 < *p1)
        std::swap(p1, p2);
    if (*p1 < *p0)
        std::swap(p0, p1);
    int& nMin = *p0;
    int& nMid = *p1;
    int& nMax = *p2;
    if (nMax > nMin) {
        nMid = (nMid - nMin) * s / (nMax - nMin);
        nMax = s;
    } else {
        nMid = nMax = 0;
    }
    nMin = 0;
}

// B of a non-separable mode on three components.
inline void NonSeparable(int iMode, int const* cb, int const* cs, int* out) noexcept
{
    switch (iMode) {
    case PDF::ePDFBlendHue:
        std::copy(cs, cs + 3, out);
        SetSat(out, Sat(cb));
        SetLum(out, Lum(cb));
        break;
    case PDF::ePDFBlendSaturation:
        std::copy(cb, cb + 3, out);
        SetSat(out, Sat(cs));
        SetLum(out, Lum(cb));
        break;
    case PDF::ePDFBlendColor:
        std::copy(cs, cs + 3, out);
        SetLum(out, Lum(cb));
        break;
    default: // Luminosity
        std::copy(cb, cb + 3, out);
        SetLum(out, Lum(cs));
        break;
    }
}

bool IsCMYKTarget(PDF::CColorSpace const* pSpace)
{
    if (!pSpace)
        return false;
    DOC::CColorSpace::TType const iType = pSpace->GetType();
    if (iType == DOC::CColorSpace::eDeviceCMYK)
        return true;
    if (iType != DOC::CColorSpace::eICCBased)
        return false;
    PDF::CColorSpace const* pAlternate = pSpace->GetAlternate();
    return pAlternate && pAlternate->GetType() == DOC::CColorSpace::eDeviceCMYK;
}

// Whether a surface's bytes cover its rectangle as its stride says.
bool IsWhole(CSurface const& s)
{
    uint64_t const w = s.GetWidth();
    uint64_t const h = s.GetHeight();
    if (w == 0 || h == 0 || s.m_nComponents == 0)
        return false;
    if (s.m_nStride / s.m_nComponents < w)
        return false;
    return s.m_nStride <= s.m_data.size() / h;
}

// B of every component of a pixel of n components.
void BlendComponents(int iMode, int n, int const* cb, int const* cs, int* result) noexcept
{
    if (iMode >= PDF::ePDFBlendHue && iMode <= PDF::ePDFBlendLuminosity) {
        if (n == 1) {
            // Gray as R = G = B; the three results are equal, one is taken.
            int const b[3] = {cb[0], cb[0], cb[0]};
            int const s[3] = {cs[0], cs[0], cs[0]};
            int out[3];
            NonSeparable(iMode, b, s, out);
            result[0] = out[0];
        } else if (n == 3 || n == 4) {
            NonSeparable(iMode, cb, cs, result);
            if (n == 4)
                result[3] = iMode == PDF::ePDFBlendLuminosity ? cs[3] : cb[3];
        } else {
            std::copy(cs, cs + n, result);
        }
        return;
    }
    for (int i = 0; i < n; ++i)
        result[i] = Separable(iMode, cb[i], cs[i]);
}

// B of a non-separable mode on the blend path without overprint, the mode fixed per call.
template <int iMode>
struct CNonSeparableBlend {
    void operator()(unsigned char const* cs, unsigned char const* cb, int, int, int, int, int n, int* B) const noexcept
    {
        if (n == 3 || n == 4) {
            int const b[3] = {cb[0], cb[1], cb[2]};
            int const s[3] = {cs[0], cs[1], cs[2]};
            NonSeparable(iMode, b, s, B);
            for (int i = 0; i < 3; ++i)
                B[i] = B[i] < 0 ? 0 : B[i] > 255 ? 255 : B[i];
            if (n == 4)
                B[3] = iMode == PDF::ePDFBlendLuminosity ? cs[3] : cb[3];
        } else if (n == 1) {
            int const b[3] = {cb[0], cb[0], cb[0]};
            int const s[3] = {cs[0], cs[0], cs[0]};
            int out[3];
            NonSeparable(iMode, b, s, out);
            B[0] = out[0] < 0 ? 0 : out[0] > 255 ? 255 : out[0];
        } else {
            for (int i = 0; i < n; ++i)
                B[i] = cs[i];
        }
    }
};

// eOntoWhite: the page group of a page without transparency, whose surface holds the
// colours alone, composited onto white as each paint comes.
enum TKind { eIsolatedNonKnockout, eNonIsolatedNonKnockout, eIsolatedKnockout, eNonIsolatedKnockout, eOntoWhite };

// x / d of non-negative operands, without a division for the common d = 255 (opaque results).
inline int DivBy(int x, int d) noexcept
{
    return d == 255 ? x / 255 : x / d;
}

// What every group blender does per call before it composites a pixel: the visited
// rectangle, constant alpha, mask, transfer, overprint and the blend path.
class CStep {
public:
    CStep(CSurface& target, CSurface const* pBackdrop, CBlenderParameters const& p)
        : m_target(target), m_pBackdrop(pBackdrop), m_params(p)
    {
    }

    // Fixes the blend function of the call and composites.
    template <TKind iKind>
    void Run(CSurface const& source);
    // One colour over the coverage of a region, as the layer of alpha = shape = coverage
    // would be composited; false (nothing done) for the blend modes and overprint, which
    // take the layer.
    template <TKind iKind>
    bool RunSolid(CRegion const& coverage, unsigned char const* pColour, uint64_t nColours);

private:
    // N, when not 0, is the colour count known at compile time (the loops over components
    // unrolled); it must then equal the target's. bSolid: the source is the coverage of a
    // region in one colour (m_pCoverage, m_aSolid) instead of the surface.
    template <TKind iKind, int N = 0, bool bSolid = false, class TBlend>
    void Composite(CSurface const& source, TBlend const& blend);
    // Composite into a target of colours alone (eOntoWhite): every pixel is opaque, so the
    // result is the blend of the source at its alpha over the pixel.
    template <int N, bool bSolid, class TBlend>
    void CompositeOpaque(CSurface const& source, TBlend const& blend);

    // The backdrop pixel at a device position, or null outside it.
    unsigned char const* BackdropPixel(int64_t x, int64_t y) const noexcept;
    // B on the blend path: the mode's function of (cb, cs), with overprint of the source
    // whose no-ink components show cb (where aRef is not 0).
    void BlendValue(unsigned char const* cs, unsigned char const* cb, int aRef, int Kb, int Ksb, int KB, int iMode,
                    int* B) const noexcept;

    CSurface& m_target;
    CSurface const* m_pBackdrop;
    CBlenderParameters const& m_params;
    int m_nPixel = 0;
    int m_nColours = 0;
    bool m_bOverprint = false;
    CRegion const* m_pCoverage = nullptr;
    // The solid source pixel at full coverage: alpha, shape 255, then the colour.
    unsigned char m_aSolid[kMaxPixel] = {};
};

// count copies of a pixel of NP bytes.
template <int NP>
void FillPixels(unsigned char* pOut, unsigned char const* pPixel, int64_t nCount) noexcept
{
    if (nCount <= 0)
        return;
    std::memcpy(pOut, pPixel, NP);
    // Doubling copies of what is already there.
    int64_t nDone = 1;
    while (nDone < nCount) {
        int64_t const n = std::min(nDone, nCount - nDone);
        std::memcpy(pOut + nDone * NP, pOut, static_cast<size_t>(n * NP));
        nDone += n;
    }
}

// How many coverage bytes from p on are 255, counted in whole groups of eight, where the
// first group is known to be: at least 8, at most nLeft.
inline int64_t FullCoverageRun(unsigned char const* p, int64_t nLeft) noexcept
{
    int64_t nRun = 8;
    while (nLeft - nRun >= 8) {
        uint64_t v;
        std::memcpy(&v, p + nRun, 8);
        if (v != ~uint64_t(0))
            break;
        nRun += 8;
    }
    return nRun;
}

// The coverage bytes of a paint eight at a time, from p on with nLeft pixels to go: 8 when
// the group is empty (the pixels stay), the length of the run of full groups when bFill and
// the group is full (those pixels, of NP bytes each, are filled with pPixel), 0 when the
// pixels are to be composited one by one.
template <int NP>
inline int64_t CoverageSkipOrFill(unsigned char const* p, int64_t nLeft, bool bFill, unsigned char* pDst,
                                  unsigned char const* pPixel) noexcept
{
    if (nLeft < 8)
        return 0;
    uint64_t v;
    std::memcpy(&v, p, 8);
    if (v == 0)
        return 8;
    if (bFill && v == ~uint64_t(0)) {
        int64_t const nRun = FullCoverageRun(p, nLeft);
        FillPixels<NP>(pDst, pPixel, nRun);
        return nRun;
    }
    return 0;
}

// The pixel (x, y) of a surface whose pixels are nPixel bytes, in device coordinates.
template <class TSurface>
inline auto PixelAt(TSurface& surface, int64_t x, int64_t y, uint64_t nPixel) noexcept
{
    return surface.GetRow(uint64_t(y - surface.m_rect.y0)) + uint64_t(x - surface.m_rect.x0) * nPixel;
}

// A paint's soft mask read row by row: the value at a pixel, the mask's outside value beyond
// its rectangle, 255 without a mask.
class CMaskRows {
public:
    explicit CMaskRows(CRegion const* pMask) noexcept
        : m_pMask(pMask), m_nOutside(pMask ? pMask->GetOutsideValue() : 255),
          m_rect(pMask && pMask->GetType() != eRegionEmpty ? pMask->GetRect() : CRectI()),
          m_bBytes(pMask && pMask->GetType() == eRegionMask),
          m_nWidth(m_rect.IsEmpty() ? 0 : uint64_t(m_rect.Width()))
    {
    }
    void SetRow(int64_t y) noexcept
    {
        m_bRow = m_pMask && y >= m_rect.y0 && y < m_rect.y1;
        m_pRow = m_bRow && m_bBytes ? m_pMask->GetMask() + uint64_t(y - m_rect.y0) * m_nWidth : nullptr;
    }
    int At(int64_t x) const noexcept
    {
        if (m_bRow && x >= m_rect.x0 && x < m_rect.x1)
            return m_pRow ? m_pRow[x - m_rect.x0] : 255;
        return m_nOutside;
    }

private:
    CRegion const* m_pMask;
    int m_nOutside;
    CRectI m_rect;
    bool m_bBytes;
    uint64_t m_nWidth;
    bool m_bRow = false;
    unsigned char const* m_pRow = nullptr;
};

// One opaque colour of N bytes over nCount pixels of colours alone at the coverage bytes:
// none leaves a pixel, full ones take the colour, the rest blend over it.
template <int N>
void CoverageRow(unsigned char* pDst, unsigned char const* pCoverage, unsigned char const* pColour,
                 int64_t nCount) noexcept
{
    int64_t x = 0;
    while (x < nCount) {
        if (nCount - x >= 8) {
            if (int64_t const nDone = CoverageSkipOrFill<N>(pCoverage + x, nCount - x, true, pDst + x * N, pColour)) {
                x += nDone;
                continue;
            }
            // A mixed group of eight, pixel by pixel.
            for (int64_t const nEnd = x + 8; x < nEnd; ++x) {
                int const c = pCoverage[x];
                if (c == 0)
                    continue;
                unsigned char* const d = pDst + x * N;
                if (c == 255) {
                    for (int i = 0; i < N; ++i)
                        d[i] = pColour[i];
                    continue;
                }
                int const k = 255 - c;
                for (int i = 0; i < N; ++i)
                    d[i] = static_cast<unsigned char>(D(pColour[i] * c + d[i] * k));
            }
            continue;
        }
        int const c = pCoverage[x];
        if (c != 0) {
            unsigned char* const d = pDst + x * N;
            int const k = 255 - c;
            for (int i = 0; i < N; ++i)
                d[i] = static_cast<unsigned char>(D(pColour[i] * c + d[i] * k));
        }
        ++x;
    }
}

unsigned char const* CStep::BackdropPixel(int64_t x, int64_t y) const noexcept
{
    CSurface const& b = *m_pBackdrop;
    if (x < b.m_rect.x0 || x >= b.m_rect.x1 || y < b.m_rect.y0 || y >= b.m_rect.y1)
        return nullptr;
    uint64_t const nOffset = uint64_t(y - b.m_rect.y0) * b.m_nStride + uint64_t(x - b.m_rect.x0) * uint64_t(m_nPixel);
    if (nOffset + uint64_t(m_nPixel) > b.m_data.size())
        return nullptr;
    return b.m_data.data() + nOffset;
}

void CStep::BlendValue(unsigned char const* cs, unsigned char const* cb, int aRef, int Kb, int Ksb, int KB, int iMode,
                       int* B) const noexcept
{
    int const n = m_nColours;
    if (!m_bOverprint) {
        // The first four set for the compiler's sake: only n are read.
        int aBack[kMaxPixel] = {0, 0, 0, 0};
        int aSource[kMaxPixel] = {0, 0, 0, 0};
        for (int i = 0; i < n; ++i) {
            aBack[i] = cb[i];
            aSource[i] = cs[i];
        }
        BlendComponents(iMode, n, aBack, aSource, B);
        for (int i = 0; i < n; ++i)
            B[i] = ClampByte(B[i]);
        return;
    }
    int aOverprint[4];
    for (int i = 0; i < 4; ++i)
        aOverprint[i] = cs[i] == 255 ? (aRef != 0 ? cb[i] : 255) : cs[i];
    if (iMode == PDF::ePDFBlendNormal) {
        std::copy(aOverprint, aOverprint + 4, B);
        return;
    }
    int const aBack4[4] = {cb[0], cb[1], cb[2], cb[3]};
    int aMixed[4];
    for (int i = 0; i < 4; ++i)
        aMixed[i] = ClampByte(D(cb[i] * Kb + cs[i] * Ksb + aOverprint[i] * KB));
    BlendComponents(iMode, 4, aBack4, aMixed, B);
    for (int i = 0; i < 4; ++i)
        B[i] = ClampByte(B[i]);
}

template <TKind iKind>
bool CStep::RunSolid(CRegion const& coverage, unsigned char const* pColour, uint64_t nColours)
{
    uint64_t const nTargetColours = iKind == eOntoWhite ? m_target.m_nComponents
                                    : m_target.m_nComponents > 2 ? m_target.m_nComponents - 2
                                                                 : 0;
    m_bOverprint = m_params.m_iOverprintMode == 1 && nTargetColours == 4 && IsCMYKTarget(m_target.m_pColorSpace);
    if (m_bOverprint || m_params.m_iBlendMode != PDF::ePDFBlendNormal)
        return false;
    // The layer would not be one of this group's (another layout): it paints nothing.
    if (nColours != nTargetColours || nColours < 1 || nColours > 4)
        return true;
    TRegionType const iType = coverage.GetType();
    if (iType == eRegionEmpty || coverage.GetRect().IsEmpty())
        return true;
    if (iType == eRegionMask &&
        coverage.GetMaskSize() < uint64_t(coverage.GetRect().Width()) * uint64_t(coverage.GetRect().Height()))
        return true;
    m_pCoverage = &coverage;
    m_aSolid[0] = m_aSolid[1] = 255;
    std::memcpy(m_aSolid + 2, pColour, nColours);
    CSurface const none;
    auto const generic = [this](unsigned char const* cs, unsigned char const* cb, int aRef, int Kb, int Ksb, int KB,
                                int, int* B) { BlendValue(cs, cb, aRef, Kb, Ksb, KB, PDF::ePDFBlendNormal, B); };
    if (nColours == 3)
        Composite<iKind, 3, true>(none, generic);
    else if (nColours == 1)
        Composite<iKind, 1, true>(none, generic);
    else if (nColours == 4)
        Composite<iKind, 4, true>(none, generic);
    else
        Composite<iKind, 0, true>(none, generic);
    return true;
}

template <TKind iKind>
void CStep::Run(CSurface const& source)
{
    uint64_t const nColours = iKind == eOntoWhite ? m_target.m_nComponents
                              : m_target.m_nComponents > 2 ? m_target.m_nComponents - 2
                                                           : 0;
    m_bOverprint = m_params.m_iOverprintMode == 1 && nColours == 4 && IsCMYKTarget(m_target.m_pColorSpace);
    int const iMode = m_params.m_iBlendMode;
    auto const generic = [this, iMode](unsigned char const* cs, unsigned char const* cb, int aRef, int Kb, int Ksb,
                                       int KB, int, int* B) { BlendValue(cs, cb, aRef, Kb, Ksb, KB, iMode, B); };
    if (m_bOverprint) {
        Composite<iKind>(source, generic);
        return;
    }
    switch (iMode) {
    case PDF::ePDFBlendNormal:
        // The common case, with the component count fixed for the usual spaces.
        if (nColours == 3)
            return Composite<iKind, 3>(source, generic);
        if (nColours == 1)
            return Composite<iKind, 1>(source, generic);
        if (nColours == 4)
            return Composite<iKind, 4>(source, generic);
        return Composite<iKind>(source, generic);
    case PDF::ePDFBlendMultiply:
        return Composite<iKind>(source, CSeparableBlend<PDF::ePDFBlendMultiply>());
    case PDF::ePDFBlendScreen:
        return Composite<iKind>(source, CSeparableBlend<PDF::ePDFBlendScreen>());
    case PDF::ePDFBlendOverlay:
        return Composite<iKind>(source, CSeparableBlend<PDF::ePDFBlendOverlay>());
    case PDF::ePDFBlendDarken:
        return Composite<iKind>(source, CSeparableBlend<PDF::ePDFBlendDarken>());
    case PDF::ePDFBlendLighten:
        return Composite<iKind>(source, CSeparableBlend<PDF::ePDFBlendLighten>());
    case PDF::ePDFBlendColorDodge:
        return Composite<iKind>(source, CSeparableBlend<PDF::ePDFBlendColorDodge>());
    case PDF::ePDFBlendColorBurn:
        return Composite<iKind>(source, CSeparableBlend<PDF::ePDFBlendColorBurn>());
    case PDF::ePDFBlendHardLight:
        return Composite<iKind>(source, CSeparableBlend<PDF::ePDFBlendHardLight>());
    case PDF::ePDFBlendSoftLight:
        return Composite<iKind>(source, CSeparableBlend<PDF::ePDFBlendSoftLight>());
    case PDF::ePDFBlendDifference:
        return Composite<iKind>(source, CSeparableBlend<PDF::ePDFBlendDifference>());
    case PDF::ePDFBlendExclusion:
        return Composite<iKind>(source, CSeparableBlend<PDF::ePDFBlendExclusion>());
    case PDF::ePDFBlendHue:
        return Composite<iKind>(source, CNonSeparableBlend<PDF::ePDFBlendHue>());
    case PDF::ePDFBlendSaturation:
        return Composite<iKind>(source, CNonSeparableBlend<PDF::ePDFBlendSaturation>());
    case PDF::ePDFBlendColor:
        return Composite<iKind>(source, CNonSeparableBlend<PDF::ePDFBlendColor>());
    case PDF::ePDFBlendLuminosity:
        return Composite<iKind>(source, CNonSeparableBlend<PDF::ePDFBlendLuminosity>());
    default:
        return Composite<iKind>(source, generic);
    }
}

template <int N, bool bSolid, class TBlend>
void CStep::CompositeOpaque(CSurface const& source, TBlend const& blend)
{
    CRectI const& sourceRect = bSolid ? m_pCoverage->GetRect() : source.m_rect;
    CRectI r;
    if (sourceRect.IsEmpty() || m_target.m_rect.IsEmpty() || r.Intersect(sourceRect, m_target.m_rect).IsEmpty())
        return;
    // Gray and RGB only; the source is a layer of alpha, shape and the target's colours.
    int const n = static_cast<int>(m_target.m_nComponents);
    if ((n != 1 && n != 3) || m_target.m_nExtraChannels != 0 || !IsWhole(m_target) || (N > 0 && n != N))
        return;
    if constexpr (!bSolid) {
        if (source.m_nComponents != m_target.m_nComponents + 2 || !IsWhole(source))
            return;
    }
    m_nColours = n;
    m_nPixel = n + 2;
    int const nSourcePixel = n + 2;
    double const dAlpha = m_params.m_dAlpha;
    double const dA = dAlpha >= 0.0 ? std::min(dAlpha, 1.0) * 255.0 + 0.5 : 0.0;
    int const A = static_cast<int>(dA);
    unsigned char const* aTransfer[3] = {};
    bool bTransfer = false;
    if (m_params.m_transfer.size() == 1024) {
        unsigned char const* t = m_params.m_transfer.data();
        if (n == 1)
            aTransfer[0] = t + 768;
        else
            for (int i = 0; i < n; ++i)
                aTransfer[i] = t + 256 * i;
        bTransfer = true;
    }
    bool const bBlendPath = m_params.m_iBlendMode != PDF::ePDFBlendNormal;
    CRegion const* pMask = m_params.m_pMask;
    CMaskRows mask(pMask);
    bool const bCoverageBytes = bSolid && m_pCoverage->GetType() == eRegionMask;
    uint64_t const nCoverageWidth = uint64_t(sourceRect.Width());
    bool const bCopyOpaque = !bBlendPath && !bTransfer;
    bool const bFillRuns = bSolid && N > 0 && bCopyOpaque && A == 255 && !pMask;
    // Runs of opaque pixels of full shape of a layer so painted are its bytes, copied at once.
    [[maybe_unused]] bool const bCopyRuns = !bSolid && bCopyOpaque && A == 255 && !pMask;
    // The solid colour, one pixel of the target.
    unsigned char const* const pSolid = m_aSolid + 2;
    for (int64_t y = r.y0; y < r.y1; ++y) {
        unsigned char const* pSrc = m_aSolid;
        unsigned char const* pCoverage = nullptr;
        if constexpr (bSolid) {
            if (bCoverageBytes)
                pCoverage = m_pCoverage->GetMask() + uint64_t(y - sourceRect.y0) * nCoverageWidth +
                            uint64_t(int64_t(r.x0) - sourceRect.x0);
        } else {
            pSrc = PixelAt(source, r.x0, y, uint64_t(nSourcePixel));
        }
        unsigned char* pDst = PixelAt(m_target, r.x0, y, uint64_t(n));
        if constexpr (bSolid && N > 0) {
            if (bFillRuns && !bCoverageBytes) {
                FillPixels<N>(pDst, pSolid, r.Width());
                continue;
            }
        }
        if constexpr (bSolid && N > 0) {
            if (bFillRuns) {
                // Glyphs and antialiased edges: the coverage is the alpha.
                CoverageRow<N>(pDst, pCoverage, pSolid, r.Width());
                continue;
            }
        }
        mask.SetRow(y);
        int64_t const nSourceStep = bSolid ? 0 : nSourcePixel;
        for (int64_t x = r.x0; x < r.x1; ++x, pSrc += nSourceStep, pDst += n) {
            int as = 255;
            if constexpr (bSolid) {
                if (pCoverage) {
                    // As in Composite: empty coverage runs skipped, full ones filled; the
                    // loop steps one more.
                    if (int64_t const nDone =
                            CoverageSkipOrFill<N>(pCoverage + (x - r.x0), r.x1 - x, bFillRuns, pDst, pSolid)) {
                        x += nDone - 1;
                        pDst += (nDone - 1) * n;
                        continue;
                    }
                }
                as = pCoverage ? pCoverage[x - r.x0] : 255;
            } else {
                as = pSrc[0];
            }
            if (as == 0)
                continue;
            if (A != 255)
                as = A == 0 ? 0 : Multiply(as, A);
            if (pMask) {
                int const m = mask.At(x);
                if (m != 255)
                    as = m == 0 ? 0 : Multiply(as, m);
            }
            if (as == 0)
                continue;
            unsigned char const* cs = pSrc + 2;
            if (bCopyOpaque && as == 255) {
                std::memcpy(pDst, cs, static_cast<size_t>(N > 0 ? N : n));
                continue;
            }
            unsigned char aMapped[3];
            if (bTransfer) {
                for (int i = 0; i < n; ++i)
                    aMapped[i] = aTransfer[i][cs[i]];
                cs = aMapped;
            }
            int const nKeep = 255 - as;
            if (!bBlendPath) {
                for (int i = 0; i < (N > 0 ? N : n); ++i)
                    pDst[i] = static_cast<unsigned char>(D(cs[i] * as + pDst[i] * nKeep));
            } else {
                // The backdrop is opaque: B(cb, cs) stands for the source where it covers.
                int B[kMaxPixel];
                blend(cs, pDst, 255, 0, 0, 0, n, B);
                for (int i = 0; i < n; ++i)
                    pDst[i] = ClampByte(D(B[i] * as + pDst[i] * nKeep));
            }
        }
    }
}

template <TKind iKind, int N, bool bSolid, class TBlend>
void CStep::Composite(CSurface const& source, TBlend const& blend)
{
    if constexpr (iKind == eOntoWhite) {
        CompositeOpaque<N, bSolid>(source, blend);
        return;
    }
    CRectI const& sourceRect = bSolid ? m_pCoverage->GetRect() : source.m_rect;
    CRectI r;
    if (sourceRect.IsEmpty() || m_target.m_rect.IsEmpty() || r.Intersect(sourceRect, m_target.m_rect).IsEmpty())
        return;
    m_nPixel = static_cast<int>(std::min<uint64_t>(m_target.m_nComponents, kMaxPixel + 1));
    // The source must have the target's layout; anything else is not a layer of this group.
    // A target of colours alone is the onto-white kind's only.
    if (m_nPixel < 3 || m_nPixel > kMaxPixel || !IsWhole(m_target) || m_target.m_nExtraChannels == 0)
        return;
    if constexpr (!bSolid) {
        if (source.m_nComponents != m_target.m_nComponents || !IsWhole(source))
            return;
    }
    m_nColours = m_nPixel - 2;
    if (N > 0 && m_nColours != N)
        return;
    constexpr bool bNonIsolated = iKind == eNonIsolatedNonKnockout || iKind == eNonIsolatedKnockout;
    if (bNonIsolated && !m_pBackdrop)
        return;

    double const dAlpha = m_params.m_dAlpha;
    double const dA = dAlpha >= 0.0 ? std::min(dAlpha, 1.0) * 255.0 + 0.5 : 0.0;
    int const A = static_cast<int>(dA);
    bool const bAlphaIsShape = m_params.m_bAlphaIsShape;

    // Transfer blocks by component count; two components (and more than four) are left as
    // they are.
    unsigned char const* aTransfer[4] = {};
    bool bTransfer = false;
    if (m_params.m_transfer.size() == 1024) {
        unsigned char const* t = m_params.m_transfer.data();
        if (m_nColours == 1) {
            aTransfer[0] = t + 768;
            bTransfer = true;
        } else if (m_nColours == 3 || m_nColours == 4) {
            for (int i = 0; i < m_nColours; ++i)
                aTransfer[i] = t + 256 * i;
            bTransfer = true;
        }
    }
    int const iMode = m_params.m_iBlendMode;
    bool const bBlendPath = m_bOverprint || iMode != PDF::ePDFBlendNormal;

    CRegion const* pMask = m_params.m_pMask;
    CMaskRows mask(pMask);

    int const n = N > 0 ? N : m_nColours;
    int const nPixel = N > 0 ? N + 2 : m_nPixel;
    // An opaque Normal pixel of full shape ends as the source pixel itself in every kind of
    // group: alpha and shape 255, Ks 255 and the other weights 0.
    bool const bCopyOpaque = !bBlendPath && !bTransfer;
    unsigned char const aZero[kMaxPixel] = {};
    bool const bCoverageBytes = bSolid && m_pCoverage->GetType() == eRegionMask;
    uint64_t const nCoverageWidth = uint64_t(sourceRect.Width());
    // A fully covered row of an opaque Normal paint without mask is the source pixel repeated.
    bool const bFillRuns = bSolid && N > 0 && bCopyOpaque && A == 255 && !pMask;
    // Runs of opaque pixels of full shape of a layer so painted are its bytes, copied at once.
    [[maybe_unused]] bool const bCopyRuns = !bSolid && bCopyOpaque && A == 255 && !pMask;
    bool const bFillRows = bFillRuns && !bCoverageBytes;
    // Rows filled whole are written before they are read.
    m_target.PrepareRect(r, bFillRows);
    for (int64_t y = r.y0; y < r.y1; ++y) {
        // The solid source's pixel stays put; the coverage gives its alpha and shape.
        unsigned char const* pSrc = m_aSolid;
        unsigned char const* pCoverage = nullptr;
        if constexpr (bSolid) {
            if (bCoverageBytes)
                pCoverage = m_pCoverage->GetMask() + uint64_t(y - sourceRect.y0) * nCoverageWidth +
                            uint64_t(int64_t(r.x0) - sourceRect.x0);
        } else {
            pSrc = PixelAt(source, r.x0, y, uint64_t(nPixel));
        }
        unsigned char* pDst = PixelAt(m_target, r.x0, y, uint64_t(nPixel));
        if constexpr (bSolid && N > 0) {
            if (bFillRows) {
                FillPixels<N + 2>(pDst, m_aSolid, r.Width());
                continue;
            }
        }
        mask.SetRow(y);
        int64_t const nSourceStep = bSolid ? 0 : nPixel;
        for (int64_t x = r.x0; x < r.x1; ++x, pSrc += nSourceStep, pDst += nPixel) {
            int nSourceAlpha = 0;
            int nSourceShape = 0;
            if constexpr (bSolid) {
                if (pCoverage) {
                    // Coverage runs eight bytes at a time: none leaves the pixels, full ones of
                    // an opaque paint are the pixel repeated. The loop steps one more.
                    if (int64_t const nDone =
                            CoverageSkipOrFill<N + 2>(pCoverage + (x - r.x0), r.x1 - x, bFillRuns, pDst, m_aSolid)) {
                        x += nDone - 1;
                        pDst += (nDone - 1) * nPixel;
                        continue;
                    }
                }
                nSourceAlpha = nSourceShape = pCoverage ? pCoverage[x - r.x0] : 255;
            } else {
                nSourceAlpha = pSrc[0];
                nSourceShape = pSrc[1];
                if (bCopyRuns && (nSourceAlpha & nSourceShape) == 255) {
                    int64_t nRun = 1;
                    while (x + nRun < r.x1 && (pSrc[nRun * nPixel] & pSrc[nRun * nPixel + 1]) == 255)
                        ++nRun;
                    std::memcpy(pDst, pSrc, static_cast<size_t>(nRun * nPixel));
                    // The loop steps one more.
                    x += nRun - 1;
                    pSrc += (nRun - 1) * nPixel;
                    pDst += (nRun - 1) * nPixel;
                    continue;
                }
            }
            if (nSourceAlpha == 0)
                continue;
            // Constant alpha, then the mask, into the source's alpha and (alpha is shape) shape.
            int as = A == 255 ? nSourceAlpha : A == 0 ? 0 : Multiply(nSourceAlpha, A);
            int fs = nSourceShape;
            if (bAlphaIsShape && A != 255)
                fs = A == 0 ? 0 : Multiply(fs, A);
            if (pMask) {
                int const m = mask.At(x);
                if (m != 255) {
                    as = m == 0 ? 0 : Multiply(as, m);
                    if (bAlphaIsShape)
                        fs = m == 0 ? 0 : Multiply(fs, m);
                }
            }
            if (bCopyOpaque && (as & fs) == 255) {
                std::memcpy(pDst, pSrc, static_cast<size_t>(nPixel));
                continue;
            }
            unsigned char const* cs = pSrc + 2;
            unsigned char aMapped[kMaxPixel];
            if (bTransfer) {
                for (int i = 0; i < n; ++i)
                    aMapped[i] = aTransfer[i][cs[i]];
                cs = aMapped;
            }

            unsigned char const* pBack = aZero;
            int a0 = 0;
            if constexpr (bNonIsolated) {
                if (unsigned char const* p = BackdropPixel(x, y))
                    pBack = p;
                a0 = pBack[0];
            }

            int const aOld = pDst[0];
            int const fOld = pDst[1];
            if constexpr (iKind == eIsolatedNonKnockout) {
                // Over nothing painted yet (most of a page under its text) the result is the
                // source colour at its own alpha: Ks is 255 and D(cs * 255) is cs, without the
                // division.
                if (aOld == 0 && !bBlendPath) {
                    std::memcpy(pDst + 2, cs, static_cast<size_t>(n));
                    pDst[1] = static_cast<unsigned char>(Union(fOld, fs));
                    pDst[0] = static_cast<unsigned char>(as);
                    continue;
                }
            }
            int aStore = 0;
            int ar = 0;
            int ab = 0;
            if constexpr (iKind == eIsolatedNonKnockout) {
                ar = aStore = Union(aOld, as);
                ab = aOld;
            } else if constexpr (iKind == eNonIsolatedNonKnockout) {
                aStore = Union(aOld, as);
                ab = Union(a0, aOld);
                ar = Union(a0, aStore);
            } else {
                // Knockout: the element replaces what the group painted in proportion to its
                // shape.
                if (aOld == 0 || fs == 255)
                    aStore = as;
                else if (fs == 0)
                    aStore = as + aOld;
                else
                    aStore = as + Multiply(aOld, 255 - fs);
                aStore = std::min(aStore, 255);
                if constexpr (iKind == eIsolatedKnockout) {
                    ar = aStore;
                } else {
                    ab = Union(a0, aOld);
                    ar = Union(a0, aStore);
                }
            }
            int const fr = Union(fOld, fs);
            if (ar == 0) {
                pDst[1] = static_cast<unsigned char>(fr);
                pDst[0] = static_cast<unsigned char>(aStore);
                continue;
            }

            unsigned char* cd = pDst + 2;
            int const Ks = ar == 255 ? as : 255 * as / ar;
            if constexpr (iKind == eIsolatedKnockout) {
                int const Kp = DivBy(aOld * (255 - fs), ar);
                for (int i = 0; i < n; ++i)
                    cd[i] = ClampByte(D(cs[i] * Ks + cd[i] * Kp));
            } else if constexpr (iKind == eNonIsolatedKnockout) {
                int const Kp = DivBy(ab * (255 - fs), ar);
                // Negative when the element's alpha exceeds its shape; the sum is clamped.
                int const K0 = (fs - as) * a0 / ar;
                unsigned char const* c0 = pBack + 2;
                if (!bBlendPath) {
                    for (int i = 0; i < n; ++i)
                        cd[i] = ClampByte(D(cd[i] * Kp + c0[i] * K0 + cs[i] * Ks));
                } else {
                    int const Ksb = DivBy((255 - a0) * as, ar);
                    int const KB = DivBy(a0 * as, ar);
                    int B[kMaxPixel];
                    blend(cs, c0, aOld, 255 - Ks, Ksb, KB, n, B);
                    for (int i = 0; i < n; ++i)
                        cd[i] = ClampByte(D(cd[i] * Kp + c0[i] * K0 + cs[i] * Ksb + B[i] * KB));
                }
            } else {
                int const Kb = 255 - Ks;
                if (!bBlendPath) {
                    for (int i = 0; i < n; ++i)
                        cd[i] = ClampByte(D(cs[i] * Ks + cd[i] * Kb));
                } else {
                    int const Ksb = DivBy((255 - ab) * as, ar);
                    int const KB = DivBy(ab * as, ar);
                    if (KB == 0) {
                        for (int i = 0; i < n; ++i)
                            cd[i] = ClampByte(D(cs[i] * Ksb + cd[i] * Kb));
                    } else {
                        int B[kMaxPixel];
                        blend(cs, cd, aOld, Kb, Ksb, KB, n, B);
                        for (int i = 0; i < n; ++i)
                            cd[i] = ClampByte(D(cd[i] * Kb + cs[i] * Ksb + B[i] * KB));
                    }
                }
            }
            pDst[1] = static_cast<unsigned char>(fr);
            pDst[0] = static_cast<unsigned char>(aStore);
        }
    }
}

} // namespace

int SoftLight(int cb, int cs) noexcept
{
    if (2 * cs <= 255) {
        if (cb == 0)
            return 0;
        if (cb == 255)
            return cb;
        int const t = cs == 0 ? cb : D((255 - 2 * cs) * cb);
        if (t == 0)
            return cb;
        return cb - D(t * (255 - cb));
    }
    int const d8 = SoftLightRoots()[static_cast<size_t>(std::clamp(cb, 0, 255))];
    if (d8 == cb)
        return cb;
    if (cs == 255)
        return d8;
    if (d8 - cb == 255)
        return cb + 2 * cs - 255;
    return cb + D((d8 - cb) * (2 * cs - 255));
}

void BlendPixel(TPDFBlendMode iMode, int nPixelSize, unsigned char* pOut, unsigned char const* pBackdrop,
                unsigned char const* pSource) noexcept
{
    int const n = nPixelSize - 2;
    if (n <= 0 || nPixelSize > kMaxPixel)
        return;
    int cb[kMaxPixel];
    int cs[kMaxPixel];
    int result[kMaxPixel];
    for (int i = 0; i < n; ++i) {
        cb[i] = pBackdrop[2 + i];
        cs[i] = pSource[2 + i];
    }
    BlendComponents(iMode, n, cb, cs, result);
    for (int i = 0; i < n; ++i)
        pOut[2 + i] = ClampByte(result[i]);
}

COpaqueBlender::COpaqueBlender(CSurface& target) noexcept : m_target(target) {}

COpaqueBlender::~COpaqueBlender() = default;

void COpaqueBlender::SetParameters(CBlenderParameters const& params)
{
    m_params = params;
}

std::unique_ptr<CTransparentBlender> CTransparentBlender::Create(CSurface& target, CSurface const* pBackdrop,
                                                                 bool bIsolated, bool bKnockout)
{
    if (target.m_nExtraChannels == 0 && !bKnockout)
        return std::make_unique<COntoWhiteBlender>(target);
    if (!pBackdrop || bIsolated) {
        if (bKnockout)
            return std::make_unique<CIsolatedKnockoutBlender>(target);
        return std::make_unique<CIsolatedNonKnockoutBlender>(target);
    }
    if (bKnockout)
        return std::make_unique<CNonIsolatedKnockoutBlender>(target, *pBackdrop);
    return std::make_unique<CNonIsolatedNonKnockoutBlender>(target, *pBackdrop);
}

CTransparentBlender::CTransparentBlender(CSurface& target, CSurface const* pBackdrop) noexcept
    : COpaqueBlender(target), m_pBackdrop(pBackdrop)
{
}

CTransparentBlender::~CTransparentBlender() = default;

void CTransparentBlender::AddBackdrop()
{
    if (!m_pBackdrop || !IsWhole(m_target))
        return;
    CSurface const& b = *m_pBackdrop;
    CRectI r;
    if (b.m_rect.IsEmpty() || r.Intersect(m_target.m_rect, b.m_rect).IsEmpty())
        return;
    uint64_t const nPixel = m_target.m_nComponents;
    if (nPixel < 3)
        return;
    m_target.PrepareRect(r);
    for (int64_t y = r.y0; y < r.y1; ++y) {
        unsigned char* pDst = PixelAt(m_target, r.x0, y, uint64_t(nPixel));
        uint64_t nOffset = uint64_t(y - b.m_rect.y0) * b.m_nStride + uint64_t(int64_t(r.x0) - b.m_rect.x0) * nPixel;
        for (int64_t x = r.x0; x < r.x1; ++x, pDst += nPixel, nOffset += nPixel) {
            if (nOffset + nPixel > b.m_data.size())
                break;
            unsigned char const* pBack = b.m_data.data() + nOffset;
            if (pBack[0] != 0)
                std::memcpy(pDst + 2, pBack + 2, nPixel - 2);
        }
    }
}

void CTransparentBlender::RemoveBackdrop()
{
    if (!m_pBackdrop || !IsWhole(m_target))
        return;
    CSurface const& b = *m_pBackdrop;
    CRectI r;
    if (b.m_rect.IsEmpty() || r.Intersect(m_target.m_rect, b.m_rect).IsEmpty())
        return;
    uint64_t const nPixel = m_target.m_nComponents;
    if (nPixel < 3)
        return;
    m_target.PrepareRect(r);
    for (int64_t y = r.y0; y < r.y1; ++y) {
        unsigned char* pDst = PixelAt(m_target, r.x0, y, uint64_t(nPixel));
        uint64_t nOffset = uint64_t(y - b.m_rect.y0) * b.m_nStride + uint64_t(int64_t(r.x0) - b.m_rect.x0) * nPixel;
        for (int64_t x = r.x0; x < r.x1; ++x, pDst += nPixel, nOffset += nPixel) {
            if (nOffset + nPixel > b.m_data.size())
                break;
            unsigned char const* pBack = b.m_data.data() + nOffset;
            int const a0 = pBack[0];
            int const ag = pDst[0];
            if (a0 == 0 || ag == 0)
                continue;
            int const k = 255 * a0 / ag - a0;
            if (k == 0)
                continue;
            for (uint64_t i = 2; i < nPixel; ++i) {
                int const c = pDst[i];
                pDst[i] = ClampByte(c + D((c - pBack[i]) * k));
            }
        }
    }
}

CIsolatedNonKnockoutBlender::CIsolatedNonKnockoutBlender(CSurface& target) noexcept
    : CTransparentBlender(target, nullptr)
{
}

CIsolatedNonKnockoutBlender::~CIsolatedNonKnockoutBlender() = default;

void CIsolatedNonKnockoutBlender::Blend(CSurface const& source)
{
    CStep(m_target, nullptr, m_params).Run<eIsolatedNonKnockout>(source);
}

bool CIsolatedNonKnockoutBlender::BlendSolid(CRegion const& coverage, unsigned char const* pColour, uint64_t nColours)
{
    return CStep(m_target, nullptr, m_params).RunSolid<eIsolatedNonKnockout>(coverage, pColour, nColours);
}

COntoWhiteBlender::COntoWhiteBlender(CSurface& target) noexcept : CTransparentBlender(target, nullptr) {}

COntoWhiteBlender::~COntoWhiteBlender() = default;

void COntoWhiteBlender::Blend(CSurface const& source)
{
    CStep(m_target, nullptr, m_params).Run<eOntoWhite>(source);
}

bool COntoWhiteBlender::BlendSolid(CRegion const& coverage, unsigned char const* pColour, uint64_t nColours)
{
    return CStep(m_target, nullptr, m_params).RunSolid<eOntoWhite>(coverage, pColour, nColours);
}

CNonIsolatedNonKnockoutBlender::CNonIsolatedNonKnockoutBlender(CSurface& target, CSurface const& backdrop) noexcept
    : CTransparentBlender(target, &backdrop)
{
}

CNonIsolatedNonKnockoutBlender::~CNonIsolatedNonKnockoutBlender() = default;

void CNonIsolatedNonKnockoutBlender::Blend(CSurface const& source)
{
    CStep(m_target, m_pBackdrop, m_params).Run<eNonIsolatedNonKnockout>(source);
}

bool CNonIsolatedNonKnockoutBlender::BlendSolid(CRegion const& coverage, unsigned char const* pColour, uint64_t nColours)
{
    return CStep(m_target, m_pBackdrop, m_params).RunSolid<eNonIsolatedNonKnockout>(coverage, pColour, nColours);
}

CIsolatedKnockoutBlender::CIsolatedKnockoutBlender(CSurface& target) noexcept : CTransparentBlender(target, nullptr) {}

CIsolatedKnockoutBlender::~CIsolatedKnockoutBlender() = default;

void CIsolatedKnockoutBlender::Blend(CSurface const& source)
{
    CStep(m_target, nullptr, m_params).Run<eIsolatedKnockout>(source);
}

bool CIsolatedKnockoutBlender::BlendSolid(CRegion const& coverage, unsigned char const* pColour, uint64_t nColours)
{
    return CStep(m_target, nullptr, m_params).RunSolid<eIsolatedKnockout>(coverage, pColour, nColours);
}

CNonIsolatedKnockoutBlender::CNonIsolatedKnockoutBlender(CSurface& target, CSurface const& backdrop) noexcept
    : CTransparentBlender(target, &backdrop)
{
}

CNonIsolatedKnockoutBlender::~CNonIsolatedKnockoutBlender() = default;

void CNonIsolatedKnockoutBlender::Blend(CSurface const& source)
{
    CStep(m_target, m_pBackdrop, m_params).Run<eNonIsolatedKnockout>(source);
}

bool CNonIsolatedKnockoutBlender::BlendSolid(CRegion const& coverage, unsigned char const* pColour, uint64_t nColours)
{
    return CStep(m_target, m_pBackdrop, m_params).RunSolid<eNonIsolatedKnockout>(coverage, pColour, nColours);
}

} // namespace RENDOC
