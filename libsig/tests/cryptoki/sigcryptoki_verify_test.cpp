// Verifying on the token against the scripted module, whose verdicts are OpenSSL's: the
// temporary public key and its single destruction, the two PKCS#1 v1.5 encodings, the
// RSASSA-PSS parameter checks, raw RSA with the software PSS check, ECDSA, and the texts.
#include "cryptoki/sigcryptoki_token_testutil.h"

#include <libsig/asn1/sigasn1message.h>
#include <libsig/cms/sigcms.h>

#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <tuple>

using namespace sigcryptoki_token_test;

namespace {

// Each test scripts a fake PKCS#11 token, signs kData with a fixture key through OpenSSL, has the
// token's session verify the signature, and then checks the verdict, the last error and the calls
// the module logged. The ASN.1 helpers build the algorithm identifiers and DigestInfo values,
// including odd ones OpenSSL would not write. The fixture's Verify clears the token log first, so
// log checks after it concern that one verification; log captures add up over the whole scope they
// live in. A wrong signature is false with code 0, while a check that could not be made is false
// with an error code and usually a text.
char const kRSA[] = "1.2.840.113549.1.1.1";
char const kPSS[] = "1.2.840.113549.1.1.10";
char const kMGF1[] = "1.2.840.113549.1.1.8";
char const kEcdsaSha256[] = "1.2.840.10045.4.3.2";
char const kEcdsaSha384[] = "1.2.840.10045.4.3.3";

// DigestOf and HashOf both run over this string, so the digest OpenSSL signs and the hash given to
// the session agree.
std::string const kData = "The signed bytes of a document.";

using TValue = RUV::CObjectPtr<SIG::CDataValue>;

// Explicit tagging: the inner value keeps its own tag inside the context-specific one. In DER,
// Explicit(2, INTEGER 32) is a2 03 02 01 20.
TValue Explicit(int nTag, TValue const& pValue)
{
    TValue const pWrapper = new SIG::CStructValue(SIG::eClassContextSpecific, nTag);
    pWrapper->Add(pValue);
    return pWrapper;
}

// RSASSA-PSS-params with the fields given (null or negative: left out).
TValue PssAlgorithm(char const* szHash, char const* szMgf, char const* szMgfHash, int nSalt, int nTrailer)
{
    // The fields go in by ascending tag, the order the SEQUENCE prescribes. With every field left
    // out the SEQUENCE is empty and the standard's defaults apply: SHA-1, MGF1 with SHA-1, salt
    // 20, trailer 1.
    TValue const pParams = new SIG::CSequence();
    if (szHash)
        pParams->Add(Explicit(0, new SIG::CAlgorithmIdentifier(szHash)));
    // szMgfHash is read only when szMgf is given; it becomes the parameter of the mask generation
    // algorithm.
    if (szMgf)
        pParams->Add(Explicit(1, new SIG::CAlgorithmIdentifier(szMgf, new SIG::CAlgorithmIdentifier(szMgfHash))));
    // Zero is a legal salt length, so a negative number, not zero, means absent.
    if (nSalt >= 0)
        pParams->Add(Explicit(2, new SIG::CIntegerValue(nSalt)));
    if (nTrailer >= 0)
        pParams->Add(Explicit(3, new SIG::CIntegerValue(nTrailer)));
    return new SIG::CAlgorithmIdentifier(kPSS, pParams);
}

TValue Algorithm(char const* szOID) { return new SIG::CAlgorithmIdentifier(szOID); }

// Works on its own copy, so the caller's signature stays good. The length does not change, and b
// must not be empty. In a 70-octet P-256 signature with two 32-octet INTEGERs the index is 35, the
// last octet of r, so the DER stays well formed and only the verdict changes.
TBytes Flipped(TBytes b)
{
    b[b.size() / 2] ^= 0x01;
    return b;
}

// DER DigestInfo, with or without the NULL parameter.
TBytes DigestInfo(char const* szOID, TBytes const& digest, bool bNull)
{
    // For SHA-256 the result is 51 octets with the NULL and 49 without: the NULL takes two octets,
    // 05 00, and the lengths before it shrink to match.
    TValue const pAlgorithm = new SIG::CSequence();
    pAlgorithm->Add(new SIG::CObjectIdentifier(szOID));
    if (bNull)
        pAlgorithm->Add(new SIG::CNullValue());
    TValue const pInfo = new SIG::CSequence();
    pInfo->Add(pAlgorithm);
    pInfo->Add(Octets(digest));
    SIG::CMessage message;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so need a
    // void function. The same goes for the checks in Verify.
    EXPECT_TRUE(message.Encode(pInfo));
    return TBytes(message.GetData(), message.GetData() + message.GetSize());
}

// Verify takes the token from the test, so that each test can script its own, and leaves the
// verdict to the caller. Tests that load a certificate by path, or that expect no key on the
// token, call VerifySignature directly.
class CrypTokIVerify : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the tests may use the fixture files
        // without asking again.
        if (!Fixtures().skip.empty())
            GTEST_SKIP() << Fixtures().skip;
    }

    // One verification; checks that the temporary key was asked for once and destroyed
    // once when the token made it (bImported), and that no session object is left.
    bool Verify(SFakeToken const& token, std::string const& kind, TValue const& pAlgorithm, TBytes const& signature,
                RUV::CObjectPtr<SIG::CHash> const& pHash, bool bImported = true, bool bKeyStays = false)
    {
        // Drops the calls made while the session was opened and those of earlier verifications;
        // otherwise the counts below would add up.
        token.ClearLog();
        RUV::CObjectPtr<SIG::CCertificate> const pCertificate = Certificate(CertPath(kind)).get();
        bool const bResult = token.pSession->VerifySignature(pCertificate, pAlgorithm, Octets(signature), pHash);
        // An import the token refuses is counted as well, since the call was made; this is why the
        // count is 1 even when bImported is false.
        EXPECT_EQ(token.Count("C_CreateObject"), 1u);
        // Counts calls, not successes: a C_DestroyObject that the script answers with an error is
        // still the one expected call.
        EXPECT_EQ(token.Count("C_DestroyObject"), bImported ? 1u : 0u);
        // bKeyStays is for a token that refuses the destruction, where the one object remains.
        EXPECT_EQ(token.Objects(true), bKeyStays ? 1 : 0);
        return bResult;
    }
};

} // namespace

