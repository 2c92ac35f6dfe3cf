// The CRL reader: header fields against python's reading, statuses against
// "openssl verify -crl_check", signatures against "openssl crl -verify", the edge cases of
// dates, serials and extensions, and the compact revoked list against the general decoder.
#include "revoke/crl_testutil.h"

#include <libsig/revoke/sigcrl.h>

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/system/ruvdate.h>

#include <gtest/gtest.h>

#include <string>

using namespace crltest;
using RUV::CObjectPtr;

namespace {

// Base names of the CRL fixtures for the header test. Each one needs a .der file and an entry that
// PeerTimes can find. Apart from "other", each must carry the subject of root.pem as its issuer,
// so a new name from a third CA would fail the issuer comparison.
char const* const kAllCRLs[] = {"v2",  "hours", "v1",    "delta", "delta_nc", "other",  "unknown",
                                "idp", "stale", "dated", "leading", "nonext"};

// Both decoders: the compact one and the general one.
struct SForms {
    // The tree from LoadCRL. It must give the same answers as pPlain and encode back to the octets
    // of the file.
    CObjectPtr<SIG::CDataValue> pCompact;
    // The tree from the general decoder. The tests that damage or extend a CRL edit a tree of this
    // kind through SetAt and Add.
    CObjectPtr<SIG::CDataValue> pPlain;
};

// Neither result is checked here. The header test asserts both, while other tests pass them
// straight to CCRLResponse, where a null tree shows up as a -1 status with the error about the
// missing issuer field.
SForms Load(std::string const& name)
{
    return {LoadCRL(Fixture(name + ".der")), LoadPlain(Fixture(name + ".der"))};
}

// Builds a time from calendar fields, at midnight when only the date is given. The casts are there
// because CDate::Set is given 16-bit fields. The edge tests step one second either side of the
// result, so it has to match the date in the CRL to the second.
RUV::CTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    RUV::CDate date;
    date.Set(static_cast<int16_t>(y), static_cast<int16_t>(mo), static_cast<int16_t>(d), static_cast<int16_t>(h),
             static_cast<int16_t>(mi), static_cast<int16_t>(s), 0, 0);
    return date.GetTime();
}

TEST(CRLResponse, ReadsTheHeaderOfEveryForm)
{
    NEED_CRL_FIXTURES();
    CObjectPtr<SIG::CCertificate> const pRoot = LoadCertificate(Fixture("root.pem"));
    CObjectPtr<SIG::CCertificate> const pOther = LoadCertificate(Fixture("other.pem"));
    ASSERT_TRUE(pRoot && pOther);
    for (char const* szName : kAllCRLs) {
        SCOPED_TRACE(szName);
        SForms const forms = Load(szName);
        ASSERT_TRUE(forms.pCompact && forms.pPlain);
        // The pair holds thisUpdate and then nextUpdate in seconds, with 0 in the second place for
        // a CRL that has no nextUpdate.
        auto const times = PeerTimes(szName);
        // Both trees run through identical checks, so a difference between the two decoders fails
        // here under the name of the CRL.
        for (auto const& pTree : {forms.pCompact, forms.pPlain}) {
            SIG::CCRLResponse const crl(pTree.get());
            CObjectPtr<SIG::CDataValue> pIssuer;
            RUV::CDate thisUpdate, nextUpdate;
            // An old error is put in place first, so the zero code expected below shows that a
            // successful GetInfo clears it instead of merely leaving it alone.
            sigtest::SetStaleError();
            ASSERT_TRUE(crl.GetInfo(pIssuer, thisUpdate, nextUpdate)) << sigtest::LastMessage();
            EXPECT_EQ(sigtest::LastCode(), 0u);
            EXPECT_EQ(thisUpdate.GetTime().GetSeconds(), times.first);
            if (times.second == 0) {
                // A missing nextUpdate is not a failure: GetInfo still succeeds and the caller has
                // to test the date with IsValid before using it.
                EXPECT_FALSE(nextUpdate.IsValid());
            } else {
                EXPECT_EQ(nextUpdate.GetTime().GetSeconds(), times.second);
            }
            auto const& pCA = std::string(szName) == "other" ? pOther : pRoot;
            // The names are compared as encoded octets, so a difference in string type or
            // attribute order would count as a mismatch even if the text read the same.
            EXPECT_EQ(sigtest::Encode(pIssuer), sigtest::Encode(pCA->GetSubject()));
        }
        // The compact form encodes to the octets it came from.
        EXPECT_EQ(sigtest::Encode(forms.pCompact), ReadBytes(Fixture(std::string(szName) + ".der")));
    }
}

