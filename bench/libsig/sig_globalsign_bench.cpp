// GlobalSign signing over one kept-alive TLS connection with a client certificate: 200
// sign requests of our session against the loopback stand-in of the session tests, beside
// the same 200 requests made by one "curl --cert --key --cacert" process (keep-alive over
// its URL list), timed in the same run. The fixtures are made by the tests' peer script into
// $PDFTMPDIR/sig_globalsign_bench (or /tmp).
#include <libsig/remote/sigglobalsign.h>

#include <duzuru/net/ruvssl.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Both sides make this many requests inside one timed iteration, so the reported time is for the
// whole batch: 100 ms means 0.5 ms per signature.
constexpr int kCount = 200;

std::string Folder()
{
    char const* tmp = std::getenv("PDFTMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/sig_globalsign_bench";
}

// A file that does not exist yet gives an empty string, not an error, and the wait loop in Port()
// relies on that.
std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string const kPeer = "/usr/bin/python3 " VORLEX_BENCH_SOURCE_ROOT "/libsig/tests/remote/gs_peer.py";

// The stand-in, started once for the process; its port, or 0.
int Port()
{
    // The static initialiser runs on the first call only. A failure is kept too: after a 0 each
    // later call returns 0 at once and both benchmarks skip.
    static int const nPort = [] {
        std::string const fixtures = Folder() + "/fixtures";
        // The presence of signer.pem stands for the whole fixture set, so later runs reuse the
        // folder. Delete it to have the set made again.
        if (!std::ifstream(fixtures + "/signer.pem")) {
            std::string const make = "mkdir -p " + Folder() + " && " + kPeer + " make " + fixtures + " > /dev/null 2>&1";
            if (std::system(make.c_str()) != 0)
                return 0;
        }
        std::string const state = Folder() + "/state";
        // A port file left by an earlier run must go before the server starts, or the loop below
        // could read the old port before the new shell has truncated the file.
        std::system(("mkdir -p " + state + " && rm -f " + state + "/log " + state + "/port").c_str());
        std::string const serve = kPeer + " serve " + fixtures + " " + state + " tls > " + state + "/port 2>/dev/null";
        // Kept open for the life of the process: the server stops when its stdin closes.
        static FILE* const s_pPipe = popen(serve.c_str(), "w");
        (void)s_pPipe;
        // Waits at most 3000 times 10 ms, about 30 seconds, before giving up with 0.
        for (int i = 0; i < 3000; ++i) {
            // The newline shows that the number is complete. Without this test a half-written
            // "45123" could be taken as port 451.
            std::string const text = ReadFile(state + "/port");
            if (text.find('\n') != std::string::npos)
                return std::atoi(text.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }();
    return nPort;
}

std::string Fixture(char const* szName)
{
    return Folder() + "/fixtures/" + szName;
}

// Both strings are 16-bit units ended by a zero, since no length is passed with them.
unsigned short const kKey[] = {'k', 0};
unsigned short const kSecret[] = {'s', 0};
// The digest every request asks for: SHA-256 of "x".
char const kDigest[] = "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881";

void BM_GlobalSignSign_Ours(benchmark::State& state)
{
    int const nPort = Port();
    if (!nPort) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    // The TLS setup uses the same three files that curl gets below: tlsca.pem to check the server,
    // client.pem and client.key to identify the client.
    RUV::CObjectPtr<RUV::CSslContext> const pContext = new RUV::CSslContext(RUV::eSslModeClient);
    pContext->AddTrustedCertificate(Fixture("tlsca.pem").c_str());
    pContext->SetOwnCertificate(Fixture("client.pem").c_str(), Fixture("client.key").c_str(), nullptr);
    std::string const url = "https://127.0.0.1:" + std::to_string(nPort) + "/api";
    RUV::CObjectPtr<SIG::GlobalSign::CSession> const pSession =
        new SIG::GlobalSign::CSession(RUV::CUri(url.c_str()), kKey, kSecret, pContext);
    // The session, the configuration and the key are obtained before the loop, so their cost stays
    // out of the measured time. A session that is not valid ends in the same null check as a
    // failed configuration.
    RUV::CObjectPtr<SIG::GlobalSign::CSignatureConfiguration> const pConfig =
        pSession->IsValid() ? pSession->CreateSignatureForIdentity(nullptr) : nullptr;
    if (!pConfig) {
        state.SkipWithError("no session");
        return;
    }
    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pKey = pSession->GetPrivateKey(pConfig->GetCertificate().get());
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCount; ++i) {
            // Each request gets a new hash object fed with the single byte "x", so the digest is
            // the one that kDigest spells out in curl's URL.
            RUV::CObjectPtr<SIG::CHash> const pHash = new SIG::CHashImplSHA256();
            pHash->AddData("x", 1);
            RUV::CObjectPtr<SIG::CDataValue> pValue, pAlgorithm;
            if (!pSession->SignHash(pHash, pKey, SIG::eSignaturePaddingPKCS1, pValue, pAlgorithm)) {
                state.SkipWithError("signing failed");
                return;
            }
        }
        // Only the span from start to here counts as the iteration's time, for all 200 signatures
        // together.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_GlobalSignSign_CurlKeepAlive(benchmark::State& state)
{
    int const nPort = Port();
    if (!nPort) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    std::string const base = "https://127.0.0.1:" + std::to_string(nPort) + "/api/v2/identity/id-1/sign/" + kDigest;
    std::string const config = Folder() + "/curl.cfg";
    {
        // The inner scope closes the stream, so the whole list is on disk before curl opens it.
        std::ofstream out(config);
        // Every url entry has its own output entry, because curl pairs them one to one; a URL
        // without one would write its answer to stdout.
        for (int i = 0; i < kCount; ++i)
            out << "url = \"" << base << "\"\noutput = \"/dev/null\"\n";
    }
    std::string const command = "curl -s --cert " + Fixture("client.pem") + " --key " + Fixture("client.key") +
                                " --cacert " + Fixture("tlsca.pem") +
                                " -H 'Authorization: Bearer token-k' -H 'Cache-Control: no-cache' -K " + config;
    // One iteration is one curl process, so its time also holds the start of the shell and of
    // curl, the reading of the list and the TLS handshake.
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

} // namespace

// UseManualTime makes the library report the values given to SetIterationTime. Three fixed
// iterations come to 600 sign requests.
BENCHMARK(BM_GlobalSignSign_Ours)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlobalSignSign_CurlKeepAlive)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
