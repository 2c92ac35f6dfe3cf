// The Swisscom All-in Signing Service: an OASIS DSS server with profiles of its own. It
// signs document hashes with static identities (keys it holds for the customer) or with
// on-demand identities (a certificate issued per request for a distinguished name, which
// the signer may have to confirm on a mobile phone: the step-up), and time-stamps them.
#pragma once

#include <libsig/cms/sigcms.h>
#include <libsig/remote/sigserverdss.h>
#include <libsig/session/sigsignature.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/core/ruvuri.h>

#include <libxml/xmldocument.h>

#include <cstdint>

namespace SIG::SwisscomSigSrv {

// The base of the service's own identifiers (profiles, schema, result minors).
unsigned short const* GetServiceBaseUri() noexcept;
// The schema namespace below that base, declared with the prefix "sc".
unsigned short const* GetSchemaNamespace() noexcept;
// "urn:oasis:names:tc:dss:1.0:profiles:asynchronousprocessing:1.0", prefix "async".
unsigned short const* GetAsyncNamespace() noexcept;
// The namespace of the "detail" element of a Mobile ID fault.
unsigned short const* GetMobileIdNamespace() noexcept;

// What an on-demand signature needs for the signer's confirmation on a phone. The texts
// are sent as they are. A subclass hands a consent URL to whoever can open it.
class CStepUp : public RUV::CObject {
public:
    CStepUp();
    ~CStepUp() override;

    // Called on the signing thread, at most once per signature, before polling starts.
    virtual void OnConsentRequired(unsigned short const* szUrl) = 0;

    unsigned short const* GetMSISDN() const noexcept { return m_msisdn; }
    void SetMSISDN(unsigned short const* sz) { m_msisdn = Text(sz); }
    unsigned short const* GetMessage() const noexcept { return m_message; }
    void SetMessage(unsigned short const* sz) { m_message = Text(sz); }
    unsigned short const* GetLanguage() const noexcept { return m_language; }
    void SetLanguage(unsigned short const* sz) { m_language = Text(sz); }
    // True when the caller can take a consent URL.
    bool GetConsentFlag() const noexcept { return m_bConsent; }
    void SetConsentFlag(bool b) noexcept { m_bConsent = b; }

private:
    static RUV::CBasicString<unsigned short> Text(unsigned short const* sz);

    RUV::CBasicString<unsigned short> m_msisdn;
    RUV::CBasicString<unsigned short> m_message;
    RUV::CBasicString<unsigned short> m_language;
    bool m_bConsent = false;
};

class CSignatureConfiguration : public SIG::CSignatureConfiguration {
public:
    // A static identity (null texts leave the fields empty).
    CSignatureConfiguration(unsigned short const* szIdentity, unsigned short const* szName);
    // An on-demand identity for the distinguished name, with an optional step-up.
    CSignatureConfiguration(unsigned short const* szIdentity, unsigned short const* szDistinguishedName,
                            unsigned short const* szName, RUV::CObjectPtr<CStepUp> const& pStepUp);
    ~CSignatureConfiguration() override;

    unsigned short const* GetName() const override { return m_name; }
    char const* GetSubFilter() const override;
    char const* GetMessageDigestOID() const override;
    bool HasSHA3() const override;
    bool HasECDSA() const override { return false; }

    RUV::CBasicString<unsigned short> const& GetIdentity() const noexcept { return m_identity; }
    RUV::CBasicString<unsigned short> const& GetDistinguishedName() const noexcept { return m_dn; }
    RUV::CObjectPtr<CStepUp> const& GetStepUp() const noexcept { return m_pStepUp; }
    void SetStepUp(RUV::CObjectPtr<CStepUp> const& p) { m_pStepUp = p; }
    THashAlgorithm GetHashAlgorithm() const noexcept { return m_hash; }
    void SetHashAlgorithm(THashAlgorithm h) noexcept { m_hash = h; }
    TSignatureFormat GetSignatureFormat() const noexcept { return m_format; }
    void SetSignatureFormat(TSignatureFormat f) noexcept { m_format = f; }
    bool GetAddTimestamp() const noexcept { return m_bAddTimestamp; }
    void SetAddTimestamp(bool b) noexcept { m_bAddTimestamp = b; }
    bool GetEmbedValidationInformation() const noexcept { return m_bEmbedValidationInformation; }
    void SetEmbedValidationInformation(bool b) noexcept { m_bEmbedValidationInformation = b; }

private:
    RUV::CBasicString<unsigned short> m_identity;
    RUV::CBasicString<unsigned short> m_name;
    RUV::CBasicString<unsigned short> m_dn;
    RUV::CObjectPtr<CStepUp> m_pStepUp;
    THashAlgorithm m_hash = eHashSHA256;
    TSignatureFormat m_format = eAdbePkcs7Detached;
    bool m_bAddTimestamp = false;
    bool m_bEmbedValidationInformation = true;
};

class CTimestampConfiguration : public SIG::CTimestampConfiguration {
public:
    explicit CTimestampConfiguration(unsigned short const* szIdentity);
    ~CTimestampConfiguration() override;

