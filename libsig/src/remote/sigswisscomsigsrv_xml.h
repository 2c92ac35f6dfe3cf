// The small XML and text helpers the Swisscom session's sources share.
#pragma once

#include <libsig/remote/sigswisscomsigsrv.h>

#include <duzuru/core/ruverror.h>

#include <libxml/xmlnode.h>

#include <string>

namespace SIG::SwisscomSigSrv::Detail {

inline unsigned short const* U(char16_t const* sz) noexcept
{
    return reinterpret_cast<unsigned short const*>(sz);
}

inline std::u16string Wide(unsigned short const* sz)
{
    return sz ? std::u16string(reinterpret_cast<char16_t const*>(sz)) : std::u16string();
}

inline std::string Narrow(unsigned short const* sz)
{
    RUV::CStringAdapter<unsigned short, char> const text(sz);
    return text.data() ? std::string(text.data()) : std::string();
}

inline void Fail(RUV::CLastErrorSetter& setter, TPDFErrorCode code, char const* szText)
{
    setter.Set(new RUV::CError(code, "error", {szText}));
}

inline bool SameText(unsigned short const* a, unsigned short const* b) noexcept
{
    if (!a || !b)
        return false;
    size_t i = 0;
    for (; a[i] && a[i] == b[i]; ++i) {
    }
    return a[i] == b[i];
}

// The first child element in the namespace (compared as text) with that local name.
inline XML::CElement* Child(XML::CElement const* pParent, unsigned short const* szNamespace, char const* szName)
{
    if (!pParent)
        return nullptr;
    for (XML::CElement* p = pParent->_GetFirstChildElement(); p; p = p->_GetNextSiblingElement()) {
        XML::CUri const* const pUri = p->_GetNamespace();
        char const* const szLocal = p->_GetLocalNameUtf8();
        if (pUri && SameText(pUri->_GetString(), szNamespace) && szLocal && std::string_view(szLocal) == szName)
            return p;
    }
    return nullptr;
}

// The element's text; false when the element is missing.
inline bool TextOf(XML::CElement const* pElement, RUV::CBasicString<unsigned short>& text)
{
    text = RUV::CBasicString<unsigned short>();
    return pElement && pElement->GetTextContent(text);
}

} // namespace SIG::SwisscomSigSrv::Detail
