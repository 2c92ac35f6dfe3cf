// Costs of content parsing that must stay proportional to the content: deeply nested
// operators, form chains that paint the next form several times, images drawn many
// times and ICC-based spaces that convert no colour. Fixtures come from
// pdfcontentcost_fixtures.py; no test times anything tighter than the runaway bound.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcolorchecker.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdftrees_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using PDF::CObjectPtr;

class ContentCost : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_folder = vorlex_test::NewScratchFolder("pdf-contentcost"); }

    // The fixture of the kind with its arguments, made once.
    static std::string Make(std::string const& kind, std::string const& args)
    {
        std::string name = kind + "-" + args;
        for (char& c : name)
            if (c == ' ' || c == '/')
                c = '_';
        std::string const path = s_folder + "/" + name + ".pdf";
        int status = 0;
        vorlex_test::RunCommand(vorlex_test::Python() + " " +
                                    vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfcontentcost_fixtures.py") +
                                    " " + kind + " " + vorlex_test::ShellQuote(path) + " " + args,
                                &status);
        return status == 0 ? path : std::string();
    }

    static std::string s_folder;
};
std::string ContentCost::s_folder;

// Counts the operators the base callbacks see and where text objects stand.
class CCounter : public PDF::CContentParser {
public:
    using PDF::CContentParser::CContentParser;
    int64_t nBeginText = 0;
    int64_t nEndText = 0;
    int64_t nPaths = 0;

protected:
    void OnBeginText() override
    {
        ++nBeginText;
        PDF::CContentParser::OnBeginText();
    }
    void OnEndText() override
    {
        ++nEndText;
        PDF::CContentParser::OnEndText();
    }
    void OnRectangle(double x, double y, double w, double h) override
    {
        ++nPaths;
        PDF::CContentParser::OnRectangle(x, y, w, h);
    }
};

// 200,000 nested BT, BDC, BMC or BX: the page parses to its end, every operator seen. A
// parse that recursed per level would need more stack than any thread has.
TEST_F(ContentCost, NestedOperatorsParseToTheEnd)
{
    for (char const* op : {"BT", "BDC", "BMC", "BX"}) {
        std::string const path = Make("nested", std::string(op) + " 200000");
        ASSERT_FALSE(path.empty()) << op;
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::Open(document, path)) << op;
        PDF::CPage page = document.GetPage(1);
        PDF::CByteStreamPtr const pContent = page.GetContent();
        auto const t0 = std::chrono::steady_clock::now();
        CCounter parser(&document, pContent.get(), PDF::CRect::Null, 0);
        PDF::CParserContext context(&document, page.GetAttribute("Resources"));
        EXPECT_TRUE(parser.ParseContent(&context, false)) << op;
        EXPECT_EQ(parser.nPaths, 1) << op;
        // A BT inside a text object is refused with a warning, and so is every ET
        // after the first: one text object.
        if (std::string(op) == "BT") {
            EXPECT_EQ(parser.nBeginText, 1);
            EXPECT_EQ(parser.nEndText, 1);
        }
        EXPECT_EQ(parser.GetOperatorCount(), 400002) << op;
        EXPECT_FALSE(document.HasColor(1)) << op;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, vorlex_test::kRunawayBound) << op;
    }
}

constexpr TPDFErrorCode kErrTooManyOperators = 0x8041051B;
constexpr TPDFErrorCode kErrFormContainsItself = 0x8041080E;

