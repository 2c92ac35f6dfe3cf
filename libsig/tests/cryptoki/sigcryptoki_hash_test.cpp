// Hashing on the token: the software hash first, the token's digest operation for the rest,
// its texts and its failures, against the scripted module.
#include "cryptoki/sigcryptoki_token_testutil.h"

#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

using namespace sigcryptoki_token_test;
using SIG::CrypTokI::CHash;

namespace {

// There is no SetUp here, so nothing is skipped when key or certificate files are missing. Each
// test scripts its own fake token and works on that alone.
class CrypTokIHash : public ::testing::Test {};

} // namespace

TEST_F(CrypTokIHash, UsualDigestsAreSoftwareHashesWithoutTokenCalls)
{
    SFakeToken const token("");
    ASSERT_TRUE(token.pSession);
    // Cleared once the session exists, so that the empty log checked at the end speaks for
    // CreateHash alone and not for opening the session.
    token.ClearLog();
    for (char const* szOID : {kSHA1, kSHA256, kSHA384, "1.2.840.113549.2.5", "2.16.840.1.101.3.4.2.10"}) {
        SCOPED_TRACE(szOID);
        RUV::CObjectPtr<SIG::CHash> const pHash = token.pSession->CreateHash(szOID);
        ASSERT_TRUE(pHash);
        // The cast gives null for an object that is not the token's CHash, which shows that the
        // session answered with another implementation.
        EXPECT_FALSE(RUV::ObjectCast<CHash*>(pHash.get()));
        EXPECT_STREQ(pHash->GetOID(), szOID);
    }
    EXPECT_EQ(token.Log(), "");
}

TEST_F(CrypTokIHash, TokenDigestAgreesWithOpenSsl)
{
    SFakeToken const token("");
    ASSERT_TRUE(token.pSession);
    std::string const data = "pieces of a document, given to the token as they come";
    struct {
        char const* szOID;
        EVP_MD const* pMd;
        char const* szMechanism;
    } const cases[] = {{kSHA1, EVP_sha1(), "0x220"},
                       {kSHA256, EVP_sha256(), "0x250"},
                       {kSHA384, EVP_sha384(), "0x260"},
                       {"2.16.840.1.101.3.4.2.3", EVP_sha512(), "0x270"},
                       {"2.16.840.1.101.3.4.2.10", EVP_sha3_512(), "0x2d0"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szOID);
        token.ClearLog();
        // Built directly, because the session's CreateHash would answer OIDs such as SHA-256 in
        // software and the token would see no digest call.
        RUV::CObjectPtr<CHash> const pHash = new CHash(token.pSession.get(), c.szOID);
        ASSERT_TRUE(pHash->IsValid()) << LastMessage();
        EXPECT_EQ(LastCode(), 0u);
        EXPECT_STREQ(pHash->GetOID(), c.szOID);
        // The constructor itself starts the operation: C_DigestInit is in the log before any data
        // is added.
        EXPECT_EQ(token.Lines("C_DigestInit"), std::vector<std::string>{std::string("C_DigestInit mech=") + c.szMechanism + " param=null"});
        EXPECT_TRUE(pHash->AddData(data.data(), 10));
        // The 10 octets and the rest go in as two calls. Each reaches the token as its own
        // C_DigestUpdate, hence the two lines counted below.
        EXPECT_TRUE(pHash->AddData(data.data() + 10, static_cast<unsigned long>(data.size() - 10)));
        RUV::CObjectPtr<SIG::CDataValue> const pValue = pHash->GetValue();
        ASSERT_TRUE(pValue);
        TBytes const expected = DigestOf(c.pMd, data);
        EXPECT_EQ(Hex(pValue->GetData(), pValue->GetSize()), Hex(expected));
        // The value is kept: the token finishes once.
        EXPECT_EQ(pHash->GetValue().get(), pValue.get());
        EXPECT_EQ(token.Lines("C_DigestUpdate").size(), 2u);
        // 80 is the room offered, not the digest's length: it is the same for the 20 octets of
        // SHA-1 and the 64 of SHA-512. One line also means that no separate call asks for the
        // length first.
        EXPECT_EQ(token.Lines("C_DigestFinal"), std::vector<std::string>{"C_DigestFinal len=80"});
    }
}

