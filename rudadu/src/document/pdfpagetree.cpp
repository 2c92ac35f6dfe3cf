/*
 * Finds, counts, adds, removes and moves pages in a PDF page tree, repairs a broken tree and
 * writes changed nodes. A lookup tries the table m_aPages, then a Search guided by the nodes'
 * counts, and then RepairTree, which walks the whole tree, corrects it and completes the table.
 * The map from object to page number, m_aObjMap, is built from that table on demand. The page
 * count is settled once; a later repair leaves its own count in m_nTreeCount, so an edit has to
 * call Reconcile first. Page starts in m_kidStarts hold just for an unchanged tree, so edits clear
 * them.
 */
#include <rudadu/document/pdfpagetree.h>

#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <unordered_set>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errInvalidKids = 0x80410403u;
constexpr TPDFErrorCode c_errCycle = 0x80410409u;

CObjectPtr Name(char const* szName)
{
    return CObjectPtr(new CNameObject(szName));
}

CObjectPtr Integer(int n)
{
    return CObjectPtr(new CIntegerObject(n));
}

// Keeps the walk's depth and path in step on every way out of a recursive step.
class CWalkStep {
public:
    CWalkStep(int& nDepth, std::vector<CObject*>& path, CObject* pNode) : m_nDepth(nDepth), m_path(path)
    {
        ++m_nDepth;
        m_path.push_back(pNode);
    }
    ~CWalkStep()
    {
        --m_nDepth;
        m_path.pop_back();
    }
    CWalkStep(CWalkStep const&) = delete;
    CWalkStep& operator=(CWalkStep const&) = delete;

private:
    int& m_nDepth;
    std::vector<CObject*>& m_path;
};

} // namespace

CBTree::CBTree(CFile* pFile, CDocument* pDocument, void* pPageMark, CCompliance const* pCompliance)
    : m_pFile(pFile), m_pDocument(pDocument), m_pPageMark(pPageMark), m_pCompliance(pCompliance)
{
    // The count is read (and a broken tree repaired) before the node mark exists, so a
    // repair at construction marks nothing as verified.
    int const nCount = GetPageCount();
    // Without a tree yet (a new document) every page is known as it is added.
    if (!GetRoot()->IsDictionary())
        m_bComplete = true;
    // Page n stands at index n and index 0 is unused, hence one entry more than there are pages.
    // An entry of 0 means that the page has not been met yet.
    if (static_cast<int>(m_aPages.size()) < nCount + 1)
        m_aPages.resize(static_cast<size_t>(nCount) + 1, 0);
    // The complement differs from the page mark in every bit, so one unique pointer yields two
    // distinct marks. The marks are compared but not dereferenced here.
    m_pNodeMark = pPageMark ? reinterpret_cast<void*>(~reinterpret_cast<uintptr_t>(pPageMark)) : nullptr;
}

CBTree::~CBTree() = default;

CObjectPtr CBTree::GetRoot() const
{
    return m_pFile ? m_pFile->GetRootObject()->GetEntry("Pages") : CObjectPtr();
}

TObjStmCategory CBTree::Category(int nKind) const
{
    return m_pDocument ? m_pDocument->GetObjStmCategory(nKind) : eObjStmCategoryNone;
}

// Gives the count a node states, unchecked against its kids. A count that is missing, not an
// integer, negative or above 2147483647 gives -1, which callers tell apart from a valid 0.
int CBTree::ClaimedCount(CObjectPtr const& pNode)
{
    CObjectPtr const pCount = pNode->GetEntry("Count");
    if (!pCount->IsInteger())
        return -1;
    long long const n = pCount->Tell();
    return n >= 0 && n <= 0x7FFFFFFF ? static_cast<int>(n) : -1;
}

// A page is told by having no Kids, not by its Type, so one with a wrong or missing Type is still
// found.
bool CBTree::IsPage(CObjectPtr const& pNode)
{
    if (m_pPageMark && pNode->GetUserData() == m_pPageMark)
        return true;
    return pNode->IsDictionary() && pNode->GetIndex("Kids") < 0;
}

void CBTree::MarkPage(CObjectPtr const& pPage)
{
    if (m_pPageMark && pPage->GetUserData() != m_pPageMark)
        pPage->SetUserData(m_pPageMark);
}

// Numbers outside the table are ignored; such a page is merely looked up again later.
void CBTree::RecordPage(int nPage, int nObjNumber)
{
    if (nPage > 0 && nPage < static_cast<int>(m_aPages.size()))
        m_aPages[static_cast<size_t>(nPage)] = nObjNumber;
}

// Reports just the first loop. An object without a number is noted as -1, so that m_nCycleObject
// is no longer 0 and later calls return at once.
void CBTree::NoteCycle(int nObjNumber)
{
    if (m_nCycleObject != 0)
        return;
    m_nCycleObject = nObjNumber > 0 ? nObjNumber : -1;
    RUV::IErrorContext::ReportError(m_pFile, new CError(c_errCycle, nObjNumber, "object", nObjNumber));
}

void CBTree::Touch(CObjectPtr const& pNode, CObjectPtr const& pKids)
{
    // A direct array changes inside its node: the node is what gets written.
    if (!pKids->IsReference())
        pNode->SetDirty(true);
}

// ---------------------------------------------------------------------------------------
// Counting and finding

