// Conversions of CFF fonts: from and to Type 1 fonts (with printer font metrics), from
// name-keyed to CID-keyed form, the copy of one dictionary into another and the dump.
#include <rudadu/fontfile/cff.h>

#include <rudadu/fontfile/pfm.h>

#include <duzuru/core/ruvobject.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace CFF {

namespace {

// Returns a zeroed array, so an entry that isn't filled in means SID 0, which is .notdef in CFF.
// At least one element is requested, because calloc may return null for a size of zero and that
// would look like a lack of memory. The result must be released with std::free.
uint16_t* NewCharset(int32_t n)
{
    auto* p = static_cast<uint16_t*>(std::calloc(static_cast<std::size_t>(std::max(n, 1)), sizeof(uint16_t)));
    if (!p)
        RUV::ThrowMemoryAllocateError();
    return p;
}

// Converts to int toward zero, so -12.7 gives -12. The checks come first because casting a NaN or
// an out-of-range double to int is undefined behaviour.
int Trunc(double d)
{
    // Only NaN differs from itself. It has to be caught here, since std::clamp would hand it
    // through unchanged.
    if (!(d == d))
        return 0;
    return static_cast<int>(std::clamp(d, -2147483648.0, 2147483647.0));
}

// Copies the values a Type 1 font and a CFF dictionary share, in either direction.
template <class A, class B>
void CopyArray(A* to, int32_t& nTo, B const* from, int32_t nFrom, int nCapacity)
{
    // The count is cut to the room in the target: 20 values offered to a 14-entry array store 14,
    // and a negative count stores none. Elements past the new count keep their old contents, so
    // readers must go by the count.
    nTo = std::clamp(nFrom, 0, nCapacity);
    for (int32_t i = 0; i < nTo; ++i)
        to[i] = from[i];
}

// The four subroutines Type 1 flex and hint replacement rely on.
void AddFlexSubrs(PFB::CPFB& font)
{
    // A font that already has subroutines keeps them, as its charstrings may call them by number.
    if (font.m_nSubrs > 0)
        return;
    // Each row is one Type 1 charstring: values from 0 up are operands, negative ones are negated
    // operators. Row 0 reads 3 0 callothersubr pop pop setcurrentpoint return, row 1 is 0 1
    // callothersubr return, and row 3 is a bare return.
    static int const programs[4][8] = {
        {3, 0, -16, -17, -17, -33, -11, 0}, {0, 1, -16, -11, 0, 0, 0, 0}, {0, 2, -16, -11, 0, 0, 0, 0},
        {-11, 0, 0, 0, 0, 0, 0, 0}};
    // The rows are padded with zeros, and zero is also a valid operand, so the lengths have to be
    // given separately.
    static int const lengths[4] = {7, 4, 4, 1};
    font.AllocSubrs(4);
    for (int i = 0; i < 4; ++i) {
        PFB::CType1CharStringGenerator g;
        for (int k = 0; k < lengths[i]; ++k) {
            int const v = programs[i][k];
            // Operators from 12 up in this table are the second byte of a two-byte escape: -16
            // becomes the bytes 12 16 (callothersubr), while -11 becomes the single byte 11
            // (return).
            if (v >= 0) {
                g.PutOpnd(v);
            } else if (v <= -12) {
                g.PutOp(12);
                g.PutOp(-v - 0);
            } else {
                g.PutOp(-v);
            }
        }
        font.m_pSubrs[i] = PFB::CPFB::NewProgram(g.GetData(), g.GetLength());
        font.m_pSubrLengths[i] = g.GetLength();
    }
}

} // namespace

// Makes this CFF hold one font built from the Type 1 font, replacing whatever was in slot 0. If
// the dictionary's conversion fails, the new and partly filled dictionary stays in the slot, so
// the caller must look at the result before using it.
bool CCFF::ConvertFromType1(PFB::CPFB& font)
{
    // The first name that isn't empty wins, in the order full name, font name, family name. If all
    // three are missing, the name list is left as it was.
    char const* szName = font.m_szFullName && *font.m_szFullName ? font.m_szFullName
                         : font.m_szFontName && *font.m_szFontName ? font.m_szFontName
                                                                    : font.m_szFamilyName;
    if (szName && *szName) {
        m_Names.Alloc(1);
        m_Names[0].Assign(reinterpret_cast<unsigned char const*>(szName), std::strlen(szName));
    }
    m_TopDicts.Alloc(1);
    delete m_pFonts[0];
    m_pFonts[0] = new CDictionary(this);
    return m_pFonts[0]->ConvertFromType1(font);
}