// One row of the status table: a CRL, a certificate, what GetCertStatus must return and report,
// and what openssl makes of the same pair.
struct SStatusCase {
    // Given without the .der ending, which is added when loading and when calling openssl. The
    // certificate name below includes its .pem.
    char const* szCRL;
    char const* szCertificate;
    // 1 means revoked, 0 means not revoked, and -1 means that the CRL gives no usable statement
    // about the certificate.
    int nOurs;
    // A status of -1 does not imply an error. A CRL from another issuer gives -1 with code 0,
    // while an unsupported form gives -1 with 0x80300113.
    TPDFErrorCode code;
    // Compared only when the code is not zero, so the empty strings in the table are placeholders
    // and not expected texts.
    char const* szMessage;
    // openssl's verdict where it reads the CRL as we do; 2: not compared.
    int nOpenssl;
};

TEST(CRLResponse, StatusOfCertificatesBesideOpensslVerify)
{
    NEED_CRL_FIXTURES();
    // A hit and a miss are treated differently for CRLs that are not fully understood. The delta
    // CRL gives 1 for revoked.pem, which it lists, but -1 with an error for good.pem: a delta
    // holds only changes, so absence from it does not show that a certificate is good.
    static SStatusCase const kCases[] = {
        {"v2", "revoked.pem", 1, 0, "", 1},
        {"v2", "good.pem", 0, 0, "", 0},
        {"hours", "revoked.pem", 1, 0, "", 1},
        {"hours", "good.pem", 0, 0, "", 0},
        {"v1", "revoked.pem", 1, 0, "", 1},
        {"v1", "good.pem", 0, 0, "", 0},
        {"idp", "revoked.pem", 1, 0, "", 1},
        {"idp", "good.pem", 0, 0, "", 0},
        {"nonext", "revoked.pem", 1, 0, "", 2},
        {"nonext", "good.pem", 0, 0, "", 2},
        // Listed certificates are revoked whatever the extensions; openssl refuses the CRL.
        {"unknown", "revoked.pem", 1, 0, "", 2},
        {"unknown", "highbit.pem", 1, 0, "", 2},
        {"unknown", "good.pem", -1, 0x80300113,
         "The CRL contains an unknown critical extension 1.3.6.1.4.1.55555.1.", -1},
        {"delta", "good.pem", -1, 0x80300113, "The Delta CRL form is not supported.", 2},
        {"delta_nc", "good.pem", -1, 0x80300113, "The Delta CRL form is not supported.", 2},
        {"delta", "revoked.pem", 1, 0, "", 2},
        {"other", "revoked.pem", -1, 0, "", 2},
        {"v2", "expired.pem", -1, 0, "", 2},
        // 00 12 34 in the CRL is not the serial 12 34; 00 8a 01 is the DER form of 8a01.
        {"leading", "zero.pem", 0, 0, "", 2},
        {"leading", "highbit.pem", 1, 0, "", 2},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(std::string(c.szCRL) + " " + c.szCertificate);
        CObjectPtr<SIG::CCertificate> const pCertificate = LoadCertificate(Fixture(c.szCertificate));
        ASSERT_TRUE(pCertificate);
        SForms const forms = Load(c.szCRL);
        for (auto const& pTree : {forms.pCompact, forms.pPlain}) {
            SIG::CCRLResponse crl(pTree.get());
            // Reset for every tree, so that an error left by the previous tree or row cannot
            // satisfy the check of the code below.
            sigtest::SetStaleError();
            EXPECT_EQ(crl.GetCertStatus(pCertificate.get(), nullptr), c.nOurs);
            EXPECT_EQ(sigtest::LastCode(), c.code);
            if (c.code) {
                EXPECT_EQ(sigtest::LastMessage(), c.szMessage);
            }
        }
        if (c.nOpenssl != 2) {
            std::string out;
            // The output of openssl is collected only to be printed when its verdict differs from
            // the table.
            EXPECT_EQ(OpensslCrlCheck(std::string(c.szCRL) + ".der", c.szCertificate, &out), c.nOpenssl) << out;
        }
    }
}

