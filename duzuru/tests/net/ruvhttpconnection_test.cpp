// The persistent connection, fetching with redirects and range-request streams against
// real python3 servers and a python3 proxy on the loopback interface.
#include <duzuru/core/ruverror.h>
#include <duzuru/net/ruvhttp.h>
#include <duzuru/net/ruvhttpconnection.h>
#include <duzuru/net/ruvssl.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/net/ruvtcp.h>
#include <duzuru/core/ruvuri.h>

#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using RUV::CHttpPersistentConnection;
using RUV::CHttpRangeRequestStream;
using RUV::CHttpRequest;
using RUV::CHttpResponse;
using RUV::CObjectPtr;
using RUV::CUri;
using TStream = RUV::IBasicStream<unsigned char>;

std::string TempPath(std::string const& name)
{
    char const* szTmp = std::getenv("PDFTMPDIR");
    static int s_nCounter = 0;
    return std::string(szTmp ? szTmp : "/tmp") + "/" + name + "-" + std::to_string(getpid()) + "-" +
           std::to_string(++s_nCounter);
}

std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One python3 peer: started on a free port of the host, stopped (stdin closed) at the end.
class CScript {
public:
    CScript(char const* szScript, std::string const& host, std::string const& extra = "")
        : m_log(TempPath("log")), m_portFile(TempPath("port"))
    {
        std::string const command = "python3 '" + vorlex_test::SourceDir() + "/" + szScript + "' " + host + " '" +
                                    m_log + "' " + extra + " > '" + m_portFile + "'";
        m_pPipe = popen(command.c_str(), "w");
        for (int i = 0; i < 1000 && m_nPort == 0; ++i) {
            std::string const text = ReadFile(m_portFile);
            if (text.find('\n') != std::string::npos)
                m_nPort = std::atoi(text.c_str());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CScript()
    {
        if (m_pPipe)
            pclose(m_pPipe);
        std::remove(m_log.c_str());
        std::remove(m_portFile.c_str());
    }
    int Port() const { return m_nPort; }
    std::string Url(std::string const& path, std::string const& host = "127.0.0.1",
                    std::string const& scheme = "http", std::string const& userInfo = "") const
    {
        return scheme + "://" + userInfo + host + ":" + std::to_string(m_nPort) + path;
    }
    // The logged requests, one JSON text each.
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(m_log));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    int Connections() const
    {
        int nMax = 0;
        for (auto const& line : Log())
            nMax = std::max(nMax, std::atoi(line.c_str() + line.find("\"conn\": ") + 8));
        return nMax;
    }

private:
    FILE* m_pPipe = nullptr;
    std::string m_log;
    std::string m_portFile;
    int m_nPort = 0;
};

bool Has(std::string const& line, std::string const& part)
{
    return line.find(part) != std::string::npos;
}

TPDFErrorCode LastCode()
{
    RUV::IError* pError = RUV::IError::s_lastError;
    return pError ? pError->GetCode() : 0;
}

std::string LastMessage()
{
    char const* sz = RUV::IError::GetLastErrorMessage();
    return sz ? sz : "";
}

std::string ReadAll(TStream* pStream)
{
    std::string out;
    if (!pStream)
        return "<none: " + LastMessage() + ">";
    unsigned char buffer[4096];
    for (;;) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        out.append(reinterpret_cast<char*>(buffer), n);
    }
    return out;
}

std::string Pattern(long first, long count)
{
    std::string s;
    for (long i = first; i < first + count; ++i)
        s += static_cast<char>(i % 251);
    return s;
}

CObjectPtr<TStream> Get(CHttpPersistentConnection& connection, std::string const& url,
                        RUV::CStringMap<char*> const* pFields = nullptr, CObjectPtr<TStream> pOutput = {},
                        long long nBlockSize = -1)
{
    return connection.GET(CUri(url.c_str()), pFields, pOutput, nBlockSize);
}

