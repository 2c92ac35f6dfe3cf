// Logical structure: the structure tree walked breadth first from its root, each element
// once, with its parent link, page, type (through the RoleMap) and children; the parent
// tree that leads from content and objects back to their elements; and the marked-content
// operators of content streams with their MCIDs and ActualText spans.
#include <rudadu/pdfa/pdfcontentvalidator.h>
#include <rudadu/pdfa/pdfstdstructtypes.h>
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfscanner.h>

#include <libxmp/xmplangtag.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace PDF {

// ---------------------------------------------------------------------------------------
// The standard structure types

TStdStructType g_StdStructTypes[] = {
    {"Document", 0x1400, nullptr},  {"Part", 0x1400, nullptr},      {"Art", 0x1400, nullptr},
    {"Sect", 0x1400, nullptr},      {"Div", 0x1400, nullptr},       {"BlockQuote", 0x1400, nullptr},
    {"Caption", 0x1400, nullptr},   {"TOC", 0x1400, nullptr},       {"TOCI", 0x1400, nullptr},
    {"Index", 0x1400, nullptr},     {"NonStruct", 0x1400, nullptr}, {"Private", 0x1400, nullptr},
    {"P", 0x1400, nullptr},         {"H", 0x1400, nullptr},         {"H1", 0x1400, nullptr},
    {"H2", 0x1400, nullptr},        {"H3", 0x1400, nullptr},        {"H4", 0x1400, nullptr},
    {"H5", 0x1400, nullptr},        {"H6", 0x1400, nullptr},        {"L", 0x1400, nullptr},
    {"LI", 0x1400, nullptr},        {"Lbl", 0x1400, nullptr},       {"LBody", 0x1400, nullptr},
    {"Table", 0x1400, nullptr},     {"TR", 0x1400, nullptr},        {"TH", 0x1400, nullptr},
    {"TD", 0x1400, nullptr},        {"Span", 0x1400, nullptr},      {"Quote", 0x1400, nullptr},
    {"Note", 0x1400, nullptr},      {"Reference", 0x1400, nullptr}, {"BibEntry", 0x1400, nullptr},
    {"Code", 0x1400, nullptr},      {"Link", 0x1400, nullptr},      {"Figure", 0x1400, nullptr},
    {"Formula", 0x1400, nullptr},   {"Form", 0x1400, nullptr},      {"THead", 0x1500, "TR"},
    {"TBody", 0x1500, "TR"},        {"TFoot", 0x1500, "TR"},        {"Annot", 0x1500, "Span"},
    {"Ruby", 0x1500, "Span"},       {"Warichu", 0x1500, "Span"},    {"RB", 0x1500, "Span"},
    {"RT", 0x1500, "Span"},         {"RP", 0x1500, "Span"},         {"WT", 0x1500, "Span"},
    {"WP", 0x1500, "Span"},
};

// Taken from the array itself, so a new row needs no other edit. Rows may stand in any order,
// because the table is sorted before its first search.
std::size_t const g_nStdStructTypes = sizeof g_StdStructTypes / sizeof g_StdStructTypes[0];

// Shared by qsort and bsearch, which must agree on the order. It compares names bytewise and
// case-sensitively, so "H" comes before "H1" and "p" does not match "P".
int comp_std_struct_type(void const* pLeft, void const* pRight)
{
    return std::strcmp(static_cast<TStdStructType const*>(pLeft)->szName,
                       static_cast<TStdStructType const*>(pRight)->szName);
}

CStdStructTypeList::CStdStructTypeList() = default;

CStdStructTypeList::~CStdStructTypeList() = default;

// Returns the row for an exact name, or null for a null or unknown name. The version field is not
// looked at here: the caller compares nMinVersion itself.
TStdStructType const* CStdStructTypeList::GetStdType(char const* szName)
{
    if (!szName)
        return nullptr;
    // Double-checked sorting: the acquire load pairs with the release store below, so a thread
    // that sees true also sees the sorted rows. The flag is tested again under the lock because
    // another thread may have sorted the table while this one waited. Setting the flag before
    // qsort ends would let bsearch run over a half-sorted table.
    if (!m_bSorted.load(std::memory_order_acquire)) {
        RUV::CMonitor const lock(&m_section);
        if (!m_bSorted.load(std::memory_order_relaxed)) {
            std::qsort(g_StdStructTypes, g_nStdStructTypes, sizeof g_StdStructTypes[0], comp_std_struct_type);
            m_bSorted.store(true, std::memory_order_release);
        }
    }
    // Only the name takes part in the comparison, so the other two fields of the key are fillers.
    TStdStructType const key{szName, 0, nullptr};
    return static_cast<TStdStructType const*>(
        std::bsearch(&key, g_StdStructTypes, g_nStdStructTypes, sizeof g_StdStructTypes[0], comp_std_struct_type));
}

