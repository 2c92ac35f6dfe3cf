// The content renderer: one PDF content stream (a page, a form, a soft mask's group, a
// pattern cell, a glyph) turned into pixels. The content interpreter reads the operators and
// calls back through PDFDOC::IGraphicsOperators; every painting call converts its geometry
// to device polygons, scan-converts them within the clip into a coverage region, fills a
// temporary surface through a rasterizer and hands that surface to the blender of the
// transparency group it paints into.
//
// Groups: everything lands in a CGroup, a content renderer that owns a surface (alpha,
// shape, then the colour in the group's colour space) and the blender compositing into it.
// The page, transparency group XObjects, soft masks' groups and the knockout pair of a
// translucent fill and stroke are groups; a non-isolated group takes its backdrop from the
// nearest ancestor that is not a knockout group.
#pragma once

#include <libren/rencolortransform.h>
#include <libren/renpolygons.h>
#include <libren/renregion.h>
#include <libren/renresources.h>
#include <libren/renscanlineconverter.h>
#include <libren/renstate.h>
#include <libren/rensurface.h>
#include <libren/renvertexprocessor.h>

#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsoperators.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvgraphics.h>

#include <memory>
#include <string>
#include <vector>

namespace PDF {
class CColorSpace;
class CDocument;
class CFont;
} // namespace PDF

namespace RENDOC {

class CBlenderParameters;
class CFont;
struct CLaidGlyph;
class CGroup;
class CPDFPageRenderer;
class CPDFRenderer;
class CSolidColorRasterizer;
class IBlender;
class IRasterizer;
struct CTensorPatch;
struct CTriangle;

// Content renderers are always destroyed through their own type.
class IContentRenderer {
public:
    // Interprets the whole content from the interpreter state and the renderer state given;
    // the rectangle is the device area the caller prepared.
    virtual void RenderContent(PDFDOC::CGraphicsState const* pState, CGraphicsState const& state,
                               CRectI const& rect) = 0;

protected:
    ~IContentRenderer() = default;
};

class CContentRenderer : public IContentRenderer, public PDFDOC::IGraphicsOperators {
public:
    // Content renderers nested inside one another (forms, groups, soft masks) at most: a
    // chain of distinct forms thousands deep paints nothing past it instead of exhausting
    // the stack.
    static constexpr int c_nMaxNesting = 48;

    // The target group may be null (then nothing is painted); the resources and the content
    // may be empty.
    CContentRenderer(CPDFPageRenderer* pPageRenderer, CGroup* pTargetGroup, PDF::CObjectPtr const& pResources,
                     RUV::IBasicStream<unsigned char>* pContent);
    // Renderers are derived from and may be deleted through their base (groups and the
    // tests' probes).
    virtual ~CContentRenderer();
    CContentRenderer(CContentRenderer const&) = delete;
    CContentRenderer& operator=(CContentRenderer const&) = delete;

    void RenderContent(PDFDOC::CGraphicsState const* pState, CGraphicsState const& state, CRectI const& rect) override;

    // PDFDOC::IGraphicsOperators.
    void Save() override;
    void Restore() override;
    void ModifyTransform(PDF::CTransformMatrix const& m) override;
    void SetSoftMask(PDF::CResources& resources, PDF::CObjectPtr const& pSoftMask,
                     PDFDOC::CGraphicsState const& state) override;
    void PaintPath(PDF::CResources& resources, RUV::CPath const& path, PDFDOC::CPaint const& fill,
                   TPDFFillRule iFillRule, PDFDOC::CPaint const& stroke, DOC::CStrokeShape const& shape, bool bClip,
                   TPDFFillRule iClipRule, double dFlatness, PDFDOC::CColorParams const& colorParams,
                   double dSmoothness) override;
    // Images with their masks, and image masks in the fill paint (rencontentrenderer_image.cpp);
    // text: rencontentrenderer_text.cpp.
    void PaintImage(PDF::CResources& resources, PDF::CImage& image, bool bFillOverprint,
                    PDFDOC::CColorParams const& colorParams, double dFillAlpha, bool bInline) override;
    void PaintImageMask(PDF::CResources& resources, PDF::CImage& image, PDFDOC::CPaint const& paint,
                        PDFDOC::CColorParams const& colorParams, double dSmoothness, bool bInline) override;
    void PaintForm(PDF::CResources& resources, PDF::CObjectPtr const& pForm,
                   PDFDOC::CGraphicsState const& state) override;
    void PaintGroup(PDF::CResources& resources, PDF::CObjectPtr const& pForm, PDFDOC::CGraphicsState const& state,
                    bool bFillOverprint, PDFDOC::CColorParams const& colorParams, double dFillAlpha) override;
    // sh: the shading over the current clip, only where it has colour (no Background).
    void PaintShading(PDF::CResources& resources, PDF::CObjectPtr const& pShading, bool bFillOverprint,
                      PDFDOC::CColorParams const& colorParams, double dFillAlpha, double dSmoothness) override;
    void BeginText(bool bTextKnockout) override;
    void EndText() override;
    void PaintText(PDF::CResources& resources, PDFDOC::CGraphicsState const& state,
                   PDF::CContentOperand const* pOperands, int nOperands, PDF::CTransformMatrix const& textMatrix,
                   PDFDOC::CTextParams const& textParams, PDFDOC::CPaint const& fill, PDFDOC::CPaint const& stroke,
                   DOC::CStrokeShape const& shape, bool bClip, double dFlatness,
                   PDFDOC::CColorParams const& colorParams, double dSmoothness) override;
    void End(PDFDOC::CGraphicsStateStack& stack) override;

