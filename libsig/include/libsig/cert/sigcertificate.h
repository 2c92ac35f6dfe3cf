// X.509 certificates as the signature library sees them: names for display and matching,
// the URLs of the revocation and issuer services, fields and extensions as value trees, the
// SHA-1 fingerprint and the validity period. CEmbeddedCertificate answers everything from
// the DER octets and their decoded tree; provider certificates derive from it.
#pragma once

#include <libsig/asn1/sigasn1.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

namespace RUV {
class CDate;
class CTime;
} // namespace RUV

namespace SIG {

// The abstract certificate. Returned texts belong to the certificate and live as long as
// it does; returned values carry a reference of their own. Nothing here reports an error:
// a missing field gives null, false or an empty text.
class CCertificate : public RUV::CObject {
public:
    CCertificate() noexcept;
    ~CCertificate() override;

    // Display names: the first of commonName, organizationalUnitName, organizationName and
    // emailAddress the Name holds.
    virtual unsigned short const* GetIssuerName() const = 0;
    virtual unsigned short const* GetSubjectName() const = 0;
    virtual unsigned short const* GetSubjectEmail() const = 0;
    virtual unsigned short const* GetCrlUrl() const = 0;
    virtual unsigned short const* GetOcspUrl() const = 0;
    virtual unsigned short const* GetCaIssuersUrl() const = 0;
    // The complete DER encoding as a CEncodedValue.
    virtual RUV::CObjectPtr<CDataValue> GetDataValue() const = 0;
    virtual RUV::CObjectPtr<CDataValue> GetSerialNumber() const = 0;
    virtual RUV::CObjectPtr<CDataValue> GetIssuer() const = 0;
    // The signature AlgorithmIdentifier inside the to-be-signed part.
    virtual RUV::CObjectPtr<CDataValue> GetSignatureAlgorithm() const = 0;
    virtual RUV::CObjectPtr<CDataValue> GetSubject() const = 0;
    // The subjectPublicKeyInfo SEQUENCE.
    virtual RUV::CObjectPtr<CDataValue> GetSubjectPublicKey() const = 0;
    // The decoded extensions: 2.5.29.14 (OCTET STRING), 2.5.29.35 (SEQUENCE), 2.5.29.15
    // (BIT STRING), 2.5.29.37 (SEQUENCE of OIDs).
    virtual RUV::CObjectPtr<CDataValue> GetSubjectKeyIdentifier() const = 0;
    virtual RUV::CObjectPtr<CDataValue> GetAuthorityKeyIdentifier() const = 0;
    virtual RUV::CObjectPtr<CDataValue> GetKeyUsage() const = 0;
    virtual RUV::CObjectPtr<CDataValue> GetExtKeyUsage() const = 0;
    // The undecoded extnValue OCTET STRING of the first extension with that OID.
    virtual RUV::CObjectPtr<CDataValue> GetExtension(char const* szOID) const = 0;
    // 20 octets: SHA-1 of the DER encoding.
    virtual RUV::CObjectPtr<CDataValue> GetSha1FP() const = 0;
    virtual bool GetStartDate(RUV::CDate& date) const = 0;
    virtual bool GetEndDate(RUV::CDate& date) const = 0;
    // Valid at the time the value reads as (a null value: now); false for a value that is
    // no date.
    virtual bool Verify(CDataValue* pTime) const;
    // notBefore <= time <= notAfter.
    virtual bool Verify(RUV::CTime const& time) const = 0;

    // By SHA-1 fingerprint; two null pointers are equal, one null pointer is not.
    bool Equals(CCertificate const* pOther) const;
};

// The certificate over its DER octets and decoded tree. Caches fill on first use without
// locking: one certificate is used by one thread at a time.
class CEmbeddedCertificate : public CCertificate {
public:
    // A CEncodedValue is decoded; any other value is taken as the decoded Certificate and
    // encoded. A failed decode leaves the decoded value null.
    explicit CEmbeddedCertificate(RUV::CObjectPtr<CDataValue> const& pValue);
    ~CEmbeddedCertificate() override;
    CEmbeddedCertificate(CEmbeddedCertificate const&) = delete;
    CEmbeddedCertificate& operator=(CEmbeddedCertificate const&) = delete;

