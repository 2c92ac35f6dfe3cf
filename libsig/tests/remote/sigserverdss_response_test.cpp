// The answer rules of OASIS DSS servers: content type before status, the "SignResponse"
// with its "Result", unknown document elements, and the signature object.
#include <libsig/remote/sigserverdss.h>

#include "asn1/sigasn1_testutil.h"

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sigtest::LastCode;
using sigtest::LastMessage;
using vorlex_test::U;

std::string const kNs = "urn:oasis:names:tc:dss:1.0:core:schema";

std::string Response(std::string const& inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><dss:SignResponse xmlns:dss=\"" + kNs + "\">" + inner +
           "</dss:SignResponse>";
}

std::string Text(RUV::CBasicString<unsigned short> const& s)
{
    RUV::CStringAdapter<unsigned short, char> const t(s.data());
    return t.data() ? t.data() : "";
}

struct SJudge {
    bool bOk;
    RUV::CObjectPtr<XML::CDocument> pDoc;
    RUV::CBasicString<unsigned short> major, minor, message;
};

SJudge Judge(uint32_t nStatus, char const* szReason, char const* szType, std::string const& body,
             char16_t const* szName = u"sign")
{
    SJudge j;
    j.message = U(u"earlier").c_str();
    vorlex_test::U16 const name = U(szName);
    j.bOk = SIG::SRVDSS::JudgeResponse(nStatus, szReason, szType,
                                       reinterpret_cast<unsigned char const*>(body.data()), body.size(), name.c_str(),
                                       j.pDoc, j.major, j.minor, j.message);
    return j;
}

TEST(ServerDssResponse, NamespaceText)
{
    EXPECT_EQ(Text(SIG::SRVDSS::GetDssNamespace()), kNs);
}

TEST(ServerDssResponse, ResultTextsCopiedAndMissingOnesKept)
{
    std::string const body = Response("<dss:Result><dss:ResultMajor>urn:major:Success</dss:ResultMajor>"
                                      "<dss:ResultMinor>urn:minor:x</dss:ResultMinor><dss:ResultMessage/>"
                                      "</dss:Result>");
    for (uint32_t nStatus : {200u, 500u}) {
        SJudge j = Judge(nStatus, "Whatever", "application/xml;charset=UTF-8", body);
        ASSERT_TRUE(j.bOk) << nStatus;
        EXPECT_EQ(LastCode(), 0u);
        EXPECT_EQ(Text(j.major), "urn:major:Success");
        EXPECT_EQ(Text(j.minor), "urn:minor:x");
        EXPECT_EQ(Text(j.message), "earlier");
        ASSERT_TRUE(j.pDoc);
    }
}

struct SFailure {
    uint32_t nStatus;
    char const* szReason;
    char const* szType;
    std::string body;
    bool bDocument;
    std::string message;
};

TEST(ServerDssResponse, Failures)
{
    SFailure const cases[] = {
        {200, "OK", "application/xml", Response("<dss:OptionalOutputs/>"), true,
         "Invalid response returned by server. Missing <Result>."},
        {200, "OK", "application/xml", "<Error>bad</Error>", true,
         "Server returned unknown response <:Error> for sign request."},
        {200, "OK", "application/xml", "<p:Other xmlns:p=\"urn:x\"/>", true,
         "Server returned unknown response <p:Other> for sign request."},
        // SignResponse in no namespace is not the DSS one.
        {200, "OK", "application/xml", "<SignResponse><Result/></SignResponse>", true,
         "Server returned unknown response <:SignResponse> for sign request."},
        {200, "OK", "application/xml", "<dss:SignResponse xmlns:dss=\"", true,
         "Server returned unknown response <:> for sign request."},
        {200, "OK", "text/xml", Response("<dss:Result/>"), false,
         "Invalid content type 'text/xml' returned by server."},
        {204, "No Content", nullptr, "", false, "Invalid content type '' returned by server."},
        // The substring test is case-sensitive.
        {200, "OK", "Application/XML", Response("<dss:Result/>"), false,
         "Invalid content type 'Application/XML' returned by server."},
        {404, "Not Found", "text/xml", "", false, "Server returned HTTP error 404 for sign request: Not Found"},
        {500, "Internal Server Error", "text/html", "<html/>", false,
         "Server returned HTTP error 500 for sign request: Internal Server Error"},
    };
    for (SFailure const& c : cases) {
        SJudge j = Judge(c.nStatus, c.szReason, c.szType, c.body);
        EXPECT_FALSE(j.bOk) << c.message;
        EXPECT_EQ(LastCode(), SIG::SRVDSS::kErrHttp) << c.message;
        EXPECT_EQ(LastMessage(), c.message);
        EXPECT_EQ(static_cast<bool>(j.pDoc), c.bDocument) << c.message;
        EXPECT_EQ(Text(j.message), "earlier");
    }
}

