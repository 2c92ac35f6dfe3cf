// Adding validation information to signatures made by openssl cms -sign over the chain of
// prep_peer.py, with a signature time-stamp token from openssl ts -reply: what goes into an
// in-memory document security store, what the store or the signature already covers, the
// issuers found in the session's and the system store, delegated responders, the CRL
// fall-back, and every refusal.
#include <libsig/provider/sigprovider.h>
#include <libsig/revoke/sigcrl.h>
#include <libsig/revoke/sigdss.h>
#include <libsig/revoke/sigocsp.h>
#include <libsig/signed/sigsigneddata.h>

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruverror.h>

#include <gtest/gtest.h>

#include "sign/sigprep_testutil.h"
#include "sign/sigsign_testutil.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace sigprep_test;
using sigsign_test::LastCode;
using sigsign_test::LastMessage;

// Both kinds of signature cover these bytes: SetUp writes them to data.bin for openssl, and the
// signature made by this library is computed from a hash of the same string.
std::string const kDocument = "%PDF-1.7\nvalidation information\n%%EOF\n";

// The session and the scratch folder are new for each test, while the peer process, its mode files
// and the OCSP and CRL caches are shared by the whole program. SetUp puts the shared part back to
// a known state, so a test may leave any mode behind.
class SigValidationInformation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, and gtest then does not run the test body, so the tests
        // can use m_pSession and the peer without checking them.
        NEED_PREP_PEER();
        // The tests compare exact request lists. An answer cached by an earlier test would be used
        // without a request and shorten them.
        SIG::COCSPCache::Clear();
        SIG::CCRLCache::Clear();
        CPeer::Get().SetMode("good");
        CPeer::Get().SetCrlMode("good");
        m_pSession = new SIG::BuiltIn::CSession;
        m_folder = vorlex_test::NewScratchFolder("prepvi");
        vorlex_test::WriteFile(m_folder + "/data.bin", kDocument);
    }

    // "openssl cms -sign" by the fixture's certificate with the extra options; its DER.
    TBytes OpensslSign(std::string const& signer, std::string const& options)
    {
        // The running number keeps repeated signatures by one signer apart: a first one by leaf is
        // leaf1.der, a second leaf2.der.
        std::string const out = m_folder + "/" + signer + std::to_string(++m_nFiles) + ".der";
        int status = 0;
        // Run changes into the fixture folder, so the .pem and .key files and those in options,
        // such as chain.pem, go by bare name, while the scratch files need their full quoted path.
        std::string const text = CPeer::Get().Run("openssl cms -sign -binary -md sha256 -outform DER -in " +
                                                      vorlex_test::ShellQuote(m_folder + "/data.bin") + " -signer " +
                                                      signer + ".pem -inkey " + signer + ".key " + options + " -out " +
                                                      vorlex_test::ShellQuote(out),
                                                  &status);
        // ASSERT_EQ works only in functions returning void, so a failed run is just recorded here
        // and the caller goes on.
        EXPECT_EQ(status, 0) << text;
        return FileBytes(out);
    }

    // The signature with a signature time-stamp token over its bytes from "openssl ts
    // -reply" of the time-stamp fixtures.
    RUV::CObjectPtr<SIG::CCMS> WithTimeStamp(TBytes const& signature, std::string* pWhy)
    {
        // Null with *pWhy filled means the time-stamp fixtures or openssl could not deliver, and
        // the test skips. Null with *pWhy empty means the library did not take the signature or
        // the token, and the test fails.
        std::string const folder = tsptest::FixtureFolder(pWhy);
        if (folder.empty())
            return {};
        std::string const sig = m_folder + "/stamped" + std::to_string(++m_nFiles);
        vorlex_test::WriteFile(sig + ".der", std::string(signature.begin(), signature.end()));
        int status = 0;
        // -cert asks for the authority's certificate inside the token, and -token_out writes the
        // bare token instead of the response around it, which is the value SetTimeStamp is given
        // below.
        std::string const text = tsptest::InFixtures(
            "openssl ts -query -data " + vorlex_test::ShellQuote(sig + ".der") + " -sha256 -cert -out " +
                vorlex_test::ShellQuote(sig + ".tsq") + " && openssl ts -reply -queryfile " +
                vorlex_test::ShellQuote(sig + ".tsq") + " -inkey tsa.key -signer tsa.pem -config ts.cnf -token_out -out " +
                vorlex_test::ShellQuote(sig + ".tst"),
            &status);
        if (status != 0) {
            *pWhy = text;
            return {};
        }
        // The token goes into a newly decoded object. The caller's bytes stay unstamped, so a
        // later CMS(signature) gives the same signature without the token.
        RUV::CObjectPtr<SIG::CCMS> const pCMS = CMS(signature);
        RUV::CObjectPtr<SIG::CDataValue> const pToken = Decode(FileBytes(sig + ".tst"));
        if (!pCMS || !pToken || !pCMS->SetTimeStamp(pToken))
            return {};
        return pCMS;
    }

    static RUV::CObjectPtr<SIG::CCMS> CMS(TBytes const& der)
    {
        RUV::CObjectPtr<SIG::CDataValue> const pValue = Decode(der);
        return pValue ? SIG::CCMS::FromValue(pValue.get()) : nullptr;
    }

    // Callers write Add(CMS(der).get(), ...): the temporary owner lives until the end of the full
    // expression, so the raw pointer holds throughout the call.
    bool Add(SIG::CCMS* pCMS, RUV::CObjectPtr<SIG::CDSS> const& pDSS)
    {
        // The count is taken before the call so that Requests() lists only what this call asked
        // for. A test that calls the session directly and then looks at Requests() has to set
        // m_nRequests itself.
        m_nRequests = CPeer::Get().Requests();
        return m_pSession->AddValidationInformation(pCMS, RUV::CTime::Now(), pDSS);
    }

    std::vector<std::string> Requests() const { return CPeer::Get().RequestsSince(m_nRequests); }

    // Puts a certificate into the session's own store, one of the places where issuers absent from
    // the signature are looked up. A failing ASSERT leaves only this helper, not the test that
    // called it.
    void Trust(std::string const& path)
    {
        std::string const bytes = vorlex_test::ReadFile(path);
        // The slice only points into bytes, which has to live until Create returns.
        RUV::CSlice<unsigned char const> slice(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
        RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const p = SIG::BuiltIn::CCertificate::Create(slice);
        ASSERT_TRUE(p);
        RUV::CObjectPtr<SIG::CCertificateStore> const pStore = m_pSession->GetCertificateStore();
        static_cast<SIG::CCertificateList*>(pStore.get())->AddCertificate(p.get());
    }

    RUV::CObjectPtr<SIG::BuiltIn::CSession> m_pSession;
    std::string m_folder;
    // Shared by the helpers and tests that write numbered files, so no number is used twice in a
    // folder.
    int m_nFiles = 0;
    // Length of the peer's log before the call under test.
    size_t m_nRequests = 0;
};

