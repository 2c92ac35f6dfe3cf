// The "CRLs" cache under the test's own HOME: entry names and bytes, ages, replacement,
// refused downloads that leave nothing behind, and the errors of the download.
#include "revoke/crl_testutil.h"

#include <libsig/revoke/sigcrl.h>

#include <duzuru/system/ruvdate.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

using namespace crltest;
using RUV::CObjectPtr;

namespace {

class CRLCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        NEED_CRL_FIXTURES();
        ASSERT_NE(m_server.Port(), 0) << vorlex_test::ReadFile(m_server.Path("stderr"));
        ASSERT_TRUE(SIG::CCRLCache::Clear());
    }

    CObjectPtr<SIG::CCertificate> Served(std::string const& name) const
    {
        return LoadCertificate(m_server.Path("served_" + name + ".pem"));
    }
    std::string EntryName(std::string const& file) const
    {
        return "http___127.0.0.1_" + std::to_string(m_server.Port()) + "_" + file + ".der";
    }
    std::string EntryPath(std::string const& file) const
    {
        return std::string(SIG::CCRLCache::GetCache().GetFolder().GetPath()) + "/" + EntryName(file);
    }
    // The CRL octets of an entry (after the stamp and the digest).
    Bytes EntryData(std::string const& file) const
    {
        Bytes const b = ReadBytes(EntryPath(file));
        return b.size() < 35 ? Bytes() : Bytes(b.begin() + 35, b.end());
    }
    // Writes the stamp of an entry as if it was written that many seconds ago.
    void Age(std::string const& file, long nSeconds) const
    {
        std::string bytes = vorlex_test::ReadFile(EntryPath(file));
        ASSERT_GE(bytes.size(), 35u);
        std::time_t const t = std::time(nullptr) - nSeconds;
        std::tm tm{};
        gmtime_r(&t, &tm);
        char stamp[16];
        std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%SZ", &tm);
        bytes.replace(0, 15, stamp, 15);
        vorlex_test::WriteFile(EntryPath(file), bytes);
    }
    size_t Entries() const
    {
        std::error_code ec;
        size_t n = 0;
        for (auto const& e : std::filesystem::directory_iterator(SIG::CCRLCache::GetCache().GetFolder().GetPath(), ec)) {
            (void)e;
            ++n;
        }
        return n;
    }

    CServer m_server;
};

TEST_F(CRLCache, DownloadsOnceAndKeepsTheBytesForADay)
{
    m_server.Serve("v2.der");
    CObjectPtr<SIG::CCertificate> const pCertificate = Served("revoked");
    ASSERT_TRUE(pCertificate);
    SIG::CCRLCache cache(false);
    sigtest::SetStaleError();
    CObjectPtr<SIG::CDataValue> const pFirst = cache.GetResponse(pCertificate.get());
    ASSERT_TRUE(pFirst) << sigtest::LastMessage();
    EXPECT_EQ(sigtest::LastCode(), 0u);
    EXPECT_EQ(m_server.Requests(), 1u);
    // The entry is under the home folder of the test and holds the CRL as served.
    EXPECT_EQ(std::string(SIG::CCRLCache::GetCache().GetFolder().GetPath()),
              std::string(std::getenv("HOME")) + "/.vorlex/Caches/CRLs");
    EXPECT_EQ(EntryData("root.crl"), ReadBytes(Fixture("v2.der")));
    EXPECT_EQ(SIG::CCRLResponse(pFirst.get()).GetCertStatus(pCertificate.get(), nullptr), 1);

    sigtest::SetStaleError();
    CObjectPtr<SIG::CDataValue> const pSecond = cache.GetResponse(pCertificate.get());
    ASSERT_TRUE(pSecond);
    EXPECT_EQ(sigtest::LastCode(), 0u);
    EXPECT_EQ(m_server.Requests(), 1u);
    EXPECT_EQ(sigtest::Encode(pSecond), ReadBytes(Fixture("v2.der")));

    // Just inside the day it is still used; beyond it the CRL is fetched again.
    Age("root.crl", 86400 - 60);
    ASSERT_TRUE(cache.GetResponse(pCertificate.get()));
    EXPECT_EQ(m_server.Requests(), 1u);
    Age("root.crl", 86400 + 60);
    ASSERT_TRUE(cache.GetResponse(pCertificate.get()));
    EXPECT_EQ(m_server.Requests(), 2u);

    // A damaged entry is downloaded again too.
    std::string bytes = vorlex_test::ReadFile(EntryPath("root.crl"));
    bytes[bytes.size() - 1] ^= 1;
    vorlex_test::WriteFile(EntryPath("root.crl"), bytes);
    ASSERT_TRUE(cache.GetResponse(pCertificate.get()));
    EXPECT_EQ(m_server.Requests(), 3u);
    EXPECT_EQ(EntryData("root.crl"), ReadBytes(Fixture("v2.der")));
}

