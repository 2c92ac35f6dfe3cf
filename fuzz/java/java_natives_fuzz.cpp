// The action natives of assembly, optimization, page-to-image, image-to-PDF, extraction,
// obfuscation and PDF/A conversion in a Java VM of the fuzzing process: the input carries a document and an
// image, which reach the natives as Java memory streams, and a program of steps that set
// options and run the actions with handles drawn from a pool (0, closed objects' 0, live
// handles of the right type and foreign handles of another type). No step may leave a Java
// exception or a JNI warning; every failure must be a 0, null or false with an error code.
// A conversion's Java handlers may throw: that exception, and no other, comes out of the
// convert native (its result given back).
#include <jni.h>

#include "vorlex_sdk.h"
#include "java_fuzz_util.h"

#include "../../testsupport/jvm_harness.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
// These declarations are written by hand and must match the definitions in every parameter. With C
// linkage the symbol carries only the name, so a wrong type or a missing argument would still link
// and then pass garbage at run time. Objects travel as jlong handles, with 0 for none.
jlong Java_com_vorlex_pdf_Document_openNative(JNIEnv*, jclass, jobject, jstring);
jlong Java_com_vorlex_image_Document_openNative(JNIEnv*, jclass, jobject);
jlong Java_com_vorlex_image_DocumentList_newNative(JNIEnv*, jclass);
jboolean Java_com_vorlex_image_DocumentList_addNative(JNIEnv*, jclass, jlong, jlong);
jlong Java_com_vorlex_optimization_profiles_Web_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_optimization_profiles_Mrc_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_optimization_profiles_MinimalFileSize_newNative(JNIEnv*, jclass);
jboolean Java_com_vorlex_optimization_profiles_Web_setResolutionDPINative(JNIEnv*, jclass, jlong, jobject);
jlong Java_com_vorlex_optimization_profiles_Profile_getRemovalOptionsNative(JNIEnv*, jclass, jlong);
jboolean Java_com_vorlex_optimization_RemovalOptions_setAnnotationsNative(JNIEnv*, jclass, jlong, jint);
jlong Java_com_vorlex_optimization_Optimizer_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_optimization_Optimizer_optimizeDocumentNative(JNIEnv*, jclass, jlong, jlong, jobject, jobject,
                                                                    jlong, jobject, jlong);
jlong Java_com_vorlex_pdf2image_profiles_Viewing_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_pdf2image_profiles_Archive_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_pdf2image_profiles_Fax_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_pdf2image_JpegImageOptions_newNative(JNIEnv*, jclass);
jboolean Java_com_vorlex_pdf2image_JpegImageOptions_setColorSpaceNative(JNIEnv*, jclass, jlong, jint, jboolean);
jboolean Java_com_vorlex_pdf2image_profiles_Viewing_setImageOptionsNative(JNIEnv*, jclass, jlong, jlong);
jlong Java_com_vorlex_pdf2image_RenderPageToMaxImageSize_newNative(JNIEnv*, jclass, jint, jint);
jboolean Java_com_vorlex_pdf2image_profiles_Viewing_setImageSectionMappingNative(JNIEnv*, jclass, jlong, jlong);
jlong Java_com_vorlex_pdf2image_Converter_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_pdf2image_Converter_convertPageNative(JNIEnv*, jclass, jlong, jlong, jobject, jobject, jlong,
                                                            jobject, jint);
jlong Java_com_vorlex_pdf2image_Converter_convertDocumentNative(JNIEnv*, jclass, jlong, jlong, jobject, jobject,
                                                                jlong);
jlong Java_com_vorlex_image2pdf_profiles_Default_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_image2pdf_profiles_Archive_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_image2pdf_ShrinkToFit_newNative(JNIEnv*, jclass);
jboolean Java_com_vorlex_image2pdf_ShrinkToFit_setPageMarginNative(JNIEnv*, jclass, jlong, jdouble, jdouble, jdouble,
                                                                   jdouble);
jlong Java_com_vorlex_image2pdf_profiles_Profile_getImageOptionsNative(JNIEnv*, jclass, jlong);
jboolean Java_com_vorlex_image2pdf_ImageOptions_setMappingNative(JNIEnv*, jclass, jlong, jlong);
jlong Java_com_vorlex_image2pdf_Converter_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_image2pdf_Converter_convertNative(JNIEnv*, jclass, jlong, jlong, jobject, jobject, jlong,
                                                        jobject, jlong);
jlong Java_com_vorlex_image2pdf_Converter_convertMultipleNative(JNIEnv*, jclass, jlong, jlong, jobject, jobject,
                                                                jlong, jobject, jlong);
jlong Java_com_vorlex_extraction_TextOptions_newNative(JNIEnv*, jclass);
jboolean Java_com_vorlex_extraction_TextOptions_setLineHeightNative(JNIEnv*, jclass, jlong, jobject);
jlong Java_com_vorlex_extraction_Extractor_newNative(JNIEnv*, jclass);
jboolean Java_com_vorlex_extraction_Extractor_extractTextNative(JNIEnv*, jclass, jlong, jlong, jobject, jobject,
                                                                jlong, jobject, jobject, jobject);
