// The stream adapter over a caller's descriptor, the reverse direction, and the file
// and memory descriptors offered to callers.
#include "capi.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr TPDFErrorCode kReadFailed = 0x80300060;
constexpr TPDFErrorCode kWriteFailed = 0x80300061;
constexpr TPDFErrorCode kSeekFailed = 0x80300062;

thread_local uint64_t t_nReadFailures = 0;
thread_local uint64_t t_nWriteFailures = 0;
// The system's reason of the last failed write into a path descriptor, for messages only
// (engines may write from threads of their own).
std::atomic<int> g_nFileWriteErrno{0};

template <class F>
bool Present(F pfn) noexcept
{
    return RUV::IsObjectAddress(reinterpret_cast<void const*>(pfn));
}

TVorlexSys_StreamDescriptor Sanitised(TVorlexSys_StreamDescriptor const* p) noexcept
{
    TVorlexSys_StreamDescriptor d{};
    if (!RUV::IsObjectAddress(p))
        return d;
    // Function values below 4096 count as absent.
    if (Present(p->pfGetLength))
        d.pfGetLength = p->pfGetLength;
    if (Present(p->pfSeek))
        d.pfSeek = p->pfSeek;
    if (Present(p->pfTell))
        d.pfTell = p->pfTell;
    if (Present(p->pfRead))
        d.pfRead = p->pfRead;
    if (Present(p->pfWrite))
        d.pfWrite = p->pfWrite;
    if (Present(p->pfRelease))
        d.pfRelease = p->pfRelease;
    d.pHandle = p->pHandle;
    return d;
}

} // namespace

// ---------------------------------------------------------------------------
// CCAPIStreamAdapter

CCAPIStreamAdapter::CCAPIStreamAdapter(TVorlexSys_StreamDescriptor const* pDescriptor, TNoInitialSeek)
    : m_descriptor(Sanitised(pDescriptor)), m_pPlug(new RUV::CErrorContextPlug()), m_nPosition(0),
      m_nShareCount(0), m_bDuplicate(false)
{
}

CCAPIStreamAdapter::CCAPIStreamAdapter(TVorlexSys_StreamDescriptor const* pDescriptor)
    : CCAPIStreamAdapter(pDescriptor, TNoInitialSeek{})
{
    CCAPIStreamAdapter::OnSeek(0);
}

CCAPIStreamAdapter::~CCAPIStreamAdapter()
{
    if (!m_bDuplicate && m_nShareCount == 0 && m_descriptor.pfRelease)
        m_descriptor.pfRelease(m_descriptor.pHandle);
}

uint64_t CCAPIStreamAdapter::GetThreadReadFailures() noexcept
{
    return t_nReadFailures;
}

uint64_t CCAPIStreamAdapter::GetThreadWriteFailures() noexcept
{
    return t_nWriteFailures;
}

bool CCAPIStreamAdapter::HasRead(TVorlexSys_StreamDescriptor const* p) noexcept
{
    return RUV::IsObjectAddress(p) && Present(p->pfRead);
}

bool CCAPIStreamAdapter::HasSeek(TVorlexSys_StreamDescriptor const* p) noexcept
{
    return RUV::IsObjectAddress(p) && Present(p->pfSeek);
}

bool CCAPIStreamAdapter::HasWrite(TVorlexSys_StreamDescriptor const* p) noexcept
{
    return RUV::IsObjectAddress(p) && Present(p->pfWrite);
}

void CCAPIStreamAdapter::ReportFailure(TPDFErrorCode code)
{
    RUV::IErrorContext::ReportError(m_pPlug, new RUV::CError(code));
    RUV::IError::s_lastError.Replace(new RUV::CError(code));
}

void CCAPIStreamAdapter::SetSuccess()
{
    RUV::IError::s_lastError.Replace(new RUV::CError(0));
}

bool CCAPIStreamAdapter::SeekToKept()
{
    return m_descriptor.pfSeek && m_descriptor.pfSeek(m_descriptor.pHandle, m_nPosition) == 1;
}

bool CCAPIStreamAdapter::OnIsValid() const
{
    return m_descriptor.pfRead || m_descriptor.pfWrite;
}