// Fills this dictionary from a name-keyed Type 1 font: plain values first, then strings, encoding
// and charset as SIDs, and last the glyph programs. A false result can come after part of the
// dictionary has been overwritten.
bool CDictionary::ConvertFromType1(PFB::CPFB& font)
{
    // A registry marks a CID-keyed font and axes mark a multiple master font; neither is handled
    // here. An owner is needed because the strings are stored in its table and the dictionary
    // keeps only their SIDs.
    if ((font.m_szRegistry && *font.m_szRegistry) || font.m_nAxes > 0 || !m_pOwner)
        return false;
    m_bForceBold = font.m_bForceBold;
    m_dBlueScale = font.m_dBlueScale;
    m_bFixedPitch = font.m_bFixedPitch;
    m_dExpansionFactor = font.m_dExpansionFactor;
    std::copy(font.m_dFontBBox, font.m_dFontBBox + 4, m_dFontBBox);
    std::copy(font.m_dFontMatrix, font.m_dFontMatrix + 6, m_dFontMatrix);
    m_bFontMatrix = true;
    m_dItalicAngle = font.m_dItalicAngle;
    m_dStdHW = font.m_dStdHW;
    m_dStdVW = font.m_dStdVW;
    // The capacities here and below are the limits of the font formats: 12 stem widths, 14 values
    // (seven pairs) for BlueValues and FamilyBlues, and 10 values (five pairs) for the two lists
    // of other blues.
    CopyArray(m_dStemSnapH, m_nStemSnapH, font.m_dStemSnapH, font.m_nStemSnapH, 12);
    CopyArray(m_dStemSnapV, m_nStemSnapV, font.m_dStemSnapV, font.m_nStemSnapV, 12);
    m_dStrokeWidth = font.m_dStrokeWidth;
    m_nBlueShift = font.m_nBlueShift;
    m_nBlueFuzz = font.m_nBlueFuzz;
    m_dUnderlinePosition = font.m_dUnderlinePosition;
    m_dUnderlineThickness = font.m_dUnderlineThickness;
    CopyArray(m_dBlueValues, m_nBlueValues, font.m_dBlueValues, font.m_nBlueValues, 14);
    CopyArray(m_dOtherBlues, m_nOtherBlues, font.m_dOtherBlues, font.m_nOtherBlues, 10);
    CopyArray(m_dFamilyBlues, m_nFamilyBlues, font.m_dFamilyBlues, font.m_nFamilyBlues, 14);
    CopyArray(m_dFamilyOtherBlues, m_nFamilyOtherBlues, font.m_dFamilyOtherBlues, font.m_nFamilyOtherBlues, 10);
    m_nFID = font.m_nFID;
    m_nFontType = font.m_nFontType;
    m_nLanguageGroup = font.m_nLanguageGroup;
    m_nLenIV = font.m_nLenIV;
    m_nPaintType = font.m_nPaintType;
    m_nUIDBase = font.m_nUIDBase;
    m_nUniqueID = font.m_nUniqueID;
    CCFF& cff = *m_pOwner;
    m_nCopyright = cff.PutString(font.m_szCopyright);
    m_nFamilyName = cff.PutString(font.m_szFamilyName);
    m_nFullName = cff.PutString(font.m_szFullName);
    m_nNotice = cff.PutString(font.m_szNotice);
    m_nVersion = cff.PutString(font.m_szVersion);
    m_nWeight = cff.PutString(font.m_szWeight);
    // SID 0 is the standard string .notdef, so a missing name and an explicit .notdef both map to
    // it and add nothing to the string table.
    auto sid = [&cff](char const* sz) -> uint16_t {
        return !sz || std::strcmp(sz, ".notdef") == 0 ? 0 : cff.PutString(sz);
    };
    for (int c = 0; c < 256; ++c)
        m_encoding[c] = sid(font.m_szEncoding[c]);
    // A CFF font's glyph 0 is .notdef: the Type 1 font's .notdef moves to the front.
    int32_t const n = std::max(font.m_nGlyphs, 0);
    // order[i] is the Type 1 index of the glyph that becomes CFF glyph i. With the glyphs A, B,
    // .notdef it is 2, 0, 1. If .notdef is already at 0 or isn't found, the order stays as it was.
    // The charset and the charstrings below must both go through it, or names and outlines would
    // no longer match.
    std::vector<int32_t> order;
    int32_t const notdef = font.FindGlyph(".notdef");
    if (notdef > 0)
        order.push_back(notdef);
    for (int32_t g = 0; g < n; ++g) {
        if (g != notdef || notdef <= 0)
            order.push_back(g);
    }
    std::free(m_pCharset);
    m_pCharset = NewCharset(n);
    for (int32_t i = 0; i < n; ++i)
        m_pCharset[i] = sid(font.m_pGlyphNames ? font.m_pGlyphNames[order[static_cast<std::size_t>(i)]] : nullptr);
    // In Type 2 charstrings a glyph without a width has the default width, and a stated width is
    // the difference from the nominal one: with 600, a width of 500 is written as -100. Both
    // values must therefore be in place before the converter, which is given this dictionary,
    // handles the first glyph.
    m_dDefaultWidthX = m_dNominalWidthX = 600;
    m_CharStrings.Alloc(n);
    m_Subrs.Alloc(0);
    CType1ToType2Converter converter(font, this);
    for (int32_t i = 0; i < n; ++i) {
        // One glyph that can't be converted fails the whole font; the glyphs before it have
        // already been stored.
        if (converter.Parse(order[static_cast<std::size_t>(i)], &m_CharStrings[i]) < 0)
            return false;
    }
    return true;
}

