// The interpreter's graphics-state, colour, path and clipping operators: operand rules,
// error codes with abort or continue, ExtGState entries, path painting with its paints,
// the uncoloured paint, the used-but-not-set record, and which categories end a text
// object, and the painting of whole pages against mutool trace.
#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>

#include <rudadu/colour/pdfcolor.h>

#include "pdfdocinterp/pdfdoc_testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDFDOC::CContentStreamParser;
using PDFDOC::CGraphicsState;
using pdfcontenttest::CDocFixture;
using pdfdoctest_interp::Codes;
using pdfdoctest_interp::Parse;

// Runs short content streams through the content-stream parser and compares the result flag, the
// callback log, the reported codes and the final graphics state with fixed expectations. The
// resource dictionary below and one extra object supply the names that the streams use, and each
// case builds its own document from them. Table cases go through a shared parse helper, while
// state checks keep the parser alive and look inside it afterwards. The last test interprets a
// generated three-page PDF instead: the parser's callbacks and mutool's trace are both turned into
// lists of device-space events, which are then compared one by one.
std::string const c_resources =
    "<< /ExtGState << /LC3 << /LC 3 >> /Ops << /op true /OP false >> /OnlyOP << /OP true >>"
    " /MaskNone << /SMask /None >> /MaskOther << /SMask /Foo >> /MaskDict << /SMask << /S /Luminosity >> >>"
    " /Dash << /D [[3 1.5] 0] >> /Phase << /D [5 2] >> /HT << /HT 5 /BG /Foo /UCR2 /Default >>"
    " /HTDefault << /HT /Default /BG2 /Default /BG /Foo >> /NoFont << /Font [/Nope 12] >>"
    " /Font << /Font [/F1 9] >> /FontNotArray << /Font 3 >>"
    " /TRId << /TR /Identity >> /TR4 << /TR [4 0 R 4 0 R 4 0 R 4 0 R] >> /TR1 << /TR2 4 0 R /TR /Identity >>"
    " /TRBad << /TR 7 >> /Trans << /CA 0.5 /ca 0.25 /LW 3 /BM [/Foo /Multiply] /SA true /SM 0.2 /FL 4 >>"
    " /Text << /AIS true /TK false /OPM 1 /RI /Saturation /LJ 7 /ML 2 >> >>"
    " /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"
    " /Pattern << /Tile << /PatternType 1 /PaintType 1 >> /Unc << /PatternType 1 /PaintType 2 >>"
    " /Sh << /PatternType 2 >> >>"
    " /ColorSpace << /UP [/Pattern /DeviceRGB] >> >>";

// The /TR4 and /TR1 entries above refer to object 4, and this is the one function object supplied,
// so its place in the list matters. With C0 0, C1 1 and N 1 it maps x to x, yet it is still a
// function object and is kept as one, unlike the name /Identity, which clears the transfer
// functions.
std::vector<std::string> const c_extra = {"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"};

CDocFixture Fixture()
{
    return CDocFixture(c_resources, c_extra);
}

