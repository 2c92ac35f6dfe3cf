// Annotation rules: prohibited subtypes become stamps, flags are forced printable and
// visible, actions turn into destinations or go, transparency keys go for PDF/A-1,
// multimedia and 3D keys are dropped, and the appearance dictionary is rebuilt with one
// normal appearance converted like a form XObject placed on the annotation's rectangle
// (or the empty and fallback appearances).
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdffilespec.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>

#include <cstring>
#include <string>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_msgAppearanceChanged = 0x06430205;
constexpr TPDFErrorCode c_msgAnnotColors = 0x0643020A;
constexpr TPDFErrorCode c_msgBlendMode = 0x06430901;
constexpr TPDFErrorCode c_msgConstantAlpha = 0x06430902;
constexpr TPDFErrorCode c_msgAnnotConverted = 0x06430A00;
constexpr TPDFErrorCode c_msgAttachmentConverted = 0x06430A01;
constexpr TPDFErrorCode c_msgAdditionalActions = 0x06430C00;
constexpr TPDFErrorCode c_msgActionRemoved = 0x06430C02;
// Annotations whose missing appearance the validation could not generate.
constexpr int c_nFlagNoAppearance = 0x400000;

// The inherited form-field attribute of a widget, or empty.
CObjectPtr InheritedAttr(CObjectPtr const& pAnnot, char const* szKey)
{
    if (!Present(pAnnot))
        return CObjectPtr();
    CObject* const p = CWidgetAnnotation::GetInheritedAttr(pAnnot.get(), szKey, nullptr);
    return RUV::IsObjectAddress(p) ? CObjectPtr(p) : CObjectPtr();
}

// The annotation object the rules name: its indirect object, else the dictionary.
CObjectPtr AnnotObject(CConverter::SDictionaryCopy const& copy)
{
    return Present(copy.pOwner) ? copy.pOwner : copy.pInput;
}

// The four numbers of a rectangle array as a new array (missing or odd entries as 0).
CObjectPtr RectArray(CObjectPtr const& pRect)
{
    CObjectPtr const pArray(new CArrayObject());
    for (int i = 0; i < 4; ++i) {
        CObjectPtr const pNumber = pRect->IsArray() ? pRect->GetAt(i) : CObjectPtr();
        if (pNumber->IsInteger())
            pArray->Add(CObjectPtr(new CIntegerObject(pNumber->Tell())));
        else
            pArray->Add(CObjectPtr(new CRealObject(pNumber->IsReal() ? pNumber->GetRealValue() : 0.0)));
    }
    return pArray;
}

bool IsPoint(CObjectPtr const& pRect)
{
    double v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && pRect->IsArray(); ++i)
        v[i] = pRect->GetAt(i)->GetRealValue();
    return v[0] == v[2] && v[1] == v[3];
}

// A new form stream of the output with the bytes as content, the rectangle as BBox and,
// from PDF/A-2 on, empty Resources (the empty and the fallback appearance).
CObjectPtr CreateBoxForm(CFile* pFile, int nPart, CObjectPtr const& pRect, char const* szContent, bool bStore)
{
    if (!pFile)
        return CObjectPtr();
    CObjectPtr const pForm = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!Present(pForm))
        return CObjectPtr();
    pForm->SetValueObject(CObjectPtr(new CDictionaryObject()));
    pForm->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pForm->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    pForm->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
    pForm->AddEntry("BBox", RectArray(pRect));
    if (nPart >= 2)
        pForm->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream());
    pData->WriteAll(reinterpret_cast<unsigned char const*>(szContent), std::strlen(szContent));
    pData->Seek(0);
    pForm->Encode(pData.get(), nullptr, CObjectPtr());
    if (bStore)
        pForm->Store(true);
    return pForm;
}

// The event of an annotation whose missing appearance the validation could not make,
// named by the current context (the annotation's description).
void AppearanceChanged(CConverter& converter)
{
    unsigned short const* const szContext = converter.GetContextText();
    static unsigned short const szAnnotation[] = {'a', 'n', 'n', 'o', 't', 'a', 't', 'i', 'o', 'n', 0};
    converter.OnConversionEvent(CConversionEvents::eVisualDiff, CConversionEvents::eUnspecified,
                                c_msgAppearanceChanged, "annot", szContext ? szContext : szAnnotation);
}

