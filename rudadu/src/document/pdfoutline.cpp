// Outlines: lazy loading of the "First"/"Next" chains, edits, open counts and storing
// with the sibling links rebuilt.
#include <rudadu/document/pdfoutline.h>

#include <rudadu/document/pdfdestination.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <climits>
#include <vector>

namespace PDF {

namespace {

// Ancestor walks (open counts marked, counts computed) go no further than this: parent
// links come from the file and may loop.
constexpr int c_nMaxAncestorSteps = 4 * COutline::c_nMaxDepth;
// Open counts of caller-built trees deeper than this take the stored count.
constexpr int c_nMaxCountDepth = 1024;

// INT_MIN has no positive counterpart and negating it would overflow, so it becomes INT_MAX; -5
// becomes 5.
int Magnitude(int n) noexcept
{
    return n == INT_MIN ? INT_MAX : (n < 0 ? -n : n);
}

bool Present(PDF::CObject* pObject, char const* szKey)
{
    return RUV::IsObjectAddress(pObject) && pObject->GetIndex(szKey) >= 0;
}

// Entries are only written when they change, so that storing an unchanged outline of an
// opened file makes no object dirty.
void SetEntry(PDF::CObject* pObject, char const* szKey, CObjectPtr const& pValue)
{
    // Compares identity, not content: an equal value held by a different object is written.
    if (pObject->GetEntry(szKey).get() != pValue.get())
        pObject->AddEntry(szKey, pValue);
}

void SetInteger(PDF::CObject* pObject, char const* szKey, int nValue)
{
    // Here the value is compared, but an entry that is not an integer is replaced whatever number
    // it holds.
    CObjectPtr const pOld = pObject->GetEntry(szKey);
    if (!pOld->IsInteger() || pOld->Tell() != nValue)
        pObject->AddEntry(szKey, CObjectPtr(new CIntegerObject(nValue)));
}

void RemoveEntry(PDF::CObject* pObject, char const* szKey)
{
    if (pObject->GetIndex(szKey) >= 0)
        pObject->DeleteEntry(szKey);
}

// Length in bytes with the terminator, as the title map expects its keys: with two-byte units "Ab"
// gives 6, and an empty title still has a key of 2 bytes. Adding, finding and deleting must all
// use this length, or a title is not found again.
unsigned long TitleKeyLength(RUV::CBasicString<unsigned short> const& title)
{
    return static_cast<unsigned long>((title.size() + 1) * sizeof(unsigned short));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Nodes

COutline::COutline(PDF::CObject* pObject, CDocument* pDocument)
{
    // Inside a constructor no derived Load is reached, so this reads only what all nodes share;
    // the constructor of COutlineItem calls its own Load.
    COutline::Load(pObject, pDocument);
}

// Nodes refer to each other and are known to the document by plain pointers, so each one that
// leads here is cleared: the document's mapping, the expansion records, the parent's dependents,
// the dependents' parent and the children's container.
COutline::~COutline()
{
    Unregister();
    ForgetExpansion();
    for (int i = m_mapExpanded.GetBegin(); i != m_mapExpanded.GetEnd(); i = m_mapExpanded.GetNext(i))
        static_cast<COutline*>(m_mapExpanded.GetValue(i))->m_pExpandedIn = nullptr;
    if (m_pParent)
        m_pParent->RemoveDependent(this);
    for (int i = m_mapDependents.GetBegin(); i != m_mapDependents.GetEnd(); i = m_mapDependents.GetNext(i))
        static_cast<COutline*>(m_mapDependents.GetValue(i))->m_pParent = nullptr;
    // A child may live on through other references, or may have moved to another node; only a
    // container pointer that still leads here is cleared.
    for (int i = 0; i < m_aChildren.size(); ++i)
        if (COutlineItem* pChild = m_aChildren[i]; pChild && pChild->m_pContainer == this)
            pChild->m_pContainer = nullptr;
}

void COutline::Unregister()
{
    if (m_pDocument && RUV::IsObjectAddress(m_pObject)) {
        int const nObjNumber = m_pObject->GetObjNumber();
        // Another node loaded from the same object may have taken over the mapping; its entry must
        // stay.
        if (nObjNumber > 0 && m_pDocument->GetSemanticObject(nObjNumber) == this)
            m_pDocument->RemoveObjectMapping(nObjNumber);
    }
}

// Follows the containers, which are set when nodes are put into the tree, and not the parents,
// which can come from the file. The top node keeps the record of expanded objects for the whole
// tree.
COutline* COutline::GetTop()
{
    COutline* p = this;
    for (int n = 0; p->m_pContainer && n < c_nMaxAncestorSteps; ++n)
        p = p->m_pContainer;
    return p;
}

// The record is keyed by the object's address, so this has to run before m_pObject changes; Load
// therefore calls it first. An entry that belongs to another node is left alone.
void COutline::ForgetExpansion()
{
    if (!m_pExpandedIn)
        return;
    PDF::CObject* pKey = m_pObject;
    if (m_pExpandedIn->m_mapExpanded.GetEntry(&pKey, sizeof pKey) == this)
        m_pExpandedIn->m_mapExpanded.Delete(&pKey, sizeof pKey);
    m_pExpandedIn = nullptr;
}

void COutline::AddDependent(COutline* pItem)
{
    // The key is the address of the dependent itself. The destructor goes through these entries to
    // clear m_pParent in each.
    m_mapDependents.AddEntry(&pItem, sizeof pItem, pItem);
}

void COutline::RemoveDependent(COutline* pItem)
{
    m_mapDependents.Delete(&pItem, sizeof pItem);
}

void COutline::Detach(bool bUnregister)
{
    // Down through the loaded children with an explicit stack: a caller-built tree may
    // be deep.
    std::vector<COutline*> stack{this};
    while (!stack.empty()) {
        COutline* p = stack.back();
        stack.pop_back();
        // Has to come before m_pDocument is cleared, because Unregister finds the mapping through
        // it.
        if (bUnregister)
            p->Unregister();
        p->m_pDocument = nullptr;
        for (int i = 0; i < p->m_aChildren.size(); ++i)
            if (COutlineItem* pChild = p->m_aChildren[i])
                stack.push_back(pChild);
    }
}

bool COutline::Load(PDF::CObject* pObject, CDocument* pDocument)
{
    // Both calls look up entries by the old object and must run before the base class replaces it.
    Unregister();
    ForgetExpansion();
    if (!CSemanticObject::Load(pObject))
        return false;
    m_pDocument = pDocument;
    if (m_pDocument && RUV::IsObjectAddress(m_pObject))
        m_pDocument->SetObjectMapping(m_pObject->GetObjNumber(), this);
    for (int i = 0; i < m_aChildren.size(); ++i)
        if (COutlineItem* pChild = m_aChildren[i]; pChild && pChild->m_pContainer == this)
            pChild->m_pContainer = nullptr;
    m_aChildren.Clear();
    m_mapTitles.Clear();
    m_pFirst = CObjectPtr();
    m_pLast = CObjectPtr();
    // These values describe an empty node. With m_bChildrenLoaded set, LoadChildren has nothing to
    // do and m_aChildren is taken as complete.
    m_bOpen = true;
    m_bChildrenLoaded = true;
    m_nCount = 0;
    if (!RUV::IsObjectAddress(m_pObject)) {
        m_bModified = false;
        return true;
    }
    CObjectPtr const pCount = m_pObject->GetEntry("Count");
    int const nCount = pCount->IsNumber() ? pCount->GetIntegerValue() : 0;
    // The sign holds the open state, the magnitude the number of items shown below when open: -3
    // is a closed node with three. The children are not read yet; m_pFirst and m_pLast keep the
    // chain's ends until LoadChildren runs.
    if (nCount != 0) {
        m_nCount = nCount;
        m_bOpen = nCount >= 0;
        m_bChildrenLoaded = false;
    } else if (!Present(m_pObject, "First")) {
        m_bModified = false;
        return true;
    } else {
        // There are children although the count is zero or missing. The node is taken as open with
        // a count of 1 for now; once the children are loaded the count is computed from them.
        RUV_LOG_ERROR("Outline has an invalid count.");
        m_nCount = 1;
        m_bChildrenLoaded = false;
    }
    m_pFirst = m_pObject->GetEntry("First");
    m_pLast = m_pObject->GetEntry("Last");
    m_bModified = false;
    return true;
}

// Until this succeeds m_pFirst and m_pLast stand for the children, afterwards m_aChildren does.
// The early returns leave m_bChildrenLoaded false, so Store keeps the links and the count it has.
void COutline::LoadChildren()
{
    if (m_bChildrenLoaded)
        return;
    if (m_nDepth >= c_nMaxDepth) {
        // The children stay as the file has them: storing the node keeps its links.
        RUV_LOG_ERROR("Outline items nested deeper than {:d} levels are not loaded.", c_nMaxDepth);
        return;
    }
    // An object shared by several items gets its children under the first only.
    COutline* pTop = GetTop();
    PDF::CObject* pKey = m_pObject;
    if (RUV::IsObjectAddress(pKey)) {
        void* pOther = pTop->m_mapExpanded.GetEntry(&pKey, sizeof pKey);
        if (pOther && pOther != this) {
            RUV_LOG_ERROR("Loop detected for object {:d}", pKey->GetObjNumber());
            return;
        }
        pTop->m_mapExpanded.AddEntry(&pKey, sizeof pKey, this);
        m_pExpandedIn = pTop;
    }
    // A chain must not lead back to this node or the nodes it lies below.
    std::vector<PDF::CObject const*> ancestors;
    for (COutline const* p = this; p && ancestors.size() <= static_cast<size_t>(c_nMaxDepth); p = p->m_pContainer)
        if (RUV::IsObjectAddress(p->m_pObject))
            ancestors.push_back(p->m_pObject);

    // Whatever "First" and "Next" name is an item, as viewers take it, also an object
    // that is no dictionary (it reads as an empty item).
    std::vector<CObjectPtr> chain;
    CObjectPtr pItem = m_pFirst;
    while (RUV::IsObjectAddress(pItem.get())) {
        // The lock serves as the mark for items already in the chain, so a chain A, B, A stops at
        // the second A and keeps A and B.
        bool bLoop = pItem->IsLocked();
        for (size_t i = 0; !bLoop && i < ancestors.size(); ++i)
            bLoop = ancestors[i] == pItem.get();
        if (bLoop) {
            RUV_LOG_ERROR("Loop detected for object {:d}", pItem->GetObjNumber());
            break;
        }
        pItem->Lock();
        chain.push_back(pItem);
        if (!Present(pItem.get(), "Next"))
            break;
        pItem = pItem->GetEntry("Next");
    }
    // Unlocked only after the whole chain was followed; releasing an item earlier would lose its
    // mark.
    for (CObjectPtr const& p : chain)
        p->Unlock();

    m_aChildren.SetSize(static_cast<int>(chain.size()));
    COutlineItem* pPrevious = nullptr;
    for (size_t i = 0; i < chain.size(); ++i) {
        auto* pChild = new COutlineItem();
        pChild->m_pContainer = this;
        pChild->m_nDepth = m_nDepth + 1;
        m_aChildren.SetAt(static_cast<int>(i), pChild);
        pChild->Load(chain[i].get(), m_pDocument);
        // Comes after Load, which reads the title used as key.
        m_mapTitles.AddEntry(pChild->m_title.data(), TitleKeyLength(pChild->m_title), pChild);
        if (pPrevious)
            pPrevious->m_pNext = pChild;
        pPrevious = pChild;
    }
    m_bChildrenLoaded = true;
    // The chain is now held by the nodes; StoreChildren sets both ends anew from the stored
    // children.
    m_pFirst = CObjectPtr();
    m_pLast = CObjectPtr();
}

RUV::CObjectArray<COutlineItem*> const& COutline::GetChildren()
{
    LoadChildren();
    return m_aChildren;
}

COutlineItem* COutline::GetFirst()
{
    LoadChildren();
    return m_aChildren[0];
}

COutlineItem* COutline::GetLast()
{
    LoadChildren();
    // For an empty list the index is -1. This counts on the array giving null for an index outside
    // its range, as InsertChild and AddChild do too.
    return m_aChildren[m_aChildren.size() - 1];
}

// Answers without loading anything: before loading, a first item is enough, whatever the count
// says.
bool COutline::HasChildren() const
{
    return m_bChildrenLoaded ? m_aChildren.size() > 0 : RUV::IsObjectAddress(m_pFirst.get());
}

void COutline::SetOpen(bool bOpen)
{
    m_bOpen = bOpen;
    m_bModified = true;
    // Only the sign changes: closing a node with 4 makes it -4. A count of 0 carries no sign, so
    // m_bOpen holds the state there.
    m_nCount = bOpen ? Magnitude(m_nCount) : -Magnitude(m_nCount);
}

// Sets both links of the item, the container for walks in the tree and the parent that is written
// to the file. SetParent also marks the item modified.
void COutline::AttachChild(COutlineItem* pItem)
{
    pItem->m_pContainer = this;
    pItem->m_nDepth = m_nDepth + 1;
    pItem->SetParent(this);
    m_mapTitles.AddEntry(pItem->m_title.data(), TitleKeyLength(pItem->m_title), pItem);
}

void COutline::InsertChild(int nIndex, COutlineItem* pItem)
{
    // The index refers to the complete list, and adding to an unloaded node would lose the chain
    // in the file.
    LoadChildren();
    if (!RUV::IsObjectAddress(pItem) || nIndex < 0 || nIndex > m_aChildren.size())
        return;
    // An item that holds this node would make the tree a loop.
    for (COutline const* p = this; p; p = p->m_pContainer)
        if (p == pItem)
            return;
    m_aChildren.Insert(nIndex);
    m_aChildren.SetAt(nIndex, pItem);
    AttachChild(pItem);
    // Both neighbours are marked because their "Next" or "Prev" changes in the file. Inserting X
    // at 1 into A, B links A to X and X to B. An index equal to the size appends.
    if (COutlineItem* pBefore = m_aChildren[nIndex - 1]) {
        pBefore->m_pNext = pItem;
        pBefore->m_bModified = true;
    }
    pItem->m_pNext = m_aChildren[nIndex + 1];
    if (pItem->m_pNext)
        pItem->m_pNext->m_bModified = true;
    m_bModified = true;
}

void COutline::AddChild(COutlineItem* pItem)
{
    LoadChildren();
    if (!RUV::IsObjectAddress(pItem))
        return;
    for (COutline const* p = this; p; p = p->m_pContainer)
        if (p == pItem)
            return;
    // Read before the new item is added, since afterwards the last entry is the item itself.
    COutlineItem* pLast = m_aChildren[m_aChildren.size() - 1];
    m_aChildren.Add(pItem);
    AttachChild(pItem);
    pItem->m_pNext = nullptr;
    if (pLast) {
        pLast->m_pNext = pItem;
        pLast->m_bModified = true;
    }
    m_bModified = true;
}

void COutline::DeleteChild(int nIndex)
{
    LoadChildren();
    COutlineItem* pChild = m_aChildren[nIndex];
    if (!pChild)
        return;
    // Removing the child from the array may drop its last reference, yet its links are still used
    // below.
    RUV::CObjectPtr<COutlineItem> const keep(pChild);
    // Every title entry of the child goes, also one its title had before it changed.
    for (int i = m_mapTitles.GetBegin(); i != m_mapTitles.GetEnd(); i = m_mapTitles.GetNext(i)) {
        if (m_mapTitles.GetValue(i) != pChild)
            continue;
        auto const* pKey = static_cast<unsigned char const*>(m_mapTitles.GetKey(i));
        // Copied so that Delete does not work with a key lying in the entry it removes.
        std::vector<unsigned char> const key(pKey, pKey + m_mapTitles.GetKeyLength(i));
        m_mapTitles.Delete(key.data(), static_cast<unsigned long>(key.size()));
    }
    m_aChildren.Delete(nIndex);
    pChild->SetParent(nullptr);
    if (pChild->m_pContainer == this)
        pChild->m_pContainer = nullptr;
    if (nIndex > 0) {
        COutlineItem* pBefore = m_aChildren[nIndex - 1];
        // The later children have moved down by one, so the successor is now at nIndex: deleting B
        // from A, B, C links A to C.
        pBefore->m_pNext = m_aChildren[nIndex];
        pBefore->m_bModified = true;
    }
    if (pChild->m_pNext)
        pChild->m_pNext->m_bModified = true;
    pChild->m_pNext = nullptr;
    m_bModified = true;
}

COutlineItem* COutline::FindChild(CTextString& title)
{
    LoadChildren();
    unsigned short const* szTitle = title.GetUnicode();
    RUV::CBasicString<unsigned short> const text(szTitle);
    // Finds exact titles only; the key is built in the same way as when the child was added.
    return static_cast<COutlineItem*>(m_mapTitles.GetEntry(text.data(), TitleKeyLength(text)));
}

COutlineItem* COutline::FindChild(RUV::CObject* pObject)
{
    LoadChildren();
    // GetObject creates an object for a child that has none yet, so a search can add objects to
    // the document.
    for (int i = 0; i < m_aChildren.size(); ++i)
        if (COutlineItem* pChild = m_aChildren[i]; pChild && pChild->GetObject(m_pDocument) == pObject)
            return pChild;
    return nullptr;
}

int COutline::FindChildIndex(COutlineItem const* pItem)
{
    LoadChildren();
    int const n = m_aChildren.size();
    for (int i = 0; i < n; ++i)
        if (m_aChildren[i] == pItem)
            return i;
    // Not found is the number of children, not -1.
    return n;
}

int COutline::GetOpenCount()
{
    return m_bChildrenLoaded ? ComputeOpenCount(0) : m_nCount;
}

// Each child counts 1 plus its own count if that is positive. A leaf, an open child with two
// leaves and a closed child with five give 1 + 3 + 1 = 5, or -5 if this node is closed. Unloaded
// nodes, those already being counted and those too deep return the stored count.
int COutline::ComputeOpenCount(int nDepth)
{
    if (!m_bChildrenLoaded || m_bCounting || nDepth > c_nMaxCountDepth)
        return m_nCount;
    m_bCounting = true;
    long long nSum = 0;
    for (int i = 0; i < m_aChildren.size(); ++i) {
        COutlineItem* pChild = m_aChildren[i];
        if (!pChild)
            continue;
        int const nOpen = pChild->ComputeOpenCount(nDepth + 1);
        nSum += 1 + (nOpen > 0 ? nOpen : 0);
    }
    m_bCounting = false;
    // The sum is kept in a wider type and capped, so that neither the addition nor the negation
    // overflows.
    int const n = nSum > INT_MAX ? INT_MAX : static_cast<int>(nSum);
    return m_bOpen ? n : -n;
}

// A node made by a caller gets its object here on first use. Without a document that has a file
// there is nowhere to create it, and the result is null.
PDF::CObject* COutline::GetObject(CDocument* pDocument)
{
    if (pDocument)
        m_pDocument = pDocument;
    if (RUV::IsObjectAddress(m_pObject))
        return m_pObject;
    if (!m_pDocument || !m_pDocument->GetFile())
        return nullptr;
    CObjectPtr const pObject = m_pDocument->GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pObject.get()))
        return nullptr;
    // m_pObject is a plain pointer with a reference of its own; the one held by pObject ends with
    // this function.
    pObject->AddRef();
    m_pObject = pObject.get();
    m_pDocument->SetObjectMapping(m_pObject->GetObjNumber(), this);
    return m_pObject;
}

// Objects are written once their links are known: for A, B, C, A goes out when B is reached, B
// when C is reached, and C after the loop.
bool COutline::StoreChildren(CDocument* pDocument)
{
    m_pFirst = CObjectPtr();
    m_pLast = CObjectPtr();
    CObjectPtr pPrevious;
    bool bComplete = true;
    for (int i = 0; i < m_aChildren.size(); ++i) {
        COutlineItem* pChild = m_aChildren[i];
        CObjectPtr const pObject(pChild ? pChild->Store(pDocument) : nullptr);
        if (!RUV::IsObjectAddress(pObject.get())) {
            // A child without an object is left out and its neighbours are linked to each other.
            // The false result keeps UnloadChildren from discarding it.
            bComplete = false;
            continue;
        }
        if (!RUV::IsObjectAddress(pPrevious.get())) {
            m_pFirst = pObject;
            RemoveEntry(pObject.get(), "Prev");
        } else {
            SetEntry(pPrevious.get(), "Next", pObject);
            // The successor stays in memory while its predecessor goes to the file.
            pObject->Lock();
            pPrevious->Store(true);
            pObject->Unlock();
            SetEntry(pObject.get(), "Prev", pPrevious);
        }
        pPrevious = pObject;
    }
    if (RUV::IsObjectAddress(pPrevious.get())) {
        m_pLast = pPrevious;
        RemoveEntry(pPrevious.get(), "Next");
        pPrevious->Store(true);
    }
    return bComplete;
}

PDF::CObject* COutline::Store(CDocument* pDocument)
{
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    // Cleared before the children are stored, so that coming back to this node during the walk
    // ends at the test above instead of recursing.
    m_bModified = false;
    PDF::CObject* pObject = GetObject(pDocument);
    if (!pObject)
        return nullptr;
    // GetObject has settled which document applies; the argument may be null where the node
    // already knows its own.
    CDocument* pDoc = m_pDocument;
    if (!m_bChildrenLoaded) {
        // The children were never read, so the stored count is kept; SetOpen may have changed its
        // sign.
        if (RUV::IsObjectAddress(m_pFirst.get()))
            SetInteger(pObject, "Count", m_nCount);
        else
            RemoveEntry(pObject, "Count");
    } else if (m_aChildren.size() == 0) {
        RemoveEntry(pObject, "Count");
        m_pFirst = CObjectPtr();
        m_pLast = CObjectPtr();
    } else {
        m_nCount = GetOpenCount();
        SetInteger(pObject, "Count", m_nCount);
    }

    {
        // Keeps this node's object in memory while its children are stored, since "First" and
        // "Last" are still to be set on it.
        CObjectLockGuard const lock(CObjectPtr(pObject), false);
        if (m_bChildrenLoaded && m_aChildren.size() > 0)
            StoreChildren(pDoc);
    }
    if (!RUV::IsObjectAddress(m_pFirst.get())) {
        RemoveEntry(pObject, "First");
        RemoveEntry(pObject, "Last");
    } else {
        SetEntry(pObject, "First", m_pFirst);
        if (RUV::IsObjectAddress(m_pLast.get()))
            SetEntry(pObject, "Last", m_pLast);
    }
    return pObject;
}

// Edits to the children exist only in the nodes, so everything is stored first. If any child
// cannot be stored, all of them stay loaded and the result is false.
bool COutline::UnloadChildren()
{
    if (!m_bChildrenLoaded)
        return true;
    if (m_aChildren.size() > 0) {
        PDF::CObject* pObject = GetObject(m_pDocument);
        if (!pObject)
            return false;
        {
            CObjectLockGuard const lock(CObjectPtr(pObject), false);
            if (!StoreChildren(m_pDocument) || !RUV::IsObjectAddress(m_pFirst.get()) ||
                !RUV::IsObjectAddress(m_pLast.get()))
                return false;
        }
        // Every child, its links and this node's own entries now agree in the file, so
        // that loading the children again finds them all.
        m_nCount = GetOpenCount();
        SetInteger(pObject, "Count", m_nCount);
        SetEntry(pObject, "First", m_pFirst);
        SetEntry(pObject, "Last", m_pLast);
    } else {
        m_nCount = 0;
    }
    for (int i = 0; i < m_aChildren.size(); ++i)
        if (COutlineItem* pChild = m_aChildren[i]; pChild && pChild->m_pContainer == this)
            pChild->m_pContainer = nullptr;
    m_aChildren.Clear();
    m_mapTitles.Clear();
    m_bChildrenLoaded = false;
    // Frees the object's record in the top node, so that this or another node may expand it again.
    // m_pFirst stays set for the next LoadChildren.
    ForgetExpansion();
    return true;
}

void COutline::MarkAncestors()
{
    int nSteps = 0;
    for (COutline* p = m_pParent; p && nSteps < c_nMaxAncestorSteps; p = p->m_pParent, ++nSteps) {
        p->m_bModified = true;
        // A closed ancestor still needs its own count updated, but it adds just 1 to the nodes
        // above it whatever it holds, so their counts do not change.
        if (!p->m_bOpen)
            break;
    }
}

// ---------------------------------------------------------------------------------------
// Items

COutlineItem::COutlineItem(PDF::CObject* pObject, CDocument* pDocument)
{
    COutlineItem::Load(pObject, pDocument);
}

COutlineItem::~COutlineItem() = default;

bool COutlineItem::Load(PDF::CObject* pObject, CDocument* pDocument)
{
    if (!COutline::Load(pObject, pDocument))
        return false;
    CObjectPtr const pNode(m_pObject);
    CTextString const title(pNode->GetEntry("Title")->GetStringValue());
    m_title = title.GetUnicode();
    COutline* pParent = nullptr;
    if (m_pDocument) {
        int const nParent = pNode->GetEntry("Parent")->GetObjNumber();
        // The parent is the node the document has registered for that object number; if there is
        // none, or it is no outline node, the item has no parent. The container is set separately
        // and need not be the same node.
        pParent = dynamic_cast<COutline*>(m_pDocument->GetSemanticObject(nParent));
    }
    SetParent(pParent);
    m_pDestination = pNode->GetEntry("Dest");
    m_action = CAction(pNode->GetEntry("A"));
    m_textColor = CColor(pNode->GetEntry("C"));
    m_nTextStyle = pNode->GetEntry("F")->GetIntegerValue();
    // SetParent has just marked the item modified; a freshly read item must not count as changed.
    m_bModified = false;
    return true;
}

void COutlineItem::SetTitle(CString const& title)
{
    CTextString const text(title);
    COutline* pContainer = m_pContainer;
    // A sibling with the same title may own the entry; it is removed only if it leads to this
    // item. This has to happen while m_title still holds the old key.
    if (pContainer && pContainer->m_mapTitles.GetEntry(m_title.data(), TitleKeyLength(m_title)) == this)
        pContainer->m_mapTitles.Delete(m_title.data(), TitleKeyLength(m_title));
    m_title = text.GetUnicode();
    if (pContainer)
        pContainer->m_mapTitles.AddEntry(m_title.data(), TitleKeyLength(m_title), this);
    m_bModified = true;
}

void COutlineItem::SetParent(COutline* pParent)
{
    if (m_pParent != pParent) {
        if (m_pParent)
            m_pParent->RemoveDependent(this);
        m_pParent = pParent;
        if (m_pParent)
            m_pParent->AddDependent(this);
    }
    // Marked even when the parent is the same, which AttachChild relies on to have the links of an
    // inserted item written.
    m_bModified = true;
}

CObjectPtr COutlineItem::GetDestination() const
{
    // A destination given by the action takes precedence over the item's own.
    CObjectPtr pDestination = m_action.GetDestination();
    if (RUV::IsObjectAddress(pDestination.get()))
        return pDestination;
    return m_pDestination;
}

CDestination COutlineItem::GetDestination(CDocument const* pDocument) const
{
    if (!pDocument)
        return CDestination();
    return pDocument->GetDestination(GetDestination());
}

void COutlineItem::SetDestination(CObjectPtr const& pDestination)
{
    m_pDestination = pDestination;
    m_bModified = true;
}

void COutlineItem::SetAction(CAction action)
{
    m_action = action;
    m_bModified = true;
}

void COutlineItem::SetTextColor(CColor const& color)
{
    m_textColor = color;
    m_bModified = true;
}

void COutlineItem::SetTextStyle(int nStyle)
{
    m_nTextStyle = nStyle;
    m_bModified = true;
}

void COutlineItem::OpenCountModified()
{
    // The node itself is already marked by the base class; only the counts above it remain.
    MarkAncestors();
}

void COutlineItem::SetOpen(bool bOpen)
{
    if (bOpen == m_bOpen)
        return;
    // Opening or closing a leaf leaves the counts above as they are. Closing a node with three
    // shown items lowers its open ancestors by 3, so they have to be stored again.
    if (HasChildren())
        MarkAncestors();
    COutline::SetOpen(bOpen);
}

void COutlineItem::InsertChild(int nIndex, COutlineItem* pItem)
{
    COutline::InsertChild(nIndex, pItem);
    OpenCountModified();
}

void COutlineItem::AddChild(COutlineItem* pItem)
{
    COutline::AddChild(pItem);
    OpenCountModified();
}

void COutlineItem::DeleteChild(int nIndex)
{
    COutline::DeleteChild(nIndex);
    OpenCountModified();
}

PDF::CObject* COutlineItem::Store(CDocument* pDocument)
{
    // Tested here as well, because the base class clears the flag and the item's own entries below
    // would no longer know whether to be written.
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    PDF::CObject* pObject = COutline::Store(pDocument);
    if (!pObject)
        return nullptr;
    CTextString title;
    title = m_title.data();
    // Written if the text differs or the entry is no string, so a missing title is stored even
    // when it is empty.
    if (pObject->GetEntry("Title")->GetStringValue().ToStringView() != title.ToStringView() ||
        !pObject->GetEntry("Title")->IsString())
        pObject->AddEntry("Title", CObjectPtr(new CStringObject(title)));
    if (!m_pParent) {
        RemoveEntry(pObject, "Parent");
    } else if (PDF::CObject* pParent = m_pParent->GetObject(m_pDocument)) {
        SetEntry(pObject, "Parent", CObjectPtr(pParent));
    }
    if (RUV::IsObjectAddress(m_pDestination.get()))
        SetEntry(pObject, "Dest", m_pDestination);
    if (RUV::IsObjectAddress(m_action.get()))
        SetEntry(pObject, "A", m_action);
    if (m_textColor) {
        if (CColor(pObject->GetEntry("C")) != m_textColor)
            pObject->AddEntry("C", CObjectPtr(m_textColor));
    } else {
        // No color and a style of 0 are expressed by leaving the entry out, so old values have to
        // be removed.
        RemoveEntry(pObject, "C");
    }
    if (m_nTextStyle != 0)
        SetInteger(pObject, "F", m_nTextStyle);
    else
        RemoveEntry(pObject, "F");
    m_bModified = false;
    return pObject;
}

// ---------------------------------------------------------------------------------------
// The document's root

COutline* CDocument::GetOutlines()
{
    // Built on the first call and then kept by the document, so later calls return the same root
    // with all its edits.
    if (auto* pRoot = static_cast<COutline*>(m_pOutlines.get()))
        return pRoot;
    RUV::CObjectPtr<COutline> const pRoot(new COutline());
    // A catalog without outlines still gives a root node, to which a caller can add items.
    pRoot->Load(m_catalog->GetEntry("Outlines").get(), this);
    m_pOutlines = pRoot.get();
    return pRoot.get();
}

} // namespace PDF
