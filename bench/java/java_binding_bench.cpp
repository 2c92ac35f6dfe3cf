// The Java binding's costs against the C API's, in one process with a Java VM:
//  - opening a 200 MB document and reading its page count and metadata through a Java
//    MemoryStream (the binding's descriptor functions) against a C memory descriptor;
//  - delivering 100,000 events to a Java handler the way the adapters do (a local frame,
//    the handler's method, the text and enum converted, the call) against a C handler
//    given the same C arguments;
//  - a PDF/A-2b validation of a document with 100,003 findings: Validator.validate with a
//    Java handler against VorlexPdfAValidation_Validator_Validate with a C handler, the
//    same document opened once in each, wall and processor time (the whole process: the
//    VM's own threads count), and the calling thread's local references before and after.
// The documents come from java_binding_bench_fixtures.py; the jars are the build's.
#include <rudadu/java/jcommon.h>

#include "vorlex_sdk.h"

#include <jvmti.h>

#include "java_bench_util.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
// These are called straight from C++ with a null class, without the VM in between. C linkage hides
// a wrong parameter list from the linker, so each declaration has to follow its definition
// exactly.
jlong Java_com_vorlex_pdf_Document_openNative(JNIEnv*, jclass, jobject, jstring);
jint Java_com_vorlex_pdf_Document_getPageCountNative(JNIEnv*, jclass, jlong);
jlong Java_com_vorlex_pdf_Document_getMetadataNative(JNIEnv*, jclass, jlong);
jboolean Java_com_vorlex_pdf_Document_close(JNIEnv*, jclass, jlong);
jstring Java_com_vorlex_pdf_Metadata_getTitleNative(JNIEnv*, jclass, jlong);
jlong Java_com_vorlex_pdfa_validation_Validator_validateNative(JNIEnv*, jclass, jlong, jlong, jobject, jlong);
jstring Java_com_vorlex_pdf_Metadata_getAuthorNative(JNIEnv*, jclass, jlong);
jstring Java_com_vorlex_pdf_Metadata_getSubjectNative(JNIEnv*, jclass, jlong);
jstring Java_com_vorlex_pdf_Metadata_getKeywordsNative(JNIEnv*, jclass, jlong);
jstring Java_com_vorlex_pdf_Metadata_getCreatorNative(JNIEnv*, jclass, jlong);
jstring Java_com_vorlex_pdf_Metadata_getProducerNative(JNIEnv*, jclass, jlong);
jobject Java_com_vorlex_pdf_Metadata_getCreationDateNative(JNIEnv*, jclass, jlong);
jobject Java_com_vorlex_pdf_Metadata_getModificationDateNative(JNIEnv*, jclass, jlong);
}

// The VM's mark of a library linked into the program: System.loadLibrary("VorlexSdk") of
// the Java classes binds their natives to this program's C API, not to another copy.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad_VorlexSdk(JavaVM*, void*)
{
    // For a library linked into the program the VM asks for at least version 1.8 here; a lower one
    // is not accepted.
    return JNI_VERSION_1_8;
}

