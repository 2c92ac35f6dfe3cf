// Logical structure rules and the structure tree copier.
//
// The element hierarchy below a "K" is copied by CCNVStructTreeCopier rather than by the
// converter's dispatch, so that each element keeps one parent, references to what the
// output lacks are dropped and each element is written as soon as its parent is known.
// The frame's hooks here add Type entries, complete the role map for level a, filter
// MarkInfo for PDF/A-1a and keep a StructParent(s) entry only when the parent tree has
// its entry.
#include <rudadu/pdfacopy/pdfcnvstructtreecopier.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfacopy/pdfdoccopier_internal.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfstdstructtypes.h>
#include <rudadu/syntax/pdffile.h>

#include <libxmp/xmplangtag.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <string>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_msgCorrupt = 0x06430305;
// Structure elements are kept out of the category of the objects the rules create.
constexpr TObjStmCategory c_nElementCategory = 7;
constexpr TObjStmCategory c_nCreatedCategory = 9;

// The dispatch depth of converter and copier together, for one call.
class CSharedDepth {
public:
    explicit CSharedDepth(int& nDepth) noexcept : m_nDepth(nDepth) { ++m_nDepth; }
    ~CSharedDepth() { --m_nDepth; }
    CSharedDepth(CSharedDepth const&) = delete;
    CSharedDepth& operator=(CSharedDepth const&) = delete;

private:
    int& m_nDepth;
};

} // namespace

SCustomStructType const g_customStructTypeMap[15] = {
    {"Footnote", "Note"},  {"InlineShape", "Figure"}, {"PDFDocument", "Document"}, {"Rectangle", "Figure"},
    {"Artifact", "Div"},   {"Slide", "Sect"},         {"Textbox", "Div"},          {"Workbook", "Part"},
    {"Worksheet", "Part"}, {"Divison", "Div"},        {"Lbody", "LBody"},          {"Article", "Art"},
    {"Image", "Figure"},   {"Label", "Caption"},      {"Section", "Sect"},
};

char const* MapCustomStructType(char const* szType)
{
    if (!szType)
        return nullptr;
    for (SCustomStructType const& row : g_customStructTypeMap)
        if (std::strcmp(row.szCustom, szType) == 0)
            return row.szStandard;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The structure tree copier

CCNVStructTreeCopier::CCNVStructTreeCopier(CConverter* pConverter, CFile* pInput, CFile* pOutput,
                                           TObjStmCategory category)
    : CObjectCopier(pInput, pOutput, category), m_pConverter(pConverter)
{
    m_bStore = true;
}

CCNVStructTreeCopier::~CCNVStructTreeCopier() = default;

CObjectPtr CCNVStructTreeCopier::OnTraverse(CObjectPtr const& pObject)
{
    // The copier recurses once per structure level, outside the converter's dispatch:
    // both count one depth, so a hostile chain of elements cannot exhaust the stack.
    CConverter* const pConverter = m_pConverter;
    if (pConverter->m_nTraverseDepth >= CConverter::c_nMaxTraverseDepth) {
        if (!pConverter->m_bDepthReported) {
            pConverter->m_bDepthReported = true;
            RUV_LOG_ERROR("Structure elements nested deeper than {:d} levels are left out of the output.",
                          CConverter::c_nMaxTraverseDepth);
            pConverter->OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_msgCorrupt,
                                          "error", "Structure elements nested too deeply were left out.");
        }
        return CObjectPtr();
    }
    CSharedDepth const depth(pConverter->m_nTraverseDepth);
    return CObjectCopier::OnTraverse(pObject);
}