jlong Java_com_vorlex_obfuscation_profiles_EBill_newNative(JNIEnv*, jclass);
jboolean Java_com_vorlex_obfuscation_profiles_EBill_setRemoveUriLinksNative(JNIEnv*, jclass, jlong, jboolean);
jlong Java_com_vorlex_obfuscation_Processor_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_obfuscation_Processor_processDocumentNative(JNIEnv*, jclass, jlong, jlong, jobject, jobject,
                                                                  jlong, jobject, jlong);
jlong Java_com_vorlex_documentassembly_PageCopyOptions_newNative(JNIEnv*, jclass);
jboolean Java_com_vorlex_documentassembly_PageCopyOptions_setPageRotationNative(JNIEnv*, jclass, jlong, jint);
jlong Java_com_vorlex_documentassembly_DocumentCopyOptions_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_documentassembly_DocumentAssembler_newNative(JNIEnv*, jclass, jobject, jlong, jobject, jint,
                                                                   jboolean);
jboolean Java_com_vorlex_documentassembly_DocumentAssembler_appendNative(JNIEnv*, jclass, jlong, jlong, jobject,
                                                                         jobject, jobject, jlong, jobject, jlong);
jlong Java_com_vorlex_documentassembly_DocumentAssembler_assembleNative(JNIEnv*, jclass, jlong);
// Ends the handle that newNative gave out, which is why Assemble calls it and does not keep the
// assembler in the pool.
jboolean Java_com_vorlex_documentassembly_DocumentAssembler_close(JNIEnv*, jclass, jlong);
jlong Java_com_vorlex_pdf_OutputOptions_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_pdfa_validation_Validator_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_pdfa_validation_Validator_analyzeNative(JNIEnv*, jclass, jlong, jlong, jobject, jlong);
jlong Java_com_vorlex_pdfa_validation_AnalysisOptions_newNative(JNIEnv*, jclass);
jboolean Java_com_vorlex_pdfa_validation_AnalysisOptions_setConformanceNative(JNIEnv*, jclass, jlong, jint);
jboolean Java_com_vorlex_pdfa_validation_AnalysisOptions_setStrictModeNative(JNIEnv*, jclass, jlong, jboolean);
jlong Java_com_vorlex_pdfa_conversion_Converter_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_pdfa_conversion_Converter_addConversionEventHandlerNative(JNIEnv*, jclass, jlong, jobject);
// Needs the handle the handler was added to as well as the token, so Convert stores the two as a
// pair.
jboolean Java_com_vorlex_pdfa_conversion_Converter_removeConversionEventHandlerNative(JNIEnv*, jclass, jlong, jlong);
jboolean Java_com_vorlex_pdfa_conversion_Converter_addInvoiceXmlNative(JNIEnv*, jclass, jlong, jint, jobject, jint,
                                                                       jboolean);
// The call ends in seven integers of one type, so the compiler can't notice two of them swapped.
// Their order is year, month, day, hour, minute, second, offset.
jboolean Java_com_vorlex_pdfa_conversion_Converter_addAssociatedFileNative(JNIEnv*, jclass, jlong, jobject, jstring,
                                                                           jobject, jint, jboolean, jstring, jstring,
                                                                           jboolean, jint, jint, jint, jint, jint,
                                                                           jint, jint);
jlong Java_com_vorlex_pdfa_conversion_Converter_convertNative(JNIEnv*, jclass, jlong, jlong, jobject, jlong, jobject,
                                                              jobject, jlong, jobject, jlong);
jlong Java_com_vorlex_pdfa_conversion_ConversionOptions_newNative(JNIEnv*, jclass);
jobject Java_com_vorlex_pdfa_conversion_ConversionOptions_getConformanceNative(JNIEnv*, jclass, jlong);
jboolean Java_com_vorlex_pdfa_conversion_ConversionOptions_setConformanceNative(JNIEnv*, jclass, jlong, jint,
                                                                                jboolean);
jboolean Java_com_vorlex_pdfa_conversion_ConversionOptions_getCopyMetadataNative(JNIEnv*, jclass, jlong);
jboolean Java_com_vorlex_pdfa_conversion_ConversionOptions_setCopyMetadataNative(JNIEnv*, jclass, jlong, jboolean);
jdouble Java_com_vorlex_pdfa_conversion_ConversionOptions_getImageQualityNative(JNIEnv*, jclass, jlong);
jboolean Java_com_vorlex_pdfa_conversion_ConversionOptions_setImageQualityNative(JNIEnv*, jclass, jlong, jdouble);
}

// In the folder's replay program java_values_fuzz gives the defaults, once.
#if !defined(LLVMFuzzerTestOneInput)
VORLEX_JVM_SANITIZER_DEFAULTS
#endif

