// JNI natives of text extraction and obfuscation: each calls one C function of its
// package's family. The argument after a handle of another object that more arguments
// follow is not read.
#include "vorlex_java.h"

#include "com_vorlex_extraction_Extractor.h"
#include "com_vorlex_extraction_TextOptions.h"
#include "com_vorlex_obfuscation_Processor.h"
#include "com_vorlex_obfuscation_profiles_EBill.h"
#include "com_vorlex_obfuscation_profiles_Profile.h"

using namespace VorlexJava;

extern "C" {

// extraction.TextOptions

JNIEXPORT jlong JNICALL Java_com_vorlex_extraction_TextOptions_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexExtraction_TextOptions_New());
}

JNIEXPORT jint JNICALL Java_com_vorlex_extraction_TextOptions_getExtractionFormatNative(JNIEnv*, jclass, jlong h)
{
    return VorlexExtraction_TextOptions_GetExtractionFormat(Handle<TVorlexExtraction_TextOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_extraction_TextOptions_setExtractionFormatNative(JNIEnv*, jclass, jlong h, jint value)
{
    return ToJ(VorlexExtraction_TextOptions_SetExtractionFormat(Handle<TVorlexExtraction_TextOptions>(h), value));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_extraction_TextOptions_getAdvanceWidthNative(JNIEnv* pEnv, jclass, jlong h)
{
    double d = 0;
    if (!VorlexExtraction_TextOptions_GetAdvanceWidth(Handle<TVorlexExtraction_TextOptions>(h), &d))
        return nullptr;
    return RUV::Java::MakeJPrimitiveTypeDouble(pEnv, &d);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_extraction_TextOptions_setAdvanceWidthNative(JNIEnv* pEnv, jclass, jlong h, jobject jValue)
{
    double d = 0;
    const double* pValue = nullptr;
    RUV::Java::MakeCPrimitiveTypeDouble(pEnv, jValue, d, pValue);
    return ToJ(VorlexExtraction_TextOptions_SetAdvanceWidth(Handle<TVorlexExtraction_TextOptions>(h), pValue));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_extraction_TextOptions_getLineHeightNative(JNIEnv* pEnv, jclass, jlong h)
{
    double d = 0;
    if (!VorlexExtraction_TextOptions_GetLineHeight(Handle<TVorlexExtraction_TextOptions>(h), &d))
        return nullptr;
    return RUV::Java::MakeJPrimitiveTypeDouble(pEnv, &d);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_extraction_TextOptions_setLineHeightNative(JNIEnv* pEnv, jclass, jlong h, jobject jValue)
{
    double d = 0;
    const double* pValue = nullptr;
    RUV::Java::MakeCPrimitiveTypeDouble(pEnv, jValue, d, pValue);
    return ToJ(VorlexExtraction_TextOptions_SetLineHeight(Handle<TVorlexExtraction_TextOptions>(h), pValue));
}

JNIEXPORT jdouble JNICALL Java_com_vorlex_extraction_TextOptions_getWordSeparationFactorNative(JNIEnv*, jclass, jlong h)
{
    return VorlexExtraction_TextOptions_GetWordSeparationFactor(Handle<TVorlexExtraction_TextOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_extraction_TextOptions_setWordSeparationFactorNative(JNIEnv*, jclass, jlong h, jdouble value)
{
    return ToJ(VorlexExtraction_TextOptions_SetWordSeparationFactor(Handle<TVorlexExtraction_TextOptions>(h), value));
}

// obfuscation.profiles.Profile

JNIEXPORT jint JNICALL Java_com_vorlex_obfuscation_profiles_Profile_getType(JNIEnv*, jclass, jlong h)
{
    return VorlexObfuscationProfiles_Profile_GetType(Handle<TVorlexObfuscationProfiles_Profile>(h));
}

// obfuscation.profiles.EBill

JNIEXPORT jlong JNICALL Java_com_vorlex_obfuscation_profiles_EBill_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexObfuscationProfiles_EBill_New());
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_obfuscation_profiles_EBill_getRemoveUriLinksNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexObfuscationProfiles_EBill_GetRemoveUriLinks(Handle<TVorlexObfuscationProfiles_EBill>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_obfuscation_profiles_EBill_setRemoveUriLinksNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexObfuscationProfiles_EBill_SetRemoveUriLinks(Handle<TVorlexObfuscationProfiles_EBill>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_obfuscation_profiles_EBill_getObfuscateTextNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexObfuscationProfiles_EBill_GetObfuscateText(Handle<TVorlexObfuscationProfiles_EBill>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_obfuscation_profiles_EBill_setObfuscateTextNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexObfuscationProfiles_EBill_SetObfuscateText(Handle<TVorlexObfuscationProfiles_EBill>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_obfuscation_profiles_EBill_getRemoveEmbeddedFilesNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexObfuscationProfiles_EBill_GetRemoveEmbeddedFiles(Handle<TVorlexObfuscationProfiles_EBill>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_obfuscation_profiles_EBill_setRemoveEmbeddedFilesNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexObfuscationProfiles_EBill_SetRemoveEmbeddedFiles(Handle<TVorlexObfuscationProfiles_EBill>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_obfuscation_profiles_EBill_getRemoveSignatureAppearancesNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexObfuscationProfiles_EBill_GetRemoveSignatureAppearances(Handle<TVorlexObfuscationProfiles_EBill>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_obfuscation_profiles_EBill_setRemoveSignatureAppearancesNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexObfuscationProfiles_EBill_SetRemoveSignatureAppearances(Handle<TVorlexObfuscationProfiles_EBill>(h), bValue ? 1 : 0));
}

// extraction.Extractor

JNIEXPORT jlong JNICALL Java_com_vorlex_extraction_Extractor_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexExtraction_Extractor_New());
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_extraction_Extractor_extractTextNative(JNIEnv* pEnv, jclass, jlong h,
    jlong hDocument, jobject, jobject jStream, jlong hOptions, jobject, jobject jFirstPage, jobject jLastPage)
{
    int iFirst = 0;
    int iLast = 0;
    const int* pFirst = nullptr;
    const int* pLast = nullptr;
    RUV::Java::MakeCPrimitiveTypeInteger(pEnv, jFirstPage, iFirst, pFirst);
    RUV::Java::MakeCPrimitiveTypeInteger(pEnv, jLastPage, iLast, pLast);
    CJStream stream(pEnv, jStream);
    // UTF-8, never the process locale's encoding: a JVM started with LANG unset (a service,
    // a container) runs in the "C" locale, which would make every non-ASCII character '?'.
    int ok = VorlexExtraction_Extractor_ExtractTextUtf8(Handle<TVorlexExtraction_Extractor>(h),
                                                        Handle<TVorlexPdf_Document>(hDocument), stream.Get(),
                                                        Handle<TVorlexExtraction_TextOptions>(hOptions), pFirst,
                                                        pLast);
    stream.Done(ok != 0);
    return ToJ(ok);
}

// obfuscation.Processor

JNIEXPORT jlong JNICALL Java_com_vorlex_obfuscation_Processor_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexObfuscation_Processor_New());
}

JNIEXPORT jlong JNICALL Java_com_vorlex_obfuscation_Processor_processDocumentNative(JNIEnv* pEnv, jclass, jlong h,
    jlong hDocument, jobject, jobject jStream, jlong hProfile, jobject, jlong hOutputOptions)
{
    CJStream stream(pEnv, jStream);
    TVorlexPdf_Document* pDocument = VorlexObfuscation_Processor_ProcessDocument(
        Handle<TVorlexObfuscation_Processor>(h), Handle<TVorlexPdf_Document>(hDocument), stream.Get(),
        Handle<TVorlexObfuscationProfiles_Profile>(hProfile), Handle<TVorlexPdf_OutputOptions>(hOutputOptions));
    stream.Done(pDocument != nullptr);
    return ToJ(pDocument);
}

} // extern "C"
