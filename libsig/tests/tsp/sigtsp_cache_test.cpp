// The TSTInfo readers, the checks of an answer (ours beside "openssl ts -verify"), and the
// "Time Stamps" cache: entry names, bytes and ages, the size band, and when the authority
// is asked.
#include "tsp/tsp_testutil.h"

#include <libsig/tsp/sigtsp.h>

#include <libsig/asn1/sigasn1message.h>
#include <libsig/signed/sigsigneddata.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/system/ruvdate.h>

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstring>
#include <ctime>
#include <string>

using namespace sigtest;
using namespace tsptest;
using RUV::CObjectPtr;

namespace {

CObjectPtr<SIG::CDataValue> Integer(int n)
{
    return new SIG::CIntegerValue(n);
}

CObjectPtr<SIG::CDataValue> Utf8(char const* sz)
{
    // strlen leaves out the terminating null, so the value holds the characters alone. A text with
    // a zero octet inside would be cut short here, which is why one case below builds its
    // CStringValue with an explicit length.
    return new SIG::CStringValue(SIG::eTagUTF8String, sz, static_cast<unsigned long>(std::strlen(sz)));
}

CObjectPtr<SIG::CDataValue> Seq(std::initializer_list<CObjectPtr<SIG::CDataValue>> children)
{
    CObjectPtr<SIG::CDataValue> const p = new SIG::CSequence();
    for (auto const& c : children)
        p->Add(c);
    return p;
}

// Builds a context-specific [0] wrapper. A null child gives an empty wrapper, which CreateFailures
// uses for a content field that is present but holds nothing.
CObjectPtr<SIG::CDataValue> Explicit0(CObjectPtr<SIG::CDataValue> const& pChild)
{
    CObjectPtr<SIG::CDataValue> const p = new SIG::CStructValue(SIG::eClassContextSpecific, 0);
    if (pChild)
        p->Add(pChild);
    return p;
}

// A ContentInfo { signedData, [0] SignedData { 3, {}, encapContentInfo } }.
CObjectPtr<SIG::CCMS> TokenWith(CObjectPtr<SIG::CDataValue> const& pEncapsulated)
{
    // Version 3 and an empty digest algorithm SET stand before the encapsulated content. With a
    // null argument the SignedData ends after these two elements, and that is how the tests
    // express a token without EncapsulatedContentInfo.
    CObjectPtr<SIG::CDataValue> pSignedData = Seq({Integer(3), new SIG::CSet()});
    if (pEncapsulated)
        pSignedData->Add(pEncapsulated);
    CObjectPtr<SIG::CDataValue> const pInfo =
        Seq({new SIG::CObjectIdentifier(SIG::g_szOID_RSA_signedData), Explicit0(pSignedData)});
    return SIG::CCMS::FromValue(pInfo);
}

CObjectPtr<SIG::CDataValue> Octets(Bytes const& b)
{
    return new SIG::COctetStringValue(b.data(), static_cast<unsigned long>(b.size()));
}

CObjectPtr<SIG::CDataValue> DecodeBytes(Bytes const& b)
{
    return Decode(b);
}

// The answer the authority gives for a digest, with the query we sent.
struct SAnswer {
    Bytes query;
    Bytes answer;
};

// Sends one request straight through a session, past the cache. What GetResponse returns is
// dropped: the answer comes from the authority's own record, so it holds the octets as served and
// not a re-encoding. Callers must check that the answer is not empty.
SAnswer Ask(CAuthority& authority, std::string const& path, CObjectPtr<SIG::CHash> const& pHash)
{
    CObjectPtr<SIG::CDataValue> const pRequest = new SIG::CTSPRequest(pHash);
    SIG::CTSPSession session(nullptr);
    session.GetResponse(RUV::CUri(authority.Url(path).c_str()), pRequest);
    return {Encode(pRequest), authority.LastAnswer()};
}

// Months count from 1, so 12 reads kMonths[11], "Dec". A number outside 1 to 12 gives "?", so a
// bad date shows up as a text mismatch and not as a read outside the table.
std::string MonthName(int n)
{
    static char const* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return n >= 1 && n <= 12 ? kMonths[n - 1] : "?";
}

TEST(TSTInfo, ReadsARealToken)
{
    NEED_TSP_FIXTURES();
    CAuthority authority;
    ASSERT_NE(authority.Port(), 0);
    SAnswer const a = Ask(authority, "/tsa", Sha256("hello\n"));
    ASSERT_FALSE(a.answer.empty());
    CObjectPtr<SIG::CDataValue> const pResponse = DecodeBytes(a.answer);
    ASSERT_TRUE(pResponse);
    // Plants a known error code first. A later LastCode() of 0 then proves that the call cleared
    // the error itself, while an unchanged code proves that it did not touch it. The other tests
    // use the same trick.
    SetStaleError();
    // A time-stamp response is a SEQUENCE of the status and then the token, so element 1 is the
    // ContentInfo that holds the TSTInfo.
    CObjectPtr<SIG::CTSTInfo> const pInfo = SIG::CTSTInfo::Create(SIG::CCMS::FromValue(pResponse->GetAt(1)));
    ASSERT_TRUE(pInfo) << LastMessage();
    EXPECT_EQ(LastCode(), 0u);

    CObjectPtr<SIG::CDataValue> const pImprint = pInfo->GetMessageImprint();
    ASSERT_TRUE(pImprint);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    // The length is 6, five letters and the newline, without the terminating null. It has to be
    // the same text that was passed to Sha256 for the request, or the digests differ.
    SHA256(reinterpret_cast<unsigned char const*>("hello\n"), 6, digest);
    // In a MessageImprint element 0 is the algorithm and element 1 the digest. Both sides go
    // through ToHex so that a failure prints readable text.
    EXPECT_EQ(ToHex(pImprint->GetAt(1)->GetData(), pImprint->GetAt(1)->GetSize()), ToHex(digest, sizeof digest));
    SetStaleError();
    CObjectPtr<SIG::CAlgorithmIdentifier> const pAlgorithm = pInfo->GetMessageImprintAlgorithm();
    ASSERT_TRUE(pAlgorithm);
    EXPECT_EQ(LastCode(), 0u);
    // This is the object identifier of SHA-256, matching the hash that Ask was given.
    EXPECT_TRUE(pAlgorithm->EqualsOID("2.16.840.1.101.3.4.2.1"));

    // The time as openssl prints it: "Time stamp: Dec 29 23:59:00 2026 GMT".
    std::string const path = vorlex_test::TempDir() + "/real.tsr";
    WriteBytes(path, a.answer);
    std::string const text = InFixtures("openssl ts -reply -in " + vorlex_test::ShellQuote(path) + " -text");
    RUV::CDate date;
    ASSERT_TRUE(pInfo->GetGenTime(date));
    char szShown[64];
    // The layout has to match openssl's to the character, since the text is searched for as it
    // stands. "%2d" pads the day with a blank, so the fifth of May starts "May  5" with two
    // blanks.
    std::snprintf(szShown, sizeof szShown, "Time stamp: %s %2d %02d:%02d:%02d %d GMT", MonthName(date.month).c_str(),
                  date.day, date.hour, date.minute, date.second, date.year);
    EXPECT_NE(text.find(szShown), std::string::npos) << szShown << "\n" << text;
    // The nonce the authority echoed is the one sent.
    CObjectPtr<SIG::CDataValue> const pQuery = DecodeBytes(a.query);
    SIG::CDataValue* pSent = SIG::CTSPRequest::GetNonce(pQuery);
    ASSERT_TRUE(pSent);
    ASSERT_TRUE(pInfo->GetNonce());
    // Compares the contents of the two INTEGERs, not the objects: one was decoded from the query
    // and the other from the token in the answer.
    EXPECT_EQ(ToHex(pSent->GetData(), pSent->GetSize()), ToHex(pInfo->GetNonce()->GetData(), pInfo->GetNonce()->GetSize()));
}

TEST(TSTInfo, CreateFailures)
{
    // Version, policy, an empty message imprint and serial number 7. The generation time would be
    // the fifth element, so this TSTInfo decodes but ends just before it.
    Bytes const tst = Encode(Seq({Integer(1), new SIG::CObjectIdentifier("1.2.3"), Seq({}), Integer(7)}));
    // The cases go from the outside in: no message, no encapsulated content, a wrong or unreadable
    // content type, no usable content, and last content that does not decode. In the final case
    // the length octet 0x84 announces four more octets, 80 00 00 00, which is a length of
    // 2147483648 and far more than the data present.
    struct {
        CObjectPtr<SIG::CCMS> pCMS;
        char const* szText;
    } const cases[] = {
        {{}, "Missing EncapsulatedContentInfo in time-stamp signature."},
        {TokenWith({}), "Missing EncapsulatedContentInfo in time-stamp signature."},
        {TokenWith(Seq({new SIG::CObjectIdentifier(SIG::g_szOID_RSA_data), Explicit0(Octets(tst))})),
         "EncapsulatedContentInfo has invalid OID in time-stamp signature."},
        {TokenWith(Seq({Integer(4)})), "EncapsulatedContentInfo has invalid OID in time-stamp signature."},
        {TokenWith(Seq({new SIG::CObjectIdentifier(SIG::g_szOID_TSTInfo)})),
         "EncapsulatedContentInfo has invalid content in time-stamp signature."},
        {TokenWith(Seq({new SIG::CObjectIdentifier(SIG::g_szOID_TSTInfo), Explicit0({})})),
         "EncapsulatedContentInfo has invalid content in time-stamp signature."},
        {TokenWith(Seq({new SIG::CObjectIdentifier(SIG::g_szOID_TSTInfo), Explicit0(Integer(5))})),
         "EncapsulatedContentInfo has invalid content in time-stamp signature."},
        {TokenWith(Seq({new SIG::CObjectIdentifier(SIG::g_szOID_TSTInfo), Explicit0(Octets(Bytes{}))})),
         "EncapsulatedContentInfo of time-stamp signature cannot be decoded."},
        {TokenWith(Seq({new SIG::CObjectIdentifier(SIG::g_szOID_TSTInfo),
                        Explicit0(Octets(Bytes{0x30, 0x84, 0x80, 0x00, 0x00, 0x00, 0x02}))})),
         "EncapsulatedContentInfo of time-stamp signature cannot be decoded. Unable to decode corrupt ASN.1 data. Length out of range."},
    };
    for (auto const& c : cases) {
        SetStaleError();
        EXPECT_FALSE(SIG::CTSTInfo::Create(c.pCMS)) << c.szText;
        EXPECT_EQ(LastCode(), 0x80300110u) << c.szText;
        // Compares just the start of the message, as the decoder may add its own detail after the
        // fixed sentence. A message shorter than the expected text still fails, because substr
        // then returns less than szText.
        EXPECT_EQ(LastMessage().substr(0, std::strlen(c.szText)), c.szText);
    }
    // Four elements: no genTime, and the readers of what is missing.
    CObjectPtr<SIG::CTSTInfo> const pShort =
        SIG::CTSTInfo::Create(TokenWith(Seq({new SIG::CObjectIdentifier(SIG::g_szOID_TSTInfo), Explicit0(Octets(tst))})));
    // Create accepts the short TSTInfo: it checks that the content decodes, and absent fields are
    // left for the readers to report.
    ASSERT_TRUE(pShort);
    RUV::CDate date;
    SetStaleError();
    // An absent generation time is reported by the return value alone. The algorithm reader below
    // differs, as it sets both a code and a message.
    EXPECT_FALSE(pShort->GetGenTime(date));
    EXPECT_EQ(LastCode(), 0x80300105u); // untouched
    SetStaleError();
    // The imprint is there but empty, so the complaint is about its AlgorithmIdentifier. The
    // two-element TSTInfo further down has no imprint at all and gets the other message.
    EXPECT_FALSE(pShort->GetMessageImprintAlgorithm());
    EXPECT_EQ(LastCode(), 0x80300110u);
    EXPECT_EQ(LastMessage(), "Invalid AlgorithmIdentifier in MessageImprint of time-stamp signature.");
    EXPECT_FALSE(pShort->GetNonce());

    // Ends after the policy, one element before the message imprint, to reach the branch for an
    // imprint that is absent.
    Bytes const two = Encode(Seq({Integer(1), new SIG::CObjectIdentifier("1.2.3")}));
    CObjectPtr<SIG::CTSTInfo> const pTwo =
        SIG::CTSTInfo::Create(TokenWith(Seq({new SIG::CObjectIdentifier(SIG::g_szOID_TSTInfo), Explicit0(Octets(two))})));
    ASSERT_TRUE(pTwo);
    EXPECT_FALSE(pTwo->GetMessageImprint());
    SetStaleError();
    EXPECT_FALSE(pTwo->GetMessageImprintAlgorithm());
    EXPECT_EQ(LastMessage(), "Invalid TSTInfo in time-stamp signature is missing message imprint.");
}

TEST(TSPCacheIsValid, BuiltResponses)
{
    // An INTEGER placed where status text is expected. With status 2 the reader must pass over it
    // and find "second"; with status 5 there is no text after it, so the message falls back to the
    // number.
    CObjectPtr<SIG::CDataValue> const pNotText = Integer(9);
    // The cases follow the order of the response: nothing at all, no readable status, a status
    // that refuses, and a granted status without a usable token. The five zero octets are
    // numerically 0, yet they must count as an unreadable status and not as granted. A null
    // szLogged means that the log is not checked.
    struct {
        CObjectPtr<SIG::CDataValue> pResponse;
        TPDFErrorCode code;
        char const* szText;
        char const* szLogged;
    } const cases[] = {
        {{}, 0x80300103u, "Response missing.", nullptr},
        {Seq({}), 0x80300110u, "Unable to read time-stamp.", "Invalid response from tsp."},
        {Seq({Integer(0)}), 0x80300110u, "Unable to read time-stamp.", "Invalid response from tsp."},
        {Seq({Seq({Utf8("0")})}), 0x80300110u, "Unable to read time-stamp.", "Invalid response from tsp."},
        {Seq({Seq({new SIG::CStringValue(SIG::eTagInteger, "\0\0\0\0\0", 5)})}), 0x80300110u,
         "Unable to read time-stamp.", "Invalid response from tsp."},
        {Seq({Seq({Integer(1)})}), 0x80300110u, "Error status 1.", "TSP Status: 1"},
        {Seq({Seq({Integer(2), Seq({pNotText, Utf8("second")})})}), 0x80300110u, "Error 'second'.",
         "TSP Status string: second"},
        {Seq({Seq({Integer(5), Seq({pNotText})})}), 0x80300110u, "Error status 5.", "TSP Status: 5"},
        {Seq({Seq({Integer(0)})}), 0x80300110u, "The time-stamp signing certificate is missing.", nullptr},
        {Seq({Seq({Integer(0)}), Seq({})}), 0x80300110u, "The time-stamp signing certificate is missing.", nullptr},
    };
    for (auto const& c : cases) {
        // Declared inside the loop so that each case has a capture of its own.
        CLogCapture log;
        SetStaleError();
        EXPECT_FALSE(SIG::CTSPCache::IsValid(c.pResponse)) << c.szText;
        EXPECT_EQ(LastCode(), c.code) << c.szText;
        EXPECT_EQ(LastMessage(), c.szText);
        if (c.szLogged) {
            EXPECT_TRUE(log.HasError(c.szLogged)) << c.szLogged;
        }
    }
}

// Our verdict beside openssl's for every kind of answer, with the digest sent.
TEST(TSPCacheGetResponse, AnswersBesideOpenssl)
{
    NEED_TSP_FIXTURES();
    CAuthority authority;
    ASSERT_NE(authority.Port(), 0);
    // Starts without entries from earlier runs or tests, so what is stored for these addresses
    // comes from this test.
    ASSERT_TRUE(SIG::CTSPCache::Clear());
    struct {
        char const* szPath;
        char const* szCause; // null: accepted
    } const cases[] = {
        {"/tsa", nullptr},
        {"/status/299", nullptr},
        {"/replay", "The time-stamp token does not carry the nonce sent."},
        {"/other", "The time-stamp token is for another digest."},
        {"/nonce", "The time-stamp token does not carry the nonce sent."},
        {"/badsig", "The time-stamp token signature is invalid."},
        {"/tampered", "The time-stamp token signature is invalid."},
        {"/expired", "The time-stamp signing certificate is not time valid."},
        {"/rejected", "Error 'request rejected'."},
    };
    for (auto const& c : cases) {
        CObjectPtr<SIG::CHash> const pHash = Sha256("hello\n");
        SIG::CTSPCache cache;
        SetStaleError();
        // A digest is passed, so the authority is asked each time. LastQuery and LastAnswer below
        // therefore belong to this very call, and openssl judges the same pair of messages.
        CObjectPtr<SIG::CDataValue> const pResponse = cache.GetResponse(pHash, RUV::CUri(authority.Url(c.szPath).c_str()));
        std::string output;
        bool const bPeer = OpensslVerifies(authority.LastQuery(), authority.LastAnswer(), &output);
        if (!c.szCause) {
            EXPECT_TRUE(pResponse) << c.szPath << ": " << LastMessage();
            // The last error is read after the peer has run, so OpensslVerifies has to leave it as
            // it was.
            EXPECT_EQ(LastCode(), 0u);
            EXPECT_TRUE(bPeer) << c.szPath << ": " << output;
            if (pResponse) {
                // Encoding the returned value gives back the served octets exactly. A change in
                // encoding would matter, since the token's signature covers encoded data.
                EXPECT_EQ(Encode(pResponse), authority.LastAnswer());
            }
            continue;
        }
        EXPECT_FALSE(pResponse) << c.szPath;
        EXPECT_EQ(LastCode(), 0x80301018u) << c.szPath;
        // The caller sees one code for every cause, with the cause added as a second sentence. A
        // rejection, for example, gives 0x80300110 from IsValid itself but 0x80301018 here.
        EXPECT_EQ(LastMessage(), std::string("Invalid response returned by time-stamp server. ") + c.szCause);
        EXPECT_FALSE(bPeer) << c.szPath << ": " << output;
    }
}

TEST(TSPCacheGetResponse, ServerFailures)
{
    NEED_TSP_FIXTURES();
    CAuthority authority;
    ASSERT_NE(authority.Port(), 0);
    SIG::CTSPCache cache;
    SetStaleError();
    // A null hash asks for a sample, which a fresh entry could answer without a request. These
    // calls reach the server because no valid entry exists under their names.
    EXPECT_FALSE(cache.GetResponse(nullptr, RUV::CUri(authority.Url("/empty").c_str())));
    EXPECT_EQ(LastCode(), 0x80301018u);
    // rfind with position 0 tests for a prefix, so any detail after the first sentence is allowed.
    EXPECT_EQ(LastMessage().rfind("Failed to decode response of time-stamp server.", 0), 0u) << LastMessage();
    SetStaleError();
    EXPECT_FALSE(cache.GetResponse(nullptr, RUV::CUri(authority.Url("/status/401").c_str())));
    EXPECT_EQ(LastCode(), 0x80300117u);
    SetStaleError();
    // User information in a plain http address is refused with an error about the URL itself. The
    // .invalid domain is reserved and does not resolve, so the test does not depend on a real
    // host.
    EXPECT_FALSE(cache.GetResponse(nullptr, RUV::CUri("http://u:p@tsa.example.invalid/")));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "Invalid TSA URL: Credentials require https.");
}

