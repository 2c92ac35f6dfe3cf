// CRLs: the reader of one CertificateList (header, signature, applicability, freshness and
// the status of a certificate) and the "CRLs" cache that spares a download per day.
#include <libsig/revoke/sigcrl.h>

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/net/ruvhttpconnection.h>
#include <duzuru/system/ruvlibrary.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace SIG {

namespace {

constexpr TPDFErrorCode kErrArgument = 0x80300103u;
constexpr TPDFErrorCode kErrCorrupt = 0x80300110u;
constexpr TPDFErrorCode kErrUnsupported = 0x80300113u;
constexpr TPDFErrorCode kErrServer = 0x80301018u;
constexpr int kDownloadTimeout = 300;
// The entry name with ".der" and the terminating zero; longer URLs bypass the cache, as a
// shortened name could stand for two distribution points.
constexpr unsigned long kEntryNameSize = 1024;
// A distribution point that sends more than this is not serving a CRL.
constexpr uint64_t kMaxDownload = uint64_t(512) << 20;
constexpr int kOidUnits = 128;

unsigned short const* U(char16_t const* sz) { return reinterpret_cast<unsigned short const*>(sz); }

// A null node or an index outside the children gives null, so calls can be nested and a Find
// result of -1 can be passed straight in: a missing field at any depth comes out as null at the
// end.
CDataValue* Child(CDataValue const* pNode, int nIndex)
{
    if (!RUV::IsObjectAddress(pNode) || nIndex < 0 || nIndex >= pNode->GetCount())
        return nullptr;
    CDataValue* p = pNode->GetAt(nIndex);
    return RUV::IsObjectAddress(p) ? p : nullptr;
}

// The new error object is handed over to the setter; nothing here deletes it.
void Fail(RUV::CLastErrorSetter& setter, TPDFErrorCode code, char const* szText)
{
    setter.Set(new RUV::CError(code, "error", {szText}));
}

// tbsCertList and v, 1 when it starts with the version INTEGER.
CDataValue* GetTbs(CDataValue const* pCRL, int& v)
{
    // The version is optional, so every later position in tbsCertList is counted from v: signature
    // algorithm at v, issuer at v + 1, thisUpdate at v + 2. A null CRL gives a null result and v =
    // 0.
    CDataValue* pTbs = Child(pCRL, 0);
    CDataValue* pFirst = Child(pTbs, 0);
    v = pFirst && pFirst->GetTag() == eTagInteger ? 1 : 0;
    return pTbs;
}

// Two empty values are equal whatever their pointers are; a null pointer with a size above zero
// equals nothing.
bool SameOctets(unsigned char const* pA, uint64_t nA, unsigned char const* pB, uint64_t nB)
{
    return nA == nB && (nA == 0 || (pA && pB && std::memcmp(pA, pB, nA) == 0));
}

// The DER encodings of two values are equal; false when either does not encode.
bool SameEncoding(CDataValue* pA, CDataValue* pB)
{
    // Comparing encodings is stricter than comparing text: the same name stored once as
    // PrintableString and once as UTF8String has different tags and does not match.
    CMessage a, b;
    if (!pA || !pB || !a.Encode(pA) || !b.Encode(pB))
        return false;
    return SameOctets(a.GetData(), a.GetSize(), b.GetData(), b.GetSize());
}

RUV::CTime TimeOrNow(RUV::CTime const* pTime) { return pTime ? *pTime : RUV::CTime::Now(); }

// Gives an empty string for null and for text that does not convert, so callers test for empty
// only.
std::string ToText(unsigned short const* szText)
{
    if (!szText)
        return {};
    // The first call, without a buffer, only measures; the second one converts into the string of
    // that size.
    std::string text(ruv_w2a(nullptr, 0, szText), '\0');
    if (text.empty() || !ruv_w2a(text.data(), text.size(), szText))
        return {};
    // Cuts the text at its first zero, so that a terminator counted in the measured size does not
    // stay in the string and spoil comparisons.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The revokedCertificates of a CRL read from its DER octets: the octets stay as they came
// and an index sorted by serial number answers lookups, so that a list of hundreds of
// thousands of entries neither becomes a node per value nor is searched entry by entry.
// Entries are decoded into nodes only when asked for; the encoder copies the octets.
class CRevokedList : public CDataValue {
public:
    // Eight octets per entry: a list of 200,000 entries costs 1.6 MB beside its octets.
    struct TEntry {
        uint32_t nOffset;      // of the entry's TLV
        // For an entry starting 30 20 02 01 05, two header octets of the SEQUENCE and two of the
        // INTEGER come before the serial, so the delta is 4 and the size 1. Create refuses entries
        // whose values do not fit 16 bits.
        uint16_t nSerialDelta; // from the entry's TLV to the serial's content octets
        uint16_t nSerialSize;
    };

    // The holder keeps the octets alive; pList, nSize: the list's TLV inside them.
    CRevokedList(RUV::CObjectPtr<RUV::CObject> const& pHolder, unsigned char const* pList, uint64_t nSize,
                 std::vector<TEntry>&& entries)
        : CDataValue(eTagSequence), m_pHolder(pHolder), m_pList(pList), m_nSize(nSize), m_entries(std::move(entries)),
          m_order(m_entries.size())
    {
        // The entries themselves stay in stored order, because EntryEnd and the indices given out
        // depend on it; only this permutation is sorted.
        for (size_t i = 0; i < m_order.size(); ++i)
            m_order[i] = static_cast<uint32_t>(i);
        // Equal serials keep their stored order, so the first one found is the first stored.
        std::sort(m_order.begin(), m_order.end(), [this](uint32_t a, uint32_t b) {
            TEntry const& e = m_entries[b];
            int const n = Compare(m_entries[a], m_pList + e.nOffset + e.nSerialDelta, e.nSerialSize);
            return n < 0 || (n == 0 && a < b);
        });
    }

    // The index in stored order of the first entry with the serial's content octets, -1.
    int Find(unsigned char const* pSerial, uint64_t nSize) const
    {
        // The searched value lives in the captured pSerial and nSize; the 0u is a placeholder that
        // the comparison ignores. The order used here must be the one the constructor sorted by,
        // which is why both go through Compare.
        auto const it = std::lower_bound(m_order.begin(), m_order.end(), 0u, [&](uint32_t a, uint32_t) {
            return Compare(m_entries[a], pSerial, nSize) < 0;
        });
        // lower_bound gives the first entry not below the serial, which may be a larger one or the
        // end, so equality still has to be tested.
        if (it == m_order.end() || Compare(m_entries[*it], pSerial, nSize) != 0)
            return -1;
        return static_cast<int>(*it);
    }

    // Parses a definite-length SEQUENCE OF SEQUENCE { INTEGER, ... }; null when the
    // octets are not of that shape (the caller decodes them the usual way then).
    static RUV::CObjectPtr<CRevokedList> Create(RUV::CObjectPtr<RUV::CObject> const& pHolder,
                                                unsigned char const* pList, uint64_t nSize)
    {
        // Offsets are kept in 32 bits and the scanner takes an unsigned long, so a larger list
        // cannot be indexed.
        if (nSize > UINT32_MAX)
            return {};
        CScanner scanner;
        if (!scanner.Scan(pList, static_cast<unsigned long>(nSize)) || scanner.m_nClass != eClassUniversal ||
            !scanner.m_nConstructed || scanner.m_nTag != eTagSequence || scanner.m_nLength < 0)
            return {};
        unsigned char const* p = scanner.m_pContent;
        unsigned char const* const pEnd = p + scanner.m_nLength;
        // The SEQUENCE must fill the given octets exactly: EntryEnd takes m_nSize as the end of
        // the last entry.
        if (pEnd != pList + nSize)
            return {};
        std::vector<TEntry> entries;
        // A first pass over the entry headers sizes the vector in one allocation. The count is
        // only a hint, since it stops at the first malformed element; the loop below does the real
        // checks.
        entries.reserve(CountElements(p, pEnd));
        while (p < pEnd) {
            // The length is compared with what is left of the list, so an entry cannot reach past
            // the end and p lands exactly on pEnd after the last one.
            if (!scanner.Scan(p, static_cast<unsigned long>(pEnd - p)) || scanner.m_nClass != eClassUniversal ||
                !scanner.m_nConstructed || scanner.m_nTag != eTagSequence || scanner.m_nLength < 0 ||
                scanner.m_nLength > pEnd - scanner.m_pContent)
                return {};
            // Both pointers are saved before the scanner is used again for the serial, which
            // overwrites the entry's content pointer and length.
            unsigned char const* const pEntryEnd = scanner.m_pContent + scanner.m_nLength;
            unsigned char const* const pEntry = p;
            // Only the serial number is checked here. The rest of the entry is left unread until
            // GetRevocationDate or OnGetAt needs it.
            if (!scanner.Scan(scanner.m_pContent, static_cast<unsigned long>(pEntryEnd - scanner.m_pContent)) ||
                scanner.m_nClass != eClassUniversal || scanner.m_nConstructed || scanner.m_nTag != eTagInteger ||
                scanner.m_nLength < 0 || scanner.m_nLength > pEntryEnd - scanner.m_pContent ||
                scanner.m_nLength > UINT16_MAX || scanner.m_pContent - pEntry > UINT16_MAX)
                return {};
            entries.push_back({static_cast<uint32_t>(pEntry - pList), static_cast<uint16_t>(scanner.m_pContent - pEntry),
                               static_cast<uint16_t>(scanner.m_nLength)});
            // Each entry starts where the one before it ended, without gaps; EntryEnd relies on
            // this to do without a stored length.
            p = pEntryEnd;
        }
        // Find, GetCount and GetAt use int for indices, with -1 for not found.
        if (entries.size() > INT32_MAX)
            return {};
        return new CRevokedList(pHolder, pList, nSize, std::move(entries));
    }

    // The revocationDate of the entry at the index in stored order, read from its octets
    // without keeping a node.
    bool GetRevocationDate(int nIndex, RUV::CDate& date) const
    {
        if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_entries.size())
            return false;
        TEntry const& e = m_entries[static_cast<size_t>(nIndex)];
        // The date follows the serial directly, so its start is computed from the index and no
        // node is needed for the entry.
        unsigned char const* const pEnd = EntryEnd(static_cast<size_t>(nIndex));
        unsigned char const* const pDate = m_pList + e.nOffset + e.nSerialDelta + e.nSerialSize;
        // An entry that holds nothing but a serial number has no date to read.
        if (pDate >= pEnd)
            return false;
        RUV::CLastErrorSetter quiet;
        // The octets handed over start at the date and run to the end of the entry, so entry
        // extensions may follow the date in them.
        CMessage message(pDate, static_cast<unsigned long>(pEnd - pDate));
        RUV::CObjectPtr<CDataValue> const pValue = message.Decode();
        return pValue && pValue->GetDate(date);
    }

protected:
    // The signature check encodes tbsCertList again. Passing the list on as received puts the very
    // octets the issuer signed into that encoding, and no entry has to be decoded for it.
    bool OnVisit(CDataValueVisitor* pVisitor) override
    {
        return pVisitor && pVisitor->OnEncodedValue(m_pList, static_cast<unsigned long>(m_nSize));
    }
    int OnGetCount() const override { return static_cast<int>(m_entries.size()); }
    // Create accepts nothing but SEQUENCE entries, so the first match is entry 0 or there is none.
    int OnFind(int nTag) const override { return nTag == eTagSequence && !m_entries.empty() ? 0 : -1; }
    CDataValue* OnGetAt(int nIndex) const override
    {
        if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_entries.size())
            return nullptr;
        // Nodes handed out live as long as the list: only entries asked for are kept.
        RUV::CObjectPtr<CDataValue>& pEntry = m_decoded[nIndex];
        if (!pEntry) {
            size_t const i = static_cast<size_t>(nIndex);
            unsigned char const* const pStart = m_pList + m_entries[i].nOffset;
            RUV::CLastErrorSetter quiet;
            CMessage message(pStart, static_cast<unsigned long>(EntryEnd(i) - pStart));
            pEntry = message.Decode();
        }
        return pEntry.get();
    }

private:
    // The end of entry i is the start of entry i + 1, or the end of the list for the last one.
    unsigned char const* EntryEnd(size_t i) const
    {
        return m_pList + (i + 1 < m_entries.size() ? m_entries[i + 1].nOffset : m_nSize);
    }
    static size_t CountElements(unsigned char const* p, unsigned char const* pEnd)
    {
        CScanner scanner;
        size_t n = 0;
        while (p < pEnd && scanner.Scan(p, static_cast<unsigned long>(pEnd - p)) && scanner.m_nLength >= 0 &&
               scanner.m_nLength <= pEnd - scanner.m_pContent) {
            p = scanner.m_pContent + scanner.m_nLength;
            ++n;
        }
        return n;
    }

