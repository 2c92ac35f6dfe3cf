// What the converter's rule files share.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstring.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace PDF {

class CDocument;

// Walks the entries of a dictionary in its order, passing over entries without a key
// and ending where the dictionary's next position does not advance (a damaged
// dictionary would otherwise be walked for ever).
class CEntryWalk {
public:
    explicit CEntryWalk(CObject* pDictionary)
        : m_pDictionary(pDictionary), m_nEnd(pDictionary->GetEnd()), m_i(pDictionary->GetBegin())
    {
    }

    // Steps to the next entry with a key; false at the end.
    bool Next()
    {
        while (m_i != m_nEnd) {
            char const* const szKey = m_pDictionary->GetKey(m_i);
            m_pValue = m_pDictionary->GetValue(m_i);
            int const nNext = m_pDictionary->GetNext(m_i);
            m_i = nNext > m_i ? nNext : m_nEnd;
            if (szKey) {
                m_key.assign(szKey);
                return true;
            }
        }
        return false;
    }

    std::string const& Key() const noexcept { return m_key; }
    CObjectPtr const& Value() const noexcept { return m_pValue; }

private:
    CObject* m_pDictionary;
    int m_nEnd;
    int m_i;
    std::string m_key;
    CObjectPtr m_pValue;
};

// The name cut to at most n bytes without splitting a UTF-8 sequence.
inline std::string CutName(std::string s, std::size_t n)
{
    if (s.size() <= n)
        return s;
    std::size_t nEnd = n;
    while (nEnd > 0 && (static_cast<unsigned char>(s[nEnd]) & 0xC0) == 0x80)
        --nEnd;
    s.resize(nEnd);
    return s;
}

// Whether an ICC profile stream's Alternate is an ICCBased space over the profile itself:
// a loop that gives no alternate at all (pdfdoccopier_colour.cpp).
bool IsSelfAlternate(CObjectPtr const& pProfile);

// For an Indexed space over a DeviceN of more than nMaxColorants colorants: the DeviceN's
// alternate space (its object) and the lookup table through the tint transform, in the
// alternate's components; false (nothing set) for any other space, or when the tint
// transform does not fit (pdfdoccopier_colour.cpp).
bool IndexedOverWideDeviceN(CDocument* pDocument, CObjectPtr const& pIndexed, int nMaxColorants,
                            CObjectPtr& pAlternate, CObjectPtr& pLookup);

// The file name after the last directory separator.
inline char const* BaseName(char const* szPath) noexcept
{
    char const* const szSlash = std::strrchr(szPath, '/');
    return szSlash ? szSlash + 1 : szPath;
}

// Formatted messages are cut to this many units.
constexpr unsigned long c_nMessageSize = 512;

// The message of an error, at most 511 units.
inline RUV::CBasicString<unsigned short> MessageOf(RUV::IError* pError)
{
    unsigned short sz[c_nMessageSize];
    sz[0] = 0;
    if (pError && pError->FormatMessage(sz, c_nMessageSize) == 0)
        sz[0] = 0;
    sz[c_nMessageSize - 1] = 0;
    return RUV::CBasicString<unsigned short>(sz);
}

// New direct objects of the values.
inline CObjectPtr Integer(int n)
{
    return CObjectPtr(new CIntegerObject(n));
}

inline CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

inline CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

} // namespace PDF