int CBTree::GetPageCount()
{
    // -1 stands for a count not settled yet.
    if (m_nCount != -1)
        return m_nCount;
    // Set before the work, so that a call made meanwhile returns instead of starting over; it is
    // also the answer for a file without a tree.
    m_nCount = 0;
    CObjectPtr const pRoot = GetRoot();
    if (!pRoot->IsDictionary())
        return 0;
    // A count is believed only within what the file can hold: every page is an object.
    // It is settled here, once: a lookup that later meets a lie repairs the tree but
    // leaves the answer alone until an edit, as the readers that count by the root do.
    int const nClaimed = ClaimedCount(pRoot);
    int const nLimit = m_pFile->GetXRefTable().GetCount();
    // With 300 objects in the file, a claimed count of 12 is taken without a look at the kids,
    // while 5000 leads to a repair.
    if (nClaimed >= 0 && nClaimed <= nLimit && pRoot->GetIndex("Kids") >= 0) {
        m_nCount = nClaimed;
        return m_nCount;
    }
    if (pRoot->GetIndex("Count") >= 0)
        RUV_LOG_ERROR("The page tree root's count {:d} is not the count of a tree in a file of {:d} objects; "
                      "the tree is repaired.",
                      pRoot->GetEntry("Count")->GetIntegerValue(), nLimit);
    RepairTree();
    // No other count has been given out yet, so the repair's own is taken at once, and Reconcile
    // finds nothing left to do.
    m_nCount = m_nTreeCount;
    m_nTreeCount = -1;
    return m_nCount;
}

void CBTree::Reconcile()
{
    // An edit is where the count may change: a repair's count is taken over now.
    GetPageCount();
    // Negative means that no repair has left a count since the last one was taken over.
    if (m_nTreeCount < 0)
        return;
    m_nCount = m_nTreeCount;
    m_nTreeCount = -1;
    if (static_cast<int>(m_aPages.size()) > m_nCount + 1)
        m_aPages.resize(static_cast<size_t>(m_nCount) + 1);
    else if (static_cast<int>(m_aPages.size()) < m_nCount + 1)
        m_aPages.resize(static_cast<size_t>(m_nCount) + 1, 0);
    // The map is built no further than m_nCount, so one made under a smaller count would lack the
    // last pages.
    m_aObjMap.clear();
    m_nMapSorted = 0;
}

// Pages are numbered from 1. The table answers for a page met before; otherwise the tree is
// searched, and when the search finds a contradiction, the repair fills the table and it is asked
// a second time.
CObjectPtr CBTree::GetPage(int nPage)
{
    if (nPage < 1 || nPage > GetPageCount())
        return CObjectPtr();
    if (nPage < static_cast<int>(m_aPages.size()) && m_aPages[static_cast<size_t>(nPage)] > 0)
        return m_pFile->GetObject(m_aPages[static_cast<size_t>(nPage)], 0);
    // After a full walk an empty entry means that there is no such page, and a search would find
    // nothing more.
    if (!m_bComplete) {
        m_nTarget = nPage;
        m_pFound = nullptr;
        m_nWalkDepth = 0;
        m_aPath.clear();
        CObjectPtr pRoot = GetRoot();
        int nCount = 0;
        bool const bFound = Search(pRoot, CObjectPtr(), 1, nCount);
        // The result is moved out of m_pFound, which AddPage also uses to hand its page to Append;
        // left there, it would also keep the page referenced.
        CObjectPtr pFound = m_pFound;
        m_pFound = nullptr;
        m_nTarget = 0;
        if (bFound && !m_bInconsistent)
            return pFound;
        if (!m_bInconsistent)
            return CObjectPtr();
        RUV_LOG_ERROR("The page tree's counts disagree with its kids; the tree is repaired.");
        RepairTree();
    }
    if (nPage < static_cast<int>(m_aPages.size()) && m_aPages[static_cast<size_t>(nPage)] > 0)
        return m_pFile->GetObject(m_aPages[static_cast<size_t>(nPage)], 0);
    return CObjectPtr();
}

// Gives the number of a page, or 0 when it is not found in the tree. While the table is incomplete
// the Parent chain is tried first; after that the object map answers.
int CBTree::GetPage(CObjectPtr const& pPage)
{
    int const nObjNumber = pPage->GetObjNumber();
    if (nObjNumber <= 0 || GetPageCount() == 0)
        return 0;
    if (!m_bComplete) {
        // Up the Parent chain, counting the pages before each step; the number is only
        // believed when the lookup by number finds the same page there.
        int const nPage = NumberByParents(pPage);
        if (nPage > 0 && nPage <= m_nCount && GetPage(nPage)->GetObjNumber() == nObjNumber)
            return nPage;
        // A Parent or a count lied (or the page is none of the tree's): the whole tree
        // is walked once, and the object map answers from then on.
        if (!m_bComplete)
            RepairTree();
    }
    if (m_aObjMap.empty())
        CreatePageObjMap();
    EnsureMapSorted();
    // Among records of the same object the lowest page number stands first, so a page listed twice
    // is reported at its first place.
    auto const it = std::lower_bound(m_aObjMap.begin(), m_aObjMap.end(), nObjNumber,
                                     [](SPageRecord const& r, int n) { return r.nObjNumber < n; });
    if (it != m_aObjMap.end() && it->nObjNumber == nObjNumber && it->nPageNumber <= m_nCount)
        return it->nPageNumber;
    return 0;
}

// Works from the page upwards and adds, at each ancestor, the pages of the kids before the child:
// 1 for a page, its Count for a node. A page second in its node, which follows a page and a node
// of 4, gets 1 + 1 + 1 + 4 = 7. The result is 0 when the chain or a count can't be used.
int CBTree::NumberByParents(CObjectPtr const& pPage)
{
    if (!pPage->IsDictionary() || !IsPage(pPage))
        return 0;
    std::vector<CObjectPtr> chain;
    if (!Ancestors(pPage->GetEntry("Parent"), chain))
        return 0;
    // Summed in 64 bits, so that large claimed counts don't overflow before the range check.
    long long nPage = 1;
    CObject const* pChild = pPage.get();
    for (CObjectPtr const& pNode : chain) {
        CObjectPtr const pKids = pNode->GetEntry("Kids");
        int const nKids = pKids->GetSize();
        int nPlace = -1;
        for (int i = 0; i < nKids && nPlace < 0; ++i)
            if (pKids->GetAt(i).get() == pChild)
                nPlace = i;
        // The parent does not list the child, so nothing can be said about its place.
        if (nPlace < 0)
            return 0;
        for (int i = 0; i < nPlace; ++i) {
            CObjectPtr const pKid = pKids->GetAt(i);
            if (!pKid->IsDictionary() || pKid.get() == pNode.get())
                continue;
            if (IsPage(pKid)) {
                // Marked, a page is known again without loading it.
                MarkPage(pKid);
                pKid->Unload();
                ++nPage;
                continue;
            }
            int const nKidCount = ClaimedCount(pKid);
            if (nKidCount < 0)
                return 0;
            nPage += nKidCount;
        }
        if (nPage > 0x7FFFFFFF)
            return 0;
        pChild = pNode.get();
    }
    return static_cast<int>(nPage);
}

