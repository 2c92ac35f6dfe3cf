// The dictionary rule frame and the indirect-object rules of the converter.
//
// Every dictionary is copied under its kind: the kind is settled (typed objects, widgets
// in field position, measures), early rules may end the copy, a context description
// tells events where they happen, and every entry passes the generic rules, the
// per-kind filters and entry rules (virtual hooks) and the default copy under the
// entry's child kind; a post-step of the kind finishes the output.
//
// Every indirect object gets at most one output counterpart, found through the output
// file's association; whole-object rules replace what PDF/A does not allow (PostScript
// XObjects, unusable ICC profiles, orphan pages, images in two mask roles) before the
// counterpart is made.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfdoccopier_internal.h"

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_msgExternalData = 0x06430600;

bool IsOneOf(TKind kind, std::initializer_list<TKind> kinds) noexcept
{
    for (TKind k : kinds)
        if (k == kind)
            return true;
    return false;
}

// The context description a dictionary of the kind pushes for the length of its copy.
std::unique_ptr<CContextDescription> DictionaryContext(TKind kind, CContextDescription const*& pTop)
{
    if (kind == g_aFontDescriptor)
        return std::make_unique<CFontDescriptorContextDescription>(pTop);
    if (kind == g_aCatalog)
        return std::make_unique<CStaticContextDescription>(pTop, "catalog");
    if (kind == g_aFontFile)
        return std::make_unique<CFontFileContextDescription>(pTop);
    if (kind == g_aShadingPattern)
        return std::make_unique<CStaticContextDescription>(pTop, "shading pattern");
    if (kind == g_aShading)
        return std::make_unique<CStaticContextDescription>(pTop, "shading");
    if (kind == g_aSMaskDict)
        return std::make_unique<CSMaskContextDescription>(pTop);
    if (kind == g_aFilespec)
        return std::make_unique<CStaticContextDescription>(pTop, "file specification");
    if (kind == g_aAcroForm)
        return std::make_unique<CStaticContextDescription>(pTop, "form fields");
    if (kind == g_aAction)
        return std::make_unique<CActionContextDescription>(pTop);
    if (kind == g_aOCProperties)
        return std::make_unique<CStaticContextDescription>(pTop, "optional content properties");
    if (kind == g_aCollection)
        return std::make_unique<CStaticContextDescription>(pTop, "collection");
    if (kind == g_aStructTreeRoot)
        return std::make_unique<CStaticContextDescription>(pTop, "structure tree root");
    if (kind == g_aStructElem)
        return std::make_unique<CStaticContextDescription>(pTop, "structure element");
    if (kind == g_aExtGState)
        return std::make_unique<CExtGStateContextDescription>(pTop);
    return nullptr;
}

// The context description an indirect object of the kind pushes while it is copied.
std::unique_ptr<CContextDescription> ObjectContext(TKind kind, CContextDescription const*& pTop,
                                                   CObjectPtr const& pObject)
{
    if (kind == g_aTilingPattern)
        return std::make_unique<CTilingPatternContextDescription>(pTop);
    if (kind == g_aFormXObject)
        return std::make_unique<CFormContextDescription>(pTop);
    if (kind == g_aImageXObject)
        return std::make_unique<CImageContextDescription>(pTop, pObject, CImageContextDescription::eImage);
    if (kind == g_aImageMask)
        return std::make_unique<CImageContextDescription>(pTop, pObject, CImageContextDescription::eImageMask);
    if (kind == g_aSMaskImage)
        return std::make_unique<CImageContextDescription>(pTop, pObject, CImageContextDescription::eSoftMaskImage);
    if (kind == g_aThumbnail)
        return std::make_unique<CImageContextDescription>(pTop, pObject, CImageContextDescription::eThumbnail);
    if (kind == g_aFormField)
        return std::make_unique<CFormFieldContextDescription>(pTop);
    if (kind == g_aAnnot)
        return std::make_unique<CAnnotContextDescription>(pTop, pObject);
    if (kind == g_aOutline)
        return std::make_unique<CStaticContextDescription>(pTop, "outlines");
    return nullptr;
}

