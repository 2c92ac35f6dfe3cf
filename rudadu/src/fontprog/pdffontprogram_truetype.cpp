// The TrueType program over the sfnt table model: reading and writing, the choice of the
// cmap subtable, descriptor flags and metrics in 1000-unit glyph space, widths and names.
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cmap.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstring.h>

#include "pdffontprogram_truetype.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace PDF {

namespace tt {

// Answers font queries from the tables parsed into m_ttf, so OnRead has to come first; it also
// discards what an earlier font left behind. Getters turn font units into thousandths of the em.
// The metric setters convert back, edit the parsed fields and call Clear on the table they
// changed. Since that drops raw bytes, getters test table lengths through helpers that can derive
// them from the version. The cmap choice made here also serves the encoding and glyph maps, and
// may rewrite a subtable in place.
uint32_t Os2Length(TTF::CTTF const& ttf)
{
    if (ttf.m_os2.m_nLength)
        return ttf.m_os2.m_nLength;
    // A table whose bytes were dropped is as long as its version writes it.
    if (!ttf.GetTable(TTF::MakeTag('O', 'S', '/', '2')))
        return 0;
    switch (ttf.m_os2.version) {
    case 0:
        return 78;
    case 1:
        return 86;
    case 2:
    case 3:
    case 4:
        return 96;
    default:
        return 100;
    }
}

// Without raw bytes a listed post table with a nonzero version counts as 32 bytes, its fixed
// header. So OnGetItalicAngle still passes its length test after OnSetItalicAngle has cleared the
// table.
uint32_t PostLength(TTF::CTTF const& ttf)
{
    if (ttf.m_post.m_nLength)
        return ttf.m_post.m_nLength;
    return ttf.GetTable(TTF::MakeTag('p', 'o', 's', 't')) && ttf.m_post.version ? 32 : 0;
}

// Release the memory with std::free. A count of zero is raised to one, because calloc may return
// null for an empty request and that would look like running out of memory.
void* Calloc(size_t nCount, size_t nSize)
{
    void* p = std::calloc(nCount ? nCount : 1, nSize);
    if (!p)
        ThrowOutOfMemory();
    return p;
}

} // namespace tt

using namespace tt;

CFontProgramTrueType::CFontProgramTrueType() = default;

CFontProgramTrueType::~CFontProgramTrueType()
{
    // m_pGIDToCID is freed apart from Clear, here and in OnRead. OnRead also nulls it, so the old
    // block is not freed twice.
    std::free(m_pGIDToCID);
    Clear();
}

bool CFontProgramTrueType::OnRead(RUV::CBufferedInputStream* pInput, char const* szFontName, bool bFlag)
{
    Clear();
    std::free(m_pGIDToCID);
    m_pGIDToCID = nullptr;
    // Read takes 16-bit units, so each byte is widened as unsigned; a signed 0xE9 would become
    // 0xFFE9. The vector has to outlive the call to Read.
    std::vector<unsigned short> name;
    if (szFontName) {
        for (char const* p = szFontName; *p; ++p)
            name.push_back(static_cast<unsigned char>(*p));
        name.push_back(0);
    }
    // The points of each glyph are decoded by the operations that use them (subsetting
    // the kept glyphs), not all on reading.
    m_ttf.m_bCheckOutlines = false;
    bool const bResult = m_ttf.Read(pInput, szFontName ? name.data() : nullptr, bFlag);
    m_nLength1 = m_ttf.m_nFileLength;
    return bResult;
}

bool CFontProgramTrueType::OnWrite(RUV::CBufferedOutputStream* pOutput)
{
    bool const bResult = m_ttf.Write(pOutput);
    m_nLength1 = m_ttf.m_nFileLength;
    return bResult;
}

// Matches one exact platform and encoding pair and passes over formats other than 0, 4 and 6,
// which GetEncodingIndex does not do. The first match wins; -1 means none.
int CFontProgramTrueType::FindCMap(uint32_t nPlatformEncoding) const
{
    TTF::CCMap const& cmap = m_ttf.m_cmap;
    for (int i = 0; i < cmap.numTables; ++i) {
        TTF::CEncodingRecord const& r = cmap.m_pTables[i];
        if (TTF::MakePlatformEncoding(r.platformID, r.encodingID) == nPlatformEncoding &&
            (r.format == 0 || r.format == 4 || r.format == 6))
            return i;
    }
    return -1;
}

