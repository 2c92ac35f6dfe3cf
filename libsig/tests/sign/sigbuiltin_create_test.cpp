// Creating CMS signatures and time-stamps: our signatures over a data file's digest for
// every key, hash, padding and format pass openssl cms -verify and show their attributes and
// PSS parameters in openssl cms -cmsout -print; signature time-stamps from a loopback
// authority verify with openssl ts -verify over the signature value; document time-stamps
// are reserved and fetched; and every failure has its text.
#include <libsig/provider/sigprovider.h>
#include <libsig/tsp/sigtsp.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvdate.h>

#include <gtest/gtest.h>

#include "sign/sigsign_testutil.h"

#include <cstring>
#include <string>

namespace {

using namespace sigsign_test;

// The tests use this string both to ask DocumentHash for a digest and, in
// SignFailuresAndTheirTexts, as the digest algorithm expected back from the signed CMS.
char const kSHA256[] = "2.16.840.1.101.3.4.2.1";

// Here the text is just digested and handed to the verify helpers as content, so its bytes matter
// and not its structure. It has 9 + 3000 + 7 = 3016 bytes. Signing and checking must use the same
// string, because one added byte makes the verification fail.
std::string const kDocument = std::string("%PDF-1.7\n") + std::string(3000, 'd') + "\n%%EOF\n";

// A hash whose value cannot be had.
class CBrokenHash : public SIG::CHash {
public:
    // Reports success, and GetOID names a real algorithm, so the missing value is the one thing
    // CreateSignature can object to in this hash.
    bool AddData(void const*, unsigned long) override { return true; }
    char const* GetOID() const override { return "2.16.840.1.101.3.4.2.1"; }

protected:
    // The empty result gives "Invalid hash object value.", a different text from the one for a
    // null hash object.
    TValue OnGetValue() override { return {}; }
};

// The value on the INTEGER line after the first line that holds the text, as openssl's
// ASN.1 dump writes it (":20").
std::string FieldAfter(std::string const& dump, std::string const& text)
{
    size_t const at = dump.find(text);
    // The missing text is returned as the value, so a failing EXPECT_EQ in the caller shows what
    // was not found instead of an empty string.
    if (at == std::string::npos)
        return "(no " + text + ")";
    size_t const integer = dump.find("INTEGER", at);
    // The colon is searched from INTEGER onwards because a dump line has earlier ones: in "12:d=3
    // hl=2 l=1 prim: INTEGER :20" the offset and the "prim" column end in a colon too. A failed
    // search for INTEGER is passed on as npos.
    size_t const colon = integer == std::string::npos ? integer : dump.find(':', integer);
    if (colon == std::string::npos)
        return "(no value)";
    // The colon stays in the result, so expected values are written as ":20". When the last line
    // has no newline, find gives npos, the count becomes huge and substr cuts it at the end of the
    // dump.
    return dump.substr(colon, dump.find('\n', colon) - colon);
}

// Holds a new session for each test and the prepare-then-create path that the successful
// signatures share. TimeStampFailuresAndTheirOrder depends on the new session, because it expects
// that no authority URL has been set yet.
class SigBuiltInCreate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the test body is then not run, so no test meets the
        // session that was not created.
        if (!Fixtures().skip.empty())
            GTEST_SKIP() << Fixtures().skip;
        m_pSession = new SIG::BuiltIn::CSession;
    }

    // Prepares and creates a signature over the document; the prepared size comes out.
    RUV::CObjectPtr<SIG::CSignature> Create(RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const& pConfig,
                                            uint64_t* pReserved = nullptr)
    {
        // The preparation gets no digest: it settles the room for the signature before the
        // document is hashed. CreateSignature then needs that prepared object together with the
        // same configuration, so the two calls cannot change places.
        RUV::CObjectPtr<SIG::CPreparedSignature> const pPrepared = m_pSession->PrepareSignature(pConfig.get(), NoDSS());
        if (!pPrepared) {
            // ASSERT macros cannot be used in a function that returns a value. The failure is
            // recorded here and a null pointer goes back, which callers have to test before they
            // use the signature.
            ADD_FAILURE() << "PrepareSignature: " << LastMessage();
            return {};
        }
        // A success must also leave the last error at zero, or a caller looking at the code would
        // take an earlier failure for this call's.
        EXPECT_EQ(LastCode(), 0u);
        // Handed out before the creation, so the caller has the reserved size even when
        // CreateSignature fails.
        if (pReserved)
            *pReserved = pPrepared->GetSize();
        // The digest algorithm is read from the configuration, so a test that calls
        // SetHashAlgorithm gets a matching document hash without saying so twice.
        RUV::CObjectPtr<SIG::CHash> const pHash =
            DocumentHash(m_pSession.get(), pConfig->GetMessageDigestOID(), kDocument);
        RUV::CObjectPtr<SIG::CSignature> const pSignature = m_pSession->CreateSignature(pConfig.get(), pPrepared, pHash);
        if (!pSignature)
            ADD_FAILURE() << "CreateSignature: " << LastMessage();
        else
            EXPECT_EQ(LastCode(), 0u);
        return pSignature;
    }

    TSession m_pSession;
};

