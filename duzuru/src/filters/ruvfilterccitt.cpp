#include <duzuru/filters/ruvfilterccitt.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/filters/ruvfaxtables.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace RUV {

namespace {

constexpr uint32_t kLineTooLong = 0x80300009u;
constexpr uint32_t kExtension1D = 0x8030000Au;
constexpr uint32_t kInvalid1D = 0x8030000Bu;
constexpr uint32_t kExtension2D = 0x8030000Cu;
constexpr uint32_t kInvalid2D = 0x8030000Du;
constexpr uint32_t kWriteFailed = 0x80300061u;

// The code that enters uncompressed mode: 000000001111 in rows, 0000001111 in modes.
constexpr uint32_t kUncompressed1D = 0x00F;
constexpr uint32_t kUncompressed2D = 0x00F;
// K from which only the first two rows carry a tag bit.
constexpr int32_t kTagTwoRowsK = 1100;

// Sets the pixels [nStart, nEnd) of a packed row to 1 or 0.
void SetPixels(unsigned char* pRow, int64_t nStart, int64_t nEnd, bool bOne) noexcept
{
    if (nStart >= nEnd)
        return;
    int64_t const nFirst = nStart >> 3;
    int64_t const nLast = (nEnd - 1) >> 3;
    unsigned const nFirstMask = 0xFFu >> (nStart & 7);
    unsigned const nLastMask = (0xFFu << (7 - ((nEnd - 1) & 7))) & 0xFFu;
    auto apply = [&](int64_t i, unsigned nMask) {
        pRow[i] = static_cast<unsigned char>(bOne ? (pRow[i] | nMask) : (pRow[i] & ~nMask));
    };
    if (nFirst == nLast) {
        apply(nFirst, nFirstMask & nLastMask);
        return;
    }
    apply(nFirst, nFirstMask);
    if (nLast > nFirst + 1)
        std::memset(pRow + nFirst + 1, bOne ? 0xFF : 0x00, static_cast<size_t>(nLast - nFirst - 1));
    apply(nLast, nLastMask);
}

// The helpers of a row's loop are inlined so that its bit buffer stays in registers.
#define RUV_FAX_INLINE __attribute__((always_inline))
#define RUV_FAX_NOINLINE __attribute__((noinline))
#if defined(__clang__)
#define RUV_FAX_UNPREDICTABLE(x) __builtin_unpredictable(x)
#else
#define RUV_FAX_UNPREDICTABLE(x) __builtin_expect_with_probability(!!(x), 1, 0.5)
#endif

bool ColumnsUsable(int32_t nColumns) noexcept
{
    return nColumns > 0 && nColumns <= CCCITTFaxDecodeFilter::kMaxColumns;
}

} // namespace

// --- Decoder ---------------------------------------------------------------------------

CCCITTFaxDecodeFilter::CCCITTFaxDecodeFilter(IBasicStream<unsigned char>* pSource, CCCITTParameters* pParameters,
                                             IErrorContext* pErrorContext)
    : CBufferedDecodeFilter(pSource, pErrorContext)
{
    if (!GetInput())
        return;
    if (pParameters) {
        CCCITTParameters& p = *pParameters;
        if (p.m_nK < 0) {
            p.m_nDamagedRowsBeforeError = 0;
            p.m_bFillBits = false;
            p.m_bEndOfLine = false;
        } else if (!p.m_bEndOfLine) {
            p.m_nDamagedRowsBeforeError = 0;
        }
        if (p.m_bEndOfBlock)
            p.m_nRows = 0;
        m_Parameters = p;
        if (p.m_nColumns == 0 && p.m_nK >= kTagTwoRowsK) {
            p.m_nColumns = DetectWidth();
            m_Parameters.m_nColumns = p.m_nColumns;
        }
    }
    if (!ColumnsUsable(m_Parameters.m_nColumns)) {
        RUV_LOG_WARN("CCITT fax data with {} columns refused.", m_Parameters.m_nColumns);
        return;
    }
    if (m_Parameters.m_nRows < 0)
        m_Parameters.m_nRows = 0;
    m_nRowBytes = (static_cast<uint64_t>(m_Parameters.m_nColumns) + 7) / 8;
    size_t const nRuns = static_cast<size_t>(m_Parameters.m_nColumns) + 2;
    m_aReferenceRuns.assign(nRuns, 0);
    m_aCodingRuns.assign(nRuns, 0);
    m_aChanges.assign(nRuns + 3, 0);
    m_aRowWords.assign((static_cast<size_t>(m_Parameters.m_nColumns) + 63) / 64, 0);
    StartLines();
    m_bValid = true;
}

CCCITTFaxDecodeFilter::~CCCITTFaxDecodeFilter() = default;

void CCCITTFaxDecodeFilter::StartLines()
{
    m_nBitBuffer = 0;
    m_nBitCount = 0;
    m_bInputEnd = false;
    m_aReferenceRuns[0] = m_Parameters.m_nColumns;
    m_nReferenceRunCount = 1;
    m_nCodingRunCount = 0;
    m_nRowCount = 0;
    m_nDamagedRows = 0;
}

bool CCCITTFaxDecodeFilter::OnIsValid() const
{
    return m_bValid && CBufferedDecodeFilter::OnIsValid();
}

int64_t CCCITTFaxDecodeFilter::OnGetLength() const
{
    if (m_Parameters.m_nRows == 0)
        return -1;
    return static_cast<int64_t>(m_nRowBytes) * m_Parameters.m_nRows;
}

bool CCCITTFaxDecodeFilter::OnReset()
{
    if (m_bValid)
        StartLines();
    return CBufferedDecodeFilter::OnReset();
}

uint64_t CCCITTFaxDecodeFilter::OnGetPreferredBufferSize() const
{
    if (!OnIsValid())
        return 0;
    if (m_nRowBytes > 8192)
        return m_nRowBytes;
    uint64_t nRows = 8192 / m_nRowBytes;
    if (m_Parameters.m_nRows != 0)
        nRows = std::min<uint64_t>(nRows, static_cast<uint64_t>(m_Parameters.m_nRows));
    return m_nRowBytes * nRows;
}

void CCCITTFaxDecodeFilter::Report(uint32_t nCode)
{
    if (!m_bValid)
        return; // width detection: the data is read again
    IErrorContext::ReportError(m_pErrorContext, new CError(nCode));
}

bool CCCITTFaxDecodeFilter::Refill(int n)
{
    while (m_nBitCount < n) {
        if (m_bInputEnd)
            return false;
        int nByte = GetInput()->GetByte();
        if (nByte < 0) {
            m_bInputEnd = true;
            return false;
        }
        if (m_Parameters.m_bReverseBits)
            nByte = g_swapbits[static_cast<size_t>(nByte)];
        m_nBitBuffer |= static_cast<uint32_t>(nByte) << (24 - m_nBitCount);
        m_nBitCount += 8;
    }
    return true;
}

void CCCITTFaxDecodeFilter::Drop(int n) noexcept
{
    if (n >= m_nBitCount) {
        m_nBitBuffer = 0;
        m_nBitCount = 0;
        return;
    }
    m_nBitBuffer <<= n;
    m_nBitCount -= n;
}

