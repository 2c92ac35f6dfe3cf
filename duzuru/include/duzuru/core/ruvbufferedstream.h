// Buffered streams: the input side (buffered, memory-block and cached input streams),
// the output side (buffered output stream with integers, strings and formatted text),
// and the buffered filter bases on which every byte-at-a-time codec stands.
//
// The byte paths are inline and touch only the buffer: GetByte / PeekByte on input and
// WriteChar / PutByte on output. A virtual call happens once per buffer (OnFill,
// OnFlush), never per byte. A codec may also work on the window directly:
// GetReadPointer / GetWindowEnd / SetReadPointer on input and GetWritePointer /
// GetWriteEnd / SetWritePointer on output.
#pragma once

#include <duzuru/core/ruvfilter.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace RUV {

class CMemoryStream;

// Reads its source in buffer-sized pieces and serves reads, lines and 16- and 32-bit
// values (little-endian unless asked otherwise) from the buffer. The filter position is
// the source offset of the first buffered byte.
class CBufferedInputStream : public CFilter {
public:
    // The buffer takes the source's preferred size, or nBufferSize when the source has no
    // particular preference (reports 8192). A missing or invalid source leaves the stream
    // without a buffer, and so invalid.
    explicit CBufferedInputStream(IBasicStream<unsigned char>* pSource, bool bBigEndian = false,
                                  uint64_t nBufferSize = kDefaultBufferSize);
    ~CBufferedInputStream() override;

    bool IsBigEndian() const noexcept { return m_bBigEndian; }
    // Whether the last fill found no more data.
    bool IsAtEnd() const noexcept { return m_bEnd; }
    // Forgets the buffered bytes but keeps the position: the next read fetches them again
    // from the source, whose data there may have changed and whose length is now
    // nSourceLength (-1 when unknown).
    void Discard(int64_t nSourceLength) noexcept;
    // The source grew (or shrank) to nSourceLength; the buffered bytes stay.
    void SetSourceLength(int64_t nSourceLength) noexcept { m_nLength = nSourceLength; }

    // The next byte (0 to 255), or -1 at the end of the data. Refills when the window is
    // used up.
    int GetByte()
    {
        if (m_pRead == m_pBuffer + m_nFilled) [[unlikely]] {
            if (!Fill())
                return -1;
        }
        return *m_pRead++;
    }
    // The next byte without consuming it, or -1 at the end of the data.
    int PeekByte()
    {
        if (m_pRead == m_pBuffer + m_nFilled) [[unlikely]] {
            if (!Fill())
                return -1;
        }
        return *m_pRead;
    }
    // Steps back over the nCount bytes last delivered. Inside the buffer this costs
    // nothing; further back it seeks. False when that is not possible.
    bool Unread(uint64_t nCount = 1);

    // The window of buffered bytes not yet delivered: [GetReadPointer, GetWindowEnd).
    unsigned char const* GetReadPointer() const noexcept { return m_pRead; }
    unsigned char const* GetWindowEnd() const noexcept { return m_pBuffer + m_nFilled; }
    uint64_t GetAvailable() const noexcept { return static_cast<uint64_t>(m_pBuffer + m_nFilled - m_pRead); }
    // Consumes the window up to p, which must lie inside [GetReadPointer, GetWindowEnd];
    // a pointer outside the window is clamped to it.
    void SetReadPointer(unsigned char const* p) noexcept
    {
        unsigned char const* pEnd = m_pBuffer + m_nFilled;
        if (p < m_pBuffer || p > pEnd)
            p = pEnd;
        m_pRead = m_pBuffer + (p - m_pBuffer);
    }
    // Consumes nCount bytes of the window, which must hold that many (GetAvailable): the
    // unchecked step of a reader that has looked at the bytes in place.
    void Consume(uint64_t nCount) noexcept { m_pRead += nCount; }
    // Puts new data into the window when it is used up (a window still holding bytes is
    // kept); false at the end of the data.
    bool Fill() { return IsObjectAddress(this) && (m_pRead != m_pBuffer + m_nFilled || OnFill()); }

