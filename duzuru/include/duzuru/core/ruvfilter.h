// Filters: counted streams that stand on another counted stream, their source, and
// transform what passes through. The bases here give the position, length, reset and
// seek semantics every codec shares; the buffered bases of the byte-at-a-time codecs
// (CBufferedDecodeFilter, CBufferedEncodeFilter) are in ruvbufferedstream.h, which this
// header includes at its end so that either header brings both.
//
// Failure is reported by results, never by exceptions (only out of memory throws).
// Reading an encoder or writing a decoder transfers nothing and logs an error line.
// Encoders have no close operation: they finish their output in their destructor, that
// is when their last reference goes.
#pragma once

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>

namespace RUV {

class IErrorContext;

// A stream of units T over a source of units S, for readers whose unit widths differ.
// Holds one reference to the source for its whole life.
template <class T, class S>
class CBasicFilter : public CObject, public IBasicStream<T> {
public:
    using CObject::IsValid;

    IBasicStream<S>* GetSource() const noexcept { return m_pSource.get(); }

protected:
    explicit CBasicFilter(IBasicStream<S>* pSource) : m_pSource(IsObjectAddress(pSource) ? pSource : nullptr) {}
    ~CBasicFilter() override = default;

    bool OnIsValid() const override { return IsValidObject(m_pSource.get()); }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

    CObjectPtr<IBasicStream<S>> m_pSource;
};

// A byte stream over a byte source with a position and a length of its own. The
// position moves only by the filter's operations; the source is never sought here.
class CFilter : public CObject, public IBasicStream<unsigned char> {
public:
    // Takes a reference to the source (a near-null pointer counts as none). The length is
    // the source's when it is valid, else 0.
    CFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext);
    // The same, for a caller that knows the source's length already: the source is not
    // asked (asking may cost the source a seek to its end and back).
    CFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext, int64_t nSourceLength);
    CFilter(CFilter const&) = delete;
    CFilter& operator=(CFilter const&) = delete;
    ~CFilter() override;

    using CObject::IsValid;

    IBasicStream<unsigned char>* GetSource() const noexcept { return m_pSource.get(); }
    IErrorContext* GetErrorContext() const noexcept { return m_pErrorContext; }

protected:
    bool OnIsValid() const override;
    bool OnIsSeekable() const override;
    int64_t OnGetLength() const override;
    // Count kSkipToEnd moves to the length (fails when it is unknown); any other count
    // moves the position forward.
    bool OnSkip(uint64_t nCount) override;
    bool OnReset() override;
    int64_t OnTell() const override;
    // With a known length a negative position counts from the end and the result is
    // clamped to [0, length]; with an unknown length a negative position fails.
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnGetPreferredBufferSize() const override;
    bool OnIsFile() const override;
    char const* OnGetFileName() const override;

    CObjectPtr<IBasicStream<unsigned char>> m_pSource;
    // Offset in the filter's output, in bytes.
    int64_t m_nPosition = 0;
    // -1 when unknown.
    int64_t m_nLength = 0;
    // Receives reports of malformed data; not owned, may be null.
    IErrorContext* m_pErrorContext = nullptr;
};

// The read side: forward-only decoding made seekable by reset and skip. Seeking
// backwards decodes again from the start.
class CDecodeFilter : public CFilter {
public:
    CDecodeFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext);
    ~CDecodeFilter() override;

    // Brings the filter to the end of its encoded data.
    bool Synchronize() { return IsObjectAddress(this) && OnSynchronize(); }
    // Whether the end of the encoded data was reached (marker, source end, fatal error).
    bool IsAtEnd() const noexcept { return m_bEnd; }

protected:
    // True whatever the source: reset and re-decode reach any position.
    bool OnIsSeekable() const override;
    // -1: the decoded length is never known in advance.
    int64_t OnGetLength() const override;
    // Decodes and discards through OnRead; a read of 0 sets the end flag and fails.
    // kSkipToEnd synchronizes and skips the source to its end.
    bool OnSkip(uint64_t nCount) override;
    // Clears the end flag and the position and resets the source.
    bool OnReset() override;
    bool OnSeek(int64_t nPosition) override;
    // Logs "Writing to input stream." and writes nothing.
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    // True: a base without encoded framing is always in step.
    virtual bool OnSynchronize();

    bool m_bEnd = false;
};

// The write side. The position counts the unencoded bytes accepted, which is also the
// length. A concrete encoder implements OnWrite (adding what it accepted to the
// position) and completes its output in its destructor.
class CEncodeFilter : public CFilter {
public:
    CEncodeFilter(IBasicStream<unsigned char>* pTarget, IErrorContext* pErrorContext);
    ~CEncodeFilter() override;

protected:
    bool OnIsSeekable() const override;
    // The bytes accepted so far.
    int64_t OnGetLength() const override;
    // Logs "Reading from output stream." and reads nothing.
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
};

// A pass-through with a position of its own over a shared, seekable source: every read
// and write first seeks the source there, so several delegates share one source.
class CDelegateFilter : public CFilter {
public:
    // Keeps its own copy of the file name when one is given.
    CDelegateFilter(IBasicStream<unsigned char>* pSource, char const* szFileName = nullptr);
    ~CDelegateFilter() override;

protected:
    bool OnIsSeekable() const override;
    // The source's length now.
    int64_t OnGetLength() const override;
    bool OnSkip(uint64_t nCount) override;
    bool OnSeek(int64_t nPosition) override;
    bool OnIsFile() const override;
    // Its own file name, else the source's.
    char const* OnGetFileName() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    // A new delegate over the same source at position 0, without a file name.
    IBasicStream<unsigned char>* OnDuplicate() override;

    char* m_szFileName = nullptr;
};

} // namespace RUV

#include <duzuru/core/ruvbufferedstream.h>
