#include <duzuru/net/ruvhttpclient.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/net/ruvtcp.h>

#include "core/ruverror_testutil.h"
#include "ruvhttp_testutil.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

using RUV::CHTTP;
using RUV::CObjectPtr;
using RUV::CURL;
using RUV::CURLStream;
using httptest::CPeer;
using httptest::ReadRest;

namespace {

// Keeps every error reported to it.
class CCollectingContext : public RUV::IErrorContext {
public:
    ~CCollectingContext() override
    {
        for (RUV::CContextError* p : m_errors)
            delete p;
    }

    std::vector<RUV::CContextError*> const& Errors() const { return m_errors; }
    std::string Messages() const
    {
        std::string all;
        for (RUV::CContextError* p : m_errors)
            all += errtest::Message(*p) + "\n";
        return all;
    }

protected:
    RUV::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(RUV::CContextError* pError) override { m_errors.push_back(pError); }
    void OnReport(TPDFErrorCode code, va_list) override { m_errors.push_back(new RUV::CError(code)); }
    void OnAddContextInfo(RUV::CContextError*) override {}

private:
    std::vector<RUV::CContextError*> m_errors;
};

std::vector<unsigned short> Wide(char const* sz)
{
    std::vector<unsigned short> w;
    for (; *sz; ++sz)
        w.push_back(static_cast<unsigned char>(*sz));
    w.push_back(0);
    return w;
}

std::string PeerBody()
{
    std::string printable;
    for (int c = 32; c < 127; ++c)
        printable += static_cast<char>(c);
    return "hello, world: " + printable + printable + printable;
}

struct CFetched {
    bool bValid = false;
    std::string body;
    std::string fileName;
    std::string messages;
    std::vector<uint32_t> codes;
    std::string head;
};

CFetched Open(std::string const& scenario, std::string const& userInfo = "", std::string const& suffix = "")
{
    CFetched result;
    CPeer peer("127.0.0.1", scenario);
    std::string const url = "http://" + userInfo + "127.0.0.1:" + std::to_string(peer.Port()) + "/" + scenario + suffix;
    CCollectingContext context;
    CObjectPtr<RUV::IBasicStream<unsigned char>> stream = CURLStream::Create(url.c_str(), &context);
    result.bValid = stream->IsValid();
    if (result.bValid)
        result.body = ReadRest(stream.get());
    if (char const* sz = stream->GetFileName())
        result.fileName = sz;
    result.messages = context.Messages();
    for (auto* p : context.Errors())
        result.codes.push_back(p->GetCode());
    stream = nullptr;
    peer.Finish();
    result.head = peer.Head();
    return result;
}

// A file holding the answer of a "raw" peer, removed with the object.
class CAnswerFile {
public:
    explicit CAnswerFile(std::string const& bytes)
    {
        char const* szDir = std::getenv("PDFTMPDIR");
        std::string pattern = std::string(szDir && *szDir ? szDir : "/tmp") + "/ruvhttp-answer-XXXXXX";
        int const fd = mkstemp(pattern.data());
        if (fd >= 0) {
            m_path = pattern;
            size_t nDone = 0;
            while (nDone < bytes.size()) {
                ssize_t const n = write(fd, bytes.data() + nDone, bytes.size() - nDone);
                if (n <= 0)
                    break;
                nDone += static_cast<size_t>(n);
            }
            close(fd);
        }
    }
    ~CAnswerFile()
    {
        if (!m_path.empty())
            unlink(m_path.c_str());
    }
    CAnswerFile(CAnswerFile const&) = delete;
    CAnswerFile& operator=(CAnswerFile const&) = delete;

