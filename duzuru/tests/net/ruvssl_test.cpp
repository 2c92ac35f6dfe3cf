#include <duzuru/net/ruvssl.h>

#include <duzuru/net/ruvtcp.h>

#include "core/ruverror_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using RUV::CObjectPtr;
using RUV::CSslContext;
using RUV::CSslCryptoError;
using RUV::CSslFilter;
using RUV::CSslProtocolError;
using RUV::CSslVerifyCertError;
using RUV::CTCPStream;
using errtest::CLogCapture;
using errtest::U;

namespace {

using TStreamPtr = CObjectPtr<RUV::IBasicStream<unsigned char>>;

RUV::IError* LastError()
{
    return RUV::IError::s_lastError;
}

uint32_t LastCode()
{
    return LastError()->GetCode();
}

std::string LastMessage()
{
    return errtest::Message(*LastError());
}

// The certificates of ruvssl_certs.sh, made once per test program.
std::string const& Certs()
{
    static std::string const dir = [] {
        char const* szTmp = std::getenv("PDFTMPDIR");
        std::string const out = std::string(szTmp ? szTmp : "/tmp") + "/ssl-certs";
        std::string const command = "bash '" + vorlex_test::SourceDir() + "/ruvssl_certs.sh' '" + out + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "making the test certificates failed: " << command;
        return out;
    }();
    return dir;
}

std::string Cert(char const* szName)
{
    return Certs() + "/" + szName;
}

std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RUV::CSlice<unsigned char const> SliceOf(std::string const& bytes)
{
    return {reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size()};
}

// A child process with its standard output on a pipe; ended by the test (by its pid)
// when it has not ended by itself.
class CPeerProcess {
public:
    explicit CPeerProcess(std::vector<std::string> const& args)
    {
        std::vector<char*> argv;
        for (auto const& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        int const nNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(nNull, 0);
            dup2(fds[1], 1);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(nNull);
        close(fds[1]);
        m_fd = fds[0];
    }
    CPeerProcess(CPeerProcess const&) = delete;
    CPeerProcess& operator=(CPeerProcess const&) = delete;
    ~CPeerProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0)
            close(m_fd);
    }

    // The next line of its output without the line feed; empty when it ended or said
    // nothing for 30 seconds.
    std::string ReadLine()
    {
        std::string line;
        while (m_fd >= 0) {
            pollfd entry{m_fd, POLLIN, 0};
            if (poll(&entry, 1, 30000) <= 0)
                break;
            char c;
            if (read(m_fd, &c, 1) != 1)
                break;
            if (c == '\n')
                return line;
            line.push_back(c);
        }
        return line;
    }

    // Reads lines until one starts with the prefix; the line, or empty.
    std::string WaitFor(std::string const& prefix)
    {
        for (int i = 0; i < 200; ++i) {
            std::string const line = ReadLine();
            if (line.empty() && m_fd >= 0) {
                pollfd entry{m_fd, POLLIN, 0};
                if (poll(&entry, 1, 0) == 0)
                    return {};
            }
            if (line.compare(0, prefix.size(), prefix) == 0)
                return line;
        }
        return {};
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
};

// Debian's interpreter when it is there: wrappers found first on the path may take
// seconds to start.
std::string Python()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// The python peer on a loopback address; Port() is 0 when it did not start.
class CPythonPeer {
public:
    CPythonPeer(char const* szHost, char const* szLeaf, std::vector<std::string> const& options = {})
        : m_process(Args(szHost, szLeaf, options))
    {
        std::string const line = m_process.WaitFor("PORT ");
        m_nPort = line.empty() ? 0 : std::atoi(line.c_str() + 5);
    }
    int Port() const { return m_nPort; }
    CPeerProcess& Process() { return m_process; }

private:
    static std::vector<std::string> Args(char const* szHost, char const* szLeaf,
                                         std::vector<std::string> const& options)
    {
        std::vector<std::string> args{Python(), vorlex_test::SourceDir() + "/ruvssl_peer.py", szHost,
                                      Cert(szLeaf) + ".pem", Cert(szLeaf) + ".key"};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }

