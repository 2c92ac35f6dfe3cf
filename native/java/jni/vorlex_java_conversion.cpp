// JNI natives of document assembly, optimization, page-to-image and image-to-PDF: each
// calls one C function of its package's family. The argument after a handle of another
// object that more arguments follow is not read (the Java side passes that object, which
// keeps it reachable).
#include "vorlex_java.h"

#include "com_vorlex_documentassembly_DocumentAssembler.h"
#include "com_vorlex_documentassembly_DocumentCopyOptions.h"
#include "com_vorlex_documentassembly_PageCopyOptions.h"
#include "com_vorlex_image2pdf_Auto.h"
#include "com_vorlex_image2pdf_Converter.h"
#include "com_vorlex_image2pdf_ImageMapping.h"
#include "com_vorlex_image2pdf_ImageOptions.h"
#include "com_vorlex_image2pdf_ShrinkToFit.h"
#include "com_vorlex_image2pdf_ShrinkToPage.h"
#include "com_vorlex_image2pdf_ShrinkToPortrait.h"
#include "com_vorlex_image2pdf_profiles_Archive.h"
#include "com_vorlex_image2pdf_profiles_Default.h"
#include "com_vorlex_image2pdf_profiles_Profile.h"
#include "com_vorlex_optimization_FontOptions.h"
#include "com_vorlex_optimization_ImageRecompressionOptions.h"
#include "com_vorlex_optimization_Optimizer.h"
#include "com_vorlex_optimization_RemovalOptions.h"
#include "com_vorlex_optimization_profiles_Archive.h"
#include "com_vorlex_optimization_profiles_MinimalFileSize.h"
#include "com_vorlex_optimization_profiles_Mrc.h"
#include "com_vorlex_optimization_profiles_Print.h"
#include "com_vorlex_optimization_profiles_Profile.h"
#include "com_vorlex_optimization_profiles_Web.h"
#include "com_vorlex_pdf2image_ContentOptions.h"
#include "com_vorlex_pdf2image_Converter.h"
#include "com_vorlex_pdf2image_FaxImageOptions.h"
#include "com_vorlex_pdf2image_ImageOptions.h"
#include "com_vorlex_pdf2image_ImageSectionMapping.h"
#include "com_vorlex_pdf2image_JpegImageOptions.h"
#include "com_vorlex_pdf2image_PngImageOptions.h"
#include "com_vorlex_pdf2image_RenderPageAtResolution.h"
#include "com_vorlex_pdf2image_RenderPageToMaxImageSize.h"
#include "com_vorlex_pdf2image_TiffFlateImageOptions.h"
#include "com_vorlex_pdf2image_TiffJpegImageOptions.h"
#include "com_vorlex_pdf2image_TiffLzwImageOptions.h"
#include "com_vorlex_pdf2image_profiles_Archive.h"
#include "com_vorlex_pdf2image_profiles_Fax.h"
#include "com_vorlex_pdf2image_profiles_Profile.h"
#include "com_vorlex_pdf2image_profiles_Viewing.h"

using namespace VorlexJava;

extern "C" {

// documentassembly.PageCopyOptions

JNIEXPORT jlong JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_newNative(JNIEnv*, jclass)
{
    // The new object's pointer becomes a jlong, with null turning into 0. Java has to test for 0
    // before using it as a handle. No copy of the pointer is kept here.
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_New());
}

JNIEXPORT jint JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_getLinksNative(JNIEnv*, jclass, jlong h)
{
    // The enumeration value crosses as its bare number with no translation, so the Java constants
    // must carry the same numbers as the C ones.
    return VorlexDocumentAssembly_PageCopyOptions_GetLinks(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_setLinksNative(JNIEnv*, jclass, jlong h, jint value)
{
    // The value is not range-checked here. The C function decides whether to accept it, and its
    // answer is what Java receives as the boolean.
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_SetLinks(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h), value));
}

JNIEXPORT jint JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_getFormFieldsNative(JNIEnv*, jclass, jlong h)
{
    // Do not wrap enumeration getters in ToJ: it would turn a value of 2 into JNI_TRUE, which is
    // 1, and the setting would be misread.
    return VorlexDocumentAssembly_PageCopyOptions_GetFormFields(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_setFormFieldsNative(JNIEnv*, jclass, jlong h, jint value)
{
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_SetFormFields(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h), value));
}

JNIEXPORT jint JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_getSignedSignaturesNative(JNIEnv*, jclass, jlong h)
{
    // Signed and unsigned signatures are two independent settings with the same parameter types,
    // so mixing up their C functions would still compile.
    return VorlexDocumentAssembly_PageCopyOptions_GetSignedSignatures(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_setSignedSignaturesNative(JNIEnv*, jclass, jlong h, jint value)
{
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_SetSignedSignatures(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h), value));
}

JNIEXPORT jint JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_getUnsignedSignaturesNative(JNIEnv*, jclass, jlong h)
{
    return VorlexDocumentAssembly_PageCopyOptions_GetUnsignedSignatures(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_setUnsignedSignaturesNative(JNIEnv*, jclass, jlong h, jint value)
{
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_SetUnsignedSignatures(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h), value));
}

JNIEXPORT jint JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_getAnnotationsNative(JNIEnv*, jclass, jlong h)
{
    return VorlexDocumentAssembly_PageCopyOptions_GetAnnotations(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_setAnnotationsNative(JNIEnv*, jclass, jlong h, jint value)
{
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_SetAnnotations(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h), value));
}

JNIEXPORT jint JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_getFormFieldConflictResolutionNative(JNIEnv*, jclass, jlong h)
{
    // This setting crosses as a number like the copy strategies around it, but it has its own
    // enumeration. A number is meaningful just for the property it was read from.
    return VorlexDocumentAssembly_PageCopyOptions_GetFormFieldConflictResolution(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_setFormFieldConflictResolutionNative(JNIEnv*, jclass, jlong h, jint value)
{
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_SetFormFieldConflictResolution(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h), value));
}

JNIEXPORT jint JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_getNamedDestinationsNative(JNIEnv*, jclass, jlong h)
{
    // The result has no separate success flag; whatever number the C getter returns is what Java
    // sees.
    return VorlexDocumentAssembly_PageCopyOptions_GetNamedDestinations(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_setNamedDestinationsNative(JNIEnv*, jclass, jlong h, jint value)
{
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_SetNamedDestinations(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h), value));
}