TEST(TSPCache, EntryNames)
{
    // In these names ":", "/", "?" and "=" turn into "_" while dots stay, so "abc:/x.y" becomes
    // "abc__x.y" plus ".der". User information is left out up to and including the "@", so one
    // server has one entry whoever asks.
    struct {
        char const* szUrl;
        char const* szName;
    } const cases[] = {
        {"abc:/x.y", "abc__x.y.der"},
        {"http://tsa.example.com/x", "http___tsa.example.com_x.der"},
        {"http://user:pw@tsa.example.com/x", "http___tsa.example.com_x.der"},
        {"http://other@tsa.example.com/x", "http___tsa.example.com_x.der"},
        {"http://tsa.example.com:8080/a?b=c", "http___tsa.example.com_8080_a_b_c.der"},
    };
    for (auto const& c : cases)
        EXPECT_STREQ(SIG::CTSPCache::GetEntryName(RUV::CUri(c.szUrl)).data(), c.szName) << c.szUrl;
    // "/" and ":" at the same place share an entry.
    EXPECT_STREQ(SIG::CTSPCache::GetEntryName(RUV::CUri("http://h/a/b")).data(),
                 SIG::CTSPCache::GetEntryName(RUV::CUri("http://h/a:b")).data());
    // A name that would pass 1023 octets bypasses the cache; 1019 octets of URL still fit.
    std::string const fits = "http://h/" + std::string(1019 - 9, 'a');
    EXPECT_EQ(SIG::CTSPCache::GetEntryName(RUV::CUri(fits.c_str())).size(), 1023u);
    std::string const longer = fits + "a";
    EXPECT_TRUE(SIG::CTSPCache::GetEntryName(RUV::CUri(longer.c_str())).empty());
}

