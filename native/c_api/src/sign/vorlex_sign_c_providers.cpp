// The generic provider, certificate and certificate-list exports, and the built-in
// provider: signature configurations from PKCS#12 archives, time-stamp configurations,
// the time-stamp address, and the two halves of signing in two steps (a prepared
// signature that reserves room, an external signature read back).
#include "vorlex_sign_c_providers.h"

#include <libsig/cert/sigcertificate.h>
#include <libsig/cert/sigdistinguished.h>
#include <libsig/provider/sigprovider.h>
#include <libsig/signed/sigbuiltin.h>

#include <cstdint>
#include <string>

using namespace CAPIPROV;

namespace {

using TBuiltInProvider = TVorlexCryptoProvidersBuiltIn_Provider;
using TBuiltInSignature = TVorlexCryptoProvidersBuiltIn_SignatureConfiguration;
using TBuiltInTimestamp = TVorlexCryptoProvidersBuiltIn_TimestampConfiguration;
using TCertificate = TVorlexCryptoProviders_Certificate;

// The certificate's SHA-1 fingerprint in lower-case hexadecimal digits; empty when the
// certificate has none.
std::string FingerprintOf(SIG::CCertificate& certificate)
{
    static char const s_digits[] = "0123456789abcdef";
    RUV::CObjectPtr<SIG::CDataValue> const pFingerprint = certificate.GetSha1FP();
    std::string text;
    if (!pFingerprint || !pFingerprint->GetData() || pFingerprint->GetSize() == 0)
        return text;
    unsigned char const* const p = pFingerprint->GetData();
    for (uint64_t i = 0; i < pFingerprint->GetSize(); ++i) {
        text += s_digits[p[i] >> 4];
        text += s_digits[p[i] & 15];
    }
    return text;
}

std::u16string SubjectOf(SIG::CCertificate& certificate)
{
    return SIG::GetRfc4514DN(certificate.GetSubject(), u", ");
}

// A display name, null when the certificate has none (an empty one counts as none).
unsigned short const* NameOrNull(unsigned short const* szName)
{
    return szName && szName[0] ? szName : nullptr;
}

unsigned short const* Units(std::u16string const& text)
{
    return reinterpret_cast<unsigned short const*>(text.c_str());
}

// The session of a built-in provider handle, for the handle check of the exports that
// name the session in their message.
template <class R, class F>
R WithBuiltInSession(TBuiltInProvider* pProvider, R failure, F&& body)
{
    return WithTypedHandle<TBuiltInProvider>(
        pProvider, g_szInvalidSession, failure, [&](RUV::CLastErrorSetter& setter, TBuiltInProvider& provider) {
            SIG::BuiltIn::CSession* const pSession = provider.GetSession();
            if (!pSession) {
                SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidSession);
                return failure;
            }
            return body(setter, *pSession);
        });
}

template <class R, class F>
R WithBuiltInProvider(TBuiltInProvider* pProvider, R failure, F&& body)
{
    return WithTypedHandle<TBuiltInProvider>(
        pProvider, g_szInvalidProvider, failure, [&](RUV::CLastErrorSetter& setter, TBuiltInProvider& provider) {
            SIG::BuiltIn::CSession* const pSession = provider.GetSession();
            if (!pSession) {
                SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidProvider);
                return failure;
            }
            return body(setter, provider, *pSession);
        });
}

// The built-in signature configuration's engine object.
template <class R, class F>
R WithBuiltInSignature(TBuiltInSignature* pConfiguration, R failure, F&& body)
{
    return WithTypedHandle<TBuiltInSignature>(
        pConfiguration, g_szInvalidSignatureConfiguration, failure,
        [&](RUV::CLastErrorSetter& setter, TBuiltInSignature& handle) {
            SIG::BuiltIn::CSignatureConfiguration* const pEngine = handle.GetConfiguration();
            if (!pEngine) {
                SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidSignatureConfiguration);
                return failure;
            }
            return body(*pEngine);
        });
}

