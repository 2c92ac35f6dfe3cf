/*
 * Paints tiling patterns in two ways: by looking pixels up in a cell rendered beforehand, or by
 * interpreting the cell's content again for each tile. The cached way maps a device pixel back to
 * pattern space, reduces it by the steps to an offset within one cell and copies the cell pixel
 * found there into the given surface. The interpreted way works out which tiles meet the region
 * and renders them into m_pGroup with the region as clip; the given surface is only allocated.
 */
#include <libren/renrasterizer_pattern.h>

#include <libren/pdfrenderer.h>
#include <libren/rencontentrenderer.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfcolorvalue.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace RENDOC {

CEmptyRasterizer::~CEmptyRasterizer() = default;

// ---------------------------------------------------------------------------------------
// The cached cell

CCachedTilingPatternRasterizer::CCachedTilingPatternRasterizer(CResources& resources, PDF::CColorSpace const* pTarget,
                                                               TPDFRenderingIntent iIntent, RUV::CRect const& bbox,
                                                               double dXStep, double dYStep, bool bColored,
                                                               CGraphicsState const& state, CSurface& cell)
    : CGroupRasterizer(resources, pTarget, iIntent, cell), m_dXStep(dXStep), m_dYStep(dYStep), m_bColored(bColored)
{
    double const w = bbox.right - bbox.left;
    double const h = bbox.top - bbox.bottom;
    // m_cellMatrix ends as the map from an offset within the bounding box to a pixel of the cell's
    // buffer, m_inverse as the map from a device pixel to an offset in pattern space. Rasterize
    // chains the two, reducing by the steps between them.
    m_cellMatrix = state.m_ctm;
    CRectI const& rect = m_group.m_rect;
    if (m_cellMatrix.IsSimple() && w != 0 && h != 0) {
        // The cell on the whole-pixel rectangle it was rendered on.
        RUV::CTransformMatrix snapped(rect.Width(), 0, 0, rect.Height(), rect.x0, rect.y0);
        // Read from the right, snapped takes the box to the unit square, applies the orientation
        // and stretches the result over rect. Unrotated, a box 10 wide on a cell of 21 pixels gets
        // the scale 2.1, whatever the exact matrix said.
        RUV::CTransformMatrix orientation;
        orientation.SetOrientation(m_cellMatrix.GetOrientation());
        snapped.Concatenate(orientation);
        RUV::CTransformMatrix unit(w, 0, 0, h, bbox.left, bbox.bottom);
        if (unit.Invert()) {
            snapped.Concatenate(unit);
            m_cellMatrix = snapped;
        }
    }
    // Offsets need the linear part of the matrix with a new translation: the box's lower left
    // corner, taken through the full matrix and made relative to rect, becomes the image of offset
    // (0, 0).
    RUV::CPoint origin(bbox.left, bbox.bottom);
    m_cellMatrix.Transform(origin);
    m_cellMatrix.e = origin.x - rect.x0;
    m_cellMatrix.f = origin.y - rect.y0;
    // Built from the unsnapped matrix, so the spacing of the tiles follows the exact steps and the
    // cell's rounding does not add up across tiles.
    m_inverse = state.m_ctm;
    m_inverse.Translate(bbox.left, bbox.bottom);
    m_inverse.Invert();
    m_cellBox = RUV::CRect(0, 0, w, h);
    m_nLastColumn = static_cast<int32_t>(m_group.GetWidth()) - 1;
    m_nLastRow = static_cast<int32_t>(m_group.GetHeight()) - 1;
}

CCachedTilingPatternRasterizer::~CCachedTilingPatternRasterizer() = default;