// Checks which side of each boundary counts. The revocation date itself is already revoked, while
// nextUpdate itself is still current.
TEST(CRLResponse, DatesAtTheirEdges)
{
    NEED_CRL_FIXTURES();
    CObjectPtr<SIG::CCertificate> const pRevoked = LoadCertificate(Fixture("revoked.pem"));
    ASSERT_TRUE(pRevoked);
    SForms const forms = Load("dated");
    // These two dates must equal the revocation date and the nextUpdate in dated.der, because the
    // checks below go exactly one second past each edge.
    RUV::CTime const revokedAt = At(2030, 1, 1);
    RUV::CTime const nextUpdate = At(2040, 1, 1);
    for (auto const& pTree : {forms.pCompact, forms.pPlain}) {
        SIG::CCRLResponse crl(pTree.get());
        EXPECT_EQ(crl.GetCertStatus(pRevoked.get(), &revokedAt), 1);
        {
            // The inner block ends this log before the next one is created, so each expected
            // message is looked for in a log of its own.
            CLevelLog log;
            RUV::CTime const before(revokedAt.GetSeconds() - 1);
            // One second before 2030-01-01 the entry is found but does not count yet, so the
            // result is 0 and not 1. The log line is what tells this case from a certificate that
            // is not listed.
            EXPECT_EQ(crl.GetCertStatus(pRevoked.get(), &before), 0);
            EXPECT_TRUE(log.Has("Certificate was revoked after date.", RUV::Logging::info));
        }
        EXPECT_EQ(crl.GetCrlStatus(&nextUpdate), 0);
        CLevelLog log;
        RUV::CTime const after(nextUpdate.GetSeconds() + 1);
        sigtest::SetStaleError();
        // An outdated CRL is a result and not an error: the status is 1, the error code is
        // cleared, and the reason goes to the log alone. A CRL that cannot be read gives -1
        // instead.
        EXPECT_EQ(crl.GetCrlStatus(&after), 1);
        EXPECT_EQ(sigtest::LastCode(), 0u);
        EXPECT_TRUE(log.Has("CRL failure, nextUpdate reached.", RUV::Logging::error));
        // thisUpdate is not compared with the time.
        RUV::CTime const early = At(2000, 1, 1);
        EXPECT_EQ(crl.GetCrlStatus(&early), 0);
    }
    // The temporary pointer from LoadCRL is gone after this statement, so the test relies on
    // CCRLResponse holding its own reference to the tree.
    SIG::CCRLResponse nonext(LoadCRL(Fixture("nonext.der")).get());
    RUV::CTime const far = At(2999, 1, 1);
    // Without a nextUpdate there is nothing to compare with, so even a time in 2999 leaves the CRL
    // current.
    EXPECT_EQ(nonext.GetCrlStatus(&far), 0);
    EXPECT_EQ(nonext.GetCrlStatus(nullptr), 0);
    SIG::CCRLResponse stale(LoadCRL(Fixture("stale.der")).get());
    // Passing no time does not switch the nextUpdate check off: stale.der still gives 1, while
    // v2.der below gives 0.
    EXPECT_EQ(stale.GetCrlStatus(nullptr), 1);
    EXPECT_EQ(SIG::CCRLResponse(LoadCRL(Fixture("v2.der")).get()).GetCrlStatus(nullptr), 0);
}

// A CA may drop expired certificates from its CRLs, so absence from the list says nothing about a
// certificate that had expired before the CRL was made. The status must therefore be -1 and not 0,
// and Match must turn the CRL down for it.
TEST(CRLResponse, ExpiredCertificateGetsNoStatementAndNoMatch)
{
    NEED_CRL_FIXTURES();
    CObjectPtr<SIG::CCertificate> const pExpired = LoadCertificate(Fixture("expired.pem"));
    CObjectPtr<SIG::CCertificate> const pRevoked = LoadCertificate(Fixture("revoked.pem"));
    ASSERT_TRUE(pExpired && pRevoked);
    SIG::CCRLResponse crl(LoadCRL(Fixture("v2.der")).get());
    SIG::CCRLResponse other(LoadCRL(Fixture("other.der")).get());
    CLevelLog log;
    EXPECT_EQ(crl.GetCertStatus(pExpired.get(), nullptr), -1);
    EXPECT_TRUE(log.Has("Certificate not valid at the time the CRL was generated.", RUV::Logging::info));

    SIG::CMessage issuer;
    // Match takes the issuer name in encoded form, so it is encoded once here and used for all the
    // calls below.
    ASSERT_TRUE(issuer.Encode(pRevoked->GetIssuer()));
    sigtest::SetStaleError();
    EXPECT_TRUE(crl.Match(issuer, pRevoked.get()));
    EXPECT_EQ(sigtest::LastCode(), 0u);
    sigtest::SetStaleError();
    EXPECT_FALSE(other.Match(issuer, pRevoked.get()));
    EXPECT_EQ(sigtest::LastCode(), 0u);
    sigtest::SetStaleError();
    // The issuer name is the one that matched above, so only the certificate can make the
    // difference. As with a foreign CRL, a mismatch leaves no error behind.
    EXPECT_FALSE(crl.Match(issuer, pExpired.get()));
    EXPECT_EQ(sigtest::LastCode(), 0u);
    EXPECT_FALSE(crl.Match(issuer, nullptr));
}

