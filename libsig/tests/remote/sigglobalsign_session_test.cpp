// The GlobalSign session against the loopback stand-in: connection test and login, static
// and dynamic identities with renewal, signing digests into CMS signatures that openssl
// verifies, time-stamps and their size cache, the chain of trust, and the error texts.
#include <libsig/remote/sigglobalsign.h>

#include <libsig/revoke/sigdss.h>
#include <libsig/session/sigsizecache.h>

#include "remote/gs_testutil.h"

#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <string>

namespace {

using gstest::LastCode;
using gstest::LastMessage;
using vorlex_test::U;
using vorlex_test::U8;

using TSession = RUV::CObjectPtr<SIG::GlobalSign::CSession>;

TSession Open(gstest::CService const& service, std::string const& path = "/api", std::string const& key = "key",
              std::string const& client = "client")
{
    return new SIG::GlobalSign::CSession(RUV::CUri(service.Url(path).c_str()), U8(key).c_str(), U8("secret").c_str(),
                                         gstest::ClientContext(client));
}

RUV::CObjectPtr<SIG::CHash> Sha256(std::string const& data)
{
    RUV::CObjectPtr<SIG::CHash> const pHash = new SIG::CHashImplSHA256();
    pHash->AddData(data.data(), static_cast<unsigned long>(data.size()));
    return pHash;
}

RUV::CObjectPtr<SIG::CDSS> const& NoDSS()
{
    static RUV::CObjectPtr<SIG::CDSS> const s_none;
    return s_none;
}

int CountFiles(std::string const& folder)
{
    int n = 0;
    if (DIR* const pDir = opendir(folder.c_str())) {
        while (dirent* const pEntry = readdir(pDir))
            n += pEntry->d_name[0] != '.';
        closedir(pDir);
    }
    return n;
}

class GlobalSignSession : public ::testing::Test {
protected:
    void SetUp() override { NEED_GS_FIXTURES(); }
};

TEST_F(GlobalSignSession, LogsInBelowTheCallersPathWithTheRightHeaders)
{
    gstest::CService service;
    TSession const pSession = Open(service);
    ASSERT_TRUE(pSession->IsValid()) << LastMessage();
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(std::string(pSession->GetBaseUrl().GetText()), service.Url("/api/v2"));
    std::string const login = service.Last();
    EXPECT_NE(login.find(R"("method": "POST", "path": "/api/v2/login")"), std::string::npos) << login;
    EXPECT_NE(login.find(R"(["Content-Type", "application/json;charset=utf-8"])"), std::string::npos) << login;
    EXPECT_NE(login.find(R"(["Cache-Control", "no-cache"])"), std::string::npos);
    EXPECT_NE(login.find(R"(["Pragma", "no-cache"])"), std::string::npos);
    EXPECT_EQ(login.find("\"Accept\""), std::string::npos);
    EXPECT_EQ(login.find("Authorization"), std::string::npos);
    EXPECT_NE(login.find(R"(\"api_key\": \"key\")"), std::string::npos) << login;
    EXPECT_NE(login.find(R"(\"api_secret\": \"secret\")"), std::string::npos) << login;

    // Later requests carry the bearer token and, without a body, no content type.
    ASSERT_TRUE(pSession->CreateTimestampConfiguration());
    auto const pConfig = pSession->CreateSignatureForIdentity(nullptr);
    ASSERT_TRUE(pConfig) << LastMessage();
    std::string const identity = service.Last();
    EXPECT_NE(identity.find(R"(["Authorization", "Bearer token-key"])"), std::string::npos) << identity;
    EXPECT_NE(identity.find(R"("body": "{}")"), std::string::npos) << identity;
}

TEST_F(GlobalSignSession, UrlWithoutPathUsesV2AndPlainHttpOnlyOnLoopback)
{
    gstest::CService plain(false);
    TSession const pSession = new SIG::GlobalSign::CSession(RUV::CUri(plain.Url("").c_str()), U8("k").c_str(),
                                                            U8("s").c_str(), {});
    ASSERT_TRUE(pSession->IsValid()) << LastMessage();
    EXPECT_NE(plain.Last().find(R"("path": "/v2/login")"), std::string::npos) << plain.Last();

    TSession const pFar = new SIG::GlobalSign::CSession(RUV::CUri("http://192.0.2.1:9/api"), U8("k").c_str(),
                                                        U8("s").c_str(), {});
    EXPECT_FALSE(pFar->IsValid());
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "The http scheme is only allowed for loopback addresses.");
}

