// The Netpbm codec: PBM, PGM and PPM in their plain and raw forms.
#include <rudadu/image/pdfcodecformats.h>

#include "pdfcodecsamples.h"

#include <duzuru/core/ruvbufferedstream.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace PDF {

namespace {

// Appends samples of a fixed depth, most significant bit first, rows padded to bytes.
class CBitWriter {
public:
    CBitWriter(std::vector<unsigned char>& out, int nBits) : m_out(out), m_nBits(nBits) {}

    void Put(uint32_t nValue)
    {
        if (m_nBits == 8) {
            m_out.push_back(static_cast<unsigned char>(nValue));
            return;
        }
        if (m_nBits == 16) {
            m_out.push_back(static_cast<unsigned char>(nValue >> 8));
            m_out.push_back(static_cast<unsigned char>(nValue));
            return;
        }
        m_nAccumulator = (m_nAccumulator << m_nBits) | (nValue & ((1u << m_nBits) - 1u));
        m_nFilled += m_nBits;
        while (m_nFilled >= 8) {
            m_nFilled -= 8;
            m_out.push_back(static_cast<unsigned char>(m_nAccumulator >> m_nFilled));
        }
    }
    // Ends a row: pads the last byte with zero bits.
    void EndRow()
    {
        if (m_nFilled > 0)
            m_out.push_back(static_cast<unsigned char>(m_nAccumulator << (8 - m_nFilled)));
        m_nFilled = 0;
        m_nAccumulator = 0;
    }

private:
    std::vector<unsigned char>& m_out;
    int m_nBits;
    uint32_t m_nAccumulator = 0;
    int m_nFilled = 0;
};

// The depth that holds samples up to the maximum value: 1, 2, 4, 8 or 16 bits; 0 for a
// maximum outside 1 to 65535.
int DepthOf(uint32_t nMaxValue)
{
    if (nMaxValue == 0 || nMaxValue > 65535)
        return 0;
    for (int nBits : {1, 2, 4, 8, 16})
        if (nMaxValue <= (1u << nBits) - 1u)
            return nBits;
    return 0;
}

// Parses a whole token as a decimal number of at most 31 bits.
bool ParseNumber(char const* sz, int32_t& nValue)
{
    if (!sz[0])
        return false;
    errno = 0;
    char* pEnd = nullptr;
    long const n = std::strtol(sz, &pEnd, 10);
    if (errno != 0 || n < 0 || n > INT32_MAX)
        return false;
    nValue = static_cast<int32_t>(n);
    return true;
}

// The file's bits say 1 = black; the page is gray with 0 = black.
void InvertBits(unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(~p[i]);
}

} // namespace

CCodecPBM::~CCodecPBM()
{
    m_page.clear();
    m_pStream = nullptr;
}

bool CCodecPBM::GetToken()
{
    RUV::CBufferedInputStream* const pIn = m_pStream;
    int c = pIn->GetByte();
    for (;;) {
        while (c >= 0 && c <= 32)
            c = pIn->GetByte();
        if (c != '#')
            break;
        while (c >= 32)
            c = pIn->GetByte();
    }
    if (c < 0)
        return false;
    size_t n = 0;
    while (c > 32) {
        if (n < 19)
            m_szToken[n++] = static_cast<char>(c);
        c = pIn->GetByte();
    }
    m_szToken[n] = 0;
    // The byte that ended the token has been consumed: the raster of a raw file starts
    // right after it.
    return true;
}

int CCodecPBM::GetBitDigit()
{
    RUV::CBufferedInputStream* const pIn = m_pStream;
    for (;;) {
        int c = pIn->GetByte();
        while (c >= 0 && c <= 32)
            c = pIn->GetByte();
        if (c == '#') {
            while (c >= 32)
                c = pIn->GetByte();
            continue;
        }
        if (c == '0' || c == '1')
            return c - '0';
        return -1;
    }
}

bool CCodecPBM::OnCanOpen(RUV::CBufferedInputStream* pStream)
{
    m_pStream = pStream;
    if (!m_pStream || !m_pStream->Reset() || !GetToken())
        return false;
    return m_szToken[0] == 'P' && m_szToken[1] >= '1' && m_szToken[1] <= '6';
}

bool CCodecPBM::OnOpen(RUV::CBufferedInputStream* pStream)
{
    if (!OnCanOpen(pStream))
        return false;
    m_nPageCount = 1;
    return true;
}