// The events of an annotation turned into a stamp: an attachment names its file (when
// it has a file spec), any other subtype names itself; the appearance event follows for an
// annotation whose missing appearance the validation could not make.
void StampEvents(CConverter& converter, char const* szSubtype, CObjectPtr const& pFS, int nObjFlags)
{
    RUV::CBasicString<unsigned short> name;
    bool const bFile = std::strcmp(szSubtype, "FileAttachment") == 0 && Present(pFS) &&
                       (pFS->IsString() || (pFS->IsDictionary() && !pFS->IsStream()));
    if (bFile)
        CFileSpec(pFS).GetFileName(name, nullptr);
    if (bFile) {
        converter.OnConversionEvent(CConversionEvents::eEmbeddedFileRemoved,
                                    CConversionEvents::eFileAttachmentConverted, c_msgAttachmentConverted, "file",
                                    name.data());
    } else {
        bool const bMedia = std::strcmp(szSubtype, "Movie") == 0 || std::strcmp(szSubtype, "Sound") == 0;
        converter.OnConversionEvent(bMedia ? CConversionEvents::eMultimedia : CConversionEvents::eAnnotation,
                                    CConversionEvents::eAnnotationConverted, c_msgAnnotConverted, "type", szSubtype);
    }
    if ((nObjFlags & c_nFlagNoAppearance) != 0)
        AppearanceChanged(converter);
}

// The subtypes every target keeps.
bool IsKeptEverywhere(char const* szSubtype)
{
    return IsOneOf(szSubtype, {"Text", "Link", "FreeText", "Line", "Square", "Circle", "Highlight", "Underline",
                               "Squiggly", "Stamp", "Ink", "Popup", "Widget", "StrikeOut", "PrinterMark",
                               "TrapNet"});
}

// A target that is not PDF/A rebuilds no appearance: an annotation that keeps its
// subtype and is not hidden keeps its appearance dictionary, its streams converted,
// rather than losing its look. Stamps and hidden annotations take the rebuild.
bool KeepsPlainAppearance(CObjectPtr const& pAnnot)
{
    CObjectPtr const pSubtype = pAnnot->GetEntry("Subtype");
    if (!pSubtype->IsName() || pSubtype->NameIs("Stamp") || !IsKeptEverywhere(pSubtype->GetName()))
        return false;
    CObjectPtr const pF = pAnnot->GetEntry("F");
    return !(pF->IsNumber() && (pF->GetIntegerValue() & 34) != 0);
}

} // namespace

CObjectPtr CConverter::TraverseAnnotAP(CObjectPtr const& pAnnot, CObjectPtr const& pAppearance)
{
    // The appearance is converted as a form drawn on the annotation's rectangle, so that
    // its content is rewritten at the scale it is seen; the state in force is restored
    // whatever happens.
    CGraphicsState state(GetInputDocument());
    RUV::CValueGuard<CGraphicsState*> const restore(m_pGraphicsState, &state);
    if (!Present(pAppearance) || !pAppearance->IsStream() || !pAppearance->GetEntry("BBox")->IsArray())
        return CObjectPtr();
    CRect const rect(pAnnot->GetEntry("Rect"));
    CObjectPtr const pF = pAnnot->GetEntry("F");
    int const nFlags = pF->IsNumber() ? pF->GetIntegerValue() : 0;
    CTransformMatrix matrix;
    CTransformMatrix placement;
    CRect placed;
    CAnnotation::apBBox2RectTM(matrix, placement, placed, pAppearance, rect, 0, nFlags);
    state.m_ctm = placement;
    RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aFormXObject);
    return OnTraverse(pAppearance);
}

CObjectPtr CConverter::OnEarlyAnnotRule(SDictionaryCopy& copy, bool& bDone)
{
    bDone = false;
    if (!m_bStampSignedWidgets || !IsSignedSignatureWidget(copy.pInput))
        return CObjectPtr();
    bDone = true;
    return StampSignedWidget(copy);
}

