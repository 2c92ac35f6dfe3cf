// The software-key provider's signature and time-stamp configurations, prepared signatures
// and signatures; the PKCS#11 provider reuses them and remote services extend them.
#pragma once

#include <libsig/cert/sigcertificate.h>
#include <libsig/cms/sigcms.h>
#include <libsig/session/sigcertstore.h>
#include <libsig/session/sigsignature.h>
#include <libsig/signed/sigsigneddata.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/system/ruvdate.h>

#include <cstdint>

namespace SIG {

// How an RSA key signs: 0 and 1 PKCS#1 v1.5, 2 RSASSA-PSS. Other keys ignore it.
enum TSignaturePaddingType : int {
    eSignaturePaddingDefault = 0,
    eSignaturePaddingPKCS1 = 1,
    eSignaturePaddingPSS = 2,
};

// Where the validation information of a signature goes.
enum TValidationInformation : int {
    eValidationNone = 0,
    eValidationEmbedInSignature = 1, // the revocation attribute; not with ETSI.CAdES.detached
    eValidationEmbedInDocument = 2,  // the document security store, which must be writable
};

extern char const g_szOID_ECC_PublicKey[]; // 1.2.840.10045.2.1

namespace BuiltIn {

class CSignatureConfiguration : public SIG::CSignatureConfiguration {
public:
    // SHA-256, CAdES, no time-stamp; PSS padding for an RSA key; validation information
    // in the document when the certificate names a CRL or OCSP service.
    explicit CSignatureConfiguration(RUV::CObjectPtr<CCertificate> const& pCertificate);
    ~CSignatureConfiguration() override;

    // The subject's display name of the signing certificate.
    unsigned short const* GetName() const override;
    char const* GetSubFilter() const override;
    char const* GetMessageDigestOID() const override;
    bool HasSHA3() const override;
    bool HasECDSA() const override;

    RUV::CObjectPtr<CCertificate> const& GetCertificate() const noexcept { return m_pCertificate; }
    // A provider that renews an expiring identity swaps the certificate in.
    void SetCertificate(RUV::CObjectPtr<CCertificate> const& pCertificate) { m_pCertificate = pCertificate; }
    // Extra certificates for the signature (a PKCS#12 chain, what the preparation adds).
    RUV::CObjectPtr<CCertificateList> const& GetCertificateList() const noexcept { return m_pCertificates; }
    // The chain, computed once by the signature preparation.
    bool IsChainBuilt() const noexcept { return m_bChainBuilt; }
    void SetChainBuilt(bool bBuilt) noexcept { m_bChainBuilt = bBuilt; }
    RUV::CObjectArray<CCertificate*>& GetCertificateChain() noexcept { return m_chain; }
    RUV::CObjectArray<CCertificate*> const& GetCertificateChain() const noexcept { return m_chain; }
    // The revocation information (OCSP responses and CRLs) the preparation uses; its owner
    // reads it through RUV::ObjectCast.
    RUV::IObject* GetRevocationInformation() const noexcept { return m_pRevocationInformation; }
    void SetRevocationInformation(RUV::IObject* pInformation) { m_pRevocationInformation = pInformation; }

    // Stored unchecked, as the C API hands them over.
    THashAlgorithm GetHashAlgorithm() const noexcept { return m_hashAlgorithm; }
    void SetHashAlgorithm(THashAlgorithm algorithm) noexcept { m_hashAlgorithm = algorithm; }
    TSignaturePaddingType GetPaddingType() const noexcept { return m_paddingType; }
    void SetPaddingType(TSignaturePaddingType type) noexcept { m_paddingType = type; }
    TSignatureFormat GetSignatureFormat() const noexcept { return m_format; }
    void SetSignatureFormat(TSignatureFormat format) noexcept { m_format = format; }
    bool GetAddTimeStamp() const noexcept { return m_bAddTimeStamp; }
    void SetAddTimeStamp(bool bAdd) noexcept { m_bAddTimeStamp = bAdd; }
    int GetValidationInformation() const noexcept { return m_nValidationInformation; }
    void SetValidationInformation(int nChoice) noexcept { m_nValidationInformation = nChoice; }

private:
    // Released in reverse order: revocation information, chain, list, certificate.
    RUV::CObjectPtr<CCertificate> m_pCertificate;
    RUV::CObjectPtr<CCertificateList> m_pCertificates;
    bool m_bChainBuilt = false;
    RUV::CObjectArray<CCertificate*> m_chain;
    RUV::CObjectPtr<RUV::IObject> m_pRevocationInformation;
    THashAlgorithm m_hashAlgorithm = eHashSHA256;
    TSignaturePaddingType m_paddingType = eSignaturePaddingDefault;
    TSignatureFormat m_format = eEtsiCadesDetached;
    bool m_bAddTimeStamp = false;
    int m_nValidationInformation = eValidationNone;
};

class CTimestampConfiguration : public SIG::CTimestampConfiguration {
public:
    CTimestampConfiguration() noexcept;
    ~CTimestampConfiguration() override;

