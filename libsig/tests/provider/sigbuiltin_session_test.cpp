// The software-key session: the time-stamp authority's address and its checks, signature
// configurations from PKCS#12 files written by openssl pkcs12 -export (chain, padding,
// validity five seconds ahead, key usage) with the texts and codes of every failure, keys,
// the session's certificate list and the configurations made without checks.
#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include "sigprovider_testutil.h"

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sigprovider_test;
using vorlex_test::A;
using vorlex_test::U;

using TConfig = RUV::CObjectPtr<SIG::CSignatureConfiguration>;

// Each call hands back a new stream, so no two tests or threads share a read position.
RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> StreamOf(std::string const& bytes)
{
    return new RUV::CBufferStream(bytes.data(), bytes.size());
}

// The static lives until the program ends, so pointers from c_str() stay valid after the call. Its
// initialisation is thread-safe, which matters because the last test calls this from four threads
// at once.
vorlex_test::U16 const& Password()
{
    static vorlex_test::U16 const s_password = vorlex_test::U8("secret");
    return s_password;
}

// A failure comes back as a null configuration with the reason in the last error, which is why
// callers print LastMessage() when they expected success.
TConfig FromFile(SIG::BuiltIn::CSession& session, std::string const& path)
{
    // The string from ReadFile is a temporary that lives to the end of this statement, so its
    // bytes stay valid for the whole call.
    return session.CreateSignatureFromCertificate(StreamOf(vorlex_test::ReadFile(path)), Password().c_str());
}

// Plants a known error before a call. Afterwards 0 means the call cleared it, the same code means
// the call left it alone, and another code means the call reported its own failure.
void SetLastError(TPDFErrorCode code)
{
    RUV::CLastErrorSetter setter;
    setter.Set(new RUV::CError(code, "error", {"stale"}));
}

TEST(SigBuiltInSession, TimestampUrlChecks)
{
    struct SCase {
        char const* szUrl;
        bool bResult;
        char const* szText; // null: success
    } const cases[] = {
        {"http://tsa.example/ts", true, nullptr},
        {"https://user:pw@tsa.example:8443/ts?x=1", true, nullptr},
        {"ftp://tsa.example/ts", false, "Invalid TSA URL: The scheme must be http or https."},
        // The comparison is exact.
        {"HTTP://tsa.example/ts", false, "Invalid TSA URL: The scheme must be http or https."},
        {"http:/ts", false, "Invalid TSA URL: The host is missing."},
        {"http:", false, "Invalid TSA URL: The host is missing."},
        {"relative/path", false, "Invalid TSA URL: The scheme is missing."},
        {"", false, "Invalid TSA URL: The scheme is missing."},
    };
    // A new session for each address keeps the first two checks meaningful: no address from an
    // earlier case can still be set.
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szUrl);
        SIG::BuiltIn::CSession session;
        EXPECT_EQ(session.GetTimestampUrl(), nullptr);
        EXPECT_FALSE(session.HasTimestampUrl());
        SetLastError(0x80300101u);
        EXPECT_EQ(session.SetTimestampUrl(c.szUrl), c.bResult);
        EXPECT_EQ(LastCode(), c.szText ? 0x80300103u : 0u);
        if (c.szText) {
            EXPECT_EQ(LastMessage(), c.szText);
        }
        // A refused address stays stored and set.
        ASSERT_NE(session.GetTimestampUrl(), nullptr);
        // The contents are compared, not the pointers. For the empty address this separates a set
        // but empty string from the null that stands for no address.
        EXPECT_EQ(std::string(session.GetTimestampUrl()), c.szUrl);
        EXPECT_TRUE(session.HasTimestampUrl());
        // Null clears it and succeeds.
        SetLastError(0x80300101u);
        // Clearing also has to reset the last error, so a stale one is planted again. For a
        // refused address this shows that the session recovers from it.
        EXPECT_TRUE(session.SetTimestampUrl(nullptr));
        EXPECT_EQ(LastCode(), 0u);
        EXPECT_EQ(session.GetTimestampUrl(), nullptr);
        EXPECT_FALSE(session.HasTimestampUrl());
    }
}

