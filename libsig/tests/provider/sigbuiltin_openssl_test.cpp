// Signing digests and checking signatures with OpenSSL keys: every branch of SignHash with
// its texts, our signatures judged by openssl dgst -verify, openssl dgst -sign signatures
// judged by ours (one flipped byte: false with an empty error), the RSASSA-PSS parameters
// written and read, and the issuer-signature check of certificates.
#include <libsig/provider/sigprovider.h>

#include <libsig/asn1/sigasn1message.h>
#include <libsig/signed/sigsigneddata.h>

#include <duzuru/core/ruverror.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include "sigprovider_testutil.h"

#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace sigprovider_test;
using vorlex_test::ShellQuote;

using TValue = RUV::CObjectPtr<SIG::CDataValue>;
using TCert = RUV::CObjectPtr<SIG::BuiltIn::CCertificate>;

// These dotted OIDs are used as they stand: they create hashes, fill PSS identifiers and appear
// inside expected error texts. MD5 has no row in the digest table below, because it serves only to
// provoke a refusal.
char const kSHA1[] = "1.3.14.3.2.26";
char const kSHA256[] = "2.16.840.1.101.3.4.2.1";
char const kSHA384[] = "2.16.840.1.101.3.4.2.2";
char const kSHA512[] = "2.16.840.1.101.3.4.2.3";
char const kSHA3_256[] = "2.16.840.1.101.3.4.2.8";
char const kSHA3_512[] = "2.16.840.1.101.3.4.2.10";
char const kMD5[] = "1.2.840.113549.2.5";
char const kPSS[] = "1.2.840.113549.1.1.10";

// Ties the OID the library is asked for to the name openssl knows the same digest by. The two must
// mean the same algorithm, or our signature and the peer's check would hash differently.
struct SDigest {
    char const* szOID;
    char const* szName; // for openssl dgst
    // Digest length in octets. The signing test also passes it to openssl as the PSS salt length,
    // so it fixes the rule that SignHash salts with as many octets as the digest has, for example
    // 48 for SHA-384.
    int nSize;
};
SDigest const kDigests[] = {
    {kSHA1, "sha1", 20},         {kSHA256, "sha256", 32},      {kSHA384, "sha384", 48},
    {kSHA512, "sha512", 64},     {kSHA3_256, "sha3-256", 32},  {kSHA3_512, "sha3-512", 64},
};

// A certificate with its key, from the kind's PKCS#12 file.
TCert Signer(std::string const& kind)
{
    std::string const bytes = Fixtures().Bytes(kind + ".p12");
    vorlex_test::U16 const password = vorlex_test::U8("secret");
    TCert pCertificate;
    RUV::CObjectArray<SIG::BuiltIn::CCertificate*> chain;
    // The chain is required by the call but dropped on return. A failed parse gives a null
    // pointer, so a caller has to test the result before it asks for GetKey.
    if (!SIG::BuiltIn::CCertificate::ParsePkcs12(SliceOf(bytes), password.c_str(), pCertificate, chain))
        return {};
    return pCertificate;
}

// Gives null when the session has no hash for the OID. The data is already added on return, but
// the hash value has not been asked for yet; that is left to the signing or verifying call.
RUV::CObjectPtr<SIG::CHash> HashOf(SIG::CSession* pSession, char const* szOID, std::string const& data)
{
    RUV::CObjectPtr<SIG::CHash> pHash = pSession->CreateHash(szOID);
    if (pHash)
        pHash->AddData(data.data(), data.size());
    return pHash;
}

// Copies the octets with their length, so zero octets inside a signature survive. A null value or
// one without data gives an empty string.
std::string BytesOf(SIG::CDataValue const* p)
{
    return p && p->GetData() ? std::string(reinterpret_cast<char const*>(p->GetData()), p->GetSize()) : std::string();
}

std::string OIDOf(SIG::CDataValue const* pAlgorithm)
{
    // The buffer is zeroed and the failure answer is a readable word, so a missing OID shows up as
    // a failed comparison with "(none)" in its message.
    char sz[128] = {};
    return SIG::CAlgorithmIdentifier::GetOID(pAlgorithm, sz, sizeof sz) ? sz : "(none)";
}

// Encodes a value and copies the result out before the local message goes. A null value or a
// failed encoding gives an empty string, which equals none of the expected encodings.
std::string Der(SIG::CDataValue* p)
{
    SIG::CMessage message;
    return p && message.Encode(p) ? std::string(reinterpret_cast<char const*>(message.GetData()), message.GetSize())
                                   : std::string();
}

// A hash whose OID no signer supports (SHA-224).
class CFixedHash : public SIG::CHash {
public:
    // Keeps the OID pointer and not a copy, so the text must outlive the object; the tests pass
    // string literals. The value is copied.
    CFixedHash(char const* szOID, std::string const& value) : m_szOID(szOID), m_value(value) {}
    // Reports success but drops the data, so the hash value stays what the constructor was given.
    bool AddData(void const*, unsigned long) override { return true; }
    char const* GetOID() const override { return m_szOID; }

protected:
    TValue OnGetValue() override { return new SIG::COctetStringValue(m_value.data(), m_value.size()); }

private:
    char const* m_szOID;
    std::string m_value;
};

