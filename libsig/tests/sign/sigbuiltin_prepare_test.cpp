// The least signature preparation: the configuration checks, validity at now + 5 s up to
// the first root (told by full Names), validation information 0 only, the chain built once,
// the size formula, and the reserved size against the finished CMS for every key type,
// digest, padding and format, with and without a signature time-stamp: it always fits.
#include <libsig/provider/sigprovider.h>

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruverror.h>

#include <gtest/gtest.h>

#include "sign/sigsign_testutil.h"

#include <string>

namespace {

using namespace sigsign_test;

// 5016 bytes in all: a 9-byte head, 5000 filler bytes and a 7-byte tail. The tests that create a
// finished signature take their document hash from it.
std::string const kDocument = std::string("%PDF-2.0\n") + std::string(5000, 'p') + "\n%%EOF\n";

// The certificates of sigsign_fixtures.py, made once per test program.
std::string const& SignFixtures()
{
    // The lambda runs on the first call only, and its result is kept even when the script failed.
    // A failure is thus not retried: the empty string stays, and later callers see it at once.
    static std::string const s_folder = [] {
        std::string const folder = vorlex_test::NewScratchFolder("sigsign");
        SCommand const made = Run(vorlex_test::Python() + " " +
                                  vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/sigsign_fixtures.py") + " " +
                                  vorlex_test::ShellQuote(folder));
        // The empty string stands for failure. Callers have to test for it and skip before they
        // build a path from the folder.
        return made.nStatus == 0 ? folder : std::string();
    }();
    return s_folder;
}

// Loads a certificate without a private key, which is enough for an issuer in a certificate list.
// Signers go through CertificateWithKey instead.
RUV::CObjectPtr<SIG::BuiltIn::CCertificate> PlainCertificate(std::string const& path)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    RUV::CSlice<unsigned char const> slice(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    return SIG::BuiltIn::CCertificate::Create(slice);
}

// Measures the encoding by walking the tree with a size visitor, without writing any bytes. A null
// tree or a failed walk gives 0, so callers can pass a decode result unchecked and still see a
// mismatch.
uint64_t DerSize(SIG::CDataValue* p)
{
    SIG::CDERSizeComputer computer;
    return p && p->Visit(&computer) ? computer.GetSize() : 0;
}

class SigBuiltInPrepare : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here returns before the session is made and keeps the test body from running, so
        // the bodies can use m_pSession without a check.
        if (!Fixtures().skip.empty())
            GTEST_SKIP() << Fixtures().skip;
        m_pSession = new SIG::BuiltIn::CSession;
    }

    // Prepares through the session with no DSS and narrows the result to the built-in type, whose
    // CMS and time-stamp members the tests read. A refused preparation comes back as null, and the
    // session error then tells the reason.
    RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> Prepare(SIG::CSignatureConfiguration* pConfig)
    {
        RUV::CObjectPtr<SIG::CPreparedSignature> const pPrepared = m_pSession->PrepareSignature(pConfig, NoDSS());
        return RUV::ObjectCast<SIG::BuiltIn::CPreparedSignature*>(pPrepared.get());
    }

    TSession m_pSession;
};

TEST_F(SigBuiltInPrepare, InvalidConfigurations)
{
    // A prepared signature also converts to a configuration pointer. This one is made from a bare
    // size of 10, so it is not null and yet not a configuration that the built-in session can
    // prepare from.
    RUV::CObjectPtr<SIG::CSignatureConfiguration> const pSized = m_pSession->CreatePreparedSignature(10, nullptr, nullptr);
    RUV::CObjectPtr<SIG::CSignatureConfiguration> const pNoCertificate = new SIG::BuiltIn::CSignatureConfiguration({});
    for (SIG::CSignatureConfiguration* pConfig : {static_cast<SIG::CSignatureConfiguration*>(nullptr), pSized.get(),
                                                  pNoCertificate.get()}) {
        // The qualified name switches off virtual dispatch, so the check of the base class itself
        // is tested. The call after the loop takes the ordinary route through the session and must
        // report the same message.
        EXPECT_FALSE(m_pSession->SIG::BuiltIn::CSessionBase::PrepareSignature(pConfig, NoDSS()));
        EXPECT_EQ(LastCode(), 0x80300103u);
        EXPECT_EQ(LastMessage(), "Invalid signature configuration.");
    }
    EXPECT_FALSE(Prepare(pNoCertificate.get()));
    EXPECT_EQ(LastMessage(), "Invalid signature configuration.");
}

