/*
 * Turns one-byte character codes into glyph names and Unicode values, and back, for the fonts of a
 * PDF. The Create functions choose an encoding from a name, a font or a PDF object; its
 * constructor fills two tables of 256 entries, then derives from them two sorted indexes that the
 * Encode functions search. Tables are counted by reference, and equal ones are merged through a
 * store that lives for the process and has one mutex. Writers go through Edit, which makes a
 * private copy when the tables are shared. Build the tables first, then the indexes, then record
 * the recipe, and share last.
 */
#include <rudadu/font/pdfencoding.h>

#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvobject.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

namespace PDF {

// Each row is a first unit, a last unit and a bit number. Rows may overlap: 0x2980 lies in both
// 0x2900-0x29FF and 0x2980-0x29FF, so a search has to go through the whole table and not stop at
// the first hit. The highest bit here is 84, so the words written have the indexes 0 to 2.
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

// The glyph list's own strings, not literals, because names are compared as pointers in many
// places here.
char const* const kEmpty = g_szGlyph[0];
char const* const kNotdef = g_szGlyph[1];

bool IsEmptyOrNotdef(char const* sz) noexcept
{
    return !sz || !*sz || std::strcmp(sz, ".notdef") == 0;
}

// The code breaks ties, so among entries of one name the lowest code sorts first; that is the one
// CompactNamesInto keeps. Neither name may be null.
bool ByName(CSimpleEncoding::CNameEntry const& a, CSimpleEncoding::CNameEntry const& b) noexcept
{
    int const c = std::strcmp(a.m_szName, b.m_szName);
    return c != 0 ? c < 0 : a.m_nCode < b.m_nCode;
}

bool ByUnicode(CSimpleEncoding::CUnicodeEntry const& a, CSimpleEncoding::CUnicodeEntry const& b) noexcept
{
    return a.m_nUnicode != b.m_nUnicode ? a.m_nUnicode < b.m_nUnicode : a.m_nCode < b.m_nCode;
}

// Adds bits and clears none. 0x0410 lies in the row 0x0400-0x052F with bit 9: 9 >> 5 is word 0 and
// the mask is 1 << 9, so pBits[0] gains 0x200.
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
    // less compares keys without codes, so equal keys of changed codes may come out in either
    // order here; CompactNames and CompactUnicodes sort again with the code as tie-break.
    std::sort(entries, entries + n, less);
    // Frozen before unchanged entries are appended: only this prefix is sorted, so only it may be
    // given to the binary search below.
    int const nChanged = n;
    for (int i = 0; i < 256; ++i) {
        if (bChanged[i])
            continue;
        TEntry const e = make(i);
        // If code 200 was changed to "A" and the base has "A" at 65, the entry for 65 is found in
        // the prefix and left out, so "A" will encode to 200. Each code adds at most one entry, so
        // n stays within 256.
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

} // namespace

// Tries three signs in turn: the encoding of the matching standard font, the word "Dingbats"
// anywhere in the base-font name, and the font dictionary's Encoding entry.
bool IsDingbatsFont(CFont* pFont)
{
    if (!pFont)
        return false;
    int const nStandard = StandardFontOf(pFont);
    // Compares pointers: the standard font records refer to the same string object as
    // g_szZapfDingbatsEncoding.
    if (nStandard >= 0 && g_StandardFont[nStandard].m_szEncoding == g_szZapfDingbatsEncoding)
        return true;
    if (unsigned short const* sz = SkipSubsetTag(pFont->GetBaseFont())) {
        static char const s_szWord[] = "Dingbats";
        for (; *sz; ++sz) {
            size_t k = 0;
            // A terminating 0 in sz differs from the next letter of the word, so the comparison
            // stops there and does not read past the end of the name.
            while (s_szWord[k] && sz[k] == static_cast<unsigned char>(s_szWord[k]))
                ++k;
            if (!s_szWord[k])
                return true;
        }
    }
    CObjectPtr const& pDictionary = *pFont;
    if (!RUV::IsObjectAddress(pDictionary.get()))
        return false;
    CObjectPtr pEncoding = pDictionary->GetEntry("Encoding");
    // Encoding may be the name itself or a dictionary holding it under BaseEncoding; after this
    // step pEncoding is the name in both cases.
    if (RUV::IsObjectAddress(pEncoding.get()) && pEncoding->IsDictionary())
        pEncoding = pEncoding->GetEntry("BaseEncoding");
    return RUV::IsObjectAddress(pEncoding.get()) && pEncoding->NameIs("ZapfDingbatsEncoding");
}

namespace {

// What identifies a dictionary on the way into nested BaseEncoding entries.
RUV::IObject const* Identity(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get()) ? static_cast<RUV::IObject const*>(p.get()) : nullptr;
}

// The names of the built-in encoding of a font's program, null when it has none: a Type 1
// program not read yet answers from the clear text of its file, which is far cheaper than
// reading the program.
char const* const* BuiltInNamesOf(CFont* pFont)
{
    CFontDescriptor* pDescriptor = pFont ? pFont->GetFontDescriptor() : nullptr;
    if (!pDescriptor)
        return nullptr;
    // The clear text is tried only while the file is unread; when it gives no encoding, control
    // falls through to reading the program.
    if (CFontFile* pFile = pDescriptor->GetFontFile(pFont); pFile && !pFile->IsLoaded())
        if (char const* const* pNames = pFile->GetClearTextEncoding())
            return pNames;
    CFontProgram* pProgram = pDescriptor->GetFontProgram(pFont);
    return pProgram ? pProgram->OnGetEncoding() : nullptr;
}

// Whether a font has a program of its own; a Type 1 file whose clear text gives its
// encoding counts without being read.
bool HasProgram(CFont* pFont)
{
    CFontDescriptor* pDescriptor = pFont ? pFont->GetFontDescriptor() : nullptr;
    if (!pDescriptor)
        return false;
    if (CFontFile* pFile = pDescriptor->GetFontFile(pFont); pFile && !pFile->IsLoaded() && pFile->GetClearTextEncoding())
        return true;
    return pDescriptor->GetFontProgram(pFont) != nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------
// IToUnicode

IToUnicode::~IToUnicode() = default;

bool CEncoding::NameIs(char const* szName) const
{
    if (!szName)
        return false;
    char const* szMine = GetName();
    return szMine && std::strcmp(szMine, szName) == 0;
}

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

// Gives one code point, or 0 when the code has no value or stands for several characters.
unsigned int IToUnicode::GetUnicode32(unsigned short nCode) const
{
    // Room for three units, one more than a surrogate pair needs, so a longer sequence is not
    // mistaken for a pair.
    unsigned short units[3] = {};
    unsigned long const n = GetUnicodes(nCode, units, 3);
    if (n == 1)
        return units[0];
    // For 0xD83D 0xDE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (n == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
        return 0x10000 + ((units[0] - 0xD800u) << 10) + (units[1] - 0xDC00u);
    return 0;
}

// Bits are added to those already set, so results of several ranges can be gathered in one buffer;
// the caller clears it beforehand.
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
// Create clones these objects, so the encodings it returns share their tables until one of them is
// edited.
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

// A named encoding copied from one built once for the process (on the first copy, which
// sorts its indexes).
template <class T>
CEncoding* Copy()
{
    static T const prototype;
    return new T(prototype, CSimpleEncoding::eClone);
}

} // namespace

// With bCMap the name goes to the CMap loader whatever it is. Otherwise an unknown name, a null
// one and "StandardEncoding" itself all reach the last line and give StandardEncoding. The caller
// owns the result.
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
    // StandardEncoding by name: a copy holding the process's tables.
    if (!pFont)
        return Create(nullptr, false);
    // A symbolic TrueType font, or a font of another type with built-in names, gets its own
    // encoding. All others use the standard font's named encoding, or StandardEncoding when the
    // font is not a standard one. The fontDefault step in Build follows the same order; keep the
    // two in step.
    int const nStandard = StandardFontOf(pFont);
    if (pFont->GetType() == CFont::eTrueType) {
        if (pFont->IsSymbolic())
            return new CIntrinsicEncoding(pFont);
    } else if (BuiltInNamesOf(pFont)) {
        return new CIntrinsicEncoding(pFont);
    }
    if (nStandard >= 0)
        return Create(g_StandardFont[nStandard].m_szEncoding, false);
    return Create(nullptr, false);
}

