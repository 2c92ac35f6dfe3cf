// The handle classes of the signing and crypto-provider families: the signer with its two
// warning-handler lists, appearances and the map over their custom text variables,
// signature and time-stamp configurations (children of the provider that made them),
// output, certification and signature field options, the prepared document, providers,
// certificates and certificate lists, and the PKCS#11 module with its devices, device
// lists and sessions. Hash codes are CRC-32 values over the bytes each class names;
// "identity" is the CRC-32 of the handle's address.
#pragma once

#include "frame/capi.h"
#include <libsign/appearance/pdfsign_appearance.h>
#include <libsign/signer/pdfsign_signer.h>
#include "document/vorlex_c_impl.h"
#include "vorlex_sign_c.h"

#include <libsig/remote/sigswisscomsigsrv.h>
#include <libsig/session/sigcertstore.h>
#include <libsig/session/sigsession.h>
#include <libsig/session/sigsignature.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/core/ruvthread.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace SIG {
class CCertificate;
namespace BuiltIn {
class CSession;
class CSignatureConfiguration;
class CTimestampConfiguration;
} // namespace BuiltIn
namespace GlobalSign {
class CSession;
class CSignatureConfiguration;
class CTimestampConfiguration;
} // namespace GlobalSign
namespace CrypTokI {
class CModule;
class CSession;
} // namespace CrypTokI
} // namespace SIG

// ---------------------------------------------------------------------------
// Signer, appearance and its custom text variables

struct TVorlexSign_Signer : public CApiObject {
    TVorlexSign_Signer() = default;
    ~TVorlexSign_Signer() override;

    using CApiObject::OnEquals;
    // Empties both lists; the signer stays valid.
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexSign_Signer* pOther) override { return pOther == this; }

protected:
    bool OnIsValid() const override { return true; }

public:
    // Called in order of addition, the 8-bit list first.
    std::vector<PDFSIGN::SWarningHandlerA> m_handlersA;
    std::vector<PDFSIGN::SWarningHandlerW> m_handlersW;
};

struct TVorlexSign_Appearance : public CApiObject {
    explicit TVorlexSign_Appearance(PDFSIGN::CAppearance* pAppearance) : m_pAppearance(pAppearance) {}
    ~TVorlexSign_Appearance() override;

    using CApiObject::OnEquals;
    // Releases the appearance; the handle becomes invalid.
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexSign_Appearance* pOther) override { return pOther == this; }

    PDFSIGN::CAppearance* GetAppearance() const noexcept { return m_pAppearance.get(); }

protected:
    bool OnIsValid() const override { return m_pAppearance != nullptr; }

public:
    RUV::CObjectPtr<PDFSIGN::CAppearance> m_pAppearance;
};

// A view of its parent appearance's custom text variables; each get call makes a new one.
// It holds nothing and answers valid for any existing handle; once the appearance handle
// is gone (the map has no parent any more) or holds no appearance, GetVariables gives
// null and the map functions fail with code 2.
struct TVorlexSign_CustomTextVariableMap : public CApiObject {
    explicit TVorlexSign_CustomTextVariableMap(TVorlexSign_Appearance* pAppearance) : CApiObject(pAppearance) {}
    ~TVorlexSign_CustomTextVariableMap() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexSign_CustomTextVariableMap* pOther) override { return pOther == this; }

    // The parent appearance's variables; null when the appearance is gone.
    RUV::CStringMap<unsigned short*>* GetVariables() const noexcept;

protected:
    bool OnIsValid() const override { return true; }
};

// ---------------------------------------------------------------------------
// Configurations

// A signature configuration: the document's settings (field name, appearance) around
// the provider's engine configuration. Type 0 is a configuration without provider
// session (prepared and external signatures).
struct TVorlexSign_SignatureConfiguration : public CApiObject {
    TVorlexSign_SignatureConfiguration(RUV::CAPIObject* pProvider, SIG::CSignatureConfiguration* pConfiguration)
        : CApiObject(pProvider), m_pConfiguration(pConfiguration)
    {
    }
    ~TVorlexSign_SignatureConfiguration() override;

    using CApiObject::OnEquals;
    // Releases the engine configuration; the handle becomes invalid.
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexSign_SignatureConfiguration* pOther) override { return pOther == this; }
    virtual TVorlexCryptoProviders_ProviderType GetType() { return eVorlexCryptoProviders_ProviderType_None; }

    SIG::CSignatureConfiguration* GetEngineConfiguration() const noexcept { return m_pConfiguration.get(); }

