/*
 * Fills a layer with a paint, either one solid colour or the pixels of a finished group, through
 * the coverage of a region. Create picks the rasterizer, one kept under a pattern's key or a new
 * solid one, and hands it the colour through SetColor. Rasterize then allocates the layer with two
 * leading bytes, alpha and shape, before the colour bytes, and puts the coverage into those two
 * alone. Where CColorTransform::Create returns null, colours are used without conversion. The
 * group rasterizer can give its pixel buffer away on its last use, after which it has nothing left
 * to paint.
 */
#include <libren/renrasterizer.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>
#include <rudadu/syntax/pdfobject.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace RENDOC {

namespace {

// A null space counts as no pattern, so SetColor may dereference pSpace once this has returned
// true.
bool IsPatternSpace(PDF::CColorSpace const* pSpace)
{
    return pSpace && pSpace->GetType() == DOC::CColorSpace::ePattern;
}

// Colour bytes per pixel of a surface with two leading bytes.
uint64_t ColourBytes(CSurface const& surface)
{
    // A pixel of 5 bytes holds 3 colour bytes. The test keeps the unsigned subtraction from
    // wrapping round for pixels of fewer than 2 bytes.
    return surface.m_nComponents > 2 ? surface.m_nComponents - 2 : 0;
}

// One colour over a row: the pixel with alpha and shape = coverage where the coverage is not
// 0 (null: full coverage everywhere). NP is the pixel size.
template <uint64_t NP>
void SolidRow(unsigned char* pOut, unsigned char const* pCoverage, unsigned char* aPixel, uint64_t nWidth) noexcept
{
    // aPixel is the caller's scratch pixel: its first two bytes are rewritten here, while the
    // colour from index 2 on stays as prepared, so one pixel serves the whole layer.
    if (!pCoverage) {
        aPixel[0] = aPixel[1] = 255;
        for (uint64_t x = 0; x < nWidth; ++x, pOut += NP)
            std::memcpy(pOut, aPixel, NP);
        return;
    }
    // The colour is not multiplied by the coverage: m = 128 gives alpha 128 and shape 128 beside
    // the full colour.
    for (uint64_t x = 0; x < nWidth; ++x, pOut += NP) {
        unsigned char const m = pCoverage[x];
        if (m == 0)
            continue;
        aPixel[0] = aPixel[1] = m;
        std::memcpy(pOut, aPixel, NP);
    }
}

// Group pixels of the layer's own layout over a row of a fresh (all 0) layer: alpha and
// shape times the coverage (null: full), the colour copied, pixels of alpha 0 left 0.
template <uint64_t NP>
void GroupRow(unsigned char* pOut, unsigned char const* pGroup, unsigned char const* pCoverage,
              uint64_t nWidth) noexcept
{
    // The row is copied in one go and then swept, since a group pixel may carry colour or shape
    // bytes under alpha 0.
    if (!pCoverage) {
        std::memcpy(pOut, pGroup, NP * nWidth);
        for (uint64_t x = 0; x < nWidth; ++x, pOut += NP)
            if (pOut[0] == 0)
                std::memset(pOut, 0, NP);
        return;
    }
    for (uint64_t x = 0; x < nWidth; ++x, pOut += NP, pGroup += NP) {
        int const m = pCoverage[x];
        // The scaled alpha decides, not the coverage: alpha 1 under coverage 100 gives 100 / 255,
        // which is 0, so the pixel is skipped. Alpha 200 under coverage 128 gives 25600 / 255,
        // about 100.
        int const nAlpha = Div255(pGroup[0] * m);
        if (nAlpha == 0)
            continue;
        pOut[0] = static_cast<unsigned char>(nAlpha);
        pOut[1] = static_cast<unsigned char>(Div255(pGroup[1] * m));
        std::memcpy(pOut + 2, pGroup + 2, NP - 2);
    }
}

} // namespace

CRasterizer::CRasterizer(CResources& resources, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent) noexcept
    : m_pTarget(pTarget), m_iIntent(iIntent), m_resources(resources)
{
}

CRasterizer::~CRasterizer() = default;

