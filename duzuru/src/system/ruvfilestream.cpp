// Byte streams on files, their duplicates, temporary files and file copies.
#include <duzuru/system/ruvfilestream.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace RUV {

namespace FileDetail {
// Implements file streams directly on POSIX descriptors, with retries after signals and errors
// kept as the last error or in a context. A stream normally relies on the descriptor's own offset.
// Once it is duplicated, it and its duplicates use the same descriptor but each keeps a position
// of its own and seeks there before each transfer; when the last duplicate goes, the primary
// returns to the descriptor's offset. Duplicates never close the descriptor, so the primary has to
// outlive their use of it. Temporary streams wrap such a stream and hide its name, and file
// copying runs one stream into another.
char const* TempDirectoryText() noexcept;
void ClearLastError() noexcept;
void KeepError(CErrnoError* pError, IErrorContext* pContext);
void SetFileError(int nErrno, char const* szPath, IErrorContext* pContext);
int CreateTempFile(char* pBuffer, int nSize, char const* szDirectory, char const* szPrefix);
} // namespace FileDetail

using namespace FileDetail;

namespace {

// Reads and writes at most this much at once, as the system does anyway.
constexpr uint64_t kMaxTransfer = 0x7FFFF000;

// The process umask still applies: with 022 a new file gets 0644. The mode has no effect on opens
// that create nothing.
constexpr mode_t kNewFileMode = 0664;

// The failure of an open: log record (when error records pass), the context's copy and
// the last error.
void ReportOpenError(int nErrno, char const* szPath, IErrorContext* pContext)
{
    CFileError* pError = new CFileError(static_cast<TPDFErrorCode>(nErrno), szPath);
    // The message text is built just when a record will be written. KeepError runs last, after the
    // final use of pError here.
    if (Logging::ShouldLog(RUV_LOGGER_NAME, Logging::error)) {
        unsigned short szMessage[256];
        szMessage[0] = 0;
        pError->FormatMessage(szMessage, 256);
        szMessage[255] = 0;
        char szText[1024];
        if (ruv_w2a(szText, sizeof(szText), szMessage) == 0)
            szText[0] = 0;
        szText[sizeof(szText) - 1] = 0;
        RUV_LOG_ERROR("Error {:d} while opening file '{}': {}", nErrno, szPath, szText);
    }
    KeepError(pError, pContext);
}

int OpenRetrying(char const* szPath, int nFlags)
{
    // A signal can interrupt open before it has done anything, so EINTR means try again. O_CLOEXEC
    // keeps the descriptor from passing to programs started through exec.
    int fd;
    do
        fd = ::open(szPath, nFlags | O_CLOEXEC, kNewFileMode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

// ---------------------------------------------------------------------------
// CFileStream

CFileStream::CFileStream(char const* szPath, TAccess access, IErrorContext* pContext)
    : m_file(szPath, pContext),
      m_nDescriptor(-1),
      m_access(access),
      m_bSeekable(false),
      m_nDuplicateCount(0),
      m_nSharedPosition(0),
      m_pErrorContext(pContext)
{
    // Open sets m_nDescriptor on success and otherwise leaves the -1 from the initializer list,
    // which is how a failed open shows up in OnIsValid.
    Open(access);
}

// Takes over a descriptor that is already open; the destructor closes it if it is above 2. Any
// negative number becomes -1 because OnIsValid compares with -1 alone. There is no path, so
// nothing is ever unlinked.
CFileStream::CFileStream(int nDescriptor, TAccess access, bool bSeekable)
    : m_nDescriptor(nDescriptor < 0 ? -1 : nDescriptor),
      m_access(access),
      m_bSeekable(bSeekable),
      m_nDuplicateCount(0),
      m_nSharedPosition(0),
      m_pErrorContext(nullptr)
{
}

// Builds the base of a duplicate. The descriptor number is copied, not duplicated by the system.
// The count is at least 1 from the start, which puts the new stream in shared mode, and its
// position begins at 0 wherever the primary stands.
CFileStream::CFileStream(CFileStream const* pPrimary)
    : m_file(pPrimary->m_file),
      m_nDescriptor(pPrimary->m_nDescriptor),
      m_access(pPrimary->m_access),
      m_bSeekable(pPrimary->m_bSeekable),
      m_nDuplicateCount(pPrimary->m_nDuplicateCount + 1),
      m_nSharedPosition(0),
      m_pErrorContext(pPrimary->m_pErrorContext)
{
}

// For a file that the caller has just created exclusively. Going through Open instead would open
// the name a second time.
CFileStream::CFileStream(char const* szPath, int nDescriptor, TAccess access, IErrorContext* pContext)
    : m_file(szPath, pContext),
      m_nDescriptor(nDescriptor),
      m_access(access),
      m_bSeekable(false),
      m_nDuplicateCount(0),
      m_nSharedPosition(0),
      m_pErrorContext(pContext)
{
    struct stat st;
    // Pipes, terminals and devices are not regular files, so they count as not seekable and cannot
    // be duplicated.
    if (nDescriptor >= 0 && ::fstat(nDescriptor, &st) == 0)
        m_bSeekable = S_ISREG(st.st_mode);
}

CFileStream::~CFileStream()
{
    // Leaves the standard descriptors 0 to 2 open for the rest of the process, and skips the -1 of
    // an invalid stream or a finished duplicate.
    if (m_nDescriptor > 2) {
        ::close(m_nDescriptor);
        // Only a file this stream opened is removed.
        if (m_access == eTemporary && m_file)
            ::unlink(m_file.GetPath());
    }
}

void CFileStream::Open(TAccess access)
{
    // Without a path the stream stands for standard input, output or error. Other access kinds
    // have no such counterpart and leave the stream invalid.
    if (!m_file) {
        switch (access) {
        case eRead:
            m_nDescriptor = 0;
            break;
        case eWrite:
            m_nDescriptor = 1;
            break;
        case eWriteStdErr:
            m_nDescriptor = 2;
            break;
        default:
            break;
        }
        ClearLastError();
        return;
    }
    int nFlags;
    switch (access) {
    case eWrite:
    case eWriteStdErr:
    case eTemporary:
        // Opened for reading too, so that what was written can be read back through the same
        // stream. Existing content is dropped at once.
        nFlags = O_RDWR | O_CREAT | O_TRUNC;
        break;
    case eReadWrite:
        // No O_CREAT: this access needs a file that already exists.
        nFlags = O_RDWR;
        break;
    case eAppend:
        // With O_APPEND the system puts each write at the end of the file, whatever the offset is.
        nFlags = O_RDWR | O_CREAT | O_APPEND;
        break;
    default:
        nFlags = O_RDONLY;
        break;
    }
    int const fd = OpenRetrying(m_file.GetPath(), nFlags);
    if (fd < 0) {
        ReportOpenError(errno, m_file.GetPath(), m_file.GetErrorContext());
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        // A directory may be opened for eRead; CopyTo depends on that to recognise one and answer
        // with EISDIR.
        if (access != eRead && S_ISDIR(st.st_mode)) {
            ::close(fd);
            ClearLastError();
            return;
        }
        m_bSeekable = S_ISREG(st.st_mode);
    }
    m_nDescriptor = fd;
    ClearLastError();
}

void CFileStream::ReportSystemError(int nErrno) const
{
    KeepError(new CErrnoError(static_cast<TPDFErrorCode>(nErrno)), m_pErrorContext);
}

bool CFileStream::GetDescriptorOffset(int64_t& nOffset) const
{
    // A move by 0 from the current place just reports the offset. On failure nOffset is left
    // unchanged.
    off_t const nAt = ::lseek(m_nDescriptor, 0, SEEK_CUR);
    if (nAt < 0) {
        ReportSystemError(errno);
        return false;
    }
    nOffset = static_cast<int64_t>(nAt);
    return true;
}

bool CFileStream::OnIsValid() const
{
    return m_nDescriptor != -1;
}

int64_t CFileStream::OnGetLength() const
{
    if (m_bSeekable) {
        // A regular file: its size, without moving the offset.
        struct stat st;
        return ::fstat(m_nDescriptor, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    }
    // Other descriptors are measured by going to the end and back. A pipe fails at this first call
    // and gives -1.
    off_t const nAt = ::lseek(m_nDescriptor, 0, SEEK_CUR);
    if (nAt < 0)
        return -1;
    off_t const nEnd = ::lseek(m_nDescriptor, 0, SEEK_END);
    ::lseek(m_nDescriptor, nAt, SEEK_SET);
    return nEnd < 0 ? -1 : static_cast<int64_t>(nEnd);
}

bool CFileStream::OnIsSeekable() const
{
    return m_bSeekable;
}

bool CFileStream::OnReset()
{
    // In shared mode just the number changes; the descriptor is moved by the next read or write.
    if (IsShared()) {
        m_nSharedPosition = 0;
        return true;
    }
    return OnDoSeek(0);
}

bool CFileStream::OnSkip(uint64_t nCount)
{
    if (IsShared()) {
        if (nCount == kSkipToEnd) {
            int64_t const nLength = OnGetLength();
            if (nLength < 0)
                return false;
            m_nSharedPosition = nLength;
            return true;
        }
        // Compares against the room that is left, since adding first could overflow. At position
        // 10 the largest accepted count is INT64_MAX - 10.
        if (nCount > static_cast<uint64_t>(INT64_MAX - m_nSharedPosition))
            return false;
        m_nSharedPosition += static_cast<int64_t>(nCount);
        return true;
    }
    // A count above INT64_MAX would turn negative as off_t and move backwards, so it is refused
    // with a hand-set EOVERFLOW that the common error branch reports.
    off_t nAt;
    if (nCount == kSkipToEnd)
        nAt = ::lseek(m_nDescriptor, 0, SEEK_END);
    else if (nCount > static_cast<uint64_t>(INT64_MAX))
        nAt = -1, errno = EOVERFLOW;
    else
        nAt = ::lseek(m_nDescriptor, static_cast<off_t>(nCount), SEEK_CUR);
    if (nAt < 0) {
        ReportSystemError(errno);
        return false;
    }
    ClearLastError();
    return true;
}

int64_t CFileStream::OnTell() const
{
    // The descriptor's offset says nothing about this stream while it is shared; it lies where the
    // last user left it.
    if (IsShared())
        return m_nSharedPosition;
    off_t const nAt = ::lseek(m_nDescriptor, 0, SEEK_CUR);
    return nAt < 0 ? -1 : static_cast<int64_t>(nAt);
}

bool CFileStream::OnSeek(int64_t nPosition)
{
    // Checked ahead of the shared branch, which stores the position without asking the system.
    // Positions beyond the end are accepted.
    if (nPosition < 0) {
        ReportSystemError(EINVAL);
        return false;
    }
    if (IsShared()) {
        m_nSharedPosition = nPosition;
        return true;
    }
    return OnDoSeek(nPosition);
}

bool CFileStream::OnDoSeek(int64_t nPosition)
{
    if (::lseek(m_nDescriptor, static_cast<off_t>(nPosition), SEEK_SET) < 0) {
        ReportSystemError(errno);
        return false;
    }
    ClearLastError();
    return true;
}

uint64_t CFileStream::OnGetPreferredBufferSize() const
{
    return kDefaultBufferSize;
}

int64_t CFileStream::OnRead2(unsigned char* pBuffer, uint64_t nCount)
{
    // Another stream may have moved the common offset since the last call. Seek and read are two
    // separate steps, so streams on one descriptor must not be used from several threads at once.
    if (IsShared() && !OnDoSeek(m_nSharedPosition))
        return -1;
    // A request for 3,000,000,000 bytes is cut to 2,147,479,552. Callers must expect fewer bytes
    // than they asked for and call again.
    if (nCount > kMaxTransfer)
        nCount = kMaxTransfer;
    ssize_t nRead;
    do
        nRead = ::read(m_nDescriptor, pBuffer, static_cast<size_t>(nCount));
    while (nRead < 0 && errno == EINTR);
    if (nRead < 0) {
        ReportSystemError(errno);
        return -1;
    }
    // Advances by what was really read, which is 0 at the end of the file.
    if (IsShared())
        m_nSharedPosition += nRead;
    ClearLastError();
    return static_cast<int64_t>(nRead);
}

uint64_t CFileStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    int64_t const nRead = OnRead2(pBuffer, nCount);
    // Error and end of file both become 0 here; OnRead2 keeps them apart with -1 and 0.
    return nRead < 0 ? 0 : static_cast<uint64_t>(nRead);
}

uint64_t CFileStream::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    // Same rule as for reading: go to this stream's own place first, as the offset is common to
    // all streams on the descriptor.
    if (IsShared() && !OnDoSeek(m_nSharedPosition))
        return 0;
    if (nCount > kMaxTransfer)
        nCount = kMaxTransfer;
    ssize_t nWritten;
    do
        nWritten = ::write(m_nDescriptor, pBuffer, static_cast<size_t>(nCount));
    while (nWritten < 0 && errno == EINTR);
    if (nWritten < 0) {
        ReportSystemError(errno);
        return 0;
    }
    if (IsShared())
        m_nSharedPosition += nWritten;
    ClearLastError();
    // May be less than nCount, so a caller that needs everything written has to compare or loop.
    return static_cast<uint64_t>(nWritten);
}

bool CFileStream::OnIsFile() const
{
    return true;
}

char const* CFileStream::OnGetFileName() const
{
    return m_file.GetPath();
}

IBasicStream<unsigned char>* CFileStream::OnDuplicate()
{
    // Without seeking, a shared descriptor would mix the positions of the streams.
    if (m_nDescriptor < 0 || !m_bSeekable)
        return nullptr;
    // If the stream is already shared, its place is the stored position. Otherwise it is still the
    // descriptor's offset, which must be fetched before a duplicate can move it.
    int64_t nOwnPosition = m_nSharedPosition;
    if (!IsShared() && !GetDescriptorOffset(nOwnPosition))
        return nullptr;
    // Built before the count goes up because the duplicate's constructor adds 1 itself: with a
    // primary at 0, both end at 1.
    CDupFileStream* pDuplicate = new CDupFileStream(this);
    // Entering shared mode: from now on this stream's place is the shared position.
    m_nSharedPosition = nOwnPosition;
    ++m_nDuplicateCount;
    return pDuplicate;
}

// ---------------------------------------------------------------------------
// CDupFileStream

CDupFileStream::CDupFileStream(CFileStream* pPrimary) : CFileStream(pPrimary), m_pPrimary(pPrimary) {}

CDupFileStream::~CDupFileStream()
{
    CFileStream* pPrimary = m_pPrimary;
    // When the last duplicate goes, the primary works from the descriptor's offset again. If the
    // primary stood at 100 and the duplicate read on to 4096, this seek brings the descriptor back
    // to 100. The count must reach 0 first, or OnSeek would merely store the number.
    if (pPrimary && --pPrimary->m_nDuplicateCount == 0)
        pPrimary->OnSeek(pPrimary->m_nSharedPosition);
    // The descriptor and the file belong to the primary stream.
    m_nDescriptor = -1;
}

IBasicStream<unsigned char>* CDupFileStream::OnDuplicate()
{
    // Passed on to the primary, so that all duplicates are counted in one place and none hangs on
    // another duplicate. The new stream starts at 0, not at this one's position.
    return m_pPrimary ? m_pPrimary->Duplicate() : nullptr;
}

// ---------------------------------------------------------------------------
// CTempFileStream

CTempFileStream::CTempFileStream() : CDelegateFilter(nullptr, nullptr)
{
    m_szTempName[0] = 0;
    // The descriptor of the exclusive creation is kept, so the name is never opened
    // again (another process could have put something else there meanwhile).
    int const fd = CreateTempFile(m_szTempName, sizeof(m_szTempName), nullptr, "qxk");
    if (fd >= 0) {
        // eTemporary makes the stream's destructor unlink the file after closing it.
        m_pSource = new CFileStream(m_szTempName, fd, CFileStream::eTemporary, nullptr);
        m_nLength = m_pSource->GetLength();
        ClearLastError();
    }
    if (!m_pSource) {
        m_szTempName[0] = 0;
        RUV_LOG_ERROR("Failed to create temporary file.");
    }
}

CTempFileStream::CTempFileStream(CFileStream* pSource) : CDelegateFilter(pSource, nullptr)
{
    m_szTempName[0] = 0;
    if (pSource && pSource->GetFile()) {
        // Limited to one less than the buffer, which leaves room for the terminator; a longer path
        // is cut. A source without a path leaves the name empty.
        std::size_t const n = strnlen(pSource->GetFile().GetPath(), sizeof(m_szTempName) - 1);
        std::memcpy(m_szTempName, pSource->GetFile().GetPath(), n);
        m_szTempName[n] = 0;
    }
}

CTempFileStream::~CTempFileStream() = default;

bool CTempFileStream::OnIsFile() const
{
    // The file behind the stream is an internal matter: this answer and the null name below keep
    // callers from working with it by path.
    return false;
}

char const* CTempFileStream::OnGetFileName() const
{
    return nullptr;
}

IBasicStream<unsigned char>* CTempFileStream::OnDuplicate()
{
    // The cast holds because both constructors put either a CFileStream or null here. The
    // duplicate is a second filter over the same CFileStream, so that stream's duplicate count
    // does not change.
    auto* pSource = static_cast<CFileStream*>(m_pSource.get());
    return pSource ? new CTempFileStream(pSource) : nullptr;
}

// ---------------------------------------------------------------------------
// CFile::CopyTo

bool CFile::CopyTo(CFile const& target, bool bOverwrite, bool) const
{
    char const* szTarget = target.GetPath();
    if (!m_szPath || !szTarget) {
        ClearLastError();
        return false;
    }
    if (!bOverwrite && target.Exists()) {
        SetFileError(EEXIST, szTarget, m_pErrorContext);
        return false;
    }
    CObjectPtr<CFileStream> pSource = new CFileStream(m_szPath, CFileStream::eRead, m_pErrorContext);
    if (!pSource->IsValid())
        return false;
    // Nothing of the target is touched before the source is known to be readable
    // and to be another file.
    struct stat stSource, stTarget;
    // Asks the open descriptor rather than the path, so the file examined is the very one that
    // will be read.
    if (::fstat(pSource->m_nDescriptor, &stSource) != 0) {
        SetFileError(errno, m_szPath, m_pErrorContext);
        return false;
    }
    if (S_ISDIR(stSource.st_mode)) {
        SetFileError(EISDIR, m_szPath, m_pErrorContext);
        return false;
    }
    // Device and inode together identify a file, so this also finds a hard or symbolic link to the
    // source. Opening such a target with eWrite would truncate the source before a byte was
    // copied. If stat fails, as for a target that does not exist yet, the copy goes ahead.
    if (::stat(szTarget, &stTarget) == 0 && stTarget.st_dev == stSource.st_dev &&
        stTarget.st_ino == stSource.st_ino) {
        SetFileError(EINVAL, szTarget, m_pErrorContext);
        return false;
    }
    CObjectPtr<CFileStream> pTarget;
    if (bOverwrite) {
        pTarget = new CFileStream(szTarget, CFileStream::eWrite, m_pErrorContext);
    } else {
        // Created exclusively: a target that appeared since the test stays untouched.
        int const fd = OpenRetrying(szTarget, O_RDWR | O_CREAT | O_EXCL);
        if (fd < 0) {
            // Saved at once, since the calls that follow may change errno.
            int const e = errno;
            if (e == EEXIST)
                SetFileError(EEXIST, szTarget, m_pErrorContext);
            else
                ReportOpenError(e, szTarget, m_pErrorContext);
            return false;
        }
        pTarget = new CFileStream(szTarget, fd, CFileStream::eWrite, m_pErrorContext);
    }
    // Open has already reported the reason for an invalid target.
    if (!pTarget->IsValid())
        return false;
    // INT64_MAX serves as no limit: the copy runs until the source ends.
    if (!pTarget->Copy(pSource, INT64_MAX, false))
        return false;
    ClearLastError();
    return true;
}

} // namespace RUV