template <class R, class F>
R WithBuiltInTimestamp(TBuiltInTimestamp* pConfiguration, R failure, F&& body)
{
    return WithTypedHandle<TBuiltInTimestamp>(
        pConfiguration, g_szInvalidTimestampConfiguration, failure,
        [&](RUV::CLastErrorSetter& setter, TBuiltInTimestamp& handle) {
            SIG::BuiltIn::CTimestampConfiguration* const pEngine = handle.GetConfiguration();
            if (!pEngine) {
                SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidTimestampConfiguration);
                return failure;
            }
            return body(*pEngine);
        });
}

template <class R, class F>
R WithCertificate(TCertificate* pCertificate, R failure, F&& body)
{
    return WithTypedHandle<TCertificate>(pCertificate, g_szInvalidCertificate, failure,
                                            [&](RUV::CLastErrorSetter& setter, TCertificate& handle) {
                                                SIG::CCertificate* const pEngine = handle.GetCertificate();
                                                if (!pEngine) {
                                                    SetApiError(setter, eVorlex_Error_IllegalState,
                                                                g_szInvalidCertificate);
                                                    return failure;
                                                }
                                                return body(setter, *pEngine);
                                            });
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Generic provider

VORLEX_API TVorlexCryptoProviders_ProviderType VorlexCryptoProviders_Provider_GetType(
    TVorlexCryptoProviders_Provider* pProvider)
{
    return WithTypedHandle<TVorlexCryptoProviders_Provider>(
        pProvider, g_szInvalidProvider, TVorlexCryptoProviders_ProviderType(0),
        [](RUV::CLastErrorSetter&, TVorlexCryptoProviders_Provider& provider) { return provider.GetType(); });
}

// ---------------------------------------------------------------------------
// Certificates

VORLEX_API size_t VorlexCryptoProviders_Certificate_GetNameA(TVorlexCryptoProviders_Certificate* pCertificate,
                                                              char* pBuffer, size_t nBufferSize)
{
    return WithCertificate(pCertificate, size_t(0), [&](RUV::CLastErrorSetter&, SIG::CCertificate& certificate) {
        return GetTextA(NameOrNull(certificate.GetSubjectName()), pBuffer, nBufferSize);
    });
}

VORLEX_API size_t VorlexCryptoProviders_Certificate_GetNameW(TVorlexCryptoProviders_Certificate* pCertificate,
                                                              TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return WithCertificate(pCertificate, size_t(0), [&](RUV::CLastErrorSetter&, SIG::CCertificate& certificate) {
        return GetTextW(NameOrNull(certificate.GetSubjectName()), pBuffer, nBufferSize);
    });
}

VORLEX_API size_t VorlexCryptoProviders_Certificate_GetSubjectA(TVorlexCryptoProviders_Certificate* pCertificate,
                                                                 char* pBuffer, size_t nBufferSize)
{
    return WithCertificate(pCertificate, size_t(0), [&](RUV::CLastErrorSetter&, SIG::CCertificate& certificate) {
        std::u16string const subject = SubjectOf(certificate);
        return GetTextA(Units(subject), pBuffer, nBufferSize);
    });
}

VORLEX_API size_t VorlexCryptoProviders_Certificate_GetSubjectW(TVorlexCryptoProviders_Certificate* pCertificate,
                                                                 TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return WithCertificate(pCertificate, size_t(0), [&](RUV::CLastErrorSetter&, SIG::CCertificate& certificate) {
        std::u16string const subject = SubjectOf(certificate);
        return GetTextW(Units(subject), pBuffer, nBufferSize);
    });
}

VORLEX_API size_t VorlexCryptoProviders_Certificate_GetIssuerA(TVorlexCryptoProviders_Certificate* pCertificate,
                                                                char* pBuffer, size_t nBufferSize)
{
    return WithCertificate(pCertificate, size_t(0), [&](RUV::CLastErrorSetter&, SIG::CCertificate& certificate) {
        return GetTextA(NameOrNull(certificate.GetIssuerName()), pBuffer, nBufferSize);
    });
}

VORLEX_API size_t VorlexCryptoProviders_Certificate_GetIssuerW(TVorlexCryptoProviders_Certificate* pCertificate,
                                                                TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return WithCertificate(pCertificate, size_t(0), [&](RUV::CLastErrorSetter&, SIG::CCertificate& certificate) {
        return GetTextW(NameOrNull(certificate.GetIssuerName()), pBuffer, nBufferSize);
    });
}

VORLEX_API size_t VorlexCryptoProviders_Certificate_GetFingerprintA(TVorlexCryptoProviders_Certificate* pCertificate,
                                                                     char* pBuffer, size_t nBufferSize)
{
    return WithCertificate(pCertificate, size_t(0),
                           [&](RUV::CLastErrorSetter& setter, SIG::CCertificate& certificate) -> size_t {
                               std::string const fingerprint = FingerprintOf(certificate);
                               if (fingerprint.empty()) {
                                   SetApiError(setter, eVorlex_Error_UnsupportedOperation);
                                   return 0;
                               }
                               return GetTextExact(fingerprint.c_str(), pBuffer, nBufferSize);
                           });
}

VORLEX_API size_t VorlexCryptoProviders_Certificate_GetFingerprintW(TVorlexCryptoProviders_Certificate* pCertificate,
                                                                     TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return WithCertificate(pCertificate, size_t(0),
                           [&](RUV::CLastErrorSetter& setter, SIG::CCertificate& certificate) -> size_t {
                               std::string const fingerprint = FingerprintOf(certificate);
                               if (fingerprint.empty()) {
                                   SetApiError(setter, eVorlex_Error_UnsupportedOperation);
                                   return 0;
                               }
                               std::u16string const units(fingerprint.begin(), fingerprint.end());
                               return GetTextExact(Units(units), pBuffer, nBufferSize);
                           });
}

VORLEX_API int VorlexCryptoProviders_Certificate_GetHasPrivateKey(TVorlexCryptoProviders_Certificate* pCertificate)
{
    return WithTypedHandle<TCertificate>(
        pCertificate, g_szInvalidCertificate, 0, [](RUV::CLastErrorSetter&, TCertificate& handle) {
            // Only sessions of the built-in family know keys; any other answer is false
            // with success.
            auto* const pProvider = dynamic_cast<TVorlexCryptoProviders_Provider*>(handle.GetParent());
            SIG::CCertificate* const pEngine = handle.GetCertificate();
            if (!pProvider || !pEngine)
                return 0;
            auto* const pSession = dynamic_cast<SIG::BuiltIn::CSessionBase*>(pProvider->GetEngineSession());
            if (!pSession)
                return 0;
            return pSession->GetPrivateKey(pEngine) ? 1 : 0;
        });
}

// ---------------------------------------------------------------------------
// Certificate lists

VORLEX_API int VorlexCryptoProviders_CertificateList_GetCount(TVorlexCryptoProviders_CertificateList* pList)
{
    return WithTypedHandle<TVorlexCryptoProviders_CertificateList>(
        pList, g_szInvalidCertificateList, 0,
        [](RUV::CLastErrorSetter&, TVorlexCryptoProviders_CertificateList& list) { return list.GetStore()->GetSize(); });
}

VORLEX_API TVorlexCryptoProviders_Certificate* VorlexCryptoProviders_CertificateList_Get(
    TVorlexCryptoProviders_CertificateList* pList, int iIndex)
{
    return WithTypedHandle<TVorlexCryptoProviders_CertificateList>(
        pList, g_szInvalidCertificateList, static_cast<TCertificate*>(nullptr),
        [&](RUV::CLastErrorSetter& setter, TVorlexCryptoProviders_CertificateList& list) -> TCertificate* {
            SIG::CLazyLoadingStore* const pStore = list.GetStore();
            if (iIndex < 0 || iIndex >= pStore->GetSize()) {
                SetApiError(setter, eVorlex_Error_IllegalArgument);
                return nullptr;
            }
            RUV::CObjectPtr<SIG::CCertificate> const pCertificate = (*pStore)[iIndex];
            if (!pCertificate) {
                SetApiError(setter, eVorlex_Error_IllegalArgument);
                return nullptr;
            }
            // A new handle each call, a child of the list's provider.
            return WithCallerReference(new TCertificate(list.GetParent(), pCertificate.get()));
        });
}

// ---------------------------------------------------------------------------
// Built-in provider

VORLEX_API TVorlexCryptoProvidersBuiltIn_Provider* VorlexCryptoProvidersBuiltIn_Provider_New(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedAnyCall(setter, static_cast<TBuiltInProvider*>(nullptr), [] {
        RUV::CObjectPtr<SIG::BuiltIn::CSession> const pSession(new SIG::BuiltIn::CSession);
        return WithCallerReference(new TBuiltInProvider(pSession.get()));
    });
}

VORLEX_API TVorlexCryptoProvidersBuiltIn_SignatureConfiguration*
VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateW(TVorlexCryptoProvidersBuiltIn_Provider* pProvider,
                                                                      const TVorlexSys_StreamDescriptor* pStream,
                                                                      const TVorlex_Char16* szPassword)
{
    return WithBuiltInProvider(
        pProvider, static_cast<TBuiltInSignature*>(nullptr),
        [&](RUV::CLastErrorSetter& setter, TBuiltInProvider& provider,
            SIG::BuiltIn::CSession& session) -> TBuiltInSignature* {
            RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pArchive;
            if (!WrapStream(setter, pStream, "stream", pArchive))
                return nullptr;
            RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfiguration =
                session.CreateSignatureFromCertificate(pArchive, szPassword);
            if (!pConfiguration) {
                SetEngineError(setter);
                return nullptr;
            }
            return WithCallerReference(new TBuiltInSignature(&provider, pConfiguration.get()));
        });
}

VORLEX_API TVorlexCryptoProvidersBuiltIn_SignatureConfiguration*
VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateA(TVorlexCryptoProvidersBuiltIn_Provider* pProvider,
                                                                      const TVorlexSys_StreamDescriptor* pStream,
                                                                      const char* szPassword)
{
    CSecretText const password(szPassword);
    return VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateW(pProvider, pStream, password.Get());
}

VORLEX_API TVorlexCryptoProvidersBuiltIn_TimestampConfiguration* VorlexCryptoProvidersBuiltIn_Provider_CreateTimestamp(
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider)
{
    return WithBuiltInProvider(pProvider, static_cast<TBuiltInTimestamp*>(nullptr),
                               [](RUV::CLastErrorSetter&, TBuiltInProvider& provider, SIG::BuiltIn::CSession&) {
                                   // The authority asked is the session's address at signing time.
                                   RUV::CObjectPtr<SIG::BuiltIn::CTimestampConfiguration> const pConfiguration(
                                       new SIG::BuiltIn::CTimestampConfiguration);
                                   return WithCallerReference(new TBuiltInTimestamp(&provider, pConfiguration.get()));
                               });
}

VORLEX_API TVorlexSign_SignatureConfiguration* VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureW(
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider, int iSize, const TVorlex_Char16* szFormat,
    const TVorlex_Char16* szName)
{
    return WithBuiltInProvider(
        pProvider, static_cast<TVorlexSign_SignatureConfiguration*>(nullptr),
        [&](RUV::CLastErrorSetter& setter, TBuiltInProvider& provider,
            SIG::BuiltIn::CSession& session) -> TVorlexSign_SignatureConfiguration* {
            // Open choice: a size of 0 or below is refused (code 3). Widened to the engine's
            // unsigned size, a negative one would reserve gigabytes, and 0 leaves no room for
            // any signature.
            if (iSize <= 0) {
                SetApiError(setter, eVorlex_Error_IllegalArgument);
                return nullptr;
            }
            // The format goes to the engine as the SubFilter to write, not tested against
            // the known names; null gives an empty SubFilter.
            CWText const format(szFormat);
            RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfiguration =
                session.CreatePreparedSignature(static_cast<uint64_t>(iSize), szName, format.Get());
            if (!pConfiguration) {
                SetEngineError(setter);
                return nullptr;
            }
            return WithCallerReference(new TVorlexSign_SignatureConfiguration(&provider, pConfiguration.get()));
        });
}

VORLEX_API TVorlexSign_SignatureConfiguration* VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureA(
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider, int iSize, const char* szFormat, const char* szName)
{
    CAText const format(szFormat);
    CAText const name(szName);
    return VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureW(pProvider, iSize, format.Get(), name.Get());
}

VORLEX_API TVorlexSign_SignatureConfiguration* VorlexCryptoProvidersBuiltIn_Provider_ReadExternalSignature(
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider, const unsigned char* pSignature, size_t nSize)
{
    return WithBuiltInProvider(
        pProvider, static_cast<TVorlexSign_SignatureConfiguration*>(nullptr),
        [&](RUV::CLastErrorSetter& setter, TBuiltInProvider& provider,
            SIG::BuiltIn::CSession& session) -> TVorlexSign_SignatureConfiguration* {
            if (!RUV::IsObjectAddress(pSignature) || nSize == 0) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, "The signature parameter must not be null or empty.");
                return nullptr;
            }
            RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfiguration =
                session.ReadExternalSignature(pSignature, nSize);
            if (!pConfiguration) {
                SetEngineError(setter);
                return nullptr;
            }
            return WithCallerReference(new TVorlexSign_SignatureConfiguration(&provider, pConfiguration.get()));
        });
}

