/*
 * Decodes and encodes LZW streams with symbols of 2 to 8 bits and codes of up to 12 bits. The
 * decoder gathers input bytes in a 64-bit accumulator, cuts codes from it and writes their strings
 * to the caller's buffer; a string that does not fit waits in m_stack for the next read. The
 * encoder extends a current string through a hash table and holds the last one back until its
 * destructor writes it with the end code. Both must widen their codes after the same code, so the
 * limit and early-change arithmetic of the two has to stay in step.
 */
#include <duzuru/filters/ruvfilterlzw.h>

#include <duzuru/core/ruverror.h>

#include <algorithm>
#include <cstring>

namespace RUV {

namespace {

// Reported whenever the input runs out before an end code, even if it stops exactly between two
// codes.
constexpr TPDFErrorCode kMissingEndCode = 0x80300019u;
constexpr TPDFErrorCode kInvalidCode = 0x8030001Au;
// The last code the table assigns; 4095 stays free so that a width of 12 bits suffices.
constexpr int32_t kLastTableCode = 4094;

// Sizes outside 2 to 8 are replaced, not rejected: 1 and 12 both become 8.
int32_t NormalizedSymbolSize(int32_t nSize)
{
    return nSize >= 2 && nSize <= 8 ? nSize : 8;
}

// The result is subtracted from the width limit, so each nonzero value has to count as 1; a 5
// taken as it is would widen the codes five entries early.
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
    // With 8-bit symbols the clear code is 256, the end code 257 and the first string 258; with
    // 2-bit symbols they are 4, 5 and 6, and codes start at 3 bits.
    m_nClearCode = 1 << m_nSymbolSize;
    m_nEndCode = m_nClearCode + 1;
    ClearTable();
    // Single symbols are entered once and survive every ClearTable. Offset -1 marks them as having
    // no earlier output to copy from. The slots of the clear and end codes stay unset because
    // OnRead handles those codes before it looks at the table.
    for (int32_t c = 0; c < m_nClearCode; ++c) {
        m_prefix[c] = 0;
        m_suffix[c] = static_cast<unsigned char>(c);
        m_first[c] = static_cast<unsigned char>(c);
        m_length[c] = 1;
        m_offset[c] = -1;
    }

    // Low-bit-first data starts with the clear code 256 as the bytes 00, then one with
    // its lowest bit set; high-bit-first data starts with 80.
    CBufferedInputStream* pInput = GetInput();
    int const b0 = pInput ? pInput->GetByte() : -1;
    int const b1 = pInput ? pInput->GetByte() : -1;
    m_bLowBitFirst = m_nClearCode == 256 && b0 == 0 && (b1 < 0 || (b1 & 1) != 0);
    // The two probed bytes are part of the first codes, so the input must be rewound before
    // decoding.
    if (pInput)
        pInput->Reset();
    if (m_bLowBitFirst)
        m_nEarlyChange = 0;

    // The caller gets back the values in effect: a symbol size of 12 returns as 8, and detected
    // low-bit-first data returns with early change 0.
    if (pParameters) {
        pParameters->m_nEarlyChange = m_nEarlyChange;
        pParameters->m_nSymbolSize = m_nSymbolSize;
        pParameters->m_bLowBitFirst = m_bLowBitFirst;
    }
}

CLZWDecodeFilter::~CLZWDecodeFilter() = default;

// Only the counters are reset. Old strings may stay in the arrays because OnRead rejects codes
// above m_nNextCode and overwrites a slot before its code can be used.
void CLZWDecodeFilter::ClearTable() noexcept
{
    m_nPrevious = -1;
    m_nNextCode = m_nEndCode + 1;
    m_nWidth = m_nSymbolSize + 1;
    m_nLimit = (1 << m_nWidth) - 1;
}

// Drops buffered bits and any undelivered string along with the table. The bit order and early
// change settled in the constructor remain.
bool CLZWDecodeFilter::OnReset()
{
    ClearTable();
    m_nBits = 0;
    m_nBitCount = 0;
    m_nStackTop = kTableSize;
    m_nOutput = 0;
    m_nPreviousOffset = -1;
    return CBufferedDecodeFilter::OnReset();
}

uint64_t CLZWDecodeFilter::OnGetPreferredBufferSize() const
{
    return 8192;
}

// Each pass drains m_stack or handles one code. The decoding state lives in locals that are
// written back after the loop, so the loop must be left by break, not by return. A result below
// nCount means end code, error or exhausted input.
uint64_t CLZWDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (nCount == 0 || !pBuffer)
        return 0;
    CBufferedInputStream* const pInput = GetInput();
    if (!pInput)
        return 0;