CObjectPtr CCNVStructTreeCopier::OnIndirectObject(CObjectPtr const& pObject)
{
    CFile* const pOutputFile = GetOutputFile();
    if (!pOutputFile || !Present(pObject))
        return CObjectPtr();
    TObjStmCategory category = pObject->GetObjStmCategory();
    if (category == c_nCreatedCategory)
        category = c_nElementCategory;
    bool bCreated = false;
    CObjectPtr const pOutput =
        pOutputFile->CreateOutputObject(pObject->GetFile(), pObject->GetObjNumber(), bCreated, category);
    if (!Present(pOutput))
        return CObjectPtr();
    if (bCreated && !pOutput->IsLocked()) {
        pOutput->Lock();
        CObjectPtr const pValue = pObject->GetValueObject();
        // Only a dictionary value takes the object: anything else must not leave it for
        // a direct dictionary met later.
        m_pOutputObject = pValue->IsDictionary() ? pOutput : CObjectPtr();
        CObjectPtr const pCopy = OnTraverse(pValue);
        m_pOutputObject = CObjectPtr();
        pOutput->SetValueObject(pCopy);
        CObjectPtr const pStream = pObject->GetStreamObject();
        if (Present(pStream))
            pOutput->SetStreamObject(OnTraverse(pStream));
        pOutput->Unlock();
        if (m_bStore)
            pOutput->Store(true);
    }
    pObject->Unload();
    return pOutput;
}

CObjectPtr CCNVStructTreeCopier::MakeIndirect(CObjectPtr const& pResult)
{
    CFile* const pOutputFile = GetOutputFile();
    CObjectPtr const pObject = pOutputFile ? pOutputFile->CreateObject(0, 0, c_nElementCategory) : CObjectPtr();
    if (Present(pObject)) {
        pObject->SetValueObject(pResult);
        // Locked while the element is built, as an object being copied is: writing a kid
        // (whose P names it) must not write it before its entries are in.
        pObject->Lock();
    }
    return pObject;
}

CObjectPtr CCNVStructTreeCopier::CopyReference(CObjectPtr const& pKid, char const* szType)
{
    CFile* const pOutputFile = GetOutputFile();
    CFile* const pInputFile = GetInputFile();
    CConverter* const pConverter = m_pConverter;
    // Whether the output holds a counterpart with a value for the input object.
    auto Copied = [&](CObjectPtr const& pTarget) {
        int const nNumber = pTarget->IsReference() ? pTarget->GetObjNumber() : 0;
        if (nNumber <= 0 || !pOutputFile || !pInputFile)
            return false;
        CObjectPtr const pCounterpart = pOutputFile->GetOutputObject(pInputFile, nNumber);
        if (!Present(pCounterpart) || pConverter->m_setRemovedStreams.Contains(pCounterpart.get()))
            return false;
        // A counterpart written out had its value; one never filled has none.
        return !pCounterpart->IsDirty() || Present(pCounterpart->GetValueObject());
    };
    TKind kind = nullptr;
    if (std::strcmp(szType, "OBJR") == 0) {
        if (!Copied(pKid->GetEntry("Obj")))
            return CObjectPtr();
        kind = g_aOBJR;
    } else {
        CObjectPtr const pStream = pKid->GetEntry("Stm");
        if (Present(pStream) && !Copied(pStream))
            return CObjectPtr();
        kind = g_aMCR;
    }
    RUV::CValueGuard<TKind> const node(pConverter->m_pCurrentNode, kind);
    return pConverter->OnTraverse(pKid);
}

CObjectPtr CCNVStructTreeCopier::CopyKid(CObjectPtr const& pKid, CObjectPtr& pOutput, CObjectPtr const& pResult)
{
    if (pKid->IsInteger()) {
        // A marked-content identifier.
        return pKid->IsReference() ? CObjectPtr(new CIntegerObject(pKid->GetIntegerValue())) : OnTraverse(pKid);
    }
    if (!pKid->IsDictionary())
        return CObjectPtr();
    CObjectPtr const pType = pKid->GetEntry("Type");
    if (pType->NameIs("OBJR") || pType->NameIs("MCR"))
        return CopyReference(pKid, pType->GetName());
    if (Present(pType) && !pType->NameIs("StructElem"))
        return CObjectPtr();

    // An element kid: neither it nor anything below it is written before its parent
    // sets its P.
    RUV::CValueGuard<bool> const store(m_bStore, false);
    // An element still being built further up is an ancestor: listing it here would
    // close a loop in the hierarchy.
    if (pKid->IsReference()) {
        CObjectPtr const pExisting = GetOutputFile()->GetOutputObject(pKid->GetFile(), pKid->GetObjNumber());
        if (Present(pExisting) && pExisting->IsLocked())
            return CObjectPtr();
    }
    CObjectPtr const pCopy = OnTraverse(pKid);
    if (!Present(pCopy)) {
        if (!Present(pOutput))
            pOutput = MakeIndirect(pResult);
        return CObjectPtr();
    }
    bool bAccepted = false;
    if (!pCopy->IsReference()) {
        // A direct element has no other parent it could stand under.
        bAccepted = true;
    } else if (pCopy->IsDirty()) {
        bAccepted = true;
    } else {
        CObjectPtr const pParent = pCopy->GetEntry("P");
        bAccepted = pParent.get() == pOutput.get() ||
                    (Present(pParent) && Present(pOutput) && pParent->GetObjNumber() == pOutput->GetObjNumber() &&
                     pParent->GetFile() == pOutput->GetFile());
    }
    if (!bAccepted)
        return CObjectPtr();
    if (!Present(pOutput))
        pOutput = MakeIndirect(pResult);
    if (!Present(pOutput))
        return CObjectPtr();
    pCopy->AddEntry("P", pOutput);
    if (pCopy->IsReference())
        pCopy->Store(true);
    return pCopy;
}