// A key of no kind the signer knows.
class CForeignKey : public SIG::BuiltIn::CKey {
public:
    // Derives straight from CKey and offers nothing but an algorithm identifier, here the one for
    // Ed25519. SignHash is expected to turn it down with the same text as a null key.
    RUV::CObjectPtr<SIG::CAlgorithmIdentifier> GetAlgorithm() const override
    {
        return new SIG::CAlgorithmIdentifier("1.3.101.112");
    }
};

// The exit status and the printed text of one openssl run. The signing test requires both status 0
// and the words "Verified OK".
struct SPeerResult {
    int nStatus = 0;
    std::string out;
};

// openssl dgst -verify of the signature over the data with the certificate's public key.
SPeerResult PeerVerify(std::string const& kind, char const* szDigest, std::string const& data,
                       std::string const& signature, std::string const& sigopts)
{
    // The file names inside are fixed, so separate calls depend on having separate folders to keep
    // data and signatures from mixing.
    std::string const folder = vorlex_test::NewScratchFolder("sigopenssl");
    vorlex_test::WriteFile(folder + "/data.bin", data);
    vorlex_test::WriteFile(folder + "/sig.bin", signature);
    // dgst -verify wants a bare public key, so x509 first extracts it from the certificate; the &&
    // makes a failed extraction fail the whole command. The certificate path is used after the cd
    // and so must not be relative to the test's own directory. The options go in unquoted on
    // purpose, because the shell has to split them into several arguments.
    std::string const command = "cd " + ShellQuote(folder) + " && openssl x509 -in " +
                                ShellQuote(Fixtures().Path(kind + ".pem")) + " -pubkey -noout > pub.pem && openssl dgst -" +
                                szDigest + " -verify pub.pem -signature sig.bin " + sigopts + " data.bin 2>&1";
    SPeerResult result;
    result.out = vorlex_test::RunCommand(command, &result.nStatus);
    return result;
}

// openssl dgst -sign of the data with the kind's private key.
std::string PeerSign(std::string const& kind, char const* szDigest, std::string const& data, std::string const& sigopts)
{
    std::string const folder = vorlex_test::NewScratchFolder("sigopenssl");
    vorlex_test::WriteFile(folder + "/data.bin", data);
    std::string const command = "cd " + ShellQuote(folder) + " && openssl dgst -" + szDigest + " -sign " +
                                ShellQuote(Fixtures().Path(kind + ".key")) + " " + sigopts +
                                " -out sig.bin data.bin 2>&1";
    int nStatus = 0;
    std::string const out = vorlex_test::RunCommand(command, &nStatus);
    // The function returns a string, so a fatal ASSERT cannot be used here. The failure is
    // recorded with openssl's output, and the empty result lets the caller stop with its own
    // assertion.
    if (nStatus != 0) {
        ADD_FAILURE() << out;
        return {};
    }
    return vorlex_test::ReadFile(folder + "/sig.bin");
}

// RSASSA-PSS parameters as a peer might write them; a null digest leaves the field out.
TValue PssIdentifier(char const* szHash, char const* szMgfHash, int nSalt)
{
    // With both digests null and a salt of -1 nothing is added, and the parameters are an empty
    // SEQUENCE, which means the defaults for all fields.
    TValue const pParams = new SIG::CSequence();
    // Puts a value inside an explicit context-specific tag and appends it to the parameters. The
    // tag number, not the position, tells the fields apart, so a left-out field shifts nothing.
    auto wrap = [&](int nTag, SIG::CDataValue* pValue) {
        TValue const pHolder = pValue;
        TValue const pWrapper = new SIG::CStructValue(SIG::eClassContextSpecific, nTag);
        pWrapper->Add(pHolder);
        pParams->Add(pWrapper);
    };
    if (szHash)
        wrap(0, new SIG::CAlgorithmIdentifier(szHash));
    // The mask generation function is MGF1, and its own digest is carried as the parameter of its
    // identifier, so one identifier is nested in another.
    if (szMgfHash)
        wrap(1, new SIG::CAlgorithmIdentifier("1.2.840.113549.1.1.8", new SIG::CAlgorithmIdentifier(szMgfHash)));
    // Zero and absent are different: 0 writes an INTEGER 0, while -1 leaves the field out and the
    // reader has to assume 20. The trailer field is not written here, so it too stands at its
    // default.
    if (nSalt >= 0)
        wrap(2, new SIG::CIntegerValue(nSalt));
    return new SIG::CAlgorithmIdentifier(kPSS, pParams);
}

// The framework builds a new fixture for each test, so each one works with its own session.
class SigBuiltInOpenSSL : public ::testing::Test {
protected:
    void SetUp() override
    {
        NEED_FIXTURES();
        m_pSession = new SIG::BuiltIn::CSession;
    }

    // Hashes the data anew and signs the digest with the signer's key. The padding is a plain int,
    // so that tests can also pass numbers outside the known padding types. The signer must not be
    // null.
    bool Sign(TCert const& pSigner, char const* szDigest, int nPadding, std::string const& data, TValue& pValue,
              TValue& pAlgorithm)
    {
        RUV::CObjectPtr<SIG::CHash> const pHash = HashOf(m_pSession.get(), szDigest, data);
        return m_pSession->SignHash(pHash, pSigner->GetKey(), static_cast<SIG::TSignaturePaddingType>(nPadding), pValue,
                                    pAlgorithm);
    }

