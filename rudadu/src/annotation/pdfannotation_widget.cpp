/*
 * Loads and stores the widgets of form fields and answers questions about the field behind a
 * widget. Load fills the members from the annotation dictionary and chooses a state for check
 * boxes and radio buttons that have no usable one. Store writes the members back, but hands out
 * the dictionary untouched while nothing has been modified. Field entries found on the widget
 * itself are held in m_pFieldDict; entries set higher up are found by climbing the Parent chain,
 * with the AcroForm dictionary as the last resort for type and flags. Appearance creation relies
 * on these same lookups.
 */
#include <rudadu/annotation/pdfwidget.h>

#include <rudadu/document/pdfdoc.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <unordered_set>

namespace PDF {

// Field entries that may sit in the widget's own dictionary when field and widget are merged into
// one. UpdateFieldDictFromObject picks up these keys and Store writes back what was picked up.
// Parent is not among them, because m_pField holds it.
char const* const CWidgetAnnotation::aszFieldDictKeys[c_nFieldDictKeys] = {
    "FT", "Kids", "T", "TU", "TM", "Ff", "V", "DV", "AA", "DA", "Q", "DS", "RV", "Opt", "MaxLen", "TI", "I", "Lock", "SV",
};

CWidgetAnnotation::CWidgetAnnotation(CObjectPtr const& pField)
    : CAnnotation("Widget"), m_pFieldDict(new CDictionaryObject()), m_pField(pField)
{
    m_pBorder = new CAnnotBorderStyle(this);
}

CWidgetAnnotation::~CWidgetAnnotation()
{
    ClearAdditionalActions();
}

// The map keeps the actions as untyped pointers that this class owns, so each is deleted with its
// real type before Clear drops the entries.
void CWidgetAnnotation::ClearAdditionalActions() noexcept
{
    for (int i = m_additionalActions.GetBegin(); i != m_additionalActions.GetEnd(); i = m_additionalActions.GetNext(i))
        delete static_cast<CAction*>(m_additionalActions.GetValue(i));
    m_additionalActions.Clear();
}

void CWidgetAnnotation::Detach() noexcept
{
    CAnnotation::Detach();
    if (m_pAppearanceCharacts)
        m_pAppearanceCharacts->ForgetDocument();
}

namespace {

// Whether the held appearances have an entry for the state (any key).
bool HasStateEntry(CAnnotation const& annotation, char const* szState)
{
    for (int i = annotation.GetAppearanceNamesBegin(); i != annotation.GetAppearanceNamesEnd();
         i = annotation.GetAppearanceNamesNext(i))
        if (std::strcmp(annotation.GetAppearanceNamesValue(i), szState) == 0)
            return true;
    return false;
}

} // namespace

bool CWidgetAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    // The base class comes first, because everything below reads m_pObject.
    if (!CAnnotation::Load(pObject, pPage))
        return false;
    // The setters used below mark the annotation as changed. Loading is no edit, so the date is
    // left alone meanwhile.
    CAutoDatePause const autoDatePause(*this);
    CObjectPtr const pDictionary(RUV::IsObjectAddress(m_pObject) ? m_pObject : nullptr);
    bool const bHasDictionary = RUV::IsObjectAddress(pDictionary.get());

    if (bHasDictionary) {
        CObjectPtr const pMode = pDictionary->GetEntry("H");
        if (pMode->IsName()) {
            // An unknown name means Invert, the default of the format, which Store does not write.
            m_highlightMode = eHighlightInvert;
            for (int i = 0; i < 5; ++i)
                if (pMode->NameIs(g_aszPDFAnnotHighlightMode[i]))
                    m_highlightMode = static_cast<TPDFAnnotHighlightMode>(i);
        }
    }
    m_action = CAction(bHasDictionary ? pDictionary->GetEntry("A") : CObjectPtr());

    CObjectPtr const pActions = pDictionary->GetEntry("AA");
    if (pActions->IsDictionary()) {
        for (int i = pActions->GetBegin(); i != pActions->GetEnd(); i = pActions->GetNext(i)) {
            char const* const szTrigger = pActions->GetKey(i);
            if (!szTrigger)
                continue;
            // AddAdditionalAction takes a non-const reference and makes its own copy, so a named
            // local is enough.
            CAction action(pActions->GetValue(i));
            AddAdditionalAction(szTrigger, action);
        }
    }
    m_pField = pDictionary->GetEntry("Parent");
    // Done before the type and flags are asked for, since both are looked up in m_pFieldDict
    // first.
    UpdateFieldDictFromObject();