TEST_F(SigValidationInformation, AnOpensslSignatureWithATimeStampToken)
{
    // Only inter goes in beside the leaf, so the root has to be found elsewhere and shows up among
    // the store's certificates.
    TBytes const signature = OpensslSign("leaf", "-certfile inter.pem");
    ASSERT_FALSE(signature.empty());
    std::string why;
    RUV::CObjectPtr<SIG::CCMS> const pCMS = WithTimeStamp(signature, &why);
    if (!pCMS && !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(pCMS);
    // The roots come from the session: the signature carries neither.
    Trust(CPeer::Get().Path("root.pem"));
    Trust(tsptest::Fixture("root.pem"));

    SStore store;
    ASSERT_TRUE(Add(pCMS.get(), store.Make())) << LastMessage();
    EXPECT_EQ(LastCode(), 0u);
    // The leaf (serial 1001) is asked about first, then its issuer inter (serial 2). The root ends
    // the chain and causes no request.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"POST 1001", "POST 2"}));
    // Both roots went into the store (found in the session), inter did not (in the CMS).
    ASSERT_EQ(store.pCerts->m_entries.size(), 2u);
    // Entries keep the order in which they were added: the signer's chain first, then that of the
    // time-stamp authority.
    EXPECT_EQ(store.pCerts->m_entries[0], FileBytes(CPeer::Get().Path("root.der")));
    std::string const tsaRoot = vorlex_test::ReadFile(tsptest::Fixture("root.pem"));
    RUV::CSlice<unsigned char const> slice(reinterpret_cast<unsigned char const*>(tsaRoot.data()), tsaRoot.size());
    // This root is read as PEM, so the DER to compare with is taken from the parsed certificate.
    EXPECT_EQ(store.pCerts->m_entries[1], DerOf(SIG::BuiltIn::CCertificate::Create(slice).get()));
    ASSERT_EQ(store.pOCSPs->m_entries.size(), 2u);
    // Entry 0 is about leaf under inter, entry 1 about inter under root, in the order of the
    // requests. openssl looks the status up by issuer and serial, so the labels must fit the
    // entry.
    std::string out = OpensslOcsp(store.pOCSPs->m_entries[0], "inter", "leaf");
    EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
    EXPECT_NE(out.find("leaf.pem: good"), std::string::npos) << out;
    out = OpensslOcsp(store.pOCSPs->m_entries[1], "root", "inter");
    EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
    EXPECT_NE(out.find("inter.pem: good"), std::string::npos) << out;
    EXPECT_TRUE(store.pCRLs->m_entries.empty());

    // A store that covers the chain already gets nothing more, and nothing is asked.
    CPeer::Get().SetMode("http500");
    CPeer::Get().SetCrlMode("missing");
    // With the cached answers gone and the peer failing both ways, the call can succeed only from
    // what the store holds.
    SIG::COCSPCache::Clear();
    ASSERT_TRUE(Add(pCMS.get(), store.Make())) << LastMessage();
    EXPECT_TRUE(Requests().empty());
    // Two roots and two OCSP answers, the same 4 as after the first call.
    EXPECT_EQ(store.Entries(), 4u);

    // The token's generation time, not the time given, is what the store's answers must
    // cover: ten days on they cover nothing.
    RUV::CTime later = RUV::CTime::Now();
    later += RUV::CTimeDiff(10 * 86400);
    m_nRequests = CPeer::Get().Requests();
    EXPECT_TRUE(m_pSession->AddValidationInformation(pCMS, later, store.Make())) << LastMessage();
    EXPECT_TRUE(Requests().empty());
    m_nRequests = CPeer::Get().Requests();
    // Without its token the same signature is judged at the later time. The stored answers do not
    // count, the OCSP request fails, inter's CRL is not served, and the call ends at the leaf:
    // inter (serial 2) is not asked about.
    EXPECT_FALSE(m_pSession->AddValidationInformation(CMS(signature), later, store.Make()));
    EXPECT_EQ(Requests(), (std::vector<std::string>{"POST 1001", "GET /inter.crl"}));
}

// Embedded data is tried in the crls field, in the revocation values and in the attribute this
// library writes. The peer is switched to failing before each check, so success has to come
// without it.
TEST_F(SigValidationInformation, RevocationDataInTheSignatureCoversTheChain)
{
    // OCSP answers for leaf and inter, CRLs of inter and root, as the peer serves them.
    TBytes answers[2];
    char const* const links[][2] = {{"leaf", "inter"}, {"inter", "root"}};
    for (int i = 0; i < 2; ++i) {
        // Fetched while the peer still answers: ocsp0.der is about leaf under inter, ocsp1.der
        // about inter under root.
        RUV::CObjectPtr<SIG::CDataValue> const pAnswer =
            SIG::COCSPCache(true).GetResponse(m_pSession.get(), Certificate(links[i][0]), Certificate(links[i][1]));
        ASSERT_TRUE(pAnswer) << LastMessage();
        answers[i] = DerOf(pAnswer.get());
        vorlex_test::WriteFile(m_folder + "/ocsp" + std::to_string(i) + ".der", std::string(answers[i].begin(), answers[i].end()));
    }
    // chain.pem brings the issuers into the signature. Otherwise certificates would be added to
    // the store and Entries() could not be 0.
    TBytes const signature = OpensslSign("leaf", "-certfile chain.pem");
    vorlex_test::WriteFile(m_folder + "/plain.der", std::string(signature.begin(), signature.end()));
    // The items are pasted into the shell command as they stand, so scratch paths are quoted here
    // already. The CRL files are plain names in the fixture folder, where Run works.
    std::string const o0 = vorlex_test::ShellQuote(m_folder + "/ocsp0.der");
    std::string const o1 = vorlex_test::ShellQuote(m_folder + "/ocsp1.der");
    struct SCase {
        char const* szName;
        std::string items;
    };
    // Each list covers both links of the chain. In "mixed" the leaf is covered by an OCSP answer
    // in the crls field and inter by root's CRL in the revocation values, so different links may
    // use different sources.
    SCase const cases[] = {
        {"crls field, CRLs", "crl inter-crl.der crl root-crl.der"},
        {"crls field, OCSP", "ocsp " + o0 + " ocsp " + o1},
        {"revocation values, CRLs", "rvcrl inter-crl.der rvcrl root-crl.der"},
        {"mixed", "ocsp " + o0 + " rvcrl root-crl.der"},
    };
    CPeer::Get().SetMode("http500");
    CPeer::Get().SetCrlMode("missing");
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const out = m_folder + "/embedded" + std::to_string(++m_nFiles) + ".der";
        int status = 0;
        std::string const text = CPeer::Get().Run(vorlex_test::Python() + " " +
                                                      vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/prep_peer.py") +
                                                      " embed " + vorlex_test::ShellQuote(m_folder + "/plain.der") + " " +
                                                      vorlex_test::ShellQuote(out) + " " + c.items,
                                                  &status);
        ASSERT_EQ(status, 0) << text;
        SStore store;
        EXPECT_TRUE(Add(CMS(FileBytes(out)).get(), store.Make())) << LastMessage();
        EXPECT_TRUE(Requests().empty());
        // The absence of requests alone would prove little, as a cached answer causes none either.
        // Such an answer would have been added to the store, so 0 entries shows that the
        // signature's own data was enough.
        EXPECT_EQ(store.Entries(), 0u);
    }

    // The revocation attribute of a signature this library prepared.
    CPeer::Get().SetMode("good");
    // PrepareSignature gathers the data to embed, so the peer has to answer again until the
    // signature exists.
    CPeer::Get().SetCrlMode("good");
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Configuration(m_pSession.get(), "leaf");
    ASSERT_TRUE(pConfig);
    pConfig->SetValidationInformation(SIG::eValidationEmbedInSignature);
    pConfig->SetSignatureFormat(SIG::eAdbePkcs7Detached);
    RUV::CObjectPtr<SIG::CPreparedSignature> const pPrepared = m_pSession->PrepareSignature(pConfig.get(), {});
    ASSERT_TRUE(pPrepared) << LastMessage();
    RUV::CObjectPtr<SIG::CHash> const pHash =
        sigsign_test::DocumentHash(m_pSession.get(), pConfig->GetMessageDigestOID(), kDocument);
    RUV::CObjectPtr<SIG::CSignature> const pSignature = m_pSession->CreateSignature(pConfig.get(), pPrepared, pHash);
    ASSERT_TRUE(pSignature) << LastMessage();
    CPeer::Get().SetMode("http500");
    CPeer::Get().SetCrlMode("missing");
    SStore store;
    // The signature is parsed again from its finished bytes, so the check depends on what was
    // really encoded.
    EXPECT_TRUE(Add(CMS(TBytes(pSignature->GetData(), pSignature->GetData() + pSignature->GetSize())).get(), store.Make()))
        << LastMessage();
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(store.Entries(), 0u);
}

