// The RSA helpers: the OID tables, EMSA-PSS encodings made here and put through raw RSA by
// openssl pkeyutl (verified by openssl as PSS), PSS signatures of openssl opened with raw
// RSA and checked here, and modulus lengths against openssl x509 -text.
#include "asn1/sigasn1_testutil.h"

#include "vorlex_test_tools.h"

#include <libsig/cert/sigcertificate.h>
#include <libsig/cert/sigrsa.h>

#include <duzuru/core/ruvhash.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace sigtest;
using SIG::RSA::TBytes;

namespace {

// hLen serves as the digest length and, in the openssl tests, as a salt length. It must be the
// hash's true size, as the encoders reject a length that does not match their hash.
struct TDigest {
    char const* szOID;
    char const* szOpenSSL;
    unsigned long hLen;
};

TDigest const kDigests[] = {
    {"2.16.840.1.101.3.4.2.1", "sha256", 32},   {"1.3.14.3.2.26", "sha1", 20},
    {"2.16.840.1.101.3.4.2.2", "sha384", 48},   {"2.16.840.1.101.3.4.2.3", "sha512", 64},
    {"2.16.840.1.101.3.4.2.8", "sha3-256", 32}, {"2.16.840.1.101.3.4.2.9", "sha3-384", 48},
    {"2.16.840.1.101.3.4.2.10", "sha3-512", 64},
};

// Copies a test vector into the buffer type that the RSA helpers take; FromBuffer goes the other
// way, so that gtest can compare and print the octets.
TBytes Buffer(Bytes const& b)
{
    TBytes out;
    out.append(b.data(), b.size());
    return out;
}

Bytes FromBuffer(TBytes const& b)
{
    return Bytes(b.begin(), b.end());
}

Bytes Sha256(std::string const& text)
{
    Bytes out(32);
    RUV::CHashSHA256 digest;
    digest.Hash(text.data(), text.size(), out.data());
    return out;
}

// A scratch folder with RSA keys of the given sizes, their certificates and an EC
// certificate; empty when openssl is missing.
std::string const& KeyFolder()
{
    // The lambda runs once per process, so the tests share one set of keys. A failed run is
    // remembered too: the test that called first reports the output, and later callers just see
    // the empty string and skip.
    static std::string const s_folder = []() -> std::string {
        if (!vorlex_test::HaveTool("openssl"))
            return {};
        std::string const folder = vorlex_test::NewScratchFolder("rsa");
        std::string script = "cd " + vorlex_test::ShellQuote(folder) + " && ";
        // 2049 is here for its remainder: the encoding then has 2048 bits and fits 256 octets,
        // while the modulus takes 257. With the other sizes both lengths are the same.
        for (int bits : {1024, 2048, 2049, 3072}) {
            std::string const name = "rsa" + std::to_string(bits);
            // openssl genrsa rounds odd sizes down: those keys come from the script.
            std::string const make =
                bits % 2 ? vorlex_test::Python() + " " +
                               vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/sigrsa_key.py") + " " +
                               std::to_string(bits) + " " + name + ".key"
                         : "openssl genrsa -out " + name + ".key " + std::to_string(bits);
            // The steps are joined with &&, so the first one that fails ends the script and its
            // status reaches the check below.
            script += make + " && openssl req -x509 -key " + name + ".key -subj /CN=" + name +
                      " -days 30 -outform DER -out " + name + ".der && ";
        }
        script += "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -subj /CN=ec "
                  "-days 30 -outform DER -out ec.der";
        int status = 0;
        // The parentheses make the redirection cover every command of the script, so the failure
        // message holds the errors of whichever step stopped.
        std::string const out = vorlex_test::RunCommand("(" + script + ") 2>&1", &status);
        if (status != 0) {
            ADD_FAILURE() << out;
            return {};
        }
        return folder;
    }();
    return s_folder;
}

// Commands run inside the key folder and can use bare file names such as em or sig. Callers check
// first that KeyFolder is not empty.
std::string InKeys(std::string const& command, int* pStatus)
{
    return vorlex_test::RunCommand("cd " + vorlex_test::ShellQuote(KeyFolder()) + " && " + command + " 2>&1", pStatus);
}

RUV::CObjectPtr<SIG::CEmbeddedCertificate> Certificate(std::string const& name)
{
    std::string const der = vorlex_test::ReadFile(KeyFolder() + "/" + name);
    RUV::CObjectPtr<SIG::CDataValue> const pValue = new SIG::CEncodedValue(der.data(), der.size());
    return new SIG::CEmbeddedCertificate(pValue);
}

} // namespace

