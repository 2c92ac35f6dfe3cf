// The typed views and the ECDSA conversions over trees decoded from arbitrary bytes: every
// node of the tree (at most 4096, at most 64 levels deep) is read as an AlgorithmIdentifier,
// an Attribute, a ContentInfo and a SubjectPublicKeyInfo, its content converted from DER to
// raw r||s; the input itself goes from raw r||s to DER and back, which must give it again.
#include <libsig/asn1/sigasn1message.h>
#include <libsig/asn1/sigecdsa.h>
#include <libsig/cms/sigcms.h>

#include <duzuru/core/ruvstring.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxDepth = 64;
constexpr int kMaxNodes = 4096;

void ReadViews(SIG::CDataValue* pNode, int nDepth, int& nNodes)
{
    if (!pNode || nDepth > kMaxDepth || ++nNodes > kMaxNodes)
        return;
    char text[160];
    SIG::CAlgorithmIdentifier::GetOID(pNode, text, sizeof(text));
    SIG::CAlgorithmIdentifier::GetOID(pNode, text, 5);
    SIG::CAlgorithmIdentifier::EqualsOID(pNode, "1.2.840.113549.1.1.1");
    SIG::CAlgorithmIdentifier::GetParams(pNode);
    unsigned short wide[64];
    SIG::CAttribute::GetOID(pNode, wide, 64);
    RUV::CBasicString<unsigned short> type;
    SIG::CAttribute::GetOID(pNode, type);
    SIG::CAttribute::EqualsOID(pNode, "1.2.840.113549.1.9.4");
    SIG::CContentInfo::GetContent(pNode);
    SIG::CPublicKeyInfo::GetAlgorithm(pNode);
    SIG::CPublicKeyInfo::GetPublicKey(pNode);
    SIG::CPublicKeyInfo::DecodePublicKey(pNode);

    RUV::CObjectPtr<SIG::CDataValue> pValue = pNode;
    SIG::ECDSA::GetSize(pValue);
    RUV::CBuffer<unsigned char, false, 8ul> raw;
    SIG::ECDSA::OctetString_to_P1363(raw, 0, pValue);
    SIG::ECDSA::OctetString_to_P1363(raw, 131, pValue);

    for (int i = 0; i < pNode->GetCount(); ++i)
        ReadViews(pNode->GetAt(i), nDepth + 1, nNodes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    SIG::CMessage message(pData, nSize);
    RUV::CObjectPtr<SIG::CDataValue> pRoot = message.Decode();
    int nNodes = 0;
    ReadViews(pRoot, 0, nNodes);

    // The raw form survives its DER form whatever the octets: each half is its own field.
    size_t const nRaw = nSize & ~static_cast<size_t>(1);
    RUV::CObjectPtr<SIG::CDataValue> pDer = SIG::ECDSA::P1363_to_OctetString(pData, nRaw).get();
    if (!pDer)
        std::abort();
    RUV::CBuffer<unsigned char, false, 8ul> raw;
    if (!SIG::ECDSA::OctetString_to_P1363(raw, nRaw, pDer) || raw.size() != nRaw ||
        (nRaw && std::memcmp(raw.data(), pData, nRaw) != 0))
        std::abort();

    // The input as OID text of a built identifier, read back.
    std::vector<char> oid(pData, pData + nSize);
    oid.push_back(0);
    RUV::CObjectPtr<SIG::CAlgorithmIdentifier> pBuilt = new SIG::CAlgorithmIdentifier(oid.data());
    char text[1024];
    if (pBuilt->GetOID(text, sizeof(text)) && !pBuilt->EqualsOID(text))
        std::abort();
    return 0;
}
