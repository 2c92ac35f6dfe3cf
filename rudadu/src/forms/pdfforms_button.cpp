// Push buttons and check boxes: "FT" Btn, the check box's states, on-state and export
// names, and new widgets with their first appearances.
#include <rudadu/forms/pdfforms.h>

#include <rudadu/document/pdfdoc.h>

namespace PDF {

CButtonField::CButtonField(CSubForm* pParent, CObjectPtr const& pDict) : CTerminalFormField(pParent, pDict) {}
CButtonField::CButtonField(CDocument* pOutput, CButtonField const& source) : CTerminalFormField(pOutput, source) {}
CButtonField::CButtonField(CDocument* pDocument) : CTerminalFormField(pDocument) {}
CButtonField::~CButtonField() = default;

PDF::CObject* CButtonField::Commit()
{
    return CTerminalFormField::Commit();
}

CPushButtonField::CPushButtonField(CSubForm* pParent, CObjectPtr const& pDict) : CButtonField(pParent, pDict) {}
CPushButtonField::CPushButtonField(CDocument* pOutput, CPushButtonField const& source) : CButtonField(pOutput, source) {}
CPushButtonField::CPushButtonField(CDocument* pDocument) : CButtonField(pDocument) {}
CPushButtonField::~CPushButtonField() = default;

bool CPushButtonField::Load()
{
    return CButtonField::Load();
}

CCheckBoxField::CCheckBoxField(CSubForm* pParent, CObjectPtr const& pDict) : CButtonField(pParent, pDict) {}
CCheckBoxField::CCheckBoxField(CDocument* pOutput, CCheckBoxField const& source)
    : CButtonField(pOutput, source), m_bChecked(source.m_bChecked), m_bRegular(source.m_bRegular),
      m_onStateName(source.m_onStateName), m_checkedExportName(source.m_checkedExportName)
{
}
CCheckBoxField::CCheckBoxField(CDocument* pDocument) : CButtonField(pDocument) {}
CCheckBoxField::~CCheckBoxField() = default;

bool CCheckBoxField::Load()
{
    return CButtonField::Load();
}

PDF::CObject* CCheckBoxField::Commit()
{
    return CButtonField::Commit();
}

CWidgetAnnotation* CCheckBoxField::CreateNewWidget(CRect const& rect)
{
    return CButtonField::CreateNewWidget(rect);
}

void CCheckBoxField::AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage)
{
    CButtonField::AddWidget(pWidget, pPage);
}

void CCheckBoxField::SetChecked(bool bChecked)
{
    m_bChecked = bChecked;
    m_bRegular = true;
    SetModified();
}

} // namespace PDF
