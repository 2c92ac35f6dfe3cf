// The OCSP client: one HTTP exchange per request, the signed resend a responder may demand,
// and the "OCSP Responses" cache that spares a round trip per signature.
#include <libsig/revoke/sigocsp.h>

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/net/ruvhttp.h>
#include <duzuru/net/ruvhttpconnection.h>
#include <duzuru/system/ruvlibrary.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace SIG {

RUV::CFileCache<true>& COCSPCache::GetCache()
{
    // A function-local static is created on the first call and shared by every COCSPCache object,
    // so Clear empties the cache for all of them, not just for the instance it is called on.
    static RUV::CFileCache<true> s_cache("OCSP Responses");
    return s_cache;
}

namespace {

constexpr TPDFErrorCode kErrArgument = 0x80300103u;
constexpr TPDFErrorCode kErrUnsupported = 0x80300113u;
constexpr TPDFErrorCode kErrHttpStatus = 0x80300020u;
constexpr TPDFErrorCode kErrHttpFormat = 0x80300022u;
constexpr TPDFErrorCode kErrOcsp = 0x80301018u;
constexpr int kHttpTimeout = 300;
// Less the 46 reserved characters, this leaves up to 354 characters of the URL in an entry name.
constexpr unsigned long kEntryNameSize = 400;
// "_", 40 hexadecimal digits, ".der" and the terminating zero.
constexpr unsigned long kEntryNameReserved = 46;
char const g_szOID_ocspNonce[] = "1.3.6.1.5.5.7.48.1.2";

unsigned short const* U(char16_t const* sz) { return reinterpret_cast<unsigned short const*>(sz); }

// Accepts a null node and any index, and answers null for both, so lookups can be chained through
// a tree from the network with no check between the steps.
CDataValue* Child(CDataValue const* pNode, int nIndex)
{
    if (!RUV::IsObjectAddress(pNode) || nIndex < 0 || nIndex >= pNode->GetCount())
        return nullptr;
    CDataValue* p = pNode->GetAt(nIndex);
    return RUV::IsObjectAddress(p) ? p : nullptr;
}

void Fail(RUV::CLastErrorSetter& setter, TPDFErrorCode code, char const* szText)
{
    // The setter takes over the newly allocated error.
    setter.Set(new RUV::CError(code, "error", {szText}));
}

RUV::CObjectPtr<CDataValue> DecodeStream(RUV::IBasicStream<unsigned char>* pStream)
{
    CMessage message;
    if (!message.Read(pStream))
        return {};
    return message.Decode();
}

// The result points either to a literal or into the caller's buffer, so the buffer must live as
// long as the text is used. Twelve characters are enough for any 32-bit int: "-2147483648" is
// eleven plus the terminating zero.
char const* GetStatusName(int nStatus, char (&buffer)[12])
{
    switch (nStatus) {
    case -1:
        return "malformed response";
    case 1:
        return "malformed request";
    case 2:
        return "internal error";
    case 3:
        return "try later";
    case 5:
        return "signature required";
    case 6:
        return "unauthorized";
    // OCSP assigns no meaning to 4, so it is printed as a number like any other unlisted value.
    default:
        std::snprintf(buffer, sizeof buffer, "%d", nStatus);
        return buffer;
    }
}

// The nonce extension of the response's tbsResponseData, or null when it carries none.
// responseExtensions [1] follows the responses SEQUENCE; a responderID byName is [1] too.
CDataValue* FindResponseNonce(RUV::CObjectPtr<CDataValue> const& pBasic)
{
    // The first child of a BasicOCSPResponse is its tbsResponseData. The first SEQUENCE directly
    // inside that is the list of responses, because the optional version, the responderID and the
    // time before it have other tags.
    CDataValue* pTbs = Child(pBasic, 0);
    int const nResponses = pTbs ? pTbs->Find(eTagSequence) : -1;
    if (nResponses < 0)
        return nullptr;
    CDataValue* pExtensions = nullptr;
    // Starting behind the responses is what keeps a responderID byName from being taken for the
    // extensions. With the children [1], time, SEQUENCE, [1], the sequence is at index 2 and the
    // search begins at 3.
    for (int i = nResponses + 1; i < pTbs->GetCount() && !pExtensions; ++i)
        if (CDataValue* p = Child(pTbs, i); p && p->GetTag() == 1)
            pExtensions = Child(p, 0);
    for (int i = 0; pExtensions && i < pExtensions->GetCount(); ++i) {
        CDataValue* pExtension = Child(pExtensions, i);
        CDataValue* pID = Child(pExtension, 0);
        // The value is taken as the last child because an optional "critical" flag may stand
        // between the OID and the value: it is at index 1 without the flag and at 2 with it.
        if (pID && pID->EqualsOID(g_szOID_ocspNonce))
            return Child(pExtension, pExtension->GetCount() - 1);
    }
    return nullptr;
}

// Whether the answer's nonce value is the one sent: the octets themselves, or the octets
// wrapped in an OCTET STRING as RFC 8954 writes them.
bool SameNonce(CDataValue const* pAnswer, CDataValue const* pSent)
{
    if (!pAnswer || !pSent || !pSent->GetData())
        return false;
    // The sizes are 64-bit and are compared before any octet is read, so an answer of another
    // length is never compared past its end.
    unsigned char const* pData = pAnswer->GetData();
    uint64_t const nSize = pAnswer->GetSize();
    uint64_t const nSent = pSent->GetSize();
    if (!pData)
        return false;
    if (nSize == nSent && std::memcmp(pData, pSent->GetData(), nSent) == 0)
        return true;
    // For an 18-octet nonce the wrapped form is 20 octets: the OCTET STRING tag, the length 18,
    // then the nonce. The limit of 128 is there because only shorter lengths fit DER's single
    // length octet. The size test has to come first, as it guarantees that pData[0] and pData[1]
    // exist.
    return nSent < 128 && nSize == nSent + 2 && pData[0] == eTagOctetString && pData[1] == nSent &&
           std::memcmp(pData + 2, pSent->GetData(), nSent) == 0;
}

} // namespace