protected:
    bool OnIsValid() const override { return m_pConfiguration != nullptr; }

public:
    // Empty while unset.
    TCApiText m_fieldName;
    RUV::CObjectPtr<SIG::CSignatureConfiguration> m_pConfiguration;
    RUV::CObjectPtr<TVorlexSign_Appearance> m_pAppearance;
};

// A time-stamp configuration; only the providers' subclasses have instances.
struct TVorlexSign_TimestampConfiguration : public CApiObject {
    TVorlexSign_TimestampConfiguration(RUV::CAPIObject* pProvider, SIG::CTimestampConfiguration* pConfiguration)
        : CApiObject(pProvider), m_pConfiguration(pConfiguration)
    {
    }
    ~TVorlexSign_TimestampConfiguration() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexSign_TimestampConfiguration* pOther) override { return pOther == this; }
    virtual TVorlexCryptoProviders_ProviderType GetType() = 0;

    SIG::CTimestampConfiguration* GetEngineConfiguration() const noexcept { return m_pConfiguration.get(); }

protected:
    bool OnIsValid() const override { return m_pConfiguration != nullptr; }

public:
    TCApiText m_fieldName;
    RUV::CObjectPtr<SIG::CTimestampConfiguration> m_pConfiguration;
    RUV::CObjectPtr<TVorlexSign_Appearance> m_pAppearance;
};

// The providers' own configurations: nothing more than the base, seen as the provider's
// engine classes (null after close).
struct TVorlexCryptoProvidersBuiltIn_SignatureConfiguration : public TVorlexSign_SignatureConfiguration {
    using TVorlexSign_SignatureConfiguration::TVorlexSign_SignatureConfiguration;
    ~TVorlexCryptoProvidersBuiltIn_SignatureConfiguration() override;
    TVorlexCryptoProviders_ProviderType GetType() override { return eVorlexCryptoProviders_ProviderType_BuiltIn; }
    SIG::BuiltIn::CSignatureConfiguration* GetConfiguration() const noexcept;
};

struct TVorlexCryptoProvidersBuiltIn_TimestampConfiguration : public TVorlexSign_TimestampConfiguration {
    using TVorlexSign_TimestampConfiguration::TVorlexSign_TimestampConfiguration;
    ~TVorlexCryptoProvidersBuiltIn_TimestampConfiguration() override;
    TVorlexCryptoProviders_ProviderType GetType() override { return eVorlexCryptoProviders_ProviderType_BuiltIn; }
    SIG::BuiltIn::CTimestampConfiguration* GetConfiguration() const noexcept;
};

struct TVorlexCryptoProvidersPkcs11_SignatureConfiguration : public TVorlexSign_SignatureConfiguration {
    using TVorlexSign_SignatureConfiguration::TVorlexSign_SignatureConfiguration;
    ~TVorlexCryptoProvidersPkcs11_SignatureConfiguration() override;
    TVorlexCryptoProviders_ProviderType GetType() override { return eVorlexCryptoProviders_ProviderType_Pkcs11; }
    SIG::BuiltIn::CSignatureConfiguration* GetConfiguration() const noexcept;
};

struct TVorlexCryptoProvidersPkcs11_TimestampConfiguration : public TVorlexSign_TimestampConfiguration {
    using TVorlexSign_TimestampConfiguration::TVorlexSign_TimestampConfiguration;
    ~TVorlexCryptoProvidersPkcs11_TimestampConfiguration() override;
    TVorlexCryptoProviders_ProviderType GetType() override { return eVorlexCryptoProviders_ProviderType_Pkcs11; }
    SIG::BuiltIn::CTimestampConfiguration* GetConfiguration() const noexcept;
};

// The configurations of the GlobalSign DSS and Swisscom providers come here in their own
// block.

// GlobalSign DSS (type 1) and Swisscom (type 2) configurations.
struct TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration : public TVorlexSign_SignatureConfiguration {
    using TVorlexSign_SignatureConfiguration::TVorlexSign_SignatureConfiguration;
    ~TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration() override;
    TVorlexCryptoProviders_ProviderType GetType() override { return eVorlexCryptoProviders_ProviderType_GlobalSignDss; }
    SIG::GlobalSign::CSignatureConfiguration* GetConfiguration() const noexcept;
};

