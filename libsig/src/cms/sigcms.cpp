// The hash-algorithm and signature-format vocabulary and the typed views over SEQUENCE nodes.
#include <libsig/cms/sigcms.h>

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>

#include <cstring>

namespace SIG {

char const g_szOID_RSA_MD5[] = "1.2.840.113549.2.5";
char const g_szOID_TELETRUST_ripemd160[] = "1.3.36.3.2.1";
char const g_szOID_OIWSEC_sha1[] = "1.3.14.3.2.26";
char const g_szOID_OIWSEC_sha256[] = "2.16.840.1.101.3.4.2.1";
char const g_szOID_OIWSEC_sha384[] = "2.16.840.1.101.3.4.2.2";
char const g_szOID_OIWSEC_sha512[] = "2.16.840.1.101.3.4.2.3";
char const g_szOID_OIWSEC_sha3_256[] = "2.16.840.1.101.3.4.2.8";
char const g_szOID_OIWSEC_sha3_384[] = "2.16.840.1.101.3.4.2.9";
char const g_szOID_OIWSEC_sha3_512[] = "2.16.840.1.101.3.4.2.10";

namespace {

// Indexed by THashAlgorithm.
char const* const kHashOIDs[] = {
    nullptr,
    g_szOID_RSA_MD5,
    g_szOID_TELETRUST_ripemd160,
    g_szOID_OIWSEC_sha1,
    g_szOID_OIWSEC_sha256,
    g_szOID_OIWSEC_sha384,
    g_szOID_OIWSEC_sha512,
    g_szOID_OIWSEC_sha3_256,
    g_szOID_OIWSEC_sha3_384,
    g_szOID_OIWSEC_sha3_512,
};
constexpr int kHashCount = static_cast<int>(sizeof(kHashOIDs) / sizeof(kHashOIDs[0]));

constexpr TPDFErrorCode kErrCorrupt = 0x80300110u;

// Element n of a structure node, or null for a missing node or element.
CDataValue* Element(CDataValue const* pNode, int nIndex)
{
    return RUV::IsObjectAddress(pNode) ? pNode->GetAt(nIndex) : nullptr;
}

bool ElementEqualsOID(CDataValue const* pNode, char const* szOID)
{
    CDataValue* pType = Element(pNode, 0);
    if (!RUV::IsObjectAddress(pType) || !szOID)
        return false;
    return pType->EqualsOID(std::string_view(szOID, std::strlen(szOID)));
}

} // namespace

char const* GetHashOID(THashAlgorithm algorithm)
{
    int const n = static_cast<int>(algorithm);
    return n > 0 && n < kHashCount ? kHashOIDs[n] : nullptr;
}

THashAlgorithm GetHashAlgo(char const* szOID)
{
    if (!szOID)
        return eHashUnknown;
    for (int n = 1; n < kHashCount; ++n) {
        if (std::strcmp(kHashOIDs[n], szOID) == 0)
            return static_cast<THashAlgorithm>(n);
    }
    return eHashUnknown;
}

char const* GetSubFilter(TSignatureFormat format)
{
    switch (format) {
    case eAdbePkcs7Detached:
        return "adbe.pkcs7.detached";
    case eEtsiCadesDetached:
        return "ETSI.CAdES.detached";
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// AlgorithmIdentifier

CAlgorithmIdentifier::CAlgorithmIdentifier(char const* szOID, RUV::CObjectPtr<CDataValue> const& pParams)
{
    Add(RUV::CObjectPtr<CDataValue>(new CObjectIdentifier(szOID)));
    if (pParams)
        Add(pParams);
    else
        Add(RUV::CObjectPtr<CDataValue>(new CNullValue()));
}

CAlgorithmIdentifier::~CAlgorithmIdentifier() = default;

bool CAlgorithmIdentifier::GetOID(CDataValue const* pNode, char* pBuffer, unsigned long nSize)
{
    RUV::CLastErrorSetter setter;
    if (!RUV::IsObjectAddress(pNode)) {
        setter.Set(new RUV::CError(kErrCorrupt, "error", {"The algorithm identifier is missing."}));
        return false;
    }
    CDataValue* pAlgorithm = pNode->GetAt(0);
    if (!RUV::IsObjectAddress(pAlgorithm)) {
        setter.Set(new RUV::CError(kErrCorrupt, "error", {"The algorithm identifier is missing the algorithm field."}));
        return false;
    }
    unsigned short text[128];
    if (pAlgorithm->GetStringValue(text, 128) == 0) {
        setter.Set(new RUV::CError(kErrCorrupt, "error", {"The algorithm identifier has an invalid algorithm field."}));
        return false;
    }
    // A buffer that cannot hold the text and its terminator gets the empty text rather than
    // an unterminated part of it.
    size_t const nNeeded = ruv_w2a(nullptr, 0, text);
    if (!pBuffer || nNeeded == 0 || nNeeded > nSize) {
        if (pBuffer && nSize > 0)
            pBuffer[0] = 0;
        return false;
    }
    return ruv_w2a(pBuffer, nSize, text) != 0;
}

bool CAlgorithmIdentifier::EqualsOID(CDataValue const* pNode, char const* szOID)
{
    return ElementEqualsOID(pNode, szOID);
}

RUV::CObjectPtr<CDataValue> CAlgorithmIdentifier::GetParams(CDataValue const* pNode)
{
    return Element(pNode, 1);
}

// ---------------------------------------------------------------------------
// Attribute

CAttribute::CAttribute(char const* szOID, CDataValue* pValue)
{
    RUV::CObjectPtr<CDataValue> pSet = new CSet();
    pSet->Add(pValue);
    Add(RUV::CObjectPtr<CDataValue>(new CObjectIdentifier(szOID)));
    Add(pSet);
}

CAttribute::~CAttribute() = default;

bool CAttribute::GetOID(CDataValue const* pNode, unsigned short* pBuffer, int nSize)
{
    CDataValue* pType = Element(pNode, 0);
    return RUV::IsObjectAddress(pType) && pType->GetStringValue(pBuffer, nSize) > 0;
}

bool CAttribute::GetOID(CDataValue const* pNode, RUV::CBasicString<unsigned short>& text)
{
    CDataValue* pType = Element(pNode, 0);
    return RUV::IsObjectAddress(pType) && pType->GetStringValue(text);
}

bool CAttribute::EqualsOID(CDataValue const* pNode, char const* szOID)
{
    return ElementEqualsOID(pNode, szOID);
}

// ---------------------------------------------------------------------------
// ContentInfo

CContentInfo::CContentInfo(char const* szOID, CDataValue* pContent)
{
    Add(RUV::CObjectPtr<CDataValue>(new CObjectIdentifier(szOID)));
    if (pContent) {
        // The EXPLICIT [0] of CMS.
        RUV::CObjectPtr<CDataValue> pExplicit = new CStructValue(eClassContextSpecific, 0);
        pExplicit->Add(pContent);
        Add(pExplicit);
    }
}

CContentInfo::~CContentInfo() = default;

CDataValue* CContentInfo::GetContent(CDataValue const* pNode)
{
    return Element(Element(pNode, 1), 0);
}

// ---------------------------------------------------------------------------
// SubjectPublicKeyInfo

RUV::CObjectPtr<CDataValue> CPublicKeyInfo::GetAlgorithm(CDataValue const* pNode)
{
    return Element(pNode, 0);
}

RUV::CObjectPtr<CDataValue> CPublicKeyInfo::GetPublicKey(CDataValue const* pNode)
{
    return Element(pNode, 1);
}

RUV::CObjectPtr<CDataValue> CPublicKeyInfo::DecodePublicKey(CDataValue const* pNode)
{
    CDataValue* pKey = Element(pNode, 1);
    unsigned char const* pBits = nullptr;
    unsigned long nBits = 0;
    if (RUV::IsObjectAddress(pKey)) {
        pBits = pKey->GetData();
        nBits = pBits ? static_cast<unsigned long>(pKey->GetSize()) : 0;
    }
    CMessage message(pBits, nBits);
    return message.Decode();
}

} // namespace SIG
