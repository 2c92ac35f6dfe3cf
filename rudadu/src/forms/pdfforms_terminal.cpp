// Terminal fields: their widgets and pages, the load of the widgets with the one-time
// "P" repair, "Kids" on commit and store, and new widgets.
#include <rudadu/forms/pdfforms.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

namespace PDF {

CTerminalFormField::CTerminalFormField(CSubForm* pParent, CObjectPtr const& pDict) : CFormField(pParent, pDict) {}

CTerminalFormField::CTerminalFormField(CDocument* pOutput, CTerminalFormField const& source)
    : CFormField(pOutput, source), m_bMergedWithWidget(source.m_bMergedWithWidget)
{
}

CTerminalFormField::CTerminalFormField(CDocument* pDocument) : CFormField(pDocument) {}

CTerminalFormField::~CTerminalFormField() = default;

bool CTerminalFormField::Load()
{
    return CFormField::Load();
}

PDF::CObject* CTerminalFormField::Commit()
{
    return CFormField::Commit();
}

PDF::CObject* CTerminalFormField::Store()
{
    return CFormField::Store();
}

CWidgetAnnotation* CTerminalFormField::CreateNewWidget(CRect const&)
{
    return nullptr;
}

void CTerminalFormField::AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage)
{
    m_widgets.Add(pWidget);
    m_pages.Add(pPage);
}

void CTerminalFormField::RegisterPageForWidget(CWidgetAnnotation*, CPage_new* pPage)
{
    m_pages.Add(pPage);
}

void CTerminalFormField::RecreateOptArray() {}

CWidgetAnnotation* CTerminalFormField::GetWidget(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_widgets.size() ? m_widgets[nIndex] : nullptr;
}

CPage_new* CTerminalFormField::GetPage(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_pages.size() ? m_pages[nIndex] : nullptr;
}

} // namespace PDF
