// The content stream writer: a table of operator sequences with the exact text they
// give, the deferred path and text endings, the number forms, and streams that re-parse
// without reports in our content parser and pass qpdf's check inside a page.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfcontentgen.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvstream.h>

#include "pdfcontent_testutil.h"
#include "document/pdfdoc_testutil.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <functional>
#include <string>
#include <vector>

namespace {

using PDF::CContentGenerator;
using Writer = std::function<void(CContentGenerator&)>;

// Runs the writer over a memory stream, ends it and returns the bytes written.
std::string Generate(Writer const& write, bool bEnd = true)
{
    // The pointer is declared outside the inner block, so the stream outlives the generator and
    // can still be read after the generator's destructor has run.
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream());
    {
        CContentGenerator gen(pStream.get());
        write(gen);
        // A second EndStream returns false, so a writer that ends the stream itself must be run
        // with bEnd false, or this check fails. With bEnd false, the text still buffered arrives
        // through the destructor.
        if (bEnd) {
            EXPECT_TRUE(gen.EndStream());
        }
    }
    // Writing leaves the position behind the last byte, so it goes back to the start before the
    // bytes are read.
    pStream->Seek(0);
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pStream.get());
    // Built from a byte range and not from a C string, so zero bytes survive; the InlineImage test
    // compares samples that begin with one.
    return std::string(bytes.begin(), bytes.end());
}

// A colour of one component. The value isn't clamped here, so tests can pass tiny negatives,
// infinities or NaN through to the number writer.
PDF::CColor Gray(double g)
{
    PDF::CColor c;
    c.m_nCount = 1;
    c.m_aComponents[0] = g;
    return c;
}

// An operand that carries nothing but its kind: enough for brackets, booleans and null, and the
// base the other helpers fill in.
PDF::CContentOperand Op(int kind)
{
    PDF::CContentOperand o;
    o.m_iKind = kind;
    return o;
}

// The name goes in without its slash, which the generator writes: NameOp("MC0") comes out as /MC0.
PDF::CContentOperand NameOp(char const* sz)
{
    PDF::CContentOperand o = Op(PDF::CScanner::eTokenName);
    o.m_Name = sz;
    return o;
}

// Sets the integer and the real value alike, so the operand reads the same whichever of the two
// fields is used.
PDF::CContentOperand IntOp(int64_t n)
{
    PDF::CContentOperand o = Op(PDF::CScanner::eTokenInteger);
    o.m_iValue = n;
    o.m_dValue = static_cast<double>(n);
    return o;
}

// The string goes in without parentheses; the generator adds them and any escapes when it writes
// the operand.
PDF::CContentOperand StringOp(char const* sz)
{
    PDF::CContentOperand o = Op(PDF::CScanner::eTokenString);
    o.m_String = PDF::CString(sz);
    return o;
}

// One row of the table: write drives a fresh generator, and szExpected is the whole stream after
// EndStream, so it includes the operators that only ending the stream brings out. The name also
// becomes a file name in CasesPassQpdfCheck, so it must stay usable as one.
struct SCase {
    char const* szName;
    Writer write;
    char const* szExpected;
    // False for cases that pin the written form of operands no reader accepts (a
    // negative width, a BDC without properties).
    bool bValidContent = true;
};

