// The glyph list, the single-byte encodings and code pages over it, and the maps from
// Unicode values back to glyphs.
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvobject.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace PDF {

#include "pdftables_glyphs.inc"
#include "pdftables_texglyphs.inc"

CUnicodeToGlyphMap g_unicodetoglyphmap;

namespace {

// The glyph list indexed by name: glyph names are looked up for every code of every
// simple font's encoding and text, and the binary search took a dozen string
// comparisons each. Open addressing over twice as many cells as names; the names are
// unique, so the index found is the one the search finds.
class CGlyphIndex {
public:
    static constexpr unsigned c_nCells = 16384;

    CGlyphIndex() noexcept
    {
        for (auto& n : m_aCell)
            n = -1;
        m_bUsable = g_nGlyphs >= 0 && static_cast<unsigned>(g_nGlyphs) <= c_nCells / 2;
        for (int i = 0; m_bUsable && i < g_nGlyphs; ++i) {
            unsigned h = Hash(g_szGlyph[i]);
            while (m_aCell[h] >= 0)
                h = (h + 1) & (c_nCells - 1);
            m_aCell[h] = static_cast<int16_t>(i);
        }
    }

    // The index of the name, -1 when absent; -2 when the index cannot be used.
    int Find(char const* szName) const noexcept
    {
        if (!m_bUsable)
            return -2;
        for (unsigned h = Hash(szName);; h = (h + 1) & (c_nCells - 1)) {
            int const i = m_aCell[h];
            if (i < 0 || std::strcmp(g_szGlyph[i], szName) == 0)
                return i;
        }
    }

private:
    // FNV-1a over the bytes up to the terminating zero, folded to the cells.
    static unsigned Hash(char const* sz) noexcept
    {
        uint32_t h = 2166136261u;
        for (auto const* p = reinterpret_cast<unsigned char const*>(sz); *p; ++p)
            h = (h ^ *p) * 16777619u;
        return (h ^ (h >> 15)) & (c_nCells - 1);
    }

    int16_t m_aCell[c_nCells];
    bool m_bUsable = false;
};

} // namespace

int FindGlyph(char const* szName) noexcept
{
    if (!szName)
        return -1;
    static CGlyphIndex const s_index;
    if (int const i = s_index.Find(szName); i != -2)
        return i;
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

uint16_t GetGlyphUnicode(char const* szName, bool bDingbats) noexcept
{
    int const i = FindGlyph(szName);
    if (i >= 0 && (bDingbats || !IsDingbatName(szName)))
        return g_iUnicode[i];
    if (!szName || !*szName)
        return 0;
    // Names beyond the list still say their character when they name one: those of the
    // TeX fonts (whose symbol and math fonts name glyphs their own way, sizes included)
    // and those that spell a value.
    uint16_t units[4] = {};
    int const n = GetGlyphNameUnicodes(szName, units, 4, bDingbats);
    return n == 1 && !(units[0] >= 0xD800 && units[0] <= 0xDFFF) ? units[0] : 0;
}

bool IsDingbatName(char const* szName) noexcept
{
    // "a" and a number from 1 to 206 without leading zeros: the glyph list itself has
    // no name of that form.
    if (!szName || szName[0] != 'a' || szName[1] < '1' || szName[1] > '9')
        return false;
    int nNumber = 0;
    for (char const* p = szName + 1; *p; ++p) {
        if (*p < '0' || *p > '9' || nNumber > 206)
            return false;
        nNumber = nNumber * 10 + (*p - '0');
    }
    return nNumber <= 206;
}

bool IsCodeName(char const* szName) noexcept
{
    if (!szName)
        return false;
    // "c", "C", "g" or "G" and two to four hexadecimal digits, a decimal one among them:
    // "c2e", "G4E" of converted fonts.
    if (szName[0] == 'c' || szName[0] == 'C' || szName[0] == 'g' || szName[0] == 'G') {
        size_t n = 1;
        bool bDecimal = false;
        auto const hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
        while (hex(szName[n])) {
            bDecimal = bDecimal || (szName[n] >= '0' && szName[n] <= '9');
            ++n;
        }
        if (szName[n] == 0 && n >= 3 && n <= 5 && bDecimal)
            return true;
    }
    // Letters, then decimal digits up to the end: "a85", "g12", "c65", "cid123", "index7".
    char const* p = szName;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))
        ++p;
    if (p == szName || p - szName > 8 || *p < '0' || *p > '9')
        return false;
    char const* const pDigits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    return *p == 0 && p - pDigits <= 5;
}

