// Image preparation for recognition (pdfimagehelper.h).
#include <rudadu/optimize/pdfimagehelper.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/image/pdfimage.h>

#include <libtiff/tifocrengine.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace PDF {

namespace {

using TKind = DOC::CColorSpace::TType;

// The straight-line length is used so that a turned or skewed image edge still measures its true
// size; an edge of (3, 4) gives 5.
double Distance(RUV::CPoint const& a, RUV::CPoint const& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Pixels per inch from a length in points of 1/72 inch: 600 pixels over 144 points give 600 * 72 /
// 144 = 300. A zero, negative, infinite or NaN length gives 0, which Resample tests for before it
// divides.
double Resolution(int32_t nPixels, double dPoints)
{
    return dPoints > 0.0 && std::isfinite(dPoints) ? nPixels * 72.0 / dPoints : 0.0;
}

// A new array of n bytes, or null when n is above the limit of one buffer or memory runs
// out.
unsigned char* NewBuffer(uint64_t n)
{
    // The second bound keeps the cast to size_t below from cutting the number where pointers are
    // narrow.
    if (n > TIFF::COCRImage::kMaxSampleBytes || n > static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()))
        return nullptr;
    // An empty image still gets one byte, so a null result only ever means failure. The bytes are
    // not initialised, and the caller owns the array and frees it with delete[].
    return new (std::nothrow) unsigned char[n == 0 ? 1 : static_cast<size_t>(n)];
}

// A missing colour space is not gray here; callers that accept one test for it themselves.
bool IsGrayKind(PDF::CColorSpace const* pSpace)
{
    return pSpace && (pSpace->GetType() == TKind::eDeviceGray || pSpace->GetType() == TKind::eCalGray);
}

} // namespace

// The matrix maps the unit square, which the image fills, onto the page. The lengths of the two
// mapped edges are therefore the printed width and height, however the image is turned.
CImageHelper::CImageHelper(CImage& image, CDocument* pDocument, CTransformMatrix const& matrix)
{
    // Init comes first because both resolutions are worked out from the pixel sizes it stores.
    Init(image, pDocument);
    // The images of (0, 0), (1, 0) and (0, 1).
    RUV::CPoint const p0{matrix.e, matrix.f};
    // The translation cancels out in the distance, leaving the vector (a, b). With a = 0, b = 144
    // and 600 pixels of width, the edge is 144 points long and the resolution is 300.
    RUV::CPoint const px{matrix.a + matrix.e, matrix.b + matrix.f};
    RUV::CPoint const py{matrix.c + matrix.e, matrix.d + matrix.f};
    m_dXResolution = Resolution(m_parameters.m_nWidth, Distance(px, p0));
    m_dYResolution = Resolution(m_parameters.m_nHeight, Distance(py, p0));
}

// Takes the printed size in points directly, for an image whose placement matrix is not needed.
CImageHelper::CImageHelper(CImage& image, CDocument* pDocument, double dWidth, double dHeight)
{
    Init(image, pDocument);
    m_dXResolution = Resolution(m_parameters.m_nWidth, dWidth);
    m_dYResolution = Resolution(m_parameters.m_nHeight, dHeight);
}

CImageHelper::~CImageHelper() = default;

// Shared by both constructors. When the stream pointer fails the address test no samples are set
// here, and the conversions that need samples test for them and return false.
void CImageHelper::Init(CImage& image, CDocument* pDocument)
{
    m_pDocument = pDocument;
    m_parameters.m_nWidth = image.GetWidth();
    m_parameters.m_nHeight = image.GetHeight();
    // A mask is taken as 1 bit deep without asking the image for its depth.
    m_parameters.m_nBitsPerComponent = image.IsImageMask() ? 1 : image.GetBitsPerComponent();
    // An image mask has no colour space of its own.
    m_parameters.m_pColorSpace = image.IsImageMask() ? nullptr : image.GetColorSpace();
    TByteStream* const pSamples = image.GetSamples();
    if (RUV::IsObjectAddress(pSamples)) {
        pSamples->Reset();
        m_pSamples = pSamples;
    }
}

// No colour space means one component, so a mask passes IsBitonal.
int CImageHelper::Components() const
{
    return m_parameters.m_pColorSpace ? m_parameters.m_pColorSpace->GetComponentsPerPixel() : 1;
}