// Object number 12 gives "P12". The pattern must not be null, as it is dereferenced at once.
std::string CRasterizer::GetPatternKey(PDF::CObjectPtr const& pPattern)
{
    char szKey[24];
    std::snprintf(szKey, sizeof szKey, "P%d", pPattern->GetObjNumber());
    return szKey;
}

// The result has one of two owners. A pattern's rasterizer stays with patterns and owned is left
// empty; a solid one is held by owned, which the caller must keep alive as long as it uses the
// pointer. For a pattern space with an empty sPatternKey, paint.m_pPattern must be set.
IRasterizer* CRasterizer::Create(CResources& resources, CResources& patterns, PDF::CColorSpace const* pTarget,
                                 PDFDOC::CPaint const& paint, TPDFRenderingIntent iIntent,
                                 std::unique_ptr<IRasterizer>& owned, std::string_view sPatternKey)
{
    // Destroys the rasterizer of an earlier call, so a pointer returned for that one ends here.
    owned.reset();
    if (IsPatternSpace(paint.m_pColorSpace)) {
        std::string const sKey = sPatternKey.empty() ? GetPatternKey(paint.m_pPattern) : std::string(sPatternKey);
        // A resource that is not an IRasterizer casts to null and falls through to the solid
        // rasterizer, where SetColor settles on the base space's colour or on grey.
        if (auto* pRasterizer = dynamic_cast<IRasterizer*>(patterns.GetResource(sKey))) {
            pRasterizer->SetColor(paint.m_pColorSpace, paint.m_Color, iIntent);
            return pRasterizer;
        }
    }
    owned = std::make_unique<CSolidColorRasterizer>(resources, pTarget, iIntent);
    owned->SetColor(paint.m_pColorSpace, paint.m_Color, iIntent);
    return owned.get();
}

// Stores what the next Rasterize paints with; nothing is converted yet. A rasterizer kept for a
// pattern is shared, so these values hold only until the next paint that selects it.
void CRasterizer::SetColor(PDF::CColorSpace const* pSpace, DOC::CColor const& color, TPDFRenderingIntent iIntent)
{
    if (!IsPatternSpace(pSpace)) {
        // A null space lands here too and is stored as null, which GetTargetColor tests for.
        m_color = color;
        m_pColorSpace = pSpace;
        m_iIntent = iIntent;
        return;
    }
    if (PDF::CColorSpace const* pBase = pSpace->GetBase()) {
        // An uncoloured tiling pattern: the colour is given in the underlying space.
        m_pColorSpace = pBase;
        m_color = color;
        return;
    }
    // A coloured pattern that has no rasterizer of its own: middle grey in the target.
    m_pColorSpace = m_pTarget;
    // A three-component target gets 0.5, 0.5, 0.5 and zeros after them; without a target it is a
    // single 0.5. The clamp keeps the count inside the component array.
    int nCount = 1;
    if (m_pTarget)
        nCount = std::clamp(m_pTarget->GetComponentsPerPixel(), 0, DOC::CColor::c_nMaxComponents);
    m_color.m_nCount = nCount;
    for (int i = 0; i < DOC::CColor::c_nMaxComponents; ++i)
        m_color.m_aComponents[i] = i < nCount ? 0.5 : 0.0;
}

CSolidColorRasterizer::CSolidColorRasterizer(CResources& resources, PDF::CColorSpace const* pTarget,
                                             TPDFRenderingIntent iIntent) noexcept
    : CRasterizer(resources, pTarget, iIntent)
{
}

CSolidColorRasterizer::~CSolidColorRasterizer() = default;

