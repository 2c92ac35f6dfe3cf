// The GlobalSign DSS family: the session (login over TLS with the handler's client
// certificate) and the signature and time-stamp configurations it makes.
#include "frame/capi_httpclient.h"
#include "vorlex_sign_c_remote.h"

#include <libsig/remote/sigglobalsign.h>

#include <duzuru/core/ruvuri.h>

using CAPISIGN::Remote::Give;
using CAPISIGN::Remote::IsEmpty;
using CAPISIGN::Remote::W2A;
using CAPISIGN::Remote::WithSignatureEngine;
using CAPISIGN::Remote::WithTimestampEngine;

// ---------------------------------------------------------------------------
// Handle classes

TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration::~TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration() =
    default;

SIG::GlobalSign::CSignatureConfiguration* TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration::GetConfiguration()
    const noexcept
{
    return dynamic_cast<SIG::GlobalSign::CSignatureConfiguration*>(m_pConfiguration.get());
}

TVorlexCryptoProvidersGlobalSignDss_TimestampConfiguration::~TVorlexCryptoProvidersGlobalSignDss_TimestampConfiguration() =
    default;

SIG::GlobalSign::CTimestampConfiguration* TVorlexCryptoProvidersGlobalSignDss_TimestampConfiguration::GetConfiguration()
    const noexcept
{
    return dynamic_cast<SIG::GlobalSign::CTimestampConfiguration*>(m_pConfiguration.get());
}

TVorlexCryptoProvidersGlobalSignDss_Session::~TVorlexCryptoProvidersGlobalSignDss_Session() = default;

SIG::GlobalSign::CSession* TVorlexCryptoProvidersGlobalSignDss_Session::GetSession() const noexcept
{
    return dynamic_cast<SIG::GlobalSign::CSession*>(m_pSession.get());
}

namespace {


using TSession = TVorlexCryptoProvidersGlobalSignDss_Session;
using TSignature = TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration;
using TTimestamp = TVorlexCryptoProvidersGlobalSignDss_TimestampConfiguration;

using TSignatureEngine = SIG::GlobalSign::CSignatureConfiguration;
using TTimestampEngine = SIG::GlobalSign::CTimestampConfiguration;

TSignature* NewSignature(RUV::CLastErrorSetter& setter, TSession& session, unsigned short const* szIdentity)
{
    SIG::GlobalSign::CSession* const pSession = session.GetSession();
    RUV::CObjectPtr<SIG::GlobalSign::CSignatureConfiguration> const pConfig =
        pSession ? pSession->CreateSignatureForIdentity(szIdentity) : nullptr;
    if (!pConfig) {
        SetLowerLayerError(setter, eVorlex_Error_Generic);
        return nullptr;
    }
    return Give(new TSignature(&session, pConfig.get()));
}

} // namespace

extern "C" {

VORLEX_API TVorlexCryptoProvidersGlobalSignDss_Session* VorlexCryptoProvidersGlobalSignDss_Session_NewW(
    TVorlex_Char16 const* szUrl, TVorlex_Char16 const* szApiKey, TVorlex_Char16 const* szApiSecret,
    TVorlex_HttpClientHandler* pHttpClientHandler)
{
    RUV::CLastErrorSetter setter;
    if (IsEmpty(szUrl)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "The url parameter must not be null or empty.");
        return nullptr;
    }
    if (IsEmpty(szApiKey)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "The api_key parameter must not be null or empty.");
        return nullptr;
    }
    if (IsEmpty(szApiSecret)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "The api_secret parameter must not be null or empty.");
        return nullptr;
    }
    auto* const pHandler = TypedHandle<TVorlex_HttpClientHandler>(pHttpClientHandler);
    if (!pHandler) {
        SetApiError(setter, eVorlex_Error_IllegalState, "The http client handler object must be valid.");
        return nullptr;
    }
    return GuardedAnyCall(setter, static_cast<TSession*>(nullptr), [&]() -> TSession* {
        RUV::CUri const url(W2A(szUrl).c_str());
        RUV::CObjectPtr<SIG::GlobalSign::CSession> const pSession =
            new SIG::GlobalSign::CSession(url, szApiKey, szApiSecret, pHandler->GetContext());
        if (!pSession->IsValid()) {
            SetLowerLayerError(setter, eVorlex_Error_Generic);
            return nullptr;
        }
        return Give(new TSession(pSession.get()));
    });
}

VORLEX_API TVorlexCryptoProvidersGlobalSignDss_Session* VorlexCryptoProvidersGlobalSignDss_Session_NewA(
    char const* szUrl, char const* szApiKey, char const* szApiSecret, TVorlex_HttpClientHandler* pHttpClientHandler)
{
    CTextHolder const url(A2WDup(szUrl)), key(A2WDup(szApiKey));
    CAPIPROV::CSecretText const secret(szApiSecret);
    return VorlexCryptoProvidersGlobalSignDss_Session_NewW(url.Get(), key.Get(), secret.Get(), pHttpClientHandler);
}

