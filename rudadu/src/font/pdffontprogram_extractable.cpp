// Making a font's text extractable before its program is written: one Unicode value per
// key that shows a glyph, a character rather than a control, format character, surrogate
// or noncharacter, and no two keys of different glyphs sharing a value. The font's
// ToUnicode map is rewritten when anything changed.
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/tables/pdftables.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace PDF {

namespace {

// Gives the keys of a PDF font Unicode values that tell its glyphs apart in extracted text. One
// entry point serves simple fonts, the other CID fonts. Both collect one record per usable key,
// taking the font's own map first, then fallbacks such as a guessed map, then a private-use value.
// The records are sorted by value so that conflicts lie side by side, and one record of a
// conflicting pair moves to a free value. If nothing changed, the existing map fills the output;
// otherwise WriteBack stores the records in both the map and the output.
constexpr int kPrivateFirst = 0xE000;
constexpr int kPrivateLast = 0xF8FE;

bool IsExcluded(int u)
{
    return u == 0 || (u >= 0x01 && u <= 0x1F) || (u >= 0x7F && u <= 0x9F) || u == 0x200E || u == 0x200F ||
           (u >= 0x2028 && u <= 0x202E) || (u >= 0xD800 && u <= 0xDFFF) || (u >= 0xFFF9 && u <= 0xFFFC);
}

// One key with the glyph it shows and the value chosen for it. source ranks where the value came
// from, a higher number being the stronger claim; the simple-font path leaves it 0 and does not
// compare it.
struct SRecord {
    uint16_t key;
    int32_t glyph;
    int32_t unicode;
    int32_t source;
};

// Equal values become neighbours, lower glyph first. The conflict walks compare just records i and
// i + 1, so they must sort again after each change of a value.
void SortRecords(std::vector<SRecord>& records)
{
    std::sort(records.begin(), records.end(), [](SRecord const& a, SRecord const& b) {
        return a.unicode != b.unicode ? a.unicode < b.unicode : a.glyph < b.glyph;
    });
}

// A linear scan, so its answer stays right while the walks change values, whatever the current
// order of the records.
bool Holds(std::vector<SRecord> const& records, int u)
{
    for (SRecord const& r : records)
        if (r.unicode == u)
            return true;
    return false;
}

// The single UTF-16 unit a map gives a key, 0 when it gives none or several (nUnits gets
// their number).
int SingleUnit(IToUnicode const* pMap, int nKey, unsigned long* pUnits = nullptr)
{
    // The range test comes before the narrowing cast; a key of 0x10041 would otherwise be looked
    // up as 0x0041.
    if (!pMap || nKey < 0 || nKey > 0xFFFF)
        return 0;
    // Room for two units is enough to tell one from several. A key that maps to a ligature's
    // letters therefore yields 0 and is treated by the callers as having no single value.
    unsigned short buffer[2] = {};
    unsigned long const n = pMap->GetUnicodes(static_cast<unsigned short>(nKey), buffer, 2);
    if (pUnits)
        *pUnits = n;
    return n == 1 ? buffer[0] : 0;
}

// The guessed map of a font, null when the font has no guess of its own.
IToUnicode* Guessed(CFont* pFont)
{
    // A guess that is the very object already used as the ToUnicode map would only repeat its
    // answers, so it counts as no guess.
    IToUnicode* pGuess = pFont->GuessToUnicode();
    return pGuess == pFont->GetToUnicode() ? nullptr : pGuess;
}

CFontProgram* ProgramOf(CFont* pFont)
{
    return pFont->GetFontDescriptor() ? pFont->GetFontProgram() : nullptr;
}

bool HasOutline(CFontProgram* pProgram, int nGlyph)
{
    return pProgram && nGlyph >= 0 && pProgram->OnHasGlyphOutline(nGlyph);
}

int WinAnsiUnicode(int nCode)
{
    // Two lookups: the code gives a glyph number, and that number gives the Unicode value. Glyph
    // number 0 means the code is unassigned, and the result is then 0.
    return nCode >= 0 && nCode < 256 && g_iWinAnsiEncoding[nCode] ? g_iUnicode[g_iWinAnsiEncoding[nCode]] : 0;
}

// Fills the output and rewrites the font's map from the records.
void WriteBack(std::vector<SRecord> const& records, CToUnicode* pMap, wchar_t* pOut, int nCount)
{
    // Keys without a record must read as 0, so the output is cleared first. A null map is allowed
    // and leaves the output as the sole result; a key at or past nCount goes to the map alone.
    std::fill(pOut, pOut + std::max(nCount, 0), 0);
    if (pMap)
        pMap->Clear();
    for (SRecord const& r : records) {
        if (pMap)
            pMap->AddUnicode(r.key, static_cast<unsigned short>(r.unicode));
        if (r.key < nCount)
            pOut[r.key] = static_cast<wchar_t>(r.unicode);
    }
    if (pMap)
        pMap->Invert();
}

} // namespace

void MakeEncodingExtractable(CEncoding* pEncoding, CFont* pFont, wchar_t* pOut, int nCount)
{
    if (!pFont || pFont->IsCID() || !dynamic_cast<CSimpleEncoding*>(pEncoding) || !pOut)
        return;
    // A simple font has one-byte codes, so keys stop at 255 even when the caller's array is
    // longer. Entries past that are not written here.
    nCount = std::clamp(nCount, 0, 256);
    IToUnicode* pT = pFont->GetToUnicode();
    if (!pT)
        pT = pEncoding;
    IToUnicode* pG = Guessed(pFont);
    CFontProgram* pP = ProgramOf(pFont);
    uint16_t const* pToGID = pFont->GetToGIDMap();
    bool bChanged = false;
    int c = kPrivateFirst;
    std::vector<SRecord> records;
    for (int k = 0; k < nCount; ++k) {
        // Without a glyph map the code itself stands for the glyph number.
        int const g = pToGID ? pToGID[k] : k;
        int const u = SingleUnit(pT, k);
        if (u && !IsExcluded(u)) {
            records.push_back({static_cast<uint16_t>(k), g, u, 0});
            continue;
        }
        // A key with no value is dropped if it shows no glyph. Key 0, and a key whose value is
        // excluded, skip this test and go on to get a replacement.
        if (k > 0 && u == 0) {
            if (g == 0 || g >= 0xFFFF)
                continue;
            if (!pToGID && !HasOutline(pP, g))
                continue;
        }
        int const v = SingleUnit(pG, k);
        // A guessed private-use value says nothing about the character, so it is refused here and
        // the counter below supplies one instead.
        if (v && (v < 0xE000 || v > 0xF8FF) && !IsExcluded(v)) {
            records.push_back({static_cast<uint16_t>(k), g, v, 0});
            bChanged = true;
            continue;
        }
        // Private values follow the key where possible: if key 65 is the first to need one it gets
        // 0xE041, and key 66 then gets 0xE042. Values the current map already assigns to a nonzero
        // key are stepped over.
        c = std::max(c, kPrivateFirst + k);
        while (c <= kPrivateLast && pT->Encode(static_cast<unsigned short>(c)) > 0)
            ++c;
        if (c > kPrivateLast)
            continue;
        records.push_back({static_cast<uint16_t>(k), g, c, 0});
        ++c;
        bChanged = true;
    }
    // Pairs sharing a value with different glyphs.
    CEncoding const* pAsk = nullptr;
    if (pEncoding != pT && pEncoding->HasUnicodes())
        pAsk = pEncoding;
    else if (auto* pDiff = dynamic_cast<CDifferenceEncoding*>(pEncoding); pDiff && pDiff->GetBaseEncoding())
        pAsk = pDiff->GetBaseEncoding();
    // This counter starts again at the first private value; Holds keeps it off those given out in
    // the first pass.
    int c2 = kPrivateFirst;
    SortRecords(records);
    // Each change moves a record to a value no record holds, so the walk ends; the bound
    // keeps it finite whatever the maps answer.
    size_t nSteps = 0;
    // After a change i stays where it is, because the sort may have brought a different pair to
    // this position. The index advances only past a pair that does not conflict.
    for (size_t i = 0; i + 1 < records.size() && nSteps < 4 * records.size() + 1024; ++nSteps) {
        SRecord& a = records[i];
        SRecord& b = records[i + 1];
        if (a.unicode != b.unicode || a.glyph == b.glyph) {
            ++i;
            continue;
        }
        int const U = a.unicode;
        // r is the record that must give up the value. It points into the vector, so it is good
        // only until the next sort. Where no earlier test decides, a key equal to the value keeps
        // it: with keys 65 and 193 both at U+0041, key 193 moves.
        SRecord* r;
        if ((a.glyph == 0xFFFF) != (b.glyph == 0xFFFF))
            r = a.glyph == 0xFFFF ? &a : &b;
        else if (pP && U > 0x20 && HasOutline(pP, a.glyph) != HasOutline(pP, b.glyph))
            r = &b;
        else if (pAsk)
            r = pAsk->Encode(static_cast<unsigned short>(U)) == a.key ? &a : &b;
        else
            r = U == b.key ? &a : &b;
        // Replacements are tried from the most readable down: the other case of an ASCII letter,
        // the WinAnsi character of the key, then a private value. In the example above key 193
        // becomes U+0061, or U+00C1 if that is taken.
        int const w = WinAnsiUnicode(r->key);
        int nNew = 0;
        if (U >= 'A' && U <= 'Z' && !Holds(records, U + 32))
            nNew = U + 32;
        else if (U >= 'a' && U <= 'z' && !Holds(records, U - 32))
            nNew = U - 32;
        else if (w && !Holds(records, w))
            nNew = w;
        else {
            while (c2 <= kPrivateLast && Holds(records, c2))
                ++c2;
            nNew = c2 <= kPrivateLast ? c2++ : w;
        }
        r->unicode = nNew;
        bChanged = true;
        SortRecords(records);
    }
    // No new ToUnicode map is created for a font that needed no change.
    if (!bChanged) {
        pT->GetCIDToUnicodeMap(pOut, nCount);
        return;
    }
    WriteBack(records, pFont->CreateToUnicode(), pOut, nCount);
}

void MakeCmapEncodingExtractable(CEncoding* pEncoding, CFont* pFont, wchar_t* pOut, int nCount)
{
    if (!pEncoding || !pFont || !pFont->IsCID() || !pOut || nCount <= 0)
        return;
    // A map of another class cannot be rewritten in place, so it is handled as if the font had
    // none.
    auto* pT = dynamic_cast<CToUnicode*>(pFont->GetToUnicode());
    if (!pT) {
        if (pEncoding->HasUnicodes()) {
            pEncoding->GetCIDToUnicodeMap(pOut, nCount);
            return;
        }
        CToUnicode* pNew = pFont->CreateToUnicode();
        if (!pNew)
            return;
        pNew->Clear();
        // Up to 6399 keys fit in the private area. A larger set uses the key as its own value,
        // apart from the excluded ranges, which are packed one after another into private values:
        // 1 to 31 start at 0xE000, so 127 follows at 0xE01F.
        if (nCount > 6399) {
            static int const kRanges[][3] = {{1, 31, 0xE000},         {32, 126, 0x0020},      {127, 159, 0xE01F},
                                             {160, 8205, 0x00A0},     {8206, 8207, 0xE040},   {8208, 8231, 0x2010},
                                             {8232, 8238, 0xE042},    {8239, 55295, 0x202F}};
            for (auto const& r : kRanges) {
                unsigned short const nUnit = static_cast<unsigned short>(r[2]);
                pNew->AddUnicodeRange(static_cast<unsigned short>(r[0]), static_cast<unsigned short>(r[1]), &nUnit, 1);
            }
        } else {
            // Key 1 starts at 0xE000 and key 6399 lands on 0xF8FE, which is kPrivateLast.
            unsigned short const nUnit = 0xE000;
            pNew->AddUnicodeRange(1, 6399, &nUnit, 1);
        }
        pNew->Invert();
        pNew->GetCIDToUnicodeMap(pOut, nCount);
        return;
    }
    IToUnicode* pG = Guessed(pFont);
    CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
    CFontProgram* pP = pDescriptor ? pFont->GetFontProgram() : nullptr;
    int const N = pP ? pP->OnGetGlyphCount() : 65535;
    uint16_t const* pToGID = pFont->GetToGIDMap();
    // Without a glyph map keys are glyph numbers, so none at or past the glyph count can show
    // anything. WriteBack then leaves the rest of the caller's array untouched.
    if (!pToGID && N < nCount)
        nCount = N;
    COrdering const* pOrdering = nullptr;
    if (char const* szOrdering = pEncoding->GetOrdering())
        for (int i = 0; i < g_nOrderings; ++i)
            if (g_Ordering[i].m_szName && std::strcmp(g_Ordering[i].m_szName, szOrdering) == 0)
                pOrdering = &g_Ordering[i];
    // An ordering that merely counts up from 0xE000 at key 0 carries no character information. It
    // is ignored as a source, and the flag forces the map to be rewritten at the end.
    bool bSetAside = false;
    if (pOrdering && pOrdering->m_nRanges == 1 && pOrdering->m_pRanges[0].m_nFirst == 0 &&
        pOrdering->m_pRanges[0].m_nValue == 0xE000) {
        pOrdering = nullptr;
        bSetAside = true;
    }
    // Tells whether code e shows a real glyph. Results below 1 are refused first, which also keeps
    // a negative code from indexing the glyph map.
    auto const shows = [&](int e) {
        if (e < 1)
            return false;
        if (pToGID)
            return e < nCount && pToGID[e] >= 1 && pToGID[e] < N;
        return e < N && HasOutline(pP, e);
    };
    bool bChanged = false;
    int c = kPrivateFirst;
    // Hands out the next private value whose own code does not already show a glyph, or 0 when the
    // area is used up. The counter c is shared with the conflict walk below, and a value handed
    // out marks the map as changed.
    auto const privateValue = [&]() -> int {
        while (c <= kPrivateLast && shows(pEncoding->Encode(static_cast<unsigned short>(c))))
            ++c;
        if (c > kPrivateLast)
            return 0;
        bChanged = true;
        return c++;
    };
    std::vector<SRecord> records;
    records.reserve(static_cast<size_t>(nCount));
    for (int k = 0; k < nCount; ++k) {
        int const g = pToGID ? pToGID[k] : k;
        int u = 0, nSource = 0;
        unsigned long nUnits = 0;
        if ((u = SingleUnit(pT, k, &nUnits)) > 0) {
            nSource = 10;
        } else {
            if (nUnits > 1)
                bChanged = true;
            if (pOrdering) {
                for (int i = 0; i < pOrdering->m_nRanges && !u; ++i) {
                    CCodeRange const& r = pOrdering->m_pRanges[i];
                    // A range maps in step: one starting at key 1 with value 0x20 gives key 34 the
                    // value 0x20 + 33 = 0x41.
                    if (k >= r.m_nFirst && k <= r.m_nLast)
                        u = r.m_nValue + (k - r.m_nFirst);
                }
                if (u)
                    nSource = 8;
            }
            if (!u && (u = SingleUnit(pG, k)) > 0) {
                nSource = 7;
                bChanged = true;
            }
            if (!u) {
                // With a glyph map a number inside the program is enough; without one the glyph
                // must have an outline. Key 0 gets a value either way.
                bool const bGlyph = g > 0 && g < N && (pToGID || HasOutline(pP, g));
                if (k != 0 && !bGlyph)
                    continue;
                u = privateValue();
                nSource = 6;
                if (!u)
                    continue;
            }
        }
        // An excluded value is replaced here whatever its source, but it is kept if no private
        // value is left.
        if (IsExcluded(u) && c <= kPrivateLast) {
            if (int const v = privateValue())
                u = v;
        }
        records.push_back({static_cast<uint16_t>(k), g, u, nSource});
    }
    SortRecords(records);
    size_t nSteps = 0;
    for (size_t i = 0; i + 1 < records.size() && nSteps < 4 * records.size() + 1024; ++nSteps) {
        SRecord& a = records[i];
        SRecord& b = records[i + 1];
        if (a.unicode != b.unicode || a.glyph == b.glyph) {
            ++i;
            continue;
        }
        int const U = a.unicode;
        // Glyph 0xFFFF gives way first, then glyph 0. Where the glyphs do not decide, the lower
        // source yields, so a value from the font's own map (10) outlasts a private one (6).
        SRecord* r;
        if ((a.glyph == 0xFFFF) != (b.glyph == 0xFFFF))
            r = a.glyph == 0xFFFF ? &a : &b;
        else if ((a.glyph == 0) != (b.glyph == 0))
            r = a.glyph == 0 ? &a : &b;
        else if (pP && U > 0x20 && HasOutline(pP, a.glyph) != HasOutline(pP, b.glyph))
            r = &b;
        else if (a.source != b.source)
            r = a.source < b.source ? &a : &b;
        else
            r = U == b.key ? &a : &b;
        int nNew = 0;
        int const w = r->key < 256 ? WinAnsiUnicode(r->key) : 0;
        if (U >= 'A' && U <= 'Z' && !Holds(records, U + 32))
            nNew = U + 32;
        else if (U >= 'a' && U <= 'z' && !Holds(records, U - 32))
            nNew = U - 32;
        else if (w && !Holds(records, w))
            nNew = w;
        else {
            // The search goes on from where the first pass stopped. A CID font can have more keys
            // than there are private values, so the last resort is the lowest free value from 0x20
            // up that is not excluded.
            while (c <= kPrivateLast && Holds(records, c))
                ++c;
            if (c <= kPrivateLast) {
                nNew = c++;
            } else {
                for (int v = 0x20; v <= 0xFFFE && !nNew; ++v)
                    if (!IsExcluded(v) && !Holds(records, v))
                        nNew = v;
            }
        }
        // With no value free the pair keeps sharing one; stepping past it lets the walk go on.
        if (!nNew) {
            ++i;
            continue;
        }
        r->unicode = nNew;
        bChanged = true;
        SortRecords(records);
    }
    if (!bChanged && !bSetAside) {
        pT->GetCIDToUnicodeMap(pOut, nCount);
        return;
    }
    // The existing map is rewritten in place. That works because the records already hold what was
    // read from it before WriteBack clears it.
    WriteBack(records, pT, pOut, nCount);
}

} // namespace PDF