bool IsStreamKey(char const* szKey) noexcept
{
    return std::strcmp(szKey, "F") == 0 || std::strcmp(szKey, "FFilter") == 0 ||
           std::strcmp(szKey, "FDecodeParms") == 0;
}

// Whether the input object is one of the references of the catalog's Perms / DocMDP /
// Reference array.
bool IsDocMDPReference(CObjectPtr const& pCatalog, CObjectPtr const& pObject)
{
    CObjectPtr const pReferences = pCatalog->GetEntry("Perms")->GetEntry("DocMDP")->GetEntry("Reference");
    if (!pReferences->IsArray())
        return false;
    int const nNumber = pObject->GetObjNumber();
    int const nCount = pReferences->GetSize();
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr const pElement = pReferences->GetAt(i);
        if (pElement.get() == pObject.get() || (pElement->IsReference() && pElement->GetObjNumber() == nNumber))
            return true;
    }
    return false;
}

// A measure lacking an entry it requires (the ratio and formats of a rectilinear one,
// the coordinate system and points of a geospatial one) has no form to repair it to: it
// goes, and the viewport keeps its box without it.
CObjectPtr WithRequiredEntries(CObjectPtr const& pResult, TPDFValidationDictionary const& table)
{
    if (!Present(pResult) || !pResult->IsDictionary())
        return pResult;
    for (int i = 0; i < table.m_nCount; ++i)
        if ((table.m_pEntries[i].m_nFlags & eValRequired) != 0 && !Present(pResult->GetEntry(table.m_pEntries[i].m_szKey)))
            return CObjectPtr();
    return pResult;
}

} // namespace

// ---------------------------------------------------------------------------
// The dictionary rule frame

