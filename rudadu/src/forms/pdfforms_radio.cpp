// Radio button groups: the widgets grouped into buttons by the on state they show, the
// chosen button, "V" and the export texts of "Opt".
#include <rudadu/forms/pdfforms.h>

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfannotborder.h>
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvlog.h>

#include <cstdio>
#include <cstring>

namespace PDF {

namespace {

// The state name meaning not chosen, written to "V" and to the widgets' appearance states whenever
// no button is on.
constexpr char c_szOff[] = "Off";

// Room for the export text made from an on-state name: 264 units and the terminator.
constexpr unsigned long c_nExportBufferUnits = 265;

// Null is not "Off": a widget without any appearance state fails this test, so callers that need a
// real state name check for null themselves.
bool IsOff(char const* szName) noexcept
{
    return szName && std::strcmp(szName, c_szOff) == 0;
}

// Compares lengths before bytes, so memcmp stays inside both names and "1" does not match "10". A
// null name matches nothing, not even an empty one.
bool SameBytes(RUV::CBasicString<char> const& name, char const* szName) noexcept
{
    if (!szName)
        return false;
    size_t const nLength = std::strlen(szName);
    return nLength == name.size() && std::memcmp(name.data(), szName, nLength) == 0;
}

// Unit by unit, a null text counting as the empty one.
bool SameUnits(TFieldString const& text, unsigned short const* szText) noexcept
{
    if (!szText)
        return text.empty();
    uint64_t n = 0;
    while (szText[n] != 0)
        ++n;
    // Comparing lengths first keeps the loop below within both texts.
    if (n != text.size())
        return false;
    for (uint64_t i = 0; i < n; ++i)
        if (text.data()[i] != szText[i])
            return false;
    return true;
}

// A string object holding the text as a PDF text string; null gives the empty text.
CObjectPtr TextStringObject(unsigned short const* szText)
{
    CTextString text;
    if (szText && *szText)
        text = szText;
    return CObjectPtr(new CStringObject(text));
}

CObjectPtr NameObject(char const* szName)
{
    return CObjectPtr(new CNameObject(szName));
}

// A single component makes the colour a gray level, from 0 for black to 1 for white.
CColor Gray(double dLevel) noexcept
{
    CColor color;
    color.m_nCount = 1;
    color.m_aComponents[0] = dLevel;
    return color;
}

// Compares pointers: the very same widget object has to be in the list.
bool Holds(RUV::CObjectArray<CWidgetAnnotation*> const& widgets, CWidgetAnnotation* pWidget) noexcept
{
    for (int i = 0; i < widgets.size(); ++i)
        if (widgets[i] == pWidget)
            return true;
    return false;
}

} // namespace

// --- One button --------------------------------------------------------------------------

CRadioButton::CRadioButton(CRadioButtonField* pField, char const* szAppearanceName, unsigned short const* szExportName)
    : m_pField(pField), m_appearanceName(szAppearanceName), m_exportName(szExportName)
{
}

// Copies the two names but no widgets or pages. The copied button starts empty, and the field's
// AddWidget later sorts the copied widgets into it.
CRadioButton::CRadioButton(CRadioButtonField* pField, CRadioButton const& source)
    : m_pField(pField), m_appearanceName(source.m_appearanceName), m_exportName(source.m_exportName)
{
}

CRadioButton::~CRadioButton() = default;

// An empty export name is reported as null; TextStringObject turns that back into an empty text.
unsigned short const* CRadioButton::GetExportName() const noexcept
{
    return m_exportName.empty() ? nullptr : m_exportName.data();
}

// Compares identity, not operator==. Without the unison flag two buttons of a field may share an
// on-state name, and only one of them may count as chosen.
bool CRadioButton::IsChosen() const
{
    return m_pField && m_pField->GetChosenButton() == this;
}

// Equal means same field and same on-state name; the export names and widgets play no part.
bool CRadioButton::operator==(CRadioButton const& other) const
{
    return m_pField == other.m_pField && m_appearanceName.size() == other.m_appearanceName.size() &&
           std::memcmp(m_appearanceName.data(), other.m_appearanceName.data(), m_appearanceName.size()) == 0;
}

// Both arrays grow together, so that a widget and its page share an index.
void CRadioButton::AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage)
{
    m_widgets.Add(pWidget);
    m_pages.Add(pPage);
}