namespace {

constexpr TPDFErrorCode c_errKeyType = 0x80410603;
constexpr TPDFErrorCode c_errKeyMissing = 0x80410604;
constexpr TPDFErrorCode c_errKeyValue = 0x80410607;
constexpr TPDFErrorCode c_errLevelAValue = 0x00418607;
constexpr TPDFErrorCode c_errValueProhibited = 0x00418609;
constexpr TPDFErrorCode c_errStructDepth = 0x0342862B;
constexpr TPDFErrorCode c_errParentTreeKey = 0x03428627;
constexpr TPDFErrorCode c_errParentTreeType = 0x83420603;
constexpr TPDFErrorCode c_errNotStructElem = 0x03428626;
constexpr TPDFErrorCode c_errNoObjRef = 0x0342862A;
constexpr TPDFErrorCode c_errMCIDInvalid = 0x03428628;
constexpr TPDFErrorCode c_errNoMCIDChild = 0x03428629;
constexpr TPDFErrorCode c_errMarkedContentOverflow = 0x80410519;
constexpr TPDFErrorCode c_errMarkedContentUnderflow = 0x83420519;

// The very object: the same loaded object, or the same indirect object.
bool SameObject(CObjectPtr const& a, CObjectPtr const& b)
{
    // A missing object equals nothing, not even another missing one. A test such as
    // SameObject(page, page) therefore fails when neither side has a page.
    if (!Given(a) || !Given(b))
        return false;
    if (a.get() == b.get())
        return true;
    // Direct objects have no number of their own, so two of them match only by address above. For
    // indirect ones the generation counts too: 12 0 R and 12 1 R are different objects.
    int const n = a->GetObjNumber();
    return n > 0 && n == b->GetObjNumber() && a->GetGenNumber() == b->GetGenNumber();
}

// "n g R"; a direct or missing object is written as object and generation 0.
std::string Reference(CObjectPtr const& p)
{
    int const n = IsIndirect(p) ? p->GetObjNumber() : 0;
    return CValidator::FormatReference(n, n > 0 ? p->GetGenNumber() : 0);
}

// K as an array of children: a non-array value is its only child.
struct CKids {
    explicit CKids(CObjectPtr const& pK) : m_pK(pK), m_bArray(pK->IsArray())
    {
        // A missing K gives 0 children, a single dictionary or integer gives 1, and an array gives
        // its size. The size is read once, so the array must not change while the children are
        // walked.
        m_nCount = m_bArray ? pK->GetSize() : Given(pK) ? 1 : 0;
    }
    // For a non-array K the index is ignored; m_nCount keeps it at 0.
    CObjectPtr operator[](int i) const { return m_bArray ? m_pK->GetAt(i) : m_pK; }
    CObjectPtr m_pK;
    bool m_bArray;
    int m_nCount = 0;
};

// The child's own page, else the element's.
CObjectPtr PageOf(CObjectPtr const& pChild, CObjectPtr const& pElement)
{
    CObjectPtr const pPage = pChild->GetEntry("Pg");
    return Given(pPage) ? pPage : pElement->GetEntry("Pg");
}

// Whether the marked-content property list names associated files.
bool IsFileSpecArray(CObjectPtr const& pList)
{
    // Only the first entry is examined, and it stands for the whole array. An empty array does not
    // count as associated files.
    if (!pList->IsArray() || pList->GetSize() == 0)
        return false;
    CObjectPtr const pFirst = pList->GetAt(0);
    return pFirst->IsDictionary() && pFirst->GetEntry("Type")->NameIs("Filespec");
}

// A name as UTF-16 for a finding (UTF-8 where it is that, each other byte as itself), at
// most 128 units.
std::vector<unsigned short> NameText(char const* szName)
{
    std::vector<unsigned short> out;
    char const* p = szName;
    char const* const pEnd = szName + std::strlen(szName);
    // The limit applies before the closing zero, so the result holds at most 129 entries. For
    // example, the bytes 47 C3 A9 become the units 0047 00E9 0000, while a lone E9 at the end is
    // no UTF-8 and is copied as 00E9.
    while (p < pEnd && out.size() < 128) {
        unsigned int cp = 0;
        char const* const pNext = ::UTF8_to_UTF32_char(&cp, p, pEnd);
        // Stepping a single byte on failure guarantees progress, and decoding picks up again at
        // the next byte.
        if (cp == RUV_UTF_INVALID || pNext <= p) {
            out.push_back(static_cast<unsigned char>(*p++));
            continue;
        }
        p = pNext;
        unsigned short units[2] = {0, 0};
        unsigned short* const pWritten = ::UTF32_to_UTF16_char(units, units + 2, cp);
        for (unsigned short* q = units; q < pWritten && out.size() < 128; ++q)
            out.push_back(*q);
    }
    out.push_back(0);
    return out;
}

} // namespace

// Tells whether the element has an OBJR child on the given page for the given object.
// OnStructParent uses it to confirm the way back: the parent tree leads from object to element,
// and this child must lead from element to object.
bool FindObjRef(CObjectPtr const& pElement, CObjectPtr const& pPage, CObjectPtr const& pObj,
                CObjectPtr const& pOwner)
{
    CKids const kids(pElement->GetEntry("K"));
    for (int i = 0; i < kids.m_nCount; ++i) {
        CObjectPtr const pChild = kids[i];
        if (!pChild->IsDictionary() || !pChild->GetEntry("Type")->NameIs("OBJR"))
            continue;
        // The same annotation or XObject may be referenced for several pages, so the page is
        // compared before the target. With no Pg on either the child or the element there is no
        // match.
        if (!SameObject(PageOf(pChild, pElement), pPage))
            continue;
        // The reference may name either the object itself or its owner; one of the two is enough.
        CObjectPtr const pTarget = pChild->GetEntry("Obj");
        if (SameObject(pTarget, pOwner) || SameObject(pTarget, pObj))
            return true;
    }
    return false;
}