TEST(RsaAlgorithms, SignatureOIDsBothWays)
{
    // Each row is looked up in both directions, so the two functions must stay inverse to each
    // other for these hashes.
    struct {
        char const* szHash;
        char const* szSignature;
    } const table[] = {
        {"2.16.840.1.101.3.4.2.1", "1.2.840.113549.1.1.11"}, {"1.3.14.3.2.26", "1.2.840.113549.1.1.5"},
        {"2.16.840.1.101.3.4.2.2", "1.2.840.113549.1.1.12"}, {"2.16.840.1.101.3.4.2.3", "1.2.840.113549.1.1.13"},
        {"1.3.36.3.2.1", "1.3.36.3.3.1.2"},                   {"1.3.36.3.2.3", "1.3.36.3.3.1.4"},
        {"1.2.840.113549.2.5", "1.2.840.113549.1.1.4"},
    };
    for (auto const& row : table) {
        SCOPED_TRACE(row.szHash);
        EXPECT_STREQ(SIG::RSA::GetRSA_RSA_Algo(row.szHash), row.szSignature);
        EXPECT_STREQ(SIG::RSA::GetRSA_RSA_HashAlgo(row.szSignature), row.szHash);
    }
    // The SHA-3 hashes have no signature OID in this map, although PSS accepts them below. The
    // other entries are a signature OID given as a hash, a trailing blank, the empty string and
    // null: the match must be exact.
    for (char const* sz : {"2.16.840.1.101.3.4.2.8", "2.16.840.1.101.3.4.2.9", "2.16.840.1.101.3.4.2.10",
                           "1.2.840.113549.1.1.11", "2.16.840.1.101.3.4.2.1 ", "", static_cast<char const*>(nullptr)}) {
        SCOPED_TRACE(sz ? sz : "null");
        EXPECT_EQ(SIG::RSA::GetRSA_RSA_Algo(sz), nullptr);
    }
    EXPECT_EQ(SIG::RSA::GetRSA_RSA_HashAlgo("2.16.840.1.101.3.4.2.1"), nullptr);
    EXPECT_EQ(SIG::RSA::GetRSA_RSA_HashAlgo(nullptr), nullptr);

    for (auto const& digest : kDigests) {
        SCOPED_TRACE(digest.szOID);
        EXPECT_NE(SIG::RSA::Get_PSS_Encode_MGF1(digest.szOID), nullptr);
        EXPECT_NE(SIG::RSA::Get_PSS_Verify_MGF1(digest.szOID), nullptr);
    }
    // Comparing addresses proves that the lookup picks the instance for the right hash, which a
    // non-null check cannot. The SHA-256 OID ending in .2.1 is a prefix of the SHA3-512 one ending
    // in .2.10, so a prefix comparison would mix them up.
    EXPECT_EQ(SIG::RSA::Get_PSS_Encode_MGF1("2.16.840.1.101.3.4.2.1"),
              &SIG::RSA::TPL_EMSA_PSS_ENCODE_MGF1<RUV::CHashSHA256>);
    EXPECT_EQ(SIG::RSA::Get_PSS_Verify_MGF1("2.16.840.1.101.3.4.2.10"),
              &SIG::RSA::TPL_EMSA_PSS_VERIFY_MGF1<RUV::CHashSHA3_512>);
    // MD5 and RIPEMD-160 do have an entry in the signature map above, but no PSS functions.
    for (char const* sz : {"1.2.840.113549.2.5", "1.3.36.3.2.1", "1.2.3", static_cast<char const*>(nullptr)}) {
        EXPECT_EQ(SIG::RSA::Get_PSS_Encode_MGF1(sz), nullptr);
        EXPECT_EQ(SIG::RSA::Get_PSS_Verify_MGF1(sz), nullptr);
    }
}

