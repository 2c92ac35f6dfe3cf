// The document's embedded files: the list in portfolio order, lookup by name-tree key,
// adding files with their association, and the portfolio queries.
#include <rudadu/document/pdfdoc.h>

#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdffilespec.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/document/pdfvaluetypes.h>

#include "syntax/pdfvisitedset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace PDF {

namespace {

using TText = RUV::CBasicString<unsigned short>;

enum TSortKind { eSortText, eSortDate, eSortNumber };

struct SSortRecord {
    bool bHasString = false;
    TText string;
    RUV::CTime time;
    double dNumber = 0.0;
    TText fileName;
    CObjectPtr pFileSpec;
};

int CompareUnits(TText const& a, TText const& b)
{
    uint64_t const n = std::min(a.size(), b.size());
    for (uint64_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

CObjectPtr EmbeddedStreamParams(CObjectPtr const& pFileSpec)
{
    CObjectPtr const pEF = pFileSpec->GetEntry("EF");
    CObjectPtr pStream = pEF->GetEntry("UF");
    if (!RUV::IsObjectAddress(pStream.get()))
        pStream = pEF->GetEntry("F");
    return pStream->GetEntry("Params");
}

} // namespace

int CDocument::GetEmbeddedFilesCount()
{
    if (!RUV::IsObjectAddress(m_pEmbeddedFiles.get())) {
        m_pEmbeddedFiles = new CArrayObject();
        EnumerateEmbeddedFiles(m_catalog->GetEntry("Names")->GetEntry("EmbeddedFiles"));
        int const nPages = GetPageCount();
        for (int nPage = 1; nPage <= nPages; ++nPage) {
            CObjectPtr const pPage = m_pPageTree->GetPage(nPage);
            CObjectPtr const pAnnots = pPage->GetEntry("Annots");
            int const nAnnots = pAnnots->IsArray() ? pAnnots->GetSize() : 0;
            for (int i = 0; i < nAnnots; ++i) {
                CObjectPtr const pFS = pAnnots->GetAt(i)->GetEntry("FS");
                if (!RUV::IsObjectAddress(pFS.get()))
                    continue;
                // Read back by CEmbeddedFile::Load as the used-in-annotation flag.
                pFS->SetUserData(reinterpret_cast<void*>(1));
                if (pFS->IsDictionary() && pFS->GetEntry("EF")->IsDictionary())
                    m_pEmbeddedFiles->Add(pFS);
            }
            pPage->Unload();
        }
        SortEmbeddedFiles();
    }
    return m_pEmbeddedFiles->GetSize();
}

CObjectPtr CDocument::GetEmbeddedFileNo(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetEmbeddedFilesCount())
        return CObjectPtr();
    return m_pEmbeddedFiles->GetAt(nIndex);
}

void CDocument::EnumerateEmbeddedFiles(CObjectPtr const& pNode)
{
    CVisitedSet visited;
    EnumerateEmbeddedFiles(pNode, 0, &visited);
}

void CDocument::EnumerateEmbeddedFiles(CObjectPtr const& pNode, int nDepth, void* pVisited)
{
    // Kids that lead back to an ancestor or are shared are walked once, and no deeper
    // than a name tree may be.
    if (!pNode->IsDictionary() || nDepth > c_nMaxTreeDepth || !static_cast<CVisitedSet*>(pVisited)->Insert(pNode.get()))
        return;
    if (!RUV::IsObjectAddress(m_pEmbeddedFiles.get()))
        m_pEmbeddedFiles = new CArrayObject();
    CObjectPtr const pNames = pNode->GetEntry("Names");
    if (pNames->IsArray()) {
        int const nSize = pNames->GetSize();
        for (int i = 1; i < nSize; i += 2)
            m_pEmbeddedFiles->Add(pNames->GetAt(i));
        return;
    }
    CObjectPtr const pKids = pNode->GetEntry("Kids");
    int const nKids = pKids->IsArray() ? pKids->GetSize() : 0;
    for (int i = 0; i < nKids; ++i)
        EnumerateEmbeddedFiles(pKids->GetAt(i), nDepth + 1, pVisited);
}

void CDocument::SortEmbeddedFiles()
{
    if (!RUV::IsObjectAddress(m_pEmbeddedFiles.get()) || m_pEmbeddedFiles->GetSize() < 2)
        return;
    CObjectPtr const pCollection = m_catalog->GetEntry("Collection");
    CObjectPtr const pSort = pCollection->GetEntry("Sort");
    CName key("F");
    bool bAscending = true;
    if (pSort->IsDictionary()) {
        CObjectPtr pS = pSort->GetEntry("S");
        if (pS->IsArray())
            pS = pS->GetAt(0);
        if (char const* szKey = pS->GetName(); szKey && *szKey)
            key = szKey;
        if (pSort->GetIndex("A") >= 0) {
            CObjectPtr pA = pSort->GetEntry("A");
            if (pA->IsArray())
                pA = pA->GetAt(0);
            bAscending = pA->IsBoolean() && pA->GetBooleanValue();
        }
    }

    TSortKind eKind = eSortText;
    bool bCollectionItem = false;
    char const* szSubtype = pCollection->GetEntry("Schema")->GetEntry(key.c_str())->GetEntry("Subtype")->GetName();
    CName const subtype(szSubtype ? szSubtype : "");
    if (subtype == "S" || subtype == "D" || subtype == "N") {
        bCollectionItem = true;
        eKind = subtype == "S" ? eSortText : subtype == "D" ? eSortDate : eSortNumber;
    } else if (subtype == "F" || subtype == "Desc" || subtype == "ModDate" || subtype == "CreationDate" ||
               subtype == "Size") {
        key = subtype;
        eKind = subtype == "ModDate" || subtype == "CreationDate" ? eSortDate
                : subtype == "Size"                               ? eSortNumber
                                                                  : eSortText;
    } else {
        key = "F";
    }

    int const nCount = m_pEmbeddedFiles->GetSize();
    std::vector<SSortRecord> records(static_cast<size_t>(nCount));
    for (int i = 0; i < nCount; ++i) {
        SSortRecord& record = records[static_cast<size_t>(i)];
        record.pFileSpec = m_pEmbeddedFiles->GetAt(i);
        CObjectPtr pValue;
        if (bCollectionItem) {
            pValue = record.pFileSpec->GetEntry("CI")->GetEntry(key.c_str());
        } else if (key == "F") {
            pValue = record.pFileSpec->GetEntry("UF");
            if (!RUV::IsObjectAddress(pValue.get()))
                pValue = record.pFileSpec->GetEntry("F");
        } else if (key == "Desc") {
            pValue = record.pFileSpec->GetEntry("Desc");
        } else {
            pValue = EmbeddedStreamParams(record.pFileSpec)->GetEntry(key.c_str());
        }
        switch (eKind) {
        case eSortText:
            if (pValue->IsString()) {
                record.bHasString = true;
                GetTextOf(pValue->GetStringValue(), record.string);
            }
            break;
        case eSortDate:
            record.time = CDate(pValue).GetTime();
            break;
        case eSortNumber:
            record.dNumber = pValue->GetRealValue();
            break;
        }
        CFileSpec(record.pFileSpec).GetFileName(record.fileName, nullptr);
    }

    auto const less = [eKind](SSortRecord const& a, SSortRecord const& b) {
        int n = 0;
        switch (eKind) {
        case eSortText:
            if (a.bHasString && b.bHasString)
                n = CompareUnits(a.string, b.string);
            else if (a.bHasString != b.bHasString)
                n = a.bHasString ? 1 : -1;
            break;
        case eSortNumber:
            // NaN goes after every number, so that the order stays a strict one.
            if (std::isnan(a.dNumber) || std::isnan(b.dNumber))
                n = std::isnan(a.dNumber) == std::isnan(b.dNumber) ? 0 : std::isnan(a.dNumber) ? 1 : -1;
            else
                n = a.dNumber < b.dNumber ? -1 : a.dNumber > b.dNumber ? 1 : 0;
            break;
        case eSortDate:
            n = a.time < b.time ? -1 : b.time < a.time ? 1 : 0;
            break;
        }
        if (n == 0)
            n = CompareUnits(a.fileName, b.fileName);
        return n < 0;
    };
    std::stable_sort(records.begin(), records.end(), less);
    if (!bAscending)
        std::reverse(records.begin(), records.end());

    CObjectPtr const pSorted(new CArrayObject());
    CObject* pLast = nullptr;
    for (SSortRecord const& record : records) {
        if (record.pFileSpec.get() == pLast)
            continue;
        pLast = record.pFileSpec.get();
        pSorted->Add(record.pFileSpec);
    }
    m_pEmbeddedFiles = pSorted;
}

CObjectPtr CDocument::GetEmbeddedFile(CString const& key) const
{
    if (m_embeddedFilesTree.GetCount() > 0)
        return CObjectPtr(m_embeddedFilesTree[key]);
    CObjectPtr const pTree = m_catalog->GetEntry("Names")->GetEntry("EmbeddedFiles");
    if (!RUV::IsObjectAddress(pTree.get()))
        return CObjectPtr();
    return CNameTree(pTree).Lookup(key);
}

CObjectPtr CDocument::GetEmbeddedFile(CObjectPtr const& pKey) const
{
    if (!pKey->IsString())
        return CObjectPtr();
    return GetEmbeddedFile(pKey->GetStringValue());
}

bool CDocument::AddEmbeddedFile(CTextString& key, PDF::CObject* pFileSpec, bool bList)
{
    if (!m_embeddedFilesTree.AddEntry2(key, pFileSpec))
        return false;
    if (bList) {
        GetEmbeddedFilesCount();
        m_pEmbeddedFiles->Add(CObjectPtr(pFileSpec));
        SortEmbeddedFiles();
    }
    m_bModified = true;
    return true;
}

void CDocument::RemoveFromArray(CObjectPtr const& pArray, PDF::CObject* pObject)
{
    for (int i = pArray->GetSize() - 1; i >= 0; --i) {
        if (pArray->GetAt(i).get() == pObject) {
            pArray->Delete(i);
            return;
        }
    }
}

bool CDocument::AddEmbeddedFile(RUV::CObjectPtr<CEmbeddedFile> const& pFile, int nFolder)
{
    if (!pFile.IsValid() || !m_pFile)
        return false;
    if (!pFile->GetIdentifier().IsEmpty())
        return true;

    CCompliance const& compliance = GetCompliance();
    if (compliance.IsPDFA() && compliance.GetPDFAPart() >= 3) {
        if (pFile->GetAssociate() < 0)
            pFile->SetAssociate(0);
    } else if (compliance.GetVersion().GetMajor() < 2) {
        if (pFile->GetAssociate() != -1)
            pFile->SetAssociate(-1);
    }
    int const nAssociate = pFile->GetAssociate();
    CObjectPtr pTarget;
    if (nAssociate == 0) {
        pTarget = m_catalog;
    } else if (nAssociate > 0) {
        if (!m_pPageTree || nAssociate > m_pPageTree->GetPageCount())
            return false;
        pTarget = m_pPageTree->GetPage(nAssociate);
        if (!pTarget->IsDictionary())
            return false;
    }

    PDF::CObject* pSpec = pFile->Store(this);
    if (!RUV::IsObjectAddress(pSpec))
        return false;
    CObjectPtr const pHold(pSpec);

    CObjectPtr pAF;
    if (RUV::IsObjectAddress(pTarget.get())) {
        pAF = pTarget->GetEntry("AF");
        if (!pAF->IsArray()) {
            pAF = m_pFile->CreateObject(0, 0, m_aObjStmCategory[eKindEmbeddedFile]);
            if (!RUV::IsObjectAddress(pAF.get()))
                return false;
            pTarget->AddEntry("AF", pAF);
        }
        pAF->Add(pHold);
        pAF->Store(true);
        if (!pAF->IsReference())
            pTarget->SetDirty(true);
    }

    // The key is built without a fixed buffer: a folder number of any size fits.
    CTextString key;
    if (nFolder != 0) {
        char szFolder[32];
        std::snprintf(szFolder, sizeof szFolder, "<%d>", nFolder);
        key = szFolder;
    }
    key += pFile->GetFileName().data();
    bool const bAdded = m_embeddedFilesTree.AddEntry2(key, pSpec);
    if (!bAdded) {
        // A file that is not entered is not associated either.
        if (RUV::IsObjectAddress(pAF.get())) {
            RemoveFromArray(pAF, pSpec);
            if (!pAF->IsReference())
                pTarget->SetDirty(true);
        }
        return false;
    }
    if (pFile->GetIdentifier() != key)
        pFile->SetIdentifier(key);
    m_bModified = true;
    return true;
}

bool CDocument::IsCollection() const
{
    return m_catalog->GetIndex("Collection") >= 0;
}

bool CDocument::IsInitialDocument(CObjectPtr const& pFileSpec) const
{
    CObjectPtr const pCollection = m_catalog->GetEntry("Collection");
    if (!pCollection->IsDictionary())
        return !RUV::IsObjectAddress(pFileSpec.get());
    CObjectPtr const pInitial = GetEmbeddedFile(pCollection->GetEntry("D"));
    return RUV::IsObjectAddress(pInitial.get()) && pInitial.get() == pFileSpec.get();
}

} // namespace PDF
