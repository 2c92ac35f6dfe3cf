/*
 * Inverts every bit of the bytes passing through, which is its own inverse, so reading and writing
 * share one helper. Both directions work straight on the stream windows and hold no bytes back
 * between calls, so there is nothing to flush at destruction.
 */
#include <duzuru/filters/ruvfiltertransform.h>

#include <algorithm>

namespace RUV {

namespace {

// The complement is computed in int, and the cast keeps its low byte: 0x0F becomes 0xF0.
inline void Invert(unsigned char* pOut, unsigned char const* pIn, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        pOut[i] = static_cast<unsigned char>(~pIn[i]);
}

} // namespace

// --- Decoder ---------------------------------------------------------------------------

CInvertDecodeFilter::CInvertDecodeFilter(IBasicStream<unsigned char>* pSource)
    : CBufferedDecodeFilter(pSource, nullptr)
{
}

CInvertDecodeFilter::~CInvertDecodeFilter() = default;

uint64_t CInvertDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (nCount == 0 || !pBuffer)
        return 0;
    CBufferedInputStream* const pInput = GetInput();
    if (!pInput)
        return 0;
    uint64_t nDelivered = 0;
    while (nDelivered < nCount && !m_bEnd) {
        unsigned char const* const p = pInput->GetReadPointer();
        uint64_t const nAvailable = static_cast<uint64_t>(pInput->GetWindowEnd() - p);
        if (nAvailable == 0) {
            // A failed Fill sets m_bEnd, which ends the loop through its condition; after a
            // successful one the next pass fetches the new window.
            if (!pInput->Fill())
                m_bEnd = true;
            continue;
        }
        uint64_t const n = std::min(nAvailable, nCount - nDelivered);
        Invert(pBuffer + nDelivered, p, n);
        pInput->SetReadPointer(p + n);
        nDelivered += n;
    }
    m_nPosition += static_cast<int64_t>(nDelivered);
    return nDelivered;
}

// --- Encoder ---------------------------------------------------------------------------

CInvertEncodeFilter::CInvertEncodeFilter(IBasicStream<unsigned char>* pTarget)
    : CBufferedEncodeFilter(pTarget, nullptr)
{
}

CInvertEncodeFilter::~CInvertEncodeFilter() = default;

uint64_t CInvertEncodeFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    CBufferedOutputStream* const pOutput = GetOutput();
    if (nCount == 0 || !pBuffer || !pOutput)
        return 0;
    // A target that refused bytes before and still does takes nothing more, so that
    // WriteAll over a failing target fails instead of reporting success.
    if (pOutput->GetRoom() == 0 && !pOutput->MakeRoom())
        return 0;
    uint64_t nDone = 0;
    while (nDone < nCount) {
        uint64_t const nRoom = pOutput->GetRoom();
        if (nRoom == 0) {
            // The byte writer flushes the full window; the count includes that byte.
            if (!pOutput->WriteChar(static_cast<unsigned char>(~pBuffer[nDone]))) {
                ++nDone;
                break;
            }
            ++nDone;
            continue;
        }
        uint64_t const n = std::min(nRoom, nCount - nDone);
        unsigned char* const pWrite = pOutput->GetWritePointer();
        Invert(pWrite, pBuffer + nDone, n);
        pOutput->SetWritePointer(pWrite + n);
        nDone += n;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

} // namespace RUV
