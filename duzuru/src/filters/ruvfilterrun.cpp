/*
 * Decodes and encodes run-length data, in which a length byte introduces either literal bytes or
 * one byte to repeat, and 128 ends the data. The decoder keeps the run in progress in
 * m_nLengthByte, m_nRemaining and m_nRepeated, so a run may span several calls of OnRead. The
 * encoder collects bytes in m_abPending, with m_bLiteral telling which kind of run they form, and
 * writes a run when the next byte ends it or it reaches 128 bytes. Its destructor writes what is
 * pending and then the end marker, so the output is complete only after destruction.
 */
#include <duzuru/filters/ruvfilterrun.h>

#include <algorithm>
#include <cstring>

namespace RUV {

namespace {

// Lengths below it announce 1 to 128 literal bytes, lengths above it 128 down to 2 copies of one
// byte.
constexpr int kEndOfData = 128;

} // namespace

// --- Decoder ---------------------------------------------------------------------------

CRunLengthDecodeFilter::CRunLengthDecodeFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext)
    : CBufferedDecodeFilter(pSource, pErrorContext)
{
}

CRunLengthDecodeFilter::~CRunLengthDecodeFilter() = default;

bool CRunLengthDecodeFilter::OnReset()
{
    m_nLengthByte = 0;
    m_nRemaining = 0;
    m_nRepeated = 0;
    return CBufferedDecodeFilter::OnReset();
}

uint64_t CRunLengthDecodeFilter::OnGetPreferredBufferSize() const
{
    return 8192;
}

// Alternates between delivering the current run and reading the next length byte. The bytes 2, A,
// B, C, 254, x, 128 decode to ABCxxx: 2 + 1 literal bytes, then 257 - 254 copies. Fewer than
// nCount bytes are returned only when the data has ended.
uint64_t CRunLengthDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (nCount == 0 || !pBuffer)
        return 0;
    CBufferedInputStream* const pInput = GetInput();
    if (!pInput)
        return 0;
    unsigned char* pOut = pBuffer;
    unsigned char* const pOutEnd = pBuffer + nCount;

    while (pOut < pOutEnd) {
        if (m_nRemaining > 0) {
            uint64_t const nRoom = static_cast<uint64_t>(pOutEnd - pOut);
            if (m_nLengthByte > 128) {
                // Repeat runs are delivered without touching the source.
                uint64_t const n = std::min<uint64_t>(static_cast<uint64_t>(m_nRemaining), nRoom);
                std::memset(pOut, m_nRepeated, static_cast<size_t>(n));
                pOut += n;
                m_nRemaining -= static_cast<int32_t>(n);
                continue;
            }
            unsigned char const* const p = pInput->GetReadPointer();
            unsigned char const* const pEnd = pInput->GetWindowEnd();
            if (p == pEnd) {
                if (!pInput->Fill()) {
                    // Truncated inside a literal run: what was there is the data.
                    m_nRemaining = 0;
                    m_bEnd = true;
                    break;
                }
                // Pointers into the window are fetched again after Fill, since the old ones no
                // longer describe it.
                continue;
            }
            // A literal run is limited by the run, the caller's buffer and the input window, so it
            // may take several passes.
            uint64_t const n = std::min<uint64_t>(
                {static_cast<uint64_t>(m_nRemaining), nRoom, static_cast<uint64_t>(pEnd - p)});
            std::memcpy(pOut, p, static_cast<size_t>(n));
            pInput->SetReadPointer(p + n);
            pOut += n;
            m_nRemaining -= static_cast<int32_t>(n);
            continue;
        }
        // Once the end is reached the source is not read again, so bytes after the marker are not
        // consumed here.
        if (m_bEnd)
            break;
        int const nLength = pInput->GetByte();
        // A source that stops without the marker ends the data just as the marker does.
        if (nLength < 0) {
            m_nLengthByte = -1;
            m_bEnd = true;
            break;
        }
        m_nLengthByte = nLength;
        if (nLength < kEndOfData) {
            m_nRemaining = nLength + 1;
        } else if (nLength == kEndOfData) {
            m_bEnd = true;
            break;
        } else {
            int const nByte = pInput->GetByte();
            // A repeat length without its byte yields nothing, as m_nRemaining is still 0.
            if (nByte < 0) {
                m_bEnd = true;
                break;
            }
            m_nRepeated = static_cast<unsigned char>(nByte);
            m_nRemaining = 257 - nLength;
        }
    }

    uint64_t const nDelivered = static_cast<uint64_t>(pOut - pBuffer);
    m_nPosition += static_cast<int64_t>(nDelivered);
    return nDelivered;
}