int64_t CCAPIStreamAdapter::OnGetLength() const
{
    return m_descriptor.pfGetLength ? m_descriptor.pfGetLength(m_descriptor.pHandle) : -1;
}

bool CCAPIStreamAdapter::OnIsSeekable() const
{
    return m_descriptor.pfSeek != nullptr;
}

bool CCAPIStreamAdapter::OnReset()
{
    if (IsShared()) {
        m_nPosition = 0;
        SetSuccess();
        return true;
    }
    if (!m_descriptor.pfSeek || m_descriptor.pfSeek(m_descriptor.pHandle, 0) != 1) {
        ReportFailure(kSeekFailed);
        return false;
    }
    SetSuccess();
    return true;
}

bool CCAPIStreamAdapter::OnSkip(uint64_t nCount)
{
    if (IsShared()) {
        if (nCount > static_cast<uint64_t>(INT64_MAX - m_nPosition)) {
            ReportFailure(kSeekFailed);
            return false;
        }
        m_nPosition += static_cast<int64_t>(nCount);
        SetSuccess();
        return true;
    }
    if (!m_descriptor.pfSeek || !m_descriptor.pfTell) {
        ReportFailure(kSeekFailed);
        return false;
    }
    int64_t nTold = m_descriptor.pfTell(m_descriptor.pHandle);
    if (nTold < 0 || nCount > static_cast<uint64_t>(INT64_MAX - nTold) ||
        m_descriptor.pfSeek(m_descriptor.pHandle, nTold + static_cast<int64_t>(nCount)) != 1) {
        ReportFailure(kSeekFailed);
        return false;
    }
    SetSuccess();
    return true;
}

int64_t CCAPIStreamAdapter::OnTell() const
{
    if (IsShared())
        return m_nPosition;
    return m_descriptor.pfTell ? m_descriptor.pfTell(m_descriptor.pHandle) : -1;
}

bool CCAPIStreamAdapter::OnSeek(int64_t nPosition)
{
    if (IsShared()) {
        m_nPosition = nPosition;
        SetSuccess();
        return true;
    }
    if (!m_descriptor.pfSeek || m_descriptor.pfSeek(m_descriptor.pHandle, nPosition) != 1) {
        ReportFailure(kSeekFailed);
        return false;
    }
    SetSuccess();
    return true;
}

uint64_t CCAPIStreamAdapter::OnGetPreferredBufferSize() const
{
    return 8192;
}

uint64_t CCAPIStreamAdapter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!m_descriptor.pfRead || !pBuffer || nCount == 0)
        return 0;
    if (IsShared() && !SeekToKept())
        return 0;
    if (nCount > static_cast<uint64_t>(PTRDIFF_MAX))
        nCount = static_cast<uint64_t>(PTRDIFF_MAX);
    ptrdiff_t nRead = m_descriptor.pfRead(m_descriptor.pHandle, pBuffer, static_cast<size_t>(nCount));
    // Quiet as it is, a failed read is no end of the stream: the flag lets an open tell the two
    // apart, so that it does not take what came before the failure for the whole file.
    if (nRead < 0) {
        m_bReadFailed = true;
        ++t_nReadFailures;
        return 0;
    }
    if (nRead == 0)
        return 0;
    // A caller that claims more than was asked for is not believed.
    uint64_t nGot = static_cast<uint64_t>(nRead) > nCount ? nCount : static_cast<uint64_t>(nRead);
    if (IsShared())
        m_nPosition += static_cast<int64_t>(nGot);
    return nGot;
}

int64_t CCAPIStreamAdapter::OnRead2(unsigned char* pBuffer, uint64_t nCount)
{
    if (nCount == 0) {
        SetSuccess();
        return 0;
    }
    if (IsShared() && !SeekToKept()) {
        ReportFailure(kSeekFailed);
        return -1;
    }
    if (!m_descriptor.pfRead || !pBuffer) {
        ReportFailure(kReadFailed);
        return -1;
    }
    if (nCount > static_cast<uint64_t>(PTRDIFF_MAX))
        nCount = static_cast<uint64_t>(PTRDIFF_MAX);
    ptrdiff_t nRead = m_descriptor.pfRead(m_descriptor.pHandle, pBuffer, static_cast<size_t>(nCount));
    if (nRead < 0) {
        m_bReadFailed = true;
        ++t_nReadFailures;
        ReportFailure(kReadFailed);
        return -1;
    }
    int64_t nGot = static_cast<uint64_t>(nRead) > nCount ? static_cast<int64_t>(nCount) : nRead;
    if (IsShared())
        m_nPosition += nGot;
    SetSuccess();
    return nGot;
}