JNIEXPORT jint JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_getPageRotationNative(JNIEnv*, jclass, jlong h)
{
    return VorlexDocumentAssembly_PageCopyOptions_GetPageRotation(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_setPageRotationNative(JNIEnv*, jclass, jlong h, jint value)
{
    // The number goes through as it is. Java must send the enumeration's value rather than an
    // angle in degrees, unless the two happen to coincide.
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_SetPageRotation(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h), value));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_getCopyOutlineItemsNative(JNIEnv*, jclass, jlong h)
{
    // From here on the page options are switches. Their getters go through ToJ to yield exactly
    // JNI_TRUE or JNI_FALSE, unlike the numeric getters above.
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_GetCopyOutlineItems(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_setCopyOutlineItemsNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    // The C side takes an int, so bValue is normalised to 1 or 0 first. The returned boolean is
    // the success of the call, not the new setting.
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_SetCopyOutlineItems(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_getCopyAssociatedFilesNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_GetCopyAssociatedFiles(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_setCopyAssociatedFilesNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_SetCopyAssociatedFiles(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_getCopyLogicalStructureNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_GetCopyLogicalStructure(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_setCopyLogicalStructureNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    // Two booleans meet here: the parameter is the wanted state and the result is the call's
    // success. Switching the option off successfully therefore gives bValue false and a result of
    // true.
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_SetCopyLogicalStructure(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_getOptimizeResourcesNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_GetOptimizeResources(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_PageCopyOptions_setOptimizeResourcesNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexDocumentAssembly_PageCopyOptions_SetOptimizeResources(Handle<TVorlexDocumentAssembly_PageCopyOptions>(h), bValue ? 1 : 0));
}

// documentassembly.DocumentCopyOptions

JNIEXPORT jlong JNICALL Java_com_vorlex_documentassembly_DocumentCopyOptions_newNative(JNIEnv*, jclass)
{
    // Document-level options are a separate native type from the page options above.
    // DocumentAssembler.append takes one handle of either kind, and the two must not be exchanged
    // because a jlong does not reveal its type.
    return ToJ(VorlexDocumentAssembly_DocumentCopyOptions_New());
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_DocumentCopyOptions_getCopyMetadataNative(JNIEnv*, jclass, jlong h)
{
    // A false result is the setting as reported by the C getter; the boolean has no room to tell a
    // failed read from a switch that is off.
    return ToJ(VorlexDocumentAssembly_DocumentCopyOptions_GetCopyMetadata(Handle<TVorlexDocumentAssembly_DocumentCopyOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_DocumentCopyOptions_setCopyMetadataNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexDocumentAssembly_DocumentCopyOptions_SetCopyMetadata(Handle<TVorlexDocumentAssembly_DocumentCopyOptions>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_DocumentCopyOptions_getCopyOutputIntentNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexDocumentAssembly_DocumentCopyOptions_GetCopyOutputIntent(Handle<TVorlexDocumentAssembly_DocumentCopyOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_DocumentCopyOptions_setCopyOutputIntentNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    // The setting is held by the native object, so Java wrappers that share the handle see the
    // change on their next read.
    return ToJ(VorlexDocumentAssembly_DocumentCopyOptions_SetCopyOutputIntent(Handle<TVorlexDocumentAssembly_DocumentCopyOptions>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_DocumentCopyOptions_getCopyViewerSettingsNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexDocumentAssembly_DocumentCopyOptions_GetCopyViewerSettings(Handle<TVorlexDocumentAssembly_DocumentCopyOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_DocumentCopyOptions_setCopyViewerSettingsNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexDocumentAssembly_DocumentCopyOptions_SetCopyViewerSettings(Handle<TVorlexDocumentAssembly_DocumentCopyOptions>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_DocumentCopyOptions_getCopyEmbeddedFilesNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexDocumentAssembly_DocumentCopyOptions_GetCopyEmbeddedFiles(Handle<TVorlexDocumentAssembly_DocumentCopyOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_DocumentCopyOptions_setCopyEmbeddedFilesNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    // The change affects the options object alone; it reaches a document when the object's handle
    // is passed to an append call.
    return ToJ(VorlexDocumentAssembly_DocumentCopyOptions_SetCopyEmbeddedFiles(Handle<TVorlexDocumentAssembly_DocumentCopyOptions>(h), bValue ? 1 : 0));
}

// optimization.ImageRecompressionOptions

JNIEXPORT jint JNICALL Java_com_vorlex_optimization_ImageRecompressionOptions_getAlgorithmSelectionNative(JNIEnv*, jclass, jlong h)
{
    // There is no native here that creates this options object. Its handle comes from
    // getImageRecompressionOptionsNative of an optimization profile.
    return VorlexOptimization_ImageRecompressionOptions_GetAlgorithmSelection(Handle<TVorlexOptimization_ImageRecompressionOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_ImageRecompressionOptions_setAlgorithmSelectionNative(JNIEnv*, jclass, jlong h, jint value)
{
    return ToJ(VorlexOptimization_ImageRecompressionOptions_SetAlgorithmSelection(Handle<TVorlexOptimization_ImageRecompressionOptions>(h), value));
}

JNIEXPORT jdouble JNICALL Java_com_vorlex_optimization_ImageRecompressionOptions_getCompressionQualityNative(JNIEnv*, jclass, jlong h)
{
    // A jdouble is a C double, so the quality crosses without rounding or conversion.
    return VorlexOptimization_ImageRecompressionOptions_GetCompressionQuality(Handle<TVorlexOptimization_ImageRecompressionOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_ImageRecompressionOptions_setCompressionQualityNative(JNIEnv*, jclass, jlong h, jdouble value)
{
    // The quality is not clamped in this layer. A value outside the accepted range is for the C
    // function to refuse, which would show as false.
    return ToJ(VorlexOptimization_ImageRecompressionOptions_SetCompressionQuality(Handle<TVorlexOptimization_ImageRecompressionOptions>(h), value));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_ImageRecompressionOptions_getReduceColorComplexityNative(JNIEnv*, jclass, jlong h)
{
    // This switch sits beside a numeric and a floating-point property on the same handle, so it is
    // the one getter of this class that needs ToJ.
    return ToJ(VorlexOptimization_ImageRecompressionOptions_GetReduceColorComplexity(Handle<TVorlexOptimization_ImageRecompressionOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_ImageRecompressionOptions_setReduceColorComplexityNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexOptimization_ImageRecompressionOptions_SetReduceColorComplexity(Handle<TVorlexOptimization_ImageRecompressionOptions>(h), bValue ? 1 : 0));
}

// optimization.FontOptions

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_FontOptions_getMergeNative(JNIEnv*, jclass, jlong h)
{
    // Font options, too, are reached through a profile: the handle is the one getFontOptionsNative
    // returned.
    return ToJ(VorlexOptimization_FontOptions_GetMerge(Handle<TVorlexOptimization_FontOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_FontOptions_setMergeNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexOptimization_FontOptions_SetMerge(Handle<TVorlexOptimization_FontOptions>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_FontOptions_getRemoveStandardFontsNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexOptimization_FontOptions_GetRemoveStandardFonts(Handle<TVorlexOptimization_FontOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_FontOptions_setRemoveStandardFontsNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    // Success and setting are separate: a result of true after passing false means that the switch
    // was turned off as asked.
    return ToJ(VorlexOptimization_FontOptions_SetRemoveStandardFonts(Handle<TVorlexOptimization_FontOptions>(h), bValue ? 1 : 0));
}

// optimization.RemovalOptions

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_getRemoveAlternateImagesNative(JNIEnv*, jclass, jlong h)
{
    // Removal options come from getRemovalOptionsNative of a profile. Seven of them are on/off
    // switches that go through ToJ; the last four of the class cross as enumeration numbers.
    return ToJ(VorlexOptimization_RemovalOptions_GetRemoveAlternateImages(Handle<TVorlexOptimization_RemovalOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_setRemoveAlternateImagesNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexOptimization_RemovalOptions_SetRemoveAlternateImages(Handle<TVorlexOptimization_RemovalOptions>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_getRemoveArticleThreadsNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexOptimization_RemovalOptions_GetRemoveArticleThreads(Handle<TVorlexOptimization_RemovalOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_setRemoveArticleThreadsNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexOptimization_RemovalOptions_SetRemoveArticleThreads(Handle<TVorlexOptimization_RemovalOptions>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_getRemoveMetadataNative(JNIEnv*, jclass, jlong h)
{
    // This switch is distinct from getCopyMetadataNative of the profile. They belong to different
    // native objects, and setting one here does not touch the other.
    return ToJ(VorlexOptimization_RemovalOptions_GetRemoveMetadata(Handle<TVorlexOptimization_RemovalOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_setRemoveMetadataNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexOptimization_RemovalOptions_SetRemoveMetadata(Handle<TVorlexOptimization_RemovalOptions>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_getRemoveOutputIntentsNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexOptimization_RemovalOptions_GetRemoveOutputIntents(Handle<TVorlexOptimization_RemovalOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_setRemoveOutputIntentsNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    // The natives of this class differ just in the C function they call, and the parameters are
    // identical. A wrong pairing compiles without complaint, so compare the property name on both
    // sides when adding one.
    return ToJ(VorlexOptimization_RemovalOptions_SetRemoveOutputIntents(Handle<TVorlexOptimization_RemovalOptions>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_getRemovePieceInfoNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexOptimization_RemovalOptions_GetRemovePieceInfo(Handle<TVorlexOptimization_RemovalOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_setRemovePieceInfoNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexOptimization_RemovalOptions_SetRemovePieceInfo(Handle<TVorlexOptimization_RemovalOptions>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_getRemoveStructureTreeNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexOptimization_RemovalOptions_GetRemoveStructureTree(Handle<TVorlexOptimization_RemovalOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_setRemoveStructureTreeNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    // bValue ? 1 : 0 yields 1 for a jboolean of any non-zero value, so the C function sees just
    // the two numbers.
    return ToJ(VorlexOptimization_RemovalOptions_SetRemoveStructureTree(Handle<TVorlexOptimization_RemovalOptions>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_getRemoveThumbnailsNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexOptimization_RemovalOptions_GetRemoveThumbnails(Handle<TVorlexOptimization_RemovalOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_setRemoveThumbnailsNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexOptimization_RemovalOptions_SetRemoveThumbnails(Handle<TVorlexOptimization_RemovalOptions>(h), bValue ? 1 : 0));
}

JNIEXPORT jint JNICALL Java_com_vorlex_optimization_RemovalOptions_getRemoveSignatureAppearancesNative(JNIEnv*, jclass, jlong h)
{
    // The name reads like the switches above, yet the value is a number with possibly more than
    // two states. It is returned as a jint without ToJ, which would merge all non-zero values into
    // one.
    return VorlexOptimization_RemovalOptions_GetRemoveSignatureAppearances(Handle<TVorlexOptimization_RemovalOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_setRemoveSignatureAppearancesNative(JNIEnv*, jclass, jlong h, jint value)
{
    // The parameter is a jint for the same reason, so it is passed on directly and not reduced to
    // 1 or 0.
    return ToJ(VorlexOptimization_RemovalOptions_SetRemoveSignatureAppearances(Handle<TVorlexOptimization_RemovalOptions>(h), value));
}

JNIEXPORT jint JNICALL Java_com_vorlex_optimization_RemovalOptions_getAnnotationsNative(JNIEnv*, jclass, jlong h)
{
    // Annotations, form fields and links also exist on PageCopyOptions, but under another C type
    // and function family. A handle of one class must not reach the natives of the other.
    return VorlexOptimization_RemovalOptions_GetAnnotations(Handle<TVorlexOptimization_RemovalOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_setAnnotationsNative(JNIEnv*, jclass, jlong h, jint value)
{
    return ToJ(VorlexOptimization_RemovalOptions_SetAnnotations(Handle<TVorlexOptimization_RemovalOptions>(h), value));
}

JNIEXPORT jint JNICALL Java_com_vorlex_optimization_RemovalOptions_getFormFieldsNative(JNIEnv*, jclass, jlong h)
{
    return VorlexOptimization_RemovalOptions_GetFormFields(Handle<TVorlexOptimization_RemovalOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_setFormFieldsNative(JNIEnv*, jclass, jlong h, jint value)
{
    // The boolean reports whether the number was accepted; to learn the setting itself, Java calls
    // the getter.
    return ToJ(VorlexOptimization_RemovalOptions_SetFormFields(Handle<TVorlexOptimization_RemovalOptions>(h), value));
}

JNIEXPORT jint JNICALL Java_com_vorlex_optimization_RemovalOptions_getLinksNative(JNIEnv*, jclass, jlong h)
{
    return VorlexOptimization_RemovalOptions_GetLinks(Handle<TVorlexOptimization_RemovalOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_RemovalOptions_setLinksNative(JNIEnv*, jclass, jlong h, jint value)
{
    return ToJ(VorlexOptimization_RemovalOptions_SetLinks(Handle<TVorlexOptimization_RemovalOptions>(h), value));
}

// optimization.profiles.Profile

JNIEXPORT jint JNICALL Java_com_vorlex_optimization_profiles_Profile_getType(JNIEnv*, jclass, jlong h)
{
    // The handle is read as the base profile type, although it was created by Web, Print, Archive,
    // MinimalFileSize or Mrc. Passing through a jlong makes no pointer adjustment, so the same
    // address must be valid as both the derived and the base type.
    return VorlexOptimizationProfiles_Profile_GetType(Handle<TVorlexOptimizationProfiles_Profile>(h));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_optimization_profiles_Profile_getImageRecompressionOptionsNative(JNIEnv*, jclass, jlong h)
{
    // The result is a handle to another native object, not a copy of its values. Java then reads
    // and changes the options through the natives of ImageRecompressionOptions.
    return ToJ(VorlexOptimizationProfiles_Profile_GetImageRecompressionOptions(Handle<TVorlexOptimizationProfiles_Profile>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_optimization_profiles_Profile_getFontOptionsNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexOptimizationProfiles_Profile_GetFontOptions(Handle<TVorlexOptimizationProfiles_Profile>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_optimization_profiles_Profile_getRemovalOptionsNative(JNIEnv*, jclass, jlong h)
{
    // A null pointer from the C getter becomes 0, so Java must check the handle before wrapping
    // it.
    return ToJ(VorlexOptimizationProfiles_Profile_GetRemovalOptions(Handle<TVorlexOptimizationProfiles_Profile>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_profiles_Profile_getCopyMetadataNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexOptimizationProfiles_Profile_GetCopyMetadata(Handle<TVorlexOptimizationProfiles_Profile>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_profiles_Profile_setCopyMetadataNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    // Being defined on the base type, this one native serves the concrete profiles, none of which
    // has a version of its own.
    return ToJ(VorlexOptimizationProfiles_Profile_SetCopyMetadata(Handle<TVorlexOptimizationProfiles_Profile>(h), bValue ? 1 : 0));
}

// optimization.profiles.Web

JNIEXPORT jlong JNICALL Java_com_vorlex_optimization_profiles_Web_newNative(JNIEnv*, jclass)
{
    // Java gets a handle of the concrete type. It is valid for the Web natives below and, as a
    // base handle, for those of Profile.
    return ToJ(VorlexOptimizationProfiles_Web_New());
}

JNIEXPORT jobject JNICALL Java_com_vorlex_optimization_profiles_Web_getResolutionDPINative(JNIEnv* pEnv, jclass, jlong h)
{
    // The initial 0 is a placeholder that Java does not get to see: if the getter answers false,
    // the function leaves before d is read.
    double d = 0;
    if (!VorlexOptimizationProfiles_Web_GetResolutionDPI(Handle<TVorlexOptimizationProfiles_Web>(h), &d))
        return nullptr;
    // The resolution is optional, so it is returned as a java.lang.Double object. A result of
    // 150.0 is boxed, while the missing value is a null reference, which a primitive jdouble could
    // not express.
    return RUV::Java::MakeJPrimitiveTypeDouble(pEnv, &d);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_profiles_Web_setResolutionDPINative(JNIEnv* pEnv, jclass, jlong h, jobject jValue)
{
    // d is the storage and pValue the optional view of it. Both are locals of this function, so
    // that the pointer is still valid while the C setter reads it.
    double d = 0;
    // Starting from null matters: pValue stays null unless the helper sets it, and null is how the
    // C setter is told that there is no value.
    const double* pValue = nullptr;
    RUV::Java::MakeCPrimitiveTypeDouble(pEnv, jValue, d, pValue);
    // pValue is passed, not &d. Passing &d would turn a missing value into a resolution of 0.
    return ToJ(VorlexOptimizationProfiles_Web_SetResolutionDPI(Handle<TVorlexOptimizationProfiles_Web>(h), pValue));
}

JNIEXPORT jdouble JNICALL Java_com_vorlex_optimization_profiles_Web_getThresholdDPINative(JNIEnv*, jclass, jlong h)
{
    // Unlike the resolution, the threshold is a plain number, so there is no null case and no
    // boxing.
    return VorlexOptimizationProfiles_Web_GetThresholdDPI(Handle<TVorlexOptimizationProfiles_Web>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_profiles_Web_setThresholdDPINative(JNIEnv*, jclass, jlong h, jdouble value)
{
    return ToJ(VorlexOptimizationProfiles_Web_SetThresholdDPI(Handle<TVorlexOptimizationProfiles_Web>(h), value));
}

// optimization.profiles.Print

JNIEXPORT jlong JNICALL Java_com_vorlex_optimization_profiles_Print_newNative(JNIEnv*, jclass)
{
    // Print has no natives of its own beyond creation. Its settings are reached by passing this
    // handle to the Profile natives.
    return ToJ(VorlexOptimizationProfiles_Print_New());
}

// optimization.profiles.Archive

JNIEXPORT jlong JNICALL Java_com_vorlex_optimization_profiles_Archive_newNative(JNIEnv*, jclass)
{
    // Archive profiles exist in three packages: optimization, pdf2image and image2pdf. They are
    // unrelated C types with different function prefixes, so their handles are not
    // interchangeable.
    return ToJ(VorlexOptimizationProfiles_Archive_New());
}

// optimization.profiles.MinimalFileSize

JNIEXPORT jlong JNICALL Java_com_vorlex_optimization_profiles_MinimalFileSize_newNative(JNIEnv*, jclass)
{
    // The properties of this profile mirror those of Web, but the C functions are typed per
    // profile, so the natives below cannot simply reuse the Web ones.
    return ToJ(VorlexOptimizationProfiles_MinimalFileSize_New());
}

JNIEXPORT jobject JNICALL Java_com_vorlex_optimization_profiles_MinimalFileSize_getResolutionDPINative(JNIEnv* pEnv, jclass, jlong h)
{
    double d = 0;
    // A false answer gives Java null whatever its cause, so a caller that must tell an unset
    // resolution from a failed call has to look at the last error.
    if (!VorlexOptimizationProfiles_MinimalFileSize_GetResolutionDPI(Handle<TVorlexOptimizationProfiles_MinimalFileSize>(h), &d))
        return nullptr;
    return RUV::Java::MakeJPrimitiveTypeDouble(pEnv, &d);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_profiles_MinimalFileSize_setResolutionDPINative(JNIEnv* pEnv, jclass, jlong h, jobject jValue)
{
    double d = 0;
    // As in the Web setter, null is the "no value" state. A Java Double of 100.0 is meant to
    // arrive as a pointer to 100.0, a null reference as a null pointer.
    const double* pValue = nullptr;
    RUV::Java::MakeCPrimitiveTypeDouble(pEnv, jValue, d, pValue);
    return ToJ(VorlexOptimizationProfiles_MinimalFileSize_SetResolutionDPI(Handle<TVorlexOptimizationProfiles_MinimalFileSize>(h), pValue));
}

JNIEXPORT jdouble JNICALL Java_com_vorlex_optimization_profiles_MinimalFileSize_getThresholdDPINative(JNIEnv*, jclass, jlong h)
{
    return VorlexOptimizationProfiles_MinimalFileSize_GetThresholdDPI(Handle<TVorlexOptimizationProfiles_MinimalFileSize>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_profiles_MinimalFileSize_setThresholdDPINative(JNIEnv*, jclass, jlong h, jdouble value)
{
    // The value is written without comparing it to the resolution, so any relation between the two
    // numbers is not enforced here.
    return ToJ(VorlexOptimizationProfiles_MinimalFileSize_SetThresholdDPI(Handle<TVorlexOptimizationProfiles_MinimalFileSize>(h), value));
}

// optimization.profiles.Mrc

JNIEXPORT jlong JNICALL Java_com_vorlex_optimization_profiles_Mrc_newNative(JNIEnv*, jclass)
{
    // This profile adds layer settings of its own to those shared through the Profile natives.
    return ToJ(VorlexOptimizationProfiles_Mrc_New());
}

JNIEXPORT jdouble JNICALL Java_com_vorlex_optimization_profiles_Mrc_getLayerCompressionQualityNative(JNIEnv*, jclass, jlong h)
{
    // The layer quality is held by the profile itself; the compression quality in
    // ImageRecompressionOptions is a different property on a different object.
    return VorlexOptimizationProfiles_Mrc_GetLayerCompressionQuality(Handle<TVorlexOptimizationProfiles_Mrc>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_profiles_Mrc_setLayerCompressionQualityNative(JNIEnv*, jclass, jlong h, jdouble value)
{
    return ToJ(VorlexOptimizationProfiles_Mrc_SetLayerCompressionQuality(Handle<TVorlexOptimizationProfiles_Mrc>(h), value));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_optimization_profiles_Mrc_getLayerResolutionDPINative(JNIEnv* pEnv, jclass, jlong h)
{
    double d = 0;
    // The out parameter carries the number and the return value says whether there is one. Testing
    // d against 0 instead would confuse the two.
    if (!VorlexOptimizationProfiles_Mrc_GetLayerResolutionDPI(Handle<TVorlexOptimizationProfiles_Mrc>(h), &d))
        return nullptr;
    return RUV::Java::MakeJPrimitiveTypeDouble(pEnv, &d);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_profiles_Mrc_setLayerResolutionDPINative(JNIEnv* pEnv, jclass, jlong h, jobject jValue)
{
    double d = 0;
    const double* pValue = nullptr;
    // The helper needs pEnv because the Java side passes a Double object, whose number must be
    // fetched through JNI. The primitive setters of this class leave the environment unused.
    RUV::Java::MakeCPrimitiveTypeDouble(pEnv, jValue, d, pValue);
    return ToJ(VorlexOptimizationProfiles_Mrc_SetLayerResolutionDPI(Handle<TVorlexOptimizationProfiles_Mrc>(h), pValue));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_profiles_Mrc_getRecognizePicturesNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexOptimizationProfiles_Mrc_GetRecognizePictures(Handle<TVorlexOptimizationProfiles_Mrc>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_optimization_profiles_Mrc_setRecognizePicturesNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    // The switch is normalised to 1 or 0 before it reaches the C setter, as for the other boolean
    // properties.
    return ToJ(VorlexOptimizationProfiles_Mrc_SetRecognizePictures(Handle<TVorlexOptimizationProfiles_Mrc>(h), bValue ? 1 : 0));
}

// pdf2image.ContentOptions

JNIEXPORT jint JNICALL Java_com_vorlex_pdf2image_ContentOptions_getAnnotationsNative(JNIEnv*, jclass, jlong h)
{
    // Content options are not created by a native of this class; the handle comes from
    // getContentOptionsNative of a pdf2image profile.
    return VorlexPdf2Image_ContentOptions_GetAnnotations(Handle<TVorlexPdf2Image_ContentOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_ContentOptions_setAnnotationsNative(JNIEnv*, jclass, jlong h, jint value)
{
    // The numbers belong to the pdf2image enumeration for annotations. The optimization and
    // assembly packages have properties of the same name, whose numbers must not be assumed to
    // mean the same.
    return ToJ(VorlexPdf2Image_ContentOptions_SetAnnotations(Handle<TVorlexPdf2Image_ContentOptions>(h), value));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_ContentOptions_getRenderTextNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf2Image_ContentOptions_GetRenderText(Handle<TVorlexPdf2Image_ContentOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_ContentOptions_setRenderTextNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    // The new state lives in the options object, so it takes part in conversions that use the
    // profile the object belongs to.
    return ToJ(VorlexPdf2Image_ContentOptions_SetRenderText(Handle<TVorlexPdf2Image_ContentOptions>(h), bValue ? 1 : 0));
}

// pdf2image.ImageOptions

JNIEXPORT jint JNICALL Java_com_vorlex_pdf2image_ImageOptions_getType(JNIEnv*, jclass, jlong h)
{
    // The handle is read as the base ImageOptions type, whichever options class created it. The
    // returned number needs matching constants in Java.
    return VorlexPdf2Image_ImageOptions_GetType(Handle<TVorlexPdf2Image_ImageOptions>(h));
}

// pdf2image.FaxImageOptions

JNIEXPORT jint JNICALL Java_com_vorlex_pdf2image_FaxImageOptions_getVerticalResolutionNative(JNIEnv*, jclass, jlong h)
{
    // No native here creates fax options. A handle for them is obtained through the Fax profile's
    // getImageOptionsNative.
    return VorlexPdf2Image_FaxImageOptions_GetVerticalResolution(Handle<TVorlexPdf2Image_FaxImageOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_FaxImageOptions_setVerticalResolutionNative(JNIEnv*, jclass, jlong h, jint value)
{
    // The resolution is an enumeration number, not a dots-per-inch value, because it crosses as a
    // jint typed by the C enumeration.
    return ToJ(VorlexPdf2Image_FaxImageOptions_SetVerticalResolution(Handle<TVorlexPdf2Image_FaxImageOptions>(h), value));
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdf2image_FaxImageOptions_getCompressionNative(JNIEnv*, jclass, jlong h)
{
    return VorlexPdf2Image_FaxImageOptions_GetCompression(Handle<TVorlexPdf2Image_FaxImageOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_FaxImageOptions_setCompressionNative(JNIEnv*, jclass, jlong h, jint value)
{
    return ToJ(VorlexPdf2Image_FaxImageOptions_SetCompression(Handle<TVorlexPdf2Image_FaxImageOptions>(h), value));
}

// pdf2image.TiffJpegImageOptions

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_TiffJpegImageOptions_newNative(JNIEnv*, jclass)
{
    // The handle serves the natives of this class and can also be given as the image options of a
    // pdf2image profile that has a setter for them, such as Archive.
    return ToJ(VorlexPdf2Image_TiffJpegImageOptions_New());
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdf2image_TiffJpegImageOptions_getJpegQualityNative(JNIEnv*, jclass, jlong h)
{
    // JPEG quality is an integer here, while the optimization package uses a double for its
    // compression quality. Do not carry numbers from one to the other without checking their
    // ranges.
    return VorlexPdf2Image_TiffJpegImageOptions_GetJpegQuality(Handle<TVorlexPdf2Image_TiffJpegImageOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_TiffJpegImageOptions_setJpegQualityNative(JNIEnv*, jclass, jlong h, jint value)
{
    return ToJ(VorlexPdf2Image_TiffJpegImageOptions_SetJpegQuality(Handle<TVorlexPdf2Image_TiffJpegImageOptions>(h), value));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdf2image_TiffJpegImageOptions_getColorSpaceNative(JNIEnv* pEnv, jclass, jlong h)
{
    // The type argument is written out because it appears just inside the helper, where it cannot
    // be deduced from the lambda. p points at the helper's own local, which is boxed as an Integer
    // when the getter answers true.
    return OptionalIntOut<TVorlexPdf2Image_ColorSpace>(pEnv, [&](TVorlexPdf2Image_ColorSpace* p) { return VorlexPdf2Image_TiffJpegImageOptions_GetColorSpace(Handle<TVorlexPdf2Image_TiffJpegImageOptions>(h), p); });
}

// The optional value arrives as a number plus a flag instead of an Integer object, so no JNI call
// is needed to unpack it. The getter goes the other way and returns an object or null.
JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_TiffJpegImageOptions_setColorSpaceNative(JNIEnv*, jclass, jlong h, jint iValue, jboolean bNotSet)
{
    // A named local is needed because the C setter takes an address. It lives until the function
    // returns, which covers the call.
    const TVorlexPdf2Image_ColorSpace value = iValue;
    // With bNotSet true the setter gets null and iValue is ignored, so iValue = 2 with the flag
    // set still clears the choice. With the flag false it gets a pointer to 2.
    return ToJ(VorlexPdf2Image_TiffJpegImageOptions_SetColorSpace(Handle<TVorlexPdf2Image_TiffJpegImageOptions>(h), bNotSet ? nullptr : &value));
}

// pdf2image.TiffLzwImageOptions

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_TiffLzwImageOptions_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexPdf2Image_TiffLzwImageOptions_New());
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdf2image_TiffLzwImageOptions_getBackgroundNative(JNIEnv*, jclass, jlong h)
{
    // The background is returned as an enumeration number. It is required rather than optional, so
    // there is no null case as there is for the colour space below.
    return VorlexPdf2Image_TiffLzwImageOptions_GetBackground(Handle<TVorlexPdf2Image_TiffLzwImageOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_TiffLzwImageOptions_setBackgroundNative(JNIEnv*, jclass, jlong h, jint value)
{
    return ToJ(VorlexPdf2Image_TiffLzwImageOptions_SetBackground(Handle<TVorlexPdf2Image_TiffLzwImageOptions>(h), value));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdf2image_TiffLzwImageOptions_getColorSpaceNative(JNIEnv* pEnv, jclass, jlong h)
{
    // h is captured by reference, which is fine because the helper runs the lambda before this
    // function returns.
    return OptionalIntOut<TVorlexPdf2Image_ColorSpace>(pEnv, [&](TVorlexPdf2Image_ColorSpace* p) { return VorlexPdf2Image_TiffLzwImageOptions_GetColorSpace(Handle<TVorlexPdf2Image_TiffLzwImageOptions>(h), p); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_TiffLzwImageOptions_setColorSpaceNative(JNIEnv*, jclass, jlong h, jint iValue, jboolean bNotSet)
{
    const TVorlexPdf2Image_ColorSpace value = iValue;
    // Zero cannot stand for "not set" here, since it could be a legitimate enumeration number.
    // That is why the flag, not the value, selects the null pointer.
    return ToJ(VorlexPdf2Image_TiffLzwImageOptions_SetColorSpace(Handle<TVorlexPdf2Image_TiffLzwImageOptions>(h), bNotSet ? nullptr : &value));
}

// pdf2image.TiffFlateImageOptions

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_TiffFlateImageOptions_newNative(JNIEnv*, jclass)
{
    // The TIFF option classes for LZW and Flate have the same set of properties, but separate C
    // types. A handle made here belongs to the Flate natives.
    return ToJ(VorlexPdf2Image_TiffFlateImageOptions_New());
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdf2image_TiffFlateImageOptions_getBackgroundNative(JNIEnv*, jclass, jlong h)
{
    return VorlexPdf2Image_TiffFlateImageOptions_GetBackground(Handle<TVorlexPdf2Image_TiffFlateImageOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_TiffFlateImageOptions_setBackgroundNative(JNIEnv*, jclass, jlong h, jint value)
{
    // The answer is the setter's success flag; the number itself is not validated before the call.
    return ToJ(VorlexPdf2Image_TiffFlateImageOptions_SetBackground(Handle<TVorlexPdf2Image_TiffFlateImageOptions>(h), value));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdf2image_TiffFlateImageOptions_getColorSpaceNative(JNIEnv* pEnv, jclass, jlong h)
{
    // A stored value of 0 still reaches Java as an Integer holding 0, because presence is decided
    // by the getter's answer and not by the number.
    return OptionalIntOut<TVorlexPdf2Image_ColorSpace>(pEnv, [&](TVorlexPdf2Image_ColorSpace* p) { return VorlexPdf2Image_TiffFlateImageOptions_GetColorSpace(Handle<TVorlexPdf2Image_TiffFlateImageOptions>(h), p); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_TiffFlateImageOptions_setColorSpaceNative(JNIEnv*, jclass, jlong h, jint iValue, jboolean bNotSet)
{
    const TVorlexPdf2Image_ColorSpace value = iValue;
    // The conditional picks between a null pointer and &value, so the C function can read the
    // colour space just when the caller supplied one.
    return ToJ(VorlexPdf2Image_TiffFlateImageOptions_SetColorSpace(Handle<TVorlexPdf2Image_TiffFlateImageOptions>(h), bNotSet ? nullptr : &value));
}

// pdf2image.PngImageOptions

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_PngImageOptions_newNative(JNIEnv*, jclass)
{
    // PNG options share the base ImageOptions type with the TIFF and JPEG ones, which is what lets
    // one profile setter accept them.
    return ToJ(VorlexPdf2Image_PngImageOptions_New());
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdf2image_PngImageOptions_getBackgroundNative(JNIEnv*, jclass, jlong h)
{
    return VorlexPdf2Image_PngImageOptions_GetBackground(Handle<TVorlexPdf2Image_PngImageOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_PngImageOptions_setBackgroundNative(JNIEnv*, jclass, jlong h, jint value)
{
    return ToJ(VorlexPdf2Image_PngImageOptions_SetBackground(Handle<TVorlexPdf2Image_PngImageOptions>(h), value));
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdf2image_PngImageOptions_getColorSpaceNative(JNIEnv*, jclass, jlong h)
{
    // For PNG the colour space is a plain number, not an optional one as in the TIFF and JPEG
    // classes. It therefore returns a jint directly, and Java has no null to handle.
    return VorlexPdf2Image_PngImageOptions_GetColorSpace(Handle<TVorlexPdf2Image_PngImageOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_PngImageOptions_setColorSpaceNative(JNIEnv*, jclass, jlong h, jint value)
{
    // There is no bNotSet flag here, in line with the getter: a PNG colour space can be changed
    // but not cleared through this native.
    return ToJ(VorlexPdf2Image_PngImageOptions_SetColorSpace(Handle<TVorlexPdf2Image_PngImageOptions>(h), value));
}

// pdf2image.JpegImageOptions

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_JpegImageOptions_newNative(JNIEnv*, jclass)
{
    // Unlike TiffJpegImageOptions, which has the same two properties, this creates options of the
    // separate JPEG type.
    return ToJ(VorlexPdf2Image_JpegImageOptions_New());
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdf2image_JpegImageOptions_getColorSpaceNative(JNIEnv* pEnv, jclass, jlong h)
{
    // If the getter answers false, Java gets null, which its wrapper has to keep apart from an
    // Integer of 0.
    return OptionalIntOut<TVorlexPdf2Image_ColorSpace>(pEnv, [&](TVorlexPdf2Image_ColorSpace* p) { return VorlexPdf2Image_JpegImageOptions_GetColorSpace(Handle<TVorlexPdf2Image_JpegImageOptions>(h), p); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_JpegImageOptions_setColorSpaceNative(JNIEnv*, jclass, jlong h, jint iValue, jboolean bNotSet)
{
    const TVorlexPdf2Image_ColorSpace value = iValue;
    // The pair iValue and bNotSet must be filled consistently by Java. When the flag is false,
    // iValue is used even if Java left it at 0.
    return ToJ(VorlexPdf2Image_JpegImageOptions_SetColorSpace(Handle<TVorlexPdf2Image_JpegImageOptions>(h), bNotSet ? nullptr : &value));
}

JNIEXPORT jint JNICALL Java_com_vorlex_pdf2image_JpegImageOptions_getJpegQualityNative(JNIEnv*, jclass, jlong h)
{
    return VorlexPdf2Image_JpegImageOptions_GetJpegQuality(Handle<TVorlexPdf2Image_JpegImageOptions>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_JpegImageOptions_setJpegQualityNative(JNIEnv*, jclass, jlong h, jint value)
{
    // The quality is forwarded unchanged; limits are up to the C function, and a refusal shows as
    // false.
    return ToJ(VorlexPdf2Image_JpegImageOptions_SetJpegQuality(Handle<TVorlexPdf2Image_JpegImageOptions>(h), value));
}

// pdf2image.ImageSectionMapping

JNIEXPORT jint JNICALL Java_com_vorlex_pdf2image_ImageSectionMapping_getType(JNIEnv*, jclass, jlong h)
{
    // The mapping is addressed through its base type, so handles made by RenderPageAtResolution
    // and RenderPageToMaxImageSize can both be passed here.
    return VorlexPdf2Image_ImageSectionMapping_GetType(Handle<TVorlexPdf2Image_ImageSectionMapping>(h));
}

// pdf2image.RenderPageAsFax



// pdf2image.profiles.Profile

JNIEXPORT jint JNICALL Java_com_vorlex_pdf2image_profiles_Profile_getType(JNIEnv*, jclass, jlong h)
{
    // This is the pdf2image profile type. Its numbers are independent of those returned by the
    // getType natives of the optimization and image2pdf profiles.
    return VorlexPdf2ImageProfiles_Profile_GetType(Handle<TVorlexPdf2ImageProfiles_Profile>(h));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_profiles_Profile_getContentOptionsNative(JNIEnv*, jclass, jlong h)
{
    // Content options belong to the base profile, so Fax, Archive and Viewing share this one
    // native.
    return ToJ(VorlexPdf2ImageProfiles_Profile_GetContentOptions(Handle<TVorlexPdf2ImageProfiles_Profile>(h)));
}

// pdf2image.profiles.Fax

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_profiles_Fax_newNative(JNIEnv*, jclass)
{
    // The Fax profile has getters for its image options and mapping but no natives to replace
    // them. Java adjusts the objects that the getters return.
    return ToJ(VorlexPdf2ImageProfiles_Fax_New());
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_profiles_Fax_getImageOptionsNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf2ImageProfiles_Fax_GetImageOptions(Handle<TVorlexPdf2ImageProfiles_Fax>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_profiles_Fax_getImageSectionMappingNative(JNIEnv*, jclass, jlong h)
{
    // The handle refers to the mapping object in use by the profile; 0 means that the C getter
    // gave no object.
    return ToJ(VorlexPdf2ImageProfiles_Fax_GetImageSectionMapping(Handle<TVorlexPdf2ImageProfiles_Fax>(h)));
}

// pdf2image.profiles.Archive

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_profiles_Archive_newNative(JNIEnv*, jclass)
{
    // Archive lets Java replace the image options but not the section mapping, for which there is
    // just a getter below.
    return ToJ(VorlexPdf2ImageProfiles_Archive_New());
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_profiles_Archive_getImageOptionsNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf2ImageProfiles_Archive_GetImageOptions(Handle<TVorlexPdf2ImageProfiles_Archive>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_profiles_Archive_setImageOptionsNative(JNIEnv*, jclass, jlong h, jlong hValue)
{
    // Both handles are plain jlongs, so nothing but their order tells profile from value. The
    // second one is read as the base ImageOptions type so that handles from different option
    // classes fit.
    return ToJ(VorlexPdf2ImageProfiles_Archive_SetImageOptions(Handle<TVorlexPdf2ImageProfiles_Archive>(h), Handle<TVorlexPdf2Image_ImageOptions>(hValue)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_profiles_Archive_getImageSectionMappingNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf2ImageProfiles_Archive_GetImageSectionMapping(Handle<TVorlexPdf2ImageProfiles_Archive>(h)));
}

// pdf2image.profiles.Viewing

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_profiles_Viewing_newNative(JNIEnv*, jclass)
{
    // Viewing is the profile where both the image options and the section mapping can be replaced.
    return ToJ(VorlexPdf2ImageProfiles_Viewing_New());
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_profiles_Viewing_getImageOptionsNative(JNIEnv*, jclass, jlong h)
{
    // What comes back is a base-type handle. Java can use getType of ImageOptions to choose the
    // wrapper class for it.
    return ToJ(VorlexPdf2ImageProfiles_Viewing_GetImageOptions(Handle<TVorlexPdf2ImageProfiles_Viewing>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_profiles_Viewing_setImageOptionsNative(JNIEnv*, jclass, jlong h, jlong hValue)
{
    // A handle of 0 becomes a null pointer on the way; this layer does not reject it.
    return ToJ(VorlexPdf2ImageProfiles_Viewing_SetImageOptions(Handle<TVorlexPdf2ImageProfiles_Viewing>(h), Handle<TVorlexPdf2Image_ImageOptions>(hValue)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_profiles_Viewing_getImageSectionMappingNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexPdf2ImageProfiles_Viewing_GetImageSectionMapping(Handle<TVorlexPdf2ImageProfiles_Viewing>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_profiles_Viewing_setImageSectionMappingNative(JNIEnv*, jclass, jlong h, jlong hValue)
{
    // The mapping is passed as its base type, so the caller may hand over either of the RenderPage
    // objects created further down.
    return ToJ(VorlexPdf2ImageProfiles_Viewing_SetImageSectionMapping(Handle<TVorlexPdf2ImageProfiles_Viewing>(h), Handle<TVorlexPdf2Image_ImageSectionMapping>(hValue)));
}

// image2pdf.ImageMapping

JNIEXPORT jint JNICALL Java_com_vorlex_image2pdf_ImageMapping_getType(JNIEnv*, jclass, jlong h)
{
    // The image2pdf mappings are Auto, ShrinkToPage, ShrinkToFit and ShrinkToPortrait. They pass
    // through this base-type native with the handle they were created with.
    return VorlexImage2Pdf_ImageMapping_GetType(Handle<TVorlexImage2Pdf_ImageMapping>(h));
}

// image2pdf.Auto

JNIEXPORT jlong JNICALL Java_com_vorlex_image2pdf_Auto_newNative(JNIEnv*, jclass)
{
    return ToJ(VorlexImage2Pdf_Auto_New());
}

JNIEXPORT jobject JNICALL Java_com_vorlex_image2pdf_Auto_getMaxPageSizeNative(JNIEnv* pEnv, jclass, jlong h)
{
    // The braces zero the struct, so no field is left uninitialised even if the getter returns
    // without writing to it.
    TVorlexGeomUnits_Size size{};
    if (!VorlexImage2Pdf_Auto_GetMaxPageSize(Handle<TVorlexImage2Pdf_Auto>(h), &size))
        return nullptr;
    // The class is named by a JNI type descriptor, with a leading L and a closing semicolon. The
    // compiler does not check this string, so moving or renaming the Java class means changing it
    // here too.
    return RUV::Java::MakeJGeometry2(pEnv, "Lcom/vorlex/geometry/units/Size;", size.dWidth, size.dHeight);
}

// The size arrives as two primitive numbers, already unpacked in Java, so this direction needs no
// JNI access to the Size object.
JNIEXPORT jboolean JNICALL Java_com_vorlex_image2pdf_Auto_setMaxPageSizeNative(JNIEnv*, jclass, jlong h, jdouble dWidth, jdouble dHeight)
{
    // The struct is filled by position. Width must come first, because swapping two doubles would
    // compile and silently turn a portrait limit into a landscape one.
    const TVorlexGeomUnits_Size size{dWidth, dHeight};
    return ToJ(VorlexImage2Pdf_Auto_SetMaxPageSize(Handle<TVorlexImage2Pdf_Auto>(h), &size));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_image2pdf_Auto_getDefaultPageMarginNative(JNIEnv* pEnv, jclass, jlong h)
{
    // All four sides travel in one struct, so Java gets a consistent margin from a single C call.
    TVorlexGeomUnits_Margin margin{};
    if (!VorlexImage2Pdf_Auto_GetDefaultPageMargin(Handle<TVorlexImage2Pdf_Auto>(h), &margin))
        return nullptr;
    // The order is left, bottom, right, top, and it must match what the Java Margin class expects.
    // Margins of 10, 20, 30 and 40 for those sides are passed as 10, 20, 30, 40.
    return RUV::Java::MakeJGeometry4(pEnv, "Lcom/vorlex/geometry/units/Margin;", margin.dLeft, margin.dBottom,
                                     margin.dRight, margin.dTop);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image2pdf_Auto_setDefaultPageMarginNative(JNIEnv*, jclass, jlong h, jdouble dLeft, jdouble dBottom, jdouble dRight,
    jdouble dTop)
{
    // The fields are again filled by position in the order left, bottom, right, top. The names of
    // the parameters do not help here; exchanging two of them would still compile.
    const TVorlexGeomUnits_Margin margin{dLeft, dBottom, dRight, dTop};
    return ToJ(VorlexImage2Pdf_Auto_SetDefaultPageMargin(Handle<TVorlexImage2Pdf_Auto>(h), &margin));
}

// image2pdf.ShrinkToPage

JNIEXPORT jlong JNICALL Java_com_vorlex_image2pdf_ShrinkToPage_newNative(JNIEnv*, jclass)
{
    // Page size and margin of this mapping are set after creation through the natives below; the
    // constructor takes no arguments.
    return ToJ(VorlexImage2Pdf_ShrinkToPage_New());
}

JNIEXPORT jobject JNICALL Java_com_vorlex_image2pdf_ShrinkToPage_getPageSizeNative(JNIEnv* pEnv, jclass, jlong h)
{
    // The result is either a complete Size object or null. A half-filled struct does not reach
    // Java, as the fields are read after the getter has answered true.
    TVorlexGeomUnits_Size size{};
    if (!VorlexImage2Pdf_ShrinkToPage_GetPageSize(Handle<TVorlexImage2Pdf_ShrinkToPage>(h), &size))
        return nullptr;
    return RUV::Java::MakeJGeometry2(pEnv, "Lcom/vorlex/geometry/units/Size;", size.dWidth, size.dHeight);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image2pdf_ShrinkToPage_setPageSizeNative(JNIEnv*, jclass, jlong h, jdouble dWidth, jdouble dHeight)
{
    const TVorlexGeomUnits_Size size{dWidth, dHeight};
    // The C setter receives the address of a local, which is gone after this function returns.
    // That works as long as the callee does not hold on to the pointer.
    return ToJ(VorlexImage2Pdf_ShrinkToPage_SetPageSize(Handle<TVorlexImage2Pdf_ShrinkToPage>(h), &size));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_image2pdf_ShrinkToPage_getPageMarginNative(JNIEnv* pEnv, jclass, jlong h)
{
    TVorlexGeomUnits_Margin margin{};
    if (!VorlexImage2Pdf_ShrinkToPage_GetPageMargin(Handle<TVorlexImage2Pdf_ShrinkToPage>(h), &margin))
        return nullptr;
    // The struct fields are named one by one here, so this call does not depend on the order in
    // which the C struct declares them. The order of the helper's arguments still matters.
    return RUV::Java::MakeJGeometry4(pEnv, "Lcom/vorlex/geometry/units/Margin;", margin.dLeft, margin.dBottom,
                                     margin.dRight, margin.dTop);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image2pdf_ShrinkToPage_setPageMarginNative(JNIEnv*, jclass, jlong h, jdouble dLeft, jdouble dBottom, jdouble dRight,
    jdouble dTop)
{
    // Java passes the sides in the same order in which the getter returns them, so a margin read
    // and written back is unchanged.
    const TVorlexGeomUnits_Margin margin{dLeft, dBottom, dRight, dTop};
    return ToJ(VorlexImage2Pdf_ShrinkToPage_SetPageMargin(Handle<TVorlexImage2Pdf_ShrinkToPage>(h), &margin));
}

// image2pdf.ShrinkToFit

JNIEXPORT jlong JNICALL Java_com_vorlex_image2pdf_ShrinkToFit_newNative(JNIEnv*, jclass)
{
    // This mapping has the page size and margin of ShrinkToPage plus a force-fit switch, under a C
    // type of its own.
    return ToJ(VorlexImage2Pdf_ShrinkToFit_New());
}

JNIEXPORT jobject JNICALL Java_com_vorlex_image2pdf_ShrinkToFit_getPageSizeNative(JNIEnv* pEnv, jclass, jlong h)
{
    TVorlexGeomUnits_Size size{};
    if (!VorlexImage2Pdf_ShrinkToFit_GetPageSize(Handle<TVorlexImage2Pdf_ShrinkToFit>(h), &size))
        return nullptr;
    return RUV::Java::MakeJGeometry2(pEnv, "Lcom/vorlex/geometry/units/Size;", size.dWidth, size.dHeight);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image2pdf_ShrinkToFit_setPageSizeNative(JNIEnv*, jclass, jlong h, jdouble dWidth, jdouble dHeight)
{
    // Both numbers are lengths in the unit of the C geometry type. They are forwarded without
    // scaling, so any unit conversion has to happen in Java beforehand.
    const TVorlexGeomUnits_Size size{dWidth, dHeight};
    return ToJ(VorlexImage2Pdf_ShrinkToFit_SetPageSize(Handle<TVorlexImage2Pdf_ShrinkToFit>(h), &size));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_image2pdf_ShrinkToFit_getPageMarginNative(JNIEnv* pEnv, jclass, jlong h)
{
    TVorlexGeomUnits_Margin margin{};
    // A false answer ends in null before the Java object is built, so a failed read is not
    // mistaken for a margin of zero on four sides.
    if (!VorlexImage2Pdf_ShrinkToFit_GetPageMargin(Handle<TVorlexImage2Pdf_ShrinkToFit>(h), &margin))
        return nullptr;
    return RUV::Java::MakeJGeometry4(pEnv, "Lcom/vorlex/geometry/units/Margin;", margin.dLeft, margin.dBottom,
                                     margin.dRight, margin.dTop);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image2pdf_ShrinkToFit_setPageMarginNative(JNIEnv*, jclass, jlong h, jdouble dLeft, jdouble dBottom, jdouble dRight,
    jdouble dTop)
{
    const TVorlexGeomUnits_Margin margin{dLeft, dBottom, dRight, dTop};
    return ToJ(VorlexImage2Pdf_ShrinkToFit_SetPageMargin(Handle<TVorlexImage2Pdf_ShrinkToFit>(h), &margin));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image2pdf_ShrinkToFit_getForceFitNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexImage2Pdf_ShrinkToFit_GetForceFit(Handle<TVorlexImage2Pdf_ShrinkToFit>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image2pdf_ShrinkToFit_setForceFitNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    // The switch exists just on ShrinkToFit, so a handle of one of the sibling mappings must not
    // be passed here even though the parameter types agree.
    return ToJ(VorlexImage2Pdf_ShrinkToFit_SetForceFit(Handle<TVorlexImage2Pdf_ShrinkToFit>(h), bValue ? 1 : 0));
}

// image2pdf.ShrinkToPortrait

JNIEXPORT jlong JNICALL Java_com_vorlex_image2pdf_ShrinkToPortrait_newNative(JNIEnv*, jclass)
{
    // The properties equal those of ShrinkToPage, but the C functions are typed per mapping, which
    // is why the natives are repeated.
    return ToJ(VorlexImage2Pdf_ShrinkToPortrait_New());
}

JNIEXPORT jobject JNICALL Java_com_vorlex_image2pdf_ShrinkToPortrait_getPageSizeNative(JNIEnv* pEnv, jclass, jlong h)
{
    TVorlexGeomUnits_Size size{};
    if (!VorlexImage2Pdf_ShrinkToPortrait_GetPageSize(Handle<TVorlexImage2Pdf_ShrinkToPortrait>(h), &size))
        return nullptr;
    // units.Size holds doubles. The integer Size used for pixel dimensions lives in another Java
    // package and has its own helper, so the descriptor and helper have to be changed together.
    return RUV::Java::MakeJGeometry2(pEnv, "Lcom/vorlex/geometry/units/Size;", size.dWidth, size.dHeight);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image2pdf_ShrinkToPortrait_setPageSizeNative(JNIEnv*, jclass, jlong h, jdouble dWidth, jdouble dHeight)
{
    const TVorlexGeomUnits_Size size{dWidth, dHeight};
    return ToJ(VorlexImage2Pdf_ShrinkToPortrait_SetPageSize(Handle<TVorlexImage2Pdf_ShrinkToPortrait>(h), &size));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_image2pdf_ShrinkToPortrait_getPageMarginNative(JNIEnv* pEnv, jclass, jlong h)
{
    TVorlexGeomUnits_Margin margin{};
    if (!VorlexImage2Pdf_ShrinkToPortrait_GetPageMargin(Handle<TVorlexImage2Pdf_ShrinkToPortrait>(h), &margin))
        return nullptr;
    return RUV::Java::MakeJGeometry4(pEnv, "Lcom/vorlex/geometry/units/Margin;", margin.dLeft, margin.dBottom,
                                     margin.dRight, margin.dTop);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image2pdf_ShrinkToPortrait_setPageMarginNative(JNIEnv*, jclass, jlong h, jdouble dLeft, jdouble dBottom, jdouble dRight,
    jdouble dTop)
{
    // With left 1, bottom 2, right 3 and top 4 the initialiser receives 1, 2, 3, 4, which is the
    // order the getter above uses as well.
    const TVorlexGeomUnits_Margin margin{dLeft, dBottom, dRight, dTop};
    return ToJ(VorlexImage2Pdf_ShrinkToPortrait_SetPageMargin(Handle<TVorlexImage2Pdf_ShrinkToPortrait>(h), &margin));
}

// image2pdf.ImageOptions

JNIEXPORT jlong JNICALL Java_com_vorlex_image2pdf_ImageOptions_getMappingNative(JNIEnv*, jclass, jlong h)
{
    // The mapping is returned as a base-type handle, and ImageMapping.getType gives Java the
    // number to pick the matching wrapper.
    return ToJ(VorlexImage2Pdf_ImageOptions_GetMapping(Handle<TVorlexImage2Pdf_ImageOptions>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image2pdf_ImageOptions_setMappingNative(JNIEnv*, jclass, jlong h, jlong hValue)
{
    // The value is one of the four mapping objects, read as the base type. The options object
    // comes first and the mapping second; the compiler cannot catch an exchange made on the Java
    // side.
    return ToJ(VorlexImage2Pdf_ImageOptions_SetMapping(Handle<TVorlexImage2Pdf_ImageOptions>(h), Handle<TVorlexImage2Pdf_ImageMapping>(hValue)));
}

// image2pdf.profiles.Profile

JNIEXPORT jint JNICALL Java_com_vorlex_image2pdf_profiles_Profile_getType(JNIEnv*, jclass, jlong h)
{
    return VorlexImage2PdfProfiles_Profile_GetType(Handle<TVorlexImage2PdfProfiles_Profile>(h));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_image2pdf_profiles_Profile_getImageOptionsNative(JNIEnv*, jclass, jlong h)
{
    // Image options have no native that creates them. They are reached through the profile, and
    // the mapping is then set on them.
    return ToJ(VorlexImage2PdfProfiles_Profile_GetImageOptions(Handle<TVorlexImage2PdfProfiles_Profile>(h)));
}

// image2pdf.profiles.Default

JNIEXPORT jlong JNICALL Java_com_vorlex_image2pdf_profiles_Default_newNative(JNIEnv*, jclass)
{
    // The Default and Archive profiles both have a conformance property, but with different C
    // setters that may accept different values.
    return ToJ(VorlexImage2PdfProfiles_Default_New());
}

JNIEXPORT jint JNICALL Java_com_vorlex_image2pdf_profiles_Default_getConformanceNative(JNIEnv*, jclass, jlong h)
{
    return VorlexImage2PdfProfiles_Default_GetConformance(Handle<TVorlexImage2PdfProfiles_Default>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image2pdf_profiles_Default_setConformanceNative(JNIEnv*, jclass, jlong h, jint value)
{
    // The conformance number is passed on as it is; false tells Java that the C function did not
    // take it.
    return ToJ(VorlexImage2PdfProfiles_Default_SetConformance(Handle<TVorlexImage2PdfProfiles_Default>(h), value));
}

// image2pdf.profiles.Archive

JNIEXPORT jlong JNICALL Java_com_vorlex_image2pdf_profiles_Archive_newNative(JNIEnv*, jclass)
{
    // Besides the conformance, this profile carries alternate texts and a language, which the
    // Default profile does not offer here.
    return ToJ(VorlexImage2PdfProfiles_Archive_New());
}

JNIEXPORT jint JNICALL Java_com_vorlex_image2pdf_profiles_Archive_getConformanceNative(JNIEnv*, jclass, jlong h)
{
    // The conformance is returned as a bare number. Java must interpret it with the same constants
    // that it uses for the setter.
    return VorlexImage2PdfProfiles_Archive_GetConformance(Handle<TVorlexImage2PdfProfiles_Archive>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image2pdf_profiles_Archive_setConformanceNative(JNIEnv*, jclass, jlong h, jint value)
{
    return ToJ(VorlexImage2PdfProfiles_Archive_SetConformance(Handle<TVorlexImage2PdfProfiles_Archive>(h), value));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_image2pdf_profiles_Archive_getAlternateTextNative(JNIEnv*, jclass, jlong h)
{
    // The alternate text is a list, so the result is a StringList handle and not a jstring. Java
    // reads the entries with the natives of that class.
    return ToJ(VorlexImage2PdfProfiles_Archive_GetAlternateText(Handle<TVorlexImage2PdfProfiles_Archive>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image2pdf_profiles_Archive_setAlternateTextNative(JNIEnv*, jclass, jlong h, jlong hValue)
{
    // The list is passed as a handle, so its entries do not have to be converted one by one here.
    // It must be a StringList handle, since the cast would accept any number.
    return ToJ(VorlexImage2PdfProfiles_Archive_SetAlternateText(Handle<TVorlexImage2PdfProfiles_Archive>(h), Handle<TVorlex_StringList>(hValue)));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_image2pdf_profiles_Archive_getLanguageNative(JNIEnv* pEnv, jclass, jlong h)
{
    // Language codes are short, which suits the 4-unit frame buffer: "en" fits with its terminator
    // in 3 units, while "en-US" has 5 characters and needs the second call.
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexImage2PdfProfiles_Archive_GetLanguageW(Handle<TVorlexImage2PdfProfiles_Archive>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_image2pdf_profiles_Archive_setLanguageNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    // text lives to the end of the function, so the characters stay valid while the C setter reads
    // them.
    return ToJ(VorlexImage2PdfProfiles_Archive_SetLanguageW(Handle<TVorlexImage2PdfProfiles_Archive>(h), text));
}

// documentassembly.DocumentAssembler

JNIEXPORT jlong JNICALL Java_com_vorlex_documentassembly_DocumentAssembler_newNative(JNIEnv* pEnv, jclass,
    jobject jStream, jlong hOutputOptions, jobject, jint iConformance, jboolean bNoConformance)
{
    CJStream stream(pEnv, jStream);
    // The conformance is copied to a local because the C function takes it by address, which is
    // what allows null for "not given".
    const TVorlexPdf_Conformance conformance = iConformance;
    // The result is kept as a typed pointer because it is needed twice: its null test tells the
    // stream wrapper the outcome, and its value becomes the handle.
    TVorlexDocumentAssembly_DocumentAssembler* pAssembler = VorlexDocumentAssembly_DocumentAssembler_New(
        stream.Get(), Handle<TVorlexPdf_OutputOptions>(hOutputOptions), bNoConformance ? nullptr : &conformance);
    // The assembler owns the stream from here on.
    stream.Done(pAssembler != nullptr);
    return ToJ(pAssembler);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_DocumentAssembler_appendNative(JNIEnv* pEnv, jclass,
    jlong h, jlong hDocument, jobject, jobject jFirstPage, jobject jLastPage, jlong hDocumentCopyOptions, jobject,
    jlong hPageCopyOptions)
{
    // Each page number needs storage of its own. Sharing one variable would make both pointers
    // refer to the last number unpacked.
    int iFirst = 0;
    int iLast = 0;
    // The two pointers start as null, which stands for an open end of the page range. The numbers
    // above are not used unless the helper makes a pointer refer to them.
    const int* pFirst = nullptr;
    const int* pLast = nullptr;
    RUV::Java::MakeCPrimitiveTypeInteger(pEnv, jFirstPage, iFirst, pFirst);
    // First and last page are unpacked independently, so Java can give one bound and leave out the
    // other.
    RUV::Java::MakeCPrimitiveTypeInteger(pEnv, jLastPage, iLast, pLast);
    // The page numbers are forwarded without an offset or a check that first is not beyond last.
    // Option handles of 0 turn into null pointers.
    return ToJ(VorlexDocumentAssembly_DocumentAssembler_Append(
        Handle<TVorlexDocumentAssembly_DocumentAssembler>(h), Handle<TVorlexPdf_Document>(hDocument), pFirst, pLast,
        Handle<TVorlexDocumentAssembly_DocumentCopyOptions>(hDocumentCopyOptions),
        Handle<TVorlexDocumentAssembly_PageCopyOptions>(hPageCopyOptions)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_documentassembly_DocumentAssembler_assembleNative(JNIEnv*, jclass, jlong h)
{
    // The result is a handle to a different object than the assembler: Java wraps it as a
    // document. It comes after the append calls, as these supply the pages.
    return ToJ(VorlexDocumentAssembly_DocumentAssembler_Assemble(Handle<TVorlexDocumentAssembly_DocumentAssembler>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_documentassembly_DocumentAssembler_close(JNIEnv*, jclass, jlong h)
{
    // Closing is separate from releasing. The boolean reports how the close went, and the Java
    // reference to the object still has to be given up through NativeObject.
    return ToJ(VorlexDocumentAssembly_DocumentAssembler_Close(Handle<TVorlexDocumentAssembly_DocumentAssembler>(h)));
}

// optimization.Optimizer

JNIEXPORT jlong JNICALL Java_com_vorlex_optimization_Optimizer_newNative(JNIEnv*, jclass)
{
    // The optimizer takes no settings here; what to do is decided by the profile that is passed
    // with the call below.
    return ToJ(VorlexOptimization_Optimizer_New());
}

JNIEXPORT jlong JNICALL Java_com_vorlex_optimization_Optimizer_optimizeDocumentNative(JNIEnv* pEnv, jclass, jlong h,
    jlong hDocument, jobject, jobject jStream, jlong hProfile, jobject, jlong hOutputOptions)
{
    // The wrapper presents a Java stream object as the C stream descriptor. It must outlive the C
    // call, so it is created first as a local.
    CJStream stream(pEnv, jStream);
    // The profile handle is read as the base type, which lets Java pass any of the optimization
    // profiles to this one function. Output options come last and are therefore not followed by a
    // companion object.
    TVorlexPdf_Document* pDocument = VorlexOptimization_Optimizer_OptimizeDocument(
        Handle<TVorlexOptimization_Optimizer>(h), Handle<TVorlexPdf_Document>(hDocument), stream.Get(),
        Handle<TVorlexOptimizationProfiles_Profile>(hProfile), Handle<TVorlexPdf_OutputOptions>(hOutputOptions));
    // A null document is the sign of failure, so the null test doubles as the success flag for the
    // stream.
    stream.Done(pDocument != nullptr);
    return ToJ(pDocument);
}

// pdf2image.RenderPageAtResolution

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_RenderPageAtResolution_newNative(JNIEnv*, jclass, jdouble dXDpi,
                                                                                 jdouble dYDpi)
{
    // The two resolutions are filled in by position, horizontal first. A fax-like 204 by 98 would
    // otherwise become 98 by 204 with no compile error.
    const TVorlexGeomUnits_Resolution resolution{dXDpi, dYDpi};
    // This mapping needs its resolution at creation, in contrast to the image2pdf mappings, whose
    // constructors take nothing.
    return ToJ(VorlexPdf2Image_RenderPageAtResolution_New(&resolution));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdf2image_RenderPageAtResolution_getResolutionNative(JNIEnv* pEnv, jclass,
                                                                                             jlong h)
{
    TVorlexGeomUnits_Resolution resolution{};
    // The getter fills a caller-owned struct, so no native memory has to be freed after the Java
    // object is built.
    if (!VorlexPdf2Image_RenderPageAtResolution_GetResolution(Handle<TVorlexPdf2Image_RenderPageAtResolution>(h),
                                                              &resolution))
        return nullptr;
    // The helper for two doubles is shared with Size; just the descriptor string decides which
    // Java class is created.
    return RUV::Java::MakeJGeometry2(pEnv, "Lcom/vorlex/geometry/units/Resolution;", resolution.dXDpi,
                                     resolution.dYDpi);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_RenderPageAtResolution_setResolutionNative(JNIEnv*, jclass,
    jlong h, jdouble dXDpi, jdouble dYDpi)
{
    const TVorlexGeomUnits_Resolution resolution{dXDpi, dYDpi};
    // The setter replaces both numbers together. To change one axis, Java has to pass the current
    // value of the other along with it.
    return ToJ(VorlexPdf2Image_RenderPageAtResolution_SetResolution(
        Handle<TVorlexPdf2Image_RenderPageAtResolution>(h), &resolution));
}

// pdf2image.RenderPageToMaxImageSize

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_RenderPageToMaxImageSize_newNative(JNIEnv*, jclass, jint iWidth,
                                                                                   jint iHeight)
{
    // Image dimensions are whole pixels, so this uses the integer Size struct, which a jint fills
    // without rounding.
    const TVorlexGeomInt_Size size{iWidth, iHeight};
    return ToJ(VorlexPdf2Image_RenderPageToMaxImageSize_New(&size));
}

JNIEXPORT jobject JNICALL Java_com_vorlex_pdf2image_RenderPageToMaxImageSize_getSizeNative(JNIEnv* pEnv, jclass,
                                                                                         jlong h)
{
    TVorlexGeomInt_Size size{};
    // If the call fails, the zeroed struct is dropped and Java gets null instead of a size of 0 by
    // 0.
    if (!VorlexPdf2Image_RenderPageToMaxImageSize_GetSize(Handle<TVorlexPdf2Image_RenderPageToMaxImageSize>(h), &size))
        return nullptr;
    // The integer package has a Size class with the same simple name as the one in units. The
    // descriptor and the Int2 helper must both refer to the integer variant, since the
    // constructors take different argument types.
    return RUV::Java::MakeJGeometryInt2(pEnv, "Lcom/vorlex/geometry/integer/Size;", size.iWidth, size.iHeight);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_pdf2image_RenderPageToMaxImageSize_setSizeNative(JNIEnv*, jclass, jlong h,
                                                                                          jint iWidth, jint iHeight)
{
    // Width goes first, as in the constructor above, so a size that is read and set again keeps
    // its orientation.
    const TVorlexGeomInt_Size size{iWidth, iHeight};
    return ToJ(VorlexPdf2Image_RenderPageToMaxImageSize_SetSize(Handle<TVorlexPdf2Image_RenderPageToMaxImageSize>(h),
                                                                &size));
}

// pdf2image.Converter

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_Converter_newNative(JNIEnv*, jclass)
{
    // The converter holds no profile; Java passes one with every conversion.
    return ToJ(VorlexPdf2Image_Converter_New());
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_Converter_convertDocumentNative(JNIEnv* pEnv, jclass, jlong h,
    jlong hDocument, jobject, jobject jStream, jlong hProfile)
{
    CJStream stream(pEnv, jStream);
    // The result type is a multi-page image, unlike that of convertPage below. Java must wrap the
    // handle in the matching class, as the jlong itself does not say which it is.
    TVorlexImage_MultiPageDocument* pImage = VorlexPdf2Image_Converter_ConvertDocument(
        Handle<TVorlexPdf2Image_Converter>(h), Handle<TVorlexPdf_Document>(hDocument), stream.Get(),
        Handle<TVorlexPdf2ImageProfiles_Profile>(hProfile));
    // On failure Done gets false and Java gets 0; both follow from the same null test.
    stream.Done(pImage != nullptr);
    return ToJ(pImage);
}

JNIEXPORT jlong JNICALL Java_com_vorlex_pdf2image_Converter_convertPageNative(JNIEnv* pEnv, jclass, jlong h,
    jlong hDocument, jobject, jobject jStream, jlong hProfile, jobject, jint iPageNumber)
{
    CJStream stream(pEnv, jStream);
    // iPageNumber is passed on unchanged, so page 3 in Java is page 3 for the C function. The
    // profile is again read as the base type.
    TVorlexImage_Document* pImage = VorlexPdf2Image_Converter_ConvertPage(
        Handle<TVorlexPdf2Image_Converter>(h), Handle<TVorlexPdf_Document>(hDocument), stream.Get(),
        Handle<TVorlexPdf2ImageProfiles_Profile>(hProfile), iPageNumber);
    stream.Done(pImage != nullptr);
    // The single-page result has a different C type from convertDocument, so the two handles must
    // not be wrapped by the same Java class without checking.
    return ToJ(pImage);
}

// image2pdf.Converter

JNIEXPORT jlong JNICALL Java_com_vorlex_image2pdf_Converter_newNative(JNIEnv*, jclass)
{
    // This is the image-to-PDF direction. Its handle is not valid for the pdf2image converter of
    // the same name.
    return ToJ(VorlexImage2Pdf_Converter_New());
}

JNIEXPORT jlong JNICALL Java_com_vorlex_image2pdf_Converter_convertNative(JNIEnv* pEnv, jclass, jlong h, jlong hImage,
    jobject, jobject jStream, jlong hProfile, jobject, jlong hOutputOptions)
{
    CJStream stream(pEnv, jStream);
    // The image is the input and the stream receives the output. Both the profile and the output
    // options are handles, and a 0 for either reaches the C function as null.
    TVorlexPdf_Document* pDocument = VorlexImage2Pdf_Converter_Convert(
        Handle<TVorlexImage2Pdf_Converter>(h), Handle<TVorlexImage_Document>(hImage), stream.Get(),
        Handle<TVorlexImage2PdfProfiles_Profile>(hProfile), Handle<TVorlexPdf_OutputOptions>(hOutputOptions));
    // The stream must be told the outcome before the function returns, while the wrapper is still
    // alive.
    stream.Done(pDocument != nullptr);
    return ToJ(pDocument);
}

JNIEXPORT jlong JNICALL Java_com_vorlex_image2pdf_Converter_convertMultipleNative(JNIEnv* pEnv, jclass, jlong h,
    jlong hImages, jobject, jobject jStream, jlong hProfile, jobject, jlong hOutputOptions)
{
    CJStream stream(pEnv, jStream);
    // The input is one handle to a native image list, not a Java array, so the images are not
    // visited here. The outcome is reported for the list as a whole.
    TVorlexPdf_Document* pDocument = VorlexImage2Pdf_Converter_ConvertMultiple(
        Handle<TVorlexImage2Pdf_Converter>(h), Handle<TVorlexImage_DocumentList>(hImages), stream.Get(),
        Handle<TVorlexImage2PdfProfiles_Profile>(hProfile), Handle<TVorlexPdf_OutputOptions>(hOutputOptions));
    stream.Done(pDocument != nullptr);
    // Java receives one document handle for the entire list, or 0 if the conversion did not yield
    // a document.
    return ToJ(pDocument);
}

} // extern "C"