// Chooses by platform and encoding without looking at the format, so callers must still check
// r.format. With subtables (1,0) and (3,1), a symbolic font gets (1,0) and a nonsymbolic one gets
// (3,1).
int CFontProgramTrueType::GetEncodingIndex(bool bSymbolic)
{
    TTF::CCMap& cmap = m_ttf.m_cmap;
    if (cmap.numTables == 0 || !cmap.m_pTables)
        return -1;
    // Platform and encoding of each choice in preference order; encoding -1 takes any.
    static int const kOrder[2][4][2] = {{{3, 1}, {1, 0}, {0, -1}, {3, 0}}, {{3, 0}, {1, 0}, {0, -1}, {3, 1}}};
    int nFound = -1;
    for (auto const& choice : kOrder[bSymbolic ? 1 : 0]) {
        for (int i = 0; i < cmap.numTables && nFound < 0; ++i) {
            TTF::CEncodingRecord const& r = cmap.m_pTables[i];
            if (r.platformID == choice[0] && (choice[1] < 0 || r.encodingID == choice[1]))
                nFound = i;
        }
        if (nFound >= 0)
            break;
    }
    if (nFound < 0)
        return -1;
    TTF::CEncodingRecord& r = cmap.m_pTables[nFound];
    // Format 2 is converted in place, to format 4 for platform 3 and format 0 otherwise, because
    // the map builders have no branch for it. The index stays the same, also when conversion
    // fails, and a later call finds the new format and skips this step.
    if (r.format == 2) {
        int const nFormat = r.platformID == 3 ? 4 : 0;
        CTTFcmapHelper helper(0);
        if (helper.Load(&r) && helper.Store(&r, nFormat)) {
            cmap.Clear();
            RUV_LOG_INFO("Converted cmap platform {:d} / encoding {:d} format {:d} to format {:d}.", r.platformID,
                         r.encodingID, 2, nFormat);
        }
    }
    return nFound;
}

// ---------------------------------------------------------------------------------------
// Metrics

bool CFontProgramTrueType::OnGetFontMatrix(CTransformMatrix& matrix)
{
    // Zero units per em would divide by zero, so the call fails and leaves the matrix untouched.
    double const dUpem = m_ttf.m_head.unitsPerEm;
    if (dUpem == 0)
        return false;
    matrix = CTransformMatrix(1 / dUpem, 0, 0, 1 / dUpem, 0, 0);
    return true;
}

char const* CFontProgramTrueType::OnGetFontStretch() const
{
    if (m_ttf.m_head.macStyle & 0x20)
        return "Condensed";
    if (m_ttf.m_head.macStyle & 0x40)
        return "Expanded";
    return "Normal";
}

int CFontProgramTrueType::OnGetFontWeight() const
{
    if (Os2Length(m_ttf) > 67)
        return m_ttf.m_os2.usWeightClass;
    return (m_ttf.m_head.macStyle & 1) ? 700 : 400;
}

