// Logical structure of split and merge: the structure trees of the inputs merged into
// one output tree. An element is copied when a copied page, annotation or XObject
// refers to it through its structure parent key; its ancestors come with it up to the
// root, its content items on the copied owner are placed among its output kids in the
// input's order, and the output's parent tree is rebuilt with keys handed out in copy
// order. Elements tied to a page ("Pg") are released at the end of their range; their
// shared ancestors stay loaded until the output is closed.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/document/pdfnametree.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace PDF {

namespace {

// Kids arrays longer than this get an index by object number for finding a kid.
constexpr int c_nKidIndexThreshold = 32;

// Guards the dereferences in this file: optional dictionary entries and failed creations arrive as
// unset pointers, so a result is tested here before a member is called on it.
bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

// False for an unset pointer and for a value that is not a name, so the result of GetEntry can be
// passed in without a test of its own.
bool NameIs(CObjectPtr const& p, char const* szName)
{
    return IsSet(p) && p->IsName() && p->NameIs(szName);
}

CObjectPtr Integer(int n)
{
    return CObjectPtr(new CIntegerObject(n));
}

// The same object: one indirect object (by file and number), or one direct object.
bool SameObject(CObjectPtr const& pA, CObjectPtr const& pB)
{
    // Two unset pointers do not count as the same object. Callers rely on this: a missing "Pg" or
    // "Stm" must not match a missing owner.
    if (!IsSet(pA) || !IsSet(pB))
        return false;
    // The file is compared along with the number because input and output number their objects
    // independently: object 12 of the input and object 12 of the output are unrelated. A reference
    // and a direct value are different objects even if their contents agree.
    if (pA->IsReference() || pB->IsReference())
        return pA->IsReference() && pB->IsReference() && pA->GetObjNumber() == pB->GetObjNumber() &&
               pA->GetFile() == pB->GetFile();
    // Direct objects are compared by address, so two separate integers with the same value are not
    // the same object.
    return pA.get() == pB.get();
}

// "K" as an array: a single kid stands for a one-element array.
CObjectPtr KidsArray(CObjectPtr const& pK)
{
    // The one-element array is built for the caller and not put back into the parent, so the index
    // of a single kid is 0 and the input element keeps its "K" as it was. A missing "K" gives an
    // empty pointer, not an empty array.
    if (!IsSet(pK))
        return CObjectPtr();
    if (pK->IsArray())
        return pK;
    CObjectPtr const pArray(new CArrayObject());
    pArray->Add(pK);
    return pArray;
}

// Whether a value copied while a range is set up would reach into the page tree. Pages
// copied then, before the range's own page copies exist, would be taken for them and
// lost from the output; such values are left out. The walk is bounded and visits each
// object once; a value too large to judge counts as reaching pages.
bool ReachesPages(CObjectPtr const& pValue, std::unordered_set<int> const& pages)
{
    // Each value taken from the stack counts, scalars and repeated references included. An array
    // of 4095 integers makes 4096 nodes and passes; with 4096 integers the count reaches 4097 and
    // the value is judged to reach pages.
    constexpr size_t c_nMaxNodes = 4096;
    std::vector<CObjectPtr> stack{pValue};
    std::unordered_set<int> visited;
    size_t nNodes = 0;
    while (!stack.empty()) {
        CObjectPtr const p = std::move(stack.back());
        stack.pop_back();
        if (!IsSet(p))
            continue;
        if (++nNodes > c_nMaxNodes)
            return true;
        if (p->IsReference()) {
            int const nNumber = p->GetObjNumber();
            // Tested before the reference is looked into, so a page is recognised by its number
            // without its dictionary being read.
            if (pages.count(nNumber))
                return true;
            // Only references are remembered, by number. A cycle must pass through a reference, so
            // this ends it; nested direct values are bounded by the node count.
            if (!visited.insert(nNumber).second)
                continue;
        }
        if (p->IsArray()) {
            for (int i = p->GetSize() - 1; i >= 0; --i)
                stack.push_back(p->GetAt(i));
        } else if (p->IsDictionary()) {
            // Catches what the number set does not hold: intermediate "Pages" nodes, and page
            // dictionaries when the set is empty because there is no page tree.
            CObjectPtr const pType = p->GetEntry("Type");
            if (NameIs(pType, "Page") || NameIs(pType, "Pages"))
                return true;
            for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
                stack.push_back(p->GetValue(i));
        }
    }
    return false;
}

// Saves the copier's current context and puts it back at the end of the scope, on early returns
// too. It holds a reference to the member itself, so code in the scope may assign the context
// freely. Copying is disabled because a second guard would restore the value once more, at a
// different time.
class CContextGuard {
public:
    explicit CContextGuard(CContext const*& context) noexcept : m_context(context), m_saved(context) {}
    ~CContextGuard() { m_context = m_saved; }
    CContextGuard(CContextGuard const&) = delete;
    CContextGuard& operator=(CContextGuard const&) = delete;

private:
    CContext const*& m_context;
    CContext const* m_saved;
};

// The output object of an input object of the copier's input file, or empty.
CObjectPtr OutputOf(CFile* pOutputFile, CObjectPtr const& pInput)
{
    // A lookup that makes no copy. The input file is taken from the object itself, and it must be
    // registered with the output before its numbers mean anything there. Direct values have no
    // number to look up and give an empty result.
    if (!pOutputFile || !IsSet(pInput) || !pInput->IsReference() || pInput->GetObjNumber() < 1)
        return CObjectPtr();
    CFile* const pInputFile = pInput->GetFile();
    if (!pInputFile || pOutputFile->GetInputFileNo(pInputFile) < 0)
        return CObjectPtr();
    return pOutputFile->GetOutputObject(pInputFile, pInput->GetObjNumber());
}

// A missing or non-integer "MCID" reads as 0. Both sides of a comparison in CCounterpart go
// through here, so they follow the same rule.
int MCIDOf(CObjectPtr const& pDictionary)
{
    CObjectPtr const pMCID = pDictionary->GetEntry("MCID");
    return IsSet(pMCID) && pMCID->IsInteger() ? pMCID->GetIntegerValue() : 0;
}

// What an input sibling's copy looks like among the output kids.
class CCounterpart {
public:
    // Works out, from the input sibling alone, how its copy would appear in the output, without
    // making that copy. Each early return leaves the kind at eNone, which tells the caller that
    // there is nothing to search for.
    CCounterpart(CFile* pOutputFile, CObjectPtr const& pInputParent, CObjectPtr const& pSibling)
    {
        if (!IsSet(pSibling))
            return;
        // A bare identifier counts within one page, so it is known only together with the copy of
        // the parent's "Pg". If that page has no output copy, the identifier cannot be among the
        // output kids yet.
        if (pSibling->IsInteger()) {
            CObjectPtr const pPage = IsSet(pInputParent) ? pInputParent->GetEntry("Pg") : CObjectPtr();
            m_pOutput = OutputOf(pOutputFile, pPage);
            m_nMCID = pSibling->GetIntegerValue();
            m_kind = IsSet(m_pOutput) ? eMCID : eNone;
            return;
        }
        // Must come before the dictionary test: a reference to a dictionary also answers
        // IsDictionary. An indirect sibling, whether an element or a content item, is identified
        // by its output object and its entries need not be read.
        if (pSibling->IsReference()) {
            m_pOutput = OutputOf(pOutputFile, pSibling);
            m_kind = IsSet(m_pOutput) ? eObject : eNone;
            return;
        }
        if (!pSibling->IsDictionary())
            return;
        CObjectPtr const pType = pSibling->GetEntry("Type");
        if (NameIs(pType, "MCR")) {
            bool bAny = false;
            for (int i = 0; i < 3; ++i) {
                CObjectPtr const pValue = pSibling->GetEntry(c_aszMCRKeys[i]);
                if (!IsSet(pValue))
                    continue;
                // Every page or stream key the sibling has must already have an output copy. With
                // "Pg" copied but "Stm" not, the sibling stays unknown, since its own copy could
                // not be told from another item on that page.
                m_apKeys[i] = OutputOf(pOutputFile, pValue);
                if (!IsSet(m_apKeys[i]))
                    return;
                bAny = true;
            }
            // Without any of the three keys there is nothing but the number to go by, and that is
            // not enough to tell items of different pages apart.
            if (!bAny)
                return;
            m_nMCID = MCIDOf(pSibling);
            // Set last, so that a return from the loop above cannot leave a half-filled
            // counterpart marked as known.
            m_kind = eMCR;
        } else if (NameIs(pType, "OBJR")) {
            m_pOutput = OutputOf(pOutputFile, pSibling->GetEntry("Obj"));
            m_kind = IsSet(m_pOutput) ? eOBJR : eNone;
        }
    }