// Null comes back for a null entry and for one that is neither a name, a dictionary nor a stream,
// so callers have to be ready for it.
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

namespace {

// The interned copies of glyph names outside the glyph list, each counted by the tables
// that hold it; and the shared tables, by a hash of their names and values. Both live
// for the process (encodings may be destroyed after static objects are).
struct CEncodingStore {
    // Guards both containers and the reference counts of tables in use. It is not recursive:
    // functions ending in Locked expect it to be held, and nothing that takes it itself, such as
    // EnsureIndexes, may be called under it.
    std::mutex m_mutex;
    // A map keeps its nodes in place, so the c_str() pointers handed out stay good while other
    // names come and go. The transparent comparison allows a search by string_view without
    // building a string.
    std::map<std::string, uint32_t, std::less<>> m_names;
    // The values are CTables pointers. A multimap is needed since different tables may have the
    // same hash; lookups compare the contents as well.
    std::unordered_multimap<uint64_t, void*> m_tables;
};

CEncodingStore& Store()
{
    static CEncodingStore* const s_pStore = new CEncodingStore();
    return *s_pStore;
}

// Under the store's lock.
char const* InternLocked(CEncodingStore& store, char const* szName)
{
    auto it = store.m_names.find(std::string_view(szName));
    if (it == store.m_names.end())
        it = store.m_names.emplace(szName, 0).first;
    ++it->second;
    return it->first.c_str();
}

// At zero the text itself goes, so szName may then dangle; the caller must already hold another
// count or stop using the pointer.
void ReleaseNameLocked(CEncodingStore& store, char const* szName)
{
    auto it = store.m_names.find(std::string_view(szName));
    if (it != store.m_names.end() && --it->second == 0)
        store.m_names.erase(it);
}

bool IsSet(uint64_t const (&bits)[4], int i) noexcept
{
    // Code 200 is bit 8 of word 3: 200 >> 6 = 3 and 200 & 63 = 8.
    return (bits[i >> 6] >> (i & 63)) & 1u;
}

void SetBit(uint64_t (&bits)[4], int i, bool b) noexcept
{
    uint64_t const m = uint64_t{1} << (i & 63);
    bits[i >> 6] = b ? bits[i >> 6] | m : bits[i >> 6] & ~m;
}

// Names are compared as pointers: glyph-list and interned names are one object per text.
uint64_t HashTables(char const* const* pNames, uint16_t const* pUnicodes) noexcept
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (int i = 0; i < 256; ++i) {
        mix(reinterpret_cast<uintptr_t>(pNames[i]));
        mix(pUnicodes[i]);
    }
    return h;
}

} // namespace

