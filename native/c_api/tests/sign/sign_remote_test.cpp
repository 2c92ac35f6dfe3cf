// The C API families of the remote signing services as a caller uses them: the GlobalSign
// DSS and Swisscom sessions against the loopback stand-ins of the signature library's
// tests (gs_peer.py, swisscom_peer.py), argument checks with their codes and texts, the
// configuration values, the step-up with its consent handlers, hash codes and equality,
// and documents signed and time-stamped through the Swisscom session judged by pdfsig,
// openssl cms -verify and openssl ts -verify.
#include "frame/capi_httpclient.h"
#include <libsign/signer/pdfsign_signer.h>
#include "document/vorlex_c_impl.h"
#include "sign/vorlex_sign_c_handles.h"

#include <libsig/remote/sigglobalsign.h>
#include <libsig/remote/sigswisscomsigsrv.h>
#include <libsig/revoke/sigdss.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/system/ruvfilestream.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Widens byte by byte, so each char becomes one UTF-16 unit and UTF-8 sequences are not decoded.
// The texts passed here are plain ASCII, for which both readings agree. The cast to unsigned char
// keeps a byte such as 0xE9 at 0x00E9, where a signed char would be extended to 0xFFE9.
std::u16string U(std::string const& s)
{
    std::u16string out;
    for (char c : s)
        out.push_back(static_cast<unsigned char>(c));
    return out;
}

// Returns a pointer into the caller's string and copies nothing. The form W(U("x")) works as a
// call argument because the temporary lives until the end of the full expression; a pointer kept
// beyond that statement would dangle, so named strings are used wherever a table stores the
// result.
TVorlex_Char16 const* W(std::u16string const& s)
{
    return reinterpret_cast<TVorlex_Char16 const*>(s.c_str());
}

std::string LastMessage()
{
    // The zeroed buffer makes the result an empty string if the call writes nothing.
    char sz[1024] = {};
    Vorlex_GetLastErrorMessageA(sz, sizeof sz);
    return sz;
}

std::string RemoteTests()
{
    return vorlex_test::SourceDir() + "/../../../../libsig/tests/remote";
}

// The fixtures of a stand-in ("gs_peer.py" or "swisscom_peer.py"), made once per peer.
std::string const& PeerFixtures(std::string const& peer)
{
    // Lives as long as the process and hands out references to its values, which stay valid
    // because inserting into a std::map does not move existing elements.
    static std::map<std::string, std::string> s_folders;
    auto const found = s_folders.find(peer);
    if (found != s_folders.end())
        return found->second;
    // Reached once per peer name, whether the make step works or not, since the outcome is stored
    // in both cases.
    std::string folder = vorlex_test::NewScratchFolder("remote-fixtures");
    int status = 0;
    std::string const out = RunCommand(vorlex_test::Python() + " " + ShellQuote(RemoteTests() + "/" + peer) + " make " +
                                           ShellQuote(folder) + " 2>&1",
                                       &status);
    if (status != 0) {
        std::fprintf(stderr, "%s make failed: %s\n", peer.c_str(), out.c_str());
        // An empty folder name marks the failure. It goes into the map like a good one, so
        // NEED_PEER skips the later tests at once and the failing command is not run again for
        // each of them.
        folder.clear();
    }
    return s_folders.emplace(peer, folder).first->second;
}

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body, and before a CPeer is made, whose command line takes the fixture folder. The do/while
// wrapper lets the macro stand as one statement with a semicolon.
#define NEED_PEER(peer)                                                                                                \
    do {                                                                                                               \
        if (!vorlex_test::HaveTool("openssl") || PeerFixtures(peer).empty())                                           \
            GTEST_SKIP() << "needs openssl and /usr/bin/python3 with cryptography and asn1crypto";                    \
    } while (0)

