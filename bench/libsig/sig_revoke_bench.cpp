// Revocation checking. CRLs: the status of 10,000 serials (half of them listed) in a CRL of
// 200,000 entries (about 7 MB) after one load from the file, in process and as a whole
// process (this program with --run-crl) beside one "openssl verify -crl_check -CRLfile" run
// over the same CRL, with the peak memory of each; the fixtures are made by the CRL tests'
// peer script into $PDFTMPDIR/sig_revoke_bench/crl. OCSP round trips against a loopback "openssl ocsp -port" responder
// (delegated responder certificate): ours builds the request with its nonce, posts it,
// decodes the answer, finds the single response, reads its status and verifies it with
// signatures; the peer is "openssl ocsp -issuer -cert -url -CAfile" run as a process in a
// loop of the same count, timed in the same run. The fixtures are made by the OCSP tests'
// responder script into $PDFTMPDIR/sig_revoke_bench (or /tmp).
#include <libsig/provider/sigprovider.h>
#include <libsig/revoke/sigcrl.h>
#include <libsig/revoke/sigocsp.h>

#include "pdfbench_launch.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

std::string Folder()
{
    char const* tmp = std::getenv("PDFTMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/sig_revoke_bench";
}

std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The CA, the certificate asked about and the responder of the OCSP tests.
bool MakeOcspFixtures()
{
    static bool const made = [] {
        if (std::ifstream(Folder() + "/index.txt"))
            return true;
        std::string const command = "mkdir -p " + Folder() + " && /usr/bin/python3 " VORLEX_BENCH_SOURCE_ROOT
                                    "/libsig/tests/revoke/ocsp_peer.py serve " +
                                    Folder() + " " + Folder() + "/log < /dev/null > " + Folder() + "/port";
        return std::system(command.c_str()) == 0 && ReadFile(Folder() + "/port").find("ready") != std::string::npos;
    }();
    return made;
}

int FreePort()
{
    int const s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int nPort = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        nPort = ntohs(address.sin_port);
    close(s);
    return nPort;
}

// "openssl ocsp -port" for the whole run, stopped at exit.
class CResponder {
public:
    static CResponder& Get()
    {
        static CResponder s_responder;
        return s_responder;
    }
    int Port() const { return m_nPort; }

private:
    CResponder()
    {
        if (!MakeOcspFixtures())
            return;
        int const nPort = FreePort();
        std::string const log = Folder() + "/openssl-bench.log";
        std::remove(log.c_str());
        std::string const command = "cd " + Folder() +
                                    " && exec openssl ocsp -index index.txt -CA ca.pem -rsigner responder.pem "
                                    "-rkey responder.key -port " +
                                    std::to_string(nPort) + " -ignore_err > " + log + " 2>&1 < /dev/null";
        m_pid = fork();
        if (m_pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // A probing connection would stall the responder: wait for its ACCEPT line.
        for (int i = 0; i < 1000; ++i) {
            if (ReadFile(log).find("ACCEPT") != std::string::npos) {
                m_nPort = nPort;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CResponder()
    {
        if (m_pid > 0)
            kill(m_pid, SIGTERM);
    }

    pid_t m_pid = -1;
    int m_nPort = 0;
};

RUV::CObjectPtr<SIG::CCertificate> Certificate(std::string const& label)
{
    std::string const bytes = ReadFile(Folder() + "/" + label + ".pem");
    RUV::CSlice<unsigned char const> slice(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const p = SIG::BuiltIn::CCertificate::Create(slice);
    return RUV::CObjectPtr<SIG::CCertificate>(p.get());
}

void BM_OcspRoundTrip_Ours(benchmark::State& state)
{
    int const nPort = CResponder::Get().Port();
    if (!nPort) {
        state.SkipWithError("no responder");
        return;
    }
    RUV::CObjectPtr<SIG::BuiltIn::CSession> const pSession(new SIG::BuiltIn::CSession);
    RUV::CObjectPtr<SIG::CCertificate> const pIssuer = Certificate("ca");
    RUV::CObjectPtr<SIG::CCertificate> const pCertificate = Certificate("good");
    RUV::CUri const url(("http://127.0.0.1:" + std::to_string(nPort) + "/").c_str());
    RUV::CTime const now = RUV::CTime::Now();
    for (auto _ : state) {
        RUV::CObjectPtr<SIG::COCSPRequest> const pRequest(new SIG::COCSPRequest(pSession, pCertificate, pIssuer));
        SIG::COCSPSession session;
        SIG::COCSPResponse const response(session.GetResponse(url, pRequest.get()));
        int nIndex = -1;
        if (response.GetResponseStatus() != 0 || !response.FindResponse(nIndex, pSession, pIssuer, pCertificate) ||
            nIndex != 0 || response.GetCertStatus(nIndex, now) != SIG::COCSPResponse::eOcspGood ||
            !response.Verify(pSession, pIssuer, true)) {
            state.SkipWithError("round trip failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The same count of "openssl ocsp" client runs; the time per round trip is reported.
void BM_OcspRoundTrip_OpensslLoop(benchmark::State& state)
{
    int const nPort = CResponder::Get().Port();
    if (!nPort) {
        state.SkipWithError("no responder");
        return;
    }
    int const nCount = static_cast<int>(state.range(0));
    std::string const command = "cd " + Folder() + " && for i in $(seq " + std::to_string(nCount) +
                                "); do openssl ocsp -issuer ca.pem -cert good.pem -url http://127.0.0.1:" +
                                std::to_string(nPort) + "/ -CAfile ca.pem > /dev/null 2>&1 || exit 1; done";
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("openssl ocsp failed");
            return;
        }
        std::chrono::duration<double> const elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count() / nCount);
    }
    state.SetItemsProcessed(state.iterations());
}

// The CRL half.

std::string CrlFolder() { return Folder() + "/crl"; }

bool MakeCrlFixtures()
{
    static bool const made = [] {
        if (std::ifstream(CrlFolder() + "/big-serials.txt"))
            return true;
        std::string const peer = "/usr/bin/python3 " VORLEX_BENCH_SOURCE_ROOT "/libsig/tests/revoke/crl_peer.py";
        std::string const command = "rm -rf " + CrlFolder() + " && " + peer + " make " + CrlFolder() + " && " + peer +
                                    " big " + CrlFolder() + " 200000";
        return std::system(command.c_str()) == 0;
    }();
    return made;
}

// The certificate of the fixtures answering with the serial number set last: lookups
// without parsing 10,000 certificates.
class CSerialCertificate : public SIG::CEmbeddedCertificate {
public:
    explicit CSerialCertificate(RUV::CObjectPtr<SIG::CDataValue> const& pValue) : SIG::CEmbeddedCertificate(pValue) {}
    void SetSerial(std::vector<unsigned char> const& serial)
    {
        m_pSerial = new SIG::CStringValue(SIG::eTagInteger, serial.data(), serial.size());
    }
    RUV::CObjectPtr<SIG::CDataValue> GetSerialNumber() const override { return m_pSerial; }

private:
    RUV::CObjectPtr<SIG::CDataValue> m_pSerial;
};

std::vector<std::vector<unsigned char>> ReadSerials(std::string const& path)
{
    std::vector<std::vector<unsigned char>> serials;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        if (line.size() % 2)
            line = "0" + line;
        std::vector<unsigned char> bytes;
        for (size_t i = 0; i + 1 < line.size(); i += 2)
            bytes.push_back(static_cast<unsigned char>(std::stoi(line.substr(i, 2), nullptr, 16)));
        serials.push_back(bytes);
    }
    return serials;
}

// One load of the CRL file and the status of every serial; the number found revoked, -1
// when the CRL does not load.
int CrlPass(std::string const& crlPath, std::vector<std::vector<unsigned char>> const& serials,
            RUV::CObjectPtr<SIG::CDataValue> const& pLeaf)
{
    RUV::CBuffer<unsigned char, false, 8ul> data;
    {
        std::ifstream in(crlPath, std::ios::binary | std::ios::ate);
        std::streamoff const nSize = in.tellg();
        if (nSize <= 0)
            return -1;
        data.resize(static_cast<uint64_t>(nSize));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(data.data()), nSize);
    }
    SIG::CCRLResponse crl(SIG::CCRLResponse::Decode(std::move(data)).get());
    if (!crl || crl.GetCrlStatus(nullptr) != 0)
        return -1;
    int nRevoked = 0;
    RUV::CTime const now = RUV::CTime::Now();
    RUV::CObjectPtr<CSerialCertificate> const pCertificate = new CSerialCertificate(pLeaf);
    for (auto const& serial : serials) {
        pCertificate->SetSerial(serial);
        nRevoked += crl.GetCertStatus(pCertificate.get(), &now) == 1;
    }
    return nRevoked;
}

RUV::CObjectPtr<SIG::CDataValue> LeafValue()
{
    std::string const bytes = ReadFile(CrlFolder() + "/good.pem");
    RUV::CSlice<unsigned char const> slice(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const p = SIG::BuiltIn::CCertificate::Create(slice);
    return p ? p->GetDataValue() : RUV::CObjectPtr<SIG::CDataValue>();
}

void BM_CrlStatus_InProcess(benchmark::State& state)
{
    if (!MakeCrlFixtures()) {
        state.SkipWithError("the CRL fixtures cannot be made (openssl, python3-cryptography, asn1crypto)");
        return;
    }
    auto const serials = ReadSerials(CrlFolder() + "/big-serials.txt");
    RUV::CObjectPtr<SIG::CDataValue> const pLeaf = LeafValue();
    if (CrlPass(CrlFolder() + "/big.der", serials, pLeaf) != 5000) {
        state.SkipWithError("not every listed serial was found");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(CrlPass(CrlFolder() + "/big.der", serials, pLeaf));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(serials.size()));
}

void BM_CrlStatus_WholeProcess(benchmark::State& state, bool bOurs)
{
    if (!MakeCrlFixtures()) {
        state.SkipWithError("the CRL fixtures cannot be made (openssl, python3-cryptography, asn1crypto)");
        return;
    }
    std::string const crl = CrlFolder() + "/big.der";
    std::vector<std::string> const args =
        bOurs ? std::vector<std::string>{pdfbench::SelfPath(), "--run-crl", crl, CrlFolder() + "/big-serials.txt",
                                         CrlFolder() + "/good.pem"}
              : std::vector<std::string>{"openssl", "verify", "-crl_check", "-CRLfile", crl, "-CAfile",
                                         CrlFolder() + "/root.pem", CrlFolder() + "/good.pem"};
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
    state.counters["crl_kb"] = static_cast<double>(ReadFile(crl).size()) / 1024.0;
}

} // namespace

BENCHMARK(BM_OcspRoundTrip_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OcspRoundTrip_OpensslLoop)->Arg(100)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CrlStatus_InProcess)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CrlStatus_WholeProcess, ours, true)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CrlStatus_WholeProcess, openssl, false)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// `--run-crl CRL SERIALS LEAF`: one load and the lookups, the whole-process form; exit status
// 0 when half the serials were found revoked. `--measure PROGRAM ARGS...`: runs the program
// and prints its wall seconds and peak memory in kilobytes.
int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--run-crl") == 0) {
        std::string const bytes = ReadFile(argv[4]);
        RUV::CSlice<unsigned char const> slice(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
        RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const pLeaf = SIG::BuiltIn::CCertificate::Create(slice);
        if (!pLeaf)
            return 1;
        auto const serials = ReadSerials(argv[3]);
        return CrlPass(argv[2], serials, pLeaf->GetDataValue()) == static_cast<int>(serials.size() / 2) ? 0 : 1;
    }
    int nExit = 0;
    if (pdfbench::HandleLaunch(argc, argv, nExit))
        return nExit;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
