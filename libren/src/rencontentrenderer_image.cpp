// Image painting: image XObjects and inline images with their soft masks, stencil masks and
// colour-key masks, and image masks painted with the fill paint.
#include <libren/rencontentrenderer_image.h>

#include <libren/pdfrenderer.h>
#include <libren/renblender.h>
#include <libren/rencontentrenderer.h>
#include <libren/renrasterizer.h>
#include <libren/renrasterizer_image.h>
#include <libren/renstreams_image.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/image/pdfimagefilter.h>

#include <duzuru/core/ruvbufferedstream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace RENDOC {

namespace {

// Any integer outside 0 to 3 falls back to relative colorimetric, so that the cast yields one of
// the four intents: 3 is kept, while -1 and 4 both fall back.
TPDFRenderingIntent ImageIntent(int32_t i) noexcept
{
    return i >= 0 && i <= 3 ? static_cast<TPDFRenderingIntent>(i) : eRenderingIntentRelativeColorimetric;
}

// The larger of two extents rounded up, within 1 ... nSize.
int32_t Extent(double a, double b, int32_t nSize) noexcept
{
    // The larger component stands for the length of the axis, not the diagonal: a = 120.4 and b =
    // -30 give 121, and a = b = 100 gives 100.
    double const v = std::ceil(std::max(std::fabs(a), std::fabs(b)));
    // Written as a negated comparison so that a NaN also ends here, at the full source size,
    // instead of reaching the integer cast below.
    if (!(v < double(nSize)))
        return nSize;
    return v < 1.0 ? 1 : static_cast<int32_t>(v);
}

// An Indexed image gets its surface in the base space, whose component count CopyToSurface
// compares with the rows its filter delivers. A null space stays null.
PDF::CColorSpace* SurfaceSpace(PDF::CColorSpace* pSpace)
{
    if (pSpace && pSpace->GetType() == DOC::CColorSpace::eIndexed)
        return pSpace->GetBase();
    return pSpace;
}

} // namespace

// Chooses the pixel size an image is decoded to. With bReduce the size follows the device extent
// of the matrix but doesn't exceed the source's, so images are shrunk here and not enlarged. The
// byte limit applies in either case. A width or height of zero or less gives a size with a zero
// side.
void ImageSurfaceSize(bool bReduce, RUV::CTransformMatrix const& matrix, int32_t nWidth, int32_t nHeight,
                      uint64_t nComponents, int32_t& nColumns, int32_t& nRows)
{
    nColumns = std::max(nWidth, 0);
    nRows = std::max(nHeight, 0);
    if (nColumns == 0 || nRows == 0)
        return;
    if (bReduce) {
        nColumns = Extent(matrix.a, matrix.b, nWidth);
        nRows = Extent(matrix.c, matrix.d, nHeight);
    }
    // Computed in 64 bits: 50000 by 50000 pixels already exceed what an int32_t holds. A component
    // count of zero is taken as one.
    uint64_t const nBytes = uint64_t(nColumns) * uint64_t(nRows) * std::max<uint64_t>(nComponents, 1);
    if (nBytes > c_nMaxImageSurfaceBytes) {
        // Both sides shrink by the square root, which keeps the proportions: at four times the
        // limit k is 0.5 and each side is halved.
        double const k = std::sqrt(double(c_nMaxImageSurfaceBytes) / double(nBytes));
        nColumns = std::max(1, static_cast<int32_t>(nColumns * k));
        nRows = std::max(1, static_cast<int32_t>(nRows * k));
        // A very long, thin image: the short side is already 1.
        while (uint64_t(nColumns) * uint64_t(nRows) * std::max<uint64_t>(nComponents, 1) > c_nMaxImageSurfaceBytes) {
            // Example: one row at four times the limit. The scaling halves the columns but the row
            // stays at 1, which leaves twice the limit; one halving of the longer side then
            // reaches it.
            if (nColumns >= nRows)
                nColumns = std::max(1, nColumns / 2);
            else
                nRows = std::max(1, nRows / 2);
        }
    }
}

// For samples stored at the image's own depth. The overload below takes the depth separately, for
// streams such as colour-key output that hold 8 bits whatever the image says.
void CopyToSurface(bool bReduce, bool bColor, bool bComplement, RUV::CTransformMatrix const& matrix,
                   PDF::CImage& image, RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>& pStream, CSurface& surface)
{
    CopyToSurface(bReduce, bColor, bComplement, matrix, image, image.GetBitsPerComponent(), pStream, surface);
}

