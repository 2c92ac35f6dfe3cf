#include <duzuru/net/ruvhttpconnection.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/net/ruvhttp.h>
#include <duzuru/net/ruvhttpclient.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/net/ruvsocket.h>
#include <duzuru/net/ruvssl.h>
#include <duzuru/net/ruvtcp.h>
#include <duzuru/net/ruvtcpstream.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace RUV {

namespace {

constexpr TPDFErrorCode kHttpStatus = 0x80300020u;
constexpr TPDFErrorCode kMessageFormat = 0x80300022u;
constexpr TPDFErrorCode kTooManyRedirections = 0x80300023u;

char const* Text(CBasicString<char> const& text) noexcept
{
    char const* p = text.data();
    return p ? p : "";
}

bool SameText(CBasicString<char> const& a, CBasicString<char> const& b) noexcept
{
    return std::strcmp(Text(a), Text(b)) == 0;
}

// "Basic " and the Base64 form of the user information as the URI holds it; no length
// limit, so long credentials are never cut.
CBasicString<char> BasicValue(CBasicString<char> const& userInfo)
{
    CBasicString<char> value;
    if (userInfo.empty())
        return value;
    uint64_t const n = userInfo.size();
    if (n > UINT64_MAX / 2)
        ThrowMemoryAllocateError();
    std::vector<char> buffer;
    try {
        buffer.resize(6 + (n + 2) / 3 * 4 + 1);
    } catch (...) {
        ThrowMemoryAllocateError();
    }
    std::memcpy(buffer.data(), "Basic ", 6);
    base64encode(Text(userInfo), buffer.data() + 6);
    value = buffer.data();
    return value;
}

bool IsScheme(CUri const& uri, char const* szScheme) noexcept
{
    return uri.HasScheme() && strcasecmp(Text(*uri.m_scheme), szScheme) == 0;
}

int EffectivePort(CUri const& uri) noexcept
{
    if (uri.m_authority && uri.m_authority->m_port != 0)
        return uri.m_authority->m_port;
    return IsScheme(uri, "https") ? 443 : IsScheme(uri, "http") ? 80 : 0;
}

// Scheme, host and port (defaults filled in) all equal.
bool SameOrigin(CUri const& a, CUri const& b) noexcept
{
    if (!a.HasScheme() || !b.HasScheme() || !a.HasAuthority() || !b.HasAuthority())
        return false;
    return strcasecmp(Text(*a.m_scheme), Text(*b.m_scheme)) == 0 &&
           strcasecmp(Text(a.m_authority->m_host), Text(b.m_authority->m_host)) == 0 &&
           EffectivePort(a) == EffectivePort(b);
}

void ReportStatus(CLastErrorSetter& setter, CUri const& uri, long long nStatus)
{
    CBasicString<char> const url = uri.GetTextWithoutUserInfo();
    setter.Set(new CError(kHttpStatus, "url", Text(url), "code", nStatus));
}

void SetFields(CHttpRequest& request, CStringMap<char*> const* pFields)
{
    if (!pFields)
        return;
    for (int i = pFields->GetBegin(); i != pFields->GetEnd(); i = pFields->GetNext(i)) {
        char const* szName = pFields->GetKey(i);
        char const* szValue = pFields->GetValue(i);
        if (szName)
            request.SetHeaderField(szName, szValue ? szValue : "");
    }
}

// True while a response body has bytes the caller has not read.
bool BodyPending(IBasicStream<unsigned char>* pBody)
{
    if (!pBody)
        return false;
    if (auto* pDecode = dynamic_cast<CDecodeFilter*>(pBody))
        return !pDecode->IsAtEnd();
    int64_t const nLength = pBody->GetLength();
    return nLength >= 0 && pBody->Tell() < nLength;
}

// Reads what is left of a redirect's or a refusal's (usually short) body so that the
// connection stays usable; a long one costs the connection instead.
void DiscardBody(CHttpPersistentConnection& connection, CHttpResponse const& response)
{
    IBasicStream<unsigned char>* pBody = response.GetBody();
    if (!pBody || !connection.GetStream())
        return;
    unsigned char buffer[4096];
    uint64_t nTotal = 0;
    while (nTotal < 65536) {
        int64_t const n = pBody->Read2(buffer, sizeof buffer);
        if (n <= 0)
            break;
        nTotal += static_cast<uint64_t>(n);
    }
    if (BodyPending(pBody))
        connection.DropConnection(false);
}

} // namespace

