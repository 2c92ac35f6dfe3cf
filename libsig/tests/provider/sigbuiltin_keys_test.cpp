// Certificates and keys from PKCS#12, PEM and DER data: PKCS#12 files written by
// openssl pkcs12 -export (RSA 2048/3072/4096, EC P-256/384/521, OpenSSL 3 defaults and the
// legacy PBE-SHA1-3DES with a SHA-1 MAC) read as openssl pkcs12 -info -nodes reads them,
// the failures and their codes, certificates off the front of DER and PEM slices, and the
// digest table.
#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruverror.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include "sigprovider_testutil.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

namespace {

using namespace sigprovider_test;
using vorlex_test::A;
using vorlex_test::U;

using TCert = RUV::CObjectPtr<SIG::BuiltIn::CCertificate>;

// Reads PKCS#12, PEM and DER fixtures through SIG::BuiltIn and compares the results with the plain
// DER files and with what the openssl tool printed for the same input. Parse runs ParsePkcs12 on a
// named fixture and keeps the outcome together with the last error, which is shared state that a
// later call may replace. The certificate and the chain are passed in as well as out, so a test
// can fill them beforehand and see what a call leaves alone. Tests that use fixture files start
// with NEED_FIXTURES.
struct SParsed {
    bool bResult = false;
    // Null until a signer is found, so a null after a successful parse means the file named none.
    TCert pCertificate;
    RUV::CObjectArray<SIG::BuiltIn::CCertificate*> chain;
    // Taken on success too, where it is expected to be 0.
    TPDFErrorCode code = 0;
    std::string message;
};

void Parse(std::string const& name, unsigned short const* szPassword, SParsed& parsed)
{
    // The slice only points into this string, which ends with the function; the parsed
    // certificates are used after that and so must not refer to it.
    std::string const bytes = Fixtures().Bytes(name);
    parsed.bResult = SIG::BuiltIn::CCertificate::ParsePkcs12(SliceOf(bytes), szPassword, parsed.pCertificate, parsed.chain);
    // Read directly after the call, before anything else can set another error.
    parsed.code = LastCode();
    parsed.message = LastMessage();
}

// ParsePkcs12 takes 16-bit units, so the tests convert this with U8 and keep the converted object
// in a variable for as long as its c_str() is used.
std::string const kPassword = "secret";

// Runs over every key kind in both encryption styles. The file name is put together from the two,
// as in "p256" + "-legacy" + ".p12", and the tool's listing has the same name with ".info" added.
TEST(SigBuiltInKeys, Pkcs12FilesReadAsOpensslReadsThem)
{
    NEED_FIXTURES();
    vorlex_test::U16 const password = vorlex_test::U8(kPassword);
    for (char const* szKind : {"rsa2048", "rsa3072", "rsa4096", "p256", "p384", "p521"}) {
        for (char const* suffix : {"", "-legacy"}) {
            std::string const name = std::string(szKind) + suffix + ".p12";
            SCOPED_TRACE(name);
            SParsed parsed;
            Parse(name, password.c_str(), parsed);
            ASSERT_TRUE(parsed.bResult) << parsed.message;
            EXPECT_EQ(parsed.code, 0u);
            ASSERT_TRUE(parsed.pCertificate);

            SPeerPkcs12 peer;
            ReadPeerInfo(Fixtures().Bytes(name + ".info"), peer);
            // Signer, intermediate and root; the signer is handed out apart, which leaves two for
            // the chain.
            ASSERT_EQ(peer.certificates.size(), 3u);
            ASSERT_TRUE(peer.pKey);
            // The signer first, then the -certfile chain inter, root: ours holds it reversed.
            EXPECT_EQ(DerOf(parsed.pCertificate), peer.certificates[0]);
            EXPECT_EQ(DerOf(parsed.pCertificate), Fixtures().Bytes(std::string(szKind) + ".der"));
            ASSERT_EQ(parsed.chain.size(), 2);
            EXPECT_EQ(DerOf(parsed.chain[0]), peer.certificates[2]);
            EXPECT_EQ(DerOf(parsed.chain[1]), peer.certificates[1]);
            EXPECT_EQ(DerOf(parsed.chain[0]), Fixtures().Bytes("root.der"));
            // The file's one key goes to the signer alone.
            EXPECT_FALSE(parsed.chain[0]->GetKey());
            EXPECT_FALSE(parsed.chain[1]->GetKey());
            // The X509 is the same certificate.
            EXPECT_EQ(DerOfX509(parsed.pCertificate->GetX509()), peer.certificates[0]);

            // The key is the peer's and signs as the certificate's public key says.
            auto* const pKey = RUV::ObjectCast<SIG::BuiltIn::CEvpPKey*>(parsed.pCertificate->GetKey().get());
            ASSERT_TRUE(pKey);
            // Compared with 1 because EVP_PKEY_eq reports more than yes and no: 0 is a different
            // key, and negative values are keys that cannot be compared.
            EXPECT_EQ(EVP_PKEY_eq(pKey->GetEvpPKey(), peer.pKey), 1);
            RUV::CObjectPtr<SIG::CAlgorithmIdentifier> const pAlgorithm = pKey->GetAlgorithm();
            ASSERT_TRUE(pAlgorithm);
            // The kinds start with "rsa" or "p", so the first letter is enough.
            bool const bRsa = szKind[0] == 'r';
            // rsaEncryption or id-ecPublicKey, the key's algorithm and not a signature algorithm.
            EXPECT_TRUE(pAlgorithm->EqualsOID(bRsa ? "1.2.840.113549.1.1.1" : "1.2.840.10045.2.1"));
            RUV::CObjectPtr<SIG::CDataValue> const pParams = pAlgorithm->GetParams();
            // Asked of RSA keys too, although only the EC parameters are looked at further, where
            // they name the curve.
            ASSERT_TRUE(pParams);
            if (!bRsa) {
                char const* const szCurve = std::string(szKind) == "p256"   ? "1.2.840.10045.3.1.7"
                                            : std::string(szKind) == "p384" ? "1.3.132.0.34"
                                                                            : "1.3.132.0.35";
                EXPECT_TRUE(pParams->EqualsOID(szCurve));
            }
        }
    }
}

// One certificate put in beforehand plus the two of the file make three, and the earlier one keeps
// index 0. Callers can thus collect several files in one array, and must empty it themselves if
// they want only the last.
TEST(SigBuiltInKeys, ChainIsAppendedToWhatTheArrayHolds)
{
    NEED_FIXTURES();
    vorlex_test::U16 const password = vorlex_test::U8(kPassword);
    SParsed parsed;
    TCert const pFirst = CertificateFile("root.der");
    ASSERT_TRUE(pFirst);
    parsed.chain.Add(pFirst.get());
    Parse("p256.p12", password.c_str(), parsed);
    ASSERT_TRUE(parsed.bResult);
    ASSERT_EQ(parsed.chain.size(), 3);
    EXPECT_EQ(parsed.chain[0], pFirst.get());
}

TEST(SigBuiltInKeys, Pkcs12Failures)
{
    NEED_FIXTURES();
    vorlex_test::U16 const password = vorlex_test::U8(kPassword);
    vorlex_test::U16 const wrong = U(u"wrong");
    std::vector<unsigned char> const random = vorlex_test::RandomBytes(2000, 7);
    std::string const randomBytes(random.begin(), random.end());
    std::string const p12 = Fixtures().Bytes("p256.p12");
    struct SCase {
        // Two codes are told apart: 0x80300111 when the password does not fit, 0x80300110 when the
        // data cannot be read or parsed. szPassword points into the strings above, which outlive
        // the table.
        char const* szName;
        std::string bytes;
        unsigned short const* szPassword;
        TPDFErrorCode code;
        char const* szText;
    } const cases[] = {
        {"wrong password", p12, wrong.c_str(), 0x80300111u, "Decoding of private key failed with password."},
        {"wrong password, legacy", Fixtures().Bytes("p384-legacy.p12"), wrong.c_str(), 0x80300111u,
         "Decoding of private key failed with password."},
        {"null password", p12, nullptr, 0x80300111u, "Decoding of private key failed with password."},
        {"random bytes", randomBytes, password.c_str(), 0x80300110u, "Unable to read PKCS#12 structure."},
        {"empty", std::string(), password.c_str(), 0x80300110u, "Unable to read PKCS#12 structure."},
        {"certificate", Fixtures().Bytes("p256.der"), password.c_str(), 0x80300110u, "Unable to read PKCS#12 structure."},
        {"truncated", p12.substr(0, p12.size() / 2), password.c_str(), 0x80300110u, "Unable to read PKCS#12 structure."},
        // Without a MAC a wrong password shows only when the bags do not decrypt.
        {"no mac", Fixtures().Bytes("nomac.p12"), wrong.c_str(), 0x80300110u, "Unable to parse PKCS#12 structure."},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        vorlex_test::CLogCapture log({"libsig"});
        // The out certificate starts as a real one, so a failed call that cleared or replaced it
        // would be noticed below.
        TCert const pBefore = CertificateFile("root.der");
        TCert pCertificate = pBefore;
        RUV::CObjectArray<SIG::BuiltIn::CCertificate*> chain;
        EXPECT_FALSE(SIG::BuiltIn::CCertificate::ParsePkcs12(SliceOf(c.bytes), c.szPassword, pCertificate, chain));
        EXPECT_EQ(LastCode(), c.code);
        EXPECT_EQ(LastMessage(), c.szText);
        // Nothing half-made.
        EXPECT_EQ(pCertificate.get(), pBefore.get());
        EXPECT_EQ(chain.size(), 0);
        // The log names the stage that failed. A wrong password and the file without a MAC get as
        // far as parsing; random, empty, truncated and non-PKCS#12 data already fail at reading.
        EXPECT_TRUE(log.Contains(c.code == 0x80300111u || std::string(c.szName) == "no mac"
                                     ? "while parsing PKCS#12 file: "
                                     : "while reading PKCS#12 file: "));
    }
}

// The iteration count comes from the file, so it is held against a limit before any key is
// derived: 100000 is under the 4000000 allowed, 2147483647 is not.
TEST(SigBuiltInKeys, KeyDerivationsAreBoundedBeforeTheyRun)
{
    NEED_FIXTURES();
    vorlex_test::U16 const password = vorlex_test::U8(kPassword);
    {
        // Counts of a hundred thousand are real files.
        SParsed parsed;
        Parse("iter100k.p12", password.c_str(), parsed);
        EXPECT_TRUE(parsed.bResult) << parsed.message;
        EXPECT_TRUE(parsed.pCertificate);
    }
    // Two billion iterations would take hours: refused before any of them runs.
    for (unsigned short const* szPassword : {password.c_str(), static_cast<unsigned short const*>(nullptr)}) {
        vorlex_test::CLogCapture log({"libsig"});
        SParsed parsed;
        Parse("slow.p12", szPassword, parsed);
        EXPECT_FALSE(parsed.bResult);
        // The code for unusable data and not the one for a wrong password, which might have a
        // caller ask for the password again.
        EXPECT_EQ(parsed.code, 0x80300110u);
        EXPECT_EQ(parsed.message, "Unable to parse PKCS#12 structure.");
        EXPECT_TRUE(log.Contains("PKCS#12 file asks for 2147483647 key-derivation iterations, more than the 4000000 allowed."));
    }
}

// Files that lack a part still parse with true, so callers have to look at the certificate and the
// chain and not only at the result.
TEST(SigBuiltInKeys, Pkcs12WithoutKeyOrCertificate)
{
    NEED_FIXTURES();
    vorlex_test::U16 const password = vorlex_test::U8(kPassword);
    {
        // Certificates only: OpenSSL names no signer without a key, so every certificate
        // comes back as a chain certificate without key, and the out certificate stays.
        SParsed parsed;
        Parse("certsonly.p12", password.c_str(), parsed);
        EXPECT_TRUE(parsed.bResult);
        EXPECT_EQ(parsed.code, 0u);
        // Still the null that SParsed started with.
        EXPECT_FALSE(parsed.pCertificate);
        ASSERT_EQ(parsed.chain.size(), 3);
        SPeerPkcs12 peer;
        ReadPeerInfo(Fixtures().Bytes("certsonly.p12.info"), peer);
        ASSERT_EQ(peer.certificates.size(), 3u);
        // The chain is the peer's list backwards: index 0 is the peer's 2, and 2 is its 0.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(DerOf(parsed.chain[i]), peer.certificates[2 - i]);
            EXPECT_FALSE(parsed.chain[i]->GetKey());
        }
    }
    {
        // A key without a certificate has nothing to be attached to: the parse succeeds and hands
        // out neither certificate nor chain.
        SParsed parsed;
        Parse("keyonly.p12", password.c_str(), parsed);
        EXPECT_TRUE(parsed.bResult);
        EXPECT_FALSE(parsed.pCertificate);
        EXPECT_EQ(parsed.chain.size(), 0);
    }
    {
        // A password beyond ASCII reaches OpenSSL as UTF-8, as openssl's own tool passes it.
        SParsed parsed;
        // Nine characters that become 13 octets in UTF-8: six ASCII letters, two of two octets and
        // the euro sign with three. The temporary string lives until the call has returned.
        Parse("umlaut.p12", U(u"p\u00e4ssw\u00f6rd\u20ac").c_str(), parsed);
        EXPECT_TRUE(parsed.bResult) << parsed.message;
        EXPECT_TRUE(parsed.pCertificate);
        SParsed ascii;
        // As many characters but plain ASCII: refused as a wrong password, so the letters beyond
        // ASCII do count.
        Parse("umlaut.p12", U(u"passwordE").c_str(), ascii);
        EXPECT_EQ(ascii.code, 0x80300111u);
    }
    {
        // An empty password: null and "" both open it.
        SParsed parsed;
        // Null is not refused as such; it fails with the other files only because they have a
        // password.
        Parse("nopass.p12", nullptr, parsed);
        EXPECT_TRUE(parsed.bResult) << parsed.message;
        ASSERT_TRUE(parsed.pCertificate);
        EXPECT_TRUE(parsed.pCertificate->GetKey());
        SParsed parsedEmpty;
        Parse("nopass.p12", U(u"").c_str(), parsedEmpty);
        EXPECT_TRUE(parsedEmpty.bResult) << parsedEmpty.message;
    }
}