CSimpleEncoding::CSimpleEncoding(bool bOwnsNames) : m_bOwnsNames(bOwnsNames), m_pTables(new CTables())
{
    // Unused codes hold the empty string rather than null, because the sorting and searching pass
    // names to strcmp.
    for (int i = 0; i < 256; ++i) {
        m_pTables->m_szNames[i] = kEmpty;
        m_pTables->m_nUnicodes[i] = 0;
    }
    m_pTables->m_nRefs = 1;
}

// A clone takes the other encoding's tables and adds a reference; no name is copied. It does not
// own names, so a later SetName on it stores the given pointer as it is.
CSimpleEncoding::CSimpleEncoding(CSimpleEncoding const& other, TClone) noexcept
    : m_bOwnsNames(false), m_pTables(other.m_pTables)
{
    // Has to come before the lock: SortIndexes takes the same mutex, and locking it twice in one
    // thread would hang. Sorting works in place, so the m_pTables pointer copied above stays
    // right.
    other.EnsureIndexes();
    std::lock_guard<std::mutex> const lock(Store().m_mutex);
    ++m_pTables->m_nRefs;
}

// Everything the operations read.
bool CSimpleEncoding::Equal(CTables const& a, CTables const& b) noexcept
{
    // The entry counts are compared here so that the loops below can run over both indexes with
    // one bound.
    if (std::memcmp(a.m_szNames, b.m_szNames, sizeof a.m_szNames) != 0 ||
        std::memcmp(a.m_nUnicodes, b.m_nUnicodes, sizeof a.m_nUnicodes) != 0 || a.m_nNames != b.m_nNames ||
        a.m_nUnicodeEntries != b.m_nUnicodeEntries ||
        std::memcmp(a.m_nInterned, b.m_nInterned, sizeof a.m_nInterned) != 0)
        return false;
    // The index entries are compared by field, not with memcmp, because their structs have padding
    // bytes whose contents are not defined.
    for (int i = 0; i < a.m_nNames; ++i) {
        if (a.m_names[i].m_nCode != b.m_names[i].m_nCode || a.m_names[i].m_szName != b.m_names[i].m_szName)
            return false;
    }
    for (int i = 0; i < a.m_nUnicodeEntries; ++i) {
        if (a.m_unicodes[i].m_nCode != b.m_unicodes[i].m_nCode ||
            a.m_unicodes[i].m_nUnicode != b.m_unicodes[i].m_nUnicode)
            return false;
    }
    return true;
}

// Drops one reference and, with the last one, unregisters the tables, gives back their interned
// names and deletes them. The store's mutex must be held.
void CSimpleEncoding::ReleaseLocked(CTables* pTables)
{
    if (--pTables->m_nRefs > 0)
        return;
    CEncodingStore& store = Store();
    if (pTables->m_bShared) {
        auto const range = store.m_tables.equal_range(HashTables(pTables->m_szNames, pTables->m_nUnicodes));
        for (auto it = range.first; it != range.second; ++it) {
            // Matched by address: another entry under the same hash belongs to other encodings.
            if (it->second == pTables) {
                store.m_tables.erase(it);
                break;
            }
        }
    }
    for (int i = 0; i < 256; ++i) {
        if (IsSet(pTables->m_nInterned, i))
            ReleaseNameLocked(store, pTables->m_szNames[i]);
    }
    delete pTables;
}

CSimpleEncoding::~CSimpleEncoding()
{
    std::lock_guard<std::mutex> const lock(Store().m_mutex);
    ReleaseLocked(m_pTables);
}

// The way to writable tables. Sole, unshared tables are returned as they are; otherwise the
// encoding moves to a private copy. References to the tables taken before such a move must not be
// used after it.
CSimpleEncoding::CTables& CSimpleEncoding::Edit()
{
    if (!m_pTables->m_bShared && m_pTables->m_nRefs == 1) {
        // The recipe says how the indexes were made from the present contents. A write ends that,
        // and a stale recipe could let AdoptBuilt match tables whose indexes are different.
        m_pTables->m_nRecipe = eRecipeNone;
        return *m_pTables;
    }
    // Changed after sharing (AddCode after Finish): a private copy.
    CEncodingStore& store = Store();
    auto pCopy = std::make_unique<CTables>(*m_pTables);
    pCopy->m_nRefs = 1;
    pCopy->m_bShared = false;
    pCopy->m_nRecipe = eRecipeNone;
    {
        std::lock_guard<std::mutex> const lock(store.m_mutex);
        // The copy counts its interned names before the old tables are released. The other way
        // round, the last count could go and free texts that the copy still points to.
        for (int i = 0; i < 256; ++i) {
            if (IsSet(pCopy->m_nInterned, i))
                InternLocked(store, pCopy->m_szNames[i]);
        }
        ReleaseLocked(m_pTables);
    }
    m_pTables = pCopy.release();
    return *m_pTables;
}

// Registers finished tables or swaps them for equal ones already registered. Call it once the
// indexes are built, since Equal compares those too.
void CSimpleEncoding::Share()
{
    CEncodingStore& store = Store();
    std::lock_guard<std::mutex> const lock(store.m_mutex);
    if (m_pTables->m_bShared)
        return;
    uint64_t const nHash = HashTables(m_pTables->m_szNames, m_pTables->m_nUnicodes);
    auto const range = store.m_tables.equal_range(nHash);
    for (auto it = range.first; it != range.second; ++it) {
        auto* pTables = static_cast<CTables*>(it->second);
        if (Equal(*pTables, *m_pTables)) {
            // The reference is taken on the found tables before the own ones are released;
            // ReleaseLocked is used because the mutex is already held here.
            ++pTables->m_nRefs;
            ReleaseLocked(m_pTables);
            m_pTables = pTables;
            return;
        }
    }
    if (m_pTables->m_nRefs != 1)
        return;
    m_pTables->m_bShared = true;
    store.m_tables.emplace(nHash, m_pTables);
}