bool CCodecPBM::OnSetPage(int nPage)
{
    if (nPage == m_iCurrentPage && m_bPage)
        return true;
    ResetPageDescription();
    m_page.clear();
    m_nRows = 0;
    m_bPage = false;
    if (!m_pStream || !m_pStream->Reset() || !GetToken())
        return false;
    if (m_szToken[0] != 'P' || m_szToken[1] < '1' || m_szToken[1] > '6')
        return false;
    int const nMagic = m_szToken[1] - '0';
    bool const bBitmap = nMagic == 1 || nMagic == 4;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    if (!GetToken() || !ParseNumber(m_szToken, nWidth) || !GetToken() || !ParseNumber(m_szToken, nHeight))
        return false;
    if (nWidth <= 0 || nHeight <= 0)
        return false;
    int32_t nMaxValue = 1;
    if (!bBitmap && (!GetToken() || !ParseNumber(m_szToken, nMaxValue)))
        return false;
    int const nBits = DepthOf(static_cast<uint32_t>(nMaxValue));
    if (nBits == 0)
        return false;
    int const nComponents = nMagic == 3 || nMagic == 6 ? 3 : 1;
    size_t nRowBytes = 0;
    uint64_t nPageBytes = 0;
    if (!codec::RowBytes(nWidth, nComponents, nBits, nRowBytes) ||
        !codec::FitsProduct(nRowBytes, static_cast<uint64_t>(nHeight), INT64_MAX, nPageBytes))
        return false;
    // The raster kept grows only with the data present, but every row is delivered
    // whole: one row must fit the budget.
    if (!FitsImageMemoryBudget(nRowBytes))
        return false;
    m_eColorSpace = nComponents == 3 ? eColorSpaceRGB : eColorSpaceGray;
    m_nComponentsPerPixel = nComponents;
    m_nBitsPerComponent = nBits;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_dXDPI = m_dDefaultResolution;
    m_dYDPI = m_dDefaultResolution;
    m_nRawBytesPerRow = 0;
    m_nBytesPerRow = nRowBytes;
    // The raster grows with the data; memory that runs out refuses the page.
    bool bRead = false;
    try {
        bRead = ReadRaster(nMagic, static_cast<uint32_t>(nMaxValue));
    } catch (std::bad_alloc const&) {
        bRead = false;
    }
    if (!bRead) {
        m_page.clear();
        m_page.shrink_to_fit();
        m_nRows = 0;
        return false;
    }
    m_bPage = true;
    return true;
}

