// The software-key provider: certificates and private keys held as OpenSSL objects, the
// system certificate store of trusted and intermediate certificates, and the sessions that
// build CMS signatures with this library (CSessionBase, shared with the token and remote
// providers) and sign with software keys (CSession).
#pragma once

#include <libsig/asn1/sigasn1.h>
#include <libsig/cert/sigcertificate.h>
#include <libsig/cms/sigcms.h>
#include <libsig/hash/sighash.h>
#include <libsig/session/sigcertstore.h>
#include <libsig/session/sigsession.h>
#include <libsig/session/sigsignature.h>
#include <libsig/signed/sigbuiltin.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/core/ruvuri.h>
#include <duzuru/system/ruvfile.h>

#include <cstdint>
#include <memory>

// OpenSSL's types, named as its own headers name them, so that this header does not pull
// OpenSSL into every user.
struct x509_st;
struct evp_pkey_st;
struct evp_md_st;
struct bio_st;
typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_md_st EVP_MD;
typedef struct bio_st BIO;
struct evp_pkey_ctx_st;
typedef struct evp_pkey_ctx_st EVP_PKEY_CTX;

namespace RUV {
class CDate;
class CTime;
} // namespace RUV

namespace SIG {

class CDSS;
class CRevocationInformation;

namespace BuiltIn {

// A private key a session's SignHash signs with. Tokens and remote services derive their
// own.
class CKey : public RUV::CObject {
public:
    CKey() noexcept;
    ~CKey() override;

    // The algorithm of the key: rsaEncryption with NULL parameters, id-ecPublicKey with the
    // named curve, and so on.
    virtual RUV::CObjectPtr<CAlgorithmIdentifier> GetAlgorithm() const = 0;
};

// A key held by OpenSSL.
class CEvpPKey : public CKey {
public:
    // Takes ownership of the key.
    CEvpPKey(EVP_PKEY* pKey, RUV::CObjectPtr<CAlgorithmIdentifier> const& pAlgorithm) noexcept;
    ~CEvpPKey() override;
    CEvpPKey(CEvpPKey const&) = delete;
    CEvpPKey& operator=(CEvpPKey const&) = delete;

    RUV::CObjectPtr<CAlgorithmIdentifier> GetAlgorithm() const override;
    EVP_PKEY* GetEvpPKey() const noexcept { return m_pKey; }

    // A signing context of the key set up for the digest and padding (0 for none, else an
    // RSA padding with the salt as long as the digest), as a copy the caller frees. Setting
    // a context up looks the algorithms up in the providers each time; a copy of one set up
    // before skips that. Null when OpenSSL refuses the setup.
    EVP_PKEY_CTX* NewSignContext(EVP_MD const* pMd, int nPadding, int nSaltLength) const;

private:
    EVP_PKEY* m_pKey;
    RUV::CObjectPtr<CAlgorithmIdentifier> m_pAlgorithm;
    // The set-up contexts, by digest and padding; guarded by a mutex of their own.
    struct SSignContexts;
    std::unique_ptr<SSignContexts> m_pSignContexts;
};

// A certificate held by OpenSSL too, with its private key when it has one. The X.509
// fields are read from the decoded value of the base; the X509 serves OpenSSL.
class CCertificate : public CEmbeddedCertificate {
public:
    // Takes ownership of both; a key becomes a CEvpPKey with the algorithm of the
    // certificate's public key.
    CCertificate(RUV::CObjectPtr<CDataValue> const& pValue, X509* pX509, EVP_PKEY* pKey);
    ~CCertificate() override;

    // Takes ownership of both in every case; null (no error) when the certificate does not
    // encode.
    static RUV::CObjectPtr<CCertificate> Create(X509* pX509, EVP_PKEY* pKey);
    // One DER or PEM certificate off the front of the slice, which then starts after it;
    // null with 0x80300110 when there is none.
    static RUV::CObjectPtr<CCertificate> Create(RUV::CSlice<unsigned char const>& data);
    // The certificate (with its key when the data holds one) and the further certificates,
    // appended to the array in the reverse of their stored order. On failure the out
    // certificate is unchanged: 0x80300110 for unreadable data, 0x80300111 for a wrong
    // password. A null password is passed to OpenSSL as none.
    static bool ParsePkcs12(RUV::CSlice<unsigned char const> data, unsigned short const* szPassword,
                            RUV::CObjectPtr<CCertificate>& pCertificate, RUV::CObjectArray<CCertificate*>& chain);

