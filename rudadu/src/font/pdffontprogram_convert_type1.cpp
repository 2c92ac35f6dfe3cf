// Rebuilding the program of a simple non-symbolic PDF font as a Type 1 font: one
// charstring per encoded glyph, drawn from the program's outlines in its own glyph space,
// with the font-wide values the program gives.
#include <rudadu/fontprog/pdffontprogram.h>

#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/fontfile/pfb.h>
#include <rudadu/fontfile/pfbcharstring.h>

#include <duzuru/core/ruvgraphics.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace PDF {

namespace {

// The Weight entry of a weight class.
char const* WeightName(int nWeight) noexcept
{
    // The thresholds run from high to low, so the first match decides. From 500 up a class
    // includes its lower bound, while the three lowest tests exclude theirs: 400 gives Regular,
    // 300 gives Light, 301 gives Regular again, and 100 or less falls through to Thin.
    if (nWeight >= 900)
        return "Black";
    if (nWeight >= 800)
        return "Extrabold";
    if (nWeight >= 700)
        return "Bold";
    if (nWeight >= 600)
        return "Semibold";
    if (nWeight >= 500)
        return "Medium";
    if (nWeight > 300)
        return "Regular";
    if (nWeight > 200)
        return "Light";
    if (nWeight > 100)
        return "Extralight";
    return "Thin";
}

// Rounds down to a whole number, so -0.5 becomes -1 and not 0. NaN and infinities become 0, which
// keeps them out of the charstrings.
double Floor(double v) noexcept
{
    return std::isfinite(v) ? std::floor(v) : 0;
}

// Turns a finished charstring into the block stored in the font and reports its length through
// nLength. Call it after EndChar, while the generator still exists.
unsigned char* Program(PFB::CType1CharStringGenerator const& gen, int64_t& nLength)
{
    nLength = gen.GetLength();
    return PFB::CPFB::NewProgram(gen.GetData(), nLength);
}

} // namespace

