// The validation handle classes, the validator with its constraint handlers and the
// constraint-result getters.
#include "vorlex_signaturevalidation_c_handles.h"

#include "frame/capi_guard.h"
#include "document/vorlex_c_impl.h"
#include "vorlex_signaturevalidation_c_impl.h"

#include <rudadu/signature/pdfsignaturefield.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvstring.h>

#include <algorithm>

// ---------------------------------------------------------------------------
// The per-type equality slots of the frame: other types answer false.

bool CApiObject::OnEquals(TVorlexSignatureValidation_Validator*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSignatureValidation_ValidationResults*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSignatureValidation_ValidationResult*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSignatureValidation_ConstraintResult*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSignatureValidation_SignatureContent*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSignatureValidation_Certificate*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSignatureValidation_CertificateChain*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSignatureValidation_CustomTrustList*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSignatureValidationProfiles_ValidationOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSignatureValidationProfiles_TrustConstraints*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexSignatureValidationProfiles_Profile*)
{
    return false;
}

// ---------------------------------------------------------------------------
// Handle classes

namespace {

int32_t HashValues(int32_t const* pValues, size_t nCount)
{
    RUV::CHashCRC32 crc;
    crc.BeginHash();
    crc.ContinueHash(pValues, nCount * sizeof(int32_t));
    return static_cast<int32_t>(crc.GetValue());
}

} // namespace

TVorlexSignatureValidation_Validator::~TVorlexSignatureValidation_Validator()
{
    DisconnectChildren();
}

bool TVorlexSignatureValidation_Validator::DoClose()
{
    m_handlersA.clear();
    m_handlersW.clear();
    return true;
}

TVorlexSignatureValidation_ValidationResults::~TVorlexSignatureValidation_ValidationResults()
{
    m_results.clear();
    m_fields.Clear();
    DisconnectChildren();
}

bool TVorlexSignatureValidation_ValidationResults::DoClose()
{
    m_results.clear();
    return true;
}

TVorlexSignatureValidation_ValidationResult::TVorlexSignatureValidation_ValidationResult(
    RUV::CAPIObject* pDocument, TVorlexPdf_SignedSignatureField* pField, SIGVAL::TValidationResultPtr pResult)
    : CApiObject(pDocument), m_pField(pField), m_pResult(std::move(pResult))
{
}

TVorlexSignatureValidation_ValidationResult::~TVorlexSignatureValidation_ValidationResult()
{
    m_pField = nullptr;
    m_pResult.reset();
    DisconnectChildren();
}

bool TVorlexSignatureValidation_ValidationResult::DoClose()
{
    m_pResult.reset();
    m_pField = nullptr;
    return true;
}

TVorlexSignatureValidation_ConstraintResult::~TVorlexSignatureValidation_ConstraintResult()
{
    DisconnectChildren();
}

bool TVorlexSignatureValidation_ConstraintResult::DoClose()
{
    m_pResult.reset();
    return true;
}

TVorlexSignatureValidation_SignatureContent::~TVorlexSignatureValidation_SignatureContent()
{
    DisconnectChildren();
}

bool TVorlexSignatureValidation_SignatureContent::DoClose()
{
    m_pContent.reset();
    return true;
}

TVorlexSignatureValidation_Certificate::~TVorlexSignatureValidation_Certificate()
{
    DisconnectChildren();
}

bool TVorlexSignatureValidation_Certificate::DoClose()
{
    m_pCertificate.reset();
    return true;
}

TVorlexSignatureValidation_CertificateChain::~TVorlexSignatureValidation_CertificateChain()
{
    DisconnectChildren();
}

bool TVorlexSignatureValidation_CertificateChain::DoClose()
{
    m_pChain.reset();
    return true;
}

TVorlexSignatureValidation_CustomTrustList::~TVorlexSignatureValidation_CustomTrustList()
{
    m_pList = nullptr;
    DisconnectChildren();
}

bool TVorlexSignatureValidation_CustomTrustList::DoClose()
{
    m_pList = nullptr;
    return true;
}

TVorlexSignatureValidationProfiles_ValidationOptions::~TVorlexSignatureValidationProfiles_ValidationOptions()
{
    DisconnectChildren();
}

bool TVorlexSignatureValidationProfiles_ValidationOptions::DoClose()
{
    m_pOptions.reset();
    return true;
}

