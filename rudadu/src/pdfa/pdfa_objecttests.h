// Small tests of objects, names and bytes that the converter's and the validator's files share.
#pragma once

#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/syntax/pdfobject.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace PDF {

// Whether the pointer holds an object (a null object counts as one).
inline bool Present(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

// Whether the pointer holds an object other than the null object.
inline bool Given(CObjectPtr const& p)
{
    return Present(p) && p->GetType() != CObject::eNull;
}

// The value an entry stands for: a reference's target (one step), else the value itself.
inline CObjectPtr Resolved(CObjectPtr const& p)
{
    if (Present(p) && p->IsReference())
        return p->GetValueObject();
    return p;
}

// The key of an object in a walk's visited set: an indirect one by its number (its value
// object may be read anew), a direct one by its address; the low bit tells them apart.
inline std::uintptr_t KeyOf(CObjectPtr const& p)
{
    int const nNumber = p->GetObjNumber();
    return nNumber > 0 ? (static_cast<std::uintptr_t>(nNumber) << 1) | 1u : reinterpret_cast<std::uintptr_t>(p.get());
}

// Whether the pointer holds the boolean true.
inline bool IsTrue(CObjectPtr const& p)
{
    return Present(p) && p->IsBoolean() && p->GetBooleanValue();
}

// Whether the text is the name (false for no text).
inline bool Is(char const* szText, char const* szName) noexcept
{
    return szText && std::strcmp(szText, szName) == 0;
}

// Whether the object is an indirect one (a numbered object other than null).
inline bool IsIndirect(CObjectPtr const& p)
{
    return Given(p) && p->GetObjNumber() > 0;
}

// Whether the name object is a subset font name: at least 7 bytes with "+" as the seventh.
inline bool IsSubsetName(CObjectPtr const& p)
{
    char const* sz = Present(p) ? p->GetName() : nullptr;
    return sz && std::strlen(sz) >= 7 && sz[6] == '+';
}

// Whether the name is one of the names (false for no name).
inline bool IsOneOf(char const* szName, std::initializer_list<char const*> names) noexcept
{
    if (!szName)
        return false;
    for (char const* sz : names)
        if (std::strcmp(sz, szName) == 0)
            return true;
    return false;
}

// Whether "%PDF-" stands in the bytes.
inline bool HasPdfHeader(unsigned char const* pBytes, std::size_t nCount)
{
    static char const szHeader[] = "%PDF-";
    std::size_t const nHeader = sizeof szHeader - 1;
    for (std::size_t i = 0; i + nHeader <= nCount; ++i)
        if (std::memcmp(pBytes + i, szHeader, nHeader) == 0)
            return true;
    return false;
}

// The kind of value an entry of the table holds when its type is not one the table allows
// for the key ("a dictionary" for a Metadata dictionary); null when it fits or the table has
// no such key.
inline char const* WrongKind(TPDFValidationDictionary const& table, char const* szKey, CObjectPtr const& pValue)
{
    // The value as the validator's schema check reads it: an indirect stream is a stream
    // (its value object is only the stream's dictionary).
    CObjectPtr const& p = pValue;
    if (!Given(p))
        return nullptr;
    for (int i = 0; i < table.m_nCount; ++i) {
        TPDFValidationEntry const& entry = table.m_pEntries[i];
        if (std::strcmp(entry.m_szKey, szKey) != 0)
            continue;
        std::uint32_t const f = entry.m_nFlags;
        if (p->IsBoolean())
            return f & eValBool ? nullptr : "a Boolean";
        if (p->IsInteger() || p->IsReal())
            return f & (eValInt | eValNum | eValLNum) ? nullptr : p->IsInteger() ? "an integer" : "a real";
        if (p->IsString())
            return f & eValString ? nullptr : "a string";
        if (p->IsName())
            return f & eValName ? nullptr : "a name";
        if (p->IsStream())
            return f & eValStream ? nullptr : "a stream";
        if (p->IsDictionary())
            return f & eValDict ? nullptr : "a dictionary";
        if (p->IsArray())
            return f & eValAnyArray ? nullptr : "an array";
        return nullptr;
    }
    return nullptr;
}

} // namespace PDF
