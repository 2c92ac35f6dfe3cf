// The image sample filters: unpacking to one byte per component and the box filter.
#include <libren/renstreams_image.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/image/pdfimage.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace RENDOC {

namespace {

// Upper bound on the packed bytes one filter requests from its source between resets. All filters
// share it and compare their own m_nRead with it before each row, so a change also reaches filters
// already in use.
std::atomic<uint64_t> s_nReadLimit{uint64_t(1) << 30};

// An ICC-based space counts through its alternate, so both ways of describing CMYK data get the
// same complement in Setup. A null space, such as an Indexed space without a base, is not CMYK.
bool IsCMYK(PDF::CColorSpace const* pSpace)
{
    if (!pSpace)
        return false;
    if (pSpace->GetType() == DOC::CColorSpace::eDeviceCMYK)
        return true;
    if (pSpace->GetType() != DOC::CColorSpace::eICCBased)
        return false;
    PDF::CColorSpace const* const pAlternate = pSpace->GetAlternate();
    return pAlternate && pAlternate->GetType() == DOC::CColorSpace::eDeviceCMYK;
}

// ⌈bits / 8⌉, 0 when it is beyond the row limit or not positive.
uint64_t PackedBytes(uint64_t nSamples, int32_t nBits)
{
    if (nSamples == 0 || nBits <= 0)
        return 0;
    // Rows are padded to whole bytes: 10 samples of 1 bit give (10 + 7) / 8 = 2 bytes. The 0
    // returned for an oversized row makes Setup give up on the image.
    uint64_t const n = (nSamples * uint64_t(nBits) + 7) / 8;
    return n > CUnpackFilter::c_nMaxRowBytes ? 0 : n;
}

// The samples of each byte of 1-, 2- or 4-bit samples scaled to 0 ... 255: 8 / bits bytes
// per byte value.
unsigned char const* SampleTable(int32_t nBits)
{
    // Built by the first call and kept for the whole run. The initialisation of a function's
    // static is thread-safe, and the tables are only read afterwards.
    static auto const s_tables = [] {
        std::array<std::vector<unsigned char>, 3> tables;
        for (int k = 0; k < 3; ++k) {
            int const nBitsOf = 1 << k;
            int const nPer = 8 / nBitsOf;
            uint32_t const nMask = (uint32_t(1) << nBitsOf) - 1;
            tables[size_t(k)].resize(size_t(256) * size_t(nPer));
            for (uint32_t b = 0; b < 256; ++b)
                for (int i = 0; i < nPer; ++i) {
                    // The first sample sits in the highest bits. For 2 bits, byte 0x1B is 00 01 10
                    // 11, so i = 0 ... 3 give samples 0, 1, 2, 3, stored as 0, 85, 170, 255.
                    uint32_t const s = (b >> (8 - nBitsOf * (i + 1))) & nMask;
                    tables[size_t(k)][size_t(b) * size_t(nPer) + size_t(i)] = static_cast<unsigned char>(s * 255u / nMask);
                }
        }
        return tables;
    }();
    return s_tables[nBits == 1 ? 0 : nBits == 2 ? 1 : 2].data();
}

} // namespace

// ---------------------------------------------------------------------------------------
// Unpacking

CUnpackFilter::CUnpackFilter(PDF::CImage& image, RUV::IBasicStream<unsigned char>* pSource, bool bColor,
                             bool bComplement, RUV::IErrorContext* pErrorContext)
    : CDecodeFilter(pSource, pErrorContext),
      m_nWidth(image.GetWidth()),
      m_nHeight(image.GetHeight()),
      m_nBitsPerComponent(image.GetBitsPerComponent()),
      m_bComplement(bComplement)
{
    // Without colour no colour space is passed on, so Setup sizes the row at one sample per pixel
    // and looks up no palette.
    Setup(bColor ? image.GetColorSpace() : nullptr, bColor);
}

CUnpackFilter::CUnpackFilter(int32_t nWidth, int32_t nHeight, int32_t nBitsPerComponent,
                             PDF::CColorSpace* pColorSpace, RUV::IBasicStream<unsigned char>* pSource, bool bColor,
                             bool bComplement, RUV::IErrorContext* pErrorContext)
    : CDecodeFilter(pSource, pErrorContext),
      m_nWidth(nWidth),
      m_nHeight(nHeight),
      m_nBitsPerComponent(nBitsPerComponent),
      m_bComplement(bComplement)
{
    Setup(bColor ? pColorSpace : nullptr, bColor);
}

CUnpackFilter::~CUnpackFilter() = default;

