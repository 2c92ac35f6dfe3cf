// Rules of the document-level dictionaries without content: the name dictionary, the
// nodes of name and number trees (whose Limits are computed again from the output), the
// document information dictionary, the portable collection and page thumbnails.
#include <rudadu/pdfacopy/pdfdoccopier.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>

#include "pdfa/pdfa_objecttests.h"

#include <cstring>

namespace PDF {

namespace {

// The device family name of an ICC profile stream by its "N".
char const* DeviceNameOf(CObjectPtr const& pProfile)
{
    CObjectPtr const pN = Resolved(pProfile)->GetEntry("N");
    if (!pN->IsInteger())
        return nullptr;
    switch (pN->GetIntegerValue()) {
    case 1:
        return "DeviceGray";
    case 3:
        return "DeviceRGB";
    case 4:
        return "DeviceCMYK";
    default:
        return nullptr;
    }
}

// When the colour space is [/ICCBased s], the device name standing for s.
char const* DeviceNameOfICC(CObjectPtr const& pSpace)
{
    CObjectPtr const pArray = Resolved(pSpace);
    if (!pArray->IsArray() || pArray->GetSize() < 2 || !pArray->GetAt(0)->NameIs("ICCBased"))
        return nullptr;
    return DeviceNameOf(pArray->GetAt(1));
}

// Whether the value is of a kind the schema entry allows (as the validator reads it):
// typed arrays element by element, a name with a fixed value only as that name.
bool FitsEntry(TPDFValidationEntry const& entry, CObjectPtr const& pEntry)
{
    std::uint32_t const flags = entry.m_nFlags;
    if (!Present(pEntry))
        return false;
    if (pEntry->IsStream())
        return (flags & eValStream) != 0;
    CObjectPtr const pValue = Resolved(pEntry);
    if (!Present(pValue))
        return false;
    bool bFits = false;
    if (pValue->IsBoolean())
        bFits = (flags & eValBool) != 0;
    else if (pValue->IsInteger())
        bFits = (flags & (eValInt | eValNum | eValLNum)) != 0;
    else if (pValue->IsReal())
        bFits = (flags & (eValNum | eValLNum)) != 0;
    else if (pValue->IsString())
        bFits = (flags & eValString) != 0;
    else if (pValue->IsName())
        bFits = (flags & eValName) != 0 && (!entry.m_szValue || pValue->NameIs(entry.m_szValue));
    else if (pValue->IsDictionary())
        bFits = (flags & eValDict) != 0;
    else if (pValue->IsArray()) {
        bFits = (flags & eValAnyArray) != 0;
        if (bFits && (flags & eValTypedArray) != 0) {
            int const nSize = pValue->GetSize();
            for (int i = 0; i < nSize && bFits; ++i) {
                CObjectPtr const p = pValue->GetAt(i);
                bFits = ((flags & eValBoolArray) && p->IsBoolean()) || ((flags & eValIntArray) && p->IsInteger()) ||
                        ((flags & (eValNumArray | eValLNumArray)) && p->IsNumber()) ||
                        ((flags & eValStringArray) && p->IsString()) || ((flags & eValNameArray) && p->IsName());
            }
        }
    }
    return bFits;
}

// The schema entry of the key, or null.
TPDFValidationEntry const* EntryOf(TPDFValidationDictionary const& table, char const* szKey)
{
    for (int i = 0; i < table.m_nCount; ++i)
        if (std::strcmp(table.m_pEntries[i].m_szKey, szKey) == 0)
            return &table.m_pEntries[i];
    return nullptr;
}

// A new dictionary with the entries of the input one that its schema allows (each copied
// with no kind; keys the schema does not name are kept); empty when a required entry is
// missing or of a wrong kind, or the input is no dictionary.
CObjectPtr CopyBySchema(CConverter& converter, CObjectPtr const& pInput, TPDFValidationDictionary const& table)
{
    CObjectPtr const pDict = Resolved(pInput);
    if (!Present(pDict) || pInput->IsStream() || !pDict->IsDictionary())
        return CObjectPtr();
    for (int i = 0; i < table.m_nCount; ++i)
        if ((table.m_pEntries[i].m_nFlags & eValRequired) != 0 &&
            !FitsEntry(table.m_pEntries[i], pDict->GetEntry(table.m_pEntries[i].m_szKey)))
            return CObjectPtr();
    CObjectPtr const pCopy(new CDictionaryObject());
    int const nEnd = pDict->GetEnd();
    for (int i = pDict->GetBegin(); i != nEnd;) {
        char const* const szKey = pDict->GetKey(i);
        CObjectPtr const pValue = pDict->GetValue(i);
        int const nNext = pDict->GetNext(i);
        i = nNext > i ? nNext : nEnd;
        if (!szKey)
            continue;
        TPDFValidationEntry const* const pEntry = EntryOf(table, szKey);
        if (pEntry && !FitsEntry(*pEntry, pValue))
            continue;
        CObjectPtr pValueCopy;
        {
            RUV::CValueGuard<TKind> const node(converter.m_pCurrentNode, nullptr);
            pValueCopy = converter.OnTraverse(pValue);
        }
        if (Present(pValueCopy))
            pCopy->AddEntry(szKey, pValueCopy);
    }
    return pCopy;
}

// The collection's schema: a field a portfolio cannot show (no name, no kind, or not a
// dictionary) is left out, the others lose the entries of a wrong kind.
CObjectPtr CopyCollectionSchema(CConverter& converter, CObjectPtr const& pInput)
{
    CObjectPtr const pSchema = Resolved(pInput);
    if (!Present(pSchema) || pInput->IsStream() || !pSchema->IsDictionary())
        return CObjectPtr();
    CObjectPtr const pCopy(new CDictionaryObject());
    int const nEnd = pSchema->GetEnd();
    for (int i = pSchema->GetBegin(); i != nEnd;) {
        char const* const szKey = pSchema->GetKey(i);
        CObjectPtr const pValue = pSchema->GetValue(i);
        int const nNext = pSchema->GetNext(i);
        i = nNext > i ? nNext : nEnd;
        if (!szKey)
            continue;
        if (Is(szKey, "Type")) {
            if (Resolved(pValue)->NameIs("CollectionSchema"))
                pCopy->AddEntry("Type", CObjectPtr(new CNameObject("CollectionSchema")));
            continue;
        }
        CObjectPtr const pField = CopyBySchema(converter, pValue, g_collection_field);
        if (Present(pField))
            pCopy->AddEntry(szKey, pField);
    }
    return pCopy;
}

} // namespace

bool CConverter::FilterNameTreeEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue)
{
    TKind const kind = copy.kind;
    if (kind == g_aNames) {
        if (Is(szKey, "JavaScript") || Is(szKey, "AlternatePresentations") || Is(szKey, "Renditions"))
            return false;
        if (Is(szKey, "EmbeddedFiles")) {
            CObjectPtr const pTree = OnTraverseEmbeddedFiles(pValue);
            if (Present(pTree))
                copy.pOutput->AddEntry("EmbeddedFiles", pTree);
            return false;
        }
        return true;
    }
    if (kind == g_aNameTreeRoot || kind == g_aNumberTreeRoot)
        return !Is(szKey, "Limits");
    if (kind == g_aInfoDict) {
        CObjectPtr const pTarget = Resolved(pValue);
        if (Is(szKey, "Trapped"))
            return pTarget->IsName();
        return pTarget->IsString();
    }
    if (kind == g_aCollection) {
        if (Is(szKey, "Navigator") || Is(szKey, "Colors") || Is(szKey, "Folders") || Is(szKey, "Split"))
            return false;
        if (Is(szKey, "View"))
            return !Resolved(pValue)->NameIs("C") && Resolved(pValue)->IsName();
        // Entries of a kind a portfolio cannot read go; the schema's fields and the sort
        // order are copied entry by entry, so that no field without a name stays.
        TPDFValidationEntry const* const pEntry = EntryOf(g_collection, szKey);
        if (pEntry && !FitsEntry(*pEntry, pValue))
            return false;
        if (Is(szKey, "Schema") || Is(szKey, "Sort")) {
            CObjectPtr const pCopy = Is(szKey, "Schema") ? CopyCollectionSchema(*this, pValue)
                                                         : CopyBySchema(*this, pValue, g_collection_sort);
            // A sort order without the fields to sort by says nothing.
            if (Present(pCopy) && (Is(szKey, "Schema") || Present(pCopy->GetEntry("S"))))
                copy.pOutput->AddEntry(szKey, pCopy);
            return false;
        }
        return true;
    }
    if (kind == g_aThumbnail) {
        for (char const* szKept : {"Type", "Subtype", "Width", "Height", "ColorSpace", "BitsPerComponent", "Decode",
                                   "Length", "Filter", "DecodeParms"})
            if (Is(szKey, szKept))
                return true;
        return false;
    }
    return true;
}

