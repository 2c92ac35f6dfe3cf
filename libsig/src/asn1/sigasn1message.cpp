// The ASN.1 message: filling it from streams and hexadecimal text, the BER decoder, and the
// header scanner.
#include <libsig/asn1/sigasn1message.h>

#include "asn1/sigasn1lazy.h"

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace SIG {

namespace {

constexpr TPDFErrorCode kCorruptData = 0x80300110;

char const g_szLengthOutOfRange[] = "Unable to decode corrupt ASN.1 data. Length out of range.";
char const g_szIndefinitePrimitive[] = "Unable to decode corrupt ASN.1 data. Indefinite form used for primitive type.";
char const g_szInvalidCMS[] = "Unable to decode corrupt ASN.1 data. Invalid CMS.";

// Concatenated content of constructed strings, handed to the node without another copy.
class CGather {
public:
    CGather() = default;
    ~CGather() { std::free(m_p); }
    CGather(CGather const&) = delete;
    CGather& operator=(CGather const&) = delete;

    void Append(unsigned char const* pData, uint64_t nSize)
    {
        if (!nSize || !pData)
            return;
        if (m_nSize + nSize > m_nCapacity) {
            uint64_t nCapacity = m_nCapacity ? m_nCapacity : 64;
            while (nCapacity < m_nSize + nSize)
                nCapacity *= 2;
            auto* p = static_cast<unsigned char*>(std::realloc(m_p, nCapacity));
            if (!p)
                RUV::ThrowMemoryAllocateError();
            m_p = p;
            m_nCapacity = nCapacity;
        }
        std::memcpy(m_p + m_nSize, pData, nSize);
        m_nSize += nSize;
    }
    unsigned char* Take() noexcept
    {
        unsigned char* p = m_p;
        m_p = nullptr;
        m_nSize = m_nCapacity = 0;
        return p;
    }
    unsigned char const* Data() const noexcept { return m_p; }
    uint64_t Size() const noexcept { return m_nSize; }

private:
    unsigned char* m_p = nullptr;
    uint64_t m_nSize = 0;
    uint64_t m_nCapacity = 0;
};

// Primitive content is copied once, into the node's own block.
CDataValue* NewString(int nClass, int nTag, unsigned char const* pContent, int nContent)
{
    return new (CDataValue::TExtra{}, static_cast<size_t>(nContent))
        CStringValue(CDataValue::TInline{}, nClass, nTag, pContent, static_cast<uint64_t>(nContent));
}

} // namespace

// The decoder's walk over one message. The outcome goes to the thread's last error once,
// at the outermost value: an inner failure only ends its parent's children, so the
// outermost value's own outcome is what the caller sees. With a decoded input given, the
// octets are that input's (checked whole beforehand) and structures are made deferred.
class CDecoder {
public:
    explicit CDecoder(CMessage& message) noexcept
        : m_nPos(message.m_nReadPosition), m_bDefiniteForm(message.m_bDefiniteForm), m_p(message.m_buffer.data()),
          m_nSize(DecodableSize(message))
    {
    }
    CDecoder(CDecodedInput* pInput, int& nPos, bool& bDefiniteForm, bool bCanonical) noexcept
        : m_nPos(nPos), m_bDefiniteForm(bDefiniteForm), m_p(pInput->Data()),
          m_nSize(static_cast<int>(pInput->Size())), m_pDeferred(pInput), m_bCanonical(bCanonical)
    {
    }

    // The octets of the message the decoder reads.
    static int DecodableSize(CMessage const& message) noexcept
    {
        int nSize = message.m_nSize < 0x7FFFFFFF ? static_cast<int>(message.m_nSize) : 0x7FFFFFFF;
        if (static_cast<uint64_t>(nSize) > message.m_buffer.size())
            nSize = static_cast<int>(message.m_buffer.size());
        return nSize;
    }

    RUV::CObjectPtr<CDataValue> DecodeValue(int nDepth);

    // The error of the last failed value, or null.
    char const* m_szError = nullptr;
    // Set when decoding cannot go on anywhere in the message: every enclosing value fails.
    bool m_bAbort = false;

private:
    void Fail(char const* szError) noexcept { m_szError = szError; }
    void Children(CDataValue& parent, int nDepth, bool bIndefinite, int nEnd);
    void Gather(CGather& gather, int nDepth, bool bIndefinite, int nEnd, int* pUnusedBits);

    int& m_nPos;
    bool& m_bDefiniteForm;
    unsigned char const* m_p;
    int m_nSize;
    CDecodedInput* m_pDeferred = nullptr;
    bool m_bCanonical = false;
};

RUV::CObjectPtr<CDataValue> CDecoder::DecodeValue(int nDepth)
{
    int& nPos = m_nPos;
    if (nPos < 0 || nPos >= m_nSize)
        return nullptr;
    int const nOffset = nPos;
    unsigned char const nIdentifier = m_p[nPos++];
    if (nIdentifier == 0)
        return nullptr; // end of contents
    int const nClass = nIdentifier & eClassMask;
    bool const bConstructed = (nIdentifier & eConstructed) != 0;
    int nTag = nIdentifier & 0x1F;
    int64_t nLength = 0;
    bool bIndefinite = false;
    bool bHaveLength = true;
    if (nTag == 0x1F) {
        nTag = 0;
        for (;;) {
            if (nPos >= m_nSize) {
                // Cut inside the tag number: what was read, one group short, and no content.
                if (nTag > (0x7FFFFFFF >> 7)) {
                    RUV_LOG_ERROR("DecodeValue(): Tag number out of range.");
                    Fail(g_szInvalidCMS);
                    nPos = m_nSize;
                    m_bAbort = true;
                    return nullptr;
                }
                nTag <<= 7;
                bHaveLength = false;
                break;
            }
            unsigned char const b = m_p[nPos++];
            // The tag number must fit 31 bits; a longer one is corrupt data, not a wrapped value.
            if (nTag > (0x7FFFFFFF >> 7)) {
                RUV_LOG_ERROR("DecodeValue(): Tag number out of range.");
                Fail(g_szInvalidCMS);
                nPos = m_nSize;
                m_bAbort = true;
                return nullptr;
            }
            nTag = (nTag << 7) | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
    }
    if (bHaveLength && nPos < m_nSize) {
        unsigned char const nFirst = m_p[nPos++];
        if (nFirst < 0x80) {
            nLength = nFirst;
        } else if (nFirst == 0x80) {
            m_bDefiniteForm = false;
            if (nClass == eClassUniversal) {
                if (nTag != eTagBitString && nTag != eTagOctetString && nTag != eTagSequence && nTag != eTagSet) {
                    RUV_LOG_ERROR("DecodeValue(): Indefinite form used for primitive type (tag {:d}).", nTag);
                    Fail(g_szIndefinitePrimitive);
                    return nullptr;
                }
            } else if (!bConstructed) {
                RUV_LOG_ERROR("DecodeValue(): Invalid CMS.");
                Fail(g_szInvalidCMS);
                return nullptr;
            }
            bIndefinite = true;
        } else if (nFirst <= 0x84) {
            int const nOctets = nFirst & 0x0F;
            uint32_t nValue = 0;
            for (int i = 0; i < nOctets; ++i) {
                nValue <<= 8;
                if (nPos < m_nSize)
                    nValue |= m_p[nPos++];
            }
            if (nOctets == 4 && (nValue & 0x80000000u)) {
                RUV_LOG_ERROR("DecodeValue(): Length out of range.");
                Fail(g_szLengthOutOfRange);
                nPos = m_nSize;
                return nullptr;
            }
            nLength = nValue;
        } else {
            RUV_LOG_ERROR("DecodeValue(): Length out of range.");
            Fail(g_szLengthOutOfRange);
            return nullptr;
        }
    }
    // Truncated input gives shorter values, never an error.
    if (nLength > m_nSize - nPos)
        nLength = m_nSize - nPos;
    int const nStart = nPos;
    int const nContent = static_cast<int>(nLength);
    int const nEnd = nStart + nContent;
    unsigned char const* const pContent = m_p + nStart;

    bool const bStructure = nClass != eClassUniversal ? bConstructed
                                                       : (nTag == eTagSequence || nTag == eTagSet ||
                                                          (bConstructed && (nTag == eTagBitString ||
                                                                            nTag == eTagOctetString)));
    if (bStructure && nDepth >= CMessage::kMaxDepth) {
        RUV_LOG_ERROR("DecodeValue(): Nesting deeper than {:d} levels. Invalid CMS.", CMessage::kMaxDepth);
        Fail(g_szInvalidCMS);
        nPos = m_nSize;
        m_bAbort = true;
        return nullptr;
    }

    if (nClass != eClassUniversal) {
        if (!bConstructed) {
            nPos = nEnd;
            return NewString(nClass, nTag, pContent, nContent);
        }
        if (m_pDeferred) {
            nPos = nEnd;
            return new CStructValue(nClass, nTag, m_pDeferred, static_cast<uint32_t>(nOffset),
                                    static_cast<uint32_t>(nStart - nOffset), static_cast<uint32_t>(nContent),
                                    m_bCanonical);
        }
        RUV::CObjectPtr<CDataValue> pStruct = new CStructValue(nClass, nTag);
        Children(*pStruct, nDepth + 1, bIndefinite, nEnd);
        if (m_bAbort)
            return nullptr;
        return pStruct;
    }

    switch (nTag) {
    case eTagBoolean:
        if (nContent == 0)
            return nullptr;
        return new CBooleanValue(m_p[nPos++] != 0);
    case eTagInteger:
    case eTagEnumerated: {
        if (nContent == 0)
            return nullptr;
        nPos = nEnd;
        if (nContent > 4)
            return NewString(eClassUniversal, nTag, pContent, nContent);
        uint32_t nValue = (pContent[0] & 0x80) ? 0xFFFFFFFFu : 0;
        for (int i = 0; i < nContent; ++i)
            nValue = (nValue << 8) | pContent[i];
        return new CIntegerValue(nTag, static_cast<int>(nValue), pContent, static_cast<unsigned long>(nContent));
    }
    case eTagBitString:
        if (bConstructed) {
            m_bDefiniteForm = false;
            CGather gather;
            int nUnused = 0;
            Gather(gather, nDepth + 1, bIndefinite, nEnd, &nUnused);
            if (m_bAbort)
                return nullptr;
            return new CBitStringValue(gather.Data(), gather.Size(), nUnused);
        }
        if (nContent == 0 || bIndefinite)
            return nullptr;
        nPos = nEnd;
        return new (CDataValue::TExtra{}, static_cast<size_t>(nContent))
            CBitStringValue(CDataValue::TInline{}, pContent + 1, static_cast<uint64_t>(nContent - 1), pContent[0]);
    case eTagOctetString:
        if (bConstructed) {
            m_bDefiniteForm = false;
            CGather gather;
            Gather(gather, nDepth + 1, bIndefinite, nEnd, nullptr);
            if (m_bAbort)
                return nullptr;
            uint64_t const nGathered = gather.Size();
            return new COctetStringValue(COctetStringValue::TAdopt{}, gather.Take(), nGathered);
        }
        nPos = nEnd;
        return new (CDataValue::TExtra{}, static_cast<size_t>(nContent))
            COctetStringValue(CDataValue::TInline{}, pContent, static_cast<uint64_t>(nContent));
    case eTagNull:
        return new CNullValue();
    case eTagObjectIdentifier: {
        if (nContent == 0)
            return nullptr;
        nPos = nEnd;
        int arcs[CObjectIdentifier::kMaxArcs];
        int nArcs = 0;
        uint32_t nSub = 0;
        bool bFirst = true;
        for (int i = 0; i < nContent; ++i) {
            unsigned char const b = pContent[i];
            // A sub-identifier must fit 31 bits: a longer one is corrupt, and wrapping it
            // could make a forged identifier compare equal to a real one.
            if (nSub > (0x7FFFFFFFu >> 7)) {
                RUV_LOG_ERROR("DecodeValue(): Object identifier sub-identifier out of range.");
                Fail(g_szInvalidCMS);
                return nullptr;
            }
            nSub = (nSub << 7) | (b & 0x7F);
            if (b & 0x80)
                continue;
            if (bFirst) {
                bFirst = false;
                int const v = static_cast<int>(nSub);
                arcs[nArcs++] = v > 79 ? 2 : (v > 39 ? 1 : 0);
                arcs[nArcs++] = v > 79 ? v - 80 : (v > 39 ? v - 40 : v);
            } else if (nArcs < CObjectIdentifier::kMaxArcs) {
                arcs[nArcs++] = static_cast<int>(nSub);
            }
            nSub = 0;
        }
        return new CObjectIdentifier(arcs, nArcs);
    }
    case eTagSequence:
    case eTagSet: {
        if (m_pDeferred) {
            nPos = nEnd;
            return new CStructValue(eClassUniversal, nTag, m_pDeferred, static_cast<uint32_t>(nOffset),
                                    static_cast<uint32_t>(nStart - nOffset), static_cast<uint32_t>(nContent),
                                    m_bCanonical);
        }
        RUV::CObjectPtr<CDataValue> pStruct = new CStructValue(eClassUniversal, nTag);
        Children(*pStruct, nDepth + 1, bIndefinite, nEnd);
        if (m_bAbort)
            return nullptr;
        return pStruct;
    }
    default:
        nPos = nEnd;
        return NewString(eClassUniversal, nTag, pContent, nContent);
    }
}

void CDecoder::Children(CDataValue& parent, int nDepth, bool bIndefinite, int nEnd)
{
    int& nPos = m_nPos;
    if (bIndefinite) {
        for (;;) {
            RUV::CObjectPtr<CDataValue> pChild = DecodeValue(nDepth);
            if (!pChild)
                break;
            parent.Add(pChild);
        }
        if (!m_bAbort && nPos < m_nSize)
            ++nPos; // the end-of-contents length octet
        return;
    }
    while (nPos < nEnd) {
        RUV::CObjectPtr<CDataValue> pChild = DecodeValue(nDepth);
        if (!pChild)
            break;
        parent.Add(pChild);
    }
}

void CDecoder::Gather(CGather& gather, int nDepth, bool bIndefinite, int nEnd, int* pUnusedBits)
{
    int& nPos = m_nPos;
    for (;;) {
        if (!bIndefinite && nPos >= nEnd)
            break;
        RUV::CObjectPtr<CDataValue> pChild = DecodeValue(nDepth);
        if (!pChild)
            break;
        gather.Append(pChild->GetData(), pChild->GetSize());
        if (pUnusedBits && pChild->GetTag() == eTagBitString) {
            if (auto* pBits = RUV::ObjectCast<CBitStringValue*>(pChild.get()))
                *pUnusedBits = pBits->GetUnusedBits();
        }
    }
    if (bIndefinite && !m_bAbort && nPos < m_nSize)
        ++nPos;
}

// ---------------------------------------------------------------------------
// The checking pass and deferred structures

namespace {

// One primitive universal value as CDecoder::DecodeValue would read it: false when it
// would not decode plainly; bCanonical cleared when the encoder would write it otherwise.
inline bool CheckPrimitive(uint32_t nTag, unsigned char const* pContent, uint64_t nLength, bool& bCanonical) noexcept
{
    if (nTag == eTagInteger || nTag == eTagEnumerated) {
        if (nLength == 0)
            return false;
        // Up to four octets the encoder writes the value in its fewest octets.
        if (nLength > 1 && nLength <= 4 &&
            ((pContent[0] == 0x00 && !(pContent[1] & 0x80)) || (pContent[0] == 0xFF && (pContent[1] & 0x80))))
            bCanonical = false;
        return true;
    }
    if (nTag == eTagObjectIdentifier) {
        if (nLength == 0)
            return false;
        uint32_t nSub = 0;
        int nArcs = 0;
        bool bStart = true;
        for (uint64_t i = 0; i < nLength; ++i) {
            unsigned char const b = pContent[i];
            if (nSub > (0x7FFFFFFFu >> 7))
                return false;
            if (bStart && b == 0x80)
                bCanonical = false;
            bStart = false;
            nSub = (nSub << 7) | (b & 0x7Fu);
            if (b & 0x80)
                continue;
            nArcs += nArcs ? 1 : 2;
            nSub = 0;
            bStart = true;
        }
        // An unfinished last group and arcs past the bound are dropped by the decoder.
        if ((pContent[nLength - 1] & 0x80) || nArcs > CObjectIdentifier::kMaxArcs)
            bCanonical = false;
        return true;
    }
    if (nTag == eTagBoolean) {
        // Only one content octet is read; the encoder writes 00 or FF.
        if (nLength != 1)
            return false;
        if (pContent[0] != 0 && pContent[0] != 0xFF)
            bCanonical = false;
        return true;
    }
    if (nTag == eTagNull)
        return nLength == 0; // the decoder reads no content after a NULL
    return nLength != 0;     // a BIT STRING: its unused-bits octet
}

// What the checking pass does with a value, by its class, constructed bit and tag number.
enum EKind : unsigned char {
    eKindInvalid,      // end of contents: the decoder answers null
    eKindLeaf,         // content taken as it is, written back the same
    eKindLeafLoose,    // content taken as it is, written back primitive
    eKindStruct,       // children follow
    eKindStructLoose,  // children follow, written back constructed
    eKindCheck,        // a content rule applies (CheckPrimitive)
    eKindCheckLoose,   // the same, written back primitive
    eKindConcatenated, // a constructed string, concatenated by the decoder
};

constexpr EKind KindOf(int nClass, bool bConstructed, uint32_t nTag) noexcept
{
    if (nClass != eClassUniversal)
        return bConstructed ? eKindStruct : eKindLeaf;
    if (nTag == eTagSequence || nTag == eTagSet)
        return bConstructed ? eKindStruct : eKindStructLoose;
    if (bConstructed && (nTag == eTagBitString || nTag == eTagOctetString))
        return eKindConcatenated;
    if (nTag == eTagBoolean || nTag == eTagInteger || nTag == eTagEnumerated || nTag == eTagBitString ||
        nTag == eTagNull || nTag == eTagObjectIdentifier)
        return bConstructed ? eKindCheckLoose : eKindCheck;
    return bConstructed ? eKindLeafLoose : eKindLeaf;
}

// The kinds of the identifier octets with a low tag number (the others are never read).
struct SKinds {
    EKind kinds[256];
    constexpr SKinds() : kinds()
    {
        for (int i = 0; i < 256; ++i)
            kinds[i] = i == 0 ? eKindInvalid
                              : KindOf(i & eClassMask, (i & eConstructed) != 0, static_cast<uint32_t>(i & 0x1F));
    }
};
constexpr SKinds g_kinds;

// One value and everything inside it, as CDecoder::DecodeValue would read it: false at
// the first thing that would not decode plainly (see sigasn1lazy.h). A loop over the
// headers with the ends of the open structures on a stack bounded as the decoder's nesting.
bool CheckPlain(unsigned char const* p, uint64_t nSize, uint64_t& nPosition, bool& bStructureOut,
                bool& bCanonicalOut) noexcept
{
    uint64_t ends[CMessage::kMaxDepth];
    int nDepth = 0; // open structures around the value read next
    uint64_t nPos = nPosition;
    bool bCanonical = true;
    uint64_t nLimit = nSize;
    for (;;) {
        if (nPos >= nLimit)
            return false;
        unsigned char const nIdentifier = p[nPos++];
        uint32_t nTag = nIdentifier & 0x1Fu;
        EKind eKind;
        if (nTag != 0x1F) [[likely]] {
            eKind = g_kinds.kinds[nIdentifier];
            if (eKind == eKindInvalid)
                return false;
        } else {
            nTag = 0;
            bool bFirst = true;
            for (;;) {
                if (nPos >= nLimit)
                    return false;
                unsigned char const b = p[nPos++];
                if (nTag > (0x7FFFFFFFu >> 7))
                    return false;
                if (bFirst && b == 0x80)
                    bCanonical = false; // a leading empty group
                bFirst = false;
                nTag = (nTag << 7) | (b & 0x7Fu);
                if (!(b & 0x80))
                    break;
            }
            if (nTag < 31)
                bCanonical = false;
            eKind = KindOf(nIdentifier & eClassMask, (nIdentifier & eConstructed) != 0, nTag);
        }
        if (nPos >= nLimit)
            return false;
        unsigned char const nFirst = p[nPos++];
        uint64_t nLength = nFirst;
        if (nFirst >= 0x80) {
            if (nFirst == 0x80 || nFirst > 0x84)
                return false;
            unsigned const nOctets = nFirst & 0x0Fu;
            if (nOctets > nLimit - nPos)
                return false;
            uint32_t nValue = 0;
            for (unsigned i = 0; i < nOctets; ++i)
                nValue = (nValue << 8) | p[nPos++];
            if (nOctets == 4 && (nValue & 0x80000000u))
                return false;
            if (nValue < 0x80 || (nOctets > 1 && nValue < (1u << (8 * (nOctets - 1)))))
                bCanonical = false;
            nLength = nValue;
        }
        if (nLength > nLimit - nPos)
            return false; // the decoder would cut it, or read past the parent
        if (nDepth == 0)
            bStructureOut = eKind == eKindStruct || eKind == eKindStructLoose || eKind == eKindConcatenated;
        // Tests in the order of how common the kinds are, rather than a jump table.
        if (eKind <= eKindLeafLoose) {
            bCanonical &= eKind == eKindLeaf;
            nPos += nLength;
        } else if (eKind <= eKindStructLoose) {
            bCanonical &= eKind == eKindStruct;
            if (nDepth >= CMessage::kMaxDepth)
                return false;
            nLimit = nPos + nLength;
            ends[nDepth++] = nLimit;
        } else if (eKind <= eKindCheckLoose) {
            bCanonical &= eKind == eKindCheck;
            if (!CheckPrimitive(nTag, p + nPos, nLength, bCanonical))
                return false;
            nPos += nLength;
        } else {
            return false;
        }
        // Structures whose children are all read close; the outermost value's end ends the pass.
        bool bDone = nDepth == 0;
        while (!bDone && nPos == nLimit) {
            if (--nDepth == 0)
                bDone = true;
            else
                nLimit = ends[nDepth - 1];
        }
        if (bDone) {
            nPosition = nPos;
            bCanonicalOut = bCanonical;
            return true;
        }
    }
}

std::mutex& ExpandMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

CDecodedInput::CDecodedInput(unsigned char const* pData, uint64_t nSize) : m_nSize(nSize)
{
    if (nSize)
        m_owned.append(pData, nSize);
    m_pData = m_owned.data();
}

CDecodedInput::CDecodedInput(TLent, unsigned char const* pData, uint64_t nSize) noexcept
    : m_pData(pData), m_nSize(nSize)
{
}

void CDecodedInput::TakeCopy()
{
    if (m_owned.size() || !m_nSize)
        return;
    m_owned.append(m_pData, m_nSize);
    m_pData = m_owned.data();
}

void CDecodedInput::Adopt(RUV::CBuffer<unsigned char, false, 8ul>&& buffer) noexcept
{
    if (m_owned.size())
        return;
    m_owned = std::move(buffer);
    m_pData = m_owned.data(); // a heap block keeps its address when moved
}

namespace Asn1Detail {

SPlainValue CheckValue(unsigned char const* pData, uint64_t nSize, uint64_t nPosition) noexcept
{
    SPlainValue result;
    if (!pData || nPosition >= nSize)
        return result;
    uint64_t nPos = nPosition;
    bool bCanonical = false;
    result.bPlain = CheckPlain(pData, nSize, nPos, result.bStructure, bCanonical);
    result.bCanonical = result.bPlain && bCanonical;
    result.nEnd = nPos;
    return result;
}

RUV::CObjectPtr<CDataValue> DecodeValueAtOnce(CMessage& message)
{
    RUV::CLastErrorSetter setter;
    CDecoder decoder(message);
    RUV::CObjectPtr<CDataValue> pValue = decoder.DecodeValue(0);
    if (!pValue && decoder.m_szError)
        setter.Set(new RUV::CError(kCorruptData, "error", decoder.m_szError));
    return pValue;
}

} // namespace Asn1Detail

void CStructValue::ExpandChildren() const
{
    std::lock_guard<std::mutex> lock(ExpandMutex());
    if (!m_bPending.load(std::memory_order_relaxed))
        return; // another reader was first
    // The children are filled in place, once; the node is no different from one decoded at once.
    auto& children = const_cast<TDataValueArray&>(m_children);
    int nPos = static_cast<int>(m_nOffset + m_nHeader);
    int const nEnd = nPos + static_cast<int>(m_nContent);
    bool bDefiniteForm = true;
    CDecoder decoder(m_pInput, nPos, bDefiniteForm, m_bCanonical);
    try {
        while (nPos < nEnd) {
            RUV::CObjectPtr<CDataValue> pChild = decoder.DecodeValue(1);
            if (!pChild)
                break; // not for checked octets
            children.Add(pChild.get());
            pChild->AddRef();
        }
    } catch (...) {
        // Out of memory: no children half made; the next reader tries again.
        for (int i = 0; i < children.size(); ++i)
            children[i]->Release();
        children.Clear();
        throw;
    }
    m_bPending.store(false, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// CMessage

CMessage::CMessage(unsigned long nCapacity) : m_nReadPosition(0), m_nSize(0), m_bDefiniteForm(true)
{
    if (nCapacity)
        m_buffer.resize(nCapacity);
}

CMessage::CMessage(void const* pData, unsigned long nSize) : m_nReadPosition(0), m_nSize(0), m_bDefiniteForm(true)
{
    if (pData && nSize) {
        m_buffer.append(static_cast<unsigned char const*>(pData), nSize);
        m_nSize = nSize;
    }
}

CMessage::CMessage(RUV::CBuffer<unsigned char, false, 8ul>&& buffer)
    : m_nReadPosition(0), m_nSize(0), m_buffer(std::move(buffer)), m_bDefiniteForm(true)
{
    m_nSize = m_buffer.size();
}

bool CMessage::Read(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!RUV::IsObjectAddress(pStream) || !pStream->IsValid() || !pStream->Reset())
        return false;
    Unlend();
    m_buffer.clear();
    if (!pStream->ReadToEnd(m_buffer))
        return false;
    m_nSize = m_buffer.size();
    m_nReadPosition = 0;
    RUV::CLastErrorSetter setter;
    return true;
}

bool CMessage::ReadHex(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!RUV::IsObjectAddress(pStream) || !pStream->IsValid())
        return false;
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput = new RUV::CBufferedInputStream(pStream, false, 8192);
    auto value = [](int c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return c;
    };
    for (;;) {
        int const c1 = pInput->GetByte();
        if (c1 < 0)
            break;
        int const c2 = pInput->GetByte();
        if (c2 < 0)
            break;
        try {
            AddByte(static_cast<unsigned char>(value(c1) * 16 + value(c2)));
        } catch (int) {
            // More octets than the capacity the caller set: the text does not fit.
            return false;
        }
    }
    return true;
}

bool CMessage::WriteHex(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!RUV::IsObjectAddress(pStream) || !pStream->IsValid())
        return false;
    RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput = new RUV::CBufferedOutputStream(pStream);
    static char const g_szDigits[] = "0123456789ABCDEF";
    uint64_t const n = m_nSize < m_buffer.size() ? m_nSize : m_buffer.size();
    unsigned char const* p = m_buffer.data();
    for (uint64_t i = 0; i < n; ++i) {
        if (!pOutput->WriteChar(g_szDigits[p[i] >> 4]) || !pOutput->WriteChar(g_szDigits[p[i] & 0x0F]))
            return false;
    }
    return pOutput->Flush();
}

RUV::CObjectPtr<CDataValue> CMessage::Decode()
{
    m_nReadPosition = 0;
    m_bDefiniteForm = true;
    return DecodeValue();
}

RUV::CObjectPtr<CDataValue> CMessage::DecodeValue()
{
    // A structure that decodes plainly keeps its octets, and its children are read when
    // first asked for; everything else is decoded at once.
    int const nSize = CDecoder::DecodableSize(*this);
    if (m_nReadPosition >= 0 && m_nReadPosition < nSize) {
        Asn1Detail::SPlainValue const check = Asn1Detail::CheckValue(m_buffer.data(), static_cast<uint64_t>(nSize),
                                                                     static_cast<uint64_t>(m_nReadPosition));
        if (check.bPlain && check.bStructure) {
            RUV::CLastErrorSetter setter;
            uint64_t const nValue = check.nEnd - static_cast<uint64_t>(m_nReadPosition);
            // A large value is read in place, a small one copied.
            constexpr uint64_t kLendFrom = 4096;
            RUV::CObjectPtr<CDecodedInput> pInput;
            int nPos = 0;
            if (nValue >= kLendFrom) {
                if (m_pLent && m_pLent->Size() != static_cast<uint64_t>(nSize))
                    EndLending(false); // written to since: structures of before keep a copy
                if (!m_pLent) {
                    m_pLent = new CDecodedInput(CDecodedInput::TLent{}, m_buffer.data(), static_cast<uint64_t>(nSize));
                    m_pLent->AddRef();
                }
                pInput = m_pLent;
                nPos = m_nReadPosition;
            } else {
                pInput = new CDecodedInput(m_buffer.data() + m_nReadPosition, nValue);
            }
            int const nStart = nPos;
            CDecoder decoder(pInput.get(), nPos, m_bDefiniteForm, check.bCanonical);
            RUV::CObjectPtr<CDataValue> pValue = decoder.DecodeValue(0);
            m_nReadPosition += nPos - nStart;
            return pValue;
        }
    }
    return Asn1Detail::DecodeValueAtOnce(*this);
}

CMessage::~CMessage()
{
    if (m_pLent)
        EndLending(true);
}

void CMessage::EndLending(bool bHandOver)
{
    CDecodedInput* const pLent = m_pLent;
    m_pLent = nullptr;
    // Only the message's own reference left: no structure reads the octets any more.
    if (pLent->GetRefCount() > 1) {
        if (bHandOver)
            pLent->Adopt(std::move(m_buffer));
        else
            pLent->TakeCopy();
    }
    pLent->Release();
}

void CMessage::AddByte(unsigned char c)
{
    if (m_nSize >= m_buffer.size())
        throw 0;
    m_buffer.data()[m_nSize++] = c;
}

void CMessage::AddData(void const* pData, unsigned long nSize)
{
    if (nSize == 0)
        return;
    if (m_nSize > m_buffer.size() || nSize > m_buffer.size() - m_nSize)
        throw 1;
    std::memcpy(m_buffer.data() + m_nSize, pData, nSize);
    m_nSize += nSize;
}

// ---------------------------------------------------------------------------
// CScanner

CScanner::~CScanner() = default;

bool CScanner::Scan(void const* pData, unsigned long nSize)
{
    if (!pData || nSize == 0)
        return false;
    auto const* p = static_cast<unsigned char const*>(pData);
    unsigned char const* const pEnd = p + nSize;
    unsigned char const nIdentifier = *p++;
    m_nClass = nIdentifier & eClassMask;
    m_nConstructed = nIdentifier & eConstructed;
    uint32_t nTag = nIdentifier & 0x1F;
    if (nTag == 0x1F) {
        nTag = 0;
        for (;;) {
            if (p == pEnd) {
                m_nTag = nTag << 7;
                m_pContent = pEnd;
                m_nLength = 0;
                return true;
            }
            unsigned char const b = *p++;
            nTag = (nTag << 7) | (b & 0x7Fu); // unsigned: a long group wraps, harmlessly
            if (!(b & 0x80))
                break;
        }
    }
    m_nTag = nTag;
    if (p == pEnd) {
        m_pContent = pEnd;
        m_nLength = 0;
        return true;
    }
    unsigned char const nFirst = *p++;
    if (nFirst < 0x80) {
        m_nLength = nFirst;
    } else if (nFirst == 0x80) {
        m_nLength = -1;
    } else {
        int const nOctets = nFirst & 0x7F;
        uint64_t nValue = 0;
        for (int i = 0; i < nOctets; ++i) {
            nValue <<= 8;
            if (p < pEnd)
                nValue |= *p++;
        }
        m_nLength = nValue == ~uint64_t(0) ? -1 : static_cast<int64_t>(nValue);
        if (m_nLength != -1 && nValue > static_cast<uint64_t>(INT64_MAX))
            m_nLength = INT64_MAX; // cut below
    }
    m_pContent = p;
    int64_t const nLeft = pEnd - p;
    if (m_nLength != -1 && (m_nLength < 0 || m_nLength > nLeft))
        m_nLength = nLeft;
    return true;
}

unsigned char const* CScanner::SkipValue(void const* pData, unsigned long nSize)
{
    if (!Scan(pData, nSize))
        return nullptr;
    auto const* const pEnd = static_cast<unsigned char const*>(pData) + nSize;
    if (m_nLength != -1)
        return m_pContent + m_nLength;
    // Inside nIndefinite open indefinite values: walk headers until each one's end of
    // contents, counting instead of recursing.
    unsigned char const* p = m_pContent;
    int nIndefinite = 1;
    while (p < pEnd) {
        Scan(p, static_cast<unsigned long>(pEnd - p));
        if (m_nClass == eClassUniversal && !m_nConstructed && m_nTag == 0 && m_nLength == 0) {
            p = m_pContent;
            if (--nIndefinite == 0)
                return p;
            continue;
        }
        if (m_nLength == -1) {
            if (++nIndefinite > CMessage::kMaxDepth)
                return nullptr;
            p = m_pContent;
            continue;
        }
        p = m_pContent + m_nLength;
    }
    return pEnd;
}

} // namespace SIG