    // The rasterizer of the paint with the paint's colour set. A cached pattern rasterizer
    // and the renderer's own solid-colour rasterizer stay where they are; a rasterizer made
    // for this call alone is handed over in owned.
    IRasterizer* GetRasterizer(PDF::CObjectPtr const& pObject, PDFDOC::CPaint const& paint,
                               TPDFRenderingIntent iIntent, std::unique_ptr<IRasterizer>& owned);
    // The target group's blender configured for the paint: constant alpha, blend mode,
    // alpha-is-shape, overprint, the transfer table, and the mask (pMask when it is not
    // empty, else the current soft mask when there is one). Null without a target group.
    IBlender* GetGroupBlender(PDFDOC::CPaint const& paint, PDFDOC::CColorParams colorParams,
                              CRegion const* pMask = nullptr);
    // The renderer font of a PDF font, from the document renderer's cache or new; null when
    // no font data is found for a font that is not Type 3 (rencontentrenderer_text.cpp).
    CFont* CreateFont(PDF::CFont* pFont);
    // Fills the pattern cache once.
    void CreateResources(TPDFRenderingIntent iIntent);
    // Renders the soft-mask dictionary into the region (cleared first; left empty for no
    // soft mask).
    void CreateSoftMask(PDF::CObjectPtr const& pSoftMask, CRegion& region);

    // The key under which the pattern cache holds the pattern of a resource: "P" and the
    // object number for an indirect pattern, "P0/" and the resource name for a direct one
    // (so that two direct patterns of one dictionary do not share a key).
    static std::string PatternKey(PDF::CObjectPtr const& pPattern, char const* szName);
    // The key of the pattern a paint carries: its object number, or for a direct pattern
    // the name under which it stands in the "Pattern" dictionary of the resources.
    std::string PatternKey(PDF::CObjectPtr const& pPattern) const;

    // Text painting collects the device-space outlines of clipping glyphs here and marks
    // the clip pending; EndText applies it.
    RUV::CPath& GetTextClipPath() noexcept { return m_textClipPath; }
    void SetTextClipPending() noexcept { m_bTextClipPending = true; }
    bool IsTextClipPending() const noexcept { return m_bTextClipPending; }

    CGraphicsStateStack& GetStack() noexcept { return m_stack; }
    CGroup* GetTargetGroup() const noexcept { return m_pTargetGroup; }
    CGroup* GetParentGroup() const noexcept { return m_pParentGroup; }
    CPDFPageRenderer* GetPageRenderer() const noexcept { return m_pPageRenderer; }
    CPDFRenderer* GetDocumentRenderer() const noexcept { return m_pRenderer; }
    PDF::CDocument* GetDocument() const noexcept { return m_pDocument; }
    CResources& GetResourceCache() noexcept { return m_cache; }
    PDF::CResources& GetResources() noexcept { return m_resources; }
    IScanlineConverter& GetScanlineConverter() noexcept { return *m_pConverter; }
    CFillPathProcessor& GetFillPathProcessor() noexcept { return m_fillProcessor; }
    CStrokePathProcessor& GetStrokePathProcessor() noexcept { return m_strokeProcessor; }

    // How deep inside other content renderers this one runs (0 for the page's).
    int GetNesting() const noexcept { return m_nNesting; }
    void SetNesting(int n) noexcept { m_nNesting = n; }