struct TVorlexCryptoProvidersGlobalSignDss_TimestampConfiguration : public TVorlexSign_TimestampConfiguration {
    using TVorlexSign_TimestampConfiguration::TVorlexSign_TimestampConfiguration;
    ~TVorlexCryptoProvidersGlobalSignDss_TimestampConfiguration() override;
    TVorlexCryptoProviders_ProviderType GetType() override { return eVorlexCryptoProviders_ProviderType_GlobalSignDss; }
    SIG::GlobalSign::CTimestampConfiguration* GetConfiguration() const noexcept;
};

struct TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration : public TVorlexSign_SignatureConfiguration {
    using TVorlexSign_SignatureConfiguration::TVorlexSign_SignatureConfiguration;
    ~TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration() override;
    TVorlexCryptoProviders_ProviderType GetType() override { return eVorlexCryptoProviders_ProviderType_SwisscomSigSrv; }
    SIG::SwisscomSigSrv::CSignatureConfiguration* GetConfiguration() const noexcept;
};

struct TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration : public TVorlexSign_TimestampConfiguration {
    using TVorlexSign_TimestampConfiguration::TVorlexSign_TimestampConfiguration;
    ~TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration() override;
    TVorlexCryptoProviders_ProviderType GetType() override { return eVorlexCryptoProviders_ProviderType_SwisscomSigSrv; }
    SIG::SwisscomSigSrv::CTimestampConfiguration* GetConfiguration() const noexcept;
};

// ---------------------------------------------------------------------------
// Options

// Equal for the same field name (code units) and the same bounding-box handle.
struct TVorlexSign_SignatureFieldOptions : public CApiObject {
    explicit TVorlexSign_SignatureFieldOptions(TVorlexSign_Appearance* pBoundingBox) : m_pBoundingBox(pBoundingBox) {}
    ~TVorlexSign_SignatureFieldOptions() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    // CRC-32 of the field name's UTF-16 units followed by the bounding box's hash code.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexSign_SignatureFieldOptions* pOther) override;

protected:
    bool OnIsValid() const override { return IsValidHandle(m_pBoundingBox.get()); }

public:
    TCApiText m_fieldName;
    RUV::CObjectPtr<TVorlexSign_Appearance> m_pBoundingBox;
};

struct TVorlexSign_MdpPermissionOptions : public CApiObject {
    explicit TVorlexSign_MdpPermissionOptions(int32_t nPermissions) : m_nPermissions(nPermissions) {}
    ~TVorlexSign_MdpPermissionOptions() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    // CRC-32 of the value.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexSign_MdpPermissionOptions* pOther) override { return pOther->m_nPermissions == m_nPermissions; }

protected:
    bool OnIsValid() const override { return true; }

public:
    int32_t m_nPermissions;
};

// TVorlexSign_OutputOptions is in vorlex_c_impl.h beside its base.

// ---------------------------------------------------------------------------
// Prepared document

// A document whose signature is reserved but not filled: type 1. The signer's
// AddPreparedSignature makes it over the written output.
struct TVorlexSign_PreparedDocument : public TVorlexPdf_Document {
    explicit TVorlexSign_PreparedDocument(TCApiByteStreamPtr const& pStream) : TVorlexPdf_Document(pStream) {}
    ~TVorlexSign_PreparedDocument() override;
    int GetType() override { return 1; }
};

// ---------------------------------------------------------------------------
// Providers, certificates and certificate lists

// A provider holds one signing session; closing it releases the session and closes the
// configurations, certificates and lists it made (its children).
struct TVorlexCryptoProviders_Provider : public CApiObject {
    explicit TVorlexCryptoProviders_Provider(SIG::CSession* pSession, RUV::CAPIObject* pParent = nullptr)
        : CApiObject(pParent), m_pSession(pSession)
    {
    }
    ~TVorlexCryptoProviders_Provider() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexCryptoProviders_Provider* pOther) override { return pOther == this; }
    virtual TVorlexCryptoProviders_ProviderType GetType() = 0;

    SIG::CSession* GetEngineSession() const noexcept { return m_pSession.get(); }

protected:
    bool OnIsValid() const override;

public:
    RUV::CObjectPtr<SIG::CSession> m_pSession;
};

struct TVorlexCryptoProvidersBuiltIn_Provider : public TVorlexCryptoProviders_Provider {
    using TVorlexCryptoProviders_Provider::TVorlexCryptoProviders_Provider;
    ~TVorlexCryptoProvidersBuiltIn_Provider() override;
    TVorlexCryptoProviders_ProviderType GetType() override { return eVorlexCryptoProviders_ProviderType_BuiltIn; }
    SIG::BuiltIn::CSession* GetSession() const noexcept;
};