// Turns m_color into the bytes that follow alpha and shape in a layer pixel. False means that the
// target has no colour components or more than the 4 that aColour can hold; Rasterize then leaves
// the layer as allocated.
bool CSolidColorRasterizer::GetTargetColor(unsigned char (&aColour)[4], uint64_t& nColours) const
{
    // As many colour bytes as a surface over the target space holds.
    nColours = 1;
    if (m_pTarget) {
        int const n = m_pTarget->GetComponentsPerPixel();
        nColours = n > 0 ? static_cast<uint64_t>(n) : 0;
    }
    if (nColours < 1 || nColours > 4)
        return false;
    CColorI colour;
    PDF::CColor const pdfColour(m_color);
    if (CColorTransform const* pTransform =
            CColorTransform::Create(m_resources, m_pColorSpace, m_pTarget, m_iIntent, false)) {
        CColorI const source(m_pColorSpace, pdfColour);
        pTransform->Transform(colour, source);
    } else if (m_pColorSpace) {
        colour.Set(m_pColorSpace, pdfColour);
    }
    // Zeroed first, so that a colour with fewer components than the target leaves the remaining
    // bytes 0 and not undefined.
    std::memset(aColour, 0, sizeof aColour);
    std::memcpy(aColour, colour.m_aComponents, std::min<uint64_t>(nColours, colour.m_nCount));
    return true;
}

void CSolidColorRasterizer::Rasterize(CRegion const& region, CSurface& surface)
{
    CRectI const& rect = region.GetRect();
    if (region.GetType() == eRegionEmpty || rect.IsEmpty())
        return;
    try {
        // The layer takes the region's own rectangle, so mask byte y * nWidth + x belongs to layer
        // pixel (x, y) without an offset.
        surface.Allocate(rect, m_pTarget, 2, 0);
        unsigned char aColour[4];
        uint64_t nColours = 0;
        if (ColourBytes(surface) < 1 || !GetTargetColor(aColour, nColours))
            return;
        // Room for the largest pixel: two leading bytes and the 4 colour bytes that GetTargetColor
        // allows.
        unsigned char aPixel[6] = {0, 0, 0, 0, 0, 0};
        std::memcpy(aPixel + 2, aColour, nColours);

        uint64_t const nWidth = surface.GetWidth();
        uint64_t const nHeight = surface.GetHeight();
        uint64_t const nPixel = surface.m_nComponents;
        bool const bMask = region.GetType() == eRegionMask;
        unsigned char const* pCoverage = region.GetMask();
        // The usual pixel sizes with the copy of a fixed length.
        if (nPixel >= 3 && nPixel <= 6) {
            for (uint64_t y = 0; y < nHeight; ++y) {
                if (!bMask && y > 0) {
                    // Full coverage: every row is the first one.
                    std::memcpy(surface.GetRow(y), surface.GetRow(0), nWidth * nPixel);
                    continue;
                }
                unsigned char const* pRow = bMask ? pCoverage + y * nWidth : nullptr;
                switch (nPixel) {
                case 3:
                    SolidRow<3>(surface.GetRow(y), pRow, aPixel, nWidth);
                    break;
                case 4:
                    SolidRow<4>(surface.GetRow(y), pRow, aPixel, nWidth);
                    break;
                case 5:
                    SolidRow<5>(surface.GetRow(y), pRow, aPixel, nWidth);
                    break;
                default:
                    SolidRow<6>(surface.GetRow(y), pRow, aPixel, nWidth);
                    break;
                }
            }
            return;
        }
        for (uint64_t y = 0; y < nHeight; ++y) {
            unsigned char* pOut = surface.GetRow(y);
            for (uint64_t x = 0; x < nWidth; ++x, pOut += nPixel) {
                unsigned char const m = bMask ? pCoverage[y * nWidth + x] : 255;
                if (m == 0)
                    continue;
                aPixel[0] = aPixel[1] = m;
                std::memcpy(pOut, aPixel, nPixel);
            }
        }
    } catch (std::bad_alloc const&) {
        // Out of memory: what was filled stays.
    }
}

// Takes the pixels over instead of copying them: group keeps its rectangle and layout but ends
// with an empty buffer.
CGroupRasterizer::CGroupRasterizer(CResources& resources, PDF::CColorSpace const* pTarget,
                                   TPDFRenderingIntent iIntent, CSurface& group)
    : CRasterizer(resources, pTarget, iIntent)
{
    m_group.m_rect = group.m_rect;
    m_group.m_pColorSpace = group.m_pColorSpace;
    m_group.m_nComponents = group.m_nComponents;
    m_group.m_nStride = group.m_nStride;
    m_group.m_nExtraChannels = group.m_nExtraChannels;
    m_group.m_nSecond = group.m_nSecond;
    m_group.m_data = std::move(group.m_data);
    group.m_data.clear();
}