uint64_t CCAPIStreamAdapter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (nCount == 0)
        return 0;
    if (IsShared() && !SeekToKept()) {
        ReportFailure(kSeekFailed);
        return 0;
    }
    if (!m_descriptor.pfWrite || !pBuffer || nCount > static_cast<uint64_t>(PTRDIFF_MAX)) {
        ++t_nWriteFailures;
        m_bWriteFailed = true;
        ReportFailure(kWriteFailed);
        return 0;
    }
    ptrdiff_t nWritten = m_descriptor.pfWrite(m_descriptor.pHandle, pBuffer, static_cast<size_t>(nCount));
    // Counted as reads are: an engine that takes a failed write for a short one, or
    // reports it under a code of its own, has still not made the output.
    if (nWritten < 0) {
        ++t_nWriteFailures;
        m_bWriteFailed = true;
        ReportFailure(kWriteFailed);
        return 0;
    }
    uint64_t nDone = static_cast<uint64_t>(nWritten) > nCount ? nCount : static_cast<uint64_t>(nWritten);
    if (IsShared())
        m_nPosition += static_cast<int64_t>(nDone);
    SetSuccess();
    return nDone;
}

bool CCAPIStreamAdapter::OnIsFile() const
{
    return false;
}

char const* CCAPIStreamAdapter::OnGetFileName() const
{
    return nullptr;
}

RUV::IBasicStream<unsigned char>* CCAPIStreamAdapter::OnDuplicate()
{
    return MakeDuplicate();
}

RUV::IBasicStream<unsigned char>* CCAPIStreamAdapter::MakeDuplicate()
{
    if (!OnIsValid() || !m_descriptor.pfSeek)
        return nullptr;
    CCAPIStreamAdapterDup* pDup = new CCAPIStreamAdapterDup(this);
    if (m_nShareCount == 0)
        m_nPosition = m_descriptor.pfTell ? m_descriptor.pfTell(m_descriptor.pHandle) : 0;
    ++m_nShareCount;
    // As every duplicate: no reference yet, the taker's first one owns it.
    return pDup;
}

void CCAPIStreamAdapter::EndDuplicate()
{
    if (--m_nShareCount == 0 && m_descriptor.pfSeek)
        m_descriptor.pfSeek(m_descriptor.pHandle, m_nPosition);
}

// ---------------------------------------------------------------------------
// CCAPIStreamAdapterDup

CCAPIStreamAdapterDup::CCAPIStreamAdapterDup(CCAPIStreamAdapter* pSource)
    : CCAPIStreamAdapter(&pSource->m_descriptor, TNoInitialSeek{}), m_pSource(pSource)
{
    m_bDuplicate = true;
    m_nShareCount = 1;
    m_nPosition = 0;
    m_pPlug->Plug(pSource->m_pPlug);
}

CCAPIStreamAdapterDup::~CCAPIStreamAdapterDup()
{
    m_pSource->EndDuplicate();
}

RUV::IBasicStream<unsigned char>* CCAPIStreamAdapterDup::OnDuplicate()
{
    return m_pSource->MakeDuplicate();
}

// ---------------------------------------------------------------------------
// Internal streams offered to callers