TEST(CRLResponse, SignatureBesideOpensslCrlVerify)
{
    NEED_CRL_FIXTURES();
    CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    CObjectPtr<SIG::CCertificate> const pRoot = LoadCertificate(Fixture("root.pem"));
    CObjectPtr<SIG::CCertificate> const pOther = LoadCertificate(Fixture("other.pem"));
    ASSERT_TRUE(pRoot && pOther);
    RUV::CTime const now = RUV::CTime::Now();
    struct {
        char const* szCRL;
        // The flag picks the key to check with: true for root.pem, false for other.pem. Both wrong
        // pairings are in the table, so a check that accepted everything would fail.
        bool bRoot;
    } const kCases[] = {{"v2", true}, {"v1", true}, {"unknown", true}, {"leading", true}, {"nonext", true},
                        {"other", true}, {"other", false}, {"v2", false}};
    for (auto const& c : kCases) {
        SCOPED_TRACE(std::string(c.szCRL) + (c.bRoot ? " root" : " other"));
        SIG::CCRLResponse crl(LoadCRL(Fixture(std::string(c.szCRL) + ".der")).get());
        bool const bOurs = crl.VerifySignature(pSession.get(), c.bRoot ? pRoot : pOther, now);
        // Only other.der is signed by the other root, so the expectation flips for it: {"other",
        // false} must verify and {"other", true} must not, whereas {"v2", false} must not.
        EXPECT_EQ(bOurs, std::string(c.szCRL) == "other" ? !c.bRoot : c.bRoot);
        // openssl does not read the CRL with the non-minimal serial.
        if (std::string(c.szCRL) != "leading") {
            // Compared with our own result and not with a constant, so openssl has to agree on the
            // refusals as well as on the successes.
            EXPECT_EQ(OpensslCrlVerifies(std::string(c.szCRL) + ".der", c.bRoot ? "root.pem" : "other.pem"), bOurs);
        }
    }

    // One flipped octet of the signature value.
    Bytes tampered = ReadBytes(Fixture("v2.der"));
    // The signature is the last element of a CRL, so an octet this near the end belongs to its
    // value. Tags and lengths stay intact, which means the CRL still decodes and the failure comes
    // from the verification.
    tampered[tampered.size() - 5] ^= 0x01;
    std::string const tamperedPath = vorlex_test::TempDir() + "/tampered.der";
    vorlex_test::WriteFile(tamperedPath, std::string(tampered.begin(), tampered.end()));
    RUV::CBuffer<unsigned char, false, 8ul> buffer(RUV::CSlice<unsigned char const>(tampered.data(), tampered.size()));
    SIG::CCRLResponse bad(SIG::CCRLResponse::Decode(std::move(buffer)).get());
    EXPECT_FALSE(bad.VerifySignature(pSession.get(), pRoot, now));
    // This is a full path in the temporary folder and not a fixture name, so it is quoted for the
    // shell.
    EXPECT_FALSE(OpensslCrlVerifies(vorlex_test::ShellQuote(tamperedPath), "root.pem"));

    // The outer algorithm no longer equals the inner one.
    CObjectPtr<SIG::CDataValue> const pPlain = LoadPlain(Fixture("v2.der"));
    CObjectPtr<SIG::CDataValue> const pAlgorithm = new SIG::CSequence();
    pAlgorithm->Add(new SIG::CObjectIdentifier("1.2.840.113549.1.1.13"));
    pAlgorithm->Add(new SIG::CNullValue());
    // Element 0 is the signed part, 1 the outer algorithm and 2 the signature. Only element 1 is
    // replaced, so the algorithm named inside the signed part stays as it was.
    pPlain->SetAt(1, pAlgorithm.get());
    SIG::CCRLResponse mismatched(pPlain.get());
    sigtest::SetStaleError();
    EXPECT_FALSE(mismatched.VerifySignature(pSession.get(), pRoot, now));
    // Unlike a signature that merely fails to verify, a mismatch of the algorithms has an error
    // code and text of its own.
    EXPECT_EQ(sigtest::LastCode(), 0x80300110u);
    EXPECT_EQ(sigtest::LastMessage(), "Invalid CRL. The algorithm used for the issuer signature does not match the "
                                      "algorithm specified in the certificate list.");
}