// One row of the signature table. The padding is a plain number cast to the library's type; for
// RSA keys the checks tie 2 to PSS. Some elliptic curve rows carry 1 or 2 as well and must still
// give a signature that verifies.
struct SCase {
    char const* szKind;
    SIG::THashAlgorithm hash;
    int nPadding;
    SIG::TSignatureFormat format;
};

// Looks at every signature in three ways: openssl verifies it, openssl prints it and the text is
// searched, and the library's own decoder counts its parts. A mistake made alike in writing and
// reading the CMS would still show in openssl's view.
TEST_F(SigBuiltInCreate, SignaturesOfEveryKeyHashPaddingAndFormatPassOpensslCmsVerify)
{
    using SIG::eAdbePkcs7Detached;
    using SIG::eEtsiCadesDetached;
    // These 18 rows are a selection, not the full product: each key, hash, padding and format
    // occurs, but not each combination. A new enumerator therefore needs rows of its own.
    SCase const cases[] = {
        {"rsa2048", SIG::eHashSHA256, 0, eAdbePkcs7Detached},  {"rsa2048", SIG::eHashSHA256, 1, eEtsiCadesDetached},
        {"rsa2048", SIG::eHashSHA256, 2, eAdbePkcs7Detached},  {"rsa2048", SIG::eHashSHA384, 2, eEtsiCadesDetached},
        {"rsa2048", SIG::eHashSHA512, 1, eAdbePkcs7Detached},  {"rsa2048", SIG::eHashSHA1, 1, eEtsiCadesDetached},
        {"rsa2048", SIG::eHashSHA3_256, 2, eEtsiCadesDetached}, {"rsa3072", SIG::eHashSHA256, 2, eEtsiCadesDetached},
        {"rsa3072", SIG::eHashSHA512, 0, eAdbePkcs7Detached},  {"rsa4096", SIG::eHashSHA512, 2, eAdbePkcs7Detached},
        {"rsa4096", SIG::eHashSHA256, 1, eEtsiCadesDetached},  {"p256", SIG::eHashSHA256, 0, eAdbePkcs7Detached},
        {"p256", SIG::eHashSHA384, 2, eEtsiCadesDetached},     {"p256", SIG::eHashSHA3_256, 0, eEtsiCadesDetached},
        {"p384", SIG::eHashSHA384, 0, eEtsiCadesDetached},     {"p384", SIG::eHashSHA512, 1, eAdbePkcs7Detached},
        {"p521", SIG::eHashSHA512, 0, eEtsiCadesDetached},     {"p521", SIG::eHashSHA256, 0, eAdbePkcs7Detached},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szKind) + " hash " + std::to_string(c.hash) + " padding " +
                     std::to_string(c.nPadding) + " format " + std::to_string(c.format));
        RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Configuration(m_pSession.get(), c.szKind);
        ASSERT_TRUE(pConfig) << LastMessage();
        pConfig->SetHashAlgorithm(c.hash);
        pConfig->SetPaddingType(static_cast<SIG::TSignaturePaddingType>(c.nPadding));
        pConfig->SetSignatureFormat(c.format);
        uint64_t nReserved = 0;
        RUV::CObjectPtr<SIG::CSignature> const pSignature = Create(pConfig, &nReserved);
        // An ASSERT leaves the whole test, so the rows after a signature that could not be made
        // are not run. The EXPECT checks below let the loop go on.
        ASSERT_TRUE(pSignature);
        std::string const der = BytesOf(pSignature.get());
        // It fits the room reserved for it.
        EXPECT_LE(der.size(), nReserved);

        // The signature is detached: the CMS does not carry the document, so openssl must be given
        // the content beside it.
        SCommand const verified = CmsVerify(der, kDocument);
        EXPECT_EQ(verified.nStatus, 0) << verified.out;
        EXPECT_NE(verified.out.find("Verification successful"), std::string::npos) << verified.out;
        // Any other content fails.
        SCommand const refused = CmsVerify(der, kDocument + " ");
        // The single added space changes the digest, so it no longer matches the signed
        // messageDigest attribute. This shows that the success above depends on the content.
        EXPECT_NE(refused.nStatus, 0) << refused.out;

        SCommand const printed = CmsPrint(der);
        // Without a successful dump the searches below would report many missing names for one
        // cause, so the test stops here.
        ASSERT_EQ(printed.nStatus, 0) << printed.out;
        EXPECT_NE(printed.out.find("contentType"), std::string::npos);
        EXPECT_NE(printed.out.find("messageDigest"), std::string::npos);
        EXPECT_NE(printed.out.find("signingCertificateV2"), std::string::npos);
        // Compares two truths, so it fails both when an adbe.pkcs7.detached signature lacks the
        // signing time and when a CAdES signature has one.
        EXPECT_EQ(printed.out.find("signingTime") != std::string::npos, c.format == eAdbePkcs7Detached);
        // The first letter tells RSA names such as "rsa2048" from curve names such as "p256". The
        // row with p256 and padding 2 thus skips the PSS checks, since ECDSA has no such
        // parameters.
        if (c.szKind[0] == 'r' && c.nPadding == 2) {
            EXPECT_NE(printed.out.find("rsassaPss"), std::string::npos) << printed.out;
            // The salt is expected to be as long as the digest: 48 bytes for SHA-384, 64 for
            // SHA-512 and 32 for SHA-256 and SHA3-256. The last case is a catch-all, so a PSS row
            // with SHA-1, whose digest has 20 bytes, would need a case of its own.
            int const nDigest = c.hash == SIG::eHashSHA384 ? 48 : c.hash == SIG::eHashSHA512 ? 64 : 32;
            // openssl dumps the parameters: MGF1 over the digest, salt, trailer field 1.
            char szSalt[8];
            // Written in hexadecimal as openssl does: 32 becomes ":20", 48 becomes ":30" and 64
            // becomes ":40".
            std::snprintf(szSalt, sizeof szSalt, ":%02X", nDigest);
            EXPECT_NE(printed.out.find(":mgf1"), std::string::npos) << printed.out;
            // In the PSS parameters the context tag 2 holds the salt length and tag 3 the trailer
            // field. FieldAfter starts at the tag and takes the next INTEGER, so the two values
            // cannot be mixed up.
            EXPECT_EQ(FieldAfter(printed.out, "cont [ 2 ]"), szSalt) << printed.out;
            EXPECT_EQ(FieldAfter(printed.out, "cont [ 3 ]"), ":01") << printed.out;
        }

        // The CMS holds the leaf, the intermediate and the root, and one digest algorithm.
        TValue const pCMS = Decode(der);
        ASSERT_TRUE(pCMS);
        TValue const pSignedData = SIG::CCMS::GetSignedData(pCMS.get());
        TValue const pCertificates = SIG::CSignedData::GetCertificates(pSignedData.get());
        ASSERT_TRUE(pCertificates);
        EXPECT_EQ(pCertificates->GetCount(), 3);
        // The members of SignedData go by position: 0 is the version and 1 the set of digest
        // algorithms.
        ASSERT_TRUE(pSignedData->GetAt(1));
        EXPECT_EQ(pSignedData->GetAt(1)->GetCount(), 1);
        // No time-stamp was asked for, and a token would be the reason for unsigned attributes;
        // SignatureTimeStampVerifiesOverTheSignatureValue checks the opposite case.
        EXPECT_FALSE(SIG::CSignedData::GetUnsignedAttributes(SignedDataOf(pCMS.get()).get()));
    }
}