int32_t TVorlexSignatureValidationProfiles_ValidationOptions::HashOf(SIGVAL::CValidationOptions const& options)
{
    int32_t const values[3] = {options.timeSource, options.certificateSources, options.revocationInformationSources};
    return HashValues(values, 3);
}

bool TVorlexSignatureValidationProfiles_ValidationOptions::Same(SIGVAL::CValidationOptions const& a,
                                                                SIGVAL::CValidationOptions const& b) noexcept
{
    return a.timeSource == b.timeSource && a.certificateSources == b.certificateSources &&
           a.revocationInformationSources == b.revocationInformationSources;
}

int32_t TVorlexSignatureValidationProfiles_ValidationOptions::GetHashCode()
{
    // A closed handle hashes as options of zeros.
    return HashOf(m_pOptions ? *m_pOptions : SIGVAL::CValidationOptions{0, 0, 0});
}

bool TVorlexSignatureValidationProfiles_ValidationOptions::OnEquals(
    TVorlexSignatureValidationProfiles_ValidationOptions* pOther)
{
    return m_pOptions && pOther->m_pOptions && Same(*m_pOptions, *pOther->m_pOptions);
}

TVorlexSignatureValidationProfiles_TrustConstraints::~TVorlexSignatureValidationProfiles_TrustConstraints()
{
    DisconnectChildren();
}

bool TVorlexSignatureValidationProfiles_TrustConstraints::DoClose()
{
    m_pConstraints.reset();
    return true;
}

int32_t TVorlexSignatureValidationProfiles_TrustConstraints::HashOf(SIGVAL::CTrustConstraints const& constraints)
{
    int32_t const values[2] = {constraints.trustSources, constraints.revocationCheckPolicy};
    return HashValues(values, 2);
}

bool TVorlexSignatureValidationProfiles_TrustConstraints::Same(SIGVAL::CTrustConstraints const& a,
                                                               SIGVAL::CTrustConstraints const& b) noexcept
{
    return a.trustSources == b.trustSources && a.revocationCheckPolicy == b.revocationCheckPolicy;
}

int32_t TVorlexSignatureValidationProfiles_TrustConstraints::GetHashCode()
{
    return HashOf(m_pConstraints ? *m_pConstraints : SIGVAL::CTrustConstraints{0, 0});
}

bool TVorlexSignatureValidationProfiles_TrustConstraints::OnEquals(
    TVorlexSignatureValidationProfiles_TrustConstraints* pOther)
{
    return m_pConstraints && pOther->m_pConstraints && Same(*m_pConstraints, *pOther->m_pConstraints);
}

TVorlexSignatureValidationProfiles_Profile::~TVorlexSignatureValidationProfiles_Profile()
{
    DisconnectChildren();
}

bool TVorlexSignatureValidationProfiles_Profile::DoClose()
{
    m_pProfile.reset();
    return true;
}

int32_t TVorlexSignatureValidationProfiles_Profile::GetHashCode()
{
    // The hash codes the options and constraint handles of the profile would give.
    using TOptions = TVorlexSignatureValidationProfiles_ValidationOptions;
    using TConstraints = TVorlexSignatureValidationProfiles_TrustConstraints;
    SIGVAL::CProfile const* const pProfile = m_pProfile.get();
    SIGVAL::CValidationOptions const none{0, 0, 0};
    SIGVAL::CTrustConstraints const noConstraints{0, 0};
    auto const options = [&](std::shared_ptr<SIGVAL::CValidationOptions> const& p) {
        return TOptions::HashOf(p ? *p : none);
    };
    auto const constraints = [&](std::shared_ptr<SIGVAL::CTrustConstraints> const& p) {
        return TConstraints::HashOf(p ? *p : noConstraints);
    };
    int32_t const values[3] = {
        pProfile ? options(pProfile->validationOptions) : TOptions::HashOf(none),
        pProfile ? constraints(pProfile->signingCertTrustConstraints) : TConstraints::HashOf(noConstraints),
        pProfile ? constraints(pProfile->timeStampTrustConstraints) : TConstraints::HashOf(noConstraints)};
    return HashValues(values, 3);
}

