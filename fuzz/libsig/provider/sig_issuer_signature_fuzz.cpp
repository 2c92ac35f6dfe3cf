// Signature checks over arbitrary certificates: the first two octets (big-endian) give the
// length of a certificate, the rest is its issuer. Both are read as plain certificates and,
// when OpenSSL takes them, as software-key certificates; the issuer signature is checked
// both ways, and the certificate's own signature value is checked over its octets with the
// certificate's algorithm, as a validator checks what a document brings.
#include <libsig/provider/sigprovider.h>

#include <libsig/asn1/sigasn1message.h>

#include <cstdint>
#include <cstdlib>

namespace {

RUV::CObjectPtr<SIG::CCertificate> Plain(uint8_t const* pData, size_t nSize)
{
    return new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(pData, static_cast<unsigned long>(nSize)));
}

RUV::CObjectPtr<SIG::CCertificate> Software(uint8_t const* pData, size_t nSize)
{
    RUV::CSlice<unsigned char const> slice(pData, nSize);
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const p = SIG::BuiltIn::CCertificate::Create(slice);
    return p.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    if (nSize < 2)
        return 0;
    size_t const nFirst = static_cast<size_t>(pData[0]) << 8 | pData[1];
    if (nFirst > nSize - 2)
        return 0;
    uint8_t const* const pCertificate = pData + 2;
    uint8_t const* const pIssuer = pCertificate + nFirst;
    size_t const nIssuer = nSize - 2 - nFirst;

    static RUV::CObjectPtr<SIG::BuiltIn::CSession> const s_pSession = new SIG::BuiltIn::CSession;
    RUV::CObjectPtr<SIG::CCertificate> const pPlain = Plain(pCertificate, nFirst);
    RUV::CObjectPtr<SIG::CCertificate> const pPlainIssuer = Plain(pIssuer, nIssuer);
    s_pSession->VerifyIssuerSignature(pPlain, pPlainIssuer);
    RUV::CObjectPtr<SIG::CCertificate> const pSoftware = Software(pCertificate, nFirst);
    RUV::CObjectPtr<SIG::CCertificate> const pSoftwareIssuer = Software(pIssuer, nIssuer);
    if (pSoftware && pSoftwareIssuer)
        s_pSession->VerifyIssuerSignature(pSoftware, pSoftwareIssuer);

    // The certificate's own signature value over its own octets, with its own algorithm.
    auto* const pEmbedded = RUV::ObjectCast<SIG::CEmbeddedCertificate*>(pPlain.get());
    RUV::CObjectPtr<SIG::CDataValue> const pDecoded = pEmbedded ? pEmbedded->GetDecodedValue() : nullptr;
    if (pDecoded && pDecoded->GetCount() >= 3 && pSoftwareIssuer) {
        RUV::CObjectPtr<SIG::CDataValue> const pAlgorithm = pDecoded->GetAt(1);
        RUV::CObjectPtr<SIG::CDataValue> const pValue = pDecoded->GetAt(2);
        s_pSession->VerifySignature(pSoftwareIssuer, pAlgorithm, pValue, pCertificate, nFirst);
    }
    return 0;
}