    CPeerProcess m_process;
    int m_nPort = 0;
};

CObjectPtr<CTCPStream> Connect(char const* szHost, int nPort)
{
    RUV::CTcpAddressResolver resolver(szHost, nPort, RUV::CTcpAddress::eFamilyUnspecified);
    if (!resolver.IsValid())
        return {};
    return CObjectPtr<CTCPStream>(new CTCPStream(resolver.GetAddress(), 30));
}

// A client context that trusts the test CA.
CObjectPtr<CSslContext> TrustingClient()
{
    CObjectPtr<CSslContext> pContext(new CSslContext(RUV::eSslModeClient));
    EXPECT_TRUE(pContext->AddTrustedCertificate(Cert("ca.pem").c_str()));
    return pContext;
}

std::string ReadLine(RUV::IBasicStream<unsigned char>* pStream)
{
    std::string line;
    for (int i = 0; i < 4096; ++i) {
        unsigned char c;
        if (pStream->Read(&c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line.push_back(static_cast<char>(c));
    }
    return line;
}

bool WriteText(RUV::IBasicStream<unsigned char>* pStream, std::string const& text)
{
    return pStream->WriteAll(reinterpret_cast<unsigned char const*>(text.data()), text.size());
}

template <class T>
T* LastErrorAs()
{
    return dynamic_cast<T*>(LastError());
}

std::vector<std::string> Lines(CLogCapture const& log, int level)
{
    std::vector<std::string> lines;
    for (auto const& e : log.Entries())
        if (e.level == level)
            lines.push_back(e.message);
    return lines;
}

bool Contains(std::vector<std::string> const& lines, std::string const& text)
{
    for (auto const& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Error kinds

TEST(SslErrors, ProtocolTexts)
{
    struct {
        int code;
        int detail;
        char const* text;
        unsigned long count;
    } const cases[] = {
        {SSL_ERROR_SYSCALL, -1, "Connection error", 17},
        {SSL_ERROR_SYSCALL, 0, "The connection was closed unexpectedly", 39},
        {SSL_ERROR_ZERO_RETURN, 0, "The SSL connection has been closed.", 36},
        {SSL_ERROR_SSL, -1, "SSL Error", 10},
        {SSL_ERROR_WANT_READ, -1, "", 0},
        {SSL_ERROR_WANT_WRITE, -1, "", 0},
    };
    for (auto const& c : cases) {
        CSslProtocolError error(c.code, c.detail);
        unsigned short buffer[64] = {};
        EXPECT_EQ(error.FormatMessage(buffer, 64), c.count) << c.text;
        EXPECT_EQ(errtest::A(buffer), c.text);
        EXPECT_EQ(error.GetLevel(), 2);
        EXPECT_EQ(error.GetCode(), static_cast<uint32_t>(c.code));
    }

    // A text as long as the buffer or longer is cut without terminator.
    CSslProtocolError closed(SSL_ERROR_ZERO_RETURN, 0);
    unsigned short small[12];
    for (auto& unit : small)
        unit = 0xFFFF;
    EXPECT_EQ(closed.FormatMessage(small, 10), 10u);
    EXPECT_EQ(std::string(small, small + 10), "The SSL co");
    EXPECT_EQ(small[10], 0xFFFF);

    std::unique_ptr<RUV::IError> pClone(closed.Clone());
    auto* pCopy = dynamic_cast<CSslProtocolError*>(pClone.get());
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetCode(), static_cast<uint32_t>(SSL_ERROR_ZERO_RETURN));
    EXPECT_EQ(pCopy->GetDetail(), 0);
}

TEST(SslErrors, VerifyAndCryptoTexts)
{
    CSslVerifyCertError unknownIssuer(X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
    EXPECT_EQ(errtest::Message(unknownIssuer), "SSL certificate problem: unable to get local issuer certificate");
    EXPECT_EQ(unknownIssuer.GetLevel(), 2);

    CSslVerifyCertError none(0);
    unsigned short buffer[64] = {};
    EXPECT_EQ(none.FormatMessage(nullptr, 0), 37u);
    EXPECT_EQ(none.FormatMessage(buffer, 36), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(none.FormatMessage(buffer, 37), 37u);
    EXPECT_EQ(errtest::A(buffer), "SSL certificate verification failed.");

    unsigned long const nCode = ERR_PACK(ERR_LIB_SSL, 0, SSL_R_CERTIFICATE_VERIFY_FAILED);
    CSslCryptoError crypto(nCode);
    EXPECT_EQ(crypto.GetCode(), static_cast<uint32_t>(nCode));
    EXPECT_EQ(errtest::Message(crypto), "certificate verify failed");
    std::unique_ptr<RUV::IError> pClone(crypto.Clone());
    ASSERT_NE(dynamic_cast<CSslCryptoError*>(pClone.get()), nullptr);
    EXPECT_EQ(pClone->GetCode(), static_cast<uint32_t>(nCode));

    // A code OpenSSL has no text for has no message.
    CSslCryptoError unknown(ERR_PACK(ERR_LIB_SSL, 0, 4000));
    EXPECT_EQ(unknown.FormatMessage(buffer, 64), 0u);
}

TEST(SslErrors, PasswordCallback)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(RUV::ruv_pem_password_cb(buffer, 8, 0, nullptr), 0);
    char secret[] = "secret";
    EXPECT_EQ(RUV::ruv_pem_password_cb(buffer, 8, 0, secret), 6);
    EXPECT_EQ(std::string(buffer, 7), std::string("secretx"));
    EXPECT_EQ(RUV::ruv_pem_password_cb(buffer, 3, 0, secret), 3);
    EXPECT_EQ(std::string(buffer, 3), "sec");
}

// ---------------------------------------------------------------------------
// Component and contexts

TEST(SslContext, ModesAndVerification)
{
    struct {
        int mode;
        SSL_METHOD const* method;
    } const cases[] = {
        {RUV::eSslModeClient, TLS_client_method()},
        {RUV::eSslModeServer, TLS_server_method()},
        {RUV::eSslModeEither, TLS_method()},
        {7, TLS_method()},
    };
    for (auto const& c : cases) {
        CObjectPtr<CSslContext> pContext(new CSslContext(static_cast<RUV::TSslMode>(c.mode)));
        ASSERT_TRUE(pContext->IsValid());
        EXPECT_EQ(LastCode(), 0u);
        EXPECT_EQ(pContext->GetMode(), c.mode);
        EXPECT_EQ(SSL_CTX_get_ssl_method(pContext->GetHandle()), c.method);
        EXPECT_EQ(SSL_CTX_get_min_proto_version(pContext->GetHandle()), TLS1_VERSION);
        EXPECT_EQ(SSL_CTX_get_options(pContext->GetHandle()) & 0x80000850u, 0x80000850u);
        EXPECT_TRUE(X509_VERIFY_PARAM_get_flags(X509_STORE_get0_param(SSL_CTX_get_cert_store(pContext->GetHandle()))) &
                    X509_V_FLAG_PARTIAL_CHAIN);
        EXPECT_TRUE(pContext->GetSslVerifyServerCertificate());
        pContext->SetSslVerifyServerCertificate(false);
        EXPECT_FALSE(pContext->GetSslVerifyServerCertificate());
        EXPECT_EQ(SSL_CTX_get_verify_mode(pContext->GetHandle()), SSL_VERIFY_NONE);
        pContext->SetSslVerifyServerCertificate(true);
        EXPECT_EQ(SSL_CTX_get_verify_mode(pContext->GetHandle()), SSL_VERIFY_PEER);
    }
}

TEST(SslContext, DefaultContextInitialisesOnce)
{
    CSslContext* pFirst = CSslContext::GetDefaultContext();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_TRUE(pFirst->IsValid());
    EXPECT_EQ(pFirst->GetMode(), RUV::eSslModeEither);
    EXPECT_EQ(CSslContext::GetDefaultContext(), pFirst);
    EXPECT_TRUE(CSslContext::s_libraryHandle.IsInitialized());
    EXPECT_NE(RUV::g_pBioMeth, nullptr);
    EXPECT_NE(RUV::g_legacy, nullptr);
    EXPECT_NE(RUV::g_deflt, nullptr);
    EXPECT_EQ(BIO_meth_get_read(RUV::g_pBioMeth), &RUV::networkstream_read);
}

// The host's TLS library names its locations, its environment variable first; a new
// initialisation after the library object was torn down reads them again, and OpenSSL
// still works then because the library never cleans it up.
TEST(SslContext, HostLocationsAndReinitialisation)
{
    { CObjectPtr<CSslContext> pFirst(new CSslContext(RUV::eSslModeClient)); }
    ASSERT_TRUE(CSslContext::s_libraryHandle.IsInitialized());
    EXPECT_EQ(std::string(RUV::g_X509_cert_dir.data()),
              std::getenv(X509_get_default_cert_dir_env()) ? std::getenv(X509_get_default_cert_dir_env())
                                                          : X509_get_default_cert_dir());

    std::string const bundle = Cert("bundle.pem");
    setenv(X509_get_default_cert_file_env(), bundle.c_str(), 1);
    RUV::CLibrary::Destroy();
    EXPECT_FALSE(CSslContext::s_libraryHandle.IsInitialized());
    EXPECT_EQ(RUV::g_pBioMeth, nullptr);

    CLogCapture log;
    CObjectPtr<CSslContext> pContext(new CSslContext(RUV::eSslModeClient));
    unsetenv(X509_get_default_cert_file_env());
    ASSERT_TRUE(pContext->IsValid());
    EXPECT_TRUE(CSslContext::s_libraryHandle.IsInitialized());
    EXPECT_EQ(std::string(RUV::g_X509_cert_file.data()), bundle);
    EXPECT_NE(RUV::g_pBioMeth, nullptr);
    EXPECT_TRUE(Contains(Lines(log, RUV::Logging::info), "OpenSSL initialization finished."));
    EXPECT_NE(CSslContext::GetDefaultContext(), nullptr);
}

TEST(SslContext, TrustedCertificates)
{
    CObjectPtr<CSslContext> pContext(new CSslContext(RUV::eSslModeClient));
    X509_STORE* pStore = SSL_CTX_get_cert_store(pContext->GetHandle());
    int const nBefore = sk_X509_OBJECT_num(X509_STORE_get0_objects(pStore));

    // Of a PEM bundle only the first certificate is added.
    CLogCapture log;
    ASSERT_TRUE(pContext->AddTrustedCertificate(Cert("bundle.pem").c_str()));
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(pStore)), nBefore + 1);
    EXPECT_TRUE(Contains(Lines(log, RUV::Logging::info), "Adding trusted certificate: /CN=Vorlex Test CA"));

    CObjectPtr<CSslContext> pOther(new CSslContext(RUV::eSslModeClient));
    std::string const der = ReadFile(Cert("ca.der"));
    EXPECT_TRUE(pOther->AddTrustedCertificate(SliceOf(der)));
    std::string const pem = ReadFile(Cert("server.pem"));
    EXPECT_TRUE(pOther->AddTrustedCertificate(TStreamPtr(new RUV::CMemoryStream(pem.data(), pem.size()))));

    std::string const garbage = "not a certificate";
    EXPECT_FALSE(pOther->AddTrustedCertificate(SliceOf(garbage)));
    EXPECT_EQ(LastCode(), RUV::kSslErrorRead);
    EXPECT_EQ(LastMessage(), "Unable to read certificate.");

    EXPECT_FALSE(pOther->AddTrustedCertificate((Certs() + "/missing.pem").c_str()));
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(ENOENT));
    EXPECT_FALSE(pOther->AddTrustedCertificate(""));
    EXPECT_FALSE(pOther->AddTrustedCertificate(TStreamPtr()));
}

TEST(SslContext, VerifyLocationsAndCiphers)
{
    CObjectPtr<CSslContext> pContext(new CSslContext(RUV::eSslModeClient));
    EXPECT_TRUE(pContext->AddVerifyFile(U(u"").data()) == false);
    EXPECT_NE(LastErrorAs<CSslCryptoError>(), nullptr);

    std::string const ca = Cert("ca.pem");
    std::basic_string<unsigned short> const caPath(ca.begin(), ca.end());
    EXPECT_TRUE(pContext->AddVerifyFile(caPath.c_str()));
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_FALSE(pContext->AddVerifyFile(U(u"/nonexistent/ca.pem").data()));
    EXPECT_NE(LastErrorAs<CSslCryptoError>(), nullptr);
    EXPECT_NE(LastCode(), 0u);

    std::string const dir = Certs();
    EXPECT_TRUE(pContext->AddVerifyDir(std::basic_string<unsigned short>(dir.begin(), dir.end()).c_str()));
    EXPECT_TRUE(pContext->AddVerifyStore(caPath.c_str()));

    EXPECT_TRUE(pContext->SetCipherList(U(u"HIGH:!aNULL").data()));
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_FALSE(pContext->SetCipherList(U(u"NO-SUCH-CIPHER").data()));
    EXPECT_EQ(LastCode(), RUV::kSslErrorInstall);
    EXPECT_EQ(LastMessage(), "Unable to set cipher list.");
}

// A wrong password now and then leaves valid padding, and the key then fails as undecodable
// data; that is still a password failure. The passwords that do so for this key are
// found by ruvssl_wrongpasswords.py (a decode per password is slow under the sanitizers);
// without its Python modules, several hundred passwords meet the case by chance.
TEST(SslContext, EveryWrongPasswordOfAnEncryptedKeyIsAPasswordFailure)
{
    std::vector<std::u16string> passwords;
    std::string const script = vorlex_test::SourceDir() + "/ruvssl_wrongpasswords.py";
    std::string const key = Cert("client-enc.key");
    std::string const padded = vorlex_test::RunCommand(Python() + " " + vorlex_test::ShellQuote(script) + " " +
                                                       vorlex_test::ShellQuote(key) + " 3 2>/dev/null");
    for (size_t at = 0, end; (end = padded.find('\n', at)) != std::string::npos; at = end + 1)
        passwords.emplace_back(padded.begin() + static_cast<std::ptrdiff_t>(at),
                               padded.begin() + static_cast<std::ptrdiff_t>(end));
    int const nPlain = passwords.size() == 3 ? 30 : 600;
    for (int i = 0; i < nPlain; ++i)
        passwords.push_back(u"wrong" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                            std::u16string(1, static_cast<char16_t>(u'a' + i / 26)));
    CObjectPtr<CSslContext> pContext(new CSslContext(RUV::eSslModeClient));
    for (std::u16string const& password : passwords) {
        ASSERT_FALSE(pContext->SetOwnCertificate(Cert("client.pem").c_str(), Cert("client-enc.key").c_str(),
                                                 U(password.c_str()).data()));
        ASSERT_EQ(LastCode(), RUV::kSslErrorPassword) << std::string(password.begin(), password.end());
    }
}

TEST(SslContext, OwnCertificateFromPem)
{
    CObjectPtr<CSslContext> pContext(new CSslContext(RUV::eSslModeClient));
    ASSERT_TRUE(pContext->SetOwnCertificate(Cert("client.pem").c_str(), Cert("client.key").c_str(), nullptr));
    EXPECT_EQ(LastCode(), 0u);
    X509* pInstalled = SSL_CTX_get0_certificate(pContext->GetHandle());
    ASSERT_NE(pInstalled, nullptr);
    char subject[128];
    X509_NAME_oneline(X509_get_subject_name(pInstalled), subject, sizeof subject);
    EXPECT_STREQ(subject, "/CN=Vorlex Test Client");

    // The encrypted key opens with its password only.
    EXPECT_TRUE(pContext->SetOwnCertificate(Cert("client.pem").c_str(), Cert("client-enc.key").c_str(),
                                            U(u"secret").data()));
    EXPECT_FALSE(pContext->SetOwnCertificate(Cert("client.pem").c_str(), Cert("client-enc.key").c_str(),
                                             U(u"wrong").data()));
    EXPECT_EQ(LastCode(), RUV::kSslErrorPassword);
    EXPECT_EQ(LastMessage(), "Decoding of private key failed with password.");
    EXPECT_FALSE(pContext->SetOwnCertificate(Cert("client.pem").c_str(), Cert("client-enc.key").c_str(), nullptr));
    EXPECT_TRUE(LastCode() == RUV::kSslErrorPassword || LastCode() == RUV::kSslErrorRead) << std::hex << LastCode();

    // A certificate with somebody else's key installs nothing.
    CObjectPtr<CSslContext> pFresh(new CSslContext(RUV::eSslModeServer));
    EXPECT_FALSE(pFresh->SetOwnCertificate(Cert("server.pem").c_str(), Cert("client.key").c_str(), nullptr));
    EXPECT_EQ(LastCode(), RUV::kSslErrorInstall);
    EXPECT_EQ(LastMessage(), "The certificate and private key do not match.");
    EXPECT_EQ(SSL_CTX_get0_certificate(pFresh->GetHandle()), nullptr);

    std::string const garbage = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
    std::string const certificate = ReadFile(Cert("server.pem"));
    EXPECT_FALSE(pFresh->SetOwnCertificate(TStreamPtr(new RUV::CMemoryStream(certificate.data(), certificate.size())),
                                           TStreamPtr(new RUV::CMemoryStream(garbage.data(), garbage.size())),
                                           nullptr));
    EXPECT_EQ(LastCode(), RUV::kSslErrorRead);
    EXPECT_EQ(LastMessage(), "Unable to read private key.");
    EXPECT_FALSE(pFresh->SetOwnCertificate(Cert("server.pem").c_str(), (Certs() + "/missing.key").c_str(), nullptr));
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(ENOENT));
}

TEST(SslContext, OwnCertificateFromPkcs12)
{
    for (char const* szFile : {"client-legacy.p12", "client-aes.p12"}) {
        CObjectPtr<CSslContext> pContext(new CSslContext(RUV::eSslModeClient));
        CLogCapture log;
        ASSERT_TRUE(pContext->SetOwnCertificatePKCS12(Cert(szFile).c_str(), U(u"secret").data())) << szFile << " "
                                                                                                   << LastMessage();
        EXPECT_EQ(LastCode(), 0u);
        EXPECT_NE(SSL_CTX_get0_certificate(pContext->GetHandle()), nullptr);
        EXPECT_NE(SSL_CTX_get0_privatekey(pContext->GetHandle()), nullptr);
        STACK_OF(X509)* pChain = nullptr;
        SSL_CTX_get_extra_chain_certs(pContext->GetHandle(), &pChain);
        EXPECT_EQ(pChain ? sk_X509_num(pChain) : 0, 0);
        EXPECT_TRUE(Contains(Lines(log, RUV::Logging::info), "Setting own certificate: /CN=Vorlex Test Client"));

        EXPECT_FALSE(pContext->SetOwnCertificatePKCS12(Cert(szFile).c_str(), U(u"wrong").data()));
        EXPECT_EQ(LastCode(), RUV::kSslErrorPassword) << szFile;
        EXPECT_EQ(LastMessage(), "Decoding of private key failed with password.");
    }

    CObjectPtr<CSslContext> pContext(new CSslContext(RUV::eSslModeClient));
    std::string const chain = ReadFile(Cert("client-chain.p12"));
    ASSERT_TRUE(pContext->SetOwnCertificatePKCS12(SliceOf(chain), U(u"secret").data()));
    STACK_OF(X509)* pChain = nullptr;
    SSL_CTX_get_extra_chain_certs(pContext->GetHandle(), &pChain);
    ASSERT_NE(pChain, nullptr);
    EXPECT_EQ(sk_X509_num(pChain), 1);

    std::string const truncated = chain.substr(0, chain.size() / 2);
    EXPECT_FALSE(pContext->SetOwnCertificatePKCS12(SliceOf(truncated), U(u"secret").data()));
    EXPECT_EQ(LastCode(), RUV::kSslErrorRead);
    EXPECT_EQ(LastMessage(), "Unable to read PKCS#12 structure.");
    EXPECT_FALSE(pContext->SetOwnCertificatePKCS12(TStreamPtr(), U(u"secret").data()));
    EXPECT_FALSE(pContext->SetOwnCertificatePKCS12((Certs() + "/missing.p12").c_str(), U(u"secret").data()));
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(ENOENT));
}

