// The OCSP client and the "OCSP Responses" cache under the test's HOME: entry names, reuse,
// ages and replacement, the signed resend, the status names, refused answers (forged,
// unknown, another nonce, a replay) that are never stored, and the HTTP outcomes.
#include "revoke/ocsp_testutil.h"

#include <libsig/revoke/sigocsp.h>

#include <duzuru/core/ruvhash.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

using namespace ocsptest;
using sigtest::Bytes;
using RUV::CObjectPtr;

namespace {

using TValue = CObjectPtr<SIG::CDataValue>;

std::string Sanitized(std::string const& url)
{
    std::string out;
    for (char c : url)
        out.push_back((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ? c : '_');
    return out;
}

// Two lower-case hex digits for each byte, so the 20 bytes of a SHA-1 digest give 40 characters.
// The buffer has room for two digits and the terminating null.
std::string Fingerprint(TCert const& pCert)
{
    TValue const p = pCert->GetSha1FP();
    std::string hex;
    char sz[3];
    for (uint64_t i = 0; i < p->GetSize(); ++i) {
        std::snprintf(sz, sizeof sz, "%02x", p->GetData()[i]);
        hex += sz;
    }
    return hex;
}

// Holds for certificates that name the responder's URL, as long as that URL is short enough not to
// be cut.
std::string EntryName(TCert const& pCert)
{
    return Sanitized(CResponder::Get().Url()) + "_" + Fingerprint(pCert) + ".der";
}

// Asks the cache for the location, so the tests do not repeat where its directory lies.
std::string EntryPath(TCert const& pCert)
{
    return SIG::COCSPCache::GetCache().GetEntryFile(EntryName(pCert).c_str()).GetPath();
}

// Any failure of stat counts as absent, not only a missing file.
bool Exists(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The data of an entry: after the 15-character stamp and the 20-byte digest.
Bytes EntryData(TCert const& pCert)
{
    Bytes const all = ReadBytes(EntryPath(pCert));
    // 15 + 20 = 35 bytes come before the data. An entry with nothing beyond them gives an empty
    // result, the same as one that is too short.
    return all.size() > 35 ? Bytes(all.begin() + 35, all.end()) : Bytes();
}

std::string FullMessage()
{
    char const* sz = RUV::IError::GetLastErrorMessage();
    return sz ? sz : "";
}

// Each test begins with an emptied cache and a session of its own. The responder is shared by all
// tests, so they compare request counts with a number taken beforehand and not with absolute
// values.
class OCSPCache : public testing::Test {
protected:
    void SetUp() override
    {
        NEED_RESPONDER();
        // Entries are files that outlast a test; without this, an answer stored by one test could
        // satisfy a lookup in the next without a request.
        SIG::COCSPCache::Clear();
        m_pSession = new SIG::BuiltIn::CSession;
        m_pIssuer = Certificate("ca");
        m_pGood = Certificate("good");
    }

    // The answer of the cache object for the certificate in the mode.
    TValue Get(std::string const& mode, TCert const& pCert, bool bNoLookup = false)
    {
        // The mode stays set on the shared responder until the next change. The cache object is
        // new for each call, so an answer without a request has to come from the stored entry.
        CResponder::Get().SetMode(mode);
        SIG::COCSPCache cache(bNoLookup);
        return cache.GetResponse(m_pSession, pCert, m_pIssuer);
    }

    // An answer as the responder gives it in the mode, without the cache.
    Bytes Answer(std::string const& mode, TCert const& pCert)
    {
        // Goes through COCSPSession directly, so an answer that the cache would refuse, such as
        // that of "py forged", can still be had and planted with Store.
        CResponder::Get().SetMode(mode);
        CObjectPtr<SIG::COCSPRequest> const pRequest = new SIG::COCSPRequest(m_pSession, pCert, m_pIssuer);
        SIG::COCSPSession session;
        TValue const pTree = session.GetResponse(RUV::CUri(CResponder::Get().Url().c_str()), pRequest.get());
        return sigtest::Encode(pTree);
    }

    // Writes the entry through the library, which adds stamp and digest. A failed ASSERT in here
    // ends only this helper, while the calling test runs on.
    void Store(TCert const& pCert, Bytes const& der)
    {
        RUV::CBuffer<unsigned char, false, 8ul> buffer;
        buffer.resize(der.size());
        std::memcpy(buffer.data(), der.data(), der.size());
        ASSERT_TRUE(SIG::COCSPCache::AddResponse(pCert, buffer));
    }

    // The start of the message for a refused answer; the reason may follow it, so tests compare
    // only this length.
    std::string Invalid() const { return "OCSP response provided from server for certificate 'Revoke Test good' is invalid."; }

    CObjectPtr<SIG::BuiltIn::CSession> m_pSession;
    TCert m_pIssuer;
    TCert m_pGood;
};

// A name consists of the sanitized URL, an underscore, the fingerprint and ".der". If the buffer
// is short, only the URL part gives way.
TEST_F(OCSPCache, EntryNamesCutLongUrls)
{
    char name[400];
    EXPECT_TRUE(SIG::GetCacheFileName(name, sizeof name, "http://ocsp.example.com:8080/a b?x=1", m_pGood));
    EXPECT_EQ(std::string(name), "http___ocsp.example.com_8080_a_b_x_1_" + Fingerprint(m_pGood) + ".der");

    std::string const longUrl = "http://h/" + std::string(500, 'p');
    EXPECT_TRUE(SIG::GetCacheFileName(name, sizeof name, longUrl.c_str(), m_pGood));
    std::string const cut = name;
    // Of the 400 bytes, 46 are reserved: 1 for the underscore, 40 for the fingerprint, 4 for
    // ".der" and 1 for the terminating null. That leaves 354 characters for the URL, which has
    // 509.
    EXPECT_EQ(cut.size(), 354u + 1 + 40 + 4);
    EXPECT_EQ(cut.substr(0, 354), Sanitized(longUrl.substr(0, 354)));
    // The fingerprint survives whole, so two certificates with the same long URL still get
    // different names.
    EXPECT_EQ(cut.substr(354), "_" + Fingerprint(m_pGood) + ".der");

    // Exactly the reserved 46 bytes: no room is left for the URL, yet the name is still valid.
    // With 45 the fingerprint would not fit, and the call has to fail.
    char small[46];
    EXPECT_TRUE(SIG::GetCacheFileName(small, sizeof small, "http://x", m_pGood));
    EXPECT_EQ(std::string(small), "_" + Fingerprint(m_pGood) + ".der");
    EXPECT_FALSE(SIG::GetCacheFileName(small, 45, "http://x", m_pGood));
    EXPECT_FALSE(SIG::GetCacheFileName(name, sizeof name, "http://x", nullptr));
}

TEST_F(OCSPCache, NoOcspUrl)
{
    size_t const nBefore = CResponder::Get().Requests();
    EXPECT_FALSE(Get("py good", m_pIssuer));
    EXPECT_EQ(sigtest::LastCode(), 0x80300103u);
    EXPECT_EQ(sigtest::LastMessage(), "Certificate has no OCSP URL.");
    // The refusal comes before any traffic, so the request count does not move.
    EXPECT_EQ(CResponder::Get().Requests(), nBefore);
    RUV::CBuffer<unsigned char, false, 8ul> buffer;
    EXPECT_FALSE(SIG::COCSPCache::AddResponse(m_pIssuer, buffer));
}

// Follows one entry through its life: fetched and stored, reused without a request, then
// overwritten by a call that skips the lookup.
TEST_F(OCSPCache, FreshAnswerIsStoredAndReused)
{
    size_t const nBefore = CResponder::Get().Requests();
    sigtest::SetStaleError();
    TValue const pFirst = Get("openssl ca", m_pGood);
    ASSERT_TRUE(pFirst) << sigtest::LastMessage();
    EXPECT_EQ(sigtest::LastCode(), 0u);
    EXPECT_EQ(CResponder::Get().Requests(), nBefore + 1);
    ASSERT_TRUE(Exists(EntryPath(m_pGood))) << EntryPath(m_pGood);
    EXPECT_EQ(EntryData(m_pGood), sigtest::Encode(pFirst));
    // The entry holds the very bytes the responder sent, so storing did not change the encoding.
    EXPECT_EQ(EntryData(m_pGood), CResponder::Get().LastAnswer());

    // The request as sent: POST with the four fields once each.
    std::string const line = CResponder::Get().Log().back();
    for (char const* sz : {"[\"Content-Type\", \"application/ocsp-request\"]", "[\"Content-Transfer-Encoding\", \"binary\"]",
                           "[\"Cache-Control\", \"no-cache\"]", "[\"Pragma\", \"no-cache\"]"}) {
        size_t const at = line.find(sz);
        EXPECT_NE(at, std::string::npos) << sz;
        // Searching again from just behind the hit finds a field that was sent twice. If the first
        // search failed, at + 1 wraps to 0 and the whole line is searched again, without a second
        // complaint.
        EXPECT_EQ(line.find(sz, at + 1), std::string::npos) << sz;
    }

    TValue const pSecond = Get("openssl ca", m_pGood);
    ASSERT_TRUE(pSecond);
    EXPECT_EQ(CResponder::Get().Requests(), nBefore + 1); // from the cache
    EXPECT_EQ(sigtest::Encode(pSecond), sigtest::Encode(pFirst));

    // Skipping the lookup goes online and overwrites the entry.
    TValue const pThird = Get("py good", m_pGood, true);
    ASSERT_TRUE(pThird);
    EXPECT_EQ(CResponder::Get().Requests(), nBefore + 2);
    // The entry now equals the third answer and differs from the first, so bNoLookup suppresses
    // only the reading of the cache and not the writing.
    EXPECT_EQ(EntryData(m_pGood), sigtest::Encode(pThird));
    EXPECT_NE(sigtest::Encode(pThird), sigtest::Encode(pFirst));
}

TEST_F(OCSPCache, RevokedAnswerIsStoredLikeAGoodOne)
{
    TCert const pRevoked = Certificate("revoked");
    TValue const p = Get("openssl delegated", pRevoked);
    ASSERT_TRUE(p) << sigtest::LastMessage();
    SIG::COCSPResponse const response(p);
    // The status of the first single response in the answer; "revoked" is a valid result and no
    // reason to refuse or refetch.
    EXPECT_EQ(response.GetCertStatus(0, RUV::CTime::Now()), SIG::COCSPResponse::eOcspRevoked);
    EXPECT_TRUE(Exists(EntryPath(pRevoked)));
    size_t const nBefore = CResponder::Get().Requests();
    EXPECT_TRUE(Get("openssl delegated", pRevoked));
    EXPECT_EQ(CResponder::Get().Requests(), nBefore);
}

// In each case an entry is planted that must not be used. One more request and a changed entry are
// the proof that the cache fetched a new answer and replaced the old one.
TEST_F(OCSPCache, StaleOldOrForgedEntriesAreReplaced)
{
    struct SCase {
        char const* szWhat;
        char const* szStoredMode;
        char const* szAge; // for touch -d, empty: as written
        char const* szAbout; // the certificate the stored answer is about, null: good
    } const cases[] = {
        {"nextUpdate passed", "py stale", "", nullptr},
        {"older than a day", "py good", "2 days ago", nullptr},
        // A cached answer is trusted no more than a fresh one: the signature is checked.
        {"forged", "py forged", "", nullptr},
        // A true answer of the responder, but about another certificate (a planted file).
        {"about another certificate", "py good", "", "revoked"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szWhat);
        SIG::COCSPCache::Clear();
        // The answer may be about another certificate, but it is stored under the name of m_pGood,
        // so the file name alone must not vouch for the content.
        Bytes const stored = Answer(c.szStoredMode, c.szAbout ? Certificate(c.szAbout) : m_pGood);
        ASSERT_FALSE(stored.empty());
        Store(m_pGood, stored);
        if (*c.szAge) {
            // The age is the stamp inside the entry; rewrite it as the cache would have then.
            std::string const path = EntryPath(m_pGood);
            // Four digits for the year, ten for month to second and the Z make 15 characters. Only
            // those are copied, so anything the command prints after them does not matter.
            std::string const stamp = vorlex_test::RunCommand("date -u -d '" + std::string(c.szAge) + "' +%Y%m%d%H%M%SZ");
            Bytes all = ReadBytes(path);
            // Guards the copy below against an entry shorter than its own header.
            ASSERT_GE(all.size(), 35u);
            std::memcpy(all.data(), stamp.data(), 15);
            WriteBytes(path, all);
        }
        // Taken after Answer, which has made a request of its own.
        size_t const nBefore = CResponder::Get().Requests();
        TValue const p = Get("py good", m_pGood);
        ASSERT_TRUE(p) << sigtest::LastMessage();
        EXPECT_EQ(CResponder::Get().Requests(), nBefore + 1);
        EXPECT_EQ(EntryData(m_pGood), sigtest::Encode(p));
        EXPECT_NE(EntryData(m_pGood), stored);
    }
}

// The cases share one code and one opening text; the formatted message tells the reason where the
// table names one.
TEST_F(OCSPCache, RefusedAnswersAreNotStored)
{
    struct SCase {
        char const* szMode;
        TPDFErrorCode code;
        std::string text;
        char const* szInner; // in the formatted message after the text
    } const cases[] = {
        {"py forged", 0x80301018u, Invalid(), ""},
        {"openssl noeku", 0x80301018u, Invalid(), "OCSP responder certificate not usable for OCSPSigning."},
        {"py unknown", 0x80301018u, Invalid(), ""},
        {"py stale", 0x80301018u, Invalid(), ""},
        {"py wrongnonce", 0x80301018u, Invalid(), "The nonce of the answer is not the one sent."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szMode);
        SIG::COCSPCache::Clear();
        EXPECT_FALSE(Get(c.szMode, m_pGood));
        EXPECT_EQ(sigtest::LastCode(), c.code);
        EXPECT_EQ(sigtest::LastMessage().substr(0, c.text.size()), c.text);
        // An empty szInner is found in any text, so those rows check nothing more here.
        EXPECT_NE(FullMessage().find(c.szInner), std::string::npos) << FullMessage();
        EXPECT_FALSE(Exists(EntryPath(m_pGood)));
    }
}

TEST_F(OCSPCache, ReplayedAnswerIsRefusedAnswerWithoutNonceTaken)
{
    // The first "py good" answer of the responder is what "py replay" sends back.
    ASSERT_TRUE(Get("py good", m_pGood, true));
    // Removes the entry that the first answer left, so that the check for a file below speaks
    // about the replayed answer alone.
    SIG::COCSPCache::Clear();
    EXPECT_FALSE(Get("py replay", m_pGood, true));
    EXPECT_EQ(sigtest::LastCode(), 0x80301018u);
    EXPECT_EQ(sigtest::LastMessage().substr(0, Invalid().size()), Invalid());
    EXPECT_FALSE(Exists(EntryPath(m_pGood)));

    // An answer with no nonce is accepted and stored, while one with a wrong nonce is refused.
    TValue const p = Get("py nononce", m_pGood, true);
    ASSERT_TRUE(p) << sigtest::LastMessage();
    EXPECT_TRUE(Exists(EntryPath(m_pGood)));
}

TEST_F(OCSPCache, UnsuccessfulStatusesNameTheStatus)
{
    // Status 4 has no name and appears as its number, and -1 selects the mode without a status.
    // Status 5, signature required, is left to the next test because it leads to a second request.
    struct SCase {
        int nStatus;
        char const* szName;
    } const cases[] = {{1, "malformed request"}, {2, "internal error"}, {3, "try later"},
                       {6, "unauthorized"},      {4, "4"},              {-1, "malformed response"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.nStatus);
        // Created anew in each round, so a line logged for an earlier status cannot satisfy the
        // check.
        sigtest::CLogCapture log;
        std::string const mode = c.nStatus < 0 ? "py nostatus" : "py status " + std::to_string(c.nStatus);
        EXPECT_FALSE(Get(mode, m_pGood));
        EXPECT_EQ(sigtest::LastCode(), 0x80301018u);
        EXPECT_EQ(sigtest::LastMessage(), std::string("OCSP provided from server for certificate 'Revoke Test good' "
                                                      "returned the error status ") +
                                              c.szName + ".");
        EXPECT_TRUE(log.HasError(std::string("OCSP failure, response status is: ") + c.szName));
        EXPECT_FALSE(Exists(EntryPath(m_pGood)));
    }
}

// When the responder demands a signature, the request is signed with the key of the certificate in
// question and sent once more.
TEST_F(OCSPCache, SignatureRequiredResendsOnceSigned)
{
    TCert const pSigner = SignerCertificate();
    ASSERT_TRUE(pSigner);
    size_t const nBefore = CResponder::Get().Requests();
    TValue const p = Get("py sigreq", pSigner);
    ASSERT_TRUE(p) << sigtest::LastMessage();
    auto const log = CResponder::Get().Log();
    // The log has one line for each request, so the entries at nBefore and nBefore + 1 are the two
    // that this call sent.
    ASSERT_EQ(log.size(), nBefore + 2);
    EXPECT_NE(log[nBefore].find("\"signed\": false"), std::string::npos);
    EXPECT_NE(log[nBefore + 1].find("\"signed\": true"), std::string::npos);
    EXPECT_TRUE(Exists(EntryPath(pSigner)));

    // Without this, the answer just stored for pSigner would be reused and "py sigreq2" would not
    // be asked.
    SIG::COCSPCache::Clear();
    EXPECT_FALSE(Get("py sigreq2", pSigner));
    EXPECT_EQ(sigtest::LastMessage(),
              "OCSP provided from server for certificate 'Revoke Test good' returned the error status signature required.");
    EXPECT_EQ(CResponder::Get().Requests(), nBefore + 4); // one resend, not more

    // No key for the certificate: the request cannot be signed.
    EXPECT_FALSE(Get("py sigreq", m_pGood));
    EXPECT_EQ(sigtest::LastCode(), 0x80300113u);
    EXPECT_EQ(sigtest::LastMessage(), "Certificate 'Revoke Test good' requires signed OCSP requests, .");
    // One more and not two: the unsigned request went out, and signing failed before anything
    // could be resent.
    EXPECT_EQ(CResponder::Get().Requests(), nBefore + 5);
}

TEST_F(OCSPCache, HttpStatuses)
{
    sigtest::CLogCapture log;
    EXPECT_FALSE(Get("http 404", m_pGood));
    EXPECT_EQ(sigtest::LastCode(), 0x80300020u);
    EXPECT_NE(FullMessage().find("404"), std::string::npos) << FullMessage();
    EXPECT_NE(FullMessage().find(CResponder::Get().Url()), std::string::npos) << FullMessage();
    EXPECT_TRUE(log.HasError("Server returned HTTP error code 404."));
    // The cache needs no clearing between these calls: a failed one leaves no entry that could
    // answer the next.
    EXPECT_FALSE(Get("http 500", m_pGood));
    EXPECT_EQ(sigtest::LastCode(), 0x80300020u);
    // Success is not tied to code 200; 299 is accepted as well.
    EXPECT_TRUE(Get("http 299", m_pGood)) << sigtest::LastMessage();

    SIG::COCSPSession session;
    // A null request is refused by the session itself, with the same code as a certificate without
    // a URL.
    EXPECT_FALSE(session.GetResponse(RUV::CUri(CResponder::Get().Url().c_str()), TValue()));
    EXPECT_EQ(sigtest::LastCode(), 0x80300103u);
    EXPECT_EQ(sigtest::LastMessage(), "Request missing.");
}

} // namespace