// Bytes per row, rounded up to whole bytes: 10 pixels of one 1-bit component take (10 + 7) / 8 = 2
// bytes, 10 pixels of 8-bit RGB take 30. The product is formed in 64 bits and capped at the
// largest int instead of wrapping.
int CImageHelper::GetStride() const
{
    int64_t const n =
        (static_cast<int64_t>(m_parameters.m_nWidth) * Components() * m_parameters.m_nBitsPerComponent + 7) / 8;
    return n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(n);
}

// Only depth and component count matter here, so a 1-bit Indexed image passes too. Callers for
// whom the meaning of the bits matters look at the colour space as well.
bool CImageHelper::IsBitonal() const
{
    return m_parameters.m_nBitsPerComponent == 1 && Components() == 1;
}

// The depth is not looked at; gray of 1, 4 or 16 bits all passes.
bool CImageHelper::IsGray() const
{
    return IsGrayKind(m_parameters.m_pColorSpace);
}

// A 1-bit image is never colour by this test, whatever its space, which sends it down the gray or
// bitonal path in ConvertToOCRColorSpace.
bool CImageHelper::IsColor() const
{
    return m_parameters.m_nBitsPerComponent >= 2 && m_parameters.m_pColorSpace && m_parameters.m_pColorSpace->IsColor();
}

bool CImageHelper::IsIndexed() const
{
    return m_parameters.m_pColorSpace && m_parameters.m_pColorSpace->GetType() == TKind::eIndexed;
}

// Makes a newly built filter the source of samples. Each filter is built on the previous source,
// so successive conversions form a chain that does its work when the samples are read. The caller
// must update m_parameters afterwards to match the new output.
bool CImageHelper::Take(RUV::IBasicStream<unsigned char>* pFilter)
{
    // Held before the test, so that a filter rejected as invalid is released on return while the
    // old samples stay in place.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pHold(pFilter);
    if (!pFilter || !pFilter->IsValid())
        return false;
    m_pSamples = pHold;
    m_bConverted = true;
    return true;
}

// Gray of any depth returns at once, so success does not promise 8 bits; ConvertToGray8 adds the
// depth step.
bool CImageHelper::ConvertCS_ToGray()
{
    if (IsGray())
        return true;
    if (!m_pSamples || !m_pDocument)
        return false;
    // The target space is obtained before the filter replaces the samples. If either fails,
    // samples and parameters still describe each other.
    PDF::CColorSpace* const pGray = m_pDocument->CreateColorSpace(TKind::eDeviceGray);
    if (!pGray || !Take(new CConvertToGrayFilter(m_pSamples.get(), &m_parameters)))
        return false;
    // The parameters change only after the filter has been constructed, because its constructor is
    // given them as the description of its input.
    m_parameters.m_pColorSpace = pGray;
    m_parameters.m_nBitsPerComponent = 8;
    return true;
}

// Only RGB that is already 8 bits deep is left alone; 16-bit RGB still goes through the filter.
// Whether the source is colour at all is for the caller to check.
bool CImageHelper::ConvertCS_ColorToRGB()
{
    PDF::CColorSpace const* const pSpace = m_parameters.m_pColorSpace;
    if (pSpace && (pSpace->GetType() == TKind::eDeviceRGB || pSpace->GetType() == TKind::eCalRGB) &&
        m_parameters.m_nBitsPerComponent == 8)
        return true;
    if (!m_pSamples || !m_pDocument)
        return false;
    PDF::CColorSpace* const pRGB = m_pDocument->CreateColorSpace(TKind::eDeviceRGB);
    if (!pRGB || !Take(new CConvertToRGBFilter(m_pSamples.get(), &m_parameters)))
        return false;
    m_parameters.m_pColorSpace = pRGB;
    m_parameters.m_nBitsPerComponent = 8;
    return true;
}

// Runs without dithering and changes the depth only. The colour space stays, so gray input remains
// gray.
bool CImageHelper::ConvertDepth_8BPCToBitonal()
{
    if (IsBitonal())
        return true;
    if (!m_pSamples || !Take(new CConvertToBitonalFilter(m_pSamples.get(), &m_parameters, eDitheringNone)))
        return false;
    m_parameters.m_nBitsPerComponent = 1;
    return true;
}

// Component count and colour space are kept; only the bits per component change.
bool CImageHelper::ConvertDepth_To8BPC()
{
    if (m_parameters.m_nBitsPerComponent == 8)
        return true;
    if (!m_pSamples || !Take(new CConvertTo8BPCFilter(m_pSamples.get(), &m_parameters)))
        return false;
    m_parameters.m_nBitsPerComponent = 8;
    return true;
}

