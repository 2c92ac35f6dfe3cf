// Resampling filters: antialiasing of 1-bit images by an integer factor, area-average
// reduction and replicating or bilinear enlargement. Sums are 64-bit, so that 16-bit
// samples over large boxes and large partitions do not overflow.
#include <rudadu/image/pdfimagefilter.h>

#include <rudadu/colour/pdfcolor.h>

#include "pdfimage_filterutil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace PDF {

using namespace ImageFilter;

namespace {

// Output sizes beyond this many pixels make no valid filter.
constexpr int64_t kMaxPixels = int64_t(1) << 24;

int ComponentsOf(PDF::CColorSpace const* pColorSpace)
{
    // A missing colour space counts as 0 components. The resample and upsample constructors refuse
    // that count before they allocate, so such a filter never becomes valid.
    if (!pColorSpace)
        return 0;
    return static_cast<DOC::CColorSpace const*>(pColorSpace)->GetComponentsPerPixel();
}

// trunc(n x scale + 0.5), 0 for results that are not positive or not a number, clamped
// above the limit so that the filter is found invalid.
int32_t ScaledSize(int32_t n, double dScale)
{
    // Adding 0.5 before the cut rounds halves up: n = 5 at scale 0.5 gives 2.5 + 0.5 = 3.
    double const d = std::trunc(double(n) * dScale + 0.5);
    // The test is negated because a comparison with a NaN is false, so a NaN ends here too and
    // never reaches the cast.
    if (!(d > 0.0))
        return 0;
    // The limit is tested on the double, since casting a value outside the range of int32_t is
    // undefined. The result kMaxPixels + 1 still fits and marks the size as too large.
    return d > double(kMaxPixels) ? static_cast<int32_t>(kMaxPixels + 1) : static_cast<int32_t>(d);
}

} // namespace

// --- antialias --------------------------------------------------------------------------------

CAntialiasFilter::CAntialiasFilter(RUV::IBasicStream<unsigned char>* pSource, CAntialiasParameters const* pParameters)
    : CBufferedDecodeFilter(pSource, nullptr)
{
    if (pParameters)
        m_parameters = *pParameters;
    int64_t const w = m_parameters.m_nWidth;
    int64_t const h = m_parameters.m_nHeight;
    int64_t const f = m_parameters.m_nFactor;
    // Leaving here allocates no sums, and OnIsValid reports the filter as invalid for that reason.
    // PackedRowBytes also gives 0 for a row that is too wide.
    if (w <= 0 || h <= 0 || f <= 0 || PackedRowBytes(w, 1) == 0)
        return;
    // Both divisions round up so that a remainder gets an output pixel of its own: w = 10 and f =
    // 4 give 3 columns.
    m_nOutWidth = (w + f - 1) / f;
    m_nOutHeight = (h + f - 1) / f;
    m_nBlockPixels = f * f;
    m_nLastColumnWidth = w - f * (m_nOutWidth - 1);
    // Source rows left for the last output row: h = 10 and f = 4 give 3 output rows and 10 - 4 x 2
    // = 2. OnRead uses it so as not to ask for rows below the image.
    m_nLastRowHeight = h - f * (m_nOutHeight - 1);
    m_pSums = new int64_t[static_cast<size_t>(m_nOutWidth)]();
    m_pRow = new unsigned char[static_cast<size_t>(PackedRowBytes(w, 1))]();
}

CAntialiasFilter::~CAntialiasFilter()
{
    delete[] m_pSums;
    delete[] m_pRow;
}

bool CAntialiasFilter::OnIsValid() const
{
    return m_pSums && CBufferedDecodeFilter::OnIsValid();
}

uint64_t CAntialiasFilter::OnGetPreferredBufferSize() const
{
    return PreferredRows(static_cast<uint64_t>(m_nOutWidth), std::max<int64_t>(m_nOutHeight, 1));
}

