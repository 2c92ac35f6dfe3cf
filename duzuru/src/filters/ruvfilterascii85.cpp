/*
 * Decodes and encodes base-85 text in which five characters carry four bytes. The decoder reads
 * characters from the window of its input stream and writes whole groups straight to the caller; a
 * group that does not fit waits in m_nValue and m_nPending for the next read. The encoder collects
 * bytes in m_nValue and holds a full group back until another byte arrives, so that its destructor
 * can write the last group and the end marker. In both, m_nGroupCount carries an unfinished group
 * from one call to the next.
 */
#include <duzuru/filters/ruvfilterascii85.h>

#include <duzuru/core/ruverror.h>

#include <cstring>

namespace RUV {

namespace {

constexpr uint32_t kOverflow = 0x80300002u;
constexpr uint32_t kZInsideGroup = 0x80300003u;
constexpr uint32_t kSingleDigitGroup = 0x80300004u;
constexpr uint32_t kInvalidCharacter = 0x80300005u;
constexpr uint32_t kMissingEnd = 0x80300006u;

// The largest group value that can still take a fifth digit: 0x03030303 * 85 + 0
// is 0xFFFFFFFF.
constexpr uint32_t kMaxBeforeLastDigit = 0x03030303u;

// Writes the most significant byte first, whatever the byte order of the host.
inline void PutGroup(unsigned char* p, uint32_t v) noexcept
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

} // namespace

// --- Decoder ---------------------------------------------------------------------------

CASCII85DecodeFilter::CASCII85DecodeFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext)
    : CBufferedDecodeFilter(pSource, pErrorContext)
{
}

CASCII85DecodeFilter::~CASCII85DecodeFilter() = default;

// Reports each code once until the next reset, and decoding carries on. The low five bits of the
// code choose the flag, so codes that share them would silence each other.
void CASCII85DecodeFilter::ReportGoingOn(uint32_t nCode)
{
    // The codes of this filter differ in their low byte only.
    uint32_t const bit = 1u << (nCode & 0x1F);
    if ((m_nReported & bit) != 0)
        return;
    m_nReported |= bit;
    IErrorContext::ReportError(m_pErrorContext, new CError(nCode));
}

bool CASCII85DecodeFilter::OnReset()
{
    m_nValue = 0;
    m_nPending = 0;
    m_nGroupCount = 0;
    m_nReported = 0;
    return CBufferedDecodeFilter::OnReset();
}

// Completes a group cut short by the end marker. Missing digits count as 84, the highest, and k
// digits yield k - 1 bytes. The digits 24 and 63 hold 2103, and 2103 * 614125 + 614124 has the top
// byte 0x4D, the one byte delivered. With no digits pending nothing is produced.
void CASCII85DecodeFilter::FinishPartialGroup()
{
    // 64-bit: a partial group completed with "u" digits can pass 2^32 - 1 ("s8~>").
    uint64_t nValue = 0;
    int32_t nPending = 0;
    switch (m_nGroupCount) {
    case 1:
        ReportDataError(kSingleDigitGroup);
        break;
    case 2:
        nValue = uint64_t{m_nValue} * 614125u + 614124u;
        nPending = 1;
        break;
    case 3:
        nValue = uint64_t{m_nValue} * 7225u + 7224u;
        nPending = 2;
        break;
    case 4:
        nValue = uint64_t{m_nValue} * 85u + 84u;
        nPending = 3;
        break;
    default:
        break;
    }
    // Clamping keeps the top bytes at 0xFF, where a plain cast would wrap round to small values.
    if (nValue > 0xFFFFFFFFu) {
        ReportGoingOn(kOverflow);
        nValue = 0xFFFFFFFFu;
    }
    m_nValue = static_cast<uint32_t>(nValue);
    m_nPending = nPending;
    m_nGroupCount = 0;
}

