// A one-shot plain-HTTP client and the URL streams built on it: CURLStream::Create opens
// an "http:" URL by fetching it whole with one GET over a fresh TCP connection, and
// anything else as a file. No TLS, no redirects, no persistent connection.
#pragma once

#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>

namespace RUV {

class IErrorContext;

// Writes the Base64 form (standard alphabet, "=" padding) of the text's bytes and a zero
// into szOut, which must hold 4 * ceil(n / 3) + 1 bytes.
void base64encode(char const* szText, char* szOut);

class CHTTP {
public:
    enum TMethod : int32_t {
        eGet = 2,
        ePost = 4,
        ePut = 5,
    };

    // Credentials longer than this are refused by the authorization setters.
    static constexpr uint64_t kMaxCredentials = 192;

    CHTTP();
    CHTTP(CHTTP const&) = delete;
    CHTTP& operator=(CHTTP const&) = delete;
    ~CHTTP();

    // False for a null name or value, or for one holding a line break (it would split
    // the request).
    bool SetField(char const* szName, char const* szValue);
    bool RemoveField(char const* szName);
    char const* GetField(char const* szName) const;
    // "Basic " and the Base64 form of "user:password"; false when the credentials are
    // null or longer than kMaxCredentials.
    bool SetBasicAuthorization(char const* szCredentials);
    bool SetProxyAuthorization(char const* szCredentials);

    // Limit in seconds for opening each connection; negative (the default) leaves it to
    // the system.
    void SetConnectTimeout(int nSeconds) noexcept { m_nConnectTimeout = nSeconds; }
    // Everything the client does from this call on, connecting, sending and reading the
    // whole response, ends within nSeconds: later reads fail as time-outs do. Negative
    // (the default) sets no deadline.
    void SetDeadline(int nSeconds) noexcept;

    // Talks over this open connection from now on (Connect makes its own); null drops it.
    void SetConnection(IBasicStream<unsigned char>* pConnection);

    // Connects to the host, or through the proxy when one is named; nTimeout is the read
    // time-out in seconds, -1 for none. Whether a connection stands.
    bool Connect(char const* szHost, int nPort, char const* szProxyHost, int nProxyPort, int nTimeout);

    // The request header text; false for another method, a resource with a line break,
    // or a header that does not fit the buffer.
    bool GetRequestHeader(char const* szResource, TMethod method, uint64_t nContentLength, char* szBuffer,
                          uint64_t nSize);
    bool SendRequest(char const* szResource, TMethod method, IBasicStream<unsigned char>* pBody);
    bool SendRequest(char const* szResource, TMethod method, void const* pData, uint64_t nLength);
    // The body of the response as a new stream (count 0), or null. The status (may be
    // null) receives the code, 0 without a usable status line (also when the connection
    // failed or timed out before one came), 503 when the connection ended before it.
    // The thread's last error is empty with a body and when the response has none; it
    // holds the cause when the response is refused (0x80300022 for too many header lines
    // or interim answers, 0x80300044 for a chunk size that is too long or out of range)
    // or a read fails (the connection's error, ETIMEDOUT for a time-out or the deadline).
    // A body whose data simply ends early comes back as far as it was received.
    IBasicStream<unsigned char>* ReceiveResponse(int* pStatus);

private:
    bool SetAuthorization(char const* szField, char const* szCredentials);
    bool WriteToConnection(void const* pData, uint64_t nLength);
    // Milliseconds left before the deadline (0 when it has passed), -1 without one.
    int64_t TimeLeft() const noexcept;

    CObjectPtr<IBasicStream<unsigned char>> m_pConnection;
    CBasicMap m_fields;
    int m_nConnectTimeout = -1;
    // Of the steady clock, in milliseconds; -1 for none.
    int64_t m_nDeadline = -1;
};

class CURL {
public:
    explicit CURL(char const* szUrl);
    CURL(CURL const&) = delete;
    CURL& operator=(CURL const&) = delete;
    ~CURL();

    // "http://" host path, at most 255 characters; empty without a host.
    char const* GetUrl();
    static bool IsURL(unsigned short const* szText) noexcept;
    // Percent-decodes nLength bytes of szIn into szOut (at most nLength bytes, no
    // terminator); the count written.
    static uint64_t URLDecode(char* szOut, char const* szIn, uint64_t nLength);

    int GetPort() const noexcept { return m_nPort; }
    char const* GetHost() const noexcept { return m_szHost; }
    char const* GetPath() const noexcept { return m_szPath; }
    char const* GetUserInfo() const noexcept { return m_szUserInfo; }

private:
    int m_nPort = 80;
    char* m_szHost = nullptr;
    char* m_szPath = nullptr;
    char* m_szUserInfo = nullptr;
    char m_szUrl[256] = {};
};

class CURLStream {
public:
    // The process-wide limits of every fetch, in seconds: opening the connection, each
    // wait for data, and the whole fetch from connecting to the end of the body (a peer
    // trickling bytes cannot hold a caller longer). Negative means no limit.
    static constexpr int kDefaultConnectTimeout = 10;
    static constexpr int kDefaultReadTimeout = 30;
    static constexpr int kDefaultDeadline = 300;

    static void SetTimeouts(int nConnectSeconds, int nReadSeconds, int nDeadlineSeconds) noexcept;
    static void GetTimeouts(int& nConnectSeconds, int& nReadSeconds, int& nDeadlineSeconds) noexcept;

    // A new stream on the name (count 0). "http:" names are fetched; everything else is
    // opened as a file. Failures go to the error context and leave an invalid stream.
    static IBasicStream<unsigned char>* Create(char const* szName, IErrorContext* pErrorContext);
};

} // namespace RUV
