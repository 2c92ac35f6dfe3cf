// The time-stamp request and the HTTP exchange: the request's elements read back by our
// decoder and by "openssl ts -query -text", the nonce's form, the header fields the
// authority receives, statuses, credentials and the texts of every failure.
#include "tsp/tsp_testutil.h"

#include <libsig/tsp/sigtsp.h>

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <string>

using namespace sigtest;
using namespace tsptest;
using RUV::CObjectPtr;

namespace {

// A null value and a value without data both become an empty vector, so callers can compare the
// result without testing pointers first.
Bytes Octets(SIG::CDataValue const* p)
{
    return p && p->GetData() ? Bytes(p->GetData(), p->GetData() + p->GetSize()) : Bytes();
}

// Reads blocks of up to 4096 octets until Read returns 0. A short block does not end the loop. The
// pointer is used untested, and the stream is at its end afterwards, so the octets must be kept by
// the caller.
Bytes StreamBytes(CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream)
{
    Bytes out;
    unsigned char buffer[4096];
    for (uint64_t n; (n = pStream->Read(buffer, sizeof buffer)) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    return out;
}

// Gives the empty string when GetOID reports failure. The text is copied out of the local buffer
// before that goes out of scope.
std::string OID(SIG::CDataValue const* pAlgorithm)
{
    char sz[128] = {};
    return SIG::CAlgorithmIdentifier::GetOID(pAlgorithm, sz, sizeof sz) ? sz : "";
}

TEST(TSPRequest, WithoutHashCarriesSha256AndAPlaceholder)
{
    CObjectPtr<SIG::CDataValue> const pRequest = new SIG::CTSPRequest(nullptr);
    Bytes const der = Encode(pRequest);
    ASSERT_FALSE(der.empty());
    CObjectPtr<SIG::CDataValue> const pDecoded = Decode(der);
    ASSERT_TRUE(pDecoded);
    // Four elements mean that no policy is present: version, imprint, nonce, certReq. With a
    // policy the nonce would move from index 2 to index 3. The assertion stops the test before the
    // indexes below are used.
    ASSERT_EQ(pDecoded->GetCount(), 4);
    EXPECT_EQ(pDecoded->GetAt(0)->GetTag(), SIG::eTagInteger);
    EXPECT_EQ(pDecoded->GetAt(0)->GetIntegerValue(), 1);
    SIG::CDataValue* pImprint = pDecoded->GetAt(1);
    ASSERT_EQ(pImprint->GetCount(), 2);
    EXPECT_EQ(OID(pImprint->GetAt(0)), "2.16.840.1.101.3.4.2.1");
    // The algorithm's parameters must be written as an explicit NULL and not left out, hence two
    // elements.
    ASSERT_EQ(pImprint->GetAt(0)->GetCount(), 2);
    EXPECT_EQ(pImprint->GetAt(0)->GetAt(1)->GetTag(), SIG::eTagNull);
    EXPECT_EQ(pImprint->GetAt(1)->GetTag(), SIG::eTagOctetString);
    // Nothing was hashed, so only the length is checked: the 32 octets of a SHA-256 digest.
    EXPECT_EQ(pImprint->GetAt(1)->GetSize(), 32u);
    EXPECT_EQ(pDecoded->GetAt(2)->GetTag(), SIG::eTagInteger);
    EXPECT_EQ(pDecoded->GetAt(2)->GetSize(), 8u);
    EXPECT_EQ(pDecoded->GetAt(3)->GetTag(), SIG::eTagBoolean);
    // certReq TRUE is the octet 0xFF: the encoding ends 01 01 FF.
    ASSERT_GE(der.size(), 3u);
    EXPECT_EQ(ToHex(Bytes(der.end() - 3, der.end())), "01 01 FF");
    // Compares pointers: GetNonce must return the element inside the decoded tree, found by its
    // position, and not a copy.
    EXPECT_EQ(SIG::CTSPRequest::GetNonce(pDecoded), pDecoded->GetAt(2));
}

TEST(TSPRequest, OpensslReadsTheRequest)
{
    NEED_TSP_FIXTURES();
    CObjectPtr<SIG::CHash> const pHash = Sha256("hello\n");
    CObjectPtr<SIG::CDataValue> const pRequest = new SIG::CTSPRequest(pHash);
    std::string const path = vorlex_test::TempDir() + "/ours.tsq";
    WriteBytes(path, Encode(pRequest));
    // The exit status is not asked for. If openssl fails, its error text is in the output, the
    // searches below miss, and the text is printed.
    std::string const text = InFixtures("openssl ts -query -in " + vorlex_test::ShellQuote(path) + " -text");
    EXPECT_NE(text.find("Version: 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Hash Algorithm: sha256"), std::string::npos) << text;
    // sha256("hello\n") = 5891b5b5...
    EXPECT_NE(text.find("58 91 b5 b5 22 d5 df 08"), std::string::npos) << text;
    EXPECT_NE(text.find("Policy OID: unspecified"), std::string::npos) << text;
    EXPECT_NE(text.find("Certificate required: yes"), std::string::npos) << text;
    // The nonce differs on every run, so the test can only require that openssl does not call it
    // unspecified.
    EXPECT_EQ(text.find("Nonce: unspecified"), std::string::npos) << text;
}

TEST(TSPRequest, NonceIsAlwaysMinimalAndEightOctets)
{
    int nNegative = 0;
    // A uniformly random value breaks each of the two rules below once in 512 draws (one given
    // first octet, then one given top bit), so 3000 draws would show about six of each.
    for (int i = 0; i < 3000; ++i) {
        CObjectPtr<SIG::CDataValue> const pRequest = new SIG::CTSPRequest(nullptr);
        Bytes const nonce = Octets(SIG::CTSPRequest::GetNonce(pRequest));
        ASSERT_EQ(nonce.size(), 8u);
        // DER wants the shortest integer. 00 7F must be written as 7F, while 00 80 needs its zero
        // octet to stay positive.
        EXPECT_FALSE(nonce[0] == 0x00 && nonce[1] < 0x80) << ToHex(nonce);
        // The same rule for negative numbers: FF 80 shortens to 80, but FF 7F must stay, because
        // 7F alone would be positive.
        EXPECT_FALSE(nonce[0] == 0xFF && nonce[1] >= 0x80) << ToHex(nonce);
        // Our decoder reads back the same eight octets.
        CObjectPtr<SIG::CDataValue> const pDecoded = Decode(Encode(pRequest));
        ASSERT_TRUE(pDecoded);
        EXPECT_EQ(Octets(pDecoded->GetAt(2)), nonce);
        // A first octet of 0x80 or more has the sign bit set, which makes the integer negative in
        // two's complement.
        nNegative += nonce[0] >= 0x80;
    }
    // Negative values are sent unchanged.
    EXPECT_GT(nNegative, 0);
}

TEST(TSPRequest, TheHashDigestIsComputedOnceAndKept)
{
    CObjectPtr<SIG::CHash> const pHash = Sha256("abc");
    CObjectPtr<SIG::CDataValue> const pFirst = new SIG::CTSPRequest(pHash);
    // Data added later does not change the kept digest.
    pHash->AddData("more", 4);
    // The first request has already taken the digest, so this one must get the digest of "abc"
    // although the hash has since been given "more".
    CObjectPtr<SIG::CDataValue> const pSecond = new SIG::CTSPRequest(pHash);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<unsigned char const*>("abc"), 3, digest);
    Bytes const expected(digest, digest + sizeof digest);
    SIG::CDataValue* pImprint1 = SIG::CTSPRequest::GetMessageImprint(pFirst);
    SIG::CDataValue* pImprint2 = SIG::CTSPRequest::GetMessageImprint(pSecond);
    EXPECT_EQ(Octets(pImprint1->GetAt(1)), expected);
    // These two lines compare pointers, not octets: both requests and the hash share one digest
    // object, so changing it through one would change it for all.
    EXPECT_EQ(pImprint1->GetAt(1), pImprint2->GetAt(1));
    EXPECT_EQ(pImprint1->GetAt(1), pHash->GetValue().get());
    // Only the digest is shared; each request draws its own nonce.
    EXPECT_NE(Octets(SIG::CTSPRequest::GetNonce(pFirst)), Octets(SIG::CTSPRequest::GetNonce(pSecond)));
}

TEST(TSPSession, RequestMissing)
{
    SIG::CTSPSession session(nullptr);
    // An old error is put in place first, so the code and text checked below must come from this
    // call.
    SetStaleError();
    EXPECT_FALSE(session.GetResponse(RUV::CUri("http://127.0.0.1:1/"), {}));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "Request missing.");
}

