// The interpreter's frame: operator token numbers, the empty stream, the closing steps at
// the end of the content, q Q cm BT ET with their reports, sliced parsing against one
// pass, the initial state (soft-mask placement, used-but-not-set records) and the
// optional-content block outside marked content.
#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>

#include <rudadu/syntax/pdfscanner.h>

#include "pdfdocinterp/pdfdoc_testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using PDFDOC::CContentStreamParser;
using PDFDOC::CGraphicsState;
using pdfcontenttest::CDocFixture;
using pdfdoctest_interp::Codes;
using pdfdoctest_interp::Parse;

TEST(PdfdocContentStreamParser, OperatorTokenNumbers)
{
    struct {
        int token;
        char const* szOperator;
    } const cases[] = {
        {23, "'"}, {24, "\""}, {CContentStreamParser::c_iTokenBT, "BT"}, {CContentStreamParser::c_iTokenET, "ET"},
        {CContentStreamParser::c_iTokenQ, "Q"}, {CContentStreamParser::c_iTokencm, "cm"},
        {CContentStreamParser::c_iTokenq, "q"}, {97, "y"}, {41, "I"}, {90, "rl"},
    };
    for (auto const& c : cases)
        EXPECT_STREQ(PDF::CScanner::m_szOperator[c.token - 23], c.szOperator) << c.token;
    EXPECT_EQ(PDF::CScanner::kOperatorCount, 75);
}

TEST(PdfdocContentStreamParser, EmptyStreamMakesNoCallback)
{
    CDocFixture fx;
    auto const one = Parse(fx, "");
    EXPECT_TRUE(one.bResult);
    EXPECT_EQ(one.log, "");
    auto const sliced = Parse(fx, "", true);
    EXPECT_TRUE(sliced.bResult);
    EXPECT_EQ(sliced.log, "");
    // Without a stream there is nothing to parse.
    PDF::CResources resources(fx.page.GetResources());
    PDFDOC::CContentStreamParser parser(&fx.document, nullptr, resources, nullptr, true, RUV::CTransformMatrix());
    pdfdoctest_interp::CRecordingConsumer consumer;
    EXPECT_FALSE(parser.ParseContent(&consumer, 0));
    EXPECT_FALSE(parser.BeginParseContent(&consumer, 0));
    EXPECT_EQ(consumer.Joined(), "");
}

TEST(PdfdocContentStreamParser, EndClosesTextThenSaveLevels)
{
    CDocFixture fx;
    auto const r = Parse(fx, "q q BT");
    EXPECT_TRUE(r.bResult);
    EXPECT_EQ(r.log, "Save|Save|BeginText ko|EndText|Restore|Restore|End");
    EXPECT_EQ(Codes(fx.handler), "80410513");

    // After the end every call repeats the last step.
    CDocFixture again;
    PDF::CByteStreamPtr const pStream = pdfcontenttest::Bytes("q");
    PDF::CResources resources(again.page.GetResources());
    CContentStreamParser parser(&again.document, pStream.get(), resources, nullptr, true, RUV::CTransformMatrix());
    pdfdoctest_interp::CRecordingConsumer consumer;
    ASSERT_TRUE(parser.BeginParseContent(&consumer, 0));
    EXPECT_EQ(parser.GetNextOperator(), CContentStreamParser::c_iTokenq);
    EXPECT_EQ(parser.GetNextOperator(), CContentStreamParser::c_iTokenQ);
    EXPECT_EQ(parser.GetNextOperator(), 21);
    EXPECT_EQ(parser.GetNextOperator(), 21);
    EXPECT_EQ(consumer.Joined(), "Save|Restore|End|End");
    EXPECT_EQ(Codes(again.handler), "");
}

TEST(PdfdocContentStreamParser, FrameOperatorsAndTheirReports)
{
    struct {
        char const* szContent;
        bool bResult;
        char const* szLog;
        char const* szCodes;
    } const cases[] = {
        {"1 0 0 1 0 0 cm", true, "End", ""},
        {"2 0 0 2 10 20 cm", true, "ModifyTransform 2,0,0,2,10,20|End", ""},
        {"2 0 0 2 10 cm", false, "", "80410503"},
        // An operand that is not a number reads as 0.
        {"2 0 0 2 /N 5 cm", true, "ModifyTransform 2,0,0,2,0,5|End", ""},
        {"Q q Q", true, "Save|Restore|End", "80410321"},
        // BT inside BT makes no callback; ET outside does nothing; q closes the text first.
        {"BT BT ET ET", true, "BeginText ko|EndText|End", ""},
        {"BT q ET Q", true, "BeginText ko|EndText|Save|Restore|End", ""},
        {"BT 1 0 0 1 5 5 cm ET", true, "BeginText ko|EndText|ModifyTransform 1,0,0,1,5,5|End", ""},
        // Colour, text state and marked content do not end a text object.
        {"BT 0.5 g /P BMC EMC ET", true, "BeginText ko|EndText|End", ""},
        {"0 0 m 10 10 l S [1 2] 0 d", true, "PaintPath n2 fill none[]a1 r0 stroke cs[0]a1 w1 i1 sm-1|End", ""},
    };
    for (auto const& c : cases) {
        CDocFixture fx;
        auto const r = Parse(fx, c.szContent);
        EXPECT_EQ(r.bResult, c.bResult) << c.szContent;
        EXPECT_EQ(r.log, c.szLog) << c.szContent;
        EXPECT_EQ(Codes(fx.handler), c.szCodes) << c.szContent;
    }

    // 100 q: the 100th overflows, makes no Save, and interpretation goes on.
    CDocFixture fx;
    std::string content;
    for (int i = 0; i < 100; ++i)
        content += "q ";
    auto const r = Parse(fx, content + "BT");
    EXPECT_TRUE(r.bResult);
    std::string expected;
    for (int i = 0; i < 99; ++i)
        expected += "Save|";
    expected += "BeginText ko|EndText|";
    for (int i = 0; i < 99; ++i)
        expected += "Restore|";
    EXPECT_EQ(r.log, expected + "End");
    EXPECT_EQ(Codes(fx.handler), "80410511 80410513");
}