// Turns each name-keyed font into a CID-keyed one whose CIDs equal its glyph indices, with a
// single font dictionary that takes over the private values. Empty slots and fonts that are
// already CID-keyed are passed over.
bool CCFF::ConvertToCID(bool const*)
{
    for (CDictionary* pFont : m_pFonts) {
        if (!pFont || pFont->IsCID())
            continue;
        CDictionary& d = *pFont;
        int32_t const n = d.m_CharStrings.m_nCount;
        // Accented glyphs that are built from two others name their parts by standard encoding
        // codes, which are resolved through glyph names. They must be expanded while the charset
        // still holds those names, so this loop has to come before the charset is replaced.
        for (int32_t g = 0; g < n; ++g) {
            CData out;
            CType2SeacReplacer replacer(&d, out);
            replacer.Parse(g);
            // Glyphs that needed no expansion keep their original charstring.
            if (replacer.m_bReplaced)
                d.m_CharStrings[g].Assign(out.m_pData, out.m_nLength);
        }
        std::free(d.m_pCharset);
        d.m_pCharset = NewCharset(n);
        // From here on the entries are CIDs and no longer SIDs: glyph 5 has CID 5. The old glyph
        // names can't be recovered from the dictionary afterwards.
        for (int32_t g = 0; g < n; ++g)
            d.m_pCharset[g] = static_cast<uint16_t>(g);
        d.m_nFontName = d.m_nBaseFontName;
        d.m_nRegistry = PutString("Adobe");
        d.m_nOrdering = PutString("Identity");
        d.m_nSupplement = 1;
        d.m_nCIDFontVersion = 1;
        d.m_nCIDFontRevision = 0;
        d.m_nCIDFontType = 0;
        d.m_nCIDCount = n;
        d.m_nUIDBase = 0;
        // A CID-keyed font keeps its private values and local subroutines in font dictionaries, so
        // one is made to hold what the top dictionary held until now.
        auto* fd = new CDictionary(this);
        // The dictionary owns both the array and the font dictionaries in it, so each entry is
        // deleted before the array.
        if (d.m_pFontDicts) {
            for (int32_t j = 0; j < d.m_nFontDicts; ++j)
                delete d.m_pFontDicts[j];
            delete[] d.m_pFontDicts;
        }
        d.m_pFontDicts = new CDictionary*[1]{fd};
        d.m_nFontDicts = 1;
        std::free(d.m_pFDSelect);
        // The zeroed array assigns every glyph to font dictionary 0, the only one there is.
        d.m_pFDSelect = static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(std::max(n, 1)), 1));
        if (!d.m_pFDSelect)
            RUV::ThrowMemoryAllocateError();
        fd->m_nPaintType = d.m_nPaintType;
        fd->m_nFontType = d.m_nFontType;
        fd->m_nCharstringType = d.m_nCharstringType;
        // The matrix moves down to the font dictionary, and the top dictionary stops claiming one.
        // In a CID-keyed font the two are multiplied, so a scale of 0.001 present in both would
        // shrink glyphs to 0.000001.
        std::copy(d.m_dFontMatrix, d.m_dFontMatrix + 6, fd->m_dFontMatrix);
        fd->m_bFontMatrix = d.m_bFontMatrix;
        d.m_bFontMatrix = false;
        std::copy(d.m_dFontBBox, d.m_dFontBBox + 4, fd->m_dFontBBox);
        fd->m_nUniqueID = d.m_nUniqueID;
        fd->m_dStrokeWidth = d.m_dStrokeWidth;
        fd->m_nFID = d.m_nFID;
        fd->m_dItalicAngle = d.m_dItalicAngle;
        fd->m_bFixedPitch = d.m_bFixedPitch;
        fd->m_dUnderlinePosition = d.m_dUnderlinePosition;
        fd->m_dUnderlineThickness = d.m_dUnderlineThickness;
        fd->m_nPostScript = d.m_nPostScript;
        fd->m_nInitialRandomSeed = d.m_nInitialRandomSeed;
        CopyArray(fd->m_dBlueValues, fd->m_nBlueValues, d.m_dBlueValues, d.m_nBlueValues, 14);
        CopyArray(fd->m_dOtherBlues, fd->m_nOtherBlues, d.m_dOtherBlues, d.m_nOtherBlues, 10);
        CopyArray(fd->m_dFamilyBlues, fd->m_nFamilyBlues, d.m_dFamilyBlues, d.m_nFamilyBlues, 14);
        CopyArray(fd->m_dFamilyOtherBlues, fd->m_nFamilyOtherBlues, d.m_dFamilyOtherBlues, d.m_nFamilyOtherBlues, 10);
        fd->m_dBlueScale = d.m_dBlueScale;
        fd->m_nBlueShift = d.m_nBlueShift;
        fd->m_nBlueFuzz = d.m_nBlueFuzz;
        fd->m_dStdHW = d.m_dStdHW;
        fd->m_dStdVW = d.m_dStdVW;
        CopyArray(fd->m_dStemSnapH, fd->m_nStemSnapH, d.m_dStemSnapH, d.m_nStemSnapH, 12);
        CopyArray(fd->m_dStemSnapV, fd->m_nStemSnapV, d.m_dStemSnapV, d.m_nStemSnapV, 12);
        fd->m_bForceBold = d.m_bForceBold;
        fd->m_nLanguageGroup = d.m_nLanguageGroup;
        fd->m_nLenIV = d.m_nLenIV;
        fd->m_dExpansionFactor = d.m_dExpansionFactor;
        // The charstrings were written against these two widths and are not rewritten, so the font
        // dictionary must have the same values or glyph widths would change.
        fd->m_dDefaultWidthX = d.m_dDefaultWidthX;
        fd->m_dNominalWidthX = d.m_dNominalWidthX;
        // Glyphs now look up local subroutines in their font dictionary. Number and order must
        // stay the same, because a Type 2 call adds a bias that depends on the count: with fewer
        // than 1240 subroutines, number 0 is called as -107.
        fd->m_Subrs.Alloc(d.m_Subrs.m_nCount);
        for (int32_t i = 0; i < d.m_Subrs.m_nCount; ++i)
            fd->m_Subrs[i].Assign(d.m_Subrs[i].m_pData, d.m_Subrs[i].m_nLength);
    }
    return true;
}