    unsigned char const* p = pInput->GetReadPointer();
    unsigned char const* pEnd = pInput->GetWindowEnd();
    bool const bLow = m_bLowBitFirst;
    int32_t const nClearCode = m_nClearCode;
    int32_t const nEndCode = m_nEndCode;
    uint64_t nBits = m_nBits;
    int32_t nBitCount = m_nBitCount;
    int32_t nWidth = m_nWidth;
    // The local limit has the early change already taken off, while m_nLimit is kept without it;
    // that is why the limit is computed afresh when the state is stored.
    int32_t nLimit = m_nLimit - m_nEarlyChange;
    int32_t nNext = m_nNextCode;
    int32_t nPrevious = m_nPrevious;
    int64_t const nStart = m_nOutput;
    int64_t nPreviousOffset = m_nPreviousOffset;
    uint64_t nDone = 0;
    TPDFErrorCode nError = 0;
    bool bKeepBytes = false;

    while (nDone < nCount) {
        // m_stack is filled up to its end, so a top of kTableSize means empty. It is drained
        // before m_bEnd is tested and before another code is read, which keeps the output in
        // order.
        if (m_nStackTop < kTableSize) {
            uint64_t const n = std::min<uint64_t>(static_cast<uint64_t>(kTableSize - m_nStackTop), nCount - nDone);
            std::memcpy(pBuffer + nDone, m_stack + m_nStackTop, n);
            m_nStackTop += static_cast<int32_t>(n);
            nDone += n;
            continue;
        }
        if (m_bEnd)
            break;

        if (nBitCount < nWidth) {
            // At most 11 bits are left here, so 6 to 8 bytes fit. Bits of bytes not taken are
            // masked off, as later refills OR into places that must be zero; the test for 8 avoids
            // a shift by 64. Both branches rely on a little-endian host.
            if (pEnd - p >= 8) {
                // A word at a time: as many whole bytes as the accumulator takes.
                int32_t const nTake = (64 - nBitCount) >> 3;
                uint64_t v;
                std::memcpy(&v, p, 8);
                if (bLow) {
                    if (nTake < 8)
                        v &= (uint64_t(1) << (8 * nTake)) - 1;
                    nBits |= v << nBitCount;
                } else {
                    // The swap puts the first input byte on top, since high-bit-first codes are
                    // cut from the upper end of the accumulator.
                    v = __builtin_bswap64(v) & (~uint64_t(0) << (64 - 8 * nTake));
                    nBits |= v >> nBitCount;
                }
                p += nTake;
                nBitCount += 8 * nTake;
            } else {
                // Near the end of the window: a byte at a time, no more than the code needs.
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
                    uint64_t const b = *p++;
                    if (bLow)
                        nBits |= b << nBitCount;
                    else
                        nBits |= b << (56 - nBitCount);
                    nBitCount += 8;
                }
                if (nBitCount < nWidth) {
                    // Bits short of a whole code are padding, not data.
                    nError = kMissingEndCode;
                    // The incomplete code stays in the accumulator and its bytes are not handed
                    // back to the input.
                    bKeepBytes = true;
                    break;
                }
            }
        }

        int32_t nCode;
        if (bLow) {
            nCode = static_cast<int32_t>(nBits & ((uint64_t(1) << nWidth) - 1));
            nBits >>= nWidth;
        } else {
            nCode = static_cast<int32_t>(nBits >> (64 - nWidth));
            nBits <<= nWidth;
        }
        nBitCount -= nWidth;

        if (nCode == nEndCode) {
            m_bEnd = true;
            break;
        }
        if (nCode == nClearCode) {
            nPrevious = -1;
            nNext = nEndCode + 1;
            nWidth = m_nSymbolSize + 1;
            nLimit = (1 << nWidth) - 1 - m_nEarlyChange;
            continue;
        }
        // A code equal to the next one names the entry being defined, which needs a
        // previous code and room in the table.
        bool const bPending = nCode == nNext;
        // Right after a clear code nNext is 258 for 8-bit symbols, so 258 itself is invalid there:
        // no previous string exists to build it from. With a full table nNext rests at 4095, which
        // is never defined.
        if (nCode > nNext || (bPending && (nPrevious < 0 || nNext > kLastTableCode))) {
            nError = kInvalidCode;
            break;
        }

        // The pending entry is the previous string and its own first byte.
        int32_t const nBase = bPending ? nPrevious : nCode;
        unsigned char const first = m_first[nBase];
        uint32_t const nBaseLength = m_length[nBase];
        uint32_t const nLength = nBaseLength + (bPending ? 1 : 0);
        uint64_t const nRoom = nCount - nDone;
        int64_t const nOffset = nStart + static_cast<int64_t>(nDone);
        if (nLength <= nRoom) {
            unsigned char* const pOut = pBuffer + nDone;
            // Offsets count from the start of all output. Only text at or after nStart lies in the
            // current pBuffer; strings first seen in an earlier read have to be rebuilt from the
            // table.
            int64_t const nFrom = nBaseLength > 1 ? m_offset[nBase] : -1;
            if (nFrom >= nStart) {
                // Delivered earlier in this read, so it ends at or before pOut.
                unsigned char const* const pFrom = pBuffer + (nFrom - nStart);
                if (nBaseLength + 16 <= nRoom) {
                    // Whole 16-byte blocks, each loaded before it is stored (a block may
                    // reach into pOut); the bytes past the string are written again later.
                    for (uint32_t i = 0; i < nBaseLength; i += 16) {
                        unsigned char block[16];
                        std::memcpy(block, pFrom + i, 16);
                        std::memcpy(pOut + i, block, 16);
                    }
                } else {
                    std::memcpy(pOut, pFrom, nBaseLength);
                }
            } else {
                // The prefix chain runs from the last byte to the first, so the string is written
                // backwards from its known length.
                int32_t c = nBase;
                for (unsigned char* w = pOut + nBaseLength; w != pOut;) {
                    *--w = m_suffix[c];
                    c = m_prefix[c];
                }
            }
            if (bPending)
                pOut[nBaseLength] = first;
            nDone += nLength;
        } else {
            // The whole string goes to m_stack, right-aligned; the next pass copies what fits,
            // which fills the buffer and ends this read.
            unsigned char* const pOut = m_stack + (kTableSize - nLength);
            int32_t c = nBase;
            for (unsigned char* w = pOut + nBaseLength; w != pOut;) {
                *--w = m_suffix[c];
                c = m_prefix[c];
            }
            if (bPending)
                pOut[nBaseLength] = first;
            m_nStackTop = kTableSize - static_cast<int32_t>(nLength);
        }