TEST_F(CrypTokIVerify, AgreesWithOpenSslOnGoodAndFlippedSignatures)
{
    SFakeToken const token("");
    ASSERT_TRUE(token.pSession);
    // In each row szHash and pMd must be the same digest, and padding must say to OpenSSL what
    // pAlgorithm says to the session, or the two verdicts are not comparable.
    struct SCase {
        char const* szKind;
        char const* szHash;
        EVP_MD const* pMd;
        TValue pAlgorithm;
        SPadding padding;
    };
    // The SHA-1 row gives the session empty PSS parameters but OpenSSL an explicit salt of 20, so
    // it agrees only if the session fills in the defaults.
    SCase const cases[] = {
        {"rsa2048", kSHA256, EVP_sha256(), Algorithm(kRSA), {}},
        {"rsa3072", kSHA384, EVP_sha384(), Algorithm(kRSA), {}},
        {"rsa2048", kSHA256, EVP_sha256(), PssAlgorithm(kSHA256, kMGF1, kSHA256, 32, 1), {RSA_PKCS1_PSS_PADDING, 32}},
        {"rsa2048", kSHA1, EVP_sha1(), PssAlgorithm(nullptr, nullptr, nullptr, -1, -1), {RSA_PKCS1_PSS_PADDING, 20}},
        {"p256", kSHA256, EVP_sha256(), Algorithm(kEcdsaSha256), {0}},
        {"p384", kSHA384, EVP_sha384(), Algorithm(kEcdsaSha384), {0}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szKind) + " " + c.szHash);
        TBytes const digest = DigestOf(c.pMd, kData);
        TBytes const good = Sign(KeyPath(c.szKind), c.pMd, digest, c.padding);
        ASSERT_FALSE(good.empty());
        // The braced list holds copies of both signatures and lives as long as the loop.
        for (TBytes const& signature : {good, Flipped(good)}) {
            // The expected verdict is asked of OpenSSL instead of being written down, so the
            // flipped signature needs no assumption of its own.
            bool const bOpenSsl = OpenSslVerifies(KeyPath(c.szKind), c.pMd, digest, signature, c.padding);
            EXPECT_EQ(Verify(token, c.szKind, c.pAlgorithm, signature, HashOf(token.pSession, c.szHash, kData)), bOpenSsl);
            // Also for the flipped signature: a mismatch is an answer, not an error.
            EXPECT_EQ(LastCode(), 0u) << LastMessage();
        }
    }
}

