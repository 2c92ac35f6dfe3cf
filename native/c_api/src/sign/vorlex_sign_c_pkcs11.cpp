// The PKCS#11 provider's exports: loading a module (once per path and process), its
// devices (slots with a token), read-only sessions with login, the token's certificates,
// signature and time-stamp configurations from the session, and the session's time-stamp
// address.
#include "vorlex_sign_c_providers.h"

#include <libsig/cryptoki/sigcryptoki.h>
#include <libsig/provider/sigprovider.h>
#include <libsig/signed/sigbuiltin.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbuffer.h>

#include <cstdint>

using namespace CAPIPROV;

namespace {

using TModule = TVorlexCryptoProvidersPkcs11_Module;
using TDeviceList = TVorlexCryptoProvidersPkcs11_DeviceList;
using TDevice = TVorlexCryptoProvidersPkcs11_Device;
using TSession = TVorlexCryptoProvidersPkcs11_Session;
using TSignature = TVorlexCryptoProvidersPkcs11_SignatureConfiguration;
using TTimestamp = TVorlexCryptoProvidersPkcs11_TimestampConfiguration;

char const g_szInvalidModule[] = "The module object must be valid.";
char const g_szInvalidDeviceList[] = "The device list object must be valid.";
char const g_szInvalidDevice[] = "The device object must be valid.";

constexpr TPDFErrorCode kErrUnsupported = 0x80300101;
constexpr TPDFErrorCode kErrNotFound = 0x80300105;
constexpr TPDFErrorCode kErrExists = 0x80300116;
constexpr TPDFErrorCode kErrPermission = 0x80300117;

TPDFErrorCode LastEngineCode()
{
    RUV::IError* const pError = RUV::IError::s_lastError;
    return pError ? pError->GetCode() : 0;
}

// The engine session of a session handle, with the session's handle check.
template <class R, class F>
R WithSession(TSession* pSession, R failure, F&& body)
{
    return WithTypedHandle<TSession>(pSession, g_szInvalidSession, failure,
                                        [&](RUV::CLastErrorSetter& setter, TSession& handle) {
                                            SIG::CrypTokI::CSession* const pEngine = handle.GetSession();
                                            if (!pEngine) {
                                                SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidSession);
                                                return failure;
                                            }
                                            return body(setter, handle, *pEngine);
                                        });
}

template <class R, class F>
R WithSignature(TSignature* pConfiguration, R failure, F&& body)
{
    return WithTypedHandle<TSignature>(pConfiguration, g_szInvalidSignatureConfiguration, failure,
                                          [&](RUV::CLastErrorSetter& setter, TSignature& handle) {
                                              SIG::BuiltIn::CSignatureConfiguration* const pEngine =
                                                  handle.GetConfiguration();
                                              if (!pEngine) {
                                                  SetApiError(setter, eVorlex_Error_IllegalState,
                                                              g_szInvalidSignatureConfiguration);
                                                  return failure;
                                              }
                                              return body(setter, *pEngine);
                                          });
}

template <class R, class F>
R WithTimestamp(TTimestamp* pConfiguration, R failure, F&& body)
{
    return WithTypedHandle<TTimestamp>(pConfiguration, g_szInvalidTimestampConfiguration, failure,
                                          [&](RUV::CLastErrorSetter& setter, TTimestamp& handle) {
                                              SIG::BuiltIn::CTimestampConfiguration* const pEngine =
                                                  handle.GetConfiguration();
                                              if (!pEngine) {
                                                  SetApiError(setter, eVorlex_Error_IllegalState,
                                                              g_szInvalidTimestampConfiguration);
                                                  return failure;
                                              }
                                              return body(*pEngine);
                                          });
}

// A device whose module handle is gone or closed cannot open anything: it counts as
// invalid.
TModule* ValidModuleOf(TDevice& device)
{
    TModule* const pModule = device.GetModule();
    return pModule && IsValidHandle(pModule) && pModule->GetModule() ? pModule : nullptr;
}

// Logs the normal user in; a failure leaves the engine's message under the mapped code
// (17 for a wrong password, 23 for an expired or locked one, 1 for other refusals).
bool Login(RUV::CLastErrorSetter& setter, SIG::CrypTokI::CSession& session, unsigned short const* szPin)
{
    if (session.Login(szPin, false))
        return true;
    SetEngineError(setter);
    return false;
}