bool CCodecPBM::ReadRaster(int nMagic, uint32_t nMaxValue)
{
    RUV::CBufferedInputStream* const pIn = m_pStream;
    int const nBits = m_nBitsPerComponent;
    uint64_t const nSamplesPerRow = static_cast<uint64_t>(m_nWidth) * static_cast<uint64_t>(m_nComponentsPerPixel);
    uint64_t const nHeight = static_cast<uint64_t>(m_nHeight);
    uint32_t const nTargetMax = (1u << nBits) - 1u;
    bool const bRescale = nMaxValue != nTargetMax;
    // The buffer grows with the data that arrives, so a header that announces more than
    // the file holds costs no more memory than the file. What is known of the length
    // limits the first reservation.
    int64_t const nLength = pIn->GetLength();
    uint64_t const nLeft = nLength >= 0 && nLength > pIn->Tell() ? static_cast<uint64_t>(nLength - pIn->Tell()) : 0;
    uint64_t const nWanted = static_cast<uint64_t>(m_nBytesPerRow) * nHeight;
    m_page.reserve(static_cast<size_t>(std::min<uint64_t>(nWanted, nLeft * 2 + 64)));

    if (nMagic == 1) {
        CBitWriter writer(m_page, 1);
        for (uint64_t y = 0; y < nHeight; ++y) {
            for (uint64_t x = 0; x < nSamplesPerRow; ++x) {
                int const nBit = GetBitDigit();
                if (nBit < 0)
                    return false;
                writer.Put(static_cast<uint32_t>(nBit ^ 1));
            }
            writer.EndRow();
            ++m_nRows;
        }
        return true;
    }
    if (nMagic == 2 || nMagic == 3) {
        CBitWriter writer(m_page, nBits);
        for (uint64_t y = 0; y < nHeight; ++y) {
            for (uint64_t x = 0; x < nSamplesPerRow; ++x) {
                int32_t nValue = 0;
                if (!GetToken() || !ParseNumber(m_szToken, nValue))
                    return false;
                uint32_t v = std::min(static_cast<uint32_t>(nValue), nMaxValue);
                if (bRescale)
                    v = (v * nTargetMax + nMaxValue / 2) / nMaxValue;
                writer.Put(v);
            }
            writer.EndRow();
            ++m_nRows;
        }
        return true;
    }

    // Raw forms: bitmaps and samples of 8 or 16 bits at their maximum come as they are
    // kept; others are read sample by sample (one byte, or two high byte first beyond 255).
    bool const bDirect = nMagic == 4 || (!bRescale && (nBits == 8 || nBits == 16));
    if (bDirect) {
        constexpr uint64_t kChunk = 1u << 20;
        uint64_t nGot = 0;
        while (nGot < nWanted) {
            uint64_t const nAsk = std::min(kChunk, nWanted - nGot);
            m_page.resize(static_cast<size_t>(nGot + nAsk));
            uint64_t const nRead = pIn->ReadAll(m_page.data() + nGot, nAsk);
            nGot += nRead;
            if (nRead < nAsk)
                break;
        }
        m_page.resize(static_cast<size_t>(nGot));
        m_nRows = static_cast<size_t>(nGot / m_nBytesPerRow);
        if (nMagic == 4) {
            InvertBits(m_page.data(), m_page.size());
            int const nPad = static_cast<int>(m_nBytesPerRow * 8 - nSamplesPerRow);
            unsigned char const nLastMask = static_cast<unsigned char>(0xFFu << nPad);
            for (size_t y = 0; y < m_nRows; ++y)
                m_page[(y + 1) * m_nBytesPerRow - 1] &= nLastMask;
        }
        return true;
    }
    CBitWriter writer(m_page, nBits);
    bool const bTwoBytes = nMaxValue > 255;
    for (uint64_t y = 0; y < nHeight; ++y) {
        for (uint64_t x = 0; x < nSamplesPerRow; ++x) {
            int v = pIn->GetByte();
            if (bTwoBytes && v >= 0) {
                int const nLow = pIn->GetByte();
                v = nLow < 0 ? -1 : (v << 8) | nLow;
            }
            if (v < 0)
                return true; // short raster: the rows read so far stand
            uint32_t nValue = std::min(static_cast<uint32_t>(v), nMaxValue);
            if (bRescale)
                nValue = (nValue * nTargetMax + nMaxValue / 2) / nMaxValue;
            writer.Put(nValue);
        }
        writer.EndRow();
        ++m_nRows;
    }
    return true;
}

bool CCodecPBM::OnDecode(int nRow, unsigned char* pRow)
{
    if (!m_bPage || !IsRowInPage(nRow))
        return false;
    size_t const nOffset = static_cast<size_t>(nRow) * m_nBytesPerRow;
    if (static_cast<size_t>(nRow) >= m_nRows) {
        // Beyond the end of a short raster: what arrived of the row, zeros after it.
        size_t const nHave = m_page.size() > nOffset ? std::min(m_page.size() - nOffset, m_nBytesPerRow) : 0;
        if (nHave)
            std::memcpy(pRow, m_page.data() + nOffset, nHave);
        std::memset(pRow + nHave, 0, m_nBytesPerRow - nHave);
        return false;
    }
    std::memcpy(pRow, m_page.data() + nOffset, m_nBytesPerRow);
    return true;
}

bool CCodecPBM::OnCreate(RUV::CBufferedOutputStream* /*pStream*/)
{
    return true;
}

namespace {

// The magic number written for a page, or 0 when the format has none for it.
int WriteMagic(TPDFColorSpace eColorSpace, int32_t nBits, int32_t nComponents)
{
    if (eColorSpace == eColorSpaceGray && nComponents == 1)
        return nBits == 1 ? 4 : nBits == 8 || nBits == 16 ? 5 : 0;
    if (eColorSpace == eColorSpaceRGB && nComponents == 3)
        return nBits == 8 || nBits == 16 ? 6 : 0;
    return 0;
}

} // namespace

bool CCodecPBM::OnBeginPage()
{
    if (m_nPageCount > 0 || m_bPage)
        return false;
    // Refused before any row is taken rather than after the last.
    if (!WriteMagic(m_eColorSpace, m_nBitsPerComponent, m_nComponentsPerPixel) || m_nWidth <= 0 || m_nHeight <= 0)
        return false;
    size_t nRowBytes = 0;
    uint64_t nPage = 0;
    if (!codec::RowBytes(m_nWidth, m_nComponentsPerPixel, m_nBitsPerComponent, nRowBytes) ||
        !codec::FitsProduct(nRowBytes, static_cast<uint64_t>(m_nHeight), SIZE_MAX / 2, nPage))
        return false;
    m_nRawBytesPerRow = 0;
    m_nBytesPerRow = nRowBytes;
    m_page.clear();
    m_nWritten = 0;
    m_bHeader = false;
    m_bWriteOk = true;
    m_bPage = true;
    return true;
}

