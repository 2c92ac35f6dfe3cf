#include <duzuru/filters/ruvfilterasciihex.h>

#include <array>
#include <cstring>

namespace RUV {

namespace {

constexpr uint32_t kInvalidCharacter = 0x80300007u;

// Classes of the input characters: 0 to 15 a digit's value, then these.
constexpr unsigned char kSpace = 16;
constexpr unsigned char kEnd = 17;
constexpr unsigned char kInvalid = 18;

constexpr std::array<unsigned char, 256> MakeClasses()
{
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        unsigned char k = kInvalid;
        if (c <= 32)
            k = kSpace;
        else if (c >= '0' && c <= '9')
            k = static_cast<unsigned char>(c - '0');
        else if (c >= 'A' && c <= 'F')
            k = static_cast<unsigned char>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            k = static_cast<unsigned char>(c - 'a' + 10);
        else if (c == '>')
            k = kEnd;
        table[static_cast<std::size_t>(c)] = k;
    }
    return table;
}

constexpr std::array<unsigned char, 256> s_classes = MakeClasses();

constexpr char s_digits[] = "0123456789ABCDEF";

// Lines end after this many digits.
constexpr int32_t kLineDigits = 160;

} // namespace

// --- Decoder ---------------------------------------------------------------------------

CASCIIHexDecodeFilter::CASCIIHexDecodeFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext)
    : CBufferedDecodeFilter(pSource, pErrorContext)
{
}

CASCIIHexDecodeFilter::~CASCIIHexDecodeFilter() = default;

uint64_t CASCIIHexDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (nCount == 0 || !pBuffer)
        return 0;
    CBufferedInputStream* const pInput = GetInput();
    if (!pInput)
        return 0;
    unsigned char* pOut = pBuffer;
    unsigned char* const pOutEnd = pBuffer + nCount;
    // A read ends only after a whole byte, so the half byte lives in locals.
    unsigned nHalf = 0;
    bool bDigit = false;

    while (!m_bEnd) {
        unsigned char const* p = pInput->GetReadPointer();
        unsigned char const* const pEnd = pInput->GetWindowEnd();
        if (p == pEnd) {
            if (!pInput->Fill()) {
                m_bEnd = true;
                break;
            }
            continue;
        }
        bool bStop = false;
        while (p < pEnd) {
            unsigned const k = s_classes[*p++];
            if (k < 16) {
                if (!bDigit) {
                    nHalf = k;
                    bDigit = true;
                    continue;
                }
                *pOut++ = static_cast<unsigned char>((nHalf << 4) | k);
                bDigit = false;
                if (pOut == pOutEnd) {
                    bStop = true;
                    break;
                }
                continue;
            }
            if (k == kSpace)
                continue;
            if (k == kEnd) {
                // A lone last digit is the high half of a byte; there is always room
                // for it, since a read stops right after a whole byte.
                if (bDigit)
                    *pOut++ = static_cast<unsigned char>(nHalf << 4);
                m_bEnd = true;
            } else {
                ReportDataError(kInvalidCharacter);
            }
            bDigit = false;
            bStop = true;
            break;
        }
        pInput->SetReadPointer(p);
        if (bStop)
            break;
    }

    uint64_t const nDelivered = static_cast<uint64_t>(pOut - pBuffer);
    m_nPosition += static_cast<int64_t>(nDelivered);
    return nDelivered;
}

bool CASCIIHexDecodeFilter::OnSynchronize()
{
    if (m_bEnd)
        return true;
    if (!GetInput())
        return false;
    bool const bFound = SkipPastMarker('>');
    m_bEnd = true;
    return bFound;
}

// --- Encoder ---------------------------------------------------------------------------

CASCIIHexEncodeFilter::CASCIIHexEncodeFilter(IBasicStream<unsigned char>* pTarget)
    : CBufferedEncodeFilter(pTarget, nullptr)
{
}

CASCIIHexEncodeFilter::~CASCIIHexEncodeFilter()
{
    if (CBufferedOutputStream* const pOutput = GetOutput())
        pOutput->WriteChar('>');
}

uint64_t CASCIIHexEncodeFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    CBufferedOutputStream* const pOutput = GetOutput();
    if (nCount == 0 || !pBuffer || !pOutput)
        return 0;
    // A target that refused bytes before and still does takes nothing more, so that
    // WriteAll over a failing target fails instead of reporting success.
    if (pOutput->GetRoom() == 0 && !pOutput->MakeRoom())
        return 0;
    int32_t nColumn = m_nColumn;
    unsigned char* pWrite = pOutput->GetWritePointer();
    unsigned char* pWriteEnd = pOutput->GetWriteEnd();
    for (uint64_t i = 0; i < nCount; ++i) {
        unsigned const b = pBuffer[i];
        if (pWriteEnd - pWrite >= 3) {
            *pWrite++ = static_cast<unsigned char>(s_digits[b >> 4]);
            *pWrite++ = static_cast<unsigned char>(s_digits[b & 15]);
            nColumn += 2;
            if (nColumn == kLineDigits) {
                *pWrite++ = '\n';
                nColumn = 0;
            }
            continue;
        }
        // Near the end of the window: the byte writer flushes when it is full.
        pOutput->SetWritePointer(pWrite);
        bool bWritten = pOutput->WriteChar(s_digits[b >> 4]) && pOutput->WriteChar(s_digits[b & 15]);
        if (bWritten) {
            nColumn += 2;
            if (nColumn == kLineDigits) {
                nColumn = 0;
                bWritten = pOutput->WriteChar('\n');
            }
        }
        if (!bWritten) {
            // The count includes the byte being converted.
            m_nColumn = nColumn;
            m_nPosition += static_cast<int64_t>(i + 1);
            return i + 1;
        }
        pWrite = pOutput->GetWritePointer();
        pWriteEnd = pOutput->GetWriteEnd();
    }
    pOutput->SetWritePointer(pWrite);
    m_nColumn = nColumn;
    m_nPosition += static_cast<int64_t>(nCount);
    return nCount;
}

} // namespace RUV