// Works out the size of a packed source row and of an unpacked output row, which differ for
// Indexed images and for depths other than 8. The sizes are stored only when all limits hold.
void CUnpackFilter::Setup(PDF::CColorSpace* pColorSpace, bool bColor)
{
    m_bSourceEnd = !m_pSource;
    uint64_t const nWidth = m_nWidth > 0 ? uint64_t(m_nWidth) : 0;
    uint64_t nPacked = 0;
    if (bColor && pColorSpace) {
        m_nComponents = std::max(pColorSpace->GetComponentsPerPixel(), 1);
        // Must come before the Indexed branch, which replaces m_nComponents by the base's count.
        // With one index per pixel, a 4-bit Indexed row of 100 pixels over an RGB base is 50 bytes
        // packed but 300 unpacked.
        nPacked = PackedBytes(uint64_t(m_nComponents) * nWidth, m_nBitsPerComponent);
        PDF::CColorSpace const* pTested = pColorSpace;
        if (pColorSpace->GetType() == DOC::CColorSpace::eIndexed) {
            m_bIndexed = true;
            auto const* const pIndexed = dynamic_cast<PDF::CIndexedColorSpace const*>(pColorSpace);
            pTested = pIndexed ? pIndexed->GetBase() : nullptr;
            if (pTested) {
                m_nComponents = std::max(pTested->GetComponentsPerPixel(), 1);
                // A table built for another number of components, or none, gives zeros.
                if (pIndexed->m_pLookup && pIndexed->m_iHival >= 0 && pIndexed->m_nEntrySize == m_nComponents) {
                    // Only the pointer is kept, so the colour space's table has to live as long as
                    // rows are read from this filter.
                    m_pLookup = pIndexed->m_pLookup;
                    m_nHighestIndex = std::min(pIndexed->m_iHival, 255);
                }
            }
        }
        // The output holds components of the base, so for Indexed images the base decides. The
        // flag is only ever set here: a caller's request for the complement stands for other
        // spaces too.
        if (IsCMYK(pTested))
            m_bComplement = true;
    } else {
        nPacked = PackedBytes(nWidth, m_nBitsPerComponent);
    }
    uint64_t const nRow = nWidth * uint64_t(m_nComponents);
    // nPacked is 0 for a width or depth that is not positive as well as for a row that is too
    // long. The limit of 16 bits keeps the 32-bit arithmetic in OnRead in range: 65535 * 255 still
    // fits.
    if (nPacked == 0 || nRow > c_nMaxRowBytes || m_nBitsPerComponent > 16)
        return;
    m_nRowSize = nRow;
    m_packed.assign(nPacked, 0);
}

// Hands back the former limit, so a caller can put it back after a temporary change.
uint64_t CUnpackFilter::SetReadLimit(uint64_t nBytes) noexcept
{
    return s_nReadLimit.exchange(nBytes);
}

int64_t CUnpackFilter::OnGetLength() const
{
    return static_cast<int64_t>(m_nRowSize) * std::max(m_nHeight, 0);
}

bool CUnpackFilter::OnReset()
{
    // No source is a source at its end.
    m_bSourceEnd = !m_pSource;
    // The read budget starts afresh, since the source is about to be read from its beginning
    // again.
    m_nRead = 0;
    return CDecodeFilter::OnReset();
}

