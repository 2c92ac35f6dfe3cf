// Outline merging: at the end of each copied page range, the input's outline items that
// lead into the range join the output's outline below the copies of their input parents,
// in their input order; missing ancestors become plain parent entries, and an item whose
// pages are copied again is added once more with a numbered title.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/document/pdfaction.h>
#include <rudadu/document/pdfdestination.h>
#include <rudadu/document/pdfoutline.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <string>

namespace PDF {

namespace {

constexpr int c_nMaxSiblingSteps = 1 << 20;

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

bool NameIs(CObjectPtr const& p, char const* szName)
{
    return IsSet(p) && p->IsName() && p->NameIs(szName);
}

// The child of the output node whose object is the output object numbered so, or null.
COutlineItem* FindChildByNumber(COutline* pParent, int nNumber)
{
    if (!pParent || nNumber <= 0)
        return nullptr;
    auto const& children = pParent->GetChildren();
    for (int i = 0; i < children.size(); ++i) {
        COutlineItem* const pChild = children[i];
        if (pChild && RUV::IsObjectAddress(pChild->GetObject()) && pChild->GetObject()->GetObjNumber() == nNumber)
            return pChild;
    }
    return nullptr;
}

// The numbered title of a further copy: after "T" comes "T (1)", after "T (n)" comes
// "T (n + 1)".
CTextString DuplicateTitle(RUV::CBasicString<unsigned short> const& title,
                           RUV::CBasicString<unsigned short> const& twin)
{
    std::u16string const t(reinterpret_cast<char16_t const*>(title.data()), title.size());
    std::u16string const e(reinterpret_cast<char16_t const*>(twin.data()), twin.size());
    long long n = 0;
    if (e.size() > t.size()) {
        std::u16string const tail = e.substr(t.size());
        // " (" digits ")"
        if (tail.size() >= 4 && tail[0] == u' ' && tail[1] == u'(' && tail.back() == u')') {
            long long v = 0;
            bool bDigits = true;
            for (size_t i = 2; i + 1 < tail.size() && bDigits; ++i) {
                bDigits = tail[i] >= u'0' && tail[i] <= u'9';
                v = v * 10 + (tail[i] - u'0');
                if (v > 1000000000)
                    bDigits = false;
            }
            if (bDigits)
                n = v;
        }
    }
    std::u16string text = t + u" (";
    for (char c : std::to_string(n + 1))
        text.push_back(char16_t(c));
    text.push_back(u')');
    std::vector<unsigned short> units(text.begin(), text.end());
    units.push_back(0);
    return CTextString(units.data());
}

} // namespace

namespace {

// The page the item leads to, in the input (an integer standing for a page number).
CObjectPtr OutlineTargetPage(CObjectPtr const& pItem, CSplMrgInputDocument* pInput)
{
    CObjectPtr const pAction = pItem->GetEntry("A");
    CObjectPtr pDest = IsSet(pAction) ? pAction->GetEntry("D") : CObjectPtr();
    if (!IsSet(pDest))
        pDest = pItem->GetEntry("Dest");
    if (!IsSet(pDest))
        return CObjectPtr();
    CDestination const resolved = pInput->PDF::CDocument::GetDestination(pDest);
    if (!IsSet(resolved))
        return CObjectPtr();
    CObjectPtr pPage = resolved->GetAt(0);
    if (IsSet(pPage) && pPage->IsInteger()) {
        long long const n = pPage->Tell();
        CBTree* const pTree = pInput->GetPageTree();
        pPage = CObjectPtr();
        if (pTree && n >= 0 && n < pInput->GetPageCount())
            pPage = pTree->GetPage(static_cast<int>(n + 1));
    }
    return pPage;
}

} // namespace

bool CSplMrgCopier::OnCopyOutlines(COutline* pRoot, int nFirst, int nLast)
{
    if (!pRoot || !m_pOutputFile || !m_pInputFile || m_pOutputFile->GetInputFileNo(m_pInputFile) < 0)
        return true;
    CObjectPtr const pOutlines = m_pSplMrgInput->GetCatalog()->GetEntry("Outlines");
    if (!IsSet(pOutlines) || !pOutlines->IsDictionary())
        return true;

    struct SRange {
        CSplMrgCopier& copier;
        bool bOwn;
        ~SRange()
        {
            if (bOwn)
                copier.ClearRangePages();
        }
    } const range{*this, !m_bRangePages};
    if (range.bOwn)
        SetRangePages(nFirst, nLast);
    auto inRange = [&](CObjectPtr const& pPage) { return IsRangePage(pPage); };

    std::vector<CObjectPtr> inputStack(c_nInitialOutlineDepth);
    std::vector<COutlineItem*> outputStack(c_nInitialOutlineDepth, nullptr);
    // Every item visited, locked for the walk: the lock is the mark the loop tests read.
    std::vector<CObjectPtr> visited;
    auto visit = [&](CObjectPtr const& p) {
        if (p->Lock())
            visited.push_back(p);
    };
    auto finish = [&] {
        for (CObjectPtr const& p : visited) {
            p->Unlock();
            p->Unload();
        }
        visited.clear();
    };
    try {
        visit(pOutlines);
        inputStack[0] = pOutlines;
        int nDepth = 0;
        CObjectPtr pItem = pOutlines->GetEntry("First");
        while (IsSet(pItem)) {
            visit(pItem);
            // Nothing made for this item yet.
            outputStack[nDepth] = nullptr;
            if (inRange(OutlineTargetPage(pItem, m_pSplMrgInput))) {
                OnCopyOutlineItem(inputStack, outputStack, nDepth, pItem, pRoot);
            } else if (NameIs(pItem->GetEntry("A")->GetEntry("S"), "URI")) {
                // A link out of the document goes with the first range of its input that
                // reaches its parent (or at the top level with the first range at all).
                bool const bCopied = pItem->IsReference() &&
                                     IsSet(m_pOutputFile->GetOutputObject(m_pInputFile, pItem->GetObjNumber()));
                if (!bCopied &&
                    (nDepth == 0 || outputStack[nDepth - 1] ||
                     inRange(OutlineTargetPage(inputStack[nDepth], m_pSplMrgInput))))
                    OnCopyOutlineItem(inputStack, outputStack, nDepth, pItem, pRoot);
            }

            // Down.
            bool bUp = false;
            CObjectPtr const pChild = pItem->GetEntry("First");
            if (IsSet(pChild)) {
                bool bDeeper = true;
                int const nSize = static_cast<int>(inputStack.size());
                if (nDepth >= nSize - 1) {
                    if (nSize < c_nMaxOutlineDepth) {
                        inputStack.resize(2 * nSize);
                        outputStack.resize(2 * nSize, nullptr);
                    } else {
                        RUV_LOG_ERROR("Maximum outline item nesting depth {:d} exceeded.", nSize);
                        bDeeper = false;
                    }
                }
                if (bDeeper) {
                    if (pChild->IsLocked()) {
                        RUV_LOG_ERROR("Loop in outlines detected for object {:d}", pChild->GetObjNumber());
                        bUp = true;
                    } else {
                        ++nDepth;
                        inputStack[nDepth] = pItem;
                        pItem = pChild;
                        continue;
                    }
                }
            }
            // Along.
            if (!bUp) {
                CObjectPtr const pNext = pItem->GetEntry("Next");
                if (IsSet(pNext)) {
                    if (!pNext->IsLocked()) {
                        pItem = pNext;
                        continue;
                    }
                    RUV_LOG_ERROR("Loop detected in outlines for object {:d}", pNext->GetObjNumber());
                }
            }
            // Up, to the next sibling of the nearest ancestor that has one.
            pItem = CObjectPtr();
            while (nDepth > 0) {
                CObjectPtr const pNext = inputStack[nDepth]->GetEntry("Next");
                inputStack[nDepth] = CObjectPtr();
                outputStack[nDepth] = nullptr;
                --nDepth;
                outputStack[nDepth] = nullptr;
                if (!IsSet(pNext))
                    continue;
                // An ancestor's sibling chain that runs back into the walk ends there.
                if (pNext->IsLocked()) {
                    RUV_LOG_ERROR("Loop detected in outlines for object {:d}", pNext->GetObjNumber());
                    continue;
                }
                pItem = pNext;
                break;
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return true;
}

bool CSplMrgCopier::OnCopyOutlineItem(std::vector<CObjectPtr>& inputStack, std::vector<COutlineItem*>& outputStack,
                                      int nDepth, CObjectPtr const& pItem, COutline* pRoot)
{
    CSplMrgOutputDocument* const pOutput = m_pSplMrgOutput;
    auto outputOf = [&](CObjectPtr const& pInput) -> int {
        if (!IsSet(pInput) || !pInput->IsReference())
            return 0;
        CObjectPtr const pOut = m_pOutputFile->GetOutputObject(m_pInputFile, pInput->GetObjNumber());
        return IsSet(pOut) ? pOut->GetObjNumber() : 0;
    };
    // An output outline node: a dictionary object of its own, kept in memory until the
    // outline is written (the copier does not write it), while what it leads to is
    // written as it is copied, so that nothing still reads from an input closed before
    // the output. An input item that is a stream gives its dictionary only.
    auto copyNode = [&](CObjectPtr const& pInput, CContext const* pContext) -> CObjectPtr {
        if (!pInput->IsReference()) {
            CObjectPtr const pCopy = Traverse(pInput, pContext, true);
            if (!IsSet(pCopy) || pCopy->IsReference())
                return pCopy;
            CObjectPtr const pObject = m_pOutputFile->CreateObject(0, 0, 1);
            if (IsSet(pObject))
                pObject->SetValueObject(pCopy);
            return pObject;
        }
        bool bCreated = false;
        CObjectPtr const pNode = m_pOutputFile->CreateOutputObject(m_pInputFile, pInput->GetObjNumber(), bCreated, 1);
        if (!IsSet(pNode) || !bCreated)
            return pNode;
        CObjectLockGuard const lock(pNode, false);
        m_pOwner = pInput;
        CObjectPtr pValue;
        try {
            pValue = Traverse(pInput->GetValueObject(), pContext, true);
        } catch (...) {
            m_pOwner = nullptr;
            throw;
        }
        m_pOwner = nullptr;
        if (!IsSet(pValue) || !pValue->IsDictionary())
            pValue = CObjectPtr(new CDictionaryObject());
        if (pValue.get() != pNode.get())
            pNode->SetValueObject(pValue);
        return pNode;
    };
    // A new node for the input node X below the output parent: after the copy of the
    // nearest earlier sibling of X that has one under the same parent; else last at the
    // top level, first further down.
    auto place = [&](COutline* pParent, COutlineItem* pNode, CObjectPtr const& pInputParent,
                     CObjectPtr const& pX) {
        COutlineItem* pAfter = nullptr;
        CObjectPtr pSibling = IsSet(pInputParent) ? pInputParent->GetEntry("First") : CObjectPtr();
        // The walk reached X along this chain; the bound only guards against a chain
        // that changed meanwhile.
        int nSteps = 0;
        while (IsSet(pSibling) && pSibling.get() != pX.get() && nSteps++ < c_nMaxSiblingSteps) {
            int const nOut = outputOf(pSibling);
            if (nOut > 0)
                if (auto* const pCopy = dynamic_cast<COutlineItem*>(pOutput->GetSemanticObject(nOut));
                    pCopy && pCopy->GetParent() == pParent)
                    pAfter = pCopy;
            pSibling = pSibling->GetEntry("Next");
        }
        if (pAfter)
            pParent->InsertChild(pParent->FindChildIndex(pAfter) + 1, pNode);
        else if (pParent == pRoot)
            pParent->AddChild(pNode);
        else
            pParent->InsertChild(0, pNode);
    };

    // The ancestors, from the top.
    COutline* pParent = pRoot;
    for (int k = 0; k + 1 <= nDepth; ++k) {
        if (outputStack[k]) {
            pParent = outputStack[k];
            continue;
        }
        CObjectPtr const& pAncestor = inputStack[k + 1];
        int const nCopy = outputOf(pAncestor);
        COutlineItem* pNode = FindChildByNumber(pParent, nCopy);
        if (!pNode) {
            // A copy below another node (an outline copied at another level) stays
            // there: the parent entry is an object of its own.
            if (nCopy > 0)
                m_pOutputFile->RemoveAssociation(m_pInputFile, pAncestor->GetObjNumber());
            CObjectPtr const pCopy = copyNode(pAncestor, g_aParentOutlineItem);
            if (!IsSet(pCopy))
                return true;
            RUV::CObjectPtr<COutlineItem> const pNew(new COutlineItem(pCopy.get(), pOutput));
            CObjectPtr const pCount = pAncestor->GetEntry("Count");
            pNew->SetOpen(!(IsSet(pCount) && pCount->IsNumber() && pCount->GetRealValue() < 0));
            place(pParent, pNew.get(), inputStack[k], pAncestor);
            pNode = pNew.get();
        }
        outputStack[k] = pNode;
        pParent = pNode;
    }

    // The item itself.
    COutlineItem* const pNode = FindChildByNumber(pParent, outputOf(pItem));
    if (pNode) {
        CObjectPtr const pHolder(pNode->GetObject());
        if (IsSet(pHolder) && pHolder->GetIndex("Dest") < 0 && pHolder->GetIndex("A") < 0) {
            // A parent entry made by an earlier range: it gets its target now.
            CObjectPtr const pAction = pItem->GetEntry("A");
            if (IsSet(pAction)) {
                if (pAction->IsDictionary() && NameIs(pAction->GetEntry("S"), "GoTo")) {
                    pOutput->GetDestinationManager().CopyItem(pItem, pHolder, "A", this);
                } else {
                    CObjectPtr const pCopy = Traverse(pAction, g_aAction, true);
                    if (IsSet(pCopy))
                        pHolder->AddEntry("A", pCopy);
                }
                CObjectPtr const pCopied = pHolder->GetEntry("A");
                if (IsSet(pCopied))
                    pNode->SetAction(CAction(pCopied));
            } else if (IsSet(pItem->GetEntry("Dest"))) {
                pOutput->GetDestinationManager().CopyItem(pItem, pHolder, "Dest", this);
                CObjectPtr const pCopied = pHolder->GetEntry("Dest");
                if (IsSet(pCopied))
                    pNode->SetDestination(pCopied);
            }
            if (m_nOptions & ePdfCopyLogicalStructure) {
                CObjectPtr const pElement = CopiedStructElem(pItem->GetEntry("SE"));
                if (IsSet(pElement))
                    pHolder->AddEntry("SE", pElement);
            }
            outputStack[nDepth] = pNode;
            return true;
        }
    }

    // A new output item; the input item's earlier copy (if any) is kept.
    if (pItem->IsReference())
        m_pOutputFile->RemoveAssociation(m_pInputFile, pItem->GetObjNumber());
    CObjectPtr const pCopy = copyNode(pItem, g_aSingleOutlineItem);
    if (!IsSet(pCopy))
        return true;
    RUV::CObjectPtr<COutlineItem> const pNew(new COutlineItem(pCopy.get(), pOutput));
    CObjectPtr const pCount = pItem->GetEntry("Count");
    pNew->SetOpen(IsSet(pCount) && pCount->IsNumber() && pCount->GetRealValue() > 0);
    if (pNode) {
        pNew->SetTitle(DuplicateTitle(pNew->GetTitle(), pNode->GetTitle()));
        pParent->InsertChild(pParent->FindChildIndex(pNode) + 1, pNew.get());
    } else {
        place(pParent, pNew.get(), inputStack[nDepth], pItem);
    }
    outputStack[nDepth] = pNew.get();
    return true;
}

} // namespace PDF
