// The document's entry points into logical structure: the structure tree root, the
// structure parent of a content item by its key, and the catalog's "Marked" flag.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfnametree.h>

namespace PDF {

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
    // A number lookup answers the entry whose range holds the key; a structure parent
    // is stored under exactly its key.
    CNumberTree const tree(m_catalog->GetEntry("StructTreeRoot")->GetEntry("ParentTree"));
    int nFound = 0;
    CObjectPtr pValue = tree.Lookup(nKey, nFound);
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