bool GetCacheFileName(char* pBuffer, unsigned long nSize, char const* szUrl, CCertificate* pCertificate)
{
    if (!pBuffer || nSize < kEntryNameReserved || !RUV::IsObjectAddress(pCertificate))
        return false;
    unsigned long n = 0;
    // Stopping at nSize - 46 always leaves room for the tail. With 400 characters, n is at most
    // 354, and 354 + 1 + 40 + 5 comes to exactly 400. A null URL simply gives a name that starts
    // with the underscore.
    for (; szUrl && szUrl[n] && n < nSize - kEntryNameReserved; ++n) {
        char const c = szUrl[n];
        bool const bKeep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
        pBuffer[n] = bKeep ? c : '_';
    }
    pBuffer[n++] = '_';
    RUV::CObjectPtr<CDataValue> const pFingerprint = pCertificate->GetSha1FP();
    // Exactly 20 octets are required because the code below advances by a fixed 40 digits.
    if (!RUV::IsObjectAddress(pFingerprint.get()) || !pFingerprint->GetData() || pFingerprint->GetSize() != 20)
        return false;
    RUV::CStringTraits<char>::ToHex(pBuffer + n, nSize - n, pFingerprint->GetData(), 20);
    n += 40;
    // The five characters copied include the terminating zero.
    std::memcpy(pBuffer + n, ".der", 5);
    return true;
}

// Posts the encoded request and returns the decoded answer as a tree. Only the transport and the
// decoding are judged here: the OCSP status, nonce and signature are left to the caller, so a tree
// coming back does not mean the responder agreed to answer.
RUV::CObjectPtr<CDataValue> COCSPSession::GetResponse(RUV::CUri const& url, RUV::CObjectPtr<CDataValue> const& pRequest)
{
    RUV::CLastErrorSetter setter;
    if (!RUV::IsObjectAddress(pRequest.get())) {
        Fail(setter, kErrArgument, "Request missing.");
        return {};
    }
    CMessage encoded;
    if (!encoded.Encode(pRequest)) {
        setter.Propagate();
        return {};
    }
    RUV::CUri proxy;
    bool const bProxy = RUV::CLibrary::GetInstance()->GetProxy(proxy);

    RUV::CHttpRequest request(RUV::CHttpRequest::ePost, url);
    request.SetVersion(1100);
    request.SetBody(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(
        new RUV::CMemoryStream(encoded.GetData(), static_cast<unsigned long>(encoded.GetSize()))));
    static char const* const s_fields[][2] = {{"Content-Type", "application/ocsp-request"},
                                              {"Content-Transfer-Encoding", "binary"},
                                              {"Cache-Control", "no-cache"},
                                              {"Pragma", "no-cache"}};
    for (auto const& field : s_fields) {
        // Removing the field first keeps a value the request may already have from staying beside
        // the new one.
        request.RemoveHeaderField(field[0]);
        request.SetHeaderField(field[0], field[1]);
    }

    RUV::CHttpPersistentConnection connection(bProxy ? &proxy : nullptr, kHttpTimeout);
    RUV::CHttpResponse response;
    if (!connection.Request(request, response)) {
        setter.Propagate();
        return {};
    }
    int const nStatus = static_cast<int>(response.GetStatus());
    // Any 2xx code is accepted; everything else, a redirect that gets this far included, is a
    // failure.
    if (nStatus < 200 || nStatus > 299) {
        RUV_LOG_ERROR("Server returned HTTP error code {:d}.", nStatus);
        setter.Set(new RUV::CError(kErrHttpStatus, "url", url.GetText(), "code", static_cast<long long>(nStatus)));
        return {};
    }
    RUV::IBasicStream<unsigned char>* pBody = response.GetBody();
    if (!pBody || !pBody->IsValid()) {
        setter = kErrHttpFormat;
        return {};
    }
    // The whole body is collected in memory before decoding, so a broken transfer is reported as
    // such and not as a malformed answer.
    RUV::CObjectPtr<RUV::CMemoryStream> const pCopy(new RUV::CMemoryStream(0, 8192));
    if (!pCopy->Copy(pBody, INT64_MAX, false)) {
        setter.Propagate();
        return {};
    }
    RUV::CObjectPtr<CDataValue> pTree = DecodeStream(pCopy.get());
    if (!pTree)
        setter.Propagate();
    return pTree;
}

