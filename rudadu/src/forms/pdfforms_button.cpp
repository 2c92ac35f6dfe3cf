// Push buttons and check boxes: the button commit ("FT" Btn), the push button's load and
// constructors, and the check box's states, on-state and export names, load repairs,
// commit and widgets.
#include <rudadu/forms/pdfforms.h>

#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <vector>

namespace PDF {

namespace {

char const c_szOff[] = "Off";
char const c_szYes[] = "Yes";

CObjectPtr NameObject(char const* szName)
{
    return CObjectPtr(new CNameObject(szName));
}

// A gray colour of one component.
CColor Gray(double dGray)
{
    CColor color;
    color.m_aComponents[0] = dGray;
    color.m_nCount = 1;
    return color;
}

// The UTF-8 bytes of a UTF-16 text (empty for an empty text).
RUV::CBasicString<char> ToUTF8(TFieldString const& text)
{
    if (text.empty())
        return RUV::CBasicString<char>();
    // At most three bytes per unit (a surrogate pair gives four bytes for two units).
    std::vector<char> buffer(static_cast<size_t>(text.size()) * 3 + 1, 0);
    size_t const nWritten = UTF16_to_UTF8(text.data(), static_cast<size_t>(text.size()), buffer.data(), buffer.size());
    if (nWritten == 0)
        return RUV::CBasicString<char>();
    buffer.back() = 0;
    return RUV::CBasicString<char>(buffer.data());
}

} // namespace

// --- Buttons --------------------------------------------------------------------------------

CButtonField::CButtonField(CSubForm* pParent, CObjectPtr const& pDict) : CTerminalFormField(pParent, pDict) {}

CButtonField::CButtonField(CDocument* pOutput, CButtonField const& source) : CTerminalFormField(pOutput, source) {}

CButtonField::CButtonField(CDocument* pDocument) : CTerminalFormField(pDocument) {}

CButtonField::~CButtonField() = default;

PDF::CObject* CButtonField::Commit()
{
    // A copy whose counterpart could not be made has no dictionary to write into.
    if (!m_bModified || !RUV::IsObjectAddress(m_pObject))
        return m_pObject;
    m_pObject->AddEntry("FT", NameObject("Btn"));
    return CTerminalFormField::Commit();
}

// --- Push buttons ---------------------------------------------------------------------------

CPushButtonField::CPushButtonField(CSubForm* pParent, CObjectPtr const& pDict) : CButtonField(pParent, pDict) {}

CPushButtonField::CPushButtonField(CDocument* pOutput, CPushButtonField const& source) : CButtonField(pOutput, source)
{
    SetModified();
    CButtonField::Commit();
}

CPushButtonField::CPushButtonField(CDocument* pDocument) : CButtonField(pDocument)
{
    SetFlag(eFlagPushbutton);
    SetModified();
    CButtonField::Commit();
}

CPushButtonField::~CPushButtonField() = default;

bool CPushButtonField::Load()
{
    if (!CTerminalFormField::Load())
        return false;
    SetModified(false);
    return true;
}

// --- Check boxes ----------------------------------------------------------------------------

CCheckBoxField::CCheckBoxField(CSubForm* pParent, CObjectPtr const& pDict) : CButtonField(pParent, pDict) {}

CCheckBoxField::CCheckBoxField(CDocument* pOutput, CCheckBoxField const& source)
    : CButtonField(pOutput, source), m_bChecked(source.m_bChecked), m_bRegular(source.m_bRegular),
      m_onStateName(source.m_onStateName), m_checkedExportName(source.m_checkedExportName)
{
    SetModified();
    CCheckBoxField::Commit();
}

CCheckBoxField::CCheckBoxField(CDocument* pDocument) : CButtonField(pDocument)
{
    SetModified();
    CCheckBoxField::Commit();
}

CCheckBoxField::~CCheckBoxField() = default;

void CCheckBoxField::SetChecked(bool bChecked)
{
    m_bChecked = bChecked;
    m_bRegular = true;
    SetModified();
}

void CCheckBoxField::TakeOnStateName(char const* szName)
{
    m_onStateName = szName;
    m_checkedExportName = TFieldString();
    CObjectPtr const pOpt = GetInheritedAttr("Opt");
    if (!pOpt) {
        // The name's bytes as UTF-8 when they are, else by the fallback decoding.
        size_t const nUnits = std::strlen(szName) + 1;
        std::vector<unsigned short> buffer(nUnits, 0);
        if (CName::Name2UTF16(buffer.data(), static_cast<unsigned long>(nUnits), szName))
            RUV_LOG_ERROR("Check box field 'on' state name has non-UTF8 characters.");
        buffer.back() = 0;
        m_checkedExportName = buffer.data();
        return;
    }
    if (!pOpt->IsArray() || pOpt->GetSize() < 1)
        return;
    CObjectPtr const pFirst = pOpt->GetAt(0);
    if (!pFirst->IsString())
        return;
    CTextString const text(pFirst->GetStringValue());
    if (unsigned short const* szText = text.GetUnicode())
        m_checkedExportName = szText;
}

char const* CCheckBoxField::StateName()
{
    if (!m_bChecked)
        return c_szOff;
    // A box that is on but never learnt its on state (no appearance named one) shows the
    // name new widgets get, rather than an empty name.
    if (m_onStateName.empty())
        m_onStateName = c_szYes;
    return m_onStateName.data();
}

bool CCheckBoxField::Load()
{
    if (!CButtonField::Load())
        return false;
    RUV::CBasicString<char> commonState;
    bool bCommonSet = false;
    for (int i = 0; i < GetWidgetCount(); ++i) {
        CWidgetAnnotation* const pWidget = GetWidget(i);
        if (!pWidget)
            continue;
        char const* const szState = pWidget->GetAppearanceState();
        if (!bCommonSet) {
            if (szState) {
                commonState = szState;
                bCommonSet = true;
            }
        } else if (!szState || commonState != szState) {
            RUV_LOG_ERROR("Check box field has multiple widgets with differing appearance states.");
        }
        int const nNames = pWidget->GetAppearanceNamesCount();
        if (nNames != 2)
            RUV_LOG_ERROR("Check box field has {:d} named appearances.", nNames);
        bool bOff = false;
        bool bOn = false;
        for (int n = pWidget->GetAppearanceNamesBegin(); n != pWidget->GetAppearanceNamesEnd();
             n = pWidget->GetAppearanceNamesNext(n)) {
            char const* const szName = pWidget->GetAppearanceNamesValue(n);
            if (!szName)
                continue;
            if (std::strcmp(szName, c_szOff) == 0) {
                bOff = true;
                continue;
            }
            if (!*szName)
                continue;
            bOn = true;
            if (m_onStateName.empty())
                TakeOnStateName(szName);
            else if (m_onStateName != szName)
                RUV_LOG_ERROR("Check box field has multiple widgets with differing 'on' state names.");
        }
        if (!bOff || !bOn)
            RUV_LOG_ERROR("Check box field lacks appearances.");
    }
    if (bCommonSet && commonState == c_szOff) {
        m_bChecked = false;
        m_bRegular = true;
    } else {
        m_bChecked = true;
        // Regular when the widgets agreed on a state that is the on state.
        m_bRegular = bCommonSet && !m_onStateName.empty() && commonState == m_onStateName.data();
        if (m_onStateName.empty() && bCommonSet && !commonState.empty())
            m_onStateName = commonState;
        commonState = StateName();
        if (CWidgetAnnotation* const pFirst = GetWidget(0))
            pFirst->SetAppearanceState(commonState.data());
    }
    CObjectPtr const pValue = m_pObject->GetEntry("V");
    if ((pValue->IsName() && commonState != pValue->GetName()) || (!pValue && m_bChecked)) {
        RUV_LOG_ERROR("Check box field has inconsistent appearance state.");
        m_pObject->AddEntry("V", NameObject(commonState.data()));
        // A merged widget keeps a copy of the field entries that its store writes back.
        if (m_bMergedWithWidget)
            if (CWidgetAnnotation* const pWidget = GetWidget(0))
                pWidget->UpdateFieldDictFromObject();
    }
    SetModified(false);
    return true;
}

PDF::CObject* CCheckBoxField::Commit()
{
    if (!RUV::IsObjectAddress(m_pObject) || !m_bModified)
        return m_pObject;
    char const* const szState = StateName();
    // An empty export name stands for the on state itself: no "Opt" with an empty text.
    bool const bOwnExport =
        !m_checkedExportName.empty() && ToUTF8(m_checkedExportName) != m_onStateName.data();
    if (bOwnExport) {
        CTextString text;
        text = m_checkedExportName.data();
        CObjectPtr const pOpt(new CArrayObject());
        pOpt->Add(CObjectPtr(new CStringObject(text)));
        m_pObject->AddEntry("Opt", pOpt);
    } else {
        m_pObject->DeleteEntry("Opt");
    }
    m_pObject->AddEntry("V", NameObject(szState));
    for (int i = 0; i < GetWidgetCount(); ++i) {
        CWidgetAnnotation* const pWidget = GetWidget(i);
        if (!pWidget)
            continue;
        if (m_bMergedWithWidget) {
            // The merged widget writes its copy of the field entries with its own
            // dictionary: bring the copy up to date, or the store puts the old V back.
            pWidget->GetFieldDict()->DeleteEntry("Opt");
            pWidget->UpdateFieldDictFromObject();
        }
        pWidget->SetAppearanceState(szState);
        pWidget->Store(m_pDocument);
    }
    return CButtonField::Commit();
}

void CCheckBoxField::AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage)
{
    if (pWidget) {
        pWidget->SetAppearanceState(StateName());
        pWidget->Store(m_pDocument);
    }
    CButtonField::AddWidget(pWidget, pPage);
}

CWidgetAnnotation* CCheckBoxField::CreateNewWidget(CRect const& rect)
{
    if (m_onStateName.empty())
        m_onStateName = c_szYes;
    m_bRegular = true;
    CWidgetAnnotation* const pWidget = CButtonField::CreateNewWidget(rect);
    if (!pWidget)
        return nullptr;
    RUV::CObjectPtr<CAppearanceCharacts> const pCharacts(new CAppearanceCharacts());
    pCharacts->SetBackgroundColor(Gray(1.0));
    pCharacts->SetBorderColor(Gray(0.0));
    pWidget->SetAppearanceCharacts(pCharacts);
    pWidget->CreateAppearanceForNewWidget(eAnnotAPNormal, c_szOff);
    pWidget->CreateAppearanceForNewWidget(eAnnotAPNormal, m_onStateName.data());
    pWidget->CreateAppearanceForNewWidget(eAnnotAPDown, c_szOff);
    pWidget->CreateAppearanceForNewWidget(eAnnotAPDown, m_onStateName.data());
    pWidget->SetAppearanceState(StateName());
    return pWidget;
}

} // namespace PDF