CObjectPtr CCNVStructTreeCopier::OnDictionaryObject(CObjectPtr const& pObject)
{
    CObjectPtr const pGiven = m_pOutputObject;
    CObjectPtr pOutput = pGiven;
    m_pOutputObject = CObjectPtr();
    if (TooDeep())
        return CObjectPtr();
    CConverter* const pConverter = m_pConverter;

    // A reference met where an element was expected (the top of a K value).
    CObjectPtr const pType = pObject->GetEntry("Type");
    if (pType->NameIs("OBJR") || pType->NameIs("MCR"))
        return CopyReference(pObject, pType->GetName());

    CObjectPtr const pResult(new CDictionaryObject());

    // The kids, first entry of the result.
    CObjectPtr const pKids = pObject->GetEntry("K");
    if (Present(pKids)) {
        bool const bArray = pKids->IsArray();
        CObjectPtr pList = pKids;
        if (!bArray) {
            pList = CObjectPtr(new CArrayObject());
            pList->Add(pKids);
        }
        CObjectPtr const pCopies(new CArrayObject());
        int const nCount = pList->GetSize();
        for (int i = 0; i < nCount; ++i) {
            CObjectPtr const pCopy = CopyKid(pList->GetAt(i), pOutput, pResult);
            if (Present(pCopy))
                pCopies->Add(pCopy);
        }
        if (pCopies->GetSize() == 1 && !bArray)
            pResult->AddEntry("K", pCopies->GetAt(0));
        else if (pCopies->GetSize() > 0)
            pResult->AddEntry("K", pCopies);
    }

    // The other entries, in the element's order.
    int const nPart = pConverter->m_compliance.GetPDFAPart();
    CObject* const p = pObject.operator->();
    for (CEntryWalk walk(p); walk.Next();) {
        std::string const& key = walk.Key();
        CObjectPtr const& pValue = walk.Value();
        if (key == "K" || key == "Ref")
            continue;
        // A kid's parent sets its P.
        if (key == "P" && !m_bStore)
            continue;
        // An attribute of another type than its key has (a T that is an integer, an Alt
        // that is a name) goes; the keys that make the element are the tree's business.
        if (key != "K" && key != "Lang") {
            if (char const* const szHeld = WrongKind(g_structelem_attrs, key.c_str(), pValue)) {
                std::string const event = "The structure element entry " + key + " was " + szHeld + " and was removed.";
                pConverter->OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified,
                                              c_msgCorrupt, "error", event.c_str());
                continue;
            }
        }
        CObjectPtr pCopy;
        if (key == "Metadata") {
            pCopy = pConverter->OnMetadata(pValue);
        } else if (key == "Lang") {
            pCopy = pConverter->LevelALanguage(pValue);
            if (pCopy.get() == pValue.get()) {
                RUV::CValueGuard<TKind> const restore(pConverter->m_pCurrentNode, nullptr);
                pCopy = pConverter->OnTraverse(pValue);
            }
        } else {
            TKind const node = FindChildKind(g_aStructElem, key.c_str());
            if (node == g_aStructElem) {
                pCopy = OnTraverse(pValue);
            } else {
                RUV::CValueGuard<TKind> const restore(pConverter->m_pCurrentNode, node);
                pCopy = pConverter->OnTraverse(pValue);
            }
        }
        if (!Present(pCopy))
            continue;
        RUV::CBasicString<char> repaired;
        if (nPart >= 2 && Name2UTF8(repaired, key.c_str()))
            pResult->AddEntry(repaired.data(), pCopy);
        else
            pResult->AddEntry(key.c_str(), pCopy);
    }
    if (!Present(pResult->GetEntry("Type")))
        pResult->AddEntry("Type", CObjectPtr(new CNameObject("StructElem")));
    // A direct element made indirect for its kids is that object from now on; a given
    // object takes the dictionary as its value.
    if (!Present(pGiven) && Present(pOutput)) {
        pOutput->Unlock();
        return pOutput;
    }
    return pResult;
}