// Copies the values both formats share and makes room for the glyphs, but writes no glyph
// programs, names or encoding. ConvertToType1 uses it for the font itself and again for each font
// dictionary of a CID-keyed font.
void CDictionary::ConvertToPFB(PFB::CPFB& font) const
{
    font.m_bForceBold = m_bForceBold;
    font.m_dBlueScale = m_dBlueScale;
    font.m_bFixedPitch = m_bFixedPitch;
    font.m_dExpansionFactor = m_dExpansionFactor;
    std::copy(m_dFontBBox, m_dFontBBox + 4, font.m_dFontBBox);
    std::copy(m_dFontMatrix, m_dFontMatrix + 6, font.m_dFontMatrix);
    font.m_dItalicAngle = m_dItalicAngle;
    font.m_dStdHW = m_dStdHW;
    font.m_dStdVW = m_dStdVW;
    CopyArray(font.m_dStemSnapH, font.m_nStemSnapH, m_dStemSnapH, m_nStemSnapH, 12);
    CopyArray(font.m_dStemSnapV, font.m_nStemSnapV, m_dStemSnapV, m_nStemSnapV, 12);
    font.m_dStrokeWidth = m_dStrokeWidth;
    font.m_nBlueShift = m_nBlueShift;
    font.m_nBlueFuzz = m_nBlueFuzz;
    font.m_dUnderlinePosition = m_dUnderlinePosition;
    font.m_dUnderlineThickness = m_dUnderlineThickness;
    CopyArray(font.m_dBlueValues, font.m_nBlueValues, m_dBlueValues, m_nBlueValues, 14);
    CopyArray(font.m_dOtherBlues, font.m_nOtherBlues, m_dOtherBlues, m_nOtherBlues, 10);
    CopyArray(font.m_dFamilyBlues, font.m_nFamilyBlues, m_dFamilyBlues, m_nFamilyBlues, 14);
    CopyArray(font.m_dFamilyOtherBlues, font.m_nFamilyOtherBlues, m_dFamilyOtherBlues, m_nFamilyOtherBlues, 10);
    font.m_nFID = m_nFID;
    font.m_nFontType = m_nFontType;
    font.m_nLanguageGroup = m_nLanguageGroup;
    font.m_nLenIV = m_nLenIV;
    font.m_nPaintType = m_nPaintType;
    font.m_nUIDBase = m_nUIDBase;
    font.m_nUniqueID = m_nUniqueID;
    font.AllocGlyphs(m_CharStrings.m_nCount);
    // SIDs can only be resolved through the owner, so without one the font's strings are left
    // untouched.
    if (!m_pOwner)
        return;
    auto str = [this](uint16_t sid) { return sid ? m_pOwner->GetString(sid) : nullptr; };
    font.m_szCopyright = str(m_nCopyright);
    font.m_szFamilyName = str(m_nFamilyName);
    // The full name stands in as the font name here; for a name-keyed font, ConvertToType1
    // replaces it afterwards with the name from the CFF name list.
    font.m_szFontName = font.m_szFullName = str(m_nFullName);
    font.m_szNotice = str(m_nNotice);
    font.m_szVersion = str(m_nVersion);
    font.m_szWeight = str(m_nWeight);
}

