// The software-key provider's throughput. PKCS#12 open: the signing certificate, its key
// and the chain read from a PKCS#12 file in memory (RSA-2048 and P-256, OpenSSL 3 defaults
// and the legacy PBE-SHA1-3DES with a SHA-1 MAC, chain of two) by ParsePkcs12, against a
// d2i_PKCS12 and PKCS12_parse loop written against OpenSSL directly, in the same run. The
// files are made once by the provider tests' fixture script into
// $PDFTMPDIR/sig_provider_bench (or /tmp).
#include <libsig/provider/sigprovider.h>

#include <benchmark/benchmark.h>

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <fstream>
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

} // namespace