// ---------------------------------------------------------------------------
// Filter without a peer

TEST(SslFilter, InvalidInputsMakeNoConnection)
{
    CObjectPtr<CSslContext> pContext(new CSslContext(RUV::eSslModeClient));

    RUV::IError::s_lastError.Replace(new RUV::CError(0x80300022u));
    CObjectPtr<CSslFilter> pNoStream(new CSslFilter(pContext, nullptr, RUV::eSslModeClient, "localhost"));
    EXPECT_FALSE(pNoStream->IsValid());
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(pNoStream->GetHandle(), nullptr);
    EXPECT_EQ(pNoStream->GetConnectionId(), -1);

    CObjectPtr<CTCPStream> pClosed(new CTCPStream(-1, -1));
    RUV::IError::s_lastError.Replace(new RUV::CError(0x80300022u));
    CObjectPtr<CSslFilter> pInvalid(new CSslFilter(pContext, pClosed, RUV::eSslModeClient, "localhost"));
    EXPECT_FALSE(pInvalid->IsValid());
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(pInvalid->GetHandle(), nullptr);

    CObjectPtr<CTCPStream> pFirst;
    CObjectPtr<CTCPStream> pSecond;
    ASSERT_TRUE(CTCPStream::CreatePair(pFirst, pSecond));
    CObjectPtr<CSslFilter> pNoContext(new CSslFilter(nullptr, pFirst, RUV::eSslModeClient, nullptr));
    EXPECT_FALSE(pNoContext->IsValid());
    EXPECT_EQ(LastCode(), 0u);

    unsigned char buffer[4];
    RUV::IError::s_lastError.Replace(new RUV::CError(0x80300022u));
    EXPECT_EQ(pNoContext->Read(buffer, 4), 0u);
    EXPECT_EQ(LastCode(), 0u);
    RUV::IError::s_lastError.Replace(new RUV::CError(0x80300022u));
    EXPECT_EQ(pNoContext->Write(buffer, 4), 0u);
    EXPECT_EQ(LastCode(), 0x80300022u);
    EXPECT_TRUE(pNoContext->Close());
    EXPECT_FALSE(pNoContext->IsCleanForWriteWithFollowingRead());
    EXPECT_FALSE(pNoContext->IsEOS());
    EXPECT_EQ(pNoContext->GetPreferredBufferSize(), 8192u);
    EXPECT_EQ(pNoContext->GetLength(), -1);
    EXPECT_FALSE(pNoContext->IsSeekable());
}

