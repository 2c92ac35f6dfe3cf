// Annotations and actions: subtypes by part, flags, opacity and colours, appearance
// dictionaries with every appearance stream validated as a form, and actions with their
// Next chains (a chain that comes back to an action on it ends there).
#include <rudadu/pdfa/pdfvalidator.h>

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfcontentvalidator.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>

#include <cstring>
#include <memory>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errValueProhibited = 0x00418609;
constexpr TPDFErrorCode c_errKeyValue = 0x00418607;
constexpr TPDFErrorCode c_errKeyRequired = 0x00418604;
constexpr TPDFErrorCode c_errKeyMissing = 0x80410604;
constexpr TPDFErrorCode c_errKeyProhibited = 0x00418608;
constexpr TPDFErrorCode c_errInconsistent = 0x0041860C;
constexpr TPDFErrorCode c_errDeviceSpace = 0x03418614;
constexpr TPDFErrorCode c_errRecommended = 0x0041060B;
constexpr TPDFErrorCode c_errNoStates = 0x00418621;
constexpr TPDFErrorCode c_errStates = 0x03418516;
constexpr TPDFErrorCode c_errNoAppearance = 0x03418615;
constexpr TPDFErrorCode c_errNotStructElem = 0x03428609;

bool Present(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get()) && p->GetType() != CObject::eNull;
}

template <class T> class CRestore {
public:
    CRestore(T& value, T newValue) : m_value(value), m_old(value) { m_value = newValue; }
    ~CRestore() { m_value = m_old; }
    CRestore(CRestore const&) = delete;
    CRestore& operator=(CRestore const&) = delete;

private:
    T& m_value;
    T m_old;
};

bool InList(char const* szName, std::initializer_list<char const*> names)
{
    if (!szName)
        return false;
    for (char const* sz : names)
        if (!std::strcmp(szName, sz))
            return true;
    return false;
}

bool AnnotAllowed(char const* szSubtype, int nPart)
{
    if (InList(szSubtype, {"Text", "Link", "FreeText", "Line", "Square", "Circle", "Highlight", "Underline", "Squiggly",
                           "StrikeOut", "Stamp", "Ink", "Popup", "Widget", "PrinterMark", "TrapNet"}))
        return true;
    return nPart >= 2 && InList(szSubtype, {"Polygon", "PolyLine", "Caret", "Watermark", "Redact", "FileAttachment"});
}

bool ActionReported(char const* szType, int nPart)
{
    if (InList(szType, {"SetState", "NOP", "ImportData", "JavaScript", "Launch", "Movie", "ResetForm", "Sound", "Hide"}))
        return true;
    return nPart >= 2 && InList(szType, {"SetOCGState", "Rendition", "Trans", "GoTo3DView"});
}

// An object by its number (indirect) or its address (direct).
std::uintptr_t KeyOf(CObjectPtr const& p)
{
    int const nNumber = p->GetObjNumber();
    return nNumber > 0 ? (static_cast<std::uintptr_t>(nNumber) << 1) | 1u : reinterpret_cast<std::uintptr_t>(p.get());
}

} // namespace