TEST(PdfdocGraphicsOps, OperatorTable)
{
    // In a logged PaintPath, n is the vertex count, cs[...] holds the colour components, a is the
    // alpha, r the fill rule, w the line width, i the flatness and sm the smoothness. "none" means
    // that the path is not painted that way. A clip number appears only when a clip is pending, 0
    // for W and 1 for W*.
    struct {
        char const* szContent;
        bool bResult;
        char const* szLog;
        // Codes stand in the order of reporting, so "5 5 c" gives the missing path start before
        // the wrong operand count. A code does not imply an abort: "/HT gs" reports twice and
        // still reaches End, whereas an aborted parse has no End in its log.
        char const* szCodes;
    } const cases[] = {
        // Closing a subpath keeps the path until it is painted; a line after that starts at
        // the origin with a report.
        {"0 0 m 10 10 l h S 20 20 l S", true,
         "PaintPath n2 fill none[]a1 r0 stroke cs[0]a1 w1 i1 sm-1|PaintPath n2 fill none[]a1 r0 stroke cs[0]a1 w1 i1 "
         "sm-1|End",
         "80410514"},
        {"h n", true, "PaintPath n0 fill none[]a1 r0 stroke none[]a1 w1 i1 sm-1|End", ""},
        {"5 5 c", false, "", "80410514 80410503"},
        {"-1 w", false, "", "8041050A"},
        {"3 J", false, "", "8041050A"},
        {"-1 j", false, "", "8041050A"},
        {"0 M 2 J 2 j 4 w 0 0 m 1 1 l S", true,
         "PaintPath n2 fill none[]a1 r0 stroke cs[0]a1 w4 i1 sm-1|End", ""},
        {"-0.5 M", false, "", "8041050A"},
        {"101 i", false, "", "8041050A"},
        {"100 i 0 0 m 1 0 l S", true, "PaintPath n2 fill none[]a1 r0 stroke cs[0]a1 w1 i100 sm-1|End", ""},
        {"w", false, "", "80410503"},
        {"1 2 d", false, "", "80410508"},
        {"(x) ri", false, "", "80410507"},
        {"/Nonsense ri 0 0 m 1 1 l n", true, "PaintPath n2 fill none[]a1 r0 stroke none[]a1 w1 i1 sm-1|End", ""},
        {"1 I", false, "", "80410502"},
        {"rl", false, "", "80410502"},
        {"(x) gs", false, "", "80410507"},
        {"/Missing gs", true, "End", ""},
        {"/NoFont gs", false, "", "8041050B"},
        {"/HT gs", true, "End", "80300050 80300050"},
        {"/HTDefault gs", true, "End", ""},
        {"/FontNotArray gs /TRBad gs", true, "End", ""},
        {"/MaskNone gs /MaskOther gs /MaskDict gs", true, "SetSoftMask object|SetSoftMask none|SetSoftMask object|End",
         ""},
        {"/Nope cs", false, "", "8041050C"},
        {"sc", false, "", "80410503"},
        // The operand left over is reported at the end.
        {"0.5 0.7 sc 0 0 1 1 re f", true, "PaintPath n4 fill cs[0.7]a1 r0 stroke none[]a1 w1 i1 sm-1|End",
         "80410503"},
        {"/DeviceRGB cs 1 0 sc", false, "", "80410503"},
        {"/DeviceRGB cs 1 0 0.5 sc 0 0 1 1 re f", true,
         "PaintPath n4 fill cs[1 0 0.5]a1 r0 stroke none[]a1 w1 i1 sm-1|End", ""},
        {"1 0 0 rg 0 0 1 0 k 0.5 G 0 0 1 1 re B*", true,
         "PaintPath n4 fill cs[0 0 1 0]a1 r1 stroke cs[0.5]a1 w1 i1 sm-1|End", ""},
        {"1 0 rg", false, "", "80410503"},
        {"/Pattern cs /Tile scn 0 0 1 1 re f", true, "PaintPath n4 fill cs[]a1 r0 stroke none[]a1 w1 i1 sm-1|End",
         ""},
        {"/Pattern cs /Nope scn", false, "", "8041050E"},
        {"/Pattern CS /Nope SCN 0 0 m 1 1 l S", true, "PaintPath n2 fill none[]a1 r0 stroke cs[]a1 w1 i1 sm-1|End",
         ""},
        {"/UP cs 0.2 0.4 0.6 /Unc scn 0 0 1 1 re f", true,
         "PaintPath n4 fill cs[0.2 0.4 0.6]a1 r0 stroke none[]a1 w1 i1 sm-1|End", ""},
        {"/UP cs 0.2 /Unc scn", false, "", "80410503"},
        {"/Trans gs /Pattern cs /Sh scn 0 0 1 1 re f", true,
         "PaintPath n4 fill cs[]a0.25 r0 stroke none[]a1 w1 i4 sm0.2|End", ""},
        // A clip waits for the next painting operator, across q and Q.
        {"0 0 1 1 re W q Q n", true, "Save|Restore|PaintPath n4 fill none[]a1 r0 stroke none[]a1 w1 clip0 i1 sm-1|End",
         ""},
        {"0 0 1 1 re W* f", true, "PaintPath n4 fill cs[0]a1 r0 stroke none[]a1 w1 clip1 i1 sm-1|End", ""},
        // Colour does not end a text object; path painting does.
        {"BT 0.5 g 0 0 m 1 1 l S ET", true,
         "BeginText ko|EndText|PaintPath n2 fill none[]a1 r0 stroke cs[0]a1 w1 i1 sm-1|End", ""},
        {"BT 2 w 0 0 m ET", true, "BeginText ko|EndText|End", ""},
    };
    for (auto const& c : cases) {
        // The handler gathers reports for as long as its document lives, so sharing one fixture
        // between cases would add earlier codes to later results.
        CDocFixture fx = Fixture();
        auto const r = Parse(fx, c.szContent);
        EXPECT_EQ(r.bResult, c.bResult) << c.szContent;
        EXPECT_EQ(r.log, c.szLog) << c.szContent;
        EXPECT_EQ(Codes(fx.handler), c.szCodes) << c.szContent;
    }
}

