#include <duzuru/ruvfilterlzw.h>

#include <duzuru/ruverror.h>

#include <algorithm>
#include <cstring>

namespace RUV {

namespace {

constexpr TPDFErrorCode kMissingEndCode = 0x80300019u;
constexpr TPDFErrorCode kInvalidCode = 0x8030001Au;
// The last code the table assigns; 4095 stays free so that a width of 12 bits suffices.
constexpr int32_t kLastTableCode = 4094;

int32_t NormalizedSymbolSize(int32_t nSize)
{
    return nSize >= 2 && nSize <= 8 ? nSize : 8;
}

int32_t NormalizedEarlyChange(int32_t nEarlyChange)
{
    return nEarlyChange == 0 ? 0 : 1;
}

} // namespace

// ---------------------------------------------------------------------------
// Decoder

CLZWDecodeFilter::CLZWDecodeFilter(IBasicStream<unsigned char>* pSource, CLZWParameters* pParameters,
                                   IErrorContext* pErrorContext)
    : CBufferedDecodeFilter(pSource, pErrorContext)
{
    CLZWParameters const parameters = pParameters ? *pParameters : CLZWParameters();
    m_nEarlyChange = NormalizedEarlyChange(parameters.m_nEarlyChange);
    m_nSymbolSize = NormalizedSymbolSize(parameters.m_nSymbolSize);
    m_nClearCode = 1 << m_nSymbolSize;
    m_nEndCode = m_nClearCode + 1;
    ClearTable();

    // Low-bit-first data starts with the clear code 256 as the bytes 00, then one with
    // its lowest bit set; high-bit-first data starts with 80.
    CBufferedInputStream* pInput = GetInput();
    int const b0 = pInput ? pInput->GetByte() : -1;
    int const b1 = pInput ? pInput->GetByte() : -1;
    m_bLowBitFirst = m_nClearCode == 256 && b0 == 0 && (b1 < 0 || (b1 & 1) != 0);
    if (pInput)
        pInput->Reset();
    if (m_bLowBitFirst)
        m_nEarlyChange = 0;

    if (pParameters) {
        pParameters->m_nEarlyChange = m_nEarlyChange;
        pParameters->m_nSymbolSize = m_nSymbolSize;
        pParameters->m_bLowBitFirst = m_bLowBitFirst;
    }
}

CLZWDecodeFilter::~CLZWDecodeFilter() = default;

void CLZWDecodeFilter::ClearTable() noexcept
{
    m_nPrevious = -1;
    m_nNextCode = m_nEndCode + 1;
    m_nWidth = m_nSymbolSize + 1;
    m_nLimit = (1 << m_nWidth) - 1;
}

bool CLZWDecodeFilter::OnReset()
{
    ClearTable();
    m_nBits = 0;
    m_nBitCount = 0;
    m_nStackTop = kTableSize;
    return CBufferedDecodeFilter::OnReset();
}

uint64_t CLZWDecodeFilter::OnGetPreferredBufferSize() const
{
    return 8192;
}

uint64_t CLZWDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (nCount == 0 || !pBuffer)
        return 0;
    CBufferedInputStream* const pInput = GetInput();
    if (!pInput)
        return 0;

