// The Swisscom family: the session, its static and on-demand signature configurations and
// time-stamp configurations, and the step-up with the caller's consent handlers.
#include "frame/capi_httpclient.h"
#include "vorlex_sign_c_remote.h"

#include <libsig/remote/sigswisscomsigsrv.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvuri.h>

#include <algorithm>
#include <string>

using CAPISIGN::Remote::Give;
using CAPISIGN::Remote::IsEmpty;
using CAPISIGN::Remote::W2A;
using CAPISIGN::Remote::WithSignatureEngine;
using CAPISIGN::Remote::WithTimestampEngine;

// ---------------------------------------------------------------------------
// Handle classes

TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration::~TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration() =
    default;

SIG::SwisscomSigSrv::CSignatureConfiguration* TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration::GetConfiguration()
    const noexcept
{
    return dynamic_cast<SIG::SwisscomSigSrv::CSignatureConfiguration*>(m_pConfiguration.get());
}

TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration::~TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration() =
    default;

SIG::SwisscomSigSrv::CTimestampConfiguration* TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration::GetConfiguration()
    const noexcept
{
    return dynamic_cast<SIG::SwisscomSigSrv::CTimestampConfiguration*>(m_pConfiguration.get());
}

TVorlexCryptoProvidersSwisscomSigSrv_Session::~TVorlexCryptoProvidersSwisscomSigSrv_Session() = default;

SIG::SwisscomSigSrv::CSession* TVorlexCryptoProvidersSwisscomSigSrv_Session::GetSession() const noexcept
{
    return dynamic_cast<SIG::SwisscomSigSrv::CSession*>(m_pSession.get());
}

CAPISIGN::CStepUp::~CStepUp() = default;

void CAPISIGN::CStepUp::OnConsentRequired(unsigned short const* szUrl)
{
    // Copies: a handler may add or remove handlers while it runs.
    std::vector<SHandlerW> const handlersW = m_handlersW;
    std::vector<SHandlerA> const handlersA = m_handlersA;
    static unsigned short const s_empty[1] = {0};
    for (SHandlerW const& h : handlersW)
        if (h.pFunction)
            h.pFunction(h.pContext, szUrl ? szUrl : s_empty);
    if (handlersA.empty())
        return;
    std::string const url = W2A(szUrl);
    for (SHandlerA const& h : handlersA)
        if (h.pFunction)
            h.pFunction(h.pContext, url.c_str());
}

void CAPISIGN::CStepUp::UpdateAllowConsentRequired()
{
    SetConsentFlag(!m_handlersW.empty() || !m_handlersA.empty());
}

bool CApiObject::OnEquals(TVorlexCryptoProvidersSwisscomSigSrv_StepUp*)
{
    return false;
}

TVorlexCryptoProvidersSwisscomSigSrv_StepUp::~TVorlexCryptoProvidersSwisscomSigSrv_StepUp() = default;

bool TVorlexCryptoProvidersSwisscomSigSrv_StepUp::DoClose()
{
    m_pStepUp = nullptr;
    return true;
}