    // The next two bytes as 0 to 65535 in the stream's byte order; -1 when the data
    // ends first (the bytes read are consumed) or through a missing stream.
    int32_t ReadShort();
    // The next four bytes in the stream's byte order; -1 (all bits set) when the data
    // ends first.
    int32_t ReadLong();
    // One line of 8-bit text ended by LF, CR or CR LF (not stored) or the end of the data;
    // at most nSize - 1 bytes are stored (the rest of the line is dropped) and a zero is
    // added. Returns the count stored; 0 for an empty line and at the end.
    int32_t OnReadLine(char* szBuffer, int32_t nSize);
    int32_t ReadLine(char* szBuffer, int32_t nSize) { return IsObjectAddress(this) ? OnReadLine(szBuffer, nSize) : 0; }

protected:
    bool OnIsValid() const override;
    bool OnIsSeekable() const override;
    // Count 0 and kSkipToEnd do nothing (Seek(-1) moves to the end).
    bool OnSkip(uint64_t nCount) override;
    bool OnReset() override;
    int64_t OnTell() const override;
    // -1 moves to the end of the data; a negative position otherwise fails. A position
    // past the end leaves the stream at the end with the end flag set and succeeds.
    bool OnSeek(int64_t nPosition) override;
    bool OnIsFile() const override;
    char const* OnGetFileName() const override;
    // Refills the buffer with the bytes that follow it; true when new data came.
    virtual bool OnFill();
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    // Logs "Writing to input stream." and writes nothing.
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

    // Reads forward from the current buffer until nTarget lies inside it; false when the
    // data ends first (the stream then stands at the end).
    bool ReadForwardTo(int64_t nTarget);

    unsigned char* m_pRead = nullptr;
    unsigned char* m_pBuffer = nullptr;
    uint64_t m_nCapacity = 0;
    uint64_t m_nFilled = 0;
    bool m_bEnd = false;
    bool m_bBigEndian = false;
};

// A buffered input stream over a memory stream whose window is the memory stream's
// current block: nothing is copied.
class CMemoryInputStream : public CBufferedInputStream {
public:
    explicit CMemoryInputStream(CMemoryStream* pStream, bool bBigEndian = false);
    ~CMemoryInputStream() override;

protected:
    bool OnIsValid() const override;
    bool OnFill() override;

    CMemoryStream* m_pMemoryStream = nullptr;
};

// Makes any source seekable by keeping every byte read from it in memory, in chunks of
// the source's preferred size. Each source byte is read exactly once, in order.
class CCachedInputStream : public IBasicStream<unsigned char>, public CObject {
public:
    explicit CCachedInputStream(IBasicStream<unsigned char>* pSource);
    CCachedInputStream(CCachedInputStream const&) = delete;
    CCachedInputStream& operator=(CCachedInputStream const&) = delete;
    ~CCachedInputStream() override;

    using CObject::IsValid;

    // Bytes fetched from the source so far.
    int64_t GetFetched() const noexcept { return m_nFetched; }

protected:
    bool OnIsValid() const override;
    int64_t OnGetLength() const override;
    bool OnIsSeekable() const override;
    bool OnReset() override;
    bool OnSkip(uint64_t nCount) override;
    int64_t OnTell() const override;
    // A seek exactly to (or past) the end of the data moves there and returns false.
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    bool OnIsFile() const override;
    char const* OnGetFileName() const override;

private:
    // Fetches chunks until nChunks exist; false when a chunk receives no byte.
    bool FetchChunks(uint64_t nChunks);
    bool FillChunk(uint64_t nIndex);

    unsigned char** m_ppChunks = nullptr;
    int64_t m_nFetched = 0;
    uint64_t m_nChunkSize = 0;
    uint64_t m_nChunkCount = 0;
    int64_t m_nPosition = 0;
    CObjectPtr<IBasicStream<unsigned char>> m_pSource;
    int64_t m_nLength = 0;
};