bool CCodecPBM::WriteHeader()
{
    if (m_bHeader)
        return true;
    m_bHeader = true;
    int const nMagic = WriteMagic(m_eColorSpace, m_nBitsPerComponent, m_nComponentsPerPixel);
    RUV::CBufferedOutputStream* const pOut = m_pOutput;
    bool bOk = nMagic != 0 && pOut->FormatString("P%d\n", nMagic);
    bOk = pOut->WriteString("# ") && pOut->WriteString(GetProducerAddress()) && pOut->WriteString("\n") && bOk;
    bOk = pOut->FormatString("%d %d\n", m_nWidth, m_nHeight) && bOk;
    if (nMagic != 4)
        bOk = pOut->FormatString("%d\n", static_cast<int>((1u << m_nBitsPerComponent) - 1u)) && bOk;
    if (!bOk)
        m_bWriteOk = false;
    return bOk;
}

bool CCodecPBM::WriteRow(unsigned char const* pRow)
{
    RUV::CBufferedOutputStream* const pOut = m_pOutput;
    bool bOk = true;
    if (WriteMagic(m_eColorSpace, m_nBitsPerComponent, m_nComponentsPerPixel) == 4) {
        // Back to 1 = black; the padding bits of each row stay 0.
        int const nPad = static_cast<int>(m_nBytesPerRow * 8 - static_cast<size_t>(m_nWidth));
        unsigned char const nLastMask = static_cast<unsigned char>(0xFFu << nPad);
        std::vector<unsigned char> row(pRow, pRow + m_nBytesPerRow);
        InvertBits(row.data(), row.size());
        row.back() &= nLastMask;
        bOk = pOut->WriteAll(row.data(), row.size());
    } else {
        bOk = pOut->WriteAll(pRow, m_nBytesPerRow);
    }
    if (!bOk)
        m_bWriteOk = false;
    return bOk;
}

bool CCodecPBM::OnEncode(int nRow, unsigned char const* pRow)
{
    if (!m_bPage || !IsRowInPage(nRow) || m_pOutput == nullptr)
        return false;
    if (m_page.empty() && nRow == m_nWritten) {
        bool const bOk = WriteHeader() && WriteRow(pRow);
        ++m_nWritten;
        return bOk;
    }
    // Rows already in the file cannot change any more.
    if (nRow < m_nWritten)
        return false;
    if (m_page.empty() &&
        !codec::Allocate(m_page, m_nBytesPerRow * static_cast<size_t>(m_nHeight - m_nWritten)))
        return false;
    std::memcpy(m_page.data() + static_cast<size_t>(nRow - m_nWritten) * m_nBytesPerRow, pRow, m_nBytesPerRow);
    return true;
}

bool CCodecPBM::OnEndPage()
{
    if (!m_bPage || !m_pOutput)
        return false;
    bool bOk = WriteHeader();
    // The rows held, and rows never given as zeros.
    std::vector<unsigned char> zeros;
    for (int32_t y = m_nWritten; y < m_nHeight && bOk; ++y) {
        unsigned char const* pRow = nullptr;
        if (!m_page.empty()) {
            pRow = m_page.data() + static_cast<size_t>(y - m_nWritten) * m_nBytesPerRow;
        } else {
            if (zeros.empty())
                zeros.assign(m_nBytesPerRow, 0);
            pRow = zeros.data();
        }
        bOk = WriteRow(pRow);
    }
    m_nWritten = m_nHeight;
    m_page.clear();
    m_page.shrink_to_fit();
    m_bPage = false;
    return bOk && m_bWriteOk;
}

bool CCodecPBM::OnClose()
{
    m_page.clear();
    m_page.shrink_to_fit();
    m_bPage = false;
    m_nRows = 0;
    return false;
}

char const* CCodecPBM::OnGetName() const
{
    return "PBM";
}

CCodec::TStream* CCodecPBM::OnGetCompressedStream()
{
    return nullptr;
}

bool CCodecPBM::OnIsXRay()
{
    return false;
}

} // namespace PDF