TEST(RsaPss, MGF1)
{
    // RFC 8017 B.2.1 by hand: SHA-256 of seed || counter, cut.
    Bytes const seed = {1, 2, 3};
    TBytes mask;
    // 40 octets need two SHA-256 blocks, with counters 0 and 1; 8 octets of the second block are
    // used.
    ASSERT_TRUE(SIG::RSA::TPL_MGF1<RUV::CHashSHA256>(mask, 32, seed.data(), seed.size(), 40));
    ASSERT_EQ(mask.size(), 40u);
    Bytes expected;
    for (unsigned char counter : {0, 1}) {
        std::string block(seed.begin(), seed.end());
        // The counter is four octets, high octet first. The explicit length 3 is needed because a
        // plain literal would end at its first zero octet.
        block += std::string("\0\0\0", 3) + static_cast<char>(counter);
        Bytes const h = Sha256(block);
        expected.insert(expected.end(), h.begin(), h.end());
    }
    expected.resize(40);
    EXPECT_EQ(FromBuffer(mask), expected);
    // A digest length that is not the hash's.
    EXPECT_FALSE(SIG::RSA::TPL_MGF1<RUV::CHashSHA256>(mask, 20, seed.data(), seed.size(), 40));
}

TEST(RsaPss, EncodingShape)
{
    // The argument orders differ: encode takes output, hash, hLen, emBits, sLen, while verify
    // takes hash, hLen, encoding, emBits, sLen.
    auto const encode = &SIG::RSA::TPL_EMSA_PSS_ENCODE_MGF1<RUV::CHashSHA256>;
    auto const verify = &SIG::RSA::TPL_EMSA_PSS_VERIFY_MGF1<RUV::CHashSHA256>;
    Bytes const mHash = Sha256("message");
    Bytes const other = Sha256("other message");

    // A 2048-bit key.
    TBytes em;
    // emBits is the modulus length less one: 2047 bits round up to 256 octets, which leaves 8 *
    // 256 - 2047 = 1 top bit that must be zero.
    ASSERT_TRUE(encode(em, mHash.data(), 32, 2047, 32));
    ASSERT_EQ(em.size(), 256u);
    EXPECT_EQ(em[255], 0xBC);
    EXPECT_EQ(em[0] & 0x80, 0);
    EXPECT_TRUE(verify(mHash.data(), 32, em, 2047, 32));
    // Each of these four calls changes one argument of the successful check: the hash, the salt
    // length, emBits (2040 gives 255 octets, not 256) and the digest length.
    EXPECT_FALSE(verify(other.data(), 32, em, 2047, 32));
    EXPECT_FALSE(verify(mHash.data(), 32, em, 2047, 20));
    EXPECT_FALSE(verify(mHash.data(), 32, em, 2040, 32));
    EXPECT_FALSE(verify(mHash.data(), 20, em, 2047, 32));
    // With 256 octets the masked DB fills 0 to 222, H fills 223 to 254 and the trailer is 255. The
    // offsets thus hit the DB twice, then H, then the trailer.
    for (size_t i : {size_t(0), size_t(100), size_t(230), size_t(255)}) {
        TBytes damaged = em;
        damaged[i] ^= 0x01;
        EXPECT_FALSE(verify(mHash.data(), 32, damaged, 2047, 32)) << i;
    }
    // The added octet equals the trailer, so the last octet still looks right and the length has
    // to give it away.
    TBytes longer = em;
    longer.push_back(0xBC);
    EXPECT_FALSE(verify(mHash.data(), 32, longer, 2047, 32));

    // Fresh salt each time, unless there is none.
    TBytes again;
    ASSERT_TRUE(encode(again, mHash.data(), 32, 2047, 32));
    EXPECT_NE(FromBuffer(again), FromBuffer(em));
    TBytes saltless1;
    TBytes saltless2;
    // Without a salt the encoding depends on the hash and the sizes alone, so two runs must agree
    // octet for octet.
    ASSERT_TRUE(encode(saltless1, mHash.data(), 32, 2047, 0));
    ASSERT_TRUE(encode(saltless2, mHash.data(), 32, 2047, 0));
    EXPECT_EQ(FromBuffer(saltless1), FromBuffer(saltless2));
    EXPECT_TRUE(verify(mHash.data(), 32, saltless1, 2047, 0));

    // emLen = hLen + sLen + 1 is too short and leaves the output alone; + 2 has no padding.
    TBytes kept = Buffer({7, 7, 7});
    EXPECT_FALSE(encode(kept, mHash.data(), 32, 8 * 65, 32));
    EXPECT_EQ(FromBuffer(kept), (Bytes{7, 7, 7}));
    EXPECT_FALSE(verify(mHash.data(), 32, em, 8 * 65, 32));
    TBytes tight;
    ASSERT_TRUE(encode(tight, mHash.data(), 32, 8 * 66, 32));
    ASSERT_EQ(tight.size(), 66u);
    EXPECT_TRUE(verify(mHash.data(), 32, tight, 8 * 66, 32));
    // Unmasked, DB is 0x01 followed by the salt.
    TBytes mask;
    // In 66 octets the DB takes 66 - 32 - 1 = 33, so H starts at offset 33 and seeds a mask of 33
    // octets.
    ASSERT_TRUE(SIG::RSA::TPL_MGF1<RUV::CHashSHA256>(mask, 32, tight.data() + 33, 32, 33));
    // The exclusive or gives back the plain octet because emBits is a multiple of 8 here and no
    // top bit was cleared after masking.
    EXPECT_EQ(tight[0] ^ mask[0], 0x01);

    // emBits a multiple of 8: the first octet is not masked, and the check agrees.
    int nHighBit = 0;
    // The top bit of the plain DB is zero, so the bit seen is that of the mask, set about every
    // second time. Over 32 fresh salts, missing it throughout has a chance of 1 in 2^32.
    for (int i = 0; i < 32; ++i) {
        TBytes whole;
        ASSERT_TRUE(encode(whole, mHash.data(), 32, 2048, 32));
        ASSERT_EQ(whole.size(), 256u);
        EXPECT_TRUE(verify(mHash.data(), 32, whole, 2048, 32));
        nHighBit += whole[0] >> 7;
    }
    EXPECT_GT(nHighBit, 0);
    // emBits 2041: seven bits of the first octet cleared.
    TBytes narrow;
    // 2041 bits still need 256 octets, and 8 * 256 - 2041 = 7, so one usable bit is left in the
    // first octet.
    ASSERT_TRUE(encode(narrow, mHash.data(), 32, 2041, 32));
    EXPECT_EQ(narrow.size(), 256u);
    EXPECT_LE(narrow[0], 1);
    EXPECT_TRUE(verify(mHash.data(), 32, narrow, 2041, 32));

    // Bad numbers: a wrong digest length, a null hash, no room at all, absurd sizes.
    EXPECT_FALSE(encode(em, mHash.data(), 20, 2047, 32));
    EXPECT_FALSE(encode(em, nullptr, 32, 2047, 32));
    EXPECT_FALSE(encode(em, mHash.data(), 32, 0, 0));
    // In unsigned arithmetic 32 + ~0ul + 2 wraps to 33, which would seem to fit into 256 octets.
    // The size check must hold up against that wrap, in verify as well.
    EXPECT_FALSE(encode(em, mHash.data(), 32, 2047, ~0ul));
    EXPECT_FALSE(encode(em, mHash.data(), 32, SIG::RSA::kMaxEmBits + 1, 32));
    EXPECT_FALSE(verify(mHash.data(), 32, em, 2047, ~0ul - 1));
    EXPECT_FALSE(verify(nullptr, 32, em, 2047, 32));
    // An empty encoding has no trailer octet to look at, so the length must be compared before any
    // octet is read.
    EXPECT_FALSE(verify(mHash.data(), 32, TBytes(), 2047, 32));
}

