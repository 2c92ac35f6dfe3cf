// The codec base: state checks, the page description, sample, mask and soft-mask
// streams, and the X-ray histogram test.
#include <rudadu/image/pdfcodec.h>

#include "pdfcodecsamples.h"

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <libdoc/doccms.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace PDF {

namespace {

constexpr char kDefaultProducerAddress[] = "https://www.vorlex.com";

// The lock lives inside a function, so it is built on the first call and is ready even when
// another translation unit's static initialiser needs it.
std::mutex& ProducerLock()
{
    static std::mutex lock;
    return lock;
}

// The shared string itself takes no lock; callers hold ProducerLock while they touch it.
std::string& ProducerAddress()
{
    static std::string address = kDefaultProducerAddress;
    return address;
}

// Appends bytes to a memory stream; false when it could not take them all.
bool Append(RUV::CMemoryStream* pStream, unsigned char const* p, size_t n)
{
    return n == 0 || pStream->Write(p, n) == n;
}

// A decoded page larger than the image memory budget.
constexpr TPDFErrorCode kImageMemoryBudget = 0x8A170001u;
constexpr TPDFErrorCode kMemoryAllocation = 0x80308001u;

// Runs a format hook: memory that runs out inside it fails the hook with the
// out-of-memory error instead of an exception out of the library.
template <class R, class F>
R NoThrow(RUV::IErrorContext* pContext, R failed, F&& hook)
{
    // Only std::bad_alloc becomes a failure here. Any other exception type passes through to the
    // caller.
    try {
        return hook();
    } catch (std::bad_alloc const&) {
    }
    // The error object is itself allocated with new, so the report can run out of memory as well
    // and needs a try block of its own.
    try {
        RUV::IErrorContext::ReportError(pContext, new RUV::CError(kMemoryAllocation));
    } catch (...) {
        // Without memory for the report the failure itself is the answer.
    }
    return failed;
}

std::atomic<uint64_t>& ImageMemoryBudget()
{
    // A single number that guards no other data, so an atomic with relaxed ordering is enough and
    // no mutex is taken.
    static std::atomic<uint64_t> budget{CCodec::c_nDefaultImageMemoryBudget};
    return budget;
}

} // namespace

#include "pdfcodecxray.inc"

// Null brings the default address back.
void CCodec::SetProducerAddress(char const* szAddress)
{
    std::lock_guard<std::mutex> guard(ProducerLock());
    ProducerAddress() = szAddress ? szAddress : kDefaultProducerAddress;
}

char const* CCodec::GetProducerAddress()
{
    std::lock_guard<std::mutex> guard(ProducerLock());
    return ProducerAddress().c_str();
}

// Zero restores the default budget, so it cannot be used to refuse all images.
void CCodec::SetImageMemoryBudget(uint64_t nBytes)
{
    ImageMemoryBudget().store(nBytes ? nBytes : c_nDefaultImageMemoryBudget, std::memory_order_relaxed);
}

uint64_t CCodec::GetImageMemoryBudget()
{
    return ImageMemoryBudget().load(std::memory_order_relaxed);
}

// A size equal to the budget still fits. A larger one is refused and reported with the format name
// and both numbers.
bool CCodec::FitsImageMemoryBudget(uint64_t nBytes) const
{
    // Read once, so the number compared and the number reported agree even if another thread
    // changes the budget in between.
    uint64_t const nBudget = GetImageMemoryBudget();
    if (nBytes <= nBudget)
        return true;
    try {
        // Named strings keep the text behind c_str() alive until the report call has returned.
        // Building them may throw, hence the try block around them.
        std::string const bytes = std::to_string(nBytes);
        std::string const budget = std::to_string(nBudget);
        RUV::IErrorContext::ReportError(m_pErrorContext,
                                        new RUV::CError(kImageMemoryBudget, "format", OnGetName(), "bytes",
                                                        bytes.c_str(), "budget", budget.c_str()));
    } catch (...) {
        // The refusal stands without its report.
    }
    return false;
}

CCodec::CCodec(RUV::IErrorContext* pErrorContext) : m_pErrorContext(pErrorContext) {}

// OnClose is not called here, because the derived part of the object is already destroyed when
// this body runs. Close has to come earlier for the hook to run and for the result of the last
// flush to be known.
CCodec::~CCodec()
{
    ReleaseStreams();
    FreePageData();
}

void CCodec::ReleaseStreams()
{
    m_pInput = nullptr;
    m_pOutput = nullptr;
}

// The palette is a raw array owned by the codec; the streams are just let go. Clearing the pointer
// makes a second call harmless, which EndPage relies on, since it also reaches this through
// ResetPageDescription.
void CCodec::FreePageData()
{
    delete[] m_pPalette;
    m_pPalette = nullptr;
    m_pSamples = nullptr;
    m_pMask = nullptr;
    m_pSMask = nullptr;
}

// Takes ownership of an array made with new[], and null drops the palette. m_nPaletteSize is left
// alone, so the caller sets it as well, as CopyPageUnguarded does.
void CCodec::SetPalette(unsigned char* pPalette)
{
    // Setting the array that is already held must not free it, or the member would point to
    // deleted memory.
    if (pPalette != m_pPalette)
        delete[] m_pPalette;
    m_pPalette = pPalette;
}

// Puts the description back to its defaults, where a mask index of -1 means no colour key. Page
// count, current page, the decompress flag and the default resolution are not part of it, so
// callers that end a document reset the first two themselves.
void CCodec::ResetPageDescription()
{
    FreePageData();
    m_dXDPI = 0.0;
    m_dYDPI = 0.0;
    m_nBytesPerRow = 0;
    m_nRawBytesPerRow = 0;
    m_nSamplesSize = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nPaletteSize = 0;
    m_nBitsPerComponent = 0;
    m_nComponentsPerPixel = 0;
    m_nMaskIndex = -1;
    m_nQuality = 75;
    m_iColorTransform = 0;
    m_bInvertCMYK = true;
    m_bPremultipliedAlpha = false;
    m_bFillOrder = false;
    m_iccProfile.clear();
    m_bHistogramValid = false;
    m_eColorSpace = eColorSpaceGray;
    m_eCompression = eCompressionNone;
    m_eFileCompression = eCompressionNone;
    m_eOrientation = 1;
}

bool CCodec::Open(RUV::CBufferedInputStream* pStream)
{
    if (!RUV::IsObjectAddress(this))
        return false;
    if (IsOpen()) {
        OnClose();
        ReleaseStreams();
        m_nPageCount = 0;
        m_iCurrentPage = -1;
        ResetPageDescription();
    }
    if (!RUV::IsObjectAddress(pStream) || !pStream->Reset())
        return false;
    m_pInput = pStream;
    // The stream is stored before the hook runs. A hook that fails or runs out of memory leads to
    // Close, so a half-read document does not stay behind.
    bool const bOpened = NoThrow(m_pErrorContext, false, [&] { return OnOpen(pStream); });
    if (!bOpened)
        Close();
    return bOpened;
}

bool CCodec::Create(TStream* pStream)
{
    if (!RUV::IsObjectAddress(this))
        return false;
    Close();
    if (!RUV::IsObjectAddress(pStream) || !pStream->IsValid())
        return false;
    // Page images run to megabytes: written in large blocks, not in the sink's 8 KiB.
    m_pOutput = new RUV::CBufferedOutputStream(pStream, false, uint64_t{256} << 10);
    bool const bCreated = OnCreate(m_pOutput);
    if (!bCreated)
        Close();
    return bCreated;
}

bool CCodec::Close()
{
    if (!RUV::IsObjectAddress(this) || !IsOpen())
        return false;
    // The hook goes first, while the streams are still held, so anything it writes is in the
    // buffer before the flush below.
    bool bClosed = OnClose();
    // What is still buffered reaches the stream now; a write that fails there fails the
    // close rather than vanish with the buffer.
    if (m_pOutput && !m_pOutput->Flush())
        bClosed = false;
    ReleaseStreams();
    m_nPageCount = 0;
    m_iCurrentPage = -1;
    ResetPageDescription();
    return bClosed;
}

// The stream is rewound and shown to the hook but not stored, so the codec's own streams stay as
// they are. Open rewinds again, so the position left behind here does not matter to it.
bool CCodec::CanOpen(RUV::CBufferedInputStream* pStream)
{
    if (!RUV::IsObjectAddress(this) || !RUV::IsObjectAddress(pStream) || !pStream->Reset())
        return false;
    return OnCanOpen(pStream);
}

char const* CCodec::GetName() const
{
    return RUV::IsObjectAddress(this) ? OnGetName() : nullptr;
}

// Pages count from 1. A page that cannot be selected leaves the current page at 0, and GetSamples,
// GetReproducibleGroup4 and CopyPage all refuse to work with a page number of 0 or less.
bool CCodec::SetPage(int nPage)
{
    if (!RUV::IsObjectAddress(this) || !IsOpen() || nPage < 1 || nPage > m_nPageCount)
        return false;
    // The cached histogram belongs to the page selected before.
    m_bHistogramValid = false;
    bool const bSelected = NoThrow(m_pErrorContext, false, [&] { return OnSetPage(nPage); });
    m_iCurrentPage = bSelected ? nPage : 0;
    return bSelected;
}

// Writing a page means filling in its description, then BeginPage, Encode for the rows and
// EndPage, which clears the description for the next page.
bool CCodec::BeginPage()
{
    if (!RUV::IsObjectAddress(this) || !IsOpen())
        return false;
    // Indexed samples mean nothing without their colours, so such a page is refused before the
    // hook writes anything.
    if (m_eColorSpace == eColorSpaceIndexed && (!m_pPalette || m_nPaletteSize == 0))
        return false;
    return NoThrow(m_pErrorContext, false, [&] { return OnBeginPage(); });
}

// A null row is refused here, but the row number goes to the hook unchecked.
bool CCodec::Encode(int nRow, unsigned char const* pRow)
{
    if (!RUV::IsObjectAddress(this) || !IsOpen() || !pRow)
        return false;
    return NoThrow(m_pErrorContext, false, [&] { return OnEncode(nRow, pRow); });
}

bool CCodec::EndPage()
{
    if (!RUV::IsObjectAddress(this) || !IsOpen())
        return false;
    // If the hook fails, the page is not counted and its description stays in place.
    if (!NoThrow(m_pErrorContext, false, [&] { return OnEndPage(); }))
        return false;
    FreePageData();
    ++m_nPageCount;
    ResetPageDescription();
    return true;
}

// The size of the buffer cannot be checked here. BuildSamples passes one of m_nBytesPerRow bytes.
bool CCodec::Decode(int nRow, unsigned char* pRow)
{
    if (!RUV::IsObjectAddress(this) || !IsOpen() || !pRow)
        return false;
    return NoThrow(m_pErrorContext, false, [&] { return OnDecode(nRow, pRow); });
}

CCodec::TStream* CCodec::GetCompressedStream()
{
    return RUV::IsObjectAddress(this) ? OnGetCompressedStream() : nullptr;
}

CCodec::TStream* CCodec::GetReproducibleGroup4()
{
    if (!RUV::IsObjectAddress(this) || !IsOpen() || m_iCurrentPage <= 0)
        return nullptr;
    // The cast gives NoThrow the stream pointer as its result type; a bare nullptr would make it
    // deduce std::nullptr_t.
    return NoThrow(m_pErrorContext, static_cast<TStream*>(nullptr), [&] { return OnGetReproducibleGroup4(); });
}

// A changed flag selects the current page again, so that OnSetPage runs with the new value.
// Setting the same value again does not reselect the page.
void CCodec::SetDecompress(bool bDecompress)
{
    if (!RUV::IsObjectAddress(this) || bDecompress == m_bDecompress) {
        if (RUV::IsObjectAddress(this))
            m_bDecompress = bDecompress;
        return;
    }
    m_bDecompress = bDecompress;
    int32_t const nPage = m_iCurrentPage;
    if (nPage <= 0)
        return;
    // No page counts as current while the hook runs. Afterwards it is the old page on success, 0
    // on failure, and it stays -1 if the codec is not open.
    m_iCurrentPage = -1;
    if (IsOpen() && nPage <= m_nPageCount) {
        m_bHistogramValid = false;
        m_iCurrentPage = NoThrow(m_pErrorContext, false, [&] { return OnSetPage(nPage); }) ? nPage : 0;
    }
}

// Tries three sources in order: the stream already held, the compressed data if decompression is
// off, and last the decoded rows. A format without a compressed stream thus falls through to
// decoding even when decompression is off.
CCodec::TStream* CCodec::GetSamples()
{
    if (!RUV::IsObjectAddress(this))
        return nullptr;
    if (m_pSamples)
        return m_pSamples;
    if (!m_bDecompress) {
        if (TStream* pCompressed = OnGetCompressedStream()) {
            m_pSamples = pCompressed;
            return m_pSamples;
        }
    }
    if (!IsOpen() || m_iCurrentPage <= 0)
        return nullptr;
    return NoThrow(m_pErrorContext, false, [&] { return BuildSamples(); }) ? m_pSamples.get() : nullptr;
}

// Decodes the page row by row into up to two streams: the colour samples plus either a soft mask,
// for pages with alpha, or a one-bit mask, for pages with a colour key. The members take the
// streams only after the loop, so a false return leaves the previous ones in place.
bool CCodec::BuildSamples()
{
    size_t const nRow = m_nBytesPerRow;
    int32_t const nHeight = m_nHeight;
    int32_t const nWidth = m_nWidth;
    int32_t const nBits = m_nBitsPerComponent;
    int32_t const nComponents = m_nComponentsPerPixel;
    if (nHeight < 0 || nWidth < 0 || nBits <= 0 || nComponents <= 0)
        return false;
    // Row size and height come from the page description, so their product is checked for overflow
    // before it is used as a size.
    uint64_t nSize = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(nRow), static_cast<uint64_t>(nHeight), &nSize))
        return false;
    // This is the size by the description; when decoding stops early, the stream holds fewer bytes
    // than this.
    m_nSamplesSize = static_cast<size_t>(nSize);

    bool const bAlpha = m_eColorSpace == eColorSpaceGrayAlpha || m_eColorSpace == eColorSpaceRGBAlpha ||
                        m_eColorSpace == eColorSpaceCMYKAlpha;
    // A real alpha channel takes precedence over a colour key.
    bool const bMask = !bAlpha && m_nMaskIndex != -1;
    // The colour part of an alpha page, and the alpha part.
    uint64_t const nPixelsBits = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nBits);
    // Colour and alpha rows are each rounded up to whole bytes. For 4-bit gray with alpha, 5
    // pixels wide, nPixelsBits is 20, so the colour row takes (20 * 1 + 7) / 8 = 3 bytes and the
    // alpha row 3, while the mixed row needs 5.
    size_t const nColorRow =
        bAlpha ? static_cast<size_t>((nPixelsBits * static_cast<uint64_t>(nComponents - 1) + 7) / 8) : nRow;
    size_t const nAlphaRow = bAlpha ? static_cast<size_t>((nPixelsBits + 7) / 8) : 0;
    // One bit per pixel, rounded up: 10 pixels take 2 bytes.
    size_t const nMaskRow = bMask ? static_cast<size_t>((static_cast<uint64_t>(nWidth) + 7) / 8) : 0;

    // The streams grow with the rows decoded: a header may claim far more than its file
    // holds, so no more than 16 MiB are set aside up front.
    auto capacity = [nHeight](size_t nBytes) {
        return std::min<uint64_t>(static_cast<uint64_t>(nBytes) * static_cast<uint64_t>(nHeight), uint64_t(1) << 24);
    };
    RUV::CObjectPtr<RUV::CMemoryStream> pSamples(new RUV::CMemoryStream(capacity(nColorRow), 8192));
    RUV::CObjectPtr<RUV::CMemoryStream> pSMask;
    RUV::CObjectPtr<RUV::CMemoryStream> pMask;
    if (bAlpha)
        pSMask = new RUV::CMemoryStream(capacity(nAlphaRow), 8192);
    if (bMask)
        pMask = new RUV::CMemoryStream(capacity(nMaskRow), 8192);

    std::vector<unsigned char> row(nRow);
    std::vector<unsigned char> color(nColorRow);
    std::vector<unsigned char> alpha(nAlphaRow);
    std::vector<unsigned char> mask(nMaskRow);
    // Holds until some alpha sample is below the maximum, and then decides whether a soft mask is
    // kept at all.
    bool bOpaque = true;
    // Shifting a 32-bit value by 32 is undefined, so that depth is handled apart. For 4 bits the
    // result is 15.
    uint32_t const nMax = nBits >= 32 ? 0xFFFFFFFFu : (1u << nBits) - 1u;
    m_bDecodeErrors = false;
    for (int32_t y = 0; y < nHeight; ++y) {
        // Damaged data shows as fewer rows: decoding ends at the first row that fails.
        if (!IsOpen() || !OnDecode(y, row.data())) {
            // The rows decoded so far are still delivered and the method still returns true, so
            // this flag is what tells of the missing ones.
            m_bDecodeErrors = true;
            break;
        }
        if (bAlpha) {
            int32_t const nColor = nComponents - 1;
            if (nBits % 8 == 0) {
                // Whole bytes per sample: copy the colour bytes and the alpha bytes apart.
                size_t const nColorBytes = static_cast<size_t>(nColor) * static_cast<size_t>(nBits / 8);
                size_t const nAlphaBytes = static_cast<size_t>(nBits / 8);
                unsigned char const* p = row.data();
                unsigned char* pc = color.data();
                unsigned char* pa = alpha.data();
                for (int32_t x = 0; x < nWidth; ++x) {
                    std::memcpy(pc, p, nColorBytes);
                    pc += nColorBytes;
                    p += nColorBytes;
                    // An alpha sample of several bytes has its maximum value exactly when each
                    // byte is 255, so testing byte by byte also works for 16 bits.
                    for (size_t i = 0; i < nAlphaBytes; ++i) {
                        if (p[i] != 255)
                            bOpaque = false;
                        *pa++ = p[i];
                    }
                    p += nAlphaBytes;
                }
            } else {
                // Samples of fewer bits: split sample by sample, each row padded.
                std::fill(color.begin(), color.end(), 0);
                std::fill(alpha.begin(), alpha.end(), 0);
                for (int32_t x = 0; x < nWidth; ++x) {
                    // Samples are addressed by index, not by byte. With 4 components, pixel 2
                    // starts at sample 8, has its colours in 8 to 10 and its alpha in 11.
                    size_t const nPixel = static_cast<size_t>(x) * static_cast<size_t>(nComponents);
                    for (int32_t c = 0; c < nColor; ++c)
                        codec::PutSample(color.data(), static_cast<size_t>(x) * nColor + c, nBits,
                                         codec::GetSample(row.data(), nPixel + c, nBits));
                    uint32_t const a = codec::GetSample(row.data(), nPixel + nColor, nBits);
                    if (a != nMax)
                        bOpaque = false;
                    codec::PutSample(alpha.data(), static_cast<size_t>(x), nBits, a);
                }
            }
            if (!Append(pSamples, color.data(), nColorRow) || !Append(pSMask, alpha.data(), nAlphaRow))
                return false;
            continue;
        }
        if (!Append(pSamples, row.data(), nRow))
            return false;
        if (bMask) {
            // The loop below only sets bits, so marks from the previous row have to be cleared
            // first.
            std::fill(mask.begin(), mask.end(), 0);
            uint32_t const nIndex = static_cast<uint32_t>(m_nMaskIndex);
            for (int32_t x = 0; x < nWidth; ++x) {
                // A pixel is transparent only if all its components equal the one key value. With
                // key 255 in RGB, 255 255 255 is masked and 255 255 254 is not.
                bool bTransparent = true;
                size_t const nPixel = static_cast<size_t>(x) * static_cast<size_t>(nComponents);
                for (int32_t c = 0; c < nComponents && bTransparent; ++c)
                    bTransparent = codec::GetSample(row.data(), nPixel + c, nBits) == nIndex;
                // The leftmost pixel sits in the highest bit. Pixel 10 goes to byte 1, with 0x80
                // >> 2 = 0x20.
                if (bTransparent)
                    mask[static_cast<size_t>(x) >> 3] |= static_cast<unsigned char>(0x80u >> (x & 7));
            }
            if (!Append(pMask, mask.data(), nMaskRow))
                return false;
        }
    }
    pSamples->Reset();
    m_pSamples = pSamples.get();
    // A page that is opaque throughout gets no soft mask, so a null m_pSMask after decoding also
    // means that the alpha changed nothing.
    if (bAlpha && !bOpaque) {
        pSMask->Reset();
        m_pSMask = pSMask.get();
    } else {
        m_pSMask = nullptr;
    }
    if (bMask) {
        pMask->Reset();
        m_pMask = pMask.get();
    }
    // The samples held now are plain, whatever coding the page came in. m_eFileCompression keeps
    // its value.
    m_eCompression = eCompressionNone;
    return true;
}

