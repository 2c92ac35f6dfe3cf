// CMS SignedData (RFC 5652) as PDF signatures carry it: built with placeholders for a new
// detached signature in either SubFilter form, given its signature time-stamp token, and read
// field by field. Two scanners find a few items in encoded bytes without building a tree.
//
// Like the views of sigcms.h, CSignedData and CCMS add no data and are read through their
// static forms, which take any node of the expected layout (a decoded SEQUENCE is a plain
// CSequence, not a CSignedData). Optional fields are told by their tag number alone. Missing
// elements give an empty pointer, false or 0 and set no error.
//
// The tree of a new SignedData, in the positions the signing session fills in:
//   0 version 1, 1 digestAlgorithms (empty SET), 2 encapContentInfo (id-data, detached),
//   3 certificates [0], 4 signerInfos { SignerInfo }
//   SignerInfo: 0 version 1, 1 sid (issuerAndSerialNumber), 2 digestAlgorithm (NULL),
//   3 signedAttrs [0], 4 signatureAlgorithm (rsaEncryption), 5 signature (NULL)
//   signedAttrs: 0 content type, 1 message digest (NULL), then for adbe.pkcs7.detached the
//   signing time and, when given, the revocation information; last the signing certificate v2.
#pragma once

#include <libsig/asn1/sigasn1.h>
#include <libsig/cert/sigcertificate.h>
#include <libsig/cms/sigcms.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvobject.h>

namespace SIG {

class CCMS;

extern char const g_szOID_RSA_data[];                // 1.2.840.113549.1.7.1
extern char const g_szOID_RSA_signedData[];          // 1.2.840.113549.1.7.2
extern char const g_szOID_RSA_contentType[];         // 1.2.840.113549.1.9.3
extern char const g_szOID_RSA_messageDigest[];       // 1.2.840.113549.1.9.4
extern char const g_szOID_RSA_signingTime[];         // 1.2.840.113549.1.9.5
extern char const g_szOID_signingCertificateV2[];    // 1.2.840.113549.1.9.16.2.47
extern char const g_szOID_AdobeRevocationInfo[];     // 1.2.840.113583.1.1.8
extern char const g_szOID_signatureTimeStampToken[]; // 1.2.840.113549.1.9.16.2.14
extern char const g_szOID_RSA_RSA[];                 // 1.2.840.113549.1.1.1

class CSignedData : public CSequence {
public:
    // The SignedData of a new signature. The first certificate is the signer's (the array
    // must hold it); every certificate's DER goes into the certificates field in array
    // order. pCRL and pOCSP go into the revocation-information attribute (adbe.pkcs7.detached
    // only) under their [0] and [1] wrappers as given; either may be null.
    CSignedData(RUV::CObjectArray<CCertificate*> const& certificates, TSignatureFormat format, CDataValue* pCRL,
                CDataValue* pOCSP);
    ~CSignedData() override;

    // Each static form reads a SignedData node and returns a new reference.
    static int GetVersion(CDataValue const* pNode);
    static RUV::CObjectPtr<CDataValue> GetContentInfo(CDataValue const* pNode);
    static RUV::CObjectPtr<CDataValue> GetCertificates(CDataValue const* pNode);
    static RUV::CObjectPtr<CDataValue> GetCRLs(CDataValue const* pNode);
    static RUV::CObjectPtr<CDataValue> GetSignerInfos(CDataValue const* pNode);
    // The last SignerInfo of the set.
    static RUV::CObjectPtr<CDataValue> GetSignerInfo(CDataValue const* pNode);
    static RUV::CObjectPtr<CDataValue> GetSignerIdentifier(CDataValue const* pNode);
    // An AlgorithmIdentifier, read with CAlgorithmIdentifier's static forms.
    static RUV::CObjectPtr<CDataValue> GetDigestAlgorithm(CDataValue const* pNode);
    static RUV::CObjectPtr<CDataValue> GetSignedAttributes(CDataValue const* pNode);
    // The first value of the first signed attribute of that type.
    static RUV::CObjectPtr<CDataValue> GetSignedAttribute(CDataValue const* pNode, char const* szOID);
    static RUV::CObjectPtr<CDataValue> GetSignatureAlgorithm(CDataValue const* pNode);
    // The signature OCTET STRING.
    static RUV::CObjectPtr<CDataValue> GetSignature(CDataValue const* pNode);
    static RUV::CObjectPtr<CDataValue> GetUnsignedAttributes(CDataValue const* pNode);
    // The SET of values of the first unsigned attribute of that type (not its first value).
    static RUV::CObjectPtr<CDataValue> GetUnsignedAttribute(CDataValue const* pNode, char const* szOID);
    // The signature time-stamp token, a ContentInfo (see CCMS::FromValue).
    static RUV::CObjectPtr<CCMS> GetTimeStamp(CDataValue const* pNode);
    // The certificate of the certificates field that the signer identifier names (issuer and
    // serial number, or subject key identifier), as a new certificate object.
    static RUV::CObjectPtr<CEmbeddedCertificate> GetSignerCertificate(CDataValue const* pNode);