namespace {

RUV::IBasicStream<unsigned char>* NativeStreamOf(void* pHandle)
{
    if (!RUV::IsObjectAddress(pHandle))
        return nullptr;
    RUV::IBasicStream<unsigned char>* pStream = static_cast<RUV::CNativeStream*>(pHandle)->GetStream();
    return RUV::IsObjectAddress(pStream) ? pStream : nullptr;
}

int64_t NativeGetLength(void* pHandle)
{
    RUV::IBasicStream<unsigned char>* p = NativeStreamOf(pHandle);
    return p ? p->GetLength() : 0;
}

int NativeSeek(void* pHandle, int64_t nPosition)
{
    RUV::IBasicStream<unsigned char>* p = NativeStreamOf(pHandle);
    return p && p->Seek(nPosition) ? 1 : 0;
}

int64_t NativeTell(void* pHandle)
{
    RUV::IBasicStream<unsigned char>* p = NativeStreamOf(pHandle);
    return p ? p->Tell() : 0;
}

ptrdiff_t NativeRead(void* pHandle, void* pData, size_t nSize)
{
    RUV::IBasicStream<unsigned char>* p = NativeStreamOf(pHandle);
    return p ? static_cast<ptrdiff_t>(p->Read2(static_cast<unsigned char*>(pData), nSize)) : -1;
}

ptrdiff_t NativeWrite(void* pHandle, const void* pData, size_t nSize)
{
    RUV::IBasicStream<unsigned char>* p = NativeStreamOf(pHandle);
    if (!p)
        return -1;
    uint64_t n = p->Write(static_cast<unsigned char const*>(pData), nSize);
    return n == 0 ? -1 : static_cast<ptrdiff_t>(n);
}

void NativeRelease(void* pHandle)
{
    if (RUV::IsObjectAddress(pHandle))
        static_cast<RUV::CNativeStream*>(pHandle)->Release();
}

} // namespace

bool FillStreamDescriptor(TVorlexSys_StreamDescriptor* pDescriptor, RUV::IBasicStream<unsigned char>* pStream,
                          RUV::CAPIObject* pParent, bool bWritable)
{
    if (!RUV::IsObjectAddress(pDescriptor))
        return false;
    RUV::CNativeStream* pNative = new RUV::CNativeStream(pStream, pParent);
    pNative->AddRef();
    pDescriptor->pfGetLength = NativeGetLength;
    pDescriptor->pfSeek = pStream && pStream->IsSeekable() ? NativeSeek : nullptr;
    pDescriptor->pfTell = NativeTell;
    pDescriptor->pfRead = NativeRead;
    pDescriptor->pfWrite = bWritable ? NativeWrite : nullptr;
    pDescriptor->pfRelease = NativeRelease;
    pDescriptor->pHandle = pNative;
    return true;
}

// ---------------------------------------------------------------------------
// Descriptors over files and memory