// Decodes a sample stream into a surface of the size ImageSurfaceSize chooses. There is no return
// value: on unusable dimensions, failed allocation or a layout mismatch the surface is left
// cleared, and callers test m_rect for that.
void CopyToSurface(bool bReduce, bool bColor, bool bComplement, RUV::CTransformMatrix const& matrix,
                   PDF::CImage& image, int32_t nBitsPerComponent,
                   RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>& pStream, CSurface& surface)
{
    surface.Clear();
    int32_t const W = image.GetWidth();
    int32_t const H = image.GetHeight();
    // Masks pass bColor as false and are handled without a colour space, even when the image they
    // belong to has one.
    PDF::CColorSpace* const pSpace = bColor ? image.GetColorSpace() : nullptr;
    // The layout first: its components bound the surface's size.
    RUV::CObjectPtr<CUnpackFilter> pFilter(
        new CUnpackFilter(W, H, nBitsPerComponent, pSpace, pStream.get(), bColor, bComplement, nullptr));
    uint64_t const nComponents = uint64_t(pFilter->GetComponents());
    if (pFilter->GetRowSize() == 0 || W <= 0 || H <= 0)
        return;
    int32_t c = 0, r = 0;
    ImageSurfaceSize(bReduce, matrix, W, H, nComponents, c, r);
    // One smaller side is enough to need the box filter, which then replaces the unpacking filter
    // and delivers r rows of c pixels. At full size the unpacked rows are used directly.
    bool const bBoxed = c < W || r < H;
    if (bBoxed)
        pFilter = new CImageFilter(W, H, nBitsPerComponent, pSpace, pStream.get(), c, r, bColor, bComplement, nullptr);
    try {
        surface.Allocate(CRectI(0, 0, c, r), bColor ? SurfaceSpace(pSpace) : nullptr, 0, 0);
    } catch (std::bad_alloc const&) {
        surface.Clear();
        return;
    }
    // A colour space whose count disagrees with the filter's rows is no usable layout.
    if (surface.m_nStride != uint64_t(c) * nComponents) {
        surface.Clear();
        return;
    }
    pFilter->Reset();
    // Image data starts with the top row, while the unit square it is painted into has y growing
    // upwards. The first row read therefore goes to the highest index and row 0 receives the last.
    for (int32_t y = r - 1; y >= 0; --y) {
        // Every row the box filter begins after its source ended is the same row: the rest
        // is copied in doubling blocks, so that a tall image with little data costs the
        // surface's bytes rather than a filter read per row.
        bool const bRepeats = bBoxed && pFilter->IsSourceAtEnd();
        // The end of the source is tested before this read, not after it: a row during which the
        // data runs out may still hold real samples and must not be repeated.
        pFilter->Read(surface.GetRow(uint64_t(y)), surface.m_nStride);
        if (bRepeats && y > 0) {
            // Example with y = 5: row 5 is copied to row 0, then blocks of 1, 2 and 1 rows fill
            // rows 1 to 4. A block is never longer than what is already done, so source and
            // destination don't overlap.
            uint64_t const nStride = surface.m_nStride;
            std::memcpy(surface.GetRow(0), surface.GetRow(uint64_t(y)), nStride);
            for (uint64_t nDone = 1; nDone < uint64_t(y);) {
                uint64_t const n = std::min(nDone, uint64_t(y) - nDone);
                std::memcpy(surface.GetRow(nDone), surface.GetRow(0), n * nStride);
                nDone += n;
            }
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Painting

void CContentRenderer::PaintImage(PDF::CResources&, PDF::CImage& image, bool, PDFDOC::CColorParams const& colorParams,
                                  double dFillAlpha, bool)
{
    CPDFRenderer* const pRenderer = GetDocumentRenderer();
    if (!pRenderer || (pRenderer->GetParams().m_nSkippedContent & eSkipImages) || !GetTargetGroup())
        return;
    CGraphicsState const& current = GetStack().GetCurrent();
    if (current.m_clip.GetRect().IsEmpty())
        return;
    // Inside an uncoloured pattern cell the surfaces keep the source resolution, apart from the
    // byte limit.
    bool const bReduce = !current.m_bUncolored;
    bool const bInterpolate = image.GetInterpolate();
    RUV::CTransformMatrix const& ctm = current.m_ctm;
    TPDFRenderingIntent const iIntent = ImageIntent(colorParams.m_iRenderingIntent);

    CSurface colour;
    CSurface mask;
    PDF::CByteStreamPtr pSamples(image.GetSamples());
    bool bSoft = false;

    PDF::CByteStreamPtr pColorInData, pAlphaInData;
    PDF::CImage smask = image.GetSMask();
    PDF::CObjectPtr const pMask = image.GetMask();
    // The mask sources are tried in a fixed order: alpha inside the image data, SMask, Mask
    // stream, Mask array. The first that matches decides, even if it ends up producing no mask,
    // and the later ones are not consulted.
    if (image.GetSMaskInData(pColorInData, pAlphaInData)) {
        pSamples = pColorInData;
        // Soft-mask samples are high where the image is opaque, whereas stencil samples and key
        // bytes are high where it is masked out. Complementing only the soft ones brings all masks
        // to the same polarity.
        CopyToSurface(bReduce, false, true, ctm, image, 8, pAlphaInData, mask);
        bSoft = true;
    } else if (RUV::IsObjectAddress(smask.get()) && smask->IsStream() && smask.GetWidth() > 0 &&
               smask.GetHeight() > 0) {
        PDF::CByteStreamPtr pMaskSamples(smask.GetSamples());
        if (!RUV::IsObjectAddress(smask->GetEntry("Matte").get())) {
            CopyToSurface(bReduce, false, true, ctm, smask, pMaskSamples, mask);
            bSoft = true;
        } else {
            PDF::CColorSpace* const pSpace = image.GetColorSpace();
            double aMatte[PDF::CImage::c_nMaxMatte] = {};
            int32_t nMatte = 0;
            bool const bArray = smask.GetMatte(aMatte, nMatte);
            // The matte needs one value for each component of the image's colour space, and must
            // fit the parameter array filled below.
            if (bArray && pSpace && nMatte == pSpace->GetComponentsPerPixel() && nMatte <= DOC::CColor::c_nMaxComponents) {
                PDF::CUnmatteParameters params;
                params.m_pColorSpace = pSpace;
                params.m_nBitsPerComponent = image.GetBitsPerComponent();
                params.m_nWidth = image.GetWidth();
                params.m_nHeight = image.GetHeight();
                params.m_pSMask = new RUV::CBufferedInputStream(pMaskSamples.get(), false, 8192);
                params.m_nSMaskBitsPerComponent = smask.GetBitsPerComponent();
                params.m_matte.m_nCount = nMatte;
                for (int32_t i = 0; i < nMatte; ++i)
                    params.m_matte.m_aComponents[i] = aMatte[i];
                PDF::CByteStreamPtr const pUnmatted(new PDF::CUnmatteFilter(pSamples.get(), &params));
                // The un-premultiplication takes 8-bit samples only: other depths are
                // painted as they are rather than as nothing.
                if (pUnmatted->IsValid())
                    pSamples = pUnmatted;
                // The mask's samples serve twice: here for the mask surface, and later through the
                // unmatte filter while the colour surface is read.
                CopyToSurface(bReduce, false, true, ctm, smask, pMaskSamples, mask);
                bSoft = true;
            }
            // Any other Matte: the image is painted without its soft mask.
        }
    } else if (pMask->IsStream()) {
        PDF::CImage stencil(pMask);
        // A Mask stream that isn't one bit deep, or has no extent, is ignored and the image is
        // painted unmasked.
        if (stencil.GetWidth() > 0 && stencil.GetHeight() > 0 && stencil.GetBitsPerComponent() == 1) {
            PDF::CByteStreamPtr pStencilSamples(stencil.GetSamples());
            CopyToSurface(bReduce, false, false, ctm, stencil, pStencilSamples, mask);
        }
    } else if (pMask->IsArray()) {
        // The key is compared with the raw samples, so pSamples is read once here for the mask and
        // again below for the colour. CopyToSurface resets its filter before each pass.
        PDF::CByteStreamPtr pKey(new PDF::CColorKeyFilter(pSamples.get(), pMask, image.GetWidth(),
                                                          image.GetBitsPerComponent(), image.GetColorSpace()));
        // One byte a pixel, 255 where the colour matches the key.
        CopyToSurface(bReduce, false, false, ctm, image, 8, pKey, mask);
    }

    // Comes after the mask handling because pSamples may have been replaced there. An empty mask
    // surface merely leaves the image unmasked, but an empty colour surface ends the painting.
    CopyToSurface(bReduce, true, false, ctm, image, pSamples, colour);
    if (colour.m_rect.IsEmpty())
        return;

    CRegion footprint;
    {
        // An image fills the unit square of user space. Running that square through the fill path
        // code gives the device pixels it touches, already limited to the clip.
        RUV::CPath path;
        path.Rectangle(0.0, 0.0, 1.0, 1.0);
        GetFillPathProcessor().SetParameters(current, 1.0, false);
        CPolygons polygons(true);
        GetFillPathProcessor().Process(path, polygons);
        CoverageInClip(polygons, ePDFFillNonZero, footprint);
    }
    if (footprint.GetRect().IsEmpty())
        return;

    CResources& cache = pRenderer->GetResources();
    CRegion softRegion;
    if (!mask.m_rect.IsEmpty()) {
        if (auto const pRasterizer = CImageRasterizer::Create(cache, nullptr, iIntent, mask, ctm, true, bInterpolate,
                                                              current.m_bUncolored)) {
            CSurface layer;
            pRasterizer->Rasterize(footprint, layer);
            // A soft mask stays a separate region that is handed to the blender. A hard mask
            // narrows the footprint itself, so that colours are computed only for the pixels that
            // remain.
            if (bSoft) {
                layer.ConvertToRegion(softRegion);
            } else {
                layer.ConvertToRegion(footprint);
                if (footprint.GetRect().IsEmpty())
                    return;
            }
        }
    }

    CSurface layer;
    {
        // The layer is produced in the target group's colour space, ready for blending; the mask
        // above was rasterized with no space at all.
        auto const pRasterizer = CImageRasterizer::Create(cache, GetTargetGroup()->GetColorSpace(), iIntent, colour,
                                                          ctm, true, bInterpolate, current.m_bUncolored);
        if (!pRasterizer)
            return;
        pRasterizer->Rasterize(footprint, layer);
        // The layer now holds what is to be painted, so the footprint isn't kept through the
        // blending.
        footprint.Clear();
    }
    PDFDOC::CPaint paint;
    paint.m_dAlpha = dFillAlpha;
    if (IBlender* const pBlender = GetGroupBlender(paint, colorParams, &softRegion))
        pBlender->Blend(layer);
}

void CContentRenderer::PaintImageMask(PDF::CResources&, PDF::CImage& image, PDFDOC::CPaint const& paint,
                                      PDFDOC::CColorParams const& colorParams, double, bool)
{
    CPDFRenderer* const pRenderer = GetDocumentRenderer();
    if (!pRenderer || (pRenderer->GetParams().m_nSkippedContent & eSkipImageMasks) || !GetTargetGroup())
        return;
    CGraphicsState const& current = GetStack().GetCurrent();
    if (current.m_clip.GetRect().IsEmpty())
        return;
    bool const bReduce = !current.m_bUncolored;
    bool const bInterpolate = image.GetInterpolate();
    RUV::CTransformMatrix const& ctm = current.m_ctm;
    TPDFRenderingIntent const iIntent = ImageIntent(colorParams.m_iRenderingIntent);

    CSurface mask;
    PDF::CByteStreamPtr pSamples(image.GetSamples());
    // The stencil is read as plain samples without complement, like an explicit Mask stream in
    // PaintImage.
    CopyToSurface(bReduce, false, false, ctm, image, pSamples, mask);
    if (mask.m_rect.IsEmpty())
        return;

    CRegion footprint;
    {
        RUV::CPath path;
        path.Rectangle(0.0, 0.0, 1.0, 1.0);
        GetFillPathProcessor().SetParameters(current, 1.0, false);
        CPolygons polygons(true);
        GetFillPathProcessor().Process(path, polygons);
        CoverageInClip(polygons, ePDFFillNonZero, footprint);
    }
    if (footprint.GetRect().IsEmpty())
        return;
    {
        auto const pRasterizer = CImageRasterizer::Create(pRenderer->GetResources(), nullptr, iIntent, mask, ctm, true,
                                                          bInterpolate, current.m_bUncolored);
        if (!pRasterizer)
            return;
        CSurface layer;
        pRasterizer->Rasterize(footprint, layer);
        // The footprint first holds the whole unit square within the clip, and from here on only
        // what the stencil lets through. The paint is then applied to it as to any filled shape.
        layer.ConvertToRegion(footprint);
    }
    if (footprint.GetRect().IsEmpty())
        return;

    std::unique_ptr<IRasterizer> owned;
    // The rasterizer may be held by owned, which therefore has to outlive the last use of the
    // pointer.
    IRasterizer* const pRasterizer = GetRasterizer(PDF::CObjectPtr(), paint, iIntent, owned);
    // A true result means the footprint has already been painted; otherwise the colours are
    // rasterized pixel by pixel into a layer.
    if (PaintSolid(footprint, pRasterizer, paint, colorParams))
        return;
    CSurface layer;
    pRasterizer->Rasterize(footprint, layer);
    footprint.Clear();
    // No soft region is passed, since the stencil is already part of the footprint the layer was
    // made from.
    if (IBlender* const pBlender = GetGroupBlender(paint, colorParams))
        pBlender->Blend(layer);
}

} // namespace RENDOC