    bool IsKnown() const noexcept { return m_kind != eNone; }

    // Whether the output kid is the sibling's copy. Written-out elements among the kids
    // are referred to only, never read again.
    bool Matches(CObjectPtr const& pKid) const
    {
        if (!IsSet(pKid))
            return false;
        switch (m_kind) {
        case eObject:
            return SameObject(pKid, m_pOutput);
        case eMCID:
            // The identifier may stand among the output kids in two forms. Input kid 3 matches an
            // output integer 3, or an "MCR" dictionary with "MCID" 3 whose "Pg" is the copied
            // page.
            if (pKid->IsInteger())
                return pKid->GetIntegerValue() == m_nMCID;
            return !pKid->IsReference() && pKid->IsDictionary() && NameIs(pKid->GetEntry("Type"), "MCR") &&
                   SameObject(pKid->GetEntry("Pg"), m_pOutput) && MCIDOf(pKid) == m_nMCID;
        case eMCR:
            if (pKid->IsReference() || !pKid->IsDictionary() || !NameIs(pKid->GetEntry("Type"), "MCR") ||
                MCIDOf(pKid) != m_nMCID)
                return false;
            // Only keys the sibling has are compared; a key that just the output kid carries does
            // not prevent a match.
            for (int i = 0; i < 3; ++i)
                if (IsSet(m_apKeys[i]) && !SameObject(pKid->GetEntry(c_aszMCRKeys[i]), m_apKeys[i]))
                    return false;
            return true;
        case eOBJR:
            return !pKid->IsReference() && pKid->IsDictionary() && NameIs(pKid->GetEntry("Type"), "OBJR") &&
                   SameObject(pKid->GetEntry("Obj"), m_pOutput);
        case eNone:
            break;
        }
        return false;
    }

private:
    // The kind decides which of the fields below are meaningful, and Matches handles each one with
    // its own rule.
    enum TKind { eNone, eMCID, eObject, eMCR, eOBJR };
    // The order is shared with m_apKeys: index i in one belongs to index i in the other, in the
    // constructor as well as in Matches.
    static constexpr char const* c_aszMCRKeys[3] = {"Pg", "Stm", "StmOwn"};

    TKind m_kind = eNone;
    // Used by eMCID and eMCR; it stays 0 for the other kinds.
    int m_nMCID = 0;
    // The copied page for eMCID, the copied sibling for eObject, and the copied target of "Obj"
    // for eOBJR. For eMCR it stays empty and m_apKeys is used.
    CObjectPtr m_pOutput;
    CObjectPtr m_apKeys[3];
};

} // namespace

// ---------------------------------------------------------------------------------------
// The output parent tree

COutParentTree::~COutParentTree() = default;

// Creates an indirect node in the output file but does not link it to a parent: Add does that when
// the node fills up, Finalize for those still open. Without a document or file the result is
// empty, which Add reports as -1.
CObjectPtr COutParentTree::NewNode(bool bLeaf)
{
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    if (!pFile)
        return CObjectPtr();
    CObjectPtr const pNode = pFile->CreateObject(0, 0, m_category);
    if (!IsSet(pNode))
        return CObjectPtr();
    CObjectPtr const pValue(new CDictionaryObject());
    if (bLeaf) {
        pValue->AddEntry("Nums", CObjectPtr(new CArrayObject()));
        // The upper limit is known when the leaf is closed.
        CObjectPtr const pLimits(new CArrayObject());
        // Both places exist from the start, though only the lower one is filled. SetLimits later
        // replaces the whole array instead of completing it.
        pLimits->SetSize(2);
        pLimits->SetAt(0, Integer(m_nNextKey));
        pValue->AddEntry("Limits", pLimits);
    } else {
        pValue->AddEntry("Kids", CObjectPtr(new CArrayObject()));
    }
    pNode->SetValueObject(pValue);
    return pNode;
}

namespace {

// Both limits are inclusive. An existing "Limits" array is replaced, not edited, so this serves
// open leaves and inner nodes that have none yet.
void SetLimits(CObjectPtr const& pNode, int nFirst, int nLast)
{
    CObjectPtr const pLimits(new CArrayObject());
    pLimits->Add(Integer(nFirst));
    pLimits->Add(Integer(nLast));
    pNode->AddEntry("Limits", pLimits);
}

} // namespace