// Delivers whole output rows only, one gray byte per box of f x f source bits. A buffer shorter
// than one row gets 0 bytes, and space behind the last whole row stays unwritten.
uint64_t CAntialiasFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    uint64_t const nRow = static_cast<uint64_t>(m_nOutWidth);
    if (!pBuffer || m_bEnd || !OnIsValid() || nCount < nRow)
        return 0;
    RUV::CBufferedInputStream* const pInput = GetInput();
    int64_t const f = m_parameters.m_nFactor;
    int64_t const w = m_parameters.m_nWidth;
    uint64_t const nSourceRow = PackedRowBytes(w, 1);
    uint64_t nDone = 0;
    while (nCount - nDone >= nRow && !m_bEnd) {
        // The position counts output bytes and moves by whole rows, so the division gives the
        // index of the output row.
        int64_t const r = m_nPosition / static_cast<int64_t>(nRow);
        if (r >= m_nOutHeight) {
            m_bEnd = true;
            break;
        }
        // The sums collect over all source rows of a box, so they are cleared once per output row
        // and not per source row.
        std::fill(m_pSums, m_pSums + m_nOutWidth, 0);
        int64_t const nRows = r == m_nOutHeight - 1 ? m_nLastRowHeight : f;
        for (int64_t y = 0; y < nRows; ++y) {
            // Bits the source no longer has count as not set.
            uint64_t const nRead = pInput->Read(m_pRow, nSourceRow);
            if (nRead < nSourceRow)
                std::memset(m_pRow + nRead, 0, nSourceRow - nRead);
            // The bit x is found from the top of its byte and counted for box x / f: with f = 4, x
            // = 10 is bit 2 of byte 1, shifted down by 5, and adds to sum 2.
            for (int64_t x = 0; x < w; ++x)
                m_pSums[x / f] += (m_pRow[x >> 3] >> (7 - (x & 7))) & 1;
        }
        unsigned char* const pOut = pBuffer + nDone;
        // The share of set bits is scaled to 0..255 and cut off: with f = 4, 5 set bits give 5 x
        // 255 / 16 = 79, and 16 give 255.
        for (int64_t i = 0; i < m_nOutWidth; ++i)
            pOut[i] = static_cast<unsigned char>(std::min<int64_t>(m_pSums[i] * 255 / m_nBlockPixels, 255));
        nDone += nRow;
        m_nPosition += static_cast<int64_t>(nRow);
        // The end is noted with the last row, so a further call returns 0 without touching the
        // source.
        if (r + 1 >= m_nOutHeight)
            m_bEnd = true;
    }
    return nDone;
}

// --- resample ---------------------------------------------------------------------------------

CResampleFilter::CResampleFilter(RUV::IBasicStream<unsigned char>* pSource, CResampleParameters* pParameters)
    : CBufferedDecodeFilter(pSource, nullptr)
{
    if (!pParameters)
        return;
    m_pColorSpace = pParameters->m_pColorSpace;
    m_nBitsPerComponent = pParameters->m_nBitsPerComponent;
    m_nWidth = pParameters->m_nWidth;
    m_nHeight = pParameters->m_nHeight;
    m_nComponents = ComponentsOf(m_pColorSpace);
    // A scale above 1 (or none at all) keeps the size.
    m_dXScale = std::isnan(pParameters->m_dXScale) ? 1.0 : std::min(pParameters->m_dXScale, 1.0);
    m_dYScale = std::isnan(pParameters->m_dYScale) ? 1.0 : std::min(pParameters->m_dYScale, 1.0);
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return;
    // At least 1, so that the caller's record never receives a size of 0: 3 pixels at scale 0.1
    // give trunc(0.8) = 0, raised to 1.
    m_nOutWidth = std::max(ScaledSize(m_nWidth, m_dXScale), 1);
    m_nOutHeight = std::max(ScaledSize(m_nHeight, m_dYScale), 1);
    // The scale becomes the exact ratio of the whole sizes: 100 pixels at 0.333 give 33 columns,
    // and the scale changes to 0.33.
    m_dXScale = double(m_nOutWidth) / double(m_nWidth);
    m_dYScale = double(m_nOutHeight) / double(m_nHeight);
    // The caller's record serves for input and output. It receives the reduced size and the real
    // scale before the checks below, so it is changed even when the filter turns out invalid.
    pParameters->m_nWidth = m_nOutWidth;
    pParameters->m_nHeight = m_nOutHeight;
    pParameters->m_dXScale = m_dXScale;
    pParameters->m_dYScale = m_dYScale;
    if (m_nComponents <= 0 || m_nBitsPerComponent <= 0 || m_nOutWidth < 2 || m_nOutHeight < 2 ||
        PackedRowBytes(int64_t(m_nComponents) * m_nWidth, m_nBitsPerComponent) == 0)
        return;
    // Partitions b(i) = n x i / out: each output column or row covers b(i) to b(i + 1) - 1.
    m_pColumnWidths = new int32_t[static_cast<size_t>(m_nOutWidth)];
    // Widths are differences of neighbouring bounds, so they add up to the source width: 10 pixels
    // to 4 columns have the bounds 0, 2, 5, 7, 10 and the widths 2, 3, 2, 3. As the output is
    // never larger than the source, no width is 0, which ProduceRow needs for its divisor.
    for (int64_t i = 0; i < m_nOutWidth; ++i)
        m_pColumnWidths[i] = static_cast<int32_t>(int64_t(m_nWidth) * (i + 1) / m_nOutWidth -
                                                  int64_t(m_nWidth) * i / m_nOutWidth);
    m_pRowHeights = new int32_t[static_cast<size_t>(m_nOutHeight)];
    for (int64_t i = 0; i < m_nOutHeight; ++i)
        m_pRowHeights[i] = static_cast<int32_t>(int64_t(m_nHeight) * (i + 1) / m_nOutHeight -
                                                int64_t(m_nHeight) * i / m_nOutHeight);
    // One sum per component of each output pixel, interleaved like the samples.
    m_pSums = new int64_t[static_cast<size_t>(m_nComponents) * static_cast<size_t>(m_nOutWidth)]();
    m_pRow = new unsigned char[PackedRowBytes(int64_t(m_nComponents) * m_nWidth, m_nBitsPerComponent) + kRowSlack]();
}