CGroupRasterizer::~CGroupRasterizer() = default;

// Hands the group's buffer to the layer instead of copying it. Rasterize calls this only on the
// last use, with no colour conversion and with the whole group inside the region. False is
// returned before anything has moved, so the caller can still copy.
bool CGroupRasterizer::LayInPlace(CRegion const& region, CSurface& surface)
{
    uint64_t const nPixel = m_group.m_nComponents;
    uint64_t const nWidth = m_group.GetWidth();
    uint64_t const nHeight = m_group.GetHeight();
    // The layer's layout must be the group's exactly, rows packed.
    int const nSpace = m_pTarget ? m_pTarget->GetComponentsPerPixel() : 1;
    uint64_t const nTarget = 2 + static_cast<uint64_t>(nSpace > 0 ? nSpace : 0);
    // For a target of 3 components and a group 40 pixels wide this asks for 5 bytes a pixel and a
    // stride of exactly 200.
    if (nTarget != nPixel || m_group.m_nStride != nPixel * nWidth || nPixel - 2 < 1 || nPixel - 2 > 4)
        return false;
    CRectI const& groupRect = m_group.m_rect;
    CRectI const& regionRect = region.GetRect();
    // The buffer moves in before Allocate is called, and the loop below reads the group's pixels
    // back from surface. This rests on Allocate keeping the bytes of a buffer that already fits.
    surface.m_data = std::move(m_group.m_data);
    m_group.m_data.clear();
    // The group has no pixels now, so a later Rasterize would stop at its size check.
    m_bLastUse = false;
    surface.Allocate(groupRect, m_pTarget, 2, 0);
    // What the copy would hold: alpha and shape times the coverage, the colour kept, and
    // pixels of alpha 0 all zero.
    bool const bMask = region.GetType() == eRegionMask;
    uint64_t const nRegionWidth = static_cast<uint64_t>(regionRect.Width());
    for (uint64_t y = 0; y < nHeight; ++y) {
        int64_t const iY = int64_t(groupRect.y0) + int64_t(y);
        // The mask is packed at the region's width and starts at the region's corner. With the
        // group 6 rows below and 3 columns right of that corner and a region 100 wide, the first
        // coverage byte is 6 * 100 + 3 = 603.
        unsigned char const* pCoverage =
            bMask ? region.GetMask() + static_cast<uint64_t>(iY - regionRect.y0) * nRegionWidth +
                        static_cast<uint64_t>(int64_t(groupRect.x0) - regionRect.x0)
                  : nullptr;
        unsigned char* p = surface.GetRow(y);
        for (uint64_t x = 0; x < nWidth; ++x, p += nPixel) {
            if (bMask) {
                int const m = pCoverage[x];
                p[0] = static_cast<unsigned char>(Div255(p[0] * m));
                p[1] = static_cast<unsigned char>(Div255(p[1] * m));
            }
            if (p[0] == 0)
                std::memset(p, 0, nPixel);
        }
    }
    return true;
}

