// Choice fields: options as items, the list box's chosen items and top index, the combo
// box's chosen item or typed text.
#include <rudadu/forms/pdfforms.h>

#include <rudadu/document/pdfdoc.h>

namespace PDF {

CChoiceItem::CChoiceItem(CChoiceField* pField, int nIndex, unsigned short const* szDisplayName,
                         unsigned short const* szExportName)
    : m_pChoiceField(pField), m_nIndex(nIndex), m_displayName(szDisplayName), m_exportName(szExportName)
{
}

CChoiceItem::CChoiceItem(CChoiceField* pField, CChoiceItem const& source)
    : m_pChoiceField(pField), m_nIndex(source.m_nIndex), m_displayName(source.m_displayName),
      m_exportName(source.m_exportName)
{
}

CChoiceItem::~CChoiceItem() = default;

unsigned short const* CChoiceItem::GetExportName() const noexcept
{
    return m_exportName.empty() ? nullptr : m_exportName.data();
}

void CChoiceItem::SetDisplayName(unsigned short const* szName)
{
    m_displayName = szName;
}

void CChoiceItem::SetExportName(unsigned short const* szName)
{
    m_exportName = szName;
}

bool CChoiceItem::operator==(CChoiceItem const& other) const
{
    return m_pChoiceField && m_pChoiceField == other.m_pChoiceField && m_nIndex == other.m_nIndex;
}

bool CChoiceItem::AddToChoiceField(CChoiceField* pField, int nIndex)
{
    if (m_pChoiceField)
        return false;
    m_pChoiceField = pField;
    m_nIndex = nIndex;
    return true;
}

void CChoiceItem::RemoveFromChoiceField()
{
    m_pChoiceField = nullptr;
    m_nIndex = -1;
}

void CChoiceItem::ShiftIndex(int nDelta)
{
    m_nIndex = m_nIndex + nDelta < 0 ? 0 : m_nIndex + nDelta;
}

CChoiceField::CChoiceField(CSubForm* pParent, CObjectPtr const& pDict) : CTerminalFormField(pParent, pDict) {}
CChoiceField::CChoiceField(CDocument* pOutput, CChoiceField const& source) : CTerminalFormField(pOutput, source) {}
CChoiceField::CChoiceField(CDocument* pDocument) : CTerminalFormField(pDocument) {}
CChoiceField::~CChoiceField() = default;

bool CChoiceField::Load()
{
    return CTerminalFormField::Load();
}

PDF::CObject* CChoiceField::Commit()
{
    return CTerminalFormField::Commit();
}

CChoiceItem* CChoiceField::AddNewChoiceItem(unsigned short const* szDisplayName, unsigned short const* szExportName)
{
    RUV::CObjectPtr<CChoiceItem> pItem(new CChoiceItem(this, m_choiceItems.size(), szDisplayName, szExportName));
    m_choiceItems.Add(pItem.get());
    ChoiceItemIsModified();
    return pItem.get();
}

void CChoiceField::ChoiceItemIsModified()
{
    SetModified();
    SetNeedsAppearanceCreation();
}

double CChoiceField::GetOwnFontSize()
{
    return 0;
}

bool CChoiceField::SetOwnFontSize(double)
{
    return false;
}

CListBoxField::CListBoxField(CSubForm* pParent, CObjectPtr const& pDict) : CChoiceField(pParent, pDict) {}
CListBoxField::CListBoxField(CDocument* pOutput, CListBoxField const& source) : CChoiceField(pOutput, source) {}
CListBoxField::CListBoxField(CDocument* pDocument) : CChoiceField(pDocument) {}
CListBoxField::~CListBoxField() = default;

bool CListBoxField::Load()
{
    return CChoiceField::Load();
}

PDF::CObject* CListBoxField::Commit()
{
    return CChoiceField::Commit();
}

bool CListBoxField::AppendChosenItem(CChoiceItem* pItem)
{
    if (!pItem)
        return false;
    m_chosenItems.Add(pItem);
    ChoiceItemIsModified();
    return true;
}

bool CListBoxField::RemoveChosenItem(int nPosition)
{
    if (nPosition < 0 || nPosition >= m_chosenItems.size())
        return false;
    m_chosenItems.Delete(nPosition);
    ChoiceItemIsModified();
    return true;
}

void CListBoxField::ClearChosenItems()
{
    if (m_chosenItems.size() == 0)
        return;
    m_chosenItems.Clear();
    ChoiceItemIsModified();
}

void CListBoxField::SetTopIndex(int nTopIndex)
{
    if (nTopIndex == m_nTopIndex)
        return;
    m_nTopIndex = nTopIndex;
    SetModified();
}

double CListBoxField::GetFontSize()
{
    return GetOwnFontSize();
}

bool CListBoxField::SetFontSize(double dSize)
{
    return SetOwnFontSize(dSize);
}

CComboBoxField::CComboBoxField(CSubForm* pParent, CObjectPtr const& pDict) : CChoiceField(pParent, pDict) {}
CComboBoxField::CComboBoxField(CDocument* pOutput, CComboBoxField const& source) : CChoiceField(pOutput, source) {}
CComboBoxField::CComboBoxField(CDocument* pDocument) : CChoiceField(pDocument) {}
CComboBoxField::~CComboBoxField() = default;

bool CComboBoxField::Load()
{
    return CChoiceField::Load();
}

PDF::CObject* CComboBoxField::Commit()
{
    return CChoiceField::Commit();
}

bool CComboBoxField::SetChosenItem(CChoiceItem* pItem)
{
    m_pChosenItem = pItem;
    m_editableItemName = static_cast<unsigned short const*>(nullptr);
    ChoiceItemIsModified();
    return true;
}

unsigned short const* CComboBoxField::GetEditableItemName() const noexcept
{
    return m_pChosenItem ? nullptr : m_editableItemName.data();
}

void CComboBoxField::SetEditableItemName(unsigned short const* szName)
{
    m_pChosenItem = nullptr;
    m_editableItemName = szName;
    ChoiceItemIsModified();
}

void CComboBoxField::SetEditableItem(bool bEditable)
{
    if (bEditable)
        SetFlag(eFlagEdit);
    else
        ClearFlag(eFlagEdit);
}

double CComboBoxField::GetFontSize()
{
    return GetOwnFontSize();
}

bool CComboBoxField::SetFontSize(double dSize)
{
    return SetOwnFontSize(dSize);
}

} // namespace PDF
