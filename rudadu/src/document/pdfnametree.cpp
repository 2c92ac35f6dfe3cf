// Name and number trees: lookups in a file's trees, and the editable name tree that is
// written back balanced.
#include <rudadu/document/pdfnametree.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include "syntax/pdfvisitedset.h"

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace PDF {

namespace {

// Keys per leaf and kids per inner node of a written tree.
constexpr int c_nNodeSize = 64;
// Levels of a written tree: 64 to the 20th power entries is more than any file holds.
constexpr int c_nStoreLevels = 20;

// The view does not own its bytes, so callers use it within the comparison it is made for and do
// not keep it.
std::string_view Bytes(CObjectPtr const& pObject)
{
    return pObject->GetStringValue().ToStringView();
}

// PDF::CString's order without its distinction of a string without buffer: bytes as
// unsigned values over the shorter length, then the shorter first.
int CompareBytes(std::string_view a, std::string_view b) noexcept
{
    size_t const n = std::min(a.size(), b.size());
    // An empty view may have a null pointer, which memcmp must not be given even for a length of
    // zero.
    int const c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Whether the walk may enter the node: a dictionary within the depth, and, for an
// indirect node, one met for the first time.
bool Enter(CObjectPtr const& pNode, CVisitedSet& visited, int nDepth)
{
    // The depth is tested first, so a node that lies too deep is not marked as visited. The root
    // has depth 0, and a node at exactly c_nMaxTreeDepth is still entered.
    if (!pNode->IsDictionary() || nDepth > c_nMaxTreeDepth)
        return false;
    // A direct node lies inside its parent, so a cycle has to pass through an indirect one;
    // marking those is enough to end the walk.
    return !pNode->IsReference() || visited.Insert(pNode.get());
}

// Searches depth first and returns the first match. All branches share the visited set, so a node
// that several parents list is searched once.
CObjectPtr LookupName(CObjectPtr const& pNode, std::string_view key, CVisitedSet& visited, int nDepth)
{
    if (!Enter(pNode, visited, nDepth))
        return CObjectPtr();
    // Limits only help to skip nodes. A node without them, such as a root, or with an array of
    // another size is searched in full.
    CObjectPtr const pLimits = pNode->GetEntry("Limits");
    if (pLimits->IsArray() && pLimits->GetSize() == 2) {
        // Both ends belong to the range: with the limits "b" and "f" the keys "b" and "f" are
        // searched for, while "a" and "g" end here.
        if (CompareBytes(Bytes(pLimits->GetAt(0)), key) > 0 || CompareBytes(Bytes(pLimits->GetAt(1)), key) < 0)
            return CObjectPtr();
    }
    // A node with Names counts as a leaf, and its Kids are not looked at. The keys are compared
    // one by one, so a leaf whose keys are out of order is still searched completely.
    CObjectPtr const pNames = pNode->GetEntry("Names");
    if (pNames->IsArray()) {
        int const nSize = pNames->GetSize();
        for (int i = 0; i < nSize; i += 2)
            if (Bytes(pNames->GetAt(i)) == key)
                return pNames->GetAt(i + 1);
        return CObjectPtr();
    }
    CObjectPtr const pKids = pNode->GetEntry("Kids");
    if (!pKids->IsArray())
        return CObjectPtr();
    int const nKids = pKids->GetSize();
    for (int i = 0; i < nKids; ++i) {
        // A match without a usable value looks like no match here, and the search goes on with the
        // next kid.
        CObjectPtr pValue = LookupName(pKids->GetAt(i), key, visited, nDepth + 1);
        if (RUV::IsObjectAddress(pValue.get()))
            return pValue;
    }
    return CObjectPtr();
}

// The best entry so far of a number lookup: the greatest key at or below the one sought.
struct SFloor {
    CObjectPtr pValue;
    int nKey = INT_MIN;
    bool bFound = false;

    // Of two entries with the same key the one offered later wins. Emptiness is told by bFound and
    // not by the key, since INT_MIN can itself be a key.
    void Offer(SFloor&& other)
    {
        if (other.bFound && (!bFound || other.nKey >= nKey))
            *this = static_cast<SFloor&&>(other);
    }
};

// The entry whose range holds the key below the node. A leaf answers its first entry
// whose key is at or below the key and whose successor's key is above it (the last
// entry has no successor). Inner nodes prune kids whose lower limit is above the key;
// a kid whose range holds the key answers for the node, and when none does, the kid
// with the greatest upper limit below the key gives its last entry: a key between two
// kids' ranges belongs to the range that starts before it.
SFloor LookupNumber(CObjectPtr const& pNode, int nKey, CVisitedSet& visited, int nDepth)
{
    SFloor result;
    if (!Enter(pNode, visited, nDepth))
        return result;
    CObjectPtr const pLimits = pNode->GetEntry("Limits");
    // Only the lower limit is tested. A key above the upper limit still has to be answered with
    // the last entry, which the step after the loop over the kids relies on.
    if (pLimits->IsArray() && pLimits->GetSize() == 2 && nKey < pLimits->GetAt(0)->GetIntegerValue())
        return result;
    CObjectPtr const pNums = pNode->GetEntry("Nums");
    if (pNums->IsArray()) {
        int const nSize = pNums->GetSize();
        for (int i = 0; i < nSize; i += 2) {
            // With the keys 0, 4 and 9, key 6 stops at 4 because 4 <= 6 < 9, and key 20 gets 9,
            // the last entry. The test for the last entry comes first, so no successor is read
            // behind the end.
            int const nLow = pNums->GetAt(i)->GetIntegerValue();
            bool const bLast = i + 2 >= nSize;
            if (nLow <= nKey && (bLast || nKey < pNums->GetAt(i + 2)->GetIntegerValue())) {
                result.pValue = pNums->GetAt(i + 1);
                result.nKey = nLow;
                result.bFound = true;
                return result;
            }
        }
        return result;
    }
    CObjectPtr const pKids = pNode->GetEntry("Kids");
    if (!pKids->IsArray())
        return result;
    CObjectPtr pBefore;
    int nBeforeHigh = INT_MIN;
    int const nKids = pKids->GetSize();
    for (int i = 0; i < nKids; ++i) {
        CObjectPtr const pKid = pKids->GetAt(i);
        CObjectPtr const pKidLimits = pKid->GetEntry("Limits");
        // A kid without usable limits can be neither skipped nor set aside, so it is always looked
        // into.
        if (pKidLimits->IsArray() && pKidLimits->GetSize() == 2) {
            int const nLow = pKidLimits->GetAt(0)->GetIntegerValue();
            int const nHigh = pKidLimits->GetAt(1)->GetIntegerValue();
            if (nKey < nLow)
                continue;
            if (nKey > nHigh) {
                // Whether there is a candidate is told by the pointer, as INT_MIN may be a real
                // limit. The kid is set aside without being entered, so this does not use up its
                // one visit.
                if (!RUV::IsObjectAddress(pBefore.get()) || nHigh >= nBeforeHigh) {
                    pBefore = pKid;
                    nBeforeHigh = nHigh;
                }
                continue;
            }
        }
        SFloor kid = LookupNumber(pKid, nKey, visited, nDepth + 1);
        // Nothing can be better than the key itself. A lower key is only offered, because a later
        // kid may come closer.
        if (kid.bFound && kid.nKey == nKey)
            return kid;
        result.Offer(static_cast<SFloor&&>(kid));
    }
    // With kids for 0 to 5 and 10 to 15 and key 7, the first is set aside, the second skipped, and
    // the first is entered here for its last entry. It is left out when the loop already found a
    // key at or above its upper limit.
    if (RUV::IsObjectAddress(pBefore.get()) && (!result.bFound || nBeforeHigh > result.nKey))
        result.Offer(LookupNumber(pBefore, nKey, visited, nDepth + 1));
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Lookups

CObjectPtr CNameTree::Lookup(CString const& key) const
{
    return Lookup(key, *this);
}

CObjectPtr CNameTree::Lookup(CString const& key, CObjectPtr const& pNode) const
{
    // Made anew for each lookup; a set kept between lookups would bar nodes that an earlier one
    // had entered.
    CVisitedSet visited;
    return LookupName(pNode, key.ToStringView(), visited, 0);
}

CObjectPtr CNumberTree::Lookup(int nKey, int& nFoundKey) const
{
    return Lookup(nKey, m_pRoot, nFoundKey);
}

// On failure nFoundKey keeps the value the caller gave it. On success it may be lower than nKey,
// as the entry that starts before the key also answers.
CObjectPtr CNumberTree::Lookup(int nKey, CObjectPtr const& pNode, int& nFoundKey) const
{
    CVisitedSet visited;
    SFloor found = LookupNumber(pNode, nKey, visited, 0);
    if (!found.bFound)
        return CObjectPtr();
    nFoundKey = found.nKey;
    return found.pValue;
}

// ---------------------------------------------------------------------------------------
// The editable name tree

COutputNameTree::~COutputNameTree()
{
    ReleaseValues();
}

// The map stores bare pointers, each with the one reference that AddEntry took. That reference is
// given back here before the map forgets the pointer.
void COutputNameTree::ReleaseValues() noexcept
{
    for (int i = RUV::CBasicMap::GetBegin(); i != RUV::CBasicMap::GetEnd(); i = RUV::CBasicMap::GetNext(i))
        if (auto* pValue = static_cast<PDF::CObject*>(GetValue(i)); RUV::IsObjectAddress(pValue))
            pValue->Release();
    // The base has to be named: a plain Clear() would call COutputNameTree::Clear, which calls
    // this method again without end.
    RUV::CBasicMap::Clear();
}

bool COutputNameTree::Load(PDF::CObject* pRoot)
{
    CSemanticObject::Load(pRoot);
    DoLoadTree(CObjectPtr(RUV::IsObjectAddress(pRoot) ? pRoot : nullptr));
    // AddEntry sets the flag for each entry read, so it can only be reset after the whole tree is
    // loaded.
    m_bModified = false;
    return true;
}

void COutputNameTree::DoLoadTree(CObjectPtr const& pRoot)
{
    // An explicit stack: kids are taken in order, each node once.
    struct SLevel {
        CObjectPtr pKids;
        int nNext;
    };
    CVisitedSet visited;
    std::vector<SLevel> stack;
    CObjectPtr pNode = pRoot;
    for (;;) {
        if (RUV::IsObjectAddress(pNode.get()) && (!pNode->IsReference() || visited.Insert(pNode.get()))) {
            CObjectPtr const pNames = pNode->GetEntry("Names");
            if (pNames->IsArray()) {
                int const nSize = pNames->GetSize();
                // A key that occurs more than once ends with the value read last, since AddEntry
                // replaces the earlier one.
                for (int i = 0; i < nSize; i += 2)
                    AddEntry(pNames->GetAt(i)->GetStringValue(), pNames->GetAt(i + 1).get());
            } else if (CObjectPtr pKids = pNode->GetEntry("Kids"); pKids->IsArray()) {
                // Only the kids below this node are left out; the rest of the tree still loads.
                if (static_cast<int>(stack.size()) < c_nMaxTreeDepth)
                    stack.push_back({pKids, 0});
                else
                    RUV_LOG_ERROR("Name tree nested deeper than {:d} levels.", c_nMaxTreeDepth);
            }
        }
        pNode = CObjectPtr();
        // Several levels may be used up at once, for instance after the last leaf of a last kid.
        // An empty stack means that the whole tree has been read.
        while (!stack.empty() && stack.back().nNext >= stack.back().pKids->GetSize())
            stack.pop_back();
        if (stack.empty())
            return;
        SLevel& top = stack.back();
        // The position moves on before the kid is handled, so the walk resumes with the next kid
        // once the kid's own level is popped. The reference is not used past this line, because
        // pushing a level may move the stack's elements.
        pNode = top.pKids->GetAt(top.nNext++);
    }
}

bool COutputNameTree::AddEntry(CString const& key, PDF::CObject* pValue)
{
    PDF::CObject* pNew = RUV::IsObjectAddress(pValue) ? pValue : nullptr;
    // The new reference is taken before the old one is released. Storing the same object again
    // under its key could otherwise destroy it in between.
    if (pNew)
        pNew->AddRef();
    unsigned long const nLength = static_cast<unsigned long>(key.GetLength());
    // A key without buffer is passed as a pointer to an empty text with length 0, and operator[]
    // does the same, so both find the same entry.
    void const* pKey = key.GetData() ? static_cast<void const*>(key.GetData()) : "";
    int const nIndex = GetIndex(pKey, nLength);
    if (nIndex >= 0) {
        auto* pOld = static_cast<PDF::CObject*>(GetValue(nIndex));
        SetValue(nIndex, pNew);
        if (RUV::IsObjectAddress(pOld))
            pOld->Release();
    } else {
        RUV::CBasicMap::AddEntry(pKey, nLength, pNew);
    }
    m_bModified = true;
    return true;
}

// Adds the value under a key that is still free and hands that key back through the parameter. A
// key whose entry holds no usable value counts as free. When all suffixes are taken, nothing is
// added and the result is false.
bool COutputNameTree::AddEntry2(CTextString& key, PDF::CObject* pValue)
{
    if (!RUV::IsObjectAddress((*this)[key]))
        return AddEntry(key, pValue);
    CTextString const original(key);
    // If "Fig" is taken, "Fig (0)" is tried, then "Fig (1)", up to and including c_nMaxKeySuffix.
    for (int n = 0; n <= c_nMaxKeySuffix; ++n) {
        char szSuffix[24];
        std::snprintf(szSuffix, sizeof szSuffix, " (%d)", n);
        // Each try starts from the original key; otherwise the suffixes would pile up as in "Fig
        // (0) (1)".
        key = original;
        key += szSuffix;
        if (!RUV::IsObjectAddress((*this)[key]))
            return AddEntry(key, pValue);
    }
    return false;
}

PDF::CObject* COutputNameTree::operator[](CString const& key) const
{
    void const* pKey = key.GetData() ? static_cast<void const*>(key.GetData()) : "";
    return static_cast<PDF::CObject*>(GetEntry(pKey, static_cast<unsigned long>(key.GetLength())));
}

// The document is dropped as well, so a later Store of new entries has to be given one.
void COutputNameTree::Clear()
{
    ReleaseValues();
    m_pDocument = nullptr;
    m_bModified = true;
}

// Both pointers must refer to an SEntry. The order is the one LookupName uses for Limits, so the
// ranges written by Store prune correctly when the tree is read.
int COutputNameTree::CompareEntries(void const* pA, void const* pB)
{
    auto const* a = static_cast<SEntry const*>(pA);
    auto const* b = static_cast<SEntry const*>(pB);
    return CompareBytes(std::string_view(reinterpret_cast<char const*>(a->pKey), a->nKeyLength),
                        std::string_view(reinterpret_cast<char const*>(b->pKey), b->nKeyLength));
}

PDF::CObject* COutputNameTree::Store(CDocument* pDocument)
{
    if (pDocument)
        m_pDocument = pDocument;
    int const n = GetCount();
    // An empty tree also returns null, as the failures do, but it clears the modified flag, which
    // the failures leave as it was.
    if (n == 0) {
        m_bModified = false;
        return nullptr;
    }
    CFile* pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    if (!pFile) {
        RUV_LOG_ERROR("A name tree cannot be stored without a document.");
        return nullptr;
    }

    std::vector<SEntry> entries;
    entries.reserve(static_cast<size_t>(n));
    // The entries point to the keys held by the map, so the map must not change until the tree is
    // written.
    for (int i = RUV::CBasicMap::GetBegin(); i != RUV::CBasicMap::GetEnd(); i = RUV::CBasicMap::GetNext(i))
        entries.push_back({static_cast<unsigned char const*>(GetKey(i)), GetKeyLength(i),
                           static_cast<PDF::CObject*>(GetValue(i))});
    std::sort(entries.begin(), entries.end(),
              [](SEntry const& a, SEntry const& b) { return CompareEntries(&a, &b) < 0; });
    auto KeyObject = [](SEntry const& entry) {
        return CObjectPtr(new CStringObject(entry.pKey, static_cast<int>(entry.nKeyLength)));
    };
    auto NewNode = [pFile]() {
        CObjectPtr pNode = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        if (!RUV::IsObjectAddress(pNode.get()))
            RUV_LOG_ERROR("A name tree node could not be created; the tree is not written.");
        return pNode;
    };

    // One unfinished node per level; level 0 holds leaves. Each node is stored as soon
    // as it is complete, so an inner node reads its lower limit back from its first kid.
    CObjectPtr aPending[c_nStoreLevels + 2];
    // j counts the entries already written, i is the level being worked on. The loop goes up when
    // a node is complete and down to level 0 when more entries are needed.
    int j = 0;
    int i = 0;
    // For 100 entries a leaf takes 64, an inner node takes that leaf, a second leaf takes the
    // other 36, and the inner node is completed as the root. For 50 entries the first leaf is the
    // root and the loop ends at once.
    while (j < n || RUV::IsObjectAddress(aPending[i].get())) {
        if (i == 0) {
            CObjectPtr const pLeaf = NewNode();
            if (!RUV::IsObjectAddress(pLeaf.get()))
                return nullptr;
            int const m = std::min(c_nNodeSize, n - j);
            CObjectPtr const pNames(new CArrayObject());
            for (int k = j; k < j + m; ++k) {
                pNames->Add(KeyObject(entries[static_cast<size_t>(k)]));
                pNames->Add(CObjectPtr(entries[static_cast<size_t>(k)].pValue));
            }
            pLeaf->AddEntry("Names", pNames);
            CObjectPtr const pLimits(new CArrayObject());
            pLimits->Add(KeyObject(entries[static_cast<size_t>(j)]));
            pLimits->Add(KeyObject(entries[static_cast<size_t>(j + m - 1)]));
            j += m;
            // A leaf that takes all entries while no parent is waiting is the root and gets no
            // Limits. Any other leaf needs them, because its parent reads them.
            if (j < n || RUV::IsObjectAddress(aPending[1].get()))
                pLeaf->AddEntry("Limits", pLimits);
            pLeaf->Store(true);
            aPending[0] = pLeaf;
            i = 1;
            continue;
        }
        // The array has two slots more than there are levels, so that the look at level i + 1
        // stays inside it even at the last level allowed.
        if (i > c_nStoreLevels) {
            RUV_LOG_ERROR("A name tree of more than {:d} levels is not written.", c_nStoreLevels);
            return nullptr;
        }
        if (!RUV::IsObjectAddress(aPending[i].get())) {
            aPending[i] = NewNode();
            if (!RUV::IsObjectAddress(aPending[i].get()))
                return nullptr;
            aPending[i]->AddEntry("Kids", CObjectPtr(new CArrayObject()));
        }
        CObjectPtr const& pNode = aPending[i];
        CObjectPtr const pKids = pNode->GetEntry("Kids");
        // On the way down there is no finished kid and the new node stays empty for now. It does
        // get one, as the loop goes down only while entries remain.
        if (RUV::IsObjectAddress(aPending[i - 1].get())) {
            pKids->Add(aPending[i - 1]);
            aPending[i - 1] = CObjectPtr();
        }
        // A node is complete with 64 kids, or with fewer once the entries have run out. With 4097
        // entries the 65th leaf holds one entry and gets an inner node of its own below the root.
        if (pKids->GetSize() >= c_nNodeSize || j == n) {
            CObjectPtr const pLimits(new CArrayObject());
            pLimits->Add(pKids->GetAt(0)->GetEntry("Limits")->GetAt(0));
            // The last entry written so far is the upper limit, since the kids were filled in
            // sorted order.
            pLimits->Add(KeyObject(entries[static_cast<size_t>(j - 1)]));
            // The same test as for a leaf: with no entries left and no node waiting above, this
            // one is the root.
            if (j < n || RUV::IsObjectAddress(aPending[i + 1].get()))
                pNode->AddEntry("Limits", pLimits);
            pNode->Store(true);
            ++i;
        } else {
            --i;
        }
    }
    m_bModified = false;
    // The loop left i one above the level just completed, so the root is one below it.
    return i > 0 ? aPending[i - 1].get() : nullptr;
}

} // namespace PDF
