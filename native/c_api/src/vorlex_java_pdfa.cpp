// JNI natives of PDF/A validation and analysis: each calls one C function of the
// VorlexPdfAValidation family. The argument after a handle of another object that more
// arguments follow is not read. The handler natives are with the other event natives.
#include "vorlex_java.h"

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
    // ToJ turns the new object's pointer into the jlong that Java keeps as its handle. Each later
    // native gets that number back as h and restores the pointer with Handle<T>.
    return ToJ(VorlexPdfAValidation_Validator_New());
}

// Validates the document behind hDocument and returns a ValidationResult handle. The order is
// fixed: drop a stored handler exception, make the C call, then test for a new one. Without the
// first step, an exception left over from an earlier call would be thrown here and cost the caller
// a good result.
JNIEXPORT jlong JNICALL Java_com_vorlex_pdfa_validation_Validator_validateNative(JNIEnv* pEnv, jclass, jlong h,
                                                                                jlong hDocument, jobject,
                                                                                jlong hOptions)
{
    // Only what a handler throws during this call reaches the caller.
    RUV::Java::DiscardHandlerException(pEnv);
    // The pointer is held in a local instead of being returned at once, because the exception
    // check has to come between the call and the return.
    TVorlexPdfAValidation_ValidationResult* const pResult = VorlexPdfAValidation_Validator_Validate(
        Handle<TVorlexPdfAValidation_Validator>(h), Handle<TVorlexPdf_Document>(hDocument),
        Handle<TVorlexPdfAValidation_ValidationOptions>(hOptions));
    // A handler's exception reaches the caller; the result it would have had is given back.
    if (RUV::Java::RethrowHandlerException(pEnv)) {
        // The call can return null even when a handler threw, hence the test. A result that does
        // exist must be released here, since Java never receives its handle and could not free it
        // later.
        if (pResult)
            Vorlex_Release(pResult);
        // Java ignores the return value of a native that leaves an exception pending, so this 0
        // only satisfies the signature.
        return 0;
    }
    // Reached only when no handler exception was rethrown. A null result is not turned into an
    // exception here, so the Java side has to look at the returned value itself.
    return ToJ(pResult);
}

// Follows the same discard, call, rethrow order as validateNative, but hOptions must be an
// AnalysisOptions handle and the result is an AnalysisResult. A jlong carries no type, so the
// compiler would not notice a ValidationOptions handle passed here.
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
        // Same ownership rule as in validateNative: once the exception wins, this is the last
        // place that knows the pointer.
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

// Returns an object and not a jint because the conformance of these options may be unset, a state
// that no plain int could express.
JNIEXPORT jobject JNICALL Java_com_vorlex_pdfa_validation_ValidationOptions_getConformanceNative(JNIEnv* pEnv, jclass,
                                                                                                jlong h)
{
    // OptionalIntOut supplies the variable that p points to and makes the Java object from the
    // outcome. The lambda captures h by reference, so it must run before this function returns.
    return OptionalIntOut<TVorlexPdf_Conformance>(pEnv, [&](TVorlexPdf_Conformance* p) {
        return VorlexPdfAValidation_ValidationOptions_GetConformance(
            Handle<TVorlexPdfAValidation_ValidationOptions>(h), p);
    });
}

// A jint cannot be null, so bNotSet carries the unset state separately. With value 5 and bNotSet
// true, the C function gets a null pointer and the 5 is ignored; with bNotSet false it gets a
// pointer to 5.
JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_validation_ValidationOptions_setConformanceNative(JNIEnv*, jclass,
                                                                                                 jlong h, jint value,
                                                                                                 jboolean bNotSet)
{
    // The C function takes an address, so the value needs a local of its exact type. That local
    // ends with this function, and the pointer is good only during the call.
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

// A plain jint suffices here, unlike in ValidationOptions: this getter has no unset state to
// report, and the matching setter takes the value directly with no flag.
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

// The returned jboolean is the mode itself, whereas in setStrictModeNative it is what the C setter
// returned.
JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_validation_AnalysisOptions_getStrictModeNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdfAValidation_AnalysisOptions_GetStrictMode(Handle<TVorlexPdfAValidation_AnalysisOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdfa_validation_AnalysisOptions_setStrictModeNative(JNIEnv*, jclass,
                                                                                              jlong h, jboolean value)
{
    // A jboolean is an unsigned 8-bit number, so the conditional reduces it to exactly 1 or 0
    // before it crosses the C interface; a 2, for example, is passed as 1.
    return ToJ(VorlexPdfAValidation_AnalysisOptions_SetStrictMode(Handle<TVorlexPdfAValidation_AnalysisOptions>(h),
                                                                  value ? 1 : 0));
}

// pdfa.validation.AnalysisResult

JNIEXPORT jint JNICALL Java_com_vorlex_pdfa_validation_AnalysisResult_getConformanceNative(JNIEnv*, jclass, jlong h)
{
    // The number goes to Java as the C function returned it, without ToJ, so any special value it
    // may use arrives unchanged.
    return VorlexPdfAValidation_AnalysisResult_GetConformance(Handle<TVorlexPdfAValidation_AnalysisResult>(h));
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdfa_validation_AnalysisResult_getRecommendedConformanceNative(JNIEnv*, jclass,
                                                                                                     jlong h)
{
    return VorlexPdfAValidation_AnalysisResult_GetRecommendedConformance(
        Handle<TVorlexPdfAValidation_AnalysisResult>(h));
}

// JNI's lookup by name relies on the package, class and method spelled in this symbol. Renaming
// the Java method without this function makes the call fail with UnsatisfiedLinkError.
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
    // ValidationResult has a getter of the same Java name that calls a different C function; h
    // must be an AnalysisResult handle here.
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

} // extern "C"