// This overload takes the data itself and an algorithm naming hash and key type together, here
// sha256WithRSAEncryption. The session has to hash the data and then go the plain PKCS#1 way.
TEST_F(CrypTokIVerify, BytesFormHandsOnRsaEncryptionForPkcs1Algorithms)
{
    SFakeToken const token("");
    ASSERT_TRUE(token.pSession);
    TBytes const signature = Sign(KeyPath("rsa2048"), EVP_sha256(), DigestOf(EVP_sha256(), kData));
    RUV::CObjectPtr<SIG::CCertificate> const pCertificate = Certificate(CertPath("rsa2048")).get();
    EXPECT_TRUE(token.pSession->VerifySignature(pCertificate, Algorithm("1.2.840.113549.1.1.11"), Octets(signature),
                                                reinterpret_cast<unsigned char const*>(kData.data()), kData.size()));
    // The log was never cleared here, but the token is new and has verified only once.
    EXPECT_EQ(token.Lines("C_VerifyInit").size(), 1u);
    // rfind with position 0 compared with 0 means "starts with"; the same form is used for log
    // lines and messages below. Mechanism 0x1 is CKM_RSA_PKCS, which takes a finished DigestInfo
    // and no parameter.
    EXPECT_EQ(token.Lines("C_VerifyInit")[0].rfind("C_VerifyInit mech=0x1 param=null", 0), 0u);
}

// CKM_RSA_PKCS compares the whole DigestInfo, so a signature made without the NULL fails against
// the form with it. The session therefore tries the form with NULL first and the other one only
// after SIGNATURE_INVALID.
TEST_F(CrypTokIVerify, Pkcs1WithAndWithoutTheNullParameter)
{
    SFakeToken const token("");
    ASSERT_TRUE(token.pSession);
    TBytes const digest = DigestOf(EVP_sha256(), kData);
    // Spans both verifications below, so its counts grow: msg1 is 1 and then 2, msg2 is 0 and then
    // 1.
    vorlex_test::CLogCapture const capture({"libsig"}, RUV::Logging::info);

    // Made over the DigestInfo without NULL: the second attempt accepts it.
    TBytes const withoutNull = Sign(KeyPath("rsa2048"), nullptr, DigestInfo(kSHA256, digest, false));
    EXPECT_TRUE(Verify(token, "rsa2048", Algorithm(kRSA), withoutNull, HashOf(token.pSession, kSHA256, kData)));
    EXPECT_EQ(LastCode(), 0u);
    // The blank after C_Verify keeps the C_VerifyInit lines out.
    std::vector<std::string> const verifies = token.Lines("C_Verify ");
    ASSERT_EQ(verifies.size(), 2u);
    EXPECT_NE(verifies[0].find(Hex(DigestInfo(kSHA256, digest, true))), std::string::npos);
    EXPECT_NE(verifies[1].find(Hex(DigestInfo(kSHA256, digest, false))), std::string::npos);
    EXPECT_EQ(capture.Count("CrypTokI::C_Verify(msg1): rv = SIGNATURE_INVALID"), 1);
    EXPECT_EQ(capture.Count("C_Verify(msg2)"), 0);

    // A wrong signature: both tried, both logged, false with an empty error.
    EXPECT_FALSE(Verify(token, "rsa2048", Algorithm(kRSA), Flipped(withoutNull), HashOf(token.pSession, kSHA256, kData)));
    EXPECT_EQ(LastCode(), 0u);
    // Two for this verification alone, since Verify cleared the token log, unlike the capture.
    EXPECT_EQ(token.Count("C_Verify "), 2u);
    EXPECT_EQ(capture.Count("CrypTokI::C_Verify(msg1): rv = SIGNATURE_INVALID"), 2);
    EXPECT_EQ(capture.Count("CrypTokI::C_Verify(msg2): rv = SIGNATURE_INVALID"), 1);
}

