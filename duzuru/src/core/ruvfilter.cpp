/*
 * Lets a caller read or write another byte stream through filters that each keep a position of
 * their own. In the base class a skip or seek is plain arithmetic on that position and leaves the
 * source alone. Decoders override this: they move forward by reading into scratch memory and back
 * by resetting and decoding again. Encoders report their position as the length, and delegates
 * seek the source to their own position before each transfer.
 */
#include <duzuru/core/ruvfilter.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace RUV {

namespace {

// Scratch room for decode-and-discard skips; larger preferred sizes skip in pieces.
constexpr uint64_t kMaxSkipChunk = 65536;

// A forward move saturates at the largest position instead of wrapping.
int64_t AddCount(int64_t nPosition, uint64_t nCount) noexcept
{
    // The room left is computed only for a position of zero or more, so the subtraction can't
    // overflow. At INT64_MAX - 2, a count of 5 exceeds the 2 left and gives INT64_MAX.
    if (nPosition >= 0 && nCount > static_cast<uint64_t>(INT64_MAX - nPosition))
        return INT64_MAX;
    return static_cast<int64_t>(static_cast<uint64_t>(nPosition) + nCount);
}

} // namespace

// --- CFilter ---------------------------------------------------------------------------

CFilter::CFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext)
    : m_pSource(IsObjectAddress(pSource) ? pSource : nullptr), m_pErrorContext(pErrorContext)
{
    if (IsValidObject(m_pSource.get()))
        m_nLength = m_pSource->GetLength();
}

// The caller supplies the length, so the source isn't asked for it. A length of -1 means unknown:
// OnSeek then has no end to clamp to or count back from.
CFilter::CFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext, int64_t nSourceLength)
    : m_pSource(IsObjectAddress(pSource) ? pSource : nullptr), m_pErrorContext(pErrorContext)
{
    if (IsValidObject(m_pSource.get()))
        m_nLength = nSourceLength;
}

CFilter::~CFilter() = default;

bool CFilter::OnIsValid() const
{
    return IsValidObject(m_pSource.get());
}

bool CFilter::OnIsSeekable() const
{
    return IsValidObject(m_pSource.get()) && m_pSource->IsSeekable();
}

int64_t CFilter::OnGetLength() const
{
    return m_nLength;
}

bool CFilter::OnSkip(uint64_t nCount)
{
    if (nCount == kSkipToEnd) {
        if (m_nLength == -1)
            return false;
        m_nPosition = m_nLength;
        return true;
    }
    m_nPosition = AddCount(m_nPosition, nCount);
    return true;
}

bool CFilter::OnReset()
{
    m_nPosition = 0;
    return true;
}

int64_t CFilter::OnTell() const
{
    return m_nPosition;
}

bool CFilter::OnSeek(int64_t nPosition)
{
    if (m_nLength != -1) {
        if (nPosition < 0) {
            // A negative position counts back from the end. With length 100, -30 becomes 70, -130
            // stops at 0 and 250 stops at 100.
            nPosition += m_nLength;
            if (nPosition < 0)
                nPosition = 0;
        } else if (nPosition > m_nLength) {
            nPosition = m_nLength;
        }
    } else if (nPosition < 0) {
        return false;
    }
    m_nPosition = nPosition;
    return true;
}

uint64_t CFilter::OnGetPreferredBufferSize() const
{
    return IsValidObject(m_pSource.get()) ? m_pSource->GetPreferredBufferSize() : 1;
}

bool CFilter::OnIsFile() const
{
    return false;
}

char const* CFilter::OnGetFileName() const
{
    return nullptr;
}

// --- CDecodeFilter ---------------------------------------------------------------------

CDecodeFilter::CDecodeFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext)
    : CFilter(pSource, pErrorContext)
{
}

CDecodeFilter::~CDecodeFilter() = default;

bool CDecodeFilter::OnIsSeekable() const
{
    return true;
}

int64_t CDecodeFilter::OnGetLength() const
{
    return -1;
}

bool CDecodeFilter::OnReset()
{
    m_bEnd = false;
    m_nPosition = 0;
    return IsObjectAddress(m_pSource.get()) && m_pSource->Reset();
}

bool CDecodeFilter::OnSeek(int64_t nPosition)
{
    if (nPosition < 0)
        return false;
    // Going from 500 to 700 decodes and drops 200 bytes; going from 500 to 200 starts over and
    // drops 200 from the beginning. The difference is right only if OnRead advances m_nPosition,
    // because OnSkip doesn't touch it.
    int64_t nDelta = nPosition - m_nPosition;
    if (nDelta >= 0)
        return OnSkip(static_cast<uint64_t>(nDelta));
    OnReset();
    return OnSkip(static_cast<uint64_t>(nPosition));
}

