// The GlobalSign signing session: login, identities, signing digests, time-stamps and the
// service's chain of trust, on top of the CMS machinery of CSessionBase.
#include <libsig/remote/sigglobalsign.h>

#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigrsa.h>
#include <libsig/revoke/sigdss.h>
#include <libsig/signed/sigsigneddata.h>
#include <libsig/tsp/sigtsp.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/net/ruvssl.h>
#include <duzuru/system/ruvdate.h>
#include <duzuru/system/ruvlibrary.h>

#include <cstring>
#include <string>

namespace SIG::GlobalSign {

namespace {

constexpr int kTimeout = 90;
// The one hash algorithm that SignHash and CreateTimestamp accept; both configuration constructors
// preset it.
constexpr char const kSha256[] = "2.16.840.1.101.3.4.2.1";
// The OpenSSL reason of the TLS alert unknown_ca: the server refused the client
// certificate's issuer.
constexpr unsigned long kReasonUnknownCa = 1048;

// Changes only the pointer type, which works because both types are 16 bits wide here. The result
// points to the same literal.
unsigned short const* U(char16_t const* sz) noexcept
{
    return reinterpret_cast<unsigned short const*>(sz);
}

std::string Narrow(unsigned short const* szText)
{
    RUV::CStringAdapter<unsigned short, char> const text(szText);
    return text.data() ? std::string(text.data()) : std::string();
}

// The inner error is attached only when it has a code; an error object with code 0 carries no
// cause worth showing.
void Fail(RUV::CLastErrorSetter& setter, TPDFErrorCode code, std::string const& text, RUV::IError* pInner = nullptr)
{
    if (pInner && pInner->GetCode() != 0)
        setter.Set(new RUV::CError(code, "error", {text.c_str()}, pInner));
    else
        setter.Set(new RUV::CError(code, "error", {text.c_str()}));
}

// An entry that is present but holds JSON null counts as missing too, so both cases get the same
// "Missing ..." message.
bool IsMissing(RUV::JSON::CValue const& value) noexcept
{
    return value.IsNull();
}

// The DER value of Base64 text, or empty.
RUV::CObjectPtr<CDataValue> DecodeBase64Der(RUV::JSON::CValue const& value)
{
    if (value.GetType() != RUV::JSON::eString)
        return {};
    RUV::CBuffer<unsigned char> bytes;
    // Text that decodes to no bytes at all is turned away like invalid Base64, so the message
    // decoder does not get an empty buffer.
    if (!RUV::CStringTraits<unsigned short>::FromBase64(bytes, value.GetString(), value.GetStringLength()) ||
        bytes.size() == 0)
        return {};
    RUV::CLastErrorSetter keep;
    CMessage message(bytes.data(), static_cast<unsigned long>(bytes.size()));
    return message.Decode();
}

// The digest of a finished hash (the hash is finished when needed); empty when it has none.
RUV::CObjectPtr<CDataValue> DigestOf(RUV::CObjectPtr<CHash> const& pHash)
{
    RUV::CLastErrorSetter keep;
    keep.Propagate();
    // The hash must not be null. SignHash and CreateTimestamp both test it before they come here.
    return pHash->GetValue();
}

// Two lower-case digits per byte, high half first, for use in a request path: 0xA7 becomes "a7",
// and a SHA-256 digest gives 64 characters. A missing digest gives an empty text.
std::string DigestText(CDataValue const* pDigest)
{
    std::string text;
    if (!pDigest || !pDigest->GetData())
        return text;
    static char const kDigits[] = "0123456789abcdef";
    for (unsigned long i = 0; i < pDigest->GetSize(); ++i) {
        unsigned char const c = pDigest->GetData()[i];
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

// The OpenSSL reason of an error code: the low 23 bits, or the low 31 for a system error.
unsigned long ReasonOf(unsigned long nCode) noexcept
{
    // The top bit marks a system error and decides the mask. 0x0A000418 & 0x7FFFFF is 0x418, that
    // is 1048 and so kReasonUnknownCa; 0x80000002 is a system error with reason 2.
    return (nCode & 0x80000000UL) ? (nCode & 0x7FFFFFFFUL) : (nCode & 0x7FFFFFUL);
}

} // namespace

// Carries two things besides the certificate: the id under which the service knows the key, which
// SignHash puts into its path, and the identity request, which PrepareSignature sends again to
// renew the certificate.
CCertificate::CCertificate(RUV::CObjectPtr<CDataValue> const& pValue, RUV::CBasicString<char>&& id,
                           RUV::JSON::CValue&& identity)
    : CEmbeddedCertificate(pValue), m_id(std::move(id)), m_identity(std::move(identity))
{
}

CCertificate::~CCertificate() = default;

// Contains no key material. It only leads SignHash from the key to the certificate and so to the
// id of the identity.
CKey::CKey(RUV::CObjectPtr<CCertificate> const& pCertificate) : m_pCertificate(pCertificate) {}

CKey::~CKey() = default;

// Derives the algorithm from the public key in the certificate, as the private key is not at hand.
// An empty result means that there is no certificate or that its key information has no readable
// OID.
RUV::CObjectPtr<CAlgorithmIdentifier> CKey::GetAlgorithm() const
{
    if (!m_pCertificate)
        return {};
    RUV::CLastErrorSetter keep;
    keep.Propagate();
    RUV::CObjectPtr<CDataValue> const pKeyInfo = m_pCertificate->GetSubjectPublicKey();
    RUV::CObjectPtr<CDataValue> const pAlgorithm = CPublicKeyInfo::GetAlgorithm(pKeyInfo);
    char szOID[128] = {};
    if (!pAlgorithm || !CAlgorithmIdentifier::GetOID(pAlgorithm, szOID, sizeof(szOID)))
        return {};
    // The parameters are carried over with the OID, since for some key types the OID alone does
    // not describe the key.
    return new CAlgorithmIdentifier(szOID, CAlgorithmIdentifier::GetParams(pAlgorithm));
}

// Presets a hash and a padding that SignHash accepts. A caller who changes the hash afterwards
// gets an unsupported-feature error there, not here.
CSignatureConfiguration::CSignatureConfiguration(RUV::CObjectPtr<CCertificate> const& pCertificate,
                                                 RUV::CObjectPtr<CRevocationInformation> const& pRI)
    : BuiltIn::CSignatureConfiguration(pCertificate.get())
{
    SetRevocationInformation(pRI.get());
    SetHashAlgorithm(eHashSHA256);
    SetPaddingType(eSignaturePaddingPKCS1);
}

CSignatureConfiguration::~CSignatureConfiguration() = default;

// CreateTimestamp refuses every other hash algorithm, so this preset is the one that works.
CTimestampConfiguration::CTimestampConfiguration() noexcept
{
    SetHashAlgorithm(eHashSHA256);
}

CTimestampConfiguration::~CTimestampConfiguration() = default;

// Prepares the address, the proxy and TLS, tries the connection and only then logs in. A
// constructor cannot return a result: a step that fails records an error and leaves m_bearer
// empty, so the caller has to ask whether the session is valid before using it.
CSession::CSession(RUV::CUri const& url, unsigned short const* szApiKey, unsigned short const* szApiSecret,
                   RUV::CObjectPtr<RUV::CSslContext> const& pSslContext)
    : m_baseUrl(url),
      m_connection(nullptr, kTimeout),
      m_apiKey(szApiKey),
      m_pTrustChain(new CCertificateList("trustchain")),
      m_pRI(new CRevocationInformation())
{
    RUV::CLastErrorSetter setter;
    {
        // An address without a path starts from "/", so that there is something to append the
        // version to. The text is generated anew after m_path has changed, because it is read
        // again later, for example by CalculateHash.
        RUV::CUri::TPath path(m_baseUrl.m_path.GetLength() ? m_baseUrl.m_path.GetText() : "/");
        path.AppendSubpath(RUV::CUri::TPath("v2"));
        m_baseUrl.m_path = path;
        m_baseUrl.Generate();
    }
    RUV::CUri proxy;
    if (RUV::CLibrary::GetInstance()->GetProxy(proxy))
        m_connection.SetProxy(&proxy);

    // The scheme and the host may have no data, and strcmp must not get a null pointer; the empty
    // text then simply does not match.
    bool const bHttps = url.HasScheme() && std::strcmp(url.m_scheme->data() ? url.m_scheme->data() : "", "https") == 0;
    char const* const szHost = url.m_authority && url.m_authority->m_host.data() ? url.m_authority->m_host.data() : "";
    if (bHttps) {
        if (!pSslContext) {
            Fail(setter, kErrIllegalArgument, "The HTTP client handler is required for HTTPS.");
            return;
        }
        m_connection.SetSslContext(pSslContext.get());
    } else if (!CTSPSession::IsLoopbackHost(szHost)) {
        // The API key and secret would cross the network in the clear.
        Fail(setter, kErrIllegalArgument, "The http scheme is only allowed for loopback addresses.");
        return;
    }

    RUV::CUriAuthority const authority = url.m_authority ? *url.m_authority : RUV::CUriAuthority();
    // Tried before the key and secret are sent, so that a network or TLS problem is reported as
    // such and not as a failed login.
    if (!m_connection.TestConnection(authority, bHttps)) {
        // Read directly after the failed call, before another one can replace it. It may be null,
        // which the dynamic_cast below turns into a null pSsl.
        RUV::IError* const pInner = RUV::IError::s_lastError;
        TPDFErrorCode code = kErrHttp;
        // This alert means that the server was reached but did not accept the client's
        // certificate. That is a matter of permission, unlike the other connection failures, which
        // keep the HTTP code.
        if (auto const* pSsl = dynamic_cast<RUV::CSslCryptoError const*>(pInner);
            pSsl && ReasonOf(static_cast<unsigned long>(pSsl->GetCode())) == kReasonUnknownCa)
            code = kErrPermission;
        // The address is shown without its user information, so that a name or password in it does
        // not end up in an error message.
        RUV::CBasicString<char> const shown = authority.GetTextWithoutUserInfo();
        Fail(setter, code, std::string("Unable to connect to ") + (shown.data() ? shown.data() : "") + ".", pInner);
        return;
    }
    if (!Login(szApiKey, szApiSecret))
        setter.Propagate();
}

CSession::~CSession() = default;

// The bearer text is the mark of a completed login: each early return of the constructor leaves it
// empty.
bool CSession::OnIsValid() const
{
    return !m_bearer.empty();
}

// Exchanges the key and secret for an access token. m_bearer is assigned in the last step only, so
// a login that fails leaves its earlier value in place.
bool CSession::Login(unsigned short const* szApiKey, unsigned short const* szApiSecret)
{
    RUV::CLastErrorSetter setter;
    if (!szApiKey || !szApiSecret) {
        Fail(setter, kErrIllegalArgument, "The api_key and api_secret must not be null.");
        return false;
    }
    RUV::JSON::CValue request(RUV::JSON::eObject);
    request.AddEntry("api_key", RUV::JSON::CValue(szApiKey));
    request.AddEntry("api_secret", RUV::JSON::CValue(szApiSecret));
    RUV::JSON::CValue response;
    if (!RequestResponse(RUV::CHttpRequest::ePost, "login", U(u"login"), &request, response)) {
        setter.Propagate();
        return false;
    }
    RUV::JSON::CValue const& token = response["access_token"];
    if (IsMissing(token)) {
        Fail(setter, kErrHttp, "Missing access_token in login response.");
        return false;
    }
    // The stored text is the complete header value: the token "abc" becomes "Bearer abc".
    std::string bearer = "Bearer ";
    if (token.GetType() == RUV::JSON::eString)
        bearer += Narrow(token.GetString());
    m_bearer = bearer.c_str();
    return true;
}

// Has the service create an identity and turns the answer into a certificate; pRI receives the
// revocation information that goes with it. On success the identity request is moved into the new
// certificate, so the caller's value must not be used afterwards. On failure it is not moved.
RUV::CObjectPtr<CCertificate> CSession::CreateIdentity(RUV::JSON::CValue& identity,
                                                       RUV::CObjectPtr<CRevocationInformation> const& pRI)
{
    RUV::CLastErrorSetter setter;
    RUV::JSON::CValue response;
    if (!RequestResponse(RUV::CHttpRequest::ePost, "identity", U(u"create signing identity"), &identity, response)) {
        setter.Propagate();
        return {};
    }
    RUV::JSON::CValue const& id = response["id"];
    if (IsMissing(id)) {
        Fail(setter, kErrHttp, "Missing id in identity response.");
        return {};
    }
    if (id.GetType() != RUV::JSON::eString) {
        Fail(setter, kErrHttp, "Unexpected type of id in identity response.");
        return {};
    }
    RUV::JSON::CValue const& cert = response["signing_cert"];
    if (IsMissing(cert)) {
        Fail(setter, kErrHttp, "Missing signing_cert in identity response.");
        return {};
    }
    // Stays empty both for an entry that is no string and for text that is no PEM certificate, so
    // one message below covers the two.
    RUV::CObjectPtr<CDataValue> pValue;
    if (cert.GetType() == RUV::JSON::eString) {
        RUV::CBasicString<unsigned short> const text(cert.GetString());
        pValue = DecodePEM(text, U(u"CERTIFICATE"));
    }
    if (!pValue) {
        Fail(setter, kErrHttp, "Invalid signing_cert in identity response.");
        return {};
    }
    // Joins the session's revocation information, which FetchTrustChain fills, to that of this
    // identity.
    pRI->AddRI(m_pRI);
    RUV::JSON::CValue const& ocsp = response["ocsp_response"];
    // A missing or unreadable OCSP response is only logged. The certificate can sign without it,
    // so the identity is still returned.
    if (IsMissing(ocsp)) {
        RUV_LOG_ERROR("Missing ocsp_response in identity response.");
    } else {
        RUV::CBuffer<unsigned char> bytes;
        if (ocsp.GetType() != RUV::JSON::eString ||
            !RUV::CStringTraits<unsigned short>::FromBase64(bytes, ocsp.GetString(), ocsp.GetStringLength())) {
            RUV_LOG_ERROR("Invalid ocsp_response in identity response.");
        } else if (bytes.size() != 0) {
            RUV::CLastErrorSetter keep;
            CMessage message(bytes.data(), static_cast<unsigned long>(bytes.size()));
            RUV::CObjectPtr<CDataValue> const pOcsp = message.Decode();
            if (pOcsp)
                pRI->AddOCSP(pOcsp);
        }
    }
    // The id is kept as narrow text because SignHash builds its request path from it.
    RUV::CBasicString<char> idText(Narrow(id.GetString()).c_str());
    RUV::CObjectPtr<CCertificate> const pCertificate = new CCertificate(pValue, std::move(idText), std::move(identity));
    return pCertificate;
}

// Takes the identity parameters as JSON text; null sends an empty object. The text is parsed
// before the service is contacted, so a syntax error costs no request.
RUV::CObjectPtr<CSignatureConfiguration> CSession::CreateSignatureForIdentity(unsigned short const* szIdentity)
{
    RUV::CLastErrorSetter setter;
    RUV::JSON::CValue identity(RUV::JSON::eObject);
    if (szIdentity) {
        try {
            RUV::JSON::CValue parsed = RUV::JSON::CValue::Read(szIdentity);
            identity = std::move(parsed);
        } catch (RUV::JSON::CError* pError) {
            // The parser throws its error by pointer, so a catch by reference would miss it, and
            // the handler has to delete the object itself.
            Fail(setter, kErrIllegalArgument, "Identity parameter is not a valid JSON object.", pError);
            delete pError;
            return {};
        }
    }
    // Every configuration gets its own object, so that the OCSP response of one identity is not
    // mixed into another configuration.
    RUV::CObjectPtr<CRevocationInformation> const pRI = new CRevocationInformation();
    RUV::CObjectPtr<CCertificate> const pCertificate = CreateIdentity(identity, pRI);
    if (!pCertificate) {
        setter.Propagate();
        return {};
    }
    return new CSignatureConfiguration(pCertificate, pRI);
}

RUV::CObjectPtr<CTimestampConfiguration> CSession::CreateTimestampConfiguration()
{
    return new CTimestampConfiguration();
}

// The signature configuration is ignored, unlike in the software session, which copies its hash
// algorithm. Here the algorithm comes from the constructor.
RUV::CObjectPtr<SIG::CTimestampConfiguration>
CSession::CreateTimestampConfiguration(RUV::CObjectPtr<SIG::CSignatureConfiguration> const&)
{
    return new CTimestampConfiguration();
}

// Adds the service's issuers to m_pTrustChain and their OCSP responses to m_pRI. True means that
// the request was answered, not that certificates were found: a response without a chain is logged
// and still counts as success.
bool CSession::FetchTrustChain()
{
    RUV::CLastErrorSetter setter;
    RUV::JSON::CValue response;
    if (!RequestResponse(RUV::CHttpRequest::eGet, "trustchain", U(u"trust chain"), nullptr, response)) {
        setter.Propagate();
        return false;
    }
    RUV::JSON::CValue const& chain = response["trustchain"];
    if (IsMissing(chain))
        RUV_LOG_ERROR("Missing trustchain in trustchain response.");
    // Kept in the session's list only: what the service (or whoever answers in its place)
    // sends must never become a trusted certificate of later processes.
    for (uint64_t i = 0; i < chain.GetCount(); ++i) {
        RUV::JSON::CValue const& element = chain.GetAt(i);
        // An element that is no string or holds no PEM certificate is passed over, so the rest of
        // the chain remains usable.
        if (element.GetType() != RUV::JSON::eString)
            continue;
        RUV::CBasicString<unsigned short> const text(element.GetString());
        RUV::CObjectPtr<CDataValue> const pValue = DecodePEM(text, U(u"CERTIFICATE"));
        if (!pValue)
            continue;
        RUV::CLastErrorSetter keep;
        RUV::CObjectPtr<CEmbeddedCertificate> const pCertificate = new CEmbeddedCertificate(pValue);
        m_pTrustChain->AddCertificate(pCertificate.get());
    }
    RUV::JSON::CValue const& infos = response["ocsp_revocation_info"];
    for (uint64_t i = 0; i < infos.GetCount(); ++i) {
        RUV::CObjectPtr<CDataValue> const pOcsp = DecodeBase64Der(infos.GetAt(i));
        if (pOcsp)
            m_pRI->AddOCSP(pOcsp);
    }
    return true;
}

// Brings the configuration up to date before the base class prepares the signature: a certificate
// about to expire is replaced, and missing issuers are fetched. It therefore changes the
// configuration it is given, and a caller must not hold on to the certificate from before the
// call.
RUV::CObjectPtr<SIG::CPreparedSignature> CSession::PrepareSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfigIn,
                                                                    RUV::CObjectPtr<CDSS> const& pDSS)
{
    RUV::CLastErrorSetter setter;
    CSignatureConfiguration* const pConfig = RUV::ObjectCast<CSignatureConfiguration*>(pConfigIn.get());
    if (!pConfig) {
        Fail(setter, kErrIllegalArgument, "Invalid signature configuration type.");
        return {};
    }
    CCertificate* const pCertificate = RUV::ObjectCast<CCertificate*>(pConfig->GetCertificate().get());
    if (!pCertificate) {
        Fail(setter, kErrIllegalArgument, "Invalid signing certificate type.");
        return {};
    }
    bool bValidSoon;
    {
        RUV::CLastErrorSetter keep;
        // Looks 60 seconds ahead, since the signature is made some time after it is prepared. A
        // certificate with 45 seconds left is renewed now, one with two minutes left is kept.
        bValidSoon = pCertificate->Verify(RUV::CTime(RUV::CTime::Now().GetSeconds() + 60));
    }
    if (!bValidSoon) {
        RUV::CObjectPtr<CRevocationInformation> const pRI = new CRevocationInformation();
        // Sends the request the old certificate was created with, so the new one stands for the
        // same identity. The request moves to the new certificate, which can then be renewed in
        // turn.
        RUV::CObjectPtr<CCertificate> const pRenewed = CreateIdentity(pCertificate->GetIdentity(), pRI);
        if (!pRenewed) {
            setter.Propagate();
            return {};
        }
        // Certificate, revocation information and chain belong together and are replaced as one.
        // Clearing the mark and the old chain makes the block below look for issuers again;
        // without it the old certificate's chain would stay with the new certificate.
        pConfig->SetCertificate(pRenewed.get());
        pConfig->SetRevocationInformation(pRI.get());
        pConfig->SetChainBuilt(false);
        pConfig->GetCertificateChain().Clear();
    }
    if (!pConfig->IsChainBuilt()) {
        RUV::CObjectArray<SIG::CCertificate*> chain;
        bool bComplete;
        {
            RUV::CLastErrorSetter keep;
            // Only a probe: the local chain is dropped, and what counts is whether it can be
            // completed from the session's list and the system store. If it can, the request for
            // the trust chain is saved.
            bComplete = CCertificateStore::GetCertificateChain(
                chain, pConfig->GetCertificate().get(),
                {GetCertificateStore(), RUV::CObjectPtr<CCertificateStore>(GetSystemCertificateStore().get())});
        }
        if (!bComplete) {
            RUV::CLastErrorSetter keep;
            // The result is ignored on purpose of the flow: a failed fetch leaves the chain
            // incomplete but does not stop the preparation.
            FetchTrustChain();
        }
    }
    RUV::CObjectPtr<SIG::CPreparedSignature> const pPrepared = CSessionBase::PrepareSignature(pConfigIn, pDSS);
    setter.Propagate();
    return pPrepared;
}

bool CSession::CanAddValidationInformation() const
{
    return false;
}

// Lookups through the session see the issuers the service supplied. PrepareSignature asks the
// system store separately, so the two remain distinct.
RUV::CObjectPtr<CCertificateStore> CSession::GetCertificateStore()
{
    return m_pTrustChain.get();
}

// Sends no request: each certificate of this session's type gets a key object. That the service
// cannot sign with it shows only in SignHash.
RUV::CObjectPtr<BuiltIn::CKey> CSession::GetPrivateKey(RUV::CObjectPtr<SIG::CCertificate> const& pCertificateIn)
{
    RUV::CLastErrorSetter setter;
    CCertificate* const pCertificate = RUV::ObjectCast<CCertificate*>(pCertificateIn.get());
    if (!pCertificate) {
        Fail(setter, kErrIllegalArgument, "Invalid certificate type.");
        return {};
    }
    return new CKey(pCertificate);
}

// Sends the digest, not the signed data, to the service and returns its signature with the
// matching algorithm. The algorithm is stored before the request is made, so after false it may
// already be set; both outputs count only after true.
bool CSession::SignHash(RUV::CObjectPtr<CHash> const& pHash, RUV::CObjectPtr<BuiltIn::CKey> const& pKeyIn,
                        TSignaturePaddingType padding, RUV::CObjectPtr<CDataValue>& pSignatureValue,
                        RUV::CObjectPtr<CDataValue>& pSignatureAlgorithm)
{
    RUV::CLastErrorSetter setter;
    if (!pHash) {
        Fail(setter, kErrIllegalArgument, "Invalid hash argument.");
        return false;
    }
    char const* const szOID = pHash->GetOID() ? pHash->GetOID() : "";
    RUV::CObjectPtr<CDataValue> const pDigest = DigestOf(pHash);
    if (std::strcmp(szOID, kSha256) != 0) {
        Fail(setter, kErrUnsupportedFeature, std::string("Hash algorithm ") + szOID + " is not supported.");
        return false;
    }
    CKey* const pKey = RUV::ObjectCast<CKey*>(pKeyIn.get());
    if (!pKey || !pKey->GetCertificate()) {
        Fail(setter, kErrIllegalArgument, "Invalid key type.");
        return false;
    }
    if (static_cast<int>(padding) > 1) {
        RUV_LOG_ERROR("Signature padding algorithm {:d} is not supported.", static_cast<int>(padding));
        Fail(setter, kErrUnsupportedFeature, "Unsupported signature padding algorithm.");
        return false;
    }
    // Chooses the combined identifier of RSA and the hash, which is what pSignatureAlgorithm
    // needs, not the identifier of the hash alone.
    char const* const szAlgorithm = RSA::GetRSA_RSA_Algo(szOID);
    if (!szAlgorithm) {
        Fail(setter, kErrUnsupportedFeature, std::string("Unsupported hash algorithm ") + szOID + " for RSA.");
        return false;
    }
    pSignatureAlgorithm = new CAlgorithmIdentifier(szAlgorithm);

    // The identity's id and the digest are both part of the path, as in "identity/<id>/sign/<64
    // digits>", so the request needs no body.
    std::string const path = "identity/" + std::string(pKey->GetCertificate()->GetId().data()
                                                           ? pKey->GetCertificate()->GetId().data()
                                                           : "") +
                             "/sign/" + DigestText(pDigest.get());
    RUV::JSON::CValue response;
    if (!RequestResponse(RUV::CHttpRequest::eGet, path.c_str(), U(u"sign"), nullptr, response)) {
        setter.Propagate();
        return false;
    }
    RUV::JSON::CValue const& signature = response["signature"];
    if (IsMissing(signature)) {
        Fail(setter, kErrHttp, "Missing signature in sign response.");
        return false;
    }
    if (signature.GetType() != RUV::JSON::eString) {
        Fail(setter, kErrHttp, "Invalid signature type in sign response.");
        return false;
    }
    uint64_t const nUnits = signature.GetStringLength();
    RUV::CBuffer<unsigned char> bytes;
    // Two hex digits make one byte, so 512 digits need 256 bytes. The extra byte keeps the buffer
    // from being empty when the signature has fewer than two digits.
    bytes.resize(nUnits / 2 + 1);
    uint64_t const nBytes =
        nUnits ? RUV::CStringTraits<unsigned short>::FromHex(bytes.data(), nUnits / 2, signature.GetString(), nUnits) : 0;
    // Zero covers an empty text, for which the conversion is not even called. A count above the
    // room given is no valid result either and must not be used as a length below.
    if (nBytes == 0 || nBytes > nUnits / 2) {
        Fail(setter, kErrHttp, "Invalid signature in sign response.");
        return false;
    }
    pSignatureValue = new COctetStringValue(bytes.data(), static_cast<unsigned long>(nBytes));
    return true;
}

bool CSession::VerifySignature(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                               RUV::CObjectPtr<CDataValue> const& pSignatureAlgorithm,
                               RUV::CObjectPtr<CDataValue> const& pSignatureValue, RUV::CObjectPtr<CHash> const& pHash)
{
    // The key is the service's, the check needs only the certificate's public key.
    RUV::CObjectPtr<BuiltIn::CSession> const pSoftware = new BuiltIn::CSession();
    return pSoftware->VerifySignature(pCertificate, pSignatureAlgorithm, pSignatureValue, pHash);
}

// Offers no hash for signature configurations; only the overload for time-stamps supplies one.
bool CSession::CalculateHash(RUV::CHashFunction&, RUV::CObjectPtr<SIG::CSignatureConfiguration> const&) const
{
    return false;
}

// Identifies the account by a fixed tag, the base address and the API key; the secret is left out.
// The configuration does not enter, so every time-stamp configuration of the same address and key
// gives the same hash.
bool CSession::CalculateHash(RUV::CHashFunction& hash, RUV::CObjectPtr<SIG::CTimestampConfiguration> const&) const
{
    // The 13 characters are hashed without the closing zero.
    hash.ContinueHash("GlobalSignDss", 13);
    char const* const szUrl = m_baseUrl.GetText() ? m_baseUrl.GetText() : "";
    hash.ContinueHash(szUrl, static_cast<unsigned long>(std::strlen(szUrl)));
    for (uint64_t i = 0; i < m_apiKey.size(); ++i) {
        // Splits each unit into its low and high byte explicitly, so the hash does not depend on
        // the machine's byte order: 0x0141 is hashed as 0x41, 0x01.
        unsigned char const unit[2] = {static_cast<unsigned char>(m_apiKey[i] & 0xFF),
                                       static_cast<unsigned char>(m_apiKey[i] >> 8)};
        hash.ContinueHash(unit, 2);
    }
    return true;
}

// Room for the token has to be reserved before the token exists, so its size is taken from the
// cache of earlier ones. When nothing is known yet, a time-stamp is requested just to learn the
// size.
RUV::CObjectPtr<SIG::CPreparedSignature> CSession::PrepareTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig,
                                                                    RUV::CObjectPtr<CDSS> const&)
{
    RUV::CLastErrorSetter setter;
    CSignatureSizeCache& cache = CSignatureSizeCache::GetInstance();
    unsigned long nSize = cache.Get(*this, pConfig);
    if (nSize == 0) {
        // The hashed text is arbitrary, as only the length of the answer matters. If no hash can
        // be created, CreateTimestamp refuses the empty pointer and its error is passed on.
        RUV::CObjectPtr<CHash> const pProbe = CreateHash(kSha256);
        if (pProbe)
            pProbe->AddData("asdf", 4);
        // Without a prepared signature the reserved size counts as 0, which makes CreateTimestamp
        // store the size it finds. The second cache lookup below depends on that.
        if (!CreateTimestamp(pConfig, {}, pProbe)) {
            setter.Propagate();
            return {};
        }
        nSize = cache.Get(*this, pConfig);
        if (nSize == 0) {
            Fail(setter, kErrUnsupportedOperation, "Unable to prepare time-stamp signature.");
            return {};
        }
    }
    return new BuiltIn::CPreparedSignature(nSize);
}

// Fetches a token for the digest, keeps its bytes as the signature and notes the size for later
// preparations. The token is decoded only to confirm that it can be read and to find its date;
// what is stored are the bytes as received.
RUV::CObjectPtr<SIG::CSignature> CSession::CreateTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig,
                                                           RUV::CObjectPtr<SIG::CPreparedSignature> const& pPrepared,
                                                           RUV::CObjectPtr<CHash> const& pHash)
{
    RUV::CLastErrorSetter setter;
    if (!RUV::ObjectCast<CTimestampConfiguration*>(pConfig.get())) {
        Fail(setter, kErrIllegalArgument, "Invalid time-stamp configuration.");
        return {};
    }
    if (!pHash) {
        Fail(setter, kErrIllegalArgument, "Hash object must not be null.");
        return {};
    }
    char const* const szOID = pHash->GetOID() ? pHash->GetOID() : "";
    RUV::CObjectPtr<CDataValue> const pDigest = DigestOf(pHash);
    if (std::strcmp(szOID, kSha256) != 0) {
        Fail(setter, kErrUnsupportedFeature, std::string("Hash algorithm ") + szOID + " is not supported.");
        return {};
    }
    std::string const path = "timestamp/" + DigestText(pDigest.get());
    RUV::JSON::CValue response;
    if (!RequestResponse(RUV::CHttpRequest::eGet, path.c_str(), U(u"time-stamp"), nullptr, response)) {
        setter.Propagate();
        return {};
    }
    RUV::JSON::CValue const& token = response["token"];
    if (IsMissing(token)) {
        Fail(setter, kErrHttp, "Missing token in time-stamp response.");
        return {};
    }
    if (token.GetType() != RUV::JSON::eString) {
        Fail(setter, kErrHttp, "Invalid token type in time-stamp response.");
        return {};
    }
    RUV::CObjectPtr<BuiltIn::CSignature> const pSignature = new BuiltIn::CSignature();
    RUV::CBuffer<unsigned char> bytes;
    RUV::CStringTraits<unsigned short>::FromBase64(bytes, token.GetString(), token.GetStringLength());
    pSignature->SetData(bytes.data(), bytes.size());
    RUV::CObjectPtr<CDataValue> pValue;
    {
        CMessage message(bytes.data(), static_cast<unsigned long>(bytes.size()));
        pValue = message.Decode();
    }
    if (!pValue) {
        // The decoder's own error is preferred, as it says more. The general message steps in only
        // when the decoder left none.
        setter.Propagate();
        if (!setter.m_pError || setter.m_pError->GetCode() == 0)
            Fail(setter, kErrHttp, "Invalid token in time-stamp response.");
        return {};
    }
    {
        RUV::CLastErrorSetter keep;
        RUV::CObjectPtr<CTSTInfo> const pInfo = CTSTInfo::Create(CCMS::FromValue(pValue.get()));
        RUV::CDate genTime;
        // The date is an extra: if it cannot be read from the token, the signature is returned
        // without one.
        if (pInfo && pInfo->GetGenTime(genTime))
            pSignature->SetDate(genTime);
    }
    uint64_t const nCount = bytes.size();
    // Adds a fortieth as reserve, because tokens vary in length: 6000 bytes give 6000 + 150 =
    // 6150.
    uint64_t const nWanted = nCount + nCount / 40;
    uint64_t const nReserved = pPrepared ? pPrepared->GetSize() : 0;
    // Subtracts the smaller from the larger value, since an unsigned difference would otherwise
    // wrap around.
    uint64_t const nDiff = nWanted > nReserved ? nWanted - nReserved : nReserved - nWanted;
    // Small deviations leave the cache alone. With 6150 reserved, a token of 6050 bytes wants
    // 6201, and the difference of 51 is within 6201 / 80 = 77. One of 6100 wants 6252, and 102
    // exceeds 78, so the new size is stored. This serves the next preparation; the present one
    // keeps its size.
    if (nDiff > nWanted / 80) {
        RUV::CLastErrorSetter keep;
        CSignatureSizeCache::GetInstance().Add(*this, pConfig, static_cast<unsigned long>(nWanted));
    }
    return pSignature.get();
}

} // namespace SIG::GlobalSign