// The mask is a by-product of decoding the samples, so asking for it may decode the whole page.
// Once samples are held, null is final and nothing is decoded again.
CCodec::TStream* CCodec::GetMask()
{
    if (!RUV::IsObjectAddress(this))
        return nullptr;
    if (!m_pSamples)
        GetSamples();
    return m_pMask;
}

CCodec::TStream* CCodec::GetSMask()
{
    if (!RUV::IsObjectAddress(this))
        return nullptr;
    if (!m_pSamples)
        GetSamples();
    return m_pSMask;
}

bool CCodec::IsXRay()
{
    return RUV::IsObjectAddress(this) && NoThrow(m_pErrorContext, false, [&] { return OnIsXRay(); });
}

// An RGB page is read once to check that it is gray and, unless a histogram is cached, a second
// time to count its levels. The first row that cannot be decoded ends the test with false.
bool CCodec::IsGrayLookingXRay()
{
    if (m_nBitsPerComponent != 8)
        return false;
    if (m_nComponentsPerPixel == 1)
        return IsXRayAccordingToHistogram();
    if (m_nComponentsPerPixel != 3 || m_nWidth <= 0 || m_nHeight <= 0 || !IsOpen())
        return false;
    std::vector<unsigned char> row(static_cast<size_t>(m_nWidth) * 3);
    if (row.size() > m_nBytesPerRow)
        return false;
    for (int32_t y = 0; y < m_nHeight; ++y) {
        if (!OnDecode(y, row.data()))
            return false;
        for (size_t x = 0; x < row.size(); x += 3) {
            // The three channels may differ by at most 3 from each other: 100, 103, 101 passes,
            // while a single pixel of 100, 104, 101 rejects the whole page.
            int const r = row[x];
            int const g = row[x + 1];
            int const b = row[x + 2];
            if (std::abs(r - g) > 3 || std::abs(r - b) > 3 || std::abs(g - b) > 3)
                return false;
        }
    }
    // With the channels this close, the first one can stand for the gray level, and it is the only
    // one the histogram counts.
    return IsXRayAccordingToHistogram();
}