// The counterpart of FindObjRef for marked content: tells whether the element's K holds nMCID for
// this page and this stream. OnMCID calls it with the values stored by SetStructParents.
bool FindMCID(CObjectPtr const& pElement, CObjectPtr const& pPage, CObjectPtr const& pStream,
              CObjectPtr const& pOwner, int nMCID)
{
    CKids const kids(pElement->GetEntry("K"));
    for (int i = 0; i < kids.m_nCount; ++i) {
        CObjectPtr const pChild = kids[i];
        if (pChild->IsInteger()) {
            // A plain integer child stands for marked content in the page's own content stream, so
            // it counts only when neither a stream nor an owner is given. With K = [3 4] and MCID
            // 4, the second child matches for the page itself, but not for a form XObject, which
            // needs an MCR dictionary.
            if (!Given(pStream) && !Given(pOwner) && SameObject(pElement->GetEntry("Pg"), pPage) &&
                pChild->GetIntegerValue() == nMCID)
                return true;
            continue;
        }
        if (!pChild->IsDictionary() || !pChild->GetEntry("Type")->NameIs("MCR"))
            continue;
        if (!SameObject(PageOf(pChild, pElement), pPage))
            continue;
        CObjectPtr const pMCID = pChild->GetEntry("MCID");
        if (!pMCID->IsInteger() || pMCID->GetIntegerValue() != nMCID)
            continue;
        // Stm and StmOwn narrow the match only when present. An MCR with Stm 9 0 R fails when the
        // content being checked is the page's own, since a missing stream equals nothing.
        CObjectPtr const pStm = pChild->GetEntry("Stm");
        if (Given(pStm) && !SameObject(pStm, pStream))
            continue;
        CObjectPtr const pStmOwn = pChild->GetEntry("StmOwn");
        if (Given(pStmOwn) && !SameObject(pStmOwn, pOwner))
            continue;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// The structure tree

bool CValidator::OnStructTreeRoot(CObjectPtr const& pRoot)
{
    // The walk queues into the validator's task list: a nested call has nothing to add.
    if (!Given(pRoot) || m_bInStructTree)
        return true;
    // While this guard lives, findings are tied to the root's object number.
    CObjectNumberGuard const number(this, pRoot);
    CStaticContextDescription const desc(m_pChainTop, "structure tree root");
    // Empties the queue and drops the flag on leaving by whatever path, exceptions included. Were
    // the flag to stay set, a later call would return at once without walking anything.
    struct CLeave {
        CValidator& m_v;
        ~CLeave()
        {
            m_v.m_structTasks.ShrinkSize(0, true);
            m_v.m_bInStructTree = false;
        }
    } const leave{*this};
    m_bInStructTree = true;

    // Bit 2 of the tagging flags marks a failed check of the structure; bit 4 is set elsewhere
    // when a link between content and element has been confirmed. The walk goes on after a failure
    // to collect the remaining findings.
    if (!ValidateDictionary(&g_structtreeroot, pRoot, eIssueStructure))
        m_nTaggingFlags |= 2;

    CKids const kids(pRoot->GetEntry("K"));
    // K must be a non-empty array or a single dictionary for the document to count as tagged.
    // OnBeginMarkedContent asks for this through IsTagged, so the MCID checks of content streams
    // depend on the tree having been walked before them.
    bool const bKids = kids.m_nCount > 0 && (kids.m_bArray || kids.m_pK->IsDictionary());
    m_bTagged = bKids;
    if (bKids) {
        for (int i = 0; i < kids.m_nCount; ++i)
            m_structTasks.push_back(StructElemTask{kids[i], pRoot, 0});
        // Tasks appended while the queue runs run in the same pass: breadth first, and
        // no recursion however deep the tree.
        int nMaxDepth = 0;
        // The size is read anew in each round and tasks are reached by index, because OnStructElem
        // appends to this same list and may move its storage. For the same reason the task is
        // moved into a local before the call.
        for (std::uint64_t i = 0; i < m_structTasks.size(); ++i) {
            StructElemTask const task = std::move(m_structTasks[i]);
            // Resetting the slot releases its object references early, so finished elements are
            // not held until the whole queue ends.
            m_structTasks[i] = StructElemTask{};
            if (task.nDepth > nMaxDepth)
                nMaxDepth = task.nDepth;
            OnStructElem(task.pElem, task.pParent, task.nDepth);
        }
        m_structTasks.ShrinkSize(0, true);
        // Children of the root have depth 0, and the depth grows by one per level. The finding is
        // made once, after the walk, with the greatest depth met; a tree exactly at the limit
        // passes.
        if (nMaxDepth > c_nMaxStructDepth && m_bStrictMode) {
            m_nTaggingFlags |= 2;
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errStructDepth, eIssueStructure);
            pError->GetProperties().Add("n", nMaxDepth);
            ReportError(pError);
        }
    }

    // Taken after the walk, when the elements reached from the root already carry their flags.
    CObjectPtr const pParentTree = pRoot->GetEntry("ParentTree");
    if (Given(pParentTree))
        OnNumberTree(pParentTree, pParentTree);
    return true;
}

// Checks one element taken from the queue and queues its child elements instead of descending into
// them. A false result of ValidateDictionary goes into the tagging flags; the return value is true
// on each path.
bool CValidator::OnStructElem(CObjectPtr const& pElem, CObjectPtr const& pParent, int nDepth)
{
    if (!Given(pElem))
        return true;
    // Each element once: that also ends cycles. Numbers the flags cannot hold are kept
    // apart.
    int const nObjNo = pElem->GetObjNumber();
    if (nObjNo > 0) {
        // The same element may be queued several times, since children are appended without a test
        // for duplicates. The first turn sets the flag and later ones end here, so each finding
        // about an element appears once.
        if ((ObjFlagOf(nObjNo) & eObjFlagStructElem) != 0)
            return true;
        if (nObjNo >= c_nMaxObjFlags && !m_structElemsUnflagged.insert(nObjNo).second)
            return true;
    }
    // The unloading further down spares locked objects. An element that names itself in its K is
    // therefore not unloaded while it is still being read.
    CObjectLockGuard const lock(pElem, true);
    CStaticContextDescription const desc(m_pChainTop, "structure element");
    CObjectNumberGuard const number(this, pElem);

    if (!ValidateDictionary(&g_structelem, pElem, eIssueStructure))
        m_nTaggingFlags |= 2;
    // The attributes' types are findings that leave the tree sound: a conversion removes
    // an attribute of another type and keeps the element.
    ValidateDictionary(&g_structelem_attrs, pElem, eIssueStructure);
    // Nothing more can be read from what is no dictionary.
    if (!pElem->IsDictionary()) {
        // Marked as seen all the same, so that a second reference to this object does not repeat
        // its findings.
        if (nObjNo > 0)
            AddObjFlag(nObjNo, eObjFlagStructElem);
        return true;
    }

    // P must lead back to the very element or root whose K named this one. If two parents share a
    // child, the one reached first in the walk is compared with P.
    CObjectPtr const pP = pElem->GetEntry("P");
    if (!Given(pP)) {
        if (Given(pParent))
            ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssueStructure, "key", "P"));
    } else if (!SameObject(pP, pParent)) {
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errKeyValue, eIssueStructure, "key", "P");
        pError->GetProperties().Add("v1", Reference(pP).c_str());
        pError->GetProperties().Add("v2", Reference(pParent).c_str());
        ReportError(pError);
    }

    // Later checks need only the object number to learn that the element was reached from the root
    // and whether it has an ActualText string. SetStructParent and OnMCID read these flags without
    // looking into the element's dictionary.
    if (nObjNo > 0)
        AddObjFlag(nObjNo, pElem->GetEntry("ActualText")->IsString() ? eObjFlagStructElem | eObjFlagActualText
                                                                      : eObjFlagStructElem);

    CObjectPtr const pPage = pElem->GetEntry("Pg");
    bool const bPage = Given(pPage);
    // Shared by the element's own Pg and the Pg of its MCR and OBJR children, so both give the
    // same finding and flag.
    auto const badPage = [this]() {
        m_nTaggingFlags |= 2;
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errKeyType, eIssueStructure, "key", "Pg");
        pError->GetProperties().Add("type", "page");
        ReportError(pError);
    };
    if (bPage && !CheckStructPage(pPage))
        badPage();

    CObjectPtr const pS = pElem->GetEntry("S");
    char const* const szType = pS->IsName() ? pS->GetName() : nullptr;
    if (m_compliance.IsPDFA() && m_compliance.GetConformanceLevel() == CCompliance::eLevelA) {
        if (m_compliance.GetPDFAPart() == 1) {
            // Type is optional; when present it must name the element's kind.
            CObjectPtr const pType = pElem->GetEntry("Type");
            if (Given(pType) && !pType->NameIs("StructElem")) {
                RUV::CContextError* const pError =
                    CValidatorErrors::Create(c_errLevelAValue, eIssueStructure, "key", "Type");
                // A Type that is present but is no name has no text to show and is reported as
                // "missing".
                pError->GetProperties().Add("v1", pType->IsName() ? pType->GetName() : "missing");
                pError->GetProperties().Add("v2", "StructElem");
                ReportError(pError);
            }
        }
        CheckLanguage(pElem->GetEntry("Lang"));
        // A missing or non-name S arrives here as null, for which the mapping answers false, so it
        // is reported as well.
        if (!MapsToStandardStructType(szType)) {
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errLevelAValue, eIssueStructure, "key", "S");
            if (szType)
                pError->GetProperties().Add("v1", NameText(szType).data());
            else
                pError->GetProperties().Add("v1", "missing");
            pError->GetProperties().Add("v2", "a standard type");
            ReportError(pError);
        }
    } else if (m_bPrepareToConvert) {
        // The converter reads the verdict of every type.
        MapsToStandardStructType(szType);
    }

    CKids const kids(pElem->GetEntry("K"));
    for (int i = 0; i < kids.m_nCount; ++i) {
        CObjectPtr const pChild = kids[i];
        // A marked-content number cannot be judged from the element alone. It is checked from the
        // other side, when OnMCID meets the number in a content stream.
        if (pChild->IsInteger())
            continue;
        if (!pChild->IsDictionary()) {
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errKeyType, eIssueStructure, "key", "K");
            pError->GetProperties().Add("type", "dictionary of integer");
            ReportError(pError);
            continue;
        }
        CObjectPtr const pType = pChild->GetEntry("Type");
        // Type is optional for elements, so a dictionary without a usable Type name is queued as
        // an element. Only a name other than StructElem leads to the branches below.
        if (!pType->IsName() || pType->NameIs("StructElem")) {
            // A queued element is read again when its turn comes: a breadth-first walk
            // would otherwise hold a whole level of the tree in memory.
            if (IsIndirect(pChild) && !pChild->IsLocked())
                pChild->Unload();
            m_structTasks.push_back(StructElemTask{pChild, pElem, nDepth + 1});
            continue;
        }
        bool const bMCR = pType->NameIs("MCR");
        if (bMCR || pType->NameIs("OBJR")) {
            // Findings about the reference itself should carry its object number rather than the
            // element's; the guard ends with this child.
            CObjectNumberGuard const childNumber(this, pChild);
            if (!ValidateDictionary(bMCR ? &g_mcr : &g_objref, pChild, eIssueStructure))
                m_nTaggingFlags |= 2;
            CObjectPtr const pChildPage = pChild->GetEntry("Pg");
            if (Given(pChildPage)) {
                if (!CheckStructPage(pChildPage))
                    badPage();
            } else if (!bPage) {
                m_nTaggingFlags |= 2;
                ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssueStructure, "key", "Pg"));
            }
            // Nothing reads this child again during the walk, so its memory is given back at once
            // unless someone holds it locked.
            if (IsIndirect(pChild) && !pChild->IsLocked())
                pChild->Unload();
            continue;
        }
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errKeyValue, eIssueStructure, "key", "Type");
        pError->GetProperties().Add("v1", pType->GetName());
        pError->GetProperties().Add("v2", "StructElem, MCR or OBJR");
        ReportError(pError);
    }

    OnAssociatedFiles(pElem->GetEntry("AF"));
    return true;
}