TEST_F(SigValidationInformation, DelegatedResponders)
{
    // The requests are listed in the expected order. For "delegated" the GET stands between the
    // two POSTs: the responder's certificate is settled right after the answer it signed, before
    // the chain moves on to inter.
    struct SCase {
        char const* szMode;
        std::vector<std::string> requests;
        size_t nCRLs;
    };
    // Without the no-check extension the responder's own certificate is covered (by its
    // CRL); with it, not.
    SCase const cases[] = {
        {"delegated", {"POST 1001", "GET /inter.crl", "POST 2"}, 1},
        {"nocheck", {"POST 1001", "POST 2"}, 0},
    };
    TBytes const signature = OpensslSign("leaf", "-certfile chain.pem");
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szMode);
        // The modes differ in who signs the leaf's answer. One cached in the first case would
        // otherwise be used in the second.
        SIG::COCSPCache::Clear();
        SIG::CCRLCache::Clear();
        CPeer::Get().SetMode(c.szMode);
        SStore store;
        ASSERT_TRUE(Add(CMS(signature).get(), store.Make())) << LastMessage();
        EXPECT_EQ(Requests(), c.requests);
        EXPECT_EQ(store.pOCSPs->m_entries.size(), 2u);
        ASSERT_EQ(store.pCRLs->m_entries.size(), c.nCRLs);
        if (c.nCRLs) {
            EXPECT_TRUE(OpensslCrlVerifies(store.pCRLs->m_entries[0], "inter"));
        }
        // The signature already holds the chain, and the responder's certificate is not added
        // either.
        EXPECT_TRUE(store.pCerts->m_entries.empty());
        std::string const out = OpensslOcsp(store.pOCSPs->m_entries[0], "inter", "leaf");
        EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
    }
}