// One key signing again and again with changing digests and paddings: each signature is
// made with the digest and padding of its own call, not with those of an earlier one.
TEST_F(SigBuiltInCreate, OneKeySigningInTurnWithOtherDigestsAndPaddings)
{
    // The order of the rows is the test: each turn differs in hash or padding from the turn before
    // it with the same key. The RSA key goes from padding 1 to 2 and back, then from SHA-384 to
    // SHA-256; the P-256 key goes from SHA-256 to SHA-384 and back.
    struct {
        char const* szKind;
        SIG::THashAlgorithm hash;
        int nPadding;
    } const turns[] = {
        {"rsa2048", SIG::eHashSHA256, 1}, {"rsa2048", SIG::eHashSHA256, 2}, {"rsa2048", SIG::eHashSHA256, 1},
        {"rsa2048", SIG::eHashSHA384, 2}, {"rsa2048", SIG::eHashSHA256, 2}, {"p256", SIG::eHashSHA256, 0},
        {"p256", SIG::eHashSHA384, 0},    {"p256", SIG::eHashSHA256, 0},
    };
    // Each key gets one configuration that serves all its turns. A new one per turn could hide
    // settings or key state left behind by an earlier signature.
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> pRsa = Configuration(m_pSession.get(), "rsa2048");
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> pEc = Configuration(m_pSession.get(), "p256");
    ASSERT_TRUE(pRsa && pEc) << LastMessage();
    for (auto const& turn : turns) {
        SCOPED_TRACE(std::string(turn.szKind) + " hash " + std::to_string(turn.hash) + " padding " +
                     std::to_string(turn.nPadding));
        RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const& pConfig = turn.szKind[0] == 'r' ? pRsa : pEc;
        pConfig->SetHashAlgorithm(turn.hash);
        pConfig->SetPaddingType(static_cast<SIG::TSignaturePaddingType>(turn.nPadding));
        RUV::CObjectPtr<SIG::CSignature> const pSignature = Create(pConfig);
        ASSERT_TRUE(pSignature);
        std::string const der = BytesOf(pSignature.get());
        SCommand const verified = CmsVerify(der, kDocument);
        EXPECT_EQ(verified.nStatus, 0) << verified.out;
        SCommand const printed = CmsPrint(der);
        ASSERT_EQ(printed.nStatus, 0) << printed.out;
        // For RSA the dump must name PSS exactly when this turn asked for padding 2. For the curve
        // key the hash shows in the name of the signature algorithm, so a digest kept from the
        // previous turn would give the wrong name.
        if (turn.szKind[0] == 'r')
            EXPECT_EQ(printed.out.find("rsassaPss") != std::string::npos, turn.nPadding == 2) << printed.out;
        else
            EXPECT_NE(printed.out.find(turn.hash == SIG::eHashSHA384 ? "ecdsa-with-SHA384" : "ecdsa-with-SHA256"),
                      std::string::npos)
                << printed.out;
    }
}