TEST(RsaPss, OpenSSLVerifiesOurEncodings)
{
    if (KeyFolder().empty())
        GTEST_SKIP() << "openssl is not installed";
    Bytes const data(1000, 'x');
    vorlex_test::WriteFile(KeyFolder() + "/data", std::string(data.begin(), data.end()));
    // 1024 bits are left out because SHA-512 with a 64-octet salt needs 64 + 64 + 2 = 130 octets,
    // more than the 128 of such a key.
    for (int bits : {2048, 2049, 3072}) {
        std::string const key = "rsa" + std::to_string(bits) + ".key";
        for (auto const& digest : kDigests) {
            for (unsigned long sLen : {digest.hLen, 0ul, 20ul}) {
                SCOPED_TRACE(std::to_string(bits) + " " + digest.szOpenSSL + " " + std::to_string(sLen));
                int status = 0;
                // The digest stays in the file h for the later verify command, and its hex dump
                // feeds our encoder, so both sides work on the same hash. With -v, od prints
                // repeated lines in full instead of a star.
                std::string const hashHex =
                    InKeys(std::string("openssl dgst -") + digest.szOpenSSL + " -binary data > h && od -An -tx1 -v h",
                           &status);
                ASSERT_EQ(status, 0) << hashHex;
                Bytes const mHash = Hex(hashHex);
                // Makes sure a whole digest was parsed before its pointer goes to the encoder
                // together with hLen.
                ASSERT_EQ(mHash.size(), digest.hLen);
                TBytes em;
                ASSERT_TRUE(SIG::RSA::Get_PSS_Encode_MGF1(digest.szOID)(em, mHash.data(), digest.hLen,
                                                                          static_cast<unsigned long>(bits - 1), sLen));
                // (bits + 6) / 8 is (bits - 1) / 8 rounded up: 2048 and 2049 both give 256, and
                // 3072 gives 384.
                ASSERT_EQ(em.size(), static_cast<uint64_t>(bits + 6) / 8);
                Bytes raw = FromBuffer(em);
                // Raw RSA with the private key (openssl 3 takes no full-size input to -sign, so
                // -decrypt without padding does it) wants the modulus' length: a 2049-bit key
                // has a zero octet more.
                if (bits % 8 == 1)
                    raw.insert(raw.begin(), 0);
                vorlex_test::WriteFile(KeyFolder() + "/em", std::string(raw.begin(), raw.end()));
                // The unpadded private-key operation turns the encoding into a signature. The
                // second command then checks that signature as PSS against h, with the salt length
                // stated.
                std::string const out = InKeys(
                    "openssl pkeyutl -decrypt -inkey " + key + " -pkeyopt rsa_padding_mode:none -in em -out sig && "
                    "openssl pkeyutl -verify -inkey " + key + " -in h -sigfile sig -pkeyopt rsa_padding_mode:pss "
                    "-pkeyopt rsa_pss_saltlen:" + std::to_string(sLen) + " -pkeyopt digest:" + digest.szOpenSSL,
                    &status);
                EXPECT_EQ(status, 0) << out;
                EXPECT_NE(out.find("Signature Verified Successfully"), std::string::npos) << out;
            }
        }
    }
}

