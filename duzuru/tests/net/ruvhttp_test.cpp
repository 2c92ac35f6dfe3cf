#include <duzuru/net/ruvhttp.h>

#include <duzuru/net/ruvtcp.h>
#include <duzuru/net/ruvtcpstream.h>

#include "core/ruverror_testutil.h"
#include "ruvhttp_testutil.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

using RUV::CHttpBodyFilter;
using RUV::CHttpRequest;
using RUV::CHttpResponse;
using RUV::CMemoryStream;
using RUV::CObjectPtr;
using RUV::CTCPInputStream;
using errtest::CLogCapture;
using httptest::CPeer;
using httptest::ReadRest;

namespace {

uint32_t LastCode()
{
    return RUV::IError::s_lastError->GetCode();
}

std::vector<std::string> Logged(CLogCapture const& log, int level)
{
    std::vector<std::string> lines;
    for (auto const& e : log.Entries())
        if (e.level == level)
            lines.push_back(e.message);
    return lines;
}

CObjectPtr<CTCPInputStream> Input(std::string const& bytes)
{
    CObjectPtr<CMemoryStream> memory = new CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size()));
    return new CTCPInputStream(memory.get());
}

std::string Text(CMemoryStream* pStream)
{
    pStream->Reset();
    return ReadRest(pStream);
}

// A body that cannot tell its length.
class CUnknownLengthStream : public CMemoryStream {
public:
    CUnknownLengthStream(void const* p, unsigned long n) : CMemoryStream(p, n) {}

protected:
    int64_t OnGetLength() const override { return -1; }
};

std::string Inflate(std::string const& data)
{
    std::string out(1 << 20, '\0');
    uLongf n = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<Bytef const*>(data.data()),
                   data.size()) != Z_OK)
        return "<bad>";
    out.resize(n);
    return out;
}

std::string Dechunk(std::string const& data)
{
    std::string out;
    size_t i = 0;
    for (;;) {
        size_t const e = data.find("\r\n", i);
        if (e == std::string::npos)
            return "<bad>";
        size_t const n = std::stoul(data.substr(i, e - i), nullptr, 16);
        if (n == 0)
            return out;
        out += data.substr(e + 2, n);
        i = e + 2 + n + 2;
    }
}