TEST(TSPSession, PostsTheRequestWithItsFieldsOnce)
{
    NEED_TSP_FIXTURES();
    CAuthority authority;
    ASSERT_NE(authority.Port(), 0);
    CObjectPtr<SIG::CHash> const pHash = Sha256("hello\n");
    CObjectPtr<SIG::CDataValue> const pRequest = new SIG::CTSPRequest(pHash);
    SIG::CTSPSession session(nullptr);
    SetStaleError();
    CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream =
        session.GetResponse(RUV::CUri(authority.Url("/tsa").c_str()), pRequest);
    ASSERT_TRUE(pStream) << LastMessage();
    // Success must also clear the old error set above.
    EXPECT_EQ(LastCode(), 0u);
    Bytes const answer = StreamBytes(pStream);
    EXPECT_EQ(answer, authority.LastAnswer());

    auto const log = authority.Log();
    // One call makes exactly one request, with no probe or repeat. The assertion also guards
    // log[0] below.
    ASSERT_EQ(log.size(), 1u);
    // Encoding the request a second time must give the octets that were sent, so the nonce is
    // fixed in the request object and not drawn while encoding.
    EXPECT_EQ(authority.LastQuery(), Encode(pRequest));
    // The count is needed beside the search for the pair: the search alone would still pass if the
    // field were sent twice with different values.
    EXPECT_EQ(CountHeader(log[0], "Content-Type"), 1) << log[0];
    EXPECT_NE(log[0].find("[\"Content-Type\", \"application/timestamp-query\"]"), std::string::npos) << log[0];
    EXPECT_EQ(CountHeader(log[0], "Cache-Control"), 1) << log[0];
    EXPECT_NE(log[0].find("[\"Cache-Control\", \"no-cache\"]"), std::string::npos) << log[0];
    EXPECT_EQ(CountHeader(log[0], "Pragma"), 1) << log[0];
    EXPECT_NE(log[0].find("[\"Pragma\", \"no-cache\"]"), std::string::npos) << log[0];
    EXPECT_EQ(CountHeader(log[0], "Authorization"), 0) << log[0];
    std::string output;
    // Openssl checks the answer against the query, so the request must be the same one that was
    // posted; another would carry a different nonce.
    EXPECT_TRUE(OpensslVerifies(Encode(pRequest), answer, &output)) << output;
}