// Takes the clock before and after the creation and expects the returned date between the two
// readings. For adbe.pkcs7.detached the signed attribute must hold the same date; for CAdES the
// returned object is where the caller gets it from.
TEST_F(SigBuiltInCreate, SigningTimeIsTheReturnedDate)
{
    for (SIG::TSignatureFormat format : {SIG::eAdbePkcs7Detached, SIG::eEtsiCadesDetached}) {
        SCOPED_TRACE(format);
        RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Configuration(m_pSession.get(), "p256");
        ASSERT_TRUE(pConfig);
        pConfig->SetSignatureFormat(format);
        RUV::CTime const before = RUV::CTime::Now();
        RUV::CObjectPtr<SIG::CSignature> const pSignature = Create(pConfig);
        ASSERT_TRUE(pSignature);
        RUV::CTime const after = RUV::CTime::Now();
        // GetDate is called on the built-in class, hence the cast. The result is a plain pointer
        // that owns nothing, so pSignature has to stay alive while it is used.
        auto* const pBuiltIn = RUV::ObjectCast<SIG::BuiltIn::CSignature*>(pSignature.get());
        ASSERT_TRUE(pBuiltIn);
        RUV::CDate const date = pBuiltIn->GetDate();
        EXPECT_TRUE(date.IsValid());
        EXPECT_GE(date.GetTime().GetSeconds(), before.GetSeconds());
        EXPECT_LE(date.GetTime().GetSeconds(), after.GetSeconds());

        TValue const pCMS = Decode(BytesOf(pSignature.get()));
        // This OID is the signingTime attribute of CMS.
        TValue const pTime = SIG::CSignedData::GetSignedAttribute(SignedDataOf(pCMS.get()).get(), "1.2.840.113549.1.9.5");
        if (format == SIG::eEtsiCadesDetached) {
            EXPECT_FALSE(pTime);
        } else {
            ASSERT_TRUE(pTime);
            // The trailing underscore is needed because signed is a keyword.
            RUV::CDate signed_;
            ASSERT_TRUE(pTime->GetDate(signed_));
            // Equality, not closeness: the returned date and the attribute must come from one
            // reading of the clock. Two readings could fall on either side of a second.
            EXPECT_TRUE(signed_ == date);
        }
    }
}

TEST_F(SigBuiltInCreate, SignatureTimeStampVerifiesOverTheSignatureValue)
{
    NEED_TSP_FIXTURES();
    tsptest::CAuthority authority;
    // A port of zero counts as an authority that is not listening, and no URL built from it could
    // work.
    ASSERT_NE(authority.Port(), 0);
    for (char const* szKind : {"rsa2048", "rsa3072", "rsa4096", "p256", "p384", "p521"}) {
        for (SIG::TSignatureFormat format : {SIG::eAdbePkcs7Detached, SIG::eEtsiCadesDetached}) {
            SCOPED_TRACE(std::string(szKind) + " format " + std::to_string(format));
            // The URL must be set before Create, because PrepareSignature already fails without
            // one when a time-stamp is wanted.
            EXPECT_TRUE(m_pSession->SetTimestampUrl(authority.Url("/tsa").c_str()));
            RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Configuration(m_pSession.get(), szKind);
            ASSERT_TRUE(pConfig);
            // Must be on before the preparation, which reserves the room for the token. A
            // signature prepared without it is refused in the creation.
            pConfig->SetAddTimeStamp(true);
            pConfig->SetSignatureFormat(format);
            uint64_t nReserved = 0;
            RUV::CObjectPtr<SIG::CSignature> const pSignature = Create(pConfig, &nReserved);
            ASSERT_TRUE(pSignature);
            std::string const der = BytesOf(pSignature.get());
            // The signature now contains the token, so the reserved size must have covered both.
            EXPECT_LE(der.size(), nReserved);
            // The token is added as an unsigned attribute, outside what the signer's key signed,
            // so the signature must verify just as it does without one.
            SCommand const verified = CmsVerify(der, kDocument);
            EXPECT_EQ(verified.nStatus, 0) << verified.out;

            // Exactly one unsigned attribute, the token, over the signature value's content.
            TValue const pCMS = Decode(der);
            TValue const pSignedDataNode = SignedDataOf(pCMS.get());
            TValue const pUnsigned = SIG::CSignedData::GetUnsignedAttributes(pSignedDataNode.get());
            ASSERT_TRUE(pUnsigned);
            ASSERT_EQ(pUnsigned->GetCount(), 1);
            // This OID is the signature time-stamp attribute. Its value is a set, and exactly one
            // token is expected in it.
            TValue const pTokens =
                SIG::CSignedData::GetUnsignedAttribute(pSignedDataNode.get(), "1.2.840.113549.1.9.16.2.14");
            ASSERT_TRUE(pTokens && pTokens->GetCount() == 1);
            std::string const token = Der(pTokens->GetAt(0));
            std::string const value = BytesOf(SIG::CSignedData::GetSignature(pSignedDataNode.get()).get());
            // TokenVerify is given a digest, not the data. The test works it out from the
            // signature bytes it read from the CMS, so openssl compares the token with a value the
            // library did not supply.
            SCommand const checked = TokenVerify(token, Sha256Hex(value));
            EXPECT_EQ(checked.nStatus, 0) << checked.out;
            EXPECT_NE(checked.out.find("Verification: OK"), std::string::npos) << checked.out;
            // Not over anything else.
            SCommand const other = TokenVerify(token, Sha256Hex(value + "x"));
            EXPECT_NE(other.nStatus, 0) << other.out;

            // The returned date is the token's generation time.
            RUV::CObjectPtr<SIG::CTSTInfo> const pInfo =
                SIG::CTSTInfo::Create(SIG::CCMS::FromValue(pTokens->GetAt(0)));
            ASSERT_TRUE(pInfo);
            RUV::CDate genTime;
            ASSERT_TRUE(pInfo->GetGenTime(genTime));
            auto* const pBuiltIn = RUV::ObjectCast<SIG::BuiltIn::CSignature*>(pSignature.get());
            EXPECT_TRUE(pBuiltIn->GetDate() == genTime);
        }
    }
}