// Reads back the attributes the session passed to C_CreateObject. Values are logged as hex of
// their octets in memory: big integers lead with their high octet, while CK_ULONG values show here
// as eight octets, low octet first.
TEST_F(CrypTokIVerify, PublicKeyTemplates)
{
    SFakeToken const token("");
    ASSERT_TRUE(token.pSession);
    TBytes const signature = Sign(KeyPath("rsa2048"), EVP_sha256(), DigestOf(EVP_sha256(), kData));
    EXPECT_TRUE(Verify(token, "rsa2048", Algorithm(kRSA), signature, HashOf(token.pSession, kSHA256, kData)));
    std::vector<std::string> const rsa = token.Lines("C_CreateObject");
    ASSERT_EQ(rsa.size(), 1u);
    EXPECT_EQ(rsa[0].rfind("C_CreateObject count=6 ", 0), 0u) << rsa[0];
    // CKO_PUBLIC_KEY is 2; the key type 0 in the next check is CKK_RSA.
    EXPECT_EQ(LoggedAttribute(rsa[0], CKA_CLASS), "0200000000000000");
    EXPECT_EQ(LoggedAttribute(rsa[0], CKA_KEY_TYPE), "0000000000000000");
    // The DER modulus starts with a zero octet (its top bit is set); the token gets 256.
    std::string const modulus = LoggedAttribute(rsa[0], CKA_MODULUS);
    // 512 hex digits are the 256 octets of a 2048-bit modulus.
    EXPECT_EQ(modulus.size(), 512u);
    EXPECT_NE(modulus.substr(0, 2), "00");
    // 65537 in its shortest form, three octets without a leading zero.
    EXPECT_EQ(LoggedAttribute(rsa[0], CKA_PUBLIC_EXPONENT), "010001");
    EXPECT_EQ(LoggedAttribute(rsa[0], CKA_VERIFY), "01");
    // The raw RSA path for PSS runs the public-key operation as encryption, so the key must allow
    // that besides verifying.
    EXPECT_EQ(LoggedAttribute(rsa[0], CKA_ENCRYPT), "01");
    // Without CKA_TOKEN the object is a session object by PKCS#11's default, so it is not stored
    // on the token.
    EXPECT_EQ(LoggedAttribute(rsa[0], CKA_TOKEN), "<none>");

    TBytes const ecdsa = Sign(KeyPath("p256"), EVP_sha256(), DigestOf(EVP_sha256(), kData), {0});
    EXPECT_TRUE(Verify(token, "p256", Algorithm(kEcdsaSha256), ecdsa, HashOf(token.pSession, kSHA256, kData)));
    std::vector<std::string> const ec = token.Lines("C_CreateObject");
    ASSERT_EQ(ec.size(), 1u);
    EXPECT_EQ(ec[0].rfind("C_CreateObject count=5 ", 0), 0u) << ec[0];
    EXPECT_EQ(LoggedAttribute(ec[0], CKA_KEY_TYPE), "0300000000000000");
    // The whole DER object identifier is passed, tag 06 and length 08 included, and not just its
    // content.
    EXPECT_EQ(LoggedAttribute(ec[0], CKA_EC_PARAMS), "06082a8648ce3d030107"); // prime256v1
    std::string const point = LoggedAttribute(ec[0], CKA_EC_POINT);
    EXPECT_EQ(point.substr(0, 6), "044104"); // OCTET STRING of the 65-octet uncompressed point
    // The raw signature for P-256 is 64 octets, for P-384 96.
    EXPECT_EQ(token.Lines("C_Verify ")[0].substr(token.Lines("C_Verify ")[0].rfind(" sig=")), " sig=64");
    TBytes const ecdsa384 = Sign(KeyPath("p384"), EVP_sha384(), DigestOf(EVP_sha384(), kData), {0});
    EXPECT_TRUE(Verify(token, "p384", Algorithm(kEcdsaSha384), ecdsa384, HashOf(token.pSession, kSHA384, kData)));
    EXPECT_EQ(token.Lines("C_Verify ")[0].substr(token.Lines("C_Verify ")[0].rfind(" sig=")), " sig=96");
}