// A stand-in on a free loopback port speaking plain HTTP, stopped at the end.
class CPeer {
public:
    // Starts the script through a shell and blocks until it has announced its port. If no port
    // arrives, m_nPort stays 0 and the trouble shows when the test makes its session, whose
    // failure message is then printed.
    explicit CPeer(std::string const& peer)
    {
        // A new folder for each peer keeps the port file, script and request log of one test apart
        // from those of another.
        m_state = vorlex_test::NewScratchFolder("remote-state");
        std::string const portFile = m_state + "/port";
        std::string command = vorlex_test::Python() + " " + ShellQuote(RemoteTests() + "/" + peer) + " serve " +
                              ShellQuote(PeerFixtures(peer)) + " " + ShellQuote(m_state);
        if (peer == "gs_peer.py")
            command += " plain";
        // The pipe below is opened for writing and so cannot carry the child's output back; the
        // port number travels through a file in its place, and error output is kept beside it.
        command += " > " + ShellQuote(portFile) + " 2>" + ShellQuote(m_state + "/stderr");
        // Mode "w" connects this end to the child's standard input, which stays open for as long
        // as the peer is needed.
        m_pPipe = popen(command.c_str(), "w");
        // Polls at most 3000 times with 10 ms between tries, about 30 seconds. The number is taken
        // only once its newline is there, since a read in the middle of a write could otherwise
        // see "543" of "54321" and give a wrong port.
        for (int i = 0; i < 3000 && m_nPort == 0; ++i) {
            std::string const text = vorlex_test::ReadFile(portFile);
            if (text.find('\n') != std::string::npos)
                m_nPort = std::atoi(text.c_str());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~CPeer()
    {
        // pclose closes the child's standard input and then waits for the child to exit, so the
        // destructor returns only after the peer has ended, and the port is not in use by it any
        // longer.
        if (m_pPipe)
            pclose(m_pPipe);
    }
    // A copy would hold the same pipe, and both destructors would call pclose on it.
    CPeer(CPeer const&) = delete;
    CPeer& operator=(CPeer const&) = delete;

    std::u16string Url(std::string const& path = "") const
    {
        // The path is appended as it stands, so it has to bring its own leading slash; without one
        // the URL ends right after the port.
        return U("http://127.0.0.1:" + std::to_string(m_nPort) + path);
    }
    // Replaces the whole script file, so a test calls this before the signature the answers are
    // meant for. The request log is a separate file and is left as it is.
    void Script(std::string const& json) const { vorlex_test::WriteFile(m_state + "/script.json", json); }
    // Counts the newlines of the log, one for each request logged since the peer started.
    size_t Requests() const
    {
        std::string const log = vorlex_test::ReadFile(m_state + "/log");
        return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
    }
    // The log line of request n (JSON: method, path, headers, body).
    std::string Request(size_t n) const
    {
        // Indexes start at 0 and run on over the peer's lifetime, also across calls of Script: if
        // the first signature sent one request, the next one begins at index 1.
        std::istringstream in(vorlex_test::ReadFile(m_state + "/log"));
        std::string line;
        for (size_t i = 0; std::getline(in, line); ++i)
            if (i == n)
                return line;
        // An index past the end of the log gives an empty string.
        return std::string();
    }

private:
    FILE* m_pPipe = nullptr;
    std::string m_state;
    // Zero stands for "not announced yet" and keeps the constructor's loop running.
    int m_nPort = 0;
};

// A handler over a client context without certificate: enough for plain loopback HTTP.
TVorlex_HttpClientHandler* NewHandler()
{
    RUV::CObjectPtr<RUV::CSslContext> const pContext = new RUV::CSslContext(RUV::eSslModeClient);
    auto* const pHandler = new TVorlex_HttpClientHandler(pContext.get());
    // Takes the reference that belongs to the caller, who gives it back through Vorlex_Release,
    // here by way of SRelease.
    pHandler->AddRef();
    return pHandler;
}

// Releases a handle at the end of a scope.
struct SRelease {
    // Untyped, so that one guard fits every kind of handle. Guards declared in a test are
    // destroyed in reverse order, which releases configurations before their session and the
    // session before the HTTP handler.
    void* p;
    ~SRelease()
    {
        if (p)
            Vorlex_Release(p);
    }
};

// A handle below 4096 and a closed one: both fail as invalid objects.
template <class T>
T* Closed(T* pHandle)
{
    // The handle types of the C interface are not known to the compiler as related to CApiObject,
    // hence the way over void*. This relies on the CApiObject part lying at the very start of the
    // object. Closing does not give up the caller's reference, so the handle still has to be
    // released afterwards.
    static_cast<CApiObject*>(static_cast<void*>(pHandle))->Close();
    return pHandle;
}

// --- GlobalSign DSS -----------------------------------------------------------------------

TEST(SignRemoteGlobalSign, SessionArgumentChecks)
{
    TVorlex_HttpClientHandler* const pHandler = NewHandler();
    SRelease const release{pHandler};
    // Named strings, because the table below keeps pointers into them. W(empty) is a valid pointer
    // to a lone terminator, which tests the empty case apart from the null one.
    std::u16string const url = U("http://127.0.0.1:9/"), key = U("key"), secret = U("secret"), empty;
    // Each row is one refused call with its code: 3 for a bad text argument, 2 for a bad handle.
    // The first row also passes a null handler and still expects 3, which fixes the order of
    // checks: the url is looked at before the handler.
    struct SCase {
        char const* szName;
        TVorlex_Char16 const *szUrl, *szKey, *szSecret;
        TVorlex_HttpClientHandler* pHandler;
        TVorlex_ErrorCode code;
        char const* szMessage;
    } const cases[] = {
        {"null url", nullptr, W(key), W(secret), nullptr, 3, "The url parameter must not be null or empty."},
        {"empty url", W(empty), W(key), W(secret), pHandler, 3, "The url parameter must not be null or empty."},
        {"empty key", W(url), W(empty), W(secret), pHandler, 3, "The api_key parameter must not be null or empty."},
        {"null secret", W(url), W(key), nullptr, pHandler, 3, "The api_secret parameter must not be null or empty."},
        {"null handler", W(url), W(key), W(secret), nullptr, 2, "The http client handler object must be valid."},
        {"handler below 4096", W(url), W(key), W(secret), reinterpret_cast<TVorlex_HttpClientHandler*>(16), 2,
         "The http client handler object must be valid."},
    };
    for (SCase const& c : cases) {
        EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_Session_NewW(c.szUrl, c.szKey, c.szSecret, c.pHandler), nullptr)
            << c.szName;
        EXPECT_EQ(Vorlex_GetLastError(), c.code) << c.szName;
        EXPECT_EQ(LastMessage(), c.szMessage) << c.szName;
    }
    // The narrow-character entry point has to give the same text as the wide one.
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_Session_NewA("", "k", "s", pHandler), nullptr);
    EXPECT_EQ(LastMessage(), "The url parameter must not be null or empty.");
    // Engine failures keep their texts with the mapped codes.
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_Session_NewA("http://192.0.2.1:9/", "k", "s", pHandler), nullptr);
    // A refusal that comes from the engine, yet it arrives with the same code 3 as the argument
    // checks above. The address is from a range reserved for documentation, so it is not a
    // loopback address.
    EXPECT_EQ(Vorlex_GetLastError(), 3);
    EXPECT_EQ(LastMessage(), "The http scheme is only allowed for loopback addresses.");
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_Session_NewA("http://127.0.0.1:1/", "k", "s", pHandler), nullptr);
    // A failed connection has its own code, which lets a caller tell an unreachable service from a
    // wrong argument.
    EXPECT_EQ(Vorlex_GetLastError(), 24);
    // rfind with position 0 matches only at the start, so this is a prefix test; whatever detail
    // follows the first sentence is left open.
    EXPECT_EQ(LastMessage().rfind("Unable to connect to 127.0.0.1:1.", 0), 0u) << LastMessage();

    // Invalid handles of every export.
    auto* const pBad = reinterpret_cast<TVorlexCryptoProvidersGlobalSignDss_Session*>(8);
    // An address as low as 8 is not readable memory, so these calls can fail in an orderly way
    // only if the export rejects the value before looking behind it.
    auto* const pBadSignature = reinterpret_cast<TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration*>(8);
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_Session_CreateSignatureForStaticIdentity(pBad), nullptr);
    EXPECT_EQ(LastMessage(), "The session object must be valid.");
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_Session_CreateSignatureForDynamicIdentityA(pBad, "{}"), nullptr);
    EXPECT_EQ(LastMessage(), "The session object must be valid.");
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_Session_CreateTimestamp(nullptr), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), 2);
    // Getters report failure as 0, which could also be a real value. The last error is what tells
    // the two apart, and so it is checked along with the result.
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetHashAlgorithm(pBadSignature), 0);
    EXPECT_EQ(LastMessage(), "The signature configuration object must be valid.");
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_SetAddTimestamp(pBadSignature, 1), 0);
    EXPECT_EQ(Vorlex_GetLastError(), 2);
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_TimestampConfiguration_GetHashAlgorithm(nullptr), 0);
    EXPECT_EQ(LastMessage(), "The time-stamp configuration object must be valid.");
}