// A server filter and a client filter talk to each other over a local pair: mode 0
// takes a server context's mode, and over an either-side context it accepts as server.
// The server asks for the client's certificate and verifies it.
TEST(SslFilter, ServerAndClientOverLocalPair)
{
    struct {
        RUV::TSslMode contextMode;
        RUV::TSslMode filterMode;
    } const cases[] = {
        {RUV::eSslModeServer, RUV::eSslModeEither},
        {RUV::eSslModeEither, RUV::eSslModeEither},
        {RUV::eSslModeEither, RUV::eSslModeServer},
    };
    for (auto const& c : cases) {
        CObjectPtr<CSslContext> pServerContext(new CSslContext(c.contextMode));
        ASSERT_TRUE(pServerContext->SetOwnCertificate(Cert("server.pem").c_str(), Cert("server.key").c_str(), nullptr));
        ASSERT_TRUE(pServerContext->AddTrustedCertificate(Cert("ca.pem").c_str()));
        CObjectPtr<CSslContext> pClientContext = TrustingClient();
        ASSERT_TRUE(pClientContext->SetOwnCertificatePKCS12(Cert("client-aes.p12").c_str(), U(u"secret").data()));

        CObjectPtr<CTCPStream> pClientEnd;
        CObjectPtr<CTCPStream> pServerEnd;
        ASSERT_TRUE(CTCPStream::CreatePair(pClientEnd, pServerEnd));
        pClientEnd->SetReadTimeout(30);
        pServerEnd->SetReadTimeout(30);

        std::string serverLine;
        std::string peerSubject;
        uint32_t nServerCode = 1;
        std::thread server([&] {
            CObjectPtr<CSslFilter> pServer(new CSslFilter(pServerContext, pServerEnd, c.filterMode, nullptr));
            nServerCode = LastCode();
            if (!pServer->IsValid())
                return;
            if (X509* pPeer = SSL_get1_peer_certificate(pServer->GetHandle())) {
                char subject[128];
                X509_NAME_oneline(X509_get_subject_name(pPeer), subject, sizeof subject);
                peerSubject = subject;
                X509_free(pPeer);
            }
            serverLine = ReadLine(pServer);
            WriteText(pServer, "pong:" + serverLine + "\n");
            ReadLine(pServer);
            pServer->Close();
        });

        CObjectPtr<CSslFilter> pClient(new CSslFilter(pClientContext, pClientEnd, RUV::eSslModeClient, "localhost"));
        EXPECT_TRUE(pClient->IsValid()) << LastMessage();
        EXPECT_EQ(LastCode(), 0u);
        if (pClient->IsValid()) {
            EXPECT_EQ(pClient->GetConnectionId(), pClientEnd->GetConnectionId());
            EXPECT_TRUE(WriteText(pClient, "ping\n"));
            EXPECT_EQ(ReadLine(pClient), "pong:ping");
            pClient->Close();
        }
        server.join();
        EXPECT_EQ(nServerCode, 0u);
        EXPECT_EQ(serverLine, "ping");
        EXPECT_EQ(peerSubject, "/CN=Vorlex Test Client");
    }
}