    // Orders by length first and by octets second: 05 comes before 01 00 because it is shorter.
    // This order serves the lookup only and is not meant as a numeric one. Serials of different
    // length are told apart without touching the octets.
    int Compare(TEntry const& a, unsigned char const* pSerial, uint64_t nSize) const
    {
        if (a.nSerialSize != nSize)
            return a.nSerialSize < nSize ? -1 : 1;
        return nSize ? std::memcmp(m_pList + a.nOffset + a.nSerialDelta, pSerial, nSize) : 0;
    }

    RUV::CObjectPtr<RUV::CObject> m_pHolder;
    // Points into the octets m_pHolder keeps, as do the offsets in m_entries, which count from
    // here.
    unsigned char const* m_pList;
    uint64_t m_nSize;
    // Must be declared before m_order, whose initializer asks for the size of this vector.
    std::vector<TEntry> m_entries;
    // Indices into m_entries sorted by serial; four more octets per entry, 0.8 MB for 200,000
    // entries.
    std::vector<uint32_t> m_order;
    mutable std::map<int, RUV::CObjectPtr<CDataValue>> m_decoded;
};

// Keeps the octets a CRevokedList points into.
class COctetHolder : public RUV::CObject {
public:
    explicit COctetHolder(RUV::CBuffer<unsigned char, false, 8ul>&& buffer) : m_buffer(std::move(buffer)) {}
    RUV::CBuffer<unsigned char, false, 8ul> m_buffer;
};