    if (GetFieldType() == eWidgetFieldButton) {
        int const nFlags = GetFieldFlags();
        if (nFlags & eFieldFlagRadio) {
            // The value of a radio group names the chosen button, so it is looked up from the
            // parent field. With the value "2", a widget whose normal appearances are "2" and
            // "Off" gets "2", and one with "1" and "Off" gets "Off". Without a dictionary of
            // normal appearances the state stays unset.
            if (!GetAppearanceState()) {
                PDF::CObject* const pValue = GetInheritedAttr(m_pField.get(), "V", nullptr);
                std::string const candidate = RUV::IsObjectAddress(pValue) && pValue->IsName() ? pValue->GetName() : "Off";
                CObjectPtr const pNormal = pDictionary->GetEntry("AP")->GetEntry("N");
                if (pNormal->IsDictionary())
                    SetAppearanceState(pNormal->GetIndex(candidate.c_str()) >= 0 ? candidate.c_str() : "Off");
            }
        } else if (!(nFlags & eFieldFlagPushbutton)) {
            char const* const szState = GetAppearanceState();
            // A missing state, or one without an appearance, is replaced by the field's value. An
            // existing state gives way only if the value has an appearance: with "On" and "Off"
            // held and the state "Yes", the value "On" is taken, while the value "1" leaves "Yes"
            // in place.
            if (!szState || !HasStateEntry(*this, szState)) {
                PDF::CObject* const pValue = GetInheritedAttr(pDictionary.get(), "V", nullptr);
                if (RUV::IsObjectAddress(pValue) && pValue->IsName()) {
                    std::string const name = pValue->GetName();
                    if (!GetAppearanceState() || HasStateEntry(*this, name.c_str()))
                        SetAppearanceState(name.c_str());
                }
            }
        }
    }

    CObjectPtr const pCharacts = pDictionary->GetEntry("MK");
    if (pCharacts->IsDictionary()) {
        // A fresh object is filled, so another holder of the previous one sees no change.
        RUV::CObjectPtr<CAppearanceCharacts> const pNew(new CAppearanceCharacts());
        pNew->Load(pCharacts.get());
        m_pAppearanceCharacts = pNew;
    }
    // The setters above raised this flag. Lowered here, it lets Store return the dictionary just
    // as it was read.
    m_bModified = false;
    return true;
}

PDF::CObject* CWidgetAnnotation::Store(CDocument* pDocument)
{
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    PDF::CObject* const pDictionary = CAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    if (RUV::IsObjectAddress(m_pField.get()))
        pDictionary->AddEntry("Parent", m_pField);
    // Removed first, because the default mode and an empty action are not written and an old entry
    // would otherwise stay behind.
    pDictionary->DeleteEntry("H");
    pDictionary->DeleteEntry("A");
    // The range check keeps the mode within the table of names.
    if (m_highlightMode != eHighlightInvert && m_highlightMode >= eHighlightNone && m_highlightMode <= eHighlightToggle)
        pDictionary->AddEntry("H", CObjectPtr(new CNameObject(g_aszPDFAnnotHighlightMode[m_highlightMode])));
    if (RUV::IsObjectAddress(m_action.get()))
        pDictionary->AddEntry("A", m_action);
    // The field entries first: their AA is the one Load saw, and the actions added since
    // must not be overwritten by it.
    for (int i = m_pFieldDict->GetBegin(); i != m_pFieldDict->GetEnd(); i = m_pFieldDict->GetNext(i))
        if (char const* const szKey = m_pFieldDict->GetKey(i))
            pDictionary->AddEntry(szKey, m_pFieldDict->GetValue(i));
    // A whole new dictionary takes the place of the AA copied with the field entries. With no
    // actions held, that copied AA stays.
    if (m_additionalActions.GetCount() > 0) {
        CObjectPtr const pActions(new CDictionaryObject());
        pDictionary->AddEntry("AA", pActions);
        for (int i = m_additionalActions.GetBegin(); i != m_additionalActions.GetEnd();
             i = m_additionalActions.GetNext(i)) {
            auto const* pAction = static_cast<CAction const*>(m_additionalActions.GetValue(i));
            auto const* szTrigger = static_cast<char const*>(m_additionalActions.GetKey(i));
            if (pAction && szTrigger && RUV::IsObjectAddress(pAction->get()))
                pActions->AddEntry(szTrigger, *pAction);
        }
    }
    if (m_pAppearanceCharacts) {
        PDF::CObject* const pCharacts = m_pAppearanceCharacts->Store(m_pDocument);
        if (RUV::IsObjectAddress(pCharacts))
            pDictionary->AddEntry("MK", CObjectPtr(pCharacts));
    }
    m_bModified = false;
    return pDictionary;
}