// Builds a histogram of 256 bins scaled to 65536 pixels, stretches it if needed, and compares it
// with the tabled mean of each level. The histogram is cached until m_bHistogramValid is cleared;
// the score is computed on each call.
bool CCodec::IsXRayAccordingToHistogram()
{
    if (!RUV::IsObjectAddress(this))
        return false;
    int32_t const nComponents = m_nComponentsPerPixel;
    if (!(nComponents == 1 || (nComponents == 3 && m_nBitsPerComponent == 8)) || m_nWidth <= 0 || m_nHeight <= 0)
        return false;
    int32_t* const h = m_aHistogram;
    if (!m_bHistogramValid) {
        std::memset(m_aHistogram, 0, sizeof(m_aHistogram));
        size_t const nRow = static_cast<size_t>(m_nWidth) * static_cast<size_t>(nComponents);
        // One byte per sample is read below, so a row with fewer bytes than samples is refused. A
        // 1-bit page 1000 pixels wide with 125 bytes per row ends here.
        if (nRow > m_nBytesPerRow || !IsOpen())
            return false;
        std::vector<uint64_t> counts(256, 0);
        std::vector<unsigned char> row(m_nBytesPerRow);
        for (int32_t y = 0; y < m_nHeight; ++y) {
            if (!OnDecode(y, row.data()))
                continue;
            for (size_t x = 0; x < nRow; x += static_cast<size_t>(nComponents))
                ++counts[row[x]];
        }
        // Normalised to 65536 through the cumulative levels, so the bins add up exactly.
        double const dScale = static_cast<double>(m_nWidth) * static_cast<double>(m_nHeight) / 65536.0;
        uint64_t nSum = 0;
        int64_t nPrevious = 0;
        for (int i = 0; i < 255; ++i) {
            nSum += counts[i];
            // Rounding the running total instead of each bin keeps errors from piling up. With a
            // scale of 2 and two bins of 3 pixels, the totals 3 and 6 give levels 2 and 3, so the
            // bins become 2 and 1; rounded one by one they would be 2 and 2.
            int64_t const nLevel = static_cast<int64_t>(std::floor(static_cast<double>(nSum) / dScale + 0.5));
            h[i] = static_cast<int32_t>(nLevel - nPrevious);
            nPrevious = nLevel;
        }
        h[255] = static_cast<int32_t>(65536 - nPrevious);

        // Stretched over the full range when the gray levels use only part of it.
        int low = 0;
        if (h[0] == 0) {
            low = 255;
            for (int i = 1; i < 256; ++i)
                if (h[i] != 0) {
                    low = i;
                    break;
                }
        }
        int high = 255;
        if (h[255] == 0) {
            high = 0;
            for (int i = 254; i >= 0; --i)
                if (h[i] != 0) {
                    high = i;
                    break;
                }
        }
        // Pages that use both end levels are left alone, and so are those whose levels span 2
        // steps or less, which also keeps a page of a single level from dividing by zero.
        bool bStretch = !(h[0] != 0 && h[255] != 0) && high - low > 2;
        double const dStretch = bStretch ? 255.0 / (high - low) : 0.0;
        if (bStretch && dStretch > 1.0) {
            int32_t out[256] = {};
            // k counts the source levels passed so far, o is the count of the level being spread,
            // and t is how much of it has been handed out.
            int k = 1;
            int64_t o = h[low];
            int64_t t = 0;
            for (int j = 1; j <= 256; ++j) {
                int64_t nValue;
                // Each source level is spread over dStretch bins. With low 100 and high 151 the
                // factor is 5: a count of 12 at level 100 puts 2 into each of the first 5 bins.
                // The sixth lies past 1 * 5, so it takes the remaining 12 - 10 = 2 plus a fifth of
                // level 101.
                if (j > k * dStretch) {
                    int32_t const nNext = low + k <= 255 ? h[low + k] : 0;
                    int64_t const u =
                        static_cast<int64_t>(std::floor((j - k * dStretch) / dStretch * nNext + 0.5));
                    nValue = o - t + u;
                    o = nNext;
                    t = u;
                    ++k;
                } else {
                    int64_t const u = static_cast<int64_t>(std::floor(o / dStretch + 0.5));
                    nValue = u;
                    t += u;
                }
                out[j - 1] = static_cast<int32_t>(nValue);
            }
            std::memcpy(m_aHistogram, out, sizeof(out));
        }
        m_bHistogramValid = true;
    }
    // A low score means a match. Pure black and pure white pixels lower it, the very dark levels 2
    // to 9 raise it, and levels 10 to 254 add their distance from the mean, weighted down where
    // the table allows more spread. Level 1 does not count.
    double dScore = -25.0 * h[0] - 20.0 * h[255];
    for (int j = 2; j <= 9; ++j)
        dScore += 5.0 * h[j];
    for (int j = 10; j <= 254; ++j)
        dScore += std::fabs(m_aMean[j] - h[j]) / m_aRelStandDev[j];
    return dScore < 25000.0;
}