TEST_F(CrypTokIHash, UnknownAlgorithmIsInvalidWithoutTokenCalls)
{
    SFakeToken const token("");
    ASSERT_TRUE(token.pSession);
    token.ClearLog();
    // The capture must exist before the hash is made, since the constructor writes the line
    // counted below.
    vorlex_test::CLogCapture const capture({"libsig"}, RUV::Logging::info);
    RUV::CObjectPtr<CHash> const pHash = new CHash(token.pSession.get(), "1.2.3");
    EXPECT_FALSE(pHash->IsValid());
    EXPECT_EQ(LastCode(), 0x80300113u);
    EXPECT_EQ(LastMessage(), "The hash algorithm 1.2.3 is not supported.");
    EXPECT_EQ(capture.Count("CreateHash(): Unimplemented algorithm 1.2.3"), 1);
    // An invalid hash stays usable as an object: it has no OID, takes no data and gives no value,
    // all without reaching the token.
    EXPECT_EQ(pHash->GetOID(), nullptr);
    EXPECT_FALSE(pHash->AddData("x", 1));
    EXPECT_FALSE(pHash->GetValue());
    EXPECT_EQ(token.Log(), "");

    // Through the session: the software hash refuses, so does the token hash.
    EXPECT_FALSE(token.pSession->CreateHash("1.2.3"));
    EXPECT_EQ(LastCode(), 0x80300113u);
    EXPECT_EQ(LastMessage(), "The hash algorithm 1.2.3 is not supported.");

    // A null session or OID: invalid, the last error untouched.
    RUV::CObjectPtr<CHash> const pNone = new CHash(nullptr, kSHA256);
    EXPECT_FALSE(pNone->IsValid());
    EXPECT_EQ(LastCode(), 0x80300113u);
    RUV::CObjectPtr<CHash> const pNoOID = new CHash(token.pSession.get(), nullptr);
    EXPECT_FALSE(pNoOID->IsValid());
    EXPECT_EQ(LastCode(), 0x80300113u);
}

TEST_F(CrypTokIHash, DeviceErrorsOfTheDigestOperation)
{
    // Each entry fails one call and is then used up, so the order of the three hashes matters. The
    // first is refused at C_DigestInit, the second gets past it and fails at C_DigestUpdate, the
    // third gets past both and fails at C_DigestFinal.
    SFakeToken const token("rv C_DigestInit 0x70 1\nrv C_DigestUpdate 0x30 1\nrv C_DigestFinal 0x32 1\n");
    ASSERT_TRUE(token.pSession);
    vorlex_test::CLogCapture const capture({"libsig"}, RUV::Logging::info);

    RUV::CObjectPtr<CHash> const pRefused = new CHash(token.pSession.get(), kSHA256);
    EXPECT_FALSE(pRefused->IsValid());
    EXPECT_EQ(LastCode(), 0x80300113u);
    // Here the token was asked, so its own error follows the text that an unknown OID gets alone.
    EXPECT_EQ(LastMessage(),
              "The hash algorithm 2.16.840.1.101.3.4.2.1 is not supported. Device returned error MECHANISM_INVALID.");
    EXPECT_EQ(capture.Count("CrypTokI::C_DigestInit(): rv = MECHANISM_INVALID"), 1);

    RUV::CObjectPtr<CHash> const pUpdate = new CHash(token.pSession.get(), kSHA256);
    ASSERT_TRUE(pUpdate->IsValid());
    EXPECT_FALSE(pUpdate->AddData("abc", 3));
    EXPECT_EQ(capture.Count("CrypTokI::C_DigestUpdate(): rv = DEVICE_ERROR"), 1);
    pUpdate->GetValue(); // the operation ended with the failure; nothing to check

    RUV::CObjectPtr<CHash> const pFinal = new CHash(token.pSession.get(), kSHA256);
    ASSERT_TRUE(pFinal->IsValid());
    EXPECT_TRUE(pFinal->AddData("abc", 3));
    EXPECT_FALSE(pFinal->GetValue());
    EXPECT_EQ(capture.Count("CrypTokI::C_DigestFinal(): rv = DEVICE_REMOVED"), 1);
}

TEST_F(CrypTokIHash, DigestLengthBeyondTheBufferIsNotBelieved)
{
    // The token claims a digest of 4096 octets where 80 were offered. Taking that length as true
    // would read far past the buffer, so GetValue has to give nothing.
    SFakeToken const token("digestlen 4096\n");
    ASSERT_TRUE(token.pSession);
    RUV::CObjectPtr<CHash> const pHash = new CHash(token.pSession.get(), kSHA256);
    ASSERT_TRUE(pHash->IsValid());
    EXPECT_TRUE(pHash->AddData("abc", 3));
    EXPECT_FALSE(pHash->GetValue());
}

TEST_F(CrypTokIHash, ClosedSessionMakesNoTokenHash)
{
    SFakeToken const token("rv C_OpenSession 0xb1 *\n");
    // Only the module is asserted: the scripted C_OpenSession error leaves no open session to use.
    ASSERT_TRUE(token.pModule);
    RUV::CObjectPtr<SIG::CrypTokI::CSession> const pSession = new SIG::CrypTokI::CSession(token.pModule, 1, false);
    EXPECT_FALSE(pSession->IsValid());
    // An OID without a software hash needs the token and so an open session. SHA-256 on the next
    // line is made in software and works even with the session closed.
    EXPECT_FALSE(pSession->CreateHash("1.2.3"));
    EXPECT_TRUE(pSession->CreateHash(kSHA256));
}
