// JNI natives of the signature validation classes and their profiles: each calls one C
// function (the list insertions none: they throw). A validation throws what a Java handler
// threw during it, after giving back its results.
#include "vorlex_java.h"

#include "com_vorlex_signaturevalidation_Certificate.h"
#include "com_vorlex_signaturevalidation_CertificateChain.h"
#include "com_vorlex_signaturevalidation_CmsSignatureContent.h"
#include "com_vorlex_signaturevalidation_ConstraintResult.h"
#include "com_vorlex_signaturevalidation_CustomTrustList.h"
#include "com_vorlex_signaturevalidation_SignatureContent.h"
#include "com_vorlex_signaturevalidation_TimeStampContent.h"
#include "com_vorlex_signaturevalidation_ValidationResult.h"
#include "com_vorlex_signaturevalidation_ValidationResults.h"
#include "com_vorlex_signaturevalidation_Validator.h"
#include "com_vorlex_signaturevalidation_profiles_Default.h"
#include "com_vorlex_signaturevalidation_profiles_Profile.h"
#include "com_vorlex_signaturevalidation_profiles_TrustConstraints.h"
#include "com_vorlex_signaturevalidation_profiles_ValidationOptions.h"

using namespace VorlexJava;

extern "C" {

// signaturevalidation.ConstraintResult

JNIEXPORT jstring JNICALL Java_com_vorlex_signaturevalidation_ConstraintResult_getMessageNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexSignatureValidation_ConstraintResult_GetMessageW(Handle<TVorlexSignatureValidation_ConstraintResult>(h), b, n); });
}

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_ConstraintResult_getIndicationNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidation_ConstraintResult_GetIndication(Handle<TVorlexSignatureValidation_ConstraintResult>(h));
}

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_ConstraintResult_getSubIndicationNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidation_ConstraintResult_GetSubIndication(Handle<TVorlexSignatureValidation_ConstraintResult>(h));
}

// signaturevalidation.Validator

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_Validator_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexSignatureValidation_Validator_New());
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_Validator_validateNative(JNIEnv* pEnv, jclass, jlong h, jlong hDocument, jobject, jlong hProfile,
                                              jobject, jint iSelector)
{
    // Only what a handler throws during this validation reaches the caller.
    RUV::Java::DiscardHandlerException(pEnv);
    TVorlexSignatureValidation_ValidationResults* pResults = VorlexSignatureValidation_Validator_Validate(
        Handle<TVorlexSignatureValidation_Validator>(h), Handle<TVorlexPdf_Document>(hDocument),
        Handle<TVorlexSignatureValidationProfiles_Profile>(hProfile), iSelector);
    // A handler's exception reaches the caller; the results it would have had are given back.
    if (RUV::Java::RethrowHandlerException(pEnv)) {
        if (pResults)
            Vorlex_Release(pResults);
        return 0;
    }
    return ToJ(pResults);
}

// signaturevalidation.Certificate

JNIEXPORT jstring JNICALL Java_com_vorlex_signaturevalidation_Certificate_getSubjectNameNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexSignatureValidation_Certificate_GetSubjectNameW(Handle<TVorlexSignatureValidation_Certificate>(h), b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_signaturevalidation_Certificate_getSubjectNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexSignatureValidation_Certificate_GetSubjectW(Handle<TVorlexSignatureValidation_Certificate>(h), b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_signaturevalidation_Certificate_getIssuerNameNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexSignatureValidation_Certificate_GetIssuerNameW(Handle<TVorlexSignatureValidation_Certificate>(h), b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_signaturevalidation_Certificate_getFingerprintNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexSignatureValidation_Certificate_GetFingerprintW(Handle<TVorlexSignatureValidation_Certificate>(h), b, n); });
}

JNIEXPORT jobject JNICALL Java_com_vorlex_signaturevalidation_Certificate_getNotAfterNative(JNIEnv* pEnv, jclass, jlong h)
{
    return DateOut(pEnv, [&](TVorlexSys_Date* pDate) { return VorlexSignatureValidation_Certificate_GetNotAfter(Handle<TVorlexSignatureValidation_Certificate>(h), pDate); });
}

