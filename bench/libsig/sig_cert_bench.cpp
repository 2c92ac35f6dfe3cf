// Reading many certificates: 10,000 certificates issued by 1,000 CAs, each decoded, its
// subject and issuer display names, SHA-1 fingerprint and CRL, OCSP and CA-issuers URLs
// taken, and its issuer found in a list of the 1,000 CAs. The inputs are certs-only PKCS#7
// bundles made once by sig_cert_bench_fixtures.py into $PDFTMPDIR/sig_cert_bench (or /tmp).
//
// In-process: the whole pass over the certificates in memory. Whole process, in the same
// run: this program doing the pass from the files (`sig_cert_bench --run CAS LEAVES`)
// against `openssl pkcs7 -inform DER -print_certs -noout -in LEAVES`, with the child's wall
// time and peak memory (max_rss_kb) beside the DER size of the two bundles (input_kb).
#include <libsig/asn1/sigasn1.h>
#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigcertificate.h>
#include <libsig/session/sigcertstore.h>

#include <benchmark/benchmark.h>

#include "pdfbench_launch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Folder()
{
    char const* tmp = std::getenv("PDFTMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/sig_cert_bench";
}

std::string Fixture(char const* name)
{
    static bool const made = [] {
        std::string const command = "/usr/bin/python3 " VORLEX_BENCH_SOURCE_ROOT "/bench/libsig/sig_cert_bench_fixtures.py " +
                                    Folder();
        return std::system(command.c_str()) == 0;
    }();
    return made ? Folder() + "/" + name : std::string();
}

// Read straight into a string of the file's size: a stream copy would double the peak.
std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::string data(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    return in ? data : std::string();
}

// The encoded certificates of a certs-only SignedData bundle, as spans of the input: the
// header scanner walks ContentInfo, [0], SignedData and its [0] certificates without
// building a tree.
std::vector<std::pair<unsigned char const*, unsigned long>> Certificates(std::string const& bundle)
{
    std::vector<std::pair<unsigned char const*, unsigned long>> spans;
    auto const* p = reinterpret_cast<unsigned char const*>(bundle.data());
    unsigned char const* const pEnd = p + bundle.size();
    SIG::CScanner scanner;
    auto enter = [&](unsigned char const* q) -> unsigned char const* {
        if (!q || q >= pEnd || !scanner.Scan(q, static_cast<unsigned long>(pEnd - q)) || scanner.m_nLength < 0)
            return nullptr;
        return scanner.m_pContent;
    };
    auto skip = [&](unsigned char const* q) -> unsigned char const* {
        return q && q < pEnd ? scanner.SkipValue(q, static_cast<unsigned long>(pEnd - q)) : nullptr;
    };
    unsigned char const* q = enter(p);   // ContentInfo
    q = skip(q);                         // contentType, now at [0]
    q = enter(q);                        // [0]
    q = enter(q);                        // SignedData
    q = skip(skip(skip(q)));             // version, digestAlgorithms, encapContentInfo
    if (!q || !scanner.Scan(q, static_cast<unsigned long>(pEnd - q)) || scanner.m_nTag != 0)
        return spans;
    unsigned char const* pCert = scanner.m_pContent;
    unsigned char const* const pCertsEnd = pCert + scanner.m_nLength;
    while (pCert && pCert < pCertsEnd) {
        unsigned char const* pNext = skip(pCert);
        if (!pNext)
            break;
        spans.emplace_back(pCert, static_cast<unsigned long>(pNext - pCert));
        pCert = pNext;
    }
    return spans;
}

// The pass: the number of issuers found and a checksum of what was read.
std::pair<int, uint64_t> Pass(std::string const& cas, std::string const& leaves)
{
    RUV::CObjectPtr<SIG::CCertificateList> const pList = new SIG::CCertificateList("CAs");
    for (auto const& [pData, nSize] : Certificates(cas))
        pList->AddCertificate(new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(pData, nSize)));
    int nFound = 0;
    uint64_t nSum = 0;
    for (auto const& [pData, nSize] : Certificates(leaves)) {
        RUV::CObjectPtr<SIG::CEmbeddedCertificate> const p =
            new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(pData, nSize));
        nSum += p->GetSubjectName()[0] + p->GetIssuerName()[0];
        nSum += p->GetSha1FP()->GetData()[0];
        for (unsigned short const* sz : {p->GetCrlUrl(), p->GetOcspUrl(), p->GetCaIssuersUrl()})
            nSum += sz ? sz[0] : 0;
        if (pList->GetIssuerCertificate(p))
            ++nFound;
    }
    return {nFound, nSum};
}

void InProcess(benchmark::State& state)
{
    std::string const cas = ReadFile(Fixture("cas.p7b"));
    std::string const leaves = ReadFile(Fixture("leaves.p7b"));
    if (cas.empty() || leaves.empty()) {
        state.SkipWithError("the fixtures cannot be made (openssl, python3-cryptography)");
        return;
    }
    if (Pass(cas, leaves).first != 10000) {
        state.SkipWithError("not every issuer was found");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Pass(cas, leaves));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}

void WholeProcess(benchmark::State& state, bool bOurs)
{
    std::string const cas = Fixture("cas.p7b");
    std::string const leaves = Fixture("leaves.p7b");
    if (cas.empty()) {
        state.SkipWithError("the fixtures cannot be made (openssl, python3-cryptography)");
        return;
    }
    std::vector<std::string> const args =
        bOurs ? std::vector<std::string>{pdfbench::SelfPath(), "--run", cas, leaves}
              : std::vector<std::string>{"openssl", "pkcs7", "-inform", "DER", "-print_certs", "-noout", "-in", leaves};
    long nMaxRss = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (!pdfbench::RunChild(args, &seconds, &nMaxRss)) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["max_rss_kb"] = static_cast<double>(nMaxRss);
    state.counters["input_kb"] = static_cast<double>(ReadFile(cas).size() + ReadFile(leaves).size()) / 1024.0;
}

} // namespace

BENCHMARK(InProcess)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeProcess, ours, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeProcess, openssl, false)->UseManualTime()->Unit(benchmark::kMillisecond);

// `--run CAS LEAVES`: one pass from the files, the whole-process form; exit status 0 when
// every issuer was found. `--measure PROGRAM ARGS...`: runs the program and prints its wall
// seconds and peak memory in kilobytes.
int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0)
        return Pass(ReadFile(argv[2]), ReadFile(argv[3])).first == 10000 ? 0 : 1;
    int nExit = 0;
    if (pdfbench::HandleLaunch(argc, argv, nExit))
        return nExit;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