CObjectPtr CConverter::OnPostNameTree(SDictionaryCopy& copy, CObjectPtr const& pResult)
{
    if (!Present(pResult))
        return pResult;
    if (copy.kind == g_aThumbnail) {
        CObjectPtr const pSubtype = Resolved(copy.pInput->GetEntry("Subtype"));
        if (!pSubtype->NameIs("Image"))
            pResult->AddEntry("Subtype", CObjectPtr(new CNameObject("Image")));
        CObjectPtr const pSpace = Resolved(pResult->GetEntry("ColorSpace"));
        if (pSpace->IsArray() && pSpace->GetSize() >= 2) {
            if (char const* const szName = DeviceNameOfICC(pSpace)) {
                pResult->AddEntry("ColorSpace", CObjectPtr(new CNameObject(szName)));
            } else if (pSpace->GetAt(0)->NameIs("Indexed")) {
                if (char const* const szBase = DeviceNameOfICC(pSpace->GetAt(1)))
                    pSpace->SetAt(1, CObjectPtr(new CNameObject(szBase)));
            }
        }
        return pResult;
    }

    // Intermediate and leaf nodes: Limits from the output's own keys or kids.
    bool const bNumbers = copy.kind == g_aNumberTree;
    CObjectPtr pFirst;
    CObjectPtr pLast;
    CObjectPtr const pPairs = Resolved(pResult->GetEntry(bNumbers ? "Nums" : "Names"));
    CObjectPtr const pKids = Resolved(pResult->GetEntry("Kids"));
    if (pPairs->IsArray() && pPairs->GetSize() > 1) {
        pFirst = pPairs->GetAt(0);
        pLast = pPairs->GetAt(pPairs->GetSize() - 2);
    } else if (pKids->IsArray() && pKids->GetSize() > 0) {
        pFirst = Resolved(pKids->GetAt(0))->GetEntry("Limits")->GetAt(0);
        pLast = Resolved(pKids->GetAt(pKids->GetSize() - 1))->GetEntry("Limits")->GetAt(1);
    }
    pFirst = Resolved(pFirst);
    pLast = Resolved(pLast);
    bool const bKeys = bNumbers ? pFirst->IsInteger() && pLast->IsInteger() : pFirst->IsString() && pLast->IsString();
    if (!bKeys)
        return pResult;
    CObjectPtr pLimits = pResult->GetEntry("Limits");
    if (!pLimits->IsArray() || pLimits->IsReference()) {
        pLimits = CObjectPtr(new CArrayObject());
        pResult->AddEntry("Limits", pLimits);
    }
    if (pLimits->GetSize() != 2)
        pLimits->SetSize(2);
    pLimits->SetAt(0, pFirst);
    pLimits->SetAt(1, pLast);
    return pResult;
}

} // namespace PDF
