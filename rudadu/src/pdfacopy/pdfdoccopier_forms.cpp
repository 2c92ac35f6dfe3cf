// Interactive form and signature rules: the form dictionary loses XFA, NeedAppearances,
// SigFlags and CO and always has a Fields array; fields lose their actions; permissions
// and certification references keep what PDF/A-2 and -3 allow; a signed signature
// widget can become a stamp that keeps its look.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/signature/pdfsignaturefield.h>

#include <duzuru/system/ruvuuid.h>

#include <cstring>

namespace PDF {

namespace {

// Decides, entry by entry, what survives when form, field, permission and signature reference
// dictionaries are copied, then puts the copied form dictionary in order. The kind in the copy
// record picks the rule set, and a false result drops the entry. Losses that change the look or
// remove an action are reported as conversion events. Separately, a signed signature widget is
// recognised and rebuilt as a stamp, whose parts are copied through the converter's own traversal
// with m_pCurrentNode set to the kind expected for each part.
constexpr TPDFErrorCode c_msgXfaRemoved = 0x06430200;
constexpr TPDFErrorCode c_msgAdditionalActions = 0x06430C00;
constexpr TPDFErrorCode c_msgActionRemoved = 0x06430C02;

bool KeyIs(char const* szKey, char const* szName) noexcept
{
    return std::strcmp(szKey, szName) == 0;
}

} // namespace

// FT and V are looked up with inheritance because a widget may be a kid of the field that holds
// them. A signature field without a dictionary as its value counts as unsigned.
bool CConverter::IsSignedSignatureWidget(CObjectPtr const& pAnnot)
{
    if (!Present(pAnnot) || !pAnnot->IsDictionary() || !pAnnot->GetEntry("Subtype")->NameIs("Widget"))
        return false;
    CObject* const pType = CWidgetAnnotation::GetInheritedAttr(pAnnot.get(), "FT", nullptr);
    if (!RUV::IsObjectAddress(pType) || !pType->NameIs("Sig"))
        return false;
    CObject* const pValue = CWidgetAnnotation::GetInheritedAttr(pAnnot.get(), "V", nullptr);
    return RUV::IsObjectAddress(pValue) && pValue->IsDictionary();
}

// Kinds not tested here keep all their entries.
bool CConverter::FilterFormEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue)
{
    int const nPart = m_compliance.GetPDFAPart();
    if (copy.kind == g_aAcroForm) {
        if (KeyIs(szKey, "NeedAppearances") || KeyIs(szKey, "SigFlags") || KeyIs(szKey, "CO"))
            return false;
        if (KeyIs(szKey, "XFA")) {
            // An XFA value of another type is dropped without an event.
            if (pValue->IsStream() || pValue->IsArray())
                OnConversionEvent(CConversionEvents::eVisualDiff, CConversionEvents::eXfaRemoved, c_msgXfaRemoved);
            return false;
        }
        return true;
    }
    if (copy.kind == g_aFormField) {
        if (KeyIs(szKey, "A")) {
            // Without a name in S there is no action type to report, so the action goes silently.
            char const* const szType = pValue->GetEntry("S")->GetName();
            if (szType)
                OnConversionEvent(CConversionEvents::eAction, CConversionEvents::eUnspecified, c_msgActionRemoved,
                                  "action", szType);
            return false;
        }
        if (KeyIs(szKey, "AA")) {
            OnConversionEvent(CConversionEvents::eAction, CConversionEvents::eUnspecified, c_msgAdditionalActions);
            return false;
        }
        return true;
    }
    // Below part 2 every entry passes; from part 2 on this is a list of what may stay, so an
    // unknown key is dropped.
    if (copy.kind == g_aPerms)
        return nPart < 2 || KeyIs(szKey, "UR3") || KeyIs(szKey, "DocMDP");
    // The reverse of the rule above: from part 2 on the three digest keys go and unknown keys
    // stay.
    if (copy.kind == g_aDocMDPSigRef)
        return nPart < 2 ||
               !(KeyIs(szKey, "DigestLocation") || KeyIs(szKey, "DigestMethod") || KeyIs(szKey, "DigestValue"));
    return true;
}

CObjectPtr CConverter::OnPostAcroForm(SDictionaryCopy&, CObjectPtr const& pResult)
{
    if (!Present(pResult))
        return pResult;
    CObjectPtr const pFields = pResult->GetEntry("Fields");
    // Covers a missing Fields as well as one of the wrong type. The new array is empty, so there
    // is nothing to unlock.
    if (!pFields->IsArray()) {
        pResult->AddEntry("Fields", CObjectPtr(new CArrayObject()));
        return pResult;
    }
    // The fields kept loaded while they were copied are complete now.
    int const nCount = pFields->GetSize();
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr const pField = pFields->GetAt(i);
        // Unlocked elements are left alone. The loop looks at the direct elements of Fields and
        // does not descend into their kids.
        if (Present(pField) && pField->IsLocked()) {
            pField->Unlock();
            pField->Store(true);
        }
    }
    return pResult;
}

