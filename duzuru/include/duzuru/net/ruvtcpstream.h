// The input stream of a network connection: a pass-through with a read buffer of its own
// and a line reader for protocol lines. The connection is its source; a connection class
// of the network client stands there, and any other byte stream may stand in for it.
//
// Failures leave their cause in the thread's last error: the connection's own error when
// a read of it fails, 0x80300040 when a line is cut by the end of the data.
#pragma once

#include <duzuru/core/ruvfilter.h>

#include <cstdint>

namespace RUV {

class CTCPInputStream : public CDelegateFilter {
public:
    static constexpr uint64_t kBufferSize = 4096;

    explicit CTCPInputStream(IBasicStream<unsigned char>* pConnection, char const* szName = nullptr);
    ~CTCPInputStream() override;

    // One line up to CR LF, which is consumed and not stored; any other CR and every
    // lone LF are stored like other bytes. At most nSize - 1 bytes are stored (the rest of
    // the line stays for the next call), then a zero byte. False when the connection
    // fails or ends before the line is complete, or for no buffer.
    bool ReadLine(char* szBuffer, int nSize);

    // Bytes received and not yet delivered.
    uint64_t GetBuffered() const noexcept { return m_nEnd - m_nNext; }

protected:
    // A connection is read forward only.
    bool OnIsSeekable() const override;
    // Resets the connection and drops the buffered bytes.
    bool OnReset() override;
    // Reads forward and discards; kSkipToEnd reads to the end of the data.
    bool OnSkip(uint64_t nCount) override;
    // Forward only, by reading; false for a position behind the current one.
    bool OnSeek(int64_t nPosition) override;
    // Reads until nCount bytes have come or the data ends; 0 when a receive failed.
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    // Serves the buffer, refilling it with one receive when it is used up (a read of at
    // least kBufferSize bytes then receives into the caller's buffer directly); -1 when
    // the receive fails.
    int64_t OnRead2(unsigned char* pBuffer, uint64_t nCount) override;
    // Refused with a log line: requests are written to the connection itself. The last
    // error is left as it is.
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    // A connection cannot be duplicated.
    IBasicStream<unsigned char>* OnDuplicate() override;

    // One receive of at most nCount bytes from the connection: the count, 0 at the end of
    // the data, -1 on failure with the cause in the thread's last error.
    virtual int64_t OnReceive(unsigned char* pBuffer, uint64_t nCount);

private:
    // 1 when bytes are buffered, 0 at the end of the data, -1 on failure.
    int Refill();
    // The next byte, or -1 with the thread's last error set (0x80300040 at the end).
    int NextByte();

    unsigned char m_buffer[kBufferSize];
    uint64_t m_nNext = 0;
    uint64_t m_nEnd = 0;
};

} // namespace RUV