// One TLV of a definite-length structure's content: its start and end.
bool NextElement(CScanner& scanner, unsigned char const*& p, unsigned char const* pEnd, unsigned char const*& pNext)
{
    // On success the scanner still holds the element's class, tag and content, which the callers
    // read before scanning on. pNext is set only on success and never lies beyond pEnd.
    if (p >= pEnd || !scanner.Scan(p, static_cast<unsigned long>(pEnd - p)) || scanner.m_nLength < 0 ||
        scanner.m_nLength > pEnd - scanner.m_pContent)
        return false;
    pNext = scanner.m_pContent + scanner.m_nLength;
    return true;
}

RUV::CObjectPtr<CDataValue> DecodeOne(unsigned char const* p, unsigned char const* pEnd)
{
    CMessage message(p, static_cast<unsigned long>(pEnd - p));
    return message.Decode();
}

// The CertificateList with its revoked list kept compact; null when the octets do not
// have the plain definite-length shape.
RUV::CObjectPtr<CDataValue> DecodeCompact(RUV::CObjectPtr<COctetHolder> const& pHolder)
{
    unsigned char const* const pData = pHolder->m_buffer.data();
    uint64_t const nSize = pHolder->m_buffer.size();
    CScanner scanner;
    if (nSize == 0 || nSize > UINT32_MAX || !scanner.Scan(pData, static_cast<unsigned long>(nSize)) ||
        scanner.m_nClass != eClassUniversal || !scanner.m_nConstructed || scanner.m_nTag != eTagSequence ||
        scanner.m_nLength < 0 || scanner.m_nLength > pData + nSize - scanner.m_pContent)
        return {};
    unsigned char const* p = scanner.m_pContent;
    unsigned char const* const pEnd = p + scanner.m_nLength;
    unsigned char const* pNext = nullptr;
    if (!NextElement(scanner, p, pEnd, pNext) || scanner.m_nClass != eClassUniversal || !scanner.m_nConstructed ||
        scanner.m_nTag != eTagSequence)
        return {};
    // The end and the content of tbsCertList are noted now, because the loop below reuses the
    // scanner for the children.
    unsigned char const* pTbsEnd = pNext;
    unsigned char const* q = scanner.m_pContent;

    // The tree is built by hand so that one child, the revoked list, can be a CRevokedList while
    // the others are decoded as usual. Child order is kept, as readers address the fields by
    // position.
    RUV::CObjectPtr<CDataValue> const pTbs = new CSequence();
    RUV::CObjectPtr<RUV::CObject> const pKeep(pHolder.get());
    for (int i = 0; q < pTbsEnd; ++i) {
        unsigned char const* qNext = nullptr;
        if (!NextElement(scanner, q, pTbsEnd, qNext))
            return {};
        RUV::CObjectPtr<CDataValue> pChild;
        // The list comes after issuer and thisUpdate, whatever the version element says.
        if (i >= 3 && scanner.m_nClass == eClassUniversal && scanner.m_nConstructed && scanner.m_nTag == eTagSequence)
            pChild = CRevokedList::Create(pKeep, q, static_cast<uint64_t>(qNext - q)).get();
        // Taken for every other field, and also for a list that Create refused. That list then
        // becomes an ordinary sequence, which GetCertStatus searches entry by entry.
        if (!pChild)
            pChild = DecodeOne(q, qNext);
        if (!pChild)
            return {};
        pTbs->Add(pChild);
        q = qNext;
    }
    RUV::CObjectPtr<CDataValue> const pCRL = new CSequence();
    pCRL->Add(pTbs);
    // What follows tbsCertList is the signature algorithm and the signature value, later read as
    // children 1 and 2.
    for (p = pNext; p < pEnd; p = pNext) {
        if (!NextElement(scanner, p, pEnd, pNext))
            return {};
        RUV::CObjectPtr<CDataValue> const pChild = DecodeOne(p, pNext);
        if (!pChild)
            return {};
        pCRL->Add(pChild);
    }
    return pCRL;
}

} // namespace