VORLEX_API size_t VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlA(TVorlexCryptoProvidersBuiltIn_Provider* pProvider,
                                                                          char* pBuffer, size_t nBufferSize)
{
    return WithBuiltInSession(pProvider, size_t(0), [&](RUV::CLastErrorSetter&, SIG::BuiltIn::CSession& session) {
        return GetTimestampUrlA(session, pBuffer, nBufferSize);
    });
}

VORLEX_API size_t VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlW(TVorlexCryptoProvidersBuiltIn_Provider* pProvider,
                                                                          TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return WithBuiltInSession(pProvider, size_t(0), [&](RUV::CLastErrorSetter&, SIG::BuiltIn::CSession& session) {
        return GetTimestampUrlW(session, pBuffer, nBufferSize);
    });
}

VORLEX_API int VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlA(TVorlexCryptoProvidersBuiltIn_Provider* pProvider,
                                                                       const char* szUrl)
{
    return WithBuiltInSession(pProvider, 0, [&](RUV::CLastErrorSetter& setter, SIG::BuiltIn::CSession& session) {
        return SetTimestampUrl(setter, session, szUrl) ? 1 : 0;
    });
}

VORLEX_API int VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlW(TVorlexCryptoProvidersBuiltIn_Provider* pProvider,
                                                                       const TVorlex_Char16* szUrl)
{
    return WithBuiltInSession(pProvider, 0, [&](RUV::CLastErrorSetter& setter, SIG::BuiltIn::CSession& session) {
        CWText const url(szUrl);
        return SetTimestampUrl(setter, session, url.Get()) ? 1 : 0;
    });
}

