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

uint16_t GetGlyphUnicode(char const* szName) noexcept
{
    int const i = FindGlyph(szName);
    return i < 0 ? 0 : g_iUnicode[i];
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
