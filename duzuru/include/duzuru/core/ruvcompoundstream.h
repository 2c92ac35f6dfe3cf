// Read-side streams that rearrange other streams without decoding them: the
// concatenation of several parts (optionally with a separator between neighbours), the
// byte-wise interleaving of equally long parts, and a window of given offset and length
// on another stream.
//
// The parts are moved (reset, sought, skipped) by these streams while they belong to
// them; nobody else may read them meanwhile.
#pragma once

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvfilter.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>

namespace RUV {

// Several part streams read one after another as one stream. With a separator, its
// bytes are read between every two neighbouring parts.
class CCompoundStream : public CObject, public IBasicStream<unsigned char> {
public:
    // A non-null separator (an empty one too) is copied without its terminating zero.
    explicit CCompoundStream(char const* szSeparator = nullptr);
    CCompoundStream(CCompoundStream const&) = delete;
    CCompoundStream& operator=(CCompoundStream const&) = delete;
    ~CCompoundStream() override;

    using CObject::IsValid;

    // Index -1 appends; any other index inserts before the part at that place (an index
    // at or past the number of parts fails: inserting never appends). False for a
    // missing or invalid part.
    bool OnAddStream(IBasicStream<unsigned char>* pPart, int32_t nIndex = -1);
    bool AddStream(IBasicStream<unsigned char>* pPart, int32_t nIndex = -1)
    {
        return IsObjectAddress(this) && OnAddStream(pPart, nIndex);
    }

protected:
    bool OnIsValid() const override;
    // -1 as soon as one element's length is unknown.
    int64_t OnGetLength() const override;
    bool OnIsSeekable() const override;
    bool OnReset() override;
    // Fails when the skip reaches the end of the last element.
    bool OnSkip(uint64_t nCount) override;
    int64_t OnTell() const override;
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    bool OnIsFile() const override;
    char const* OnGetFileName() const override;

private:
    // Makes the element at the next index current and resets it; false past the last.
    bool MoveToNext();
    static IBasicStream<unsigned char>* AsStream(IObject* pObject);

    // The parts in reading order; the separator stream stands between every two parts.
    CIObjectArray m_parts;
    CObjectPtr<IBasicStream<unsigned char>> m_pCurrent;
    // Compound position at which the current element began.
    int64_t m_nStart = 0;
    int64_t m_nPosition = 0;
    int64_t m_nLength = 0;
    // Array index of the element after the current one.
    int32_t m_nNext = 0;
    CObjectPtr<CMemoryStream> m_pSeparator;
    uint64_t m_nPreferredBufferSize = kDefaultBufferSize;
};

// Several equally long parts read as one stream whose bytes alternate between them:
// byte 0 of each part in turn, then byte 1 of each, and so on. Forward only.
class CInterleaverStream : public CObject, public IBasicStream<unsigned char> {
public:
    CInterleaverStream() = default;
    CInterleaverStream(CInterleaverStream const&) = delete;
    CInterleaverStream& operator=(CInterleaverStream const&) = delete;
    ~CInterleaverStream() override;

    using CObject::IsValid;

    // nWidth is the bits each part contributes per turn; only 8 is supported. False for
    // a missing or invalid part and any other width.
    bool OnAddStream(IBasicStream<unsigned char>* pPart, uint64_t nWidth = 8);
    bool AddStream(IBasicStream<unsigned char>* pPart, uint64_t nWidth = 8)
    {
        return IsObjectAddress(this) && OnAddStream(pPart, nWidth);
    }

protected:
    bool OnIsValid() const override;
    int64_t OnGetLength() const override;
    bool OnIsSeekable() const override;
    bool OnReset() override;
    bool OnSkip(uint64_t nCount) override;
    int64_t OnTell() const override;
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnGetPreferredBufferSize() const override;
    // Parts that deliver fewer bytes than the longest one are logged; their places keep
    // what the caller's buffer held.
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    bool OnIsFile() const override;
    char const* OnGetFileName() const override;

private:
    CIObjectArray m_parts;
    int64_t m_nPosition = 0;
    int64_t m_nLength = 0;
};

// A window of another stream, read and written as a stream of its own. The filter
// position is the position inside the window and the filter length the window length
// (-1 when open-ended). Every read and write seeks the source first, so several windows
// over one seekable source can be used alternately.
class CEmbeddedStream : public CFilter {
public:
    // A length of 0 means up to the end of the source; a window is never longer than
    // what the source holds after the offset when the source's length is known.
    CEmbeddedStream(IBasicStream<unsigned char>* pSource, int64_t nOffset, int64_t nLength);
    // The same window, for a caller that knows the source's length (-1 when unknown).
    CEmbeddedStream(IBasicStream<unsigned char>* pSource, int64_t nOffset, int64_t nLength, int64_t nSourceLength);
    ~CEmbeddedStream() override;

    int64_t GetOffset() const noexcept { return m_nOffset; }

protected:
    bool OnIsSeekable() const override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    int64_t OnRead2(unsigned char* pBuffer, uint64_t nCount) override;
    // Writing is not limited to the window: a write past its end lengthens it.
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    // Offset + position; false when the sum does not fit.
    bool SourcePosition(int64_t& nPosition) const;
    // Cuts the window to what the source holds after the offset.
    void SetWindow(int64_t nLength);

    int64_t m_nOffset = 0;
};

} // namespace RUV
