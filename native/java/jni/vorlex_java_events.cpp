// JNI natives that add and remove Java handlers, and the C handlers that deliver each
// event to them. Tokens are the contexts' addresses, live in the registry of jcommon
// from the add until the remove that frees them.
#include "vorlex_java.h"

#include "com_vorlex_crypto_providers_swisscomsigsrv_StepUp.h"
#include "com_vorlex_pdfa_conversion_Converter.h"
#include "com_vorlex_pdfa_validation_Validator.h"
#include "com_vorlex_sign_Signer.h"
#include "com_vorlex_signaturevalidation_Validator.h"

using namespace VorlexJava;
using RUV::Java::CJavaContextHandle;
using RUV::Java::CJavaEvent;

namespace {

enum EEvent {
    eEvent_PdfAValidationError = 0,
    eEvent_ConversionEvent = 1,
    eEvent_SignerWarning = 2,
    eEvent_Constraint = 3,
    eEvent_ConsentRequired = 4,
};

template <class TObject, class TFunction>
jlong AddHandler(JNIEnv* pEnv, jlong hObject, jobject jHandler, EEvent event,
                 int (*pfAdd)(TObject*, void*, TFunction), TFunction pfAdapter)
{
    CJavaContextHandle* pContext = RUV::Java::GetContext(pEnv, jHandler);
    if (!pContext)
        return 0;
    if (!pfAdd(Handle<TObject>(hObject), pContext, pfAdapter)) {
        delete pContext;
        return 0;
    }
    RUV::Java::RegisterHandlerToken(pContext, Handle<TObject>(hObject), event);
    return ToJ(pContext);
}

// Only a live token of this object and event reaches the C function; any other number
// fails with code 5 and frees nothing.
template <class TObject, class TFunction>
jboolean RemoveHandler(jlong hObject, jlong hToken, EEvent event, int (*pfRemove)(TObject*, void*, TFunction),
                       TFunction pfAdapter)
{
    if (hToken == 0)
        return JNI_FALSE;
    bool bRemoved = false;
    bool bLive = RUV::Java::WithLiveHandlerToken(hToken, Handle<TObject>(hObject), event,
                                                 [&](CJavaContextHandle* pContext) {
                                                     int r = pfRemove(Handle<TObject>(hObject), pContext, pfAdapter);
                                                     bRemoved = r != 0;
                                                     return r == 1 || Vorlex_GetLastError() == eVorlex_Error_NotFound;
                                                 });
    if (!bLive) {
        Vorlex_SetLastErrorW(eVorlex_Error_NotFound, nullptr);
        return JNI_FALSE;
    }
    return bRemoved ? JNI_TRUE : JNI_FALSE;
}

void VorlexPdfAValidationValidatorErrorHandler__(void* pContext, const TVorlex_Char16* szDataPart,
                                                 const TVorlex_Char16* szMessage,
                                                 TVorlexPdfAValidation_ErrorCategory iCategory,
                                                 const TVorlex_Char16* szContext, int iPageNo, int iObjectNo)
{
    CJavaEvent event(static_cast<CJavaContextHandle*>(pContext), "errorHandler",
                     "(Ljava/lang/String;Ljava/lang/String;Lcom/vorlex/pdfa/validation/ErrorCategory;"
                     "Ljava/lang/String;II)V");
    if (!event.Ready())
        return;
    JNIEnv* pEnv = event.Env();
    jstring jDataPart = RUV::Java::MakeJStringW(pEnv, szDataPart);
    if (!event.Converted())
        return;
    jstring jMessage = RUV::Java::MakeJStringW(pEnv, szMessage);
    if (!event.Converted())
        return;
    jobject jCategory = event.MakeEnum(iCategory, "Lcom/vorlex/pdfa/validation/ErrorCategory;");
    if (!event.Converted())
        return;
    jstring jContext = RUV::Java::MakeJStringW(pEnv, szContext);
    if (!event.Converted())
        return;
    pEnv->CallVoidMethod(event.Handler(), event.Method(), jDataPart, jMessage, jCategory, jContext,
                         static_cast<jint>(iPageNo), static_cast<jint>(iObjectNo));
    event.Called();
}

void VorlexPdfAConversionConverterConversionEventHandler__(void* pContext, const TVorlex_Char16* szDataPart,
                                                           const TVorlex_Char16* szMessage,
                                                           TVorlexPdfAConversion_EventSeverity iSeverity,
                                                           TVorlexPdfAConversion_EventCategory iCategory,
                                                           TVorlexPdfAConversion_EventCode iCode,
                                                           const TVorlex_Char16* szContext, int iPageNo)
{
    CJavaEvent event(static_cast<CJavaContextHandle*>(pContext), "conversionEventHandler",
                     "(Ljava/lang/String;Ljava/lang/String;Lcom/vorlex/pdfa/conversion/EventSeverity;"
                     "Lcom/vorlex/pdfa/conversion/EventCategory;Lcom/vorlex/pdfa/conversion/EventCode;"
                     "Ljava/lang/String;I)V");
    if (!event.Ready())
        return;
    JNIEnv* pEnv = event.Env();
    jstring jDataPart = RUV::Java::MakeJStringW(pEnv, szDataPart);
    if (!event.Converted())
        return;
    jstring jMessage = RUV::Java::MakeJStringW(pEnv, szMessage);
    if (!event.Converted())
        return;
    jobject jSeverity = event.MakeEnum(iSeverity, "Lcom/vorlex/pdfa/conversion/EventSeverity;");
    if (!event.Converted())
        return;
    jobject jCategory = event.MakeEnum(iCategory, "Lcom/vorlex/pdfa/conversion/EventCategory;");
    if (!event.Converted())
        return;
    jobject jCode = event.MakeEnum(iCode, "Lcom/vorlex/pdfa/conversion/EventCode;");
    if (!event.Converted())
        return;
    jstring jContext = RUV::Java::MakeJStringW(pEnv, szContext);
    if (!event.Converted())
        return;
    pEnv->CallVoidMethod(event.Handler(), event.Method(), jDataPart, jMessage, jSeverity, jCategory, jCode, jContext,
                         static_cast<jint>(iPageNo));
    event.Called();
}

void VorlexSignSignerWarningHandler__(void* pContext, const TVorlex_Char16* szMessage,
                                      TVorlexSign_WarningCategory iCategory, const TVorlex_Char16* szContext)
{
    CJavaEvent event(static_cast<CJavaContextHandle*>(pContext), "warningHandler",
                     "(Ljava/lang/String;Lcom/vorlex/sign/WarningCategory;Ljava/lang/String;)V");
    if (!event.Ready())
        return;
    JNIEnv* pEnv = event.Env();
    jstring jMessage = RUV::Java::MakeJStringW(pEnv, szMessage);
    if (!event.Converted())
        return;
    jobject jCategory = event.MakeEnum(iCategory, "Lcom/vorlex/sign/WarningCategory;");
    if (!event.Converted())
        return;
    jstring jContext = RUV::Java::MakeJStringW(pEnv, szContext);
    if (!event.Converted())
        return;
    pEnv->CallVoidMethod(event.Handler(), event.Method(), jMessage, jCategory, jContext);
    event.Called();
}

void VorlexSignatureValidationValidatorConstraintHandler__(void* pContext, const TVorlex_Char16* szMessage,
                                                           TVorlexSignatureValidation_Indication iIndication,
                                                           TVorlexSignatureValidation_SubIndication iSubIndication,
                                                           TVorlexPdf_SignedSignatureField* pSignature,
                                                           const TVorlex_Char16* szDataPart)
{
    CJavaEvent event(static_cast<CJavaContextHandle*>(pContext), "constraintHandler",
                     "(Ljava/lang/String;Lcom/vorlex/signaturevalidation/Indication;"
                     "Lcom/vorlex/signaturevalidation/SubIndication;Lcom/vorlex/pdf/SignedSignatureField;"
                     "Ljava/lang/String;)V");
    if (!event.Ready()) {
        // The reference handed to the callee has no Java object to go to.
        if (pSignature)
            Vorlex_Release(pSignature);
        return;
    }
    JNIEnv* pEnv = event.Env();
    jstring jMessage = RUV::Java::MakeJStringW(pEnv, szMessage);
    jobject jIndication = nullptr;
    jobject jSubIndication = nullptr;
    jobject jSignature = nullptr;
    bool ok = event.Converted();
    if (ok) {
        jIndication = event.MakeEnum(iIndication, "Lcom/vorlex/signaturevalidation/Indication;");
        ok = event.Converted();
    }
    if (ok) {
        jSubIndication = event.MakeEnum(iSubIndication, "Lcom/vorlex/signaturevalidation/SubIndication;");
        ok = event.Converted();
    }
    if (ok && pSignature) {
        jSignature = event.MakeNativeObject(ToJ(pSignature), "Lcom/vorlex/pdf/SignedSignatureField;");
        ok = event.Converted() && jSignature;
        if (jSignature)
            pSignature = nullptr;  // the Java object holds the reference now
    }
    if (pSignature)
        Vorlex_Release(pSignature);
    if (!ok)
        return;
    jstring jDataPart = RUV::Java::MakeJStringW(pEnv, szDataPart);
    if (!event.Converted())
        return;
    pEnv->CallVoidMethod(event.Handler(), event.Method(), jMessage, jIndication, jSubIndication, jSignature,
                         jDataPart);
    event.Called();
}

void VorlexCryptoProvidersSwisscomSigSrvStepUpConsentRequiredHandler__(void* pContext, const TVorlex_Char16* szUrl)
{
    CJavaEvent event(static_cast<CJavaContextHandle*>(pContext), "consentRequiredHandler", "(Ljava/lang/String;)V");
    if (!event.Ready())
        return;
    JNIEnv* pEnv = event.Env();
    jstring jUrl = RUV::Java::MakeJStringW(pEnv, szUrl);
    if (!event.Converted())
        return;
    pEnv->CallVoidMethod(event.Handler(), event.Method(), jUrl);
    event.Called();
}

} // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_vorlex_pdfa_validation_Validator_addErrorHandlerNative(JNIEnv* pEnv, jclass, jlong h,
                                                                                       jobject jHandler)
{
    return AddHandler(pEnv, h, jHandler, eEvent_PdfAValidationError, &VorlexPdfAValidation_Validator_AddErrorHandlerW,
                      static_cast<TVorlexPdfAValidation_Validator_ErrorHandlerW>(
                          &VorlexPdfAValidationValidatorErrorHandler__));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_validation_Validator_removeErrorHandlerNative(JNIEnv*, jclass, jlong h,
                                                                                             jlong hToken)
{
    return RemoveHandler(h, hToken, eEvent_PdfAValidationError, &VorlexPdfAValidation_Validator_RemoveErrorHandlerW,
                         static_cast<TVorlexPdfAValidation_Validator_ErrorHandlerW>(
                             &VorlexPdfAValidationValidatorErrorHandler__));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdfa_conversion_Converter_addConversionEventHandlerNative(JNIEnv* pEnv, jclass,
                                                                                                 jlong h,
                                                                                                 jobject jHandler)
{
    return AddHandler(pEnv, h, jHandler, eEvent_ConversionEvent,
                      &VorlexPdfAConversion_Converter_AddConversionEventHandlerW,
                      static_cast<TVorlexPdfAConversion_Converter_ConversionEventHandlerW>(
                          &VorlexPdfAConversionConverterConversionEventHandler__));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_conversion_Converter_removeConversionEventHandlerNative(JNIEnv*,
                                                                                                       jclass, jlong h,
                                                                                                       jlong hToken)
{
    return RemoveHandler(h, hToken, eEvent_ConversionEvent,
                         &VorlexPdfAConversion_Converter_RemoveConversionEventHandlerW,
                         static_cast<TVorlexPdfAConversion_Converter_ConversionEventHandlerW>(
                             &VorlexPdfAConversionConverterConversionEventHandler__));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_sign_Signer_addWarningHandlerNative(JNIEnv* pEnv, jclass, jlong h,
                                                                           jobject jHandler)
{
    return AddHandler(pEnv, h, jHandler, eEvent_SignerWarning, &VorlexSign_Signer_AddWarningHandlerW,
                      static_cast<TVorlexSign_Signer_WarningHandlerW>(&VorlexSignSignerWarningHandler__));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_sign_Signer_removeWarningHandlerNative(JNIEnv*, jclass, jlong h,
                                                                                 jlong hToken)
{
    return RemoveHandler(h, hToken, eEvent_SignerWarning, &VorlexSign_Signer_RemoveWarningHandlerW,
                         static_cast<TVorlexSign_Signer_WarningHandlerW>(&VorlexSignSignerWarningHandler__));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_Validator_addConstraintHandlerNative(JNIEnv* pEnv, jclass,
                                                                                               jlong h,
                                                                                               jobject jHandler)
{
    return AddHandler(pEnv, h, jHandler, eEvent_Constraint, &VorlexSignatureValidation_Validator_AddConstraintHandlerW,
                      static_cast<TVorlexSignatureValidation_Validator_ConstraintHandlerW>(
                          &VorlexSignatureValidationValidatorConstraintHandler__));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_signaturevalidation_Validator_removeConstraintHandlerNative(JNIEnv*, jclass,
                                                                                                     jlong h,
                                                                                                     jlong hToken)
{
    return RemoveHandler(h, hToken, eEvent_Constraint, &VorlexSignatureValidation_Validator_RemoveConstraintHandlerW,
                         static_cast<TVorlexSignatureValidation_Validator_ConstraintHandlerW>(
                             &VorlexSignatureValidationValidatorConstraintHandler__));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_StepUp_addConsentRequiredHandlerNative(
    JNIEnv* pEnv, jclass, jlong h, jobject jHandler)
{
    return AddHandler(pEnv, h, jHandler, eEvent_ConsentRequired,
                      &VorlexCryptoProvidersSwisscomSigSrv_StepUp_AddConsentRequiredHandlerW,
                      static_cast<TVorlexCryptoProvidersSwisscomSigSrv_StepUp_ConsentRequiredHandlerW>(
                          &VorlexCryptoProvidersSwisscomSigSrvStepUpConsentRequiredHandler__));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_StepUp_removeConsentRequiredHandlerNative(
    JNIEnv*, jclass, jlong h, jlong hToken)
{
    return RemoveHandler(h, hToken, eEvent_ConsentRequired,
                         &VorlexCryptoProvidersSwisscomSigSrv_StepUp_RemoveConsentRequiredHandlerW,
                         static_cast<TVorlexCryptoProvidersSwisscomSigSrv_StepUp_ConsentRequiredHandlerW>(
                             &VorlexCryptoProvidersSwisscomSigSrvStepUpConsentRequiredHandler__));
}

} // extern "C"