// Parses the content and answers the parser for a look at its state.
struct SStateParse {
    // The order of the members matters. The constructor reads fx.page to build the resources, and
    // the parser is given the address of fx.document and a raw stream pointer. Members are
    // destroyed in reverse order, so the parser goes before the objects it was given.
    CDocFixture fx = Fixture();
    PDF::CByteStreamPtr pStream;
    PDF::CResources resources;
    std::unique_ptr<CContentStreamParser> pParser;
    pdfdoctest_interp::CRecordingConsumer consumer;
    bool bResult = false;

    SStateParse(std::string const& content, bool bColoured = true)
        : pStream(pdfcontenttest::Bytes(content)), resources(fx.page.GetResources())
    {
        pParser = std::make_unique<CContentStreamParser>(&fx.document, pStream.get(), resources, nullptr, bColoured,
                                                         RUV::CTransformMatrix());
        // The whole parse runs inside the constructor, so a test can read the final state at once.
        // It should look at bResult where an abort would make that state meaningless.
        bResult = pParser->ParseContent(&consumer, 0);
    }
    // The reference points into the parser owned here, so it must not outlive this object.
    PDFDOC::CGraphicsStateExt& State() { return pParser->GetState(); }
};

TEST(PdfdocGraphicsOps, ExtGStateEntries)
{
    {
        SStateParse p("/LC3 gs /Dash gs");
        ASSERT_TRUE(p.bResult);
        // The J operator rejects 3 with 8041050A, but the same value in an ExtGState LC entry is
        // stored as it is. LJ 7 further down is taken in the same way.
        EXPECT_EQ(p.State().m_StrokeShape.m_iLineCap, 3);
        ASSERT_EQ(p.State().m_StrokeShape.m_DashArray.size(), 2);
        EXPECT_EQ(p.State().m_StrokeShape.m_DashArray[0], 3.0);
        EXPECT_EQ(p.State().m_StrokeShape.m_DashArray[1], 1.5);
        EXPECT_EQ(p.State().m_StrokeShape.m_dDashPhase, 0.0);
    }
    {
        // A D entry without an array keeps the dash array and takes the phase.
        SStateParse p("[4] 0 d /Phase gs");
        // The D entry is [5 2]. Its first element is a number and not an array, so the [4] set by
        // the d operator stays, while the second element, 2, replaces the phase 0.
        ASSERT_EQ(p.State().m_StrokeShape.m_DashArray.size(), 1);
        EXPECT_EQ(p.State().m_StrokeShape.m_DashArray[0], 4.0);
        EXPECT_EQ(p.State().m_StrokeShape.m_dDashPhase, 2.0);
    }
    {
        SStateParse p("/Ops gs");
        EXPECT_TRUE(p.State().m_Fill.m_bOverprint);
        // Lower-case op governs filling and upper-case OP stroking. The two values differ here so
        // that a swap would show.
        EXPECT_FALSE(p.State().m_Stroke.m_bOverprint);
        EXPECT_EQ(p.State().GetSetParams() & (CGraphicsState::eFillOverprint | CGraphicsState::eStrokeOverprint),
                  CGraphicsState::eFillOverprint | CGraphicsState::eStrokeOverprint);
    }
    {
        SStateParse p("/OnlyOP gs");
        // OP without op applies to both paints.
        EXPECT_TRUE(p.State().m_Fill.m_bOverprint);
        EXPECT_TRUE(p.State().m_Stroke.m_bOverprint);
    }
    {
        SStateParse p("/MaskNone gs");
        ASSERT_TRUE(p.State().m_ColorParams.m_pSoftMask);
        // /None is kept as a name object, so the pointer is set and the consumer logs "object". An
        // unsupported name such as /Foo leaves a null pointer instead and is logged as "none".
        EXPECT_TRUE(p.State().m_ColorParams.m_pSoftMask->NameIs("None"));
        SStateParse q("/MaskNone gs /MaskOther gs");
        EXPECT_FALSE(q.State().m_ColorParams.m_pSoftMask);
        // SetSoftMask reads the whole state.
        EXPECT_EQ(q.consumer.m_nUsed, CGraphicsState::eAll & ~q.State().GetSetParams());
    }
    {
        SStateParse p("/Trans gs /Text gs");
        auto& s = p.State();
        EXPECT_EQ(s.m_Stroke.m_dAlpha, 0.5);
        EXPECT_EQ(s.m_Fill.m_dAlpha, 0.25);
        EXPECT_EQ(s.m_StrokeShape.m_dLineWidth, 3.0);
        // BM is the array [/Foo /Multiply]. The unknown first name is passed over and /Multiply
        // gives mode 1.
        EXPECT_EQ(s.m_ColorParams.m_iBlendMode, 1);
        EXPECT_TRUE(s.m_StrokeShape.m_bStrokeAdjust);
        EXPECT_EQ(s.m_dSmoothness, 0.2);
        EXPECT_EQ(s.m_dFlatness, 4.0);
        EXPECT_TRUE(s.m_ColorParams.m_bAlphaIsShape);
        EXPECT_EQ(s.m_ColorParams.m_iOverprintMode, 1);
        EXPECT_EQ(s.m_ColorParams.m_iRenderingIntent, 2);
        EXPECT_EQ(s.m_StrokeShape.m_iLineJoin, 7);
        EXPECT_EQ(s.m_StrokeShape.m_dMiterLimit, 2.0);
        // TK is false in the dictionary, so it is the set bit that is checked here: an entry
        // counts as set whatever its value.
        EXPECT_NE(s.GetSetParams() & CGraphicsState::eTextKnockout, 0u);
    }
    {
        SStateParse p("/Font gs");
        ASSERT_TRUE(p.bResult);
        // The Font entry holds the name /F1, which is looked up in the /Font resources. An unknown
        // name there, as in /NoFont, aborts with 8041050B.
        EXPECT_NE(p.State().m_TextParams.m_pFont, nullptr);
        EXPECT_EQ(p.State().m_TextParams.m_dFontSize, 9.0);
    }
    {
        // TR2 wins over TR; one function serves all four colorants.
        SStateParse p("/TR1 gs");
        auto const& tf = p.State().m_ColorParams.m_apTransferFunctions;
        ASSERT_TRUE(tf[0]);
        // The pointers are compared, not the function results: the first and last colorant must
        // share one object.
        EXPECT_EQ(tf[0].get(), tf[3].get());
        SStateParse q("/TR4 gs /TRId gs");
        // The four functions from /TR4 are in place before /TRId runs, so a null pointer here
        // proves that /Identity removes them and is not merely ignored.
        EXPECT_FALSE(q.State().m_ColorParams.m_apTransferFunctions[0]);
        SStateParse r("/TR4 gs");
        EXPECT_TRUE(r.State().m_ColorParams.m_apTransferFunctions[2]);
        EXPECT_NE(r.State().GetSetParams() & CGraphicsState::eTransferFunction, 0u);
    }
}

