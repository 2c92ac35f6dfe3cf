// Library initialisation and the library-wide settings: version and producer texts,
// the HTTP proxy, the HTTP client handler, usage telemetry and font directories.
#include "capi_guard.h"
#include "capi_httpclient.h"
#include "capi_usage.h"

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvfile.h>
#include <duzuru/system/ruvlibrary.h>
#include <duzuru/net/ruvssl.h>
#include <duzuru/core/ruvuri.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Sets up the library when it loads and holds the process-wide settings of the C API. The narrow
// and wide entry points lead to shared helpers that work on 8-bit text; wide arguments go through
// W2A first, which keeps a null text apart from one that cannot be converted. The helpers check
// their arguments before they change a setting, so a rejected call leaves the old value in force.
// Settings live in the library singletons, not here, and results are reported through the thread's
// last error.
unsigned short const g_szVersion[] = {'1', '.', '1', '4', '.', '0', '.', '0', 0};
unsigned short const g_szProductName[] = {'V', 'o', 'r', 'l', 'e', 'x', ' ', 'S', 'D', 'K', 0};

// Hooks into the initialisation and shutdown of the C API. There is one instance, reached through
// Initializer().
class CInitializer : public RUV::CCAPIInitializer {
protected:
    void OnInitialize() override
    {
        RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
        pLibrary->SetVersion(g_szVersion);
        pLibrary->SetProductName(g_szProductName);
        // Annotations read through the library get their subtype's class: the static
        // library's own installer runs only where its object file is linked in.
        PDF::InstallAnnotationClasses();
    }
    // Sends what is queued and stops the usage sender for good.
    void OnUninitialize() override { Analytics::CUsageTracker::FinishInstance(); }
};

CInitializer& Initializer()
{
    // A local static is built on first use, so the object exists even if another source file's
    // load-time code asks for it before this file's own globals are ready.
    static CInitializer s_initializer;
    return s_initializer;
}

// Built when the library loads.
[[maybe_unused]] CInitializer& g_initializerAtLoad = Initializer();

// 8-bit text (process locale) of a UTF-16 argument; nullopt for a null text. A text the
// locale cannot represent, or one there is no memory to convert, clears bConverted.
std::optional<std::string> W2A(unsigned short const* szText, bool& bConverted)
{
    // Set first so that a null text counts as converted. Callers must look at this flag, because a
    // failed conversion also returns a string, an empty one.
    bConverted = true;
    if (!szText)
        return std::nullopt;
    try {
        size_t const n = ruv_w2a(nullptr, 0, szText);
        // The size from the first pass counts the closing zero, so the string is one character too
        // long until it is cut to the text after the second pass.
        std::string text(n, '\0');
        if (n != 0 && ruv_w2a(text.data(), n, szText) != 0) {
            text.resize(std::strlen(text.c_str()));
            return text;
        }
    } catch (RUV::CError*) {
    } catch (std::bad_alloc const&) {
    }
    // Reached when a pass reports 0 and after either exception.
    bConverted = false;
    return std::string();
}

// True for an empty text as well. CheckServerAddress thereby treats a scheme with neither
// authority nor path as a missing scheme.
bool IsDigits(char const* sz)
{
    for (; *sz; ++sz) {
        // The cast matters for bytes above 0x7F: where char is signed they would be negative,
        // which isdigit does not accept.
        if (!std::isdigit(static_cast<unsigned char>(*sz)))
            return false;
    }
    return true;
}

