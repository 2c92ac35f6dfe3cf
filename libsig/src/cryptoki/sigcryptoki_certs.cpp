// The token's certificates and private keys, the session's certificate store, and the
// signature and time-stamp configurations of the PKCS#11 session.
#include "cryptoki/sigcryptoki_internal.h"

#include <libsig/cms/sigcms.h>

#include <cstring>
#include <vector>

namespace SIG::CrypTokI {

namespace {

constexpr unsigned long kBatch = 100;

// An attribute length a token may report: known and not beyond the bound.
bool UsableLength(CK_ULONG n)
{
    return n != CK_UNAVAILABLE_INFORMATION && n <= kMaxAttributeLength;
}

RUV::IError* NamedError(TPDFErrorCode code, char const* szBefore, SIG::CCertificate const* pCertificate, char const* szAfter)
{
    unsigned short const* const szName = pCertificate ? pCertificate->GetSubjectName() : nullptr;
    return ErrorW(code, {Utf16(szBefore), szName, Utf16(szAfter)});
}

} // namespace

// Certificates

CCertificate::CCertificate(RUV::CBuffer<unsigned char, false, 8>&& der, void const* pId, unsigned long nIdLength)
    : CEmbeddedCertificate(new CEncodedValue(std::move(der))), m_id(nullptr), m_idLength(0), m_hPrivateKey(0),
      m_keyVerified(false)
{
    if (pId && nIdLength) {
        m_id = new unsigned char[nIdLength];
        std::memcpy(m_id, pId, nIdLength);
        m_idLength = nIdLength;
    }
}

CCertificate::CCertificate(CDataValue* pValue, CK_OBJECT_HANDLE hPrivateKey)
    : CEmbeddedCertificate(pValue), m_id(nullptr), m_idLength(0), m_hPrivateKey(hPrivateKey), m_keyVerified(false)
{
}

CCertificate::~CCertificate()
{
    delete[] m_id;
}

// Keys

CKey::CKey(CK_OBJECT_HANDLE hKey, CCertificate* pCertificate) : m_hKey(hKey), m_pCertificate(pCertificate) {}

CKey::~CKey() = default;

RUV::CObjectPtr<CAlgorithmIdentifier> CKey::GetAlgorithm() const
{
    if (!m_pCertificate)
        return nullptr;
    RUV::CObjectPtr<CDataValue> const pInfo = m_pCertificate->GetSubjectPublicKey();
    if (!pInfo)
        return nullptr;
    RUV::CObjectPtr<CDataValue> const pAlgorithm = CPublicKeyInfo::GetAlgorithm(pInfo.get());
    if (!pAlgorithm)
        return nullptr;
    if (CAlgorithmIdentifier* const p = RUV::ObjectCast<CAlgorithmIdentifier*>(pAlgorithm.get()))
        return p;
    // A decoded SEQUENCE: rebuilt as an identifier with the same parameters.
    char szOID[128] = {};
    if (!CAlgorithmIdentifier::GetOID(pAlgorithm.get(), szOID, sizeof szOID))
        return nullptr;
    return new CAlgorithmIdentifier(szOID, CAlgorithmIdentifier::GetParams(pAlgorithm.get()));
}

// The store

CCertificateStore::CCertificateStore(CSession* pSession) : CLazyLoadingStore("CryptTokI Store"), m_pSession(pSession) {}

CCertificateStore::~CCertificateStore() = default;

void CCertificateStore::OnLoad(RUV::CObjectPtr<CCertificateList> const& pList)
{
    if (!m_pSession || !pList)
        return;
    RUV::CObjectArray<SIG::CCertificate*> certificates;
    m_pSession->GetCertificates(certificates);
    for (int i = 0; i < certificates.size(); ++i)
        pList->AddCertificate(certificates[i]);
}

// Session operations

int CSession::GetCertificates(RUV::CObjectArray<SIG::CCertificate*>& certificates)
{
    certificates.Clear();
    if (m_hSession == 0)
        return 0;
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &certificateClass, sizeof certificateClass}};
    CObjectFinder finder(this, search, 1);
    CK_OBJECT_HANDLE handles[kBatch];
    for (;;) {
        unsigned long nFound = 0;
        if (!finder.FindObjects(handles, kBatch, &nFound) || nFound == 0)
            break;
        for (unsigned long i = 0; i < nFound; ++i) {
            CK_ATTRIBUTE contents[] = {{CKA_VALUE, nullptr, 0}, {CKA_ID, nullptr, 0}};
            if (!finder.GetAttributeValue(handles[i], contents, 2))
                continue;
            if (!UsableLength(contents[0].ulValueLen) || !UsableLength(contents[1].ulValueLen) ||
                contents[0].ulValueLen == 0) {
                RUV_LOG_ERROR("GetCertificates(): certificate object with unusable lengths skipped");
                continue;
            }
            RUV::CBuffer<unsigned char, false, 8> value;
            value.resize(contents[0].ulValueLen);
            std::vector<unsigned char> id(contents[1].ulValueLen + 1);
            contents[0].pValue = value.data();
            contents[1].pValue = id.data();
            CK_ULONG const nValueRoom = contents[0].ulValueLen;
            CK_ULONG const nIdRoom = contents[1].ulValueLen;
            if (!finder.GetAttributeValue(handles[i], contents, 2))
                continue;
            // Never more than the buffers hold, whatever the token says.
            if (contents[0].ulValueLen > nValueRoom || contents[1].ulValueLen > nIdRoom)
                continue;
            value.resize(contents[0].ulValueLen);
            RUV::CObjectPtr<CCertificate> const pCertificate =
                new CCertificate(std::move(value), id.data(), contents[1].ulValueLen);
            certificates.Add(pCertificate.get());
        }
    }
    return certificates.size();
}