// A PKCS#11 session is a provider and a child of its module.
struct TVorlexCryptoProvidersPkcs11_Session : public TVorlexCryptoProviders_Provider {
    using TVorlexCryptoProviders_Provider::TVorlexCryptoProviders_Provider;
    ~TVorlexCryptoProvidersPkcs11_Session() override;
    TVorlexCryptoProviders_ProviderType GetType() override { return eVorlexCryptoProviders_ProviderType_Pkcs11; }
    SIG::CrypTokI::CSession* GetSession() const noexcept;
};

// The GlobalSign DSS and Swisscom sessions and the step-up handle come here in their own
// block.

struct TVorlexCryptoProvidersGlobalSignDss_Session : public TVorlexCryptoProviders_Provider {
    using TVorlexCryptoProviders_Provider::TVorlexCryptoProviders_Provider;
    ~TVorlexCryptoProvidersGlobalSignDss_Session() override;
    TVorlexCryptoProviders_ProviderType GetType() override { return eVorlexCryptoProviders_ProviderType_GlobalSignDss; }
    SIG::GlobalSign::CSession* GetSession() const noexcept;
};

struct TVorlexCryptoProvidersSwisscomSigSrv_Session : public TVorlexCryptoProviders_Provider {
    using TVorlexCryptoProviders_Provider::TVorlexCryptoProviders_Provider;
    ~TVorlexCryptoProvidersSwisscomSigSrv_Session() override;
    TVorlexCryptoProviders_ProviderType GetType() override { return eVorlexCryptoProviders_ProviderType_SwisscomSigSrv; }
    SIG::SwisscomSigSrv::CSession* GetSession() const noexcept;
};

namespace CAPISIGN {

// The step-up of the C API: the caller's consent handlers, W ones called first. The
// consent flag follows the lists: set while any handler is registered.
class CStepUp : public SIG::SwisscomSigSrv::CStepUp {
public:
    struct SHandlerA {
        void* pContext;
        TVorlexCryptoProvidersSwisscomSigSrv_StepUp_ConsentRequiredHandlerA pFunction;
    };
    struct SHandlerW {
        void* pContext;
        TVorlexCryptoProvidersSwisscomSigSrv_StepUp_ConsentRequiredHandlerW pFunction;
    };

    CStepUp() = default;
    ~CStepUp() override;

    void OnConsentRequired(unsigned short const* szUrl) override;
    void UpdateAllowConsentRequired();

    std::vector<SHandlerA> m_handlersA;
    std::vector<SHandlerW> m_handlersW;
};

} // namespace CAPISIGN

// Equal to another step-up handle whose texts are equal (or when neither holds one).
struct TVorlexCryptoProvidersSwisscomSigSrv_StepUp : public CApiObject {
    explicit TVorlexCryptoProvidersSwisscomSigSrv_StepUp(CAPISIGN::CStepUp* pStepUp) : m_pStepUp(pStepUp) {}
    ~TVorlexCryptoProvidersSwisscomSigSrv_StepUp() override;

    using CApiObject::OnEquals;
    // Releases the step-up object; configurations made with it keep theirs.
    bool DoClose() override;
    // CRC-32 of the MSISDN, message and language units; 0 without step-up object.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pOther) override;

    CAPISIGN::CStepUp* GetStepUp() const noexcept { return m_pStepUp.get(); }

protected:
    bool OnIsValid() const override { return m_pStepUp != nullptr; }

public:
    RUV::CObjectPtr<CAPISIGN::CStepUp> m_pStepUp;
};

struct TVorlexCryptoProviders_Certificate : public CApiObject {
    TVorlexCryptoProviders_Certificate(RUV::CAPIObject* pProvider, SIG::CCertificate* pCertificate);
    ~TVorlexCryptoProviders_Certificate() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexCryptoProviders_Certificate* pOther) override { return pOther == this; }

    SIG::CCertificate* GetCertificate() const noexcept { return m_pCertificate.get(); }

protected:
    bool OnIsValid() const override { return m_pCertificate != nullptr; }

public:
    RUV::CObjectPtr<SIG::CCertificate> m_pCertificate;
};

struct TVorlexCryptoProviders_CertificateList : public CApiObject {
    TVorlexCryptoProviders_CertificateList(RUV::CAPIObject* pProvider, SIG::CLazyLoadingStore* pStore)
        : CApiObject(pProvider), m_pStore(pStore)
    {
    }
    ~TVorlexCryptoProviders_CertificateList() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexCryptoProviders_CertificateList* pOther) override { return pOther == this; }

    SIG::CLazyLoadingStore* GetStore() const noexcept { return m_pStore.get(); }

