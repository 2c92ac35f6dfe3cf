// The form field tree: fields, sub-forms, the root over "AcroForm" with its object map,
// and the analyzer that decides the kind of a field dictionary.
#include <rudadu/forms/pdfforms.h>

#include <rudadu/document/pdfdoc.h>

namespace PDF {

CFormField::CFormField(CSubForm* pParent, CObjectPtr const& pDict) : m_pParent(pParent)
{
    m_pObject = pDict.get();
    if (m_pObject)
        m_pObject->AddRef();
}

CFormField::CFormField(CDocument* pOutput, CFormField const& source)
    : m_displayName(source.m_displayName), m_exportName(source.m_exportName), m_nFlags(source.m_nFlags),
      m_pDocument(pOutput)
{
}

CFormField::CFormField(CDocument* pDocument) : m_pDocument(pDocument) {}

CFormField::~CFormField()
{
    if (m_pObject)
        m_pObject->Release();
}

RUV::CObjectPtr<CFormField> CFormField::Create(CSubForm*, CObjectPtr const&)
{
    return RUV::CObjectPtr<CFormField>();
}

bool CFormField::Load(PDF::CObject*)
{
    return Load();
}

PDF::CObject* CFormField::Store(CDocument*)
{
    return Store();
}

void CFormField::SetFlag(int nMask)
{
    if (FlagIsClear(nMask)) {
        m_nFlags |= nMask;
        SetModified();
    }
}

void CFormField::ClearFlag(int nMask)
{
    if (FlagIsSet(nMask)) {
        m_nFlags &= ~nMask;
        SetModified();
    }
}

void CFormField::SetFlags(int nFlags)
{
    if (nFlags != m_nFlags) {
        m_nFlags = nFlags;
        SetModified();
    }
}

bool CFormField::Load()
{
    return m_pObject != nullptr;
}

PDF::CObject* CFormField::Commit()
{
    SetModified(false);
    return m_pObject;
}

PDF::CObject* CFormField::Store()
{
    return Commit();
}

CFormFieldRoot* CFormField::GetRoot() const
{
    return m_pDocument ? m_pDocument->GetFormFields(true) : nullptr;
}

unsigned short const* CFormField::GetDisplayName() const noexcept
{
    return m_displayName.empty() ? nullptr : m_displayName.data();
}

unsigned short const* CFormField::GetExportName() const noexcept
{
    return m_exportName.empty() ? nullptr : m_exportName.data();
}

void CFormField::SetDisplayName(unsigned short const* szName)
{
    m_displayName = szName;
    SetModified();
}

void CFormField::SetExportName(unsigned short const* szName)
{
    m_exportName = szName;
    SetModified();
}

bool CFormField::SetIdentifierAndParent(unsigned short const*, CSubForm*)
{
    return false;
}

void CFormField::GetFullyQualifiedFieldIdentifier(TFieldString&) const {}

CObjectPtr CFormField::GetInheritedAttr(char const*) const
{
    return CObjectPtr();
}

void CFormField::Unload()
{
    m_pParent = nullptr;
}

CFormField* CFormField::GetOutputFormField(CFormFieldRoot*) const
{
    return nullptr;
}

void CFormField::MapField() {}

CSubForm::CSubForm(CSubForm* pParent, CObjectPtr const& pDict) : CFormField(pParent, pDict) {}
CSubForm::CSubForm(CDocument* pOutput, CSubForm const& source) : CFormField(pOutput, source) {}
CSubForm::CSubForm(CDocument* pDocument) : CFormField(pDocument) {}
CSubForm::~CSubForm() = default;

bool CSubForm::Load()
{
    return CFormField::Load();
}

PDF::CObject* CSubForm::Commit()
{
    return CFormField::Commit();
}

PDF::CObject* CSubForm::Store()
{
    return CFormField::Store();
}

int CSubForm::AddChild(unsigned short const*, CFormField*)
{
    return 3;
}

void CSubForm::RemoveChild(CFormField*) {}

CFormField* CSubForm::Lookup(unsigned short const*)
{
    return nullptr;
}

CFormFieldRoot::CFormFieldRoot(CDocument* pDocument) : CSubForm(nullptr, CObjectPtr())
{
    m_pDocument = pDocument;
}

CFormFieldRoot::~CFormFieldRoot() = default;

bool CFormFieldRoot::Load()
{
    return m_pDocument != nullptr;
}

PDF::CObject* CFormFieldRoot::Commit()
{
    return m_pObject;
}

PDF::CObject* CFormFieldRoot::Store()
{
    return nullptr;
}

bool CFormFieldRoot::GetNeedAppearances() const
{
    return false;
}

void CFormFieldRoot::RepairPEntryInAnnotations()
{
    m_bPRepaired = true;
}

CSemanticObject* CFormFieldRoot::GetSemanticObject(int) const
{
    return nullptr;
}

bool CFormFieldRoot::SetObjectMapping(int, CSemanticObject*)
{
    return true;
}

bool CFormFieldRoot::RemoveObjectMapping(int)
{
    return true;
}

CTerminalFormField* CFormFieldRoot::GetFormFieldFromWidget(CWidgetAnnotation*) const
{
    return nullptr;
}

CFormFieldAnalyzer::CFormFieldAnalyzer(CObjectPtr const& pDict) : m_pDict(pDict) {}

CObjectPtr CFormFieldAnalyzer::GetInheritedAttr(char const*) const
{
    return CObjectPtr();
}

bool CFormFieldAnalyzer::FlagIsSet(int) const
{
    return false;
}

bool CFormFieldAnalyzer::FlagIsClear(int) const
{
    return true;
}

int CFormFieldAnalyzer::GetType() const
{
    return CFormField::eTypeUnknown;
}

} // namespace PDF