// Brings each widget of the button in line with the field's choice: the button's own on-state name
// if it is chosen, else "Off". The widgets are stored at once, so the choice must be settled
// before this is called.
void CRadioButton::SetAppearanceState()
{
    if (!m_pField)
        return;
    char const* const szState = IsChosen() ? m_appearanceName.data() : c_szOff;
    for (int i = 0; i < m_widgets.size(); ++i) {
        CWidgetAnnotation* const pWidget = m_widgets[i];
        if (!pWidget)
            continue;
        pWidget->SetAppearanceState(szState);
        pWidget->Store(m_pField->GetDocument());
    }
}

// Completes a widget made by CreateNewWidget, which enters the button without a page. A widget the
// button does not hold adds no page, but the states are refreshed either way.
void CRadioButton::RegisterPageForWidget(CWidgetAnnotation* pWidget, CPage_new* pPage)
{
    if (Holds(m_widgets, pWidget))
        m_pages.Add(pPage);
    SetAppearanceState();
}

CWidgetAnnotation* CRadioButton::CreateNewWidget(CRect const& rect)
{
    // The field is gone when its button outlived it.
    if (!m_pField)
        return nullptr;
    // The qualified call runs the terminal field's version, which commits pending changes, stores
    // the widget and appends it to the field's widgets. It records no page; that is left to
    // RegisterPageForWidget.
    CWidgetAnnotation* const pWidget = m_pField->CTerminalFormField::CreateNewWidget(rect);
    if (!pWidget)
        return nullptr;
    m_widgets.Add(pWidget);
    if (CDocument* const pDocument = m_pField->GetDocument()) {
        // PDF 1.x documents get the classic inset border of a radio button.
        if (pDocument->GetCompliance().GetVersion().GetMajor() <= 1) {
            CBaseAnnotBorder* const pBorder = pWidget->GetBorder();
            pBorder->SetWidth(1);
            // Only a border style object can be inset; another kind of border just gets the width.
            if (auto* const pStyle = dynamic_cast<CAnnotBorderStyle*>(pBorder))
                pStyle->SetBorderStyle(eBorderInset);
        }
    }
    if (!m_exportName.empty())
        pWidget->SetExportName(CTextString(m_exportName.data()));
    RUV::CObjectPtr<CAppearanceCharacts> const pCharacts(new CAppearanceCharacts());
    pCharacts->SetBackgroundColor(Gray(1.0));
    pCharacts->SetBorderColor(Gray(0.0));
    pWidget->SetAppearanceCharacts(pCharacts);
    // Normal and down each get an appearance for "Off" and one for the on state. Load and
    // AddWidget identify a radio widget's button by this pair of names.
    pWidget->CreateAppearanceForNewWidget(eAnnotAPNormal, c_szOff);
    pWidget->CreateAppearanceForNewWidget(eAnnotAPNormal, m_appearanceName.data());
    pWidget->CreateAppearanceForNewWidget(eAnnotAPDown, c_szOff);
    pWidget->CreateAppearanceForNewWidget(eAnnotAPDown, m_appearanceName.data());
    // The widget starts off even if its button is chosen. Registering its page through the button,
    // or the next commit of a modified field, gives it the right state.
    pWidget->SetAppearanceState(c_szOff);
    return pWidget;
}

// --- The group ---------------------------------------------------------------------------

CRadioButtonField::CRadioButtonField(CSubForm* pParent, CObjectPtr const& pDict) : CButtonField(pParent, pDict) {}

// The buttons are rebuilt before any widget arrives, because AddWidget only assigns widgets to
// existing buttons and makes none. The choice is carried over by position: the copy of the
// source's chosen button becomes the chosen one here.
CRadioButtonField::CRadioButtonField(CDocument* pOutput, CRadioButtonField const& source)
    : CButtonField(pOutput, source)
{
    for (int i = 0; i < source.m_buttons.size(); ++i) {
        CRadioButton const* const pSource = source.m_buttons[i];
        if (!pSource)
            continue;
        RUV::CObjectPtr<CRadioButton> const pButton(new CRadioButton(this, *pSource));
        m_buttons.Add(pButton.get());
        if (source.m_pChosenButton.get() == pSource)
            m_pChosenButton = pButton;
    }
    InitializeOptArray();
    SetModified();
    CRadioButtonField::Commit();
}