uint64_t CASCII85DecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (nCount == 0 || !pBuffer)
        return 0;
    CBufferedInputStream* const pInput = GetInput();
    if (!pInput)
        return 0;
    unsigned char* pOut = pBuffer;
    unsigned char* const pOutEnd = pBuffer + nCount;

    while (pOut < pOutEnd) {
        // Pending bytes go out before m_bEnd is looked at, because the last partial group is still
        // waiting when the end marker has been seen. After four shifts m_nValue is 0 again, as the
        // next group needs.
        if (m_nPending > 0) {
            do {
                *pOut++ = static_cast<unsigned char>(m_nValue >> 24);
                m_nValue <<= 8;
                --m_nPending;
            } while (m_nPending > 0 && pOut < pOutEnd);
            continue;
        }
        if (m_bEnd)
            break;
        unsigned char const* p = pInput->GetReadPointer();
        unsigned char const* const pEnd = pInput->GetWindowEnd();
        if (p == pEnd) {
            if (!pInput->Fill()) {
                // The input ended without a marker, so the digits of an unfinished group are
                // dropped and not turned into bytes.
                m_nValue = 0;
                m_nGroupCount = 0;
                ReportDataError(kMissingEnd);
                break;
            }
            continue;
        }

        // Characters straight from the window; whole groups go straight into the
        // caller's buffer while it has room for them. Nothing is looked at once the
        // buffer is full, so reports come with the read that reaches their place.
        uint32_t v = m_nValue;
        int32_t k = m_nGroupCount;
        bool bMarker = false;
        while (p < pEnd) {
            unsigned const c = *p++;
            // Unsigned subtraction turns characters below 33 into huge numbers, so one comparison
            // accepts exactly "!" to "u".
            unsigned const d = c - 33u;
            if (d < 85u) {
                if (k < 4) {
                    v = v * 85u + d;
                    ++k;
                    continue;
                }
                // Tested before multiplying, as the product would wrap in 32 bits. A group that is
                // too large is reported and delivered as four 0xFF bytes.
                if (v > kMaxBeforeLastDigit || (v == kMaxBeforeLastDigit && d > 0)) {
                    ReportGoingOn(kOverflow);
                    v = 0xFFFFFFFFu;
                } else {
                    v = v * 85u + d;
                }
                k = 0;
                if (pOutEnd - pOut >= 4) {
                    PutGroup(pOut, v);
                    pOut += 4;
                    v = 0;
                    if (pOut == pOutEnd)
                        break;
                    continue;
                }
                // Fewer than four bytes of room remain: the value is parked, and the outer loop
                // hands out as much as fits.
                m_nPending = 4;
                break;
            }
            if (c <= 32)
                continue;
            if (c == 'z') {
                // A "z" inside a group is reported and skipped, and the digits collected so far
                // stay valid.
                if (k != 0) {
                    ReportGoingOn(kZInsideGroup);
                    continue;
                }
                if (pOutEnd - pOut >= 4) {
                    std::memset(pOut, 0, 4);
                    pOut += 4;
                    if (pOut == pOutEnd)
                        break;
                    continue;
                }
                v = 0;
                m_nPending = 4;
                break;
            }
            if (c == '~') {
                bMarker = true;
                break;
            }
            ReportGoingOn(kInvalidCharacter);
        }
        // The locals must be stored before the marker is handled: FinishPartialGroup works on the
        // members, and GetByte has to continue right after the "~".
        pInput->SetReadPointer(p);
        m_nValue = v;
        m_nGroupCount = k;
        if (bMarker) {
            FinishPartialGroup();
            // The ">" of the end marker, taken unseen.
            pInput->GetByte();
            m_bEnd = true;
        }
    }

    uint64_t const nDelivered = static_cast<uint64_t>(pOut - pBuffer);
    m_nPosition += static_cast<int64_t>(nDelivered);
    return nDelivered;
}