// The entry file: stamp, SHA-1 of the data, data.
struct SEntry {
    std::string stamp;
    Bytes digest;
    Bytes data;
};

// Takes folder and name from the cache itself, so the tests follow any change in either. Use it
// with URLs short enough to have an entry name.
std::string EntryPath(std::string const& url)
{
    return std::string(SIG::CTSPCache::GetCache().GetFolder().GetPath()) + "/" +
           SIG::CTSPCache::GetEntryName(RUV::CUri(url.c_str())).data();
}

SEntry ReadEntry(std::string const& path)
{
    Bytes const b = ReadBytes(path);
    // The head is 15 octets of stamp and 20 of SHA-1, so data starts at offset 35. A shorter or
    // absent file gives an empty SEntry, which makes the comparisons in the tests fail without
    // reading past the end.
    if (b.size() < 35)
        return {};
    return {std::string(b.begin(), b.begin() + 15), Bytes(b.begin() + 15, b.begin() + 35), Bytes(b.begin() + 35, b.end())};
}

// Formats a time in UTC, as the closing Z says. Four digits of year, five pairs and the Z make the
// 15 characters that ReadEntry expects; time 0 gives "19700101000000Z".
std::string Stamp(std::time_t t)
{
    std::tm tm {};
    gmtime_r(&t, &tm);
    char sz[32];
    std::strftime(sz, sizeof sz, "%Y%m%d%H%M%SZ", &tm);
    return sz;
}