bool CValidator::CheckStructPage(CObjectPtr const& pPage)
{
    // A Type of Page is not enough: the object must also hang in the document's page tree. A page
    // dictionary left over in the file but absent from all Kids arrays fails at the last test.
    return IsIndirect(pPage) && pPage->IsDictionary() && pPage->GetEntry("Type")->NameIs("Page") &&
           IsDocumentPage(pPage);
}

bool CValidator::IsDocumentPage(CObjectPtr const& pPage)
{
    // The tree is read once, on first use, and later calls only look up the set. The flag is set
    // before reading, so without a file or a usable Pages entry the set stays empty and no page is
    // accepted.
    if (!m_bDocumentPagesRead) {
        m_bDocumentPagesRead = true;
        CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
        CObjectPtr const pRoot =
            RUV::IsObjectAddress(pFile) ? pFile->GetRootObject()->GetEntry("Pages") : CObjectPtr();
        // An explicit stack over the Kids, each node once: a tree with cycles or shared
        // nodes ends, and none exhausts the stack.
        std::vector<CObjectPtr> stack;
        std::unordered_set<int> visited;
        if (IsIndirect(pRoot))
            stack.push_back(pRoot);
        while (!stack.empty()) {
            CObjectPtr const pNode = stack.back();
            stack.pop_back();
            // Nodes are told apart by object number, which is why only indirect ones are pushed. A
            // node reached twice is dropped here, before its Kids are read again.
            if (!visited.insert(pNode->GetObjNumber()).second)
                continue;
            CObjectPtr const pKids = pNode->GetEntry("Kids");
            // A Kids array makes a node an inner one, whatever its Type says. Only nodes without
            // such an array can be taken as pages.
            if (pKids->IsArray()) {
                // Pushed last to first, so that the stack hands them out in page order.
                for (int i = pKids->GetSize() - 1; i >= 0; --i) {
                    CObjectPtr const pKid = pKids->GetAt(i);
                    if (IsIndirect(pKid))
                        stack.push_back(pKid);
                }
            } else if (pNode->GetEntry("Type")->NameIs("Page")) {
                m_documentPages.insert(pNode->GetObjNumber());
            }
        }
    }
    return m_documentPages.count(pPage->GetObjNumber()) != 0;
}