// Collects written bytes and hands them to its sink in buffers of the sink's preferred
// size, or of at least nMinCapacity bytes when that is larger (writers of large images,
// which would otherwise pay two system calls a sink buffer). The filter position is the
// sink offset of the first buffered byte (-1 until known: the first flush writes where the
// sink stands then). Whatever is buffered is written when the stream is destroyed.
class CBufferedOutputStream : public CFilter {
public:
    explicit CBufferedOutputStream(IBasicStream<unsigned char>* pSink, bool bBigEndian = false,
                                   uint64_t nMinCapacity = 0);
    ~CBufferedOutputStream() override;

    bool IsBigEndian() const noexcept { return m_bBigEndian; }

    // Writes the buffered bytes to the sink; true when they arrived or there were none.
    bool Flush() { return IsObjectAddress(this) && OnFlush(); }

    // Writes the low 8 bits; flushes first when the buffer is full. False when that
    // flush fails or the stream has no buffer.
    bool WriteChar(int c)
    {
        if (m_pWrite != m_pBufferEnd) [[likely]] {
            *m_pWrite++ = static_cast<unsigned char>(c);
            return true;
        }
        return WriteCharSlow(c);
    }
    bool PutByte(int c) { return WriteChar(c); }
    // 2, 4 or 8 bytes in the stream's byte order; false at a failed flush (the rest of
    // the value is not written).
    bool WriteShort(uint16_t nValue);
    bool WriteLong(uint32_t nValue);
    bool WriteInt64(int64_t nValue);

    // n bytes of text (a zero among them is written too): copied at once when the buffer
    // has room, as WriteChar would place them one by one otherwise.
    bool WriteText(char const* p, std::size_t n)
    {
        if (static_cast<std::size_t>(m_pBufferEnd - m_pWrite) >= n) [[likely]] {
            if (n != 0)
                std::memcpy(m_pWrite, p, n);
            m_pWrite += n;
            return true;
        }
        return WriteTextSlow(p, n);
    }

    // The bytes up to the terminating zero; true for a null or empty string.
    bool OnWriteString(char const* sz);
    bool WriteString(char const* sz) { return IsObjectAddress(this) && OnWriteString(sz); }
    // The string, then one line feed.
    bool OnWriteLine(char const* sz);
    bool WriteLine(char const* sz) { return IsObjectAddress(this) && OnWriteLine(sz); }
    // printf-like formatting written straight into the buffer: %c %d %i %x %X %e %E %f
    // %g %G %s %%, the "0" flag, width, precision, and backslash escapes interpreted at
    // run time. Always true.
    bool FormatString(char const* szTemplate, ...);
    bool OnFormatString(char const* szTemplate, va_list args);

    // The free room of the buffer: [GetWritePointer, GetWriteEnd). A codec may store
    // bytes there itself and then hand the new end to SetWritePointer.
    unsigned char* GetWritePointer() const noexcept { return m_pWrite; }
    unsigned char* GetWriteEnd() const noexcept { return m_pBufferEnd; }
    uint64_t GetRoom() const noexcept { return static_cast<uint64_t>(m_pBufferEnd - m_pWrite); }
    // Moves the write pointer forward to p inside [GetWritePointer, GetWriteEnd]; a
    // pointer outside is ignored.
    void SetWritePointer(unsigned char* p) noexcept
    {
        if (p >= m_pWrite && p <= m_pBufferEnd)
            m_pWrite = p;
    }
    // Makes room in the buffer, flushing when it is full; false when no room can be had.
    bool MakeRoom();

protected:
    bool OnIsValid() const override;
    bool OnIsSeekable() const override;
    int64_t OnGetLength() const override;
    bool OnSkip(uint64_t nCount) override;
    int64_t OnTell() const override;
    bool OnSeek(int64_t nPosition) override;
    bool OnIsFile() const override;
    char const* OnGetFileName() const override;
    // Logs "Reading from output stream." and reads nothing.
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    // Writes the buffered bytes to the sink at the buffer position.
    virtual bool OnFlush();

