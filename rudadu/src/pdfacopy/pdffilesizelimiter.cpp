// The output size limiter of a conversion.
#include <rudadu/pdfacopy/pdffilesizelimiter.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <exception>

namespace PDF {

// Passes each stream call on to the target and refuses a write that would end beyond the limit.
// The write position is cached in m_nPosition, which counts only while m_bPositionKnown is set:
// reads, skips, seeks and writes carry it along, a successful reset sets it to 0, and a failed
// reset, skip or seek makes it unknown. The next write then asks the target through Tell. Without
// a target the calls answer with zero, false or null, apart from the preferred buffer size, which
// is 1.
CFileSizeLimiter::CFileSizeLimiter(RUV::IBasicStream<unsigned char>* pTarget, std::int64_t nLimit)
    : m_pTarget(pTarget), m_nLimit(nLimit)
{
}

CFileSizeLimiter::~CFileSizeLimiter() = default;

std::int64_t CFileSizeLimiter::OnGetLength() const
{
    return m_pTarget ? m_pTarget->GetLength() : 0;
}

bool CFileSizeLimiter::OnIsSeekable() const
{
    return m_pTarget && m_pTarget->IsSeekable();
}

std::int64_t CFileSizeLimiter::OnTell() const
{
    return m_pTarget ? m_pTarget->Tell() : 0;
}

std::uint64_t CFileSizeLimiter::OnGetPreferredBufferSize() const
{
    return m_pTarget ? m_pTarget->GetPreferredBufferSize() : 1;
}

bool CFileSizeLimiter::OnIsFile() const
{
    return m_pTarget && m_pTarget->IsFile();
}

char const* CFileSizeLimiter::OnGetFileName() const
{
    return m_pTarget ? m_pTarget->GetFileName() : nullptr;
}

RUV::IBasicStream<unsigned char>* CFileSizeLimiter::OnDuplicate()
{
    return m_pTarget ? m_pTarget->Duplicate() : nullptr;
}

bool CFileSizeLimiter::OnReset()
{
    bool const bReset = m_pTarget && m_pTarget->Reset();
    // A failed reset leaves the target at an unknown place, so the 0 set next counts only when the
    // reset succeeded.
    m_bPositionKnown = bReset;
    m_nPosition = 0;
    return bReset;
}

bool CFileSizeLimiter::OnSkip(std::uint64_t nCount)
{
    bool const bSkipped = m_pTarget && m_pTarget->Skip(nCount);
    if (!bSkipped)
        m_bPositionKnown = false;
    else if (m_bPositionKnown)
        m_nPosition += static_cast<std::int64_t>(nCount);
    return bSkipped;
}

bool CFileSizeLimiter::OnSeek(std::int64_t nPosition)
{
    if (!m_pTarget || !m_pTarget->Seek(nPosition)) {
        m_bPositionKnown = false;
        return false;
    }
    // Seeking to 0 (or to a mark below it) leaves the count to the target's own answer
    // at the next write.
    if (m_bPositionKnown) {
        if (nPosition > 0)
            m_nPosition = nPosition;
        else
            m_bPositionKnown = false;
    }
    return true;
}

std::uint64_t CFileSizeLimiter::OnRead(unsigned char* pBuffer, std::uint64_t nCount)
{
    std::uint64_t const nRead = m_pTarget ? m_pTarget->Read(pBuffer, nCount) : 0;
    if (m_bPositionKnown)
        m_nPosition += static_cast<std::int64_t>(nRead);
    return nRead;
}

std::uint64_t CFileSizeLimiter::OnWrite(unsigned char const* pBuffer, std::uint64_t nCount)
{
    if (!m_bPositionKnown) {
        m_nPosition = m_pTarget ? m_pTarget->Tell() : 0;
        m_bPositionKnown = true;
    }
    // A write that ends exactly at the bound is allowed; the comparison is made without
    // overflow for counts near the top of the range.
    bool const bBeyond = m_nPosition > m_nLimit || nCount > static_cast<std::uint64_t>(m_nLimit - m_nPosition);
    if (bBeyond) {
        // During stack unwinding the refused write reports 0 bytes instead of throwing, because an
        // exception that escapes a destructor at that time ends the program.
        if (std::uncaught_exceptions() != 0)
            return 0;
        RUV_LOG_ERROR("Abort conversion, because file size would exceed limit.");
        // The error is thrown as a pointer, so a handler must catch it by pointer. With a limit of
        // 1000 and a position of 990, a write of 10 bytes passes and one of 11 ends here.
        throw new RUV::CError(c_errSizeLimit, "reason", "file size would exceed limit");
    }
    std::uint64_t const nWritten = m_pTarget ? m_pTarget->Write(pBuffer, nCount) : 0;
    // The position grows by what the target took, not by nCount, so a short write keeps it right.
    m_nPosition += static_cast<std::int64_t>(nWritten);
    return nWritten;
}

bool CFileSizeLimiter::OnIsValid() const
{
    return m_pTarget && m_pTarget->IsValid();
}

} // namespace PDF
