// The page tree of one document: the catalog's "Pages" root, its intermediate nodes and
// the page dictionaries at its leaves. The document makes one when it opens or creates
// a file, stores it when the document is ended and deletes it on close.
//
// The pages of a tree are its leaves in "Kids" order. The page count is settled once,
// from the root's "Count" when that is an integer no larger than the cross-reference
// size, else from a repair; it then changes only with an edit through the tree (which
// takes over what a repair found). "Count" entries below are guides for finding a page
// by number, checked as a search passes them: a kid that loops, is held directly, has no
// usable count or claims more than its node has left, or a node whose kids do not hold
// the target, make the tree repair itself once, after which every count is the number of
// leaves below its node, every "Parent" points to the node that lists it and every kid is
// an object of its own. Pages a repair does not find are empty up to the settled count.
// Walks are bounded in depth and never enter a node twice, so loops of "Kids" or
// "Parent" end ("Loop detected in the page tree" is logged).
//
// Page dictionaries met by a walk are unloaded again: a tree of many pages is walked
// without being held in memory. The object number of every page met is cached in the
// page array. A page's number is found up its "Parent" chain, from the counts of the kids
// before it at each level, and believed when the lookup by that number finds the page;
// otherwise the whole tree is walked once and the object map (page by object number)
// answers from then on, kept in step by every insert, removal and move.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace PDF {

class CCompliance;
class CDocument;
class CFile;

class CBTree {
public:
    // One page of the object map.
    struct SPageRecord {
        int32_t nObjNumber;
        int32_t nPageNumber;
    };

    // A page tree over the file's catalog. The page mark goes into the user data of the
    // page dictionaries met; the compliance (may be null) decides what new pages get.
    CBTree(CFile* pFile, CDocument* pDocument, void* pPageMark, CCompliance const* pCompliance);
    virtual ~CBTree();
    CBTree(CBTree const&) = delete;
    CBTree& operator=(CBTree const&) = delete;

    // The number of pages; 0 without a root.
    int GetPageCount();
    // The page of a number (from 1), empty when there is none.
    CObjectPtr GetPage(int nPage);
    // The number of a page object, 0 when it is no page of this tree.
    int GetPage(CObjectPtr const& pPage);

    // The search below a node for the target (a number, or the found page when the
    // target number is 0); nCount returns the number of pages under the node.
    bool Search(CObjectPtr& pNode, CObjectPtr const& pParent, int nFirst, int& nCount);
    // Rebuilds the subtree under a node: kids that are neither pages nor nodes with
    // pages are dropped, every "Count" is recomputed and every "Parent" set to the node
    // that lists it; nCount returns the pages found. Entries are only written where they
    // change, so repairing a sound tree changes nothing.
    void Repair(CObjectPtr& pNode, CObjectPtr const& pParent, int nFirst, int& nCount);

    // Inserts the page so that it becomes page nIndex, or appends it for a negative index
    // or the page count + 1. Returns the page count + 1 afterwards; 0 when nothing was
    // added (another index, an empty page, no root to add to).
    int AddPage(CObjectPtr& pPage, int nIndex);
    // Places the found page under the node at the level (0: the catalog); empty when
    // placed, the page when the node's subtree is full.
    CObjectPtr Append(CObjectPtr pNode, int nLevel);
    // Takes page n out of the tree and returns it (empty when there is none). The page
    // keeps its own "Parent".
    CObjectPtr RemovePage(int nPage);
    // Moves page nFrom so that it becomes page nTo.
    bool MovePage(int nFrom, int nTo);

    // A new locked page dictionary in the file, not yet in the tree.
    CObjectPtr CreatePage();
    // The new page of the output file that stands for a page of another file.
    CObjectPtr CreatePage(CObjectPtr const& pSource);

    // Writes the changed nodes from the catalog down.
    void Store();
    // For one node and the nodes under it: a changed node first stores what hangs below
    // it (the kids of a /Pages node, the root of the /Catalog), then a locked node is
    // unlocked and written. The walk is bounded in depth and never enters a node twice.
    void Store(CObjectPtr const& pNode);

    // Knows the object number of every page (one walk of the whole tree); true.
    bool CreatePageArray();
    // Builds the object map; true.
    bool CreatePageObjMap();

    // Nodes below the root deeper than this are not walked (real trees of twenty kids a
    // node need a few levels for millions of pages).
    static constexpr int c_nMaxDepth = 512;
    // Kids a node gets at most when pages are appended.
    static constexpr int c_nMaxKids = 20;

