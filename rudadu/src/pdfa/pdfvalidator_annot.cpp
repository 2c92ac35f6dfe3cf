// Annotations and actions: subtypes by part, flags, opacity and colours, appearance
// dictionaries with every appearance stream validated as a form, and actions with their
// Next chains (a chain that comes back to an action on it ends there).
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfa/pdfvalidator_internal.h"

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/pdfa/pdfcontentvalidator.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/pdfa/pdfvalprofile.h>

#include <cstring>
#include <memory>
#include <string>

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
constexpr TPDFErrorCode c_errProfileAnnot = 0x83510600;
constexpr TPDFErrorCode c_errProfileAction = 0x83510601;

bool AnnotAllowed(char const* szSubtype, int nPart)
{
    if (IsOneOf(szSubtype, {"Text", "Link", "FreeText", "Line", "Square", "Circle", "Highlight", "Underline",
                            "Squiggly", "StrikeOut", "Stamp", "Ink", "Popup", "Widget", "PrinterMark", "TrapNet"}))
        return true;
    return nPart >= 2 && IsOneOf(szSubtype, {"Polygon", "PolyLine", "Caret", "Watermark", "Redact", "FileAttachment"});
}

bool ActionReported(char const* szType, int nPart)
{
    if (IsOneOf(szType,
                {"SetState", "NOP", "ImportData", "JavaScript", "Launch", "Movie", "ResetForm", "Sound", "Hide"}))
        return true;
    return nPart >= 2 && IsOneOf(szType, {"SetOCGState", "Rendition", "Trans", "GoTo3DView"});
}

// The 8-bit name widened to UTF-16, with the suffix.
std::basic_string<unsigned short> Widen(char const* szName, char const* szSuffix = "")
{
    std::basic_string<unsigned short> out;
    for (char const* p : {szName, szSuffix})
        for (; p && *p; ++p)
            out += static_cast<unsigned short>(static_cast<unsigned char>(*p));
    return out;
}

} // namespace

