// Content digests of indirect objects.
#include <rudadu/syntax/pdfobjectdigest.h>

#include <rudadu/syntax/pdfserializer.h>

#include <duzuru/core/ruvhash.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace PDF {

namespace {

// Restores the outer digest when an object's digest is done (or a hook throws).
class CHashScope {
public:
    // pCurrent is a reference to the computer's own pointer, so assigning through it redirects
    // every Feed until the scope ends.
    CHashScope(RUV::CHashFunction*& pCurrent, RUV::CHashFunction* pInner) noexcept
        : m_pCurrent(pCurrent), m_pOuter(pCurrent)
    {
        m_pCurrent = pInner;
    }
    ~CHashScope() { m_pCurrent = m_pOuter; }
    // A copy would put back the outer digest a second time, possibly in the middle of another
    // object.
    CHashScope(CHashScope const&) = delete;
    CHashScope& operator=(CHashScope const&) = delete;

private:
    RUV::CHashFunction*& m_pCurrent;
    RUV::CHashFunction* m_pOuter;
};

// Orders computed entries by digest, which brings equal objects next to each other, and puts
// entries still numbered -1 at the end.
int CompareEntries(CObjectDigestComputer::CEntry const* pA, CObjectDigestComputer::CEntry const* pB)
{
    if (pA->nObjNumber != -1 && pB->nObjNumber != -1) {
        if (pA->nDigest == pB->nDigest)
            return 0;
        return pA->nDigest < pB->nDigest ? -1 : 1;
    }
    // At least one number is -1 here, so equal numbers mean that neither entry was computed.
    if (pA->nObjNumber == pB->nObjNumber)
        return 0;
    // Never computed: after every computed entry.
    return pA->nObjNumber == -1 ? 1 : -1;
}

} // namespace

CObjectDigestComputer::~CObjectDigestComputer() = default;

// Does nothing while no digest is open, so the handlers can feed without asking first.
void CObjectDigestComputer::Feed(void const* pData, unsigned long nLength)
{
    if (m_pHash && nLength > 0)
        m_pHash->ContinueHash(pData, nLength);
}

void CObjectDigestComputer::FeedText(char const* szText)
{
    if (szText)
        Feed(szText, static_cast<unsigned long>(std::strlen(szText)));
}

// Feeds the bytes as they lie in memory, so digests are comparable only between machines of the
// same byte order.
void CObjectDigestComputer::FeedInt32(int nValue)
{
    Feed(&nValue, sizeof nValue);
}

CObjectPtr CObjectDigestComputer::OnNullObject(CObjectPtr const& pObject)
{
    FeedText("null");
    return pObject;
}

CObjectPtr CObjectDigestComputer::OnBooleanObject(CObjectPtr const& pObject)
{
    FeedText("bool");
    FeedInt32(pObject->GetBooleanValue() ? -1 : 0);
    return pObject;
}

CObjectPtr CObjectDigestComputer::OnIntegerObject(CObjectPtr const& pObject)
{
    // Reals use the same tag, so an integer and a real count as equal if their texts are the same.
    FeedText("num");
    char szNumber[32];
    // All 64 bits: values that differ only above bit 31 are different values.
    FeedText(CGenerator::i64toa(pObject->Tell(), szNumber, sizeof szNumber, false));
    return pObject;
}

CObjectPtr CObjectDigestComputer::OnRealObject(CObjectPtr const& pObject)
{
    FeedText("num");
    char szNumber[100];
    FeedText(CGenerator::ftoa(pObject->GetRealValue(), szNumber, sizeof szNumber));
    return pObject;
}

CObjectPtr CObjectDigestComputer::OnStringObject(CObjectPtr const& pObject)
{
    FeedText("string");
    CString const& value = pObject->GetStringValue();
    Feed(value.GetData(), static_cast<unsigned long>(value.GetLength()));
    return pObject;
}

CObjectPtr CObjectDigestComputer::OnNameObject(CObjectPtr const& pObject)
{
    FeedText("name");
    FeedText(pObject->GetName());
    return pObject;
}

CObjectPtr CObjectDigestComputer::OnArrayObject(CObjectPtr const& pObject)
{
    if (TooDeep())
        return pObject;
    // The count keeps nesting apart: [[1] 2] feeds 2 and then 1, while [[1 2]] feeds 1 and then 2,
    // although both hold the same numbers.
    int const nCount = pObject->GetSize();
    FeedText("array");
    FeedInt32(nCount);
    // Also without a digest: the indirect objects inside get theirs.
    for (int i = 0; i < nCount; ++i)
        OnTraverse(pObject->GetAt(i));
    return pObject;
}

