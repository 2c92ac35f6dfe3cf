// Duplicate-object removal: the digest walk over page resources, the grouping of rows
// of equal digest after a full comparison, redirection and normalisation.
#include <rudadu/optimize/pdfoptimizedups.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/optimize/pdfoptimizer.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfxref.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace PDF {

namespace {

bool IsObject(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

// Needs a usable pointer as well as the indirect type, so a null pointer answers false and callers
// need no test of their own.
bool IsRef(CObjectPtr const& p)
{
    return IsObject(p) && p->GetType() == CObject::eIndirect;
}

// Relative comparison: the difference is measured against the sum of the magnitudes. 100 and
// 100.01 give 0.01 / 200.01, about 0.00005, and are equal; 100 and 100.03 give about 0.00015 and
// are not. Values of opposite sign, or zero against nonzero, give a quotient of 1 and always
// differ.
bool EqualReals(double x, double y) noexcept
{
    // Two zeros would give a sum of zero and fail the test below, so they are settled first.
    if (x == 0.0 && y == 0.0)
        return true;
    double const dSum = std::fabs(x) + std::fabs(y);
    // Not finite values never compare equal (the quotient is not below the bound).
    return dSum > 0.0 && std::fabs(x - y) / dSum < 0.0001;
}

// Stored data of two streams byte for byte.
bool EqualStreamData(CObjectPtr const& pA, CObjectPtr const& pB)
{
    CByteStreamPtr const pDataA(pA->GetStream());
    CByteStreamPtr const pDataB(pB->GetStream());
    bool const bValidA = pDataA.IsValid();
    bool const bValidB = pDataB.IsValid();
    // Two objects without stream data count as equal; data on one side only is a difference.
    if (!bValidA || !bValidB)
        return bValidA == bValidB;
    // A shared stream object must not reach the loop: both reads would advance the same position
    // and compare successive chunks with each other.
    if (pDataA.get() == pDataB.get())
        return true;
    int64_t const nLengthA = pDataA->GetLength();
    int64_t const nLengthB = pDataB->GetLength();
    // The lengths decide only when both are known; a negative one leaves the answer to the reads.
    if (nLengthA >= 0 && nLengthB >= 0 && nLengthA != nLengthB)
        return false;
    pDataA->Reset();
    pDataB->Reset();
    constexpr uint64_t c_nChunk = 16384;
    std::unique_ptr<unsigned char[]> const bufferA(new unsigned char[c_nChunk]);
    std::unique_ptr<unsigned char[]> const bufferB(new unsigned char[c_nChunk]);
    // With 40000 bytes on each side the rounds read 16384, 16384 and 7232 bytes, and the short
    // third round ends the loop. With exactly 32768 bytes the third round reads 0 and ends it
    // instead.
    for (;;) {
        uint64_t const nReadA = pDataA->ReadAll(bufferA.get(), c_nChunk);
        uint64_t const nReadB = pDataB->ReadAll(bufferB.get(), c_nChunk);
        if (nReadA != nReadB)
            return false;
        if (nReadA == 0)
            return true;
        if (std::memcmp(bufferA.get(), bufferB.get(), static_cast<size_t>(nReadA)) != 0)
            return false;
        if (nReadA < c_nChunk)
            return true;
    }
}

// "Name" counts only in optional-content group dictionaries.
bool IsIgnoredKey(CObjectPtr const& pDictionary, char const* szKey)
{
    return std::strcmp(szKey, "Name") == 0 && !pDictionary->GetEntry("Type")->NameIs("OCG");
}

// Walks the positions of a dictionary.
template <class F> void ForEachEntry(CObjectPtr const& pDictionary, F&& f)
{
    int const nEnd = pDictionary->GetEnd();
    for (int i = pDictionary->GetBegin(); i != nEnd;) {
        char const* const szKey = pDictionary->GetKey(i);
        if (szKey && !f(szKey, pDictionary->GetValue(i)))
            return;
        // A next position that does not advance ends the walk, as it could otherwise loop forever.
        int const nNext = pDictionary->GetNext(i);
        if (nNext <= i)
            return;
        i = nNext;
    }
}

// Keeps an indirect object locked for a scope.
class CLockScope {
public:
    explicit CLockScope(CObjectPtr const& p) : m_p(IsRef(p) ? p : CObjectPtr())
    {
        if (IsObject(m_p))
            m_p->Lock();
    }
    ~CLockScope()
    {
        if (IsObject(m_p))
            m_p->Unlock();
    }
    // A copy would unlock the same object a second time.
    CLockScope(CLockScope const&) = delete;
    CLockScope& operator=(CLockScope const&) = delete;

private:
    CObjectPtr m_p;
};

} // namespace

COptObjectDigestComputer::~COptObjectDigestComputer() = default;

// Hands the digest computer the optimizer's own rows, so what it records there is what Analyze
// later sorts and groups. Without an owner there is no row to fill.
CObjectDigestComputer::CEntry* COptObjectDigestComputer::GetEntry(int nObjNumber)
{
    return m_pOwner ? m_pOwner->GetEntry(nObjNumber) : nullptr;
}

CRedundantObjectOptimizer::~CRedundantObjectOptimizer() = default;

// Only grows the table, up to c_nMaxEntries, and keeps the existing rows. Growing may move the
// rows in memory, so pointers from GetEntry must be fetched after this call, not held across it.
void CRedundantObjectOptimizer::Alloc(uint64_t nEntries)
{
    nEntries = std::min(nEntries, c_nMaxEntries);
    if (nEntries <= m_nEntries)
        return;
    // An nObjNumber of -1 marks a row with nothing recorded, and an nUser of -1 marks the end of a
    // duplicate chain.
    TObjectEntry const fresh{-1, -1, -1, 0xFFFFFFFFu};
    m_aEntries.resize(static_cast<size_t>(nEntries), fresh);
    // The index of a row is its object number; nKey repeats it so that a row still knows its
    // number when reached through a sorted pointer.
    for (uint64_t i = m_nEntries; i < nEntries; ++i)
        m_aEntries[static_cast<size_t>(i)].nKey = static_cast<int>(i);
    m_nEntries = nEntries;
}

void CRedundantObjectOptimizer::Clear() noexcept
{
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<TObjectEntry>().swap(m_aEntries);
    m_nEntries = 0;
    m_inProgress.clear();
}

CRedundantObjectOptimizer::TObjectEntry* CRedundantObjectOptimizer::GetEntry(int nObjNumber) noexcept
{
    // Valid numbers run from 1 to m_nEntries - 1. Row 0 exists but is never handed out.
    if (nObjNumber <= 0 || static_cast<int64_t>(nObjNumber) >= static_cast<int64_t>(m_nEntries))
        return nullptr;
    return &m_aEntries[static_cast<size_t>(nObjNumber)];
}

// Answers -1 for a number outside the table or a row with nothing recorded, the number itself for
// an object that stands for itself, and another number for a duplicate.
int CRedundantObjectOptimizer::GetRepresentative(int nObjNumber) const noexcept
{
    if (nObjNumber <= 0 || static_cast<int64_t>(nObjNumber) >= static_cast<int64_t>(m_nEntries))
        return -1;
    return m_aEntries[static_cast<size_t>(nObjNumber)].nObjNumber;
}

// If 12 stands for 12 and 30, then 30 is a duplicate and 12 is not; an object with nothing
// recorded is not one either.
bool CRedundantObjectOptimizer::IsDuplicate(CObjectPtr const& o) noexcept
{
    if (!IsRef(o))
        return false;
    int const n = o->GetObjNumber();
    int const r = GetRepresentative(n);
    return r != -1 && r != n;
}

CFile* CRedundantObjectOptimizer::GetInputFile() const
{
    if (!m_pOptimizer)
        return nullptr;
    CDocument* const pDocument = m_pOptimizer->GetInputDocument();
    return pDocument ? pDocument->GetFile() : nullptr;
}

// Works in steps that depend on each other: size the table, walk the document to fill rows with
// digests, sort so that equal digests are neighbours, then confirm each candidate by full
// comparison. A group is chained through nUser: if 5, 9 and 14 are equal, all three get nObjNumber
// 5, and the links run 5 to 9 to 14.
void CRedundantObjectOptimizer::Analyze(int32_t iMask)
{
    CFile* const pFile = GetInputFile();
    if (!pFile || !m_pOptimizer)
        return;
    int const nCount = pFile->GetXRefTable().GetCount();
    if (nCount > 0)
        Alloc(static_cast<uint64_t>(nCount));

    // Pointers are sorted rather than the rows, because the table must stay indexed by object
    // number. They are taken after Alloc and hold only while the table does not grow.
    std::vector<TObjectEntry*> rows;
    rows.reserve(static_cast<size_t>(m_nEntries));
    for (uint64_t i = 0; i < m_nEntries; ++i)
        rows.push_back(&m_aEntries[static_cast<size_t>(i)]);

    // WalkResources and WalkValue read the mask, so it has to be set before the walk.
    m_iMask = iMask;
    TraverseDocument(m_pOptimizer->GetInputDocument());

    // Stable: of rows with equal digest the lowest object number represents the group.
    std::stable_sort(rows.begin(), rows.end(), [](TObjectEntry* a, TObjectEntry* b) {
        return CObjectDigestComputer::compare_digestp(&a, &b) < 0;
    });

    size_t const nRows = rows.size();
    for (size_t i = 0; i < nRows; ++i) {
        TObjectEntry* const pRow = rows[i];
        // Relies on the sort placing rows with nothing recorded at the end: the first one met
        // finishes the grouping.
        if (pRow->nObjNumber == -1)
            break;
        // This row already joined the group of another object and cannot lead one.
        if (pRow->nObjNumber != pRow->nKey)
            continue;
        CObjectPtr const pObject = pFile->GetObject(pRow->nKey, 0);
        TObjectEntry* pLast = pRow;
        // The row may already have members, so new ones are attached behind the last of them.
        while (pLast->nUser != -1 && GetEntry(pLast->nUser))
            pLast = GetEntry(pLast->nUser);
        // Equal digest only makes a candidate. One that fails the comparison keeps its own number
        // and is later tried as the leader of the remaining rows with this digest.
        for (size_t k = i + 1; k < nRows && rows[k]->nObjNumber != -1 && rows[k]->nDigest == pRow->nDigest; ++k) {
            TObjectEntry* const pOther = rows[k];
            if (pOther->nObjNumber != pOther->nKey)
                continue;
            CObjectPtr const pCandidate = pFile->GetObject(pOther->nObjNumber, 0);
            bool const bEqual = Compare(pObject, pCandidate);
            // Unloaded before the next candidate is fetched, so that a long run of equal digests
            // does not keep every object loaded.
            pCandidate->Unload();
            if (!bEqual)
                continue;
            pOther->nObjNumber = pRow->nObjNumber;
            pLast->nUser = pOther->nKey;
            pLast = pOther;
        }
        pObject->Unload();
    }
}

bool CRedundantObjectOptimizer::TraverseDocument(CDocument* pDocument)
{
    if (!pDocument)
        return true;
    CObjectPtr const pCatalog = pDocument->GetCatalog();
    CObjectPtr const pDR = pCatalog->GetEntry("AcroForm")->GetEntry("DR");
    if (IsObject(pDR))
        OnResources(pDR);
    int const nPages = pDocument->GetPageCount();
    // Page numbers start at 1.
    for (int i = 1; i <= nPages; ++i) {
        CPage const page = pDocument->GetPage(i);
        CObjectPtr const& pPage = page;
        if (!IsObject(pPage))
            continue;
        OnResources(page.GetAttribute("Resources"));
        CObjectPtr const pAnnots = pPage->GetEntry("Annots");
        int const nAnnots = pAnnots->IsArray() ? pAnnots->GetSize() : 0;
        for (int k = 0; k < nAnnots; ++k)
            OnAnnot(pAnnots->GetAt(k));
        pPage->Unload();
    }
    return true;
}

bool CRedundantObjectOptimizer::OnAnnot(CObjectPtr const& pAnnot)
{
    if (!IsObject(pAnnot) || !pAnnot->IsDictionary())
        return true;
    CObjectPtr const pAP = pAnnot->GetEntry("AP");
    if (pAP->IsDictionary()) {
        ForEachEntry(pAP, [this](char const*, CObjectPtr const& pValue) {
            // An appearance entry is either a form itself or a dictionary of states, such as the
            // on and off looks of a check box. A form lacking its Subtype is still recognised by
            // its BBox array; otherwise each state is visited for its resources.
            if (pValue->GetEntry("Subtype")->NameIs("Form") || pValue->GetEntry("BBox")->IsArray()) {
                OnResources(pValue->GetEntry("Resources"));
            } else if (pValue->IsDictionary()) {
                ForEachEntry(pValue, [this](char const*, CObjectPtr const& pState) {
                    OnResources(pState->GetEntry("Resources"));
                    return true;
                });
            }
            return true;
        });
    }
    CObjectPtr const pDR = pAnnot->GetEntry("DR");
    if (IsObject(pDR))
        OnResources(pDR);
    return true;
}

bool CRedundantObjectOptimizer::OnResources(CObjectPtr const& pResources)
{
    return WalkResources(pResources, 0);
}

// Two marks are needed: indirect objects are locked by CLockScope, while direct ones, which it
// ignores, are found only through the set.
bool CRedundantObjectOptimizer::IsInProgress(CObjectPtr const& p)
{
    if (!IsObject(p))
        return false;
    return p->IsLocked() || m_inProgress.count(p.get()) != 0;
}

bool CRedundantObjectOptimizer::WalkResources(CObjectPtr const& pResources, int nDepth)
{
    if (!IsObject(pResources) || !pResources->IsDictionary())
        return true;
    // A dictionary whose row is already filled needs no second walk.
    if (IsRef(pResources) && GetRepresentative(pResources->GetObjNumber()) != -1)
        return true;
    if (nDepth > c_nMaxResourceDepth || IsInProgress(pResources))
        return true;
    CLockScope const lock(pResources);
    m_inProgress.insert(pResources.get());
    // Patterns, XObjects and fonts are walked even when their bit is off, because tiling patterns,
    // forms and Type3 fonts carry resources that may hold wanted objects. The other three kinds
    // are skipped unless asked for.
    static constexpr struct {
        char const* szCategory;
        int32_t iBit;
        bool bOnlyUnderMask;
    } c_categories[] = {
        {"ColorSpace", c_iColorSpace, true}, {"Pattern", c_iPattern, false}, {"Shading", c_iShading, true},
        {"XObject", c_iImage | c_iForm, false}, {"Font", c_iFont, false},   {"ExtGState", c_iExtGState, true},
    };
    for (auto const& category : c_categories) {
        if (category.bOnlyUnderMask && (m_iMask & category.iBit) == 0)
            continue;
        CObjectPtr const pCategory = pResources->GetEntry(category.szCategory);
        if (!pCategory->IsDictionary())
            continue;
        CLockScope const categoryLock(pCategory);
        ForEachEntry(pCategory, [&](char const*, CObjectPtr const& pValue) {
            WalkValue(pValue, category.iBit, nDepth);
            return true;
        });
    }
    // The set holds plain addresses, so the mark has to go before the object can be released and
    // its address used again.
    m_inProgress.erase(pResources.get());
    return true;
}

void CRedundantObjectOptimizer::WalkValue(CObjectPtr const& pValue, int iCategory, int nDepth)
{
    if (!IsObject(pValue) || IsInProgress(pValue))
        return;
    // A value shared by several pages is skipped once its row is filled.
    if (IsRef(pValue) && GetRepresentative(pValue->GetObjNumber()) != -1)
        return;
    CLockScope const lock(pValue);
    m_inProgress.insert(pValue.get());
    bool bDigest = false;
    CObjectPtr pNested;
    switch (iCategory) {
    case c_iPattern:
        bDigest = (m_iMask & c_iPattern) != 0;
        if (pValue->GetEntry("PatternType")->GetIntegerValue() == 1)
            pNested = pValue->GetEntry("Resources");
        break;
    case c_iImage | c_iForm: {
        // With both bits set every XObject is digested and its Subtype need not be read; with one
        // bit set only the matching Subtype is.
        int32_t const iBits = m_iMask & (c_iImage | c_iForm);
        if (iBits == (c_iImage | c_iForm))
            bDigest = true;
        else if (iBits == c_iImage)
            bDigest = pValue->GetEntry("Subtype")->NameIs("Image");
        else if (iBits == c_iForm)
            bDigest = pValue->GetEntry("Subtype")->NameIs("Form");
        // Taken whatever the mask says, so that fonts or images inside a form are found even when
        // forms themselves are not wanted.
        pNested = pValue->GetEntry("Resources");
        break;
    }
    case c_iFont:
        bDigest = (m_iMask & c_iFont) != 0;
        if (pValue->GetEntry("Subtype")->NameIs("Type3"))
            pNested = pValue->GetEntry("Resources");
        break;
    default:
        // Colour spaces, shadings and graphics states are walked only under their bit.
        bDigest = true;
        break;
    }
    if (bDigest) {
        COptObjectDigestComputer computer(this);
        computer.Traverse(pValue);
    }
    if (IsObject(pNested))
        WalkResources(pNested, nDepth + 1);
    m_inProgress.erase(pValue.get());
}

bool CRedundantObjectOptimizer::Compare(CObjectPtr const& a, CObjectPtr const& b)
{
    // The step budget applies to one top-level comparison, not to the whole analysis.
    m_nCompareSteps = 0;
    return CompareImpl(a, b, 0);
}

bool CRedundantObjectOptimizer::CompareImpl(CObjectPtr const& a, CObjectPtr const& b, int nDepth)
{
    // Running out of depth or steps counts as unequal, which keeps both objects. Once the step
    // limit is passed, every remaining call of this comparison fails as well.
    if (nDepth > c_nMaxCompareDepth || ++m_nCompareSteps > c_nMaxCompareSteps)
        return false;
    if (!IsObject(a))
        return !IsObject(b);
    if (IsRef(a)) {
        int const nA = a->GetObjNumber();
        // A direct b gets 0, which is not the number of any indirect object in use, so it cannot
        // match here.
        int const nB = IsRef(b) ? b->GetObjNumber() : 0;
        if (nA == nB)
            return true;
        if (IsRef(b)) {
            TObjectEntry const* const pRowA = GetEntry(nA);
            TObjectEntry const* const pRowB = GetEntry(nB);
            // With both rows filled the table can answer without descending: the same
            // representative means equal, different digests mean unequal. Equal digests with
            // different representatives still need the full comparison.
            if (pRowA && pRowB && pRowA->nObjNumber != -1 && pRowB->nObjNumber != -1) {
                if (pRowA->nObjNumber == pRowB->nObjNumber)
                    return true;
                if (pRowA->nDigest != pRowB->nDigest)
                    return false;
            }
        }
        // An object already under comparison further up equals nothing: cycles end.
        if (a->IsLocked() || (IsObject(b) && b->IsLocked()))
            return false;
        bool bEqual;
        {
            CLockScope const lockA(a);
            CLockScope const lockB(b);
            CObjectPtr const pValueB = IsRef(b) ? b->GetValueObject() : b;
            bEqual = CompareImpl(a->GetValueObject(), pValueB, nDepth + 1);
            // The data is read only after the values agree, and a stream matches nothing but
            // another stream.
            if (bEqual && (a->IsStream() || (IsObject(b) && b->IsStream())))
                bEqual = a->IsStream() && IsObject(b) && b->IsStream() && EqualStreamData(a, b);
        }
        return bEqual;
    }

    // A reference on b's side answers for its value.
    CObjectPtr const pB = IsRef(b) ? b->GetValueObject() : b;
    if (!IsObject(pB))
        return false;
    int const iTypeA = a->GetType();
    int const iTypeB = pB->GetType();
    switch (iTypeA) {
    case CObject::eBoolean:
        return iTypeB == CObject::eBoolean && a->GetBooleanValue() == pB->GetBooleanValue();
    case CObject::eInteger:
        // Integers must match exactly: 1000000 and 1000001 differ here, although the tolerance for
        // reals would accept them (1 / 2000001 is below 0.0001). An integer against a real uses
        // that tolerance, so 1 equals 1.0.
        if (iTypeB == CObject::eInteger)
            return a->Tell() == pB->Tell();
        return iTypeB == CObject::eReal && EqualReals(a->GetRealValue(), pB->GetRealValue());
    case CObject::eReal:
        return (iTypeB == CObject::eReal || iTypeB == CObject::eInteger) &&
               EqualReals(a->GetRealValue(), pB->GetRealValue());
    case CObject::eString: {
        if (iTypeB != CObject::eString)
            return false;
        CString const& sA = a->GetStringValue();
        CString const& sB = pB->GetStringValue();
        // Compared by length and bytes, so zero bytes inside a string count; empty strings never
        // reach memcmp.
        return sA.GetLength() == sB.GetLength() &&
               (sA.GetLength() == 0 || std::memcmp(sA.GetData(), sB.GetData(), static_cast<size_t>(sA.GetLength())) == 0);
    }
    case CObject::eName: {
        if (iTypeB != CObject::eName)
            return false;
        char const* const szA = a->GetName();
        char const* const szB = pB->GetName();
        return szA && szB && std::strcmp(szA, szB) == 0;
    }
    case CObject::eDictionary: {
        if (iTypeB != CObject::eDictionary)
            return false;
        bool bEqual = true;
        ForEachEntry(a, [&](char const* szKey, CObjectPtr const& pValue) {
            if (IsIgnoredKey(a, szKey))
                return true;
            // The key is looked up first, so a missing entry is a difference even where both
            // values would compare as no object.
            if (pB->GetIndex(szKey) < 0 || !CompareImpl(pValue, pB->GetEntry(szKey), nDepth + 1))
                bEqual = false;
            return bEqual;
        });
        if (!bEqual)
            return false;
        // The first pass cannot see keys that exist only in b: without this one, a dictionary with
        // A would equal one with the same A and an extra B.
        ForEachEntry(pB, [&](char const* szKey, CObjectPtr const&) {
            if (!IsIgnoredKey(pB, szKey) && a->GetIndex(szKey) < 0)
                bEqual = false;
            return bEqual;
        });
        // A direct dictionary never equals a stream.
        return bEqual && !(IsObject(b) && b->IsStream());
    }
    case CObject::eArray: {
        if (iTypeB != CObject::eArray)
            return false;
        int const nSize = a->GetSize();
        if (pB->GetSize() != nSize)
            return false;
        for (int i = 0; i < nSize; ++i)
            if (!CompareImpl(a->GetAt(i), pB->GetAt(i), nDepth + 1))
                return false;
        return true;
    }
    case CObject::eStream:
        return iTypeB == CObject::eStream && EqualStreamData(a, pB);
    // Types without a case above are unequal even to their own kind, so objects holding them are
    // kept apart.
    default:
        return false;
    }
}

// Returns o itself unless it is a duplicate whose representative can be fetched, so a failed
// lookup leaves the reference as it was.
CObjectPtr CRedundantObjectOptimizer::GetObject(CObjectPtr const& o)
{
    if (!IsRef(o))
        return o;
    int const n = o->GetObjNumber();
    int const r = GetRepresentative(n);
    if (r == -1 || r == n)
        return o;
    CFile* const pFile = GetInputFile();
    if (!pFile)
        return o;
    CObjectPtr const pRepresentative = pFile->GetObject(r, 0);
    return IsObject(pRepresentative) ? pRepresentative : o;
}

// Merges the group led by d into the group led by o. If 3 leads 8 and 5 leads 9, making 5 a
// duplicate of 3 sets rows 5 and 9 to 3 and gives the chain 3, 5, 9, 8.
void CRedundantObjectOptimizer::SetDuplicateOf(CObjectPtr const& d, CObjectPtr const& o)
{
    if (!IsRef(d) || !IsRef(o))
        return;
    int const nd = d->GetObjNumber();
    int const no = o->GetObjNumber();
    if (nd == no || nd <= 0 || no <= 0)
        return;
    // One more than the larger number, as rows are indexed by object number. Growing comes before
    // GetEntry because it may move the rows; numbers beyond the cap get no row and end the call
    // below.
    Alloc(static_cast<uint64_t>(std::max(nd, no)) + 1);
    TObjectEntry* const pD = GetEntry(nd);
    TObjectEntry* const pO = GetEntry(no);
    if (!pD || !pO || pD->nObjNumber == no)
        return;
    // Neither side may already stand for a third object, so existing groups are not torn apart.
    if ((pO->nObjNumber != -1 && pO->nObjNumber != no) || (pD->nObjNumber != -1 && pD->nObjNumber != nd))
        return;
    // d's chain: every member now stands for o; bounded by the row count against a
    // chain that was damaged into a ring.
    TObjectEntry* pLast = pD;
    uint64_t nSteps = 0;
    for (TObjectEntry* p = pD; p && nSteps <= m_nEntries; ++nSteps) {
        p->nObjNumber = no;
        pLast = p;
        p = p->nUser == -1 ? nullptr : GetEntry(p->nUser);
    }
    // The end of d's chain takes over o's old members before o is linked to d; in the other order
    // those members would be lost.
    pLast->nUser = pO->nUser;
    pO->nUser = nd;
}

// Takes one object out of its group and leaves it standing for itself. From the chain 5, 9, 14,
// removing 5 makes 9 the representative of 9 and 14, while removing 9 links 5 directly to 14.
void CRedundantObjectOptimizer::RemoveEntry(int nObjNumber)
{
    TObjectEntry* const pRow = GetEntry(nObjNumber);
    if (!pRow || pRow->nObjNumber == -1)
        return;
    if (pRow->nObjNumber == nObjNumber) {
        if (pRow->nUser != -1) {
            int const m = pRow->nUser;
            uint64_t nSteps = 0;
            for (TObjectEntry* p = GetEntry(m); p && nSteps <= m_nEntries; ++nSteps) {
                p->nObjNumber = m;
                p = p->nUser == -1 ? nullptr : GetEntry(p->nUser);
            }
        }
    } else {
        TObjectEntry* p = GetEntry(pRow->nObjNumber);
        uint64_t nSteps = 0;
        // Looks for the predecessor of the row, starting at the representative; the step count
        // ends the search if the chain forms a ring.
        while (p && p->nUser != -1 && p->nUser != nObjNumber && nSteps++ <= m_nEntries)
            p = GetEntry(p->nUser);
        if (p && p->nUser == nObjNumber)
            p->nUser = pRow->nUser;
    }
    // The row gets its own number rather than -1, so it still counts as recorded.
    pRow->nObjNumber = nObjNumber;
    pRow->nUser = -1;
}

// Replaces references to duplicates by their representatives throughout the object, changing
// containers in place. If 30 is a duplicate of 12, an entry referring to 30 refers to 12
// afterwards. The memo lasts for one call and spares a value reached by several paths a second
// walk.
CObjectPtr PrepareObject(CRedundantObjectOptimizer& table, CObjectPtr const& o)
{
    std::unordered_map<CObject const*, CObjectPtr> memo;
    return PrepareObjectImpl(table, o, memo, 0);
}

CObjectPtr PrepareObjectImpl(CRedundantObjectOptimizer& table, CObjectPtr const& o,
                             std::unordered_map<CObject const*, CObjectPtr>& memo, int nDepth)
{
    CObjectPtr pObject = IsRef(o) ? table.GetObject(o) : o;
    // A locked object is already being prepared further up, so it is returned as it stands and the
    // recursion ends.
    if (!IsObject(pObject) || pObject->IsLocked() || nDepth > CRedundantObjectOptimizer::c_nMaxCompareDepth)
        return pObject;
    CLockScope const lock(pObject);
    auto const prepare = [&](CObjectPtr const& pValue) -> CObjectPtr {
        if (!IsObject(pValue))
            return pValue;
        auto const found = memo.find(pValue.get());
        if (found != memo.end())
            return found->second;
        // Entered before the recursion, so a value met again on its own path is left as
        // it is.
        memo.emplace(pValue.get(), pValue);
        CObjectPtr const pPrepared = PrepareObjectImpl(table, pValue, memo, nDepth + 1);
        memo[pValue.get()] = pPrepared;
        return pPrepared;
    };
    // The entries of an indirect object are those of its value; scalars have none.
    CObjectPtr const pContainer = IsRef(pObject) ? pObject->GetValueObject() : pObject;
    if (!IsObject(pContainer))
        return pObject;
    if (pContainer->GetType() == CObject::eDictionary) {
        // Changes are collected first and stored after the walk, because ForEachEntry goes by
        // position and must not see the dictionary change.
        std::vector<std::pair<std::string, CObjectPtr>> changes;
        ForEachEntry(pContainer, [&](char const* szKey, CObjectPtr const& pValue) {
            CObjectPtr const pPrepared = prepare(pValue);
            if (pPrepared.get() != pValue.get())
                changes.emplace_back(std::string(szKey), pPrepared);
            return true;
        });
        for (auto const& change : changes)
            pContainer->AddEntry(change.first.c_str(), change.second);
        if (!changes.empty() && IsRef(pObject))
            pObject->SetDirty(true);
    } else if (pContainer->GetType() == CObject::eArray) {
        int const nSize = pContainer->GetSize();
        bool bChanged = false;
        for (int i = 0; i < nSize; ++i) {
            CObjectPtr const pValue = pContainer->GetAt(i);
            CObjectPtr const pPrepared = prepare(pValue);
            if (pPrepared.get() != pValue.get()) {
                // Replacing an element leaves the size and the other positions alone, so arrays
                // can be changed during the loop.
                pContainer->SetAt(i, pPrepared);
                bChanged = true;
            }
        }
        if (bChanged && IsRef(pObject))
            pObject->SetDirty(true);
    }
    return pObject;
}

} // namespace PDF