// A signature configuration of the session for a certificate whose key is on the token.
TSignature* NewSignature(RUV::CLastErrorSetter& setter, TSession& handle, SIG::CrypTokI::CSession& session,
                         SIG::CCertificate* pCertificate)
{
    RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfiguration =
        session.CreateSignatureConfiguration(RUV::CObjectPtr<SIG::CCertificate>(pCertificate));
    if (!pConfiguration) {
        SetEngineError(setter);
        return nullptr;
    }
    return WithCallerReference(new TSignature(&handle, pConfiguration.get()));
}

// The certificate of a stream argument named "certificate"; null with the error set.
RUV::CObjectPtr<SIG::CCertificate> ReadCertificateArgument(RUV::CLastErrorSetter& setter,
                                                           TVorlexSys_StreamDescriptor const* pStream)
{
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pAdapter;
    if (!WrapStream(setter, pStream, "certificate", pAdapter))
        return {};
    RUV::CObjectPtr<SIG::CCertificate> pCertificate = SIG::BuiltIn::CSystemCertificateStore::ReadCertificate(pAdapter);
    if (!pCertificate)
        SetEngineError(setter);
    return pCertificate;
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Modules

VORLEX_API TVorlexCryptoProvidersPkcs11_Module* VorlexCryptoProvidersPkcs11_Module_LoadW(const TVorlex_Char16* szLibrary)
{
    RUV::CLastErrorSetter setter;
    if (!RUV::IsObjectAddress(szLibrary) || szLibrary[0] == 0) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "The library parameter must not be null or empty.");
        return nullptr;
    }
    return GuardedAnyCall(setter, static_cast<TModule*>(nullptr), [&]() -> TModule* {
        CWText const path(szLibrary);
        SIG::CrypTokI::CModule* const pModule = SIG::CrypTokI::CModule::Create(path.Get());
        if (!pModule || !pModule->IsValid()) {
            // The module's own mapping: a library that does not open is not found, a path
            // loaded before exists, anything else is a bad argument.
            TPDFErrorCode const code = LastEngineCode();
            SetEngineErrorAs(setter, code == kErrNotFound ? eVorlex_Error_NotFound
                                     : code == kErrExists ? eVorlex_Error_Exists
                                                          : eVorlex_Error_IllegalArgument);
            return nullptr;
        }
        return WithCallerReference(new TModule(pModule));
    });
}

VORLEX_API TVorlexCryptoProvidersPkcs11_Module* VorlexCryptoProvidersPkcs11_Module_LoadA(const char* szLibrary)
{
    CAText const library(szLibrary);
    return VorlexCryptoProvidersPkcs11_Module_LoadW(library.Get());
}

VORLEX_API int VorlexCryptoProvidersPkcs11_Module_GetEnableFullParallelization(TVorlexCryptoProvidersPkcs11_Module* pModule)
{
    return WithTypedHandle<TModule>(pModule, g_szInvalidModule, 0, [](RUV::CLastErrorSetter&, TModule& module) {
        return module.GetModule()->GetFullParallelization() ? 1 : 0;
    });
}

VORLEX_API int VorlexCryptoProvidersPkcs11_Module_SetEnableFullParallelization(TVorlexCryptoProvidersPkcs11_Module* pModule,
                                                                              int bEnable)
{
    // Sessions copy the setting when they open; those open already keep theirs.
    return WithTypedHandle<TModule>(pModule, g_szInvalidModule, 0, [&](RUV::CLastErrorSetter&, TModule& module) {
        module.GetModule()->SetFullParallelization(bEnable != 0);
        return 1;
    });
}

VORLEX_API TVorlexCryptoProvidersPkcs11_DeviceList* VorlexCryptoProvidersPkcs11_Module_GetDevices(
    TVorlexCryptoProvidersPkcs11_Module* pModule)
{
    return WithTypedHandle<TModule>(
        pModule, g_szInvalidModule, static_cast<TDeviceList*>(nullptr),
        [](RUV::CLastErrorSetter& setter, TModule& module) -> TDeviceList* {
            RUV::CBasicArray<int> slots;
            if (!module.GetModule()->GetSlotIDs(slots)) {
                SetEngineErrorAs(setter, eVorlex_Error_UnsupportedOperation);
                return nullptr;
            }
            RUV::CObjectPtr<TDeviceList> const pList = module.NewChild<TDeviceList>(&module);
            for (int i = 0; i < slots.size(); ++i)
                pList->m_slots.push_back(TPkcs11SlotEntry{static_cast<int32_t>(slots[i]), {}, {}});
            return WithCallerReference(pList.get());
        });
}