    char const* GetMessageDigestOID() const override;
    bool HasSHA3() const override;

    RUV::CBasicString<unsigned short> const& GetIdentity() const noexcept { return m_identity; }
    THashAlgorithm GetHashAlgorithm() const noexcept { return m_hash; }
    void SetHashAlgorithm(THashAlgorithm h) noexcept { m_hash = h; }

private:
    RUV::CBasicString<unsigned short> m_identity;
    THashAlgorithm m_hash = eHashSHA256;
};

class CSession : public SRVDSS::CSessionBase {
public:
    // The session on the service below the URL's path ("AIS-Server/rs/v1.0" appended), or
    // empty with the reason as the thread's last error. A URL that is not https must name
    // a loopback host: the request documents would cross the network in the clear.
    static RUV::CObjectPtr<CSession> Create(RUV::CUri const& url, RUV::CObjectPtr<RUV::CSslContext> const& pSslContext);
    // The URL as it is; Create is the way to make a session.
    CSession(RUV::CUri const& url, RUV::CObjectPtr<RUV::CSslContext> const& pSslContext);
    ~CSession() override;

    RUV::CObjectPtr<SIG::CSignature> CreateSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                                     RUV::CObjectPtr<SIG::CPreparedSignature> const& pPrepared,
                                                     RUV::CObjectPtr<CHash> const& pHash) override;
    RUV::CObjectPtr<SIG::CSignature> CreateTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig,
                                                     RUV::CObjectPtr<SIG::CPreparedSignature> const& pPrepared,
                                                     RUV::CObjectPtr<CHash> const& pHash) override;
    unsigned long EstimateSignatureSize(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig) override;
    unsigned long EstimateTimestampSize(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig) override;

    // A new "SignRequest" document with the namespaces, the profile, the request
    // identifier (none for null) and the claimed identity; the three declarations are
    // those further elements are made in.
    static RUV::CObjectPtr<XML::CDocument> CreateRequestDoc(unsigned short const* szIdentity,
                                                            unsigned short const* szRequestId,
                                                            XML::CNamespaceDecl*& pDss, XML::CNamespaceDecl*& pSchema,
                                                            XML::CNamespaceDecl*& pXmlDsig);

    // The error (new, owned by the caller) of a failed result; the response element is the
    // "SignResponse", where Mobile ID faults are read. The major text is not consulted.
    static RUV::IError* MapError(RUV::CBasicString<unsigned short> const& major,
                                 RUV::CBasicString<unsigned short> const& minor,
                                 RUV::CBasicString<unsigned short> const& message, XML::CElement const* pResponse);

    // The wait between two polls of a pending signature (RUV::CThread::Sleep); tests put
    // their own in to run without waiting. Returns the one before.
    using TSleep = void (*)(uint32_t nMilliseconds);
    static TSleep SetSleep(TSleep pfnSleep) noexcept;

private:
    bool CalculateHash(RUV::CHashFunction& hash, RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig) const override;
    bool CalculateHash(RUV::CHashFunction& hash, RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig) const override;

    // Pending answers: the consent URL and the polls, the last response in place.
    bool CompleteAsync(CSignatureConfiguration const& config, RUV::CObjectPtr<XML::CDocument>& response,
                       RUV::CBasicString<unsigned short>& major, RUV::CBasicString<unsigned short>& minor,
                       RUV::CBasicString<unsigned short>& message);
    // Success: the signature object and the size cache; otherwise the mapped error.
    template <class TConfig>
    RUV::CObjectPtr<SIG::CSignature> Complete(RUV::CLastErrorSetter& setter, RUV::CObjectPtr<TConfig> const& pConfig,
                                              RUV::CObjectPtr<SIG::CPreparedSignature> const& pPrepared,
                                              RUV::CBasicString<char> const& requestId,
                                              RUV::CObjectPtr<XML::CDocument> const& response,
                                              RUV::CBasicString<unsigned short> const& major,
                                              RUV::CBasicString<unsigned short> const& minor,
                                              RUV::CBasicString<unsigned short> const& message);
};

} // namespace SIG::SwisscomSigSrv