TEST(HttpConnection, KeepAliveReusesOneConnection)
{
    CScript server("ruvhttpconnection_server.py", "127.0.0.1");
    ASSERT_NE(server.Port(), 0);
    CHttpPersistentConnection connection(nullptr, 30);
    for (int i = 0; i < 5; ++i) {
        CObjectPtr<TStream> pBody = Get(connection, server.Url("/x" + std::to_string(i)));
        ASSERT_TRUE(pBody) << LastMessage();
        EXPECT_EQ(LastCode(), 0u);
        EXPECT_EQ(ReadAll(pBody), "hello");
    }
    EXPECT_EQ(server.Log().size(), 5u);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_TRUE(Has(server.Log()[0], "\"target\": \"/x0\""));
    EXPECT_TRUE(Has(server.Log()[0], "\"host\": \"127.0.0.1:" + std::to_string(server.Port()) + "\""));

    // An announced close, and a body left unread, each make the next request reconnect.
    EXPECT_EQ(ReadAll(Get(connection, server.Url("/close"))), "closing");
    EXPECT_EQ(connection.GetStream(), nullptr);
    EXPECT_EQ(ReadAll(Get(connection, server.Url("/a"))), "hello");
    EXPECT_EQ(server.Connections(), 2);
    CObjectPtr<TStream> pUnread = Get(connection, server.Url("/data/300000"));
    ASSERT_TRUE(pUnread);
    EXPECT_EQ(ReadAll(Get(connection, server.Url("/b"))), "hello");
    EXPECT_EQ(server.Connections(), 3);
    // A small body the reader already holds counts as unread too.
    CObjectPtr<TStream> pSmall = Get(connection, server.Url("/data/10"));
    ASSERT_TRUE(pSmall);
    EXPECT_EQ(ReadAll(Get(connection, server.Url("/c"))), "hello");
    EXPECT_EQ(server.Connections(), 4);

    // Another port of the same host reconnects.
    CScript other("ruvhttpconnection_server.py", "127.0.0.1");
    EXPECT_EQ(ReadAll(Get(connection, other.Url("/d"))), "hello");
    EXPECT_EQ(other.Connections(), 1);
}

TEST(HttpConnection, Ipv6AndFailedConnect)
{
    CScript server("ruvhttpconnection_server.py", "::1");
    if (server.Port() == 0)
        GTEST_SKIP() << "no IPv6 loopback";
    CHttpPersistentConnection connection(nullptr, 30);
    EXPECT_EQ(ReadAll(Get(connection, server.Url("/v6", "[::1]"))), "hello");
    EXPECT_TRUE(Has(server.Log()[0], "\"host\": \"[::1]:" + std::to_string(server.Port()) + "\""));

    CHttpPersistentConnection probe(nullptr, 30);
    EXPECT_TRUE(probe.TestConnection(RUV::CUriAuthority(("[::1]:" + std::to_string(server.Port())).c_str()), false));
    // A port nobody listens on: the connect error of the last attempt.
    CHttpPersistentConnection none(nullptr, 30);
    EXPECT_FALSE(Get(none, "http://127.0.0.1:1/"));
    EXPECT_NE(LastCode(), 0u);
}

TEST(HttpConnection, RequestFieldsAndRefusals)
{
    CScript server("ruvhttpconnection_server.py", "127.0.0.1");
    CHttpPersistentConnection connection(nullptr, 30);

    CHttpRequest request(CHttpRequest::eGet, CUri(server.Url("/auth?q=1", "127.0.0.1", "http", "user:pw@").c_str()));
    CHttpResponse response;
    ASSERT_TRUE(connection.Request(request, response)) << LastMessage();
    EXPECT_EQ(response.GetStatus(), 200u);
    EXPECT_EQ(ReadAll(response.GetBody()), "hello");
    EXPECT_STREQ(request.GetTarget().GetText(), "/auth?q=1");

    CHttpRequest plain(CHttpRequest::eGet, CUri(server.Url("/plain").c_str()));
    plain.SetHeaderField("Authorization", "Bearer token");
    CHttpResponse plainResponse;
    ASSERT_TRUE(connection.Request(plain, plainResponse));
    EXPECT_EQ(ReadAll(plainResponse.GetBody()), "hello");

    // HEAD reads no body although the response announces one.
    CHttpRequest head(CHttpRequest::eHead, CUri(server.Url("/data/5000").c_str()));
    CHttpResponse headResponse;
    ASSERT_TRUE(connection.Request(head, headResponse));
    EXPECT_STREQ(headResponse.GetHeaderField("Content-Length"), "5000");

    std::vector<std::string> const log = server.Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(Has(log[0], "\"authorization\": \"Basic dXNlcjpwdw==\""));
    EXPECT_TRUE(Has(log[0], "\"target\": \"/auth?q=1\""));
    EXPECT_TRUE(Has(log[1], "\"authorization\": \"Bearer token\""));
    EXPECT_EQ(server.Connections(), 1);

    struct {
        char const* szUrl;
    } const refusals[] = {{"/no/scheme"}, {"ftp://127.0.0.1/x"}, {"http:/no-authority"}};
    for (auto const& c : refusals) {
        CHttpRequest bad(CHttpRequest::eGet, CUri(c.szUrl));
        CHttpResponse badResponse;
        EXPECT_FALSE(connection.Request(bad, badResponse)) << c.szUrl;
        EXPECT_EQ(LastCode(), 0u) << c.szUrl;
    }
    CHttpRequest injected(CHttpRequest::eGet, CUri(server.Url("/a\r\nX-Injected: 1").c_str()));
    CHttpResponse injectedResponse;
    EXPECT_FALSE(connection.Request(injected, injectedResponse));
    EXPECT_EQ(server.Log().size(), 3u);
}