bool CValidator::OnAnnot(CObjectPtr const& pAnnot)
{
    if (!Given(pAnnot) || !pAnnot->IsDictionary())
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
            if (Given(pCA) && pCA->GetRealValue() != 1.0) {
                SetPartUpgradeHint();
                RUV::CContextError* const pError =
                    CValidatorErrors::Create(c_errKeyValue, eIssueTransparency, "key", "CA");
                pError->GetProperties().Add("v1", pCA->GetRealValue());
                pError->GetProperties().Add("v2", "1.0");
                ReportError(pError);
            }
            if (Given(pAnnot->GetEntry("C")) || Given(pAnnot->GetEntry("IC"))) {
                CColorSpace* const pIntent = GetOutputIntentColorSpace();
                if (!pIntent || pIntent->GetType() != DOC::CColorSpace::eDeviceRGB)
                    ReportError(
                        CValidatorErrors::Create(c_errDeviceSpace, eIssueColor, "cs", "Annotation C or IC"));
            }
        }
        CObjectPtr const pF = pAnnot->GetEntry("F");
        if (Given(pF) && pF->IsInteger()) {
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
        if (m_compliance.GetConformanceLevel() == CCompliance::eLevelA && !Given(pAnnot->GetEntry("Contents")) &&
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
        if (bPDFA && Given(pAnnot->GetEntry("A")))
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueAction, "key", "A"));
        if (bPDFA && Given(pAnnot->GetEntry("AA")))
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueAction, "key", "AA"));
        OnAdditionalAction(pAnnot->GetEntry("AA"));
        if (pFT->NameIs("Sig") && pAnnot->GetEntry("V")->IsDictionary())
            m_bSigned = true;
    } else {
        // The actions of any other annotation's AA are actions of the document too (a
        // link's JavaScript on entering must not pass unseen); whether AA itself is
        // allowed there is the schema's matter.
        OnAdditionalAction(pAnnot->GetEntry("AA"));
        if (subtype == "FileAttachment" && m_compliance.GetCompliance() > 0x12FF && nPart != 1) {
            CObjectPtr const pFS = pAnnot->GetEntry("FS");
            if (Given(pFS))
                OnFilespec(pFS, false, false);
            else
                ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "FS"));
        }
    }

    CObjectPtr const pDest = pAnnot->GetEntry("Dest");
    CObjectPtr const pAction = pAnnot->GetEntry("A");
    if (Given(pDest) && Given(pAction)) {
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errInconsistent, eIssuePdf);
        pError->GetProperties().Add("key1", "Dest");
        pError->GetProperties().Add("key2", "A");
        ReportError(pError);
    }
    if (Given(pDest))
        OnDestination(pDest);
    if (Given(pAction))
        OnAction(pAction);

    // Appearances.
    bool const bButton = subtype == "Widget" && pFT->NameIs("Btn");
    bool bAppearance = false;
    CObjectPtr const pAP = pAnnot->GetEntry("AP");
    if (Given(pAP) && pAP->IsDictionary()) {
        // Under prepare to convert the page's appearance pass checks them (after it has
        // made the missing ones); they count as appearances all the same.
        auto appearance = [&](CObjectPtr const& pStream) {
            bAppearance = true;
            if (!m_bPrepareToConvert)
                CheckAppearanceStream(pAnnot, pStream);
        };
        for (int i = pAP->GetBegin(); i != pAP->GetEnd(); i = pAP->GetNext(i)) {
            char const* const szKey = pAP->GetKey(i);
            CObjectPtr const pValue = pAP->GetValue(i);
            if (bPDFA && (!szKey || std::strcmp(szKey, "N"))) {
                ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueAppearance, "key", szKey ? szKey : ""));
                continue;
            }
            if (!Given(pValue))
                continue;
            if (pValue->IsStream()) {
                if (bButton)
                    ReportError(CValidatorErrors::Create(c_errNoStates, eIssueAppearance));
                appearance(pValue);
            } else {
                if (!bButton)
                    ReportError(CValidatorErrors::Create(c_errStates, eIssueAppearance));
                if (!Given(pAnnot->GetEntry("AS")))
                    ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssueAppearance, "key", "AS"));
                if (pValue->IsDictionary())
                    for (int j = pValue->GetBegin(); j != pValue->GetEnd(); j = pValue->GetNext(j)) {
                        CObjectPtr const pState = pValue->GetValue(j);
                        if (Given(pState) && pState->IsStream())
                            appearance(pState);
                    }
            }
        }
    }
    if (!bAppearance) {
        bool bReport = false;
        if (nPart == 1) {
            bReport = Given(pAP) || subtype == "Widget";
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
    CObjectPtr const pOC = pAnnot->GetEntry("OC");
    if (Given(pOC))
        OnOC(pOC);

    // The profile's allowed annotations.
    CValProfile* const pProfile = m_pProfile.get();
    if (RUV::IsObjectAddress(pProfile) && pProfile->m_annotations.IsSet() && szSubtype) {
        std::basic_string<unsigned short> const name = Widen(szSubtype);
        if (name.empty() || !pProfile->m_annotations.Find(name.c_str()))
            ReportError(CValidatorErrors::Create(c_errProfileAnnot, eIssueProfile, "annot",
                                                 Widen(szSubtype, " annotations").c_str()));
    }
    return true;
}

void CValidator::CheckAppearanceStream(CObjectPtr const& pAnnot, CObjectPtr const& pStream)
{
    // A stream that is being checked further up paints itself: the form check of its
    // content would enter it again.
    if (!Given(pStream) || !pStream->IsStream() || pStream->IsLocked())
        return;
    CObjectLockGuard const lock(pStream, false);
    bool const bWidget = pAnnot->GetEntry("Subtype")->NameIs("Widget");
    CObjectPtr const pFT(CWidgetAnnotation::GetInheritedAttr(pAnnot.get(), "FT", nullptr));
    auto const* const pOuter = dynamic_cast<CContentValidatorContext const*>(m_pCurrentContentContext);

    // A widget's appearance takes what it lacks from the form's default resources; any
    // other keeps the resources of the page.
    CObjectPtr pResources;
    if (bWidget) {
        CObjectPtr const pAcroForm = m_pDocument ? m_pDocument->GetCatalog()->GetEntry("AcroForm") : CObjectPtr();
        if (Given(pAcroForm))
            pResources = pAcroForm->GetEntry("DR");
    } else if (m_pCurrentContentContext) {
        pResources = CObjectPtr(m_pCurrentContentContext->m_Resources);
    }
    CContentValidatorContext context(m_pDocument, pResources);
    if (m_pCurrentContentContext)
        context.m_Object = m_pCurrentContentContext->m_Object;
    context.m_bOwnResources = bWidget || !pOuter || pOuter->m_bOwnResources;
    context.m_bVariableText =
        bWidget ? pFT->NameIs("Tx") || pFT->NameIs("Ch") : pOuter && pOuter->m_bVariableText;

    // A fresh state whose CTM maps the stream's BBox (after its Matrix) onto Rect for the
    // page rotation and the flags; the form check applies the Matrix again, so its
    // inverse goes first.
    context.m_InitialState = CGraphicsState(m_pDocument);
    CRect const rect(pAnnot->GetEntry("Rect"));
    CObjectPtr const pRotate = Given(m_pCurrentPage) ? GetInheritedAttribute(m_pCurrentPage, "Rotate") : CObjectPtr();
    int const nRotate = Given(pRotate) && pRotate->IsNumber() ? pRotate->GetIntegerValue() : 0;
    CObjectPtr const pF = pAnnot->GetEntry("F");
    int const nFlags = Given(pF) && pF->IsInteger() ? pF->GetIntegerValue() : 0;
    CTransformMatrix matrix;
    CTransformMatrix placement;
    CRect placed;
    CAnnotation::apBBox2RectTM(matrix, placement, placed, pStream, rect, nRotate, nFlags);
    matrix.RightMultiply(placement);
    CTransformMatrix& ctm = context.m_InitialState.m_ctm;
    ctm.LeftMultiply(matrix);
    CObjectPtr const pMatrix = pStream->GetEntry("Matrix");
    if (Given(pMatrix)) {
        CTransformMatrix inverse(pMatrix);
        if (inverse.Invert())
            ctm.LeftMultiply(inverse);
    }

    CRestore<CParserContext*> const current(m_pCurrentContentContext, &context);
    CRestore<CObjectPtr> const annot(m_pCurrentAnnot, pAnnot);
    OnXObject(pStream);
}

// A page whose annotations are all links of the file, which no appearance is made for,
// needs no annotation objects: only their appearance streams are checked, in the order of
// the array, and the dictionaries are dropped again at the end as the objects' ends drop them.
// False, having done nothing, for any other page.
template <class TCheck>
bool CValidator::CheckLinkAppearances(CObjectPtr const& pPage, TCheck const& check)
{
    CObjectPtr const pAnnots = pPage->GetEntry("Annots");
    if (!pAnnots->IsArray())
        return false;
    int const nAnnots = pAnnots->GetSize();
    // The entries the appearance pass looks at: dictionaries with a named subtype.
    auto annotation = [&pAnnots](int i) {
        CObjectPtr pEntry = pAnnots->GetAt(i);
        if (!RUV::IsObjectAddress(pEntry.get()) || !pEntry->IsDictionary() || !pEntry->GetEntry("Subtype")->IsName())
            pEntry = CObjectPtr();
        return pEntry;
    };
    for (int i = 0; i < nAnnots; ++i) {
        CObjectPtr const pEntry = annotation(i);
        if (!RUV::IsObjectAddress(pEntry.get()))
            continue;
        if (std::strcmp(pEntry->GetEntry("Subtype")->GetName(), "Link") != 0)
            return false;
        // One the document knows as an object of its own is read through it.
        if (pEntry->GetObjNumber() > 0 && m_pDocument->GetSemanticObject(pEntry->GetObjNumber()))
            return false;
    }
    for (int i = 0; i < nAnnots; ++i)
        if (CObjectPtr const pEntry = annotation(i); RUV::IsObjectAddress(pEntry.get()))
            check(pEntry);
    for (int i = 0; i < nAnnots; ++i) {
        CObjectPtr const pEntry = annotation(i);
        if (RUV::IsObjectAddress(pEntry.get()) && pEntry->GetObjNumber() > 0 && !pEntry->IsLocked() &&
            !pEntry->IsDirty())
            pEntry->Unload();
    }
    return true;
}

void CValidator::CheckPageAppearances(CObjectPtr const& pPage)
{
    if (!m_pDocument || !Given(pPage))
        return;
    // The annotation objects are those of their subtype classes.
    InstallAnnotationClasses();
    CObjectPtr const pAcroForm = m_pDocument->GetCatalog()->GetEntry("AcroForm");
    CObjectPtr const pNeed = Given(pAcroForm) ? pAcroForm->GetEntry("NeedAppearances") : CObjectPtr();
    bool const bNeedAppearances = Given(pNeed) && pNeed->IsBoolean() && pNeed->GetBooleanValue();
    // The page object of the page being checked, made here unless the document holds
    // one: asking the page tree for it could mend a tree whose counts lie while the walk
    // still checks it as the file has it, and the page counter can name another page.
    int const nPageNumber = pPage->GetObjNumber();
    CPage_new* pPageObject =
        nPageNumber > 0 ? dynamic_cast<CPage_new*>(m_pDocument->GetSemanticObject(nPageNumber)) : nullptr;
    RUV::CObjectPtr<CPage_new> pOwnPage;
    if (!pPageObject) {
        pOwnPage = RUV::CObjectPtr<CPage_new>(new CPage_new());
        pOwnPage->Load(pPage.get(), m_pDocument);
        pOwnPage->SetPageNo(m_nPageNo);
        pPageObject = pOwnPage.get();
    }
    // The appearance: N, else R, else D, else the first entry.
    auto checkAppearance = [this](CObjectPtr const& pDict) {
        CObjectPtr const pAP = pDict->GetEntry("AP");
        if (!Given(pAP) || !pAP->IsDictionary())
            return;
        CObjectPtr pAppearance;
        for (char const* szKey : {"N", "R", "D"})
            if (Given(pAppearance = pAP->GetEntry(szKey)))
                break;
        if (!Given(pAppearance) && pAP->GetBegin() != pAP->GetEnd())
            pAppearance = pAP->GetValue(pAP->GetBegin());
        if (!Given(pAppearance))
            return;
        if (pAppearance->IsStream()) {
            CheckAppearanceStream(pDict, pAppearance);
        } else if (pAppearance->IsDictionary()) {
            for (int j = pAppearance->GetBegin(); j != pAppearance->GetEnd(); j = pAppearance->GetNext(j))
                CheckAppearanceStream(pDict, pAppearance->GetValue(j));
        }
    };
    if (pOwnPage && CheckLinkAppearances(pPage, checkAppearance))
        return;
    int const nAnnots = pPageObject->GetAnnotCount();
    for (int i = 0; i < nAnnots; ++i) {
        CAnnotation* const pAnnot = pPageObject->GetAnnot(i);
        if (!RUV::IsObjectAddress(pAnnot) || pAnnot->IsPopup())
            continue;
        CObjectPtr const pDict(pAnnot->GetObject());
        if (!Given(pDict))
            continue;
        char const* const szState0 = pAnnot->GetAppearanceState();
        std::string const state = szState0 ? szState0 : "";
        char const* const szState = szState0 ? state.c_str() : nullptr;
        CRect const& rc = pAnnot->GetRect();
        bool const bZero = rc.left == 0 && rc.bottom == 0 && rc.right == 0 && rc.top == 0;
        auto* const pWidget = pAnnot->IsWidget() ? dynamic_cast<CWidgetAnnotation*>(pAnnot) : nullptr;
        bool const bVariableText = pWidget && pWidget->IsVariableText();
        if (pAnnot->IsVisible(false) && !bZero && !pAnnot->IsLink()) {
            bool bFound = false;
            for (int nKey : {eAnnotAPNormal, eAnnotAPRollover, eAnnotAPDown})
                if (Given(pAnnot->GetAppearance(nKey, szState))) {
                    bFound = true;
                    break;
                }
            if (!bFound || (bVariableText && bNeedAppearances)) {
                if (pAnnot->CreateAppearance(eAnnotAPNormal, szState, true)) {
                    // Into the dictionary, where the checks below and the converter read it.
                    pAnnot->Store(m_pDocument);
                    m_bAnnotAppearanceGenerated = true;
                } else if (pDict->GetObjNumber() > 0) {
                    AddObjFlag(pDict->GetObjNumber(), eObjFlagNoAppearance);
                } else {
                    m_bDirectAnnotAppearance = true;
                }
                if (pDict->GetObjNumber() <= 0) {
                    CObjectPtr const pAnnots = pPage->GetEntry("Annots");
                    if (Given(pAnnots) && pAnnots->GetObjNumber() > 0)
                        pAnnots->SetDirty(true);
                    else
                        pPage->SetDirty(true);
                }
            }
        }

        checkAppearance(pDict);
    }
    // The page object made here goes with its annotations (what they made is in their
    // dictionaries); one the document holds stays.
}

bool CValidator::OnAdditionalAction(CObjectPtr const& pActions)
{
    if (!Given(pActions))
        return true;
    CObjectNumberGuard const number(this, pActions);
    if (!pActions->IsDictionary())
        return true;
    // The triggers of annotations, fields, pages and the document. After the usual list
    // come the document's WC (will close) and the page triggers of annotations (PO, PC,
    // PV, PI): left out, their actions would escape every action rule.
    for (char const* szKey : {"E", "X", "D", "U", "Fo", "Bl", "O", "C", "K", "F", "V", "DC", "WS", "DS", "WP", "DP",
                              "WC", "PO", "PC", "PV", "PI"}) {
        CObjectPtr const pAction = pActions->GetEntry(szKey);
        if (Given(pAction))
            OnAction(pAction);
    }
    return true;
}

bool CValidator::OnAction(CObjectPtr const& pAction)
{
    if (!Given(pAction))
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
        if (Given(pD))
            OnDestination(pD);
        CObjectPtr const pSD = pAction->GetEntry("SD");
        if (m_bStrictMode && Given(pSD)) {
            int const n = pSD->GetObjNumber();
            if (!(n >= 1 && n < GetObjFlagCount() && (GetObjFlag(n) & eObjFlagStructElem))) {
                RUV::CContextError* const pError =
                    CValidatorErrors::Create(c_errNotStructElem, eIssueStructure, "key", "SD");
                pError->GetProperties().Add("val", "that is not a structure element");
                ReportError(pError);
            }
        }
        if (!Given(pD))
            ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "D"));
    } else if (type == "GoToR") {
        // A page of the other document, by number.
        if (Given(pD))
            OnDestination(pD, true);
        OnFilespec(pAction->GetEntry("F"), false, false);
        if (!Given(pD))
            ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "D"));
    } else if (type == "GoToE") {
        if (m_compliance.GetCompliance() >= 0x1600) {
            CObjectPtr const pF = pAction->GetEntry("F");
            if (Given(pF))
                OnFilespec(pF, false, false);
            if (Given(pD))
                OnDestination(pD, true);
            else
                ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "D"));
        }
    } else if (bPDFA) {
        if (type == "Named") {
            CObjectPtr const pN = pAction->GetEntry("N");
            char const* const szName = pN->IsName() ? pN->GetName() : nullptr;
            if (!IsOneOf(szName, {"FirstPage", "NextPage", "PrevPage", "LastPage"})) {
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
    // The profile's prohibited actions.
    CValProfile* const pProfile = m_pProfile.get();
    if (RUV::IsObjectAddress(pProfile) && pProfile->m_nonActions.IsSet() && szType && *szType &&
        pProfile->m_nonActions.Find(Widen(szType).c_str()))
        ReportError(
            CValidatorErrors::Create(c_errProfileAction, eIssueProfile, "action", Widen(szType, " actions").c_str()));
    CObjectPtr const pNext = pAction->GetEntry("Next");
    if (Given(pNext))
        OnAction(pNext);
    return true;
}

} // namespace PDF