COCSPCache::COCSPCache(bool bNoLookup) : m_bNoLookup(bNoLookup) {}

COCSPCache::~COCSPCache() = default;

// Stores an answer the caller already has, under the same name GetResponse looks up later. The
// bytes are not examined here; GetResponse checks an entry when it reads it back.
bool COCSPCache::AddResponse(RUV::CObjectPtr<CCertificate> const& pCertificate,
                             RUV::CBuffer<unsigned char, false, 8ul> const& data)
{
    if (!RUV::IsObjectAddress(pCertificate.get()))
        return false;
    unsigned short const* szUrl = pCertificate->GetOcspUrl();
    if (!szUrl || !*szUrl)
        return false;
    // The first call, with no buffer, asks for the size and the second one converts into the
    // string.
    std::string url(ruv_w2a(nullptr, 0, szUrl), '\0');
    if (url.empty() || !ruv_w2a(url.data(), url.size(), szUrl))
        return false;
    char name[kEntryNameSize];
    if (!GetCacheFileName(name, sizeof name, url.c_str(), pCertificate))
        return false;
    return GetCache().Add(name, data.data(), static_cast<unsigned long>(data.size()));
}

bool COCSPCache::Clear() { return GetCache().Clear(); }

// Answers from the cache when it can and otherwise asks the responder, signing the request and
// sending it once more if that is demanded. A fresh answer must pass the status, nonce and
// signature checks in turn before it is stored and returned. An empty result always means failure,
// with the reason left in the last error.
RUV::CObjectPtr<CDataValue> COCSPCache::GetResponse(BuiltIn::CSessionBase* pSession,
                                                    RUV::CObjectPtr<CCertificate> const& pCertificate,
                                                    RUV::CObjectPtr<CCertificate> const& pIssuer)
{
    RUV::CLastErrorSetter setter;
    unsigned short const* szUrl = RUV::IsObjectAddress(pCertificate.get()) ? pCertificate->GetOcspUrl() : nullptr;
    if (!szUrl || !*szUrl) {
        Fail(setter, kErrArgument, "Certificate has no OCSP URL.");
        return {};
    }
    std::string url(ruv_w2a(nullptr, 0, szUrl), '\0');
    if (!url.empty() && !ruv_w2a(url.data(), url.size(), szUrl))
        url.clear();
    // Cuts the string at its first zero, so a terminator counted in the size does not stay part of
    // the URL.
    url.resize(std::strlen(url.c_str()));
    char name[kEntryNameSize];
    // A failure here only disables the cache for this call; the request is still sent.
    bool const bName = GetCacheFileName(name, sizeof name, url.c_str(), pCertificate);
    // Cached and fresh answers are judged against this one moment.
    RUV::CTime const now(static_cast<int64_t>(std::time(nullptr)));

    // m_bNoLookup turns off only the reading: a fresh answer is still written to the cache below.
    if (!m_bNoLookup && bName) {
        RUV::CTimeDiff const maxAge(kMaxAge);
        if (RUV::CObjectPtr<RUV::CMemoryStream> const pStream = GetCache().Get(name, &maxAge)) {
            // A stale, damaged or unsuitable entry is no error for the caller; control just falls
            // through to the network request.
            RUV::CLastErrorSetter quiet;
            COCSPResponse const cached(DecodeStream(pStream.get()));
            COCSPResponse::TOcspCertStatus const status = cached.GetCertStatus(0, now);
            // The signature is checked too: an entry is trusted no more than a fresh answer.
            // And it must speak of this certificate: a planted answer about another one
            // would leave the caller without any.
            int nIndex = -1;
            if ((status == COCSPResponse::eOcspGood || status == COCSPResponse::eOcspRevoked) &&
                cached.Verify(pSession, pIssuer, true) &&
                cached.FindResponse(nIndex, pSession, pIssuer, pCertificate) && nIndex >= 0)
                return cached;
        }
    }

    RUV::CObjectPtr<COCSPRequest> const pRequest(new COCSPRequest(pSession, pCertificate, pIssuer));
    if (!pRequest.IsValid()) {
        setter.Propagate();
        return {};
    }
    RUV::CUri const uri(url.c_str());
    COCSPSession session;
    COCSPResponse response(session.GetResponse(uri, pRequest.get()));
    if (!response) {
        setter.Propagate();
        return {};
    }
    int nStatus = response.GetResponseStatus();
    // Status 5 means that the responder wants a signed request. Sign changes the same request
    // object and keeps its nonce, so the comparison further down works for either sending. There
    // is one resend only: a second 5 is reported as an error by the status check that follows.
    if (nStatus == 5) {
        // The certificate being checked is also the signer, so this works only if the session can
        // supply its private key.
        if (!pRequest->Sign(pSession, pCertificate)) {
            setter.Set(new RUV::CError(kErrUnsupported, "error",
                                       {U(u"Certificate '"), pCertificate->GetSubjectName(),
                                        U(u"' requires signed OCSP requests, .")}));
            return {};
        }
        response = COCSPResponse(session.GetResponse(uri, pRequest.get()));
        if (!response) {
            RUV_LOG_ERROR("Failed send OCSP request to {} again.", url.c_str());
            setter.Propagate();
            return {};
        }
        nStatus = response.GetResponseStatus();
    }

    if (nStatus != 0) {
        char buffer[12];
        char const* szName = GetStatusName(nStatus, buffer);
        RUV_LOG_ERROR("OCSP failure, response status is: {}", szName);
        // The error takes 16-bit text, so the ASCII name is widened one character at a time. The
        // array starts zeroed and at most 31 places are filled, which keeps it terminated.
        unsigned short status[32] = {};
        for (int i = 0; szName[i] && i < 31; ++i)
            status[i] = static_cast<unsigned char>(szName[i]);
        setter.Set(new RUV::CError(kErrOcsp, "error",
                                   {U(u"OCSP provided from server for certificate '"), pCertificate->GetSubjectName(),
                                    U(u"' returned the error status "), status, U(u".")}));
        return {};
    }

    // Wraps a reason, or null when there is none, in the common "is invalid" error, so each check
    // below fails with the same outer message.
    auto Invalid = [&](RUV::IError* pInner) {
        setter.Set(new RUV::CError(kErrOcsp, "error",
                                   {U(u"OCSP response provided from server for certificate '"),
                                    pCertificate->GetSubjectName(), U(u"' is invalid.")},
                                   pInner));
    };
    COCSPResponse::TOcspCertStatus const status = response.GetCertStatus(0, now);
    // A successful response status only says that the responder replied. The certificate's own
    // status must be good or revoked as well; both count as an answer, and telling them apart is
    // left to the caller.
    if (status != COCSPResponse::eOcspGood && status != COCSPResponse::eOcspRevoked) {
        Invalid(nullptr);
        return {};
    }
    {
        // A recorded answer replayed to us carries another request's nonce; an answer
        // without a nonce is still taken (RFC 8954).
        RUV::CLastErrorSetter quiet;
        RUV::CObjectPtr<CDataValue> const pBasic = response.GetBasicOCSPResponse();
        CDataValue* pNonce = FindResponseNonce(pBasic);
        if (pNonce && !SameNonce(pNonce, pRequest->GetNonce())) {
            RUV::CError inner(kErrOcsp, "error", {"The nonce of the answer is not the one sent."});
            Invalid(&inner);
            return {};
        }
    }
    {
        RUV::CLastErrorSetter check;
        if (!response.Verify(pSession, pIssuer, true)) {
            // The error now belongs to pInner, so check has to give up its pointer, or two owners
            // would hold the same object.
            std::unique_ptr<RUV::IError> const pInner(check.Propagate());
            check.m_pError = nullptr;
            Invalid(pInner.get());
            return {};
        }
    }
    // Storing comes last so that an answer failing a check above never reaches the cache. If
    // encoding or storing fails, the caller still gets the answer.
    if (bName) {
        CMessage encoded;
        if (encoded.Encode(response))
            GetCache().Add(name, encoded.GetData(), static_cast<unsigned long>(encoded.GetSize()));
    }
    return response;
}

} // namespace SIG
