// The DSS session base against a loopback stand-in (dss_peer.py): construction and the
// connection test, the request elements as python's XML parser reads them, the exchange
// with its URL, headers and answer rules, and the reserved sizes.
#include <libsig/remote/sigserverdss.h>
#include <libsig/revoke/sigdss.h>
#include <libsig/signed/sigsigneddata.h>

#include "remote/gs_testutil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using sigtest::LastCode;
using sigtest::LastMessage;
using vorlex_test::U;

std::string const kNs = "urn:oasis:names:tc:dss:1.0:core:schema";
char16_t const kXmlDsig[] = u"http://www.w3.org/2000/09/xmldsig#";

unsigned short const* W(char16_t const* sz)
{
    return reinterpret_cast<unsigned short const*>(sz);
}

std::string Text(RUV::CBasicString<unsigned short> const& s)
{
    RUV::CStringAdapter<unsigned short, char> const t(s.data());
    return t.data() ? t.data() : "";
}

std::string DssPeer()
{
    return vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/dss_peer.py");
}

// The plain-HTTP stand-in on a free loopback port, stopped (stdin closed) at the end.
class CDssService {
public:
    CDssService()
    {
        m_state = vorlex_test::NewScratchFolder("dssstate");
        std::string const portFile = m_state + "/port";
        std::string const command = vorlex_test::Python() + " " + DssPeer() + " serve " +
                                    vorlex_test::ShellQuote(m_state) + " > " + vorlex_test::ShellQuote(portFile) +
                                    " 2>" + vorlex_test::ShellQuote(m_state + "/stderr");
        m_pPipe = popen(command.c_str(), "w");
        for (int i = 0; i < 3000 && m_nPort == 0; ++i) {
            std::string const text = vorlex_test::ReadFile(portFile);
            if (text.find('\n') != std::string::npos)
                m_nPort = std::atoi(text.c_str());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CDssService()
    {
        if (m_pPipe)
            pclose(m_pPipe);
    }
    CDssService(CDssService const&) = delete;
    CDssService& operator=(CDssService const&) = delete;

    std::string Url(std::string const& path = "") const
    {
        return "http://127.0.0.1:" + std::to_string(m_nPort) + path;
    }
    void Script(std::string const& json) const { vorlex_test::WriteFile(m_state + "/script.json", json); }
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::istringstream in(vorlex_test::ReadFile(m_state + "/log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Python's reading of the body of request n.
    std::string Elements(size_t n) const
    {
        return vorlex_test::RunCommand(vorlex_test::Python() + " " + DssPeer() + " elements " +
                                       vorlex_test::ShellQuote(m_state) + " " + std::to_string(n) + " 2>&1");
    }

private:
    FILE* m_pPipe = nullptr;
    std::string m_state;
    int m_nPort = 0;
};

// A port on which nothing listens.
int ClosedPort()
{
    int const fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLength = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &nLength);
    close(fd);
    return ntohs(address.sin_port);
}

class CSignatureConfig : public SIG::CSignatureConfiguration {
public:
    explicit CSignatureConfig(std::string key) : m_key(std::move(key)) {}
    unsigned short const* GetName() const override { return W(u"signer"); }
    char const* GetSubFilter() const override { return "ETSI.CAdES.detached"; }
    char const* GetMessageDigestOID() const override { return "2.16.840.1.101.3.4.2.1"; }
    bool HasSHA3() const override { return false; }
    bool HasECDSA() const override { return false; }
    std::string m_key;
};

class CTimestampConfig : public SIG::CTimestampConfiguration {
public:
    explicit CTimestampConfig(std::string key) : m_key(std::move(key)) {}
    char const* GetMessageDigestOID() const override { return "2.16.840.1.101.3.4.2.1"; }
    bool HasSHA3() const override { return false; }
    std::string m_key;
};

// The smallest profile: signatures and time-stamps are one SignRequest each, their size
// recorded in the cache.
class CTestSession : public SIG::SRVDSS::CSessionBase {
public:
    using CSessionBase::CSessionBase;

    RUV::CObjectPtr<SIG::CSignature> Exchange()
    {
        ++m_nCreated;
        RUV::CObjectPtr<XML::CDocument> const pRequest = new XML::CDocument(nullptr, nullptr);
        XML::CElement* const pRoot =
            pRequest->CreateElementDeclareNS(pRequest->UriFromString(GetDssNamespace()), W(u"dss"), W(u"SignRequest"));
        pRequest->AppendChild(pRoot);
        RUV::CObjectPtr<XML::CDocument> pResponse;
        RUV::CBasicString<unsigned short> major, minor, message;
        if (!RequestResponse(RUV::CSingleRootPath<char, '/'>("sign"), W(u"sign"), pRoot, pResponse, major, minor,
                             message))
            return {};
        RUV::CObjectPtr<SIG::SRVDSS::CSignature> const pSignature = new SIG::SRVDSS::CSignature();
        if (!ParseSignature(pSignature->GetBuffer(), pResponse->_GetDocumentElement()))
            return {};
        return pSignature.get();
    }

    RUV::CObjectPtr<SIG::CSignature> CreateSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                                     RUV::CObjectPtr<SIG::CPreparedSignature> const&,
                                                     RUV::CObjectPtr<SIG::CHash> const&) override
    {
        RUV::CObjectPtr<SIG::CSignature> pSignature = Exchange();
        if (pSignature)
            SIG::CSignatureSizeCache::GetInstance().Add(GetSizeHashProvider(), pConfig,
                                                        static_cast<unsigned long>(pSignature->GetSize()));
        return pSignature;
    }
    RUV::CObjectPtr<SIG::CSignature> CreateTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig,
                                                     RUV::CObjectPtr<SIG::CPreparedSignature> const&,
                                                     RUV::CObjectPtr<SIG::CHash> const&) override
    {
        RUV::CObjectPtr<SIG::CSignature> pSignature = Exchange();
        if (pSignature && m_bRecord)
            SIG::CSignatureSizeCache::GetInstance().Add(GetSizeHashProvider(), pConfig,
                                                        static_cast<unsigned long>(pSignature->GetSize()));
        return pSignature;
    }

    unsigned long EstimateSignatureSize(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig) override
    {
        return m_nEstimate ? m_nEstimate : CSessionBase::EstimateSignatureSize(pConfig);
    }

    int m_nCreated = 0;
    unsigned long m_nEstimate = 0;
    bool m_bRecord = true;

private:
    bool CalculateHash(RUV::CHashFunction& hash, RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig) const override
    {
        std::string const key = "dss-test-signature:" + static_cast<CSignatureConfig const*>(pConfig.get())->m_key;
        hash.ContinueHash(key.data(), key.size());
        return true;
    }
    bool CalculateHash(RUV::CHashFunction& hash, RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig) const override
    {
        std::string const key = "dss-test-timestamp:" + static_cast<CTimestampConfig const*>(pConfig.get())->m_key;
        hash.ContinueHash(key.data(), key.size());
        return true;
    }
};

RUV::CObjectPtr<CTestSession> Open(std::string const& url, RUV::CObjectPtr<RUV::CSslContext> const& pContext = {})
{
    return new CTestSession(RUV::CUri(url.c_str()), pContext);
}

TEST(ServerDssSession, HttpsWithoutTlsContextIsInvalidWithoutConnecting)
{
    RUV::CObjectPtr<CTestSession> const pSession = Open("https://127.0.0.1:" + std::to_string(ClosedPort()) + "/x");
    EXPECT_FALSE(pSession->IsValid());
    EXPECT_EQ(LastCode(), SIG::SRVDSS::kErrIllegalArgument);
    EXPECT_EQ(LastMessage(), "The HTTP client handler is required for HTTPS.");
}

TEST(ServerDssSession, UnreachableServer)
{
    int const nPort = ClosedPort();
    RUV::CObjectPtr<CTestSession> const pSession = Open("http://user:secret@127.0.0.1:" + std::to_string(nPort));
    EXPECT_FALSE(pSession->IsValid());
    EXPECT_EQ(LastCode(), SIG::SRVDSS::kErrHttp);
    std::string const message = LastMessage();
    EXPECT_EQ(message.rfind("Unable to connect to 127.0.0.1:" + std::to_string(nPort) + ".", 0), 0u) << message;
    EXPECT_EQ(message.find("secret"), std::string::npos);
    // The connection's own error follows.
    EXPECT_GT(message.size(), std::string("Unable to connect to 127.0.0.1:" + std::to_string(nPort) + ". ").size());
}

TEST(ServerDssSession, RefusedClientCertificateIsPermission)
{
    NEED_GS_FIXTURES();
    gstest::CService service(true);
    RUV::CObjectPtr<CTestSession> const pSession = Open(service.Url("/dss"), gstest::ClientContext("strangeclient"));
    EXPECT_FALSE(pSession->IsValid());
    EXPECT_EQ(LastCode(), SIG::SRVDSS::kErrPermission);
    EXPECT_EQ(LastMessage().rfind("Unable to connect to 127.0.0.1:" + std::to_string(service.Port()) + ".", 0), 0u)
        << LastMessage();
    RUV::CObjectPtr<CTestSession> const pGood = Open(service.Url("/dss"), gstest::ClientContext());
    EXPECT_TRUE(pGood->IsValid());
}

TEST(ServerDssSession, RequestElementsAsPythonReadsThem)
{
    CDssService service;
    RUV::CObjectPtr<CTestSession> const pSession = Open(service.Url("/base"));
    ASSERT_TRUE(pSession->IsValid()) << LastMessage();

    // SHA-256 and SHA-384 Base64 texts fit one line; the SHA-512 one breaks after 64.
    for (int nDigest : {32, 48, 64, 0}) {
        RUV::CObjectPtr<XML::CDocument> const pRequest = new XML::CDocument(nullptr, nullptr);
        XML::CElement* const pRoot = pRequest->CreateElementDeclareNS(
            pRequest->UriFromString(CTestSession::GetDssNamespace()), W(u"dss"), W(u"SignRequest"));
        pRequest->AppendChild(pRoot);
        XML::CNamespaceDecl* const pDss = pRoot->_GetNamespaceDecl();
        XML::CNamespaceDecl* const pDsig = pRoot->_DeclareNamespace(pRequest->UriFromString(W(kXmlDsig)), W(u"ds"));
        CTestSession::SetProfile(pRoot, W(u"urn:profile"));
        CTestSession::SetRequestID(pRoot, W(u"req-1"));
        CTestSession::SetClaimedIdentity(pRoot, W(u"customer:key"), pDss);
        CTestSession::SetSignatureType(pRoot, W(u"urn:ietf:rfc:3369"), pDss);
        CTestSession::SetAddTimestamp(pRoot, W(u"urn:ietf:rfc:3161"), pDss);
        std::vector<unsigned char> digest(static_cast<size_t>(nDigest));
        for (size_t i = 0; i < digest.size(); ++i)
            digest[i] = static_cast<unsigned char>(i * 7);
        CTestSession::SetDocumentHash(pRoot, W(u"http://www.w3.org/2001/04/xmlenc#sha256"),
                                      new SIG::COctetStringValue(digest.data(), static_cast<unsigned long>(nDigest)),
                                      pDss, pDsig);
        EXPECT_EQ(CTestSession::GetOrCreateOptionalInputs(nullptr, pDss), nullptr);

        service.Script(R"([{"signature": "YWJj"}])");
        RUV::CObjectPtr<XML::CDocument> pResponse;
        RUV::CBasicString<unsigned short> major, minor, message;
        ASSERT_TRUE(pSession->RequestResponse(RUV::CSingleRootPath<char, '/'>("sign"), W(u"sign"), pRoot, pResponse,
                                              major, minor, message))
            << LastMessage();
        EXPECT_EQ(Text(major), "urn:oasis:names:tc:dss:1.0:resultmajor:Success");

        size_t const n = service.Log().size() - 1;
        std::string const d = "{" + kNs + "}";
        std::string const s = "{http://www.w3.org/2000/09/xmldsig#}";
        std::string value;
        if (nDigest) {
            int status = 0;
            value = vorlex_test::RunCommand(vorlex_test::Python() + " -c 'import base64,textwrap; d=bytes(i*7%256 for i in range(" +
                                                std::to_string(nDigest) +
                                                ")); print(\"\\\\n\".join(textwrap.wrap(base64.b64encode(d).decode(), 64)), end=\"\")'",
                                            &status);
            value = " " + value;
        }
        std::string const expected = "0 " + d + "SignRequest Profile=urn:profile RequestID=req-1\n" + "1 " + d +
                                     "OptionalInputs\n" + "2 " + d + "ClaimedIdentity\n" + "3 " + d +
                                     "Name customer:key\n" + "2 " + d + "SignatureType urn:ietf:rfc:3369\n" + "2 " + d +
                                     "AddTimestamp Type=urn:ietf:rfc:3161\n" + "1 " + d + "InputDocuments\n" + "2 " +
                                     d + "DocumentHash\n" + "3 " + s +
                                     "DigestMethod Algorithm=http://www.w3.org/2001/04/xmlenc#sha256\n" +
                                     (nDigest ? "3 " + s + "DigestValue" + value + "\n" : std::string());
        EXPECT_EQ(service.Elements(n), expected) << nDigest;
        if (nDigest == 64) {
            EXPECT_NE(value.find("\\n"), std::string::npos);
        } else {
            EXPECT_EQ(value.find("\\n"), std::string::npos);
        }
    }
    std::string const log = service.Log().front();
    EXPECT_NE(log.find("\"path\": \"/base/sign\""), std::string::npos) << log;
}

TEST(ServerDssSession, ExchangePathsHeadersAndAnswers)
{
    CDssService service;
    for (std::string const& base : {std::string(""), std::string("/base")}) {
        RUV::CObjectPtr<CTestSession> const pSession = Open(service.Url(base));
        ASSERT_TRUE(pSession->IsValid()) << LastMessage();
        service.Script(R"([{"signature": "YWJj"}])");
        RUV::CObjectPtr<SIG::CSignature> const pSignature = pSession->Exchange();
        ASSERT_TRUE(pSignature) << LastMessage();
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(pSignature->GetData()), pSignature->GetSize()), "abc");
        std::string const log = service.Log().back();
        EXPECT_NE(log.find("\"path\": \"" + base + "/sign\""), std::string::npos) << log;
        EXPECT_NE(log.find("[\"Content-Type\", \"application/xml;charset=UTF-8\"]"), std::string::npos) << log;
        EXPECT_NE(log.find("[\"Cache-Control\", \"no-cache\"]"), std::string::npos) << log;
        EXPECT_NE(log.find("[\"Pragma\", \"no-cache\"]"), std::string::npos) << log;
        EXPECT_NE(log.find("\"method\": \"POST\""), std::string::npos) << log;
    }

    RUV::CObjectPtr<CTestSession> const pSession = Open(service.Url("/base"));
    struct SCase {
        std::string script;
        std::string message;
    };
    SCase const cases[] = {
        {R"([{"status": 200, "type": "text/xml", "body": "<a/>"}])",
         "Invalid content type 'text/xml' returned by server."},
        {R"([{"status": 404, "reason": "Not Found", "type": "text/xml", "body": "<a/>"}])",
         "Server returned HTTP error 404 for sign request: Not Found"},
        {R"([{"status": 500, "body": "<Error/>"}])", "Server returned unknown response <:Error> for sign request."},
        {R"([{"status": 200, "body": "<dss:SignResponse xmlns:dss='urn:oasis:names:tc:dss:1.0:core:schema'>"}])",
         "Server returned unknown response <:> for sign request."},
        {R"([{"status": 200, "body": "<dss:SignResponse xmlns:dss='urn:oasis:names:tc:dss:1.0:core:schema'/>"}])",
         "Invalid response returned by server. Missing <Result>."},
        {R"([{"status": 200, "body": " ", "repeat": 4194305}])", "Failed to read sign response: response too large."},
        {R"([{"status": 200, "body": "<dss:SignResponse xmlns:dss='urn:oasis:names:tc:dss:1.0:core:schema'><dss:Result/></dss:SignResponse>"}])",
         "Signature object missing in server response."},
    };
    for (SCase const& c : cases) {
        service.Script(c.script);
        EXPECT_FALSE(pSession->Exchange()) << c.message;
        EXPECT_EQ(LastCode(), SIG::SRVDSS::kErrHttp) << c.message;
        EXPECT_EQ(LastMessage(), c.message);
    }
    // The session still serves after a refused answer.
    service.Script(R"([{"signature": "ZGVm"}])");
    EXPECT_TRUE(pSession->Exchange()) << LastMessage();
}

