// The kept-alive HTTP/1.1 client of the online features: one connection to one origin,
// directly or through a proxy (plain absolute-form requests, CONNECT tunnel for https),
// fetching by URI with redirects, and byte-range streams over large remote resources.
#pragma once

#include <duzuru/core/ruvbitstring.h>
#include <duzuru/core/ruvfilter.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/core/ruvuri.h>

#include <cstdint>

namespace RUV {

class CSslContext;
class INetworkStream;
class CTCPInputStream;
class CHttpRequest;
class CHttpResponse;

// A plain value object used by one thread at a time. Init, Request and GET leave their
// outcome as the thread's last error (an empty error on success).
class CHttpPersistentConnection {
public:
    CHttpPersistentConnection(CUri const* pProxy, int nTimeout);
    // The whole state with new references to the TLS context, the stream and the reader;
    // used to hand an open connection on to a range-request stream.
    CHttpPersistentConnection(CHttpPersistentConnection const& other);
    CHttpPersistentConnection& operator=(CHttpPersistentConnection const&) = delete;
    // Releases without Close(): the streams close themselves with their last reference.
    ~CHttpPersistentConnection();

    bool SetProxy(CUri const* pProxy);
    void SetOrigin(CUriAuthority const& origin);
    void SetSsl(bool bSsl);
    void SetSslContext(CSslContext* pContext);
    void SetReadTimeout(int nSeconds);
    // Limit in seconds for opening each TCP connection; negative (the default) leaves
    // it to the system.
    void SetConnectTimeout(int nSeconds) noexcept { m_nConnectTimeout = nSeconds; }
    int GetConnectTimeout() const noexcept { return m_nConnectTimeout; }
    void SetAcceptCompression(bool bAccept) noexcept { m_bAcceptCompression = bAccept; }
    void SetMaxRedirects(int nMax) noexcept { m_nMaxRedirects = nMax; }
    int GetMaxRedirects() const noexcept { return m_nMaxRedirects; }
    int GetReadTimeout() const noexcept { return m_nReadTimeout; }
    bool IsProxyInUse() const noexcept { return m_bProxy; }
    CSslContext* GetSslContext() const noexcept { return m_pSslContext.get(); }
    // The open connection, or null.
    INetworkStream* GetStream() const noexcept { return m_pStream.get(); }

    bool Init();
    bool TestConnection(CUriAuthority const& origin, bool bSsl);
    // Sends one request and parses its response; follows no redirects. The request's
    // target is left in the form that was sent.
    bool Request(CHttpRequest& request, CHttpResponse& response);
    // Fetches a resource following redirects: the response's body stream, the filled and
    // rewound output stream, or a range-request stream over it; empty on failure. A block
    // size of -1 never uses range requests.
    CObjectPtr<IBasicStream<unsigned char>> GET(CUri const& uri, CStringMap<char*> const* pFields,
                                                CObjectPtr<IBasicStream<unsigned char>> pOutput,
                                                long long nBlockSize);

    bool CloseConnection();
    bool DropConnection(bool bClose);

private:
    bool OpenTunnel();
    bool WrapInTls(char const* szHost);

    int m_nReadTimeout;
    int m_nConnectTimeout = -1;
    bool m_bAcceptCompression = false;
    int m_nMaxRedirects = 10;
    bool m_bProxy = false;
    CObjectPtr<CSslContext> m_pSslContext;
    CUriAuthority m_origin;
    CUriAuthority m_hostAuthority;
    CBasicString<char> m_authorization;
    bool m_bSsl = false;
    CUriAuthority m_proxyAuthority;
    CBasicString<char> m_proxyAuthorization;
    bool m_bProxySsl = false;
    CObjectPtr<INetworkStream> m_pStream;
    CObjectPtr<CTCPInputStream> m_pReader;
    // The body of the last response read from the connection: while the caller has not
    // read it to its end the connection is not clean, even before its bytes arrived.
    CObjectPtr<IBasicStream<unsigned char>> m_pLastBody;
};

// A read-only seekable stream over a remote resource that loads it block by block with
// byte-range requests into a cache stream (readable, writable, seekable) and reads from
// there. Blocks once loaded are never requested again; the connection is closed when
// the whole resource is cached.
class CHttpRangeRequestStream : public CFilter {
public:
    CHttpRangeRequestStream(CHttpPersistentConnection const& connection, CUri const& uri, long long nLength,
                            CObjectPtr<IBasicStream<unsigned char>> const& pCache, long long nBlockSize,
                            CStringMap<char*> const* pFields);
    ~CHttpRangeRequestStream() override;

    uint64_t GetLoadedCount() const noexcept { return m_nLoaded; }
    uint64_t GetBlockCount() const noexcept { return m_blocks.GetLength(); }
    bool IsBlockLoaded(uint64_t nIndex) const noexcept { return nIndex < m_blocks.GetLength() && m_blocks.Get(nIndex); }
    CHttpPersistentConnection& GetConnection() noexcept { return m_connection; }

protected:
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    int64_t OnRead2(unsigned char* pBuffer, uint64_t nCount) override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    bool LoadBlock(uint64_t nIndex);
    int64_t ReadCached(unsigned char* pBuffer, uint64_t nCount);

    CHttpPersistentConnection m_connection;
    CUri m_uri;
    CStringMap<char*> m_fields;
    int64_t m_nBlockSize;
    CBitString m_blocks;
    uint64_t m_nLoaded = 0;
};

} // namespace RUV