// Delivers one whole row per call. A buffer shorter than a row gets 0 and nothing is taken from
// the source; once the source has ended, calls still return a full row's size.
uint64_t CUnpackFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    uint64_t const n = m_nRowSize;
    if (!pBuffer || n == 0 || nCount < n || m_nBitsPerComponent <= 0)
        return 0;
    IBasicStream<unsigned char>* const pSource = m_pSource.get();
    uint64_t const nPacked = m_packed.size();
    // A source that came short once has nothing more: later rows read nothing.
    auto const read = [&](unsigned char* pTo) {
        if (!pSource || m_bSourceEnd)
            return;
        // A row that would cross the limit is not read at all, and the source then counts as
        // ended. With a limit of 1000 and rows of 300 bytes, three rows are read and the fourth,
        // reaching 1200, is refused.
        if (m_nRead + nPacked > s_nReadLimit.load(std::memory_order_relaxed)) {
            m_bSourceEnd = true;
            return;
        }
        m_nRead += nPacked;
        if (pSource->ReadAll(pTo, nPacked) < nPacked)
            m_bSourceEnd = true;
    };
    int const nComponents = m_nComponents;
    auto const entry = [&](uint32_t nIndex, unsigned char* pTo) {
        if (!m_pLookup) {
            std::memset(pTo, 0, size_t(nComponents));
            return;
        }
        // Indices past the table use its last entry: with a highest index of 3, index 7 reads
        // entry 3. This keeps the copy inside the table whatever the image data holds.
        uint32_t const i = std::min<uint32_t>(nIndex, uint32_t(m_nHighestIndex));
        std::memcpy(pTo, m_pLookup + size_t(i) * size_t(nComponents), size_t(nComponents));
    };

    int32_t const nBits = m_nBitsPerComponent;
    if (nBits == 8 && !m_bIndexed) {
        // Samples of 8 bits need neither scaling nor lookup, and the packed row is as long as the
        // unpacked one, so it goes straight into the caller's buffer.
        read(pBuffer);
    } else if (!m_bIndexed && (nBits == 1 || nBits == 2 || nBits == 4)) {
        // Whole bytes through the table of their samples (s 255 / mask), the last one's
        // leading samples as far as the row goes.
        read(m_packed.data());
        unsigned char const* const pTable = SampleTable(nBits);
        uint64_t const nPer = uint64_t(8 / nBits);
        // For 10 samples of 1 bit, nPer is 8: one whole byte gives 8 samples, and nRest = 2 are
        // copied from the table entry of the second byte, whose padding bits are dropped.
        uint64_t const nWhole = std::min<uint64_t>(n / nPer, m_packed.size());
        unsigned char* pTo = pBuffer;
        for (uint64_t j = 0; j < nWhole; ++j, pTo += nPer)
            std::memcpy(pTo, pTable + size_t(m_packed[j]) * nPer, nPer);
        uint64_t const nRest = n - nWhole * nPer;
        if (nRest > 0)
            std::memcpy(pTo, pTable + size_t(nWhole < m_packed.size() ? m_packed[nWhole] : 0) * nPer, nRest);
    } else if (nBits == 8) {
        read(m_packed.data());
        unsigned char* pTo = pBuffer;
        for (int32_t x = 0; x < m_nWidth; ++x, pTo += nComponents)
            entry(m_packed[size_t(x)], pTo);
    } else {
        read(m_packed.data());
        unsigned char const* pFrom = m_packed.data();
        unsigned char const* const pEnd = pFrom + nPacked;
        uint32_t nAccumulator = 0;
        int nHeld = 0;
        uint32_t const nMask = (uint32_t(1) << nBits) - 1;
        auto const next = [&]() -> uint32_t {
            // Bytes enter at the low end until one sample is held; older bits shift out of the top
            // and the mask removes them. At 4 bits, byte 0x2A gives 2 with 4 bits still held, then
            // 10. Past the end of the row zeros are fed in.
            while (nHeld < nBits) {
                nAccumulator = (nAccumulator << 8) | (pFrom < pEnd ? *pFrom++ : 0u);
                nHeld += 8;
            }
            nHeld -= nBits;
            return (nAccumulator >> nHeld) & nMask;
        };
        if (m_bIndexed) {
            unsigned char* pTo = pBuffer;
            for (int32_t x = 0; x < m_nWidth; ++x, pTo += nComponents)
                entry(next(), pTo);
        } else {
            // Scales the full range of the depth to 0 ... 255, rounding down: the 16-bit sample
            // 32768 gives 32768 * 255 / 65535 = 127.
            for (uint64_t i = 0; i < n; ++i)
                pBuffer[i] = static_cast<unsigned char>(next() * 255u / nMask);
        }
    }
    // Comes last, after scaling and lookup, so it inverts the final components and never the
    // palette indices.
    if (m_bComplement)
        for (uint64_t i = 0; i < n; ++i)
            pBuffer[i] = static_cast<unsigned char>(255 - pBuffer[i]);
    m_nPosition += static_cast<int64_t>(n);
    return n;
}

// ---------------------------------------------------------------------------------------
// Box filter

CImageFilter::CImageFilter(PDF::CImage& image, RUV::IBasicStream<unsigned char>* pSource, int32_t nTargetWidth,
                           int32_t nTargetHeight, bool bColor, bool bComplement, RUV::IErrorContext* pErrorContext)
    : CUnpackFilter(image, pSource, bColor, bComplement, pErrorContext),
      m_nTargetWidth(nTargetWidth),
      m_nTargetHeight(nTargetHeight)
{
    Build();
}