    // VerifySignature over the bytes; also checks that the answer leaves no error.
    bool Verify(TCert const& pCertificate, TValue const& pAlgorithm, std::string const& signature,
                std::string const& data)
    {
        // The signature is handed over as an octet string value, the same form in which SignHash
        // and a decoded CMS message give it.
        TValue const pValue = new SIG::COctetStringValue(signature.data(), signature.size());
        bool const bResult =
            m_pSession->VerifySignature(pCertificate.get(), pAlgorithm, pValue,
                                        reinterpret_cast<unsigned char const*>(data.data()), data.size());
        // Holds for both answers: a signature that does not match is a result and not an error.
        // Tests that expect an error code therefore call the session directly.
        EXPECT_EQ(LastCode(), 0u) << LastMessage();
        return bResult;
    }

    RUV::CObjectPtr<SIG::BuiltIn::CSession> m_pSession;
};

std::string const kData = "The quick brown fox signs the lazy document.\n";

TEST_F(SigBuiltInOpenSSL, SignaturesOfEveryKeyHashAndPaddingVerifyWithOpenssl)
{
    struct SCase {
        char const* szKind;
        int nPadding;
    };
    // For RSA, 0 and 1 both mean PKCS#1 v1.5 and 2 means PSS. The EC rows use all three numbers to
    // show that padding makes no difference there. Eight rows with six digests give 48
    // combinations; three RSA rows refuse the two SHA-3 digests, which leaves 42 signatures to
    // check.
    SCase const cases[] = {{"rsa2048", 0}, {"rsa2048", 1}, {"rsa2048", 2}, {"rsa3072", 2}, {"rsa4096", 1},
                           {"p256", 0},    {"p384", 2},    {"p521", 1}};
    for (SCase const& c : cases) {
        TCert const pSigner = Signer(c.szKind);
        ASSERT_TRUE(pSigner && pSigner->GetKey()) << c.szKind;
        // The kind's first letter decides: "rsa2048" is RSA, "p256" is EC. A new kind has to keep
        // to this naming, or it takes the wrong branch.
        bool const bRSA = c.szKind[0] == 'r';
        for (SDigest const& digest : kDigests) {
            SCOPED_TRACE(std::string(c.szKind) + " " + digest.szName + " padding " + std::to_string(c.nPadding));
            TValue pValue;
            TValue pAlgorithm;
            bool const bSigned = Sign(pSigner, digest.szOID, c.nPadding, kData, pValue, pAlgorithm);
            bool const bSha3 = std::strncmp(digest.szName, "sha3-", 5) == 0;
            if (bRSA && c.nPadding != 2 && bSha3) {
                // PKCS#1 v1.5 has no SHA-3 signature OID.
                EXPECT_FALSE(bSigned);
                // The refusal must name the digest and leave the value null. SHA-3 with PSS or
                // with an EC key does not come here and has to succeed.
                EXPECT_EQ(LastCode(), 0x80300113u);
                EXPECT_EQ(LastMessage(), std::string("Unsupported hash algorithm ") + digest.szOID + " for RSA.");
                EXPECT_FALSE(pValue);
                continue;
            }
            ASSERT_TRUE(bSigned) << LastMessage();
            EXPECT_EQ(LastCode(), 0u);
            ASSERT_TRUE(pValue && pAlgorithm);
            std::string const signature = BytesOf(pValue);
            std::string sigopts;
            if (bRSA && c.nPadding == 2) {
                EXPECT_EQ(OIDOf(pAlgorithm), kPSS);
                // A stated salt length makes openssl accept that length alone instead of finding
                // it from the signature. For SHA-512 the options ask for a salt of 64 and MGF1
                // with sha512, so a shorter salt of ours would fail.
                sigopts = "-sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:" + std::to_string(digest.nSize) +
                          " -sigopt rsa_mgf1_md:" + digest.szName;
            }
            if (bRSA) {
                // An RSA signature is as long as the modulus: "rsa3072" without its first three
                // letters is 3072, and divided by 8 that is 384 octets. EC signatures vary in
                // length and are left out.
                EXPECT_EQ(static_cast<int>(signature.size()), std::stoi(std::string(c.szKind).substr(3)) / 8);
            }
            SPeerResult const peer = PeerVerify(c.szKind, digest.szName, kData, signature, sigopts);
            EXPECT_EQ(peer.nStatus, 0) << peer.out;
            EXPECT_NE(peer.out.find("Verified OK"), std::string::npos) << peer.out;
            // And ours agrees, through the identifier SignHash named.
            EXPECT_TRUE(Verify(pSigner, pAlgorithm, signature, kData));
        }
    }
}

