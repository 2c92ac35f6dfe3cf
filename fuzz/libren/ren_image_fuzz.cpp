// Paints an image from bytes: the input gives a flag byte, a geometry byte, the text of an
// image dictionary, a zero byte and the image's sample bytes. The dictionary stands in a
// file whose other objects are what it may name (a soft mask with and without Matte, a
// stencil, Indexed, Lab, ICCBased, Separation and DeviceN spaces, a pattern); the image is
// painted through PaintImage or PaintImageMask into a page group in gray, RGB or CMYK under
// a matrix of the geometry byte (scaled, turned, flipped, huge), at glyph time or not, and
// its samples go through CopyToSurface and each image rasterizer with and without clipping
// to the image. Checks that the surfaces keep their layout.
#include "ren_fuzz_page.h"

#include <libren/pdfrenderer.h>
#include <libren/rencontentrenderer.h>
#include <libren/rencontentrenderer_image.h>
#include <libren/renrasterizer_image.h>
#include <libren/renstreams_image.h>
#include <libren/renregion.h>
#include <libren/renstate.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using renfuzz::Check;
using renfuzz::CQuietHandler;

std::string Stream(std::string const& entries, std::string const& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Catalog 1, pages 2, page 3, content 4, the image 5, the objects it may name from 6.
std::string File(std::string const& dictionary, std::string const& samples)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources << /Pattern << /P 12 0 R >> >> "
        "/Contents 4 0 R >>",
        Stream("", ""),
        "<< /Type /XObject /Subtype /Image " + dictionary + " /Length " + std::to_string(samples.size()) +
            " >>\nstream\n" + samples + "\nendstream",
        // 6: a soft mask; 7: a stencil; 8: Indexed; 9: Lab; 10: ICCBased over CMYK; 11:
        // Separation; 12: a pattern; 13: a soft mask with Matte; 14: DeviceN.
        Stream("/Type /XObject /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
               std::string("\x00\x80\xff\x40\xc0\x10", 6)),
        Stream("/Type /XObject /Subtype /Image /Width 5 /Height 3 /ImageMask true", std::string("\xa8\x50\xf8", 3)),
        "[/Indexed /DeviceRGB 2 <FF000000FF000000FF>]",
        "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]",
        "[/ICCBased " + std::string("15 0 R") + "]",
        "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0.5 0] /N 1 >>]",
        Stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
               "/Resources << >>",
               "0 0 1 rg 0 0 2 2 re f"),
        Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/Matte [0.5 0.5 0.5]",
               std::string("\x20\x80\xff\x00", 4)),
        "[/DeviceN [/A /B] /DeviceRGB << /FunctionType 2 /Domain [0 1 0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>]",
        Stream("/N 4 /Alternate /DeviceCMYK", ""),
    };
    return renfuzz::FileOf(objects);
}

// The image's matrix from the geometry byte: 1 to 32 pixels a side, bits 5-6 the turn
// (none, quarter, 30 degrees, flipped), bit 7 a huge scale.
RUV::CTransformMatrix Matrix(uint8_t n)
{
    double const s = (n & 0x80) ? 1e5 : 1 + (n & 0x1F);
    switch ((n >> 5) & 3) {
    case 0:
        return RUV::CTransformMatrix(s, 0, 0, s * 0.75, 2, 1);
    case 1:
        return RUV::CTransformMatrix(0, s, -s * 0.75, 0, 30, 0);
    case 2:
        return RUV::CTransformMatrix(s * 0.866, s * 0.5, -s * 0.5, s * 0.866, 15, -3);
    default:
        return RUV::CTransformMatrix(s, 0, 0, -s, 0, 25);
    }
}