CImageFilter::CImageFilter(int32_t nWidth, int32_t nHeight, int32_t nBitsPerComponent, PDF::CColorSpace* pColorSpace,
                           RUV::IBasicStream<unsigned char>* pSource, int32_t nTargetWidth, int32_t nTargetHeight,
                           bool bColor, bool bComplement, RUV::IErrorContext* pErrorContext)
    : CUnpackFilter(nWidth, nHeight, nBitsPerComponent, pColorSpace, pSource, bColor, bComplement, pErrorContext),
      m_nTargetWidth(nTargetWidth),
      m_nTargetHeight(nTargetHeight)
{
    Build();
}

CImageFilter::~CImageFilter() = default;

// Splits s source lines among n targets at the points s * k / n, rounded down. For s = 10 and n =
// 4 these are 0, 2, 5, 7, 10, so the spans are 2, 3, 2, 3. They add up to s, and none is 0 as long
// as n <= s.
std::vector<int32_t> CImageFilter::Spans(int32_t s, int32_t n)
{
    std::vector<int32_t> spans;
    if (n <= 0 || s <= 0)
        return spans;
    spans.resize(size_t(n));
    auto const g = [&](int64_t k) { return static_cast<int32_t>(int64_t(s) * k / n); };
    for (int32_t k = 1; k < n; ++k)
        spans[size_t(k - 1)] = g(k) - g(k - 1);
    spans[size_t(n - 1)] = s - g(n - 1);
    return spans;
}

void CImageFilter::Build()
{
    // Zero target sizes make OnGetLength and OnRead return 0, so an unusable image yields no data.
    if (GetRowSize() == 0 || GetWidth() <= 0 || GetHeight() <= 0) {
        m_nTargetWidth = m_nTargetHeight = 0;
        return;
    }
    // The filter only shrinks. A target no larger than the source gives every span at least one
    // line, without which the averaging in OnRead would divide by zero.
    m_nTargetWidth = std::clamp(m_nTargetWidth, 1, GetWidth());
    m_nTargetHeight = std::clamp(m_nTargetHeight, 1, GetHeight());
    m_columnSpans = Spans(GetWidth(), m_nTargetWidth);
    m_rowSpans = Spans(GetHeight(), m_nTargetHeight);
    m_unpacked.assign(GetRowSize(), 0);
    m_sums.assign(size_t(m_nTargetWidth) * size_t(GetComponents()), 0);
    m_sumOfColumn.clear();
    m_sumOfColumn.reserve(size_t(GetWidth()));
    // Gives each source column the index of its target's first sum. Spans 2 and 3 with 3
    // components give 0, 0, 3, 3, 3.
    for (size_t k = 0; k < m_columnSpans.size(); ++k)
        m_sumOfColumn.insert(m_sumOfColumn.end(), size_t(m_columnSpans[k]), uint32_t(k * size_t(GetComponents())));
}

int64_t CImageFilter::OnGetLength() const
{
    return int64_t(m_nTargetWidth) * GetComponents() * m_nTargetHeight;
}

// Adds the current row n times to the sums. At the end of the source the cost no longer depends on
// n or on the source width, apart from the first call.
void CImageFilter::Accumulate(int64_t n)
{
    if (IsSourceAtEnd()) {
        // The row no longer changes: its column sums are made once.
        if (m_atEnd.empty()) {
            m_atEnd.assign(m_sums.size(), 0);
            // Add writes into m_sums only, so the zeroed vector takes its place for one call. The
            // second swap brings back the sums gathered so far and leaves those of the single row
            // in m_atEnd.
            std::swap(m_atEnd, m_sums);
            Add(1);
            std::swap(m_atEnd, m_sums);
        }
        for (size_t i = 0; i < m_sums.size(); ++i)
            m_sums[i] += n * m_atEnd[i];
        return;
    }
    Add(n);
}

namespace {

// One row into the column sums, N components a pixel (0: nComponents).
template <int N>
void AddRow(unsigned char const* p, int64_t* pSum, std::vector<int32_t> const& spans, int nComponents, int64_t n)
{
    // With N known at compile time the inner loops have a fixed length; N = 0 serves the component
    // counts without a version of their own.
    int const k = N ? N : nComponents;
    for (int32_t span : spans) {
        if (n == 1) {
            for (int32_t i = 0; i < span; ++i, p += k)
                for (int c = 0; c < k; ++c)
                    pSum[c] += p[c];
        } else {
            for (int32_t i = 0; i < span; ++i, p += k)
                for (int c = 0; c < k; ++c)
                    pSum[c] += n * p[c];
        }
        pSum += k;
    }
}

} // namespace

