// The interpreter's save/restore stack and its used-but-not-set record.
#include <rudadu/pdfdocinterp/pdfdocgraphicsstatestack.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>

#include "pdfdocinterp/pdfdoclog.h"

namespace PDFDOC {

// The object is itself the current state, and the slots hold saved copies. An initial state is
// taken over with its own set bits, so parameters it never set stay unset; otherwise every default
// is marked as set.
CGraphicsStateStack::CGraphicsStateStack(PDF::CDocument* pDocument, CGraphicsState const* pInitial)
{
    m_aSlots.reserve(8);
    m_UncoloredPaint.m_pColorSpace =
        RUV::IsObjectAddress(pDocument) ? pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceGray) : nullptr;
    GetDefaultColor(m_UncoloredPaint.m_pColorSpace, m_UncoloredPaint.m_Color, m_UncoloredPaint.m_pPattern);
    if (pInitial)
        static_cast<CGraphicsState&>(*this) = *pInitial;
    else
        Initialize(pDocument, eAll);
    // This first save puts the starting state into slot 0, the baseline that Restore never removes
    // and Reset returns to.
    Save();
}

CGraphicsStateStack::~CGraphicsStateStack() = default;

// Slots above the current depth are kept after a restore and overwritten here, so the vector grows
// only when the nesting gets deeper than before. The baseline slot counts towards m_nCapacity.
bool CGraphicsStateStack::Save()
{
    if (m_nDepth >= m_nCapacity) {
        PDFDOC_LOG_ERROR("ERROR: Graphics state stack overflow");
        return false;
    }
    if (m_nDepth < m_aSlots.size())
        m_aSlots[m_nDepth] = static_cast<CGraphicsState const&>(*this);
    else
        m_aSlots.push_back(static_cast<CGraphicsState const&>(*this));
    ++m_nDepth;
    return true;
}

// At least two saved states are needed, since slot 0 must remain. At depth 2 it loads slot 1 and
// leaves depth 1; another call is refused and the current state is unchanged.
bool CGraphicsStateStack::Restore()
{
    if (m_nDepth < 2) {
        PDFDOC_LOG_ERROR("ERROR: Graphics stack underflow");
        return false;
    }
    static_cast<CGraphicsState&>(*this) = m_aSlots[--m_nDepth];
    return true;
}

// Drops all nested saves at once. Saving again rewrites slot 0 with the same state and brings the
// depth back to 1.
bool CGraphicsStateStack::Reset()
{
    m_nDepth = 0;
    static_cast<CGraphicsState&>(*this) = m_aSlots[0];
    return Save();
}

// The caller may read any field through the reference, so every parameter not yet set is recorded
// as used.
CGraphicsState const& CGraphicsStateStack::GetCurrent()
{
    m_nUsedButNotSet |= ~m_nSet;
    return *this;
}

// Returns the requested bits that are not set and records them: asking for 6 when only 2 is set
// gives 4.
uint32_t CGraphicsStateStack::Use(uint32_t bits)
{
    uint32_t const n = bits & ~m_nSet;
    m_nUsedButNotSet |= n;
    return n;
}

CColorParams const& CGraphicsStateStack::GetColorParams()
{
    Mark(eColorParams);
    return m_ColorParams;
}

double CGraphicsStateStack::GetFlatnessTolerance()
{
    Mark(eFlatnessTolerance);
    return m_dFlatness;
}

double CGraphicsStateStack::GetSmoothnessTolerance()
{
    Mark(eSmoothnessTolerance);
    return m_dSmoothness;
}

CPaint const& CGraphicsStateStack::GetFillPaint()
{
    Mark(eFillPaint);
    return m_Fill;
}

double CGraphicsStateStack::GetFillAlpha()
{
    Mark(eFillAlpha);
    return m_Fill.m_dAlpha;
}

bool CGraphicsStateStack::GetFillOverprint()
{
    Mark(eFillOverprint);
    return m_Fill.m_bOverprint;
}

CPaint const& CGraphicsStateStack::GetStrokePaint()
{
    Mark(eStrokePaint);
    return m_Stroke;
}

DOC::CStrokeShape const& CGraphicsStateStack::GetStrokeShape()
{
    Mark(eStrokeShape);
    return m_StrokeShape;
}

CTextParams const& CGraphicsStateStack::GetTextParams()
{
    Mark(eTextParams);
    return m_TextParams;
}

bool CGraphicsStateStack::GetTextKnockout()
{
    Mark(eTextKnockout);
    return m_bTextKnockout;
}

double CGraphicsStateStack::GetLeading()
{
    Mark(eLeading);
    return m_dLeading;
}

int32_t CGraphicsStateStack::GetTextRenderingMode()
{
    Mark(eTextRenderingMode);
    return m_iTextRenderingMode;
}

// Zero is the only size that counts as unpainted; a negative size still passes.
bool CGraphicsStateStack::IsTextPainted()
{
    Mark(eFont | eFontSize);
    return m_TextParams.m_pFont != nullptr && m_TextParams.m_dFontSize != 0;
}

CGraphicsStateExt::CGraphicsStateExt(PDF::CDocument* pDocument, CGraphicsState const* pInitial)
    : CGraphicsStateStack(pDocument, pInitial)
{
}

} // namespace PDFDOC