// ---------------------------------------------------------------------------
// Built-in configurations: each setter stores the integer unchanged (the engine meets a
// value it does not know when it signs).

VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetHashAlgorithm(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration)
{
    return WithBuiltInSignature(pConfiguration, TVorlexCrypto_HashAlgorithm(0),
                                [](SIG::BuiltIn::CSignatureConfiguration& configuration) {
                                    return static_cast<TVorlexCrypto_HashAlgorithm>(configuration.GetHashAlgorithm());
                                });
}

VORLEX_API int VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetHashAlgorithm(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration, TVorlexCrypto_HashAlgorithm iAlgorithm)
{
    return WithBuiltInSignature(pConfiguration, 0, [&](SIG::BuiltIn::CSignatureConfiguration& configuration) {
        configuration.SetHashAlgorithm(static_cast<SIG::THashAlgorithm>(iAlgorithm));
        return 1;
    });
}

VORLEX_API TVorlexCrypto_SignaturePaddingType VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignaturePaddingType(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration)
{
    return WithBuiltInSignature(pConfiguration, TVorlexCrypto_SignaturePaddingType(0),
                                [](SIG::BuiltIn::CSignatureConfiguration& configuration) {
                                    return static_cast<TVorlexCrypto_SignaturePaddingType>(configuration.GetPaddingType());
                                });
}

