// The glyph list, the single-byte encodings and code pages over it, and the maps from
// Unicode values back to glyphs.
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvobject.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace PDF {

#include "pdftables_glyphs.inc"

CUnicodeToGlyphMap g_unicodetoglyphmap;

int FindGlyph(char const* szName) noexcept
{
    if (!szName)
        return -1;
    int lo = 0;
    int hi = g_nGlyphs - 1;
    while (lo <= hi) {
        int const mid = lo + (hi - lo) / 2;
        int const c = std::strcmp(g_szGlyph[mid], szName);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

namespace {

#include "pdftables_texglyphs.inc"

// The value of a name of a TeX font that the glyph list lacks; 0 when none.
uint16_t TexGlyphUnicode(char const* szName) noexcept
{
    auto const* const pEnd = g_texGlyphs + g_nTexGlyphs;
    auto const* const p = std::lower_bound(g_texGlyphs, pEnd, szName, [](STexGlyph const& e, char const* sz) {
        return std::strcmp(e.m_szName, sz) < 0;
    });
    return p != pEnd && std::strcmp(p->m_szName, szName) == 0 ? p->m_nUnicode : 0;
}

// The value the name spells: "uni" and four upper-case hex digits, or "u" and four to six;
// 0 for anything else, a surrogate, or a value beyond 16 bits.
uint16_t SpelledUnicode(char const* szName) noexcept
{
    std::size_t const n = std::strlen(szName);
    char const* szDigits = nullptr;
    if (n == 7 && std::strncmp(szName, "uni", 3) == 0)
        szDigits = szName + 3;
    else if (n >= 5 && n <= 7 && szName[0] == 'u')
        szDigits = szName + 1;
    if (!szDigits)
        return 0;
    unsigned long v = 0;
    for (char const* p = szDigits; *p; ++p) {
        bool const bDigit = *p >= '0' && *p <= '9';
        if (!bDigit && !(*p >= 'A' && *p <= 'F'))
            return 0;
        v = v * 16 + static_cast<unsigned long>(bDigit ? *p - '0' : *p - 'A' + 10);
    }
    if (v == 0 || v > 0xFFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    return static_cast<uint16_t>(v);
}

} // namespace

uint16_t GetGlyphUnicode(char const* szName) noexcept
{
    int const i = FindGlyph(szName);
    if (i >= 0)
        return g_iUnicode[i];
    if (!szName || !*szName)
        return 0;
    // Names beyond the list still say their character: those of the TeX fonts (whose
    // symbol and math fonts name glyphs their own way), and those that spell a value.
    if (uint16_t const u = TexGlyphUnicode(szName))
        return u;
    if (uint16_t const u = SpelledUnicode(szName))
        return u;
    // The sizes of TeX's extensible math symbols ("parenleftBig", "summationdisplay",
    // "integraltext", "hatwide") stand for the symbol itself.
    std::size_t const n = std::strlen(szName);
    for (char const* szSize : {"bigg", "Bigg", "big", "Big", "display", "text", "widest", "wider", "wide"}) {
        std::size_t const nSize = std::strlen(szSize);
        if (n <= nSize || n - nSize >= 32 || std::strcmp(szName + n - nSize, szSize) != 0)
            continue;
        char szStem[32];
        std::memcpy(szStem, szName, n - nSize);
        szStem[n - nSize] = 0;
        int const i = FindGlyph(szStem);
        if (i >= 0)
            return g_iUnicode[i];
        if (uint16_t const u = TexGlyphUnicode(szStem))
            return u;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------

namespace {

std::mutex g_loadLock;

CUnicodeToGlyphMap::CEntry* NewEntries(long long nCount)
{
    if (nCount < 0)
        RUV::ThrowMemoryAllocateError();
    auto* p = new (std::nothrow) CUnicodeToGlyphMap::CEntry[static_cast<std::size_t>(nCount)];
    if (!p)
        RUV::ThrowMemoryAllocateError();
    return p;
}

} // namespace

CUnicodeToGlyphMap::~CUnicodeToGlyphMap()
{
    delete[] m_pEntries;
}

CUnicodeToGlyphMap& CUnicodeToGlyphMap::Load()
{
    std::lock_guard guard(g_loadLock);
    if (m_pEntries)
        return *this;
    CEntry* pEntries = NewEntries(g_nGlyphs);
    for (int i = 0; i < g_nGlyphs; ++i)
        pEntries[i] = CEntry{g_iUnicode[i], static_cast<uint16_t>(i)};
    // Among equal values the lower glyph index first.
    std::sort(pEntries, pEntries + g_nGlyphs, [](CEntry const& a, CEntry const& b) {
        return a.m_nUnicode != b.m_nUnicode ? a.m_nUnicode < b.m_nUnicode : a.m_nGlyph < b.m_nGlyph;
    });
    // One entry per value, the strictly shorter name replacing the kept one.
    int n = 0;
    for (int i = 0; i < g_nGlyphs; ++i) {
        CEntry const& e = pEntries[i];
        if (n > 0 && pEntries[n - 1].m_nUnicode == e.m_nUnicode) {
            if (std::strlen(g_szGlyph[e.m_nGlyph]) < std::strlen(g_szGlyph[pEntries[n - 1].m_nGlyph]))
                pEntries[n - 1].m_nGlyph = e.m_nGlyph;
            continue;
        }
        pEntries[n++] = e;
    }
    m_nEntries = n;
    m_pEntries = pEntries;
    return *this;
}

int CUnicodeToGlyphMap::Find(uint16_t nUnicode)
{
    Load();
    CEntry const key{nUnicode, 0};
    auto const* p = static_cast<CEntry const*>(
        std::bsearch(&key, m_pEntries, static_cast<std::size_t>(m_nEntries), sizeof(CEntry), compare_unicode));
    return p ? p->m_nGlyph : -1;
}

int CUnicodeToGlyphMap::compare_unicode(void const* pLeft, void const* pRight)
{
    return static_cast<int>(static_cast<CEntry const*>(pLeft)->m_nUnicode) -
           static_cast<int>(static_cast<CEntry const*>(pRight)->m_nUnicode);
}

// ---------------------------------------------------------------------------------------

CUnicodeToGlyphNameMap::CUnicodeToGlyphNameMap(int nCount, unsigned short const* pUnicodes, char const** pGlyphs)
{
    if (nCount < 0)
        RUV::ThrowMemoryAllocateError();
    m_pEntries = new (std::nothrow) CEntry[static_cast<std::size_t>(nCount)];
    if (!m_pEntries)
        RUV::ThrowMemoryAllocateError();
    for (int i = 0; i < nCount; ++i)
        m_pEntries[i] = CEntry{pUnicodes[i], pGlyphs[i]};
    m_nEntries = nCount;
    std::stable_sort(m_pEntries, m_pEntries + nCount,
                     [](CEntry const& a, CEntry const& b) { return a.m_nUnicode < b.m_nUnicode; });
}

CUnicodeToGlyphNameMap::~CUnicodeToGlyphNameMap()
{
    delete[] m_pEntries;
}

int CUnicodeToGlyphNameMap::compare_unicode(void const* pLeft, void const* pRight)
{
    return static_cast<int>(static_cast<CEntry const*>(pLeft)->m_nUnicode) -
           static_cast<int>(static_cast<CEntry const*>(pRight)->m_nUnicode);
}

} // namespace PDF
