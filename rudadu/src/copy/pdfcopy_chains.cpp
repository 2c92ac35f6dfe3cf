// Copiers of the long linked structures: outline trees, bead rings and the structure
// tree. Chains are walked in loops, so the stack follows the depth of a tree, never the
// length of a chain, and finished items are written as soon as their forward link is set.
#include <rudadu/copy/pdfcopy.h>

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace PDF {

namespace {

CObjectPtr Integer(int n)
{
    return CObjectPtr(new CIntegerObject(n));
}

bool IsLockedReference(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get()) && p->IsReference() && p->IsLocked();
}

// Restores a flag or mode when the scope ends.
template <class T> class CRestore {
public:
    CRestore(T& value, T temporary) : m_value(value), m_saved(value) { m_value = temporary; }
    ~CRestore() { m_value = m_saved; }
    CRestore(CRestore const&) = delete;
    CRestore& operator=(CRestore const&) = delete;

private:
    T& m_value;
    T m_saved;
};

// The entries of a dictionary taken out first: copying may change the dictionary the
// key texts lie in (a source object unloaded while it is walked).
std::vector<std::pair<std::string, CObjectPtr>> Entries(CObjectPtr const& pDictionary)
{
    std::vector<std::pair<std::string, CObjectPtr>> entries;
    CObject* const p = pDictionary.operator->();
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
        char const* const szKey = p->GetKey(i);
        if (szKey)
            entries.emplace_back(szKey, p->GetValue(i));
    }
    return entries;
}

} // namespace

// Tree copier

namespace {

// The Count an item's copy gets, read from the source: every child 1, an open child adds
// its own visible descendants; negative for a closed item, 0 without children. Walked
// with a stack of its own and loop-guarded, as the copy is.
int VisibleCount(CObjectPtr const& pItem)
{
    using TIdentity = std::pair<CFile const*, int>;
    std::set<TIdentity> met;
    std::vector<CObjectPtr> stack;
    std::vector<CObjectPtr> loaded;
    auto const push = [&](CObjectPtr const& pParent) {
        CObjectPtr pChild = pParent->GetEntry("First");
        while (RUV::IsObjectAddress(pChild.get()) && pChild->IsDictionary()) {
            if (pChild->IsReference()) {
                if (!met.emplace(pChild->GetFile(), pChild->GetObjNumber()).second)
                    break;
                loaded.push_back(pChild);
            }
            stack.push_back(pChild);
            pChild = pChild->GetEntry("Next");
        }
    };
    push(pItem);
    long long nCount = 0;
    while (!stack.empty()) {
        CObjectPtr const pChild = std::move(stack.back());
        stack.pop_back();
        ++nCount;
        CObjectPtr const pOwn = pChild->GetEntry("Count");
        if (RUV::IsObjectAddress(pOwn.get()) && pOwn->IsInteger() && pOwn->GetIntegerValue() > 0)
            push(pChild);
    }
    for (CObjectPtr const& p : loaded)
        p->Unload();
    if (nCount > 0x7fffffffLL)
        nCount = 0x7fffffffLL;
    CObjectPtr const pOwn = pItem->GetEntry("Count");
    bool const bClosed = RUV::IsObjectAddress(pOwn.get()) && pOwn->IsInteger() && pOwn->GetIntegerValue() < 0;
    return static_cast<int>(bClosed ? -nCount : nCount);
}

} // namespace

CTreeCopier::CTreeCopier(CFile* pInput, CFile* pOutput, TObjStmCategory category)
    : CObjectCopier(pInput, pOutput, category)
{
}

CTreeCopier::~CTreeCopier() = default;

CObjectPtr CTreeCopier::OnDictionaryElement(char const*, CObjectPtr const& pValue)
{
    return OnTraverse(pValue);
}

CObjectPtr CTreeCopier::OnIndirectObject(CObjectPtr const& pObject)
{
    if (!m_bItem)
        return CObjectCopier::OnIndirectObject(pObject);
    if (!m_pOutputFile)
        return CObjectPtr();
    bool bCreated = false;
    // The category as given: 9 is not replaced by the source's own.
    CObjectPtr const pOutput =
        m_pOutputFile->CreateOutputObject(pObject->GetFile(), pObject->GetObjNumber(), bCreated, m_category);
    if (!RUV::IsObjectAddress(pOutput.get()))
        return CObjectPtr();
    if (!bCreated || pOutput->IsLocked())
        return pOutput;
    if (ShouldDefer()) {
        // Filled through this frame once the walk is back at its start; locked so that
        // its neighbours do not write it empty, and its links set meanwhile are kept.
        // Its count is needed now, by the chain above it.
        pOutput->Lock();
        int const nCount = VisibleCount(pObject);
        if (nCount != 0)
            pOutput->AddEntry("Count", Integer(nCount));
        m_deferredItems.insert(pOutput.get());
        Defer(pObject, pOutput, false);
        return pOutput;
    }
    Fill(pObject, pOutput);
    return pOutput;
}

