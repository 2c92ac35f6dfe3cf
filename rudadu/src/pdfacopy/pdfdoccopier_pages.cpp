// Page conversion: each input page becomes one output page with its inherited boxes and
// rotation, a resource dictionary holding what the rewritten content uses, one Flate
// content stream, its own entries through the object rules, its beads, the associated
// files attached to it and, for PDF/A-2 and -3, the transparency group the target
// needs. The input page is unloaded as soon as its output page is appended, so a long
// document does not pile up in memory.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfacopy/pdfdoccopier_internal.h"

#include <rudadu/copy/pdftransparency.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace PDF {

namespace {

// "The page has a missing or invalid "MediaBox" key."
constexpr TPDFErrorCode c_errMissingMediaBox = 0x80410407u;
// "The document contains no pages."
constexpr TPDFErrorCode c_errNoPages = 0x80410408u;
// "Repaired corrupt document. %error%"
constexpr TPDFErrorCode c_msgCorrupt = 0x06430305u;

unsigned short const c_szRemovedActions[] = {'R', 'e', 'm', 'o', 'v', 'e', 'd', ' ', 'a', 'd', 'd', 'i', 't', 'i',
                                             'o', 'n', 'a', 'l', ' ', 'a', 'c', 't', 'i', 'o', 'n', 's', '.', 0};

// Appends the elements of the copied array to the array under "AF" of the owner, or
// sets the copy when the owner has none.
void MergeAF(CObjectPtr const& pOwner, CObjectPtr const& pCopy)
{
    if (!Present(pCopy))
        return;
    CObjectPtr const pExisting = pOwner->GetEntry("AF");
    CObjectPtr const pAdded = Resolved(pCopy);
    if (pExisting->IsArray() && pAdded->IsArray()) {
        int const nCount = pAdded->GetSize();
        for (int i = 0; i < nCount; ++i)
            pExisting->Add(pAdded->GetAt(i));
        return;
    }
    pOwner->AddEntry("AF", pCopy);
}

} // namespace

CObjectPtr CConverter::CopyEntry(TKind kind, char const* szKey, CObjectPtr const& pValue)
{
    RUV::CValueGuard<TKind> const node(m_pCurrentNode, FindChildKind(kind, szKey));
    return OnTraverse(pValue);
}

void CConverter::SetCopiedEntry(CObjectPtr const& pOutput, char const* szKey, CObjectPtr const& pCopy)
{
    if (!Present(pCopy) || !szKey)
        return;
    RUV::CBasicString<char> repaired;
    if (m_compliance.GetPDFAPart() >= 2 && Name2UTF8(repaired, szKey))
        pOutput->AddEntry(repaired.data(), pCopy);
    else
        pOutput->AddEntry(szKey, pCopy);
}

CObjectPtr CConverter::OnXObject(CObjectPtr const& pObject)
{
    RUV::CValueGuard<TKind> const kind(m_pCurrentNode, g_aXObject);
    return OnIndirectObject(pObject);
}

CObjectPtr CConverter::OnAnnot(CObjectPtr const& pObject)
{
    return OnIndirectObject(pObject);
}