std::string Pattern(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>('a' + (i * 7) % 26);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// Line reading as the message parser relies on it

TEST(HttpLines, LongLinesSplitAndBareLineFeedsStay)
{
    std::string const input = std::string(5000, 'x') + "\r\nA\nB\rC\r\n";
    CObjectPtr<CTCPInputStream> in = Input(input);
    char line[4096];
    ASSERT_TRUE(in->ReadLine(line, sizeof line));
    EXPECT_EQ(std::string(line).size(), 4095u);
    ASSERT_TRUE(in->ReadLine(line, sizeof line));
    EXPECT_EQ(std::string(line).size(), 905u);
    ASSERT_TRUE(in->ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "A\nB\rC");
    EXPECT_FALSE(in->ReadLine(line, sizeof line));
    EXPECT_EQ(LastCode(), 0x80300040u);
}

// ---------------------------------------------------------------------------
// Start lines and header fields

TEST(HttpParse, HeaderFieldsCaseJoiningAndFolding)
{
    CObjectPtr<CTCPInputStream> in = Input("HTTP/1.1 200 OK\r\ncontent-TYPE: text/plain\r\nAccept: a\r\n"
                                           "X-Folded: a\r\n\t  b\r\nAccept:   b  \r\nX-Lf: a\nb\r\n\r\n");
    CHttpResponse response;
    ASSERT_TRUE(response.Parse(in.get(), false));
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_STREQ(response.GetHeaderField("Content-Type"), "text/plain");
    EXPECT_STREQ(response.GetHeaderField("accept"), "a, b");
    EXPECT_STREQ(response.GetHeaderField("X-Folded"), "a b");
    EXPECT_STREQ(response.GetHeaderField("X-Lf"), "a\nb");
    EXPECT_EQ(response.GetBody(), nullptr);

    // Written back with the names as received; a bare LF in a value is refused.
    response.RemoveHeaderField("X-Lf");
    CObjectPtr<CMemoryStream> out = new CMemoryStream();
    ASSERT_TRUE(response.Generate(out.get(), true));
    std::string const text = Text(out.get());
    EXPECT_NE(text.find("\r\ncontent-TYPE: text/plain\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nAccept: a, b\r\n"), std::string::npos);
}

TEST(HttpParse, ConnectionFlags)
{
    struct {
        char const* szHead;
        bool bClose;
        bool bDeflate;
    } const cases[] = {
        {"HTTP/1.0 200 OK\r\n", true, false},
        {"HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\n", false, false},
        {"HTTP/1.1 200 OK\r\nConnection: Close\r\n", true, false},
        {"HTTP/1.1 200 OK\r\nTE: Deflate\r\n", false, true},
    };
    for (auto const& c : cases) {
        CHttpResponse response;
        CObjectPtr<CTCPInputStream> in = Input(std::string(c.szHead) + "\r\n");
        ASSERT_TRUE(response.Parse(in.get(), false)) << c.szHead;
        EXPECT_EQ(response.GetCloseConnection(), c.bClose) << c.szHead;
        EXPECT_EQ(response.GetAcceptsDeflate(), c.bDeflate) << c.szHead;
    }
}

TEST(HttpParse, StatusLines)
{
    struct {
        char const* szLine;
        bool bOk;
        uint32_t status;
        uint32_t version;
        char const* szReason;
    } const cases[] = {
        {"HTTP/1.1 404 Not Found", true, 404, 1100, "Not Found"},
        {"HTTP/1.0 200 ", true, 200, 1000, ""},
        {"HTTP/1.1 404", false, 404, 1100, ""},
        {"HTTP/1.1", false, 0, 1100, ""},
        {"FTP/1.1 200 OK", false, 0, 1100, ""},
    };
    for (auto const& c : cases) {
        CLogCapture log;
        CHttpResponse response;
        CObjectPtr<CTCPInputStream> in = Input(std::string(c.szLine) + "\r\n\r\n");
        EXPECT_EQ(response.Parse(in.get(), false), c.bOk) << c.szLine;
        EXPECT_EQ(response.GetStatus(), c.status) << c.szLine;
        EXPECT_EQ(response.GetVersion(), c.version) << c.szLine;
        if (c.bOk) {
            EXPECT_STREQ(response.GetReason(), c.szReason);
        } else {
            EXPECT_EQ(LastCode(), 0x80300022u);
            EXPECT_EQ(Logged(log, RUV::Logging::error), std::vector<std::string>{"Invalid start line in response."});
        }
    }
}

TEST(HttpParse, RequestLines)
{
    struct {
        char const* szLine;
        bool bOk;
        CHttpRequest::TMethod method;
        char const* szTarget;
    } const cases[] = {
        {"GET http://Example.org HTTP/1.1", true, CHttpRequest::eGet, "http://example.org/"},
        {"PATCH /a HTTP/1.1", true, CHttpRequest::eNone, "/a"},
        {"CONNECT example.org:443 HTTP/1.1", true, CHttpRequest::eConnect, "//example.org:443"},
        {"get /a HTTP/1.1", true, CHttpRequest::eNone, "/a"},
        {"GET /a HTTP/1.1 extra", false, CHttpRequest::eGet, nullptr},
        {"GET /a", false, CHttpRequest::eGet, nullptr},
        {"GET /a FTP/1.1", false, CHttpRequest::eGet, nullptr},
    };
    for (auto const& c : cases) {
        CLogCapture log;
        CHttpRequest request;
        CObjectPtr<CTCPInputStream> in = Input(std::string(c.szLine) + "\r\n\r\n");
        EXPECT_EQ(request.Parse(in.get(), true), c.bOk) << c.szLine;
        EXPECT_EQ(request.GetMethod(), c.method) << c.szLine;
        if (c.bOk) {
            EXPECT_STREQ(request.GetTarget().GetText(), c.szTarget) << c.szLine;
            EXPECT_EQ(request.GetBody(), nullptr);
        } else {
            EXPECT_EQ(LastCode(), 0x80300022u);
            EXPECT_EQ(Logged(log, RUV::Logging::error), std::vector<std::string>{"Invalid start line in request."});
        }
    }
}

TEST(HttpParse, MalformedAndBoundedHeaders)
{
    struct {
        std::string input;
        uint32_t code;
        char const* szLog;
    } const cases[] = {
        {"\r\n", 0x80300022u, "Empty line or EOF instead of message start line."},
        {"HTTP/1.1 200 OK\r\nNoColon\r\n\r\n", 0x80300022u, "HTTP header line missing ':'."},
        {"HTTP/1.1 200 OK\r\nX-A: 1\r\n", 0x80300040u, nullptr},
        {"HTTP/1.1 200 OK\nContent-Length: 5\n\nhello", 0x80300040u, nullptr},
        // A hostile peer: endless fields, or one line folded on and on.
        {[] {
             std::string s = "HTTP/1.1 200 OK\r\n";
             for (int i = 0; i < 2000; ++i)
                 s += "X-" + std::to_string(i) + ": v\r\n";
             return s + "\r\n";
         }(),
         0x80300022u, "HTTP header too large."},
        {"HTTP/1.1 200 OK\r\nX-Long: a" + std::string(200000, ' ') + "\r\n\r\n", 0x80300022u,
         "HTTP header too large."},
    };
    for (auto const& c : cases) {
        CLogCapture log;
        CHttpResponse response;
        CObjectPtr<CTCPInputStream> in = Input(c.input);
        EXPECT_FALSE(response.Parse(in.get(), true)) << c.input.substr(0, 40);
        EXPECT_EQ(LastCode(), c.code) << c.input.substr(0, 40);
        if (c.szLog) {
            EXPECT_EQ(Logged(log, RUV::Logging::error), std::vector<std::string>{c.szLog});
        }
    }
}

// ---------------------------------------------------------------------------
// Incoming bodies

TEST(HttpBody, Framings)
{
    std::string const body = Pattern(300);
    uLongf nPacked = compressBound(body.size());
    std::string packed(nPacked, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &nPacked, reinterpret_cast<Bytef const*>(body.data()),
              body.size(), 1);
    packed.resize(nPacked);
    auto chunk = [](std::string const& s) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", s.size());
        return size + s + "\r\n0\r\n\r\n";
    };

    struct {
        std::string head;
        std::string rest;
        bool bReadBody;
        bool bOk;
        bool bHasBody;
        std::string expected;
        char const* szLog;
    } const cases[] = {
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: deflate, chunked\r\n", chunk(packed), true, true, true, body, nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n", chunk("abcdef"), true, true,
         true, "abcdef", nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n", "raw to the end", true, true, true, "raw to the end",
         nullptr},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, deflate\r\n", "", true, false, true, "",
         "Transfer-Encoding 'chunked' must be the last one in the filter chain."},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n", "", true, false, true, "",
         "Unsupported Transfer-Encoding 'gzip'."},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n", "", true, false, true, "",
         "Unsupported Transfer-Encoding 'gzip'."},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n", "", true, false, true, "",
         "Unsupported Transfer-Encoding 'Chunked'."},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", "next", true, true, true, "", nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n", "bodynext", true, true, true, "body", nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n", "to the end", true, true, true, "to the end", nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: many\r\n", "", true, false, false, "",
         "Invalid content length value 'many'."},
        {"HTTP/1.1 204 No Content\r\nContent-Length: 4\r\n", "body", true, true, false, "", nullptr},
        {"HTTP/1.1 304 Not Modified\r\nContent-Length: 4\r\n", "body", true, true, false, "", nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n", "body", false, true, false, "", nullptr},
    };
    for (auto const& c : cases) {
        CLogCapture log;
        CHttpResponse response;
        CObjectPtr<CTCPInputStream> in = Input(c.head + "\r\n" + c.rest);
        EXPECT_EQ(response.Parse(in.get(), c.bReadBody), c.bOk) << c.head;
        if (c.szLog) {
            EXPECT_EQ(LastCode(), 0x80300022u);
            EXPECT_EQ(Logged(log, RUV::Logging::error), std::vector<std::string>{c.szLog});
        }
        EXPECT_EQ(response.GetBody() != nullptr, c.bHasBody) << c.head;
        if (c.bOk && c.bHasBody) {
            bool bOk = false;
            EXPECT_EQ(ReadRest(response.GetBody(), &bOk), c.expected) << c.head;
            EXPECT_TRUE(bOk) << c.head;
        }
    }
}