    CFile* GetFile() const noexcept { return m_pFile; }
    CDocument* GetDocument() const noexcept { return m_pDocument; }
    void* GetPageMark() const noexcept { return m_pPageMark; }
    void* GetNodeMark() const noexcept { return m_pNodeMark; }
    CCompliance const* GetCompliance() const noexcept { return m_pCompliance; }
    // Node levels above the pages that appending uses.
    int GetDepth() const noexcept { return m_nDepth; }
    // How often the tree was repaired (diagnostics and tests).
    int GetRepairCount() const noexcept { return m_nRepairs; }
    // The node met again inside its own subtree (a cycle of "Kids"), 0 while none was
    // met. The walks cut the cycle there: the pages below the repeated node are counted
    // once, where it was first met.
    int GetCycleObject() const noexcept { return m_nCycleObject; }

private:
    CObjectPtr GetRoot() const;
    TObjStmCategory Category(int nKind) const;
    // Repairs the whole tree from the root and caches the count.
    void RepairTree();
    // The count a node claims; -1 when it is no usable count.
    static int ClaimedCount(CObjectPtr const& pNode);
    // Whether a dictionary is a leaf of the tree (marked, or without "Kids").
    bool IsPage(CObjectPtr const& pNode);
    void MarkPage(CObjectPtr const& pPage);
    // The number of a page from its "Parent" chain and the counts of the kids before it;
    // 0 when the chain breaks, loops or has no usable counts.
    int NumberByParents(CObjectPtr const& pPage);
    // A new object of the file holding a dictionary met directly in "Kids"; empty when
    // none can be made.
    CObjectPtr MakeIndirect(CObjectPtr const& pDictionary, bool bPage);
    // Before an edit: the settled count becomes what the last repair found.
    void Reconcile();
    void RecordPage(int nPage, int nObjNumber);
    // A walk met a node on its own path: remembered, and reported once to the file.
    void NoteCycle(int nObjNumber);
    // The nodes from a node up the "Parent" chain to the root, bounded and loop-free;
    // false when the chain loops or is too deep.
    bool Ancestors(CObjectPtr const& pNode, std::vector<CObjectPtr>& chain);
    // Adds the difference to the "Count" of the node and of every node above it.
    bool AddToCounts(CObjectPtr const& pNode, int nDelta);
    CObjectPtr NewNode(CObjectPtr const& pParent);
    // Marks a node changed after its direct "Kids" array changed.
    static void Touch(CObjectPtr const& pNode, CObjectPtr const& pKids);
    CObjectPtr InsertBefore(CObjectPtr& pPage, int nIndex);
    void EnsureMapSorted();
    void MapInsert(int nObjNumber, int nPage);
    void MapRemove(int nObjNumber, int nPage);
    CObjectPtr DoRemovePage(int nPage);

    CFile* m_pFile;
    CDocument* m_pDocument;
    void* m_pPageMark;
    void* m_pNodeMark = nullptr;
    // Entry n: object number of page n, 0 while unknown; entry 0 stands for no page.
    std::vector<int32_t> m_aPages;
    int m_nTarget = 0;
    int m_nCount = -1;
    // The pages the last repair found while the count was settled, -1 when taken over.
    int m_nTreeCount = -1;
    CObjectPtr m_pFound;
    // Empty or one record per page; sorted by object number up to m_nMapSorted, the
    // records appended since then are sorted in when the map is next used.
    std::vector<SPageRecord> m_aObjMap;
    size_t m_nMapSorted = 0;
    int m_nDepth = 1;
    CCompliance const* m_pCompliance;

    // The walk in progress: its depth, the nodes on its path, the nodes it entered.
    int m_nWalkDepth = 0;
    std::vector<CObject*> m_aPath;
    std::unordered_set<int> m_visitedNodes;
    // Per node searched: the first page (from the node's first) of each kid passed so
    // far. Dropped by every edit and repair.
    struct SKidStarts {
        CObjectPtr pNode;
        std::vector<int> starts;
    };
    std::unordered_map<CObject const*, SKidStarts> m_kidStarts;
    std::unordered_set<int> m_visitedPages;
    // A search met counts that disagree: the tree is repaired before the next answer.
    bool m_bInconsistent = false;
    // Every page's number is in the page array (after a whole walk).
    bool m_bComplete = false;
    int m_nRepairs = 0;
    int m_nCycleObject = 0;
};

} // namespace PDF