namespace {

// The heap has to hold the large document as a Java byte array. The size takes effect only in the
// call that makes the VM.
JNIEnv* Env()
{
    return javabench::Env("-Xmx2g");
}

// The bytes of a generated document in TMPDIR, made by the fixture script (its mode, the
// path, then its arguments) when it is not there yet.
std::string Generated(const char* szName, const char* szMode, const char* szArguments)
{
    std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" + szName;
    std::ifstream probe(path, std::ios::binary);
    // A file that can be opened is taken as it is, so one made by an older fixture script has to
    // be deleted by hand.
    if (!probe) {
        // The parts are joined without separators: a mode must end with a space and the arguments
        // must begin with one, as in "--findings " + path + " 1 97".
        std::string cmd = std::string("python3 " VORLEX_BENCH_SOURCE_ROOT "/bench/java/java_binding_bench_fixtures.py ") +
                          szMode + path + szArguments;
        // A failed script gives an empty string, which the benchmarks test for before they start.
        if (std::system(cmd.c_str()) != 0)
            return std::string();
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loaded on first use and then shared by the C and the Java benchmark, so both read the same bytes
// and the loading stays outside their loops.
const std::string& Document()
{
    static std::string data = Generated("java_binding_bench.pdf", "", "");
    return data;
}

const std::string& FindingsDocument()
{
    static std::string data = Generated("java_binding_bench_findings.pdf", "--findings ", "");
    return data;
}

// One page of the same kind: 103 findings.
const std::string& SmallFindingsDocument()
{
    static std::string data = Generated("java_binding_bench_findings_1.pdf", "--findings ", " 1 97");
    return data;
}

// Reads one text property in two calls, first with no buffer to learn the size, then into a buffer
// of that size. The text is thus really copied, as the Java side does when it makes a string. A
// size of 0 skips the second call; the spare element keeps the buffer from being empty.
size_t TextLength(size_t (*pf)(TVorlexPdf_Metadata*, TVorlex_Char16*, size_t), TVorlexPdf_Metadata* pM)
{
    size_t n = pf(pM, nullptr, 0);
    std::vector<TVorlex_Char16> buffer(n + 1);
    return n ? pf(pM, buffer.data(), n) : 0;
}

// Opens the document anew in each iteration, over a descriptor that is filled once before the
// loop.
void BM_OpenAndReadMetadata_C(benchmark::State& state)
{
    const std::string& data = Document();
    if (data.empty()) {
        state.SkipWithError("no fixture");
        return;
    }
    TVorlexSys_StreamDescriptor d{};
    VorlexSys_MemoryStreamDescriptor_Create(&d);
    d.pfWrite(d.pHandle, data.data(), data.size());
    for (auto _ : state) {
        // The write above, and after it the reading of each earlier iteration, moves the position,
        // so every open starts with a seek to the beginning.
        d.pfSeek(d.pHandle, 0);
        TVorlexPdf_Document* pDocument = VorlexPdf_Document_OpenA(&d, nullptr);
        if (!pDocument) {
            state.SkipWithError("open failed");
            // Leaves the loop rather than the function, so that the descriptor is still closed
            // below.
            break;
        }
        size_t n = static_cast<size_t>(VorlexPdf_Document_GetPageCount(pDocument));
        TVorlexPdf_Metadata* pM = VorlexPdf_Document_GetMetadata(pDocument);
        // The lengths and the results of the date calls are summed only to have one value that
        // depends on them all; without a use the compiler could drop work whose result nobody
        // reads.
        n += TextLength(VorlexPdf_Metadata_GetTitleW, pM) + TextLength(VorlexPdf_Metadata_GetAuthorW, pM) +
             TextLength(VorlexPdf_Metadata_GetSubjectW, pM) + TextLength(VorlexPdf_Metadata_GetKeywordsW, pM) +
             TextLength(VorlexPdf_Metadata_GetCreatorW, pM) + TextLength(VorlexPdf_Metadata_GetProducerW, pM);
        TVorlexSys_Date date{};
        n += VorlexPdf_Metadata_GetCreationDate(pM, &date) + VorlexPdf_Metadata_GetModificationDate(pM, &date);
        benchmark::DoNotOptimize(n);
        // The metadata has a reference of its own, which is given back before the document it came
        // from is closed.
        Vorlex_Release(pM);
        VorlexPdf_Document_Close(pDocument);
    }
    VorlexSys_MemoryStreamDescriptor_Close(&d);
    // Counts the full size of the document for each open, however much of it the open really
    // reads.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// Makes the same reads as the C benchmark through the natives. The getters return Java strings and
// date objects, so their creation is part of the time.
void BM_OpenAndReadMetadata_Java(benchmark::State& state)
{
    const std::string& data = Document();
    JNIEnv* env = Env();
    if (data.empty() || !env) {
        state.SkipWithError("no fixture or no VM");
        return;
    }
    // This outer frame holds the class and the stream for the whole run; each iteration puts a
    // frame of its own on top.
    env->PushLocalFrame(64);
    jbyteArray bytes = env->NewByteArray(static_cast<jsize>(data.size()));
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(data.size()), reinterpret_cast<const jbyte*>(data.data()));
    jclass cls = env->FindClass("com/vorlex/MemoryStream");
    jobject stream = env->NewObject(cls, env->GetMethodID(cls, "<init>", "([B)V"), bytes);
    // The array was needed only for the constructor. From here on it lives as long as the stream
    // holds on to it.
    env->DeleteLocalRef(bytes);
    jmethodID seek = env->GetMethodID(cls, "seek", "(J)Z");
    for (auto _ : state) {
        // The eight getters below return up to six strings and two dates as local references.
        // Called from C++, they would leave these behind in every iteration if no frame took them
        // away.
        env->PushLocalFrame(32);
        env->CallBooleanMethod(stream, seek, jlong{0});
        jlong h = Java_com_vorlex_pdf_Document_openNative(env, nullptr, stream, nullptr);
        if (!h) {
            state.SkipWithError("open failed");
            // The frame of this iteration must go before the break, or the pop after the loop
            // would remove it instead of the outer one.
            env->PopLocalFrame(nullptr);
            break;
        }
        jint n = Java_com_vorlex_pdf_Document_getPageCountNative(env, nullptr, h);
        jlong m = Java_com_vorlex_pdf_Document_getMetadataNative(env, nullptr, h);
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getTitleNative(env, nullptr, m));
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getAuthorNative(env, nullptr, m));
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getSubjectNative(env, nullptr, m));
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getKeywordsNative(env, nullptr, m));
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getCreatorNative(env, nullptr, m));
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getProducerNative(env, nullptr, m));
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getCreationDateNative(env, nullptr, m));
        benchmark::DoNotOptimize(Java_com_vorlex_pdf_Metadata_getModificationDateNative(env, nullptr, m));
        benchmark::DoNotOptimize(n);
        // The handle is the C API pointer in a jlong, so it can be released without a native for
        // it.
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
const TVorlex_Char16 g_szContext[] = {'p', 'a', 'g', 'e', ' ', '1', 0};

