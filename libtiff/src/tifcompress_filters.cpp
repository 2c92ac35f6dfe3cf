// Resampling and gray conversion of page samples for the MRC document compressor.
#include <libtiff/tifcompress_filters.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace TIFF {

namespace {

// Rows of more samples than this (and images of more rows) make no valid filter, so that
// a damaged page cannot ask for any amount of memory for one row of state.
constexpr int64_t kMaxRowSamples = int64_t{1} << 24;
// The bit reader in AccumulateRows relies on this limit: it holds at most 15 unread bits when it
// loads a byte, so 23 bits in all, and fits a 32-bit word.
constexpr int32_t kMaxBitsPerSample = 16;

// int(v): truncation towards zero, kept inside the 32-bit range; 0 for a value that is
// not a number.
int32_t TruncToInt32(double v)
{
    // This test has to come first: a NaN fails both comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

} // namespace

// --- parameters ----------------------------------------------------------------------------

void CResampleParameters::SetDownSamplingFactor(double dFactor)
{
    // The factor is rounded to the nearest sixteenth so that 16 times m_dFactor equals m_nStep
    // exactly, which BuildCells depends on. A factor of 2.3 gives 37.3, so step 37 and a factor of
    // 2.3125.
    m_nStep = TruncToInt32(16.0 * dFactor + 0.5);
    m_dFactor = m_nStep * 0.0625;
    if (m_nStep <= 0) {
        // No reduction can be made of it; the filter is then found invalid.
        m_nOutputWidth = 0;
        m_nOutputHeight = 0;
        return;
    }
    // The page size must be set before this call. The output size is rounded to nearest: 1000
    // pixels at 2.3125 give 432.
    m_nOutputWidth = TruncToInt32(m_nWidth / m_dFactor + 0.5);
    m_nOutputHeight = TruncToInt32(m_nHeight / m_dFactor + 0.5);
}

// --- resample ------------------------------------------------------------------------------

CResampleFilter::CResampleFilter(RUV::IBasicStream<unsigned char>* pSource, CResampleParameters const& parameters)
    : RUV::CBufferedDecodeFilter(pSource, nullptr), m_parameters(parameters)
{
    // Each early return below leaves before m_pAccumulator is allocated, and OnIsValid takes that
    // as the sign of a filter that cannot run.
    CResampleParameters const& p = m_parameters;
    // A step below 16 would enlarge: cells of no pixels and a division by zero.
    if (p.m_nStep < 16 || p.m_nSamplesPerPixel <= 0 || p.m_nBitsPerSample <= 0 ||
        p.m_nBitsPerSample > kMaxBitsPerSample || !std::isfinite(p.m_dFactor) || p.m_dFactor < 1.0)
        return;
    if (p.m_nWidth <= 1 || p.m_nHeight <= 1 || p.m_nOutputWidth <= 1 || p.m_nOutputHeight <= 1)
        return;
    // The product is formed in 64 bits, since width times samples can overflow 32 before it is
    // compared.
    if (int64_t{p.m_nWidth} * p.m_nSamplesPerPixel > kMaxRowSamples || p.m_nHeight > kMaxRowSamples)
        return;
    m_pColumnWidths = BuildCells(p.m_nWidth, p.m_nOutputWidth);
    m_pRowHeights = BuildCells(p.m_nHeight, p.m_nOutputHeight);
    // One missing list makes the other useless. Both pointers are cleared after the delete so that
    // the destructor does not free them again.
    if (!m_pColumnWidths || !m_pRowHeights) {
        delete[] m_pColumnWidths;
        delete[] m_pRowHeights;
        m_pColumnWidths = nullptr;
        m_pRowHeights = nullptr;
        return;
    }
    // One sum per sample of a single output row, reused for row after row. BuildCells has refused
    // an output wider than the source, so the row limit above bounds this allocation too.
    m_nAccumulatorLength = static_cast<uint64_t>(p.m_nOutputWidth) * static_cast<uint64_t>(p.m_nSamplesPerPixel);
    m_pAccumulator = new int64_t[m_nAccumulatorLength]();
}

CResampleFilter::~CResampleFilter()
{
    delete[] m_pColumnWidths;
    delete[] m_pRowHeights;
    delete[] m_pAccumulator;
}

// Splits nSize source pixels into nOutputSize runs, cell i reaching from floor(d i) to floor(d (i
// + 1)), and the last one to the end. Returns an array the caller must delete[], or null when no
// valid split exists. For 10 pixels at factor 2.5 (step 40) and 4 cells the widths are 2, 3, 2, 3.
int32_t* CResampleFilter::BuildCells(int32_t nSize, int32_t nOutputSize) const
{
    if (nOutputSize <= 0 || nOutputSize > nSize)
        return nullptr;
    double const d = m_parameters.m_dFactor;
    int64_t const nStep = m_parameters.m_nStep;
    if (d > double(nSize))
        return nullptr;
    // The 16-entry pattern: because 16 d = step, it repeats every step source pixels.
    int64_t pattern[16];
    for (int k = 0; k < 15; ++k)
        pattern[k] = static_cast<int64_t>(d * (k + 1)) - static_cast<int64_t>(d * k);
    // Taken from the integer step, so that the 16 entries add up to exactly nStep: at step 40 this
    // is 40 - 37 = 3.
    pattern[15] = nStep - static_cast<int64_t>(15 * d);
    int64_t const nLast = nOutputSize - 1;
    // The last cell takes whatever the others leave, which absorbs the rounding of the output
    // size. With factor 2.5 and 4 cells, the first three cover 7 pixels; a size of 11 leaves 4 and
    // a size of 9 leaves 2.
    int64_t const nLastCell = nSize - nStep * (nLast / 16) - static_cast<int64_t>(double(nLast % 16) * d);
    // The cells add up to the size by construction; parameters whose factor and step
    // disagree can still make one of them empty or negative.
    for (int k = 0; k < 16; ++k) {
        if (pattern[k] < 1)
            return nullptr;
    }
    if (nLastCell < 1)
        return nullptr;
    auto* pCells = new int32_t[static_cast<size_t>(nOutputSize)];
    for (int64_t i = 0; i < nLast; ++i)
        pCells[i] = static_cast<int32_t>(pattern[i % 16]);
    pCells[nLast] = static_cast<int32_t>(nLastCell);
    return pCells;
}

uint64_t CResampleFilter::GetOutputRowSize() const noexcept
{
    CResampleParameters const& p = m_parameters;
    if (p.m_nOutputWidth <= 0 || p.m_nSamplesPerPixel <= 0 || p.m_nBitsPerSample <= 0)
        return 0;
    // Rows are padded to whole bytes: 5 pixels of 3 samples at 4 bits are 60 bits, so 8 bytes.
    return (static_cast<uint64_t>(p.m_nOutputWidth) * static_cast<uint64_t>(p.m_nSamplesPerPixel) *
                static_cast<uint64_t>(p.m_nBitsPerSample) +
            7) /
           8;
}

bool CResampleFilter::OnIsValid() const
{
    CResampleParameters const& p = m_parameters;
    // The accumulator is allocated after both cell lists, so testing it covers them as well.
    return p.m_nSamplesPerPixel > 0 && p.m_nBitsPerSample > 0 && p.m_nWidth > 1 && p.m_nHeight > 1 &&
           p.m_nOutputWidth > 1 && p.m_nOutputHeight > 1 && p.m_nStep >= 16 && m_pAccumulator &&
           RUV::CBufferedDecodeFilter::OnIsValid();
}

uint64_t CResampleFilter::OnGetPreferredBufferSize() const
{
    uint64_t const r = GetOutputRowSize();
    if (r == 0)
        return 8192;
    // The size is a whole number of rows, because OnRead delivers no partial row: 3000-byte rows
    // give 6000. A row longer than 8192 bytes is asked for alone.
    uint64_t const n = 8192 / r;
    if (n == 0)
        return r;
    return r * std::min<uint64_t>(static_cast<uint64_t>(std::max(m_parameters.m_nOutputHeight, 1)), n);
}

// Adds nRows source rows to the sums in m_pAccumulator, which the caller clears before and divides
// after. The cell widths add up to the source width, so the input is left at the start of the next
// source row.
void CResampleFilter::AccumulateRows(int32_t nRows)
{
    RUV::CBufferedInputStream* const pInput = GetInput();
    int32_t const nOutputWidth = m_parameters.m_nOutputWidth;
    int32_t const nSamples = m_parameters.m_nSamplesPerPixel;
    int32_t const nBits = m_parameters.m_nBitsPerSample;
    for (int32_t y = 0; y < nRows; ++y) {
        int64_t* pSum = m_pAccumulator;
        if (nBits == 8) {
            for (int32_t c = 0; c < nOutputWidth; ++c, pSum += nSamples) {
                int32_t const nPixels = m_pColumnWidths[c];
                uint64_t const nBytes = static_cast<uint64_t>(nPixels) * static_cast<uint64_t>(nSamples);
                // Tested per cell, so a cell that straddles the end of the window goes byte by
                // byte while its neighbours can still take the fast path.
                if (pInput->GetAvailable() >= nBytes) {
                    // The whole cell row is in the input window.
                    unsigned char const* p = pInput->GetReadPointer();
                    for (int32_t x = 0; x < nPixels; ++x, p += nSamples)
                        for (int32_t s = 0; s < nSamples; ++s)
                            pSum[s] += p[s];
                    pInput->SetReadPointer(p);
                    continue;
                }
                for (int32_t x = nPixels; x > 0; --x) {
                    for (int32_t s = 0; s < nSamples; ++s) {
                        // A byte past the end of the source adds nothing.
                        int const v = pInput->GetByte();
                        if (v > 0)
                            pSum[s] += v;
                    }
                }
            }
            continue;
        }
        // Source rows start on a byte boundary: the bit reader starts empty on each.
        uint32_t nReader = 0;
        // The number of low bits of nReader not used yet. Bits above them are stale and are
        // removed by nMask.
        int32_t nHeld = 0;
        uint32_t const nMask = (uint32_t{1} << nBits) - 1;
        for (int32_t c = 0; c < nOutputWidth; ++c, pSum += nSamples) {
            for (int32_t x = m_pColumnWidths[c]; x > 0; --x) {
                for (int32_t s = 0; s < nSamples; ++s) {
                    // Bytes are fetched on demand. At 12 bits the first sample takes two bytes and
                    // leaves 4 bits, and the second needs one more byte. Padding at the end of a
                    // row is dropped when the reader restarts.
                    while (nHeld < nBits) {
                        int const v = pInput->GetByte();
                        // Past the end of the source the bits read as 0, yet the pixels still
                        // count in the cell's area, so a cut-off cell comes out darker.
                        nReader = (nReader << 8) | static_cast<uint32_t>(v < 0 ? 0 : v);
                        nHeld += 8;
                    }
                    nHeld -= nBits;
                    pSum[s] += (nReader >> nHeld) & nMask;
                }
            }
        }
    }
}

uint64_t CResampleFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    uint64_t const r = GetOutputRowSize();
    if (!pBuffer || r == 0 || nCount < r || !m_pAccumulator || !GetInput())
        return 0;
    CResampleParameters const& p = m_parameters;
    // The position counts output bytes and grows by whole rows, so the division gives the next row
    // to make. The input is read strictly forward and has to stand at that row's first source row.
    int64_t nRow = m_nPosition / static_cast<int64_t>(r);
    if (nRow >= p.m_nOutputHeight) {
        if (nRow == p.m_nOutputHeight)
            m_bEnd = true;
        return 0;
    }
    int32_t const nBits = p.m_nBitsPerSample;
    uint64_t nDone = 0;
    while (nCount - nDone >= r && nRow < p.m_nOutputHeight) {
        // The accumulator still holds the means of the previous row.
        std::fill(m_pAccumulator, m_pAccumulator + m_nAccumulatorLength, 0);
        int32_t const nRows = m_pRowHeights[nRow];
        AccumulateRows(nRows);
        unsigned char* const pOut = pBuffer + nDone;
        uint64_t nIndex = 0;
        for (int32_t c = 0; c < p.m_nOutputWidth; ++c) {
            // Never 0, since BuildCells refuses cells below 1. The division truncates: a 2 by 3
            // cell with sum 1000 gives 166.
            int64_t const nArea = int64_t{m_pColumnWidths[c]} * nRows;
            for (int32_t s = 0; s < p.m_nSamplesPerPixel; ++s, ++nIndex)
                m_pAccumulator[nIndex] /= nArea;
        }
        if (nBits == 8) {
            // No clamping is needed, as a mean of bytes cannot exceed 255.
            for (uint64_t i = 0; i < m_nAccumulatorLength; ++i)
                pOut[i] = static_cast<unsigned char>(m_pAccumulator[i]);
        } else {
            // Most significant bit first; the last byte is padded with 0 bits.
            std::memset(pOut, 0, r);
            // Counts bits from the start of the row, without alignment between samples. At 4 bits
            // the second sample starts at bit 4: byte 0, mask 0x08.
            uint64_t nBit = 0;
            for (uint64_t i = 0; i < m_nAccumulatorLength; ++i) {
                uint32_t const v = static_cast<uint32_t>(m_pAccumulator[i]);
                for (int32_t b = nBits - 1; b >= 0; --b, ++nBit) {
                    if ((v >> b) & 1)
                        pOut[nBit >> 3] |= static_cast<unsigned char>(0x80 >> (nBit & 7));
                }
            }
        }
        nDone += r;
        ++nRow;
    }
    if (nRow >= p.m_nOutputHeight)
        m_bEnd = true;
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// --- box reducer ---------------------------------------------------------------------------

CBoxReducer::CBoxReducer(CResampleFilter const& cells, RUV::IBasicStream<unsigned char>* pOutput)
    : m_parameters(cells.GetParameters()), m_pColumnWidths(cells.GetColumnWidths()),
      m_pRowHeights(cells.GetRowHeights()), m_pOutput(pOutput)
{
    uint64_t const n = static_cast<uint64_t>(std::max(m_parameters.m_nOutputWidth, 0)) *
                       static_cast<uint64_t>(std::max(m_parameters.m_nSamplesPerPixel, 0));
    // A negative size counts as 0 here instead of turning into a huge unsigned one.
    m_sums.assign(static_cast<size_t>(std::max<int64_t>(m_parameters.m_nWidth, 0) *
                                      std::max<int64_t>(m_parameters.m_nSamplesPerPixel, 0)),
                  0);
    m_out.assign(static_cast<size_t>(n), 0);
}

// Takes the source rows in order from the top, one byte per sample whatever the bit depth in the
// parameters. Returns false only if an output row could not be written in full.
bool CBoxReducer::AddRow(unsigned char const* pRow)
{
    CResampleParameters const& p = m_parameters;
    // Without cells or an output, and after the last output row, rows are dropped and reported as
    // success.
    if (!m_pColumnWidths || !m_pRowHeights || !m_pOutput || m_nRow >= p.m_nOutputHeight)
        return true;
    // The rows of a cell are added up per source column first (a valid filter has at most
    // 2^24 rows, so a column sum fits 32 bits); the columns once the output row is done.
    uint32_t* const pColumns = m_sums.data();
    size_t const nSamples = m_sums.size();
    // The largest sum is 2^24 * 255 = 4278190080, just below 2^32.
    for (size_t i = 0; i < nSamples; ++i)
        pColumns[i] += pRow[i];
    int32_t const nRows = m_pRowHeights[m_nRow];
    // With cell heights 2 and 3, output is written on the second and fifth rows.
    if (++m_nRowsIn < nRows)
        return true;
    // The floor of the mean, as the filter gives it.
    int32_t const nOutputWidth = p.m_nOutputWidth;
    int32_t const nSpp = p.m_nSamplesPerPixel;
    uint32_t const* s = pColumns;
    uint64_t nIndex = 0;
    for (int32_t c = 0; c < nOutputWidth; ++c) {
        int32_t const nWidth = m_pColumnWidths[c];
        uint64_t const nArea = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nRows);
        if (nSpp == 3) {
            // Adding several column sums can pass 32 bits, so the cell totals are 64-bit.
            uint64_t a = 0, b = 0, d = 0;
            for (int32_t x = 0; x < nWidth; ++x, s += 3) {
                a += s[0];
                b += s[1];
                d += s[2];
            }
            m_out[nIndex] = static_cast<unsigned char>(a / nArea);
            m_out[nIndex + 1] = static_cast<unsigned char>(b / nArea);
            m_out[nIndex + 2] = static_cast<unsigned char>(d / nArea);
            nIndex += 3;
            continue;
        }
        for (int32_t k = 0; k < nSpp; ++k, ++nIndex) {
            uint64_t v = 0;
            for (int32_t x = 0; x < nWidth; ++x)
                v += s[static_cast<size_t>(x) * static_cast<size_t>(nSpp) + static_cast<size_t>(k)];
            m_out[nIndex] = static_cast<unsigned char>(v / nArea);
        }
        // The loops above index from the cell's first column, so s moves on once per cell; the
        // three-sample branch has already advanced it.
        s += static_cast<size_t>(nWidth) * static_cast<size_t>(nSpp);
    }
    // The state moves on before the write, so a failed row is not tried again.
    std::fill(m_sums.begin(), m_sums.end(), 0);
    m_nRowsIn = 0;
    ++m_nRow;
    return m_pOutput->Write(m_out.data(), m_out.size()) == m_out.size();
}