TEST_F(GlobalSignSession, ConstructionFailures)
{
    gstest::CService service;
    TSession const pNoContext = new SIG::GlobalSign::CSession(RUV::CUri(service.Url().c_str()), U8("k").c_str(),
                                                              U8("s").c_str(), {});
    EXPECT_FALSE(pNoContext->IsValid());
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "The HTTP client handler is required for HTTPS.");
    EXPECT_EQ(service.Requests(), 0u);

    // The server refuses the client certificate's issuer with the alert unknown_ca.
    TSession const pStranger = Open(service, "/api", "k", "strangeclient");
    EXPECT_FALSE(pStranger->IsValid());
    EXPECT_EQ(LastCode(), 0x80300117u);
    std::string const head = "Unable to connect to 127.0.0.1:" + std::to_string(service.Port()) + ".";
    EXPECT_EQ(LastMessage().substr(0, head.size()), head);

    // Nobody listens: any other connection failure.
    TSession const pNobody = new SIG::GlobalSign::CSession(RUV::CUri("https://127.0.0.1:1/api"), U8("k").c_str(),
                                                           U8("s").c_str(), gstest::ClientContext());
    EXPECT_FALSE(pNobody->IsValid());
    EXPECT_EQ(LastCode(), 0x80301018u);
    EXPECT_EQ(LastMessage().substr(0, 33), "Unable to connect to 127.0.0.1:1.");

    TSession const pNullKey = new SIG::GlobalSign::CSession(RUV::CUri(service.Url().c_str()), nullptr,
                                                            U8("s").c_str(), gstest::ClientContext());
    EXPECT_FALSE(pNullKey->IsValid());
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "The api_key and api_secret must not be null.");
    EXPECT_EQ(service.Requests(), 0u);
}

TEST_F(GlobalSignSession, LoginAnswers)
{
    gstest::CService service;
    struct {
        char const* szScript;
        TPDFErrorCode code;
        std::string message;
    } const cases[] = {
        {R"({"login": {"omit": ["access_token"]}})", 0x80301018, "Missing access_token in login response."},
        {R"({"login": {"set": {"access_token": null}}})", 0x80301018, "Missing access_token in login response."},
        {R"({"login": {"status": 401, "type": "application/problem+json;charset=utf-8", "json": {"description": "bad key"}}})",
         0x80300117, "Error returned for login request: bad key"},
        {R"({"login": {"status": 503, "reason": "Busy", "type": "text/plain", "body": "later"}})", 0x80301019,
         "Server returned HTTP error 503 for login request '%URL%/login': Busy"},
        {R"({"login": {"type": "application/json"}})", 0x80301018,
         "Invalid charset returned by server in content type 'application/json' of login response."},
        {R"({"login": {"type": null}})", 0x80301018, "Invalid content type '' returned by server."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szScript);
        service.Script(c.szScript);
        TSession const pSession = Open(service);
        EXPECT_FALSE(pSession->IsValid());
        EXPECT_EQ(LastCode(), c.code);
        std::string message = c.message;
        if (size_t const at = message.find("%URL%"); at != std::string::npos)
            message.replace(at, 5, service.Url("/api/v2"));
        EXPECT_EQ(LastMessage(), message);
    }
    // A password in the caller's URL never reaches the error text.
    service.Script(R"({"login": {"status": 503, "reason": "Busy", "type": "text/plain", "body": "later"}})");
    std::string const secretUrl = "https://user:topsecret@127.0.0.1:" + std::to_string(service.Port()) + "/api";
    TSession const pSecret = new SIG::GlobalSign::CSession(RUV::CUri(secretUrl.c_str()), U8("k").c_str(),
                                                           U8("s").c_str(), gstest::ClientContext());
    EXPECT_FALSE(pSecret->IsValid());
    EXPECT_EQ(LastMessage(), "Server returned HTTP error 503 for login request '" + service.Url("/api/v2") +
                                 "/login': Busy");
    service.Script(R"({"login": {"set": {"access_token": 5}}})");
    TSession const pOdd = Open(service);
    EXPECT_TRUE(pOdd->IsValid());
}