bool CCCITTFaxDecodeFilter::IsEOLAhead()
{
    Need(12);
    return (Peek(12) >> 1) == 0;
}

void CCCITTFaxDecodeFilter::DropToEOL()
{
    for (;;) {
        Need(12);
        if ((Peek(12) >> 1) == 0 || m_nBitCount == 0)
            return;
        Drop(1);
    }
}

int32_t CCCITTFaxDecodeFilter::DecodeRun(bool bWhite)
{
    // Runs saturate just past any usable width, so that make-up chains cannot overflow
    // and AddRun still sees the run as too long.
    constexpr int64_t kCap = static_cast<int64_t>(kMaxColumns) + 1;
    int64_t nSum = 0;
    for (;;) {
        int const nWidth = bWhite ? T4::kWhiteBits : T4::kBlackBits;
        Need(nWidth);
        T4::SEntry const e = bWhite ? T4::g_White[Peek(nWidth)] : T4::g_Black[Peek(nWidth)];
        if (e.m_nKind == T4::eEOLPrefix)
            return -1;
        if (e.m_nKind == T4::eNoCode)
            return DamagedRun();
        if (e.m_nLength > m_nBitCount)
            return -1;
        Drop(e.m_nLength);
        nSum = std::min(nSum + e.m_nValue, kCap);
        if (e.m_nKind == T4::eTermWhite || e.m_nKind == T4::eTermBlack)
            return static_cast<int32_t>(nSum);
    }
}

int32_t CCCITTFaxDecodeFilter::DamagedRun()
{
    Need(12);
    if (m_nBitCount >= 12 && Peek(12) == kUncompressed1D) {
        Drop(12);
        return -2;
    }
    uint32_t const nCode = (Peek(9) == 1) ? kExtension1D : kInvalid1D;
    if (m_nDamagedRows == m_Parameters.m_nDamagedRowsBeforeError)
        Report(nCode);
    if (m_nDamagedRows < INT32_MAX)
        ++m_nDamagedRows;
    DropToEOL();
    return -1;
}

[[gnu::always_inline]] inline void CCCITTFaxDecodeFilter::AddRunTo(int32_t& nRuns, int32_t& a0, int64_t nRun)
{
    int64_t const nRoom = static_cast<int64_t>(m_Parameters.m_nColumns) - a0;
    if (nRun > nRoom) [[unlikely]] {
        Report(kLineTooLong);
        nRun = std::max<int64_t>(nRoom, 0);
    }
    int32_t const n = static_cast<int32_t>(nRun);
    int32_t* const pRuns = m_aCodingRuns.data();
    if (nRuns > 0 && pRuns[nRuns - 1] == 0) {
        if (nRuns == 1) {
            if (n == 0)
                nRuns = 0;
            else
                pRuns[nRuns++] = n;
        } else {
            pRuns[nRuns - 2] += n;
            --nRuns;
        }
    } else if (nRuns <= m_Parameters.m_nColumns) {
        pRuns[nRuns++] = n;
    }
    a0 += n;
}

void CCCITTFaxDecodeFilter::AddRun(int32_t& a0, int64_t nRun)
{
    AddRunTo(m_nCodingRunCount, a0, nRun);
}

void CCCITTFaxDecodeFilter::AddPixels(int32_t& a0, bool bWhite, int64_t nCount)
{
    bool const bNextWhite = (m_nCodingRunCount & 1) == 0;
    if (bNextWhite != bWhite)
        AddRun(a0, 0);
    AddRun(a0, nCount);
}

bool CCCITTFaxDecodeFilter::BeginRow(bool& bTwoDimensional)
{
    CCCITTParameters const& p = m_Parameters;
    if (p.m_bEncodedByteAlign && !p.m_bEndOfLine)
        DropToByte();
    Need(12);
    if ((Peek(12) >> 1) == 0) {
        // Fill bits may precede the EOL: zeros up to its 1.
        for (;;) {
            if (!Need(12)) {
                if (p.m_bEndOfLine) {
                    m_bEnd = true;
                    return false;
                }
                break;
            }
            uint32_t const v = Peek(12);
            if (v == 1) {
                Drop(12);
                if (p.m_bEndOfLine) {
                    // Two EOLs in a row end the data; a last short row may follow one.
                    if (Need(12) && Peek(12) == 1) {
                        m_bEnd = true;
                        return false;
                    }
                }
                break;
            }
            if ((v >> 1) != 0)
                break;
            Drop(1);
        }
    }
    if (p.m_nK < 0) {
        bTwoDimensional = true;
    } else if (p.m_nK == 0) {
        bTwoDimensional = false;
    } else if (p.m_nK >= kTagTwoRowsK && m_nRowCount >= 2) {
        bTwoDimensional = true;
    } else {
        if (!Need(1)) {
            m_bEnd = true;
            return false;
        }
        bTwoDimensional = Peek(1) == 0;
        Drop(1);
    }
    return true;
}

void CCCITTFaxDecodeFilter::DecodeRow1D(int32_t& a0)
{
    bool bWhite = true;
    int32_t const nColumns = m_Parameters.m_nColumns;
    while (a0 < nColumns) {
        int32_t const nRun = DecodeRun(bWhite);
        if (nRun >= 0) {
            AddPixels(a0, bWhite, nRun);
            bWhite = !bWhite;
        } else if (nRun == -2) {
            if (!DecodeUncompressed(a0, false, bWhite))
                return;
        } else {
            return;
        }
    }
}

bool CCCITTFaxDecodeFilter::DecodeUncompressed(int32_t& a0, bool bTwoDimensional, bool& bWhite)
{
    int32_t const nColumns = m_Parameters.m_nColumns;
    while (a0 < nColumns) {
        Need(12);
        uint32_t const v = Peek(12);
        int nZeros = 0;
        while (nZeros < 12 && (v & (0x800u >> nZeros)) == 0)
            ++nZeros;
        if (nZeros <= 4) {
            if (m_nBitCount < nZeros + 1)
                return false;
            Drop(nZeros + 1);
            AddPixels(a0, true, nZeros);
            AddPixels(a0, false, 1);
        } else if (nZeros == 5) {
            if (m_nBitCount < 6)
                return false;
            Drop(6);
            AddPixels(a0, true, 5);
        } else if (nZeros <= 10) {
            int const nLength = nZeros + 2;
            if (m_nBitCount < nLength)
                return false;
            bool const bNextBlack = ((v >> (12 - nLength)) & 1) != 0;
            Drop(nLength);
            AddPixels(a0, true, nZeros - 6);
            bWhite = !bNextBlack;
            if (bTwoDimensional) {
                DropToEOL();
                return false;
            }
            return true;
        } else {
            if (!bTwoDimensional)
                return false;
            Drop(12);
            Report(kExtension2D);
            DropToEOL();
            return false;
        }
    }
    return false;
}

