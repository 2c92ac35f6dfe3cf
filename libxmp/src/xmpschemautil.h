// Helpers shared by the schema, validation and repair sources; not part of the interface.
#pragma once

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstring.h>

#include <libxml/xmluri.h>

#include <string>

namespace XMP {
namespace SchemaInternal {

// A UTF-16 literal (u"...") as the library's unit type.
inline unsigned short const* W(char16_t const* sz)
{
    return reinterpret_cast<unsigned short const*>(sz);
}

// Null-safe text: the empty text for null.
inline unsigned short const* Safe(unsigned short const* sz)
{
    static unsigned short const s_empty[1] = {0};
    return sz ? sz : s_empty;
}

inline bool IsEmpty(unsigned short const* sz)
{
    return !sz || !*sz;
}

// Exact comparison of two texts; null equals the empty text.
inline bool Equal(unsigned short const* a, unsigned short const* b)
{
    return ruv_wcscmp(Safe(a), Safe(b)) == 0;
}

// The 8-bit text (process locale) of a UTF-16 text, for log messages.
inline std::string Narrow(unsigned short const* sz)
{
    std::string out;
    if (!sz)
        return out;
    size_t const n = ruv_w2a(nullptr, 0, sz);
    if (n == 0)
        return out;
    out.resize(n);
    size_t const written = ruv_w2a(out.data(), n, sz);
    out.resize(written ? written - 1 : 0);
    return out;
}

// The text of a namespace for reports: absent (null) when the URI is missing or invalid.
inline unsigned short const* UriText(XML::CUri const* pUri)
{
    return RUV::IsValidObject(pUri) ? pUri->_GetString() : nullptr;
}

// The pool's URI of an ASCII namespace constant.
inline XML::CUri* InternAscii(XML::CUriPool* pPool, char const* szText)
{
    if (!RUV::IsValidObject(pPool) || !szText)
        return nullptr;
    RUV::CBasicString<unsigned short> text;
    for (; *szText; ++szText)
        text += static_cast<unsigned short>(static_cast<unsigned char>(*szText));
    return pPool->UriFromString(text);
}

inline bool IsDigit(unsigned short c)
{
    return c >= '0' && c <= '9';
}

inline bool IsAsciiLetter(unsigned short c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Scans the language tag at p: a primary tag of letters, then subtags of letters and
// digits after '-', each 1 to 8 long. Answers the end of the tag, or null when it is
// malformed; bPrimary tells whether the primary tag was well formed.
inline unsigned short const* ScanLanguageTag(unsigned short const* p, bool& bPrimary)
{
    int n = 0;
    while (IsAsciiLetter(*p)) {
        ++p;
        ++n;
    }
    bPrimary = n >= 1 && n <= 8;
    if (!bPrimary)
        return nullptr;
    while (*p == '-') {
        ++p;
        n = 0;
        while (IsAsciiLetter(*p) || IsDigit(*p)) {
            ++p;
            ++n;
        }
        if (n < 1 || n > 8)
            return nullptr;
    }
    return p;
}

// The schema pool's own URI of a tree namespace: the same object when the pool and the
// tree share their URI pool.
inline XML::CUri* PoolUri(XML::CUriPool* pPoolUris, XML::CUriPool const* pTreeUris, XML::CUri* pNamespace)
{
    if (!RUV::IsValidObject(pNamespace) || pPoolUris == pTreeUris)
        return pNamespace;
    return pPoolUris->Get(pNamespace);
}

// Reports an error record on a node (or any context); the record belongs to the chain.
inline void Report(RUV::IErrorContext* pContext, RUV::CContextError* pError)
{
    RUV::IErrorContext::ReportError(pContext, pError);
}

} // namespace SchemaInternal
} // namespace XMP