TEST_F(CRLCache, NoLookupAlwaysDownloadsAndStillStores)
{
    m_server.Serve("v2.der");
    CObjectPtr<SIG::CCertificate> const pCertificate = Served("good");
    SIG::CCRLCache cache(true);
    ASSERT_TRUE(cache.GetResponse(pCertificate.get()));
    ASSERT_TRUE(cache.GetResponse(pCertificate.get()));
    EXPECT_EQ(m_server.Requests(), 2u);
    EXPECT_EQ(EntryData("root.crl"), ReadBytes(Fixture("v2.der")));
}

TEST_F(CRLCache, AFreshEntrySilentAboutTheCertificateIsReplaced)
{
    CObjectPtr<SIG::CCertificate> const pCertificate = Served("revoked");
    SIG::CCRLCache cache(false);
    // The other root's CRL is current, so it is stored, but it says nothing about our leaf.
    m_server.Serve("other.der");
    ASSERT_TRUE(cache.GetResponse(pCertificate.get()));
    EXPECT_EQ(EntryData("root.crl"), ReadBytes(Fixture("other.der")));
    m_server.Serve("v2.der");
    CObjectPtr<SIG::CDataValue> const pCRL = cache.GetResponse(pCertificate.get());
    ASSERT_TRUE(pCRL);
    EXPECT_EQ(m_server.Requests(), 2u);
    EXPECT_EQ(EntryData("root.crl"), ReadBytes(Fixture("v2.der")));
    EXPECT_EQ(SIG::CCRLResponse(pCRL.get()).GetCertStatus(pCertificate.get(), nullptr), 1);

    // A young entry holding a CRL past its nextUpdate is not used either.
    Bytes const stale = ReadBytes(Fixture("stale.der"));
    ASSERT_TRUE(SIG::CCRLCache::GetCache().Add(EntryName("root.crl").c_str(), stale.data(), stale.size()));
    ASSERT_TRUE(cache.GetResponse(pCertificate.get()));
    EXPECT_EQ(m_server.Requests(), 3u);
    EXPECT_EQ(EntryData("root.crl"), ReadBytes(Fixture("v2.der")));
}

TEST_F(CRLCache, RefusedDownloadsLeaveNothingBehind)
{
    CObjectPtr<SIG::CCertificate> const pCertificate = Served("revoked");
    SIG::CCRLCache cache(false);
    struct {
        char const* szServed; // null: garbage
        TPDFErrorCode code;
        char const* szMessage;
    } const kCases[] = {
        {"stale.der", 0x80301018, "CRL provided from server for certificate 'Leaf served_revoked' is invalid."},
        {nullptr, 0x80301018, "CRL provided from server for certificate 'Leaf served_revoked' is invalid."},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.szServed ? c.szServed : "garbage");
        if (c.szServed)
            m_server.Serve(c.szServed);
        else
            vorlex_test::WriteFile(m_server.Www() + "/root.crl", "this is not a CRL");
        CLevelLog log;
        sigtest::SetStaleError();
        EXPECT_FALSE(cache.GetResponse(pCertificate.get()));
        EXPECT_EQ(sigtest::LastCode(), c.code);
        if (c.szMessage) {
            EXPECT_EQ(sigtest::LastMessage(), c.szMessage);
            EXPECT_TRUE(log.Has("Got no valid CRL from server.", RUV::Logging::error));
        }
        EXPECT_EQ(Entries(), 0u);
    }
}