TEST_F(SigBuiltInCreate, DocumentTimeStampsAreReservedAndFetched)
{
    NEED_TSP_FIXTURES();
    tsptest::CAuthority authority;
    ASSERT_NE(authority.Port(), 0);
    ASSERT_TRUE(m_pSession->SetTimestampUrl(authority.Url("/tsa").c_str()));
    RUV::CObjectPtr<SIG::CTimestampConfiguration> const pConfig = new SIG::BuiltIn::CTimestampConfiguration;

    // No document hash exists yet, so the preparation asks the authority for a sample token just
    // to learn how large an answer is. The checks below measure that sample.
    RUV::CObjectPtr<SIG::CPreparedSignature> const pPrepared = m_pSession->PrepareTimestamp(pConfig, NoDSS());
    ASSERT_TRUE(pPrepared) << LastMessage();
    EXPECT_EQ(LastCode(), 0u);
    // n + n / 40 of the sample's token, as the authority answered it.
    tsptest::Bytes const answer = authority.LastAnswer();
    TValue const pSample = Decode(std::string(answer.begin(), answer.end()));
    // A time-stamp response is a status followed by the token, so index 1 is the token and the
    // status does not count towards the size.
    ASSERT_TRUE(pSample && pSample->GetAt(1));
    uint64_t const n = Der(pSample->GetAt(1)).size();
    // The margin is a whole-number division: a token of 6010 bytes gets 6010 / 40 = 150 more, 6160
    // in all. It leaves room for a real token a little longer than the sample.
    EXPECT_EQ(pPrepared->GetSize(), n + n / 40);
    // The second preparation is answered from the cache.
    size_t const nRequests = authority.Requests();
    RUV::CObjectPtr<SIG::CPreparedSignature> const pAgain = m_pSession->PrepareTimestamp(pConfig, NoDSS());
    ASSERT_TRUE(pAgain);
    EXPECT_EQ(pAgain->GetSize(), pPrepared->GetSize());
    EXPECT_EQ(authority.Requests(), nRequests);

    RUV::CObjectPtr<SIG::CHash> const pHash = DocumentHash(m_pSession.get(), kSHA256, kDocument);
    RUV::CObjectPtr<SIG::CSignature> const pToken = m_pSession->CreateTimestamp(pConfig, pPrepared, pHash);
    ASSERT_TRUE(pToken) << LastMessage();
    EXPECT_EQ(LastCode(), 0u);
    // Exactly one more request: the sample was fetched before this hash was known, so the token
    // for the document has to be asked for anew.
    EXPECT_EQ(authority.Requests(), nRequests + 1);
    std::string const token = BytesOf(pToken.get());
    EXPECT_LE(token.size(), pPrepared->GetSize());
    // A document time-stamp covers the digest of the document itself, whereas a signature
    // time-stamp covers the signature value.
    SCommand const checked = TokenVerify(token, Sha256Hex(kDocument));
    EXPECT_EQ(checked.nStatus, 0) << checked.out;
    EXPECT_NE(checked.out.find("Verification: OK"), std::string::npos) << checked.out;
    RUV::CObjectPtr<SIG::CTSTInfo> const pInfo = SIG::CTSTInfo::Create(SIG::CCMS::FromValue(Decode(token).get()));
    ASSERT_TRUE(pInfo);
    RUV::CDate genTime;
    ASSERT_TRUE(pInfo->GetGenTime(genTime));
    EXPECT_TRUE(RUV::ObjectCast<SIG::BuiltIn::CSignature*>(pToken.get())->GetDate() == genTime);

    // A token for another digest is refused.
    ASSERT_TRUE(m_pSession->SetTimestampUrl(authority.Url("/other").c_str()));
    EXPECT_FALSE(m_pSession->CreateTimestamp(pConfig, pPrepared, DocumentHash(m_pSession.get(), kSHA256, kDocument)));
    EXPECT_EQ(LastCode(), 0x80301018u);
}