// ---------------------------------------------------------------------------------------
// Role mapping

bool CValidator::MapsToStandardStructType(char const* szType)
{
    // Answers from m_structTypes, where 0 means undecided, 1 a standard type and 2 not one. The
    // first call on an empty table decides the names of the whole RoleMap at once; later calls are
    // lookups or add a single name.
    if (!szType)
        return false;
    long const nKnown = m_structTypes.GetEntry(szType);
    if (nKnown != 0)
        return nKnown == 1;
    TPDFCompliance const nVersion = m_compliance.GetCompliance();
    // A type counts only from the version that introduced it. With a compliance of 0x1400, "TR"
    // (0x1400) is standard but "THead" (0x1500) is not; with 0x1500 both are.
    auto const isStandard = [nVersion](char const* szName) {
        TStdStructType const* const pRow = CStdStructTypeList::m_instance.GetStdType(szName);
        return pRow && pRow->nMinVersion <= nVersion;
    };
    // An empty table is the sign that the RoleMap has not been evaluated. The last lines of this
    // method add the asked name, so even a document without a RoleMap does not come here again
    // until GetStructTypes empties the table.
    if (m_structTypes.GetCount() == 0) {
        CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
        CObjectPtr const pRoleMap = RUV::IsObjectAddress(pFile)
                                        ? pFile->GetRootObject()->GetEntry("StructTreeRoot")->GetEntry("RoleMap")
                                        : CObjectPtr();
        if (pRoleMap->IsDictionary()) {
            std::vector<std::string> chain;
            std::unordered_set<std::string> collected;
            for (int i = pRoleMap->GetBegin(); i != pRoleMap->GetEnd(); i = pRoleMap->GetNext(i)) {
                char const* const szKey = pRoleMap->GetKey(i);
                if (!szKey || m_structTypes.GetEntry(szKey) != 0)
                    continue;
                chain.clear();
                collected.clear();
                chain.push_back(szKey);
                collected.insert(szKey);
                long nVerdict = 0;
                // Follows one chain of mappings to its end. With Foo to Bar and Bar to P, the
                // chain grows to Foo, Bar, P, and all three get 1. With A to B and B to A, the
                // second A is already collected, so A and B get 2.
                while (nVerdict == 0) {
                    // This reference is valid only until the push_back at the end of the round,
                    // which may move the strings; it is taken anew each time.
                    std::string const& last = chain.back();
                    // Tested before the mapping is followed, so a standard name ends the chain
                    // even if the RoleMap maps it further.
                    if (isStandard(last.c_str())) {
                        nVerdict = 1;
                        break;
                    }
                    CObjectPtr const pNext = pRoleMap->GetEntry(last.c_str());
                    // The chain fails when a name has no mapping to another name or when it
                    // returns to one already collected. Without the second test a cycle would
                    // never end.
                    if (!pNext->IsName() || !collected.insert(pNext->GetName()).second) {
                        nVerdict = 2;
                        break;
                    }
                    // A name an earlier chain decided goes on as it did then: every chain
                    // is followed once, however long the RoleMap.
                    long const nDecided = m_structTypes.GetEntry(pNext->GetName());
                    if (nDecided != 0) {
                        nVerdict = nDecided;
                        break;
                    }
                    chain.push_back(pNext->GetName());
                }
                // The verdict holds for each name passed on the way, including targets that are no
                // keys of the RoleMap themselves. Such names are then skipped or answered from the
                // table.
                for (std::string const& name : chain)
                    m_structTypes.AddEntry(name.c_str(), nVerdict);
            }
        }
        long const nMapped = m_structTypes.GetEntry(szType);
        if (nMapped != 0)
            return nMapped == 1;
    }
    // Reached by names the RoleMap neither maps nor mentions. They must be standard themselves,
    // and the answer is kept for the next element of that type.
    bool const bStandard = isStandard(szType);
    m_structTypes.AddEntry(szType, bStandard ? 1 : 2);
    return bStandard;
}