        // The new entry is the previous string plus the first byte of this one. Those bytes are
        // adjacent in the output, so the entry's text starts where the previous string did. A full
        // table stays in use unchanged until a clear code.
        if (nNext <= kLastTableCode && nPrevious >= 0) {
            m_prefix[nNext] = static_cast<int16_t>(nPrevious);
            m_suffix[nNext] = first;
            m_first[nNext] = m_first[nPrevious];
            m_length[nNext] = static_cast<uint16_t>(m_length[nPrevious] + 1);
            m_offset[nNext] = nPreviousOffset;
            ++nNext;
            // With early change 1, assigning 510 makes nNext 511, above the limit of 510, so the
            // next code has 10 bits. Without early change this happens one entry later, after 511.
            if (nNext > nLimit && nWidth <= 11) {
                ++nWidth;
                nLimit = (1 << nWidth) - 1 - m_nEarlyChange;
            }
        }
        nPrevious = nCode;
        nPreviousOffset = nOffset;
    }

    if (!bKeepBytes) {
        // Whole bytes not yet decoded go back to the input, which then stands just past
        // the last code read.
        int32_t nBack = nBitCount >> 3;
        // Only bytes taken from the current window can be returned; older ones stay in the
        // accumulator. With 13 bits left, one byte goes back and 5 bits remain.
        nBack = static_cast<int32_t>(std::min<int64_t>(nBack, p - pInput->GetReadPointer()));
        p -= nBack;
        nBitCount -= 8 * nBack;
        // Bits of returned bytes must be cleared because they will be ORed in again. Zero is
        // handled apart since the high-bit-first mask would otherwise shift by 64.
        if (nBitCount == 0)
            nBits = 0;
        else if (bLow)
            nBits &= (uint64_t(1) << nBitCount) - 1;
        else
            nBits &= ~uint64_t(0) << (64 - nBitCount);
    }
    m_nBits = nBits;
    m_nBitCount = nBitCount;
    m_nWidth = nWidth;
    m_nLimit = (1 << nWidth) - 1;
    m_nNextCode = nNext;
    m_nPrevious = nPrevious;
    m_nPreviousOffset = nPreviousOffset;
    m_nOutput = nStart + static_cast<int64_t>(nDone);
    pInput->SetReadPointer(p);
    if (nError)
        ReportDataError(nError);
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

// Writes the tail of the stream, so the output must outlive this object. If nothing was written,
// only the end code appears: 257 in 9 bits gives the bytes 80 80. Exceptions are swallowed because
// one leaving a destructor would end the program.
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
        // The last 1 to 7 bits go out as one byte, padded with zeros below.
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

// Packs codes high bit first. At most 7 bits remain from the call before, so with a 12-bit code no
// more than 19 of the 32 bits are used.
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

// The last string is kept in m_nPrefix because the next call may extend it, so splitting the data
// over several calls does not change the codes. Bits above the symbol size are dropped from each
// byte.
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
        // The prefix takes 12 bits and the symbol the bits above, so each pair has its own key.
        // Prefix 65 with symbol 66 gives key 270401 and first slot 1121.
        int32_t const nKey = nPrefix | (b << 12);
        int32_t h = nPrefix ^ (b << 4);
        // Slot 0 needs its own step, as kHashSize - 0 would lead back to the same slot. Steps stay
        // below kHashSize, so one addition undoes a negative index.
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
            // The clear code must go out before ClearTable, while the width is still the one the
            // decoder expects. The pair just met is not entered; its symbol starts the next
            // string.
            Emit(m_nClearCode);
            ClearTable();
        } else {
            // m_nNextCode here equals the decoder's next code once it has read the code just
            // emitted, so both widen at the same point: at 511 with early change 1, at 512
            // without.
            if (m_nNextCode > m_nLimit - m_nEarlyChange) {
                ++m_nWidth;
                m_nLimit = (1 << m_nWidth) - 1;
            }
            // The search stopped at an empty slot, so h is where this pair belongs.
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
