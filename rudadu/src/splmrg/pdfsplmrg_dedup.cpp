// De-duplication of identical objects: digest tables of inputs and outputs, and the deep
// comparison that confirms a candidate.
//
// An input object is shared with an output object when their digests match and the
// comparer finds them equal. The digest narrows the candidates; only the comparison
// decides, so a digest collision never merges different objects.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace PDF {

namespace {

// The input table is indexed by object number and the file's count comes from its
// cross-reference data, which a damaged or hostile file may declare as large as two
// billion with only a few objects present. Objects numbered beyond this are copied
// without sharing (as any object without a digest), so the table stays bounded.
constexpr int c_nMaxInputDigests = 1 << 22;

// Work of one top-level comparison, in values visited. Objects that deserve sharing
// (fonts, images, profiles) take a few thousand; a comparison that gets this far is
// answered unequal, which only costs a copy.
constexpr long c_nMaxComparisonSteps = 1L << 22;

int CapacityFor(int nSize) noexcept
{
    if (nSize < 32)
        return 32;
    if (nSize < 4096) {
        int nCapacity = 64;
        while (nCapacity < nSize)
            nCapacity <<= 1;
        return nCapacity;
    }
    long long const nRounded = (static_cast<long long>(nSize) + 4095) / 4096 * 4096;
    return nRounded > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(nRounded);
}

bool IsObject(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

} // namespace

// ---------------------------------------------------------------------------------------
// Tables

CDigests::~CDigests()
{
    Clear();
}

void CDigests::SetSize(int nSize)
{
    if (nSize <= 0) {
        Clear();
        return;
    }
    int const nCapacity = CapacityFor(nSize);
    if (nCapacity > m_nCapacity) {
        void* const pGrown = std::realloc(m_pEntries, static_cast<size_t>(nCapacity) * sizeof(CEntry));
        if (!pGrown) {
            RUV_LOG_ERROR("Failed to allocate a digest table of {:d} entries.", nCapacity);
            RUV::ThrowMemoryAllocateError();
        }
        m_pEntries = static_cast<CEntry*>(pGrown);
        m_nCapacity = nCapacity;
    }
    m_nSize = nSize;
}

void CDigests::Clear() noexcept
{
    std::free(m_pEntries);
    m_pEntries = nullptr;
    m_nSize = 0;
    m_nCapacity = 0;
}

bool CInputDigests::Init(CSplMrgInputDocument* pDocument)
{
    if (m_nSize > 0 || !pDocument)
        return true;
    CFile* const pFile = pDocument->GetFile();
    if (!pFile)
        return true;
    int nCount = pFile->GetXRefTable().GetCount();
    if (nCount > c_nMaxInputDigests) {
        RUV_LOG_INFO("Objects numbered {:d} and above are not shared with other inputs.", c_nMaxInputDigests);
        nCount = c_nMaxInputDigests;
    }
    if (nCount <= 0)
        return true;
    SetSize(nCount);
    for (int i = 0; i < nCount; ++i)
        m_pEntries[i] = CEntry{i, -1, 0, 0};
    return true;
}

bool CInputDigests::Close()
{
    Clear();
    return true;
}

CDigests::CEntry* CInputDigests::GetDigest(CObjectPtr const& pObject)
{
    if (!IsObject(pObject))
        return nullptr;
    int const nNumber = pObject->GetObjNumber();
    if (!_GetDigest(nNumber))
        return nullptr;
    if (m_pEntries[nNumber].nObjNumber == -1) {
        CMSPObjectDigestComputer computer(this);
        computer.Traverse(pObject);
    }
    return _GetDigest(nNumber);
}

bool COutputDigests::Init(CSplMrgOutputDocument* pDocument)
{
    m_pDocument = pDocument;
    return true;
}

bool COutputDigests::Close()
{
    Clear();
    m_pDocument = nullptr;
    m_nSorted = 0;
    return true;
}

void COutputDigests::SetDigest(int nNumber, unsigned const& nDigest)
{
    int const nIndex = m_nSize;
    SetSize(nIndex + 1);
    m_pEntries[nIndex] = CEntry{nNumber, nNumber, 0, nDigest};
}

void COutputDigests::Sort()
{
    if (m_nSize == m_nSorted)
        return;
    if (m_nSize > 1)
        std::qsort(m_pEntries, static_cast<size_t>(m_nSize), sizeof(CEntry), CObjectDigestComputer::compare_digest);
    m_nSorted = m_nSize;
}

int COutputDigests::FindFirst(unsigned const& nDigest) const
{
    // Entries appended since the last sort are not in order and are not searched.
    int nLow = 0;
    int nHigh = std::min(m_nSorted, m_nSize);
    while (nLow < nHigh) {
        int const nMiddle = nLow + (nHigh - nLow) / 2;
        if (m_pEntries[nMiddle].nDigest < nDigest)
            nLow = nMiddle + 1;
        else
            nHigh = nMiddle;
    }
    if (nLow < std::min(m_nSorted, m_nSize) && m_pEntries[nLow].nDigest == nDigest)
        return nLow;
    return -1;
}

int COutputDigests::GetSameObject(unsigned const& nDigest, CObject* pInputObject)
{
    if (!m_pDocument || !RUV::IsObjectAddress(pInputObject))
        return -1;
    CFile* const pFile = m_pDocument->GetFile();
    if (!pFile)
        return -1;
    int nIndex = FindFirst(nDigest);
    if (nIndex < 0)
        return -1;
    CObjectPtr const pInput(pInputObject);
    for (; nIndex < m_nSize && m_pEntries[nIndex].nDigest == nDigest; ++nIndex) {
        int const nCandidate = m_pEntries[nIndex].nKey;
        CObjectPtr const pCandidate = pFile->GetObject(nCandidate, 0);
        if (!IsObject(pCandidate))
            continue;
        CObjectComparer comparer;
        if (comparer.AreEqual(pInput, pCandidate))
            return nCandidate;
    }
    return -1;
}

CMSPObjectDigestComputer::~CMSPObjectDigestComputer() = default;

CObjectDigestComputer::CEntry* CMSPObjectDigestComputer::GetEntry(int nObjNumber)
{
    return m_pDigests ? m_pDigests->_GetDigest(nObjNumber) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Comparison
//
// The comparison walks a and b in step. A pair of indirect objects (a's, b's) is marked
// when it is first met; meeting the same pair again answers equal for that place, as the
// comparison of the pair is already under way or done. Marking the pair, not a alone, is
// what keeps a self-referencing object from equalling whatever stands at that place in
// b. Any unequal pair makes the whole comparison unequal (every kind of value is equal
// only when all its parts are), so the marks of one top-level call stay valid for all of
// it and each pair is compared once: shared parts are not compared again on every path
// that reaches them. Nesting deeper than c_nMaxDepth, or more work than
// c_nMaxComparisonSteps, answers unequal.

struct CObjectComparer::SState {
    struct SPair {
        CFile const* pFileA;
        CFile const* pFileB;
        int nA;
        int nB;
        bool operator==(SPair const& other) const noexcept
        {
            return nA == other.nA && nB == other.nB && pFileA == other.pFileA && pFileB == other.pFileB;
        }
    };
    struct SPairHash {
        size_t operator()(SPair const& pair) const noexcept
        {
            size_t h = std::hash<void const*>()(pair.pFileA);
            h = h * 1000003u ^ std::hash<void const*>()(pair.pFileB);
            h = h * 1000003u ^ static_cast<size_t>(static_cast<unsigned>(pair.nA));
            h = h * 1000003u ^ static_cast<size_t>(static_cast<unsigned>(pair.nB));
            return h;
        }
    };

    std::unordered_set<SPair, SPairHash> marks;
    long nSteps = 0;

    bool Equal(CObjectPtr const& pA, CObjectPtr const& pB, int nDepth);
    bool EqualReference(CObjectPtr const& pA, CObjectPtr const& pB, int nDepth);
    bool EqualArray(CObjectPtr const& pA, CObjectPtr const& pB, int nDepth);
    bool EqualDictionary(CObjectPtr const& pA, CObjectPtr const& pB, int nDepth);
};

namespace {

bool EqualReals(double x, double y) noexcept
{
    if (x == y)
        return true;
    double const dSum = std::fabs(x) + std::fabs(y);
    // Unequal also when a value is not finite (the quotient is then not below the bound).
    return dSum > 0.0 && std::fabs(x - y) / dSum < 0.0001;
}

// The raw data of two streams, byte for byte. 1 equal, 0 unequal, -1 neither readable.
int CompareStreamData(CObjectPtr const& pA, CObjectPtr const& pB)
{
    CByteStreamPtr const pDataA(pA->GetStream());
    CByteStreamPtr const pDataB(pB->GetStream());
    bool const bValidA = pDataA.IsValid();
    bool const bValidB = pDataB.IsValid();
    if (!bValidA && !bValidB)
        return -1;
    if (bValidA != bValidB)
        return 0;
    // One stream object shared by both copies: the same data (and reading it twice in
    // turn would interleave the reads).
    if (pDataA.get() == pDataB.get())
        return 1;
    int64_t const nLengthA = pDataA->GetLength();
    int64_t const nLengthB = pDataB->GetLength();
    if (nLengthA >= 0 && nLengthB >= 0 && nLengthA != nLengthB)
        return 0;
    pDataA->Reset();
    pDataB->Reset();
    constexpr uint64_t c_nChunk = 16384;
    std::unique_ptr<unsigned char[]> const bufferA(new unsigned char[c_nChunk]);
    std::unique_ptr<unsigned char[]> const bufferB(new unsigned char[c_nChunk]);
    for (;;) {
        uint64_t const nReadA = pDataA->ReadAll(bufferA.get(), c_nChunk);
        uint64_t const nReadB = pDataB->ReadAll(bufferB.get(), c_nChunk);
        if (nReadA != nReadB)
            return 0;
        if (nReadA == 0)
            return 1;
        if (std::memcmp(bufferA.get(), bufferB.get(), static_cast<size_t>(nReadA)) != 0)
            return 0;
        if (nReadA < c_nChunk)
            return 1;
    }
}

// The value a reference stands for; any other object itself.
CObjectPtr Resolved(CObjectPtr const& p)
{
    if (IsObject(p) && p->GetType() == CObject::eIndirect)
        return p->GetValueObject();
    return p;
}

} // namespace

bool CObjectComparer::SState::Equal(CObjectPtr const& pA, CObjectPtr const& pB, int nDepth)
{
    if (nDepth > c_nMaxDepth || ++nSteps > c_nMaxComparisonSteps)
        return false;
    int const iTypeA = IsObject(pA) ? pA->GetType() : CObject::eNull;
    if (iTypeA == CObject::eIndirect)
        return EqualReference(pA, pB, nDepth);

    // The type of a decides; b is taken by its value. A reference answers the kind
    // questions for its value but not Tell, which is its place in the file.
    CObjectPtr const pValueB = Resolved(pB);
    int const iTypeB = IsObject(pValueB) ? pValueB->GetType() : CObject::eNull;
    switch (iTypeA) {
    case CObject::eNull:
        // No value (the null object reads as none): equal only to none.
        return iTypeB == CObject::eNull;
    case CObject::eBoolean:
        return iTypeB == CObject::eBoolean && pA->GetBooleanValue() == pValueB->GetBooleanValue();
    case CObject::eInteger:
        if (iTypeB == CObject::eInteger)
            return pA->Tell() == pValueB->Tell();
        return iTypeB == CObject::eReal && EqualReals(pA->GetRealValue(), pValueB->GetRealValue());
    case CObject::eReal:
        return (iTypeB == CObject::eReal || iTypeB == CObject::eInteger) &&
               EqualReals(pA->GetRealValue(), pValueB->GetRealValue());
    case CObject::eString: {
        if (iTypeB != CObject::eString)
            return false;
        CString const& a = pA->GetStringValue();
        CString const& b = pValueB->GetStringValue();
        return a.GetLength() == b.GetLength() &&
               (a.GetLength() == 0 || std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetLength())) == 0);
    }
    case CObject::eName: {
        if (iTypeB != CObject::eName)
            return false;
        char const* const szA = pA->GetName();
        char const* const szB = pValueB->GetName();
        return szA && szB && std::strcmp(szA, szB) == 0;
    }
    case CObject::eArray:
        return iTypeB == CObject::eArray && EqualArray(pA, pValueB, nDepth);
    case CObject::eDictionary:
        // A stream's dictionary is no dictionary: b must not be a stream.
        if (iTypeB != CObject::eDictionary || (IsObject(pB) && pB->IsStream()))
            return false;
        return EqualDictionary(pA, pValueB, nDepth);
    default:
        // A direct stream data object, or anything unknown.
        return false;
    }
}