    int GetVersion() const { return GetVersion(this); }
    RUV::CObjectPtr<CDataValue> GetContentInfo() const { return GetContentInfo(this); }
    RUV::CObjectPtr<CDataValue> GetCertificates() const { return GetCertificates(this); }
    RUV::CObjectPtr<CDataValue> GetCRLs() const { return GetCRLs(this); }
    RUV::CObjectPtr<CDataValue> GetSignerInfos() const { return GetSignerInfos(this); }
    RUV::CObjectPtr<CDataValue> GetSignerInfo() const { return GetSignerInfo(this); }
    RUV::CObjectPtr<CDataValue> GetSignerIdentifier() const { return GetSignerIdentifier(this); }
    RUV::CObjectPtr<CDataValue> GetDigestAlgorithm() const { return GetDigestAlgorithm(this); }
    RUV::CObjectPtr<CDataValue> GetSignedAttributes() const { return GetSignedAttributes(this); }
    RUV::CObjectPtr<CDataValue> GetSignedAttribute(char const* szOID) const { return GetSignedAttribute(this, szOID); }
    RUV::CObjectPtr<CDataValue> GetSignatureAlgorithm() const { return GetSignatureAlgorithm(this); }
    RUV::CObjectPtr<CDataValue> GetSignature() const { return GetSignature(this); }
    RUV::CObjectPtr<CDataValue> GetUnsignedAttributes() const { return GetUnsignedAttributes(this); }
    RUV::CObjectPtr<CDataValue> GetUnsignedAttribute(char const* szOID) const
    {
        return GetUnsignedAttribute(this, szOID);
    }
    RUV::CObjectPtr<CCMS> GetTimeStamp() const;
    RUV::CObjectPtr<CEmbeddedCertificate> GetSignerCertificate() const { return GetSignerCertificate(this); }
};

// The ContentInfo { id-signedData, [0] EXPLICIT SignedData }.
class CCMS : public CContentInfo {
public:
    // A new signature's CMS around CSignedData(certificates, format, pCRL, pOCSP).
    CCMS(RUV::CObjectArray<CCertificate*> const& certificates, TSignatureFormat format, CDataValue* pCRL,
         CDataValue* pOCSP);
    ~CCMS() override;

    // A CCMS over a decoded ContentInfo: the node itself when it is one, else a new CCMS
    // whose children are the node's (the tree below is shared, not copied). Empty for a
    // node that is no structure.
    static RUV::CObjectPtr<CCMS> FromValue(CDataValue* pNode);

    // The SignedData (element 0 of element 1), read with CSignedData's static forms.
    static RUV::CObjectPtr<CDataValue> GetSignedData(CDataValue const* pNode);
    RUV::CObjectPtr<CDataValue> GetSignedData() const { return GetSignedData(this); }

    // Makes the token (any value, taken unchanged) the one unsigned attribute of the last
    // SignerInfo; an empty token empties existing unsigned attributes. False, with the
    // last error 0x80300110, when there is no SignedData; else true and success.
    static bool SetTimeStamp(CDataValue* pNode, RUV::CObjectPtr<CDataValue> const& pToken);
    bool SetTimeStamp(RUV::CObjectPtr<CDataValue> const& pToken) { return SetTimeStamp(this, pToken); }

private:
    struct TAdopt {};
    CCMS(TAdopt, CDataValue* pNode);
};

inline RUV::CObjectPtr<CCMS> CSignedData::GetTimeStamp() const
{
    return GetTimeStamp(this);
}

// Items of an encoded ContentInfo, without a tree.
class CContentInfoScanner {
public:
    CContentInfoScanner() noexcept = default;
    virtual ~CContentInfoScanner();

    // The content type; empty unless the value is a SEQUENCE that starts with a readable
    // OBJECT IDENTIFIER (sub-identifiers of at most 31 bits, at most
    // CObjectIdentifier::kMaxArcs arcs).
    RUV::CObjectPtr<CObjectIdentifier> GetContentType(void const* pData, unsigned long nSize);
    // The whole encoded value inside the [0] (position and length, within the input).
    bool GetContent(void const* pData, unsigned long nSize, void const*& pContent, unsigned long& nContent);
};

// Items of an encoded SignedData, without a tree (except the encapContentInfo).
class CSignedDataScanner {
public:
    CSignedDataScanner() noexcept = default;
    virtual ~CSignedDataScanner();

    // The encapContentInfo decoded.
    RUV::CObjectPtr<CDataValue> GetContentInfo(void const* pData, unsigned long nSize);
    // The first encoded certificate of the certificates field and, one call each, the next
    // ones; false (null and 0) at the end. The walk is set up only while none is under way:
    // another GetFirstCertificate continues it.
    bool GetFirstCertificate(void const* pData, unsigned long nSize, void const*& pCertificate,
                             unsigned long& nCertificate);
    bool GetNextCertificate(void const*& pCertificate, unsigned long& nCertificate);

private:
    unsigned char const* m_pCurrent = nullptr;
    unsigned char const* m_pEnd = nullptr;
};

} // namespace SIG