// ---------------------------------------------------------------------------
// Device lists and devices

VORLEX_API int VorlexCryptoProvidersPkcs11_DeviceList_GetCount(TVorlexCryptoProvidersPkcs11_DeviceList* pList)
{
    return WithTypedHandle<TDeviceList>(pList, g_szInvalidDeviceList, 0, [](RUV::CLastErrorSetter&, TDeviceList& list) {
        return static_cast<int>(list.m_slots.size());
    });
}

VORLEX_API TVorlexCryptoProvidersPkcs11_Device* VorlexCryptoProvidersPkcs11_DeviceList_Get(
    TVorlexCryptoProvidersPkcs11_DeviceList* pList, int iIndex)
{
    return WithTypedHandle<TDeviceList>(
        pList, g_szInvalidDeviceList, static_cast<TDevice*>(nullptr),
        [&](RUV::CLastErrorSetter& setter, TDeviceList& list) -> TDevice* {
            TModule* const pModule = list.GetModule();
            if (iIndex < 0 || static_cast<size_t>(iIndex) >= list.m_slots.size() || !pModule || !pModule->GetModule()) {
                SetApiError(setter, eVorlex_Error_IllegalArgument);
                return nullptr;
            }
            TPkcs11SlotEntry slot = list.m_slots[static_cast<size_t>(iIndex)];
            if (!pModule->GetModule()->GetSlotInfos(slot.nSlotId, slot.description, slot.manufacturerId)) {
                SetApiError(setter, eVorlex_Error_IllegalArgument);
                return nullptr;
            }
            return WithCallerReference(pModule->NewChild<TDevice>(pModule, slot).get());
        });
}

VORLEX_API TVorlexCryptoProvidersPkcs11_Device* VorlexCryptoProvidersPkcs11_DeviceList_GetSingle(
    TVorlexCryptoProvidersPkcs11_DeviceList* pList)
{
    {
        RUV::CLastErrorSetter setter;
        TDeviceList* const pTyped = TypedHandle<TDeviceList>(pList);
        if (!pTyped) {
            SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidDeviceList);
            return nullptr;
        }
        if (pTyped->m_slots.empty()) {
            SetApiError(setter, eVorlex_Error_NotFound, "No device was found.");
            return nullptr;
        }
        if (pTyped->m_slots.size() > 1) {
            SetApiError(setter, eVorlex_Error_UnsupportedOperation, "More than one device available.");
            return nullptr;
        }
    }
    return VorlexCryptoProvidersPkcs11_DeviceList_Get(pList, 0);
}

VORLEX_API size_t VorlexCryptoProvidersPkcs11_Device_GetDescriptionA(TVorlexCryptoProvidersPkcs11_Device* pDevice,
                                                                      char* pBuffer, size_t nBufferSize)
{
    return WithTypedHandle<TDevice>(pDevice, g_szInvalidDevice, size_t(0), [&](RUV::CLastErrorSetter&, TDevice& device) {
        return GetTextA(OrEmpty(device.m_description.data()), pBuffer, nBufferSize);
    });
}

VORLEX_API size_t VorlexCryptoProvidersPkcs11_Device_GetDescriptionW(TVorlexCryptoProvidersPkcs11_Device* pDevice,
                                                                      TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return WithTypedHandle<TDevice>(pDevice, g_szInvalidDevice, size_t(0), [&](RUV::CLastErrorSetter&, TDevice& device) {
        return GetTextW(OrEmpty(device.m_description.data()), pBuffer, nBufferSize);
    });
}

VORLEX_API size_t VorlexCryptoProvidersPkcs11_Device_GetManufacturerIDA(TVorlexCryptoProvidersPkcs11_Device* pDevice,
                                                                         char* pBuffer, size_t nBufferSize)
{
    return WithTypedHandle<TDevice>(pDevice, g_szInvalidDevice, size_t(0), [&](RUV::CLastErrorSetter&, TDevice& device) {
        return GetTextA(OrEmpty(device.m_manufacturerId.data()), pBuffer, nBufferSize);
    });
}