void CCachedTilingPatternRasterizer::Rasterize(CRegion const& region, CSurface& surface)
{
    CRectI const& rect = region.GetRect();
    if (m_group.m_rect.IsEmpty() || region.GetType() == eRegionEmpty || rect.IsEmpty())
        return;
    uint64_t const nCell = m_group.m_nComponents;
    if (nCell < 3 || m_group.m_data.size() < m_group.m_nStride * m_group.GetHeight() || !(m_dXStep > 0) ||
        !(m_dYStep > 0))
        return;
    try {
        surface.Allocate(rect, m_pTarget, 2, 0);
    } catch (std::bad_alloc const&) {
        return;
    }
    uint64_t const nPixel = surface.m_nComponents;
    if (nPixel < 3 || nPixel > 6)
        return;
    uint64_t const nColours = nPixel - 2;
    uint64_t const nCopy = std::min<uint64_t>(nColours, nCell - 2);

    CColorI paint;
    if (!m_bColored) {
        PDF::CColor const color(m_color);
        if (CColorTransform const* pTransform =
                CColorTransform::Create(m_resources, m_pColorSpace, m_pTarget, m_iIntent, false)) {
            pTransform->Transform(paint, CColorI(m_pColorSpace, color));
        } else if (m_pColorSpace) {
            paint.Set(m_pColorSpace, color);
        }
    }
    double const w = m_cellBox.right, h = m_cellBox.top;
    bool const bMask = region.GetType() == eRegionMask;
    uint64_t const nWidth = surface.GetWidth();
    uint64_t const nHeight = surface.GetHeight();
    for (uint64_t y = 0; y < nHeight; ++y) {
        unsigned char* pOut = surface.GetRow(y);
        double const dy = double(rect.y0) + double(y);
        for (uint64_t x = 0; x < nWidth; ++x, pOut += nPixel) {
            int const m = bMask ? region.GetMask()[y * nWidth + x] : 255;
            if (m == 0)
                continue;
            RUV::CPoint p(double(rect.x0) + double(x), dy);
            m_inverse.Transform(p);
            // floor, unlike truncation, also works left of the origin: with a step of 10, p.x = -3
            // gives -3 - 10 * -1 = 7.
            double const u = p.x - m_dXStep * std::floor(p.x / m_dXStep);
            double const v = p.y - m_dYStep * std::floor(p.y / m_dYStep);
            // Where the step exceeds the box, offsets beyond the box lie in the gap between tiles
            // and stay unpainted. The negated test refuses NaN too.
            if (!(u >= 0 && u <= w && v >= 0 && v <= h))
                continue;
            RUV::CPoint c(u, v);
            m_cellMatrix.Transform(c);
            // Bounded before the cast, because converting a double outside the range of int64_t is
            // undefined. The second clamp handles the far edge: u == w can land on column 20 of a
            // cell 20 pixels wide and is read from column 19.
            int64_t cx = std::isfinite(c.x) ? static_cast<int64_t>(std::floor(std::clamp(c.x, -1.0, 4e9))) : 0;
            int64_t cy = std::isfinite(c.y) ? static_cast<int64_t>(std::floor(std::clamp(c.y, -1.0, 4e9))) : 0;
            cx = std::clamp<int64_t>(cx, 0, m_nLastColumn);
            cy = std::clamp<int64_t>(cy, 0, m_nLastRow);
            unsigned char const* pCell = m_group.GetRow(uint64_t(cy)) + uint64_t(cx) * nCell;
            // Coverage scales alpha and shape but not the colour bytes: coverage 128 over alpha
            // 255 leaves 128.
            int const nAlpha = bMask ? Div255(pCell[0] * m) : pCell[0];
            if (nAlpha == 0)
                continue;
            pOut[0] = static_cast<unsigned char>(nAlpha);
            pOut[1] = static_cast<unsigned char>(bMask ? Div255(pCell[1] * m) : pCell[1]);
            if (m_bColored)
                std::memcpy(pOut + 2, pCell + 2, nCopy);
            else
                std::memcpy(pOut + 2, paint.m_aComponents, std::min<uint64_t>(nColours, paint.m_nCount));
        }
    }
}

// ---------------------------------------------------------------------------------------
// Cells interpreted per tile

CTilingPatternRasterizer::CTilingPatternRasterizer(CResources& resources, PDF::CColorSpace const* pTarget,
                                                   PDFDOC::CGraphicsState const& pdfState,
                                                   CPDFPageRenderer* pPageRenderer, CGroup* pGroup,
                                                   PDF::CObjectPtr const& pResources, std::vector<unsigned char> content,
                                                   RUV::CRect const& bbox, RUV::CTransformMatrix const& matrix,
                                                   TPDFRenderingIntent iIntent, double dXStep, double dYStep,
                                                   PDF::CObjectPtr const& pPattern, int nNesting)
    : CRasterizer(resources, pTarget, iIntent),
      m_pGroup(pGroup),
      m_pPageRenderer(pPageRenderer),
      m_pdfState(pdfState),
      m_content(std::move(content)),
      m_pResources(pResources),
      m_bbox(bbox),
      m_matrix(matrix),
      m_inverse(matrix),
      m_dXStep(dXStep),
      m_dYStep(dYStep),
      m_pPattern(pPattern),
      m_nNesting(nNesting)
{
    m_inverse.Invert();
}

