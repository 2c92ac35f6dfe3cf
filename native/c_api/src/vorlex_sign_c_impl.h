// Helpers shared by the exported functions of the signing and crypto-provider families:
// the typed handle check, the guarded body, and the text conventions (exact getters in
// UTF-16 and 8-bit, A arguments converted to UTF-16).
#pragma once

#include "capi.h"
#include "capi_guard.h"
#include "vorlex_sign_c_handles.h"

#include <duzuru/core/ruvstring.h>

#include <cstddef>
#include <utility>

namespace CAPISIGN {

// The handle as a T when it is a valid handle of that class, else null.
template <class T, class H>
T* SignHandle(H* pHandle)
{
    CApiObject* const pObject = HandleObject(pHandle);
    if (!IsValidHandle(pObject))
        return nullptr;
    return dynamic_cast<T*>(pObject);
}

// Runs an exported body so that nothing thrown crosses the C interface.
template <class R, class F>
R GuardedSignCall(RUV::CLastErrorSetter& setter, R failure, F&& body)
{
    try {
        return GuardedCall(setter, failure, std::forward<F>(body));
    } catch (...) {
        SetApiError(setter, eVorlex_Error_Generic);
    }
    return failure;
}

// Checks the handle as a T (code 2 with the text, or the default text for null),
// then runs body(setter, T&) guarded. Success is left unless the body sets an error.
template <class T, class H, class R, class F>
R WithSignHandle(H* pHandle, char const* szInvalid, R failure, F&& body)
{
    RUV::CLastErrorSetter setter;
    T* const pTyped = SignHandle<T>(pHandle);
    if (!pTyped) {
        SetApiError(setter, eVorlex_Error_IllegalState, szInvalid);
        return failure;
    }
    return GuardedSignCall(setter, failure, [&] { return body(setter, *pTyped); });
}

// The exact getters over a UTF-16 text; a null text counts as empty.
inline size_t GetSignTextW(unsigned short const* szText, unsigned short* pBuffer, size_t nSize)
{
    static unsigned short const s_empty[1] = {0};
    return GetTextExact(szText ? szText : s_empty, pBuffer, nSize);
}

// The same in 8-bit text of the process locale: the byte count with terminator.
inline size_t GetSignTextA(unsigned short const* szText, char* pBuffer, size_t nSize)
{
    static unsigned short const s_empty[1] = {0};
    RUV::CStringAdapter<unsigned short, char> const text(szText ? szText : s_empty);
    return GetTextExact(text.data() ? text.data() : "", pBuffer, nSize);
}

// An optional text (unset while empty): 0 with success while unset.
inline size_t GetOptionalTextW(TCApiText const& text, unsigned short* pBuffer, size_t nSize)
{
    return text.empty() ? 0 : GetTextExact(text.data(), pBuffer, nSize);
}

inline size_t GetOptionalTextA(TCApiText const& text, char* pBuffer, size_t nSize)
{
    return text.empty() ? 0 : GetSignTextA(text.data(), pBuffer, nSize);
}

// An A argument as UTF-16 for the W body (null stays null).
class CAText {
public:
    explicit CAText(char const* szText) : m_text(A2WDup(szText)) {}
    unsigned short const* Get() const noexcept { return m_text.Get(); }

private:
    CTextHolder m_text;
};

} // namespace CAPISIGN