TEST(HttpBody, DeflateSetsTheFlagAndEndOfStreamWarns)
{
    CLogCapture log;
    CHttpResponse response;
    CObjectPtr<CTCPInputStream> in = Input("HTTP/1.1 200 OK\r\n\r\nup to the end");
    ASSERT_TRUE(response.Parse(in.get(), true));
    EXPECT_EQ(Logged(log, RUV::Logging::warn), std::vector<std::string>{"Deprecated: Message length defined by EOS."});
    EXPECT_EQ(ReadRest(response.GetBody()), "up to the end");

    // A request without either field has no body.
    CHttpRequest request;
    in = Input("POST /x HTTP/1.1\r\n\r\nignored");
    ASSERT_TRUE(request.Parse(in.get(), true));
    EXPECT_EQ(request.GetBody(), nullptr);
}

TEST(HttpBody, WindowShortOfItsLengthFails)
{
    CObjectPtr<CTCPInputStream> in = Input(Pattern(60));
    CObjectPtr<CHttpBodyFilter> window = new CHttpBodyFilter(in.get(), 0, 100);
    EXPECT_EQ(window->GetLength(), 100);
    unsigned char buffer[200];
    EXPECT_EQ(window->ReadAll2(buffer, 60), 60);
    EXPECT_EQ(window->Read2(buffer, 40), -1);
    EXPECT_EQ(LastCode(), 0x80300040u);
    EXPECT_EQ(window->Read(buffer, 40), 0u);

    // Windows that do not fit a source of known length drop it.
    CObjectPtr<CMemoryStream> memory = new CMemoryStream("0123456789", 10);
    CObjectPtr<CHttpBodyFilter> tail = new CHttpBodyFilter(memory.get(), -4, -1);
    EXPECT_EQ(ReadRest(tail.get()), "789");
    CObjectPtr<CHttpBodyFilter> beyond = new CHttpBodyFilter(memory.get(), 11, 2);
    EXPECT_EQ(beyond->Read2(buffer, 2), -1);
    EXPECT_EQ(window->Read2(nullptr, 2), -1);
}