// Drops the rest of the current run and skips to the end marker. The decoder counts as ended
// whether or not the marker was found, so later reads deliver nothing.
bool CRunLengthDecodeFilter::OnSynchronize()
{
    if (m_bEnd)
        return true;
    m_nRemaining = 0;
    if (!GetInput())
        return false;
    bool const bFound = SkipPastMarker(kEndOfData);
    m_bEnd = true;
    return bFound;
}

// --- Encoder ---------------------------------------------------------------------------

CRunLengthEncodeFilter::CRunLengthEncodeFilter(IBasicStream<unsigned char>* pTarget)
    : CBufferedEncodeFilter(pTarget, nullptr)
{
}

CRunLengthEncodeFilter::~CRunLengthEncodeFilter()
{
    CBufferedOutputStream* const pOutput = GetOutput();
    if (!pOutput)
        return;
    bool bWritten = true;
    // A single byte must go out as a literal, because a repeat of 1 would need the length 256,
    // which does not fit in a byte. The count is tested first since m_bLiteral is settled only by
    // the second byte.
    if (m_nCount == 1 || (m_nCount > 1 && m_bLiteral))
        bWritten = WriteLiteral(m_abPending, m_nCount);
    else if (m_nCount > 1)
        bWritten = WriteRepeat(m_abPending[0], m_nCount);
    if (bWritten)
        pOutput->WriteChar(kEndOfData);
}

// Expects 1 to 128 bytes. If the length byte and the data fit in the output window, they are
// copied at once; otherwise they go byte by byte through WriteChar, which can report failure.
bool CRunLengthEncodeFilter::WriteLiteral(unsigned char const* pBytes, int nCount)
{
    CBufferedOutputStream* const pOutput = GetOutput();
    if (pOutput->GetRoom() > static_cast<uint64_t>(nCount)) {
        unsigned char* const pWrite = pOutput->GetWritePointer();
        pWrite[0] = static_cast<unsigned char>(nCount - 1);
        std::memcpy(pWrite + 1, pBytes, static_cast<size_t>(nCount));
        pOutput->SetWritePointer(pWrite + 1 + nCount);
        return true;
    }
    if (!pOutput->WriteChar(nCount - 1))
        return false;
    for (int i = 0; i < nCount; ++i)
        if (!pOutput->WriteChar(pBytes[i]))
            return false;
    return true;
}

// Expects 2 to 128 copies, which give lengths 255 down to 129.
bool CRunLengthEncodeFilter::WriteRepeat(unsigned char nByte, int nCount)
{
    CBufferedOutputStream* const pOutput = GetOutput();
    return pOutput->WriteChar(257 - nCount) && pOutput->WriteChar(nByte);
}

uint64_t CRunLengthEncodeFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    CBufferedOutputStream* const pOutput = GetOutput();
    if (nCount == 0 || !pBuffer || !pOutput)
        return 0;
    // A target that refused bytes before and still does takes nothing more, so that
    // WriteAll over a failing target fails instead of reporting success.
    if (pOutput->GetRoom() == 0 && !pOutput->MakeRoom())
        return 0;
    for (uint64_t i = 0; i < nCount; ++i) {
        unsigned char const b = pBuffer[i];
        int const c = m_nCount;
        // At most 127 bytes are held between bytes: 128 always writes a run.
        m_abPending[c] = b;
        m_nCount = c + 1;
        if (m_nCount == 1)
            continue;
        if (m_nCount == 2) {
            m_bLiteral = b != m_abPending[0];
            continue;
        }
        unsigned char const p = m_abPending[c - 1];
        bool bWritten = true;
        if (m_bLiteral) {
            if (b == p) {
                // Two equal bytes end the literal run before them and start a repeat.
                bWritten = WriteLiteral(m_abPending, c - 1);
                m_abPending[0] = p;
                m_abPending[1] = b;
                m_nCount = 2;
                m_bLiteral = false;
            } else if (m_nCount == 128) {
                bWritten = WriteLiteral(m_abPending, 128);
                m_nCount = 0;
            }
        } else if (b == p) {
            if (m_nCount == 128) {
                bWritten = WriteRepeat(p, 128);
                m_nCount = 0;
            }
        } else {
            // The new byte is not part of the run: for A, A, A, B, c is 3, so 254 and A are
            // written and B is left pending.
            bWritten = WriteRepeat(m_abPending[0], c);
            m_abPending[0] = b;
            m_nCount = 1;
            m_bLiteral = true;
        }
        if (!bWritten) {
            // The count includes the byte being handled.
            m_nPosition += static_cast<int64_t>(i + 1);
            return i + 1;
        }
    }
    m_nPosition += static_cast<int64_t>(nCount);
    return nCount;
}

} // namespace RUV