// Sixty forms, each painting the next four times (4^59 paintings of the last): the
// colour check enters each form once and answers grey; the content parser, which follows
// every painting, stops at its work bound with one report and a failed parse.
TEST_F(ContentCost, FormChainEndsWithVerdictOrBound)
{
    std::string const path = Make("formchain", "60");
    ASSERT_FALSE(path.empty());
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::Open(document, path));
    auto const t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(document.HasColor(1));
    EXPECT_FALSE(handler.Has(kErrTooManyOperators));
    EXPECT_FALSE(handler.Has(kErrFormContainsItself));

    PDF::CPage page = document.GetPage(1);
    for (int64_t const nLimit : {int64_t{1000}, int64_t{100000}}) {
        PDF::CByteStreamPtr const pContent = page.GetContent();
        CCounter parser(&document, pContent.get(), PDF::CRect::Null, 0);
        parser.SetOperatorLimit(nLimit);
        PDF::CParserContext context(&document, page.GetAttribute("Resources"));
        EXPECT_FALSE(parser.ParseContent(&context, false)) << nLimit;
        EXPECT_TRUE(parser.IsOverWorkBound()) << nLimit;
        EXPECT_LE(parser.GetOperatorCount(), nLimit + PDF::CContentParser::c_nFormWork) << nLimit;
    }
    EXPECT_EQ(handler.Count(kErrTooManyOperators), 2);
    auto const* e = handler.Find(kErrTooManyOperators);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->message.find("1000 operators"), std::string::npos) << e->message;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, vorlex_test::kRunawayBound);
}

// One progressive JPEG drawn 40 times is decoded once to check it, the forms' parsers
// sharing the verdict; the page still paints.
TEST_F(ContentCost, ImageDrawnManyTimesIsDecodedOnce)
{
    std::string const path = Make("images", "40");
    ASSERT_FALSE(path.empty());
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::Open(document, path));
    PDF::CPage page = document.GetPage(1);
    PDF::CByteStreamPtr const pContent = page.GetContent();
    CCounter parser(&document, pContent.get(), PDF::CRect::Null, 0);
    PDF::CParserContext context(&document, page.GetAttribute("Resources"));
    EXPECT_TRUE(parser.ParseContent(&context, false));
    EXPECT_FALSE(parser.IsNothingPainted());
    EXPECT_EQ(parser.GetImagesDecoded(), 1);
}

// Ten ICC-based spaces over copies of one sRGB profile: parsing the page, which sets a
// colour in each, builds no transform; the first conversion builds one, which the other
// spaces share; a new document (a new colour module) builds its own. The converted
// colour is the profile's: sRGB through sRGB keeps it.
TEST_F(ContentCost, ProfileTransformsAreBuiltOnFirstConversionAndShared)
{
    std::string const path = Make("icc", "10");
    ASSERT_FALSE(path.empty());
    for (int iDocument = 0; iDocument < 2; ++iDocument) {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::Open(document, path));
        int64_t const nBefore = PDF::CICCBasedColorSpace::GetProfileTransformsBuilt();
        PDF::CPage page = document.GetPage(1);
        PDF::CByteStreamPtr const pContent = page.GetContent();
        CCounter parser(&document, pContent.get(), PDF::CRect::Null, 0);
        PDF::CParserContext context(&document, page.GetAttribute("Resources"));
        EXPECT_TRUE(parser.ParseContent(&context, false));
        EXPECT_EQ(parser.nPaths, 10);
        EXPECT_EQ(PDF::CICCBasedColorSpace::GetProfileTransformsBuilt(), nBefore);

        PDF::CResources resources(page.GetAttribute("Resources"));
        for (int i = 0; i < 10; ++i) {
            std::string const name = "CS" + std::to_string(i);
            PDF::CColorSpace* pSpace = resources.GetColorSpace(&document, name.c_str());
            ASSERT_NE(pSpace, nullptr) << name;
            ASSERT_EQ(pSpace->GetType(), DOC::CColorSpace::eICCBased) << name;
            ASSERT_EQ(pSpace->GetComponentsPerPixel(), 3) << name;
            DOC::CColor color;
            color.m_nCount = 3;
            color.m_aComponents[0] = 1.0;
            color.m_aComponents[1] = 0.5;
            color.m_aComponents[2] = 0.0;
            double rgb[3] = {};
            ASSERT_TRUE(pSpace->ColorToRGB(color, rgb)) << name;
            EXPECT_NEAR(rgb[0], 1.0, 0.02) << name;
            EXPECT_NEAR(rgb[1], 0.5, 0.02) << name;
            EXPECT_NEAR(rgb[2], 0.0, 0.02) << name;
            EXPECT_EQ(PDF::CICCBasedColorSpace::GetProfileTransformsBuilt(), nBefore + 1) << name;
        }
    }
}

} // namespace