// Computes a matching digest for whatever data it is given. A test can thus make the age or the
// content wrong while the entry itself stays undamaged. The stamp must have 15 characters to keep
// the offsets right.
void WriteEntry(std::string const& path, std::string const& stamp, Bytes const& data)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(data.data(), data.size(), digest);
    Bytes b(stamp.begin(), stamp.end());
    b.insert(b.end(), digest, digest + sizeof digest);
    b.insert(b.end(), data.begin(), data.end());
    WriteBytes(path, b);
}

TEST(TSPCache, SampleEntryBytesAndAges)
{
    NEED_TSP_FIXTURES();
    CAuthority authority;
    ASSERT_NE(authority.Port(), 0);
    ASSERT_TRUE(SIG::CTSPCache::Clear());
    std::string const url = authority.Url("/tsa");
    std::string const path = EntryPath(url);
    // The port is part of the name, so authorities on different ports do not share an entry.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "http___127.0.0.1_" + std::to_string(authority.Port()) + "_tsa.der");

    SIG::CTSPCache cache;
    CObjectPtr<SIG::CDataValue> const pFirst = cache.GetResponse(nullptr, RUV::CUri(url.c_str()));
    ASSERT_TRUE(pFirst) << LastMessage();
    // The request counts run on through the whole test, 1 to 5. Moving or adding a step that asks
    // the authority changes the numbers expected after it.
    ASSERT_EQ(authority.Requests(), 1u);
    // A sample request carries the placeholder digest.
    CObjectPtr<SIG::CDataValue> const pQuery = DecodeBytes(authority.LastQuery());
    ASSERT_TRUE(pQuery);
    EXPECT_EQ(ToHex(SIG::CTSPRequest::GetMessageImprint(pQuery)->GetAt(1)->GetData(), 32), ToHex(Bytes(32, 0)));

    SEntry const entry = ReadEntry(path);
    // The entry keeps the answer octet for octet as the server sent it.
    EXPECT_EQ(entry.data, authority.LastAnswer());
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(entry.data.data(), entry.data.size(), digest);
    EXPECT_EQ(entry.digest, Bytes(digest, digest + sizeof digest));
    ASSERT_EQ(entry.stamp.size(), 15u);
    EXPECT_EQ(entry.stamp.back(), 'Z');

    // Fresh: no request, the same response.
    SetStaleError();
    CObjectPtr<SIG::CDataValue> const pCached = cache.GetResponse(nullptr, RUV::CUri(url.c_str()));
    ASSERT_TRUE(pCached);
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(Encode(pCached), entry.data);
    EXPECT_EQ(authority.Requests(), 1u);
    // The file's own date does not count: the age is the stamp inside.
    InFixtures("touch -d '3 days ago' " + vorlex_test::ShellQuote(path));
    EXPECT_TRUE(cache.GetResponse(nullptr, RUV::CUri(url.c_str())));
    EXPECT_EQ(authority.Requests(), 1u);
    // Just inside the age and the same with the user information changed.
    std::time_t const now = std::time(nullptr);
    // The limit is 86400 seconds, so 86000 leaves 400 seconds for a slow run before the entry
    // would expire.
    WriteEntry(path, Stamp(now - 86000), entry.data);
    std::string const withUser = authority.Url("/tsa", "bob:pw@");
    EXPECT_TRUE(cache.GetResponse(nullptr, RUV::CUri(withUser.c_str())));
    EXPECT_EQ(authority.Requests(), 1u);
    // One second past the age: asked again with a placeholder, the entry rewritten.
    std::string const old = Stamp(now - 86401);
    WriteEntry(path, old, entry.data);
    InFixtures("touch -d '2 days ago' " + vorlex_test::ShellQuote(path));
    EXPECT_TRUE(cache.GetResponse(nullptr, RUV::CUri(url.c_str())));
    EXPECT_EQ(authority.Requests(), 2u);
    SEntry const rewritten = ReadEntry(path);
    EXPECT_NE(rewritten.stamp, old);
    EXPECT_EQ(rewritten.data, authority.LastAnswer());
    // A damaged entry only makes it ask.
    Bytes damaged = ReadBytes(path);
    // Flipping bits in the last octet always changes the data, while the stored digest stays as it
    // was, so the two no longer agree.
    damaged.back() ^= 0x55;
    WriteBytes(path, damaged);
    EXPECT_TRUE(cache.GetResponse(nullptr, RUV::CUri(url.c_str())));
    EXPECT_EQ(authority.Requests(), 3u);
    // An entry that fails the checks (here: a rejection) only makes it ask.
    WriteEntry(path, Stamp(std::time(nullptr)), Encode(Seq({Seq({Integer(2)})})));
    // Stamp and digest of this entry are good. What turns it down is the check of the response,
    // whose status is 2.
    EXPECT_TRUE(cache.GetResponse(nullptr, RUV::CUri(url.c_str())));
    EXPECT_EQ(authority.Requests(), 4u);

    // With a hash the authority is always asked, though the entry is fresh.
    EXPECT_TRUE(cache.GetResponse(Sha256("x"), RUV::CUri(url.c_str())));
    EXPECT_EQ(authority.Requests(), 5u);

    // An unreachable authority with a fresh entry: a sample comes from the entry, a digest
    // fails and the entry is no fallback.
    std::string const closed = "http://127.0.0.1:1/tsa";
    WriteEntry(EntryPath(closed), Stamp(std::time(nullptr)), entry.data);
    EXPECT_TRUE(cache.GetResponse(nullptr, RUV::CUri(closed.c_str())));
    SetStaleError();
    EXPECT_FALSE(cache.GetResponse(Sha256("x"), RUV::CUri(closed.c_str())));
    // The exact code is left open; it must be set, and it must not be the stale one planted before
    // the call.
    EXPECT_NE(LastCode(), 0u);
    EXPECT_NE(LastCode(), 0x80300105u);

    EXPECT_TRUE(SIG::CTSPCache::Clear());
    EXPECT_TRUE(ReadBytes(path).empty());
    EXPECT_TRUE(ReadBytes(EntryPath(closed)).empty());
}

