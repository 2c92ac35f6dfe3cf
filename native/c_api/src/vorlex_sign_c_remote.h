// Helpers of the exports of the remote signing services (GlobalSign DSS and Swisscom): the
// typed handle check, the guarded body, the text conversions and getters.
#pragma once

#include "capi.h"
#include "capi_guard.h"
#include "vorlex_sign_c_handles.h"

#include <duzuru/core/ruvcrtl.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace CAPISIGN::Remote {

// The handle as a T when it is a valid handle of that class, else null.
template <class T, class H>
T* Typed(H* pHandle)
{
    CApiObject* const pObject = HandleObject(pHandle);
    if (!IsValidHandle(pObject))
        return nullptr;
    return dynamic_cast<T*>(pObject);
}

// Runs the body so that nothing thrown crosses the C interface.
template <class R, class F>
R Guarded(RUV::CLastErrorSetter& setter, R failure, F&& body)
{
    try {
        return GuardedCall(setter, failure, std::forward<F>(body));
    } catch (...) {
        SetApiError(setter, eVorlex_Error_Generic);
    }
    return failure;
}

// Checks the handle as a T (code 2 with the text otherwise), then runs the body guarded.
template <class T, class H, class R, class F>
R WithHandle(H* pHandle, char const* szInvalid, R failure, F&& body)
{
    RUV::CLastErrorSetter setter;
    T* const pTyped = Typed<T>(pHandle);
    if (!pTyped) {
        SetApiError(setter, eVorlex_Error_IllegalState, szInvalid);
        return failure;
    }
    return Guarded(setter, failure, [&] { return body(setter, *pTyped); });
}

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

// The getters of texts: the W form exact, the A form of the converted text.
inline size_t GetText(unsigned short const* szText, unsigned short* pBuffer, size_t nSize)
{
    static unsigned short const s_empty[1] = {0};
    return GetTextExact(szText ? szText : s_empty, pBuffer, nSize);
}
inline size_t GetText(unsigned short const* szText, char* pBuffer, size_t nSize)
{
    std::string const text = W2A(szText);
    return GetTextExact(text.c_str(), pBuffer, nSize);
}

// A new handle for the caller (one reference).
template <class T>
T* Give(T* pHandle)
{
    pHandle->AddRef();
    return pHandle;
}

} // namespace CAPISIGN::Remote
