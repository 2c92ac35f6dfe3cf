// Content parsing: the graphics-state record, the operand stack and parse loop, every
// operator's operand checks and callbacks, the graphics-object state machine and its
// report codes, text advance for simple and CID fonts, marked content and optional
// content, inline images, graphics-state dictionaries, forms, parser contexts, glyph
// procedures, and the depth caps on saves, marked content and forms.
#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>

#include "pdfcontent_testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace pdfcontenttest;
using PDF::CGraphicsState;
using PDF::CObjectPtr;

// Joins the recorded report codes into one string, eight upper-case hex digits each, in the order
// they were reported. Comparing that string checks the codes, their number and their order at
// once: two reports read "80410503 80410504", and an empty string means that nothing was recorded.
std::string Codes(vorlex_test::CRecordingHandler const& h)
{
    std::string out;
    for (auto const& r : h.m_records) {
        // Eight hex digits and the terminating null need nine bytes, so a 32-bit code is not cut
        // short here.
        char sz[16];
        std::snprintf(sz, sizeof sz, "%08X", r.code);
        out += (out.empty() ? "" : " ") + std::string(sz);
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// The graphics-state record

TEST(GraphicsState, FreshRecordAndEquality)
{
    CDocFixture fx;
    CGraphicsState gs(&fx.document);
    ASSERT_NE(gs.m_pFillColorSpace, nullptr);
    EXPECT_EQ(gs.m_pFillColorSpace->GetType(), DOC::CColorSpace::eDeviceGray);
    EXPECT_EQ(gs.m_pStrokeColorSpace->GetType(), DOC::CColorSpace::eDeviceGray);
    EXPECT_EQ(gs.m_fillColor.m_nCount, 1);
    EXPECT_EQ(gs.m_fillColor.m_aComponents[0], 0);
    EXPECT_EQ(gs.m_dLineWidth, 1);
    EXPECT_EQ(gs.m_dMiterLimit, 10);
    EXPECT_EQ(gs.m_dFlatness, 1);
    EXPECT_EQ(gs.m_dFillAlpha, 1);
    EXPECT_EQ(gs.m_dStrokeAlpha, 1);
    EXPECT_EQ(gs.m_iRenderingIntent, 1);
    EXPECT_EQ(gs.m_iBlendMode, 0);
    EXPECT_EQ(gs.m_dFontScale, 0.001);
    EXPECT_EQ(gs.m_dSpaceWidth, 0.2);
    EXPECT_EQ(gs.m_dLegacySpaceWidth, 0.2);
    // Without a document there is nowhere to take the default gray from, so the colour space
    // handle stays null and code using such a record has to expect that.
    CGraphicsState none(nullptr);
    EXPECT_EQ(none.m_pFillColorSpace, nullptr);

    CGraphicsState a(&fx.document), b(&fx.document);
    // The text-object number is not part of equality: two states that differ only in it count as
    // the same graphics state.
    a.m_iTextObject = 5;
    EXPECT_TRUE(a == b);
    // Matrix entries are compared with a tolerance. A shift of 0.000001 still counts as equal, and
    // the further 0.0001 below goes past the tolerance.
    a.m_ctm.e += 0.000001;
    EXPECT_TRUE(a == b);
    a.m_ctm.e += 0.0001;
    EXPECT_FALSE(a == b);
    a = b;
    // Dash entries are compared only up to the count. With a count of 2 the second entries, 4 and
    // 5, make the records differ; with a count of 0 the same leftover values are ignored.
    a.m_iDashCount = b.m_iDashCount = 2;
    a.m_aDash[0] = b.m_aDash[0] = 3;
    a.m_aDash[1] = 4;
    b.m_aDash[1] = 5;
    EXPECT_FALSE(a == b);
    a.m_iDashCount = b.m_iDashCount = 0;
    EXPECT_TRUE(a == b);
    CGraphicsState c(a);
    EXPECT_TRUE(c == a);
}

// A copy (what every "q" pushes) is the source field for field: the components and dash
// entries past their counts, the counted handles and the document too, so that a
// cleared copy finds the document's gray again; it outlives nothing it shares.
TEST(GraphicsState, CopyKeepsEveryFieldAndTheDocument)
{
    CDocFixture fx;
    CGraphicsState a(&fx.document);
    // The counts are set lower than the indexes written below (31, 5 and 15), so a copy that
    // stopped at the counts would lose those values and fail the checks on the copies.
    a.m_fillColor.m_nCount = 2;
    a.m_fillColor.m_aComponents[0] = 0.25;
    a.m_fillColor.m_aComponents[1] = -1e300;
    a.m_fillColor.m_aComponents[31] = 7;
    a.m_strokeColor.m_nCount = 0;
    a.m_strokeColor.m_aComponents[5] = 3;
    a.m_iDashCount = 1;
    a.m_aDash[0] = 2;
    a.m_aDash[15] = 9;
    a.m_dDashPhase = 0.5;
    // Equality ignores this field, as it ignores what lies past the counts, so the copies are
    // checked for these one by one and not only with the comparison operator.
    a.m_iTextObject = -4;
    a.m_ctm.e = 12345.678;
    a.m_dFontScale = 0.01;
    a.m_bUncolored = true;
    a.m_softMask = pdftreetest::Dict({{"S", pdftreetest::Name("Luminosity")}});
    a.m_fillPattern = pdftreetest::Dict({{"PatternType", pdftreetest::Int(1)}});
    a.m_transfer2 = pdftreetest::Name("Identity");
    // With the source's colour space null, the gray that Clear brings back further down can only
    // come from the document pointer that was copied along.
    a.m_pFillColorSpace = nullptr;
    {
        // Growing the vector also relocates records already stored, so the handles have to survive
        // that as well as the copying itself.
        std::vector<CGraphicsState> stack;
        for (int i = 0; i < 3; ++i)
            stack.push_back(a);
        for (CGraphicsState const& c : stack) {
            EXPECT_TRUE(c == a);
            EXPECT_EQ(c.m_iTextObject, -4);
            EXPECT_EQ(c.GetDocument(), &fx.document);
            EXPECT_EQ(c.m_fillColor.m_aComponents[1], -1e300);
            EXPECT_EQ(c.m_fillColor.m_aComponents[31], 7);
            EXPECT_EQ(c.m_strokeColor.m_aComponents[5], 3);
            EXPECT_EQ(c.m_aDash[15], 9);
            // Comparing addresses shows that copies share the counted object and do not clone it.
            EXPECT_EQ(c.m_softMask.get(), a.m_softMask.get());
            EXPECT_EQ(c.m_transfer2.get(), a.m_transfer2.get());
        }
        CGraphicsState cleared(stack.back());
        cleared.Clear();
        ASSERT_NE(cleared.m_pFillColorSpace, nullptr);
        EXPECT_EQ(cleared.m_pFillColorSpace->GetType(), DOC::CColorSpace::eDeviceGray);
        EXPECT_EQ(cleared.m_softMask.get(), nullptr);
        EXPECT_EQ(cleared.m_aDash[15], 0);
    }
    // The copies are gone; the source's handles still hold their objects.
    EXPECT_TRUE(a.m_softMask->IsDictionary());
    EXPECT_TRUE(a.m_fillPattern->IsDictionary());
    EXPECT_TRUE(a.m_transfer2->IsName());
    // Assignment takes the values and handles but leaves the receiver's document alone, so b still
    // has none afterwards. Equality does not look at the document, which is why b can still equal
    // a.
    CGraphicsState b(nullptr);
    b = a;
    EXPECT_EQ(b.GetDocument(), nullptr);
    EXPECT_TRUE(b == a);

    // What a Q does: the popped state moves in; the receiver keeps its document and
    // takes the handles, the values are copied.
    CGraphicsState popped(a);
    CGraphicsState current(nullptr);
    current = std::move(popped);
    EXPECT_EQ(current.GetDocument(), nullptr);
    EXPECT_TRUE(current == a);
    EXPECT_EQ(current.m_iTextObject, -4);
    EXPECT_EQ(current.m_aDash[15], 9);
    EXPECT_EQ(current.m_fillColor.m_aComponents[31], 7);
    EXPECT_EQ(current.m_softMask.get(), a.m_softMask.get());
    EXPECT_EQ(current.m_fillPattern.get(), a.m_fillPattern.get());
    // Going through a reference turns the next line into a move onto itself. A move that released
    // the receiver's handles before taking the source's would lose them here, and the comparison
    // with a would fail.
    CGraphicsState& same = current;
    current = std::move(same);
    EXPECT_TRUE(current == a);
}

TEST(GraphicsState, BlendModesIntentsAndMarkers)
{
    CGraphicsState gs(nullptr);
    // Expected values are mode numbers: the first known name in the array decides. Foo is passed
    // over, so Multiply gives 1 and Screen is not reached, whereas Compatible is a known name that
    // gives 0 and ends the search before Multiply.
    struct {
        std::vector<char const*> names;
        int expected;
    } const arrays[] = {
        {{"Foo", "Multiply", "Screen"}, 1},
        {{"Compatible", "Multiply"}, 0},
        {{"Luminosity"}, 15},
        {{}, 0},
    };
    for (auto const& c : arrays) {
        std::vector<CObjectPtr> e;
        // Each array starts with a number, which has to be skipped as something other than a name.
        // In the last row it is the only element, and the mode must drop to 0 although the row
        // before left 15 in the same record.
        e.push_back(pdftreetest::Int(3));
        for (char const* sz : c.names)
            e.push_back(pdftreetest::Name(sz));
        CObjectPtr const p = pdftreetest::Array(e);
        gs.SetBlendMode(p.get());
        EXPECT_EQ(gs.m_iBlendMode, c.expected);
    }
    gs.SetBlendMode(pdftreetest::Name("Compatible").get());
    EXPECT_EQ(gs.m_iBlendMode, 0);
    gs.SetBlendMode(pdftreetest::Name("Screen").get());
    EXPECT_EQ(gs.m_iBlendMode, 2);
    EXPECT_TRUE(gs.SetBlendMode("Compatible"));
    // The overload taking a string tells the caller whether the name is known, which the overload
    // taking an object is not asked for here.
    EXPECT_FALSE(gs.SetBlendMode("Foo"));
    EXPECT_TRUE(gs.SetBlendMode("HardLight"));
    EXPECT_EQ(gs.m_iBlendMode, 8);
    // An unknown name and a null pointer both end with intent 1, the value a fresh record has.
    gs.SetRenderingIntent("Foo");
    EXPECT_EQ(gs.m_iRenderingIntent, 1);
    gs.SetRenderingIntent(nullptr);
    EXPECT_EQ(gs.m_iRenderingIntent, 1);
    gs.SetRenderingIntent("Perceptual");
    EXPECT_EQ(gs.m_iRenderingIntent, 3);

    gs.m_dFillAlpha = 0.5;
    gs.m_iBlendMode = 3;
    // Marking a state as inherited overwrites fields with values that ordinary content is unlikely
    // to set, such as a line width of -1 or a scaling a hair off 1, so that untouched fields can
    // be told apart later. Passing true spares the alphas and the blend mode; passing false marks
    // those with -1 too.
    gs.SetInherited(true);
    EXPECT_EQ(gs.m_dFillAlpha, 0.5);
    EXPECT_EQ(gs.m_iBlendMode, 3);
    EXPECT_EQ(gs.m_dCharSpacing, 3.141e-10);
    EXPECT_EQ(gs.m_dHorizScaling, 1.0000000003141);
    EXPECT_EQ(gs.m_iLineCap, -1);
    EXPECT_EQ(gs.m_dLineWidth, -1.0);
    gs.SetInherited(false);
    EXPECT_EQ(gs.m_dFillAlpha, -1.0);
    EXPECT_EQ(gs.m_dStrokeAlpha, -1.0);
    EXPECT_EQ(gs.m_iBlendMode, -1);

    // Self-assignment keeps counted objects alive.
    gs.m_softMask = pdftreetest::Dict({{"S", pdftreetest::Name("Luminosity")}});
    // The alias makes this a self-assignment. The record may hold the only remaining reference to
    // the soft mask, so releasing the old handle before taking the new one would destroy the
    // dictionary.
    CGraphicsState& self = gs;
    gs = self;
    EXPECT_TRUE(gs.m_softMask->IsDictionary());
}

// ---------------------------------------------------------------------------------------
// Parse loop and dispatch

TEST(ContentParser, EmptyStreamAndEndOfContent)
{
    CDocFixture fx;
    bool b = false;
    auto p = fx.Parse("", &b);
    EXPECT_TRUE(b);
    EXPECT_TRUE(p->Log().empty());
    EXPECT_TRUE(fx.handler.m_records.empty());

    // The missing ET is supplied at the end of the content and reported as 80410513. The string
    // leaves no trace in the log because no font is set, and that by itself is not reported.
    auto q = fx.Parse("BT (abc) Tj", &b);
    EXPECT_TRUE(b);
    EXPECT_EQ(q->Joined(), "BT|ET");
    EXPECT_EQ(Codes(fx.handler), "80410513");
    // The two bounds leave only -1 as a whole number: once a text object has ended, its serial is
    // kept with a negative sign.
    EXPECT_GT(q->m_GraphicsState.m_iTextObject, -2);
    EXPECT_LT(q->m_GraphicsState.m_iTextObject, 0);

    fx.handler.m_records.clear();
    // A path that is still open at the end is closed with n, so the log shows the path being
    // dropped and not painted, along with the report 00410516.
    auto r = fx.Parse("10 10 m 20 20 l");
    EXPECT_EQ(r->Joined(), "m 10 10|l 20 20|n");
    EXPECT_EQ(Codes(fx.handler), "00410516");
    fx.handler.m_records.clear();
    // At this level the code 00410516, whose top bit is clear, is no longer recorded. The
    // callbacks must stay the same, because the reporting level may not change how content is
    // parsed.
    fx.handler.SetReportingLevel(RUV::CErrorHandler::eReportErrors);
    auto s = fx.Parse("10 10 m 20 20 l");
    EXPECT_EQ(s->Joined(), "m 10 10|l 20 20|n");
    EXPECT_EQ(Codes(fx.handler), "");
}

// One row of a table: the content to parse, the callbacks expected from it joined with a bar, and
// the report codes expected in order, separated by spaces.
struct SCase {
    char const* content;
    char const* log;
    char const* codes;
};

// Rows are compared as whole strings, so an extra, missing or reordered callback or report fails
// the row. A change to when a report is raised therefore shows up here even if the set of codes
// stays the same.
TEST(ContentParser, OperatorsAndReports)
{
    // Operators take their operands from the top of the stack. In "5 1 0 0 RG 0 0 m 1 1 l S" the 5
    // stays beneath RG, m, l and S, and is reported once, as 80410503, when the content ends. A
    // bracketed group left behind adds 80410504. Missing operands also give 80410503, and then
    // path operators run with zeros: "1 2 re f" logs "re 0 0 0 0". An l with no current point
    // first opens a path at its own point, so "0 0 l S" logs an m before the l.
    SCase const cases[] = {
        // Operand-stack rules.
        {"[1 2] BT", "BT|ET", "80410503 80410504 80410513"},
        {"5 1 0 0 RG 0 0 m 1 1 l S", "m 0 0|l 1 1|S", "80410503"},
        {"RG", "", "80410503"},
        {"/A /B 1 2", "", "80410503"},
        // Operands left beneath an operator's own, plain or grouped, stay for the next.
        {"(a) /N [1 2] 0 0 m 1 1 l S", "m 0 0|l 1 1|S", "80410503 80410504"},
        // Numbers above names and strings, and names taken from between numbers.
        {"/A 0 0 m 1 1 l S", "m 0 0|l 1 1|S", "80410503"},
        {"(x) /N 1 0 0 m 1 1 l S /M 0 0 m S", "m 0 0|l 1 1|S|m 0 0|S", "80410503"},
        {"1 2 /X gs 3 4 m S", "m 3 4|S", "8041050D 80410503"},
        // One stack slot holding names in turn: the same, longer, shorter, after numbers.
        {"/T1 BMC EMC /T1 BMC EMC /T1x BMC EMC /T BMC EMC 0 0 m S /T1 BMC EMC",
         "BMC T1 0|EMC|BMC T1 0|EMC|BMC T1x 0|EMC|BMC T 0|EMC|m 0 0|S|BMC T1 0|EMC", ""},
        {"[1 [2 3] 4] 0 d [(x) 2] 5 6 7 8 re f", "d 6 1 0 2 3 0 4 0|re 5 6 7 8|nz|f", "80410503 80410504"},
        {"1 2 3 4 5 6 7 cm 9 w", "w 9", "80410503"},
        {"/T <</A (x) /B [1]>> BDC (s) /T2 BMC EMC EMC", "BMC T 8 k10|BMC T2 0|EMC|EMC", "80410503"},
        // Graphics-object state machine.
        {"10 10 m BT 0 0 l ET S", "m 10 10|BT|l 0 0|ET|S", "8041051A 8041051A"},
        {"BT ET ET", "BT|ET", "0041851A"},
        {"h", "", "00418514"},
        {"f", "", "00410518"},
        {"0 0 l S", "m 0 0|l 0 0|S", "80410514"},
        {"0 0 m q S", "m 0 0|S", "00410516"},
        {"BT 0 0 10 10 re ET", "BT|re 0 0 10 10|ET|n", "8041051A 00410516"},
        {"BT 0 0 10 10 re f (x) Tj ET",
         "BT|re 0 0 10 10|ET|nz|f|BT|Tm 1,0,0,1,0,0|ET", "8041051A 80410513 80410512"},
        {"BT BT ET", "BT|Tm 1,0,0,1,0,0|ET", "0041851A"},
        {"BT q Q ET", "BT|ET", "0041851A 0041851A"},
        {"q BT Q ET", "BT|ET", "8041051A"},
        {"BT f ET", "BT|ET", "8041051A"},
        {"BT h ET", "BT|ET", "8041051A 80410514"},
        {"(a) Tj", "BT|ET", "80410512 80410513"},
        {"1 1 Td", "BT|ET", "80410512 80410513"},
        {"BT /Im1 Do ET", "BT|ET", "80410513 8041050F 0041851A"},
        // Operand checks.
        {"3 J 1 J", "J 1", "8041050A"},
        {"-1 w 2 w", "w 0|w 2", "8041050A"},
        {"150 i -3 i 7 i", "i 100|i 0|i 7", "8041050A 8041050A"},
        {"[1 2 3] 0 d 5 d [] 0 d", "d 3 1 2 3 0|d 0 null 5|d 0 0", ""},
        {"[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17] 0 d", "", "8041050A"},
        {"1 0 d", "", "80410508"},
        {"/N 1 Tf", "Tf N 1", "8041050B"},
        {"1 1 Tf", "", "80410507"},
        {"1 Tj", "BT|ET", "80410512 80410506 80410513"},
        {"1 TJ", "BT|ET", "80410512 80410508 80410513"},
        {"1 CS 1 cs 1 gs 1 ri 1 sh 1 Do 1 BMC 1 MP", "", "80410507 80410507 80410507 80410507 80410507 80410507 "
                                                         "80410507 80410507"},
        {"/Tag << /MCID 3 >> BDC EMC", "BMC Tag 4 k10|EMC", ""},
        {"/Tag /P1 BDC EMC", "BMC Tag 1 k7|EMC", ""},
        {"<< /MCID 3 >> BDC", "", "80410504"},
        {"/Tag 1 BDC", "", "80410509 80410507"},
        {"/Tag << >> DP", "MP Tag 2", ""},
        {"I rl 1 I", "", "80410502 80410502 80410502"},
        {"ID EI", "", "80410502 80410502"},
        {"Q", "", "80410321"},
        {"/X gs", "", "8041050D"},
        {"/X cs", "", "8041050C"},
        {"1 sc", "", ""},
        {"/DeviceRGB cs 1 sc", "", "80410503"},
        {"/P0 scn", "", "8041050E"},
        // Unknown words end the parse; inside a compatibility section they are skipped.
        {"0 0 m foo 1 1 l S", "m 0 0|n", "80410502 00410516"},
        {"BX 0 0 m 1 2 foo 1 1 l S EX", "m 0 0|l 1 1|S", ""},
        {"BX EX foo 0 0 m", "", "80410502"},
        // Path construction.
        {"0 0 m 1 1 2 2 v 3 3 4 4 y S", "m 0 0|c 0 0 1 1 2 2|c 3 3 4 4 4 4|S", ""},
        {"0 0 m 5 c S", "m 0 0|c 0 0 0 0 0 0|S", "80410503"},
        {"1 2 re f", "re 0 0 0 0|nz|f", "80410503"},
        {"0 0 m 1 1 l b*", "m 0 0|l 1 1|h|eo|B", ""},
        {"0 0 m W* n", "m 0 0|eo|W|n", ""},
    };
    for (auto const& c : cases) {
        // A new fixture for each row keeps reports from leaking into the next one, as the codes
        // are compared as a complete list.
        CDocFixture fx;
        // Several rows expect codes with the top bit clear, such as 00410516, which a level
        // limited to errors would not record.
        fx.handler.SetReportingLevel(RUV::CErrorHandler::eReportAll);
        auto p = fx.Parse(c.content);
        std::string log = p->Joined();
        // A case may list codes after the log joined with "|0|".
        std::string expectedLog = c.log;
        std::string expectedCodes = c.codes;
        if (expectedCodes.rfind("0|", 0) == 0) {
            expectedLog += "|" + expectedCodes.substr(2);
            expectedCodes.clear();
        }
        EXPECT_EQ(log, expectedLog) << c.content;
        EXPECT_EQ(Codes(fx.handler), expectedCodes) << c.content;
    }
}

// The path moves the dispatch makes without ApplyPlacement (m or re opening a path in a
// page description, path operators and painting in a path object) beside the moves next
// to them that still take the general way: a path left open by a text object, a
// clipping path, a paint with no path, paths in a text object.
TEST(ContentParser, PathPlacementAtEveryGraphicsObject)
{
    // Painting with no path logs nothing, so "f 0 0 1 1 re f S" shows one f and gives 00410518
    // twice, for the first f and for the S. A path begun inside a text object outlives the ET: in
    // "BT 0 0 m ET f" the f still finds it and paints it.
    SCase const cases[] = {
        {"0 0 1 1 re f", "re 0 0 1 1|nz|f", ""},
        {"0 0 1 1 re 2 2 1 1 re 5 5 m 6 6 l h f*", "re 0 0 1 1|re 2 2 1 1|m 5 5|l 6 6|h|eo|f", ""},
        {"0 0 m 1 1 l S 0 0 1 1 re B 0 0 1 1 re n", "m 0 0|l 1 1|S|re 0 0 1 1|nz|B|re 0 0 1 1|n", ""},
        {"0 0 1 1 re W n 0 0 1 1 re f", "re 0 0 1 1|nz|W|n|re 0 0 1 1|nz|f", ""},
        {"0 0 1 1 re W 2 2 m n", "re 0 0 1 1|nz|W|m 2 2|n", ""},
        {"0 0 1 1 re 1 0 0 rg f", "re 0 0 1 1|nz|f", ""},
        {"f 0 0 1 1 re f S", "re 0 0 1 1|nz|f", "00410518 00410518"},
        {"0 0 l 1 1 l S", "m 0 0|l 0 0|l 1 1|S", "80410514"},
        {"BT 0 0 m ET 1 1 2 2 re f", "BT|m 0 0|ET|re 1 1 2 2|nz|f", "8041051A 8041051A"},
        {"BT 0 0 m ET f", "BT|m 0 0|ET|nz|f", "8041051A 8041051A"},
        {"BT 0 0 1 1 re 2 2 m f ET", "BT|re 0 0 1 1|m 2 2|ET|nz|f", "8041051A 8041051A 80410513 0041851A"},
        {"0 0 1 1 re BT ET f", "re 0 0 1 1|BT|ET|nz|f", "8041051A"},
        {"0 0 1 1 re q f Q", "re 0 0 1 1|nz|f", "00410516"},
    };
    for (auto const& c : cases) {
        CDocFixture fx;
        fx.handler.SetReportingLevel(RUV::CErrorHandler::eReportAll);
        auto p = fx.Parse(c.content);
        EXPECT_EQ(p->Joined(), c.log) << c.content;
        EXPECT_EQ(Codes(fx.handler), c.codes) << c.content;
        // Whatever was left open or out of order in a row, the parser must be back at page level
        // when the parse is over.
        EXPECT_EQ(p->GetGraphicsObject(), PDF::CContentParserBase::ePageDescription) << c.content;
    }
}

// The work bound counts every operator: a parse of exactly the bound's operators ends
// well, one more stops at that operator with one report.
TEST(ContentParser, OperatorBoundAtItsEdge)
{
    // The content has four operators: m, l, l and S. A limit of 4 lets it finish; with a limit of
    // 3 the S is the one too many.
    for (int64_t const nLimit : {int64_t{4}, int64_t{3}}) {
        CDocFixture fx;
        fx.handler.SetReportingLevel(RUV::CErrorHandler::eReportAll);
        PDF::CByteStreamPtr const pStream = Bytes("0 0 m 1 1 l 2 2 l S");
        CRecorder parser(&fx.document, pStream.get(), PDF::CRect(0, 0, 612, 792), 0, nullptr);
        parser.SetOperatorLimit(nLimit);
        PDF::CParserContext context(&fx.document, fx.page.GetResources());
        bool const b = parser.ParseContent(&context, false);
        EXPECT_EQ(b, nLimit == 4) << nLimit;
        EXPECT_EQ(parser.IsOverWorkBound(), nLimit == 3) << nLimit;
        // The count is 4 in both runs because the operator that breaks the limit is counted before
        // it is refused.
        EXPECT_EQ(parser.GetOperatorCount(), 4) << nLimit;
        // The refused S does not paint. The path that is still open is then ended with n, just as
        // at an ordinary end of content.
        EXPECT_EQ(parser.Joined(), nLimit == 4 ? "m 0 0|l 1 1|l 2 2|S" : "m 0 0|l 1 1|l 2 2|n") << nLimit;
        EXPECT_EQ(fx.handler.Count(0x8041051B), nLimit == 3 ? 1 : 0) << nLimit;
    }
}

TEST(ContentParser, PlacementReportProperties)
{
    CDocFixture fx;
    // The second ET meets the page description and the l meets a text object. The report names the
    // state in which the operator arrived, not the one the parser moves to.
    fx.Parse("BT ET ET 0 0 m BT 1 1 l ET n");
    auto const* r = fx.handler.Find(0x0041851A);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Property("op"), "ET");
    EXPECT_EQ(r->Property("obj"), "page description");
    auto const* e = fx.handler.Find(0x8041051A);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Property("op"), "l");
    EXPECT_EQ(e->Property("obj"), "text object");
    fx.handler.m_records.clear();
    fx.Parse("3 J");
    ASSERT_TRUE(fx.handler.Has(0x8041050A));
    // Only the first character is compared, so the test does not depend on how the number is
    // written out after the 3.
    EXPECT_EQ(fx.handler.Find(0x8041050A)->Property("value").substr(0, 1), "3");
}