// ---------------------------------------------------------------------------------------
// Page copy

bool CCodecCopyParameters::IsValid() const
{
    // The CCITT fax codings hold only black and white, so they cannot carry continuous-tone pages.
    // The bilevel and indexed choices are not examined here.
    return m_eContinuousCompression != eCompressionG31D && m_eContinuousCompression != eCompressionG32D &&
           m_eContinuousCompression != eCompressionG4;
}

namespace {

constexpr TPDFErrorCode kInvalidCompression = 0x0A178004u;
// The largest side of a page made by copying.
constexpr double kMaxCopySide = 1 << 20;

// Source rows as the target takes them, before resizing: decoded, with the palette
// expanded or CMYK turned into RGB where asked.
class CRowSource {
public:
    // Neither pointer is owned, so both objects must outlive the row source. nOutRow is the length
    // of a source-width row in the target's layout, not of a resized one.
    CRowSource(CCodec* pSource, DOC::CColorTransform* pTransform, bool bExpand, size_t nOutRow)
        : m_pSource(pSource), m_pTransform(pTransform), m_bExpand(bExpand), m_out(nOutRow)
    {
        m_raw.resize(pSource->m_nBytesPerRow);
        if (pTransform)
            m_bgra.resize(static_cast<size_t>(pSource->GetWidth()) * 4);
    }

