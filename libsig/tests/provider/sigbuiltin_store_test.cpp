// The system certificate store under a temporary HOME: DER, PEM and junk files in the user
// folder, subfolders left alone, issuers downloaded from a python static server on a
// loopback port into a list of their own (never "system" certificates), and kept
// certificates named as openssl x509 -fingerprint -sha1 names them.
#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_httpserver.h"
#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include "sigprovider_testutil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace sigprovider_test;
using vorlex_test::A;

// HOME set to a value for the scope (null: unset), then put back.
class CHomeScope {
public:
    explicit CHomeScope(char const* szHome)
    {
        if (char const* sz = std::getenv("HOME"))
            m_old = sz, m_bHad = true;
        if (szHome)
            setenv("HOME", szHome, 1);
        else
            unsetenv("HOME");
    }
    ~CHomeScope()
    {
        if (m_bHad)
            setenv("HOME", m_old.c_str(), 1);
        else
            unsetenv("HOME");
    }
    CHomeScope(CHomeScope const&) = delete;
    CHomeScope& operator=(CHomeScope const&) = delete;

private:
    std::string m_old;
    bool m_bHad = false;
};

std::string Copy(std::string const& from, std::string const& to)
{
    vorlex_test::WriteFile(to, vorlex_test::ReadFile(from));
    return to;
}

std::string Fingerprint(std::string const& name)
{
    // "root AD:E7:..." lines of openssl x509 -fingerprint -sha1.
    std::string const text = Fixtures().Bytes("fingerprints.txt");
    size_t const at = text.find(name + " ");
    if (at == std::string::npos)
        return "(none)";
    size_t const end = text.find('\n', at);
    std::string hex;
    for (char c : text.substr(at + name.size() + 1, end - at - name.size() - 1))
        if (c != ':')
            hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return hex;
}

RUV::CObjectPtr<SIG::CCertificate> Find(SIG::BuiltIn::CSystemCertificateStore& store, SIG::CCertificate* p)
{
    RUV::CObjectPtr<SIG::CDataValue> const pFingerprint = p->GetSha1FP();
    return store.FindCertificate(pFingerprint->GetData(), nullptr, nullptr, nullptr);
}

int InstalledCount()
{
    int n = 0;
    RUV::CFile const folder("/usr/share/vorlex/Certificates");
    if (!folder.Exists())
        return 0;
    for (RUV::CFileFinder finder(folder, true, nullptr); finder.WasFound(); finder.FindNextFile())
        ++n;
    return n;
}

TEST(SigBuiltInStore, FoldersFollowHomeAndTheTemporaryFolder)
{
    std::string const home = vorlex_test::NewScratchFolder("home");
    {
        CHomeScope scope(home.c_str());
        SIG::BuiltIn::CSystemCertificateStore const store;
        EXPECT_EQ(std::string(store.GetUserFolder().GetPath()), home + "/.vorlex/Certificates");
        EXPECT_EQ(std::string(store.GetInstallationFolder().GetPath()), "/usr/share/vorlex/Certificates");
        EXPECT_EQ(std::string(store.GetName()), "system");
    }
    {
        // Set but empty: no home, so the temporary folder's "vorlex".
        CHomeScope scope("");
        SIG::BuiltIn::CSystemCertificateStore const store;
        EXPECT_EQ(std::string(store.GetUserFolder().GetPath()), vorlex_test::TempDir() + "/vorlex/Certificates");
    }
}

TEST(SigBuiltInStore, NeitherFolderLoadsEmpty)
{
    std::string const home = vorlex_test::NewScratchFolder("home");
    CHomeScope scope(home.c_str());
    SIG::BuiltIn::CSystemCertificateStore store;
    EXPECT_EQ(store.GetSize(), InstalledCount());
    EXPECT_EQ(LastCode(), 0u);
}

