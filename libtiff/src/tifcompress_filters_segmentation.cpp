// The segmentation filter: one layer of a mixed raster content page, row by row, from
// the page's samples, its mask and the per-block colours.
#include <libtiff/tifcompress_filters.h>

#include <algorithm>
#include <vector>

namespace TIFF {

namespace {

// c + (t (C - c) + 50) / 100 in 32-bit arithmetic (the quotient truncated towards
// zero), stored as its low 8 bits.
inline unsigned char Pull(int32_t c, int32_t nColor, int32_t nTolerance)
{
    return static_cast<unsigned char>(c + (nTolerance * (nColor - c) + 50) / 100);
}

// Pull(c, C, t) for every block colour C (rows) and sample c (columns) at one tolerance,
// made once per thread and tolerance: a lookup instead of a division per sample.
unsigned char const* PullTable(int32_t nTolerance)
{
    thread_local std::vector<unsigned char> table;
    thread_local int32_t nMade = -1;
    if (nMade != nTolerance || table.empty()) {
        table.resize(256 * 256);
        for (int32_t C = 0; C < 256; ++C)
            for (int32_t c = 0; c < 256; ++c)
                table[static_cast<size_t>(C * 256 + c)] = Pull(c, C, nTolerance);
        nMade = nTolerance;
    }
    return table.data();
}

// The colour of block k (nPixelSize bytes); black for an index the buffer does not
// hold, so that short colour tables never read past their end.
inline unsigned char const* BlockColor(RUV::CBuffer<unsigned char> const& colors, uint64_t nBlock,
                                       int32_t nPixelSize)
{
    static unsigned char const kNone[3] = {0, 0, 0};
    uint64_t const nOffset = nBlock * static_cast<uint64_t>(nPixelSize);
    if (nOffset + static_cast<uint64_t>(nPixelSize) > colors.size())
        return kNone;
    return colors.data() + nOffset;
}

// COcrHelper::CalculateLuminance, inline where it runs once per pixel.
inline int32_t Luminance(unsigned char const* p)
{
    return (306 * p[0] + 601 * p[1] + 116 * p[2] + 512) >> 10;
}

// The kept side of a layer: pulled towards C where it strays beyond it (above C for
// marks in the foreground, below C for paper in the background).
// pPulls holds the table rows of C's samples.
template <int nPS, bool bForeground>
inline void Kept(unsigned char const* s, unsigned char const* const* pPulls, int32_t nLimit, unsigned char* q)
{
    // Loaded before any store (the output may alias nothing, the compiler cannot know),
    // and chosen without a branch: whether a paper pixel strays is noise.
    unsigned char v[nPS];
    for (int i = 0; i < nPS; ++i)
        v[i] = s[i];
    int32_t const nLuminance = nPS == 3 ? Luminance(v) : static_cast<int32_t>(v[0]);
    bool const bPull = bForeground ? nLuminance > nLimit : nLuminance < nLimit;
    unsigned const nSelect = 0u - static_cast<unsigned>(bPull);
    for (int i = 0; i < nPS; ++i) {
        unsigned const pulled = pPulls[i][v[i]];
        q[i] = static_cast<unsigned char>(v[i] ^ ((v[i] ^ pulled) & nSelect));
    }
}

// Pixels x0 .. x1 - 1 of one row from samples in memory (p at pixel x0), all in one
// block of colour C (nPS bytes): the side the layer paints over takes C, the kept side
// is pulled as above.
template <int nPS, bool bForeground>
void SegmentPixels(unsigned char const* p, unsigned char const* pMask, int32_t x0, int32_t x1,
                   unsigned char const* C, int32_t nTolerance, unsigned char* pOut)
{
    int32_t const nLimit = nPS == 3 ? Luminance(C) : static_cast<int32_t>(C[0]);
    unsigned char const* const pTable = PullTable(nTolerance);
    unsigned char const* pPulls[nPS];
    for (int i = 0; i < nPS; ++i)
        pPulls[i] = pTable + static_cast<size_t>(C[i]) * 256;
    // A mask byte of eight painted pixels (paper in the foreground, marks in the
    // background) is filled at once.
    unsigned char const nPainted = bForeground ? 0xFF : 0x00;
    for (int32_t x = x0; x < x1;) {
        if ((x & 7) == 0 && x + 8 <= x1 && pMask[x >> 3] == nPainted) {
            for (int k = 0; k < 8; ++k, p += nPS, pOut += nPS)
                for (int i = 0; i < nPS; ++i)
                    pOut[i] = C[i];
            x += 8;
            continue;
        }
        bool const bPaper = (pMask[x >> 3] >> (7 - (x & 7))) & 1;
        if (bPaper == bForeground) {
            for (int i = 0; i < nPS; ++i)
                pOut[i] = C[i];
        } else {
            Kept<nPS, bForeground>(p, pPulls, nLimit, pOut);
        }
        ++x;
        p += nPS;
        pOut += nPS;
    }
}

// The same over the filter's input: source bytes past the end read as 255.
template <int nPS, bool bForeground>
void SegmentRun(RUV::CBufferedInputStream* pInput, unsigned char const* pMask, int32_t x0, int32_t x1,
                unsigned char const* C, int32_t nTolerance, unsigned char* pOut)
{
    uint64_t const nBytes = static_cast<uint64_t>(x1 - x0) * nPS;
    if (pInput->GetAvailable() >= nBytes) {
        // The whole run is in the input window.
        unsigned char const* p = pInput->GetReadPointer();
        SegmentPixels<nPS, bForeground>(p, pMask, x0, x1, C, nTolerance, pOut);
        pInput->SetReadPointer(p + nBytes);
        return;
    }
    int32_t const nLimit = nPS == 3 ? Luminance(C) : static_cast<int32_t>(C[0]);
    unsigned char const* const pTable = PullTable(nTolerance);
    unsigned char const* pPulls[nPS];
    for (int i = 0; i < nPS; ++i)
        pPulls[i] = pTable + static_cast<size_t>(C[i]) * 256;
    for (int32_t x = x0; x < x1; ++x, pOut += nPS) {
        bool const bPaper = (pMask[x >> 3] >> (7 - (x & 7))) & 1;
        unsigned char s[nPS];
        for (int i = 0; i < nPS; ++i) {
            int const v = pInput->GetByte();
            s[i] = static_cast<unsigned char>(v < 0 ? 255 : v);
        }
        if (bPaper == bForeground) {
            for (int i = 0; i < nPS; ++i)
                pOut[i] = C[i];
        } else {
            Kept<nPS, bForeground>(s, pPulls, nLimit, pOut);
        }
    }
}

} // namespace

CSegmentationFilter::CSegmentationFilter(RUV::IBasicStream<unsigned char>* pSource,
                                         CSegmentationParameters const& parameters, bool bForeground,
                                         int32_t nQuality, int32_t nCompression)
    : RUV::CBufferedDecodeFilter(pSource, nullptr), m_nWidth(parameters.m_nWidth), m_nHeight(parameters.m_nHeight),
      m_nBitsPerSample(parameters.m_nBitsPerSample), m_nSamplesPerPixel(parameters.m_nSamplesPerPixel),
      m_nBlockSize(parameters.m_nBlockSize), m_markColors(parameters.m_markColors),
      m_paperColors(parameters.m_paperColors), m_pMask(parameters.m_pMask), m_bForeground(bForeground),
      m_nTolerance(GetTolerance(nQuality, nCompression))
{
}

CSegmentationFilter::~CSegmentationFilter() = default;

uint8_t CSegmentationFilter::GetTolerance(int32_t nQuality, int32_t nCompression)
{
    if (nCompression != 6 && nCompression != 7 && nCompression != 34712)
        return 0;
    if (nQuality <= 20)
        return 100;
    // 64-bit and clamped: a quality above 100 pulls nothing rather than wrapping.
    int64_t const nTolerance = 125 - (5 * int64_t{nQuality} + 2) / 4;
    return static_cast<uint8_t>(std::clamp<int64_t>(nTolerance, 0, 100));
}

void CSegmentationFilter::SegmentRow(unsigned char const* pRow, unsigned char const* pMask, int32_t nWidth,
                                     int32_t nPixelSize, int32_t nBlockSize, unsigned char const* pColours,
                                     bool bForeground, uint8_t nTolerance, unsigned char* pOut)
{
    if (nWidth <= 0 || nBlockSize <= 0)
        return;
    auto const pixels = nPixelSize == 3 ? (bForeground ? &SegmentPixels<3, true> : &SegmentPixels<3, false>)
                                        : (bForeground ? &SegmentPixels<1, true> : &SegmentPixels<1, false>);
    int32_t const nPS = nPixelSize == 3 ? 3 : 1;
    for (int32_t x0 = 0; x0 < nWidth; x0 = x0 + std::min(nBlockSize, nWidth - x0), pColours += nPS) {
        int32_t const x1 = x0 + std::min(nBlockSize, nWidth - x0);
        size_t const nAt = static_cast<size_t>(x0) * static_cast<size_t>(nPS);
        pixels(pRow + nAt, pMask, x0, x1, pColours, nTolerance, pOut + nAt);
    }
}

uint64_t CSegmentationFilter::RowSize() const noexcept
{
    if (m_nWidth <= 0)
        return 0;
    return static_cast<uint64_t>(m_nWidth) * static_cast<uint64_t>(PixelSize());
}

bool CSegmentationFilter::OnIsValid() const
{
    return m_nSamplesPerPixel > 0 && m_nBlockSize >= 8 && m_nWidth > 1 && m_nHeight > 1 && !m_markColors.empty() &&
           !m_paperColors.empty() && RUV::IsValidObject(m_pMask.get()) && RUV::CBufferedDecodeFilter::OnIsValid();
}

bool CSegmentationFilter::OnReset()
{
    return RUV::CBufferedDecodeFilter::OnReset();
}

uint64_t CSegmentationFilter::OnGetPreferredBufferSize() const
{
    uint64_t const r = RowSize();
    if (r == 0)
        return 8192;
    uint64_t const n = 8192 / r;
    if (n == 0)
        return r;
    return r * std::min<uint64_t>(static_cast<uint64_t>(std::max(m_nHeight, 1)), n);
}

uint64_t CSegmentationFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    uint64_t const r = RowSize();
    if (!pBuffer || r == 0 || nCount == 0 || nCount % r != 0 || !OnIsValid())
        return 0;
    RUV::CBufferedInputStream* const pInput = GetInput();
    int64_t const nFirst = m_nPosition / static_cast<int64_t>(r);
    int64_t nRows = static_cast<int64_t>(nCount / r);
    nRows = std::min<int64_t>(nRows, m_nHeight - nFirst);
    if (nRows <= 0) {
        m_bEnd = true;
        return 0;
    }
    uint64_t const nMaskRow = (static_cast<uint64_t>(m_nWidth) + 7) / 8;
    uint64_t const nMaskBytes = nMaskRow * static_cast<uint64_t>(nRows);
    m_maskRows.resize(nMaskBytes);
    if (!m_pMask->Seek(static_cast<int64_t>(nMaskRow) * nFirst) ||
        m_pMask->ReadAll(m_maskRows.data(), nMaskBytes) < nMaskBytes)
        return 0;