// The checks of a server address (the proxy, the event service): the message of the
// first that fails, or null. "host:port" parses as a scheme and a path of digits; it is
// reported as the address without scheme that it is.
char const* CheckServerAddress(RUV::CUri const& uri, bool bService)
{
    // For "proxy:8080" the parser gives the scheme "proxy" and the path "8080" without an
    // authority. The path is all digits, so the message says that the scheme is missing, not that
    // it must be http or https.
    bool const bHasScheme = uri.HasScheme() && !uri.m_scheme->empty() &&
                            (uri.HasAuthority() || !IsDigits(uri.m_path.GetText()));
    if (!bHasScheme)
        return bService ? "Invalid service URL: The scheme is missing." : "Invalid proxy URL: The scheme is missing.";
    if (*uri.m_scheme != "http" && *uri.m_scheme != "https")
        return bService ? "Invalid service URL: The scheme must be http or https."
                        : "Invalid proxy URL: The scheme must be http or https.";
    // The authority is tested before m_authority is used. The user information check further down
    // depends on this order too.
    if (!uri.HasAuthority() || uri.m_authority->m_host.empty())
        return bService ? "Invalid service URL: The host is missing." : "Invalid proxy URL: The host is missing.";
    if (uri.m_path.GetLength() != 0 && uri.m_path.GetString() != "/")
        return bService ? "Invalid service URL: The URL must not have a path."
                        : "Invalid proxy URL: The URL must not have a path.";
    if (uri.HasQuery())
        return bService ? "Invalid service URL: The URL must not have a query."
                        : "Invalid proxy URL: The URL must not have a query.";
    if (uri.HasFragment())
        return bService ? "Invalid service URL: The URL must not have a fragment."
                        : "Invalid proxy URL: The URL must not have a fragment.";
    // The request's own "Authorization" carries the events' credentials.
    if (bService && !uri.m_authority->m_userInfo.empty())
        return "Invalid service URL: The URL must not have user information.";
    return nullptr;
}

// The length must match exactly, and comparing it first rejects short and long texts alike. A
// prefix such as "0x" fails because of the x.
bool IsHexDigits(char const* sz, size_t nLength)
{
    if (std::strlen(sz) != nLength)
        return false;
    for (; *sz; ++sz) {
        if (!std::isxdigit(static_cast<unsigned char>(*sz)))
            return false;
    }
    return true;
}

// Null removes the proxy. Any other text, an empty one included, has to pass the address checks,
// and on failure the current proxy stays.
int SetProxy(char const* szProxy)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, 0, [&]() -> int {
        if (!szProxy) {
            RUV::CLibrary::GetInstance()->SetProxy(nullptr);
            setter = 0;
            return 1;
        }
        RUV::CUri uri(szProxy);
        if (char const* szMessage = CheckServerAddress(uri, false)) {
            SetApiError(setter, eVorlex_Error_IllegalArgument, szMessage);
            return 0;
        }
        RUV::CLibrary::GetInstance()->SetProxy(&uri);
        setter = 0;
        return 1;
    });
}

// A null or empty address hands over default settings, and key and IV are then not looked at. With
// an address, all three values must be valid.
int SetUsageTrackingService(char const* szAddress, char const* szKey, char const* szIV)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, 0, [&]() -> int {
        Analytics::TServiceSettings settings;
        if (szAddress && *szAddress) {
            RUV::CUri uri(szAddress);
            if (char const* szMessage = CheckServerAddress(uri, true)) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, szMessage);
                return 0;
            }
            // 32 digits stand for 16 bytes; the IV below has 16 digits for 8 bytes.
            if (!szKey || !IsHexDigits(szKey, 32)) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, "Argument key must be 32 hexadecimal digits.");
                return 0;
            }
            if (!szIV || !IsHexDigits(szIV, 16)) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, "Argument iv must be 16 hexadecimal digits.");
                return 0;
            }
            // The settings are filled only after every check has passed, and handed over in one
            // call, so the tracker does not get a new address with an old key.
            settings.baseAddress = uri;
            settings.key = szKey;
            settings.iv = szIV;
        }
        Analytics::CUsageTracker::Instance().GetOnlineApi().SetService(std::move(settings));
        setter = 0;
        return 1;
    });
}