char const* CWidgetAnnotation::GetAppearanceState() const
{
    return CAnnotation::GetAppearanceState();
}

void CWidgetAnnotation::SetAppearanceState(char const* szState)
{
    CAnnotation::SetAppearanceState(szState);
}

bool CWidgetAnnotation::CreateAppearanceForNewWidget(TAnnotAPKey nKey, char const* szState)
{
    // Only check boxes and radio buttons have named states, so other fields and pushbuttons are
    // turned down.
    if (!szState || GetFieldType() != eWidgetFieldButton || (GetFieldFlags() & eFieldFlagPushbutton))
        return false;
    return CreateAppearance(nKey, szState, true);
}

// The widget keeps ownership: the pointer is good only until AddAdditionalAction replaces this
// trigger or the actions are cleared.
CAction const* CWidgetAnnotation::GetAdditionalAction(char const* szTrigger) const
{
    if (!szTrigger)
        return nullptr;
    return static_cast<CAction const*>(m_additionalActions.GetEntry(szTrigger, RUV::MapTextKeyLength(szTrigger)));
}

void CWidgetAnnotation::AddAdditionalAction(char const* szTrigger, CAction& action)
{
    if (!szTrigger)
        return;
    unsigned long const nLength = RUV::MapTextKeyLength(szTrigger);
    // Copied before the old entry is deleted, since the caller may pass the very action that is
    // being replaced.
    auto* pNew = new CAction(static_cast<CObjectPtr const&>(action));
    delete static_cast<CAction*>(m_additionalActions.Delete(szTrigger, nLength));
    m_additionalActions.AddEntry(szTrigger, nLength, pNew);
    MarkChanged();
}

void CWidgetAnnotation::SetAppearanceCharacts(RUV::CObjectPtr<CAppearanceCharacts> const& pCharacts)
{
    // The local pointer keeps the new object alive while the old one is released, even if the
    // argument refers to something the old one holds.
    RUV::CObjectPtr<CAppearanceCharacts> const kept(pCharacts);
    m_pAppearanceCharacts = kept;
    MarkChanged();
}

// Only keys that are present are taken over, so GetIndex on m_pFieldDict tells whether the widget
// itself has the entry.
void CWidgetAnnotation::UpdateFieldDictFromObject()
{
    if (!RUV::IsObjectAddress(m_pObject))
        return;
    for (char const* szKey : aszFieldDictKeys)
        if (m_pObject->GetIndex(szKey) >= 0)
            m_pFieldDict->AddEntry(szKey, m_pObject->GetEntry(szKey));
}

// Looks at the widget's own entries and then one level up, and there only if the parent has Kids.
// It does not climb further, unlike GetInheritedAttr.
PDF::CObject* CWidgetAnnotation::GetFieldAttr(char const* szKey) const
{
    if (!szKey)
        return nullptr;
    if (m_pFieldDict->GetIndex(szKey) >= 0)
        return m_pFieldDict->GetEntry(szKey).get();
    if (RUV::IsObjectAddress(m_pField.get()) && m_pField->GetIndex("Kids") >= 0)
        return m_pField->GetEntry(szKey).get();
    return nullptr;
}

