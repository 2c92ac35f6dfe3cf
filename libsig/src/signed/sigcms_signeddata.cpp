// The SignedData of a new signature, its time-stamp token, and the readers of SignedData
// trees built here or decoded.
#include <libsig/signed/sigsigneddata.h>

#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigcertificate.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/system/ruvdate.h>

#include <cstring>

namespace SIG {

char const g_szOID_RSA_data[] = "1.2.840.113549.1.7.1";
char const g_szOID_RSA_signedData[] = "1.2.840.113549.1.7.2";
char const g_szOID_RSA_contentType[] = "1.2.840.113549.1.9.3";
char const g_szOID_RSA_messageDigest[] = "1.2.840.113549.1.9.4";
char const g_szOID_RSA_signingTime[] = "1.2.840.113549.1.9.5";
char const g_szOID_signingCertificateV2[] = "1.2.840.113549.1.9.16.2.47";
char const g_szOID_AdobeRevocationInfo[] = "1.2.840.113583.1.1.8";
char const g_szOID_signatureTimeStampToken[] = "1.2.840.113549.1.9.16.2.14";
char const g_szOID_RSA_RSA[] = "1.2.840.113549.1.1.1";

namespace {

using RUV::CObjectPtr;

constexpr TPDFErrorCode kErrCorrupt = 0x80300110u;

// Element n of a node, borrowed; null for a missing node or element.
CDataValue* At(CDataValue const* pNode, int nIndex)
{
    if (!RUV::IsObjectAddress(pNode) || nIndex < 0)
        return nullptr;
    CDataValue* p = pNode->GetAt(nIndex);
    return RUV::IsObjectAddress(p) ? p : nullptr;
}

bool HasTag(CDataValue const* pNode, int nTag)
{
    return pNode && pNode->GetTag() == nTag;
}

// Index of the signerInfos SET: after the optional certificates [0] and CRLs [1].
int SignerInfosIndex(CDataValue const* pSignedData)
{
    int n = 3;
    if (HasTag(At(pSignedData, n), 0))
        ++n;
    if (HasTag(At(pSignedData, n), 1))
        ++n;
    return n;
}

CDataValue* SignerInfo(CDataValue const* pSignedData)
{
    CDataValue* pInfos = At(pSignedData, SignerInfosIndex(pSignedData));
    if (!pInfos)
        return nullptr;
    return At(pInfos, pInfos->GetCount() - 1);
}

// 1 when the SignerInfo holds signed attributes at element 3, which moves the later fields.
int SignedAttributesShift(CDataValue const* pSignerInfo)
{
    return HasTag(At(pSignerInfo, 3), 0) ? 1 : 0;
}

CDataValue* FindAttribute(CDataValue const* pAttributes, char const* szOID)
{
    if (!pAttributes || !szOID)
        return nullptr;
    int const n = pAttributes->GetCount();
    for (int i = 0; i < n; ++i) {
        CDataValue* pAttribute = At(pAttributes, i);
        if (CAttribute::EqualsOID(pAttribute, szOID))
            return pAttribute;
    }
    return nullptr;
}

// The DER of a value into the message; false for nothing to encode.
bool EncodeInto(CMessage& message, CObjectPtr<CDataValue> const& pValue)
{
    return pValue && message.Encode(pValue);
}

bool SameOctets(CMessage const& a, CMessage const& b)
{
    return a.GetSize() == b.GetSize() && std::memcmp(a.GetData(), b.GetData(), a.GetSize()) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Building

CSignedData::CSignedData(RUV::CObjectArray<CCertificate*> const& certificates, TSignatureFormat format,
                         CDataValue* pCRL, CDataValue* pOCSP)
{
    // The nodes are made in the order the signing session relies on, then put together.
    CObjectPtr<CDataValue> const pDigestAlgorithm = new CNullValue();
    CObjectPtr<CDataValue> const pSignatureAlgorithm = new CAlgorithmIdentifier(g_szOID_RSA_RSA);
    CObjectPtr<CDataValue> const pDigestAlgorithms = new CSet();
    CObjectPtr<CDataValue> const pContentInfo = new CContentInfo(g_szOID_RSA_data, nullptr);

    CObjectPtr<CDataValue> const pCertificates = new CSet(eClassContextSpecific, 0);
    int const nCertificates = certificates.size();
    for (int i = 0; i < nCertificates; ++i) {
        CCertificate* pCertificate = certificates[i];
        if (!RUV::IsObjectAddress(pCertificate))
            continue;
        // An empty slot would make the whole CMS unencodable.
        if (CObjectPtr<CDataValue> const pData = pCertificate->GetDataValue())
            pCertificates->Add(pData);
    }

    CCertificate* const pSigner = certificates[0];
    bool const bSigner = RUV::IsObjectAddress(pSigner);
    CObjectPtr<CDataValue> const pSid = new CSequence();
    if (bSigner) {
        if (CObjectPtr<CDataValue> const pIssuer = pSigner->GetIssuer())
            pSid->Add(pIssuer);
        if (CObjectPtr<CDataValue> const pSerial = pSigner->GetSerialNumber())
            pSid->Add(pSerial);
    }

    CObjectPtr<CDataValue> const pContentTypeValue = new CObjectIdentifier(g_szOID_RSA_data);
    CObjectPtr<CDataValue> const pContentType = new CAttribute(g_szOID_RSA_contentType, pContentTypeValue);
    CObjectPtr<CDataValue> const pDigestValue = new CNullValue();
    CObjectPtr<CDataValue> const pMessageDigest = new CAttribute(g_szOID_RSA_messageDigest, pDigestValue);

    CObjectPtr<CDataValue> pSigningTime;
    CObjectPtr<CDataValue> pRevocation;
    if (format != eEtsiCadesDetached) {
        RUV::CDate now;
        now.SetUTC();
        CObjectPtr<CDataValue> const pTime = new CStringValue(now);
        pSigningTime = new CAttribute(g_szOID_RSA_signingTime, pTime);
        if (RUV::IsObjectAddress(pCRL) || RUV::IsObjectAddress(pOCSP)) {
            CObjectPtr<CDataValue> const pArchival = new CSequence();
            if (RUV::IsObjectAddress(pCRL)) {
                CObjectPtr<CDataValue> const pWrapper = new CStructValue(eClassContextSpecific, 0);
                pWrapper->Add(pCRL);
                pArchival->Add(pWrapper);
            }
            if (RUV::IsObjectAddress(pOCSP)) {
                CObjectPtr<CDataValue> const pWrapper = new CStructValue(eClassContextSpecific, 1);
                pWrapper->Add(pOCSP);
                pArchival->Add(pWrapper);
            }
            pRevocation = new CAttribute(g_szOID_AdobeRevocationInfo, pArchival);
        }
    }

    CObjectPtr<CDataValue> pSigningCertificate;
    if (CObjectPtr<CDataValue> const pData = bSigner ? pSigner->GetDataValue() : nullptr) {
        // ESSCertIDv2 with the default hash (SHA-256) and no issuerSerial.
        unsigned char digest[32] = {};
        RUV::CHashSHA256 sha256;
        sha256.Hash(pData->GetData(), static_cast<unsigned long>(pData->GetSize()), digest);
        CObjectPtr<CDataValue> const pHash = new COctetStringValue(digest, sizeof digest);
        CObjectPtr<CDataValue> const pCertId = new CSequence();
        pCertId->Add(pHash);
        CObjectPtr<CDataValue> const pCertIds = new CSequence();
        pCertIds->Add(pCertId);
        CObjectPtr<CDataValue> const pValue = new CSequence();
        pValue->Add(pCertIds);
        pSigningCertificate = new CAttribute(g_szOID_signingCertificateV2, pValue);
    }

    CObjectPtr<CDataValue> const pSignature = new CNullValue();
    CObjectPtr<CDataValue> const pSignedAttributes = new CSet(eClassContextSpecific, 0);
    pSignedAttributes->Add(pContentType);
    pSignedAttributes->Add(pMessageDigest);
    if (pSigningTime)
        pSignedAttributes->Add(pSigningTime);
    if (pRevocation)
        pSignedAttributes->Add(pRevocation);
    if (pSigningCertificate)
        pSignedAttributes->Add(pSigningCertificate);

    CObjectPtr<CDataValue> const pSignerInfo = new CSequence();
    pSignerInfo->Add(CObjectPtr<CDataValue>(new CIntegerValue(1)));
    pSignerInfo->Add(pSid);
    pSignerInfo->Add(pDigestAlgorithm);
    pSignerInfo->Add(pSignedAttributes);
    pSignerInfo->Add(pSignatureAlgorithm);
    pSignerInfo->Add(pSignature);
    CObjectPtr<CDataValue> const pSignerInfos = new CSet();
    pSignerInfos->Add(pSignerInfo);

    Add(CObjectPtr<CDataValue>(new CIntegerValue(1)));
    Add(pDigestAlgorithms);
    Add(pContentInfo);
    Add(pCertificates);
    Add(pSignerInfos);
}

CSignedData::~CSignedData() = default;

// ---------------------------------------------------------------------------
// Reading

int CSignedData::GetVersion(CDataValue const* pNode)
{
    CDataValue* pVersion = At(pNode, 0);
    return pVersion ? pVersion->GetIntegerValue() : 0;
}

RUV::CObjectPtr<CDataValue> CSignedData::GetContentInfo(CDataValue const* pNode)
{
    return At(pNode, 2);
}

RUV::CObjectPtr<CDataValue> CSignedData::GetCertificates(CDataValue const* pNode)
{
    CDataValue* p = At(pNode, 3);
    return HasTag(p, 0) ? p : nullptr;
}

RUV::CObjectPtr<CDataValue> CSignedData::GetCRLs(CDataValue const* pNode)
{
    CDataValue* p = At(pNode, 3);
    if (HasTag(p, 1))
        return p;
    if (HasTag(p, 0)) {
        CDataValue* pNext = At(pNode, 4);
        return HasTag(pNext, 1) ? pNext : nullptr;
    }
    return {};
}

RUV::CObjectPtr<CDataValue> CSignedData::GetSignerInfos(CDataValue const* pNode)
{
    return At(pNode, SignerInfosIndex(pNode));
}

RUV::CObjectPtr<CDataValue> CSignedData::GetSignerInfo(CDataValue const* pNode)
{
    return SignerInfo(pNode);
}

RUV::CObjectPtr<CDataValue> CSignedData::GetSignerIdentifier(CDataValue const* pNode)
{
    return At(SignerInfo(pNode), 1);
}

RUV::CObjectPtr<CDataValue> CSignedData::GetDigestAlgorithm(CDataValue const* pNode)
{
    return At(SignerInfo(pNode), 2);
}

RUV::CObjectPtr<CDataValue> CSignedData::GetSignedAttributes(CDataValue const* pNode)
{
    CDataValue* p = At(SignerInfo(pNode), 3);
    return HasTag(p, 0) ? p : nullptr;
}

RUV::CObjectPtr<CDataValue> CSignedData::GetSignedAttribute(CDataValue const* pNode, char const* szOID)
{
    CDataValue* pSignerInfo = SignerInfo(pNode);
    CDataValue* pAttributes = At(pSignerInfo, 3);
    if (!HasTag(pAttributes, 0))
        return {};
    return At(At(FindAttribute(pAttributes, szOID), 1), 0);
}

RUV::CObjectPtr<CDataValue> CSignedData::GetSignatureAlgorithm(CDataValue const* pNode)
{
    CDataValue* pSignerInfo = SignerInfo(pNode);
    return At(pSignerInfo, 3 + SignedAttributesShift(pSignerInfo));
}

RUV::CObjectPtr<CDataValue> CSignedData::GetSignature(CDataValue const* pNode)
{
    CDataValue* pSignerInfo = SignerInfo(pNode);
    return At(pSignerInfo, 4 + SignedAttributesShift(pSignerInfo));
}

RUV::CObjectPtr<CDataValue> CSignedData::GetUnsignedAttributes(CDataValue const* pNode)
{
    CDataValue* pSignerInfo = SignerInfo(pNode);
    CDataValue* p = At(pSignerInfo, 5 + SignedAttributesShift(pSignerInfo));
    return HasTag(p, 1) ? p : nullptr;
}

RUV::CObjectPtr<CDataValue> CSignedData::GetUnsignedAttribute(CDataValue const* pNode, char const* szOID)
{
    CObjectPtr<CDataValue> const pAttributes = GetUnsignedAttributes(pNode);
    return At(FindAttribute(pAttributes, szOID), 1);
}

RUV::CObjectPtr<CCMS> CSignedData::GetTimeStamp(CDataValue const* pNode)
{
    CObjectPtr<CDataValue> const pValues = GetUnsignedAttribute(pNode, g_szOID_signatureTimeStampToken);
    return CCMS::FromValue(At(pValues, 0));
}

RUV::CObjectPtr<CEmbeddedCertificate> CSignedData::GetSignerCertificate(CDataValue const* pNode)
{
    CDataValue* pSid = At(SignerInfo(pNode), 1);
    if (!pSid)
        return {};
    // subjectKeyIdentifier [0] is implicitly tagged (RFC 5652): a primitive [0] holds the
    // key identifier's octets, matched against the certificate's OCTET STRING. A
    // constructed [0] is matched by its first element.
    bool const bKeyIdentifier = pSid->GetTag() == 0;
    CObjectPtr<CDataValue> pWanted;
    if (!bKeyIdentifier) {
        pWanted = pSid;
    } else if (RUV::ObjectCast<CStructValue*>(pSid)) {
        pWanted = At(pSid, 0);
    } else if (pSid->GetSize() > 0 && pSid->GetData()) {
        pWanted = new COctetStringValue(pSid->GetData(), static_cast<unsigned long>(pSid->GetSize()));
    }
    CMessage wanted;
    if (!EncodeInto(wanted, pWanted))
        return {};

    CDataValue* pCertificates = At(pNode, 3);
    if (!HasTag(pCertificates, 0))
        return {};
    int const n = pCertificates->GetCount();
    for (int i = 0; i < n; ++i) {
        CDataValue* pValue = At(pCertificates, i);
        if (!pValue)
            continue;
        CObjectPtr<CEmbeddedCertificate> const pCertificate = new CEmbeddedCertificate(pValue);
        CObjectPtr<CDataValue> pMine;
        if (bKeyIdentifier) {
            pMine = pCertificate->GetSubjectKeyIdentifier();
            if (!pMine)
                continue;
        } else {
            CObjectPtr<CDataValue> const pIssuer = pCertificate->GetIssuer();
            CObjectPtr<CDataValue> const pSerial = pCertificate->GetSerialNumber();
            if (!pIssuer || !pSerial)
                continue;
            pMine = new CSequence();
            pMine->Add(pIssuer);
            pMine->Add(pSerial);
        }
        CMessage mine;
        if (EncodeInto(mine, pMine) && SameOctets(mine, wanted))
            return pCertificate;
    }
    return {};
}

// ---------------------------------------------------------------------------
// CCMS

CCMS::CCMS(RUV::CObjectArray<CCertificate*> const& certificates, TSignatureFormat format, CDataValue* pCRL,
           CDataValue* pOCSP)
    : CContentInfo(g_szOID_RSA_signedData, CObjectPtr<CDataValue>(new CSignedData(certificates, format, pCRL, pOCSP)))
{
}

CCMS::CCMS(TAdopt, CDataValue* pNode) : CContentInfo(nullptr, nullptr)
{
    // The base made a placeholder type; the node's own elements take its place.
    SetAt(0, pNode->GetAt(0));
    int const n = pNode->GetCount();
    for (int i = 1; i < n; ++i)
        Add(pNode->GetAt(i));
}

CCMS::~CCMS() = default;

RUV::CObjectPtr<CCMS> CCMS::FromValue(CDataValue* pNode)
{
    if (!RUV::IsObjectAddress(pNode))
        return {};
    if (CCMS* pCMS = RUV::ObjectCast<CCMS*>(pNode))
        return pCMS;
    if (!RUV::ObjectCast<CStructValue*>(pNode) || !At(pNode, 0))
        return {};
    return new CCMS(TAdopt{}, pNode);
}

RUV::CObjectPtr<CDataValue> CCMS::GetSignedData(CDataValue const* pNode)
{
    return At(At(pNode, 1), 0);
}

bool CCMS::SetTimeStamp(CDataValue* pNode, RUV::CObjectPtr<CDataValue> const& pToken)
{
    RUV::CLastErrorSetter setter;
    CDataValue* pSignedData = At(At(pNode, 1), 0);
    if (!pSignedData) {
        setter.Set(new RUV::CError(kErrCorrupt, "error", {"CMS is missing signed data."}));
        return false;
    }
    CDataValue* pSignerInfo = SignerInfo(pSignedData);
    if (!pSignerInfo)
        return true;
    int const nUnsigned = pSignerInfo->Find(1);
    if (pToken) {
        CObjectPtr<CDataValue> const pAttribute = new CAttribute(g_szOID_signatureTimeStampToken, pToken);
        CObjectPtr<CDataValue> const pAttributes = new CSet(eClassContextSpecific, 1);
        pAttributes->Add(pAttribute);
        if (nUnsigned < 0)
            pSignerInfo->Add(pAttributes);
        else
            pSignerInfo->SetAt(nUnsigned, pAttributes);
    } else if (nUnsigned >= 0) {
        pSignerInfo->SetAt(nUnsigned, CObjectPtr<CDataValue>(new CSet(eClassContextSpecific, 1)));
    }
    return true;
}

} // namespace SIG