    // The flush of this class alone, also used by the destructor.
    bool FlushBuffer();
    // The sink offset of the first buffered byte, computed when still unknown.
    int64_t GetBufferBase() const;
    void RaiseHighWater() noexcept
    {
        uint64_t n = static_cast<uint64_t>(m_pWrite - m_pBuffer);
        if (n > m_nHighWater)
            m_nHighWater = n;
    }

    unsigned char* m_pWrite = nullptr;
    unsigned char* m_pBuffer = nullptr;
    uint64_t m_nCapacity = 0;
    uint64_t m_nHighWater = 0;
    bool m_bBigEndian = false;
    // m_pBuffer + m_nCapacity, so that the byte path compares one pointer.
    unsigned char* m_pBufferEnd = nullptr;

private:
    [[gnu::noinline]] bool WriteCharSlow(int c);
    [[gnu::noinline]] bool WriteTextSlow(char const* p, std::size_t n);
};

// Base of the byte-at-a-time decoders. The encoded bytes come from the buffered source
// (GetInput()->GetByte(), or the window directly); the decoder
//   - implements OnRead: returns 0 at once for a null buffer or a count of 0; decodes
//     while the end flag is clear and fewer than the asked bytes are produced; adds the
//     count produced to m_nPosition and returns it (0 only when nothing more comes);
//   - sets m_bEnd at its end-of-data marker, when the input is exhausted, or on
//     malformed data, which it reports to m_pErrorContext (ReportError) and then ends
//     with what was produced before the fault;
//   - when it keeps decoding state, overrides OnReset: resets that state, then calls
//     CBufferedDecodeFilter::OnReset;
//   - may override OnSynchronize (find the end without decoding) and
//     OnGetPreferredBufferSize (natural output blocks).
class CBufferedDecodeFilter : public CDecodeFilter {
public:
    // Builds a CBufferedInputStream (little-endian, 8192 requested) over a valid source.
    CBufferedDecodeFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext);
    ~CBufferedDecodeFilter() override;

    // The buffered source of encoded bytes; null when the source was not valid.
    CBufferedInputStream* GetInput() const noexcept { return m_pBufferedSource.get(); }

protected:
    bool OnIsValid() const override;
    bool OnSkip(uint64_t nCount) override;
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    // Decodes byte by byte to the end flag.
    bool OnSynchronize() override;

    // Reports an error with the code to the error context (logged when there is none)
    // and sets the end flag.
    void ReportDataError(uint32_t nCode);

    // For OnSynchronize of formats with an end marker: consumes the encoded input up to
    // and including the next byte b. False when the input ends first or is missing.
    bool SkipPastMarker(unsigned char b);

    CObjectPtr<CBufferedInputStream> m_pBufferedSource;
};

// Base of the byte-at-a-time encoders. The encoded bytes go to the buffered target
// (GetOutput()->PutByte(), or its window directly); the encoder
//   - implements OnWrite: encodes the bytes, adds the count accepted to m_nPosition and
//     returns it; keeps partial input in its own fields between calls;
//   - in its destructor writes what it still holds and the format's end marker into the
//     buffered target; the base destructor then releases the target, which writes its
//     remaining bytes to the underlying stream.
class CBufferedEncodeFilter : public CEncodeFilter {
public:
    // Builds a CBufferedOutputStream (little-endian) over a valid target.
    CBufferedEncodeFilter(IBasicStream<unsigned char>* pTarget, IErrorContext* pErrorContext);
    ~CBufferedEncodeFilter() override;

    // The buffered target of encoded bytes; null when the target was not valid.
    CBufferedOutputStream* GetOutput() const noexcept { return m_pBufferedTarget.get(); }

protected:
    bool OnIsValid() const override;
    uint64_t OnGetPreferredBufferSize() const override;

    CObjectPtr<CBufferedOutputStream> m_pBufferedTarget;
};

} // namespace RUV
