/*
 * Decodes and encodes PackBits run-length data as stream filters. The decoder carries the current
 * packet from one read to the next in its header, remaining count and repeated byte, so a read may
 * stop in the middle of a run. The encoder gathers bytes until a whole row is present and then
 * packs that row by itself, so no run crosses from one row into the next. Both add what they
 * handled to the stream position.
 */
#include <libtiff/tifpackbits.h>

#include <algorithm>
#include <cstring>

namespace TIFF {

CPackBitsDecodeFilter::CPackBitsDecodeFilter(RUV::IBasicStream<unsigned char>* pSource)
    : RUV::CBufferedDecodeFilter(pSource, nullptr)
{
}

CPackBitsDecodeFilter::~CPackBitsDecodeFilter() = default;

// Clears the packet state along with the base filter; a leftover count would otherwise be paid out
// as data before the first header is read again.
bool CPackBitsDecodeFilter::OnReset()
{
    m_nHeader = 0;
    m_nRemaining = 0;
    m_nRepeated = 0;
    return RUV::CBufferedDecodeFilter::OnReset();
}

// Alternates between paying out the current packet and reading the next header until the buffer is
// full or the data ends. The returned count is less than nCount only at the end of the data.
uint64_t CPackBitsDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0)
        return 0;
    RUV::CBufferedInputStream* pInput = GetInput();
    uint64_t nDone = 0;
    while (nDone < nCount) {
        if (m_nRemaining > 0) {
            uint64_t const nTake = std::min<uint64_t>(static_cast<uint64_t>(m_nRemaining), nCount - nDone);
            // A header above 128 marks a repeat, so the bytes come from m_nRepeated and the input
            // is not touched; below 128 they are literals still waiting in the input.
            if (m_nHeader > 128) {
                std::memset(pBuffer + nDone, m_nRepeated, nTake);
                nDone += nTake;
            } else {
                // Literal bytes straight from the input window while it holds them.
                uint64_t nLeft = nTake;
                while (nLeft > 0) {
                    uint64_t nAvailable = pInput->GetAvailable();
                    if (nAvailable == 0 && !pInput->Fill()) {
                        // A literal cut off by the end of the data reads as 255.
                        std::memset(pBuffer + nDone, 255, nLeft);
                        nDone += nLeft;
                        nLeft = 0;
                        break;
                    }
                    nAvailable = pInput->GetAvailable();
                    uint64_t const n = std::min(nAvailable, nLeft);
                    std::memcpy(pBuffer + nDone, pInput->GetReadPointer(), n);
                    pInput->SetReadPointer(pInput->GetReadPointer() + n);
                    nDone += n;
                    nLeft -= n;
                }
            }
            m_nRemaining -= static_cast<int32_t>(nTake);
            continue;
        }
        // Tested after the remaining count, so that a run whose value byte was the last of the
        // input is still delivered in full.
        if (m_bEnd)
            break;
        if (!pInput) {
            m_bEnd = true;
            break;
        }
        // The longest literal takes 129 bytes with its header, so 130 in the window cover any
        // packet. Run lengths round up to at most 128 in steps of 16, so 128 free bytes in the
        // buffer cover the spill: a run of 3 writes 16 bytes and moves q by 3.
        if (nCount - nDone >= 128 && pInput->GetAvailable() >= 130) {
            // Whole runs while the window holds the longest one and the buffer takes it,
            // in blocks of 16 bytes: the bytes written past a run are written again by
            // the next one.
            unsigned char const* p = pInput->GetReadPointer();
            unsigned char const* const pEnd = pInput->GetWindowEnd();
            unsigned char* q = pBuffer + nDone;
            unsigned char* const qEnd = pBuffer + nCount;
            int nHeader = m_nHeader;
            while (qEnd - q >= 128 && pEnd - p >= 130) {
                nHeader = *p++;
                if (nHeader < 128) {
                    int const n = nHeader + 1;
                    for (int i = 0; i < n; i += 16)
                        std::memcpy(q + i, p + i, 16);
                    p += n;
                    q += n;
                } else if (nHeader > 128) {
                    int const n = 257 - nHeader;
                    // The multiplication repeats the byte in all eight positions: 0xAB becomes
                    // 0xABABABABABABABAB.
                    uint64_t const v = *p++ * 0x0101010101010101ull;
                    for (int i = 0; i < n; i += 16) {
                        std::memcpy(q + i, &v, 8);
                        std::memcpy(q + i + 8, &v, 8);
                    }
                    q += n;
                }
            }
            // Whole packets were consumed here, so m_nRemaining stays 0 and the next pass starts
            // at a header.
            m_nHeader = nHeader;
            pInput->SetReadPointer(p);
            nDone = static_cast<uint64_t>(q - pBuffer);
            continue;
        }
        int const nHeader = pInput->GetByte();
        if (nHeader < 0) {
            m_nHeader = -1;
            m_nRemaining = 0;
            m_bEnd = true;
            break;
        }
        m_nHeader = nHeader;
        // 128 is a no-op in PackBits: it has no data and no count.
        if (nHeader == 128)
            continue;
        if (nHeader > 128) {
            int const nByte = pInput->GetByte();
            // A value byte lost to the end of the data reads as 255, like a literal that is cut
            // off. A header of 254 then gives 257 - 254 = 3 copies.
            m_nRepeated = static_cast<unsigned char>(nByte < 0 ? 255 : nByte);
            m_nRemaining = 257 - nHeader;
        } else {
            m_nRemaining = nHeader + 1;
        }
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

CPackBitsEncodeFilter::CPackBitsEncodeFilter(RUV::IBasicStream<unsigned char>* pTarget, uint64_t nRowLength)
    : RUV::CBufferedEncodeFilter(pTarget, nullptr), m_nRowLength(nRowLength)
{
}

CPackBitsEncodeFilter::~CPackBitsEncodeFilter() = default;

bool CPackBitsEncodeFilter::OnIsValid() const
{
    return m_nRowLength > 0 && RUV::CBufferedEncodeFilter::OnIsValid();
}

// Rounds 8192 down to whole rows, so blocks of this size pass through OnWrite without being
// collected: a row length of 3000 gives 6000. A longer row is its own block.
uint64_t CPackBitsEncodeFilter::OnGetPreferredBufferSize() const
{
    if (m_nRowLength == 0)
        return 8192;
    if (m_nRowLength > 8192)
        return m_nRowLength;
    return 8192 / m_nRowLength * m_nRowLength;
}

// Packs one row with at most 128 bytes pending. From the second pending byte on, bRepeat tells
// whether they form a run or a literal.
bool CPackBitsEncodeFilter::EncodeRow(unsigned char const* pRow)
{
    RUV::CBufferedOutputStream* pOut = GetOutput();
    unsigned char pending[128];
    int n = 0;
    bool bRepeat = false;
    bool bOk = true;
    auto literal = [&](unsigned char const* p, int k) {
        // The write stands before bOk in the condition, so it is carried out even after a failure,
        // and one failure keeps the result false.
        bOk = pOut->WriteChar(k - 1) && bOk;
        for (int i = 0; i < k; ++i)
            bOk = pOut->WriteChar(p[i]) && bOk;
    };
    auto repeat = [&](unsigned char c, int k) {
        bOk = pOut->WriteChar(257 - k) && bOk;
        bOk = pOut->WriteChar(c) && bOk;
    };
    for (uint64_t i = 0; i < m_nRowLength; ++i) {
        unsigned char const c = pRow[i];
        pending[n++] = c;
        if (n == 2) {
            bRepeat = pending[0] == pending[1];
            continue;
        }
        if (n < 3)
            continue;
        if (bRepeat) {
            // The run ends before c, which starts the next packet: A A A B writes header 254 and
            // A, and leaves B pending.
            if (c != pending[n - 2]) {
                repeat(pending[0], n - 1);
                pending[0] = c;
                n = 1;
            } else if (n == 128) {
                repeat(c, 128);
                n = 0;
            }
        } else {
            // Two equal bytes at the end of a literal become the start of a run: A B B writes A as
            // a literal of one and goes on with B B.
            if (c == pending[n - 2]) {
                literal(pending, n - 2);
                pending[0] = c;
                pending[1] = c;
                n = 2;
                bRepeat = true;
            } else if (n == 128) {
                literal(pending, 128);
                n = 0;
            }
        }
    }
    // One pending byte is a literal whatever bRepeat still says from an earlier packet. With n at
    // 0 the row ended exactly on a packet and nothing is left to write.
    if (n == 1 || (n > 1 && !bRepeat))
        literal(pending, n);
    else if (n > 1)
        repeat(pending[0], n);
    return bOk;
}

uint64_t CPackBitsEncodeFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (!pBuffer || m_nRowLength == 0 || !GetOutput())
        return 0;
    uint64_t nDone = 0;
    // Rows given in pieces are collected until whole.
    if (!m_partial.empty()) {
        uint64_t const nTake = std::min<uint64_t>(m_nRowLength - m_partial.size(), nCount);
        m_partial.insert(m_partial.end(), pBuffer, pBuffer + nTake);
        nDone = nTake;
        if (m_partial.size() < m_nRowLength) {
            m_nPosition += static_cast<int64_t>(nDone);
            return nDone;
        }
        if (!EncodeRow(m_partial.data()))
            return 0;
        m_partial.clear();
    }
    // Whole rows are encoded straight from the caller's buffer.
    while (nCount - nDone >= m_nRowLength) {
        if (!EncodeRow(pBuffer + nDone))
            break;
        nDone += m_nRowLength;
    }
    // After a failed row at least a whole row is left over, so this is skipped and the short count
    // tells the caller.
    if (nDone < nCount && nCount - nDone < m_nRowLength) {
        m_partial.assign(pBuffer + nDone, pBuffer + nCount);
        nDone = nCount;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

} // namespace TIFF