TEST(PdfdocGraphicsOps, OperandRulesAndState)
{
    {
        // One operand: no dash array; an array: its elements, unchecked.
        SStateParse p("[3 -1 2] 4 d");
        ASSERT_EQ(p.State().m_StrokeShape.m_DashArray.size(), 3);
        EXPECT_EQ(p.State().m_StrokeShape.m_DashArray[1], -1.0);
        EXPECT_EQ(p.State().m_StrokeShape.m_dDashPhase, 4.0);
        SStateParse q("[3] 1 d 6 d");
        // The second d finds only the operand 6 on the stack. That becomes the phase, and the
        // array [3] from the first d is emptied, not kept.
        EXPECT_EQ(q.State().m_StrokeShape.m_DashArray.size(), 0);
        EXPECT_EQ(q.State().m_StrokeShape.m_dDashPhase, 6.0);
    }
    {
        // Operands beyond the operator's stay on the stack; components are not limited.
        SStateParse p("9 9 2 -3 5 RG");
        // RG takes the top three operands, 2 -3 5. The two nines below them do not make the parse
        // fail.
        ASSERT_TRUE(p.bResult);
        EXPECT_EQ(p.State().m_Stroke.m_Color.m_nCount, 3);
        EXPECT_EQ(p.State().m_Stroke.m_Color.m_aComponents[0], 2.0);
        EXPECT_EQ(p.State().m_Stroke.m_Color.m_aComponents[1], -3.0);
        EXPECT_EQ(p.State().m_Stroke.m_Color.m_aComponents[2], 5.0);
    }
    {
        // v takes the current point as the first control point, y repeats the end point.
        struct SPath : pdfdoctest_interp::CRecordingConsumer {
            // Replaces the base class's one-line record with one entry per vertex, written as
            // kind:x,y. The other callbacks still log through the base, which is why End closes
            // the expected text.
            void PaintPath(PDF::CResources&, RUV::CPath const& path, PDFDOC::CPaint const&, TPDFFillRule,
                           PDFDOC::CPaint const&, DOC::CStrokeShape const&, bool, TPDFFillRule, double,
                           PDFDOC::CColorParams const&, double) override
            {
                for (int i = 0; i < path.GetCount(); ++i) {
                    RUV::CVertex v;
                    path.GetAt(i, v);
                    m_log.push_back(std::to_string(v.kind) + ":" + pdfcontenttest::Fmt(v.x) + "," +
                                    pdfcontenttest::Fmt(v.y));
                }
            }
        } consumer;
        CDocFixture fx = Fixture();
        // From the current point 1,2 the v operator yields the curve 1,2 3,4 5,6, and y yields 7,8
        // 9,10 9,10. The rectangle 2 3 4 5 becomes four vertices: 2,3 then 6,3 then 6,8 then 2,8.
        // The last has kind 129, a line (1) with the closing flag (128), so no fifth vertex
        // returns to the start.
        PDF::CByteStreamPtr const pStream = pdfcontenttest::Bytes("1 2 m 3 4 5 6 v 7 8 9 10 y 2 3 4 5 re S");
        PDF::CResources resources(fx.page.GetResources());
        CContentStreamParser parser(&fx.document, pStream.get(), resources, nullptr, true, RUV::CTransformMatrix());
        EXPECT_TRUE(parser.ParseContent(&consumer, 0));
        // The move of "re" (64) says the subpath was made as a rectangle.
        EXPECT_EQ(consumer.Joined(), "0:1,2|3:1,2|3:3,4|3:5,6|3:7,8|3:9,10|3:9,10|64:2,3|1:6,3|1:6,8|129:2,8|End");
        // After re the current point is the rectangle's starting corner, x 2, and not the last
        // vertex added.
        EXPECT_EQ(parser.GetState().m_dCurrentX, 2.0);
    }
}

