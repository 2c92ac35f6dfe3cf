#include <rudadu/annotation/pdfwidget.h>

namespace PDF {

CAppearanceCharacts::CAppearanceCharacts() = default;

CAppearanceCharacts::~CAppearanceCharacts() = default;

bool CAppearanceCharacts::Load(PDF::CObject* pObject)
{
    return CSemanticObject::Load(pObject) && false;
}

PDF::CObject* CAppearanceCharacts::Store(CDocument*)
{
    return m_pObject;
}

void CAppearanceCharacts::SetBackgroundColor(CColor const& color)
{
    m_backgroundColor = color;
}

void CAppearanceCharacts::SetBorderColor(CColor const& color)
{
    m_borderColor = color;
}

} // namespace PDF
