// The network client's connections: the connection-stream interface shared by TCP and
// TLS streams, the TCP stream with its read time-out, the listener, a connected local
// pair and a wake-up event. Sockets, addresses and readiness sets are in ruvsocket.h,
// URIs in ruvuri.h, the read-ahead line reader over a connection in ruvtcpstream.h.
//
// Outcomes go to the calling thread's last error (an empty error on success, else the
// system's error number as a CErrnoError); failures are logged on "duzuru" at level
// error with the connection id (the descriptor) in brackets. A system error EAGAIN is
// never logged by reads, the listener or the event.
#pragma once

#include <duzuru/core/ruvobject.h>
#include <duzuru/net/ruvsocket.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/net/ruvtcpstream.h>
#include <duzuru/core/ruvuri.h>

#include <cstdint>

namespace RUV {

// What a connection stream offers beyond a byte stream, so that HTTP code runs the same
// over plain TCP and over TLS.
class INetworkStream : public virtual IBasicStream<unsigned char> {
public:
    // The limit for each later read, in seconds; negative means none.
    virtual void SetReadTimeout(int nSeconds) = 0;
    // The number that names the connection in log lines.
    virtual int GetConnectionId() const = 0;
    // Whether the connection can take a new request: nothing waits to be read on it.
    virtual bool IsCleanForWriteWithFollowingRead() = 0;
    virtual bool Close() = 0;
    // Whether a read has met the end of the stream.
    virtual bool IsEOS() const = 0;

protected:
    INetworkStream() = default;
    ~INetworkStream() override = default;
};

// A connected TCP socket as a byte stream. Reads wait at most the read time-out; writes
// never raise SIGPIPE. Not seekable, no length, no position.
class CTCPStream : public CTcpBase, public INetworkStream {
public:
    // Creates a socket and connects it to the address (blocking: the system's connect
    // time-out applies, the read time-out does not). On failure the stream is invalid
    // and the last error holds the system's error.
    CTCPStream(CTcpAddress const& address, int nReadTimeout);
    // The same, but the connect waits at most nConnectTimeout seconds (negative: the
    // system's own limit); a connection not made in time fails with ETIMEDOUT.
    CTCPStream(CTcpAddress const& address, int nReadTimeout, int nConnectTimeout);
    // Adopts an already connected socket; no system call.
    CTCPStream(int nDescriptor, int nReadTimeout) noexcept;
    ~CTCPStream() override;

    using CObject::IsValid;

    // Waits until input is readable: poll's result (0 when the time ran out, negative
    // on failure).
    int SelectRead(int nSeconds);
    // Looks at one byte without taking it: true when the peer has closed or the probe
    // failed (last error set), false when a byte waits. Blocks on a blocking socket.
    bool PeekEOS();
    // The peer's address.
    bool GetRemoteAddress(CTcpAddress& address) const;

    void SetReadTimeout(int nSeconds) override { m_nReadTimeout = nSeconds; }
    int GetReadTimeout() const noexcept { return m_nReadTimeout; }
    // Every later read also ends, failing as a time-out does, once nMilliseconds have
    // passed from this call; negative lifts the deadline. The overall limit of a request,
    // so that a peer trickling bytes cannot hold a reader however short each wait is.
    void SetDeadline(int64_t nMilliseconds) noexcept;
    bool HasDeadline() const noexcept { return m_nDeadline != kNoDeadline; }
    int GetConnectionId() const override { return m_nSocket; }
    // True only when the socket is writable and neither data, the peer's end of stream
    // nor an error waits on it. Answers at once.
    bool IsCleanForWriteWithFollowingRead() override;
    bool Close() override { return CTcpBase::Close(); }
    bool IsEOS() const override { return m_bEOS; }

    // Two streams connected to each other over the loopback interface. False, with the
    // last error set, when that cannot be done; a pointer whose end failed is emptied.
    static bool CreatePair(CObjectPtr<CTCPStream>& first, CObjectPtr<CTCPStream>& second);

protected:
    // Connected, socket layer available and a descriptor.
    bool OnIsValid() const override;
    int64_t OnGetLength() const override { return -1; }
    bool OnIsSeekable() const override { return false; }
    bool OnReset() override { return false; }
    bool OnSkip(uint64_t) override { return false; }
    int64_t OnTell() const override { return -1; }
    bool OnSeek(int64_t) override { return false; }
    uint64_t OnGetPreferredBufferSize() const override { return 8192; }
    // OnRead2 with a failure turned into 0.
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    // One recv: the count, 0 at the end of the stream, -1 on failure or time-out (error
    // number 110; the connection stays usable).
    int64_t OnRead2(unsigned char* pBuffer, uint64_t nCount) override;
    // One send: the count sent, possibly less than asked; 0 on failure.
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

    static constexpr int64_t kNoDeadline = INT64_MAX;

    // The wait for input before a receive: the poll time-out in milliseconds (-1 none),
    // or -2 when the deadline has passed already.
    int ReadWait() const noexcept;

    bool m_bConnected = false;
    bool m_bEOS = false;
    int32_t m_nReadTimeout;
    // Of the steady clock, in milliseconds; kNoDeadline for none.
    int64_t m_nDeadline = kNoDeadline;
};

// A listening socket that accepts connections as TCP streams.
class CTcpListener : public CTcpBase {
public:
    // Binds to the address and listens. An IPv6 listener also accepts IPv4 connections
    // where the system allows it. On failure it is invalid with the last error set.
    CTcpListener(CTcpAddress const& address, int nBacklog);
    ~CTcpListener() override;

    // Waits for the next connection and answers a new stream over it (no read time-out,
    // count 0: the caller's first reference owns it), or null with the last error set.
    // The peer's address is written to the argument.
    CTCPStream* Accept(CTcpAddress& peer);

protected:
    // Listening and not closed since.
    bool OnIsValid() const override;

    bool m_bListening = false;
};

// A wake-up signal whose reading end can sit in a readiness set beside real connections.
// Signal touches only the writing end, Wait, Reset and GetID only the reading end.
class CTcpEvent {
public:
    // Makes the connected pair; its reading end does not block.
    CTcpEvent();
    CTcpEvent(CTcpEvent const&) = delete;
    CTcpEvent& operator=(CTcpEvent const&) = delete;
    ~CTcpEvent();

    // Writes one byte to the writing end.
    bool Signal();
    // Waits without limit until the reading end has input.
    bool Wait();
    // Drains the reading end: true when nothing more waits, false when the writing end
    // has been closed (or the pair was never made).
    bool Reset();
    // The reading end's descriptor, -1 when the pair was not made.
    int GetID() const noexcept;

    // The reading end, for CTcpSelect::Add; a socket without descriptor when the pair was
    // not made.
    operator CTcpBase const&() const noexcept;

    CTCPStream* GetWritingEnd() const noexcept { return m_pWriter.get(); }
    CTCPStream* GetReadingEnd() const noexcept { return m_pReader.get(); }

private:
    CObjectPtr<CTCPStream> m_pWriter;
    CObjectPtr<CTCPStream> m_pReader;
};

} // namespace RUV