// ---------------------------------------------------------------------------
// Writing messages

TEST(HttpGenerate, FramingOfBodies)
{
    struct {
        size_t nBody;
        bool bUnknownLength;
        bool bDeflate;
        char const* szFraming;
    } const cases[] = {
        {64, false, true, "Content-Length: 64"},
        {65, false, true, "Transfer-Encoding: deflate, chunked"},
        {20000, true, false, "Transfer-Encoding: chunked"},
        {20000, true, true, "Transfer-Encoding: deflate, chunked"},
        {10, false, false, "Content-Length: 10"},
    };
    for (auto const& c : cases) {
        std::string const body = Pattern(c.nBody);
        CHttpRequest request(CHttpRequest::ePost, RUV::CUri("http://Host.example:80/up?q=1"));
        request.SetHeaderField("Host", "host.example");
        request.SetHeaderField("Content-Length", "999");
        request.SetDeflatedBody(c.bDeflate);
        request.SetAcceptsDeflate(true);
        if (c.bUnknownLength)
            request.SetBody(new CUnknownLengthStream(body.data(), static_cast<unsigned long>(body.size())));
        else
            request.SetBody(new CMemoryStream(body.data(), static_cast<unsigned long>(body.size())));
        CObjectPtr<CMemoryStream> out = new CMemoryStream();
        ASSERT_TRUE(request.Generate(out.get(), true));
        std::string const text = Text(out.get());
        size_t const nEnd = text.find("\r\n\r\n");
        ASSERT_NE(nEnd, std::string::npos);
        std::string const head = text.substr(0, nEnd + 2);
        EXPECT_EQ(head, "POST http://host.example/up?q=1 HTTP/1.1\r\nHost: host.example\r\n" +
                            std::string(c.szFraming) + "\r\nConnection: keep-alive\r\nTE: deflate\r\n");
        std::string wire = text.substr(nEnd + 4);
        if (std::string(c.szFraming).find("chunked") != std::string::npos)
            wire = Dechunk(wire);
        if (std::string(c.szFraming).find("deflate") != std::string::npos)
            wire = Inflate(wire);
        EXPECT_EQ(wire, body) << c.szFraming;

        // What was written parses back to the same body.
        CHttpRequest parsed;
        CObjectPtr<CTCPInputStream> in = Input(text);
        ASSERT_TRUE(parsed.Parse(in.get(), true));
        EXPECT_EQ(parsed.GetMethod(), CHttpRequest::ePost);
        EXPECT_EQ(ReadRest(parsed.GetBody()), body);
    }
}

