#include <duzuru/net/ruvfilterchunked.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/net/ruvtcpstream.h>
#include <duzuru/core/ruvtextstream.h>

#include <algorithm>
#include <cstring>

namespace RUV {

namespace {

constexpr uint32_t kUnexpectedEnd = 0x80300040;
constexpr uint32_t kChunkedError = 0x80300044;

constexpr int64_t kSizeLine = -1;
constexpr int64_t kClosingLine = -2;

// The line buffer of the connection's line reader.
constexpr int kLineSize = 128;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The leading hexadecimal number of a size line, blanks before it allowed, as "%lx"
// reads it; anything after it (chunk extensions) is ignored. False when there is no
// number, when it is negative or does not fit a signed 64-bit size, and when it runs to
// the end of a line cut by the line reader (its real end is unknown).
bool ParseChunkSize(char const* sz, int nLength, bool bCut, int64_t& nSize)
{
    char const* p = sz;
    char const* const pEnd = sz + nLength;
    while (p < pEnd && IsSpace(*p))
        ++p;
    if (p < pEnd && *p == '+')
        ++p;
    if (pEnd - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && ruv_hexvalue(p[2]) >= 0)
        p += 2;
    if (p == pEnd || ruv_hexvalue(*p) < 0)
        return false;
    uint64_t nValue = 0;
    for (; p < pEnd && ruv_hexvalue(*p) >= 0; ++p) {
        if (nValue > (static_cast<uint64_t>(INT64_MAX) >> 4))
            return false;
        nValue = nValue << 4 | static_cast<uint64_t>(ruv_hexvalue(*p));
    }
    if (p == pEnd && bCut)
        return false;
    nSize = static_cast<int64_t>(nValue);
    return true;
}

} // namespace

// --- CChunkedDecodeFilter --------------------------------------------------------------

CChunkedDecodeFilter::CChunkedDecodeFilter(CTCPInputStream* pConnection, IErrorContext* pErrorContext)
    : CDecodeFilter(IsObjectAddress(pConnection) ? pConnection : nullptr, pErrorContext),
      m_pConnection(IsObjectAddress(pConnection) ? pConnection : nullptr), m_nRemaining(kSizeLine)
{
}

CChunkedDecodeFilter::~CChunkedDecodeFilter()
{
    // The check reads, and a read sets the last error: the caller's stays as it was.
    IError* pSaved = IError::s_lastError.Take();
    try {
        unsigned char b;
        if (OnRead2(&b, 1) > 0)
            RUV_LOG_ERROR("Data left on stream close.");
    } catch (CError*) {
        // Out of memory while reporting: the filter goes all the same.
    }
    IError::s_lastError.Replace(pSaved);
}

bool CChunkedDecodeFilter::OnReset()
{
    if (!CDecodeFilter::OnReset())
        return false;
    m_nRemaining = kSizeLine;
    return true;
}

uint64_t CChunkedDecodeFilter::OnGetPreferredBufferSize() const
{
    return 8192;
}

bool CChunkedDecodeFilter::OnSynchronize()
{
    unsigned char scratch[8192];
    while (OnRead(scratch, sizeof scratch) > 0) {
    }
    return true;
}

uint64_t CChunkedDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    int64_t const n = OnRead2(pBuffer, nCount);
    return n < 0 ? 0 : static_cast<uint64_t>(n);
}

bool CChunkedDecodeFilter::ReadWholeLine(char* szLine, int& nStored, bool& bCut)
{
    if (!m_pConnection->ReadLine(szLine, kLineSize))
        return false;
    nStored = static_cast<int>(std::strlen(szLine));
    bCut = false;
    // A full buffer means the line may go on: the rest is read and dropped, so that it
    // is never taken for chunk data.
    char rest[kLineSize];
    int nPiece = nStored;
    while (nPiece == kLineSize - 1) {
        if (!m_pConnection->ReadLine(rest, kLineSize))
            return false;
        nPiece = static_cast<int>(std::strlen(rest));
        bCut = bCut || nPiece > 0;
    }
    return true;
}