    // The peer's case argument.
    std::string Scenario() const { return "raw '" + m_path + "'"; }

private:
    std::string m_path;
};

// One exchange with a peer answering exactly these bytes, read by the client itself.
struct CExchange {
    int nStatus = -1;
    bool bBody = false;
    std::string body;
    uint32_t lastError = 0;
};

CExchange Exchange(std::string const& response)
{
    CExchange result;
    CAnswerFile const answer(response);
    CPeer peer("127.0.0.1", answer.Scenario());
    {
        CHTTP client;
        if (!client.Connect("127.0.0.1", peer.Port(), nullptr, 0, 20) ||
            !client.SendRequest("/raw", CHTTP::eGet, nullptr, 0))
            return result;
        CObjectPtr<RUV::IBasicStream<unsigned char>> body = client.ReceiveResponse(&result.nStatus);
        result.lastError = RUV::IError::s_lastError->GetCode();
        result.bBody = body.IsValid();
        if (body)
            result.body = ReadRest(body.get());
    }
    peer.Finish();
    return result;
}

// curl's exit status for the same answer: 0 when it takes the body.
int CurlStatus(std::string const& response)
{
    CAnswerFile const answer(response);
    CPeer peer("127.0.0.1", answer.Scenario());
    std::string const command =
        "curl -s -o /dev/null --max-time 20 'http://127.0.0.1:" + std::to_string(peer.Port()) + "/raw'";
    int const r = std::system(command.c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// Sets the URL streams' limits for one test and puts the defaults back.
struct CTimeoutScope {
    CTimeoutScope(int nConnect, int nRead, int nDeadline) { CURLStream::SetTimeouts(nConnect, nRead, nDeadline); }
    ~CTimeoutScope()
    {
        CURLStream::SetTimeouts(CURLStream::kDefaultConnectTimeout, CURLStream::kDefaultReadTimeout,
                                CURLStream::kDefaultDeadline);
    }
};

} // namespace

TEST(HttpClientText, Base64)
{
    struct {
        char const* szIn;
        char const* szOut;
    } const cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"user:pass", "dXNlcjpwYXNz"},
        {"\xff\xfe\xfd", "//79"},
    };
    for (auto const& c : cases) {
        char out[64];
        RUV::base64encode(c.szIn, out);
        EXPECT_STREQ(out, c.szOut) << c.szIn;
    }
}

TEST(HttpClientText, UrlSplitting)
{
    struct {
        char const* szUrl;
        char const* szHost;
        int nPort;
        char const* szPath;
        char const* szUserInfo;
        char const* szText;
    } const cases[] = {
        {"http://example.org", "example.org", 80, "/", nullptr, "http://example.org/"},
        {"http://example.org:8080/a/b?q=1&r", "example.org", 8080, "/a/b?q=1&r", nullptr,
         "http://example.org/a/b?q=1&r"},
        {"http://us%65r:p%40ss@host/x", "host", 80, "/x", "user:p@ss", "http://host/x"},
        {"http://host/a@b", "host", 80, "/a@b", nullptr, "http://host/a@b"},
        {"http://[::1]:8081/v6", "[::1]", 8081, "/v6", nullptr, "http://[::1]/v6"},
        {"host:81", "host", 81, "/", nullptr, "http://host/"},
    };
    for (auto const& c : cases) {
        CURL url(c.szUrl);
        EXPECT_STREQ(url.GetHost(), c.szHost) << c.szUrl;
        EXPECT_EQ(url.GetPort(), c.nPort) << c.szUrl;
        EXPECT_STREQ(url.GetPath(), c.szPath) << c.szUrl;
        EXPECT_STREQ(url.GetUserInfo(), c.szUserInfo) << c.szUrl;
        EXPECT_STREQ(url.GetUrl(), c.szText) << c.szUrl;
    }
    CURL none(nullptr);
    EXPECT_EQ(none.GetHost(), nullptr);
    EXPECT_STREQ(none.GetUrl(), "");
}

TEST(HttpClientText, PercentDecodingAndUrlTest)
{
    struct {
        char const* szIn;
        char const* szOut;
    } const cases[] = {{"%41", "A"}, {"%4g", "%4g"}, {"a%4", "a%4"}, {"ab%", "ab%"}, {"%2B+%2b", "++" "+"},
                       {"%%41", "%A"}};
    for (auto const& c : cases) {
        char out[32];
        uint64_t const n = CURL::URLDecode(out, c.szIn, std::strlen(c.szIn));
        EXPECT_EQ(std::string(out, n), c.szOut) << c.szIn;
    }
    EXPECT_TRUE(CURL::IsURL(Wide("http://x").data()));
    EXPECT_TRUE(CURL::IsURL(Wide("https://x").data()));
    EXPECT_FALSE(CURL::IsURL(Wide("HTTP://x").data()));
    EXPECT_FALSE(CURL::IsURL(Wide("ftp://x").data()));
    EXPECT_FALSE(CURL::IsURL(nullptr));
}