void CCCITTFaxDecodeFilter::DecodeRow2D(int32_t& a0)
{
    int32_t const nColumns = m_Parameters.m_nColumns;
    // The changing elements of the reference line; element i has the colour of run i + 1.
    int32_t* const pChanges = m_aChanges.data();
    int32_t nPosition = 0;
    for (int32_t i = 0; i < m_nReferenceRunCount; ++i) {
        nPosition += m_aReferenceRuns[static_cast<size_t>(i)];
        pChanges[i] = nPosition;
    }
    for (int32_t i = 0; i < 3; ++i)
        pChanges[m_nReferenceRunCount + i] = nColumns;

    // The bit buffer and the run count live in locals for the row, written back before
    // any step that works on the members (damaged codes, uncompressed mode).
    uint32_t nBits = m_nBitBuffer;
    int32_t nCount = m_nBitCount;
    int32_t nRuns = m_nCodingRunCount;
    CBufferedInputStream* const pInput = GetInput();
    bool const bReverse = m_Parameters.m_bReverseBits;
    auto need = [&](int n) RUV_FAX_INLINE {
        while (nCount < n) {
            if (m_bInputEnd)
                return false;
            int nByte = pInput->GetByte();
            if (nByte < 0) {
                m_bInputEnd = true;
                return false;
            }
            if (bReverse)
                nByte = g_swapbits[static_cast<size_t>(nByte)];
            nBits |= static_cast<uint32_t>(nByte) << (24 - nCount);
            nCount += 8;
        }
        return true;
    };
    auto peek = [&](int n) RUV_FAX_INLINE { return nBits >> (32 - n); };
    auto drop = [&](int n) RUV_FAX_INLINE {
        if (n >= nCount) {
            nBits = 0;
            nCount = 0;
        } else {
            nBits <<= n;
            nCount -= n;
        }
    };
    auto store = [&]() RUV_FAX_INLINE {
        m_nBitBuffer = nBits;
        m_nBitCount = nCount;
        m_nCodingRunCount = nRuns;
    };
    auto load = [&]() RUV_FAX_INLINE {
        nBits = m_nBitBuffer;
        nCount = m_nBitCount;
        nRuns = m_nCodingRunCount;
    };
    // DecodeRun over the locals; damaged codes go to the members' path.
    auto decodeRun = [&](bool bRunWhite) RUV_FAX_INLINE -> int32_t {
        constexpr int64_t kCap = static_cast<int64_t>(kMaxColumns) + 1;
        int64_t nSum = 0;
        for (;;) {
            int const nWidth = bRunWhite ? T4::kWhiteBits : T4::kBlackBits;
            need(nWidth);
            T4::SEntry const e = bRunWhite ? T4::g_White[peek(nWidth)] : T4::g_Black[peek(nWidth)];
            if (e.m_nKind == T4::eEOLPrefix)
                return -1;
            if (e.m_nKind == T4::eNoCode) {
                store();
                int32_t const nResult = DamagedRun();
                load();
                return nResult;
            }
            if (e.m_nLength > nCount)
                return -1;
            drop(e.m_nLength);
            nSum = std::min(nSum + e.m_nValue, kCap);
            if (e.m_nKind == T4::eTermWhite || e.m_nKind == T4::eTermBlack)
                return static_cast<int32_t>(nSum);
        }
    };
    auto addRun = [&](int64_t nRun) RUV_FAX_INLINE { AddRunTo(nRuns, a0, nRun); };

    bool bWhite = true;
    bool bStart = true;
    int32_t j = 0;
    auto findB1 = [&]() RUV_FAX_INLINE {
        int32_t const nFrom = bStart ? -1 : a0;
        while (j > 0 && pChanges[j - 1] > nFrom)
            --j;
        while (pChanges[j] <= nFrom)
            ++j;
        // Even elements turn to black: b1 has the colour opposite to a0's.
        if ((j & 1) != (bWhite ? 0 : 1))
            ++j;
    };

    while (a0 < nColumns) {
        need(T4::k2DBits);
        T4::SEntry const e = T4::g_2D[peek(T4::k2DBits)];
        if (e.m_nKind == T4::eNoCode) {
            store();
            Need(12);
            uint32_t const v = Peek(12);
            if ((v >> 1) == 0)
                return; // EOL, left for the next row
            if ((v >> 2) == kUncompressed2D) {
                Drop(10);
                bool bNext = bWhite;
                DecodeUncompressed(a0, true, bNext);
                return;
            }
            if ((v >> 5) == 1) {
                Drop(10);
                Report(kExtension2D);
                return;
            }
            Report(kInvalid2D);
            DropToEOL();
            return;
        }
        if (e.m_nLength > nCount)
            break;
        drop(e.m_nLength);
        switch (e.m_nKind) {
        case T4::ePass: {
            findB1();
            int32_t const b2 = pChanges[j + 1];
            if (b2 > a0) {
                addRun(b2 - a0);
                addRun(0);
                bStart = false;
            }
            break;
        }
        case T4::eHorizontal: {
            int32_t const nFirst = decodeRun(bWhite);
            int32_t const nSecond = nFirst >= 0 ? decodeRun(!bWhite) : -1;
            if (nFirst < 0 || nSecond < 0) {
                m_bEnd = true;
                store();
                return;
            }
            if (nFirst != 0 || nSecond != 0) {
                addRun(nFirst);
                addRun(nSecond);
            }
            bStart = false;
            break;
        }
        default: {
            findB1();
            int64_t const a1 = static_cast<int64_t>(pChanges[j]) - e.m_nValue;
            if (a1 >= a0) {
                addRun(a1 - a0);
                bWhite = !bWhite;
                bStart = false;
            }
            break;
        }
        }
    }
    store();
}

void CCCITTFaxDecodeFilter::WriteRow(unsigned char* pRow)
{
    bool const bWhiteOne = !m_Parameters.m_bBlackIs1;
    size_t const nRowBytes = static_cast<size_t>(m_nRowBytes);
    int32_t const nColumns = m_Parameters.m_nColumns;
    // Few runs are set one by one; many are set a word at a time.
    constexpr int32_t kFewRuns = 24;
    if (m_nCodingRunCount <= kFewRuns) {
        std::memset(pRow, bWhiteOne ? 0xFF : 0x00, nRowBytes);
        int64_t nPosition = 0;
        for (int32_t i = 0; i < m_nCodingRunCount; ++i) {
            int64_t const nEnd = nPosition + m_aCodingRuns[static_cast<size_t>(i)];
            if (i & 1)
                SetPixels(pRow, nPosition, nEnd, !bWhiteOne);
            nPosition = nEnd;
        }
    } else {
        // Each run's end toggles a bit; the running parity of the toggles, a word at a
        // time, is 1 on black pixels (zero-length runs toggle twice and vanish).
        uint64_t* const pWords = m_aRowWords.data();
        size_t const nWords = m_aRowWords.size();
        std::memset(pWords, 0, nWords * sizeof(uint64_t));
        int64_t nPosition = 0;
        for (int32_t i = 0; i < m_nCodingRunCount; ++i) {
            nPosition += m_aCodingRuns[static_cast<size_t>(i)];
            if (nPosition >= nColumns)
                break;
            pWords[nPosition >> 6] ^= uint64_t{1} << (63 - (nPosition & 63));
        }
        uint64_t const nWhite = bWhiteOne ? ~uint64_t{0} : 0;
        uint64_t nCarry = 0;
        for (size_t k = 0; k < nWords; ++k) {
            uint64_t x = pWords[k];
            if (x != 0) {
                x ^= x >> 1;
                x ^= x >> 2;
                x ^= x >> 4;
                x ^= x >> 8;
                x ^= x >> 16;
                x ^= x >> 32;
            }
            x ^= uint64_t{0} - nCarry;
            nCarry = x & 1;
            pWords[k] = __builtin_bswap64(x ^ nWhite);
        }
        std::memcpy(pRow, pWords, nRowBytes);
    }
    int const nSpare = static_cast<int>(m_nRowBytes * 8 - static_cast<uint64_t>(nColumns));
    if (nSpare > 0)
        pRow[nRowBytes - 1] = static_cast<unsigned char>(pRow[nRowBytes - 1] & (0xFFu << nSpare));
}

