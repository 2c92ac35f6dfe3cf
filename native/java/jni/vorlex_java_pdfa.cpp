// JNI natives of PDF/A validation, analysis and conversion: each calls one C function of
// the VorlexPdfAValidation or VorlexPdfAConversion family. The argument after a handle of another object that more
// arguments follow is not read. The handler natives are with the other event natives.
#include "vorlex_java.h"

#include "com_vorlex_pdfa_conversion_ConversionOptions.h"
#include "com_vorlex_pdfa_conversion_Converter.h"
#include "com_vorlex_pdfa_validation_AnalysisOptions.h"
#include "com_vorlex_pdfa_validation_AnalysisResult.h"
#include "com_vorlex_pdfa_validation_ValidationOptions.h"
#include "com_vorlex_pdfa_validation_ValidationResult.h"
#include "com_vorlex_pdfa_validation_Validator.h"

using namespace VorlexJava;

extern "C" {

// pdfa.validation.Validator

JNIEXPORT jlong JNICALL Java_com_vorlex_pdfa_validation_Validator_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexPdfAValidation_Validator_New());
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdfa_validation_Validator_validateNative(JNIEnv* pEnv, jclass, jlong h,
                                                                                jlong hDocument, jobject,
                                                                                jlong hOptions)
{
    // Only what a handler throws during this call reaches the caller.
    RUV::Java::DiscardHandlerException(pEnv);
    TVorlexPdfAValidation_ValidationResult* const pResult = VorlexPdfAValidation_Validator_Validate(
        Handle<TVorlexPdfAValidation_Validator>(h), Handle<TVorlexPdf_Document>(hDocument),
        Handle<TVorlexPdfAValidation_ValidationOptions>(hOptions));
    // A handler's exception reaches the caller; the result it would have had is given back.
    if (RUV::Java::RethrowHandlerException(pEnv)) {
        if (pResult)
            Vorlex_Release(pResult);
        return 0;
    }
    return ToJ(pResult);
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdfa_validation_Validator_analyzeNative(JNIEnv* pEnv, jclass, jlong h,
                                                                                jlong hDocument, jobject,
                                                                                jlong hOptions)
{
    // Only what a handler throws during this call reaches the caller.
    RUV::Java::DiscardHandlerException(pEnv);
    TVorlexPdfAValidation_AnalysisResult* const pResult = VorlexPdfAValidation_Validator_Analyze(
        Handle<TVorlexPdfAValidation_Validator>(h), Handle<TVorlexPdf_Document>(hDocument),
        Handle<TVorlexPdfAValidation_AnalysisOptions>(hOptions));
    // A handler's exception reaches the caller; the result it would have had is given back.
    if (RUV::Java::RethrowHandlerException(pEnv)) {
        if (pResult)
            Vorlex_Release(pResult);
        return 0;
    }
    return ToJ(pResult);
}

// pdfa.validation.ValidationOptions

JNIEXPORT jlong JNICALL Java_com_vorlex_pdfa_validation_ValidationOptions_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexPdfAValidation_ValidationOptions_New());
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdfa_validation_ValidationOptions_getConformanceNative(JNIEnv* pEnv, jclass,
                                                                                                jlong h)
{
    return OptionalIntOut<TVorlexPdf_Conformance>(pEnv, [&](TVorlexPdf_Conformance* p) {
        return VorlexPdfAValidation_ValidationOptions_GetConformance(
            Handle<TVorlexPdfAValidation_ValidationOptions>(h), p);
    });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_validation_ValidationOptions_setConformanceNative(JNIEnv*, jclass,
                                                                                                 jlong h, jint value,
                                                                                                 jboolean bNotSet)
{
    TVorlexPdf_Conformance const conformance = value;
    return ToJ(VorlexPdfAValidation_ValidationOptions_SetConformance(
        Handle<TVorlexPdfAValidation_ValidationOptions>(h), bNotSet ? nullptr : &conformance));
}

// pdfa.validation.ValidationResult

JNIEXPORT jint JNICALL Java_com_vorlex_pdfa_validation_ValidationResult_getConformanceNative(JNIEnv*, jclass, jlong h)
{
    return VorlexPdfAValidation_ValidationResult_GetConformance(Handle<TVorlexPdfAValidation_ValidationResult>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_validation_ValidationResult_getIsConformingNative(JNIEnv*, jclass,
                                                                                                 jlong h)
{
    return ToJ(VorlexPdfAValidation_ValidationResult_IsConforming(Handle<TVorlexPdfAValidation_ValidationResult>(h)));
}

// pdfa.validation.AnalysisOptions

JNIEXPORT jlong JNICALL Java_com_vorlex_pdfa_validation_AnalysisOptions_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexPdfAValidation_AnalysisOptions_New());
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdfa_validation_AnalysisOptions_getConformanceNative(JNIEnv*, jclass, jlong h)
{
    return VorlexPdfAValidation_AnalysisOptions_GetConformance(Handle<TVorlexPdfAValidation_AnalysisOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_validation_AnalysisOptions_setConformanceNative(JNIEnv*, jclass,
                                                                                               jlong h, jint value)
{
    return ToJ(
        VorlexPdfAValidation_AnalysisOptions_SetConformance(Handle<TVorlexPdfAValidation_AnalysisOptions>(h), value));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_validation_AnalysisOptions_getStrictModeNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdfAValidation_AnalysisOptions_GetStrictMode(Handle<TVorlexPdfAValidation_AnalysisOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_validation_AnalysisOptions_setStrictModeNative(JNIEnv*, jclass,
                                                                                              jlong h, jboolean value)
{
    return ToJ(VorlexPdfAValidation_AnalysisOptions_SetStrictMode(Handle<TVorlexPdfAValidation_AnalysisOptions>(h),
                                                                  value ? 1 : 0));
}

// pdfa.validation.AnalysisResult

JNIEXPORT jint JNICALL Java_com_vorlex_pdfa_validation_AnalysisResult_getConformanceNative(JNIEnv*, jclass, jlong h)
{
    return VorlexPdfAValidation_AnalysisResult_GetConformance(Handle<TVorlexPdfAValidation_AnalysisResult>(h));
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdfa_validation_AnalysisResult_getRecommendedConformanceNative(JNIEnv*, jclass,
                                                                                                     jlong h)
{
    return VorlexPdfAValidation_AnalysisResult_GetRecommendedConformance(
        Handle<TVorlexPdfAValidation_AnalysisResult>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_validation_AnalysisResult_getIsConversionRecommendedNative(JNIEnv*,
                                                                                                          jclass,
                                                                                                          jlong h)
{
    return ToJ(VorlexPdfAValidation_AnalysisResult_IsConversionRecommended(
        Handle<TVorlexPdfAValidation_AnalysisResult>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_validation_AnalysisResult_getIsConformingNative(JNIEnv*, jclass,
                                                                                               jlong h)
{
    return ToJ(VorlexPdfAValidation_AnalysisResult_IsConforming(Handle<TVorlexPdfAValidation_AnalysisResult>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_validation_AnalysisResult_getIsSignedNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdfAValidation_AnalysisResult_IsSigned(Handle<TVorlexPdfAValidation_AnalysisResult>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_validation_AnalysisResult_getHasEmbeddedFilesNative(JNIEnv*, jclass,
                                                                                                   jlong h)
{
    return ToJ(
        VorlexPdfAValidation_AnalysisResult_GetHasEmbeddedFiles(Handle<TVorlexPdfAValidation_AnalysisResult>(h)));
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdfa_validation_AnalysisResult_getFontCountNative(JNIEnv*, jclass, jlong h)
{
    return VorlexPdfAValidation_AnalysisResult_GetFontCount(Handle<TVorlexPdfAValidation_AnalysisResult>(h));
}

// pdfa.conversion.Converter

JNIEXPORT jlong JNICALL Java_com_vorlex_pdfa_conversion_Converter_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexPdfAConversion_Converter_New());
}

// The converter keeps the invoice's descriptor until it is released: after a success the
// native's frame no longer hears of its release.
JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_conversion_Converter_addInvoiceXmlNative(JNIEnv* pEnv, jclass, jlong h,
                                                                                        jint iInvoiceType,
                                                                                        jobject jInvoice,
                                                                                        jint iRelationship,
                                                                                        jboolean bNoRelationship)
{
    TVorlexPdfAConversion_AFRelationship const relationship = iRelationship;
    CJStream stream(pEnv, jInvoice);
    int const ok = VorlexPdfAConversion_Converter_AddInvoiceXml(Handle<TVorlexPdfAConversion_Converter>(h),
                                                                iInvoiceType, stream.Get(),
                                                                bNoRelationship ? nullptr : &relationship);
    stream.Done(ok != 0);
    return ToJ(ok);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_conversion_Converter_addAssociatedFileNative(
    JNIEnv* pEnv, jclass, jlong h, jobject jFile, jstring jName, jobject jAssociate, jint iRelationship,
    jboolean bNoRelationship, jstring jMimeType, jstring jDescription, jboolean bNoDate, jint iYear, jint iMonth,
    jint iDay, jint iHour, jint iMinute, jint iSecond, jint iOffset)
{
    int iAssociate = 0;
    const int* pAssociate = nullptr;
    RUV::Java::MakeCPrimitiveTypeInteger(pEnv, jAssociate, iAssociate, pAssociate);
    if (jAssociate && !pAssociate)
        return JNI_FALSE;  // the object's value could not be read (its exception is pending)
    TVorlexPdfAConversion_AFRelationship const relationship = iRelationship;
    TVorlexSys_Date date{};
    if (!bNoDate)
        RUV::Java::FillCDate(date, iYear, iMonth, iDay, iHour, iMinute, iSecond, iOffset);
    CJStringParamGuard const name(pEnv, jName);
    CJStringParamGuard const mimeType(pEnv, jMimeType);
    CJStringParamGuard const description(pEnv, jDescription);
    CJStream stream(pEnv, jFile);
    int const ok = VorlexPdfAConversion_Converter_AddAssociatedFileW(
        Handle<TVorlexPdfAConversion_Converter>(h), stream.Get(), name, pAssociate,
        bNoRelationship ? nullptr : &relationship, mimeType, description, bNoDate ? nullptr : &date);
    stream.Done(ok != 0);
    return ToJ(ok);
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdfa_conversion_Converter_convertNative(JNIEnv* pEnv, jclass, jlong h,
                                                                               jlong hAnalysis, jobject,
                                                                               jlong hDocument, jobject,
                                                                               jobject jOutput, jlong hOptions,
                                                                               jobject, jlong hOutputOptions)
{
    // Only what a handler throws during this call reaches the caller.
    RUV::Java::DiscardHandlerException(pEnv);
    CJStream stream(pEnv, jOutput);
    TVorlexPdf_Document* const pDocument = VorlexPdfAConversion_Converter_Convert(
        Handle<TVorlexPdfAConversion_Converter>(h), Handle<TVorlexPdfAValidation_AnalysisResult>(hAnalysis),
        Handle<TVorlexPdf_Document>(hDocument), stream.Get(),
        Handle<TVorlexPdfAConversion_ConversionOptions>(hOptions), Handle<TVorlexPdf_OutputOptions>(hOutputOptions));
    stream.Done(pDocument != nullptr);
    // A handler's exception reaches the caller; the document it would have had is closed
    // (which gives the output descriptor back).
    if (RUV::Java::RethrowHandlerException(pEnv)) {
        if (pDocument)
            VorlexPdf_Document_Close(pDocument);
        return 0;
    }
    return ToJ(pDocument);
}

// pdfa.conversion.ConversionOptions

JNIEXPORT jlong JNICALL Java_com_vorlex_pdfa_conversion_ConversionOptions_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexPdfAConversion_ConversionOptions_New());
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdfa_conversion_ConversionOptions_getConformanceNative(JNIEnv* pEnv, jclass,
                                                                                                jlong h)
{
    return OptionalIntOut<TVorlexPdf_Conformance>(pEnv, [&](TVorlexPdf_Conformance* p) {
        return VorlexPdfAConversion_ConversionOptions_GetConformance(
            Handle<TVorlexPdfAConversion_ConversionOptions>(h), p);
    });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_conversion_ConversionOptions_setConformanceNative(JNIEnv*, jclass,
                                                                                                 jlong h, jint value,
                                                                                                 jboolean bNotSet)
{
    TVorlexPdf_Conformance const conformance = value;
    return ToJ(VorlexPdfAConversion_ConversionOptions_SetConformance(
        Handle<TVorlexPdfAConversion_ConversionOptions>(h), bNotSet ? nullptr : &conformance));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_conversion_ConversionOptions_getCopyMetadataNative(JNIEnv*, jclass,
                                                                                                  jlong h)
{
    return ToJ(
        VorlexPdfAConversion_ConversionOptions_GetCopyMetadata(Handle<TVorlexPdfAConversion_ConversionOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_conversion_ConversionOptions_setCopyMetadataNative(JNIEnv*, jclass,
                                                                                                  jlong h,
                                                                                                  jboolean value)
{
    return ToJ(VorlexPdfAConversion_ConversionOptions_SetCopyMetadata(
        Handle<TVorlexPdfAConversion_ConversionOptions>(h), value ? 1 : 0));
}

JNIEXPORT jdouble JNICALL Java_com_vorlex_pdfa_conversion_ConversionOptions_getImageQualityNative(JNIEnv*, jclass,
                                                                                                 jlong h)
{
    return VorlexPdfAConversion_ConversionOptions_GetImageQuality(Handle<TVorlexPdfAConversion_ConversionOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_conversion_ConversionOptions_setImageQualityNative(JNIEnv*, jclass,
                                                                                                  jlong h,
                                                                                                  jdouble value)
{
    return ToJ(VorlexPdfAConversion_ConversionOptions_SetImageQuality(
        Handle<TVorlexPdfAConversion_ConversionOptions>(h), value));
}

} // extern "C"