// --- gray ----------------------------------------------------------------------------------

CConvertToGrayFilter::CConvertToGrayFilter(RUV::IBasicStream<unsigned char>* pSource, int32_t nWidth,
                                           int32_t nHeight)
    : RUV::CBufferedDecodeFilter(pSource, nullptr), m_nWidth(nWidth), m_nHeight(nHeight)
{
    // Zeroed, so that a short first row has black in its missing part.
    if (nWidth > 0 && nWidth <= kMaxRowSamples)
        m_pRow = new unsigned char[static_cast<size_t>(nWidth) * 3]();
}

CConvertToGrayFilter::~CConvertToGrayFilter()
{
    delete[] m_pRow;
}

bool CConvertToGrayFilter::OnIsValid() const
{
    return m_pRow && RUV::CBufferedDecodeFilter::OnIsValid();
}

uint64_t CConvertToGrayFilter::OnGetPreferredBufferSize() const
{
    if (m_nWidth <= 0)
        return 8192;
    uint64_t const r = static_cast<uint64_t>(m_nWidth);
    uint64_t const n = 8192 / r;
    if (n == 0)
        return r;
    return r * std::min<uint64_t>(static_cast<uint64_t>(std::max(m_nHeight, 1)), n);
}

uint64_t CConvertToGrayFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    RUV::CBufferedInputStream* const pInput = GetInput();
    if (!pBuffer || nCount == 0 || !m_pRow || !pInput)
        return 0;
    uint64_t const r = static_cast<uint64_t>(m_nWidth);
    uint64_t nDone = 0;
    // Whole rows only: a buffer smaller than a row gets 0 without the end being flagged. The loop
    // is not bounded by m_nHeight; the source decides where the output ends.
    while (nCount - nDone >= r) {
        // A short row is converted whole, its missing part as the previous row left it;
        // a source that delivers nothing more ends the output.
        if (pInput->Read(m_pRow, r * 3) == 0) {
            m_bEnd = true;
            break;
        }
        unsigned char* const pOut = pBuffer + nDone;
        unsigned char const* pRGB = m_pRow;
        // The weights add up to 255, so equal channels keep their value: 100, 100, 100 gives 25500
        // / 255 = 100, and white stays 255.
        for (uint64_t x = 0; x < r; ++x, pRGB += 3)
            pOut[x] = static_cast<unsigned char>((76 * pRGB[0] + 150 * pRGB[1] + 29 * pRGB[2]) / 255);
        nDone += r;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

} // namespace TIFF