// What the C handler gathers: the number of events, and a sum that depends on their contents.
struct TCount {
    size_t n = 0;
    size_t units = 0;
};

// Walks the message unit by unit, so that the C side reads the text too and not just its address.
// The message must not be null. With the 18 units of g_szMessage, category 1 and a context, units
// grows by 18 + 1 + 1 = 20.
void CHandler(void* pContext, const TVorlex_Char16* szMessage, TVorlexSign_WarningCategory iCategory,
              const TVorlex_Char16* szContext)
{
    auto* p = static_cast<TCount*>(pContext);
    ++p->n;
    for (const TVorlex_Char16* s = szMessage; *s; ++s)
        ++p->units;
    p->units += static_cast<size_t>(iCategory) + (szContext ? 1 : 0);
}

// What an adapter does for one event (vorlex_java_events.cpp).
void JavaAdapter(void* pContext, const TVorlex_Char16* szMessage, TVorlexSign_WarningCategory iCategory,
                 const TVorlex_Char16* szContext)
{
    using namespace RUV::Java;
    // The signature names the handler method's parameters, and the call below must pass the
    // converted values in the same order: text, enum, text.
    CJavaEvent event(static_cast<CJavaContextHandle*>(pContext), "warningHandler",
                     "(Ljava/lang/String;Lcom/vorlex/sign/WarningCategory;Ljava/lang/String;)V");
    if (!event.Ready())
        return;
    JNIEnv* pEnv = event.Env();
    // Each conversion can leave a Java exception pending, and JNI allows hardly any calls in that
    // state, so the result is checked before the next step. An event that fails here does not
    // reach the handler.
    jstring jMessage = MakeJStringW(pEnv, szMessage);
    if (!event.Converted())
        return;
    jobject jCategory = event.MakeEnum(iCategory, "Lcom/vorlex/sign/WarningCategory;");
    if (!event.Converted())
        return;
    jstring jContext = MakeJStringW(pEnv, szContext);
    if (!event.Converted())
        return;
    pEnv->CallVoidMethod(event.Handler(), event.Method(), jMessage, jCategory, jContext);
    event.Called();
}

// One iteration delivers this many events, so 5 ms per iteration would be 50 ns per event.
constexpr int kEvents = 100000;