// Builds the PDF font descriptor flags: 1 fixed pitch, 2 serif, 4 symbolic, 8 script, 32
// nonsymbolic, 64 italic. The closing chain sets exactly one of 4 and 32.
unsigned CFontProgramTrueType::OnGetFlags() const
{
    unsigned nFlags = 0;
    if (m_ttf.m_head.macStyle & 2)
        nFlags |= 64;
    if (Os2Length(m_ttf) > 67) {
        // The high byte is the family class: 0x0A01 has class 10 and sets script, while classes 0
        // to 7 set serif. The unsigned cast keeps negative values out of the serif test.
        uint16_t const nClass = static_cast<uint16_t>(m_ttf.m_os2.sFamilyClass);
        if (nClass > 0x07FF && (nClass >> 8) == 10)
            nFlags |= 8;
        if (nClass <= 0x07FF)
            nFlags |= 2;
    }
    if (PostLength(m_ttf) >= 32) {
        if (m_ttf.m_post.isFixedPitch != 0)
            nFlags |= 1;
        if (m_ttf.m_post.italicAngle != 0)
            nFlags |= 64;
    }
    // A (3,1) subtable means nonsymbolic even if (3,0) is present too. The const_cast below is
    // needed because GetEncodingIndex may convert a subtable, so this const getter can change
    // m_ttf.
    if (FindCMap(TTF::MakePlatformEncoding(3, 1)) >= 0)
        nFlags |= 32;
    else if (FindCMap(TTF::MakePlatformEncoding(3, 0)) >= 0)
        nFlags |= 4;
    else if (const_cast<CFontProgramTrueType*>(this)->GetEncodingIndex(false) >= 0)
        nFlags |= 32;
    else
        nFlags |= 4;
    return nFlags;
}

bool CFontProgramTrueType::OnGetFontBBox(RUV::CRect& rect)
{
    double const dUpem = m_ttf.m_head.unitsPerEm;
    if (dUpem == 0)
        return false;
    TTF::CHead const& h = m_ttf.m_head;
    // Rounds to nearest where Scaled truncates: -200 at 2048 units is -97.66 and becomes -98.
    rect.left = std::round(h.xMin * 1000.0 / dUpem);
    rect.bottom = std::round(h.yMin * 1000.0 / dUpem);
    rect.right = std::round(h.xMax * 1000.0 / dUpem);
    rect.top = std::round(h.yMax * 1000.0 / dUpem);
    return true;
}

double CFontProgramTrueType::OnGetItalicAngle() const
{
    if (PostLength(m_ttf) < 32)
        return 0;
    // The angle is a signed 16.16 fixed number held in an unsigned field. Dividing by 6553.6 gives
    // tenths of a degree: -819200 becomes -125, then -12.5.
    int32_t const nAngle = static_cast<int32_t>(m_ttf.m_post.italicAngle);
    return std::round(nAngle / 6553.6) / 10;
}

namespace {

double Scaled(int nValue, unsigned nUpem)
{
    // Truncates toward zero: 1901 at 2048 units gives 928, and -483 gives -235. nUpem is widened
    // to a signed type because unsigned division would turn a negative value into a huge one.
    return nUpem ? static_cast<double>(int64_t(nValue) * 1000 / int64_t(nUpem)) : 0;
}

// v = upem * value / 1000, truncated toward zero and kept in the 16-bit range.
int16_t Unscaled(double dValue, unsigned nUpem)
{
    // 928 at 2048 units gives 1900.5, cut to 1900. A round trip can lose a unit but not gain one,
    // so setting an ascent just read leaves a stored 1901 alone.
    double const v = std::trunc(nUpem * dValue / 1000);
    return static_cast<int16_t>(v < -32767 ? -32767 : v > 32767 ? 32767 : v);
}

} // namespace

double CFontProgramTrueType::OnGetAscent() const
{
    return Scaled(m_ttf.m_hhea.ascender, m_ttf.m_head.unitsPerEm);
}

double CFontProgramTrueType::OnGetDescent() const
{
    return Scaled(m_ttf.m_hhea.descender, m_ttf.m_head.unitsPerEm);
}

double CFontProgramTrueType::OnGetLeading() const
{
    return Scaled(m_ttf.m_hhea.lineGap, m_ttf.m_head.unitsPerEm);
}

double CFontProgramTrueType::OnGetCapHeight() const
{
    return Os2Length(m_ttf) > 67 ? Scaled(m_ttf.m_os2.sCapHeight, m_ttf.m_head.unitsPerEm) : 0;
}

double CFontProgramTrueType::OnGetXHeight() const
{
    return Os2Length(m_ttf) > 67 ? Scaled(m_ttf.m_os2.sxHeight, m_ttf.m_head.unitsPerEm) : 0;
}

