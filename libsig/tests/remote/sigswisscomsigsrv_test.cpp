// The Swisscom signing session against a loopback stand-in (swisscom_peer.py): the service
// URL and the loopback rule, the checks made before any request, the request documents as
// python's XML parser reads them, signatures judged by openssl cms -verify and tokens by
// openssl ts -verify, the size cache and its keys, the step-up with its consent URL and
// polls, and the error mapping of every result minor.
#include <libsig/remote/sigswisscomsigsrv.h>
#include <libsig/revoke/sigdss.h>

#include "remote/gs_testutil.h"

#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <duzuru/core/ruvbitstring.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using sigtest::LastCode;
using sigtest::LastMessage;
using vorlex_test::ShellQuote;

namespace SC = SIG::SwisscomSigSrv;

// The library takes UTF-16 text as unsigned short, while the literals here are char16_t. Both are
// 16 bits wide, so the pointer is reinterpreted and nothing is copied; the result lives as long as
// the argument, which for a literal is the whole run.
unsigned short const* W(char16_t const* sz)
{
    return reinterpret_cast<unsigned short const*>(sz);
}

// Has no braces, unlike the four below, because it is the prefix of profile URIs and result
// minors. The others are namespaces in the {uri}name form that python's XML parser gives to
// element tags, so an expected tag is built by appending the local name.
std::string const kBase = "http://ais.swisscom.ch";
std::string const kDss = "{urn:oasis:names:tc:dss:1.0:core:schema}";
std::string const kSc = "{http://ais.swisscom.ch/1.0/schema}";
std::string const kDs = "{http://www.w3.org/2000/09/xmldsig#}";
std::string const kAsync = "{urn:oasis:names:tc:dss:1.0:profiles:asynchronousprocessing:1.0}";

// Already quoted for the shell, so callers append it to a command line without quoting it again.
std::string Peer()
{
    return ShellQuote(vorlex_test::SourceDir() + "/swisscom_peer.py");
}

// The stand-in's keys and certificates, made once per test program.
std::string const& Fixtures(std::string* pWhy = nullptr)
{
    // Must be declared before s_folder, because the initialiser of s_folder writes to it. The
    // initialiser runs once, so a failed setup is not tried again and each later test skips with
    // the same reason.
    static std::string s_why;
    static std::string const s_folder = [] {
        if (!vorlex_test::HaveTool("openssl")) {
            s_why = "openssl is not installed";
            return std::string();
        }
        std::string const folder = vorlex_test::NewScratchFolder("swisscom");
        int status = 0;
        // The peer's error output is merged into the captured text, so that a missing python
        // module shows up in the skip message.
        std::string const out = vorlex_test::RunCommand(
            vorlex_test::Python() + " " + Peer() + " make " + ShellQuote(folder) + " 2>&1", &status);
        if (status != 0) {
            s_why = "making the fixtures failed (python3 with cryptography and asn1crypto?): " + out;
            return std::string();
        }
        return folder;
    }();
    // Copied on each call, not just the first, since the text is static and the setup runs a
    // single time.
    if (pWhy)
        *pWhy = s_why;
    return s_folder;
}

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// itself. It must come before a CService is made, whose constructor passes the fixture folder to
// the peer. The do/while makes it one statement, and the reason variable stays local to it.
#define NEED_FIXTURES()                                                                                                \
    do {                                                                                                               \
        std::string why;                                                                                               \
        if (Fixtures(&why).empty())                                                                                    \
            GTEST_SKIP() << why;                                                                                       \
    } while (0)