// There are four ways, tried in this order: handing the buffer over, converting rows through the
// colour transform, whole rows into a fresh layer, and pixel by pixel into a layer that already
// holds something or has another pixel size.
void CGroupRasterizer::Rasterize(CRegion const& region, CSurface& surface)
{
    CRectI const& groupRect = m_group.m_rect;
    CRectI const& regionRect = region.GetRect();
    if (groupRect.IsEmpty() || region.GetType() == eRegionEmpty || regionRect.IsEmpty())
        return;
    CRectI r;
    r.Intersect(groupRect, regionRect);
    if (r.IsEmpty())
        return;
    // A group surface too small for its own rectangle is a broken one: nothing to lay.
    uint64_t const nGroupPixel = m_group.m_nComponents;
    if (nGroupPixel < 3 || m_group.m_nStride < nGroupPixel * m_group.GetWidth() ||
        m_group.m_data.size() < m_group.m_nStride * m_group.GetHeight())
        return;
    try {
        CColorTransform const* pTransform =
            CColorTransform::Create(m_resources, m_group.m_pColorSpace, m_pTarget, m_iIntent, true);
        if (m_bLastUse && !pTransform && r == groupRect && LayInPlace(region, surface))
            return;
        // Must be read before Allocate, after which the buffer is no longer empty. GroupRow skips
        // pixels and so needs a layer that starts as zeros.
        bool const bFresh = surface.m_data.empty();
        surface.Allocate(r, m_pTarget, 2, 0);

        uint64_t const nPixel = surface.m_nComponents;
        uint64_t const nWidth = surface.GetWidth();
        uint64_t const nHeight = surface.GetHeight();
        uint64_t const nColours = ColourBytes(surface);
        uint64_t const nCopy = std::min<uint64_t>(nColours, nGroupPixel - 2);
        bool const bMask = region.GetType() == eRegionMask;
        uint64_t const nRegionWidth = static_cast<uint64_t>(regionRect.Width());
        for (uint64_t y = 0; y < nHeight; ++y) {
            int64_t const iY = int64_t(r.y0) + int64_t(y);
            // The group and the mask have origins of their own, so the corner of r is measured
            // from each of them separately.
            unsigned char const* pGroup = m_group.GetRow(static_cast<uint64_t>(iY - groupRect.y0)) +
                                          static_cast<uint64_t>(int64_t(r.x0) - groupRect.x0) * nGroupPixel;
            unsigned char const* pCoverage =
                bMask ? region.GetMask() + static_cast<uint64_t>(iY - regionRect.y0) * nRegionWidth +
                            static_cast<uint64_t>(int64_t(r.x0) - regionRect.x0)
                      : nullptr;
            unsigned char* pOut = surface.GetRow(y);
            if (pTransform) {
                pTransform->Transform(pOut, pGroup, static_cast<unsigned long>(nPixel),
                                      static_cast<unsigned long>(nGroupPixel), static_cast<int>(nWidth));
                // The transform writes whole pixels, leading bytes included, so the coverage can
                // only be applied after it.
                if (bMask) {
                    for (uint64_t x = 0; x < nWidth; ++x, pOut += nPixel) {
                        int const m = pCoverage[x];
                        pOut[0] = static_cast<unsigned char>(Div255(pOut[0] * m));
                        pOut[1] = static_cast<unsigned char>(Div255(pOut[1] * m));
                    }
                }
                continue;
            }
            if (nColours < 1 || nColours > 4)
                continue;
            // Each continue in the switch goes on to the next row, not to the pixel loop below.
            // With 1 to 4 colours nPixel is 3 to 6, so the default case is 6.
            if (bFresh && nPixel == nGroupPixel) {
                switch (nPixel) {
                case 3:
                    GroupRow<3>(pOut, pGroup, pCoverage, nWidth);
                    continue;
                case 4:
                    GroupRow<4>(pOut, pGroup, pCoverage, nWidth);
                    continue;
                case 5:
                    GroupRow<5>(pOut, pGroup, pCoverage, nWidth);
                    continue;
                default:
                    GroupRow<6>(pOut, pGroup, pCoverage, nWidth);
                    continue;
                }
            }
            for (uint64_t x = 0; x < nWidth; ++x, pOut += nPixel, pGroup += nGroupPixel) {
                int const m = bMask ? pCoverage[x] : 255;
                int const nAlpha = bMask ? Div255(pGroup[0] * m) : pGroup[0];
                // A skipped pixel keeps what the layer held; a painted one replaces it without
                // blending.
                if (nAlpha == 0)
                    continue;
                pOut[0] = static_cast<unsigned char>(nAlpha);
                pOut[1] = static_cast<unsigned char>(bMask ? Div255(pGroup[1] * m) : pGroup[1]);
                std::memcpy(pOut + 2, pGroup + 2, nCopy);
            }
        }
    } catch (std::bad_alloc const&) {
        // Out of memory: what was filled stays.
    }
}

} // namespace RENDOC
