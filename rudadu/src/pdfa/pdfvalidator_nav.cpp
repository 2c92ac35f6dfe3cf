// The navigation structures: the outline with its sibling chains and recomputed counts,
// explicit destinations, and the node form, keys, Limits and cycles of name and number
// trees. Every walk unloads what it has checked, so large outlines and trees do not stay
// in memory.
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/syntax/pdferror.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errKeyMissing = 0x80410604;
constexpr TPDFErrorCode c_errKeyValue = 0x80410607;
constexpr TPDFErrorCode c_errKeyProhibited = 0x80410609;
constexpr TPDFErrorCode c_errKeyType = 0x80410603;
constexpr TPDFErrorCode c_errKeyForbidden = 0x00418608;
constexpr TPDFErrorCode c_errKeysInconsistent = 0x0041860C;
constexpr TPDFErrorCode c_errDestPage = 0x8341060F;
constexpr TPDFErrorCode c_errDestKind = 0x83410610;
constexpr TPDFErrorCode c_errDestOperands = 0x83410611;
constexpr TPDFErrorCode c_errNotStructElem = 0x03428609;

char const c_szCyclic[] = "<cyclic reference>";

// The same object: both absent, the very pointer, or the same indirect object.
bool SameObject(CObjectPtr const& a, CObjectPtr const& b)
{
    // The absence test comes first because the number comparison below dereferences both pointers.
    // One absent and one present object differ.
    if (!Given(a) || !Given(b))
        return !Given(a) && !Given(b);
    if (a.get() == b.get())
        return true;
    int const n = a->GetObjNumber();
    // Direct objects have number 0, so the n != 0 test keeps two different direct objects from
    // matching through equal zero numbers.
    return n != 0 && n == b->GetObjNumber() && a->GetGenNumber() == b->GetGenNumber();
}

// "n g R"; a missing or direct object is written as object and generation 0.
template <std::size_t N>
void Reference(CObjectPtr const& p, char (&sz)[N])
{
    // An absent or direct object comes out as "0 0 R", so a report that expects no object shows
    // that text as its value.
    int const n = IsIndirect(p) ? p->GetObjNumber() : 0;
    int const g = n > 0 ? p->GetGenNumber() : 0;
    std::snprintf(sz, N, "%d %d R", n, g);
}

// Puts the reference that was read in v1 and the one the walk expected in v2. An unwanted Prev on
// a chain's first item therefore has "0 0 R" as v2.
RUV::CContextError* KeyValueError(char const* szKey, CObjectPtr const& pFound, CObjectPtr const& pExpected)
{
    char szFound[20];
    char szExpected[20];
    Reference(pFound, szFound);
    Reference(pExpected, szExpected);
    RUV::CContextError* const pError = CValidatorErrors::Create(c_errKeyValue, eIssuePdf, "key", szKey);
    pError->GetProperties().Add("v1", szFound);
    pError->GetProperties().Add("v2", szExpected);
    return pError;
}

RUV::CContextError* CyclicError(char const* szKey)
{
    RUV::CContextError* const pError = CValidatorErrors::Create(c_errKeyProhibited, eIssuePdf, "key", szKey);
    pError->GetProperties().Add("val", c_szCyclic);
    return pError;
}

// The operand count of a destination kind, -1 for an unknown kind.
int DestinationOperands(CObjectPtr const& pKind)
{
    struct SKind {
        char const* szName;
        int nOperands;
    };
    // Operands are counted after the page and the kind, so XYZ with 3 belongs to an array of 5
    // elements and FitR with 4 to one of 6.
    static SKind const kinds[] = {{"XYZ", 3}, {"Fit", 0},  {"FitH", 1},  {"FitV", 1},
                                  {"FitR", 4}, {"FitB", 0}, {"FitBH", 1}, {"FitBV", 1}};
    for (SKind const& kind : kinds)
        if (pKind->NameIs(kind.szName))
            return kind.nOperands;
    return -1;
}