namespace {

// The files' buffers: a few reads of a few kilobytes each, at places near each other, are
// served from memory. The C library takes no size for a buffer of its own, so the buffers
// are ours, freed when the file is closed.
constexpr size_t kFileBufferSize = 32768;

// Never destroyed: a file still open at exit is flushed after static destructors ran.
struct SFileBuffers {
    std::mutex m_lock;
    std::map<FILE*, std::unique_ptr<char[]>> m_buffers;
};

SFileBuffers& FileBuffers()
{
    static SFileBuffers* const s_pBuffers = new SFileBuffers();
    return *s_pBuffers;
}

// The buffer is in the table before the file takes it: a table that cannot grow leaves the
// file with the C library's own buffer, never with one that is freed.
void GiveBuffer(FILE* pFile) noexcept
{
    try {
        SFileBuffers& buffers = FileBuffers();
        std::lock_guard<std::mutex> const lock(buffers.m_lock);
        std::unique_ptr<char[]>& pBuffer = buffers.m_buffers[pFile];
        pBuffer.reset(new char[kFileBufferSize]);
        if (std::setvbuf(pFile, pBuffer.get(), _IOFBF, kFileBufferSize) != 0)
            buffers.m_buffers.erase(pFile);
    } catch (...) {
    }
}

// The file's buffer, if it had one of ours, to be freed after the file is closed.
std::unique_ptr<char[]> TakeBackBuffer(FILE* pFile)
{
    SFileBuffers& buffers = FileBuffers();
    std::lock_guard<std::mutex> const lock(buffers.m_lock);
    auto node = buffers.m_buffers.extract(pFile);
    return node ? std::move(node.mapped()) : nullptr;
}

// A seek writes out what the file buffers first: when that fails (a full disk), it is a
// failed write, whoever asked for the seek (often a read of what was written before).
bool SeekFile(FILE* pFile, long nOffset, int iWhence)
{
    errno = 0;
    if (std::fseek(pFile, nOffset, iWhence) == 0)
        return true;
    if (std::ferror(pFile)) {
        if (errno != 0)
            g_nFileWriteErrno.store(errno, std::memory_order_relaxed);
        ++t_nWriteFailures;
    }
    return false;
}

int64_t FileGetLength(void* pHandle)
{
    FILE* pFile = static_cast<FILE*>(pHandle);
    long nHere = std::ftell(pFile);
    if (nHere < 0 || !SeekFile(pFile, 0, SEEK_END))
        return -1;
    long nEnd = std::ftell(pFile);
    if (!SeekFile(pFile, nHere, SEEK_SET) || nEnd < 0)
        return -1;
    return nEnd;
}

// A file open for reading and writing must be positioned between a write and a read after
// it, and back. FileSeek skips the seeks that would not move the file, so the switch of
// direction positions it instead.
bool TurnTo(FILE* pFile, bool bReading)
{
    if (bReading ? __fwriting(pFile) == 0 || __freadable(pFile) == 0
                 : __freading(pFile) == 0 || __fwritable(pFile) == 0)
        return true;
    return SeekFile(pFile, 0, SEEK_CUR);
}

int FileSeek(void* pHandle, int64_t nPosition)
{
    if (nPosition < 0 || nPosition > LONG_MAX)
        return 0;
    FILE* const pFile = static_cast<FILE*>(pHandle);
    // A seek to where the file is would only empty its buffer (and, open for both, read
    // back the start of the buffer's block): a call for every read and write of a shared
    // stream.
    if (std::ftell(pFile) == nPosition)
        return 1;
    return SeekFile(pFile, static_cast<long>(nPosition), SEEK_SET) ? 1 : 0;
}

int64_t FileTell(void* pHandle)
{
    return std::ftell(static_cast<FILE*>(pHandle));
}

ptrdiff_t FileRead(void* pHandle, void* pData, size_t nSize)
{
    FILE* pFile = static_cast<FILE*>(pHandle);
    if (!TurnTo(pFile, true))
        return -1;
    size_t n = std::fread(pData, 1, nSize, pFile);
    if (n == nSize || !std::ferror(pFile))
        return static_cast<ptrdiff_t>(n);
    return -1;
}

ptrdiff_t FileWrite(void* pHandle, const void* pData, size_t nSize)
{
    FILE* const pFile = static_cast<FILE*>(pHandle);
    if (!TurnTo(pFile, false))
        return -1;
    errno = 0;
    size_t n = std::fwrite(pData, 1, nSize, pFile);
    if (n == nSize)
        return static_cast<ptrdiff_t>(nSize);
    g_nFileWriteErrno.store(errno, std::memory_order_relaxed);
    return -1;
}

// Growable buffer behind a memory descriptor.
struct TMemoryBuffer {
    unsigned char* pData;
    size_t nLength;
    size_t nCapacity;
    size_t nPosition;
};

int64_t MemoryGetLength(void* pHandle)
{
    return pHandle ? static_cast<int64_t>(static_cast<TMemoryBuffer*>(pHandle)->nLength) : -1;
}

int MemorySeek(void* pHandle, int64_t nPosition)
{
    TMemoryBuffer* p = static_cast<TMemoryBuffer*>(pHandle);
    if (!p || nPosition < 0 || static_cast<uint64_t>(nPosition) > p->nLength)
        return 0;
    p->nPosition = static_cast<size_t>(nPosition);
    return 1;
}

int64_t MemoryTell(void* pHandle)
{
    return pHandle ? static_cast<int64_t>(static_cast<TMemoryBuffer*>(pHandle)->nPosition) : -1;
}

ptrdiff_t MemoryRead(void* pHandle, void* pData, size_t nSize)
{
    TMemoryBuffer* p = static_cast<TMemoryBuffer*>(pHandle);
    if (!p)
        return -1;
    size_t nLeft = p->nLength - p->nPosition;
    size_t n = nSize < nLeft ? nSize : nLeft;
    if (n > static_cast<size_t>(PTRDIFF_MAX))
        n = static_cast<size_t>(PTRDIFF_MAX);
    if (n > 0)
        std::memcpy(pData, p->pData + p->nPosition, n);
    p->nPosition += n;
    return static_cast<ptrdiff_t>(n);
}

ptrdiff_t MemoryWrite(void* pHandle, const void* pData, size_t nSize)
{
    TMemoryBuffer* p = static_cast<TMemoryBuffer*>(pHandle);
    if (!p || nSize > static_cast<size_t>(PTRDIFF_MAX) || nSize > SIZE_MAX - p->nPosition)
        return -1;
    size_t nEnd = p->nPosition + nSize;
    if (nEnd > p->nCapacity) {
        size_t nNew = p->nCapacity > SIZE_MAX / 2 ? nEnd : p->nCapacity * 2;
        if (nNew < nEnd)
            nNew = nEnd;
        unsigned char* pNew = static_cast<unsigned char*>(std::realloc(p->pData, nNew));
        if (!pNew)
            return -1;
        p->pData = pNew;
        p->nCapacity = nNew;
    }
    if (nEnd > p->nLength) {
        if (p->nPosition > p->nLength)
            std::memset(p->pData + p->nLength, 0, p->nPosition - p->nLength);
        p->nLength = nEnd;
    }
    if (nSize > 0)
        std::memcpy(p->pData + p->nPosition, pData, nSize);
    p->nPosition = nEnd;
    return static_cast<ptrdiff_t>(nSize);
}

} // namespace