TEST(SigBuiltInKeys, CertificatesOffTheFrontOfASlice)
{
    NEED_FIXTURES();
    std::string const first = Fixtures().Bytes("p256.pem");
    std::string const second = Fixtures().Bytes("root.pem");
    {
        // Two PEM certificates after some text, then blank lines.
        std::string const bundle = "Bag Attributes: none\r\n" + first + second + "\n\n  \n";
        // Create takes the slice by reference and moves its start past what it has read, so
        // calling it again on the same slice walks through a bundle.
        RUV::CSlice<unsigned char const> slice = SliceOf(bundle);
        TCert const pFirst = SIG::BuiltIn::CCertificate::Create(slice);
        ASSERT_TRUE(pFirst);
        EXPECT_EQ(LastCode(), 0u);
        EXPECT_EQ(DerOf(pFirst), Fixtures().Bytes("p256.der"));
        EXPECT_FALSE(pFirst->GetKey());
        // Just after the first block's end line.
        EXPECT_EQ(slice.data(), reinterpret_cast<unsigned char const*>(bundle.data()) + 22 + first.size());
        TCert const pSecond = SIG::BuiltIn::CCertificate::Create(slice);
        ASSERT_TRUE(pSecond);
        EXPECT_EQ(DerOf(pSecond), Fixtures().Bytes("root.der"));
        // What is left are the two line ends, two blanks and the last line end.
        EXPECT_EQ(slice.size(), 5u);
        TCert const pThird = SIG::BuiltIn::CCertificate::Create(slice);
        EXPECT_FALSE(pThird);
        EXPECT_EQ(LastCode(), 0x80300110u);
        EXPECT_EQ(LastMessage(), "Unable to read certificate.");
        // A failed call does not move the slice, so a caller that loops must stop on null or it
        // would never end.
        EXPECT_EQ(slice.size(), 5u);
    }
    {
        // DER followed by other bytes leaves exactly those.
        std::string const der = Fixtures().Bytes("p384.der");
        std::string const data = der + "trailing" + Fixtures().Bytes("root.der");
        RUV::CSlice<unsigned char const> slice = SliceOf(data);
        TCert const pFirst = SIG::BuiltIn::CCertificate::Create(slice);
        ASSERT_TRUE(pFirst);
        EXPECT_EQ(DerOf(pFirst), der);
        EXPECT_EQ(slice.size(), data.size() - der.size());
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(slice.data()), 8), "trailing");
        // The slice now starts with "trailing". A DER certificate must stand at the very front, so
        // the root certificate further on is not searched for.
        EXPECT_FALSE(SIG::BuiltIn::CCertificate::Create(slice));
    }
    // Nothing, plain text, the first 100 octets of a certificate, and a proper PEM block whose
    // content is three zero octets. Each one is left unread.
    for (std::string const& bad : {std::string(), std::string("junk"), Fixtures().Bytes("p256.der").substr(0, 100),
                                  std::string("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n")}) {
        RUV::CSlice<unsigned char const> slice = SliceOf(bad);
        EXPECT_FALSE(SIG::BuiltIn::CCertificate::Create(slice));
        EXPECT_EQ(LastMessage(), "Unable to read certificate.");
        EXPECT_EQ(slice.size(), bad.size());
    }
}