namespace {

void HashUnits(RUV::CHashCRC32& crc, unsigned short const* sz)
{
    for (; sz && *sz; ++sz) {
        unsigned char const unit[2] = {static_cast<unsigned char>(*sz & 0xFF), static_cast<unsigned char>(*sz >> 8)};
        crc.ContinueHash(unit, 2);
    }
}

bool SameText(unsigned short const* a, unsigned short const* b) noexcept
{
    static unsigned short const s_empty[1] = {0};
    a = a ? a : s_empty;
    b = b ? b : s_empty;
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

} // namespace

int32_t TVorlexCryptoProvidersSwisscomSigSrv_StepUp::GetHashCode()
{
    if (!m_pStepUp)
        return 0;
    RUV::CHashCRC32 crc;
    crc.BeginHash();
    HashUnits(crc, m_pStepUp->GetMSISDN());
    HashUnits(crc, m_pStepUp->GetMessage());
    HashUnits(crc, m_pStepUp->GetLanguage());
    return static_cast<int32_t>(crc.GetValue());
}

bool TVorlexCryptoProvidersSwisscomSigSrv_StepUp::OnEquals(TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pOther)
{
    CAPISIGN::CStepUp const* const a = m_pStepUp.get();
    CAPISIGN::CStepUp const* const b = pOther ? pOther->m_pStepUp.get() : nullptr;
    if (!a || !b)
        return !a && !b;
    return SameText(a->GetMSISDN(), b->GetMSISDN()) && SameText(a->GetMessage(), b->GetMessage()) &&
           SameText(a->GetLanguage(), b->GetLanguage());
}

namespace {

char const g_szInvalidStepUp[] = "The step-up object must be valid.";
char const g_szEmptyIdentity[] = "The identity parameter must not be null or empty.";
char const g_szEmptyName[] = "The name parameter must not be null or empty.";

using TSession = TVorlexCryptoProvidersSwisscomSigSrv_Session;
using TSignature = TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration;
using TTimestamp = TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration;
using TStepUp = TVorlexCryptoProvidersSwisscomSigSrv_StepUp;

using TSignatureEngine = SIG::SwisscomSigSrv::CSignatureConfiguration;
using TTimestampEngine = SIG::SwisscomSigSrv::CTimestampConfiguration;

bool IsSpace(unsigned short c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::u16string Trim(std::u16string const& text)
{
    size_t nBegin = 0, nEnd = text.size();
    while (nBegin < nEnd && IsSpace(text[nBegin]))
        ++nBegin;
    while (nEnd > nBegin && IsSpace(text[nEnd - 1]))
        --nEnd;
    return text.substr(nBegin, nEnd - nBegin);
}

} // namespace

namespace CAPISIGN {

// The common name of a distinguished name: pieces split at every ",", the first whose
// key (trimmed, lower-cased) is "cn" or "commonname"; empty when none or its value is.
std::u16string CommonNameOf(unsigned short const* szName)
{
    std::u16string const name = szName ? std::u16string(reinterpret_cast<char16_t const*>(szName)) : std::u16string();
    size_t nStart = 0;
    while (nStart <= name.size()) {
        size_t nComma = name.find(u',', nStart);
        if (nComma == std::u16string::npos)
            nComma = name.size();
        std::u16string const piece = name.substr(nStart, nComma - nStart);
        nStart = nComma + 1;
        size_t const nEquals = piece.find(u'=');
        if (nEquals == std::u16string::npos)
            continue;
        std::u16string key = Trim(piece.substr(0, nEquals));
        std::transform(key.begin(), key.end(), key.begin(),
                       [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; });
        if (key == u"cn" || key == u"commonname")
            return Trim(piece.substr(nEquals + 1));
    }
    return std::u16string();
}

} // namespace CAPISIGN

extern "C" {

// --- Session -------------------------------------------------------------------------------

VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_Session* VorlexCryptoProvidersSwisscomSigSrv_Session_NewW(
    TVorlex_Char16 const* szUrl, TVorlex_HttpClientHandler* pHttpClientHandler)
{
    RUV::CLastErrorSetter setter;
    if (IsEmpty(szUrl)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "The url parameter must not be null or empty.");
        return nullptr;
    }
    auto* const pHandler = TypedHandle<TVorlex_HttpClientHandler>(pHttpClientHandler);
    if (!pHandler) {
        SetApiError(setter, eVorlex_Error_IllegalState, "The http client handler object must be valid.");
        return nullptr;
    }
    return GuardedAnyCall(setter, static_cast<TSession*>(nullptr), [&]() -> TSession* {
        RUV::CUri const url(W2A(szUrl).c_str());
        RUV::CObjectPtr<SIG::SwisscomSigSrv::CSession> const pSession =
            SIG::SwisscomSigSrv::CSession::Create(url, pHandler->GetContext());
        if (!pSession) {
            SetLowerLayerError(setter, eVorlex_Error_Generic);
            return nullptr;
        }
        return Give(new TSession(pSession.get()));
    });
}

VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_Session* VorlexCryptoProvidersSwisscomSigSrv_Session_NewA(
    char const* szUrl, TVorlex_HttpClientHandler* pHttpClientHandler)
{
    CTextHolder const url(A2WDup(szUrl));
    return VorlexCryptoProvidersSwisscomSigSrv_Session_NewW(url.Get(), pHttpClientHandler);
}

VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration*
VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForStaticIdentityW(TSession* pSession,
                                                                              TVorlex_Char16 const* szIdentity,
                                                                              TVorlex_Char16 const* szName)
{
    return WithTypedHandle<TSession>(pSession, CAPIPROV::g_szInvalidSession, static_cast<TSignature*>(nullptr),
                                [&](RUV::CLastErrorSetter& setter, TSession& session) -> TSignature* {
                                    if (IsEmpty(szIdentity)) {
                                        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szEmptyIdentity);
                                        return nullptr;
                                    }
                                    if (IsEmpty(szName)) {
                                        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szEmptyName);
                                        return nullptr;
                                    }
                                    return Give(new TSignature(
                                        &session, new SIG::SwisscomSigSrv::CSignatureConfiguration(szIdentity, szName)));
                                });
}

VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration*
VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForStaticIdentityA(TSession* pSession, char const* szIdentity,
                                                                              char const* szName)
{
    CTextHolder const identity(A2WDup(szIdentity)), name(A2WDup(szName));
    return VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForStaticIdentityW(pSession, identity.Get(),
                                                                                         name.Get());
}

VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration*
VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForOnDemandIdentityW(TSession* pSession,
                                                                                TVorlex_Char16 const* szIdentity,
                                                                                TVorlex_Char16 const* szDistinguishedName,
                                                                                TStepUp* pStepUp)
{
    return WithTypedHandle<TSession>(
        pSession, CAPIPROV::g_szInvalidSession, static_cast<TSignature*>(nullptr),
        [&](RUV::CLastErrorSetter& setter, TSession& session) -> TSignature* {
            if (IsEmpty(szIdentity)) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, g_szEmptyIdentity);
                return nullptr;
            }
            if (IsEmpty(szDistinguishedName)) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, g_szEmptyName);
                return nullptr;
            }
            TStepUp* pStepUpHandle = nullptr;
            if (pStepUp) {
                pStepUpHandle = TypedHandle<TStepUp>(pStepUp);
                if (!pStepUpHandle) {
                    SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidStepUp);
                    return nullptr;
                }
            }
            std::u16string const commonName = CAPISIGN::CommonNameOf(szDistinguishedName);
            if (commonName.empty()) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, "Unable to find common name attribute in name.");
                return nullptr;
            }
            RUV::CObjectPtr<SIG::SwisscomSigSrv::CStepUp> const pEngineStepUp =
                pStepUpHandle ? pStepUpHandle->GetStepUp() : nullptr;
            return Give(new TSignature(&session, new SIG::SwisscomSigSrv::CSignatureConfiguration(
                                                     szIdentity, szDistinguishedName,
                                                     reinterpret_cast<unsigned short const*>(commonName.c_str()),
                                                     pEngineStepUp)));
        });
}

VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration*
VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForOnDemandIdentityA(TSession* pSession, char const* szIdentity,
                                                                                char const* szDistinguishedName,
                                                                                TStepUp* pStepUp)
{
    CTextHolder const identity(A2WDup(szIdentity)), name(A2WDup(szDistinguishedName));
    return VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForOnDemandIdentityW(pSession, identity.Get(),
                                                                                           name.Get(), pStepUp);
}

VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration*
VorlexCryptoProvidersSwisscomSigSrv_Session_CreateTimestampW(TSession* pSession, TVorlex_Char16 const* szIdentity)
{
    return WithTypedHandle<TSession>(pSession, CAPIPROV::g_szInvalidSession, static_cast<TTimestamp*>(nullptr),
                                [&](RUV::CLastErrorSetter& setter, TSession& session) -> TTimestamp* {
                                    if (IsEmpty(szIdentity)) {
                                        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szEmptyIdentity);
                                        return nullptr;
                                    }
                                    return Give(new TTimestamp(
                                        &session, new SIG::SwisscomSigSrv::CTimestampConfiguration(szIdentity)));
                                });
}

VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration*
VorlexCryptoProvidersSwisscomSigSrv_Session_CreateTimestampA(TSession* pSession, char const* szIdentity)
{
    CTextHolder const identity(A2WDup(szIdentity));
    return VorlexCryptoProvidersSwisscomSigSrv_Session_CreateTimestampW(pSession, identity.Get());
}

// --- Configurations ------------------------------------------------------------------------

VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetHashAlgorithm(
    TSignature* pConfiguration)
{
    return WithSignatureEngine(pConfiguration, 0, [](TSignatureEngine& engine) {
        return static_cast<int>(engine.GetHashAlgorithm());
    });
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetHashAlgorithm(
    TSignature* pConfiguration, TVorlexCrypto_HashAlgorithm iAlgorithm)
{
    return WithSignatureEngine(pConfiguration, 0, [&](TSignatureEngine& engine) {
        engine.SetHashAlgorithm(static_cast<SIG::THashAlgorithm>(iAlgorithm));
        return 1;
    });
}

VORLEX_API TVorlexCrypto_SignatureFormat VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetSignatureFormat(
    TSignature* pConfiguration)
{
    return WithSignatureEngine(pConfiguration, 0, [](TSignatureEngine& engine) {
        return static_cast<int>(engine.GetSignatureFormat());
    });
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetSignatureFormat(
    TSignature* pConfiguration, TVorlexCrypto_SignatureFormat iFormat)
{
    return WithSignatureEngine(pConfiguration, 0, [&](TSignatureEngine& engine) {
        engine.SetSignatureFormat(static_cast<SIG::TSignatureFormat>(iFormat));
        return 1;
    });
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetAddTimestamp(TSignature* pConfiguration)
{
    return WithSignatureEngine(pConfiguration, 0, [](TSignatureEngine& engine) {
        return engine.GetAddTimestamp() ? 1 : 0;
    });
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetAddTimestamp(TSignature* pConfiguration,
                                                                                          int bAddTimestamp)
{
    return WithSignatureEngine(pConfiguration, 0, [&](TSignatureEngine& engine) {
        engine.SetAddTimestamp(bAddTimestamp != 0);
        return 1;
    });
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetEmbedValidationInformation(
    TSignature* pConfiguration)
{
    return WithSignatureEngine(pConfiguration, 0, [](TSignatureEngine& engine) {
        return engine.GetEmbedValidationInformation() ? 1 : 0;
    });
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetEmbedValidationInformation(
    TSignature* pConfiguration, int bEmbed)
{
    return WithSignatureEngine(pConfiguration, 0, [&](TSignatureEngine& engine) {
        engine.SetEmbedValidationInformation(bEmbed != 0);
        return 1;
    });
}

VORLEX_API TVorlexCrypto_HashAlgorithm VorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration_GetHashAlgorithm(
    TTimestamp* pConfiguration)
{
    return WithTimestampEngine(pConfiguration, 0, [](TTimestampEngine& engine) {
        return static_cast<int>(engine.GetHashAlgorithm());
    });
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration_SetHashAlgorithm(
    TTimestamp* pConfiguration, TVorlexCrypto_HashAlgorithm iAlgorithm)
{
    return WithTimestampEngine(pConfiguration, 0, [&](TTimestampEngine& engine) {
        engine.SetHashAlgorithm(static_cast<SIG::THashAlgorithm>(iAlgorithm));
        return 1;
    });
}

// --- Step-up -------------------------------------------------------------------------------

VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_StepUp* VorlexCryptoProvidersSwisscomSigSrv_StepUp_NewW(
    TVorlex_Char16 const* szMSISDN, TVorlex_Char16 const* szMessage, TVorlex_Char16 const* szLanguage)
{
    RUV::CLastErrorSetter setter;
    return GuardedAnyCall(setter, static_cast<TStepUp*>(nullptr), [&] {
        RUV::CObjectPtr<CAPISIGN::CStepUp> const pStepUp = new CAPISIGN::CStepUp();
        pStepUp->SetMSISDN(szMSISDN);
        pStepUp->SetMessage(szMessage);
        pStepUp->SetLanguage(szLanguage);
        return Give(new TStepUp(pStepUp.get()));
    });
}

VORLEX_API TVorlexCryptoProvidersSwisscomSigSrv_StepUp* VorlexCryptoProvidersSwisscomSigSrv_StepUp_NewA(
    char const* szMSISDN, char const* szMessage, char const* szLanguage)
{
    CTextHolder const msisdn(A2WDup(szMSISDN)), message(A2WDup(szMessage)), language(A2WDup(szLanguage));
    return VorlexCryptoProvidersSwisscomSigSrv_StepUp_NewW(msisdn.Get(), message.Get(), language.Get());
}

} // extern "C"

namespace {

template <class C>
size_t GetStepUpText(TStepUp* pStepUp, C* pBuffer, size_t nSize,
                     unsigned short const* (SIG::SwisscomSigSrv::CStepUp::*pGet)() const noexcept)
{
    return WithTypedHandle<TStepUp>(pStepUp, g_szInvalidStepUp, size_t(0), [&](RUV::CLastErrorSetter&, TStepUp& h) {
        return CAPISIGN::Remote::GetText((h.GetStepUp()->*pGet)(), pBuffer, nSize);
    });
}

int SetStepUpText(TStepUp* pStepUp, unsigned short const* szText,
                  void (SIG::SwisscomSigSrv::CStepUp::*pSet)(unsigned short const*))
{
    return WithTypedHandle<TStepUp>(pStepUp, g_szInvalidStepUp, 0, [&](RUV::CLastErrorSetter&, TStepUp& h) {
        (h.GetStepUp()->*pSet)(szText);
        return 1;
    });
}

int SetStepUpTextA(TStepUp* pStepUp, char const* szText, void (SIG::SwisscomSigSrv::CStepUp::*pSet)(unsigned short const*))
{
    CTextHolder const text(A2WDup(szText));
    return SetStepUpText(pStepUp, text.Get(), pSet);
}

template <class THandler, class TList>
int AddHandler(TStepUp* pStepUp, void* pContext, decltype(THandler::pFunction) pFunction, TList CAPISIGN::CStepUp::*pList)
{
    return WithTypedHandle<TStepUp>(pStepUp, g_szInvalidStepUp, 0, [&](RUV::CLastErrorSetter&, TStepUp& h) {
        (h.GetStepUp()->*pList).push_back(THandler{pContext, pFunction});
        h.GetStepUp()->UpdateAllowConsentRequired();
        return 1;
    });
}

template <class THandler, class TList>
int RemoveHandler(TStepUp* pStepUp, void* pContext, decltype(THandler::pFunction) pFunction,
                  TList CAPISIGN::CStepUp::*pList)
{
    return WithTypedHandle<TStepUp>(pStepUp, g_szInvalidStepUp, 0, [&](RUV::CLastErrorSetter& setter, TStepUp& h) {
        TList& list = h.GetStepUp()->*pList;
        auto const found = std::find_if(list.begin(), list.end(), [&](THandler const& e) {
            return e.pContext == pContext && e.pFunction == pFunction;
        });
        if (found == list.end()) {
            SetApiError(setter, eVorlex_Error_NotFound);
            return 0;
        }
        list.erase(found);
        h.GetStepUp()->UpdateAllowConsentRequired();
        return 1;
    });
}

using SIG::SwisscomSigSrv::CStepUp;

} // namespace

extern "C" {

VORLEX_API size_t VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMSISDNA(TStepUp* pStepUp, char* pBuffer, size_t nBufferSize)
{
    return GetStepUpText(pStepUp, pBuffer, nBufferSize, &CStepUp::GetMSISDN);
}

VORLEX_API size_t VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMSISDNW(TStepUp* pStepUp, TVorlex_Char16* pBuffer,
                                                                        size_t nBufferSize)
{
    return GetStepUpText(pStepUp, pBuffer, nBufferSize, &CStepUp::GetMSISDN);
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetMSISDNA(TStepUp* pStepUp, char const* szText)
{
    return SetStepUpTextA(pStepUp, szText, &CStepUp::SetMSISDN);
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetMSISDNW(TStepUp* pStepUp, TVorlex_Char16 const* szText)
{
    return SetStepUpText(pStepUp, szText, &CStepUp::SetMSISDN);
}

VORLEX_API size_t VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMessageA(TStepUp* pStepUp, char* pBuffer, size_t nBufferSize)
{
    return GetStepUpText(pStepUp, pBuffer, nBufferSize, &CStepUp::GetMessage);
}

VORLEX_API size_t VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMessageW(TStepUp* pStepUp, TVorlex_Char16* pBuffer,
                                                                         size_t nBufferSize)
{
    return GetStepUpText(pStepUp, pBuffer, nBufferSize, &CStepUp::GetMessage);
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetMessageA(TStepUp* pStepUp, char const* szText)
{
    return SetStepUpTextA(pStepUp, szText, &CStepUp::SetMessage);
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetMessageW(TStepUp* pStepUp, TVorlex_Char16 const* szText)
{
    return SetStepUpText(pStepUp, szText, &CStepUp::SetMessage);
}

VORLEX_API size_t VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetLanguageA(TStepUp* pStepUp, char* pBuffer, size_t nBufferSize)
{
    return GetStepUpText(pStepUp, pBuffer, nBufferSize, &CStepUp::GetLanguage);
}

VORLEX_API size_t VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetLanguageW(TStepUp* pStepUp, TVorlex_Char16* pBuffer,
                                                                          size_t nBufferSize)
{
    return GetStepUpText(pStepUp, pBuffer, nBufferSize, &CStepUp::GetLanguage);
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetLanguageA(TStepUp* pStepUp, char const* szText)
{
    return SetStepUpTextA(pStepUp, szText, &CStepUp::SetLanguage);
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetLanguageW(TStepUp* pStepUp, TVorlex_Char16 const* szText)
{
    return SetStepUpText(pStepUp, szText, &CStepUp::SetLanguage);
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_AddConsentRequiredHandlerA(
    TStepUp* pStepUp, void* pContext, TVorlexCryptoProvidersSwisscomSigSrv_StepUp_ConsentRequiredHandlerA pFunction)
{
    return AddHandler<CAPISIGN::CStepUp::SHandlerA>(pStepUp, pContext, pFunction, &CAPISIGN::CStepUp::m_handlersA);
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_AddConsentRequiredHandlerW(
    TStepUp* pStepUp, void* pContext, TVorlexCryptoProvidersSwisscomSigSrv_StepUp_ConsentRequiredHandlerW pFunction)
{
    return AddHandler<CAPISIGN::CStepUp::SHandlerW>(pStepUp, pContext, pFunction, &CAPISIGN::CStepUp::m_handlersW);
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_RemoveConsentRequiredHandlerA(
    TStepUp* pStepUp, void* pContext, TVorlexCryptoProvidersSwisscomSigSrv_StepUp_ConsentRequiredHandlerA pFunction)
{
    return RemoveHandler<CAPISIGN::CStepUp::SHandlerA>(pStepUp, pContext, pFunction, &CAPISIGN::CStepUp::m_handlersA);
}

VORLEX_API int VorlexCryptoProvidersSwisscomSigSrv_StepUp_RemoveConsentRequiredHandlerW(
    TStepUp* pStepUp, void* pContext, TVorlexCryptoProvidersSwisscomSigSrv_StepUp_ConsentRequiredHandlerW pFunction)
{
    return RemoveHandler<CAPISIGN::CStepUp::SHandlerW>(pStepUp, pContext, pFunction, &CAPISIGN::CStepUp::m_handlersW);
}

} // extern "C"