// Looks for page m_nTarget below pNode, whose first page has the number nFirst. When found, the
// page is in m_pFound. nCount receives 1 for a page and the claimed count for a usable node. A
// false result with m_bInconsistent set says that counts and kids contradict each other, which
// makes GetPage repair the tree.
bool CBTree::Search(CObjectPtr& pNode, CObjectPtr const& pParent, int nFirst, int& nCount)
{
    nCount = 0;
    if (!RUV::IsObjectAddress(pNode.get()))
        return false;
    if (pNode.get() == pParent.get()) {
        NoteCycle(pNode->GetObjNumber());
        return false;
    }

    if (IsPage(pNode)) {
        MarkPage(pNode);
        nCount = 1;
        RecordPage(nFirst, pNode->GetObjNumber());
        if (m_nTarget == nFirst) {
            m_pFound = pNode;
            return true;
        }
        if (m_nTarget == 0 && pNode.get() == m_pFound.get()) {
            m_nTarget = nFirst;
            return true;
        }
        // Pages passed by are unloaded again, so a walk does not pile them up in memory.
        pNode->Unload();
        return false;
    }
    if (!pNode->IsDictionary())
        return false;

    // A node on the path already, or one too deep, is a loop or a tree nobody makes.
    if (m_nWalkDepth >= c_nMaxDepth || std::find(m_aPath.begin(), m_aPath.end(), pNode.get()) != m_aPath.end()) {
        if (m_nWalkDepth < c_nMaxDepth)
            NoteCycle(pNode->GetObjNumber());
        m_bInconsistent = true;
        return false;
    }

    // The node mark says that an earlier walk has been here and left the Parent link in order.
    bool const bVerified = m_pNodeMark && pNode->GetUserData() == m_pNodeMark;
    CObjectPtr const pLinked = pNode->GetEntry("Parent");
    if (pLinked.get() != pParent.get()) {
        // On the first visit the way through Kids is believed and a differing Parent is rewritten.
        // A marked node met under another parent is listed twice; rewriting would switch its
        // Parent back and forth, so it is reported instead. Without marks nothing is rewritten.
        if (m_pNodeMark && !bVerified) {
            if (RUV::IsObjectAddress(pParent.get()))
                pNode->AddEntry("Parent", pParent);
            else
                pNode->DeleteEntry("Parent");
        } else {
            RUV::IErrorContext::ReportError(m_pFile, new CError(c_errInvalidKids, pNode->GetObjNumber()));
            return false;
        }
    }

    int const nClaimed = ClaimedCount(pNode);
    CObjectPtr const pKids = pNode->GetEntry("Kids");
    // With nFirst 11 and a count of 5 the targets 11 to 15 are in range. The difference is
    // compared because the sum nFirst + nClaimed could overflow.
    bool const bInRange = m_nTarget != 0 && m_nTarget >= nFirst && m_nTarget - nFirst < std::max(nClaimed, 0);
    if (!pKids->IsArray() || pKids->GetSize() == 0 || nClaimed < 0) {
        // No kids and a count of 0 agree. An unusable count, or one that promises the target where
        // there are no kids, is a contradiction.
        if (nClaimed != 0 && (bInRange || nClaimed < 0))
            m_bInconsistent = true;
        return false;
    }
    nCount = nClaimed;
    // The target lies elsewhere, and the claimed count is all the caller needs.
    if (m_nTarget != 0 && !bInRange)
        return false;
    if (m_pNodeMark)
        pNode->SetUserData(m_pNodeMark);

    // The kids are checked as the search passes them: a kid node is entered only when
    // its count holds the target, so a lookup costs the tree's depth times its kids. The
    // first page of every kid passed is kept, so the next search starts at the kid that
    // holds its target instead of passing the same kids again.
    CWalkStep const step(m_nWalkDepth, m_aPath, pNode.get());
    int const nKids = pKids->GetSize();
    SKidStarts& entry = m_kidStarts[pNode.get()];
    // Held, so that the key stays this node's while the entry lives.
    if (entry.pNode.get() != pNode.get() || static_cast<int>(entry.starts.size()) > nKids) {
        entry.pNode = pNode;
        entry.starts.clear();
    }
    // starts[i] is the number of pages in this node before kid i. Being relative to nFirst, it
    // does not depend on where the node stands in the tree.
    std::vector<int>& starts = entry.starts;
    int nResume = 0;
    if (m_nTarget != 0 && !starts.empty()) {
        // Finds the first kid that starts beyond the target and steps back one. With starts 0, 4,
        // 5 and offset 4 that is kid 1. Of several kids with the same start the last is taken, as
        // those before it hold no pages.
        auto const it = std::upper_bound(starts.begin(), starts.end(), m_nTarget - nFirst);
        if (it != starts.begin())
            nResume = static_cast<int>(it - starts.begin()) - 1;
    }
    long long nPage = nFirst + (nResume < static_cast<int>(starts.size()) ? starts[static_cast<size_t>(nResume)] : 0);
    for (int i = nResume; i < nKids; ++i) {
        // A start is added just when its kid is next in turn, so the list has no gaps; known
        // starts are reused after a resume.
        if (i == static_cast<int>(starts.size()))
            starts.push_back(static_cast<int>(nPage - nFirst));
        CObjectPtr pKid = pKids->GetAt(i);
        if (!pKid->IsDictionary())
            continue;
        // Direct kids are made objects of their own by a repair; a kid that is the node
        // or one above it is a loop.
        if (pKid->GetObjNumber() <= 0 || pKid.get() == pNode.get() ||
            std::find(m_aPath.begin(), m_aPath.end(), pKid.get()) != m_aPath.end()) {
            if (pKid->GetObjNumber() > 0)
                NoteCycle(pKid->GetObjNumber());
            m_bInconsistent = true;
            return false;
        }
        bool const bPage = IsPage(pKid);
        int const nKidCount = bPage ? 1 : ClaimedCount(pKid);
        // The kids passed so far may not hold more pages than the node claims, or the numbers
        // given out after it would be wrong.
        if (nKidCount < 0 || nPage - nFirst + nKidCount > nClaimed) {
            m_bInconsistent = true;
            return false;
        }
        bool const bHere = m_nTarget == 0 || (m_nTarget >= nPage && m_nTarget - nPage < nKidCount);
        if (bHere) {
            int nFound = 0;
            if (Search(pKid, pNode, static_cast<int>(nPage), nFound))
                return true;
            if (m_bInconsistent)
                return false;
        } else if (bPage) {
            MarkPage(pKid);
            RecordPage(static_cast<int>(nPage), pKid->GetObjNumber());
            pKid->Unload();
        }
        nPage += nKidCount;
    }
    // The count placed the target in this node, yet all kids were passed without finding it: the
    // count is too high.
    if (bInRange)
        m_bInconsistent = true;
    return false;
}