// Every case also re-parses cleanly and passes qpdf's check (see below), so each keeps
// to valid content: operators that need an open text object write one.
std::vector<SCase> const& Cases()
{
    // Built on the first call and shared by the three tests that walk the table. The writers
    // capture nothing, so they can run repeatedly, and the expectations inside them are checked
    // again on each run.
    static std::vector<SCase> const cases = {
        {"LineWithoutMove",
         [](CContentGenerator& g) {
             // With no current point there is nothing to extend, close or paint: each call reports
             // false and the stream stays empty.
             EXPECT_FALSE(g.Line(1, 2));
             EXPECT_FALSE(g.Curve(1, 2, 3, 4, 5, 6));
             EXPECT_FALSE(g.StrokePath());
             EXPECT_FALSE(g.FillPath());
             EXPECT_FALSE(g.StrokeAndFillPath());
             EXPECT_FALSE(g.EndNoPaintPath());
             EXPECT_FALSE(g.CloseSubpath());
         },
         ""},
        {"CurveForms",
         [](CContentGenerator& g) {
             // The three curves take the three operators. The first starts with a control point
             // equal to the current point (0, 0), which "v" leaves out; the second has its second
             // control point on its end (2, 2), which "y" leaves out; the third has neither and
             // needs all six numbers.
             g.Move(0, 0);
             g.Curve(0, 0, 1, 1, 2, 2);
             g.Curve(5, 5, 2, 2, 2, 2);
             g.Curve(1, 2, 3, 4, 5, 6);
             g.StrokePath();
         },
         "0 0 m\n1 1 2 2 v\n5 5 2 2 y\n1 2 3 4 5 6 c\nS\n"},
        {"CurveBothFormsPicksV",
         [](CContentGenerator& g) {
             // Both short forms would fit: the first control point is the current point (1, 1) and
             // the second is the end (3, 3). The generator tests for "v" first, and the expected
             // text pins that choice.
             g.Move(1, 1);
             g.Curve(1, 1, 3, 3, 3, 3);
             g.StrokePath();
         },
         "1 1 m\n3 3 3 3 v\nS\n"},
        {"CloseFoldedIntoStroke",
         [](CContentGenerator& g) {
             // CloseSubpath writes nothing yet. The close waits for the next call, and a stroke
             // absorbs it: "s" stands for "h" and "S" together.
             g.Move(0, 0);
             g.Line(10, 0);
             g.CloseSubpath();
             g.StrokePath();
         },
         "0 0 m\n10 0 l\ns\n"},
        {"CloseWrittenBeforeFill",
         [](CContentGenerator& g) {
             // There is no operator that closes and fills, so the waiting close has to be written
             // as its own "h" before "f".
             g.Move(0, 0);
             g.Line(10, 0);
             g.CloseSubpath();
             g.FillPath();
         },
         "0 0 m\n10 0 l\nh\nf\n"},
        {"CloseBeforeNextSubpath",
         [](CContentGenerator& g) {
             // A waiting close is written as soon as the path goes on, whatever continues it: here
             // a line, and later a rectangle. Held any longer, the "h" would close the wrong
             // subpath.
             g.Move(0, 0);
             g.Line(10, 0);
             g.CloseSubpath();
             g.Line(10, 10);
             g.Move(20, 20);
             g.Line(30, 30);
             g.CloseSubpath();
             g.Rectangle(1, 2, 3, 4);
             g.SetFillMode(true);
             g.FillPath();
         },
         "0 0 m\n10 0 l\nh\n10 10 l\n20 20 m\n30 30 l\nh\n1 2 3 4 re\nf*\n"},
        // A segment after a close continues from the closed subpath's start, so the "h"
        // goes before it and "v" is measured from that start.
        {"CloseThenCurveFromTheSubpathStart",
         [](CContentGenerator& g) {
             g.Move(0, 0);
             g.Line(10, 0);
             g.CloseSubpath();
             // Were the current point still (10, 0), the end of the last line, the first control
             // point (0, 0) would not match it and the curve would come out as "c".
             g.Curve(0, 0, 5, 5, 6, 6);
             g.StrokePath();
         },
         "0 0 m\n10 0 l\nh\n5 5 6 6 v\nS\n"},
        {"StrokeAndFillForms",
         [](CContentGenerator& g) {
             // The four combinations of closing and fill rule: "B" and "b" with the nonzero rule,
             // "B*" and "b*" with the even-odd rule. The lower-case forms absorb the waiting
             // close, as "s" does for a stroke.
             g.Move(0, 0);
             g.Line(1, 1);
             g.StrokeAndFillPath();
             g.Move(0, 0);
             g.Line(1, 1);
             g.CloseSubpath();
             g.StrokeAndFillPath();
             // The fill mode is a setting of the generator that outlasts a path: set once, it
             // applies to both of the paths that follow.
             g.SetFillMode(true);
             g.Move(0, 0);
             g.Line(1, 1);
             g.StrokeAndFillPath();
             g.Move(0, 0);
             g.Line(1, 1);
             g.CloseSubpath();
             g.StrokeAndFillPath();
         },
         "0 0 m\n1 1 l\nB\n0 0 m\n1 1 l\nb\n0 0 m\n1 1 l\nB*\n0 0 m\n1 1 l\nb*\n"},
        {"ClipEvenOddEndPath",
         [](CContentGenerator& g) {
             g.Move(0, 0);
             g.Line(5, 5);
             g.SetClipPath();
             // The rule is set after the clip was requested and still gives "W*": the clip
             // operator is chosen when the path ends, not when SetClipPath is called.
             g.SetClipPathFillMode(true);
             g.EndNoPaintPath();
         },
         "0 0 m\n5 5 l\nW*\nn\n"},
        {"ClipBeforePaint",
         [](CContentGenerator& g) {
             // "W" has to stand between the last path segment and the painting operator. A stroke
             // takes the close into "s" after the "W", while a fill needs "h" written before it;
             // the third path has no close and ends in a plain "B".
             g.Rectangle(0, 0, 5, 5);
             g.CloseSubpath();
             g.SetClipPath();
             g.StrokePath();
             g.Rectangle(0, 0, 5, 5);
             g.CloseSubpath();
             g.SetClipPath();
             g.FillPath();
             g.Rectangle(0, 0, 5, 5);
             g.SetClipPath();
             g.StrokeAndFillPath();
         },
         "0 0 5 5 re\nW\ns\n0 0 5 5 re\nh\nW\nf\n0 0 5 5 re\nW\nB\n"},
        {"ClipWithoutPathIgnored",
         [](CContentGenerator& g) {
             // A clip requested with no open path is forgotten, not saved for the next one, so the
             // line below is stroked without a "W".
             g.SetClipPath();
             g.Move(0, 0);
             g.Line(1, 0);
             g.StrokePath();
         },
         "0 0 m\n1 0 l\nS\n"},
        {"PathEndedByBeginText",
         [](CContentGenerator& g) {
             // A text object can't start inside a path, so BeginText ends the open path with "n",
             // painting nothing. The closing "ET" comes from EndStream.
             g.Move(0, 0);
             g.Line(1, 1);
             g.BeginText();
         },
         "0 0 m\n1 1 l\nn\nBT\nET\n"},
        {"TextEndedByRectangle",
         [](CContentGenerator& g) {
             // Path operators aren't allowed inside a text object, so starting the rectangle
             // writes the "ET" first.
             g.BeginText();
             g.Rectangle(1, 2, 3, 4);
             g.FillPath();
         },
         "BT\nET\n1 2 3 4 re\nf\n"},
        {"TextEndedByMoveSaveRestore",
         [](CContentGenerator& g) {
             // Move, Save and Restore each end an open text object before they write their own
             // operator, giving three separate BT and ET pairs.
             g.BeginText();
             g.Move(1, 1);
             g.EndNoPaintPath();
             g.BeginText();
             g.Save();
             g.BeginText();
             g.Restore();
         },
         "BT\nET\n1 1 m\nn\nBT\nET\nq\nBT\nET\nQ\n"},
        {"SaveEndsOpenPath",
         [](CContentGenerator& g) {
             g.Move(0, 0);
             g.Line(1, 1);
             g.CloseSubpath();
             // Save settles everything that is waiting, in order: "h" for the close, "n" for the
             // path, then "q". That leaves no path, so the stroke after it returns false and
             // writes nothing.
             g.Save();
             EXPECT_FALSE(g.StrokePath());
             g.Restore();
         },
         "0 0 m\n1 1 l\nh\nn\nq\nQ\n"},
        {"NestedBeginTextClosesFirst",
         [](CContentGenerator& g) {
             // Text objects can't nest, so the second BeginText writes an "ET" before its "BT".
             // The second EndText finds no text object open and writes nothing.
             g.BeginText();
             g.BeginText();
             g.EndText();
             g.EndText();
         },
         "BT\nET\nBT\nET\n"},
        {"IdentityCtmKeepsPath",
         [](CContentGenerator& g) {
             // An identity matrix changes nothing, so no "cm" is written and the path stays open
             // for the line. A "cm" between path segments would be invalid content.
             g.Move(0, 0);
             g.CTM(PDF::CTransformMatrix());
             g.Line(1, 1);
             g.StrokePath();
         },
         "0 0 m\n1 1 l\nS\n"},
        {"CtmEndsPathAndText",
         [](CContentGenerator& g) {
             // A matrix other than the identity ends what is open: the lone point with its waiting
             // close gives "h" and "n", and the later text object gets its "ET", each before the
             // "cm".
             g.Move(0, 0);
             g.CloseSubpath();
             g.CTM(PDF::CTransformMatrix(2, 0, 0, 2, 10.5, -3));
             g.BeginText();
             g.CTM(PDF::CTransformMatrix(1, 0, 0, 1, 0, 1));
         },
         "0 0 m\nh\nn\n2 0 0 2 10.5 -3 cm\nBT\nET\n1 0 0 1 0 1 cm\n"},
        {"RectangleSetsCurrentPoint",
         [](CContentGenerator& g) {
             g.Move(7, 7);
             g.Rectangle(1, 2, 3, 4);
             // (7, 7) was the last Move; after "re" the current point is (1, 2).
             g.Curve(7, 7, 8, 8, 9, 9);
             // The curve before it ended at (9, 9), so this one starts on the current point and
             // takes the short "v" form.
             g.Curve(9, 9, 10, 10, 11, 11);
             g.StrokePath();
         },
         "7 7 m\n1 2 3 4 re\n7 7 8 8 9 9 c\n10 10 11 11 v\nS\n"},
        {"RectangleThenCurveAtCorner",
         [](CContentGenerator& g) {
             // After "re" the current point is the rectangle's first corner, with no Move needed,
             // so a curve whose first control point is (1, 2) drops it.
             g.Rectangle(1, 2, 3, 4);
             g.Curve(1, 2, 5, 6, 7, 8);
             g.StrokePath();
         },
         "1 2 3 4 re\n5 6 7 8 v\nS\n"},
        {"NumberForms",
         [](CContentGenerator& g) {
             // Reals get twelve significant digits: 123456789012.5 rounds to 123456789013, and
             // 0.000123456789012345 counts its twelve from the first non-zero digit. 1e-40 becomes
             // a plain 0. No form uses an exponent, which PDF numbers don't have.
             g.LineWidth(0.5);
             g.LineWidth(3);
             g.LineWidth(1e-40);
             g.LineWidth(123456789012.5);
             g.LineWidth(1.0 / 3);
             g.MiterLimit(0.000123456789012345);
         },
         "0.5 w\n3 w\n0 w\n123456789013 w\n0.333333333333 w\n0.000123456789012 M\n"},
        {"NumberLimits",
         [](CContentGenerator& g) {
             // Values beyond the range of reals become plus or minus 2147483647, and NaN becomes
             // 0. The large whole number keeps fifteen digits and is filled up with zeros. The
             // negative widths make the content invalid, so the row is left out of the reading
             // tests.
             g.LineWidth(-0.25);
             g.LineWidth(1e300);
             g.LineWidth(-1e300);
             g.LineWidth(1234567890123456789.0);
             g.LineWidth(std::nan(""));
         },
         "-0.25 w\n2147483647 w\n-2147483647 w\n1234567890123460000 w\n0 w\n",
         false},
        {"HorizontalScalingPercent",
         [](CContentGenerator& g) {
             // The call takes a factor and the operator a percentage, so 0.8 is written as 80.
             g.BeginText();
             g.HorizontalScaling(0.8);
             g.HorizontalScaling(1);
         },
         "BT\n80 Tz\n100 Tz\nET\n"},
        {"ColourDefaultPrecision",
         [](CContentGenerator& g) {
             // Colour components get at most seven decimals: 0.123456789 becomes 0.1234568, and
             // 0.00000001 rounds to 0. A negative that rounds to zero loses its sign too, so "-0"
             // is not written. The last argument of SetColor chooses stroking, the upper-case
             // operator.
             g.FillColorSpace("DeviceGray");
             g.FillColor(Gray(0.123456789), nullptr);
             g.StrokeColorSpace("DeviceGray");
             g.StrokeColor(Gray(0.00000001), nullptr);
             g.SetColor(Gray(-0.00000001), nullptr, false);
             g.SetColor(Gray(1), nullptr, true);
         },
         "/DeviceGray cs\n0.1234568 scn\n/DeviceGray CS\n0 SCN\n0 scn\n1 SCN\n"},
        {"ColourSetPrecision",
         [](CContentGenerator& g) {
             // A set precision acts differently on the two kinds of number: at 6 the same value
             // gets three decimals as a colour and six as a width, at 2 it gets two as either.
             // Precision doesn't cut whole digits: 12345.678 at 2 is still 12346.
             g.m_iPrecision = 6;
             g.FillColorSpace("DeviceGray");
             g.FillColor(Gray(0.123456789), nullptr);
             g.LineWidth(0.123456789);
             g.m_iPrecision = 2;
             g.FillColor(Gray(0.123456789), nullptr);
             g.LineWidth(0.123456789);
             g.LineWidth(12345.678);
         },
         "/DeviceGray cs\n0.123 scn\n0.123457 w\n0.12 scn\n0.12 w\n12346 w\n"},
        {"DeviceColourOperators",
         [](CContentGenerator& g) {
             // One array of four values serves all the spaces, and each takes as many as it has
             // components: one, three or four. Lab has no operator that sets space and colour at
             // once, so that call writes nothing.
             double const v[4] = {0.1, 0.25, 0.5, 1};
             g.SetColorSpaceAndColor(DOC::CColorSpace::eDeviceGray, v, false);
             g.SetColorSpaceAndColor(DOC::CColorSpace::eDeviceGray, v, true);
             g.SetColorSpaceAndColor(DOC::CColorSpace::eDeviceRGB, v, false);
             g.SetColorSpaceAndColor(DOC::CColorSpace::eDeviceRGB, v, true);
             g.SetColorSpaceAndColor(DOC::CColorSpace::eDeviceCMYK, v, false);
             g.SetColorSpaceAndColor(DOC::CColorSpace::eDeviceCMYK, v, true);
             g.SetColorSpaceAndColor(DOC::CColorSpace::eLab, v, true);
         },
         "0.1 g\n0.1 G\n0.1 0.25 0.5 rg\n0.1 0.25 0.5 RG\n0.1 0.25 0.5 1 k\n0.1 0.25 0.5 1 K\n"},
        {"PatternColour",
         [](CContentGenerator& g) {
             // A null space means the pattern space in SetColorSpace, but FillColorSpace and
             // StrokeColorSpace write nothing for null. An empty colour with a pattern name gives
             // the name alone, as an uncomponented pattern needs.
             g.SetColorSpace(nullptr, false);
             g.FillColor(PDF::CColor(), "P1");
             g.SetColorSpace("CS1", true);
             g.FillColorSpace(nullptr);
             g.StrokeColorSpace(nullptr);
             PDF::CColor rgb = PDF::CColor::CreateRgbColor(1, 0.5, 0);
             g.StrokeColor(rgb, nullptr);
         },
         "/Pattern cs\n/P1 scn\n/CS1 CS\n1 0.5 0 SCN\n"},
        {"StateOperators",
         [](CContentGenerator& g) {
             // An empty dash array is a real setting, the solid line, and is written as "[] 0 d".
             // A null rendering intent or graphics state name has nothing to write and is left
             // out.
             g.LineCap(1);
             g.LineJoin(2);
             g.MiterLimit(10);
             g.FlatnessTolerance(0.5);
             double const dash[2] = {3, 1.5};
             g.DashPattern(dash, 2, 0.25);
             g.DashPattern(nullptr, 0, 0);
             g.RenderingIntent("Perceptual");
             g.RenderingIntent(nullptr);
             g.SetGraphicsStateParameters("GS1");
             g.SetGraphicsStateParameters(nullptr);
         },
         "1 J\n2 j\n10 M\n0.5 i\n[3 1.5 ] 0.25 d\n[] 0 d\n/Perceptual ri\n/GS1 gs\n"},
        {"ShadingAndXObject",
         [](CContentGenerator& g) {
             // Shadings and XObjects can't be painted inside a text object, so the text ends
             // before "sh" and before "Do". Calls with a null name write no operator of their own.
             g.BeginText();
             EXPECT_TRUE(g.FillWithShading("Sh1"));
             g.Move(0, 0);
             g.Line(1, 1);
             EXPECT_FALSE(g.FillWithShading(nullptr));
             g.BeginText();
             g.InvokeXObject(nullptr);
             g.InvokeXObject("X1");
         },
         "BT\nET\n/Sh1 sh\n0 0 m\n1 1 l\nn\nBT\nET\n/X1 Do\n"},
        {"TextOperators",
         [](CContentGenerator& g) {
             // Text shown outside a text object is dropped, so none of these three strings appears
             // in the expected output.
             g.ShowText(PDF::CString("outside"));
             g.ShowTextQuote(PDF::CString("outside"));
             g.ShowTextDblQuote(1, 2, PDF::CString("outside"));
             g.BeginText();
             g.Font("F1", 12);
             g.CharacterSpacing(0.5);
             g.WordSpacing(-1);
             g.TextLeading(14.4);
             g.TextRenderingMode(2);
             g.TextRise(3);
             g.MoveToNextLine(72, 700);
             g.TextMatrix(PDF::CTransformMatrix(1, 0, 0, 1, 100, 200));
             g.ShowText(PDF::CString("Hello"));
             // Parentheses inside the string are escaped, so that they can't end it early. No
             // space is needed between a string and its operator, as the closing parenthesis
             // separates them.
             g.ShowTextQuote(PDF::CString("a(b)"));
             g.ShowTextDblQuote(1, 0.5, PDF::CString("x"));
             g.EndText();
         },
         "BT\n/F1 12 Tf\n0.5 Tc\n-1 Tw\n14.4 TL\n2 Tr\n3 Ts\n72 700 Td\n1 0 0 1 100 200 Tm\n(Hello) Tj\n"
         "(a\\(b\\))'\n1 0.5(x)\"\nET\n"},
        {"TextArray",
         [](CContentGenerator& g) {
             // Adjustments come as an integer and as reals. A space is written only where two
             // numbers meet, as in "50.5 2"; next to a string the parentheses already separate
             // them.
             std::vector<PDF::CContentOperand> const a = {StringOp("A"), IntOp(-120), StringOp("B"),
                                                          PDF::CContentOperand(50.5), PDF::CContentOperand(2.0),
                                                          StringOp("C")};
             // No text object is open yet, so the whole array is dropped; the same call after
             // BeginText writes it.
             g.ShowTextWithAdjustment(a.data(), static_cast<int>(a.size()));
             g.BeginText();
             g.Font("F1", 10);
             g.ShowTextWithAdjustment(a.data(), static_cast<int>(a.size()));
             // The same array built by hand. Operator writes its text as it stands with a line end
             // after it, while Text and Adjustment add none, so the pieces join into one "TJ"
             // array.
             g.Operator("[");
             g.Text(PDF::CString("D"));
             g.Adjustment(-250);
             g.Text(PDF::CString("E"));
             g.Operator("] TJ");
         },
         "BT\n/F1 10 Tf\n[(A)-120(B)50.5 2(C)] TJ\n[\n(D)-250(E)] TJ\nET\n"},
        {"Type3Glyph",
         [](CContentGenerator& g) {
             // The width-only form becomes "d0"; the one with a bounding box becomes "d1", with
             // the two widths in front of the four box numbers.
             g.GlyphWidth(500, 0);
             g.BoundingBox(500, 0, 10, -20, 490, 700);
         },
         "500 0 d0\n500 0 10 -20 490 700 d1\n"},
        {"MarkedContentOperands",
         [](CContentGenerator& g) {
             // The operand count picks the operator: none gives "BMC", one or more gives "BDC".
             // The marked points at the end follow the same rule with "MP" and "DP".
             g.BeginMarkedContent("Span", nullptr, 0);
             g.EndMarkedContent();
             std::vector<PDF::CContentOperand> const name = {NameOp("MC0")};
             g.BeginMarkedContent("OC", name.data(), 1);
             g.EndMarkedContent();
             // A property dictionary arrives as a flat run of tokens, with its brackets as
             // operands of their own and an array nested inside. The generator writes them one
             // after another, so the caller has to keep the brackets balanced.
             std::vector<PDF::CContentOperand> const dict = {
                 Op(PDF::CScanner::eTokenDictBegin), NameOp("MCID"), IntOp(3), NameOp("A"),
                 Op(PDF::CScanner::eTokenArrayBegin), Op(PDF::CScanner::eTokenTrue), Op(PDF::CScanner::eTokenFalse),
                 PDF::CContentOperand(0.5), Op(PDF::CScanner::eTokenArrayEnd), NameOp("T"), StringOp("t"),
                 Op(PDF::CScanner::eTokenDictEnd)};
             g.BeginMarkedContent("Span", dict.data(), static_cast<int>(dict.size()));
             g.EndMarkedContent();
             std::vector<PDF::CContentOperand> const nul = {Op(PDF::CScanner::eTokenDictBegin), NameOp("N"),
                                                            Op(PDF::CScanner::eTokenNull),
                                                            Op(PDF::CScanner::eTokenDictEnd)};
             g.DesignateMarkedContentPoint("Pt", nul.data(), static_cast<int>(nul.size()));
             g.DesignateMarkedContentPoint("Pt", nullptr, 0);
         },
         "/Span BMC\nEMC\n/OC /MC0 BDC\nEMC\n/Span <</MCID 3 /A [true false 0.5 ]/T (t)>>BDC\nEMC\n"
         "/Pt <</N null >>DP\n/Pt MP\n"},
        {"MarkedContentNoneKindsStillBdc",
         [](CContentGenerator& g) {
             // Operands of kind 0 write no text, yet a count of 2 still selects "BDC". The result
             // lacks its properties, which no reader accepts, so the row is marked as not valid.
             std::vector<PDF::CContentOperand> const none = {Op(0), Op(0)};
             g.BeginMarkedContent("X", none.data(), 2);
             g.Operator("EMC");
         },
         "/X BDC\nEMC\n", false},
        {"EndStreamOrder",
         [](CContentGenerator& g) {
             // Ending the stream settles the open path in the one order that is valid: the close,
             // then the clip, then "n" to end the path without painting.
             g.Move(0, 0);
             g.Line(1, 0);
             g.CloseSubpath();
             g.SetClipPath();
         },
         "0 0 m\n1 0 l\nh\nW\nn\n"},
        {"EndStreamEndsText",
         [](CContentGenerator& g) {
             // EndStream also closes a text object that was left open, so a stream that ends this
             // way is still balanced.
             g.BeginText();
             g.Font("F1", 9);
         },
         "BT\n/F1 9 Tf\nET\n"},
        {"NameEscapes",
         [](CContentGenerator& g) {
             // Characters that would end a name or start an escape are written as "#" and two hex
             // digits: a space is #20, "#" itself #23, and the parentheses #28 and #29.
             g.SetGraphicsStateParameters("G S#1");
             g.BeginMarkedContent("Tag(1)", nullptr, 0);
             g.EndMarkedContent();
         },
         "/G#20S#231 gs\n/Tag#281#29 BMC\nEMC\n"},
    };
    return cases;
}