bool CFontProgramTrueType::OnGetCpr(uint32_t* pRanges)
{
    // The two code page words end at byte 86, so a shorter table lacks them. If both are zero the
    // base class decides.
    if (Os2Length(m_ttf) > 85) {
        pRanges[0] = m_ttf.m_os2.ulCodePageRange1;
        pRanges[1] = m_ttf.m_os2.ulCodePageRange2;
        if (pRanges[0] || pRanges[1])
            return true;
    }
    return CFontProgram::OnGetCpr(pRanges);
}

int CFontProgramTrueType::OnGetCIDCount(char const* const* pNames) const
{
    return pNames ? 256 : m_ttf.m_maxp.numGlyphs;
}

bool CFontProgramTrueType::OnSetFontWeight(int nWeight)
{
    if (nWeight >= 700)
        m_ttf.m_head.macStyle |= 1;
    return true;
}

bool CFontProgramTrueType::OnSetFlags(unsigned nFlags)
{
    if (nFlags & 1) {
        m_ttf.m_post.isFixedPitch = 1;
        m_ttf.m_post.Clear();
    }
    return true;
}

bool CFontProgramTrueType::OnSetItalicAngle(double dAngle)
{
    // Back to 16.16, so -12.5 becomes -819200. The step through int32_t is needed because
    // converting a negative double straight to an unsigned type is undefined.
    m_ttf.m_post.italicAngle = static_cast<uint32_t>(static_cast<int32_t>(dAngle * 65536));
    m_ttf.m_post.Clear();
    return true;
}

// This setter and those for descent and leading only widen: ascent and leading can rise, descent
// can go lower. Otherwise hhea and its raw bytes stay as they are.
bool CFontProgramTrueType::OnSetAscent(double d)
{
    int16_t const v = Unscaled(d, m_ttf.m_head.unitsPerEm);
    if (m_ttf.m_hhea.ascender < v) {
        m_ttf.m_hhea.ascender = v;
        m_ttf.m_hhea.Clear();
    }
    return true;
}

bool CFontProgramTrueType::OnSetDescent(double d)
{
    int16_t const v = Unscaled(d, m_ttf.m_head.unitsPerEm);
    if (v < m_ttf.m_hhea.descender) {
        m_ttf.m_hhea.descender = v;
        m_ttf.m_hhea.Clear();
    }
    return true;
}

bool CFontProgramTrueType::OnSetLeading(double d)
{
    int16_t const v = Unscaled(d, m_ttf.m_head.unitsPerEm);
    if (m_ttf.m_hhea.lineGap < v) {
        m_ttf.m_hhea.lineGap = v;
        m_ttf.m_hhea.Clear();
    }
    return true;
}

// The box only grows, and head is cleared only if a side moved. Ascent and descent then follow the
// box, so a top above hhea.ascender raises that too.
bool CFontProgramTrueType::OnSetFontBBox(CRect const& rect)
{
    unsigned const nUpem = m_ttf.m_head.unitsPerEm;
    TTF::CHead& h = m_ttf.m_head;
    int16_t const x1 = Unscaled(rect.left, nUpem), y1 = Unscaled(rect.bottom, nUpem);
    int16_t const x2 = Unscaled(rect.right, nUpem), y2 = Unscaled(rect.top, nUpem);
    bool bChanged = false;
    if (x1 < h.xMin) {
        h.xMin = x1;
        bChanged = true;
    }
    if (y1 < h.yMin) {
        h.yMin = y1;
        bChanged = true;
    }
    if (x2 > h.xMax) {
        h.xMax = x2;
        bChanged = true;
    }
    if (y2 > h.yMax) {
        h.yMax = y2;
        bChanged = true;
    }
    if (bChanged)
        h.Clear();
    OnSetDescent(rect.bottom);
    OnSetAscent(rect.top);
    return true;
}

