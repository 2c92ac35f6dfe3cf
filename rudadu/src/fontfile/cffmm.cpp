// Multiple-master instances: the weight vector and blends of a multiple-master Type 1
// font, and single-master instances made from it as CFF or Type 1 fonts, optionally with
// the advance width of each glyph matched through the width axis.
#include <rudadu/fontfile/cff.h>

#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvobject.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace PFB {

// Turns design coordinates into one weight per master and stores them in the font, where Blend()
// reads them until the next call. Coordinates are first mapped from user to normalized values,
// then each master's weight is the product over the axes of its closeness to that point. pDesign
// needs an entry for each axis of the font.
void CPFB::ComputeWeightVector(double const* pDesign)
{
    if (!m_pMasters || !m_pWeightVector || m_nMasters <= 0)
        return;
    int const nAxes = std::clamp(m_nAxes, 0, kMaxAxes);
    double n[kMaxAxes] = {};
    double range[kMaxAxes] = {};
    for (int i = 0; i < nAxes; ++i) {
        // Four numbers per axis: low user value, its normalized value, high user value, its
        // normalized value. Without a map, user values from 0 to 1 stand for themselves.
        double const* map = m_pDesignMap ? m_pDesignMap + 4 * i : nullptr;
        double const loU = map ? map[0] : 0, loN = map ? map[1] : 0, hiU = map ? map[2] : 1, hiN = map ? map[3] : 1;
        range[i] = hiN - loN;
        // An axis whose two user values are equal cannot be moved along: it stays at its
        // first point.
        if (hiU == loU || !std::isfinite(pDesign[i])) {
            n[i] = loN;
            continue;
        }
        // Held within the axis, so a request beyond either end gives the end master and not an
        // extrapolation. The min and max allow for a map that runs downwards.
        double const u = std::clamp(pDesign[i], std::min(loU, hiU), std::max(loU, hiU));
        // Linear mapping: with 200 mapped to 0 and 800 to 1, a request of 350 gives 0.25.
        n[i] = (u - loU) * (hiN - loN) / (hiU - loU) + loN;
    }
    for (int m = 0; m < m_nMasters; ++m) {
        double w = 1;
        for (int i = 0; i < nAxes; ++i) {
            double const p = m_pDesignPositions ? m_pDesignPositions[m * nAxes + i] : 0;
            // An axis without normalized extent cannot be divided by. Masters that sit on its
            // point keep their weight and the others get 0.
            if (range[i] == 0)
                w *= std::fabs(n[i] - p) < 1e-9 ? 1 : 0;
            else
                w *= 1 - std::fabs(n[i] - p) / std::fabs(range[i]);
        }
        m_pWeightVector[m] = w;
    }
}

// The weighted sum of one value per master: weights 0.75 and 0.25 with values 80 and 160 give 100.
// pValues must have an entry for each master up to kMaxMasters. Without masters or weights the
// result is 0.
double CPFB::Blend(double const* pValues) const
{
    if (!m_pMasters || !m_pWeightVector)
        return 0;
    double sum = 0;
    for (int m = 0; m < std::min(m_nMasters, kMaxMasters); ++m)
        sum += m_pWeightVector[m] * pValues[m];
    return sum;
}