// Asked with the issuer, an entry under the right name but signed by another key (a CA that
// changed its key, a planted or damaged file) is not taken: it is deleted and the CRL
// downloaded again; a download that does not verify is handed back for the caller to judge
// but not kept, so that it cannot answer later. openssl agrees about whose key signed which.
TEST_F(CRLCache, AnEntryTheIssuerDidNotSignIsFetchedAgain)
{
    ASSERT_TRUE(OpensslCrlVerifies("v2.der", "root.pem"));
    ASSERT_FALSE(OpensslCrlVerifies("rekeyed.der", "root.pem"));
    CObjectPtr<SIG::CCertificate> const pCertificate = Served("revoked");
    CObjectPtr<SIG::CCertificate> const pIssuer = LoadCertificate(Fixture("root.pem"));
    ASSERT_TRUE(pCertificate && pIssuer);
    CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    SIG::CCRLCache cache(false);

    Bytes const planted = ReadBytes(Fixture("rekeyed.der"));
    ASSERT_TRUE(SIG::CCRLCache::GetCache().Add(EntryName("root.crl").c_str(), planted.data(), planted.size()));
    // Without the issuer the cache cannot tell: the entry answers (the old form's callers
    // check the signature themselves).
    ASSERT_TRUE(cache.GetResponse(pCertificate.get()));
    EXPECT_EQ(m_server.Requests(), 0u);

    m_server.Serve("v2.der");
    sigtest::SetStaleError();
    CObjectPtr<SIG::CDataValue> const pCRL = cache.GetResponse(pCertificate.get(), pSession.get(), pIssuer);
    ASSERT_TRUE(pCRL) << sigtest::LastMessage();
    EXPECT_EQ(sigtest::LastCode(), 0u);
    EXPECT_EQ(m_server.Requests(), 1u);
    EXPECT_EQ(sigtest::Encode(pCRL), ReadBytes(Fixture("v2.der")));
    EXPECT_EQ(EntryData("root.crl"), ReadBytes(Fixture("v2.der")));
    EXPECT_EQ(SIG::CCRLResponse(pCRL.get()).GetCertStatus(pCertificate.get(), nullptr), 1);
    // The good entry is used from now on.
    ASSERT_TRUE(cache.GetResponse(pCertificate.get(), pSession.get(), pIssuer));
    EXPECT_EQ(m_server.Requests(), 1u);

    // The distribution point itself serves the forged CRL: handed back, never kept.
    ASSERT_TRUE(SIG::CCRLCache::Clear());
    m_server.Serve("rekeyed.der");
    CObjectPtr<SIG::CDataValue> const pForged = cache.GetResponse(pCertificate.get(), pSession.get(), pIssuer);
    ASSERT_TRUE(pForged);
    EXPECT_FALSE(SIG::CCRLResponse(pForged.get()).VerifySignature(pSession.get(), pIssuer, RUV::CTime::Now()));
    EXPECT_EQ(Entries(), 0u);
    EXPECT_EQ(m_server.Requests(), 2u);
    // A planted entry with no download to replace it is still deleted.
    ASSERT_TRUE(SIG::CCRLCache::GetCache().Add(EntryName("root.crl").c_str(), planted.data(), planted.size()));
    ASSERT_TRUE(cache.GetResponse(pCertificate.get(), pSession.get(), pIssuer));
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(CRLCache, ErrorsOfTheDownload)
{
    SIG::CCRLCache cache(false);
    sigtest::SetStaleError();
    EXPECT_FALSE(cache.GetResponse(Served("missing").get()));
    EXPECT_EQ(sigtest::LastCode(), 0x80301018u);
    std::string const url = "http://127.0.0.1:" + std::to_string(m_server.Port()) + "/missing.crl";
    EXPECT_EQ(sigtest::LastMessage(), "Error downloading CRL for certificate 'Leaf served_missing'. Server returned HTTP "
                                      "status code 404 for URL " + url + ".");

    sigtest::SetStaleError();
    EXPECT_FALSE(cache.GetResponse(LoadCertificate(Fixture("root.pem")).get()));
    EXPECT_EQ(sigtest::LastCode(), 0x80300103u);
    EXPECT_EQ(sigtest::LastMessage(), "Certificate has no CRL URL.");
    EXPECT_FALSE(cache.GetResponse(nullptr));
    EXPECT_EQ(sigtest::LastCode(), 0x80300103u);

    // A URL too long for an entry name is still asked for, and nothing is cached.
    sigtest::SetStaleError();
    EXPECT_FALSE(cache.GetResponse(Served("long").get()));
    EXPECT_EQ(sigtest::LastCode(), 0x80301018u);
    EXPECT_EQ(m_server.Requests(), 2u);
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(CRLCache, ClearEmptiesTheFolder)
{
    m_server.Serve("v2.der");
    SIG::CCRLCache cache(false);
    ASSERT_TRUE(cache.GetResponse(Served("good").get()));
    EXPECT_EQ(Entries(), 1u);
    EXPECT_TRUE(SIG::CCRLCache::Clear());
    EXPECT_EQ(Entries(), 0u);
}

} // namespace
