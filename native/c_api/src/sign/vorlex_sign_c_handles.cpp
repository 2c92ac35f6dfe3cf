// The handle classes of the signing and crypto-provider families: holdings, validity,
// equality, hash codes, close hooks, the PKCS#11 module's locked child management and
// the shared close body of providers and modules.
#include "vorlex_sign_c_handles.h"

#include "frame/capi_guard.h"

#include <libsig/cert/sigcertificate.h>
#include <libsig/cryptoki/sigcryptoki.h>
#include <libsig/provider/sigprovider.h>
#include <libsig/signed/sigbuiltin.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvhash.h>

#include <cstring>

// ---------------------------------------------------------------------------
// The per-type equality slots of the frame: other types answer false.

bool CApiObject::OnEquals(TVorlexSign_Signer*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSign_Appearance*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSign_CustomTextVariableMap*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSign_SignatureConfiguration*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSign_TimestampConfiguration*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSign_SignatureFieldOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSign_MdpPermissionOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexCryptoProviders_Provider*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexCryptoProviders_Certificate*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexCryptoProviders_CertificateList*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexCryptoProvidersPkcs11_Module*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexCryptoProvidersPkcs11_Device*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexCryptoProvidersPkcs11_DeviceList*)
{
    return false;
}

