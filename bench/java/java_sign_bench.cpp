// Signing through the Java binding against the C API, in one process with a Java VM: 100
// one-page documents signed with a software key (RSA-2048 from a PKCS#12 archive made by
// openssl), each opened from and written to Java MemoryStream objects through the natives,
// against the same through C memory descriptors. Each iteration signs all 100.
#include <rudadu/java/jcommon.h>

#include "vorlex_sdk.h"

#include "java_bench_util.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

extern "C" {
// The natives are called here as plain C functions, so these declarations have to match the
// binding's definitions by hand: with C linkage the parameter types are not part of the symbol
// name, and a wrong signature would still link. Native objects travel as jlong handles, with 0
// meaning failure.
jlong Java_com_vorlex_pdf_Document_openNative(JNIEnv*, jclass, jobject, jstring);
jboolean Java_com_vorlex_pdf_Document_close(JNIEnv*, jclass, jlong);
jlong Java_com_vorlex_sign_Signer_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_sign_Signer_signNative(JNIEnv*, jclass, jlong, jlong, jobject, jlong, jobject, jobject, jlong);
jlong Java_com_vorlex_crypto_providers_builtin_Provider_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_crypto_providers_builtin_Provider_createSignatureFromCertificateNative(JNIEnv*, jclass, jlong,
                                                                                            jobject, jstring);
}

namespace {

// The time reported for one iteration covers this many signatures, so divide it by 100 for the
// cost of one.
constexpr int kDocuments = 100;

JNIEnv* Env()
{
    return javabench::Env("-Xmx1g");
}

std::string Folder()
{
    return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/java_sign_bench";
}

// A file that can't be opened gives an empty string, which Fixtures turns into a false result.
// Binary mode keeps the archive's bytes unchanged.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The key archive (openssl) and a one-page document written here, made once.
bool Fixtures(std::string& pdf, std::string& p12)
{
    // Both benchmarks sign the same bytes, since later calls only copy these two strings. s_pdf is
    // assigned last, so a failed openssl run leaves it empty and the next call tries again.
    static std::string s_pdf, s_p12;
    if (s_pdf.empty()) {
        std::string dir = Folder();
        // The shell reads && and || from left to right, so the part in parentheses runs when
        // key.p12 is absent, and an existing archive is reused. The export password has to stay
        // equal to the "bench" that both benchmarks pass when they load the key.
        std::string cmd = "mkdir -p '" + dir + "' && cd '" + dir + "' && [ -f key.p12 ] || (cd '" + dir +
                          "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 3650"
                          " -subj '/CN=Bench Signer' 2>/dev/null && openssl pkcs12 -export -inkey key.pem -in cert.pem"
                          " -passout pass:bench -out key.p12)";
        if (std::system(cmd.c_str()) != 0)
            return false;
        s_p12 = ReadFile(dir + "/key.p12");
        const std::string content = "BT /F1 24 Tf 72 720 Td (Signed in a bench) Tj ET";
        // Entry i is written as object i + 1, so the order here must agree with the references
        // inside the strings, such as "4 0 R" for the content stream. The stream length comes from
        // the content itself, 48 bytes, and leaves out the newline before endstream.
        const std::string objects[] = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        };
        std::string data = "%PDF-1.7\n";
        // The table covers objects 0 to 5, and object 0 is the head of the free list. Every entry
        // must be exactly 20 bytes, which is why a space stands before each newline.
        std::string xref = "xref\n0 6\n0000000000 65535 f \n";
        for (int i = 0; i < 5; ++i) {
            char line[32];
            // The offset is taken before the object is appended, so it points at the object's
            // first byte. Object 1 follows the 9-byte header and gets 0000000009; it takes 49
            // bytes in all, so object 2 gets 0000000058.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", data.size());
            xref += line;
            data += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        // This must be read before the table is appended, because startxref has to give the offset
        // of the word "xref".
        size_t start = data.size();
        data += xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
        s_pdf = data;
    }
    pdf = s_pdf;
    p12 = s_p12;
    return !pdf.empty() && !p12.empty();
}

// Writing leaves the position at the end, so the stream is rewound for the reader to start at the
// first byte.
void Fill(TVorlexSys_StreamDescriptor& d, const std::string& data)
{
    VorlexSys_MemoryStreamDescriptor_Create(&d);
    d.pfWrite(d.pHandle, data.data(), data.size());
    d.pfSeek(d.pHandle, 0);
}

void BM_Sign100_C(benchmark::State& state)
{
    std::string pdf, p12;
    if (!Fixtures(pdf, p12)) {
        state.SkipWithError("no fixtures (openssl)");
        return;
    }
    TVorlexCryptoProvidersBuiltIn_Provider* pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
    TVorlexSys_StreamDescriptor key{};
    // The key, the signature configuration and the signer are set up once, before the timed loop,
    // and serve all the signatures.
    Fill(key, p12);
    auto* pConfig = VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateA(pProvider, &key, "bench");
    TVorlexSign_Signer* pSigner = VorlexSign_Signer_New();
    size_t nBytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kDocuments; ++i) {
            TVorlexSys_StreamDescriptor in{}, out{};
            // Creating and filling the input stream is inside the timing, as is building the
            // MemoryStream objects in the Java benchmark.
            Fill(in, pdf);
            VorlexSys_MemoryStreamDescriptor_Create(&out);
            TVorlexPdf_Document* pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
            // A failed open gives a null pSigned as well, so the one check below covers both
            // steps.
            TVorlexPdf_Document* pSigned =
                pDocument ? VorlexSign_Signer_Sign(pSigner, pDocument,
                                                   reinterpret_cast<TVorlexSign_SignatureConfiguration*>(pConfig), &out,
                                                   nullptr)
                          : nullptr;
            if (!pSigned) {
                state.SkipWithError("signing failed");
                return;
            }
            nBytes += static_cast<size_t>(out.pfGetLength(out.pHandle));
            VorlexPdf_Document_Close(pSigned);
            VorlexPdf_Document_Close(pDocument);
        }
    }
    benchmark::DoNotOptimize(nBytes);
    Vorlex_Release(pSigner);
    Vorlex_Release(pConfig);
    Vorlex_Release(pProvider);
    // This is a plain total, not a rate: 7 iterations show as 700 documents.
    state.counters["documents"] = static_cast<double>(state.iterations() * kDocuments);
}