TEST(ContentParser, OperandStackGrowthAndOverflow)
{
    CDocFixture fx;
    std::string many;
    // 20477 numbers and the two of m: 20479 operands reach the operator.
    for (int i = 0; i < 20477; ++i)
        many += "1 ";
    auto p = fx.Parse(many + "0 0 m S");
    // The operator sees its two operands; the rest are reported at the end.
    EXPECT_EQ(p->Joined(), "m 0 0|S");
    // The capacity is one more than the 20479 operands that are accepted.
    EXPECT_EQ(p->m_nOperandCapacity, 20480);
    EXPECT_TRUE(fx.handler.Has(0x80410503));
    EXPECT_FALSE(fx.handler.Has(0x80410504));
    fx.handler.m_records.clear();
    // One more number makes 20480 operands, which no longer fit. The parse then gives up with
    // 80410504 and neither the m nor the S reaches its callback, unlike the leftover operands
    // above, which are only reported at the end.
    auto q = fx.Parse(many + "1 0 0 m S");
    EXPECT_EQ(q->Joined(), "");
    EXPECT_TRUE(fx.handler.Has(0x80410504));
}

TEST(ContentParser, ColoursPatternsAndText)
{
    // The extra objects are numbered from 4: P0 is an uncoloured tiling pattern (PaintType 2), P1
    // a coloured one (PaintType 1), and F1 a font with a width of 500 for each of its 256 codes.
    CDocFixture fx("<< /ColorSpace << /CS0 [/Pattern /DeviceRGB] >> /Pattern << /P0 4 0 R /P1 5 0 R >> "
                   "/Font << /F1 6 0 R >> >>",
                   {"<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << >> "
                    "/Length 0 >>\nstream\n\nendstream",
                    "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << >> "
                    "/Length 0 >>\nstream\n\nendstream",
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 0 /LastChar 255 /Widths [" +
                        [] {
                            std::string w;
                            for (int i = 0; i < 256; ++i)
                                w += "500 ";
                            return w;
                        }() +
                        "] /Encoding /WinAnsiEncoding >>"});
    // An uncoloured pattern is painted in a colour of the underlying space, here DeviceRGB, so scn
    // takes three numbers beneath the pattern name.
    auto p = fx.Parse("/CS0 cs 0.1 0.2 0.3 /P0 scn");
    EXPECT_EQ(Codes(fx.handler), "");
    auto const& gs = p->m_GraphicsState;
    EXPECT_EQ(gs.m_fillColor.m_nCount, 3);
    EXPECT_DOUBLE_EQ(gs.m_fillColor.m_aComponents[0], 0.1);
    EXPECT_DOUBLE_EQ(gs.m_fillColor.m_aComponents[2], 0.3);
    EXPECT_TRUE(gs.m_fillPattern->IsDictionary() || gs.m_fillPattern->IsStream());
    // Two numbers are one too few for the three components of the underlying space, which is
    // reported as 80410503.
    auto q = fx.Parse("/CS0 cs 0.1 0.2 /P0 scn");
    EXPECT_TRUE(fx.handler.Has(0x80410503));
    fx.handler.m_records.clear();
    // A coloured pattern brings its own colours, so the same colour space now takes no numbers and
    // the component count is 0.
    auto r = fx.Parse("/CS0 cs /P1 scn");
    EXPECT_EQ(Codes(fx.handler), "");
    EXPECT_EQ(r->m_GraphicsState.m_fillColor.m_nCount, 0);
    // Both g and k set the fill colour, so the later k decides it, while RG touches only the
    // stroke colour. In the CMYK colour, index 3 is the black component.
    auto s = fx.Parse("0.5 g 1 0 0 RG 0 0 0 1 k");
    EXPECT_EQ(s->m_GraphicsState.m_pStrokeColorSpace->GetType(), DOC::CColorSpace::eDeviceRGB);
    EXPECT_EQ(s->m_GraphicsState.m_pFillColorSpace->GetType(), DOC::CColorSpace::eDeviceCMYK);
    EXPECT_EQ(s->m_GraphicsState.m_fillColor.m_aComponents[3], 1);

    // Text advance: widths 500 at 10 points, Tc 1, Tw 2 on the space: 6 + 8 + 6.
    auto t = fx.Parse("BT /F1 10 Tf 1 Tc 2 Tw (a b) Tj ET");
    EXPECT_NEAR(t->m_GraphicsState.m_textMatrix.e, 20, 1e-9);
    // Horizontal scaling of 50 percent applies to the character and word spacing as well as to the
    // glyph widths, so the advance of 20 becomes 10 and not just the glyph part of it.
    auto u = fx.Parse("BT /F1 10 Tf 1 Tc 2 Tw 50 Tz (a b) Tj ET");
    EXPECT_NEAR(u->m_GraphicsState.m_textMatrix.e, 10, 1e-9);
    EXPECT_NEAR(u->m_GraphicsState.m_dHorizScaling, 0.5, 1e-12);
    // TJ numbers are thousandths of the font size and are subtracted: 1000 at 12 points moves back
    // 12, and -250 moves on by 3. Each letter adds 6, so the text ends at 3. The number in the log
    // is the count of array elements.
    auto v = fx.Parse("BT /F1 12 Tf [1000] TJ [(a) -250 (b)] TJ ET");
    EXPECT_EQ(v->Joined(), "BT|Tf F1 12|TJ 1|TJ 3|ET");
    EXPECT_NEAR(v->m_GraphicsState.m_textMatrix.e, -12 + 6 + 3 + 6, 1e-9);
    // T* moves down by the leading, to -14. TD moves up by 4 and sets the leading to -4, so the
    // next T* also moves up by 4 and the line ends at -6.
    auto w = fx.Parse("BT 14 TL T* 3 4 TD T* ET");
    EXPECT_NEAR(w->m_GraphicsState.m_lineMatrix.f, -14 + 4 + 4, 1e-9);
    EXPECT_NEAR(w->m_GraphicsState.m_dLeading, 4, 1e-12);
    // Both quote operators start a new line before showing text, which makes two steps of 5 and a
    // line position of -10. The double quote also stores its two numbers as word and character
    // spacing, and both are logged as a plain Tj.
    auto x = fx.Parse("BT /F1 10 Tf 5 TL 1 2 (a) \" (b) ' ET");
    EXPECT_EQ(x->Joined(), "BT|Tf F1 10|Tj a|Tj b|ET");
    EXPECT_EQ(x->m_GraphicsState.m_dWordSpacing, 1);
    EXPECT_EQ(x->m_GraphicsState.m_dCharSpacing, 2);
    EXPECT_NEAR(x->m_GraphicsState.m_lineMatrix.f, -10, 1e-9);
    // No font: nothing shown; size 0: nothing shown.
    auto y = fx.Parse("BT (a) Tj /F1 0 Tf (a) Tj [(a)] TJ ET");
    EXPECT_EQ(y->Joined(), "BT|Tf F1 0|ET");
    // Saves keep the text-object serial.
    auto z = fx.Parse("q BT Q ET");
    EXPECT_LT(z->m_GraphicsState.m_iTextObject, 0);
}

// A CMap encoding double: bytes below 0x80 are one-byte codes, others start two-byte
// codes whose CID is the code's low 15 bits.
class CTestCMap : public PDF::CSimpleEncoding {
public:
    explicit CTestCMap(bool bVertical) : PDF::CSimpleEncoding(false), m_bVertical(bVertical) {}
    char const* GetName() const override { return "Test-CMap"; }
    bool IsVertical() const override { return m_bVertical; }
    // The value 0xFFFF says that a byte is not a code on its own, so the text loop has to read it
    // together with the next byte.
    int GetCID1(unsigned short n) const override { return n < 0x80 ? n : 0xFFFF; }
    // The bytes 0x81 0x02 form the code 0x8102, whose low 15 bits give CID 0x102. The marker
    // 0xFFFF is passed through unmasked, as it would otherwise turn into the valid-looking CID
    // 0x7FFF.
    int GetCID2(unsigned short n) const override { return n == 0xFFFF ? 0xFFFF : (n & 0x7FFF); }
    bool m_bVertical;
};

// Widths depend on the CID range, 1000 below 0x80 and 500 above, so the total advance shows
// whether the bytes were split into the right codes.
class CTestCIDFont : public PDF::CFont {
public:
    explicit CTestCIDFont(bool bVertical) : m_encoding(bVertical) {}
    bool IsCID() const override { return true; }
    // The encoding is a member of the font, so the pointer is valid only as long as the font and
    // must not be deleted by the caller.
    PDF::CEncoding* GetEncoding() override { return &m_encoding; }
    double GetW0(int cid) override { return cid < 0x80 ? 1000 : 500; }
    // A negative vertical advance moves the text down the y axis, one full font size for each
    // glyph.
    double GetW1(int) override { return -1000; }
    PDF::IToUnicode* GetToUnicode() override { return nullptr; }
    PDF::CToUnicode* CreateToUnicode() override { return nullptr; }
    double OnGetSpaceWidth() override { return 0; }
    CTestCMap m_encoding;
};

// Makes protected members of the parser reachable, so tests can set up a state by hand and call
// the text callbacks directly without running any content.
class CTextProbe : public PDF::CContentParser {
public:
    using PDF::CContentParser::CContentParser;
    using PDF::CContentParser::m_GraphicsState;
    using PDF::CContentParser::OnAdjustment;
    using PDF::CContentParser::OnText;
};

// The colour operators fill one colour of the parser: each colour set has exactly its
// own components, every component past the count zero, whatever colour came before
// (a long one, a pattern's, a colour cut short by missing operands).
TEST(ContentParser, ColourOperatorsLeaveNothingOfTheLastColour)
{
    // CS0 is a pattern space over CMYK, CS1 a pattern space with no underlying space, and CS2 a
    // DeviceN space with six components, the longest colour used here.
    CDocFixture fx("<< /ColorSpace << /CS0 [/Pattern /DeviceCMYK] /CS1 [/Pattern] /CS2 [/DeviceN [/a /b /c /d /e /f] "
                   "/DeviceRGB 4 0 R] >> /Pattern << /P0 5 0 R /P1 6 0 R >> >>",
                   {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>",
                    "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << >> "
                    "/Length 0 >>\nstream\n\nendstream",
                    "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << >> "
                    "/Length 0 >>\nstream\n\nendstream"});
    // Rows set a longer or different colour first and then the one that counts. A colour operator
    // short of operands changes nothing: after "1 1 1 1 k 0.5 0.5 rg" the four CMYK components are
    // still in place.
    struct {
        char const* content;
        bool bFill;
        std::vector<double> expected;
    } const cases[] = {
        {"0.25 g", true, {0.25}},
        {"0 0 0 1 k 0.5 g", true, {0.5}},
        {"0.1 0.2 0.3 0.4 K 0.7 G", false, {0.7}},
        {"0.1 0.2 0.3 0.4 k 0.00001 -0.5 .75 rg", true, {0.00001, -0.5, 0.75}},
        {"0 0 0 1 k 0.9 0.8 0.7 RG", false, {0.9, 0.8, 0.7}},
        {"/CS2 cs 1 2 3 4 5 6 sc 0.5 g", true, {0.5}},
        {"/CS2 cs 1 2 3 4 5 6 scn", true, {1, 2, 3, 4, 5, 6}},
        {"/CS2 CS 6 5 4 3 2 1 SCN /CS2 CS 0.125 0.25 0.375 0.5 0.625 0.75 SC", false,
         {0.125, 0.25, 0.375, 0.5, 0.625, 0.75}},
        {"/CS0 cs 0.1 0.2 0.3 0.4 /P0 scn", true, {0.1, 0.2, 0.3, 0.4}},
        {"0 0 0 1 k /CS0 cs /P1 scn", true, {}},
        {"/CS1 cs 1 0 0 1 k /CS1 cs /P1 scn", true, {}},
        {"0.1 0.2 0.3 0.4 k /CS0 cs 0.5 /P0 scn 1 g", true, {1}},
        {"1 1 1 1 k 0.5 0.5 rg", true, {1, 1, 1, 1}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.content);
        auto p = fx.Parse(c.content);
        CGraphicsState const& gs = p->m_GraphicsState;
        PDF::CColor const& color = c.bFill ? gs.m_fillColor : gs.m_strokeColor;
        ASSERT_EQ(color.m_nCount, static_cast<int>(c.expected.size()));
        // The loop runs to the full array size and not just to the count, as stale values hide
        // past the count. After "0 0 0 1 k 0.5 g" the 1 at index 3 has to be zero again.
        for (int i = 0; i < PDF::CColor::c_nMaxComponents; ++i)
            EXPECT_EQ(color.m_aComponents[i], i < color.m_nCount ? c.expected[static_cast<size_t>(i)] : 0.0) << i;
    }
}

TEST(ContentParser, CidFontAdvance)
{
    for (bool bVertical : {false, true}) {
        // The font is declared before the probe that points to it, and is therefore destroyed
        // after it.
        CTestCIDFont font(bVertical);
        CTextProbe probe(nullptr, nullptr, PDF::CRect::Null, 0);
        // No Tf operator runs in this test, so the font, its size and the two flags that pick the
        // text path have to be set together by hand. They must agree with the font, which is why
        // the vertical flag is taken from the same variable.
        auto& gs = probe.m_GraphicsState;
        gs.m_pFont = &font;
        gs.m_bCIDFont = true;
        gs.m_bVertical = bVertical;
        gs.m_dFontSize = 10;
        gs.m_dCharSpacing = 1;
        gs.m_dWordSpacing = 2;
        // " " (one byte, word spacing), 0x81 0x02 (two bytes, CID 0x102), "A".
        PDF::CString s;
        // The last byte, 0x90, starts a two-byte code that has no second byte. The second byte
        // counts as zero, so the code is 0x9000 and the CID 0x1000, and nothing past the end of
        // the string is read.
        unsigned char const bytes[] = {' ', 0x81, 0x02, 'A', 0x90};
        s.Copy(bytes, sizeof bytes);
        probe.OnText(s);
        if (!bVertical) {
            // (1 + 2 + 10) + (1 + 5) + (1 + 10) + (1 + 5: a last lead byte alone, CID 0x1000)
            EXPECT_NEAR(gs.m_textMatrix.e, 13 + 6 + 11 + 6, 1e-9);
            EXPECT_NEAR(gs.m_textMatrix.f, 0, 1e-12);
        } else {
            // Each glyph moves by -10 + Tc (+ Tw on the space) along the y axis.
            EXPECT_NEAR(gs.m_textMatrix.f, (-10 + 1 + 2) + (-10 + 1) * 3, 1e-9);
            EXPECT_NEAR(gs.m_textMatrix.e, 0, 1e-12);
            // In vertical writing an adjustment acts along y: 1000 thousandths at size 10 moves
            // the position down by another 10, while x stays as it is.
            probe.OnAdjustment(1000);
            EXPECT_NEAR(gs.m_textMatrix.f, -7 - 27 - 10, 1e-9);
        }
    }
}

TEST(ContentParser, SaveStackCapKeepsPairing)
{
    CDocFixture fx;
    std::string content;
    // Saves beyond the cap must still be counted. If they were simply dropped, the 5000 Q
    // operators would run out of partners, and the surplus ones would be reported as 80410321, as
    // a lone Q is.
    for (int i = 0; i < 5000; ++i)
        content += "q ";
    content += "2 w ";
    for (int i = 0; i < 5000; ++i)
        content += "Q ";
    auto p = fx.Parse(content);
    EXPECT_EQ(Codes(fx.handler), "");
    // The width of 2 was set at the deepest level, so finding 1 here shows that the outermost
    // state came back in the end.
    EXPECT_EQ(p->m_GraphicsState.m_dLineWidth, 1);
    EXPECT_EQ(p->GetSaveDepth(), 0);
    // Saves without a matching Q stay on the stack when the content ends, so the depth can still
    // be read after the parse. Below the cap the depth and the number of stored states are the
    // same.
    auto q = fx.Parse("q q q Q");
    EXPECT_EQ(q->GetSaveDepth(), 2);
    EXPECT_EQ(q->m_GraphicsStateStack.size(), 2u);
}

TEST(ContentParser, OptionalContentAndMarkedContentOverflow)
{
    std::string const resources =
        "<< /Properties << /Off 4 0 R /On 5 0 R >> /XObject << /Fm 6 0 R >> >>";
    std::vector<std::string> const extra = {
        "<< /Type /OCG /Name (off) >>",
        "<< /Type /OCG /Name (on) >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC 4 0 R /Length 11 >>\nstream\n0 0 1 1 re f\nendstream",
    };
    // These objects are put together by hand because hiding depends on the catalog: its default
    // configuration lists object 4 as OFF, so that group is hidden and object 5 is visible. The
    // form, object 6, belongs to the hidden group through its own OC entry.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R 5 0 R] /D << /OFF [4 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources + " >>",
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::OpenBytes(document, "oc.pdf", pdfdoctest::MakePdf(objects)));
    PDF::CPage page = document.GetPage(1);
    // The stream and the context end with the lambda, so callers should only read what the
    // recorder has kept and not parse with it again. The flag to ignore optional content has to be
    // set before the parse starts.
    auto parse = [&](std::string const& content, bool bIgnore = false) {
        PDF::CByteStreamPtr const s = Bytes(content);
        auto p = std::make_unique<CRecorder>(&document, s.get(), PDF::CRect(0, 0, 612, 792), 0, nullptr);
        p->m_bIgnoreOptionalContent = bIgnore;
        PDF::CParserContext context(&document, page.GetResources());
        p->ParseContent(&context, false);
        return p;
    };
    // Hidden content is still parsed: the rectangle and the marked-content calls are logged, but
    // the f becomes n, so the path is dropped without paint. The form in the same section leaves
    // no entry at all.
    EXPECT_EQ(parse("/OC /Off BDC 0 0 1 1 re f /Fm Do EMC")->Joined(), "BMC OC 1 k7|re 0 0 1 1|nz|n|EMC");
    EXPECT_EQ(parse("/OC /On BDC 0 0 1 1 re f EMC")->Joined(), "BMC OC 1 k7|re 0 0 1 1|nz|f|EMC");
    // No marked content surrounds this call; the form is hidden by its own OC entry.
    EXPECT_EQ(parse("/Fm Do")->Joined(), "");
    EXPECT_EQ(parse("/Fm Do", true)->Joined(), "form Fm|re 0 0 1 1|nz|f");
    EXPECT_EQ(parse("/OC /Off BDC 0 0 1 1 re f EMC", true)->Joined(), "BMC OC 1 k7|re 0 0 1 1|nz|f|EMC");

    // Levels begun past the visibility stack's capacity end first, so the hidden group
    // stays hidden.
    std::string content = "/OC /Off BDC ";
    // Sixty levels inside the hidden section go past what the visibility stack can hold. If ending
    // them removed stored entries too early, the hidden section would be gone before its own EMC,
    // and the first S would paint.
    for (int i = 0; i < 60; ++i)
        content += "/X BMC ";
    for (int i = 0; i < 60; ++i)
        content += "EMC ";
    content += "0 0 1 1 re S EMC 0 0 1 1 re S EMC";
    auto p = parse(content);
    auto const& log = p->Log();
    ASSERT_GE(log.size(), 4u);
    // Counted from the end, the last six entries are the two rectangles, each with its painting
    // call and an EMC. The first S was turned into n because the section is still hidden; the
    // second, after the EMC that closes it, paints.
    EXPECT_EQ(log[log.size() - 6], "re 0 0 1 1");
    EXPECT_EQ(log[log.size() - 5], "n");
    EXPECT_EQ(log[log.size() - 4], "EMC");
    EXPECT_EQ(log[log.size() - 2], "S");
    // The content has one EMC more than it has begins, and the level must stop at 0 and not go
    // negative.
    EXPECT_EQ(p->m_iVisibility, 0);
}