    char const* GetMessageDigestOID() const override;
    bool HasSHA3() const override;

    THashAlgorithm GetHashAlgorithm() const noexcept { return m_hashAlgorithm; }
    void SetHashAlgorithm(THashAlgorithm algorithm) noexcept { m_hashAlgorithm = algorithm; }

private:
    THashAlgorithm m_hashAlgorithm = eHashSHA256;
};

// For a signature whose value the caller makes outside the library: only its size, name
// and SubFilter.
class CPreparedSignatureConfiguration : public SIG::CSignatureConfiguration {
public:
    // Null texts give empty ones.
    CPreparedSignatureConfiguration(uint64_t nSize, unsigned short const* szName, char const* szSubFilter);
    ~CPreparedSignatureConfiguration() override;

    unsigned short const* GetName() const override;
    char const* GetSubFilter() const override;
    // Null: the caller hashes.
    char const* GetMessageDigestOID() const override;
    bool HasSHA3() const override;
    bool HasECDSA() const override;

    uint64_t GetSize() const noexcept { return m_nSize; }

private:
    uint64_t m_nSize;
    RUV::CBasicString<unsigned short> m_name;
    RUV::CBasicString<char> m_subFilter;
};

// For inserting a signature made outside: a copy of its bytes.
class CExternalSignatureConfiguration : public SIG::CSignatureConfiguration {
public:
    CExternalSignatureConfiguration(void const* pData, uint64_t nSize);
    ~CExternalSignatureConfiguration() override;

    // All null or false.
    unsigned short const* GetName() const override;
    char const* GetSubFilter() const override;
    char const* GetMessageDigestOID() const override;
    bool HasSHA3() const override;
    bool HasECDSA() const override;

    RUV::CBuffer<unsigned char, false, 8ul> const& GetSignatureData() const noexcept { return m_data; }

private:
    RUV::CBuffer<unsigned char, false, 8ul> m_data;
};

class CPreparedSignature : public SIG::CPreparedSignature {
public:
    explicit CPreparedSignature(uint64_t nSize) noexcept;
    ~CPreparedSignature() override;

    uint64_t GetSize() const override;

    // Filled by the signature preparation, read by CreateSignature.
    RUV::CObjectPtr<CCertificate> const& GetCertificate() const noexcept { return m_pCertificate; }
    void SetCertificate(RUV::CObjectPtr<CCertificate> const& p) { m_pCertificate = p; }
    RUV::CObjectPtr<CCMS> const& GetCMS() const noexcept { return m_pCMS; }
    void SetCMS(RUV::CObjectPtr<CCMS> const& p) { m_pCMS = p; }
    RUV::CObjectPtr<SIG::CTimestampConfiguration> const& GetTimestampConfiguration() const noexcept
    {
        return m_pTimestampConfiguration;
    }
    void SetTimestampConfiguration(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& p)
    {
        m_pTimestampConfiguration = p;
    }
    RUV::CObjectPtr<SIG::CPreparedSignature> const& GetPreparedTimestamp() const noexcept
    {
        return m_pPreparedTimestamp;
    }
    void SetPreparedTimestamp(RUV::CObjectPtr<SIG::CPreparedSignature> const& p) { m_pPreparedTimestamp = p; }

private:
    // Released in reverse order: prepared time-stamp, its configuration, CMS, certificate.
    uint64_t m_nSize;
    RUV::CObjectPtr<CCertificate> m_pCertificate;
    RUV::CObjectPtr<CCMS> m_pCMS;
    RUV::CObjectPtr<SIG::CTimestampConfiguration> m_pTimestampConfiguration;
    RUV::CObjectPtr<SIG::CPreparedSignature> m_pPreparedTimestamp;
};

class CSignature : public SIG::CSignature {
public:
    CSignature() noexcept;
    ~CSignature() override;

    uint64_t GetSize() const override;
    unsigned char const* GetData() const override;

    RUV::CBuffer<unsigned char, false, 8ul>& GetBuffer() noexcept { return m_data; }
    void SetData(void const* pData, uint64_t nSize);
    // The signing time, the time-stamp's time or, for an external signature, now.
    RUV::CDate const& GetDate() const noexcept { return m_date; }
    void SetDate(RUV::CDate const& date) noexcept { m_date = date; }

private:
    RUV::CBuffer<unsigned char, false, 8ul> m_data;
    RUV::CDate m_date;
};

} // namespace BuiltIn
} // namespace SIG