// Writes the flex calls back into the copied program with callothersubr (12 16), arguments first,
// then their count and the number of the routine.
void CType1CharStringBlender::OnCallOtherSubr(int nNumber, int nCount)
{
    switch (nNumber) {
    case 0:
        // Bounded by the stored arguments as well as by the count, so a program that claims too
        // many cannot read past them.
        for (int i = 0; i < nCount && i < m_nOtherSubrs; ++i)
            m_pGenerator->PutOpnd(static_cast<int>(m_otherSubrStack[i].m_nValue));
        m_pGenerator->PutOpnd(nCount);
        m_pGenerator->PutOpnd(0);
        m_pGenerator->PutOp(12);
        m_pGenerator->PutOp(16);
        // The end of a flex returns the final point, fetched with two pops (12 17). The flag tells
        // OnSetCP() that the coordinates are already on the stack of the written program.
        for (int i = 0; i < 2; ++i) {
            m_pGenerator->PutOp(12);
            m_pGenerator->PutOp(17);
        }
        m_bFlexEnded = true;
        break;
    case 1:
    case 2:
        for (int i = 0; i < nCount && i < m_nOtherSubrs; ++i)
            m_pGenerator->PutOpnd(static_cast<int>(m_otherSubrStack[i].m_nValue));
        m_pGenerator->PutOpnd(nCount);
        m_pGenerator->PutOpnd(nNumber);
        m_pGenerator->PutOp(12);
        m_pGenerator->PutOp(16);
        break;
    case 3:
        // The replacement hints are skipped: the following callsubr calls subroutine 3.
        CType1CharStringParser::OnCallOtherSubr(nNumber, nCount);
        break;
    default:
        break;
    }
}

// After a flex, setcurrentpoint (12 33) is written without operands because the two pops before it
// supply them. Writing x and y again would leave extra operands behind. The flag is good for one
// call.
void CType1CharStringBlender::OnSetCP(double x, double y)
{
    if (!m_bFlexEnded) {
        CType1CharStringCopier::OnSetCP(x, y);
        return;
    }
    m_bFlexEnded = false;
    m_pGenerator->PutOp(12);
    m_pGenerator->PutOp(33);
}

} // namespace PFB

namespace CFF {

namespace {

// The values an instance takes from the masters.
struct CMasterValues {
    // A reference, so the blends use whatever weights the font holds at the time of the call.
    // ComputeWeightVector() must have run for the wanted design first.
    PFB::CPFB const& font;
    // Gathers one field from the masters through a member pointer and blends it, which spares a
    // separate loop for each font value.
    double Blend(double PFB::CPFB::* field) const
    {
        double v[PFB::CPFB::kMaxMasters] = {};
        for (int m = 0; m < std::min(font.m_nMasters, PFB::CPFB::kMaxMasters); ++m)
            v[m] = font.m_pMasters[m].*field;
        return font.Blend(v);
    }
    template <std::size_t N>
    double BlendAt(double (PFB::CPFB::*field)[N], int i) const
    {
        // The index is not checked here; callers clamp their counts to the size of the array
        // before looping.
        double v[PFB::CPFB::kMaxMasters] = {};
        for (int m = 0; m < std::min(font.m_nMasters, PFB::CPFB::kMaxMasters); ++m)
            v[m] = (font.m_pMasters[m].*field)[i];
        return font.Blend(v);
    }
};

std::string InstanceName(PFB::CPFB const& font, double const* pDesign)
{
    // Coordinates are cut towards zero, and a value that is not finite counts as 0. The clamp
    // keeps the cast within long long. A font named Sans at 350.7 and 600 becomes
    // Sans_350wt_600wd.
    auto trunc = [](double d) { return std::isfinite(d) ? static_cast<long long>(std::clamp(d, -1e15, 1e15)) : 0LL; };
    return std::string(font.m_szFontName ? font.m_szFontName : "") + "_" + std::to_string(trunc(pDesign[0])) + "wt_" +
           std::to_string(trunc(pDesign[1])) + "wd";
}

// The design vector of a glyph: the given weight and width, the font's own further axes.
void Design(PFB::CPFB const& font, double weight, double width, double* out)
{
    // Fills kMaxAxes entries, so out must have room for that many, and then replaces the first
    // two. The third number of an instance request is a slant angle and is not taken as an axis
    // here.
    for (int a = 0; a < PFB::CPFB::kMaxAxes; ++a)
        out[a] = font.m_dDesignVector[a];
    out[0] = weight;
    out[1] = width;
}

// Sets the weights for a glyph; with a requested width, the width coordinate that gives
// it (two probes along the width axis), else the font's own width coordinate.
void GlyphWeights(PFB::CPFB& font, int32_t g, double weight, double requested, double significant)
{
    // The weights are set for the font's own width first. They serve as the result if no width is
    // requested and as the first probe otherwise.
    double const D = font.m_dDesignVector[1];
    double dv[PFB::CPFB::kMaxAxes];
    Design(font, weight, D, dv);
    font.ComputeWeightVector(dv);
    // Written as a negation so that a NaN request also stops here, with the default weights in
    // place.
    if (!(std::fabs(requested) > significant) || !font.m_pGlyphs || !font.m_pGlyphs[g])
        return;
    // Reads the advance under the weights now in the font, so each measurement has to follow its
    // own ComputeWeightVector() call.
    auto measure = [&font, g]() {
        PFB::CType1CharWidthParser w(font);
        w.Parse(font.m_pGlyphs[g], static_cast<unsigned long>(font.m_pGlyphLengths[g]));
        return w.m_wx;
    };
    double const w0 = measure();
    Design(font, weight, D + 100, dv);
    font.ComputeWeightVector(dv);
    double const w1 = measure();
    double coordinate = D;
    // Equal probes leave the width axis where the font has it.
    if (std::fabs(w1 - w0) > 1e-9) {
        // Assumes the advance grows linearly along the axis: with 500 at D, 540 at D + 100 and 520
        // requested, the coordinate is D + 50. It may lie beyond the probes, but
        // ComputeWeightVector() clamps it to the axis, so a width out of reach gets the nearest
        // end.
        coordinate = D + (requested - w0) * 100 / (w1 - w0);
        if (!std::isfinite(coordinate))
            coordinate = D;
    }
    // The weights stay in the font for the caller, which has to convert this glyph before asking
    // for the next one.
    Design(font, weight, coordinate, dv);
    font.ComputeWeightVector(dv);
}

// Type 1 to Type 2 with the blends evaluated, fixed widths centred and accented
// characters expanded into their components.
class CBlender : public CType1ToType2Converter {
public:
    using CType1ToType2Converter::CType1ToType2Converter;
    ~CBlender() override = default;