bool CObjectComparer::SState::EqualReference(CObjectPtr const& pA, CObjectPtr const& pB, int nDepth)
{
    int const nA = pA->GetObjNumber();
    bool const bReferenceB = IsObject(pB) && pB->GetType() == CObject::eIndirect;
    int const nB = bReferenceB ? pB->GetObjNumber() : 0;
    if (nA != 0 && nB != 0) {
        SPair const pair{pA->GetFile(), pB->GetFile(), nA, nB};
        if (!marks.insert(pair).second)
            return true;
    }
    // Without a reference on b's side no pair is marked: b's direct values form a tree
    // below its nearest reference, so they are reached once per pair above them.
    CObjectPtr const pValueA = pA->GetValueObject();
    CObjectPtr const pValueB = bReferenceB ? pB->GetValueObject() : pB;
    if (!Equal(pValueA, pValueB, nDepth + 1))
        return false;
    bool const bStreamA = pA->IsStream();
    bool const bStreamB = IsObject(pB) && pB->IsStream();
    if (!bStreamA && !bStreamB)
        return true;
    if (bStreamA != bStreamB)
        return false;
    // Neither data readable: the dictionaries decide.
    return CompareStreamData(pA, pB) != 0;
}

bool CObjectComparer::SState::EqualArray(CObjectPtr const& pA, CObjectPtr const& pB, int nDepth)
{
    int const nSize = pA->GetSize();
    if (pB->GetSize() != nSize)
        return false;
    for (int i = 0; i < nSize; ++i)
        if (!Equal(pA->GetAt(i), pB->GetAt(i), nDepth + 1))
            return false;
    return true;
}