void CValidator::GetStructTypes(RUV::CPtrMap<char*, long>& types)
{
    // The caller takes over the collected verdicts. Clearing afterwards leaves a defined empty
    // table, so the next mapping evaluates the RoleMap again.
    types = std::move(m_structTypes);
    m_structTypes.Clear();
}

void CValidator::CheckLanguage(CObjectPtr const& pLang, bool bCheckType)
{
    if (!m_compliance.IsPDFA() || !Given(pLang))
        return;
    if (!pLang->IsString()) {
        // The type finding is made for PDF/A at any conformance level, if the caller asks for it.
        // The syntax of the tag below matters only at level A.
        if (bCheckType) {
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errKeyType, eIssuePdf, "key", "Lang");
            pError->GetProperties().Add("type", "text string");
            ReportError(pError);
        }
        return;
    }
    if (m_compliance.GetConformanceLevel() != CCompliance::eLevelA)
        return;
    CTextString const lang(pLang->GetStringValue());
    // Part 1 is held to the older RFC 3066 rules, the other parts to BCP 47.
    XMP::TLanguageTagRules const rules =
        m_compliance.GetPDFAPart() == 1 ? XMP::TLanguageTagRules::eRFC3066 : XMP::TLanguageTagRules::eBCP47;
    if (XMP::IsLanguageTag(lang.GetUnicode(), rules))
        return;
    RUV::CContextError* const pError = CValidatorErrors::Create(c_errLevelAValue, eIssueStructure, "key", "Lang");
    pError->GetProperties().Add("v1", lang.GetUnicode());
    pError->GetProperties().Add("v2", "a language identifier");
    ReportError(pError);
}

// ---------------------------------------------------------------------------------------
// The parent tree

