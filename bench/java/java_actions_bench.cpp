// The Java binding's action natives against the same actions through the C API, in one
// process with a Java VM: a 100-page document (capi_pdf2image_bench_fixtures.py) optimized
// by the Web profile, rendered whole at 150 DPI into an LZW TIFF, and analysed and converted
// to PDF/A-2b (without handlers, and with one handler counting the conversion events), once
// with Java memory streams through the natives and once with C memory descriptors.
#include <jni.h>

#include "java_bench_util.h"

#include "vorlex_sdk.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

extern "C" {
// The natives are declared by hand and called as plain C++ functions with a null class, so the
// VM's own step from Java into native code is not part of the times. With C linkage the linker
// does not compare parameters: a declaration that differs from its definition still links, so both
// must be changed together.
jlong Java_com_vorlex_pdf_Document_openNative(JNIEnv*, jclass, jobject, jstring);
jboolean Java_com_vorlex_pdf_Document_close(JNIEnv*, jclass, jlong);
jlong Java_com_vorlex_optimization_profiles_Web_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_optimization_Optimizer_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_optimization_Optimizer_optimizeDocumentNative(JNIEnv*, jclass, jlong, jlong, jobject, jobject,
                                                                    jlong, jobject, jlong);
jlong Java_com_vorlex_pdf2image_profiles_Archive_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_pdf2image_TiffLzwImageOptions_newNative(JNIEnv*, jclass);
jboolean Java_com_vorlex_pdf2image_profiles_Archive_setImageOptionsNative(JNIEnv*, jclass, jlong, jlong);
jlong Java_com_vorlex_pdf2image_profiles_Archive_getImageSectionMappingNative(JNIEnv*, jclass, jlong);
jboolean Java_com_vorlex_pdf2image_RenderPageAtResolution_setResolutionNative(JNIEnv*, jclass, jlong, jdouble,
                                                                              jdouble);
jlong Java_com_vorlex_pdf2image_Converter_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_pdf2image_Converter_convertDocumentNative(JNIEnv*, jclass, jlong, jlong, jobject, jobject,
                                                                jlong);
jlong Java_com_vorlex_pdfa_validation_Validator_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_pdfa_validation_Validator_analyzeNative(JNIEnv*, jclass, jlong, jlong, jobject, jlong);
jlong Java_com_vorlex_pdfa_validation_AnalysisOptions_newNative(JNIEnv*, jclass);
jboolean Java_com_vorlex_pdfa_validation_AnalysisOptions_setConformanceNative(JNIEnv*, jclass, jlong, jint);
jlong Java_com_vorlex_pdfa_conversion_Converter_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_pdfa_conversion_Converter_addConversionEventHandlerNative(JNIEnv*, jclass, jlong, jobject);
jboolean Java_com_vorlex_pdfa_conversion_Converter_removeConversionEventHandlerNative(JNIEnv*, jclass, jlong, jlong);
jlong Java_com_vorlex_pdfa_conversion_Converter_convertNative(JNIEnv*, jclass, jlong, jlong, jobject, jlong, jobject,
                                                              jobject, jlong, jobject, jlong);
jlong Java_com_vorlex_pdfa_conversion_ConversionOptions_newNative(JNIEnv*, jclass);
jboolean Java_com_vorlex_pdfa_conversion_ConversionOptions_setConformanceNative(JNIEnv*, jclass, jlong, jint,
                                                                                jboolean);
}

namespace {

// The heap size counts only if this is the first call of javabench::Env in the process, since the
// VM is made once and kept.
JNIEnv* Env()
{
    return javabench::Env("-Xmx4g");
}

// Reads the fixture once and keeps it for the whole process. The benchmark library may call a
// benchmark function several times while it looks for an iteration count, and each call builds its
// input again from these bytes without touching the disk. A failed script gives an empty string,
// which is kept too.
const std::string& Input()
{
    static std::string data = [] {
        std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/java_actions_bench";
        std::string path = dir + "/doc100.pdf";
        std::ifstream probe(path, std::ios::binary);
        // A file left by an earlier run is used as it is, so after a change to the fixture script
        // the old one has to be deleted from the temporary directory.
        if (!probe) {
            std::string cmd = "/usr/bin/python3 " VORLEX_BENCH_SOURCE_ROOT "/bench/c_api/capi_pdf2image_bench_fixtures.py " + dir;
            if (std::system(cmd.c_str()) != 0)
                return std::string();
        }
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return data;
}

// The natives hand out C API pointers widened to jlong. This turns one back, so that objects made
// through the natives can be given to Vorlex_Release like those of the C side.
void* P(jlong h)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(h));
}