VORLEX_API int VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignaturePaddingType(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration, TVorlexCrypto_SignaturePaddingType iType)
{
    return WithBuiltInSignature(pConfiguration, 0, [&](SIG::BuiltIn::CSignatureConfiguration& configuration) {
        configuration.SetPaddingType(static_cast<SIG::TSignaturePaddingType>(iType));
        return 1;
    });
}

VORLEX_API TVorlexCrypto_SignatureFormat VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignatureFormat(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration)
{
    return WithBuiltInSignature(pConfiguration, TVorlexCrypto_SignatureFormat(0),
                                [](SIG::BuiltIn::CSignatureConfiguration& configuration) {
                                    return static_cast<TVorlexCrypto_SignatureFormat>(configuration.GetSignatureFormat());
                                });
}

VORLEX_API int VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignatureFormat(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration, TVorlexCrypto_SignatureFormat iFormat)
{
    return WithBuiltInSignature(pConfiguration, 0, [&](SIG::BuiltIn::CSignatureConfiguration& configuration) {
        configuration.SetSignatureFormat(static_cast<SIG::TSignatureFormat>(iFormat));
        return 1;
    });
}

VORLEX_API int VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetAddTimestamp(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration)
{
    return WithBuiltInSignature(pConfiguration, 0, [](SIG::BuiltIn::CSignatureConfiguration& configuration) {
        return configuration.GetAddTimeStamp() ? 1 : 0;
    });
}

