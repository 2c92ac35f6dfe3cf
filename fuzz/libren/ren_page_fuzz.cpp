// Renders a PDF from bytes: the first three bytes choose the skip bits and switches, the
// output kind and rotation, and the pixel size (at most 72 x 72); the rest is the file.
// Page 1 (and page 2 when there is one) goes through the page renderer into a surface
// output, and page 1 through the page-to-image converter into a TIFF or PNG in memory.
// Checks that the output surface keeps its layout.
#include <libren/pdfrenderer.h>
#include <libren/renpdf2img.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void Check(bool b)
{
    if (!b)
        std::abort();
}

class CQuietHandler : public RUV::CErrorHandler {
public:
    CQuietHandler() { SetReportingLevel(eReportAll); }

protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
};

constexpr TPDFColorSpace kTypes[] = {eColorSpaceGray,  eColorSpaceGrayAlpha, eColorSpaceRGB,
                                     eColorSpaceRGBAlpha, eColorSpaceCMYK,   eColorSpaceCMYKAlpha,
                                     eColorSpaceUnknown, eColorSpaceIndexed};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A file of some tens of kilobytes reaches every part of the page; far longer only
    // takes time.
    if (size < 4 || size > 65536)
        return 0;
    uint8_t const nFlags = data[0];
    uint8_t const nKind = data[1];
    uint8_t const nSize = data[2];
    data += 3;
    size -= 3;

    RENDOC::CPdf2ImgParameters params;
    params.m_nSkippedContent = nFlags & 0x3F;
    params.m_bOverprintSimulation = (nFlags & 0x40) != 0;
    params.m_bRenderAnnotations = (nFlags & 0x80) == 0;
    params.m_bPrintMode = (nKind & 0x80) != 0;
    params.m_bRenderOpenPopups = (nKind & 0x40) != 0;
    TPDFColorSpace const iType = kTypes[nKind & 7];
    int const nRotation = 90 * ((nKind >> 3) & 3);
    int const W = 1 + (nSize & 0x3F);
    int const H = 1 + ((nSize * 7) & 0x3F);

    CQuietHandler handler;
    {
        PDF::CDocument document(&handler);
        PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
        if (document.Open(pInput.get(), PDF::CTextString(), false)) {
            std::unique_ptr<RENDOC::CPDFRenderer> pRenderer(RENDOC::CPDFRenderer::Create(params, &document));
            Check(pRenderer != nullptr);
            int const nPages = document.GetPageCount();
            for (int n = 1; n <= nPages && n <= 2; ++n) {
                std::unique_ptr<RENDOC::IPageRenderer> pPage(pRenderer->CreatePageRenderer(n));
                if (!pPage)
                    continue;
                PDF::CPage page = document.GetPage(n);
                PDF::CRect crop;
                page.GetCropBox(crop);
                RENDOC::CSurfaceOutput output;
                output.m_iType = iType;
                output.m_bSwapRedBlue = (nSize & 0x40) != 0;
                output.m_bOpaqueAlpha = (nSize & 0x80) != 0;
                RENDOC::CSizeI pixels;
                pixels.m_nWidth = W;
                pixels.m_nHeight = H;
                pPage->RenderPage(nRotation, crop, pixels, output, nullptr);
                RENDOC::TRendererStatus const status = pPage->GetStatus();
                Check(status == RENDOC::eRendererFinished || status == RENDOC::eRendererOutOfMemory ||
                      status == RENDOC::eRendererFailed);
                if (status == RENDOC::eRendererFinished) {
                    RENDOC::CSurface const& s = output.m_surface;
                    Check(s.m_rect == RENDOC::CRectI(0, 0, W, H));
                    Check(s.m_data.size() == s.m_nStride * static_cast<uint64_t>(H));
                }
            }
        }
    }

    // The converter: sizes within 72 x 72 whatever the page's proportions.
    params.m_nImageWidth = W + 8;
    params.m_nImageHeight = H + 8;
    params.m_bKeepAspectRatio = (nSize & 1) != 0;
    params.m_bFit = (nSize & 2) != 0;
    params.m_bCenter = (nSize & 4) != 0;
    params.m_iOrientation = (nKind >> 5) % 3;
    params.m_iColorSpace = iType;
    params.m_nBitsPerComponent = (nFlags & 0x10) ? 1 : 8;
    params.m_iDitheringMode = static_cast<RENDOC::TDitheringMode>(nKind & 3);
    params.m_iCompression = (nFlags & 0x20) ? eCompressionLZW : eCompressionDefault;
    RENDOC::CPdf2ImgConverter converter(params);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char> > const pInput(
        new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
    if (converter.Open(pInput, PDF::CTextString())) {
        RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
        if (converter.CreateImage(pOut.get(), (nFlags & 1) ? "page.png" : "page.tif")) {
            converter.RenderPage(1);
            Check(converter.GetPageParameters().m_nImageWidth <= 80);
            Check(converter.GetPageParameters().m_nImageHeight <= 80);
            converter.CloseImage();
        }
        converter.Close();
    }
    return 0;
}