TEST_F(SigBuiltInPrepare, ValidityIsTestedFiveSecondsAhead)
{
    std::string const& folder = sigprovider_test::TimedFixtures();
    if (folder.empty())
        GTEST_SKIP() << "the timed certificates could not be made";
    // Valid until 3 s after it was made ("ending": not at now + 5 s) or from then on ("soon":
    // already at now + 5 s).
    for (char const* szName : {"ending", "soon"}) {
        SCOPED_TRACE(szName);
        std::string const bytes = vorlex_test::ReadFile(folder + "/" + szName + ".p12");
        vorlex_test::U16 const password = vorlex_test::U8("secret");
        RUV::CObjectPtr<SIG::BuiltIn::CCertificate> pCertificate;
        RUV::CObjectArray<SIG::BuiltIn::CCertificate*> chain;
        ASSERT_TRUE(SIG::BuiltIn::CCertificate::ParsePkcs12(sigprovider_test::SliceOf(bytes), password.c_str(),
                                                             pCertificate, chain));
        RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig =
            new SIG::BuiltIn::CSignatureConfiguration(pCertificate.get());
        bool const bSoon = std::string(szName) == "soon";
        // With the files made at second 0 and a preparation at second 1, the tested moment is
        // second 6: "ending" stopped at 3 and fails, "soon" began at 3 and passes. A later run
        // expects the same results, but only within the first 3 seconds do they differ from a test
        // against the present time.
        EXPECT_EQ(static_cast<bool>(Prepare(pConfig.get())), bSoon);
        if (!bSoon) {
            EXPECT_EQ(LastCode(), 0x80300103u);
            EXPECT_EQ(LastMessage(), std::string("The certificate 'Timed ") + szName + "' has expired or is not yet valid.");
        }
    }
}

TEST_F(SigBuiltInPrepare, AnIntermediateSharingItsIssuersDisplayNameIsNoRoot)
{
    if (SignFixtures().empty())
        GTEST_SKIP() << "sigsign_fixtures.py failed (python3-cryptography?)";
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const pLeaf =
        CertificateWithKey(SignFixtures() + "/twin-leaf.pem", SignFixtures() + "/twin-leaf.key");
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const pInter = PlainCertificate(SignFixtures() + "/twin-inter.pem");
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const pRoot = PlainCertificate(SignFixtures() + "/twin-root.pem");
    ASSERT_TRUE(pLeaf && pInter && pRoot);
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig =
        new SIG::BuiltIn::CSignatureConfiguration(pLeaf.get());
    // The list supplies the issuers for the chain. Both have to be in it, or the walk could not
    // get from the leaf to the root.
    pConfig->GetCertificateList()->AddCertificate(pInter.get());
    pConfig->GetCertificateList()->AddCertificate(pRoot.get());
    // The walk goes past "Twin CA" issued by "Twin CA" to the expired root behind it.
    EXPECT_FALSE(Prepare(pConfig.get()));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "The certificate 'Twin CA' has expired or is not yet valid.");
    // Both issuers are called "Twin CA", so the message alone does not tell which one was refused.
    // Three entries show that the walk reached the root. Had it stopped at the intermediate, the
    // expired root would not have been tested.
    EXPECT_EQ(pConfig->GetCertificateChain().size(), 3);
}

TEST_F(SigBuiltInPrepare, ASelfSignedSignerStopsTheWalk)
{
    if (SignFixtures().empty())
        GTEST_SKIP() << "sigsign_fixtures.py failed (python3-cryptography?)";
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const pSelf =
        CertificateWithKey(SignFixtures() + "/self.pem", SignFixtures() + "/self.key");
    ASSERT_TRUE(pSelf);
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig =
        new SIG::BuiltIn::CSignatureConfiguration(pSelf.get());
    // It names an OCSP responder, so the document is the default place for validation
    // information; a root needs none.
    EXPECT_EQ(pConfig->GetValidationInformation(), SIG::eValidationEmbedInDocument);
    RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = Prepare(pConfig.get());
    ASSERT_TRUE(pPrepared) << LastMessage();
    EXPECT_EQ(LastCode(), 0u);
    // The certificates are read from the prepared CMS, before anything is signed. The signer is
    // its own root, so it must appear once and not a second time as its issuer.
    TValue const pCertificates = SIG::CSignedData::GetCertificates(SignedDataOf(pPrepared->GetCMS().get()).get());
    ASSERT_TRUE(pCertificates);
    EXPECT_EQ(pCertificates->GetCount(), 1);

    // The digest has to be the one named by the configuration, because the CMS was prepared for
    // that algorithm.
    RUV::CObjectPtr<SIG::CHash> const pHash = DocumentHash(m_pSession.get(), pConfig->GetMessageDigestOID(), kDocument);
    RUV::CObjectPtr<SIG::CSignature> const pSignature = m_pSession->CreateSignature(pConfig.get(), pPrepared.get(), pHash);
    ASSERT_TRUE(pSignature) << LastMessage();
    EXPECT_LE(pSignature->GetSize(), pPrepared->GetSize());
}

