// The document and page renderer: what all pages of one open document share while they are
// rendered (the switches, the resource cache, the document), and one page renderer per page.
//
// This is the part the content renderer stands on: the parameters it reads, the
// renderer-wide resource cache and the document. Page set-up, annotations, status and the
// output surface come with the page renderer's RenderPage.
#pragma once

#include <libren/renresources.h>

#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <cstdint>

namespace PDF {
class CDocument;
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

class CPDFRenderer {
public:
    CPDFRenderer(CRendererParams const& params, PDF::CDocument* pDocument);
    ~CPDFRenderer();
    CPDFRenderer(CPDFRenderer const&) = delete;
    CPDFRenderer& operator=(CPDFRenderer const&) = delete;

    PDF::CDocument* GetDocument() const noexcept { return m_pDocument; }
    CRendererParams const& GetParams() const noexcept { return m_params; }
    CRendererParams& GetParams() noexcept { return m_params; }
    // The renderer-wide cache of colour transforms, fonts, glyphs and rasterizers.
    CResources& GetResources() noexcept { return m_resources; }

private:
    PDF::CDocument* m_pDocument;
    CRendererParams m_params;
    CResources m_resources;
};

class CPDFPageRenderer {
public:
    // The renderer must outlive its page renderers.
    CPDFPageRenderer(CPDFRenderer* pRenderer, PDF::CObjectPtr const& pPage);
    ~CPDFPageRenderer();
    CPDFPageRenderer(CPDFPageRenderer const&) = delete;
    CPDFPageRenderer& operator=(CPDFPageRenderer const&) = delete;

    PDF::CPage const& GetPage() const noexcept { return m_page; }
    PDF::CDocument* GetDocument() const noexcept { return m_pDocument; }
    CPDFRenderer* GetRenderer() const noexcept { return m_pRenderer; }

private:
    PDF::CPage m_page;
    PDF::CDocument* m_pDocument;
    CPDFRenderer* m_pRenderer;
};

} // namespace RENDOC