TEST(HttpClient, RequestHeaderText)
{
    CHTTP client;
    EXPECT_STREQ(client.GetField("User-Agent"), "Orvanta(TM) Library");
    EXPECT_TRUE(client.SetField("X-A", "1"));
    EXPECT_TRUE(client.SetField("User-Agent", "other"));
    EXPECT_FALSE(client.SetField("X-B", nullptr));
    EXPECT_FALSE(client.SetField("X-B", "a\r\nX-Injected: 1"));
    EXPECT_FALSE(client.SetField("X-B\n", "a"));
    EXPECT_TRUE(client.RemoveField("X-A"));
    EXPECT_TRUE(client.RemoveField("X-None"));
    EXPECT_TRUE(client.SetBasicAuthorization("user:pass"));
    EXPECT_FALSE(client.SetProxyAuthorization(std::string(193, 'x').c_str()));
    EXPECT_TRUE(client.SetProxyAuthorization(std::string(192, 'x').c_str()));
    EXPECT_EQ(std::strlen(client.GetField("Proxy-Authorization")), 6u + 256u);

    char buffer[2048];
    ASSERT_TRUE(client.GetRequestHeader("/p?q", CHTTP::ePost, 12, buffer, sizeof buffer));
    std::string const post = buffer;
    EXPECT_EQ(post.substr(0, post.find("Proxy-Authorization")),
              "POST /p?q HTTP/1.1\r\nUser-Agent: other\r\nAuthorization: Basic dXNlcjpwYXNz\r\n");
    EXPECT_NE(post.find("\r\nContent-Length: 12\r\n\r\n"), std::string::npos);
    ASSERT_TRUE(client.GetRequestHeader(nullptr, CHTTP::eGet, 12, buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer).find("Content-Length"), std::string::npos);
    EXPECT_EQ(std::string(buffer).substr(0, 16), "GET / HTTP/1.1\r\n");
    EXPECT_FALSE(client.GetRequestHeader("/", static_cast<CHTTP::TMethod>(3), 0, buffer, sizeof buffer));
    EXPECT_FALSE(client.GetRequestHeader("/a\r\nX: y", CHTTP::eGet, 0, buffer, sizeof buffer));
    EXPECT_FALSE(client.GetRequestHeader("/", CHTTP::eGet, 0, buffer, 40));
}

TEST(HttpClient, HostFieldAndUploads)
{
    for (char const* szHost : {"127.0.0.1", "::1"}) {
        RUV::CTcpAddressResolver probe(szHost, 0, RUV::CTcpAddress::eFamilyUnspecified);
        CObjectPtr<RUV::CTcpListener> listener =
            probe.IsValid() ? new RUV::CTcpListener(probe.GetAddress(), 1) : nullptr;
        if (!listener || !listener->IsValid())
            continue;
        listener = nullptr;
        CPeer peer(szHost, "echo");
        {
        CHTTP client;
        ASSERT_TRUE(client.Connect(szHost, peer.Port(), nullptr, 0, 20));
        std::string const body(20000, 'u');
        CObjectPtr<RUV::CMemoryStream> upload = new RUV::CMemoryStream(body.data(), body.size());
        ASSERT_TRUE(client.SendRequest("/put", CHTTP::ePut, upload.get()));
        int nStatus = -1;
        CObjectPtr<RUV::IBasicStream<unsigned char>> answer = client.ReceiveResponse(&nStatus);
        EXPECT_EQ(nStatus, 200);
        ASSERT_TRUE(answer.IsValid());
        EXPECT_TRUE(ReadRest(answer.get()) == body);
        }
        peer.Finish();
        EXPECT_EQ(peer.Framing(), "length=20000");
        std::string const expectedHost = "Host: " + std::string(szHost) + ":" + std::to_string(peer.Port()) + "\r\n";
        EXPECT_NE(peer.Head().find(expectedHost), std::string::npos) << peer.Head();
        EXPECT_NE(peer.Head().find("User-Agent: Orvanta(TM) Library\r\n"), std::string::npos);
    }
    CHTTP client;
    EXPECT_FALSE(client.SendRequest("/", CHTTP::ePost, nullptr, 3));
    EXPECT_FALSE(client.Connect(nullptr, 80, nullptr, 0, 1));
    EXPECT_FALSE(client.Connect(std::string(300, 'h').c_str(), 80, nullptr, 0, 1));
}

TEST(UrlStream, FetchesAsCurlDoes)
{
    std::string const expected = PeerBody();
    for (char const* szScenario : {"fixed", "chunked", "interim"}) {
        CFetched const got = Open(szScenario, "", "?q=1");
        EXPECT_TRUE(got.bValid) << szScenario << got.messages;
        EXPECT_EQ(got.body, expected) << szScenario;
        EXPECT_TRUE(got.codes.empty()) << got.messages;
        EXPECT_EQ(got.head.substr(0, 5 + std::strlen(szScenario) + 4 + 9),
                  "GET /" + std::string(szScenario) + "?q=1 HTTP/1.1");

        CPeer peer("127.0.0.1", szScenario);
        EXPECT_EQ(httptest::CurlBody("http://127.0.0.1:" + std::to_string(peer.Port()) + "/"), expected);
    }
}

