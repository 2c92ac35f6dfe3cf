// Helpers of the exports of the remote signing services (GlobalSign DSS and Swisscom) beside
// the providers' shared ones: empty arguments, the URL as 8-bit text, new handles, and the
// configuration handles' engine objects.
#pragma once

#include "vorlex_sign_c_providers.h"

#include <duzuru/core/ruvcrtl.h>

#include <cstring>
#include <string>
#include <utility>

namespace CAPISIGN::Remote {

// Null, or a text whose first unit is 0.
inline bool IsEmpty(unsigned short const* sz) noexcept
{
    return !sz || !*sz;
}

// The 8-bit text (process locale) of a UTF-16 text; empty for null or what does not convert.
inline std::string W2A(unsigned short const* sz)
{
    if (!sz)
        return std::string();
    size_t const n = ruv_w2a(nullptr, 0, sz);
    std::string text(n, '\0');
    if (n == 0 || ruv_w2a(text.data(), n, sz) == 0)
        return std::string();
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The getters of the texts a handle keeps (never null: empty gives the terminator alone).
inline size_t GetText(unsigned short const* szText, unsigned short* pBuffer, size_t nSize)
{
    return CAPIPROV::GetTextW(CAPIPROV::OrEmpty(szText), pBuffer, nSize);
}
inline size_t GetText(unsigned short const* szText, char* pBuffer, size_t nSize)
{
    return CAPIPROV::GetTextA(CAPIPROV::OrEmpty(szText), pBuffer, nSize);
}

// A new handle for the caller (one reference).
template <class T>
T* Give(T* pHandle)
{
    pHandle->AddRef();
    return pHandle;
}

// Checks a configuration handle of class H (code 2 with the text otherwise), then runs
// body(engine) guarded over the engine configuration it holds (present once the check passed).
template <class H, class R, class F>
R WithEngineConfiguration(H* pHandle, char const* szInvalid, R failure, F&& body)
{
    return WithTypedHandle<H>(pHandle, szInvalid, failure,
                              [&](RUV::CLastErrorSetter&, H& handle) { return body(*handle.GetConfiguration()); });
}

// The same for a signature configuration and a time-stamp configuration handle.
template <class H, class R, class F>
R WithSignatureEngine(H* pHandle, R failure, F&& body)
{
    return WithEngineConfiguration(pHandle, CAPIPROV::g_szInvalidSignatureConfiguration, failure,
                                   std::forward<F>(body));
}

template <class H, class R, class F>
R WithTimestampEngine(H* pHandle, R failure, F&& body)
{
    return WithEngineConfiguration(pHandle, CAPIPROV::g_szInvalidTimestampConfiguration, failure,
                                   std::forward<F>(body));
}

} // namespace CAPISIGN::Remote
