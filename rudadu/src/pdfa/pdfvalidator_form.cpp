// The interactive form: the form dictionary (NeedAppearances, XFA, default resources) and
// the field tree below Fields with its Parent links and Kids cycles, the signed flag, the
// cross-reference rule of signed files and the profile's rule on unrendered XFA forms.
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/pdfa/pdfvalprofile.h>
#include <rudadu/signature/pdfsignaturefield.h>
#include <rudadu/syntax/pdffile.h>

#include <string>

namespace PDF {

namespace {

// The four codes for key value, prohibited key, wrong value and missing key are defined again with
// the same values in pdfvalidator_graphics.cpp. Each file keeps its own set in an anonymous
// namespace, so a changed value has to be changed in both.
constexpr TPDFErrorCode c_errKeyValue = 0x00418607;
constexpr TPDFErrorCode c_errKeyProhibited = 0x00418608;
constexpr TPDFErrorCode c_errWrongValue = 0x80410607;
constexpr TPDFErrorCode c_errKeyMissing = 0x80410604;
constexpr TPDFErrorCode c_errValueProhibited = 0x80410609;
constexpr TPDFErrorCode c_errSignedSubsections = 0x0341860C;
constexpr TPDFErrorCode c_errXfaRendering = 0x83510104;

// Compares identity, never content. Two missing objects count as the same, which is what lets a
// top-level field without a Parent entry pass in OnFormField.
bool SameObject(CObjectPtr const& a, CObjectPtr const& b)
{
    if (!Given(a) || !Given(b))
        return !Given(a) && !Given(b);
    if (a.get() == b.get())
        return true;
    // Different pointers can still stand for one indirect object, so object and generation number
    // decide. Without the test for a positive number, two unrelated objects that both report 0
    // would be taken for the same one.
    return a->GetObjNumber() > 0 && a->GetObjNumber() == b->GetObjNumber() && a->GetGenNumber() == b->GetGenNumber();
}

} // namespace

bool CValidator::OnAcroForm(CObjectPtr const& pForm)
{
    CObjectNumberGuard const number(this, pForm);
    CStaticContextDescription const desc(m_pChainTop, "form fields");
    ValidateDictionary(&g_acroform, pForm, eIssuePdf);
    bool const bPDFA = m_compliance.IsPDFA();
    // Part 0 stands for a file that is not checked as PDF/A, so a comparison with a real part
    // number fails for it.
    int const nPart = bPDFA ? m_compliance.GetPDFAPart() : 0;
    // Keys left from an earlier walk would make OnFormField skip the kids of a field that this
    // form has not visited yet.
    m_walkedFields.clear();
    if (Given(pForm) && pForm->IsDictionary()) {
        if (bPDFA) {
            CObjectPtr const pNeed = pForm->GetEntry("NeedAppearances");
            // Only a value of true is reported; a missing entry and an explicit false both pass.
            if (Given(pNeed) && pNeed->GetBooleanValue()) {
                RUV::CContextError* const pError =
                    CValidatorErrors::Create(c_errKeyValue, eIssueAppearance, "key", "NeedAppearances");
                pError->GetProperties().Add("v1", "True");
                pError->GetProperties().Add("v2", "False");
                ReportError(pError);
            }
            if (nPart >= 2 && Given(pForm->GetEntry("XFA")))
                ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueAppearance, "key", "XFA"));
        }
        CObjectPtr const pDR = pForm->GetEntry("DR");
        if (m_bPrepareToConvert && Given(pDR))
            OnResources(pDR);
        CObjectPtr const pFields = pForm->GetEntry("Fields");
        if (Given(pFields) && pFields->IsArray())
            for (int i = 0; i < pFields->GetSize(); ++i) {
                CObjectPtr const pField = pFields->GetAt(i);
                // The empty parent marks a top-level field: OnFormField then reports any Parent
                // entry it finds there.
                if (Given(pField))
                    OnFormField(pField, CObjectPtr());
            }
    }
    // A signed document whose first cross-reference table has several subsections: the
    // signature fields are loaded for this check only, and the first signed one decides.
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    if (RUV::IsObjectAddress(pFile) && pFile->HasFirstSectionSubsections()) {
        PDFSIG::TSignatureFieldArray const fields = PDFSIG::CSignatureField::LoadSignatures(m_pDocument);
        for (int i = 0; i < fields.size(); ++i)
            if (dynamic_cast<PDFSIG::CSignedSignatureField const*>(fields[i])) {
                ReportError(CValidatorErrors::Create(c_errSignedSubsections, eIssueFormat));
                // One report is enough for the document, however many signed fields it has.
                break;
            }
    }

    // The profile's rule on XFA forms that need rendering.
    CValProfile* const pProfile = m_pProfile.get();
    if (RUV::IsObjectAddress(pProfile) && pProfile->m_xfaNeedsRendering != eCheckNone && m_pDocument) {
        bool const bNeeds = m_pDocument->GetXFANeedsRendering();
        bool const bRequired = pProfile->m_xfaNeedsRendering == eCheckRequired;
        // The rule is broken exactly when the two flags differ. With eCheckRequired and a form
        // that needs no rendering, "neg" is empty; with the other setting and a form that does
        // need it, "neg" is "not ".
        if (bRequired != bNeeds)
            ReportError(CValidatorErrors::Create(c_errXfaRendering, eIssueProfile, "neg", bRequired ? "" : "not "));
    }
    m_walkedFields.clear();
    return true;
}