    unsigned short const* GetIssuerName() const override;
    unsigned short const* GetSubjectName() const override;
    unsigned short const* GetSubjectEmail() const override;
    unsigned short const* GetCrlUrl() const override;
    unsigned short const* GetOcspUrl() const override;
    unsigned short const* GetCaIssuersUrl() const override;
    RUV::CObjectPtr<CDataValue> GetDataValue() const override;
    RUV::CObjectPtr<CDataValue> GetSerialNumber() const override;
    RUV::CObjectPtr<CDataValue> GetIssuer() const override;
    RUV::CObjectPtr<CDataValue> GetSignatureAlgorithm() const override;
    RUV::CObjectPtr<CDataValue> GetSubject() const override;
    RUV::CObjectPtr<CDataValue> GetSubjectPublicKey() const override;
    RUV::CObjectPtr<CDataValue> GetSubjectKeyIdentifier() const override;
    RUV::CObjectPtr<CDataValue> GetAuthorityKeyIdentifier() const override;
    RUV::CObjectPtr<CDataValue> GetKeyUsage() const override;
    RUV::CObjectPtr<CDataValue> GetExtKeyUsage() const override;
    RUV::CObjectPtr<CDataValue> GetExtension(char const* szOID) const override;
    RUV::CObjectPtr<CDataValue> GetSha1FP() const override;
    bool GetStartDate(RUV::CDate& date) const override;
    bool GetEndDate(RUV::CDate& date) const override;
    using CCertificate::Verify;
    bool Verify(RUV::CTime const& time) const override;

    // The Certificate SEQUENCE as a value tree (null when the octets did not decode).
    RUV::CObjectPtr<CDataValue> GetDecodedValue() const;

    // The value of the first attribute of the Name (RDNs in stored order) whose type is the
    // OID, into the text; false (the text unchanged) when none matches or it has no value.
    static bool GetName(RUV::CBasicString<unsigned short>& text, RUV::CObjectPtr<CDataValue> const& pName,
                        char const* szOID);
    // The display name: commonName, else organizationalUnitName, organizationName,
    // emailAddress.
    static bool GetCommonName(RUV::CBasicString<unsigned short>& text, RUV::CObjectPtr<CDataValue> const& pName);

protected:
    // Fills the decoded extension fields once.
    void LoadExtensions() const;

private:
    // The to-be-signed part and the index of its first INTEGER (the serial number).
    CDataValue* GetTbs() const;
    CDataValue* GetTbsChild(int nOffset) const;
    CDataValue* GetValidityTime(int nIndex) const;
    CDataValue* GetExtensions() const;

    RUV::CObjectPtr<CDataValue> m_pEncoded;
    RUV::CObjectPtr<CDataValue> m_pDecoded;
    mutable RUV::CBasicString<unsigned short> m_issuerName;
    mutable RUV::CBasicString<unsigned short> m_subjectName;
    mutable RUV::CBasicString<unsigned short> m_subjectEmail;
    mutable RUV::CBasicString<unsigned short> m_crlUrl;
    mutable RUV::CBasicString<unsigned short> m_ocspUrl;
    mutable RUV::CBasicString<unsigned short> m_caIssuersUrl;
    mutable bool m_bExtensionsLoaded = false;
    mutable RUV::CObjectPtr<CDataValue> m_pSubjectKeyIdentifier;
    mutable RUV::CObjectPtr<CDataValue> m_pAuthorityKeyIdentifier;
    mutable RUV::CObjectPtr<CDataValue> m_pKeyUsage;
    mutable RUV::CObjectPtr<CDataValue> m_pExtKeyUsage;
    mutable RUV::CObjectPtr<CDataValue> m_pCrlDistributionPoints;
    mutable RUV::CObjectPtr<CDataValue> m_pAuthorityInfoAccess;
    mutable RUV::CObjectPtr<CDataValue> m_pSha1FP;
};

} // namespace SIG
