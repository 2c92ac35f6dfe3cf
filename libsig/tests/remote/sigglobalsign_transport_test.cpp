// The answer rules of the GlobalSign exchanges: status and content-type classification,
// the charset rule, problem reports, status codes and PEM decoding.
#include <libsig/remote/sigglobalsign.h>

#include "asn1/sigasn1_testutil.h"

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sigtest::LastCode;
using sigtest::LastMessage;
using vorlex_test::U;
using vorlex_test::U8;

struct SAnswer {
    uint32_t nStatus;
    char const* szReason;
    char const* szType;
    std::string body;
    bool bOk;
    TPDFErrorCode code;
    std::string message;
};

bool Classify(SAnswer const& a, RUV::JSON::CValue& response, char16_t const* szDescription = u"login")
{
    return SIG::GlobalSign::ClassifyResponse(a.nStatus, a.szReason, a.szType,
                                             reinterpret_cast<unsigned char const*>(a.body.data()), a.body.size(),
                                             U(szDescription).c_str(), "https://h.test/api/v2/login", response);
}

TEST(GlobalSignTransport, ClassifiesStatusAndContentTypeInOrder)
{
    std::string const url = "https://h.test/api/v2/login";
    SAnswer const cases[] = {
        {200, "OK", "application/json;charset=utf-8", R"({"a": 1})", true, 0, ""},
        {201, "Created", "text/plain; application/json;charset=utf-8", "{}", true, 0, ""},
        {200, "OK", "application/json", "{}", false, 0x80301018,
         "Invalid charset returned by server in content type 'application/json' of login response."},
        {200, "OK", "application/json;charset=UTF-8", "{}", false, 0x80301018,
         "Invalid charset returned by server in content type 'application/json;charset=UTF-8' of login response."},
        {200, "OK", nullptr, "{}", false, 0x80301018, "Invalid content type '' returned by server."},
        {200, "OK", "text/html;charset=utf-8", "<p>", false, 0x80301018,
         "Invalid content type 'text/html;charset=utf-8' returned by server."},
        {200, "OK", "Application/JSON;charset=utf-8", "{}", false, 0x80301018,
         "Invalid content type 'Application/JSON;charset=utf-8' returned by server."},
        {401, "Unauthorized", "application/problem+json;charset=utf-8", R"({"description": "bad key"})", false,
         0x80300117, "Error returned for login request: bad key"},
        {401, "Unauthorized", "application/problem+json;charset=utf-8", R"({"description": 7})", false, 0x80300117,
         "Error returned for login request: "},
        {200, "OK", "application/problem+json;charset=utf-8", R"({"description": "odd"})", false, 0x80301018,
         "Error returned for login request: odd"},
        {404, "Not Found", "text/html", "<html/>", false, 0x80301018,
         "Server returned HTTP error 404 for login request '" + url + "': Not Found"},
        {404, "Not Found", nullptr, "", false, 0x80301018,
         "Server returned HTTP error 404 for login request '" + url + "': Not Found"},
        {422, "Unprocessable Entity", "application/json;charset=utf-8", "{}", false, 0x80300117,
         "Server returned HTTP error 422 for login request '" + url + "': Unprocessable Entity"},
        {429, "Too Many Requests", "text/plain", "slow", false, 0x80301019,
         "Server returned HTTP error 429 for login request '" + url + "': Too Many Requests"},
        {503, "Service Unavailable", "application/problem+json;charset=utf-8", R"({"description": "later"})", false,
         0x80301019, "Error returned for login request: later"},
        {500, "Internal Server Error", "application/problem+json", "{}", false, 0x80301018,
         "Invalid charset returned by server in content type 'application/problem+json' of login response."},
    };
    for (SAnswer const& a : cases) {
        SCOPED_TRACE(std::to_string(a.nStatus) + " " + (a.szType ? a.szType : "(none)"));
        sigtest::SetStaleError();
        RUV::JSON::CValue response;
        EXPECT_EQ(Classify(a, response), a.bOk);
        EXPECT_EQ(LastCode(), a.code);
        EXPECT_EQ(LastMessage(), a.message);
    }
}