int AddFontDirectory(char const* szPath)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, 0, [&]() -> int {
        // Null and empty texts are sorted out before a CFile is made from the path. All three
        // cases get the same answer, which the wide entry point uses for paths it cannot convert.
        if (!szPath || !*szPath || !RUV::CFile(szPath).IsDirectory()) {
            SetApiError(setter, eVorlex_Error_NotFound, "Directory does not exist.");
            return 0;
        }
        PDF::CLibrary::GetInstance()->GetInstalledFontCollection()->AddCustomFontDirectory(szPath);
        setter = 0;
        return 1;
    });
}

} // namespace

extern "C" {

VORLEX_API void Vorlex_Initialize(void)
{
    // The function returns nothing, so a library error ends here instead of crossing the C
    // interface.
    try {
        Initializer().Initialize();
    } catch (RUV::CError*) {
    }
}

VORLEX_API void Vorlex_Uninitialize(void)
{
    try {
        // Leads to OnUninitialize, which finishes the usage tracker.
        Initializer().Uninitialize();
    } catch (RUV::CError*) {
    }
}

VORLEX_API size_t Vorlex_Sdk_GetVersionA(char* pBuffer, size_t nBufferSize)
{
    return GetTextExact(RUV::CLibrary::GetInstance()->GetVersionA(), pBuffer, nBufferSize);
}

VORLEX_API size_t Vorlex_Sdk_GetVersionW(TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return GetTextExact(RUV::CLibrary::GetInstance()->GetVersion(), pBuffer, nBufferSize);
}

VORLEX_API int Vorlex_Sdk_SetProducerSuffixW(const TVorlex_Char16* szSuffix)
{
    RUV::CLastErrorSetter setter;
    try {
        RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
        // The producer text is built from the product name set at initialisation and the caller's
        // suffix. The suffix does not pile up over several calls, since the name is read afresh
        // each time.
        pLibrary->SetProducer(pLibrary->GetProductName(), szSuffix);
        return 1;
    } catch (RUV::CError*) {
        SetApiError(setter, eVorlex_Error_Generic);
        return 0;
    }
}

VORLEX_API int Vorlex_Sdk_SetProducerSuffixA(const char* szSuffix)
{
    // Holds the widened copy until the wide function has returned.
    CTextHolder suffix(A2WDup(szSuffix));
    return Vorlex_Sdk_SetProducerSuffixW(suffix.Get());
}

VORLEX_API size_t Vorlex_Sdk_GetProducerFullNameW(TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return GetTextExact(RUV::CLibrary::GetInstance()->GetProducer(), pBuffer, nBufferSize);
}

VORLEX_API size_t Vorlex_Sdk_GetProducerFullNameA(char* pBuffer, size_t nBufferSize)
{
    // Goes through the substituting conversion, because the suffix can bring in characters that
    // the process locale cannot represent.
    return GetTextCut(RUV::CLibrary::GetInstance()->GetProducer(), pBuffer, nBufferSize);
}

VORLEX_API int Vorlex_Sdk_SetProxyA(const char* szProxy)
{
    return SetProxy(szProxy);
}

VORLEX_API int Vorlex_Sdk_SetProxyW(const TVorlex_Char16* szProxy)
{
    bool bConverted = true;
    std::optional<std::string> const proxy = W2A(szProxy, bConverted);
    // Without this test a failed conversion would reach SetProxy as an empty text and be reported
    // as a missing scheme. A null argument passes it and clears the proxy.
    if (!bConverted) {
        RUV::CLastErrorSetter setter;
        SetApiError(setter, eVorlex_Error_IllegalArgument, "Invalid proxy URL: The URL cannot be converted to 8-bit text.");
        return 0;
    }
    return SetProxy(proxy ? proxy->c_str() : nullptr);
}

VORLEX_API size_t Vorlex_Sdk_GetProxyA(char* pBuffer, size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<size_t>(0), [&]() -> size_t {
        RUV::CUri proxy;
        // Having no proxy is not an error: the result is 0 and the last error is 0 too. A buffer
        // that is too small also ends that way, so callers should ask for the size with a null
        // buffer first.
        setter = 0;
        if (!RUV::CLibrary::GetInstance()->GetProxy(proxy))
            return 0;
        return GetTextExact(proxy.GetText(), pBuffer, nBufferSize);
    });
}

