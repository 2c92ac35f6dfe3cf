// Outline items: the links and counts of the doubly linked outline tree are written
// anew. The children of an item are walked along their Next chain in a loop (one level
// of recursion per outline level, none per sibling), each finished sibling is written
// out at once, and loops and items under two parents are cut with a log line.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfacopy/pdfdoccopier_internal.h"

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <string>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_msgOutlineCorrupt = 0x06430305u;

// The input items met while one item's children are walked: locked when met, unlocked
// and unloaded when the item is done, however it ends.
class CVisitedItems {
public:
    CVisitedItems() = default;
    ~CVisitedItems()
    {
        for (CObjectPtr const& pItem : m_items) {
            pItem->Unlock();
            pItem->Unload();
        }
    }
    CVisitedItems(CVisitedItems const&) = delete;
    CVisitedItems& operator=(CVisitedItems const&) = delete;

    void Add(CObjectPtr const& pItem)
    {
        if (pItem->Lock())
            m_items.push_back(pItem);
    }

private:
    std::vector<CObjectPtr> m_items;
};

// A copy can join the chain when it is a dictionary that no other item took as its
// child. A copy still being filled (locked) is an item on the path above: linking it
// would close a loop in the output.
enum TChildState : int { eChildOk, eChildLoop, eChildTaken };

TChildState StateOf(CObjectPtr const& pCopy)
{
    if (!Present(pCopy) || !pCopy->IsDictionary() || pCopy->IsLocked())
        return eChildLoop;
    if (Present(pCopy->GetEntry("Parent")))
        return eChildTaken;
    return eChildOk;
}

long long PositiveCount(CObjectPtr const& pItem)
{
    CObjectPtr const pCount = pItem->GetEntry("Count");
    if (!pCount->IsInteger())
        return 0;
    long long const n = pCount->GetIntegerValue();
    return n > 0 ? n : 0;
}

} // namespace

bool CConverter::CopyOutlineItem(CObjectPtr const& pSource, CObjectPtr const& pOutput)
{
    if (!Present(pSource) || !Present(pOutput))
        return false;
    if (pOutput->GetObjStmCategory() == 9)
        pOutput->SetObjStmCategory(1);
    RUV::CValueGuard<TKind> const restoreNode(m_pCurrentNode, m_pCurrentNode);
    CVisitedItems visited;
    auto const copyItem = [this](CObjectPtr const& pItem) {
        RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aOutline);
        return OnTraverse(pItem);
    };

    CObject* const p = pSource.operator->();
    for (CEntryWalk walk(p); walk.Next();) {
        std::string const& key = walk.Key();
        CObjectPtr const& pValue = walk.Value();
        if (key == "Prev" || key == "Next" || key == "Last" || key == "Parent" || key == "Count")
            continue;

        if (key == "First") {
            RUV::CValueGuard<bool> const store(m_bStore, false);
            if (!pValue->IsReference() || pValue->IsLocked()) {
                RUV_LOG_ERROR("Loop detected in tree for obj {:d}", pValue->GetObjNumber());
                continue;
            }
            visited.Add(pValue);
            CObjectPtr pCurrent = copyItem(pValue);
            TChildState const state = StateOf(pCurrent);
            if (state == eChildLoop) {
                RUV_LOG_ERROR("Loop detected in outline tree for obj {:d}", pValue->GetObjNumber());
                continue;
            }
            if (state == eChildTaken) {
                RUV_LOG_ERROR("Invalid hierarchy detected in outline tree for obj {:d}", pValue->GetObjNumber());
                continue;
            }
            pOutput->AddEntry("First", pCurrent);
            long long nCount = 0;
            CObjectPtr pInputChild = pValue;
            for (;;) {
                nCount += PositiveCount(pCurrent) + 1;
                pCurrent->AddEntry("Parent", pOutput);
                CObjectPtr const pNextInput = pInputChild->GetEntry("Next");
                if (!Present(pNextInput))
                    break;
                if (!pNextInput->IsReference() || pNextInput->IsLocked()) {
                    RUV_LOG_ERROR("Loop detected in outline tree for obj {:d}", pNextInput->GetObjNumber());
                    break;
                }
                visited.Add(pNextInput);
                CObjectPtr const pNextCopy = copyItem(pNextInput);
                TChildState const next = StateOf(pNextCopy);
                if (next == eChildLoop) {
                    RUV_LOG_ERROR("Loop detected in outline tree for obj {:d}", pNextInput->GetObjNumber());
                    break;
                }
                if (next == eChildTaken) {
                    RUV_LOG_ERROR("Invalid hierarchy detected in outline tree for obj {:d}",
                                  pNextInput->GetObjNumber());
                    break;
                }
                pCurrent->AddEntry("Next", pNextCopy);
                pNextCopy->AddEntry("Prev", pCurrent);
                pCurrent->Store(true);
                pCurrent = pNextCopy;
                pInputChild = pNextInput;
            }
            pOutput->AddEntry("Last", pCurrent);
            CObjectPtr const pInputCount = pSource->GetEntry("Count");
            bool const bClosed = pInputCount->IsNumber() && pInputCount->GetRealValue() < 0;
            pOutput->AddEntry("Count", CObjectPtr(new CIntegerObject(bClosed ? -nCount : nCount)));
            continue;
        }

        if (key == "A" || (key == "Dest" && pValue->IsDictionary())) {
            CObjectPtr pCopy;
            {
                RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aAction);
                pCopy = OnTraverse(pValue);
            }
            if (!Present(pCopy))
                continue;
            if (pCopy->IsArray() || pCopy->IsString())
                pOutput->AddEntry("Dest", pCopy);
            else
                pOutput->AddEntry("A", pCopy);
            continue;
        }
        if (key == "Dest") {
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aDestination);
            CObjectPtr const pCopy = OnTraverse(pValue);
            if (Present(pCopy))
                pOutput->AddEntry("Dest", pCopy);
            continue;
        }
        if (key == "SE") {
            if (!pValue->IsReference() || (GetObjFlags(pValue->GetObjNumber()) & 0x20000) == 0)
                continue;
            CObjectPtr const pElement = m_pOutputFile->GetOutputObject(pValue->GetFile(), pValue->GetObjNumber());
            if (Present(pElement))
                pOutput->AddEntry("SE", pElement);
            continue;
        }
        // The outline root's Type is optional and can only be Outlines (items have none):
        // a damaged one is left out rather than refusing the whole conversion.
        if (key == "Type" && !pValue->NameIs("Outlines")) {
            OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_msgOutlineCorrupt, "error",
                              "The outline's Type entry was no /Outlines and was removed.");
            continue;
        }
        TKind const child = key == "Title" ? g_aOutlineTitle : nullptr;
        RUV::CValueGuard<TKind> const node(m_pCurrentNode, child);
        CObjectPtr const pCopy = OnTraverse(pValue);
        if (Present(pCopy))
            pOutput->AddEntry(key.c_str(), pCopy);
    }
    return true;
}

} // namespace PDF