TEST(ServerDssSession, PreparedSizesNeverSignOnTrial)
{
    CDssService service;
    RUV::CObjectPtr<CTestSession> const pSession = Open(service.Url("/base"));
    ASSERT_TRUE(pSession->IsValid()) << LastMessage();
    // The size cache is the process's and keeps what an earlier run of this test recorded
    // (--gtest_repeat): keys of this run only.
    static int s_nRun = 0;
    std::string const run = "-" + std::to_string(++s_nRun);
    RUV::CObjectPtr<CSignatureConfig> const pConfig = new CSignatureConfig("prepare-a" + run);

    // Nothing cached, no estimate: no trial signature, a clear refusal.
    RUV::CObjectPtr<SIG::CPreparedSignature> pPrepared = pSession->PrepareSignature(pConfig.get(), {});
    EXPECT_FALSE(pPrepared);
    EXPECT_EQ(LastCode(), SIG::SRVDSS::kErrUnsupportedOperation);
    EXPECT_EQ(LastMessage(), "Unable to prepare signature.");
    EXPECT_EQ(pSession->m_nCreated, 0);
    EXPECT_TRUE(service.Log().empty());

    pSession->m_nEstimate = 9000;
    pPrepared = pSession->PrepareSignature(pConfig.get(), {});
    ASSERT_TRUE(pPrepared);
    EXPECT_EQ(pPrepared->GetSize(), 9000u);
    EXPECT_EQ(LastCode(), 0u);

    // A size recorded by a signature wins over the estimate, without traffic.
    service.Script(R"([{"signature": "YWJjZGVmZ2g="}])");
    ASSERT_TRUE(pSession->CreateSignature(pConfig.get(), {}, {})) << LastMessage();
    size_t const nRequests = service.Log().size();
    pPrepared = pSession->PrepareSignature(pConfig.get(), {});
    ASSERT_TRUE(pPrepared);
    EXPECT_EQ(pPrepared->GetSize(), 8u);
    EXPECT_EQ(service.Log().size(), nRequests);

    // Time-stamps keep the probe: it uses no signer key.
    RUV::CObjectPtr<CTimestampConfig> const pTimestamp = new CTimestampConfig("prepare-t" + run);
    service.Script(R"([{"signature": "YWJjZA=="}])");
    pPrepared = pSession->PrepareTimestamp(pTimestamp.get(), {});
    ASSERT_TRUE(pPrepared) << LastMessage();
    EXPECT_EQ(pPrepared->GetSize(), 4u);
    EXPECT_EQ(service.Log().size(), nRequests + 1);
    pPrepared = pSession->PrepareTimestamp(pTimestamp.get(), {});
    ASSERT_TRUE(pPrepared);
    EXPECT_EQ(service.Log().size(), nRequests + 1);

    pSession->m_bRecord = false;
    pPrepared = pSession->PrepareTimestamp(new CTimestampConfig("prepare-u" + run), {});
    EXPECT_FALSE(pPrepared);
    EXPECT_EQ(LastCode(), SIG::SRVDSS::kErrUnsupportedOperation);
    EXPECT_EQ(LastMessage(), "Unable to prepare time-stamp signature.");
    service.Script(R"([{"status": 503, "reason": "Busy", "type": "text/plain", "body": "x"}])");
    EXPECT_FALSE(pSession->PrepareTimestamp(new CTimestampConfig("prepare-v" + run), {}));
    EXPECT_EQ(LastMessage(), "Server returned HTTP error 503 for sign request: Busy");
}

TEST(ServerDssSession, NoValidationInformation)
{
    CDssService service;
    RUV::CObjectPtr<CTestSession> const pSession = Open(service.Url());
    ASSERT_TRUE(pSession->IsValid());
    EXPECT_FALSE(pSession->CanAddValidationInformation());
    EXPECT_FALSE(pSession->AddValidationInformation({}, RUV::CTime(), {}));
    EXPECT_EQ(LastCode(), SIG::SRVDSS::kErrUnsupportedOperation);
    EXPECT_EQ(LastMessage(), "Provider does not support adding validation information.");
}

} // namespace
