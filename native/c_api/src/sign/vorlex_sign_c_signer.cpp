// The seven actions of the signer handle: sign, certify, add a document time-stamp, add an
// empty signature field, add a prepared signature, sign a prepared signature, and process
// (rewrite with the output options only). Each checks its arguments, builds one signing
// engine over a fresh error handler, copies a duplicate of the input document's stream into
// the caller's output stream, reopens the output as a new document handle and records one
// usage event. Logger "c_api".
#include "vorlex_sign_c_handles.h"

#include "vorlex_sign_c_actions.h"
#include "vorlex_sign_c_impl.h"

#include "frame/capi_guard.h"
#include "frame/capi_usage.h"
#include <libsign/signer/pdfsign_signer.h>
#include "document/vorlex_c_impl.h"

#include <rudadu/syntax/pdfstring.h>
#include <rudadu/toolbox/pdftoolbox.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include <cstdint>
#include <optional>

namespace {

char const g_szInvalidSigner[] = "The signer object must be valid.";
char const g_szInvalidDocument[] = "The document object must be valid.";
char const g_szInvalidSignatureConfiguration[] = "The signature configuration object must be valid.";
char const g_szInvalidTimestampConfiguration[] = "The time-stamp configuration object must be valid.";
char const g_szInvalidFieldOptions[] = "The signature field options object must be valid.";
char const g_szNullOutput[] = "Argument output stream must not be null.";
char const g_szUnreadableOutput[] = "Argument output stream must be a readable stream.";
char const g_szUnwritableOutput[] = "Argument output stream must be a writeable stream.";
char const g_szUnseekableOutput[] = "Argument output stream must be a seekable stream.";
char const g_szInvalidPermissions[] = "The permission options object must be valid.";
char const g_szInvalidOutputOptions[] = "The signer output options object must be valid.";
char const g_szInvalidProvider[] = "The provider object must be valid.";

enum class TAction { eSign, eCertify, eTimestamp, eField, ePrepared, eSignPrepared, eProcess };

// What one action was given, its handles already checked.
struct SArguments {
    TAction eAction;
    char const* szSubfeature;
    TVorlexSign_Signer* pSigner = nullptr;
    TVorlexPdf_Document* pDocument = nullptr;
    TVorlexSign_SignatureConfiguration* pSignature = nullptr;
    TVorlexSign_TimestampConfiguration* pTimestamp = nullptr;
    TVorlexSign_SignatureFieldOptions* pField = nullptr;
    TVorlexSys_StreamDescriptor const* pOutput = nullptr;
    TVorlexSign_MdpPermissionOptions* pPermissions = nullptr;
    TVorlexSign_OutputOptions* pOutputOptions = nullptr;
    TVorlexCryptoProviders_Provider* pProvider = nullptr;
};

// The values of the output options that a usage event keeps (whether passwords are set,
// never the passwords).
Analytics::TSignOutputOptionsValues UsageValues(TVorlexSign_OutputOptions const& options)
{
    Analytics::TSignOutputOptionsValues values;
    if (TVorlexPdf_Encryption const* const pEncryption = options.GetEncryption()) {
        Analytics::TEncryptionValues encryption;
        encryption.bUserPassword = !pEncryption->m_userPassword.empty();
        encryption.bOwnerPassword = !pEncryption->m_ownerPassword.empty();
        encryption.iPermissions = pEncryption->m_nPermissions;
        values.encryption = encryption;
    }
    if (TVorlexPdf_MetadataSettings const* const pSettings = options.GetMetadataSettings()) {
        Analytics::TMetadataSettingsValues metadata;
        metadata.bAuthor = pSettings->m_author.has_value();
        metadata.bCreator = pSettings->m_creator.has_value();
        metadata.bProducer = pSettings->m_producer.has_value();
        metadata.bSubject = pSettings->m_subject.has_value();
        metadata.bTitle = pSettings->m_title.has_value();
        metadata.bKeywords = pSettings->m_keywords.has_value();
        metadata.bCreationDate = pSettings->m_creationDate.has_value();
        metadata.bModificationDate = pSettings->m_modDate.has_value();
        values.metadataSettings = metadata;
    }
    values.iRemoveSignatures = options.m_nRemoveSignatures;
    values.iAddValidationInformation = options.m_nAddValidationInformation;
    return values;
}

// The signing session of a configuration: its parent provider's. A configuration whose
// provider handle is gone has no parent (and one whose provider was closed is itself
// closed); either way the configuration cannot be used, which the action reports as an
// invalid configuration (code 2) without touching the missing provider.
RUV::CObjectPtr<SIG::CSession> ProviderSession(RUV::CAPIObject* pParent)
{
    auto* const pProvider = dynamic_cast<TVorlexCryptoProviders_Provider*>(pParent);
    if (!pProvider || !IsValidHandle(pProvider))
        return RUV::CObjectPtr<SIG::CSession>();
    return RUV::CObjectPtr<SIG::CSession>(pProvider->GetEngineSession());
}

RUV::CObjectPtr<PDFSIGN::CAppearance> EngineAppearance(TVorlexSign_Appearance* pAppearance)
{
    // A configuration without appearance passes an empty one.
    if (pAppearance && pAppearance->GetAppearance())
        return RUV::CObjectPtr<PDFSIGN::CAppearance>(pAppearance->GetAppearance());
    return RUV::CObjectPtr<PDFSIGN::CAppearance>(new PDFSIGN::CAppearance());
}

// A handle of the named class that reports itself valid, else null: a handle of another
// class is refused like an invalid one.
template <class T>
void Typed(T*& pHandle)
{
    pHandle = pHandle ? TypedHandle<T>(pHandle) : nullptr;
}

// The checks of the table, in its order; false with the thread's last error set. The
// handles that pass are left typed.
bool CheckArguments(RUV::CLastErrorSetter& setter, SArguments& a)
{
    Typed(a.pSigner);
    Typed(a.pDocument);
    Typed(a.pSignature);
    Typed(a.pTimestamp);
    Typed(a.pField);
    if (!a.pSigner) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidSigner);
        return false;
    }
    if (!a.pDocument) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidDocument);
        return false;
    }
    switch (a.eAction) {
    case TAction::eSign:
    case TAction::eCertify:
    case TAction::ePrepared:
    case TAction::eSignPrepared:
        if (!a.pSignature || !ProviderSession(a.pSignature->GetParent())) {
            SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidSignatureConfiguration);
            return false;
        }
        break;
    case TAction::eTimestamp:
        if (!a.pTimestamp || !ProviderSession(a.pTimestamp->GetParent())) {
            SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidTimestampConfiguration);
            return false;
        }
        break;
    case TAction::eField:
        if (!a.pField) {
            SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidFieldOptions);
            return false;
        }
        break;
    case TAction::eProcess:
        break;
    }
    if (!RUV::IsObjectAddress(a.pOutput)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szNullOutput);
        return false;
    }
    if (!CCAPIStreamAdapter::HasRead(a.pOutput)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szUnreadableOutput);
        return false;
    }
    if (!CCAPIStreamAdapter::HasWrite(a.pOutput)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szUnwritableOutput);
        return false;
    }
    if (!CCAPIStreamAdapter::HasSeek(a.pOutput)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szUnseekableOutput);
        return false;
    }
    return true;
}

