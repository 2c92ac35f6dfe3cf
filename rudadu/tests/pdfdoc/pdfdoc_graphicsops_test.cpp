// The interpreter's graphics-state, colour, path and clipping operators: operand rules,
// error codes with abort or continue, ExtGState entries, path painting with its paints,
// the uncoloured paint, the used-but-not-set record, and which categories end a text
// object.
#include <rudadu/pdfdoc/pdfdoccontentstreamparser.h>

#include <rudadu/colour/pdfcolor.h>

#include "pdfdoc/pdfdoc_testutil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using PDFDOC::CContentStreamParser;
using PDFDOC::CGraphicsState;
using pdfcontenttest::CDocFixture;
using pdfdoctest_interp::Codes;
using pdfdoctest_interp::Parse;

// Named resources for the tests below. The ExtGState names are applied with gs, and many of them
// hold a deliberately odd value, such as a cap style of 3, a name where a dictionary belongs, or
// an unknown blend mode before a known one.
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

// An exponential function with C0 0, C1 1 and N 1 maps x to itself, so 0.3 stays 0.3. It is still
// a function object, unlike the name Identity, and the transfer function tests depend on that
// difference.
std::vector<std::string> const c_extra = {"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"};

// Builds a new document on each call, so error codes collected by one case do not show up in the
// next.
CDocFixture Fixture()
{
    return CDocFixture(c_resources, c_extra);
}