// Moves the input past the end marker without decoding. Output still pending is discarded, unless
// the end was already reached, in which case nothing changes.
bool CASCII85DecodeFilter::OnSynchronize()
{
    if (m_bEnd)
        return true;
    m_nValue = 0;
    m_nPending = 0;
    m_nGroupCount = 0;
    CBufferedInputStream* const pInput = GetInput();
    if (!pInput)
        return false;
    if (!SkipPastMarker('~')) {
        ReportDataError(kMissingEnd);
        return false;
    }
    pInput->GetByte();
    m_bEnd = true;
    return true;
}

// --- Encoder ---------------------------------------------------------------------------

CASCII85EncodeFilter::CASCII85EncodeFilter(IBasicStream<unsigned char>* pTarget)
    : CBufferedEncodeFilter(pTarget, nullptr)
{
}

// Finishes the text, so the output is complete only once the filter is destroyed. A single byte
// 0x4D is shifted to 0x4D000000 and written as its first two digits, 24 and 63. The check for a
// count above 0 also keeps the shift below 32.
CASCII85EncodeFilter::~CASCII85EncodeFilter()
{
    CBufferedOutputStream* const pOutput = GetOutput();
    if (!pOutput)
        return;
    if (m_nGroupCount > 0) {
        // The missing bytes are zeros; k bytes need k + 1 characters. A full last group
        // is written out in full, never as "z".
        uint32_t const nValue = m_nValue << (8 * (4 - m_nGroupCount));
        WriteGroup(nValue, m_nGroupCount + 1, false);
    }
    if (pOutput->WriteChar('~'))
        pOutput->WriteChar('>');
}

// Writes the first nChars of the five digits of nValue; nChars must be at most 5, and the callers
// have checked that there is an output. The digits come from repeated division, the last one
// first. The result is false as soon as a character is refused.
bool CASCII85EncodeFilter::WriteGroup(uint32_t nValue, int nChars, bool bZ)
{
    CBufferedOutputStream* const pOutput = GetOutput();
    if (bZ && nValue == 0)
        return pOutput->WriteChar('z');
    unsigned char ac[5];
    for (int i = 4; i >= 0; --i) {
        ac[i] = static_cast<unsigned char>(nValue % 85u + 33u);
        nValue /= 85u;
    }
    // With enough room the characters are copied in one go; otherwise WriteChar takes them one by
    // one.
    if (pOutput->GetRoom() >= static_cast<uint64_t>(nChars)) {
        unsigned char* const pWrite = pOutput->GetWritePointer();
        std::memcpy(pWrite, ac, static_cast<size_t>(nChars));
        pOutput->SetWritePointer(pWrite + nChars);
        return true;
    }
    for (int i = 0; i < nChars; ++i)
        if (!pOutput->WriteChar(ac[i]))
            return false;
    return true;
}

uint64_t CASCII85EncodeFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    CBufferedOutputStream* const pOutput = GetOutput();
    if (nCount == 0 || !pBuffer || !pOutput)
        return 0;
    // A target that refused bytes before and still does takes nothing more, so that
    // WriteAll over a failing target fails instead of reporting success.
    if (pOutput->GetRoom() == 0 && !pOutput->MakeRoom())
        return 0;
    uint32_t v = m_nValue;
    int32_t k = m_nGroupCount;
    for (uint64_t i = 0; i < nCount; ++i) {
        // A full group is written only when a further byte proves that it is not the last. Four
        // zero bytes therefore become "z" in mid-stream but "!!!!!" at the end.
        if (k == 4) {
            bool const bWritten = WriteGroup(v, 5, true);
            v = 0;
            k = 0;
            if (!bWritten) {
                // The group is lost; this byte is not taken.
                m_nValue = 0;
                m_nGroupCount = 0;
                m_nPosition += static_cast<int64_t>(i);
                return i;
            }
        }
        v = (v << 8) | pBuffer[i];
        ++k;
    }
    m_nValue = v;
    m_nGroupCount = k;
    m_nPosition += static_cast<int64_t>(nCount);
    return nCount;
}

} // namespace RUV
