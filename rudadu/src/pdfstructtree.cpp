// The document's entry points into logical structure: the structure tree root, the
// structure parent of a content item by its key, and the catalog's "Marked" flag.
#include <rudadu/pdfdoc.h>

#include <set>

namespace PDF {

namespace {

// Number trees deeper than this are not followed further.
constexpr int c_nMaxTreeDepth = 64;

// The value of the number-tree entry whose key range holds the key, with that entry's
// own key; empty when none does. Every indirect node is visited once, so trees that
// share or loop back to nodes end.
CObjectPtr LookupNumber(CObjectPtr const& pNode, int nKey, int& nFound, std::set<int>& visited, int nDepth)
{
    if (!pNode->IsDictionary() || nDepth > c_nMaxTreeDepth)
        return CObjectPtr();
    if (pNode->IsReference() && !visited.insert(pNode->GetObjNumber()).second)
        return CObjectPtr();
    CObjectPtr const pLimits = pNode->GetEntry("Limits");
    if (pLimits->IsArray() && pLimits->GetSize() == 2 &&
        (nKey < pLimits->GetAt(0)->GetIntegerValue() || nKey > pLimits->GetAt(1)->GetIntegerValue()))
        return CObjectPtr();
    CObjectPtr const pNums = pNode->GetEntry("Nums");
    if (pNums->IsArray()) {
        int const nSize = pNums->GetSize();
        for (int i = 0; i < nSize; i += 2) {
            int const nLow = pNums->GetAt(i)->GetIntegerValue();
            int const nHigh = i + 2 < nSize ? pNums->GetAt(i + 2)->GetIntegerValue() : 2147483647;
            if (nLow <= nKey && nKey < nHigh) {
                nFound = nLow;
                return pNums->GetAt(i + 1);
            }
        }
        return CObjectPtr();
    }
    CObjectPtr const pKids = pNode->GetEntry("Kids");
    for (int i = 0; i < pKids->GetSize(); ++i) {
        CObjectPtr pValue = LookupNumber(pKids->GetAt(i), nKey, nFound, visited, nDepth + 1);
        if (RUV::IsObjectAddress(pValue.get()))
            return pValue;
    }
    return CObjectPtr();
}

} // namespace

CObjectPtr CDocument::GetStructTreeRoot() const
{
    return m_catalog->GetEntry("StructTreeRoot");
}

CObjectPtr CDocument::CreateStructTreeRoot()
{
    CObjectPtr const pCatalog = m_pFile ? m_pFile->GetRootObject() : CObjectPtr();
    if (!pCatalog->IsDictionary())
        return CObjectPtr();
    CObjectPtr const pExisting = pCatalog->GetEntry("StructTreeRoot");
    if (RUV::IsObjectAddress(pExisting.get()))
        return pExisting;

    TObjStmCategory const category = m_aObjStmCategory[eKindStructure];
    CObjectPtr const pRoot = m_pFile->CreateObject(0, 0, category);
    CObjectPtr const pParentTree = m_pFile->CreateObject(0, 0, category);
    if (!RUV::IsObjectAddress(pRoot.get()) || !RUV::IsObjectAddress(pParentTree.get()))
        return CObjectPtr();
    // Kept loaded until the document is ended.
    pRoot->Lock();
    pParentTree->AddEntry("Nums", CObjectPtr(new CArrayObject()));
    pRoot->AddEntry("Type", CObjectPtr(new CNameObject("StructTreeRoot")));
    pRoot->AddEntry("K", CObjectPtr(new CArrayObject()));
    pRoot->AddEntry("ParentTree", pParentTree);
    pRoot->AddEntry("ParentTreeNextKey", CObjectPtr(new CIntegerObject(0)));
    pCatalog->AddEntry("StructTreeRoot", pRoot);
    return pRoot;
}

CObjectPtr CDocument::GetStructParent(int nKey) const
{
    // The number-tree lookup of the name-tree layer, bounded against shared and cyclic
    // nodes.
    CObjectPtr const pParentTree = m_catalog->GetEntry("StructTreeRoot")->GetEntry("ParentTree");
    std::set<int> visited;
    int nFound = 0;
    CObjectPtr pValue = LookupNumber(pParentTree, nKey, nFound, visited, 0);
    if (!RUV::IsObjectAddress(pValue.get()) || nFound != nKey)
        return CObjectPtr();
    return pValue;
}

void CDocument::SetMarked(bool bMarked)
{
    CObjectPtr const pCatalog = m_pFile ? m_pFile->GetRootObject() : CObjectPtr();
    if (!pCatalog->IsDictionary())
        return;
    CObjectPtr pMarkInfo = pCatalog->GetEntry("MarkInfo");
    if (!pMarkInfo->IsDictionary()) {
        if (!bMarked)
            return;
        pMarkInfo = new CDictionaryObject();
        pCatalog->AddEntry("MarkInfo", pMarkInfo);
    }
    if (bMarked) {
        if (pMarkInfo->GetEntry("Marked")->IsBoolean() && pMarkInfo->GetEntry("Marked")->GetBooleanValue())
            return;
        pMarkInfo->AddEntry("Marked", CObjectPtr(new CBooleanObject(true)));
    } else {
        if (pMarkInfo->GetIndex("Marked") < 0)
            return;
        pMarkInfo->DeleteEntry("Marked");
    }
    // A direct MarkInfo is written with the catalog.
    if (!pMarkInfo->IsReference())
        pCatalog->SetDirty(true);
}

bool CDocument::IsMarked() const
{
    CObjectPtr const pCatalog = m_pFile ? m_pFile->GetRootObject() : CObjectPtr();
    CObjectPtr const pMarked = pCatalog->GetEntry("MarkInfo")->GetEntry("Marked");
    return pMarked->IsBoolean() && pMarked->GetBooleanValue();
}

} // namespace PDF