TEST(HttpFetch, RedirectsOfEveryKind)
{
    CScript server("ruvhttpconnection_server.py", "127.0.0.1");
    CHttpPersistentConnection connection(nullptr, 30);
    for (char const* szCode : {"301", "302", "303", "307", "308"}) {
        EXPECT_EQ(ReadAll(Get(connection, server.Url(std::string("/hops/2?code=") + szCode))), "done") << szCode;
        EXPECT_EQ(ReadAll(Get(connection, server.Url(std::string("/redirect?code=") + szCode + "&to=/hops/0"))),
                  "done")
            << szCode;
        std::string const absolute = server.Url("/hops/0");
        EXPECT_EQ(ReadAll(Get(connection, server.Url(std::string("/redirect?code=") + szCode + "&to=" + absolute))),
                  "done")
            << szCode;
    }
    EXPECT_EQ(server.Connections(), 1);

    // Ten hops are followed, the eleventh fails.
    EXPECT_EQ(ReadAll(Get(connection, server.Url("/hops/10"))), "done");
    size_t const nBefore = server.Log().size();
    EXPECT_FALSE(Get(connection, server.Url("/hops/11")));
    EXPECT_EQ(LastCode(), 0x80300023u);
    EXPECT_EQ(LastMessage(), "Too many HTTP redirections.");
    EXPECT_EQ(server.Log().size(), nBefore + 11);

    connection.SetMaxRedirects(0);
    EXPECT_FALSE(Get(connection, server.Url("/hops/1")));
    EXPECT_EQ(LastCode(), 0x80300023u);
    connection.SetMaxRedirects(-1);
    size_t const nCount = server.Log().size();
    EXPECT_FALSE(Get(connection, server.Url("/x")));
    EXPECT_EQ(LastCode(), 0x80300023u);
    EXPECT_EQ(server.Log().size(), nCount);
}

TEST(HttpFetch, StatusJudgement)
{
    CScript server("ruvhttpconnection_server.py", "127.0.0.1");
    CHttpPersistentConnection connection(nullptr, 30);
    EXPECT_TRUE(Get(connection, server.Url("/status/204")));
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(ReadAll(Get(connection, server.Url("/status/206"))), "status body");
    for (char const* szPath : {"/status/300", "/status/304", "/status/404", "/status/500", "/noloc?code=302"}) {
        EXPECT_FALSE(Get(connection, server.Url(szPath, "127.0.0.1", "http", "secret:pw@"))) << szPath;
        EXPECT_EQ(LastCode(), 0x80300020u) << szPath;
        std::string const message = LastMessage();
        EXPECT_NE(message.find("Server returned HTTP status code"), std::string::npos) << message;
        EXPECT_NE(message.find(server.Url(szPath)), std::string::npos) << message;
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    }
}