VORLEX_API size_t Vorlex_Sdk_GetProxyW(TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<size_t>(0), [&]() -> size_t {
        RUV::CUri proxy;
        setter = 0;
        if (!RUV::CLibrary::GetInstance()->GetProxy(proxy))
            return 0;
        return GetTextCut(proxy.GetText(), pBuffer, nBufferSize);
    });
}

VORLEX_API TVorlex_HttpClientHandler* Vorlex_Sdk_GetHttpClientHandler(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<TVorlex_HttpClientHandler*>(nullptr), [&]() -> TVorlex_HttpClientHandler* {
        // The handler wraps the library's default context, not a new one as in
        // Vorlex_HttpClientHandler_New. Settings made through it act on that shared context, and
        // handlers from separate calls compare equal while the default context is the same.
        RUV::CSslContext* pContext = RUV::CSslContext::GetDefaultContext();
        if (!RUV::IsObjectAddress(pContext) || !pContext->IsValid()) {
            SetLowerLayerError(setter, eVorlex_Error_Generic);
            return nullptr;
        }
        TVorlex_HttpClientHandler* pHandler = new TVorlex_HttpClientHandler(pContext);
        // The caller's reference. Releasing it frees the handler and its hold on the context.
        pHandler->AddRef();
        setter = 0;
        return pHandler;
    });
}

VORLEX_API int Vorlex_Sdk_GetUsageTracking(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, 0, [&]() -> int {
        // Marks success before the value is read, so that a 0 with no error means tracking is off,
        // while a failure caught by GuardedCall replaces the code.
        setter = 0;
        return Analytics::CUsageTracker::Instance().IsUsageTrackingAllowed() ? 1 : 0;
    });
}

VORLEX_API int Vorlex_Sdk_SetUsageTracking(int bUsageTracking)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, 0, [&]() -> int {
        // Any value other than 0 switches tracking on.
        Analytics::CUsageTracker::SwitchInstance(bUsageTracking != 0);
        setter = 0;
        return 1;
    });
}

VORLEX_API int Vorlex_Sdk_SetUsageTrackingServiceA(const char* szBaseAddress, const char* szKey, const char* szIV)
{
    return SetUsageTrackingService(szBaseAddress, szKey, szIV);
}

VORLEX_API int Vorlex_Sdk_SetUsageTrackingServiceW(const TVorlex_Char16* szBaseAddress, const TVorlex_Char16* szKey,
                                                   const TVorlex_Char16* szIV)
{
    // One flag for each argument, because a failed conversion yields an empty text. An empty
    // address would otherwise be taken as the request to go back to default settings.
    bool bAddress = true, bKey = true, bIV = true;
    std::optional<std::string> const address = W2A(szBaseAddress, bAddress);
    std::optional<std::string> const key = W2A(szKey, bKey);
    std::optional<std::string> const iv = W2A(szIV, bIV);
    if (!bAddress || !bKey || !bIV) {
        RUV::CLastErrorSetter setter;
        SetApiError(setter, eVorlex_Error_IllegalArgument, "The arguments cannot be converted to 8-bit text.");
        return 0;
    }
    // Null arguments stay null on the way through. A null address resets the service, while a null
    // key or IV beside a real address is rejected.
    return SetUsageTrackingService(address ? address->c_str() : nullptr, key ? key->c_str() : nullptr,
                                   iv ? iv->c_str() : nullptr);
}

VORLEX_API int Vorlex_Sdk_AddFontDirectoryA(const char* szDirectory)
{
    return AddFontDirectory(szDirectory);
}

VORLEX_API int Vorlex_Sdk_AddFontDirectoryW(const TVorlex_Char16* szDirectory)
{
    bool bConverted = true;
    std::optional<std::string> const directory = W2A(szDirectory, bConverted);
    // A path the locale cannot represent names no directory this process can open.
    return AddFontDirectory(bConverted && directory ? directory->c_str() : nullptr);
}

} // extern "C"