// Converts this dictionary to a Type 1 font and fills in the printer font metrics beside it. The
// steps depend on each other: the metrics names come first because the font name is taken from
// them, and ConvertToPFB must run before the loops that write into the glyph arrays. On false, the
// font is partly filled and the metrics after the glyph loop are not set.
bool CDictionary::ConvertToType1(PFB::CPFB& font, PFM::CPFM& metrics)
{
    if (m_pOwner && m_pOwner->m_Names.m_nCount > 0) {
        CData const& name = m_pOwner->m_Names[0];
        // At most 255 bytes are taken, so both name buffers need room for 256 with the terminator.
        // A name without data counts as length 0 and is swapped for an empty literal, since memcpy
        // must not be given a null pointer.
        std::size_t const n = std::min<std::size_t>(name.m_pData ? static_cast<std::size_t>(name.m_nLength) : 0, 255);
        std::memcpy(metrics.m_szFaceName, name.m_pData ? name.m_pData : reinterpret_cast<unsigned char const*>(""), n);
        metrics.m_szFaceName[n] = 0;
        std::memcpy(metrics.m_szDriverName, metrics.m_szFaceName, n + 1);
    }
    ConvertToPFB(font);
    int32_t const n = m_CharStrings.m_nCount;
    auto str = [this](uint16_t sid) { return sid && m_pOwner ? m_pOwner->GetString(sid) : nullptr; };
    if (IsCID()) {
        font.m_nCIDCount = m_nCIDCount;
        font.m_nSupplement = m_nSupplement;
        font.m_nCIDFontVersion = m_nCIDFontVersion;
        font.m_nCIDFontRevision = m_nCIDFontRevision;
        font.m_nCIDFontType = m_nCIDFontType;
        font.m_szCIDFontName = str(m_nFontName);
        font.m_szOrdering = str(m_nOrdering);
        font.m_szRegistry = str(m_nRegistry);
        delete[] font.m_pFontDicts;
        font.m_nFontDicts = m_nFontDicts;
        font.m_pFontDicts = m_nFontDicts > 0 ? new PFB::CPFB[static_cast<std::size_t>(m_nFontDicts)] : nullptr;
        // Each font dictionary brings its own private values, font matrix and strings; the glyphs
        // pick one of them through the selector array below.
        for (int32_t j = 0; j < m_nFontDicts; ++j)
            m_pFontDicts[j]->ConvertToPFB(font.m_pFontDicts[j]);
        delete[] font.m_pFDSelect;
        // The parentheses zero the array, so a font without a selector table puts all its glyphs
        // in font dictionary 0.
        font.m_pFDSelect = new unsigned char[static_cast<std::size_t>(std::max(n, 1))]();
        if (m_pFDSelect)
            std::memcpy(font.m_pFDSelect, m_pFDSelect, static_cast<std::size_t>(n));
    } else {
        // This must follow ConvertToPFB, which has just set the font name to the full name.
        font.m_szFontName = font.Dup(metrics.m_szDriverName);
        for (int32_t g = 0; g < n; ++g) {
            char const* p = m_pCharset ? str(m_pCharset[g]) : nullptr;
            // SID 0 makes str return null, so .notdef glyphs, and all glyphs when there is no
            // charset, get the shared constant instead of a duplicate.
            font.m_pGlyphNames[g] = p ? font.Dup(p) : PFB::CPFB::kNotdef;
        }
        for (int c = 0; c < 256; ++c) {
            char const* p = str(m_encoding[c]);
            font.m_szEncoding[c] = p ? font.Dup(p) : PFB::CPFB::kNotdef;
        }
        // Widths are collected per glyph first, so that each charstring is parsed once and not
        // again for each of the 256 codes.
        std::vector<int> widths(static_cast<std::size_t>(std::max(n, 1)), 0);
        CType2WidthParser width(this);
        for (int32_t g = 0; g < n; ++g) {
            width.Parse(g);
            widths[static_cast<std::size_t>(g)] = Trunc(width.m_dWidth);
        }
        for (int c = 0; c < 256; ++c) {
            for (int32_t g = 0; g < n && m_pCharset; ++g) {
                // A code is matched to its glyph by SID. The search doesn't stop at the first
                // match, so if a SID occurs twice in the charset the later glyph's width counts. A
                // code with SID 0 takes the width of .notdef, and a code without a match leaves
                // its metrics entry alone.
                if (m_pCharset[g] == m_encoding[c])
                    metrics.m_nWidths[c] = widths[static_cast<std::size_t>(g)];
            }
        }
    }
    // Type 1 charstrings are taken over as they are; Type 2 ones have to be translated glyph by
    // glyph.
    if (m_nCharstringType == 1) {
        for (int32_t g = 0; g < n; ++g) {
            font.m_pGlyphs[g] = PFB::CPFB::NewProgram(m_CharStrings[g].m_pData, static_cast<int64_t>(m_CharStrings[g].m_nLength));
            font.m_pGlyphLengths[g] = static_cast<int64_t>(m_CharStrings[g].m_nLength);
        }
    } else if (m_nCharstringType == 2) {
        CType2ToType1Converter converter(this, font);
        for (int32_t g = 0; g < n; ++g) {
            unsigned char* p = nullptr;
            unsigned long nLength = 0;
            converter.Parse(g, p, nLength);
            font.m_pGlyphs[g] = PFB::CPFB::NewProgram(p, static_cast<int64_t>(nLength));
            font.m_pGlyphLengths[g] = static_cast<int64_t>(nLength);
            // The converter's buffer is released before the error check, so a failing glyph
            // doesn't leak it.
            std::free(p);
            if (converter.m_nError != 0)
                return false;
        }
        // Translated glyphs may use flex or hint replacement, which call subroutines 0 to 3 by
        // fixed number.
        AddFlexSubrs(font);
    }
    metrics.m_nFirstChar = 0;
    metrics.m_nLastChar = 255;
    metrics.m_nAscent = Trunc(m_dFontBBox[3]);
    // The part of the bounding box height beyond an em of 1000 units: a box from -200 to 900 is
    // 1100 high and gives 100. A box lower than 1000 gives a negative value.
    metrics.m_nInternalLeading = Trunc(m_dFontBBox[3] - m_dFontBBox[1] - 1000);
    metrics.m_nItalic = Trunc(m_dItalicAngle);
    metrics.m_nPitchAndFamily = Trunc(m_dItalicAngle) != 0 ? 1 : 0;
    metrics.m_nEtmCapHeight = Trunc(m_dBlueValues[6]);
    metrics.m_nEtmXHeight = Trunc(m_dBlueValues[2]);
    return true;
}