    X509* GetX509() const noexcept { return m_pX509; }
    // Empty when the certificate has no key.
    RUV::CObjectPtr<CKey> const& GetKey() const noexcept { return m_pKey; }

private:
    X509* m_pX509;
    RUV::CObjectPtr<CKey> m_pKey;
};

// The OpenSSL digest of a dotted digest OID (compared exactly), null for any other.
EVP_MD const* GetEvpMd(char const* szOID);

// A read-only OpenSSL memory BIO over the slice's bytes (no copy); null when OpenSSL
// refuses it.
std::shared_ptr<BIO> BIO_new_mem_buf(RUV::CSlice<unsigned char const> data);

// Reads every file directly inside the folder as a certificate into the list; files that
// are no certificate are logged and skipped. A folder that does not exist adds nothing.
void AddCertificates(RUV::CObjectPtr<CCertificateList> const& pList, RUV::CFile const& folder);

// The trusted and intermediate certificates of the user's and the installation's
// Certificates folders, read on first use ("system"). A missing issuer is downloaded from
// the certificate's CA-issuers address into a list of its own, which only answers issuer
// lookups: a downloaded certificate is never a "system" certificate.
class CSystemCertificateStore : public CLazyLoadingStore {
public:
    CSystemCertificateStore();
    ~CSystemCertificateStore() override;

    // The base store first; then, when the certificate names a CA-issuers address, the
    // downloaded issuers.
    RUV::CObjectPtr<SIG::CCertificate> GetIssuerCertificate(SIG::CCertificate* pCertificate) override;

    // Adds the certificate to the loaded list and writes it into the user folder.
    bool AddToStore(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate);
    // The file-writing half of AddToStore: "<SHA-1 in lower-case hex>.cer" in the user
    // folder, which is made when missing.
    bool DoAddToStore(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate);

    // A certificate from the whole of a stream; empty with the stream's or the reader's
    // error.
    static RUV::CObjectPtr<SIG::CCertificate> ReadCertificate(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream);

    RUV::CFile const& GetUserFolder() const noexcept { return m_userFolder; }
    RUV::CFile const& GetInstallationFolder() const noexcept { return m_installationFolder; }
    // The certificates downloaded from CA-issuers addresses (issuers only, never trusted).
    RUV::CObjectPtr<CCertificateList> const& GetDownloadedCertificates() const noexcept { return m_pDownloaded; }
    // Whether the certificate (by SHA-1 fingerprint) came from a CA-issuers download.
    bool IsDownloaded(SIG::CCertificate* pCertificate);

protected:
    void OnLoad(RUV::CObjectPtr<CCertificateList> const& pList) override;

private:
    bool m_bDownloadMissingIssuers = true;
    RUV::CFile m_userFolder;
    RUV::CFile m_installationFolder;
    RUV::CObjectPtr<CCertificateList> m_pDownloaded;
};

// The shared machinery of every session whose signatures this library builds as CMS over
// OpenSSL: preparing and creating CMS signatures and document time-stamps, verification
// and issuer-signature checks. Keys, hashing and signing are left to derived sessions.
class CSessionBase : public SIG::CSession {
public:
    CSessionBase();
    ~CSessionBase() override;