TEST_F(CrypTokIVerify, PssParametersAreChecked)
{
    SFakeToken const token("");
    ASSERT_TRUE(token.pSession);
    // A good signature throughout, so each refusal below can only come from the parameters.
    TBytes const signature = Sign(KeyPath("rsa2048"), EVP_sha256(), DigestOf(EVP_sha256(), kData), {RSA_PKCS1_PSS_PADDING, 32});
    vorlex_test::CLogCapture const capture({"libsig"}, RUV::Logging::info);
    // The error message and the log line are worded differently, so each row holds both; the
    // trailer row expects an error code with an empty message.
    struct {
        TValue pAlgorithm;
        char const* szText;
        char const* szLog;
    } const cases[] = {
        // Absent parameters mean SHA-1; the hash is SHA-256.
        {Algorithm(kPSS), "Hash algorithm mismatch in RSASSA-PSS params.", "Hash algorithm mismatch in RSASSA-PSS-params."},
        {PssAlgorithm(kSHA256, kMGF1, kSHA256, 32, 2), "", "Trailer field 2 in RSASSA-PSS-params not supported."},
        {PssAlgorithm(kSHA256, "1.2.3.4", kSHA256, 32, 1), "The MaskGenAlgorithm algorithm 1.2.3.4 is not supported.",
         "MaskGenAlgorithm  algorithm 1.2.3.4 not supported."},
        {PssAlgorithm(kSHA256, kMGF1, kSHA1, 32, 1), "MaskGen Hash algorithm mismatch in RSASSA-PSS params.",
         "MaskGen Hash algorithm mismatch in RSASSA-PSS-params."},
    };
    // The first row must stay ahead of the last: its log text is also the end of the last one's,
    // and one capture spans all the rows.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szLog);
        EXPECT_FALSE(Verify(token, "rsa2048", c.pAlgorithm, signature, HashOf(token.pSession, kSHA256, kData)));
        EXPECT_EQ(LastCode(), 0x80300113u);
        EXPECT_EQ(LastMessage(), c.szText);
        EXPECT_EQ(capture.Count(c.szLog), 1);
        // The parameters are refused after the key was created, as Verify still expects one
        // creation and one destruction, but before any mechanism is started.
        EXPECT_EQ(token.Count("C_VerifyInit"), 0u);
    }

    // The mechanism parameters of a good case: SHA-256, MGF1 with SHA-256, salt 32.
    EXPECT_TRUE(Verify(token, "rsa2048", PssAlgorithm(kSHA256, kMGF1, kSHA256, 32, 1), signature,
                       HashOf(token.pSession, kSHA256, kData)));
    // The log holds the structure's raw octets, so a local one with the same three values gives
    // the expected hex. Mechanism 0xd is CKM_RSA_PKCS_PSS.
    CK_RSA_PKCS_PSS_PARAMS const params{CKM_SHA256, CKG_MGF1_SHA256, 32};
    EXPECT_EQ(token.Lines("C_VerifyInit")[0].rfind("C_VerifyInit mech=0xd param=" + Hex(&params, sizeof params), 0), 0u);
}

// The token does the RSA operation only, and the PSS encoding is checked in software. The verdicts
// must still be OpenSSL's, for both signatures and both hashes.
TEST_F(CrypTokIVerify, PssOverRawRsaWhenTheTokenLacksTheMechanism)
{
    // Without CKF_VERIFY the token is not asked for PSS; the second line asks for more
    // room on the first raw RSA call.
    SFakeToken const token("mechflags 0xd 0x800\nrv C_Encrypt 0x150 1\nencryptlen 300\n");
    ASSERT_TRUE(token.pSession);
    // Hash, mask hash and salt length belong together in each tuple; the salt is as long as the
    // digest, 32 or 20.
    for (auto const& [pMd, szHash, nSalt] : {std::tuple{EVP_sha256(), kSHA256, 32}, std::tuple{EVP_sha1(), kSHA1, 20}}) {
        SCOPED_TRACE(szHash);
        TBytes const digest = DigestOf(pMd, kData);
        TBytes const good = Sign(KeyPath("rsa2048"), pMd, digest, {RSA_PKCS1_PSS_PADDING, nSalt});
        TValue const pAlgorithm = PssAlgorithm(szHash, kMGF1, szHash, nSalt, 1);
        for (TBytes const& signature : {good, Flipped(good)}) {
            bool const bOpenSsl = OpenSslVerifies(KeyPath("rsa2048"), pMd, digest, signature, {RSA_PKCS1_PSS_PADDING, nSalt});
            EXPECT_EQ(Verify(token, "rsa2048", pAlgorithm, signature, HashOf(token.pSession, szHash, kData)), bOpenSsl);
            EXPECT_EQ(LastCode(), 0u) << LastMessage();
            EXPECT_EQ(token.Count("C_VerifyInit"), 0u);
            // One init even in the first round, where C_Encrypt is called again for more room: in
            // PKCS#11 a BUFFER_TOO_SMALL answer leaves the operation active.
            EXPECT_EQ(token.Lines("C_EncryptInit").size(), 1u);
            // Mechanism 0x3 is CKM_RSA_X_509, RSA without padding. Its result is the encoded
            // message that the PSS check then takes apart.
            EXPECT_EQ(token.Lines("C_EncryptInit")[0].rfind("C_EncryptInit mech=0x3 ", 0), 0u);
        }
    }
}

