// ECDSA signature values between the raw r||s form and the DER Ecdsa-Sig-Value.
#include <libsig/asn1/sigecdsa.h>

#include <libsig/asn1/sigasn1message.h>

#include <cstring>

namespace SIG::ECDSA {

namespace {

struct TPair {
    char const* szHash;
    char const* szSignature;
};

// SHA-224 has no pairing: no signer of this library produces it.
constexpr TPair kPairs[] = {
    {"1.3.14.3.2.26", "1.2.840.10045.4.1"},
    {"2.16.840.1.101.3.4.2.1", "1.2.840.10045.4.3.2"},
    {"2.16.840.1.101.3.4.2.2", "1.2.840.10045.4.3.3"},
    {"2.16.840.1.101.3.4.2.3", "1.2.840.10045.4.3.4"},
    {"2.16.840.1.101.3.4.2.8", "2.16.840.1.101.3.4.3.10"},
    {"2.16.840.1.101.3.4.2.9", "2.16.840.1.101.3.4.3.11"},
    {"2.16.840.1.101.3.4.2.10", "2.16.840.1.101.3.4.3.12"},
};

} // namespace

char const* Get_ECDSA_SigAlgo(char const* szHashOID)
{
    if (!szHashOID)
        return nullptr;
    for (auto const& pair : kPairs) {
        if (std::strcmp(pair.szHash, szHashOID) == 0)
            return pair.szSignature;
    }
    return nullptr;
}

char const* Get_ECDSA_HashAlgo(char const* szSigOID)
{
    if (!szSigOID)
        return nullptr;
    for (auto const& pair : kPairs) {
        if (std::strcmp(pair.szSignature, szSigOID) == 0)
            return pair.szHash;
    }
    return nullptr;
}

bool Is_ECDSA(char const* szOID)
{
    return Get_ECDSA_HashAlgo(szOID) != nullptr;
}

RUV::CObjectPtr<CDataValue> CreateIntegerValue(unsigned char const* pData, unsigned long nSize)
{
    // An INTEGER has at least one content octet: no octets stand for zero.
    static unsigned char const kZero = 0;
    if (!pData || nSize == 0) {
        pData = &kZero;
        nSize = 1;
    }
    // Leading zeros go while the next octet keeps the number positive.
    while (nSize > 1 && pData[0] == 0 && (pData[1] & 0x80) == 0) {
        ++pData;
        --nSize;
    }
    if (pData[0] & 0x80) {
        RUV::CBuffer<unsigned char, false, 8ul> content;
        content.resize(nSize + 1);
        content[0] = 0;
        std::memcpy(content.data() + 1, pData, nSize);
        return new CStringValue(eTagInteger, content.data(), static_cast<unsigned long>(content.size()));
    }
    return new CStringValue(eTagInteger, pData, nSize);
}

void WriteIntegerValue(unsigned char* pDest, unsigned long nWidth, RUV::CObjectPtr<CDataValue> const& pValue)
{
    if (!pDest || nWidth == 0)
        return;
    unsigned char const* pContent = nullptr;
    unsigned long nContent = 0;
    if (RUV::IsObjectAddress(pValue.get())) {
        pContent = pValue->GetData();
        nContent = pContent ? static_cast<unsigned long>(pValue->GetSize()) : 0;
    }
    if (nContent >= nWidth) {
        std::memcpy(pDest, pContent + (nContent - nWidth), nWidth);
        return;
    }
    std::memset(pDest, 0, nWidth - nContent);
    if (nContent)
        std::memcpy(pDest + (nWidth - nContent), pContent, nContent);
}

unsigned long GetSize(RUV::CObjectPtr<CDataValue> const& pValue)
{
    if (!RUV::IsObjectAddress(pValue.get()))
        return 0;
    unsigned char const* pContent = pValue->GetData();
    if (!pContent)
        return 0;
    auto nSize = static_cast<unsigned long>(pValue->GetSize());
    while (nSize > 0 && *pContent == 0) {
        ++pContent;
        --nSize;
    }
    return nSize;
}

RUV::CObjectPtr<COctetStringValue> P1363_to_OctetString(unsigned char const* pData, unsigned long nSize)
{
    unsigned long const nHalf = pData ? nSize / 2 : 0;
    RUV::CObjectPtr<CDataValue> pSequence = new CSequence();
    pSequence->Add(CreateIntegerValue(pData, nHalf));
    pSequence->Add(CreateIntegerValue(pData ? pData + nHalf : nullptr, nHalf));
    CMessage message(0);
    if (!message.Encode(pSequence))
        return {};
    return new COctetStringValue(message.GetData(), static_cast<unsigned long>(message.GetSize()));
}

bool OctetString_to_P1363(RUV::CBuffer<unsigned char, false, 8ul>& out, unsigned long nWidth,
                          RUV::CObjectPtr<CDataValue> const& pValue)
{
    unsigned char const* pContent = nullptr;
    unsigned long nContent = 0;
    if (RUV::IsObjectAddress(pValue.get())) {
        pContent = pValue->GetData();
        nContent = pContent ? static_cast<unsigned long>(pValue->GetSize()) : 0;
    }
    CMessage message(pContent, nContent);
    RUV::CObjectPtr<CDataValue> pDecoded = message.Decode();
    if (!pDecoded)
        return false;
    RUV::CObjectPtr<CDataValue> pR = pDecoded->GetAt(0);
    RUV::CObjectPtr<CDataValue> pS = pDecoded->GetAt(1);
    if (nWidth == 0) {
        unsigned long const nR = GetSize(pR);
        unsigned long const nS = GetSize(pS);
        nWidth = 2 * (nR > nS ? nR : nS);
    }
    unsigned long const nHalf = nWidth / 2;
    out.resize(nWidth);
    if (nWidth == 0)
        return true;
    // An odd width leaves one octet after s; it reads as zero rather than as stale memory.
    std::memset(out.data(), 0, nWidth);
    WriteIntegerValue(out.data(), nHalf, pR);
    WriteIntegerValue(out.data() + nHalf, nHalf, pS);
    return true;
}

} // namespace SIG::ECDSA