bool TVorlexSignatureValidationProfiles_Profile::OnEquals(TVorlexSignatureValidationProfiles_Profile* pOther)
{
    SIGVAL::CProfile const* const a = m_pProfile.get();
    SIGVAL::CProfile const* const b = pOther->m_pProfile.get();
    if (!a || !b)
        return false;
    auto const sameOptions = [](auto const& x, auto const& y) {
        return x && y && TVorlexSignatureValidationProfiles_ValidationOptions::Same(*x, *y);
    };
    auto const sameConstraints = [](auto const& x, auto const& y) {
        return x && y && TVorlexSignatureValidationProfiles_TrustConstraints::Same(*x, *y);
    };
    return sameOptions(a->validationOptions, b->validationOptions) &&
           sameConstraints(a->signingCertTrustConstraints, b->signingCertTrustConstraints) &&
           sameConstraints(a->timeStampTrustConstraints, b->timeStampTrustConstraints);
}

TVorlexSignatureValidationProfiles_Default::TVorlexSignatureValidationProfiles_Default()
    : TVorlexSignatureValidationProfiles_Profile(std::make_shared<SIGVAL::CDefaultProfile>())
{
}

// ---------------------------------------------------------------------------
// The engine of one validation

namespace {

// Reports every finding of the engine to the caller's handlers, 8-bit ones first.
class CSignatureValidator : private SIGVAL::CValidator {
public:
    CSignatureValidator(PDF::CDocument* pDocument, std::shared_ptr<SIGVAL::CProfile> pProfile,
                        std::vector<SIGVAL::TValidator_ConstraintHandlerA> handlersA,
                        std::vector<SIGVAL::TValidator_ConstraintHandlerW> handlersW, RUV::CIObjectArray const& fields)
        : SIGVAL::CValidator(pDocument, std::move(pProfile)), m_handlersA(std::move(handlersA)),
          m_handlersW(std::move(handlersW))
    {
        for (int i = 0; i < fields.size(); ++i)
            m_fields.Add(fields.GetAt(i));
    }
    ~CSignatureValidator() override { m_fields.Clear(); }

    using SIGVAL::CValidator::SetDocumentPassword;
    using SIGVAL::CValidator::ValidateSignatures;

private:
    void OnConstraints(SIGVAL::TConstraintResultPtr const& pResult, int32_t nFieldIndex,
                       unsigned short const* pDataPart) override;
    // The field handle under validation with one reference for a handler, or null.
    TVorlexPdf_SignedSignatureField* GetField(int32_t nFieldIndex) const;

