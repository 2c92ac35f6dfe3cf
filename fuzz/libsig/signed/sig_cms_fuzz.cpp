// SignedData from arbitrary bytes: both scanners over the input and over the content they
// find, then every CSignedData reader over the decoded tree (as a ContentInfo and as a
// SignedData itself), the signer's certificate, the time-stamp token read the same way one
// level down, and a time-stamp token attached and the tree encoded again.
#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigcertificate.h>
#include <libsig/cms/sigcms.h>
#include <libsig/signed/sigsigneddata.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Certificates walked per scanner: far more than any real CMS has.
constexpr int kMaxCertificates = 4096;

char const* const kAttributes[] = {
    "1.2.840.113549.1.9.3", "1.2.840.113549.1.9.4",       "1.2.840.113549.1.9.5",
    "1.2.840.113583.1.1.8", "1.2.840.113549.1.9.16.2.47", "1.2.840.113549.1.9.16.2.14",
};

void Scan(void const* pData, unsigned long nSize)
{
    SIG::CSignedDataScanner scanner;
    scanner.GetContentInfo(pData, nSize);
    void const* p = nullptr;
    unsigned long n = 0;
    int nCount = 0;
    for (bool b = scanner.GetFirstCertificate(pData, nSize, p, n); b && nCount < kMaxCertificates; ++nCount) {
        if (n == 0 || static_cast<unsigned char const*>(p) < static_cast<unsigned char const*>(pData) ||
            static_cast<unsigned char const*>(p) + n > static_cast<unsigned char const*>(pData) + nSize)
            std::abort(); // a certificate outside the input
        // Every other step through GetFirstCertificate, which must continue the walk.
        b = nCount % 2 ? scanner.GetFirstCertificate(pData, nSize, p, n) : scanner.GetNextCertificate(p, n);
    }
}

void ReadSignedData(SIG::CDataValue* pSignedData, int nDepth)
{
    if (!pSignedData)
        return;
    SIG::CSignedData::GetVersion(pSignedData);
    SIG::CSignedData::GetContentInfo(pSignedData);
    SIG::CSignedData::GetCertificates(pSignedData);
    SIG::CSignedData::GetCRLs(pSignedData);
    SIG::CSignedData::GetSignerInfos(pSignedData);
    SIG::CSignedData::GetSignerInfo(pSignedData);
    SIG::CSignedData::GetSignerIdentifier(pSignedData);
    char text[160];
    SIG::CAlgorithmIdentifier::GetOID(SIG::CSignedData::GetDigestAlgorithm(pSignedData), text, sizeof text);
    SIG::CAlgorithmIdentifier::GetOID(SIG::CSignedData::GetSignatureAlgorithm(pSignedData), text, sizeof text);
    SIG::CSignedData::GetSignedAttributes(pSignedData);
    for (char const* szOID : kAttributes) {
        SIG::CSignedData::GetSignedAttribute(pSignedData, szOID);
        SIG::CSignedData::GetUnsignedAttribute(pSignedData, szOID);
    }
    SIG::CSignedData::GetSignedAttribute(pSignedData, nullptr);
    if (RUV::CObjectPtr<SIG::CDataValue> const pSignature = SIG::CSignedData::GetSignature(pSignedData))
        pSignature->GetSize();
    SIG::CSignedData::GetUnsignedAttributes(pSignedData);
    if (RUV::CObjectPtr<SIG::CEmbeddedCertificate> const pSigner = SIG::CSignedData::GetSignerCertificate(pSignedData)) {
        pSigner->GetSubjectName();
        pSigner->GetIssuerName();
        pSigner->GetSha1FP();
    }
    if (RUV::CObjectPtr<SIG::CCMS> const pToken = SIG::CSignedData::GetTimeStamp(pSignedData)) {
        if (nDepth < 2)
            ReadSignedData(pToken->GetSignedData(), nDepth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    unsigned long const n = static_cast<unsigned long>(nSize);
    SIG::CContentInfoScanner contentInfo;
    contentInfo.GetContentType(pData, n);
    void const* pContent = nullptr;
    unsigned long nContent = 0;
    Scan(pData, n);
    if (contentInfo.GetContent(pData, n, pContent, nContent)) {
        if (static_cast<unsigned char const*>(pContent) < pData ||
            static_cast<unsigned char const*>(pContent) + nContent > pData + nSize)
            std::abort(); // content outside the input
        Scan(pContent, nContent);
    }

    SIG::CMessage message(pData, n);
    RUV::CObjectPtr<SIG::CDataValue> const pRoot = message.Decode();
    if (!pRoot)
        return 0;
    ReadSignedData(SIG::CCMS::GetSignedData(pRoot), 0);
    ReadSignedData(pRoot, 0);

    // A token attached to the decoded tree, then removed again; the tree still encodes.
    RUV::CObjectPtr<SIG::CDataValue> const pToken = new SIG::CContentInfo("1.2.840.113549.1.7.2", nullptr);
    SIG::CCMS::SetTimeStamp(pRoot, pToken);
    ReadSignedData(SIG::CCMS::GetSignedData(pRoot), 0);
    SIG::CCMS::SetTimeStamp(pRoot, RUV::CObjectPtr<SIG::CDataValue>());
    SIG::CMessage encoded;
    encoded.Encode(pRoot);
    return 0;
}
