// The signature validator on a document from arbitrary bytes: every signed field validated
// with the offline sources only (signature, document security store, system store, custom
// trust list; no downloads, no online revocation), and a hook that reads every finding and
// then every result with its contents, certificates and chain.
#include <libsign/validation/signaturevalidation.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/signature/pdfsignaturefield.h>
#include <rudadu/toolbox/pdftoolbox.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// Aborts rather than using assert, so a broken expectation stops the fuzzer even in builds with
// NDEBUG.
void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

// Reads every unit up to the terminator, so a string without one can show up as an out-of-bounds
// read under a sanitizer. Null counts as length 0.
size_t Length(unsigned short const* sz)
{
    size_t n = 0;
    while (sz && sz[n])
        ++n;
    return n;
}

class CReader : public SIGVAL::CValidator {
public:
    using SIGVAL::CValidator::CValidator;
    // Running sum of the text lengths the hook has read; the entry point carries it on into its
    // return value.
    size_t nUnits = 0;

protected:
    void OnConstraints(SIGVAL::TConstraintResultPtr const& pResult, int32_t nFieldIndex,
                       unsigned short const* pDataPart) override
    {
        Check(pResult != nullptr);
        Check(pResult->indication >= 1 && pResult->indication <= 3);
        // -1 is the only negative index accepted. The field count is not known here, so there is
        // no upper bound.
        Check(nFieldIndex >= -1);
        nUnits += Length(pResult->message.data()) + Length(pDataPart);
    }
};

void ReadCertificate(std::shared_ptr<SIGVAL::CCertificate> const& pCertificate, size_t& nUnits)
{
    if (!pCertificate)
        return;
    // Validity must be set even when the inner certificate is null, so it is checked first.
    Check(pCertificate->validity != nullptr);
    if (pCertificate->certificate)
        nUnits += Length(pCertificate->certificate->GetSubjectName()) +
                  Length(pCertificate->certificate->GetIssuerName());
}

void ReadContent(SIGVAL::CSignatureContent const* pContent, size_t& nUnits, int nDepth)
{
    // Each nested time stamp adds one to the depth: contents at depths 0, 1 and 2 pass, and one at
    // depth 3 aborts, which also bounds the recursion.
    Check(pContent != nullptr && pContent->validity != nullptr && nDepth < 3);
    nUnits += Length(pContent->validity->message.data());
    auto const* pCms = dynamic_cast<SIGVAL::CmsSignatureContentBase const*>(pContent);
    // Content of another kind has only its validity message read.
    if (!pCms)
        return;
    ReadCertificate(pCms->signingCertificate, nUnits);
    if (pCms->certificateChain) {
        Check(pCms->certificateChain->certificates.size() <= 64);
        for (auto const& pIssuer : pCms->certificateChain->certificates)
            ReadCertificate(pIssuer, nUnits);
    }
    if (auto const* pSignature = dynamic_cast<SIGVAL::CmsSignatureContent const*>(pContent))
        if (pSignature->timeStamp)
            ReadContent(pSignature->timeStamp.get(), nUnits, nDepth + 1);
    if (auto const* pStamp = dynamic_cast<SIGVAL::CTimeStampContent const*>(pContent))
        Check(pStamp->status == 1 || pStamp->status == 2 || pStamp->status == 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    // Declared before the document, which gets its raw pointer, because locals are destroyed in
    // reverse order.
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(nullptr));
    RUV::CObjectPtr<PDF::TBX::CInputDocument> const pDoc(new PDF::TBX::CInputDocument(pPlug.get()));
    PDF::CByteStreamPtr const pStream(new RUV::CMemoryStream(data, size));
    if (!pDoc->Open(pStream.get(), nullptr, PDF::CTextString(), false, true))
        return 0;
    PDF::PDFSIG::TSignatureFieldArray const list = PDF::PDFSIG::CSignatureField::LoadSignatures(pDoc.get());
    // Unsigned fields fail the cast and are left out. With three fields, one of them unsigned, two
    // results are expected and fieldIndex must be 0 or 1.
    SIGVAL::TSignedFieldArray fields;
    for (int i = 0; i < list.size(); ++i)
        if (auto* pSigned = dynamic_cast<PDF::PDFSIG::CSignedSignatureField*>(list[i]))
            fields.push_back(pSigned);

    auto const pProfile = std::make_shared<SIGVAL::CDefaultProfile>();
    pProfile->validationOptions->certificateSources = 0x70B;
    pProfile->validationOptions->revocationInformationSources = 0x3;
    pProfile->validationOptions->timeSource = 0x7;
    // The input's length picks the policy, so no byte is taken from the document: 1000 bytes give
    // 1, 1003 give 4.
    pProfile->signingCertTrustConstraints->revocationCheckPolicy = 1 + static_cast<int>(size % 4);
    CReader validator(pDoc.get(), pProfile);
    std::vector<SIGVAL::TValidationResultPtr> const results = validator.ValidateSignatures(fields);
    Check(results.size() == static_cast<size_t>(fields.size()));
    // Copied only after validation, once the hook has added its share.
    size_t nUnits = validator.nUnits;
    for (auto const& pResult : results) {
        Check(pResult && pResult->signatureContent);
        Check(pResult->fieldIndex >= 0 && pResult->fieldIndex < fields.size());
        ReadContent(pResult->signatureContent.get(), nUnits, 0);
    }
    // Using the sum keeps the reads from being optimized away; the result is 0 in practice.
    return nUnits == SIZE_MAX;
}
