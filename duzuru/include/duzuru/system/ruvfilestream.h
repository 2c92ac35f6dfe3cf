// Byte streams on files and temporary files.
//
// A CFileStream reads and writes one open descriptor without a buffer of its own. Its
// duplicates (CDupFileStream) share the descriptor with positions of their own: while
// any duplicate lives, every stream of the family seeks the descriptor to its own
// position before each read or write, so the family belongs to one thread at a time.
// Failures are results (false, 0, -1) with the cause in the thread's last error.
#pragma once

#include <duzuru/system/ruvfile.h>
#include <duzuru/core/ruvfilter.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>

namespace RUV {

class IErrorContext;

class CFileStream : public CObject, public IBasicStream<unsigned char> {
public:
    enum TAccess : int32_t {
        // Read only; the file must exist. The empty path reads the standard input.
        eRead = 1,
        // Read and write, created if missing, truncated. The empty path: standard output.
        eWrite = 2,
        // Read and write; the file must exist and is not truncated.
        eReadWrite = 3,
        // As eWrite. The empty path: standard error.
        eWriteStdErr = 4,
        // Read and write, created if missing, every write at the end.
        eAppend = 5,
        // As eWrite; the file is removed when the stream is destroyed.
        eTemporary = 8,
    };

    // Opens the file (other access values open read only). New files get rw-rw-r--
    // reduced by the file-creation mask. The stream is invalid when the file cannot be
    // opened (the cause is the last error) or when a directory is opened for anything
    // but reading.
    CFileStream(char const* szPath, TAccess access, IErrorContext* pContext = nullptr);
    // Takes over an open descriptor (closed by the destructor unless it is 0, 1 or 2).
    CFileStream(int nDescriptor, TAccess access, bool bSeekable);
    ~CFileStream() override;
    CFileStream(CFileStream const&) = delete;
    CFileStream& operator=(CFileStream const&) = delete;

    using CObject::IsValid;

    CFile const& GetFile() const noexcept { return m_file; }

protected:
    // The members of a duplicate, copied from pPrimary (see CDupFileStream).
    explicit CFileStream(CFileStream const* pPrimary);
    // An open descriptor with a path: how temporary files and exclusive copies are made.
    CFileStream(char const* szPath, int nDescriptor, TAccess access, IErrorContext* pContext);

    bool OnIsValid() const override;
    int64_t OnGetLength() const override;
    bool OnIsSeekable() const override;
    bool OnReset() override;
    // kSkipToEnd moves to the end.
    bool OnSkip(uint64_t nCount) override;
    int64_t OnTell() const override;
    // A negative position fails.
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    int64_t OnRead2(unsigned char* pBuffer, uint64_t nCount) override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    bool OnIsFile() const override;
    char const* OnGetFileName() const override;
    // A CDupFileStream starting at position 0; null for a stream that cannot seek
    // (sharing the descriptor needs seeking) or is not open.
    IBasicStream<unsigned char>* OnDuplicate() override;
    // Moves the descriptor's offset.
    virtual bool OnDoSeek(int64_t nPosition);

    bool IsShared() const noexcept { return m_nDuplicateCount != 0; }
    // Sets the last error (and tells the stream's context) for a failed system call.
    void ReportSystemError(int nErrno) const;

    CFile m_file;
    int m_nDescriptor;
    TAccess m_access;
    bool m_bSeekable;
    int32_t m_nDuplicateCount;
    int64_t m_nSharedPosition;
    IErrorContext* m_pErrorContext;

private:
    void Open(TAccess access);
    bool GetDescriptorOffset(int64_t& nOffset) const;

    friend class CDupFileStream;
    friend class CTempFileStream;
    friend class CFile;
};

// A second stream over the descriptor of a CFileStream with a position of its own. It
// keeps its primary stream alive and never closes the descriptor; when the last
// duplicate goes, the primary stream's descriptor is set back to the primary's position.
class CDupFileStream : public CFileStream {
public:
    explicit CDupFileStream(CFileStream* pPrimary);
    ~CDupFileStream() override;

protected:
    // A sibling over the same primary stream.
    IBasicStream<unsigned char>* OnDuplicate() override;

private:
    CObjectPtr<CFileStream> m_pPrimary;
};

// A stream on a new file "qxk" + six characters in the temporary directory, created
// exclusively and removed when the last reference to the stream (and its duplicates)
// goes. As a delegate filter it keeps a position of its own over the file stream; it
// does not present itself as a file. When the file cannot be made the stream is invalid
// and "Failed to create temporary file." is logged.
class CTempFileStream : public CDelegateFilter {
public:
    CTempFileStream();
    ~CTempFileStream() override;

    // The path of the file; empty when the file could not be made.
    char const* GetTempName() const noexcept { return m_szTempName; }

protected:
    explicit CTempFileStream(CFileStream* pSource);

    bool OnIsFile() const override;
    char const* OnGetFileName() const override;
    // Another temporary stream over the same file at position 0, so that duplicates do
    // not present the file either.
    IBasicStream<unsigned char>* OnDuplicate() override;

private:
    char m_szTempName[400];
};

} // namespace RUV