// Appends a value under the next key and returns that key, or -1 on failure. Keys are handed out
// in rising order, so just the rightmost branch is kept open: m_levels[0] is the leaf being
// filled, m_levels[i] the open node i levels above it, and m_firstKeys[i] the lowest key under
// that node. Finished nodes are stored and dropped from the levels.
int COutParentTree::Add(CObject* pValue)
{
    // INT_MAX is refused as a key, so the increment at the end cannot overflow; the highest key
    // given out is INT_MAX - 1.
    if (m_nNextKey < 0 || m_nNextKey == INT_MAX)
        return -1;
    if (!IsSet(m_levels[0])) {
        m_levels[0] = NewNode(true);
        m_firstKeys[0] = m_nNextKey;
        if (!IsSet(m_levels[0]))
            return -1;
    }
    CObjectPtr pNums = m_levels[0]->GetEntry("Nums");
    // "Nums" alternates keys and values, hence two places per pair. The test runs before adding,
    // so a full leaf stays open until one more value comes. In a tree started at key 0, the value
    // with key c_nLeafPairs closes the first leaf with limits 0 and c_nLeafPairs - 1, then opens a
    // leaf that starts at c_nLeafPairs.
    if (IsSet(pNums) && pNums->IsArray() && pNums->GetSize() >= 2 * c_nLeafPairs) {
        // The leaf is full: it goes into its parent, and every node that fills up on the
        // way goes into its own.
        SetLimits(m_levels[0], m_firstKeys[0], m_nNextKey - 1);
        int i = 1;
        for (;; ++i) {
            // The tree has reached its greatest height and cannot take another level, so the value
            // is refused.
            if (i >= c_nMaxLevels)
                return -1;
            // The first node of a new level covers everything below it so far, so it takes over
            // the first key of its child rather than the next key.
            if (!IsSet(m_levels[i])) {
                m_levels[i] = NewNode(false);
                m_firstKeys[i] = m_firstKeys[i - 1];
                if (!IsSet(m_levels[i]))
                    return -1;
            }
            CObjectPtr const pKids = m_levels[i]->GetEntry("Kids");
            if (!IsSet(pKids) || !pKids->IsArray())
                return -1;
            if (IsSet(m_levels[i - 1])) {
                // The node joins its parent before its slot is cleared, and its limits were set
                // before it is stored: a closed node is not changed after this.
                pKids->Add(m_levels[i - 1]);
                m_levels[i - 1]->Store(true);
                m_levels[i - 1] = nullptr;
            }
            // With room left, this parent stays open and the climb ends. Levels below i are now
            // empty and are refilled by the loop further down.
            if (pKids->GetSize() < c_nNodeKids)
                break;
            // This parent is full as well. It gets its limits here, and the next round of the loop
            // hangs it into the level above.
            SetLimits(m_levels[i], m_firstKeys[i], m_nNextKey - 1);
            m_levels[i]->Store(true);
        }
        // Down again: new open nodes end in a new, empty leaf.
        for (int j = i - 1; j >= 0; --j) {
            // The new nodes are not linked to their parents yet. They start at m_nNextKey because
            // the value being added will be the first one under all of them.
            m_levels[j] = NewNode(j == 0);
            m_firstKeys[j] = m_nNextKey;
            if (!IsSet(m_levels[j]))
                return -1;
        }
        // The array fetched earlier belongs to the leaf that was just closed, so it must be
        // fetched again from the new leaf.
        pNums = m_levels[0]->GetEntry("Nums");
    }
    if (!IsSet(pNums) || !pNums->IsArray()) {
        pNums = CObjectPtr(new CArrayObject());
        m_levels[0]->AddEntry("Nums", pNums);
    }
    pNums->Add(Integer(m_nNextKey));
    // An address that is not an object is passed on as an empty value; the key is used up all the
    // same.
    pNums->Add(CObjectPtr(RUV::IsObjectAddress(pValue) ? pValue : nullptr));
    return m_nNextKey++;
}

// Adopts an existing tree root as the open leaf, so that Add goes on behind its last key. With an
// unset root the level stays empty, and the first call of Add makes a new leaf.
void COutParentTree::SetExistingParentTreeRoot(CObject* pRoot)
{
    CObjectPtr const p(RUV::IsObjectAddress(pRoot) ? pRoot : nullptr);
    m_levels[0] = p;
    m_firstKeys[0] = m_nNextKey;
    if (!IsSet(p) || !p->IsDictionary())
        return;
    CObjectPtr const pNums = p->GetEntry("Nums");
    CObjectPtr const pLimits = p->GetEntry("Limits");
    // Writes limits with the upper place still open, the same state in which NewNode leaves a
    // leaf.
    auto const openLimits = [&] {
        CObjectPtr const pNew(new CArrayObject());
        pNew->SetSize(2);
        pNew->SetAt(0, Integer(m_nNextKey));
        p->AddEntry("Limits", pNew);
    };
    if (!IsSet(pNums) || !pNums->IsArray()) {
        p->AddEntry("Nums", CObjectPtr(new CArrayObject()));
        openLimits();
        return;
    }
    if (!IsSet(pLimits) || !pLimits->IsArray()) {
        openLimits();
    } else {
        CObjectPtr const pLast = pLimits->GetAt(1);
        // Held in 64 bits so that adding 1 to INT_MAX does not overflow. An upper limit of 41
        // makes 42 the next key; INT_MAX stays INT_MAX, at which Add refuses; -5 gives 0.
        long long const nLast = IsSet(pLast) && pLast->IsInteger() ? pLast->GetIntegerValue() : 0;
        // Keys stay within 0 .. INT_MAX whatever the tree claims.
        m_nNextKey = static_cast<int>(std::min<long long>(INT_MAX, std::max<long long>(0, nLast + 1)));
    }
    CObjectPtr const pFirst = pNums->GetAt(0);
    CObjectPtr const pLow = IsSet(pLimits) && pLimits->IsArray() ? pLimits->GetAt(0) : CObjectPtr();
    // The lowest key is needed when this leaf is closed and gets new limits. It is taken from the
    // first pair, else from the old lower limit, else the leaf is taken to start at the next key.
    m_firstKeys[0] = IsSet(pFirst) && pFirst->IsInteger() ? pFirst->GetIntegerValue()
                     : IsSet(pLow) && pLow->IsInteger() ? pLow->GetIntegerValue()
                                                          : m_nNextKey;
}