TEST(PdfdocGraphicsOps, UncolouredPaintAndUsedRecord)
{
    // With false for the colouredness, rg and RG have no effect. Both paints keep the single
    // component 0, where a coloured parse would show three.
    SStateParse p("1 0 0 rg 1 0 0 RG 0 0 1 1 re B", false);
    ASSERT_TRUE(p.bResult);
    EXPECT_EQ(p.consumer.Joined(), "PaintPath n4 fill cs[0]a1 r0 stroke cs[0]a1 w1 i1 sm-1|End");

    // A form that fills without setting a colour uses the fill paint and the colour
    // parameters, flatness and blend mode; a stroke adds the stroke paint and shape.
    struct {
        // The masks are best read against the "n" row, 0xF0000007, which is recorded even when
        // nothing is painted. Filling adds 0x1E0 and stroking adds 0x1E00 and 0x7E000. Setting a
        // value first takes its bits away: "0 g" leaves 0x180 of the fill bits, "0 G" leaves
        // 0x1800 of the stroke bits, and "2 w" turns 0x7E000 into 0x7C000.
        char const* szContent;
        uint32_t nUsed;
    } const cases[] = {
        {"0 0 1 1 re f", 0xF00001E7u},
        {"0 0 m 1 1 l S", 0xF0000007u | 0x1E00u | 0x7E000u},
        {"0 0 1 1 re n", 0xF0000007u},
        {"2 w 0 g 0 G 0 0 1 1 re B", 0xF0000007u | 0x180u | 0x1800u | 0x7C000u},
        {"/Pattern cs /Sh scn 0 0 1 1 re f", 0xF000000Fu | 0x180u},
    };
    for (auto const& c : cases) {
        CDocFixture fx = Fixture();
        CGraphicsState initial(&fx.document);
        // Only parameters read while their set bit is clear are recorded. A default state has the
        // bits set, so without this line the record would stay empty.
        initial.m_nSet = 0;
        auto const r = Parse(fx, c.szContent, false, std::chrono::nanoseconds(0), &initial);
        EXPECT_EQ(r.nUsed, c.nUsed) << c.szContent;
    }
}