TEST_F(SigBuiltInOpenSSL, PssIdentifierCarriesEveryFieldForTheDigest)
{
    TCert const pSigner = Signer("rsa2048");
    ASSERT_TRUE(pSigner);
    TValue pValue;
    TValue pAlgorithm;
    ASSERT_TRUE(Sign(pSigner, kSHA256, 2, kData, pValue, pAlgorithm)) << LastMessage();
    // 2048 bits of modulus make 256 octets, with PSS as with the older padding.
    EXPECT_EQ(pValue->GetSize(), 256u);
    // RFC 4055 layout, checked against its DER: hash, MGF1(hash), salt 32, trailer 1.
    std::string const expected =
        std::string("\x30\x46\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x0a\x30\x39"
                    "\xa0\x0f\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00"
                    "\xa1\x1c\x30\x1a\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x08"
                    "\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00"
                    "\xa2\x03\x02\x01\x20\xa3\x03\x02\x01\x01",
                    0x48);
    // The length byte 0x46 counts 70 octets after the two header octets, 72 or 0x48 in all. That
    // length is given to the string explicitly, since the text contains zero octets from the NULL
    // parameters. The trailer is expected to be written out although 1 is its default.
    EXPECT_EQ(Der(pAlgorithm), expected);

    // Padding 0: sha256WithRSAEncryption with NULL parameters.
    ASSERT_TRUE(Sign(pSigner, kSHA256, 0, kData, pValue, pAlgorithm));
    // The same two output variables were already filled by the PSS signature, so this also shows
    // that a second call replaces them. The closing 05 00 is the NULL.
    EXPECT_EQ(Der(pAlgorithm), std::string("\x30\x0d\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x0b\x05\x00", 15));
}

TEST_F(SigBuiltInOpenSSL, EcdsaIdentifierNamesTheCurve)
{
    TCert const pSigner = Signer("p256");
    ASSERT_TRUE(pSigner);
    TValue pValue;
    TValue pAlgorithm;
    // The number 7 lies outside the padding types used elsewhere, and an RSA key refuses even 3.
    // Success here shows that an EC key does not reach that check.
    ASSERT_TRUE(Sign(pSigner, kSHA256, 7, kData, pValue, pAlgorithm)) << LastMessage();
    // ecdsa-with-SHA256 with prime256v1 as parameters; the padding type is not used.
    EXPECT_EQ(Der(pAlgorithm),
              std::string("\x30\x14\x06\x08\x2a\x86\x48\xce\x3d\x04\x03\x02\x06\x08\x2a\x86\x48\xce\x3d\x03\x01\x07", 22));
    // The value is the DER ECDSA-Sig-Value.
    ASSERT_GT(pValue->GetSize(), 8u);
    // 0x30 is the tag of a SEQUENCE, here holding the two integers r and s. Their encoded lengths
    // vary from one signature to the next, so the size above has just a lower bound.
    EXPECT_EQ(pValue->GetData()[0], 0x30);
}