JNIEXPORT jobject JNICALL Java_com_vorlex_signaturevalidation_Certificate_getNotBeforeNative(JNIEnv* pEnv, jclass, jlong h)
{
    return DateOut(pEnv, [&](TVorlexSys_Date* pDate) { return VorlexSignatureValidation_Certificate_GetNotBefore(Handle<TVorlexSignatureValidation_Certificate>(h), pDate); });
}

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_Certificate_getSourceNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidation_Certificate_GetSource(Handle<TVorlexSignatureValidation_Certificate>(h));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_Certificate_getValidityNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSignatureValidation_Certificate_GetValidity(Handle<TVorlexSignatureValidation_Certificate>(h)));
}

JNIEXPORT jbyteArray JNICALL Java_com_vorlex_signaturevalidation_Certificate_getRawDataNative(JNIEnv* pEnv, jclass, jlong h)
{
    return ByteArrayOut(pEnv, [&](unsigned char* b, size_t n) {
        return VorlexSignatureValidation_Certificate_GetRawData(Handle<TVorlexSignatureValidation_Certificate>(h), b, n);
    });
}

// signaturevalidation.CertificateChain

JNIEXPORT jboolean JNICALL Java_com_vorlex_signaturevalidation_CertificateChain_getIsCompleteNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSignatureValidation_CertificateChain_IsComplete(Handle<TVorlexSignatureValidation_CertificateChain>(h)));
}

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_CertificateChain_sizeNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidation_CertificateChain_GetCount(Handle<TVorlexSignatureValidation_CertificateChain>(h));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_CertificateChain_getNative(JNIEnv*, jclass, jlong h, jint iIndex)
{
    return ToJ(VorlexSignatureValidation_CertificateChain_Get(Handle<TVorlexSignatureValidation_CertificateChain>(h), iIndex));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_CertificateChain_insertNative(JNIEnv* pEnv, jclass, jlong, jint, jlong)
{
    RUV::Java::ThrowUnsupportedOperation(pEnv);
    return 0;
}

// signaturevalidation.ValidationResults

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_ValidationResults_sizeNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidation_ValidationResults_GetCount(Handle<TVorlexSignatureValidation_ValidationResults>(h));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_ValidationResults_getNative(JNIEnv*, jclass, jlong h, jint iIndex)
{
    return ToJ(VorlexSignatureValidation_ValidationResults_Get(Handle<TVorlexSignatureValidation_ValidationResults>(h), iIndex));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_ValidationResults_insertNative(JNIEnv* pEnv, jclass, jlong, jint, jlong)
{
    RUV::Java::ThrowUnsupportedOperation(pEnv);
    return 0;
}

// signaturevalidation.ValidationResult

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_ValidationResult_getSignatureFieldNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSignatureValidation_ValidationResult_GetSignatureField(Handle<TVorlexSignatureValidation_ValidationResult>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_ValidationResult_getSignatureContentNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSignatureValidation_ValidationResult_GetSignatureContent(Handle<TVorlexSignatureValidation_ValidationResult>(h)));
}

// signaturevalidation.SignatureContent

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_SignatureContent_getValidityNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSignatureValidation_SignatureContent_GetValidity(Handle<TVorlexSignatureValidation_SignatureContent>(h)));
}

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_SignatureContent_getType(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidation_SignatureContent_GetType(Handle<TVorlexSignatureValidation_SignatureContent>(h));
}

// signaturevalidation.CmsSignatureContent