bool CConverter::CopyPages(int nFirst, int nLast)
{
    if (!PrepareCopyPages(nFirst, nLast))
        return false;
    CDocument* const pInputDocument = GetInputDocument();
    CFile* const pInputFile = GetInputFile();
    CFile* const pOutputFile = GetOutputFile();
    int const nCount = pInputDocument->GetPageCount();
    if (nLast < 1 || nLast > nCount)
        nLast = nCount;
    // The reader settles the page count from the root's Count and repairs the tree when
    // a lookup meets counts that lie; numbers past what the repaired tree holds give no
    // page. Stopping there lost the whole document for one wrong number.
    int nMissing = 0;
    int nRepeated = 0;
    int nCopied = 0;
    std::unordered_set<int> copied;
    for (int n = nFirst; n <= nLast; ++n) {
        CPage const page = pInputDocument->GetPage(n);
        CObjectPtr const& pPage = page;
        if (!Present(pPage) || !pPage->IsDictionary()) {
            ++nMissing;
            continue;
        }
        int const nObjNumber = pPage->GetObjNumber();
        if (nObjNumber > 0 && !copied.insert(nObjNumber).second) {
            // A page the tree lists twice: appending its one output page again would put
            // one object into the output tree twice (wrong Count and Parent). It gets an
            // output page of its own, and so do its annotations other than widgets (an
            // annotation belongs to one page; a widget belongs to its field as well and
            // stays shared); references to the page and its annotations keep leading to
            // their first copies.
            std::vector<std::pair<int, CObjectPtr>> firsts;
            firsts.emplace_back(nObjNumber, pOutputFile->GetOutputObject(pInputFile, nObjNumber));
            CObjectPtr const pAnnots = Resolved(pPage->GetEntry("Annots"));
            int const nAnnots = pAnnots->IsArray() ? pAnnots->GetSize() : 0;
            for (int i = 0; i < nAnnots; ++i) {
                CObjectPtr const pAnnot = pAnnots->GetAt(i);
                int const nAnnot = Present(pAnnot) ? pAnnot->GetObjNumber() : 0;
                if (nAnnot <= 0 || !pAnnot->IsDictionary() || pAnnot->GetEntry("Subtype")->NameIs("Widget"))
                    continue;
                firsts.emplace_back(nAnnot, pOutputFile->GetOutputObject(pInputFile, nAnnot));
            }
            for (auto const& first : firsts)
                pOutputFile->RemoveAssociation(pInputFile, first.first);
            bool bAdded = false;
            {
                // No structure element has the new page as its page: the repeat is
                // written untagged, else two pages would claim one parent-tree entry.
                RUV::CValueGuard<bool> const untagged(m_bRemoveStructure, true);
                bAdded = OnCopyPage(n);
            }
            for (auto const& [nInput, pFirst] : firsts)
                if (Present(pFirst))
                    pOutputFile->SetAssociation(pInputFile, nInput, pFirst->GetObjNumber());
            if (!bAdded)
                return false;
            ++nRepeated;
            ++nCopied;
            continue;
        }
        if (!OnCopyPage(n))
            return false;
        ++nCopied;
    }
    RUV::CValueGuard<std::int32_t> const page(m_iCurrentPage, 0);
    if (nMissing > 0) {
        std::string const text = "The page tree claimed " + std::to_string(nCount) + " pages and holds " +
                                 std::to_string(nCount - nMissing) + "; the pages it holds were copied.";
        RUV_LOG_ERROR("{}", text);
        OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_msgCorrupt, "error",
                          text.c_str());
    }
    if (nRepeated > 0) {
        std::string const text = "The page tree listed " + std::to_string(nRepeated) +
                                 (nRepeated == 1 ? " page" : " pages") +
                                 " more than once; each listing became a page of its own.";
        RUV_LOG_ERROR("{}", text);
        OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_msgCorrupt, "error",
                          text.c_str());
    }
    // A tree whose every page is gone would give an output without pages, which no
    // reader takes: the run ends as for an input without pages.
    if (nCopied == 0)
        throw new RUV::CError(c_errNoPages);
    return true;
}