TEST(SigBuiltInSession, ConfigurationsFromPkcs12)
{
    NEED_FIXTURES();
    SIG::BuiltIn::CSession session;
    for (char const* szKind : {"rsa2048", "rsa3072", "rsa4096", "p256", "p384", "p521"}) {
        // Six kinds in two variants make twelve files. The expected values are built from the kind
        // alone, so "p256.p12" and "p256-legacy.p12" must give the same certificate, chain and
        // settings.
        for (char const* suffix : {"", "-legacy"}) {
            std::string const name = std::string(szKind) + suffix + ".p12";
            SCOPED_TRACE(name);
            TConfig const pConfig = FromFile(session, Fixtures().Path(name));
            ASSERT_TRUE(pConfig) << LastMessage();
            EXPECT_EQ(LastCode(), 0u);
            // The cast checks which implementation was made and gives access to members that the
            // base type lacks. The raw pointer is borrowed: pConfig owns the object and has to
            // outlive it.
            auto* const pSoftware = RUV::ObjectCast<SIG::BuiltIn::CSignatureConfiguration*>(pConfig.get());
            ASSERT_TRUE(pSoftware);
            auto* const pCertificate = RUV::ObjectCast<SIG::BuiltIn::CCertificate*>(pSoftware->GetCertificate().get());
            ASSERT_TRUE(pCertificate);
            EXPECT_TRUE(pCertificate->GetKey());
            EXPECT_EQ(DerOf(pCertificate), Fixtures().Bytes(std::string(szKind) + ".der"));
            EXPECT_EQ(A(pConfig->GetName()), "Signer " + std::string(szKind));
            // The chain in the order ParsePkcs12 gives it: root, then the intermediate.
            RUV::CObjectPtr<SIG::CCertificateList> const& pList = pSoftware->GetCertificateList();
            // The size must be right before the list is indexed. Exactly two entries also means
            // that the signer's own certificate is not among them.
            ASSERT_EQ(pList->GetSize(), 2);
            EXPECT_EQ(DerOf((*pList)[0]), Fixtures().Bytes("root.der"));
            EXPECT_EQ(DerOf((*pList)[1]), Fixtures().Bytes("inter.der"));
            // The first letter is enough to tell the kinds apart. "rsa3072" gives true, so PSS
            // padding and no ECDSA; "p384" gives false, so the default padding and ECDSA.
            bool const bRsa = szKind[0] == 'r';
            EXPECT_EQ(pSoftware->GetPaddingType(), bRsa ? SIG::eSignaturePaddingPSS : SIG::eSignaturePaddingDefault);
            EXPECT_EQ(pConfig->HasECDSA(), !bRsa);
            // The key is the session's answer for the certificate.
            RUV::CObjectPtr<SIG::BuiltIn::CKey> const pKey = session.GetPrivateKey(pSoftware->GetCertificate());
            // Pointers are compared because the session must return the very key object held by
            // the certificate, not an equal copy.
            EXPECT_EQ(pKey.get(), pCertificate->GetKey().get());
            EXPECT_EQ(LastCode(), 0u);
        }
    }
}

TEST(SigBuiltInSession, ConfigurationFailures)
{
    NEED_FIXTURES();
    std::vector<unsigned char> const random = vorlex_test::RandomBytes(500, 3);
    std::string const junk(random.begin(), random.end());
    // Kept in a named variable because the table below stores only the pointer from c_str(), which
    // would dangle if the string were a temporary.
    vorlex_test::U16 const wrong = U(u"nope");
    struct SCase {
        char const* szName;
        std::string bytes;
        unsigned short const* szPassword;
        TPDFErrorCode code;
        std::string text;
    } const cases[] = {
        {"wrong password", Fixtures().Bytes("p256.p12"), wrong.c_str(), 0x80300111u,
         "Decoding of private key failed with password."},
        {"junk", junk, Password().c_str(), 0x80300110u, "Unable to read PKCS#12 structure."},
        {"certificates only", Fixtures().Bytes("certsonly.p12"), Password().c_str(), 0x80300103u,
         "The PKCS#12 structure contains no certificate."},
        {"key only", Fixtures().Bytes("keyonly.p12"), Password().c_str(), 0x80300103u,
         "The PKCS#12 structure contains no certificate."},
        {"keyCertSign only", Fixtures().Bytes("ku-certsign.p12"), Password().c_str(), 0x80300103u,
         "The certificate 'Key Usage certsign' cannot be used for signing (missing key usage)."},
    };
    SIG::BuiltIn::CSession session;
    // Certificates without a key and a key without certificates end in the same code and text, so
    // a caller cannot tell the two apart from the error.
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        TConfig const pConfig = session.CreateSignatureFromCertificate(StreamOf(c.bytes), c.szPassword);
        EXPECT_FALSE(pConfig);
        EXPECT_EQ(LastCode(), c.code);
        EXPECT_EQ(LastMessage(), c.text);
    }
    // The stream's own failure stays the error.
    std::string const p12 = Fixtures().Bytes("p256.p12");
    // The bytes are those of a valid file, so only the stream can cause the failure. Its code, the
    // last argument, must arrive unchanged and not be replaced by the unreadable-structure code
    // 0x80300110.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pFailing =
        new vorlex_test::CPieceStream(std::vector<unsigned char>(p12.begin(), p12.end()), 64, true, true, 128, 0x80300001u);
    EXPECT_FALSE(session.CreateSignatureFromCertificate(pFailing, Password().c_str()));
    EXPECT_EQ(LastCode(), 0x80300001u);
    // A null stream is refused with an ordinary error.
    EXPECT_FALSE(session.CreateSignatureFromCertificate({}, Password().c_str()));
    EXPECT_EQ(LastCode(), 0x80300103u);
}