// Each row runs on a generator of its own, so no setting, such as a fill mode or precision,
// reaches the next row.
TEST(ContentGenerator, CasesWriteExactText)
{
    for (SCase const& c : Cases())
        EXPECT_EQ(Generate(c.write), c.szExpected) << c.szName;
}

// The resources every name of the table stands for.
std::string const kResources =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"
    " /ExtGState << /GS1 << /LW 2 >> /G#20S#231 << /LW 1 >> >>"
    " /ColorSpace << /CS1 /DeviceRGB >>"
    " /Pattern << /P1 4 0 R >>"
    " /Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0]"
    " /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >>"
    " /XObject << /X1 5 0 R >>"
    " /Properties << /MC0 << /Type /OCG /Name (Layer) >> >> >>";

// Length counts the data alone; the line end before "endstream" is not part of it.
std::string Stream(std::string const& dict, std::string const& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string PageFile(std::string const& content)
{
    // An object's number is its place in this list, counted from 1. The resources refer to the
    // pattern as 4 and the form as 5, and the page to its content as 6, so inserting or moving an
    // entry means changing those references.
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + kResources + " /Contents 6 0 R >>",
        Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
               "0 0 5 5 re f"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re S"),
        Stream("", content),
    };
    return pdfdoctest::MakePdf(objects);
}