TEST(CRLResponse, DamagedListsFailWithTheirTexts)
{
    NEED_CRL_FIXTURES();
    CObjectPtr<SIG::CCertificate> const pRevoked = LoadCertificate(Fixture("revoked.pem"));
    ASSERT_TRUE(pRevoked);
    // Loads v2.der anew for each call, so the damage of one case cannot leak into the next. The
    // change gets a plain pointer that is valid only during the call, and the returned pointer
    // keeps the tree alive.
    auto const Damaged = [](auto&& change) {
        CObjectPtr<SIG::CDataValue> const p = LoadPlain(Fixture("v2.der"));
        change(p.get());
        return p;
    };
    struct SCase {
        char const* szWhat;
        CObjectPtr<SIG::CDataValue> pTree;
        char const* szInfo;     // GetInfo's error, null when it succeeds
        char const* szStatus;   // GetCertStatus's error
    };
    // A null tree has to behave like an empty sequence, with the same error and no crash.
    CObjectPtr<SIG::CDataValue> const pNothing;
    // In the signed part of v2.der, index 2 is the issuer, 3 thisUpdate, 4 nextUpdate and 5 the
    // list of revoked certificates. The last case damages only index 5, which GetInfo does not
    // need, so the header still reads and only GetCertStatus fails.
    SCase const kCases[] = {
        {"empty", new SIG::CSequence(), "The CRL cannot be read because the issuer field is missing.",
         "The CRL cannot be read because the issuer field is missing."},
        {"no tree", pNothing, "The CRL cannot be read because the issuer field is missing.",
         "The CRL cannot be read because the issuer field is missing."},
        {"issuer not a sequence",
         Damaged([](SIG::CDataValue* p) { p->GetAt(0)->SetAt(2, new SIG::CIntegerValue(5)); }),
         "The CRL cannot be read because the issuer field is missing.",
         "The CRL cannot be read because the issuer field is missing."},
        {"thisUpdate not a date",
         Damaged([](SIG::CDataValue* p) { p->GetAt(0)->SetAt(3, new SIG::CIntegerValue(5)); }),
         "The thisUpdate field of the CRL is invalid.", "The thisUpdate field of the CRL is invalid."},
        {"no signature", Damaged([](SIG::CDataValue* p) { p->SetAt(2, new SIG::CBitStringValue("", 0, 0)); }),
         "The signature of the CRL is missing.", "The signature of the CRL is missing."},
        {"integer after nextUpdate",
         Damaged([](SIG::CDataValue* p) { p->GetAt(0)->SetAt(5, new SIG::CIntegerValue(7)); }), nullptr,
         "The CRL is invalid."},
    };
    for (auto const& c : kCases) {
        SCOPED_TRACE(c.szWhat);
        SIG::CCRLResponse crl(c.pTree.get());
        CObjectPtr<SIG::CDataValue> pIssuer;
        RUV::CDate a, b;
        sigtest::SetStaleError();
        EXPECT_EQ(crl.GetInfo(pIssuer, a, b), c.szInfo == nullptr);
        if (c.szInfo) {
            EXPECT_EQ(sigtest::LastCode(), 0x80300110u);
            EXPECT_EQ(sigtest::LastMessage(), c.szInfo);
            // The currency check depends on the same header fields, so it must fail with the same
            // text as GetInfo.
            EXPECT_EQ(crl.GetCrlStatus(nullptr), -1);
            EXPECT_EQ(sigtest::LastMessage(), c.szInfo);
        }
        // In the last case GetInfo has just succeeded, so the error checked below has to be set by
        // GetCertStatus itself.
        EXPECT_EQ(crl.GetCertStatus(pRevoked.get(), nullptr), -1);
        EXPECT_EQ(sigtest::LastCode(), 0x80300110u);
        EXPECT_EQ(sigtest::LastMessage(), c.szStatus);
    }
}