TEST_F(SigBuiltInCreate, TimeStampFailuresAndTheirOrder)
{
    RUV::CObjectPtr<SIG::CTimestampConfiguration> const pConfig = new SIG::BuiltIn::CTimestampConfiguration;
    RUV::CObjectPtr<SIG::CHash> const pHash = DocumentHash(m_pSession.get(), kSHA256, kDocument);

    // No URL yet: reported even with a hash; the hash is reported first.
    EXPECT_FALSE(m_pSession->CreateTimestamp(pConfig, {}, pHash));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "Time-stamp authority URL not set.");
    // This call has two faults, no hash and no URL, and its text shows which is looked at first.
    // With the next call the order is configuration, hash, URL. Callers see these texts, so moving
    // a check changes the message they get.
    EXPECT_FALSE(m_pSession->CreateTimestamp(pConfig, {}, {}));
    EXPECT_EQ(LastMessage(), "Hash object must not be null.");
    EXPECT_FALSE(m_pSession->CreateTimestamp({}, {}, {}));
    EXPECT_EQ(LastMessage(), "Invalid time-stamp configuration.");
    EXPECT_FALSE(m_pSession->PrepareTimestamp(pConfig, NoDSS()));
    EXPECT_EQ(LastMessage(), "Time-stamp authority URL not set.");
    EXPECT_FALSE(m_pSession->PrepareTimestamp({}, NoDSS()));
    EXPECT_EQ(LastMessage(), "Invalid time-stamp configuration.");

    // A signature asking for a time-stamp without an authority fails in the preparation.
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pSignatureConfig = Configuration(m_pSession.get(), "p256");
    ASSERT_TRUE(pSignatureConfig);
    pSignatureConfig->SetAddTimeStamp(true);
    EXPECT_FALSE(m_pSession->PrepareSignature(pSignatureConfig.get(), NoDSS()));
    EXPECT_EQ(LastMessage(), "Time-stamp authority URL not set.");

    // And one prepared without room for it fails in the creation.
    pSignatureConfig->SetAddTimeStamp(false);
    // Prepared while no time-stamp is asked for, so it has no part for one. The flag is then
    // turned on in the same configuration object, and the two no longer agree.
    RUV::CObjectPtr<SIG::CPreparedSignature> const pPrepared = m_pSession->PrepareSignature(pSignatureConfig.get(), NoDSS());
    ASSERT_TRUE(pPrepared);
    pSignatureConfig->SetAddTimeStamp(true);
    // The session still has no authority URL, yet the missing prepared time-stamp is what gets
    // reported: that check comes before any use of the URL.
    EXPECT_FALSE(m_pSession->CreateSignature(pSignatureConfig.get(), pPrepared, pHash));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "Prepared signature object is missing prepared time-stamp.");
}

TEST_F(SigBuiltInCreate, CreateSignatureFailuresAndTheirTexts)
{
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Configuration(m_pSession.get(), "p256");
    ASSERT_TRUE(pConfig);
    // These three objects are valid together. Each row below replaces one of them, so its text can
    // be traced to a single cause.
    RUV::CObjectPtr<SIG::CPreparedSignature> const pPrepared = m_pSession->PrepareSignature(pConfig.get(), NoDSS());
    ASSERT_TRUE(pPrepared);
    RUV::CObjectPtr<SIG::CHash> const pHash = DocumentHash(m_pSession.get(), kSHA256, kDocument);
    RUV::CObjectPtr<SIG::CHash> const pBroken = new CBrokenHash;
    // A configuration that stands for a size of 100 bytes and has no certificate to sign with.
    RUV::CObjectPtr<SIG::CSignatureConfiguration> const pSized = m_pSession->CreatePreparedSignature(100, nullptr, nullptr);
    // Has a size but was not made by PrepareSignature, so there is no CMS in it to fill.
    RUV::CObjectPtr<SIG::CPreparedSignature> const pEmpty = new SIG::BuiltIn::CPreparedSignature(10);

    struct SFailure {
        char const* szName;
        RUV::CObjectPtr<SIG::CSignatureConfiguration> pConfig;
        RUV::CObjectPtr<SIG::CPreparedSignature> pPrepared;
        RUV::CObjectPtr<SIG::CHash> pHash;
        std::string text;
    };
    SFailure const failures[] = {
        {"no configuration", {}, pPrepared, pHash, "Invalid signature configuration object."},
        {"prepared configuration", pSized, pPrepared, pHash,
         "The prepared signature configuration cannot be used for the method Sign() but only for "
         "AddPreparedSignature()."},
        {"no prepared signature", pConfig.get(), {}, pHash, "Invalid prepared signature object."},
        {"prepared signature without CMS", pConfig.get(), pEmpty, pHash, "Invalid prepared signature object."},
        {"no hash", pConfig.get(), pPrepared, {}, "Hash object must not be null."},
        {"hash without value", pConfig.get(), pPrepared, pBroken, "Invalid hash object value."},
    };
    for (SFailure const& f : failures) {
        SCOPED_TRACE(f.szName);
        EXPECT_FALSE(m_pSession->CreateSignature(f.pConfig, f.pPrepared, f.pHash));
        EXPECT_EQ(LastCode(), 0x80300103u);
        EXPECT_EQ(LastMessage(), f.text);
    }
    // The base class takes a prepared configuration for one of another kind.
    EXPECT_FALSE(m_pSession->SIG::BuiltIn::CSessionBase::CreateSignature(pSized, pPrepared, pHash));
    EXPECT_EQ(LastMessage(), "Invalid signature configuration object.");

    // A certificate without its key.
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const pKeyless = sigprovider_test::CertificateFile("p256.der");
    ASSERT_TRUE(pKeyless);
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pKeylessConfig =
        new SIG::BuiltIn::CSignatureConfiguration(pKeyless.get());
    RUV::CObjectPtr<SIG::CPreparedSignature> const pKeylessPrepared =
        m_pSession->PrepareSignature(pKeylessConfig.get(), NoDSS());
    ASSERT_TRUE(pKeylessPrepared) << LastMessage();
    EXPECT_FALSE(m_pSession->CreateSignature(pKeylessConfig.get(), pKeylessPrepared, pHash));
    EXPECT_EQ(LastCode(), 0x80300105u);
    EXPECT_EQ(LastMessage(), "Private key of certificate 'Signer p256' not found.");

    // A hash the signer cannot sign with: the error of SignHash comes through.
    pConfig->SetHashAlgorithm(SIG::eHashMD5);
    // The preparation accepts MD5 and the refusal comes when the digest is to be signed. A new
    // prepared object and an MD5 hash are used so that all three arguments agree and no other
    // check can step in.
    RUV::CObjectPtr<SIG::CPreparedSignature> const pMd5Prepared = m_pSession->PrepareSignature(pConfig.get(), NoDSS());
    ASSERT_TRUE(pMd5Prepared);
    EXPECT_FALSE(m_pSession->CreateSignature(pConfig.get(), pMd5Prepared,
                                             DocumentHash(m_pSession.get(), "1.2.840.113549.2.5", kDocument)));
    EXPECT_EQ(LastCode(), 0x80300113u);
    EXPECT_EQ(LastMessage(), "Unsupported hash algorithm 1.2.840.113549.2.5 for ECDSA.");
}