TEST(ContentGenerator, CasesReparseWithoutReports)
{
    for (SCase const& c : Cases()) {
        if (!c.bValidContent)
            continue;
        std::string const content = Generate(c.write);
        // The pattern and the form are passed in this order because the resources refer to them by
        // object number, the pattern first.
        pdfcontenttest::CDocFixture fixture(kResources,
                                            {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                                    "/XStep 10 /YStep 10 /Resources << >>",
                                                    "0 0 5 5 re f"),
                                             Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]",
                                                    "0 0 10 10 re S")});
        // Taken before the parse, so that records made while the fixture was set up don't count
        // against the content.
        size_t const nBefore = fixture.handler.m_records.size();
        bool bOk = false;
        fixture.Parse(content, &bOk);
        EXPECT_TRUE(bOk) << c.szName;
        EXPECT_EQ(fixture.handler.m_records.size(), nBefore) << c.szName << "\n" << fixture.handler.Dump();
    }
}

// An outside opinion on the same rows: each is put in a one-page file and given to qpdf. Without
// the tool the test is skipped, not failed.
TEST(ContentGenerator, CasesPassQpdfCheck)
{
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    std::string const dir = vorlex_test::NewScratchFolder("contentgen");
    for (SCase const& c : Cases()) {
        if (!c.bValidContent)
            continue;
        std::string const path = dir + "/" + c.szName + ".pdf";
        vorlex_test::WriteFile(path, PageFile(Generate(c.write)));
        int status = -1;
        // Both output channels are captured, because the text is searched for warnings in addition
        // to the exit status.
        std::string const out = vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << c.szName << "\n" << out;
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << c.szName << "\n" << out;
        std::remove(path.c_str());
    }
    // On POSIX systems a folder can be removed this way only when it is empty, which is why each
    // case deletes its file within the loop.
    std::remove(dir.c_str());
}

