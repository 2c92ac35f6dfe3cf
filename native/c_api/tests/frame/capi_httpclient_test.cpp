// The HTTP client handler: argument checks, client certificates from PKCS#12 archives
// and from certificate and key files made by the openssl tool, trusted certificates,
// server verification, and the release of the caller's streams.
#include "frame/capi.h"
#include "capi_testutil.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using vorlex_test::ReadFile;

// Key pairs, certificates and archives, made once per program.
struct TFixtures {
    std::string cert, key, encryptedKey, otherKey, archive;
    bool bOk = false;

    // Runs the openssl tool in a scratch directory and reads the results into strings, so the
    // tests work from memory. A failure is only recorded in bOk; the test fixture reports it.
    TFixtures()
    {
        std::string const dir = vorlex_test::ScratchPath("tls-fixtures");
        // The script stops at the first failing command. It makes a self-signed certificate with
        // its key, a second key that does not belong to it, an encrypted copy of the first key,
        // and an archive with certificate and key. The passwords here must match those in the test
        // tables, or the cases expected to succeed would fail.
        std::string const script =
            "set -e; mkdir -p '" + dir + "'; cd '" + dir +
            "'; "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout key.pem -out cert.pem "
            "-days 2 -subj /CN=client 2>/dev/null; "
            "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out other.pem 2>/dev/null; "
            "openssl pkcs8 -topk8 -in key.pem -out key-enc.pem -passout pass:keypw 2>/dev/null; "
            "openssl pkcs12 -export -inkey key.pem -in cert.pem -out client.p12 -passout pass:secret 2>/dev/null";
        // The whole script stands in double quotes for the outer shell, so its own text, including
        // the directory name, must not contain any.
        bOk = std::system(("sh -c \"" + script + "\"").c_str()) == 0;
        cert = ReadFile(dir + "/cert.pem");
        key = ReadFile(dir + "/key.pem");
        encryptedKey = ReadFile(dir + "/key-enc.pem");
        otherKey = ReadFile(dir + "/other.pem");
        archive = ReadFile(dir + "/client.p12");
        // An exit code of 0 is not enough: an empty string means a file is missing or has no
        // content, and that also counts as failure.
        bOk = bOk && !cert.empty() && !key.empty() && !encryptedKey.empty() && !otherKey.empty() && !archive.empty();
    }
};

TFixtures const& Fixtures()
{
    // A static local is built on the first call and then kept, so the openssl tool runs once, and
    // only if a test asks for the fixtures.
    static TFixtures const s_fixtures;
    return s_fixtures;
}

using capitest::LastMessage;
using capitest::TCallerStream;
using capitest::U;
using capitest::W;

class HttpClientHandler : public testing::Test {
protected:
    // A failed assertion here keeps the test body from running, but googletest still calls
    // TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(Fixtures().bOk) << "the openssl tool could not make the fixtures";
        m_pHandler = Vorlex_HttpClientHandler_New();
        ASSERT_NE(m_pHandler, nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), 0);
    }
    void TearDown() override { Vorlex_Release(m_pHandler); }

    // Starts as null so that TearDown has a defined value to release when SetUp stops early.
    TVorlex_HttpClientHandler* m_pHandler = nullptr;
};

// Whether OpenSSL's TLS library is mapped into this process.
bool TlsLibraryIsLoaded()
{
    // dl_iterate_phdr calls the function for each loaded object until one call returns nonzero,
    // and passes that value on. The result is therefore 0 exactly when no object matched.
    return dl_iterate_phdr(
               [](dl_phdr_info* pInfo, size_t, void*) -> int {
                   char const* szSlash = pInfo->dlpi_name ? std::strrchr(pInfo->dlpi_name, '/') : nullptr;
                   char const* szName = szSlash ? szSlash + 1 : pInfo->dlpi_name;
                   // Only the first 9 characters of the file name are compared, so a name with a
                   // version after it, such as libssl.so.3, matches too.
                   return szName && std::strncmp(szName, "libssl.so", 9) == 0 ? 1 : 0;
               },
               nullptr) != 0;
}

