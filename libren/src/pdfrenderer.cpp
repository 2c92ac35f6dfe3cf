// The document and page renderer.
#include <libren/pdfrenderer.h>

#include <rudadu/document/pdfdoc.h>

namespace RENDOC {

CRendererParams::CRendererParams() : m_sCMSName("lcms")
{
    m_FieldHighlightColor.SetRGB(0xFFE0E0);
    m_RequiredFieldHighlightColor.SetRGB(0xE0E0FF);
}

CPDFRenderer::CPDFRenderer(CRendererParams const& params, PDF::CDocument* pDocument)
    : m_pDocument(pDocument), m_params(params)
{
}

CPDFRenderer::~CPDFRenderer()
{
    m_resources.Clear();
}

CPDFPageRenderer::CPDFPageRenderer(CPDFRenderer* pRenderer, PDF::CObjectPtr const& pPage)
    : m_page(pPage), m_pDocument(pRenderer ? pRenderer->GetDocument() : nullptr), m_pRenderer(pRenderer)
{
}

CPDFPageRenderer::~CPDFPageRenderer() = default;

} // namespace RENDOC