TEST(RsaPss, OurCheckAcceptsOpenSSLSignatures)
{
    if (KeyFolder().empty())
        GTEST_SKIP() << "openssl is not installed";
    vorlex_test::WriteFile(KeyFolder() + "/data2", std::string(777, 'y'));
    for (int bits : {2048, 2049}) {
        std::string const key = "rsa" + std::to_string(bits) + ".key";
        for (auto const& digest : kDigests) {
            unsigned long const sLen = digest.hLen;
            SCOPED_TRACE(std::to_string(bits) + " " + digest.szOpenSSL);
            int status = 0;
            // openssl signs the digest as PSS, then undoes the RSA step without touching the
            // padding, so em2 holds the bare encoding for our check.
            std::string const out = InKeys(
                std::string("openssl dgst -") + digest.szOpenSSL + " -binary data2 > h2 && openssl pkeyutl -sign "
                "-inkey " + key + " -in h2 -out sig2 -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:" +
                    std::to_string(sLen) + " -pkeyopt digest:" + digest.szOpenSSL +
                    " && openssl pkeyutl -verifyrecover -inkey " + key +
                    " -in sig2 -out em2 -pkeyopt rsa_padding_mode:none",
                &status);
            ASSERT_EQ(status, 0) << out;
            std::string const h = vorlex_test::ReadFile(KeyFolder() + "/h2");
            std::string const recovered = vorlex_test::ReadFile(KeyFolder() + "/em2");
            // EM is the recovered integer in emLen octets.
            size_t const emLen = static_cast<size_t>(bits + 6) / 8;
            Bytes em(recovered.begin(), recovered.end());
            // For 2049 bits the recovered block has 257 octets with a leading zero. Nothing but
            // zeros is dropped, so an integer that is too large keeps its length and fails the
            // check.
            while (em.size() > emLen && em.front() == 0)
                em.erase(em.begin());
            while (em.size() < emLen)
                em.insert(em.begin(), 0);
            auto const verify = SIG::RSA::Get_PSS_Verify_MGF1(digest.szOID);
            Bytes mHash(h.begin(), h.end());
            unsigned long const emBits = static_cast<unsigned long>(bits - 1);
            EXPECT_TRUE(verify(mHash.data(), digest.hLen, Buffer(em), emBits, sLen));
            // A salt length one less moves the expected 0x01 separator by one octet: for SHA-256
            // in 256 octets from offset 190 to 191, so a 1 stands where padding must be zero.
            EXPECT_FALSE(verify(mHash.data(), digest.hLen, Buffer(em), emBits, sLen ? sLen - 1 : 1));
            // This changes mHash in place, so it has to come after the checks that need the true
            // digest.
            mHash[0] ^= 0x80;
            EXPECT_FALSE(verify(mHash.data(), digest.hLen, Buffer(em), emBits, sLen));
        }
    }
}