namespace {

using javafuzz::TReader;
// A macro and not a function, so that __LINE__ is the line of the check itself. For checks inside
// helpers such as Failed or Result that is the helper's line, and the calling step has to be taken
// from the stack of the abort.
#define Check(b) javafuzz::CheckAt((b), "java_natives_fuzz", __LINE__)

// A failed native leaves an error code and no Java exception.
void Failed(JNIEnv* env, bool bFailed)
{
    // Comes first because a pending exception is wrong whether or not the native reports failure.
    // A success says nothing about the error code, so the code is looked at only when bFailed is
    // set.
    Check(!env->ExceptionCheck());
    if (bFailed)
        Check(Vorlex_GetLastError() != eVorlex_Error_Success);
}

// The state of one fuzz input. Each action method opens its own document or image, makes its
// options, and passes handles through Pick, while Keep collects what was made, so later steps can
// draw objects of earlier ones. There is no destructor: LLVMFuzzerTestOneInput releases the pool.
// It is an aggregate filled by position there, so the order of the fields matters.
struct CFuzz {
    JNIEnv* env;
    // A local reference in the outer frame of LLVMFuzzerTestOneInput. It outlives the frame of
    // each step, and must not be looked up inside one.
    jclass memoryClass;
    jmethodID memoryFromBytes;
    jmethodID memoryEmpty;
    // Set once before the first step and not changed afterwards, so every document opened in a run
    // is made of the same bytes.
    std::vector<uint8_t> document;
    // Also serves Convert as the content of the invoice and of the associated file.
    std::vector<uint8_t> image;
    // This is the pool Pick draws from as well. Each entry stands for one release, so a handle
    // that is given back earlier, such as a result or an assembler, must not be put in here.
    std::vector<jlong> owned;  // released at the end