// Closes the open branch from the leaf upwards and returns the topmost node as the tree's root, or
// an empty pointer if no leaf was ever opened. With a leaf and one parent open, the leaf gets its
// limits in the first round; in the second it is added to the parent's "Kids", and the parent is
// returned. The root's slot stays set until Clear.
CObjectPtr COutParentTree::Finalize()
{
    for (int i = 0; i < c_nMaxLevels && IsSet(m_levels[i]); ++i) {
        CObjectPtr const pNode = m_levels[i];
        if (i >= 1 && IsSet(m_levels[i - 1])) {
            CObjectPtr const pKids = pNode->GetEntry("Kids");
            if (IsSet(pKids) && pKids->IsArray())
                pKids->Add(m_levels[i - 1]);
            m_levels[i - 1]->Store(true);
            m_levels[i - 1] = nullptr;
        }
        // No level above means that this node is the root, and the root of a number tree carries
        // no "Limits". A single leaf that was never split ends here in the first round.
        if (i + 1 >= c_nMaxLevels || !IsSet(m_levels[i + 1])) {
            pNode->DeleteEntry("Limits");
            pNode->Store(true);
            return pNode;
        }
        // m_nNextKey is the key not yet given out, so the last one under this node is one less.
        SetLimits(pNode, m_firstKeys[i], m_nNextKey - 1);
        pNode->Store(true);
    }
    return CObjectPtr();
}

// Besides dropping the nodes, this starts the numbering again at 0. It writes nothing, so the tree
// has to be finalized first if it is to be kept.
void COutParentTree::Clear()
{
    for (CObjectPtr& pLevel : m_levels)
        pLevel = nullptr;
    for (int& nFirst : m_firstKeys)
        nFirst = 0;
    m_nNextKey = 0;
}

// ---------------------------------------------------------------------------------------
// The content-item copier

CContentItemCopier::CContentItemCopier(CSplMrgCopier* pCopier)
    : m_pCopier(pCopier), m_pPrevious(pCopier ? pCopier->m_pContentItemCopier : nullptr), m_bInstalled(pCopier != nullptr)
{
    // The new copier replaces the current one for as long as it lives, and the one before is
    // remembered. Copiers can thus be nested and must be destroyed in reverse order, before the
    // CSplMrgCopier they were given.
    if (pCopier)
        pCopier->m_pContentItemCopier = this;
}

CContentItemCopier::~CContentItemCopier()
{
    // Restores the previous copier only while this one is still the current one; otherwise a
    // copier installed later would be pushed out.
    if (m_bInstalled && m_pCopier && m_pCopier->m_pContentItemCopier == this)
        m_pCopier->m_pContentItemCopier = m_pPrevious;
}

// CopyContentItems calls this before it copies an element's kids. Nothing is kept here, since the
// copying below does not depend on the element.
void CContentItemCopier::SetStructElem(CObjectPtr const&) {}

// Copies one content item of an element: an integer identifier, or a dictionary of type "MCR" or
// "OBJR". Anything else, child elements included, gives an empty result, which the caller takes as
// nothing to insert.
CObjectPtr CContentItemCopier::Copy(CObjectPtr const& pItem)
{
    if (!IsSet(pItem) || !m_pCopier)
        return CObjectPtr();
    if (pItem->IsInteger())
        return CopyMCID(pItem->GetIntegerValue());
    if (!pItem->IsDictionary())
        return CObjectPtr();
    CObjectPtr const pType = pItem->GetEntry("Type");
    bool const bMCR = NameIs(pType, "MCR");
    if (!bMCR && !NameIs(pType, "OBJR"))
        return CObjectPtr();
    CObjectPtr pContainer;
    if (pItem->IsReference()) {
        CFile* const pOutputFile = m_pCopier->GetOutputFile();
        if (!pOutputFile || pItem->GetObjNumber() < 1 || pOutputFile->GetInputFileNo(pItem->GetFile()) < 0)
            return CObjectPtr();
        bool bCreated = false;
        // An indirect item is registered as the copy of its input object, so a second request
        // finds the first copy. That one is returned as it is; filling it again would repeat the
        // work on an object that may already be in use.
        pContainer = pOutputFile->CreateOutputObject(pItem->GetFile(), pItem->GetObjNumber(), bCreated,
                                                     pItem->GetObjStmCategory());
        if (!IsSet(pContainer) || !bCreated)
            return pContainer;
        pContainer->SetValueObject(CObjectPtr(new CDictionaryObject()));
    } else {
        pContainer = CObjectPtr(new CDictionaryObject());
    }
    CObject* const p = pItem.operator->();
    std::string key;
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
        char const* const szKey = p->GetKey(i);
        if (!szKey)
            continue;
        key.assign(szKey);
        CObjectPtr const pValue = p->GetValue(i);
        CObjectPtr const pCopy = bMCR ? CopyMCRKey(key.c_str(), pValue) : CopyOBJRKey(key.c_str(), pValue);
        // An entry without a copy is left out, not written as an empty value. An item whose "Pg"
        // page is not in the output therefore loses that key but keeps the others.
        if (IsSet(pCopy))
            pContainer->AddEntry(key.c_str(), pCopy);
    }
    return pContainer;
}

CObjectPtr CContentItemCopier::CopyMCID(int nMCID)
{
    // The identifier is taken over unchanged, which lets CCounterpart compare input and output
    // numbers directly.
    return Integer(nMCID);
}

CObjectPtr CContentItemCopier::CopyReference(CObjectPtr const& pValue) const
{
    // The target's copy, or nothing: a reference into the input is never kept.
    return m_pCopier ? OutputOf(m_pCopier->GetOutputFile(), pValue) : CObjectPtr();
}

CObjectPtr CContentItemCopier::CopyMCRKey(char const* szKey, CObjectPtr const& pValue)
{
    if (!m_pCopier || !szKey || !IsSet(pValue))
        return CObjectPtr();
    // These keys are looked up, not traversed, so that copying an item does not itself bring a
    // page or stream into the output. The remaining keys are copied with their contents.
    if (!std::strcmp(szKey, "Pg") || !std::strcmp(szKey, "Stm") || !std::strcmp(szKey, "StmOwn"))
        return CopyReference(pValue);
    return m_pCopier->Traverse(pValue, nullptr, true);
}

CObjectPtr CContentItemCopier::CopyOBJRKey(char const* szKey, CObjectPtr const& pValue)
{
    if (!m_pCopier || !szKey || !IsSet(pValue))
        return CObjectPtr();
    // As for "MCR", the page and the object referred to must have been copied already; otherwise
    // the key is dropped.
    if (!std::strcmp(szKey, "Pg") || !std::strcmp(szKey, "Obj"))
        return CopyReference(pValue);
    return m_pCopier->Traverse(pValue, nullptr, true);
}

// ---------------------------------------------------------------------------------------
// Releasing copied elements