CResampleFilter::~CResampleFilter()
{
    delete[] m_pColumnWidths;
    delete[] m_pRowHeights;
    delete[] m_pSums;
    delete[] m_pRow;
}

bool CResampleFilter::OnIsValid() const
{
    // m_pRow is allocated last in the constructor, so testing it covers the two partition tables
    // and the sums as well.
    return m_pRow && m_nBitsPerComponent <= 16 && m_dXScale <= 1.0 && m_dYScale <= 1.0 &&
           CBufferedDecodeFilter::OnIsValid();
}

uint64_t CResampleFilter::OutRowBytes() const
{
    return PackedRowBytes(int64_t(m_nComponents) * m_nOutWidth, m_nBitsPerComponent);
}

uint64_t CResampleFilter::OnGetPreferredBufferSize() const
{
    return PreferredRows(OutRowBytes(), std::max(m_nOutHeight, 1));
}

// Adds up the source rows of one output row, then divides and packs the averages into pOut. The
// rows must be asked for in ascending order, because the source is only read forward.
bool CResampleFilter::ProduceRow(int64_t nRow, unsigned char* pOut)
{
    RUV::CBufferedInputStream* const pInput = GetInput();
    int const nBits = m_nBitsPerComponent;
    int64_t const c = m_nComponents;
    uint64_t const nSourceRow = PackedRowBytes(c * m_nWidth, nBits);
    std::fill(m_pSums, m_pSums + c * m_nOutWidth, 0);
    int64_t const nRows = m_pRowHeights[nRow];
    int64_t nRead = 0;
    for (; nRead < nRows; ++nRead) {
        // An incomplete source row is dropped whole. The rows already summed still make an output
        // row, and m_bEnd stops OnRead after it.
        if (pInput->Read(m_pRow, nSourceRow) != nSourceRow) {
            m_bEnd = true;
            break;
        }
        // The sample index runs on through the entire source row. Since the column widths add up
        // to the source width, each pixel falls into exactly one column.
        uint64_t nSample = 0;
        int64_t* pSum = m_pSums;
        for (int64_t i = 0; i < m_nOutWidth; ++i, pSum += c) {
            for (int32_t x = 0; x < m_pColumnWidths[i]; ++x) {
                if (nBits == 8) {
                    for (int64_t k = 0; k < c; ++k)
                        pSum[k] += m_pRow[nSample++];
                } else {
                    // SampleAt reads a window of four bytes at these depths, which for the last
                    // samples reaches past the row. This is why m_pRow has kRowSlack extra bytes.
                    for (int64_t k = 0; k < c; ++k)
                        pSum[k] += SampleAt(m_pRow, nSample++, nBits);
                }
            }
        }
    }
    // Nothing has been written to pOut yet, so OnRead leaves this row out of its count.
    if (nRead == 0)
        return false;
    uint64_t const nOutRow = OutRowBytes();
    // The packed branch below only sets bits, so the caller's buffer must be cleared first. This
    // also leaves the padding bits at the end of a row at zero.
    std::memset(pOut, 0, nOutRow);
    // The full divisor also for a last row the source cut short.
    uint64_t nSample = 0;
    for (int64_t i = 0; i < m_nOutWidth; ++i) {
        // The number of source pixels in the box, for example 2 rows x 3 columns = 6. A sum of
        // 1000 then gives 166, as the division cuts off.
        int64_t const nDivisor = nRows * m_pColumnWidths[i];
        for (int64_t k = 0; k < c; ++k, ++nSample) {
            uint32_t const v = static_cast<uint32_t>(m_pSums[i * c + k] / nDivisor);
            if (nBits == 8)
                pOut[nSample] = static_cast<unsigned char>(v);
            else if (nBits == 16) {
                // 16-bit samples are stored with the high byte first.
                pOut[2 * nSample] = static_cast<unsigned char>(v >> 8);
                pOut[2 * nSample + 1] = static_cast<unsigned char>(v);
            } else {
                // Packed in place: the bytes behind the row's end are never touched
                // because samples narrower than a byte stay inside it.
                uint64_t const nOffset = nSample * static_cast<uint64_t>(nBits);
                // With 4 bits, sample 1 starts at bit 4: the value 1010 sets bits 4 and 6, that is
                // the masks 0x08 and 0x02, and leaves sample 0 in the upper half alone.
                for (int b = nBits - 1; b >= 0; --b) {
                    uint64_t const nBit = nOffset + static_cast<uint64_t>(nBits - 1 - b);
                    if ((v >> b) & 1)
                        pOut[nBit >> 3] |= static_cast<unsigned char>(0x80 >> (nBit & 7));
                }
            }
        }
    }
    return true;
}