TEST_F(SigBuiltInOpenSSL, SignHashFailuresAndTheirTexts)
{
    TCert const pRSA = Signer("rsa2048");
    TCert const pEC = Signer("p256");
    ASSERT_TRUE(pRSA && pEC);
    RUV::CObjectPtr<SIG::CHash> const pSHA256 = HashOf(m_pSession.get(), kSHA256, kData);
    RUV::CObjectPtr<SIG::CHash> const pMD5 = HashOf(m_pSession.get(), kMD5, kData);
    // 28 octets is the true length of a SHA-224 value, so the OID is the one thing left to object
    // to.
    RUV::CObjectPtr<SIG::CHash> const pSHA224 = new CFixedHash("2.16.840.1.101.3.4.2.4", std::string(28, 'x'));
    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pForeign = new CForeignKey;

    struct SCase {
        char const* szName;
        RUV::CObjectPtr<SIG::CHash> pHash;
        RUV::CObjectPtr<SIG::BuiltIn::CKey> pKey;
        int nPadding;
        TPDFErrorCode code;
        std::string text;
        // Whether the algorithm output is set after the failure. It is false in each row: a
        // refused call must not leave an identifier behind.
        bool bAlgorithmSet;
    };
    // The two digest rows fail at different points, as their texts show. SHA-224 is turned down
    // for signing in general, while MD5 gets past that and is refused for ECDSA. The padding rows
    // use a supported digest and a good key, so the padding alone is at fault.
    SCase const cases[] = {
        {"no key", pSHA256, {}, 0, 0x80300103u, "Invalid hash or key argument.", false},
        {"no hash", {}, pRSA->GetKey(), 0, 0x80300103u, "Invalid hash or key argument.", false},
        {"foreign key", pSHA256, pForeign, 0, 0x80300103u, "Invalid hash or key argument.", false},
        {"SHA-224", pSHA224, pRSA->GetKey(), 0, 0x80300113u,
         "Unsupported hash algorithm 2.16.840.1.101.3.4.2.4 for signing.", false},
        {"padding 3", pSHA256, pRSA->GetKey(), 3, 0x80300113u, "Unsupported signature padding algorithm.", false},
        {"padding -1", pSHA256, pRSA->GetKey(), -1, 0x80300113u, "Unsupported signature padding algorithm.", false},
        {"EC with MD5", pMD5, pEC->GetKey(), 0, 0x80300113u, "Unsupported hash algorithm 1.2.840.113549.2.5 for ECDSA.",
         false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        // A marker object placed in the output before the call. Comparing pointers afterwards
        // shows that a failed SignHash left the caller's value alone, which comparing with null
        // could not show.
        TValue const pBefore = new SIG::CNullValue();
        TValue pValue = pBefore;
        TValue pAlgorithm;
        EXPECT_FALSE(m_pSession->SignHash(c.pHash, c.pKey, static_cast<SIG::TSignaturePaddingType>(c.nPadding), pValue,
                                          pAlgorithm));
        EXPECT_EQ(LastCode(), c.code);
        EXPECT_EQ(LastMessage(), c.text);
        EXPECT_EQ(pValue.get(), pBefore.get());
        EXPECT_EQ(static_cast<bool>(pAlgorithm), c.bAlgorithmSet);
    }
}

TEST_F(SigBuiltInOpenSSL, KeyOfAnotherAlgorithmIsRefused)
{
    // An OpenSSL key whose certificate names neither RSA nor EC (here DSA).
    EVP_PKEY* pEC = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    // The key itself is a working P-256 key. Just the identifier given with it says DSA, so the
    // refusal has to come from the identifier and not from the OpenSSL key type. The test does not
    // free the key and counts on the CEvpPKey to own it.
    ASSERT_TRUE(pEC);
    RUV::CObjectPtr<SIG::BuiltIn::CKey> const pKey =
        new SIG::BuiltIn::CEvpPKey(pEC, new SIG::CAlgorithmIdentifier("1.2.840.10040.4.1"));
    RUV::CObjectPtr<SIG::CHash> const pHash = HashOf(m_pSession.get(), kSHA256, kData);
    TValue pValue;
    TValue pAlgorithm;
    EXPECT_FALSE(m_pSession->SignHash(pHash, pKey, SIG::eSignaturePaddingDefault, pValue, pAlgorithm));
    EXPECT_EQ(LastMessage(), "Public key algorithm  is not supported.");
    EXPECT_FALSE(pValue);
}

TEST_F(SigBuiltInOpenSSL, OpensslSignaturesVerifyAndFlippedBytesDoNot)
{
    // The openssl options and the identifier describe the same signature twice and must be kept in
    // step by hand. A PSS row with another salt in one of them would fail although both sides
    // work.
    struct SCase {
        char const* szKind;
        char const* szDigest;
        std::string sigopts;
        TValue pAlgorithm;
    };
    // Where a PSS row gives no rsa_mgf1_md, openssl uses the signing digest for MGF1 as well. That
    // is why the plain sha256 rows are paired with an identifier naming SHA-256 twice.
    SCase const cases[] = {
        {"rsa2048", "sha256", "", new SIG::CAlgorithmIdentifier("1.2.840.113549.1.1.11")},
        {"rsa3072", "sha512", "", new SIG::CAlgorithmIdentifier("1.2.840.113549.1.1.13")},
        {"rsa2048", "sha1", "", new SIG::CAlgorithmIdentifier("1.2.840.113549.1.1.5")},
        {"rsa2048", "sha256", "-sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32",
         PssIdentifier(kSHA256, kSHA256, 32)},
        {"rsa2048", "sha384", "-sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:48 -sigopt rsa_mgf1_md:sha384",
         PssIdentifier(kSHA384, kSHA384, 48)},
        // Defaults of the parameters: SHA-1 everywhere and a 20-octet salt.
        {"rsa2048", "sha1", "-sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:20 -sigopt rsa_mgf1_md:sha1",
         PssIdentifier(nullptr, nullptr, -1)},
        // The hash left out, MGF1 and salt given: found by their tags.
        {"rsa2048", "sha1", "-sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32 -sigopt rsa_mgf1_md:sha256",
         PssIdentifier(nullptr, kSHA256, 32)},
        // A written salt of 0 is 0.
        {"rsa2048", "sha256", "-sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:0", PssIdentifier(kSHA256, kSHA256, 0)},
        {"p256", "sha256", "", new SIG::CAlgorithmIdentifier("1.2.840.10045.4.3.2")},
        {"p384", "sha384", "", new SIG::CAlgorithmIdentifier("1.2.840.10045.4.3.3")},
        {"p521", "sha512", "", new SIG::CAlgorithmIdentifier("1.2.840.10045.4.3.4")},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szKind) + " " + c.szDigest + " " + c.sigopts);
        // Verification is given just the certificate; the private key is used by openssl alone.
        TCert const pCertificate = CertificateFile(std::string(c.szKind) + ".der");
        ASSERT_TRUE(pCertificate);
        std::string const signature = PeerSign(c.szKind, c.szDigest, kData, c.sigopts);
        ASSERT_FALSE(signature.empty());
        EXPECT_TRUE(Verify(pCertificate, c.pAlgorithm, signature, kData));
        // First, middle and last octet, for a 256-octet signature 0, 128 and 255. In an EC
        // signature the first is the SEQUENCE tag, 0x30 turned into 0x31, so broken DER must also
        // answer false without an error.
        for (size_t nAt : {size_t(0), signature.size() / 2, signature.size() - 1}) {
            std::string flipped = signature;
            flipped[nAt] = static_cast<char>(flipped[nAt] ^ 0x01);
            EXPECT_FALSE(Verify(pCertificate, c.pAlgorithm, flipped, kData)) << "byte " << nAt;
        }
        std::string other = kData;
        // The fourth character is the space after "The", 0x20, which becomes a zero octet. The
        // length stays the same, so the digest must notice the content.
        other[3] ^= 0x20;
        EXPECT_FALSE(Verify(pCertificate, c.pAlgorithm, signature, other));
    }
}