// ---------------------------------------------------------------------------
// Filter against the python peer and openssl s_server

TEST(SslFilter, HandshakeEchoAndClose)
{
    CPythonPeer peer("127.0.0.1", "server");
    ASSERT_NE(peer.Port(), 0);
    CObjectPtr<CTCPStream> pStream = Connect("127.0.0.1", peer.Port());
    ASSERT_TRUE(pStream.IsValid());
    CObjectPtr<CSslContext> pContext = TrustingClient();

    CObjectPtr<CSslFilter> pFilter(new CSslFilter(pContext, pStream, RUV::eSslModeClient, "localhost"));
    ASSERT_TRUE(pFilter->IsValid()) << LastMessage();
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(pFilter->GetConnectionId(), pStream->GetConnectionId());
    EXPECT_EQ(ReadLine(pFilter), "HELLO - localhost");

    ASSERT_TRUE(WriteText(pFilter, "ping\n"));
    unsigned char c = 0;
    ASSERT_EQ(pFilter->Read(&c, 1), 1u);
    EXPECT_EQ(c, 'p');
    // Decrypted bytes wait: the connection cannot take a new request.
    EXPECT_FALSE(pFilter->IsCleanForWriteWithFollowingRead());
    EXPECT_EQ(ReadLine(pFilter), "ing");
    EXPECT_TRUE(pFilter->IsCleanForWriteWithFollowingRead());

    EXPECT_TRUE(pFilter->Close());
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_FALSE(pFilter->IsValid());
    EXPECT_FALSE(pStream->IsValid()) << "the stream below closes with the connection";
    EXPECT_TRUE(pFilter->Close());
    EXPECT_FALSE(pFilter->IsCleanForWriteWithFollowingRead());
    EXPECT_EQ(pFilter->Read(&c, 1), 0u);
    EXPECT_EQ(pFilter->Write(&c, 1), 0u);
}