void CTreeCopier::OnDeferred(CObjectPtr const& pSource, CObjectPtr const& pOutput)
{
    pOutput->Unlock();
    if (m_deferredItems.erase(pOutput.get()) == 0) {
        CObjectCopier::OnDeferred(pSource, pOutput);
        return;
    }
    CRestore<bool> const item(m_bItem, true);
    Fill(pSource, pOutput);
}

void CTreeCopier::Fill(CObjectPtr const& pSource, CObjectPtr const& pOutput)
{
    pOutput->Lock();
    CObjectPtr const pValue = pSource->GetValueObject();
    if (RUV::IsObjectAddress(pValue.get()) && pValue->IsDictionary()) {
        CopyItem(pValue, pOutput);
    } else {
        CRestore<bool> const item(m_bItem, false);
        pOutput->SetValueObject(OnTraverse(pValue));
    }
    CObjectPtr const pStream = pSource->GetStreamObject();
    if (RUV::IsObjectAddress(pStream.get())) {
        CRestore<bool> const item(m_bItem, false);
        pOutput->SetStreamObject(OnTraverse(pStream));
    }
    pOutput->Unlock();
    if (m_bStore)
        pOutput->Store(true);
}

void CTreeCopier::CopyItem(CObjectPtr const& pSource, CObjectPtr const& pOutput)
{
    // A deferred item already holds the links its chain set.
    CObjectPtr pDictionary = pOutput->GetValueObject();
    if (!RUV::IsObjectAddress(pDictionary.get()) || !pDictionary->IsDictionary()) {
        pDictionary = CObjectPtr(new CDictionaryObject());
        pOutput->SetValueObject(pDictionary);
    }
    for (auto const& entry : Entries(pSource)) {
        std::string const& key = entry.first;
        if (key == "Prev" || key == "Next" || key == "Last" || key == "Parent" || key == "Count")
            continue;
        if (key == "First") {
            // Children in the place of the source's First.
            CopyChildren(pSource, pOutput, entry.second);
            continue;
        }
        CObjectPtr pCopy;
        {
            CRestore<bool> const item(m_bItem, false);
            pCopy = OnDictionaryElement(key.c_str(), entry.second);
        }
        if (RUV::IsObjectAddress(pCopy.get()))
            pOutput->AddEntry(key.c_str(), pCopy);
    }
}

void CTreeCopier::CopyChildren(CObjectPtr const& pItem, CObjectPtr const& pOutput, CObjectPtr const& pFirst)
{
    if (!RUV::IsObjectAddress(pFirst.get()) || pFirst->GetType() == CObject::eNull)
        return;
    CRestore<bool> const store(m_bStore, false);
    std::vector<CObjectPtr> locked;
    CObjectPtr pSource = pFirst;
    CObjectPtr pCopy;
    {
        CRestore<bool> const item(m_bItem, true);
        pCopy = OnTraverse(pSource);
    }
    pOutput->AddEntry("First", pCopy);
    long long nCount = 0;
    while (RUV::IsObjectAddress(pCopy.get())) {
        CObjectPtr const pChildCount = pCopy->GetEntry("Count");
        int const nChild = RUV::IsObjectAddress(pChildCount.get()) && pChildCount->IsInteger()
                               ? pChildCount->GetIntegerValue()
                               : 0;
        nCount += 1 + (nChild > 0 ? nChild : 0);
        if (pSource->IsReference()) {
            locked.push_back(pSource);
            pSource->Lock();
        }
        pCopy->AddEntry("Parent", pOutput);
        CObjectPtr const pNext = pSource->GetEntry("Next");
        if (!RUV::IsObjectAddress(pNext.get()) || pNext->GetType() == CObject::eNull)
            break;
        // Items of this chain and of every chain above it are locked: a Next back to any
        // of them is a loop.
        if (IsLockedReference(pNext)) {
            RUV_LOG_ERROR("Loop detected in tree for obj {:d}", pNext->GetObjNumber());
            break;
        }
        CObjectPtr pCopyNext;
        {
            CRestore<bool> const item(m_bItem, true);
            pCopyNext = OnTraverse(pNext);
        }
        if (!RUV::IsObjectAddress(pCopyNext.get()))
            break;
        pCopy->AddEntry("Next", pCopyNext);
        pCopyNext->AddEntry("Prev", pCopy);
        pCopyNext->Lock();
        pCopy->Store(true);
        pCopyNext->Unlock();
        pCopy = pCopyNext;
        pSource = pNext;
    }
    pOutput->AddEntry("Last", pCopy);
    CObjectPtr const pOwnCount = pItem->GetEntry("Count");
    if (RUV::IsObjectAddress(pOwnCount.get()) && pOwnCount->IsInteger() && pOwnCount->GetIntegerValue() < 0)
        nCount = -nCount;
    if (nCount > 0x7fffffffLL)
        nCount = 0x7fffffffLL;
    if (nCount < -0x7fffffffLL)
        nCount = -0x7fffffffLL;
    pOutput->AddEntry("Count", Integer(static_cast<int>(nCount)));
    if (RUV::IsObjectAddress(pCopy.get()))
        pCopy->Store(true);
    // The source items of a long chain do not stay in memory.
    for (CObjectPtr const& p : locked) {
        p->Unlock();
        p->Unload();
    }
}