CObjectPtr CConverter::OnDictionaryObject(CObjectPtr const& pObject)
{
    RUV::CValueGuard<TKind> const restore(m_pCurrentNode, m_pCurrentNode);

    // 1. The kind.
    TKind kind = m_pCurrentNode;
    if (kind == g_aTypedObject)
        kind = GetTypedObject(pObject);
    CObjectPtr const pSubtype = pObject->GetEntry("Subtype");
    if (kind == g_aFormField && pSubtype->NameIs("Widget"))
        kind = g_aAnnot;
    else if (kind == g_aMeasure)
        kind = pSubtype->NameIs("GEO") ? g_aMeasureGEO : g_aMeasureRL;
    m_pCurrentNode = kind;

    SDictionaryCopy copy;
    copy.pInput = pObject;
    copy.kind = kind;
    // The owner is this dictionary's only: nested dictionaries must not see it.
    copy.pOwner = m_pCurrentObject;
    m_pCurrentObject = CObjectPtr();

    // 2. Early rules.
    if (kind == g_aFont) {
        copy.pFont = CFont::Create(GetInputDocument(), Present(copy.pOwner) ? copy.pOwner : pObject);
        if (copy.pFont && !m_bFontFlag) {
            CObjectPtr const pFont = OnFont(pObject, copy.pFont);
            if (Present(pFont))
                return pFont;
        }
    } else if (kind == g_aAction || kind == g_aFilespec || kind == g_aColorants || kind == g_aAnnot) {
        bool bDone = false;
        CObjectPtr pResult;
        if (kind == g_aAction)
            pResult = OnEarlyActionRule(copy, bDone);
        else if (kind == g_aFilespec)
            pResult = OnEarlyFilespecRule(copy, bDone);
        else if (kind == g_aColorants)
            pResult = OnEarlyColorantsRule(copy, bDone);
        else
            pResult = OnEarlyAnnotRule(copy, bDone);
        if (bDone)
            return pResult;
    }

    // 3. The context of findings and events.
    std::unique_ptr<CContextDescription> const pContext = DictionaryContext(kind, m_pContext);

    // 4. and 5. The output, and the entries added before the loop.
    copy.pOutput = CObjectPtr(new CDictionaryObject());
    int const nPart = m_compliance.GetPDFAPart();
    if (kind == g_aOCProperties && nPart >= 2)
        OnPreOCProperties(copy);
    else if (kind == g_aStructTreeRoot || kind == g_aStructElem)
        OnPreStructure(copy);

    bool const bXObjectKind = IsOneOf(kind, {g_aImageXObject, g_aXObject, g_aImageMask, g_aFormXObject, g_aAnnot});
    bool const bAFKind = IsOneOf(kind, {g_aImageXObject, g_aXObject, g_aImageMask, g_aFormXObject, g_aStructElem,
                                        g_aAnnot});
    bool bStreamTested = false;
    CObject* const p = pObject.operator->();
    std::string key;
    int const nEnd = p->GetEnd();
    for (int i = p->GetBegin(); i != nEnd;) {
        char const* const szKey = p->GetKey(i);
        CObjectPtr pValue = p->GetValue(i);
        int const nNext = p->GetNext(i);
        // A copy of the key: the rules may change the dictionary the text lies in.
        key.assign(szKey ? szKey : "");
        i = nNext > i ? nNext : nEnd;
        char const* const szEntry = key.c_str();

        // 6.1 External stream data goes, with one event for the file reference.
        if (IsStreamKey(szEntry)) {
            if (!bStreamTested) {
                copy.bStream = Present(copy.pOwner) && copy.pOwner->IsStream();
                bStreamTested = true;
            }
            if (copy.bStream) {
                if (key == "F")
                    OnConversionEvent(CConversionEvents::eExternalData, CConversionEvents::eUnspecified,
                                      c_msgExternalData);
                continue;
            }
        }

        // 6.2 Metadata streams have rules of their own.
        if (key == "Metadata") {
            CObjectPtr const pMetadata = OnMetadata(pValue);
            if (Present(pMetadata))
                copy.pOutput->AddEntry("Metadata", pMetadata);
            continue;
        }

        // 6.3 Entry filters by kind.
        bool bKeep = true;
        if (IsOneOf(kind, {g_aFont, g_aType3Font, g_aSimpleEncoding}))
            bKeep = FilterFontEntry(copy, szEntry, pValue);
        else if (kind == g_aFontDescriptor)
            bKeep = FilterFontDescriptorEntry(copy, szEntry, pValue);
        else if (kind == g_aExtGState)
            bKeep = FilterExtGStateEntry(copy, szEntry, pValue);
        else if (IsOneOf(kind, {g_aImageXObject, g_aXObject, g_aImageMask, g_aSMaskImage, g_aFormXObject}))
            bKeep = FilterXObjectEntry(copy, szEntry, pValue);
        else if (kind == g_aTilingPattern)
            bKeep = FilterPatternEntry(copy, szEntry, pValue);
        else if (kind == g_aAnnot)
            bKeep = FilterAnnotEntry(copy, szEntry, pValue);
        else if (kind == g_aAction)
            bKeep = FilterActionEntry(copy, szEntry, pValue);
        else if (IsOneOf(kind, {g_aAcroForm, g_aPerms, g_aDocMDPSigRef, g_aFormField}))
            bKeep = FilterFormEntry(copy, szEntry, pValue);
        else if (IsOneOf(kind, {g_aOCProperties, g_aOCConf}))
            bKeep = FilterOCEntry(copy, szEntry, pValue);
        else if (IsOneOf(kind, {g_aStructTreeRoot, g_aStructElem, g_aMarkInfo}))
            bKeep = FilterStructureEntry(copy, szEntry, pValue);
        else if (IsOneOf(kind, {g_aNames, g_aInfoDict, g_aCollection, g_aThumbnail, g_aNameTreeRoot,
                                g_aNumberTreeRoot}))
            bKeep = FilterNameTreeEntry(copy, szEntry, pValue);
        else if (IsOneOf(kind, {g_aFilespec, g_aOutputIntent}))
            bKeep = FilterFilespecEntry(copy, szEntry, pValue);
        if (!bKeep)
            continue;

        // 6.4 Structure parents.
        if (bXObjectKind && key.compare(0, 12, "StructParent") == 0 &&
            !OnStructParentEntry(copy, szEntry, pValue))
            continue;

        // 6.5 The child kind.
        TKind child = FindChildKind(kind, szEntry);
        if (child == g_aGroupAttrs)
            child = NarrowGroupAttrs(copy, pValue, child);
        else if (child == g_aEncoding)
            child = NarrowEncoding(copy, pValue, child);
        if ((kind == g_aNameTreeRoot || kind == g_aNameTree) && key == "Names")
            child = nullptr;
        else if ((kind == g_aNumberTreeRoot || kind == g_aNumberTree) && key == "Nums")
            child = nullptr;

        // 6.6 Associated files.
        CObjectPtr pReplacement;
        bool bReplaced = false;
        if (bAFKind && key == "AF" && !OnAFEntry(copy, pValue, pReplacement, bReplaced))
            continue;

        // Wherever a Lang stands, a level-a target holds it to a language identifier.
        if (!bReplaced && key == "Lang") {
            CObjectPtr const pLang = LevelALanguage(pValue);
            if (!Present(pLang))
                continue;
            if (pLang.get() != pValue.get()) {
                pReplacement = pLang;
                bReplaced = true;
            }
        }

        // 6.7 Entry rules by kind.
        if (!bReplaced) {
            TEntryRule rule = eEntryDefault;
            if (kind == g_aAnnot)
                rule = OnAnnotEntry(copy, szEntry, pValue, pReplacement);
            else if (kind == g_aAction)
                rule = OnActionEntry(copy, szEntry, pValue, pReplacement);
            else if (kind == g_aOCConf)
                rule = OnOCConfEntry(copy, szEntry, pValue, pReplacement);
            else if (IsOneOf(kind, {g_aFilespec, g_aOutputIntent}))
                rule = OnFilespecEntry(copy, szEntry, pValue, pReplacement);
            else if (kind == g_aExtGState)
                rule = OnExtGStateEntry(copy, szEntry, pValue, pReplacement);
            else if (IsOneOf(kind, {g_aImageXObject, g_aSMaskImage}))
                rule = OnImageEntry(copy, szEntry, pValue, pReplacement);
            else if (kind == g_aTilingPattern)
                rule = OnPatternEntry(copy, szEntry, pValue, pReplacement);
            else if (IsOneOf(kind, {g_aCIDSystemInfo, g_aSimpleEncoding}))
                rule = OnFontEntry(copy, szEntry, pValue, pReplacement);
            else if (kind == g_aShading && nPart == 1)
                rule = OnWideDeviceNShadingEntry(copy, szEntry, pValue, pReplacement);
            if (rule == eEntryDrop)
                continue;
            bReplaced = rule == eEntryReplaced;
        }

        // 6.8 A colour space named through a reference is the name itself.
        if (child == g_aColorSpace && pValue->IsReference()) {
            CObjectPtr const pTarget = pValue->GetValueObject();
            if (pTarget->IsName())
                pValue = pTarget;
        }

        // 6.9 The default copy, under the repaired key.
        CObjectPtr pCopy;
        if (bReplaced) {
            pCopy = pReplacement;
        } else {
            m_pCurrentNode = child;
            pCopy = OnTraverse(pValue);
            m_pCurrentNode = kind;
        }
        if (!Present(pCopy))
            continue;
        RUV::CBasicString<char> repaired;
        if (nPart >= 2 && Name2UTF8(repaired, szEntry))
            copy.pOutput->AddEntry(repaired.data(), pCopy);
        else
            copy.pOutput->AddEntry(szEntry, pCopy);
    }

    // 7. The post-step of the kind.
    CObjectPtr pResult = copy.pOutput;
    if (IsOneOf(kind, {g_aImageXObject, g_aFormXObject, g_aSMaskImage, g_aImageMask}))
        pResult = OnPostXObject(copy, pResult);
    else if (kind == g_aFont)
        pResult = OnPostFont(copy, pResult);
    else if (kind == g_aFontDescriptor)
        pResult = OnPostFontDescriptor(copy, pResult);
    else if (kind == g_aFunction)
        pResult = OnPostFunction(copy, pResult);
    else if (kind == g_aAnnot)
        pResult = OnPostAnnot(copy, pResult);
    else if (kind == g_aAction)
        pResult = OnPostAction(copy, pResult);
    else if (kind == g_aAcroForm)
        pResult = OnPostAcroForm(copy, pResult);
    else if (kind == g_aOCConf)
        pResult = OnPostOCConf(copy, pResult);
    else if (IsOneOf(kind, {g_aStructTreeRoot, g_aStructElem}))
        pResult = OnPostStructure(copy, pResult);
    else if (IsOneOf(kind, {g_aNameTree, g_aNumberTree, g_aThumbnail}))
        pResult = OnPostNameTree(copy, pResult);
    else if (IsOneOf(kind, {g_aFilespec, g_aOutputIntent}))
        pResult = OnPostFilespec(copy, pResult);
    else if (kind == g_aTransparencyGroup)
        pResult = OnPostTransparencyGroup(copy, pResult);
    else if (kind == g_aMeasureGEO || kind == g_aMeasureRL)
        pResult = WithRequiredEntries(pResult, kind == g_aMeasureGEO ? g_measure_geo : g_measure_rl);
    return pResult;
}