// One row of the status test: the path asked for, the expected last error, and the status number
// expected in the message. A null text marks an answer refused with a different message, which
// names no status.
struct SStatusCase {
    char const* szPath;
    TPDFErrorCode code; // 0: success
    char const* szText;
};

TEST(TSPSession, Statuses)
{
    NEED_TSP_FIXTURES();
    CAuthority authority;
    ASSERT_NE(authority.Port(), 0);
    std::string const port = std::to_string(authority.Port());
    std::string const shown = "Server returned HTTP status code ";
    // 299 and 300 stand on either side of the limit for success. 401 and 402 share one code, while
    // 403 falls under the general one. 204 is not reported as a failed status, but its answer is
    // still refused as invalid.
    SStatusCase const cases[] = {
        {"/status/299", 0, ""},
        {"/status/401", 0x80300117u, "401"},
        {"/status/402", 0x80300117u, "402"},
        {"/status/403", 0x80301018u, "403"},
        {"/status/302", 0x80301018u, "302"},
        {"/status/300", 0x80301018u, "300"},
        {"/status/500", 0x80301018u, "500"},
        {"/status/204", 0x80301018u, nullptr},
    };
    size_t nRequests = 0;
    for (auto const& c : cases) {
        CLogCapture log;
        CObjectPtr<SIG::CDataValue> const pRequest = new SIG::CTSPRequest(nullptr);
        SIG::CTSPSession session(nullptr);
        SetStaleError();
        // Credentials to a loopback host are sent; the messages never show them.
        std::string const url = authority.Url(c.szPath, "alice:secret@");
        CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream =
            session.GetResponse(RUV::CUri(url.c_str()), pRequest);
        // Each case adds exactly one request, so neither the 302 nor the 401 leads to a second one
        // at this authority.
        EXPECT_EQ(authority.Requests(), ++nRequests) << c.szPath;
        EXPECT_EQ(LastCode(), c.code) << c.szPath;
        if (c.code == 0) {
            EXPECT_TRUE(pStream) << c.szPath;
            EXPECT_FALSE(StreamBytes(pStream).empty());
            continue;
        }
        EXPECT_FALSE(pStream) << c.szPath;
        std::string const message = LastMessage();
        if (!c.szText) {
            EXPECT_EQ(message, "Invalid response of time-stamp server.");
            continue;
        }
        EXPECT_EQ(message, "Failed to get response from time-stamp server. " + shown + c.szText +
                               " for URL http://127.0.0.1:" + port + c.szPath + ".")
            << c.szPath;
        EXPECT_EQ(message.find("alice"), std::string::npos);
        EXPECT_EQ(message.find("secret"), std::string::npos);
        EXPECT_TRUE(log.HasError(std::string("Server returned HTTP error code ") + c.szText + "."));
    }
    // The credentials went out as Basic authorization to the loopback host.
    EXPECT_NE(authority.Log()[0].find("[\"Authorization\", \"Basic YWxpY2U6c2VjcmV0\"]"), std::string::npos);
}