// libssl is not loaded with the library: the first TLS context opens it, and the context
// works as one made with it linked.
TEST(HttpClientHandlerTls, TheFirstHandlerOpensTheTlsLibrary)
{
    // This can only be observed before anything in the process has used TLS, so the test gives way
    // if the library is already there. For the same reason it does not use the HttpClientHandler
    // fixture, whose SetUp would create a handler before the first check.
    if (TlsLibraryIsLoaded())
        GTEST_SKIP() << "an earlier test of this process used TLS";
    EXPECT_FALSE(TlsLibraryIsLoaded());
    TVorlex_HttpClientHandler* pHandler = Vorlex_HttpClientHandler_New();
    ASSERT_NE(pHandler, nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    EXPECT_TRUE(TlsLibraryIsLoaded());
    // Verification of the server is on in a new handler and has to be switched off explicitly.
    EXPECT_EQ(Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(pHandler), 1);
    EXPECT_EQ(Vorlex_HttpClientHandler_SetSslVerifyServerCertificate(pHandler, 0), 1);
    EXPECT_EQ(Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(pHandler), 0);
    Vorlex_Release(pHandler);
}

TEST_F(HttpClientHandler, ArgumentChecks)
{
    TCallerStream archive(Fixtures().archive);
    TVorlexSys_StreamDescriptor good = archive.Descriptor();
    // These descriptors belong to the same stream object but lack one ability each, so its
    // counters cover the cases together.
    TVorlexSys_StreamDescriptor noRead = archive.Descriptor(TCallerStream::eNoRead);
    TVorlexSys_StreamDescriptor noSeek = archive.Descriptor(TCallerStream::eNoSeek);
    struct TCase {
        char const* name;
        TVorlex_HttpClientHandler* pHandler;
        TVorlexSys_StreamDescriptor* pArchive;
        TVorlex_ErrorCode code;
        char const* message;
    } const cases[] = {
        {"null handler", nullptr, &good, eVorlex_Error_IllegalState, "The HTTP client handler object must be valid."},
        {"small handler value", reinterpret_cast<TVorlex_HttpClientHandler*>(16), &good, eVorlex_Error_IllegalState,
         "The HTTP client handler object must be valid."},
        {"null archive", m_pHandler, nullptr, eVorlex_Error_IllegalArgument, "Argument archive must not be null."},
        {"unreadable", m_pHandler, &noRead, eVorlex_Error_IllegalArgument, "Argument archive must be a readable stream."},
        {"not seekable", m_pHandler, &noSeek, eVorlex_Error_IllegalArgument,
         "Argument archive must be a seekable stream."},
    };
    // The archive and its password are the right ones throughout, so a refusal can only come from
    // the handler or from the descriptor.
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Vorlex_HttpClientHandler_SetClientCertificateA(c.pHandler, c.pArchive, "secret"), 0);
        EXPECT_EQ(Vorlex_GetLastError(), c.code);
        EXPECT_EQ(LastMessage(), c.message);
    }
    // Nothing was read and nothing released: a refused stream is not taken.
    EXPECT_EQ(archive.reads, 0);
    // Ownership rule: a stream refused by the argument checks stays with the caller. Once a call
    // has taken it, the stream is released exactly once, whether the call succeeds or fails, as
    // the next tests show.
    EXPECT_EQ(archive.releases, 0);

    // The unary plus turns each lambda into a plain function pointer. The lambdas have different
    // types, and only as pointers can they share one list. The last entry passes a null stream as
    // well, yet expects the illegal state code, so the handler is checked before the stream.
    for (auto* pfCall : {+[](TVorlex_HttpClientHandler* p) { return Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(p); },
                         +[](TVorlex_HttpClientHandler* p) { return Vorlex_HttpClientHandler_SetSslVerifyServerCertificate(p, 1); },
                         +[](TVorlex_HttpClientHandler* p) { return Vorlex_HttpClientHandler_AddTrustedCertificate(p, nullptr); }}) {
        EXPECT_EQ(pfCall(nullptr), 0);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    }
}

