/*
 * Undoes and applies the PNG and TIFF row predictors, which store samples as differences from
 * their neighbours, between byte streams. ComputeLayout turns the parameters into a mode, a row
 * length and a pixel size, and both constructors pick their mode from it. Decoding pulls: OnRead
 * hands out the current row and calls DecodeRow for the next, which fills m_pRow through ReadRow.
 * Encoding pushes: OnWrite gathers bytes in m_pRow and calls EncodeRow for each full row, while
 * the destructor sends a last partial one. In the row modes both keep two buffers that swap roles.
 */
#include <duzuru/filters/ruvfilterprediction.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace RUV {

namespace {

// With eLayoutNone bytes pass through unchanged; with eLayoutUnsupported reads and writes transfer
// nothing.
enum TLayoutMode : int { eLayoutNone, eLayoutTIFF, eLayoutPNG, eLayoutUnsupported };

struct SLayout {
    // Starts as unsupported, so an early return in ComputeLayout after a failed check rejects the
    // settings.
    TLayoutMode mode = eLayoutUnsupported;
    uint64_t nRowLength = 0;
    // Distance in bytes back to the left neighbour in PNG prediction; 1 when a pixel is smaller
    // than a byte.
    uint64_t nPixelBytes = 1;
};

// Values 10 to 14 fix one row type for the encoder and 15 lets it choose per row. The decoder
// treats all six alike, since each PNG row names its own type.
bool IsPNG(int32_t nPredictor)
{
    return nPredictor >= 10 && nPredictor <= 15;
}

// DecodeRow and EncodeRow have cases for 8 and 16 and handle 1 bit in their default branch, so a
// depth added here without a case there would be processed as single bits.
bool IsSupportedTIFFDepth(int32_t nBits)
{
    return nBits == 1 || nBits == 8 || nBits == 16;
}

// Why settings cannot be used; nothing when they can.
void LogUnusable(CPredictionParameters const& p)
{
    // The tests follow the checks of ComputeLayout, so the last message covers both non-positive
    // values and a row longer than kMaxRow.
    if (p.m_nPredictor == 2 && !IsSupportedTIFFDepth(p.m_nBitsPerComponent))
        RUV_LOG_ERROR("PDF Predictor: Bits per component is {:d}.", p.m_nBitsPerComponent);
    else if (p.m_nPredictor != 1 && p.m_nPredictor != 2 && !IsPNG(p.m_nPredictor))
        RUV_LOG_ERROR("Unimplemented predictor function {:d}.", p.m_nPredictor);
    else if (p.m_nPredictor != 1)
        RUV_LOG_ERROR("PDF Predictor: Invalid parameters (Colors {:d}, Columns {:d}, BitsPerComponent {:d}).",
                      p.m_nColors, p.m_nColumns, p.m_nBitsPerComponent);
}

// The longest row accepted. The parameters come from documents; this is far beyond any
// real image (8 million pixels of 4 components of 16 bits) and keeps a few bytes of
// hostile data from claiming gigabytes of row buffers.
constexpr uint64_t kMaxRow = uint64_t{1} << 26;

// The row of the settings, computed without overflow.
SLayout ComputeLayout(CPredictionParameters const& p, uint64_t nBlockSize)
{
    SLayout layout;
    // Without a predictor there are no real rows; the block size stands in as row length, at least
    // 1 because OnGetPreferredBufferSize divides by it.
    layout.nRowLength = std::max<uint64_t>(nBlockSize, 1);
    if (p.m_nPredictor == 1) {
        layout.mode = eLayoutNone;
        return layout;
    }
    bool const bTIFF = p.m_nPredictor == 2;
    if ((bTIFF && !IsSupportedTIFFDepth(p.m_nBitsPerComponent)) || (!bTIFF && !IsPNG(p.m_nPredictor)))
        return layout;
    if (p.m_nColors <= 0 || p.m_nColumns <= 0 || p.m_nBitsPerComponent <= 0)
        return layout;
    uint64_t const nPixelBits = static_cast<uint64_t>(p.m_nColors) * static_cast<uint64_t>(p.m_nBitsPerComponent);
    uint64_t const nColumns = static_cast<uint64_t>(p.m_nColumns);
    // Dividing the limit instead of multiplying by the columns keeps the product below from
    // overflowing. Both factors of nPixelBits are positive 32-bit values, so that product fits in
    // 64 bits.
    if (nPixelBits > (kMaxRow * 8) / nColumns)
        return layout;
    // Rows are padded to whole bytes: 3 colors of 8 bits in 100 columns give 2400 bits, 300 bytes
    // and a pixel of 3 bytes; 1 color of 1 bit in 10 columns gives 2 bytes and a pixel size of 1.
    uint64_t const nRowLength = (nPixelBits * nColumns + 7) / 8;
    if (nRowLength == 0 || nRowLength > kMaxRow)
        return layout;
    layout.mode = bTIFF ? eLayoutTIFF : eLayoutPNG;
    layout.nRowLength = nRowLength;
    layout.nPixelBytes = std::max<uint64_t>((nPixelBits + 7) / 8, 1);
    return layout;
}

// The row buffers' first size; longer rows grow them as their data arrives.
constexpr uint64_t kInitialRow = uint64_t{1} << 16;

unsigned char* AllocateRow(uint64_t nLength)
{
    auto* p = static_cast<unsigned char*>(std::calloc(nLength, 1));
    if (!p)
        ThrowMemoryAllocateError();
    return p;
}

// Picks whichever of a (left), b (above) and c (above left) is nearest to a + b - c; the three
// distances are simplified so that the estimate itself is never formed. Ties go to a, then b, and
// decoder and encoder must agree on that order. For a = 10, b = 20, c = 12 the distances are 8, 2
// and 6, so b is returned.
inline int Paeth(int a, int b, int c)
{
    int const pa = std::abs(b - c);
    int const pb = std::abs(a - c);
    int const pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Bits count from the most significant end of each byte: bit 10 is in byte 1 under mask 0x20.
inline bool GetBit(unsigned char const* pRow, uint64_t i)
{
    return (pRow[i >> 3] & (0x80u >> (i & 7))) != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Decoder

CPredictionDecodeFilter::CPredictionDecodeFilter(IBasicStream<unsigned char>* pSource,
                                                 CPredictionParameters* pParameters)
    : CBufferedDecodeFilter(pSource, nullptr)
{
    if (pParameters)
        m_parameters = *pParameters;
    CBufferedInputStream* const pInput = GetInput();
    SLayout const layout = ComputeLayout(m_parameters, pInput ? pInput->GetPreferredBufferSize() : 1);
    m_nRowLength = layout.nRowLength;
    m_nPixelBytes = layout.nPixelBytes;
    switch (layout.mode) {
    case eLayoutNone:
        m_mode = eNone;
        return;
    case eLayoutTIFF:
        m_mode = eTIFF;
        break;
    case eLayoutPNG:
        m_mode = ePNG;
        break;
    default:
        m_mode = eUnsupported;
        LogUnusable(m_parameters);
        return;
    }
    // Two buffers for both kinds: PNG needs the row above, and swapping the two costs
    // less than copying each decoded row. They start at most kInitialRow long and grow
    // with the data (see ReadRow).
    uint64_t const nInitial = std::min(m_nRowLength, kInitialRow);
    m_pPreviousRow = AllocateRow(nInitial);
    try {
        m_pRow = AllocateRow(nInitial);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the first buffer
        // has to be released here.
        std::free(m_pPreviousRow);
        m_pPreviousRow = nullptr;
        throw;
    }
    m_nCapacity = nInitial;
}

CPredictionDecodeFilter::~CPredictionDecodeFilter()
{
    std::free(m_pRow);
    std::free(m_pPreviousRow);
}

void CPredictionDecodeFilter::LogUnsupported() const
{
    LogUnusable(m_parameters);
}

bool CPredictionDecodeFilter::OnReset()
{
    // Both buffers must be cleared: DecodeRow swaps before it reads, so it is m_pRow that becomes
    // the row above the first one. Old data left there would leak into the first row's prediction.
    if (m_pPreviousRow) {
        std::memset(m_pPreviousRow, 0, m_nCapacity);
        std::memset(m_pRow, 0, m_nCapacity);
    }
    m_nRowFill = 0;
    m_nReadOffset = 0;
    m_nSourceBytes = 0;
    return CBufferedDecodeFilter::OnReset();
}

uint64_t CPredictionDecodeFilter::OnGetPreferredBufferSize() const
{
    uint64_t const nRow = std::max<uint64_t>(m_nRowLength, 1);
    // The largest whole number of rows within 8192 bytes, or one row if that is longer: rows of
    // 300 bytes give 27 * 300 = 8100.
    return nRow >= 8192 ? nRow : 8192 / nRow * nRow;
}

// Copies across as many input windows as needed, so a result below nCount means that the source
// has no more to give. ReadRow relies on this to recognise a short row.
uint64_t CPredictionDecodeFilter::ReadInput(unsigned char* pBuffer, uint64_t nCount)
{
    CBufferedInputStream* const pInput = GetInput();
    uint64_t nDone = 0;
    while (nDone < nCount) {
        uint64_t nAvailable = pInput->GetAvailable();
        if (nAvailable == 0) {
            if (!pInput->Fill())
                break;
            nAvailable = pInput->GetAvailable();
            if (nAvailable == 0)
                break;
        }
        uint64_t const n = std::min(nAvailable, nCount - nDone);
        unsigned char const* p = pInput->GetReadPointer();
        std::memcpy(pBuffer + nDone, p, n);
        pInput->SetReadPointer(p + n);
        nDone += n;
    }
    return nDone;
}

bool CPredictionDecodeFilter::DecodeRow()
{
    CBufferedInputStream* const pInput = GetInput();
    if (!pInput) {
        m_bEnd = true;
        return false;
    }
    // Only PNG rows start with a type byte. A negative value means the source ended; ReadRow then
    // finds no data and the decoder stops.
    int const nType = m_mode == ePNG ? pInput->GetByte() : 0;
    if (nType >= 0)
        ++m_nSourceBytes;
    // The row decoded last becomes the row above.
    std::swap(m_pRow, m_pPreviousRow);
    uint64_t const nGot = ReadRow();
    if (nGot == 0) {
        // Nothing was decoded, so the swap is undone and m_pRow is again the row that m_nRowFill
        // and m_nReadOffset describe.
        std::swap(m_pRow, m_pPreviousRow);
        m_bEnd = true;
        return false;
    }
    m_nSourceBytes += nGot;
    uint64_t n = nGot;
    // A short last row: its missing bytes decode as zero differences, as long as they are
    // no more than the first size of the row buffers or the data read so far. A few bytes
    // under a row length of millions end where their data ends instead of growing into
    // megabytes of invented row.
    if (nGot < m_nRowLength && m_nRowLength - nGot <= std::max(m_nSourceBytes, kInitialRow)) {
        Grow(m_nRowLength);
        std::memset(m_pRow + nGot, 0, m_nRowLength - nGot);
        n = m_nRowLength;
    }
    unsigned char* const row = m_pRow;

    uint64_t const nColors = static_cast<uint64_t>(m_parameters.m_nColors);
    if (m_mode == eTIFF) {
        switch (m_parameters.m_nBitsPerComponent) {
        case 8:
            // Works in place from left to right, so the left neighbour is already decoded when it
            // is added. The first pixel has none and stays as stored: 10, 20, 30, 1, 1, 1 with 3
            // colors becomes 10, 20, 30, 11, 21, 31.
            for (uint64_t i = nColors; i < n; ++i)
                row[i] = static_cast<unsigned char>(row[i] + row[i - nColors]);
            break;
        case 16:
            // Samples are big-endian and added as whole 16-bit values, so a carry crosses the
            // bytes: 0x00FF plus a difference of 0x0001 gives 0x0100. An odd byte at the end of a
            // short row is left as it is.
            for (uint64_t i = 2 * nColors; i + 1 < n; i += 2) {
                unsigned const s = ((row[i] << 8) | row[i + 1]) + ((row[i - 2 * nColors] << 8) | row[i - 2 * nColors + 1]);
                row[i] = static_cast<unsigned char>(s >> 8);
                row[i + 1] = static_cast<unsigned char>(s);
            }
            break;
        default: {
            // For single bits, adding modulo 2 is an exclusive or: with 1 color, 1 1 0 1 decodes
            // to 1 0 0 1. The limit leaves the padding bits after the last column untouched.
            uint64_t const nBits = std::min(nColors * static_cast<uint64_t>(m_parameters.m_nColumns), n * 8);
            for (uint64_t i = nColors; i < nBits; ++i)
                if (GetBit(row, i - nColors))
                    row[i >> 3] ^= static_cast<unsigned char>(0x80u >> (i & 7));
            break;
        }
        }
    } else {
        unsigned char const* const above = m_pPreviousRow;
        // A short row may hold less than one pixel; the cap keeps the first-pixel loops within the
        // n bytes present.
        uint64_t const bpp = std::min(m_nPixelBytes, n);
        switch (nType) {
        case 0:
            break;
        case 1:
            for (uint64_t i = bpp; i < n; ++i)
                row[i] = static_cast<unsigned char>(row[i] + row[i - bpp]);
            break;
        case 2:
            for (uint64_t i = 0; i < n; ++i)
                row[i] = static_cast<unsigned char>(row[i] + above[i]);
            break;
        case 3:
            for (uint64_t i = 0; i < bpp; ++i)
                row[i] = static_cast<unsigned char>(row[i] + above[i] / 2);
            // The sum is formed in int and does not wrap at 256: 200 and 101 average to 150.
            for (uint64_t i = bpp; i < n; ++i)
                row[i] = static_cast<unsigned char>(row[i] + (row[i - bpp] + above[i]) / 2);
            break;
        case 4:
            for (uint64_t i = 0; i < bpp; ++i)
                row[i] = static_cast<unsigned char>(row[i] + Paeth(0, above[i], 0));
            for (uint64_t i = bpp; i < n; ++i)
                row[i] = static_cast<unsigned char>(row[i] + Paeth(row[i - bpp], above[i], above[i - bpp]));
            break;
        // The row is logged and then delivered as it was read, and decoding goes on with the next
        // one.
        default:
            RUV_LOG_ERROR("PDF Predictor: Unknown PNG predictor {:d}.", nType);
            break;
        }
    }
    m_nRowFill = n;
    m_nReadOffset = 0;
    return true;
}

void CPredictionDecodeFilter::Grow(uint64_t nCapacity)
{
    nCapacity = std::min(nCapacity, m_nRowLength);
    if (nCapacity <= m_nCapacity)
        return;
    // Each pointer is stored as soon as its realloc succeeds, and m_nCapacity rises only after
    // both. If the second one fails, both buffers are still owned and hold at least m_nCapacity
    // bytes.
    for (unsigned char** pp : {&m_pRow, &m_pPreviousRow}) {
        auto* const p = static_cast<unsigned char*>(std::realloc(*pp, nCapacity));
        if (!p)
            ThrowMemoryAllocateError();
        // Rows grow only while the first row is read: the new part of the row above is
        // the zero row before the first.
        std::memset(p + m_nCapacity, 0, nCapacity - m_nCapacity);
        *pp = p;
    }
    m_nCapacity = nCapacity;
}

// Fills m_pRow, doubling the capacity only once the present one is full, so memory follows the
// data received and not the claimed row length. Grow caps the doubling at m_nRowLength, which ends
// the loop.
uint64_t CPredictionDecodeFilter::ReadRow()
{
    uint64_t nGot = 0;
    for (;;) {
        nGot += ReadInput(m_pRow + nGot, m_nCapacity - nGot);
        if (nGot < m_nCapacity || m_nCapacity >= m_nRowLength)
            return nGot;
        Grow(m_nCapacity * 2);
    }
}

uint64_t CPredictionDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (nCount == 0 || !pBuffer || !GetInput())
        return 0;
    uint64_t nDone = 0;
    switch (m_mode) {
    case eNone:
        if (!m_bEnd) {
            nDone = ReadInput(pBuffer, nCount);
            // A short read does not end the stream yet; only a read that yields nothing does.
            if (nDone == 0)
                m_bEnd = true;
        }
        break;
    case eUnsupported:
        LogUnsupported();
        break;
    default:
        for (;;) {
            // What is left of the current row goes out before another is decoded, even after
            // m_bEnd is set. With rows of 300 bytes, a read of 500 takes one row and 200 bytes of
            // the next; the other 100 wait for the next call.
            uint64_t const n = std::min(m_nRowFill - m_nReadOffset, nCount - nDone);
            std::memcpy(pBuffer + nDone, m_pRow + m_nReadOffset, n);
            m_nReadOffset += n;
            nDone += n;
            if (nDone == nCount || m_bEnd || !DecodeRow())
                break;
        }
        break;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// ---------------------------------------------------------------------------
// Encoder

CPredictionEncodeFilter::CPredictionEncodeFilter(IBasicStream<unsigned char>* pTarget,
                                                 CPredictionParameters* pParameters)
    : CBufferedEncodeFilter(pTarget, nullptr)
{
    if (pParameters)
        m_parameters = *pParameters;
    // The block size matters only to pass-through mode, where this class does not use the row
    // length, so 1 will do.
    SLayout const layout = ComputeLayout(m_parameters, 1);
    m_nRowLength = layout.nRowLength;
    m_nPixelBytes = layout.nPixelBytes;
    switch (layout.mode) {
    case eLayoutNone:
        m_mode = eNone;
        return;
    case eLayoutTIFF:
        m_mode = eTIFF;
        break;
    case eLayoutPNG:
        m_mode = ePNG;
        break;
    default:
        m_mode = eUnsupported;
        LogUnusable(m_parameters);
        return;
    }
    m_pPreviousRow = AllocateRow(m_nRowLength);
    try {
        m_pRow = AllocateRow(m_nRowLength);
    } catch (...) {
        std::free(m_pPreviousRow);
        throw;
    }
}

CPredictionEncodeFilter::~CPredictionEncodeFilter()
{
    // A last partial row is still waiting here and is encoded at its real length, without padding.
    // No exception may leave a destructor, so all are caught; the shared memory error object must
    // not be deleted, while other CError objects are.
    if (m_nFilled > 0 && GetOutput()) {
        try {
            EncodeRow(m_nFilled);
        } catch (CError* pError) {
            if (pError != CError::GetMemoryAllocateError())
                delete pError;
        } catch (...) {
        }
    }
    std::free(m_pRow);
    std::free(m_pPreviousRow);
}

void CPredictionEncodeFilter::EncodeRow(uint64_t nLength)
{
    CBufferedOutputStream* const pOutput = GetOutput();
    unsigned char const* const row = m_pRow;
    unsigned char const* const above = m_pPreviousRow;
    uint64_t const n = nLength;
    uint64_t const nColors = static_cast<uint64_t>(m_parameters.m_nColors);

    if (m_mode == eTIFF) {
        switch (m_parameters.m_nBitsPerComponent) {
        case 8:
            for (uint64_t i = 0; i < n; ++i)
                pOutput->WriteChar(i < nColors ? row[i] : row[i] - row[i - nColors]);
            break;
        case 16:
            for (uint64_t i = 0; i < n; i += 2) {
                // The first pixel and an odd last byte are written unchanged, matching what
                // DecodeRow leaves alone.
                if (i < 2 * nColors || i + 1 >= n) {
                    pOutput->WriteChar(row[i]);
                    if (i + 1 < n)
                        pOutput->WriteChar(row[i + 1]);
                    continue;
                }
                unsigned const s = ((row[i] << 8) | row[i + 1]) - ((row[i - 2 * nColors] << 8) | row[i - 2 * nColors + 1]);
                pOutput->WriteChar(static_cast<int>((s >> 8) & 0xFF));
                pOutput->WriteChar(static_cast<int>(s & 0xFF));
            }
            break;
        default: {
            uint64_t const nBits = nColors * static_cast<uint64_t>(m_parameters.m_nColumns);
            for (uint64_t j = 0; j < n; ++j) {
                unsigned nByte = row[j];
                for (unsigned k = 0; k < 8; ++k) {
                    uint64_t const i = j * 8 + k;
                    // The neighbour bit comes from the untouched row, not from nByte, because the
                    // difference is taken between original samples.
                    if (i >= nColors && i < nBits && GetBit(row, i - nColors))
                        nByte ^= 0x80u >> k;
                }
                pOutput->WriteChar(static_cast<int>(nByte));
            }
            break;
        }
        }
    } else {
        uint64_t const bpp = std::min(m_nPixelBytes, std::max<uint64_t>(n, 1));
        uint64_t const nHead = std::min(bpp, n);
        // Holds one stretch of n bytes for each of the five types: with n = 300, type 4 starts at
        // 1200. It never shrinks, so later rows reuse it.
        if (m_candidates.size() < 5 * n)
            m_candidates.resize(5 * n);
        // Each type in a loop of its own (the first pixel has no left neighbour), so that
        // the compiler can vectorise the plain ones.
        auto encode = [&](int nType, unsigned char* out) {
            switch (nType) {
            case 0:
                std::memcpy(out, row, n);
                break;
            case 1:
                std::memcpy(out, row, nHead);
                for (uint64_t i = nHead; i < n; ++i)
                    out[i] = static_cast<unsigned char>(row[i] - row[i - bpp]);
                break;
            case 2:
                for (uint64_t i = 0; i < n; ++i)
                    out[i] = static_cast<unsigned char>(row[i] - above[i]);
                break;
            case 3:
                for (uint64_t i = 0; i < nHead; ++i)
                    out[i] = static_cast<unsigned char>(row[i] - (above[i] >> 1));
                for (uint64_t i = nHead; i < n; ++i)
                    out[i] = static_cast<unsigned char>(row[i] - ((row[i - bpp] + above[i]) >> 1));
                break;
            default:
                // Paeth of (0, b, 0) is b.
                for (uint64_t i = 0; i < nHead; ++i)
                    out[i] = static_cast<unsigned char>(row[i] - above[i]);
                for (uint64_t i = nHead; i < n; ++i)
                    out[i] = static_cast<unsigned char>(row[i] - Paeth(row[i - bpp], above[i], above[i - bpp]));
                break;
            }
        };
        // Predictors 10 to 14 become the fixed types 0 to 4; 15 becomes 5, which is no row type
        // but asks for the search below.
        int nType = m_parameters.m_nPredictor - 10;
        unsigned char* pChosen = m_candidates.data();
        if (nType == 5) {
            // The usual heuristic: the type whose differences, read as signed bytes,
            // are smallest in sum (the first of equal sums).
            uint64_t nBest = UINT64_MAX;
            for (int t = 0; t <= 4; ++t) {
                unsigned char* const out = m_candidates.data() + static_cast<uint64_t>(t) * n;
                encode(t, out);
                uint64_t nSum = 0;
                for (uint64_t i = 0; i < n; ++i)
                    nSum += static_cast<uint64_t>(std::abs(static_cast<int>(static_cast<signed char>(out[i]))));
                if (nSum < nBest) {
                    nBest = nSum;
                    nType = t;
                    pChosen = out;
                }
            }
        } else {
            encode(nType, pChosen);
        }
        pOutput->WriteChar(nType);
        pOutput->Write(pChosen, n);
    }
    // The row just written becomes the row above the next; OnWrite overwrites the other buffer.
    std::swap(m_pRow, m_pPreviousRow);
}

uint64_t CPredictionEncodeFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    CBufferedOutputStream* const pOutput = GetOutput();
    if (nCount == 0 || !pBuffer || !pOutput)
        return 0;
    uint64_t nTaken = 0;
    switch (m_mode) {
    case eNone:
        nTaken = pOutput->Write(pBuffer, nCount);
        break;
    case eUnsupported:
        LogUnusable(m_parameters);
        break;
    default:
        while (nTaken < nCount) {
            // m_nFilled is below m_nRowLength whenever the loop gets here, so each pass takes at
            // least one byte. Bytes count as taken once they are in m_pRow, even if their row is
            // encoded later.
            uint64_t const n = std::min(m_nRowLength - m_nFilled, nCount - nTaken);
            std::memcpy(m_pRow + m_nFilled, pBuffer + nTaken, n);
            m_nFilled += n;
            nTaken += n;
            if (m_nFilled == m_nRowLength) {
                EncodeRow(m_nRowLength);
                m_nFilled = 0;
            }
        }
        break;
    }
    m_nPosition += static_cast<int64_t>(nTaken);
    return nTaken;
}

} // namespace RUV