// A response padded to exactly nSize octets with an OCTET STRING after its token.
Bytes PadTo(Bytes const& answer, size_t nSize)
{
    // Tries ever longer paddings, since the size does not grow evenly: 127 octets of padding add
    // 129 with their header, but 128 add 131, so a size in between cannot be met and the result is
    // empty. Even k = 0 adds two octets, so nSize must exceed the answer by at least that.
    for (size_t k = 0; k < nSize; ++k) {
        // Decoded anew in each round, because Add changes the value and the paddings would
        // otherwise pile up.
        CObjectPtr<SIG::CDataValue> const pValue = DecodeBytes(answer);
        pValue->Add(Octets(Bytes(k, 0)));
        Bytes const b = Encode(pValue);
        if (b.size() == nSize)
            return b;
        if (b.size() > nSize)
            break;
    }
    return {};
}

TEST(TSPCache, RewrittenOnlyOutsideTheBand)
{
    NEED_TSP_FIXTURES();
    CAuthority authority;
    ASSERT_NE(authority.Port(), 0);
    ASSERT_TRUE(SIG::CTSPCache::Clear());
    SIG::CTSPCache cache;
    ASSERT_TRUE(cache.GetResponse(nullptr, RUV::CUri(authority.Url("/tsa").c_str())));
    Bytes const real = authority.LastAnswer();
    size_t const nRemembered = real.size() + 400;
    // Integer division, a fortieth or 2.5 percent. If the real answer had 1600 octets, the
    // remembered size would be 2000 and the band 50: answers of 1950 to 2050 octets leave the
    // entry alone, while 1949 and 2051 replace it.
    size_t const nBand = nRemembered / 40;
    Bytes const cached = PadTo(real, nRemembered);
    ASSERT_EQ(cached.size(), nRemembered);

    struct {
        size_t nAnswer;
        bool bRewritten;
    } const cases[] = {
        {nRemembered, false},
        {nRemembered + nBand, false},
        {nRemembered + nBand + 1, true},
        {nRemembered - nBand, false},
        {nRemembered - nBand - 1, true},
    };
    for (auto const& c : cases) {
        // The query string tells the authority which size to serve and also goes into the entry
        // name, so each case works on its own entry.
        std::string const url = authority.Url("/tsa?size=" + std::to_string(c.nAnswer));
        std::string const path = EntryPath(url);
        // Young enough to count as fresh, yet 100 seconds back, so a rewritten entry is sure to
        // carry a different stamp. With the current time, a rewrite within the same second would
        // look like none.
        std::string const stamp = Stamp(std::time(nullptr) - 100);
        WriteEntry(path, stamp, cached);
        SetStaleError();
        ASSERT_TRUE(cache.GetResponse(Sha256("band"), RUV::CUri(url.c_str()))) << c.nAnswer << ": " << LastMessage();
        // Confirms the served size first; the checks below mean nothing if the answer is off by
        // even one octet.
        ASSERT_EQ(authority.LastAnswer().size(), c.nAnswer);
        SEntry const entry = ReadEntry(path);
        if (c.bRewritten) {
            EXPECT_EQ(entry.data, authority.LastAnswer()) << c.nAnswer;
            EXPECT_NE(entry.stamp, stamp) << c.nAnswer;
        } else {
            // Inside the band both data and stamp stay, so a request with a digest does not make
            // the entry any younger.
            EXPECT_EQ(entry.data, cached) << c.nAnswer;
            EXPECT_EQ(entry.stamp, stamp) << c.nAnswer;
        }
    }
}

} // namespace