// The nearest holder wins: if the widget lacks Q, its parent has 1 and the fallback has 2, the
// result is 1. The fallback is asked last, also after a loop was detected.
PDF::CObject* CWidgetAnnotation::GetInheritedAttr(PDF::CObject* pStart, char const* szKey, PDF::CObject* pFallback)
{
    if (!szKey)
        return nullptr;
    if (RUV::IsObjectAddress(pStart)) {
        // A node is known by its object number when it has one (the same object may be
        // reached through several wrappers), else by its address.
        std::unordered_set<PDF::CObject const*> visitedObjects;
        std::unordered_set<int> visitedNumbers;
        auto const visit = [&](PDF::CObject* pNode) {
            int const nNumber = pNode->GetObjNumber();
            return nNumber > 0 ? visitedNumbers.insert(nNumber).second : visitedObjects.insert(pNode).second;
        };
        CObjectPtr pNode(pStart);
        // The start counts as visited too, so a chain that leads back to it ends.
        visit(pNode.get());
        for (;;) {
            if (pNode->GetIndex(szKey) >= 0)
                return pNode->GetEntry(szKey).get();
            CObjectPtr pParent = pNode->GetEntry("Parent");
            if (!RUV::IsObjectAddress(pParent.get()) || !pParent->IsDictionary())
                break;
            if (!visit(pParent.get())) {
                RUV_LOG_ERROR("Loop in form field hierarchy detected.");
                break;
            }
            pNode = pParent;
        }
    }
    if (RUV::IsObjectAddress(pFallback))
        return pFallback->GetEntry(szKey).get();
    return nullptr;
}

// Starts at m_pObject, so entries held only in m_pFieldDict are not seen. GetFieldType and
// GetFieldFlags therefore ask that dictionary first.
PDF::CObject* CWidgetAnnotation::GetInheritedAttr(char const* szKey, PDF::CObject* pFallback) const
{
    return GetInheritedAttr(m_pObject, szKey, pFallback);
}

// Null when there is no document, catalog or form dictionary; callers pass the result on as a
// fallback that may be null.
PDF::CObject* CWidgetAnnotation::GetAcroForm() const
{
    if (!m_pDocument)
        return nullptr;
    CObjectPtr const& pCatalog = m_pDocument->GetCatalog();
    if (!RUV::IsObjectAddress(pCatalog.get()))
        return nullptr;
    CObjectPtr const pForm = pCatalog->GetEntry("AcroForm");
    return pForm->IsDictionary() ? pForm.get() : nullptr;
}

TPDFWidgetFieldType CWidgetAnnotation::GetFieldType() const
{
    PDF::CObject* pType = nullptr;
    if (m_pFieldDict->GetIndex("FT") >= 0)
        pType = m_pFieldDict->GetEntry("FT").get();
    else
        pType = GetInheritedAttr("FT", GetAcroForm());
    // A missing, malformed or unknown type gives eWidgetFieldNone, for which CreateAppearance
    // reports failure.
    if (!RUV::IsObjectAddress(pType) || !pType->IsName())
        return eWidgetFieldNone;
    if (pType->NameIs("Tx"))
        return eWidgetFieldText;
    if (pType->NameIs("Btn"))
        return eWidgetFieldButton;
    if (pType->NameIs("Ch"))
        return eWidgetFieldChoice;
    if (pType->NameIs("Sig"))
        return eWidgetFieldSignature;
    return eWidgetFieldNone;
}

int CWidgetAnnotation::GetFieldFlags() const
{
    PDF::CObject* pFlags = nullptr;
    if (m_pFieldDict->GetIndex("Ff") >= 0)
        pFlags = m_pFieldDict->GetEntry("Ff").get();
    else
        pFlags = GetInheritedAttr("Ff", GetAcroForm());
    // Absent or non-numeric flags count as none set.
    return RUV::IsObjectAddress(pFlags) && pFlags->IsNumber() ? pFlags->GetIntegerValue() : 0;
}

bool CWidgetAnnotation::IsVariableText() const
{
    TPDFWidgetFieldType const type = GetFieldType();
    return type == eWidgetFieldText || type == eWidgetFieldChoice;
}

int CWidgetAnnotation::GetObjNumberForLog() const noexcept
{
    return RUV::IsObjectAddress(m_pObject) ? m_pObject->GetObjNumber() : 0;
}

} // namespace PDF
