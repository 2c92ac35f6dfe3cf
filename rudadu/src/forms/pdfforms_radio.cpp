// Radio button groups: buttons by on-state name, the chosen button, "V" and "Opt".
#include <rudadu/forms/pdfforms.h>

#include <rudadu/document/pdfdoc.h>

#include <cstring>

namespace PDF {

CRadioButton::CRadioButton(CRadioButtonField* pField, char const* szAppearanceName, unsigned short const* szExportName)
    : m_pField(pField), m_appearanceName(szAppearanceName), m_exportName(szExportName)
{
}

CRadioButton::CRadioButton(CRadioButtonField* pField, CRadioButton const& source)
    : m_pField(pField), m_appearanceName(source.m_appearanceName), m_exportName(source.m_exportName)
{
}

CRadioButton::~CRadioButton() = default;

unsigned short const* CRadioButton::GetExportName() const noexcept
{
    return m_exportName.empty() ? nullptr : m_exportName.data();
}

bool CRadioButton::IsChosen() const
{
    return m_pField && m_pField->GetChosenButton() == this;
}

bool CRadioButton::operator==(CRadioButton const& other) const
{
    return m_pField == other.m_pField && m_appearanceName.size() == other.m_appearanceName.size() &&
           std::memcmp(m_appearanceName.data(), other.m_appearanceName.data(), m_appearanceName.size()) == 0;
}

void CRadioButton::AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage)
{
    m_widgets.Add(pWidget);
    m_pages.Add(pPage);
}

void CRadioButton::SetAppearanceState() {}

void CRadioButton::RegisterPageForWidget(CWidgetAnnotation*, CPage_new*) {}

CWidgetAnnotation* CRadioButton::CreateNewWidget(CRect const&)
{
    return nullptr;
}

CRadioButtonField::CRadioButtonField(CSubForm* pParent, CObjectPtr const& pDict) : CButtonField(pParent, pDict) {}
CRadioButtonField::CRadioButtonField(CDocument* pOutput, CRadioButtonField const& source) : CButtonField(pOutput, source) {}
CRadioButtonField::CRadioButtonField(CDocument* pDocument) : CButtonField(pDocument) {}
CRadioButtonField::~CRadioButtonField() = default;

bool CRadioButtonField::Load()
{
    return CButtonField::Load();
}

PDF::CObject* CRadioButtonField::Commit()
{
    return CButtonField::Commit();
}

void CRadioButtonField::AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage)
{
    CButtonField::AddWidget(pWidget, pPage);
}

void CRadioButtonField::RegisterPageForWidget(CWidgetAnnotation* pWidget, CPage_new* pPage)
{
    CButtonField::RegisterPageForWidget(pWidget, pPage);
}

void CRadioButtonField::RecreateOptArray() {}

bool CRadioButtonField::SetChosenButton(CRadioButton* pButton)
{
    m_pChosenButton = pButton;
    SetModified();
    return true;
}

CRadioButton* CRadioButtonField::CreateRadioButton(unsigned short const* szExportName)
{
    RUV::CObjectPtr<CRadioButton> pButton(new CRadioButton(this, nullptr, szExportName));
    m_buttons.Add(pButton.get());
    SetModified();
    return pButton.get();
}

void CRadioButtonField::InitializeOptArray() {}

} // namespace PDF