bool CValidator::OnAnnot(CObjectPtr const& pAnnot)
{
    if (!Present(pAnnot) || !pAnnot->IsDictionary())
        return true;
    CObjectNumberGuard const number(this, pAnnot);
    CAnnotContextDescription const desc(m_pChainTop, pAnnot);
    ValidateDictionary(&g_annotation, pAnnot, eIssuePdf);
    AddObjFlag(pAnnot->GetObjNumber(), eObjFlagChecked);
    CObjectPtr const pSubtype = pAnnot->GetEntry("Subtype");
    char const* const szSubtype = pSubtype->IsName() ? pSubtype->GetName() : nullptr;
    std::string const subtype = szSubtype ? szSubtype : "";
    bool const bHighlight = subtype == "Highlight";
    int const nSavedHint = m_nPartUpgradeHint;
    bool const bPDFA = m_compliance.IsPDFA();
    int const nPart = bPDFA ? m_compliance.GetPDFAPart() : 0;

    if (bPDFA) {
        if (!AnnotAllowed(szSubtype, nPart)) {
            TPdfIssueCategory const category = subtype == "FileAttachment"                  ? eIssueExternal
                                               : subtype == "Movie" || subtype == "Sound" ? eIssueMultimedia
                                                                                          : eIssueAnnotationType;
            RUV::CContextError* const pError =
                CValidatorErrors::Create(c_errValueProhibited, category, "key", "Subtype");
            pError->GetProperties().Add("val", subtype.c_str());
            ReportError(pError);
        }
        if (nPart == 1) {
            CObjectPtr const pCA = pAnnot->GetEntry("CA");
            if (Present(pCA) && pCA->GetRealValue() != 1.0) {
                SetPartUpgradeHint();
                RUV::CContextError* const pError =
                    CValidatorErrors::Create(c_errKeyValue, eIssueTransparency, "key", "CA");
                pError->GetProperties().Add("v1", pCA->GetRealValue());
                pError->GetProperties().Add("v2", "1.0");
                ReportError(pError);
            }
            if (Present(pAnnot->GetEntry("C")) || Present(pAnnot->GetEntry("IC"))) {
                CColorSpace* const pIntent = GetOutputIntentColorSpace();
                if (!pIntent || pIntent->GetType() != DOC::CColorSpace::eDeviceRGB)
                    ReportError(
                        CValidatorErrors::Create(c_errDeviceSpace, eIssueColor, "cs", "Annotation C or IC"));
            }
        }
        CObjectPtr const pF = pAnnot->GetEntry("F");
        if (Present(pF) && pF->IsInteger()) {
            int const nFlags = pF->GetIntegerValue();
            struct SFlag {
                int nBit;
                bool bMustBeSet;
                char const* szIs;
                char const* szMust;
                bool bPart2;
            } const flags[] = {
                {1, false, "'Invisible'", "'Not Invisible'", false},
                {2, false, "'Hidden'", "'Not Hidden'", false},
                {4, true, "'Not Print'", "'Print'", false},
                {0x20, false, "'NoView'", "'Not NoView'", false},
                {0x100, false, "'ToggleNoView'", "'Not ToggleNoView'", true},
            };
            for (SFlag const& f : flags) {
                if (f.bPart2 && nPart < 2)
                    continue;
                if (((nFlags & f.nBit) != 0) != f.bMustBeSet) {
                    RUV::CContextError* const pError =
                        CValidatorErrors::Create(c_errKeyValue, eIssueVisibility, "key", "F");
                    pError->GetProperties().Add("v1", f.szIs);
                    pError->GetProperties().Add("v2", f.szMust);
                    ReportError(pError);
                }
            }
        } else if (!(subtype == "Popup" && nPart >= 2)) {
            ReportError(CValidatorErrors::Create(c_errKeyRequired, eIssueVisibility, "key", "F"));
        }
        if (m_compliance.GetConformanceLevel() == CCompliance::eLevelA && !Present(pAnnot->GetEntry("Contents")) &&
            ReportsInformation())
            ReportError(CValidatorErrors::Create(c_errRecommended, eIssuePdf, "key", "Contents"));
    }

    // The element of a tagged annotation: its OBJR names the annotation. The forms of the
    // appearance take the annotation as the owner of their marked content.
    CObjectPtr const pStructParent = pAnnot->GetEntry("StructParent");
    if (m_bTagged && pStructParent->IsInteger())
        OnStructParent(pStructParent->GetIntegerValue(), true, CObjectPtr(), pAnnot);
    CRestore<CObjectPtr> const currentAnnot(m_pCurrentAnnot, pAnnot);

    CObject* const pFieldType = CWidgetAnnotation::GetInheritedAttr(pAnnot.get(), "FT", nullptr);
    CObjectPtr const pFT(pFieldType);
    if (subtype == "Widget") {
        if (bPDFA && Present(pAnnot->GetEntry("A")))
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueAction, "key", "A"));
        if (bPDFA && Present(pAnnot->GetEntry("AA")))
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueAction, "key", "AA"));
        OnAdditionalAction(pAnnot->GetEntry("AA"));
        if (pFT->NameIs("Sig") && pAnnot->GetEntry("V")->IsDictionary())
            m_bSigned = true;
    } else if (subtype == "FileAttachment") {
        if (m_compliance.GetCompliance() > 0x12FF && nPart != 1 && !Present(pAnnot->GetEntry("FS")))
            ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "FS"));
    }

    CObjectPtr const pDest = pAnnot->GetEntry("Dest");
    CObjectPtr const pAction = pAnnot->GetEntry("A");
    if (Present(pDest) && Present(pAction)) {
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errInconsistent, eIssuePdf);
        pError->GetProperties().Add("key1", "Dest");
        pError->GetProperties().Add("key2", "A");
        ReportError(pError);
    }
    if (Present(pDest))
        OnDestination(pDest);
    if (Present(pAction))
        OnAction(pAction);

    // Appearances.
    bool const bButton = subtype == "Widget" && pFT->NameIs("Btn");
    bool bAppearance = false;
    CObjectPtr const pAP = pAnnot->GetEntry("AP");
    if (Present(pAP) && pAP->IsDictionary()) {
        std::unique_ptr<CContentValidatorContext> pWidgetContext;
        CParserContext* pContext = m_pCurrentContentContext;
        if (subtype == "Widget") {
            CObjectPtr const pAcroForm = m_pDocument->GetCatalog()->GetEntry("AcroForm");
            CObjectPtr pDR = Present(pAcroForm) ? pAcroForm->GetEntry("DR") : CObjectPtr();
            pWidgetContext.reset(new CContentValidatorContext(m_pDocument, pDR));
            pWidgetContext->m_bOwnResources = true;
            pWidgetContext->m_bVariableText = pFT->NameIs("Tx") || pFT->NameIs("Ch");
            if (m_pCurrentContentContext)
                pWidgetContext->m_InitialState = m_pCurrentContentContext->m_InitialState;
            pContext = pWidgetContext.get();
        }
        CRestore<CParserContext*> const context(m_pCurrentContentContext, pContext);
        auto appearance = [&](CObjectPtr const& pStream) {
            bAppearance = true;
            if (m_bPrepareToConvert || pStream->IsLocked())
                return;
            CObjectLockGuard const lock(pStream, false);
            OnXObject(pStream);
        };
        for (int i = pAP->GetBegin(); i != pAP->GetEnd(); i = pAP->GetNext(i)) {
            char const* const szKey = pAP->GetKey(i);
            CObjectPtr const pValue = pAP->GetValue(i);
            if (bPDFA && (!szKey || std::strcmp(szKey, "N"))) {
                ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueAppearance, "key", szKey ? szKey : ""));
                continue;
            }
            if (!Present(pValue))
                continue;
            if (pValue->IsStream()) {
                if (bButton)
                    ReportError(CValidatorErrors::Create(c_errNoStates, eIssueAppearance));
                appearance(pValue);
            } else {
                if (!bButton)
                    ReportError(CValidatorErrors::Create(c_errStates, eIssueAppearance));
                if (!Present(pAnnot->GetEntry("AS")))
                    ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssueAppearance, "key", "AS"));
                if (pValue->IsDictionary())
                    for (int j = pValue->GetBegin(); j != pValue->GetEnd(); j = pValue->GetNext(j)) {
                        CObjectPtr const pState = pValue->GetValue(j);
                        if (Present(pState) && pState->IsStream())
                            appearance(pState);
                    }
            }
        }
    }
    if (!bAppearance) {
        bool bReport = false;
        if (nPart == 1) {
            bReport = Present(pAP) || subtype == "Widget";
        } else if (nPart >= 2) {
            CRect const rc(pAnnot->GetEntry("Rect"));
            bool const bPoint = rc.left == rc.right && rc.bottom == rc.top;
            bReport = subtype != "Popup" && subtype != "Link" && !bPoint;
        }
        if (bReport)
            ReportError(CValidatorErrors::Create(c_errNoAppearance, eIssueAppearance));
    }
    if (bHighlight)
        m_nPartUpgradeHint = nSavedHint;
    OnAssociatedFiles(pAnnot->GetEntry("AF"));
    return true;
}