    // The coverage pass: the polygons under the rule within the clip rectangle into region;
    // the polygons are emptied.
    void Coverage(CPolygons& polygons, TPDFFillRule iRule, CRectI const& clip, CRegion& region);
    // Intersects the state's clip with the rectangle (user space of the state; flatness 1,
    // no grid fitting, the non-zero rule within the clip's rectangle).
    void ClipToRect(CGraphicsState& state, RUV::CRect const& rect);

    // What every shading type reads before its own entries; lives for one CreateShading.
    struct TShading {
        PDF::CObjectPtr m_pShading;
        // Shading space into the space whose CTM is current: the pattern's Matrix, or identity.
        RUV::CTransformMatrix m_matrix;
        // The shading pattern's ExtGState, kept with the shading and not applied.
        PDF::CObjectPtr m_pExtGState;
        TPDFRenderingIntent m_iIntent = eRenderingIntentRelativeColorimetric;
        PDF::CColorSpace const* m_pColorSpace = nullptr;
        RUV::CRect m_bbox;
        // Count 0: none.
        PDF::CColor m_background;
        bool m_bAntiAlias = false;
        // A mesh coloured by a function of its parameter: 256 target colours over t from
        // m_dParameterLow to m_dParameterHigh, owned by the mesh's builder; null otherwise.
        unsigned char const* m_pParameterColours = nullptr;
        double m_dParameterLow = 0.0;
        double m_dParameterHigh = 1.0;
    };

    // How often the last cached tiling cell was rendered (overlapping cells: (2n + 1)²).
    int GetLastCellRenderings() const noexcept { return m_nLastCellRenderings; }

    // The rasterizer of a shading (types 1 to 7), owned by the caller; null paints nothing.
    std::unique_ptr<IRasterizer> CreateShading(PDF::CObjectPtr const& pShading, RUV::CTransformMatrix const& matrix,
                                               PDF::CObjectPtr const& pExtGState, TPDFRenderingIntent iIntent,
                                               bool bBackground);

protected:
    // Tiling patterns: a cached cell, or the cell interpreted again per tile; null when the
    // cell covers no pixel (the cache then holds the solid-colour rasterizer's middle grey).
    std::unique_ptr<IRasterizer> CreateTilingPattern(PDF::CObjectPtr const& pPattern, TPDFRenderingIntent iIntent);
    // Shading patterns: the Shading under Matrix, then the CTM at the start of the content.
    std::unique_ptr<IRasterizer> CreateShadingPattern(PDF::CObjectPtr const& pPattern, TPDFRenderingIntent iIntent);
    std::unique_ptr<IRasterizer> CreateShadingType1(TShading const& shading);
    std::unique_ptr<IRasterizer> CreateShadingType2(TShading const& shading);
    std::unique_ptr<IRasterizer> CreateShadingType3(TShading const& shading);
    // Meshes: every piece painted into one nested isolated knockout group, returned as a
    // group rasterizer.
    std::unique_ptr<IRasterizer> CreateShadingType4(TShading const& shading);
    std::unique_ptr<IRasterizer> CreateShadingType5(TShading const& shading);
    std::unique_ptr<IRasterizer> CreateShadingType6(TShading const& shading);
    std::unique_ptr<IRasterizer> CreateShadingType7(TShading const& shading);
    std::unique_ptr<IRasterizer> CreateShadingPatches(TShading const& shading, bool bTensor);
    // Each piece counts against the page's mesh work (CPDFPageRenderer::SpendMeshWork):
    // false once that is spent, and the mesh paints no further piece.
    bool RenderTriangle(CGroup& group, TShading const& shading, CTriangle const& triangle);
    // The memory RenderTriangle kept, given back at the end of a mesh.
    void ReleaseTriangleScratch() noexcept;
    bool RenderTensorPatch(CGroup& group, TShading const& shading, CTensorPatch const& patch);
    // Counts nUnits of mesh work on the page renderer, if any.
    bool SpendMeshWork(int64_t nUnits);
    // False (logged) once nesting has reached its bound.
    bool CanNest() const;
    // A form clipped to its box, painted by a nested renderer into the same group, whatever
    // the skip bits.
    void DrawForm(PDF::CResources& resources, PDF::CObjectPtr const& pForm, PDFDOC::CGraphicsState const& state);
    // The coverage pass within the current clip, cut by the clip.
    void CoverageInClip(CPolygons& polygons, TPDFFillRule iRule, CRegion& region);
    // Rasterizes the paint over the region (cleared afterwards) and blends it into the
    // target group; an empty region paints nothing.
    void PaintRegion(CRegion& region, PDFDOC::CPaint const& paint, PDFDOC::CColorParams const& colorParams);
    // The renderer's own solid-colour rasterizer's paint composited straight from the region
    // (cleared then) when the group's blender can, without a layer; false when the caller is
    // to rasterize a layer (the region kept).
    bool PaintSolid(CRegion& region, IRasterizer* pRasterizer, PDFDOC::CPaint const& paint,
                    PDFDOC::CColorParams const& colorParams);
    // The glyphs of a Type 3 font: cached uncoloured coverage, or the procedure drawn as
    // content (rencontentrenderer_text.cpp).
    void PaintType3Glyphs(PDF::CResources& resources, PDFDOC::CGraphicsState const& pdfState, CFont& font,
                          CLaidGlyph const* glyphs, size_t nGlyphs, RUV::CTransformMatrix const& M,
                          RUV::CTransformMatrix const& M1, double dRise, PDFDOC::CPaint const& fill,
                          PDFDOC::CColorParams const& colorParams);
    void SetTargetGroup(CGroup* pGroup, CGroup* pParent) noexcept
    {
        m_pTargetGroup = pGroup;
        m_pParentGroup = pParent;
    }

private:
    PDF::CByteStreamPtr m_pContent;
    PDF::CResources m_resources;
    CGroup* m_pTargetGroup;
    CGroup* m_pParentGroup;
    CPDFPageRenderer* m_pPageRenderer;
    CPDFRenderer* m_pRenderer;
    PDF::CDocument* m_pDocument;
    bool m_bResourcesCreated = false;
    CResources m_cache;
    CGraphicsStateStack m_stack;
    CFillPathProcessor m_fillProcessor;
    // A mesh triangle's coverage and layer band, kept from one triangle to the next of a
    // mesh so that large triangles do not allocate (and fault in) them each time.
    CRegion m_triangleRegion;
    CSurface m_triangleLayer;
    CStrokePathProcessor m_strokeProcessor;
    std::unique_ptr<IScanlineConverter> m_pConverter;
    std::unique_ptr<CSolidColorRasterizer> m_pSolidRasterizer;
    bool m_bTextClipPending = false;
    RUV::CPath m_textClipPath;
    int m_nNesting = 0;
    int m_nLastCellRenderings = 0;
    // The fill and stroke of a translucent pair are being painted into their knockout group.
    bool m_bInKnockoutPair = false;
    // While sh paints a mesh whose pieces are opaque over a rectangular clip at full opacity
    // (Normal, no mask, transfer or overprint): the target group's blender, into which its
    // pieces go straight, without the nested knockout group. Null otherwise.
    IBlender* m_pDirectMeshBlender = nullptr;
    // The transfer table of the last transfer functions, and those functions.
    std::vector<unsigned char> m_transferTable;
    PDF::CObjectPtr m_apTransferObjects[4];
};

class CGroup : public CContentRenderer {
public:
    // The parent group may be null (the page group); the colour space is borrowed.
    CGroup(bool bIsolated, bool bKnockout, CPDFPageRenderer* pPageRenderer, CGroup* pParentGroup,
           PDF::CColorSpace const* pColorSpace, PDF::CObjectPtr const& pResources,
           RUV::IBasicStream<unsigned char>* pContent);
    ~CGroup();