bool UnlockStructElems(CObject* pObject)
{
    // Releases an element and the locked elements below it: unlock, store, unload. The argument
    // may be an element or a direct array of elements, and the result is true in all cases.
    if (!RUV::IsObjectAddress(pObject))
        return true;
    // An explicit stack, and each element released before its kids are visited: only
    // locked elements are followed, so a "K" leading back to one ends there.
    std::vector<CObjectPtr> stack{CObjectPtr(pObject)};
    while (!stack.empty()) {
        CObjectPtr const p = std::move(stack.back());
        stack.pop_back();
        if (!IsSet(p))
            continue;
        if (!p->IsReference()) {
            // Pushed from the back so that the kids are taken from the stack in their order.
            // Integers and direct dictionaries have no object of their own to release and end
            // here.
            if (p->IsArray())
                for (int i = p->GetSize() - 1; i >= 0; --i)
                    stack.push_back(p->GetAt(i));
            continue;
        }
        // An object written out before is not read again.
        if (!p->IsLocked()) {
            p->Unload();
            continue;
        }
        p->Unlock();
        // The kids are fetched while the element is still loaded, before it is stored and unloaded
        // below.
        CObjectPtr const pKids = p->IsDictionary() ? p->GetEntry("K") : CObjectPtr();
        if (IsSet(pKids))
            stack.push_back(pKids);
        p->Store(true);
        p->Unload();
    }
    return true;
}

