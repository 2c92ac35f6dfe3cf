// The document and page renderer: what all pages of one open document share while they are
// rendered (the switches, the resource cache, the document), and one page renderer per page.
//
// The page renderer's RenderPage is the top of the rasterising pipeline: the device matrix
// and clip for the pixel size and rotation, the page's blending space, the content through
// the isolated page group, the annotations from their appearances, and the conversion of the
// group's pixels into the caller's output surface (composited onto white unless alpha is
// kept, CMYK back to ink amounts, rows from the top down).
#pragma once

#include <libren/renresources.h>
#include <libren/rensurface.h>

#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/image/pdfcodec.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvgraphics.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace PDF {
class CColorSpace;
class CDocument;
class CResources;
} // namespace PDF

namespace RENDOC {

// Kinds of content the content renderer does not paint.
enum TSkippedContent : uint8_t {
    eSkipImages = 0x01,
    eSkipImageMasks = 0x02,
    eSkipText = 0x04,
    eSkipPaths = 0x08,
    eSkipForms = 0x10,
    eSkipShadings = 0x20,
};

class CRendererParams {
public:
    CRendererParams();

    PDF::CTextString m_sCMSName;
    bool m_bPrintMode = false;
    bool m_bRenderAnnotations = true;
    bool m_bRenderOpenPopups = false;
    bool m_bNoHinting = true;
    bool m_bTextAntialiasing = true;
    bool m_bOverprintSimulation = false;
    bool m_bHighlightFormFields = false;
    PDF::CColor m_FieldHighlightColor;
    PDF::CColor m_RequiredFieldHighlightColor;
    // TSkippedContent bits.
    uint8_t m_nSkippedContent = 0;
};

// A pixel size: width, then height.
struct CSizeI {
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
};

enum TRendererStatus : int32_t {
    eRendererFinished = 0,
    eRendererRendering = 1,
    eRendererAborted = 2,
    eRendererOutOfMemory = 3,
    // Any other exception inside the rendering.
    eRendererFailed = 5,
};

// What a page is rendered into; CSurfaceOutput is the one kind RenderPage fills.
class IRendererOutput {
public:
    virtual ~IRendererOutput();
};

// The finished page: colour components first, the alpha byte (when the type keeps alpha)
// last, rows from the top of the image down; CMYK as ink amounts.
class CSurfaceOutput : public IRendererOutput {
public:
    CSurfaceOutput() = default;
    ~CSurfaceOutput() override;

    // RGB pixels written as B, G, R.
    bool m_bSwapRedBlue = false;
    // An output with alpha gets 255 in every alpha byte and the page composited onto white.
    bool m_bOpaqueAlpha = false;
    // The requested output colour space (TPDFColorSpace values).
    TPDFColorSpace m_iType = eColorSpaceRGB;
    // A caller that reads the rows through Row may take them bottom up, in the order the
    // page is drawn: the rows are then not turned over afterwards, and m_bBottomUp is set.
    bool m_bAcceptBottomUp = false;
    bool m_bBottomUp = false;
    CSurface m_surface;

    // Row y of the image counted from the top, in either order.
    unsigned char* Row(uint64_t y) { return m_surface.GetRow(m_bBottomUp ? m_surface.GetHeight() - 1 - y : y); }
};

class IPageRenderer {
public:
    virtual ~IPageRenderer();
    virtual TRendererStatus GetStatus() const = 0;
    // What made the last rendering fail (status 2 or 5), for the failure's message; empty
    // when nothing more is known.
    virtual std::string GetFailure() const { return {}; }
    // When the last rendering failed for want of something that could not be found (a
    // library that cannot be loaded): a copy of that error, to be reported as it is, with
    // its code and message (the caller owns it); null otherwise.
    virtual RUV::CContextError* TakeMissingError() { return nullptr; }
    // Rotation in degrees added to the page's /Rotate; rect: the page-space rectangle mapped
    // onto the whole pixel area; annotations: when given, only those whose 0-based index in
    // /Annots is listed are drawn.
    virtual void RenderPage(int nRotation, RUV::CRect const& rect, CSizeI const& size, IRendererOutput& output,
                            RUV::CBasicArray<int>* pAnnotations) = 0;
    virtual void Abort() = 0;
};

class IRenderer {
public:
    virtual ~IRenderer();
    // Page n (from 1), owned by the caller; null when the page has no object.
    virtual IPageRenderer* CreatePageRenderer(int nPage) = 0;
};

class CPDFRenderer : public IRenderer {
public:
    // Null when the document is null or not open; owned by the caller.
    static CPDFRenderer* Create(CRendererParams const& params, PDF::CDocument* pDocument);

    // Sets the document's optional content for viewing or printing; collects the spot
    // colorants when overprint is simulated.
    CPDFRenderer(CRendererParams const& params, PDF::CDocument* pDocument);
    ~CPDFRenderer() override;
    CPDFRenderer(CPDFRenderer const&) = delete;
    CPDFRenderer& operator=(CPDFRenderer const&) = delete;

    PDF::CDocument* GetDocument() const noexcept { return m_pDocument; }
    CRendererParams const& GetParams() const noexcept { return m_params; }
    CRendererParams& GetParams() noexcept { return m_params; }
    // The renderer-wide cache of colour transforms, fonts, glyphs and rasterizers.
    CResources& GetResources() noexcept { return m_resources; }

    IPageRenderer* CreatePageRenderer(int nPage) override;