int GetEncodedGlyphUnicodes(char const* szFontName, bool bDingbats, char const* szName, unsigned nCode,
                            uint16_t* pUnits, int nCapacity) noexcept
{
    if (!szName || !*szName || !pUnits || nCapacity <= 0 || std::strcmp(szName, ".notdef") == 0)
        return 0;
    if (int const n = GetGlyphNameUnicodes(szName, pUnits, nCapacity, bDingbats); n > 0)
        return n;
    if (int const n = GetCodeNamedGlyphUnicodes(szFontName ? szFontName : "", szName, pUnits, nCapacity); n > 0)
        return n;
    // A name that only numbers the glyph stands for the code it is encoded at, read as
    // Latin-1 text; a control code is no character.
    if (!IsCodeName(szName) || nCode > 0xFF || nCode < 0x20 || (nCode >= 0x7F && nCode < 0xA0))
        return 0;
    pUnits[0] = static_cast<uint16_t>(nCode);
    return 1;
}

CTeXGlyph const* FindTeXGlyph(char const* szName) noexcept
{
    if (!szName)
        return nullptr;
    CTeXGlyph const* const pEnd = g_TeXGlyphs + g_nTeXGlyphs;
    CTeXGlyph const* const p = std::lower_bound(g_TeXGlyphs, pEnd, szName, [](CTeXGlyph const& g, char const* sz) {
        return std::strcmp(g.m_szName, sz) < 0;
    });
    return p != pEnd && std::strcmp(p->m_szName, szName) == 0 ? p : nullptr;
}