TEST(GlobalSignTransport, FillsTheResponseAlsoForProblems)
{
    RUV::JSON::CValue response;
    ASSERT_TRUE(Classify({200, "OK", "application/json;charset=utf-8", R"({"access_token": "t"})", true, 0, ""},
                         response));
    EXPECT_EQ(vorlex_test::A(response["access_token"].GetString()), "t");
    RUV::JSON::CValue problem;
    EXPECT_FALSE(Classify({402, "Payment Required", "application/problem+json; charset=utf-8",
                           R"({"description": "quota", "code": 9})", false, 0, ""},
                          problem, u"sign"));
    EXPECT_EQ(LastCode(), 0x80300117u);
    EXPECT_EQ(LastMessage(), "Error returned for sign request: quota");
    EXPECT_EQ(problem["code"].GetNumber(), 9.0);
}

TEST(GlobalSignTransport, MalformedJsonCarriesTheParserError)
{
    for (std::string const body : {"{\"a\": ", "not json", "", "[1, 2"}) {
        SCOPED_TRACE(body);
        RUV::JSON::CValue response;
        EXPECT_FALSE(Classify({200, "OK", "application/json;charset=utf-8", body, false, 0, ""}, response,
                              u"time-stamp"));
        EXPECT_EQ(LastCode(), 0x80301018u);
        std::string const message = LastMessage();
        std::string const head = "Invalid JSON returned in time-stamp response.";
        EXPECT_EQ(message.substr(0, head.size()), head);
        // The parser's reason follows.
        EXPECT_GT(message.size(), head.size() + 1);
    }
}

TEST(GlobalSignTransport, MapsStatuses)
{
    struct {
        uint32_t nStatus;
        TPDFErrorCode code;
    } const cases[] = {{100, 0x80301018}, {302, 0x80301018}, {400, 0x80300117}, {401, 0x80300117},
                       {402, 0x80300117}, {403, 0x80301018}, {404, 0x80301018}, {421, 0x80301018},
                       {422, 0x80300117}, {423, 0x80301018}, {428, 0x80301018}, {429, 0x80301019},
                       {430, 0x80301018}, {500, 0x80301018}, {502, 0x80301018}, {503, 0x80301019},
                       {504, 0x80301018}};
    for (auto const& c : cases)
        EXPECT_EQ(SIG::GlobalSign::MapStatus(c.nStatus), c.code) << c.nStatus;
}

TEST(GlobalSignTransport, DecodesTheFirstPemBlockOnly)
{
    std::string const body = "MIIB\nAgMA\n";
    auto const decode = [](std::string const& text, char16_t const* szLabel) {
        vorlex_test::U16 const wide = U8(text);
        RUV::CBasicString<unsigned short> const s(wide.c_str());
        return SIG::GlobalSign::DecodePEM(s, U(szLabel).c_str());
    };
    RUV::CObjectPtr<SIG::CDataValue> const pValue =
        decode("junk\n-----BEGIN CERTIFICATE-----\n" + body + "-----END CERTIFICATE-----\ntrailing", u"CERTIFICATE");
    ASSERT_TRUE(pValue);
    EXPECT_EQ(sigtest::ToHex(pValue->GetData(), pValue->GetSize()), "30 82 01 02 03 00");
    // Only the first block counts, even when a later one has the label.
    EXPECT_FALSE(decode("-----BEGIN KEY-----\nAAAA\n-----END KEY-----\n-----BEGIN CERTIFICATE-----\nAAAA\n"
                        "-----END CERTIFICATE-----\n",
                        u"CERTIFICATE"));
    EXPECT_FALSE(decode("-----BEGIN CERTIFICATE-----\nAAAA\n", u"CERTIFICATE"));
    EXPECT_FALSE(decode("-----BEGIN CERTIFICATE-----\nAAAA\n-----END KEY-----\n", u"CERTIFICATE"));
    EXPECT_FALSE(decode("-----BEGIN CERTIFICATES-----\nAAAA\n-----END CERTIFICATES-----\n", u"CERTIFICATE"));
    EXPECT_FALSE(decode("-----BEGIN CERTIFICATE-----\nAA!A\n-----END CERTIFICATE-----\n", u"CERTIFICATE"));
    EXPECT_FALSE(decode("no block at all", u"CERTIFICATE"));
    EXPECT_FALSE(decode("", u"CERTIFICATE"));
}

} // namespace