// Judges a response for GET: 0 accept, 1 redirect (the URI holds the new location),
// 2 failure.
static int checkStatus(CHttpResponse const& response, CUri& current)
{
    CLastErrorSetter setter;
    unsigned const nStatus = response.GetStatus();
    if (nStatus == 200)
        return 0;
    if (nStatus > 200 && nStatus <= 299) {
        RUV_LOG_INFO("Unexpected response status {:d}, interpreting as 200.", nStatus);
        return 0;
    }
    if (nStatus == 301 || nStatus == 302 || nStatus == 303 || nStatus == 307 || nStatus == 308) {
        char const* szLocation = response.GetHeaderField("Location");
        if (szLocation) {
            CUri location(szLocation);
            CBasicString<char> const shown = location.GetTextWithoutUserInfo();
            RUV_LOG_INFO("Redirected to: {}", Text(shown));
            location.ResolveAgainstBase(current);
            // The caller's credentials follow a redirect only within the same origin.
            if (current.m_authority && !current.m_authority->m_userInfo.empty() && location.m_authority &&
                location.m_authority->m_userInfo.empty() &&
                SameText(location.m_authority->m_host, current.m_authority->m_host) &&
                SameOrigin(location, current)) {
                location.m_authority->m_userInfo = current.m_authority->m_userInfo;
                location.m_authority->Generate();
                location.Generate();
            }
            current = location;
            return 1;
        }
        RUV_LOG_ERROR("Redirection without 'Location' header field.");
    }
    ReportStatus(setter, current, nStatus);
    return 2;
}

// ---------------------------------------------------------------------------
// CHttpPersistentConnection

CHttpPersistentConnection::CHttpPersistentConnection(CUri const* pProxy, int nTimeout) : m_nReadTimeout(nTimeout)
{
    SetProxy(pProxy);
}

CHttpPersistentConnection::CHttpPersistentConnection(CHttpPersistentConnection const& other)
    : m_nReadTimeout(other.m_nReadTimeout),
      m_nConnectTimeout(other.m_nConnectTimeout),
      m_bAcceptCompression(other.m_bAcceptCompression),
      m_nMaxRedirects(other.m_nMaxRedirects),
      m_bProxy(other.m_bProxy),
      m_pSslContext(other.m_pSslContext),
      m_origin(other.m_origin),
      m_hostAuthority(other.m_hostAuthority),
      m_authorization(other.m_authorization),
      m_bSsl(other.m_bSsl),
      m_proxyAuthority(other.m_proxyAuthority),
      m_proxyAuthorization(other.m_proxyAuthorization),
      m_bProxySsl(other.m_bProxySsl),
      m_pStream(other.m_pStream),
      m_pReader(other.m_pReader),
      m_pLastBody(other.m_pLastBody)
{
}

CHttpPersistentConnection::~CHttpPersistentConnection()
{
    m_pLastBody = nullptr;
    m_pReader = nullptr;
    m_pStream = nullptr;
    m_pSslContext = nullptr;
}

bool CHttpPersistentConnection::SetProxy(CUri const* pProxy)
{
    if (!pProxy) {
        if (!m_bProxy)
            return true;
        DropConnection(true);
        m_bProxy = false;
        m_bProxySsl = false;
        m_proxyAuthority = CUriAuthority();
        m_proxyAuthorization = "";
        return true;
    }
    if (pProxy->m_authority && m_bProxy && SameText(m_proxyAuthority.m_text, pProxy->m_authority->m_text))
        return true;
    DropConnection(true);
    bool bSsl = false;
    if (IsScheme(*pProxy, "https")) {
        bSsl = true;
    } else if (!IsScheme(*pProxy, "http")) {
        RUV_LOG_ERROR("Invalid Proxy URL scheme '{}:'", pProxy->HasScheme() ? Text(*pProxy->m_scheme) : "");
        return false;
    }
    m_bProxySsl = bSsl;
    m_bProxy = true;
    m_proxyAuthority = pProxy->m_authority ? *pProxy->m_authority : CUriAuthority();
    m_proxyAuthorization = "";
    if (!m_proxyAuthority.m_userInfo.empty()) {
        m_proxyAuthorization = BasicValue(m_proxyAuthority.m_userInfo);
        m_proxyAuthority.m_userInfo = "";
        m_proxyAuthority.Generate();
    }
    return true;
}