TEST(SslFilter, PeerCloseNotifyReadsAsClosed)
{
    CPythonPeer peer("127.0.0.1", "server");
    ASSERT_NE(peer.Port(), 0);
    CObjectPtr<CTCPStream> pStream = Connect("127.0.0.1", peer.Port());
    CObjectPtr<CSslContext> pContext = TrustingClient();
    CObjectPtr<CSslFilter> pFilter(new CSslFilter(pContext, pStream, RUV::eSslModeClient, "localhost"));
    ASSERT_TRUE(pFilter->IsValid()) << LastMessage();
    EXPECT_EQ(ReadLine(pFilter), "HELLO - localhost");

    ASSERT_TRUE(WriteText(pFilter, "QUIT\n"));
    unsigned char buffer[16];
    EXPECT_EQ(pFilter->Read(buffer, sizeof buffer), 0u);
    auto* pError = LastErrorAs<CSslProtocolError>();
    ASSERT_NE(pError, nullptr) << LastMessage();
    EXPECT_EQ(pError->GetCode(), static_cast<uint32_t>(SSL_ERROR_ZERO_RETURN));
    EXPECT_EQ(LastMessage(), "The SSL connection has been closed.");
    EXPECT_TRUE(pFilter->IsValid()) << "a failed read leaves the decision to the caller";
    EXPECT_TRUE(pFilter->Close());
}