// Looks for tables with the same names, values and recipe before any index is built. On true this
// encoding already holds finished tables and the caller must skip the index step; on false nothing
// has changed. Equal cannot serve here, as it would compare indexes that do not exist yet.
bool CSimpleEncoding::AdoptBuilt(TRecipe nRecipe, uint64_t const (&codes)[4])
{
    CEncodingStore& store = Store();
    std::lock_guard<std::mutex> const lock(store.m_mutex);
    CTables const& t = *m_pTables;
    if (t.m_bShared || t.m_nRefs != 1 || nRecipe == eRecipeNone)
        return false;
    auto const range = store.m_tables.equal_range(HashTables(t.m_szNames, t.m_nUnicodes));
    for (auto it = range.first; it != range.second; ++it) {
        // codes is a reference to an array, so sizeof gives all 32 bytes and not the size of a
        // pointer.
        auto* pTables = static_cast<CTables*>(it->second);
        // Names are one object per text: equal pointers are equal names.
        if (pTables->m_nRecipe == nRecipe && std::memcmp(pTables->m_nRecipeCodes, codes, sizeof codes) == 0 &&
            std::memcmp(pTables->m_szNames, t.m_szNames, sizeof t.m_szNames) == 0 &&
            std::memcmp(pTables->m_nUnicodes, t.m_nUnicodes, sizeof t.m_nUnicodes) == 0 &&
            std::memcmp(pTables->m_nInterned, t.m_nInterned, sizeof t.m_nInterned) == 0) {
            ++pTables->m_nRefs;
            ReleaseLocked(m_pTables);
            m_pTables = pTables;
            return true;
        }
    }
    return false;
}

// To be called after the index is built, since CompactNames and CompactUnicodes go through Edit,
// which resets the recipe, and before Share, as shared tables are left untouched here.
void CSimpleEncoding::SetRecipe(TRecipe nRecipe, uint64_t const (&codes)[4])
{
    if (m_pTables->m_bShared || m_pTables->m_nRefs != 1)
        return;
    m_pTables->m_nRecipe = nRecipe;
    std::memcpy(m_pTables->m_nRecipeCodes, codes, sizeof codes);
}

// Changes only the name at nCode, which must be 0 to 255; the Unicode value and the indexes stay
// as they were. An encoding that owns names stores the glyph list's string or an interned one,
// which keeps one pointer per text.
void CSimpleEncoding::SetName(int nCode, char const* szName)
{
    CTables& t = Edit();
    // Without ownership the pointer is kept as given, so it must outlive the tables, as the glyph
    // list's strings do.
    if (!m_bOwnsNames) {
        t.m_szNames[nCode] = szName;
        return;
    }
    char const* szNew = kEmpty;
    bool bInterned = false;
    if (szName && *szName) {
        int const nGlyph = FindGlyph(szName);
        if (nGlyph >= 0) {
            szNew = g_szGlyph[nGlyph];
        } else {
            bInterned = true;
        }
    }
    CEncodingStore& store = Store();
    if (bInterned || IsSet(t.m_nInterned, nCode)) {
        std::lock_guard<std::mutex> const lock(store.m_mutex);
        // The new name is counted before the old one is released. They may be the same text with a
        // count of 1, and releasing first would then destroy the string that szName may point to.
        if (bInterned)
            szNew = InternLocked(store, szName);
        if (IsSet(t.m_nInterned, nCode))
            ReleaseNameLocked(store, t.m_szNames[nCode]);
    }
    t.m_szNames[nCode] = szNew;
    SetBit(t.m_nInterned, nCode, bInterned);
}

// Copies a name by pointer, with no search of the glyph list: the source's pointer already is the
// one object for that text. An interned name gets a count of its own, so the source may be
// destroyed afterwards.
void CSimpleEncoding::CopyName(int nCode, CSimpleEncoding const& from, int nFrom)
{
    CTables& t = Edit();
    char const* szName = from.m_pTables->m_szNames[nFrom];
    bool const bInterned = IsSet(from.m_pTables->m_nInterned, nFrom);
    if (bInterned || IsSet(t.m_nInterned, nCode)) {
        CEncodingStore& store = Store();
        std::lock_guard<std::mutex> const lock(store.m_mutex);
        if (bInterned)
            InternLocked(store, szName);
        if (IsSet(t.m_nInterned, nCode))
            ReleaseNameLocked(store, t.m_szNames[nCode]);
    }
    t.m_szNames[nCode] = szName ? szName : kEmpty;
    SetBit(t.m_nInterned, nCode, bInterned);
}

void CSimpleEncoding::SetGlyph(int nCode, char const* szGlyph, uint16_t nUnicode)
{
    SetName(nCode, szGlyph);
    Edit().m_nUnicodes[nCode] = nUnicode;
}

// pTable holds 256 glyph numbers, each selecting a name and a value. The names are overwritten
// without being released, so this is for tables with no interned names, as in the constructors of
// the named encodings.
void CSimpleEncoding::FillFromTable(uint16_t const* pTable)
{
    CTables& t = Edit();
    for (int i = 0; i < 256; ++i) {
        t.m_szNames[i] = g_szGlyph[pTable[i]];
        t.m_nUnicodes[i] = g_iUnicode[pTable[i]];
    }
}

void CSimpleEncoding::CompactNames(CNameEntry* pEntries, int nCount)
{
    CompactNamesInto(Edit(), pEntries, nCount);
}