void CHttpPersistentConnection::SetOrigin(CUriAuthority const& origin)
{
    if (SameText(origin.m_text, m_origin.m_text))
        return;
    if (!SameText(origin.m_host, m_origin.m_host) || origin.m_port != m_origin.m_port)
        DropConnection(true);
    m_origin = origin;
    m_hostAuthority = origin;
    m_hostAuthority.m_userInfo = "";
    m_hostAuthority.Generate();
    m_authorization = BasicValue(origin.m_userInfo);
}

void CHttpPersistentConnection::SetSsl(bool bSsl)
{
    if (bSsl == m_bSsl)
        return;
    DropConnection(true);
    m_bSsl = bSsl;
}

void CHttpPersistentConnection::SetSslContext(CSslContext* pContext)
{
    DropConnection(true);
    m_pSslContext = pContext;
}

void CHttpPersistentConnection::SetReadTimeout(int nSeconds)
{
    m_nReadTimeout = nSeconds;
    if (m_pStream)
        m_pStream->SetReadTimeout(nSeconds);
}

bool CHttpPersistentConnection::CloseConnection()
{
    return DropConnection(true);
}

bool CHttpPersistentConnection::DropConnection(bool bClose)
{
    m_pLastBody = nullptr;
    m_pReader = nullptr;
    bool bResult = true;
    if (m_pStream && bClose)
        bResult = m_pStream->Close();
    m_pStream = nullptr;
    return bResult;
}

// Puts a TLS client over the open stream. The host goes to the filter also when it is an
// IP address: the filter sends no server name then but checks the certificate's IP
// addresses, so an IP origin is verified as strictly as a named one.
bool CHttpPersistentConnection::WrapInTls(char const* szHost)
{
    CObjectPtr<CSslFilter> pFilter = new CSslFilter(m_pSslContext.get(), m_pStream.get(), eSslModeClient,
                                                    szHost && *szHost ? szHost : nullptr);
    if (!pFilter->IsValid()) {
        m_pReader = nullptr;
        m_pStream = nullptr;
        return false;
    }
    m_pStream = pFilter.get();
    m_pReader = new CTCPInputStream(m_pStream.get());
    return true;
}

bool CHttpPersistentConnection::OpenTunnel()
{
    CUriAuthority target = m_hostAuthority;
    if (target.m_port == 0) {
        target.m_port = 443;
        target.Generate();
    }
    CUri tunnel("https", Text(target.m_text), "", nullptr, nullptr);
    CHttpRequest request(CHttpRequest::eConnect, tunnel);
    request.SetHeaderField("Host", Text(m_hostAuthority.m_text));
    if (!m_proxyAuthorization.empty())
        request.SetHeaderField("Proxy-Authorization", Text(m_proxyAuthorization));
    CHttpResponse response;
    if (!request.Generate(m_pStream.get(), true) || !response.Parse(m_pReader.get(), false)) {
        DropConnection(false);
        return false;
    }
    unsigned const nStatus = response.GetStatus();
    if (nStatus < 200 || nStatus > 299) {
        DropConnection(false);
        CBasicString<char> const url = tunnel.GetTextWithoutUserInfo();
        IError::s_lastError.Replace(new CError(kHttpStatus, "url", Text(url), "code", static_cast<long long>(nStatus)));
        return false;
    }
    m_pReader = nullptr;
    return WrapInTls(Text(m_origin.m_host));
}