TEST(HttpFetch, CredentialsStayWithTheirOrigin)
{
    CScript home("ruvhttpconnection_server.py", "127.0.0.1");
    CScript away("ruvhttpconnection_server.py", "127.0.0.1");
    CHttpPersistentConnection connection(nullptr, 30);
    RUV::CStringMap<char*> fields;
    fields.AddEntry("X-Secret", "s3");

    // Same origin: user info and extra fields go along.
    EXPECT_EQ(ReadAll(Get(connection, home.Url("/hops/1", "127.0.0.1", "http", "user:pw@"), &fields)), "done");
    std::vector<std::string> log = home.Log();
    ASSERT_EQ(log.size(), 2u);
    for (auto const& line : log) {
        EXPECT_TRUE(Has(line, "\"authorization\": \"Basic dXNlcjpwdw==\"")) << line;
        EXPECT_TRUE(Has(line, "\"x-secret\": \"s3\"")) << line;
    }

    // Another port: neither the user info nor the caller's fields, nor a caller's
    // Authorization, reach it.
    RUV::CStringMap<char*> withAuth;
    withAuth.AddEntry("Authorization", "Bearer abc");
    withAuth.AddEntry("X-Secret", "s3");
    std::string const target = away.Url("/landing");
    EXPECT_EQ(ReadAll(Get(connection, home.Url("/redirect?to=" + target, "127.0.0.1", "http", "user:pw@"), &withAuth)),
              "hello");
    EXPECT_EQ(ReadAll(Get(connection, home.Url("/redirect?to=" + target, "127.0.0.1", "http"), &withAuth)), "hello");
    log = away.Log();
    ASSERT_EQ(log.size(), 2u);
    for (auto const& line : log) {
        EXPECT_FALSE(Has(line, "authorization")) << line;
        EXPECT_FALSE(Has(line, "x-secret")) << line;
    }
    // Same host named by another name is another origin too.
    EXPECT_EQ(ReadAll(Get(connection, home.Url("/redirect?to=" + home.Url("/h", "localhost"), "127.0.0.1", "http",
                                                  "user:pw@"))),
              "hello");
    EXPECT_FALSE(Has(home.Log().back(), "authorization"));
}

TEST(HttpFetch, WholeDownloadsIntoTheOutputStream)
{
    CScript server("ruvhttpconnection_server.py", "127.0.0.1");
    CHttpPersistentConnection connection(nullptr, 30);
    long long const nBlock = 1000;
    struct {
        std::string path;
        std::string lastMethods;
    } const cases[] = {
        {"/data/4999", "HEAD GET"},
        {"/data/6000?ranges=none", "HEAD GET"},
        {"/data/6000?ranges=omit", "HEAD GET"},
        {"/data/6000?length=-1", "HEAD GET"},
    };
    for (auto const& c : cases) {
        CObjectPtr<TStream> pOut = new RUV::CMemoryStream();
        CObjectPtr<TStream> pResult = Get(connection, server.Url(c.path), nullptr, pOut, nBlock);
        ASSERT_EQ(pResult.get(), pOut.get()) << c.path << LastMessage();
        EXPECT_EQ(pResult->Tell(), 0);
        long const nSize = std::atol(c.path.c_str() + 6);
        EXPECT_EQ(ReadAll(pResult), Pattern(0, nSize)) << c.path;
        std::vector<std::string> const log = server.Log();
        EXPECT_TRUE(Has(log[log.size() - 2], "\"method\": \"HEAD\"")) << c.path;
        EXPECT_TRUE(Has(log.back(), "\"method\": \"GET\"")) << c.path;
        EXPECT_FALSE(Has(log.back(), "\"range\"")) << c.path;
    }
    CObjectPtr<TStream> pOut = new RUV::CMemoryStream();
    EXPECT_FALSE(Get(connection, server.Url("/data/6000?length=abc"), nullptr, pOut, nBlock));
    EXPECT_EQ(LastCode(), 0x80300022u);
    // A redirect answer to the probe is followed and probed again.
    size_t const nBefore = server.Log().size();
    CObjectPtr<TStream> pResult = Get(connection, server.Url("/redirect?to=/data/4000"), nullptr, pOut, nBlock);
    ASSERT_TRUE(pResult);
    std::vector<std::string> const log = server.Log();
    ASSERT_EQ(log.size(), nBefore + 3);
    EXPECT_TRUE(Has(log[nBefore], "\"method\": \"HEAD\""));
    EXPECT_TRUE(Has(log[nBefore + 1], "\"method\": \"HEAD\""));
    EXPECT_TRUE(Has(log[nBefore + 2], "\"method\": \"GET\""));
}