TEST_F(GlobalSignSession, IdentityAnswers)
{
    gstest::CService service;
    TSession const pSession = Open(service);
    ASSERT_TRUE(pSession->IsValid()) << LastMessage();

    size_t const nBefore = service.Requests();
    EXPECT_FALSE(pSession->CreateSignatureForIdentity(U(u"{not json").c_str()));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage().substr(0, 46), "Identity parameter is not a valid JSON object.");
    EXPECT_EQ(service.Requests(), nBefore);

    RUV::CObjectPtr<SIG::GlobalSign::CSignatureConfiguration> const pDynamic =
        pSession->CreateSignatureForIdentity(U(u"{\"subject_dn\": {\"common_name\": \"Jane\"}}").c_str());
    ASSERT_TRUE(pDynamic) << LastMessage();
    EXPECT_NE(service.Last().find(R"(\"common_name\": \"Jane\")"), std::string::npos) << service.Last();
    EXPECT_EQ(pDynamic->GetHashAlgorithm(), SIG::eHashSHA256);
    EXPECT_EQ(pDynamic->GetPaddingType(), SIG::eSignaturePaddingPKCS1);

    struct {
        char const* szScript;
        std::string message;
    } const cases[] = {
        {R"({"identity": {"omit": ["id"]}})", "Missing id in identity response."},
        {R"({"identity": {"set": {"id": 12}}})", "Unexpected type of id in identity response."},
        {R"({"identity": {"omit": ["signing_cert"]}})", "Missing signing_cert in identity response."},
        {R"({"identity": {"set": {"signing_cert": 1}}})", "Invalid signing_cert in identity response."},
        {R"({"identity": {"set": {"signing_cert": "-----BEGIN KEY-----\nAAAA\n-----END KEY-----\n"}}})",
         "Invalid signing_cert in identity response."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szScript);
        service.Script(c.szScript);
        EXPECT_FALSE(pSession->CreateSignatureForIdentity(nullptr));
        EXPECT_EQ(LastCode(), 0x80301018u);
        EXPECT_EQ(LastMessage(), c.message);
    }
    // A broken OCSP answer is only logged.
    service.Script(R"({"identity": {"set": {"ocsp_response": "%%%"}}})");
    EXPECT_TRUE(pSession->CreateSignatureForIdentity(nullptr));
    service.Script(R"({"identity": {"set": {"ocsp_response": 3}}})");
    EXPECT_TRUE(pSession->CreateSignatureForIdentity(nullptr));
    EXPECT_EQ(LastCode(), 0u);
}

