// The validator around one document: profile defaults, the shared validation time, the
// reporting of findings and the per-field steps before the CMS is examined.
#include <libsign/validation/signaturevalidation.h>

#include <libsign/signer/pdfsign_signer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <utility>

namespace SIGVAL {

namespace {

// Turns signed fields into validation results and gathers the findings made on the way. One
// CValidationTime is passed by reference from field to field, last to first, so a change made
// during one field is seen by the next. For each field the CMS is decoded and the byte range
// hashed before both go to the overload that examines the CMS; an earlier failure yields
// unsupported content instead. Findings pass through OnConstraints, which updates whatever verdict
// and time-stamp status the validator currently points at, so those pointers and dataPart must be
// set for the right scope beforehand.
unsigned short const* U(char16_t const* szText)
{
    return reinterpret_cast<unsigned short const*>(szText);
}

// The thread's last error, null when it has none (which counts as code 0).
RUV::IError* LastError()
{
    return RUV::IError::s_lastError;
}

constexpr uint64_t kChunkSize = 8192;
// Room for the text of an appended error, terminator included.
constexpr unsigned long kErrorTextSize = 512;

} // namespace

// All three parts start out non-null; the CValidator constructor fills them again if a caller has
// cleared one.
CProfile::CProfile()
    : validationOptions(std::make_shared<CValidationOptions>()),
      signingCertTrustConstraints(std::make_shared<CTrustConstraints>()),
      timeStampTrustConstraints(std::make_shared<CTrustConstraints>())
{
}

CProfile::~CProfile() = default;
CDefaultProfile::~CDefaultProfile() = default;

CConstraintResult::CConstraintResult(TText text) : message(std::move(text)) {}

// Each certificate gets its own "valid" verdict object. While currentValidity points at it, a
// finding replaces it only when its indication ranks higher, so further valid findings leave this
// text in place.
CCertificate::CCertificate(RUV::CObjectPtr<SIG::CCertificate> pCertificate, int32_t nSource)
    : certificate(std::move(pCertificate)), source(nSource),
      validity(std::make_shared<CConstraintResult>(TText(U(u"The certificate is valid."))))
{
}

CSignatureContent::CSignatureContent(TConstraintResultPtr pValidity) : validity(std::move(pValidity)) {}
CSignatureContent::~CSignatureContent() = default;
CUnsupportedContent::CUnsupportedContent(TConstraintResultPtr pValidity) : CSignatureContent(std::move(pValidity)) {}
CUnsupportedContent::~CUnsupportedContent() = default;
CmsSignatureContentBase::~CmsSignatureContentBase() = default;
CmsSignatureContent::~CmsSignatureContent() = default;
CTimeStampContent::~CTimeStampContent() = default;

// Appends one step to the path that findings are reported under. With "a" already there, part
// "certificate" and name "B" give a/certificate:"B"; without a name the colon and quotes are left
// out. The old text is saved before the early return, so the destructor can restore it in every
// case.
CDataPartGuard::CDataPartGuard(TText& dataPart, unsigned short const* szPart, unsigned short const* szName)
    : m_dataPart(dataPart), m_saved(dataPart)
{
    if (!szPart || !*szPart)
        return;
    if (!m_dataPart.empty())
        m_dataPart += static_cast<unsigned short>('/');
    m_dataPart += szPart;
    if (szName && *szName) {
        m_dataPart += static_cast<unsigned short>(':');
        m_dataPart += static_cast<unsigned short>('"');
        m_dataPart += szName;
        m_dataPart += static_cast<unsigned short>('"');
    }
}

// Puts back the whole saved text, so nested guards must end in reverse order of creation, as local
// variables do.
CDataPartGuard::~CDataPartGuard()
{
    m_dataPart = std::move(m_saved);
}

// A null profile is replaced by the default one. Missing parts are filled in on the shared profile
// object itself, so the caller sees them too.
CValidator::CValidator(PDF::CDocument* pDocument, std::shared_ptr<CProfile> pProfile)
    : session(new SIG::BuiltIn::CSession()), document(pDocument), profile(std::move(pProfile))
{
    if (!profile)
        profile = std::make_shared<CDefaultProfile>();
    // CheckCertificates dereferences the options without a test, so they must exist from here on.
    if (!profile->validationOptions)
        profile->validationOptions = std::make_shared<CValidationOptions>();
    if (!profile->signingCertTrustConstraints)
        profile->signingCertTrustConstraints = std::make_shared<CTrustConstraints>();
    if (!profile->timeStampTrustConstraints)
        profile->timeStampTrustConstraints = std::make_shared<CTrustConstraints>();
    // Without a document dss stays null, and CheckCertificates tests for that before it uses the
    // document's store or revocation data.
    if (pDocument)
        dss = new PDFSIGN::CDSS(pDocument, false);
}

CValidator::~CValidator() = default;

// Results come in reverse field order, and null fields leave no entry: of three fields with the
// middle one null, the results are for indices 2 and 0. Match results to fields by their stored
// index, not by position.
std::vector<TValidationResultPtr> CValidator::ValidateSignatures(TSignedFieldArray const& fields)
{
    CValidationTime time;
    time.time = RUV::CTime::Now();
    time.source = 1;
    time.claimedTime = RUV::CTime(0);

    std::vector<TValidationResultPtr> results;
    results.reserve(static_cast<size_t>(fields.size()));
    // The order matters because CheckCertificates may set the shared time to a time-stamp's date,
    // and fields with lower indices are then judged at that time.
    for (int i = fields.size() - 1; i >= 0; --i) {
        RUV::CObjectPtr<PDF::PDFSIG::CSignedSignatureField> const pField(fields[i]);
        if (!pField)
            continue;
        // OnConstraints reports under fieldIndex, so it is set for the duration of the call and
        // then restored.
        int32_t const nPrevious = fieldIndex;
        fieldIndex = i;
        results.push_back(ValidateSignature(pField.get(), time));
        fieldIndex = nPrevious;
    }
    return results;
}

TValidationResultPtr CValidator::ValidateSignature(PDF::PDFSIG::CSignedSignatureField* pField, CValidationTime& time)
{
    auto pResult = std::make_shared<CValidationResult>(fieldIndex);
    // Reports the finding and stores its verdict as unsupported content, so a failed field still
    // returns a non-null result.
    auto const fail = [&](std::initializer_list<unsigned short const*> message, RUV::IError* pError, int32_t nIndication,
                          int32_t nSubIndication) {
        pResult->signatureContent =
            std::make_shared<CUnsupportedContent>(OnConstraints(message, pError, nIndication, nSubIndication));
        return pResult;
    };
    if (!RUV::IsObjectAddress(pField))
        return fail({U(u"Unable to read byte range stream.")}, nullptr, eIndicationIndeterminate, eSubFormatFailure);

    bool bPrepared = false;
    PDF::PDFSIG::TByteStreamPtr const pContents = pField->GetContentsStream(&bPrepared);
    if (!pContents)
        return fail({}, LastError(), eIndicationInvalid, eSubFormatFailure);
    if (bPrepared)
        return fail({U(u"Signature field is not signed but only a prepared signature.")}, nullptr, eIndicationInvalid,
                    eSubFormatFailure);

    SIG::CMessage message(0);
    if (!message.Read(pContents.get()))
        return fail({}, LastError(), eIndicationInvalid, eSubFormatFailure);

    PDF::PDFSIG::CSignedSignatureField::TSigType const type = pField->GetSignatureType();
    RUV::CObjectPtr<SIG::CCMS> pCMS;
    if (RUV::CObjectPtr<SIG::CDataValue> const pValue = message.Decode())
        pCMS = SIG::CCMS::FromValue(pValue.get());
    // A missing CMS is told apart by the field's type: an unknown type is an unsupported format, a
    // known one a value that could not be decoded.
    if (!pCMS) {
        if (type == PDF::PDFSIG::CSignedSignatureField::eSigTypeUnknown)
            return fail({U(u"Unsupported signature format.")}, nullptr, eIndicationInvalid, eSubFormatFailure);
        return fail({U(u"Cannot decode signature value.")}, LastError(), eIndicationInvalid, eSubFormatFailure);
    }

    char szOID[81] = {};
    RUV::CObjectPtr<SIG::CAlgorithmIdentifier> const pDigest = pField->GetMessageDigest();
    if (!pDigest || !SIG::CAlgorithmIdentifier::GetOID(pDigest.get(), szOID, sizeof(szOID)) || !szOID[0])
        return fail({U(u"Unable to determine message digest algorithm.")}, LastError(), eIndicationInvalid,
                    eSubFormatFailure);

    RUV::CObjectPtr<SIG::CHash> const pHash = session->CreateHash(szOID);
    if (!pHash)
        return fail({}, LastError(), eIndicationIndeterminate, eSubSigCryptoFailure);

    PDF::PDFSIG::TByteStreamPtr const pRange = pField->GetByteRangeStream();
    // The stream is rewound first, since the hash must cover the byte range from its start.
    if (!pRange || !pRange->IsValid() || !pRange->Reset())
        return fail({U(u"Unable to read byte range stream.")}, nullptr, eIndicationIndeterminate, eSubFormatFailure);
    {
        std::vector<unsigned char> chunk(kChunkSize);
        for (;;) {
            // Zero ends the data and a negative count is a read failure, which must be caught
            // before the cast to unsigned. If reads fill the buffer, 20000 bytes arrive as 8192,
            // 8192 and 3616.
            int64_t const nRead = pRange->Read2(chunk.data(), kChunkSize);
            if (nRead == 0)
                break;
            if (nRead < 0)
                return fail({U(u"Unable to read byte range stream.")}, nullptr, eIndicationIndeterminate,
                            eSubFormatFailure);
            pHash->AddData(chunk.data(), static_cast<unsigned long>(nRead));
        }
    }

    // Cleared first because the object is shared: without a valid "M" entry, the claimed time of
    // the previously handled field would otherwise remain.
    time.claimedTime = RUV::CTime(0);
    if (PDF::CObjectPtr const& pSignature = pField->GetSignatureDictionary()) {
        if (PDF::CObjectPtr const pM = pSignature->GetEntry("M")) {
            PDF::CDate const date(pM);
            if (date.IsValid())
                time.claimedTime = date.GetTime();
        }
    }

    pResult->signatureContent = ValidateSignature(pCMS, type, false, pHash, time);
    return pResult;
}

// Joins the message parts, skipping null ones, and appends the error's text when its code is not
// 0. The result is returned even when it does not become the current verdict.
TConstraintResultPtr CValidator::OnConstraints(std::initializer_list<unsigned short const*> message,
                                               RUV::IError* pError, int32_t nIndication, int32_t nSubIndication)
{
    TText text;
    for (unsigned short const* szPart : message)
        if (szPart)
            text += szPart;
    if (pError && pError->GetCode() != 0) {
        unsigned short szError[kErrorTextSize] = {};
        if (pError->FormatMessage(szError, kErrorTextSize) > 1 && szError[0]) {
            if (!text.empty())
                text += static_cast<unsigned short>(' ');
            text += szError;
        }
    }
    auto pResult = std::make_shared<CConstraintResult>(std::move(text));
    pResult->indication = nIndication;
    pResult->subIndication = nSubIndication;

    // The verdict only gets worse: a higher indication replaces it, an equal or lower one does
    // not, so the first finding of the worst rank is kept.
    if (currentValidity) {
        if (!*currentValidity || (*currentValidity)->indication < nIndication)
            *currentValidity = pResult;
    }
    // Status 1 lets CheckCertificates adopt the time-stamp's date, 2 does so only if the options
    // accept expired time-stamps, and 4 rules it out. A failed OCSP download turns 1 into 2, a
    // revoked certificate then makes it 4, and a later expiry leaves it at 4. Valid findings
    // change nothing.
    if (timeStampStatus) {
        bool const bTimeRelated =
            (nIndication == eIndicationInvalid &&
             (nSubIndication == eSubNotTimeValid || nSubIndication == eSubRevocationCheckImpossible)) ||
            (nIndication == eIndicationIndeterminate && nSubIndication == eSubRevocationUnavailable);
        if (bTimeRelated) {
            if (*timeStampStatus == 1)
                *timeStampStatus = 2;
        } else if (nIndication == eIndicationInvalid || nIndication == eIndicationIndeterminate) {
            *timeStampStatus = 4;
        }
    }

    // Passed on last, after the verdict and status are updated, and for every finding, including
    // those that did not change the verdict.
    OnConstraints(pResult, fieldIndex, dataPart.data());
    return pResult;
}

} // namespace SIGVAL
