// The standard fonts with their metrics, synonyms and substitutes, the map from Unicode
// values to code pages, and the singleton canonical decompositions.
#include <rudadu/tables/pdftables.h>

#include <cstring>

namespace PDF {

char const g_szStandardEncoding[] = "StandardEncoding";
char const g_szSymbolEncoding[] = "SymbolEncoding";
char const g_szZapfDingbatsEncoding[] = "ZapfDingbatsEncoding";

#include "pdftables_fonts.inc"

#include "pdfcanonical.inc"

int32_t const g_nStandardFonts = 14;
// The search bound of FindStandardFont; it has to match the number of rows in
// g_StandardFontSynonym.
int32_t const g_nStandardFontSynonyms = 70;

namespace {

// Orders by unsigned 16-bit units. The terminating zero is less than any other unit, so a name
// sorts before its own extensions, and the difference of two units cannot overflow an int.
int CompareUnits(unsigned short const* a, unsigned short const* b) noexcept
{
    for (; *a && *a == *b; ++a, ++b) {
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

} // namespace

// Goes from the name to its index in the glyph list and from there to the metrics of this font. -1
// means an unknown name or a glyph this font has no metric for.
int CStandardFont::GetWidth(char const* szGlyph) const noexcept
{
    int const nGlyph = FindGlyph(szGlyph);
    if (nGlyph < 0)
        return -1;
    for (int i = 0; i < m_nMetrics; ++i) {
        if (m_pMetrics[i].m_nGlyph == nGlyph)
            return m_pMetrics[i].m_nWidth;
    }
    return -1;
}

int FindStandardFont(unsigned short const* szName) noexcept
{
    if (!szName)
        return -1;
    int lo = 0;
    int hi = g_nStandardFontSynonyms - 1;
    while (lo <= hi) {
        int const mid = lo + (hi - lo) / 2;
        // The synonyms have to be sorted as CompareUnits orders them; the match is exact, case
        // included.
        int const c = CompareUnits(g_StandardFontSynonym[mid].m_szName, szName);
        if (c == 0)
            return g_StandardFontSynonym[mid].m_nFont;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

unsigned short const* SkipSubsetTag(unsigned short const* szName) noexcept
{
    if (!szName)
        return szName;
    // Proves that the first seven units exist, so that reading szName[7] below stays within the
    // string.
    for (int i = 0; i < 7; ++i) {
        if (!szName[i])
            return szName;
    }
    // "ABCDEF+Times" gives "Times", as a pointer into the same string. "ABCDEF+" is returned
    // whole, since nothing would be left of it. The six units before the plus sign are not
    // checked.
    return szName[7] && szName[6] == '+' ? szName + 7 : szName;
}

uint32_t GetCodePageBits(uint16_t nUnicode) noexcept
{
    // Needs ascending, disjoint ranges with inclusive ends; a value in none of them has no code
    // page bits and gives 0.
    int lo = 0;
    int hi = g_nOs2CprMaps - 1;
    while (lo <= hi) {
        int const mid = lo + (hi - lo) / 2;
        COs2CprMap const& e = g_Os2CprMap[mid];
        if (nUnicode < e.m_nFirst)
            hi = mid - 1;
        else if (nUnicode > e.m_nLast)
            lo = mid + 1;
        else
            return e.m_nBits;
    }
    return 0;
}

} // namespace PDF