VORLEX_API size_t VorlexCryptoProvidersPkcs11_Device_GetManufacturerIDW(TVorlexCryptoProvidersPkcs11_Device* pDevice,
                                                                         TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return WithTypedHandle<TDevice>(pDevice, g_szInvalidDevice, size_t(0), [&](RUV::CLastErrorSetter&, TDevice& device) {
        return GetTextW(OrEmpty(device.m_manufacturerId.data()), pBuffer, nBufferSize);
    });
}

VORLEX_API TVorlexCryptoProvidersPkcs11_Session* VorlexCryptoProvidersPkcs11_Device_CreateSessionW(
    TVorlexCryptoProvidersPkcs11_Device* pDevice, const TVorlex_Char16* szPin)
{
    return WithTypedHandle<TDevice>(
        pDevice, g_szInvalidDevice, static_cast<TSession*>(nullptr),
        [&](RUV::CLastErrorSetter& setter, TDevice& device) -> TSession* {
            TModule* const pModule = ValidModuleOf(device);
            if (!pModule) {
                SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidDevice);
                return nullptr;
            }
            // Signing needs no write access: the session is read-only.
            RUV::CObjectPtr<SIG::CrypTokI::CSession> const pEngine =
                SIG::CrypTokI::CSession::Create(pModule->GetModule(), device.m_nSlotId, true);
            if (!pEngine) {
                TPDFErrorCode const code = LastEngineCode();
                SetEngineErrorAs(setter, code == kErrUnsupported  ? eVorlex_Error_UnsupportedOperation
                                         : code == kErrNotFound   ? eVorlex_Error_NotFound
                                         : code == kErrPermission ? eVorlex_Error_Permission
                                                                  : eVorlex_Error_IllegalArgument);
                return nullptr;
            }
            RUV::CObjectPtr<TSession> const pSession = pModule->NewChild<TSession>(pEngine.get(), pModule);
            if (RUV::IsObjectAddress(szPin) && szPin[0] != 0 && !Login(setter, *pEngine, szPin)) {
                // No session stays open behind a failed login; the login's error stays.
                pSession->Close();
                return nullptr;
            }
            return WithCallerReference(pSession.get());
        });
}

VORLEX_API TVorlexCryptoProvidersPkcs11_Session* VorlexCryptoProvidersPkcs11_Device_CreateSessionA(
    TVorlexCryptoProvidersPkcs11_Device* pDevice, const char* szPin)
{
    CSecretText const pin(szPin);
    return VorlexCryptoProvidersPkcs11_Device_CreateSessionW(pDevice, pin.Get());
}

// ---------------------------------------------------------------------------
// Sessions

VORLEX_API int VorlexCryptoProvidersPkcs11_Session_LoginW(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                          const TVorlex_Char16* szPin)
{
    return WithSession(pSession, 0,
                       [&](RUV::CLastErrorSetter& setter, TSession&, SIG::CrypTokI::CSession& session) {
                           // A null PIN logs in without one (a protected authentication path).
                           return Login(setter, session, RUV::IsObjectAddress(szPin) ? szPin : nullptr) ? 1 : 0;
                       });
}

VORLEX_API int VorlexCryptoProvidersPkcs11_Session_LoginA(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                          const char* szPin)
{
    CSecretText const pin(szPin);
    return VorlexCryptoProvidersPkcs11_Session_LoginW(pSession, pin.Get());
}

VORLEX_API TVorlexCryptoProvidersPkcs11_SignatureConfiguration* VorlexCryptoProvidersPkcs11_Session_CreateSignature(
    TVorlexCryptoProvidersPkcs11_Session* pSession, TVorlexCryptoProviders_Certificate* pCertificate)
{
    return WithSession(pSession, static_cast<TSignature*>(nullptr),
                       [&](RUV::CLastErrorSetter& setter, TSession& handle,
                           SIG::CrypTokI::CSession& session) -> TSignature* {
                           auto* const pTyped = TypedHandle<TVorlexCryptoProviders_Certificate>(pCertificate);
                           if (!pTyped || !pTyped->GetCertificate()) {
                               SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidCertificate);
                               return nullptr;
                           }
                           return NewSignature(setter, handle, session, pTyped->GetCertificate());
                       });
}

