// The CMap encodings of composite fonts: predefined CMaps over the built-in records and
// CMaps embedded as streams.
#include <rudadu/font/pdfencoding.h>

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/fontfile/psscanner.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace PDF {

namespace {

// "Maximum value of a CID exceeded."
constexpr uint32_t kErrCIDTooLarge = 0x8041031e;
// "The value of the key %key% is %v1% but must be %v2%."
constexpr uint32_t kErrValueNotAllowed = 0x80410607;

// The range of a sorted, non-overlapping array that holds the key, or null.
CCodeRange const* FindIn(CCodeRange const* pRanges, int nRanges, unsigned nKey) noexcept
{
    // Binary search, so the ranges must be ordered by first code and must not overlap; otherwise a
    // key that is present can be missed. An empty array gives hi = -1 and returns null without
    // touching pRanges.
    int lo = 0;
    int hi = nRanges - 1;
    while (lo <= hi) {
        int const mid = lo + (hi - lo) / 2;
        CCodeRange const& r = pRanges[mid];
        if (nKey < r.m_nFirst)
            hi = mid - 1;
        else if (nKey > r.m_nLast)
            lo = mid + 1;
        else
            return &r;
    }
    return nullptr;
}

// The first range of an array (in order) that holds the key; notdef lists may overlap.
CCodeRange const* ScanIn(CCodeRange const* pRanges, int nRanges, unsigned nKey) noexcept
{
    // Linear on purpose of correctness: where ranges overlap, array order decides which one wins,
    // and a binary search could land on a different one.
    for (int i = 0; i < nRanges; ++i) {
        if (nKey >= pRanges[i].m_nFirst && nKey <= pRanges[i].m_nLast)
            return pRanges + i;
    }
    return nullptr;
}

// The first range whose CIDs hold the CID: the code of that CID, else -1.
int CodeOfCID(CCodeRange const* pRanges, std::size_t nRanges, unsigned nCID) noexcept
{
    for (std::size_t i = 0; i < nRanges; ++i) {
        CCodeRange const& r = pRanges[i];
        // The sum is taken as unsigned, so a range whose values run past 0xFFFF does not wrap to a
        // small end value. For first 0x20, last 0x7E and value 1 the end is 95, and CID 34 gives
        // code 0x20 + 33 = 0x41.
        unsigned const nLast = r.m_nValue + static_cast<unsigned>(r.m_nLast - r.m_nFirst);
        if (nCID >= r.m_nValue && nCID <= nLast)
            return static_cast<int>(r.m_nFirst + (nCID - r.m_nValue));
    }
    return -1;
}

// Returns the length it was given, so callers can return its result directly. A null pCode asks
// for the length alone; otherwise the buffer needs room for one or two bytes.
int WriteCode(int nCode, int nLength, unsigned char* pCode) noexcept
{
    if (pCode) {
        if (nLength == 1) {
            pCode[0] = static_cast<unsigned char>(nCode);
        } else {
            // Host order: writers read the two bytes back as one 16-bit value.
            uint16_t const v = static_cast<uint16_t>(nCode);
            std::memcpy(pCode, &v, sizeof v);
        }
    }
    return nLength;
}

} // namespace

// ---------------------------------------------------------------------------------------
// CCMapEncoding

bool CCMapEncoding::HasUnicodes() const
{
    // A collection with a single range counts as having no Unicode values, just like a missing
    // collection.
    return m_pOrdering && m_pOrdering->m_nRanges > 1;
}

unsigned long CCMapEncoding::GetUnicodes(unsigned short nCID, unsigned short* pBuffer, unsigned long nCapacity) const
{
    // The PDF:: qualifier is needed: without it the name would resolve to this member function,
    // which hides the free one. With no collection the count is 0, which is logged like a failed
    // lookup.
    unsigned long const n = m_pOrdering ? PDF::GetUnicodes(m_pOrdering, nCID, pBuffer, nCapacity) : 0;
    if (n == 0)
        RUV_LOG_ERROR("Unicode for CID {:d} not found.", nCID);
    return n;
}

bool CCMapEncoding::GetCIDToUnicodeMap(wchar_t* pMap, int nCount) const
{
    if (!pMap || nCount <= 0)
        return false;
    // The map is cleared before the collection is checked, so a false result for a missing
    // collection still leaves zeros rather than old contents. In the filled map, 0 marks a CID
    // without a character.
    std::fill(pMap, pMap + nCount, wchar_t(0));
    if (!m_pOrdering)
        return false;
    bool bResult = false;
    for (int i = 0; i < m_pOrdering->m_nRanges; ++i) {
        CCodeRange const& r = m_pOrdering->m_pRanges[i];
        bResult = true;
        // The counter is an int, not a 16-bit value, so a range that ends at 0xFFFF still
        // terminates. The test against nCount cuts ranges that reach past the caller's buffer.
        for (int nCID = r.m_nFirst; nCID <= r.m_nLast && nCID < nCount; ++nCID)
            pMap[nCID] = static_cast<wchar_t>(r.m_nValue + (nCID - r.m_nFirst));
    }
    // Exceptions come after the ranges so that they overwrite what the ranges wrote for the same
    // CIDs. Here m_nValue is not a character but an offset into the pool, where a zero-terminated
    // run of UTF-16 units begins.
    if (m_pOrdering->m_pPool) {
        for (int i = 0; i < m_pOrdering->m_nExceptions; ++i) {
            CCodeRange const& r = m_pOrdering->m_pExceptions[i];
            unsigned short const* p = m_pOrdering->m_pPool + r.m_nValue;
            unsigned nScalar = 0;
            // One map slot holds one character, so just two forms are taken: a lone unit that is
            // no surrogate, or one surrogate pair followed by the terminator. The pair D840 DC0B
            // gives 0x10000 + (0x40 << 10) + 0x0B = 0x2000B. Longer sequences leave nScalar at 0,
            // and the slot keeps what the ranges put there.
            if (p[0] != 0 && p[1] == 0 && !(p[0] >= 0xD800 && p[0] <= 0xDFFF))
                nScalar = p[0];
            else if (p[0] >= 0xD800 && p[0] <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF && p[2] == 0)
                nScalar = 0x10000 + ((p[0] - 0xD800u) << 10) + (p[1] - 0xDC00u);
            if (nScalar == 0)
                continue;
            bResult = true;
            // Later CIDs of an exception range count up from the scalar of its first CID; the pool
            // is not read again for them.
            for (int nCID = r.m_nFirst; nCID <= r.m_nLast && nCID < nCount; ++nCID)
                pMap[nCID] = static_cast<wchar_t>(nScalar + static_cast<unsigned>(nCID - r.m_nFirst));
        }
    }
    return bResult;
}

void CCMapEncoding::GetUnicodeSubsets(unsigned int* pBits) const
{
    if (!pBits)
        return;
    // The caller must supply four words. They are cleared even when there is no collection, so the
    // result is then an empty set.
    std::fill(pBits, pBits + 4, 0u);
    if (!m_pOrdering)
        return;
    for (int i = 0; i < m_pOrdering->m_nRanges; ++i) {
        CCodeRange const& r = m_pOrdering->m_pRanges[i];
        // Just the two ends of each range are passed on, which keeps the work at two calls per
        // range however long it is. The end value is reduced to 16 bits to fit the argument.
        auto const nLast = static_cast<unsigned short>(r.m_nValue + (r.m_nLast - r.m_nFirst));
        SetUSB(r.m_nValue, r.m_nValue, pBits);
        SetUSB(nLast, nLast, pBits);
    }
}

int CCMapEncoding::EncodeEx(unsigned short nUnicode) const
{
    if (!m_pOrdering)
        return -1;
    // The ranges run from CID to Unicode, so this searches them backwards, by value, and returns
    // the CID. The first matching range wins when several CIDs share a character. Exceptions are
    // not searched, so characters found just there give -1.
    for (int i = 0; i < m_pOrdering->m_nRanges; ++i) {
        CCodeRange const& r = m_pOrdering->m_pRanges[i];
        unsigned const nLast = r.m_nValue + static_cast<unsigned>(r.m_nLast - r.m_nFirst);
        if (nUnicode >= r.m_nValue && nUnicode <= nLast)
            return static_cast<int>(r.m_nFirst + (nUnicode - r.m_nValue));
    }
    return -1;
}

void CCMapEncoding::SetOrdering(char const* szOrdering)
{
    // Null drops the collection, and "Identity" is answered by the built-in g_identity without a
    // lookup by name. The collection is referenced, not owned, in each case.
    if (!szOrdering)
        m_pOrdering = nullptr;
    else if (std::strcmp(szOrdering, "Identity") == 0)
        m_pOrdering = &g_identity;
    else
        m_pOrdering = PDF::GetOrdering(szOrdering);
}

char const* CCMapEncoding::GetOrdering() const
{
    // A missing collection also reports "Identity", so this name alone does not tell whether
    // m_pOrdering is set.
    return m_pOrdering ? m_pOrdering->m_szName : "Identity";
}

int CCMapEncoding::GetCIDCount() const
{
    if (!m_pOrdering)
        return 0;
    // Starting at -1 makes an empty collection count 0 CIDs. The last entry of each array is taken
    // as the one with the highest CID, which relies on both arrays being sorted; if the higher of
    // the two ends is 500, the count is 501.
    int nLast = -1;
    if (m_pOrdering->m_nRanges > 0)
        nLast = std::max<int>(nLast, m_pOrdering->m_pRanges[m_pOrdering->m_nRanges - 1].m_nLast);
    if (m_pOrdering->m_nExceptions > 0)
        nLast = std::max<int>(nLast, m_pOrdering->m_pExceptions[m_pOrdering->m_nExceptions - 1].m_nLast);
    return nLast + 1;
}

// ---------------------------------------------------------------------------------------
// CStandardCMapEncoding

CStandardCMapEncoding* CStandardCMapEncoding::Create(char const* szName)
{
    if (!szName)
        return nullptr;
    // The chain starts with the requested CMap and follows m_szBase from record to record. An
    // unknown name anywhere in it makes the whole call return null, unlike the constructor taking
    // a name, which falls back. The array is copied by the constructor, so it may live on the
    // stack.
    CStandardCMap const* chain[kMaxChain] = {};
    int n = 0;
    for (char const* sz = szName; sz && n < kMaxChain;) {
        CStandardCMap const* p = GetCMap(sz);
        if (!p)
            return nullptr;
        chain[n++] = p;
        sz = p->m_szBase;
    }
    return new CStandardCMapEncoding(chain, n);
}

CStandardCMapEncoding::CStandardCMapEncoding(char const* szName)
{
    char const* sz = szName ? szName : "Identity-H";
    // The bound on m_nChain keeps the array from overflowing and also ends the walk if the base
    // names should form a loop.
    while (m_nChain < kMaxChain && sz) {
        CStandardCMap const* p = GetCMap(sz);
        if (!p) {
            // An unknown first name is replaced by Identity-H so that the encoding still has a
            // record to work with. An unknown base further along just ends the chain, and the
            // records found so far are kept.
            if (m_nChain == 0) {
                RUV_LOG_ERROR("Unknown encoding {}.", sz);
                m_chain[m_nChain++] = GetCMap("Identity-H");
            }
            break;
        }
        m_chain[m_nChain++] = p;
        sz = p->m_szBase;
    }
    SetCollectionFromChain();
}

CStandardCMapEncoding::CStandardCMapEncoding(CStandardCMap const** pChain, int nCount)
{
    for (int i = 0; pChain && i < nCount && m_nChain < kMaxChain; ++i) {
        // Null entries are skipped rather than stored, because the lookups dereference each of the
        // m_nChain records without a check.
        if (pChain[i])
            m_chain[m_nChain++] = pChain[i];
    }
    SetCollectionFromChain();
}

void CStandardCMapEncoding::SetCollectionFromChain()
{
    // The collection comes from the requested CMap itself, not from its bases. If that record
    // names none, m_pOrdering keeps its value.
    if (m_nChain > 0 && m_chain[0]->m_szOrdering)
        m_pOrdering = PDF::GetOrdering(m_chain[0]->m_szOrdering);
}

char const* CStandardCMapEncoding::GetName() const
{
    return m_nChain > 0 ? m_chain[0]->m_szName : "Unknown";
}

bool CStandardCMapEncoding::IsVertical() const
{
    return m_nChain > 0 && m_chain[0]->m_bVertical;
}

bool CStandardCMapEncoding::IsIdentity() const
{
    // A CMap with a base never counts as identity, even if its own ranges would qualify. What
    // qualifies is exactly one range that covers all one-byte codes or all two-byte codes and
    // starts at CID 0.
    if (m_nChain != 1)
        return false;
    CStandardCMap const& r = *m_chain[0];
    if (r.m_nRanges1 == 1 && r.m_nRanges2 == 0)
        return r.m_pRanges1[0].m_nFirst == 0 && r.m_pRanges1[0].m_nLast == 0xFF && r.m_pRanges1[0].m_nValue == 0;
    if (r.m_nRanges2 == 1 && r.m_nRanges1 == 0)
        return r.m_pRanges2[0].m_nFirst == 0 && r.m_pRanges2[0].m_nLast == 0xFFFF && r.m_pRanges2[0].m_nValue == 0;
    return false;
}

int CStandardCMapEncoding::GetCID1(unsigned short nCode) const
{
    // Nearer records come first, so a CMap overrides its bases. With a range that starts at code
    // 0x20 with CID 1, code 0x41 gives 1 + 0x21 = 34.
    for (int i = 0; i < m_nChain; ++i) {
        if (CCodeRange const* p = FindIn(m_chain[i]->m_pRanges1, m_chain[i]->m_nRanges1, nCode))
            return static_cast<uint16_t>(p->m_nValue + (nCode - p->m_nFirst));
    }
    // Notdef ranges are consulted after the CID ranges of the whole chain have failed; otherwise a
    // notdef range of the CMap would hide a real mapping in a base. Their value is one CID for the
    // whole range, so no offset is added.
    for (int i = 0; i < m_nChain; ++i) {
        if (CCodeRange const* p = ScanIn(m_chain[i]->m_pNotdef1, m_chain[i]->m_nNotdef1, nCode))
            return p->m_nValue;
    }
    return -1;
}

int CStandardCMapEncoding::GetCID2(unsigned short nCode) const
{
    // Same two passes as GetCID1, over the lists for two-byte codes. The lists are kept apart
    // because code 0x41 as one byte and 0x0041 as two bytes are different codes.
    for (int i = 0; i < m_nChain; ++i) {
        if (CCodeRange const* p = FindIn(m_chain[i]->m_pRanges2, m_chain[i]->m_nRanges2, nCode))
            return static_cast<uint16_t>(p->m_nValue + (nCode - p->m_nFirst));
    }
    for (int i = 0; i < m_nChain; ++i) {
        if (CCodeRange const* p = ScanIn(m_chain[i]->m_pNotdef2, m_chain[i]->m_nNotdef2, nCode))
            return p->m_nValue;
    }
    return -1;
}

int CStandardCMapEncoding::GetCharCode(unsigned short nCID, unsigned char* pCode) const
{
    for (int i = 0; i < m_nChain; ++i) {
        CStandardCMap const& r = *m_chain[i];
        // Within a record, one-byte codes are preferred to two-byte ones, and a nearer record is
        // preferred to its base. Negative counts are raised to 0 because the cast to size_t would
        // turn them into huge ones. Notdef ranges are not searched, as many codes share their CID.
        if (int const n = CodeOfCID(r.m_pRanges1, static_cast<std::size_t>(std::max(r.m_nRanges1, 0)), nCID); n >= 0)
            return WriteCode(n, 1, pCode);
        if (int const n = CodeOfCID(r.m_pRanges2, static_cast<std::size_t>(std::max(r.m_nRanges2, 0)), nCID); n >= 0)
            return WriteCode(n, 2, pCode);
    }
    return 0;
}

int CStandardCMapEncoding::GetCodeLength() const
{
    // The answer is 0 when there is no single length: a record has both kinds of ranges, or two
    // records of the chain disagree. A record without CID ranges has no say, so a two-byte CMap
    // over an empty base still gives 2.
    int nLength = 0;
    for (int i = 0; i < m_nChain; ++i) {
        bool const b1 = m_chain[i]->m_nRanges1 > 0;
        bool const b2 = m_chain[i]->m_nRanges2 > 0;
        if (b1 && b2)
            return 0;
        if (b1) {
            if (nLength == 2)
                return 0;
            nLength = 1;
        } else if (b2) {
            if (nLength == 1)
                return 0;
            nLength = 2;
        }
    }
    return nLength;
}

int CStandardCMapEncoding::GetCIDCount() const
{
    if (m_nChain == 0)
        return CCMapEncoding::GetCIDCount();
    CStandardCMap const& r = *m_chain[m_nChain - 1];
    int nLast = -1;
    if (r.m_nRanges1 > 0)
        nLast = std::max<int>(nLast, r.m_pRanges1[r.m_nRanges1 - 1].m_nLast);
    if (r.m_nRanges2 > 0)
        nLast = std::max<int>(nLast, r.m_pRanges2[r.m_nRanges2 - 1].m_nLast);
    return nLast + 1;
}

// ---------------------------------------------------------------------------------------
// CEmbeddedCMapEncoding

// The UseCMap streams on the way in: what identifies each, and how deep it lies.
struct CEmbeddedCMapEncoding::CChain {
    // Both the entry and the object it resolves to are kept, so a stream is recognised whichever
    // of the two it is reached by. The links live on the stack of the nested Build calls and must
    // not be stored beyond them.
    RUV::IObject const* m_pEntry;
    RUV::IObject const* m_pValue;
    CChain const* m_pOuter;
    int m_nDepth;
};

namespace {

RUV::IObject const* Identity(CObjectPtr const& p) noexcept
{
    // The pointers are used for comparison alone. Anything that is not a valid object address
    // becomes null, which the cycle check ignores.
    return RUV::IsObjectAddress(p.get()) ? static_cast<RUV::IObject const*>(p.get()) : nullptr;
}

// The code of a string token: one byte, or two bytes high first; -1 for other lengths.
int CodeOf(unsigned char const* p, int nLength) noexcept
{
    // The bytes are read just for lengths 1 and 2, so an empty string token is never dereferenced.
    // The bytes 81 40 give 0x8140.
    if (nLength == 1)
        return p[0];
    if (nLength == 2)
        return (p[0] << 8) | p[1];
    return -1;
}

void Report(RUV::IErrorContext* pContext, RUV::CContextError* pError)
{
    // Callers allocate the error and give it up here: without a context to take it, it is deleted
    // at once. They must not use the pointer afterwards.
    if (pContext)
        RUV::IErrorContext::ReportError(pContext, pError);
    else
        delete pError;
}

} // namespace

CEmbeddedCMapEncoding::CEmbeddedCMapEncoding(CObjectPtr const& pStream)
{
    Build(pStream, nullptr);
}

CEmbeddedCMapEncoding::CEmbeddedCMapEncoding(CObjectPtr const& pStream, CChain const* pChain)
{
    Build(pStream, pChain);
}

CEmbeddedCMapEncoding::CEmbeddedCMapEncoding(CCodeRange const* pRanges1, int nRanges1, CCodeRange const* pRanges2,
                                             int nRanges2, CCodeRange const* pNotdef1, int nNotdef1,
                                             CCodeRange const* pNotdef2, int nNotdef2, char const* szName,
                                             bool bVertical, char const* szOrdering)
    : m_bVertical(bVertical), m_name(szName ? szName : "Unknown"), m_registry("Adobe"),
      m_ordering(szOrdering ? szOrdering : "")
{
    // The entries are copied, so the caller's arrays need not outlive the call. They may come
    // unsorted, since Finish sorts them below; a null array or a count of 0 adds nothing.
    auto take = [](CCodeRanges& list, CCodeRange const* p, int n) {
        for (int i = 0; p && i < n; ++i)
            list.Entries().push_back(p[i]);
        list.Touch();
    };
    take(m_cid1, pRanges1, nRanges1);
    take(m_cid2, pRanges2, nRanges2);
    take(m_notdef1, pNotdef1, nNotdef1);
    take(m_notdef2, pNotdef2, nNotdef2);
    if (szOrdering)
        m_pOrdering = PDF::GetOrdering(szOrdering);
    Finish();
}

CEmbeddedCMapEncoding::~CEmbeddedCMapEncoding()
{
    // The base is owned, and an embedded base deletes its own base in turn, so the whole chain
    // goes with the outermost encoding.
    delete m_pBase;
}

void CEmbeddedCMapEncoding::Build(CObjectPtr const& pStream, CChain const* pChain)
{
    if (!RUV::IsObjectAddress(pStream.get()) || pStream->GetType() == CObject::eNull)
        return;
    // The stream's text is parsed before the dictionary is asked for UseCMap, because a usecmap
    // operator in the text may already set m_pBase. That base then takes precedence over the
    // dictionary entry.
    if (pStream->IsStream()) {
        CByteStreamPtr pData = pStream->GetDecodedStream();
        if (!RUV::IsObjectAddress(pData.get()) || !pData->IsValid())
            pData = CByteStreamPtr(pStream->GetStream()); // a bare stream made in memory
        CMap(pData.get(), pStream->GetFile());
    }
    CObjectPtr const pUse = pStream->GetEntry("UseCMap");
    if (m_pBase || !RUV::IsObjectAddress(pUse.get()) || pUse->GetType() == CObject::eNull)
        return;
    if (char const* szName = pUse->GetName()) {
        m_pBase = CEncoding::Create(szName, true);
        return;
    }
    if (!pUse->IsStream())
        return;
    // A stream met again on the way in is a cycle; a chain too deep is cut as well.
    CChain const self{Identity(pStream), Identity(pStream->GetValueObject()), pChain, pChain ? pChain->m_nDepth + 1 : 0};
    RUV::IObject const* pEntryId = Identity(pUse);
    RUV::IObject const* pValueId = Identity(pUse->GetValueObject());
    bool bCycle = false;
    // The walk starts with this stream itself, so a CMap that names itself as base is caught at
    // the first step, and then covers the streams that led here. Without it, two streams naming
    // each other would recurse without end.
    for (CChain const* p = &self; p && !bCycle; p = p->m_pOuter) {
        for (RUV::IObject const* pId : {p->m_pEntry, p->m_pValue})
            bCycle = bCycle || (pId && (pId == pEntryId || pId == pValueId));
    }
    // The outermost stream has depth 0 and the base would lie one deeper, so at most kMaxBaseDepth
    // streams are nested. The encoding stays usable with its own ranges; it just gets no base.
    if (bCycle || self.m_nDepth + 1 >= kMaxBaseDepth) {
        RUV_LOG_ERROR("{} UseCMap streams: the CMap {} gets no base.", bCycle ? "Cyclic" : "Too deeply nested",
                      m_name);
        return;
    }
    // The constructor of the base runs Build again and returns before self goes out of scope, so
    // passing its address is valid. The cached count is dropped afterwards because the base can
    // raise it.
    m_pBase = new CEmbeddedCMapEncoding(pUse, &self);
    m_bCIDCountKnown = false;
}

bool CEmbeddedCMapEncoding::CMap(RUV::IBasicStream<unsigned char>* pStream, RUV::IErrorContext* pErrorContext)
{
    if (!RUV::IsObjectAddress(pStream) || !pStream->IsValid())
        return false;
    // The four lists start empty, while name, ordering, version and base keep their values until
    // the text sets them. A failing Reset therefore returns false with the lists already cleared.
    m_cid1.Clear();
    m_cid2.Clear();
    m_notdef1.Clear();
    m_notdef2.Clear();
    m_bCIDCountKnown = false;
    if (!pStream->Reset())
        return false;

    auto pScanner = std::make_unique<PS::CScanner>(pStream);
    PS::CScanner& s = *pScanner;
    using T = PS::CScanner;
    // The scanner may classify a word as a name, an operator or a keyword; all three kinds go on
    // to the comparison by text below.
    auto isName = [&s] {
        T::TToken const k = s.GetTokenKind();
        return k == T::eName || k == T::eOperator || (k >= T::eFirstKeyword && k <= T::eLastKeyword);
    };
    T::TToken previous = T::eSpace;
    std::string lastLiteral;
    // Makes the current token the previous one.
    auto settle = [&] {
        // An operand precedes its operator in PostScript, so usecmap needs the name that came
        // before it. For "/Name usecmap" the name token is stored here, and the operator then
        // finds previous == eName and the name in lastLiteral. Each branch must settle once it is
        // done, or usecmap would judge by an outdated token.
        previous = s.GetTokenKind();
        if (previous == T::eName)
            lastLiteral = s.GetText();
    };
    auto cidTooLarge = [&] { Report(pErrorContext, new RUV::CError(kErrCIDTooLarge)); };
    auto list = [this](bool bNotdef, int nLength) -> CCodeRanges& {
        if (bNotdef)
            return nLength == 1 ? m_notdef1 : m_notdef2;
        return nLength == 1 ? m_cid1 : m_cid2;
    };
    // Notdef lists keep every entry as written: their value is one CID for the whole
    // range, so two adjacent entries must never be joined as consecutive CIDs.
    auto addNotdef = [&](int nLength, int nLow, int nHigh, unsigned nCID) {
        list(true, nLength).Entries().push_back(
            CCodeRange{static_cast<uint16_t>(nLow), static_cast<uint16_t>(nHigh), static_cast<uint16_t>(nCID)});
    };

    while (s.GetToken()) {
        if (!isName()) {
            settle();
            continue;
        }
        std::string const word = s.GetText();
        auto valueOf = [&](T::TToken kind) {
            // The next token is consumed whether it fits or not, and a misfit leaves the member
            // unchanged. It is not looked at again as a word of its own.
            bool const bRead = s.GetToken();
            bool const bFits = bRead && s.GetTokenKind() == kind;
            return bFits;
        };
        if (word == "CMapName") {
            if (valueOf(T::eName))
                m_name = s.GetText();
            settle();
        } else if (word == "WMode") {
            if (valueOf(T::eInteger))
                m_bVertical = s.GetIntegerValue() != 0;
            settle();
        } else if (word == "CMapVersion") {
            if (s.GetToken() && (s.GetTokenKind() == T::eInteger || s.GetTokenKind() == T::eReal))
                m_dVersion = s.GetTokenKind() == T::eInteger ? s.GetIntegerValue() : s.GetRealValue();
            settle();
        } else if (word == "Registry") {
            if (valueOf(T::eString))
                m_registry.assign(reinterpret_cast<char const*>(s.GetString()), static_cast<size_t>(s.GetStringLength()));
            settle();
        } else if (word == "Ordering") {
            if (valueOf(T::eString))
                m_ordering.assign(reinterpret_cast<char const*>(s.GetString()), static_cast<size_t>(s.GetStringLength()));
            settle();
        } else if (word == "Supplement") {
            if (valueOf(T::eInteger))
                m_nSupplement = s.GetIntegerValue();
            settle();
        } else if (word == "usecmap") {
            // A usecmap that does not directly follow a name is ignored. A later one replaces the
            // base of an earlier one, hence the delete.
            if (previous == T::eName) {
                m_baseName = lastLiteral;
                delete m_pBase;
                m_pBase = nullptr;
                // The name is checked first because the constructor would silently replace an
                // unknown one by Identity-H. When it is unknown, m_pBase stays null, and Build can
                // still take the base from the dictionary.
                if (GetCMap(lastLiteral.c_str())) {
                    m_pBase = new CStandardCMapEncoding(lastLiteral.c_str());
                } else {
                    Report(pErrorContext, new RUV::CError(kErrValueNotAllowed, "key", "usecmap", "v1",
                                                          lastLiteral.c_str(), "v2", "a predefined CMap"));
                }
            }
            settle();
        } else if (word == "begincidrange" || word == "beginnotdefrange") {
            bool const bNotdef = word == "beginnotdefrange";
            // The loop ends at the first token that does not fit the pattern low, high, CID,
            // normally the closing operator; the count written before the operator is not relied
            // on. The length of the low code selects the one-byte or two-byte list.
            for (;;) {
                if (!s.GetToken() || s.GetTokenKind() != T::eString)
                    break;
                int const nLowLength = s.GetStringLength();
                int const nLow = CodeOf(s.GetString(), nLowLength);
                if (!s.GetToken() || s.GetTokenKind() != T::eString)
                    break;
                int nHigh = CodeOf(s.GetString(), s.GetStringLength());
                if (!s.GetToken() || s.GetTokenKind() != T::eInteger)
                    break;
                int64_t const nCID = s.GetIntegerValue();
                if (nHigh < 0)
                    nHigh = 0;
                // Codes of other lengths, and ranges that run backwards, map nothing.
                if (nLow < 0 || nHigh < nLow)
                    continue;
                if (bNotdef) {
                    unsigned nValue = static_cast<unsigned>(nCID);
                    // The error is reported but the range is kept with CID 0, so one bad value
                    // does not stop the parse.
                    if (nCID < 0 || nCID > 0xFFFF) {
                        cidTooLarge();
                        nValue = 0;
                    }
                    addNotdef(nLowLength, nLow, nHigh, nValue);
                    continue;
                }
                if (nCID < 0 || nCID > 0xFFFF) {
                    cidTooLarge();
                    addNotdef(nLowLength, nLow, nHigh, 0);
                    continue;
                }
                // The part that still fits is kept and the rest becomes notdef. For codes 0x10 to
                // 0x1F from CID 0xFFF8, n is 7: codes 0x10 to 0x17 map to 0xFFF8 to 0xFFFF, and
                // codes 0x18 to 0x1F go to CID 0.
                int nEnd = nHigh;
                if (nCID + (nHigh - nLow) > 0xFFFF) {
                    cidTooLarge();
                    int const n = static_cast<int>(0xFFFF - nCID);
                    addNotdef(nLowLength, nLow + n + 1, nHigh, 0);
                    nEnd = nLow + n;
                }
                list(false, nLowLength)
                    .Add(static_cast<uint16_t>(nLow), static_cast<uint16_t>(nEnd), static_cast<uint16_t>(nCID), true);
            }
            settle();
        } else if (word == "begincidchar") {
            for (;;) {
                if (!s.GetToken() || s.GetTokenKind() != T::eString)
                    break;
                int const nLength = s.GetStringLength();
                int const nCode = CodeOf(s.GetString(), nLength);
                if (!s.GetToken() || s.GetTokenKind() != T::eInteger)
                    break;
                int64_t const nCID = s.GetIntegerValue();
                // The continue comes after both tokens are read, so a code of unsupported length
                // skips its whole pair and the loop stays in step with the next one.
                if (nCode < 0)
                    continue;
                if (nCID < 0 || nCID > 0xFFFF) {
                    cidTooLarge();
                    addNotdef(nLength, nCode, nCode, 0);
                    continue;
                }
                list(false, nLength)
                    .Add(static_cast<uint16_t>(nCode), static_cast<uint16_t>(nCode), static_cast<uint16_t>(nCID), true);
            }
            settle();
        } else {
            settle();
        }
    }
    // Sorting waits until the whole text is read, since the sections may list codes in any order.
    // This also runs when a section broke off early, so the ranges read up to then can be
    // searched.
    Finish();
    return true;
}

// Must run after each change to the lists, before any lookup: it restores the order that the
// searches rely on, rebuilds the reach arrays and drops the cached count.
void CEmbeddedCMapEncoding::Finish()
{
    m_cid1.Sort();
    m_cid2.Sort();
    m_notdef1.Sort();
    m_notdef2.Sort();
    m_cid1.Touch();
    m_cid2.Touch();
    m_notdef1.Touch();
    m_notdef2.Touch();
    // Element i becomes the highest last code among entries 0 to i. For the ranges 0-100 and 10-20
    // the result is 100, 100, which tells FindNotdef that an earlier entry still reaches past 20.
    // It must follow the sort, as it depends on the order.
    auto reach = [](CCodeRanges const& list, std::vector<uint16_t>& out) {
        out.resize(list.GetCount());
        uint16_t nMax = 0;
        for (std::size_t i = 0; i < list.GetCount(); ++i) {
            nMax = std::max(nMax, list[i].m_nLast);
            out[i] = nMax;
        }
    };
    reach(m_notdef1, m_reach1);
    reach(m_notdef2, m_reach2);
    m_bCIDCountKnown = false;
}

int CEmbeddedCMapEncoding::FindNotdef(CCodeRanges const& list, std::vector<uint16_t> const& reach, unsigned short nCode)
{
    // Sorted by first code: start at the last entry beginning at or before the code and
    // walk back while an earlier entry may still reach it.
    CCodeRange const* p = list.GetData();
    // The smaller size guards against a reach array left from an earlier state, as when CMap
    // clears the lists and then returns before Finish.
    std::size_t const n = std::min(list.GetCount(), reach.size());
    std::size_t i = static_cast<std::size_t>(
        std::upper_bound(p, p + n, nCode, [](unsigned short c, CCodeRange const& r) { return c < r.m_nFirst; }) - p);
    // With the ranges 0-100 and 10-20 and code 50, the walk starts at 10-20, whose end is too low,
    // but reach 100 lets it go on to 0-100, which matches. Once reach falls below the code, no
    // earlier entry can hold it. Of nested ranges, the one starting last wins.
    while (i-- > 0) {
        if (reach[i] < nCode)
            break;
        if (p[i].m_nLast >= nCode)
            return p[i].m_nValue;
    }
    return -1;
}

void CEmbeddedCMapEncoding::AddRange(bool bNotdef, char const* szLow, char const* szHigh, unsigned short nCID)
{
    // One unit is enough because ConvertCode takes its capacity in bytes, and two bytes make one
    // unit. "<20>" to "<7e>" gives length 1 and the range 0x20 to 0x7E; a null szHigh makes a
    // range of a single code.
    unsigned short low[1] = {0};
    unsigned short high[1] = {0};
    int const nLength = ConvertCode(szLow, low, 2);
    if (szHigh)
        ConvertCode(szHigh, high, 2);
    else
        high[0] = low[0];
    CCodeRanges& list = bNotdef ? (nLength == 1 ? m_notdef1 : m_notdef2) : (nLength == 1 ? m_cid1 : m_cid2);
    // A range that runs backwards is dropped without an error.
    if (high[0] >= low[0])
        list.Entries().push_back(CCodeRange{low[0], high[0], nCID});
    // Lookups search sorted lists; sorting a list that is nearly sorted costs little.
    Finish();
}

void CEmbeddedCMapEncoding::AddCIDRange(char const* szLow, char const* szHigh, unsigned short nCID)
{
    AddRange(false, szLow, szHigh, nCID);
}

void CEmbeddedCMapEncoding::AddNotdefRange(char const* szLow, char const* szHigh, unsigned short nCID)
{
    AddRange(true, szLow, szHigh, nCID);
}

void CEmbeddedCMapEncoding::SetOrdering(char const* szOrdering)
{
    CCMapEncoding::SetOrdering(szOrdering);
    // The count may come from the collection.
    m_bCIDCountKnown = false;
}

bool CEmbeddedCMapEncoding::IsIdentity() const
{
    if (m_cid1.GetCount() == 1 && m_cid2.IsEmpty())
        return m_cid1[0].m_nFirst == 0 && m_cid1[0].m_nLast == 0xFF && m_cid1[0].m_nValue == 0;
    if (m_cid2.GetCount() == 1 && m_cid1.IsEmpty())
        return m_cid2[0].m_nFirst == 0 && m_cid2[0].m_nLast == 0xFFFF && m_cid2[0].m_nValue == 0;
    // A CMap without CID ranges of its own maps just as its base does, so the base decides.
    if (m_cid1.IsEmpty() && m_cid2.IsEmpty() && m_pBase)
        return m_pBase->IsIdentity();
    return false;
}

int CEmbeddedCMapEncoding::GetCID1(unsigned short nCode) const
{
    // Own CID ranges come before the base, so an embedded CMap can redefine single codes of the
    // CMap it builds on. The cast keeps the result within 16 bits when a range added by
    // AddCIDRange runs past 0xFFFF.
    if (CCodeRange const* p = m_cid1.Find(nCode))
        return static_cast<uint16_t>(p->m_nValue + (nCode - p->m_nFirst));
    if (m_pBase)
        return m_pBase->GetCID1(nCode);
    return FindNotdef(m_notdef1, m_reach1, nCode);
}

int CEmbeddedCMapEncoding::GetCID2(unsigned short nCode) const
{
    if (CCodeRange const* p = m_cid2.Find(nCode))
        return static_cast<uint16_t>(p->m_nValue + (nCode - p->m_nFirst));
    if (m_pBase)
        return m_pBase->GetCID2(nCode);
    return FindNotdef(m_notdef2, m_reach2, nCode);
}

int CEmbeddedCMapEncoding::GetCharCode(unsigned short nCID, unsigned char* pCode) const
{
    // Own mappings are searched before the base, one-byte codes before two-byte ones. A result of
    // 0 means that no code was found, and pCode is then left untouched by this method.
    if (int const n = CodeOfCID(m_cid1.GetData(), m_cid1.GetCount(), nCID); n >= 0)
        return WriteCode(n, 1, pCode);
    if (int const n = CodeOfCID(m_cid2.GetData(), m_cid2.GetCount(), nCID); n >= 0)
        return WriteCode(n, 2, pCode);
    if (m_pBase)
        return m_pBase->GetCharCode(nCID, pCode);
    return 0;
}

int CEmbeddedCMapEncoding::GetCodeLength() const
{
    int nOwn = 0;
    if (!m_cid1.IsEmpty() && m_cid2.IsEmpty())
        nOwn = 1;
    else if (m_cid1.IsEmpty() && !m_cid2.IsEmpty())
        nOwn = 2;
    // A base with another length, or with mixed lengths, makes the length of a code undecidable in
    // advance, which is reported as 0.
    if (m_pBase && nOwn != 0 && m_pBase->GetCodeLength() != nOwn)
        return 0;
    return nOwn;
}

int CEmbeddedCMapEncoding::GetCIDCount() const
{
    // The count is cached even though the method is const. Whatever changes the lists, the base or
    // the collection must reset m_bCIDCountKnown, or an outdated count is returned.
    if (m_bCIDCountKnown)
        return m_nCIDCount;
    int nCount = 0;
    for (CCodeRanges const* pList : {&m_cid1, &m_cid2}) {
        for (std::size_t i = 0; i < pList->GetCount(); ++i) {
            CCodeRange const& r = (*pList)[i];
            // Counted by CID, not by code: codes 0x20 to 0x7E from CID 1 end at CID 95 and give
            // 96. The maximum over all entries is needed because the lists are sorted by code, so
            // the last entry need not hold the highest CID.
            nCount = std::max(nCount, r.m_nValue + (r.m_nLast - r.m_nFirst) + 1);
        }
    }
    if (m_pBase)
        nCount = std::max(nCount, m_pBase->GetCIDCount());
    // Neither own ranges nor the base gave a CID, so the size of the character collection serves
    // instead.
    if (nCount == 0)
        nCount = CCMapEncoding::GetCIDCount();
    // A range written past CID 0xFFFF by a converter still counts no CID beyond it.
    nCount = std::min(nCount, 65536);
    m_nCIDCount = nCount;
    m_bCIDCountKnown = true;
    return nCount;
}

// ---------------------------------------------------------------------------------------

int ConvertCode(char const* szText, unsigned short* pUnits, int nCapacity)
{
    if (!pUnits || nCapacity <= 0)
        return 0;
    // The capacity counts bytes while the buffer holds 16-bit units, so an odd capacity is rounded
    // up. The units are cleared before the text is checked, which leaves zeros for null or empty
    // text.
    int const nUnits = (nCapacity + 1) / 2;
    std::fill(pUnits, pUnits + nUnits, static_cast<unsigned short>(0));
    if (!szText)
        return 0;
    char const* p = szText;
    if (*p == '<')
        ++p;
    while (*p && static_cast<unsigned char>(*p) < '!')
        ++p;
    if (*p == '>')
        return 0;
    int nDigits = 0;
    for (; *p && *p != '>'; ++p) {
        char const c = *p;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            continue;
        // Tested before the digit is stored, so pUnits is never written past its end: with a
        // capacity of 2 the fifth digit stops here. The digits before it stay in the buffer, and
        // the full capacity is returned.
        if (nDigits / 2 >= nCapacity) {
            RUV_LOG_ERROR("Unicode too long.");
            return nCapacity;
        }
        // Four digits fill one unit, high digit first, and characters that are no hex digits were
        // skipped above. "<81 40>" gives the unit 0x8140 and length 2, while "<20>" gives 0x0020
        // and length 1.
        unsigned short& u = pUnits[nDigits / 4];
        u = static_cast<unsigned short>((u << 4) | d);
        ++nDigits;
    }
    // An odd number of digits is rounded up to a whole byte: "<123>" gives the unit 0x0123 and
    // length 2.
    return (nDigits + 1) / 2;
}

} // namespace PDF