// Both steps run on a copy that is assigned back at the end, so a failure in the second leaves
// this object as it was. For 4-bit gray the first step has nothing to do and the second widens the
// samples; for RGB the first already yields 8 bits.
bool CImageHelper::ConvertToGray8()
{
    if (IsGray() && m_parameters.m_nBitsPerComponent == 8)
        return true;
    CImageHelper copy(*this);
    if (!copy.ConvertCS_ToGray() || !copy.ConvertDepth_To8BPC())
        return false;
    *this = copy;
    return true;
}

// Goes by way of 8-bit gray. A 1-bit Indexed image is not accepted as it stands, since its bits
// are palette indexes and 0 need not be black.
bool CImageHelper::ConvertToBW()
{
    // An image without colour space counts as gray.
    if (IsBitonal() && (!m_parameters.m_pColorSpace || IsGray()))
        return true;
    CImageHelper copy(*this);
    if (!copy.ConvertToGray8() || !copy.ConvertDepth_8BPCToBitonal())
        return false;
    *this = copy;
    return true;
}

// Brings the image to one of the forms FillOCRImage hands over: 1 bit, 8-bit gray or 8-bit RGB.
// The order of the cases matters, as each relies on the earlier ones having returned. Gray of 2, 4
// or 16 bits matches no return in case 2 and moves on.
bool CImageHelper::ConvertToOCRColorSpace()
{
    int const nBits = m_parameters.m_nBitsPerComponent;
    PDF::CColorSpace const* const pSpace = m_parameters.m_pColorSpace;
    // 1. Already bitonal.
    if (nBits == 1 && (!pSpace || (Components() == 1 && !IsIndexed())))
        return true;
    // 2. Gray.
    if (IsGray()) {
        if (nBits == 1 || nBits == 8)
            return true;
        if (nBits < 1)
            return ConvertToGray8() || ConvertToBW();
    }
    // 3. Colour.
    if (IsColor())
        return ConvertCS_ColorToRGB();
    // 4. A 1-bit Indexed image (or any other one-component 1-bit image left).
    if (nBits == 1 && Components() == 1) {
        // The result is not needed: on failure the object is unchanged, and ConvertToBW then makes
        // its own attempt.
        ConvertToGray8();
        return ConvertToBW();
    }
    // 5. Anything else.
    return ConvertToGray8() || ConvertToBW();
}

// Scales by the given factors without judging whether that is useful; Resample decides that.
bool CImageHelper::ResampleFactor(double dXFactor, double dYFactor)
{
    if (!m_pSamples)
        return false;
    CResampleParameters parameters;
    parameters.m_pColorSpace = m_parameters.m_pColorSpace;
    parameters.m_nBitsPerComponent = m_parameters.m_nBitsPerComponent;
    parameters.m_nWidth = m_parameters.m_nWidth;
    parameters.m_nHeight = m_parameters.m_nHeight;
    parameters.m_dXScale = dXFactor;
    parameters.m_dYScale = dYFactor;
    if (!Take(new CResampleFilter(m_pSamples.get(), &parameters)))
        return false;
    // Width and height are read back from the structure given to the filter, so a size the filter
    // stores there is taken over.
    m_parameters.m_nWidth = parameters.m_nWidth;
    m_parameters.m_nHeight = parameters.m_nHeight;
    // Resolution follows the pixel count, as the printed size stays the same: 600 scaled by 0.5
    // becomes 300.
    m_dXResolution *= dXFactor;
    m_dYResolution *= dYFactor;
    return true;
}

// A negative limit switches resampling off. True also means that nothing had to be done; on false
// the object is unchanged.
bool CImageHelper::Resample(double dTarget, double dLimit)
{
    if (dLimit < 0)
        return true;
    // One axis is enough to trigger it. With target 300 and limit 450, an image at 600 is
    // resampled and one at 400 is left. The comparison with the target matters when the limit is
    // the lower value: at limit 200, an image at 250 is not touched.
    bool const bNeeded = (m_dXResolution >= dLimit && m_dXResolution > dTarget) ||
                         (m_dYResolution >= dLimit && m_dYResolution > dTarget);
    if (!bNeeded)
        return true;
    double const dX = m_dXResolution;
    double const dY = m_dYResolution;
    // Written as a negated comparison so that NaN fails too; both values are divisors below.
    if (!(dX > 0.0) || !(dY > 0.0))
        return false;
    CImageHelper copy(*this);
    // Remembered before the conversion, because a bitonal image is scaled in gray, where
    // intermediate levels exist, and turned back to 1 bit afterwards.
    bool const bBitonal = copy.IsBitonal();
    if (bBitonal)
        copy.ConvertToGray8();
    if (!copy.ResampleFactor(dTarget / dX, dTarget / dY))
        return false;
    if (bBitonal && !copy.ConvertToBW())
        return false;
    *this = copy;
    return true;
}