VORLEX_API TVorlexCryptoProvidersPkcs11_SignatureConfiguration*
VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameW(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                             const TVorlex_Char16* szName)
{
    return WithSession(pSession, static_cast<TSignature*>(nullptr),
                       [&](RUV::CLastErrorSetter& setter, TSession& handle,
                           SIG::CrypTokI::CSession& session) -> TSignature* {
                           if (!RUV::IsObjectAddress(szName) || szName[0] == 0) {
                               SetApiError(setter, eVorlex_Error_IllegalArgument,
                                           "The certificate parameter must not be null or empty.");
                               return nullptr;
                           }
                           RUV::CObjectPtr<SIG::CCertificateStore> const pStore = session.GetCertificateStore();
                           RUV::CObjectPtr<SIG::CCertificate> const pCertificate =
                               pStore ? pStore->FindCertificate(nullptr, szName, nullptr, nullptr)
                                      : RUV::CObjectPtr<SIG::CCertificate>();
                           if (!pCertificate) {
                               SetApiError(setter, eVorlex_Error_NotFound, "Certificate not found in the store.");
                               return nullptr;
                           }
                           return NewSignature(setter, handle, session, pCertificate.get());
                       });
}

VORLEX_API TVorlexCryptoProvidersPkcs11_SignatureConfiguration*
VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameA(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                             const char* szName)
{
    CAText const name(szName);
    return VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameW(pSession, name.Get());
}

VORLEX_API TVorlexCryptoProvidersPkcs11_SignatureConfiguration*
VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyId(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                             const unsigned char* pKeyId, size_t nKeyIdLength,
                                                             const TVorlexSys_StreamDescriptor* pCertificate)
{
    return WithSession(pSession, static_cast<TSignature*>(nullptr),
                       [&](RUV::CLastErrorSetter& setter, TSession& handle,
                           SIG::CrypTokI::CSession& session) -> TSignature* {
                           RUV::CObjectPtr<SIG::CCertificate> const pEngineCertificate =
                               ReadCertificateArgument(setter, pCertificate);
                           if (!pEngineCertificate)
                               return nullptr;
                           // A length without bytes is never read.
                           if (nKeyIdLength != 0 && !RUV::IsObjectAddress(pKeyId)) {
                               SetApiError(setter, eVorlex_Error_IllegalArgument);
                               return nullptr;
                           }
                           RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfiguration =
                               session.CreateSignatureConfiguration(
                                   pEngineCertificate,
                                   RUV::CSlice<unsigned char const>(nKeyIdLength ? pKeyId : nullptr, nKeyIdLength));
                           if (!pConfiguration) {
                               SetEngineError(setter);
                               return nullptr;
                           }
                           return WithCallerReference(new TSignature(&handle, pConfiguration.get()));
                       });
}

VORLEX_API TVorlexCryptoProvidersPkcs11_SignatureConfiguration*
VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyLabelW(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                                 const TVorlex_Char16* szKeyLabel,
                                                                 const TVorlexSys_StreamDescriptor* pCertificate)
{
    return WithSession(pSession, static_cast<TSignature*>(nullptr),
                       [&](RUV::CLastErrorSetter& setter, TSession& handle,
                           SIG::CrypTokI::CSession& session) -> TSignature* {
                           RUV::CObjectPtr<SIG::CCertificate> const pEngineCertificate =
                               ReadCertificateArgument(setter, pCertificate);
                           if (!pEngineCertificate)
                               return nullptr;
                           RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfiguration =
                               session.CreateSignatureConfiguration(
                                   pEngineCertificate, RUV::IsObjectAddress(szKeyLabel) ? szKeyLabel : nullptr);
                           if (!pConfiguration) {
                               SetEngineError(setter);
                               return nullptr;
                           }
                           return WithCallerReference(new TSignature(&handle, pConfiguration.get()));
                       });
}

VORLEX_API TVorlexCryptoProvidersPkcs11_SignatureConfiguration*
VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyLabelA(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                                 const char* szKeyLabel,
                                                                 const TVorlexSys_StreamDescriptor* pCertificate)
{
    CAText const label(szKeyLabel);
    return VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyLabelW(pSession, label.Get(), pCertificate);
}

VORLEX_API TVorlexCryptoProvidersPkcs11_TimestampConfiguration* VorlexCryptoProvidersPkcs11_Session_CreateTimestamp(
    TVorlexCryptoProvidersPkcs11_Session* pSession)
{
    return WithSession(pSession, static_cast<TTimestamp*>(nullptr),
                       [](RUV::CLastErrorSetter&, TSession& handle, SIG::CrypTokI::CSession&) {
                           RUV::CObjectPtr<SIG::BuiltIn::CTimestampConfiguration> const pConfiguration(
                               new SIG::BuiltIn::CTimestampConfiguration);
                           return WithCallerReference(new TTimestamp(&handle, pConfiguration.get()));
                       });
}