TEST(ContentParser, InlineImages)
{
    // CS1 is an indexed space with one component for each pixel and CS2 a CalRGB space with three,
    // which the parser has to look up in the resources before it can tell how many bytes the image
    // takes.
    CDocFixture fx("<< /ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <000000FFFFFF>] "
                   "/CS2 [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >> >>");
    // For unfiltered images the length comes from the dictionary, with rows rounded up to whole
    // bytes: 3 CMYK pixels at 4 bits are 48 bits or 6 bytes, and 2 rows make 12. For filtered ones
    // the length is that of the encoded data with its end marker, so 24 hex digits and the closing
    // bracket make 25. The run-length literal is split in two because the letters after the escape
    // would otherwise be read as more hex digits.
    struct {
        std::string content;
        std::string log;
        std::string codes;
        size_t nData;
    } const cases[] = {
        // 2 x 2 gray: 4 bytes, "EI" inside the data is not the end.
        {"BI /W 2 /H 2 /BPC 8 /CS /G ID EI\x01\x02 EI 0 0 m S", "BI 4|m 0 0|S", "", 4},
        {"BI /W 2 /H 2 /BPC 8 /CS /RGB /F /AHx ID 000102030405060708090A0B> EI", "BI 25", "", 25},
        {"BI /W 8 /H 2 /IM true /F [/AHx] ID 0F F0> EI", "BI 6", "", 6},
        {"BI /W 4 /H 1 /BPC 8 /CS /CS1 ID abcd EI", "BI 4", "", 4},
        // Sizes follow the resolved colour space and the depth.
        {"BI /W 2 /H 1 /BPC 8 /CS /CS2 ID abcdef EI", "BI 6", "", 6},
        {"BI /W 2 /H 1 /BPC 16 /CS /G ID abcd EI", "BI 4", "", 4},
        {"BI /W 3 /H 2 /BPC 4 /CS /CMYK ID abcdefghijkl EI", "BI 12", "", 12},
        {"BI /W 4 /H 1 /BPC 8 /ColorSpace /DeviceGray /Filter /ASCIIHexDecode ID 01> EI", "BI 3", "80410218", 3},
        {"BI /W 4 /H 1 /BPC 8 /CS /G /F /RL ID \x03" "abcd\x80 EI", "BI 6", "", 6},
        {"BI /W 2 /H 2 /BPC 8 /CS /G /F /Foo ID abcd EI", "", "80410503", 0},
        {"BI /W 2 /H 2 /BPC 8 /CS /G", "", "80410503", 0},
        // A damaged end: the recovery scan finds EI after the next white space.
        {"BI /W 1 /H 1 /BPC 8 /CS /G ID abc EI 0 0 m S", "BI 1|m 0 0|S", "", 1},
    };
    for (auto const& c : cases) {
        // The fixture is shared by all rows here, so the reports of the previous row have to be
        // removed first.
        fx.handler.m_records.clear();
        auto p = fx.Parse(c.content);
        EXPECT_EQ(p->Joined(), c.log) << c.content;
        std::string codes = Codes(fx.handler);
        // The unknown filter has its own report from the object layer.
        if (c.codes == "80410503")
            EXPECT_NE(codes.find("80410503"), std::string::npos) << c.content << " " << codes;
        else
            EXPECT_EQ(codes, c.codes) << c.content;
        EXPECT_EQ(p->m_lastImage.size(), c.nData) << c.content;
    }
    auto q = fx.Parse("BI /W 2 /H 2 /BPC 8 /CS /G ID EI\x01\x02 EI");
    // Comparing the bytes themselves, and not only their number, proves that the EI at the start
    // of the data was kept as image data.
    EXPECT_EQ(q->m_lastImage, std::string("EI\x01\x02"));
    EXPECT_FALSE(q->m_bNothingPainted);
}