    // Row y of the source in the target's layout; the row stays until the next call.
    unsigned char const* Get(int32_t y)
    {
        // Enlarging asks for the same source row several times in a row; keeping the last one
        // avoids decoding it again.
        if (y == m_nRow)
            return m_out.data();
        m_nRow = y;
        if (!m_pSource->Decode(y, m_raw.data()))
            m_bErrors = true;
        int32_t const nWidth = m_pSource->GetWidth();
        if (m_bExpand) {
            unsigned char const* pPalette = m_pSource->GetPalette();
            int32_t const nLast = std::max(m_pSource->GetPaletteSize(), 1) - 1;
            int const nBits = m_pSource->GetBitsPerComponent();
            for (int32_t x = 0; x < nWidth; ++x) {
                // An index beyond the palette is held to its last entry, so damaged data cannot
                // read past the array: with 16 entries, index 200 becomes 15.
                uint32_t nIndex = codec::GetSample(m_raw.data(), static_cast<size_t>(x), nBits);
                if (nIndex > static_cast<uint32_t>(nLast))
                    nIndex = static_cast<uint32_t>(nLast);
                std::memcpy(&m_out[3 * static_cast<size_t>(x)], pPalette + 3 * nIndex, 3);
            }
        } else if (m_pTransform) {
            std::fill(m_bgra.begin(), m_bgra.end(), 255);
            m_pTransform->TransformColor(m_raw.data(), m_bgra.data(), nWidth);
            // The transform delivers blue first and a fourth byte per pixel; the copy reverses the
            // order and drops that byte.
            for (int32_t x = 0; x < nWidth; ++x) {
                m_out[3 * x] = m_bgra[4 * x + 2];
                m_out[3 * x + 1] = m_bgra[4 * x + 1];
                m_out[3 * x + 2] = m_bgra[4 * x];
            }
        } else {
            // The decoded row and the target's row can differ in length, for example through
            // padding, so only the common part is copied.
            std::memcpy(m_out.data(), m_raw.data(), std::min(m_out.size(), m_raw.size()));
        }
        return m_out.data();
    }