TEST(ServerDssResponse, OversizeBodyRefusedUnread)
{
    std::string body(SIG::SRVDSS::kMaxResponseSize + 1, ' ');
    SJudge j = Judge(200, "OK", "application/xml", body, u"pending");
    EXPECT_FALSE(j.bOk);
    EXPECT_EQ(LastCode(), SIG::SRVDSS::kErrHttp);
    EXPECT_EQ(LastMessage(), "Failed to read pending response: response too large.");
    EXPECT_FALSE(j.pDoc);
}

struct SSignatureCase {
    std::string inner;
    bool bOk;
    std::string bytes;
    std::string message;
};

TEST(ServerDssResponse, SignatureObject)
{
    SSignatureCase const cases[] = {
        {"<dss:SignatureObject><dss:Base64Signature>YWJj</dss:Base64Signature></dss:SignatureObject>", true, "abc",
         ""},
        // Both present: the Base64 signature wins.
        {"<dss:SignatureObject><dss:Timestamp><dss:RFC3161TimeStampToken>eHl6</dss:RFC3161TimeStampToken>"
         "</dss:Timestamp><dss:Base64Signature>YWJj\nZGVm</dss:Base64Signature></dss:SignatureObject>",
         true, "abcdef", ""},
        {"<dss:SignatureObject><dss:Timestamp><dss:RFC3161TimeStampToken>eHl6</dss:RFC3161TimeStampToken>"
         "</dss:Timestamp></dss:SignatureObject>",
         true, "xyz", ""},
        {"<dss:SignatureObject><Base64Signature>YWJj</Base64Signature></dss:SignatureObject>", false, "",
         "Signature object missing in server response."},
        {"<dss:Result/>", false, "", "Signature object missing in server response."},
        {"<dss:SignatureObject><dss:Base64Signature>*not base64*</dss:Base64Signature></dss:SignatureObject>",
         false, "", "Unable to read base64 encoded signature object from server response."},
    };
    for (SSignatureCase const& c : cases) {
        SJudge j = Judge(200, "OK", "application/xml", Response("<dss:Result/>" + c.inner));
        ASSERT_TRUE(j.bOk);
        RUV::CBuffer<unsigned char> bytes;
        bytes.append(reinterpret_cast<unsigned char const*>("old"), 3);
        bool const bOk = SIG::SRVDSS::ParseSignature(bytes, j.pDoc->_GetDocumentElement());
        EXPECT_EQ(bOk, c.bOk) << c.inner;
        if (c.bOk) {
            EXPECT_EQ(LastCode(), 0u);
            EXPECT_EQ(std::string(reinterpret_cast<char const*>(bytes.data()), bytes.size()), c.bytes);
        } else {
            EXPECT_EQ(LastCode(), SIG::SRVDSS::kErrHttp);
            EXPECT_EQ(LastMessage(), c.message);
        }
    }
    RUV::CBuffer<unsigned char> none;
    EXPECT_FALSE(SIG::SRVDSS::ParseSignature(none, nullptr));
    EXPECT_EQ(LastMessage(), "Signature object missing in server response.");
}

TEST(ServerDssResponse, RequestId)
{
    SJudge j = Judge(200, "OK", "application/xml",
                     "<dss:SignResponse xmlns:dss=\"" + kNs + "\" RequestID=\"r-17\"><dss:Result/></dss:SignResponse>");
    ASSERT_TRUE(j.bOk);
    RUV::CBasicString<unsigned short> id(U(u"old").c_str());
    SIG::SRVDSS::ParseRequestID(id, j.pDoc->_GetDocumentElement());
    EXPECT_EQ(Text(id), "r-17");
    SIG::SRVDSS::ParseRequestID(id, j.pDoc->_GetDocumentElement()->_GetFirstChildElement());
    EXPECT_TRUE(id.empty());
}

} // namespace
