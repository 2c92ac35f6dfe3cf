// Opening a document over arbitrary bytes and walking what hangs off its catalog by
// links: name trees (destinations, embedded files, loaded and written back), number
// trees (page labels, the structure parent tree), named destinations, the whole outline
// with its counts and destinations, the optional-content list with usage events and
// the memberships of every page's marked content, and the document-part hierarchy; the
// object hasher over the catalog. The first byte chooses edits (outline items added,
// deleted, closed, unloaded and stored) and an update flushed into memory. Whatever the
// links, everything ends.
#include <rudadu/document/pdfdestination.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfdpart.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/document/pdfnametree.h>
#include <rudadu/syntax/pdfobjecthasher.h>
#include <rudadu/document/pdfoptionalcontent.h>
#include <rudadu/document/pdfoutline.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Nodes a whole walk visits at most (a file may share nodes many times over).
constexpr int c_nBudget = 20000;
// Object numbers of the files the target writes back.
constexpr int c_nMaxFlushedObjects = 1 << 16;

void WalkOutline(PDF::CDocument& document, PDF::COutline* pNode, int& nBudget)
{
    std::vector<PDF::COutline*> stack{pNode};
    while (!stack.empty() && nBudget > 0) {
        PDF::COutline* p = stack.back();
        stack.pop_back();
        p->GetOpenCount();
        p->HasChildren();
        auto const& children = p->GetChildren();
        for (int i = 0; i < children.size() && --nBudget > 0; ++i) {
            PDF::COutlineItem* pItem = children[i];
            PDF::CDestination const d = pItem->GetDestination(&document);
            d.GetPage(&document);
            d.GetType();
            d.GetTop();
            pItem->GetTitle();
            pItem->GetTextColor();
            pItem->GetParent();
            stack.push_back(pItem);
        }
        if (children.size() > 0) {
            PDF::CTextString title(children[0]->GetTitle().data());
            p->FindChild(title);
            p->FindChildIndex(children[children.size() - 1]);
        }
    }
}

void EditOutline(PDF::CDocument& document, unsigned nSelector)
{
    PDF::COutline* pRoot = document.GetOutlines();
    auto const& children = pRoot->GetChildren();
    RUV::CObjectPtr<PDF::COutlineItem> const pNew(new PDF::COutlineItem());
    pNew->SetTitle(PDF::CString("added"));
    if (children.size() > 0) {
        // Held: the deletion below may take the first child out.
        RUV::CObjectPtr<PDF::COutlineItem> const pFirst(children[0]);
        pFirst->SetOpen(!pFirst->IsOpen());
        pFirst->AddChild(pNew.get());
        if ((nSelector & 4) != 0 && children.size() > 1)
            pRoot->DeleteChild(static_cast<int>(nSelector >> 5) % children.size());
        if ((nSelector & 8) != 0)
            pFirst->UnloadChildren();
    } else {
        pRoot->AddChild(pNew.get());
    }
    pRoot->Store(&document);
    if ((nSelector & 16) != 0)
        pRoot->UnloadChildren();
}

void WalkParts(PDF::CDPart const* pRoot, int& nBudget)
{
    std::vector<PDF::CDPart const*> stack{pRoot};
    while (!stack.empty() && nBudget > 0) {
        PDF::CDPart const* p = stack.back();
        stack.pop_back();
        p->GetStartPageNumber();
        p->GetEndPageNumber();
        auto const& children = p->GetChildren();
        for (int i = 0; i < children.size() && --nBudget > 0; ++i)
            stack.push_back(children[i]);
    }
}