// Copies through the file format: the source is written out as top and private dictionary data,
// and this dictionary is cleared and parses them back. Glyph programs are not copied here. Strings
// travel as SIDs, so they keep their meaning only if both dictionaries resolve them through equal
// string tables.
bool CDictionary::Set(CDictionary const& source)
{
    CData top, priv;
    source.StoreTopDict(top);
    source.StorePrivateDict(priv);
    Clear();
    bool bRepaired = false;
    {
        CDictParser parser(this);
        // A parse error thrown as an int ends the reading but not the copy: values read up to then
        // stay, the subroutines are still copied and the result is true.
        try {
            parser.Parse(top, true);
            parser.Parse(priv, true);
        } catch (int) {
        }
        bRepaired = parser.m_bRepaired;
    }
    (void)bRepaired;
    // Local subroutines lie outside the private dictionary's own data, in an INDEX it merely
    // points to, so they need a copy of their own.
    m_Subrs.Alloc(source.m_Subrs.m_nCount);
    for (int32_t i = 0; i < source.m_Subrs.m_nCount; ++i)
        m_Subrs[i].Assign(source.m_Subrs[i].m_pData, source.m_Subrs[i].m_nLength);
    return true;
}

// Writes a readable listing of the dictionary and its glyph programs to an open file, which stays
// open for the caller. For a CID-keyed font it calls itself for each font dictionary.
bool CDictionary::DumpDictionary(FILE* pFile)
{
    if (!pFile)
        return false;
    // Never returns null, which %s must not be given. SID 0 also ends up as "(null)", so that is
    // how .notdef appears in the listing.
    auto str = [this](uint16_t sid) -> char const* {
        char const* p = sid && m_pOwner ? m_pOwner->GetString(sid) : nullptr;
        return p ? p : "(null)";
    };
    auto heading = [pFile](char const* sz) {
        std::fprintf(pFile, "\n%s:\n", sz);
        // One more than the title's length, so that the underline also covers the colon: "Top
        // Dictionary" has 14 characters and gets 15 signs.
        std::size_t const n = std::strlen(sz) + 1;
        for (std::size_t i = 0; i < n; ++i)
            std::fputc('=', pFile);
        std::fputc('\n', pFile);
    };
    auto values = [pFile](char const* sz, double const* p, int n) {
        std::fprintf(pFile, "%s:\n", sz);
        for (int i = 0; i < n; ++i)
            std::fprintf(pFile, " - %8.3lf\n", p[i]);
    };
    heading("Top Dictionary");
    std::fprintf(pFile, "Version:            %s\n", str(m_nVersion));
    std::fprintf(pFile, "Notice:             %s\n", str(m_nNotice));
    std::fprintf(pFile, "Copyright:          %s\n", str(m_nCopyright));
    std::fprintf(pFile, "FullName:           %s\n", str(m_nFullName));
    std::fprintf(pFile, "FamilyName:         %s\n", str(m_nFamilyName));
    std::fprintf(pFile, "Weight:             %s\n", str(m_nWeight));
    std::fprintf(pFile, "IsFixedPitch:       %8d\n", m_bFixedPitch ? 1 : 0);
    std::fprintf(pFile, "ItalicAngle:        %8.3lf\n", m_dItalicAngle);
    std::fprintf(pFile, "UnderlinePosition:  %8.3lf\n", m_dUnderlinePosition);
    std::fprintf(pFile, "UnderlineThickness: %8.3lf\n", m_dUnderlineThickness);
    std::fprintf(pFile, "PaintType:          %8d\n", m_nPaintType);
    std::fprintf(pFile, "CharstringType:     %8d\n", m_nCharstringType);
    if (m_bFontMatrix)
        std::fprintf(pFile, "FontMatrix:         %8.5lf %8.5lf %8.5lf %8.5lf %8.5lf %8.5lf\n", m_dFontMatrix[0],
                     m_dFontMatrix[1], m_dFontMatrix[2], m_dFontMatrix[3], m_dFontMatrix[4], m_dFontMatrix[5]);
    std::fprintf(pFile, "UniqueID:           %8d\n", m_nUniqueID);
    // A box of four zeros, within rounding, counts as not set and is left out.
    if (std::any_of(m_dFontBBox, m_dFontBBox + 4, [](double v) { return std::fabs(v) >= 1e-7; }))
        std::fprintf(pFile, "FontBBox:           %8.3lf %8.3lf %8.3lf %8.3lf\n", m_dFontBBox[0], m_dFontBBox[1],
                     m_dFontBBox[2], m_dFontBBox[3]);
    std::fprintf(pFile, "StrokeWidth:        %8.3lf\n", m_dStrokeWidth);
    std::fprintf(pFile, "SyntheticBase:      %8d\n", m_nSyntheticBase);
    std::fprintf(pFile, "PostScript:         %s\n", str(m_nPostScript));
    if (m_nBaseFontName) {
        heading("Multiple Master Extensions");
        std::fprintf(pFile, "BaseFontName:       %s\n", str(m_nBaseFontName));
        std::fprintf(pFile, "BaseFontBlend:\n");
        for (int i = 0; i < m_nBaseFontBlends; ++i)
            std::fprintf(pFile, "- %8d\n", m_nBaseFontBlend[i]);
    }
    int32_t const n = m_CharStrings.m_nCount;
    if (IsCID()) {
        heading("CID Font Extensions");
        std::fprintf(pFile, "Registry:           %s\n", str(m_nRegistry));
        std::fprintf(pFile, "Ordering:           %s\n", str(m_nOrdering));
        std::fprintf(pFile, "Supplement:         %8d\n", m_nSupplement);
        std::fprintf(pFile, "CIDFontVersion:     %8d\n", m_nCIDFontVersion);
        std::fprintf(pFile, "CIDFontRevision:    %8d\n", m_nCIDFontRevision);
        std::fprintf(pFile, "CIDFontType:        %8d\n", m_nCIDFontType);
        std::fprintf(pFile, "CIDCount:           %8d\n", m_nCIDCount);
        std::fprintf(pFile, "UIDBase:            %8d\n", m_nUIDBase);
        heading("FD Select");
        for (int32_t g = 0; g < n && m_pFDSelect; ++g)
            std::fprintf(pFile, " - %3d: %8d\n", g, m_pFDSelect[g]);
        heading("FD Array");
        for (int32_t j = 0; j < m_nFontDicts; ++j) {
            std::fprintf(pFile, "  Begin FD %s (%8d):\n", str(m_pFontDicts[j]->m_nFontName), j);
            // The nested call prints a full listing with its own headings. This is where the
            // private values of a CID-keyed font appear, since the branch for them below is only
            // for name-keyed fonts.
            m_pFontDicts[j]->DumpDictionary(pFile);
            std::fprintf(pFile, "  End FD %8d:\n", j);
        }
    } else {
        heading("Private Dictionary");
        values("BlueValues", m_dBlueValues, m_nBlueValues);
        values("OtherBlues", m_dOtherBlues, m_nOtherBlues);
        values("FamilyBlues", m_dFamilyBlues, m_nFamilyBlues);
        values("FamilyOtherBlues", m_dFamilyOtherBlues, m_nFamilyOtherBlues);
        // Three decimals round small values: a BlueScale of 0.039625 is shown as 0.040.
        std::fprintf(pFile, "BlueScale:          %8.3lf\n", m_dBlueScale);
        std::fprintf(pFile, "BlueShift:          %8d\n", m_nBlueShift);
        std::fprintf(pFile, "BlueFuzz:           %8d\n", m_nBlueFuzz);
        std::fprintf(pFile, "StdHW:              %8.3lf\n", m_dStdHW);
        std::fprintf(pFile, "StdVW:              %8.3lf\n", m_dStdVW);
        values("StemSnapH", m_dStemSnapH, m_nStemSnapH);
        values("StemSnapV", m_dStemSnapV, m_nStemSnapV);
        std::fprintf(pFile, "ForceBold:          %8d\n", m_bForceBold ? 1 : 0);
        std::fprintf(pFile, "LanguageGroup:      %8d\n", m_nLanguageGroup);
        std::fprintf(pFile, "LenIV:              %8d\n", m_nLenIV);
        std::fprintf(pFile, "ExpansionFactor:    %8.3lf\n", m_dExpansionFactor);
        std::fprintf(pFile, "InitialRandomSeed:  %8d\n", m_nInitialRandomSeed);
        std::fprintf(pFile, "DefaultWidthX:      %8.3lf\n", m_dDefaultWidthX);
        std::fprintf(pFile, "NominalWidthX:      %8.3lf\n", m_dNominalWidthX);
    }
    heading("CharSet");
    std::fprintf(pFile, "Count: %8d\n", n);
    // The charset holds SIDs in a name-keyed font and CIDs in a CID-keyed one, so only the first
    // kind may be looked up as strings.
    if (!IsCID()) {
        for (int32_t g = 0; g < n && m_pCharset; ++g)
            std::fprintf(pFile, " - %3d: %s\n", g, str(m_pCharset[g]));
        std::fprintf(pFile, "Encoding:\n");
        for (int c = 0; c < 256; ++c) {
            if (m_encoding[c])
                std::fprintf(pFile, " - %02X: %s\n", c, str(m_encoding[c]));
        }
    } else {
        for (int32_t g = 0; g < n && m_pCharset; ++g)
            std::fprintf(pFile, " - %3d: %8d\n", g, m_pCharset[g]);
    }
    heading("CharStrings");
    CType2Dumper dumper(this, pFile);
    for (int32_t g = 0; g < n; ++g) {
        char title[32];
        std::snprintf(title, sizeof title, "Glyph %3d", g);
        heading(title);
        dumper.Parse(g);
    }
    return true;
}

