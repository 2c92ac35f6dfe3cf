// The signature validator: checks the signed signature fields of one opened document against
// a validation profile, newest first, with one validation time shared by all fields. Each CMS
// signature, document time-stamp and embedded time-stamp is checked for its format, digests
// and cryptographic signature; the signer's chain is built over the profile's certificate
// sources, with validity, key usage, OCSP and CRL revocation and trust. Every finding, good or
// bad, is a constraint result handed to the one hook OnConstraints; nothing is thrown for a
// bad signature. Logger "c_api".
//
// Profiles, results, contents, certificate records and constraint results are held by shared
// pointers; the document and signature-library objects by the library's reference counts.
#pragma once

#include <rudadu/signature/pdfsignaturefield.h>

#include <libsig/cert/sigcertificate.h>
#include <libsig/cms/sigcms.h>
#include <libsig/hash/sighash.h>
#include <libsig/provider/sigprovider.h>
#include <libsig/revoke/sigdss.h>
#include <libsig/session/sigcertstore.h>
#include <libsig/signed/sigsigneddata.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/system/ruvdate.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace PDF {
class CDocument;
} // namespace PDF

namespace PDFSIGN {
class CDSS;
} // namespace PDFSIGN

namespace SIGVAL {

using TText = RUV::CBasicString<unsigned short>;

// Time-source bits of CValidationOptions::timeSource.
enum : int32_t {
    eTimeSourceTimeStamp = 0x1,        // stored only: a clean time-stamp always supplies the time
    eTimeSourceTimeStampExpired = 0x2, // a time-stamp with only time-related problems supplies it
    eTimeSourceClaimedTime = 0x4,      // the claimed signing time supplies it when no time-stamp did
};

// Certificate-source bits (certificateSources, trustSources, CCertificate::source).
enum : int32_t {
    eSourceSignature = 0x1,
    eSourceDocumentDSS = 0x2,
    eSourceDownload = 0x4, // not a store: the system store may fetch a missing issuer
    eSourceSystem = 0x8,
    eSourceAATL = 0x100,
    eSourceEUTL = 0x200,
    eSourceCustomTrustList = 0x400,
};

// Revocation-source bits of CValidationOptions::revocationInformationSources.
enum : int32_t {
    eRevocationSignature = 0x1,
    eRevocationDocumentDSS = 0x2,
    eRevocationOnline = 0x4,
};

// Revocation check policies; any other value behaves as eRevocationRequired.
enum : int32_t {
    eRevocationRequired = 1,
    eRevocationSupported = 2,
    eRevocationOptional = 3,
    eRevocationNoCheck = 4,
};

// Indications (a greater one is a worse finding).
enum : int32_t {
    eIndicationValid = 1,
    eIndicationInvalid = 2,
    eIndicationIndeterminate = 3,
};

// Sub-indications.
enum : int32_t {
    eSubRevoked = 1,
    eSubHashFailure = 2,
    eSubSigCryptoFailure = 3,
    eSubSigningCertKeyUsage = 4,
    eSubCaCertKeyUsage = 5,
    eSubNotTimeValid = 7,
    eSubFormatFailure = 9,
    eSubIssuerMissing = 14,
    eSubRevocationUnavailable = 20,
    eSubChainIncomplete = 512,
    eSubNoRevocationInfoInCert = 513,
    eSubRevocationInfoMissing = 514,
    eSubRevocationCheckImpossible = 515,
    eSubNotTrusted = 516,
    eSubNone = 1024,
};

class CValidationOptions {
public:
    int32_t timeSource = eTimeSourceTimeStamp | eTimeSourceTimeStampExpired;
    int32_t certificateSources = 0x70F;
    int32_t revocationInformationSources = eRevocationSignature | eRevocationDocumentDSS | eRevocationOnline;
};

class CTrustConstraints {
public:
    // 0 switches the trust check off.
    int32_t trustSources = eSourceAATL | eSourceEUTL | eSourceCustomTrustList;
    int32_t revocationCheckPolicy = eRevocationOptional;
};

class CProfile {
public:
    CProfile();
    virtual ~CProfile();

    std::shared_ptr<CValidationOptions> validationOptions;
    // For signatures.
    std::shared_ptr<CTrustConstraints> signingCertTrustConstraints;
    // For document time-stamps and signature time-stamps.
    std::shared_ptr<CTrustConstraints> timeStampTrustConstraints;
    RUV::CObjectPtr<SIG::CCertificateList> customTrustList;
};

class CDefaultProfile : public CProfile {
public:
    CDefaultProfile() = default;
    ~CDefaultProfile() override;
};

// The time certificates and revocation information are judged at; one object serves a whole
// ValidateSignatures call.
class CValidationTime {
public:
    RUV::CTime time;
    // 1 now or a valid time-stamp, 2 a time-stamp with only time-related problems, 4 the
    // claimed signing time.
    int32_t source = 1;
    // The "M" entry of the field being validated, 0 when absent.
    RUV::CTime claimedTime;
};

// One finding.
class CConstraintResult {
public:
    explicit CConstraintResult(TText message);

    TText message;
    int32_t indication = eIndicationValid;
    int32_t subIndication = eSubNone;
};

using TConstraintResultPtr = std::shared_ptr<CConstraintResult>;

// One certificate of a validation.
class CCertificate {
public:
    explicit CCertificate(RUV::CObjectPtr<SIG::CCertificate> pCertificate, int32_t nSource);

