// Up-sampling ordered dithering of 8-bit gray samples into n x n blocks of 1-bit pixels.
#include <rudadu/pdfacopy/pdfupsampledither.h>

#include <rudadu/colour/pdfcolor.h>

#include <libdoc/doccolorspace.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace PDF {

std::uint8_t const CUpsamplingDitheringFilter::c_aBayer4[4][4] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

std::uint8_t const CUpsamplingDitheringFilter::c_aBayer8[8][8] = {
    {0, 48, 12, 60, 3, 51, 15, 63},  {32, 16, 44, 28, 35, 19, 47, 31}, {8, 56, 4, 52, 11, 59, 7, 55},
    {40, 24, 36, 20, 43, 27, 39, 23}, {2, 50, 14, 62, 1, 49, 13, 61},  {34, 18, 46, 30, 33, 17, 45, 29},
    {10, 58, 6, 54, 9, 57, 5, 53},    {42, 26, 38, 22, 41, 25, 37, 21},
};

CUpsamplingDitheringFilter::CUpsamplingDitheringFilter(RUV::IBasicStream<unsigned char>* pSource,
                                                       CUpsamplingDitheringParameters& parameters)
    : CBufferedDecodeFilter(pSource, nullptr), m_parameters(parameters)
{
    m_n = m_parameters.m_nScale >= 6 ? 8 : 4;
    // The output size in 64 bits: a row or a height beyond 32 bits makes no filter.
    std::int64_t const nOutWidth = std::int64_t(m_parameters.m_nWidth) * m_n;
    std::int64_t const nOutHeight = std::int64_t(m_parameters.m_nHeight) * m_n;
    constexpr std::int64_t nMax = std::numeric_limits<std::int32_t>::max();
    bool const bFits = nOutWidth >= 0 && nOutWidth <= nMax && nOutHeight >= 0 && nOutHeight <= nMax;
    m_parameters.m_nScale = m_n;
    m_parameters.m_nOutputWidth = bFits ? static_cast<std::int32_t>(nOutWidth) : 0;
    m_parameters.m_nOutputHeight = bFits ? static_cast<std::int32_t>(nOutHeight) : 0;
    parameters.m_nScale = m_parameters.m_nScale;
    parameters.m_nOutputWidth = m_parameters.m_nOutputWidth;
    parameters.m_nOutputHeight = m_parameters.m_nOutputHeight;

    auto const* const pSpace = static_cast<DOC::CColorSpace const*>(m_parameters.m_pColorSpace);
    if (bFits && pSpace && pSpace->GetType() == DOC::CColorSpace::eDeviceGray &&
        m_parameters.m_nBitsPerComponent == 8 && m_parameters.m_nWidth > 0) {
        m_nLineSize = static_cast<std::uint64_t>(m_parameters.m_nWidth);
        m_line.resize(m_nLineSize);
        m_nSourceRow = -1;
    }

    // Per block row y and sample v the n pixels of the block row, first pixel in the
    // highest of the n low bits: a pixel is set where the matrix lies below the level
    // of the sample ((v + 8) >> 4 of 16, or (v + 2) >> 2 of 64).
    for (int y = 0; y < m_n; ++y) {
        for (int v = 0; v < 256; ++v) {
            int const t = m_n == 4 ? (v + 8) >> 4 : (v + 2) >> 2;
            unsigned bits = 0;
            for (int c = 0; c < m_n; ++c) {
                int const m = m_n == 4 ? c_aBayer4[y][c] : c_aBayer8[y][c];
                bits = (bits << 1) | (m < t ? 1u : 0u);
            }
            m_aPattern[y][v] = static_cast<std::uint8_t>(bits);
        }
    }
}

CUpsamplingDitheringFilter::~CUpsamplingDitheringFilter() = default;

bool CUpsamplingDitheringFilter::OnIsValid() const
{
    return m_nLineSize != 0 && CBufferedDecodeFilter::OnIsValid();
}

bool CUpsamplingDitheringFilter::OnReset()
{
    m_nSourceRow = -1;
    return CBufferedDecodeFilter::OnReset();
}

std::uint64_t CUpsamplingDitheringFilter::OnGetPreferredBufferSize() const
{
    std::uint64_t const nRow = RowBytes();
    if (nRow == 0)
        return CBufferedDecodeFilter::OnGetPreferredBufferSize();
    std::uint64_t const k = 8192 / nRow;
    if (k == 0)
        return nRow;
    // Without a height every whole row that fits.
    std::uint64_t const nRows =
        m_parameters.m_nOutputHeight > 0 ? std::min<std::uint64_t>(k, std::uint64_t(m_parameters.m_nOutputHeight)) : k;
    return std::max<std::uint64_t>(nRows, 1) * nRow;
}

std::uint64_t CUpsamplingDitheringFilter::OnRead(unsigned char* pBuffer, std::uint64_t nCount)
{
    if (!pBuffer || m_bEnd || m_nLineSize == 0)
        return 0;
    RUV::CBufferedInputStream* const pInput = GetInput();
    if (!pInput)
        return 0;
    std::uint64_t const nRow = RowBytes();
    if (nCount < nRow)
        return 0;
    std::int64_t r = m_nPosition / static_cast<std::int64_t>(nRow);
    std::int64_t const nHeight = m_parameters.m_nOutputHeight;
    unsigned char* const pLine = m_line.data();
    std::uint64_t const nWidth = m_nLineSize;
    std::uint64_t nDone = 0;
    while (nCount - nDone >= nRow) {
        // The rows of the given height only: what the source holds beyond them is no image.
        if (nHeight > 0 && r >= nHeight) {
            m_bEnd = true;
            break;
        }
        std::int64_t const s = r / m_n;
        if (s != m_nSourceRow) {
            std::uint64_t const nRead = pInput->Read(pLine, nWidth);
            if (nRead == 0) {
                m_bEnd = true;
                break;
            }
            // A short last row is dark where the source ends.
            if (nRead < nWidth)
                std::memset(pLine + nRead, 0, nWidth - nRead);
            ++m_nSourceRow;
        }
        std::uint8_t const* const pPattern = m_aPattern[r % m_n];
        unsigned char* pOut = pBuffer + nDone;
        if (m_n == 8) {
            for (std::uint64_t i = 0; i < nWidth; ++i)
                pOut[i] = pPattern[pLine[i]];
        } else {
            std::uint64_t const nPairs = nWidth / 2;
            for (std::uint64_t i = 0; i < nPairs; ++i)
                pOut[i] = static_cast<unsigned char>((pPattern[pLine[2 * i]] << 4) | pPattern[pLine[2 * i + 1]]);
            // A partial last byte keeps its pixels in its high bits.
            if (nWidth & 1)
                pOut[nPairs] = static_cast<unsigned char>(pPattern[pLine[nWidth - 1]] << 4);
        }
        nDone += nRow;
        ++r;
    }
    m_nPosition += static_cast<std::int64_t>(nDone);
    return nDone;
}

} // namespace PDF