TEST(ContentParser, GraphicsStateDictionaries)
{
    // Objects are numbered from 4: G1 is 4, F1 is 5, G2 is 6, G3 is 7, and the Courier font in
    // object 8 has no name in the font resources.
    CDocFixture fx("<< /Font << /F1 5 0 R >> /ExtGState << /G1 4 0 R /G2 6 0 R /G3 7 0 R >> >>",
                   {"<< /Type /ExtGState /LW 2 /CA 0.5 /ca 0.25 /D [[3 2] 1] /OP true /BM [/Foo /Multiply] "
                    "/SMask /Luminosity /TK false /LC 1 /FL 3 /RI /Saturation /Font [5 0 R 12] >>",
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                    "<< /D [[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20] 0] /Font [8 0 R 9] /SMask /None >>",
                    "<< /Font [5 0 R 1 2] /D [[] 0] /SMask << /S /Alpha /G 4 0 R >> >>",
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>"});
    auto p = fx.Parse("/G1 gs");
    // Entries that have an operator of their own go through the same callbacks as that operator,
    // so the log reads as if w, d, J, i and Tf had been used. The others have no callback in the
    // log and are checked in the state below.
    EXPECT_EQ(p->Joined(), "w 2|d 2 3 2 1|J 1|i 3|Tf F1 12");
    auto const& gs = p->m_GraphicsState;
    EXPECT_EQ(gs.m_dStrokeAlpha, 0.5);
    EXPECT_EQ(gs.m_dFillAlpha, 0.25);
    EXPECT_TRUE(gs.m_bStrokeOverprint);
    EXPECT_FALSE(gs.m_bFillOverprint);
    // The blend mode array names an unknown mode first, so the known Multiply after it is taken.
    EXPECT_EQ(gs.m_iBlendMode, 1);
    EXPECT_FALSE(gs.m_bKnockout);
    EXPECT_EQ(gs.m_iRenderingIntent, 2);
    EXPECT_EQ(gs.m_dFontSize, 12);
    EXPECT_NE(gs.m_pFont, nullptr);

    // A font that has no name in the resources is used without being added to them.
    CObjectPtr const pFonts = fx.page.GetResources()->GetEntry("Font");
    int const nBefore = pFonts->GetSize();
    auto q = fx.Parse("/G2 gs");
    // A dash array of 20 entries from a dictionary is cut to the first 16, whereas the d operator
    // refuses 17 entries altogether. No Tf is logged, as the font has no resource name to pass on,
    // yet it is set in the state.
    EXPECT_EQ(q->Joined(), "d 16 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 0");
    EXPECT_EQ(pFonts->GetSize(), nBefore);
    ASSERT_NE(q->m_GraphicsState.m_pFont, nullptr);
    EXPECT_EQ(q->m_GraphicsState.m_dFontSize, 9);
    // Using the font must not mark the document as changed, or merely reading a page would alter
    // the file.
    EXPECT_FALSE(fx.document.GetFile()->GetObject(3, 0)->IsDirty());
    auto r = fx.Parse("/G3 gs");
    // The Font array in G3 has three elements where two are expected, so it is passed over and no
    // Tf appears. The empty dash array is valid and gives a solid line.
    EXPECT_EQ(r->Joined(), "d 0 0");
    EXPECT_TRUE(r->m_GraphicsState.m_softMask->IsDictionary());
}

// Builds a document with n forms that call one another in a row. With bLoop the last form calls
// the first one again and then paints, so a paint in the log also proves that parsing went on
// after the refused call.
std::string FormChain(int n, bool bLoop)
{
    // Objects from 4: form i invokes form i + 1; the last one paints (or loops back).
    std::vector<std::string> forms;
    for (int i = 0; i < n; ++i) {
        int const obj = 4 + i;
        bool const bLast = i == n - 1;
        std::string const content = bLast ? (bLoop ? "/Fx Do 0 0 1 1 re f" : "0 0 1 1 re f") : "/Fx Do";
        std::string const next =
            bLast ? (bLoop ? "/Resources << /XObject << /Fx 4 0 R >> >>" : "")
                  : "/Resources << /XObject << /Fx " + std::to_string(obj + 1) + " 0 R >> >>";
        forms.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] " + next +
                        " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    // An object's position in the list is its number. The catalog, page tree and page take 1 to 3,
    // which is why the first form is object 4, and adding an object before the forms would break
    // their references.
    return pdfdoctest::MakePdf([&] {
        std::vector<std::string> o = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                      "/Resources << /XObject << /Fx 4 0 R >> >> >>"};
        o.insert(o.end(), forms.begin(), forms.end());
        return o;
    }());
}

TEST(ContentParser, FormsNestingAndRecursion)
{
    // The third value is the number of 8041080E reports, raised both for a form that calls itself
    // and for one nested too deeply. Sixty-four forms still paint; in a chain of 65 the last one,
    // which is the only one that paints, is refused. Because the chain stops at that point, 300
    // forms also give a single report.
    struct {
        int n;
        bool bLoop;
        int nSelf;
        int nPaints;
    } const cases[] = {{3, false, 0, 1}, {3, true, 1, 1}, {1, true, 1, 1}, {64, false, 0, 1}, {65, false, 1, 0},
                       {300, false, 1, 0}};
    for (auto const& c : cases) {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::OpenBytes(document, "forms" + std::to_string(c.n) + ".pdf", FormChain(c.n, c.bLoop)));
        PDF::CPage page = document.GetPage(1);
        PDF::CByteStreamPtr const s = Bytes("/Fx Do");
        CRecorder p(&document, s.get(), PDF::CRect(0, 0, 612, 792), 0, nullptr);
        PDF::CParserContext context(&document, page.GetResources());
        // A refused form does not fail the parse: the rest of the content is still worth having,
        // and the report tells what was left out.
        EXPECT_TRUE(p.ParseContent(&context, false));
        EXPECT_EQ(handler.Count(0x8041080E), c.nSelf) << c.n;
        int nPaints = 0;
        for (auto const& l : p.Log())
            nPaints += l == "f" ? 1 : 0;
        EXPECT_EQ(nPaints, c.nPaints) << c.n;
        // The f is run by the parser of the innermost form, so what it painted has to be passed up
        // through all levels to the outermost one.
        EXPECT_EQ(p.IsNothingPainted(), c.nPaints == 0) << c.n;
    }
}

