// Verifying on SoftHSM 2 (directly and through pkcs11-spy, whose log shows the temporary key
// made and destroyed once per verification) and writing token objects that pkcs11-tool reads
// back byte for byte.
#include "cryptoki/sigcryptoki_token_testutil.h"

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>

using namespace sigcryptoki_token_test;
using vorlex_test::ShellQuote;

namespace {

// Two tests run library sessions against a real token and let outside tools judge the results. The
// fixture builds a fresh token for each test and skips the test when the token cannot be set up.
// The first test signs a digest with OpenSSL, hands the signature to the session and compares its
// answer with OpenSSL's, then counts object calls in the spy log. The second imports a certificate
// with its key, lets separate tool processes read and use them, and finally deletes them through
// the same session. The helpers above the fixture build the algorithm values and key bytes that
// the session calls take.
char const kRSA[] = "1.2.840.113549.1.1.1";
char const kPSS[] = "1.2.840.113549.1.1.10";
char const kMGF1[] = "1.2.840.113549.1.1.8";
char const kEcdsaSha256[] = "1.2.840.10045.4.3.2";

std::string const kData = "Bytes a document signed.";

using TValue = RUV::CObjectPtr<SIG::CDataValue>;

// Wraps a value in a constructed context-specific tag, so Explicit(2, integer) encodes as [2]
// around a complete INTEGER.
TValue Explicit(int nTag, TValue const& pValue)
{
    TValue const pWrapper = new SIG::CStructValue(SIG::eClassContextSpecific, nTag);
    pWrapper->Add(pValue);
    return pWrapper;
}

// The hash, mask function and salt length here have to describe the same scheme as the SPadding
// beside it in the case table. There the salt is also 32, and the null pMgf makes Configure use
// the signature digest, SHA-256, for MGF1.
TValue PssSha256()
{
    TValue const pParams = new SIG::CSequence();
    pParams->Add(Explicit(0, new SIG::CAlgorithmIdentifier(kSHA256)));
    pParams->Add(Explicit(1, new SIG::CAlgorithmIdentifier(kMGF1, new SIG::CAlgorithmIdentifier(kSHA256))));
    pParams->Add(Explicit(2, new SIG::CIntegerValue(32)));
    return new SIG::CAlgorithmIdentifier(kPSS, pParams);
}

// Takes its own copy, so the caller's good signature survives. One bit changes and the length
// stays the same: in a 256-byte signature it is the low bit of byte 128. The input must not be
// empty, since the index would then be out of range.
TBytes Flipped(TBytes b)
{
    b[b.size() / 2] ^= 0x01;
    return b;
}

// The key file is PEM, while the import is given PKCS#8 DER without encryption, so openssl
// converts it into the token folder first. A failing conversion is reported as a test failure by
// Run.
RUV::CBuffer<unsigned char, false, 8> Pkcs8Buffer(CSoftHsmToken const& token, std::string const& kind)
{
    std::string const out = token.Folder() + "/" + kind + "-import.p8";
    token.Run("openssl pkcs8 -topk8 -nocrypt -outform DER -in " + ShellQuote(KeyPath(kind)) + " -out " + ShellQuote(out));
    std::string const der = vorlex_test::ReadFile(out);
    RUV::CBuffer<unsigned char, false, 8> buffer;
    buffer.resize(der.size());
    std::copy(der.begin(), der.end(), buffer.data());
    return buffer;
}

class CrypTokISoftHsmToken : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Init returns the reason it cannot go on. A skip raised in SetUp also keeps the test body
        // from running.
        std::string const skip = m_token.Init();
        if (!skip.empty())
            GTEST_SKIP() << skip;
    }

    CSoftHsmToken m_token;
};

} // namespace

TEST_F(CrypTokISoftHsmToken, VerificationAgreesWithOpenSslAndDestroysEachKeyOnce)
{
    // Init treats the spy as optional and leaves its path empty when it is missing, so a test that
    // needs it has to check for itself.
    if (access(CSoftHsmToken::kSpy, R_OK) != 0)
        GTEST_SKIP() << "pkcs11-spy is missing";
    // Spy sets the environment variables that tell pkcs11-spy which module to forward to and where
    // to log, so it has to come before Open loads the spy.
    std::string const spyLog = m_token.Spy();
    TSession const pSession = m_token.Open(true);
    ASSERT_TRUE(pSession);
    struct SCase {
        char const* szKind;
        TValue pAlgorithm;
        SPadding padding;
    };
    // Each row states one scheme twice, as the library's algorithm value and as OpenSSL's padding.
    // An empty padding means PKCS#1 v1.5, and 0 makes Configure skip the RSA settings for the EC
    // key.
    SCase const cases[] = {
        {"rsa2048", new SIG::CAlgorithmIdentifier(kRSA), {}},
        {"rsa2048", PssSha256(), {RSA_PKCS1_PSS_PADDING, 32}},
        {"p256", new SIG::CAlgorithmIdentifier(kEcdsaSha256), {0}},
    };
    TBytes const digest = DigestOf(EVP_sha256(), kData);
    int nVerifications = 0;
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szKind);
        TBytes const good = Sign(KeyPath(c.szKind), EVP_sha256(), digest, c.padding);
        ASSERT_FALSE(good.empty());
        RUV::CObjectPtr<SIG::CCertificate> const pCertificate = Certificate(CertPath(c.szKind)).get();
        for (TBytes const& signature : {good, Flipped(good)}) {
            // The expected answer comes from OpenSSL for the altered signature too, so the test
            // need not assume what the flipped bit does.
            bool const bOpenSsl = OpenSslVerifies(KeyPath(c.szKind), EVP_sha256(), digest, signature, c.padding);
            EXPECT_EQ(pSession->VerifySignature(pCertificate, c.pAlgorithm, Octets(signature),
                                                HashOf(pSession, kSHA256, kData)),
                      bOpenSsl);
            // A signature that does not match must be a plain false, with no error left behind.
            EXPECT_EQ(LastCode(), 0u) << LastMessage();
            ++nVerifications;
        }
    }
    std::string const log = vorlex_test::ReadFile(spyLog);
    // Three cases with two signatures each give six verifications, so six creations and six
    // destructions are expected. Rejected signatures count as well, which shows the key is also
    // removed after a failed check.
    EXPECT_EQ(Occurrences(log, "C_CreateObject"), static_cast<size_t>(nVerifications)) << log;
    EXPECT_EQ(Occurrences(log, "C_DestroyObject"), static_cast<size_t>(nVerifications));
    EXPECT_NE(log.find("CKM_RSA_PKCS_PSS"), std::string::npos);
    EXPECT_NE(log.find("CKM_ECDSA"), std::string::npos);
}