TEST(SignRemoteGlobalSign, SessionAndConfigurations)
{
    // Has to come before the CPeer, whose constructor passes the fixture folder on to the script.
    NEED_PEER("gs_peer.py");
    CPeer peer("gs_peer.py");
    TVorlex_HttpClientHandler* const pHandler = NewHandler();
    SRelease const releaseHandler{pHandler};
    auto* const pSession = VorlexCryptoProvidersGlobalSignDss_Session_NewW(W(peer.Url()), W(U("apikey")),
                                                                           W(U("secret")), pHandler);
    // An ASSERT rather than an EXPECT: it leaves the test at once, since everything below would
    // work on a null handle.
    ASSERT_NE(pSession, nullptr) << LastMessage();
    SRelease const releaseSession{pSession};
    // A successful call resets the last error to 0, so a code left by an earlier failure cannot be
    // taken for one of this call.
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    // The session handle is passed as its general provider type, which tells the kinds of provider
    // apart by number: 1 here, 2 for the Swisscom session further down.
    EXPECT_EQ(VorlexCryptoProviders_Provider_GetType(reinterpret_cast<TVorlexCryptoProviders_Provider*>(pSession)), 1);

    auto* const pConfig = VorlexCryptoProvidersGlobalSignDss_Session_CreateSignatureForStaticIdentity(pSession);
    ASSERT_NE(pConfig, nullptr) << LastMessage();
    SRelease const releaseConfig{pConfig};
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetType(reinterpret_cast<TVorlexSign_SignatureConfiguration*>(pConfig)), 1);
    // The values a new configuration starts with. Callers who set nothing depend on them, so a
    // change here changes their signatures.
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetHashAlgorithm(pConfig), 4);
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetSignaturePaddingType(pConfig), 1);
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetSignatureFormat(pConfig), 2);
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetAddTimestamp(pConfig), 0);
    // Shows that the 0 read from GetAddTimestamp just before is the value itself and not the sign
    // of a failure.
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    // The two settings are stored as given, without a range check: even -3 is accepted and read
    // back unchanged.
    for (int n : {1, 7, -3}) {
        EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_SetSignatureFormat(pConfig, n), 1);
        EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetSignatureFormat(pConfig), n);
        EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_SetValidationInformation(pConfig, n), 1);
        EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetValidationInformation(pConfig), n);
    }
    // Here the value is a flag and not a number to keep: 42 goes in and 1 comes back.
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_SetAddTimestamp(pConfig, 42), 1);
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetAddTimestamp(pConfig), 1);
    // The handle reaches its engine configuration through the typed accessor.
    auto* const pHandle = reinterpret_cast<TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration*>(pConfig);
    // Checks that the setter reached the object which does the signing and did not merely change a
    // copy in the handle.
    ASSERT_NE(pHandle->GetConfiguration(), nullptr);
    EXPECT_TRUE(pHandle->GetConfiguration()->GetAddTimeStamp());

    // The identity is passed as JSON text. The handle is released straight away because only its
    // creation matters here.
    auto* const pDynamic = VorlexCryptoProvidersGlobalSignDss_Session_CreateSignatureForDynamicIdentityA(
        pSession, R"({"subject_dn": {"common_name": "Jane"}})");
    ASSERT_NE(pDynamic, nullptr) << LastMessage();
    Vorlex_Release(pDynamic);
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_Session_CreateSignatureForDynamicIdentityW(pSession, W(U(""))), nullptr);
    // An empty identity is refused with the text of the argument check, while text that is no JSON
    // gets the engine's message. Both arrive as code 3, so only the message shows which of the two
    // spoke.
    EXPECT_EQ(Vorlex_GetLastError(), 3);
    EXPECT_EQ(LastMessage(), "The identity parameter must not be null or empty.");
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_Session_CreateSignatureForDynamicIdentityA(pSession, "not json"), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), 3);
    EXPECT_EQ(LastMessage().rfind("Identity parameter is not a valid JSON object.", 0), 0u) << LastMessage();

    auto* const pStamp = VorlexCryptoProvidersGlobalSignDss_Session_CreateTimestamp(pSession);
    ASSERT_NE(pStamp, nullptr) << LastMessage();
    SRelease const releaseStamp{pStamp};
    EXPECT_EQ(VorlexSign_TimestampConfiguration_GetType(reinterpret_cast<TVorlexSign_TimestampConfiguration*>(pStamp)), 1);
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_TimestampConfiguration_GetHashAlgorithm(pStamp), 4);

    // Closing the session closes the configurations it made.
    Closed(pSession);
    // The call is legitimate although the session is closed: releaseSession still holds a
    // reference, so the object exists and can report itself as invalid.
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_Session_CreateTimestamp(pSession), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), 2);
    // This handle was not closed directly, and it answered 4 before. It now fails because closing
    // its session reached it, so callers must finish with configurations before they close the
    // session.
    EXPECT_EQ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetHashAlgorithm(pConfig), 0);
    EXPECT_EQ(LastMessage(), "The signature configuration object must be valid.");
}

// --- Swisscom -----------------------------------------------------------------------------

TEST(SignRemoteSwisscom, SessionArgumentChecks)
{
    TVorlex_HttpClientHandler* const pHandler = NewHandler();
    SRelease const release{pHandler};
    // With both arguments null the url error wins, as in the GlobalSign family: code 3, not 2.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_Session_NewW(nullptr, nullptr), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), 3);
    EXPECT_EQ(LastMessage(), "The url parameter must not be null or empty.");
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_Session_NewA("", pHandler), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), 3);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_Session_NewA("http://127.0.0.1:9/", nullptr), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), 2);
    EXPECT_EQ(LastMessage(), "The http client handler object must be valid.");
    // Same rule and text as for the GlobalSign session: plain HTTP is accepted for loopback
    // addresses and nothing else.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_Session_NewA("http://192.0.2.1:9/", pHandler), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), 3);
    EXPECT_EQ(LastMessage(), "The http scheme is only allowed for loopback addresses.");
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_Session_NewA("http://127.0.0.1:1/", pHandler), nullptr);
    // Creating a session already opens a connection, so an unreachable service is reported here
    // and not at the first signature.
    EXPECT_EQ(Vorlex_GetLastError(), 24);
    EXPECT_EQ(LastMessage().rfind("Unable to connect to 127.0.0.1:1.", 0), 0u) << LastMessage();

    // A low address, refused by its value; null is refused in the same way by the calls below.
    auto* const pBad = reinterpret_cast<TVorlexCryptoProvidersSwisscomSigSrv_Session*>(8);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForStaticIdentityA(pBad, "i", "n"), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), 2);
    EXPECT_EQ(LastMessage(), "The session object must be valid.");
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_Session_CreateTimestampA(nullptr, "i"), nullptr);
    EXPECT_EQ(LastMessage(), "The session object must be valid.");
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetHashAlgorithm(nullptr, 4), 0);
    EXPECT_EQ(LastMessage(), "The signature configuration object must be valid.");
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration_SetHashAlgorithm(nullptr, 4), 0);
    EXPECT_EQ(LastMessage(), "The time-stamp configuration object must be valid.");
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetMSISDNA(nullptr, "x"), 0);
    EXPECT_EQ(Vorlex_GetLastError(), 2);
    EXPECT_EQ(LastMessage(), "The step-up object must be valid.");
}