JNIEXPORT jobject JNICALL Java_com_vorlex_signaturevalidation_CmsSignatureContent_getValidationTimeNative(JNIEnv* pEnv, jclass, jlong h)
{
    return DateOut(pEnv, [&](TVorlexSys_Date* pDate) { return VorlexSignatureValidation_CmsSignatureContent_GetValidationTime(Handle<TVorlexSignatureValidation_CmsSignatureContent>(h), pDate); });
}

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_CmsSignatureContent_getValidationTimeSourceNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidation_CmsSignatureContent_GetValidationTimeSource(Handle<TVorlexSignatureValidation_CmsSignatureContent>(h));
}

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_CmsSignatureContent_getHashAlgorithmNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidation_CmsSignatureContent_GetHashAlgorithm(Handle<TVorlexSignatureValidation_CmsSignatureContent>(h));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_CmsSignatureContent_getTimeStampNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSignatureValidation_CmsSignatureContent_GetTimeStamp(Handle<TVorlexSignatureValidation_CmsSignatureContent>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_CmsSignatureContent_getSigningCertificateNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSignatureValidation_CmsSignatureContent_GetSigningCertificate(Handle<TVorlexSignatureValidation_CmsSignatureContent>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_CmsSignatureContent_getCertificateChainNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSignatureValidation_CmsSignatureContent_GetCertificateChain(Handle<TVorlexSignatureValidation_CmsSignatureContent>(h)));
}

// signaturevalidation.TimeStampContent

JNIEXPORT jobject JNICALL Java_com_vorlex_signaturevalidation_TimeStampContent_getValidationTimeNative(JNIEnv* pEnv, jclass, jlong h)
{
    return DateOut(pEnv, [&](TVorlexSys_Date* pDate) { return VorlexSignatureValidation_TimeStampContent_GetValidationTime(Handle<TVorlexSignatureValidation_TimeStampContent>(h), pDate); });
}

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_TimeStampContent_getValidationTimeSourceNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidation_TimeStampContent_GetValidationTimeSource(Handle<TVorlexSignatureValidation_TimeStampContent>(h));
}

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_TimeStampContent_getHashAlgorithmNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidation_TimeStampContent_GetHashAlgorithm(Handle<TVorlexSignatureValidation_TimeStampContent>(h));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_signaturevalidation_TimeStampContent_getDateNative(JNIEnv* pEnv, jclass, jlong h)
{
    return DateOut(pEnv, [&](TVorlexSys_Date* pDate) { return VorlexSignatureValidation_TimeStampContent_GetDate(Handle<TVorlexSignatureValidation_TimeStampContent>(h), pDate); });
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_TimeStampContent_getSigningCertificateNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSignatureValidation_TimeStampContent_GetSigningCertificate(Handle<TVorlexSignatureValidation_TimeStampContent>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_TimeStampContent_getCertificateChainNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSignatureValidation_TimeStampContent_GetCertificateChain(Handle<TVorlexSignatureValidation_TimeStampContent>(h)));
}