TEST(SigBuiltInStore, ReadsDerAndPemSkipsJunkAndSubfolders)
{
    NEED_FIXTURES();
    std::string const home = vorlex_test::NewScratchFolder("home");
    std::string const folder = home + "/.vorlex/Certificates";
    ASSERT_EQ(std::system(("mkdir -p " + vorlex_test::ShellQuote(folder + "/sub")).c_str()), 0);
    Copy(Fixtures().Path("root.der"), folder + "/root.cer");
    Copy(Fixtures().Path("inter.pem"), folder + "/inter.pem");
    vorlex_test::WriteFile(folder + "/junk.txt", "not a certificate");
    vorlex_test::WriteFile(folder + "/empty", "");
    Copy(Fixtures().Path("p256.der"), folder + "/sub/p256.der");

    CHomeScope scope(home.c_str());
    vorlex_test::CLogCapture log({"libsig"});
    SIG::BuiltIn::CSystemCertificateStore store;
    EXPECT_EQ(store.GetSize(), 2 + InstalledCount());
    for (char const* szName : {"junk.txt", "empty"}) {
        EXPECT_TRUE(log.Contains("Unable to read file \"" + folder + "/" + szName +
                                 "\" in Certificates directory. Unable to read certificate."))
            << szName;
    }
    EXPECT_EQ(log.Count("Unable to read file"), 2);
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const pRoot = CertificateFile("root.der");
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const pInter = CertificateFile("inter.der");
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const pLeaf = CertificateFile("p256.der");
    EXPECT_TRUE(Find(store, pRoot));
    EXPECT_TRUE(Find(store, pInter));
    EXPECT_FALSE(Find(store, pLeaf));
    // Issuers come from the loaded list without any download.
    RUV::CObjectPtr<SIG::CCertificate> const pIssuer = store.GetIssuerCertificate(pLeaf);
    ASSERT_TRUE(pIssuer);
    EXPECT_EQ(DerOf(pIssuer), Fixtures().Bytes("inter.der"));
    EXPECT_FALSE(store.IsDownloaded(pIssuer));
}

TEST(SigBuiltInStore, ReadCertificateFromStreams)
{
    NEED_FIXTURES();
    EXPECT_FALSE(SIG::BuiltIn::CSystemCertificateStore::ReadCertificate({}));
    std::string const pem = Fixtures().Bytes("p384.pem");
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream = new RUV::CBufferStream(pem.data(), pem.size());
    RUV::CObjectPtr<SIG::CCertificate> const p = SIG::BuiltIn::CSystemCertificateStore::ReadCertificate(pStream);
    ASSERT_TRUE(p);
    EXPECT_EQ(DerOf(p), Fixtures().Bytes("p384.der"));
    // A stream that fails leaves its error.
    std::vector<unsigned char> const bytes(pem.begin(), pem.end());
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pFailing =
        new vorlex_test::CPieceStream(bytes, 100, true, true, 200, 0x80300001u);
    EXPECT_FALSE(SIG::BuiltIn::CSystemCertificateStore::ReadCertificate(pFailing));
    EXPECT_EQ(LastCode(), 0x80300001u);
}

TEST(SigBuiltInStore, AddToStoreWritesTheFingerprintName)
{
    NEED_FIXTURES();
    std::string const home = vorlex_test::NewScratchFolder("home");
    CHomeScope scope(home.c_str());
    std::string const folder = home + "/.vorlex/Certificates";
    for (char const* szName : {"root", "p521"}) {
        SCOPED_TRACE(szName);
        SIG::BuiltIn::CSystemCertificateStore store;
        RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const p = CertificateFile(std::string(szName) + ".der");
        ASSERT_TRUE(p);
        int const nBefore = store.GetSize();
        // The folder is made when missing; a second add rewrites the same file.
        EXPECT_TRUE(store.AddToStore(p.get()));
        EXPECT_TRUE(store.AddToStore(p.get()));
        EXPECT_EQ(store.GetSize(), nBefore + 2);
        std::string const file = folder + "/" + Fingerprint(szName) + ".cer";
        EXPECT_EQ(Fingerprint(szName).size(), 40u);
        EXPECT_EQ(vorlex_test::ReadFile(file), Fixtures().Bytes(std::string(szName) + ".der"));
    }
    // A later store reads them again.
    SIG::BuiltIn::CSystemCertificateStore later;
    EXPECT_EQ(later.GetSize(), 2 + InstalledCount());
    EXPECT_TRUE(Find(later, CertificateFile("root.der")));
}

TEST(SigBuiltInStore, AddToStoreReportsAFolderItCannotMake)
{
    NEED_FIXTURES();
    std::string const home = vorlex_test::NewScratchFolder("home");
    // ".vorlex" is a file, so the folder cannot be made below it.
    vorlex_test::WriteFile(home + "/.vorlex", "in the way");
    CHomeScope scope(home.c_str());
    SIG::BuiltIn::CSystemCertificateStore store;
    EXPECT_FALSE(store.DoAddToStore(CertificateFile("root.der").get()));
    EXPECT_NE(LastCode(), 0u);
}

// python3 -m http.server over the folder for the scope, its requests logged.
class CHttpServer {
public:
    explicit CHttpServer(std::string const& folder) : m_server(folder) {}

    void Stop() { m_server.Stop(); }
    bool IsUp() const { return m_server.IsUp(); }
    int Port() const { return m_server.Port(); }
    std::string Log() const { return m_server.Log(); }
    // The number of requests for the path so far.
    int Requests(std::string const& path) const
    {
        std::string const text = m_server.Log();
        int n = 0;
        for (size_t at = 0; (at = text.find("\"GET " + path + " ", at)) != std::string::npos; ++at)
            ++n;
        return n;
    }

private:
    vorlex_test::CFolderHttpServer m_server;
};