    RUV::CObjectPtr<SIG::CCertificate> certificate;
    // The source bits in which the certificate was found.
    int32_t source = 0;
    TConstraintResultPtr validity;
};

class CCertificateChain {
public:
    // The issuers of the signing certificate, from its issuer up to the last one found.
    std::vector<std::shared_ptr<CCertificate>> certificates;
    // A self-signed certificate was reached.
    bool complete = false;
};

class CSignatureContent {
public:
    explicit CSignatureContent(TConstraintResultPtr pValidity);
    virtual ~CSignatureContent();

    TConstraintResultPtr validity;
};

// A signature that could not be examined.
class CUnsupportedContent : public CSignatureContent {
public:
    explicit CUnsupportedContent(TConstraintResultPtr pValidity);
    ~CUnsupportedContent() override;
};

class CmsSignatureContentBase : public CSignatureContent {
public:
    using CSignatureContent::CSignatureContent;
    ~CmsSignatureContentBase() override;

    CValidationTime validationTime;
    // Of the covered-data digest (SIG::THashAlgorithm).
    int32_t hashAlgorithm = 0;
    std::shared_ptr<CCertificate> signingCertificate;
    std::shared_ptr<CCertificateChain> certificateChain;
};

class CTimeStampContent;

class CmsSignatureContent : public CmsSignatureContentBase {
public:
    using CmsSignatureContentBase::CmsSignatureContentBase;
    ~CmsSignatureContent() override;

    // The embedded signature time-stamp, null when there is none.
    std::shared_ptr<CTimeStampContent> timeStamp;
};

class CTimeStampContent : public CmsSignatureContentBase {
public:
    using CmsSignatureContentBase::CmsSignatureContentBase;
    ~CTimeStampContent() override;

    // The generation time of the token.
    RUV::CDate date;
    // 1 clean so far, 2 only time-related findings so far, 4 any other failure.
    int32_t status = 1;
};

class CValidationResult {
public:
    explicit CValidationResult(int32_t nFieldIndex) : fieldIndex(nFieldIndex) {}

    int32_t fieldIndex;
    std::shared_ptr<CSignatureContent> signatureContent;
};

using TValidationResultPtr = std::shared_ptr<CValidationResult>;
using TSignedFieldArray = RUV::CObjectArray<PDF::PDFSIG::CSignedSignatureField*>;

// Extends the data-part text for a scope: "/" when not empty, the part, and, with a name,
// a colon and the name between double quotation marks. The destructor restores it.
class CDataPartGuard {
public:
    CDataPartGuard(TText& dataPart, unsigned short const* szPart, unsigned short const* szName);
    ~CDataPartGuard();
    CDataPartGuard(CDataPartGuard const&) = delete;
    CDataPartGuard& operator=(CDataPartGuard const&) = delete;

private:
    TText& m_dataPart;
    TText m_saved;
};

// One per validation request; the caller derives and implements the hook.
class CValidator {
public:
    CValidator(PDF::CDocument* pDocument, std::shared_ptr<CProfile> pProfile);
    virtual ~CValidator();
    CValidator(CValidator const&) = delete;
    CValidator& operator=(CValidator const&) = delete;

    // One result per field, the last field of the array first.
    std::vector<TValidationResultPtr> ValidateSignatures(TSignedFieldArray const& fields);
    TValidationResultPtr ValidateSignature(PDF::PDFSIG::CSignedSignatureField* pField, CValidationTime& time);
    // One CMS signature or time-stamp token over the hash of its covered data.
    std::shared_ptr<CmsSignatureContentBase> ValidateSignature(RUV::CObjectPtr<SIG::CCMS> const& pCMS,
                                                               PDF::PDFSIG::CSignedSignatureField::TSigType type,
                                                               bool bEmbedded, RUV::CObjectPtr<SIG::CHash> const& pHash,
                                                               CValidationTime& time);

    // Records one finding (message pieces concatenated, null pieces empty; an error of code
    // other than 0 appended after a blank, at most 511 characters), degrades the current
    // validity and time-stamp status, calls the hook and returns the finding.
    TConstraintResultPtr OnConstraints(std::initializer_list<unsigned short const*> message, RUV::IError* pError,
                                       int32_t nIndication, int32_t nSubIndication);

    std::shared_ptr<CProfile> const& GetProfile() const noexcept { return profile; }

protected:
    // Receives every finding; pDataPart is the data-part text (empty at top level).
    virtual void OnConstraints(TConstraintResultPtr const& pResult, int32_t nFieldIndex,
                               unsigned short const* pDataPart) = 0;

    RUV::CObjectPtr<SIG::BuiltIn::CSession> session;
    PDF::CDocument* document;
    RUV::CObjectPtr<PDFSIGN::CDSS> dss;
    std::shared_ptr<CProfile> profile;
    int32_t fieldIndex = -1;
    TText dataPart;
    TConstraintResultPtr* currentValidity = nullptr;
    int32_t* timeStampStatus = nullptr;

private:
    // The chain, revocation and trust checks of one CMS's signer.
    void CheckCertificates(CmsSignatureContentBase& content, bool bTimeStamp,
                           RUV::CObjectPtr<SIG::CCertificate> const& pSigner,
                           RUV::CObjectPtr<SIG::CCertificateList> const& pCmsStore,
                           RUV::CObjectPtr<SIG::CRevocationInformation> const& pSignatureRI, CValidationTime& time);
    struct TRevocationContext;
    void CheckRevocation(TRevocationContext& context, CCertificate& certificate, CCertificate* pIssuer);
    bool CheckOCSP(TRevocationContext& context, CCertificate& certificate, CCertificate& issuer);
    void CheckCRL(TRevocationContext& context, CCertificate& certificate, CCertificate& issuer);
    void ReportMissingRevocation(TRevocationContext& context);
};

} // namespace SIGVAL
