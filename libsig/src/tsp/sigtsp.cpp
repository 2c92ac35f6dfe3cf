// The time-stamp request and its HTTP exchange with the authority.
#include <libsig/tsp/sigtsp.h>

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/net/ruvhttp.h>

#include <openssl/rand.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace SIG {

// CTSTInfo::Create compares the content type of a token with this text before it decodes the
// content, so a CMS message that carries anything else is turned away there.
char const g_szOID_TSTInfo[] = "1.2.840.113549.1.9.16.1.4";

namespace {

constexpr TPDFErrorCode kErrInvalidArgument = 0x80300103;
constexpr TPDFErrorCode kErrNotAllowed = 0x80300117;
constexpr TPDFErrorCode kErrServer = 0x80301018;
constexpr TPDFErrorCode kErrHttpStatus = 0x80300020;

constexpr int kNonceSize = 8;
constexpr int kPlaceholderSize = 32;

char const* Text(RUV::CBasicString<char> const& text) noexcept
{
    char const* p = text.data();
    return p ? p : "";
}

// Null, a negative index and a slot that holds no object give the same null, so one test covers
// them. The result may be passed straight back in as pNode.
CDataValue* At(CDataValue const* pNode, int nIndex)
{
    if (!RUV::IsObjectAddress(pNode) || nIndex < 0)
        return nullptr;
    CDataValue* p = pNode->GetAt(nIndex);
    return RUV::IsObjectAddress(p) ? p : nullptr;
}

// 8 random octets whose first two never form a non-minimal INTEGER, so the authority
// echoes exactly these octets.
bool MakeNonce(unsigned char (&nonce)[kNonceSize])
{
    if (RAND_bytes(nonce, kNonceSize) != 1)
        return false;
    // An INTEGER whose first nine bits are equal can be written one octet shorter. 00 7F would
    // shrink to 7F and FF 80 to 80, so both get a leading 01; 00 80 needs its zero to stay
    // positive and is kept.
    if ((nonce[0] == 0x00 && nonce[1] < 0x80) || (nonce[0] == 0xFF && nonce[1] >= 0x80))
        nonce[0] = 0x01;
    return true;
}

// An error object with code 0 counts as no error, so callers put their own text in its place.
bool IsEmptyError(RUV::IError* pError) noexcept
{
    return !pError || pError->GetCode() == 0;
}

} // namespace

// Element positions are a contract: version at 0, imprint at 1, nonce at 2, certificate request at
// 3. GetMessageImprint and GetNonce read by index, and the optional policy element, which RFC 3161
// puts before the nonce, is left out.
CTSPRequest::CTSPRequest(CHash* pHash)
{
    char const* szOID = g_szOID_OIWSEC_sha256;
    RUV::CObjectPtr<CDataValue> pDigest;
    if (RUV::IsObjectAddress(pHash)) {
        szOID = pHash->GetOID();
        pDigest = pHash->GetValue();
    } else {
        // Without a hash the request still needs a well-formed imprint. The 32 zero octets have
        // the length of a SHA-256 digest and so agree with the default OID above.
        unsigned char const placeholder[kPlaceholderSize] = {};
        pDigest = new COctetStringValue(placeholder, kPlaceholderSize);
    }
    RUV::CObjectPtr<CDataValue> const pAlgorithm = new CAlgorithmIdentifier(szOID);
    RUV::CObjectPtr<CDataValue> const pImprint = new CSequence();
    pImprint->Add(pAlgorithm);
    // A hash that could not finish leaves an empty slot, which the encoder refuses.
    pImprint->Add(pDigest);

    unsigned char nonce[kNonceSize] = {};
    RUV::CObjectPtr<CDataValue> pNonce;
    if (MakeNonce(nonce)) {
        pNonce = new CStringValue(eTagInteger, nonce, kNonceSize);
    } else {
        // Without a secure source there is no nonce worth sending; the empty slot makes the
        // request fail to encode instead of going out with a guessable one.
        RUV_LOG_ERROR("Unable to draw the time-stamp nonce.");
    }

    Add(RUV::CObjectPtr<CDataValue>(new CIntegerValue(1)));
    Add(pImprint);
    // Added even when no nonce was drawn: the empty slot holds position 2 and is what stops the
    // encoding.
    Add(pNonce);
    // The true asks the authority to put its signing certificate into the token.
    // CTSPCache::IsValid refuses an answer in which it finds none.
    Add(RUV::CObjectPtr<CDataValue>(new CBooleanValue(true)));
}

CTSPRequest::~CTSPRequest() = default;

CDataValue* CTSPRequest::GetMessageImprint(CDataValue const* pNode)
{
    return At(pNode, 1);
}

CDataValue* CTSPRequest::GetNonce(CDataValue const* pNode)
{
    CDataValue* p = At(pNode, 2);
    // The nonce is optional in a time-stamp request, so another element may stand at this
    // position; a different tag is reported as no nonce.
    return p && p->GetTag() == eTagInteger ? p : nullptr;
}

CTSPSession::CTSPSession(RUV::CUri const* pProxy) : m_connection(pProxy, kTimeout)
{
    m_connection.SetAcceptCompression(false);
}

CTSPSession::~CTSPSession() = default;