TEST(TSPSession, CredentialsNeedHttpsOrLoopback)
{
    CObjectPtr<SIG::CDataValue> const pRequest = new SIG::CTSPRequest(nullptr);
    for (char const* szUrl : {"http://user:pw@tsa.example.invalid/tsa", "http://user@192.0.2.1:1/",
                              "HTTP://u:p@[::ffff:127.0.0.1]:1/", "ftp://u:p@192.0.2.1/"}) {
        SIG::CTSPSession session(nullptr);
        SetStaleError();
        EXPECT_FALSE(session.GetResponse(RUV::CUri(szUrl), pRequest)) << szUrl;
        EXPECT_EQ(LastCode(), 0x80300103u) << szUrl;
        EXPECT_EQ(LastMessage(), "Invalid TSA URL: Credentials require https.") << szUrl;
    }
    // Over https the check passes and the connection is tried (nobody listens on port 1).
    for (char const* szUrl : {"https://user:pw@127.0.0.1:1/", "HTTPS://user:pw@tsa.example.invalid:1/",
                              "http://user:pw@localhost:1/", "http://user:pw@127.1.2.3:1/",
                              "http://user:pw@[::1]:1/", "http://127.0.0.1:1/"}) {
        SIG::CTSPSession session(nullptr);
        SetStaleError();
        EXPECT_FALSE(session.GetResponse(RUV::CUri(szUrl), pRequest)) << szUrl;
        // The exact error depends on how the connection fails, so the test only demands some error
        // other than the refusal checked above. The last URL has no credentials and must pass the
        // check over plain http.
        EXPECT_NE(LastCode(), 0x80300103u) << szUrl;
        EXPECT_NE(LastCode(), 0u) << szUrl;
    }
}

TEST(TSPSession, LoopbackHosts)
{
    struct {
        char const* szHost;
        bool bLoopback;
    } const cases[] = {
        {"localhost", true},   {"LocalHost", true},   {"127.0.0.1", true},       {"127.255.0.9", true},
        {"[::1]", true},       {"127.0.0", false},    {"127.0.0.1.5", false},    {"127.0.0.256", false},
        {"128.0.0.1", false},  {"127.0.0.1x", false}, {"localhost.evil", false}, {"", false},
        {"127..0.1", false},   {nullptr, false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(SIG::CTSPSession::IsLoopbackHost(c.szHost), c.bLoopback) << (c.szHost ? c.szHost : "(null)");
}

TEST(TSPSession, UnreachableAuthorityKeepsTheClientError)
{
    CObjectPtr<SIG::CDataValue> const pRequest = new SIG::CTSPRequest(nullptr);
    SIG::CTSPSession session(nullptr);
    SetStaleError();
    EXPECT_FALSE(session.GetResponse(RUV::CUri("http://127.0.0.1:1/tsa"), pRequest));
    EXPECT_NE(LastCode(), 0u);
    // The session must leave the connection's own error standing and not replace it with this
    // code.
    EXPECT_NE(LastCode(), 0x80300105u);
}

} // namespace