VORLEX_API TVorlexCryptoProviders_CertificateList* VorlexCryptoProvidersPkcs11_Session_GetCertificates(
    TVorlexCryptoProvidersPkcs11_Session* pSession)
{
    return WithSession(pSession, static_cast<TVorlexCryptoProviders_CertificateList*>(nullptr),
                       [](RUV::CLastErrorSetter& setter, TSession& handle,
                          SIG::CrypTokI::CSession& session) -> TVorlexCryptoProviders_CertificateList* {
                           // The token's certificates are read when the list is first used.
                           RUV::CObjectPtr<SIG::CCertificateStore> const pStore = session.GetCertificateStore();
                           auto* const pLazy = dynamic_cast<SIG::CLazyLoadingStore*>(pStore.get());
                           if (!pLazy) {
                               SetApiError(setter, eVorlex_Error_Generic);
                               return nullptr;
                           }
                           return WithCallerReference(new TVorlexCryptoProviders_CertificateList(&handle, pLazy));
                       });
}

VORLEX_API size_t VorlexCryptoProvidersPkcs11_Session_GetTimestampUrlA(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                                        char* pBuffer, size_t nBufferSize)
{
    return WithSession(pSession, size_t(0), [&](RUV::CLastErrorSetter&, TSession&, SIG::CrypTokI::CSession& session) {
        return GetTimestampUrlA(session, pBuffer, nBufferSize);
    });
}

VORLEX_API size_t VorlexCryptoProvidersPkcs11_Session_GetTimestampUrlW(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                                        TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return WithSession(pSession, size_t(0), [&](RUV::CLastErrorSetter&, TSession&, SIG::CrypTokI::CSession& session) {
        return GetTimestampUrlW(session, pBuffer, nBufferSize);
    });
}

VORLEX_API int VorlexCryptoProvidersPkcs11_Session_SetTimestampUrlA(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                                     const char* szUrl)
{
    return WithSession(pSession, 0,
                       [&](RUV::CLastErrorSetter& setter, TSession&, SIG::CrypTokI::CSession& session) {
                           return SetTimestampUrl(setter, session, szUrl) ? 1 : 0;
                       });
}

VORLEX_API int VorlexCryptoProvidersPkcs11_Session_SetTimestampUrlW(TVorlexCryptoProvidersPkcs11_Session* pSession,
                                                                     const TVorlex_Char16* szUrl)
{
    return WithSession(pSession, 0,
                       [&](RUV::CLastErrorSetter& setter, TSession&, SIG::CrypTokI::CSession& session) {
                           CWText const url(szUrl);
                           return SetTimestampUrl(setter, session, url.Get()) ? 1 : 0;
                       });
}

// ---------------------------------------------------------------------------
// Configurations: each setter stores the integer unchanged.

VORLEX_API int VorlexCryptoProvidersPkcs11_SignatureConfiguration_AddCertificate(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration, const TVorlexSys_StreamDescriptor* pCertificate)
{
    return WithSignature(pConfiguration, 0,
                         [&](RUV::CLastErrorSetter& setter, SIG::BuiltIn::CSignatureConfiguration& configuration) {
                             RUV::CObjectPtr<SIG::CCertificate> const pEngineCertificate =
                                 ReadCertificateArgument(setter, pCertificate);
                             if (!pEngineCertificate)
                                 return 0;
                             configuration.GetCertificateList()->AddCertificate(pEngineCertificate.get());
                             return 1;
                         });
}

VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetHashAlgorithm(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration)
{
    return WithSignature(pConfiguration, TVorlexCrypto_HashAlgorithm(0),
                         [](RUV::CLastErrorSetter&, SIG::BuiltIn::CSignatureConfiguration& configuration) {
                             return static_cast<TVorlexCrypto_HashAlgorithm>(configuration.GetHashAlgorithm());
                         });
}

VORLEX_API int VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetHashAlgorithm(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration, TVorlexCrypto_HashAlgorithm iAlgorithm)
{
    return WithSignature(pConfiguration, 0,
                         [&](RUV::CLastErrorSetter&, SIG::BuiltIn::CSignatureConfiguration& configuration) {
                             configuration.SetHashAlgorithm(static_cast<SIG::THashAlgorithm>(iAlgorithm));
                             return 1;
                         });
}

