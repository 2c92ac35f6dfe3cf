#include <duzuru/net/ruvtcpstream.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>

namespace RUV {

namespace {

constexpr uint32_t kUnexpectedEnd = 0x80300040;

} // namespace

CTCPInputStream::CTCPInputStream(IBasicStream<unsigned char>* pConnection, char const* szName)
    : CDelegateFilter(pConnection, szName)
{
}

CTCPInputStream::~CTCPInputStream() = default;

bool CTCPInputStream::OnIsSeekable() const
{
    return false;
}

bool CTCPInputStream::OnReset()
{
    IBasicStream<unsigned char>* pConnection = m_pSource.get();
    if (!pConnection || !pConnection->Reset())
        return false;
    m_nNext = m_nEnd = 0;
    m_nPosition = 0;
    return true;
}

bool CTCPInputStream::OnSkip(uint64_t nCount)
{
    unsigned char scratch[512];
    while (nCount > 0) {
        int64_t const nGot = OnRead2(scratch, std::min<uint64_t>(nCount, sizeof scratch));
        if (nGot <= 0)
            return nGot == 0 && nCount == kSkipToEnd;
        if (nCount != kSkipToEnd)
            nCount -= static_cast<uint64_t>(nGot);
    }
    return true;
}

bool CTCPInputStream::OnSeek(int64_t nPosition)
{
    if (nPosition < m_nPosition)
        return false;
    return OnSkip(static_cast<uint64_t>(nPosition - m_nPosition));
}

int64_t CTCPInputStream::OnReceive(unsigned char* pBuffer, uint64_t nCount)
{
    IBasicStream<unsigned char>* pConnection = m_pSource.get();
    if (!pConnection) {
        IError::s_lastError.Replace(new CError(kUnexpectedEnd));
        return -1;
    }
    return pConnection->Read2(pBuffer, nCount);
}

int CTCPInputStream::Refill()
{
    int64_t const nGot = OnReceive(m_buffer, kBufferSize);
    if (nGot < 0)
        return -1;
    if (nGot == 0)
        return 0;
    m_nNext = 0;
    m_nEnd = std::min<uint64_t>(static_cast<uint64_t>(nGot), kBufferSize);
    return 1;
}

int64_t CTCPInputStream::OnRead2(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0)
        return 0;
    if (m_nNext == m_nEnd) {
        // A caller asking for at least a buffer's worth receives straight into its own
        // buffer: no copy, and bulk data comes in receives as large as the caller's.
        if (nCount >= kBufferSize) {
            int64_t const nGot = OnReceive(pBuffer, nCount);
            if (nGot > 0)
                m_nPosition += nGot;
            return nGot;
        }
        int const nFilled = Refill();
        if (nFilled <= 0)
            return nFilled;
    }
    uint64_t const n = std::min(nCount, m_nEnd - m_nNext);
    std::memcpy(pBuffer, m_buffer + m_nNext, n);
    m_nNext += n;
    m_nPosition += static_cast<int64_t>(n);
    return static_cast<int64_t>(n);
}

uint64_t CTCPInputStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    return OnReadAll(pBuffer, nCount);
}

uint64_t CTCPInputStream::OnWrite(unsigned char const*, uint64_t)
{
    RUV_LOG_ERROR("ERROR: Writing to input stream not allowed.");
    return 0;
}

IBasicStream<unsigned char>* CTCPInputStream::OnDuplicate()
{
    return nullptr;
}

int CTCPInputStream::NextByte()
{
    if (m_nNext == m_nEnd) {
        int const nFilled = Refill();
        if (nFilled < 0)
            return -1;
        if (nFilled == 0) {
            IError::s_lastError.Replace(new CError(kUnexpectedEnd));
            return -1;
        }
    }
    ++m_nPosition;
    return m_buffer[m_nNext++];
}

bool CTCPInputStream::ReadLine(char* szBuffer, int nSize)
{
    if (!IsObjectAddress(this) || !szBuffer || nSize < 1)
        return false;
    int nStored = 0;
    while (nStored < nSize - 1) {
        int const c = NextByte();
        if (c < 0)
            return false;
        if (c == '\r') {
            // The byte after a CR decides; it is consumed only when it completes CR LF.
            if (m_nNext == m_nEnd) {
                int const nFilled = Refill();
                if (nFilled <= 0) {
                    if (nFilled == 0)
                        IError::s_lastError.Replace(new CError(kUnexpectedEnd));
                    return false;
                }
            }
            if (m_buffer[m_nNext] == '\n') {
                ++m_nNext;
                ++m_nPosition;
                break;
            }
        }
        szBuffer[nStored++] = static_cast<char>(c);
    }
    szBuffer[nStored] = 0;
    return true;
}

} // namespace RUV