// Records the matrix and line width in force at each rectangle, across the nested parsers that run
// the forms.
class CCtmProbe : public CRecorder {
public:
    using CRecorder::CRecorder;
    std::vector<std::string> m_ctms;

protected:
    // Called for the parser of a nested form. The child has to be the same class, or its
    // rectangles would not be seen, and it is given this parser's log so that all levels write to
    // one list in order.
    PDF::CContentParser* OnCreate(PDF::CDocument* d, RUV::IBasicStream<unsigned char>* s, PDF::CRect const& r,
                                  int n) override
    {
        auto* p = new CCtmProbe(d, s, r, n, &Log());
        p->m_pParent = this;
        return p;
    }
    // This replaces the recorder's own callback, so no re entries appear in the log of this class.
    // The values go to the outermost parser, since a child's own list is not the one the test
    // reads.
    void OnRectangle(double, double, double, double) override
    {
        CCtmProbe* top = this;
        while (top->m_pParent)
            top = top->m_pParent;
        top->m_ctms.push_back(Matrix(m_GraphicsState.m_ctm) + " lw=" + Fmt(m_GraphicsState.m_dLineWidth));
    }
    CCtmProbe* m_pParent = nullptr;
};

TEST(ContentParser, FormMatrixResourcesAndState)
{
    CDocFixture fx("<< /XObject << /Fm 4 0 R /Empty 5 0 R /Im 6 0 R >> /ExtGState << /W5 7 0 R >> >>",
                   {"<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 10 10] /Length 30 >>\n"
                    "stream\n/W5 gs 0 0 1 1 re f 7 w /Im Do\nendstream",
                    "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream",
                    "<< /Type /XObject /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Length 1 >>\n"
                    "stream\nA\nendstream",
                    "<< /LW 5 >>"});
    // The rectangle after the form is there to catch state that leaks out of it: the form changes
    // both the matrix and the line width.
    PDF::CByteStreamPtr const s = Bytes("1 0 0 1 5 0 cm /Fm Do 0 0 1 1 re f");
    CCtmProbe p(&fx.document, s.get(), PDF::CRect(0, 0, 612, 792), 0, nullptr);
    PDF::CParserContext context(&fx.document, fx.page.GetResources());
    p.ParseContent(&context, false);
    // The form inherits the page's resources (ExtGState and image), its matrix goes in
    // front of the invoking CTM, and its state does not flow back.
    ASSERT_EQ(p.m_ctms.size(), 2u);
    // The form matrix scales by 2 and shifts by 10, then the page matrix adds 5 in x, which gives
    // 15 and 10. Joined in the other order, the x shift would be 20.
    EXPECT_EQ(p.m_ctms[0], "2,0,0,2,15,10 lw=5");
    // The form set the width to 5 and later to 7, and neither value reaches the page, where the
    // width is still 1.
    EXPECT_EQ(p.m_ctms[1], "1,0,0,1,5,0 lw=1");
    EXPECT_EQ(p.Joined(), "form Fm|w 5|nz|f|w 7|image Im|nz|f");
    EXPECT_EQ(Codes(fx.handler), "");

    // A form without content is reported as 80410515 and does not count as paint, whereas the
    // image below does, although it runs no painting operator.
    auto q = fx.Parse("/Empty Do");
    EXPECT_EQ(Codes(fx.handler), "80410515");
    EXPECT_TRUE(q->IsNothingPainted());
    auto r = fx.Parse("/Im Do");
    EXPECT_FALSE(r->IsNothingPainted());
}