bool CSession::GetAttributes(CCertificate* pCertificate, RUV::CBasicString<unsigned short>& label)
{
    if (m_hSession == 0 || !pCertificate)
        return false;
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &certificateClass, sizeof certificateClass},
                             {CKA_ID, pCertificate->m_id, pCertificate->m_idLength}};
    CObjectFinder finder(this, search, 2);
    CK_OBJECT_HANDLE hObject = 0;
    unsigned long nFound = 0;
    if (!finder.FindObjects(&hObject, 1, &nFound) || nFound == 0)
        return false;
    CK_ATTRIBUTE attribute = {CKA_LABEL, nullptr, 0};
    if (!finder.GetAttributeValue(hObject, &attribute, 1) || !UsableLength(attribute.ulValueLen))
        return false;
    std::vector<char> text(attribute.ulValueLen + 1, 0);
    CK_ULONG const nRoom = attribute.ulValueLen;
    attribute.pValue = text.data();
    if (!finder.GetAttributeValue(hObject, &attribute, 1) || attribute.ulValueLen > nRoom) {
        label = static_cast<unsigned short const*>(nullptr);
        return false;
    }
    label = Utf16(text.data(), std::strlen(text.data()));
    return true;
}

RUV::CObjectPtr<BuiltIn::CKey> CSession::GetPrivateKey(RUV::CObjectPtr<SIG::CCertificate> const& pGiven)
{
    if (m_hSession == 0)
        return nullptr;
    RUV::CLastErrorSetter setter;
    RUV::CObjectPtr<CCertificate> pCertificate = RUV::ObjectCast<CCertificate*>(pGiven.get());
    if (!pCertificate) {
        RUV::CObjectPtr<SIG::CCertificate> pFound;
        if (pGiven) {
            RUV::CObjectPtr<CDataValue> const pFingerprint = pGiven->GetSha1FP();
            RUV::CObjectPtr<SIG::CCertificateStore> const pStore = GetCertificateStore();
            if (pFingerprint && pFingerprint->GetData() && pStore)
                pFound = pStore->FindCertificate(pFingerprint->GetData(), nullptr, nullptr, nullptr);
        }
        pCertificate = RUV::ObjectCast<CCertificate*>(pFound.get());
        if (!pCertificate) {
            std::string const name = Utf8(pGiven ? pGiven->GetSubjectName() : nullptr);
            RUV_LOG_ERROR("Certificate \"{}\" not available in store.", name);
            setter.Set(NamedError(kErrNotFound, "Certificate '", pGiven.get(), "' not found in store."));
            return nullptr;
        }
    }
    if (pCertificate->m_hPrivateKey == 0) {
        if (!pCertificate->m_id || pCertificate->m_idLength == 0) {
            RUV_LOG_ERROR("Unable to get certificate's ID required to find private key.");
            setter.Set(NamedError(kErrCorrupt, "The certificate '", pCertificate.get(),
                                  "' in the PKCS#11 device is missing the CKA_ID attribute."));
            return nullptr;
        }
        if (!Login(nullptr, false)) {
            setter.Propagate();
            return nullptr;
        }
        CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
        CK_ATTRIBUTE search[] = {{CKA_CLASS, &keyClass, sizeof keyClass},
                                 {CKA_ID, pCertificate->m_id, pCertificate->m_idLength}};
        CObjectFinder finder(this, search, 2);
        CK_OBJECT_HANDLE hKey = 0;
        unsigned long nFound = 0;
        if (!finder.FindObjects(&hKey, 1, &nFound) || nFound == 0) {
            setter.Set(NamedError(kErrNotFound, "Unable to find the private key of the certificate '", pCertificate.get(), "'."));
            return nullptr;
        }
        pCertificate->m_hPrivateKey = hKey;
        pCertificate->m_keyVerified = true;
    }
    return new CKey(pCertificate->m_hPrivateKey, pCertificate.get());
}