uint64_t CResampleFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    uint64_t const nRow = OutRowBytes();
    if (!pBuffer || m_bEnd || !OnIsValid() || nCount < nRow)
        return 0;
    uint64_t nDone = 0;
    while (nCount - nDone >= nRow && !m_bEnd) {
        int64_t const r = m_nPosition / static_cast<int64_t>(nRow);
        if (r >= m_nOutHeight) {
            m_bEnd = true;
            break;
        }
        // ProduceRow has already set m_bEnd when it returns false, so leaving the loop here is
        // final.
        if (!ProduceRow(r, pBuffer + nDone))
            break;
        nDone += nRow;
        m_nPosition += static_cast<int64_t>(nRow);
        if (r + 1 >= m_nOutHeight)
            m_bEnd = true;
    }
    return nDone;
}

// --- upsample ----------------------------------------------------------------------------------

namespace {

// Source index and fraction per output position: replication, or the bilinear pair
// (index, index + 1) with the fraction of the second.
void BuildTable(int64_t nSource, int64_t nOut, bool bInterpolate, RUV::CBuffer<int64_t, false, 1>& indices,
                RUV::CBuffer<double, false, 1>& fractions)
{
    indices.resize(static_cast<uint64_t>(nOut));
    fractions.resize(static_cast<uint64_t>(nOut));
    // Source pixels per output pixel. Adding it up gives the source position s of each output
    // position i.
    double const r = double(nSource) / double(nOut);
    double s = 0.0;
    for (int64_t i = 0; i < nOut; ++i, s += r) {
        int64_t nIndex = 0;
        double dFraction = 0.0;
        // A source of a single pixel has no neighbour to blend with and keeps index 0 and fraction
        // 0.
        if (nSource >= 2) {
            // Pixel centres lie at one half, hence the shift by 0.5: from 4 to 8 pixels, i = 2 has
            // s = 1.0, which gives index 0 and fraction 0.5. Within half a pixel of either edge
            // the nearest pixel is repeated.
            if (bInterpolate && s > 0.5 && s < double(nSource) - 0.5) {
                nIndex = static_cast<int64_t>(std::floor(s - 0.5));
                dFraction = s - 0.5 - double(nIndex);
            } else {
                nIndex = static_cast<int64_t>(std::floor(s));
            }
            // s is a running sum and may drift by rounding, so the index is held inside the
            // source.
            nIndex = std::clamp<int64_t>(nIndex, 0, nSource - 1);
            // The last pixel has no successor. With its fraction at 0, OnRead neither reads behind
            // the end of a row nor asks for a row below the image.
            if (nIndex == nSource - 1)
                dFraction = 0.0;
        }
        indices.data()[i] = nIndex;
        fractions.data()[i] = dFraction;
    }
}

} // namespace