TEST_F(CrypTokIVerify, RawRsaLengthsFromTheTokenAreBounded)
{
    // The token claims 100000000 octets of output where a 2048-bit modulus yields 256.
    SFakeToken const token("mechflags 0xd none\nencryptlen 100000000\n");
    ASSERT_TRUE(token.pSession);
    TBytes const signature = Sign(KeyPath("rsa2048"), EVP_sha256(), DigestOf(EVP_sha256(), kData), {RSA_PKCS1_PSS_PADDING, 32});
    EXPECT_FALSE(Verify(token, "rsa2048", PssAlgorithm(kSHA256, kMGF1, kSHA256, 32, 1), signature,
                        HashOf(token.pSession, kSHA256, kData)));
    EXPECT_EQ(LastCode(), 0x80300113u);
    EXPECT_EQ(LastMessage(), "Data encryption operation failed. Device returned error BUFFER_TOO_SMALL.");
    // A single call shows that no second try was made with a buffer of the claimed size.
    EXPECT_EQ(token.Count("C_Encrypt "), 1u);
}

// Each row makes one step fail and checks the message of that step, while Verify checks that the
// key is cleaned up whichever step it was.
TEST_F(CrypTokIVerify, FailuresDestroyTheTemporaryKeyOnce)
{
    TBytes const digest = DigestOf(EVP_sha256(), kData);
    TBytes const pkcs1 = Sign(KeyPath("rsa2048"), EVP_sha256(), digest);
    TBytes const pss = Sign(KeyPath("rsa2048"), EVP_sha256(), digest, {RSA_PKCS1_PSS_PADDING, 32});
    // bImported is false where the token refuses the key, since there is then nothing to destroy.
    // An empty szText marks the row that must succeed.
    struct SCase {
        char const* szScript;
        char const* szKind;
        TValue pAlgorithm;
        TBytes signature;
        bool bImported;
        char const* szText;
    };
    // An empty SEQUENCE has no object identifier, so no algorithm can be read from it.
    TValue const pBadAlgorithm = new SIG::CSequence();
    // Script answers are used up in order. In the row with three of them the first C_VerifyInit
    // gets 0, C_Verify gets SIGNATURE_INVALID, which leads to the second attempt, and that one's
    // init gets 0x1b9, shown as a number in the message. The p256 rows can reuse the RSA signature
    // because they fail before its octets matter.
    SCase const cases[] = {
        {"rv C_CreateObject 0x5 1\n", "rsa2048", Algorithm(kRSA), pkcs1, false,
         "Device does not allow import of RSA public key into store."},
        {"rv C_CreateObject 0x5 1\n", "p256", Algorithm(kEcdsaSha256), pkcs1, false,
         "Device does not allow import of ECDSA public key into store."},
        {"rv C_VerifyInit 0x63 1\n", "rsa2048", Algorithm(kRSA), pkcs1, true,
         "Initializaion of signature verification operation failed. Device returned error KEY_TYPE_INCONSISTENT."},
        {"rv C_Verify 0xc0 1\nrv C_VerifyInit 0x0 1\nrv C_VerifyInit 0x1b9 1\n", "rsa2048", Algorithm(kRSA), pkcs1, true,
         "Initializaion of signature verification operation 2 failed. Device returned error 0x000001b9."},
        {"rv C_VerifyInit 0x70 1\n", "rsa2048", PssAlgorithm(kSHA256, kMGF1, kSHA256, 32, 1), pss, true,
         "Initializaion of signature verification operation failed. Device returned error MECHANISM_INVALID."},
        {"rv C_VerifyInit 0x70 1\n", "p256", Algorithm(kEcdsaSha256), pkcs1, true,
         "Initializaion of signature verification operation failed. Device returned error MECHANISM_INVALID."},
        {"mechflags 0xd none\nrv C_EncryptInit 0x68 1\n", "rsa2048", PssAlgorithm(kSHA256, kMGF1, kSHA256, 32, 1), pss,
         true, "Initializaion of data encryption operation failed. Device returned error KEY_FUNCTION_NOT_PERMITTED."},
        {"mechflags 0xd none\nrv C_Encrypt 0x21 1\n", "rsa2048", PssAlgorithm(kSHA256, kMGF1, kSHA256, 32, 1), pss, true,
         "Data encryption operation failed. Device returned error DATA_LEN_RANGE."},
        {"", "rsa2048", Algorithm("1.2.3.4"), pkcs1, true, "Signing algorithm 1.2.3.4 is not supported."},
        {"", "rsa2048", pBadAlgorithm, pkcs1, true, "Invalid signature algorithm identifier."},
        {"rv C_DestroyObject 0x82 1\n", "rsa2048", Algorithm(kRSA), pkcs1, true, ""},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szScript + std::string(" ") + c.szText);
        // A new token for each row, so that no scripted answer or leftover key reaches the next
        // one.
        SFakeToken const token(c.szScript);
        ASSERT_TRUE(token.pSession);
        vorlex_test::CLogCapture const capture({"libsig"}, RUV::Logging::info);
        // The last argument is true only for the row with the empty text, where the refused
        // destruction leaves the key behind.
        bool const bResult = Verify(token, c.szKind, c.pAlgorithm, c.signature, HashOf(token.pSession, kSHA256, kData),
                                    c.bImported, !c.szText[0]);
        if (c.szText[0]) {
            EXPECT_FALSE(bResult);
            EXPECT_EQ(LastCode(), 0x80300113u);
            EXPECT_EQ(LastMessage().rfind(c.szText, 0), 0u) << LastMessage();
        } else {
            // The key could not be destroyed: logged, the verdict stands.
            EXPECT_TRUE(bResult);
            EXPECT_EQ(capture.Count("CrypTokI::C_DestroyObject(hKey): rv = OBJECT_HANDLE_INVALID"), 1);
        }
    }
}