TEST_F(CrypTokISoftHsmToken, ImportedObjectsReadBackByteEqual)
{
    TSession const pSession = m_token.Open();
    ASSERT_TRUE(pSession);
    // The identities differ in length on purpose of coverage: Hex turns them into 0a01 and 0b for
    // the --id option.
    struct {
        char const* szKind;
        TBytes id;
        char16_t const* szLabel;
        char const* szMechanism;
    } const cases[] = {{"rsa2048", {0x0A, 0x01}, u"imported rsa", "SHA256-RSA-PKCS"}, {"p256", {0x0B}, u"imported ec", "ECDSA"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szKind);
        RUV::CBuffer<unsigned char, false, 8> key = Pkcs8Buffer(m_token, c.szKind);
        std::basic_string<unsigned short> const label = sigcryptoki_test::W(c.szLabel);
        ASSERT_EQ(pSession->ImportCertificate(Certificate(CertPath(c.szKind)), label.c_str(), false, Octets(c.id), &key), 0);
        std::string const id = Hex(c.id);
        std::string const readBack = m_token.Folder() + "/" + c.szKind + "-read.der";
        // pkcs11-tool runs in its own process, so it can only find the certificate if the import
        // stored it on the token rather than in the session.
        m_token.Tool("--read-object --type cert --id " + id + " --output-file " + ShellQuote(readBack));
        EXPECT_EQ(vorlex_test::ReadFile(readBack), vorlex_test::ReadFile(CertPath(c.szKind)));
        // The key signs with the certificate's public key.
        std::string const data = m_token.Folder() + "/data.bin";
        std::string const signature = m_token.Folder() + "/" + c.szKind + ".sig";
        vorlex_test::WriteFile(data, kData);
        // SoftHSM's ECDSA signs the digest it is given.
        std::string const input = m_token.Folder() + "/" + c.szKind + ".in";
        TBytes const digest = DigestOf(EVP_sha256(), kData);
        vorlex_test::WriteFile(input, std::string(c.szMechanism) == "ECDSA" ? std::string(digest.begin(), digest.end()) : kData);
        // The openssl signature format gives ECDSA signatures as DER, the form that openssl dgst
        // checks below.
        m_token.Tool("--sign --id " + id + " -m " + c.szMechanism + " --signature-format openssl -i " + ShellQuote(input) +
                     " -o " + ShellQuote(signature));
        std::string const pub = m_token.Folder() + "/" + c.szKind + ".pub";
        EXPECT_TRUE(m_token.Run("openssl x509 -inform DER -in " + ShellQuote(CertPath(c.szKind)) + " -pubkey -noout -out " +
                                ShellQuote(pub)));
        EXPECT_TRUE(m_token.Run("openssl dgst -sha256 -verify " + ShellQuote(pub) + " -signature " + ShellQuote(signature) +
                                " " + ShellQuote(data)));
        // The export writes what pkcs11-tool read.
        RUV::CObjectArray<SIG::CCertificate*> certificates;
        int const nCount = pSession->GetCertificates(certificates);
        bool bFound = false;
        for (int i = 0; i < nCount; ++i) {
            RUV::CObjectPtr<RUV::CMemoryStream> const pStream = new RUV::CMemoryStream();
            ASSERT_EQ(pSession->ExportCertificate(pStream.get(), i), 0);
            std::string bytes(static_cast<size_t>(pStream->GetLength()), '\0');
            // Writing leaves the stream at its end, so it is rewound before the bytes are read
            // back.
            pStream->Seek(0);
            pStream->Read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
            // By the second case the token holds both certificates, so one match among the exports
            // is enough.
            bFound = bFound || bytes == vorlex_test::ReadFile(readBack);
        }
        EXPECT_TRUE(bFound);
    }
    std::string const listed = m_token.Tool("--list-objects");
    EXPECT_NE(listed.find("imported rsa"), std::string::npos) << listed;
    EXPECT_NE(listed.find("imported ec"), std::string::npos) << listed;

    // Deleting by identity takes key and certificate; clearing takes the rest.
    unsigned char const rsaId[] = {0x0A, 0x01};
    EXPECT_TRUE(pSession->DeleteCertificate(rsaId, 2, 0));
    std::string const after = m_token.Tool("--list-objects");
    EXPECT_EQ(after.find("imported rsa"), std::string::npos) << after;
    EXPECT_NE(after.find("imported ec"), std::string::npos) << after;
    EXPECT_TRUE(pSession->ClearObjects(8));
    std::string const cleared = m_token.Tool("--list-objects");
    EXPECT_EQ(cleared.find("imported ec"), std::string::npos) << cleared;
}