// p is the context pointer given when the handler was added, in these tests a vector that collects
// the calls. The prefix records which character width the handler was registered for, so the order
// of calls across both kinds can be compared.
void OnConsentW(void* p, TVorlex_Char16 const* szUrl)
{
    static_cast<std::vector<std::string>*>(p)->push_back("W:" + vorlex_test::Utf8(szUrl));
}

void OnConsentA(void* p, char const* szUrl)
{
    static_cast<std::vector<std::string>*>(p)->push_back(std::string("A:") + szUrl);
}

// Differs from OnConsentW in its address alone. It is used to show that a handler is looked up by
// function as well as by context.
void OnConsentOther(void*, TVorlex_Char16 const*) {}

// Takes the place of the session's waiting function, so pending answers are polled without delay.
void NoSleep(uint32_t) {}

TEST(SignRemoteSwisscom, ConfigurationsAndChecks)
{
    NEED_PEER("swisscom_peer.py");
    CPeer peer("swisscom_peer.py");
    TVorlex_HttpClientHandler* const pHandler = NewHandler();
    SRelease const releaseHandler{pHandler};
    auto* const pSession = VorlexCryptoProvidersSwisscomSigSrv_Session_NewW(W(peer.Url("/ais")), pHandler);
    ASSERT_NE(pSession, nullptr) << LastMessage();
    SRelease const releaseSession{pSession};
    auto* const pSessionHandle = reinterpret_cast<TVorlexCryptoProvidersSwisscomSigSrv_Session*>(pSession);
    EXPECT_EQ(VorlexCryptoProviders_Provider_GetType(reinterpret_cast<TVorlexCryptoProviders_Provider*>(pSession)), 2);
    ASSERT_NE(pSessionHandle->GetSession(), nullptr);
    // The session completes the URL it is given with the service's fixed path: ".../ais" becomes
    // ".../ais/AIS-Server/rs/v1.0". Callers therefore pass the base address without that part.
    EXPECT_EQ(std::string(pSessionHandle->GetSession()->GetUrl().GetText()),
              vorlex_test::Utf8(W(peer.Url("/ais/AIS-Server/rs/v1.0"))));

    // Static identities: identity, then name.
    struct SCase {
        char const *szIdentity, *szName, *szMessage;
    } const statics[] = {{nullptr, "n", "The identity parameter must not be null or empty."},
                         {"", "n", "The identity parameter must not be null or empty."},
                         {"i", nullptr, "The name parameter must not be null or empty."},
                         {"i", "", "The name parameter must not be null or empty."}};
    for (SCase const& c : statics) {
        EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForStaticIdentityA(pSession, c.szIdentity,
                                                                                                 c.szName),
                  nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), 3);
        EXPECT_EQ(LastMessage(), c.szMessage);
    }
    auto* const pStatic =
        VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForStaticIdentityW(pSession, W(U("cust:key")), W(U("Signer")));
    ASSERT_NE(pStatic, nullptr);
    SRelease const releaseStatic{pStatic};
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    EXPECT_EQ(VorlexSign_SignatureConfiguration_GetType(reinterpret_cast<TVorlexSign_SignatureConfiguration*>(pStatic)), 2);
    // Starting values that differ from the GlobalSign ones in the format, 1 here against 2 there.
    // Validation information is embedded unless the caller turns it off.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetHashAlgorithm(pStatic), 4);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetSignatureFormat(pStatic), 1);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetAddTimestamp(pStatic), 0);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetEmbedValidationInformation(pStatic), 1);
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetHashAlgorithm(pStatic, 6), 1);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetHashAlgorithm(pStatic), 6);
    // Stored as a flag: 9 goes in and 1 comes back.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetAddTimestamp(pStatic, 9), 1);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetAddTimestamp(pStatic), 1);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetEmbedValidationInformation(pStatic, 0), 1);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetEmbedValidationInformation(pStatic), 0);

    // Format 3 is stored, and refused when signing, before any request.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetSignatureFormat(pStatic, 3), 1);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetSignatureFormat(pStatic), 3);
    {
        // The engine's CreateSignature is called directly from here on, with a hash object that
        // has taken in no data, since the refusal does not depend on the document.
        RUV::CObjectPtr<SIG::CHash> const pHash = new SIG::CHashImplSHA256();
        SIG::CSignatureConfiguration* const pEngine =
            reinterpret_cast<TVorlexSign_SignatureConfiguration*>(pStatic)->GetEngineConfiguration();
        EXPECT_FALSE(pSessionHandle->GetSession()->CreateSignature(pEngine, {}, pHash));
        // The engine leaves its error in its own s_lastError, so the test translates that code
        // itself into the numbers used by the C interface. The result is 3, the code of a wrong
        // argument.
        TVorlex_ErrorCode const code = MapGenericCode(static_cast<RUV::IError*>(RUV::IError::s_lastError)->GetCode(), 10);
        EXPECT_EQ(code, 3);
        // The count covers everything since the peer started. Creating the session and the
        // configuration has thus logged no request either, and the wrong format costs the caller
        // no call to the service.
        EXPECT_EQ(peer.Requests(), 0u);
    }

    // Time-stamps.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_Session_CreateTimestampW(pSession, W(U(""))), nullptr);
    // An empty identity is refused for time-stamps with the same text as for signatures.
    EXPECT_EQ(LastMessage(), "The identity parameter must not be null or empty.");
    auto* const pStamp = VorlexCryptoProvidersSwisscomSigSrv_Session_CreateTimestampA(pSession, "cust:ts");
    ASSERT_NE(pStamp, nullptr);
    SRelease const releaseStamp{pStamp};
    EXPECT_EQ(VorlexSign_TimestampConfiguration_GetType(reinterpret_cast<TVorlexSign_TimestampConfiguration*>(pStamp)), 2);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration_GetHashAlgorithm(pStamp), 4);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration_SetHashAlgorithm(pStamp, 5), 1);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration_GetHashAlgorithm(pStamp), 5);

    // On-demand identities: the common name of the distinguished name.
    struct SName {
        // The rows fix the parsing rules. The text is split at commas, blanks around names and
        // values are dropped, and the attribute may be written cn or commonname in any case. The
        // first match wins, so "commonname=Y,cn=Z" gives "Y". A part without an equals sign, such
        // as "x" or "CN", is passed over, and an empty or blank value counts as missing.
        char const* szDn;
        char const* szName;  // null: refused with the common-name error
    } const names[] = {
        {"O=Org, cn = Jane Doe , C=CH", "Jane Doe"},
        {"CommonName=X", "X"},
        {"commonname=Y,cn=Z", "Y"},
        {"x, CN=First,CN=Second", "First"},
        {"O=Org", nullptr},
        {"CN=", nullptr},
        {"CN=  ,O=x", nullptr},
        {"CN", nullptr},
    };
    for (SName const& c : names) {
        // The last argument is the step-up, and null is a permitted value that means none.
        auto* const p =
            VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForOnDemandIdentityA(pSession, "id", c.szDn, nullptr);
        if (!c.szName) {
            EXPECT_EQ(p, nullptr) << c.szDn;
            EXPECT_EQ(Vorlex_GetLastError(), 3) << c.szDn;
            EXPECT_EQ(LastMessage(), "Unable to find common name attribute in name.") << c.szDn;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.szDn << LastMessage();
        auto* const pHandle = reinterpret_cast<TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration*>(p);
        EXPECT_EQ(vorlex_test::Utf8(pHandle->GetConfiguration()->GetName()), c.szName) << c.szDn;
        // The distinguished name is kept exactly as passed, with its spaces and letter case.
        // Trimming affects the extracted common name only.
        EXPECT_EQ(vorlex_test::Utf8(pHandle->GetConfiguration()->GetDistinguishedName()), c.szDn);
        EXPECT_FALSE(pHandle->GetConfiguration()->GetStepUp());
        // Released by hand because the loop makes a new handle in each round; the refused rows
        // have nothing to release and leave through continue.
        Vorlex_Release(p);
    }
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForOnDemandIdentityA(pSession, "", "CN=x", nullptr),
              nullptr);
    EXPECT_EQ(LastMessage(), "The identity parameter must not be null or empty.");
    // An empty name fails the argument check and gets its text, whereas "O=Org" in the table
    // passes that check and fails later in the search for the common name.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForOnDemandIdentityA(pSession, "i", "", nullptr),
              nullptr);
    EXPECT_EQ(LastMessage(), "The name parameter must not be null or empty.");
    // The closed handle is still owned by this test, so a guard is set for it although it can no
    // longer be used.
    auto* const pClosedStepUp = Closed(VorlexCryptoProvidersSwisscomSigSrv_StepUp_NewA("1", "m", "en"));
    SRelease const releaseClosed{pClosedStepUp};
    // Two things are wrong here: the step-up is closed and the name has no common name. Code 2
    // shows that the step-up is checked before the name is searched.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForOnDemandIdentityA(pSession, "i", "O=none",
                                                                                              pClosedStepUp),
              nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), 2);
    EXPECT_EQ(LastMessage(), "The step-up object must be valid.");
}