bool CConverter::OnCopyPage(int nPage)
{
    if (!Bind())
        return false;
    CDocument* const pInputDocument = GetInputDocument();
    CDocument* const pOutputDocument = GetOutputDocument();
    CPage const input = pInputDocument->GetPage(nPage);
    CObjectPtr const& pInput = input;
    if (!Present(pInput) || !pInput->IsDictionary())
        return false;
    // Kept loaded for the page, unloaded once its output page is built.
    CObjectLockGuard const inputLock(pInput, true);

    CPage output = pOutputDocument->CreatePage(input);
    CObjectPtr const& pOutput = output;
    if (!Present(pOutput))
        return false;
    m_iCurrentPage = nPage;
    CPageContextDescription const pageContext(m_pContext, nPage);
    CAFRefObjGuard const afOwner(this, pOutput);
    RUV::CValueGuard<TKind> const restoreNode(m_pCurrentNode, m_pCurrentNode);
    int const nPart = m_compliance.GetPDFAPart();

    // Boxes and rotation, inherited through the page tree.
    m_pCurrentNode = g_aPageBoundary;
    CObjectPtr const pCropBox = input.GetAttribute("CropBox");
    if (Present(pCropBox)) {
        CObjectPtr const pCopy = OnTraverse(pCropBox);
        if (Present(pCopy))
            pOutput->AddEntry("CropBox", pCopy);
    }
    CObjectPtr const pMediaBoxIn = input.GetAttribute("MediaBox");
    CObjectPtr pMediaBox = Present(pMediaBoxIn) ? OnTraverse(pMediaBoxIn) : CObjectPtr();
    CRect mediaBox = CPage::GetDefaultMediaBox();
    if (Present(pMediaBox)) {
        mediaBox = Resolved(pMediaBox);
    } else {
        pMediaBox = static_cast<CObjectPtr>(mediaBox);
        RUV::IErrorContext::ReportError(GetErrorContext(), new RUV::CError(c_errMissingMediaBox));
    }
    pOutput->AddEntry("MediaBox", pMediaBox);
    CObjectPtr const pRotate = input.GetAttribute("Rotate");
    m_iPageRotation = 0;
    if (Present(pRotate)) {
        CObjectPtr const pValue = Resolved(pRotate);
        if (pValue->IsNumber())
            m_iPageRotation = static_cast<std::int32_t>(pValue->GetIntegerValue());
        CObjectPtr const pCopy = OnTraverse(pRotate);
        if (Present(pCopy))
            pOutput->AddEntry("Rotate", pCopy);
    }

    // Content: one new stream written by the rewriter, with new resources holding what
    // it uses.
    m_pCurrentNode = g_aPage;
    CopyPageContent(pInput, pOutput, mediaBox, m_iPageRotation);

    // The page's own entries, in their order.
    CObjectPtr pBeads;
    CObject* const p = pInput.operator->();
    for (CEntryWalk walk(p); walk.Next();) {
        std::string const& key = walk.Key();
        CObjectPtr const& pValue = walk.Value();
        char const* const szEntry = key.c_str();
        if (key == "Contents" || key == "CropBox" || key == "MediaBox" || key == "Parent" || key == "Resources" ||
            key == "Rotate" || key == "Type" || key == "PresSteps")
            continue;
        // An entry of another type than its key has (a Metadata dictionary, a Tabs
        // string) cannot be put right: it goes.
        if (char const* const szHeld = WrongKind(g_page, szEntry, pValue)) {
            std::string const event = "The page entry " + key + " was " + szHeld + " and was removed.";
            OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_msgCorrupt, "error",
                              event.c_str());
            continue;
        }
        if (key == "B") {
            pBeads = pValue;
            continue;
        }
        if (key == "AA") {
            OnConversionEvent(CConversionEvents::eAction, CConversionEvents::eUnspecified, c_szRemovedActions);
            continue;
        }
        if (key == "Metadata") {
            CObjectPtr const pMetadata = OnMetadata(pValue);
            if (Present(pMetadata))
                pOutput->AddEntry("Metadata", pMetadata);
            continue;
        }
        if (key.compare(0, 12, "StructParent") == 0) {
            CObjectPtr const pNumber = Resolved(pValue);
            if (m_bRemoveStructure || !pNumber->IsInteger())
                continue;
            CObjectPtr const pParent =
                pInputDocument->GetStructParent(static_cast<int>(pNumber->GetIntegerValue()));
            if ((!pParent->IsArray() && !pParent->IsDictionary()) ||
                (GetObjFlags(pInput->GetObjNumber()) & 0x10000) != 0)
                continue;
            SetCopiedEntry(pOutput, szEntry, CopyEntry(g_aPage, szEntry, pValue));
            continue;
        }
        if (key == "Thumb") {
            if (pValue->IsReference() && (GetObjFlags(pValue->GetObjNumber()) & 0x100) != 0)
                continue;
            SetCopiedEntry(pOutput, szEntry, CopyEntry(g_aPage, szEntry, pValue));
            continue;
        }
        if (key == "Annots") {
            CObjectPtr const pAnnots = Resolved(pValue);
            if (!pAnnots->IsArray())
                continue;
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aAnnot);
            CObjectPtr const pCopy = OnTraverse(pAnnots);
            if (Present(pCopy) && pCopy->IsArray() && pCopy->GetSize() > 0)
                pOutput->AddEntry("Annots", pCopy);
            continue;
        }
        if (key == "Group") {
            CObjectPtr const pS = Resolved(pValue)->GetEntry("S");
            TKind group = g_aGroupAttrs;
            if (!Present(pS) || pS->IsName()) {
                if (nPart == 1)
                    continue;
                group = g_aTransparencyGroup;
            }
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, group);
            SetCopiedEntry(pOutput, szEntry, OnTraverse(pValue));
            continue;
        }
        if (key == "AF") {
            if (nPart == 3) {
                RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aAF);
                MergeAF(pOutput, OnTraverse(pValue));
            } else {
                ConvertAFtoEF(pValue);
            }
            continue;
        }
        SetCopiedEntry(pOutput, szEntry, CopyEntry(g_aPage, szEntry, pValue));
    }

    // Article beads.
    if (Present(pBeads)) {
        CObjectPtr const pArray(new CArrayObject());
        CObjectPtr const pSource = Resolved(pBeads);
        if (pSource->IsArray()) {
            int const nCount = pSource->GetSize();
            for (int j = 0; j < nCount; ++j) {
                CObjectPtr const pBead = OnBead(pSource->GetAt(j));
                if (Present(pBead))
                    pArray->Add(pBead);
            }
        }
        pOutput->AddEntry("B", pArray);
    }

    // The embedded files the caller associated with this page, in list order.
    while (m_iNextEmbeddedFile >= 0 && m_iNextEmbeddedFile < m_aEmbeddedFiles.size()) {
        auto* const pFile = RUV::ObjectCast<CEmbeddedFile*>(m_aEmbeddedFiles[m_iNextEmbeddedFile]);
        if (!RUV::IsObjectAddress(pFile) || pFile->GetAssociate() != nPage)
            break;
        CObjectPtr pAF = pOutput->GetEntry("AF");
        if (!pAF->IsArray()) {
            pAF = CObjectPtr(new CArrayObject());
            pOutput->AddEntry("AF", pAF);
        }
        CObject* const pSpec = pFile->Store(pOutputDocument);
        if (RUV::IsObjectAddress(pSpec))
            pAF->Add(CObjectPtr(pSpec));
        ++m_iNextEmbeddedFile;
    }

    // The transparency group, once the output has an output-intent type. Without an
    // output intent a page that uses transparency must still name its blending space, so
    // it gets the group and its CS all the same; other pages are left as they are.
    bool const bTransparency = nPart >= 2 && CPDFATransparencyTest::OnPage(pOutput);
    if (nPart >= 2 && (m_iOutputIntentType != -1 || bTransparency)) {
        CObjectPtr pGroup = pOutput->GetEntry("Group");
        auto substitute = [this]() -> CObjectPtr {
            if (!m_aDeviceSubstitutes[1])
                CreateSubstituteForDevCS(1);
            CObject* const pSpace = RUV::ObjectCast<CObject*>(m_aDeviceSubstitutes[1]);
            return RUV::IsObjectAddress(pSpace) ? CObjectPtr(pSpace) : CObjectPtr();
        };
        if (bTransparency) {
            if (!Present(pGroup) || !pGroup->GetEntry("S")->NameIs("Transparency")) {
                pGroup = CObjectPtr(new CDictionaryObject());
                pGroup->AddEntry("S", CObjectPtr(new CNameObject("Transparency")));
                pOutput->AddEntry("Group", pGroup);
            }
            if (!Present(pGroup->GetEntry("CS"))) {
                CObjectPtr const pSpace = substitute();
                if (Present(pSpace))
                    pGroup->AddEntry("CS", pSpace);
            }
        } else if (Present(pGroup)) {
            if (!pGroup->GetEntry("S")->NameIs("Transparency")) {
                pOutput->DeleteEntry("Group");
            } else if (!Present(pGroup->GetEntry("CS"))) {
                if (pGroup->GetEntry("K")->GetBooleanValue()) {
                    CObjectPtr const pSpace = substitute();
                    if (Present(pSpace))
                        pGroup->AddEntry("CS", pSpace);
                } else {
                    pOutput->DeleteEntry("Group");
                }
            }
        }
    }

    // Appending writes the page (the lock of PrepareCopyPages ends here).
    bool const bAdded = pOutputDocument->AddPage(output);
    pOutput->Unload();
    return bAdded;
}

} // namespace PDF