// Entries are sorted by key before they are fed, so << /A 1 /B 2 >> and << /B 2 /A 1 >> give the
// same digest. Unlike an array, a dictionary is not walked when no digest is open.
CObjectPtr CObjectDigestComputer::OnDictionaryObject(CObjectPtr const& pObject)
{
    if (!m_pHash || TooDeep())
        return pObject;
    // The records below point at keys inside the dictionary, so it must not be changed before the
    // last loop is done.
    CObject* p = pObject.operator->();
    // Key order and the Name entry do not count.
    std::vector<CKeyRecord> records;
    int const nEnd = p->GetEnd();
    for (int i = p->GetBegin(); i != nEnd;) {
        char const* szKey = p->GetKey(i);
        if (szKey && std::strcmp(szKey, "Name") != 0)
            records.push_back(CKeyRecord{i, szKey});
        int const nNext = p->GetNext(i);
        // A position that does not advance would keep the loop running forever.
        if (nNext <= i)
            break;
        i = nNext;
    }
    std::sort(records.begin(), records.end(), [](CKeyRecord const& a, CKeyRecord const& b) {
        return std::strcmp(a.szKey, b.szKey) < 0;
    });
    FeedText("dict");
    // Counts the kept entries, not the size of the dictionary; otherwise a Name entry would still
    // show in the digest.
    FeedInt32(static_cast<int>(records.size()));
    for (CKeyRecord const& record : records) {
        FeedText("entry");
        FeedText(record.szKey);
        OnTraverse(p->GetValue(record.nPosition));
    }
    return pObject;
}

// Feeds the data alone. The dictionary of the stream is the value that OnIndirectObject traverses
// just before.
CObjectPtr CObjectDigestComputer::OnStreamObject(CObjectPtr const& pObject)
{
    if (!m_pHash)
        return pObject;
    FeedText("stream");
    CByteStreamPtr const pData(pObject->GetStream());
    if (pData.IsValid()) {
        // The raw bytes, not the decoded data.
        uint64_t const nChunk = std::clamp<uint64_t>(pData->GetPreferredBufferSize(), 512, 1 << 20);
        std::vector<unsigned char> buffer(static_cast<size_t>(nChunk));
        for (;;) {
            uint64_t const nRead = pData->Read(buffer.data(), nChunk);
            if (nRead == 0)
                break;
            Feed(buffer.data(), static_cast<unsigned long>(nRead));
        }
    }
    FeedText("endstream");
    return pObject;
}

// Computes the digest of an object on the first visit, stores it in the entry and feeds the stored
// digest to whatever refers to it. Content shared by many references is thus walked once. Objects
// for which GetEntry has no entry are passed over.
CObjectPtr CObjectDigestComputer::OnIndirectObject(CObjectPtr const& pObject)
{
    int const nObjNumber = RUV::IsObjectAddress(pObject.get()) ? pObject->GetObjNumber() : 0;
    CEntry* pEntry = GetEntry(nObjNumber);
    if (!pEntry)
        return pObject;
    if (pEntry->nObjNumber == -1) {
        // The entry stays at -1, so a later visit from a shallower place can still compute it.
        if (ShouldDefer()) {
            // Not digested this deep: what refers to it counts it by its number, so
            // that nothing unknown is ever taken as equal.
            FeedText("deep");
            FeedInt32(nObjNumber);
            return pObject;
        }
        // Marked before the content is walked. An object that refers back to itself, such as a
        // page and its parent, then finds the mark and feeds the digest field as it stands instead
        // of recursing without end.
        pEntry->nObjNumber = nObjNumber;
        RUV::CHashMD5 md5;
        md5.BeginHash();
        {
            // Inner content goes to its own MD5. The outer digest, if there is one, receives only
            // the short result fed at the end.
            CHashScope const scope(m_pHash, &md5);
            CObjectPtr const pValue = pObject->GetValueObject();
            bool const bStream = pObject->IsStream();
            OnTraverse(pValue);
            if (bStream)
                OnTraverse(pObject->GetStreamObject());
        }
        unsigned char digest[16] = {};
        md5.EndHash(digest);
        // The deriving class's table may have moved meanwhile.
        pEntry = GetEntry(nObjNumber);
        if (!pEntry)
            return pObject;
        // Keeps as many leading bytes of the 16 as nDigest holds.
        std::memcpy(&pEntry->nDigest, digest, sizeof pEntry->nDigest);
        // The content is no longer needed once its digest is in the table, so a walk over a large
        // file does not keep every object loaded.
        pObject->Unload();
    }
    // The scope has ended, so this is the digest of the referring object, or null at the top.
    if (m_pHash) {
        FeedText("obj");
        Feed(&pEntry->nDigest, sizeof pEntry->nDigest);
    }
    return pObject;
}

int CObjectDigestComputer::compare_digest(void const* pA, void const* pB)
{
    return CompareEntries(static_cast<CEntry const*>(pA), static_cast<CEntry const*>(pB));
}

// For arrays of pointers to entries, hence one more dereference than compare_digest, which takes
// the entries themselves.
int CObjectDigestComputer::compare_digestp(void const* pA, void const* pB)
{
    return CompareEntries(*static_cast<CEntry const* const*>(pA), *static_cast<CEntry const* const*>(pB));
}

int CObjectDigestComputer::compare_object(void const* pA, void const* pB)
{
    int const nA = (*static_cast<CEntry const* const*>(pA))->nKey;
    int const nB = (*static_cast<CEntry const* const*>(pB))->nKey;
    // Compared rather than subtracted, as the difference of two ints may overflow.
    return nA < nB ? -1 : (nA > nB ? 1 : 0);
}

int CObjectDigestComputer::compare_key(void const* pA, void const* pB)
{
    return std::strcmp(static_cast<CKeyRecord const*>(pA)->szKey, static_cast<CKeyRecord const*>(pB)->szKey);
}

} // namespace PDF