bool CHttpPersistentConnection::Init()
{
    CLastErrorSetter setter;
    if ((m_bSsl || m_bProxySsl) && !m_pSslContext)
        m_pSslContext = new CSslContext(eSslModeClient);

    if (m_pStream) {
        // Bytes still waiting in the reader (an unread body) make the connection as
        // dirty as bytes waiting on the socket.
        if (IsValidObject(m_pStream.get()) && m_pStream->IsCleanForWriteWithFollowingRead() &&
            (!m_pReader || m_pReader->GetBuffered() == 0) && !BodyPending(m_pLastBody.get()))
            return true;
        RUV_LOG_INFO("Dropping invalid, closed or dirty connection.");
        DropConnection(false);
    }

    CUriAuthority const& endpoint = m_bProxy ? m_proxyAuthority : m_origin;
    bool const bEndpointSsl = m_bProxy ? m_bProxySsl : m_bSsl;
    int const nPort = endpoint.m_port != 0 ? endpoint.m_port : bEndpointSsl ? 443 : 80;

    CTcpAddressResolver resolver(Text(endpoint.m_host), nPort, CTcpAddress::eFamilyUnspecified);
    if (!resolver.IsValid()) {
        setter.Propagate();
        return false;
    }
    CObjectPtr<CTCPStream> pTcp;
    for (bool bMore = resolver.Reset(); bMore; bMore = resolver.FindNext()) {
        CTcpAddress address = resolver.GetAddress();
        address.SetPort(nPort);
        pTcp = new CTCPStream(address, m_nReadTimeout, m_nConnectTimeout);
        if (pTcp->IsValid())
            break;
        setter.Propagate();
        pTcp = nullptr;
    }
    if (!pTcp) {
        if (!setter.m_pError)
            setter.Propagate();
        return false;
    }
    setter.Set(nullptr);
    m_pStream = pTcp.get();

    if (m_bProxy && m_bProxySsl && !WrapInTls(Text(m_proxyAuthority.m_host))) {
        setter.Propagate();
        return false;
    }
    m_pReader = new CTCPInputStream(m_pStream.get());

    if (!m_bProxy) {
        if (m_bSsl && !WrapInTls(Text(m_origin.m_host))) {
            setter.Propagate();
            return false;
        }
        return true;
    }
    if (!m_bSsl)
        return true;
    if (!OpenTunnel()) {
        setter.Propagate();
        return false;
    }
    return true;
}

bool CHttpPersistentConnection::TestConnection(CUriAuthority const& origin, bool bSsl)
{
    SetOrigin(origin);
    if (bSsl != m_bSsl) {
        DropConnection(true);
        m_bSsl = bSsl;
    }
    return Init();
}

bool CHttpPersistentConnection::Request(CHttpRequest& request, CHttpResponse& response)
{
    CLastErrorSetter setter;
    CUri uri = request.GetTarget();
    if (!uri.HasScheme()) {
        RUV_LOG_ERROR("URL does not include scheme, connection cannot be established.");
        return false;
    }
    if (IsScheme(uri, "http")) {
        if (m_bSsl) {
            DropConnection(true);
            m_bSsl = false;
        }
    } else if (IsScheme(uri, "https")) {
        if (!m_bSsl) {
            DropConnection(true);
            m_bSsl = true;
        }
    } else {
        RUV_LOG_ERROR("URL scheme {} is not supported.", Text(*uri.m_scheme));
        return false;
    }
    if (!uri.HasAuthority()) {
        RUV_LOG_ERROR("URL does not include authority, connection cannot be established.");
        return false;
    }
    // A line break would let the target or the Host value inject header lines.
    if (uri.ContainsLineBreak()) {
        RUV_LOG_ERROR("URL contains a line break, request refused.");
        setter = kMessageFormat;
        return false;
    }
    SetOrigin(*uri.m_authority);
    if (!m_bProxy || m_bSsl) {
        uri.m_scheme.reset();
        uri.m_authority.reset();
    } else {
        // Absolute form for the proxy, without the credentials: they go in
        // "Authorization" only.
        uri.m_authority = m_hostAuthority;
    }
    uri.Generate();

    if (!Init()) {
        setter.Propagate();
        return false;
    }

    request.SetTarget(uri);
    request.SetHeaderField("Host", Text(m_hostAuthority.m_text));
    if (!m_authorization.empty())
        request.SetHeaderField("Authorization", Text(m_authorization));
    // Every request the proxy itself reads carries its credentials; requests inside a
    // tunnel are the origin's and never do.
    if (m_bProxy && !m_bSsl && !m_proxyAuthorization.empty())
        request.SetHeaderField("Proxy-Authorization", Text(m_proxyAuthorization));
    if (m_bAcceptCompression)
        request.SetAcceptsDeflate(true);

    if (!request.Generate(m_pStream.get(), true)) {
        setter.Propagate();
        DropConnection(false);
        return false;
    }
    if (!response.Parse(m_pReader.get(), request.GetMethod() != CHttpRequest::eHead)) {
        setter.Propagate();
        DropConnection(false);
        return false;
    }
    m_pLastBody = response.GetBody();
    if (response.GetCloseConnection())
        DropConnection(false);
    return true;
}