TEST(ContentGenerator, OutOfRangeNumbersReadBackAlikeInThePeers)
{
    if (!vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "qpdf or mutool is not installed";
    // Line widths beyond the range of reals, and the largest that stays: each strokes one
    // path, and mutool's trace shows the width it read.
    struct SWidth {
        // The width given to the generator.
        double d;
        // The width mutool has to report for it: the same number while it is in range, otherwise
        // 2147483647 with the sign of the original.
        double read;
    } const widths[] = {
        {1e300, 2147483647.0}, {-1e300, -2147483647.0}, {INFINITY, 2147483647.0},
        {3.5e38, 2147483647.0}, {2147483647.0, 2147483647.0}, {1e6, 1e6},
    };
    std::string const content = Generate([&](CContentGenerator& g) {
        // Each width gets a stroke of its own, because the trace reports a width with the path
        // that uses it; the traced strokes then follow the order of the table.
        for (SWidth const& w : widths) {
            g.LineWidth(w.d);
            g.Move(0, 0);
            g.Line(10, 10);
            g.StrokePath();
        }
    });
    std::string const dir = vorlex_test::NewScratchFolder("contentgen-range");
    std::string const path = dir + "/range.pdf";
    vorlex_test::WriteFile(path, PageFile(content));
    int status = -1;
    std::string out = vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    // Messages are thrown away here, so that the search below sees only the trace itself.
    out = vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(path) + " 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    std::vector<double> read;
    // The 11 skips the searched text, linewidth=" with its quote, to reach the number, and strtod
    // stops at the closing quote. Searching on from one place further keeps the same match from
    // being found twice.
    for (size_t at = out.find("linewidth=\""); at != std::string::npos; at = out.find("linewidth=\"", at + 1))
        read.push_back(std::strtod(out.c_str() + at + 11, nullptr));
    // A hard stop, because the loop below uses the index of a width read to look into the table.
    ASSERT_EQ(read.size(), std::size(widths)) << out;
    // The tolerance is relative: for 2147483647 it is about 2147, ample for the nearest float,
    // 2147483648, and for 1e6 it is 1.
    for (size_t i = 0; i < read.size(); ++i) {
        // mupdf holds widths as floats of 7 digits.
        EXPECT_NEAR(read[i], widths[i].read, std::fabs(widths[i].read) * 1e-6) << widths[i].d << "\n" << content;
    }
    // The written forms are the ones qpdf and poppler read as numbers: plain digits.
    EXPECT_EQ(content.find("340300000000000"), std::string::npos) << content;
    std::remove(path.c_str());
    std::remove(dir.c_str());
}

TEST(ContentGenerator, InlineImage)
{
    using namespace pdfdoctest;
    // Two pixels by one at eight bits of grey take exactly two bytes, the length of the samples
    // below; the parser needs the two to agree.
    PDF::CObjectPtr dict = Dict({{"W", Int(2)}, {"H", Int(1)}, {"CS", Name("G")}, {"BPC", Int(8)}});
    // The length is given because the first byte is zero: without it the string would end there
    // and be empty.
    std::string const samples("\x00\xFF", 2);
    std::string const out = Generate([&](CContentGenerator& g) {
        g.Move(0, 0);
        g.BeginText();
        PDF::CByteStreamPtr data = pdfcontenttest::Bytes(samples);
        // The open path has already been ended by BeginText, and the image ends the text object in
        // turn, so "BI" stands outside both.
        EXPECT_TRUE(g.InlineImage(dict, data.get()));
        // Without a dictionary the call fails and writes nothing, which the exact comparison below
        // confirms.
        EXPECT_FALSE(g.InlineImage(PDF::CObjectPtr(), data.get()));
        EXPECT_FALSE(g.IsInText());
    });
    // The samples stand unchanged between "ID" and "EI", zero byte included, and the dictionary
    // entries keep the order in which they were given.
    EXPECT_EQ(out, std::string("0 0 m\nn\nBT\nET\nBI\n/W 2\n/H 1\n/CS /G\n/BPC 8\nID\n") + samples + "\nEI\n");
    pdfcontenttest::CDocFixture fixture;
    bool bOk = false;
    auto p = fixture.Parse(out, &bOk);
    EXPECT_TRUE(bOk);
    EXPECT_TRUE(fixture.handler.m_records.empty()) << fixture.handler.Dump();
}

// The form that takes a PDF object as its properties: a dictionary is written in place, a name as
// a reference to the resources, and a null object turns the operator into "BMC".
TEST(ContentGenerator, MarkedContentProperties)
{
    using namespace pdfdoctest;
    PDF::CObjectPtr dict = Dict({{"MCID", Int(7)}});
    std::string const out = Generate([&](CContentGenerator& g) {
        g.BeginMarkedContent("P", dict);
        g.EndMarkedContent();
        g.BeginMarkedContent("OC", Name("MC0"));
        g.EndMarkedContent();
        g.BeginMarkedContent("Span", PDF::CObjectPtr());
        g.EndMarkedContent();
    });
    EXPECT_EQ(out, "/P <</MCID 7>>BDC\nEMC\n/OC /MC0 BDC\nEMC\n/Span BMC\nEMC\n");
}

// Follows the flags through one path and one text object. Only the state is checked here; the text
// written is ignored.
TEST(ContentGenerator, StateFlagsAndCurrentPoint)
{
    Generate([](CContentGenerator& g) {
        EXPECT_FALSE(g.IsPathOpen());
        g.Move(3, 4);
        EXPECT_TRUE(g.IsPathOpen());
        EXPECT_EQ(g.GetCurrentX(), 3);
        EXPECT_EQ(g.GetCurrentY(), 4);
        g.CloseSubpath();
        g.SetClipPath();
        EXPECT_TRUE(g.IsClosePending());
        EXPECT_TRUE(g.IsClipPending());
        // A new subpath settles the waiting close but not the clip: the close belongs to the
        // subpath just left, while the clip covers the whole path and waits for its painting
        // operator.
        g.Rectangle(10, 20, 1, 1);
        EXPECT_FALSE(g.IsClosePending());
        EXPECT_TRUE(g.IsClipPending());
        EXPECT_EQ(g.GetCurrentX(), 10);
        EXPECT_EQ(g.GetCurrentY(), 20);
        // Painting ends the path and uses up the waiting clip, so neither can leak into the next
        // path.
        g.FillPath();
        EXPECT_FALSE(g.IsPathOpen());
        EXPECT_FALSE(g.IsClipPending());
        g.BeginText();
        EXPECT_TRUE(g.IsInText());
        g.Save();
        EXPECT_FALSE(g.IsInText());
    });
}

TEST(ContentGenerator, WritesDroppedAfterEndStream)
{
    std::string const out = Generate(
        [](CContentGenerator& g) {
            g.Move(0, 0);
            g.Line(1, 1);
            // The writer ends the stream itself, which gives the "n" for the open path and lets go
            // of the stream. That is why this test asks Generate not to end it again.
            EXPECT_TRUE(g.EndStream());
            EXPECT_FALSE(g.HasStream());
            // The flags still change, but nothing more arrives.
            g.Move(5, 5);
            EXPECT_TRUE(g.IsPathOpen());
            g.StrokePath();
            g.BeginText();
            EXPECT_TRUE(g.IsInText());
            g.LineWidth(2);
            g.SetColor(Gray(0.5), "P", false);
            g.LineCap(1);
            g.Operator("Q");
            // With the stream gone there is nothing to end, so the answer is false, but the open
            // text object is still cleared from the state.
            EXPECT_FALSE(g.EndStream());
            EXPECT_FALSE(g.IsInText());
        },
        false);
    EXPECT_EQ(out, "0 0 m\n1 1 l\nn\n");
}

TEST(ContentGenerator, NullStreamWritesNothing)
{
    CContentGenerator g(nullptr);
    EXPECT_FALSE(g.HasStream());
    g.Move(0, 0);
    g.LineWidth(1);
    // The stroke succeeds because a path was open: the answer tells of the path's state, not of
    // whether any bytes arrived. Only EndStream reports that there is no stream.
    EXPECT_TRUE(g.StrokePath());
    EXPECT_FALSE(g.EndStream());
}

// The destructor writes nothing pending: callers end the stream first.
TEST(ContentGenerator, DestructorLeavesPendingOperators)
{
    // The buffered text does arrive, but "ET" is missing, as the stream was never ended. The "n"
    // is there because BeginText had already ended the path.
    std::string const out = Generate(
        [](CContentGenerator& g) {
            g.Move(0, 0);
            g.BeginText();
            g.Font("F1", 1);
        },
        false);
    EXPECT_EQ(out, "0 0 m\nn\nBT\n/F1 1 Tf\n");
}

// Reals written again (the generator keeps recent texts) come out as a new generator
// writes them: values that differ in the last bit, signed zeros and tiny negatives, texts
// too long to keep, the same value as a coordinate and as a colour component, and the
// precision changed between repeats.
TEST(ContentGenerator, RepeatedRealsWriteAsTheFirstTime)
{
    std::vector<double> pool = {0.5, -0.5, 0.0, -0.0, -1e-9, 1e-9, 1556.64, 976.363, 14.6797, 0.228516,
                                1.0 / 3, 2.0 / 3, 1e-30, -3e-35, 123456789012.345, 3e20, -4e38, 0.1 + 0.2};
    // The original size is kept in n, because the pool grows inside the loop. Each of the 18
    // values gets its two neighbours, which makes 54 entries: numbers that differ in the last bit
    // but mostly share their text, where a lookup by nearness would go unnoticed.
    for (std::size_t i = 0, n = pool.size(); i < n; ++i) {
        pool.push_back(std::nextafter(pool[i], HUGE_VAL));
        pool.push_back(std::nextafter(pool[i], -HUGE_VAL));
    }
    for (int i = 0; i < 3000; ++i)
        pool.push_back(i * 0.37 - 100);
    // The settings follow from the index alone, so the long run and the fresh generators use the
    // same ones for the same value. Every 97th write has another precision and every 89th another
    // number of decimals; -1 returns to the defaults.
    auto write = [](CContentGenerator& g, int i, double d) {
        g.m_iPrecision = i % 97 == 0 ? 5 : -1;
        g.m_iDecimals = i % 89 == 0 ? 2 : -1;
        g.LineWidth(d);
        g.FillColor(Gray(d), nullptr);
    };
    std::vector<double> values;
    // Of the 6000 picks, 5800 come from the first 60 entries, which hold the tricky values, so
    // these repeat often. The other 200 come from the whole pool of 3054 and bring rarer values in
    // between.
    for (int i = 0; i < 6000; ++i)
        values.push_back(pool[static_cast<std::size_t>(i * 7919 % 3000 < 2900 ? i % 60 : i * 31 % pool.size())]);
    // One generator writes all the values and so meets its own kept texts; the loop after it uses
    // a new generator for each value, with nothing kept.
    std::string const once = Generate([&](CContentGenerator& g) {
        for (std::size_t i = 0; i < values.size(); ++i)
            write(g, static_cast<int>(i), values[i]);
    });
    std::string fresh;
    for (std::size_t i = 0; i < values.size(); ++i)
        fresh += Generate([&](CContentGenerator& g) { write(g, static_cast<int>(i), values[i]); });
    EXPECT_EQ(once, fresh);
    // A text longer than the generator keeps, written again.
    EXPECT_NE(once.find("\n0." + std::string(29, '0') + "1 w\n"), once.rfind("\n0." + std::string(29, '0') + "1 w\n"));
}

// The text of one operand as the generator's form prescribes it, built from ruv_ftoa
// alone: whole numbers below 10^12 as their digits, values beyond the reals as the
// largest 32-bit integer, no sign on a number that rounds to zero.
std::string ReferenceNumber(double d, int nDigits, int nDecimals)
{
    double const a = std::fabs(d);
    if (d == 0)
        return "0";
    // Whole numbers bypass the twelve-digit rounding and are printed exactly: 999999999999 keeps
    // all its digits, while 1e12 already goes through ruv_ftoa.
    if (a >= 1.0 && a < 1e12 && a == std::floor(a))
        return std::to_string(static_cast<long long>(d));
    // The limit lies just above the largest float, so 3.4e38 is written out in full, whereas 4e38
    // and infinity are replaced. NaN fails both comparisons and is left to ruv_ftoa.
    if (d > 3.403e38)
        d = 2147483647.0;
    else if (d < -3.403e38)
        d = -2147483647.0;
    char sz[256];
    ruv_ftoa(sz, static_cast<int>(sizeof sz), nDigits, nDecimals, d);
    std::string text = sz;
    // A small negative can round to "-0", as -1e-9 does at seven decimals; the sign is dropped to
    // match the generator.
    return text == "-0" ? "0" : text;
}

// Operands go into the buffer at once where it has room and piece by piece near its end:
// a long stream of operators over tricky values crosses the buffer's end at every
// offset, and each operator must read as the reference text wherever it fell.
TEST(ContentGenerator, OperandsWrittenAtOnceMatchTheNumberForm)
{
    double const inf = std::numeric_limits<double>::infinity();
    std::vector<double> const values = {0.0,
                                        -0.0,
                                        1.0,
                                        -1.0,
                                        9.0,
                                        10.0,
                                        99.0,
                                        100.0,
                                        12345.0,
                                        -98765.0,
                                        999999999999.0,
                                        -999999999999.0,
                                        1e12,
                                        -1e12,
                                        4503599627370497.0,
                                        0.5,
                                        -0.25,
                                        2831.86,
                                        1689.7,
                                        14.6836,
                                        0.240479,
                                        0.0993652,
                                        (2831.86 + 14.6836) - 2831.86,
                                        1.0 / 3,
                                        -2.0 / 3,
                                        123456789012.345,
                                        1e-9,
                                        -1e-9,
                                        1.2e-38,
                                        -1.2345678901234e-37,
                                        1e-300,
                                        3e20,
                                        -1e30,
                                        3.4e38,
                                        4e38,
                                        -4e38,
                                        inf,
                                        -inf,
                                        std::nan(""),
                                        std::nextafter(1.0, 2.0),
                                        std::nextafter(1e12, 0.0)};
    std::string expected;
    // Coordinates have twelve significant digits and no limit on decimals; components, in the next
    // line, have the same digits but at most seven decimals. So 1e-9 keeps its value as a
    // coordinate and is 0 as a component.
    auto num = [](double d) { return ReferenceNumber(d, 12, -1); };
    auto comp = [](double d) { return ReferenceNumber(d, 12, 7); };
    std::string const out = Generate([&](CContentGenerator& g) {
        std::size_t const n = values.size();
        for (std::size_t i = 0; i < 3000; ++i) {
            // The table has 41 values, and 7, 13 and 29 share no factor with that, so each operand
            // runs through the whole table. For i = 1 the four are -0, 12345, 0.5 and -1e30.
            double const a = values[i % n];
            double const b = values[(i * 7 + 1) % n];
            double const c = values[(i * 13 + 2) % n];
            double const d = values[(i * 29 + 3) % n];
            g.Rectangle(a, b, c, d);
            expected += num(a) + " " + num(b) + " " + num(c) + " " + num(d) + " re\n";
            // The rectangle leaves the current point at (a, b): a curve from there drops
            // its first control point, one ending at its second drops that.
            g.Curve(b, c, d, a, c, a);
            // "v" is tested before "y", in the generator's order. The test a == a looks idle but
            // fails for NaN, which equals nothing: there the second control point doesn't count as
            // the end, and the full "c" is expected.
            if (b == a && c == b)
                expected += num(d) + " " + num(a) + " " + num(c) + " " + num(a) + " v\n";
            else if (d == c && a == a)
                expected += num(b) + " " + num(c) + " " + num(c) + " " + num(a) + " y\n";
            else
                expected += num(b) + " " + num(c) + " " + num(d) + " " + num(a) + " " + num(c) + " " + num(a) + " c\n";
            // Ends the path, so that the colour operators below stand outside it and the next
            // rectangle starts afresh.
            g.FillPath();
            expected += "f\n";
            PDF::CColor color;
            // Runs through zero to four components. With none, only the pattern name, if there is
            // one, stands before the operator.
            color.m_nCount = static_cast<int>(i % 5);
            for (int k = 0; k < color.m_nCount; ++k)
                color.m_aComponents[k] = values[(i * 3 + static_cast<std::size_t>(k) * 11) % n];
            g.FillColorSpace(i % 2 ? "CS0" : "Odd Name#");
            expected += i % 2 ? "/CS0 cs\n" : "/Odd#20Name#23 cs\n";
            // A pattern name comes with every third colour and stroking with every fourth, so the
            // two meet in all combinations. At i = 0 the colour has no components and the line is
            // "/P1 SCN".
            g.SetColor(color, i % 3 ? nullptr : "P1", i % 4 == 0);
            for (int k = 0; k < color.m_nCount; ++k)
                expected += comp(color.m_aComponents[k]) + " ";
            expected += i % 3 ? "" : "/P1 ";
            expected += i % 4 == 0 ? "SCN\n" : "scn\n";
        }
    });
    // The lengths are compared first, so that a difference there stops the test before the two
    // very long strings would be printed.
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_EQ(out, expected);

    // Many distinct reals, as a stream's grid of coordinates brings them: the generator
    // keeps more texts once it has formatted many, and every text stays the form's.
    std::string many;
    std::string const grown = Generate([&](CContentGenerator& g) {
        // The second round writes the same coordinates again, after the generator has formatted
        // tens of thousands of reals, so texts kept from the first round are put to use.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 12000; ++i) {
                double const x = i * 0.731 - 2000;
                // Adding and subtracting x leaves 14.6836 with a rounding error that changes with
                // x: many different doubles whose text is nearly the same.
                double const w = (x + 14.6836) - x;
                g.Rectangle(x, -x / 3, w, 1e-7 * i);
                many += num(x) + " " + num(-x / 3) + " " + num(w) + " " + num(1e-7 * i) + " re\n";
                g.FillPath();
                many += "f\n";
            }
        }
    });
    EXPECT_EQ(grown, many);
}