// Counterpart of the keyCertSign case above: a certificate is refused for its key usage only if
// that usage is present and permits no signing.
TEST(SigBuiltInSession, KeyUsageAllowsSigningBitsOrNone)
{
    NEED_FIXTURES();
    SIG::BuiltIn::CSession session;
    for (char const* szName : {"ku-nonrep.p12", "ku-none.p12"}) {
        SCOPED_TRACE(szName);
        EXPECT_TRUE(FromFile(session, Fixtures().Path(szName))) << LastMessage();
        EXPECT_EQ(LastCode(), 0u);
    }
}

// The dates are compared with now + 5 s. A start at now + 3 s has passed by then, so the
// certificate counts as valid; an end at now + 3 s has passed too, so it counts as expired.
TEST(SigBuiltInSession, ValidityIsCheckedFiveSecondsAhead)
{
    NEED_FIXTURES();
    std::string const& folder = TimedFixtures();
    // GTEST_SKIP leaves the test at once, so nothing below runs without the generated files.
    if (folder.empty() || access((folder + "/soon.p12").c_str(), R_OK) != 0)
        GTEST_SKIP() << "python3-cryptography is missing";
    SIG::BuiltIn::CSession session;
    // Valid from now + 3 s: accepted.
    EXPECT_TRUE(FromFile(session, folder + "/soon.p12")) << LastMessage();
    // Valid until now + 3 s: refused.
    EXPECT_FALSE(FromFile(session, folder + "/ending.p12"));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "The certificate 'Timed ending' has expired or is not yet valid.");
}

TEST(SigBuiltInSession, CertificatesWithoutKey)
{
    NEED_FIXTURES();
    SIG::BuiltIn::CSession session;
    // A software-key certificate without key: the not-suitable text and the key's.
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const pNoKey = CertificateFile("p384.pem");
    ASSERT_TRUE(pNoKey);
    EXPECT_FALSE(session.GetPrivateKey(pNoKey.get()));
    EXPECT_EQ(LastCode(), 0x80300105u);
    EXPECT_EQ(LastMessage(), "Private key of certificate 'Signer p384' not found.");
    // The outer call replaces the code 0x80300105 with its own 0x80300103 but keeps the inner
    // text, appended after its own sentence.
    EXPECT_FALSE(session.CreateSignatureConfiguration(pNoKey.get()));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "The certificate 'Signer p384' is not a suitable signing certificate. "
                             "Private key of certificate 'Signer p384' not found.");
    // Any other certificate is of the wrong type.
    std::string const der = Fixtures().Bytes("p256.der");
    // This holds the same kind of encoded certificate but is not the session's own class, so the
    // type alone leads to the refusal. Its name can still be read and appears in the message.
    RUV::CObjectPtr<SIG::CCertificate> const pEmbedded = new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(der.data(), der.size()));
    EXPECT_FALSE(session.GetPrivateKey(pEmbedded));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "Invalid certificate type.");
    EXPECT_FALSE(session.CreateSignatureConfiguration(pEmbedded));
    EXPECT_EQ(LastMessage(), "The certificate 'Signer p256' is not a suitable signing certificate. Invalid certificate type.");
    EXPECT_FALSE(session.GetPrivateKey({}));
    EXPECT_EQ(LastMessage(), "Invalid certificate type.");
    // Null takes the same path as a wrong type, and the name in the message is left empty.
    EXPECT_FALSE(session.CreateSignatureConfiguration({}));
    EXPECT_EQ(LastMessage(), "The certificate '' is not a suitable signing certificate. Invalid certificate type.");
}

