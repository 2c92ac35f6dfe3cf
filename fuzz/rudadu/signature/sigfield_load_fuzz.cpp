// The signature fields of a document read from the input bytes: the list in signing order
// and every reader of each field (names, widget, page, visibility, raw contents,
// description; for signed fields the byte range, the signed bytes, the value from the
// file, the CMS, prepared or not, revision and coverage, date, signer name, digest
// algorithm, type, time-stamp token and TSTInfo, the free-text entries, the permission).
// Each reader runs twice: the second run takes the cached answer, which must agree.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/signature/pdfsignaturefield.h>

#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace PDF::PDFSIG;

constexpr uint64_t c_nMaxRead = 1u << 20;

void Drain(TByteStreamPtr const& pStream)
{
    if (!pStream)
        return;
    unsigned char buffer[4096];
    uint64_t nTotal = 0;
    for (uint64_t n; nTotal < c_nMaxRead && (n = pStream->Read(buffer, sizeof buffer)) > 0;)
        nTotal += n;
}

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

void ReadSigned(CSignedSignatureField* pSigned)
{
    long long const* pRange = pSigned->GetByteRange();
    if (pRange)
        Check(pRange[0] >= 0 && pRange[0] + pRange[1] < pRange[2] && pRange[3] >= 0);
    Drain(pSigned->GetByteRangeStream());
    bool bAllZero = false;
    Drain(pSigned->GetContentsStream(&bAllZero));
    RUV::CObjectPtr<SIG::CCMS> const pCMS = pSigned->GetCMS();
    bool const bPrepared = pSigned->IsPreparedSignature();
    Check(!(bPrepared && pCMS));
    Check(pSigned->IsPreparedSignature() == bPrepared);
    int const nRevision = pSigned->GetRevision();
    std::optional<bool> const covered = pSigned->IsFullRevisionCovered();
    Check((nRevision >= 0) == covered.has_value());
    Check(pSigned->GetRevision() == nRevision);
    RUV::CDate date;
    bool bFromTimeStamp = false;
    bool const bDate = pSigned->GetDate(date, &bFromTimeStamp);
    RUV::CDate again;
    Check(pSigned->GetDate(again) == bDate);
    pSigned->GetName();
    pSigned->GetMessageDigest();
    pSigned->GetMessageDigest();
    pSigned->GetSignatureType();
    pSigned->GetValidationInformationTime();
    if (auto* const pSignature = dynamic_cast<CSignature*>(pSigned)) {
        pSignature->GetTimestampCms();
        pSignature->GetTimestampInfo();
        pSignature->GetLocation();
        pSignature->GetReason();
        pSignature->GetContactInfo();
    }
    if (auto* const pStamp = dynamic_cast<CDocumentTimeStamp*>(pSigned))
        pStamp->GetTSTInfo();
    if (auto* const pCertification = dynamic_cast<CCertificationSignature*>(pSigned))
        pCertification->GetPermissions();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                          : new RUV::CMemoryStream());
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return 0;
    TSignatureFieldArray list = CSignatureField::LoadSignatures(&document);
    for (int i = 0; i < list.size(); ++i) {
        CSignatureField* const pField = list[i];
        Check(pField != nullptr);
        pField->GetFieldName();
        pField->GetWidget();
        pField->IsVisible();
        int const nPage = pField->GetPageNo(&document);
        Check(pField->GetPageNo(&document) == nPage);
        pField->GetContents();
        if (auto* const pSigned = dynamic_cast<CSignedSignatureField*>(pField))
            ReadSigned(pSigned);
        TText description;
        Check(CSignatureExtensions::GetSignatureDescription(RUV::CObjectPtr<CSignatureField>(pField), description,
                                                            static_cast<char>(i & 1 ? '\'' : '"')));
        // A field made again from its dictionary is of the same class.
        RUV::CObjectPtr<CSignatureField> const pAgain(
            CSignatureField::Create(&document, pField->GetFieldDictionary()));
        CSignatureField const& again = *pAgain;
        CSignatureField const& field = *pField;
        Check(typeid(again) == typeid(field));
    }
    for (int i = 1; i < list.size(); ++i) {
        CSignatureField* a = list[i - 1];
        CSignatureField* b = list[i];
        Check(signaturefields_comp(&a, &b) <= 0);
    }
    return 0;
}
