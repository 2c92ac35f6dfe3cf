// The software-key provider's throughput. PKCS#12 open: the signing certificate, its key
// and the chain read from a PKCS#12 file in memory (RSA-2048 and P-256, OpenSSL 3 defaults
// and the legacy PBE-SHA1-3DES with a SHA-1 MAC, chain of two) by ParsePkcs12, against a
// d2i_PKCS12 and PKCS12_parse loop written against OpenSSL directly, in the same run. The
// files are made once by the provider tests' fixture script into
// $PDFTMPDIR/sig_provider_bench (or /tmp).
// CreateSignature: a detached CMS signature prepared, signed and encoded per iteration
// (PrepareSignature with its CMS template, then CreateSignature with a SHA-256 hash: the
// signed attributes filled, hashed and signed, the whole CMS encoded) for the RSA-2048
// (PKCS#1 v1.5) and P-256 signers of the fixtures, against the sign rates that
// "openssl speed -seconds 5 rsa2048" and "ecdsap256" report in the same run.
#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

namespace {

std::string Folder()
{
    char const* tmp = std::getenv("PDFTMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/sig_provider_bench";
}

std::string Fixture(std::string const& name)
{
    static bool const made = [] {
        if (std::ifstream(Folder() + "/fingerprints.txt"))
            return true;
        std::string const command = "/usr/bin/python3 " VORLEX_BENCH_SOURCE_ROOT
                                    "/libsig/tests/provider/sigprovider_fixtures.py " +
                                    Folder() + " >/dev/null";
        return std::system(command.c_str()) == 0;
    }();
    if (!made)
        return {};
    std::ifstream in(Folder() + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

char const* const kPkcs12Files[] = {"rsa2048.p12", "p256.p12", "rsa2048-legacy.p12", "p256-legacy.p12"};

void BM_Pkcs12Open_Ours(benchmark::State& state)
{
    std::string const data = Fixture(kPkcs12Files[state.range(0)]);
    if (data.empty()) {
        state.SkipWithError("no fixtures");
        return;
    }
    static unsigned short const kPassword[] = {'s', 'e', 'c', 'r', 'e', 't', 0};
    RUV::CSlice<unsigned char const> const slice(reinterpret_cast<unsigned char const*>(data.data()), data.size());
    for (auto _ : state) {
        RUV::CObjectPtr<SIG::BuiltIn::CCertificate> pCertificate;
        RUV::CObjectArray<SIG::BuiltIn::CCertificate*> chain;
        if (!SIG::BuiltIn::CCertificate::ParsePkcs12(slice, kPassword, pCertificate, chain) || !pCertificate ||
            !pCertificate->GetKey() || chain.size() != 2) {
            state.SkipWithError("ParsePkcs12 failed");
            return;
        }
        benchmark::DoNotOptimize(pCertificate.get());
    }
    state.SetLabel(kPkcs12Files[state.range(0)]);
    state.SetItemsProcessed(state.iterations());
}

void BM_Pkcs12Open_OpenSSL(benchmark::State& state)
{
    std::string const data = Fixture(kPkcs12Files[state.range(0)]);
    if (data.empty()) {
        state.SkipWithError("no fixtures");
        return;
    }
    for (auto _ : state) {
        unsigned char const* p = reinterpret_cast<unsigned char const*>(data.data());
        PKCS12* const pPkcs12 = d2i_PKCS12(nullptr, &p, static_cast<long>(data.size()));
        EVP_PKEY* pKey = nullptr;
        X509* pX509 = nullptr;
        STACK_OF(X509)* pChain = nullptr;
        bool const bParsed = pPkcs12 && PKCS12_parse(pPkcs12, "secret", &pKey, &pX509, &pChain) == 1;
        PKCS12_free(pPkcs12);
        bool const bComplete = bParsed && pKey && pX509 && sk_X509_num(pChain) == 2;
        EVP_PKEY_free(pKey);
        X509_free(pX509);
        sk_X509_pop_free(pChain, X509_free);
        if (!bComplete) {
            state.SkipWithError("PKCS12_parse failed");
            return;
        }
    }
    state.SetLabel(kPkcs12Files[state.range(0)]);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Pkcs12Open_Ours)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pkcs12Open_OpenSSL)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// CreateSignature

char const* const kSigners[] = {"rsa2048", "p256"};

void BM_CreateSignature_Ours(benchmark::State& state)
{
    std::string const data = Fixture(std::string(kSigners[state.range(0)]) + ".p12");
    if (data.empty()) {
        state.SkipWithError("no fixtures");
        return;
    }
    static unsigned short const kPassword[] = {'s', 'e', 'c', 'r', 'e', 't', 0};
    RUV::CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream = new RUV::CBufferStream(data.data(), data.size());
    RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfig =
        pSession->CreateSignatureFromCertificate(pStream, kPassword);
    auto* const pBuiltIn = RUV::ObjectCast<SIG::BuiltIn::CSignatureConfiguration*>(pConfig.get());
    if (!pBuiltIn) {
        state.SkipWithError("no signature configuration");
        return;
    }
    pBuiltIn->SetPaddingType(SIG::eSignaturePaddingPKCS1);
    std::string const document(4096, 'd');
    // The document security store is not used without validation information.
    RUV::CObjectPtr<SIG::CDSS> const* const pNoDSS = [] {
        alignas(RUV::CObjectPtr<SIG::CDSS>) static unsigned char s_storage[sizeof(RUV::CObjectPtr<SIG::CDSS>)];
        return new (s_storage) RUV::CObjectPtr<SIG::CDSS>();
    }();
    uint64_t nBytes = 0;
    for (auto _ : state) {
        RUV::CObjectPtr<SIG::CPreparedSignature> const pPrepared = pSession->PrepareSignature(pConfig, *pNoDSS);
        RUV::CObjectPtr<SIG::CHash> const pHash = pSession->CreateHash("2.16.840.1.101.3.4.2.1");
        if (!pPrepared || !pHash) {
            state.SkipWithError("PrepareSignature failed");
            return;
        }
        pHash->AddData(document.data(), static_cast<unsigned long>(document.size()));
        RUV::CObjectPtr<SIG::CSignature> const pSignature = pSession->CreateSignature(pConfig, pPrepared, pHash);
        if (!pSignature) {
            state.SkipWithError("CreateSignature failed");
            return;
        }
        nBytes = pSignature->GetSize();
        benchmark::DoNotOptimize(pSignature.get());
    }
    state.SetLabel(std::string(kSigners[state.range(0)]) + ", " + std::to_string(nBytes) + " bytes of CMS");
    state.SetItemsProcessed(state.iterations());
}

// One run of openssl speed for the same key; its sign rate as the counter "sign/s" (from
// the machine-readable line "+F<n>:<index>:<bits>:<signs per second>:<verifies per second>").
void BM_CreateSignature_OpensslSpeed(benchmark::State& state)
{
    char const* const szAlgorithm = state.range(0) == 0 ? "rsa2048" : "ecdsap256";
    double dSignRate = 0;
    for (auto _ : state) {
        std::string const command = std::string("openssl speed -mr -seconds 5 ") + szAlgorithm + " 2>/dev/null";
        FILE* const pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("openssl cannot be run");
            return;
        }
        char line[512];
        while (std::fgets(line, sizeof line, pipe)) {
            if (line[0] != '+' || line[1] != 'F')
                continue;
            // The fourth field is the sign rate.
            char const* p = line;
            for (int nColon = 0; *p && nColon < 3; ++p)
                nColon += *p == ':';
            dSignRate = std::atof(p);
        }
        pclose(pipe);
    }
    if (dSignRate <= 0) {
        state.SkipWithError("no sign rate in the output of openssl speed");
        return;
    }
    state.counters["sign/s"] = dSignRate;
    state.SetLabel(szAlgorithm);
}

BENCHMARK(BM_CreateSignature_Ours)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->MinTime(5.0);
BENCHMARK(BM_CreateSignature_OpensslSpeed)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
