// The Java binding's costs against the C API's, in one process with a Java VM:
//  - opening a 200 MB document and reading its page count and metadata through a Java
//    MemoryStream (the binding's descriptor functions) against a C memory descriptor;
//  - delivering 100,000 events to a Java handler the way the adapters do (a local frame,
//    the handler's method looked up, the text and enum converted, the call) against a C
//    handler given the same C arguments.
// The document comes from java_binding_bench_fixtures.py; the jars are the build's.
#include <rudadu/java/jcommon.h>

#include "vorlex_sdk.h"

#include "java_bench_util.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
// Calling the natives directly measures the C++ half of the binding; the VM's own transition from
// Java into native code is not part of the result.
jlong Java_com_vorlex_pdf_Document_openNative(JNIEnv*, jclass, jobject, jstring);
jint Java_com_vorlex_pdf_Document_getPageCountNative(JNIEnv*, jclass, jlong);
jlong Java_com_vorlex_pdf_Document_getMetadataNative(JNIEnv*, jclass, jlong);
jboolean Java_com_vorlex_pdf_Document_close(JNIEnv*, jclass, jlong);
jstring Java_com_vorlex_pdf_Metadata_getTitleNative(JNIEnv*, jclass, jlong);
jstring Java_com_vorlex_pdf_Metadata_getAuthorNative(JNIEnv*, jclass, jlong);
jstring Java_com_vorlex_pdf_Metadata_getSubjectNative(JNIEnv*, jclass, jlong);
jstring Java_com_vorlex_pdf_Metadata_getKeywordsNative(JNIEnv*, jclass, jlong);
jstring Java_com_vorlex_pdf_Metadata_getCreatorNative(JNIEnv*, jclass, jlong);
jstring Java_com_vorlex_pdf_Metadata_getProducerNative(JNIEnv*, jclass, jlong);
jobject Java_com_vorlex_pdf_Metadata_getCreationDateNative(JNIEnv*, jclass, jlong);
jobject Java_com_vorlex_pdf_Metadata_getModificationDateNative(JNIEnv*, jclass, jlong);
}