TEST(SignRemoteSwisscom, StepUpHandle)
{
    auto* const pStepUp = VorlexCryptoProvidersSwisscomSigSrv_StepUp_NewW(nullptr, nullptr, nullptr);
    ASSERT_NE(pStepUp, nullptr);
    SRelease const release{pStepUp};
    // A null buffer with size 0 asks for the needed size, which includes the terminator. The texts
    // were null at creation and count as empty, hence 1.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMSISDNW(pStepUp, nullptr, 0), 1u);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMessageW(pStepUp, nullptr, 0), 1u);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetLanguageA(pStepUp, nullptr, 0), 1u);
    // The CRC-32 of no data is 0, which is the hash code of a step-up with three empty texts.
    EXPECT_EQ(Vorlex_GetHashCode(pStepUp), 0);

    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetMSISDNA(pStepUp, "+41790000000"), 1);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetMessageW(pStepUp, W(U("Sign?"))), 1);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetLanguageA(pStepUp, "de"), 1);
    TVorlex_Char16 buffer[32] = {};
    // Twelve characters and the terminator make 13.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMSISDNW(pStepUp, buffer, 32), 13u);
    EXPECT_EQ(vorlex_test::Utf8(buffer), "+41790000000");
    // One unit short: the text needs 13, so with room for 12 the call returns 0 and does not
    // report a shortened text as success.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMSISDNW(pStepUp, buffer, 12), 0u);
    char text[32] = {};
    // The message was set through the wide function and is read through the narrow one: five
    // characters and the terminator make 6.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMessageA(pStepUp, text, 32), 6u);
    EXPECT_EQ(std::string(text), "Sign?");
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetLanguageW(pStepUp, buffer, 32), 3u);

    // CRC-32 of the three texts' UTF-16 units; equal to another step-up with the same texts.
    RUV::CHashCRC32 crc;
    crc.BeginHash();
    // The texts are joined in the order number, message, language, without separators: 12 + 5 + 2
    // = 19 units. Changing the order in the library would change every hash code.
    std::u16string const all = U("+41790000000Sign?de");
    // The length is in bytes, two for each UTF-16 unit, so 19 units make 38 bytes.
    crc.ContinueHash(all.data(), all.size() * 2);
    // The hash code is a signed int, so a CRC with its top bit set shows up as a negative number.
    EXPECT_EQ(Vorlex_GetHashCode(pStepUp), static_cast<int>(crc.GetValue()));
    // Made through the narrow constructor with the same texts. Equality goes by content, not by
    // identity or by the way the texts came in, and equal handles must have equal hash codes.
    auto* const pTwin = VorlexCryptoProvidersSwisscomSigSrv_StepUp_NewA("+41790000000", "Sign?", "de");
    SRelease const releaseTwin{pTwin};
    EXPECT_EQ(Vorlex_Equals(pStepUp, pTwin), 1);
    EXPECT_EQ(Vorlex_GetHashCode(pTwin), Vorlex_GetHashCode(pStepUp));
    // A change to a single one of the three texts is enough to end the equality.
    VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetLanguageA(pTwin, "fr");
    EXPECT_EQ(Vorlex_Equals(pStepUp, pTwin), 0);

    // The consent flag follows the handler lists.
    auto* const pHandle = reinterpret_cast<TVorlexCryptoProvidersSwisscomSigSrv_StepUp*>(pStepUp);
    // Both the context pointer of every handler below and the record of their calls. It has to
    // outlive the time the handlers are registered.
    std::vector<std::string> calls;
    EXPECT_FALSE(pHandle->GetStepUp()->GetConsentFlag());
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_AddConsentRequiredHandlerW(pStepUp, &calls, &OnConsentW), 1);
    // The same pair of context and function is added a second time. The list keeps both entries,
    // as the removals below show.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_AddConsentRequiredHandlerW(pStepUp, &calls, &OnConsentW), 1);
    EXPECT_TRUE(pHandle->GetStepUp()->GetConsentFlag());
    // Function and context must both match the entry. Here the context is wrong, in the next
    // removal the function is, and each gives 0 with code 5.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_RemoveConsentRequiredHandlerW(pStepUp, nullptr, &OnConsentW), 0);
    EXPECT_EQ(Vorlex_GetLastError(), 5);
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_RemoveConsentRequiredHandlerW(pStepUp, &calls, &OnConsentOther), 0);
    EXPECT_EQ(Vorlex_GetLastError(), 5);
    // Wide and narrow handlers are held in separate lists: this context is registered, but not yet
    // with a narrow handler.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_RemoveConsentRequiredHandlerA(pStepUp, &calls, &OnConsentA), 0);
    // Takes out one of the two equal entries, so the consent flag stays set for the one that is
    // left.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_RemoveConsentRequiredHandlerW(pStepUp, &calls, &OnConsentW), 1);
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    EXPECT_TRUE(pHandle->GetStepUp()->GetConsentFlag());
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_AddConsentRequiredHandlerA(pStepUp, &calls, &OnConsentA), 1);
    // Removes the second wide entry. The flag holds on because the narrow handler, added just
    // before, is enough to keep it.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_RemoveConsentRequiredHandlerW(pStepUp, &calls, &OnConsentW), 1);
    EXPECT_TRUE(pHandle->GetStepUp()->GetConsentFlag());
    // Raises the event directly, without a service. A single entry in calls shows that both wide
    // entries are really gone.
    pHandle->GetStepUp()->OnConsentRequired(W(U("https://c/1")));
    EXPECT_EQ(calls, std::vector<std::string>{"A:https://c/1"});
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_RemoveConsentRequiredHandlerA(pStepUp, &calls, &OnConsentA), 1);
    // With the last handler removed, the flag drops by itself.
    EXPECT_FALSE(pHandle->GetStepUp()->GetConsentFlag());

    // Closed: invalid, and equal only to another handle without step-up object.
    auto* const pOther = Closed(VorlexCryptoProvidersSwisscomSigSrv_StepUp_NewA("a", "b", "c"));
    SRelease const releaseOther{pOther};
    // Zero means failure here and cannot be mistaken for an empty text, which reports 1 for its
    // terminator.
    EXPECT_EQ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMSISDNA(pOther, nullptr, 0), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), 2);
    EXPECT_EQ(Vorlex_GetHashCode(pOther), 0);
    // Calls the comparison method itself and not the exported function, with the closed handle on
    // both sides.
    EXPECT_EQ(static_cast<CApiObject*>(static_cast<void*>(pOther))
                  ->OnEquals(reinterpret_cast<TVorlexCryptoProvidersSwisscomSigSrv_StepUp*>(pOther)),
              true);
}