// Ed25519 serves as a key type the session does not handle. VerifySignature is called directly,
// since Verify would demand one C_CreateObject.
TEST_F(CrypTokIVerify, KeysOfOtherAlgorithmsAreRefusedBeforeTheToken)
{
    std::string const folder = vorlex_test::NewScratchFolder("ed25519");
    int status = 0;
    // The certificate is made on the spot, so the openssl tool must be there and know Ed25519; the
    // status is checked before the file is used.
    vorlex_test::RunCommand("openssl req -x509 -newkey ed25519 -nodes -subj /CN=Edwards -days 30 -keyout " +
                                vorlex_test::ShellQuote(folder + "/k.pem") + " -outform DER -out " +
                                vorlex_test::ShellQuote(folder + "/c.der") + " 2>&1",
                            &status);
    ASSERT_EQ(status, 0);
    SFakeToken const token("");
    ASSERT_TRUE(token.pSession);
    // Removes the calls of opening the session, so that the empty log at the end means the
    // verification made no call at all.
    token.ClearLog();
    vorlex_test::CLogCapture const capture({"libsig"}, RUV::Logging::info);
    RUV::CObjectPtr<SIG::CCertificate> const pCertificate = Certificate(folder + "/c.der").get();
    // 64 octets is the length of a real Ed25519 signature; their content does not matter, as the
    // key is refused first.
    EXPECT_FALSE(token.pSession->VerifySignature(pCertificate, Algorithm("1.3.101.112"), Octets(TBytes(64, 1)),
                                                 HashOf(token.pSession, kSHA256, kData)));
    EXPECT_EQ(LastCode(), 0x80300113u);
    EXPECT_EQ(LastMessage(), "Public key algorithm  is not supported.");
    EXPECT_EQ(capture.Count("Public key algorithm not supported."), 1);
    EXPECT_EQ(token.Log(), "");
}

