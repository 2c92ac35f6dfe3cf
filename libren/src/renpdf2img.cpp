// The page-to-image converter.
#include <libren/renpdf2img.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace RENDOC {

namespace {

constexpr TPDFErrorCode kMemoryAllocation = 0x80308001u;
constexpr TPDFErrorCode kFatal = 0x8030FFFEu;
constexpr TPDFErrorCode kInvalidArgument = 0x80300052u;

// A null name matches nothing, so ApplyCodec leaves the request as it is for a codec without a
// name.
bool NameIs(char const* szName, char const* szWanted)
{
    return szName && std::strcmp(szName, szWanted) == 0;
}

// The colour space and bits the codec can write for the requested ones.
void ApplyCodec(char const* szName, int32_t& cs, int32_t& bits)
{
    int32_t const b = bits;
    if (NameIs(szName, "TIFF")) {
        if (cs == 4 || cs == 9)
            cs = 4;
        else if (cs != 0 && cs != 1 && cs != 3 && cs != 7 && cs != 10 && cs != 11)
            cs = 2;
        bits = std::min(b, 8);
    } else if (NameIs(szName, "JPEG")) {
        cs = cs == 0 || cs == 1 ? 0 : cs == 4 || cs == 9 || cs == 10 ? 4 : 2;
        bits = 8;
    } else if (NameIs(szName, "PNG")) {
        if (cs != 0 && cs != 1 && cs != 3)
            cs = 2;
        bits = std::min(b, 8);
    } else if (NameIs(szName, "BMP") || NameIs(szName, "DIB")) {
        // bKept must be taken before cs changes, because the depth depends on it as well. A kept
        // space keeps its request up to 8 bits, while a replaced one gets 8: space 4 at 32 bits
        // becomes space 3 with 8 bits, and at 24 bits space 2 with 8 bits.
        bool const bKept = (cs >= 0 && cs <= 3) || (cs >= 5 && cs <= 7);
        if (cs == 5 || cs == 6)
            cs = 2;
        else if (!bKept)
            cs = b == 32 ? 3 : 2;
        bits = bKept ? std::min(b, 8) : 8;
    } else if (NameIs(szName, "GIF")) {
        cs = 7;
        // A request for 1 bit is raised to 2, so GIF output does not take the one-bit branch of
        // RenderPage.
        bits = std::clamp(b, 2, 8);
    } else if (NameIs(szName, "JBIG2")) {
        cs = 0;
        // One bit sends the page through the dithering branch of RenderPage, whatever depth was
        // asked for.
        bits = 1;
    } else if (NameIs(szName, "JPEG2000")) {
        if (cs == 9)
            cs = 4;
        else if (cs != 0 && cs != 1 && cs != 3 && cs != 4 && cs != 10)
            cs = 2;
        bits = 8;
    }
}

// Rounding up into a pixel count; NaN and values past 32 bits stay out of range (-1).
int64_t Ceil(double v)
{
    double const c = std::ceil(v);
    // The first test is written with a negation because NaN fails every comparison and so ends up
    // here. For example, 99.01 gives 100 and 2147483647.5 gives -1.
    if (!(c >= -1.0) || c > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return -1;
    return static_cast<int64_t>(c);
}

bool Finite(double v)
{
    return std::isfinite(v);
}

// The surface's rows in the opposite order.
void TurnRowsOver(CSurface& surface)
{
    uint64_t const nStride = surface.m_nStride;
    uint64_t const nHeight = surface.GetHeight();
    // Fewer than two rows need no turning, and a height of zero would make nHeight - 1 wrap round.
    // A buffer shorter than stride times height is left untouched, since the copies below would
    // run past its end.
    if (nHeight < 2 || surface.m_data.size() < nStride * nHeight)
        return;
    std::vector<unsigned char> temp(nStride);
    unsigned char* const pData = surface.m_data.data();
    for (uint64_t top = 0, bottom = nHeight - 1; top < bottom; ++top, --bottom) {
        std::memcpy(temp.data(), pData + top * nStride, nStride);
        std::memcpy(pData + top * nStride, pData + bottom * nStride, nStride);
        std::memcpy(pData + bottom * nStride, temp.data(), nStride);
    }
}

} // namespace

CPdf2ImgConverter::CPdf2ImgConverter(CPdf2ImgParameters const& parameters) : m_parameters(parameters) {}

// The renderer goes before the document because it was created with a pointer to it.
CPdf2ImgConverter::~CPdf2ImgConverter()
{
    delete m_pRenderer;
    delete m_pCodec;
    delete m_pDocument;
}

// Reporting can itself throw, either from the allocation or from ReportError. Nothing is let out,
// so a caller can report and then simply return false. A caught error is deleted here unless it is
// the one from GetMemoryAllocateError, which is not this method's to free.
void CPdf2ImgConverter::Report(TPDFErrorCode code)
{
    try {
        RUV::IErrorContext::ReportError(&m_errorHandler, new RUV::CError(code));
    } catch (RUV::CContextError* pError) {
        if (pError != RUV::CError::GetMemoryAllocateError())
            delete pError;
    } catch (...) {
        // Without memory for the report the false result is the answer.
    }
}

void CPdf2ImgConverter::ReportMissing(RUV::CContextError* pError)
{
    try {
        RUV::IErrorContext::ReportError(&m_errorHandler, pError);
    } catch (RUV::CContextError* pThrown) {
        if (pThrown != RUV::CError::GetMemoryAllocateError())
            delete pThrown;
    } catch (...) {
    }
}

// An empty failure text is replaced, so the error carries a readable argument in every case.
void CPdf2ImgConverter::ReportFatal(std::string const& failure)
{
    try {
        std::string const text = failure.empty() ? std::string("(the rendering failed)") : failure;
        RUV::IErrorContext::ReportError(&m_errorHandler, new RUV::CError(kFatal, "error", {text.c_str()}));
    } catch (RUV::CContextError* pError) {
        if (pError != RUV::CError::GetMemoryAllocateError())
            delete pError;
    } catch (...) {
    }
}

// Whatever was open before is dropped first, even if the new stream then turns out to be unusable.
// After success both m_pDocument and m_pRenderer are set; after any failure m_pRenderer is null,
// which makes RenderPage refuse.
bool CPdf2ImgConverter::Open(RUV::CObjectPtr<RUV::IBasicStream<unsigned char> > const& pStream,
                             PDF::CTextString const& password)
{
    if (m_pDocument) {
        delete m_pRenderer;
        m_pRenderer = nullptr;
        m_pDocument->Close();
        delete m_pDocument;
        m_pDocument = nullptr;
    }
    if (!pStream || !pStream->IsValid())
        return false;
    m_pDocument = new PDF::CDocument(&m_errorHandler);
    // The document object stays in m_pDocument here, so a non-null pointer does not mean an open
    // document. The next Open or the destructor deletes it.
    if (!m_pDocument->Open(pStream.get(), password, false))
        return false;
    m_pRenderer = CPDFRenderer::Create(m_parameters, m_pDocument);
    if (!m_pRenderer) {
        m_pDocument->Close();
        delete m_pDocument;
        m_pDocument = nullptr;
        return false;
    }
    return true;
}

// The renderer stands for a completed Open: without one there is nothing to do. It is deleted
// while the document it points to still exists.
void CPdf2ImgConverter::Close()
{
    if (!m_pRenderer)
        return;
    delete m_pRenderer;
    m_pRenderer = nullptr;
    m_pDocument->Close();
    delete m_pDocument;
    m_pDocument = nullptr;
}

int CPdf2ImgConverter::GetPageCount()
{
    // A document whose Open failed has no pages to count.
    return m_pDocument && m_pDocument->IsOpen() ? m_pDocument->GetPageCount() : 0;
}

// An image still in progress is finished first, so its codec is closed before the new one replaces
// it. The file name only serves to choose the codec; the output goes to pStream.
bool CPdf2ImgConverter::CreateImage(RUV::IBasicStream<unsigned char>* pStream, char const* szFileName)
{
    CloseImage();
    if (!pStream || !pStream->IsValid())
        return false;
    m_pCodec = PDF::CCodec::CreateCodec(&m_errorHandler, szFileName);
    if (!m_pCodec)
        return false;
    // If Create fails, the codec remains in m_pCodec until CloseImage, the next CreateImage or the
    // destructor.
    return m_pCodec->Create(pStream);
}

void CPdf2ImgConverter::CloseImage()
{
    if (!m_pCodec)
        return;
    m_pCodec->Close();
    delete m_pCodec;
    m_pCodec = nullptr;
}

// Works out the pixel size, the resolution and the part of the page to draw. The results go to
// m_pageParameters, to nExtraRotation and to rect, which is in the coordinates of the unrotated
// page. False means that an error has been reported.
bool CPdf2ImgConverter::ComputeParameters(int nRotation, PDF::CRect const& crop, int& nExtraRotation,
                                          PDF::CRect& rect)
{
    CPdf2ImgParameters& P = m_pageParameters;
    // Each page starts again from the requested parameters. Otherwise the size computed for one
    // page would count as requested for the next.
    P = m_parameters;
    nExtraRotation = 0;

    if (m_pCodec) {
        int32_t cs = P.m_iColorSpace;
        int32_t bits = P.m_nBitsPerComponent;
        ApplyCodec(m_pCodec->GetName(), cs, bits);
        P.m_iColorSpace = static_cast<TPDFColorSpace>(cs);
        P.m_nBitsPerComponent = bits;
    }

    // The remainder of a negative number is negative in C++, so -90 stays -90 and needs the added
    // 360 to become 270.
    int R = nRotation % 360;
    if (R < 0)
        R += 360;
    double W = crop.right - crop.left;
    double H = crop.top - crop.bottom;
    // A page without area has no proportions to compute with.
    if (!(W > 0.0) || !(H > 0.0) || !Finite(W) || !Finite(H)) {
        RUV::IErrorContext::ReportError(&m_errorHandler, new RUV::CError(kInvalidArgument, "argument", {"crop box"}));
        return false;
    }
    // From here on W and H are the page's sides as displayed, not as stored in the crop box.
    if (R == 90 || R == 270)
        std::swap(W, H);
    // Orientation 1 turns pages wider than high, orientation 2 pages higher than wide; a square
    // page is not turned. The extra turn is returned separately because the renderer is given only
    // that part, while R holds the sum for choosing the rectangle.
    if ((P.m_iOrientation == 1 && H < W) || (P.m_iOrientation == 2 && W < H)) {
        nExtraRotation = 270;
        R += 270;
        std::swap(W, H);
    }
    R %= 360;

    double w = P.m_nImageWidth;
    double h = P.m_nImageHeight;
    double const rx = P.m_dXResolution;
    double const ry = P.m_dYResolution;
    bool const bResolution = rx > 0 && ry > 0;
    double rw = P.m_dRegionWidth;
    double rh = P.m_dRegionHeight;
    bool const bSize = !(w < 1 && h <= 0);
    // The image height before it was rounded up to whole pixels: the rows it gains are
    // added below the page, not spread over it.
    double hExact = h;
    // A missing side follows from the other and the page's proportions. For a page of 612 by 792
    // and a height of 1100, the width is 612 * 1100 / 792 = 850. With resolutions given, their
    // ratio corrects for pixels that are not square.
    if (w < 1 && h > 0) {
        if (w == 0)
            w = std::ceil(bResolution ? W * h * rx / (ry * H) : W * h / H);
    } else if (w >= 1 && h == 0) {
        hExact = bResolution ? H * w * ry / (rx * W) : H * w / W;
        // Both sides were given, so they act as a box and the smaller scale wins. A page of 612 by
        // 792 in 1000 by 1000 pixels has scales 1.63 and 1.26; the height stays and the width
        // becomes 773.
        h = std::ceil(hExact);
    } else if (bSize && P.m_bKeepAspectRatio) {
        if (bResolution) {
            double const a = w / (rx * W);
            double const b = h / (ry * H);
            if (b <= a) {
                w = std::ceil(rx * W * b);
            } else {
                hExact = ry * H * a;
                h = std::ceil(hExact);
            }
        } else if (rw <= 0 || rh <= 0) {
            if (h / H <= w / W) {
                w = std::ceil(h / H * W);
            } else {
                hExact = w / W * H;
                h = std::ceil(hExact);
            }
        } else {
            // A given region sets the proportions here instead of the page.
            if (h / rh <= w / rw) {
                w = std::ceil(h / rh * rw);
            } else {
                hExact = w / rw * rh;
                h = std::ceil(hExact);
            }
        }
    }
    if (bSize) {
        // The region is the area in points that the image covers. With a resolution it follows
        // from the pixels: 850 pixels at 100 per inch cover 612 points. With neither resolution
        // nor region, 150 per inch is assumed.
        if (bResolution) {
            rw = 72 * w / rx;
            rh = 72 * h / ry;
        } else if (rw <= 0 && rh <= 0) {
            rw = 72 * w / 150;
            rh = 72 * h / 150;
        } else if (rw == 0) {
            rw = W * rh / H;
        } else if (rh == 0) {
            rh = rw * H / W;
        }
    } else {
        if (rw <= 0 && rh <= 0) {
            rw = W;
            rh = H;
        } else if (rw == 0) {
            rw = W * rh / H;
        } else if (rh == 0) {
            rh = rw * H / W;
        }
        // The region grows to whole pixels at the resolution asked, so that the page is
        // drawn at exactly that resolution (as pdftoppm and mutool draw it), its last
        // row and column partly covered, instead of stretched over the rounded-up size.
        double const dx = bResolution ? rx : 150.0;
        double const dy = bResolution ? ry : 150.0;
        // For a page of 595 by 842 at 150, the width 1239.58 becomes 1240 and the height 1754.17
        // becomes 1755. The region then grows to 595.2 by 842.4 points, and the resolution
        // computed from it further down is 150 again.
        w = std::ceil(dx * rw / 72);
        hExact = dy * rh / 72;
        h = std::ceil(hExact);
        // Values that are not finite leave the region alone; Ceil turns them into -1 and the size
        // is refused below.
        if (Finite(w) && Finite(h)) {
            rw = 72 * w / dx;
            rh = 72 * h / dy;
        }
    }
    // Sizes past 32 bits or past what a page surface may take are refused, not computed.
    int64_t const nWidth = Ceil(w);
    int64_t const nHeight = Ceil(h);
    // Each side is at most 2147483647 here, so the product cannot overflow 64 bits.
    if (nWidth < 0 || nHeight < 0 || (nWidth > 0 && nHeight > 0 && static_cast<uint64_t>(nWidth) *
                                                                          static_cast<uint64_t>(nHeight) >
                                                                      c_nMaxPixels)) {
        ReportPageTooLarge(static_cast<uint64_t>(std::max<int64_t>(nWidth, 0)),
                           static_cast<uint64_t>(std::max<int64_t>(nHeight, 0)), c_nMaxPixels);
        return false;
    }
    if (nWidth < 1 || nHeight < 1 || !(rw > 0) || !(rh > 0) || !Finite(rw) || !Finite(rh)) {
        RUV::IErrorContext::ReportError(&m_errorHandler, new RUV::CError(kInvalidArgument, "argument", {"image size"}));
        return false;
    }
    P.m_nImageWidth = static_cast<int32_t>(nWidth);
    P.m_nImageHeight = static_cast<int32_t>(nHeight);
    // This must come before the fitting below, which enlarges or shrinks the region but not the
    // image. The resolution written to the file therefore belongs to the region before fitting.
    P.m_dXResolution = 72 * w / rw;
    P.m_dYResolution = 72 * h / rh;

    // The factor that makes the region just hold the page. A page of 612 by 792 in a region of 306
    // by 396 gives 2: the region doubles, the pixels stay, and the page appears at half size. A
    // factor below 1 enlarges the page, which m_bFitOnlyWhenLarger does not allow.
    double const s = std::max(H / rh, W / rw);
    if (P.m_bFit || (P.m_bFitOnlyWhenLarger && s > 1)) {
        rw *= s;
        rh *= s;
    }
    double ox = P.m_dRegionOffsetX;
    double oy = P.m_dRegionOffsetY;
    // Centring replaces the requested offsets. A region 700 points wide around a page of 612
    // leaves 44 on each side.
    if (P.m_bCenter) {
        ox = (rw - W) / 2;
        oy = (rh - H) / 2;
    } else if (h > hExact && hExact > 0) {
        // Rounding added to the right and to the bottom of the image: the region keeps
        // its top where it was and reaches down by the rows it gained.
        oy += (h - hExact) * rh / h;
    }
    P.m_dRegionWidth = rw;
    P.m_dRegionHeight = rh;
    P.m_dRegionOffsetX = ox;
    P.m_dRegionOffsetY = oy;

    // The offsets are meant for the page as displayed, so each turn applies them to other edges of
    // the crop box. For 90 and 270 the rectangle is rh wide and rw high, because the page's stored
    // sides are exchanged on display.
    switch (R) {
    case 0:
        rect = PDF::CRect(crop.left - ox, crop.bottom - oy, crop.left - ox + rw, crop.bottom - oy + rh);
        break;
    case 90:
        rect = PDF::CRect(crop.right - rh + oy, crop.bottom - ox, crop.right + oy, crop.bottom - ox + rw);
        break;
    case 180:
        rect = PDF::CRect(crop.right - rw + ox, crop.top - rh + oy, crop.right + ox, crop.top + oy);
        break;
    case 270:
        rect = PDF::CRect(crop.left - oy, crop.top - rw + ox, crop.left - oy + rh, crop.top + ox);
        break;
    default:
        break;
    }
    return true;
}

void CPdf2ImgConverter::ReportPageTooLarge(uint64_t nWidth, uint64_t nHeight, uint64_t nLimit)
{
    // The error takes signed numbers; a larger unsigned value would come out negative without the
    // limit.
    auto const number = [](uint64_t n) { return static_cast<long long>(std::min<uint64_t>(n, INT64_MAX)); };
    try {
        RUV::IErrorContext::ReportError(&m_errorHandler, new RUV::CError(c_nPageTooLarge, "width", number(nWidth),
                                                                         "height", number(nHeight), "limit",
                                                                         number(nLimit)));
    } catch (RUV::CContextError* pError) {
        if (pError != RUV::CError::GetMemoryAllocateError())
            delete pError;
    } catch (...) {
    }
}

// Needs a successful Open and a CreateImage before it, and may be called for several pages before
// CloseImage. The page is rendered completely into a surface, reduced to one bit if asked, and
// then handed to the codec row by row.
bool CPdf2ImgConverter::RenderPage(int nPage)
{
    if (!m_pCodec || !m_pRenderer || !m_pDocument)
        return false;
    std::unique_ptr<IPageRenderer> const pPageRenderer(m_pRenderer->CreatePageRenderer(nPage));
    if (!pPageRenderer)
        return false;

    PDF::CPage page = m_pDocument->GetPage(nPage);
    PDF::CRect crop;
    page.GetCropBox(crop);
    int nExtraRotation = 0;
    PDF::CRect rect;
    if (!ComputeParameters(page.GetRotate(), crop, nExtraRotation, rect))
        return false;
    CPdf2ImgParameters& P = m_pageParameters;

    CSurfaceOutput output;
    output.m_iType = P.m_iColorSpace;
    // Rows are encoded through Row, in either order. The reduction to one bit diffuses its
    // error down the page and wants them top down: its rows are turned over once they are
    // gray, a third or less of the bytes of the page's colours.
    output.m_bAcceptBottomUp = true;
    CSizeI size;
    size.m_nWidth = P.m_nImageWidth;
    size.m_nHeight = P.m_nImageHeight;
    pPageRenderer->RenderPage(nExtraRotation, rect, size, output, nullptr);
    TRendererStatus const status = pPageRenderer->GetStatus();
    if (status != eRendererFinished) {
        if (status == eRendererOutOfMemory) {
            // The three kinds of failure are kept apart for the caller: lack of memory, something
            // missing, and anything else with the renderer's own text. TakeMissingError is asked
            // before the general case because it gives null when nothing was missing.
            Report(kMemoryAllocation);
        } else if (RUV::CContextError* const pMissing = pPageRenderer->TakeMissingError()) {
            // As it was thrown: the code of "not found" and the library's package.
            ReportMissing(pMissing);
        } else {
            ReportFatal(pPageRenderer->GetFailure());
        }
        return false;
    }

    CSurface& surface = output.m_surface;
    int32_t nComponents = static_cast<int32_t>(surface.m_nComponents);
    // Without a requested space, the number of components the renderer delivered decides. Any
    // other number leaves the space unknown.
    if (P.m_iColorSpace == eColorSpaceUnknown) {
        if (nComponents == 3)
            P.m_iColorSpace = eColorSpaceRGB;
        else if (nComponents == 4)
            P.m_iColorSpace = eColorSpaceCMYK;
        else if (nComponents == 1)
            P.m_iColorSpace = eColorSpaceGray;
    }
    if (P.m_nBitsPerComponent == 1) {
        try {
            if (output.m_bBottomUp) {
                surface.ConvertToGray();
                TurnRowsOver(surface);
                // The flag has to follow the rows: Row would otherwise still read them as bottom
                // up and the image would come out upside down.
                output.m_bBottomUp = false;
            }
            surface.ConvertToBitonal(P.m_nBitonalThreshold, P.m_iDitheringMode);
        } catch (std::bad_alloc const&) {
            Report(kMemoryAllocation);
            return false;
        }
        // The surface now holds a single channel, so the count taken before the conversion and the
        // requested colour space no longer apply.
        nComponents = 1;
        P.m_iColorSpace = eColorSpaceGray;
    } else {
        P.m_nBitsPerComponent = 8;
    }

    m_pCodec->SetWidth(P.m_nImageWidth);
    m_pCodec->SetHeight(P.m_nImageHeight);
    m_pCodec->SetBitsPerComponent(P.m_nBitsPerComponent);
    m_pCodec->SetComponentsPerPixel(nComponents);
    m_pCodec->SetPalette(nullptr);
    m_pCodec->SetPaletteSize(0);
    // Rounds to the nearest whole number: 149.6 and 150.4 both become 150.
    m_pCodec->SetXDPI(std::floor(P.m_dXResolution + 0.5));
    m_pCodec->SetYDPI(std::floor(P.m_dYResolution + 0.5));
    m_pCodec->SetColorSpace(P.m_iColorSpace);
    m_pCodec->SetCompression(P.m_iCompression);
    m_pCodec->SetQuality(P.m_nQuality);
    m_pCodec->SetFillOrder(P.m_bFillOrder);

    if (!m_pCodec->BeginPage())
        return false;
    bool bResult = true;
    // Bounded by both heights, so neither a row missing from the surface is read nor one past the
    // announced image height is written.
    uint64_t const nRows = std::min<uint64_t>(surface.GetHeight(), static_cast<uint64_t>(P.m_nImageHeight));
    for (uint64_t y = 0; y < nRows; ++y)
        if (!m_pCodec->Encode(static_cast<int>(y), output.Row(y)))
            bResult = false;
    if (!m_pCodec->EndPage())
        bResult = false;
    return bResult;
}

} // namespace RENDOC