// A read time-out of the stream below stays the cause of the failed read.
TEST(SslFilter, ReadTimeoutKeepsTheStreamsError)
{
    CPythonPeer peer("127.0.0.1", "server");
    ASSERT_NE(peer.Port(), 0);
    CObjectPtr<CTCPStream> pStream = Connect("127.0.0.1", peer.Port());
    CObjectPtr<CSslContext> pContext = TrustingClient();
    CObjectPtr<CSslFilter> pFilter(new CSslFilter(pContext, pStream, RUV::eSslModeClient, "localhost"));
    ASSERT_TRUE(pFilter->IsValid()) << LastMessage();
    EXPECT_EQ(ReadLine(pFilter), "HELLO - localhost");

    pFilter->SetReadTimeout(0);
    EXPECT_EQ(pStream->GetReadTimeout(), 0);
    CLogCapture log;
    unsigned char buffer[16];
    EXPECT_EQ(pFilter->Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(ETIMEDOUT));
    EXPECT_TRUE(Contains(Lines(log, RUV::Logging::error), "Read failed with error 110"));
    // After a failed read there is no close notification to send.
    EXPECT_TRUE(pFilter->Close());
}

TEST(SslFilter, IpLiteralsMatchIpAddresses)
{
    struct {
        char const* bind;
        char const* leaf;
        char const* host;
        bool accepted;
    } const cases[] = {
        {"127.0.0.1", "ip", "127.0.0.1", true},
        {"::1", "ip", "::1", true},
        {"::1", "ip", "[::1]", true},
        // The address as a DNS name in the certificate does not stand for the address.
        {"127.0.0.1", "dnsip", "127.0.0.1", false},
        {"127.0.0.1", "server", "127.0.0.1", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.leaf) + " " + c.host);
        CPythonPeer peer(c.bind, c.leaf);
        ASSERT_NE(peer.Port(), 0);
        CObjectPtr<CTCPStream> pStream = Connect(c.bind, peer.Port());
        ASSERT_TRUE(pStream.IsValid());
        CObjectPtr<CSslContext> pContext = TrustingClient();
        CObjectPtr<CSslFilter> pFilter(new CSslFilter(pContext, pStream, RUV::eSslModeClient, c.host));
        EXPECT_EQ(pFilter->IsValid(), c.accepted) << LastMessage();
        if (c.accepted) {
            // An address is sent as no server name.
            EXPECT_EQ(ReadLine(pFilter), "HELLO - -");
        } else {
            ASSERT_NE(LastErrorAs<CSslVerifyCertError>(), nullptr) << LastMessage();
            EXPECT_EQ(LastCode(), static_cast<uint32_t>(X509_V_ERR_IP_ADDRESS_MISMATCH));
            EXPECT_EQ(LastMessage(), "SSL certificate problem: IP address mismatch");
        }
    }
}

TEST(SslFilter, RejectedServerCertificates)
{
    struct {
        char const* leaf;
        bool trusted;
        long result;
        char const* text;
    } const cases[] = {
        {"wronghost", true, X509_V_ERR_HOSTNAME_MISMATCH, "SSL certificate problem: hostname mismatch"},
        {"expired", true, X509_V_ERR_CERT_HAS_EXPIRED, "SSL certificate problem: certificate has expired"},
        {"server", false, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
         "SSL certificate problem: unable to get local issuer certificate"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.leaf);
        CPythonPeer peer("127.0.0.1", c.leaf);
        ASSERT_NE(peer.Port(), 0);
        CObjectPtr<CTCPStream> pStream = Connect("127.0.0.1", peer.Port());
        ASSERT_TRUE(pStream.IsValid());
        CObjectPtr<CSslContext> pContext =
            c.trusted ? TrustingClient() : CObjectPtr<CSslContext>(new CSslContext(RUV::eSslModeClient));
        CLogCapture log;
        CObjectPtr<CSslFilter> pFilter(new CSslFilter(pContext, pStream, RUV::eSslModeClient, "localhost"));
        EXPECT_FALSE(pFilter->IsValid());
        auto* pError = LastErrorAs<CSslVerifyCertError>();
        ASSERT_NE(pError, nullptr) << LastMessage();
        EXPECT_EQ(pError->GetCode(), static_cast<uint32_t>(c.result));
        EXPECT_EQ(LastMessage(), c.text);
        EXPECT_TRUE(Contains(Lines(log, RUV::Logging::error),
                             "[" + std::to_string(pStream->GetConnectionId()) + "] Connection setup failed with error " +
                                 std::to_string(c.result) + ": " + c.text));

        // Closing and destroying the failed filter keep the cause.
        EXPECT_TRUE(pFilter->Close());
        EXPECT_FALSE(Contains(Lines(log, RUV::Logging::error), "shutdown"));
        RUV::IError::s_lastError.Replace(new CSslVerifyCertError(c.result));
        pFilter = nullptr;
        EXPECT_EQ(LastCode(), static_cast<uint32_t>(c.result));
    }
}