    int32_t const nPixelSize = PixelSize();
    int32_t const nBlockSize = m_nBlockSize;
    uint64_t const nBlockColumns = (static_cast<uint64_t>(m_nWidth) + static_cast<uint64_t>(nBlockSize) - 1) /
                                   static_cast<uint64_t>(nBlockSize);
    auto const run = nPixelSize == 3 ? (m_bForeground ? &SegmentRun<3, true> : &SegmentRun<3, false>)
                                     : (m_bForeground ? &SegmentRun<1, true> : &SegmentRun<1, false>);
    unsigned char* pOut = pBuffer;
    for (int64_t nRow = 0; nRow < nRows; ++nRow) {
        int64_t const y = nFirst + nRow;
        unsigned char const* const pMask = m_maskRows.data() + nMaskRow * static_cast<uint64_t>(nRow);
        uint64_t const nBlockRow = static_cast<uint64_t>(y / nBlockSize) * nBlockColumns;
        for (uint64_t nBlock = 0; nBlock < nBlockColumns; ++nBlock) {
            int32_t const x0 = static_cast<int32_t>(nBlock) * nBlockSize;
            int32_t const x1 = std::min(m_nWidth, x0 + nBlockSize);
            // The foreground paints the paper with the mark colour, the background the marks
            // with the paper colour.
            unsigned char const* const C = BlockColor(m_bForeground ? m_markColors : m_paperColors,
                                                      nBlockRow + nBlock, nPixelSize);
            run(pInput, pMask, x0, x1, C, m_nTolerance, pOut);
            pOut += static_cast<ptrdiff_t>(x1 - x0) * nPixelSize;
        }
    }
    uint64_t const nDone = r * static_cast<uint64_t>(nRows);
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

} // namespace TIFF