int64_t CChunkedDecodeFilter::OnRead2(unsigned char* pBuffer, uint64_t nCount)
{
    CLastErrorSetter result;
    if (m_bEnd || !pBuffer || nCount == 0)
        return 0;
    if (!m_pConnection) {
        result = kUnexpectedEnd;
        return -1;
    }
    char szLine[kLineSize];
    int nStored = 0;
    bool bCut = false;
    if (m_nRemaining == kClosingLine) {
        if (!ReadWholeLine(szLine, nStored, bCut)) {
            result.Propagate();
            return -1;
        }
        m_nRemaining = kSizeLine;
    }
    if (m_nRemaining == kSizeLine) {
        if (!ReadWholeLine(szLine, nStored, bCut)) {
            result.Propagate();
            return -1;
        }
        int64_t nSize = 0;
        if (!ParseChunkSize(szLine, nStored, bCut, nSize)) {
            RUV_LOG_ERROR("Invalid chunk.");
            result.Set(new CError(kChunkedError));
            return -1;
        }
        m_nRemaining = nSize;
    }
    if (m_nRemaining == 0) {
        // The last chunk: trailer lines up to the empty line are dropped.
        do {
            if (!ReadWholeLine(szLine, nStored, bCut)) {
                result.Propagate();
                return -1;
            }
        } while (nStored > 0);
        m_bEnd = true;
        return 0;
    }
    uint64_t const nWant = std::min(nCount, static_cast<uint64_t>(m_nRemaining));
    int64_t const nGot = m_pConnection->Read2(pBuffer, nWant);
    if (nGot < 0) {
        result.Propagate();
        return -1;
    }
    if (nGot == 0) {
        result = kUnexpectedEnd;
        return -1;
    }
    m_nRemaining -= nGot;
    m_nPosition += nGot;
    if (m_nRemaining == 0) {
        // The line end after the chunk. When it cannot be read yet, the bytes already
        // delivered stand; the next read reads it first and reports the failure.
        m_nRemaining = kClosingLine;
        if (ReadWholeLine(szLine, nStored, bCut))
            m_nRemaining = kSizeLine;
    }
    return nGot;
}

// --- CChunkedEncodeFilter --------------------------------------------------------------

CChunkedEncodeFilter::CChunkedEncodeFilter(IBasicStream<unsigned char>* pTarget, unsigned long nChunkSize)
    : CEncodeFilter(new CTextOutputStream(pTarget, CTextStream::eEncodingUTF8, false, CTextStream::eLineEndingCRLF),
                    nullptr)
{
    m_chunk.resize(nChunkSize ? nChunkSize : 8192);
}

CChunkedEncodeFilter::~CChunkedEncodeFilter()
{
    try {
        OnFlush();
        if (CTextOutputStream* pText = Text()) {
            pText->WriteChar('0');
            pText->WriteChar('\n');
            pText->WriteChar('\n');
        }
    } catch (CError*) {
        // Out of memory while finishing: what was written stays.
    }
    m_chunk.Free();
}

CTextOutputStream* CChunkedEncodeFilter::Text() const noexcept
{
    return static_cast<CTextOutputStream*>(m_pSource.get());
}

bool CChunkedEncodeFilter::OnFlush()
{
    if (m_nCount == 0)
        return true;
    uint64_t const nCount = m_nCount;
    m_nCount = 0;
    CTextOutputStream* pText = Text();
    if (!pText)
        return false;
    // The size in lower-case hexadecimal, all 64 bits of it.
    char szSize[17];
    int nDigits = 0;
    for (uint64_t v = nCount; v; v >>= 4)
        szSize[nDigits++] = "0123456789abcdef"[v & 15];
    bool bOk = true;
    while (bOk && nDigits > 0)
        bOk = pText->WriteChar(szSize[--nDigits]);
    bOk = bOk && pText->WriteChar('\n');
    bOk = bOk && pText->WriteAll(m_chunk.data(), nCount);
    bOk = bOk && pText->WriteChar('\n');
    return bOk;
}

uint64_t CChunkedEncodeFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0)
        return 0;
    uint64_t const nChunk = m_chunk.size();
    uint64_t nDone = 0;
    while (nDone < nCount) {
        if (m_nCount == nChunk && !OnFlush())
            return 0;
        uint64_t const n = std::min(nCount - nDone, nChunk - m_nCount);
        std::memcpy(m_chunk.data() + m_nCount, pBuffer + nDone, n);
        m_nCount += n;
        nDone += n;
        if (m_nCount == nChunk && !OnFlush())
            return 0;
    }
    m_nPosition += static_cast<int64_t>(nCount);
    return nCount;
}

} // namespace RUV