bool CDecodeFilter::OnSkip(uint64_t nCount)
{
    if (nCount == 0)
        return true;
    if (nCount == kSkipToEnd) {
        // Both results are taken before they are combined, so the source is skipped to its end
        // even when OnSynchronize fails.
        bool bSynchronized = OnSynchronize();
        bool bSkipped = IsObjectAddress(m_pSource.get()) && m_pSource->Skip(kSkipToEnd);
        return bSynchronized && bSkipped;
    }
    uint64_t nChunk = std::min({OnGetPreferredBufferSize(), nCount, kMaxSkipChunk});
    // With a chunk of 0 the loop would ask for nothing and take a 0 in return for the end of the
    // data. With a preferred size of 4096, skipping 10000 bytes reads 4096, 4096 and 1808.
    if (nChunk == 0)
        nChunk = 1;
    CBuffer<unsigned char, false, 8> scratch;
    scratch.resize(nChunk);
    uint64_t nLeft = nCount;
    while (nLeft > 0) {
        uint64_t nRead = OnRead(scratch.data(), std::min(nChunk, nLeft));
        if (nRead == 0) {
            m_bEnd = true;
            return false;
        }
        // The count is unsigned, so a read reporting more than was asked for must not take it
        // below zero.
        nLeft -= std::min(nRead, nLeft);
    }
    return true;
}

bool CDecodeFilter::OnSynchronize()
{
    return true;
}

uint64_t CDecodeFilter::OnWrite(unsigned char const*, uint64_t)
{
    RUV_LOG_ERROR("Writing to input stream.");
    return 0;
}

// --- CEncodeFilter ---------------------------------------------------------------------

CEncodeFilter::CEncodeFilter(IBasicStream<unsigned char>* pTarget, IErrorContext* pErrorContext)
    : CFilter(pTarget, pErrorContext)
{
}

CEncodeFilter::~CEncodeFilter() = default;

bool CEncodeFilter::OnIsSeekable() const
{
    return false;
}

int64_t CEncodeFilter::OnGetLength() const
{
    return m_nPosition;
}

uint64_t CEncodeFilter::OnRead(unsigned char*, uint64_t)
{
    RUV_LOG_ERROR("Reading from output stream.");
    return 0;
}

// --- CDelegateFilter -------------------------------------------------------------------

CDelegateFilter::CDelegateFilter(IBasicStream<unsigned char>* pSource, char const* szFileName)
    : CFilter(pSource, nullptr)
{
    if (szFileName) {
        size_t nLength = std::strlen(szFileName);
        // The filter owns this copy, terminator included, and its destructor releases it. The
        // nothrow form returns null on failure, which the next check turns into the library's own
        // error.
        m_szFileName = static_cast<char*>(::operator new(nLength + 1, std::nothrow));
        if (!m_szFileName)
            ThrowMemoryAllocateError();
        std::memcpy(m_szFileName, szFileName, nLength + 1);
    }
}

CDelegateFilter::~CDelegateFilter()
{
    ::operator delete(m_szFileName);
}

bool CDelegateFilter::OnIsSeekable() const
{
    return IsObjectAddress(m_pSource.get()) && m_pSource->IsSeekable();
}

int64_t CDelegateFilter::OnGetLength() const
{
    return IsObjectAddress(m_pSource.get()) ? m_pSource->GetLength() : 0;
}

bool CDelegateFilter::OnSkip(uint64_t nCount)
{
    if (nCount == kSkipToEnd) {
        int64_t nLength = OnGetLength();
        if (nLength == -1)
            return false;
        m_nPosition = nLength;
        return true;
    }
    m_nPosition = AddCount(m_nPosition, nCount);
    return true;
}

bool CDelegateFilter::OnSeek(int64_t nPosition)
{
    m_nPosition = nPosition;
    return true;
}

bool CDelegateFilter::OnIsFile() const
{
    return IsObjectAddress(m_pSource.get()) && m_pSource->IsFile();
}

char const* CDelegateFilter::OnGetFileName() const
{
    if (m_szFileName)
        return m_szFileName;
    return IsObjectAddress(m_pSource.get()) ? m_pSource->GetFileName() : nullptr;
}

uint64_t CDelegateFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    // Other users of the source may have moved it since the last call, so it goes back to this
    // filter's position first. Only the bytes actually read are added afterwards.
    if (!IsObjectAddress(m_pSource.get()) || !m_pSource->Seek(m_nPosition))
        return 0;
    uint64_t nRead = m_pSource->Read(pBuffer, nCount);
    m_nPosition += static_cast<int64_t>(nRead);
    return nRead;
}

uint64_t CDelegateFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (!IsObjectAddress(m_pSource.get()) || !m_pSource->Seek(m_nPosition))
        return 0;
    uint64_t nWritten = m_pSource->Write(pBuffer, nCount);
    m_nPosition += static_cast<int64_t>(nWritten);
    return nWritten;
}

IBasicStream<unsigned char>* CDelegateFilter::OnDuplicate()
{
    // The duplicate works on the same source. It gets no name of its own, so its OnGetFileName
    // asks the source.
    return new CDelegateFilter(m_pSource.get(), nullptr);
}

} // namespace RUV
