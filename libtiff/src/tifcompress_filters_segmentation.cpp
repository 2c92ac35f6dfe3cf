// The segmentation filter: one layer of a mixed raster content page, row by row, from
// the page's samples, its mask and the per-block colours.
#include <libtiff/tifcompress_filters.h>

#include <libtiff/tifocrhelper.h>

#include <algorithm>

namespace TIFF {

namespace {

// c + (t (C - c) + 50) / 100 in 32-bit arithmetic (the quotient truncated towards
// zero), stored as its low 8 bits.
inline unsigned char Pull(int32_t c, int32_t nColor, int32_t nTolerance)
{
    return static_cast<unsigned char>(c + (nTolerance * (nColor - c) + 50) / 100);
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
    int32_t const nTolerance = m_nTolerance;
    uint64_t const nBlockColumns = (static_cast<uint64_t>(m_nWidth) + static_cast<uint64_t>(m_nBlockSize) - 1) /
                                   static_cast<uint64_t>(m_nBlockSize);
    // The source pixel, read only where it is kept; past the end of the source it is white.
    unsigned char s[3];
    auto const readPixel = [&]() {
        for (int32_t i = 0; i < nPixelSize; ++i) {
            int const v = pInput->GetByte();
            s[i] = static_cast<unsigned char>(v < 0 ? 255 : v);
        }
    };
    auto const skipPixel = [&]() {
        for (int32_t i = 0; i < nPixelSize; ++i)
            pInput->GetByte();
    };

    unsigned char* pOut = pBuffer;
    for (int64_t nRow = 0; nRow < nRows; ++nRow) {
        int64_t const y = nFirst + nRow;
        unsigned char const* const pMask = m_maskRows.data() + nMaskRow * static_cast<uint64_t>(nRow);
        uint64_t const nBlockRow = static_cast<uint64_t>(y / m_nBlockSize) * nBlockColumns;
        for (int32_t x = 0; x < m_nWidth; ++x, pOut += nPixelSize) {
            uint64_t const k = static_cast<uint64_t>(x / m_nBlockSize) + nBlockRow;
            unsigned char const* const M = BlockColor(m_markColors, k, nPixelSize);
            unsigned char const* const P = BlockColor(m_paperColors, k, nPixelSize);
            bool const bPaper = (pMask[x >> 3] >> (7 - (x & 7))) & 1;
            // The side this layer paints over takes the block colour of the other side.
            if (bPaper == m_bForeground) {
                skipPixel();
                std::copy(m_bForeground ? M : P, (m_bForeground ? M : P) + nPixelSize, pOut);
                continue;
            }
            readPixel();
            bool bPull;
            if (nPixelSize == 3) {
                int32_t const L = COcrHelper::CalculateLuminance(s);
                bPull = m_bForeground ? L > COcrHelper::CalculateLuminance(M) : L < COcrHelper::CalculateLuminance(P);
            } else {
                bPull = m_bForeground ? s[0] > M[0] : s[0] < P[0];
            }
            unsigned char const* const C = m_bForeground ? M : P;
            for (int32_t i = 0; i < nPixelSize; ++i)
                pOut[i] = bPull ? Pull(s[i], C[i], nTolerance) : s[i];
        }
    }
    uint64_t const nDone = r * static_cast<uint64_t>(nRows);
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

} // namespace TIFF