    unsigned char const* p = pInput->GetReadPointer();
    unsigned char const* pEnd = pInput->GetWindowEnd();
    uint64_t nDone = 0;
    while (nDone < nCount) {
        if (m_nStackTop < kTableSize) {
            uint64_t const n = std::min<uint64_t>(static_cast<uint64_t>(kTableSize - m_nStackTop), nCount - nDone);
            std::memcpy(pBuffer + nDone, m_stack + m_nStackTop, n);
            m_nStackTop += static_cast<int32_t>(n);
            nDone += n;
            continue;
        }
        if (m_bEnd)
            break;

        bool bExhausted = false;
        while (m_nBitCount < m_nWidth) {
            if (p == pEnd) {
                pInput->SetReadPointer(p);
                if (!pInput->Fill()) {
                    bExhausted = true;
                    break;
                }
                p = pInput->GetReadPointer();
                pEnd = pInput->GetWindowEnd();
                if (p == pEnd) {
                    bExhausted = true;
                    break;
                }
            }
            uint32_t const b = *p++;
            if (m_bLowBitFirst)
                m_nBits |= b << m_nBitCount;
            else
                m_nBits |= b << (24 - m_nBitCount);
            m_nBitCount += 8;
        }
        if (bExhausted) {
            // Bits short of a whole code are padding, not data.
            pInput->SetReadPointer(p);
            ReportDataError(kMissingEndCode);
            p = pInput->GetReadPointer();
            pEnd = pInput->GetWindowEnd();
            break;
        }

        int32_t nCode;
        if (m_bLowBitFirst) {
            nCode = static_cast<int32_t>(m_nBits & ((1u << m_nWidth) - 1));
            m_nBits >>= m_nWidth;
        } else {
            nCode = static_cast<int32_t>(m_nBits >> (32 - m_nWidth));
            m_nBits <<= m_nWidth;
        }
        m_nBitCount -= m_nWidth;

        if (nCode == m_nEndCode) {
            m_bEnd = true;
            break;
        }
        if (nCode == m_nClearCode) {
            ClearTable();
            continue;
        }
        // A code equal to the next one names the entry being defined, which needs a
        // previous code and room in the table.
        bool const bPending = nCode == m_nNextCode;
        if (nCode > m_nNextCode || (bPending && (m_nPrevious < 0 || m_nNextCode > kLastTableCode))) {
            pInput->SetReadPointer(p);
            ReportDataError(kInvalidCode);
            p = pInput->GetReadPointer();
            pEnd = pInput->GetWindowEnd();
            break;
        }

        // The string goes to the end of the stack, its first byte lowest; for the pending
        // entry the last slot is kept for the first byte of the previous string.
        int32_t nTop = bPending ? kTableSize - 1 : kTableSize;
        int32_t c = bPending ? m_nPrevious : nCode;
        while (c > m_nEndCode && nTop > 1) {
            m_stack[--nTop] = m_suffix[c];
            c = m_prefix[c];
        }
        unsigned char const first = static_cast<unsigned char>(c);
        m_stack[--nTop] = first;
        if (bPending)
            m_stack[kTableSize - 1] = first;
        m_nStackTop = nTop;

        if (m_nNextCode <= kLastTableCode && m_nPrevious >= 0) {
            m_prefix[m_nNextCode] = static_cast<int16_t>(m_nPrevious);
            m_suffix[m_nNextCode] = first;
            ++m_nNextCode;
            if (m_nNextCode > m_nLimit - m_nEarlyChange && m_nWidth <= 11) {
                ++m_nWidth;
                m_nLimit = (1 << m_nWidth) - 1;
            }
        }
        m_nPrevious = nCode;
    }
    pInput->SetReadPointer(p);
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// ---------------------------------------------------------------------------
// Encoder

CLZWEncodeFilter::CLZWEncodeFilter(IBasicStream<unsigned char>* pTarget, CLZWParameters* pParameters)
    : CBufferedEncodeFilter(pTarget, nullptr)
{
    CLZWParameters const parameters = pParameters ? *pParameters : CLZWParameters();
    m_nEarlyChange = NormalizedEarlyChange(parameters.m_nEarlyChange);
    m_nSymbolSize = NormalizedSymbolSize(parameters.m_nSymbolSize);
    m_nClearCode = 1 << m_nSymbolSize;
    m_nEndCode = m_nClearCode + 1;
    // The tables are cleared with the first byte, which comes with a clear code.
    m_nWidth = m_nSymbolSize + 1;
    m_nLimit = (1 << m_nWidth) - 1;
    m_nNextCode = m_nEndCode + 1;
}

CLZWEncodeFilter::~CLZWEncodeFilter()
{
    if (!GetOutput())
        return;
    try {
        if (m_nPrefix >= 0)
            Emit(m_nPrefix);
        // Reading the pending code makes the decoder enter one more string and perhaps
        // widen its codes; the end code must come in that width.
        if (m_nNextCode > m_nEndCode + 1 && m_nNextCode > m_nLimit - m_nEarlyChange && m_nWidth < 12)
            ++m_nWidth;
        Emit(m_nEndCode);
        if (m_nBitCount > 0)
            GetOutput()->WriteChar(static_cast<int>(m_nBits >> 24));
    } catch (CError* pError) {
        if (pError != CError::GetMemoryAllocateError())
            delete pError;
    } catch (...) {
    }
}

void CLZWEncodeFilter::ClearTable() noexcept
{
    // -1 in every slot, in both tables.
    std::memset(m_hashKeys, 0xFF, sizeof m_hashKeys);
    std::memset(m_hashCodes, 0xFF, sizeof m_hashCodes);
    m_nWidth = m_nSymbolSize + 1;
    m_nLimit = (1 << m_nWidth) - 1;
    m_nNextCode = m_nEndCode + 1;
}

inline void CLZWEncodeFilter::Emit(int32_t nCode)
{
    m_nBits |= static_cast<uint32_t>(nCode) << (32 - m_nBitCount - m_nWidth);
    m_nBitCount += m_nWidth;
    CBufferedOutputStream* const pOutput = GetOutput();
    while (m_nBitCount > 7) {
        pOutput->WriteChar(static_cast<int>(m_nBits >> 24));
        m_nBits <<= 8;
        m_nBitCount -= 8;
    }
}

uint64_t CLZWEncodeFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (nCount == 0 || !pBuffer || !GetOutput())
        return 0;
    int32_t const nSymbolMask = (1 << m_nSymbolSize) - 1;
    uint64_t i = 0;
    if (m_nPrefix < 0) {
        m_nPrefix = pBuffer[0] & nSymbolMask;
        Emit(m_nClearCode);
        ClearTable();
        i = 1;
    }
    int32_t nPrefix = m_nPrefix;
    for (; i < nCount; ++i) {
        int32_t const b = pBuffer[i] & nSymbolMask;
        int32_t const nKey = nPrefix | (b << 12);
        int32_t h = nPrefix ^ (b << 4);
        int32_t const nStep = h == 0 ? 1 : kHashSize - h;
        // The table never holds more than 3837 strings, so an empty slot always comes.
        while (m_hashCodes[h] >= 0 && m_hashKeys[h] != nKey) {
            h -= nStep;
            if (h < 0)
                h += kHashSize;
        }
        if (m_hashCodes[h] >= 0) {
            nPrefix = m_hashCodes[h];
            continue;
        }
        Emit(nPrefix);
        if (m_nNextCode > kLastTableCode) {
            Emit(m_nClearCode);
            ClearTable();
        } else {
            if (m_nNextCode > m_nLimit - m_nEarlyChange) {
                ++m_nWidth;
                m_nLimit = (1 << m_nWidth) - 1;
            }
            m_hashKeys[h] = nKey;
            m_hashCodes[h] = static_cast<int16_t>(m_nNextCode);
            ++m_nNextCode;
        }
        nPrefix = b;
    }
    m_nPrefix = nPrefix;
    m_nPosition += static_cast<int64_t>(nCount);
    return nCount;
}

} // namespace RUV