TEST_F(SigBuiltInCreate, SignFailuresAndTheirTexts)
{
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Configuration(m_pSession.get(), "p256");
    ASSERT_TRUE(pConfig);
    RUV::CObjectPtr<SIG::CHash> const pHash = DocumentHash(m_pSession.get(), kSHA256, kDocument);
    // Sign is called directly from here on, without CreateSignature, so that the CMS can be
    // damaged one part at a time while hash and key stay valid.
    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pKey = m_pSession->GetPrivateKey(pConfig->GetCertificate());
    ASSERT_TRUE(pKey);

    EXPECT_FALSE(m_pSession->Sign({}, pHash, pKey, SIG::eSignaturePaddingDefault, nullptr));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "CMS and hash parameter must not be null.");

    // Has the content type but not the content that should follow it, so FromValue still gives an
    // object and Sign finds no signed data.
    TValue const pBare = new SIG::CSequence();
    pBare->Add(TValue(new SIG::CObjectIdentifier("1.2.840.113549.1.7.2")));
    RUV::CObjectPtr<SIG::CCMS> const pEmpty = SIG::CCMS::FromValue(pBare.get());
    ASSERT_TRUE(pEmpty);
    EXPECT_FALSE(m_pSession->Sign(pEmpty, pHash, pKey, SIG::eSignaturePaddingDefault, nullptr));
    EXPECT_EQ(LastCode(), 0x80300110u);
    EXPECT_EQ(LastMessage(), "CMS is missing signed data.");

    // A ContentInfo whose SignedData has no SignerInfo.
    TValue const pContentInfo = new SIG::CSequence();
    pContentInfo->Add(TValue(new SIG::CObjectIdentifier("1.2.840.113549.1.7.2")));
    TValue const pWrapper = new SIG::CStructValue(SIG::eClassContextSpecific, 0);
    TValue const pSignedData = new SIG::CSequence();
    pSignedData->Add(TValue(new SIG::CIntegerValue(1)));
    pSignedData->Add(TValue(new SIG::CSet()));
    pSignedData->Add(TValue(new SIG::CSequence()));
    // The optional certificates are left out, so the empty set of SignerInfos is at index 3 here.
    // In a full CMS that index belongs to the certificates.
    pSignedData->Add(TValue(new SIG::CSet()));
    pWrapper->Add(pSignedData);
    pContentInfo->Add(pWrapper);
    RUV::CObjectPtr<SIG::CCMS> const pNoSigner = SIG::CCMS::FromValue(pContentInfo.get());
    EXPECT_FALSE(m_pSession->Sign(pNoSigner, pHash, pKey, SIG::eSignaturePaddingDefault, nullptr));
    EXPECT_EQ(LastCode(), 0x80300110u);
    EXPECT_EQ(LastMessage(), "CMS is missing signed info.");

    // A SignerInfo of six NULLs: no signed attributes to fill, and nothing is signed.
    TValue const pSignerInfos = pSignedData->GetAt(3);
    TValue const pNullSigner = new SIG::CSequence();
    // Six is the number of fields of a SignerInfo with signed attributes: version, signer, digest
    // algorithm, signed attributes, signature algorithm and signature. The count is right, so the
    // check goes on to the attributes and fails there.
    for (int i = 0; i < 6; ++i)
        pNullSigner->Add(TValue(new SIG::CNullValue()));
    pSignerInfos->Add(pNullSigner);
    EXPECT_FALSE(m_pSession->Sign(pNoSigner, pHash, pKey, SIG::eSignaturePaddingDefault, nullptr));
    EXPECT_EQ(LastCode(), 0x80300110u);
    EXPECT_EQ(LastMessage(), "CMS is missing signed attributes.");
    // Too short a SignerInfo counts as none.
    pNullSigner->SetAt(5, nullptr);
    TValue const pShortSigner = new SIG::CSequence();
    pShortSigner->Add(TValue(new SIG::CIntegerValue(1)));
    pSignerInfos->Add(pShortSigner);
    EXPECT_FALSE(m_pSession->Sign(pNoSigner, pHash, pKey, SIG::eSignaturePaddingDefault, nullptr));
    EXPECT_EQ(LastMessage(), "CMS is missing signed info.");

    // Filled in place: digest algorithm, message digest and the signature.
    RUV::CObjectPtr<SIG::CPreparedSignature> const pPrepared = m_pSession->PrepareSignature(pConfig.get(), NoDSS());
    // The CMS can be reached through the built-in class. Sign writes into that same object, so the
    // results below are read from it again.
    auto* const pBuiltIn = RUV::ObjectCast<SIG::BuiltIn::CPreparedSignature*>(pPrepared.get());
    ASSERT_TRUE(pBuiltIn && pBuiltIn->GetCMS());
    RUV::CDate date;
    ASSERT_TRUE(m_pSession->Sign(pBuiltIn->GetCMS(), pHash, pKey, SIG::eSignaturePaddingDefault, &date));
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_TRUE(date.IsValid());
    TValue const pSignedDataNode = SignedDataOf(pBuiltIn->GetCMS().get());
    TValue const pDigest = SIG::CSignedData::GetSignedAttribute(pSignedDataNode.get(), "1.2.840.113549.1.9.4");
    // The messageDigest attribute must hold the document hash itself; the signature covers the
    // attributes, and this value ties them to the document.
    EXPECT_EQ(BytesOf(pDigest.get()), BytesOf(pHash->GetValue().get()));
    char szOID[64] = {};
    EXPECT_TRUE(SIG::CAlgorithmIdentifier::GetOID(SIG::CSignedData::GetDigestAlgorithm(pSignedDataNode.get()).get(), szOID,
                                                  sizeof szOID));
    EXPECT_STREQ(szOID, kSHA256);
    EXPECT_TRUE(SIG::CAlgorithmIdentifier::GetOID(SIG::CSignedData::GetSignatureAlgorithm(pSignedDataNode.get()).get(),
                                                  szOID, sizeof szOID));
    // This OID is ECDSA with SHA-256: the hash and the kind of key together decide it, with the
    // padding left at its default.
    EXPECT_STREQ(szOID, "1.2.840.10045.4.3.2");
}