void CSimpleEncoding::CompactUnicodes(CUnicodeEntry* pEntries, int nCount)
{
    CompactUnicodesInto(Edit(), pEntries, nCount);
}

// The entries may be the index itself: each is read before its slot is written.
void CSimpleEncoding::CompactNamesInto(CTables& t, CNameEntry* pEntries, int nCount)
{
    std::sort(pEntries, pEntries + nCount, ByName);
    t.m_nNames = 0;
    for (int i = 0; i < nCount; ++i) {
        CNameEntry e = pEntries[i];
        // Empty names are left out, so Encode("") finds nothing. The write position never passes
        // i, which is what allows working in place.
        if (!*e.m_szName || (t.m_nNames > 0 && std::strcmp(t.m_names[t.m_nNames - 1].m_szName, e.m_szName) == 0))
            continue;
        // .notdef encodes to 0 wherever it stands in the table.
        if (std::strcmp(e.m_szName, ".notdef") == 0)
            e.m_nCode = 0;
        t.m_names[t.m_nNames++] = e;
    }
}

// The same for values, except that no value is left out: 0 gets one entry like the others.
void CSimpleEncoding::CompactUnicodesInto(CTables& t, CUnicodeEntry* pEntries, int nCount)
{
    std::sort(pEntries, pEntries + nCount, ByUnicode);
    t.m_nUnicodeEntries = 0;
    for (int i = 0; i < nCount; ++i) {
        if (t.m_nUnicodeEntries > 0 && t.m_unicodes[t.m_nUnicodeEntries - 1].m_nUnicode == pEntries[i].m_nUnicode)
            continue;
        t.m_unicodes[t.m_nUnicodeEntries++] = pEntries[i];
    }
}

void CSimpleEncoding::Invert()
{
    // The pairs are gathered in local arrays first, because CompactNames calls Edit, which may
    // replace the tables that t refers to.
    CNameEntry names[256];
    CUnicodeEntry unicodes[256];
    CTables const& t = *m_pTables;
    for (int i = 0; i < 256; ++i) {
        names[i] = CNameEntry{static_cast<unsigned char>(i), t.m_szNames[i]};
        unicodes[i] = CUnicodeEntry{static_cast<unsigned char>(i), t.m_nUnicodes[i]};
    }
    CompactNames(names, 256);
    CompactUnicodes(unicodes, 256);
}

// Takes a snapshot of the names and values for the indexes and leaves the sorting to the first
// look-up or copy. Changes made by SetGlyph afterwards affect decoding only, and the constructors
// below rely on this to decode a code one way and encode another.
void CSimpleEncoding::InvertLater()
{
    CTables& t = Edit();
    for (int i = 0; i < 256; ++i) {
        t.m_names[i] = CNameEntry{static_cast<unsigned char>(i), t.m_szNames[i]};
        t.m_unicodes[i] = CUnicodeEntry{static_cast<unsigned char>(i), t.m_nUnicodes[i]};
    }
    // SortIndexes counts on exactly 256 pairs here; entries beyond them are the ones
    // AddUnicodePair appended.
    t.m_nNames = 256;
    t.m_nUnicodeEntries = 256;
    m_bSortLater = true;
}

// Const because look-ups trigger it, yet it rewrites the tables in place. It must run once only,
// through EnsureIndexes.
void CSimpleEncoding::SortIndexes() const
{
    // What Invert and the AddUnicodePair calls after it would have built: the 256 pairs
    // of each index sorted and compacted in place, then the added pairs.
    CTables& t = *m_pTables;
    CUnicodeEntry added[std::size(t.m_unicodes) - 256];
    int const nAdded = t.m_nUnicodeEntries - 256;
    // Saved before compacting, which shortens the index: with 256 pairs compacted to 220, two
    // added ones move from slots 256 and 257 to 220 and 221.
    std::copy(t.m_unicodes + 256, t.m_unicodes + t.m_nUnicodeEntries, added);
    CompactNamesInto(t, t.m_names, 256);
    CompactUnicodesInto(t, t.m_unicodes, 256);
    std::copy(added, added + nAdded, t.m_unicodes + t.m_nUnicodeEntries);
    t.m_nUnicodeEntries += nAdded;
    if (nAdded > 0)
        std::sort(t.m_unicodes, t.m_unicodes + t.m_nUnicodeEntries, ByUnicode);

    // As Share, except that an equal shared one is not taken: other threads may be
    // reading this encoding's tables already. No copy holds them yet (copies wait for
    // this), so they are shared when none equal is.
    try {
        CEncodingStore& store = Store();
        std::lock_guard<std::mutex> const lock(store.m_mutex);
        if (t.m_bShared || t.m_nRefs != 1)
            return;
        uint64_t const nHash = HashTables(t.m_szNames, t.m_nUnicodes);
        auto const range = store.m_tables.equal_range(nHash);
        for (auto it = range.first; it != range.second; ++it) {
            if (Equal(*static_cast<CTables const*>(it->second), t))
                return;
        }
        store.m_tables.emplace(nHash, m_pTables);
        // Set only after emplace has succeeded; if that throws, the tables stay unregistered and
        // are not marked as shared.
        t.m_bShared = true;
    } catch (std::bad_alloc const&) {
        // Sharing only saves memory: the tables stay this encoding's own.
    }
}

// Threads arriving together wait until the first has sorted. m_bSortLater stays set afterwards, so
// the flag from call_once is what prevents a second sort. Not to be called with the store's mutex
// held.
void CSimpleEncoding::EnsureIndexes() const
{
    if (m_bSortLater)
        std::call_once(m_sorted, [this] { SortIndexes(); });
}

