// Tiling-pattern rasterizers. The cached one holds the rendered cell as a group surface and
// fills every pixel of a region by looking the cell up, wrapped by the steps; the tiling one
// interprets the cell content again for each tile meeting the region, straight into the
// group that was current when the pattern was made.
#pragma once

#include <libren/renrasterizer.h>
#include <libren/renstate.h>

#include <rudadu/content/pdfresources.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <duzuru/core/ruvgraphics.h>

#include <vector>

namespace RENDOC {

class CGroup;
class CPDFPageRenderer;

// Paints nothing: a pattern with a step of zero.
class CEmptyRasterizer : public CRasterizer {
public:
    using CRasterizer::CRasterizer;
    ~CEmptyRasterizer() override;
    void Rasterize(CRegion const&, CSurface&) override {}
};

class CCachedTilingPatternRasterizer : public CGroupRasterizer {
public:
    // The cell surface is taken over; state is the cell's renderer state (its CTM maps
    // pattern space to device pixels).
    CCachedTilingPatternRasterizer(CResources& resources, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent,
                                   RUV::CRect const& bbox, double dXStep, double dYStep, bool bColored,
                                   CGraphicsState const& state, CSurface& cell);
    ~CCachedTilingPatternRasterizer() override;

    void Rasterize(CRegion const& region, CSurface& surface) override;

    RUV::CTransformMatrix const& GetCellMatrix() const noexcept { return m_cellMatrix; }
    RUV::CTransformMatrix const& GetInversePlacement() const noexcept { return m_inverse; }

private:
    RUV::CRect m_cellBox;
    RUV::CTransformMatrix m_cellMatrix;
    RUV::CTransformMatrix m_inverse;
    double m_dXStep;
    double m_dYStep;
    int32_t m_nLastColumn = -1;
    int32_t m_nLastRow = -1;
    bool m_bColored;
};

class CTilingPatternRasterizer : public CRasterizer {
public:
    // Tiles meeting one region at most; a region needing more paints none (logged).
    static constexpr uint64_t c_nMaxTiles = 16384;

    // The content is copied; the pattern object is locked while its tiles are interpreted,
    // so content naming the pattern again gets the solid-colour fallback.
    CTilingPatternRasterizer(CResources& resources, PDF::CColorSpace const* pTarget,
                             PDFDOC::CGraphicsState const& pdfState, CPDFPageRenderer* pPageRenderer, CGroup* pGroup,
                             PDF::CObjectPtr const& pResources, std::vector<unsigned char> content, RUV::CRect const& bbox,
                             RUV::CTransformMatrix const& matrix, TPDFRenderingIntent iIntent, double dXStep,
                             double dYStep, PDF::CObjectPtr const& pPattern, int nNesting);
    ~CTilingPatternRasterizer() override;

    void Rasterize(CRegion const& region, CSurface& surface) override;

    // Tiles drawn by the last Rasterize.
    uint64_t GetTilesDrawn() const noexcept { return m_nTilesDrawn; }

private:
    CGroup* m_pGroup;
    CPDFPageRenderer* m_pPageRenderer;
    PDFDOC::CGraphicsState m_pdfState;
    std::vector<unsigned char> m_content;
    PDF::CObjectPtr m_pResources;
    RUV::CRect m_bbox;
    RUV::CTransformMatrix m_matrix;
    RUV::CTransformMatrix m_inverse;
    double m_dXStep;
    double m_dYStep;
    PDF::CObjectPtr m_pPattern;
    int m_nNesting;
    uint64_t m_nTilesDrawn = 0;
};

} // namespace RENDOC