TEST_F(SigBuiltInCreate, ExternalAndPreparedConfigurations)
{
    std::string const external = "external signature bytes";
    RUV::CObjectPtr<SIG::CSignatureConfiguration> const pExternal =
        m_pSession->ReadExternalSignature(reinterpret_cast<unsigned char const*>(external.data()), external.size());
    RUV::CObjectPtr<SIG::CPreparedSignature> const pPrepared = m_pSession->PrepareSignature(pExternal, NoDSS());
    ASSERT_TRUE(pPrepared);
    EXPECT_EQ(LastCode(), 0u);
    // The bytes are ready, so the reserved size is exactly their length, 24, with no margin.
    EXPECT_EQ(pPrepared->GetSize(), external.size());
    // Whatever the prepared signature and hash are.
    RUV::CObjectPtr<SIG::CSignature> const pSignature = m_pSession->CreateSignature(pExternal, {}, {});
    ASSERT_TRUE(pSignature);
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(BytesOf(pSignature.get()), external);
    // The bytes are no CMS and hold no signing time, yet the signature must still report a valid
    // date.
    EXPECT_TRUE(RUV::ObjectCast<SIG::BuiltIn::CSignature*>(pSignature.get())->GetDate().IsValid());

    RUV::CObjectPtr<SIG::CSignatureConfiguration> const pSized =
        m_pSession->CreatePreparedSignature(12345, nullptr, "adbe.pkcs7.detached");
    RUV::CObjectPtr<SIG::CPreparedSignature> const pSizedPrepared = m_pSession->PrepareSignature(pSized, NoDSS());
    ASSERT_TRUE(pSizedPrepared);
    EXPECT_EQ(LastCode(), 0u);
    // The preparation gives back the size that the configuration was made with. CreateSignature
    // refuses this kind of configuration, as CreateSignatureFailuresAndTheirTexts shows, so
    // preparing is as far as it goes here.
    EXPECT_EQ(pSizedPrepared->GetSize(), 12345u);
}

} // namespace