CObjectPtr<IBasicStream<unsigned char>> CHttpPersistentConnection::GET(CUri const& uri,
                                                                       CStringMap<char*> const* pFields,
                                                                       CObjectPtr<IBasicStream<unsigned char>> pOutput,
                                                                       long long nBlockSize)
{
    CLastErrorSetter setter;
    CUri current = uri;
    if (m_nMaxRedirects < 0) {
        RUV_LOG_ERROR("Too many redirections");
        setter = kTooManyRedirections;
        return {};
    }
    bool const bRanges = pOutput && nBlockSize > 0;
    long long const nThreshold = bRanges ? (nBlockSize > LLONG_MAX / 5 ? LLONG_MAX : nBlockSize * 5) : 0;
    int nRedirects = 0;
    // Set once a redirect left the caller's origin: from then on neither the caller's
    // user information nor the caller's extra fields go out.
    bool bForeign = false;

    for (;;) {
        CHttpRequest request(CHttpRequest::eGet, current);
        request.SetVersion(1100);
        CStringMap<char*> const* pPassFields = bForeign ? nullptr : pFields;
        SetFields(request, pPassFields);
        CUri const previous = current;
        int nOutcome = 0;
        bool bUseRanges = false;
        long long nLength = -1;

        if (bRanges && std::strncmp(current.GetText(), "blob:", 5) != 0) {
            request.SetMethod(CHttpRequest::eHead);
            CHttpResponse response;
            if (!Request(request, response)) {
                setter.Propagate();
                return {};
            }
            nOutcome = checkStatus(response, current);
            if (nOutcome == 2) {
                setter.Propagate();
                return {};
            }
            if (nOutcome == 0) {
                char const* szLength = response.GetHeaderField("Content-Length");
                if (szLength && std::sscanf(szLength, "%lld", &nLength) != 1) {
                    RUV_LOG_ERROR("Invalid content length value '{}'.", szLength);
                    setter = kMessageFormat;
                    return {};
                }
                char const* szRanges = response.GetHeaderField("Accept-Ranges");
                if (!szLength || nLength == -1) {
                    RUV_LOG_INFO("Not using range requests if content length is unknown (No 'Content-Length' "
                                 "header field received).");
                } else if (nLength < nThreshold) {
                    RUV_LOG_INFO("Not using range requests for small files.");
                } else if (szRanges && std::strstr(szRanges, "bytes")) {
                    bUseRanges = true;
                } else if (szRanges) {
                    RUV_LOG_INFO("Server presumably does not support byte-range requests ('Accept-Ranges' header "
                                 "field does not contain the value 'bytes').");
                } else {
                    RUV_LOG_INFO("Server presumably does not support range requests (No 'Accept-Ranges' header "
                                 "field received).");
                }
                if (bUseRanges) {
                    CObjectPtr<IBasicStream<unsigned char>> pRange =
                        new CHttpRangeRequestStream(*this, current, nLength, pOutput, nBlockSize, pPassFields);
                    DropConnection(false);
                    return pRange;
                }
            }
        }

        if (nOutcome == 0) {
            request.SetTarget(current);
            request.SetMethod(CHttpRequest::eGet);
            CHttpResponse response;
            if (!Request(request, response)) {
                setter.Propagate();
                return {};
            }
            nOutcome = checkStatus(response, current);
            if (nOutcome != 0) {
                CLastErrorSetter keep;
                keep.Propagate();
                DiscardBody(*this, response);
            }
            if (nOutcome == 2) {
                setter.Propagate();
                return {};
            }
            if (nOutcome == 0) {
                IBasicStream<unsigned char>* pBody = response.GetBody();
                if (!pOutput) {
                    if (pBody)
                        return CObjectPtr<IBasicStream<unsigned char>>(pBody);
                    // A response without body (204) is an empty resource, not a failure.
                    return CObjectPtr<IBasicStream<unsigned char>>(new CMemoryStream());
                }
                if (!pOutput->Reset() || (pBody && !pOutput->Copy(pBody, INT64_MAX, false)) || !pOutput->Reset()) {
                    setter.Propagate();
                    return {};
                }
                return pOutput;
            }
        }

        // A redirect.
        ++nRedirects;
        if (nRedirects > m_nMaxRedirects) {
            RUV_LOG_ERROR("Too many redirections");
            setter = kTooManyRedirections;
            return {};
        }
        if (!SameOrigin(previous, current))
            bForeign = true;
        if (bForeign && current.m_authority && !current.m_authority->m_userInfo.empty()) {
            current.m_authority->m_userInfo = "";
            current.m_authority->Generate();
            current.Generate();
        }
    }
}