TEST(SigBuiltInStore, MissingIssuersAreDownloadedButNeverSystemCertificates)
{
    NEED_FIXTURES();
    // The server starts first, over the empty folder: the certificates name the port it got.
    std::string const served = vorlex_test::NewScratchFolder("aia");
    CHttpServer server(served);
    ASSERT_TRUE(server.IsUp()) << server.Log();
    std::string const problem =
        RunFixtureScript(vorlex_test::ShellQuote(served) + " aia " + std::to_string(server.Port()) + " " +
                         vorlex_test::ShellQuote(Fixtures().folder));
    ASSERT_TRUE(problem.empty()) << problem;

    std::string const home = vorlex_test::NewScratchFolder("home");
    CHomeScope scope(home.c_str());
    auto const Leaf = [&](char const* szCase) {
        std::string const bytes = vorlex_test::ReadFile(served + "/aia-" + szCase + ".der");
        RUV::CSlice<unsigned char const> slice = SliceOf(bytes);
        return SIG::BuiltIn::CCertificate::Create(slice);
    };

    vorlex_test::CLogCapture log({"libsig"});
    SIG::BuiltIn::CSystemCertificateStore store;
    int const nSystem = store.GetSize();

    // Without an address nothing is asked.
    std::string const before = server.Log();
    EXPECT_FALSE(store.GetIssuerCertificate(CertificateFile("root.der")));
    EXPECT_FALSE(store.GetIssuerCertificate(CertificateFile("p256.der")));
    EXPECT_EQ(server.Log(), before);
    EXPECT_EQ(log.Count("CA's issuer url"), 0);
    EXPECT_EQ(log.Count("Downloaded certificate"), 0);

    // No certificate in the answer, no answer, or more than a certificate's worth of
    // answer: logged, nothing added.
    for (char const* szCase : {"junk", "missing", "big"}) {
        SCOPED_TRACE(szCase);
        int const nBefore = log.Count("Unable to read certificate returned by CA's issuer url.");
        EXPECT_FALSE(store.GetIssuerCertificate(Leaf(szCase)));
        EXPECT_EQ(log.Count("Unable to read certificate returned by CA's issuer url."), nBefore + 1);
        EXPECT_EQ(store.GetDownloadedCertificates()->GetSize(), 0);
    }
    // Not found again: asked again (there is no negative cache).
    EXPECT_FALSE(store.GetIssuerCertificate(Leaf("missing")));
    EXPECT_EQ(server.Requests("/absent.der"), 2);

    // Some other certificate: kept as downloaded, named in the log, no issuer.
    RUV::CObjectPtr<SIG::CCertificate> const pWrongIssuer = store.GetIssuerCertificate(Leaf("wrong"));
    EXPECT_FALSE(pWrongIssuer);
    EXPECT_TRUE(log.Contains("Downloaded certificate \"Provider Root CA\" is not the expected issuer certificate."));
    EXPECT_EQ(store.GetDownloadedCertificates()->GetSize(), 1);
    EXPECT_EQ(store.GetSize(), nSystem);

    // The issuer of these leaves (all issued by inter) comes down last: once it is
    // downloaded it answers for every one of them. It is found again without a request. and is found again without another request.
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const pGood = Leaf("good");
    ASSERT_TRUE(pGood);
    RUV::CObjectPtr<SIG::CCertificate> const pIssuer = store.GetIssuerCertificate(pGood);
    ASSERT_TRUE(pIssuer);
    EXPECT_EQ(DerOf(pIssuer), Fixtures().Bytes("inter.der"));
    EXPECT_EQ(server.Requests("/inter.der"), 1);
    EXPECT_TRUE(store.GetIssuerCertificate(pGood));
    EXPECT_EQ(server.Requests("/inter.der"), 1);
    // It is no "system" certificate: not in the loaded list, not found by fingerprint.
    EXPECT_TRUE(store.IsDownloaded(pIssuer));
    EXPECT_EQ(store.GetSize(), nSystem);
    EXPECT_FALSE(Find(store, pIssuer));
    EXPECT_EQ(store.GetDownloadedCertificates()->GetSize(), 2);

    // A new store starts without the downloads: they were never written.
    SIG::BuiltIn::CSystemCertificateStore later;
    EXPECT_EQ(later.GetSize(), nSystem);
    EXPECT_EQ(later.GetDownloadedCertificates()->GetSize(), 0);
    struct stat info;
    EXPECT_NE(stat((home + "/.vorlex").c_str(), &info), 0);
}

} // namespace