// List copier

CListCopier::CListCopier(CFile* pInput, CFile* pOutput, TObjStmCategory category)
    : CObjectCopier(pInput, pOutput, category)
{
}

CListCopier::~CListCopier() = default;

CObjectPtr CListCopier::OnIndirectObject(CObjectPtr const& pObject)
{
    if (!m_pOutputFile)
        return CObjectPtr();
    bool bCreated = false;
    CObjectPtr const pOutput =
        m_pOutputFile->CreateOutputObject(pObject->GetFile(), pObject->GetObjNumber(), bCreated, m_category);
    if (!RUV::IsObjectAddress(pOutput.get()))
        return CObjectPtr();
    if (!bCreated || pOutput->IsLocked())
        return pOutput;
    if (ShouldDefer() && m_nMode == eModeObject) {
        pOutput->Lock();
        Defer(pObject, pOutput, false);
        return pOutput;
    }
    Fill(pObject, pOutput);
    return pOutput;
}

void CListCopier::OnDeferred(CObjectPtr const& pSource, CObjectPtr const& pOutput)
{
    pOutput->Unlock();
    CRestore<int> const mode(m_nMode, eModeObject);
    Fill(pSource, pOutput);
}

void CListCopier::Fill(CObjectPtr const& pSource, CObjectPtr const& pOutput)
{
    pOutput->Lock();
    CObjectPtr const pValue = pSource->GetValueObject();
    if (RUV::IsObjectAddress(pValue.get()) && pValue->IsDictionary())
        pOutput->SetValueObject(CopyDictionary(pValue));
    else
        pOutput->SetValueObject(OnTraverse(pValue));
    CObjectPtr const pStream = pSource->GetStreamObject();
    if (RUV::IsObjectAddress(pStream.get()))
        pOutput->SetStreamObject(OnTraverse(pStream));
    pOutput->Unlock();
    if (m_bStore)
        pOutput->Store(true);
}

CObjectPtr CListCopier::CopyDictionary(CObjectPtr const& pSource)
{
    CObjectPtr const pCopy(new CDictionaryObject());
    int const nMode = m_nMode;
    for (auto const& entry : Entries(pSource)) {
        std::string const& key = entry.first;
        CObjectPtr const& pValue = entry.second;
        int nChild = eModeObject;
        if (nMode == eModeBead) {
            if (key == "V" || key == "N")
                continue;
            if (key == "P") {
                // The page is the one copied before, never a copy of its own.
                if (RUV::IsObjectAddress(pValue.get()) && pValue->IsReference()) {
                    CObjectPtr const pPage = m_pOutputFile->GetOutputObject(pValue->GetFile(), pValue->GetObjNumber());
                    if (RUV::IsObjectAddress(pPage.get()))
                        pCopy->AddEntry("P", pPage);
                }
                continue;
            }
            if (key == "T")
                nChild = eModeThread;
        } else if (nMode == eModeThread) {
            if (key == "F")
                nChild = eModeBead;
        }
        CRestore<int> const mode(m_nMode, nChild);
        pCopy->AddEntry(key.c_str(), OnTraverse(pValue));
    }
    return pCopy;
}