TEST(ContentParser, PageRotationAndMarkedContentProperties)
{
    // The box is 100 wide and 200 high with its corner at (10, 20), and the matrix has to bring
    // that corner region back to the origin. At 90 degrees x becomes y - 20 and y becomes 110 - x.
    // Negative angles work, and an angle that is no multiple of 90 is treated as 0.
    struct {
        int nRotate;
        char const* ctm;
    } const cases[] = {{0, "1,0,0,1,-10,-20"}, {90, "0,-1,1,0,-20,110"}, {-90, "0,1,-1,0,220,-10"},
                       {180, "-1,0,0,-1,110,220"}, {45, "1,0,0,1,-10,-20"}};
    for (auto const& c : cases) {
        PDF::CContentOperand none;
        CTextProbe probe(nullptr, nullptr, PDF::CRect(10, 20, 110, 220), c.nRotate);
        // Reset alone sets up the starting matrix, so no document or content is needed here.
        probe.Reset(true);
        EXPECT_EQ(Matrix(probe.m_GraphicsState.m_ctm), c.ctm) << c.nRotate;
    }

    CDocFixture fx;
    PDF::CByteStreamPtr const s = Bytes("");
    CTextProbe probe(&fx.document, s.get(), PDF::CRect::Null, 0);
    // Makes an operand the way the test needs it, with the number stored both as an integer and as
    // a real, so it can be read as either.
    auto make = [](int kind, char const* name = "", double v = 0) {
        PDF::CContentOperand o;
        o.m_iKind = kind;
        o.m_Name = name;
        o.m_iValue = static_cast<int64_t>(v);
        o.m_dValue = v;
        return o;
    };
    using T = PDF::CScanner;
    // The value of a closing bracket is the number of operands in its group, both brackets
    // included: begin, name, number and end make 4. The parser finds the start of a group from it,
    // so the value has to match the list.
    std::vector<PDF::CContentOperand> good = {make(T::eTokenDictBegin), make(T::eTokenName, "MCID"),
                                              make(T::eTokenInteger, "", 3), make(T::eTokenDictEnd, "", 4)};
    CObjectPtr const p = probe.GetMCProperties(good.data(), 4);
    ASSERT_TRUE(p->IsDictionary());
    EXPECT_EQ(p->GetEntry("MCID")->GetIntegerValue(), 3);
    // Key and value are swapped, so a number stands where a name is needed. No usable object comes
    // back, and the error is reported as 80410502.
    std::vector<PDF::CContentOperand> bad = {make(T::eTokenDictBegin), make(T::eTokenInteger, "", 3),
                                             make(T::eTokenName, "MCID"), make(T::eTokenDictEnd, "", 4)};
    EXPECT_FALSE(RUV::IsObjectAddress(probe.GetMCProperties(bad.data(), 4).get()));
    EXPECT_TRUE(fx.handler.Has(0x80410502));
    // The name after the array is a fifth operand outside the group of four. It is reported as
    // 80410503, but the array with its two elements is still returned.
    std::vector<PDF::CContentOperand> nested = {make(T::eTokenArrayBegin), make(T::eTokenTrue),
                                                make(T::eTokenReal, "", 1.5), make(T::eTokenArrayEnd, "", 4),
                                                make(T::eTokenName, "x")};
    CObjectPtr const q = probe.GetMCProperties(nested.data(), 5);
    ASSERT_TRUE(q->IsArray());
    EXPECT_EQ(q->GetSize(), 2);
    EXPECT_TRUE(fx.handler.Has(0x80410503));
}