protected:
    bool OnIsValid() const override { return m_pStore != nullptr; }

public:
    RUV::CObjectPtr<SIG::CLazyLoadingStore> m_pStore;
};

// ---------------------------------------------------------------------------
// PKCS#11 modules, devices and device lists

// Manages its children (devices, device lists, sessions) under its own lock, so that
// handles on one module can be made and released from several threads.
struct TVorlexCryptoProvidersPkcs11_Module : public CApiObject {
    explicit TVorlexCryptoProvidersPkcs11_Module(SIG::CrypTokI::CModule* pModule);
    ~TVorlexCryptoProvidersPkcs11_Module() override;

    using CApiObject::OnEquals;
    // Releases the module reference (the library stays loaded and its path taken).
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexCryptoProvidersPkcs11_Module* pOther) override { return pOther == this; }

    void DisconnectChildren() override;
    int DoAddChild(RUV::CAPIObject* pChild) override;
    bool DoRemoveChild(RUV::CAPIObject* pChild) override;
    void DoCloseChildren() override;
    int DoCleanupChildren() override;

    SIG::CrypTokI::CModule* GetModule() const noexcept { return m_pModule.get(); }

    // Makes a child of this module and a reference to it, under the lock. A child registers
    // while it is being built and has only the module's reference until the maker takes
    // one: another thread's cleanup, which closes and drops the children only the module
    // references, would otherwise close it half-built or free it before it is handed out.
    template <class TChild, class... TArgs>
    RUV::CObjectPtr<TChild> NewChild(TArgs&&... args)
    {
        RUV::CMonitor const lock(&m_section);
        return RUV::CObjectPtr<TChild>(new TChild(std::forward<TArgs>(args)...));
    }

protected:
    bool OnIsValid() const override;

public:
    RUV::CObjectPtr<SIG::CrypTokI::CModule> m_pModule;
    RUV::CCriticalSection m_section;
};

// One slot of a module as a device list keeps it.
struct TPkcs11SlotEntry {
    int32_t nSlotId;
    TCApiText description;
    TCApiText manufacturerId;
};

// A slot with a token. Equal to another handle for the same slot of the same module.
struct TVorlexCryptoProvidersPkcs11_Device : public CApiObject {
    TVorlexCryptoProvidersPkcs11_Device(TVorlexCryptoProvidersPkcs11_Module* pModule, TPkcs11SlotEntry const& slot)
        : CApiObject(pModule), m_nSlotId(slot.nSlotId), m_description(slot.description),
          m_manufacturerId(slot.manufacturerId)
    {
    }
    ~TVorlexCryptoProvidersPkcs11_Device() override;

    using CApiObject::OnEquals;
    // Sets the slot identifier to -1; the handle becomes invalid.
    bool DoClose() override;
    // CRC-32 of the parent module's address (8 bytes) followed by the slot identifier.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexCryptoProvidersPkcs11_Device* pOther) override;

    TVorlexCryptoProvidersPkcs11_Module* GetModule() const noexcept;

protected:
    bool OnIsValid() const override { return m_nSlotId >= 0; }

public:
    int32_t m_nSlotId;
    TCApiText m_description;
    TCApiText m_manufacturerId;
};

// The slots of a module found when the list was made; each Get makes a new device.
struct TVorlexCryptoProvidersPkcs11_DeviceList : public CApiObject {
    explicit TVorlexCryptoProvidersPkcs11_DeviceList(TVorlexCryptoProvidersPkcs11_Module* pModule)
        : CApiObject(pModule)
    {
    }
    ~TVorlexCryptoProvidersPkcs11_DeviceList() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexCryptoProvidersPkcs11_DeviceList* pOther) override { return pOther == this; }

    TVorlexCryptoProvidersPkcs11_Module* GetModule() const noexcept;

protected:
    bool OnIsValid() const override;

public:
    std::vector<TPkcs11SlotEntry> m_slots;
};

// ---------------------------------------------------------------------------
// Helpers shared by the sign exports

namespace CAPISIGN {

// The close body of VorlexCryptoProviders_Provider_Close and
// VorlexCryptoProvidersPkcs11_Module_Close: a handle below 4096 fails with code 3;
// otherwise the handle and its children are closed, the close's last error stays, the
// caller's reference is consumed; the close hook's result. Both exports are defined in
// vorlex_sign_c_handles.cpp.
bool CloseProviderHandle(CApiObject* pHandle);

} // namespace CAPISIGN
