// Helpers shared by the exported functions of the signing and crypto-provider families
// beyond capi_export_helpers.h: the text conventions (exact getters in UTF-16 and 8-bit,
// A arguments converted to UTF-16).
#pragma once

#include "frame/capi.h"
#include "frame/capi_export_helpers.h"
#include "vorlex_sign_c_handles.h"

#include <duzuru/core/ruvstring.h>

#include <cstddef>

namespace CAPISIGN {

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
    return GetLocaleTextExact(szText ? szText : s_empty, pBuffer, nSize);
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