TEST(PdfdocGraphicsOps, ReportTextsPropertiesAndLogs)
{
    struct {
        char const* szContent;
        TPDFErrorCode code;
        // Null where the case checks no property; the loop then compares the message alone.
        char const* szProperty;
        char const* szValue;
        char const* szMessage;
    } const cases[] = {
        {"-1 w", 0x8041050A, "value", "-1", "The value -1 of an operand is out of range."},
        {"/Nope CS", 0x8041050C, "name", "Nope", "The name Nope of a color space resource is unknown."},
        {"/Pattern cs /Gone scn", 0x8041050E, "name", "Gone",
         "The name Gone of a pattern dictionary resource is unknown."},
        {"/NoFont gs", 0x8041050B, "name", "NoFont", "The name NoFont of a font resource is unknown."},
        {"/HT gs", 0x80300050, "feature", "half tone", "Feature 'half tone' is not implemented."},
        {"1 1 l", 0x80410514, nullptr, nullptr, "A path start operator was missing."},
        {"rl", 0x80410502, nullptr, nullptr, "The content stream contains an invalid operator."},
        {"(a) 0 d", 0x80410508, nullptr, nullptr, "The operand must be an array."},
    };
    for (auto const& c : cases) {
        CDocFixture fx = Fixture();
        // The result is ignored on purpose, since some of these cases abort and others, such as
        // "/HT gs", go on to the end.
        Parse(fx, c.szContent);
        vorlex_test::SRecord const* pRecord = fx.handler.Find(c.code);
        // A missing report ends the whole test here, because the pointer is used on the next line.
        // The dump shows what was reported instead.
        ASSERT_NE(pRecord, nullptr) << c.szContent << " " << fx.handler.Dump();
        EXPECT_EQ(pRecord->message, c.szMessage) << c.szContent;
        if (c.szProperty) {
            EXPECT_EQ(pRecord->Property(c.szProperty), c.szValue) << c.szContent;
        }
    }
    CDocFixture bg = Fixture();
    Parse(bg, "/HT gs");
    // /HT 5 and /BG /Foo give one report each, in that order, and /UCR2 /Default gives none. The
    // count is asserted first because the next line reads the second record.
    ASSERT_EQ(bg.handler.m_records.size(), 2u);
    EXPECT_EQ(bg.handler.m_records[1].Property("feature"), "black generation");

    // The capture has to exist before the parse whose messages it counts. These two faults reach
    // only the log: the same content in the operator table ends normally with no code.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    CDocFixture fx = Fixture();
    Parse(fx, "/FontNotArray gs /TRBad gs");
    EXPECT_EQ(log.Count("Expected array"), 1);
    EXPECT_EQ(log.Count("Invalid transfer function (TR/TR2) parameter"), 1);
}

// The painting a consumer sees, as mutool trace writes it: one event per fill, stroke and
// clip, with its device-space points (the page flipped as mutool flips it), colours and
// alphas.
struct SEvent {
    // Compared as plain text, so both sides must build it in the same order and with the same
    // number formatting, for example "fill nonzero 1 0 0 a1".
    std::string header;
    // One letter per path step: M, L, C and Z. M and L own two numbers in coords, C owns six and Z
    // none, so a closed rectangle is MLLLZ with eight numbers.
    std::string shape;
    std::vector<double> coords;
};

// Gives the components separated by single spaces, the form that Numbers produces from the trace.
// A paint without components gives an empty text.
std::string Components(PDFDOC::CPaint const& paint)
{
    std::string out;
    for (int i = 0; i < paint.m_Color.m_nCount; ++i)
        out += (i ? " " : "") + pdfcontenttest::Fmt(paint.m_Color.m_aComponents[i]);
    return out;
}

// Keeps its own transform and stack from Save, Restore and ModifyTransform, since PaintPath
// delivers points in user space. These overrides do not call the base class, so what they receive
// shows up in m_Events and not in the joined log.
class CTraceConsumer : public pdfdoctest_interp::CRecordingConsumer {
public:
    explicit CTraceConsumer(double dHeight) : m_dHeight(dHeight) {}