// Opens the file, hands it to the other overload and closes it again. Without a file name, one is
// made from the first font name, relative to the current directory. An existing file of that name
// is overwritten.
bool CDictionary::DumpDictionary(char const* szFileName)
{
    std::string name;
    if (szFileName && *szFileName) {
        name = szFileName;
    } else {
        std::string font;
        if (m_pOwner && m_pOwner->m_Names.m_nCount > 0 && m_pOwner->m_Names[0].m_pData)
            font.assign(reinterpret_cast<char const*>(m_pOwner->m_Names[0].m_pData),
                        static_cast<std::size_t>(m_pOwner->m_Names[0].m_nLength));
        // The font name is cut to 395 bytes, so the file name has at most 399 with its extension.
        name = font.substr(0, 395) + ".txt";
        for (char& c : name) {
            // The cast matters where char is signed: a byte such as 0xE9 would otherwise be
            // negative. Control characters, bytes outside ASCII and the listed punctuation become
            // spaces, so "Foo/Bar" gives "Foo Bar.txt"; the dot isn't listed and survives. A name
            // passed by the caller is not altered.
            auto const u = static_cast<unsigned char>(c);
            if (u < 0x20 || u >= 0x7f || std::strchr("\"#'()*,/:;\\^", c))
                c = ' ';
        }
        std::printf("Dumping font %s ...\n", font.c_str());
    }
    FILE* pFile = std::fopen(name.c_str(), "w");
    if (!pFile)
        return false;
    bool const bOk = DumpDictionary(pFile);
    std::fclose(pFile);
    return bOk;
}

} // namespace CFF

