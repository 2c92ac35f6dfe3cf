// The PKCS#11 provider on SoftHSM 2, against peers on the same token in the same run.
// SignHash with an RSA-2048 (PKCS#1 v1.5) and a P-256 key, per signature, against a
// python3-pykcs11 loop of C_SignInit and C_Sign (sig_pkcs11_bench_peer.py) over the same
// input. Listing the token's 1,000 certificates: the whole process (load, session, list)
// against `pkcs11-tool --list-objects --type cert`, both under the launcher; and the
// in-process listing on an open session. The token is made once per run below
// $PDFTMPDIR/sig_pkcs11_bench-* (or /tmp).
#include <libsig/cryptoki/sigcryptoki.h>

#include <libsig/provider/sigprovider.h>

#include <benchmark/benchmark.h>

#include "pdfbench_launch.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

char const kSoftHsm[] = "/usr/lib/softhsm/libsofthsm2.so";
char const kPeer[] = "/usr/bin/python3 " VORLEX_BENCH_SOURCE_ROOT "/bench/libsig/sig_pkcs11_bench_peer.py";
// Number of certificates the peer adds on top of the two that belong to the signing keys, so a
// full listing returns 1,002.
constexpr int kCertificates = 1000;

std::string Quote(std::string const& s) { return "'" + s + "'"; }