TEST_F(GlobalSignSession, SignsCmsThatOpensslVerifies)
{
    gstest::CService service;
    TSession const pSession = Open(service);
    ASSERT_TRUE(pSession->IsValid()) << LastMessage();
    RUV::CObjectPtr<SIG::GlobalSign::CSignatureConfiguration> const pConfig =
        pSession->CreateSignatureForIdentity(nullptr);
    ASSERT_TRUE(pConfig) << LastMessage();

    RUV::CObjectPtr<SIG::CPreparedSignature> const pPrepared = pSession->PrepareSignature(pConfig.get(), NoDSS());
    ASSERT_TRUE(pPrepared) << LastMessage();
    // The signer's root is not known here, so the service's chain of trust was fetched, and
    // kept in the session only.
    auto const log = service.Log();
    bool bTrustChain = false;
    for (auto const& line : log)
        bTrustChain |= line.find(R"("path": "/api/v2/trustchain")") != std::string::npos;
    EXPECT_TRUE(bTrustChain);
    EXPECT_EQ(pSession->GetTrustChain()->GetSize(), 1);
    EXPECT_EQ(CountFiles(pSession->GetSystemCertificateStore()->GetUserFolder().GetPath()), 0);

    std::string const data = "the signed byte ranges of a document";
    RUV::CObjectPtr<SIG::CSignature> const pSignature =
        pSession->CreateSignature(pConfig.get(), pPrepared, Sha256(data));
    ASSERT_TRUE(pSignature) << LastMessage();
    EXPECT_LE(pSignature->GetSize(), pPrepared->GetSize());
    std::string const sign = service.Last();
    size_t const at = sign.find("/api/v2/identity/id-1/sign/");
    ASSERT_NE(at, std::string::npos) << sign;
    std::string const digest = sign.substr(at + 27, 64);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
    EXPECT_EQ(sign[at + 27 + 64], '"');

    std::string const folder = vorlex_test::NewScratchFolder("gscms");
    vorlex_test::WriteFile(folder + "/sig.der", std::string(reinterpret_cast<char const*>(pSignature->GetData()),
                                                            static_cast<size_t>(pSignature->GetSize())));
    vorlex_test::WriteFile(folder + "/data.bin", data);
    int status = 0;
    std::string const out = gstest::InFixtures("openssl cms -verify -binary -inform DER -in " +
                                                   vorlex_test::ShellQuote(folder + "/sig.der") + " -content " +
                                                   vorlex_test::ShellQuote(folder + "/data.bin") +
                                                   " -CAfile idroot.pem -purpose any -out /dev/null",
                                               &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Verification successful"), std::string::npos) << out;
    // A second preparation has its chain and asks for no trust chain again.
    size_t const nRequests = service.Requests();
    EXPECT_TRUE(pSession->PrepareSignature(pConfig.get(), NoDSS()));
    EXPECT_EQ(service.Requests(), nRequests);
}

TEST_F(GlobalSignSession, SignHashChecksAndAnswers)
{
    gstest::CService service;
    TSession const pSession = Open(service);
    ASSERT_TRUE(pSession->IsValid()) << LastMessage();
    RUV::CObjectPtr<SIG::GlobalSign::CSignatureConfiguration> const pConfig =
        pSession->CreateSignatureForIdentity(nullptr);
    ASSERT_TRUE(pConfig);
    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pKey = pSession->GetPrivateKey(pConfig->GetCertificate().get());
    ASSERT_TRUE(pKey);
    RUV::CObjectPtr<SIG::CDataValue> pValue, pAlgorithm;

    EXPECT_FALSE(pSession->SignHash({}, pKey, SIG::eSignaturePaddingDefault, pValue, pAlgorithm));
    EXPECT_EQ(LastMessage(), "Invalid hash argument.");
    RUV::CObjectPtr<SIG::CHash> const pSha1 = new SIG::CHashImplSHA1();
    EXPECT_FALSE(pSession->SignHash(pSha1, pKey, SIG::eSignaturePaddingDefault, pValue, pAlgorithm));
    EXPECT_EQ(LastCode(), 0x80300113u);
    EXPECT_EQ(LastMessage(), "Hash algorithm 1.3.14.3.2.26 is not supported.");
    EXPECT_FALSE(pSession->SignHash(Sha256("x"), {}, SIG::eSignaturePaddingDefault, pValue, pAlgorithm));
    EXPECT_EQ(LastMessage(), "Invalid key type.");
    EXPECT_FALSE(pSession->SignHash(Sha256("x"), pKey, SIG::eSignaturePaddingPSS, pValue, pAlgorithm));
    EXPECT_EQ(LastCode(), 0x80300113u);
    EXPECT_EQ(LastMessage(), "Unsupported signature padding algorithm.");
    EXPECT_FALSE(pSession->GetPrivateKey({}));
    EXPECT_EQ(LastMessage(), "Invalid certificate type.");

    struct {
        char const* szScript;
        TPDFErrorCode code;
        std::string message;
    } const cases[] = {
        {R"({"sign": {"omit": ["signature"]}})", 0x80301018, "Missing signature in sign response."},
        {R"({"sign": {"set": {"signature": 42}}})", 0x80301018, "Invalid signature type in sign response."},
        {R"({"sign": {"set": {"signature": ""}}})", 0x80301018, "Invalid signature in sign response."},
        {R"({"sign": {"set": {"signature": "ab-d"}}})", 0x80301018, "Invalid signature in sign response."},
        {R"({"sign": {"status": 429, "type": "application/problem+json;charset=utf-8", "json": {"description": "slow down"}}})",
         0x80301019, "Error returned for sign request: slow down"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szScript);
        service.Script(c.szScript);
        EXPECT_FALSE(pSession->SignHash(Sha256("x"), pKey, SIG::eSignaturePaddingDefault, pValue, pAlgorithm));
        EXPECT_EQ(LastCode(), c.code);
        EXPECT_EQ(LastMessage(), c.message);
    }
    service.Script(R"({"sign": {"status": 404, "reason": "Not Found", "type": "text/html", "body": "<p/>"}})");
    EXPECT_FALSE(pSession->SignHash(Sha256("x"), pKey, SIG::eSignaturePaddingDefault, pValue, pAlgorithm));
    std::string const url = service.Url("/api/v2/identity/id-1/sign/") +
                            "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881";
    EXPECT_EQ(LastMessage(), "Server returned HTTP error 404 for sign request '" + url + "': Not Found");

    // An answer past the bound is refused, not read into memory.
    service.Script(R"({"sign": {"body": ")" + std::string(5u << 20, 'a') + R"("}})");
    EXPECT_FALSE(pSession->SignHash(Sha256("x"), pKey, SIG::eSignaturePaddingDefault, pValue, pAlgorithm));
    EXPECT_EQ(LastCode(), 0x80301018u);
    EXPECT_EQ(LastMessage(), "Failed to read sign response: response too large.");

    // A good value verifies in software through the session, a changed digest does not.
    service.Script("{}");
    ASSERT_TRUE(pSession->SignHash(Sha256("x"), pKey, SIG::eSignaturePaddingPKCS1, pValue, pAlgorithm))
        << LastMessage();
    EXPECT_EQ(pValue->GetSize(), 256u);
    EXPECT_TRUE(pSession->VerifySignature(pConfig->GetCertificate().get(), pAlgorithm, pValue, Sha256("x")))
        << LastMessage();
    EXPECT_FALSE(pSession->VerifySignature(pConfig->GetCertificate().get(), pAlgorithm, pValue, Sha256("y")));
}

TEST_F(GlobalSignSession, RenewsAnExpiringIdentityWithTheSameObject)
{
    gstest::CService service;
    TSession const pSession = Open(service);
    ASSERT_TRUE(pSession->IsValid()) << LastMessage();
    service.Script(R"({"identity": [{"expired": true}, {}]})");
    RUV::CObjectPtr<SIG::GlobalSign::CSignatureConfiguration> const pConfig =
        pSession->CreateSignatureForIdentity(U(u"{\"n\": 1}").c_str());
    ASSERT_TRUE(pConfig) << LastMessage();
    auto* const pFirst = RUV::ObjectCast<SIG::GlobalSign::CCertificate*>(pConfig->GetCertificate().get());
    ASSERT_TRUE(pFirst);
    EXPECT_EQ(std::string(pFirst->GetId().data()), "id-1");

    ASSERT_TRUE(pSession->PrepareSignature(pConfig.get(), NoDSS())) << LastMessage();
    auto* const pRenewed = RUV::ObjectCast<SIG::GlobalSign::CCertificate*>(pConfig->GetCertificate().get());
    ASSERT_TRUE(pRenewed);
    EXPECT_EQ(std::string(pRenewed->GetId().data()), "id-2");
    auto const log = service.Log();
    int nIdentities = 0;
    for (auto const& line : log) {
        if (line.find(R"("path": "/api/v2/identity")") != std::string::npos) {
            ++nIdentities;
            EXPECT_NE(line.find(R"(\"n\": 1)"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(nIdentities, 2);

    // A failed renewal leaves the configuration as it was.
    service.Script(R"({"identity": {"expired": true}})");
    RUV::CObjectPtr<SIG::GlobalSign::CSignatureConfiguration> const pOld =
        pSession->CreateSignatureForIdentity(nullptr);
    ASSERT_TRUE(pOld);
    service.Script(R"({"identity": {"status": 400, "type": "application/problem+json;charset=utf-8", "json": {"description": "no"}}})");
    SIG::CCertificate* const pBefore = pOld->GetCertificate().get();
    EXPECT_FALSE(pSession->PrepareSignature(pOld.get(), NoDSS()));
    EXPECT_EQ(LastCode(), 0x80300117u);
    EXPECT_EQ(LastMessage(), "Error returned for create signing identity request: no");
    EXPECT_EQ(pOld->GetCertificate().get(), pBefore);

    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pForeign =
        new SIG::BuiltIn::CSignatureConfiguration(pOld->GetCertificate());
    EXPECT_FALSE(pSession->PrepareSignature(pForeign.get(), NoDSS()));
    EXPECT_EQ(LastMessage(), "Invalid signature configuration type.");
}

TEST_F(GlobalSignSession, TimestampsProbeOnceAndKeepTheSize)
{
    gstest::CService service;
    std::string const key = "tskey-" + std::to_string(service.Port());
    TSession const pSession = Open(service, "/api", key);
    ASSERT_TRUE(pSession->IsValid()) << LastMessage();
    RUV::CObjectPtr<SIG::GlobalSign::CTimestampConfiguration> const pConfig = pSession->CreateTimestampConfiguration();

    size_t const nBefore = service.Requests();
    RUV::CObjectPtr<SIG::CPreparedSignature> const pPrepared = pSession->PrepareTimestamp(pConfig.get(), NoDSS());
    ASSERT_TRUE(pPrepared) << LastMessage();
    EXPECT_EQ(service.Requests(), nBefore + 1);
    // The probe hashes "asdf".
    EXPECT_NE(service.Last().find("/api/v2/timestamp/f0e4c2f76c58916ec258f246851bea091d14d4247a2fc3e18694461b1816e13b"),
              std::string::npos)
        << service.Last();

    std::string const data = "document bytes";
    RUV::CObjectPtr<SIG::CSignature> const pToken = pSession->CreateTimestamp(pConfig.get(), pPrepared, Sha256(data));
    ASSERT_TRUE(pToken) << LastMessage();
    EXPECT_LE(pToken->GetSize(), pPrepared->GetSize());
    std::string const folder = vorlex_test::NewScratchFolder("gstoken");
    vorlex_test::WriteFile(folder + "/token.der", std::string(reinterpret_cast<char const*>(pToken->GetData()),
                                                              static_cast<size_t>(pToken->GetSize())));
    int status = 0;
    std::string const sha = vorlex_test::RunCommand("printf %s " + vorlex_test::ShellQuote(data) + " | sha256sum");
    std::string const out = gstest::InFixtures("openssl ts -verify -digest " + sha.substr(0, 64) + " -in " +
                                                   vorlex_test::ShellQuote(folder + "/token.der") +
                                                   " -token_in -CAfile idroot.pem -untrusted tsa.pem",
                                               &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Verification: OK"), std::string::npos) << out;

    // A second session for the same URL and key needs no probe.
    TSession const pAgain = Open(service, "/api", key);
    ASSERT_TRUE(pAgain->IsValid());
    size_t const nAgain = service.Requests();
    RUV::CObjectPtr<SIG::CPreparedSignature> const pCached = pAgain->PrepareTimestamp(pConfig.get(), NoDSS());
    ASSERT_TRUE(pCached);
    EXPECT_EQ(service.Requests(), nAgain);
    EXPECT_EQ(pCached->GetSize(), pPrepared->GetSize());
    // A much smaller reservation than the token makes the cache take the new size.
    RUV::CObjectPtr<SIG::CPreparedSignature> const pSmall = new SIG::BuiltIn::CPreparedSignature(100);
    ASSERT_TRUE(pAgain->CreateTimestamp(pConfig.get(), pSmall, Sha256(data)));

    struct {
        char const* szScript;
        std::string message;
    } const cases[] = {
        {R"({"timestamp": {"omit": ["token"]}})", "Missing token in time-stamp response."},
        {R"({"timestamp": {"set": {"token": []}}})", "Invalid token type in time-stamp response."},
    };
    for (auto const& c : cases) {
        service.Script(c.szScript);
        EXPECT_FALSE(pAgain->CreateTimestamp(pConfig.get(), {}, Sha256(data)));
        EXPECT_EQ(LastCode(), 0x80301018u);
        EXPECT_EQ(LastMessage(), c.message);
    }
    EXPECT_FALSE(pAgain->CreateTimestamp(pConfig.get(), {}, {}));
    EXPECT_EQ(LastMessage(), "Hash object must not be null.");
    RUV::CObjectPtr<SIG::CTimestampConfiguration> const pForeign = new SIG::BuiltIn::CTimestampConfiguration();
    EXPECT_FALSE(pAgain->CreateTimestamp(pForeign, {}, Sha256(data)));
    EXPECT_EQ(LastMessage(), "Invalid time-stamp configuration.");
    EXPECT_FALSE(pAgain->CreateTimestamp(pConfig.get(), {}, new SIG::CHashImplSHA384()));
    EXPECT_EQ(LastCode(), 0x80300113u);
    EXPECT_EQ(LastMessage(), "Hash algorithm 2.16.840.1.101.3.4.2.2 is not supported.");
    EXPECT_FALSE(pAgain->CanAddValidationInformation());
}

TEST_F(GlobalSignSession, LogsWhatItSkipsAndNoSecrets)
{
    gstest::CService service;
    vorlex_test::CLogCapture log({"libsig", "duzuru"}, RUV::Logging::trace);
    TSession const pSession = Open(service, "/api", "apikey-42");
    ASSERT_TRUE(pSession->IsValid()) << LastMessage();
    RUV::CObjectPtr<SIG::GlobalSign::CSignatureConfiguration> const pConfig =
        pSession->CreateSignatureForIdentity(nullptr);
    ASSERT_TRUE(pConfig);
    EXPECT_EQ(log.Count("Missing ocsp_response in identity response."), 1);
    service.Script(R"({"identity": {"set": {"ocsp_response": "not base64!"}}})");
    ASSERT_TRUE(pSession->CreateSignatureForIdentity(nullptr));
    EXPECT_EQ(log.Count("Invalid ocsp_response in identity response."), 1);

    // No chain of trust in the answer: logged, and the preparation goes on.
    service.Script(R"({"trustchain": {"omit": ["trustchain"], "set": {"ocsp_revocation_info": ["MAA=", 5, "%%"]}}})");
    EXPECT_TRUE(pSession->PrepareSignature(pConfig.get(), NoDSS())) << LastMessage();
    EXPECT_EQ(log.Count("Missing trustchain in trustchain response."), 1);
    EXPECT_EQ(pSession->GetTrustChain()->GetSize(), 0);
    EXPECT_EQ(pSession->GetRevocationInformation()->GetOCSPs().size(), 1);

    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pKey = pSession->GetPrivateKey(pConfig->GetCertificate().get());
    RUV::CObjectPtr<SIG::CDataValue> pValue, pAlgorithm;
    EXPECT_FALSE(pSession->SignHash(Sha256("x"), pKey, SIG::eSignaturePaddingPSS, pValue, pAlgorithm));
    EXPECT_EQ(log.Count("Signature padding algorithm 2 is not supported."), 1);

    for (auto const& message : log.Messages()) {
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        EXPECT_EQ(message.find("token-apikey-42"), std::string::npos) << message;
    }
}

} // namespace