// Copies the samples as they come, without converting, so the image must already be in a form such
// as ConvertToOCRColorSpace leaves.
bool CImageHelper::FillOCRImage(TIFF::COCRImage& image)
{
    int32_t const nWidth = m_parameters.m_nWidth;
    int32_t const nHeight = m_parameters.m_nHeight;
    int32_t nBits = 8;
    if (IsBitonal())
        nBits = 1;
    else if (m_parameters.m_nBitsPerComponent > 1 && m_parameters.m_pColorSpace && m_parameters.m_pColorSpace->IsColor())
        nBits = 24;
    if (nWidth < 0 || nHeight < 0 || !m_pSamples)
        return false;
    // Rows are packed without padding beyond the last byte: 10 pixels take 2 bytes at 1 bit and 30
    // bytes at 24 bits.
    int64_t const nStride = (static_cast<int64_t>(nWidth) * nBits + 7) / 8;
    uint64_t const nSize = static_cast<uint64_t>(nStride) * static_cast<uint64_t>(nHeight);
    if (nStride > std::numeric_limits<int32_t>::max())
        return false;
    unsigned char* const pBuffer = NewBuffer(nSize);
    if (!pBuffer)
        return false;
    // The old samples are freed only once the new buffer exists, so the failures above leave the
    // image untouched. From here on it describes the new buffer, even if reading falls short and
    // false is returned.
    delete[] image.m_pSamples;
    image.m_pSamples = pBuffer;
    image.m_nWidth = nWidth;
    image.m_nHeight = nHeight;
    image.m_nBitsPerPixel = nBits;
    image.m_nBytesPerRow = static_cast<int32_t>(nStride);
    image.m_dXResolution = m_dXResolution;
    image.m_dYResolution = m_dYResolution;
    image.m_bModified = true;
    if (nBits != 1)
        return m_pSamples->ReadAll(pBuffer, nSize) == nSize;
    for (int32_t y = 0; y < nHeight; ++y) {
        if (m_pSamples->ReadAll(pBuffer + static_cast<uint64_t>(y) * static_cast<uint64_t>(nStride),
                                static_cast<uint64_t>(nStride)) != static_cast<uint64_t>(nStride))
            return false;
    }
    return true;
}