TEST_F(SigValidationInformation, AResponderThatAnswersAboutItselfCoversNothing)
{
    // The leaf's answer is signed by selfresp, whose own answer is signed by itself: that
    // ends the recursion, the leaf's answer is dropped and its CRL taken instead.
    CPeer::Get().SetMode("selfsigned");
    SStore store;
    CLog log;
    ASSERT_TRUE(Add(CMS(OpensslSign("leaf", "-certfile chain.pem")).get(), store.Make())) << LastMessage();
    // 1001 is the leaf and 2003 the responder. No further question about the responder follows its
    // own answer; the leaf turns to inter's CRL, and inter (2) is again covered by OCSP.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"POST 1001", "POST 2003", "GET /inter.crl", "POST 2"}));
    // Has looks for level error by default: the dropped answer is logged as an error although the
    // call succeeds through the CRL.
    EXPECT_TRUE(log.Has("Unable to embed revocation information for OCSP responder \"Prep Test selfresp\"."));
    ASSERT_EQ(store.pCRLs->m_entries.size(), 1u);
    EXPECT_TRUE(OpensslCrlVerifies(store.pCRLs->m_entries[0], "inter"));
    // Only inter's answer, by root.
    ASSERT_EQ(store.pOCSPs->m_entries.size(), 1u);
    EXPECT_NE(OpensslOcsp(store.pOCSPs->m_entries[0], "root", "inter").find("inter.pem: good"), std::string::npos);

    // Without a CRL the responder's failure is the reason.
    SStore other;
    EXPECT_FALSE(Add(CMS(OpensslSign("ocsponly", "-certfile chain.pem")).get(), other.Make()));
    EXPECT_EQ(LastCode(), 0x80300110u);
    EXPECT_EQ(LastMessage(), "The OCSP responder 'Prep Test selfresp' answers about its own certificate.");
    // The call stops at the first certificate it cannot cover, so not even an answer about inter
    // is stored.
    EXPECT_EQ(other.Entries(), 0u);
}

