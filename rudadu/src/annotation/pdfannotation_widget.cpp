#include <rudadu/annotation/pdfwidget.h>

namespace PDF {

char const* const CWidgetAnnotation::aszFieldDictKeys[c_nFieldDictKeys] = {
    "FT", "Kids", "T", "TU", "TM", "Ff", "V", "DV", "AA", "DA", "Q", "DS", "RV", "Opt", "MaxLen", "TI", "I", "Lock", "SV",
};

CWidgetAnnotation::CWidgetAnnotation(CObjectPtr const& pField) : CAnnotation("Widget"), m_pField(pField) {}

CWidgetAnnotation::~CWidgetAnnotation()
{
    ClearAdditionalActions();
}

void CWidgetAnnotation::ClearAdditionalActions() noexcept
{
    for (int i = m_additionalActions.GetBegin(); i != m_additionalActions.GetEnd(); i = m_additionalActions.GetNext(i))
        delete static_cast<CAction*>(m_additionalActions.GetValue(i));
    m_additionalActions.Clear();
}

bool CWidgetAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    if (!CAnnotation::Load(pObject, pPage))
        return false;
    m_bModified = false;
    return true;
}

PDF::CObject* CWidgetAnnotation::Store(CDocument* pDocument)
{
    return CAnnotation::Store(pDocument);
}

char const* CWidgetAnnotation::GetAppearanceState() const
{
    return CAnnotation::GetAppearanceState();
}

void CWidgetAnnotation::SetAppearanceState(char const* szState)
{
    CAnnotation::SetAppearanceState(szState);
}

bool CWidgetAnnotation::CreateAppearanceForNewWidget(TAnnotAPKey, char const*)
{
    return false;
}

CAction const* CWidgetAnnotation::GetAdditionalAction(char const*) const
{
    return nullptr;
}

void CWidgetAnnotation::AddAdditionalAction(char const*, CAction&) {}

void CWidgetAnnotation::SetAppearanceCharacts(RUV::CObjectPtr<CAppearanceCharacts> const& pCharacts)
{
    m_pAppearanceCharacts = pCharacts;
}

void CWidgetAnnotation::UpdateFieldDictFromObject() {}

PDF::CObject* CWidgetAnnotation::GetFieldAttr(char const*) const
{
    return nullptr;
}

PDF::CObject* CWidgetAnnotation::GetInheritedAttr(PDF::CObject*, char const*, PDF::CObject*)
{
    return nullptr;
}

PDF::CObject* CWidgetAnnotation::GetInheritedAttr(char const*, PDF::CObject*) const
{
    return nullptr;
}

PDF::CObject* CWidgetAnnotation::GetAcroForm() const
{
    return nullptr;
}

TPDFWidgetFieldType CWidgetAnnotation::GetFieldType() const
{
    return eWidgetFieldNone;
}

int CWidgetAnnotation::GetFieldFlags() const
{
    return 0;
}

bool CWidgetAnnotation::IsVariableText() const
{
    return false;
}

int CWidgetAnnotation::GetObjNumberForLog() const noexcept
{
    return 0;
}

} // namespace PDF