TEST(HttpGenerate, ResponsesWithoutBodies)
{
    CHttpResponse response;
    ASSERT_TRUE(response.SetStatus(204, nullptr));
    response.SetHeaderField("Content-Length", "3");
    response.SetBody(new CMemoryStream("abc", 3));
    response.SetCloseConnection(true);
    CObjectPtr<CMemoryStream> out = new CMemoryStream();
    ASSERT_TRUE(response.Generate(out.get(), true));
    EXPECT_EQ(Text(out.get()), "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");

    CHttpResponse ok;
    ASSERT_TRUE(ok.SetStatus(200, nullptr));
    out = new CMemoryStream();
    ASSERT_TRUE(ok.Generate(out.get(), true));
    EXPECT_EQ(Text(out.get()), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");

    // Without writeBody the header still announces the body.
    ok.SetBody(new CMemoryStream("abc", 3));
    out = new CMemoryStream();
    ASSERT_TRUE(ok.Generate(out.get(), false));
    EXPECT_EQ(Text(out.get()), "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: keep-alive\r\n\r\n");

    EXPECT_FALSE(ok.SetStatus(306, nullptr));
    EXPECT_FALSE(ok.SetStatus(418, nullptr));
    EXPECT_EQ(ok.GetStatus(), 200u);
    EXPECT_TRUE(ok.SetStatus(299, "Custom"));
    EXPECT_STREQ(ok.GetReason(), "Custom");
    EXPECT_STREQ(CHttpResponse::GetDefaultReason(416), "Requested Range not Satisfiable");
}

TEST(HttpGenerate, RefusedRequestsWriteNothing)
{
    CLogCapture log;
    CObjectPtr<CMemoryStream> out = new CMemoryStream();
    CHttpRequest noMethod(CHttpRequest::eNone, RUV::CUri("/x"));
    EXPECT_FALSE(noMethod.Generate(out.get(), true));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(CHttpRequest::GetMethodName(static_cast<CHttpRequest::TMethod>(9)), nullptr);

    struct {
        char const* szName;
        char const* szValue;
        char const* szTarget;
    } const cases[] = {
        {"X-Evil", "a\r\nSet-Cookie: x", "/x"},
        {"X-Evil", "a\nb", "/x"},
        {"X-Bad\r\nName", "v", "/x"},
        {"X-Ok", "v", "/x HTTP/1.1\r\nX-Injected: 1\r\n"},
    };
    for (auto const& c : cases) {
        CHttpRequest request(CHttpRequest::eGet, RUV::CUri(c.szTarget));
        request.SetHeaderField(c.szName, c.szValue);
        EXPECT_FALSE(request.Generate(out.get(), true)) << c.szValue;
        EXPECT_EQ(LastCode(), 0x80300022u);
    }
    EXPECT_EQ(out->GetLength(), 0);

    CHttpRequest connect(CHttpRequest::eConnect, RUV::CUri("//Proxy.example:443"));
    ASSERT_TRUE(connect.Generate(out.get(), true));
    EXPECT_EQ(Text(out.get()), "CONNECT Proxy.example:443 HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
}

TEST(HttpHeader, AppendPrependAndOrder)
{
    CHttpRequest request;
    request.AppendToHeaderField("Accept", "a");
    EXPECT_STREQ(request.GetHeaderField("ACCEPT"), "a");
    request.SetHeaderField("X-B", "1");
    request.AppendToHeaderField("accept", "b");
    request.PrependToHeaderField("Accept", "z");
    request.AppendToHeaderField("X-B", nullptr);
    auto const& header = request.GetHeader();
    std::vector<std::string> names;
    for (int i = header.GetBegin(); i != header.GetEnd(); i = header.GetNext(i))
        names.push_back(std::string(header.GetKey(i)) + "=" + header.GetValue(i));
    EXPECT_EQ(names, (std::vector<std::string>{"Accept=z, a, b", "X-B=1, "}));
    request.Clear();
    EXPECT_EQ(request.GetHeader().GetCount(), 0);
}

// ---------------------------------------------------------------------------
// Over real connections, against the scripted peer; curl receives the same bodies.

namespace {

struct CExchange {
    bool bParsed = false;
    bool bBodyOk = false;
    uint32_t code = 0;
    std::string body;
    uint32_t status = 0;
    std::string folded;
};

CExchange Fetch(char const* szHost, std::string const& scenario, std::string* pCurl = nullptr)
{
    CExchange result;
    {
        CPeer peer(szHost, scenario);
        RUV::CTcpAddressResolver resolver(szHost, peer.Port(), RUV::CTcpAddress::eFamilyUnspecified);
        CObjectPtr<RUV::CTCPStream> connection = new RUV::CTCPStream(resolver.GetAddress(), 20);
        EXPECT_TRUE(connection->IsValid());
        CHttpRequest request(CHttpRequest::eGet, RUV::CUri(("/" + scenario).c_str()));
        request.SetHeaderField("Host", "localhost");
        EXPECT_TRUE(request.Generate(connection.get(), true));
        CObjectPtr<CTCPInputStream> in = new CTCPInputStream(connection.get());
        CHttpResponse response;
        // Interim answers come first; the caller reads on to the final one.
        for (int i = 0; i < 5; ++i) {
            result.bParsed = response.Parse(in.get(), true);
            if (!result.bParsed || response.GetStatus() >= 200)
                break;
        }
        result.code = LastCode();
        result.status = response.GetStatus();
        if (char const* sz = response.GetHeaderField("X-Folded"))
            result.folded = sz;
        if (result.bParsed && response.GetBody())
            result.body = ReadRest(response.GetBody(), &result.bBodyOk);
        if (!result.bBodyOk)
            result.code = LastCode();
        response.Clear();
        connection->Close();
        peer.Finish();
        EXPECT_EQ(peer.Head().substr(0, 4 + scenario.size() + 1), "GET /" + scenario);
    }
    if (pCurl) {
        CPeer peer(szHost, scenario);
        std::string const host = std::string(szHost).find(':') != std::string::npos ? "[" + std::string(szHost) + "]"
                                                                                   : std::string(szHost);
        *pCurl = httptest::CurlBody("http://" + host + ":" + std::to_string(peer.Port()) + "/" + scenario,
                                    "-g --http1.1");
    }
    return result;
}

std::string PeerBody()
{
    std::string body = "hello, world: ";
    std::string printable;
    for (int c = 32; c < 127; ++c)
        printable += static_cast<char>(c);
    return body + printable + printable + printable;
}

} // namespace

TEST(HttpLoopback, BodiesAsCurlReceivesThem)
{
    std::string const expected = PeerBody();
    for (char const* szScenario : {"fixed", "chunked", "eof", "interim", "folding"}) {
        std::string curl;
        CExchange const got = Fetch("127.0.0.1", szScenario, &curl);
        EXPECT_TRUE(got.bParsed) << szScenario;
        EXPECT_TRUE(got.bBodyOk) << szScenario;
        EXPECT_EQ(got.status, 200u) << szScenario;
        EXPECT_EQ(got.body, expected) << szScenario;
        EXPECT_EQ(curl, expected) << szScenario;
    }
    EXPECT_EQ(Fetch("127.0.0.1", "folding").folded, "a b c");

    std::string expectedDeflate;
    for (int i = 0; i < 50; ++i)
        expectedDeflate += expected;
    CExchange const deflated = Fetch("127.0.0.1", "deflate");
    EXPECT_TRUE(deflated.bBodyOk);
    EXPECT_EQ(deflated.body, expectedDeflate);
}

TEST(HttpLoopback, HostilePeersGetCleanErrors)
{
    CLogCapture log;
    CExchange const shortBody = Fetch("127.0.0.1", "short");
    EXPECT_TRUE(shortBody.bParsed);
    EXPECT_FALSE(shortBody.bBodyOk);
    EXPECT_EQ(shortBody.body.size(), 60u);
    EXPECT_EQ(shortBody.code, 0x80300040u);

    for (char const* szScenario : {"endless", "hugeline"}) {
        CExchange const got = Fetch("127.0.0.1", szScenario);
        EXPECT_FALSE(got.bParsed) << szScenario;
        EXPECT_EQ(got.code, 0x80300022u) << szScenario;
    }
    CExchange const bare = Fetch("127.0.0.1", "barelf");
    EXPECT_FALSE(bare.bParsed);
    EXPECT_EQ(bare.code, 0x80300040u);
}

TEST(HttpLoopback, UploadsDecodedByThePeer)
{
    for (char const* szHost : {"127.0.0.1", "::1"}) {
        RUV::CTcpAddressResolver probe(szHost, 0, RUV::CTcpAddress::eFamilyUnspecified);
        if (!probe.IsValid())
            continue;
        CObjectPtr<RUV::CTcpListener> listener = new RUV::CTcpListener(probe.GetAddress(), 1);
        if (!listener->IsValid())
            continue;
        listener = nullptr;
        std::string const body = Pattern(50000);
        CPeer peer(szHost, "echo");
        RUV::CTcpAddressResolver resolver(szHost, peer.Port(), RUV::CTcpAddress::eFamilyUnspecified);
        CObjectPtr<RUV::CTCPStream> connection = new RUV::CTCPStream(resolver.GetAddress(), 20);
        ASSERT_TRUE(connection->IsValid());
        CHttpRequest request(CHttpRequest::ePut, RUV::CUri("/upload"));
        request.SetHeaderField("Host", "localhost");
        request.SetDeflatedBody(true);
        request.SetBody(new CMemoryStream(body.data(), static_cast<unsigned long>(body.size())));
        ASSERT_TRUE(request.Generate(connection.get(), true));
        CObjectPtr<CTCPInputStream> in = new CTCPInputStream(connection.get());
        CHttpResponse response;
        ASSERT_TRUE(response.Parse(in.get(), true));
        EXPECT_TRUE(ReadRest(response.GetBody()) == body);
        response.Clear();
        connection->Close();
        peer.Finish();
        EXPECT_EQ(peer.Framing(), "te=deflate, chunked");
        EXPECT_TRUE(peer.Body() == body) << peer.Body().size();
        EXPECT_NE(peer.Head().find("PUT /upload HTTP/1.1\r\nHost: localhost\r\n"), std::string::npos);
    }
}
