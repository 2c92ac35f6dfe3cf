// The certificate model: every answer is a walk over the decoded Certificate tree, cached
// where stores ask again and again (display names, URLs, extensions, the fingerprint).
#include <libsig/cert/sigcertificate.h>

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/system/ruvdate.h>

#include <cstring>

namespace SIG {

namespace {

char const g_szOID_commonName[] = "2.5.4.3";
char const g_szOID_organizationalUnitName[] = "2.5.4.11";
char const g_szOID_organizationName[] = "2.5.4.10";
char const g_szOID_emailAddress[] = "1.2.840.113549.1.9.1";
char const g_szOID_ocsp[] = "1.3.6.1.5.5.7.48.1";
char const g_szOID_caIssuers[] = "1.3.6.1.5.5.7.48.2";

// Tag number of a GeneralName uniformResourceIdentifier.
constexpr int kGeneralNameURI = 6;

CDataValue* Child(CDataValue const* pNode, int nIndex)
{
    if (!RUV::IsObjectAddress(pNode) || nIndex < 0)
        return nullptr;
    CDataValue* p = pNode->GetAt(nIndex);
    return RUV::IsObjectAddress(p) ? p : nullptr;
}

CDataValue* FindChild(CDataValue const* pNode, int nTag)
{
    if (!RUV::IsObjectAddress(pNode))
        return nullptr;
    return Child(pNode, pNode->Find(nTag));
}

// The extnValue of an Extension: after the critical flag when there is one.
CDataValue* ExtensionValue(CDataValue const* pExtension)
{
    CDataValue* p = Child(pExtension, 1);
    if (p && p->GetTag() == eTagBoolean)
        p = Child(pExtension, 2);
    return p;
}

bool StartsWithAscii(RUV::CBasicString<unsigned short> const& text, char const* szPrefix)
{
    size_t const n = std::strlen(szPrefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (text.data()[i] != static_cast<unsigned char>(szPrefix[i]))
            return false;
    }
    return true;
}

unsigned short const* TextOrNull(RUV::CBasicString<unsigned short> const& text)
{
    return text.empty() ? nullptr : text.data();
}

} // namespace

// ---------------------------------------------------------------------------
// CCertificate

CCertificate::CCertificate() noexcept = default;
CCertificate::~CCertificate() = default;

bool CCertificate::Verify(CDataValue* pTime) const
{
    if (!RUV::IsObjectAddress(pTime))
        return Verify(RUV::CTime::Now());
    RUV::CDate date;
    if (!pTime->GetDate(date))
        return false;
    return Verify(date.GetTime());
}

bool CCertificate::Equals(CCertificate const* pOther) const
{
    bool const bThis = RUV::IsObjectAddress(this);
    bool const bOther = RUV::IsObjectAddress(pOther);
    if (!bThis || !bOther)
        return bThis == bOther;
    RUV::CObjectPtr<CDataValue> const pA = GetSha1FP();
    RUV::CObjectPtr<CDataValue> const pB = pOther->GetSha1FP();
    uint64_t const nA = pA ? pA->GetSize() : 0;
    uint64_t const nB = pB ? pB->GetSize() : 0;
    if (nA != nB)
        return false;
    return nA == 0 || std::memcmp(pA->GetData(), pB->GetData(), nA) == 0;
}

// ---------------------------------------------------------------------------
// CEmbeddedCertificate

CEmbeddedCertificate::CEmbeddedCertificate(RUV::CObjectPtr<CDataValue> const& pValue)
{
    if (!RUV::IsObjectAddress(pValue.get()))
        return;
    if (pValue->GetTag() == eTagEncoded) {
        m_pEncoded = pValue;
        unsigned char const* pData = pValue->GetData();
        uint64_t const nSize = pValue->GetSize();
        if (pData && nSize) {
            CMessage message(pData, static_cast<unsigned long>(nSize));
            m_pDecoded = message.Decode();
        }
    } else {
        m_pDecoded = pValue;
        CMessage message;
        if (message.Encode(pValue))
            m_pEncoded = new CEncodedValue(std::move(message));
    }
}

CEmbeddedCertificate::~CEmbeddedCertificate() = default;

RUV::CObjectPtr<CDataValue> CEmbeddedCertificate::GetDataValue() const
{
    return m_pEncoded;
}

RUV::CObjectPtr<CDataValue> CEmbeddedCertificate::GetDecodedValue() const
{
    return m_pDecoded;
}

CDataValue* CEmbeddedCertificate::GetTbs() const
{
    return Child(m_pDecoded.get(), 0);
}

// The tbs child at the serial number's index plus the offset.
CDataValue* CEmbeddedCertificate::GetTbsChild(int nOffset) const
{
    CDataValue* pTbs = GetTbs();
    if (!pTbs)
        return nullptr;
    int const nSerial = pTbs->Find(eTagInteger);
    if (nSerial < 0)
        return nullptr;
    return Child(pTbs, nSerial + nOffset);
}

CDataValue* CEmbeddedCertificate::GetValidityTime(int nIndex) const
{
    return Child(GetTbsChild(3), nIndex);
}

CDataValue* CEmbeddedCertificate::GetExtensions() const
{
    return Child(FindChild(GetTbs(), 3), 0);
}

RUV::CObjectPtr<CDataValue> CEmbeddedCertificate::GetSerialNumber() const
{
    return GetTbsChild(0);
}

RUV::CObjectPtr<CDataValue> CEmbeddedCertificate::GetSignatureAlgorithm() const
{
    return GetTbsChild(1);
}

RUV::CObjectPtr<CDataValue> CEmbeddedCertificate::GetIssuer() const
{
    return GetTbsChild(2);
}

RUV::CObjectPtr<CDataValue> CEmbeddedCertificate::GetSubject() const
{
    return GetTbsChild(4);
}

RUV::CObjectPtr<CDataValue> CEmbeddedCertificate::GetSubjectPublicKey() const
{
    return GetTbsChild(5);
}

bool CEmbeddedCertificate::GetStartDate(RUV::CDate& date) const
{
    CDataValue* p = GetValidityTime(0);
    return p && p->GetDate(date);
}

bool CEmbeddedCertificate::GetEndDate(RUV::CDate& date) const
{
    CDataValue* p = GetValidityTime(1);
    return p && p->GetDate(date);
}

bool CEmbeddedCertificate::Verify(RUV::CTime const& time) const
{
    RUV::CDate start;
    RUV::CDate end;
    if (!GetStartDate(start) || !GetEndDate(end))
        return false;
    return start.GetTime() <= time && time <= end.GetTime();
}

bool CEmbeddedCertificate::GetName(RUV::CBasicString<unsigned short>& text, RUV::CObjectPtr<CDataValue> const& pName,
                                   char const* szOID)
{
    CDataValue* const pNameNode = pName.get();
    if (!RUV::IsObjectAddress(pNameNode) || !szOID)
        return false;
    std::string_view const oid(szOID);
    int const nRDNs = pNameNode->GetCount();
    for (int i = 0; i < nRDNs; ++i) {
        CDataValue* pRDN = Child(pNameNode, i);
        if (!pRDN)
            continue;
        int const nAttributes = pRDN->GetCount();
        for (int j = 0; j < nAttributes; ++j) {
            CDataValue* pAttribute = Child(pRDN, j);
            CDataValue* pType = Child(pAttribute, 0);
            if (!pType || !pType->EqualsOID(oid))
                continue;
            CDataValue* pValue = Child(pAttribute, 1);
            return pValue && pValue->GetStringValue(text);
        }
    }
    return false;
}

bool CEmbeddedCertificate::GetCommonName(RUV::CBasicString<unsigned short>& text,
                                         RUV::CObjectPtr<CDataValue> const& pName)
{
    return GetName(text, pName, g_szOID_commonName) || GetName(text, pName, g_szOID_organizationalUnitName) ||
           GetName(text, pName, g_szOID_organizationName) || GetName(text, pName, g_szOID_emailAddress);
}

unsigned short const* CEmbeddedCertificate::GetIssuerName() const
{
    if (m_issuerName.empty())
        GetCommonName(m_issuerName, GetIssuer());
    return m_issuerName.data();
}

unsigned short const* CEmbeddedCertificate::GetSubjectName() const
{
    if (m_subjectName.empty())
        GetCommonName(m_subjectName, GetSubject());
    return m_subjectName.data();
}

unsigned short const* CEmbeddedCertificate::GetSubjectEmail() const
{
    if (m_subjectEmail.empty())
        GetName(m_subjectEmail, GetSubject(), g_szOID_emailAddress);
    return TextOrNull(m_subjectEmail);
}

void CEmbeddedCertificate::LoadExtensions() const
{
    if (m_bExtensionsLoaded)
        return;
    m_bExtensionsLoaded = true;
    CDataValue* pExtensions = GetExtensions();
    if (!pExtensions)
        return;
    int const nCount = pExtensions->GetCount();
    for (int i = 0; i < nCount; ++i) {
        CDataValue* pExtension = Child(pExtensions, i);
        CDataValue* pID = Child(pExtension, 0);
        if (!pID)
            continue;
        unsigned short szText[128];
        int const nWritten = pID->GetStringValue(szText, 128);
        if (nWritten <= 0)
            continue;
        char szOID[128];
        int n = 0;
        for (; n < nWritten && n < 127 && szText[n]; ++n)
            szOID[n] = szText[n] < 0x80 ? static_cast<char>(szText[n]) : '?';
        szOID[n] = 0;
        RUV::CObjectPtr<CDataValue>* pField = nullptr;
        if (std::strcmp(szOID, "2.5.29.14") == 0)
            pField = &m_pSubjectKeyIdentifier;
        else if (std::strcmp(szOID, "2.5.29.35") == 0)
            pField = &m_pAuthorityKeyIdentifier;
        else if (std::strcmp(szOID, "2.5.29.15") == 0)
            pField = &m_pKeyUsage;
        else if (std::strcmp(szOID, "2.5.29.37") == 0)
            pField = &m_pExtKeyUsage;
        else if (std::strcmp(szOID, "2.5.29.31") == 0)
            pField = &m_pCrlDistributionPoints;
        else if (std::strcmp(szOID, "1.3.6.1.5.5.7.1.1") == 0)
            pField = &m_pAuthorityInfoAccess;
        if (!pField)
            continue;
        CDataValue* pValue = ExtensionValue(pExtension);
        unsigned char const* pData = pValue ? pValue->GetData() : nullptr;
        uint64_t const nSize = pValue ? pValue->GetSize() : 0;
        RUV::CObjectPtr<CDataValue> pDecoded;
        if (pData && nSize) {
            CMessage message(pData, static_cast<unsigned long>(nSize));
            pDecoded = message.Decode();
        }
        *pField = pDecoded;
    }
}

RUV::CObjectPtr<CDataValue> CEmbeddedCertificate::GetSubjectKeyIdentifier() const
{
    LoadExtensions();
    return m_pSubjectKeyIdentifier;
}

RUV::CObjectPtr<CDataValue> CEmbeddedCertificate::GetAuthorityKeyIdentifier() const
{
    LoadExtensions();
    return m_pAuthorityKeyIdentifier;
}

RUV::CObjectPtr<CDataValue> CEmbeddedCertificate::GetKeyUsage() const
{
    LoadExtensions();
    return m_pKeyUsage;
}

RUV::CObjectPtr<CDataValue> CEmbeddedCertificate::GetExtKeyUsage() const
{
    LoadExtensions();
    return m_pExtKeyUsage;
}

RUV::CObjectPtr<CDataValue> CEmbeddedCertificate::GetExtension(char const* szOID) const
{
    if (!szOID)
        return {};
    CDataValue* pExtensions = GetExtensions();
    if (!pExtensions)
        return {};
    std::string_view const oid(szOID);
    int const nCount = pExtensions->GetCount();
    for (int i = 0; i < nCount; ++i) {
        CDataValue* pExtension = Child(pExtensions, i);
        CDataValue* pID = Child(pExtension, 0);
        if (pID && pID->EqualsOID(oid))
            return ExtensionValue(pExtension);
    }
    return {};
}

unsigned short const* CEmbeddedCertificate::GetCrlUrl() const
{
    if (!m_crlUrl.empty())
        return m_crlUrl.data();
    LoadExtensions();
    CDataValue* pPoints = m_pCrlDistributionPoints.get();
    if (!RUV::IsObjectAddress(pPoints))
        return nullptr;
    int const nPoints = pPoints->GetCount();
    for (int i = 0; i < nPoints; ++i) {
        CDataValue* pFullName = FindChild(FindChild(Child(pPoints, i), 0), 0);
        if (!pFullName)
            continue;
        int const nNames = pFullName->GetCount();
        for (int j = 0; j < nNames; ++j) {
            CDataValue* pName = Child(pFullName, j);
            if (!pName || pName->GetTag() != kGeneralNameURI)
                continue;
            if (pName->GetStringValue(m_crlUrl) &&
                (StartsWithAscii(m_crlUrl, "http:") || StartsWithAscii(m_crlUrl, "https:")))
                return m_crlUrl.data();
        }
    }
    // No HTTP address: the last URI read stands.
    return TextOrNull(m_crlUrl);
}

namespace {

// The location of the first AccessDescription with the method, into the text.
void ReadAccessLocation(CDataValue* pAccess, char const* szMethod, RUV::CBasicString<unsigned short>& text)
{
    if (!RUV::IsObjectAddress(pAccess))
        return;
    std::string_view const method(szMethod);
    int const nCount = pAccess->GetCount();
    for (int i = 0; i < nCount; ++i) {
        CDataValue* pDescription = Child(pAccess, i);
        CDataValue* pMethod = Child(pDescription, 0);
        CDataValue* pLocation = Child(pDescription, 1);
        if (pMethod && pLocation && pMethod->EqualsOID(method)) {
            pLocation->GetStringValue(text);
            return;
        }
    }
}

} // namespace

unsigned short const* CEmbeddedCertificate::GetOcspUrl() const
{
    if (!m_ocspUrl.empty())
        return m_ocspUrl.data();
    LoadExtensions();
    ReadAccessLocation(m_pAuthorityInfoAccess.get(), g_szOID_ocsp, m_ocspUrl);
    return TextOrNull(m_ocspUrl);
}

unsigned short const* CEmbeddedCertificate::GetCaIssuersUrl() const
{
    if (!m_caIssuersUrl.empty())
        return m_caIssuersUrl.data();
    LoadExtensions();
    ReadAccessLocation(m_pAuthorityInfoAccess.get(), g_szOID_caIssuers, m_caIssuersUrl);
    return TextOrNull(m_caIssuersUrl);
}

RUV::CObjectPtr<CDataValue> CEmbeddedCertificate::GetSha1FP() const
{
    if (!m_pSha1FP) {
        // The software SHA-1 the session's hash adapter wraps, run here directly since
        // the certificate model sits below the session.
        RUV::CHashSHA1 digest;
        digest.BeginHash();
        if (CDataValue const* pEncoded = m_pEncoded.get(); RUV::IsObjectAddress(pEncoded) && pEncoded->GetData())
            digest.ContinueHash(pEncoded->GetData(), static_cast<unsigned long>(pEncoded->GetSize()));
        unsigned char value[20];
        digest.EndHash(value);
        m_pSha1FP = new COctetStringValue(value, sizeof value);
    }
    return m_pSha1FP;
}

} // namespace SIG