// Gives a value one more code to encode to, without touching the decoding tables. A pair that
// finds the index full is dropped. After InvertLater the pair is only appended, so add it before
// the first look-up or copy, which does the sorting.
void CSimpleEncoding::AddUnicodePair(unsigned char nCode, uint16_t nUnicode)
{
    CTables& t = Edit();
    if (t.m_nUnicodeEntries >= static_cast<int>(std::size(t.m_unicodes)))
        return;
    t.m_unicodes[t.m_nUnicodeEntries++] = CUnicodeEntry{nCode, nUnicode};
    if (!m_bSortLater)
        std::sort(t.m_unicodes, t.m_unicodes + t.m_nUnicodeEntries, ByUnicode);
}

bool CSimpleEncoding::HasUnicodes() const
{
    return true;
}

// Returns the number of units, 1 or 0, even when there is no buffer, so a caller can ask for the
// count alone. Only the low byte of nCode is used.
unsigned long CSimpleEncoding::GetUnicodes(unsigned short nCode, unsigned short* pBuffer, unsigned long nCapacity) const
{
    uint16_t const u = m_pTables->m_nUnicodes[nCode & 0xFF];
    if (u == 0)
        return 0;
    if (nCapacity > 0 && pBuffer)
        pBuffer[0] = u;
    return 1;
}

// Fills at most 256 entries and leaves those beyond untouched; with a null map nothing is written.
bool CSimpleEncoding::GetCIDToUnicodeMap(wchar_t* pMap, int nCount) const
{
    for (int i = 0; pMap && i < std::min(nCount, 256); ++i)
        pMap[i] = static_cast<wchar_t>(m_pTables->m_nUnicodes[i]);
    return true;
}

void CSimpleEncoding::GetUnicodeSubsets(unsigned int* pBits) const
{
    if (!pBits)
        return;
    // Four words are cleared, so pBits must have room for them.
    std::fill(pBits, pBits + 4, 0u);
    for (uint16_t u : m_pTables->m_nUnicodes) {
        if (u != 0)
            SetSubsetBits(u, pBits);
    }
}

int CSimpleEncoding::EncodeEx(unsigned short nUnicode) const
{
    EnsureIndexes();
    CUnicodeEntry const key{0, nUnicode};
    CUnicodeEntry const* pBegin = m_pTables->m_unicodes;
    CUnicodeEntry const* pEnd = pBegin + m_pTables->m_nUnicodeEntries;
    // Compares values only, so the search lands on the first of several entries with one value,
    // which is the one with the lowest code. -1 means not found.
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

// Gives 0 for a null name but -1 for one the index does not hold.
int CSimpleEncoding::Encode(char const* szGlyph) const
{
    if (!szGlyph)
        return 0;
    EnsureIndexes();
    CNameEntry const* pBegin = m_pTables->m_names;
    CNameEntry const* pEnd = pBegin + m_pTables->m_nNames;
    CNameEntry const* p = std::lower_bound(pBegin, pEnd, szGlyph, [](CNameEntry const& a, char const* sz) {
        return std::strcmp(a.m_szName, sz) < 0;
    });
    return p != pEnd && std::strcmp(p->m_szName, szGlyph) == 0 ? p->m_nCode : -1;
}

// ---------------------------------------------------------------------------------------
// The named encodings

namespace {

// The table's name at a code when it is that glyph's, else the glyph looked up: three of
// these encodings are built as the library loads, and the first look-up of a name builds
// the index of every glyph name, which most processes never need.
char const* GlyphAt(char const* const* pNames, int nCode, char const* szGlyph)
{
    char const* const sz = pNames[nCode];
    return sz && std::strcmp(sz, szGlyph) == 0 ? sz : g_szGlyph[FindGlyph(szGlyph)];
}

} // namespace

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
    // The snapshot is taken while 0xCA is .notdef, so "space" is indexed with 0x20 alone. The next
    // two lines then make 0xCA decode as the space with the value 0x00A0, and make 0x00A0 encode
    // to 0xCA.
    InvertLater();
    SetGlyph(0xCA, GlyphAt(Names(), 0x20, "space"), 0x00A0);
    AddUnicodePair(0xCA, 0x00A0);
}