    // Copies the bytes into a Java array and wraps that in a stream. The returned reference ends
    // with the frame of the step, while a document opened on it stays in the pool, so later steps
    // use documents whose stream this code no longer refers to.
    jobject Stream(const std::vector<uint8_t>& bytes)
    {
        jbyteArray a = env->NewByteArray(static_cast<jsize>(bytes.size()));
        env->SetByteArrayRegion(a, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
        jobject s = env->NewObject(memoryClass, memoryFromBytes, a);
        // An exception left pending here would otherwise be blamed on the native called next.
        Check(!env->ExceptionCheck());
        env->DeleteLocalRef(a);
        return s;
    }
    // One byte decides: remainder 0 gives null, 1 a string, 2 to 7 an empty stream, so 9 gives the
    // string. Once the input is used up, TReader delivers zeros and the output is null.
    jobject Output(TReader& in)
    {
        // Mostly a memory stream; sometimes null, or an object without the stream methods.
        switch (in.Byte() % 8) {
        case 0:
            return nullptr;
        case 1:
            return env->NewStringUTF("no stream");
        default: {
            jobject s = env->NewObject(memoryClass, memoryEmpty);
            Check(!env->ExceptionCheck());
            return s;
        }
        }
    }
    // Returns its argument, so it can wrap a creating call directly. A 0 is passed on but not
    // stored: the steps after a failed creation run with handle 0, and the release loop never
    // meets one.
    jlong Keep(jlong h)
    {
        if (h)
            owned.push_back(h);
        return h;
    }
    // The handle asked for, or one of the pool: 0 (as a closed object passes), or a live
    // handle of another type.
    jlong Pick(TReader& in, jlong hRight)
    {
        // Bytes 0 to 199 give hRight. With something in the pool, higher bytes index it; with an
        // empty pool, 200 to 219 give hRight and 220 to 255 give 0. An exhausted input reads as 0
        // and so gives hRight.
        uint8_t b = in.Byte();
        if (b < 200 || owned.empty())
            return b < 220 ? hRight : 0;
        // With five handles in the pool, byte 203 takes entry 203 % 5 = 3. The entry may happen to
        // be hRight itself or another object of its type, so a caller can't conclude from a high
        // byte that the native must fail.
        return owned[b % owned.size()];
    }
    // Null for half of the bytes, otherwise an Integer from -1 to 6: byte 128 gives 0 - 1 = -1 and
    // byte 135 gives 7 - 1 = 6. As the ends of a page range these include negative, zero and
    // reversed values.
    jobject Boxed(TReader& in)
    {
        uint8_t b = in.Byte();
        if (b < 128)
            return nullptr;
        jclass c = env->FindClass("java/lang/Integer");
        jobject o = env->CallStaticObjectMethod(c, env->GetStaticMethodID(c, "valueOf", "(I)Ljava/lang/Integer;"),
                                                static_cast<jint>(b % 8) - 1);
        Check(!env->ExceptionCheck());
        // Gives the slot back at once, since a step has one local frame and may come here several
        // times.
        env->DeleteLocalRef(c);
        return o;
    }
    // Null below 100, otherwise the byte less 150: 100 gives -50, 150 gives 0 and 255 gives 105.
    // The setters so meet negative, zero and ordinary values.
    jobject BoxedDouble(TReader& in)
    {
        uint8_t b = in.Byte();
        if (b < 100)
            return nullptr;
        jclass c = env->FindClass("java/lang/Double");
        jobject o = env->CallStaticObjectMethod(c, env->GetStaticMethodID(c, "valueOf", "(D)Ljava/lang/Double;"),
                                                static_cast<jdouble>(b) - 150.0);
        Check(!env->ExceptionCheck());
        env->DeleteLocalRef(c);
        return o;
    }
    // Opens a fresh handle on the document bytes for the calling step. Arbitrary bytes often fail
    // to open; the step then goes on with 0, which takes a missing document into the action under
    // test.
    jlong OpenDocument()
    {
        jobject s = Stream(document);
        jlong h = Java_com_vorlex_pdf_Document_openNative(env, nullptr, s, nullptr);
        // Stands before Keep so that the error code is read right after the native that set it.
        Failed(env, h == 0);
        return Keep(h);
    }
    jlong OpenImage()
    {
        jobject s = Stream(image);
        jlong h = Java_com_vorlex_image_Document_openNative(env, nullptr, s);
        Failed(env, h == 0);
        return Keep(h);
    }
    // A result document or image: read back and released.
    void Result(jlong h)
    {
        // For handles that are results of an action. They are released here and never reach the
        // pool, so no later step can pick them. Failed insists on no pending exception, so Convert
        // must deal with a handler's exception before it comes here.
        Failed(env, h == 0);
        // The handle is the object's address carried in a jlong; intptr_t brings it to the width
        // of a pointer before the cast.
        if (h)
            Vorlex_Release(reinterpret_cast<void*>(static_cast<intptr_t>(h)));
    }

    // Builds one of three profiles, changes its removal options and runs the optimizer. What the
    // setters return is ignored, because they may refuse a value; only an exception would be
    // wrong.
    void Optimize(TReader& in)
    {
        jlong doc = OpenDocument();
        jlong profile = 0;
        switch (in.Byte() % 3) {
        case 0:
            profile = Keep(Java_com_vorlex_optimization_profiles_Web_newNative(env, nullptr));
            Java_com_vorlex_optimization_profiles_Web_setResolutionDPINative(env, nullptr, profile, BoxedDouble(in));
            break;
        case 1:
            profile = Keep(Java_com_vorlex_optimization_profiles_Mrc_newNative(env, nullptr));
            break;
        default:
            profile = Keep(Java_com_vorlex_optimization_profiles_MinimalFileSize_newNative(env, nullptr));
        }
        // The options are reached through a handle of their own, which is kept and released like
        // that of a new object.
        jlong removal = Keep(Java_com_vorlex_optimization_profiles_Profile_getRemovalOptionsNative(env, nullptr, profile));
        // The value runs from 0 to 3.
        Java_com_vorlex_optimization_RemovalOptions_setAnnotationsNative(env, nullptr, removal, in.Byte() % 4);
        Check(!env->ExceptionCheck());
        jlong optimizer = Keep(Java_com_vorlex_optimization_Optimizer_newNative(env, nullptr));
        // The three handles go through Pick, so optimizer, document and profile may each be
        // swapped for another object of the pool, also in combination.
        Result(Java_com_vorlex_optimization_Optimizer_optimizeDocumentNative(
            env, nullptr, Pick(in, optimizer), Pick(in, doc), nullptr, Output(in), Pick(in, profile), nullptr, 0));
    }

    // Kind 0 converts a single page with image options and a size limit; kinds 1 and 2 convert the
    // whole document with an untouched profile.
    void Render(TReader& in)
    {
        jlong doc = OpenDocument();
        jlong converter = Keep(Java_com_vorlex_pdf2image_Converter_newNative(env, nullptr));
        uint8_t kind = in.Byte() % 3;
        jlong profile = 0;
        if (kind == 0) {
            profile = Keep(Java_com_vorlex_pdf2image_profiles_Viewing_newNative(env, nullptr));
            jlong jpeg = Keep(Java_com_vorlex_pdf2image_JpegImageOptions_newNative(env, nullptr));
            Java_com_vorlex_pdf2image_JpegImageOptions_setColorSpaceNative(env, nullptr, jpeg, in.Byte() % 5,
                                                                           in.Byte() & 1);
            // Leaves the profile's own image options in force half of the time. When they are set,
            // Pick may hand the setter an object that is not image options at all.
            if (in.Byte() & 1)
                Java_com_vorlex_pdf2image_profiles_Viewing_setImageOptionsNative(env, nullptr, profile, Pick(in, jpeg));
            // Small images keep the run short.
            jlong size = Keep(Java_com_vorlex_pdf2image_RenderPageToMaxImageSize_newNative(env, nullptr, 1 + in.Byte() % 64,
                                                                                          1 + in.Byte() % 64));
            // The size goes in directly and not through Pick: with another handle here the profile
            // could end up without its bound of 1 to 64 in each direction, and the run would get
            // slow.
            Java_com_vorlex_pdf2image_profiles_Viewing_setImageSectionMappingNative(env, nullptr, profile, size);
            Check(!env->ExceptionCheck());
            // The last argument runs from 0 to 3, so a short document is also asked for what it
            // does not have.
            Result(Java_com_vorlex_pdf2image_Converter_convertPageNative(env, nullptr, Pick(in, converter),
                                                                         Pick(in, doc), nullptr, Output(in),
                                                                         Pick(in, profile), nullptr, in.Byte() % 4));
            return;
        }
        // Whole documents only into formats that refuse them, or the fax format for
        // documents small enough to have few pages: fax pages are large.
        if (kind == 1 && document.size() < 1024)
            profile = Keep(Java_com_vorlex_pdf2image_profiles_Fax_newNative(env, nullptr));
        else
            profile = Keep(Java_com_vorlex_pdf2image_profiles_Viewing_newNative(env, nullptr));
        // Kind 1 with 1023 bytes takes the Fax profile, with 1024 the Viewing profile. Picking
        // from the pool does not get round this limit, because a Fax profile enters the pool only
        // when the document, the same for the whole run, is below it.
        Result(Java_com_vorlex_pdf2image_Converter_convertDocumentNative(env, nullptr, Pick(in, converter),
                                                                         Pick(in, doc), nullptr, Output(in),
                                                                         Pick(in, profile)));
    }

    // Converts the image alone or a list of images, with an Archive or a Default profile and, for
    // half of the inputs, a mapping with margins.
    void ImageToPdf(TReader& in)
    {
        jlong img = OpenImage();
        jlong profile = Keep(in.Byte() & 1 ? Java_com_vorlex_image2pdf_profiles_Archive_newNative(env, nullptr)
                                           : Java_com_vorlex_image2pdf_profiles_Default_newNative(env, nullptr));
        if (in.Byte() & 1) {
            jlong mapping = Keep(Java_com_vorlex_image2pdf_ShrinkToFit_newNative(env, nullptr));
            // Three margins run from 0 to 255, the fourth from 0 to 1020 in steps of 4. The setter
            // may refuse them; the mapping is used either way.
            Java_com_vorlex_image2pdf_ShrinkToFit_setPageMarginNative(env, nullptr, mapping, in.Byte(), in.Byte(),
                                                                      in.Byte(), in.Byte() * 4.0);
            // The conversion is given only the profile, so the mapping has to be set on the
            // options obtained from that profile.
            jlong options = Keep(Java_com_vorlex_image2pdf_profiles_Profile_getImageOptionsNative(env, nullptr, profile));
            Java_com_vorlex_image2pdf_ImageOptions_setMappingNative(env, nullptr, options, Pick(in, mapping));
            Check(!env->ExceptionCheck());
        }
        jlong converter = Keep(Java_com_vorlex_image2pdf_Converter_newNative(env, nullptr));
        if (in.Byte() & 1) {
            jlong list = Keep(Java_com_vorlex_image_DocumentList_newNative(env, nullptr));
            // Zero to two elements, so the empty list is converted too.
            int n = in.Byte() % 3;
            for (int i = 0; i < n; i++) {
                // A list keeps handles of any class as elements; a list in itself is a
                // reference cycle that never goes, so the list is never its own element.
                jlong element = Pick(in, img);
                // The list is already in the pool, so Pick can return it. Elements are added only
                // to the list made last: it may hold older lists, but no older list gets a newer
                // one, so this one comparison also rules out longer cycles of lists.
                Java_com_vorlex_image_DocumentList_addNative(env, nullptr, list, element == list ? img : element);
            }
            Result(Java_com_vorlex_image2pdf_Converter_convertMultipleNative(
                env, nullptr, Pick(in, converter), Pick(in, list), nullptr, Output(in), Pick(in, profile), nullptr, 0));
            return;
        }
        Result(Java_com_vorlex_image2pdf_Converter_convertNative(env, nullptr, Pick(in, converter), Pick(in, img),
                                                                 nullptr, Output(in), Pick(in, profile), nullptr, 0));
    }

    // The one action whose native returns a boolean and no handle, so its outcome goes to Failed
    // directly and there is nothing to release.
    void Extract(TReader& in)
    {
        jlong doc = OpenDocument();
        jlong options = Keep(Java_com_vorlex_extraction_TextOptions_newNative(env, nullptr));
        Java_com_vorlex_extraction_TextOptions_setLineHeightNative(env, nullptr, options, BoxedDouble(in));
        jlong extractor = Keep(Java_com_vorlex_extraction_Extractor_newNative(env, nullptr));
        // Both ends of the range are drawn before the call, each null or -1 to 6, with no care
        // that the first is not after the last.
        jobject first = Boxed(in);
        jobject last = Boxed(in);
        jboolean ok = Java_com_vorlex_extraction_Extractor_extractTextNative(
            env, nullptr, Pick(in, extractor), Pick(in, doc), nullptr, Output(in), Pick(in, options), nullptr, first, last);
        Failed(env, !ok);
    }

    // Follows the pattern of Optimize with one profile and one switch; the result is checked and
    // released by Result.
    void Obfuscate(TReader& in)
    {
        jlong doc = OpenDocument();
        jlong profile = Keep(Java_com_vorlex_obfuscation_profiles_EBill_newNative(env, nullptr));
        Java_com_vorlex_obfuscation_profiles_EBill_setRemoveUriLinksNative(env, nullptr, profile, in.Byte() & 1);
        jlong processor = Keep(Java_com_vorlex_obfuscation_Processor_newNative(env, nullptr));
        Result(Java_com_vorlex_obfuscation_Processor_processDocumentNative(
            env, nullptr, Pick(in, processor), Pick(in, doc), nullptr, Output(in), Pick(in, profile), nullptr, 0));
    }

    // The assembler keeps state between calls: it is made on an output, takes one to three
    // appends, may be assembled, and is closed in any case.
    void Assemble(TReader& in)
    {
        jlong doc = OpenDocument();
        jlong pages = Keep(Java_com_vorlex_documentassembly_PageCopyOptions_newNative(env, nullptr));
        Java_com_vorlex_documentassembly_PageCopyOptions_setPageRotationNative(env, nullptr, pages, in.Byte() % 5);
        jlong docs = Keep(Java_com_vorlex_documentassembly_DocumentCopyOptions_newNative(env, nullptr));
        uint8_t c = in.Byte();
        // One byte sets two arguments. An odd c gives 0x1701 and an even one 0x1700 + c, while c
        // below 128 sets the flag: 3 gives 0x1701 with true, 200 gives 0x17C8 with false. The
        // handle is not passed to Keep, because close ends it and a pooled copy would be picked
        // and released after that.
        jlong assembler = Java_com_vorlex_documentassembly_DocumentAssembler_newNative(
            env, nullptr, Output(in), 0, nullptr, c & 1 ? 0x1701 : 0x1700 + c, c < 128);
        Failed(env, assembler == 0);
        // Nothing to close or append to; the document and the options are in the pool and are
        // released with it.
        if (!assembler)
            return;
        int n = 1 + in.Byte() % 3;
        for (int i = 0; i < n; i++) {
            jobject first = Boxed(in);
            jobject last = Boxed(in);
            jboolean ok = Java_com_vorlex_documentassembly_DocumentAssembler_appendNative(
                env, nullptr, Pick(in, assembler), Pick(in, doc), nullptr, first, last, Pick(in, docs), nullptr,
                Pick(in, pages));
            // A failed append does not end the loop, so the assembler is also used further after a
            // failure.
            Failed(env, !ok);
        }
        // Skipped for half of the inputs, so that closing an assembler with appended pages but no
        // result is run too. Result releases the document before the assembler is closed.
        if (in.Byte() & 1)
            Result(Java_com_vorlex_documentassembly_DocumentAssembler_assembleNative(env, nullptr, assembler));
        Java_com_vorlex_documentassembly_DocumentAssembler_close(env, nullptr, assembler);
        Check(!env->ExceptionCheck());
    }

    // A Java stream of the bytes, mostly; sometimes null or an object without the methods.
    jobject Input(TReader& in, const std::vector<uint8_t>& bytes)
    {
        // The same odds as in Output, but the stream holds a copy of the given bytes.
        switch (in.Byte() % 8) {
        case 0:
            return nullptr;
        case 1:
            return env->NewStringUTF("no stream");
        default:
            return Stream(bytes);
        }
    }

    // Analyses the document, prepares a converter with handlers, attachments and options,
    // converts, and takes the handlers off again. Each stage goes on when the one before it
    // failed, with 0 in place of the missing handle.
    void Convert(TReader& in)
    {
        // Bytes below 240 choose among these six evenly, since 240 is 6 times 40: 8 gives entry 2,
        // which is 0x1711. Bytes from 240 give 0x17F0 to 0x17FF, none of which is in the table.
        static const jint kLevels[] = {0x1401, 0x1701, 0x1711, 0x1702, 0x1712, 0x1402};
        jlong doc = OpenDocument();
        jlong validator = Keep(Java_com_vorlex_pdfa_validation_Validator_newNative(env, nullptr));
        jlong analysisOptions = Keep(Java_com_vorlex_pdfa_validation_AnalysisOptions_newNative(env, nullptr));
        uint8_t b = in.Byte();
        Java_com_vorlex_pdfa_validation_AnalysisOptions_setConformanceNative(env, nullptr, analysisOptions,
                                                                             b < 240 ? kLevels[b % 6] : 0x1700 + b);
        Java_com_vorlex_pdfa_validation_AnalysisOptions_setStrictModeNative(env, nullptr, analysisOptions,
                                                                            in.Byte() & 1);
        // Arguments are read in order (the order of a call's arguments is not).
        jlong hValidator = Pick(in, validator);
        jlong hDocument = Pick(in, doc);
        jlong hAnalysisOptions = Pick(in, analysisOptions);
        jlong analysis = Java_com_vorlex_pdfa_validation_Validator_analyzeNative(env, nullptr, hValidator, hDocument,
                                                                                 nullptr, hAnalysisOptions);
        // No return on failure, unlike in Assemble: convertNative must cope with a 0 for the
        // analysis.
        Failed(env, analysis == 0);
        Keep(analysis);
        jlong converter = Keep(Java_com_vorlex_pdfa_conversion_Converter_newNative(env, nullptr));
        // Handlers that count and may throw, added to the converter or to a pooled handle.
        struct TToken {
            // The handle the add really went to. It may be a converter of an earlier step, and the
            // token is removed from that same one.
            jlong hObject;
            jlong hToken;
        };
        std::vector<TToken> tokens;
        // Says that an exception may come out of the conversion, not that one must: the conversion
        // can fail or finish before a handler gets to throw.
        bool bThrowing = false;
        for (int n = in.Byte() % 4, i = 0; i < n; i++) {
            // The dollar sign joins a nested class to its outer class in JNI names. The class must
            // be on the class path the VM is started with.
            jclass c = env->FindClass("com/vorlex/testing/JniHelpers$ThrowingConversionEvents");
            Check(c != nullptr);
            jobject h = env->NewObject(c, env->GetMethodID(c, "<init>", "()V"));
            uint8_t t = in.Byte();
            if (t & 1) {
                // Runs from 1 to 5: t = 7 gives 1 + 2 = 3. An even t leaves the field as the
                // constructor set it.
                env->SetIntField(h, env->GetFieldID(c, "throwFrom", "I"), 1 + t % 5);
                bThrowing = true;
            }
            env->DeleteLocalRef(c);
            jlong hObject = Pick(in, converter);
            jlong hToken =
                Java_com_vorlex_pdfa_conversion_Converter_addConversionEventHandlerNative(env, nullptr, hObject, h);
            Failed(env, hToken == 0);
            // Only handlers that were really added are noted, because the loop at the end demands
            // that every removal succeeds.
            if (hToken)
                tokens.push_back({hObject, hToken});
        }
        // The invoice and the associated file are each optional and independent of one another.
        // Both calls may be refused, and the conversion runs regardless.
        if (in.Byte() & 1) {
            jobject invoice = Input(in, image);
            jint iType = in.Byte() % 4;
            jint iRelationship = in.Byte() % 7;
            jboolean bNoRelationship = in.Byte() & 1;
            jlong hConverter = Pick(in, converter);
            jboolean ok = Java_com_vorlex_pdfa_conversion_Converter_addInvoiceXmlNative(
                env, nullptr, hConverter, iType, invoice, iRelationship, bNoRelationship);
            Failed(env, !ok);
        }
        if (in.Byte() & 1) {
            jobject file = Input(in, image);
            uint8_t f = in.Byte();
            // Three bits decide separately which strings are present: f = 5 passes a name and a
            // description but no MIME type.
            jstring name = f & 1 ? env->NewStringUTF("file.bin") : nullptr;
            jstring mime = f & 2 ? env->NewStringUTF("application/octet-stream") : nullptr;
            jstring description = f & 4 ? env->NewStringUTF("fuzzed") : nullptr;
            // An Integer or null, whatever kind of object the native expects here.
            jobject associate = Boxed(in);
            jint iRelationship = in.Byte() % 7;
            jboolean bNoRelationship = in.Byte() & 1;
            jboolean bNoDate = in.Byte() & 1;
            // The fields reach just past the calendar on purpose of range: year 1990 to 2245,
            // month 0 to 13, day 0 to 32, hour 0 to 25, minute and second 0 to 61. They are drawn
            // independently, so dates such as the 31st of a short month occur as well.
            jint iYear = 1990 + in.Byte();
            jint iMonth = in.Byte() % 14;
            jint iDay = in.Byte() % 33;
            jint iHour = in.Byte() % 26;
            jint iMinute = in.Byte() % 62;
            jint iSecond = in.Byte() % 62;
            // The cast makes the byte signed, so the offset runs from -50816 to 50419: byte 200 is
            // -56 and gives -22232.
            jint iOffset = static_cast<int8_t>(in.Byte()) * 397;
            jlong hConverter = Pick(in, converter);
            jboolean ok = Java_com_vorlex_pdfa_conversion_Converter_addAssociatedFileNative(
                env, nullptr, hConverter, file, name, associate, iRelationship, bNoRelationship, mime,
                description, bNoDate, iYear, iMonth, iDay, iHour, iMinute, iSecond, iOffset);
            Failed(env, !ok);
        }
        // Stays 0 when no options are made. Pick then passes on that 0 for low bytes, so
        // converting without options is a regular case.
        jlong options = 0;
        if (in.Byte() & 1) {
            options = Keep(Java_com_vorlex_pdfa_conversion_ConversionOptions_newNative(env, nullptr));
            uint8_t o = in.Byte();
            jboolean bNotSet = in.Byte() < 64;
            // The setter may get another object of the pool, while the getters below read the
            // options made here, whether or not they were changed.
            jlong hOptions = Pick(in, options);
            Java_com_vorlex_pdfa_conversion_ConversionOptions_setConformanceNative(
                env, nullptr, hOptions, o < 240 ? kLevels[o % 6] : 0x1700 + o, bNotSet);
            Java_com_vorlex_pdfa_conversion_ConversionOptions_setCopyMetadataNative(env, nullptr, options,
                                                                                    in.Byte() & 1);
            // From 0 to 1.275: byte 200 gives exactly 1.0 and higher bytes go beyond it.
            jdouble dQuality = in.Byte() / 200.0;
            hOptions = Pick(in, options);
            Java_com_vorlex_pdfa_conversion_ConversionOptions_setImageQualityNative(env, nullptr, hOptions, dQuality);
            // The values are not compared with what was set, since the setters may have refused or
            // have worked on another handle. The calls only have to return without an exception.
            Java_com_vorlex_pdfa_conversion_ConversionOptions_getConformanceNative(env, nullptr, options);
            Java_com_vorlex_pdfa_conversion_ConversionOptions_getCopyMetadataNative(env, nullptr, options);
            Java_com_vorlex_pdfa_conversion_ConversionOptions_getImageQualityNative(env, nullptr, options);
            Check(!env->ExceptionCheck());
        }
        // Made for one byte value in four; otherwise 0 is passed.
        jlong outputOptions = in.Byte() % 4 == 0 ? Keep(Java_com_vorlex_pdf_OutputOptions_newNative(env, nullptr)) : 0;
        jlong hConverter = Pick(in, converter);
        jlong hAnalysis = Pick(in, analysis);
        // Picked anew, so the document converted need not be the handle that was analysed.
        hDocument = Pick(in, doc);
        jobject output = Output(in);
        jlong hOptions = Pick(in, options);
        jlong hOutputOptions = Pick(in, outputOptions);
        jlong h = Java_com_vorlex_pdfa_conversion_Converter_convertNative(
            env, nullptr, hConverter, hAnalysis, nullptr, hDocument, nullptr, output, hOptions, nullptr, hOutputOptions);
        // Stands before the exception is cleared because it reports it. ExceptionCheck is one of
        // the few JNI calls allowed while an exception is pending.
        if (std::getenv("VORLEX_FUZZ_TRACE"))
            std::fprintf(stderr, "java_natives_fuzz: convert %s, last error %d%s\n", h ? "made a document" : "failed",
                         static_cast<int>(Vorlex_GetLastError()), env->ExceptionCheck() ? ", a handler threw" : "");
        // Failed can't be used first here, as this is the one native that may return with an
        // exception pending.
        if (env->ExceptionCheck()) {
            // Only a handler's exception, and then no result.
            jthrowable e = env->ExceptionOccurred();
            // FindClass and IsInstanceOf must not be called with an exception pending, so it is
            // fetched and cleared before its class is examined.
            env->ExceptionClear();
            jclass c = env->FindClass("java/lang/IllegalStateException");
            // All three must hold: some handler was told to throw, the native returned no handle,
            // and the exception has the expected type. The error code is not looked at on this
            // path.
            Check(bThrowing && h == 0 && env->IsInstanceOf(e, c));
            env->DeleteLocalRef(c);
            env->DeleteLocalRef(e);
        } else {
            Result(h);
        }
        // The removal also protects later steps: a handler may sit on a converter that a later
        // step picks, and if it stayed there it could throw in a conversion for which bThrowing is
        // false. The handles are still live, since the pool is released only at the end.
        for (const TToken& t : tokens) {
            Check(Java_com_vorlex_pdfa_conversion_Converter_removeConversionEventHandlerNative(env, nullptr, t.hObject,
                                                                                               t.hToken));
            // Removed once: stale after.
            Check(!Java_com_vorlex_pdfa_conversion_Converter_removeConversionEventHandlerNative(env, nullptr,
                                                                                                t.hObject, t.hToken));
            Check(Vorlex_GetLastError() == eVorlex_Error_NotFound);
        }
        Check(!env->ExceptionCheck());
    }
};

} // namespace

// Runs one input: a document and an image, each behind a 16-bit length, then up to eight steps of
// one action each. A length larger than the rest is cut to it: if it asks for 500 bytes and 10 are
// left, the document gets 10, the image is empty and no step runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JNIEnv* env = jvm_harness::Env(VORLEX_JAVA_CLASSPATH);
    Check(env != nullptr);
    // The fuzzer calls from native code that does not return to Java, so local references would
    // pile up from input to input without a frame to drop them.
    if (env->PushLocalFrame(64) != 0)
        return 0;
    TReader in{data, size};
    // Filled by position. The method ids stay null until the class is known to exist, because
    // GetMethodID must not be given a null class.
    CFuzz f{env, env->FindClass("com/vorlex/MemoryStream"), nullptr, nullptr, {}, {}, {}};
    Check(f.memoryClass != nullptr);
    f.memoryFromBytes = env->GetMethodID(f.memoryClass, "<init>", "([B)V");
    f.memoryEmpty = env->GetMethodID(f.memoryClass, "<init>", "()V");
    f.document = in.Bytes(in.U16());
    f.image = in.Bytes(in.U16());
    // The bound of eight limits time and the size of the pool. Input is tested only between steps,
    // so a step that runs out in the middle finishes on zeros.
    for (int steps = 0; in.More() && steps < 8; steps++) {
        // A frame for each step frees its streams, strings and boxed numbers when it ends. Only
        // jlong handles pass from one step to the next.
        Check(env->PushLocalFrame(64) == 0);
        // Byte 13 gives 6 and so runs Convert.
        switch (in.Byte() % 7) {
        case 0:
            f.Optimize(in);
            break;
        case 1:
            f.Render(in);
            break;
        case 2:
            f.ImageToPdf(in);
            break;
        case 3:
            f.Extract(in);
            break;
        case 4:
            f.Obfuscate(in);
            break;
        case 5:
            f.Assemble(in);
            break;
        default:
            f.Convert(in);
        }
        Check(!env->ExceptionCheck());
        env->PopLocalFrame(nullptr);
    }
    // Waits until all steps are done, as any of them may pick any handle. The order is that of
    // creation, so a profile is released before the options obtained from it.
    for (jlong h : f.owned)
        Vorlex_Release(reinterpret_cast<void*>(static_cast<intptr_t>(h)));
    env->PopLocalFrame(nullptr);
    // Taken after the releases and the last frame, so that warnings they cause are seen too.
    std::string out = jvm_harness::TakeOutput();
    // Printed before the check, which aborts and would itself name only the line.
    if (out.find("WARNING") != std::string::npos || out.find("FATAL") != std::string::npos)
        std::fprintf(stderr, "%s\n", out.c_str());
    Check(out.find("WARNING") == std::string::npos && out.find("FATAL") == std::string::npos);
    return 0;
}