// Walks the input's structure tree but releases the output copies, each found through the
// association of the two files. After this, the elements it released no longer count as copied.
// The result is true in all cases.
bool RemovePerRangeStructElems(CObject* pInputElement, CFile* pOutputFile, CFile* pInputFile)
{
    if (!RUV::IsObjectAddress(pInputElement) || !pOutputFile || !pInputFile ||
        pOutputFile->GetInputFileNo(pInputFile) < 0)
        return true;
    // Released before descending, as in UnlockStructElems: a kid whose copy is not
    // locked (any more) is not followed.
    std::vector<CObjectPtr> stack{CObjectPtr(pInputElement)};
    while (!stack.empty()) {
        CObjectPtr const p = std::move(stack.back());
        stack.pop_back();
        // Only indirect objects of this input can have an association, so everything else on the
        // stack is passed over.
        if (!IsSet(p) || !p->IsReference() || p->GetFile() != pInputFile || p->GetObjNumber() < 1)
            continue;
        int const nNumber = p->GetObjNumber();
        CObjectPtr const pOutput = pOutputFile->GetOutputObject(pInputFile, nNumber);
        // An element without a copy, or with one already released, ends its branch; elements below
        // it are not reached from here.
        if (!IsSet(pOutput) || !pOutput->IsLocked())
            continue;
        pOutput->Unlock();
        CObjectPtr const pKids = p->IsDictionary() ? p->GetEntry("K") : CObjectPtr();
        if (IsSet(pKids)) {
            // Only references are followed. Integers and direct dictionaries were written as part
            // of their element and go with it.
            if (pKids->IsArray()) {
                for (int i = pKids->GetSize() - 1; i >= 0; --i) {
                    CObjectPtr const pKid = pKids->GetAt(i);
                    if (IsSet(pKid) && pKid->IsReference())
                        stack.push_back(pKid);
                }
            } else if (pKids->IsReference()) {
                stack.push_back(pKids);
            }
        }
        // Stored before it is unloaded, so that the kids and entries collected in memory are
        // written first.
        pOutput->Store(true);
        pOutput->Unload();
        // A later range that reaches the element makes a new copy of it.
        pOutputFile->RemoveAssociation(pInputFile, nNumber);
        p->Unload();
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The copier's structure operations

bool CSplMrgCopier::OnCopyLogicalStructure()
{
    // Init comes first because m_bBound is tested right after it; an unbound copier has no
    // documents to work on, and that is not treated as an error.
    Init();
    if (!m_bBound)
        return true;
    CObjectPtr const& pInputCatalog = m_pSplMrgInput->GetCatalog();
    CObjectPtr const& pOutputCatalog = m_pSplMrgOutput->GetCatalog();
    if (!IsSet(pInputCatalog) || !pInputCatalog->IsDictionary() || !IsSet(pOutputCatalog))
        return true;
    CContextGuard const guard(m_pContext);
    // The entries copied below are not structure elements, so they are traversed without a
    // context. The guard gives the caller its context back on return.
    m_pContext = nullptr;

    CObjectPtr const pInputRoot = pInputCatalog->GetEntry("StructTreeRoot");
    if (IsSet(pInputRoot) && pInputRoot->IsDictionary()) {
        CObjectPtr pOutputRoot = m_pSplMrgOutput->GetOutputStructTreeRoot();
        // The root is made for the first input that has a structure tree; later inputs find it and
        // add to it.
        if (!IsSet(pOutputRoot)) {
            // The qualified name calls the CDocument version directly, bypassing any override in a
            // derived class.
            pOutputRoot = m_pSplMrgOutput->PDF::CDocument::CreateStructTreeRoot();
            if (IsSet(pOutputRoot)) {
                m_pSplMrgOutput->SetOutputStructTreeRoot(pOutputRoot);
                // Takes over the numbering of a parent tree the root may already have. This has to
                // happen before OnCopyStructParent asks for the first key.
                m_pSplMrgOutput->GetParentTree().SetExistingParentTreeRoot(pOutputRoot->GetEntry("ParentTree").get());
                // Kept in memory until the output is closed (a new root is locked already).
                if (!pOutputRoot->IsLocked())
                    pOutputRoot->Lock();
            }
        }
        if (IsSet(pOutputRoot)) {
            // The input's page objects, once an entry needs them.
            std::unordered_set<int> pages;
            CObject* const p = pInputRoot.operator->();
            std::string key;
            for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
                char const* const szKey = p->GetKey(i);
                if (!szKey)
                    continue;
                key.assign(szKey);
                // Rebuilt (parent tree, kids) or not carried over (identifiers, classes).
                if (key == "IDTree" || key == "ParentTree" || key == "ParentTreeNextKey" || key == "K" ||
                    key == "ClassMap")
                    continue;
                CObjectPtr const pValue = p->GetValue(i);
                if (!IsSet(pValue))
                    continue;
                if (key == "RoleMap") {
                    // A role maps to a structure type name; other values are left out.
                    if (!pValue->IsDictionary())
                        continue;
                    // The first input that maps a role decides; the output's map is made
                    // afresh (and so stays in memory until close) for later inputs to add to.
                    CObjectPtr pRoleMap = pOutputRoot->GetEntry("RoleMap");
                    if (!IsSet(pRoleMap) || !pRoleMap->IsDictionary())
                        pRoleMap = CObjectPtr(new CDictionaryObject());
                    CObject* const q = pValue.operator->();
                    std::string role;
                    for (int j = q->GetBegin(); j != q->GetEnd(); j = q->GetNext(j)) {
                        char const* const szRole = q->GetKey(j);
                        CObjectPtr const pType = szRole ? q->GetValue(j) : CObjectPtr();
                        if (!IsSet(pType) || !pType->IsName())
                            continue;
                        role.assign(szRole);
                        // If one input maps "Heading" to "H1" and a later one maps it to "H2", the
                        // output keeps "H1".
                        if (!IsSet(pRoleMap->GetEntry(role.c_str())))
                            pRoleMap->AddEntry(role.c_str(), CObjectPtr(new CNameObject(pType->GetName())));
                    }
                    pOutputRoot->AddEntry("RoleMap", pRoleMap);
                    continue;
                }
                // Of the other entries, those a structure tree defines besides its elements.
                bool const bKnown = key == "Namespaces" || key == "PronunciationLexicon" ||
                                    (key == "AF" && (m_nOptions & ePdfCopyAssociatedFiles));
                // The first input that brings such an entry decides; it is not merged with those
                // of later inputs.
                if (!bKnown || IsSet(pOutputRoot->GetEntry(key.c_str())))
                    continue;
                if (pages.empty() && m_pSplMrgInput->GetPageTree()) {
                    CBTree* const pTree = m_pSplMrgInput->GetPageTree();
                    int const nPages = pTree->GetPageCount();
                    // The 0 makes the set non-empty even for a document without pages, so it is
                    // filled at most once per call. It also makes ReachesPages reject a reference
                    // with number 0.
                    pages.insert(0);
                    for (int n = 1; n <= nPages; ++n) {
                        CObjectPtr const pPage = pTree->GetPage(n);
                        if (IsSet(pPage) && pPage->IsReference())
                            pages.insert(pPage->GetObjNumber());
                    }
                }
                if (ReachesPages(pValue, pages))
                    continue;
                CObjectPtr const pCopy = Traverse(pValue, nullptr, m_bStore);
                if (IsSet(pCopy))
                    pOutputRoot->AddEntry(key.c_str(), pCopy);
            }
        }
    }

    CObjectPtr const pMarkInfo = pInputCatalog->GetEntry("MarkInfo");
    if (IsSet(pMarkInfo) && pMarkInfo->IsDictionary()) {
        CObjectPtr const pMarked = pMarkInfo->GetEntry("Marked");
        // The mark is only ever turned on here: one marked input is enough, and an unmarked one
        // does not take it back.
        if (IsSet(pMarked) && pMarked->IsBoolean() && pMarked->GetBooleanValue())
            m_pSplMrgOutput->SetStructureMarked(true);
    }

    // A language is a text string; anything else is not carried over.
    CObjectPtr const pLang = pInputCatalog->GetEntry("Lang");
    if (IsSet(pLang) && pLang->IsString()) {
        CObjectPtr const pOutputLang = pOutputCatalog->GetEntry("Lang");
        // The first language found stays in the output. A different one in a later input is logged
        // and does not stop the merge.
        if (!IsSet(pOutputLang)) {
            CObjectPtr const pCopy = Traverse(pLang, nullptr, m_bStore);
            if (IsSet(pCopy))
                pOutputCatalog->AddEntry("Lang", pCopy);
        } else if (!(pLang->IsString() && pOutputLang->IsString() &&
                     pLang->GetStringValue() == pOutputLang->GetStringValue())) {
            RUV_LOG_INFO("Merged documents have different language identifier in catalog.");
        }
    }
    return true;
}

// Turns a structure parent key of the input into one of the output. The elements listed under the
// old key are copied, their content items on pOwner are placed, and the copies are entered in the
// output's parent tree under a new key. An empty result means that the owner gets no key.
CObjectPtr CSplMrgCopier::OnCopyStructParent(int nKey, CObjectPtr const& pOwner)
{
    if (!m_bBound || !m_pOutputFile || !m_pInputFile)
        return CObjectPtr();
    CObjectPtr const& pCatalog = m_pSplMrgInput->GetCatalog();
    CObjectPtr const pRoot = IsSet(pCatalog) ? pCatalog->GetEntry("StructTreeRoot") : CObjectPtr();
    CObjectPtr const pParentTree = IsSet(pRoot) && pRoot->IsDictionary() ? pRoot->GetEntry("ParentTree") : CObjectPtr();
    // Starts with a value different from nKey, so that a lookup that leaves it alone cannot pass
    // for a hit. INT_MIN has no smaller neighbour and uses 0, since subtracting 1 would overflow.
    int nFound = nKey == INT_MIN ? 0 : nKey - 1;
    CObjectPtr const pValue = IsSet(pParentTree) ? CNumberTree(pParentTree).Lookup(nKey, nFound) : CObjectPtr();
    if (!IsSet(pValue) || nFound != nKey) {
        RUV_LOG_ERROR("Structural information: entry for StructParent {:d} missing.", nKey);
        return CObjectPtr();
    }
    // The merged tree needs its root (made when the range was set up).
    if (!IsSet(m_pSplMrgOutput->GetOutputStructTreeRoot()))
        return CObjectPtr();

    CContextGuard const guard(m_pContext);
    CObjectPtr pResult;
    if (pValue->IsArray()) {
        // One element per marked-content identifier: indices keep their places, and an
        // element listed several times has its content items copied once.
        pResult = CObjectPtr(new CArrayObject());
        std::unordered_set<int> done;
        int const nCount = pValue->GetSize();
        for (int i = 0; i < nCount; ++i) {
            CObjectPtr const pElement = pValue->GetAt(i);
            CObjectPtr pCopy;
            if (IsSet(pElement) && pElement->IsReference() && pElement->IsDictionary()) {
                m_pContext = g_aStructElem;
                pCopy = OnTraverse(pElement);
            }
            // Added even when empty. A list A, null, A, B becomes A', empty, A', B', so identifier
            // 3 still leads to B', while the content items of A are copied once.
            pResult->Add(pCopy);
            if (IsSet(pCopy) && done.insert(pCopy->GetObjNumber()).second)
                CopyContentItems(pOwner, pCopy, pElement);
        }
    } else if (pValue->IsReference() && pValue->IsDictionary()) {
        m_pContext = g_aStructElem;
        pResult = OnTraverse(pValue);
        if (!IsSet(pResult))
            return CObjectPtr();
        // The element must have its copy first, because the content items are inserted into the
        // kids of that copy.
        CopyContentItems(pOwner, pResult, pValue);
    } else {
        RUV_LOG_ERROR("Structural information: entry for StructParent {:d} is erroneous.", nKey);
        return CObjectPtr();
    }
    // The key is drawn last, so a failure above does not use one up.
    int const nNewKey = m_pSplMrgOutput->GetParentTree().Add(pResult.get());
    if (nNewKey < 0)
        return CObjectPtr();
    return Integer(nNewKey);
}

// Places those content items of one element that lie on pOwner among the kids of its copy. An
// element can have content on several pages or objects; each call adds the part for one owner, and
// the items of other owners wait for calls of their own.
bool CSplMrgCopier::CopyContentItems(CObjectPtr const& pOwner, CObjectPtr const& pOutputElement,
                                     CObjectPtr const& pInputElement)
{
    if (!IsSet(pInputElement) || !pInputElement->IsDictionary() || !IsSet(pOutputElement) || !m_pContentItemCopier)
        return true;
    CObjectPtr const pInputPage = pInputElement->GetEntry("Pg");
    CObjectPtr const pInputKids = KidsArray(pInputElement->GetEntry("K"));
    CObjectPtr const pOutputKids = pOutputElement->GetEntry("K");
    CObjectPtr const pOutputPage = OutputOf(m_pOutputFile, pInputPage);
    // The element may have been copied before its page had a copy, so "Pg" is set here once the
    // page's copy is known. If the page is not in the output, the entry is left alone.
    if (IsSet(pOutputPage) && !SameObject(pOutputElement->GetEntry("Pg"), pOutputPage))
        pOutputElement->AddEntry("Pg", pOutputPage);
    m_pContentItemCopier->SetStructElem(pInputElement);
    if (!IsSet(pInputKids))
        return true;
    bool const bOnOwnerPage = SameObject(pInputPage, pOwner);
    // -1 says that nothing was inserted yet. Later kids start their search where the previous one
    // went, which keeps the search short for neighbouring items.
    int nPosition = -1;
    int const nCount = pInputKids->GetSize();
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr const pKid = pInputKids->GetAt(i);
        if (!IsSet(pKid) || !(pKid->IsInteger() || pKid->IsDictionary())) {
            RUV_LOG_ERROR("Unexpected object type of StructElem child: Expected integer or dictionary.");
            continue;
        }
        bool bInclude = false;
        if (pKid->IsInteger()) {
            // An identifier of content on the element's page.
            bInclude = bOnOwnerPage;
        } else {
            CObjectPtr const pType = pKid->GetEntry("Type");
            // Child elements are placed by their own linking.
            if (!IsSet(pType) || !pType->IsName() || NameIs(pType, "StructElem"))
                continue;
            if (NameIs(pType, "MCR")) {
                CObjectPtr const pStm = pKid->GetEntry("Stm");
                CObjectPtr const pPg = pKid->GetEntry("Pg");
                // The most specific key decides. With "Stm" form 12 and "Pg" page 5, the item is
                // taken when form 12 is the owner and skipped for page 5, unless "StmOwn" names
                // the owner. Without any key, the element's own page counts.
                if (SameObject(pKid->GetEntry("StmOwn"), pOwner))
                    bInclude = true;
                else if (IsSet(pStm))
                    bInclude = SameObject(pStm, pOwner);
                else if (IsSet(pPg))
                    bInclude = SameObject(pPg, pOwner);
                else
                    bInclude = bOnOwnerPage;
            } else if (NameIs(pType, "OBJR")) {
                bInclude = SameObject(pKid->GetEntry("Obj"), pOwner);
            } else {
                RUV_LOG_ERROR("Unexpected 'Type' of StructElem child: {}.", pType->GetName());
                continue;
            }
        }
        // Not an error: the item belongs to another page or object.
        if (!bInclude)
            continue;
        CObjectPtr const pCopy = m_pContentItemCopier->Copy(pKid);
        if (!IsSet(pCopy))
            continue;
        if (pKid->IsReference())
            m_runObjects.push_back(pKid->GetObjNumber());
        InsertStructureElementKid(pInputElement, i, nPosition, pCopy, pInputKids, pOutputKids);
    }
    return true;
}

