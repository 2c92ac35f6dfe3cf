// The PNG codec over libpng.
//
// libpng reports errors by longjmp. Every libpng call runs inside one of the small step
// functions below, called through Guarded, whose frames hold no C++ objects: a longjmp
// never skips a destructor. The callbacks catch whatever the streams throw.
#include <rudadu/image/pdfcodecformats.h>

#include "pdfcodecsamples.h"

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace PDF {

struct CCodecPNG::TState {
    bool bReading = false;
    bool bWriting = false;
    png_structp pPng = nullptr;
    png_infop pInfo = nullptr;
    png_colorp pPalette = nullptr;
    // Reading: the whole image, one block, and the row table over it.
    unsigned char* pImage = nullptr;
    png_bytep* ppRows = nullptr;
    bool bReadStarted = false;
    bool bPageBegun = false;
    bool bPageWritten = false;
    int32_t nNextRow = 0;
    // Writing rows of whole-byte samples: the bytes of a pixel, and the row written last
    // (zero before the first, as the predictors take it).
    size_t nPixelBytes = 0;
    std::vector<unsigned char> above;
    bool bAcross = false;
    // The image data is deflated here rather than in libpng, so that the codec decides
    // where deflate's blocks end (see kBlockBytes): the compressed bytes collect in out and
    // go out as IDAT chunks; filtered holds a row after its Up or Paeth filter.
    z_stream zs{};
    bool bDeflating = false;
    std::vector<unsigned char> out;
    std::vector<unsigned char> filtered;
    size_t nBlockBytes = 0;
};

namespace {

constexpr TPDFErrorCode kPNGError = 0x8A0F0000u;
constexpr TPDFErrorCode kPNGWarning = 0x0A0F8000u;
// Deflate expands at most about 1032 times: an image needing more bytes than that over
// the file's length cannot be in the file.
constexpr uint64_t kInflateRatio = 1100;
// Past this many bytes of samples an image must hold at least one byte of data for every
// kBombRatio of them: real pictures and scans compress far less (a blank page of that size
// is beyond what a page is scanned at).
constexpr uint64_t kBombFloor = uint64_t{256} << 20;
constexpr uint64_t kBombRatio = 100;
constexpr size_t kIDATBytes = size_t{1} << 17;
// Deflate at its default level and memory level, with a block ended by the codec rather
// than when deflate's buffer of symbols is full: at the first row of one colour (a gap
// between lines of text, a margin) after 192 KiB of filtered rows, or after 384 KiB (about
// 50 and 100 rows of a Letter page at 150 dpi). Each block's codes then follow a band of
// the page; the ten documents of the renderer's PNG bench came out 0.25-0.9% smaller than
// with zlib's own blocks at memory level 7 (the best of 7, 8 and 9 there), at the same speed.
constexpr int kMemLevel = 8;
constexpr size_t kBlockBytesAtGap = size_t{3} << 16;
constexpr size_t kBlockBytes = size_t{3} << 17;
png_byte const kIDAT[5] = {'I', 'D', 'A', 'T', 0};
png_byte const kIEND[5] = {'I', 'E', 'N', 'D', 0};

void Report(png_structp pPng, TPDFErrorCode code, png_const_charp szMessage) noexcept
{
    try {
        auto* pContext = static_cast<RUV::IErrorContext*>(png_get_error_ptr(pPng));
        RUV::IErrorContext::ReportError(pContext, new RUV::CError(code, "msg", szMessage ? szMessage : ""));
    } catch (...) {
    }
}

// A refusal of the codec's own, named like libpng's errors.
void ReportRefusal(RUV::IErrorContext* pContext, std::string const& text) noexcept
{
    try {
        RUV::IErrorContext::ReportError(pContext, new RUV::CError(kPNGError, "msg", text.c_str()));
    } catch (...) {
    }
}

extern "C" void png_codec_error(png_structp pPng, png_const_charp szMessage)
{
    Report(pPng, kPNGError, szMessage);
    png_longjmp(pPng, 1);
}

extern "C" void png_codec_warning(png_structp pPng, png_const_charp szMessage)
{
    Report(pPng, kPNGWarning, szMessage);
}

bool ReadBytes(png_structp pPng, png_bytep pData, size_t nLength) noexcept
{
    try {
        auto* pStream = static_cast<RUV::CBufferedInputStream*>(png_get_io_ptr(pPng));
        return RUV::IsObjectAddress(pStream) && pStream->ReadAll(pData, nLength) == nLength;
    } catch (...) {
        return false;
    }
}

extern "C" void png_codec_read(png_structp pPng, png_bytep pData, size_t nLength)
{
    if (!ReadBytes(pPng, pData, nLength))
        png_error(pPng, "Read Error");
}

bool WriteBytes(png_structp pPng, png_bytep pData, size_t nLength) noexcept
{
    try {
        auto* pStream = static_cast<RUV::CBufferedOutputStream*>(png_get_io_ptr(pPng));
        return RUV::IsObjectAddress(pStream) && pStream->WriteAll(pData, nLength);
    } catch (...) {
        return false;
    }
}

extern "C" void png_codec_write(png_structp pPng, png_bytep pData, size_t nLength)
{
    if (!WriteBytes(pPng, pData, nLength))
        png_error(pPng, "Write Error");
}

bool FlushBytes(png_structp pPng) noexcept
{
    try {
        auto* pStream = static_cast<RUV::CBufferedOutputStream*>(png_get_io_ptr(pPng));
        return RUV::IsObjectAddress(pStream) && pStream->Flush();
    } catch (...) {
        return false;
    }
}

extern "C" void png_codec_flush(png_structp pPng)
{
    if (!FlushBytes(pPng))
        png_error(pPng, "Write Error");
}

// What a read step learns and needs; plain data only.
struct TReadStep {
    png_structp pPng;
    png_infop pInfo;
    int64_t nInputLeft; // -1 unknown
    png_uint_32 nWidth, nHeight;
    int nFileDepth, nColorType, nChannels, nDepth;
    size_t nFileRowBytes, nRowBytes;
    bool bTRNS;
    png_uint_32 nXPPM, nYPPM;
    int nUnit;
    bool bPHYs;
    png_colorp pPalette;
    int nPalette;
    unsigned char* pImage;
    png_bytep* ppRows;
    // The iCCP chunk's profile (owned by the info structure), or null.
    png_bytep pProfile;
    png_uint_32 nProfile;
};

using TStep = void (*)(void*);

bool Guarded(png_structp pPng, TStep pStep, void* pArgument)
{
    if (setjmp(png_jmpbuf(pPng)))
        return false;
    pStep(pArgument);
    return true;
}

void StepReadHeader(void* pArgument)
{
    auto* s = static_cast<TReadStep*>(pArgument);
    png_structp const pPng = s->pPng;
    png_infop const pInfo = s->pInfo;
    // A damaged critical chunk is used with a warning, a damaged ancillary one dropped.
    png_set_crc_action(pPng, PNG_CRC_WARN_USE, PNG_CRC_WARN_DISCARD);
    png_read_info(pPng, pInfo);
    s->nWidth = png_get_image_width(pPng, pInfo);
    s->nHeight = png_get_image_height(pPng, pInfo);
    s->nFileDepth = png_get_bit_depth(pPng, pInfo);
    s->nColorType = png_get_color_type(pPng, pInfo);
    s->nFileRowBytes = png_get_rowbytes(pPng, pInfo);
    s->bTRNS = png_get_valid(pPng, pInfo, PNG_INFO_tRNS) != 0;
    s->bPHYs = png_get_pHYs(pPng, pInfo, &s->nXPPM, &s->nYPPM, &s->nUnit) != 0;
    png_charp szName = nullptr;
    int nCompression = 0;
    s->pProfile = nullptr;
    s->nProfile = 0;
    if (!png_get_iCCP(pPng, pInfo, &szName, &nCompression, &s->pProfile, &s->nProfile)) {
        s->pProfile = nullptr;
        s->nProfile = 0;
    }
    s->nPalette = 0;
    s->pPalette = nullptr;
    if (s->nColorType == PNG_COLOR_TYPE_PALETTE && !s->bTRNS)
        png_get_PLTE(pPng, pInfo, &s->pPalette, &s->nPalette);
    if (s->bTRNS) {
        if (s->nColorType == PNG_COLOR_TYPE_GRAY && s->nFileDepth < 8)
            png_set_expand_gray_1_2_4_to_8(pPng);
        if (s->nColorType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(pPng);
        png_set_tRNS_to_alpha(pPng);
    }
    // Only gray keeps 16 bits.
    bool const bGray = s->nColorType == PNG_COLOR_TYPE_GRAY && !s->bTRNS;
    if (s->nFileDepth == 16 && !bGray)
        png_set_strip_16(pPng);
    png_set_interlace_handling(pPng);
    png_read_update_info(pPng, pInfo);
    s->nChannels = png_get_channels(pPng, pInfo);
    s->nDepth = png_get_bit_depth(pPng, pInfo);
    s->nRowBytes = png_get_rowbytes(pPng, pInfo);
}

void StepReadImage(void* pArgument)
{
    auto* s = static_cast<TReadStep*>(pArgument);
    png_read_image(s->pPng, s->ppRows);
}

struct TWriteStep {
    png_structp pPng;
    png_infop pInfo;
    png_uint_32 nWidth, nHeight;
    int nDepth, nColorType;
    png_colorp pPalette;
    int nPalette;
    png_text* pText;
    int nText;
    png_uint_32 nXPPM, nYPPM;
    bool bPHYs;
};

void StepWriteHeader(void* pArgument)
{
    auto* s = static_cast<TWriteStep*>(pArgument);
    png_set_IHDR(s->pPng, s->pInfo, s->nWidth, s->nHeight, s->nDepth, s->nColorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (s->pPalette)
        png_set_PLTE(s->pPng, s->pInfo, s->pPalette, s->nPalette);
    png_set_text(s->pPng, s->pInfo, s->pText, s->nText);
    if (s->bPHYs)
        png_set_pHYs(s->pPng, s->pInfo, s->nXPPM, s->nYPPM, PNG_RESOLUTION_METER);
    png_write_info(s->pPng, s->pInfo);
}

struct TChunkStep {
    png_structp pPng;
    png_byte const* pName;
    png_byte const* pData;
    size_t nLength;
};

void StepWriteChunk(void* pArgument)
{
    auto* s = static_cast<TChunkStep*>(pArgument);
    png_write_chunk(s->pPng, s->pName, s->pData, s->nLength);
}

bool WriteChunk(png_structp pPng, png_byte const* pName, png_byte const* pData, size_t nLength)
{
    TChunkStep step{pPng, pName, pData, nLength};
    return Guarded(pPng, &StepWriteChunk, &step);
}

// Deflates n bytes with the given flush mode (Z_NO_FLUSH, Z_BLOCK to end the block,
// Z_FINISH to end the stream); each full output buffer goes out as an IDAT chunk. False on a
// zlib or write error.
bool Deflate(png_structp pPng, z_stream& zs, unsigned char* pOut, unsigned char const* p, size_t n, int nFlush)
{
    zs.next_in = const_cast<Bytef*>(p);
    do {
        auto const nTake = static_cast<uInt>(std::min<size_t>(n, uInt{1} << 30));
        zs.avail_in = nTake;
        n -= nTake;
        int const nMode = n > 0 ? Z_NO_FLUSH : nFlush;
        for (;;) {
            if (deflate(&zs, nMode) == Z_STREAM_ERROR) {
                Report(pPng, kPNGError, "zlib error");
                return false;
            }
            // Output space left over means deflate took all the input and did the flush.
            if (zs.avail_out != 0)
                break;
            if (!WriteChunk(pPng, kIDAT, pOut, kIDATBytes))
                return false;
            zs.next_out = pOut;
            zs.avail_out = static_cast<uInt>(kIDATBytes);
        }
    } while (n > 0);
    return true;
}

// The row after the Up or Paeth filter (PNG's predictors over bytes, nPixelBytes apart).
void FilterRow(int nFilter, unsigned char const* pRow, unsigned char const* pAbove, size_t nBytes, size_t nPixelBytes,
               unsigned char* pOut) noexcept
{
    if (nFilter == PNG_FILTER_UP) {
        for (size_t i = 0; i < nBytes; ++i)
            pOut[i] = static_cast<unsigned char>(pRow[i] - pAbove[i]);
        return;
    }
    size_t const nFirst = std::min(nBytes, nPixelBytes);
    for (size_t i = 0; i < nFirst; ++i)
        pOut[i] = static_cast<unsigned char>(pRow[i] - pAbove[i]);
    for (size_t i = nFirst; i < nBytes; ++i) {
        int const a = pRow[i - nPixelBytes];
        int const b = pAbove[i];
        int const c = pAbove[i - nPixelBytes];
        int const pa = std::abs(b - c);
        int const pb = std::abs(a - c);
        int const pc = std::abs(a + b - 2 * c);
        int const nPredicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        pOut[i] = static_cast<unsigned char>(pRow[i] - nPredicted);
    }
}

// The filter of one row of whole-byte samples. Rendered pages are mostly flat areas, text
// and anti-aliased edges: deflate finds their repeats (the same glyph again, the row above)
// in the bytes themselves, and every predictor hides them, so such rows go unfiltered;
// libpng's own choice (the least sum of residuals over all five filters) made pages 10-20%
// larger at twice the encoding time. Smooth rows (gradients, shadings, long shallow lines)
// are where prediction pays: a row of which more than a sixth of the bytes differ by 1 to
// 3 from the byte a pixel to the left or from the one above takes Paeth.
// How many of the n bytes of a differ from those of b by 1 to 3 (either way, modulo 256).
// Counted in a byte over blocks of 255, so that the loop runs on vectors of whole bytes.
size_t CountNear(unsigned char const* a, unsigned char const* b, size_t n) noexcept
{
    size_t nTotal = 0;
    for (size_t i = 0; i < n;) {
        size_t const nEnd = std::min(n, i + 255);
        unsigned char nBlock = 0;
        for (; i < nEnd; ++i) {
            auto const d = static_cast<unsigned char>(a[i] - b[i] + 3);
            nBlock = static_cast<unsigned char>(nBlock + ((d <= 6) & (d != 3)));
        }
        nTotal += nBlock;
    }
    return nTotal;
}

// bAcross: set to whether the row is smooth across (then it takes Paeth whatever the row
// above). A row equal to the one above takes Up, a row of zeros that deflate codes in a
// few bytes where the unfiltered row would be matched against the one above piece by
// piece (rules, stems and bars that run down the page), unless it is one colour from end
// to end (a blank row, as cheap either way); it stays smooth across as the row above was,
// which spares the counting on the blank rows of a page.
int ChooseFilter(unsigned char const* pRow, unsigned char const* pAbove, size_t nBytes, size_t nPixelBytes,
                 bool bFirst, bool& bAcross) noexcept
{
    if (!bFirst && std::memcmp(pRow, pAbove, nBytes) == 0) {
        bool const bOneColour =
            nBytes <= nPixelBytes || std::memcmp(pRow, pRow + nPixelBytes, nBytes - nPixelBytes) == 0;
        return bOneColour ? PNG_FILTER_NONE : PNG_FILTER_UP;
    }
    size_t const nEnough = nBytes / 6;
    bAcross = nBytes > nPixelBytes && CountNear(pRow + nPixelBytes, pRow, nBytes - nPixelBytes) > nEnough;
    if (bAcross)
        return PNG_FILTER_PAETH;
    return CountNear(pRow, pAbove, nBytes) > nEnough ? PNG_FILTER_PAETH : PNG_FILTER_NONE;
}

} // namespace

CCodecPNG::CCodecPNG(RUV::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

CCodecPNG::~CCodecPNG()
{
    FreeState();
}

void CCodecPNG::FreeState()
{
    if (!m_pState)
        return;
    TState& s = *m_pState;
    if (s.bReading)
        png_destroy_read_struct(&s.pPng, s.pInfo ? &s.pInfo : nullptr, nullptr);
    else if (s.bWriting) {
        if (s.bDeflating)
            deflateEnd(&s.zs);
        if (s.pPalette && s.pPng)
            png_free(s.pPng, s.pPalette);
        png_destroy_write_struct(&s.pPng, s.pInfo ? &s.pInfo : nullptr);
    }
    std::free(s.pImage);
    std::free(s.ppRows);
    m_pState.reset();
}

char const* CCodecPNG::OnGetName() const
{
    return "PNG";
}

bool CCodecPNG::OnCanOpen(RUV::CBufferedInputStream* pStream)
{
    unsigned char b[4];
    return pStream->ReadAll(b, 4) == 4 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
}

bool CCodecPNG::StartReading()
{
    // Each reading pass has a read structure of its own: libpng reads only forwards.
    if (m_pState->pPng)
        png_destroy_read_struct(&m_pState->pPng, m_pState->pInfo ? &m_pState->pInfo : nullptr, nullptr);
    m_pState->pInfo = nullptr;
    m_pState->pPng = png_create_read_struct("1.6.39", m_pErrorContext, &png_codec_error, &png_codec_warning);
    if (!m_pState->pPng)
        return false;
    m_pState->pInfo = png_create_info_struct(m_pState->pPng);
    if (!m_pState->pInfo)
        return false;
    png_set_read_fn(m_pState->pPng, m_pInput.get(), &png_codec_read);
    png_set_sig_bytes(m_pState->pPng, 4);
    m_pState->bReadStarted = false;
    return true;
}

bool CCodecPNG::OnOpen(RUV::CBufferedInputStream* pStream)
{
    if (!OnCanOpen(pStream))
        return false;
    m_pState = std::make_unique<TState>();
    m_pState->bReading = true;
    if (!StartReading())
        return false;
    m_nPageCount = 1;
    return true;
}

bool CCodecPNG::OnSetPage(int nPage)
{
    if (!m_pState || !m_pState->bReading)
        return false;
    if (nPage == m_iCurrentPage && m_pState->ppRows)
        return true;
    ResetPageDescription();
    std::free(m_pState->pImage);
    std::free(m_pState->ppRows);
    m_pState->pImage = nullptr;
    m_pState->ppRows = nullptr;
    if (m_pState->bReadStarted) {
        if (!m_pInput->Seek(4) || !StartReading())
            return false;
    }
    m_pState->bReadStarted = true;

    TReadStep step{};
    step.pPng = m_pState->pPng;
    step.pInfo = m_pState->pInfo;
    int64_t const nLength = m_pInput->GetLength();
    step.nInputLeft = nLength >= 0 ? std::max<int64_t>(0, nLength - m_pInput->Tell()) : -1;
    if (!Guarded(step.pPng, &StepReadHeader, &step))
        return false;
    if (step.nWidth == 0 || step.nHeight == 0 || step.nWidth > INT32_MAX || step.nHeight > INT32_MAX)
        return false;
    uint64_t nImage = 0;
    if (!codec::FitsProduct(step.nRowBytes, step.nHeight, UINT64_MAX, nImage) || !FitsImageMemoryBudget(nImage))
        return false;
    uint64_t const nLimit = step.nInputLeft >= 0 ? static_cast<uint64_t>(step.nInputLeft) * kInflateRatio + (1u << 20)
                                                 : uint64_t{1} << 32;
    // An image bigger than deflate could make of the data left, or a big one whose data is
    // a small fraction of its samples (a decompression bomb, which would cost seconds and
    // gigabytes to inflate and write again), is refused before any row is read.
    bool const bBeyondData = nImage > nLimit;
    bool const bBomb = step.nInputLeft >= 0 && nImage > kBombFloor &&
                       nImage / kBombRatio > static_cast<uint64_t>(step.nInputLeft);
    if (bBeyondData || bBomb) {
        if (step.nInputLeft >= 0) {
            std::string const text = "The image's " + std::to_string(nImage) + " bytes of samples are more than " +
                                     std::to_string(bBeyondData ? kInflateRatio : kBombRatio) + " times its " +
                                     std::to_string(step.nInputLeft) + " bytes of data: taken for a decompression bomb.";
            ReportRefusal(m_pErrorContext, text);
        }
        return false;
    }
    if (nImage > SIZE_MAX / 2)
        return false;

    if (step.pProfile && step.nProfile > 0)
        m_iccProfile.assign(step.pProfile, step.pProfile + step.nProfile);
    int32_t const nChannels = step.nChannels;
    switch (nChannels) {
    case 1:
        m_eColorSpace = step.nColorType == PNG_COLOR_TYPE_PALETTE ? eColorSpaceIndexed : eColorSpaceGray;
        break;
    case 2:
        m_eColorSpace = eColorSpaceGrayAlpha;
        break;
    case 3:
        m_eColorSpace = eColorSpaceRGB;
        break;
    case 4:
        m_eColorSpace = eColorSpaceRGBAlpha;
        break;
    default:
        return false;
    }
    if (m_eColorSpace == eColorSpaceIndexed) {
        // Room for every index the depth allows; entries beyond the table stay black.
        int const nEntries = 1 << step.nDepth;
        unsigned char* pPalette = new unsigned char[static_cast<size_t>(std::max(nEntries, step.nPalette)) * 3]();
        for (int i = 0; i < step.nPalette; ++i) {
            pPalette[3 * i] = step.pPalette[i].red;
            pPalette[3 * i + 1] = step.pPalette[i].green;
            pPalette[3 * i + 2] = step.pPalette[i].blue;
        }
        SetPalette(pPalette);
        m_nPaletteSize = step.nPalette;
    }
    m_nWidth = static_cast<int32_t>(step.nWidth);
    m_nHeight = static_cast<int32_t>(step.nHeight);
    m_nComponentsPerPixel = nChannels;
    m_nBitsPerComponent = step.nDepth;
    m_dXDPI = m_dDefaultResolution;
    m_dYDPI = m_dDefaultResolution;
    if (step.bPHYs && step.nUnit == PNG_RESOLUTION_METER) {
        double const dX = step.nXPPM * 0.0254;
        double const dY = step.nYPPM * 0.0254;
        m_dXDPI = dX < 12.0 ? m_dDefaultResolution : dX;
        m_dYDPI = dY < 12.0 ? m_dDefaultResolution : dY;
    }
    size_t nRowBytes = 0;
    codec::RowBytes(m_nWidth, nChannels, step.nDepth, nRowBytes);
    m_nBytesPerRow = nRowBytes;
    m_nRawBytesPerRow = step.nFileRowBytes;
    if (m_nBytesPerRow > step.nRowBytes)
        return false;

    m_pState->pImage = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(nImage) + 1, 1));
    m_pState->ppRows = static_cast<png_bytep*>(std::calloc(step.nHeight, sizeof(png_bytep)));
    if (!m_pState->pImage || !m_pState->ppRows) {
        std::free(m_pState->pImage);
        std::free(m_pState->ppRows);
        m_pState->pImage = nullptr;
        m_pState->ppRows = nullptr;
        return false;
    }
    for (png_uint_32 y = 0; y < step.nHeight; ++y)
        m_pState->ppRows[y] = m_pState->pImage + static_cast<size_t>(y) * step.nRowBytes;
    step.ppRows = m_pState->ppRows;
    if (!Guarded(step.pPng, &StepReadImage, &step)) {
        std::free(m_pState->pImage);
        std::free(m_pState->ppRows);
        m_pState->pImage = nullptr;
        m_pState->ppRows = nullptr;
        return false;
    }
    m_eFileCompression = eCompressionFlate;
    return true;
}

bool CCodecPNG::OnDecode(int nRow, unsigned char* pRow)
{
    if (!m_pState || !m_pState->ppRows || !IsRowInPage(nRow))
        return false;
    std::memcpy(pRow, m_pState->ppRows[nRow], m_nBytesPerRow);
    return true;
}

CCodec::TStream* CCodecPNG::OnGetCompressedStream()
{
    return nullptr;
}

bool CCodecPNG::OnCreate(RUV::CBufferedOutputStream* pStream)
{
    m_pState = std::make_unique<TState>();
    m_pState->bWriting = true;
    m_pState->pPng = png_create_write_struct("1.6.39", m_pErrorContext, &png_codec_error, &png_codec_warning);
    if (!m_pState->pPng)
        return false;
    m_pState->pInfo = png_create_info_struct(m_pState->pPng);
    if (!m_pState->pInfo)
        return false;
    png_set_write_fn(m_pState->pPng, pStream, &png_codec_write, &png_codec_flush);
    return true;
}

bool CCodecPNG::OnBeginPage()
{
    if (!m_pState || !m_pState->bWriting || m_pState->bPageBegun || m_nPageCount > 0)
        return false;
    int nColorType = -1;
    int nChannels = 0;
    switch (m_eColorSpace) {
    case eColorSpaceGray:
        nColorType = PNG_COLOR_TYPE_GRAY;
        nChannels = 1;
        break;
    case eColorSpaceGrayAlpha:
        nColorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        nChannels = 2;
        break;
    case eColorSpaceRGB:
        nColorType = PNG_COLOR_TYPE_RGB;
        nChannels = 3;
        break;
    case eColorSpaceRGBAlpha:
        nColorType = PNG_COLOR_TYPE_RGB_ALPHA;
        nChannels = 4;
        break;
    case eColorSpaceIndexed:
        nColorType = PNG_COLOR_TYPE_PALETTE;
        nChannels = 1;
        break;
    default:
        RUV_LOG_ERROR("Invalid colorspace.");
        return false;
    }
    // The rows handed to libpng must have the layout of the header.
    if (m_nComponentsPerPixel != nChannels || m_nWidth <= 0 || m_nHeight <= 0)
        return false;
    TWriteStep step{};
    step.pPng = m_pState->pPng;
    step.pInfo = m_pState->pInfo;
    step.nWidth = static_cast<png_uint_32>(m_nWidth);
    step.nHeight = static_cast<png_uint_32>(m_nHeight);
    step.nDepth = m_nBitsPerComponent;
    step.nColorType = nColorType;
    if (m_pPalette && m_nPaletteSize > 0 && nColorType == PNG_COLOR_TYPE_PALETTE) {
        int const nEntries = std::min(m_nPaletteSize, 256);
        m_pState->pPalette =
            static_cast<png_colorp>(png_malloc(m_pState->pPng, static_cast<size_t>(nEntries) * sizeof(png_color)));
        for (int i = 0; i < nEntries; ++i) {
            m_pState->pPalette[i].red = m_pPalette[3 * i];
            m_pState->pPalette[i].green = m_pPalette[3 * i + 1];
            m_pState->pPalette[i].blue = m_pPalette[3 * i + 2];
        }
        step.pPalette = m_pState->pPalette;
        step.nPalette = nEntries;
    }
    char szTitle[] = "Title";
    char szTitleText[] = "Kestrane";
    char szAuthor[] = "Author";
    char szAuthorText[] = "Vorlex AG";
    char szDescription[] = "Description";
    png_text text[3] = {};
    text[0].compression = PNG_TEXT_COMPRESSION_NONE;
    text[0].key = szTitle;
    text[0].text = szTitleText;
    text[1].compression = PNG_TEXT_COMPRESSION_NONE;
    text[1].key = szAuthor;
    text[1].text = szAuthorText;
    text[2].compression = PNG_TEXT_COMPRESSION_zTXt;
    text[2].key = szDescription;
    text[2].text = const_cast<char*>(GetProducerAddress());
    step.pText = text;
    step.nText = 3;
    if (m_dXDPI > 0.0 && m_dYDPI > 0.0) {
        step.bPHYs = true;
        step.nXPPM = static_cast<png_uint_32>(std::min(m_dXDPI / 0.0254, 4294967295.0));
        step.nYPPM = static_cast<png_uint_32>(std::min(m_dYDPI / 0.0254, 4294967295.0));
    }
    size_t nRowBytes = 0;
    codec::RowBytes(m_nWidth, nChannels, m_nBitsPerComponent, nRowBytes);
    // Rows of whole-byte samples choose their filter (ChooseFilter); palette and sub-byte
    // rows stay unfiltered.
    if (nColorType != PNG_COLOR_TYPE_PALETTE && m_nBitsPerComponent >= 8) {
        m_pState->nPixelBytes = static_cast<size_t>(nChannels) * static_cast<size_t>(m_nBitsPerComponent / 8);
        m_pState->above.assign(nRowBytes, 0);
        m_pState->filtered.resize(nRowBytes);
    }
    m_pState->out.resize(kIDATBytes);
    m_pState->bPageBegun = true;
    if (!Guarded(step.pPng, &StepWriteHeader, &step))
        return false;
    z_stream& zs = m_pState->zs;
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        Report(m_pState->pPng, kPNGError, "zlib failed to initialize compressor");
        return false;
    }
    m_pState->bDeflating = true;
    zs.next_out = m_pState->out.data();
    zs.avail_out = static_cast<uInt>(kIDATBytes);
    m_pState->nBlockBytes = 0;
    m_nBytesPerRow = nRowBytes;
    m_nRawBytesPerRow = nRowBytes;
    m_pState->nNextRow = 0;
    return true;
}

bool CCodecPNG::OnEncode(int nRow, unsigned char const* pRow)
{
    if (!m_pState || !m_pState->bPageBegun || m_pState->bPageWritten || !IsRowInPage(nRow))
        return false;
    // libpng takes the rows in order only.
    if (nRow != m_pState->nNextRow)
        return false;
    TState& s = *m_pState;
    size_t const nBytes = m_nBytesPerRow;
    unsigned char const* pData = pRow;
    png_byte nTag = PNG_FILTER_VALUE_NONE;
    bool const bPredict = s.nPixelBytes > 0;
    if (bPredict) {
        int const nFilter = ChooseFilter(pRow, s.above.data(), nBytes, s.nPixelBytes, nRow == 0, s.bAcross);
        if (nFilter != PNG_FILTER_NONE) {
            nTag = nFilter == PNG_FILTER_UP ? PNG_FILTER_VALUE_UP : PNG_FILTER_VALUE_PAETH;
            FilterRow(nFilter, pRow, s.above.data(), nBytes, s.nPixelBytes, s.filtered.data());
            pData = s.filtered.data();
        }
    }
    if (!Deflate(s.pPng, s.zs, s.out.data(), &nTag, 1, Z_NO_FLUSH) ||
        !Deflate(s.pPng, s.zs, s.out.data(), pData, nBytes, Z_NO_FLUSH))
        return false;
    s.nBlockBytes += nBytes + 1;
    size_t const nStep = std::max<size_t>(s.nPixelBytes, 1);
    if (s.nBlockBytes >= kBlockBytes ||
        (s.nBlockBytes >= kBlockBytesAtGap &&
         (nBytes <= nStep || std::memcmp(pRow, pRow + nStep, nBytes - nStep) == 0))) {
        s.nBlockBytes = 0;
        if (!Deflate(s.pPng, s.zs, s.out.data(), nullptr, 0, Z_BLOCK))
            return false;
    }
    if (bPredict)
        std::memcpy(s.above.data(), pRow, nBytes);
    ++s.nNextRow;
    return true;
}

bool CCodecPNG::OnEndPage()
{
    if (!m_pState || !m_pState->bPageBegun || m_pState->bPageWritten)
        return false;
    m_pState->bPageWritten = true;
    TState& s = *m_pState;
    // The rest of the stream, the last IDAT chunk and the end chunk (the text chunks all
    // went before the image data).
    bool bOk = s.nNextRow == m_nHeight && s.bDeflating && Deflate(s.pPng, s.zs, s.out.data(), nullptr, 0, Z_FINISH);
    size_t const nLast = kIDATBytes - s.zs.avail_out;
    bOk = bOk && (nLast == 0 || WriteChunk(s.pPng, kIDAT, s.out.data(), nLast)) && WriteChunk(s.pPng, kIEND, nullptr, 0);
    if (m_pState->pPalette) {
        png_free(m_pState->pPng, m_pState->pPalette);
        m_pState->pPalette = nullptr;
    }
    return bOk;
}

bool CCodecPNG::OnClose()
{
    bool const bHad = m_pState != nullptr;
    FreeState();
    return bHad;
}

bool CCodecPNG::OnIsXRay()
{
    if (!m_pState || !m_pState->ppRows)
        return false;
    return IsGrayLookingXRay();
}

} // namespace PDF
