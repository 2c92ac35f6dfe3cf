// What the crypto-provider exports (the built-in and the PKCS#11 provider) share beyond
// capi_export_helpers.h: the exact text getters in UTF-16 and 8-bit, engine errors,
// passwords, and the time-stamp address that both sessions keep as 8-bit text.
#pragma once

#include "frame/capi.h"
#include "frame/capi_export_helpers.h"
#include "vorlex_sign_c_handles.h"

#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>

#include <cstddef>
#include <string>

namespace CAPIPROV {

char const g_szInvalidProvider[] = "The provider object must be valid.";
char const g_szInvalidSession[] = "The session object must be valid.";
char const g_szInvalidCertificate[] = "The certificate object must be valid.";
char const g_szInvalidCertificateList[] = "The certificate list object must be valid.";
char const g_szInvalidSignatureConfiguration[] = "The signature configuration object must be valid.";
char const g_szInvalidTimestampConfiguration[] = "The time-stamp configuration object must be valid.";

// The exact getter of a UTF-16 text; a null text gives 0 (nothing to tell).
inline size_t GetTextW(unsigned short const* szText, unsigned short* pBuffer, size_t nSize)
{
    return szText ? GetTextExact(szText, pBuffer, nSize) : 0;
}

// The same converted to 8-bit text of the process locale: the byte count with terminator.
inline size_t GetTextA(unsigned short const* szText, char* pBuffer, size_t nSize)
{
    return szText ? GetLocaleTextExact(szText, pBuffer, nSize) : 0;
}

// A UTF-16 text never null: the empty text for null.
inline unsigned short const* OrEmpty(unsigned short const* szText)
{
    static unsigned short const s_empty[1] = {0};
    return szText ? szText : s_empty;
}

// An A argument converted to UTF-16 for the W body (null stays null).
class CAText {
public:
    explicit CAText(char const* szText) : m_text(A2WDup(szText)) {}
    unsigned short const* Get() const noexcept { return m_text.Get(); }

private:
    CTextHolder m_text;
};

// A password or PIN converted for one call, wiped before it is freed; null when the
// conversion fails.
class CSecretText : public CWipedText {
public:
    explicit CSecretText(char const* szText) noexcept : CWipedText(DupOrNull(szText)) {}

private:
    static unsigned short* DupOrNull(char const* szText) noexcept
    {
        try {
            return A2WDup(szText);
        } catch (...) {
            return nullptr;
        }
    }
};

// A UTF-16 text as 8-bit text of the process locale; null stays null.
class CWText {
public:
    explicit CWText(unsigned short const* szText) : m_bNull(szText == nullptr), m_text(OrEmpty(szText)) {}
    char const* Get() const noexcept
    {
        if (m_bNull)
            return nullptr;
        return m_text.data() ? m_text.data() : "";
    }

private:
    bool m_bNull;
    RUV::CStringAdapter<unsigned short, char> m_text;
};

// The engine's failure as the API error: its code mapped (default 10), its message.
inline void SetEngineError(RUV::CLastErrorSetter& setter)
{
    SetLowerLayerError(setter, eVorlex_Error_Generic);
}

// The engine's failure under a code of the export's own, with the engine's message.
inline void SetEngineErrorAs(RUV::CLastErrorSetter& setter, TVorlex_ErrorCode code)
{
    setter.Set(new CAPIError(code, RUV::IError::s_lastError.Get()));
}

// The time-stamp authority address of a session, held as 8-bit text: the A getter copies
// its bytes, the W getter converts them with the process locale; 0 while none is set.
inline size_t GetTimestampUrlA(SIG::BuiltIn::CSessionBase& session, char* pBuffer, size_t nSize)
{
    char const* const szUrl = session.GetTimestampUrl();
    return szUrl ? GetTextExact(szUrl, pBuffer, nSize) : 0;
}

inline size_t GetTimestampUrlW(SIG::BuiltIn::CSessionBase& session, unsigned short* pBuffer, size_t nSize)
{
    char const* const szUrl = session.GetTimestampUrl();
    if (!szUrl)
        return 0;
    CTextHolder const text(A2WDup(szUrl));
    return GetTextW(text.Get(), pBuffer, nSize);
}

// Sets (or with null removes) the address. A refused address fails with code 3 and the
// engine's text. The engine keeps a refused address as set; the provider keeps the
// address it had before instead, so that a later action never asks a refused one.
inline bool SetTimestampUrl(RUV::CLastErrorSetter& setter, SIG::BuiltIn::CSessionBase& session, char const* szUrl)
{
    char const* const szPrevious = session.GetTimestampUrl();
    std::string const previous = szPrevious ? szPrevious : "";
    bool const bHadPrevious = szPrevious != nullptr;
    if (session.SetTimestampUrl(szUrl))
        return true;
    SetEngineErrorAs(setter, eVorlex_Error_IllegalArgument);
    {
        RUV::CLastErrorSetter restore;
        session.SetTimestampUrl(bHadPrevious ? previous.c_str() : nullptr);
    }
    return false;
}

// A new handle made by the body with one reference for the caller.
template <class T>
T* WithCallerReference(T* pHandle)
{
    if (pHandle)
        pHandle->AddRef();
    return pHandle;
}

} // namespace CAPIPROV
