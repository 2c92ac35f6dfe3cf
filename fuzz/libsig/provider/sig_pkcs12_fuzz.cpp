// PKCS#12 data from arbitrary bytes, opened with the password the seeds use and with none,
// every certificate that comes out read through the certificate model; then the same bytes
// read as a bundle of DER and PEM certificates, one off the front of the slice at a time.
#include <libsig/provider/sigprovider.h>

#include <duzuru/system/ruvdate.h>

#include <cstdint>
#include <cstdlib>

namespace {

void ReadAll(SIG::CCertificate* p)
{
    if (!p)
        return;
    p->GetIssuerName();
    p->GetSubjectName();
    p->GetCaIssuersUrl();
    p->GetSerialNumber();
    p->GetSubjectPublicKey();
    p->GetKeyUsage();
    RUV::CObjectPtr<SIG::CDataValue> const pFingerprint = p->GetSha1FP();
    RUV::CObjectPtr<SIG::CDataValue> const pDer = p->GetDataValue();
    if (!pDer || !pDer->GetData())
        std::abort();
    p->Verify(RUV::CTime(1700000000));
}

void ReadSoftware(SIG::BuiltIn::CCertificate* p)
{
    if (!p)
        return;
    if (!p->GetX509())
        std::abort();
    ReadAll(p);
    if (RUV::CObjectPtr<SIG::BuiltIn::CKey> const& pKey = p->GetKey())
        pKey->GetAlgorithm();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    RUV::CSlice<unsigned char const> const data(pData, nSize);
    static unsigned short const kPassword[] = {'s', 'e', 'c', 'r', 'e', 't', 0};
    for (unsigned short const* szPassword : {kPassword, static_cast<unsigned short const*>(nullptr)}) {
        RUV::CObjectPtr<SIG::BuiltIn::CCertificate> pCertificate;
        RUV::CObjectArray<SIG::BuiltIn::CCertificate*> chain;
        bool const bParsed = SIG::BuiltIn::CCertificate::ParsePkcs12(data, szPassword, pCertificate, chain);
        if (!bParsed && (pCertificate || chain.size()))
            std::abort();
        ReadSoftware(pCertificate);
        for (int i = 0; i < chain.size(); ++i) {
            ReadSoftware(chain[i]);
            if (chain[i]->GetKey())
                std::abort();
        }
    }

    // Each certificate read moves the slice forward; a failure leaves it as it was.
    RUV::CSlice<unsigned char const> slice = data;
    for (int i = 0; i < 16 && !slice.empty(); ++i) {
        uint64_t const nBefore = slice.size();
        RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const p = SIG::BuiltIn::CCertificate::Create(slice);
        if (!p) {
            if (slice.size() != nBefore)
                std::abort();
            break;
        }
        if (slice.size() >= nBefore || p->GetKey())
            std::abort();
        ReadSoftware(p);
    }
    return 0;
}