// ---------------------------------------------------------------------------------------
// Repair

void CBTree::RepairTree()
{
    // What was learnt from the old tree goes first, since it rests on counts and links that are
    // now in doubt.
    m_bInconsistent = false;
    m_kidStarts.clear();
    // Just the unused index 0 remains; Repair lengthens the table as it meets pages.
    m_aPages.assign(1, 0);
    m_aObjMap.clear();
    m_nMapSorted = 0;
    m_visitedNodes.clear();
    m_visitedPages.clear();
    m_aPath.clear();
    m_nWalkDepth = 0;
    CObjectPtr pRoot = GetRoot();
    int nCount = 0;
    Repair(pRoot, CObjectPtr(), 1, nCount);
    // Assigning new sets gives their memory back, which clear need not do.
    m_visitedNodes = std::unordered_set<int>();
    m_visitedPages = std::unordered_set<int>();
    m_nTreeCount = nCount;
    m_aPages.resize(static_cast<size_t>(nCount) + 1, 0);
    m_bComplete = true;
}

CObjectPtr CBTree::MakeIndirect(CObjectPtr const& pDictionary, bool bPage)
{
    // A dictionary held directly in Kids cannot be found by number, and the Parent it
    // gets would close a loop of counted objects that nothing breaks when the file
    // closes: it becomes an object of its own.
    CObjectPtr const pObject =
        m_pFile->CreateObject(0, 0, Category(bPage ? CDocument::eKindPage : CDocument::eKindPageTree));
    // On failure the null handle makes Repair count no pages for this kid, and the kid is then
    // dropped.
    if (!RUV::IsObjectAddress(pObject.get()) || !pObject->SetValueObject(pDictionary))
        return CObjectPtr();
    ++m_nRepairs;
    return pObject;
}

// Walks the subtree and makes it agree with what is found: Parent follows Kids, Kids keeps just
// entries that hold pages, and Count is the number found. nFirst is the number for the subtree's
// first page. An nCount of 0 tells the caller to drop the node.
void CBTree::Repair(CObjectPtr& pNode, CObjectPtr const& pParent, int nFirst, int& nCount)
{
    nCount = 0;
    if (!pNode->IsDictionary())
        return;
    int const nObjNumber = pNode->GetObjNumber();
    if (pNode.get() == pParent.get()) {
        NoteCycle(nObjNumber);
        return;
    }

    if (IsPage(pNode)) {
        MarkPage(pNode);
        nCount = 1;
        // A page listed under a node that is not its parent gets the node; a page listed
        // twice keeps the first.
        bool const bFirstTime = nObjNumber <= 0 || m_visitedPages.insert(nObjNumber).second;
        if (bFirstTime && RUV::IsObjectAddress(pParent.get()) && pNode->GetEntry("Parent").get() != pParent.get()) {
            pNode->AddEntry("Parent", pParent);
            ++m_nRepairs;
        }
        pNode->Unload();
        if (static_cast<int>(m_aPages.size()) < nFirst + 1)
            m_aPages.resize(static_cast<size_t>(nFirst) + 1, 0);
        // A page listed twice gets a number at each place, both leading to the same object; just
        // its Parent is settled by the first.
        m_aPages[static_cast<size_t>(nFirst)] = nObjNumber;
        return;
    }

    // A node entered before (a loop, or a node listed twice) and nodes too deep add no
    // pages; the node listing them drops them.
    if (m_nWalkDepth >= c_nMaxDepth) {
        RUV_LOG_ERROR("The page tree is nested deeper than {:d} levels; object {:d} is dropped.", c_nMaxDepth,
                      nObjNumber);
        return;
    }
    if (std::find(m_aPath.begin(), m_aPath.end(), pNode.get()) != m_aPath.end()) {
        NoteCycle(nObjNumber);
        return;
    }
    // A repeat on the current path was a loop and has been dealt with above. A repeat found here
    // is a node that two branches share, and counting it again would number its pages twice.
    if (nObjNumber > 0 && !m_visitedNodes.insert(nObjNumber).second) {
        RUV_LOG_ERROR("The page tree lists node {:d} more than once; it is kept where it was met first.", nObjNumber);
        return;
    }
    CWalkStep const step(m_nWalkDepth, m_aPath, pNode.get());
    // Changed nodes stay in memory until written; the others may go once walked.
    CObjectLockGuard const lock(pNode, true);

    if (RUV::IsObjectAddress(pParent.get()) && pNode->GetEntry("Parent").get() != pParent.get()) {
        pNode->AddEntry("Parent", pParent);
        ++m_nRepairs;
    }
    CObjectPtr const pKids = pNode->GetEntry("Kids");
    int const nKids = pKids->GetSize();
    if (!pKids->IsArray() || nKids == 0) {
        if (m_pNodeMark)
            pNode->SetUserData(m_pNodeMark);
        // An empty Kids array leaves 0 as the only true count.
        if (ClaimedCount(pNode) != 0 && pKids->IsArray()) {
            pNode->AddEntry("Count", Integer(0));
            ++m_nRepairs;
        }
        return;
    }
    std::vector<CObjectPtr> kept;
    kept.reserve(static_cast<size_t>(nKids));
    bool bReplaced = false;
    int nPage = nFirst;
    for (int i = 0; i < nKids; ++i) {
        CObjectPtr pKid = pKids->GetAt(i);
        if (pKid->IsDictionary() && pKid->GetObjNumber() <= 0) {
            pKid = MakeIndirect(pKid, IsPage(pKid));
            // Kids still holds the direct dictionary, so it has to be rewritten even when no kid
            // is dropped.
            bReplaced = true;
        }
        int nKidCount = 0;
        Repair(pKid, pNode, nPage, nKidCount);
        // Kids without pages are left out. For page counts 3, 0, 2 two kids are kept, nCount
        // becomes 5, and the last kid's pages start at nFirst + 3.
        if (nKidCount > 0) {
            kept.push_back(pKid);
            nCount += nKidCount;
            nPage += nKidCount;
        }
    }
    // Kids and Count are written just where they differ, so a node that was in order keeps its
    // entries.
    if (static_cast<int>(kept.size()) != nKids || bReplaced) {
        CObjectPtr const pNewKids(new CArrayObject());
        for (CObjectPtr const& pKid : kept)
            pNewKids->Add(pKid);
        pNode->AddEntry("Kids", pNewKids);
        ++m_nRepairs;
    }
    if (ClaimedCount(pNode) != nCount) {
        pNode->AddEntry("Count", Integer(nCount));
        ++m_nRepairs;
    }
    if (m_pNodeMark)
        pNode->SetUserData(m_pNodeMark);
}

