// Whole-process signature validation, timed from outside by farm-bench against poppler's
// pdfsig. signaturevalidation_fixtures.py OUTDIR many 50 makes OUTDIR/many.pdf (50
// incremental signatures by a software key) and the NSS database; then, for example:
//
//   farm-bench -n 5 -- build-bench/bench/libsign/sigvalidate_bench DIR/many.pdf DIR/root.der
//     --vs "pdfsig -no-ocsp -nssdir sql:DIR/nss DIR/many.pdf"    (one line)
//
// The program validates every signed field of INPUT with the offline sources (no online
// revocation, no issuer downloads), trusting the certificate in ROOT through the custom
// trust list, and prints the number of fields and findings. Exit status 0 when every field
// got a result.
#include <libsign/validation/signaturevalidation.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/signature/pdfsignaturefield.h>
#include <rudadu/toolbox/pdftoolbox.h>

#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <cstdio>
#include <memory>

namespace {

class CCounter : public SIGVAL::CValidator {
public:
    using SIGVAL::CValidator::CValidator;
    long nFindings = 0;
    long nWorst = 0;

protected:
    void OnConstraints(SIGVAL::TConstraintResultPtr const& pResult, int32_t, unsigned short const*) override
    {
        ++nFindings;
        nWorst = pResult->indication > nWorst ? pResult->indication : nWorst;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT ROOT\n", argv[0]);
        return 2;
    }
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(nullptr));
    RUV::CObjectPtr<PDF::TBX::CInputDocument> const pDoc(new PDF::TBX::CInputDocument(pPlug.get()));
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(argv[1], RUV::CFileStream::eRead));
    if (!pDoc->Open(pStream.get(), nullptr, PDF::CTextString(), false, true)) {
        std::fprintf(stderr, "the document cannot be opened\n");
        return 1;
    }
    auto const pProfile = std::make_shared<SIGVAL::CDefaultProfile>();
    pProfile->validationOptions->certificateSources = 0x70B;
    pProfile->validationOptions->revocationInformationSources = 0x3;
    pProfile->customTrustList = new SIG::CCertificateList("custom");
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pRoot(new RUV::CFileStream(argv[2], RUV::CFileStream::eRead));
    pProfile->customTrustList->AddCertificate(SIG::BuiltIn::CSystemCertificateStore::ReadCertificate(pRoot).get());

    PDF::PDFSIG::TSignatureFieldArray const list = PDF::PDFSIG::CSignatureField::LoadSignatures(pDoc.get());
    SIGVAL::TSignedFieldArray fields;
    for (int i = 0; i < list.size(); ++i)
        if (auto* pSigned = dynamic_cast<PDF::PDFSIG::CSignedSignatureField*>(list[i]))
            fields.push_back(pSigned);
    CCounter validator(pDoc.get(), pProfile);
    std::vector<SIGVAL::TValidationResultPtr> const results = validator.ValidateSignatures(fields);
    std::printf("%zu fields, %ld findings, worst indication %ld\n", results.size(), validator.nFindings,
                validator.nWorst);
    return results.size() == static_cast<size_t>(fields.size()) ? 0 : 1;
}