TEST_F(SigValidationInformation, AnInvalidTimeStampTokenIsIgnored)
{
    RUV::CObjectPtr<SIG::CCMS> const pCMS = CMS(OpensslSign("leaf", "-certfile chain.pem"));
    ASSERT_TRUE(pCMS);
    // A sequence holding only the signed-data type and no content. SetTimeStamp accepts it; that
    // it is no token comes out only when validation information is added.
    RUV::CObjectPtr<SIG::CDataValue> const pJunk = new SIG::CSequence;
    pJunk->Add(RUV::CObjectPtr<SIG::CDataValue>(new SIG::CObjectIdentifier("1.2.840.113549.1.7.2")).get());
    ASSERT_TRUE(pCMS->SetTimeStamp(pJunk));
    SStore store;
    CLog log;
    ASSERT_TRUE(Add(pCMS.get(), store.Make())) << LastMessage();
    EXPECT_TRUE(log.Has("Ignoring invalid embedded signature time-stamp."));
    EXPECT_EQ(store.pOCSPs->m_entries.size(), 2u);
}

TEST_F(SigValidationInformation, AnAnswerWithoutTheCertificate)
{
    CPeer::Get().SetMode("other");
    // With a CRL distribution point the CRL takes over.
    SStore store;
    ASSERT_TRUE(Add(CMS(OpensslSign("leaf", "-certfile chain.pem")).get(), store.Make())) << LastMessage();
    // Each link falls back on its own: the answer to 1001 does not help the leaf, so inter's CRL
    // is fetched, yet inter is still tried by OCSP before root's CRL.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"POST 1001", "GET /inter.crl", "POST 2", "GET /root.crl"}));
    EXPECT_TRUE(store.pOCSPs->m_entries.empty());
    EXPECT_EQ(store.pCRLs->m_entries.size(), 2u);

    // Without one the missing status is the reason.
    SStore other;
    CLog log;
    EXPECT_FALSE(Add(CMS(OpensslSign("ocsponly", "-certfile chain.pem")).get(), other.Make()));
    EXPECT_EQ(LastCode(), 0x80300105u);
    EXPECT_EQ(LastMessage(), "The downloaded OCSP response is missing the status of the certificate 'Prep Test ocsponly'.");
    EXPECT_TRUE(log.Has("OCSP response is missing cert status of \"Prep Test ocsponly\"."));
    EXPECT_TRUE(log.Has("Unable to embed revocation information for \"Prep Test ocsponly\"."));
    EXPECT_EQ(other.Entries(), 0u);

    // A download that fails is the reason too.
    SIG::COCSPCache::Clear();
    CPeer::Get().SetMode("http500");
    EXPECT_FALSE(Add(CMS(OpensslSign("ocsponly", "-certfile chain.pem")).get(), other.Make()));
    // The code differs from the 0x80300105 above: a failed download is told apart from an answer
    // that lacks the status.
    EXPECT_EQ(LastCode(), 0x80300020u);
}