bool CBTree::CreatePageArray()
{
    if (!m_bComplete) {
        // Settling the count may already repair the tree; the second test then saves another full
        // walk.
        GetPageCount();
        if (!m_bComplete)
            RepairTree();
    }
    return true;
}

bool CBTree::CreatePageObjMap()
{
    int const nCount = GetPageCount();
    if (static_cast<int>(m_aObjMap.size()) == nCount && m_bComplete)
        return true;
    CreatePageArray();
    m_aObjMap.clear();
    m_nMapSorted = 0;
    m_aObjMap.reserve(static_cast<size_t>(m_nCount));
    // Pages a repair did not find (the count is settled before it) have no record.
    for (int n = 1; n <= m_nCount && n < static_cast<int>(m_aPages.size()); ++n)
        if (m_aPages[static_cast<size_t>(n)] > 0)
            m_aObjMap.push_back({m_aPages[static_cast<size_t>(n)], n});
    m_nMapSorted = 0;
    EnsureMapSorted();
    return true;
}

namespace {

// Sorts by object number and then by page number, which keeps the records of one object together
// with its first place in front; the binary searches by object number depend on it.
bool RecordLess(CBTree::SPageRecord const& a, CBTree::SPageRecord const& b)
{
    return a.nObjNumber != b.nObjNumber ? a.nObjNumber < b.nObjNumber : a.nPageNumber < b.nPageNumber;
}

} // namespace

void CBTree::EnsureMapSorted()
{
    // Appending only adds at the end; one sort and merge takes all of them in.
    if (m_nMapSorted >= m_aObjMap.size()) {
        m_nMapSorted = m_aObjMap.size();
        return;
    }
    // The first m_nMapSorted records are in order already. With 1000 of them and 3 appended, just
    // the 3 are sorted and then merged in.
    auto const middle = m_aObjMap.begin() + static_cast<std::ptrdiff_t>(m_nMapSorted);
    std::sort(middle, m_aObjMap.end(), RecordLess);
    std::inplace_merge(m_aObjMap.begin(), middle, m_aObjMap.end(), RecordLess);
    m_nMapSorted = m_aObjMap.size();
}

// The caller must first have raised the numbers of the pages from nPage on; here just the new
// record goes to its sorted place.
void CBTree::MapInsert(int nObjNumber, int nPage)
{
    EnsureMapSorted();
    SPageRecord const record{nObjNumber, nPage};
    m_aObjMap.insert(std::upper_bound(m_aObjMap.begin(), m_aObjMap.end(), record, RecordLess), record);
    m_nMapSorted = m_aObjMap.size();
}

// Takes out the record that matches both numbers, since a page listed twice has several, and then
// closes the gap in the numbering.
void CBTree::MapRemove(int nObjNumber, int nPage)
{
    EnsureMapSorted();
    auto it = std::lower_bound(m_aObjMap.begin(), m_aObjMap.end(), nObjNumber,
                               [](SPageRecord const& r, int n) { return r.nObjNumber < n; });
    for (; it != m_aObjMap.end() && it->nObjNumber == nObjNumber; ++it) {
        if (it->nPageNumber == nPage) {
            m_aObjMap.erase(it);
            m_nMapSorted = m_aObjMap.size();
            break;
        }
    }
    // After page 3 is gone, page 4 becomes 3. Lowering all later numbers by one keeps the sort
    // order, so no new sort is needed.
    for (SPageRecord& r : m_aObjMap)
        if (r.nPageNumber > nPage)
            --r.nPageNumber;
}

// ---------------------------------------------------------------------------------------
// Changing the tree