// Both false returns come before pfb is touched. Past them the conversion always ends in true,
// even when no code reaches a glyph and only .notdef is written.
bool CFontProgram::ConvertToPFB(PFB::CPFB& pfb, CFont* pFont)
{
    // Only the program of a simple non-symbolic font with a descriptor converts.
    if (!pFont || pFont->IsCID() || pFont->IsSymbolic())
        return false;
    CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
    CFontProgram* p = pDescriptor ? pDescriptor->GetFontProgram(pFont) : nullptr;
    if (!p)
        return false;

    // The names: the base font in 8 bits without spaces.
    std::string base;
    // The 127 limit counts kept characters, not skipped spaces. "Arial Bold" becomes "ArialBold",
    // and a unit of 0x100 or above becomes a question mark.
    for (unsigned short const* s = pFont->GetBaseFont(); s && *s && base.size() < 127; ++s)
        if (*s != ' ')
            base += static_cast<char>(*s < 0x100 ? *s : '?');
    char const* szName = pfb.Dup(base.c_str());
    pfb.m_szFontName = pfb.m_szFullName = pfb.m_szFamilyName = szName;

    // The encoding of the PDF font, and the glyphs its names reach.
    CEncoding* pEncoding = pFont->GetEncoding();
    char const* const* pNames = pEncoding ? pEncoding->GetEncoding() : nullptr;
    for (int c = 0; c < 256; ++c) {
        char const* sz = pNames ? pNames[c] : nullptr;
        // Every slot gets a string, so a code without a name, or a font without an encoding, reads
        // as empty and not as null.
        pfb.m_szEncoding[c] = sz ? pfb.Dup(sz) : PFB::CPFB::kEmpty;
    }
    uint16_t* pMap = nullptr;
    int nMap = 0;
    if (p->OnGetCIDToGIDMap(256, false, pNames)) {
        // The map is taken over from the program: clearing its fields leaves this function as the
        // sole owner, which must free the map after the glyph loop. A return added in between
        // would leak it.
        pMap = p->m_pCIDToGIDMap;
        nMap = p->m_nCIDToGIDMap;
        p->m_pCIDToGIDMap = nullptr;
        p->m_nCIDToGIDMap = 0;
    }
    double const* pWidths = p->OnGetWidths();
    int const nProgramGlyphs = p->OnGetGlyphCount();
    // Glyphs outside the program's range, or a program without widths, get width 0.
    auto width = [&](int g) { return pWidths && g >= 0 && g < nProgramGlyphs ? Floor(pWidths[g]) : 0.0; };

    // Glyph 0 and one glyph per code: 257 at most.
    pfb.AllocGlyphs(257);
    int nGlyphs = 0;
    {
        PFB::CType1CharStringGenerator gen;
        // .notdef keeps the width of glyph 0 but is given no outline.
        gen.SBW(0, 0, width(0), 0);
        gen.EndChar();
        pfb.m_pGlyphNames[0] = PFB::CPFB::kNotdef;
        pfb.m_pGlyphs[0] = Program(gen, pfb.m_pGlyphLengths[0]);
        nGlyphs = 1;
    }

    for (int c = 0; c < 256; ++c) {
        // Codes past the end of the map, or all codes when there is no map, yield glyph 0 and are
        // skipped below.
        int const g = pMap && c < nMap ? pMap[c] : 0;
        char const* sz = pNames ? pNames[c] : nullptr;
        if (g < 1 || g > 0xFFFE || !sz || !*sz || std::strcmp(sz, ".notdef") == 0)
            continue;
        bool bSeen = false;
        // Glyphs are stored by name, so the first code with a name supplies the outline. A later
        // code with the same name needs no second entry, as m_szEncoding already leads it to that
        // name.
        for (int k = 0; k < nGlyphs && !bSeen; ++k)
            bSeen = std::strcmp(pfb.m_pGlyphNames[k], sz) == 0;
        if (bSeen)
            continue;
        PFB::CType1CharStringGenerator gen;
        COutline const* pOutline = g < nProgramGlyphs ? p->OnGetGlyphOutline(g, false) : nullptr;
        if (pOutline && pOutline->m_nType == eOutlinePath) {
            auto const* path = static_cast<CPath const*>(pOutline);
            gen.SBW(0, 0, width(g), 0);
            int const n = path->m_nPoints;
            for (int i = 0; i < n; ++i) {
                CPoint const& q = path->m_pPoints[i];
                // The low seven bits hold the kind of point; the close flag is tested separately
                // once the segment is drawn.
                uint8_t nKind = path->m_pKinds[i];
                switch (nKind & 0x7F) {
                case ePointMove:
                    gen.MoveTo(Floor(q.x), Floor(q.y));
                    break;
                case ePointLine:
                    gen.LineTo(Floor(q.x), Floor(q.y));
                    break;
                case ePointCubic:
                    // A cubic takes three consecutive points. At i = 4 it uses 4, 5 and 6, and the
                    // loop goes on at 7. A curve cut short by the end of the array is dropped, so
                    // nothing is read past it.
                    if (i + 2 < n) {
                        CPoint const& q2 = path->m_pPoints[i + 1];
                        CPoint const& q3 = path->m_pPoints[i + 2];
                        gen.CurveTo(Floor(q.x), Floor(q.y), Floor(q2.x), Floor(q2.y), Floor(q3.x), Floor(q3.y));
                        i += 2;
                        // The close flag that counts for a curve is the one on its end point, so
                        // the kind is read again there.
                        nKind = path->m_pKinds[i];
                    }
                    break;
                default:
                    break;
                }
                if (nKind & ePointClose)
                    gen.ClosePath();
            }
        }
        gen.EndChar();
        pfb.m_pGlyphNames[nGlyphs] = pfb.Dup(sz);
        pfb.m_pGlyphs[nGlyphs] = Program(gen, pfb.m_pGlyphLengths[nGlyphs]);
        ++nGlyphs;
    }
    // Freed with std::free, and harmless when no map was obtained, since the pointer is then null.
    std::free(pMap);
    pfb.m_nGlyphs = nGlyphs;

    // The font-wide values of the program.
    CTransformMatrix matrix(0.001, 0, 0, 0.001, 0, 0);
    // The matrix goes in preset to 0.001, under which 500 units become 0.5. Widths and outlines
    // above were copied unscaled, so they are only right together with this matrix.
    p->OnGetFontMatrix(matrix);
    double const m[6] = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f};
    std::memcpy(pfb.m_dFontMatrix, m, sizeof m);
    RUV::CRect box;
    p->OnGetFontBBox(box);
    pfb.m_dFontBBox[0] = box.left;
    pfb.m_dFontBBox[1] = box.bottom;
    pfb.m_dFontBBox[2] = box.right;
    pfb.m_dFontBBox[3] = box.top;
    unsigned const nFlags = p->OnGetFlags();
    pfb.m_bFixedPitch = (nFlags & 1) != 0;
    pfb.m_bForceBold = (nFlags & 0x40000) != 0;
    pfb.m_dItalicAngle = p->OnGetItalicAngle();
    pfb.m_dStdHW = p->OnGetStemH();
    pfb.m_dStdVW = p->OnGetStemV();
    pfb.m_szWeight = pfb.Dup(WeightName(p->OnGetFontWeight()));

    return true;
}

} // namespace PDF