// Inserts one output kid so that the output follows the input's order, though only some siblings
// may be there yet. nPosition takes the place used and serves as the starting point for the next
// call. False is returned only if the index does not name an input kid.
bool CSplMrgCopier::InsertStructureElementKid(CObjectPtr const& pInputParent, int nIndex, int& nPosition,
                                              CObjectPtr const& pOutputKid, CObjectPtr const& pInputKids,
                                              CObjectPtr const& pOutputKids)
{
    if (!IsSet(pInputKids) || nIndex < 0 || nIndex >= pInputKids->GetSize() || !IsSet(pInputKids->GetAt(nIndex)))
        return false;
    // Without an array there is nowhere to insert, so the kid is not placed; the caller still gets
    // true.
    if (!IsSet(pOutputKids) || !pOutputKids->IsArray()) {
        nPosition = 0;
        return true;
    }
    int const nSize = pOutputKids->GetSize();
    int const nInputs = pInputKids->GetSize();
    // The end is the default. It holds for the last input kid, which needs no search, and when no
    // sibling is found.
    int nAt = nSize;
    if (nSize == 0) {
        nAt = 0;
    } else if (nIndex < nInputs - 1) {
        // The nearest sibling, alternating outwards, whose copy is among the output kids;
        // searched from the previous insertion for this parent.
        int const nDown = nPosition < 0 || nPosition >= nSize ? nSize - 1 : nPosition;
        // With five output kids and no earlier insertion, the downward search starts at 4 and the
        // upward one at 0. After an insertion at 2, both start at 2.
        int const nUp = nPosition < 0 ? 0 : std::min(nPosition, nSize - 1);
        // Take input kids a, b, c, d with a' and d' in the output, and c to be placed. Its
        // neighbour b has no copy among them, d is found at 1, so c' goes to 1 and the order
        // becomes a', c', d'.
        for (int nPrev = nIndex - 1, nNext = nIndex + 1; nPrev >= 0 || nNext < nInputs; --nPrev, ++nNext) {
            if (nPrev >= 0) {
                CCounterpart const sibling(m_pOutputFile, pInputParent, pInputKids->GetAt(nPrev));
                int j = -1;
                if (sibling.IsKnown())
                    for (j = nDown; j >= 0 && !sibling.Matches(pOutputKids->GetAt(j)); --j) {
                    }
                if (j >= 0) {
                    // Directly behind the copy of an earlier sibling.
                    nAt = j + 1;
                    break;
                }
            }
            if (nNext < nInputs) {
                CCounterpart const sibling(m_pOutputFile, pInputParent, pInputKids->GetAt(nNext));
                int j = nSize;
                if (sibling.IsKnown())
                    for (j = nUp; j < nSize && !sibling.Matches(pOutputKids->GetAt(j)); ++j) {
                    }
                if (j < nSize) {
                    // In the place of the later sibling's copy, which moves back by one.
                    nAt = j;
                    break;
                }
            }
        }
    }
    if (nAt >= nSize) {
        pOutputKids->Add(pOutputKid);
        nPosition = nSize;
    } else {
        // Opens a place at nAt, which the next line fills; without it the kid already there would
        // be overwritten.
        pOutputKids->Insert(nAt);
        pOutputKids->SetAt(nAt, pOutputKid);
        nPosition = nAt;
    }
    return true;
}