bool CBTree::Ancestors(CObjectPtr const& pNode, std::vector<CObjectPtr>& chain)
{
    // The chain runs from pNode itself up to the root, both included. The result is true just when
    // the root was reached; a chain that ends elsewhere says nothing about this tree's counts.
    chain.clear();
    CObject* const pRoot = GetRoot().get();
    CObjectPtr pCurrent = pNode;
    while (RUV::IsObjectAddress(pCurrent.get())) {
        for (CObjectPtr const& p : chain)
            if (p.get() == pCurrent.get()) {
                RUV_LOG_ERROR("Loop detected in the page tree's Parent chain at object {:d}.",
                              pCurrent->GetObjNumber());
                return false;
            }
        chain.push_back(pCurrent);
        if (pCurrent.get() == pRoot)
            return true;
        if (static_cast<int>(chain.size()) > c_nMaxDepth)
            return false;
        pCurrent = pCurrent->GetEntry("Parent");
    }
    return false;
}

bool CBTree::AddToCounts(CObjectPtr const& pNode, int nDelta)
{
    std::vector<CObjectPtr> chain;
    if (!Ancestors(pNode, chain))
        return false;
    for (CObjectPtr const& p : chain)
        p->AddEntry("Count", Integer(std::max(ClaimedCount(p), 0) + nDelta));
    return true;
}

// The new node is locked, which keeps it in memory until Store unlocks and writes it. Kids and
// Count are left to the caller and to Append.
CObjectPtr CBTree::NewNode(CObjectPtr const& pParent)
{
    CObjectPtr const pNode = m_pFile->CreateObject(0, 0, Category(CDocument::eKindPageTree));
    pNode->Lock();
    pNode->AddEntry("Type", Name("Pages"));
    if (RUV::IsObjectAddress(pParent.get()))
        pNode->AddEntry("Parent", pParent);
    return pNode;
}

// Makes a locked page that is not in the tree yet; AddPage gives it its place and takes the locks
// off.
CObjectPtr CBTree::CreatePage()
{
    if (!m_pFile)
        return CObjectPtr();
    CObjectPtr const pPage = m_pFile->CreateObject(0, 0, Category(CDocument::eKindPage));
    pPage->Lock();
    pPage->AddEntry("Type", Name("Page"));
    // Tabs with the value S makes the tab order follow the document structure. The key came with
    // PDF 1.5, which the version test respects.
    if (m_pCompliance && m_pCompliance->GetConformanceLevel() == CCompliance::eLevelA &&
        m_pCompliance->GetVersion() > RUV::CMajorMinorVersion(1, 4))
        pPage->AddEntry("Tabs", Name("S"));
    return pPage;
}

// Makes the page as the output counterpart of a source page. Whether the object was created by
// this call is not looked at, so an existing one is locked and given the same entries.
CObjectPtr CBTree::CreatePage(CObjectPtr const& pSource)
{
    if (!m_pFile)
        return CObjectPtr();
    bool bCreated = false;
    CObjectPtr const pPage =
        m_pFile->CreateOutputObject(pSource->GetFile(), pSource->GetObjNumber(), bCreated, Category(CDocument::eKindPage));
    if (!RUV::IsObjectAddress(pPage.get()))
        return CObjectPtr();
    pPage->Lock();
    pPage->AddEntry("Type", Name("Page"));
    if (m_pCompliance && m_pCompliance->GetConformanceLevel() == CCompliance::eLevelA &&
        m_pCompliance->GetVersion() > RUV::CMajorMinorVersion(1, 4))
        pPage->AddEntry("Tabs", Name("S"));
    return pPage;
}

// Adds the page in m_pFound behind the last one. Level 0 is the catalog, level 1 the root node,
// and nodes at level m_nDepth hold the pages. Null means that the page was placed; getting
// m_pFound back means that this subtree is full, and the caller then makes room beside or above
// it.
CObjectPtr CBTree::Append(CObjectPtr pNode, int nLevel)
{
    if (nLevel > c_nMaxDepth)
        return m_pFound;
    if (nLevel == 0) {
        CObjectPtr pRoot = pNode->GetEntry("Pages");
        if (!pRoot->IsDictionary()) {
            // A catalog without a tree gets one.
            pRoot = NewNode(CObjectPtr());
            pRoot->AddEntry("Kids", CObjectPtr(new CArrayObject()));
            pRoot->AddEntry("Count", Integer(0));
            pNode->AddEntry("Pages", pRoot);
        }
        if (!RUV::IsObjectAddress(Append(pRoot, 1).get()))
            return CObjectPtr();
        // The root is full: a new root above it.
        CObjectPtr const pNewRoot = NewNode(CObjectPtr());
        // Starts with the old root's pages; the page being added is counted at the end of this
        // call, once it has its place.
        pNewRoot->AddEntry("Count", Integer(std::max(ClaimedCount(pRoot), 0)));
        CObjectPtr const pKids(new CArrayObject());
        pKids->Add(pRoot);
        pNewRoot->AddEntry("Kids", pKids);
        pRoot->AddEntry("Parent", pNewRoot);
        pNode->AddEntry("Pages", pNewRoot);
        // The new root pushes the old nodes down by one level, so those that hold pages are again
        // at level m_nDepth.
        ++m_nDepth;
        Store(pRoot);
        // Control goes on below the branches, where a new node for the page is hung beside the old
        // root.
        pNode = pNewRoot;
        nLevel = 1;
    } else {
        CObjectPtr pKids = pNode->GetEntry("Kids");
        if (!pKids->IsArray()) {
            pKids = new CArrayObject();
            pNode->AddEntry("Kids", pKids);
        }
        if (nLevel >= m_nDepth) {
            if (pKids->GetSize() >= c_nMaxKids)
                return m_pFound;
            pKids->Add(m_pFound);
            Touch(pNode, pKids);
            m_pFound->AddEntry("Parent", pNode);
            pNode->AddEntry("Count", Integer(std::max(ClaimedCount(pNode), 0) + 1));
            return CObjectPtr();
        }
        // The step below goes into the last kid, so an empty inner node needs one first.
        if (pKids->GetSize() == 0) {
            pKids->Add(NewNode(pNode));
            Touch(pNode, pKids);
        }
        // Just the last kid is tried: free room in an earlier one would put the page before
        // others.
        if (!RUV::IsObjectAddress(Append(pKids->GetAt(pKids->GetSize() - 1), nLevel + 1).get())) {
            // Each level adds its 1 on the way back, after the page has been placed, so a full
            // subtree leaves the counts as they were.
            pNode->AddEntry("Count", Integer(std::max(ClaimedCount(pNode), 0) + 1));
            return CObjectPtr();
        }
    }
    // Room for one more kid.
    CObjectPtr const pKids = pNode->GetEntry("Kids");
    if (pKids->GetSize() >= c_nMaxKids)
        return m_pFound;
    CObjectPtr const pNewNode = NewNode(pNode);
    pKids->Add(pNewNode);
    Touch(pNode, pKids);
    if (RUV::IsObjectAddress(Append(pNewNode, nLevel + 1).get()))
        return m_pFound;
    pNode->AddEntry("Count", Integer(std::max(ClaimedCount(pNode), 0) + 1));
    return CObjectPtr();
}