// signaturevalidation.CustomTrustList

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_CustomTrustList_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexSignatureValidation_CustomTrustList_New());
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_signaturevalidation_CustomTrustList_addCertificatesNative(JNIEnv* pEnv, jclass, jlong h, jobject jStream)
{
    CJStream stream(pEnv, jStream);
    int ok = VorlexSignatureValidation_CustomTrustList_AddCertificates(Handle<TVorlexSignatureValidation_CustomTrustList>(h), stream.Get());
    stream.Done(ok != 0);
    return ToJ(ok);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_signaturevalidation_CustomTrustList_addArchiveNative(JNIEnv* pEnv, jclass, jlong h, jobject jStream, jstring jPassword)
{
    CJStream stream(pEnv, jStream);
    CJStringParamGuard password(pEnv, jPassword);
    int ok = VorlexSignatureValidation_CustomTrustList_AddArchiveW(Handle<TVorlexSignatureValidation_CustomTrustList>(h), stream.Get(), password);
    stream.Done(ok != 0);
    return ToJ(ok);
}

// signaturevalidation.profiles.Profile

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_profiles_Profile_getValidationOptionsNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSignatureValidationProfiles_Profile_GetValidationOptions(Handle<TVorlexSignatureValidationProfiles_Profile>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_profiles_Profile_getSigningCertTrustConstraintsNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSignatureValidationProfiles_Profile_GetSigningCertTrustConstraints(Handle<TVorlexSignatureValidationProfiles_Profile>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_profiles_Profile_getTimeStampTrustConstraintsNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSignatureValidationProfiles_Profile_GetTimeStampTrustConstraints(Handle<TVorlexSignatureValidationProfiles_Profile>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_profiles_Profile_getCustomTrustListNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexSignatureValidationProfiles_Profile_GetCustomTrustList(Handle<TVorlexSignatureValidationProfiles_Profile>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_signaturevalidation_profiles_Profile_setCustomTrustListNative(JNIEnv*, jclass, jlong h, jlong hOther)
{
    return ToJ(VorlexSignatureValidationProfiles_Profile_SetCustomTrustList(Handle<TVorlexSignatureValidationProfiles_Profile>(h), Handle<TVorlexSignatureValidation_CustomTrustList>(hOther)));
}

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_profiles_Profile_getType(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidationProfiles_Profile_GetType(Handle<TVorlexSignatureValidationProfiles_Profile>(h));
}

// signaturevalidation.profiles.ValidationOptions

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_profiles_ValidationOptions_getTimeSourceNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidationProfiles_ValidationOptions_GetTimeSource(Handle<TVorlexSignatureValidationProfiles_ValidationOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_signaturevalidation_profiles_ValidationOptions_setTimeSourceNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexSignatureValidationProfiles_ValidationOptions_SetTimeSource(Handle<TVorlexSignatureValidationProfiles_ValidationOptions>(h), iValue));
}

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_profiles_ValidationOptions_getCertificateSourcesNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidationProfiles_ValidationOptions_GetCertificateSources(Handle<TVorlexSignatureValidationProfiles_ValidationOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_signaturevalidation_profiles_ValidationOptions_setCertificateSourcesNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexSignatureValidationProfiles_ValidationOptions_SetCertificateSources(Handle<TVorlexSignatureValidationProfiles_ValidationOptions>(h), iValue));
}

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_profiles_ValidationOptions_getRevocationInformationSourcesNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidationProfiles_ValidationOptions_GetRevocationInformationSources(Handle<TVorlexSignatureValidationProfiles_ValidationOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_signaturevalidation_profiles_ValidationOptions_setRevocationInformationSourcesNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexSignatureValidationProfiles_ValidationOptions_SetRevocationInformationSources(Handle<TVorlexSignatureValidationProfiles_ValidationOptions>(h), iValue));
}

// signaturevalidation.profiles.TrustConstraints

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_profiles_TrustConstraints_getTrustSourcesNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidationProfiles_TrustConstraints_GetTrustSources(Handle<TVorlexSignatureValidationProfiles_TrustConstraints>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_signaturevalidation_profiles_TrustConstraints_setTrustSourcesNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexSignatureValidationProfiles_TrustConstraints_SetTrustSources(Handle<TVorlexSignatureValidationProfiles_TrustConstraints>(h), iValue));
}

JNIEXPORT jint JNICALL Java_com_vorlex_signaturevalidation_profiles_TrustConstraints_getRevocationCheckPolicyNative(JNIEnv*, jclass, jlong h)
{
    return VorlexSignatureValidationProfiles_TrustConstraints_GetRevocationCheckPolicy(Handle<TVorlexSignatureValidationProfiles_TrustConstraints>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_signaturevalidation_profiles_TrustConstraints_setRevocationCheckPolicyNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexSignatureValidationProfiles_TrustConstraints_SetRevocationCheckPolicy(Handle<TVorlexSignatureValidationProfiles_TrustConstraints>(h), iValue));
}

// signaturevalidation.profiles.Default

JNIEXPORT jlong JNICALL Java_com_vorlex_signaturevalidation_profiles_Default_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexSignatureValidationProfiles_Default_New());
}

} // extern "C"