bool CConverter::FilterAnnotEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue)
{
    int const nPart = m_compliance.GetPDFAPart();
    if (std::strcmp(szKey, "Type") == 0)
        return pValue->NameIs("Annot");
    if (std::strcmp(szKey, "AA") == 0) {
        OnConversionEvent(CConversionEvents::eAction, CConversionEvents::eUnspecified, c_msgAdditionalActions);
        return false;
    }
    if (std::strcmp(szKey, "FS") == 0) {
        if (nPart == 1 || FileSpecRemoveEmbeddedFiles(m_mapEFRefs, pValue)) {
            // Converted for what the file-spec rules do to the embedded file,
            // then left out.
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aFilespec);
            OnTraverse(pValue);
            return false;
        }
        return true;
    }
    if (std::strcmp(szKey, "CA") == 0 || std::strcmp(szKey, "ca") == 0) {
        if (nPart != 1)
            return true;
        if (pValue->IsNumber() && !m_bQuietTransparency) {
            double const d = pValue->GetRealValue();
            if (d >= 0.5 / 255 && d <= 1 - 0.5 / 255)
                OnConversionEvent(CConversionEvents::eTransparency, CConversionEvents::eUnspecified,
                                  c_msgConstantAlpha);
        }
        return false;
    }
    if (std::strcmp(szKey, "BM") == 0) {
        if (nPart != 1)
            return true;
        if (!pValue->NameIs("Normal") && !m_bQuietTransparency)
            OnConversionEvent(CConversionEvents::eTransparency, CConversionEvents::eUnspecified, c_msgBlendMode);
        return false;
    }
    if (std::strcmp(szKey, "AP") == 0)
        return nPart == 0 && KeepsPlainAppearance(copy.pInput);
    if (std::strcmp(szKey, "Parent") == 0 || std::strcmp(szKey, "Kids") == 0)
        return !copy.pInput->GetEntry("Subtype")->NameIs("Widget");
    if (IsOneOf(szKey, {"Movie", "Sound", "3DD", "3DV", "3DA", "3DI", "3DB", "ExData", "RichMediaContent",
                        "RichMediaSettings", "Resources", "StartResource", "AAPL:AKExtras"}))
        return false;
    return true;
}