TEST(PdfdocGraphicsOps, OperatorTable)
{
    struct {
        char const* szContent;
        // The result of the parse. Rows with false also expect an empty log, without even the
        // closing End: the error stops the parser. Rows with true may still list codes, as some
        // errors are reported and passed over.
        bool bResult;
        // The consumer's calls joined by bars. For PaintPath, n is the number of vertices, cs[..]
        // the colour components or none if that part is not painted, a the alpha, r the fill rule
        // (1 for B*), w the line width, clip0 or clip1 a pending W or W*, i the flatness and sm
        // the smoothness.
        char const* szLog;
        // The reported codes in order, separated by blanks. Repeats count: /HT gs reports 80300050
        // twice. Neighbouring rows fix the limits, so 100 i is accepted where 101 i gives
        // 8041050A.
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
    // Expectations that do not abort let the remaining rows run after a failure, and the content
    // in the message tells which row it was.
    for (auto const& c : cases) {
        CDocFixture fx = Fixture();
        auto const r = Parse(fx, c.szContent);
        EXPECT_EQ(r.bResult, c.bResult) << c.szContent;
        EXPECT_EQ(r.log, c.szLog) << c.szContent;
        EXPECT_EQ(Codes(fx.handler), c.szCodes) << c.szContent;
    }
}

// Parses the content and answers the parser for a look at its state.
struct SStateParse {
    // The order of the members matters. They are initialised from top to bottom, and resources is
    // taken from fx.page; they are destroyed in reverse, so the parser goes before the stream and
    // the document whose pointers it was given.
    CDocFixture fx = Fixture();
    PDF::CByteStreamPtr pStream;
    PDF::CResources resources;
    std::unique_ptr<CContentStreamParser> pParser;
    pdfdoctest_interp::CRecordingConsumer consumer;
    bool bResult = false;

    // The parse runs to its end inside the constructor, so State() shows what the whole content
    // left behind. With bColoured false the content's own colour operators have no effect on the
    // paints.
    SStateParse(std::string const& content, bool bColoured = true)
        : pStream(pdfcontenttest::Bytes(content)), resources(fx.page.GetResources())
    {
        pParser = std::make_unique<CContentStreamParser>(&fx.document, pStream.get(), resources, nullptr, bColoured,
                                                         RUV::CTransformMatrix());
        bResult = pParser->ParseContent(&consumer, 0);
    }
    // The reference points into the parser and is valid only as long as this object lives.
    PDFDOC::CGraphicsStateExt& State() { return pParser->GetState(); }
};

TEST(PdfdocGraphicsOps, ExtGStateEntries)
{
    {
        SStateParse p("/LC3 gs /Dash gs");
        ASSERT_TRUE(p.bResult);
        // The cap style from an ExtGState is taken over as it is, whereas the operator 3 J is
        // refused with 8041050A.
        EXPECT_EQ(p.State().m_StrokeShape.m_iLineCap, 3);
        ASSERT_EQ(p.State().m_StrokeShape.m_DashArray.size(), 2);
        EXPECT_EQ(p.State().m_StrokeShape.m_DashArray[0], 3.0);
        EXPECT_EQ(p.State().m_StrokeShape.m_DashArray[1], 1.5);
        EXPECT_EQ(p.State().m_StrokeShape.m_dDashPhase, 0.0);
    }
    {
        // A D entry without an array keeps the dash array and takes the phase.
        SStateParse p("[4] 0 d /Phase gs");
        ASSERT_EQ(p.State().m_StrokeShape.m_DashArray.size(), 1);
        EXPECT_EQ(p.State().m_StrokeShape.m_DashArray[0], 4.0);
        // The phase is the second element of [5 2]. The 5 stands where the array belongs and is
        // dropped.
        EXPECT_EQ(p.State().m_StrokeShape.m_dDashPhase, 2.0);
    }
    {
        SStateParse p("/Ops gs");
        // The lower-case op governs filling and OP stroking. Their values differ here, so swapping
        // them would show.
        EXPECT_TRUE(p.State().m_Fill.m_bOverprint);
        EXPECT_FALSE(p.State().m_Stroke.m_bOverprint);
        // A value of false counts as set too, so both bits are expected.
        EXPECT_EQ(p.State().GetSetParams() & (CGraphicsState::eFillOverprint | CGraphicsState::eStrokeOverprint),
                  CGraphicsState::eFillOverprint | CGraphicsState::eStrokeOverprint);
    }
    {
        SStateParse p("/OnlyOP gs");
        // Without an op entry, OP applies to filling as well.
        EXPECT_TRUE(p.State().m_Fill.m_bOverprint);
        EXPECT_TRUE(p.State().m_Stroke.m_bOverprint);
    }
    {
        SStateParse p("/MaskNone gs");
        ASSERT_TRUE(p.State().m_ColorParams.m_pSoftMask);
        // The name None is kept as an object in the state, which is why the operator table logs
        // "SetSoftMask object" for it. Another name, such as Foo, clears the mask and is logged as
        // none.
        EXPECT_TRUE(p.State().m_ColorParams.m_pSoftMask->NameIs("None"));
        SStateParse q("/MaskNone gs /MaskOther gs");
        EXPECT_FALSE(q.State().m_ColorParams.m_pSoftMask);
        // SetSoftMask reads the whole state.
        EXPECT_EQ(q.consumer.m_nUsed, CGraphicsState::eAll & ~q.State().GetSetParams());
    }
    {
        // Entries from both dictionaries pile up in one state: the second gs leaves alone what it
        // does not name.
        SStateParse p("/Trans gs /Text gs");
        auto& s = p.State();
        EXPECT_EQ(s.m_Stroke.m_dAlpha, 0.5);
        EXPECT_EQ(s.m_Fill.m_dAlpha, 0.25);
        EXPECT_EQ(s.m_StrokeShape.m_dLineWidth, 3.0);
        // The unknown /Foo at the head of the array is passed over and /Multiply is taken.
        EXPECT_EQ(s.m_ColorParams.m_iBlendMode, 1);
        EXPECT_TRUE(s.m_StrokeShape.m_bStrokeAdjust);
        EXPECT_EQ(s.m_dSmoothness, 0.2);
        EXPECT_EQ(s.m_dFlatness, 4.0);
        EXPECT_TRUE(s.m_ColorParams.m_bAlphaIsShape);
        EXPECT_EQ(s.m_ColorParams.m_iOverprintMode, 1);
        EXPECT_EQ(s.m_ColorParams.m_iRenderingIntent, 2);
        // As with the cap style, the join style is not checked here, although the operator j
        // refuses a value out of range.
        EXPECT_EQ(s.m_StrokeShape.m_iLineJoin, 7);
        EXPECT_EQ(s.m_StrokeShape.m_dMiterLimit, 2.0);
        // Checks the bit and not the value: an entry of false must also be recorded as set.
        EXPECT_NE(s.GetSetParams() & CGraphicsState::eTextKnockout, 0u);
    }
    {
        SStateParse p("/Font gs");
        ASSERT_TRUE(p.bResult);
        // The name F1 is looked up among the font resources. A name that is not there, as in
        // /NoFont, aborts the parse with 8041050B.
        EXPECT_NE(p.State().m_TextParams.m_pFont, nullptr);
        EXPECT_EQ(p.State().m_TextParams.m_dFontSize, 9.0);
    }
    {
        // TR2 wins over TR; one function serves all four colorants.
        SStateParse p("/TR1 gs");
        auto const& tf = p.State().m_ColorParams.m_apTransferFunctions;
        ASSERT_TRUE(tf[0]);
        // Compares the pointers, so the colorants must share one object and not hold equal copies.
        // Had TR won, its Identity would have left the first entry null.
        EXPECT_EQ(tf[0].get(), tf[3].get());
        // The functions are set first so that Identity has something to remove; on a fresh state a
        // null entry would prove nothing.
        SStateParse q("/TR4 gs /TRId gs");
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
        // The first d sets the array [3] and phase 1. The second finds only the number 6, so it
        // empties the array and takes 6 as phase. Two plain numbers, as in 1 2 d, are an error
        // instead.
        SStateParse q("[3] 1 d 6 d");
        EXPECT_EQ(q.State().m_StrokeShape.m_DashArray.size(), 0);
        EXPECT_EQ(q.State().m_StrokeShape.m_dDashPhase, 6.0);
    }
    {
        // Operands beyond the operator's stay on the stack; components are not limited.
        SStateParse p("9 9 2 -3 5 RG");
        ASSERT_TRUE(p.bResult);
        // RG takes the topmost three operands, 2 -3 5, and the two nines below them do not fail
        // the parse. Values outside 0 to 1 arrive unclamped.
        EXPECT_EQ(p.State().m_Stroke.m_Color.m_nCount, 3);
        EXPECT_EQ(p.State().m_Stroke.m_Color.m_aComponents[0], 2.0);
        EXPECT_EQ(p.State().m_Stroke.m_Color.m_aComponents[1], -3.0);
        EXPECT_EQ(p.State().m_Stroke.m_Color.m_aComponents[2], 5.0);
    }
    {
        // v takes the current point as the first control point, y repeats the end point.
        struct SPath : pdfdoctest_interp::CRecordingConsumer {
            // Replaces only the painting call. The other calls, among them the final End, are
            // still logged by the base class.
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
        PDF::CByteStreamPtr const pStream = pdfcontenttest::Bytes("1 2 m 3 4 5 6 v 7 8 9 10 y 2 3 4 5 re S");
        PDF::CResources resources(fx.page.GetResources());
        CContentStreamParser parser(&fx.document, pStream.get(), resources, nullptr, true, RUV::CTransformMatrix());
        EXPECT_TRUE(parser.ParseContent(&consumer, 0));
        // Each vertex reads kind:x,y, with 0 for a move, 1 for a line and 3 for a curve point. The
        // v curve begins with the current point 1,2 and the y curve ends with 9,10 twice. The
        // rectangle 2 3 4 5 runs through 6,3 and 6,8 to 2,8, where 129 is a line (1) with the
        // closing flag 128 added.
        EXPECT_EQ(consumer.Joined(), "0:1,2|3:1,2|3:3,4|3:5,6|3:7,8|3:9,10|3:9,10|0:2,3|1:6,3|1:6,8|129:2,8|End");
        // The rectangle begins at x = 2, and the value is still there after S has painted the
        // path.
        EXPECT_EQ(parser.GetState().m_dCurrentX, 2.0);
    }
}

TEST(PdfdocGraphicsOps, UncolouredPaintAndUsedRecord)
{
    SStateParse p("1 0 0 rg 1 0 0 RG 0 0 1 1 re B", false);
    ASSERT_TRUE(p.bResult);
    // Both paints keep their initial component 0. Had the colour operators worked, the log would
    // show cs[1 0 0] twice.
    EXPECT_EQ(p.consumer.Joined(), "PaintPath n4 fill cs[0]a1 r0 stroke cs[0]a1 w1 i1 sm-1|End");

    // A form that fills without setting a colour uses the fill paint and the colour
    // parameters, flatness and blend mode; a stroke adds the stroke paint and shape.
    struct {
        char const* szContent;
        // All rows share 0xF0000007, which even n records. Filling adds 0x1E0, stroking 0x1E00 and
        // 0x7E000. What the content sets itself drops out: after 2 w the shape bits shrink from
        // 0x7E000 to 0x7C000, and after 0 g the fill bits from 0x1E0 to 0x180. Filling with the
        // pattern adds 0x8.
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
        // Clears the record of set parameters, so that whatever the content reads before setting
        // it shows up as used.
        initial.m_nSet = 0;
        auto const r = Parse(fx, c.szContent, false, std::chrono::nanoseconds(0), &initial);
        EXPECT_EQ(r.nUsed, c.nUsed) << c.szContent;
    }
}

} // namespace