VORLEX_API TVorlexCrypto_SignaturePaddingType VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetSignaturePaddingType(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration)
{
    return WithSignature(pConfiguration, TVorlexCrypto_SignaturePaddingType(0),
                         [](RUV::CLastErrorSetter&, SIG::BuiltIn::CSignatureConfiguration& configuration) {
                             return static_cast<TVorlexCrypto_SignaturePaddingType>(configuration.GetPaddingType());
                         });
}

VORLEX_API int VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetSignaturePaddingType(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration, TVorlexCrypto_SignaturePaddingType iType)
{
    return WithSignature(pConfiguration, 0,
                         [&](RUV::CLastErrorSetter&, SIG::BuiltIn::CSignatureConfiguration& configuration) {
                             configuration.SetPaddingType(static_cast<SIG::TSignaturePaddingType>(iType));
                             return 1;
                         });
}

VORLEX_API TVorlexCrypto_SignatureFormat VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetSignatureFormat(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration)
{
    return WithSignature(pConfiguration, TVorlexCrypto_SignatureFormat(0),
                         [](RUV::CLastErrorSetter&, SIG::BuiltIn::CSignatureConfiguration& configuration) {
                             return static_cast<TVorlexCrypto_SignatureFormat>(configuration.GetSignatureFormat());
                         });
}

VORLEX_API int VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetSignatureFormat(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration, TVorlexCrypto_SignatureFormat iFormat)
{
    return WithSignature(pConfiguration, 0,
                         [&](RUV::CLastErrorSetter&, SIG::BuiltIn::CSignatureConfiguration& configuration) {
                             configuration.SetSignatureFormat(static_cast<SIG::TSignatureFormat>(iFormat));
                             return 1;
                         });
}

VORLEX_API int VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetAddTimestamp(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration)
{
    return WithSignature(pConfiguration, 0,
                         [](RUV::CLastErrorSetter&, SIG::BuiltIn::CSignatureConfiguration& configuration) {
                             return configuration.GetAddTimeStamp() ? 1 : 0;
                         });
}

VORLEX_API int VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetAddTimestamp(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration, int bAddTimestamp)
{
    return WithSignature(pConfiguration, 0,
                         [&](RUV::CLastErrorSetter&, SIG::BuiltIn::CSignatureConfiguration& configuration) {
                             configuration.SetAddTimeStamp(bAddTimestamp != 0);
                             return 1;
                         });
}

VORLEX_API TVorlexCrypto_ValidationInformation VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetValidationInformation(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration)
{
    return WithSignature(pConfiguration, TVorlexCrypto_ValidationInformation(0),
                         [](RUV::CLastErrorSetter&, SIG::BuiltIn::CSignatureConfiguration& configuration) {
                             return static_cast<TVorlexCrypto_ValidationInformation>(
                                 configuration.GetValidationInformation());
                         });
}

VORLEX_API int VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetValidationInformation(
    TVorlexCryptoProvidersPkcs11_SignatureConfiguration* pConfiguration, TVorlexCrypto_ValidationInformation iMode)
{
    return WithSignature(pConfiguration, 0,
                         [&](RUV::CLastErrorSetter&, SIG::BuiltIn::CSignatureConfiguration& configuration) {
                             configuration.SetValidationInformation(iMode);
                             return 1;
                         });
}

VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersPkcs11_TimestampConfiguration_GetHashAlgorithm(
    TVorlexCryptoProvidersPkcs11_TimestampConfiguration* pConfiguration)
{
    return WithTimestamp(pConfiguration, TVorlexCrypto_HashAlgorithm(0),
                         [](SIG::BuiltIn::CTimestampConfiguration& configuration) {
                             return static_cast<TVorlexCrypto_HashAlgorithm>(configuration.GetHashAlgorithm());
                         });
}

VORLEX_API int VorlexCryptoProvidersPkcs11_TimestampConfiguration_SetHashAlgorithm(
    TVorlexCryptoProvidersPkcs11_TimestampConfiguration* pConfiguration, TVorlexCrypto_HashAlgorithm iAlgorithm)
{
    return WithTimestamp(pConfiguration, 0, [&](SIG::BuiltIn::CTimestampConfiguration& configuration) {
        configuration.SetHashAlgorithm(static_cast<SIG::THashAlgorithm>(iAlgorithm));
        return 1;
    });
}

} // extern "C"