void BM_Events_C(benchmark::State& state)
{
    TCount count;
    // Being volatile, the pointer is read again for every call, which keeps the compiler from
    // seeing the target and inlining the handler into the loop.
    TVorlexSign_Signer_WarningHandlerW volatile pf = &CHandler;
    for (auto _ : state) {
        // The category runs through 1, 2, 3 and back to 1, so the enum conversion on the Java side
        // does not see the same value every time.
        for (int i = 0; i < kEvents; i++)
            pf(&count, g_szMessage, 1 + i % 3, g_szContext);
    }
    benchmark::DoNotOptimize(count.units);
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// Sends the same arguments as BM_Events_C, through the adapter to a Java object. Only the handler
// pointer and the context differ between the two loops.
void BM_Events_Java(benchmark::State& state)
{
    JNIEnv* env = Env();
    if (!env) {
        state.SkipWithError("no VM");
        return;
    }
    jclass cls = env->FindClass("com/vorlex/testing/JniBenchHandler");
    if (!cls) {
        // A class that is not found leaves an exception pending, which would disturb the JNI calls
        // of the benchmarks that run next.
        env->ExceptionClear();
        state.SkipWithError("no handler class");
        return;
    }
    jobject handler = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
    // The context stands for the handler in the C callback. It belongs to this function, which
    // deletes it after the last event.
    RUV::Java::CJavaContextHandle* pContext = RUV::Java::GetContext(env, handler);
    TVorlexSign_Signer_WarningHandlerW volatile pf = &JavaAdapter;
    for (auto _ : state) {
        for (int i = 0; i < kEvents; i++)
            pf(pContext, g_szMessage, 1 + i % 3, g_szContext);
    }
    RUV::Java::RethrowHandlerException(env);
    // Later benchmarks use the same environment, so no exception of this one may still be pending
    // when it ends.
    env->ExceptionClear();
    delete pContext;
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// --- A validation's findings to a C handler and to a Java handler

constexpr TVorlexPdf_Conformance kPdfA2b = 0x1702;

// The count is set back for each validation, while units goes on growing and only keeps the
// handler's work in use.
struct TFindings {
    int64_t n = 0;
    int64_t units = 0;
};

// The C counterpart of JniBenchErrorHandler.
void CErrorHandler(void* pContext, const TVorlex_Char16* szDataPart, const TVorlex_Char16* szMessage,
                   TVorlexPdfAValidation_ErrorCategory iCategory, const TVorlex_Char16* szContext, int iPageNo, int)
{
    // The loop accepts a null message and then adds no units. The other arguments all go into the
    // sum, so that each of them is really read.
    auto* p = static_cast<TFindings*>(pContext);
    ++p->n;
    for (const TVorlex_Char16* s = szMessage; s && *s; ++s)
        ++p->units;
    p->units += static_cast<int64_t>(iCategory) + iPageNo + (szContext ? 1 : 0) + (szDataPart ? 1 : 0);
}

// Times only the validation: the document is opened once, and the same validator and options serve
// all iterations.
void BM_ValidateFindings_C(benchmark::State& state)
{
    const std::string& data = FindingsDocument();
    if (data.empty()) {
        state.SkipWithError("no fixture");
        return;
    }
    TVorlexSys_StreamDescriptor d{};
    VorlexSys_MemoryStreamDescriptor_Create(&d);
    d.pfWrite(d.pHandle, data.data(), data.size());
    d.pfSeek(d.pHandle, 0);
    TVorlexPdf_Document* pDocument = VorlexPdf_Document_OpenA(&d, nullptr);
    TVorlexPdfAValidation_Validator* pValidator = VorlexPdfAValidation_Validator_New();
    TVorlexPdfAValidation_ValidationOptions* pOptions = VorlexPdfAValidation_ValidationOptions_New();
    TFindings findings;
    // The order matters: the handler and the conformance are set only once all three objects are
    // known to exist.
    if (!pDocument || !pValidator || !pOptions ||
        !VorlexPdfAValidation_Validator_AddErrorHandlerW(pValidator, &findings, &CErrorHandler) ||
        !VorlexPdfAValidation_ValidationOptions_SetConformance(pOptions, &kPdfA2b)) {
        state.SkipWithError("set-up failed");
    } else {
        for (auto _ : state) {
            // Starting from 0 each time makes the counter below the findings of the last
            // validation, not the sum over the loop.
            findings.n = 0;
            TVorlexPdfAValidation_ValidationResult* pResult =
                VorlexPdfAValidation_Validator_Validate(pValidator, pDocument, pOptions);
            if (!pResult) {
                state.SkipWithError("validation failed");
                break;
            }
            Vorlex_Release(pResult);
        }
        state.counters["findings"] = static_cast<double>(findings.n);
        benchmark::DoNotOptimize(findings.units);
    }
    // Set-up may have failed halfway, so each object is tested on its own. The document is closed
    // before the descriptor it reads from.
    if (pOptions)
        Vorlex_Release(pOptions);
    if (pValidator)
        Vorlex_Release(pValidator);
    if (pDocument)
        VorlexPdf_Document_Close(pDocument);
    VorlexSys_MemoryStreamDescriptor_Close(&d);
}

// The JNI local references of this thread: the VM's tool interface reports each as a root
// of the heap (kind JNI_LOCAL, with the tag of its thread). -1 when it is not available.
int LocalRefCount(JNIEnv* env)
{
    // The value only has to differ from 0, which means untagged, and from any other tag in use.
    constexpr jlong kThreadTag = 0x766f726c6578;
    // Made in the first call and kept, also when it fails: every later call then returns -1
    // without trying again.
    static jvmtiEnv* s_pTi = [env]() -> jvmtiEnv* {
        JavaVM* pVM = nullptr;
        jvmtiEnv* p = nullptr;
        if (env->GetJavaVM(&pVM) != 0 || pVM->GetEnv(reinterpret_cast<void**>(&p), JVMTI_VERSION_1_2) != JNI_OK)
            return nullptr;
        jvmtiCapabilities caps{};
        // Needed for setting the thread's tag and for walking the heap references; without it both
        // calls are refused.
        caps.can_tag_objects = 1;
        return p->AddCapabilities(&caps) == JVMTI_ERROR_NONE ? p : nullptr;
    }();
    jthread thread = nullptr;
    // SetTag returns 0 on success, so any other result counts as a failure here.
    if (!s_pTi || s_pTi->GetCurrentThread(&thread) != JVMTI_ERROR_NONE || s_pTi->SetTag(thread, kThreadTag))
        return -1;
    // GetCurrentThread gave a local reference of its own, which would otherwise be counted as
    // well.
    env->DeleteLocalRef(thread);
    jvmtiHeapCallbacks callbacks{};
    callbacks.heap_reference_callback = [](jvmtiHeapReferenceKind kind, const jvmtiHeapReferenceInfo* pInfo, jlong,
                                           jlong, jlong, jlong*, jlong*, jint, void* pUser) -> jint {
        // The walk reports the local references of every thread; the tag picks out those of the
        // calling one.
        if (kind == JVMTI_HEAP_REFERENCE_JNI_LOCAL && pInfo && pInfo->jni_local.thread_tag == kThreadTag)
            ++*static_cast<int*>(pUser);
        // Without the flag for visiting an object's references the walk does not go on into the
        // heap.
        return 0;  // roots only
    };
    int n = 0;
    // With no start object the walk begins at the heap roots, and the zero filter leaves nothing
    // out.
    return s_pTi->FollowReferences(0, nullptr, nullptr, &callbacks, &n) == JVMTI_ERROR_NONE ? n : -1;
}

// The local references a validation adds to the calling frame, the native called straight
// from here, so that every event's references would stay in this frame if the adapter
// kept any.
int LocalRefsAdded(JNIEnv* env, jlong hValidator, jlong hDocument, jobject document, jlong hOptions)
{
    // Both counts are taken in the same frame with just the validation between them. References
    // kept per finding would show as a difference near the number of findings, and an adapter that
    // frees its own adds none for them.
    int before = LocalRefCount(env);
    jlong hResult =
        Java_com_vorlex_pdfa_validation_Validator_validateNative(env, nullptr, hValidator, hDocument, document, hOptions);
    int after = LocalRefCount(env);
    if (hResult)
        Vorlex_Release(reinterpret_cast<void*>(static_cast<intptr_t>(hResult)));
    // A count that is not available makes the difference meaningless, so -1 is passed on.
    return before < 0 || after < 0 ? -1 : after - before;
}

// Java calls of the bench: null (and the exception described and cleared) when one throws.
jobject Checked(JNIEnv* env, jobject result)
{
    // The call to be checked is written as the argument and has therefore already run, so its
    // exception is visible here. With a null argument this serves just to report and clear what a
    // void call has thrown.
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
        return nullptr;
    }
    return result;
}

// Unlike the other Java benchmarks, this one goes through the Java classes themselves: validate is
// called as a Java method, and the VM makes the step into the native. The document, options and
// handler are set up once, outside the time.
void BM_ValidateFindings_Java(benchmark::State& state)
{
    const std::string& data = FindingsDocument();
    JNIEnv* env = Env();
    if (data.empty() || !env) {
        state.SkipWithError("no fixture or no VM");
        return;
    }
    env->PushLocalFrame(64);
    jclass streamClass = env->FindClass("com/vorlex/MemoryStream");
    jclass documentClass = env->FindClass("com/vorlex/pdf/Document");
    jclass validatorClass = env->FindClass("com/vorlex/pdfa/validation/Validator");
    jclass optionsClass = env->FindClass("com/vorlex/pdfa/validation/ValidationOptions");
    jclass handlerClass = env->FindClass("com/vorlex/testing/JniBenchErrorHandler");
    jclass integerClass = env->FindClass("java/lang/Integer");
    jclass closeableClass = env->FindClass("java/lang/AutoCloseable");
    if (!Checked(env, closeableClass) || !streamClass || !documentClass || !validatorClass || !optionsClass ||
        !handlerClass || !integerClass) {
        state.SkipWithError("classes missing");
        env->PopLocalFrame(nullptr);
        return;
    }
    // Looked up on the interface, so this one ID closes the result, the options, the validator and
    // the documents alike.
    jmethodID close = env->GetMethodID(closeableClass, "close", "()V");
    jclass nativeObjectClass = env->FindClass("com/vorlex/internal/NativeObject");
    // Gives the native handle inside a Java object, which the direct calls in LocalRefsAdded need.
    jmethodID getHandle = nativeObjectClass ? env->GetMethodID(nativeObjectClass, "getHandle", "()J") : nullptr;
    jmethodID validate =
        env->GetMethodID(validatorClass, "validate",
                         "(Lcom/vorlex/pdf/Document;Lcom/vorlex/pdfa/validation/ValidationOptions;)"
                         "Lcom/vorlex/pdfa/validation/ValidationResult;");
    jbyteArray bytes = env->NewByteArray(static_cast<jsize>(data.size()));
    env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(data.size()), reinterpret_cast<const jbyte*>(data.data()));
    jobject stream = Checked(env, env->NewObject(streamClass, env->GetMethodID(streamClass, "<init>", "([B)V"), bytes));
    jobject document =
        stream ? Checked(env, env->CallStaticObjectMethod(
                                  documentClass,
                                  env->GetStaticMethodID(documentClass, "open",
                                                         "(Lcom/vorlex/Stream;Ljava/lang/String;)Lcom/vorlex/pdf/Document;"),
                                  stream, nullptr))
               : nullptr;
    const std::string& smallData = SmallFindingsDocument();
    jbyteArray smallBytes = env->NewByteArray(static_cast<jsize>(smallData.size()));
    env->SetByteArrayRegion(smallBytes, 0, static_cast<jsize>(smallData.size()),
                            reinterpret_cast<const jbyte*>(smallData.data()));
    jobject smallStream =
        Checked(env, env->NewObject(streamClass, env->GetMethodID(streamClass, "<init>", "([B)V"), smallBytes));
    // A missing small fixture leaves this null. The benchmark still runs then, only without the
    // counter for the small document.
    jobject small =
        smallStream && !smallData.empty()
            ? Checked(env, env->CallStaticObjectMethod(
                               documentClass,
                               env->GetStaticMethodID(documentClass, "open",
                                                      "(Lcom/vorlex/Stream;Ljava/lang/String;)Lcom/vorlex/pdf/Document;"),
                               smallStream, nullptr))
            : nullptr;
    jobject validator = Checked(env, env->NewObject(validatorClass, env->GetMethodID(validatorClass, "<init>", "()V")));
    jobject options = Checked(env, env->NewObject(optionsClass, env->GetMethodID(optionsClass, "<init>", "()V")));
    jobject handler = Checked(env, env->NewObject(handlerClass, env->GetMethodID(handlerClass, "<init>", "()V")));
    // setConformance takes an Integer object, not an int, so the value has to be boxed first.
    jobject conformance = Checked(
        env, env->CallStaticObjectMethod(integerClass,
                                         env->GetStaticMethodID(integerClass, "valueOf", "(I)Ljava/lang/Integer;"),
                                         static_cast<jint>(kPdfA2b)));
    if (document && validator && options && handler && conformance) {
        env->CallVoidMethod(options, env->GetMethodID(optionsClass, "setConformance", "(Ljava/lang/Integer;)V"),
                            conformance);
        // A void call has no result to test, so its exception is reported and cleared here, before
        // the next JNI call.
        Checked(env, nullptr);
        env->CallVoidMethod(validator,
                            env->GetMethodID(validatorClass, "addErrorHandler",
                                             "(Lcom/vorlex/pdfa/validation/ErrorHandler;)V"),
                            handler);
        Checked(env, nullptr);
    }
    jfieldID countField = env->GetFieldID(handlerClass, "count", "J");
    if (!getHandle || !document || !validator || !options || !handler || !conformance || !countField) {
        Checked(env, nullptr);
        state.SkipWithError("set-up failed");
    } else {
        jlong nFindings = 0;
        for (auto _ : state) {
            // Set back before each validation, as in the C benchmark, so that the counter shows
            // the findings of one run.
            env->SetLongField(handler, countField, 0);
            jobject result = Checked(env, env->CallObjectMethod(validator, validate, document, options));
            if (!result) {
                state.SkipWithError("validation failed");
                break;
            }
            nFindings = env->GetLongField(handler, countField);
            env->CallVoidMethod(result, close);
            // The loop has no frame per iteration, so the reference to the result must be dropped
            // by hand or the frame would grow with every validation.
            env->DeleteLocalRef(result);
        }
        state.counters["findings"] = static_cast<double>(nFindings);
        // Untimed: the local references left by all the findings, and by one page's.
        jlong hValidator = env->CallLongMethod(validator, getHandle);
        jlong hOptions = env->CallLongMethod(options, getHandle);
        state.counters["local_refs_before"] = LocalRefCount(env);
        // The large and the small document are measured in the same way. If the number of
        // references does not depend on the number of findings, the two counters agree.
        state.counters["local_refs_added_100k"] =
            LocalRefsAdded(env, hValidator, env->CallLongMethod(document, getHandle), document, hOptions);
        // The large run above has also counted in the handler; without this, findings_small would
        // include its findings.
        env->SetLongField(handler, countField, 0);
        if (small)
            state.counters["local_refs_added_small"] =
                LocalRefsAdded(env, hValidator, env->CallLongMethod(small, getHandle), small, hOptions);
        state.counters["findings_small"] = static_cast<double>(env->GetLongField(handler, countField));
        state.counters["local_refs_after"] = LocalRefCount(env);
    }
    // Runs after a failed set-up too, so objects that were never made are skipped. Each close is
    // checked on its own, so that an exception from one does not stand in the way of the next.
    for (jobject o : {options, validator, document, small})
        if (o) {
            env->CallVoidMethod(o, close);
            Checked(env, nullptr);
        }
    env->PopLocalFrame(nullptr);
}

} // namespace

BENCHMARK(BM_OpenAndReadMetadata_C)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_OpenAndReadMetadata_Java)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Events_C)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Events_Java)->Unit(benchmark::kMillisecond);
// The processor time covers all threads of the process, so work the VM does on its own threads is
// not lost. The number of iterations follows the wall time.
BENCHMARK(BM_ValidateFindings_C)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(3);
BENCHMARK(BM_ValidateFindings_Java)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->MinTime(3);