// ---------------------------------------------------------------------------
// Indirect objects

CObjectPtr CConverter::OnIndirectObject(CObjectPtr const& pObject)
{
    CFile* const pOutputFile = m_pOutputFile;
    if (!pOutputFile || !Present(pObject))
        return CObjectPtr();
    int const nNumber = pObject->GetObjNumber();
    int const nFlags = GetObjFlags(nNumber);
    int const nPart = m_compliance.GetPDFAPart();

    // The kind of the object.
    TKind kind = m_pCurrentNode;
    if (kind == g_aTypedObject || (!kind && (nFlags & 0x1000000) != 0))
        kind = GetTypedObject(pObject);
    if (kind == g_aPattern) {
        CObjectPtr const pType = pObject->GetEntry("PatternType");
        if (pType->IsInteger() && pType->GetIntegerValue() == 1)
            kind = g_aTilingPattern;
        else if (pType->IsInteger() && pType->GetIntegerValue() == 2)
            kind = g_aShadingPattern;
    }
    if (kind == g_aXObject) {
        CObjectPtr const pSubtype = pObject->GetEntry("Subtype");
        if (pSubtype->NameIs("Image"))
            kind = g_aImageXObject;
        else if (pSubtype->NameIs("Form"))
            kind = g_aFormXObject;
        else if (!Present(pSubtype) && Present(pObject->GetEntry("BBox")))
            kind = g_aFormXObject;
        else if (!Present(pSubtype) && Present(pObject->GetEntry("Width")))
            kind = g_aImageXObject;
    }
    if (kind == g_aImageXObject) {
        CObjectPtr const pImageMask = pObject->GetEntry("ImageMask");
        bool const bMask = Present(pImageMask) ? pImageMask->GetBooleanValue()
                                               : pObject->GetEntry("IM")->GetBooleanValue();
        if (bMask)
            kind = g_aImageMask;
    }
    if (kind == g_aSigRef && nPart >= 2 && IsDocMDPReference(GetInputFile()->GetRootObject(), pObject))
        kind = g_aDocMDPSigRef;
    m_pCurrentNode = kind;

    // Whole-object rules.
    if (kind == g_aXObject && (pObject->IsDictionary() || pObject->IsStream()) &&
        pObject->GetEntry("Subtype")->NameIs("PS"))
        return CreateEmptyForm(pObject);
    if (kind == g_aICCProfile && nFlags != 0 && (nFlags & 0x18) != 0) {
        int const nComponents = nFlags & 7;
        int const iFamily = nComponents == 1 ? 0 : nComponents == 3 ? 1 : nComponents == 4 ? 2 : -1;
        if (iFamily < 0) {
            RUV_LOG_ERROR("ICC Color Space object is missing or has invalid /N key {:d}", nComponents);
            return CObjectPtr();
        }
        CObjectPtr const pProfile = CreateICCProfileStream(iFamily);
        if (Present(pProfile))
            return pProfile;
    }
    if (kind == g_aPage) {
        CBTree* const pPageTree = GetInputDocument()->GetPageTree();
        if (!pPageTree || pPageTree->GetPage(pObject) == 0)
            return CObjectPtr();
    }
    if (kind == g_aColorSpace && pObject->IsStream()) {
        // A profile stream given as the colour space itself: [/ICCBased stream], the
        // stream copied as a profile, as the colour-space array rules do.
        CObjectPtr const pArray(new CArrayObject());
        pArray->Add(CObjectPtr(new CNameObject("ICCBased")));
        RUV::CValueGuard<TKind> const profile(m_pCurrentNode, g_aICCProfile);
        pArray->Add(OnTraverse(pObject));
        return pArray;
    }
    if ((kind == g_aImageMask || kind == g_aSMaskImage) && nFlags != 0) {
        // The roles the validation met the image in: drawn (0x1000), stencil or Mask
        // (0x2000), soft mask (0x4000). An image in a mask role that has another role
        // too gets a copy of its own for the mask role. (Counting roles covers both
        // readings of the two mask bits, so a soft mask that is also drawn is split
        // whichever bit marks the soft-mask use.)
        int const nRoles = ((nFlags & 0x1000) != 0) + ((nFlags & 0x2000) != 0) + ((nFlags & 0x4000) != 0);
        if (nRoles >= 2) {
            char szKey[32];
            std::snprintf(szKey, sizeof szKey, "%d-%s", nNumber, kind == g_aImageMask ? "Mask" : "SMask");
            CObject* pDuplicate = RUV::ObjectCast<CObject*>(m_mapCopied.GetEntry(szKey));
            if (!RUV::IsObjectAddress(pDuplicate)) {
                CObjectPtr const pNew = GetInputFile()->CreateObject(0, 0, pObject->GetObjStmCategory());
                if (!Present(pNew))
                    return CObjectPtr();
                pNew->SetValueObject(pObject->GetValueObject());
                pNew->SetStreamObject(pObject->GetStreamObject());
                m_mapCopied.AddEntry(szKey, pNew.get());
                pDuplicate = pNew.get();
            }
            // The duplicate has a number of its own, so no flags: it is copied plainly
            // under the mask kind.
            return OnTraverse(CObjectPtr(pDuplicate));
        }
    }

    std::unique_ptr<CContextDescription> const pContext = ObjectContext(kind, m_pContext, pObject);

    // The counterpart.
    bool bCreated = false;
    CObjectPtr const pOutput =
        pOutputFile->CreateOutputObject(pObject->GetFile(), nNumber, bCreated, pObject->GetObjStmCategory());
    if (!Present(pOutput))
        return CObjectPtr();
    // Met before, or being copied now (a reference back into the object): the one
    // counterpart.
    if (!bCreated || pOutput->IsLocked())
        return m_setRemovedStreams.Contains(pOutput.get()) ? CObjectPtr() : pOutput;
    pOutput->Lock();
    bool const bStore = m_bStore;
    CObjectPtr pResult = pOutput;

    CObjectPtr const pValue = pObject->GetValueObject();
    if (pValue->IsDictionary() || pObject->IsStream())
        m_pCurrentObject = pObject;
    if (kind == g_aOutline && CopyOutlineItem(pObject, pOutput)) {
        m_pCurrentObject = CObjectPtr();
    } else {
        CObjectPtr pCopy = OnTraverse(pValue);
        m_pCurrentObject = CObjectPtr();
        // A value that is itself a reference stands for the object it leads to; a
        // chain that comes back on itself has no value.
        if (pCopy->IsReference()) {
            std::unordered_set<CObject const*> seen;
            while (Present(pCopy) && pCopy->IsReference()) {
                if (!seen.insert(pCopy.get()).second) {
                    pCopy = CObjectPtr();
                    break;
                }
                pCopy = pCopy->GetValueObject();
            }
        }
        pOutput->SetValueObject(pCopy);
        CObjectPtr const pStream = pObject->GetStreamObject();
        if (Present(pStream))
            pOutput->SetStreamObject(OnTraverse(pStream));

        bool bKept = true;
        if (pOutput->IsStream()) {
            pOutput->DeleteEntry("F");
            pOutput->DeleteEntry("FFilter");
            bKept = OnStreamRules(pObject, pOutput);
            if (!bKept) {
                pResult = CObjectPtr();
                m_setRemovedStreams.Add(pOutput.get());
            }
        }
        if (bKept) {
            if (kind == g_aAnnot) {
                // A widget stays in memory until its field sets its Parent (signature
                // widgets have rules of their own).
                if (pOutput->IsDictionary() && pOutput->GetEntry("Subtype")->NameIs("Widget")) {
                    CObject* const pType = CWidgetAnnotation::GetInheritedAttr(pObject.get(), "FT", nullptr);
                    if (!(RUV::IsObjectAddress(pType) && pType->NameIs("Sig"))) {
                        pOutput->Lock();
                        m_aFormFields.Add(pObject.get());
                    }
                }
            } else if (kind == g_aFormField) {
                SetWidgetsParent(pOutput->GetEntry("Kids"), pOutput);
            } else if (kind == g_aICCProfile) {
                if ((nFlags & 0x20) != 0)
                    pOutput->AddEntry("N", CObjectPtr(new CIntegerObject(nFlags & 7)));
                // An Alternate that is the profile's own ICCBased space names no
                // alternate (a reader would loop on it): it goes as an unusable one does.
                if ((nFlags & 0x40) != 0 || IsSelfAlternate(pObject))
                    pOutput->DeleteEntry("Alternate");
            }
        }
    }
    pOutput->Unlock();
    if (bStore)
        pOutput->Store(true);
    // Copied: the input may drop its value again, so that back references do not keep
    // the whole input loaded.
    pObject->Unload();
    return pResult;
}