TEST_F(SigBuiltInPrepare, OnlyValidationInformationNoneBeyondARoot)
{
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Configuration(m_pSession.get(), "p256");
    ASSERT_TRUE(pConfig);
    // The same configuration is used for all the refused values and then for 0, so a refusal must
    // not leave it unusable. The last check also shows that a success resets the error code.
    for (int nChoice : {1, 2, 3, -1}) {
        SCOPED_TRACE(nChoice);
        pConfig->SetValidationInformation(nChoice);
        EXPECT_FALSE(Prepare(pConfig.get()));
        EXPECT_EQ(LastCode(), 0x80300103u);
        EXPECT_EQ(LastMessage(), "Invalid value of validation information configuration.");
    }
    pConfig->SetValidationInformation(0);
    EXPECT_TRUE(Prepare(pConfig.get())) << LastMessage();
    EXPECT_EQ(LastCode(), 0u);
}

TEST_F(SigBuiltInPrepare, TheChainIsBuiltOncePerConfiguration)
{
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Configuration(m_pSession.get(), "rsa2048");
    ASSERT_TRUE(pConfig);
    EXPECT_FALSE(pConfig->IsChainBuilt());
    RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pFirst = Prepare(pConfig.get());
    ASSERT_TRUE(pFirst);
    EXPECT_TRUE(pConfig->IsChainBuilt());
    ASSERT_EQ(pConfig->GetCertificateChain().size(), 3);
    // The chain runs from the signer through the intermediate to the root, and later code may rely
    // on that order.
    EXPECT_EQ(sigprovider_test::DerOf(pConfig->GetCertificateChain()[0]), Fixtures().Bytes("rsa2048.der"));
    EXPECT_EQ(sigprovider_test::DerOf(pConfig->GetCertificateChain()[1]), Fixtures().Bytes("inter.der"));
    EXPECT_EQ(sigprovider_test::DerOf(pConfig->GetCertificateChain()[2]), Fixtures().Bytes("root.der"));
    // Kept to compare object identity. Equal bytes would not do, since a chain built again would
    // have them too.
    SIG::CCertificate* const pInter = pConfig->GetCertificateChain()[1];
    // A second preparation keeps it: the same objects, not a chain built again.
    RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pSecond = Prepare(pConfig.get());
    ASSERT_TRUE(pSecond);
    ASSERT_EQ(pConfig->GetCertificateChain().size(), 3);
    EXPECT_EQ(pConfig->GetCertificateChain()[1], pInter);
    EXPECT_EQ(pSecond->GetSize(), pFirst->GetSize());
    EXPECT_TRUE(pSecond->GetCertificate() == pConfig->GetCertificate().get());
    EXPECT_FALSE(pSecond->GetTimestampConfiguration());
    EXPECT_FALSE(pSecond->GetPreparedTimestamp());
}