    void Save() override { m_Stack.push_back(m_Ctm); }
    void Restore() override
    {
        // Needs a matching Save. The parser provides it: a Q without a q is reported but makes no
        // Restore callback.
        m_Ctm = m_Stack.back();
        m_Stack.pop_back();
    }
    void ModifyTransform(PDF::CTransformMatrix const& m) override
    {
        RUV::CTransformMatrix const& c = m_Ctm;
        // The new matrix is applied before the current one, as cm requires. After a scale by 2, a
        // shift by 10 gives e = 10 * 2 + 0 = 20. Though c refers to m_Ctm itself, the product is
        // complete before the assignment, so the old values are read throughout.
        m_Ctm = RUV::CTransformMatrix(m.a * c.a + m.b * c.c, m.a * c.b + m.b * c.d, m.c * c.a + m.d * c.c,
                                      m.c * c.b + m.d * c.d, m.e * c.a + m.f * c.c + c.e,
                                      m.e * c.b + m.f * c.d + c.f);
    }
    // One call can yield up to three events with the same shape and points, in the order fill,
    // stroke, clip. The comparison goes by position, so that order has to agree with the trace.
    void PaintPath(PDF::CResources&, RUV::CPath const& path, PDFDOC::CPaint const& fill, TPDFFillRule iFillRule,
                   PDFDOC::CPaint const& stroke, DOC::CStrokeShape const& shape, bool bClip, TPDFFillRule iClipRule,
                   double, PDFDOC::CColorParams const&, double) override
    {
        SEvent e;
        for (int i = 0; i < path.GetCount(); ++i) {
            RUV::CVertex v;
            path.GetAt(i, v);
            // The kind also carries marks, such as 64 for a rectangle's move and 128 for closing.
            // Without the mask, a rectangle's first vertex would not be recognised as a move.
            int const kind = v.kind & RUV::CVertex::eKindMask;
            if (kind == RUV::CVertex::eBezier3) {
                // Three vertices make one curve.
                for (int k = 0; k < 3; ++k, ++i) {
                    path.GetAt(i, v);
                    Add(e, v.x, v.y);
                }
                // The inner loop steps one past the curve and the outer loop steps again. For a
                // curve at vertices 1 to 3, i leaves the inner loop as 4, goes back to 3 here and
                // becomes 4 for the next vertex. By then v holds the curve's last vertex, the one
                // whose closing flag is tested below.
                --i;
                e.shape += "C";
            } else {
                Add(e, v.x, v.y);
                e.shape += kind == RUV::CVertex::eMoveTo ? "M" : "L";
            }
            if (v.kind & RUV::CVertex::eCloseFlag)
                e.shape += "Z";
        }
        // A null colour space marks a paint that is not used, so "n" with a pending clip yields a
        // clip event alone.
        if (fill.m_pColorSpace) {
            e.header = std::string("fill ") + (iFillRule ? "eofill" : "nonzero") + " " + Components(fill) + " a" +
                       pdfcontenttest::Fmt(fill.m_dAlpha);
            m_Events.push_back(e);
        }
        if (stroke.m_pColorSpace) {
            e.header = "stroke " + Components(stroke) + " a" + pdfcontenttest::Fmt(stroke.m_dAlpha) + " w" +
                       pdfcontenttest::Fmt(shape.m_dLineWidth);
            m_Events.push_back(e);
        }
        if (bClip) {
            e.header = std::string("clip ") + (iClipRule ? "eofill" : "nonzero");
            m_Events.push_back(e);
        }
    }

    std::vector<SEvent> m_Events;

private:
    void Add(SEvent& e, double x, double y) const
    {
        e.coords.push_back(m_Ctm.a * x + m_Ctm.c * y + m_Ctm.e);
        // PDF y runs upwards and the trace's y downwards. With height 200 and no transform, the
        // point 10,20 becomes 10,180.
        e.coords.push_back(m_dHeight - (m_Ctm.b * x + m_Ctm.d * y + m_Ctm.f));
    }

    double m_dHeight;
    RUV::CTransformMatrix m_Ctm;
    std::vector<RUV::CTransformMatrix> m_Stack;
};

double Attr(std::string const& line, std::string const& name, double dDefault = 0)
{
    // The leading space and the "=" make the match exact, so asking for x does not find x1. The 3
    // below counts the space, the equals sign and the opening quote; strtod then stops at the
    // closing quote.
    size_t const p = line.find(" " + name + "=\"");
    return p == std::string::npos ? dDefault : std::strtod(line.c_str() + p + name.size() + 3, nullptr);
}

std::string AttrText(std::string const& line, std::string const& name)
{
    size_t const p = line.find(" " + name + "=\"");
    if (p == std::string::npos)
        return "";
    size_t const b = p + name.size() + 3;
    return line.substr(b, line.find('"', b) - b);
}

std::string Numbers(std::string const& text)
{
    std::string out;
    char const* p = text.c_str();
    char* end = nullptr;
    // strtod leaves end equal to p when it finds no further number, which ends the loop, also for
    // an empty text. Reformatting each value removes differences in how the two sides write the
    // same number.
    for (double d = std::strtod(p, &end); end != p; p = end, d = std::strtod(p, &end))
        out += (out.empty() ? "" : " ") + pdfcontenttest::Fmt(d);
    return out;
}