// Makes GetContext public so the test can look at it after the parse.
class CCharProc : public PDF::CCharProcParser {
public:
    using PDF::CCharProcParser::CCharProcParser;
    using PDF::CCharProcParser::GetContext;
};

TEST(CharProcParser, GlyphMetrics)
{
    // The metrics operator must come before any path or text object is begun: an m or a BT ahead
    // of d0 makes the parse fail and leaves the widths at 0, while a finished fill and a colour
    // change are accepted. With d1 the glyph is uncoloured and has a box; with d0 it stays
    // coloured and the box remains zero.
    struct {
        char const* content;
        bool result;
        bool coloured;
        double wx, wy, box[4];
    } const cases[] = {
        {"0 0 0 0 10 10 d1 0 0 m 10 10 l f", true, false, 0, 0, {0, 0, 10, 10}},
        {"500 0 d0 0 0 m", true, true, 500, 0, {0, 0, 0, 0}},
        {"0 0 10 10 re f 1 g 600 0 0 0 5 5 d1", true, false, 600, 0, {0, 0, 5, 5}},
        {"0 0 m 500 0 d0", false, true, 0, 0, {0, 0, 0, 0}},
        {"BT ET 500 0 d0", false, true, 0, 0, {0, 0, 0, 0}},
        {"", false, true, 0, 0, {0, 0, 0, 0}},
    };
    CDocFixture fx;
    for (auto const& c : cases) {
        PDF::CByteStreamPtr const s = Bytes(c.content);
        CCharProc p(&fx.document, s.get());
        EXPECT_EQ(p.ParseBBox(), c.result) << c.content;
        EXPECT_EQ(p.m_bHasGlyphMetrics, c.result) << c.content;
        EXPECT_EQ(p.m_bColoured, c.coloured) << c.content;
        EXPECT_EQ(p.m_dWidthX, c.wx) << c.content;
        EXPECT_EQ(p.m_dWidthY, c.wy) << c.content;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(p.m_rcGlyphBox[i], c.box[i]) << c.content;
        // The parser must not hold on to a context once parsing is over, whether or not metrics
        // were found.
        EXPECT_EQ(p.GetContext(), nullptr);
    }
}

} // namespace