// Tries the compact form first and falls back to decoding everything into nodes. The buffer is
// consumed, so a caller that still needs the octets has to copy them before.
RUV::CObjectPtr<CDataValue> CCRLResponse::Decode(RUV::CBuffer<unsigned char, false, 8ul>&& data)
{
    RUV::CLastErrorSetter setter;
    RUV::CObjectPtr<COctetHolder> const pHolder = new COctetHolder(std::move(data));
    {
        RUV::CLastErrorSetter quiet;
        if (RUV::CObjectPtr<CDataValue> pCRL = DecodeCompact(pHolder))
            return pCRL;
    }
    // The buffer can be taken out of the holder because DecodeCompact gave null: the nodes it had
    // built are gone, and no CRevokedList points into the octets any more.
    CMessage message(std::move(pHolder->m_buffer));
    RUV::CObjectPtr<CDataValue> pCRL = message.Decode();
    if (!pCRL) {
        // Empty or truncated input may leave no error; a null CRL always carries one.
        std::unique_ptr<RUV::IError> pError(RUV::IError::s_lastError.Take());
        if (pError && pError->GetCode() != 0)
            setter.Set(pError.release());
        else
            Fail(setter, kErrCorrupt, "The CRL cannot be read.");
    }
    return pCRL;
}

CCRLResponse::CCRLResponse(CDataValue* pCRL) : RUV::CObjectPtr<CDataValue>(pCRL) {}