uint64_t CCCITTFaxDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (nCount == 0 || !pBuffer || !m_bValid || nCount < m_nRowBytes || !GetInput())
        return 0;
    CCCITTParameters const& p = m_Parameters;
    uint64_t nDone = 0;
    while (nCount - nDone >= m_nRowBytes) {
        if (m_bEnd || (p.m_nRows != 0 && m_nRowCount == p.m_nRows))
            break;
        m_nCodingRunCount = 0;
        bool bTwoDimensional = false;
        if (!BeginRow(bTwoDimensional))
            break;
        int32_t a0 = 0;
        if (bTwoDimensional)
            DecodeRow2D(a0);
        else
            DecodeRow1D(a0);
        if (!p.m_bEndOfLine && p.m_bFillBits)
            DropToByte();
        if (m_nCodingRunCount == 0) {
            m_bEnd = true;
            break;
        }
        if (a0 < p.m_nColumns)
            AddPixels(a0, true, p.m_nColumns - a0);
        WriteRow(pBuffer + nDone);
        nDone += m_nRowBytes;
        std::swap(m_aReferenceRuns, m_aCodingRuns);
        m_nReferenceRunCount = m_nCodingRunCount;
        m_nCodingRunCount = 0;
        if (m_nRowCount < INT32_MAX)
            ++m_nRowCount;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

bool CCCITTFaxDecodeFilter::OnSynchronize()
{
    if (m_bEnd)
        return true;
    if (!m_bValid || !m_Parameters.m_bEndOfBlock || !GetInput()) {
        m_bEnd = true;
        return true;
    }
    int const nMarkers = m_Parameters.m_nK < 0 ? 1 : 5;
    for (int i = 0; i < nMarkers; ++i) {
        while (Need(12) && Peek(12) == 0)
            Drop(1);
        if (m_nBitCount < 12 || Peek(12) != 1)
            break;
        Drop(12);
        if (m_Parameters.m_nK > 0 && Need(1) && Peek(1) == 1)
            Drop(1);
    }
    m_bEnd = true;
    return true;
}

int32_t CCCITTFaxDecodeFilter::DetectWidth()
{
    int32_t nWidth = 0;
    if (Need(12) && (Peek(12) >> 1) == 0) {
        while (Need(12) && Peek(12) == 0)
            Drop(1);
        if (m_nBitCount >= 12 && Peek(12) == 1) {
            Drop(12);
            Need(12);
            if (m_nBitCount >= 12 && Peek(12) == 1)
                goto done; // two EOLs: no row to measure
        }
    }
    if (Need(1) && Peek(1) == 1) {
        Drop(1);
        int64_t nSum = 0;
        bool bWhite = true;
        for (;;) {
            int32_t const nRun = DecodeRun(bWhite);
            if (nRun < 0)
                break;
            nSum += nRun;
            if (nSum > kMaxColumns)
                break;
            bWhite = !bWhite;
        }
        nWidth = static_cast<int32_t>(std::min<int64_t>(nSum, static_cast<int64_t>(kMaxColumns) + 1));
    }
done:
    m_nBitBuffer = 0;
    m_nBitCount = 0;
    m_bInputEnd = false;
    m_nDamagedRows = 0;
    GetInput()->Reset();
    return nWidth;
}

// --- Encoder ---------------------------------------------------------------------------

CCCITTFaxEncodeFilter::CCCITTFaxEncodeFilter(IBasicStream<unsigned char>* pTarget, CCCITTParameters* pParameters,
                                             IErrorContext* pErrorContext)
    : CBufferedEncodeFilter(pTarget, pErrorContext)
{
    if (pParameters) {
        if (pParameters->m_nK < 0) {
            pParameters->m_bFillBits = false;
            pParameters->m_bEndOfLine = false;
        }
        m_Parameters = *pParameters;
    }
    if (!ColumnsUsable(m_Parameters.m_nColumns)) {
        RUV_LOG_WARN("CCITT fax rows of {} columns refused.", m_Parameters.m_nColumns);
        return;
    }
    m_nRowBytes = (static_cast<uint64_t>(m_Parameters.m_nColumns) + 7) / 8;
    size_t const nRuns = static_cast<size_t>(m_Parameters.m_nColumns) + 2;
    m_nReferenceRunCount = 1;
    m_aReferenceChanges.assign(nRuns + 3, m_Parameters.m_nColumns);
    m_aCodingChanges.assign(nRuns + 3, m_Parameters.m_nColumns);
    m_bValid = true;
}

CCCITTFaxEncodeFilter::~CCCITTFaxEncodeFilter()
{
    CBufferedOutputStream* const pOutput = GetOutput();
    if (!m_bValid || !pOutput)
        return;
    try {
        CCCITTParameters const& p = m_Parameters;
        Align();
        int nEOLs = 0;
        if (p.m_bEndOfBlock)
            nEOLs = p.m_nK < 0 ? 2 : 6;
        else if (p.m_bEndOfLine)
            nEOLs = 1;
        for (int i = 0; i < nEOLs; ++i) {
            PutEOL();
            if (p.m_nK > 0)
                PutCode(1, 1);
        }
        FlushBytes();
        if (m_nBitCount > 0)
            PutCode(0, 8 - m_nBitCount);
        FlushBytes();
        if (!pOutput->Flush())
            m_bWriteFailed = true;
        if (m_bWriteFailed)
            IErrorContext::ReportError(m_pErrorContext, new CError(kWriteFailed));
    } catch (CError* pError) {
        if (pError != CError::GetMemoryAllocateError())
            delete pError;
    } catch (...) {
    }
}

bool CCCITTFaxEncodeFilter::OnIsValid() const
{
    return m_bValid;
}

uint64_t CCCITTFaxEncodeFilter::OnGetPreferredBufferSize() const
{
    if (!m_bValid)
        return 0;
    uint64_t nRows = m_nRowBytes > 8192 ? 1 : 8192 / m_nRowBytes;
    if (m_Parameters.m_nRows > 0)
        nRows = std::min<uint64_t>(nRows, static_cast<uint64_t>(m_Parameters.m_nRows));
    return m_nRowBytes * nRows;
}

void CCCITTFaxEncodeFilter::PutByte(unsigned nByte)
{
    CBufferedOutputStream* const pOutput = GetOutput();
    if (m_Parameters.m_bReverseBits)
        nByte = g_swapbits[nByte & 0xFF];
    if (!pOutput || !pOutput->WriteChar(static_cast<int>(nByte & 0xFF)))
        m_bWriteFailed = true;
}

void CCCITTFaxEncodeFilter::PutWord(uint32_t nWord)
{
    CBufferedOutputStream* const pOutput = GetOutput();
    if (pOutput && !m_Parameters.m_bReverseBits && pOutput->GetRoom() >= 4) [[likely]] {
        unsigned char* const p = pOutput->GetWritePointer();
        uint32_t const nBig = __builtin_bswap32(nWord);
        std::memcpy(p, &nBig, 4);
        pOutput->SetWritePointer(p + 4);
        return;
    }
    for (int nShift = 24; nShift >= 0; nShift -= 8)
        PutByte((nWord >> nShift) & 0xFF);
}

void CCCITTFaxEncodeFilter::PutCode(uint32_t nCode, int nLength)
{
    // Codes have at most 13 bits; a 32-bit word goes out as soon as it is complete.
    m_nBitBuffer = (m_nBitBuffer << nLength) | (nCode & ((1u << nLength) - 1));
    m_nBitCount += nLength;
    if (m_nBitCount >= 32) {
        m_nBitCount -= 32;
        PutWord(static_cast<uint32_t>(m_nBitBuffer >> m_nBitCount));
    }
}

void CCCITTFaxEncodeFilter::FlushBytes()
{
    while (m_nBitCount >= 8) {
        m_nBitCount -= 8;
        PutByte(static_cast<unsigned>(m_nBitBuffer >> m_nBitCount) & 0xFF);
    }
    m_nBitBuffer &= (uint64_t{1} << m_nBitCount) - 1;
}

void CCCITTFaxEncodeFilter::Align()
{
    CCCITTParameters const& p = m_Parameters;
    if (!p.m_bEncodedByteAlign && !p.m_bFillBits)
        return;
    int const nTarget = (p.m_bFillBits && p.m_bEndOfLine) ? 4 : 0;
    int const nPending = m_nBitCount & 7;
    if (nPending != nTarget)
        PutCode(0, (nTarget - nPending + 8) % 8);
}

void CCCITTFaxEncodeFilter::EncodeRun(int32_t nRun, bool bWhite)
{
    T4::SCode const* const pMakeup = bWhite ? T4::g_MakeupW.data() : T4::g_MakeupB.data();
    while (nRun >= 2560) {
        PutCode(pMakeup[39].m_nCode, pMakeup[39].m_nLength);
        nRun -= 2560;
    }
    if (nRun >= 64) {
        T4::SCode const& code = pMakeup[nRun / 64 - 1];
        PutCode(code.m_nCode, code.m_nLength);
        nRun -= (nRun / 64) * 64;
    }
    T4::SCode const& term = bWhite ? T4::g_TermW[static_cast<size_t>(nRun)] : T4::g_TermB[static_cast<size_t>(nRun)];
    PutCode(term.m_nCode, term.m_nLength);
}

void CCCITTFaxEncodeFilter::ReadRow(unsigned char const* pRow, bool bBlackIs1)
{
    if (m_nCodingRunCount > 0) {
        std::swap(m_aReferenceChanges, m_aCodingChanges);
        m_nReferenceRunCount = m_nCodingRunCount;
    }
    int32_t const nColumns = m_Parameters.m_nColumns;
    int32_t const nBytes = static_cast<int32_t>(m_nRowBytes);
    int32_t* const pChanges = m_aCodingChanges.data();
    // A word at a time with 1 for black: x ^ (x >> 1), the previous word's last pixel
    // carried in, has a bit set where a pixel differs from the one before it (the row
    // starts white). Each set bit is a changing element.
    uint64_t const nFlip = bBlackIs1 ? 0 : ~uint64_t{0};
    uint64_t nPrevious = 0;
    int32_t nCount = 0;
    for (int32_t i = 0; i < nBytes; i += 8) {
        uint64_t w = 0;
        if (i + 8 <= nBytes) {
            std::memcpy(&w, pRow + i, sizeof(w));
            // A word of the previous pixel's colour holds no change (byte order aside).
            if ((w ^ nFlip) == (uint64_t{0} - nPrevious))
                continue;
        } else {
            std::memcpy(&w, pRow + i, static_cast<size_t>(nBytes - i));
        }
        w = __builtin_bswap64(w) ^ nFlip;
        uint64_t t = w ^ ((w >> 1) | (nPrevious << 63));
        nPrevious = w & 1;
        int32_t const nBase = i * 8;
        int32_t const nValid = nColumns - nBase;
        if (nValid < 64)
            t &= ~(~uint64_t{0} >> nValid); // bits past the last column do not count
        while (t != 0) {
            int const z = __builtin_clzll(t);
            pChanges[nCount++] = nBase + z;
            t &= ~(uint64_t{1} << (63 - z));
        }
    }
    // The last run ends at the end of the row.
    pChanges[nCount++] = nColumns;
    for (int32_t i = 0; i < 3; ++i)
        pChanges[nCount + i] = nColumns;
    m_nCodingRunCount = nCount;
}

void CCCITTFaxEncodeFilter::EncodeRow2D()
{
    int32_t const nColumns = m_Parameters.m_nColumns;
    // Changing elements as positions: element i of a line has the colour of run i + 1.
    int32_t const* const reference = m_aReferenceChanges.data();
    int32_t const* const coding = m_aCodingChanges.data();
    size_t const nReference = static_cast<size_t>(m_nReferenceRunCount) + 3;
    size_t const nCoding = static_cast<size_t>(m_nCodingRunCount) + 3;

    // The bit accumulator stays in registers for the row.
    uint64_t nBits = m_nBitBuffer;
    int nCount = m_nBitCount;
    auto put = [&](uint32_t nCode, int nLength) RUV_FAX_INLINE {
        nBits = (nBits << nLength) | (nCode & ((1u << nLength) - 1));
        nCount += nLength;
        if (nCount >= 32) [[unlikely]] {
            nCount -= 32;
            PutWord(static_cast<uint32_t>(nBits >> nCount));
        }
    };
    auto run = [&](int32_t nRun, bool bRunWhite) RUV_FAX_INLINE {
        T4::SCode const* const pMakeup = bRunWhite ? T4::g_MakeupW.data() : T4::g_MakeupB.data();
        while (nRun >= 2560) {
            put(pMakeup[39].m_nCode, pMakeup[39].m_nLength);
            nRun -= 2560;
        }
        if (nRun >= 64) {
            T4::SCode const& code = pMakeup[nRun / 64 - 1];
            put(code.m_nCode, code.m_nLength);
            nRun -= (nRun / 64) * 64;
        }
        T4::SCode const& term =
            bRunWhite ? T4::g_TermW[static_cast<size_t>(nRun)] : T4::g_TermB[static_cast<size_t>(nRun)];
        put(term.m_nCode, term.m_nLength);
    };

    int32_t a0 = -1;
    bool bWhite = true;
    size_t ia = 0;
    size_t ib = 0;
    while (a0 < nColumns) {
        // a1: the next changing element of the coding line right of a0 (colour opposite
        // to a0's, which alternation guarantees); b1 likewise on the reference line.
        while (coding[ia] <= a0 && ia + 1 < nCoding)
            ++ia;
        // Zero-length runs (only a leading white 0) make the colour parity decide.
        if ((ia & 1) != (bWhite ? 0u : 1u))
            ++ia;
        int32_t const a1 = coding[ia];
        while (ib > 0 && reference[ib - 1] > a0)
            --ib;
        while (reference[ib] <= a0 && ib + 1 < nReference)
            ++ib;
        if ((ib & 1) != (bWhite ? 0u : 1u))
            ++ib;
        int32_t const b1 = reference[ib];
        int32_t const b2 = reference[ib + 1];
        if (b2 < a1) {
            put(T4::g_P[0].m_nCode, T4::g_P[0].m_nLength);
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            T4::SCode const& code = T4::g_V[static_cast<size_t>(b1 - a1 + 3)];
            put(code.m_nCode, code.m_nLength);
            a0 = a1;
            bWhite = !bWhite;
        } else {
            int32_t const a2 = coding[ia + 1];
            put(T4::g_H[0].m_nCode, T4::g_H[0].m_nLength);
            run(a1 - std::max(a0, 0), bWhite);
            run(a2 - a1, !bWhite);
            a0 = a2;
        }
    }
    m_nBitBuffer = nBits & ((uint64_t{1} << nCount) - 1);
    m_nBitCount = nCount;
}

uint64_t CCCITTFaxEncodeFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (!m_bValid || !pBuffer || nCount < m_nRowBytes)
        return 0;
    CCCITTParameters const& p = m_Parameters;
    uint64_t nDone = 0;
    while (nCount - nDone >= m_nRowBytes) {
        ReadRow(pBuffer + nDone, p.m_bBlackIs1);
        Align();
        if (p.m_bEndOfLine)
            PutEOL();
        bool bTwoDimensional = p.m_nK < 0;
        if (p.m_nK > 0) {
            bTwoDimensional = (m_nRowCount % p.m_nK) != 0;
            PutCode(bTwoDimensional ? 0 : 1, 1);
        }
        if (bTwoDimensional) {
            EncodeRow2D();
        } else {
            int32_t const* const pChanges = m_aCodingChanges.data();
            int32_t nPosition = 0;
            for (int32_t i = 0; i < m_nCodingRunCount; ++i) {
                EncodeRun(pChanges[i] - nPosition, (i & 1) == 0);
                nPosition = pChanges[i];
            }
        }
        if (m_nRowCount < INT32_MAX)
            ++m_nRowCount;
        nDone += m_nRowBytes;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// --- Group 4 data that encoding reproduces --------------------------------------------

namespace {

// The check of IsCanonicalGroup4 over data that arrives in windows: more() gives the next
// window, empty (for good) at the end of the data. The bits are read in
// place; a code may span two windows.
struct SWindow {
    unsigned char const* p = nullptr;
    unsigned char const* pEnd = nullptr;
};

// One step of the check reads the next kStepBits bits: a run of V0 codes ('1' each) and
// the mode code after it, as one lookup. A run too long for the code after it to fit, or
// longer than kStepRun, leaves its last V0 as the step's code.
constexpr int kStepBits = 10;
constexpr int kStepRun = 8; // the longest run: a copy of two 16-byte words
// A step copies kStepCopy changes from b1. The entries of the width after each line's
// changes: b1 may sit four past the line's last change in the step after the row's end
// (which that step finds; five after a pass to the width, which it refuses), and the step
// reads up to kStepRun + 1 entries past b1 (one more entry spare).
constexpr int kStepCopy = kStepRun;
constexpr int kGroup4Padding = 5 + kStepRun + 2 + 1;
static_assert(kStepCopy <= kStepRun + 2);
// Steps between refills: each takes at most kStepBits of the 56 bits a refill counts.
constexpr int kStepsPerFill = 56 / kStepBits;

// A line of changes: a -1 before them (at most the width of them), the padding after.
constexpr size_t Group4LineSize(int32_t nColumns)
{
    return static_cast<size_t>(nColumns) + kGroup4Padding + 1;
}

enum TStepKind : uint8_t {
    eStepVertical = 0,
    eStepPass = 1, // also the offset of b2 from b1, which a pass puts in place of a1
    eStepHorizontal = 2,
    eStepInvalid = 3, // extension or end of line: the encoder writes neither in a row
};

struct SStep {
    uint8_t m_nRun;  // V0 codes before the mode code
    uint8_t m_nDrop; // their bits and the mode code's
    int8_t m_nValue; // vertical: b1 - a1
    uint8_t m_nKind;
};

constexpr std::array<SStep, (1 << kStepBits)> StepTable()
{
    struct SMode {
        char const* szBits;
        int nValue;
        uint8_t nKind;
    };
    constexpr SMode kModes[] = {
        {"0001", 0, eStepPass},         {"001", 0, eStepHorizontal},    {"011", -1, eStepVertical},
        {"010", 1, eStepVertical},      {"000011", -2, eStepVertical},  {"000010", 2, eStepVertical},
        {"0000011", -3, eStepVertical}, {"0000010", 3, eStepVertical},  {"0000000", 0, eStepInvalid},
        {"0000001", 0, eStepInvalid}};
    std::array<SStep, (1 << kStepBits)> table{};
    for (int i = 0; i < (1 << kStepBits); ++i) {
        int nOnes = 0;
        while (nOnes < kStepBits && ((i >> (kStepBits - 1 - nOnes)) & 1) != 0)
            ++nOnes;
        // Unless a whole code follows the run: the run's last V0 as the code.
        int const nCut = std::min(nOnes, kStepRun + 1);
        SStep step{static_cast<uint8_t>(nCut - 1), static_cast<uint8_t>(nCut), 0, eStepVertical};
        for (SMode const& mode : kModes) {
            int nLength = 0;
            while (mode.szBits[nLength] != 0)
                ++nLength;
            if (nOnes + nLength > kStepBits || nOnes > kStepRun)
                continue;
            bool bMatch = true;
            for (int b = 0; b < nLength; ++b)
                bMatch = bMatch && ((i >> (kStepBits - 1 - nOnes - b)) & 1) == (mode.szBits[b] == '1' ? 1 : 0);
            if (bMatch)
                step = SStep{static_cast<uint8_t>(nOnes), static_cast<uint8_t>(nOnes + nLength),
                             static_cast<int8_t>(mode.nValue), mode.nKind};
        }
        table[static_cast<size_t>(i)] = step;
    }
    return table;
}

constexpr std::array<SStep, (1 << kStepBits)> kSteps = StepTable();

// The steps' lengths alone as well: the next step's lookup waits on this load, which
// then stays a byte load (and no extraction from the whole entry after it).
constexpr std::array<uint8_t, (1 << kStepBits)> StepDrops()
{
    std::array<uint8_t, (1 << kStepBits)> drops{};
    for (size_t i = 0; i < drops.size(); ++i)
        drops[i] = kSteps[i].m_nDrop;
    return drops;
}

constexpr std::array<uint8_t, (1 << kStepBits)> kStepDrops = StepDrops();

// The bit reader's state: the next bit in the top position of m_nBits; the bits after the
// m_nCount counted ones are zero or the data's next bits. Past the data's end the count
// goes below zero instead of each code checking its length: zero bits follow, which make
// no mode code (0000000), so decoding fails soon after, and the end (EOFB) needs 24
// counted bits.
struct SBits {
    uint64_t m_nBits = 0;
    int m_nCount = 0;
    unsigned char const* m_p = nullptr;
    unsigned char const* m_pEnd = nullptr;
};

// At least 56 bits counted, or all there are: a byte at a time across windows.
template <class TMore>
RUV_FAX_NOINLINE SBits FillSlowly(SBits s, TMore& more)
{
    while (s.m_nCount < 56) {
        if (s.m_p == s.m_pEnd) {
            SWindow const next = more();
            if (next.p == next.pEnd)
                break;
            s.m_p = next.p;
            s.m_pEnd = next.pEnd;
        }
        s.m_nBits |= static_cast<uint64_t>(*s.m_p++) << (56 - s.m_nCount);
        s.m_nCount += 8;
    }
    return s;
}

// nValue where nTest is not zero, else nOther, as a conditional move: compilers make a
// branch of the select of a load, and whether a step has a run of V0 codes is a coin's
// toss (a branch that mispredicts on one step in three).
RUV_FAX_INLINE inline int32_t SelectIf(uint32_t nTest, int32_t nValue, int32_t nOther)
{
#if defined(__x86_64__)
    __asm__("testl %1, %1\n\tcmovnel %2, %0" : "+r"(nOther) : "r"(nTest), "r"(nValue) : "cc");
    return nOther;
#else
    return RUV_FAX_UNPREDICTABLE(nTest != 0) ? nValue : nOther;
#endif
}

template <class TMore>
RUV_FAX_INLINE inline bool CheckGroup4(unsigned char const* pData, unsigned char const* pDataEnd, TMore&& more,
                                       int32_t nColumns, int32_t nRows, int32_t* pLines)
{
    uint64_t nBits = 0;
    int nCount = 0;
    unsigned char const* p = pData;
    unsigned char const* pEnd = pDataEnd;
    auto fill = [&]() RUV_FAX_INLINE {
        if (pEnd - p >= 8) [[likely]] {
            uint64_t w;
            std::memcpy(&w, p, sizeof w);
            nBits |= __builtin_bswap64(w) >> nCount;
            p += (63 - nCount) >> 3;
            nCount |= 56;
            return;
        }
        SBits const s = FillSlowly(SBits{nBits, nCount, p, pEnd}, more);
        nBits = s.m_nBits;
        nCount = s.m_nCount;
        p = s.m_p;
        pEnd = s.m_pEnd;
    };
    auto peek = [&](int n) RUV_FAX_INLINE { return static_cast<uint32_t>(nBits >> (64 - n)); };
    auto drop = [&](int n) RUV_FAX_INLINE {
        nBits <<= n;
        nCount -= n;
    };
    // A run as the encoder writes it: make-up codes of 2560, at most one other make-up
    // code, then a terminating code. -1 for anything else.
    // Codes of at most 10 bits (most) by the small table, with no branch on the colour.
    // At least 13 bits are counted (or all there are): a code's longest. The count is
    // tested only after a make-up code, so that two runs of a terminating code each take
    // no more than one refill before them.
    auto run = [&](bool bWhite) RUV_FAX_INLINE -> int32_t {
        uint16_t const* const pQuick = T4::g_QuickRuns.data() + (static_cast<size_t>(!bWhite) << T4::kQuickRunBits);
        int32_t nSum = 0;
        bool bOtherMakeup = false;
        for (;;) {
            uint32_t const nQuick = pQuick[peek(T4::kQuickRunBits)];
            int nLength = static_cast<int>(nQuick & 15);
            int32_t nRun = static_cast<int32_t>(nQuick >> 4);
            if (nLength == 0) [[unlikely]] {
                T4::SEntry const e = bWhite ? T4::g_White[peek(T4::kWhiteBits)] : T4::g_Black[peek(T4::kBlackBits)];
                if (e.m_nKind < T4::eMakeupShared || e.m_nKind > T4::eTermBlack)
                    return -1;
                nLength = e.m_nLength;
                nRun = e.m_nValue;
            }
            drop(nLength);
            if (nRun < 64) // a terminating code
                return nSum + nRun;
            if (bOtherMakeup)
                return -1;
            bOtherMakeup = nRun != 2560;
            nSum += nRun;
            if (nSum > nColumns)
                return -1;
            if (nCount < 32)
                fill();
        }
    };

    size_t const nLine = Group4LineSize(nColumns);
    int32_t* ref = pLines + 1;
    int32_t* cur = pLines + nLine + 1;
    ref[-1] = -1;
    cur[-1] = -1;
    for (int32_t i = 0; i < kGroup4Padding; ++i)
        ref[i] = nColumns;
    int32_t const* pRefEnd = ref; // the reference line's first entry of the width
    for (int32_t y = 0; y < nRows;) {
        // Below a row without changes each V0 code ('1') is a whole row without changes.
        if (pRefEnd == ref) {
            if (nCount < 32)
                fill();
            int const nOnes = std::min(std::countl_one(nBits), std::max(nCount, 0));
            if (nOnes > 0) {
                int const nSame = static_cast<int>(std::min<int64_t>(nOnes, int64_t{nRows} - y));
                drop(nSame);
                y += nSame;
                continue;
            }
        }
        int32_t* out = cur;
        int32_t a0 = -1;
        // b1: the first change right of a0 whose index has the colour's parity (white
        // even), as the encoder finds it; each mode moves it from where it was.
        int32_t const* r = ref;
        // What a step leaves for its exit (below): the bits and a0 before it.
        uint64_t nBitsBefore = 0;
        int32_t a0Before = 0;
        // A step's common path: the V0 run and a vertical or pass code. It ends neither the
        // row nor the data: a row ends where a1 is the width, which the check of the next
        // step's code finds (no code lies right of the width), or where the run meets the
        // width, which the check of the step's own code finds (a0 is the width then). Their
        // rare exit sorts it out, so the common path has no test of the width.
        auto common = [&]() RUV_FAX_INLINE -> bool {
            nBitsBefore = nBits;
            a0Before = a0;
            size_t const nIndex = nBits >> (64 - kStepBits);
            SStep const step = kSteps[nIndex];
            // The run's V0 codes take the next reference changes as they are: b1 lies right
            // of a0 and left of b2, so V0 is the encoder's choice, and b1 moves on by one.
            // A fixed-size copy serves any run; what was copied past the run is written
            // over later or by the row's padding.
            std::memcpy(out, r, sizeof(int32_t) * kStepCopy);
            r += step.m_nRun;
            out += step.m_nRun;
            // A run or none is a coin's toss: a select, not a branch.
            int32_t const nLast = r[-1]; // ref[-1] is -1
            a0 = SelectIf(step.m_nRun, nLast, a0);
            drop(kStepDrops[nIndex]);
            if (step.m_nKind > eStepPass) [[unlikely]]
                return false;
            // Vertical and pass modes share one path. Each mode must be the one the encoder
            // picks for the changing elements that the decoded row has: pass when b2 lies
            // left of a1, vertical when a1 is within 3 of b1, else horizontal; every change
            // lies right of a0. A pass stands as a1 = b2: what it asks of b2 (no further
            // right than the width, as a1 can be) is what a vertical mode asks of a1.
            ptrdiff_t const nPass = step.m_nKind;
            int32_t const a1 = r[nPass] - step.m_nValue;
            if (a1 <= a0 || a1 > r[1]) [[unlikely]]
                return false;
            *out = a1;
            out += 1 - nPass;
            a0 = a1; // after a pass the next change must lie right of b2
            // b1 of the other colour after a vertical mode: the change before b1 when a1
            // went left of it, else b2, or the one after it when a1 is b2 (never further:
            // changes rise). A pass moves it on by two; neither test holds there.
            r += 1 + nPass;
            if (r[-2] > a1) [[unlikely]] // the change before b1 (b1 itself after a pass)
                r -= 2;
            if (*r == a1) [[unlikely]]
                r += 2;
            return true;
        };
        for (;;) {
            // A refill serves kStepsPerFill steps, unrolled: no count of steps left.
            fill();
            static_assert(kStepsPerFill == 5);
            if (common() && common() && common() && common() && common()) [[likely]]
                continue;
            for (;;) {
                // The step's exit: the row's end, a horizontal mode, or a code the encoder
                // does not write there.
                SStep const step = kSteps[nBitsBefore >> (64 - kStepBits)];
                int32_t* const out0 = out - step.m_nRun;
                if (a0Before >= nColumns || a0 >= nColumns) {
                    // The row ended before the step (by a vertical code: a pass to the width
                    // is refused), or in its run, where b1 met the width: the step is taken
                    // back and only the codes up to the row's end count.
                    nBits = nBitsBefore;
                    nCount += step.m_nDrop;
                    if (a0Before >= nColumns) {
                        if (out0[-1] != nColumns)
                            return false;
                        out = out0 - 1;
                    } else {
                        ptrdiff_t const j = std::max<ptrdiff_t>(pRefEnd - (r - step.m_nRun), 0);
                        drop(static_cast<int>(j) + 1);
                        out = out0 + j;
                    }
                    goto end_of_row;
                }
                if (step.m_nKind != eStepHorizontal)
                    return false;
                int32_t const b1 = r[0];
                int32_t const b2 = r[1];
                bool const bWhite = ((r - ref) & 1) == 0;
                fill(); // 56 bits: a run of a terminating code alone takes at most 13
                // Most pairs of runs are two short terminating codes: one lookup.
                uint32_t const nPair =
                    T4::g_PairRuns[(static_cast<size_t>(!bWhite) << T4::kPairRunBits) + peek(T4::kPairRunBits)];
                int32_t nFirst = static_cast<int32_t>(nPair & 63);
                int32_t nSecond = static_cast<int32_t>((nPair >> 6) & 63);
                if (nPair != 0) [[likely]] {
                    drop(static_cast<int>(nPair >> 12));
                } else {
                    nFirst = run(bWhite);
                    if (nFirst < 0)
                        return false;
                    nSecond = run(!bWhite);
                    if (nSecond < 0)
                        return false;
                }
                int32_t const a1 = std::max(a0, 0) + nFirst;
                int32_t const a2 = a1 + nSecond;
                if (a1 <= a0 || a1 > b2 || (a1 - b1 >= -3 && a1 - b1 <= 3) || a2 > nColumns ||
                    (a2 == a1 && a1 != nColumns))
                    return false;
                if (a2 >= nColumns) {
                    if (a1 < nColumns)
                        *out++ = a1;
                    goto end_of_row;
                }
                out[0] = a1;
                out[1] = a2;
                out += 2;
                a0 = a2;
                // b1 moves on past a2 by a count, not a loop: changes rise, so the tests
                // that hold come first.
                ptrdiff_t const nSkip = (r[0] <= a2) + (r[2] <= a2) + (r[4] <= a2) + (r[6] <= a2);
                r += 2 * nSkip;
                if (nSkip == 4) [[unlikely]] {
                    while (*r <= a2)
                        r += 2;
                }
                // The refill before the two runs leaves bits for four more steps when the
                // pair took one lookup (at most 11 bits).
                static_assert(56 - T4::kPairRunBits >= 4 * kStepBits);
                if (nPair == 0)
                    break;
                if (common() && common() && common() && common()) [[likely]]
                    break;
            }
        }
    end_of_row:
        for (int32_t i = 0; i < kGroup4Padding; ++i)
            out[i] = nColumns;
        pRefEnd = out;
        std::swap(ref, cur);
        ++y;
    }
    // EOFB, zero bits to the byte's end, and nothing after.
    fill();
    if (nCount < 24 || peek(24) != 0x001001u)
        return false;
    drop(24);
    if (nCount >= 8 || nBits != 0)
        return false;
    // Whole bytes were counted: nothing may follow.
    if (p != pEnd)
        return false;
    SWindow const next = more();
    return next.p == next.pEnd;
}

} // namespace

namespace {

bool Group4CheckUsable(int32_t nColumns, int32_t nRows)
{
    return nColumns > 0 && nColumns <= CCCITTFaxDecodeFilter::kMaxColumns && nRows > 0;
}

// The two lines of changing elements.
std::unique_ptr<int32_t[]> Group4Lines(int32_t nColumns)
{
    return std::make_unique_for_overwrite<int32_t[]>(2 * Group4LineSize(nColumns));
}

} // namespace

bool IsCanonicalGroup4(unsigned char const* pData, size_t nSize, int32_t nColumns, int32_t nRows)
{
    if (!pData || !Group4CheckUsable(nColumns, nRows))
        return false;
    std::unique_ptr<int32_t[]> const pLines = Group4Lines(nColumns);
    auto none = [] { return SWindow(); };
    return CheckGroup4(pData, pData + nSize, none, nColumns, nRows, pLines.get());
}

bool IsCanonicalGroup4Stream(IBasicStream<unsigned char>* pStream, int32_t nColumns, int32_t nRows, bool bReverseBits)
{
    if (!IsObjectAddress(pStream) || !Group4CheckUsable(nColumns, nRows))
        return false;
    std::unique_ptr<int32_t[]> const pLines = Group4Lines(nColumns);
    unsigned char buffer[16384];
    bool bEnd = false;
    auto more = [&]() RUV_FAX_NOINLINE {
        if (bEnd)
            return SWindow();
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0 || n > sizeof buffer) {
            bEnd = true;
            return SWindow();
        }
        if (bReverseBits) {
            for (uint64_t i = 0; i < n; ++i)
                buffer[i] = g_swapbits[buffer[i]];
        }
        return SWindow{buffer, buffer + n};
    };
    unsigned char const* p = buffer;
    return CheckGroup4(p, p, more, nColumns, nRows, pLines.get());
}

} // namespace RUV

#undef RUV_FAX_INLINE
#undef RUV_FAX_NOINLINE
#undef RUV_FAX_UNPREDICTABLE