// The input in a C memory descriptor, opened.
struct CInput {
    // The document is opened on this descriptor, so the descriptor has to outlive it; the struct
    // must not be copied, as both copies would close the same two things.
    TVorlexSys_StreamDescriptor desc{};
    TVorlexPdf_Document* pDoc = nullptr;
    CInput()
    {
        VorlexSys_MemoryStreamDescriptor_Create(&desc);
        desc.pfWrite(desc.pHandle, Input().data(), Input().size());
        // Writing leaves the position at the end of the data, and the document is to be read from
        // its start.
        desc.pfSeek(desc.pHandle, 0);
        pDoc = VorlexPdf_Document_OpenA(&desc, nullptr);
    }
    // The document goes first because it was opened on the descriptor closed after it. A null pDoc
    // means that the open failed, and then only the descriptor is left to close.
    ~CInput()
    {
        if (pDoc)
            VorlexPdf_Document_Close(pDoc);
        VorlexSys_MemoryStreamDescriptor_Close(&desc);
    }
};

// The input in a Java MemoryStream, opened through the natives.
struct CJavaInput {
    // Opens a local frame that stays open for the whole life of the object, which keeps the class
    // and the stream referenced while the document is in use. Frames are a stack of the current
    // thread, so the object must be destroyed on the thread that made it, after each frame pushed
    // later has been popped.
    JNIEnv* env;
    jclass cls = nullptr;
    jlong hDoc = 0;
    explicit CJavaInput(JNIEnv* e) : env(e)
    {
        env->PushLocalFrame(16);
        const std::string& data = Input();
        jbyteArray bytes = env->NewByteArray(static_cast<jsize>(data.size()));
        // Copies the document into the Java heap; the stream is then built with its byte array
        // constructor.
        env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(data.size()), reinterpret_cast<const jbyte*>(data.data()));
        cls = env->FindClass("com/vorlex/MemoryStream");
        jobject stream = env->NewObject(cls, env->GetMethodID(cls, "<init>", "([B)V"), bytes);
        hDoc = Java_com_vorlex_pdf_Document_openNative(env, nullptr, stream, nullptr);
    }
    // Makes an empty stream for one output. The reference belongs to the frame that is current at
    // the call, in the benchmarks the frame of the iteration. The constructor is looked up on each
    // call, and that is timed along with the action.
    jobject NewStream() { return env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V")); }
    ~CJavaInput()
    {
        // The handle is closed while the frame still holds the Java stream that the document was
        // opened on; popping the frame then drops the class, the array and the stream together.
        if (hDoc)
            Java_com_vorlex_pdf_Document_close(env, nullptr, hDoc);
        env->PopLocalFrame(nullptr);
    }
};

// Times the optimization with its output stream only: the input is opened and the optimizer and
// profile are made once, before the loop, and used again by each iteration.
void BM_Optimize_C(benchmark::State& state)
{
    CInput in;
    if (!in.pDoc) {
        state.SkipWithError("no input");
        return;
    }
    TVorlexOptimization_Optimizer* pOptimizer = VorlexOptimization_Optimizer_New();
    // The C API has a type of its own for each profile, while the optimizer takes the general one,
    // hence the cast.
    auto* pProfile = reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Web_New());
    for (auto _ : state) {
        // A new descriptor per iteration keeps each output apart, so that no run appends to the
        // data of the one before.
        TVorlexSys_StreamDescriptor out{};
        VorlexSys_MemoryStreamDescriptor_Create(&out);
        TVorlexPdf_Document* p = VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, in.pDoc, &out, pProfile, nullptr);
        if (!p)
            state.SkipWithError("optimize failed");
        else
            Vorlex_Release(p);
        VorlexSys_MemoryStreamDescriptor_Close(&out);
    }
    Vorlex_Release(pProfile);
    Vorlex_Release(pOptimizer);
}

