// The HTTP client against curl on the same loopback servers: 100 MB downloads over http
// and https (the client should reach at least 80% of curl's throughput), and small
// keep-alive requests that must all share one connection.
// Run from the top of the source tree, or set VORLEX_SOURCE_ROOT to it.
#include <duzuru/core/ruverror.h>
#include <duzuru/net/ruvhttpconnection.h>
#include <duzuru/net/ruvssl.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvuri.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using RUV::CObjectPtr;
using TStream = RUV::IBasicStream<unsigned char>;

// 104857600 bytes. The number goes into the request path and is also what the client's download is
// checked against.
constexpr long long kDownloadSize = 100LL << 20;

std::string SourceRoot()
{
    char const* szRoot = std::getenv("VORLEX_SOURCE_ROOT");
    return szRoot ? szRoot : ".";
}

// A file that does not exist yet reads as an empty string, which CServer relies on while it waits
// for the port.
std::string ReadFile(std::string const& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scratch folder holding the certificates and the servers' port files, removed at exit.
struct CScratch {
    std::string dir;
    CScratch()
    {
        char const* szTmp = std::getenv("PDFTMPDIR");
        std::string pattern = std::string(szTmp ? szTmp : "/tmp") + "/ruvhttp_bench-XXXXXX";
        // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards. An
        // empty dir marks failure, and the destructor then removes nothing.
        dir = mkdtemp(pattern.data()) ? pattern : "";
        std::string const command = "bash '" + SourceRoot() + "/duzuru/tests/net/ruvssl_certs.sh' '" + dir + "'";
        // The script runs only if the folder exists. A failure is only printed here, so the plain
        // http benchmarks can still go on.
        if (dir.empty() || std::system(command.c_str()) != 0)
            std::fprintf(stderr, "making the certificates in '%s' failed\n", dir.c_str());
    }
    ~CScratch()
    {
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
};

CScratch const& Scratch()
{
    static CScratch const scratch;
    return scratch;
}

// The python3 server, serving until its stdin is closed.
class CServer {
public:
    // Starts the server with its output sent to a port file, then polls that file for up to 1000 *
    // 10 ms, about 10 seconds. If no port appears, m_nPort stays 0 and IsRunning() is false.
    explicit CServer(bool bTls) : m_scheme(bTls ? "https" : "http")
    {
        std::string const& dir = Scratch().dir;
        std::string const portFile = dir + "/port-" + m_scheme;
        std::string command = "python3 '" + SourceRoot() + "/bench/duzuru/ruvhttp_bench_server.py'";
        if (bTls)
            command += " '" + dir + "/ip.pem' '" + dir + "/ip.key'";
        // Mode "w" makes the pipe the server's stdin, so holding m_pPipe open keeps the server
        // alive.
        m_pPipe = popen((command + " > '" + portFile + "'").c_str(), "w");
        for (int i = 0; m_pPipe && i < 1000 && m_nPort == 0; ++i) {
            std::string const text = ReadFile(portFile);
            // The newline shows that the number is complete. Without this test a partial write
            // such as "51" of "51234" could be taken for the port.
            if (text.find('\n') != std::string::npos)
                m_nPort = std::atoi(text.c_str());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CServer()
    {
        // pclose closes the server's stdin, which ends it, and then waits for the process.
        if (m_pPipe)
            pclose(m_pPipe);
    }
    bool IsRunning() const { return m_nPort != 0; }
    std::string Url(std::string const& path) const
    {
        return m_scheme + "://127.0.0.1:" + std::to_string(m_nPort) + path;
    }

private:
    std::string m_scheme;
    FILE* m_pPipe = nullptr;
    int m_nPort = 0;
};

// The first call starts both servers, whichever is asked for. Their constructors call Scratch(),
// so the folder is finished before them and, as statics are destroyed in reverse order, removed
// only after both servers have stopped.
CServer const& Server(bool bTls)
{
    static CServer const plain(false);
    static CServer const tls(true);
    return bTls ? tls : plain;
}

std::string LastMessage()
{
    char const* sz = RUV::IError::GetLastErrorMessage();
    return sz && *sz ? sz : "no body";
}

// Reads the body to its end; the byte count, or -1 without a body.
long long Drain(TStream* pBody)
{
    // One buffer of 1 MB is kept across calls, so allocating it is not part of each download's
    // time.
    static std::vector<unsigned char> buffer(1 << 20);
    if (!pBody)
        return -1;
    long long nTotal = 0;
    while (uint64_t const n = pBody->Read(buffer.data(), buffer.size()))
        nTotal += static_cast<long long>(n);
    return nTotal;
}

// Returns the body's text, or the last error message in angle brackets if there is no body. The
// brackets keep a failure from passing as a reply: atoi gives 0 for it, and it does not equal
// "hello".
std::string Fetch(RUV::CHttpPersistentConnection& connection, std::string const& url)
{
    CObjectPtr<TStream> pBody = connection.GET(RUV::CUri(url.c_str()), nullptr, {}, -1);
    std::string text;
    unsigned char buffer[256];
    // Reads until Read returns 0, so the body is consumed completely before the next request goes
    // out on the same connection.
    while (pBody)
        if (uint64_t const n = pBody->Read(buffer, sizeof buffer))
            text.append(reinterpret_cast<char*>(buffer), n);
        else
            break;
    return pBody ? text : std::string("<").append(LastMessage()).append(">");
}

// Plain http needs no setup. For https the client trusts the scratch folder's ca.pem and verifies
// the server's certificate, the same check that curl makes with --cacert.
void Prepare(RUV::CHttpPersistentConnection& connection, bool bTls)
{
    if (!bTls)
        return;
    CObjectPtr<RUV::CSslContext> pContext = new RUV::CSslContext(RUV::eSslModeClient);
    pContext->AddTrustedCertificate((Scratch().dir + "/ca.pem").c_str());
    pContext->SetSslVerifyServerCertificate(true);
    connection.SetSslContext(pContext);
}

// One connection per download, as curl makes.
void BM_ClientDownload(benchmark::State& state)
{
    // The argument named "tls": 0 for http, 1 for https.
    bool const bTls = state.range(0) != 0;
    CServer const& server = Server(bTls);
    if (!server.IsRunning())
        return state.SkipWithError("the server did not start");
    RUV::CUri const uri(server.Url("/data/" + std::to_string(kDownloadSize)).c_str());
    for (auto _ : state) {
        // Made inside the loop, so connecting and, with TLS, the handshake are part of each
        // measured download.
        RUV::CHttpPersistentConnection connection(nullptr, 30);
        Prepare(connection, bTls);
        CObjectPtr<TStream> pBody = connection.GET(uri, nullptr, {}, -1);
        // Drain gives -1 without a body, so this one comparison catches a failed request as well
        // as a short one.
        if (Drain(pBody) != kDownloadSize)
            return state.SkipWithError(("short download: " + LastMessage()).c_str());
    }
    state.SetBytesProcessed(state.iterations() * kDownloadSize);
}

void BM_CurlDownload(benchmark::State& state)
{
    bool const bTls = state.range(0) != 0;
    CServer const& server = Server(bTls);
    if (!server.IsRunning())
        return state.SkipWithError("the server did not start");
    // With -f curl exits with an error on an HTTP failure status; without it an error page would
    // count as a good download. The body goes to /dev/null, as the client also drops what it
    // reads.
    std::string command = "curl -s -f -o /dev/null ";
    if (bTls)
        command += "--cacert '" + Scratch().dir + "/ca.pem' ";
    command.append("'").append(server.Url("/data/" + std::to_string(kDownloadSize))).append("'");
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            return state.SkipWithError("curl failed");
    state.SetBytesProcessed(state.iterations() * kDownloadSize);
}

// The server's connection count, read through the same connection before and after the
// requests, must not change.
void BM_ClientKeepAlive(benchmark::State& state)
{
    CServer const& server = Server(false);
    if (!server.IsRunning())
        return state.SkipWithError("the server did not start");
    // Made outside the loop, unlike in the download benchmark, because reuse of this one
    // connection is what is measured.
    RUV::CHttpPersistentConnection connection(nullptr, 30);
    std::string const before = Fetch(connection, server.Url("/connections"));
    // An error text in brackets converts to 0 and stops the run here, before it could be compared
    // as if it were a count.
    if (std::atoi(before.c_str()) <= 0)
        return state.SkipWithError(("no connection count: " + before).c_str());
    std::string const url = server.Url("/small");
    for (auto _ : state)
        if (Fetch(connection, url) != "hello")
            return state.SkipWithError(("request failed: " + LastMessage()).c_str());
    std::string const after = Fetch(connection, server.Url("/connections"));
    // The two replies are compared as text. If the client had reconnected during the loop, the
    // server's count would have grown between them.
    if (after != before)
        return state.SkipWithError(("connections used: from " + before + " to " + after).c_str());
    state.SetItemsProcessed(state.iterations());
}

// Each client run beside curl's on the same server.
BENCHMARK(BM_ClientDownload)->ArgName("tls")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Real time is used because curl runs in a child process, whose CPU time is not in the benchmark's
// own, and because the client spends part of its time waiting for the network.
BENCHMARK(BM_CurlDownload)->ArgName("tls")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClientDownload)->ArgName("tls")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlDownload)->ArgName("tls")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The fixed count makes the library run 1000 requests at once, without trial runs to find a
// suitable number.
BENCHMARK(BM_ClientKeepAlive)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