class CService {
public:
    CService()
    {
        m_state = vorlex_test::NewScratchFolder("swisscomstate");
        std::string const portFile = m_state + "/port";
        std::string const command = vorlex_test::Python() + " " + Peer() + " serve " + ShellQuote(Fixtures()) + " " +
                                    ShellQuote(m_state) + " > " + ShellQuote(portFile) + " 2>" +
                                    ShellQuote(m_state + "/stderr");
        // Opened for writing, so the peer's stdin is this pipe while its stdout goes to the port
        // file. Nothing is written to the pipe; it is held open until the destructor.
        m_pPipe = popen(command.c_str(), "w");
        // Waits at most 3000 times 10 ms, about 30 seconds. The newline is required because a
        // half-written file could hold "41" of "41234", which would be taken for a port. If no
        // line comes, the port stays 0 and the first connection of the test fails.
        for (int i = 0; i < 3000 && m_nPort == 0; ++i) {
            std::string const text = vorlex_test::ReadFile(portFile);
            if (text.find('\n') != std::string::npos)
                m_nPort = std::atoi(text.c_str());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // pclose closes the peer's stdin and then waits for the command to end, so no peer process
    // outlives its test.
    ~CService()
    {
        if (m_pPipe)
            pclose(m_pPipe);
    }
    // A copy would hold the same pipe and close it a second time.
    CService(CService const&) = delete;
    CService& operator=(CService const&) = delete;

    // The path is appended as it is and has to start with a slash; without one the URL ends right
    // after the port.
    std::string Url(std::string const& path = "") const
    {
        return "http://127.0.0.1:" + std::to_string(m_nPort) + path;
    }
    // Replaces the whole script. The peer goes on counting its requests across scripts, so a test
    // that scripts several steps after earlier requests puts a filler entry with "times" in front.
    void Script(std::string const& json) const { vorlex_test::WriteFile(m_state + "/script.json", json); }
    // Reads the file afresh on each call, so the result covers the requests up to this moment. The
    // last request is at Requests() - 1.
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::istringstream in(vorlex_test::ReadFile(m_state + "/log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    size_t Requests() const { return Log().size(); }
    // Python's reading of request n, its request identifier replaced by "<uuid>".
    std::string Elements(size_t n, std::string* pId = nullptr) const
    {
        std::string text = vorlex_test::RunCommand(vorlex_test::Python() + " " + Peer() + " elements " +
                                                   ShellQuote(m_state) + " " + std::to_string(n) + " 2>&1");
        std::smatch match;
        // Accepts a version 4 UUID in upper case: the third group starts with 4, the fourth with
        // 8, 9, A or B. Any other identifier stays in the text, and the comparison with "<uuid>"
        // then fails, so the format is checked along the way.
        static std::regex const id("RequestID=([0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})");
        if (std::regex_search(text, match, id)) {
            // Copied before text is assigned below, because match refers to the characters of the
            // old text. Without a match the caller's string is left as it was.
            if (pId)
                *pId = match[1];
            text = match.prefix().str() + "RequestID=<uuid>" + match.suffix().str();
        }
        return text;
    }
    std::string PathOf(size_t n) const
    {
        // at() throws when request n was not made, which fails the test instead of reading past
        // the end.
        std::string const line = Log().at(n);
        // The 9 is the length of the searched text, so the position is the first character of the
        // value. For "path": "/x/sign" the part up to the next quote is /x/sign.
        size_t const at = line.find("\"path\": \"") + 9;
        return line.substr(at, line.find('"', at) - at);
    }

private:
    FILE* m_pPipe = nullptr;
    std::string m_state;
    // Zero means that the peer has not announced a port yet; the wait loop of the constructor runs
    // on this value.
    int m_nPort = 0;
};

RUV::CObjectPtr<SC::CSession> Open(CService const& service, std::string const& path = "")
{
    // No HTTP client handler is passed, which is enough for http to a loopback address. On refusal
    // the result is null and the reason is in the last error, which the tests print.
    return SC::CSession::Create(RUV::CUri(service.Url(path).c_str()), {});
}

// A hash of the bytes with the digest of the OID.
RUV::CObjectPtr<SIG::CHash> HashOf(char const* szOID, std::string const& data)
{
    // The object type decides which digest method the session sees. The final branch serves
    // 2.16.840.1.101.3.4.2.8, SHA3-256, and also takes any OID that is not listed above it.
    RUV::CObjectPtr<SIG::CHash> pHash;
    if (std::string(szOID) == "2.16.840.1.101.3.4.2.1")
        pHash = new SIG::CHashImplSHA256();
    else if (std::string(szOID) == "2.16.840.1.101.3.4.2.2")
        pHash = new SIG::CHashImplSHA384();
    else if (std::string(szOID) == "2.16.840.1.101.3.4.2.3")
        pHash = new SIG::CHashImplSHA512();
    else if (std::string(szOID) == "1.3.14.3.2.26")
        pHash = new SIG::CHashImplSHA1();
    else
        pHash = new SIG::CHashImplSHA3_256();
    pHash->AddData(data.data(), static_cast<unsigned long>(data.size()));
    return pHash;
}

// Needs a signature that is not null, so callers assert on the result of the session first. The
// size is passed along because DER data contains zero bytes.
std::string Bytes(RUV::CObjectPtr<SIG::CSignature> const& p)
{
    return std::string(reinterpret_cast<char const*>(p->GetData()), static_cast<size_t>(p->GetSize()));
}

// Records each consent URL in the order of the calls, so a test can tell "not called", "called
// once" and "called with this text" apart.
class CTestStepUp : public SC::CStepUp {
public:
    void OnConsentRequired(unsigned short const* szUrl) override { m_urls.push_back(vorlex_test::Utf8(szUrl)); }
    std::vector<std::string> m_urls;
};

// The number, message and language appear again in the expected request of
// SignatureRequestsElementByElement and must be changed there too. The flag decides whether the
// redirect profile is requested and whether a consent URL in the answer is accepted.
RUV::CObjectPtr<CTestStepUp> StepUp(bool bConsent)
{
    RUV::CObjectPtr<CTestStepUp> const p = new CTestStepUp();
    p->SetMSISDN(W(u"+41790000000"));
    p->SetMessage(W(u"Sign the contract? (#TRANSID#)"));
    p->SetLanguage(W(u"en"));
    p->SetConsentFlag(bConsent);
    return p;
}

// A configuration of another provider.
class COtherConfig : public SIG::CSignatureConfiguration {
public:
    unsigned short const* GetName() const override { return W(u"other"); }
    // The subfilter and the SHA-256 digest are values that a Swisscom configuration returns as
    // well, so the refusal in the tests comes from the type of the object and not from an
    // unsupported format or hash.
    char const* GetSubFilter() const override { return "ETSI.CAdES.detached"; }
    char const* GetMessageDigestOID() const override { return "2.16.840.1.101.3.4.2.1"; }
    bool HasSHA3() const override { return false; }
    bool HasECDSA() const override { return false; }
};
// The time-stamp counterpart: its digest is supported, so CreateTimestamp has only the type to
// object to.
class COtherTimestamp : public SIG::CTimestampConfiguration {
public:
    char const* GetMessageDigestOID() const override { return "2.16.840.1.101.3.4.2.1"; }
    bool HasSHA3() const override { return false; }
};

// Sleeps are counted, not waited.
std::atomic<int> g_nSleeps{0};
std::atomic<uint32_t> g_nSlept{0};
// A plain function, since SetSleep takes a function pointer and a lambda with captures would not
// convert to one. That is why the counters are globals.
void CountSleep(uint32_t n)
{
    ++g_nSleeps;
    g_nSlept += n;
}
// Swaps the sleep function of CSession for the counter and puts the former one back at the end,
// also when an ASSERT leaves the test early. The setting is static and so holds for all sessions.
// Without it StaysPendingGivesExactly602Polls would really go through 601 sleeps.
class CNoWait {
public:
    CNoWait()
    {
        // The counters are cleared before the function is installed, so a test starts from zero
        // whatever an earlier test left behind.
        g_nSleeps = 0;
        g_nSlept = 0;
        m_pfn = SC::CSession::SetSleep(&CountSleep);
    }
    ~CNoWait() { SC::CSession::SetSleep(m_pfn); }

private:
    SC::CSession::TSleep m_pfn;
};

// The base is tried without a path, with one, and with a trailing slash. The last two must reach
// the same address: /x and /x/ both give /x/AIS-Server/rs/v1.0/sign, with no double slash.
TEST(SwisscomSession, ServiceUrlBelowTheCallersPath)
{
    NEED_FIXTURES();
    CService service;
    for (std::string const& base : {std::string(""), std::string("/x"), std::string("/x/")}) {
        RUV::CObjectPtr<SC::CSession> const pSession = Open(service, base);
        ASSERT_TRUE(pSession) << LastMessage();
        service.Script(R"([{"sign": "static"}])");
        RUV::CObjectPtr<SC::CSignatureConfiguration> const pConfig = new SC::CSignatureConfiguration(W(u"cust:key"), W(u"A"));
        ASSERT_TRUE(pSession->CreateSignature(pConfig.get(), {}, HashOf("2.16.840.1.101.3.4.2.1", "doc")))
            << LastMessage();
        // The expected path has no trailing slash from the base. Since one service handles all
        // three rounds, the request looked at is the last one in the log.
        std::string const expected = (base == "" ? std::string() : std::string("/x")) + "/AIS-Server/rs/v1.0/sign";
        EXPECT_EQ(service.PathOf(service.Requests() - 1), expected) << base;
    }
    // The path text of the session URL.
    RUV::CObjectPtr<SC::CSession> const pSession = Open(service, "/x");
    // The session URL ends at the version. The operation, /sign or /pending, is appended per
    // request, which is why the size cache can use this text as part of its key.
    EXPECT_EQ(std::string(pSession->GetUrl().GetText()), service.Url("/x/AIS-Server/rs/v1.0"));
}

TEST(SwisscomSession, PlainHttpOnlyToLoopbackHosts)
{
    NEED_FIXTURES();
    // Refused before any connection: 192.0.2.1 (TEST-NET-1) would never answer.
    for (char const* szUrl : {"http://192.0.2.1:9/", "http://example.invalid/ais", "ftp://192.0.2.1/"}) {
        // The ftp URL gets the same code and message as http to a foreign host, so the rule covers
        // every scheme in this list.
        EXPECT_FALSE(SC::CSession::Create(RUV::CUri(szUrl), {})) << szUrl;
        EXPECT_EQ(LastCode(), 0x80300103u) << szUrl;
        EXPECT_EQ(LastMessage(), "The http scheme is only allowed for loopback addresses.");
    }
    CService service;
    std::string const port = service.Url().substr(service.Url().rfind(':'));
    // The host is checked both as a name and as a literal address.
    for (std::string const host : {"localhost", "127.0.0.1"}) {
        EXPECT_TRUE(SC::CSession::Create(RUV::CUri(("http://" + host + port + "/").c_str()), {})) << host << LastMessage();
    }
    // https needs the TLS context, as the DSS base says.
    EXPECT_FALSE(SC::CSession::Create(RUV::CUri("https://192.0.2.1:9/"), {}));
    // The missing handler is reported although the address would not answer, so this check also
    // comes before any connection.
    EXPECT_EQ(LastMessage(), "The HTTP client handler is required for HTTPS.");
}

// https with the handler's client certificate: the connection test of the DSS base.
TEST(SwisscomSession, HttpsWithClientCertificate)
{
    NEED_GS_FIXTURES();
    // This peer belongs to the other test utility and has its own fixtures, hence the different
    // macro above.
    gstest::CService service(true);
    RUV::CObjectPtr<SC::CSession> const pGood =
        SC::CSession::Create(RUV::CUri(service.Url("/x").c_str()), gstest::ClientContext());
    ASSERT_TRUE(pGood) << LastMessage();
    EXPECT_EQ(std::string(pGood->GetUrl().GetText()), service.Url("/x/AIS-Server/rs/v1.0"));
    // Create makes a test connection, so a client certificate that the server does not accept
    // fails here and not at the first signature.
    EXPECT_FALSE(SC::CSession::Create(RUV::CUri(service.Url("/x").c_str()), gstest::ClientContext("strangeclient")));
    EXPECT_EQ(LastCode(), 0x80300117u);
    // rfind with position 0 tests for a prefix. The text after the host and port comes from the
    // TLS failure and is left open.
    EXPECT_EQ(LastMessage().rfind("Unable to connect to 127.0.0.1:" + std::to_string(service.Port()) + ".", 0), 0u)
        << LastMessage();
}

// Each case has exactly one thing wrong, so the message identifies the check that refused it. The
// request count at the end proves that all of them were refused locally.
TEST(SwisscomSession, ChecksBeforeAnyRequest)
{
    NEED_FIXTURES();
    CService service;
    RUV::CObjectPtr<SC::CSession> const pSession = Open(service);
    ASSERT_TRUE(pSession) << LastMessage();
    // Makes a static configuration with the defaults and lets the caller change it in place, so
    // each case below states just its deviation. The defaults matter: PAdES format, validation
    // information on, SHA-256.
    auto const config = [](auto setUp) {
        RUV::CObjectPtr<SC::CSignatureConfiguration> const p = new SC::CSignatureConfiguration(W(u"id"), W(u"n"));
        setUp(*p);
        return p;
    };
    struct SCase {
        char const* szName;
        RUV::CObjectPtr<SIG::CSignatureConfiguration> pConfig;
        char const* szOID;
        std::string message;
    };
    // Format 3 is a cast to a value the service does not support. The CAdES case sets only the
    // format; it is refused because validation information is on by default. The two digest cases
    // keep the default SHA-256 in the configuration and pass another hash, so the check looks at
    // the hash object that is to be signed.
    SCase const cases[] = {
        {"other provider", new COtherConfig(), "2.16.840.1.101.3.4.2.1", "Invalid signature configuration."},
        {"format 3", config([](SC::CSignatureConfiguration& c) { c.SetSignatureFormat(SIG::TSignatureFormat(3)); }).get(),
         "2.16.840.1.101.3.4.2.1", "The signature format is not supported by the Swisscom All-in Signing Service."},
        {"CAdES with validation information",
         config([](SC::CSignatureConfiguration& c) { c.SetSignatureFormat(SIG::eEtsiCadesDetached); }).get(),
         "2.16.840.1.101.3.4.2.1", "EmbedValidationInformation must no be used with the signature format EtsiCadesDetached."},
        {"SHA-1", config([](SC::CSignatureConfiguration&) {}).get(), "1.3.14.3.2.26",
         "The message digest algorithm is not supported by the Swisscom All-in Signing Service."},
        {"SHA3-256", config([](SC::CSignatureConfiguration&) {}).get(), "2.16.840.1.101.3.4.2.8",
         "The message digest algorithm is not supported by the Swisscom All-in Signing Service."},
    };
    for (SCase const& c : cases) {
        EXPECT_FALSE(pSession->CreateSignature(c.pConfig.get(), {}, HashOf(c.szOID, "doc"))) << c.szName;
        EXPECT_EQ(LastCode(), 0x80300103u) << c.szName;
        EXPECT_EQ(LastMessage(), c.message) << c.szName;
    }
    EXPECT_FALSE(pSession->CreateTimestamp(new COtherTimestamp(), {}, HashOf("2.16.840.1.101.3.4.2.1", "doc")));
    EXPECT_EQ(LastMessage(), "Invalid time-stamp configuration.");
    EXPECT_FALSE(pSession->CreateTimestamp(new SC::CTimestampConfiguration(W(u"id")), {}, HashOf("1.3.14.3.2.26", "d")));
    EXPECT_EQ(LastMessage(), "The message digest algorithm is not supported by the Swisscom All-in Signing Service.");
    // No line in the peer's log means that not even a refused request went out.
    EXPECT_EQ(service.Requests(), 0u);
}

TEST(SwisscomSession, ConfigurationsAndEstimates)
{
    // The two-argument constructor makes a configuration for a static certificate, which is
    // recognised by its empty distinguished name. The checks pin the defaults that the other tests
    // build on.
    RUV::CObjectPtr<SC::CSignatureConfiguration> const pStatic = new SC::CSignatureConfiguration(W(u"id"), W(u"Name"));
    EXPECT_EQ(vorlex_test::Utf8(pStatic->GetName()), "Name");
    EXPECT_EQ(std::string(pStatic->GetSubFilter()), "adbe.pkcs7.detached");
    EXPECT_EQ(std::string(pStatic->GetMessageDigestOID()), "2.16.840.1.101.3.4.2.1");
    EXPECT_FALSE(pStatic->HasSHA3());
    EXPECT_FALSE(pStatic->HasECDSA());
    EXPECT_TRUE(pStatic->GetEmbedValidationInformation());
    EXPECT_FALSE(pStatic->GetAddTimestamp());
    EXPECT_TRUE(pStatic->GetDistinguishedName().empty());
    // The setters work on the live object: the hash changes what HasSHA3 returns, and the format
    // changes the subfilter from adbe.pkcs7.detached to the ETSI one.
    pStatic->SetHashAlgorithm(SIG::eHashSHA3_384);
    EXPECT_TRUE(pStatic->HasSHA3());
    pStatic->SetSignatureFormat(SIG::eEtsiCadesDetached);
    EXPECT_EQ(std::string(pStatic->GetSubFilter()), "ETSI.CAdES.detached");
    // Null texts must become empty strings, and a null step-up must be accepted.
    RUV::CObjectPtr<SC::CSignatureConfiguration> const pNull = new SC::CSignatureConfiguration(nullptr, nullptr, nullptr, {});
    EXPECT_TRUE(pNull->GetIdentity().empty());
    EXPECT_EQ(vorlex_test::Utf8(pNull->GetName()), "");
    RUV::CObjectPtr<SC::CTimestampConfiguration> const pStamp = new SC::CTimestampConfiguration(W(u"id"));
    EXPECT_EQ(std::string(pStamp->GetMessageDigestOID()), "2.16.840.1.101.3.4.2.1");
    RUV::CObjectPtr<CTestStepUp> const pStepUp = new CTestStepUp();
    EXPECT_FALSE(pStepUp->GetConsentFlag());
    EXPECT_EQ(vorlex_test::Utf8(pStepUp->GetMSISDN()), "");

    // Placed here and not at the top, so that the checks above run even where openssl is missing.
    NEED_FIXTURES();
    CService service;
    RUV::CObjectPtr<SC::CSession> const pSession = Open(service);
    ASSERT_TRUE(pSession);
    // The sizes add up from parts: 9000 for the signature, 5000 more with validation information
    // and 10000 more with a time-stamp. Both together give 9000 + 5000 + 10000 = 24000.
    struct SCase {
        bool bInfo, bStamp;
        unsigned long nBytes;
    } const cases[] = {{true, true, 24000}, {true, false, 14000}, {false, true, 19000}, {false, false, 9000}};
    for (SCase const& c : cases) {
        // No test signs with the identity "estimate", so the size cache has no entry for it and
        // PrepareSignature has to fall back to the estimate. With an identity that was used for
        // signing, a recorded size could come back instead.
        RUV::CObjectPtr<SC::CSignatureConfiguration> const p = new SC::CSignatureConfiguration(W(u"estimate"), W(u"n"));
        p->SetEmbedValidationInformation(c.bInfo);
        p->SetAddTimestamp(c.bStamp);
        EXPECT_EQ(pSession->EstimateSignatureSize(p.get()), c.nBytes);
        RUV::CObjectPtr<SIG::CPreparedSignature> const pPrepared = pSession->PrepareSignature(p.get(), {});
        ASSERT_TRUE(pPrepared);
        EXPECT_EQ(pPrepared->GetSize(), c.nBytes);
    }
    // Zero stands for "no estimate" here; PrepareSignature turns the same configuration into a
    // null result with an error, as checked below.
    EXPECT_EQ(pSession->EstimateSignatureSize(new COtherConfig()), 0u);
    EXPECT_EQ(pSession->EstimateTimestampSize(pStamp.get()), 10000u);
    EXPECT_EQ(pSession->PrepareTimestamp(pStamp.get(), {})->GetSize(), 10000u);
    // Another provider's configuration: no size and no trial signature.
    EXPECT_FALSE(pSession->PrepareSignature(new COtherConfig(), {}));
    EXPECT_EQ(LastMessage(), "Unable to prepare signature.");
    // Preparing must not make a trial signature, neither for known nor for unknown configurations.
    EXPECT_EQ(service.Requests(), 0u);
}

struct SRequestCase {
    char const* szName;
    // A factory instead of a ready object, so the configuration is made when its case runs and is
    // used for a single signature.
    std::function<RUV::CObjectPtr<SC::CSignatureConfiguration>()> make;
    std::string expected;
};

std::string Line(int nDepth, std::string const& tag, std::string const& rest = "")
{
    return std::to_string(nDepth) + " " + tag + (rest.empty() ? "" : " " + rest) + "\n";
}

// The expected listings are put together from the named pieces below in document order and
// compared as whole strings. A missing, extra, misplaced or wrongly nested element therefore
// fails, as does one in another namespace.
TEST(SwisscomSession, SignatureRequestsElementByElement)
{
    NEED_FIXTURES();
    CService service;
    RUV::CObjectPtr<SC::CSession> const pSession = Open(service);
    ASSERT_TRUE(pSession);
    std::string const head = Line(0, kDss + "SignRequest", "Profile=" + kBase + "/1.1 RequestID=<uuid>") +
                             Line(1, kDss + "OptionalInputs") + Line(2, kDss + "ClaimedIdentity");
    int status = 0;
    // The expected digest comes from openssl and not from the library under test. printf adds no
    // newline, so the input is the same three bytes that HashOf gets, and -w0 keeps the Base64
    // text on one line, as the listing needs.
    std::string const b64 = vorlex_test::RunCommand(
        "printf doc | openssl dgst -sha256 -binary | base64 -w0", &status);
    std::string const tail = Line(1, kDss + "InputDocuments") + Line(2, kDss + "DocumentHash") +
                             Line(3, kDs + "DigestMethod", "Algorithm=http://www.w3.org/2001/04/xmlenc#sha256") +
                             Line(3, kDs + "DigestValue", b64);
    std::string const cert = Line(2, kSc + "CertificateRequest") + Line(3, kSc + "DistinguishedName", "cn=Jane Doe,c=CH");
    // At depth 3 the step-up sits inside the certificate request, so it can be sent for on-demand
    // certificates and has no place in a static request.
    std::string const phone = Line(3, kSc + "StepUpAuthorisation") + Line(4, kSc + "Phone") +
                              Line(5, kSc + "MSISDN", "+41790000000") +
                              Line(5, kSc + "Message", "Sign the contract? (#TRANSID#)") + Line(5, kSc + "Language", "en");
    std::string const ondemand = Line(2, kDss + "AdditionalProfile", kBase + "/1.0/profiles/ondemandcertificate");
    // Added along with a step-up. It announces that the client can handle a pending answer and
    // poll for the result.
    std::string const async =
        Line(2, kDss + "AdditionalProfile", "urn:oasis:names:tc:dss:1.0:profiles:asynchronousprocessing");
    // Added to the asynchronous profile when the step-up has its consent flag set; it announces
    // that the client can handle a consent URL.
    std::string const redirect = Line(2, kDss + "AdditionalProfile", kBase + "/1.1/profiles/redirect");
    // Sent for the PAdES format and left out for CAdES, where the signature type alone remains.
    std::string const pades = Line(2, kSc + "SignatureStandard", "PAdES");
    std::string const type = Line(2, kDss + "SignatureType", "urn:ietf:rfc:3369");
    std::string const stamp = Line(2, kDss + "AddTimestamp", "Type=urn:ietf:rfc:3161");
    std::string const info = Line(2, kSc + "AddRevocationInformation", "Type=PAdES");
    auto const name = [](std::string const& id) { return Line(3, kDss + "Name", id); };

    // The order is fixed: identity, standard, type, time-stamp, revocation information, on-demand
    // profile, certificate request with step-up, and then the asynchronous and redirect profiles.
    // A new option needs its place in this order here and in the library at the same time.
    SRequestCase const cases[] = {
        {"static, defaults", [] { return new SC::CSignatureConfiguration(W(u"cust:key"), W(u"A")); },
         head + name("cust:key") + pades + type + info + tail},
        {"static, time-stamp, no validation information",
         [] {
             RUV::CObjectPtr<SC::CSignatureConfiguration> p = new SC::CSignatureConfiguration(W(u"c"), W(u"A"));
             p->SetAddTimestamp(true);
             p->SetEmbedValidationInformation(false);
             return p;
         },
         head + name("c") + pades + type + stamp + tail},
        {"CAdES without validation information",
         [] {
             RUV::CObjectPtr<SC::CSignatureConfiguration> p = new SC::CSignatureConfiguration(W(u"c"), W(u"A"));
             p->SetSignatureFormat(SIG::eEtsiCadesDetached);
             // Has to be switched off with CAdES; otherwise the session refuses the configuration
             // and no request reaches the peer.
             p->SetEmbedValidationInformation(false);
             return p;
         },
         head + name("c") + type + tail},
        {"static with a step-up attached",
         [] {
             RUV::CObjectPtr<SC::CSignatureConfiguration> p = new SC::CSignatureConfiguration(W(u"c"), W(u"A"));
             // Without a distinguished name there is no certificate request to carry the step-up,
             // so the expected document is the same as for the first case, even with the consent
             // flag set.
             p->SetStepUp(StepUp(true).get());
             return p;
         },
         head + name("c") + pades + type + info + tail},
        {"on-demand",
         [] { return new SC::CSignatureConfiguration(W(u"c:od"), W(u"cn=Jane Doe,c=CH"), W(u"Jane Doe"), {}); },
         head + name("c:od") + pades + type + info + ondemand + cert + tail},
        {"on-demand with step-up",
         [] {
             return new SC::CSignatureConfiguration(W(u"c:od"), W(u"cn=Jane Doe,c=CH"), W(u"Jane Doe"),
                                                    StepUp(false).get());
         },
         head + name("c:od") + pades + type + info + ondemand + cert + phone + async + tail},
        {"on-demand with step-up and consent",
         [] {
             return new SC::CSignatureConfiguration(W(u"c:od"), W(u"cn=Jane Doe,c=CH"), W(u"Jane Doe"),
                                                    StepUp(true).get());
         },
         head + name("c:od") + pades + type + info + ondemand + cert + phone + async + redirect + tail},
    };
    std::vector<std::string> ids;
    for (SRequestCase const& c : cases) {
        service.Script(R"([{"sign": "static"}])");
        ASSERT_TRUE(pSession->CreateSignature(c.make().get(), {}, HashOf("2.16.840.1.101.3.4.2.1", "doc")))
            << c.szName << ": " << LastMessage();
        std::string id;
        // Compares the listing and hands out the identifier that was replaced in it, so the
        // uniqueness check below can use the real values.
        EXPECT_EQ(service.Elements(service.Requests() - 1, &id), c.expected) << c.szName;
        ids.push_back(id);
        std::string const log = service.Log().back();
        EXPECT_NE(log.find("[\"Content-Type\", \"application/xml;charset=UTF-8\"]"), std::string::npos) << log;
    }
    // A fresh identifier for each request.
    std::sort(ids.begin(), ids.end());
    // unique finds neighbouring duplicates only, hence the sort before it. It returns the end when
    // there was nothing to drop.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    // 32 hex digits and 4 hyphens. After sorting, an identifier that was not recognised would be
    // an empty string at the front, so checking the first element covers that for all of them.
    EXPECT_EQ(ids.front().size(), 36u);

    // The digest methods of SHA-384 and SHA-512.
    for (auto const& [szOID, method] : {std::pair{"2.16.840.1.101.3.4.2.2", "http://www.w3.org/2001/04/xmldsig-more#sha384"},
                                        std::pair{"2.16.840.1.101.3.4.2.3", "http://www.w3.org/2001/04/xmlenc#sha512"}}) {
        service.Script(R"([{"sign": "static"}])");
        ASSERT_TRUE(pSession->CreateSignature(new SC::CSignatureConfiguration(W(u"c"), W(u"A")), {}, HashOf(szOID, "doc")))
            << LastMessage();
        // The configuration keeps its default SHA-256, so the digest method in the request is
        // shown to follow the hash that was passed in.
        EXPECT_NE(service.Elements(service.Requests() - 1).find(std::string("Algorithm=") + method), std::string::npos);
    }

    // A time-stamp request.
    service.Script(R"([{"timestamp": true}])");
    ASSERT_TRUE(pSession->CreateTimestamp(new SC::CTimestampConfiguration(W(u"cust:ts")), {},
                                          HashOf("2.16.840.1.101.3.4.2.1", "doc")))
        << LastMessage();
    // A time-stamp request shares the head and the input document with a signature request. It
    // differs in the time-stamping profile and the RFC 3161 type, and none of the signature
    // options appear.
    EXPECT_EQ(service.Elements(service.Requests() - 1),
              head + name("cust:ts") + Line(2, kDss + "AdditionalProfile", "urn:oasis:names:tc:dss:1.0:profiles:timestamping") +
                  Line(2, kDss + "SignatureType", "urn:ietf:rfc:3161") + tail);
}

// CreateRequestDoc is called directly and needs no peer, so this test runs without the fixtures.
// It hands the three namespace declarations back through its reference parameters for the caller
// to create further elements with.
TEST(SwisscomSession, RequestDocumentDeclarations)
{
    XML::CNamespaceDecl *pDss = nullptr, *pSc = nullptr, *pDs = nullptr;
    RUV::CObjectPtr<XML::CDocument> const pDocument = SC::CSession::CreateRequestDoc(W(u"who"), nullptr, pDss, pSc, pDs);
    ASSERT_TRUE(pDss && pSc && pDs);
    XML::CElement* const pRoot = pDocument->_GetDocumentElement();
    ASSERT_TRUE(pRoot);
    EXPECT_EQ(pRoot->_GetNamespaceDecl(), pDss);
    // A null identifier leaves the attribute out altogether instead of writing an empty one.
    EXPECT_EQ(pRoot->_GetAttributeText(W(u"RequestID")), nullptr);
    EXPECT_EQ(vorlex_test::Utf8(pRoot->_GetAttributeText(W(u"Profile"))), kBase + "/1.1");
    RUV::CObjectPtr<RUV::CMemoryStream> const pOut = new RUV::CMemoryStream(0, 1024);
    pRoot->Serialize(pOut.get());
    std::string text(static_cast<size_t>(pOut->GetLength()), '\0');
    // Writing left the position at the end; without going back to the start the read would return
    // nothing.
    pOut->Reset();
    pOut->Read(reinterpret_cast<unsigned char*>(text.data()), text.size());
    // The DSS namespace is the default one, without a prefix, while the other two are bound to sc
    // and ds on the root. The element listing of the peer can't show this, because a parser
    // resolves the prefixes.
    EXPECT_NE(text.find("xmlns=\"urn:oasis:names:tc:dss:1.0:core:schema\""), std::string::npos) << text;
    EXPECT_NE(text.find("xmlns:sc=\"http://ais.swisscom.ch/1.0/schema\""), std::string::npos) << text;
    EXPECT_NE(text.find("xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\""), std::string::npos) << text;
}

// The signature and token verified by openssl over the hashed bytes.
TEST(SwisscomSession, SignaturesAndTokensVerifyWithOpenssl)
{
    NEED_FIXTURES();
    CService service;
    RUV::CObjectPtr<SC::CSession> const pSession = Open(service, "/ais");
    ASSERT_TRUE(pSession);
    std::string const folder = vorlex_test::NewScratchFolder("swisscomverify");
    std::string const content = "the document's signed byte ranges";
    vorlex_test::WriteFile(folder + "/content", content);
    std::string const ca = ShellQuote(Fixtures() + "/ca.pem");
    struct SCase {
        // The three supported digests are spread over both kinds of certificate: SHA-256 and
        // SHA-384 with the static one, SHA-512 with an on-demand one.
        char const* szOID;
        bool bOnDemand;
    } const cases[] = {{"2.16.840.1.101.3.4.2.1", false}, {"2.16.840.1.101.3.4.2.2", false},
                       {"2.16.840.1.101.3.4.2.3", true}};
    for (SCase const& c : cases) {
        RUV::CObjectPtr<SC::CSignatureConfiguration> const pConfig =
            c.bOnDemand ? new SC::CSignatureConfiguration(W(u"c"), W(u"cn=Jane Doe,o=Test,c=CH"), W(u"Jane Doe"), {})
                        : new SC::CSignatureConfiguration(W(u"c"), W(u"Static Signer"));
        service.Script(c.bOnDemand ? R"([{"sign": "ondemand"}])" : R"([{"sign": "static"}])");
        RUV::CObjectPtr<SIG::CSignature> const pSignature = pSession->CreateSignature(pConfig.get(), {}, HashOf(c.szOID, content));
        ASSERT_TRUE(pSignature) << LastMessage();
        vorlex_test::WriteFile(folder + "/sig.der", Bytes(pSignature));
        int status = 0;
        // The signature is detached, so the signed bytes come in through -content, and -binary
        // keeps openssl from converting line ends in them. -purpose any lifts the default demand
        // for an e-mail signing certificate. -signer writes out the certificate that was used,
        // which the subject check below reads.
        std::string const out = vorlex_test::RunCommand(
            "openssl cms -verify -binary -inform DER -in " + ShellQuote(folder + "/sig.der") + " -content " +
                ShellQuote(folder + "/content") + " -CAfile " + ca + " -purpose any -signer " +
                ShellQuote(folder + "/signer.pem") + " -out /dev/null 2>&1",
            &status);
        EXPECT_EQ(status, 0) << c.szOID << ": " << out;
        std::string const subject =
            vorlex_test::RunCommand("openssl x509 -noout -subject -in " + ShellQuote(folder + "/signer.pem"));
        // Tells the two certificates apart: the on-demand signer must carry the name that was
        // asked for in the distinguished name.
        EXPECT_NE(subject.find(c.bOnDemand ? "CN = Jane Doe" : "CN = Static Signer"), std::string::npos) << subject;
    }
    service.Script(R"([{"timestamp": true}])");
    RUV::CObjectPtr<SIG::CSignature> const pToken =
        pSession->CreateTimestamp(new SC::CTimestampConfiguration(W(u"ts")), {}, HashOf("2.16.840.1.101.3.4.2.1", content));
    ASSERT_TRUE(pToken) << LastMessage();
    vorlex_test::WriteFile(folder + "/token.der", Bytes(pToken));
    int status = 0;
    // -token_in says that the file is a bare token and not a whole time-stamp response. openssl
    // hashes the content itself and compares it with the token, and -untrusted supplies the
    // authority's certificate for building the chain to the CA.
    std::string const out = vorlex_test::RunCommand(
        "openssl ts -verify -token_in -in " + ShellQuote(folder + "/token.der") + " -data " +
            ShellQuote(folder + "/content") + " -CAfile " + ca + " -untrusted " + ShellQuote(Fixtures() + "/tsa.pem") +
            " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Verification: OK"), std::string::npos) << out;
}

// The key of a signature configuration, as the cache hashes it.
RUV::CBitString SignatureKey(std::string const& url, std::u16string const& identity, bool bStepUp, int nHash,
                             int nFormat, bool bStamp, bool bInfo)
{
    // The fields follow one another without separators or terminators. The key is built by hand
    // here, so a change of its layout in the library shows up as a missed cache entry.
    std::string bytes = "Swisscom All-in" + url + "Signature";
    // The identity goes in as UTF-16, low byte first: "é", 00E9, becomes E9 00.
    for (char16_t c : identity) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    // Only the presence of a step-up counts; its number, message and language do not change the
    // key.
    bytes += bStepUp ? "step-up" : "no step-up";
    // Each number takes four bytes, lowest first, so hash 4 becomes 04 00 00 00.
    for (int n : {nHash, nFormat})
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((n >> (8 * i)) & 0xFF);
    bytes += static_cast<char>(bStamp ? 1 : 0);
    bytes += static_cast<char>(bInfo ? 1 : 0);
    // 160 bits are the 20 bytes of a SHA-1 digest, which Hash writes straight into the bit string.
    RUV::CBitString key(160);
    RUV::CHashSHA1 sha1;
    sha1.Hash(bytes.data(), bytes.size(), key.GetData());
    return key;
}

// Zero bytes will do because the size tests depend on the length of the signature alone. -w0 keeps
// line breaks out of the JSON string that the text is put into.
std::string Base64Of(size_t n)
{
    int status = 0;
    return vorlex_test::RunCommand("head -c " + std::to_string(n) + " /dev/zero | base64 -w0", &status);
}

// After signing, the session compares the reserved size with the one it would have needed and
// records the latter if the two are too far apart. The needed sizes here fit the real size plus a
// fortieth, rounded down: 9500 + 237 = 9737 and 4000 + 100 = 4100.
TEST(SwisscomSession, SizeCacheBandAndKeys)
{
    NEED_FIXTURES();
    CService service;
    RUV::CObjectPtr<SC::CSession> const pSession = Open(service, "/a");
    RUV::CObjectPtr<SC::CSession> const pOther = Open(service, "/b");
    ASSERT_TRUE(pSession && pOther);
    std::string const url = pSession->GetUrl().GetText();
    // One instance serves both sessions, so it is the URL in the key that keeps their sizes apart.
    SIG::CSignatureSizeCache& cache = SIG::CSignatureSizeCache::GetInstance();
    service.Script(R"([{"signature": ")" + Base64Of(9500) + R"("}])");

    // Reserved 10000 for 9500 bytes: needed 9737, off by 263 > 121: recorded.
    RUV::CObjectPtr<SC::CSignatureConfiguration> const pConfig = new SC::CSignatureConfiguration(W(u"band:\u00e9"), W(u"n"));
    ASSERT_TRUE(pSession->CreateSignature(pConfig.get(), new SIG::SRVDSS::CPreparedSignature(10000),
                                          HashOf("2.16.840.1.101.3.4.2.1", "x")))
        << LastMessage();
    // 4 and 1 are the numeric values of the default hash algorithm and signature format. The
    // identity contains a character beyond ASCII to exercise the two-byte encoding.
    EXPECT_EQ(cache.Get(SignatureKey(url, u"band:\u00e9", false, 4, 1, false, true)), 9737u);
    EXPECT_EQ(pSession->PrepareSignature(pConfig.get(), {})->GetSize(), 9737u);
    // The same configuration on another URL, and with add time-stamp changed: other keys.
    EXPECT_EQ(pOther->PrepareSignature(pConfig.get(), {})->GetSize(), 14000u);
    // The size of 24000 is the plain estimate with a time-stamp, which shows that the recorded
    // 9737 was not found under the changed key.
    pConfig->SetAddTimestamp(true);
    EXPECT_EQ(pSession->PrepareSignature(pConfig.get(), {})->GetSize(), 24000u);
    pConfig->SetAddTimestamp(false);
    // The time-stamp is off again, so the step-up is the one difference from the recorded
    // configuration, and the result is back at the estimate of 14000.
    pConfig->SetStepUp(StepUp(false).get());
    EXPECT_EQ(pSession->PrepareSignature(pConfig.get(), {})->GetSize(), 14000u);

    // Reserved 9700: off by 37, within 121: nothing recorded.
    RUV::CObjectPtr<SC::CSignatureConfiguration> const pWithin = new SC::CSignatureConfiguration(W(u"within"), W(u"n"));
    ASSERT_TRUE(pSession->CreateSignature(pWithin.get(), new SIG::SRVDSS::CPreparedSignature(9700),
                                          HashOf("2.16.840.1.101.3.4.2.1", "x")));
    // Get returns 0 for a key without an entry, so this means "nothing recorded" and not a
    // recorded size of zero.
    EXPECT_EQ(cache.Get(SignatureKey(url, u"within", false, 4, 1, false, true)), 0u);
    // No reservation at all: recorded.
    ASSERT_TRUE(pSession->CreateSignature(pWithin.get(), {}, HashOf("2.16.840.1.101.3.4.2.1", "x")));
    // Signing without a prepared signature counts as outside the band, so the size is known the
    // next time.
    EXPECT_EQ(cache.Get(SignatureKey(url, u"within", false, 4, 1, false, true)), 9737u);

    // Time-stamps: "Time-Stamp", the identity and the hash algorithm.
    service.Script(R"([{"signature": ")" + Base64Of(4000) + R"("}])");
    RUV::CObjectPtr<SC::CTimestampConfiguration> const pStamp = new SC::CTimestampConfiguration(W(u"tsid"));
    ASSERT_TRUE(pSession->CreateTimestamp(pStamp.get(), new SIG::SRVDSS::CPreparedSignature(10000),
                                          HashOf("2.16.840.1.101.3.4.2.1", "x")));
    // The lengths are given explicitly because the literals contain zero bytes, at which a plain
    // conversion to std::string would stop. Four UTF-16 characters take 8 bytes and the hash
    // number 4. Step-up, format and the two flags are not part of this key.
    std::string bytes = "Swisscom All-in" + url + "Time-Stamp" + std::string("t\0s\0i\0d\0", 8) + std::string("\4\0\0\0", 4);
    RUV::CBitString key(160);
    RUV::CHashSHA1().Hash(bytes.data(), bytes.size(), key.GetData());
    // 4000 bytes need 4100, far from the 10000 that were reserved, so the size is recorded.
    EXPECT_EQ(cache.Get(key), 4100u);
    EXPECT_EQ(pSession->PrepareTimestamp(pStamp.get(), {})->GetSize(), 4100u);

    // The cache lives below HOME; nothing goes into the Certificates folder.
    char const* const szHome = std::getenv("HOME");
    ASSERT_TRUE(szHome);
    struct stat info {};
    // Checks that the entry exists as a file named after its key; what the file holds is covered
    // by the reads through the cache above.
    EXPECT_EQ(stat((std::string(szHome) + "/.vorlex/Caches/Signature Sizes/" +
                    static_cast<char const*>(SIG::CSignatureSizeCache::GetEntryName(key)))
                       .c_str(),
                   &info),
              0);
    // -A includes hidden files. Errors are discarded, so a folder that does not exist passes as
    // well as an empty one.
    std::string const listing = vorlex_test::RunCommand("ls -A " + ShellQuote(std::string(szHome) + "/.vorlex/Certificates") + " 2>/dev/null");
    EXPECT_EQ(listing, "");
}

// Three signatures run against one peer: without a consent URL, with one, and with an identity
// that has no colon. The scripts of the second and third have to account for the requests already
// made.
TEST(SwisscomSession, PendingPollsUntilDone)
{
    NEED_FIXTURES();
    CService service;
    RUV::CObjectPtr<SC::CSession> const pSession = Open(service);
    ASSERT_TRUE(pSession);
    CNoWait noWait;
    // Collects the messages of the libsig category for the whole test, so the counts below add up
    // over all three signatures.
    vorlex_test::CLogCapture log({"libsig"});
    RUV::CObjectPtr<CTestStepUp> const pStepUp = StepUp(true);
    RUV::CObjectPtr<SC::CSignatureConfiguration> const pConfig =
        new SC::CSignatureConfiguration(W(u"customer:ondemand-qualified"), W(u"cn=Jane Doe,c=CH"), W(u"Jane Doe"),
                                        pStepUp.get());

    // Without a consent URL: polling at once, the step-up not called.
    service.Script(R"([{"pending": "resp-1"}, {"pending": "resp-1", "times": 3}, {"sign": "ondemand"}])");
    ASSERT_TRUE(pSession->CreateSignature(pConfig.get(), {}, HashOf("2.16.840.1.101.3.4.2.1", "d"))) << LastMessage();
    // One sign request and four polls: the script answers "pending" 1 + 3 times and the fifth
    // request brings the signature.
    EXPECT_EQ(service.Requests(), 5u);
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(service.PathOf(i), "/AIS-Server/rs/v1.0/pending");
    // The first poll follows the answer at once and a sleep comes between two polls, so four polls
    // make three sleeps of 1000 each.
    EXPECT_EQ(g_nSleeps.load(), 3);
    EXPECT_EQ(g_nSlept.load(), 3000u);
    EXPECT_TRUE(pStepUp->m_urls.empty());
    EXPECT_EQ(log.Count("consent URL redirect event"), 0);
    // The polling request: its identity up to the colon, the response identifier.
    EXPECT_EQ(service.Elements(1), Line(0, kAsync + "PendingRequest", "Profile=" + kBase + "/1.1") +
                                       Line(1, kDss + "OptionalInputs") + Line(2, kDss + "ClaimedIdentity") +
                                       Line(3, kDss + "Name", "customer") + Line(2, kAsync + "ResponseID", "resp-1"));

    // With a consent URL and the consent flag: the URL handed over once, then the polls.
    size_t const nBefore = service.Requests();
    // The filler entry covers the nBefore requests already served, so the pending entry meets the
    // next one. Its signature text is never sent.
    service.Script(R"([{"times": )" + std::to_string(nBefore) +
                   R"(, "signature": "x"}, {"pending": "resp-2", "consent": "https://consent.example/abc?x=1&amp;y=2"}, {"sign": "ondemand"}])");
    // Cleared by hand because noWait lives until the end of the test and still holds the count of
    // the first signature.
    g_nSleeps = 0;
    ASSERT_TRUE(pSession->CreateSignature(pConfig.get(), {}, HashOf("2.16.840.1.101.3.4.2.1", "d"))) << LastMessage();
    ASSERT_EQ(pStepUp->m_urls.size(), 1u);
    // The script holds the URL as XML text with &amp;, and the step-up must receive it decoded.
    EXPECT_EQ(pStepUp->m_urls[0], "https://consent.example/abc?x=1&y=2");
    EXPECT_EQ(service.Requests(), nBefore + 2);
    // The single poll succeeds, so there is no second one to wait for.
    EXPECT_EQ(g_nSleeps.load(), 0);
    EXPECT_EQ(log.Count("Begin consent URL redirect event"), 1);
    EXPECT_EQ(log.Count("End consent URL redirect event"), 1);

    // An identity without colon is claimed whole.
    RUV::CObjectPtr<SC::CSignatureConfiguration> const pWhole =
        new SC::CSignatureConfiguration(W(u"customer"), W(u"cn=Jane Doe,c=CH"), W(u"Jane Doe"), pStepUp.get());
    size_t const nThird = service.Requests();
    service.Script(R"([{"times": )" + std::to_string(nThird) + R"(, "signature": "x"}, {"pending": "r3"}, {"sign": "ondemand"}])");
    ASSERT_TRUE(pSession->CreateSignature(pWhole.get(), {}, HashOf("2.16.840.1.101.3.4.2.1", "d"))) << LastMessage();
    // The request after the sign request is the poll. The name line must end right after
    // "customer", as for the identity with a colon, where the part behind it was cut off.
    EXPECT_NE(service.Elements(nThird + 1).find(Line(3, kDss + "Name", "customer")), std::string::npos);
}

// Covers the ways out of the pending state other than a signature. The request count of each case
// tells at which point the session gave up.
TEST(SwisscomSession, PendingFailures)
{
    NEED_FIXTURES();
    CService service;
    RUV::CObjectPtr<SC::CSession> const pSession = Open(service);
    ASSERT_TRUE(pSession);
    CNoWait noWait;
    auto const config = [](RUV::CObjectPtr<SC::CStepUp> const& p) {
        return new SC::CSignatureConfiguration(W(u"c:x"), W(u"cn=A"), W(u"A"), p);
    };
    // Kept under a name of its own, so that the test can check at the end that this step-up was
    // not called.
    RUV::CObjectPtr<CTestStepUp> const pNoConsent = StepUp(false);
    struct SCase {
        char const* szName;
        RUV::CObjectPtr<SC::CSignatureConfiguration> pConfig;
        std::string script;
        TPDFErrorCode code;
        std::string message;
        // 1 means that the answer to the sign request already ended it and no poll was made. 2 and
        // 3 are that request plus one or two polls.
        size_t nRequests;
    } const cases[] = {
        {"no ResponseID", config(StepUp(true).get()), R"([{"pending": null}])", 0x80301018u,
         "ResponseID object missing in async server response.", 1},
        {"consent without the flag", config(pNoConsent.get()), R"([{"pending": "r", "consent": "https://c/1"}])",
         0x80300113u, "Asynchroneous mode with consent URL is not supported.", 1},
        {"consent without step-up", new SC::CSignatureConfiguration(W(u"c"), W(u"cn=A"), W(u"A"), {}),
         R"([{"pending": "r", "consent": "https://c/1"}])", 0x80300113u,
         "Asynchroneous mode with consent URL is not supported.", 1},
        {"poll refused", config(StepUp(true).get()),
         R"([{"pending": "r"}, {"status": 502, "reason": "Bad Gateway", "type": "text/plain", "body": "x"}])",
         0x80301018u, "Server returned HTTP error 502 for pending request: Bad Gateway", 2},
        {"poll ends in a failure", config(StepUp(true).get()),
         R"([{"pending": "r"}, {"pending": "r"}, {"fail": "http://ais.swisscom.ch/1.1/resultminor/subsystem/StepUp/cancel", "message": "The user cancelled."}])",
         0x80300117u, "The user cancelled.", 3},
    };
    for (SCase const& c : cases) {
        size_t const nBefore = service.Requests();
        // substr(1) drops the opening bracket of the case's script, so its entries continue the
        // list that the filler entry starts. In the first round nBefore is 0 and the filler must
        // not match any request.
        service.Script(R"([{"times": )" + std::to_string(nBefore) + R"(, "signature": "x"}, )" + c.script.substr(1));
        EXPECT_FALSE(pSession->CreateSignature(c.pConfig.get(), {}, HashOf("2.16.840.1.101.3.4.2.1", "d"))) << c.szName;
        EXPECT_EQ(LastCode(), c.code) << c.szName;
        EXPECT_EQ(LastMessage(), c.message) << c.szName;
        EXPECT_EQ(service.Requests() - nBefore, c.nRequests) << c.szName;
    }
    // Without the consent flag the URL is refused before it is handed over.
    EXPECT_TRUE(pNoConsent->m_urls.empty());
}

TEST(SwisscomSession, StaysPendingGivesExactly602Polls)
{
    NEED_FIXTURES();
    CService service;
    RUV::CObjectPtr<SC::CSession> const pSession = Open(service);
    ASSERT_TRUE(pSession);
    CNoWait noWait;
    // The last entry of a script goes on answering, so this single one keeps both the sign request
    // and all polls pending.
    service.Script(R"([{"pending": "forever"}])");
    RUV::CObjectPtr<SC::CSignatureConfiguration> const pConfig =
        new SC::CSignatureConfiguration(W(u"c"), W(u"cn=A"), W(u"A"), StepUp(false).get());
    EXPECT_FALSE(pSession->CreateSignature(pConfig.get(), {}, HashOf("2.16.840.1.101.3.4.2.1", "d")));
    EXPECT_EQ(LastCode(), 0x80301019u);
    EXPECT_EQ(LastMessage(), "A timeout ocurred waiting for signature result.");
    std::vector<std::string> const log = service.Log();
    // 1 sign request and 602 polls. It is an ASSERT, so a wrong total stops the test here before
    // the lines are counted by path.
    ASSERT_EQ(log.size(), 603u);
    size_t nPending = 0;
    for (std::string const& line : log)
        nPending += line.find("\"path\": \"/AIS-Server/rs/v1.0/pending\"") != std::string::npos ? 1 : 0;
    EXPECT_EQ(nPending, 602u);
    // One sleep between two polls gives 602 - 1 = 601, and at 1000 each the sum is 601000. There
    // is no sleep after the last poll.
    EXPECT_EQ(g_nSleeps.load(), 601);
    EXPECT_EQ(g_nSlept.load(), 601000u);
}

// The first two members go into the peer's answer; code and text are what must come back as the
// last error.
struct SMinorCase {
    std::string minor;
    std::string message;
    TPDFErrorCode code;
    std::string text;
};

TEST(SwisscomSession, EveryResultMinorThroughTheService)
{
    NEED_FIXTURES();
    CService service;
    RUV::CObjectPtr<SC::CSession> const pSession = Open(service);
    ASSERT_TRUE(pSession);
    vorlex_test::CLogCapture log({"libsig"});
    std::string const m = kBase;
    std::string const generic = "The Swisscom All-in Signing Service returned an error. ";
    // A known minor passes the service's message through unchanged, and an unknown one puts the
    // generic sentence in front. With an empty message the minor itself takes its place.
    // StepUp/service is decided by the message: two exact texts mean a wrong credential, anything
    // else is generic. The lower-case entry shows that minors are compared with case.
    SMinorCase const cases[] = {
        {m + "/1.1/resultminor/subsystem/StepUp/SerialNumberMismatch", "serial", 0x80300103u, "serial"},
        {m + "/1.0/resultminor/AuthenticationFailed", "auth", 0x80300117u, "auth"},
        {m + "/1.1/resultminor/subsystem/StepUp/timeout", "", 0x80301019u,
         m + "/1.1/resultminor/subsystem/StepUp/timeout"},
        {m + "/1.1/resultminor/subsystem/StepUp/cancel", "cancel", 0x80300117u, "cancel"},
        {m + "/1.0/resultminor/InsufficientData", "insufficient", 0x80300103u, "insufficient"},
        {m + "/1.0/resultminor/UnexpectedData", "unexpected", 0x80300103u, "unexpected"},
        {m + "/1.0/resultminor/UnknownServiceEntity", "unknown", 0x80300103u, "unknown"},
        {m + "/1.1/resultminor/subsystem/StepUp/service", "urn:swisscom:names:sas:1.0:status:InvalidPassword",
         0x80300111u, "urn:swisscom:names:sas:1.0:status:InvalidPassword"},
        {m + "/1.1/resultminor/subsystem/StepUp/service", "urn:swisscom:names:sas:1.0:status:InvalidOtp", 0x80300111u,
         "urn:swisscom:names:sas:1.0:status:InvalidOtp"},
        {m + "/1.1/resultminor/subsystem/StepUp/service", "other", 0x80301018u, generic + "other"},
        {m + "/1.0/resultminor/CantServeTimely", "later", 0x80301019u, "later"},
        {m + "/1.0/resultminor/subsystem/MobileID/105", "105", 0x80301018u, generic + "105"},
        {m + "/1.0/resultminor/authenticationfailed", "case", 0x80301018u, generic + "case"},
        {"urn:other:minor", "", 0x80301018u, generic + "urn:other:minor"},
    };
    for (SMinorCase const& c : cases) {
        // A single entry answers any further request, so no filler for earlier requests is needed
        // here.
        service.Script(R"([{"fail": ")" + c.minor + R"(", "message": ")" + c.message + R"("}])");
        EXPECT_FALSE(pSession->CreateSignature(new SC::CSignatureConfiguration(W(u"c"), W(u"n")), {},
                                               HashOf("2.16.840.1.101.3.4.2.1", "d")))
            << c.minor;
        EXPECT_EQ(LastCode(), c.code) << c.minor << " " << c.message;
        EXPECT_EQ(LastMessage(), c.text) << c.minor;
    }
    std::regex const line("Request ID [0-9A-F-]{36} failed with major=urn:oasis:names:tc:dss:1.0:resultmajor:"
                          "RequesterError, minor=urn:other:minor, message=");
    bool bFound = false;
    // regex_match demands the whole message. The pattern ends at "message=", so it fits the last
    // case, which has an empty message.
    for (std::string const& message : log.Messages())
        bFound = bFound || std::regex_match(message, line);
    EXPECT_TRUE(bFound);
    // A time-stamp knows no pending state: it is a failure like any other.
    service.Script(R"([{"pending": "r"}])");
    EXPECT_FALSE(pSession->CreateTimestamp(new SC::CTimestampConfiguration(W(u"t")), {},
                                           HashOf("2.16.840.1.101.3.4.2.1", "d")));
    EXPECT_EQ(LastCode(), 0x80301018u);
    // The pending answer supplies neither a message nor a minor to append, so the generic sentence
    // stands alone with its trailing blank.
    EXPECT_EQ(LastMessage(), generic);
    // One request per case and one for the time-stamp: failures are not retried, and the pending
    // answer to the time-stamp is not polled.
    EXPECT_EQ(service.Requests(), std::size(cases) + 1);
}

// MapError over response documents with Mobile ID faults.
RUV::CObjectPtr<XML::CDocument> Parse(std::string const& text)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pMemory =
        new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(text.data()), static_cast<unsigned long>(text.size()));
    return new XML::CDocument(pMemory.get(), nullptr, false, nullptr, nullptr);
}

// Builds a response with the fault in one of two places: inside the step-up information, or
// directly below OptionalOutputs. MapError picks the place by the minor, so the flag lets a case
// put the fault where it is not looked for. The texts are inserted as they are and must not
// contain markup characters.
std::string Fault(std::string const& subcode, std::string const& detail, bool bStepUp)
{
    std::string const fault = "<sc:MobileIDFault><sc:Subcode>" + subcode +
                              "</sc:Subcode><sc:Reason>r</sc:Reason><sc:Detail><ki:detail>" + detail +
                              "</ki:detail></sc:Detail></sc:MobileIDFault>";
    return "<SignResponse xmlns='urn:oasis:names:tc:dss:1.0:core:schema' xmlns:sc='http://ais.swisscom.ch/1.0/schema' "
           "xmlns:ki='http://kiuru.methics.fi/mssp'><Result/><OptionalOutputs>" +
           (bStepUp ? "<sc:StepUpAuthorisationInfo><sc:Result>" + fault + "</sc:Result></sc:StepUpAuthorisationInfo>"
                    : fault) +
           "</OptionalOutputs></SignResponse>";
}

// Calls MapError directly, without a peer. A fault counts when it is in the place that belongs to
// the minor and its subcode equals the result message; its detail then follows the Mobile ID
// sentence. Otherwise the generic sentence with the message is expected. An empty message equals
// an empty subcode and so still finds its fault.
TEST(SwisscomSession, MapErrorMobileIdFaults)
{
    std::string const m = kBase;
    std::string const generic = "The Swisscom All-in Signing Service returned an error. ";
    std::string const mobile = "The Swisscom All-in Signing Service returned a Mobile ID fault. ";
    struct SCase {
        char const* szName;
        std::string minor, message, document;
        TPDFErrorCode code;
        std::string text;
    } const cases[] = {
        {"step-up fault", m + "/1.1/resultminor/subsystem/StepUp/status", "_105",
         Fault("_105", "User is unknown", true), 0x80300117u, mobile + "User is unknown"},
        {"step-up service fault", m + "/1.1/resultminor/subsystem/StepUp/service", "_401",
         Fault("_401", "User cancelled", true), 0x80300117u, mobile + "User cancelled"},
        {"subcode differs", m + "/1.1/resultminor/subsystem/StepUp/status", "_105", Fault("_106", "x", true),
         0x80301018u, generic + "_105"},
        {"fault in the other place", m + "/1.1/resultminor/subsystem/StepUp/status", "_105", Fault("_105", "x", false),
         0x80301018u, generic + "_105"},
        {"Mobile ID fault", m + "/1.0/resultminor/subsystem/MobileID/422", "_422", Fault("_422", "Blocked", false),
         0x80300117u, mobile + "Blocked"},
        {"Mobile ID fault inside step-up info", m + "/1.0/resultminor/subsystem/MobileID/422", "_422",
         Fault("_422", "Blocked", true), 0x80301018u, generic + "_422"},
        {"empty message", m + "/1.0/resultminor/subsystem/MobileID/422", "", Fault("", "Blocked", false), 0x80300117u,
         mobile + "Blocked"},
        {"no document", m + "/1.0/resultminor/subsystem/MobileID/422", "_422", "", 0x80301018u, generic + "_422"},
        {"service InvalidOtp first", m + "/1.1/resultminor/subsystem/StepUp/service",
         "urn:swisscom:names:sas:1.0:status:InvalidOtp", Fault("urn:swisscom:names:sas:1.0:status:InvalidOtp", "d", true),
         0x80300111u, "urn:swisscom:names:sas:1.0:status:InvalidOtp"},
    };
    for (SCase const& c : cases) {
        // The document is held in a variable of its own because pRoot points into it and must stay
        // valid through the MapError call. An empty text stands for a response without a document
        // and gives a null root.
        RUV::CObjectPtr<XML::CDocument> const pDocument = c.document.empty() ? nullptr : Parse(c.document);
        XML::CElement const* const pRoot = pDocument ? pDocument->_GetDocumentElement() : nullptr;
        {
            // The block ends the life of the setter before the checks below read the last error.
            RUV::CLastErrorSetter setter;
            // The U8 results are temporaries whose data must not be kept in variables; they last
            // to the end of this statement, which covers the whole call.
            setter.Set(SC::CSession::MapError(RUV::CBasicString<unsigned short>(), vorlex_test::U8(c.minor).data(),
                                              vorlex_test::U8(c.message).data(), pRoot));
        }
        EXPECT_EQ(LastCode(), c.code) << c.szName;
        EXPECT_EQ(LastMessage(), c.text) << c.szName;
    }
}

} // namespace