VORLEX_API TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration*
VorlexCryptoProvidersGlobalSignDss_Session_CreateSignatureForStaticIdentity(TSession* pSession)
{
    return WithTypedHandle<TSession>(pSession, CAPIPROV::g_szInvalidSession, static_cast<TSignature*>(nullptr),
                                [](RUV::CLastErrorSetter& setter, TSession& session) {
                                    return NewSignature(setter, session, nullptr);
                                });
}

VORLEX_API TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration*
VorlexCryptoProvidersGlobalSignDss_Session_CreateSignatureForDynamicIdentityW(TSession* pSession,
                                                                              TVorlex_Char16 const* szIdentity)
{
    return WithTypedHandle<TSession>(pSession, CAPIPROV::g_szInvalidSession, static_cast<TSignature*>(nullptr),
                                [&](RUV::CLastErrorSetter& setter, TSession& session) -> TSignature* {
                                    if (IsEmpty(szIdentity)) {
                                        SetApiError(setter, eVorlex_Error_IllegalArgument,
                                                    "The identity parameter must not be null or empty.");
                                        return nullptr;
                                    }
                                    return NewSignature(setter, session, szIdentity);
                                });
}

VORLEX_API TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration*
VorlexCryptoProvidersGlobalSignDss_Session_CreateSignatureForDynamicIdentityA(TSession* pSession, char const* szIdentity)
{
    CTextHolder const identity(A2WDup(szIdentity));
    return VorlexCryptoProvidersGlobalSignDss_Session_CreateSignatureForDynamicIdentityW(pSession, identity.Get());
}

VORLEX_API TVorlexCryptoProvidersGlobalSignDss_TimestampConfiguration*
VorlexCryptoProvidersGlobalSignDss_Session_CreateTimestamp(TSession* pSession)
{
    return WithTypedHandle<TSession>(pSession, CAPIPROV::g_szInvalidSession, static_cast<TTimestamp*>(nullptr),
                                [](RUV::CLastErrorSetter& setter, TSession& session) -> TTimestamp* {
                                    SIG::GlobalSign::CSession* const pEngine = session.GetSession();
                                    RUV::CObjectPtr<SIG::GlobalSign::CTimestampConfiguration> const pConfig =
                                        pEngine ? pEngine->CreateTimestampConfiguration() : nullptr;
                                    if (!pConfig) {
                                        SetLowerLayerError(setter, eVorlex_Error_Generic);
                                        return nullptr;
                                    }
                                    return Give(new TTimestamp(&session, pConfig.get()));
                                });
}

VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetHashAlgorithm(
    TSignature* pConfiguration)
{
    return WithSignatureEngine(pConfiguration, 0, [](TSignatureEngine& engine) {
        return static_cast<int>(engine.GetHashAlgorithm());
    });
}

VORLEX_API TVorlexCrypto_SignaturePaddingType VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetSignaturePaddingType(
    TSignature* pConfiguration)
{
    return WithSignatureEngine(pConfiguration, 0, [](TSignatureEngine& engine) {
        return static_cast<int>(engine.GetPaddingType());
    });
}

VORLEX_API TVorlexCrypto_SignatureFormat VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetSignatureFormat(
    TSignature* pConfiguration)
{
    return WithSignatureEngine(pConfiguration, 0, [](TSignatureEngine& engine) {
        return static_cast<int>(engine.GetSignatureFormat());
    });
}

VORLEX_API int VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_SetSignatureFormat(
    TSignature* pConfiguration, TVorlexCrypto_SignatureFormat iFormat)
{
    return WithSignatureEngine(pConfiguration, 0, [&](TSignatureEngine& engine) {
        engine.SetSignatureFormat(static_cast<SIG::TSignatureFormat>(iFormat));
        return 1;
    });
}

VORLEX_API int VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetAddTimestamp(TSignature* pConfiguration)
{
    return WithSignatureEngine(pConfiguration, 0, [](TSignatureEngine& engine) {
        return engine.GetAddTimeStamp() ? 1 : 0;
    });
}

VORLEX_API int VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_SetAddTimestamp(TSignature* pConfiguration,
                                                                                         int bAddTimestamp)
{
    return WithSignatureEngine(pConfiguration, 0, [&](TSignatureEngine& engine) {
        engine.SetAddTimeStamp(bAddTimestamp != 0);
        return 1;
    });
}

VORLEX_API TVorlexCrypto_ValidationInformation VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetValidationInformation(
    TSignature* pConfiguration)
{
    return WithSignatureEngine(pConfiguration, 0, [](TSignatureEngine& engine) {
        return engine.GetValidationInformation();
    });
}

VORLEX_API int VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_SetValidationInformation(
    TSignature* pConfiguration, TVorlexCrypto_ValidationInformation iMode)
{
    return WithSignatureEngine(pConfiguration, 0, [&](TSignatureEngine& engine) {
        engine.SetValidationInformation(iMode);
        return 1;
    });
}

VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersGlobalSignDss_TimestampConfiguration_GetHashAlgorithm(
    TTimestamp* pConfiguration)
{
    return WithTimestampEngine(pConfiguration, 0, [](TTimestampEngine& engine) {
        return static_cast<int>(engine.GetHashAlgorithm());
    });
}

} // extern "C"