    // Moves m_cpx but not the pen, so the shift reaches the output through the next path operator.
    // A fixed width of 600 for a glyph of 500 moves the outline by 50 and centres it. The accent's
    // offset is applied the same way.
    void OnSBW(double sbx, double sby, double wx, double wy) override
    {
        if (std::fabs(m_dFixedWidth) > 1e-7) {
            m_cpx += (m_dFixedWidth - wx) / 2;
            wx = m_dFixedWidth;
        }
        if (m_bAccent) {
            m_cpx += m_offX;
            m_cpy += m_offY;
        }
        // Inside a seac the composite has already written its width, so the components add none.
        if (!m_bInSeac)
            CType1ToType2Converter::OnSBW(sbx, sby, wx, wy);
    }
    // Hints of the accent are dropped here and in the three methods below, as they would come
    // after the outline of the base.
    void OnHStem(double y, double dy) override
    {
        if (!m_bAccent)
            CType1ToType2Converter::OnHStem(y, dy);
    }
    void OnVStem(double x, double dx) override
    {
        if (!m_bAccent)
            CType1ToType2Converter::OnVStem(x, dx);
    }
    void OnHStem3(double y0, double dy0, double y1, double dy1, double y2, double dy2) override
    {
        if (!m_bAccent)
            CType1ToType2Converter::OnHStem3(y0, dy0, y1, dy1, y2, dy2);
    }
    void OnVStem3(double x0, double dx0, double x1, double dx1, double x2, double dx2) override
    {
        if (!m_bAccent)
            CType1ToType2Converter::OnVStem3(x0, dx0, x1, dx1, x2, dx2);
    }
    // The base's endchar is swallowed so that the accent can follow. The accent's first one ends
    // the glyph, and the flag suppresses a second.
    void OnEndChar() override
    {
        if (m_bInSeac && !m_bAccent)
            return;
        if (m_bAccent) {
            if (m_bAccentEnded)
                return;
            m_bAccentEnded = true;
        }
        CType1ToType2Converter::OnEndChar();
    }
    // Draws the base and then the accent into the same program, looking both up by glyph name from
    // their StandardEncoding codes. A code without a name skips that component and still draws the
    // other.
    void OnSeac(double asb, double adx, double ady, int bchar, int achar) override
    {
        // The components nest like subroutines: a glyph that names itself ends at the cap.
        if (m_bInSeac || !CanNest())
            return;
        auto name = [](int code) -> char const* {
            return code >= 0 && code < 256 ? PDF::g_szGlyph[PDF::g_iStandardEncoding[code]] : nullptr;
        };
        char const* szBase = name(bchar);
        char const* szAccent = name(achar);
        // Saved before the base is parsed, because the base's own sidebearing can replace m_sbx.
        double const sbx = m_sbx;
        m_bInSeac = true;
        if (szBase && *szBase)
            ParseGlyph(szBase);
        m_bAccent = true;
        // The accent's origin relative to the composite's, with asb taken off since the accent
        // brings its own sidebearing: 150 - 30 + 40 gives 160. OnSBW() adds it when the accent
        // starts.
        m_offX = adx - asb + sbx;
        m_offY = ady;
        m_bAccentEnded = false;
        if (szAccent && *szAccent)
            ParseGlyph(szAccent);
        // One blender converts the whole font, so the seac state must be back at rest before the
        // next glyph.
        m_bAccent = false;
        m_bInSeac = false;
        m_offX = m_offY = 0;
        // One endchar, whether or not the accent brought its own.
        if (!m_bAccentEnded)
            CType1ToType2Converter::OnEndChar();
    }