// The same steps as BM_Optimize_C through the natives, with the output going to a Java stream. The
// environment is checked first, because CJavaInput uses it without a test of its own.
void BM_Optimize_Java(benchmark::State& state)
{
    JNIEnv* env = Env();
    if (!env) {
        state.SkipWithError("no VM");
        return;
    }
    CJavaInput in(env);
    if (!in.hDoc) {
        state.SkipWithError("no input");
        return;
    }
    jlong optimizer = Java_com_vorlex_optimization_Optimizer_newNative(env, nullptr);
    jlong profile = Java_com_vorlex_optimization_profiles_Web_newNative(env, nullptr);
    for (auto _ : state) {
        // A native called by Java loses its local references when it returns, but here it is
        // called from C++. Without a frame for each iteration the output stream and whatever the
        // native leaves behind would pile up until the end of the run.
        env->PushLocalFrame(16);
        jlong h = Java_com_vorlex_optimization_Optimizer_optimizeDocumentNative(env, nullptr, optimizer, in.hDoc, nullptr,
                                                                                in.NewStream(), profile, nullptr, 0);
        if (!h)
            state.SkipWithError("optimize failed");
        else
            Vorlex_Release(P(h));
        // Null means that no reference is carried over to the outer frame. The result was a
        // handle, not a Java object, and has been released above.
        env->PopLocalFrame(nullptr);
    }
    Vorlex_Release(P(profile));
    Vorlex_Release(P(optimizer));
}

// Sets up the profile once and then converts the whole document per iteration, so the time covers
// the rendering and the compression of all its pages.
void BM_Render150_C(benchmark::State& state)
{
    CInput in;
    if (!in.pDoc) {
        state.SkipWithError("no input");
        return;
    }
    TVorlexPdf2Image_Converter* pConverter = VorlexPdf2Image_Converter_New();
    TVorlexPdf2ImageProfiles_Archive* pProfile = VorlexPdf2ImageProfiles_Archive_New();
    auto* pOptions = reinterpret_cast<TVorlexPdf2Image_ImageOptions*>(VorlexPdf2Image_TiffLzwImageOptions_New());
    VorlexPdf2ImageProfiles_Archive_SetImageOptions(pProfile, pOptions);
    // The resolution is set on this mapping object, not on the profile itself. The getter's result
    // is released at the end like the objects made with New.
    TVorlexPdf2Image_RenderPageAtResolution* pMapping = VorlexPdf2ImageProfiles_Archive_GetImageSectionMapping(pProfile);
    // Dots per inch, across and down: a US Letter page of 8.5 by 11 inches would come to 1275 by
    // 1650 pixels.
    const TVorlexGeomUnits_Resolution r{150, 150};
    VorlexPdf2Image_RenderPageAtResolution_SetResolution(pMapping, &r);
    for (auto _ : state) {
        TVorlexSys_StreamDescriptor out{};
        VorlexSys_MemoryStreamDescriptor_Create(&out);
        TVorlexImage_MultiPageDocument* p = VorlexPdf2Image_Converter_ConvertDocument(
            pConverter, in.pDoc, &out, reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(pProfile));
        if (!p)
            state.SkipWithError("render failed");
        else
            Vorlex_Release(p);
        VorlexSys_MemoryStreamDescriptor_Close(&out);
    }
    Vorlex_Release(pMapping);
    Vorlex_Release(pOptions);
    Vorlex_Release(pProfile);
    Vorlex_Release(pConverter);
}

// Repeats the set-up of BM_Render150_C call for call. The two must stay alike in image options and
// resolution, or their times no longer compare the same work.
void BM_Render150_Java(benchmark::State& state)
{
    JNIEnv* env = Env();
    if (!env) {
        state.SkipWithError("no VM");
        return;
    }
    CJavaInput in(env);
    if (!in.hDoc) {
        state.SkipWithError("no input");
        return;
    }
    jlong converter = Java_com_vorlex_pdf2image_Converter_newNative(env, nullptr);
    jlong profile = Java_com_vorlex_pdf2image_profiles_Archive_newNative(env, nullptr);
    jlong options = Java_com_vorlex_pdf2image_TiffLzwImageOptions_newNative(env, nullptr);
    Java_com_vorlex_pdf2image_profiles_Archive_setImageOptionsNative(env, nullptr, profile, options);
    jlong mapping = Java_com_vorlex_pdf2image_profiles_Archive_getImageSectionMappingNative(env, nullptr, profile);
    Java_com_vorlex_pdf2image_RenderPageAtResolution_setResolutionNative(env, nullptr, mapping, 150, 150);
    for (auto _ : state) {
        env->PushLocalFrame(16);
        jlong h = Java_com_vorlex_pdf2image_Converter_convertDocumentNative(env, nullptr, converter, in.hDoc, nullptr,
                                                                            in.NewStream(), profile);
        if (!h)
            state.SkipWithError("render failed");
        else
            Vorlex_Release(P(h));
        // Frees the stream made by NewStream in this iteration; the input's own references are in
        // the outer frame and stay.
        env->PopLocalFrame(nullptr);
    }
    Vorlex_Release(P(mapping));
    Vorlex_Release(P(options));
    Vorlex_Release(P(profile));
    Vorlex_Release(P(converter));
}