// The events of each page of mutool's trace.
std::vector<std::vector<SEvent>> TraceEvents(std::string const& xml)
{
    std::vector<std::vector<SEvent>> pages;
    std::istringstream in(xml);
    std::string line;
    SEvent e;
    bool bIn = false;
    double m[6] = {1, 0, 0, 1, 0, 0};
    // Captures m by reference, so points use the transform of the element being read. The trace's
    // matrix already includes the page flip, hence no height appears here.
    auto add = [&](double x, double y) {
        e.coords.push_back(m[0] * x + m[2] * y + m[4]);
        e.coords.push_back(m[1] * x + m[3] * y + m[5]);
    };
    while (std::getline(in, line)) {
        if (line.find("<page ") != std::string::npos) {
            pages.emplace_back();
            continue;
        }
        bool const bFill = line.find("<fill_path ") != std::string::npos;
        bool const bStroke = line.find("<stroke_path ") != std::string::npos;
        bool const bClip = line.find("<clip_path ") != std::string::npos;
        if (bFill || bStroke || bClip) {
            e = SEvent();
            bIn = true;
            std::istringstream t(AttrText(line, "transform"));
            for (double& d : m)
                t >> d;
            // An element without an alpha attribute counts as fully opaque.
            std::string const alpha = " a" + pdfcontenttest::Fmt(Attr(line, "alpha", 1.0));
            if (bFill)
                e.header = "fill " + AttrText(line, "winding") + " " + Numbers(AttrText(line, "color")) + alpha;
            else if (bStroke)
                e.header = "stroke " + Numbers(AttrText(line, "color")) + alpha + " w" +
                           pdfcontenttest::Fmt(Attr(line, "linewidth"));
            else
                e.header = "clip " + AttrText(line, "winding");
        } else if (bIn && line.find("<moveto ") != std::string::npos) {
            add(Attr(line, "x"), Attr(line, "y"));
            e.shape += "M";
        } else if (bIn && line.find("<lineto ") != std::string::npos) {
            add(Attr(line, "x"), Attr(line, "y"));
            e.shape += "L";
        } else if (bIn && line.find("<curveto ") != std::string::npos) {
            add(Attr(line, "x1"), Attr(line, "y1"));
            add(Attr(line, "x2"), Attr(line, "y2"));
            add(Attr(line, "x3"), Attr(line, "y3"));
            e.shape += "C";
        } else if (bIn && line.find("<closepath/>") != std::string::npos) {
            e.shape += "Z";
        } else if (bIn && (line.find("</fill_path>") != std::string::npos ||
                           line.find("</stroke_path>") != std::string::npos ||
                           line.find("</clip_path>") != std::string::npos)) {
            bIn = false;
            // An event is stored only once its closing tag is read, when its shape and points are
            // complete. Anything before the first page tag is dropped, as there is no page to hold
            // it.
            if (!pages.empty())
                pages.back().push_back(e);
        }
    }
    return pages;
}

TEST(PdfdocGraphicsOps, PathsAndColoursMatchMutoolTrace)
{
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    std::string const folder = vorlex_test::NewScratchFolder("graphicsops");
    std::string const pdf = folder + "/paths.pdf";
    int status = 0;
    vorlex_test::RunCommand(vorlex_test::Python() + " " +
                                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_graphicsops_fixture.py") +
                                " " + vorlex_test::ShellQuote(pdf),
                            &status);
    ASSERT_EQ(status, 0);
    std::string const xml = vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(pdf) + " 2>/dev/null",
                                                    &status);
    ASSERT_EQ(status, 0);
    auto const peer = TraceEvents(xml);
    // Asserted because the loop below indexes peer by page number.
    ASSERT_EQ(peer.size(), 3u);

    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::Open(document, pdf));
    ASSERT_EQ(document.GetPageCount(), 3);
    size_t nEvents = 0;
    for (int n = 1; n <= 3; ++n) {
        PDF::CPage page = document.GetPage(n);
        PDF::CByteStreamPtr const pContent = page.GetContent();
        PDF::CResources resources(page.GetResources());
        CContentStreamParser parser(&document, pContent.get(), resources, nullptr, true, RUV::CTransformMatrix());
        // 200 is the height used for the flip, so the generated pages must have that height for
        // the y values to agree.
        CTraceConsumer consumer(200);
        ASSERT_TRUE(parser.ParseContent(&consumer, 0)) << n;
        auto const& ours = consumer.m_Events;
        auto const& theirs = peer[static_cast<size_t>(n - 1)];
        // Equal counts are asserted before the events are paired by index; the same is done for
        // the coordinates below.
        ASSERT_EQ(ours.size(), theirs.size()) << "page " << n;
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i].header, theirs[i].header) << "page " << n << " event " << i;
            EXPECT_EQ(ours[i].shape, theirs[i].shape) << "page " << n << " event " << i;
            ASSERT_EQ(ours[i].coords.size(), theirs[i].coords.size()) << "page " << n << " event " << i;
            // Coordinates get a tolerance because the two sides multiply their matrices
            // separately. Headers and shapes must be identical.
            for (size_t k = 0; k < ours[i].coords.size(); ++k)
                EXPECT_NEAR(ours[i].coords[k], theirs[i].coords[k], 1e-6) << "page " << n << " event " << i;
        }
        nEvents += ours.size();
    }
    EXPECT_EQ(Codes(handler), "");
    // Two empty lists would also match, so a minimum number of events shows that something was
    // really compared.
    EXPECT_GE(nEvents, 30u);
}

} // namespace