// The checks after the stream adapter was built; options given are left typed.
bool CheckOptions(RUV::CLastErrorSetter& setter, SArguments& a)
{
    if (a.eAction == TAction::eCertify && a.pPermissions &&
        !(a.pPermissions = TypedHandle<TVorlexSign_MdpPermissionOptions>(a.pPermissions))) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidPermissions);
        return false;
    }
    if (a.eAction != TAction::eSignPrepared && a.pOutputOptions &&
        !(a.pOutputOptions = TypedHandle<TVorlexSign_OutputOptions>(a.pOutputOptions))) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidOutputOptions);
        return false;
    }
    if (a.eAction == TAction::eProcess && a.pProvider &&
        !(a.pProvider = TypedHandle<TVorlexCryptoProviders_Provider>(a.pProvider))) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidProvider);
        return false;
    }
    return true;
}

// Hands the action's operation to the engine (step 7).
bool SetUp(PDFSIGN::CSigner& signer, SArguments const& a)
{
    switch (a.eAction) {
    case TAction::eSign:
        return signer.AddSignature(ProviderSession(a.pSignature->GetParent()), a.pSignature->m_pConfiguration,
                                   a.pSignature->m_fieldName, EngineAppearance(a.pSignature->m_pAppearance.get()));
    case TAction::eCertify: {
        // Without permission options: no changes allowed (1).
        int32_t const nPermissions = a.pPermissions ? a.pPermissions->m_nPermissions : 1;
        return signer.AddDocMdpSignature(ProviderSession(a.pSignature->GetParent()), a.pSignature->m_pConfiguration,
                                         a.pSignature->m_fieldName, nPermissions,
                                         EngineAppearance(a.pSignature->m_pAppearance.get()));
    }
    case TAction::eTimestamp:
        return signer.AddTimestamp(ProviderSession(a.pTimestamp->GetParent()), a.pTimestamp->m_pConfiguration,
                                   a.pTimestamp->m_fieldName, EngineAppearance(a.pTimestamp->m_pAppearance.get()));
    case TAction::eField:
        return signer.AddSignatureField(a.pField->m_fieldName, EngineAppearance(a.pField->m_pBoundingBox.get()));
    case TAction::ePrepared:
        return signer.AddPreparedSignature(ProviderSession(a.pSignature->GetParent()), a.pSignature->m_pConfiguration,
                                           a.pSignature->m_fieldName,
                                           EngineAppearance(a.pSignature->m_pAppearance.get()));
    case TAction::eSignPrepared:
        return signer.SignPreparedSignature(ProviderSession(a.pSignature->GetParent()), a.pSignature->m_pConfiguration);
    case TAction::eProcess:
        // The engine stays in mode 0: it only rewrites the input with the output options.
        return true;
    }
    return false;
}