CConverter::TEntryRule CConverter::OnAnnotEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue,
                                                CObjectPtr& pReplacement)
{
    int const nPart = m_compliance.GetPDFAPart();
    CObjectPtr const pSubtype = copy.pInput->GetEntry("Subtype");

    if (std::strcmp(szKey, "Subtype") == 0) {
        char const* const szSubtype = pValue->GetName();
        if (!szSubtype)
            return eEntryDefault;
        if (IsKeptEverywhere(szSubtype))
            return eEntryDefault;
        if (nPart >= 2 && IsOneOf(szSubtype, {"Polygon", "PolyLine", "Caret", "Watermark", "Redact"}))
            return eEntryDefault;
        bool const bAttachment = std::strcmp(szSubtype, "FileAttachment") == 0;
        CObjectPtr const pFS = copy.pInput->GetEntry("FS");
        // An attachment without a file spec is turned into a stamp after the copy (where
        // a file spec the rules drop is missing too).
        if (nPart >= 2 && bAttachment && (!Present(pFS) || !FileSpecRemoveEmbeddedFiles(m_mapEFRefs, pFS)))
            return eEntryDefault;
        StampEvents(*this, szSubtype, pFS, GetObjFlags(AnnotObject(copy)->GetObjNumber()));
        pReplacement = CObjectPtr(new CNameObject("Stamp"));
        return eEntryReplaced;
    }

    if (std::strcmp(szKey, "F") == 0) {
        // A flag set that is no number counts as none.
        unsigned v = pValue->IsNumber() ? static_cast<unsigned>(pValue->GetIntegerValue()) : 0u;
        v &= ~(1u | 2u | 32u);
        if (nPart >= 2)
            v &= ~256u;
        v |= 4u;
        if (pSubtype->NameIs("Text"))
            v |= 8u | 16u;
        pReplacement = CObjectPtr(new CIntegerObject(static_cast<long long>(v)));
        return eEntryReplaced;
    }

    if (std::strcmp(szKey, "A") == 0) {
        CObjectPtr pAction;
        {
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aAction);
            pAction = OnTraverse(pValue);
        }
        if (!Present(pAction))
            return eEntryDrop;
        if (pAction->GetObjNumber() > 0 && !Present(pAction->GetValueObject()))
            return eEntryDrop;
        if (pAction->IsArray() || pAction->IsString()) {
            // A GoTo action reduced to its destination; a Dest of the annotation itself
            // comes first (below), whatever the order of the keys.
            if (!Present(copy.pOutput->GetEntry("Dest")))
                copy.pOutput->AddEntry("Dest", pAction);
            return eEntryDrop;
        }
        if (pSubtype->NameIs("Widget") || Present(copy.pInput->GetEntry("Parent"))) {
            char const* const szType = pAction->GetEntry("S")->GetName();
            if (szType)
                OnConversionEvent(CConversionEvents::eAction, CConversionEvents::eUnspecified, c_msgActionRemoved,
                                  "action", szType);
            return eEntryDrop;
        }
        pReplacement = pAction;
        return eEntryReplaced;
    }

    if (std::strcmp(szKey, "FS") == 0) {
        CObjectPtr pSpec;
        {
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aFilespec);
            pSpec = OnTraverse(pValue);
        }
        // Only a file spec is written: one the file-spec rules dropped (it names no file)
        // or a value of another kind is left out (an attachment then becomes a stamp).
        CObjectPtr const pTarget = Present(pSpec) && pSpec->GetObjNumber() > 0 ? pSpec->GetValueObject() : pSpec;
        if (!Present(pTarget) || pSpec->IsStream() || pTarget->IsStream() ||
            !(pTarget->IsString() || pTarget->IsDictionary()))
            return eEntryDrop;
        pReplacement = pSpec;
        return eEntryReplaced;
    }

    if (std::strcmp(szKey, "AP") == 0) {
        // Only a target that is not PDF/A lets the appearance dictionary through: every
        // stream of it (N, R, D and their states) converted on the annotation's rectangle.
        CObjectPtr const pAP(new CDictionaryObject());
        CObjectPtr const pAnnot = AnnotObject(copy);
        for (char const* szSlot : {"N", "R", "D"}) {
            CObjectPtr const pSlot = pValue->GetEntry(szSlot);
            if (pSlot->IsStream()) {
                CObjectPtr const pCopy = TraverseAnnotAP(pAnnot, pSlot);
                if (Present(pCopy))
                    pAP->AddEntry(szSlot, pCopy);
            } else if (pSlot->IsDictionary()) {
                CObjectPtr const pStates(new CDictionaryObject());
                std::string state;
                int const nEnd = pSlot->GetEnd();
                for (int i = pSlot->GetBegin(); i != nEnd;) {
                    char const* const szState = pSlot->GetKey(i);
                    CObjectPtr const pStream = pSlot->GetValue(i);
                    int const nNext = pSlot->GetNext(i);
                    i = nNext > i ? nNext : nEnd;
                    state.assign(szState ? szState : "");
                    CObjectPtr const pCopy = pStream->IsStream() ? TraverseAnnotAP(pAnnot, pStream) : CObjectPtr();
                    if (Present(pCopy))
                        pStates->AddEntry(state.c_str(), pCopy);
                }
                if (pStates->GetSize() > 0)
                    pAP->AddEntry(szSlot, pStates);
            }
        }
        if (pAP->GetSize() == 0)
            return eEntryDrop;
        pReplacement = pAP;
        return eEntryReplaced;
    }

    if (std::strcmp(szKey, "C") == 0 || std::strcmp(szKey, "IC") == 0) {
        if (nPart != 1 || m_iOutputIntentType == 1)
            return eEntryDefault;
        // The colour a reader draws the annotation's frame or pop-up with is gone.
        CObjectPtr const pColor = Resolved(pValue);
        if (pColor->IsArray() && pColor->GetSize() > 0)
            OnConversionEvent(CConversionEvents::eAnnotation, CConversionEvents::eUnspecified, c_msgAnnotColors);
        return eEntryDrop;
    }

    if (std::strcmp(szKey, "V") == 0 && nPart >= 2 && pSubtype->NameIs("Widget") &&
        InheritedAttr(AnnotObject(copy), "FT")->NameIs("Sig")) {
        RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aSig);
        pReplacement = OnTraverse(pValue);
        return eEntryReplaced;
    }
    return eEntryDefault;
}