    bool m_bErrors = false;

private:
    CCodec* m_pSource;
    DOC::CColorTransform* m_pTransform;
    bool m_bExpand;
    int32_t m_nRow = -1;
    std::vector<unsigned char> m_raw;
    std::vector<unsigned char> m_bgra;
    std::vector<unsigned char> m_out;
};

// Fractions are cut off, so 99.9 becomes 99. Values below 1, above the limit or not a number give
// 0, which the caller takes as failure; the test comes before the cast because casting a double
// that does not fit is undefined.
int32_t Truncate(double d)
{
    return d >= 1.0 && d <= kMaxCopySide ? static_cast<int32_t>(d) : 0;
}

} // namespace

bool CCodec::CopyPage(CCodec* pSource, CCodecCopyParameters parameters)
{
    if (!RUV::IsObjectAddress(this))
        return false;
    return NoThrow(m_pErrorContext, false, [&] { return CopyPageUnguarded(pSource, parameters); });
}

// Works out size and resolution, then colour format and compression, then fills in the target's
// description and writes the rows through the hooks. The hooks are called directly, as CopyPage
// already wraps the whole run in NoThrow.
bool CCodec::CopyPageUnguarded(CCodec* pSource, CCodecCopyParameters& parameters)
{
    if (!RUV::IsObjectAddress(this) || !RUV::IsObjectAddress(pSource))
        return false;
    if (!parameters.IsValid()) {
        RUV::IErrorContext::ReportError(m_pErrorContext, new RUV::CError(kInvalidCompression));
        return false;
    }
    // The source needs a selected page, and the target must have been set up by Create, which
    // makes m_pOutput.
    if (!pSource->IsOpen() || pSource->m_iCurrentPage <= 0 || !m_pOutput)
        return false;
    int32_t const W = pSource->m_nWidth;
    int32_t const H = pSource->m_nHeight;
    if (W <= 0 || H <= 0)
        return false;
    double const dFallback = pSource->m_dDefaultResolution > 0.0 ? pSource->m_dDefaultResolution : 96.0;
    double const X = pSource->m_dXDPI > 0.0 ? pSource->m_dXDPI : dFallback;
    double const Y = pSource->m_dYDPI > 0.0 ? pSource->m_dYDPI : dFallback;
    double const R = parameters.m_dResolution > 0.0 ? parameters.m_dResolution : 0.0;
    double const w = parameters.m_nWidth > 0 ? parameters.m_nWidth : 0.0;
    double const h = parameters.m_nHeight > 0 ? parameters.m_nHeight : 0.0;
    // Millimetres become inches here, so that pixels divided by these values give dots per inch.
    double const mw = parameters.m_nWidthMM > 0 ? parameters.m_nWidthMM / 25.4 : 0.0;
    double const mh = parameters.m_nHeightMM > 0 ? parameters.m_nHeightMM / 25.4 : 0.0;

    // The target size and resolution; the aspect ratio of the source always stays.
    double dWidth = W;
    double dHeight = H;
    double dXRes = X;
    double dYRes = Y;
    // A width in pixels wins over a height. For a source of 2000 x 1000 at 200 dpi, a width of 500
    // gives a height of 250. A given print size then sets the resolution, next a given resolution;
    // with neither it becomes 200 * 500 / 2000 = 50, so the printed width stays 10 inches.
    if (w > 0.0) {
        dWidth = w;
        dHeight = w / W * H;
        dXRes = mw > 0.0 ? w / mw : mh > 0.0 ? dHeight / mh : R > 0.0 ? R : X * w / W;
        dYRes = dXRes;
    } else if (h > 0.0) {
        dHeight = h;
        dWidth = h / H * W;
        dXRes = mw > 0.0 ? dWidth / mw : mh > 0.0 ? h / mh : R > 0.0 ? R : X * h / H;
        // Print size and resolution together fix the pixels: 254 mm at 150 dpi is 10 * 150 = 1500.
        // If both print sides are given, the width decides.
        dYRes = dXRes;
    } else if ((mw > 0.0 || mh > 0.0) && R > 0.0) {
        if (mw > 0.0) {
            dWidth = mw * R;
            dHeight = dWidth / W * H;
        } else {
            dHeight = mh * R;
            dWidth = dHeight / H * W;
        }
        dXRes = dYRes = R;
    } else if (R > 0.0) {
        // Without resampling the pixels stay and just the recorded resolution changes. With it,
        // 2000 pixels at 200 dpi become 1000 at 100; both sides use the factor R / X, which keeps
        // their ratio.
        if (parameters.m_bResample) {
            dWidth = W * R / X;
            dHeight = H * R / X;
        }
        dXRes = dYRes = R;
    } else if (mw > 0.0 || mh > 0.0) {
        // Only a print size is given. Resampling keeps the resolution and changes the pixels;
        // otherwise the pixels stay and the resolution follows, so 2000 pixels over 10 inches give
        // 200 dpi.
        if (parameters.m_bResample) {
            if (mw > 0.0) {
                dWidth = mw * X;
                dHeight = dWidth / W * H;
            } else {
                dHeight = mh * X;
                dWidth = dHeight / H * W;
            }
            dXRes = dYRes = X;
        } else {
            dXRes = dYRes = mw > 0.0 ? W / mw : H / mh;
        }
    }
    int32_t const nWidth = Truncate(dWidth);
    int32_t const nHeight = Truncate(dHeight);
    if (nWidth <= 0 || nHeight <= 0)
        return false;

    // Colour and palette.
    int32_t const nBits = pSource->m_nBitsPerComponent;
    int32_t const nComponents = pSource->m_nComponentsPerPixel;
    DOC::CColorTransform* pTransform = nullptr;
    if (parameters.m_bCMYKToRGB && pSource->m_eColorSpace == eColorSpaceCMYK && nBits == 8 && nComponents == 4 &&
        parameters.m_pCMS)
        pTransform = parameters.m_pCMS->GetCMYKtoBGRATransform();
    bool const bBilevel = nBits == 1 && nComponents == 1;
    bool const bPalette = pSource->m_eColorSpace == eColorSpaceIndexed && pSource->m_pPalette && pSource->m_nPaletteSize > 0;
    TPDFCompression eCompression;
    bool bExpand = false;
    // The bilevel test comes first, so a 1-bit page with a palette takes the bilevel compression
    // and keeps its palette.
    if (bBilevel) {
        eCompression = parameters.m_eBilevelCompression;
    } else if (bPalette) {
        eCompression = parameters.m_eIndexedCompression;
        // DCT coding is lossy, and an index that came back slightly changed would pick an
        // unrelated colour, so the palette is expanded to RGB first.
        bExpand = parameters.m_bExpandPalette || eCompression == eCompressionDCT || eCompression == eCompressionOJPEG;
    } else {
        eCompression = parameters.m_eContinuousCompression;
        if (eCompression == eCompressionOJPEG && nComponents != 1 && nComponents != 3)
            eCompression = eCompressionLZW;
    }

    // This must precede the assignments below, which it would otherwise wipe out. It also frees a
    // palette left from earlier.
    ResetPageDescription();
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_dXDPI = dXRes;
    m_dYDPI = dYRes;
    m_nMaskIndex = pSource->m_nMaskIndex;
    m_bPremultipliedAlpha = pSource->m_bPremultipliedAlpha;
    m_eCompression = eCompression;
    m_nQuality = parameters.m_nQuality;
    if (bExpand || pTransform) {
        m_eColorSpace = eColorSpaceRGB;
        m_nBitsPerComponent = 8;
        m_nComponentsPerPixel = 3;
        // The key of an indexed page is a palette index, which has no meaning once the pixels are
        // RGB.
        m_nMaskIndex = bExpand ? -1 : m_nMaskIndex;
    } else {
        m_eColorSpace = pSource->m_eColorSpace;
        m_nBitsPerComponent = nBits;
        m_nComponentsPerPixel = nComponents;
        if (bPalette) {
            int32_t const nEntries = pSource->m_nPaletteSize;
            // The target needs its own array, since each codec deletes the palette it holds.
            unsigned char* pPalette = new unsigned char[static_cast<size_t>(nEntries) * 3];
            std::memcpy(pPalette, pSource->m_pPalette, static_cast<size_t>(nEntries) * 3);
            SetPalette(pPalette);
            m_nPaletteSize = nEntries;
        }
    }
    // The same rule as in BeginPage, repeated because this method calls the hook directly. It
    // catches a source that is marked indexed but has no palette.
    if (m_eColorSpace == eColorSpaceIndexed && (!m_pPalette || m_nPaletteSize == 0))
        return false;
    int32_t const nOutBits = m_nBitsPerComponent;
    int32_t const nOutComponents = m_nComponentsPerPixel;
    // Both rows are measured in the target's format, one at the source width and one at the target
    // width. An 8-bit palette page 100 pixels wide that is expanded needs a source row of 300
    // bytes.
    size_t nSourceRow = 0;
    size_t nTargetRow = 0;
    if (nOutBits <= 0 || nOutComponents <= 0 || !codec::RowBytes(W, nOutComponents, nOutBits, nSourceRow) ||
        !codec::RowBytes(nWidth, nOutComponents, nOutBits, nTargetRow))
        return false;
    if (!OnBeginPage())
        return false;

    CRowSource source(pSource, pTransform, bExpand, nSourceRow);
    std::vector<unsigned char> out(nTargetRow);
    // Growth in either direction selects nearest neighbour, so box averaging runs only when
    // neither side grows.
    bool const bLarger = nWidth > W || nHeight > H;
    bool const bSame = nWidth == W && nHeight == H;
    size_t const nPixelBits = static_cast<size_t>(nOutBits) * static_cast<size_t>(nOutComponents);
    if (bSame) {
        for (int32_t y = 0; y < nHeight; ++y)
            OnEncode(y, source.Get(y));
    } else if (bLarger) {
        // Nearest neighbour in both directions.
        for (int32_t y = 0; y < nHeight; ++y) {
            // The product is formed in 64 bits, as two sides could overflow 32. From 100 to 250
            // rows, target row 249 reads source row 99, so the index stays below H.
            int32_t const sy = static_cast<int32_t>(static_cast<int64_t>(y) * H / nHeight);
            unsigned char const* pRow = source.Get(sy);
            std::fill(out.begin(), out.end(), 0);
            for (int32_t x = 0; x < nWidth; ++x) {
                int64_t const sx = static_cast<int64_t>(W) * x / nWidth;
                // Pixels of whole bytes are copied as blocks; others, such as 1-bit pixels, are
                // moved bit by bit because they may start inside a byte.
                if (nPixelBits % 8 == 0) {
                    size_t const nBytes = nPixelBits / 8;
                    std::memcpy(&out[static_cast<size_t>(x) * nBytes], pRow + static_cast<size_t>(sx) * nBytes, nBytes);
                } else {
                    for (size_t b = 0; b < nPixelBits; ++b)
                        codec::PutSample(out.data(), static_cast<size_t>(x) * nPixelBits + b, 1,
                                         codec::GetSample(pRow, static_cast<size_t>(sx) * nPixelBits + b, 1));
                }
            }
            OnEncode(y, out.data());
        }
    } else {
        // Box averaging: each target sample is the mean of its box of source pixels.
        size_t const nSamples = static_cast<size_t>(nWidth) * static_cast<size_t>(nOutComponents);
        std::vector<uint64_t> sums(nSamples);
        // Box x runs from spans[x] up to but not including spans[x + 1]. Going from 10 pixels to 4
        // gives the borders 0, 2, 5, 7, 10, so each source pixel falls into exactly one box, and
        // no box is empty because the target is not wider than the source.
        std::vector<int32_t> spans(static_cast<size_t>(nWidth) + 1);
        for (int32_t x = 0; x <= nWidth; ++x)
            spans[x] = x == nWidth ? W : static_cast<int32_t>(static_cast<int64_t>(W) * x / nWidth);
        bool const bBilevelBox = nOutBits == 1 && nOutComponents == 1;
        for (int32_t y = 0; y < nHeight; ++y) {
            // Rows are divided in the same way as columns, with the last box ending exactly at H.
            int32_t const y0 = static_cast<int32_t>(static_cast<int64_t>(H) * y / nHeight);
            int32_t const y1 = y + 1 == nHeight ? H : static_cast<int32_t>(static_cast<int64_t>(H) * (y + 1) / nHeight);
            std::fill(sums.begin(), sums.end(), 0);
            for (int32_t sy = y0; sy < y1; ++sy) {
                unsigned char const* pRow = source.Get(sy);
                for (int32_t x = 0; x < nWidth; ++x)
                    for (int32_t sx = spans[x]; sx < spans[x + 1]; ++sx)
                        for (int32_t c = 0; c < nOutComponents; ++c)
                            sums[static_cast<size_t>(x) * nOutComponents + c] += codec::GetSample(
                                pRow, static_cast<size_t>(sx) * nOutComponents + c, nOutBits);
            }
            std::fill(out.begin(), out.end(), 0);
            for (int32_t x = 0; x < nWidth; ++x) {
                uint64_t const n = static_cast<uint64_t>(spans[x + 1] - spans[x]) * static_cast<uint64_t>(y1 - y0);
                for (int32_t c = 0; c < nOutComponents; ++c) {
                    size_t const i = static_cast<size_t>(x) * nOutComponents + c;
                    // Bilevel boxes round to the nearer value: of 4 pixels, 2 set give (2 + 2) / 4
                    // = 1 and 1 set gives 3 / 4 = 0. Plain division would set a pixel only if its
                    // whole box were set. Deeper samples are cut off, so a sum of 43 over 4 pixels
                    // gives 10.
                    uint64_t const v = n == 0 ? 0 : bBilevelBox ? (sums[i] + n / 2) / n : sums[i] / n;
                    codec::PutSample(out.data(), i, nOutBits, static_cast<uint32_t>(v));
                }
            }
            OnEncode(y, out.data());
        }
    }
    // The page is counted only once the hook has finished it, as in EndPage.
    if (!OnEndPage())
        return false;
    ResetPageDescription();
    ++m_nPageCount;
    return true;
}

} // namespace PDF