TEST(SignRemoteSwisscom, ConsentHandlersDuringSigning)
{
    NEED_PEER("swisscom_peer.py");
    CPeer peer("swisscom_peer.py");
    TVorlex_HttpClientHandler* const pHandler = NewHandler();
    SRelease const releaseHandler{pHandler};
    auto* const pSession = VorlexCryptoProvidersSwisscomSigSrv_Session_NewW(W(peer.Url()), pHandler);
    ASSERT_NE(pSession, nullptr) << LastMessage();
    SRelease const releaseSession{pSession};
    // A static setting that applies to all sessions. The previous function is kept so that the end
    // of the test can put it back for whatever runs next.
    SIG::SwisscomSigSrv::CSession::TSleep const pfnSleep = SIG::SwisscomSigSrv::CSession::SetSleep(&NoSleep);

    auto* const pStepUp = VorlexCryptoProvidersSwisscomSigSrv_StepUp_NewA("+41790000000", "Sign?", "en");
    SRelease const releaseStepUp{pStepUp};
    // The configuration is made while the step-up has no handlers; the second half of the test
    // depends on that order.
    auto* const pConfig =
        VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForOnDemandIdentityA(pSession, "c:x", "cn=Jane", pStepUp);
    ASSERT_NE(pConfig, nullptr) << LastMessage();
    SRelease const releaseConfig{pConfig};
    // Signing is driven through the engine objects behind the handles, without a document, so the
    // test sees the engine's own result and error code.
    SIG::CSignatureConfiguration* const pEngine =
        reinterpret_cast<TVorlexSign_SignatureConfiguration*>(pConfig)->GetEngineConfiguration();
    SIG::SwisscomSigSrv::CSession* const pEngineSession =
        reinterpret_cast<TVorlexCryptoProvidersSwisscomSigSrv_Session*>(pSession)->GetSession();
    RUV::CObjectPtr<SIG::CHash> pHash = new SIG::CHashImplSHA256();

    // No handler: a consent URL is refused.
    peer.Script(R"([{"pending": "r", "consent": "https://consent/1"}])");
    EXPECT_FALSE(pEngineSession->CreateSignature(pEngine, {}, pHash));
    // The engine's raw code is compared, without mapping it to the smaller set of numbers of the C
    // interface.
    EXPECT_EQ(static_cast<RUV::IError*>(RUV::IError::s_lastError)->GetCode(), 0x80300113u);
    // Without handlers the request leaves out the redirect profile, so the service is not told
    // that a consent URL could be shown to anyone.
    EXPECT_EQ(peer.Request(0).find("profiles/redirect"), std::string::npos) << peer.Request(0);

    // Handlers added after the configuration was made: the next signature takes the URL.
    std::vector<std::string> calls;
    // The narrow handler is added first on purpose, since the order of the calls is compared
    // further down.
    VorlexCryptoProvidersSwisscomSigSrv_StepUp_AddConsentRequiredHandlerA(pStepUp, &calls, &OnConsentA);
    VorlexCryptoProvidersSwisscomSigSrv_StepUp_AddConsentRequiredHandlerW(pStepUp, &calls, &OnConsentW);
    // The two pending answers make the session poll before it gets the signature. Only the first
    // of them carries a consent URL, so each handler is expected to run once.
    peer.Script(R"([{"times": 1, "signature": "x"}, {"pending": "r", "consent": "https://consent/2"}, {"pending": "r"}, {"sign": "ondemand"}])");
    // A new hash object, so that the second signature does not depend on what the refused one did
    // with the first.
    pHash = new SIG::CHashImplSHA256();
    EXPECT_TRUE(pEngineSession->CreateSignature(pEngine, {}, pHash)) << LastMessage();
    // The wide handler runs before the narrow one although it was added later: the wide list is
    // worked through first, and the order of adding does not count between the two lists.
    EXPECT_EQ(calls, (std::vector<std::string>{"W:https://consent/2", "A:https://consent/2"}));
    // The handlers made the signature ask for the consent redirect.
    EXPECT_NE(peer.Request(1).find("http://ais.swisscom.ch/1.1/profiles/redirect"), std::string::npos) << peer.Request(1);
    SIG::SwisscomSigSrv::CSession::SetSleep(pfnSleep);
}

// --- Signed documents ------------------------------------------------------------------------

// A one-page document and an NSS database trusting the stand-in's CA.
std::string const& DocumentFixtures()
{
    // The lambda runs once, on first use, and its result is kept. An empty string stands for a
    // failed step, and the test that uses the document then skips.
    static std::string const s_folder = [] {
        std::string const folder = vorlex_test::NewScratchFolder("swisscom-docs");
        int status = 0;
        // Quoted twice: the inner ShellQuote supplies the quotes of the Python string, the outer
        // one carries the whole program through the shell.
        RunCommand(vorlex_test::Python() + " -c " +
                       ShellQuote("import pikepdf; p = pikepdf.new(); p.add_blank_page(); p.save(" +
                                  ShellQuote(folder + "/plain.pdf") + ")") +
                       " 2>&1",
                   &status);
        if (status != 0)
            return std::string();
        std::string const nss = ShellQuote("sql:" + folder + "/nss");
        // The steps are chained with &&, so the status covers all of them. The empty password
        // keeps certutil from asking for one, and the trust flags mark the CA as a trusted issuer,
        // without which pdfsig could not call the signer's certificate trusted. The sql: prefix
        // names the database format and has to be used again when pdfsig opens it.
        RunCommand("mkdir -p " + ShellQuote(folder + "/nss") + " && certutil -N -d " + nss +
                       " --empty-password && certutil -A -d " + nss + " -n swisscomca -t CT,C,C -i " +
                       ShellQuote(PeerFixtures("swisscom_peer.py") + "/ca.pem") + " 2>&1",
                   &status);
        return status == 0 ? folder : std::string();
    }();
    return s_folder;
}

// Collects what the signer reports during one run, so a failed assertion can print it through
// Records.
struct SRun {
    vorlex_test::CRecordingHandler handler;
};

std::string Records(SRun const& run)
{
    std::string text;
    for (vorlex_test::SRecord const& r : run.handler.m_records)
        text += std::to_string(r.code) + " " + r.message + "; ";
    return text;
}

// Empty callbacks that fill the signer's two lists, one for each character width; their warnings
// are not examined here.
void OnWarningA(void*, char const*, int32_t, char const*) {}
void OnWarningW(void*, unsigned short const*, int32_t, unsigned short const*) {}

// Applies one signature or one document time-stamp to a copy of the input and returns whether the
// copy was saved. With bTimestamp set, pStamp is used and pConfig may be empty; otherwise it is
// the other way round.
bool SignDocument(std::string const& input, std::string const& output, RUV::CObjectPtr<SIG::CSession> const& pSession,
                  RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig, SRun& run, bool bTimestamp = false,
                  RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pStamp = {})
{
    PDFSIGN::CSigner signer(&run.handler, {{&run, &OnWarningA}}, {{&run, &OnWarningW}});
    if (bTimestamp)
        signer.AddTimestamp(pSession, pStamp, PDFSIGN::TText(), nullptr);
    else
        signer.AddSignature(pSession, pConfig, PDFSIGN::TText(), nullptr);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    // The input is not encrypted, so the empty password serves for opening as well as for saving.
    PDF::CTextString password(W(U("")));
    if (!signer.Open(pIn.get(), password))
        return false;
    // Created only after the input has been opened, so a failed Open leaves no output file behind.
    // The stream goes out of scope on return, before the callers run their tools on the file.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pOut(
        new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    // The result is held back so that the signer is closed after a failed save too.
    bool const bSaved = signer.SaveAs(pOut, {}, password);
    signer.Close();
    return bSaved;
}

// openssl cms -verify over the byte ranges of the document's last signature.
std::string CmsVerify(std::string const& path)
{
    std::string const folder = vorlex_test::NewScratchFolder("swisscom-cms");
    // ByteRange holds two pairs of offset and length around the gap with the signature itself.
    // With [0 100 300 50] the signed content is bytes 0 to 99 followed by 300 to 349. Contents is
    // written with its zero padding, since openssl reads one DER structure from the start of the
    // file. Fields without a value are skipped, and the last signed one is taken.
    std::string const script =
        "import pikepdf\npdf = pikepdf.open(" + ShellQuote(path) +
        ")\nsig = [f for f in pdf.Root.AcroForm.Fields if '/V' in f][-1].V\nr = [int(x) for x in sig.ByteRange]\n"
        "data = open(" + ShellQuote(path) + ", 'rb').read()\nopen(" + ShellQuote(folder + "/content") +
        ", 'wb').write(data[r[0]:r[0]+r[1]] + data[r[2]:r[2]+r[3]])\nopen(" + ShellQuote(folder + "/sig.der") +
        ", 'wb').write(bytes(sig.Contents))\n";
    vorlex_test::WriteFile(folder + "/cut.py", script);
    // The output is not looked at: if the cut fails, its files are absent and the openssl call
    // reports an error, which the caller's check then shows.
    RunCommand(vorlex_test::Python() + " " + ShellQuote(folder + "/cut.py") + " 2>&1");
    // -binary stops openssl from converting line ends, which would change the digest of the
    // content. -purpose any lifts the check for a certain certificate use. Error output is merged
    // in because the verdict is printed there.
    return RunCommand("openssl cms -verify -binary -inform DER -in " + ShellQuote(folder + "/sig.der") + " -content " +
                      ShellQuote(folder + "/content") + " -CAfile " +
                      ShellQuote(PeerFixtures("swisscom_peer.py") + "/ca.pem") + " -purpose any -out /dev/null 2>&1");
}

TEST(SignRemoteSwisscom, SignedDocumentsValidForPdfsigAndOpenssl)
{
    NEED_PEER("swisscom_peer.py");
    // The order matters: DocumentFixtures runs certutil and reads the CA from the peer's fixtures,
    // so it is evaluated last, after the tools and the fixtures are known to exist.
    if (!vorlex_test::HaveTool("pdfsig") || !vorlex_test::HaveTool("certutil") || DocumentFixtures().empty())
        GTEST_SKIP() << "needs pdfsig, certutil and /usr/bin/python3 with pikepdf";
    CPeer peer("swisscom_peer.py");
    // Uses the engine's session class directly, not the C interface, because the signer takes
    // engine objects. The one session serves both signatures and the time-stamp.
    RUV::CObjectPtr<SIG::SwisscomSigSrv::CSession> const pSession =
        SIG::SwisscomSigSrv::CSession::Create(RUV::CUri(vorlex_test::Utf8(W(peer.Url())).c_str()), {});
    ASSERT_TRUE(pSession) << LastMessage();
    std::string const input = DocumentFixtures() + "/plain.pdf";
    // One row for each kind of identity, with the scripted answer and the common name expected in
    // the signer's certificate. The on-demand configuration takes the distinguished name and the
    // common name separately and has an empty step-up.
    struct SCase {
        char const* szName;
        RUV::CObjectPtr<SIG::SwisscomSigSrv::CSignatureConfiguration> pConfig;
        char const* szScript;
        char const* szSigner;
    } const cases[] = {
        {"static", new SIG::SwisscomSigSrv::CSignatureConfiguration(vorlex_test::U8("c:static").data(),
                                                                    vorlex_test::U8("Static Signer").data()),
         R"([{"sign": "static"}])", "Static Signer"},
        {"on-demand", new SIG::SwisscomSigSrv::CSignatureConfiguration(
                          vorlex_test::U8("c:od").data(), vorlex_test::U8("cn=Jane Doe,o=Test,c=CH").data(),
                          vorlex_test::U8("Jane Doe").data(), {}),
         R"([{"sign": "ondemand"}])", "Jane Doe"},
    };
    for (SCase const& c : cases) {
        peer.Script(c.szScript);
        std::string const output = vorlex_test::ScratchPath(std::string("swisscom-") + c.szName + ".pdf");
        // A new record for each case, so a failure message shows the reports of its own run only.
        SRun run;
        ASSERT_TRUE(SignDocument(input, output, pSession.get(), c.pConfig.get(), run))
            << c.szName << " " << LastMessage() << " " << Records(run);
        std::string const report = RunCommand("pdfsig -nssdir " + ShellQuote("sql:" + DocumentFixtures() + "/nss") +
                                              " " + ShellQuote(output) + " 2>&1");
        EXPECT_NE(report.find("Signature Validation: Signature is Valid."), std::string::npos) << report;
        EXPECT_NE(report.find("Certificate Validation: Certificate is Trusted."), std::string::npos) << report;
        EXPECT_NE(report.find(std::string("Signer Certificate Common Name: ") + c.szSigner), std::string::npos) << report;
        // The byte ranges must cover the whole file apart from the signature's gap; a signature
        // that left bytes outside could still be valid in itself.
        EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
        EXPECT_NE(report.find("adbe.pkcs7.detached"), std::string::npos) << report;
        // Checks the same file a second time with a tool that shares neither the PDF parser nor
        // the certificate database with pdfsig.
        std::string const verified = CmsVerify(output);
        EXPECT_NE(verified.find("CMS Verification successful"), std::string::npos) << verified;
    }
    // A document time-stamp: the token over the byte ranges, judged by openssl ts -verify.
    peer.Script(R"([{"timestamp": true}])");
    std::string const stamped = vorlex_test::ScratchPath("swisscom-timestamp.pdf");
    SRun run;
    // The signature configuration is left empty, as the time-stamp flag makes SignDocument use the
    // last argument.
    ASSERT_TRUE(SignDocument(input, stamped, pSession.get(), {}, run, true,
                             new SIG::SwisscomSigSrv::CTimestampConfiguration(vorlex_test::U8("c:ts").data())))
        << LastMessage() << " " << Records(run);
    std::string const report = RunCommand("pdfsig -nssdir " + ShellQuote("sql:" + DocumentFixtures() + "/nss") + " " +
                                          ShellQuote(stamped) + " 2>&1");
    // pdfsig reads the token's signer and ranges, though it does not validate time-stamps.
    EXPECT_NE(report.find("Signer Certificate Common Name: Loopback TSA"), std::string::npos) << report;
    EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
    std::string const folder = vorlex_test::NewScratchFolder("swisscom-ts");
    // Same cut as in CmsVerify, but the token also loses its padding. In its DER header a second
    // byte of 0x82 means that two length bytes follow; if they are 0x0B 0xB8, the length is 3000
    // and n = 2 + 2 + 3000 = 3004. A second byte below 0x80 is the length itself: 0x50 gives n = 2
    // + 80 = 82.
    vorlex_test::WriteFile(folder + "/cut.py",
                           "import pikepdf\npdf = pikepdf.open(" + ShellQuote(stamped) +
                               ")\nsig = [f for f in pdf.Root.AcroForm.Fields if '/V' in f][-1].V\n"
                               "r = [int(x) for x in sig.ByteRange]\ndata = open(" + ShellQuote(stamped) +
                               ", 'rb').read()\nopen(" + ShellQuote(folder + "/content") +
                               ", 'wb').write(data[r[0]:r[0]+r[1]] + data[r[2]:r[2]+r[3]])\n"
                               // The token is cut at the length its DER header gives: the padding
                               // is zeros, but so may be the token's own last bytes.
                               "c = bytes(sig.Contents)\nk = c[1] & 0x7f if c[1] & 0x80 else 0\n"
                               "n = 2 + k + (int.from_bytes(c[2:2 + k], 'big') if k else c[1])\nopen(" +
                               ShellQuote(folder + "/token.der") + ", 'wb').write(c[:n])\n");
    RunCommand(vorlex_test::Python() + " " + ShellQuote(folder + "/cut.py") + " 2>&1");
    // -token_in says that the input is a bare token and not a complete time-stamp response. The
    // time-stamp certificate is passed as untrusted: it helps to build the chain, while trust
    // comes from the CA file alone.
    std::string const verified = RunCommand(
        "openssl ts -verify -token_in -in " + ShellQuote(folder + "/token.der") + " -data " + ShellQuote(folder + "/content") +
        " -CAfile " + ShellQuote(PeerFixtures("swisscom_peer.py") + "/ca.pem") + " -untrusted " +
        ShellQuote(PeerFixtures("swisscom_peer.py") + "/tsa.pem") + " 2>&1");
    EXPECT_NE(verified.find("Verification: OK"), std::string::npos) << verified;

    // Nothing goes into the user's Certificates folder.
    char const* const szHome = std::getenv("HOME");
    // Needed before the next line, which builds a std::string from the pointer; that is not
    // allowed with null.
    ASSERT_TRUE(szHome);
    // A missing folder passes as well as an empty one, because the error of ls is discarded. -A
    // lists hidden files too. The check covers the whole folder, so it presumes that nothing was
    // in there before the run.
    EXPECT_EQ(RunCommand("ls -A " + ShellQuote(std::string(szHome) + "/.vorlex/Certificates") + " 2>/dev/null"), "");
}

} // namespace