// ---------------------------------------------------------------------------
// The frame's hooks

void CConverter::OnPreStructure(SDictionaryCopy& copy)
{
    CObjectPtr const pKids = copy.pInput->GetEntry("K");
    if (!Present(pKids))
        return;
    RUV::CValueGuard<TKind> const restore(m_pCurrentNode, m_pCurrentNode);
    CCNVStructTreeCopier copier(this, GetInputFile(), GetOutputFile(), c_nCreatedCategory);
    CObjectPtr const pCopy = copier.Traverse(pKids);
    if (Present(pCopy))
        copy.pOutput->AddEntry("K", pCopy);
}

CObjectPtr CConverter::LevelALanguage(CObjectPtr const& pValue)
{
    CObjectPtr pLang = Resolved(pValue);
    if (!Given(pLang))
        return pValue;
    CObjectPtr pKept = pValue;
    if (!pLang->IsString()) {
        // A Lang is a text string at every level: a name of letters, digits and hyphens
        // is kept as that text ("/en" becomes "en"), any other value goes.
        char const* const szName = pLang->IsName() ? pLang->GetName() : nullptr;
        bool bText = szName && *szName;
        for (char const* p = szName; bText && *p; ++p)
            bText = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-';
        if (!bText) {
            OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_msgCorrupt, "error",
                              "The Lang value was no text string and was removed.");
            return CObjectPtr();
        }
        std::string const event = std::string("The Lang value /") + szName + " was a name; it became the text '" +
                                  szName + "'.";
        OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_msgCorrupt, "error",
                          event.c_str());
        pLang = CObjectPtr(new CStringObject(CString(szName)));
        pKept = pLang;
    }
    if (m_compliance.GetConformanceLevel() != CCompliance::eLevelA)
        return pKept;
    XMP::TLanguageTagRules const rules =
        m_compliance.GetPDFAPart() == 1 ? XMP::TLanguageTagRules::eRFC3066 : XMP::TLanguageTagRules::eBCP47;
    CTextString const text(pLang->GetStringValue());
    unsigned short const* const szText = text.GetUnicode();
    if (XMP::IsLanguageTag(szText, rules))
        return pKept;
    // A mistyped hyphen ("en/GB", "de_AT", a leading or trailing one) is put right; of
    // what then does not parse, the longest run of first subtags that does is kept
    // ("en-12" becomes "en"), else the value goes.
    std::string repaired;
    for (unsigned short const* p = szText; *p; ++p) {
        unsigned short const c = *p;
        if (c == '_' || c == '/' || c == ' ')
            repaired += '-';
        else if (c < 0x80)
            repaired += static_cast<char>(c);
        else
            repaired += '?';
    }
    std::size_t const nFirst = repaired.find_first_not_of('-');
    std::size_t const nLast = repaired.find_last_not_of('-');
    repaired = nFirst == std::string::npos ? std::string() : repaired.substr(nFirst, nLast - nFirst + 1);
    if (!XMP::IsLanguageTag(repaired, rules))
        repaired = XMP::LanguageTagPrefix(repaired, rules);
    std::string shown;
    for (unsigned short const* p = szText; *p; ++p)
        shown += *p < 0x80 ? static_cast<char>(*p) : '?';
    if (!repaired.empty()) {
        std::string const event = "The Lang value '" + shown + "' was no language identifier; it became '" +
                                  repaired + "'.";
        OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_msgCorrupt, "error",
                          event.c_str());
        return CObjectPtr(new CStringObject(CString(repaired.c_str())));
    }
    std::string const event = "The Lang value '" + shown + "' was no language identifier and was removed.";
    OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_msgCorrupt, "error",
                      event.c_str());
    return CObjectPtr();
}