namespace {

// One row added once into the column sums, each source column straight into its column's
// sums (no loop per span).
template <int N>
void AddRowOnce(unsigned char const* p, int64_t* pSum, std::vector<uint32_t> const& sumOfColumn)
{
    for (uint32_t const i : sumOfColumn) {
        int64_t* const q = pSum + i;
        for (int c = 0; c < N; ++c)
            q[c] += p[c];
        p += N;
    }
}

} // namespace

void CImageFilter::Add(int64_t n)
{
    int const nComponents = GetComponents();
    unsigned char const* const p = m_unpacked.data();
    int64_t* const pSum = m_sums.data();
    // The direct path needs exactly one map entry per source column and has no factor n. Other
    // component counts, such as 2, leave the switch and take the general path below.
    if (n == 1 && m_sumOfColumn.size() == size_t(GetWidth())) {
        switch (nComponents) {
        case 1:
            return AddRowOnce<1>(p, pSum, m_sumOfColumn);
        case 3:
            return AddRowOnce<3>(p, pSum, m_sumOfColumn);
        case 4:
            return AddRowOnce<4>(p, pSum, m_sumOfColumn);
        default:
            break;
        }
    }
    switch (nComponents) {
    case 1:
        AddRow<1>(p, pSum, m_columnSpans, nComponents, n);
        break;
    case 3:
        AddRow<3>(p, pSum, m_columnSpans, nComponents, n);
        break;
    case 4:
        AddRow<4>(p, pSum, m_columnSpans, nComponents, n);
        break;
    default:
        AddRow<0>(p, pSum, m_columnSpans, nComponents, n);
        break;
    }
}

uint64_t CImageFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    int const nComponents = GetComponents();
    uint64_t const m = uint64_t(m_nTargetWidth) * uint64_t(nComponents);
    if (!pBuffer || m == 0 || nCount < m)
        return 0;
    // Past the last row the call reports a full row but leaves the buffer as it was.
    if (m_nCurrentRow >= m_nTargetHeight)
        return m;
    // Taken before any row is read. Only if the source had already ended does the whole span
    // repeat one row, which makes the result valid for all later rows.
    bool const bEnded = IsSourceAtEnd();
    // The average of identical rows does not depend on how many there are, so the kept row also
    // fits spans of another height.
    if (bEnded && m_endRow.size() == m) {
        std::memcpy(pBuffer, m_endRow.data(), m);
        ++m_nCurrentRow;
        m_nPosition += static_cast<int64_t>(m);
        return m;
    }
    m_endRow.clear();
    int32_t const r = m_rowSpans[size_t(m_nCurrentRow++)];
    std::fill(m_sums.begin(), m_sums.end(), 0);
    for (int32_t k = 0; k < r; ++k) {
        if (IsSourceAtEnd()) {
            // Nothing more comes: the rest of the span repeats the row as it stands, added
            // in one go instead of row by row.
            Accumulate(r - k);
            break;
        }
        // The qualified call unpacks one source row; a plain OnRead would call this method again.
        CUnpackFilter::OnRead(m_unpacked.data(), m_unpacked.size());
        // The row that came short is still added as it was read.
        Add(1);
    }
    unsigned char* pOut = pBuffer;
    int64_t const* pSum = m_sums.data();
    // Row spans take few values: the reciprocals are made again only when r changes.
    if (r != m_nInverseRows) {
        m_inverses.resize(m_columnSpans.size());
        for (size_t k = 0; k < m_columnSpans.size(); ++k)
            m_inverses[k] = 1.0 / double(int64_t(r) * m_columnSpans[k]);
        m_nInverseRows = r;
    }
    for (size_t k = 0; k < m_columnSpans.size(); ++k) {
        // sum / (r × span) truncated: through the reciprocal, corrected to the exact quotient
        // (an integer division per byte costs more than the averaging itself).
        int64_t const nDivisor = int64_t(r) * m_columnSpans[k];
        double const dInverse = m_inverses[k];
        for (int c = 0; c < nComponents; ++c) {
            int64_t const nSum = pSum[c];
            // The rounded product can miss by one. For a sum of 765 and a divisor of 3, a product
            // just under 255 truncates to 254; as 255 * 3 <= 765, q is raised to 255. A sum is at
            // most 255 times its divisor, so q fits a byte.
            int64_t q = static_cast<int64_t>(double(nSum) * dInverse);
            if (q * nDivisor > nSum)
                --q;
            else if ((q + 1) * nDivisor <= nSum)
                ++q;
            *pOut++ = static_cast<unsigned char>(q);
        }
        pSum += nComponents;
    }
    if (bEnded)
        m_endRow.assign(pBuffer, pBuffer + m);
    m_nPosition += static_cast<int64_t>(m);
    return m;
}

} // namespace RENDOC