TEST_F(SigBuiltInOpenSSL, OpensslCmsSignaturesVerifyOverTheirSignedAttributes)
{
    struct SCase {
        char const* szKind;
        char const* szOptions;
    };
    SCase const cases[] = {{"rsa2048", ""},
                           {"rsa2048", "-keyopt rsa_padding_mode:pss"},
                           {"rsa3072", "-md sha512 -keyopt rsa_padding_mode:pss -keyopt rsa_pss_saltlen:64"},
                           {"p256", ""},
                           {"p384", "-md sha384"},
                           {"p521", "-md sha512"}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szKind) + " " + c.szOptions);
        std::string const folder = vorlex_test::NewScratchFolder("sigopenssl");
        vorlex_test::WriteFile(folder + "/data.bin", kData);
        int nStatus = 0;
        // -binary keeps openssl from changing line ends before it hashes the data. Signed
        // attributes are included by default, so the signature is made over them, and they carry
        // the digest of the data.
        std::string const out = vorlex_test::RunCommand(
            "cd " + ShellQuote(folder) + " && openssl cms -sign -binary -in data.bin -signer " +
                ShellQuote(Fixtures().Path(std::string(c.szKind) + ".pem")) + " -inkey " +
                ShellQuote(Fixtures().Path(std::string(c.szKind) + ".key")) + " " + c.szOptions +
                " -outform DER -out sig.der 2>&1",
            &nStatus);
        ASSERT_EQ(nStatus, 0) << out;
        std::string const der = vorlex_test::ReadFile(folder + "/sig.der");
        SIG::CMessage message(der.data(), der.size());
        TValue const pCMS = message.Decode();
        TValue const pSignedData = SIG::CCMS::GetSignedData(pCMS.get());
        TValue const pSignedAttributes = SIG::CSignedData::GetSignedAttributes(pSignedData.get());
        TValue const pAlgorithm = SIG::CSignedData::GetSignatureAlgorithm(pSignedData.get());
        TValue const pValue = SIG::CSignedData::GetSignature(pSignedData.get());
        ASSERT_TRUE(pSignedAttributes && pAlgorithm && pValue);
        // The signature covers the attributes encoded as a SET OF.
        TValue const pSet = new SIG::CSet();
        // In the message the attributes stand under a context-specific [0] tag, but the signer
        // hashed them with the SET tag 0x31. Moving them into a new set restores that first octet;
        // encoding them as found would give another digest and a failed check.
        for (int i = 0; i < pSignedAttributes->GetCount(); ++i)
            pSet->Add(pSignedAttributes->GetAt(i));
        std::string const attributes = Der(pSet.get());
        TCert const pCertificate = CertificateFile(std::string(c.szKind) + ".der");
        ASSERT_TRUE(pCertificate);
        std::string const signature = BytesOf(pValue.get());
        // Over the digest the SignerInfo names: openssl writes rsaEncryption for PKCS#1 v1.5,
        // which names no digest of its own.
        std::string const digestOID = OIDOf(SIG::CSignedData::GetDigestAlgorithm(pSignedData.get()).get());
        // Hashes the given octets anew on each call, so the three checks below do not share a
        // hash. It uses the overload that takes a digest and, like Verify, expects no error for
        // either answer.
        auto verifyDigest = [&](std::string const& value, std::string const& over) {
            RUV::CObjectPtr<SIG::CHash> const pHash = HashOf(m_pSession.get(), digestOID.c_str(), over);
            TValue const pSignatureValue = new SIG::COctetStringValue(value.data(), value.size());
            bool const bResult = m_pSession->VerifySignature(pCertificate.get(), pAlgorithm, pSignatureValue, pHash);
            EXPECT_EQ(LastCode(), 0u) << LastMessage();
            return bResult;
        };
        EXPECT_TRUE(verifyDigest(signature, attributes)) << OIDOf(pAlgorithm);
        std::string flipped = signature;
        // For a 256-octet signature this is octet 85, with its highest bit turned.
        flipped[flipped.size() / 3] = static_cast<char>(flipped[flipped.size() / 3] ^ 0x80);
        EXPECT_FALSE(verifyDigest(flipped, attributes));
        std::string changed = attributes;
        // The changed attributes are hashed and not decoded again, so it does not matter which
        // octet is altered.
        changed[changed.size() - 1] = static_cast<char>(changed[changed.size() - 1] ^ 0x01);
        EXPECT_FALSE(verifyDigest(signature, changed));
        // Over the bytes when the algorithm names its digest.
        if (OIDOf(pAlgorithm) != "1.2.840.113549.1.1.1") {
            EXPECT_TRUE(Verify(pCertificate, pAlgorithm, signature, attributes)) << OIDOf(pAlgorithm);
            EXPECT_FALSE(Verify(pCertificate, pAlgorithm, flipped, attributes));
        }
    }
}