// True only for exit status 0. The redirection is appended to the end of the text, so in a chained
// command it would cover just the last part.
bool Run(std::string const& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Returns what the command prints to stdout, joined from pieces of up to 255 characters. A pipe
// that cannot be opened gives an empty string, which the caller's atof turns into 0.
std::string Output(std::string const& command)
{
    std::string out;
    if (FILE* const pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// The token folder with keys 01 (RSA-2048) and 02 (P-256), their certificates and 1,000
// further certificates; empty when it could not be made.
std::string const& Token()
{
    // Built on the first call and kept for the process. An empty result is kept as well, so a
    // failed setup is not tried again and each benchmark that needs the token skips.
    static std::string const s_folder = []() -> std::string {
        char const* const tmp = std::getenv("PDFTMPDIR");
        std::string folder = std::string(tmp ? tmp : "/tmp") + "/sig_pkcs11_bench-XXXXXX";
        // mkdtemp replaces the X characters in place, so from here on folder holds the real,
        // unique name.
        if (!mkdtemp(folder.data()))
            return {};
        std::string const conf = folder + "/softhsm2.conf";
        // The temporary stream is closed at the end of this statement, so the configuration is
        // complete before softhsm2-util reads it.
        std::ofstream(conf) << "directories.tokendir = " << folder << "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n";
        // The variable must be set before any tool runs or the module is loaded: the child
        // processes inherit it, and it leads them and this process to the same token store.
        setenv("SOFTHSM2_CONF", conf.c_str(), 1);
        std::string const tool = std::string("pkcs11-tool --module ") + kSoftHsm + " --login --pin 1234 ";
        bool bOk = Run("mkdir -p " + Quote(folder + "/tokens")) &&
                   Run("softhsm2-util --init-token --free --label bench --pin 1234 --so-pin 5678");
        // The ids are hexadecimal text: "01" is stored as the single octet 1, which
        // TokenCertificate(1) later looks for.
        struct {
            char const* szName;
            char const* szKey;
            char const* szId;
        } const keys[] = {{"rsa", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048", "01"},
                          {"p256", "-algorithm EC -pkeyopt ec_paramgen_curve:prime256v1", "02"}};
        for (auto const& k : keys) {
            std::string const base = folder + "/" + k.szName;
            // For each key: generate it, make a self-signed certificate, convert the key to
            // unencrypted PKCS#8 DER, then write both to the token. Key and certificate get the
            // same id, the usual PKCS#11 link between the two. After the first failure bOk skips
            // every later command.
            bOk = bOk && Run("openssl genpkey " + std::string(k.szKey) + " -out " + Quote(base + ".key")) &&
                  Run("openssl req -x509 -new -key " + Quote(base + ".key") + " -subj /CN=bench-" + k.szName +
                      " -days 30 -outform DER -out " + Quote(base + ".der")) &&
                  Run("openssl pkcs8 -topk8 -nocrypt -outform DER -in " + Quote(base + ".key") + " -out " +
                      Quote(base + ".p8")) &&
                  Run(tool + "--write-object " + Quote(base + ".p8") + " --type privkey --id " + k.szId) &&
                  Run(tool + "--write-object " + Quote(base + ".der") + " --type cert --id " + k.szId);
        }
        bOk = bOk && Run(std::string(kPeer) + " fill " + kSoftHsm + " 1234 " + Quote(folder + "/rsa.der") + " " +
                         std::to_string(kCertificates));
        return bOk ? folder : std::string();
    }();
    return s_folder;
}

// One logged-in session for the process (the module loads once per process).
RUV::CObjectPtr<SIG::CrypTokI::CSession> const& Session()
{
    // Needs Token() first, since that sets SOFTHSM2_CONF before the module is loaded. A null
    // session is cached like a good one, so callers test it before use.
    static RUV::CObjectPtr<SIG::CrypTokI::CSession> const s_pSession = []() -> RUV::CObjectPtr<SIG::CrypTokI::CSession> {
        if (Token().empty())
            return {};
        SIG::CrypTokI::CModule* const pModule = SIG::CrypTokI::CModule::Create(kSoftHsm);
        RUV::CBasicArray<int> slots;
        if (!pModule || !pModule->GetSlotIDs(slots) || slots.size() < 1)
            return {};
        RUV::CObjectPtr<SIG::CrypTokI::CSession> pSession = SIG::CrypTokI::CSession::Create(pModule, slots[0], false);
        // The same PIN that softhsm2-util set above, here as 16-bit units with a closing zero.
        static unsigned short const kPin[] = {'1', '2', '3', '4', 0};
        if (!pSession || !pSession->Login(kPin, false))
            return {};
        return pSession;
    }();
    return s_pSession;
}

// The token certificate with the one-octet id.
RUV::CObjectPtr<SIG::CCertificate> TokenCertificate(unsigned char id)
{
    RUV::CObjectArray<SIG::CCertificate*> certificates;
    // Without a session the count is 0, the loop does not run and the result is null.
    int const n = Session() ? Session()->GetCertificates(certificates) : 0;
    for (int i = 0; i < n; ++i) {
        auto* const p = RUV::ObjectCast<SIG::CrypTokI::CCertificate*>(certificates[i]);
        // The length is compared before the first octet is read, so an empty id is never indexed
        // and a longer id that merely starts with the same octet does not match.
        if (p && p->GetIdLength() == 1 && p->GetId()[0] == id)
            return certificates[i];
    }
    return {};
}

std::string const kData = "The signed attributes of a CMS signature, hashed.";

// The input both sides sign: the DigestInfo of the SHA-256 digest for RSA, the digest for
// ECDSA.
std::string PeerInput(bool bRsa)
{
    unsigned char digest[32];
    unsigned int n = 0;
    EVP_Digest(kData.data(), kData.size(), digest, &n, EVP_sha256(), nullptr);
    static unsigned char const kPrefix[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                            0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
    // PKCS#1 v1.5 signs the digest together with its algorithm identifier, ECDSA the bare digest.
    // So the RSA input is 19 + 32 = 51 bytes, or 102 hex digits, and the ECDSA input 32 bytes, or
    // 64 digits.
    std::string input = bRsa ? std::string(reinterpret_cast<char const*>(kPrefix), sizeof kPrefix) : std::string();
    input.append(reinterpret_cast<char const*>(digest), n);
    static char const digits[] = "0123456789abcdef";
    std::string hex;
    // Hex text lets the binary input travel as a command-line argument; the byte 0x30 becomes
    // "30", high half first.
    for (unsigned char c : input) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

void BM_SignHash_Ours(benchmark::State& state)
{
    // Argument 0 selects RSA and 1 selects P-256, here and in the peer benchmark, so equal
    // arguments can be compared.
    bool const bRsa = state.range(0) == 0;
    RUV::CObjectPtr<SIG::CCertificate> const pCertificate = TokenCertificate(bRsa ? 1 : 2);
    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pKey = pCertificate ? Session()->GetPrivateKey(pCertificate) : nullptr;
    // This object identifier is SHA-256, the digest PeerInput computes for the other side.
    RUV::CObjectPtr<SIG::CHash> const pHash = Session() ? Session()->CreateHash("2.16.840.1.101.3.4.2.1") : nullptr;
    if (!pKey || !pHash) {
        state.SkipWithError("no token");
        return;
    }
    // The data is added once, before the loop, and the iterations all sign through this one hash
    // object.
    pHash->AddData(kData.data(), static_cast<unsigned long>(kData.size()));
    SIG::TSignaturePaddingType const padding = bRsa ? SIG::eSignaturePaddingPKCS1 : SIG::eSignaturePaddingDefault;
    for (auto _ : state) {
        RUV::CObjectPtr<SIG::CDataValue> pSignature;
        RUV::CObjectPtr<SIG::CDataValue> pAlgorithm;
        if (!Session()->SignHash(pHash, pKey, padding, pSignature, pAlgorithm)) {
            state.SkipWithError("SignHash failed");
            return;
        }
        benchmark::DoNotOptimize(pSignature.get());
    }
    state.SetLabel(bRsa ? "RSA-2048 PKCS#1 v1.5" : "P-256");
}

void BM_SignHash_PyKCS11(benchmark::State& state)
{
    bool const bRsa = state.range(0) == 0;
    if (Token().empty()) {
        state.SkipWithError("no token");
        return;
    }
    // Signatures per peer process. The count is passed on the command line and does not enter the
    // time calculation here.
    int const nSignatures = bRsa ? 300 : 2000;
    for (auto _ : state) {
        std::string const out = Output(std::string(kPeer) + " sign " + kSoftHsm + " 1234 " + (bRsa ? "01 rsa " : "02 ecdsa ") +
                                       PeerInput(bRsa) + " " + std::to_string(nSignatures));
        // The printed number is used as seconds per signature, with no division by nSignatures: an
        // output of 0.0005 is reported as 500 microseconds. Text that is not a number reads as 0
        // and counts as a failure.
        double const seconds = std::atof(out.c_str());
        if (seconds <= 0) {
            state.SkipWithError("the peer failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetLabel(bRsa ? "RSA-2048 PKCS#1 v1.5" : "P-256");
}

void BM_ListCertificates_Ours(benchmark::State& state)
{
    if (!Session()) {
        state.SkipWithError("no token");
        return;
    }
    for (auto _ : state) {
        // A new array for every pass keeps the count to this one listing; releasing the array is
        // part of the measured time.
        RUV::CObjectArray<SIG::CCertificate*> certificates;
        if (Session()->GetCertificates(certificates) != kCertificates + 2) {
            state.SkipWithError("wrong count");
            return;
        }
    }
}

// Whole processes under the launcher: this program listing (--list-certificates), and
// pkcs11-tool.
void ListProcess(benchmark::State& state, std::vector<std::string> const& args)
{
    // Beyond checking for failure, this call makes sure the token exists and SOFTHSM2_CONF is set
    // before a child is started.
    if (Token().empty()) {
        state.SkipWithError("no token");
        return;
    }
    for (auto _ : state) {
        double seconds = 0;
        long nMaxRss = 0;
        if (!pdfbench::RunChild(args, &seconds, &nMaxRss)) {
            state.SkipWithError("the run failed");
            return;
        }
        state.SetIterationTime(seconds);
        // Each run overwrites the counter, so the value reported is the peak memory of the last
        // run, not a maximum or a mean.
        state.counters["maxrss_kb"] = static_cast<double>(nMaxRss);
    }
}

void BM_ListCertificatesProcess_Ours(benchmark::State& state)
{
    // Starts this same program again; main sees the option and goes to ListCertificates instead of
    // the benchmarks.
    ListProcess(state, {pdfbench::SelfPath(), "--list-certificates"});
}

void BM_ListCertificatesProcess_Pkcs11Tool(benchmark::State& state)
{
    // No PIN is given, and ListCertificates does not log in either, so both processes list without
    // a login.
    ListProcess(state, {"pkcs11-tool", "--module", kSoftHsm, "--list-objects", "--type", "cert"});
}

BENCHMARK(BM_SignHash_Ours)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
// Each of the three iterations starts one peer process, so the RSA figure is the mean of three
// readings over 300 signatures each.
BENCHMARK(BM_SignHash_PyKCS11)->DenseRange(0, 1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListCertificates_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListCertificatesProcess_Ours)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListCertificatesProcess_Pkcs11Tool)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The listing process: the token's certificates through a fresh module and session.
int ListCertificates()
{
    // Session() is not used here, because it would call Token() and build a second token inside
    // the measured process.
    SIG::CrypTokI::CModule* const pModule = SIG::CrypTokI::CModule::Create(kSoftHsm);
    RUV::CBasicArray<int> slots;
    if (!pModule || !pModule->GetSlotIDs(slots) || slots.size() < 1)
        return 1;
    RUV::CObjectPtr<SIG::CrypTokI::CSession> const pSession = SIG::CrypTokI::CSession::Create(pModule, slots[0], true);
    RUV::CObjectArray<SIG::CCertificate*> certificates;
    int const n = pSession ? pSession->GetCertificates(certificates) : 0;
    std::printf("%d\n", n);
    // An empty listing, or no session, gives exit status 1, so it does not look like a successful
    // run.
    return n > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    int nExit = 0;
    // The launcher gets the arguments first; when it has handled them, its exit code ends the
    // process before any token is made.
    if (pdfbench::HandleLaunch(argc, argv, nExit))
        return nExit;
    // This test must stay ahead of Token(). Otherwise the child would create its own token, point
    // SOFTHSM2_CONF at it, and add the whole setup to the time being measured.
    if (argc == 2 && std::strcmp(argv[1], "--list-certificates") == 0)
        return ListCertificates();
    // The token is made before anything is timed; the children inherit SOFTHSM2_CONF.
    Token();
    // The result of Token() is not checked here: if the setup failed, each benchmark finds that
    // out itself and skips with "no token".
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