TEST_F(SigBuiltInPrepare, SizeFormula)
{
    struct SCase {
        char const* szKind;
        int nPadding;
        uint64_t nRoom; // besides the RSA modulus
        uint64_t nModulus;
    };
    // The room depends on the padding for RSA keys only: 0 and 2 share 153, while p256 and p521
    // both get 241 whatever the padding or curve. The modulus part grows with the key: 257 is 2048
    // / 8 + 1 and 513 is 4096 / 8 + 1.
    SCase const cases[] = {
        {"rsa2048", 1, 96, 6 + 257}, {"rsa2048", 0, 153, 6 + 257}, {"rsa2048", 2, 153, 6 + 257},
        {"rsa2048", 9, 81, 6 + 257}, {"rsa4096", 1, 96, 6 + 513},  {"p256", 0, 241, 0},
        {"p521", 2, 241, 0},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szKind) + " padding " + std::to_string(c.nPadding));
        RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Configuration(m_pSession.get(), c.szKind);
        ASSERT_TRUE(pConfig);
        pConfig->SetPaddingType(static_cast<SIG::TSignaturePaddingType>(c.nPadding));
        RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = Prepare(pConfig.get());
        ASSERT_TRUE(pPrepared) << LastMessage();
        uint64_t const nTemplate = DerSize(pPrepared->GetCMS().get());
        ASSERT_GT(nTemplate, 0u);
        uint64_t const t = nTemplate + c.nRoom + c.nModulus;
        // One fortieth is added on top, rounded down by integer division. For a template of 1500
        // bytes, rsa2048 with padding 1 gives t = 1500 + 96 + 263 = 1859, then 1859 / 40 = 46, so
        // 1905 bytes are reserved.
        EXPECT_EQ(pPrepared->GetSize(), t + t / 40);
    }
}

TEST_F(SigBuiltInPrepare, TheReservedSizeAlwaysFits)
{
    NEED_TSP_FIXTURES();
    // Declared outside the loops because the session's time-stamp URL points at it: it has to keep
    // running until the last signature is made.
    tsptest::CAuthority authority;
    ASSERT_NE(authority.Port(), 0);
    ASSERT_TRUE(m_pSession->SetTimestampUrl(authority.Url("/tsa").c_str()));
    struct SKind {
        char const* szKind;
        std::vector<int> paddings;
    };
    // The lists hold 11 pairs of key and padding. With two digests, two formats and the time-stamp
    // on or off, that makes 88 signatures. SHA-1 and SHA-512 stand for a short digest of 20 bytes
    // and a long one of 64.
    SKind const kinds[] = {{"rsa2048", {0, 1, 2}}, {"rsa3072", {1, 2}}, {"rsa4096", {0, 1, 2}},
                           {"p256", {0}},         {"p384", {0}},       {"p521", {0}}};
    for (SKind const& kind : kinds) {
        for (int nPadding : kind.paddings) {
            for (SIG::THashAlgorithm hash : {SIG::eHashSHA1, SIG::eHashSHA512}) {
                for (SIG::TSignatureFormat format : {SIG::eAdbePkcs7Detached, SIG::eEtsiCadesDetached}) {
                    for (bool bTimestamp : {false, true}) {
                        SCOPED_TRACE(std::string(kind.szKind) + " padding " + std::to_string(nPadding) + " hash " +
                                     std::to_string(hash) + " format " + std::to_string(format) +
                                     (bTimestamp ? " with time-stamp" : ""));
                        // Each combination gets a fresh configuration, so no setting or built
                        // chain carries over from the one before. All settings are made before the
                        // preparation, which fixes the reserved size from them.
                        RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig =
                            Configuration(m_pSession.get(), kind.szKind);
                        ASSERT_TRUE(pConfig);
                        pConfig->SetPaddingType(static_cast<SIG::TSignaturePaddingType>(nPadding));
                        pConfig->SetHashAlgorithm(hash);
                        pConfig->SetSignatureFormat(format);
                        pConfig->SetAddTimeStamp(bTimestamp);
                        RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = Prepare(pConfig.get());
                        ASSERT_TRUE(pPrepared) << LastMessage();
                        EXPECT_EQ(static_cast<bool>(pPrepared->GetPreparedTimestamp()), bTimestamp);
                        RUV::CObjectPtr<SIG::CHash> const pHash =
                            DocumentHash(m_pSession.get(), pConfig->GetMessageDigestOID(), kDocument);
                        RUV::CObjectPtr<SIG::CSignature> const pSignature =
                            m_pSession->CreateSignature(pConfig.get(), pPrepared.get(), pHash);
                        ASSERT_TRUE(pSignature) << LastMessage();
                        // A shorter CMS is fine, but one byte more than reserved would not fit the
                        // space set aside in the document.
                        EXPECT_LE(pSignature->GetSize(), pPrepared->GetSize());
                        // The finished CMS is the DER of its own tree.
                        TValue const pDecoded = Decode(BytesOf(pSignature.get()));
                        // Measuring the decoded tree again must give the same length, which rules
                        // out trailing bytes or lengths encoded longer than DER allows. A failed
                        // decode shows up here as size 0.
                        EXPECT_EQ(DerSize(pDecoded.get()), pSignature->GetSize());
                    }
                }
            }
        }
    }
}

} // namespace
