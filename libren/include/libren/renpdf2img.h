// The page-to-image converter: the pages of a PDF document rendered into the pages of an
// image file. For every page it works out which part of the page is drawn into how many
// pixels at which resolution and output colour space, renders the page through the page
// renderer, reduces it to one bit per pixel when asked and writes the rows through an image
// codec chosen by the file name.
#pragma once

#include <libren/pdfrenderer.h>
#include <libren/rensurface.h>

#include <rudadu/image/pdfcodec.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/system/ruverrorhandlers.h>

#include <cstdint>
#include <string>

namespace PDF {
class CDocument;
} // namespace PDF

namespace RUV {
template <class T>
class IBasicStream;
} // namespace RUV

namespace RENDOC {

// A plain value record: the renderer's switches, then how pages map onto images.
class CPdf2ImgParameters : public CRendererParams {
public:
    CPdf2ImgParameters() = default;

    // Passed unchanged to the codec.
    TPDFCompression m_iCompression = eCompressionDefault;
    // The requested output colour space; eColorSpaceUnknown takes the rendered surface's.
    TPDFColorSpace m_iColorSpace = eColorSpaceUnknown;
    TDitheringMode m_iDitheringMode = eDitheringOrdered;
    // 0 keep the page as displayed; 1 landscape pages turned upright; 2 portrait pages
    // turned on their side.
    int32_t m_iOrientation = 0;
    // Dots per inch.
    double m_dXResolution = 150.0;
    double m_dYResolution = 150.0;
    // The page region drawn, in points; 0 = not given. The offsets are margins before the
    // page.
    double m_dRegionWidth = 0.0;
    double m_dRegionHeight = 0.0;
    double m_dRegionOffsetX = 0.0;
    double m_dRegionOffsetY = 0.0;
    // 1 asks for a bitonal image.
    int32_t m_nBitsPerComponent = 8;
    int32_t m_nComponents = 3;
    // Pixels; 0 = not given.
    int32_t m_nImageWidth = 0;
    int32_t m_nImageHeight = 0;
    int32_t m_nQuality = 80;
    // The threshold of dithering mode 0.
    int32_t m_nBitonalThreshold = 192;
    bool m_bCenter = false;
    bool m_bFit = false;
    bool m_bFitOnlyWhenLarger = false;
    bool m_bKeepAspectRatio = true;
    bool m_bFillOrder = false;
};

// One thread at a time. Calling order: Open, CreateImage, RenderPage for the pages,
// CloseImage, Close. The last error of any failing call is in GetErrorHandler().
class CPdf2ImgConverter {
public:
    // The largest page image in pixels that is rendered; past it a page is refused with
    // 0x81410805 (the size and the limit named) before anything is allocated.
    static constexpr uint64_t c_nMaxPixels = uint64_t{1} << 31;
    static constexpr TPDFErrorCode c_nPageTooLarge = 0x81410805u;

    explicit CPdf2ImgConverter(CPdf2ImgParameters const& parameters);
    ~CPdf2ImgConverter();
    CPdf2ImgConverter(CPdf2ImgConverter const&) = delete;
    CPdf2ImgConverter& operator=(CPdf2ImgConverter const&) = delete;

    // Closes an open document first; false for a null or invalid stream, a document that
    // does not open, or no renderer.
    bool Open(RUV::CObjectPtr<RUV::IBasicStream<unsigned char> > const& pStream, PDF::CTextString const& password);
    void Close();
    int GetPageCount();

    // The codec by the file name's extension (".tif", ".png", ".jpg" ...), created on the
    // stream; a codec still present is closed first.
    bool CreateImage(RUV::IBasicStream<unsigned char>* pStream, char const* szFileName);
    void CloseImage();

    // Renders page n (from 1) as the next page of the image. False without a codec or
    // renderer, for a missing page, a page that cannot be sized (reported), a rendering that
    // failed (reported: 0x80308001 out of memory, else 0x8030FFFE) or a failing write; a
    // failing row does not stop the others.
    bool RenderPage(int nPage);

    // The page parameters, the extra rotation (0 or 270) and the page-space rectangle mapped
    // onto the image for a page of the rotation and crop box. False (reported) for a crop
    // box without area, or a pixel size that is not finite, below one pixel, past 32 bits or
    // past c_nMaxPixels (c_nPageTooLarge).
    bool ComputeParameters(int nRotation, PDF::CRect const& crop, int& nExtraRotation, PDF::CRect& rect);

    // Reports c_nPageTooLarge for a page image of nWidth × nHeight pixels past nLimit.
    void ReportPageTooLarge(uint64_t nWidth, uint64_t nHeight, uint64_t nLimit);

    CPdf2ImgParameters const& GetParameters() const noexcept { return m_parameters; }
    CPdf2ImgParameters const& GetPageParameters() const noexcept { return m_pageParameters; }
    RUV::CAPIErrorHandler& GetErrorHandler() noexcept { return m_errorHandler; }
    PDF::CDocument* GetDocument() const noexcept { return m_pDocument; }
    PDF::CCodec* GetCodec() const noexcept { return m_pCodec; }
    IRenderer* GetRenderer() const noexcept { return m_pRenderer; }

private:
    void Report(TPDFErrorCode code);
    // Reports 0x8030FFFE naming what made the page fail.
    void ReportFatal(std::string const& failure);
    // Reports the error (taken over) as it is: a library that could not be loaded.
    void ReportMissing(RUV::CContextError* pError);

    PDF::CDocument* m_pDocument = nullptr;
    PDF::CCodec* m_pCodec = nullptr;
    RUV::CAPIErrorHandler m_errorHandler;
    IRenderer* m_pRenderer = nullptr;
    CPdf2ImgParameters m_parameters;
    CPdf2ImgParameters m_pageParameters;
};

} // namespace RENDOC