CObjectPtr CConverter::OnPostAnnot(SDictionaryCopy& copy, CObjectPtr const& pResult)
{
    if (!Present(pResult) || !pResult->IsDictionary())
        return pResult;
    int const nPart = m_compliance.GetPDFAPart();
    CObjectPtr const& pSource = copy.pInput;
    CObjectPtr const pAnnot = AnnotObject(copy);
    CObjectPtr const pRect = pSource->GetEntry("Rect");

    // 0. A file attachment whose file spec did not reach the output (the input has none,
    // or the file-spec rules dropped it) attaches nothing: it becomes a stamp, as one
    // whose embedded file is removed does.
    if (nPart >= 2 && pResult->GetEntry("Subtype")->NameIs("FileAttachment") && !Present(pResult->GetEntry("FS"))) {
        StampEvents(*this, "FileAttachment", pSource->GetEntry("FS"), GetObjFlags(pAnnot->GetObjNumber()));
        pResult->AddEntry("Subtype", CObjectPtr(new CNameObject("Stamp")));
    }
    CObjectPtr const pSubtype = pResult->GetEntry("Subtype");
    char const* const szSubtype = pSubtype->GetName();
    bool const bStamp = pSubtype->NameIs("Stamp");

    // An annotation has a destination or an action, not both: the destination is kept,
    // as the link model reads such a link (a GoTo action takes the destination, any
    // other action is dropped).
    CObjectPtr const pKeptAction = pResult->GetEntry("A");
    if (Present(pKeptAction) && Present(pResult->GetEntry("Dest"))) {
        if (char const* const szType = pKeptAction->GetEntry("S")->GetName())
            OnConversionEvent(CConversionEvents::eAction, CConversionEvents::eUnspecified, c_msgActionRemoved,
                              "action", szType);
        pResult->DeleteEntry("A");
    }

    // 1. Default flags.
    CObjectPtr const pF = pSource->GetEntry("F");
    if (!Present(pF))
        pResult->AddEntry("F", CObjectPtr(new CIntegerObject(pSubtype->NameIs("Text") ? 28 : 4)));

    // 2. What the source looked like.
    int const nHidden = pF->IsNumber() ? (pF->GetIntegerValue() & 34) : 0;
    bool const bWidget = pSubtype->NameIs("Widget");
    bool const bButton = bWidget && InheritedAttr(pAnnot, "FT")->NameIs("Btn");
    CObjectPtr const pAP = pSource->GetEntry("AP");

    // 3. Whether the annotation gets an appearance.
    bool bProcess = bStamp;
    if (nPart == 1)
        bProcess = bProcess || Present(pAP) || bWidget;
    else if (nPart >= 2)
        // Links, pop-ups and annotations without area need no appearance, but one they
        // have is what a reader shows: it is kept (converted), as under PDF/A-1.
        bProcess = bProcess || Present(pAP) ||
                   (!pSubtype->NameIs("Popup") && !pSubtype->NameIs("Link") && !IsPoint(pRect));
    else
        // A target that is not PDF/A keeps the appearances it can (the key rule); a
        // hidden annotation, now flagged visible, is shown empty as for PDF/A.
        bProcess = bProcess || nHidden != 0;
    if (!bProcess)
        return pResult;

    // 4. Hidden annotations are shown empty.
    CObjectPtr pEmpty;
    if (nHidden != 0) {
        pEmpty = CreateBoxForm(m_pOutputFile, nPart, pRect, "% Empty appearance\n", m_bStore);
        if (bWidget)
            pResult->AddEntry("Rect", RectArray(pRect));
    } else if ((GetObjFlags(pAnnot->GetObjNumber()) & c_nFlagNoAppearance) != 0) {
        AppearanceChanged(*this);
    }

    // 5. Buttons keep their states.
    if (bButton) {
        CObjectPtr const pNormal = pAP->GetEntry("N");
        CObjectPtr const pStates(new CDictionaryObject());
        if (pNormal->IsStream()) {
            CObjectPtr pState = InheritedAttr(pAnnot, "V");
            if (!pState->IsName())
                pState = pSource->GetEntry("AS");
            RUV::CBasicString<char> state(pState->IsName() ? pState->GetName() : "Yes");
            RUV::CBasicString<char> repaired;
            if (nPart >= 2 && Name2UTF8(repaired, state.data()))
                state = repaired;
            pResult->AddEntry("AS", CObjectPtr(new CNameObject(state.data())));
            pStates->AddEntry(state.data(), Present(pEmpty) ? pEmpty : TraverseAnnotAP(pAnnot, pNormal));
        } else if (pNormal->IsDictionary()) {
            std::string key;
            int const nEnd = pNormal->GetEnd();
            for (int i = pNormal->GetBegin(); i != nEnd;) {
                char const* const szKey = pNormal->GetKey(i);
                CObjectPtr const pValue = pNormal->GetValue(i);
                int const nNext = pNormal->GetNext(i);
                i = nNext > i ? nNext : nEnd;
                key.assign(szKey ? szKey : "");
                if (!pValue->IsStream())
                    continue;
                CObjectPtr const pCopy = Present(pEmpty) ? pEmpty : TraverseAnnotAP(pAnnot, pValue);
                RUV::CBasicString<char> repaired;
                if (nPart >= 2 && Name2UTF8(repaired, key.c_str()))
                    pStates->AddEntry(repaired.data(), pCopy);
                else
                    pStates->AddEntry(key.c_str(), pCopy);
            }
        }
        if (pStates->GetSize() == 0 && nPart == 0)
            return pResult;
        if (pStates->GetSize() == 0) {
            // No state has an appearance (none in the input, none generated): the button
            // shows nothing, so its one state, the value it has or else Off, is drawn
            // empty; a widget must not go without an appearance.
            CObjectPtr const pBox = CreateBoxForm(m_pOutputFile, nPart, pRect, " ", m_bStore);
            if (!Present(pBox))
                return pResult;
            CObjectPtr pState = InheritedAttr(pAnnot, "V");
            if (!pState->IsName())
                pState = pSource->GetEntry("AS");
            RUV::CBasicString<char> state(pState->IsName() && pState->GetName()[0] ? pState->GetName() : "Off");
            RUV::CBasicString<char> repaired;
            if (nPart >= 2 && Name2UTF8(repaired, state.data()))
                state = repaired;
            pResult->AddEntry("AS", CObjectPtr(new CNameObject(state.data())));
            pStates->AddEntry(state.data(), pBox);
        }
        CObjectPtr const pNewAP(new CDictionaryObject());
        pNewAP->AddEntry("N", pStates);
        pResult->AddEntry("AP", pNewAP);
        return pResult;
    }

    // 6. One normal appearance.
    CObjectPtr pAppearance = pEmpty;
    if (!Present(pAppearance)) {
        CObjectPtr pChoice = pAP->GetEntry("N");
        if (!Present(pChoice))
            pChoice = pAP->GetEntry("R");
        if (!Present(pChoice))
            pChoice = pAP->GetEntry("D");
        if (!Present(pChoice) && pAP->IsDictionary() && pAP->GetSize() > 0)
            pChoice = pAP->GetValue(pAP->GetBegin());
        if (Present(pChoice) && !pChoice->IsStream() && pChoice->IsDictionary()) {
            CObjectPtr const pAS = pSource->GetEntry("AS");
            CObjectPtr pState = pAS->IsName() ? pChoice->GetEntry(pAS->GetName()) : CObjectPtr();
            if (!pAS->IsName() && pChoice->GetSize() > 0)
                pState = pChoice->GetValue(pChoice->GetBegin());
            pChoice = pState;
        }
        if (pChoice->IsStream()) {
            bool const bQuiet = nPart == 1 && IsOneOf(szSubtype, {"Highlight", "Ink", "Polygon", "PolyLine"});
            RUV::CValueGuard<bool> const quiet(m_bQuietTransparency, bQuiet ? true : m_bQuietTransparency);
            pAppearance = TraverseAnnotAP(pAnnot, pChoice);
        }
        if (!Present(pAppearance) || !pAppearance->IsStream())
            pAppearance = CreateBoxForm(m_pOutputFile, nPart, pRect, " ", m_bStore);
    }
    if (!Present(pAppearance))
        return pResult;
    CObjectPtr const pNewAP(new CDictionaryObject());
    pNewAP->AddEntry("N", pAppearance);
    pResult->AddEntry("AP", pNewAP);
    return pResult;
}

} // namespace PDF