CObjectPtr CValidator::OnStructParent(int nKey, bool bSingle, CObjectPtr const& pObj, CObjectPtr const& pOwner)
{
    // Looks up a StructParent or StructParents key. With bSingle the result is the one element
    // that owns an object; otherwise it is an array indexed by MCID. A missing result means there
    // is nothing usable, and findings have been reported as far as strict mode asks for them.
    CObjectPtr const pValue = m_pDocument ? m_pDocument->GetStructParent(nKey) : CObjectPtr();
    if (!Given(pValue)) {
        if (m_bStrictMode) {
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errParentTreeKey, eIssueStructure);
            pError->GetProperties().Add("key", nKey);
            ReportError(pError);
        }
        return CObjectPtr();
    }
    auto const wrongType = [this, nKey](char const* szType) {
        char szKey[48];
        std::snprintf(szKey, sizeof szKey, "%d in ParentTree", nKey);
        RUV::CContextError* const pError =
            CValidatorErrors::Create(c_errParentTreeType, eIssueStructure, "key", szKey);
        pError->GetProperties().Add("type", szType);
        ReportError(pError);
    };
    if (!bSingle) {
        if (pValue->IsArray())
            return pValue;
        if (m_bStrictMode)
            wrongType("array");
        if (pValue->IsDictionary()) {
            // A lone element is wrapped so that callers can index the result like a regular array.
            // MCID 0 then finds the element, while in strict mode MCID 1 is out of range for the
            // size of 1.
            CObjectPtr const pArray(new CArrayObject());
            pArray->Add(pValue);
            return pArray;
        }
        m_nTaggingFlags |= 2;
        return CObjectPtr();
    }
    if (!pValue->IsDictionary()) {
        if (m_bStrictMode) {
            m_nTaggingFlags |= 2;
            wrongType("dictionary");
        }
        return CObjectPtr();
    }
    // Outside strict mode the element is handed back as found, without asking whether the tree
    // reaches it or refers back to the object.
    if (!m_bStrictMode)
        return pValue;
    // The flag is set by the walk of the structure tree, which must therefore come first. A
    // dictionary without it was not reached from the root as an element.
    if ((ObjFlagOf(pValue->GetObjNumber()) & eObjFlagStructElem) == 0) {
        m_nTaggingFlags |= 2;
        ReportError(CValidatorErrors::Create(c_errNotStructElem, eIssueStructure));
        return CObjectPtr();
    }
    // The page being checked is the page whose OBJR must name the object.
    if (FindObjRef(pValue, m_pCurrentPage, pObj, pOwner)) {
        m_nTaggingFlags |= 4;
        return pValue;
    }
    m_nTaggingFlags |= 2;
    RUV::CContextError* const pError = CValidatorErrors::Create(c_errNoObjRef, eIssueStructure);
    pError->GetProperties().Add("obj", pValue->GetObjNumber());
    ReportError(pError);
    return CObjectPtr();
}

// ---------------------------------------------------------------------------------------
// Marked content in content streams

void CContentValidator::SetStructParent(CObjectPtr const& pElement)
{
    // For content that belongs as a whole to one element. That element's ActualText becomes the
    // state of level 0, which nested marked content inherits when it opens, so this has to be set
    // before the operators are processed.
    m_pStructParent = pElement;
    m_bStructParentActualText =
        Given(pElement) && (m_pValidator->ObjFlagOf(pElement->GetObjNumber()) & CValidator::eObjFlagActualText) != 0;
    m_abActualText[0] = m_bStructParentActualText;
}

void CContentValidator::SetStructParents(CObjectPtr const& pParents, CObjectPtr const& pPage,
                                         CObjectPtr const& pStream, CObjectPtr const& pOwner)
{
    // These four values belong together and are replaced together: the array turns an MCID into an
    // element, and the other three tell FindMCID which content the number comes from. For a page's
    // own content the stream and owner are left missing, since plain integer children match only
    // then.
    m_pParents = pParents;
    m_pParentsPage = pPage;
    m_pParentsStream = pStream;
    m_pParentsOwner = pOwner;
}

CObjectPtr CContentValidator::MarkedContentProperties(CContentOperand* pProperties, int nCount)
{
    if (!pProperties || nCount <= 0)
        return CObjectPtr();
    // A single name operand refers to the Properties resources; anything else is parsed as an
    // inline dictionary. The resource counts as used even if there is no context to look it up in.
    if (nCount == 1 && pProperties->m_iKind == CScanner::eTokenName) {
        m_bResourceUsed = true;
        if (!m_pContext)
            return CObjectPtr();
        return m_pContext->m_Resources.GetProperties(GetDocument(), pProperties->m_Name.c_str());
    }
    return GetMCProperties(pProperties, nCount);
}

void CContentValidator::OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount)
{
    // m_iVisibility indexes the arrays kept per level, so no level is opened once the last index
    // is reached. While uncounted levels remain open, further ones must join them even though the
    // index has not moved, or the EMC operators would pair up wrongly.
    if (m_iVisibility >= c_nVisibilityLevels - 1 || m_nUnpushedLevels > 0) {
        m_pValidator->ReportError(CValidatorErrors::Create(c_errMarkedContentOverflow, eIssuePdf));
        // The parser counts the level so that its EMC pops nothing pushed for another.
        CContentTraverser::OnBeginMarkedContent(szTag, pProperties, nCount);
        return;
    }
    // Read before the base call, which opens the new level and moves m_iVisibility; the line after
    // it writes the value to the new level. In the other order the enclosing state would be lost.
    bool const bOuter = m_abActualText[m_iVisibility];
    CContentTraverser::OnBeginMarkedContent(szTag, pProperties, nCount);
    m_abActualText[m_iVisibility] = bOuter;
    if (!szTag)
        return;
    CObjectPtr const pList = MarkedContentProperties(pProperties, nCount);
    if (!std::strcmp(szTag, "OC")) {
        m_pValidator->OnOC(pList);
    } else if (!std::strcmp(szTag, "AF")) {
        if (IsFileSpecArray(pList))
            m_pValidator->OnAssociatedFiles(pList);
    } else if (!std::strcmp(szTag, "Span")) {
        // Without an ActualText entry the span keeps the state inherited from the level around it.
        // With one, its own value decides for this level and those opened inside it.
        CObjectPtr const pActualText = pList->GetEntry("ActualText");
        if (Given(pActualText))
            m_abActualText[m_iVisibility] = pActualText->IsString();
    }
    // Artifacts are not part of the logical structure, so their MCIDs are not looked up. This
    // comes after the Span case because OnMCID may still switch ActualText on for the level just
    // opened.
    if (std::strcmp(szTag, "Artifact") != 0 && Given(pList) && m_pValidator->IsTagged()) {
        CObjectPtr const pMCID = pList->GetEntry("MCID");
        if (pMCID->IsInteger())
            OnMCID(pMCID->GetIntegerValue());
    }
    m_pValidator->CheckLanguage(pList->GetEntry("Lang"), true);
    CObjectPtr const pMetadata = pList->GetEntry("Metadata");
    if (Given(pMetadata))
        m_pValidator->OnMetadata(pMetadata);
}