// Checks one field against the parent whose Kids array led here, then walks its own kids. Two
// marks bound the walk: the object lock finds cycles on the current path, and m_walkedFields stops
// a second descent into a shared subtree. Findings are only reported; the result is true on every
// path.
bool CValidator::OnFormField(CObjectPtr const& pField, CObjectPtr const& pParent)
{
    if (!Given(pField))
        return true;
    CObjectNumberGuard const number(this, pField);
    CFormFieldContextDescription const desc(m_pChainTop);
    ValidateDictionary(&g_formfield, pField, eIssuePdf);
    CObjectPtr const pOwnParent = pField->GetEntry("Parent");
    // A mismatch has three forms: a top-level field with a Parent, a Parent that names another
    // object, and a kid without one. If object 12 lists a kid whose Parent is object 15, v1 names
    // 15 and v2 names 12.
    if (!SameObject(pOwnParent, pParent)) {
        if (!Given(pParent)) {
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssuePdf, "key", "Parent"));
        } else if (Given(pOwnParent)) {
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errWrongValue, eIssuePdf, "key", "Parent");
            pError->GetProperties().Add(
                "v1", FormatReference(pOwnParent->GetObjNumber(), pOwnParent->GetGenNumber()).c_str());
            pError->GetProperties().Add("v2", FormatReference(pParent->GetObjNumber(), pParent->GetGenNumber()).c_str());
            ReportError(pError);
        } else {
            ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "Parent"));
        }
    }
    CObjectPtr const pKids = pField->GetEntry("Kids");
    if (Given(pKids) && pKids->IsArray()) {
        // A field reached again under another parent is checked there, but its subtree
        // is walked once: shared subtrees would otherwise cost their count of paths.
        if (!m_walkedFields.insert(KeyOf(pField)).second)
            return true;
        // The lock is held while the kids are walked and released on return, so siblings that
        // share a kid are not mistaken for a cycle.
        CObjectLockGuard const lock(pField, false);
        for (int i = 0; i < pKids->GetSize(); ++i) {
            CObjectPtr const pKid = pKids->GetAt(i);
            if (!Given(pKid))
                continue;
            // If field 5 lists 6 and field 6 lists 5, the walk finds 5 still locked while it is at
            // 6. It reports the cycle and goes on with the next kid instead of recursing without
            // end.
            if (pKid->IsLocked()) {
                RUV::CContextError* const pError =
                    CValidatorErrors::Create(c_errValueProhibited, eIssuePdf, "key", "Kids");
                pError->GetProperties().Add("val", "<cyclic reference>");
                ReportError(pError);
                continue;
            }
            OnFormField(pKid, pField);
        }
        return true;
    }
    // The field type can be inherited in a field tree, so it is looked up through the ancestors
    // and not in this dictionary alone.
    CObjectPtr const pFT(CWidgetAnnotation::GetInheritedAttr(pField.get(), "FT", nullptr));
    if (pFT->NameIs("Sig") && pField->GetEntry("V")->IsDictionary())
        m_bSigned = true;
    return true;
}

} // namespace PDF
