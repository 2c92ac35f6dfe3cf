// Font-wide metrics and glyph widths of the font wrappers: the descriptor's entries, the
// built-in metrics of the standard fonts, a Type 3 font's box through its matrix, the
// widths of simple fonts as one trimmed range, and the W/DW and W2/DW2 tables of CID
// fonts as ranges.
#include <rudadu/pdfdoc/pdfdocfont.h>

#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace PDFDOC {

namespace {

// Thrown by OnGetMetrics for a font that has no descriptor and no standard name.
constexpr TPDFErrorCode c_unexpected = 0x8030FFFF;

// A number truncated toward zero into 32 bits; what does not fit (a NaN, an infinity) is 0
// or the nearest end.
int32_t Truncate(double d) noexcept
{
    // Tested first: every comparison with a NaN is false, so it would otherwise reach the cast,
    // whose result is undefined for it.
    if (std::isnan(d))
        return 0;
    // The two ends are cut off before the cast, which is undefined for values outside the range.
    // What lies between only loses its fraction: 700.9 gives 700 and -3.7 gives -3.
    if (d >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

RUV::CBasicString<unsigned short> FromUtf8(char const* szText)
{
    static unsigned short const s_empty = 0;
    if (!szText || !*szText)
        return RUV::CBasicString<unsigned short>(&s_empty);
    // The byte count is room enough, because UTF-8 never takes fewer bytes than UTF-16 takes
    // units: a two-byte letter gives one unit, a four-byte character two.
    size_t const nLength = std::char_traits<char>::length(szText);
    std::vector<unsigned short> units(nLength + 1, 0);
    // Malformed text gives what was converted before it (possibly nothing).
    UTF8_to_UTF16(szText, nLength, units.data(), units.size());
    units.back() = 0;
    return RUV::CBasicString<unsigned short>(units.data());
}

// Ranges sorted by ascending first index, compared as 32-bit signed values.
template <class T>
void SortRanges(DOC::CGlyphMetrics<T>& table)
{
    if (table.m_Ranges.size() < 1)
        return;
    // The sort is stable, so ranges with the same first index keep the order in which they were
    // added.
    std::stable_sort(table.m_Ranges.begin(), table.m_Ranges.end(),
                     [](typename DOC::CGlyphMetrics<T>::CRange const& a,
                        typename DOC::CGlyphMetrics<T>::CRange const& b) {
                         return static_cast<int32_t>(a.m_nFirst) < static_cast<int32_t>(b.m_nFirst);
                     });
}

// The count of a range from first to last; 0 for a range whose last code is below its
// first or whose first code is negative (such entries are passed over).
int64_t RangeCount(int nFirst, int nLast) noexcept
{
    if (nFirst < 0 || nLast < nFirst)
        return 0;
    // Computed in 64 bits: 10 to 12 gives 3, and 0 to 2147483647 gives 2147483648, which an int
    // could not hold.
    return int64_t{nLast} - int64_t{nFirst} + 1;
}

} // namespace

// The first source for both versions of OnGetMetrics. When it returns false it has not touched the
// metrics, and the caller fills them from its own source.
bool CFont::GetMetricsFromFontDescriptor(DOC::CFontMetrics& metrics)
{
    PDF::CFontDescriptor* const pDescriptor = m_pFont ? m_pFont->GetFontDescriptor() : nullptr;
    if (!pDescriptor)
        return false;
    PDF::CObjectPtr const& pDictionary = *pDescriptor;
    static unsigned short const s_empty = 0;

    PDF::CObjectPtr const pFamily = pDictionary->GetEntry("FontFamily");
    // A family that is not a string gives the empty text, as does a string without Unicode text.
    if (pFamily->IsString()) {
        PDF::CTextString const family(pFamily->GetStringValue());
        unsigned short const* const szFamily = family.GetUnicode();
        metrics.m_FontFamily = szFamily ? szFamily : &s_empty;
    } else {
        metrics.m_FontFamily = &s_empty;
    }
    // The name is taken as UTF-8, the counterpart of what CreateFontDescriptor writes.
    metrics.m_FontStretch = FromUtf8(pDictionary->GetEntry("FontStretch")->GetName());
    // The descriptor gives a real number and the metrics hold an integer, so a weight of 400.7
    // becomes 400.
    metrics.m_iFontWeight = Truncate(pDescriptor->GetFontWeight());
    metrics.m_iFlags = RepairSymbolicFlag(static_cast<uint32_t>(pDescriptor->GetFlags()));
    PDF::CRect box;
    pDescriptor->GetFontBBox(box);
    metrics.m_FontBBox = box;
    metrics.m_dItalicAngle = pDescriptor->GetItalicAngle();
    metrics.m_dAscent = pDescriptor->GetAscent();
    metrics.m_dDescent = pDescriptor->GetDescent();
    metrics.m_dLeading = pDescriptor->GetLeading();
    metrics.m_dCapHeight = pDescriptor->GetCapHeight();
    metrics.m_dXHeight = pDescriptor->GetXHeight();
    metrics.m_dStemV = pDescriptor->GetStemV();
    metrics.m_dStemH = pDescriptor->GetStemH();
    metrics.m_dAvgWidth = pDescriptor->GetAvgWidth();
    metrics.m_dMaxWidth = pDescriptor->GetMaxWidth();
    return true;
}

// The descriptor wins. Without one, the font must be a standard font under one of its known names,
// and its metrics come from the built-in table; otherwise the method throws.
void CFont::OnGetMetrics(DOC::CFontMetrics& metrics)
{
    if (GetMetricsFromFontDescriptor(metrics))
        return;
    unsigned short const* const szName = m_pFont ? m_pFont->GetBaseFont() : nullptr;
    PDF::CStandardFontSynonym const* pFound = nullptr;
    if (szName) {
        PDF::CStandardFontSynonym const* const pBegin = PDF::g_StandardFontSynonym;
        PDF::CStandardFontSynonym const* const pEnd = pBegin + PDF::g_nStandardFontSynonyms;
        // A binary search, so the synonym table has to stay sorted in the order of ruv_wcscmp. It
        // gives the first entry not below the name, which may be a different name, hence the test
        // for equality after it.
        PDF::CStandardFontSynonym const* const pAt =
            std::lower_bound(pBegin, pEnd, szName, [](PDF::CStandardFontSynonym const& entry, unsigned short const* sz) {
                return ruv_wcscmp(entry.m_szName, sz) < 0;
            });
        if (pAt != pEnd && ruv_wcscmp(pAt->m_szName, szName) == 0)
            pFound = pAt;
    }
    // The index from the synonym table is checked against the font table before it is used.
    if (!pFound || pFound->m_nFont < 0 || pFound->m_nFont >= PDF::g_nStandardFonts)
        throw RUV::CError(c_unexpected);
    PDF::CStandardFont const& font = PDF::g_StandardFont[pFound->m_nFont];
    static unsigned short const s_empty = 0;
    metrics.m_FontFamily = font.m_szFamily ? font.m_szFamily : &s_empty;
    metrics.m_FontStretch = &s_empty;
    metrics.m_iFontWeight = font.m_nWeight;
    metrics.m_iFlags = RepairSymbolicFlag(static_cast<uint32_t>(font.m_nFlags));
    metrics.m_FontBBox = RUV::CRect(font.m_dBBox[0], font.m_dBBox[1], font.m_dBBox[2], font.m_dBBox[3]);
    metrics.m_dItalicAngle = font.m_dItalicAngle;
    metrics.m_dAscent = font.m_dAscent;
    metrics.m_dDescent = font.m_dDescent;
    // The leading and the two widths are not taken from the table. Their 0 counts as not given:
    // CreateFontDescriptor leaves such entries out.
    metrics.m_dLeading = 0;
    metrics.m_dCapHeight = font.m_dCapHeight;
    metrics.m_dXHeight = font.m_dXHeight;
    metrics.m_dStemV = font.m_dStemV;
    metrics.m_dStemH = font.m_dStemH;
    metrics.m_dAvgWidth = 0;
    metrics.m_dMaxWidth = 0;
}

// Without a descriptor the metrics are worked out from the font's own box and matrix, with no
// table lookup and no throw here. Family and stretch stay as the caller had them.
void CType3Font::OnGetMetrics(DOC::CFontMetrics& metrics)
{
    if (GetMetricsFromFontDescriptor(metrics))
        return;
    metrics.m_iFontWeight = 0;
    metrics.m_iFlags = 0;
    RUV::CRect box;
    GetBoundingBox(box);
    // The usual matrix has the determinant 0.000001, far above the limit tested below. That test
    // is a negated "greater than", so a determinant that is NaN is replaced as well.
    RUV::CTransformMatrix matrix = GetMatrix();
    // A matrix that cannot be inverted maps nothing sensibly: the usual one stands in.
    if (!(std::fabs(matrix.a * matrix.d - matrix.b * matrix.c) > 1e-15))
        matrix = RUV::CTransformMatrix(0.001, 0, 0, 0.001, matrix.e, matrix.f);
    // Glyph space in thousandths of text space.
    matrix.a *= 1000;
    matrix.b *= 1000;
    matrix.c *= 1000;
    matrix.d *= 1000;
    // All four corners are needed, since a turned or slanted matrix can put any of them outermost.
    // A quarter turn with b = 0.001 and c = -0.001 takes the box 0 -200 800 700 to -700 0 200 800.
    double const xs[4] = {box.left, box.right, box.left, box.right};
    double const ys[4] = {box.bottom, box.bottom, box.top, box.top};
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (int i = 0; i < 4; ++i) {
        double const x = matrix.a * xs[i] + matrix.c * ys[i] + matrix.e;
        double const y = matrix.b * xs[i] + matrix.d * ys[i] + matrix.f;
        // The first corner sets both ends, so the starting zeros never stretch a box that lies
        // away from the origin.
        if (i == 0) {
            x1 = x2 = x;
            y1 = y2 = y;
            continue;
        }
        x1 = std::min(x1, x);
        x2 = std::max(x2, x);
        y1 = std::min(y1, y);
        y2 = std::max(y2, y);
    }
    metrics.m_FontBBox = RUV::CRect(x1, y1, x2, y2);
    metrics.m_dItalicAngle = 0;
    // Top and bottom of the mapped box serve as ascent and descent, and its whole width as the
    // largest glyph width.
    metrics.m_dAscent = y2;
    metrics.m_dDescent = y1;
    metrics.m_dLeading = 0;
    metrics.m_dCapHeight = 0;
    metrics.m_dXHeight = 0;
    metrics.m_dStemV = 0;
    metrics.m_dStemH = 0;
    metrics.m_dAvgWidth = 0;
    metrics.m_dMaxWidth = x2 - x1;
}

// Fills the default and the ranges for both kinds of font: a CID font from DW and W of its
// descendant, a simple font from its 256 widths. Without a PDF font the table stays as it was.
void CFont::OnGetGlyphWidths(DOC::CGlyphMetrics<double>& widths)
{
    if (!m_pFont)
        return;
    if (m_pFont->IsCID()) {
        PDF::CObjectPtr const pDictionary = GetDictionary();
        PDF::CObjectPtr const pDescendants = pDictionary ? pDictionary->GetEntry("DescendantFonts") : PDF::CObjectPtr();
        PDF::CObjectPtr const pDescendant = pDescendants ? pDescendants->GetAt(0) : PDF::CObjectPtr();
        PDF::CObjectPtr const pDefault = pDescendant ? pDescendant->GetEntry("DW") : PDF::CObjectPtr();
        // Without a DW entry the default is 1000, as the PDF format sets it.
        widths.m_Default = pDefault && pDefault->GetType() != PDF::CObject::eNull ? pDefault->GetRealValue() : 1000.0;
        PDF::CObjectPtr const pW = pDescendant ? pDescendant->GetEntry("W") : PDF::CObjectPtr();
        if (pW && pW->IsArray()) {
            int const nSize = pW->GetSize();
            std::vector<double> values;
            // Each form steps on by its own length. In [1 [500 600] 10 12 250] the first two
            // elements give CID 1 the width 500 and CID 2 the width 600, and the next three give
            // CIDs 10 to 12 the width 250.
            for (int i = 0; i < nSize;) {
                int const nFirst = pW->GetAt(i)->GetIntegerValue();
                PDF::CObjectPtr const pNext = pW->GetAt(i + 1);
                if (pNext->IsArray()) {
                    int const n = pNext->GetSize();
                    values.assign(static_cast<size_t>(std::max(n, 0)), 0.0);
                    for (int k = 0; k < n; ++k)
                        values[static_cast<size_t>(k)] = pNext->GetAt(k)->GetRealValue();
                    // A negative first CID drops the widths, but the step below is still taken, so
                    // the entries after it are read in the right place.
                    if (nFirst >= 0)
                        widths.AddExplicitRange(static_cast<uint64_t>(nFirst), values.size(), values.data());
                    i += 2;
                    continue;
                }
                int const nLast = pNext->GetIntegerValue();
                double const dWidth = pW->GetAt(i + 2)->GetRealValue();
                if (int64_t const nCount = RangeCount(nFirst, nLast))
                    widths.AddConstantRange(static_cast<uint64_t>(nFirst), static_cast<uint64_t>(nCount), dWidth);
                i += 3;
            }
        }
        // The array may list its ranges in any order, so they are sorted once all are in.
        SortRanges(widths);
        return;
    }
    PDF::CFontDescriptor* const pDescriptor = m_pFont->GetFontDescriptor();
    double const dDefault = pDescriptor ? pDescriptor->GetMissingWidth() : 0.0;
    widths.m_Default = dDefault;
    double const* const pWidths = m_pFont->GetWidths();
    int nFirst = -1;
    int nLast = -1;
    // Finds the first and last code whose width differs from the default. If only 32 and 65 to 67
    // differ, one range of 36 widths starts at 32, and the default widths in between are stored
    // with it.
    for (int c = 0; pWidths && c < 256; ++c) {
        // A NaN width differs from every default.
        if (!(pWidths[c] == dDefault)) {
            if (nFirst < 0)
                nFirst = c;
            nLast = c;
        }
    }
    // No width differs, or there are no widths: the range is then empty and starts at 256, just
    // past the last code.
    if (nFirst < 0)
        widths.AddExplicitRange(256, 0, nullptr);
    else
        widths.AddExplicitRange(static_cast<uint64_t>(nFirst), static_cast<uint64_t>(nLast - nFirst + 1),
                                pWidths + nFirst);
    SortRanges(widths);
}

void CCidKeyedFont::OnGetVerticalGlyphMetrics(DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric>& metrics)
{
    // The defaults of the PDF format are set before any test, so each early return leaves usable
    // values.
    metrics.m_Default.m_dW1y = -1000;
    metrics.m_Default.m_dVx = 0;
    metrics.m_Default.m_dVy = 880;
    auto* const pType0 = dynamic_cast<PDF::CType0Font*>(m_pFont);
    // Only a descendant of TrueType kind has its vertical tables read here; any other keeps the
    // defaults.
    if (!pType0 || !dynamic_cast<PDF::CCIDType2Font*>(pType0->GetDescendant()))
        return;
    PDF::CObjectPtr const pDescendant = GetDescendantDictionary();
    if (!pDescendant)
        return;
    PDF::CObjectPtr const pDefault = pDescendant->GetEntry("DW2");
    if (pDefault && pDefault->GetType() != PDF::CObject::eNull) {
        // DW2 has the vertical origin first and the advance second, while the W2 entries below
        // begin with the advance. The horizontal origin is not part of DW2 and stays 0.
        metrics.m_Default.m_dVy = pDefault->GetAt(0)->GetRealValue();
        metrics.m_Default.m_dW1y = pDefault->GetAt(1)->GetRealValue();
    }
    PDF::CObjectPtr const pW2 = pDescendant->GetEntry("W2");
    if (!pW2 || !pW2->IsArray())
        return;
    int const nSize = pW2->GetSize();
    std::vector<DOC::CVerticalGlyphMetric> values;
    // The same two forms as in W, with three numbers for each metric: a first CID and an array
    // take two elements, and a first CID, a last CID and one triple take five.
    for (int i = 0; i < nSize;) {
        int const nFirst = pW2->GetAt(i)->GetIntegerValue();
        PDF::CObjectPtr const pNext = pW2->GetAt(i + 1);
        if (pNext->IsArray()) {
            // Whole triples only; what is left over is ignored.
            int const n = pNext->GetSize() / 3;
            values.assign(static_cast<size_t>(std::max(n, 0)), DOC::CVerticalGlyphMetric());
            for (int k = 0; k < n; ++k) {
                values[static_cast<size_t>(k)].m_dW1y = pNext->GetAt(3 * k)->GetRealValue();
                values[static_cast<size_t>(k)].m_dVx = pNext->GetAt(3 * k + 1)->GetRealValue();
                values[static_cast<size_t>(k)].m_dVy = pNext->GetAt(3 * k + 2)->GetRealValue();
            }
            if (nFirst >= 0)
                metrics.AddExplicitRange(static_cast<uint64_t>(nFirst), values.size(), values.data());
            i += 2;
            continue;
        }
        int const nLast = pNext->GetIntegerValue();
        DOC::CVerticalGlyphMetric metric;
        metric.m_dW1y = pW2->GetAt(i + 2)->GetRealValue();
        metric.m_dVx = pW2->GetAt(i + 3)->GetRealValue();
        metric.m_dVy = pW2->GetAt(i + 4)->GetRealValue();
        // A reversed or negative range has the count 0 and adds nothing, while the step of five
        // still leads to the next entry.
        if (int64_t const nCount = RangeCount(nFirst, nLast))
            metrics.AddConstantRange(static_cast<uint64_t>(nFirst), static_cast<uint64_t>(nCount), metric);
        i += 5;
    }
}

} // namespace PDFDOC