namespace {

JNIEnv* Env()
{
    // The heap has to hold the whole document as a byte array along with the stream built from it.
    return javabench::Env("-Xmx2g");
}

// The document is loaded on the first call and returned by reference, so the benchmarks share one
// copy. A failure is remembered too: the static stays empty, and each later caller skips without
// running the script again.
const std::string& Document()
{
    static std::string data = [] {
        std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/java_binding_bench.pdf";
        // An existing file is taken as it is, so after a change to the fixture script the old PDF
        // must be deleted for the change to show.
        std::ifstream probe(path, std::ios::binary);
        if (!probe) {
            // VORLEX_BENCH_SOURCE_ROOT must be a string literal, because it is joined to its
            // neighbours at compile time.
            std::string cmd = "python3 " VORLEX_BENCH_SOURCE_ROOT "/bench/java_binding_bench_fixtures.py " + path;
            if (std::system(cmd.c_str()) != 0)
                return std::string();
        }
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return data;
}

// The getter is called twice, first with no buffer to learn the size and then to fetch the text,
// so the C side really copies each string as the Java side does. An empty field returns 0 after
// the first call.
size_t TextLength(size_t (*pf)(TVorlexPdf_Metadata*, TVorlex_Char16*, size_t), TVorlexPdf_Metadata* pM)
{
    size_t n = pf(pM, nullptr, 0);
    std::vector<TVorlex_Char16> buffer(n + 1);
    return n ? pf(pM, buffer.data(), n) : 0;
}

void BM_OpenAndReadMetadata_C(benchmark::State& state)
{
    const std::string& data = Document();
    if (data.empty()) {
        state.SkipWithError("no fixture");
        return;
    }
    TVorlexSys_StreamDescriptor d{};
    VorlexSys_MemoryStreamDescriptor_Create(&d);
    // The document is copied into the stream once, outside the timing; the iterations then share
    // that stream.
    d.pfWrite(d.pHandle, data.data(), data.size());
    for (auto _ : state) {
        // The previous open may have moved the position, so every iteration starts again from byte
        // 0.
        d.pfSeek(d.pHandle, 0);
        TVorlexPdf_Document* pDocument = VorlexPdf_Document_OpenA(&d, nullptr);
        if (!pDocument) {
            state.SkipWithError("open failed");
            // Leaving the loop with break rather than return lets the stream still be closed
            // below.
            break;
        }
        size_t n = static_cast<size_t>(VorlexPdf_Document_GetPageCount(pDocument));
        TVorlexPdf_Metadata* pM = VorlexPdf_Document_GetMetadata(pDocument);
        n += TextLength(VorlexPdf_Metadata_GetTitleW, pM) + TextLength(VorlexPdf_Metadata_GetAuthorW, pM) +
             TextLength(VorlexPdf_Metadata_GetSubjectW, pM) + TextLength(VorlexPdf_Metadata_GetKeywordsW, pM) +
             TextLength(VorlexPdf_Metadata_GetCreatorW, pM) + TextLength(VorlexPdf_Metadata_GetProducerW, pM);
        TVorlexSys_Date date{};
        // Only the two return values are added to n, so one date variable can serve both calls.
        n += VorlexPdf_Metadata_GetCreationDate(pM, &date) + VorlexPdf_Metadata_GetModificationDate(pM, &date);
        benchmark::DoNotOptimize(n);
        // The metadata is released before the document it was obtained from is closed; the Java
        // benchmark keeps the same order.
        Vorlex_Release(pM);
        VorlexPdf_Document_Close(pDocument);
    }
    VorlexSys_MemoryStreamDescriptor_Close(&d);
    // The whole file size is counted for each iteration, however much of it the open actually
    // reads, so the throughput is useful for comparing the two sides rather than as a reading
    // speed.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_OpenAndReadMetadata_Java(benchmark::State& state)
{
    const std::string& data = Document();
    JNIEnv* env = Env();
    if (data.empty() || !env) {
        state.SkipWithError("no fixture or no VM");
        return;
    }
    env->PushLocalFrame(64);
    // A Java array length is a 32-bit jsize, so this works only for documents below 2 GB.
    jbyteArray bytes = env->NewByteArray(static_cast<jsize>(data.size()));
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(data.size()), reinterpret_cast<const jbyte*>(data.data()));
    jclass cls = env->FindClass("com/vorlex/MemoryStream");
    jobject stream = env->NewObject(cls, env->GetMethodID(cls, "<init>", "([B)V"), bytes);
    // Without this the outer frame would keep the array reachable through the whole run, even if
    // the stream has no use for it.
    env->DeleteLocalRef(bytes);
    jmethodID seek = env->GetMethodID(cls, "seek", "(J)Z");
    for (auto _ : state) {
        // The eight metadata getters below each return a Java object, so the frame is popped in
        // every iteration to keep those references from building up.
        env->PushLocalFrame(32);
        env->CallBooleanMethod(stream, seek, jlong{0});
        jlong h = Java_com_vorlex_pdf_Document_openNative(env, nullptr, stream, nullptr);
        if (!h) {
            state.SkipWithError("open failed");
            env->PopLocalFrame(nullptr);
            break;
        }
        jint n = Java_com_vorlex_pdf_Document_getPageCountNative(env, nullptr, h);
        jlong m = Java_com_vorlex_pdf_Document_getMetadataNative(env, nullptr, h);
        // The getters return finished Java strings, so this side includes creating those objects
        // where the C side fills a buffer.
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getTitleNative(env, nullptr, m));
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getAuthorNative(env, nullptr, m));
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getSubjectNative(env, nullptr, m));
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getKeywordsNative(env, nullptr, m));
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getCreatorNative(env, nullptr, m));
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getProducerNative(env, nullptr, m));
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getCreationDateNative(env, nullptr, m));
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getModificationDateNative(env, nullptr, m));
        benchmark::DoNotOptimize(n);
        Vorlex_Release(reinterpret_cast<void*>(static_cast<intptr_t>(m)));
        Java_com_vorlex_pdf_Document_close(env, nullptr, h);
        env->PopLocalFrame(nullptr);
    }
    env->PopLocalFrame(nullptr);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// The C arguments of a signer warning, as the C side hands them to a handler.
const TVorlex_Char16 g_szMessage[] = {'F', 'o', 'n', 't', ' ', 'n', 'o', 't', ' ', 'e', 'm', 'b', 'e', 'd', 'd',
                                      'e', 'd', '.', 0};
// The closing 0 ends the text; CHandler's loop over the message depends on such a terminator.
const TVorlex_Char16 g_szContext[] = {'p', 'a', 'g', 'e', ' ', '1', 0};