int CountRanges(CScript const& server)
{
    int n = 0;
    for (auto const& line : server.Log())
        n += Has(line, "\"range\": ") ? 1 : 0;
    return n;
}

TEST(HttpRange, LoadsBlockByBlockOverOneConnection)
{
    CScript server("ruvhttpconnection_server.py", "127.0.0.1");
    CHttpPersistentConnection connection(nullptr, 30);
    long long const nBlock = 1000;
    long const nSize = 9500; // ten blocks, the last one short
    CObjectPtr<TStream> pCache = new RUV::CMemoryStream();
    RUV::CStringMap<char*> fields;
    fields.AddEntry("X-Extra", "1");
    CObjectPtr<TStream> pStream = Get(connection, server.Url("/data/9500"), &fields, pCache, nBlock);
    ASSERT_TRUE(pStream) << LastMessage();
    auto* pRange = dynamic_cast<CHttpRangeRequestStream*>(pStream.get());
    ASSERT_NE(pRange, nullptr);
    EXPECT_EQ(connection.GetStream(), nullptr);
    EXPECT_EQ(pStream->GetLength(), nSize);
    EXPECT_EQ(pRange->GetBlockCount(), 10u);
    EXPECT_EQ(CountRanges(server), 0);

    // One byte in the middle: one request for its block only.
    ASSERT_TRUE(pStream->Seek(4500));
    unsigned char byte = 0;
    EXPECT_EQ(pStream->Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 4500 % 251);
    EXPECT_EQ(CountRanges(server), 1);
    EXPECT_TRUE(Has(server.Log().back(), "\"range\": \"bytes=4000-4999\""));
    EXPECT_TRUE(Has(server.Log().back(), "\"x-extra\": \"1\""));

    // Read2 stops at the block end, Read delivers the whole count.
    ASSERT_TRUE(pStream->Seek(500));
    unsigned char buffer[3000];
    EXPECT_EQ(pStream->Read2(buffer, sizeof buffer), 500);
    ASSERT_TRUE(pStream->Seek(0));
    std::string const all = ReadAll(pStream);
    EXPECT_EQ(all, Pattern(0, nSize));
    EXPECT_EQ(CountRanges(server), 10);
    EXPECT_TRUE(Has(server.Log().back(), "\"range\": \"bytes=9000-9999\""));
    EXPECT_EQ(pRange->GetLoadedCount(), 10u);
    EXPECT_EQ(pRange->GetConnection().GetStream(), nullptr);
    EXPECT_EQ(server.Connections(), 1);

    ASSERT_TRUE(pStream->Seek(0));
    EXPECT_EQ(ReadAll(pStream), all);
    EXPECT_EQ(CountRanges(server), 10);
    EXPECT_EQ(pStream->Read(buffer, 1), 0u);
    EXPECT_EQ(pStream->Write(buffer, 1), 0u);
}