// ---------------------------------------------------------------------------
// CHttpRangeRequestStream

CHttpRangeRequestStream::CHttpRangeRequestStream(CHttpPersistentConnection const& connection, CUri const& uri,
                                                 long long nLength,
                                                 CObjectPtr<IBasicStream<unsigned char>> const& pCache,
                                                 long long nBlockSize, CStringMap<char*> const* pFields)
    : CFilter(pCache.get(), nullptr),
      m_connection(connection),
      m_uri(uri),
      m_nBlockSize(nBlockSize > 0 ? nBlockSize : 1)
{
    m_nLength = nLength > 0 ? nLength : 0;
    if (pFields)
        m_fields = *pFields;
    uint64_t const nBlocks = m_nLength > 0 ? static_cast<uint64_t>(m_nLength - 1) / m_nBlockSize + 1 : 0;
    if (nBlocks > ULONG_MAX)
        ThrowMemoryAllocateError();
    m_blocks.SetLength(static_cast<unsigned long>(nBlocks));
}

CHttpRangeRequestStream::~CHttpRangeRequestStream() = default;

uint64_t CHttpRangeRequestStream::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    uint64_t nDone = 0;
    while (nDone < nCount) {
        int64_t const n = OnRead2(pBuffer + nDone, nCount - nDone);
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        nDone += static_cast<uint64_t>(n);
    }
    return nDone;
}

int64_t CHttpRangeRequestStream::ReadCached(unsigned char* pBuffer, uint64_t nCount)
{
    CLastErrorSetter setter;
    uint64_t const nOffset = static_cast<uint64_t>(m_nPosition % m_nBlockSize);
    uint64_t nWant = static_cast<uint64_t>(m_nBlockSize) - nOffset;
    nWant = std::min<uint64_t>(nWant, nCount);
    nWant = std::min<uint64_t>(nWant, static_cast<uint64_t>(m_nLength - m_nPosition));
    if (!IsValidObject(m_pSource.get()) || !m_pSource->Seek(m_nPosition)) {
        setter.Propagate();
        return -1;
    }
    int64_t const nRead = m_pSource->Read2(pBuffer, nWant);
    if (nRead < 0) {
        setter.Propagate();
        return -1;
    }
    m_nPosition += nRead;
    return nRead;
}