// The skeleton every action shares; T is the type of the returned handle.
template <class T>
T* Run(RUV::CLastErrorSetter& setter, SArguments a)
{
    // Step 1: the event's duration runs from here; it is submitted only once the arguments
    // have passed their checks.
    Analytics::CUsageEventBuilder builder;
    builder.WithEventType(Analytics::eEventSignature).WithSubfeature(a.szSubfeature);

    // Step 2 (checks 1 to 7), step 3, then checks 8 to 10.
    if (!CheckArguments(setter, a))
        return nullptr;
    RUV::CObjectPtr<CCAPIStreamAdapter> const pOutput(new CCAPIStreamAdapter(a.pOutput));
    if (!CheckOptions(setter, a))
        return nullptr;
    // Every action changes the form (a field, a signature, or what the output options
    // ask for): a document opened without owner authentication needs the right to it.
    if (char const* const szDenied = DeniedUse(*a.pDocument, TDocumentUse::eSign)) {
        SetApiError(setter, eVorlex_Error_Permission, szDenied);
        return nullptr;
    }

    if (a.eAction == TAction::eCertify && a.pPermissions) {
        Analytics::TMdpPermissionOptionsValues permissions;
        permissions.iPermissions = a.pPermissions->m_nPermissions;
        builder.WithMdpPermissionOptions(permissions);
    }
    if (a.eAction != TAction::eSignPrepared && a.pOutputOptions)
        builder.WithSignOutputOptions(UsageValues(*a.pOutputOptions));
    PDF::TBX::CInputDocument* const pInput = a.pDocument->GetInputDocument();
    builder.WithNumOfPages(pInput ? pInput->GetPageCount() : 0);
    int64_t const nFileSize = a.pDocument->m_pInputStream ? a.pDocument->m_pInputStream->GetLength() : 0;
    builder.WithFileSize(nFileSize > 0 ? nFileSize : 0);

    // Step 4.
    PDF::CTextString password(a.pDocument->GetPassword());

    TVorlex_ErrorCode iFailure = eVorlex_Error_Success;
    {
        // Step 5: the engine and the caller's stream report to one handler.
        RUV::CAPIErrorHandler handler;
        PDFSIGN::CSigner signer(&handler, a.pSigner->m_handlersA, a.pSigner->m_handlersW);
        RUV::CErrorContextPlugGuard const guard(pOutput->GetErrorContext(), &handler);

        // Step 6.
        TVorlexSign_OutputOptions* const pOptions = a.eAction == TAction::eSignPrepared ? nullptr : a.pOutputOptions;
        signer.SetKeepEncryption(KeepsEncryption(*a.pDocument, pOptions && pOptions->GetEncryption(), false));
        if (pOptions) {
            signer.SetSignatureRemovalSetting(pOptions->m_nRemoveSignatures);
            signer.SetValidationInformationSetting(pOptions->m_nAddValidationInformation);
            if (a.eAction == TAction::eProcess && a.pProvider)
                signer.SetSession(RUV::CObjectPtr<SIG::CSession>(a.pProvider->GetEngineSession()));
            signer.SetMetadataSettings(pOptions->GetMetadataSettings());
        }

        // Steps 7 to 10; a failing step ends with its code and the handler's last message.
        if (!SetUp(signer, a)) {
            iFailure = eVorlex_Error_IllegalArgument;
        } else {
            TCApiByteStreamPtr const pInputCopy = a.pDocument->GetInputStreamDuplicate();
            if (!pInputCopy || !signer.Open(pInputCopy.get(), password)) {
                iFailure = eVorlex_Error_Generic;
            } else {
                RUV::CObjectPtr<TVorlexPdf_Encryption> const pEncryption(pOptions ? pOptions->GetEncryption()
                                                                                  : nullptr);
                if (!signer.SaveAs(TCApiByteStreamPtr(pOutput.get()), pEncryption, password))
                    iFailure = CAPISIGN::MapSaveFailure(handler.GetLastCode());
            }
        }
        if (iFailure != eVorlex_Error_Success) {
            // The message is taken before the engine is closed (whose outcome no longer
            // matters).
            CAPIError* const pError = new CAPIError(iFailure, handler.GetLastErrorMessage());
            signer.Close();
            builder.WithErrorCode(iFailure).WithErrorMessage(pError->GetMessage());
            Analytics::CUsageTracker::Instance().Submit(builder.Build());
            setter.Set(pError);
            RUV_LOG_ERROR("Signer action {} failed with code {:d}.", a.szSubfeature, iFailure);
            return nullptr;
        }
        if (!signer.Close()) {
            CAPIError* const pError = new CAPIError(eVorlex_Error_Generic, handler.GetLastErrorMessage());
            builder.WithErrorCode(eVorlex_Error_Generic).WithErrorMessage(pError->GetMessage());
            Analytics::CUsageTracker::Instance().Submit(builder.Build());
            setter.Set(pError);
            return nullptr;
        }
    }
    // Step 11.
    Analytics::CUsageTracker::Instance().Submit(builder.Build());

    // Steps 12 and 13: the outcome of the reopen is the action's.
    T* const pResult = __VorlexPdf_Document_Open<T>(TCApiByteStreamPtr(pOutput.get()), password);
    setter.Propagate();
    return pResult;
}