void CContentValidator::OnEndMarkedContent()
{
    // An EMC is surplus only when neither pushed nor unpushed levels are open. The base class is
    // called in that case too and handles the operator itself.
    if (m_iVisibility <= 0 && m_nUnpushedLevels <= 0 && m_pValidator->m_bStrictMode)
        m_pValidator->ReportError(CValidatorErrors::Create(c_errMarkedContentUnderflow, eIssuePdf));
    CContentTraverser::OnEndMarkedContent();
}

// A point opens no level, so neither the ActualText state nor the MCID lookup is involved; only
// associated files and metadata are looked at.
void CContentValidator::OnDesignateMarkedContentPoint(char const* szTag, CContentOperand* pProperties, int nCount)
{
    CContentTraverser::OnDesignateMarkedContentPoint(szTag, pProperties, nCount);
    if (!szTag)
        return;
    CObjectPtr const pList = MarkedContentProperties(pProperties, nCount);
    if (!std::strcmp(szTag, "AF") && m_compliance.IsPDFA() && m_compliance.GetPDFAPart() == 3 &&
        IsFileSpecArray(pList)) {
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errValueProhibited, eIssuePdf, "key", "AF");
        pError->GetProperties().Add("val", "of a file specification dictionary");
        m_pValidator->ReportError(pError);
    }
    CObjectPtr const pMetadata = pList->GetEntry("Metadata");
    if (Given(pMetadata))
        m_pValidator->OnMetadata(pMetadata);
}

// Leads from an MCID in the content to its element and, in strict mode, back again. Outside strict
// mode only the element's ActualText is of interest and the mismatches are passed over silently.
void CContentValidator::OnMCID(int nMCID)
{
    bool const bStrict = m_pValidator->m_bStrictMode;
    if (bStrict) {
        // The content as a whole is already assigned to one element, so it cannot also be split
        // into numbered parts, which would need an array in the parent tree.
        if (Given(m_pStructParent)) {
            m_pValidator->AddTaggingFlags(2);
            RUV::CContextError* const pError =
                CValidatorErrors::Create(c_errParentTreeType, eIssueStructure, "key", "in ParentTree");
            pError->GetProperties().Add("type", "array for MCID");
            m_pValidator->ReportError(pError);
            return;
        }
        if (!Given(m_pParents)) {
            RUV_LOG_INFO("Ignore MCID because of missing StructParents.");
            return;
        }
        // Valid numbers run from 0 to size - 1: an array of 3 accepts 0, 1 and 2, and 3 is
        // reported.
        if (nMCID < 0 || nMCID >= m_pParents->GetSize()) {
            m_pValidator->AddTaggingFlags(2);
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errMCIDInvalid, eIssueStructure);
            pError->GetProperties().Add("mcid", nMCID);
            m_pValidator->ReportError(pError);
            return;
        }
    }
    CObjectPtr const pElement = Given(m_pParents) && nMCID >= 0 ? m_pParents->GetAt(nMCID) : CObjectPtr();
    if (!Given(pElement)) {
        if (bStrict) {
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errMCIDInvalid, eIssueStructure);
            pError->GetProperties().Add("mcid", nMCID);
            m_pValidator->ReportError(pError);
        }
        return;
    }
    // Taken by number before the element may be unloaded below. The flags live in the validator,
    // not in the element.
    int const nFlags = m_pValidator->ObjFlagOf(pElement->GetObjNumber());
    // Set on the level OnBeginMarkedContent has just opened. Spans nested in it inherit the state,
    // and the enclosing level is unaffected.
    if ((nFlags & CValidator::eObjFlagActualText) != 0)
        m_abActualText[m_iVisibility] = true;
    if (!bStrict)
        return;
    if ((nFlags & CValidator::eObjFlagStructElem) == 0) {
        m_pValidator->AddTaggingFlags(2);
        m_pValidator->ReportError(CValidatorErrors::Create(c_errNotStructElem, eIssueStructure));
        return;
    }
    // The array naming the element is not enough: the element's K must also hold this MCID for the
    // same page and stream. The search has to finish before the element is unloaded.
    bool const bFound = FindMCID(pElement, m_pParentsPage, m_pParentsStream, m_pParentsOwner, nMCID);
    // The element was checked by the tree walk: it need not stay in memory.
    if (pElement->GetObjNumber() > 0 && !pElement->IsLocked())
        pElement->Unload();
    if (bFound) {
        // One confirmed MCID is enough to clear this flag; later failures do not set it again
        // here, but add bit 2 to the tagging flags.
        m_bUnmatchedMCIDs = false;
        m_pValidator->AddTaggingFlags(4);
        return;
    }
    m_pValidator->AddTaggingFlags(2);
    RUV::CContextError* const pError = CValidatorErrors::Create(c_errNoMCIDChild, eIssueStructure);
    pError->GetProperties().Add("mcid", nMCID);
    m_pValidator->ReportError(pError);
}

} // namespace PDF