TEST(ContentGenerator, LongStreamsFlushThroughTheBuffer)
{
    std::string expected;
    std::string const out = Generate([&](CContentGenerator& g) {
        for (int i = 0; i < 20000; ++i) {
            g.Move(i, i * 0.5);
            g.Line(i + 1, 2);
            g.StrokePath();
        }
    });
    // The first twenty characters cover the whole first path and the start of the second, showing
    // that nothing was lost or doubled at the beginning.
    EXPECT_EQ(out.substr(0, 20), "0 0 m\n1 2 l\nS\n1 0.5 ");
    std::string const tail = "19999 9999.5 m\n20000 2 l\nS\n";
    // Guards the subtraction below, which would wrap around if the output were shorter than the
    // tail.
    ASSERT_GT(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    pdfcontenttest::CDocFixture fixture;
    bool bOk = false;
    // The text was compared only at its two ends; parsing the whole stream without a report covers
    // the stretch between them, where the buffer was emptied.
    fixture.Parse(out, &bOk);
    EXPECT_TRUE(bOk);
    EXPECT_TRUE(fixture.handler.m_records.empty());
}

} // namespace

namespace {

// A page in the order a careless caller might issue operations: closes and clips before
// the painting, text left open before paths and images, state changes inside text.
std::string MixedPage()
{
    return Generate([](CContentGenerator& g) {
        double const rgb[3] = {0.9, 0.1, 0.2};
        for (int i = 0; i < 20; ++i) {
            g.Save();
            g.CTM(PDF::CTransformMatrix(1, 0, 0, 1, i * 10.5, i * 7.25));
            g.SetColorSpaceAndColor(DOC::CColorSpace::eDeviceRGB, rgb, i % 2 == 0);
            g.Move(0, 0);
            // The first control point is the current point, so this takes the "v" form on each
            // round.
            g.Curve(0, 0, 10, 20, 30, 30);
            g.Line(40, 0);
            g.CloseSubpath();
            // Every third round has a clip waiting along with the close. BeginText then has to
            // write "h", "W" and "n" before its "BT"; the other rounds give "h" and "n".
            if (i % 3 == 0)
                g.SetClipPath();
            g.BeginText();
            g.Font("F1", 8 + i);
            g.MoveToNextLine(5, 5);
            g.ShowText(PDF::CString("text"));
            // The text object is still open here, so the rectangle has to write the "ET" before
            // its "re".
            g.Rectangle(1, 1, 5, 5);
            g.FillPath();
            g.InvokeXObject("X1");
            // Takes back the matrix and any clip of this round, so that the offsets don't add up
            // and the page ends with its saves balanced.
            g.Restore();
        }
        g.SetColorSpace(nullptr, false);
        g.FillColor(PDF::CColor(), "P1");
        g.Rectangle(100, 100, 200, 200);
        g.StrokeAndFillPath();
        g.FillWithShading("Sh1");
        // Left open on purpose of the test's data: the "ET" has to come from the EndStream that
        // Generate calls.
        g.BeginText();
        g.Font("F1", 12);
    });
}

TEST(ContentGenerator, MixedPagePassesPeers)
{
    std::string const content = MixedPage();
    pdfcontenttest::CDocFixture fixture(kResources, {Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                                            "/XStep 10 /YStep 10 /Resources << >>",
                                                            "0 0 5 5 re f"),
                                                     Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]",
                                                            "0 0 10 10 re S")});
    bool bOk = false;
    fixture.Parse(content, &bOk);
    EXPECT_TRUE(bOk);
    // Stricter than the table's test, which allows records from before the parse: here the handler
    // must have none at all.
    EXPECT_TRUE(fixture.handler.m_records.empty()) << fixture.handler.Dump();
    // Comes after the checks with our own parser, so those run even where the tools are missing.
    if (!vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "qpdf or mutool is not installed";
    std::string const dir = vorlex_test::NewScratchFolder("contentgen-mixed");
    std::string const path = dir + "/mixed.pdf";
    vorlex_test::WriteFile(path, PageFile(content));
    int status = -1;
    std::string out = vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    // The order of the redirections matters: messages go to the captured output first, and only
    // then is the trace thrown away. The other way round both would vanish, and the comparison
    // with an empty string would prove nothing.
    out = vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(path) + " 2>&1 >/dev/null", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "") << out;
    std::remove(path.c_str());
    std::remove(dir.c_str());
}

} // namespace