namespace {

// Several threads time-stamping at once share the cache; each gets its own answer.
TEST(TSPCache, ThreadsTimeStampAtOnce)
{
    NEED_TSP_FIXTURES();
    CAuthority authority;
    ASSERT_NE(authority.Port(), 0);
    ASSERT_TRUE(SIG::CTSPCache::Clear());
    std::string const url = authority.Url("/tsa");
    constexpr int kThreads = 4;
    // Each thread writes its own element, so the array needs no lock.
    bool ok[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value, since the loop variable moves on while the thread runs.
        // The rest is captured by reference and outlives the threads, because they are joined
        // below.
        threads.emplace_back([&, i] {
            SIG::CTSPCache cache;
            CObjectPtr<SIG::CDataValue> const pResponse =
                cache.GetResponse(Sha256("thread " + std::to_string(i)), RUV::CUri(url.c_str()));
            // The last error is read inside the thread, straight after its own call.
            ok[i] = pResponse && LastCode() == 0;
        });
    }
    // All threads must be done before their results are read and before the authority goes out of
    // scope.
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_TRUE(ok[i]) << i;
    // Each thread passes a digest, so none may be served from the entry another has just written:
    // four threads make four requests.
    EXPECT_EQ(authority.Requests(), static_cast<size_t>(kThreads));
    // Which thread's answer ends up in the entry is open, so the check is for data after the
    // 35-octet head and not for particular octets.
    EXPECT_FALSE(ReadEntry(EntryPath(url)).data.empty());
}

} // namespace
