// The DER encoder: the size pass, the writing pass, and the DER order of SET elements.
//
// The size pass records the content length of every structure in visiting order, so the
// writing pass puts each header down before its children and writes the children straight
// into the message: one pass each, whatever the depth. Set elements are written in their
// order, then their encodings are put in DER order within the set's content.
#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <cstdlib>
#include <cstring>

namespace SIG {

namespace {

constexpr TPDFErrorCode kCorruptData = 0x80300110;
char const g_szEncodeError[] = "Unable to encode corrupt ASN.1 data.";

// Lengths of 2^32 or more cannot be written.
constexpr uint64_t kMaxLength = 0xFFFFFFFFu;

void SetEncodeError()
{
    RUV::CLastErrorSetter setter;
    setter.Set(new RUV::CError(kCorruptData, "error", g_szEncodeError));
}

unsigned IdentifierSize(int nTag) noexcept
{
    uint32_t const n = static_cast<uint32_t>(nTag);
    if (n < 31)
        return 1;
    if (n < (1u << 7))
        return 2;
    if (n < (1u << 14))
        return 3;
    if (n < (1u << 21))
        return 4;
    if (n < (1u << 28))
        return 5;
    return 6;
}

unsigned LengthSize(uint64_t nLength) noexcept
{
    if (nLength < 0x80)
        return 1;
    if (nLength <= 0xFF)
        return 2;
    if (nLength <= 0xFFFF)
        return 3;
    if (nLength <= 0xFFFFFF)
        return 4;
    return 5;
}

// The header octets of one TLV; the count written (at most 11).
unsigned MakeHeader(unsigned char* p, int nClass, int nTag, uint64_t nLength) noexcept
{
    unsigned n = 0;
    uint32_t const nNumber = static_cast<uint32_t>(nTag);
    unsigned char const nFirst = static_cast<unsigned char>(nClass & (eClassMask | eConstructed));
    if (nNumber < 31) {
        p[n++] = static_cast<unsigned char>(nFirst | nNumber);
    } else {
        p[n++] = static_cast<unsigned char>(nFirst | 0x1F);
        unsigned const nGroups = IdentifierSize(nTag) - 1;
        for (unsigned i = nGroups; i-- > 0;)
            p[n++] = static_cast<unsigned char>(((nNumber >> (7 * i)) & 0x7F) | (i ? 0x80 : 0));
    }
    if (nLength < 0x80) {
        p[n++] = static_cast<unsigned char>(nLength);
    } else {
        unsigned const nOctets = LengthSize(nLength) - 1;
        p[n++] = static_cast<unsigned char>(0x80 | nOctets);
        for (unsigned i = nOctets; i-- > 0;)
            p[n++] = static_cast<unsigned char>(nLength >> (8 * i));
    }
    return n;
}

unsigned IntegerSize(int nValue) noexcept
{
    if (nValue < -(1 << 23) || nValue > (1 << 23) - 1)
        return 4;
    if (nValue < -(1 << 15) || nValue > (1 << 15) - 1)
        return 3;
    if (nValue < -128 || nValue > 127)
        return 2;
    return 1;
}

// The content of an object identifier; the count written (at most 315).
constexpr unsigned kMaxOidContent = 63 * 5;

unsigned SubIdentifier(unsigned char* p, uint32_t n) noexcept
{
    unsigned nGroups = 1;
    while (nGroups < 5 && (n >> (7 * nGroups)) != 0)
        ++nGroups;
    for (unsigned i = nGroups; i-- > 0;)
        *p++ = static_cast<unsigned char>(((n >> (7 * i)) & 0x7F) | (i ? 0x80 : 0));
    return nGroups;
}

unsigned OidContent(unsigned char* p, int const* pArcs, int nCount) noexcept
{
    if (!pArcs || nCount <= 0)
        return 0;
    if (nCount > CObjectIdentifier::kMaxArcs)
        nCount = CObjectIdentifier::kMaxArcs;
    // With one arc the second counts as 0.
    uint32_t const nFirst = static_cast<uint32_t>(pArcs[0]) * 40u + (nCount > 1 ? static_cast<uint32_t>(pArcs[1]) : 0);
    unsigned n = SubIdentifier(p, nFirst);
    for (int i = 2; i < nCount; ++i)
        n += SubIdentifier(p + n, static_cast<uint32_t>(pArcs[i]));
    return n;
}

unsigned OidContentSize(int const* pArcs, int nCount) noexcept
{
    unsigned char buffer[kMaxOidContent];
    return OidContent(buffer, pArcs, nCount);
}

// Octet strings compared with the shorter padded with zero octets.
int CompareEncodings(unsigned char const* pA, uint64_t nA, unsigned char const* pB, uint64_t nB) noexcept
{
    uint64_t const nCommon = nA < nB ? nA : nB;
    if (nCommon) {
        int const n = std::memcmp(pA, pB, nCommon);
        if (n)
            return n;
    }
    for (uint64_t i = nCommon; i < nA; ++i)
        if (pA[i])
            return pA[i];
    for (uint64_t i = nCommon; i < nB; ++i)
        if (pB[i])
            return -static_cast<int>(pB[i]);
    return 0;
}

struct SSpan {
    unsigned char const* p;
    uint64_t n;
};

int CompareSpans(void const* pA, void const* pB)
{
    auto const* a = static_cast<SSpan const*>(pA);
    auto const* b = static_cast<SSpan const*>(pB);
    return CompareEncodings(a->p, a->n, b->p, b->n);
}

// Writes one header at the message's write position, as AddEncoding does, without
// touching the thread's last error on success. At the capacity the header octets that
// fit stay, the content is not started, and the error is logged and set.
bool WriteHeader(CMessage& message, int nClass, int nTag, uint64_t nLength)
{
    unsigned char header[16];
    unsigned const nHeader = MakeHeader(header, nClass, nTag, nLength);
    int nThrown;
    try {
        for (unsigned i = 0; i < nHeader; ++i)
            message.AddByte(header[i]);
        if (message.GetSize() > message.GetCapacity() || nLength > message.GetCapacity() - message.GetSize())
            throw 1;
        return true;
    } catch (int n) {
        nThrown = n;
    }
    RUV_LOG_ERROR("AddEncoding(): throw {:d}, iFlags = {:d}, id = {:d}, nSize = {:d}", nThrown, nClass, nTag, nLength);
    SetEncodeError();
    return false;
}

bool WriteTLV(CMessage& message, int nClass, int nTag, void const* pData, uint64_t nSize)
{
    if (nSize > kMaxLength) {
        SetEncodeError();
        return false;
    }
    if (!WriteHeader(message, nClass, nTag, nSize))
        return false;
    if (nSize)
        message.AddData(pData, static_cast<unsigned long>(nSize)); // fits: checked with the header
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// CMessage

bool CMessage::Encode(RUV::CObjectPtr<CDataValue> const& pValue)
{
    if (!pValue)
        return false;
    RUV::CBuffer<uint64_t, false, 1> sizes;
    CDERSizeComputer computer;
    computer.m_pStructSizes = &sizes;
    if (!pValue->Visit(&computer))
        return false;
    if (m_buffer.size() == 0) {
        m_buffer.resize(computer.GetSize());
        m_nSize = 0;
    }
    CDEREncoder encoder(*this);
    encoder.m_pStructSizes = &sizes;
    if (!pValue->Visit(&encoder))
        return false;
    RUV::CLastErrorSetter setter;
    return true;
}

bool CMessage::AddEncoding(int nClass, int nTag, void const* pData, unsigned long nSize)
{
    unsigned char header[16];
    unsigned const nHeader = MakeHeader(header, nClass, nTag, nSize);
    int nThrown;
    try {
        if (nSize > kMaxLength)
            throw 1;
        for (unsigned i = 0; i < nHeader; ++i)
            AddByte(header[i]);
        AddData(pData, nSize);
        RUV::CLastErrorSetter setter;
        return true;
    } catch (int n) {
        nThrown = n;
    }
    RUV_LOG_ERROR("AddEncoding(): throw {:d}, iFlags = {:d}, id = {:d}, nSize = {:d}", nThrown, nClass, nTag, nSize);
    SetEncodeError();
    return false;
}

uint64_t CMessage::ComputeSize(int, int nTag, unsigned long nSize)
{
    return IdentifierSize(nTag) + LengthSize(nSize) + static_cast<uint64_t>(nSize);
}

// ---------------------------------------------------------------------------
// Set order

int compare_set_of_items(CEncodedValue* pA, CEncodedValue* pB)
{
    unsigned char const* a = pA ? pA->GetData() : nullptr;
    unsigned char const* b = pB ? pB->GetData() : nullptr;
    return CompareEncodings(a, a ? pA->GetSize() : 0, b, b ? pB->GetSize() : 0);
}

int compare_set_of_items(void const* pA, void const* pB)
{
    return compare_set_of_items(*static_cast<CEncodedValue* const*>(pA), *static_cast<CEncodedValue* const*>(pB));
}

// ---------------------------------------------------------------------------
// CDERSizeComputer

bool CDERSizeComputer::OnNullValue()
{
    m_nSize += 2;
    return true;
}

bool CDERSizeComputer::OnBooleanValue(bool)
{
    m_nSize += 3;
    return true;
}

bool CDERSizeComputer::OnIntegerValue(int nTag, int nValue)
{
    m_nSize += CMessage::ComputeSize(0, nTag, IntegerSize(nValue));
    return true;
}

bool CDERSizeComputer::OnStringValue(int, int nTag, void const*, unsigned long nSize)
{
    if (nSize > kMaxLength)
        return false;
    m_nSize += CMessage::ComputeSize(0, nTag, nSize);
    return true;
}

bool CDERSizeComputer::OnBitStringValue(void const*, unsigned long nSize)
{
    if (nSize > kMaxLength)
        return false;
    m_nSize += 1 + LengthSize(nSize) + nSize;
    return true;
}

bool CDERSizeComputer::OnOctetStringValue(void const* pData, unsigned long nSize)
{
    return OnBitStringValue(pData, nSize);
}

bool CDERSizeComputer::OnObjectIdentifier(int const* pArcs, int nCount)
{
    unsigned const n = OidContentSize(pArcs, nCount);
    m_nSize += 1 + LengthSize(n) + n;
    return true;
}

bool CDERSizeComputer::OnStructValue(int, int nTag, TDataValueArray& children)
{
    // The slot of this structure comes before those of its descendants: the writing pass
    // meets them in the same order.
    uint64_t nSlot = 0;
    if (m_pStructSizes) {
        nSlot = m_pStructSizes->size();
        m_pStructSizes->push_back(0);
    }
    uint64_t const nOuter = m_nSize;
    m_nSize = 0;
    int const n = children.size();
    for (int i = 0; i < n; ++i) {
        CDataValue* pChild = children[i];
        if (!pChild || !pChild->Visit(this)) {
            m_nSize = nOuter;
            return false;
        }
    }
    uint64_t const nContent = m_nSize;
    m_nSize = nOuter;
    if (nContent > kMaxLength)
        return false;
    if (m_pStructSizes)
        (*m_pStructSizes)[nSlot] = nContent;
    m_nSize += CMessage::ComputeSize(0, nTag, nContent);
    return true;
}

bool CDERSizeComputer::OnSequence(TDataValueArray& children)
{
    return OnStructValue(eConstructed, eTagSequence, children);
}

bool CDERSizeComputer::OnSet(int nClass, int nTag, TDataValueArray& children)
{
    return OnStructValue(nClass, nTag, children);
}

bool CDERSizeComputer::OnEncodedValue(void const*, unsigned long nSize)
{
    m_nSize += nSize;
    return true;
}

// ---------------------------------------------------------------------------
// CDEREncoder

bool CDEREncoder::OnNullValue()
{
    return WriteTLV(m_message, 0, eTagNull, nullptr, 0);
}

bool CDEREncoder::OnBooleanValue(bool bValue)
{
    unsigned char const c = bValue ? 0xFF : 0x00;
    return WriteTLV(m_message, 0, eTagBoolean, &c, 1);
}

bool CDEREncoder::OnIntegerValue(int nTag, int nValue)
{
    unsigned const n = IntegerSize(nValue);
    unsigned char octets[4];
    uint32_t const v = static_cast<uint32_t>(nValue);
    for (unsigned i = 0; i < n; ++i)
        octets[i] = static_cast<unsigned char>(v >> (8 * (n - 1 - i)));
    return WriteTLV(m_message, 0, nTag, octets, n);
}

bool CDEREncoder::OnStringValue(int nClass, int nTag, void const* pData, unsigned long nSize)
{
    return WriteTLV(m_message, nClass, nTag, pData, nSize);
}

bool CDEREncoder::OnBitStringValue(void const* pData, unsigned long nSize)
{
    return WriteTLV(m_message, 0, eTagBitString, pData, nSize);
}

bool CDEREncoder::OnOctetStringValue(void const* pData, unsigned long nSize)
{
    return WriteTLV(m_message, 0, eTagOctetString, pData, nSize);
}

bool CDEREncoder::OnObjectIdentifier(int const* pArcs, int nCount)
{
    unsigned char content[kMaxOidContent];
    unsigned const n = OidContent(content, pArcs, nCount);
    return WriteTLV(m_message, 0, eTagObjectIdentifier, content, n);
}

bool CDEREncoder::OnStructValue(int nClass, int nTag, TDataValueArray& children)
{
    return EncodeChildren(nClass, nTag, children, false);
}

bool CDEREncoder::OnSequence(TDataValueArray& children)
{
    return EncodeChildren(eConstructed, eTagSequence, children, false);
}

bool CDEREncoder::OnSet(int nClass, int nTag, TDataValueArray& children)
{
    return EncodeChildren(nClass, nTag, children, children.size() > 1);
}

bool CDEREncoder::OnEncodedValue(void const* pData, unsigned long nSize)
{
    try {
        m_message.AddData(pData, nSize);
        return true;
    } catch (int n) {
        RUV_LOG_ERROR("OnEncodedValue(): throw {:d}, nSize = {:d}", n, nSize);
    }
    SetEncodeError();
    return false;
}

bool CDEREncoder::EncodeChildren(int nClass, int nTag, TDataValueArray& children, bool bSort)
{
    // Without the sizes of a whole tree (an encoder used on its own), size this subtree once.
    RUV::CBuffer<uint64_t, false, 1> local;
    uint64_t nContent;
    bool const bOwnSizes = m_pStructSizes == nullptr;
    if (bOwnSizes) {
        CDERSizeComputer computer;
        computer.m_pStructSizes = &local;
        int const n = children.size();
        for (int i = 0; i < n; ++i) {
            CDataValue* pChild = children[i];
            if (!pChild || !pChild->Visit(&computer))
                return false;
        }
        nContent = computer.GetSize();
        m_pStructSizes = &local;
        m_nNextStruct = 0;
    } else {
        if (m_nNextStruct >= m_pStructSizes->size())
            return false; // a tree changed between the passes
        nContent = (*m_pStructSizes)[m_nNextStruct++];
    }
    struct SRestore {
        CDEREncoder& e;
        bool b;
        ~SRestore()
        {
            if (b)
                e.m_pStructSizes = nullptr;
        }
    } restore{*this, bOwnSizes};

    if (nContent > kMaxLength) {
        SetEncodeError();
        return false;
    }
    if (!WriteHeader(m_message, nClass, nTag, nContent))
        return false;
    uint64_t const nStart = m_message.GetSize();
    if (bSort)
        return EncodeSorted(nStart, children);
    int const n = children.size();
    for (int i = 0; i < n; ++i) {
        CDataValue* pChild = children[i];
        if (!pChild || !pChild->Visit(this))
            return false;
    }
    return true;
}

bool CDEREncoder::EncodeSorted(uint64_t nStart, TDataValueArray& children)
{
    int const n = children.size();
    RUV::CBuffer<uint64_t, false, 1> offsets;
    offsets.reserve(static_cast<uint64_t>(n) + 1);
    for (int i = 0; i < n; ++i) {
        offsets.push_back(m_message.GetSize() - nStart);
        CDataValue* pChild = children[i];
        if (!pChild || !pChild->Visit(this))
            return false;
    }
    uint64_t const nContent = m_message.GetSize() - nStart;
    offsets.push_back(nContent);
    // Sort the element encodings within a copy of the set's content, then write them back.
    RUV::CBuffer<unsigned char, false, 8ul> copy;
    copy.append(m_message.GetData() + nStart, nContent);
    RUV::CBuffer<SSpan, false, 1> spans;
    spans.reserve(static_cast<uint64_t>(n));
    for (int i = 0; i < n; ++i)
        spans.push_back(SSpan{copy.data() + offsets[i], offsets[i + 1] - offsets[i]});
    std::qsort(spans.data(), spans.size(), sizeof(SSpan), &CompareSpans);
    unsigned char* pOut = m_message.GetData() + nStart;
    for (SSpan const& span : spans) {
        if (span.n)
            std::memcpy(pOut, span.p, span.n);
        pOut += span.n;
    }
    return true;
}

} // namespace SIG
