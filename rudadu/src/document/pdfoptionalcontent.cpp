// Optional content: the document's list of groups in display order with their states,
// usage events, and the visibility of memberships.
#include <rudadu/document/pdfoptionalcontent.h>

#include <rudadu/document/pdfdoc.h>

#include "syntax/pdfvisitedset.h"

#include <duzuru/core/ruvlog.h>

#include <string>
#include <string_view>

namespace PDF {

namespace {

// "Order" arrays nested deeper than this are not walked.
constexpr int c_nMaxOrderDepth = 64;

// GetName hands out this lone terminator when a name has no text, so its callers get a readable
// string instead of null.
unsigned short const c_szEmpty[1] = {0};

// The index of the first entry whose object is that very object, or -1.
int IndexOf(RUV::CPtrArray<COCG*> const& list, CObject const* pObject)
{
    // An entry may itself hold no object, and a null argument would match it; the check rules that
    // out.
    if (!RUV::IsObjectAddress(pObject))
        return -1;
    for (int i = 0; i < list.size(); ++i)
        if (COCG* pEntry = list[i]; pEntry && pEntry->m_pObject.get() == pObject)
            return i;
    return -1;
}

// Whether the array holds that very object.
bool Holds(CObjectPtr const& pArray, CObject const* pObject)
{
    // A missing entry or one of another type counts as an empty array, so LoadOCGs can pass
    // optional entries without testing them first.
    int const n = pArray->IsArray() ? pArray->GetSize() : 0;
    for (int i = 0; i < n; ++i)
        if (pArray->GetAt(i).get() == pObject)
            return true;
    return false;
}

// For a reference this gives the type of the object it leads to, so the log names what was really
// found.
int TypeCode(CObjectPtr const& pObject)
{
    return pObject->IsReference() ? pObject->GetValueObject()->GetType() : pObject->GetType();
}

// nPosition splits the list: entries before it are in display order, those from it on still wait
// for a place. With groups A, B, C and the order C, "x", A, C is swapped to the front (C B A), the
// label is inserted (C x B A), and A is swapped with B (C x A B). B, which the order does not
// name, ends up last. nPosition is shared by all levels of the recursion, so a nested array
// continues where its parent stopped.
void TraverseOrder(CObjectPtr const& pOrder, RUV::CPtrArray<COCG*>& list, int& nPosition, int nLevel,
                   CVisitedSet& visited)
{
    if (nLevel > c_nMaxOrderDepth) {
        RUV_LOG_ERROR("OCG order nested deeper than {:d} levels.", c_nMaxOrderDepth);
        return;
    }
    // An array that holds itself ends there; one held twice is walked once.
    if (pOrder->IsReference()) {
        // The lock is tested before the visited set to tell two cases apart: a locked array is
        // still being walked further up, which is a loop and is logged, while one merely seen
        // before is skipped silently.
        if (pOrder->IsLocked()) {
            RUV_LOG_ERROR("Loop detected for object {:d}", pOrder->GetObjNumber());
            return;
        }
        if (!visited.Insert(pOrder.get()))
            return;
    }
    // Held until this array is done; the test above recognises a loop by it.
    CObjectLockGuard const lock(pOrder, false);
    int const nSize = pOrder->GetSize();
    for (int i = 0; i < nSize; ++i) {
        CObjectPtr const pElement = pOrder->GetAt(i);
        if (!RUV::IsObjectAddress(pElement.get()))
            continue;
        if (pElement->IsArray()) {
            TraverseOrder(pElement, list, nPosition, nLevel + 1, visited);
        } else if (pElement->IsDictionary()) {
            if (pElement->IsLocked())
                continue;
            CObjectLockGuard const lock(pElement, false);
            // The search starts at nPosition, so a group named twice keeps its first place and its
            // first level. A dictionary that is not among the document's groups matches nothing
            // and is passed over.
            for (int j = nPosition; j < list.size(); ++j) {
                COCG* pEntry = list[j];
                if (!pEntry || pEntry->m_pObject.get() != pElement.get())
                    continue;
                // The group swaps places with whatever stood at nPosition. Nothing is lost, but
                // the groups still waiting may change their order among themselves.
                if (j != nPosition) {
                    list.SetAt(j, list[nPosition]);
                    list.SetAt(nPosition, pEntry);
                }
                pEntry->m_nLevel = nLevel;
                ++nPosition;
                break;
            }
        } else if (pElement->IsString()) {
            // A label becomes an entry of its own, which lengthens the list and moves the waiting
            // groups up by one. The list owns it like the groups, and DeleteOCGs frees it.
            auto* pLabel = new COCG(pElement.get());
            pLabel->m_nLevel = nLevel;
            list.Insert(nPosition);
            list.SetAt(nPosition, pLabel);
            ++nPosition;
        } else {
            RUV_LOG_ERROR("Invalid object of type {:d} in OCG order.", TypeCode(pElement));
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Entries

COCG::COCG(PDF::CObject* pObject) : m_pObject(RUV::IsObjectAddress(pObject) ? pObject : nullptr)
{
    // A group starts hidden and LoadOCGs decides its state afterwards. A label has no state to
    // look up and starts visible.
    if (m_pObject->IsDictionary()) {
        m_name = CTextString(m_pObject->GetEntry("Name")->GetStringValue());
        m_bVisible = false;
    } else {
        m_name = CTextString(m_pObject->GetStringValue());
        m_bVisible = true;
    }
}

// The members of a radio button group share one list. The first member to go clears the pointer in
// all of them and frees the list, so the others neither free it again nor keep a dangling pointer.
// The list is held in a local variable because the loop also clears this entry's own pointer.
COCG::~COCG()
{
    if (RUV::CPtrArray<COCG*>* pGroup = m_pRadioButtonGroup) {
        for (int i = 0; i < pGroup->size(); ++i)
            if (COCG* pMember = (*pGroup)[i])
                pMember->m_pRadioButtonGroup = nullptr;
        m_pRadioButtonGroup = nullptr;
        delete pGroup;
    }
}

// Whatever is not a dictionary counts as a label, also an entry without an object.
bool COCG::GetLabel() const
{
    return !m_pObject->IsDictionary();
}

unsigned short const* COCG::GetName() const
{
    unsigned short const* sz = m_name.GetUnicode();
    return sz ? sz : c_szEmpty;
}

// nPosition is both input and output: the first place to fill, then the one after the last placed
// entry. The result is true even without an order or when part of it was skipped.
bool TraverseOCGOrder(PDF::CObject* pOrder, RUV::CPtrArray<COCG*>& list, int& nPosition, int nLevel)
{
    if (!RUV::IsObjectAddress(pOrder))
        return true;
    CVisitedSet visited;
    TraverseOrder(CObjectPtr(pOrder), list, nPosition, nLevel, visited);
    return true;
}

// ---------------------------------------------------------------------------------------
// The document's list

void CDocument::LoadOCGs()
{
    // Entries are appended to m_aOCGs, so a second load needs DeleteOCGs first or each group would
    // be listed twice. The order is applied before the states are set, and labels are therefore
    // already in the list when the loops below run.
    CObjectPtr const pProperties = m_catalog->GetEntry("OCProperties");
    if (!RUV::IsObjectAddress(pProperties.get()))
        return;
    CObjectPtr const pGroups = pProperties->GetEntry("OCGs");
    int const nGroups = pGroups->IsArray() ? pGroups->GetSize() : 0;
    for (int i = 0; i < nGroups; ++i)
        if (CObjectPtr const pGroup = pGroups->GetAt(i); RUV::IsObjectAddress(pGroup.get()))
            m_aOCGs.Add(new COCG(pGroup.get()));

    CObjectPtr const pDefault = pProperties->GetEntry("D");
    bool const bDefault = pDefault->IsDictionary();
    if (CObjectPtr const pOrder = pDefault->GetEntry("Order"); pOrder->IsArray()) {
        int nPosition = 0;
        TraverseOCGOrder(pOrder.get(), m_aOCGs, nPosition, 0);
    }

    CObjectPtr const pBaseState = pDefault->GetEntry("BaseState");
    char const* szBaseState = pBaseState->GetName();
    // Without a default configuration or a base state name, all groups start on. A name other than
    // ON and OFF sets neither flag, and groups then stay hidden, as constructed, unless the "ON"
    // array names them.
    bool const bAllOn = !bDefault || !szBaseState || std::string_view(szBaseState) == "ON";
    // Testing bAllOn first also guarantees that szBaseState is not null here.
    bool const bAllOff = !bAllOn && std::string_view(szBaseState) == "OFF";
    if (bAllOn || bAllOff)
        for (int i = 0; i < m_aOCGs.size(); ++i)
            if (COCG* pEntry = m_aOCGs[i]; pEntry && !pEntry->GetLabel())
                pEntry->m_bVisible = bAllOn;
    if (!bDefault)
        return;

    CObjectPtr const pOn = pDefault->GetEntry("ON");
    CObjectPtr const pOff = pDefault->GetEntry("OFF");
    CObjectPtr const pLocked = pDefault->GetEntry("Locked");
    for (int i = 0; i < m_aOCGs.size(); ++i)
        if (COCG* pEntry = m_aOCGs[i]; pEntry && Holds(pOn, pEntry->m_pObject.get()))
            pEntry->m_bVisible = true;
    // This runs after the "ON" pass, so a group named in both arrays ends up hidden.
    for (int i = 0; i < m_aOCGs.size(); ++i)
        if (COCG* pEntry = m_aOCGs[i]; pEntry && Holds(pOff, pEntry->m_pObject.get()))
            pEntry->m_bVisible = false;
    for (int i = 0; i < m_aOCGs.size(); ++i)
        if (COCG* pEntry = m_aOCGs[i]; pEntry && Holds(pLocked, pEntry->m_pObject.get()))
            pEntry->m_bLocked = true;

    CObjectPtr const pRadioGroups = pDefault->GetEntry("RBGroups");
    int const nRadioGroups = pRadioGroups->IsArray() ? pRadioGroups->GetSize() : 0;
    for (int i = 0; i < nRadioGroups; ++i) {
        CObjectPtr const pMembers = pRadioGroups->GetAt(i);
        auto* pGroup = new RUV::CPtrArray<COCG*>();
        int const nMembers = pMembers->IsArray() ? pMembers->GetSize() : 0;
        for (int j = 0; j < nMembers; ++j) {
            // Members are found by object identity; one that is not in the document's list is left
            // out and does not count towards the size of the group.
            int const nIndex = IndexOf(m_aOCGs, pMembers->GetAt(j).get());
            if (nIndex >= 0)
                pGroup->Add(m_aOCGs[nIndex]);
        }
        // A list with fewer than two entries excludes nothing. No member points to it yet, so it
        // can simply be deleted.
        if (pGroup->size() <= 1) {
            delete pGroup;
            continue;
        }
        // A member of several groups keeps the last and leaves the earlier one, so that
        // every member of a group points to it and a group goes with any member; a group
        // left empty is freed here.
        for (int j = 0; j < pGroup->size(); ++j) {
            COCG* pMember = (*pGroup)[j];
            RUV::CPtrArray<COCG*>* pOld = pMember->m_pRadioButtonGroup;
            // A member named twice in the same group already points to pGroup the second time and
            // must not be taken out of it. Example: after groups A B and B C, B belongs to the
            // second and the first holds only A; a third group A D then empties the first, which
            // is freed.
            if (pOld && pOld != pGroup) {
                // Backwards, because each deletion moves the later entries down.
                for (int k = pOld->size() - 1; k >= 0; --k)
                    if ((*pOld)[k] == pMember)
                        pOld->Delete(k);
                if (pOld->size() == 0)
                    delete pOld;
            }
            pMember->m_pRadioButtonGroup = pGroup;
        }
    }
}

void CDocument::DeleteOCGs()
{
    // Deleting the first member of a radio button group clears the pointers of the others while
    // they still exist, so their own destructors find nothing left to free.
    for (int i = 0; i < m_aOCGs.size(); ++i)
        delete m_aOCGs[i];
    m_aOCGs.Clear();
}

// Changes the visibility of the groups in place. A group for which the event defines neither ON
// nor OFF keeps its present state, including one set by an earlier event, so the result depends on
// the events applied before.
void CDocument::ApplyOcgUaEvent(EOcgUaEvent event)
{
    char const* szEvent = nullptr;
    char const* szState = nullptr;
    if (event == eOcgUaView) {
        szEvent = "View";
        szState = "ViewState";
    } else if (event == eOcgUaPrint) {
        szEvent = "Print";
        szState = "PrintState";
    } else {
        return;
    }
    CObjectPtr const pUsages = m_catalog->GetEntry("OCProperties")->GetEntry("D")->GetEntry("AS");
    if (!pUsages->IsArray())
        return;
    int const nUsages = pUsages->GetSize();
    for (int i = 0; i < nUsages; ++i) {
        CObjectPtr const pUsage = pUsages->GetAt(i);
        // A usage entry counts only if both its event and one of its categories name the wanted
        // event.
        if (!pUsage->GetEntry("Event")->NameIs(szEvent))
            continue;
        CObjectPtr const pCategory = pUsage->GetEntry("Category");
        bool bApplies = false;
        for (int j = 0; pCategory->IsArray() && j < pCategory->GetSize() && !bApplies; ++j)
            bApplies = pCategory->GetAt(j)->NameIs(szEvent);
        if (!bApplies)
            continue;
        CObjectPtr const pGroups = pUsage->GetEntry("OCGs");
        for (int k = 0; k < m_aOCGs.size(); ++k) {
            COCG* pEntry = m_aOCGs[k];
            if (!pEntry || !Holds(pGroups, pEntry->m_pObject.get()))
                continue;
            // For printing this reads "Usage", "Print", "PrintState" of the group; the value OFF
            // there hides it.
            CObjectPtr const pState = pEntry->m_pObject->GetEntry("Usage")->GetEntry(szEvent)->GetEntry(szState);
            if (pState->NameIs("ON"))
                pEntry->m_bVisible = true;
            else if (pState->NameIs("OFF"))
                pEntry->m_bVisible = false;
        }
    }
}

// The indices and the numbers in the expression are positions in m_aOCGs, labels included, so they
// hold only as long as that list is unchanged. pEnclosing is null for an outermost block.
COptionalContentMembership CDocument::RetrieveOcmBlock(CObjectPtr const& pMembership,
                                                       COptionalContentMembership const* pEnclosing) const
{
    COptionalContentMembership result;
    // What decides nothing of its own leaves the content as the enclosing block has it:
    // content of a hidden block stays hidden. The block is recorded all the same, so that
    // it is written back as it stood.
    auto Undecided = [&]() {
        // Nothing has been added to result at any point where this is called, so an outermost
        // undecided block gets the default state.
        COptionalContentMembership undecided = pEnclosing ? *pEnclosing : result;
        if (RUV::IsObjectAddress(pMembership.get()))
            undecided.m_aSources.push_back(pMembership);
        return undecided;
    };
    if (m_aOCGs.size() == 0)
        return Undecided();

    enum TPolicy { eSingle, eAllOn, eAnyOn, eAllOff, eAnyOff } policy = eSingle;
    if (pMembership->GetEntry("Type")->NameIs("OCMD")) {
        CObjectPtr const pPolicy = pMembership->GetEntry("P");
        // A missing policy means AnyOn, but one that is present and unknown decides nothing;
        // GetIndex tells the two apart.
        if (pMembership->GetIndex("P") < 0) {
            policy = eAnyOn;
        } else if (pPolicy->NameIs("AllOn")) {
            policy = eAllOn;
        } else if (pPolicy->NameIs("AnyOn")) {
            policy = eAnyOn;
        } else if (pPolicy->NameIs("AllOff")) {
            policy = eAllOff;
        } else if (pPolicy->NameIs("AnyOff")) {
            policy = eAnyOff;
        } else {
            return Undecided();
        }
        if (pMembership->GetIndex("OCGs") < 0) {
            policy = eSingle;
        } else {
            CObjectPtr pGroups = pMembership->GetEntry("OCGs");
            if (!pGroups->IsArray()) {
                // A single group is wrapped in an array so that the loop below handles both forms.
                // pOne holds the object while pGroups is replaced.
                CObjectPtr const pOne = pGroups;
                pGroups = new CArrayObject();
                pGroups->Add(pOne);
            }
            bool bAny = false;
            int const nGroups = pGroups->GetSize();
            for (int i = 0; i < nGroups; ++i) {
                CObjectPtr const pGroup = pGroups->GetAt(i);
                if (!RUV::IsObjectAddress(pGroup.get()))
                    continue;
                // Set before the lookup: naming only groups unknown to the document still counts
                // as a decision, one without indices, while an array of nulls decides nothing.
                bAny = true;
                int const nIndex = IndexOf(m_aOCGs, pGroup.get());
                if (nIndex >= 0)
                    result.m_aIndices.push_back(static_cast<uint64_t>(nIndex));
            }
            if (!bAny)
                return Undecided();
        }
    } else {
        // Anything but an OCMD is taken as a group itself and looked up directly.
        int const nIndex = IndexOf(m_aOCGs, pMembership.get());
        if (nIndex >= 0)
            result.m_aIndices.push_back(static_cast<uint64_t>(nIndex));
    }

    // A hidden enclosing block wins over every policy. Without indices the default state of result
    // stays.
    if (pEnclosing && !pEnclosing->m_bVisible) {
        result.m_bVisible = false;
    } else if (!result.m_aIndices.empty()) {
        auto Visible = [&](uint64_t nIndex) { return m_aOCGs[static_cast<int>(nIndex)]->m_bVisible; };
        // With one group on and one off, bAll and bNone are false while bAny and bAnyHidden are
        // true: AnyOn and AnyOff show the content, AllOn and AllOff hide it.
        bool bAll = true;
        bool bAny = false;
        for (uint64_t nIndex : result.m_aIndices) {
            bAll = bAll && Visible(nIndex);
            bAny = bAny || Visible(nIndex);
        }
        bool bNone = true;
        bool bAnyHidden = false;
        for (uint64_t nIndex : result.m_aIndices) {
            bNone = bNone && !Visible(nIndex);
            bAnyHidden = bAnyHidden || !Visible(nIndex);
        }
        switch (policy) {
        case eAllOn:
            result.m_bVisible = bAll;
            break;
        case eAnyOn:
            result.m_bVisible = bAny;
            break;
        case eAllOff:
            result.m_bVisible = bNone;
            break;
        case eAnyOff:
            result.m_bVisible = bAnyHidden;
            break;
        case eSingle:
            result.m_bVisible = Visible(result.m_aIndices[0]);
            break;
        }
    }

    if (policy == eSingle) {
        if (!result.m_aIndices.empty())
            result.m_expression = std::to_string(result.m_aIndices[0]);
    } else {
        // For groups 2 and 5, AllOff gives "!2 && !5", AnyOff "!2 || !5" and AnyOn "2 || 5".
        bool const bNegate = policy == eAllOff || policy == eAnyOff;
        char const* szJoin = policy == eAllOn || policy == eAllOff ? " && " : " || ";
        for (size_t i = 0; i < result.m_aIndices.size(); ++i) {
            if (i > 0)
                result.m_expression += szJoin;
            if (bNegate)
                result.m_expression += '!';
            result.m_expression += std::to_string(result.m_aIndices[i]);
        }
    }
    // The enclosing indices are added only now, since the policy above must judge this block's own
    // groups alone. An enclosing "3" around "!2 && !5" gives "(3) && (!2 && !5)" with the indices
    // 2, 5, 3. The sources run from the outermost block to this one.
    if (pEnclosing) {
        result.m_expression = "(" + pEnclosing->m_expression + ") && (" + result.m_expression + ")";
        result.m_aIndices.insert(result.m_aIndices.end(), pEnclosing->m_aIndices.begin(),
                                 pEnclosing->m_aIndices.end());
        result.m_aSources = pEnclosing->m_aSources;
    }
    if (RUV::IsObjectAddress(pMembership.get()))
        result.m_aSources.push_back(pMembership);
    return result;
}

bool CDocument::DetermineOcVisibility(CObjectPtr const& pMembership) const
{
    return RetrieveOcmBlock(pMembership, nullptr).m_bVisible;
}

} // namespace PDF
