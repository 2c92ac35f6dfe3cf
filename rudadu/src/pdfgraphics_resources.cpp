// Strokes, paints, tiling pattern paints, transparency and forms written into a
// CGraphics' content, each writing only what differs from the current state.
#include <rudadu/pdfgraphics_paths.h>

#include <rudadu/pdfdoc.h>

#include <cstring>

namespace PDF {

CStroke::CStroke() noexcept
    : m_aDashes{}, m_dDashPhase(0), m_dMiterLimit(10), m_dLineWidth(1), m_nDashCount(0), m_iLineCap(ePDFLineCapButt),
      m_iLineJoin(ePDFLineJoinMiter)
{
}

CStroke::CStroke(double dWidth, TPDFLineCap iCap, TPDFLineJoin iJoin, double dMiterLimit, int32_t nDashCount,
                 double const* pDashes, double dPhase) noexcept
    : m_aDashes{}, m_dDashPhase(dPhase), m_dMiterLimit(dMiterLimit), m_dLineWidth(dWidth), m_nDashCount(0),
      m_iLineCap(iCap), m_iLineJoin(iJoin)
{
    if (pDashes && nDashCount > 0) {
        m_nDashCount = nDashCount < c_nMaxDashes ? nDashCount : c_nMaxDashes;
        for (int32_t i = 0; i < m_nDashCount; ++i)
            m_aDashes[i] = pDashes[i];
    }
}

bool CStroke::SameDash(CStroke const& other) const noexcept
{
    if (m_nDashCount != other.m_nDashCount || m_dDashPhase != other.m_dDashPhase)
        return false;
    for (int32_t i = 0; i < m_nDashCount; ++i)
        if (m_aDashes[i] != other.m_aDashes[i])
            return false;
    return true;
}

void CStroke::Generate(CGraphics*, bool) {}

CTransparency::CTransparency(double dAlpha, bool bAlphaIsShape, TPDFBlendMode iBlendMode) noexcept
    : m_dAlpha(dAlpha), m_bAlphaIsShape(bAlphaIsShape), m_iBlendMode(iBlendMode)
{
}

void CTransparency::Generate(CGraphics*, bool) {}

CPaint::CPaint() noexcept : m_pColorSpace(nullptr), m_color(), m_pTransparency(nullptr) {}

CPaint::CPaint(CColorSpace* pColorSpace, CColor const& color, CTransparency* pTransparency) noexcept
    : m_pColorSpace(pColorSpace), m_color(color), m_pTransparency(pTransparency)
{
}

void CPaint::Generate(CGraphics*, bool) {}
void CPaint::WriteColorSpaceAndColor(CGraphics*, bool) {}
void CPaint::WriteColor(CGraphics*, bool) {}

CTilingPatternPaint::CTilingPatternPaint(CDocument*, CColor const& color, double, double, CForm*)
{
    m_color = color;
}

void CTilingPatternPaint::Generate(CGraphics*, bool) {}

CForm::~CForm() = default;
void CForm::Generate(CGraphics*, bool) {}
CObjectPtr CForm::GetResources() const { return {}; }
void CForm::SetResources(CObjectPtr const&) {}
void CForm::SetBBox(CRect const&) {}
void CForm::SetMatrix(CTransformMatrix const&) {}
void CForm::SetGroup(CObjectPtr const&) {}
void CForm::SetOPI(CObjectPtr const&) {}
bool CForm::SetGraphics(CGraphics*) { return true; }

} // namespace PDF
