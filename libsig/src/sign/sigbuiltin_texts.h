// Texts and errors of the signature preparation and of adding validation information.
#pragma once

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>

#include <cstring>
#include <string>
#include <vector>

namespace SIG::BuiltIn {

inline unsigned short const* OrEmpty(unsigned short const* sz)
{
    static unsigned short const kEmpty[] = {0};
    return sz ? sz : kEmpty;
}

// An ASCII text as UTF-16.
inline std::vector<unsigned short> Wide(char const* sz)
{
    std::vector<unsigned short> text;
    for (char const* p = sz; *p; ++p)
        text.push_back(static_cast<unsigned char>(*p));
    text.push_back(0);
    return text;
}

// A UTF-16 text as 8-bit text for the log.
inline std::string Narrow(unsigned short const* sz)
{
    sz = OrEmpty(sz);
    std::string text(ruv_w2a(nullptr, 0, sz), '\0');
    if (text.empty() || !ruv_w2a(text.data(), text.size(), sz))
        return {};
    text.resize(std::strlen(text.c_str()));
    return text;
}

// "<szBefore><name><szAfter>", followed by the inner error's message when given.
inline RUV::IError* NameError(TPDFErrorCode code, char const* szBefore, unsigned short const* szName,
                              char const* szAfter, RUV::IError* pInner = nullptr)
{
    std::vector<unsigned short> const before = Wide(szBefore);
    std::vector<unsigned short> const after = Wide(szAfter);
    return new RUV::CError(code, "error", {before.data(), OrEmpty(szName), after.data()}, pInner);
}

inline RUV::IError* TextError(TPDFErrorCode code, char const* szText)
{
    return new RUV::CError(code, "error", {szText});
}

} // namespace SIG::BuiltIn