// The C handler's running totals. Only units is handed to DoNotOptimize, and it depends on every
// argument of the event.
struct TCount {
    size_t n = 0;
    size_t units = 0;
};

void CHandler(void* pContext, const TVorlex_Char16* szMessage, TVorlexSign_WarningCategory iCategory,
              const TVorlex_Char16* szContext)
{
    auto* p = static_cast<TCount*>(pContext);
    ++p->n;
    // Walking the message makes the handler touch the text. The 18 characters of g_szMessage with
    // category 1 and a context add 18 + 1 + 1 = 20 to units. The message must not be null, while
    // the context may be.
    for (const TVorlex_Char16* s = szMessage; *s; ++s)
        ++p->units;
    p->units += static_cast<size_t>(iCategory) + (szContext ? 1 : 0);
}

// What an adapter does for one event (vorlex_java_events.cpp).
void JavaAdapter(void* pContext, const TVorlex_Char16* szMessage, TVorlexSign_WarningCategory iCategory,
                 const TVorlex_Char16* szContext)
{
    using namespace RUV::Java;
    // The method name and signature are resolved anew for every event, which is part of the cost
    // being measured. The signature must agree with the three arguments passed to CallVoidMethod
    // below.
    CJavaEvent event(static_cast<CJavaContextHandle*>(pContext), "warningHandler",
                     "(Ljava/lang/String;Lcom/vorlex/sign/WarningCategory;Ljava/lang/String;)V");
    if (!event.Ready())
        return;
    JNIEnv* pEnv = event.Env();
    jstring jMessage = MakeJStringW(pEnv, szMessage);
    // Each conversion is checked before the next JNI call, as most JNI functions must not be
    // called while an exception is pending. A failed conversion drops the event without reaching
    // the handler.
    if (!event.Converted())
        return;
    jobject jCategory = MakeJEnum(pEnv, iCategory, "Lcom/vorlex/sign/WarningCategory;");
    if (!event.Converted())
        return;
    jstring jContext = MakeJStringW(pEnv, szContext);
    if (!event.Converted())
        return;
    pEnv->CallVoidMethod(event.Handler(), event.Method(), jMessage, jCategory, jContext);
    event.Called();
}

constexpr int kEvents = 100000;

void BM_Events_C(benchmark::State& state)
{
    TCount count;
    // The volatile pointer is read again for every call, which keeps the compiler from inlining
    // the handler and removing the call. The Java benchmark calls its adapter the same way.
    TVorlexSign_Signer_WarningHandlerW volatile pf = &CHandler;
    for (auto _ : state) {
        // The category runs through 1, 2, 3: i = 0 gives 1, i = 2 gives 3 and i = 3 gives 1 again.
        // Both event benchmarks send the same sequence.
        for (int i = 0; i < kEvents; i++)
            pf(&count, g_szMessage, 1 + i % 3, g_szContext);
    }
    benchmark::DoNotOptimize(count.units);
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_Events_Java(benchmark::State& state)
{
    JNIEnv* env = Env();
    if (!env) {
        state.SkipWithError("no VM");
        return;
    }
    jclass cls = env->FindClass("com/vorlex/testing/JniBenchHandler");
    if (!cls) {
        // A failed FindClass leaves an exception pending, which has to be cleared before other
        // code uses this environment.
        env->ExceptionClear();
        state.SkipWithError("no handler class");
        return;
    }
    jobject handler = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
    // The handle is what the adapter receives as its void* context. It belongs to this function
    // and must outlive the loop, so it is deleted only after the last event.
    RUV::Java::CJavaContextHandle* pContext = RUV::Java::GetContext(env, handler);
    TVorlexSign_Signer_WarningHandlerW volatile pf = &JavaAdapter;
    for (auto _ : state) {
        for (int i = 0; i < kEvents; i++)
            pf(pContext, g_szMessage, 1 + i % 3, g_szContext);
    }
    RUV::Java::RethrowHandlerException(env);
    // Whatever the call above raised is dropped here, so no exception stays pending in the thread.
    env->ExceptionClear();
    delete pContext;
    state.SetItemsProcessed(state.iterations() * kEvents);
}

} // namespace

// The opening benchmarks ask for at least 3 seconds because one iteration handles a whole large
// document; the event benchmarks keep the library's default time.
BENCHMARK(BM_OpenAndReadMetadata_C)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_OpenAndReadMetadata_Java)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Events_C)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Events_Java)->Unit(benchmark::kMillisecond);