    // Renders the group's own content into its surface, allocated over the rectangle when
    // it is still empty, between AddBackdrop and RemoveBackdrop.
    void RenderContent(PDFDOC::CGraphicsState const* pState, CGraphicsState const& state, CRectI const& rect) override;

    void InitStack(CGraphicsState const& state);
    // Created on first use: the backdrop is the surface of the nearest ancestor that is not
    // a knockout group (none for an isolated group).
    IBlender* GetBlender();
    // Readies the group to be painted into directly: the state with the matrix, clipped to
    // the rectangle unless it has zero width or height, the surface over the clip, filled
    // with the background when it has components.
    void PrepareRendering(CGraphicsState const& state, RUV::CRect const& rect, RUV::CTransformMatrix const& matrix,
                          PDF::CColor const& background, PDF::CColorSpace const* pBackgroundSpace,
                          TPDFRenderingIntent iIntent);

    bool IsIsolated() const noexcept { return m_bIsolated; }
    bool IsKnockout() const noexcept { return m_bKnockout; }
    PDF::CColorSpace const* GetColorSpace() const noexcept { return m_pColorSpace; }
    CSurface& GetSurface() noexcept { return m_surface; }
    CSurface const& GetSurface() const noexcept { return m_surface; }

private:
    bool m_bIsolated;
    bool m_bKnockout;
    PDF::CColorSpace const* m_pColorSpace;
    std::unique_ptr<IBlender> m_pBlender;
    CSurface m_surface;
};

} // namespace RENDOC
