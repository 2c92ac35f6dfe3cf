// Paint and stroke parameters of the toolbox and their transfer onto annotations.
//
// Annotation colours are plain component arrays ("C", "IC"): the paint's colour space is
// never written, so only spaces whose components read the same as a gray, RGB or CMYK
// array can colour an annotation.
#include <rudadu/toolbox/pdftoolbox.h>

#include "toolbox/pdftoolbox_color.h"

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/document/pdfdoc.h>

#include <duzuru/core/ruvlog.h>

namespace PDF {
namespace TBX {

namespace {

// Colour and opacity of a visible paint; no colour for a fully transparent one, whose
// opacity is then left as it was.
void TransferPaint(DOC::CPaint const& paint, PDF::CMarkupAnnotation& annotation)
{
    if (paint.m_Transparency.m_dAlpha > 0.0) {
        annotation.SetColor(AnnotationColor(paint.m_Color));
        annotation.SetOpacity(paint.m_Transparency.m_dAlpha);
    } else {
        annotation.SetColor(PDF::CColor());
    }
}

template <class TAnnotation>
bool TransferInterior(DOC::CPaint const& paint, TAnnotation* pAnnotation)
{
    if (!pAnnotation)
        return false;
    if (paint.m_Transparency.m_dAlpha > 0.0)
        pAnnotation->SetInteriorColor(AnnotationColor(paint.m_Color));
    else
        pAnnotation->SetInteriorColorTransparent();
    return true;
}

// The number of components each admitted colour-space type needs, -1 for a type that
// cannot colour an annotation.
int ComponentsForAnnotation(int iType)
{
    switch (iType) {
    case DOC::CColorSpace::eDeviceGray:
    case DOC::CColorSpace::eCalGray:
        return 1;
    case DOC::CColorSpace::eDeviceRGB:
    case DOC::CColorSpace::eCalRGB:
        return 3;
    case DOC::CColorSpace::eDeviceCMYK:
        return 4;
    default:
        return -1;
    }
}

PDF::CColorSpace* PdfColorSpace(DOC::CPaint const& paint)
{
    DOC::IColorSpace* const pSpace = paint.m_pColorSpace.get();
    if (!RUV::IsObjectAddress(pSpace))
        return nullptr;
    return dynamic_cast<PDF::CColorSpace*>(pSpace);
}

} // namespace

PDF::CColor AnnotationColor(DOC::CColor const& color)
{
    PDF::CColor result(color);
    if (result.m_nCount < 0)
        result.m_nCount = 0;
    else if (result.m_nCount > PDF::CColor::c_nMaxComponents)
        result.m_nCount = PDF::CColor::c_nMaxComponents;
    return result;
}

bool CPaint::IsValid() const { return RUV::IsObjectAddress(m_pColorSpace.get()) && m_Color.m_nCount > 0; }

PDF::CColorSpace* CPaint::GetColorSpace() const { return PdfColorSpace(*this); }

bool CPaint::SetDeviceColor(PDF::CDocument* pDocument, DOC::CColor const& color, double dAlpha)
{
    int const nCount = color.m_nCount;
    // A count of 2 names no device space; a negative one is no colour at all. Without a
    // document there is no device space to take.
    if (nCount == 2 || nCount > 4 || nCount < 0 || !pDocument)
        return false;
    m_Color = color;
    if (nCount > 0) {
        m_Transparency.m_dAlpha = dAlpha;
    } else {
        m_Color.m_nCount = 1;
        m_Color.m_aComponents[0] = 0.0;
        m_Transparency.m_dAlpha = 0.0;
    }
    int const iType = nCount == 3   ? DOC::CColorSpace::eDeviceRGB
                      : nCount == 4 ? DOC::CColorSpace::eDeviceCMYK
                                    : DOC::CColorSpace::eDeviceGray;
    PDF::CColorSpace* const pSpace = pDocument->CreateColorSpace(iType);
    m_pColorSpace = RUV::IsObjectAddress(pSpace) ? static_cast<DOC::IColorSpace*>(pSpace) : nullptr;
    return true;
}

bool CPaint::SetAnnotationPaint(PDF::CMarkupAnnotation* pAnnotation)
{
    if (!pAnnotation)
        return false;
    TransferPaint(*this, *pAnnotation);
    return true;
}

bool CPaint::SetInteriorAnnotationPaint(PDF::CCircleAnnotation* pAnnotation)
{
    return TransferInterior(*this, pAnnotation);
}

bool CPaint::SetInteriorAnnotationPaint(PDF::CSquareAnnotation* pAnnotation)
{
    return TransferInterior(*this, pAnnotation);
}

bool CPaint::SetInteriorAnnotationPaint(PDF::CPolybaseAnnotation* pAnnotation)
{
    return TransferInterior(*this, pAnnotation);
}

bool CStrokeParams::SetAnnotationStroke(PDF::CMarkupAnnotation* pAnnotation)
{
    if (!pAnnotation)
        return false;
    TransferPaint(*this, *pAnnotation);
    if (m_Transparency.m_dAlpha > 0.0) {
        PDF::CBaseAnnotBorder* const pBorder = pAnnotation->GetBorder();
        if (!RUV::IsObjectAddress(pBorder)) {
            RUV_LOG_ERROR("Annotation has no border style.");
        } else {
            pBorder->SetWidth(m_dLineWidth);
            pBorder->SetDashPattern(m_DashArray.begin(), static_cast<unsigned long>(m_DashArray.size()));
        }
    }
    return true;
}

bool IsValidForAnnotation(DOC::CPaint* pPaint)
{
    if (!pPaint)
        return true;
    PDF::CColorSpace* const pSpace = PdfColorSpace(*pPaint);
    if (!pSpace)
        return false;
    int const nNeeded = ComponentsForAnnotation(pSpace->GetType());
    return nNeeded > 0 && pPaint->m_Color.m_nCount >= nNeeded &&
           pPaint->m_Transparency.m_iBlendMode == DOC::eBlendNormal;
}

bool IsValidForAnnotation(DOC::CStrokeParams* pStroke)
{
    if (!pStroke)
        return true;
    // Annotation borders know neither caps, joins, miter limits nor dash phases: only
    // their defaults can be carried over.
    return IsValidForAnnotation(static_cast<DOC::CPaint*>(pStroke)) && pStroke->m_iLineCap == 0 &&
           pStroke->m_iLineJoin == 0 && pStroke->m_dMiterLimit == 10.0 && pStroke->m_dDashPhase == 0.0;
}

} // namespace TBX
} // namespace PDF
