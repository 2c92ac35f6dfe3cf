// The chunked transfer coding of HTTP/1.1: chunks of a hexadecimal size line, that many
// bytes and a line end, closed by a chunk of size 0, optional trailer lines and an empty
// line.
//
// The decoder reads from a connection's input stream and leaves the outcome of every
// read in the thread's last error: an empty error on success, else the cause
// (0x80300044 for a malformed size line, 0x80300040 when the data ends early, or the
// connection's own error). After a failure it keeps its state; a further read tries
// again from there.
#pragma once

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvfilter.h>

#include <cstdint>

namespace RUV {

class CTCPInputStream;
class CTextOutputStream;

class CChunkedDecodeFilter : public CDecodeFilter {
public:
    // The error context is kept but not used: failures go to the last error.
    explicit CChunkedDecodeFilter(CTCPInputStream* pConnection, IErrorContext* pErrorContext = nullptr);
    // Logs "Data left on stream close." when the body was not read to its end. The
    // thread's last error is left as it was.
    ~CChunkedDecodeFilter() override;

protected:
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    // Reads and discards up to the end of the body.
    bool OnSynchronize() override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    // At most the rest of the current chunk; 0 at the end of the body, -1 on failure.
    int64_t OnRead2(unsigned char* pBuffer, uint64_t nCount) override;

private:
    // Reads one whole line: its first 127 bytes into szLine, the rest is dropped.
    // nStored receives the length of szLine, bCut whether more followed.
    bool ReadWholeLine(char* szLine, int& nStored, bool& bCut);

    CTCPInputStream* m_pConnection = nullptr;
    // Bytes left in the current chunk; kSizeLine when a size line comes next,
    // kClosingLine when the line end of a finished chunk is still to be read.
    int64_t m_nRemaining;
};

// Gathers written bytes into chunks of the chunk size and writes each full chunk to the
// target. The last, partial chunk, the final chunk "0" and the closing empty line are
// written when the encoder is released.
class CChunkedEncodeFilter : public CEncodeFilter {
public:
    // A chunk size of 0 is taken as 8192.
    CChunkedEncodeFilter(IBasicStream<unsigned char>* pTarget, unsigned long nChunkSize);
    ~CChunkedEncodeFilter() override;

    // Writes the bytes held as one chunk (nothing when none are held). The held bytes are
    // dropped whatever happens; true when the whole chunk was written.
    bool OnFlush();
    bool Flush() { return IsObjectAddress(this) && OnFlush(); }

protected:
    // 0 when a chunk cannot be written.
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    CTextOutputStream* Text() const noexcept;

    CBuffer<unsigned char, false, 8> m_chunk;
    uint64_t m_nCount = 0;
};

} // namespace RUV
