// The GlobalSign Digital Signing Service: a remote service that keeps the keys of the
// signing certificates it issues (identities), signs SHA-256 digests with them and issues
// RFC 3161 time-stamps. The session logs in over HTTPS with a TLS client certificate and
// an API key and builds its CMS signatures with the shared machinery of CSessionBase.
#pragma once

#include <libsig/asn1/sigasn1.h>
#include <libsig/cert/sigcertificate.h>
#include <libsig/provider/sigprovider.h>
#include <libsig/session/sigcertstore.h>
#include <libsig/session/sigsizecache.h>
#include <libsig/signed/sigbuiltin.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvpath.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/core/ruvuri.h>
#include <duzuru/net/ruvhttp.h>
#include <duzuru/net/ruvhttpconnection.h>
#include <duzuru/system/ruvjson.h>

#include <cstdint>

namespace RUV {
class CSslContext;
} // namespace RUV

namespace SIG {

class CRevocationInformation;

namespace GlobalSign {

// Transport failures, HTTP errors, malformed or incomplete answers.
constexpr TPDFErrorCode kErrHttp = 0x80301018;
// 429 and 503: try again later.
constexpr TPDFErrorCode kErrRetry = 0x80301019;
// 400, 401, 402, 422 and a refused client certificate.
constexpr TPDFErrorCode kErrPermission = 0x80300117;
constexpr TPDFErrorCode kErrIllegalArgument = 0x80300103;
constexpr TPDFErrorCode kErrUnsupportedFeature = 0x80300113;
constexpr TPDFErrorCode kErrUnsupportedOperation = 0x80300101;

// An answer body larger than this is refused: every real answer is a few kilobytes.
constexpr uint64_t kMaxResponseSize = 4u << 20;

// The error code of an HTTP status that is not accepted.
TPDFErrorCode MapStatus(uint32_t nStatus) noexcept;

// The decoded bytes of the first PEM block of the text when it carries the label, else
// empty. Text after the block's end line is ignored.
RUV::CObjectPtr<CDataValue> DecodePEM(RUV::CBasicString<unsigned short> const& text, unsigned short const* szLabel);

// The judgement of one answer (status, reason phrase, content type or null, body bytes)
// to the request for description at the URL: the parsed JSON in response and true, or
// false with the error as the thread's last error. RequestResponse uses it after the
// exchange; it touches no connection.
bool ClassifyResponse(uint32_t nStatus, char const* szReason, char const* szContentType, unsigned char const* pBody,
                      uint64_t nBody, unsigned short const* szDescription, char const* szUrl,
                      RUV::JSON::CValue& response);

// The certificate of an identity, with what recreates the identity when it expires.
class CCertificate : public CEmbeddedCertificate {
public:
    CCertificate(RUV::CObjectPtr<CDataValue> const& pValue, RUV::CBasicString<char>&& id,
                 RUV::JSON::CValue&& identity);
    ~CCertificate() override;

    RUV::CBasicString<char> const& GetId() const noexcept { return m_id; }
    RUV::JSON::CValue& GetIdentity() noexcept { return m_identity; }

private:
    RUV::CBasicString<char> m_id;
    RUV::JSON::CValue m_identity;
};

// The key of an identity: it stays at the service.
class CKey : public BuiltIn::CKey {
public:
    explicit CKey(RUV::CObjectPtr<CCertificate> const& pCertificate);
    ~CKey() override;

    RUV::CObjectPtr<CAlgorithmIdentifier> GetAlgorithm() const override;
    RUV::CObjectPtr<CCertificate> const& GetCertificate() const noexcept { return m_pCertificate; }

private:
    RUV::CObjectPtr<CCertificate> m_pCertificate;
};

// SHA-256 with PKCS#1 v1.5, the identity's revocation information attached.
class CSignatureConfiguration : public BuiltIn::CSignatureConfiguration {
public:
    CSignatureConfiguration(RUV::CObjectPtr<CCertificate> const& pCertificate,
                            RUV::CObjectPtr<CRevocationInformation> const& pRI);
    ~CSignatureConfiguration() override;
};

class CTimestampConfiguration : public BuiltIn::CTimestampConfiguration {
public:
    CTimestampConfiguration() noexcept;
    ~CTimestampConfiguration() override;
};

class CSession : public BuiltIn::CSessionBase, private ISignatureSizeHashProvider {
public:
    // Connects to the URL's authority and logs in; on failure the session is not valid and
    // the reason is the thread's last error. The TLS context is needed for https.
    CSession(RUV::CUri const& url, unsigned short const* szApiKey, unsigned short const* szApiSecret,
             RUV::CObjectPtr<RUV::CSslContext> const& pSslContext);
    ~CSession() override;