constexpr int kPdfA2b = 0x1701;

// Adds one to the long that pContext points to and ignores the event's contents, so that the
// handler itself costs next to nothing and the delivery is what shows in the time.
void CountEvent(void* pContext, const TVorlex_Char16*, const TVorlex_Char16*, TVorlexPdfAConversion_EventSeverity,
                TVorlexPdfAConversion_EventCategory, TVorlexPdfAConversion_EventCode, const TVorlex_Char16*, int)
{
    ++*static_cast<long*>(pContext);
}

// One iteration is an analysis followed by the conversion that uses its result, both timed. The
// converter and both sets of options are made once and reused.
void ConvertPdfA_C(benchmark::State& state, bool bHandler)
{
    CInput in;
    if (!in.pDoc) {
        state.SkipWithError("no input");
        return;
    }
    TVorlexPdfAValidation_Validator* pValidator = VorlexPdfAValidation_Validator_New();
    TVorlexPdfAValidation_AnalysisOptions* pAnalysisOptions = VorlexPdfAValidation_AnalysisOptions_New();
    VorlexPdfAValidation_AnalysisOptions_SetConformance(pAnalysisOptions, kPdfA2b);
    TVorlexPdfAConversion_Converter* pConverter = VorlexPdfAConversion_Converter_New();
    TVorlexPdfAConversion_ConversionOptions* pOptions = VorlexPdfAConversion_ConversionOptions_New();
    // The conversion options take the conformance through a pointer, so it needs a variable; the
    // analysis options above take it by value.
    const TVorlexPdf_Conformance conformance = kPdfA2b;
    VorlexPdfAConversion_ConversionOptions_SetConformance(pOptions, &conformance);
    // The converter keeps this address once the handler is added, so the counter must live until
    // the converter is released below.
    long nEvents = 0;
    if (bHandler)
        VorlexPdfAConversion_Converter_AddConversionEventHandlerW(pConverter, &nEvents, &CountEvent);
    for (auto _ : state) {
        TVorlexSys_StreamDescriptor out{};
        VorlexSys_MemoryStreamDescriptor_Create(&out);
        TVorlexPdfAValidation_AnalysisResult* pAnalysis =
            VorlexPdfAValidation_Validator_Analyze(pValidator, in.pDoc, pAnalysisOptions);
        // Without an analysis there is nothing to convert: p stays null, and a failed analysis is
        // reported as a failed conversion.
        TVorlexPdf_Document* p =
            pAnalysis ? VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, in.pDoc, &out, pOptions, nullptr)
                      : nullptr;
        if (!p)
            state.SkipWithError("conversion failed");
        else
            Vorlex_Release(p);
        if (pAnalysis)
            Vorlex_Release(pAnalysis);
        VorlexSys_MemoryStreamDescriptor_Close(&out);
    }
    // The handler's count runs over the whole loop, so it is divided down to events per
    // conversion: 600 events in 3 iterations give 200. Without a handler the counter shows 0.
    state.counters["events"] = static_cast<double>(nEvents) / static_cast<double>(state.iterations());
    Vorlex_Release(pOptions);
    Vorlex_Release(pConverter);
    Vorlex_Release(pAnalysisOptions);
    Vorlex_Release(pValidator);
}