CCRLResponse::~CCRLResponse() = default;

// Besides reading the header this makes sure that a signature value is present. With a version,
// issuer, thisUpdate and nextUpdate are children 2, 3 and 4; without one, 1, 2 and 3.
bool CCRLResponse::GetInfo(RUV::CObjectPtr<CDataValue>& pIssuer, RUV::CDate& thisUpdate, RUV::CDate& nextUpdate) const
{
    RUV::CLastErrorSetter setter;
    int v = 0;
    CDataValue* pTbs = GetTbs(get(), v);
    CDataValue* pName = Child(pTbs, v + 1);
    pIssuer = pName;
    if (!pName || pName->GetTag() != eTagSequence) {
        Fail(setter, kErrCorrupt, "The CRL cannot be read because the issuer field is missing.");
        return false;
    }
    CDataValue* pThis = Child(pTbs, v + 2);
    if (!pThis || !pThis->GetDate(thisUpdate)) {
        Fail(setter, kErrCorrupt, "The thisUpdate field of the CRL is invalid.");
        return false;
    }
    // nextUpdate is optional. Without it this position may hold the revoked list or the
    // extensions, so whatever does not read as a date counts as absent and is no error.
    CDataValue* pNext = Child(pTbs, v + 3);
    if (!pNext || !pNext->GetDate(nextUpdate))
        nextUpdate.SetInvalid();
    CDataValue* pSignature = Child(get(), 2);
    if (!pSignature || !pSignature->GetData() || pSignature->GetSize() == 0) {
        Fail(setter, kErrCorrupt, "The signature of the CRL is missing.");
        return false;
    }
    return true;
}

bool CCRLResponse::VerifySignature(BuiltIn::CSessionBase* pSession, RUV::CObjectPtr<CCertificate> const& pIssuer,
                                   RUV::CTime const&)
{
    int v = 0;
    CDataValue* pTbs = GetTbs(get(), v);
    CDataValue* pAlgorithm = Child(get(), 1);
    CDataValue* pSignature = Child(get(), 2);
    {
        RUV::CLastErrorSetter setter;
        // The algorithm beside the signature is not covered by it, while the copy inside
        // tbsCertList is. Requiring both to be equal keeps the outer one from being exchanged. A
        // missing algorithm fails here too.
        if (!SameEncoding(pAlgorithm, Child(pTbs, v))) {
            Fail(setter, kErrCorrupt,
                 "Invalid CRL. The algorithm used for the issuer signature does not match the algorithm specified in "
                 "the certificate list.");
            return false;
        }
        if (!RUV::IsObjectAddress(pSession) || !RUV::IsObjectAddress(pIssuer.get()) || !pSignature) {
            Fail(setter, kErrArgument, "Session, issuer certificate or signature missing.");
            return false;
        }
    }
    // The signature covers the DER encoding of tbsCertList alone, so that part is encoded by
    // itself. pTbs cannot be null here, as the comparison above would have failed.
    CMessage tbs;
    if (!tbs.Encode(pTbs))
        return false;
    return pSession->VerifySignature(pIssuer, pAlgorithm, pSignature, tbs.GetData(), tbs.GetSize());
}

// issuerName holds the encoded name, so one encoding can be tested against many CRLs.
bool CCRLResponse::Match(CMessage const& issuerName, CCertificate const* pCertificate) const
{
    RUV::CLastErrorSetter setter;
    RUV::CObjectPtr<CDataValue> pIssuer;
    RUV::CDate thisUpdate, nextUpdate;
    if (!GetInfo(pIssuer, thisUpdate, nextUpdate)) {
        setter.Propagate();
        return false;
    }
    CMessage encoded;
    if (!encoded.Encode(pIssuer) ||
        !SameOctets(encoded.GetData(), encoded.GetSize(), issuerName.GetData(), issuerName.GetSize()))
        return false;
    RUV::CDate end;
    // A CRL may leave out certificates that had expired before it was issued. One that ended a day
    // before thisUpdate therefore does not match; one that ended exactly at thisUpdate does.
    return RUV::IsObjectAddress(pCertificate) && pCertificate->GetEndDate(end) && !(thisUpdate > end);
}