CObjectPtr CBTree::InsertBefore(CObjectPtr& pPage, int nIndex)
{
    // The page now at the index, its parent and its place there.
    CObjectPtr const pAt = GetPage(nIndex);
    CObjectPtr const pParent = pAt->GetEntry("Parent");
    CObjectPtr const pKids = pParent->GetEntry("Kids");
    int const nKids = pKids->GetSize();
    int nPlace = -1;
    for (int i = 0; i < nKids && nPlace < 0; ++i)
        if (pKids->GetAt(i).get() == pAt.get())
            nPlace = i;
    std::vector<CObjectPtr> chain;
    // Place and chain are checked before the first change, so a failed attempt leaves the tree as
    // it was and AddPage can repair it and try again.
    if (nPlace < 0 || !pKids->IsArray() || !Ancestors(pParent, chain))
        return CObjectPtr();
    // Insert opens a slot and SetAt fills it, which moves the page that was there one place on.
    pKids->Insert(nPlace);
    pKids->SetAt(nPlace, pPage);
    Touch(pParent, pKids);
    pPage->AddEntry("Parent", pParent);
    for (CObjectPtr const& p : chain)
        p->AddEntry("Count", Integer(std::max(ClaimedCount(p), 0) + 1));
    return pParent;
}

// Puts the page in so that it becomes page nIndex. A negative index or count + 1 appends; 0 or a
// number beyond that is refused with 0. With 3 pages, index 2 makes the former page 2 page 3.
int CBTree::AddPage(CObjectPtr& pPage, int nIndex)
{
    m_kidStarts.clear();
    Reconcile();
    int const nCount = GetPageCount();
    if (!m_pFile || !pPage->IsDictionary() || nIndex == 0 || nIndex > nCount + 1)
        return 0;
    // A page needs a media box and resources, its own or inherited. Inherited ones are found just
    // if the page already has a Parent, which a newly made page does not.
    if (!RUV::IsObjectAddress(CPage::GetAttribute(pPage, "MediaBox").get()))
        pPage->AddEntry("MediaBox", static_cast<CObjectPtr>(CPage::GetDefaultMediaBox()));
    if (!RUV::IsObjectAddress(CPage::GetAttribute(pPage, "Resources").get()))
        pPage->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));
    // Append reads the page from this member, and it is cleared again on each way out below.
    m_pFound = pPage;
    int const nObjNumber = pPage->GetObjNumber();

    if (nIndex < 0 || nIndex == nCount + 1) {
        if (RUV::IsObjectAddress(Append(m_pFile->GetRootObject(), 0).get())) {
            m_pFound = nullptr;
            return 0;
        }
        int const nNew = nCount + 1;
        if (m_aPages.empty())
            m_aPages.push_back(0);
        // Unknown pages up to the old count get 0, so the new number lands at its own index: with
        // 3 pages the table is brought to 4 entries and the new page becomes entry 4.
        m_aPages.resize(static_cast<size_t>(nNew), 0);
        m_aPages.push_back(nObjNumber);
        // A map that covers all old pages takes the new record at its end, to be sorted in later.
        // Another one is dropped and built again on demand.
        if (static_cast<int>(m_aObjMap.size()) + 1 == nNew) {
            m_aObjMap.push_back({nObjNumber, nNew});
        } else {
            m_aObjMap.clear();
            m_nMapSorted = 0;
        }
    } else {
        CObjectPtr pParent = InsertBefore(pPage, nIndex);
        if (!RUV::IsObjectAddress(pParent.get())) {
            // The page there is not where its Parent says: repaired once, then tried again.
            RepairTree();
            Reconcile();
            if (nIndex <= m_nCount)
                pParent = InsertBefore(pPage, nIndex);
        }
        if (!RUV::IsObjectAddress(pParent.get())) {
            m_pFound = nullptr;
            return 0;
        }
        if (static_cast<int>(m_aPages.size()) < nIndex)
            m_aPages.resize(static_cast<size_t>(nIndex), 0);
        m_aPages.insert(m_aPages.begin() + nIndex, nObjNumber);
        if (!m_aObjMap.empty()) {
            // The later pages move up before the new record goes in, or it would be raised as
            // well.
            for (SPageRecord& r : m_aObjMap)
                if (r.nPageNumber >= nIndex)
                    ++r.nPageNumber;
            MapInsert(nObjNumber, nIndex);
        }
    }
    m_pFound = nullptr;
    ++m_nCount;
    if (static_cast<int>(m_aPages.size()) < m_nCount + 1)
        m_aPages.resize(static_cast<size_t>(m_nCount) + 1, 0);
    MarkPage(pPage);

    // All locks are taken off, whoever set them, and a page that could be stored is unloaded, so
    // adding many pages does not keep them all in memory.
    while (pPage->IsLocked())
        pPage->Unlock();
    if (pPage->Store(true))
        pPage->Unload();
    return m_nCount + 1;
}