// Only literal forms are recognised and no name is looked up. A host that merely starts with the
// right digits, such as one with letters after "127.", fails in the loop below.
bool CTSPSession::IsLoopbackHost(char const* szHost)
{
    if (!szHost || !*szHost)
        return false;
    if (strcasecmp(szHost, "localhost") == 0 || std::strcmp(szHost, "[::1]") == 0)
        return true;
    // 127.0.0.0/8 written as four dotted decimal parts.
    if (std::strncmp(szHost, "127.", 4) != 0)
        return false;
    int nParts = 0;
    for (char const* p = szHost; *p;) {
        char* pEnd = nullptr;
        // strtol would also take leading blanks and a sign, so a part must begin with a digit
        // before it is called. A number too long for a long comes back as LONG_MAX and fails the
        // 255 test.
        if (*p < '0' || *p > '9')
            return false;
        long const nPart = std::strtol(p, &pEnd, 10);
        if (nPart > 255 || pEnd == p)
            return false;
        ++nParts;
        p = pEnd;
        if (*p == '.')
            ++p;
        else if (*p)
            return false;
    }
    // Short forms are refused: "127.1" passes each check in the loop but ends with two parts.
    return nParts == 4;
}

// Returns the body of a 2xx answer as a stream, or an empty pointer. Each failing path puts an
// error into the setter first, which CTSPCache::GetResponse passes on to its own caller.
RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CTSPSession::GetResponse(RUV::CUri const& url,
                                                                           RUV::CObjectPtr<CDataValue> const& pRequest)
{
    RUV::CLastErrorSetter setter;
    if (!pRequest) {
        setter.Set(new RUV::CError(kErrInvalidArgument, "error", {"Request missing."}));
        return {};
    }
    // Basic credentials are readable by everyone on the path of a plain connection.
    if (url.m_authority && !url.m_authority->m_userInfo.empty()) {
        // A URL without a scheme counts as not https. This test comes before encoding and before
        // any connection is used, so a refused URL sends nothing.
        bool const bHttps = url.HasScheme() && strcasecmp(Text(*url.m_scheme), "https") == 0;
        if (!bHttps && !IsLoopbackHost(Text(url.m_authority->m_host))) {
            setter.Set(new RUV::CError(kErrInvalidArgument, "error", {"Invalid TSA URL: Credentials require https."}));
            return {};
        }
    }

    CMessage message;
    if (!message.Encode(pRequest)) {
        // The encoder's own reason is preferred; the general text is used only when it left none.
        setter.Propagate();
        if (IsEmptyError(setter.m_pError))
            setter.Set(new RUV::CError(kErrInvalidArgument, "error", {"Unable to encode time-stamp request."}));
        return {};
    }

    RUV::CHttpRequest request(RUV::CHttpRequest::ePost, url);
    request.SetVersion(1100);
    // The message lives until this function returns, so its octets outlast the exchange whether or
    // not the stream copies them.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pBody =
        new RUV::CMemoryStream(message.GetData(), static_cast<unsigned long>(message.GetSize()));
    request.SetBody(pBody);
    static char const* const kFields[][2] = {
        {"Content-Type", "application/timestamp-query"},
        {"Cache-Control", "no-cache"},
        {"Pragma", "no-cache"},
    };
    for (auto const& field : kFields) {
        request.RemoveHeaderField(field[0]);
        request.SetHeaderField(field[0], field[1]);
    }

    RUV::CHttpResponse response;
    if (!m_connection.Request(request, response)) {
        setter.Propagate();
        // The client does not name every refusal (an unsupported scheme, no host).
        if (IsEmptyError(setter.m_pError)) {
            setter.Set(new RUV::CError(kErrServer, "error", {"Failed to get response from time-stamp server."}));
        }
        return {};
    }

    unsigned const nStatus = response.GetStatus();
    if (nStatus >= 200 && nStatus <= 299) {
        RUV::IBasicStream<unsigned char>* pSource = response.GetBody();
        if (!RUV::IsObjectAddress(pSource) || !pSource->IsValid()) {
            setter.Set(new RUV::CError(kErrServer, "error", {"Invalid response of time-stamp server."}));
            return {};
        }
        RUV::CObjectPtr<RUV::CMemoryStream> const pResult = new RUV::CMemoryStream();
        // One octet more than the limit is requested so that the two cases can be told apart: an
        // answer of exactly kMaxResponseSize passes, while a longer one reaches limit plus one and
        // is refused.
        bool const bCopied = pResult->Copy(pSource, kMaxResponseSize + 1, false);
        if (!bCopied || pResult->GetLength() > kMaxResponseSize) {
            RUV::IError* pInner = RUV::IError::s_lastError;
            if (bCopied) {
                RUV::CError tooLarge(kErrServer, "error", {"Response too large."});
                setter.Set(new RUV::CError(kErrServer, "error", {"Failed to read response of time-stamp server."},
                                           &tooLarge));
            } else {
                setter.Set(new RUV::CError(kErrServer, "error", {"Failed to read response of time-stamp server."},
                                           pInner));
            }
            // Part of the body may still be unread on the connection, as after an error status
            // below.
            m_connection.DropConnection(false);
            return {};
        }
        pResult->Reset();
        return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pResult.get());
    }

    RUV_LOG_ERROR("Server returned HTTP error code {:d}.", nStatus);
    // The URL with host and port alone: a user name or password must never reach a message.
    RUV::CUri shown(url);
    if (shown.m_authority)
        shown.m_authority = RUV::CUriAuthority(Text(shown.m_authority->m_host), shown.m_authority->m_port, nullptr);
    // The copied URL still has the text of the original, user info included, until it is generated
    // again from the replaced authority.
    shown.Generate();
    RUV::CError status(kErrHttpStatus, "code", static_cast<long long>(nStatus), "url", Text(shown.m_text));
    // 401 and 402 are reported as a matter of permission, other codes such as 404 or 500 as a
    // server failure. The number and the shortened URL travel in the inner error.
    TPDFErrorCode const code = (nStatus == 401 || nStatus == 402) ? kErrNotAllowed : kErrServer;
    setter.Set(new RUV::CError(code, "error", {"Failed to get response from time-stamp server."}, &status));
    // The unread body would make the next exchange on this connection read stale bytes.
    m_connection.DropConnection(false);
    return {};
}

} // namespace SIG