TEST(SslFilter, VerificationOffOrWithoutHostAccepts)
{
    struct {
        char const* leaf;
        bool verify;
        char const* host;
        char const* hello;
    } const cases[] = {
        {"wronghost", false, "localhost", "HELLO - localhost"},
        {"expired", false, "localhost", "HELLO - localhost"},
        // Without a host no name is sent or checked; the chain still is.
        {"wronghost", true, nullptr, "HELLO - -"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.leaf);
        CPythonPeer peer("127.0.0.1", c.leaf);
        ASSERT_NE(peer.Port(), 0);
        CObjectPtr<CTCPStream> pStream = Connect("127.0.0.1", peer.Port());
        CObjectPtr<CSslContext> pContext = TrustingClient();
        pContext->SetSslVerifyServerCertificate(c.verify);
        CObjectPtr<CSslFilter> pFilter(new CSslFilter(pContext, pStream, RUV::eSslModeClient, c.host));
        ASSERT_TRUE(pFilter->IsValid()) << LastMessage();
        EXPECT_EQ(ReadLine(pFilter), c.hello);
        ASSERT_TRUE(WriteText(pFilter, "echo\n"));
        EXPECT_EQ(ReadLine(pFilter), "echo");
    }
}

TEST(SslFilter, ClientCertificateDemandedAndSupplied)
{
    struct {
        char const* file;
        bool pkcs12;
    } const identities[] = {
        {"client-legacy.p12", true},
        {"client-aes.p12", true},
        {"client-chain.p12", true},
        {"client", false},
    };
    for (auto const& identity : identities) {
        SCOPED_TRACE(identity.file);
        CPythonPeer peer("127.0.0.1", "server", {"--ca", Cert("ca.pem"), "--require"});
        ASSERT_NE(peer.Port(), 0);
        CObjectPtr<CTCPStream> pStream = Connect("127.0.0.1", peer.Port());
        CObjectPtr<CSslContext> pContext = TrustingClient();
        if (identity.pkcs12) {
            ASSERT_TRUE(pContext->SetOwnCertificatePKCS12(Cert(identity.file).c_str(), U(u"secret").data()));
        } else {
            ASSERT_TRUE(pContext->SetOwnCertificate((Cert(identity.file) + ".pem").c_str(),
                                                    (Cert(identity.file) + ".key").c_str(), nullptr));
        }
        CObjectPtr<CSslFilter> pFilter(new CSslFilter(pContext, pStream, RUV::eSslModeClient, "localhost"));
        ASSERT_TRUE(pFilter->IsValid()) << LastMessage();
        EXPECT_EQ(ReadLine(pFilter), "HELLO Vorlex Test Client localhost");
    }
}

// Without the demanded certificate the server ends the connection: in the handshake
// (TLS 1.2) or, with TLS 1.3, where the client learns it at its first read.
TEST(SslFilter, ClientCertificateDemandedAndMissing)
{
    for (bool bTls12 : {true, false}) {
        SCOPED_TRACE(bTls12 ? "TLS 1.2" : "TLS 1.3");
        std::vector<std::string> options{"--ca", Cert("ca.pem"), "--require"};
        if (bTls12)
            options.push_back("--tls12");
        CPythonPeer peer("127.0.0.1", "server", options);
        ASSERT_NE(peer.Port(), 0);
        CObjectPtr<CTCPStream> pStream = Connect("127.0.0.1", peer.Port());
        CObjectPtr<CSslContext> pContext = TrustingClient();
        CObjectPtr<CSslFilter> pFilter(new CSslFilter(pContext, pStream, RUV::eSslModeClient, "localhost"));
        if (pFilter->IsValid()) {
            EXPECT_FALSE(bTls12);
            unsigned char buffer[64];
            EXPECT_EQ(pFilter->Read(buffer, sizeof buffer), 0u);
        }
        auto* pError = LastErrorAs<CSslCryptoError>();
        ASSERT_NE(pError, nullptr) << LastMessage();
        EXPECT_EQ(ERR_GET_LIB(pError->GetCode()), ERR_LIB_SSL);
        EXPECT_NE(LastMessage().find("alert"), std::string::npos) << LastMessage();
    }
}

TEST(SslFilter, OpensslServerInterop)
{
    struct {
        bool demandCertificate;
    } const cases[] = {{false}, {true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.demandCertificate ? "client certificate" : "plain");
        // Port 0: the server takes a free port itself and names it ("ACCEPT 127.0.0.1:<port>"),
        // so no other process can take it between a look-up and the bind.
        std::vector<std::string> args{"openssl",   "s_server", "-accept", "127.0.0.1:0",
                                      "-cert",     Cert("server.pem"),    "-key",
                                      Cert("server.key"), "-naccept", "1", "-rev"};
        if (c.demandCertificate)
            args.insert(args.end(), {"-Verify", "1", "-CAfile", Cert("ca.pem")});
        CPeerProcess server(args);
        std::string const accept = server.WaitFor("ACCEPT");
        size_t const colon = accept.rfind(':');
        ASSERT_NE(colon, std::string::npos) << accept;
        int const nPort = std::atoi(accept.c_str() + colon + 1);
        ASSERT_NE(nPort, 0) << accept;

        CObjectPtr<CTCPStream> pStream = Connect("127.0.0.1", nPort);
        ASSERT_TRUE(pStream.IsValid());
        CObjectPtr<CSslContext> pContext = TrustingClient();
        if (c.demandCertificate) {
            ASSERT_TRUE(pContext->SetOwnCertificatePKCS12(Cert("client-legacy.p12").c_str(), U(u"secret").data()));
        }
        CObjectPtr<CSslFilter> pFilter(new CSslFilter(pContext, pStream, RUV::eSslModeClient, "localhost"));
        ASSERT_TRUE(pFilter->IsValid()) << LastMessage();
        ASSERT_TRUE(WriteText(pFilter, "hello\n"));
        EXPECT_EQ(ReadLine(pFilter), "olleh");
        EXPECT_TRUE(pFilter->Close());
    }
}