CUpsampleFilter::CUpsampleFilter(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pSource,
                                 CUpsampleParameters& parameters)
    : CBufferedDecodeFilter(pSource.get(), nullptr)
{
    // A factor below 1 (or none at all) keeps the size, also in the caller's record.
    if (!(parameters.m_dXFactor >= 1.0))
        parameters.m_dXFactor = 1.0;
    if (!(parameters.m_dYFactor >= 1.0))
        parameters.m_dYFactor = 1.0;
    m_pColorSpace = parameters.m_pColorSpace;
    m_nBitsPerComponent = parameters.m_nBitsPerComponent;
    m_nWidth = parameters.m_nWidth;
    m_nHeight = parameters.m_nHeight;
    m_bInterpolate = parameters.m_bInterpolate;
    m_nComponents = ComponentsOf(m_pColorSpace);
    m_dXFactor = parameters.m_dXFactor;
    m_dYFactor = parameters.m_dYFactor;
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return;
    // A size above the limit comes back as kMaxPixels + 1 and is refused by the check below.
    m_nOutWidth = ScaledSize(m_nWidth, m_dXFactor);
    m_nOutHeight = ScaledSize(m_nHeight, m_dYFactor);
    // As the sizes are whole numbers, the factor is computed anew: 3 pixels at 1.5 give 5, so the
    // real factor is 5/3. The caller's record gets the same values.
    m_dXFactor = double(m_nOutWidth) / double(m_nWidth);
    m_dYFactor = double(m_nOutHeight) / double(m_nHeight);
    parameters.m_nWidth = m_nOutWidth;
    parameters.m_nHeight = m_nOutHeight;
    parameters.m_dXFactor = m_dXFactor;
    parameters.m_dYFactor = m_dYFactor;
    // Only 8-bit samples are accepted, because OnRead handles one byte as one component.
    if (m_nComponents <= 0 || m_nBitsPerComponent != 8 || m_nOutWidth < 2 || m_nOutHeight < 2 ||
        m_nOutWidth > kMaxPixels || m_nOutHeight > kMaxPixels ||
        PackedRowBytes(int64_t(m_nComponents) * m_nOutWidth, 8) == 0)
        return;
    BuildTable(m_nWidth, m_nOutWidth, m_bInterpolate, m_aColumns, m_aColumnFractions);
    BuildTable(m_nHeight, m_nOutHeight, m_bInterpolate, m_aRows, m_aRowFractions);
    size_t const nSourceRow = static_cast<size_t>(m_nComponents) * static_cast<size_t>(m_nWidth);
    m_pRows[0] = new unsigned char[nSourceRow]();
    m_pRows[1] = new unsigned char[nSourceRow]();
}

CUpsampleFilter::~CUpsampleFilter()
{
    delete[] m_pRows[0];
    delete[] m_pRows[1];
}

bool CUpsampleFilter::OnIsValid() const
{
    return m_pRows[0] && m_pRows[1] && m_dXFactor >= 1.0 && m_dYFactor >= 1.0 && CBufferedDecodeFilter::OnIsValid();
}

bool CUpsampleFilter::OnReset()
{
    // After a reset the rows are counted from 0 again, so the numbers of the held rows must be
    // forgotten. The value -1 matches no row in the table.
    m_nRowHeld[0] = -1;
    m_nRowHeld[1] = -1;
    m_nNextSourceRow = 0;
    return CBufferedDecodeFilter::OnReset();
}

uint64_t CUpsampleFilter::OnGetPreferredBufferSize() const
{
    // Negative members are raised to 0 first, since the unsigned cast would turn them into huge
    // sizes.
    return PreferredRows(uint64_t(std::max(m_nComponents, 0)) * uint64_t(std::max(m_nOutWidth, 0)),
                         std::max(m_nOutHeight, 1));
}