void WalkOptionalContent(PDF::CDocument& document)
{
    for (int i = 0; i < document.GetOCGCount(); ++i) {
        PDF::COCG* p = document.GetOCG(i);
        p->GetName();
        p->GetLabel();
    }
    document.ApplyOcgUaEvent(PDF::CDocument::eOcgUaView);
    document.ApplyOcgUaEvent(PDF::CDocument::eOcgUaPrint);
    int const nPages = document.GetPageCount() < 20 ? document.GetPageCount() : 20;
    for (int n = 1; n <= nPages; ++n) {
        PDF::CObjectPtr const pProperties = document.GetPage(n)->GetEntry("Resources")->GetEntry("Properties");
        PDF::COptionalContentMembership enclosing;
        int nSeen = 0;
        for (int i = pProperties->GetBegin(); i != pProperties->GetEnd() && nSeen < 200;
             i = pProperties->GetNext(i), ++nSeen) {
            PDF::CObjectPtr const pMembership = pProperties->GetValue(i);
            document.DetermineOcVisibility(pMembership);
            enclosing = document.RetrieveOcmBlock(pMembership, &enclosing);
        }
    }
}

void WalkTrees(PDF::CDocument& document, bool bUpdate)
{
    PDF::CObjectPtr const pCatalog = document.GetCatalog();
    PDF::CObjectPtr const pNames = pCatalog->GetEntry("Names");
    PDF::CNameTree const dests(pNames->GetEntry("Dests"));
    for (char const* szKey : {"", "a", "chap1", "zzz"})
        dests.Lookup(PDF::CString(szKey));
    PDF::COutputNameTree loaded;
    loaded.Load(pNames->GetEntry("EmbeddedFiles").get());
    PDF::CTextString key("a");
    loaded.AddEntry2(key, nullptr);
    loaded.AddEntry2(key, PDF::CObjectPtr(new PDF::CIntegerObject(1)).get());
    if (bUpdate)
        loaded.Store(&document);

    PDF::CNumberTree const labels(pCatalog->GetEntry("PageLabels"));
    int const nPages = document.GetPageCount() < 200 ? document.GetPageCount() : 200;
    for (int i = 0; i < nPages; ++i) {
        int nFound = 0;
        labels.Lookup(i, nFound);
    }
    for (int k = -1; k < 20; ++k)
        document.GetStructParent(k);

    // Named destinations by the keys the file has.
    PDF::CObjectPtr const pDests = pCatalog->GetEntry("Dests");
    int nSeen = 0;
    for (int i = pDests->GetBegin(); i != pDests->GetEnd() && nSeen < 100; i = pDests->GetNext(i), ++nSeen)
        document.GetDestination(pDests->GetKey(i)).GetPage(&document);
    document.GetDestination("a");
    document.GetDestination("chap1");

    PDF::CObjectHasher hasher;
    hasher.Hash(pCatalog->GetValueObject());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    unsigned const nSelector = data[0];
    ++data;
    --size;
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                          : new RUV::CMemoryStream());
    bool bUpdate = (nSelector & 1) != 0;
    if (bUpdate && size) {
        // A repaired file whose object numbers run into the millions is saved whole, with a
        // table of that many lines: the writer's cost (its own targets have it), not the
        // trees'. Such a file is only read.
        PDF::CDocument probe(&handler);
        PDF::CByteStreamPtr const pProbe(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
        if (probe.Open(pProbe.get(), PDF::CTextString(), false) &&
            probe.GetFile()->GetXRefTable().GetCount() > c_nMaxFlushedObjects)
            bUpdate = false;
        probe.Close();
    }
    if (!document.Open(pInput.get(), PDF::CTextString(), bUpdate))
        return 0;
    WalkTrees(document, bUpdate);
    int nBudget = c_nBudget;
    WalkOutline(document, document.GetOutlines(), nBudget);
    WalkOptionalContent(document);
    if (PDF::CDPartRoot* pParts = document.GetDPartRoot()) {
        int nParts = c_nBudget;
        WalkParts(pParts, nParts);
    }
    if ((nSelector & 2) != 0) {
        EditOutline(document, nSelector);
        if (bUpdate) {
            document.SetModified();
            document.Flush();
        }
    }
    document.Close();
    return 0;
}