void BM_Sign100_Java(benchmark::State& state)
{
    std::string pdf, p12;
    JNIEnv* env = Env();
    if (!Fixtures(pdf, p12) || !env) {
        state.SkipWithError("no fixtures (openssl) or no VM");
        return;
    }
    // The natives are called from C++ rather than from Java, so no return to Java frees the local
    // references they and this function create. This frame holds those of the setup until the last
    // PopLocalFrame.
    env->PushLocalFrame(64);
    jclass cls = env->FindClass("com/vorlex/MemoryStream");
    jmethodID fromBytes = env->GetMethodID(cls, "<init>", "([B)V");
    jmethodID empty = env->GetMethodID(cls, "<init>", "()V");
    auto bytes = [&](const std::string& s) {
        jbyteArray a = env->NewByteArray(static_cast<jsize>(s.size()));
        env->SetByteArrayRegion(a, 0, static_cast<jsize>(s.size()), reinterpret_cast<const jbyte*>(s.data()));
        return a;
    };
    jbyteArray pdfBytes = bytes(pdf);
    jobject keyStream = env->NewObject(cls, fromBytes, bytes(p12));
    jstring password = env->NewStringUTF("bench");
    // Null stands in for the class argument, so these calls rely on the natives not using it.
    jlong hProvider = Java_com_vorlex_crypto_providers_builtin_Provider_newNative(env, nullptr);
    jlong hConfig = Java_com_vorlex_crypto_providers_builtin_Provider_createSignatureFromCertificateNative(
        env, nullptr, hProvider, keyStream, password);
    jlong hSigner = Java_com_vorlex_sign_Signer_newNative(env, nullptr);
    jmethodID length = env->GetMethodID(cls, "getLength", "()J");
    jlong nBytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kDocuments; ++i) {
            // Each document gets its own frame; otherwise the stream references of 100 documents
            // per iteration would pile up in the outer one.
            env->PushLocalFrame(16);
            jobject in = env->NewObject(cls, fromBytes, pdfBytes);
            jobject out = env->NewObject(cls, empty);
            jlong hDocument = Java_com_vorlex_pdf_Document_openNative(env, nullptr, in, nullptr);
            jlong hSigned = hDocument ? Java_com_vorlex_sign_Signer_signNative(env, nullptr, hSigner, hDocument, in,
                                                                              hConfig, nullptr, out, 0)
                                      : 0;
            if (!hSigned) {
                env->PopLocalFrame(nullptr);
                state.SkipWithError("signing failed");
                return;
            }
            // The length is read through a Java method call, the counterpart of pfGetLength in the
            // C benchmark, and it is timed too.
            nBytes += env->CallLongMethod(out, length);
            Java_com_vorlex_pdf_Document_close(env, nullptr, hSigned);
            Java_com_vorlex_pdf_Document_close(env, nullptr, hDocument);
            env->PopLocalFrame(nullptr);
        }
    }
    benchmark::DoNotOptimize(nBytes);
    // A handle is a pointer widened to jlong; going through intptr_t brings it back to pointer
    // width before the cast.
    Vorlex_Release(reinterpret_cast<void*>(static_cast<intptr_t>(hSigner)));
    Vorlex_Release(reinterpret_cast<void*>(static_cast<intptr_t>(hConfig)));
    Vorlex_Release(reinterpret_cast<void*>(static_cast<intptr_t>(hProvider)));
    env->PopLocalFrame(nullptr);
    state.counters["documents"] = static_cast<double>(state.iterations() * kDocuments);
}

} // namespace

// The C and Java runs alternate and each is registered twice, so two readings of each can be
// compared for drift over the process's life. Each run lasts at least about 3 seconds.
BENCHMARK(BM_Sign100_C)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Sign100_Java)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Sign100_C)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Sign100_Java)->Unit(benchmark::kMillisecond)->MinTime(3);

BENCHMARK_MAIN();