    RUV::CObjectPtr<SIG::CPreparedSignature> PrepareSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                                              RUV::CObjectPtr<CDSS> const& pDSS) override;
    RUV::CObjectPtr<SIG::CSignature> CreateSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                                     RUV::CObjectPtr<SIG::CPreparedSignature> const& pPrepared,
                                                     RUV::CObjectPtr<CHash> const& pHash) override;
    RUV::CObjectPtr<SIG::CPreparedSignature> PrepareTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig,
                                                              RUV::CObjectPtr<CDSS> const& pDSS) override;
    RUV::CObjectPtr<SIG::CSignature> CreateTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig,
                                                     RUV::CObjectPtr<SIG::CPreparedSignature> const& pPrepared,
                                                     RUV::CObjectPtr<CHash> const& pHash) override;
    // True.
    bool CanAddValidationInformation() const override;
    bool AddValidationInformation(RUV::CObjectPtr<CCMS> const& pCMS, RUV::CTime const& time,
                                  RUV::CObjectPtr<CDSS> const& pDSS) override;
    // One link of the chain: an OCSP answer or a CRL for the certificate (and for the
    // delegated responder that signed the answer) into the store, unless the store or the
    // signature's revocation information already covers it at the time. The issuer must
    // not be empty.
    bool AddValidationInformation(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                                  RUV::CObjectPtr<SIG::CCertificate> const& pIssuer, RUV::CTime const& time,
                                  RUV::CObjectPtr<CRevocationInformation> const& pRI, RUV::CObjectPtr<CDSS> const& pDSS);

    virtual RUV::CObjectPtr<CCertificateStore> GetCertificateStore() = 0;
    virtual RUV::CObjectPtr<CKey> GetPrivateKey(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate) = 0;
    virtual RUV::CObjectPtr<SIG::CTimestampConfiguration>
    CreateTimestampConfiguration(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig) = 0;
    // Signs the hash's value with the key; the signature value and the algorithm for the
    // CMS come out.
    virtual bool SignHash(RUV::CObjectPtr<CHash> const& pHash, RUV::CObjectPtr<CKey> const& pKey,
                          TSignaturePaddingType padding, RUV::CObjectPtr<CDataValue>& pSignatureValue,
                          RUV::CObjectPtr<CDataValue>& pSignatureAlgorithm) = 0;
    // Over raw bytes: the digest follows from the signature algorithm, the check goes to
    // the VerifySignature over a hash. A mismatch is false with an empty error.
    virtual bool VerifySignature(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                                 RUV::CObjectPtr<CDataValue> const& pSignatureAlgorithm,
                                 RUV::CObjectPtr<CDataValue> const& pSignatureValue, unsigned char const* pData,
                                 uint64_t nSize);
    virtual bool VerifySignature(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                                 RUV::CObjectPtr<CDataValue> const& pSignatureAlgorithm,
                                 RUV::CObjectPtr<CDataValue> const& pSignatureValue,
                                 RUV::CObjectPtr<CHash> const& pHash) = 0;

    // Sets (non-null) or clears (null) the time-stamp authority. A URL that fails the
    // checks (scheme http or https, a host) is kept and counts as set; the result is false.
    bool SetTimestampUrl(char const* szUrl);
    // The text given to SetTimestampUrl, null when none is set.
    char const* GetTimestampUrl() const;
    bool HasTimestampUrl() const noexcept { return m_bTimestampUrlSet; }
    RUV::CUri const& GetTimestampUri() const noexcept { return m_timestampUrl; }

    // A configuration for a signing certificate the session has a key for, valid five
    // seconds from now and allowed to sign.
    RUV::CObjectPtr<SIG::CSignatureConfiguration> CreateSignatureConfiguration(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate);
    // Fills the digest algorithm, message digest and signing time of the prepared CMS and
    // signs its signed attributes.
    bool Sign(RUV::CObjectPtr<CCMS> const& pCMS, RUV::CObjectPtr<CHash> const& pHash, RUV::CObjectPtr<CKey> const& pKey,
              TSignaturePaddingType padding, RUV::CDate* pSigningTime);
    // Whether the issuer signed the certificate.
    bool VerifyIssuerSignature(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                               RUV::CObjectPtr<SIG::CCertificate> const& pIssuer);

    RUV::CObjectPtr<CSystemCertificateStore> const& GetSystemCertificateStore() const noexcept { return m_pSystemStore; }

private:
    bool m_bTimestampUrlSet = false;
    RUV::CUri m_timestampUrl;
    RUV::CObjectPtr<CSystemCertificateStore> m_pSystemStore;
};

// The session that signs with software keys read from PKCS#12 data.
class CSession : public CSessionBase {
public:
    CSession();
    ~CSession() override;

    // Adds the two short cuts for prepared and external configurations.
    RUV::CObjectPtr<SIG::CPreparedSignature> PrepareSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                                              RUV::CObjectPtr<CDSS> const& pDSS) override;
    RUV::CObjectPtr<SIG::CSignature> CreateSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                                     RUV::CObjectPtr<SIG::CPreparedSignature> const& pPrepared,
                                                     RUV::CObjectPtr<CHash> const& pHash) override;
    // The list named "session", the same object on every call.
    RUV::CObjectPtr<CCertificateStore> GetCertificateStore() override;
    RUV::CObjectPtr<CKey> GetPrivateKey(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate) override;
    RUV::CObjectPtr<SIG::CTimestampConfiguration>
    CreateTimestampConfiguration(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig) override;
    bool SignHash(RUV::CObjectPtr<CHash> const& pHash, RUV::CObjectPtr<CKey> const& pKey, TSignaturePaddingType padding,
                  RUV::CObjectPtr<CDataValue>& pSignatureValue, RUV::CObjectPtr<CDataValue>& pSignatureAlgorithm) override;
    using CSessionBase::VerifySignature;
    bool VerifySignature(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                         RUV::CObjectPtr<CDataValue> const& pSignatureAlgorithm,
                         RUV::CObjectPtr<CDataValue> const& pSignatureValue, RUV::CObjectPtr<CHash> const& pHash) override;

    // A signature configuration from PKCS#12 data, with the chain in its certificate list.
    RUV::CObjectPtr<SIG::CSignatureConfiguration>
    CreateSignatureFromCertificate(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                                   unsigned short const* szPassword);
    // For signatures whose value is made outside: only size, name and SubFilter. No checks.
    RUV::CObjectPtr<SIG::CSignatureConfiguration> CreatePreparedSignature(uint64_t nSize, unsigned short const* szName,
                                                                          char const* szSubFilter);
    // For inserting a signature made outside: a copy of its bytes. No checks.
    RUV::CObjectPtr<SIG::CSignatureConfiguration> ReadExternalSignature(unsigned char const* pData, uint64_t nSize);

protected:
    bool OnIsValid() const override;

private:
    RUV::CObjectPtr<CCertificateList> m_pCertificates;
};

} // namespace BuiltIn
} // namespace SIG