TEST_F(HttpClientHandler, ClientCertificateFromAnArchive)
{
    struct TCase {
        char const* name;
        char const* password; // null: none
        bool bWide;
        bool bOk;
    } const cases[] = {
        {"right password", "secret", false, true},
        {"right password (W)", "secret", true, true},
        {"wrong password", "wrong", false, false},
        {"wrong password (W)", "wrong", true, false},
        {"no password", nullptr, false, false},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stream for each case, because the call reads and releases it. The handler is
        // shared, so a wrong password is also tried after a certificate was already set.
        TCallerStream archive(Fixtures().archive);
        TVorlexSys_StreamDescriptor d = archive.Descriptor();
        std::u16string const wide = U(c.password ? c.password : "");
        // A missing password is passed as null and not as an empty string in both variants.
        int const r = c.bWide ? Vorlex_HttpClientHandler_SetClientCertificateW(m_pHandler, &d,
                                                                                c.password ? W(wide) : nullptr)
                              : Vorlex_HttpClientHandler_SetClientCertificateA(m_pHandler, &d, c.password);
        EXPECT_EQ(r, c.bOk ? 1 : 0);
        // The release is expected in the failing cases too: the descriptor was accepted, so the
        // handler is responsible for the stream even if the password is wrong.
        EXPECT_EQ(archive.releases, 1);
        if (c.bOk) {
            EXPECT_EQ(Vorlex_GetLastError(), 0);
        } else {
            // The TLS layer's reason, mapped: a password that does not open the archive.
            EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Password);
            EXPECT_FALSE(LastMessage().empty());
            // The generic text for this code would mean that the detailed reason was lost on the
            // way, so the message must be a different one.
            EXPECT_NE(LastMessage(), "Invalid password specified.");
        }
    }
    // Garbage is no archive.
    TCallerStream garbage("no archive at all");
    TVorlexSys_StreamDescriptor d = garbage.Descriptor();
    EXPECT_EQ(Vorlex_HttpClientHandler_SetClientCertificateA(m_pHandler, &d, "secret"), 0);
    // Only some error is required here, without a fixed code, but the stream must still be
    // released once.
    EXPECT_NE(Vorlex_GetLastError(), 0);
    EXPECT_EQ(garbage.releases, 1);
}

