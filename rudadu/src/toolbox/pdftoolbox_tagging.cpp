// Tagging of generated content and the parent tree built from the tagged pages.
#include <rudadu/toolbox/pdftoolbox_tagging.h>

#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/content/pdfcontentgen.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>

#include <cstring>

namespace PDF {
namespace TBX {

// --- CMCIDTagger -----------------------------------------------------------------------

CMCIDTagger::~CMCIDTagger() = default;

// Ends the sequence this tagger has open, if there is one, so that consecutive tags follow each
// other instead of nesting.
void CMCIDTagger::Close(PDF::CContentGenerator* pGenerator)
{
    if (m_bOpen && pGenerator)
        pGenerator->EndMarkedContent();
    // Set for the sequence the tagging methods begin right after this call; the next Close or
    // StopTagging ends it.
    m_bOpen = true;
}

// Takes the next MCID and uses it twice: as a kid of the structure element and as the property of
// the marked content. With m_nNextMCID at 4, pKids gains 4, the content is marked with MCID 4 and
// the next call uses 5.
void CMCIDTagger::TagAs(PDF::CContentGenerator* pGenerator, PDF::CArrayObject* pKids, char const* szTag,
                        char const* szLanguage)
{
    int32_t const n = m_nNextMCID;
    // MCIDs are non-negative integers: a tagger that used them all up keeps giving the
    // last one rather than wrapping around to negative numbers.
    if (m_nNextMCID < INT32_MAX)
        ++m_nNextMCID;
    if (RUV::IsObjectAddress(pKids))
        pKids->Add(CObjectPtr(new CIntegerObject(int(n))));
    // The number is already taken and listed in pKids here, so a null generator still uses up an
    // MCID.
    Close(pGenerator);
    if (!pGenerator)
        return;
    CObjectPtr const pProperties(new CDictionaryObject());
    pProperties->AddEntry("MCID", CObjectPtr(new CIntegerObject(int(n))));
    if (szLanguage && *szLanguage)
        pProperties->AddEntry("Lang", CObjectPtr(new CStringObject(reinterpret_cast<unsigned char const*>(szLanguage),
                                                                   int(std::strlen(szLanguage)))));
    pGenerator->BeginMarkedContent(szTag, pProperties);
}

// Artifacts take no MCID and enter no kids array, so the numbering of the tagged content runs on
// across them.
void CMCIDTagger::TagAsArtifact(PDF::CContentGenerator* pGenerator, char const* szType)
{
    Close(pGenerator);
    if (!pGenerator)
        return;
    if (!szType || !*szType) {
        pGenerator->BeginMarkedContent("Artifact", CObjectPtr());
        return;
    }
    CObjectPtr const pProperties(new CDictionaryObject());
    pProperties->AddEntry("Type", CObjectPtr(new CNameObject(szType)));
    pGenerator->BeginMarkedContent("Artifact", pProperties);
}

// Clearing the flag makes a second call harmless: it writes no unmatched end operator.
void CMCIDTagger::StopTagging(PDF::CContentGenerator* pGenerator)
{
    if (m_bOpen && pGenerator)
        pGenerator->EndMarkedContent();
    m_bOpen = false;
}

void CMCIDTagger::RestartTagging(PDF::CContentGenerator* pGenerator) { Close(pGenerator); }

// --- CParentTreeTracker ----------------------------------------------------------------

CParentTreeTracker::~CParentTreeTracker() = default;

// Elements are appended in call order and repeats are kept. A parent tree finds a page's element
// by using the MCID as array index, so calls for a page must come in the order of its MCIDs, one
// for each.
void CParentTreeTracker::TrackStructureElement(PDF::CObjectPtr pPage, PDF::CObjectPtr pElement)
{
    if (!pPage || !pElement)
        return;
    SEntry& entry = m_pages[pPage.get()];
    if (!entry.m_pElements) {
        // The map's key is a bare address; the entry also holds the page object itself.
        entry.m_pPage = pPage;
        entry.m_pElements = CObjectPtr(new CArrayObject());
    }
    entry.m_pElements->Add(pElement);
}

PDF::CObjectPtr CParentTreeTracker::GetTrackedElements(PDF::CObject const* pPage) const
{
    auto const it = m_pages.find(pPage);
    return it == m_pages.end() ? CObjectPtr() : it->second.m_pElements;
}

// Walks the document's pages rather than the map, so keys rise in page order whatever order the
// pages were tracked in. Tracked objects that are not pages of this document are left out.
PDF::COutParentTree CParentTreeTracker::CreateParentTreeFromTrackedElements(PDFDOC::CDocument* pDocument) const
{
    PDF::CDocument* const pPdf = pDocument;
    PDF::COutParentTree tree(pPdf, 7);
    if (!pPdf || m_pages.empty())
        return tree;
    int const nPages = pPdf->GetPageCount();
    for (int i = 1; i <= nPages; ++i) {
        PDF::CPage const page = pPdf->GetPage(i);
        CObjectPtr const& pPage = page;
        if (!pPage)
            continue;
        auto const it = m_pages.find(pPage.get());
        if (it == m_pages.end())
            continue;
        // Read before Add, as it is the key the page's array is about to get.
        int const nKey = tree.GetParentTreeNextKey();
        if (tree.Add(it->second.m_pElements.get()) < 0)
            break; // the keys are used up: the remaining pages get none
        // Written only once the array is in the tree, so no page names a key that was refused.
        pPage->AddEntry("StructParents", CObjectPtr(new CIntegerObject(nKey)));
    }
    return tree;
}

// --- COutputDocument -------------------------------------------------------------------

bool COutputDocument::SetParentTree(PDF::COutParentTree& tree)
{
    CObjectPtr const& pCatalog = GetCatalog();
    if (!pCatalog)
        return false;
    CObjectPtr const pRoot = pCatalog->GetEntry("StructTreeRoot");
    if (!pRoot || !pRoot->IsDictionary())
        return false;
    // The old entries go first: if Finalize returns nothing, no earlier tree stays behind.
    pRoot->DeleteEntry("ParentTree");
    pRoot->DeleteEntry("ParentTreeNextKey");
    pRoot->AddEntry("ParentTreeNextKey", CObjectPtr(new CIntegerObject(tree.GetParentTreeNextKey())));
    CObjectPtr const pTree = tree.Finalize();
    if (pTree)
        pRoot->AddEntry("ParentTree", pTree);
    return true;
}

} // namespace TBX
} // namespace PDF