// A fresh field has no chosen button, so its first commit writes "Off" as "V".
CRadioButtonField::CRadioButtonField(CDocument* pDocument) : CButtonField(pDocument)
{
    if (FlagIsClear(eFlagRadio))
        SetFlag(eFlagRadio);
    SetModified();
    CRadioButtonField::Commit();
}

CRadioButtonField::~CRadioButtonField()
{
    // A button someone still holds must not reach the field through its plain pointer.
    for (int i = 0; i < m_buttons.size(); ++i)
        if (CRadioButton* const pButton = m_buttons[i])
            pButton->m_pField = nullptr;
}

// Loads the widgets through the base class, then sorts them into buttons by on-state name, takes
// the choice from the states they show and finally makes "V" agree. Irregular widgets are logged
// and mostly kept; only a failed base load makes this fail.
bool CRadioButtonField::Load()
{
    // While set, AddWidget passes widgets straight to the base class, since the buttons it would
    // search do not exist yet. It is cleared before the result is checked, so a failed load does
    // not leave it on.
    m_bLoadingWidgets = true;
    bool const bLoaded = CButtonField::Load();
    m_bLoadingWidgets = false;
    if (!bLoaded)
        return false;
    CObjectPtr const pOpt = GetInheritedAttr("Opt");
    bool const bUnison = FlagIsSet(eFlagRadiosInUnison);
    for (int i = 0; i < m_widgets.size(); ++i) {
        CWidgetAnnotation* const pWidget = m_widgets[i];
        if (!pWidget)
            continue;
        int const nNames = pWidget->GetAppearanceNamesCount();
        if (nNames != 2)
            RUV_LOG_ERROR("Radio button field has {:d} named appearances.", nNames);
        CRadioButton* pButton = nullptr;
        bool bOff = false;
        bool bOn = false;
        for (int n = pWidget->GetAppearanceNamesBegin(); n != pWidget->GetAppearanceNamesEnd();
             n = pWidget->GetAppearanceNamesNext(n)) {
            char const* const szName = pWidget->GetAppearanceNamesValue(n);
            if (!szName)
                continue;
            if (IsOff(szName)) {
                bOff = true;
                continue;
            }
            if (!*szName)
                continue;
            // The first on-state name decides the button; further ones are logged and ignored, so
            // a widget joins at most one button.
            if (bOn) {
                RUV_LOG_ERROR("Radio button widget has multiple 'on' state names.");
                continue;
            }
            // In unison, widgets with the same on state share a button: the names 1, 1, 2 give two
            // buttons. Without the flag this search is skipped and the same widgets give three.
            if (bUnison) {
                for (int b = 0; b < m_buttons.size() && !pButton; ++b)
                    if (CRadioButton* const pCandidate = m_buttons[b];
                        pCandidate && SameBytes(pCandidate->m_appearanceName, szName))
                        pButton = pCandidate;
            }
            TFieldString exportText;
            // "Opt" is read by widget position. An element that is no string leaves the text
            // empty; only a missing or too short array falls back to the on-state name.
            if (pOpt && pOpt->IsArray() && pOpt->GetSize() > i) {
                CObjectPtr const pElement = pOpt->GetAt(i);
                if (pElement && pElement->IsString())
                    exportText = CTextString(pElement->GetStringValue()).GetUnicode();
            } else {
                unsigned short aBuffer[c_nExportBufferUnits] = {};
                if (CName::Name2UTF16(aBuffer, c_nExportBufferUnits, szName))
                    RUV_LOG_ERROR("Radio button field's button name has non-UTF8 characters.");
                exportText = aBuffer;
            }
            if (!pButton) {
                RUV::CObjectPtr<CRadioButton> const pNew(new CRadioButton(this, szName, exportText.data()));
                m_buttons.Add(pNew.get());
                pButton = pNew.get();
            }
            pWidget->SetExportName(CTextString(exportText.empty() ? nullptr : exportText.data()));
            // Can differ only for a widget that joined an existing button. The button keeps the
            // text of its first widget, while each widget keeps its own.
            if (pButton->m_exportName != exportText)
                RUV_LOG_ERROR("Radio button has multiple widgets with differing export names");
            pButton->AddWidget(pWidget, m_pages[i]);
            bOn = true;
        }
        if (!bOff || !bOn)
            RUV_LOG_ERROR("Radio button field lacks appearances.");
        char const* const szState = pWidget->GetAppearanceState();
        if (szState && !IsOff(szState)) {
            // The first widget that is not off decides the choice. Later ones cannot change it and
            // are only logged when their state name differs.
            if (!m_pChosenButton)
                m_pChosenButton = pButton;
            else if (!SameBytes(m_pChosenButton->m_appearanceName, szState))
                RUV_LOG_ERROR("Radio button field has multiple widgets in differing 'on' state.");
        }
    }
    // The appearance states win over "V". With a widget showing 1 and "V" naming 2, "V" becomes 1;
    // with all widgets off it becomes "Off". A missing "V" is left missing when nothing is chosen.
    if (PDF::CObject* const pDict = m_pObject) {
        CObjectPtr const pValue = pDict->GetEntry("V");
        bool const bName = pValue && pValue->IsName();
        char const* szRewrite = nullptr;
        if (m_pChosenButton) {
            if (!bName || !SameBytes(m_pChosenButton->m_appearanceName, pValue->GetName()))
                szRewrite = m_pChosenButton->GetAppearanceName();
        } else if (bName && !IsOff(pValue->GetName())) {
            szRewrite = c_szOff;
        }
        if (szRewrite) {
            RUV_LOG_ERROR("Radio button field has inconsistent appearance state.");
            pDict->AddEntry("V", NameObject(szRewrite));
            // The merged widget writes the field entries it copied when it is stored; it
            // must carry the repaired value.
            if (m_bMergedWithWidget && m_widgets.size() > 0 && m_widgets[0])
                m_widgets[0]->UpdateFieldDictFromObject();
        }
    }
    // The repair went directly into the dictionary, so the field counts as unmodified and the next
    // commit returns early.
    SetModified(false);
    return true;
}