extern "C" {

VORLEX_API int VorlexSys_PathStreamDescriptor_CreateA(TVorlexSys_StreamDescriptor* pDescriptor, const char* szPath,
                                                      int bReadOnly)
{
    RUV::CLastErrorSetter setter;
    if (!RUV::IsObjectAddress(pDescriptor)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "Argument descriptor must not be null.");
        return 0;
    }
    errno = 0;
    FILE* pFile = szPath ? std::fopen(szPath, bReadOnly ? "rb" : "wb+") : nullptr;
    // A folder opens for reading but is no file: every read would fail.
    struct stat st;
    if (pFile && fstat(fileno(pFile), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(pFile);
        pFile = nullptr;
        errno = EISDIR;
    }
    if (!pFile) {
        int const nError = errno;
        pDescriptor->pHandle = nullptr;
        // The library writes nothing to the console: the line goes to the log, which the
        // caller sets up (VRLX_LOG, VRLX_LOG_OUTPUT) and which writes nothing by default.
        RUV_LOG_ERROR("Failed to open file \"{}\".", szPath ? szPath : "");
        // A failure reported as such: a missing file is "not found", anything else an I/O
        // failure with the system's reason.
        std::string message = std::string("Failed to open file \"") + (szPath ? szPath : "") + "\"";
        if (!szPath) {
            SetApiError(setter, eVorlex_Error_IllegalArgument, "Argument path must not be null.");
        } else if (nError == ENOENT) {
            SetApiError(setter, eVorlex_Error_NotFound, (message + ": the file does not exist.").c_str());
        } else {
            message += nError != 0 ? std::string(": ") + std::strerror(nError) + "." : std::string(".");
            SetApiError(setter, eVorlex_Error_IO, message.c_str());
        }
        return 0;
    }
    GiveBuffer(pFile);
    pDescriptor->pfGetLength = FileGetLength;
    pDescriptor->pfSeek = FileSeek;
    pDescriptor->pfTell = FileTell;
    pDescriptor->pfRead = FileRead;
    pDescriptor->pfWrite = FileWrite;
    pDescriptor->pfRelease = nullptr;
    pDescriptor->pHandle = pFile;
    return 1;
}

VORLEX_API int VorlexSys_PathStreamDescriptor_CreateW(TVorlexSys_StreamDescriptor* pDescriptor,
                                                      const TVorlex_Char16* szPath, int bReadOnly)
{
    if (!RUV::IsObjectAddress(pDescriptor)) {
        RUV::CLastErrorSetter setter;
        SetApiError(setter, eVorlex_Error_IllegalArgument, "Argument descriptor must not be null.");
        return 0;
    }
    char* szPathA = nullptr;
    if (szPath) {
        size_t n = ruv_w2a(nullptr, 0, szPath);
        if (n > 0 && (szPathA = static_cast<char*>(std::malloc(n))) != nullptr && ruv_w2a(szPathA, n, szPath) != n) {
            std::free(szPathA);
            szPathA = nullptr;
        }
    }
    if (!szPathA) {
        pDescriptor->pHandle = nullptr;
        RUV_LOG_ERROR("Failed to open file \"{}\".", "");
        RUV::CLastErrorSetter setter;
        SetApiError(setter, szPath ? eVorlex_Error_IO : eVorlex_Error_IllegalArgument,
                    szPath ? "Failed to open file: its path cannot be converted to a file name."
                           : "Argument path must not be null.");
        return 0;
    }
    int bResult = VorlexSys_PathStreamDescriptor_CreateA(pDescriptor, szPathA, bReadOnly);
    std::free(szPathA);
    return bResult;
}

VORLEX_API void VorlexSys_PathStreamDescriptor_Close(TVorlexSys_StreamDescriptor* pDescriptor)
{
    if (!RUV::IsObjectAddress(pDescriptor) || !pDescriptor->pHandle)
        return;
    FILE* const pFile = static_cast<FILE*>(pDescriptor->pHandle);
    std::unique_ptr<char[]> const pBuffer = TakeBackBuffer(pFile); // the close flushes through it
    std::fclose(pFile);
    pDescriptor->pHandle = nullptr;
}

VORLEX_API int VorlexSys_MemoryStreamDescriptor_Create(TVorlexSys_StreamDescriptor* pDescriptor)
{
    if (!RUV::IsObjectAddress(pDescriptor))
        return 0;
    TMemoryBuffer* p = static_cast<TMemoryBuffer*>(std::malloc(sizeof(TMemoryBuffer)));
    unsigned char* pData = static_cast<unsigned char*>(std::malloc(1024));
    if (!p || !pData) {
        std::free(p);
        std::free(pData);
        return 0;
    }
    *p = TMemoryBuffer{pData, 0, 1024, 0};
    pDescriptor->pfGetLength = MemoryGetLength;
    pDescriptor->pfSeek = MemorySeek;
    pDescriptor->pfTell = MemoryTell;
    pDescriptor->pfRead = MemoryRead;
    pDescriptor->pfWrite = MemoryWrite;
    pDescriptor->pfRelease = nullptr;
    pDescriptor->pHandle = p;
    return 1;
}

VORLEX_API void VorlexSys_MemoryStreamDescriptor_Close(TVorlexSys_StreamDescriptor* pDescriptor)
{
    if (!RUV::IsObjectAddress(pDescriptor) || !pDescriptor->pHandle)
        return;
    TMemoryBuffer* p = static_cast<TMemoryBuffer*>(pDescriptor->pHandle);
    std::free(p->pData);
    std::free(p);
    pDescriptor->pHandle = nullptr;
}

} // extern "C"