CWinAnsiEncoding::CWinAnsiEncoding() : CSimpleEncoding(false)
{
    FillFromTable(g_iWinAnsiEncoding);
    // Fetched before the loop overwrites names, so the same pointer can be used to find bullets
    // and to put them back.
    char const* const szBullet = GlyphAt(Names(), 0x95, "bullet");
    // Every unused code shows a bullet, but only 0x95 is the bullet's code; 0xA0 and 0xAD
    // decode as the space and the hyphen while those encode to 0x20 and 0x2D.
    for (int c = 32; c < 256; ++c) {
        // The index keeps the lowest code of a name, so a bullet left at any code below 0x95 would
        // become the code the bullet encodes to.
        if (Names()[c] == szBullet)
            SetGlyph(c, kNotdef, 0);
    }
    SetGlyph(0x95, szBullet, 0x2022);
    SetGlyph(0xAD, kNotdef, 0);
    SetGlyph(0xA0, kNotdef, 0);
    // At this point 0x95 is the only bullet from 32 up, and 0xA0 and 0xAD are .notdef; that is the
    // state the indexes keep.
    InvertLater();
    for (int c = 32; c < 256; ++c) {
        // This also puts a bullet at 0xA0 and 0xAD, so their final glyphs have to be set after the
        // loop.
        if (IsEmptyOrNotdef(Names()[c]))
            SetGlyph(c, szBullet, 0x2022);
    }
    SetGlyph(0xAD, GlyphAt(Names(), 0x2D, "hyphen"), 0x00AD);
    SetGlyph(0xA0, GlyphAt(Names(), 0x20, "space"), 0x00A0);
    // Without these pairs 0x00AD and 0x00A0 would be missing from the index, and
    // IToUnicode::Encode would fall back to 0x2D and 0x20.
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
        // Chosen by comparing pointers, as the font records refer to these very strings.
        uint16_t const* pTable = szEncoding == g_szSymbolEncoding         ? g_iSymbolEncoding
                                 : szEncoding == g_szZapfDingbatsEncoding ? g_iZapfDingbatsEncoding
                                                                          : nullptr;
        if (pTable) {
            for (int i = 0; i < 256; ++i)
                SetGlyph(i, g_szGlyph[pTable[i]], g_iUnicode[pTable[i]]);
        } else {
            SetName(0, ".notdef");
        }
    } else if (char const* const* pNames = BuiltInNamesOf(pFont)) {
        bool const bDingbats = IsDingbatsFont(pFont);
        for (int i = 0; i < 256; ++i) {
            // A null entry in the program's table becomes the empty name. With neither names nor a
            // TrueType font, the table stays empty throughout.
            char const* szName = pNames[i] ? pNames[i] : kEmpty;
            SetGlyph(i, szName, GetGlyphUnicode(szName, bDingbats));
        }
    }
    // Fonts of one program build the same tables: the first one's indexes serve.
    uint64_t const all[4] = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
    // The mask of all ones stands for all 256 codes going through Invert. On success the adopted
    // tables bring their indexes with them.
    if (AdoptBuilt(eRecipeInvert, all))
        return;
    Invert();
    SetRecipe(eRecipeInvert, all);
    Share();
}

// Asks the table, since a program's names may all be without a value, as when only code 0 is named
// .notdef.
bool CIntrinsicEncoding::HasUnicodes() const
{
    return std::any_of(Unicodes(), Unicodes() + 256, [](uint16_t u) { return u != 0; });
}

// ---------------------------------------------------------------------------------------
// CDifferenceEncoding

// The BaseEncoding dictionaries being built, innermost first, to find cycles.
struct CDifferenceEncoding::CChain {
    // Both the entry as written and the object it gives through GetValueObject are kept, so a
    // dictionary is recognised by either.
    RUV::IObject const* m_pEntry;
    RUV::IObject const* m_pValue;
    // Points to a CChain on the stack of an enclosing Build, so it is good only while the nested
    // constructor runs.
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
    // All seven are built on the first call, in the order of s_names, with StandardEncoding last
    // for null and unknown names; a new name has to go into both lists at the same place. They
    // belong to this function: whoever points to one must not delete it.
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

// For an encoding filled by hand: call AddCode for the codes to be changed, then Finish. With a
// null szBase there is no base, and the remaining codes become empty.
CDifferenceEncoding::CDifferenceEncoding(char const* szBase) : CSimpleEncoding(true)
{
    if (szBase)
        m_pBase = SharedNamed(szBase);
}

CDifferenceEncoding::~CDifferenceEncoding()
{
    // Only an intrinsic or nested base is owned; the named ones come from SharedNamed. Names taken
    // from the base have counts of their own, so they outlast it.
    if (m_bOwnedBase)
        delete m_pBase;
}

// Marks the code, so that Finish keeps its name: code 65 is bit 1 of word 1. The value and the
// indexes are not brought up to date until Finish.
void CDifferenceEncoding::AddCode(unsigned char nCode, char const* szGlyph)
{
    SetName(nCode, szGlyph);
    m_nAdded[nCode >> 6] |= uint64_t{1} << (nCode & 63);
}

void CDifferenceEncoding::Finish()
{
    // Null when the base is of another kind or missing; names are then taken through Decode, or
    // left empty.
    auto const* pBase = dynamic_cast<CSimpleEncoding const*>(m_pBase);
    for (int i = 0; i < 256; ++i) {
        if (!((m_nAdded[i >> 6] >> (i & 63)) & 1u)) {
            // Not named by AddCode: the base's name.
            if (pBase)
                CopyName(i, *pBase, i);
            else
                SetName(i, m_pBase ? m_pBase->Decode(i) : kEmpty);
        }
        Edit().m_nUnicodes[i] = GetGlyphUnicode(Names()[i]);
    }
    // Plain Invert: for a name at several codes the lowest wins, even over one placed by AddCode,
    // unlike in Build.
    Invert();
    Share();
}

bool CDifferenceEncoding::HasUnicodes() const
{
    return std::any_of(Unicodes(), Unicodes() + 256, [](uint16_t u) { return u != 0; });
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
        else if (pFont && BuiltInNamesOf(pFont))
            bOwn = true;
        if (bOwn) {
            m_pBase = new CIntrinsicEncoding(pFont);
            // Must go with the line above: the destructor deletes the base only when this is set.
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
        // The dictionary being built is itself the first link, so a BaseEncoding that leads
        // straight back to it is caught too.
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
            // Without a font, a nested dictionary that has no BaseEncoding rests on
            // StandardEncoding. The recursion ends within this constructor call, so passing the
            // address of self is sound.
            auto* const pNested = new CDifferenceEncoding(pBaseEntry, nullptr, &self);
            // Codes named by the nested dictionary count as named here too, so m_nAdded covers all
            // levels.
            for (int i = 0; i < 4; ++i)
                m_nAdded[i] = pNested->m_nAdded[i];
            m_pBase = pNested;
            m_bOwnedBase = true;
        }
    } else {
        // Neither a name nor a dictionary: the font's default encoding.
        fontDefault();
    }