namespace {

// One CRC-32 over the bytes of the values, one after the other.
class CHashFeed {
public:
    CHashFeed() { m_crc.BeginHash(); }
    CHashFeed& Int(int32_t n)
    {
        m_crc.ContinueHash(&n, sizeof(n));
        return *this;
    }
    CHashFeed& Address(void const* p)
    {
        m_crc.ContinueHash(&p, sizeof(p));
        return *this;
    }
    CHashFeed& Text(TCApiText const& text)
    {
        if (!text.empty())
            m_crc.ContinueHash(text.data(), static_cast<unsigned long>(text.size() * sizeof(unsigned short)));
        return *this;
    }
    int32_t Value() { return static_cast<int32_t>(m_crc.GetValue()); }

private:
    RUV::CHashCRC32 m_crc;
};

bool SameText(TCApiText const& a, TCApiText const& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(unsigned short)) == 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Signer, appearance, custom text variables

TVorlexSign_Signer::~TVorlexSign_Signer() = default;

bool TVorlexSign_Signer::DoClose()
{
    m_handlersA.clear();
    m_handlersW.clear();
    return true;
}

TVorlexSign_Appearance::~TVorlexSign_Appearance() = default;

bool TVorlexSign_Appearance::DoClose()
{
    m_pAppearance = nullptr;
    return true;
}

TVorlexSign_CustomTextVariableMap::~TVorlexSign_CustomTextVariableMap() = default;

RUV::CStringMap<unsigned short*>* TVorlexSign_CustomTextVariableMap::GetVariables() const noexcept
{
    // The parent pointer is cleared when the appearance handle goes; the map does not keep
    // the appearance alive, it reports the loss instead (code 2 at the exports).
    auto* const pAppearance = static_cast<TVorlexSign_Appearance*>(GetParent());
    if (!pAppearance || !RUV::IsObjectAddress(pAppearance) || !pAppearance->GetAppearance())
        return nullptr;
    return &pAppearance->GetAppearance()->GetCustomVariables();
}

// ---------------------------------------------------------------------------
// Configurations

TVorlexSign_SignatureConfiguration::~TVorlexSign_SignatureConfiguration() = default;

bool TVorlexSign_SignatureConfiguration::DoClose()
{
    m_pConfiguration = nullptr;
    return true;
}

TVorlexSign_TimestampConfiguration::~TVorlexSign_TimestampConfiguration() = default;

bool TVorlexSign_TimestampConfiguration::DoClose()
{
    m_pConfiguration = nullptr;
    return true;
}

TVorlexCryptoProvidersBuiltIn_SignatureConfiguration::~TVorlexCryptoProvidersBuiltIn_SignatureConfiguration() =
    default;

SIG::BuiltIn::CSignatureConfiguration* TVorlexCryptoProvidersBuiltIn_SignatureConfiguration::GetConfiguration()
    const noexcept
{
    return dynamic_cast<SIG::BuiltIn::CSignatureConfiguration*>(m_pConfiguration.get());
}

TVorlexCryptoProvidersBuiltIn_TimestampConfiguration::~TVorlexCryptoProvidersBuiltIn_TimestampConfiguration() =
    default;

SIG::BuiltIn::CTimestampConfiguration* TVorlexCryptoProvidersBuiltIn_TimestampConfiguration::GetConfiguration()
    const noexcept
{
    return dynamic_cast<SIG::BuiltIn::CTimestampConfiguration*>(m_pConfiguration.get());
}

TVorlexCryptoProvidersPkcs11_SignatureConfiguration::~TVorlexCryptoProvidersPkcs11_SignatureConfiguration() =
    default;

SIG::BuiltIn::CSignatureConfiguration* TVorlexCryptoProvidersPkcs11_SignatureConfiguration::GetConfiguration()
    const noexcept
{
    return dynamic_cast<SIG::BuiltIn::CSignatureConfiguration*>(m_pConfiguration.get());
}

TVorlexCryptoProvidersPkcs11_TimestampConfiguration::~TVorlexCryptoProvidersPkcs11_TimestampConfiguration() =
    default;

SIG::BuiltIn::CTimestampConfiguration* TVorlexCryptoProvidersPkcs11_TimestampConfiguration::GetConfiguration()
    const noexcept
{
    return dynamic_cast<SIG::BuiltIn::CTimestampConfiguration*>(m_pConfiguration.get());
}

// ---------------------------------------------------------------------------
// Options

TVorlexSign_SignatureFieldOptions::~TVorlexSign_SignatureFieldOptions() = default;

int32_t TVorlexSign_SignatureFieldOptions::GetHashCode()
{
    int32_t const nBox = m_pBoundingBox ? m_pBoundingBox->GetHashCode() : HashAddress(nullptr);
    return CHashFeed().Text(m_fieldName).Int(nBox).Value();
}

bool TVorlexSign_SignatureFieldOptions::OnEquals(TVorlexSign_SignatureFieldOptions* pOther)
{
    if (!SameText(m_fieldName, pOther->m_fieldName))
        return false;
    TVorlexSign_Appearance* const pA = m_pBoundingBox.get();
    TVorlexSign_Appearance* const pB = pOther->m_pBoundingBox.get();
    return pA == pB || (pA && pA->Equals(pB));
}

TVorlexSign_MdpPermissionOptions::~TVorlexSign_MdpPermissionOptions() = default;

int32_t TVorlexSign_MdpPermissionOptions::GetHashCode()
{
    return CHashFeed().Int(m_nPermissions).Value();
}

TVorlexSign_OutputOptions::~TVorlexSign_OutputOptions()
{
    Close();
}

int32_t TVorlexSign_OutputOptions::GetHashCode()
{
    return CHashFeed()
        .Int(TVorlexPdf_OutputOptions::GetHashCode())
        .Int(m_nRemoveSignatures)
        .Int(m_nAddValidationInformation)
        .Value();
}

bool TVorlexSign_OutputOptions::Equals(CApiObject* pOther)
{
    // Only sign output options answer: plain document output options would compare their
    // two members alone.
    auto* const pSign = dynamic_cast<TVorlexSign_OutputOptions*>(pOther);
    return pSign && IsValidHandle(pSign) && pSign->OnEquals(static_cast<TVorlexPdf_OutputOptions*>(this));
}

bool TVorlexSign_OutputOptions::OnEquals(TVorlexPdf_OutputOptions* pOther)
{
    if (pOther->GetType() != GetType() || !TVorlexPdf_OutputOptions::OnEquals(pOther))
        return false;
    auto* const pSign = static_cast<TVorlexSign_OutputOptions*>(pOther);
    return pSign->m_nRemoveSignatures == m_nRemoveSignatures &&
           pSign->m_nAddValidationInformation == m_nAddValidationInformation;
}

// ---------------------------------------------------------------------------
// Prepared document

TVorlexSign_PreparedDocument::~TVorlexSign_PreparedDocument() = default;

// ---------------------------------------------------------------------------
// Providers, certificates, certificate lists

TVorlexCryptoProviders_Provider::~TVorlexCryptoProviders_Provider() = default;

bool TVorlexCryptoProviders_Provider::DoClose()
{
    m_pSession = nullptr;
    return true;
}

bool TVorlexCryptoProviders_Provider::OnIsValid() const
{
    return m_pSession != nullptr && m_pSession->IsValid();
}

TVorlexCryptoProvidersBuiltIn_Provider::~TVorlexCryptoProvidersBuiltIn_Provider() = default;

SIG::BuiltIn::CSession* TVorlexCryptoProvidersBuiltIn_Provider::GetSession() const noexcept
{
    return dynamic_cast<SIG::BuiltIn::CSession*>(m_pSession.get());
}

TVorlexCryptoProvidersPkcs11_Session::~TVorlexCryptoProvidersPkcs11_Session() = default;

SIG::CrypTokI::CSession* TVorlexCryptoProvidersPkcs11_Session::GetSession() const noexcept
{
    return dynamic_cast<SIG::CrypTokI::CSession*>(m_pSession.get());
}

TVorlexCryptoProviders_Certificate::TVorlexCryptoProviders_Certificate(RUV::CAPIObject* pProvider,
                                                                       SIG::CCertificate* pCertificate)
    : CApiObject(pProvider), m_pCertificate(pCertificate)
{
}

TVorlexCryptoProviders_Certificate::~TVorlexCryptoProviders_Certificate() = default;

bool TVorlexCryptoProviders_Certificate::DoClose()
{
    m_pCertificate = nullptr;
    return true;
}

TVorlexCryptoProviders_CertificateList::~TVorlexCryptoProviders_CertificateList() = default;

bool TVorlexCryptoProviders_CertificateList::DoClose()
{
    m_pStore = nullptr;
    return true;
}

// ---------------------------------------------------------------------------
// PKCS#11 module, devices, device lists

TVorlexCryptoProvidersPkcs11_Module::TVorlexCryptoProvidersPkcs11_Module(SIG::CrypTokI::CModule* pModule)
    : m_pModule(pModule)
{
}

TVorlexCryptoProvidersPkcs11_Module::~TVorlexCryptoProvidersPkcs11_Module()
{
    // The base's destructor would disconnect without the lock.
    DisconnectChildren();
}

bool TVorlexCryptoProvidersPkcs11_Module::DoClose()
{
    m_pModule = nullptr;
    return true;
}

bool TVorlexCryptoProvidersPkcs11_Module::OnIsValid() const
{
    return m_pModule != nullptr && m_pModule->IsValid();
}

void TVorlexCryptoProvidersPkcs11_Module::DisconnectChildren()
{
    RUV::CMonitor const lock(&m_section);
    CApiObject::DisconnectChildren();
}

int TVorlexCryptoProvidersPkcs11_Module::DoAddChild(RUV::CAPIObject* pChild)
{
    RUV::CMonitor const lock(&m_section);
    return CApiObject::DoAddChild(pChild);
}

bool TVorlexCryptoProvidersPkcs11_Module::DoRemoveChild(RUV::CAPIObject* pChild)
{
    RUV::CMonitor const lock(&m_section);
    return CApiObject::DoRemoveChild(pChild);
}

void TVorlexCryptoProvidersPkcs11_Module::DoCloseChildren()
{
    RUV::CMonitor const lock(&m_section);
    CApiObject::DoCloseChildren();
}

int TVorlexCryptoProvidersPkcs11_Module::DoCleanupChildren()
{
    RUV::CMonitor const lock(&m_section);
    return CApiObject::DoCleanupChildren();
}

TVorlexCryptoProvidersPkcs11_Device::~TVorlexCryptoProvidersPkcs11_Device() = default;

bool TVorlexCryptoProvidersPkcs11_Device::DoClose()
{
    m_nSlotId = -1;
    return true;
}

TVorlexCryptoProvidersPkcs11_Module* TVorlexCryptoProvidersPkcs11_Device::GetModule() const noexcept
{
    return static_cast<TVorlexCryptoProvidersPkcs11_Module*>(GetParent());
}

int32_t TVorlexCryptoProvidersPkcs11_Device::GetHashCode()
{
    return CHashFeed().Address(GetParent()).Int(m_nSlotId).Value();
}

bool TVorlexCryptoProvidersPkcs11_Device::OnEquals(TVorlexCryptoProvidersPkcs11_Device* pOther)
{
    return pOther->GetParent() == GetParent() && pOther->m_nSlotId == m_nSlotId;
}

TVorlexCryptoProvidersPkcs11_DeviceList::~TVorlexCryptoProvidersPkcs11_DeviceList() = default;

TVorlexCryptoProvidersPkcs11_Module* TVorlexCryptoProvidersPkcs11_DeviceList::GetModule() const noexcept
{
    return static_cast<TVorlexCryptoProvidersPkcs11_Module*>(GetParent());
}

bool TVorlexCryptoProvidersPkcs11_DeviceList::OnIsValid() const
{
    TVorlexCryptoProvidersPkcs11_Module* const pModule = GetModule();
    return pModule != nullptr && IsValidHandle(pModule);
}

// ---------------------------------------------------------------------------
// Close of providers and modules

bool CAPISIGN::CloseProviderHandle(CApiObject* pHandle)
{
    // Handles below 4096 count as null (code 3); validity is not checked, so a further
    // reference of a closed handle runs the hooks again and is consumed.
    return CloseApiHandle(pHandle);
}

extern "C" {

VORLEX_API int VorlexCryptoProviders_Provider_Close(TVorlexCryptoProviders_Provider* pProvider)
{
    return CAPISIGN::CloseProviderHandle(HandleObject(pProvider)) ? 1 : 0;
}

VORLEX_API int VorlexCryptoProvidersPkcs11_Module_Close(TVorlexCryptoProvidersPkcs11_Module* pModule)
{
    return CAPISIGN::CloseProviderHandle(HandleObject(pModule)) ? 1 : 0;
}

} // extern "C"
