// A certificate from arbitrary bytes: every getter of the certificate model, its names as
// RFC 4514 text, lookups in a list by fingerprint, serial and names, an issuer search and a
// chain over a list holding it and a second certificate made from the rest of the input,
// and a signer search with an identifier built from it.
#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigcertificate.h>
#include <libsig/cert/sigdistinguished.h>
#include <libsig/session/sigcertstore.h>
#include <libsig/session/sigsession.h>

#include <duzuru/system/ruvdate.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Makes hashes only; the signing operations are never reached here.
class CHashSession : public SIG::CSession {
public:
    // Each of the four signing overrides aborts, so a lookup that began to sign would end the run
    // as a crash. Returning null instead would let such a call pass unnoticed.
    RUV::CObjectPtr<SIG::CPreparedSignature> PrepareSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const&,
                                                              RUV::CObjectPtr<SIG::CDSS> const&) override
    {
        std::abort();
    }
    RUV::CObjectPtr<SIG::CSignature> CreateSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const&,
                                                     RUV::CObjectPtr<SIG::CPreparedSignature> const&,
                                                     RUV::CObjectPtr<SIG::CHash> const&) override
    {
        std::abort();
    }
    RUV::CObjectPtr<SIG::CPreparedSignature> PrepareTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const&,
                                                              RUV::CObjectPtr<SIG::CDSS> const&) override
    {
        std::abort();
    }
    RUV::CObjectPtr<SIG::CSignature> CreateTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const&,
                                                     RUV::CObjectPtr<SIG::CPreparedSignature> const&,
                                                     RUV::CObjectPtr<SIG::CHash> const&) override
    {
        std::abort();
    }
    // Unlike the signing calls, being asked for validation information is tolerated: both members
    // just answer no.
    bool CanAddValidationInformation() const override { return false; }
    bool AddValidationInformation(RUV::CObjectPtr<SIG::CCMS> const&, RUV::CTime const&,
                                  RUV::CObjectPtr<SIG::CDSS> const&) override
    {
        return false;
    }
};

// Takes a non-null pointer, since nothing here tests it. The results are dropped, so a getter may
// come back empty on malformed input without failing the run.
void ReadAll(SIG::CCertificate* p)
{
    p->GetIssuerName();
    p->GetSubjectName();
    p->GetSubjectEmail();
    p->GetCrlUrl();
    p->GetOcspUrl();
    p->GetCaIssuersUrl();
    p->GetDataValue();
    p->GetSerialNumber();
    p->GetSignatureAlgorithm();
    p->GetSubjectPublicKey();
    p->GetSubjectKeyIdentifier();
    p->GetAuthorityKeyIdentifier();
    p->GetKeyUsage();
    p->GetExtKeyUsage();
    // Basic constraints and CRL distribution points, looked up by their OIDs.
    p->GetExtension("2.5.29.19");
    p->GetExtension("2.5.29.31");
    RUV::CDate date;
    p->GetStartDate(date);
    p->GetEndDate(date);
    // A fixed time, not the current one, keeps the outcome for an input the same from run to run.
    p->Verify(RUV::CTime(1700000000));
    // The cast selects the overload that takes a data value, called here with none.
    p->Verify(static_cast<SIG::CDataValue*>(nullptr));
    SIG::GetRfc4514DN(p->GetSubject(), u", ");
    SIG::GetRfc4514DN(p->GetIssuer(), u"");
    // The second read answers from the caches.
    p->GetCrlUrl();
    p->GetSubjectName();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    // The first certificate wraps the whole input, including octets that follow its first value.
    RUV::CObjectPtr<SIG::CEmbeddedCertificate> const pFirst =
        new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(pData, nSize));
    ReadAll(pFirst);
    // What follows the first value, if anything, is a second certificate.
    SIG::CScanner scanner;
    unsigned char const* pEnd = nSize ? scanner.SkipValue(pData, nSize) : nullptr;
    // With 10 octets and a first value ending after 6, nFirst is 6 and the second certificate gets
    // the last 4. If no end is found, nFirst is 10 and the second certificate gets zero octets.
    size_t const nFirst = pEnd ? static_cast<size_t>(pEnd - pData) : nSize;
    RUV::CObjectPtr<SIG::CEmbeddedCertificate> const pSecond =
        new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(pData + nFirst, nSize - nFirst));
    ReadAll(pSecond);
    // However malformed the octets are, a certificate must equal itself and must not equal null.
    if (!pFirst->Equals(pFirst) || pFirst->Equals(nullptr))
        std::abort();

    RUV::CObjectPtr<SIG::CCertificateList> const pList = new SIG::CCertificateList("fuzz");
    pList->AddCertificate(pSecond);
    pList->AddCertificate(pFirst);
    RUV::CObjectPtr<SIG::CDataValue> const pFP = pFirst->GetSha1FP();
    // The list holds pFirst, so its own fingerprint must find something. Which entry comes back is
    // not checked, as both certificates are the same zero octets when the input is empty.
    if (pList->FindCertificate(pFP->GetData(), nullptr, nullptr, nullptr).get() == nullptr)
        std::abort();
    pList->FindCertificate(nullptr, pFirst->GetSubjectName(), pFirst->GetIssuerName(), nullptr);
    // Serial text with a colon and an odd number of digits, so the lookup meets both
    // irregularities.
    unsigned short const kSerial[] = {'0', '1', ':', 'a', 0};
    pList->FindCertificate(nullptr, nullptr, pFirst->GetIssuerName(), kSerial);
    pList->GetIssuerCertificate(pFirst);
    pList->GetIssuerCertificate(pSecond);
    RUV::CObjectArray<SIG::CCertificate*> chain;
    SIG::CCertificateStore::GetCertificateChain(chain, pFirst, {pList.get()});
    // The chain starts from pFirst, so it can't be empty, and the cap must hold even if the two
    // certificates name each other as issuer.
    if (chain.size() < 1 || chain.size() > SIG::CCertificateStore::kMaxChainLength)
        std::abort();

    RUV::CObjectPtr<CHashSession> const pSession = new CHashSession;
    // Issuer and serial number in a sequence are one of the two forms a CMS signer identifier can
    // take.
    RUV::CObjectPtr<SIG::CSequence> const pSid = new SIG::CSequence;
    pSid->Add(pFirst->GetIssuer());
    pSid->Add(pFirst->GetSerialNumber());
    pList->FindSignerCertificate(pSession, pSid.get(), nullptr);
    // The second certificate's tree read as a signing-certificate attribute.
    RUV::CObjectPtr<SIG::CDataValue> const pTree = pSecond->GetDecodedValue();
    pList->FindSignerCertificate(pSession, pSid.get(), pTree);
    RUV::CObjectPtr<SIG::CDataValue> const pKeyID = pFirst->GetSubjectKeyIdentifier();
    if (pKeyID && pKeyID->GetData()) {
        // The other form is the subject key identifier under context-specific tag 0, built only
        // when the certificate yields one with data.
        RUV::CObjectPtr<SIG::CDataValue> const pKeySid = new SIG::CStringValue(
            SIG::eClassContextSpecific, 0, pKeyID->GetData(), static_cast<unsigned long>(pKeyID->GetSize()));
        pList->FindSignerCertificate(pSession, pKeySid, pTree);
    }
    return 0;
}