PDF::CObject* CRadioButtonField::Commit()
{
    PDF::CObject* const pDict = m_pObject;
    if (!pDict || !IsModified())
        return pDict;
    pDict->AddEntry("V", NameObject(m_pChosenButton ? m_pChosenButton->GetAppearanceName() : c_szOff));
    // Storing the merged widget below writes its copies of the field entries, so they take
    // the new value first.
    if (m_bMergedWithWidget && m_widgets.size() > 0 && m_widgets[0])
        m_widgets[0]->UpdateFieldDictFromObject();
    // Runs before the base commit, which stores the widgets again while it rebuilds "Kids", so
    // they already carry their new states.
    for (int i = 0; i < m_buttons.size(); ++i)
        if (CRadioButton* const pButton = m_buttons[i])
            pButton->SetAppearanceState();
    return CButtonField::Commit();
}

void CRadioButtonField::AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage)
{
    if (m_bLoadingWidgets) {
        CButtonField::AddWidget(pWidget, pPage);
        return;
    }
    if (!pWidget)
        return;
    if (pWidget->GetAppearanceNamesCount() != 2) {
        RUV_LOG_ERROR("Invalid radio button widget.");
        return;
    }
    // One of the two names is expected to be "Off"; the other, whichever place it has, is the on
    // state.
    char const* szOn = pWidget->GetAppearanceNamesValue(0);
    if (IsOff(szOn))
        szOn = pWidget->GetAppearanceNamesValue(1);
    bool const bUnison = FlagIsSet(eFlagRadiosInUnison);
    unsigned short const* const szExportValue = pWidget->GetExportName().GetUnicode();
    CRadioButton* pButton = nullptr;
    for (int b = 0; b < m_buttons.size() && !pButton; ++b) {
        CRadioButton* const pCandidate = m_buttons[b];
        if (!pCandidate || !SameBytes(pCandidate->m_appearanceName, szOn))
            continue;
        // Without unison a button takes only one widget here, and the export text tells buttons of
        // the same name apart. With two empty buttons named 1 and exporting A and B, a widget with
        // 1 and B goes to the second.
        if (bUnison || (pCandidate->m_widgets.size() == 0 && !pCandidate->m_exportName.empty() &&
                        SameUnits(pCandidate->m_exportName, szExportValue)))
            pButton = pCandidate;
    }
    if (!pButton) {
        RUV_LOG_ERROR("Failed to assign copied widget to radio button.");
        return;
    }
    pButton->AddWidget(pWidget, pPage);
    char const* const szState = pWidget->GetAppearanceState();
    // The copied state yields to the field's choice: a widget of the chosen button is switched on,
    // any other off. A null state also becomes "Off" for the others.
    if (pButton == m_pChosenButton.get()) {
        if (IsOff(szState))
            pWidget->SetAppearanceState(szOn);
    } else if (!IsOff(szState)) {
        pWidget->SetAppearanceState(c_szOff);
    }
    // Comes last, so that a widget no button accepted does not enter the field either.
    CButtonField::AddWidget(pWidget, pPage);
}