CObjectPtr CConverter::CreateEmptyForm(CObjectPtr const& pObject)
{
    // One output object per input object, also for the replacement.
    bool bCreated = false;
    CObjectPtr const pForm = m_pOutputFile->CreateOutputObject(pObject->GetFile(), pObject->GetObjNumber(), bCreated,
                                                               eObjStmCategoryNone);
    if (!Present(pForm) || !bCreated)
        return pForm;
    pForm->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pForm->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    pForm->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
    CObjectPtr const pBox(new CArrayObject());
    for (int i = 0; i < 4; ++i)
        pBox->Add(CObjectPtr(new CIntegerObject(0)));
    pForm->AddEntry("BBox", pBox);
    if (m_compliance.GetPDFAPart() >= 2)
        pForm->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream());
    unsigned char const space = 0x20;
    pData->WriteAll(&space, 1);
    pData->Seek(0);
    pForm->Encode(pData.get(), nullptr, CObjectPtr());
    if (m_bStore)
        pForm->Store(true);
    return pForm;
}

void CConverter::ReleaseFormFields()
{
    if (!m_pOutputFile) {
        m_aFormFields.Clear();
        return;
    }
    for (int i = 0; i < m_aFormFields.size(); ++i) {
        CObject* const pWidget = RUV::ObjectCast<CObject*>(m_aFormFields[i]);
        if (!RUV::IsObjectAddress(pWidget))
            continue;
        CObjectPtr const pCopy = m_pOutputFile->GetOutputObject(pWidget->GetFile(), pWidget->GetObjNumber());
        if (Present(pCopy) && pCopy->IsLocked()) {
            pCopy->Unlock();
            pCopy->Store(true);
        }
    }
    m_aFormFields.Clear();
}

void SetWidgetsParent(CObjectPtr const& pKids, CObjectPtr const& pField)
{
    if (!pKids->IsArray() || !Present(pField))
        return;
    int const nCount = pKids->GetSize();
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr const pKid = pKids->GetAt(i);
        if (!pKid->IsDictionary())
            continue;
        CObjectPtr const pParent = pKid->GetEntry("Parent");
        if (pParent.get() != pField.get())
            pKid->AddEntry("Parent", pField);
        if (pKid->IsLocked()) {
            pKid->Unlock();
            pKid->Store(true);
        }
    }
}

} // namespace PDF