CObjectPtr CListCopier::CopyBeads(CObjectPtr const& pFirstBead)
{
    CRestore<bool> const store(m_bStore, false);
    CRestore<int> const mode(m_nMode, eModeBead);
    CObjectPtr const pFirst = OnTraverse(pFirstBead);
    if (!RUV::IsObjectAddress(pFirst.get()) || !pFirst->IsDirty())
        return pFirst;
    pFirst->Lock();
    CObjectPtr pPrevious = pFirst;
    // The beads met in this walk: a ring whose N chain runs into a loop of later beads
    // ends at the first bead met again.
    using TIdentity = std::pair<CFile const*, int>;
    std::set<TIdentity> met;
    bool const bFirstIndirect = pFirstBead->IsReference();
    if (bFirstIndirect)
        met.emplace(pFirstBead->GetFile(), pFirstBead->GetObjNumber());
    CObjectPtr pSource = pFirstBead->GetEntry("N");
    while (RUV::IsObjectAddress(pSource.get()) && pSource->GetType() != CObject::eNull &&
           pSource.get() != pFirstBead.get()) {
        if (pSource->IsReference()) {
            if (!met.emplace(pSource->GetFile(), pSource->GetObjNumber()).second) {
                if (!bFirstIndirect || pSource->GetObjNumber() != pFirstBead->GetObjNumber() ||
                    pSource->GetFile() != pFirstBead->GetFile())
                    RUV_LOG_ERROR("Loop detected in bead ring for obj {:d}", pSource->GetObjNumber());
                break;
            }
        } else if (!pSource->IsDictionary()) {
            break;
        }
        CObjectPtr const pCopy = OnTraverse(pSource);
        if (!RUV::IsObjectAddress(pCopy.get()))
            break;
        pPrevious->AddEntry("N", pCopy);
        pCopy->AddEntry("V", pPrevious);
        pCopy->Lock();
        pPrevious->Store(true);
        pCopy->Unlock();
        pPrevious = pCopy;
        CObjectPtr const pNext = pSource->GetEntry("N");
        if (pSource->IsReference())
            pSource->Unload();
        pSource = pNext;
    }
    // The output ring is closed; a ring of one bead points to itself both ways.
    pFirst->AddEntry("V", pPrevious);
    pPrevious->AddEntry("N", pFirst);
    pFirst->Unlock();
    pFirst->Store(true);
    if (pPrevious.get() != pFirst.get())
        pPrevious->Store(true);
    return pFirst;
}

CObjectPtr CListCopier::CopyThread(CObjectPtr const& pThread)
{
    if (!RUV::IsObjectAddress(pThread.get()))
        return CObjectPtr();
    CObjectPtr const pFirst = pThread->GetEntry("F");
    if (RUV::IsObjectAddress(pFirst.get()) && pFirst->GetType() != CObject::eNull)
        CopyBeads(pFirst);
    CRestore<int> const mode(m_nMode, eModeThread);
    return OnTraverse(pThread);
}

// Structure-tree copier

CStructTreeCopier::CStructTreeCopier(CFile* pInput, CFile* pOutput) : CObjectCopier(pInput, pOutput, 7) {}

CStructTreeCopier::~CStructTreeCopier() = default;

CObjectPtr CStructTreeCopier::OnStructTreeRoot(CObjectPtr const& pRoot)
{
    CRestore<int> const mode(m_nMode, eModeRoot);
    return OnTraverse(pRoot);
}

CObjectPtr CStructTreeCopier::OnDictionaryObject(CObjectPtr const& pObject)
{
    if (TooDeep())
        return CObjectPtr();
    CObjectPtr const pCopy(new CDictionaryObject());
    bool const bElement = m_nMode == eModeElement || m_nMode == eModeRoot;
    // Children first, depth first down the tree.
    if (bElement && pObject->GetIndex("K") >= 0) {
        CObjectPtr const pKids = pObject->GetEntry("K");
        CRestore<int> const mode(m_nMode, eModeElement);
        pCopy->AddEntry("K", OnTraverse(pKids));
    }
    for (auto const& entry : Entries(pObject)) {
        if (bElement && entry.first == "K")
            continue;
        CRestore<int> const mode(m_nMode, eModeObject);
        pCopy->AddEntry(entry.first.c_str(), OnDictionaryElement(entry.first.c_str(), entry.second));
    }
    return pCopy;
}

CObjectPtr CStructTreeCopier::OnIndirectObject(CObjectPtr const& pObject)
{
    CObjectPtr const pCopy = CObjectCopier::OnIndirectObject(pObject);
    // The input structure tree does not stay in memory.
    pObject->Unload();
    return pCopy;
}

} // namespace PDF