// Gives 0 for a current CRL, 1 when nextUpdate lies before the time, and -1 when the header cannot
// be read. Without a nextUpdate the CRL does not go out of date. A null time means now.
int CCRLResponse::GetCrlStatus(RUV::CTime const* pTime)
{
    RUV::CLastErrorSetter setter;
    RUV::CObjectPtr<CDataValue> pIssuer;
    RUV::CDate thisUpdate, nextUpdate;
    if (!GetInfo(pIssuer, thisUpdate, nextUpdate)) {
        setter.Propagate();
        return -1;
    }
    if (nextUpdate.IsValid() && nextUpdate.GetTime() < TimeOrNow(pTime)) {
        RUV_LOG_ERROR("CRL failure, nextUpdate reached.");
        return 1;
    }
    return 0;
}

// Gives 1 when the certificate was revoked at the time, 0 when it was not, and -1 when this CRL
// cannot tell. Signature and nextUpdate are not judged here; VerifySignature and GetCrlStatus do
// that.
int CCRLResponse::GetCertStatus(CCertificate* pCertificate, RUV::CTime const* pTime)
{
    RUV::CLastErrorSetter setter;
    int v = 0;
    CDataValue* pTbs = GetTbs(get(), v);
    RUV::CObjectPtr<CDataValue> pIssuer;
    RUV::CDate thisUpdate, nextUpdate;
    if (!GetInfo(pIssuer, thisUpdate, nextUpdate)) {
        setter.Propagate();
        return -1;
    }
    // Serial numbers are unique only within one issuer, so a list from another issuer says nothing
    // about this certificate.
    if (!RUV::IsObjectAddress(pCertificate) || !SameEncoding(pIssuer, pCertificate->GetIssuer()))
        return -1;
    RUV::CDate end;
    // An expired certificate may have been dropped from the list, so its absence would prove
    // nothing.
    if (!pCertificate->GetEndDate(end) || end < thisUpdate) {
        RUV_LOG_INFO("Certificate not valid at the time the CRL was generated.");
        return -1;
    }
    RUV::CObjectPtr<CDataValue> const pSerial = pCertificate->GetSerialNumber();
    unsigned char const* const pSerialData = pSerial ? pSerial->GetData() : nullptr;
    uint64_t const nSerialSize = pSerialData ? pSerial->GetSize() : 0;
    RUV::CTime const t = TimeOrNow(pTime);

    // The list follows the optional nextUpdate. Without nextUpdate it is child v + 3; with it,
    // that child is a date and the list is looked for at v + 4.
    CDataValue* pList = Child(pTbs, v + 3);
    if (!pList || pList->GetTag() != eTagSequence) {
        pList = Child(pTbs, v + 4);
        if (pList && pList->GetTag() != eTagSequence) {
            // Tag 0 marks the extensions, which means that the CRL has no revoked list; this is
            // valid and revokes nothing. Any other tag in this place makes the CRL corrupt.
            if (pList->GetTag() != 0) {
                Fail(setter, kErrCorrupt, "The CRL is invalid.");
                return -1;
            }
            pList = nullptr;
        }
    }

    auto const Matches = [&](CDataValue* pEntry) {
        CDataValue* pUser = Child(pEntry, 0);
        unsigned char const* pData = pUser ? pUser->GetData() : nullptr;
        return SameOctets(pData, pData ? pUser->GetSize() : 0, pSerialData, nSerialSize);
    };
    bool bListed = false;
    RUV::CDate revoked;
    bool bDate = false;
    // The compact list answers by binary search, a plain sequence is walked. Both settle on the
    // first stored entry with the serial.
    if (auto* pIndexed = dynamic_cast<CRevokedList*>(pList)) {
        int const nIndex = pIndexed->Find(pSerialData, nSerialSize);
        bListed = nIndex >= 0;
        bDate = bListed && pIndexed->GetRevocationDate(nIndex, revoked);
    } else if (pList) {
        for (int i = 0, n = pList->GetCount(); i < n && !bListed; ++i) {
            CDataValue* pEntry = Child(pList, i);
            if (Matches(pEntry)) {
                bListed = true;
                CDataValue* pDate = Child(pEntry, 1);
                bDate = pDate && pDate->GetDate(revoked);
            }
        }
    }
    if (bListed) {
        // Without a readable date it cannot be decided whether the revocation came before or after
        // the time asked for.
        if (!bDate)
            return -1;
        // A revocation at exactly t counts: revoked at 12:00, the answer is 1 for 12:00 and later,
        // while for 11:59 the code goes on to the extensions.
        if (!(t < revoked.GetTime()))
            return 1;
        RUV_LOG_INFO("Certificate was revoked after date.");
    }

    // The extensions sit in a wrapper with tag 0 whose only child is the sequence. If there is
    // none, Find gives -1, Child gives null and the loop does not run.
    CDataValue* pExtensions = Child(Child(pTbs, pTbs ? pTbs->Find(0) : -1), 0);
    for (int i = 0, n = pExtensions ? pExtensions->GetCount() : 0; i < n; ++i) {
        CDataValue* pExtension = Child(pExtensions, i);
        CDataValue* pID = Child(pExtension, 0);
        // Each extension reads its own identifier; one that cannot be read counts as empty.
        unsigned short id[kOidUnits] = {};
        if (!pID || pID->GetStringValue(id, kOidUnits) == 0)
            id[0] = 0;
        std::string const oid = ToText(id);
        // This identifier marks a delta CRL, which lists only changes since a base CRL, so a
        // certificate missing from it may still be revoked.
        if (oid == "2.5.29.27") {
            RUV_LOG_INFO("Delta CRL not supported.");
            Fail(setter, kErrUnsupported, "The Delta CRL form is not supported.");
            return -1;
        }
        // The critical flag is left out when false, and the second child is then the extension's
        // value; the tag test tells the two apart.
        CDataValue* pCritical = Child(pExtension, 1);
        // A critical extension that is not understood can change what the list means, so the
        // result is -1 instead of 0. An unreadable identifier is empty, matches neither exception
        // and is refused as well when critical.
        if (pCritical && pCritical->GetTag() == eTagBoolean && pCritical->GetIntegerValue() != 0 &&
            oid != "2.5.29.28" && oid != "2.5.29.26") {
            RUV_LOG_ERROR("Unknown critical extension \"{}\".", oid);
            setter.Set(new RUV::CError(kErrUnsupported, "error",
                                       {U(u"The CRL contains an unknown critical extension "), id, U(u".")}));
            return -1;
        }
    }
    return 0;
}

