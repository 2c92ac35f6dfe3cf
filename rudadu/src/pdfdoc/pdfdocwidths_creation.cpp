// The width entries of created fonts: a glyph-metrics table written as the Widths of a
// simple font or the DW/W/DW2/W2 of a CIDFont, one PDF range per table range in the
// table's order (whoever builds the table decides the grouping and the default).
#include <rudadu/pdfdoc/pdfdocdocument.h>

#include "pdfdocinterp/pdfdoclog.h"

#include <cstdint>

namespace PDFDOC {

namespace {

using TWidths = DOC::CGlyphMetrics<double>;
using TVertical = DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric>;

PDF::CObjectPtr Real(double d)
{
    return PDF::CObjectPtr(new PDF::CRealObject(d));
}

PDF::CObjectPtr Code(uint64_t n)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(static_cast<long long>(n)));
}

// The vertical metric a CIDFont has without DW2.
constexpr double c_dDefaultVy = 880.0;
constexpr double c_dDefaultW1y = -1000.0;

} // namespace

bool CDocument::SetSimpleFontWidths(TWidths const& widths, PDF::CObjectPtr const& pFont,
                                    PDF::CObjectPtr const& pDescriptor)
{
    // Before any check: a refused table still leaves the descriptor its default.
    if (RUV::IsObjectAddress(pDescriptor.get()))
        pDescriptor->AddEntry("MissingWidth", Real(widths.m_Default));
    if (widths.m_Ranges.size() != 1) {
        PDFDOC_LOG_ERROR("simple fonts must have exactly one width range");
        return false;
    }
    TWidths::CRange const& range = widths.m_Ranges[0];
    // first + count <= 256 without letting the sum wrap; an explicit range needs its
    // values to be read.
    bool const bFits = range.m_nFirst <= 256 && range.m_nCount <= 256 - range.m_nFirst;
    if (range.m_iKind != TWidths::eExplicit || !bFits || (range.m_nCount > 0 && !range.m_pValues)) {
        PDFDOC_LOG_ERROR("simple fonts must have explicit width range and must not exceed 255");
        return false;
    }
    PDF::CObjectPtr const pWidths(new PDF::CArrayObject());
    uint64_t nFirst = 0, nLast = 0;
    if (range.m_nCount > 0) {
        for (uint64_t i = 0; i < range.m_nCount; ++i)
            pWidths->Add(Real(range.m_pValues[i]));
        nFirst = range.m_nFirst;
        nLast = range.m_nFirst + range.m_nCount - 1;
    } else {
        pWidths->Add(Real(widths.m_Default));
    }
    if (RUV::IsObjectAddress(pFont.get())) {
        pFont->AddEntry("Widths", pWidths);
        pFont->AddEntry("FirstChar", Code(nFirst));
        pFont->AddEntry("LastChar", Code(nLast));
    }
    return true;
}

bool CDocument::SetCidGlyphMetrics(PDF::CObjectPtr const& pFont, TWidths const& widths, TVertical const& vertical)
{
    if (!RUV::IsObjectAddress(pFont.get()))
        return true;
    pFont->AddEntry("DW", Real(widths.m_Default));

    // A range is written only in one of the two PDF forms. A range of no code in the
    // first-last form would name a last code below its first (below 0 for first code 0),
    // and a lone first code of another kind would shift every later range by one place:
    // both are left out.
    auto const bWritten = [](auto const& range) {
        if (range.m_iKind == TWidths::eExplicit)
            return range.m_nCount == 0 || range.m_pValues;
        return range.m_iKind == TWidths::eConstant && range.m_nCount > 0;
    };

    PDF::CObjectPtr const pW(new PDF::CArrayObject());
    for (TWidths::CRange const& range : widths.m_Ranges) {
        if (!bWritten(range))
            continue;
        pW->Add(Code(range.m_nFirst));
        if (range.m_iKind == TWidths::eExplicit) {
            PDF::CObjectPtr const pValues(new PDF::CArrayObject());
            for (uint64_t i = 0; i < range.m_nCount; ++i)
                pValues->Add(Real(range.m_pValues[i]));
            pW->Add(pValues);
        } else {
            pW->Add(Code(range.m_nFirst + range.m_nCount - 1));
            pW->Add(Real(range.m_Value));
        }
    }
    pFont->AddEntry("W", pW);

    // A NaN is never equal, so it is written; vx plays no part in the default.
    DOC::CVerticalGlyphMetric const& d = vertical.m_Default;
    if (!(d.m_dW1y == c_dDefaultW1y) || !(d.m_dVy == c_dDefaultVy)) {
        PDF::CObjectPtr const pDW2(new PDF::CArrayObject());
        pDW2->Add(Real(d.m_dVy));
        pDW2->Add(Real(d.m_dW1y));
        pFont->AddEntry("DW2", pDW2);
    }

    if (vertical.m_Ranges.size() > 0) {
        PDF::CObjectPtr const pW2(new PDF::CArrayObject());
        auto const addMetric = [](PDF::CObjectPtr const& pArray, DOC::CVerticalGlyphMetric const& m) {
            pArray->Add(Real(m.m_dW1y));
            pArray->Add(Real(m.m_dVx));
            pArray->Add(Real(m.m_dVy));
        };
        for (TVertical::CRange const& range : vertical.m_Ranges) {
            if (!bWritten(range))
                continue;
            pW2->Add(Code(range.m_nFirst));
            if (range.m_iKind == TVertical::eConstant) {
                pW2->Add(Code(range.m_nFirst + range.m_nCount - 1));
                addMetric(pW2, range.m_Value);
            } else {
                PDF::CObjectPtr const pValues(new PDF::CArrayObject());
                for (uint64_t i = 0; i < range.m_nCount; ++i)
                    addMetric(pValues, range.m_pValues[i]);
                pW2->Add(pValues);
            }
        }
        pFont->AddEntry("W2", pW2);
    }
    return true;
}

} // namespace PDFDOC