TEST(SigBuiltInKeys, CreateFromOpenSslObjects)
{
    NEED_FIXTURES();
    {
        // Leaves an earlier error in place, so that the check after the null call can tell "sets
        // no error" from "clears the error".
        RUV::CLastErrorSetter setter;
        setter.Set(new RUV::CError(0x80300101u, "error", {"before"}));
    }
    // Null fails without an error.
    EXPECT_FALSE(SIG::BuiltIn::CCertificate::Create(nullptr, nullptr));
    EXPECT_EQ(LastCode(), 0x80300101u);
    // An X509 and its key: the key takes the certificate's public-key algorithm.
    std::string const pem = Fixtures().Bytes("rsa2048.pem");
    std::string const keyPem = Fixtures().Bytes("rsa2048.key");
    // OpenSSL's own function, which reads the string where it lies, so pem must stay until the
    // certificate has been read.
    BIO* pBio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* const pX509 = PEM_read_bio_X509(pBio, nullptr, nullptr, nullptr);
    BIO_free(pBio);
    pBio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    EVP_PKEY* const pKey = PEM_read_bio_PrivateKey(pBio, nullptr, nullptr, nullptr);
    BIO_free(pBio);
    ASSERT_TRUE(pX509 && pKey);
    TCert const p = SIG::BuiltIn::CCertificate::Create(pX509, pKey);
    ASSERT_TRUE(p);
    EXPECT_EQ(DerOf(p), Fixtures().Bytes("rsa2048.der"));
    ASSERT_TRUE(p->GetKey());
    EXPECT_TRUE(p->GetKey()->GetAlgorithm()->EqualsOID("1.2.840.113549.1.1.1"));
    EXPECT_EQ(A(p->GetSubjectName()), "Signer rsa2048");
}