// The Java side of ConvertPdfA_C, with the same order of analysis, conversion and release. The
// handler, if there is one, is a Java object that counts in a field of its own.
void ConvertPdfA_Java(benchmark::State& state, bool bHandler)
{
    JNIEnv* env = Env();
    if (!env) {
        state.SkipWithError("no VM");
        return;
    }
    CJavaInput in(env);
    if (!in.hDoc) {
        state.SkipWithError("no input");
        return;
    }
    jlong validator = Java_com_vorlex_pdfa_validation_Validator_newNative(env, nullptr);
    jlong analysisOptions = Java_com_vorlex_pdfa_validation_AnalysisOptions_newNative(env, nullptr);
    Java_com_vorlex_pdfa_validation_AnalysisOptions_setConformanceNative(env, nullptr, analysisOptions, kPdfA2b);
    jlong converter = Java_com_vorlex_pdfa_conversion_Converter_newNative(env, nullptr);
    jlong options = Java_com_vorlex_pdfa_conversion_ConversionOptions_newNative(env, nullptr);
    Java_com_vorlex_pdfa_conversion_ConversionOptions_setConformanceNative(env, nullptr, options, kPdfA2b, false);
    // Made before the loop, so its reference belongs to the frame of CJavaInput and is still valid
    // after the frames of the iterations are gone. The token identifies the registration when the
    // handler is removed.
    jobject handler = nullptr;
    jlong token = 0;
    if (bHandler) {
        jclass c = env->FindClass("com/vorlex/testing/JniHelpers$ThrowingConversionEvents");
        handler = c ? env->NewObject(c, env->GetMethodID(c, "<init>", "()V")) : nullptr;
        token = handler ? Java_com_vorlex_pdfa_conversion_Converter_addConversionEventHandlerNative(env, nullptr,
                                                                                                    converter, handler)
                        : 0;
        if (!token) {
            state.SkipWithError("no handler");
            return;
        }
    }
    for (auto _ : state) {
        env->PushLocalFrame(16);
        jlong analysis = Java_com_vorlex_pdfa_validation_Validator_analyzeNative(env, nullptr, validator, in.hDoc,
                                                                                 nullptr, analysisOptions);
        // A zero analysis skips the conversion, and the failure is then reported through h, as on
        // the C side.
        jlong h = analysis ? Java_com_vorlex_pdfa_conversion_Converter_convertNative(
                                 env, nullptr, converter, analysis, nullptr, in.hDoc, nullptr, in.NewStream(), options,
                                 nullptr, 0)
                           : 0;
        if (!h)
            state.SkipWithError("conversion failed");
        else
            Vorlex_Release(P(h));
        if (analysis)
            Vorlex_Release(P(analysis));
        env->PopLocalFrame(nullptr);
    }
    if (handler) {
        jclass c = env->GetObjectClass(handler);
        // The count is an int field of the handler ("I"), summed over the loop and averaged here
        // like the C counter.
        state.counters["events"] = static_cast<double>(env->GetIntField(handler, env->GetFieldID(c, "count", "I"))) /
                                   static_cast<double>(state.iterations());
        // The handler is taken off while the converter still exists; its release comes next.
        Java_com_vorlex_pdfa_conversion_Converter_removeConversionEventHandlerNative(env, nullptr, converter, token);
    }
    Vorlex_Release(P(options));
    Vorlex_Release(P(converter));
    Vorlex_Release(P(analysisOptions));
    Vorlex_Release(P(validator));
}

// The pair without a handler is the base line: what the Events pair takes beyond it is the cost of
// delivering the events.
void BM_ConvertPdfA2b_C(benchmark::State& state)
{
    ConvertPdfA_C(state, false);
}

void BM_ConvertPdfA2b_Java(benchmark::State& state)
{
    ConvertPdfA_Java(state, false);
}

void BM_ConvertPdfA2bEvents_C(benchmark::State& state)
{
    ConvertPdfA_C(state, true);
}

void BM_ConvertPdfA2bEvents_Java(benchmark::State& state)
{
    ConvertPdfA_Java(state, true);
}

} // namespace

BENCHMARK(BM_Optimize_C)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Optimize_Java)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Rendering runs a fixed three iterations, while the others repeat until their minimum time is
// reached.
BENCHMARK(BM_Render150_C)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Render150_Java)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertPdfA2b_C)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ConvertPdfA2b_Java)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ConvertPdfA2bEvents_C)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ConvertPdfA2bEvents_Java)->Unit(benchmark::kMillisecond)->MinTime(3.0);