namespace {

// Glyph-name components are short; a longer one names nothing.
constexpr size_t c_nMaxComponent = 63;

int HexDigit(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool ReadHex(char const* p, size_t n, uint32_t& value) noexcept
{
    value = 0;
    for (size_t i = 0; i < n; ++i) {
        int const d = HexDigit(p[i]);
        if (d < 0)
            return false;
        value = value * 16 + static_cast<uint32_t>(d);
    }
    return true;
}

bool IsCharacter(uint32_t u) noexcept
{
    return u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
}

// Appends one scalar as UTF-16; false when the room is used up.
bool Put(uint32_t u, uint16_t* pUnits, int nCapacity, int& n) noexcept
{
    if (u >= 0x10000) {
        if (n + 2 > nCapacity)
            return false;
        u -= 0x10000;
        pUnits[n++] = static_cast<uint16_t>(0xD800 + (u >> 10));
        pUnits[n++] = static_cast<uint16_t>(0xDC00 + (u & 0x3FF));
        return true;
    }
    if (n + 1 > nCapacity)
        return false;
    pUnits[n++] = static_cast<uint16_t>(u);
    return true;
}

// One component (not terminated: length n) appended; false when the room is used up.
bool PutComponent(char const* p, size_t nLength, bool bDingbats, uint16_t* pUnits, int nCapacity, int& n) noexcept
{
    if (nLength == 0 || nLength > c_nMaxComponent)
        return true;
    char name[c_nMaxComponent + 1];
    std::memcpy(name, p, nLength);
    name[nLength] = 0;
    if (int const i = FindGlyph(name); i > 1 && (bDingbats || !IsDingbatName(name)))
        return Put(g_iUnicode[i], pUnits, nCapacity, n);
    if (CTeXGlyph const* pTeX = FindTeXGlyph(name)) {
        for (uint16_t const u : pTeX->m_nUnits) {
            if (u == 0)
                break;
            if (n + 1 > nCapacity)
                return false;
            pUnits[n++] = u;
        }
        return true;
    }
    uint32_t u = 0;
    if (nLength >= 7 && (nLength - 3) % 4 == 0 && std::strncmp(name, "uni", 3) == 0) {
        // All groups must read, else it is no value ("unionsqtext" is a size of a TeX
        // name, not four groups).
        bool bAll = true;
        for (size_t i = 3; bAll && i < nLength; i += 4)
            bAll = ReadHex(name + i, 4, u) && IsCharacter(u);
        if (bAll) {
            for (size_t i = 3; i < nLength; i += 4) {
                ReadHex(name + i, 4, u);
                if (!Put(u, pUnits, nCapacity, n))
                    return false;
            }
            return true;
        }
    }
    if (nLength >= 5 && nLength <= 7 && name[0] == 'u' && ReadHex(name + 1, nLength - 1, u) && IsCharacter(u))
        return Put(u, pUnits, nCapacity, n);
    // The sizes of TeX's extensible math symbols ("parenleftBig", "summationdisplay",
    // "integraltext", "hatwide") stand for the symbol itself.
    for (char const* szSize : {"bigg", "Bigg", "big", "Big", "display", "text", "widest", "wider", "wide"}) {
        size_t const nSize = std::strlen(szSize);
        if (nLength <= nSize || std::strcmp(name + nLength - nSize, szSize) != 0)
            continue;
        char stem[c_nMaxComponent + 1];
        std::memcpy(stem, name, nLength - nSize);
        stem[nLength - nSize] = 0;
        if (int const i = FindGlyph(stem); i > 1 && (bDingbats || !IsDingbatName(stem)))
            return Put(g_iUnicode[i], pUnits, nCapacity, n);
        // A stem of one character only: a size of a composed glyph is none.
        CTeXGlyph const* const pTeX = FindTeXGlyph(stem);
        bool const bPair = pTeX && pTeX->m_nUnits[0] >= 0xD800 && pTeX->m_nUnits[0] <= 0xDBFF;
        if (pTeX && pTeX->m_nUnits[0] != 0 && pTeX->m_nUnits[bPair ? 2 : 1] == 0) {
            for (uint16_t const v : pTeX->m_nUnits) {
                if (v == 0)
                    break;
                if (n + 1 > nCapacity)
                    return false;
                pUnits[n++] = v;
            }
            return true;
        }
    }
    return true;
}

} // namespace

int GetGlyphNameUnicodes(char const* szName, uint16_t* pUnits, int nCapacity, bool bDingbats) noexcept
{
    if (!szName || !pUnits || nCapacity <= 0)
        return 0;
    size_t nLength = 0;
    while (szName[nLength] && szName[nLength] != '.')
        ++nLength;
    int n = 0;
    size_t nStart = 0;
    for (size_t i = 0; i <= nLength; ++i) {
        if (i < nLength && szName[i] != '_')
            continue;
        if (!PutComponent(szName + nStart, i - nStart, bDingbats, pUnits, nCapacity, n))
            break;
        nStart = i + 1;
    }
    return n;
}

int GetCodeNamedGlyphUnicodes(char const* szFontName, char const* szName, uint16_t* pUnits, int nCapacity) noexcept
{
    if (!szFontName || !szName || !pUnits || nCapacity < 1)
        return 0;
    std::size_t const nFont = std::strlen(szFontName);
    if (nFont > 7 && szFontName[6] == '+')
        szFontName += 7;
    if (std::strcmp(szFontName, "manfnt") == 0) {
        // The dangerous bend, its left-hand form and its reversed video form.
        if (std::strcmp(szName, "char7f") != 0 && std::strcmp(szName, "char7e") != 0 &&
            std::strcmp(szName, "char00") != 0)
            return 0;
        pUnits[0] = 0x2621;
        return 1;
    }
    bool const bLine = std::strcmp(szFontName, "LINE10") == 0 || std::strcmp(szFontName, "LINEW10") == 0;
    bool const bCircle = std::strcmp(szFontName, "LCIRCLE10") == 0 || std::strcmp(szFontName, "LCIRCLEW10") == 0;
    if ((!bLine && !bCircle) || szName[0] != 'a' || szName[1] < '0' || szName[1] > '9' ||
        (szName[1] == '0' && szName[2] != 0))
        return 0;
    int nCode = 0;
    for (char const* p = szName + 1; *p; ++p) {
        if (*p < '0' || *p > '9' || nCode > 127)
            return 0;
        nCode = nCode * 10 + (*p - '0');
    }
    uint16_t u = 0;
    if (bLine && nCode < 128) {
        // Codes below 64 rise to the right, the others fall.
        u = nCode < 64 ? 0x2571 : 0x2572;
    } else if (bCircle && nCode < 40) {
        // Four quadrants of each size: lower left, upper left, upper right, lower right.
        static uint16_t const quadrant[4] = {0x25DF, 0x25DC, 0x25DD, 0x25DE};
        u = quadrant[nCode % 4];
    } else if (bCircle && nCode >= 96 && nCode <= 110) {
        u = 0x25CB;
    } else if (bCircle && nCode >= 112 && nCode <= 126) {
        u = 0x25CF;
    }
    if (u == 0)
        return 0;
    pUnits[0] = u;
    return 1;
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
