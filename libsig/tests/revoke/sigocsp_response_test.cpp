// The OCSP response reader: ours beside "openssl ocsp -respin -resp_text" on answers of the
// loopback openssl responders and of python3-cryptography's builder (status, index,
// verification), and the edge cases of the reader on responses built here.
#include "revoke/ocsp_testutil.h"

#include <libsig/revoke/sigocsp.h>

#include <duzuru/system/ruvdate.h>

#include <gtest/gtest.h>

#include <string>

using namespace ocsptest;
using sigtest::Bytes;
using RUV::CObjectPtr;

namespace {

using TValue = CObjectPtr<SIG::CDataValue>;
using TStatus = SIG::COCSPResponse::TOcspCertStatus;

// Gives an empty pointer for a null parent or an index past the last child, so nested calls can
// walk down a tree and end at null where a level is missing.
TValue At(SIG::CDataValue* p, int n)
{
    return p && n < p->GetCount() ? TValue(p->GetAt(n)) : TValue();
}

TValue Seq(std::initializer_list<TValue> children)
{
    TValue const p = new SIG::CSequence();
    for (auto const& c : children)
        p->Add(c);
    return p;
}

// Builds a constructed context-specific value. It serves as an explicit wrapper, such as [0]
// around nextUpdate, and as the implicitly tagged revoked status [1], whose child is the
// revocation time itself. With no children it gives a revoked status that lacks its time.
TValue Tagged(int nTag, std::initializer_list<TValue> children)
{
    TValue const p = new SIG::CStructValue(SIG::eClassContextSpecific, nTag);
    for (auto const& c : children)
        p->Add(c);
    return p;
}

TValue Time(int64_t nSeconds)
{
    RUV::CTime const time(nSeconds);
    RUV::CDate date;
    date.SetUTC(&time);
    return new SIG::CStringValue(date);
}

TValue Octets(Bytes const& b)
{
    return new SIG::COctetStringValue(b.data(), static_cast<unsigned long>(b.size()));
}

// OCSPResponse { successful, [0] { basic, OCTET STRING { basic } } }.
TValue Wrap(TValue const& pBasic, char const* szType = "1.3.6.1.5.5.7.48.1.1")
{
    // The basic response is encoded here and travels as bytes inside the OCTET STRING, so later
    // changes to the pBasic tree do not reach the result. Tests that alter the tree do so before
    // they call Wrap.
    return Seq({new SIG::CIntegerValue(SIG::eTagEnumerated, 0),
                Tagged(0, {Seq({new SIG::CObjectIdentifier(szType), Octets(sigtest::Encode(pBasic))})})});
}

// A BasicOCSPResponse by name over the singles, with a dummy signature.
TValue Basic(TValue const& pResponderName, std::initializer_list<TValue> singles, TValue const& pCerts = {})
{
    TValue const pResponses = Seq({});
    for (auto const& s : singles)
        pResponses->Add(s);
    unsigned char const zero[2] = {0, 0};
    // ResponseData is child 0 of the result and holds the responder ID at index 0, producedAt at 1
    // and the singles at 2. Tests replace the first two through SetAt, so this order must stay.
    // The signature is two zero bytes, hence the tests verify responses built here with the
    // signature check off.
    TValue const pBasic = Seq({Seq({Tagged(1, {pResponderName}), Time(1'800'000'000), pResponses}),
                               new SIG::CAlgorithmIdentifier("1.2.840.113549.1.1.11"),
                               new SIG::CBitStringValue(zero, 2, 0)});
    if (pCerts)
        pBasic->Add(Tagged(0, {pCerts}));
    return pBasic;
}

// The good status is [0] IMPLICIT NULL, a primitive value of length zero, so it cannot come from
// Tagged, which builds a constructed one.
TValue Good() { return new SIG::CStringValue(SIG::eClassContextSpecific, 0, nullptr, 0); }

// A negative nNext, the default, means that the answer has no nextUpdate, which puts it under the
// five-minute rule tested below. Zero is an ordinary time.
TValue Single(TValue const& pCertID, TValue const& pStatus, int64_t nThis, int64_t nNext = -1)
{
    TValue const p = Seq({pCertID, pStatus, Time(nThis)});
    if (nNext >= 0)
        p->Add(Tagged(0, {Time(nNext)}));
    return p;
}

// The CertID our request carries for the certificate.
TValue CertID(SIG::BuiltIn::CSession* pSession, TCert const& pCert, TCert const& pIssuer)
{
    // The four steps go from the OCSPRequest to its tbsRequest, the request list, the first
    // Request and its CertID. The path holds as long as no optional field comes ahead of the list.
    // Encoding and decoding gives a tree detached from the request.
    CObjectPtr<SIG::COCSPRequest> const pRequest = new SIG::COCSPRequest(pSession, pCert, pIssuer);
    return sigtest::Decode(sigtest::Encode(At(At(At(At(pRequest.get(), 0), 0), 0), 0)));
}

struct SAnswer {
    TValue pRequest;
    TValue pTree;
    Bytes answer;
};

// The answer the responder gives in the mode to our request for the certificate.
SAnswer Ask(SIG::BuiltIn::CSession* pSession, std::string const& mode, std::string const& cert)
{
    CResponder const& responder = CResponder::Get();
    // The responder is shared, so the mode is set on every call before the request goes out, and
    // the answer is fetched before another exchange can replace it.
    responder.SetMode(mode);
    SAnswer a;
    a.pRequest = new SIG::COCSPRequest(pSession, Certificate(cert), Certificate("ca"));
    SIG::COCSPSession session;
    a.pTree = session.GetResponse(RUV::CUri(responder.Url().c_str()), a.pRequest);
    a.answer = responder.LastAnswer();
    return a;
}

// One row is one exchange with what both readers must say about it. Status and verification are
// independent: in the noeku row the status is good although Verify refuses the responder.
struct SPeerCase {
    char const* szMode;
    char const* szCert;
    TStatus status;
    bool bVerifies;            // ours, with signatures checked
    // Left empty in a row that fails to verify, it means that the message is not compared, as with
    // the forged answer.
    char const* szVerifyError; // ours when it does not
    char const* szOpensslExtra;
    char const* szOpensslStatus; // "good.pem: good" and the like
    bool bOpensslVerifies;
};

// In the "openssl ca" rows the certificate asked for decides the status, while in the py rows the
// mode does: "py revoked" is asked about the good certificate and must answer revoked.
SPeerCase const kPeerCases[] = {
    {"openssl ca", "good", SIG::COCSPResponse::eOcspGood, true, "", "", "good", true},
    {"openssl ca", "revoked", SIG::COCSPResponse::eOcspRevoked, true, "", "", "revoked", true},
    {"openssl ca", "unknown", SIG::COCSPResponse::eOcspUnknown, true, "", "", "unknown", true},
    {"openssl nocerts", "good", SIG::COCSPResponse::eOcspGood, true, "", "-VAfile ca.pem", "good", true},
    {"openssl delegated", "good", SIG::COCSPResponse::eOcspGood, true, "", "", "good", true},
    {"openssl keyid", "good", SIG::COCSPResponse::eOcspGood, true, "", "", "good", true},
    {"openssl plain", "revoked", SIG::COCSPResponse::eOcspRevoked, true, "", "", "revoked", true},
    {"openssl nmin", "good", SIG::COCSPResponse::eOcspGood, true, "", "", "good", true},
    {"openssl noeku", "good", SIG::COCSPResponse::eOcspGood, false,
     "OCSP responder certificate not usable for OCSPSigning.", "", "good", false},
    {"openssl foreign", "good", SIG::COCSPResponse::eOcspGood, false,
     "OCSP responder certificate 'Revoke Test Foreign Responder' issued by wrong CA, should be \"Revoke Test CA\".", "",
     "good", false},
    {"py good", "good", SIG::COCSPResponse::eOcspGood, true, "", "", "good", true},
    {"py revoked", "good", SIG::COCSPResponse::eOcspRevoked, true, "", "", "revoked", true},
    {"py unknown", "good", SIG::COCSPResponse::eOcspUnknown, true, "", "", "unknown", true},
    {"py sha256", "good", SIG::COCSPResponse::eOcspGood, true, "", "-sha256", "good", true},
    {"py nonext", "good", SIG::COCSPResponse::eOcspGood, true, "", "", "good", true},
    // Stale: openssl refuses the times as we answer unknown.
    {"py stale", "good", SIG::COCSPResponse::eOcspUnknown, true, "", "", "WARNING: Status times invalid", true},
    {"py forged", "good", SIG::COCSPResponse::eOcspGood, false, "", "-VAfile ca.pem", "good", false},
};

TEST(OCSPResponse, OursBesideOpensslOnPeerAnswers)
{
    NEED_RESPONDER();
    CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    TCert const pIssuer = Certificate("ca");
    for (auto const& c : kPeerCases) {
        SCOPED_TRACE(std::string(c.szMode) + " / " + c.szCert);
        SAnswer const a = Ask(pSession, c.szMode, c.szCert);
        ASSERT_TRUE(a.pTree) << sigtest::LastMessage();
        SIG::COCSPResponse const response(a.pTree);
        std::string const text = OpensslResponse(a.answer, "ca", c.szCert, c.szOpensslExtra);
        EXPECT_EQ(response.GetResponseStatus(), 0);
        EXPECT_NE(text.find("OCSP Response Status: successful (0x0)"), std::string::npos) << text;

        // Starts at a value no row expects, so that the 0 checked below must have been written by
        // FindResponse.
        int nIndex = 5;
        EXPECT_TRUE(response.FindResponse(nIndex, pSession, pIssuer, Certificate(c.szCert)));
        EXPECT_EQ(nIndex, 0);
        EXPECT_EQ(response.GetCertStatus(nIndex, RUV::CTime::Now()), c.status);
        EXPECT_NE(text.find(std::string(c.szCert) + ".pem: " + c.szOpensslStatus), std::string::npos) << text;
        // The other certificate of the fixtures is not in the answer.
        EXPECT_TRUE(response.FindResponse(nIndex, pSession, pIssuer,
                                          Certificate(std::string(c.szCert) == "good" ? "revoked" : "good")));
        // True with index -1 means that the search ran to its end without an error and found
        // nothing. False is for a response that cannot be read or a hash that is not supported, so
        // callers must check both results.
        EXPECT_EQ(nIndex, -1);

        EXPECT_EQ(response.Verify(pSession, pIssuer, true), c.bVerifies);
        if (!c.bVerifies && *c.szVerifyError) {
            EXPECT_EQ(sigtest::LastMessage(), c.szVerifyError);
        }
        if (c.bVerifies) {
            EXPECT_EQ(sigtest::LastCode(), 0u);
        }
        EXPECT_EQ(text.find("Response verify OK") != std::string::npos, c.bOpensslVerifies) << text;

        RUV::CDate producedAt;
        TCert pResponder;
        // Holds for the rows that fail to verify too: GetInfo finds the responder's certificate
        // and producedAt without judging signature, issuer or key usage.
        EXPECT_TRUE(response.GetInfo(pIssuer, pResponder, producedAt));
        EXPECT_TRUE(producedAt.IsValid());
    }
}

TEST(OCSPResponse, ForgedAnswerPassesOnlyWithoutTheSignatureCheck)
{
    NEED_RESPONDER();
    CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    TCert const pIssuer = Certificate("ca");
    // This answer names the CA as responder, so the search ends at the genuine issuer certificate,
    // and the signature value alone can show that the CA did not make it.
    SAnswer const a = Ask(pSession, "py forged", "good");
    SIG::COCSPResponse const response(a.pTree);
    TCert pResponder;
    RUV::CDate producedAt;
    ASSERT_TRUE(response.GetInfo(pIssuer, pResponder, producedAt));
    EXPECT_TRUE(pResponder->Equals(pIssuer)); // the CA's name: the issuer is taken
    EXPECT_TRUE(response.Verify(pSession, pIssuer, false));
    EXPECT_FALSE(response.Verify(pSession, pIssuer, true));
}

TEST(OCSPResponse, DelegatedResponderNeedsTheIssuersSignature)
{
    NEED_RESPONDER();
    CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    SAnswer const a = Ask(pSession, "openssl delegated", "good");
    SIG::COCSPResponse const response(a.pTree);
    // Verified for the CA, not for a CA that did not issue the responder.
    EXPECT_TRUE(response.Verify(pSession, Certificate("ca"), true));
    EXPECT_FALSE(response.Verify(pSession, Certificate("other"), true));
    EXPECT_EQ(sigtest::LastCode(), 0x80300110u);
    EXPECT_EQ(sigtest::LastMessage(),
              "OCSP responder certificate 'Revoke Test Responder' issued by wrong CA, should be \"Other Test CA\".");
    // The flag false turns off the signature check and not the comparison with the issuer, so the
    // wrong CA is still refused.
    EXPECT_FALSE(response.Verify(pSession, Certificate("other"), false));
    // Without an issuer only the responder's own signature counts.
    EXPECT_TRUE(response.Verify(pSession, TCert(), true));
}

TEST(OCSPResponse, EmptyAndUnsuccessfulResponses)
{
    // GetCertStatus reports its reason through the log, whereas the other calls here leave it in
    // the last error, so this test watches both.
    sigtest::CLogCapture log;
    SIG::COCSPResponse const empty(nullptr);
    EXPECT_EQ(empty.GetResponseStatus(), -1);
    EXPECT_EQ(empty.GetCertStatus(0, RUV::CTime(0)), SIG::COCSPResponse::eOcspCannotTell);
    EXPECT_TRUE(log.HasError("OCSP failure, certificate status unknown because response is malformed."));
    // An error is planted first, so the code 0 below proves that GetBasicOCSPResponse clears it.
    // Null without an error is the result for a response that has no basic part to offer.
    sigtest::SetStaleError();
    EXPECT_FALSE(empty.GetBasicOCSPResponse());
    EXPECT_EQ(sigtest::LastCode(), 0u);
    int nIndex = 3;
    EXPECT_FALSE(empty.FindResponse(nIndex, nullptr, static_cast<SIG::CMessage*>(nullptr), TValue(), TValue()));
    EXPECT_EQ(sigtest::LastMessage(), "OCSP response cannot be read.");

    SIG::COCSPResponse const unauthorized(Seq({new SIG::CIntegerValue(SIG::eTagEnumerated, 6)}));
    EXPECT_EQ(unauthorized.GetResponseStatus(), 6);
    sigtest::SetStaleError();
    EXPECT_FALSE(unauthorized.GetBasicOCSPResponse());
    EXPECT_EQ(sigtest::LastCode(), 0u);

    // In contrast to the two responses above, this one is successful and has response bytes,
    // though of another type. That counts as an error, and GetInfo reports it with the same
    // message.
    SIG::COCSPResponse const otherType(Wrap(Seq({}), "1.3.6.1.5.5.7.48.1.9"));
    EXPECT_FALSE(otherType.GetBasicOCSPResponse());
    EXPECT_EQ(sigtest::LastCode(), 0x80300105u);
    EXPECT_EQ(sigtest::LastMessage(), "Basic OCSP response data missing in OCSP response.");
    TCert pResponder;
    RUV::CDate producedAt;
    EXPECT_FALSE(otherType.GetInfo(TCert(), pResponder, producedAt));
    EXPECT_EQ(sigtest::LastMessage(), "Basic OCSP response data missing in OCSP response.");

    // The content is the character 0, but the element is no ENUMERATED. The type decides, so the
    // status is -1 as for an empty response.
    SIG::COCSPResponse const string(Seq({new SIG::CStringValue(SIG::eTagUTF8String, "0", 1)}));
    EXPECT_EQ(string.GetResponseStatus(), -1);
}

TEST(OCSPResponse, ResponderSearchByNameAndByKey)
{
    NEED_RESPONDER();
    TCert const pIssuer = Certificate("ca");
    TCert const pOther = Certificate("other");
    TValue const pName = pIssuer->GetSubject();
    // CA-signed, no certificates: the extra certificate is the candidate.
    SIG::COCSPResponse const byName(Wrap(Basic(pName, {})));
    TCert pResponder;
    RUV::CDate producedAt;
    EXPECT_TRUE(byName.GetInfo(pIssuer, pResponder, producedAt));
    EXPECT_TRUE(pResponder->Equals(pIssuer));
    EXPECT_EQ(producedAt.GetTime().GetSeconds(), 1'800'000'000);
    // The previous call left the issuer in pResponder, so the null checked below shows that a
    // failed search clears it, while producedAt is still usable.
    EXPECT_FALSE(byName.GetInfo(pOther, pResponder, producedAt));
    EXPECT_EQ(sigtest::LastMessage(), "OCSP responder certificate not found.");
    EXPECT_FALSE(pResponder);
    EXPECT_TRUE(producedAt.IsValid());

    // With an unrelated certificate embedded the issuer is not tried.
    SIG::COCSPResponse const embedded(Wrap(Basic(pName, {}, Seq({pOther->GetDataValue()}))));
    // pIssuer has exactly the name the response asks for and would match if it were tried.
    EXPECT_FALSE(embedded.GetInfo(pIssuer, pResponder, producedAt));
    EXPECT_EQ(sigtest::LastCode(), 0x80300105u);
    EXPECT_EQ(sigtest::LastMessage(), "OCSP responder certificate not found.");

    // byKey: SHA-1 of the key bits.
    TValue const pKey = SIG::CPublicKeyInfo::GetPublicKey(pIssuer->GetSubjectPublicKey());
    SIG::CHashImplSHA1 sha1;
    sha1.AddData(pKey->GetData(), static_cast<unsigned long>(pKey->GetSize()));
    TValue const pKeyHash = sha1.GetValue();
    TValue const pBasic = Basic(pName, {});
    // Swaps the responder ID from [1] by name to [2] by key hash. It has to happen before Wrap,
    // which encodes the tree.
    At(pBasic, 0)->SetAt(0, Tagged(2, {pKeyHash}));
    SIG::COCSPResponse const byKey(Wrap(pBasic));
    EXPECT_TRUE(byKey.GetInfo(pIssuer, pResponder, producedAt));
    EXPECT_FALSE(byKey.GetInfo(pOther, pResponder, producedAt));

    // A delegated responder without extended key usage.
    SIG::COCSPResponse const noEku(Wrap(Basic(Certificate("noeku")->GetSubject(), {}, Seq({Certificate("noeku")->GetDataValue()}))));
    CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    // Extended key usage is checked with the signature check off as well; passing false keeps the
    // dummy signature out of the result.
    EXPECT_FALSE(noEku.Verify(pSession, pIssuer, false));
    EXPECT_EQ(sigtest::LastMessage(), "OCSP responder certificate not usable for OCSPSigning.");

    // producedAt unreadable.
    TValue const pBad = Basic(pName, {});
    // Index 1 is producedAt; an INTEGER there cannot be read as a time. The variable still holds a
    // valid date from the calls before, so the last check of the test shows that it is reset.
    At(pBad, 0)->SetAt(1, new SIG::CIntegerValue(3));
    SIG::COCSPResponse const badTime(Wrap(pBad));
    EXPECT_FALSE(badTime.GetInfo(pIssuer, pResponder, producedAt));
    EXPECT_EQ(sigtest::LastCode(), 0x80300110u);
    EXPECT_EQ(sigtest::LastMessage(), "Invalid producedAt value in OCSP response.");
    EXPECT_FALSE(producedAt.IsValid());
}

TEST(OCSPResponse, CertStatusFreshnessAndRevocationTimes)
{
    NEED_RESPONDER();
    CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    TCert const pCert = Certificate("good");
    TCert const pIssuer = Certificate("ca");
    TValue const pID = CertID(pSession, pCert, pIssuer);
    int64_t const t = 1'800'000'000;
    TValue const pRevoked = Tagged(1, {Time(t + 100)});
    TValue const pNoTime = Tagged(1, {});
    TValue const pUnknown = new SIG::CStringValue(SIG::eClassContextSpecific, 2, nullptr, 0);
    TValue const pOdd = new SIG::CStringValue(SIG::eClassContextSpecific, 7, nullptr, 0);
    // The seven singles share one CertID and are told apart by index: 0 good with nextUpdate, 1
    // good without, 2 revoked at t + 100 with nextUpdate, 3 unknown, 4 a tag outside the CHOICE, 5
    // revoked without a time, 6 revoked at t + 100 without nextUpdate.
    SIG::COCSPResponse const response(Wrap(Basic(pIssuer->GetSubject(),
                                                 {Single(pID, Good(), t, t + 3600), Single(pID, Good(), t),
                                                  Single(pID, pRevoked, t, t + 3600), Single(pID, pUnknown, t, t + 3600),
                                                  Single(pID, pOdd, t), Single(pID, pNoTime, t),
                                                  Single(pID, pRevoked, t)})));
    // Both limits are inclusive: with nextUpdate at t + 3600 the answer is good at that second and
    // unknown one later, and without nextUpdate it lasts 300 seconds from thisUpdate. A revocation
    // at t + 100 counts from that second on. It outranks staleness: single 6 asked at t + 400 is
    // past its 300 seconds and still revoked. Indexes outside the list, 7 and -1, give unknown
    // with tag -1.
    struct SCase {
        int nIndex;
        int64_t nAsked;
        TStatus status;
        char const* szLog;
    } const cases[] = {
        {0, t + 3600, SIG::COCSPResponse::eOcspGood, ""},
        {0, t + 3601, SIG::COCSPResponse::eOcspUnknown, "Certificate status unknown because nextUpdate reached."},
        {1, t + 300, SIG::COCSPResponse::eOcspGood, ""},
        {1, t + 301, SIG::COCSPResponse::eOcspUnknown,
         "Certificate status unknown because nextUpdate missing and thisUpdate older than 5min."},
        {2, t + 100, SIG::COCSPResponse::eOcspRevoked, "OCSP failure, certificate was revoked."},
        {2, t + 200, SIG::COCSPResponse::eOcspRevoked, "OCSP failure, certificate was revoked."},
        // Revoked after the asked time: good then, within the answer's freshness.
        {2, t + 99, SIG::COCSPResponse::eOcspGood, "OCSP failure, certificate was revoked after signature was applied."},
        {6, t + 99, SIG::COCSPResponse::eOcspGood, "OCSP failure, certificate was revoked after signature was applied."},
        {6, t + 400, SIG::COCSPResponse::eOcspRevoked, "OCSP failure, certificate was revoked."},
        {3, t, SIG::COCSPResponse::eOcspUnknown, "OCSP failure, certificate status is unknown."},
        {4, t, SIG::COCSPResponse::eOcspUnknown, "OCSP failure, unknown CertStatus with tag 7."},
        {5, t, SIG::COCSPResponse::eOcspRevoked, "OCSP failure, certificate was revoked."},
        {7, t, SIG::COCSPResponse::eOcspUnknown, "OCSP failure, unknown CertStatus with tag -1."},
        {-1, t, SIG::COCSPResponse::eOcspUnknown, "OCSP failure, unknown CertStatus with tag -1."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.nIndex) + " at +" + std::to_string(c.nAsked - t));
        sigtest::CLogCapture log;
        EXPECT_EQ(response.GetCertStatus(c.nIndex, RUV::CTime(c.nAsked)), c.status);
        // An empty text means that nothing may be logged at all.
        if (*c.szLog) {
            EXPECT_TRUE(log.HasError(c.szLog));
        } else {
            EXPECT_EQ(log.Count(), 0u);
        }
    }
    int nIndex = 9;
    EXPECT_TRUE(response.FindResponse(nIndex, pSession, pIssuer, pCert));
    EXPECT_EQ(nIndex, 0);
}

TEST(OCSPResponse, FindResponseStopsAtAnUnknownHash)
{
    NEED_RESPONDER();
    CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    TCert const pCert = Certificate("good");
    TCert const pIssuer = Certificate("ca");
    TValue const pID = CertID(pSession, pCert, pIssuer);
    // A copy is needed because pID itself goes unchanged into the second single. The hash
    // algorithm alone is replaced, so the serial number still matches.
    TValue const pOddID = sigtest::Decode(sigtest::Encode(pID));
    pOddID->SetAt(0, new SIG::CAlgorithmIdentifier("1.2.3.4"));
    SIG::COCSPResponse const response(
        Wrap(Basic(pIssuer->GetSubject(), {Single(pOddID, Good(), 0), Single(pID, Good(), 0)})));
    int nIndex = 4;
    // The second single would match, yet the search fails at the first: a CertID with the right
    // serial but an unsupported hash cannot be ruled out, so it is not passed over.
    EXPECT_FALSE(response.FindResponse(nIndex, pSession, pIssuer, pCert));
    EXPECT_EQ(sigtest::LastCode(), 0x80300113u);
    EXPECT_EQ(sigtest::LastMessage(), "Unable to find ocsp response, because used hash algorithm is not supported.");
    // A serial number that differs skips the CertID before its hash is looked at.
    SIG::COCSPResponse const other(
        Wrap(Basic(pIssuer->GetSubject(), {Single(pOddID, Good(), 0), Single(pID, Good(), 0)})));
    EXPECT_TRUE(other.FindResponse(nIndex, pSession, pIssuer, Certificate("revoked")));
    EXPECT_EQ(nIndex, -1);
}

} // namespace