bool CValidator::OnAction(CObjectPtr const& pAction)
{
    if (!Present(pAction))
        return true;
    // A Next chain that comes back to an action on it ends there; a chain longer than
    // the limit is cut too (each link costs a frame).
    if (m_actionChain.size() >= c_nMaxActionChain)
        return true;
    std::uintptr_t const key = KeyOf(pAction);
    if (!m_actionChain.insert(key).second)
        return true;
    struct SLeave {
        std::unordered_set<std::uintptr_t>& chain;
        std::uintptr_t key;
        ~SLeave() { chain.erase(key); }
    } const leave{m_actionChain, key};

    CObjectNumberGuard const number(this, pAction);
    CActionContextDescription const desc(m_pChainTop);
    ValidateDictionary(&g_action, pAction, eIssuePdf);
    CObjectPtr const pS = pAction->GetEntry("S");
    char const* const szType = pS->IsName() ? pS->GetName() : nullptr;
    std::string const type = szType ? szType : "";
    bool const bPDFA = m_compliance.IsPDFA();
    int const nPart = bPDFA ? m_compliance.GetPDFAPart() : 0;
    CObjectPtr const pD = pAction->GetEntry("D");
    if (type == "GoTo") {
        if (Present(pD))
            OnDestination(pD);
        CObjectPtr const pSD = pAction->GetEntry("SD");
        if (m_bStrictMode && Present(pSD)) {
            int const n = pSD->GetObjNumber();
            if (!(n >= 1 && n < GetObjFlagCount() && (GetObjFlag(n) & eObjFlagStructElem))) {
                RUV::CContextError* const pError =
                    CValidatorErrors::Create(c_errNotStructElem, eIssueStructure, "key", "SD");
                pError->GetProperties().Add("val", "that is not a structure element");
                ReportError(pError);
            }
        }
        if (!Present(pD))
            ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "D"));
    } else if (type == "GoToR") {
        if (Present(pD))
            OnDestination(pD);
        else
            ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "D"));
    } else if (type == "GoToE") {
        if (m_compliance.GetCompliance() >= 0x1600) {
            if (Present(pD))
                OnDestination(pD);
            else
                ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "D"));
        }
    } else if (bPDFA) {
        if (type == "Named") {
            CObjectPtr const pN = pAction->GetEntry("N");
            char const* const szName = pN->IsName() ? pN->GetName() : nullptr;
            if (!InList(szName, {"FirstPage", "NextPage", "PrevPage", "LastPage"})) {
                RUV::CContextError* const pError = CValidatorErrors::Create(c_errKeyValue, eIssueAction, "key", "N");
                pError->GetProperties().Add("v1", szName ? szName : "");
                pError->GetProperties().Add("v2", "FirstPage or NextPage or PrevPage or LastPage");
                ReportError(pError);
            }
        } else if (ActionReported(szType, nPart)) {
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errValueProhibited, eIssueAction, "key", "S");
            pError->GetProperties().Add("val", type.c_str());
            ReportError(pError);
        }
    }
    CObjectPtr const pNext = pAction->GetEntry("Next");
    if (Present(pNext))
        OnAction(pNext);
    return true;
}

} // namespace PDF