// ---------------------------------------------------------------------------
// Putting a failed action's output back

CCAPIOutputMark::CCAPIOutputMark(TVorlexSys_StreamDescriptor const* pDescriptor) noexcept
{
    if (!RUV::IsObjectAddress(pDescriptor) || !pDescriptor->pHandle)
        return;
    // Only the descriptors made here are known to be cut back safely.
    TKind eKind = eOther;
    if (pDescriptor->pfWrite == MemoryWrite && pDescriptor->pfGetLength == MemoryGetLength &&
        pDescriptor->pfTell == MemoryTell)
        eKind = eMemory;
    else if (pDescriptor->pfWrite == FileWrite && pDescriptor->pfGetLength == FileGetLength &&
             pDescriptor->pfTell == FileTell)
        eKind = eFile;
    if (eKind == eOther)
        return;
    int64_t const nLength = pDescriptor->pfGetLength(pDescriptor->pHandle);
    int64_t const nPosition = pDescriptor->pfTell(pDescriptor->pHandle);
    if (nLength < 0 || nPosition < 0)
        return;
    m_descriptor = *pDescriptor;
    m_eKind = eKind;
    m_nLength = nLength;
    m_nPosition = nPosition;
}

bool CCAPIOutputMark::Flush() noexcept
{
    if (m_eKind != eFile)
        return true;
    FILE* const pFile = static_cast<FILE*>(m_descriptor.pHandle);
    errno = 0;
    if (std::fflush(pFile) == 0 && !std::ferror(pFile))
        return true;
    if (errno != 0)
        g_nFileWriteErrno.store(errno, std::memory_order_relaxed);
    ++t_nWriteFailures;
    return false;
}