TEST(HttpRange, RefusesAnswersThatDoNotFitTheRequest)
{
    CScript server("ruvhttpconnection_server.py", "127.0.0.1");
    long long const nBlock = 1000;
    struct {
        char const* szBad;
        TPDFErrorCode code;
    } const cases[] = {
        {"status200", 0x80300020u}, {"norange", 0x80300022u}, {"star", 0x80300022u},  {"garbage", 0x80300022u},
        {"first", 0x80300022u},     {"last", 0x80300022u},    {"total", 0x80300022u},
    };
    for (auto const& c : cases) {
        CHttpPersistentConnection connection(nullptr, 30);
        CObjectPtr<TStream> pCache = new RUV::CMemoryStream();
        CObjectPtr<TStream> pStream =
            Get(connection, server.Url(std::string("/data/6000?bad=") + c.szBad), nullptr, pCache, nBlock);
        ASSERT_TRUE(pStream) << c.szBad;
        ASSERT_TRUE(pStream->Seek(3000));
        unsigned char buffer[10];
        EXPECT_EQ(pStream->Read2(buffer, sizeof buffer), -1) << c.szBad;
        EXPECT_EQ(LastCode(), c.code) << c.szBad;
        // Nothing reached the cache.
        EXPECT_EQ(pCache->GetLength(), 0) << c.szBad;
        EXPECT_EQ(pStream->Tell(), 3000) << c.szBad;
    }
    {
        CHttpPersistentConnection connection(nullptr, 30);
        CObjectPtr<TStream> pStream = Get(connection, server.Url("/data/6000?bad=status200"), nullptr,
                                          new RUV::CMemoryStream(), nBlock);
        unsigned char byte;
        EXPECT_EQ(pStream->Read2(&byte, 1), -1);
        EXPECT_NE(LastMessage().find("200"), std::string::npos);
    }
    // A short answer leaves the block unloaded and it is asked for again.
    CHttpPersistentConnection connection(nullptr, 30);
    CObjectPtr<TStream> pStream =
        Get(connection, server.Url("/data/6000?bad=short"), nullptr, new RUV::CMemoryStream(), nBlock);
    ASSERT_TRUE(pStream);
    int const nBefore = CountRanges(server);
    unsigned char byte;
    EXPECT_EQ(pStream->Read2(&byte, 1), -1);
    EXPECT_EQ(pStream->Read2(&byte, 1), -1);
    EXPECT_EQ(CountRanges(server), nBefore + 2);
}

TEST(HttpProxy, PlainRequestsInAbsoluteForm)
{
    CScript proxy("ruvhttpconnection_proxy.py", "127.0.0.1", "puser:ppw");
    CUri proxyUri(("http://puser:ppw@127.0.0.1:" + std::to_string(proxy.Port())).c_str());
    CHttpPersistentConnection connection(&proxyUri, 30);
    EXPECT_TRUE(connection.IsProxyInUse());
    CObjectPtr<TStream> pBody = Get(connection, "http://user:pw@origin.invalid:8080/path?q");
    ASSERT_TRUE(pBody) << LastMessage();
    EXPECT_EQ(ReadAll(pBody), "proxied http://origin.invalid:8080/path?q");
    std::vector<std::string> const log = proxy.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Has(log[0], "\"proxy-authorization\": \"Basic cHVzZXI6cHB3\""));
    EXPECT_TRUE(Has(log[0], "\"authorization\": \"Basic dXNlcjpwdw==\""));
    EXPECT_TRUE(Has(log[0], "\"host\": \"origin.invalid:8080\""));

    // The same proxy again keeps things; a bad scheme is refused and changes nothing.
    CUri same(("http://127.0.0.1:" + std::to_string(proxy.Port())).c_str());
    CUri bad("socks://127.0.0.1:1");
    EXPECT_FALSE(connection.SetProxy(&bad));
    EXPECT_TRUE(connection.IsProxyInUse());
    EXPECT_EQ(ReadAll(Get(connection, "http://origin.invalid/x")), "proxied http://origin.invalid/x");
    // A TLS context set for later https requests does not cost the plain ones their
    // proxy credentials.
    connection.SetSslContext(new RUV::CSslContext(RUV::eSslModeClient));
    EXPECT_EQ(ReadAll(Get(connection, "http://origin.invalid/y")), "proxied http://origin.invalid/y");
    EXPECT_TRUE(Has(proxy.Log().back(), "\"proxy-authorization\": \"Basic cHVzZXI6cHB3\""));
    EXPECT_TRUE(connection.SetProxy(nullptr));
    EXPECT_FALSE(connection.IsProxyInUse());
}

// The certificates of ruvssl_certs.sh, made once per test program.
std::string const& Certs()
{
    static std::string const dir = [] {
        std::string const out = TempPath("certs");
        std::string const command = "bash '" + vorlex_test::SourceDir() + "/ruvssl_certs.sh' '" + out + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "making the test certificates failed";
        return out;
    }();
    return dir;
}

CObjectPtr<RUV::CSslContext> TrustingContext()
{
    CObjectPtr<RUV::CSslContext> pContext = new RUV::CSslContext(RUV::eSslModeClient);
    EXPECT_TRUE(pContext->AddTrustedCertificate((Certs() + "/ca.pem").c_str()));
    pContext->SetSslVerifyServerCertificate(true);
    return pContext;
}