VORLEX_API int VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetAddTimestamp(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration, int bAddTimestamp)
{
    return WithBuiltInSignature(pConfiguration, 0, [&](SIG::BuiltIn::CSignatureConfiguration& configuration) {
        configuration.SetAddTimeStamp(bAddTimestamp != 0);
        return 1;
    });
}

VORLEX_API TVorlexCrypto_ValidationInformation
VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetValidationInformation(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration)
{
    return WithBuiltInSignature(pConfiguration, TVorlexCrypto_ValidationInformation(0),
                                [](SIG::BuiltIn::CSignatureConfiguration& configuration) {
                                    return static_cast<TVorlexCrypto_ValidationInformation>(
                                        configuration.GetValidationInformation());
                                });
}

VORLEX_API int VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetValidationInformation(
    TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfiguration, TVorlexCrypto_ValidationInformation iMode)
{
    return WithBuiltInSignature(pConfiguration, 0, [&](SIG::BuiltIn::CSignatureConfiguration& configuration) {
        configuration.SetValidationInformation(iMode);
        return 1;
    });
}

VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersBuiltIn_TimestampConfiguration_GetHashAlgorithm(
    TVorlexCryptoProvidersBuiltIn_TimestampConfiguration* pConfiguration)
{
    return WithBuiltInTimestamp(pConfiguration, TVorlexCrypto_HashAlgorithm(0),
                                [](SIG::BuiltIn::CTimestampConfiguration& configuration) {
                                    return static_cast<TVorlexCrypto_HashAlgorithm>(configuration.GetHashAlgorithm());
                                });
}

VORLEX_API int VorlexCryptoProvidersBuiltIn_TimestampConfiguration_SetHashAlgorithm(
    TVorlexCryptoProvidersBuiltIn_TimestampConfiguration* pConfiguration, TVorlexCrypto_HashAlgorithm iAlgorithm)
{
    return WithBuiltInTimestamp(pConfiguration, 0, [&](SIG::BuiltIn::CTimestampConfiguration& configuration) {
        configuration.SetHashAlgorithm(static_cast<SIG::THashAlgorithm>(iAlgorithm));
        return 1;
    });
}

} // extern "C"