    std::vector<SIGVAL::TValidator_ConstraintHandlerA> m_handlersA;
    std::vector<SIGVAL::TValidator_ConstraintHandlerW> m_handlersW;
    RUV::CIObjectArray m_fields;
};

TVorlexPdf_SignedSignatureField* CSignatureValidator::GetField(int32_t nFieldIndex) const
{
    if (nFieldIndex < 0 || nFieldIndex >= m_fields.size())
        return nullptr;
    auto* const pField = dynamic_cast<TVorlexPdf_SignedSignatureField*>(m_fields.GetAt(nFieldIndex));
    if (RUV::IsObjectAddress(pField))
        pField->AddRef();
    return pField;
}

void CSignatureValidator::OnConstraints(SIGVAL::TConstraintResultPtr const& pResult, int32_t nFieldIndex,
                                        unsigned short const* pDataPart)
{
    static unsigned short const s_empty[1] = {0};
    unsigned short const* const szMessage = pResult->message.data() ? pResult->message.data() : s_empty;
    unsigned short const* const szDataPart = pDataPart ? pDataPart : s_empty;
    if (!m_handlersA.empty()) {
        std::string const message = LocaleText(szMessage);
        std::string const dataPart = LocaleText(szDataPart);
        for (SIGVAL::TValidator_ConstraintHandlerA const& handler : m_handlersA) {
            if (handler.pFunction)
                handler.pFunction(handler.pContext, message.c_str(), pResult->indication, pResult->subIndication,
                                  GetField(nFieldIndex), dataPart.c_str());
        }
    }
    for (SIGVAL::TValidator_ConstraintHandlerW const& handler : m_handlersW) {
        if (handler.pFunction)
            handler.pFunction(handler.pContext, szMessage, pResult->indication, pResult->subIndication,
                              GetField(nFieldIndex), szDataPart);
    }
}

char const g_szInvalidValidator[] = "The validator object must be valid.";
char const g_szInvalidDocument[] = "The document object must be valid.";
char const g_szInvalidProfile[] = "The profile object must be valid.";
char const g_szInvalidConstraintResult[] = "The constraint result object must be valid.";

TVorlexSignatureValidation_ValidationResults* Validate(RUV::CLastErrorSetter& setter,
                                                       TVorlexSignatureValidation_Validator* pValidator,
                                                       TVorlexPdf_Document* pDocument,
                                                       TVorlexSignatureValidationProfiles_Profile* pProfile,
                                                       TVorlexSignatureValidation_SignatureSelector iSelector)
{
    RUV::CObjectPtr<TVorlexSignatureValidation_ValidationResults> const pResults(
        new TVorlexSignatureValidation_ValidationResults(pDocument));
    RUV::CObjectPtr<TVorlexPdf_SignatureFieldList> const pList = pDocument->GetSignatures();
    RUV::CIObjectArray const& fields = pList->m_fields;
    auto const signedAt = [&](int i) { return dynamic_cast<TVorlexPdf_SignedSignatureField*>(fields.GetAt(i)); };
    if (iSelector == eVorlexSignatureValidation_SignatureSelector_Latest) {
        for (int i = fields.size() - 1; i >= 0; --i) {
            if (TVorlexPdf_SignedSignatureField* const pField = signedAt(i)) {
                pResults->m_fields.Add(pField);
                break;
            }
        }
    } else if (iSelector == eVorlexSignatureValidation_SignatureSelector_All) {
        for (int i = 0; i < fields.size(); ++i) {
            if (TVorlexPdf_SignedSignatureField* const pField = signedAt(i))
                pResults->m_fields.Add(pField);
        }
    } else {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        // The results handle leaves the document's children when its last reference goes.
        pResults->DisconnectParent();
        return nullptr;
    }

    SIGVAL::TSignedFieldArray engineFields;
    for (int i = 0; i < pResults->m_fields.size(); ++i) {
        auto* const pField = static_cast<TVorlexPdf_SignedSignatureField*>(
            dynamic_cast<TVorlexPdf_SignedSignatureField*>(pResults->m_fields.GetAt(i)));
        engineFields.Add(pField->GetSignature());
    }
    {
        // A handler may close the document: the engine keeps using the document object,
        // so it stays alive until the engine is gone.
        RUV::CObjectPtr<PDF::TBX::CInputDocument> const pKeepDocument(pDocument->m_pInputDocument);
        CSignatureValidator validator(pKeepDocument.get(), pProfile->m_pProfile, pValidator->m_handlersA,
                                      pValidator->m_handlersW, pResults->m_fields);
        validator.SetDocumentPassword(pDocument->GetPassword());
        std::vector<SIGVAL::TValidationResultPtr> results = validator.ValidateSignatures(engineFields);
        // Closed with the document meanwhile: a closed results handle holds no results.
        if (pResults->GetParent())
            pResults->m_results = std::move(results);
    }
    pResults->AddRef();
    return pResults.get();
}

template <class R, class F>
R WithValidator(TVorlexSignatureValidation_Validator* pValidator, R failure, F&& body)
{
    RUV::CLastErrorSetter setter;
    if (!IsValidHandle(pValidator)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidValidator);
        return failure;
    }
    return GuardedAnyCall(setter, failure, [&] { return body(setter); });
}

template <class H, class F>
int RemoveHandler(std::vector<H>& handlers, void* pContext, F pFunction, RUV::CLastErrorSetter& setter)
{
    auto const found = std::find_if(handlers.begin(), handlers.end(), [&](H const& entry) {
        return entry.pContext == pContext && entry.pFunction == pFunction;
    });
    if (found == handlers.end()) {
        SetApiError(setter, eVorlex_Error_NotFound);
        return 0;
    }
    handlers.erase(found);
    return 1;
}

TVorlexSignatureValidation_ConstraintResult* CheckConstraintResult(RUV::CLastErrorSetter& setter,
                                                                   TVorlexSignatureValidation_ConstraintResult* pResult)
{
    auto* const pTyped = TypedHandle<TVorlexSignatureValidation_ConstraintResult>(pResult);
    if (!pTyped)
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidConstraintResult);
    return pTyped;
}

} // namespace