TEST(RsaModBits, AgainstOpenSSL)
{
    if (KeyFolder().empty())
        GTEST_SKIP() << "openssl is not installed";
    for (int bits : {1024, 2048, 2049, 3072}) {
        std::string const name = "rsa" + std::to_string(bits) + ".der";
        SCOPED_TRACE(name);
        int status = 0;
        std::string const text = InKeys("openssl x509 -inform DER -in " + name + " -noout -text", &status);
        ASSERT_EQ(status, 0) << text;
        // Confirms that the key really has the intended size, so that the next comparison does not
        // rest on the file name.
        EXPECT_NE(text.find("Public-Key: (" + std::to_string(bits) + " bit)"), std::string::npos) << text;
        EXPECT_EQ(SIG::RSA::GetModBits(Certificate(name)), bits);
    }
    // A key that is not RSA and a missing certificate both give 0 rather than an error.
    EXPECT_EQ(SIG::RSA::GetModBits(Certificate("ec.der")), 0);
    EXPECT_EQ(SIG::RSA::GetModBits(nullptr), 0);
}

TEST(RsaModBits, ModulusOctets)
{
    // tbs { [0] version, serial, alg, issuer, validity, subject, spki } with an RSA key of
    // the given modulus octets.
    auto const make = [](Bytes const& modulus) {
        // The zero after each tag holds the place of a length that is filled in once the content
        // is known. One octet is enough for lengths below 128; the largest case here stays well
        // under that.
        Bytes key = {0x30, 0, 0x02, static_cast<unsigned char>(modulus.size())};
        key.insert(key.end(), modulus.begin(), modulus.end());
        key.insert(key.end(), {0x02, 0x01, 0x03});
        key[1] = static_cast<unsigned char>(key.size() - 2);
        // The algorithm is the rsaEncryption OID with NULL parameters. The BIT STRING is one octet
        // longer than the key because it starts with the count of unused bits.
        Bytes spki = {0x30, 0, 0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05,
                      0x00, 0x03, static_cast<unsigned char>(key.size() + 1), 0x00};
        spki.insert(spki.end(), key.begin(), key.end());
        spki[1] = static_cast<unsigned char>(spki.size() - 2);
        Bytes tbs = {0x30, 0, 0xA0, 0x03, 0x02, 0x01, 0x02, 0x02, 0x01, 0x01, 0x30, 0x00, 0x30, 0x00, 0x30, 0x00,
                     0x30, 0x00};
        tbs.insert(tbs.end(), spki.begin(), spki.end());
        tbs[1] = static_cast<unsigned char>(tbs.size() - 2);
        // The outer SEQUENCE holds the tbs part alone, without signature algorithm or value;
        // reading the modulus length does not need them.
        Bytes certificate = {0x30, static_cast<unsigned char>(tbs.size())};
        certificate.insert(certificate.end(), tbs.begin(), tbs.end());
        RUV::CObjectPtr<SIG::CDataValue> const pValue = new SIG::CEncodedValue(certificate.data(), certificate.size());
        RUV::CObjectPtr<SIG::CEmbeddedCertificate> const p = new SIG::CEmbeddedCertificate(pValue);
        return SIG::RSA::GetModBits(p);
    };
    // Leading zeros do not count: 00 80 01 has 16 bits, and 00 00 01 FF has one bit from 01 plus
    // eight from FF. A zero or empty modulus gives 0.
    EXPECT_EQ(make({0x00, 0x80, 0x01}), 16);
    EXPECT_EQ(make({0x00, 0x00, 0x01, 0xFF}), 9);
    EXPECT_EQ(make({0x7F}), 7);
    EXPECT_EQ(make({0x01}), 1);
    EXPECT_EQ(make({0x00, 0x00}), 0);
    EXPECT_EQ(make({}), 0);
}