TEST_F(SigValidationInformation, ACrlNotSignedByTheIssuerIsNotStored)
{
    CPeer::Get().SetCrlMode("forged");
    SStore store;
    EXPECT_FALSE(Add(CMS(OpensslSign("crlonly", "-certfile chain.pem")).get(), store.Make()));
    EXPECT_EQ(LastCode(), 0x80300110u);
    // rfind with position 0 can match only at the start, so a result of 0 means the message begins
    // with this text, whatever detail follows.
    EXPECT_EQ(LastMessage().rfind("The CRL provided for certificate 'Prep Test crlonly' is invalid.", 0), 0u)
        << LastMessage();
    EXPECT_TRUE(store.pCRLs->m_entries.empty());
}

TEST_F(SigValidationInformation, IssuersFromTheSystemStore)
{
    TBytes const signature = OpensslSign("leaf", "");
    SStore store;
    EXPECT_FALSE(Add(CMS(signature).get(), store.Make()));
    EXPECT_EQ(LastCode(), 0x80300105u);
    EXPECT_EQ(LastMessage(), "The issuer certificate 'Prep Test Inter' is missing but required to embed validation information.");
    // An OCSP request identifies a certificate by hashes of its issuer's name and key, so without
    // inter there is nothing to ask with.
    EXPECT_TRUE(Requests().empty());

    // Kept in the system store, inter is found there and goes into the store; the root
    // comes from the session.
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const pInter = [] {
        std::string const bytes = vorlex_test::ReadFile(CPeer::Get().Path("inter.pem"));
        RUV::CSlice<unsigned char const> slice(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
        return SIG::BuiltIn::CCertificate::Create(slice);
    }();
    ASSERT_TRUE(pInter);
    // The system store keeps its certificates in a folder on disk, so inter would outlast this
    // test; it is removed at the end.
    ASSERT_TRUE(m_pSession->GetSystemCertificateStore()->AddToStore(pInter.get()));
    Trust(CPeer::Get().Path("root.pem"));
    ASSERT_TRUE(Add(CMS(signature).get(), store.Make())) << LastMessage();
    // This is the store of the failed call above, so exactly 2 entries also show that the failure
    // left nothing behind. They follow the chain upwards: inter, then root.
    ASSERT_EQ(store.pCerts->m_entries.size(), 2u);
    EXPECT_EQ(store.pCerts->m_entries[0], FileBytes(CPeer::Get().Path("inter.der")));
    EXPECT_EQ(store.pCerts->m_entries[1], FileBytes(CPeer::Get().Path("root.der")));
    EXPECT_EQ(store.pOCSPs->m_entries.size(), 2u);
    // The user folder of the system store is this test program's alone; leave it empty.
    std::string const kept = m_pSession->GetSystemCertificateStore()->GetUserFolder().GetPath();
    // The pattern stays outside the quoted path so that the shell expands it.
    vorlex_test::RunCommand("rm -f " + vorlex_test::ShellQuote(kept) + "/*.cer");
}

TEST_F(SigValidationInformation, Refusals)
{
    SStore store;
    EXPECT_FALSE(m_pSession->AddValidationInformation(RUV::CObjectPtr<SIG::CCMS>(), RUV::CTime::Now(), store.Make()));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "Signature and DSS parameter must not be null.");
    TBytes const signature = OpensslSign("leaf", "-certfile chain.pem");
    EXPECT_FALSE(m_pSession->AddValidationInformation(CMS(signature), RUV::CTime::Now(), RUV::CObjectPtr<SIG::CDSS>()));
    EXPECT_EQ(LastMessage(), "Signature and DSS parameter must not be null.");
    // A CDSS whose three arrays are all null is refused like a null pointer.
    EXPECT_FALSE(m_pSession->AddValidationInformation(CMS(signature), RUV::CTime::Now(),
                                                      RUV::CObjectPtr<SIG::CDSS>(new SIG::CDSS(nullptr, nullptr, nullptr))));
    EXPECT_EQ(LastMessage(), "Signature and DSS parameter must not be null.");

    // A ContentInfo without content.
    RUV::CObjectPtr<SIG::CDataValue> const pBare = new SIG::CSequence;
    pBare->Add(RUV::CObjectPtr<SIG::CDataValue>(new SIG::CObjectIdentifier("1.2.840.113549.1.7.2")).get());
    RUV::CObjectPtr<SIG::CCMS> const pEmpty = SIG::CCMS::FromValue(pBare.get());
    ASSERT_TRUE(pEmpty);
    EXPECT_FALSE(Add(pEmpty.get(), store.Make()));
    EXPECT_EQ(LastCode(), 0x80300110u);
    EXPECT_EQ(LastMessage(), "The signed data value is missing in the signature but required to embed validation information.");

    // No certificates in the signature.
    EXPECT_FALSE(Add(CMS(OpensslSign("leaf", "-nocerts")).get(), store.Make()));
    EXPECT_EQ(LastCode(), 0x80300110u);
    EXPECT_EQ(LastMessage(), "The signing certificate is missing in the signature but required to embed validation information.");

    // A certificate expired by now that nothing covers.
    EXPECT_FALSE(Add(CMS(OpensslSign("expired", "-certfile chain.pem")).get(), store.Make()));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "The certificate 'Prep Test expired' has expired so validation information cannot be added anymore.");
    // This speaks for the last call only: the expired certificate is refused before the peer is
    // asked anything.
    EXPECT_TRUE(Requests().empty());
    // The refusals share one store, so a single count shows that none of them wrote to it.
    EXPECT_EQ(store.Entries(), 0u);
}

} // namespace