namespace {

// Whether a message of 16-bit units starts with the ASCII text.
bool StartsWith(unsigned short const* szMessage, char const* szStart) noexcept
{
    if (!szMessage)
        return false;
    for (; *szStart; ++szStart, ++szMessage) {
        if (*szMessage != static_cast<unsigned char>(*szStart))
            return false;
    }
    return true;
}

} // namespace

std::string OutputWriteFailure()
{
    std::string message = "Failed to write to the output stream";
    int const nError = g_nFileWriteErrno.load(std::memory_order_relaxed);
    if (nError != 0)
        message += std::string(": ") + std::strerror(nError);
    return message + ".";
}

bool CCAPIOutputGuard::CheckInput(RUV::CLastErrorSetter& setter) noexcept
{
    if (CCAPIStreamAdapter::GetThreadReadFailures() == m_nReadFailures)
        return true;
    setter.Set(new CAPIError(eVorlex_Error_IO, "Failed to read from the input stream."));
    return false;
}

bool CCAPIOutputGuard::CheckOutput(RUV::CLastErrorSetter& setter) noexcept
{
    // What is still buffered goes out now: a caller closing the stream has no way to
    // learn that its last block was lost. A failed call flushes too: an engine that read
    // back what it had written blames the bytes it did not find, not the full disk.
    bool const bFlushed = m_mark.Flush();
    if (bFlushed && CCAPIStreamAdapter::GetThreadWriteFailures() == m_nWriteFailures)
        return true;
    // Also the error of a failed call: whatever the engine made of the failed write
    // (a code of its own, or a failed read of what it had written), the output is at fault.
    // An error that already says a write failed stays.
    if (setter.m_pError && setter.m_pError->GetCode() == kWriteFailed)
        return false;
    if (auto const* pHeld = dynamic_cast<CAPIError const*>(setter.m_pError);
        pHeld && pHeld->GetApiCode() == eVorlex_Error_IO && StartsWith(pHeld->GetMessage(), "Failed to write"))
        return false;
    try {
        setter.Set(new CAPIError(eVorlex_Error_IO, OutputWriteFailure().c_str()));
    } catch (...) {
        setter.Set(new CAPIError(eVorlex_Error_IO, "Failed to write to the output stream."));
    }
    return false;
}

void CCAPIOutputMark::Restore() noexcept
{
    TKind const eKind = m_eKind;
    m_eKind = eOther;
    if (eKind == eMemory) {
        TMemoryBuffer* const p = static_cast<TMemoryBuffer*>(m_descriptor.pHandle);
        if (static_cast<uint64_t>(m_nLength) < p->nLength)
            p->nLength = static_cast<size_t>(m_nLength);
        p->nPosition = std::min(static_cast<size_t>(m_nPosition), p->nLength);
    } else if (eKind == eFile) {
        FILE* const pFile = static_cast<FILE*>(m_descriptor.pHandle);
        // Buffered bytes go out first, or they would land after the cut; bytes that cannot
        // go out (the disk is full) are dropped, or closing the file would try again.
        if (std::fflush(pFile) != 0)
            __fpurge(pFile);
        std::clearerr(pFile);
        int64_t const nNow = FileGetLength(pFile);
        if (nNow > m_nLength && ftruncate(fileno(pFile), static_cast<off_t>(m_nLength)) != 0)
            return;
        FileSeek(pFile, std::min(m_nPosition, m_nLength));
    }
}