CCRLCache::CCRLCache(bool bNoLookup) : m_bNoLookup(bNoLookup) {}

CCRLCache::~CCRLCache() = default;

// One cache for all CCRLCache objects, created at the first use; the objects themselves differ
// only in whether they look entries up.
RUV::CFileCache<true>& CCRLCache::GetCache()
{
    static RUV::CFileCache<true> s_cache("CRLs");
    return s_cache;
}

// Empties the shared cache, so other CCRLCache objects lose their entries too.
bool CCRLCache::Clear() { return GetCache().Clear(); }

// No issuer is given here, so neither a cached nor a downloaded CRL has its signature checked on
// this path.
RUV::CObjectPtr<CDataValue> CCRLCache::GetResponse(CCertificate* pCertificate)
{
    return Fetch(pCertificate, nullptr, nullptr);
}

RUV::CObjectPtr<CDataValue> CCRLCache::GetResponse(CCertificate* pCertificate, BuiltIn::CSessionBase* pSession,
                                                   RUV::CObjectPtr<CCertificate> const& pIssuer)
{
    return Fetch(pCertificate, pSession, &pIssuer);
}

// Looks in the cache, then downloads, decodes and checks that the CRL is current, and stores it.
// Any doubt about a cached entry leads to the download instead of an error.
RUV::CObjectPtr<CDataValue> CCRLCache::Fetch(CCertificate* pCertificate, BuiltIn::CSessionBase* pSession,
                                             RUV::CObjectPtr<CCertificate> const* pIssuer)
{
    RUV::CLastErrorSetter setter;
    // With the issuer known, only a CRL it signed counts, cached or not.
    auto const signedByIssuer = [&](CCRLResponse& crl) {
        // Without an issuer there is nothing to check against, and every CRL passes.
        if (!pIssuer)
            return true;
        RUV::CLastErrorSetter quiet;
        return RUV::IsObjectAddress(pIssuer->get()) && crl.VerifySignature(pSession, *pIssuer, RUV::CTime::Now());
    };
    unsigned short const* szUrl = RUV::IsObjectAddress(pCertificate) ? pCertificate->GetCrlUrl() : nullptr;
    if (!szUrl || !*szUrl) {
        Fail(setter, kErrArgument, "Certificate has no CRL URL.");
        return {};
    }
    std::string const url = ToText(szUrl);
    char name[kEntryNameSize];
    // The 5 stands for ".der" and its terminating zero: with 1024 characters of room, a URL of up
    // to 1019 characters gets a name.
    bool const bName = !url.empty() && url.size() + 5 <= sizeof name;
    if (bName) {
        size_t n = 0;
        for (char const c : url) {
            // Everything but ASCII letters, digits and the dot becomes an underscore, which leaves
            // no path separators in the name: "a/b?c.crl" gives "a_b_c.crl.der".
            bool const bKeep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
            name[n++] = bKeep ? c : '_';
        }
        // Five octets, so the terminating zero is copied along.
        std::memcpy(name + n, ".der", 5);
    }

    // m_bNoLookup skips only the reading; the CRL downloaded afterwards is still stored.
    if (!m_bNoLookup && bName) {
        RUV::CTimeDiff const maxAge(kMaxAge);
        if (RUV::CObjectPtr<RUV::CMemoryStream> const pStream = GetCache().Get(name, &maxAge)) {
            RUV::CLastErrorSetter quiet;
            RUV::IBasicStream<unsigned char>::TBuffer buffer;
            if (pStream->Reset() && pStream->ReadToEnd(buffer)) {
                CCRLResponse cached(CCRLResponse::Decode(std::move(buffer)).get());
                // The entry must be current and able to answer for this certificate. Both 0 and 1
                // are answers; only -1 sends the code on to the download.
                if (cached && cached.GetCrlStatus(nullptr) == 0 && cached.GetCertStatus(pCertificate, nullptr) != -1) {
                    if (signedByIssuer(cached))
                        return cached;
                    // Never to be asked again: a later download replaces it, and until then
                    // nothing stale or forged stays behind.
                    RUV_LOG_ERROR("Cached CRL of \"{}\" is not signed by its issuer; downloading it again.", url);
                    GetCache().GetEntryFile(name).Delete();
                }
            }
        }
    }

    RUV::CUri proxy(nullptr);
    bool const bProxy = RUV::CLibrary::GetInstance()->GetProxy(proxy);
    RUV::CHttpPersistentConnection connection(bProxy ? &proxy : nullptr, kDownloadTimeout);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pBody =
        connection.GET(RUV::CUri(url.c_str()), nullptr, RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(), -1);
    if (!pBody || !pBody->IsValid()) {
        // The connection's error is taken first, so that it can be attached as the cause of the
        // error set here.
        std::unique_ptr<RUV::IError> const pInner(RUV::IError::s_lastError.Take());
        setter.Set(new RUV::CError(kErrServer, "error",
                                   {U(u"Error downloading CRL for certificate '"), pCertificate->GetSubjectName(),
                                    U(u"'.")},
                                   pInner.get()));
        return {};
    }
    auto const Invalid = [&] {
        setter.Set(new RUV::CError(kErrServer, "error",
                                   {U(u"CRL provided from server for certificate '"), pCertificate->GetSubjectName(),
                                    U(u"' is invalid.")}));
    };
    // Read in blocks up to the bound: a server must not make us allocate without end.
    RUV::CBuffer<unsigned char, false, 8ul> data;
    for (;;) {
        uint64_t const nHave = data.size();
        // The block is as large as what is already there, at least 64 KB, so the buffer grows 64,
        // 128, 256 KB and so on, and a large CRL needs few reallocations.
        uint64_t const nBlock = std::max<uint64_t>(nHave, 65536);
        // Tested before growing. The doubling from 64 KB reaches 512 MB exactly, so the buffer
        // never exceeds the bound, and a body that fills it is refused.
        if (nHave >= kMaxDownload) {
            RUV_LOG_ERROR("Got no valid CRL from server.");
            Invalid();
            return {};
        }
        data.resize(nHave + nBlock);
        int64_t const nRead = pBody->ReadAll2(data.data() + nHave, nBlock);
        if (nRead < 0) {
            setter.Propagate();
            return {};
        }
        // Cuts off the part of the block that was not filled, so that size() counts received
        // octets only.
        data.resize(nHave + static_cast<uint64_t>(nRead));
        // A short block means the end of the body. If the body ends exactly on a block boundary,
        // the next round reads 0 octets and stops here.
        if (static_cast<uint64_t>(nRead) < nBlock)
            break;
    }
    // Decode consumes its buffer, and the cache is to store the octets as received, so they are
    // copied first.
    RUV::CBuffer<unsigned char, false, 8ul> copy(data.GetSlice());
    CCRLResponse downloaded(CCRLResponse::Decode(std::move(data)).get());
    if (!downloaded) {
        setter.Propagate();
        return {};
    }
    {
        RUV::CLastErrorSetter quiet;
        // Anything but 0 is refused, whether outdated or unreadable. Whether the CRL can answer
        // for the certificate is not asked here; GetCertStatus tells the caller.
        if (downloaded.GetCrlStatus(nullptr) != 0) {
            RUV_LOG_ERROR("Got no valid CRL from server.");
            Invalid();
            return {};
        }
    }
    // The signature decides only about storing. The CRL is returned in either case, so a caller
    // that depends on the signature verifies it itself.
    if (bName && signedByIssuer(downloaded))
        GetCache().Add(name, copy.data(), static_cast<unsigned long>(copy.size()));
    return downloaded;
}

} // namespace SIG