namespace {

TEST(ContentParser, NumberLimitsAndValidation)
{
    // Numbers out of range are brought to the nearest limit and reported, and the operator then
    // runs with the limited value: under PDF/A-1b "50000 w" sets 32767. In strict mode a W without
    // a path gives 0342851A, which the same content does not give otherwise. Under PDF/A-2b an
    // unknown operator ends the parse even inside a BX section, where it is skipped when no
    // compliance is set.
    struct {
        TPDFCompliance compliance;
        bool bStrict;
        char const* content;
        char const* log;
        char const* codes;
    } const cases[] = {
        {0, false, "3000000000 -3000000000 m 1 2 l S", "m 2147483647 -2147483648|l 1 2|S", "00418320 00418320"},
        {ePDFA1b, false, "40000 1 m -40000 w S", "m 32767 1|w 0|S", "0041831F 00410516 8041050A"},
        {ePDFA1b, false, "50000 w", "w 32767", "0041831F"},
        {ePDFA2b, true, "W n 0 0 m W n", "nz|W|m 0 0|nz|W|n", "0342851A 00410518"},
        {ePDFA2b, true, "BT W ET", "BT|nz|W|ET", "0342851A"},
        {ePDFA2b, false, "W n", "nz|W", "00410518"},
        {ePDFA2b, false, "BX foo EX 0 0 m", "", "80410502"},
    };
    for (auto const& c : cases) {
        CDocFixture fx;
        fx.document.GetFile()->SetValidateCompliance(c.compliance, c.bStrict);
        PDF::CByteStreamPtr const s = Bytes(c.content);
        CRecorder p(&fx.document, s.get(), PDF::CRect(0, 0, 612, 792), 0, nullptr);
        // The range checks are switched on for each parser separately and have to be on before the
        // parse starts.
        p.SetCheckNumbers(true);
        PDF::CParserContext context(&fx.document, fx.page.GetResources());
        p.ParseContent(&context, false);
        EXPECT_EQ(p.Joined(), c.log) << c.content;
        EXPECT_EQ(Codes(fx.handler), c.codes) << c.content;
    }
}

TEST(ContentParser, NumberChecksAtTheEdgesOfTheLimits)
{
    // Numbers within 16 bits skip the check: those on and past every edge are checked.
    struct {
        // The limits differ by row. Without compliance the range is that of 32-bit integers, so
        // 32768 passes and 2147483648 is cut to 2147483647. Under PDF/A-1b it is 32767 in both
        // directions, so even -32768 is cut to -32767.
        TPDFCompliance compliance;
        bool bRealLimit;
        char const* content;
        char const* log;
        char const* codes;
    } const cases[] = {
        {0, false, "32767 -32767 m S", "m 32767 -32767|S", ""},
        {0, false, "32768 -32768.5 m S", "m 32768 -32768.5|S", ""},
        {0, false, "2147483647 -2147483648 m S", "m 2147483647 -2147483648|S", ""},
        {0, false, "2147483648 -2147483649 m S", "m 2147483647 -2147483648|S", "00418320 00418320"},
        {0, false, "2147483647.5 1 m S", "m 2147483647 1|S", "00418320"},
        {ePDFA1b, false, "32767 -32767.000000001 m S", "m 32767 -32767|S", ""},
        {ePDFA1b, false, "32767.5 -32768 m S", "m 32767 -32767|S", "0041831F 0041831F"},
        {ePDFA1b, true, "40000 -3000000000 m S", "m 40000 -2147483648|S", "00418312"},
        {ePDFA1b, true, "2147483647 -2147483648 m S", "m 2147483647 -2147483648|S", ""},
        {ePDFA1b, true, "40000.5 -32767 m S", "m 32767 -32767|S", "0041831F"},
        {ePDFA1b, true, "0.5 0.25 0.125 rg 1 2 3 4 re f", "re 1 2 3 4|nz|f", ""},
    };
    for (auto const& c : cases) {
        CDocFixture fx;
        fx.document.GetFile()->SetValidateCompliance(c.compliance, false);
        PDF::CByteStreamPtr const s = Bytes(c.content);
        CRecorder p(&fx.document, s.get(), PDF::CRect(0, 0, 612, 792), 0, nullptr);
        p.SetCheckNumbers(true);
        // With this switch the limit of 32767 holds for reals only and integers get the 32-bit
        // range: 40000 passes unchanged, 40000.5 is cut to 32767, and the integer -3000000000 is
        // cut to -2147483648 with a code of its own, 00418312.
        p.SetPdfA1RealLimit(c.bRealLimit);
        PDF::CParserContext context(&fx.document, fx.page.GetResources());
        p.ParseContent(&context, false);
        EXPECT_EQ(p.Joined(), c.log) << c.content;
        EXPECT_EQ(Codes(fx.handler), c.codes) << c.content;
    }
}

} // namespace