    // A new identity at the service: the static one for null, else the JSON text posted.
    RUV::CObjectPtr<CSignatureConfiguration> CreateSignatureForIdentity(unsigned short const* szIdentity);
    RUV::CObjectPtr<CTimestampConfiguration> CreateTimestampConfiguration();

    RUV::CObjectPtr<SIG::CPreparedSignature> PrepareSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                                              RUV::CObjectPtr<CDSS> const& pDSS) override;
    RUV::CObjectPtr<SIG::CPreparedSignature> PrepareTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig,
                                                              RUV::CObjectPtr<CDSS> const& pDSS) override;
    RUV::CObjectPtr<SIG::CSignature> CreateTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig,
                                                     RUV::CObjectPtr<SIG::CPreparedSignature> const& pPrepared,
                                                     RUV::CObjectPtr<CHash> const& pHash) override;
    // False: validation information is gathered by a software-key session.
    bool CanAddValidationInformation() const override;
    // The trust-chain list.
    RUV::CObjectPtr<CCertificateStore> GetCertificateStore() override;
    RUV::CObjectPtr<BuiltIn::CKey> GetPrivateKey(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate) override;
    RUV::CObjectPtr<SIG::CTimestampConfiguration>
    CreateTimestampConfiguration(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig) override;
    bool SignHash(RUV::CObjectPtr<CHash> const& pHash, RUV::CObjectPtr<BuiltIn::CKey> const& pKey,
                  TSignaturePaddingType padding, RUV::CObjectPtr<CDataValue>& pSignatureValue,
                  RUV::CObjectPtr<CDataValue>& pSignatureAlgorithm) override;
    using CSessionBase::VerifySignature;
    // In software, as the software-key session checks.
    bool VerifySignature(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                         RUV::CObjectPtr<CDataValue> const& pSignatureAlgorithm,
                         RUV::CObjectPtr<CDataValue> const& pSignatureValue, RUV::CObjectPtr<CHash> const& pHash) override;

    // One exchange with the service below the base URL; see ClassifyResponse.
    bool RequestResponse(RUV::CHttpRequest::TMethod method, RUV::CSingleRootPath<char, '/'> const& path,
                         unsigned short const* szDescription, RUV::JSON::CValue const* pRequest,
                         RUV::JSON::CValue& response);

    RUV::CUri const& GetBaseUrl() const noexcept { return m_baseUrl; }
    RUV::CObjectPtr<CCertificateList> const& GetTrustChain() const noexcept { return m_pTrustChain; }
    RUV::CObjectPtr<CRevocationInformation> const& GetRevocationInformation() const noexcept { return m_pRI; }

protected:
    bool OnIsValid() const override;

private:
    bool CalculateHash(RUV::CHashFunction& hash, RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig) const override;
    bool CalculateHash(RUV::CHashFunction& hash, RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig) const override;

    bool Login(unsigned short const* szApiKey, unsigned short const* szApiSecret);
    RUV::CObjectPtr<CCertificate> CreateIdentity(RUV::JSON::CValue& identity,
                                                 RUV::CObjectPtr<CRevocationInformation> const& pRI);
    bool FetchTrustChain();

    RUV::CUri m_baseUrl;
    RUV::CHttpPersistentConnection m_connection;
    RUV::CBasicString<unsigned short> m_apiKey;
    RUV::CBasicString<char> m_bearer;
    RUV::CObjectPtr<CCertificateList> m_pTrustChain;
    RUV::CObjectPtr<CRevocationInformation> m_pRI;
};

} // namespace GlobalSign
} // namespace SIG