bool CConverter::FilterStructureEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const&)
{
    if (copy.kind == g_aMarkInfo) {
        // PDF/A-1 allows nothing but Marked there.
        if (m_compliance.GetPDFAPart() == 1 && m_compliance.GetConformanceLevel() == CCompliance::eLevelA)
            return std::strcmp(szKey, "Marked") == 0;
        return true;
    }
    // The pre-step has copied the kids.
    return std::strcmp(szKey, "K") != 0;
}

bool CConverter::OnStructParentEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue)
{
    if (m_bRemoveStructure || !pValue->IsInteger())
        return false;
    CDocument* const pInput = GetInputDocument();
    CObjectPtr const pParent = pInput ? pInput->GetStructParent(pValue->GetIntegerValue()) : CObjectPtr();
    if (!Present(pParent))
        return false;
    if (std::strcmp(szKey, "StructParents") == 0) {
        if (!pParent->IsArray() && !pParent->IsDictionary())
            return false;
    } else if (std::strcmp(szKey, "StructParent") == 0) {
        if (!pParent->IsDictionary())
            return false;
    }
    if (Present(copy.pOwner) && (GetObjFlags(copy.pOwner->GetObjNumber()) & 0x10000) != 0)
        return false;
    return true;
}

CObjectPtr CConverter::OnPostStructure(SDictionaryCopy& copy, CObjectPtr const& pResult)
{
    if (copy.kind == g_aStructElem) {
        if (!Present(copy.pInput->GetEntry("Type")) && Present(copy.pInput->GetEntry("S")))
            pResult->AddEntry("Type", CObjectPtr(new CNameObject("StructElem")));
        return pResult;
    }
    if (copy.kind != g_aStructTreeRoot)
        return pResult;
    if (!copy.pInput->GetEntry("Type")->NameIs("StructTreeRoot"))
        pResult->AddEntry("Type", CObjectPtr(new CNameObject("StructTreeRoot")));
    if (m_compliance.GetConformanceLevel() != CCompliance::eLevelA || !m_compliance.IsPDFA())
        return pResult;

    // Level a: every type used that maps to no standard type gets a mapping.
    CObjectPtr pRoleMap = pResult->GetEntry("RoleMap");
    if (!pRoleMap->IsDictionary())
        pRoleMap = CObjectPtr();
    for (int i = m_mapStructTypes.GetBegin(); i != m_mapStructTypes.GetEnd(); i = m_mapStructTypes.GetNext(i)) {
        if (m_mapStructTypes.GetValue(i) != 2)
            continue;
        char const* const szType = m_mapStructTypes.GetKey(i);
        if (!szType)
            continue;
        // Follow the chain of mappings; one that comes back to a type met is no mapping.
        std::vector<std::string> visited{szType};
        std::string current = szType;
        bool bMapped = false;
        for (;;) {
            char const* const szNext = pRoleMap->GetEntry(current.c_str())->GetName();
            if (!szNext)
                break;
            bool bLoop = false;
            for (std::string const& seen : visited)
                bLoop = bLoop || seen == szNext;
            if (bLoop) {
                bMapped = false;
                break;
            }
            bMapped = true;
            visited.emplace_back(szNext);
            current = szNext;
        }
        if (bMapped)
            continue;
        char const* szTarget = nullptr;
        if (TStdStructType const* const pStd = CStdStructTypeList::m_instance.GetStdType(szType))
            szTarget = pStd->szFallback;
        if (!szTarget)
            szTarget = MapCustomStructType(szType);
        if (!szTarget)
            szTarget = "Span";
        if (!Present(pRoleMap)) {
            pRoleMap = CObjectPtr(new CDictionaryObject());
            pResult->AddEntry("RoleMap", pRoleMap);
        }
        pRoleMap->AddEntry(szType, CObjectPtr(new CNameObject(szTarget)));
    }
    return pResult;
}

} // namespace PDF