// The certificate's curve decides how wide r and s are made. Both signatures are well formed but
// wrong, so false with code 0 is expected from each.
TEST_F(CrypTokIVerify, RawEcdsaLengthFollowsTheCurve)
{
    // r = 1 and s = 2: a P-256 key pads both to 32 octets; a key whose curve OpenSSL does not
    // know gives the converter no length, so the octets are as long as r and s.
    TBytes const tiny = {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x02};
    std::string der = vorlex_test::ReadFile(CertPath("p256"));
    // The DER identifier of prime256v1: tag, length 8 and eight content octets.
    std::string const curve("\x06\x08\x2a\x86\x48\xce\x3d\x03\x01\x07", 10);
    size_t const at = der.find(curve);
    ASSERT_NE(at, std::string::npos);
    std::string const folder = vorlex_test::NewScratchFolder("curve");
    vorlex_test::WriteFile(folder + "/known.der", der);
    // Offset 9 is the last content octet, after two octets of header. Changing 07 to 63 turns the
    // identifier's last number from 7 into 99 and keeps every DER length right, so the certificate
    // can still be parsed.
    der[at + 9] = 0x63;
    vorlex_test::WriteFile(folder + "/unknown.der", der);
    SFakeToken const token("");
    ASSERT_TRUE(token.pSession);
    for (auto const& [name, szLength] : {std::pair{"known", " sig=64"}, std::pair{"unknown", " sig=2"}}) {
        SCOPED_TRACE(name);
        token.ClearLog();
        RUV::CObjectPtr<SIG::CCertificate> const pCertificate = Certificate(folder + "/" + name + ".der").get();
        EXPECT_FALSE(token.pSession->VerifySignature(pCertificate, Algorithm(kEcdsaSha256), Octets(tiny),
                                                     HashOf(token.pSession, kSHA256, kData)));
        EXPECT_EQ(LastCode(), 0u) << LastMessage();
        std::vector<std::string> const verifies = token.Lines("C_Verify ");
        ASSERT_EQ(verifies.size(), 1u);
        // Padded, 32 + 32 gives 64; unpadded, 1 + 1 gives 2.
        EXPECT_EQ(verifies[0].substr(verifies[0].rfind(" sig=")), szLength);
        EXPECT_EQ(token.Count("C_DestroyObject"), 1u);
    }
}

// The PSS encoding covers one bit less than the modulus: 2048 bits here, so it is an octet shorter
// than the RSA result, whose extra leading octet has to be dealt with before the check.
TEST_F(CrypTokIVerify, PssOverRawRsaWithAModulusOneBitPastOctets)
{
    // 2049 bits: raw RSA gives 257 octets, the encoding is 256 long.
    std::string const folder = vorlex_test::NewScratchFolder("rsa2049");
    int status = 0;
    vorlex_test::RunCommand("openssl req -x509 -newkey rsa:2049 -nodes -subj /CN=Odd -days 30 -keyout " +
                                vorlex_test::ShellQuote(folder + "/k.pem") + " -outform DER -out " +
                                vorlex_test::ShellQuote(folder + "/c.der") + " 2>&1",
                            &status);
    ASSERT_EQ(status, 0);
    TBytes const digest = DigestOf(EVP_sha256(), kData);
    TBytes const good = Sign(folder + "/k.pem", EVP_sha256(), digest, {RSA_PKCS1_PSS_PADDING, 32});
    ASSERT_FALSE(good.empty());
    RUV::CObjectPtr<SIG::CCertificate> const pCertificate = Certificate(folder + "/c.der").get();
    // First with the token's own PSS mechanism, then with raw RSA and the software check; both
    // must agree with OpenSSL.
    for (char const* szScript : {"", "mechflags 0xd none\n"}) {
        SCOPED_TRACE(szScript);
        SFakeToken const token(szScript);
        ASSERT_TRUE(token.pSession);
        for (TBytes const& signature : {good, Flipped(good)}) {
            bool const bOpenSsl = OpenSslVerifies(folder + "/k.pem", EVP_sha256(), digest, signature, {RSA_PKCS1_PSS_PADDING, 32});
            EXPECT_EQ(token.pSession->VerifySignature(pCertificate, PssAlgorithm(kSHA256, kMGF1, kSHA256, 32, 1),
                                                      Octets(signature), HashOf(token.pSession, kSHA256, kData)),
                      bOpenSsl);
            EXPECT_EQ(LastCode(), 0u) << LastMessage();
        }
    }
}