void CheckLayer(RENDOC::CSurface const& surface)
{
    Check(surface.m_data.size() >= surface.m_nStride * surface.GetHeight());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 8192)
        return 0;
    // Decoders that make megabytes of rows from a few bytes only take time past this.
    static uint64_t const s_nLimit = RENDOC::CUnpackFilter::SetReadLimit(uint64_t(1) << 20);
    (void)s_nLimit;
    uint8_t const nFlags = data[0];
    uint8_t const nGeometry = data[1];
    data += 2;
    size -= 2;
    void const* pZero = std::memchr(data, 0, size);
    size_t const nDictionary = pZero ? static_cast<size_t>(static_cast<uint8_t const*>(pZero) - data) : size;
    std::string const dictionary(reinterpret_cast<char const*>(data), nDictionary);
    std::string const samples =
        pZero ? std::string(reinterpret_cast<char const*>(data) + nDictionary + 1, size - nDictionary - 1) : "";

    static CQuietHandler s_handler;
    std::string const file = File(dictionary, samples);
    PDF::CDocument document(&s_handler);
    PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(file.data()),
                                                            static_cast<unsigned long>(file.size())));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return 0;

    RENDOC::CRendererParams params;
    params.m_nSkippedContent = 0;
    RENDOC::CPDFRenderer renderer(params, &document);
    PDF::CPage page = document.GetPage(1);
    RENDOC::CPDFPageRenderer pageRenderer(&renderer, page);
    PDF::CColorSpace const* pSpace = document.CreateColorSpace(nFlags % 3);
    int const W = 40, H = 30;
    RENDOC::CGraphicsState state;
    state.m_clip.Allocate(RENDOC::CRectI(0, 0, W, H), RENDOC::eRegionRectangle, 0);
    RENDOC::CGroup group(true, false, &pageRenderer, nullptr, pSpace, page.GetResources(), nullptr);
    group.PrepareRendering(state, RUV::CRect(), RUV::CTransformMatrix(), PDF::CColor(), nullptr,
                           RENDOC::eRenderingIntentRelativeColorimetric);

    RUV::CTransformMatrix const matrix = Matrix(nGeometry);
    RENDOC::CGraphicsState& current = group.GetStack().GetCurrent();
    current.ConcatenateTransform(matrix);
    // Bit 2: as the content of an uncoloured glyph (full resolution, clipped to the image).
    current.m_bUncolored = (nFlags & 0x04) != 0;

    PDF::CImage image(document.GetFile()->GetObject(5, 0));
    image.SetDocument(&document);
    PDF::CResources resources(page.GetResources());
    PDFDOC::CColorParams colorParams;
    if (image.IsImageMask()) {
        PDFDOC::CPaint paint;
        if (nFlags & 0x08) {
            paint.m_pColorSpace = PDF::CColorSpace::Create(&document, "Pattern");
            paint.m_pPattern = document.GetFile()->GetObject(12, 0);
        } else {
            paint.m_pColorSpace = document.CreateColorSpace(1);
            paint.m_Color.m_nCount = 3;
            paint.m_Color.m_aComponents[0] = 1;
        }
        paint.m_dAlpha = (nFlags & 0x10) ? 0.5 : 1.0;
        group.PaintImageMask(resources, image, paint, colorParams, 0, false);
    } else {
        group.PaintImage(resources, image, false, colorParams, (nFlags & 0x10) ? 0.5 : 1.0, false);
    }
    RENDOC::CSurface const& surface = group.GetSurface();
    Check(surface.m_rect == RENDOC::CRectI(0, 0, W, H));
    Check(surface.m_data.size() == surface.m_nStride * static_cast<uint64_t>(H));

    // The samples once more, unreduced, through every rasterizer.
    RENDOC::CSurface colour;
    PDF::CByteStreamPtr pSamples(image.GetSamples());
    // Large images are reduced all the same: the rasterizers' work stays small.
    bool const bReduce = (nFlags & 0x20) != 0 || int64_t(image.GetWidth()) * image.GetHeight() > 65536;
    RENDOC::CopyToSurface(bReduce, !image.IsImageMask(), (nFlags & 0x40) != 0, matrix, image, pSamples,
                          colour);
    if (colour.m_rect.IsEmpty())
        return 0;
    Check(colour.m_nExtraChannels == 0);
    Check(colour.m_data.size() == colour.m_nStride * colour.GetHeight());
    RUV::CTransformMatrix d;
    if (!RENDOC::CImageRasterizer::DeviceToImage(matrix, colour, d))
        return 0;
    RENDOC::CRegion region;
    region.Allocate(RENDOC::CRectI(0, 0, W, H), RENDOC::eRegionMask, 0);
    for (size_t i = 0; i < region.GetMaskSize(); ++i)
        region.GetMask()[i] = static_cast<unsigned char>(i * 37);
    RENDOC::CResources& cache = renderer.GetResources();
    for (bool bClip : {false, true}) {
        std::unique_ptr<RENDOC::CImageRasterizer> const rasterizers[] = {
            std::make_unique<RENDOC::CNearestNeighborRasterizer>(cache, pSpace,
                                                                 RENDOC::eRenderingIntentRelativeColorimetric, colour,
                                                                 d, bClip),
            std::make_unique<RENDOC::CInterpolateFilterRasterizer>(
                cache, pSpace, RENDOC::eRenderingIntentRelativeColorimetric, colour, d, bClip),
            std::make_unique<RENDOC::CGaussFilterRasterizer>(cache, pSpace,
                                                             RENDOC::eRenderingIntentRelativeColorimetric, colour, d,
                                                             bClip),
        };
        for (auto const& p : rasterizers) {
            RENDOC::CSurface layer;
            p->Rasterize(region, layer);
            CheckLayer(layer);
        }
    }
    return 0;
}