namespace {

// The one private key matching the template: 0 when there is none, ~0 when there are two.
CK_OBJECT_HANDLE FindOneKey(CSession* pSession, CK_ATTRIBUTE* pTemplate, bool& bSearched)
{
    CObjectFinder finder(pSession, pTemplate, 2);
    CK_OBJECT_HANDLE handles[2] = {};
    unsigned long nFound = 0;
    bSearched = finder.FindObjects(handles, 2, &nFound);
    if (!bSearched || nFound == 0)
        return 0;
    return nFound >= 2 ? ~CK_OBJECT_HANDLE(0) : handles[0];
}


// The configuration of a certificate signing with the token key found for it.
RUV::CObjectPtr<SIG::CSignatureConfiguration> ConfigurationWithKey(CSession* pSession,
                                                                   RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                                                                   CK_OBJECT_HANDLE hKey, RUV::CLastErrorSetter& setter)
{
    if (!pCertificate) {
        setter.Set(Error(kErrArgument, {"Invalid certificate."}));
        return nullptr;
    }
    RUV::CObjectPtr<CCertificate> const pWrapped = new CCertificate(pCertificate->GetDataValue().get(), hKey);
    RUV::CObjectPtr<SIG::CSignatureConfiguration> pConfig =
        pSession->BuiltIn::CSessionBase::CreateSignatureConfiguration(pWrapped.get());
    setter.Propagate();
    return pConfig;
}

} // namespace

RUV::CObjectPtr<SIG::CSignatureConfiguration>
CSession::CreateSignatureConfiguration(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate, unsigned short const* szKeyLabel)
{
    RUV::CLastErrorSetter setter;
    std::string const label = Utf8(szKeyLabel);
    if (!szKeyLabel || label.empty()) {
        setter.Set(Error(kErrArgument, {"Invalid key label."}));
        return nullptr;
    }
    if (!Login(nullptr, false)) {
        setter.Propagate();
        return nullptr;
    }
    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &keyClass, sizeof keyClass},
                             {CKA_LABEL, const_cast<char*>(label.data()), label.size()}};
    bool bSearched = false;
    CK_OBJECT_HANDLE const hKey = FindOneKey(this, search, bSearched);
    if (hKey == 0) {
        setter.Set(ErrorW(kErrNotFound, {Utf16("Unable to find the private key with the label '"), szKeyLabel, Utf16("'.")}));
        return nullptr;
    }
    if (hKey == ~CK_OBJECT_HANDLE(0)) {
        setter.Set(ErrorW(kErrArgument, {Utf16("More than one private key found with label '"), szKeyLabel, Utf16("'.")}));
        return nullptr;
    }
    return ConfigurationWithKey(this, pCertificate, hKey, setter);
}

RUV::CObjectPtr<SIG::CSignatureConfiguration>
CSession::CreateSignatureConfiguration(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                                       RUV::CSlice<unsigned char const> keyId)
{
    RUV::CLastErrorSetter setter;
    if (!Login(nullptr, false)) {
        setter.Propagate();
        return nullptr;
    }
    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &keyClass, sizeof keyClass},
                             {CKA_ID, const_cast<unsigned char*>(keyId.data()), static_cast<CK_ULONG>(keyId.size())}};
    bool bSearched = false;
    CK_OBJECT_HANDLE const hKey = FindOneKey(this, search, bSearched);
    if (hKey == 0) {
        setter.Set(Error(kErrNotFound, {"Unable to find the private key with the provided ID."}));
        return nullptr;
    }
    if (hKey == ~CK_OBJECT_HANDLE(0)) {
        setter.Set(Error(kErrArgument, {"More than one private key found with the provided ID."}));
        return nullptr;
    }
    return ConfigurationWithKey(this, pCertificate, hKey, setter);
}

RUV::CObjectPtr<SIG::CCertificateStore> CSession::GetCertificateStore()
{
    if (m_hSession == 0)
        return nullptr;
    if (!m_store)
        m_store = new CCertificateStore(this);
    return m_store.get();
}

RUV::CObjectPtr<SIG::CTimestampConfiguration>
CSession::CreateTimestampConfiguration(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig)
{
    RUV::CLastErrorSetter setter;
    BuiltIn::CSignatureConfiguration* const pBuiltIn = RUV::ObjectCast<BuiltIn::CSignatureConfiguration*>(pConfig.get());
    if (!pBuiltIn) {
        setter.Set(Error(kErrArgument, {"Invalid signature configuration."}));
        return nullptr;
    }
    RUV::CObjectPtr<BuiltIn::CTimestampConfiguration> const pTimestamp = new BuiltIn::CTimestampConfiguration;
    pTimestamp->SetHashAlgorithm(pBuiltIn->GetHashAlgorithm());
    return pTimestamp.get();
}

} // namespace SIG::CrypTokI