TEST_F(SigBuiltInOpenSSL, VerifyOverADigestWithACertificateOfAnotherProvider)
{
    // A plain certificate over the DER octets is read again as a software-key certificate.
    std::string const der = Fixtures().Bytes("p256.der");
    RUV::CObjectPtr<SIG::CCertificate> const pPlain =
        new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(der.data(), der.size()));
    std::string const signature = PeerSign("p256", "sha256", kData, "");
    TValue const pValue = new SIG::COctetStringValue(signature.data(), signature.size());
    RUV::CObjectPtr<SIG::CHash> const pHash = HashOf(m_pSession.get(), kSHA256, kData);
    // Calls the session directly because the Verify helper takes a certificate of the software-key
    // kind, and passing a plain one is the point here.
    EXPECT_TRUE(m_pSession->VerifySignature(pPlain, new SIG::CAlgorithmIdentifier("1.2.840.10045.4.3.2"), pValue, pHash));
    EXPECT_EQ(LastCode(), 0u);
}

TEST_F(SigBuiltInOpenSSL, VerifyFailuresAndTheirTexts)
{
    TCert const pCertificate = CertificateFile("rsa2048.der");
    ASSERT_TRUE(pCertificate);
    // One octet is no real signature, but that does not matter: each call below must end with an
    // error code, while a signature that merely fails to match would leave the code at 0.
    TValue const pValue = new SIG::COctetStringValue("x", 1);
    RUV::CObjectPtr<SIG::CHash> const pSHA256 = HashOf(m_pSession.get(), kSHA256, kData);
    RUV::CObjectPtr<SIG::CHash> const pSHA224 = new CFixedHash("2.16.840.1.101.3.4.2.4", std::string(28, 'x'));

    // Over a digest.
    EXPECT_FALSE(m_pSession->VerifySignature(pCertificate.get(), new SIG::CAlgorithmIdentifier("1.2.840.113549.1.1.11"),
                                             pValue, pSHA224));
    EXPECT_EQ(LastCode(), 0x80300113u);
    EXPECT_EQ(LastMessage(), "Unsupported hash algorithm 2.16.840.1.101.3.4.2.4 for signature verification.");

    // An empty SEQUENCE has no OID to read.
    EXPECT_FALSE(m_pSession->VerifySignature(pCertificate.get(), TValue(new SIG::CSequence()), pValue, pSHA256));
    EXPECT_EQ(LastCode(), 0x80300113u);
    // Compares the start of the text alone, since what follows the full stop is not fixed by this
    // test.
    EXPECT_EQ(LastMessage().rfind("Invalid signature algorithm identifier. ", 0), 0u) << LastMessage();

    EXPECT_FALSE(m_pSession->VerifySignature(pCertificate.get(), new SIG::CAlgorithmIdentifier("1.2.840.10040.4.3"),
                                             pValue, pSHA256));
    EXPECT_EQ(LastCode(), 0x80300113u);
    EXPECT_EQ(LastMessage(), "Signature verification algorithm 1.2.840.10040.4.3 is not supported.");

    // Wrapping the text as a certificate raises no complaint. The failure comes when
    // VerifySignature has to read the octets for a public key.
    std::string const junk = "not a certificate";
    RUV::CObjectPtr<SIG::CCertificate> const pJunk =
        new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(junk.data(), junk.size()));
    EXPECT_FALSE(m_pSession->VerifySignature(pJunk, new SIG::CAlgorithmIdentifier("1.2.840.113549.1.1.11"), pValue,
                                             pSHA256));
    EXPECT_EQ(LastCode(), 0x80300110u);

    // Over bytes.
    unsigned char const bytes[] = {1, 2, 3};
    EXPECT_FALSE(m_pSession->VerifySignature(pCertificate.get(), TValue(new SIG::CSequence()), pValue, bytes, 3));
    // The same empty identifier gives 0x80300113 when a digest is passed and 0x80300110 here over
    // bytes. The two overloads report in their own ways, so their codes and texts must not be
    // merged.
    EXPECT_EQ(LastCode(), 0x80300110u);
    EXPECT_EQ(LastMessage(), "Malformed CMS. Unable to get signature algorithm OID.");

    EXPECT_FALSE(m_pSession->VerifySignature(pCertificate.get(), new SIG::CAlgorithmIdentifier("1.2.840.10040.4.3"),
                                             pValue, bytes, 3));
    EXPECT_EQ(LastCode(), 0x80300113u);
    EXPECT_EQ(LastMessage(), "Unsupported signature algorithm 1.2.840.10040.4.3.");

    EXPECT_FALSE(m_pSession->VerifySignature(pCertificate.get(), new SIG::CAlgorithmIdentifier("1.2.840.113549.1.1.11"),
                                             pValue, nullptr, 3));
    // The algorithm and the certificate are both good, so the null pointer with a length of 3 is
    // the sole reason for the refusal.
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "Data parameter must not be null.");

    // PSS naming a digest that no hash here computes.
    EXPECT_FALSE(m_pSession->VerifySignature(pCertificate.get(),
                                             PssIdentifier("2.16.840.1.101.3.4.2.4", kSHA256, 28), pValue, bytes, 3));
    // The digest is taken from the hash field of the parameters. MGF1 names SHA-256, which is
    // supported, so the text must speak of the first field.
    EXPECT_EQ(LastCode(), 0x80300113u);
    EXPECT_EQ(LastMessage(), "Unsupported hash algorithm 2.16.840.1.101.3.4.2.4.");
}