    // 2. The base's names and values.
    //    Names of a base that is a simple encoding are taken without copying their text.
    auto const* pSimpleBase = dynamic_cast<CSimpleEncoding const*>(m_pBase);
    char const* const* pBaseNames = m_pBase ? m_pBase->GetEncoding() : nullptr;
    for (int i = 0; i < 256; ++i) {
        unsigned short units[2] = {};
        // A base code that stands for more than one unit gets 0, as the table has room for one
        // unit per code.
        uint16_t const u = m_pBase && m_pBase->GetUnicodes(static_cast<unsigned short>(i), units, 2) == 1 ? units[0] : 0;
        if (pSimpleBase)
            CopyName(i, *pSimpleBase, i);
        else
            SetName(i, pBaseNames && pBaseNames[i] ? pBaseNames[i] : kEmpty);
        Edit().m_nUnicodes[i] = u;
    }

    // 3. The symbolic state is known before the names are judged.
    if (pFont)
        pFont->IsSymbolic();

    // 4. The Differences array: integers set the position, names fill it.
    bool bChanged[256] = {};
    CObjectPtr pDifferences = pDictionary ? pDictionary->GetEntry("Differences") : CObjectPtr();
    // For [65 /A /B 200 /C], A goes to 65, B to 66 and C to 200. With several names for one code,
    // the last one stays.
    int64_t nPosition = 0;
    for (int i = 0, n = pDifferences->IsArray() ? pDifferences->GetSize() : 0; i < n; ++i) {
        CObjectPtr pElement = pDifferences->GetAt(i);
        if (pElement->IsInteger()) {
            nPosition = pElement->GetIntegerValue();
        } else if (char const* szName = pElement->GetName()) {
            // A name outside 0 to 255 is not stored but still moves the position on: after -1, the
            // first name is skipped and the second lands at 0.
            if (nPosition >= 0 && nPosition <= 255) {
                SetName(static_cast<int>(nPosition), szName);
                bChanged[nPosition] = true;
                m_nAdded[nPosition >> 6] |= uint64_t{1} << (nPosition & 63);
            }
            ++nPosition;
        }
    }

    // 5. The values of the changed names; "" and .notdef keep the base's. The Zapf
    //    Dingbats names are dingbats in a font of the dingbats only (elsewhere they
    //    number the glyphs).
    bool const bDingbats = pFont ? IsDingbatsFont(pFont) : m_pBase == SharedNamed("ZapfDingbatsEncoding");
    for (int i = 0; i < 256; ++i) {
        if (!bChanged[i] || IsEmptyOrNotdef(Names()[i]))
            continue;
        int nGlyph = FindGlyph(Names()[i]);
        // Outside a dingbats font such a name counts as unknown, although the glyph list has it,
        // so it also sets m_bUnknownName.
        if (nGlyph >= 0 && !bDingbats && IsDingbatName(Names()[i]))
            nGlyph = -1;
        Edit().m_nUnicodes[i] = nGlyph < 0 ? 0 : g_iUnicode[nGlyph];
        if (nGlyph < 0)
            m_bUnknownName = true;
    }

    // 6. A name outside the glyph list means the names are the program's own: their
    //    values are dropped for fonts whose glyph names a program defines.
    if (m_bUnknownName && pFont) {
        int const nType = pFont->GetType();
        // HasProgram comes last because it may have to read the program; the cheaper tests decide
        // first where they can.
        bool const bClear = nType == CFont::eType3 || (nType == CFont::eTrueType && pFont->IsSymbolic()) ||
                            (nType != CFont::eTrueType && HasProgram(pFont));
        if (bClear) {
            for (int i = 0; i < 256; ++i) {
                // One unknown name clears all changed codes: with /A and /g12 placed, A loses its
                // value too. Values taken from the base stay.
                if (bChanged[i])
                    Edit().m_nUnicodes[i] = 0;
            }
        }
    }

    // 7. The name index: a name the array places encodes to that code, even when the
    //    base also has it elsewhere. 8. The Unicode index likewise. Equal names and
    //    values with the same codes placed (fonts of one program and equal encodings)
    //    give equal indexes: those built already serve.
    uint64_t changed[4] = {};
    // Taken from bChanged and not from m_nAdded, which may include a nested dictionary's codes.
    // The recipe has to name just the codes that ChangedFirst puts first.
    for (int i = 0; i < 256; ++i) {
        if (bChanged[i])
            changed[i >> 6] |= uint64_t{1} << (i & 63);
    }
    if (AdoptBuilt(eRecipeChangedFirst, changed))
        return;
    CNameEntry names[256];
    // With "A" at 65 in the base and placed at 200 by the array, Encode("A") gives 200; Invert
    // would give 65.
    int const nNames = ChangedFirst(names, bChanged, [this](int i) {
        return CNameEntry{static_cast<unsigned char>(i), Names()[i]};
    }, [](CNameEntry const& a, CNameEntry const& b) { return std::strcmp(a.m_szName, b.m_szName) < 0; });
    CompactNames(names, nNames);
    CUnicodeEntry unicodes[256];
    int const nUnicodes = ChangedFirst(unicodes, bChanged, [this](int i) {
        return CUnicodeEntry{static_cast<unsigned char>(i), Unicodes()[i]};
    }, [](CUnicodeEntry const& a, CUnicodeEntry const& b) { return a.m_nUnicode < b.m_nUnicode; });
    CompactUnicodes(unicodes, nUnicodes);
    // Stays between the two Compact calls, whose Edit resets the recipe, and Share, after which it
    // can no longer be set.
    SetRecipe(eRecipeChangedFirst, changed);
    Share();
}

} // namespace PDF