namespace CFF {

// Rebuilds the first font, which must be CID-keyed already, so that glyph index and CID are the
// same number from 0 to nCIDs - 1. pGlyphOfCID must have nCIDs entries, each giving the present
// glyph index for that CID. Several CIDs may share a glyph, and glyphs that no CID names are left
// out.
bool CCFF::RekeyCIDs(uint16_t const* pGlyphOfCID, int32_t nCIDs, char const* szRegistry, char const* szOrdering,
                     int32_t nSupplement)
{
    CDictionary* const pFont = m_pFonts[0];
    // The charstrings INDEX counts its glyphs in 16 bits.
    if (!pFont || !pFont->IsCID() || !pGlyphOfCID || nCIDs <= 0 || nCIDs > 0xFFFF)
        return false;
    int32_t const nGlyphs = pFont->GetGlyphCount();
    if (nGlyphs <= 0)
        return false;
    // CID 0 keeps glyph 0 whatever the map says, and an index beyond the font falls back to it
    // too. With 100 glyphs, the map 5, 7, 200 gives the sources 0, 7, 0.
    std::vector<int32_t> sources(static_cast<std::size_t>(nCIDs), 0);
    for (int32_t c = 1; c < nCIDs; ++c) {
        int32_t const g = pGlyphOfCID[c];
        sources[static_cast<std::size_t>(c)] = g < nGlyphs ? g : 0;
    }
    uint16_t const nRegistry = PutString(szRegistry);
    uint16_t const nOrdering = PutString(szOrdering);
    if (!nRegistry || !nOrdering)
        return false;
    // The new tables are built beside the old ones and come from malloc because the dictionary
    // releases its tables with std::free. Running out of memory is reported as false here, not
    // thrown as in NewCharset.
    auto* const pCharset = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * static_cast<std::size_t>(nCIDs)));
    auto* const pFDSelect =
        pFont->m_pFDSelect ? static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(nCIDs))) : nullptr;
    if (!pCharset || (pFont->m_pFDSelect && !pFDSelect)) {
        std::free(pCharset);
        std::free(pFDSelect);
        return false;
    }
    // The selector is read by old glyph index and written by CID, so the old table must stay in
    // place until this loop is done.
    for (int32_t c = 0; c < nCIDs; ++c) {
        pCharset[c] = static_cast<uint16_t>(c);
        // The Font DICT goes with the glyph: its subroutines and widths.
        if (pFDSelect)
            pFDSelect[c] = pFont->m_pFDSelect[sources[static_cast<std::size_t>(c)]];
    }
    // This is the last step that can fail. The dictionary's tables and identifiers are replaced
    // only after it, so they never describe a glyph order that wasn't put in place.
    if (!pFont->m_CharStrings.Reorder(sources.data(), nCIDs)) {
        std::free(pCharset);
        std::free(pFDSelect);
        return false;
    }
    std::free(pFont->m_pCharset);
    pFont->m_pCharset = pCharset;
    if (pFDSelect) {
        std::free(pFont->m_pFDSelect);
        pFont->m_pFDSelect = pFDSelect;
    }
    pFont->m_nRegistry = nRegistry;
    pFont->m_nOrdering = nOrdering;
    pFont->m_nSupplement = nSupplement;
    pFont->m_nCIDCount = nCIDs;
    return true;
}

} // namespace CFF