// Returns null when the widget has nothing to show. These tests come before the stamp is created,
// so no half-built stamp is left behind.
CObjectPtr CConverter::StampSignedWidget(SDictionaryCopy& copy)
{
    CObjectPtr const& pWidget = copy.pInput;
    // Entries are read from pWidget, while the appearance and the signature field are looked up
    // through the owner when there is one.
    CObjectPtr const pAnnot = Present(copy.pOwner) ? copy.pOwner : pWidget;

    // 1. and 2. Nothing to see: the widget goes.
    CObjectPtr const pF = pWidget->GetEntry("F");
    int const nFlags = pF->IsNumber() ? pF->GetIntegerValue() : 0;
    // Bit 2 is Hidden and bit 4 is Print. F 2 drops the widget, while F 6, hidden but printing,
    // goes on; a missing F counts as 0 and goes on too.
    if ((nFlags & 2) != 0 && (nFlags & 4) == 0)
        return CObjectPtr();
    CObjectPtr const pRect = pWidget->GetEntry("Rect");
    double v[4] = {0, 0, 0, 0};
    // A Rect that is no array leaves four zeros, which the next test treats as empty. [100 200 100
    // 250] is dropped as well, having no width.
    for (int i = 0; i < 4 && pRect->IsArray(); ++i)
        v[i] = pRect->GetAt(i)->GetRealValue();
    if (v[0] == v[2] || v[1] == v[3])
        return CObjectPtr();

    // 3. Its look.
    CObjectPtr const pAppearance = TraverseAnnotAP(pAnnot, pWidget->GetEntry("AP")->GetEntry("N"));
    if (!Present(pAppearance) || !pAppearance->IsStream())
        return CObjectPtr();

    // 4. The stamp, entries in this order.
    CObjectPtr const pStamp(new CDictionaryObject());
    pStamp->AddEntry("Type", CObjectPtr(new CNameObject("Annot")));
    pStamp->AddEntry("Subtype", CObjectPtr(new CNameObject("Stamp")));
    {
        // The block ends the guard, so the kind meant for Rect does not reach the copies that
        // follow.
        RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aNumberArray);
        CObjectPtr const pCopy = OnTraverse(pRect);
        if (Present(pCopy))
            pStamp->AddEntry("Rect", pCopy);
    }
    CObjectPtr const pNM = pWidget->GetEntry("NM");
    CObjectPtr pName;
    if (Present(pNM)) {
        RUV::CValueGuard<TKind> const node(m_pCurrentNode, nullptr);
        pName = OnTraverse(pNM);
    } else {
        // Used when the widget has no NM. If an existing NM cannot be copied, the stamp goes
        // without one.
        RUV::CUuid const uuid;
        pName = CObjectPtr(new CStringObject(reinterpret_cast<unsigned char const*>(uuid.data()),
                                             static_cast<int>(uuid.size())));
    }
    if (Present(pName))
        pStamp->AddEntry("NM", pName);
    CObjectPtr const pPage = pWidget->GetEntry("P");
    if (Present(pPage)) {
        RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aPage);
        CObjectPtr const pCopy = OnTraverse(pPage);
        if (Present(pCopy))
            pStamp->AddEntry("P", pCopy);
    }
    CTextString subject;
    {
        RUV::CObjectPtr<PDFSIG::CSignatureField> const pField(
            PDFSIG::CSignatureField::Create(GetInputDocument(), pAnnot));
        PDFSIG::TText description;
        static unsigned short const szPrefix[] = {'V', 'i', 's', 'u', 'a', 'l', ' ', 'a', 'p', 'p', 'e', 'a', 'r',
                                                  'a', 'n', 'c', 'e', ' ', 'o', 'f', ' ', 0};
        // Needs a field, a successful call and a non-empty text; otherwise the fixed subject below
        // is used, so Subj is written in either case.
        if (pField && PDFSIG::CSignatureExtensions::GetSignatureDescription(pField, description, '"') &&
            description.size() > 0) {
            PDFSIG::TText text(szPrefix);
            text += description.data();
            subject = text.data();
        } else {
            subject = "Visual signature appearance";
        }
    }
    pStamp->AddEntry("Subj", CObjectPtr(new CStringObject(subject)));
    // 132 is 128 + 4, Locked and Print. The widget's own flags are not carried over, so a Hidden
    // bit that came with Print ends here.
    pStamp->AddEntry("F", CObjectPtr(new CIntegerObject(132)));
    CObjectPtr const pStructParent = pWidget->GetEntry("StructParent");
    // The number is a key into the structure's parent tree and has no meaning once the structure
    // is removed.
    if (pStructParent->IsInteger() && !m_bRemoveStructure)
        pStamp->AddEntry("StructParent", CObjectPtr(new CIntegerObject(pStructParent->Tell())));
    CObjectPtr const pAP(new CDictionaryObject());
    // Just the normal appearance is attached; rollover and down appearances are not taken over.
    pAP->AddEntry("N", pAppearance);
    pStamp->AddEntry("AP", pAP);
    return pStamp;
}

} // namespace PDF