CTilingPatternRasterizer::~CTilingPatternRasterizer() = default;

void CTilingPatternRasterizer::Rasterize(CRegion const& region, CSurface& surface)
{
    m_nTilesDrawn = 0;
    CRectI const& rect = region.GetRect();
    if (region.GetType() == eRegionEmpty || rect.IsEmpty())
        return;
    try {
        surface.Allocate(rect, m_pTarget, 2, 0);
    } catch (std::bad_alloc const&) {
        return;
    }
    if (!m_pGroup || !(m_dXStep > 0) || !(m_dYStep > 0) || m_nNesting >= CContentRenderer::c_nMaxNesting)
        return;
    // The lock taken below is held while tiles are rendered. Finding it already set here means the
    // pattern is still being painted, and going on would recurse.
    if (m_pPattern->IsLocked()) {
        RUV_LOG_ERROR("Tiling pattern used inside its own cell is not painted there");
        return;
    }
    RUV::CRect r(rect.x0, rect.y0, rect.x1, rect.y1);
    m_inverse.Transform(r);
    // Steps back to the last tile origin at or before the region: with the box at 0, a step of 10
    // and the region from 25 to 47, x0 is 20 and ceil(27 / 10) = 3 columns start at 20, 30 and 40.
    double const x0 = m_bbox.left + std::floor((r.left - m_bbox.left) / m_dXStep) * m_dXStep;
    double const y0 = m_bbox.bottom + std::floor((r.bottom - m_bbox.bottom) / m_dYStep) * m_dYStep;
    double const dColumns = std::ceil((r.right - x0) / m_dXStep);
    double const dRows = std::ceil((r.top - y0) / m_dYStep);
    // Compared as doubles, before the casts to integers, and negated so that a NaN count is
    // refused too.
    if (!(dColumns * dRows <= double(c_nMaxTiles))) {
        RUV_LOG_ERROR("Tiling pattern needs more than {} tiles for one paint; not painted", c_nMaxTiles);
        return;
    }
    CGraphicsState state;
    state.m_clip = region;
    state.m_ctm = m_matrix;
    state.UpdatePixelRadius();
    // Held to the end of the function, also across the return inside the loop; tiles drawn until
    // then remain in m_pGroup.
    PDF::CObjectLockGuard const lock(m_pPattern, false);
    // Counted, not accumulated: a step too small to move a coordinate still ends.
    uint64_t const nRows = dRows > 0 ? static_cast<uint64_t>(dRows) : 0;
    uint64_t const nColumns = dColumns > 0 ? static_cast<uint64_t>(dColumns) : 0;
    for (uint64_t j = 0; j < nRows; ++j) {
        double const y = y0 + double(j) * m_dYStep;
        for (uint64_t i = 0; i < nColumns; ++i) {
            // Each tile is content entered anew: it counts against the page's bound.
            if (m_pPageRenderer && !m_pPageRenderer->EnterNestedContent())
                return;
            double const x = x0 + double(i) * m_dXStep;
            // A fresh copy per tile, so the translations do not add up. The content is drawn in
            // its own coordinates, hence the shift is the tile's position less the box's corner: a
            // box at 5 and a tile at 25 give 20.
            CGraphicsState tile = state;
            tile.ConcatenateTransform(RUV::CTransformMatrix(1, 0, 0, 1, x - m_bbox.left, y - m_bbox.bottom));
            PDF::CByteStreamPtr const pContent(new RUV::CMemoryStream(m_content.data(), m_content.size()));
            CContentRenderer renderer(m_pPageRenderer, m_pGroup, m_pResources, pContent.get());
            renderer.SetNesting(m_nNesting + 1);
            renderer.RenderContent(&m_pdfState, tile, rect);
            ++m_nTilesDrawn;
        }
    }
}

} // namespace RENDOC