bool CObjectComparer::SState::EqualDictionary(CObjectPtr const& pA, CObjectPtr const& pB, int nDepth)
{
    // The resource name that older files put into fonts and XObjects does not count.
    auto const isName = [](char const* szKey) { return std::strcmp(szKey, "Name") == 0; };
    int const nEndA = pA->GetEnd();
    for (int i = pA->GetBegin(); i != nEndA;) {
        char const* const szKey = pA->GetKey(i);
        if (szKey && !isName(szKey)) {
            if (pB->GetIndex(szKey) < 0)
                return false;
            if (!Equal(pA->GetValue(i), pB->GetEntry(szKey), nDepth + 1))
                return false;
        }
        int const nNext = pA->GetNext(i);
        if (nNext <= i)
            break;
        i = nNext;
    }
    int const nEndB = pB->GetEnd();
    for (int i = pB->GetBegin(); i != nEndB;) {
        char const* const szKey = pB->GetKey(i);
        if (szKey && !isName(szKey) && pA->GetIndex(szKey) < 0)
            return false;
        int const nNext = pB->GetNext(i);
        if (nNext <= i)
            break;
        i = nNext;
    }
    return true;
}

CObjectComparer::CObjectComparer() : m_pState(new SState()) {}

CObjectComparer::~CObjectComparer() = default;

bool CObjectComparer::AreEqual(CObjectPtr const& pA, CObjectPtr const& pB)
{
    SState& state = *m_pState;
    // Every call starts afresh and leaves no marks behind.
    struct SCallScope {
        SState& state;
        explicit SCallScope(SState& s) : state(s) { Reset(); }
        ~SCallScope() { Reset(); }
        void Reset() noexcept
        {
            state.marks.clear();
            state.nSteps = 0;
        }
    } const scope(state);
    return state.Equal(pA, pB, 0);
}

} // namespace PDF