    // The advance forced on the glyph, or 0 to keep its own. It is set before each Parse().
    double m_dFixedWidth = 0;
    // True while either component runs; m_bAccent is true for the accent alone.
    bool m_bInSeac = false;
    bool m_bAccent = false;
    bool m_bAccentEnded = false;
    double m_offX = 0, m_offY = 0;
};

} // namespace

// pDesign holds weight, width and slant angle. pWidths is null or has one advance per glyph of
// this font, where 0 asks for no change. A font without masters or a weight vector returns false
// and leaves target as it was.
bool CPFB_MM::CreateInstance(CCFF& target, double const* pDesign, double const* pWidths)
{
    if (!m_pMasters || m_nMasters <= 0 || !m_pWeightVector)
        return false;
    double dv[kMaxAxes];
    Design(*this, pDesign[0], pDesign[1], dv);
    // The weights must be in place before any blend below. The glyph loop can change them per
    // glyph, which is why the dictionary values are blended first, and the font keeps the last
    // weights afterwards.
    ComputeWeightVector(dv);
    std::string const name = InstanceName(*this, pDesign);
    target.m_Names.Alloc(1);
    target.m_Names[0].Assign(reinterpret_cast<unsigned char const*>(name.data()), name.size());
    target.m_TopDicts.Alloc(1);
    // The dictionary that was in the slot is released before the new one takes its place.
    delete target.m_pFonts[0];
    auto* d = new CDictionary(&target);
    target.m_pFonts[0] = d;
    CMasterValues const masters{*this};
    uint16_t const sidName = target.PutString(name.c_str());
    d->m_nFullName = d->m_nFamilyName = sidName;
    d->m_nVersion = target.PutString(m_szVersion);
    d->m_nNotice = target.PutString(m_szNotice);
    d->m_nCopyright = target.PutString(m_szCopyright);
    d->m_nWeight = target.PutString(m_szWeight);
    for (int c = 0; c < 256; ++c) {
        char const* sz = m_szEncoding[c];
        // SID 0 is .notdef, so codes without a name and codes named .notdef both become 0.
        d->m_encoding[c] = !sz || std::strcmp(sz, ".notdef") == 0 ? 0 : target.PutString(sz);
    }
    d->m_nPaintType = m_nPaintType;
    d->m_nFontType = m_nFontType;
    std::copy(m_dFontBBox, m_dFontBBox + 4, d->m_dFontBBox);
    d->m_nUniqueID = m_nUniqueID;
    d->m_dStrokeWidth = m_dStrokeWidth;
    d->m_nFID = m_nFID;
    std::copy(m_dFontMatrix, m_dFontMatrix + 6, d->m_dFontMatrix);
    d->m_bFontMatrix = true;
    double const s = pDesign[2];
    // A slant other than zero replaces the blended italic angle and also shears the font matrix.
    // An angle of -12 with 0.001 in the first element gives about 0.00021, which leans the glyphs
    // to the right.
    d->m_dItalicAngle = s != 0 ? s : masters.Blend(&PFB::CPFB::m_dItalicAngle);
    if (s != 0)
        d->m_dFontMatrix[2] = d->m_dFontMatrix[0] * std::sin(-s * 3.14159 / 180);
    d->m_bFixedPitch = m_bFixedPitch;
    d->m_dUnderlinePosition = masters.Blend(&PFB::CPFB::m_dUnderlinePosition);
    d->m_dUnderlineThickness = masters.Blend(&PFB::CPFB::m_dUnderlineThickness);
    // The counts are clamped before the loops so that a bad one cannot index past the arrays; the
    // same holds for the other blue and stem lists.
    d->m_nBlueValues = std::clamp(m_nBlueValues, 0, 14);
    for (int i = 0; i < d->m_nBlueValues; ++i)
        d->m_dBlueValues[i] = masters.BlendAt(&PFB::CPFB::m_dBlueValues, i);
    d->m_nOtherBlues = std::clamp(m_nOtherBlues, 0, 10);
    for (int i = 0; i < d->m_nOtherBlues; ++i)
        d->m_dOtherBlues[i] = masters.BlendAt(&PFB::CPFB::m_dOtherBlues, i);
    d->m_nFamilyBlues = std::clamp(m_nFamilyBlues, 0, 14);
    for (int i = 0; i < d->m_nFamilyBlues; ++i)
        d->m_dFamilyBlues[i] = masters.BlendAt(&PFB::CPFB::m_dFamilyBlues, i);
    d->m_nFamilyOtherBlues = std::clamp(m_nFamilyOtherBlues, 0, 10);
    for (int i = 0; i < d->m_nFamilyOtherBlues; ++i)
        d->m_dFamilyOtherBlues[i] = masters.BlendAt(&PFB::CPFB::m_dFamilyOtherBlues, i);
    d->m_dBlueScale = masters.Blend(&PFB::CPFB::m_dBlueScale);
    d->m_nBlueShift = m_nBlueShift;
    d->m_nBlueFuzz = m_nBlueFuzz;
    d->m_dStdHW = masters.Blend(&PFB::CPFB::m_dStdHW);
    d->m_dStdVW = masters.Blend(&PFB::CPFB::m_dStdVW);
    d->m_nStemSnapH = std::clamp(m_nStemSnapH, 0, 12);
    for (int i = 0; i < d->m_nStemSnapH; ++i)
        d->m_dStemSnapH[i] = masters.BlendAt(&PFB::CPFB::m_dStemSnapH, i);
    d->m_nStemSnapV = std::clamp(m_nStemSnapV, 0, 12);
    for (int i = 0; i < d->m_nStemSnapV; ++i)
        d->m_dStemSnapV[i] = masters.BlendAt(&PFB::CPFB::m_dStemSnapV, i);
    // A threshold of 0 means none is set, so the flag stays off whatever the weight.
    d->m_bForceBold = m_dForceBoldThreshold != 0 && pDesign[0] > m_dForceBoldThreshold;
    d->m_nLanguageGroup = m_nLanguageGroup;
    d->m_nLenIV = m_nLenIV;
    d->m_dExpansionFactor = m_dExpansionFactor;
    // The converter reads both values when it writes a width, so they have to be set before the
    // glyphs are parsed. Glyphs with exactly this advance carry no width operand.
    d->m_dDefaultWidthX = d->m_dNominalWidthX = m_dDesignVector[1];
    // Glyph 0 of a CFF font is .notdef.
    int32_t const n = std::max(m_nGlyphs, 0);
    std::vector<int32_t> order;
    // order maps new positions to old indices. With .notdef at index 2 of three glyphs it is 2, 0,
    // 1; with .notdef already first or not found, the order stays.
    int32_t const notdef = FindGlyph(".notdef");
    if (notdef > 0)
        order.push_back(notdef);
    for (int32_t g = 0; g < n; ++g) {
        if (g != notdef || notdef <= 0)
            order.push_back(g);
    }
    // At least one entry is requested, so a font without glyphs does not mistake an empty
    // allocation for a failure.
    d->m_pCharset = static_cast<uint16_t*>(std::calloc(static_cast<std::size_t>(std::max(n, 1)), sizeof(uint16_t)));
    if (!d->m_pCharset)
        RUV::ThrowMemoryAllocateError();
    for (int32_t i = 0; i < n; ++i) {
        char const* sz = m_pGlyphNames ? m_pGlyphNames[order[static_cast<std::size_t>(i)]] : nullptr;
        d->m_pCharset[i] = !sz || std::strcmp(sz, ".notdef") == 0 ? 0 : target.PutString(sz);
    }
    d->m_CharStrings.Alloc(n);
    CBlender blender(*this, d);
    for (int32_t i = 0; i < n; ++i) {
        int32_t const g = order[static_cast<std::size_t>(i)];
        blender.m_dFixedWidth = 0;
        if (pWidths) {
            // Widths go by the old index g, while the charset and charstrings go by the new
            // position i. The weights must be set before Parse() evaluates the blends.
            GlyphWeights(*this, g, pDesign[0], pWidths[g], 1e-7);
            // Pins the advance to the requested number even where the width axis cannot reach it;
            // the blender then centres the outline.
            blender.m_dFixedWidth = std::fabs(pWidths[g]) > 1e-7 ? pWidths[g] : 0;
        }
        blender.Parse(g, &d->m_CharStrings[i]);
    }
    return true;
}

} // namespace CFF