TEST_F(SigBuiltInOpenSSL, IssuerSignatures)
{
    // These form one chain: the intermediate signed the leaf and the root signed the intermediate.
    TCert const pLeaf = CertificateFile("p256.der");
    TCert const pInter = CertificateFile("inter.der");
    TCert const pRoot = CertificateFile("root.der");
    ASSERT_TRUE(pLeaf && pInter && pRoot);

    EXPECT_TRUE(m_pSession->VerifyIssuerSignature(pLeaf.get(), pInter.get())) << LastMessage();
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_TRUE(m_pSession->VerifyIssuerSignature(pInter.get(), pRoot.get())) << LastMessage();
    // The root is its own issuer, so the same object is passed in both roles.
    EXPECT_TRUE(m_pSession->VerifyIssuerSignature(pRoot.get(), pRoot.get())) << LastMessage();
    // The wrong issuer's key: false, and no error.
    EXPECT_FALSE(m_pSession->VerifyIssuerSignature(pLeaf.get(), pRoot.get()));
    // As with data signatures, a wrong key is an answer. The error codes further down are kept for
    // input that cannot be checked at all.
    EXPECT_EQ(LastCode(), 0u);

    // Certificates of another kind are read from their octets.
    std::string const der = Fixtures().Bytes("p256.der");
    std::string const interDer = Fixtures().Bytes("inter.der");
    RUV::CObjectPtr<SIG::CCertificate> const pPlainLeaf =
        new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(der.data(), der.size()));
    RUV::CObjectPtr<SIG::CCertificate> const pPlainInter =
        new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(interDer.data(), interDer.size()));
    EXPECT_TRUE(m_pSession->VerifyIssuerSignature(pPlainLeaf, pPlainInter)) << LastMessage();

    // Null is tried in each position, since one text covers both parameters.
    EXPECT_FALSE(m_pSession->VerifyIssuerSignature(pLeaf.get(), {}));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "Certificate and issuer parameter must not be null.");
    EXPECT_FALSE(m_pSession->VerifyIssuerSignature({}, pInter.get()));
    EXPECT_EQ(LastMessage(), "Certificate and issuer parameter must not be null.");

    // The outer identifier without its NULL parameters no longer matches the inner one.
    SIG::CMessage message(der.data(), der.size());
    // A certificate is a SEQUENCE of three: the signed part, the outer algorithm identifier and
    // the signature. Index 1 below is therefore the outer identifier, and the signed part with its
    // inner copy stays as it was.
    TValue const pDecoded = message.Decode();
    ASSERT_TRUE(pDecoded);
    TValue const pBare = new SIG::CSequence();
    pBare->Add(TValue(new SIG::CObjectIdentifier("1.2.840.113549.1.1.11")));
    pDecoded->SetAt(1, pBare.get());
    std::string const changed = Der(pDecoded.get());
    RUV::CObjectPtr<SIG::CCertificate> const pChanged =
        new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(changed.data(), changed.size()));
    // The issuer is the right one, and the mismatch must be reported as an error of the
    // certificate, not as a plain false. The two identifiers are thus compared with their
    // parameters, not by OID alone.
    EXPECT_FALSE(m_pSession->VerifyIssuerSignature(pChanged, pInter.get()));
    EXPECT_EQ(LastCode(), 0x80300110u);
    EXPECT_EQ(LastMessage(), "Invalid certificate. The algorithm used for the issuer signature does not match the "
                             "algorithm specified in the certificate.");
}

TEST_F(SigBuiltInOpenSSL, PssDigestDefaultsToSha1OverBytes)
{
    TCert const pCertificate = CertificateFile("rsa2048.der");
    ASSERT_TRUE(pCertificate);
    // Signed with SHA-256 but the identifier names no hash: the bytes are hashed with SHA-1.
    std::string const signature =
        PeerSign("rsa2048", "sha256", kData, "-sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:20 -sigopt rsa_mgf1_md:sha1");
    // MGF1 and the salt of 20 already match the defaults, so the digest is the one difference.
    // Verify also requires that no error is left, so the mismatch must come out as a plain false.
    EXPECT_FALSE(Verify(pCertificate, PssIdentifier(nullptr, nullptr, -1), signature, kData));
    std::string const sha1Signature =
        PeerSign("rsa2048", "sha1", kData, "-sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:20 -sigopt rsa_mgf1_md:sha1");
    // The counterpart with just the digest changed to SHA-1. It succeeds with the same empty
    // parameters, which shows that the failure above came from the digest and not from how the
    // defaults are read.
    EXPECT_TRUE(Verify(pCertificate, PssIdentifier(nullptr, nullptr, -1), sha1Signature, kData));
}

} // namespace