// Reads forward until row nRow stands in pRow, overwriting it with each row on the way. A short
// read fails and may leave pRow partly changed.
bool CUpsampleFilter::LoadRow(int64_t nRow, unsigned char* pRow)
{
    uint64_t const nSourceRow = uint64_t(m_nComponents) * uint64_t(m_nWidth);
    // The source is read strictly in order; rows the tables pass over are read past.
    while (m_nNextSourceRow <= nRow) {
        if (GetInput()->Read(pRow, nSourceRow) != nSourceRow)
            return false;
        ++m_nNextSourceRow;
    }
    // A row before the last one read cannot be brought back, so asking for it fails.
    return m_nNextSourceRow == nRow + 1;
}

uint64_t CUpsampleFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    int64_t const c = m_nComponents;
    uint64_t const nRow = uint64_t(c) * uint64_t(std::max(m_nOutWidth, 0));
    if (!pBuffer || m_bEnd || !OnIsValid() || nCount < nRow)
        return 0;
    int64_t const* const pColumns = m_aColumns.data();
    double const* const pFractions = m_aColumnFractions.data();
    uint64_t nDone = 0;
    while (nCount - nDone >= nRow && !m_bEnd) {
        int64_t const i = m_nPosition / static_cast<int64_t>(nRow);
        if (i >= m_nOutHeight) {
            m_bEnd = true;
            break;
        }
        int64_t const y0 = m_aRows.data()[i];
        double const fy = m_aRowFractions.data()[i];
        // m_pRows[0] holds the upper row y0 and m_pRows[1] the lower row y0 + 1. When y0 moves on
        // by one, the old lower row becomes the upper one by a swap, as it could not be read a
        // second time.
        if (m_nRowHeld[0] != y0) {
            if (m_nRowHeld[1] == y0) {
                std::swap(m_pRows[0], m_pRows[1]);
                std::swap(m_nRowHeld[0], m_nRowHeld[1]);
            } else {
                // The buffer is marked empty before loading, because a failed LoadRow may already
                // have overwritten it.
                m_nRowHeld[0] = -1;
                if (!LoadRow(y0, m_pRows[0])) {
                    m_bEnd = true;
                    break;
                }
                m_nRowHeld[0] = y0;
            }
        }
        // The lower row is loaded only when it carries weight, and after the upper one, as the
        // source runs forward. Replication therefore never needs a second row.
        if (fy != 0.0 && m_nRowHeld[1] != y0 + 1) {
            m_nRowHeld[1] = -1;
            if (!LoadRow(y0 + 1, m_pRows[1])) {
                m_bEnd = true;
                break;
            }
            m_nRowHeld[1] = y0 + 1;
        }
        unsigned char const* const pA = m_pRows[0];
        unsigned char const* const pC = m_pRows[1];
        unsigned char* const pOut = pBuffer + nDone;
        for (int64_t x = 0; x < m_nOutWidth; ++x) {
            // x0 is the first sample of the left pixel, so x0 + c + k is the same component of its
            // right neighbour.
            int64_t const x0 = pColumns[x] * c;
            double const fx = pFractions[x];
            unsigned char* const p = pOut + x * c;
            // The cases are kept apart for more than speed: with fx = 0 there may be no right
            // neighbour, and with fy = 0 m_pRows[1] may hold any row. In the last case, fractions
            // of 0.5 weigh all four samples by a quarter: 10, 20, 30 and 41 give 25.25, stored as
            // 25.
            if (fx == 0.0 && fy == 0.0) {
                for (int64_t k = 0; k < c; ++k)
                    p[k] = pA[x0 + k];
            } else if (fy == 0.0) {
                for (int64_t k = 0; k < c; ++k)
                    p[k] = static_cast<unsigned char>(pA[x0 + k] * (1.0 - fx) + pA[x0 + c + k] * fx);
            } else if (fx == 0.0) {
                for (int64_t k = 0; k < c; ++k)
                    p[k] = static_cast<unsigned char>(pA[x0 + k] * (1.0 - fy) + pC[x0 + k] * fy);
            } else {
                for (int64_t k = 0; k < c; ++k)
                    p[k] = static_cast<unsigned char>(pA[x0 + k] * (1.0 - fx) * (1.0 - fy) +
                                                      pC[x0 + k] * (1.0 - fx) * fy + pA[x0 + c + k] * fx * (1.0 - fy) +
                                                      pC[x0 + c + k] * fx * fy);
            }
        }
        nDone += nRow;
        m_nPosition += static_cast<int64_t>(nRow);
        if (i + 1 >= m_nOutHeight)
            m_bEnd = true;
    }
    return nDone;
}

} // namespace PDF