CObjectPtr CBTree::DoRemovePage(int nPage)
{
    CObjectPtr const pPage = GetPage(nPage);
    CObjectPtr const pParent = pPage->GetEntry("Parent");
    CObjectPtr const pKids = pParent->GetEntry("Kids");
    if (!RUV::IsObjectAddress(pPage.get()) || !pKids->IsArray() || pKids->GetSize() == 0)
        return CObjectPtr();
    int const nKids = pKids->GetSize();
    int nPlace = -1;
    for (int i = 0; i < nKids && nPlace < 0; ++i)
        if (pKids->GetAt(i).get() == pPage.get())
            nPlace = i;
    std::vector<CObjectPtr> chain;
    // As in InsertBefore, nothing is changed until the place and the whole chain are known, which
    // lets RemovePage repair and try again.
    if (nPlace < 0 || !Ancestors(pParent, chain))
        return CObjectPtr();
    pKids->Delete(nPlace);
    Touch(pParent, pKids);
    for (CObjectPtr const& p : chain)
        p->AddEntry("Count", Integer(std::max(ClaimedCount(p) - 1, 0)));
    return pPage;
}

// Takes the page out of the tree and returns it; the page object itself lives on, which MovePage
// relies on to add it again.
CObjectPtr CBTree::RemovePage(int nPage)
{
    m_kidStarts.clear();
    Reconcile();
    if (nPage < 1 || nPage > GetPageCount())
        return CObjectPtr::Null;
    CObjectPtr pPage = DoRemovePage(nPage);
    if (!RUV::IsObjectAddress(pPage.get()) && RUV::IsObjectAddress(GetPage(nPage).get())) {
        // The page is not where its Parent says: repaired once, then tried again.
        RepairTree();
        Reconcile();
        if (nPage <= m_nCount)
            pPage = DoRemovePage(nPage);
    }
    if (!RUV::IsObjectAddress(pPage.get()))
        return CObjectPtr::Null;
    // Erasing moves the later entries down, so index and page number agree again.
    if (nPage < static_cast<int>(m_aPages.size()))
        m_aPages.erase(m_aPages.begin() + nPage);
    if (!m_aObjMap.empty())
        MapRemove(pPage->GetObjNumber(), nPage);
    --m_nCount;
    return pPage;
}

// nTo is the number the page has afterwards. Moving page 2 to 4 in A B C D E first leaves A C D E,
// then puts B before E: A C D B E.
bool CBTree::MovePage(int nFrom, int nTo)
{
    Reconcile();
    int const nCount = GetPageCount();
    if (nFrom < 1 || nFrom > nCount || nTo < 1 || nTo > nCount)
        return false;
    if (nFrom == nTo)
        return true;
    // What the page inherits where it is goes with it: under another parent it would
    // inherit something else.
    CObjectPtr pPage = GetPage(nFrom);
    for (char const* szKey : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
        if (pPage->GetIndex(szKey) >= 0)
            continue;
        CObjectPtr const pValue = CPage::GetAttribute(pPage, szKey);
        if (RUV::IsObjectAddress(pValue.get()))
            pPage->AddEntry(szKey, pValue);
    }
    pPage = RemovePage(nFrom);
    if (!RUV::IsObjectAddress(pPage.get()))
        return false;
    if (AddPage(pPage, nTo) > 0)
        return true;
    // Put back where it was rather than lose it.
    AddPage(pPage, nFrom);
    return false;
}

// ---------------------------------------------------------------------------------------
// Storing

void CBTree::Store()
{
    if (m_pFile)
        Store(m_pFile->GetRootObject());
}

void CBTree::Store(CObjectPtr const& pNode)
{
    // Depth first with an explicit stack: what hangs below a changed node is written
    // before the node, and a node met again (a loop of Kids or Pages) is not entered.
    struct SFrame {
        CObjectPtr pNode;
        std::vector<CObjectPtr> children;
        size_t nNext = 0;
    };
    std::unordered_set<int> entered;
    std::vector<SFrame> stack;
    // Opens a frame for a node that was not met before and lists what hangs below it. A failed
    // test just returns, and the loop goes on with the next child.
    auto const enter = [&](CObjectPtr const& p) {
        if (!RUV::IsObjectAddress(p.get()))
            return;
        int const nNumber = p->GetObjNumber();
        if (nNumber > 0 && !entered.insert(nNumber).second)
            return;
        SFrame frame;
        frame.pNode = p;
        // Below an unchanged node nothing is walked. Adding or removing a page writes Count on
        // each ancestor up to the root, which keeps the changed nodes within reach.
        if (p->IsDirty() && static_cast<int>(stack.size()) < c_nMaxDepth) {
            CObjectPtr const pType = p->GetEntry("Type");
            if (pType->NameIs("Pages")) {
                CObjectPtr const pKids = p->GetEntry("Kids");
                int const nKids = pKids->GetSize();
                for (int i = 0; i < nKids; ++i)
                    frame.children.push_back(pKids->GetAt(i));
            } else if (pType->NameIs("Catalog")) {
                frame.children.push_back(p->GetEntry("Pages"));
            }
        } else if (p->IsDirty()) {
            RUV_LOG_ERROR("The page tree is nested deeper than {:d} levels; the nodes below are not written.",
                          c_nMaxDepth);
        }
        stack.push_back(static_cast<SFrame&&>(frame));
    };
    enter(pNode);
    while (!stack.empty()) {
        SFrame& top = stack.back();
        if (top.nNext < top.children.size()) {
            // Copied out, with nNext already advanced, because enter may grow the stack and leave
            // top referring to freed memory.
            CObjectPtr const pChild = top.children[top.nNext++];
            enter(pChild);
            continue;
        }
        // Held here because pop_back destroys the frame and the handle in it.
        CObjectPtr const pDone = top.pNode;
        stack.pop_back();
        // Just locked nodes are written here, as NewNode leaves them; the others serve as a way to
        // the nodes below.
        if (pDone->IsLocked()) {
            pDone->Unlock();
            pDone->Store(true);
        }
    }
}

} // namespace PDF