TEST(SigBuiltInSession, StoresAndConfigurations)
{
    NEED_FIXTURES();
    SIG::BuiltIn::CSession session;
    EXPECT_TRUE(session.IsValid());
    EXPECT_TRUE(session.CanAddValidationInformation());
    RUV::CObjectPtr<SIG::CCertificateStore> const pStore = session.GetCertificateStore();
    ASSERT_TRUE(pStore);
    // Repeated calls must return the same store object, so what one caller holds is what the
    // others see.
    EXPECT_EQ(session.GetCertificateStore().get(), pStore.get());
    auto* const pList = RUV::ObjectCast<SIG::CCertificateList*>(pStore.get());
    ASSERT_TRUE(pList);
    EXPECT_EQ(std::string(pList->GetName()), "session");
    ASSERT_TRUE(session.GetSystemCertificateStore());
    EXPECT_EQ(std::string(session.GetSystemCertificateStore()->GetName()), "system");

    // A time-stamp configuration takes the signature configuration's hash.
    TConfig const pConfig = FromFile(session, Fixtures().Path("p256.p12"));
    ASSERT_TRUE(pConfig);
    auto* const pSoftware = RUV::ObjectCast<SIG::BuiltIn::CSignatureConfiguration*>(pConfig.get());
    // The hash must be set before the time-stamp configuration is made, as the checks below expect
    // that value in it. HasSHA3 then follows from the same choice.
    pSoftware->SetHashAlgorithm(SIG::eHashSHA3_384);
    RUV::CObjectPtr<SIG::CTimestampConfiguration> const pTimestamp = session.CreateTimestampConfiguration(pConfig);
    ASSERT_TRUE(pTimestamp);
    EXPECT_EQ(LastCode(), 0u);
    auto* const pSoftwareTimestamp = RUV::ObjectCast<SIG::BuiltIn::CTimestampConfiguration*>(pTimestamp.get());
    ASSERT_TRUE(pSoftwareTimestamp);
    EXPECT_EQ(pSoftwareTimestamp->GetHashAlgorithm(), SIG::eHashSHA3_384);
    EXPECT_TRUE(pTimestamp->HasSHA3());

    // Prepared and external configurations: no checks, no errors.
    SetLastError(0x80300101u);
    TConfig const pPrepared = session.CreatePreparedSignature(12345, nullptr, nullptr);
    ASSERT_TRUE(pPrepared);
    // The planted code is still there: this call neither reports nor clears an error, so a caller
    // has to judge it by the returned pointer.
    EXPECT_EQ(LastCode(), 0x80300101u);
    auto* const pPreparedConfig = RUV::ObjectCast<SIG::BuiltIn::CPreparedSignatureConfiguration*>(pPrepared.get());
    ASSERT_TRUE(pPreparedConfig);
    EXPECT_EQ(pPreparedConfig->GetSize(), 12345u);
    EXPECT_EQ(A(pPrepared->GetName()), "");
    EXPECT_EQ(std::string(pPrepared->GetSubFilter()), "");
    // A prepared configuration is a valid object but no basis for a time stamp, and it is refused
    // with the same text as null.
    EXPECT_FALSE(session.CreateTimestampConfiguration(pPrepared));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "Invalid signature configuration.");
    EXPECT_FALSE(session.CreateTimestampConfiguration({}));
    EXPECT_EQ(LastMessage(), "Invalid signature configuration.");

    unsigned char const bytes[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    // Planted again because the refused time-stamp calls above have overwritten the last error.
    SetLastError(0x80300101u);
    TConfig const pExternal = session.ReadExternalSignature(bytes, sizeof bytes);
    EXPECT_EQ(LastCode(), 0x80300101u);
    auto* const pExternalConfig = RUV::ObjectCast<SIG::BuiltIn::CExternalSignatureConfiguration*>(pExternal.get());
    ASSERT_TRUE(pExternalConfig);
    // The size is asserted first because the next check reads index 4, the last of the five bytes.
    ASSERT_EQ(pExternalConfig->GetSignatureData().size(), sizeof bytes);
    EXPECT_EQ(pExternalConfig->GetSignatureData()[4], 0x01);
    // The name is null here, while the prepared configuration's reads as empty, so code that
    // handles both must test the pointer first.
    EXPECT_EQ(pExternal->GetName(), nullptr);
}

TEST(SigBuiltInSession, SessionsMadeOnSeveralThreads)
{
    NEED_FIXTURES();
    std::string const p12 = Fixtures().Bytes("p256.p12");
    std::vector<std::thread> threads;
    // Sized before any thread starts, so no element moves while threads write. Elements are int
    // because vector<bool> packs its flags, and neighbouring writes would then race.
    std::vector<int> ok(4, 0);
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value because the loop changes it while threads run. The rest
        // is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            SIG::BuiltIn::CSession session;
            ok[i] = session.CreateSignatureFromCertificate(StreamOf(p12), Password().c_str()) ? 1 : 0;
        });
    }
    // Joining makes the results visible to this thread before they are compared. A thread object
    // destroyed while still joinable would end the program.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(ok, std::vector<int>(4, 1));
}

} // namespace