bool CHttpRangeRequestStream::LoadBlock(uint64_t nIndex)
{
    CLastErrorSetter setter;
    long long const nFirst = static_cast<long long>(nIndex) * m_nBlockSize;
    long long const nEnd = nFirst > LLONG_MAX - (m_nBlockSize - 1) ? LLONG_MAX : nFirst + m_nBlockSize - 1;
    char range[64];
    std::snprintf(range, sizeof range, "bytes=%lld-%lld", nFirst, nEnd);
    CHttpRequest request(CHttpRequest::eGet, m_uri);
    SetFields(request, &m_fields);
    request.SetHeaderField("Range", range);
    CHttpResponse response;
    if (!m_connection.Request(request, response)) {
        setter.Propagate();
        return false;
    }
    unsigned const nStatus = response.GetStatus();
    if (nStatus != 206) {
        RUV_LOG_ERROR("Unexpected HTTP status {:d} as response to range request.", nStatus);
        ReportStatus(setter, m_uri, nStatus);
        return false;
    }
    char const* szRange = response.GetHeaderField("Content-Range");
    if (!szRange) {
        RUV_LOG_ERROR("Missing Content-Range header field in response to range request.");
        setter = kMessageFormat;
        return false;
    }
    long long nGotFirst = 0, nGotLast = 0, nTotal = 0;
    if (std::sscanf(szRange, "bytes %lld-%lld/%lld", &nGotFirst, &nGotLast, &nTotal) != 3) {
        RUV_LOG_ERROR("Content-Range header value has invalid format in response to range request.");
        setter = kMessageFormat;
        return false;
    }
    // Bytes are only taken for the block that was asked, of the resource whose length
    // the probe gave: anything else could not be placed without overwriting the cache
    // outside the block or past the resource.
    if (!(nGotFirst < nTotal && nGotFirst <= nGotLast && nGotLast < nTotal) || nGotFirst != nFirst ||
        nGotLast > nEnd || nTotal != m_nLength) {
        RUV_LOG_ERROR("Content-Range header value contains an invalid range. (Status={:d})", nStatus);
        setter = kMessageFormat;
        return false;
    }
    if (!m_pSource->Seek(nGotFirst)) {
        setter.Propagate();
        return false;
    }
    IBasicStream<unsigned char>* pBody = response.GetBody();
    if (pBody && !m_pSource->Copy(pBody, nGotLast - nGotFirst + 1, false)) {
        setter.Propagate();
        return false;
    }
    // Only what actually arrived counts: a body shorter than the range announced leaves
    // the block unmarked.
    int64_t const nArrived = m_pSource->Tell() - nGotFirst;
    long long const nLast = nArrived > 0 ? nGotFirst + nArrived - 1 : nGotFirst - 1;
    uint64_t const nBlocks = m_blocks.GetLength();
    uint64_t const nFrom = nGotFirst == 0 ? 0 : static_cast<uint64_t>(nGotFirst - 1) / m_nBlockSize + 1;
    uint64_t const nTo = nLast == nTotal - 1 ? nBlocks : static_cast<uint64_t>(nLast + 1) / m_nBlockSize;
    for (uint64_t i = nFrom; i < nTo && i < nBlocks; ++i) {
        if (!m_blocks.Get(static_cast<unsigned long>(i))) {
            m_blocks.Set(static_cast<unsigned long>(i), true);
            ++m_nLoaded;
        }
    }
    if (!m_blocks.Get(static_cast<unsigned long>(nIndex))) {
        RUV_LOG_ERROR("Requested range {:d} was not loaded.", nIndex);
        return false;
    }
    if (m_nLoaded == nBlocks)
        m_connection.DropConnection(true);
    return true;
}

int64_t CHttpRangeRequestStream::OnRead2(unsigned char* pBuffer, uint64_t nCount)
{
    if (m_nPosition >= m_nLength || nCount == 0)
        return 0;
    if (!IsValidObject(m_pSource.get()))
        return -1;
    uint64_t const nIndex = static_cast<uint64_t>(m_nPosition / m_nBlockSize);
    if (!m_blocks.Get(static_cast<unsigned long>(nIndex)) && !LoadBlock(nIndex))
        return -1;
    return ReadCached(pBuffer, nCount);
}

uint64_t CHttpRangeRequestStream::OnWrite(unsigned char const*, uint64_t)
{
    RUV_LOG_ERROR("Writing to input stream.");
    return 0;
}

} // namespace RUV