// Unlocks a node (its lock taken by the walk) and lets it drop its value.
void Release(CObjectPtr const& p)
{
    // Must be paired with a successful Lock(): the outline walk passes in just those items whose
    // Lock() returned true.
    p->Unlock();
    p->Unload();
}

} // namespace

// ---------------------------------------------------------------------------------------
// Outlines

bool CValidator::OnOutlines(CObjectPtr const& pRoot)
{
    if (!Given(pRoot))
        return true;
    CObjectNumberGuard const number(this, pRoot);
    CStaticContextDescription const desc(m_pChainTop, "outlines");
    ValidateDictionary(&g_outlines, pRoot, eIssuePdf);
    // Both sets and the depth are members shared by the mutually recursive CheckOutlineChain and
    // OnOutlineItem, so they must be reset before the walk starts. The path set holds the chains
    // now open and finds cycles; the visited set holds every item met so far and prevents repeated
    // checks.
    m_outlineVisited.clear();
    m_nOutlineDepth = 0;
    // The root is on the path: a First or Next back to it closes a cycle.
    m_outlinePath.clear();
    m_outlinePath.insert(KeyOf(pRoot));
    m_outlineVisited.insert(KeyOf(pRoot));
    // Holds references to the member sets, so the destructor empties the members themselves, on a
    // normal return as well as when a report throws.
    struct CLeave {
        CObjectPtr const& m_p;
        std::unordered_set<std::uintptr_t>& m_visited;
        std::unordered_set<std::uintptr_t>& m_path;
        ~CLeave()
        {
            m_p->Unload();
            m_visited.clear();
            m_path.clear();
        }
    } const leave{pRoot, m_outlineVisited, m_outlinePath};
    CheckOutlineChain(pRoot, true);
    return true;
}

// Follows Next from the holder's First, hands each item not yet visited to OnOutlineItem, which
// calls back here for the item's own children, and then compares the holder's Last and Count with
// what the walk found. With bChildren false no item is taken: the expected Last is then absent and
// the expected Count 0, which lets a holder with a cyclic First still have these two keys checked
// without descending.
void CValidator::CheckOutlineChain(CObjectPtr const& pHolder, bool bChildren)
{
    // Each item adds 1 plus its own Count if that is positive; a negative Count adds nothing more.
    // Items with Count 2, Count -3 and no Count give 3 + 1 + 1 = 5.
    long long nCount = 0;
    CObjectPtr pPrevious;
    // The items of this chain, locked (kept loaded) and on the path until the chain is
    // done.
    std::vector<CObjectPtr> visited;
    // Lists just the keys this chain put on the path itself. A key already there belongs to the
    // root or an outer chain, and erasing it here would hide later cycles through that object.
    std::vector<std::uintptr_t> path;
    struct CLeave {
        std::vector<CObjectPtr>& m_items;
        std::vector<std::uintptr_t>& m_keys;
        std::unordered_set<std::uintptr_t>& m_path;
        ~CLeave()
        {
            for (CObjectPtr const& p : m_items)
                Release(p);
            for (std::uintptr_t n : m_keys)
                m_path.erase(n);
        }
    } const leave{visited, path, m_outlinePath};

    CObjectPtr pItem = bChildren ? pHolder->GetEntry("First") : CObjectPtr();
    while (Given(pItem)) {
        // An item is remembered for release only if the lock was taken, so that Release does not
        // undo a lock this chain does not hold.
        if (pItem->Lock())
            visited.push_back(pItem);
        std::uintptr_t const nKey = KeyOf(pItem);
        // The key goes on the path before the item's children are walked, so a First or Next below
        // it that leads back here is recognised as a cycle.
        if (m_outlinePath.insert(nKey).second)
            path.push_back(nKey);
        // An item reached before through another chain was checked there with its
        // children; shared items are walked once, not once per path.
        if (m_outlineVisited.insert(nKey).second)
            OnOutlineItem(pItem, pHolder);
        // Prev is compared even for an item visited before, since the expected neighbour depends
        // on the chain being walked. For the first item pPrevious is still absent, so a Prev there
        // is reported.
        CObjectPtr const pPrev = pItem->GetEntry("Prev");
        if (!SameObject(pPrev, pPrevious))
            ReportError(KeyValueError("Prev", pPrev, pPrevious));
        // The Count as written in the item is used, not the one recomputed for it. A wrong value
        // is reported at the item and still enters the sum of its holder.
        CObjectPtr const pCount = pItem->GetEntry("Count");
        int const nItemCount = pCount->IsInteger() ? pCount->GetIntegerValue() : 0;
        nCount += 1 + (nItemCount > 0 ? nItemCount : 0);
        pPrevious = pItem;
        CObjectPtr const pNext = pItem->GetEntry("Next");
        // pPrevious is already the current item here, so after the break Last is compared with the
        // final item before the cycle. For A, B and a Next back to A, the report comes at B, the
        // expected Last is B and B's share is in the sum.
        if (IsIndirect(pNext) && m_outlinePath.count(KeyOf(pNext)) != 0) {
            ReportError(CyclicError("Next"));
            break;
        }
        pItem = pNext;
    }

    CObjectPtr const pLast = pHolder->GetEntry("Last");
    if (!SameObject(pLast, pPrevious))
        ReportError(KeyValueError("Last", pLast, pPrevious));

    CObjectPtr const pCount = pHolder->GetEntry("Count");
    // A missing Count is reported only if the chain had items; a holder without any may omit it. A
    // Count that is present but no integer ends the check here without a comparison.
    if (!pCount->IsInteger()) {
        if (nCount != 0 && !Given(pCount)) {
            m_nIssueCategories |= eIssuePdf;
            ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "Count"));
        }
        return;
    }
    // Only the magnitude has to match, as the sign tells open from closed. With a sum of 5, both 5
    // and -5 pass; -4 is reported with v1 -4 and v2 -5, the expected value taking the sign that
    // was found. The wide type keeps the negation from overflowing for the smallest int.
    long long const c = pCount->GetIntegerValue();
    if ((c < 0 ? -c : c) != nCount) {
        m_nIssueCategories |= eIssuePdf;
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errKeyValue, eIssuePdf, "key", "Count");
        pError->GetProperties().Add("v1", c);
        pError->GetProperties().Add("v2", c < 0 ? -nCount : nCount);
        ReportError(pError);
    }
}