TEST(PdfdocContentStreamParser, SlicedParseMakesTheCallbacksOfOnePass)
{
    std::string content;
    for (int i = 0; i < 400; ++i)
        content += "q 1 0 0 1 " + std::to_string(i) + " 0 cm BT /F1 12 Tf (a) Tj ET [1 2] 0 d 0 0 m 5 5 l S Q\n";
    content += "q q BT";
    CDocFixture fx1;
    auto const one = Parse(fx1, content);
    CDocFixture fx2;
    auto const tiny = Parse(fx2, content, true, std::chrono::nanoseconds(0));
    CDocFixture fx3;
    auto const wide = Parse(fx3, content, true, std::chrono::seconds(60));
    EXPECT_TRUE(one.bResult);
    EXPECT_TRUE(tiny.bResult);
    EXPECT_GT(tiny.nSlices, 100);
    EXPECT_EQ(tiny.log, one.log);
    EXPECT_EQ(wide.log, one.log);
    EXPECT_EQ(wide.nSlices, 0);
    EXPECT_EQ(Codes(fx2.handler), Codes(fx1.handler));

    // An aborted parse ends the slices too and reports the abort.
    CDocFixture fx4;
    auto const aborted = Parse(fx4, "q 1 2 cm Q", true);
    EXPECT_FALSE(aborted.bResult);
    EXPECT_EQ(aborted.log, "Save");
}

TEST(PdfdocContentStreamParser, InitialStateSoftMaskAndUsedRecord)
{
    CDocFixture fx;
    PDF::CObjectPtr const mask = pdfdoctest::Dict({{"S", pdfdoctest::Name("Luminosity")}});
    CGraphicsState initial(&fx.document);
    initial.SetSoftMask(mask.get());
    initial.m_nSet = CGraphicsState::eAll & ~CGraphicsState::eTextKnockout;
    PDF::CByteStreamPtr const pStream = pdfcontenttest::Bytes("2 0 0 2 0 0 cm BT ET");
    PDF::CResources resources(fx.page.GetResources());
    CContentStreamParser parser(&fx.document, pStream.get(), resources, &initial, true,
                                RUV::CTransformMatrix(1, 0, 0, 1, 7, 0));
    EXPECT_EQ(parser.GetState().GetSetParams(), initial.GetSetParams());
    EXPECT_EQ(parser.GetState().m_ColorParams.m_SoftMaskMatrix.e, 7.0);
    EXPECT_EQ(parser.GetState().GetInitial().m_ColorParams.m_SoftMaskMatrix.e, 7.0);
    pdfdoctest_interp::CRecordingConsumer consumer;
    EXPECT_TRUE(parser.ParseContent(&consumer, 0));
    EXPECT_EQ(consumer.Joined(), "ModifyTransform 2,0,0,2,0,0|BeginText ko|EndText|End");
    // cm moved the soft mask with the content; BT read the knockout the content did not set.
    EXPECT_EQ(parser.GetState().m_ColorParams.m_SoftMaskMatrix.a, 2.0);
    EXPECT_EQ(parser.GetState().m_ColorParams.m_SoftMaskMatrix.e, 7.0);
    EXPECT_EQ(consumer.m_nUsed, CGraphicsState::eTextKnockout);

    // A second pass starts again from the placed initial state.
    pdfdoctest_interp::CRecordingConsumer second;
    EXPECT_TRUE(parser.ParseContent(&second, 0));
    EXPECT_EQ(second.Joined(), consumer.Joined());

    // Content that sets what it reads records nothing; a fresh default state has every bit.
    auto const fresh = Parse(fx, "BT ET");
    EXPECT_EQ(fresh.nUsed, 0u);
}

TEST(PdfdocContentStreamParser, OptionalContentOutsideMarkedContent)
{
    CDocFixture fx;
    PDF::CByteStreamPtr const pStream = pdfcontenttest::Bytes("q Q");
    PDF::CResources resources(fx.page.GetResources());
    CContentStreamParser parser(&fx.document, pStream.get(), resources, nullptr, true, RUV::CTransformMatrix());
    PDF::COptionalContentMembership const block = parser.GetCurrentOcmBlock();
    EXPECT_TRUE(block.m_bVisible);
    EXPECT_TRUE(block.m_expression.empty());
    EXPECT_TRUE(block.m_aIndices.empty());
    EXPECT_TRUE(parser.IsVisible());
    parser.SetParseAllElements(true);
    pdfdoctest_interp::CRecordingConsumer consumer;
    EXPECT_TRUE(parser.ParseContent(&consumer, CContentStreamParser::eFreshTextState));
    EXPECT_EQ(parser.GetOption(), 2u);
    EXPECT_EQ(consumer.Joined(), "Save|Restore|End");
}

} // namespace