namespace PFB {

// The Type 1 counterpart of CPFB_MM::CreateInstance(), with the same meaning of pDesign and
// pWidths. Glyphs keep their order here, and charstrings stay in Type 1 form.
bool CPFB::CreateInstance(CPFB& target, double const* pDesign, double const* pWidths)
{
    if (!m_pMasters || m_nMasters <= 0 || !m_pWeightVector)
        return false;
    double dv[kMaxAxes];
    CFF::Design(*this, pDesign[0], pDesign[1], dv);
    ComputeWeightVector(dv);
    target.Init();
    CFF::CMasterValues const masters{*this};
    std::string const name = CFF::InstanceName(*this, pDesign);
    target.m_szFontName = target.Dup(name.c_str());
    // The three names share one string, so none of them may be freed on its own.
    target.m_szFullName = target.m_szFamilyName = target.m_szFontName;
    target.m_szVersion = target.Dup(m_szVersion);
    target.m_szNotice = target.Dup(m_szNotice);
    target.m_szCopyright = target.Dup(m_szCopyright);
    target.m_szWeight = target.Dup(m_szWeight);
    // Copies pointers and not the strings, so the encoding names must live as long as target uses
    // them.
    std::copy(m_szEncoding, m_szEncoding + 256, target.m_szEncoding);
    target.m_nPaintType = m_nPaintType;
    target.m_nFontType = m_nFontType;
    std::copy(m_dFontBBox, m_dFontBBox + 4, target.m_dFontBBox);
    target.m_nUniqueID = m_nUniqueID;
    target.m_dStrokeWidth = m_dStrokeWidth;
    target.m_nFID = m_nFID;
    std::copy(m_dFontMatrix, m_dFontMatrix + 6, target.m_dFontMatrix);
    double const s = pDesign[2];
    target.m_dItalicAngle = s != 0 ? s : masters.Blend(&CPFB::m_dItalicAngle);
    if (s != 0)
        target.m_dFontMatrix[2] = target.m_dFontMatrix[0] * std::sin(-s * 3.14159 / 180);
    target.m_bFixedPitch = m_bFixedPitch;
    target.m_dUnderlinePosition = masters.Blend(&CPFB::m_dUnderlinePosition);
    target.m_dUnderlineThickness = masters.Blend(&CPFB::m_dUnderlineThickness);
    // Clamped to the array limits as in the CFF case, since the loops index both this font's
    // masters and target.
    target.m_nBlueValues = std::clamp(m_nBlueValues, 0, kMaxBlueValues);
    for (int i = 0; i < target.m_nBlueValues; ++i)
        target.m_dBlueValues[i] = masters.BlendAt(&CPFB::m_dBlueValues, i);
    target.m_nOtherBlues = std::clamp(m_nOtherBlues, 0, kMaxOtherBlues);
    for (int i = 0; i < target.m_nOtherBlues; ++i)
        target.m_dOtherBlues[i] = masters.BlendAt(&CPFB::m_dOtherBlues, i);
    target.m_nFamilyBlues = std::clamp(m_nFamilyBlues, 0, kMaxBlueValues);
    for (int i = 0; i < target.m_nFamilyBlues; ++i)
        target.m_dFamilyBlues[i] = masters.BlendAt(&CPFB::m_dFamilyBlues, i);
    target.m_nFamilyOtherBlues = std::clamp(m_nFamilyOtherBlues, 0, kMaxOtherBlues);
    for (int i = 0; i < target.m_nFamilyOtherBlues; ++i)
        target.m_dFamilyOtherBlues[i] = masters.BlendAt(&CPFB::m_dFamilyOtherBlues, i);
    target.m_dBlueScale = masters.Blend(&CPFB::m_dBlueScale);
    target.m_nBlueShift = m_nBlueShift;
    target.m_nBlueFuzz = m_nBlueFuzz;
    target.m_dStdHW = masters.Blend(&CPFB::m_dStdHW);
    target.m_dStdVW = masters.Blend(&CPFB::m_dStdVW);
    target.m_nStemSnapH = std::clamp(m_nStemSnapH, 0, kMaxStemSnaps);
    for (int i = 0; i < target.m_nStemSnapH; ++i)
        target.m_dStemSnapH[i] = masters.BlendAt(&CPFB::m_dStemSnapH, i);
    target.m_nStemSnapV = std::clamp(m_nStemSnapV, 0, kMaxStemSnaps);
    for (int i = 0; i < target.m_nStemSnapV; ++i)
        target.m_dStemSnapV[i] = masters.BlendAt(&CPFB::m_dStemSnapV, i);
    target.m_bForceBold = m_dForceBoldThreshold != 0 && pDesign[0] > m_dForceBoldThreshold;
    target.m_nLanguageGroup = m_nLanguageGroup;
    target.m_nLenIV = m_nLenIV;
    target.m_dExpansionFactor = m_dExpansionFactor;
    int32_t const n = std::max(m_nGlyphs, 0);
    target.AllocGlyphs(n);
    // The blender works on the source font, so it sees the weights that GlyphWeights() sets before
    // each glyph.
    CType1CharStringBlender blender(*this);
    for (int32_t g = 0; g < n; ++g) {
        target.m_pGlyphNames[g] = target.Dup(m_pGlyphNames ? m_pGlyphNames[g] : nullptr);
        // No advance is forced afterwards, so a glyph gets as close to its requested width as the
        // width axis allows.
        if (pWidths)
            CFF::GlyphWeights(*this, g, pDesign[0], pWidths[g], 1e-4);
        // A glyph without a program keeps null and length 0, and both are passed on as an empty
        // program.
        unsigned char* p = nullptr;
        unsigned long nLength = 0;
        if (m_pGlyphs && m_pGlyphs[g])
            blender.Parse(m_pGlyphs[g], static_cast<unsigned long>(m_pGlyphLengths[g]), p, nLength);
        // target must get its own copy at this point, because p is freed two statements later.
        target.m_pGlyphs[g] = CPFB::NewProgram(p, static_cast<int64_t>(nLength));
        target.m_pGlyphLengths[g] = static_cast<int64_t>(nLength);
        std::free(p);
    }
    return true;
}

} // namespace PFB