// The place of an element among its parent's input kids, or -1. Direct objects are not looked for,
// since the search goes by object identity.
int CSplMrgCopier::StructKidIndex(CObjectPtr const& pInputParent, CObjectPtr const& pInputKids, CObjectPtr const& pKid)
{
    if (!IsSet(pInputKids) || !IsSet(pKid) || !pKid->IsReference())
        return -1;
    int const nCount = pInputKids->GetSize();
    // The index is kept under the parent's object number, so a direct parent is searched one by
    // one however long its array is.
    if (nCount <= c_nKidIndexThreshold || !pInputParent->IsReference()) {
        for (int i = 0; i < nCount; ++i)
            if (SameObject(pInputKids->GetAt(i), pKid))
                return i;
        return -1;
    }
    // Every element of a long kids array is placed through here: found by number, in
    // the first place it takes.
    auto& indexes = m_kidIndexes[pInputParent->GetObjNumber()];
    if (indexes.empty()) {
        for (int i = 0; i < nCount; ++i) {
            CObjectPtr const pElement = pInputKids->GetAt(i);
            // The index holds bare numbers, so kids from another file are kept out. emplace does
            // not replace an existing entry, which keeps the first place of an element listed
            // twice.
            if (IsSet(pElement) && pElement->IsReference() && pElement->GetFile() == pKid->GetFile())
                indexes.emplace(pElement->GetObjNumber(), i);
        }
        if (indexes.empty())
            indexes.emplace(0, -1);
    }
    auto const it = indexes.find(pKid->GetObjNumber());
    return it != indexes.end() ? it->second : -1;
}

// Ties a copied element into the output tree, in both directions. pOwner is the input element and
// pResult the dictionary of its copy. First the parent is copied if need be, "P" is set and the
// element is placed among the parent's kids; then kids that were waiting for this element are
// placed in its own "K".
void CSplMrgCopier::LinkStructElem(CObjectPtr const& pOwner, CObjectPtr const& pResult)
{
    if (!IsSet(pOwner) || !pOwner->IsReference() || pOwner->GetFile() != m_pInputFile || !IsSet(pResult))
        return;
    CObjectPtr const pOutputElement = CopiedStructElem(pOwner);
    if (!IsSet(pOutputElement))
        return;
    CObjectPtr const pInputParent = pOwner->GetEntry("P");
    if (IsSet(pInputParent) && pInputParent->IsDictionary()) {
        CObjectPtr const pInputKids = KidsArray(pInputParent->GetEntry("K"));
        CObjectPtr pOutputParent;
        CObjectPtr pOutputKids;
        // The root is not traversed like an element: its copy exists already, and its kids are
        // gathered in an array the output document holds.
        if (NameIs(pInputParent->GetEntry("Type"), "StructTreeRoot")) {
            pOutputParent = m_pSplMrgOutput->GetOutputStructTreeRoot();
            pOutputKids = m_pSplMrgOutput->GetStructureKids();
        } else if (pInputParent->IsReference()) {
            CContextGuard const guard(m_pContext);
            m_pContext = g_aStructElem;
            // Copying the parent links it to its own parent in turn, which is how the ancestors up
            // to the root come along.
            pOutputParent = OnTraverse(pInputParent);
            if (IsSet(pOutputParent))
                pOutputKids = pOutputParent->GetEntry("K");
        }
        if (IsSet(pOutputParent)) {
            pResult->AddEntry("P", pOutputParent);
            int const nIndex = StructKidIndex(pInputParent, pInputKids, pOwner);
            if (nIndex >= 0) {
                if (IsSet(pOutputKids) && pOutputKids->IsArray()) {
                    int nPosition = -1;
                    InsertStructureElementKid(pInputParent, nIndex, nPosition, pOutputElement, pInputKids,
                                              pOutputKids);
                } else if (pOutputParent->IsReference()) {
                    // The parent's copy is postponed or under way: placed when it is made.
                    m_pendingKids[pOutputParent->GetObjNumber()].push_back(
                        SPendingKid{pInputParent, nIndex, pOutputElement, pInputKids});
                }
            }
        }
    }
    // Waiting kids are filed under the number of the output element, the same number under which a
    // kid recorded it as its parent.
    auto const it = m_pendingKids.find(pOutputElement->GetObjNumber());
    if (it == m_pendingKids.end())
        return;
    // Moved out before the entry is erased, because erasing destroys the list; the waiting kids
    // are then placed exactly once.
    std::vector<SPendingKid> const pending = std::move(it->second);
    m_pendingKids.erase(it);
    // The "K" array must be in pResult before this function is called, since the waiting kids are
    // inserted into it.
    CObjectPtr const pKids = pResult->GetEntry("K");
    if (!IsSet(pKids) || !pKids->IsArray())
        return;
    for (SPendingKid const& kid : pending) {
        int nPosition = -1;
        InsertStructureElementKid(kid.pInputParent, kid.nIndex, nPosition, kid.pOutputKid, kid.pInputKids, pKids);
    }
}

// Run when a page range is done. The elements noted during the range are looked up in the input
// and their output copies released; the two lists are then emptied so that the next range starts
// with none of their entries.
void CSplMrgCopier::EndRangeStructElems()
{
    if (m_pInputFile && m_pOutputFile)
        for (int nNumber : m_structElemPages) {
            CObjectPtr const pElement = m_pInputFile->GetObject(nNumber, 0);
            if (IsSet(pElement))
                PDF::RemovePerRangeStructElems(pElement.get(), m_pOutputFile, m_pInputFile);
        }
    m_structElemPages.resize(0, true);
    // Kids still waiting hold input and output objects; they are dropped here, after the elements
    // have been released.
    m_pendingKids.clear();
}

} // namespace PDF
