#include <rudadu/font/pdfencoding.h>

#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdffontprogram.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvobject.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

namespace PDF {

CUnicodeSubset const g_usb[92] = {
    {0x0040, 0x007A, 0}, {0x00A0, 0x00FF, 1}, {0x0100, 0x017F, 2}, {0x0180, 0x024F, 3}, {0x0250, 0x02AF, 4},
    {0x02B0, 0x02FF, 5}, {0x0300, 0x036F, 6}, {0x0370, 0x03FF, 7}, {0x0400, 0x052F, 9}, {0x0530, 0x058F, 10},
    {0x0590, 0x05FF, 11}, {0x0600, 0x06FF, 13}, {0x0700, 0x074F, 71}, {0x0780, 0x07BF, 72},
    {0x0900, 0x097F, 15}, {0x0980, 0x09FF, 16}, {0x0A00, 0x0A7F, 17}, {0x0A80, 0x0AFF, 18},
    {0x0B00, 0x0B7F, 19}, {0x0B80, 0x0BFF, 20}, {0x0C00, 0x0C7F, 21}, {0x0C80, 0x0CFF, 22},
    {0x0D00, 0x0D7F, 23}, {0x0D80, 0x0DFF, 73}, {0x0E00, 0x0E7F, 24}, {0x0E80, 0x0EFF, 25},
    {0x0F00, 0x0FFF, 70}, {0x1000, 0x109F, 74}, {0x10A0, 0x10FF, 26}, {0x1100, 0x11FF, 28},
    {0x1200, 0x12BF, 75}, {0x13A0, 0x13FF, 76}, {0x1400, 0x167F, 77}, {0x1680, 0x169F, 78},
    {0x16A0, 0x16FF, 79}, {0x1700, 0x177F, 84}, {0x1780, 0x17FF, 80}, {0x1800, 0x18AF, 81},
    {0x19E0, 0x19FF, 80}, {0x1E00, 0x1EFF, 29}, {0x1F00, 0x1FFF, 30}, {0x2000, 0x206F, 31},
    {0x2070, 0x209F, 32}, {0x20A0, 0x20CF, 33}, {0x20D0, 0x20FF, 34}, {0x2100, 0x214F, 35},
    {0x2150, 0x218F, 36}, {0x2190, 0x21FF, 37}, {0x2200, 0x22FF, 38}, {0x2300, 0x23FF, 39},
    {0x2400, 0x243F, 40}, {0x2440, 0x245F, 41}, {0x2460, 0x24FF, 42}, {0x2500, 0x257F, 43},
    {0x2580, 0x259F, 44}, {0x25A0, 0x25FF, 45}, {0x2600, 0x26FF, 46}, {0x2700, 0x27BF, 47},
    {0x27C0, 0x27CF, 38}, {0x27F0, 0x27FF, 37}, {0x2800, 0x28FF, 82}, {0x2900, 0x29FF, 37},
    {0x2980, 0x29FF, 38}, {0x2A00, 0x2AFF, 38}, {0x2E80, 0x2EFF, 59}, {0x2F00, 0x2FDF, 59},
    {0x2FF0, 0x2FFF, 59}, {0x3000, 0x303F, 48}, {0x3040, 0x309F, 49}, {0x30A0, 0x30FF, 50},
    {0x3100, 0x312F, 51}, {0x3130, 0x318F, 52}, {0x3190, 0x319F, 59}, {0x31A0, 0x31BF, 51},
    {0x31F0, 0x31FF, 50}, {0x3200, 0x32FF, 54}, {0x3300, 0x33FF, 55}, {0x3400, 0x4DBF, 59},
    {0x4E00, 0x9FFF, 59}, {0xA000, 0xA4CF, 83}, {0xAC00, 0xD7A3, 56}, {0xD800, 0xDFFF, 57},
    {0xE000, 0xF8FF, 60}, {0xF900, 0xFAFF, 61}, {0xFB00, 0xFB4F, 62}, {0xFB50, 0xFDFF, 63},
    {0xFE20, 0xFE2F, 64}, {0xFE30, 0xFE4F, 65}, {0xFE50, 0xFE6F, 66}, {0xFE70, 0xFEFE, 67},
    {0xFF00, 0xFFEF, 68}, {0xFFF0, 0xFFFF, 69},
};

namespace {

char const* const kEmpty = g_szGlyph[0];
char const* const kNotdef = g_szGlyph[1];

bool IsEmptyOrNotdef(char const* sz) noexcept
{
    return !sz || !*sz || std::strcmp(sz, ".notdef") == 0;
}

bool ByName(CSimpleEncoding::CNameEntry const& a, CSimpleEncoding::CNameEntry const& b) noexcept
{
    int const c = std::strcmp(a.m_szName, b.m_szName);
    return c != 0 ? c < 0 : a.m_nCode < b.m_nCode;
}

bool ByUnicode(CSimpleEncoding::CUnicodeEntry const& a, CSimpleEncoding::CUnicodeEntry const& b) noexcept
{
    return a.m_nUnicode != b.m_nUnicode ? a.m_nUnicode < b.m_nUnicode : a.m_nCode < b.m_nCode;
}

void SetSubsetBits(uint16_t nUnicode, unsigned int* pBits) noexcept
{
    for (CUnicodeSubset const& row : g_usb) {
        if (nUnicode >= row.m_nFirst && nUnicode <= row.m_nLast)
            pBits[row.m_nBit >> 5] |= 1u << (row.m_nBit & 31);
    }
}

// The entries of the changed codes, then those of the unchanged codes whose key no
// changed code has; the count.
template <class TEntry, class FMake, class FLess>
int ChangedFirst(TEntry (&entries)[256], bool const (&bChanged)[256], FMake make, FLess less)
{
    int n = 0;
    for (int i = 0; i < 256; ++i) {
        if (bChanged[i])
            entries[n++] = make(i);
    }
    std::sort(entries, entries + n, less);
    int const nChanged = n;
    for (int i = 0; i < 256; ++i) {
        if (bChanged[i])
            continue;
        TEntry const e = make(i);
        if (!std::binary_search(entries, entries + nChanged, e, less))
            entries[n++] = e;
    }
    return n;
}

// The record index of a font's standard font by its base-font name, -1 when none.
int StandardFontOf(CFont* pFont)
{
    return pFont ? FindStandardFont(SkipSubsetTag(pFont->GetBaseFont())) : -1;
}

// What identifies a dictionary on the way into nested BaseEncoding entries.
RUV::IObject const* Identity(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get()) ? static_cast<RUV::IObject const*>(p.get()) : nullptr;
}

CFontProgram* FontProgramOf(CFont* pFont)
{
    CFontDescriptor* pDescriptor = pFont ? pFont->GetFontDescriptor() : nullptr;
    return pDescriptor ? pDescriptor->GetFontProgram(pFont) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------
// IToUnicode

IToUnicode::~IToUnicode() = default;

int IToUnicode::Encode(unsigned short nUnicode) const
{
    int nCode = EncodeEx(nUnicode);
    if (nCode != -1)
        return nCode;
    if (nUnicode == 0x00A0)
        nCode = EncodeEx(0x0020);
    else if (nUnicode == 0x00AD)
        nCode = EncodeEx(0x002D);
    if (nCode != -1)
        return nCode;
    if (nUnicode >= 0x0020 && nUnicode <= 0x00FF)
        return EncodeEx(static_cast<unsigned short>(nUnicode + 0xF000));
    return -1;
}

unsigned int IToUnicode::GetUnicode32(unsigned short nCode) const
{
    unsigned short units[3] = {};
    unsigned long const n = GetUnicodes(nCode, units, 3);
    if (n == 1)
        return units[0];
    if (n == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
        return 0x10000 + ((units[0] - 0xD800u) << 10) + (units[1] - 0xDC00u);
    return 0;
}

void SetUSB(unsigned short nFirst, unsigned short nLast, unsigned int* pBits)
{
    for (CUnicodeSubset const& row : g_usb) {
        if ((nFirst >= row.m_nFirst && nFirst <= row.m_nLast) || (nLast >= row.m_nFirst && nLast <= row.m_nLast))
            pBits[row.m_nBit >> 5] |= 1u << (row.m_nBit & 31);
    }
}

// ---------------------------------------------------------------------------------------
// Factories

CWinAnsiEncoding const CEncoding::m_winansi;
CMacRomanEncoding const CEncoding::m_macroman;
CPDFDocEncoding const CEncoding::m_pdfdoc;

CEncoding* CEncoding::CreateCMapEncoding(char const* szName)
{
    return new CStandardCMapEncoding(szName);
}

CEncoding* CEncoding::CreateEmbeddedCMapEncoding(CObjectPtr const& pStream)
{
    return new CEmbeddedCMapEncoding(pStream);
}

namespace {

// A named encoding copied from one built once for the process: building sorts its names.
template <class T>
CEncoding* Copy()
{
    static T const prototype;
    return new T(prototype, CSimpleEncoding::eClone);
}

} // namespace

CEncoding* CEncoding::Create(char const* szName, bool bCMap)
{
    if (bCMap)
        return CreateCMapEncoding(szName);
    if (szName) {
        if (std::strcmp(szName, "MacRomanEncoding") == 0)
            return new CMacRomanEncoding(m_macroman, CSimpleEncoding::eClone);
        if (std::strcmp(szName, "WinAnsiEncoding") == 0)
            return new CWinAnsiEncoding(m_winansi, CSimpleEncoding::eClone);
        if (std::strcmp(szName, "MacExpertEncoding") == 0)
            return Copy<CMacExpertEncoding>();
        if (std::strcmp(szName, "SymbolEncoding") == 0)
            return Copy<CSymbolEncoding>();
        if (std::strcmp(szName, "ZapfDingbatsEncoding") == 0)
            return Copy<CZapfDingbatsEncoding>();
        if (std::strcmp(szName, "PDFDocEncoding") == 0)
            return new CPDFDocEncoding(m_pdfdoc, CSimpleEncoding::eClone);
    }
    return Copy<CStandardEncoding>();
}

CEncoding* CEncoding::Create(CFont* pFont)
{
    if (!pFont)
        return new CStandardEncoding();
    int const nStandard = StandardFontOf(pFont);
    if (pFont->GetType() == CFont::eTrueType) {
        if (pFont->IsSymbolic())
            return new CIntrinsicEncoding(pFont);
    } else if (CFontProgram* pProgram = FontProgramOf(pFont); pProgram && pProgram->OnGetEncoding()) {
        return new CIntrinsicEncoding(pFont);
    }
    if (nStandard >= 0)
        return Create(g_StandardFont[nStandard].m_szEncoding, false);
    return new CStandardEncoding();
}

CEncoding* CEncoding::Create(CObjectPtr const& pEntry, CFont* pFont, bool bCMap)
{
    if (!pEntry)
        return nullptr;
    if (char const* szName = pEntry->GetName())
        return Create(szName, bCMap);
    if (pEntry->IsDictionary() || pEntry->IsStream()) {
        if (bCMap)
            return CreateEmbeddedCMapEncoding(pEntry);
        return new CDifferenceEncoding(pEntry, pFont);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// CSimpleEncoding

CSimpleEncoding::CSimpleEncoding(bool bOwnsNames) noexcept : m_bOwnsNames(bOwnsNames)
{
    for (int i = 0; i < 256; ++i) {
        m_szNames[i] = kEmpty;
        m_nUnicodes[i] = 0;
    }
}

CSimpleEncoding::CSimpleEncoding(CSimpleEncoding const& other, TClone) noexcept : m_bOwnsNames(false)
{
    // The copy takes the sorted indexes.
    other.EnsureIndexes();
    m_nNames = other.m_nNames;
    m_nUnicodeEntries = other.m_nUnicodeEntries;
    // Only encodings that point at the glyph list's names are copied.
    std::memcpy(m_szNames, other.m_szNames, sizeof m_szNames);
    std::memcpy(m_nUnicodes, other.m_nUnicodes, sizeof m_nUnicodes);
    std::memcpy(m_names, other.m_names, sizeof m_names);
    std::memcpy(m_unicodes, other.m_unicodes, sizeof m_unicodes);
}

CSimpleEncoding::~CSimpleEncoding()
{
    for (void* p = m_pNameBlocks; p;) {
        void* const pNext = *static_cast<void**>(p);
        std::free(p);
        p = pNext;
    }
}

namespace {

// A block of name copies: the next block, the bytes used, then the names.
struct CNameBlock {
    void* m_pNext;
    std::size_t m_nUsed;
    std::size_t m_nSize;
};
constexpr std::size_t kNameBlock = 4096;

} // namespace

char const* CSimpleEncoding::StoreName(char const* szName)
{
    std::size_t const n = std::strlen(szName) + 1;
    auto* pBlock = static_cast<CNameBlock*>(m_pNameBlocks);
    if (!pBlock || pBlock->m_nSize - pBlock->m_nUsed < n) {
        std::size_t const nSize = std::max(kNameBlock, n + sizeof(CNameBlock));
        auto* pNew = static_cast<CNameBlock*>(std::malloc(nSize));
        if (!pNew)
            RUV::ThrowMemoryAllocateError();
        pNew->m_pNext = m_pNameBlocks;
        pNew->m_nUsed = sizeof(CNameBlock);
        pNew->m_nSize = nSize;
        m_pNameBlocks = pNew;
        pBlock = pNew;
    }
    char* p = reinterpret_cast<char*>(pBlock) + pBlock->m_nUsed;
    std::memcpy(p, szName, n);
    pBlock->m_nUsed += n;
    return p;
}

void CSimpleEncoding::SetName(int nCode, char const* szName)
{
    if (!m_bOwnsNames) {
        m_szNames[nCode] = szName;
        return;
    }
    m_szNames[nCode] = szName && *szName ? StoreName(szName) : kEmpty;
}

void CSimpleEncoding::SetGlyph(int nCode, char const* szGlyph, uint16_t nUnicode)
{
    SetName(nCode, szGlyph);
    m_nUnicodes[nCode] = nUnicode;
}

void CSimpleEncoding::FillFromTable(uint16_t const* pTable) noexcept
{
    for (int i = 0; i < 256; ++i) {
        m_szNames[i] = g_szGlyph[pTable[i]];
        m_nUnicodes[i] = g_iUnicode[pTable[i]];
    }
}

void CSimpleEncoding::CompactNames(CNameEntry* pEntries, int nCount) const
{
    std::sort(pEntries, pEntries + nCount, ByName);
    m_nNames = 0;
    for (int i = 0; i < nCount; ++i) {
        CNameEntry e = pEntries[i];
        if (!*e.m_szName || (m_nNames > 0 && std::strcmp(m_names[m_nNames - 1].m_szName, e.m_szName) == 0))
            continue;
        if (std::strcmp(e.m_szName, ".notdef") == 0)
            e.m_nCode = 0;
        m_names[m_nNames++] = e;
    }
}

void CSimpleEncoding::CompactUnicodes(CUnicodeEntry* pEntries, int nCount) const
{
    std::sort(pEntries, pEntries + nCount, ByUnicode);
    m_nUnicodeEntries = 0;
    for (int i = 0; i < nCount; ++i) {
        if (m_nUnicodeEntries > 0 && m_unicodes[m_nUnicodeEntries - 1].m_nUnicode == pEntries[i].m_nUnicode)
            continue;
        m_unicodes[m_nUnicodeEntries++] = pEntries[i];
    }
}

void CSimpleEncoding::Invert()
{
    CNameEntry names[256];
    CUnicodeEntry unicodes[256];
    for (int i = 0; i < 256; ++i) {
        names[i] = CNameEntry{static_cast<unsigned char>(i), m_szNames[i]};
        unicodes[i] = CUnicodeEntry{static_cast<unsigned char>(i), m_nUnicodes[i]};
    }
    CompactNames(names, 256);
    CompactUnicodes(unicodes, 256);
}

void CSimpleEncoding::InvertLater() noexcept
{
    for (int i = 0; i < 256; ++i) {
        m_names[i] = CNameEntry{static_cast<unsigned char>(i), m_szNames[i]};
        m_unicodes[i] = CUnicodeEntry{static_cast<unsigned char>(i), m_nUnicodes[i]};
    }
    m_nNames = 256;
    m_nUnicodeEntries = 256;
    m_bSortLater = true;
}

void CSimpleEncoding::SortIndexes() const
{
    // What Invert and the AddUnicodePair calls after it would have built: the 256 pairs
    // of each index sorted and compacted in place (each entry is read before its slot is
    // written), then the added pairs.
    CUnicodeEntry added[std::size(m_unicodes) - 256];
    int const nAdded = m_nUnicodeEntries - 256;
    std::copy(m_unicodes + 256, m_unicodes + m_nUnicodeEntries, added);
    CompactNames(m_names, 256);
    CompactUnicodes(m_unicodes, 256);
    std::copy(added, added + nAdded, m_unicodes + m_nUnicodeEntries);
    m_nUnicodeEntries += nAdded;
    if (nAdded > 0)
        std::sort(m_unicodes, m_unicodes + m_nUnicodeEntries, ByUnicode);
}

void CSimpleEncoding::EnsureIndexes() const
{
    if (m_bSortLater)
        std::call_once(m_sorted, [this] { SortIndexes(); });
}

void CSimpleEncoding::AddUnicodePair(unsigned char nCode, uint16_t nUnicode)
{
    if (m_nUnicodeEntries >= static_cast<int>(std::size(m_unicodes)))
        return;
    m_unicodes[m_nUnicodeEntries++] = CUnicodeEntry{nCode, nUnicode};
    if (!m_bSortLater)
        std::sort(m_unicodes, m_unicodes + m_nUnicodeEntries, ByUnicode);
}

bool CSimpleEncoding::HasUnicodes() const
{
    return true;
}

unsigned long CSimpleEncoding::GetUnicodes(unsigned short nCode, unsigned short* pBuffer, unsigned long nCapacity) const
{
    uint16_t const u = m_nUnicodes[nCode & 0xFF];
    if (u == 0)
        return 0;
    if (nCapacity > 0 && pBuffer)
        pBuffer[0] = u;
    return 1;
}

bool CSimpleEncoding::GetCIDToUnicodeMap(wchar_t* pMap, int nCount) const
{
    for (int i = 0; pMap && i < std::min(nCount, 256); ++i)
        pMap[i] = static_cast<wchar_t>(m_nUnicodes[i]);
    return true;
}

void CSimpleEncoding::GetUnicodeSubsets(unsigned int* pBits) const
{
    if (!pBits)
        return;
    std::fill(pBits, pBits + 4, 0u);
    for (uint16_t u : m_nUnicodes) {
        if (u != 0)
            SetSubsetBits(u, pBits);
    }
}

int CSimpleEncoding::EncodeEx(unsigned short nUnicode) const
{
    EnsureIndexes();
    CUnicodeEntry const key{0, nUnicode};
    CUnicodeEntry const* pBegin = m_unicodes;
    CUnicodeEntry const* pEnd = pBegin + m_nUnicodeEntries;
    CUnicodeEntry const* p = std::lower_bound(pBegin, pEnd, key, [](CUnicodeEntry const& a, CUnicodeEntry const& b) {
        return a.m_nUnicode < b.m_nUnicode;
    });
    return p != pEnd && p->m_nUnicode == nUnicode ? p->m_nCode : -1;
}

int CSimpleEncoding::GetCharCode(unsigned short nCID, unsigned char* pCode) const
{
    if (pCode)
        pCode[0] = static_cast<unsigned char>(nCID);
    return 1;
}

int CSimpleEncoding::Encode(char const* szGlyph) const
{
    if (!szGlyph)
        return 0;
    EnsureIndexes();
    CNameEntry const* pBegin = m_names;
    CNameEntry const* pEnd = pBegin + m_nNames;
    CNameEntry const* p = std::lower_bound(pBegin, pEnd, szGlyph, [](CNameEntry const& a, char const* sz) {
        return std::strcmp(a.m_szName, sz) < 0;
    });
    return p != pEnd && std::strcmp(p->m_szName, szGlyph) == 0 ? p->m_nCode : -1;
}

// ---------------------------------------------------------------------------------------
// The named encodings

CStandardEncoding::CStandardEncoding() : CSimpleEncoding(false)
{
    FillFromTable(g_iStandardEncoding);
    InvertLater();
}

CMacRomanEncoding::CMacRomanEncoding() : CSimpleEncoding(false)
{
    FillFromTable(g_iMacRomanEncoding);
    // 0xCA decodes as the space but stands for the no-break space; the space itself
    // encodes to 0x20.
    SetGlyph(0xCA, kNotdef, 0);
    InvertLater();
    SetGlyph(0xCA, g_szGlyph[FindGlyph("space")], 0x00A0);
    AddUnicodePair(0xCA, 0x00A0);
}

CWinAnsiEncoding::CWinAnsiEncoding() : CSimpleEncoding(false)
{
    FillFromTable(g_iWinAnsiEncoding);
    char const* const szBullet = g_szGlyph[FindGlyph("bullet")];
    // Every unused code shows a bullet, but only 0x95 is the bullet's code; 0xA0 and 0xAD
    // decode as the space and the hyphen while those encode to 0x20 and 0x2D.
    for (int c = 32; c < 256; ++c) {
        if (m_szNames[c] == szBullet)
            SetGlyph(c, kNotdef, 0);
    }
    SetGlyph(0x95, szBullet, 0x2022);
    SetGlyph(0xAD, kNotdef, 0);
    SetGlyph(0xA0, kNotdef, 0);
    InvertLater();
    for (int c = 32; c < 256; ++c) {
        if (IsEmptyOrNotdef(m_szNames[c]))
            SetGlyph(c, szBullet, 0x2022);
    }
    SetGlyph(0xAD, g_szGlyph[FindGlyph("hyphen")], 0x00AD);
    SetGlyph(0xA0, g_szGlyph[FindGlyph("space")], 0x00A0);
    AddUnicodePair(0xAD, 0x00AD);
    AddUnicodePair(0xA0, 0x00A0);
}

CMacExpertEncoding::CMacExpertEncoding() : CSimpleEncoding(false)
{
    FillFromTable(g_iMacExpertEncoding);
    InvertLater();
}

CPDFDocEncoding::CPDFDocEncoding() : CSimpleEncoding(false)
{
    FillFromTable(g_iPDFDocEncoding);
    InvertLater();
}

CSymbolEncoding::CSymbolEncoding() : CSimpleEncoding(false)
{
    FillFromTable(g_iSymbolEncoding);
    InvertLater();
}

CZapfDingbatsEncoding::CZapfDingbatsEncoding() : CSimpleEncoding(false)
{
    FillFromTable(g_iZapfDingbatsEncoding);
    InvertLater();
}

// ---------------------------------------------------------------------------------------
// CIntrinsicEncoding

CIntrinsicEncoding::CIntrinsicEncoding(CFont* pFont) : CSimpleEncoding(true)
{
    if (pFont && pFont->GetType() == CFont::eTrueType) {
        // A TrueType font has no glyph names of its own: a symbolic standard font's
        // built-in table stands in, else only code 0 is named.
        int const nStandard = StandardFontOf(pFont);
        char const* szEncoding = nStandard >= 0 ? g_StandardFont[nStandard].m_szEncoding : nullptr;
        uint16_t const* pTable = szEncoding == g_szSymbolEncoding         ? g_iSymbolEncoding
                                 : szEncoding == g_szZapfDingbatsEncoding ? g_iZapfDingbatsEncoding
                                                                          : nullptr;
        if (pTable) {
            for (int i = 0; i < 256; ++i)
                SetGlyph(i, g_szGlyph[pTable[i]], g_iUnicode[pTable[i]]);
        } else {
            SetName(0, ".notdef");
        }
    } else if (CFontProgram* pProgram = FontProgramOf(pFont)) {
        if (char const* const* pNames = pProgram->OnGetEncoding()) {
            for (int i = 0; i < 256; ++i) {
                char const* szName = pNames[i] ? pNames[i] : kEmpty;
                SetGlyph(i, szName, GetGlyphUnicode(szName));
            }
        }
    }
    Invert();
}

bool CIntrinsicEncoding::HasUnicodes() const
{
    return std::any_of(m_nUnicodes, m_nUnicodes + 256, [](uint16_t u) { return u != 0; });
}

// ---------------------------------------------------------------------------------------
// CDifferenceEncoding

// The BaseEncoding dictionaries being built, innermost first, to find cycles.
struct CDifferenceEncoding::CChain {
    RUV::IObject const* m_pEntry;
    RUV::IObject const* m_pValue;
    CChain const* m_pOuter;
    int m_nDepth;
};

CDifferenceEncoding::CDifferenceEncoding(CObjectPtr const& pDictionary, CFont* pFont) : CSimpleEncoding(true)
{
    Build(pDictionary, pFont, nullptr);
}

namespace {

// The named encodings a Differences base may be, built once for the process and shared:
// 20,000 fonts over WinAnsiEncoding hold one copy of it, not 20,000.
CEncoding const* SharedNamed(char const* szName)
{
    static char const* const s_names[] = {"MacRomanEncoding", "WinAnsiEncoding",     "MacExpertEncoding",
                                          "SymbolEncoding",   "ZapfDingbatsEncoding", "PDFDocEncoding"};
    static std::unique_ptr<CEncoding const> const s_encodings[] = {
        std::unique_ptr<CEncoding const>(CEncoding::Create(s_names[0], false)),
        std::unique_ptr<CEncoding const>(CEncoding::Create(s_names[1], false)),
        std::unique_ptr<CEncoding const>(CEncoding::Create(s_names[2], false)),
        std::unique_ptr<CEncoding const>(CEncoding::Create(s_names[3], false)),
        std::unique_ptr<CEncoding const>(CEncoding::Create(s_names[4], false)),
        std::unique_ptr<CEncoding const>(CEncoding::Create(s_names[5], false)),
        std::unique_ptr<CEncoding const>(CEncoding::Create(nullptr, false))};
    for (size_t i = 0; szName && i < std::size(s_names); ++i)
        if (std::strcmp(szName, s_names[i]) == 0)
            return s_encodings[i].get();
    return s_encodings[std::size(s_names)].get();
}

} // namespace

CDifferenceEncoding::CDifferenceEncoding(CObjectPtr const& pDictionary, CFont* pFont, CChain const* pChain)
    : CSimpleEncoding(true)
{
    Build(pDictionary, pFont, pChain);
}

CDifferenceEncoding::CDifferenceEncoding(char const* szBase) : CSimpleEncoding(true)
{
    if (szBase)
        m_pBase = SharedNamed(szBase);
    for (char const*& sz : m_szNames)
        sz = nullptr; // not named yet: Finish takes the base's name
}

CDifferenceEncoding::~CDifferenceEncoding()
{
    for (char const*& sz : m_szNames) {
        if (!sz)
            sz = kEmpty;
    }
    if (m_bOwnedBase)
        delete m_pBase;
}

void CDifferenceEncoding::AddCode(unsigned char nCode, char const* szGlyph)
{
    if (!m_szNames[nCode])
        m_szNames[nCode] = kEmpty;
    SetName(nCode, szGlyph);
}

void CDifferenceEncoding::Finish()
{
    for (int i = 0; i < 256; ++i) {
        if (!m_szNames[i]) {
            m_szNames[i] = kEmpty;
            char const* szBase = m_pBase ? m_pBase->Decode(i) : nullptr;
            SetName(i, szBase ? szBase : kEmpty);
        }
        m_nUnicodes[i] = GetGlyphUnicode(m_szNames[i]);
    }
    Invert();
}

bool CDifferenceEncoding::HasUnicodes() const
{
    return std::any_of(m_nUnicodes, m_nUnicodes + 256, [](uint16_t u) { return u != 0; });
}

void CDifferenceEncoding::Build(CObjectPtr const& pDictionary, CFont* pFont, CChain const* pChain)
{
    // 1. The base: the font's default without a BaseEncoding entry; a name's encoding; a
    //    nested Differences dictionary, built without a font. A dictionary met again on
    //    the way in, or one nested too deep, gives StandardEncoding.
    CObjectPtr pBaseEntry = pDictionary ? pDictionary->GetEntry("BaseEncoding") : CObjectPtr();
    // The font's default: its program's own encoding is the font's, a standard font's
    // named one is shared (as CEncoding::Create for the font chooses them).
    auto const fontDefault = [this, pFont] {
        int const nStandard = pFont ? StandardFontOf(pFont) : -1;
        bool bOwn = false;
        if (pFont && pFont->GetType() == CFont::eTrueType)
            bOwn = pFont->IsSymbolic();
        else if (CFontProgram* pProgram = pFont ? FontProgramOf(pFont) : nullptr; pProgram && pProgram->OnGetEncoding())
            bOwn = true;
        if (bOwn) {
            m_pBase = new CIntrinsicEncoding(pFont);
            m_bOwnedBase = true;
        } else {
            m_pBase = SharedNamed(nStandard >= 0 ? g_StandardFont[nStandard].m_szEncoding : nullptr);
        }
    };
    if (!pBaseEntry) {
        fontDefault();
    } else if (char const* szName = pBaseEntry->GetName()) {
        m_pBase = SharedNamed(szName);
    } else if (pBaseEntry->IsDictionary()) {
        CChain const self{Identity(pDictionary), Identity(pDictionary->GetValueObject()), pChain,
                          pChain ? pChain->m_nDepth + 1 : 0};
        RUV::IObject const* pEntryId = Identity(pBaseEntry);
        RUV::IObject const* pValueId = Identity(pBaseEntry->GetValueObject());
        bool bCycle = false;
        for (CChain const* p = &self; p && !bCycle; p = p->m_pOuter) {
            for (RUV::IObject const* pId : {p->m_pEntry, p->m_pValue})
                bCycle = bCycle || (pId && (pId == pEntryId || pId == pValueId));
        }
        if (bCycle || self.m_nDepth >= kMaxBaseDepth) {
            RUV_LOG_ERROR("{} BaseEncoding dictionaries: StandardEncoding is used.",
                          bCycle ? "Cyclic" : "Too deeply nested");
            m_pBase = SharedNamed(nullptr);
        } else {
            m_pBase = new CDifferenceEncoding(pBaseEntry, nullptr, &self);
            m_bOwnedBase = true;
        }
    } else {
        // Neither a name nor a dictionary: the font's default encoding.
        fontDefault();
    }

    // 2. The base's names and values.
    char const* const* pBaseNames = m_pBase ? m_pBase->GetEncoding() : nullptr;
    for (int i = 0; i < 256; ++i) {
        unsigned short units[2] = {};
        uint16_t const u = m_pBase && m_pBase->GetUnicodes(static_cast<unsigned short>(i), units, 2) == 1 ? units[0] : 0;
        SetGlyph(i, pBaseNames && pBaseNames[i] ? pBaseNames[i] : kEmpty, u);
    }

    // 3. The symbolic state is known before the names are judged.
    if (pFont)
        pFont->IsSymbolic();

    // 4. The Differences array: integers set the position, names fill it.
    bool bChanged[256] = {};
    CObjectPtr pDifferences = pDictionary ? pDictionary->GetEntry("Differences") : CObjectPtr();
    int64_t nPosition = 0;
    for (int i = 0, n = pDifferences->IsArray() ? pDifferences->GetSize() : 0; i < n; ++i) {
        CObjectPtr pElement = pDifferences->GetAt(i);
        if (pElement->IsInteger()) {
            nPosition = pElement->GetIntegerValue();
        } else if (char const* szName = pElement->GetName()) {
            if (nPosition >= 0 && nPosition <= 255) {
                SetName(static_cast<int>(nPosition), szName);
                bChanged[nPosition] = true;
            }
            ++nPosition;
        }
    }

    // 5. The values of the changed names; "" and .notdef keep the base's.
    for (int i = 0; i < 256; ++i) {
        if (!bChanged[i] || IsEmptyOrNotdef(m_szNames[i]))
            continue;
        int const nGlyph = FindGlyph(m_szNames[i]);
        m_nUnicodes[i] = nGlyph < 0 ? 0 : g_iUnicode[nGlyph];
        if (nGlyph < 0)
            m_bUnknownName = true;
    }

    // 6. A name outside the glyph list means the names are the program's own: their
    //    values are dropped for fonts whose glyph names a program defines.
    if (m_bUnknownName && pFont) {
        int const nType = pFont->GetType();
        bool const bClear = nType == CFont::eType3 || (nType == CFont::eTrueType && pFont->IsSymbolic()) ||
                            (nType != CFont::eTrueType && FontProgramOf(pFont));
        if (bClear) {
            for (int i = 0; i < 256; ++i) {
                if (bChanged[i])
                    m_nUnicodes[i] = 0;
            }
        }
    }

    // 7. The name index: a name the array places encodes to that code, even when the
    //    base also has it elsewhere. 8. The Unicode index likewise.
    CNameEntry names[256];
    int const nNames = ChangedFirst(names, bChanged, [this](int i) {
        return CNameEntry{static_cast<unsigned char>(i), m_szNames[i]};
    }, [](CNameEntry const& a, CNameEntry const& b) { return std::strcmp(a.m_szName, b.m_szName) < 0; });
    CompactNames(names, nNames);
    CUnicodeEntry unicodes[256];
    int const nUnicodes = ChangedFirst(unicodes, bChanged, [this](int i) {
        return CUnicodeEntry{static_cast<unsigned char>(i), m_nUnicodes[i]};
    }, [](CUnicodeEntry const& a, CUnicodeEntry const& b) { return a.m_nUnicode < b.m_nUnicode; });
    CompactUnicodes(unicodes, nUnicodes);
}

} // namespace PDF
