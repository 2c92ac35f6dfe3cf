// Revocation checking. OCSP round trips against a loopback "openssl ocsp -port" responder
// (delegated responder certificate): ours builds the request with its nonce, posts it,
// decodes the answer, finds the single response, reads its status and verifies it with
// signatures; the peer is "openssl ocsp -issuer -cert -url -CAfile" run as a process in a
// loop of the same count, timed in the same run. The fixtures are made by the OCSP tests'
// responder script into $PDFTMPDIR/sig_revoke_bench (or /tmp).
#include <libsig/provider/sigprovider.h>
#include <libsig/revoke/sigocsp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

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

} // namespace

BENCHMARK(BM_OcspRoundTrip_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OcspRoundTrip_OpensslLoop)->Arg(100)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
