// The appearance frame shared by lines, polygons, polylines and ink.
#include "annotation/pdfannotation_frame.h"

#include <rudadu/annotation/pdfannotappearance.h>
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <libdoc/doccolorspace.h>

namespace PDF {

namespace {

// The significant digits of the numbers of generated appearances.
constexpr int c_nAppearancePrecision = 6;

CColorSpace* DeviceSpace(CDocument* pDocument, int iType)
{
    if (!pDocument)
        return nullptr;
    if (auto* pCreator = dynamic_cast<CCreator*>(pDocument))
        return pCreator->CreateAptDeviceColorSpace(iType);
    return pDocument->CreateColorSpace(iType);
}

} // namespace

CColorSpace* AnnotDeviceColorSpace(CDocument* pDocument, int nCount)
{
    switch (nCount) {
    case 1:
        return DeviceSpace(pDocument, DOC::CColorSpace::eDeviceGray);
    case 3:
        return DeviceSpace(pDocument, DOC::CColorSpace::eDeviceRGB);
    case 4:
        return DeviceSpace(pDocument, DOC::CColorSpace::eDeviceCMYK);
    default:
        return nullptr;
    }
}

CColorSpace* AnnotInteriorColorSpace(CDocument* pDocument, int nCount)
{
    return AnnotDeviceColorSpace(pDocument, nCount);
}

CAnnotAppearanceFrame::CAnnotAppearanceFrame(CMarkupAnnotation& annotation)
    : m_annotation(annotation), m_pDocument(annotation.GetDocument())
{
    if (!m_pDocument || !m_pDocument->GetFile())
        return;
    CRect const& rect = annotation.GetRect();
    m_dOffsetX = -rect.left;
    m_dOffsetY = -rect.bottom;
    m_pForm = m_pDocument->CreateForm(CRect(0, 0, rect.right - rect.left, rect.top - rect.bottom));
    if (!RUV::IsObjectAddress(m_pForm.get()))
        return;
    m_pResources = new CDictionaryObject();
    m_pWriter = m_pForm->GetEncodeFilter("FlateDecode", CObjectPtr());
    if (!m_pWriter.IsValid())
        return;
    m_generator.emplace(m_pDocument, m_pResources, m_pWriter.get());
    m_generator->m_iPrecision = c_nAppearancePrecision;
}

CAnnotAppearanceFrame::~CAnnotAppearanceFrame() = default;

bool CAnnotAppearanceFrame::SetStrokeColor(CColor const& color)
{
    if (!IsOpen())
        return false;
    CColorSpace* const pSpace = AnnotDeviceColorSpace(m_pDocument, color.m_nCount);
    if (!pSpace)
        return false;
    m_generator->SetStrokeColorSpace(pSpace);
    m_generator->SetStrokeColor(color);
    return true;
}

bool CAnnotAppearanceFrame::SetInteriorColorSpace(CColor const& interior)
{
    if (!IsOpen())
        return false;
    CColorSpace* const pSpace = AnnotInteriorColorSpace(m_pDocument, interior.m_nCount);
    if (!pSpace)
        return false;
    m_generator->SetFillColorSpace(pSpace);
    return true;
}

bool CAnnotAppearanceFrame::SetFillColor(CColor const& interior)
{
    if (!SetInteriorColorSpace(interior))
        return false;
    m_generator->SetFillColor(interior);
    return true;
}

void CAnnotAppearanceFrame::SetLineStyle(CBaseAnnotBorder const& border)
{
    if (!IsOpen())
        return;
    m_generator->LineWidth(border.m_dWidth);
    if (border.IsDashed())
        m_generator->DashPattern(border.m_aDashes, border.m_nDashCount, 0);
}

bool CAnnotAppearanceFrame::Finish(int nKey, char const* szState)
{
    if (!IsOpen())
        return false;
    bool const bEnded = m_generator->EndStream();
    m_generator.reset();
    // Releasing the encoder completes the compressed data.
    m_pWriter = CByteStreamPtr();
    if (!bEnded) {
        RUV_LOG_ERROR("The appearance of a {} annotation could not be written.", m_annotation.GetSubtype());
        return false;
    }
    m_pForm->AddEntry("Resources", m_pResources);
    CObjectPtr pAppearance = m_pForm;
    double const dOpacity = m_annotation.GetOpacity();
    if (dOpacity != 1.0) {
        pAppearance = MakeAS(m_pDocument->GetFile(), m_pForm, dOpacity);
        if (!RUV::IsObjectAddress(pAppearance.get())) {
            RUV_LOG_ERROR("The appearance of a {} annotation could not be wrapped for its opacity.",
                          m_annotation.GetSubtype());
            return false;
        }
    }
    m_annotation.SetAppearance(nKey, szState, pAppearance);
    return true;
}

} // namespace PDF