TEST_F(HttpClientHandler, ClientCertificateAndKey)
{
    // The last case uses a valid key that reads without trouble but does not belong to the
    // certificate. It must be refused because the two do not match.
    struct TCase {
        char const* name;
        std::string key;
        char const* password;
        bool bOk;
    } const cases[] = {
        {"plain key", Fixtures().key, nullptr, true},
        {"encrypted key", Fixtures().encryptedKey, "keypw", true},
        {"encrypted key, wrong password", Fixtures().encryptedKey, "nope", false},
        {"key of another certificate", Fixtures().otherKey, nullptr, false},
    };
    for (TCase const& c : cases) {
        for (bool bWide : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bWide ? " (W)" : " (A)"));
            TCallerStream cert(Fixtures().cert);
            TCallerStream key(c.key);
            TVorlexSys_StreamDescriptor dc = cert.Descriptor();
            TVorlexSys_StreamDescriptor dk = key.Descriptor();
            std::u16string const wide = U(c.password ? c.password : "");
            int const r = bWide ? Vorlex_HttpClientHandler_SetClientCertificateAndKeyW(m_pHandler, &dc, &dk,
                                                                                        c.password ? W(wide) : nullptr)
                                : Vorlex_HttpClientHandler_SetClientCertificateAndKeyA(m_pHandler, &dc, &dk, c.password);
            EXPECT_EQ(r, c.bOk ? 1 : 0);
            // The last error must agree with the result: 0 on success and nonzero on failure. The
            // message is printed if they disagree.
            EXPECT_EQ(Vorlex_GetLastError() == 0, c.bOk) << LastMessage();
            EXPECT_EQ(cert.releases, 1);
            EXPECT_EQ(key.releases, 1);
        }
    }

    // A refused key: the certificate stream was taken already and is released.
    TCallerStream cert(Fixtures().cert);
    TCallerStream key(Fixtures().key);
    TVorlexSys_StreamDescriptor dc = cert.Descriptor();
    TVorlexSys_StreamDescriptor dkNoSeek = key.Descriptor(TCallerStream::eNoSeek);
    EXPECT_EQ(Vorlex_HttpClientHandler_SetClientCertificateAndKeyA(m_pHandler, &dc, nullptr, nullptr), 0);
    EXPECT_EQ(LastMessage(), "Argument key must not be null.");
    EXPECT_EQ(Vorlex_HttpClientHandler_SetClientCertificateAndKeyA(m_pHandler, &dc, &dkNoSeek, nullptr), 0);
    EXPECT_EQ(LastMessage(), "Argument key must be a seekable stream.");
    // The certificate is checked and taken before the key is looked at. Each of the two calls
    // therefore released it once, 2 in all, while the refused key was not released.
    EXPECT_EQ(cert.releases, 2);
    EXPECT_EQ(key.releases, 0);
    // A refused certificate: the key is not even looked at.
    TVorlexSys_StreamDescriptor dcNoRead = cert.Descriptor(TCallerStream::eNoRead);
    TVorlexSys_StreamDescriptor dk = key.Descriptor();
    EXPECT_EQ(Vorlex_HttpClientHandler_SetClientCertificateAndKeyA(m_pHandler, &dcNoRead, &dk, nullptr), 0);
    EXPECT_EQ(LastMessage(), "Argument certificate must be a readable stream.");
    // With the certificate refused first, the good key is not taken either and stays with the
    // caller.
    EXPECT_EQ(key.releases, 0);
}

TEST_F(HttpClientHandler, TrustedCertificatesAndVerification)
{
    TCallerStream cert(Fixtures().cert);
    TVorlexSys_StreamDescriptor d = cert.Descriptor();
    EXPECT_EQ(Vorlex_HttpClientHandler_AddTrustedCertificate(m_pHandler, &d), 1);
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    EXPECT_EQ(cert.releases, 1);

    // The markers are those of a PEM certificate but the content cannot be decoded, so the failure
    // comes from parsing and not from the argument checks. That is why this stream is released.
    TCallerStream garbage("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
    TVorlexSys_StreamDescriptor dg = garbage.Descriptor();
    EXPECT_EQ(Vorlex_HttpClientHandler_AddTrustedCertificate(m_pHandler, &dg), 0);
    EXPECT_NE(Vorlex_GetLastError(), 0);
    EXPECT_FALSE(LastMessage().empty());
    EXPECT_EQ(garbage.releases, 1);
    EXPECT_EQ(Vorlex_HttpClientHandler_AddTrustedCertificate(m_pHandler, nullptr), 0);
    EXPECT_EQ(LastMessage(), "Argument certificate must not be null.");

    // Adding a trusted certificate leaves verification switched on.
    EXPECT_EQ(Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(m_pHandler), 1);
    EXPECT_EQ(Vorlex_HttpClientHandler_SetSslVerifyServerCertificate(m_pHandler, 0), 1);
    EXPECT_EQ(Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(m_pHandler), 0);
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    // An error set beforehand shows that the successful calls below clear it, so the final 0 is
    // not just left over from earlier.
    Vorlex_SetLastErrorA(eVorlex_Error_Retry, nullptr);
    // Any nonzero value switches verification on, and the getter reports it as 1: -1 goes in and 1
    // comes back.
    EXPECT_EQ(Vorlex_HttpClientHandler_SetSslVerifyServerCertificate(m_pHandler, -1), 1);
    EXPECT_EQ(Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(m_pHandler), 1);
    EXPECT_EQ(Vorlex_GetLastError(), 0);
}

} // namespace
