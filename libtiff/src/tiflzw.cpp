// LZW decoding of TIFF strips: the decoded bytes stay in a window so that each code's
// string is one copy from where it was decoded before.
#include <libtiff/tiflzw.h>

#include <duzuru/filters/ruvfilterlzw.h>

#include <algorithm>
#include <cstring>

namespace TIFF {

namespace {

constexpr uint32_t kMissingEndCode = 0x80300019u;
constexpr uint32_t kInvalidCode = 0x8030001Au;
constexpr int32_t kClearCode = 256;
constexpr int32_t kEndCode = 257;
// The last code the table assigns; 4095 stays free so that a width of 12 bits suffices.
constexpr int32_t kLastTableCode = 4094;
// The window: decoding stops when less than the longest string and a 16-byte copy block
// are free; when it is delivered, its last kKeep bytes stay for the strings that follow.
constexpr uint64_t kWindowSize = uint64_t{1} << 18;
constexpr uint64_t kRoom = 4096 + 16;
constexpr uint64_t kKeep = uint64_t{1} << 15;

} // namespace

CLZWStripDecodeFilter::CLZWStripDecodeFilter(RUV::IBasicStream<unsigned char>* pSource,
                                             RUV::IErrorContext* pErrorContext)
    : RUV::CBufferedDecodeFilter(pSource, pErrorContext)
{
    for (int32_t c = 0; c < kTableSize; ++c) {
        m_offset[c] = -1;
        m_length[c] = 1;
        m_prefix[c] = 0;
        m_suffix[c] = static_cast<unsigned char>(c);
        m_first[c] = static_cast<unsigned char>(c);
    }
    ClearTable();
    // Low-bit-first data starts with the clear code 256 as the bytes 00, then one with its
    // lowest bit set; high-bit-first data starts with 80.
    RUV::CBufferedInputStream* pInput = GetInput();
    int const b0 = pInput ? pInput->GetByte() : -1;
    int const b1 = pInput ? pInput->GetByte() : -1;
    if (pInput)
        pInput->Reset();
    if (b0 == 0 && (b1 < 0 || (b1 & 1) != 0)) {
        RUV::CLZWParameters p;
        p.m_nEarlyChange = 1;
        p.m_nSymbolSize = 8;
        m_pFallback = new RUV::CLZWDecodeFilter(pSource, &p, pErrorContext);
    }
}

CLZWStripDecodeFilter::~CLZWStripDecodeFilter() = default;

void CLZWStripDecodeFilter::ClearTable() noexcept
{
    m_nPrevious = -1;
    m_nNext = kEndCode + 1;
    m_nWidth = 9;
}

bool CLZWStripDecodeFilter::OnReset()
{
    if (m_pFallback) {
        RUV::CBufferedDecodeFilter::OnReset();
        return m_pFallback->Reset();
    }
    ClearTable();
    m_nBits = 0;
    m_nBitCount = 0;
    m_nPreviousOffset = -1;
    m_nFill = 0;
    m_nRead = 0;
    m_bDone = false;
    return RUV::CBufferedDecodeFilter::OnReset();
}

uint64_t CLZWStripDecodeFilter::OnGetPreferredBufferSize() const
{
    return 8192;
}

uint64_t CLZWStripDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (nCount == 0 || !pBuffer)
        return 0;
    if (m_pFallback) {
        uint64_t const n = m_pFallback->Read(pBuffer, nCount);
        m_nPosition += static_cast<int64_t>(n);
        if (n == 0)
            m_bEnd = true;
        return n;
    }
    if (!GetInput())
        return 0;
    uint64_t nDone = 0;
    while (nDone < nCount) {
        if (m_nRead < m_nFill) {
            uint64_t const n = std::min(m_nFill - m_nRead, nCount - nDone);
            std::memcpy(pBuffer + nDone, m_window.data() + m_nRead, n);
            m_nRead += n;
            nDone += n;
            continue;
        }
        if (m_bDone)
            break;
        if (m_window.empty())
            m_window.assign(kWindowSize, 0);
        if (kWindowSize - m_nFill < kRoom) {
            uint64_t const nKeep = std::min(m_nFill, kKeep);
            int32_t const nShift = static_cast<int32_t>(m_nFill - nKeep);
            std::memmove(m_window.data(), m_window.data() + nShift, nKeep);
            m_nFill = m_nRead = nKeep;
            // The strings that left the window are then rebuilt from the table.
            for (int32_t c = kEndCode + 1; c < m_nNext; ++c)
                m_offset[c] = m_offset[c] >= nShift ? m_offset[c] - nShift : -1;
            m_nPreviousOffset = m_nPreviousOffset >= nShift ? m_nPreviousOffset - nShift : -1;
        }
        Decode();
    }
    if (m_bDone && m_nRead == m_nFill)
        m_bEnd = true;
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

void CLZWStripDecodeFilter::Decode()
{
    RUV::CBufferedInputStream* const pInput = GetInput();
    unsigned char const* p = pInput->GetReadPointer();
    unsigned char const* pEnd = pInput->GetWindowEnd();
    unsigned char* const pWindow = m_window.data();
    uint64_t nBits = m_nBits;
    int32_t nBitCount = m_nBitCount;
    int32_t nWidth = m_nWidth;
    int32_t nNext = m_nNext;
    int32_t nPrevious = m_nPrevious;
    int32_t nPreviousOffset = m_nPreviousOffset;
    uint64_t o = m_nFill;
    uint32_t nError = 0;

    while (kWindowSize - o >= kRoom) {
        if (nBitCount < nWidth) {
            if (pEnd - p >= 8) {
                // A word at a time: as many whole bytes as the accumulator takes.
                int32_t const nTake = (64 - nBitCount) >> 3;
                uint64_t v;
                std::memcpy(&v, p, 8);
                v = __builtin_bswap64(v) & (~uint64_t(0) << (64 - 8 * nTake));
                nBits |= v >> nBitCount;
                p += nTake;
                nBitCount += 8 * nTake;
            } else {
                // Near the end of the input window: a byte at a time, no more than the code needs.
                while (nBitCount < nWidth) {
                    if (p == pEnd) {
                        pInput->SetReadPointer(p);
                        if (!pInput->Fill())
                            break;
                        p = pInput->GetReadPointer();
                        pEnd = pInput->GetWindowEnd();
                        if (p == pEnd)
                            break;
                    }
                    nBits |= uint64_t{*p++} << (56 - nBitCount);
                    nBitCount += 8;
                }
                if (nBitCount < nWidth) {
                    // Bits short of a whole code are padding, not data.
                    nError = kMissingEndCode;
                    break;
                }
            }
        }
        int32_t const nCode = static_cast<int32_t>(nBits >> (64 - nWidth));
        nBits <<= nWidth;
        nBitCount -= nWidth;

        if (nCode == kEndCode) {
            m_bDone = true;
            break;
        }
        if (nCode == kClearCode) {
            nPrevious = -1;
            nNext = kEndCode + 1;
            nWidth = 9;
            continue;
        }
        // A code equal to the next one names the entry being defined, which needs a
        // previous code and room in the table.
        bool const bPending = nCode == nNext;
        if (nCode > nNext || (bPending && (nPrevious < 0 || nNext > kLastTableCode))) {
            nError = kInvalidCode;
            break;
        }
        int32_t const nString = bPending ? nPrevious : nCode;
        unsigned char const first = m_first[nString];
        uint32_t const nLength = m_length[nString];
        unsigned char* const pOut = pWindow + o;
        if (nLength == 1) {
            *pOut = first;
        } else if (m_offset[nString] >= 0) {
            // Decoded before within the window, so it ends at or before pOut; each 16-byte
            // block is loaded before it is stored, the bytes past the string are written
            // again by the next one.
            unsigned char const* const pFrom = pWindow + m_offset[nString];
            for (uint32_t i = 0; i < nLength; i += 16) {
                unsigned char block[16];
                std::memcpy(block, pFrom + i, 16);
                std::memcpy(pOut + i, block, 16);
            }
        } else {
            int32_t c = nString;
            for (unsigned char* w = pOut + nLength; w != pOut;) {
                *--w = m_suffix[c];
                c = m_prefix[c];
            }
        }
        uint32_t nWritten = nLength;
        if (bPending)
            pOut[nWritten++] = first;
        int32_t const nOffset = static_cast<int32_t>(o);
        o += nWritten;

        if (nNext <= kLastTableCode && nPrevious >= 0) {
            m_prefix[nNext] = static_cast<uint16_t>(nPrevious);
            m_suffix[nNext] = first;
            m_first[nNext] = m_first[nPrevious];
            m_length[nNext] = static_cast<uint16_t>(m_length[nPrevious] + 1);
            m_offset[nNext] = nPreviousOffset;
            ++nNext;
            if (nNext >= (1 << nWidth) - 1 && nWidth <= 11)
                ++nWidth;
        }
        nPrevious = nCode;
        nPreviousOffset = nOffset;
    }

    pInput->SetReadPointer(p);
    m_nBits = nBits;
    m_nBitCount = nBitCount;
    m_nWidth = nWidth;
    m_nNext = nNext;
    m_nPrevious = nPrevious;
    m_nPreviousOffset = nPreviousOffset;
    m_nFill = o;
    if (nError) {
        m_bDone = true;
        ReportDataError(nError);
    }
}

} // namespace TIFF