    void SetHighlightWidgets(bool b) noexcept { m_params.m_bHighlightFormFields = b; }
    void SetWidgetHighlightColor(PDF::CColor const& color) { m_params.m_FieldHighlightColor = color; }
    void SetWidgetHighlightColorRequired(PDF::CColor const& color) { m_params.m_RequiredFieldHighlightColor = color; }
    // Kept for annotation visibility; the optional content set at construction stays.
    void SetPrintMode(bool b) noexcept { m_params.m_bPrintMode = b; }

    // The Separation spaces of every page's resources (and the NChannel colorants), each
    // once by pointer.
    void CollectColorants();
    void CollectColorantsFromResources(PDF::CObjectPtr const& pResources);
    void AddColorSpace(PDF::CObjectPtr const& pColorSpace);
    void AddColorant(PDF::CObjectPtr const& pColorant);
    std::vector<PDF::CColorSpace const*> const& GetColorants() const noexcept { return m_colorants; }

private:
    void CollectColorantsFromResources(PDF::CObjectPtr const& pResources, int nDepth);

    PDF::CDocument* m_pDocument;
    CRendererParams m_params;
    CResources m_resources;
    std::vector<PDF::CColorSpace const*> m_colorants;
};

class CPDFPageRenderer : public IPageRenderer {
public:
    // The renderer must outlive its page renderers.
    CPDFPageRenderer(CPDFRenderer* pRenderer, PDF::CObjectPtr const& pPage);
    ~CPDFPageRenderer() override;
    CPDFPageRenderer(CPDFPageRenderer const&) = delete;
    CPDFPageRenderer& operator=(CPDFPageRenderer const&) = delete;

    PDF::CPage const& GetPage() const noexcept { return m_page; }
    PDF::CDocument* GetDocument() const noexcept { return m_pDocument; }
    CPDFRenderer* GetRenderer() const noexcept { return m_pRenderer; }

    // Read and written under the status mutex; 0 before the first RenderPage.
    TRendererStatus GetStatus() const override;
    void SetStatus(TRendererStatus status);
    std::string GetFailure() const override;
    RUV::CContextError* TakeMissingError() override;
    // Status 2; RenderPage does not consult it and ends by setting its own final status.
    void Abort() override;
    // Status 1 while it runs, then 0, or 3 when memory ran out, 5 for any other failure; what
    // was drawn so far stays in the output.
    void RenderPage(int nRotation, RUV::CRect const& rect, CSizeI const& size, IRendererOutput& output,
                    RUV::CBasicArray<int>* pAnnotations) override;
    // Nothing is rendered from a loose content stream.
    void RenderContent(PDF::CObjectPtr const& pPage, RUV::IBasicStream<unsigned char>* pContent, int nRotation,
                       CSizeI const& size, IRendererOutput& output);
    void SetOCGState(char const* szName, bool bOn);

    // The largest page or output surface in bytes that RenderPage allocates (4 GiB by
    // default); a larger one counts as out of memory before anything is allocated. Returns
    // the previous limit. Tests lower it to make allocation fail.
    static uint64_t SetSurfaceLimit(uint64_t nBytes) noexcept;
    static uint64_t GetSurfaceLimit() noexcept;
    // A page whose group surface would take more bytes than this (64 MiB by default) is
    // rendered in bands of rows whose group surfaces take at most this many, each band
    // converted into the output before the next is drawn. Returns the previous limit.
    static uint64_t SetBandLimit(uint64_t nBytes) noexcept;

    // The nested content (forms, groups, patterns, glyph procedures) one page may enter;
    // a chain of forms each painting the next several times grows exponentially while
    // every form stays within the nesting depth. Past the bound nothing more is entered
    // and the page fails (status 5), keeping what was drawn.
    static constexpr int64_t c_nMaxNestedContent = PDF::CContentParser::c_nMaxOperators / PDF::CContentParser::c_nFormWork;
    // Counts one entry; false once the page is over its bound.
    bool EnterNestedContent() noexcept;
    // The work the mesh shadings of one page may do, in grid cells and pixels painted, every
    // piece at least c_nMeshPieceWork: some hundred page-sized pieces, or millions of small
    // ones. A mesh of more stops painting there and the page fails (status 5), keeping what
    // was drawn, so that a few kilobytes of compressed pieces cannot take hours.
    static constexpr int64_t c_nMaxMeshWork = int64_t{1} << 28;
    static constexpr int64_t c_nMeshPieceWork = 64;
    // Counts the work of one piece; false once the page is over its bound.
    bool SpendMeshWork(int64_t nUnits) noexcept;
    // Replaces that bound (c_nMaxMeshWork by default) for the page renderers made after and
    // the pages they render; returns
    // the previous one. Fuzz targets lower it to keep hostile meshes quick.
    static int64_t SetMeshWorkLimit(int64_t nUnits) noexcept;

private:
    void Render(int nRotation, RUV::CRect const& rect, CSizeI const& size, IRendererOutput& output,
                RUV::CBasicArray<int>* pAnnotations);
    // Whether nothing the page draws (its content, the annotations drawn from their own
    // appearances) uses transparency, judged from resources alone. An annotation whose
    // appearance would be made or rewritten first (links excepted) and open pop-ups count
    // as transparent.
    bool IsOpaquePage(RUV::CBasicArray<int>* pAnnotations);

    PDF::CPage m_page;
    PDF::CDocument* m_pDocument;
    CPDFRenderer* m_pRenderer;
    TRendererStatus m_status = eRendererFinished;
    std::string m_failure;
    // The "not found" error of a library that could not be loaded, kept for the caller.
    std::unique_ptr<RUV::CContextError> m_pMissing;
    mutable std::mutex m_mutex;
    int64_t m_nNestedContent = 0;
    int64_t m_nMeshWork = 0;
    int64_t m_nMeshWorkLimit = c_nMaxMeshWork;
};

} // namespace RENDOC