TEST(HttpTls, IpHostsAreCheckedAgainstTheCertificateAddresses)
{
    std::string const certs = Certs();
    CScript good("ruvhttpconnection_server.py", "127.0.0.1", "'" + certs + "/ip.pem' '" + certs + "/ip.key'");
    CScript named("ruvhttpconnection_server.py", "127.0.0.1", "'" + certs + "/dnsip.pem' '" + certs + "/dnsip.key'");
    CObjectPtr<RUV::CSslContext> pContext = TrustingContext();
    {
        CHttpPersistentConnection connection(nullptr, 30);
        connection.SetSslContext(pContext);
        EXPECT_EQ(ReadAll(Get(connection, good.Url("/s", "127.0.0.1", "https"))), "hello") << LastMessage();
        EXPECT_EQ(ReadAll(Get(connection, good.Url("/t", "127.0.0.1", "https"))), "hello");
        EXPECT_EQ(good.Connections(), 1);
    }
    {
        // A certificate naming the address only as a DNS name does not do for an IP host.
        CHttpPersistentConnection connection(nullptr, 30);
        connection.SetSslContext(pContext);
        EXPECT_FALSE(Get(connection, named.Url("/s", "127.0.0.1", "https")));
        EXPECT_NE(LastCode(), 0u);
        EXPECT_EQ(named.Log().size(), 0u);
    }
    {
        // From https down to http: no credentials follow.
        CScript plain("ruvhttpconnection_server.py", "127.0.0.1");
        CHttpPersistentConnection connection(nullptr, 30);
        connection.SetSslContext(pContext);
        RUV::CStringMap<char*> fields;
        fields.AddEntry("Authorization", "Bearer t");
        std::string const url = good.Url("/redirect?to=" + plain.Url("/down"), "127.0.0.1", "https", "user:pw@");
        EXPECT_EQ(ReadAll(Get(connection, url, &fields)), "hello");
        EXPECT_TRUE(Has(good.Log().back(), "\"authorization\": \"Basic dXNlcjpwdw==\""));
        ASSERT_EQ(plain.Log().size(), 1u);
        EXPECT_FALSE(Has(plain.Log()[0], "authorization")) << plain.Log()[0];
    }
}

TEST(HttpProxy, ConnectTunnelWithProxyCredentials)
{
    std::string const certs = Certs();
    CScript origin("ruvhttpconnection_server.py", "127.0.0.1", "'" + certs + "/ip.pem' '" + certs + "/ip.key'");
    CScript proxy("ruvhttpconnection_proxy.py", "127.0.0.1", "puser:ppw");
    CUri proxyUri(("http://puser:ppw@127.0.0.1:" + std::to_string(proxy.Port())).c_str());
    CHttpPersistentConnection connection(&proxyUri, 30);
    connection.SetSslContext(TrustingContext());
    EXPECT_EQ(ReadAll(Get(connection, origin.Url("/in", "127.0.0.1", "https"))), "hello") << LastMessage();
    EXPECT_EQ(ReadAll(Get(connection, origin.Url("/again", "127.0.0.1", "https"))), "hello");
    std::vector<std::string> const log = proxy.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Has(log[0], "\"method\": \"CONNECT\""));
    EXPECT_TRUE(Has(log[0], "\"target\": \"127.0.0.1:" + std::to_string(origin.Port()) + "\""));
    EXPECT_TRUE(Has(log[0], "\"proxy-authorization\": \"Basic cHVzZXI6cHB3\""));
    ASSERT_EQ(origin.Log().size(), 2u);
    EXPECT_FALSE(Has(origin.Log()[0], "proxy-authorization"));
    EXPECT_EQ(origin.Connections(), 1);

    // Wrong proxy credentials: the refused tunnel is a status error naming the tunnel.
    CUri wrongUri(("http://puser:nope@127.0.0.1:" + std::to_string(proxy.Port())).c_str());
    CHttpPersistentConnection refused(&wrongUri, 30);
    EXPECT_FALSE(Get(refused, origin.Url("/x", "127.0.0.1", "https")));
    EXPECT_EQ(LastCode(), 0x80300020u);
    EXPECT_NE(LastMessage().find("407"), std::string::npos) << LastMessage();
}

} // namespace