// Rebuilds the pixels so that the image reads upright. Packed 1-bit images are widened to bytes,
// turned like the others and packed again.
bool CImageHelper::OCRImageCorrectOrientation(TIFF::COCRImage& image, RUV::CTransformMatrix::TOrientation eOrientation)
{
    if (eOrientation == RUV::CTransformMatrix::eOrientationNormal)
        return true;
    int64_t const W = image.m_nWidth;
    int64_t const H = image.m_nHeight;
    if (W < 0 || H < 0 || !image.m_pSamples)
        return false;
    bool const bPacked = image.m_nBitsPerPixel == 1;
    if (bPacked) {
        // One byte per pixel while turning.
        uint64_t const nStride = static_cast<uint64_t>(image.m_nBytesPerRow);
        // A row shorter than its pixels need would make the loop below read past it.
        if (nStride < static_cast<uint64_t>((W + 7) / 8))
            return false;
        unsigned char* const pBytes = NewBuffer(static_cast<uint64_t>(W) * static_cast<uint64_t>(H));
        if (!pBytes)
            return false;
        for (int64_t y = 0; y < H; ++y) {
            unsigned char const* const pRow = image.m_pSamples + static_cast<uint64_t>(y) * nStride;
            unsigned char* const pOut = pBytes + y * W;
            // The highest bit is the leftmost pixel: x = 10 is found in byte 1 under the mask 0x80
            // >> 2 = 0x20.
            for (int64_t x = 0; x < W; ++x)
                pOut[x] = (pRow[x >> 3] & (0x80 >> (x & 7))) ? 0x80 : 0;
        }
        delete[] image.m_pSamples;
        image.m_pSamples = pBytes;
        // The image now counts as an ordinary 8-bit one, so the code below needs no case of its
        // own for packed data.
        image.m_nBitsPerPixel = 8;
        image.m_nBytesPerRow = static_cast<int32_t>(W);
    }
    if (image.m_nBitsPerPixel != 8 && image.m_nBitsPerPixel != 24)
        return false;
    // Bytes per pixel, 1 or 3.
    int64_t const f = image.m_nBitsPerPixel / 8;
    uint64_t const nInStride = static_cast<uint64_t>(image.m_nBytesPerRow);
    if (nInStride < static_cast<uint64_t>(W * f))
        return false;

    // Indexed by orientation value minus 2. Value 6 exchanges the axes and reverses within the
    // row: for W = 3 and H = 2, the first output pixel comes from x = 0, y = 1, the bottom left
    // corner, which is a quarter turn clockwise.
    static constexpr bool c_abSwap[7] = {false, false, false, true, true, true, true};
    static constexpr bool c_abReverseRows[7] = {false, true, true, false, false, true, true};
    static constexpr bool c_abReverseWithin[7] = {true, true, false, false, true, true, false};
    // A value outside 2 to 8 clears all three switches, and the pixels are copied in their old
    // order.
    int const n = static_cast<int>(eOrientation);
    bool const bKnown = n >= 2 && n <= 8;
    bool const bSwap = bKnown && c_abSwap[n - 2];
    bool const bReverseRows = bKnown && c_abReverseRows[n - 2];
    bool const bReverseWithin = bKnown && c_abReverseWithin[n - 2];
    int64_t const nOutWidth = bSwap ? H : W;
    int64_t const nOutHeight = bSwap ? W : H;
    // Keeps the row length within the 32-bit field it is stored in below.
    if (nOutWidth * f > std::numeric_limits<int32_t>::max())
        return false;
    uint64_t const nOutStride = static_cast<uint64_t>(nOutWidth * f);
    unsigned char* const pOut = NewBuffer(nOutStride * static_cast<uint64_t>(nOutHeight));
    if (!pOut)
        return false;
    unsigned char const* const pIn = image.m_pSamples;
    // Walks the output in order and looks up the source of each pixel. With exchanged axes, an
    // output row i runs along source column i, so i picks x and j picks y.
    for (int64_t i = 0; i < nOutHeight; ++i) {
        unsigned char* pDest = pOut + static_cast<uint64_t>(i) * nOutStride;
        for (int64_t j = 0; j < nOutWidth; ++j, pDest += f) {
            int64_t x;
            int64_t y;
            if (!bSwap) {
                y = bReverseRows ? H - 1 - i : i;
                x = bReverseWithin ? W - 1 - j : j;
            } else {
                x = bReverseRows ? W - 1 - i : i;
                y = bReverseWithin ? H - 1 - j : j;
            }
            std::memcpy(pDest, pIn + static_cast<uint64_t>(y) * nInStride + static_cast<uint64_t>(x * f),
                        static_cast<size_t>(f));
        }
    }
    delete[] image.m_pSamples;
    image.m_pSamples = pOut;
    image.m_nWidth = static_cast<int32_t>(nOutWidth);
    image.m_nHeight = static_cast<int32_t>(nOutHeight);
    image.m_nBytesPerRow = static_cast<int32_t>(nOutStride);
    image.m_bModified = true;

    if (bPacked) {
        int64_t const nW = image.m_nWidth;
        int64_t const nH = image.m_nHeight;
        // Computed from the turned width: an image of 10 by 3 pixels is now 3 by 10 and needs 1
        // byte per row.
        uint64_t const nPackedStride = static_cast<uint64_t>((nW + 7) / 8);
        unsigned char* const pPacked = NewBuffer(nPackedStride * static_cast<uint64_t>(nH));
        if (!pPacked)
            return false;
        // The loop only ever sets bits, so the buffer must start at zero; this also leaves the
        // unused bits at the end of each row clear.
        std::memset(pPacked, 0, static_cast<size_t>(nPackedStride * static_cast<uint64_t>(nH)));
        for (int64_t y = 0; y < nH; ++y) {
            unsigned char const* const pRow = image.m_pSamples + y * nW;
            unsigned char* const pDest = pPacked + static_cast<uint64_t>(y) * nPackedStride;
            for (int64_t x = 0; x < nW; ++x) {
                if (pRow[x] != 0)
                    pDest[x >> 3] = static_cast<unsigned char>(pDest[x >> 3] | (0x80 >> (x & 7)));
            }
        }
        delete[] image.m_pSamples;
        image.m_pSamples = pPacked;
        image.m_nBitsPerPixel = 1;
        image.m_nBytesPerRow = static_cast<int32_t>(nPackedStride);
    }
    return true;
}

} // namespace PDF