TEST(UrlStream, LargeChunkedBodyMovesToATemporaryFile)
{
    std::string expected;
    for (int i = 0; i < 40000; ++i)
        expected += PeerBody();
    ASSERT_GT(expected.size(), 10485759u);
    CFetched const got = Open("bigchunked");
    EXPECT_TRUE(got.bValid) << got.messages;
    EXPECT_EQ(got.body.size(), expected.size());
    EXPECT_TRUE(got.body == expected);
}

TEST(UrlStream, CredentialsGoToTheHeaderOnly)
{
    CFetched const got = Open("fixed", "us%65r:secret@");
    EXPECT_TRUE(got.bValid);
    EXPECT_NE(got.head.find("\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos) << got.head;
    EXPECT_EQ(got.fileName.find("secret"), std::string::npos);
    EXPECT_EQ(got.fileName.substr(0, 17), "http://127.0.0.1/");

    CFetched const failed = Open("status404", "user:secret@");
    EXPECT_FALSE(failed.bValid);
    ASSERT_EQ(failed.codes, std::vector<uint32_t>{0x80300020u});
    EXPECT_EQ(failed.messages.find("secret"), std::string::npos) << failed.messages;
    EXPECT_NE(failed.messages.find("Server returned HTTP status code 404 for URL http://127.0.0.1:"),
              std::string::npos)
        << failed.messages;
}

TEST(UrlStream, Failures)
{
    struct {
        char const* szScenario;
        uint32_t code;
        char const* szText;
    } const cases[] = {
        {"status404", 0x80300020u, "Server returned HTTP status code 404 for URL"},
        {"closed", 0x80300020u, "Server returned HTTP status code 503 for URL"},
        {"nolength", 0x80300020u, "Server returned HTTP status code 200 for URL"},
        {"noreason", 0x8030001Eu, "TCP failed to send http://127.0.0.1:"},
    };
    for (auto const& c : cases) {
        CFetched const got = Open(c.szScenario);
        EXPECT_FALSE(got.bValid) << c.szScenario;
        ASSERT_EQ(got.codes, std::vector<uint32_t>{c.code}) << c.szScenario << got.messages;
        EXPECT_NE(got.messages.find(c.szText), std::string::npos) << got.messages;
    }

    // Nobody listens on a port just freed.
    int nPort = 0;
    {
        RUV::CTcpAddressResolver resolver("127.0.0.1", 0, RUV::CTcpAddress::eFamilyUnspecified);
        CObjectPtr<RUV::CTcpListener> listener = new RUV::CTcpListener(resolver.GetAddress(), 1);
        RUV::CTcpAddress bound;
        ASSERT_TRUE(listener->GetAddress(bound));
        nPort = bound.GetPort();
    }
    CCollectingContext context;
    std::string const url = "http://127.0.0.1:" + std::to_string(nPort) + "/x";
    CObjectPtr<RUV::IBasicStream<unsigned char>> stream = CURLStream::Create(url.c_str(), &context);
    EXPECT_FALSE(stream->IsValid());
    ASSERT_EQ(context.Errors().size(), 1u);
    EXPECT_EQ(context.Errors()[0]->GetCode(), 0x8030001Du);
    EXPECT_EQ(context.Messages(),
              "Failed to establish TCP connection to 127.0.0.1:" + std::to_string(nPort) + ".\n");

    // Not plain http: opened as a file, which does not exist.
    CCollectingContext files;
    stream = CURLStream::Create("https://127.0.0.1/none", &files);
    EXPECT_FALSE(stream->IsValid());
    stream = CURLStream::Create(nullptr, &files);
    EXPECT_FALSE(stream->IsValid());
}

TEST(HttpClient, ChunkSizesOutOfRangeAreRefused)
{
    std::string const head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string const tail = "\r\n0\r\n\r\n";
    std::string const longExtension(6000, 'e');
    struct {
        char const* szName;
        std::string body;
        bool bRefused;
        char const* szBody;
    } const cases[] = {
        // Saturated sizes would take the framing that follows for data.
        {"18 digits", "ffffffffffffffffff\r\nsecret" + tail, true, ""},
        {"2^64", "10000000000000000\r\nsecret" + tail, true, ""},
        {"2^63", "8000000000000000\r\nsecret" + tail, true, ""},
        {"negative", "-1\r\nsecret" + tail, true, ""},
        {"digits past the line buffer", std::string(5000, '0') + "6\r\nsecret" + tail, true, ""},
        {"leading zeros", "0000000000000000000006\r\nsecret" + tail, false, "secret"},
        {"long extension", "6;" + longExtension + "\r\nsecret" + tail, false, "secret"},
        {"endless extension", "6;" + std::string(70000, 'e') + "\r\nsecret" + tail, true, ""},
        {"second chunk", "3\r\nsec\r\nfffffffffffffffffff\r\nret" + tail, true, ""},
        {"plain", "3\r\nsec\r\n3;x=y\r\nret" + tail, false, "secret"},
    };
    for (auto const& c : cases) {
        CExchange const got = Exchange(head + c.body);
        EXPECT_EQ(got.nStatus, 200) << c.szName;
        EXPECT_EQ(got.bBody, !c.bRefused) << c.szName;
        EXPECT_EQ(got.lastError, c.bRefused ? 0x80300044u : 0u) << c.szName;
        EXPECT_EQ(got.body, c.szBody) << c.szName;
    }
    // curl refuses the saturated size too and takes the plain one.
    EXPECT_NE(CurlStatus(head + cases[0].body), 0);
    EXPECT_EQ(CurlStatus(head + cases[9].body), 0);

    CCollectingContext context;
    CAnswerFile const answer(head + cases[0].body);
    CPeer peer("127.0.0.1", answer.Scenario());
    std::string const url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/raw";
    CObjectPtr<RUV::IBasicStream<unsigned char>> stream = CURLStream::Create(url.c_str(), &context);
    EXPECT_FALSE(stream->IsValid());
    ASSERT_EQ(context.Errors().size(), 1u) << context.Messages();
    EXPECT_EQ(context.Errors()[0]->GetCode(), 0x80300044u);
    EXPECT_EQ(context.Messages(), "Error decoding HTTP 'chunked' transfer encoding.\n");
}

TEST(UrlStream, RefusedHeadersAreReportedAsSuch)
{
    CFetched const got = Open("endless");
    EXPECT_FALSE(got.bValid);
    ASSERT_EQ(got.codes, std::vector<uint32_t>{0x80300022u}) << got.messages;
    EXPECT_EQ(got.messages.find("status code"), std::string::npos) << got.messages;
    EXPECT_EQ(got.messages, "Error in HTTP message format.\n");
}

TEST(UrlStream, TimeoutsAreBoundedAndSettable)
{
    int nConnect = 0, nRead = 0, nDeadline = 0;
    CURLStream::GetTimeouts(nConnect, nRead, nDeadline);
    EXPECT_EQ(nConnect, 10);
    EXPECT_EQ(nRead, 30);
    EXPECT_EQ(nDeadline, 300);

    using std::chrono::steady_clock;
    struct {
        char const* szScenario;
        int nRead;
        int nDeadline;
        double dAtLeast;
    } const cases[] = {
        // Accepts and never answers: the read time-out ends it.
        {"silent", 1, 60, 0.9},
        // A byte every 0.2 seconds never trips the read time-out: the deadline ends it.
        {"drip", 1, 2, 1.9},
    };
    for (auto const& c : cases) {
        CTimeoutScope const scope(5, c.nRead, c.nDeadline);
        auto const start = steady_clock::now();
        CFetched const got = Open(c.szScenario);
        double const dSeconds = std::chrono::duration<double>(steady_clock::now() - start).count();
        EXPECT_FALSE(got.bValid) << c.szScenario;
        ASSERT_EQ(got.codes, std::vector<uint32_t>{0x8030001Eu}) << c.szScenario << got.messages;
        EXPECT_NE(got.messages.find("(error code 110)"), std::string::npos) << got.messages;
        EXPECT_GE(dSeconds, c.dAtLeast) << c.szScenario;
        EXPECT_LT(dSeconds, c.dAtLeast + 8) << c.szScenario;
    }
    CURLStream::SetTimeouts(-5, -1, -7);
    CURLStream::GetTimeouts(nConnect, nRead, nDeadline);
    EXPECT_EQ(nConnect, -1);
    EXPECT_EQ(nRead, -1);
    EXPECT_EQ(nDeadline, -1);
    CURLStream::SetTimeouts(CURLStream::kDefaultConnectTimeout, CURLStream::kDefaultReadTimeout,
                            CURLStream::kDefaultDeadline);
}