// The table is matched on the exact text: the row with a blank after the SHA-256 identifier gets
// nothing, and neither do the empty string and null.
TEST(SigBuiltInKeys, DigestsByOid)
{
    struct SCase {
        char const* szOID;
        EVP_MD const* pMd;
    } const cases[] = {
        {"2.16.840.1.101.3.4.2.1", EVP_sha256()},   {"1.3.14.3.2.26", EVP_sha1()},
        {"2.16.840.1.101.3.4.2.2", EVP_sha384()},   {"2.16.840.1.101.3.4.2.3", EVP_sha512()},
        {"2.16.840.1.101.3.4.2.8", EVP_sha3_256()}, {"2.16.840.1.101.3.4.2.9", EVP_sha3_384()},
        {"2.16.840.1.101.3.4.2.10", EVP_sha3_512()}, {"1.3.36.3.2.1", EVP_ripemd160()},
        {"1.2.840.113549.2.5", EVP_md5()},
        // SHA-224 and anything not written exactly so has no digest.
        {"2.16.840.1.101.3.4.2.4", nullptr},        {"2.16.840.1.101.3.4.2.1 ", nullptr},
        {"", nullptr},                              {nullptr, nullptr},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szOID ? c.szOID : "(null)");
        EVP_MD const* const pMd = SIG::BuiltIn::GetEvpMd(c.szOID);
        // Rows without a digest end here, as there is no type to compare.
        if (!c.pMd) {
            EXPECT_EQ(pMd, nullptr);
            continue;
        }
        ASSERT_TRUE(pMd);
        // Compares the digest types and not the pointers, so another EVP_MD object for the same
        // digest would pass as well.
        EXPECT_EQ(EVP_MD_get_type(pMd), EVP_MD_get_type(c.pMd));
    }
}

TEST(SigBuiltInKeys, MemoryBioReadsTheSliceInPlace)
{
    std::string const text = "abc";
    std::shared_ptr<BIO> const pBio = SIG::BuiltIn::BIO_new_mem_buf(SliceOf(text));
    ASSERT_TRUE(pBio);
    // Zeroed, so the three octets read are followed by a terminator and can be taken as a string.
    char buffer[8] = {};
    // Asks for 8 octets and gets the 3 there are, so the length comes from the slice and not from
    // a terminator.
    EXPECT_EQ(BIO_read(pBio.get(), buffer, sizeof(buffer)), 3);
    EXPECT_EQ(std::string(buffer), "abc");
    // An empty slice still gives a BIO, so callers need no special case for empty input; OpenSSL's
    // own function returns null for a null buffer.
    EXPECT_TRUE(SIG::BuiltIn::BIO_new_mem_buf(RUV::CSlice<unsigned char const>()));
}

} // namespace