double const* CFontProgramTrueType::OnGetWidths()
{
    if (m_pWidths)
        return m_pWidths;
    unsigned const nUpem = m_ttf.m_head.unitsPerEm;
    if (nUpem == 0)
        return nullptr;
    int const n = m_ttf.m_maxp.numGlyphs;
    m_pWidths = static_cast<double*>(Calloc(static_cast<size_t>(n), sizeof(double)));
    TTF::Chmtx const& hmtx = m_ttf.m_hmtx;
    // Stops at the shorter of the two counts to stay inside both arrays. The fraction is kept,
    // unlike in Scaled: 1229 at 2048 units gives about 600.1.
    for (int i = 0; i < n && i < hmtx.m_nMetrics; ++i)
        m_pWidths[i] = static_cast<double>(int64_t(hmtx.hMetrics[i].advanceWidth) * 1000) / nUpem;
    return m_pWidths;
}

// ---------------------------------------------------------------------------------------
// Names

unsigned short const* CFontProgramTrueType::OnGetBaseFont()
{
    RUV::CBasicString<unsigned short> family, style, fontName;
    RUV::CStringArray<unsigned short*> names;
    if (!m_ttf.m_name.GetFontNames(family, style, fontName, names) || fontName.empty())
        return nullptr;
    int n = 0;
    // Spaces are dropped and at most 255 units are kept, which leaves index 255 for the zero. The
    // result points into the object, and the next successful call overwrites it.
    for (unsigned short const* p = fontName.data(); *p && n < 255; ++p)
        if (*p != ' ')
            m_baseFont[n++] = *p;
    m_baseFont[n] = 0;
    return m_baseFont;
}

bool CFontProgramTrueType::OnSetBaseFont(unsigned short const* szName)
{
    if (!szName)
        return false;
    auto const u16 = [](char const* s) {
        std::vector<unsigned short> v;
        for (; *s; ++s)
            v.push_back(static_cast<unsigned char>(*s));
        return v;
    };
    std::vector<unsigned short> name;
    for (unsigned short const* p = szName; *p; ++p)
        name.push_back(*p);
    std::vector<unsigned short> unique = u16("PDF:");
    unique.insert(unique.end(), name.begin(), name.end());
    for (unsigned short c : u16(":001.000"))
        unique.push_back(c);
    std::vector<unsigned short> const texts[7] = {u16("This is a font which is temporarily installed. Do not use!"),
                                                  name,
                                                  u16("Regular"),
                                                  unique,
                                                  name,
                                                  u16("Version 1.0"),
                                                  name};
    TTF::CName& table = m_ttf.m_name;
    m_ttf.AddTable(TTF::MakeTag('n', 'a', 'm', 'e'), &table);
    table.FreeRecords();
    table.Reserve(14);
    for (int i = 0; i < 7; ++i) {
        std::vector<unsigned short> t = texts[i];
        t.push_back(0);
        table.AddName(3, static_cast<TTF::NameId>(i), t.data());
    }
    // Name records take the encoding of the first platform 3 cmap subtable: 0 for (3,0), 1 for
    // (3,1), and 0 if there is none. This must follow AddName, since it patches the records added
    // there.
    uint16_t nEncoding = 0;
    for (int i = 0; i < m_ttf.m_cmap.numTables; ++i)
        if (m_ttf.m_cmap.m_pTables[i].platformID == 3) {
            nEncoding = m_ttf.m_cmap.m_pTables[i].encodingID;
            break;
        }
    for (int i = 0; i < table.count; ++i)
        if (table.m_pRecords[i].platformID == 3)
            table.m_pRecords[i].encodingID = nEncoding;
    table.Clear();
    return true;
}

bool CFontProgramTrueType::OnHasGlyphOutline(int nGlyph)
{
    return TrueType::HasGlyphOutline(m_ttf, nGlyph);
}

CFontProgram::COutline* CFontProgramTrueType::GetOutline(int nGlyph, int nDepth)
{
    return TrueType::GetOutline(m_ttf, m_outlines, nGlyph, nDepth);
}

void CFontProgramTrueType::OnComputeFingerprint(RUV::CHashFunction& hash)
{
    TrueType::ComputeFingerprint(m_ttf, hash);
}

void CFontProgramTrueType::OnComputeGlyphFingerprint(RUV::CHashFunction& hash, int nGlyph, bool bWithMetrics)
{
    TrueType::ComputeGlyphFingerprint(m_ttf, hash, nGlyph, bWithMetrics);
}

} // namespace PDF