void CRadioButtonField::RegisterPageForWidget(CWidgetAnnotation* pWidget, CPage_new* pPage)
{
    m_pages.Add(pPage);
    for (int b = 0; b < m_buttons.size(); ++b) {
        CRadioButton* const pButton = m_buttons[b];
        if (!pButton)
            continue;
        if (Holds(pButton->m_widgets, pWidget))
            pButton->m_pages.Add(pPage);
        pButton->SetAppearanceState();
        if (pWidget)
            pWidget->Store(m_pDocument);
    }
}

// Rebuilds an existing "Opt" with one text per widget in the order of m_widgets, the order in
// which Load reads it. A field without its own array gets none; a null widget still takes a place
// with an empty text, so later positions do not shift.
void CRadioButtonField::RecreateOptArray()
{
    PDF::CObject* const pDict = m_pObject;
    if (!pDict)
        return;
    CObjectPtr const pOpt = pDict->GetEntry("Opt");
    if (!pOpt || !pOpt->IsArray())
        return;
    CObjectPtr const pNew(new CArrayObject());
    for (int i = 0; i < m_widgets.size(); ++i) {
        CWidgetAnnotation* const pWidget = m_widgets[i];
        pNew->Add(TextStringObject(pWidget ? pWidget->GetExportName().GetUnicode() : nullptr));
    }
    pDict->AddEntry("Opt", pNew);
}

// Changes only the choice and marks the field modified; "V" and the widgets follow at the next
// commit. Choosing what is already chosen succeeds without marking anything.
bool CRadioButtonField::SetChosenButton(CRadioButton* pButton)
{
    if (!pButton) {
        // The flag refuses clearing even when nothing is chosen.
        if (FlagIsSet(eFlagNoToggleToOff))
            return false;
        if (!m_pChosenButton)
            return true;
        m_pChosenButton = nullptr;
        SetModified();
        return true;
    }
    // The button must be one of this field's own objects; an equal button from elsewhere is
    // refused.
    bool bOwn = false;
    for (int b = 0; b < m_buttons.size() && !bOwn; ++b)
        bOwn = m_buttons[b] == pButton;
    if (!bOwn)
        return false;
    if (m_pChosenButton.get() == pButton)
        return true;
    m_pChosenButton = pButton;
    SetModified();
    return true;
}

CRadioButton* CRadioButtonField::CreateRadioButton(unsigned short const* szExportName)
{
    char szName[16];
    // The on-state name is the button's index: with three buttons present the new one is named 3.
    // The buffer has room for any 32-bit number.
    std::snprintf(szName, sizeof szName, "%d", m_buttons.size());
    RUV::CObjectPtr<CRadioButton> const pButton(new CRadioButton(this, szName, szExportName));
    // Must run before the button joins m_buttons. With two buttons and no "Opt", this makes two
    // entries and the Add below the third; in the other order the new button would be listed
    // twice.
    InitializeOptArray();
    if (PDF::CObject* const pDict = m_pObject) {
        CObjectPtr const pOpt = pDict->GetEntry("Opt");
        if (pOpt && pOpt->IsArray())
            pOpt->Add(TextStringObject(szExportName));
    }
    m_buttons.Add(pButton.get());
    SetModified();
    return pButton.get();
}

// Creates "Opt" with one text per button, but only if the dictionary has no such entry; an
// existing one is left as it is, whatever its type.
void CRadioButtonField::InitializeOptArray()
{
    PDF::CObject* const pDict = m_pObject;
    if (!pDict || pDict->GetEntry("Opt"))
        return;
    CObjectPtr const pOpt(new CArrayObject());
    for (int b = 0; b < m_buttons.size(); ++b) {
        CRadioButton const* const pButton = m_buttons[b];
        pOpt->Add(TextStringObject(pButton ? pButton->GetExportName() : nullptr));
    }
    pDict->AddEntry("Opt", pOpt);
}

} // namespace PDF
