// Helpers shared by the sources of the XMP and RDF layer; not part of its interface.
#pragma once

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstring.h>

#include <cstdlib>

namespace XMP {
namespace Internal {

using CText = RUV::CBasicString<unsigned short>;

// A UTF-16 literal (u"...") as the library's unit type.
inline unsigned short const* W(char16_t const* sz)
{
    return reinterpret_cast<unsigned short const*>(sz);
}

// Unit-for-unit equality; null equals only null.
inline bool SameText(unsigned short const* a, unsigned short const* b)
{
    if (!a || !b)
        return a == b;
    return ruv_wcscmp(a, b) == 0;
}

// Null and empty both count as no text.
inline bool IsEmptyText(unsigned short const* sz)
{
    return !sz || !*sz;
}

// An 8-bit ASCII text in UTF-16.
inline CText Widen(char const* sz)
{
    CText text;
    if (sz)
        for (; *sz; ++sz)
            text += static_cast<unsigned short>(static_cast<unsigned char>(*sz));
    return text;
}

// The decimal number N of a name "_N" (digits after the underscore, anything after them
// ignored as the "_%u" scan does); false without digits or beyond 2147483647.
inline bool ParseItemName(unsigned short const* szName, unsigned long& nNumber)
{
    if (!szName || szName[0] != '_' || szName[1] < '0' || szName[1] > '9')
        return false;
    unsigned long long n = 0;
    for (unsigned short const* p = szName + 1; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + static_cast<unsigned long long>(*p - '0');
        if (n > 0x7FFFFFFFull)
            return false;
    }
    nNumber = static_cast<unsigned long>(n);
    return true;
}

// "_N" in the buffer; the text, which starts in it.
inline unsigned short const* FormatItemName(unsigned long nNumber, unsigned short (&buffer)[26])
{
    unsigned short digits[24];
    unsigned short const* p = ruv_ultow(nNumber, digits, 24, false);
    buffer[0] = '_';
    size_t n = 1;
    for (; p && *p && n + 1 < 26; ++p)
        buffer[n++] = *p;
    buffer[n] = 0;
    return buffer;
}

// "_N" as a text.
inline CText ItemName(unsigned long nNumber)
{
    unsigned short buffer[26];
    return CText(FormatItemName(nNumber, buffer));
}

// Adds a text property; a null text gives a property without text ("(null)").
inline void AddText(RUV::CContextError* pError, char const* szName, unsigned short const* szValue)
{
    pError->GetProperties().Add(szName, szValue);
}

} // namespace Internal
} // namespace XMP
