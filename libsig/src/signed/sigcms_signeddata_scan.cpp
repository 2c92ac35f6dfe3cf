// Finding the content type and content of an encoded ContentInfo, and the encapContentInfo
// and certificates of an encoded SignedData, with the header scanner only.
#include <libsig/signed/sigsigneddata.h>

#include <libsig/asn1/sigasn1message.h>

#include <cstdint>

namespace SIG {

namespace {

using TBytePtr = unsigned char const*;

// One header with the end of its value within [p, pEnd); false for no input.
struct THeader {
    CScanner scanner;
    TBytePtr pContent = nullptr;
    TBytePtr pEnd = nullptr; // end of the content (an indefinite value runs to the input's end)

    bool Read(TBytePtr p, TBytePtr pLimit)
    {
        if (!p || p >= pLimit || !scanner.Scan(p, static_cast<unsigned long>(pLimit - p)))
            return false;
        pContent = scanner.m_pContent;
        pEnd = scanner.m_nLength == -1 ? pLimit : pContent + scanner.m_nLength;
        return true;
    }
    bool Is(int nClass, uint32_t nTag) const { return scanner.m_nClass == nClass && scanner.m_nTag == nTag; }
};

// The content of an outer universal SEQUENCE.
bool ReadSequence(void const* pData, unsigned long nSize, THeader& header)
{
    auto const* p = static_cast<TBytePtr>(pData);
    return p && header.Read(p, p + nSize) && header.Is(eClassUniversal, eTagSequence);
}

// Past nCount whole values from p; null when one cannot be skipped.
TBytePtr Skip(TBytePtr p, TBytePtr pEnd, int nCount)
{
    CScanner scanner;
    for (int i = 0; i < nCount; ++i) {
        if (!p || p >= pEnd)
            return nullptr;
        p = scanner.SkipValue(p, static_cast<unsigned long>(pEnd - p));
    }
    return p;
}

} // namespace

CContentInfoScanner::~CContentInfoScanner() = default;

RUV::CObjectPtr<CObjectIdentifier> CContentInfoScanner::GetContentType(void const* pData, unsigned long nSize)
{
    THeader outer;
    if (!ReadSequence(pData, nSize, outer))
        return {};
    THeader type;
    if (!type.Read(outer.pContent, outer.pEnd) || !type.Is(eClassUniversal, eTagObjectIdentifier) ||
        type.scanner.m_nLength <= 0)
        return {};

    // Sub-identifiers into arcs 1 on; arc 0 is kept for splitting the first one.
    constexpr int kTableSize = 258;
    int arcs[kTableSize];
    int nArcs = 1;
    uint32_t nSub = 0;
    for (TBytePtr p = type.pContent; p < type.pEnd; ++p) {
        // Past 31 bits a sub-identifier would wrap and could pass for another identifier.
        if (nSub > (0x7FFFFFFFu >> 7))
            return {};
        nSub = (nSub << 7) | (*p & 0x7Fu);
        if (*p & 0x80)
            continue; // an unfinished last sub-identifier is dropped
        if (nArcs == kTableSize)
            return {};
        arcs[nArcs++] = static_cast<int>(nSub);
        nSub = 0;
    }
    if (nArcs == 1)
        return {};
    int const nFirst = arcs[1];
    arcs[0] = nFirst >= 80 ? 2 : (nFirst >= 40 ? 1 : 0);
    arcs[1] = nFirst - 40 * arcs[0];
    // The node holds CObjectIdentifier::kMaxArcs arcs: a longer identifier would be cut to
    // a different one.
    if (nArcs > CObjectIdentifier::kMaxArcs)
        return {};
    return new CObjectIdentifier(arcs, nArcs);
}

bool CContentInfoScanner::GetContent(void const* pData, unsigned long nSize, void const*& pContent,
                                     unsigned long& nContent)
{
    THeader outer;
    if (!ReadSequence(pData, nSize, outer))
        return false;
    THeader wrapper;
    if (!wrapper.Read(Skip(outer.pContent, outer.pEnd, 1), outer.pEnd) || !wrapper.Is(eClassContextSpecific, 0))
        return false;
    TBytePtr const pAfter = Skip(wrapper.pContent, wrapper.pEnd, 1);
    if (!pAfter)
        return false;
    pContent = wrapper.pContent;
    nContent = static_cast<unsigned long>(pAfter - wrapper.pContent);
    return true;
}

CSignedDataScanner::~CSignedDataScanner() = default;

RUV::CObjectPtr<CDataValue> CSignedDataScanner::GetContentInfo(void const* pData, unsigned long nSize)
{
    THeader outer;
    if (!ReadSequence(pData, nSize, outer))
        return {};
    TBytePtr const pStart = Skip(outer.pContent, outer.pEnd, 2);
    TBytePtr const pAfter = Skip(pStart, outer.pEnd, 1);
    if (!pAfter)
        return {};
    CMessage message(pStart, static_cast<unsigned long>(pAfter - pStart));
    return message.Decode();
}

bool CSignedDataScanner::GetFirstCertificate(void const* pData, unsigned long nSize, void const*& pCertificate,
                                             unsigned long& nCertificate)
{
    if (!m_pCurrent) {
        THeader outer;
        THeader certificates;
        if (!ReadSequence(pData, nSize, outer) ||
            !certificates.Read(Skip(outer.pContent, outer.pEnd, 3), outer.pEnd) ||
            !certificates.Is(eClassContextSpecific, 0)) {
            pCertificate = nullptr;
            nCertificate = 0;
            return false;
        }
        TBytePtr pEnd = certificates.pEnd;
        if (certificates.scanner.m_nLength == -1) {
            // An indefinite field ends with end-of-contents octets, which are no certificate.
            TBytePtr const pValueEnd = Skip(outer.pContent, outer.pEnd, 4);
            pEnd = pValueEnd ? pValueEnd : outer.pEnd;
            if (pEnd - certificates.pContent >= 2 && pEnd[-1] == 0 && pEnd[-2] == 0)
                pEnd -= 2;
        }
        m_pCurrent = certificates.pContent;
        m_pEnd = pEnd;
    }
    return GetNextCertificate(pCertificate, nCertificate);
}

bool CSignedDataScanner::GetNextCertificate(void const*& pCertificate, unsigned long& nCertificate)
{
    pCertificate = nullptr;
    nCertificate = 0;
    if (!m_pCurrent || m_pCurrent >= m_pEnd)
        return false;
    CScanner scanner;
    TBytePtr const pAfter = scanner.SkipValue(m_pCurrent, static_cast<unsigned long>(m_pEnd - m_pCurrent));
    if (!pAfter) {
        m_pCurrent = nullptr;
        m_pEnd = nullptr;
        return false;
    }
    pCertificate = m_pCurrent;
    nCertificate = static_cast<unsigned long>(pAfter - m_pCurrent);
    m_pCurrent = pAfter;
    return true;
}

} // namespace SIG