extern "C" {

VORLEX_API TVorlexSignatureValidation_Validator* VorlexSignatureValidation_Validator_New(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedAnyCall(setter, static_cast<TVorlexSignatureValidation_Validator*>(nullptr), [&] {
        auto* const pValidator = new TVorlexSignatureValidation_Validator();
        pValidator->AddRef();
        return pValidator;
    });
}

VORLEX_API TVorlexSignatureValidation_ValidationResults* VorlexSignatureValidation_Validator_Validate(
    TVorlexSignatureValidation_Validator* pValidator, TVorlexPdf_Document* pDocument,
    TVorlexSignatureValidationProfiles_Profile* pProfile, TVorlexSignatureValidation_SignatureSelector iSelector)
{
    CDocumentLock const lock(pDocument);
    RUV::CLastErrorSetter setter;
    auto* const pTypedValidator = TypedHandle<TVorlexSignatureValidation_Validator>(pValidator);
    if (!pTypedValidator) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidValidator);
        return nullptr;
    }
    auto* const pTypedDocument = TypedHandle<TVorlexPdf_Document>(pDocument);
    if (!pTypedDocument) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidDocument);
        return nullptr;
    }
    auto* const pTypedProfile = TypedHandle<TVorlexSignatureValidationProfiles_Profile>(pProfile);
    if (!pTypedProfile) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidProfile);
        return nullptr;
    }
    return GuardedAnyCall(setter, static_cast<TVorlexSignatureValidation_ValidationResults*>(nullptr), [&] {
        return Validate(setter, pTypedValidator, pTypedDocument, pTypedProfile, iSelector);
    });
}

VORLEX_API int VorlexSignatureValidation_Validator_AddConstraintHandlerA(
    TVorlexSignatureValidation_Validator* pValidator, void* pContext,
    TVorlexSignatureValidation_Validator_ConstraintHandlerA pFunction)
{
    return WithValidator<int>(pValidator, 0, [&](RUV::CLastErrorSetter&) {
        pValidator->m_handlersA.push_back({pContext, pFunction});
        return 1;
    });
}

VORLEX_API int VorlexSignatureValidation_Validator_AddConstraintHandlerW(
    TVorlexSignatureValidation_Validator* pValidator, void* pContext,
    TVorlexSignatureValidation_Validator_ConstraintHandlerW pFunction)
{
    return WithValidator<int>(pValidator, 0, [&](RUV::CLastErrorSetter&) {
        pValidator->m_handlersW.push_back({pContext, pFunction});
        return 1;
    });
}

VORLEX_API int VorlexSignatureValidation_Validator_RemoveConstraintHandlerA(
    TVorlexSignatureValidation_Validator* pValidator, void* pContext,
    TVorlexSignatureValidation_Validator_ConstraintHandlerA pFunction)
{
    return WithValidator<int>(pValidator, 0, [&](RUV::CLastErrorSetter& setter) {
        return RemoveHandler(pValidator->m_handlersA, pContext, pFunction, setter);
    });
}

VORLEX_API int VorlexSignatureValidation_Validator_RemoveConstraintHandlerW(
    TVorlexSignatureValidation_Validator* pValidator, void* pContext,
    TVorlexSignatureValidation_Validator_ConstraintHandlerW pFunction)
{
    return WithValidator<int>(pValidator, 0, [&](RUV::CLastErrorSetter& setter) {
        return RemoveHandler(pValidator->m_handlersW, pContext, pFunction, setter);
    });
}

VORLEX_API size_t VorlexSignatureValidation_ConstraintResult_GetMessageA(
    TVorlexSignatureValidation_ConstraintResult* pResult, char* pBuffer, size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    if (!CheckConstraintResult(setter, pResult))
        return 0;
    return GuardedAnyCall(setter, size_t(0), [&] {
        static unsigned short const s_empty[1] = {0};
        unsigned short const* const szMessage = pResult->m_pResult->message.data();
        return GetLocaleTextExact(szMessage ? szMessage : s_empty, pBuffer, nBufferSize);
    });
}

VORLEX_API size_t VorlexSignatureValidation_ConstraintResult_GetMessageW(
    TVorlexSignatureValidation_ConstraintResult* pResult, TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    if (!CheckConstraintResult(setter, pResult))
        return 0;
    return GetTextExact(pResult->m_pResult->message.data(), pBuffer, nBufferSize);
}

VORLEX_API TVorlexSignatureValidation_Indication VorlexSignatureValidation_ConstraintResult_GetIndication(
    TVorlexSignatureValidation_ConstraintResult* pResult)
{
    RUV::CLastErrorSetter setter;
    if (!CheckConstraintResult(setter, pResult))
        return 0;
    return pResult->m_pResult->indication;
}

VORLEX_API TVorlexSignatureValidation_SubIndication VorlexSignatureValidation_ConstraintResult_GetSubIndication(
    TVorlexSignatureValidation_ConstraintResult* pResult)
{
    RUV::CLastErrorSetter setter;
    if (!CheckConstraintResult(setter, pResult))
        return 0;
    return pResult->m_pResult->subIndication;
}

} // extern "C"
