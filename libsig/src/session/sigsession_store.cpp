// Certificate stores over an in-memory list, the lazily filled store, and chain building.
#include <libsig/session/sigcertstore.h>

#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigdistinguished.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>

namespace SIG {

namespace {

// The serial number's octets as the stores compare them: the content octets, else the
// integer value in the fewest big-endian octets.
uint64_t SerialOctets(CDataValue const* pSerial, unsigned char (&buffer)[4], unsigned char const*& pData)
{
    // pData may end up pointing into buffer, so the caller keeps buffer alive for as long as it
    // reads the result. FindCertificate declares both in the same scope for that reason.
    pData = pSerial->GetData();
    uint64_t const nSize = pSerial->GetSize();
    if (pData && nSize)
        return nSize;
    // Without content octets the number is rebuilt from its 32-bit value. For example 419 becomes
    // 00 00 01 A3, two leading zeros are skipped, and the result is 01 A3 with size 2.
    uint32_t const nValue = static_cast<uint32_t>(pSerial->GetIntegerValue());
    buffer[0] = static_cast<unsigned char>(nValue >> 24);
    buffer[1] = static_cast<unsigned char>(nValue >> 16);
    buffer[2] = static_cast<unsigned char>(nValue >> 8);
    buffer[3] = static_cast<unsigned char>(nValue);
    int nSkip = 0;
    // Stopping at 3 keeps the last octet, so zero comes out as the single octet 00 and the
    // returned size is at least 1.
    while (nSkip < 3 && buffer[nSkip] == 0)
        ++nSkip;
    pData = buffer + nSkip;
    return static_cast<uint64_t>(4 - nSkip);
}

// The characters are 16-bit text units. -1 marks anything outside 0-9, a-f and A-F, and
// SerialFromText uses it to drop separators.
int HexDigit(unsigned short c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Serial text to octets, every non-hexadecimal character skipped; -1 for more than 256
// digits, which no certificate's serial number has.
int SerialFromText(unsigned short const* szSerial, unsigned char (&octets)[128])
{
    unsigned char digits[256];
    int nDigits = 0;
    for (unsigned short const* p = szSerial; *p; ++p) {
        int const d = HexDigit(*p);
        if (d < 0)
            continue;
        // The limit is checked before the store into digits. 256 digits make 128 octets, which is
        // exactly what the caller's array holds.
        if (nDigits == 256)
            return -1;
        digits[nDigits++] = static_cast<unsigned char>(d);
    }
    int nOctets = 0;
    int i = 0;
    // An odd digit count means the first digit stands alone in its octet: "ABC" becomes 0A BC.
    // Pairing from the front instead would give AB and a digit left over. "1A:2B" has four digits
    // and becomes 1A 2B.
    if (nDigits % 2)
        octets[nOctets++] = digits[i++];
    for (; i < nDigits; i += 2)
        octets[nOctets++] = static_cast<unsigned char>(digits[i] << 4 | digits[i + 1]);
    // Leading zero digits are kept as octets, so "008F" and "8F" give different lengths. Text
    // without any digit gives 0, which matches no certificate because SerialOctets returns at
    // least 1.
    return nOctets;
}

// A missing name matches nothing, not even another missing name. The comparison is exact, by code
// unit and with case.
bool SameText(unsigned short const* a, unsigned short const* b)
{
    if (!a || !b)
        return false;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // The loop stops at the first difference or at the end of a. Equality here therefore means
    // that both texts ended together, so a mere prefix does not match.
    return *a == *b;
}

// DER of a value; empty on failure.
bool EncodeValue(CDataValue* pValue, CMessage& message)
{
    return RUV::IsObjectAddress(pValue) && message.Encode(pValue);
}

// Whether the certificate's issuer Name is its subject Name: the same DER octets or, for
// names written with other string types, the same RFC 4514 text.
bool IsSelfIssued(CCertificate* pCertificate)
{
    // A certificate that lacks either Name is not taken for a root, so the chain search goes on to
    // look for its issuer.
    RUV::CObjectPtr<CDataValue> const pIssuer = pCertificate->GetIssuer();
    RUV::CObjectPtr<CDataValue> const pSubject = pCertificate->GetSubject();
    if (!pIssuer || !pSubject)
        return false;
    CMessage issuer;
    CMessage subject;
    // The order of the conditions matters: the octets are read only after both encodings
    // succeeded, and memcmp runs only over equal sizes. A failed encoding falls through to the
    // text comparison.
    if (EncodeValue(pIssuer, issuer) && EncodeValue(pSubject, subject) && issuer.GetSize() == subject.GetSize() &&
        std::memcmp(issuer.GetData(), subject.GetData(), issuer.GetSize()) == 0)
        return true;
    return GetRfc4514DN(pIssuer, u", ") == GetRfc4514DN(pSubject, u", ");
}

} // namespace

// ---------------------------------------------------------------------------
// CCertificateStore

CCertificateStore::CCertificateStore() noexcept = default;
CCertificateStore::~CCertificateStore() = default;

// Walks from the certificate to its root, asking the stores for one issuer after the other. True
// means that the last element is self-issued. On false the array still holds the part that was
// found, starting with the certificate itself, and callers may go on with it.
bool CCertificateStore::GetCertificateChain(RUV::CObjectArray<CCertificate*>& chain, CCertificate* pCertificate,
                                            std::initializer_list<RUV::CObjectPtr<CCertificateStore>> stores)
{
    chain.Clear();
    if (!RUV::IsObjectAddress(pCertificate))
        return false;
    RUV::CObjectPtr<CCertificate> pCurrent = pCertificate;
    for (;;) {
        chain.Add(pCurrent.get());
        // Equal display names are not enough: an intermediate may share its issuer's
        // display name, and ending there would hand out a chain without its root.
        if (IsSelfIssued(pCurrent))
            return true;
        // Tested after the root check, so a chain of exactly kMaxChainLength certificates that
        // ends in a root still counts as complete.
        if (chain.size() >= kMaxChainLength)
            break;
        RUV::CObjectPtr<CCertificate> pIssuer;
        // The order of the list is the order of preference: the first store that knows an issuer
        // wins, and the later ones are not asked for this step. Null entries are allowed and
        // skipped.
        for (RUV::CObjectPtr<CCertificateStore> const& pStore : stores) {
            if (!RUV::IsObjectAddress(pStore.get()))
                continue;
            pIssuer = pStore->GetIssuerCertificate(pCurrent);
            if (pIssuer)
                break;
        }
        if (!pIssuer)
            break;
        // Two certificates naming each other as issuers would go round for ever.
        bool bSeen = false;
        // With A issued by B and B by A, the chain holds A and B when A turns up again. The search
        // ends there, A is not added twice, and the result is false.
        for (int i = 0; i < chain.size() && !bSeen; ++i)
            bSeen = pIssuer->Equals(chain[i]);
        if (bSeen)
            break;
        pCurrent = pIssuer;
    }
    RUV_LOG_INFO("Trust chain for \"{}\" not complete.",
                 RUV::CStringAdapter<unsigned short, char>(pCertificate->GetSubjectName()).data());
    return false;
}

// ---------------------------------------------------------------------------
// CCertificateList

CCertificateList::CCertificateList(char const* szName) : m_name(szName ? szName : "") {}

// The index is not filled here. It stays empty until the first lookup by fingerprint, so lists
// that are only walked or searched by name do not compute fingerprints.
CCertificateList::CCertificateList(char const* szName, RUV::CObjectArray<CCertificate*>& certificates)
    : m_name(szName ? szName : "")
{
    for (int i = 0; i < certificates.size(); ++i)
        m_certificates.Add(certificates.CIObjectArray::GetAt(i));
}

CCertificateList::~CCertificateList() = default;

int CCertificateList::GetSize() const
{
    return m_certificates.size();
}

// An index outside the list gives an empty pointer instead of reading past the array.
RUV::CObjectPtr<CCertificate> CCertificateList::operator[](int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_certificates.size())
        return {};
    return m_certificates[nIndex];
}

void CCertificateList::IndexCertificate(CCertificate* pCertificate)
{
    if (!RUV::IsObjectAddress(pCertificate))
        return;
    RUV::CObjectPtr<CDataValue> const pFP = pCertificate->GetSha1FP();
    // The index key is exactly 20 octets. A certificate without such a fingerprint stays in the
    // list and can still be found by name or serial number, but not by fingerprint.
    if (!pFP || pFP->GetSize() != 20 || !pFP->GetData())
        return;
    m_index.AddEntry(pFP->GetData(), 20, pCertificate);
}

void CCertificateList::BuildIndex()
{
    for (int i = 0; i < m_certificates.size(); ++i)
        IndexCertificate(m_certificates[i]);
}

bool CCertificateList::AddCertificate(CCertificate* pCertificate)
{
    m_certificates.Add(pCertificate);
    // An empty index is left empty on purpose. If the first certificate added were indexed, the
    // count would no longer be 0, FindCertificate would not call BuildIndex, and the certificates
    // already in the list would stay invisible to fingerprint lookups.
    if (m_index.GetCount() > 0)
        IndexCertificate(pCertificate);
    return true;
}

// Searches in one of three ways, by the arguments given: a fingerprint decides alone, else issuer
// with serial number, else subject with an optional issuer. The first match in list order is
// returned, and an empty pointer when nothing matches.
RUV::CObjectPtr<CCertificate> CCertificateList::FindCertificate(unsigned char const* pSha1FP,
                                                                unsigned short const* szSubject,
                                                                unsigned short const* szIssuer,
                                                                unsigned short const* szSerial)
{
    // The caller must supply at least 20 octets. The names are ignored here, and a fingerprint
    // that is not indexed does not fall back to a search by name.
    if (pSha1FP) {
        if (m_index.GetCount() == 0 && m_certificates.size() > 0)
            BuildIndex();
        return static_cast<CCertificate*>(m_index.GetEntry(pSha1FP, 20));
    }
    unsigned char serial[128];
    int nSerial = 0;
    // A serial number is unique only within its issuer, so it counts only together with the issuer
    // name. The subject is then ignored, and a serial number without an issuer is ignored in turn.
    bool const bBySerial = szIssuer && szSerial;
    if (bBySerial) {
        nSerial = SerialFromText(szSerial, serial);
        if (nSerial < 0)
            return {};
    }
    for (int i = 0; i < m_certificates.size(); ++i) {
        CCertificate* pCertificate = m_certificates[i];
        if (!pCertificate)
            continue;
        if (bBySerial) {
            if (!SameText(pCertificate->GetIssuerName(), szIssuer))
                continue;
            RUV::CObjectPtr<CDataValue> const pNumber = pCertificate->GetSerialNumber();
            if (!pNumber)
                continue;
            unsigned char buffer[4];
            unsigned char const* pData = nullptr;
            uint64_t const nSize = SerialOctets(pNumber, buffer, pData);
            // Sizes are compared first, so memcmp stays within both the certificate's octets and
            // the parsed ones.
            if (nSize == static_cast<uint64_t>(nSerial) && std::memcmp(pData, serial, nSize) == 0)
                return pCertificate;
        } else if (szSubject && SameText(pCertificate->GetSubjectName(), szSubject) &&
                   (!szIssuer || SameText(pCertificate->GetIssuerName(), szIssuer))) {
            return pCertificate;
        }
    }
    return {};
}

// ---------------------------------------------------------------------------
// CLazyLoadingStore

CLazyLoadingStore::CLazyLoadingStore(char const* szName) : m_name(szName ? szName : "") {}

CLazyLoadingStore::~CLazyLoadingStore() = default;

// Each public call of this store goes through here, so the first of them triggers OnLoad and the
// later ones use the same list.
RUV::CObjectPtr<CCertificateList> const& CLazyLoadingStore::Load()
{
    if (!m_pList) {
        // In place before OnLoad runs, so the load happens once even when it fills nothing
        // or throws, and OnLoad's own calls to the store see the list.
        m_pList = new CCertificateList(m_name);
        RUV::CObjectPtr<CCertificateList> const pList = m_pList;
        OnLoad(pList);
    }
    return m_pList;
}

RUV::CObjectPtr<CCertificate> CLazyLoadingStore::FindCertificate(unsigned char const* pSha1FP,
                                                                 unsigned short const* szSubject,
                                                                 unsigned short const* szIssuer,
                                                                 unsigned short const* szSerial)
{
    return Load()->FindCertificate(pSha1FP, szSubject, szIssuer, szSerial);
}

RUV::CObjectPtr<CCertificate> CLazyLoadingStore::GetIssuerCertificate(CCertificate* pCertificate)
{
    return Load()->GetIssuerCertificate(pCertificate);
}

int CLazyLoadingStore::GetSize()
{
    return Load()->GetSize();
}

RUV::CObjectPtr<CCertificate> CLazyLoadingStore::operator[](int nIndex)
{
    return (*Load())[nIndex];
}

// Loading comes first here too, so a certificate added by a caller is placed behind those that
// OnLoad put into the list.
bool CLazyLoadingStore::AddCertificate(CCertificate* pCertificate)
{
    return Load()->AddCertificate(pCertificate);
}

} // namespace SIG