TEST(CRLResponse, FirstEntryOfASerialDecides)
{
    NEED_CRL_FIXTURES();
    CObjectPtr<SIG::CCertificate> const pRevoked = LoadCertificate(Fixture("revoked.pem"));
    ASSERT_TRUE(pRevoked);
    // dated.der revokes 1002 on 2030-01-01; a second entry for 1002 revoked in 2026 comes after.
    CObjectPtr<SIG::CDataValue> const pPlain = LoadPlain(Fixture("dated.der"));
    // A plain pointer into pPlain, which owns the list. The entry added below therefore changes
    // the CRL itself.
    SIG::CDataValue* pList = pPlain->GetAt(0)->GetAt(5);
    ASSERT_TRUE(pList && pList->GetTag() == SIG::eTagSequence);
    CObjectPtr<SIG::CDataValue> const pEntry = new SIG::CSequence();
    // Serials are written in hexadecimal in these tests, so the 1002 of revoked.pem is 0x1002
    // here.
    pEntry->Add(new SIG::CIntegerValue(0x1002));
    RUV::CDate earlier;
    earlier.Set(2026, 1, 1, 0, 0, 0, 0, 0);
    pEntry->Add(new SIG::CStringValue(earlier));
    pList->Add(pEntry.get());
    // The edited tree is encoded and decoded again to get a compact form with the same two
    // entries. The old signature no longer fits the contents, which does not matter because only
    // statuses and entries are read here.
    Bytes const encoded = sigtest::Encode(pPlain);
    RUV::CBuffer<unsigned char, false, 8ul> buffer(RUV::CSlice<unsigned char const>(encoded.data(), encoded.size()));
    CObjectPtr<SIG::CDataValue> const pCompact = SIG::CCRLResponse::Decode(std::move(buffer));
    ASSERT_TRUE(pCompact);
    EXPECT_EQ(pCompact->GetAt(0)->GetAt(5)->GetCount(), 2);
    // Lies between the two revocation dates. The first entry, of 2030, gives 0 for 2028, while the
    // second, of 2026, would give 1, so the result shows which of them was used.
    RUV::CTime const t = At(2028, 1, 1);
    for (auto const& pTree : {pCompact, pPlain}) {
        SIG::CCRLResponse crl(pTree.get());
        EXPECT_EQ(crl.GetCertStatus(pRevoked.get(), &t), 0);
    }
    // The entries read the same through both forms.
    SIG::CDataValue* pCompactList = pCompact->GetAt(0)->GetAt(5);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(sigtest::Encode(pCompactList->GetAt(i)), sigtest::Encode(pList->GetAt(i)));
    // An index equal to the count gives null, so a loop over the compact list may run until it
    // meets null.
    EXPECT_EQ(pCompactList->GetAt(2), nullptr);
    // Find gives a position, so 0 means that the very first entry is a sequence and does not mean
    // failure.
    EXPECT_EQ(pCompactList->Find(SIG::eTagSequence), 0);
}

TEST(CRLResponse, DecodeFallsBackForOtherShapesAndRefusesGarbage)
{
    // Indefinite lengths are not kept compact but still decode.
    Bytes const ber = sigtest::Hex("3080" "3080" "300d06092a864886f70d01010b0500" "3000" "170d3236303130313030303030305a"
                                   "30803012020110170d3236303130313030303030305a0000" "0000"
                                   "300d06092a864886f70d01010b0500" "03020000" "0000");
    RUV::CBuffer<unsigned char, false, 8ul> buffer(RUV::CSlice<unsigned char const>(ber.data(), ber.size()));
    CObjectPtr<SIG::CDataValue> const pTree = SIG::CCRLResponse::Decode(std::move(buffer));
    ASSERT_TRUE(pTree) << sigtest::LastMessage();
    // The version and nextUpdate are optional and shift the fields after them. In this CRL the
    // revoked list is at index 3, not at 5 as in v2.der.
    EXPECT_EQ(pTree->GetAt(0)->GetAt(3)->GetCount(), 1);

    Bytes const garbage = sigtest::Hex("0000");
    RUV::CBuffer<unsigned char, false, 8ul> junk(RUV::CSlice<unsigned char const>(garbage.data(), garbage.size()));
    CObjectPtr<SIG::CDataValue> const pJunk = SIG::CCRLResponse::Decode(std::move(junk));
    // Garbage gives a null tree together with an error code, so callers must test the pointer
    // before using it.
    EXPECT_FALSE(pJunk);
    EXPECT_NE(sigtest::LastCode(), 0u);
    RUV::CBuffer<unsigned char, false, 8ul> empty;
    // An empty buffer is refused in the same way. Only the null result is checked here, not the
    // error code.
    EXPECT_FALSE(SIG::CCRLResponse::Decode(std::move(empty)));
}

} // namespace