template <class T>
T* Act(SArguments const& a)
{
    CDocumentLock const lock(a.pDocument);
    RUV::CLastErrorSetter setter;
    CCAPIOutputGuard output(a.pOutput);
    // Nothing thrown by the engine or by a caller's handler crosses the C interface.
    return output.Keep(setter, GuardedAnyCall(setter, static_cast<T*>(nullptr), [&] { return Run<T>(setter, a); }));
}

} // namespace

TVorlex_ErrorCode CAPISIGN::MapSaveFailure(TPDFErrorCode nCode)
{
    // Codes of the engine's output that the actions report with codes of their own.
    constexpr TPDFErrorCode kFileNotCreated = 0x80410102u;
    constexpr TPDFErrorCode kUnrenderedXfa = 0x80410117u;
    if (nCode == kFileNotCreated)
        return eVorlex_Error_IO;
    if (nCode == kUnrenderedXfa)
        return eVorlex_Error_UnsupportedFeature;
    return MapGenericCode(nCode, eVorlex_Error_Processing);
}

extern "C" {

VORLEX_API TVorlexPdf_Document* VorlexSign_Signer_Sign(TVorlexSign_Signer* pSigner, TVorlexPdf_Document* pDocument,
                                                       TVorlexSign_SignatureConfiguration* pConfiguration,
                                                       const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                       TVorlexSign_OutputOptions* pOutputOptions)
{
    SArguments a{TAction::eSign, "Sign"};
    a.pSigner = pSigner;
    a.pDocument = pDocument;
    a.pSignature = pConfiguration;
    a.pOutput = pStreamDesc;
    a.pOutputOptions = pOutputOptions;
    return Act<TVorlexPdf_Document>(a);
}

VORLEX_API TVorlexPdf_Document* VorlexSign_Signer_Certify(TVorlexSign_Signer* pSigner, TVorlexPdf_Document* pDocument,
                                                          TVorlexSign_SignatureConfiguration* pConfiguration,
                                                          const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                          TVorlexSign_MdpPermissionOptions* pPermissions,
                                                          TVorlexSign_OutputOptions* pOutputOptions)
{
    SArguments a{TAction::eCertify, "Certify"};
    a.pSigner = pSigner;
    a.pDocument = pDocument;
    a.pSignature = pConfiguration;
    a.pOutput = pStreamDesc;
    a.pPermissions = pPermissions;
    a.pOutputOptions = pOutputOptions;
    return Act<TVorlexPdf_Document>(a);
}

VORLEX_API TVorlexPdf_Document* VorlexSign_Signer_AddTimestamp(TVorlexSign_Signer* pSigner,
                                                               TVorlexPdf_Document* pDocument,
                                                               TVorlexSign_TimestampConfiguration* pConfiguration,
                                                               const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                               TVorlexSign_OutputOptions* pOutputOptions)
{
    SArguments a{TAction::eTimestamp, "AddTimestamp"};
    a.pSigner = pSigner;
    a.pDocument = pDocument;
    a.pTimestamp = pConfiguration;
    a.pOutput = pStreamDesc;
    a.pOutputOptions = pOutputOptions;
    return Act<TVorlexPdf_Document>(a);
}

VORLEX_API TVorlexPdf_Document* VorlexSign_Signer_AddSignatureField(TVorlexSign_Signer* pSigner,
                                                                    TVorlexPdf_Document* pDocument,
                                                                    TVorlexSign_SignatureFieldOptions* pOptions,
                                                                    const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                                    TVorlexSign_OutputOptions* pOutputOptions)
{
    SArguments a{TAction::eField, "AddSignatureField"};
    a.pSigner = pSigner;
    a.pDocument = pDocument;
    a.pField = pOptions;
    a.pOutput = pStreamDesc;
    a.pOutputOptions = pOutputOptions;
    return Act<TVorlexPdf_Document>(a);
}

VORLEX_API TVorlexSign_PreparedDocument* VorlexSign_Signer_AddPreparedSignature(
    TVorlexSign_Signer* pSigner, TVorlexPdf_Document* pDocument, TVorlexSign_SignatureConfiguration* pConfiguration,
    const TVorlexSys_StreamDescriptor* pStreamDesc, TVorlexSign_OutputOptions* pOutputOptions)
{
    SArguments a{TAction::ePrepared, "AddPreparedSignature"};
    a.pSigner = pSigner;
    a.pDocument = pDocument;
    a.pSignature = pConfiguration;
    a.pOutput = pStreamDesc;
    a.pOutputOptions = pOutputOptions;
    return Act<TVorlexSign_PreparedDocument>(a);
}

VORLEX_API TVorlexPdf_Document*
VorlexSign_Signer_SignPreparedSignature(TVorlexSign_Signer* pSigner, TVorlexPdf_Document* pDocument,
                                        TVorlexSign_SignatureConfiguration* pConfiguration,
                                        const TVorlexSys_StreamDescriptor* pStreamDesc)
{
    SArguments a{TAction::eSignPrepared, "SignPreparedSignature"};
    a.pSigner = pSigner;
    a.pDocument = pDocument;
    a.pSignature = pConfiguration;
    a.pOutput = pStreamDesc;
    // The completed document is a prepared document too (type 1).
    return Act<TVorlexSign_PreparedDocument>(a);
}

VORLEX_API TVorlexPdf_Document* VorlexSign_Signer_Process(TVorlexSign_Signer* pSigner, TVorlexPdf_Document* pDocument,
                                                          const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                          TVorlexSign_OutputOptions* pOutputOptions,
                                                          TVorlexCryptoProviders_Provider* pProvider)
{
    SArguments a{TAction::eProcess, "Process"};
    a.pSigner = pSigner;
    a.pDocument = pDocument;
    a.pOutput = pStreamDesc;
    a.pOutputOptions = pOutputOptions;
    a.pProvider = pProvider;
    return Act<TVorlexPdf_Document>(a);
}

} // extern "C"