// pParent is the holder whose chain reached the item. Because an item is checked on its first
// visit only, an item shared by several chains has its Parent compared with the first holder that
// leads to it.
bool CValidator::OnOutlineItem(CObjectPtr const& pItem, CObjectPtr const& pParent)
{
    CObjectNumberGuard const number(this, pItem);
    CStaticContextDescription const desc(m_pChainTop, "outline item");
    ValidateDictionary(&g_outlineitem, pItem, eIssuePdf);

    CObjectPtr const pItemParent = pItem->GetEntry("Parent");
    if (!SameObject(pItemParent, pParent))
        ReportError(KeyValueError("Parent", pItemParent, pParent));

    CObjectPtr const pDest = pItem->GetEntry("Dest");
    CObjectPtr const pAction = pItem->GetEntry("A");
    if (Given(pDest) && Given(pAction)) {
        RUV::CContextError* const pError =
            CValidatorErrors::Create(c_errKeysInconsistent, eIssuePdf, "key1", "Dest");
        pError->GetProperties().Add("key2", "A");
        ReportError(pError);
    }
    if (Given(pDest))
        OnDestination(pDest, false);
    if (Given(pAction))
        OnAction(pAction);

    // Nesting beyond the traverser's bound is taken as a cycle, so that no outline
    // exhausts the stack.
    CObjectPtr const pFirst = pItem->GetEntry("First");
    // Either condition stops the descent: a First that is already on the path, or a child level at
    // the depth bound. The call with false still compares the item's Last and Count, against an
    // empty chain.
    if ((IsIndirect(pFirst) && m_outlinePath.count(KeyOf(pFirst)) != 0) ||
        (Given(pFirst) && m_nOutlineDepth >= c_nMaxDepth)) {
        ReportError(CyclicError("First"));
        CheckOutlineChain(pItem, false);
    } else {
        ++m_nOutlineDepth;
        // Lowers the depth again when the child chain is done or a report throws, so sibling items
        // start from the same level.
        struct CLeave {
            int& m_n;
            ~CLeave() { --m_n; }
        } const leave{m_nOutlineDepth};
        CheckOutlineChain(pItem, true);
    }

    if (m_bStrictMode) {
        CObjectPtr const pSE = pItem->GetEntry("SE");
        if (Given(pSE)) {
            // A direct object has number 0 and fails the first test, and the range test must
            // precede GetObjFlag. The flag is read as it stands now, so structure elements have to
            // be flagged before the outline is walked.
            int const n = pSE->GetObjNumber();
            if (n < 1 || n >= GetObjFlagCount() || (GetObjFlag(n) & eObjFlagStructElem) == 0) {
                RUV::CContextError* const pError =
                    CValidatorErrors::Create(c_errNotStructElem, eIssueStructure, "key", "SE");
                pError->GetProperties().Add("val", "that is not a structure element");
                ReportError(pError);
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Destinations

bool CValidator::OnDestination(CObjectPtr const& pDestination, bool bRemote)
{
    // Anything but an array, such as a named destination, is accepted here unexamined. The result
    // is true on every path; findings are passed on through ReportError alone.
    if (!pDestination->IsArray())
        return true;
    CObjectPtr const pPage = pDestination->GetAt(0);
    bool bPageValid = false;
    // A remote destination gives its page as an integer, because the page object lies in another
    // document. A local one must refer to an indirect dictionary of Type Page that the page tree
    // of this document also knows; without a document or page tree it is reported.
    if (bRemote) {
        bPageValid = pPage->IsInteger();
    } else if (IsIndirect(pPage) && pPage->IsDictionary()) {
        CObjectPtr const pType = pPage->GetEntry("Type");
        CBTree* const pTree = m_pDocument ? m_pDocument->GetPageTree() : nullptr;
        bPageValid = pType->NameIs("Page") && pTree && pTree->GetPage(pPage) != 0;
    }
    if (!bPageValid)
        ReportError(CValidatorErrors::Create(c_errDestPage, eIssuePdf));

    CObjectPtr const pKind = pDestination->GetAt(1);
    if (!pKind->IsName()) {
        ReportError(CValidatorErrors::Create(c_errDestKind, eIssuePdf));
        return true;
    }
    int nOperands = DestinationOperands(pKind);
    if (nOperands < 0) {
        ReportError(CValidatorErrors::Create(c_errDestKind, eIssuePdf));
        // Makes the expected size below -3 + 2 = -1, which no array has. An unknown kind is thus
        // reported for its operands too, and the operand loop is not reached.
        nOperands = -3;
    }
    if (pDestination->GetSize() != nOperands + 2) {
        ReportError(CValidatorErrors::Create(c_errDestOperands, eIssuePdf));
        return true;
    }
    for (int i = 2; i < nOperands + 2; ++i) {
        CObjectPtr const pOperand = pDestination->GetAt(i);
        if (!Given(pOperand))
            continue;
        if (!pOperand->IsNumber()) {
            ReportError(CValidatorErrors::Create(c_errDestOperands, eIssuePdf));
            break;
        }
        // Number limits are off while a destination operand is validated. The guard puts the
        // earlier setting back after each operand, also when ValidateNumber throws.
        bool const bSaved = m_bNumberLimits;
        m_bNumberLimits = false;
        struct CLeave {
            bool& m_b;
            bool m_bSaved;
            ~CLeave() { m_b = m_bSaved; }
        } const leave{m_bNumberLimits, bSaved};
        ValidateNumber(pOperand->GetRealValue(), pOperand->IsInteger(), false);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Name and number trees

bool CValidator::OnNameTree(CObjectPtr const& pNode, CObjectPtr const& pRoot)
{
    return CheckTree(pNode, pRoot, false);
}

bool CValidator::OnNumberTree(CObjectPtr const& pNode, CObjectPtr const& pRoot)
{
    return CheckTree(pNode, pRoot, true);
}

// Checks one node and recurses through OnNameTree or OnNumberTree for its Kids. False means a
// cycle or too deep a nesting and ends the walk at each level above; other findings are reported
// and leave the result true.
bool CValidator::CheckTree(CObjectPtr const& pNode, CObjectPtr const& pRoot, bool bNumbers)
{
    if (!Given(pNode))
        return true;
    // A node on the path closes a cycle; nesting beyond the traverser's bound is taken as
    // one too, so that no tree exhausts the stack.
    std::uintptr_t const nKey = KeyOf(pNode);
    // This test has to come before the one on m_treeVisited. A node on the path has been visited
    // as well, so in the other order a cycle would return true without a report.
    if (m_treePath.count(nKey) != 0 || m_nTreeDepth >= c_nMaxDepth) {
        char sz[128];
        Reference(pNode, sz);
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errKeyProhibited, eIssuePdf, "key", "Kids");
        pError->GetProperties().Add("val", sz);
        ReportError(pError);
        return false;
    }

    // A new tree starts at its root: the set of nodes checked in it starts empty, and the
    // set of an enclosing walk is back when it ends.
    bool const bRoot = SameObject(pNode, pRoot) && m_nTreeDepth == 0;
    std::unordered_set<std::uintptr_t> saved;
    if (bRoot)
        saved.swap(m_treeVisited);
    // Declared after saved and so destroyed before it: the swap returns the earlier set to the
    // member, and the keys of this tree go away with saved.
    struct CRestoreSet {
        bool m_bRoot;
        std::unordered_set<std::uintptr_t>& m_set;
        std::unordered_set<std::uintptr_t>& m_saved;
        ~CRestoreSet()
        {
            if (m_bRoot)
                m_set.swap(m_saved);
        }
    } const restore{bRoot, m_treeVisited, saved};
    // A node shared by several Kids arrays is checked once, not once per path.
    if (!m_treeVisited.insert(nKey).second)
        return true;

    // The node stays loaded while its subtree is checked and is unloaded after it.
    CObjectLockGuard const lock(pNode, true);
    CObjectNumberGuard const number(this, pNode);
    ++m_nTreeDepth;
    m_treePath.insert(nKey);
    // Taking the key off the path on leaving keeps a node shared by two branches from being
    // reported as a cycle; it stays in m_treeVisited and is skipped there.
    struct CLeave {
        int& m_n;
        std::unordered_set<std::uintptr_t>& m_path;
        std::uintptr_t m_nKey;
        ~CLeave()
        {
            --m_n;
            m_path.erase(m_nKey);
        }
    } const leave{m_nTreeDepth, m_treePath, nKey};

    char const* const szLeaves = bNumbers ? "Nums" : "Names";
    ValidateDictionary(bNumbers ? &g_numbertree : &g_nametree, pNode, eIssuePdf);

    CObjectPtr const pKids = pNode->GetEntry("Kids");
    CObjectPtr const pLeaves = pNode->GetEntry(szLeaves);
    // Kids takes precedence: if the node has leaves as well, they are reported as forbidden and
    // their entries are not walked.
    if (pKids->IsArray()) {
        if (Given(pLeaves))
            ReportError(CValidatorErrors::Create(c_errKeyForbidden, eIssuePdf, "key", szLeaves));
        int const nKids = pKids->GetSize();
        for (int i = 0; i < nKids; ++i) {
            CObjectPtr const pKid = pKids->GetAt(i);
            bool const bKid = bNumbers ? OnNumberTree(pKid, pRoot) : OnNameTree(pKid, pRoot);
            // Leaves at once, so the remaining kids and this node's Limits go unchecked after a
            // cycle; the guards above still undo path, depth and lock.
            if (!bKid)
                return false;
        }
    } else if (pLeaves->IsArray()) {
        int const nSize = pLeaves->GetSize();
        // Keys are at even positions, each followed by its value. In an array of 5 the key at 4 is
        // still checked but has no value to read. The index in a report is the array position, so
        // the second key is "Names[2]".
        for (int i = 0; i < nSize; i += 2) {
            CObjectPtr const pKey = pLeaves->GetAt(i);
            if (bNumbers ? !pKey->IsInteger() : !pKey->IsString()) {
                char szKey[32];
                std::snprintf(szKey, sizeof szKey, bNumbers ? "Nums[%d]" : "Names[%d]", i);
                RUV::CContextError* const pError = CValidatorErrors::Create(c_errKeyType, eIssuePdf, "key", szKey);
                pError->GetProperties().Add("type", bNumbers ? "integer" : "string");
                ReportError(pError);
            }
            // Values are not checked here; reading one marks it as reached.
            if (i + 1 < nSize) {
                CObjectPtr const pValue = pLeaves->GetAt(i + 1);
                if (IsIndirect(pValue)) {
                    pValue->GetValueObject();
                    // A value that is locked is in use further up, for instance by a walk in
                    // progress, and must stay loaded.
                    if (!pValue->IsLocked())
                        pValue->Unload();
                }
            }
        }
    }

    CObjectPtr const pLimits = pNode->GetEntry("Limits");
    bool const bBelowRoot = !SameObject(pNode, pRoot);
    if (!Given(pLimits)) {
        // The root may omit Limits, and so may a node with neither Kids nor leaves.
        if ((Given(pKids) || Given(pLeaves)) && bBelowRoot)
            ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "Limits"));
        return true;
    }
    // For name trees the check ends with the presence of Limits; the comparison with actual keys
    // is done for number trees.
    if (!bNumbers)
        return true;

    // The first and last keys of the node, from its own Nums or from its outer kids.
    CObjectPtr pLow;
    CObjectPtr pHigh;
    // Own Nums decide if present. Otherwise the outer kids supply the range, each from its Nums
    // or, if it has none, from its Limits as written. A first kid with Nums [1 a 4 b] and a last
    // kid with Limits [7 9] give 1 and 9.
    if (!Given(pLeaves)) {
        int const nKids = pKids->IsArray() ? pKids->GetSize() : 0;
        if (nKids > 0) {
            CObjectPtr const pFirst = pKids->GetAt(0);
            CObjectPtr const pFirstNums = pFirst->GetEntry("Nums");
            pLow = Given(pFirstNums) ? pFirstNums->GetAt(0) : pFirst->GetEntry("Limits")->GetAt(0);
            CObjectPtr const pLast = pKids->GetAt(nKids - 1);
            CObjectPtr const pLastNums = pLast->GetEntry("Nums");
            if (Given(pLastNums)) {
                int const n = pLastNums->GetSize();
                if (n >= 2)
                    pHigh = pLastNums->GetAt(n - 2);
            } else {
                pHigh = pLast->GetEntry("Limits")->GetAt(1);
            }
        }
    } else {
        int const n = pLeaves->GetSize();
        if (n >= 2) {
            pLow = pLeaves->GetAt(0);
            // The last key stands before the last value: for [1 a 4 b], n is 4 and position 2
            // holds the key 4.
            pHigh = pLeaves->GetAt(n - 2);
        }
    }
    if (!pLow->IsInteger() || !pHigh->IsInteger())
        return true;
    struct SLimit {
        char const* szKey;
        int nIndex;
        CObjectPtr const& pExpected;
    };
    // Each bound is compared by itself, so one node can yield two reports. With keys from 1 to 9,
    // Limits [1 8] gives one for "Limits[1]", with v1 8 and v2 9.
    SLimit const limits[] = {{"Limits[0]", 0, pLow}, {"Limits[1]", 1, pHigh}};
    for (SLimit const& limit : limits) {
        CObjectPtr const pValue = pLimits->GetAt(limit.nIndex);
        long long const nValue = pValue->IsInteger() ? pValue->GetIntegerValue() : 0;
        long long const nExpected = limit.pExpected->GetIntegerValue();
        if (nValue != nExpected) {
            RUV::CContextError* const pError =
                CValidatorErrors::Create(c_errKeyValue, eIssuePdf, "key", limit.szKey);
            pError->GetProperties().Add("v1", nValue);
            pError->GetProperties().Add("v2", nExpected);
            ReportError(pError);
        }
    }
    return true;
}

} // namespace PDF
