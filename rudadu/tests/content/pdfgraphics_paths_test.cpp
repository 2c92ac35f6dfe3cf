// Paths, strokes, paints, tiling pattern paints, transparency and forms: the points and
// kinds the builders append, the exact content a path replays into the writer and into a
// graphics, arcs and their limits, bounding boxes, the parameters and colours written
// only when they change, and drawings rendered by mutool against the same drawings
// written as raw content.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgen.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/content/pdfgraphics.h>
#include <rudadu/content/pdfgraphics_paths.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvstream.h>

#include "pdfcontent_testutil.h"
#include "document/pdfdoc_testutil.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <limits>
#include <string>
#include <vector>

namespace {

using PDF::CPath;

// Fewer digits would move the arcs' ends and could change how many segments an arc is cut into.
double const kPi = 3.141592653589793;

// Twelve significant digits hide rounding noise: 0.5522847498307935 prints as 0.552284749831, and
// 100 + 80 * cos(kPi / 2) as plain 100. Below 1e-4 the format turns to an exponent, which PDF
// numbers do not allow, so use it in raw content for values of ordinary size.
std::string Num(double d)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.12g", d);
    return sz;
}

// "kind:x,y" for every point, kinds in hexadecimal.
std::string Points(CPath const& path)
{
    std::string s;
    // In the listings below, 00 is a move, 01 a line and 02 a curve point, three of them to a
    // curve. Bit 80 marks a point that closes its subpath and bit 40 a point made by Rectangle, so
    // C1 is the closing line of a rectangle.
    for (int i = 0; i < path.m_nLength; ++i) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "%02X:", path.m_pKinds[i]);
        s += (i ? " " : "") + std::string(sz) + Num(path.m_pPoints[i].x) + "," + Num(path.m_pPoints[i].y);
    }
    return s;
}

// Runs the callback on a fresh writer over a memory stream and returns the bytes written. Failures
// of EndStream are reported without stopping, so the caller still gets the text to compare.
std::string Generated(std::function<void(PDF::CContentGenerator&)> const& write)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream());
    {
        // The writer lives in its own block, so it is finished and destroyed before the stream is
        // read back.
        PDF::CContentGenerator gen(pStream.get());
        write(gen);
        EXPECT_TRUE(gen.EndStream());
    }
    // Writing left the position at the end; without going back to the start nothing would be read.
    pStream->Seek(0);
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pStream.get());
    return std::string(bytes.begin(), bytes.end());
}

// The path replayed into a writer, then painted by the given operation.
std::string Replayed(CPath& path, int iPaint)
{
    // The painting operator belongs to the result, because the writer holds back a final close
    // until it knows what follows. A closed triangle ends in "s" when stroked but in "h" and "f"
    // when filled.
    return Generated([&](PDF::CContentGenerator& g) {
        path.Generate(&g);
        switch (iPaint) {
        case 0: g.StrokePath(); break;
        case 1: g.FillPath(); break;
        case 2: g.StrokeAndFillPath(); break;
        default: g.EndNoPaintPath(); break;
        }
    });
}

// Unlike Replayed, this yields the path alone, with no painting operator. It also changes the
// path: m_bClosed afterwards tells whether the final close was left out of the text and is still
// owed by whoever paints.
std::string Graphics(CPath& path, bool bAbsorb)
{
    // AppendContent adds to the string it is given, so it has to start out empty.
    std::string s;
    path.AppendContent(s, bAbsorb);
    return s;
}

// One run of builder calls and the Points listing it must give. The name appears in failure
// messages.
struct SBuildCase {
    char const* szName;
    std::function<void(CPath&)> build;
    char const* szPoints;
};

// The table is made on the first call and shared by the builder test and the re-parse test. The
// lambdas capture nothing and work on the path passed in, so they can be run any number of times
// on fresh paths.
std::vector<SBuildCase> const& BuildCases()
{
    static std::vector<SBuildCase> const cases = {
        {"line on empty path", [](CPath& p) { p.LineTo(5, 5); }, "00:5,5 01:5,5"},
        {"curve on empty path", [](CPath& p) { p.CurveTo(1, 2, 3, 4, 5, 6); }, "00:1,2 02:1,2 02:3,4 02:5,6"},
        {"line after close moves to the subpath start",
         [](CPath& p) {
             // Closing adds no point: it sets bit 80 on 10,0, which turns 01 into 81. The next
             // LineTo then puts in a move of its own to 0,0, where the closed subpath began,
             // before adding 10,10.
             p.MoveTo(0, 0);
             p.LineTo(10, 0);
             p.CloseSubpath();
             p.LineTo(10, 10);
         },
         "00:0,0 81:10,0 00:0,0 01:10,10"},
        {"curve after close moves to the closed point",
         [](CPath& p) {
             // CurveTo chooses another start than LineTo does above: the move it puts in repeats
             // the last point, 10,0, and not the subpath's start at 0,0.
             p.MoveTo(0, 0);
             p.LineTo(10, 0);
             p.CloseSubpath();
             p.CurveTo(1, 1, 2, 2, 3, 3);
         },
         "00:0,0 81:10,0 00:10,0 02:1,1 02:2,2 02:3,3"},
        {"line after a closed rectangle starts at its corner",
         [](CPath& p) {
             // Width 3 and height 4 from 1,2 give the corners 4,2 then 4,6 then 1,6. The last
             // point is 1,6, yet the line must start at 1,2, so the subpath's start has to be
             // found through the rectangle's marks.
             p.Rectangle(1, 2, 3, 4);
             p.LineTo(9, 9);
         },
         "40:1,2 41:4,2 41:4,6 C1:1,6 00:1,2 01:9,9"},
        {"close on empty path", [](CPath& p) { p.CloseSubpath(); }, ""},
        {"rectangle", [](CPath& p) { p.Rectangle(10, 20, 30, 40); }, "40:10,20 41:40,20 41:40,60 C1:10,60"},
        {"rectangle from a box",
         [](CPath& p) { p.Rectangle(RUV::CRect(1, 2, 3, 4)); },
         "40:1,2 41:3,2 41:3,4 C1:1,4"},
        {"circle",
         [](CPath& p) { p.Circle(0, 0, 1); },
         "00:1,0 02:1,0.552284749831 02:0.552284749831,1 02:0,1 02:-0.552284749831,1 02:-1,0.552284749831 "
         "02:-1,0 02:-1,-0.552284749831 02:-0.552284749831,-1 02:0,-1 02:0.552284749831,-1 "
         "02:1,-0.552284749831 02:1,0"},
        {"ellipse",
         [](CPath& p) { p.Ellipse(0, 0, 20, 10); },
         "00:0,5 02:0,2.23857625085 02:4.47715250169,0 02:10,0 02:15.5228474983,0 02:20,2.23857625085 02:20,5 "
         "02:20,7.76142374915 02:15.5228474983,10 02:10,10 02:4.47715250169,10 02:0,7.76142374915 02:0,5"},
    };
    return cases;
}

// Compares the stored points directly, before any writing, so a failure here lies in the builders
// and not in the replay.
TEST(GraphicsPath, BuildersAppendPointsAndKinds)
{
    for (SBuildCase const& c : BuildCases()) {
        CPath path;
        c.build(path);
        EXPECT_EQ(Points(path), c.szPoints) << c.szName;
    }
}

// The two constants differ by a factor of two because Circle multiplies by a radius and Ellipse by
// the full width or height. The comparisons are exact, so even a change in the last digit fails.
TEST(GraphicsPath, CircleAndEllipseConstants)
{
    EXPECT_EQ(CPath::c_dCircleK, 0.5522847498307935);
    EXPECT_EQ(CPath::c_dEllipseK, 0.2761423749153967);
    CPath circle;
    circle.Circle(3, 4, 2);
    // A move and four curves of three points: 1 + 4 * 3.
    ASSERT_EQ(circle.m_nLength, 13);
    EXPECT_EQ(circle.m_pPoints[1].y, 4 + 0.5522847498307935 * 2);
    CPath ellipse;
    ellipse.Ellipse(0, 0, 8, 6);
    // The box 0,0 with size 8 by 6 has its centre at 4,3 and the outline starts at the left
    // middle, 0,3. The first control point therefore lies straight below it at 3 - 0.2761 * 6,
    // about 1.343, and the second on the bottom edge at 4 - 0.2761 * 8, about 1.791.
    EXPECT_EQ(ellipse.m_pPoints[1].y, 3 - 0.2761423749153967 * 6);
    EXPECT_EQ(ellipse.m_pPoints[2].x, 4 - 0.2761423749153967 * 8);
}

// One path and the three texts it must give: through the writer with a painting operator, and
// through AppendContent with the final close written or absorbed. The last two are equal when
// there is no final "h" to absorb.
struct SReplayCase {
    char const* szName;
    std::function<void(CPath&)> build;
    int iPaint; // 0 stroke, 1 fill, 2 both, 3 no paint
    char const* szWriter;
    char const* szGraphics;        // written with every close as "h"
    char const* szGraphicsAbsorb;  // the final close absorbed
};

// Shared by the exact-text test and the re-parse test. The small-numbers case pins how operands
// are written: twelve significant digits and no exponent, so 1e-5 comes out as 0.00001.
std::vector<SReplayCase> const& ReplayCases()
{
    static std::vector<SReplayCase> const cases = {
        {"rectangle", [](CPath& p) { p.Rectangle(10, 20, 30, 40); }, 1, "10 20 30 40 re\nf\n", "10 20 30 40 re\n",
         "10 20 30 40 re\n"},
        {"negative rectangle", [](CPath& p) { p.Rectangle(10, 20, -5, -6); }, 1, "10 20 -5 -6 re\nf\n",
         "10 20 -5 -6 re\n", "10 20 -5 -6 re\n"},
        {"rectangle marks not forming a rectangle",
         [](CPath& p) {
             // The marks alone do not earn an "re". Moving the third corner from 10,10 to 12,10
             // leaves the marks in place, but the points no longer form a rectangle, so they must
             // be written as a move and three lines or the shape would change.
             p.Rectangle(0, 0, 10, 10);
             p.m_pPoints[2].x = 12;
         },
         0, "0 0 m\n10 0 l\n12 10 l\n0 10 l\ns\n", "0 0 m\n10 0 l\n12 10 l\n0 10 l\nh\n", "0 0 m\n10 0 l\n12 10 l\n0 10 l\n"},
        {"closed triangle stroked",
         [](CPath& p) {
             // Stroking can take over the final close, so the writer joins the two into "s" and no
             // "h" appears.
             p.MoveTo(0, 0);
             p.LineTo(10, 0);
             p.LineTo(5, 8.5);
             p.CloseSubpath();
         },
         0, "0 0 m\n10 0 l\n5 8.5 l\ns\n", "0 0 m\n10 0 l\n5 8.5 l\nh\n", "0 0 m\n10 0 l\n5 8.5 l\n"},
        {"closed triangle filled",
         [](CPath& p) {
             // The same triangle filled: the writer has no operator here that closes and fills, so
             // the "h" is written before "f".
             p.MoveTo(0, 0);
             p.LineTo(10, 0);
             p.LineTo(5, 8.5);
             p.CloseSubpath();
         },
         1, "0 0 m\n10 0 l\n5 8.5 l\nh\nf\n", "0 0 m\n10 0 l\n5 8.5 l\nh\n", "0 0 m\n10 0 l\n5 8.5 l\n"},
        {"two subpaths, the first closed",
         [](CPath& p) {
             // Absorbing touches a close at the very end of the path and no other. Here the first
             // subpath's "h" sits in the middle and the last subpath is open, so both graphics
             // texts are the same.
             p.MoveTo(0, 0);
             p.LineTo(1, 1);
             p.CloseSubpath();
             p.MoveTo(5, 5);
             p.CurveTo(6, 6, 7, 7, 8, 5);
         },
         2, "0 0 m\n1 1 l\nh\n5 5 m\n6 6 7 7 8 5 c\nB\n", "0 0 m\n1 1 l\nh\n5 5 m\n6 6 7 7 8 5 c\n",
         "0 0 m\n1 1 l\nh\n5 5 m\n6 6 7 7 8 5 c\n"},
        {"curve starting at the current point",
         [](CPath& p) {
             // The first control point equals the current point, so the writer shortens the curve
             // to "v" with four operands. AppendContent has no such shortcut and writes all six
             // with "c".
             p.MoveTo(1, 1);
             p.CurveTo(1, 1, 2, 3, 4, 4);
         },
         0, "1 1 m\n2 3 4 4 v\nS\n", "1 1 m\n1 1 2 3 4 4 c\n", "1 1 m\n1 1 2 3 4 4 c\n"},
        {"rectangle then closed line clipped away",
         [](CPath& p) {
             // The rectangle's own close is part of "re" and is not written again; the "h" belongs
             // to the line from 2,2. The line is closed at the end of the path, so that "h" is the
             // one absorbed.
             p.Rectangle(0, 0, 1, 1);
             p.MoveTo(2, 2);
             p.LineTo(3, 2.25);
             p.CloseSubpath();
         },
         3, "0 0 1 1 re\n2 2 m\n3 2.25 l\nh\nn\n", "0 0 1 1 re\n2 2 m\n3 2.25 l\nh\n", "0 0 1 1 re\n2 2 m\n3 2.25 l\n"},
        {"small numbers", [](CPath& p) { p.MoveTo(0.000123456789012345, -1234567.891234567); p.LineTo(1e-5, 0.1); },
         0, "0.000123456789012 -1234567.89123 m\n0.00001 0.1 l\nS\n",
         "0.000123456789012 -1234567.89123 m\n0.00001 0.1 l\n", "0.000123456789012 -1234567.89123 m\n0.00001 0.1 l\n"},
    };
    return cases;
}

// m_bClosed describes the last writing of the path, not its points, so it must be set anew each
// time, to false as well as to true.
TEST(GraphicsPath, ClosedFlagFollowsTheLastWriting)
{
    CPath path;
    path.MoveTo(0, 0);
    path.LineTo(5, 0);
    path.CloseSubpath();
    // The text is dropped; the call is made for the flag it sets.
    Graphics(path, true);
    EXPECT_TRUE(path.m_bClosed);
    // Grown by an open subpath, the path no longer ends closed.
    path.LineTo(5, 5);
    // LineTo(5, 5) put in a move back to 0,0 first, so the earlier close is now in the middle and
    // is written as "h". The path ends on an open line and nothing is left to absorb.
    Graphics(path, true);
    EXPECT_FALSE(path.m_bClosed);
}

// Each path is written three times in a row, so the test also shows that a replay leaves the
// points as they were.
TEST(GraphicsPath, ReplayWritesExactText)
{
    for (SReplayCase const& c : ReplayCases()) {
        CPath path;
        c.build(path);
        EXPECT_EQ(Replayed(path, c.iPaint), c.szWriter) << c.szName;
        EXPECT_EQ(Graphics(path, false), c.szGraphics) << c.szName;
        // With absorbing off the final close is already in the text, so the flag must stay false;
        // otherwise a painter would close twice.
        EXPECT_FALSE(path.m_bClosed) << c.szName;
        EXPECT_EQ(Graphics(path, true), c.szGraphicsAbsorb) << c.szName;
        // Made a std::string so that the comparison below is of text; two char pointers would be
        // compared by address.
        std::string const sAbsorbed = c.szGraphicsAbsorb;
        // The flag is expected exactly when absorbing made the text shorter. A lone rectangle
        // gives the same text both ways, hence false, while the closed triangle loses its "h",
        // hence true.
        EXPECT_EQ(path.m_bClosed, sAbsorbed != c.szGraphics) << c.szName;
    }
}

// The replay must not write operators around the writer, because a subclass such as the lazy one
// in the next test relies on seeing the calls.
TEST(GraphicsPath, ReplayGoesThroughTheWritersPathOperations)
{
    // A subclass of the writer sees every path operation of the replay.
    struct CCounting : PDF::CContentGenerator {
        using PDF::CContentGenerator::CContentGenerator;
        // One letter for each call seen, in order. Calls that are not overridden here, such as
        // FillPath, leave no trace.
        std::string log;
        // Each override logs and then passes the call on to the base, which still needs it to keep
        // track of the current point and the open path.
        bool Move(double x, double y) override { log += "m"; return CContentGenerator::Move(x, y); }
        bool Line(double x, double y) override { log += "l"; return CContentGenerator::Line(x, y); }
        bool Curve(double a, double b, double c, double d, double e, double f) override
        {
            log += "c";
            return CContentGenerator::Curve(a, b, c, d, e, f);
        }
        bool Rectangle(double x, double y, double w, double h) override
        {
            log += "r";
            return CContentGenerator::Rectangle(x, y, w, h);
        }
        bool CloseSubpath() override { log += "h"; return CContentGenerator::CloseSubpath(); }
    };
    CPath path;
    // Both kinds of subpath in one path: the rectangle must arrive as a single call without a
    // separate close, the second subpath point by point.
    path.Rectangle(0, 0, 1, 1);
    path.MoveTo(0, 0);
    path.LineTo(1, 0);
    path.CurveTo(1, 1, 2, 2, 3, 0);
    path.CloseSubpath();
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream());
    CCounting gen(pStream.get());
    path.Generate(&gen);
    gen.FillPath();
    EXPECT_TRUE(gen.EndStream());
    // One "r" for the rectangle, then move, line, curve and close. The close is a call of its own
    // even though the text may later merge it into the painting operator.
    EXPECT_EQ(gen.log, "rmlch");
    // The curve from the current point comes out as the writer's shortcut.
    CPath shortcut;
    // The path stores all three curve points. Choosing "v" is the writer's work, made possible
    // because the replay hands it the full curve.
    shortcut.MoveTo(1, 1);
    shortcut.CurveTo(1, 1, 2, 3, 4, 4);
    EXPECT_EQ(Replayed(shortcut, 0), "1 1 m\n2 3 4 4 v\nS\n");
}

// The lazy writer sees the replay as its own path building: the line width asked for
// before the path is written before the path begins, and the content re-parses.
TEST(GraphicsPath, ReplayIntoTheLazyWriter)
{
    pdfcontenttest::CDocFixture fixture;
    CPath path;
    path.Rectangle(10, 10, 20, 20);
    path.MoveTo(0, 0);
    path.CurveTo(1, 2, 3, 4, 5, 0);
    path.CloseSubpath();
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream());
    {
        PDF::CContentGeneratorEx gen(&fixture.document, PDF::CObjectPtr(new PDF::CDictionaryObject()), pStream.get());
        // Asked for before the path, since PDF allows no graphics state operators between the
        // start of a path and its painting.
        gen.LineWidth(3);
        path.Generate(&gen);
        gen.StrokePath();
        EXPECT_TRUE(gen.EndStream());
    }
    pStream->Seek(0);
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pStream.get());
    std::string const content(bytes.begin(), bytes.end());
    // The width comes first, the rectangle is still an "re", and the second subpath's close is
    // merged into "s", just as with the plain writer.
    EXPECT_EQ(content, "3 w\n10 10 20 20 re\n0 0 m\n1 2 3 4 5 0 c\ns\n");
    bool bOk = false;
    fixture.Parse(content, &bOk);
    EXPECT_TRUE(bOk);
    // Parsing can succeed and still leave reports with the handler, so both are checked.
    EXPECT_TRUE(fixture.handler.m_records.empty()) << fixture.handler.Dump();
}

// Feeds what the path writes back through the parser: every build from both tables and two arcs,
// with each of the four painting operations.
TEST(GraphicsPath, ReplayedPathsReparseWithoutReports)
{
    std::vector<std::function<void(CPath&)>> builds;
    for (SReplayCase const& c : ReplayCases())
        builds.push_back(c.build);
    for (SBuildCase const& c : BuildCases())
        builds.push_back(c.build);
    // The arcs are in neither table. The first is a pie closed through its centre; the second
    // sweeps from -1 to 9, ten radians, which is more than a full turn.
    builds.push_back([](CPath& p) { p.Arc(0, 0, 100, 50, 0.5, 5, true); });
    builds.push_back([](CPath& p) { p.Arc(0, 0, 100, 50, -1, 9, false); });
    // Builds carry no names in this list, so the running number is what identifies a failing one.
    int n = 0;
    for (auto const& build : builds) {
        for (int iPaint = 0; iPaint < 4; ++iPaint) {
            CPath path;
            build(path);
            std::string const graphics = Graphics(path, false);
            // AppendContent leaves the path unpainted, so an "S" has to follow before the content
            // is complete. The path from "close on empty path" gives no text at all, and then
            // there is nothing to stroke.
            std::string const content = Replayed(path, iPaint) + graphics + (graphics.empty() ? "" : "S\n");
            // A new fixture for each content, so that the reports counted below come from this one
            // alone.
            pdfcontenttest::CDocFixture fixture;
            bool bOk = false;
            fixture.Parse(content, &bOk);
            EXPECT_TRUE(bOk) << n << "\n" << content;
            EXPECT_TRUE(fixture.handler.m_records.empty()) << n << "\n" << content << fixture.handler.Dump();
        }
        ++n;
    }
}

// An arc is cut into floor(span * 4 / pi) + 1 curves, so there is at least one and none spans more
// than 45 degrees. The expected point counts in this test and the next follow from that.
TEST(GraphicsPath, ArcSegments)
{
    CPath quarter;
    // The box from -10,-10 with size 20 by 20 puts the centre at 0,0 and the radius at 10, so
    // distances and angles can be read straight off the points.
    ASSERT_TRUE(quarter.Arc(-10, -10, 20, 20, 0, kPi / 2, false));
    // |pi/2| x 4 / pi is exactly 2: three segments of 30 degrees.
    EXPECT_EQ(quarter.m_nLength, 1 + 3 * 3);
    // Points 0, 3, 6 and 9 are the ends of the curves, the others control points. They must lie at
    // 0, 30, 60 and 90 degrees.
    for (int i = 0; i < quarter.m_nLength; i += 3) {
        double const x = quarter.m_pPoints[i].x, y = quarter.m_pPoints[i].y;
        EXPECT_NEAR(std::hypot(x, y), 10, 1e-9) << i;
        EXPECT_NEAR(std::atan2(y, x), kPi / 6 * (i / 3), 1e-9) << i;
    }
    // The middle of each curve stays on the circle within 1e-4 of the radius.
    for (int i = 1; i + 2 < quarter.m_nLength; i += 3) {
        auto const& p = quarter.m_pPoints;
        // A cubic curve at its halfway parameter is (P0 + 3 P1 + 3 P2 + P3) / 8. P0 is the end of
        // the previous curve, hence the index i - 1.
        double const mx = (p[i - 1].x + 3 * p[i].x + 3 * p[i + 1].x + p[i + 2].x) / 8;
        double const my = (p[i - 1].y + 3 * p[i].y + 3 * p[i + 1].y + p[i + 2].y) / 8;
        EXPECT_NEAR(std::hypot(mx, my), 10, 1e-4) << i;
    }

    CPath degenerate;
    ASSERT_TRUE(degenerate.Arc(0, 0, 20, 20, 1, 1, false));
    // With equal angles the span is 0 and the count 0 + 1: a move and one curve that goes nowhere.
    // It is neither an error nor an empty path.
    EXPECT_EQ(degenerate.m_nLength, 4);
    EXPECT_EQ(degenerate.m_pKinds[0], CPath::eMove);

    CPath pie;
    ASSERT_TRUE(pie.Arc(0, 0, 20, 10, 0, kPi, true));
    // With the last argument true the path begins at the box's centre, 10,5, and runs by a line to
    // the arc's start at angle 0, which is 20,5. The first sixteen characters cover just these two
    // points and their spaces.
    EXPECT_EQ(Points(pie).substr(0, 16), "00:10,5 01:20,5 ");
    // Going back to the centre takes no extra line: the close bit on the last curve point does it.
    EXPECT_EQ(pie.m_pKinds[pie.m_nLength - 1], CPath::eCurve | CPath::eClose);

    // Continuing a path draws a line to the arc's start unless it is already there.
    CPath joined;
    joined.MoveTo(0, 0);
    // Angle pi on the circle about 10,10 is the point 0,10. The path stands at 0,0, so a line is
    // needed to get there.
    ASSERT_TRUE(joined.Arc(0, 0, 20, 20, kPi, 1.5 * kPi, false));
    EXPECT_EQ(joined.m_pKinds[1], CPath::eLine);
    CPath touching;
    // Placed on the arc's start already, so the first thing added is the curve; a line here would
    // have no length.
    touching.MoveTo(0, 10);
    ASSERT_TRUE(touching.Arc(0, 0, 20, 20, kPi, 1.5 * kPi, false));
    EXPECT_EQ(touching.m_pKinds[1], CPath::eCurve);
    // After a move closed on its own the arc starts a new subpath.
    CPath afterClosedMove;
    afterClosedMove.MoveTo(3, 3);
    // The close bit lands on the move itself, as there is no other point. Drawing a line from that
    // point would reopen a finished subpath, so the arc begins with a move.
    afterClosedMove.CloseSubpath();
    ASSERT_TRUE(afterClosedMove.Arc(0, 0, 20, 20, 0, 1, false));
    EXPECT_EQ(afterClosedMove.m_pKinds[1], CPath::eMove);

    // A flat box: the points stay on its segment, never NaN.
    for (auto [w, h] : {std::pair{10.0, 0.0}, std::pair{0.0, -10.0}, std::pair{-10.0, 4.0}}) {
        // A box without height, one without width and one with a negative width, each drawn as a
        // full pie. A zero radius must not be divided by on the way to the points.
        CPath flat;
        ASSERT_TRUE(flat.Arc(0, 0, w, h, 0, 2 * kPi, true));
        for (int i = 0; i < flat.m_nLength; ++i) {
            EXPECT_TRUE(std::isfinite(flat.m_pPoints[i].x) && std::isfinite(flat.m_pPoints[i].y)) << w << " " << h;
            // Index 0 is the centre and index 1 the end of the line to the start. Each curve then
            // adds three points, so the ends are at 4, 7, 10 and so on, all of them 1 modulo 3.
            if (i % 3 != 1)
                continue; // the line to the start and the curves' end points lie on the box's ellipse
            // Coordinates scaled so that the ellipse becomes the unit circle. A side of length 0
            // has no radius to scale by and counts as 0, which is why the sum is tested as at most
            // 1 and not as equal to 1.
            double const ex = w ? (flat.m_pPoints[i].x - w / 2) / (w / 2) : 0;
            double const ey = h ? (flat.m_pPoints[i].y - h / 2) / (h / 2) : 0;
            EXPECT_LE(ex * ex + ey * ey, 1 + 1e-9) << w << " " << h << " " << i;
        }
    }
    // A box given with negative sizes is the same box: the same points.
    CPath positive, negative;
    // Both calls describe the box from -10,-5 to 10,5, once from its lower left and once from its
    // upper right corner. The angles must not be mirrored by the negative sizes.
    positive.Arc(-10, -5, 20, 10, 0.3, 2, false);
    negative.Arc(10, 5, -20, -10, 0.3, 2, false);
    ASSERT_EQ(positive.m_nLength, negative.m_nLength);
    for (int i = 0; i < positive.m_nLength; ++i) {
        EXPECT_NEAR(positive.m_pPoints[i].x, negative.m_pPoints[i].x, 1e-9) << i;
        EXPECT_NEAR(positive.m_pPoints[i].y, negative.m_pPoints[i].y, 1e-9) << i;
    }

    // A box this small in both directions draws nothing but still counts as success, so a caller
    // must not take an unchanged path for a failure.
    CPath tiny;
    EXPECT_TRUE(tiny.Arc(0, 0, 1e-7, -1e-7, 0, 1, true));
    EXPECT_EQ(tiny.m_nLength, 0);
}

TEST(GraphicsPath, ArcRejectsNonFiniteAnglesAndCapsTheSpan)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    for (auto [start, end] : {std::pair{nan, 1.0}, std::pair{0.0, nan}, std::pair{-inf, 0.0}, std::pair{0.0, inf}}) {
        CPath path;
        // One point is put in first so that a refused arc can be seen to leave the path untouched,
        // without a stray move, line or centre.
        path.MoveTo(1, 1);
        EXPECT_FALSE(path.Arc(0, 0, 10, 10, start, end, true));
        EXPECT_EQ(path.m_nLength, 1);
    }
    // Spans beyond 16 turns are cut to 16 turns: 129 segments, ending where 16 turns end.
    for (auto [start, end] : {std::pair{0.0, 1e300}, std::pair{1e300, -1e300}, std::pair{5.0, 5.0 + 1e9}}) {
        // The cap is on the span and not on the angles, so a huge start angle is accepted too.
        // Without it the number of segments would grow with the span, far beyond what memory
        // holds.
        CPath path;
        EXPECT_TRUE(path.Arc(-1, -1, 2, 2, start, end, false));
        EXPECT_EQ(path.m_nLength, 1 + 3 * 129) << start << " " << end;
    }
    // Sixteen turns are 32 pi, and 32 pi * 4 / pi + 1 gives the 129 segments. The limit itself is
    // still allowed and, being whole turns, ends where it began, at 1,0.
    CPath full;
    EXPECT_TRUE(full.Arc(-1, -1, 2, 2, 0, CPath::c_dMaxArcSpan, false));
    EXPECT_EQ(full.m_nLength, 1 + 3 * 129);
    EXPECT_NEAR(full.m_pPoints[full.m_nLength - 1].x, 1, 1e-9);
    EXPECT_NEAR(full.m_pPoints[full.m_nLength - 1].y, 0, 1e-9);
}

TEST(GraphicsPath, BoundingBox)
{
    CPath empty;
    PDF::CRect box;
    // Without points there is nothing to widen: the margin of 5 is left out and the box is all
    // zero.
    empty.GetBBox(box, PDF::CTransformMatrix(), 5);
    EXPECT_EQ(box, PDF::CRect(0, 0, 0, 0));

    CPath path;
    path.MoveTo(10, 20);
    // The box is taken from the stored points and not from the curve itself, so it may be larger
    // than what is drawn; -5 and 40 come from control points.
    path.CurveTo(-5, 30, 40, 50, 30, 25); // control points count
    // A box fresh from its default constructor counts as not yet set. If it were taken as a point
    // at the origin, the bottom would come out as 0 and not 20.
    PDF::CRect tight;
    path.GetBBox(tight, PDF::CTransformMatrix(), 0);
    EXPECT_EQ(tight.left, -5);
    EXPECT_EQ(tight.bottom, 20);
    EXPECT_EQ(tight.right, 40);
    EXPECT_EQ(tight.top, 50);
    PDF::CRect wide;
    // The margin goes outwards on all four sides, as half a line width would.
    path.GetBBox(wide, PDF::CTransformMatrix(), 1);
    EXPECT_EQ(wide.left, -6);
    EXPECT_EQ(wide.bottom, 19);
    EXPECT_EQ(wide.right, 41);
    EXPECT_EQ(wide.top, 51);
    // Under a matrix: the points transformed, the margin by the linear part.
    PDF::CRect scaled;
    // x becomes 2x + 100 and y becomes 3y, so -5 to 40 turns into 90 to 180, and 20 to 50 into 60
    // to 150. The margin of 1 becomes 2 across and 3 up; the shift by 100 must not enter into it.
    path.GetBBox(scaled, PDF::CTransformMatrix(2, 0, 0, 3, 100, 0), 1);
    EXPECT_EQ(scaled.left, 100 - 10 - 2);
    EXPECT_EQ(scaled.bottom, 60 - 3);
    EXPECT_EQ(scaled.right, 180 + 2);
    EXPECT_EQ(scaled.top, 150 + 3);
    // A box given grows; it does not start again.
    PDF::CRect grown(0, 0, 1000, 1);
    // The result is the union of both boxes: the left moves out from 0 to -5 and the top from 1 to
    // 50, while the bottom 0 and the right 1000 already reach further than the path.
    path.GetBBox(grown, PDF::CTransformMatrix(), 0);
    EXPECT_EQ(grown.left, -5);
    EXPECT_EQ(grown.bottom, 0);
    EXPECT_EQ(grown.right, 1000);
    EXPECT_EQ(grown.top, 50);
}

// Covers the capacity steps, growth while building, release, and copying and comparing. The fields
// are public and used directly, so their values are part of what callers may count on.
TEST(GraphicsPath, StorageAndEquality)
{
    // Capacities are rounded up to blocks: 1 gets 32 and 65 gets 128, while larger sizes go by
    // 4096, as 5000 gets 8192 and 8192 gets 12288. Some requests get more room though they would
    // just fit, 32 for instance gets 64.
    struct {
        int n;
        int capacity;
    } const sizes[] = {{1, 32}, {31, 32}, {32, 64}, {64, 64}, {65, 128}, {2047, 2048}, {2048, 4096}, {5000, 8192},
                       {8192, 12288}};
    for (auto const& s : sizes) {
        CPath path;
        ASSERT_TRUE(path.Allocate(s.n));
        EXPECT_EQ(path.m_nCapacity, s.capacity) << s.n;
    }
    // The constructor's argument is a size to reserve; the path itself starts without points.
    CPath path(10);
    EXPECT_EQ(path.m_nCapacity, 32);
    for (int i = 0; i < 100; ++i)
        path.LineTo(i, -i);
    // A hundred lines and the move that the first LineTo puts in on an empty path. This passes the
    // 32 reserved, so the points must survive the arrays being enlarged.
    EXPECT_EQ(path.m_nLength, 101);
    EXPECT_GE(path.m_nCapacity, 101);
    // A size of 0 releases the storage, the points with it, and leaves null pointers. Code that
    // reads m_pPoints must look at m_nLength first.
    ASSERT_TRUE(path.Allocate(0));
    EXPECT_EQ(path.m_nCapacity, 0);
    EXPECT_EQ(path.m_pPoints, nullptr);
    EXPECT_EQ(path.m_nLength, 0);
    CPath none(0);
    EXPECT_EQ(none.m_pPoints, nullptr);

    CPath a, b;
    a.Rectangle(0, 0, 1, 1);
    b = a;
    EXPECT_TRUE(a == b);
    CPath c(a);
    EXPECT_TRUE(c == a);
    // The points are still the same; the fill rule alone makes the paths unequal. Since a stays as
    // it was, the assignment made a real copy.
    b.m_iFillRule = 1;
    EXPECT_FALSE(a == b);
    // Takes the close bit off the copy's last rectangle point, C1 to 41. The kinds are compared
    // along with the points, and writing into c must not reach a's array.
    c.m_pKinds[3] = 0x41;
    EXPECT_FALSE(a == c);
    // Setting the length is enough to start over: the arrays stay allocated and the next point
    // goes to index 0.
    a.m_nLength = 0; // reset for reuse
    EXPECT_TRUE(a.IsEmpty());
    a.MoveTo(2, 2);
    EXPECT_EQ(Points(a), "00:2,2");
}

// --- Renders ------------------------------------------------------------------------------

std::string PageWith(std::string const& content)
{
    // The references count on the order of the list: the page is the third object and its content
    // the fourth. The resources are empty, so the content can use device colours and paths but no
    // named resources.
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    return pdfdoctest::MakePdf(objects);
}

// The pixels that differ between the renders of two pages (-1 when a render failed).
long RenderDifference(std::string const& dir, std::string const& name, std::string const& a, std::string const& b)
{
    // The case names contain spaces, so these paths must go through ShellQuote in each command
    // below.
    std::string const pa = dir + "/" + name + "-a.pdf", pb = dir + "/" + name + "-b.pdf";
    std::string const ra = dir + "/" + name + "-a.png", rb = dir + "/" + name + "-b.png";
    vorlex_test::WriteFile(pa, PageWith(a));
    vorlex_test::WriteFile(pb, PageWith(b));
    // Starting at -1 makes a command that never set its status count as failed.
    int s1 = -1, s2 = -1, s3 = -1;
    // At 72 dots per inch one unit of the page is one pixel, so a render is 200 by 200.
    vorlex_test::RunCommand("mutool draw -q -r 72 -o " + vorlex_test::ShellQuote(ra) + " " + vorlex_test::ShellQuote(pa) +
                                " 2>&1",
                            &s1);
    vorlex_test::RunCommand("mutool draw -q -r 72 -o " + vorlex_test::ShellQuote(rb) + " " + vorlex_test::ShellQuote(pb) +
                                " 2>&1",
                            &s2);
    // The count of differing pixels is printed to standard error, hence the redirection. The exit
    // status is not used, because compare also returns non-zero when the images merely differ.
    std::string const out = vorlex_test::RunCommand("compare -metric AE " + vorlex_test::ShellQuote(ra) + " " +
                                                        vorlex_test::ShellQuote(rb) + " null: 2>&1",
                                                    &s3);
    // Done before the early return, so that a failed render leaves no files to keep the folder
    // from being removed.
    for (auto const& p : {pa, pb, ra, rb})
        std::remove(p.c_str());
    if (s1 != 0 || s2 != 0)
        return -1;
    // Reads the number at the front of the output and ignores what follows it.
    return std::atol(out.c_str());
}

// Checks the meaning of the written content, not its text: each pair uses different operators,
// such as "re" against four corners, and must still give the same pixels.
TEST(GraphicsPath, RendersLikeRawContent)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("compare"))
        GTEST_SKIP() << "mutool or ImageMagick's compare is not installed";
    struct {
        char const* szName;
        std::function<std::string()> ours;
        char const* szRaw;
    } const cases[] = {
        {"rectangles",
         [] {
             CPath p;
             p.Rectangle(20, 20, 100, 60);
             p.Rectangle(RUV::CRect(50, 100, 180, 190));
             // The colour is set before the path, as no colour operator may stand inside one.
             return "0 0 1 rg\n" + Replayed(p, 1);
         },
         "0 0 1 rg\n20 20 m 120 20 l 120 80 l 20 80 l h 50 100 m 180 100 l 180 190 l 50 190 l h f\n"},
        {"stroked closed triangle",
         [] {
             CPath p;
             p.MoveTo(20, 20);
             p.LineTo(180, 40);
             p.LineTo(100, 170);
             p.CloseSubpath();
             // Ours ends in "s", the raw content in "h S"; both must join the last corner in the
             // same way.
             return "4 w 1 0 0 RG\n" + Replayed(p, 0);
         },
         "4 w 1 0 0 RG\n20 20 m 180 40 l 100 170 l h S\n"},
        {"circle and ellipse even-odd",
         [] {
             // The ellipse, with radii 60 and 30, lies wholly inside the circle of radius 80.
             // Filled even-odd it becomes a hole, so a fill by the wrong rule would show at once.
             CPath p;
             p.Circle(100, 100, 80);
             p.Ellipse(40, 70, 120, 60);
             std::string s = Generated([&](PDF::CContentGenerator& g) {
                 // The mode is kept by the writer and takes effect in FillPath, which then writes
                 // "f*"; it must be set before that call.
                 g.SetFillMode(true);
                 p.Generate(&g);
                 g.FillPath();
             });
             return "0 0.5 0 rg\n" + s;
         },
         "0 0.5 0 rg\n180 100 m 180 144.182779986 144.182779986 180 100 180 c "
         "55.8172200135 180 20 144.182779986 20 100 c 20 55.8172200135 55.8172200135 20 100 20 c "
         "144.182779986 20 180 55.8172200135 180 100 c "
         "40 100 m 40 83.4314575051 66.8629150102 70 100 70 c 133.13708499 70 160 83.4314575051 160 100 c "
         "160 116.568542495 133.13708499 130 100 130 c 66.8629150102 130 40 116.568542495 40 100 c f*\n"},
        {"pie",
         [] {
             CPath p;
             // A quarter disc of radius 80 about 100,100. No raw text is given in the table, so
             // the loop below works one out.
             p.Arc(20, 20, 160, 160, 0, kPi / 2, true);
             return "0.5 g\n" + Replayed(p, 2);
         },
         nullptr},
    };
    std::string const dir = vorlex_test::NewScratchFolder("graphics-paths");
    for (auto const& c : cases) {
        std::string const ours = c.ours();
        std::string raw;
        if (c.szRaw) {
            raw = c.szRaw;
        } else {
            // The pie written by hand: centre, a line to the start, three 30-degree
            // curves with the tangent length sin(d) (sqrt(4 + 3 tan^2(d/2)) - 1) / 3 of
            // the radius for the span d.
            double const d = kPi / 6;
            // For the 30 degrees of one curve the factor is about 0.1755 of the radius, so k is
            // about 14.04 units.
            double const k = std::sin(d) * (std::sqrt(4 + 3 * std::tan(d / 2) * std::tan(d / 2)) - 1) / 3 * 80;
            raw = "0.5 g\n100 100 m 180 100 l";
            for (int i = 0; i < 3; ++i) {
                double const a1 = kPi / 6 * i, a2 = kPi / 6 * (i + 1);
                // The tangent at angle a is (-sin a, cos a). The first control point goes k along
                // it from the curve's start and the second k back from its end; for the first
                // curve that begins at 180,100 and puts a control point at 180,114.04.
                raw += " " + Num(100 + 80 * std::cos(a1) - k * std::sin(a1)) + " " +
                       Num(100 + 80 * std::sin(a1) + k * std::cos(a1)) + " " +
                       Num(100 + 80 * std::cos(a2) + k * std::sin(a2)) + " " +
                       Num(100 + 80 * std::sin(a2) - k * std::cos(a2)) + " " + Num(100 + 80 * std::cos(a2)) + " " +
                       Num(100 + 80 * std::sin(a2)) + " c";
            }
            raw += " h B\n";
        }
        long const nDiff = RenderDifference(dir, c.szName, ours, raw);
        // Zero is the one accepted result; a failed render gives -1 and fails here as well.
        EXPECT_EQ(nDiff, 0) << c.szName << "\n" << ours << "\n" << raw;
    }
    // A folder is removed by this only when empty, which RenderDifference sees to by deleting its
    // four files.
    std::remove(dir.c_str());
}

// --- Strokes, paints, transparency, tiling patterns and forms in a graphics ----------------

namespace graphics {

using PDF::CGraphics;
using PDF::CObjectPtr;

// The content written into the graphics so far, as text.
std::string Text(CGraphics& g)
{
    std::vector<unsigned char> const bytes = g.GetContent();
    return std::string(bytes.begin(), bytes.end());
}

// The resource names numbered by first use within their prefix (GS1, GS2, CS1, P1...),
// since the document's counter numbers them.
std::string Normalised(std::string const& text)
{
    // Copies the text and rewrites names that end in digits. For example "/GS7 gs /GS9 gs /GS7 gs"
    // becomes "/GS1 gs /GS2 gs /GS1 gs", so the expected texts still show which resource is used
    // again without depending on the counter.
    std::string out;
    // Pairs of the name found and the name given in its place.
    std::vector<std::pair<std::string, std::string>> seen;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '/') {
            out += text[i++];
            continue;
        }
        size_t j = i + 1;
        // The cast matters: the character functions are undefined for negative values, which a
        // plain char may hold.
        while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j])))
            ++j;
        size_t k = j;
        while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])))
            ++k;
        std::string const prefix = text.substr(i + 1, j - i - 1), name = text.substr(i + 1, k - i - 1);
        // A name without digits, such as /Pattern, is not numbered by the document and is kept as
        // it is.
        if (k == j) {
            out += "/" + name;
        } else {
            std::string mapped;
            int n = 0;
            for (auto const& [from, to] : seen) {
                if (from == name)
                    mapped = to;
                // Counts the names already given under the same prefix. The digit test keeps a
                // short prefix from counting the names of a longer one that starts alike, as "C"
                // would otherwise count "CS1".
                if (to.compare(0, prefix.size(), prefix) == 0 && std::isdigit(static_cast<unsigned char>(to[prefix.size()])))
                    ++n;
            }
            if (mapped.empty()) {
                mapped = prefix + std::to_string(n + 1);
                seen.emplace_back(name, mapped);
            }
            out += "/" + mapped;
        }
        // Goes on after the whole name, so its letters are not copied a second time.
        i = k;
    }
    return out;
}

// A colour with as many components as the list has values. The list must not be longer than the
// colour's component array. The count matters beyond size: a paint without a colour space picks
// one by it.
PDF::CColor Color(std::vector<double> const& v)
{
    PDF::CColor c;
    c.m_nCount = static_cast<int>(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        c.m_aComponents[i] = v[i];
    return c;
}

// A cell stream of the document for forms and patterns.
CObjectPtr Cell(PDF::CDocument& document, std::string const& content)
{
    // Made as an object of the document's own file, so that resources of the same document can
    // refer to it.
    CObjectPtr const pCell = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    PDF::CByteStreamPtr const pData(
        new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));
    pCell->Encode(pData.get(), "FlateDecode", CObjectPtr::Null);
    // A box of 10 by 10 around the smaller square the tests draw, so the gap shows when the cell
    // is tiled every 10 units.
    pCell->AddEntry("BBox", pdfdoctest::Array({pdfdoctest::Int(0), pdfdoctest::Int(0), pdfdoctest::Int(10),
                                               pdfdoctest::Int(10)}));
    // An empty dictionary is set so that the form has resources to find; the Forms test reads them
    // back.
    pCell->AddEntry("Resources", pdfdoctest::Dict({}));
    return pCell;
}

// A spot colour whose tint runs linearly from no ink to full magenta and yellow: 0.75 becomes 0
// 0.75 0.75 0 in CMYK. Creation can fail, so the case that draws with it directly checks the
// pointer first.
PDF::CColorSpace* Separation(PDF::CDocument& document)
{
    using namespace pdfdoctest;
    return PDF::CColorSpace::Create(
        &document, Array({Name("Separation"), Name("Spot"), Name("DeviceCMYK"),
                          Dict({{"FunctionType", Int(2)},
                                {"Domain", Array({Int(0), Int(1)})},
                                {"C0", Array({Int(0), Int(0), Int(0), Int(0)})},
                                {"C1", Array({Int(0), Int(1), Int(1), Int(0)})},
                                {"N", Int(1)}})}));
}

// Calls made on one graphics and the content they must leave, after Normalised. The point of the
// cases is as much what is missing from the text as what is in it.
struct SCase {
    char const* szName;
    std::function<void(CGraphics&, PDF::CDocument&)> draw;
    char const* szExpected;
};

std::vector<SCase> Cases()
{
    using PDF::CStroke;
    return {
        {"first stroke writes all five parameters",
         [](CGraphics& g, PDF::CDocument&) {
             // With nothing current yet, every parameter is written, the defaults too, because the
             // surrounding state is not assumed. The flag passed to Generate makes no difference
             // for a stroke that is already current.
             CStroke s;
             s.Generate(&g, false);
             s.Generate(&g, true); // the current stroke again: nothing
         },
         "1 w\n0 J\n0 j\n10 M\n[] 0 d\n"},
        {"a second stroke writes what differs",
         [](CGraphics& g, PDF::CDocument&) {
             double const dash[] = {3, 1.5};
             // From a to b just the cap changes, giving "0 J". From b to c the width and the dash
             // count change, giving "2.25 w" and "[3 ] 0.5 d". From c to d the join and miter
             // limit change, giving "0 j" and "10 M".
             CStroke a(2, PDF::ePDFLineCapRound, PDF::ePDFLineJoinBevel, 4, 2, dash, 0.5);
             CStroke b(2, PDF::ePDFLineCapButt, PDF::ePDFLineJoinBevel, 4, 2, dash, 0.5);
             CStroke c(2.25, PDF::ePDFLineCapButt, PDF::ePDFLineJoinBevel, 4, 1, dash, 0.5);
             CStroke d(2.25, PDF::ePDFLineCapButt, PDF::ePDFLineJoinMiter, 10, 1, dash, 0.5);
             a.Generate(&g, false);
             b.Generate(&g, false);
             c.Generate(&g, false);
             d.Generate(&g, false);
             // An equal but other stroke object compares equal: nothing.
             CStroke e(d);
             e.Generate(&g, false);
         },
         "2 w\n1 J\n2 j\n4 M\n[3 1.5 ] 0.5 d\n0 J\n2.25 w\n[3 ] 0.5 d\n0 j\n10 M\n"},
        {"dash arrays keep 16 entries",
         [](CGraphics& g, PDF::CDocument&) {
             // More entries than the stroke can hold: the count is cut to 16, and the negative
             // count below becomes 0 without the array being read.
             double dash[20];
             for (int i = 0; i < 20; ++i)
                 dash[i] = i + 1;
             CStroke s(1, PDF::ePDFLineCapButt, PDF::ePDFLineJoinMiter, 10, 20, dash, 0);
             EXPECT_EQ(s.m_nDashCount, 16);
             CStroke none(1, PDF::ePDFLineCapButt, PDF::ePDFLineJoinMiter, 10, -3, dash, 0);
             EXPECT_EQ(none.m_nDashCount, 0);
             CStroke plain;
             // Written first so that the five defaults are out of the way and the long dash array
             // is the one thing left to differ.
             plain.Generate(&g, false);
             s.Generate(&g, false);
         },
         "1 w\n0 J\n0 j\n10 M\n[] 0 d\n[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 ] 0 d\n"},
        {"gray then RGB writes no colour-space operator",
         [](CGraphics& g, PDF::CDocument& doc) {
             // The operators "g" and "rg" select the device space along with the colour, so a "cs"
             // before them would be superfluous.
             PDF::CPaint gray(doc.CreateColorSpace(0), Color({0.5}), nullptr);
             PDF::CPaint rgb(doc.CreateColorSpace(1), Color({1, 0, 0.25}), nullptr);
             gray.Generate(&g, false);
             rgb.Generate(&g, false);
             // Filling and stroking are tracked apart: the same paint has just been used for
             // filling and must still be written for stroking.
             rgb.Generate(&g, true);
         },
         "0.5 g\n1 0 0.25 rg\n1 0 0.25 RG\n"},
        {"an equal paint writes nothing, a new colour in the same space only the colour",
         [](CGraphics& g, PDF::CDocument& doc) {
             // Paints are compared by value, so b, a separate object equal to a, writes nothing.
             // For c the space is unchanged and the four components are written again in full.
             PDF::CPaint a(doc.CreateColorSpace(2), Color({0, 1, 0, 0}), nullptr);
             PDF::CPaint b(doc.CreateColorSpace(2), Color({0, 1, 0, 0}), nullptr);
             PDF::CPaint c(doc.CreateColorSpace(2), Color({0, 1, 0, 0.5}), nullptr);
             a.Generate(&g, false);
             a.Generate(&g, false);
             b.Generate(&g, false);
             c.Generate(&g, false);
         },
         "0 1 0 0 k\n0 1 0 0.5 k\n"},
        {"a paint without colour space takes the device space of its count",
         [](CGraphics& g, PDF::CDocument& doc) {
             // The space is chosen from the component count, 4 for CMYK, 3 for RGB and 1 for gray.
             // The choice is made by Generate and stored in the paint.
             PDF::CPaint cmyk(nullptr, Color({0.1, 0.2, 0.3, 0.4}), nullptr);
             PDF::CPaint rgb(nullptr, Color({0.1, 0.2, 0.3}), nullptr);
             PDF::CPaint gray(nullptr, Color({0.7}), nullptr);
             cmyk.Generate(&g, true);
             rgb.Generate(&g, true);
             gray.Generate(&g, true);
             // Comparing pointers works because the document hands out the same object each time
             // for a device space.
             EXPECT_EQ(cmyk.m_pColorSpace, doc.CreateColorSpace(2));
             EXPECT_EQ(gray.m_pColorSpace, doc.CreateColorSpace(0));
         },
         "0.1 0.2 0.3 0.4 K\n0.1 0.2 0.3 RG\n0.7 G\n"},
        {"a separation writes its space and scn",
         [](CGraphics& g, PDF::CDocument& doc) {
             // A space that has no operator of its own must be named in the resources first. The
             // second paint stays in the same space and writes just its tint, and the stroking
             // side uses the same name CS1 with "CS" and "SCN".
             PDF::CColorSpace* pSpot = Separation(doc);
             ASSERT_NE(pSpot, nullptr);
             PDF::CPaint a(pSpot, Color({0.75}), nullptr);
             PDF::CPaint b(pSpot, Color({0.25}), nullptr);
             a.Generate(&g, false);
             b.Generate(&g, false);
             b.Generate(&g, true);
         },
         "/CS1 cs\n0.75 scn\n0.25 scn\n/CS1 CS\n0.25 SCN\n"},
        {"transparency is written before the colour and its name re-used",
         [](CGraphics& g, PDF::CDocument& doc) {
             // One transparency shared by several paints. It remembers a resource name for filling
             // and another for stroking, and is written by name whenever it is not the current one
             // for that side.
             PDF::CTransparency half(0.5, false, PDF::ePDFBlendMultiply);
             PDF::CPaint a(doc.CreateColorSpace(1), Color({1, 0, 0}), &half);
             PDF::CPaint b(doc.CreateColorSpace(1), Color({0, 0, 1}), &half);
             PDF::CPaint c(doc.CreateColorSpace(0), Color({0}), nullptr);
             PDF::CPaint d(doc.CreateColorSpace(0), Color({0.5}), &half);
             a.Generate(&g, false);
             b.Generate(&g, false); // the same transparency: not written again
             // Writes its colour and no "gs", but half no longer counts as current for filling, so
             // the next paint that has it must write /GS1 again.
             c.Generate(&g, false);
             d.Generate(&g, false); // again, under the same name
             a.Generate(&g, true);  // the stroking side gets its own dictionary
             EXPECT_FALSE(half.m_sFillName.empty());
             EXPECT_NE(half.m_sStrokeName, half.m_sFillName);
             // The dictionary made for filling carries "ca" and must not carry "CA", or filling
             // with it would change the stroking opacity too.
             CObjectPtr const pFill = g.GetResources().GetGraphicsState(&doc, half.m_sFillName.c_str());
             EXPECT_EQ(pFill->GetEntry("ca")->GetRealValue(), 0.5);
             EXPECT_FALSE(pFill->GetEntry("AIS")->GetBooleanValue());
             EXPECT_TRUE(pFill->GetEntry("BM")->NameIs("Multiply"));
             EXPECT_FALSE(pFill->GetEntry("CA"));
             EXPECT_EQ(g.GetResources().GetGraphicsState(&doc, half.m_sStrokeName.c_str())->GetEntry("CA")->GetRealValue(), 0.5);
         },
         "/GS1 gs\n1 0 0 rg\n0 0 1 rg\n0 g\n/GS1 gs\n0.5 g\n/GS2 gs\n1 0 0 RG\n"},
        {"a transparency whose dictionary left the resources is made again",
         [](CGraphics& g, PDF::CDocument&) {
             PDF::CTransparency t(0.25, true, PDF::ePDFBlendLuminosity);
             t.Generate(&g, false);
             // The transparency still remembers the name, but the entry behind it is gone.
             // Generate must look into the resources and not trust the name, or the content would
             // refer to nothing; it makes a new dictionary under a new name.
             g.GetResources()->GetEntry("ExtGState")->DeleteEntry(t.m_sFillName.c_str());
             t.Generate(&g, false);
             EXPECT_TRUE(g.GetResources().GetGraphicsState(nullptr, t.m_sFillName.c_str())->GetEntry("AIS")
                             ->GetBooleanValue());
         },
         "/GS1 gs\n/GS2 gs\n"},
        {"coloured tiling patterns",
         [](CGraphics& g, PDF::CDocument& doc) {
             PDF::CForm form(Cell(doc, "0 0 5 5 re f"));
             PDF::CForm other(Cell(doc, "0 0 2 2 re f"));
             // Building the paint writes the pattern entries into the form's own dictionary, which
             // is why they can be read from the form before anything is drawn. No colour means a
             // coloured pattern, PaintType 1, whose cell brings its own colours.
             PDF::CTilingPatternPaint tiles(&doc, PDF::CColor(), 20, 30, &form);
             PDF::CTilingPatternPaint dots(&doc, PDF::CColor(), 5, 5, &other);
             EXPECT_EQ(tiles.GetType(), 1);
             EXPECT_EQ(form->GetEntry("XStep")->GetRealValue(), 20);
             EXPECT_EQ(form->GetEntry("YStep")->GetRealValue(), 30);
             EXPECT_EQ(form->GetEntry("PaintType")->GetIntegerValue(), 1);
             EXPECT_EQ(form->GetEntry("TilingType")->GetIntegerValue(), 1);
             EXPECT_EQ(form->GetEntry("PatternType")->GetIntegerValue(), 1);
             EXPECT_TRUE(form->GetEntry("Type")->NameIs("Pattern"));
             EXPECT_TRUE(form->GetEntry("BBox")); // the form's own entries stay
             tiles.Generate(&g, false);
             tiles.Generate(&g, false);
             // Same space, equal (empty) colours: nothing, though the pattern differs.
             dots.Generate(&g, false);
             // A plain colour in between ends the pattern as the current fill. The stroking side
             // has had no paint yet, so it writes its space and the pattern, under the name P1
             // already given.
             PDF::CPaint red(nullptr, Color({1, 0, 0}), nullptr);
             red.Generate(&g, false);
             tiles.Generate(&g, true);
         },
         "/Pattern cs\n/P1 scn\n1 0 0 rg\n/Pattern CS\n/P1 SCN\n"},
        {"uncoloured tiling patterns take the colour in a space over the device space",
         [](CGraphics& g, PDF::CDocument& doc) {
             PDF::CForm form(Cell(doc, "0 0 5 5 re f"));
             // Giving a colour makes the pattern uncoloured, PaintType 2: the cell supplies the
             // shape and the paint the colour. Both paints sit on the same form and so share the
             // name P1.
             PDF::CTilingPatternPaint red(&doc, Color({1, 0, 0}), 10, 10, &form);
             PDF::CTilingPatternPaint blue(&doc, Color({0, 0, 1}), 10, 10, &form);
             EXPECT_EQ(form->GetEntry("PaintType")->GetIntegerValue(), 2);
             ASSERT_NE(red.m_pColorSpace, nullptr);
             EXPECT_EQ(red.m_pColorSpace->GetType(), DOC::CColorSpace::ePattern);
             ASSERT_NE(red.m_pColorSpace->GetBase(), nullptr);
             EXPECT_EQ(red.m_pColorSpace->GetBase()->GetType(), DOC::CColorSpace::eDeviceRGB);
             // The pattern space over DeviceRGB is made once and shared, so the change from red to
             // blue writes no "cs", just the new colour ahead of the pattern's name.
             EXPECT_EQ(red.m_pColorSpace, blue.m_pColorSpace);
             red.Generate(&g, false);
             blue.Generate(&g, false);
         },
         "/CS1 cs\n1 0 0 /P1 scn\n0 0 1 /P1 scn\n"},
        {"a plain paint after a pattern writes its space and colour again",
         [](CGraphics& g, PDF::CDocument& doc) {
             PDF::CForm form(Cell(doc, "0 0 5 5 re f"));
             PDF::CTilingPatternPaint tiles(&doc, PDF::CColor(), 10, 10, &form);
             PDF::CTransparency t(0.5, false, PDF::ePDFBlendNormal);
             // The same paint is used before and after a pattern. The pattern replaced both the
             // space and the transparency as current, so all three operators must come again and
             // not just the colour.
             PDF::CPaint spot(Separation(doc), Color({1}), &t);
             spot.Generate(&g, false);
             tiles.Generate(&g, false);
             spot.Generate(&g, false);
         },
         "/GS1 gs\n/CS1 cs\n1 scn\n/Pattern cs\n/P1 scn\n/GS1 gs\n/CS1 cs\n1 scn\n"},
    };
}

// Each case gets its own document and graphics, so nothing is current at its start and resources
// made by one case are not seen by the next.
TEST(GraphicsResources, WriteExactTextOnlyWhatDiffers)
{
    for (SCase const& c : Cases()) {
        pdfcontenttest::CDocFixture fixture;
        CGraphics g(&fixture.document);
        c.draw(g, fixture.document);
        EXPECT_EQ(Normalised(Text(g)), c.szExpected) << c.szName;
    }
}

TEST(GraphicsResources, TheStackLevelKeepsTheCurrentResources)
{
    pdfcontenttest::CDocFixture fixture;
    CGraphics g(&fixture.document);
    // With a dash count of 0 the array may be null.
    PDF::CStroke thin(0.5, PDF::ePDFLineCapButt, PDF::ePDFLineJoinMiter, 10, 0, nullptr, 0);
    PDF::CPaint red(nullptr, Color({1, 0, 0}), nullptr);
    red.Generate(&g, true);
    thin.Generate(&g, false);
    // The state holds the addresses of the caller's objects and not copies, so a stroke or paint
    // must outlive its use as the current one.
    EXPECT_EQ(g.GetState()->m_pStroke, &thin);
    EXPECT_EQ(g.GetState()->m_pStrokePaint, &red);
    // The red paint was used for stroking and must not show up as the fill.
    EXPECT_EQ(g.GetState()->m_pFillPaint, nullptr);
    // A path written into the graphics: the final close absorbed sets the closed flag.
    CPath path;
    path.MoveTo(0, 0);
    path.LineTo(5, 0);
    path.CloseSubpath();
    // The second argument asks for absorbing, as in AppendContent, so the text below ends without
    // "h" and the flag tells the painter to close.
    path.Generate(&g, true);
    EXPECT_TRUE(path.m_bClosed);
    EXPECT_EQ(Text(g), "1 0 0 RG\n0.5 w\n0 J\n0 j\n10 M\n[] 0 d\n0 0 m\n5 0 l\n");
}

TEST(GraphicsResources, Forms)
{
    pdfcontenttest::CDocFixture fixture;
    // A form without an object behind it: the setters must do nothing, and asking for its
    // resources gives an empty result.
    PDF::CForm empty;
    empty.SetBBox(PDF::CRect(0, 0, 1, 1));
    empty.SetResources(pdfdoctest::Dict({}));
    EXPECT_FALSE(empty.GetResources());
    EXPECT_FALSE(static_cast<bool>(empty));

    PDF::CForm form(Cell(fixture.document, "0 0 1 1 re f"));
    form.SetBBox(PDF::CRect(0, 0, 40, 30));
    form.SetMatrix(PDF::CTransformMatrix(2, 0, 0, 2, 5, 6));
    form.SetGroup(pdfdoctest::Dict({{"S", pdfdoctest::Name("Transparency")}}));
    form.SetOPI(pdfdoctest::Dict({{"1.3", pdfdoctest::Dict({})}}));
    // Read back through the form's dictionary, so the check is on the entries that will be saved.
    EXPECT_EQ(PDF::CRect(form->GetEntry("BBox")), PDF::CRect(0, 0, 40, 30));
    EXPECT_EQ(PDF::CTransformMatrix(form->GetEntry("Matrix")).e, 5);
    EXPECT_TRUE(form->GetEntry("Group")->GetEntry("S")->NameIs("Transparency"));
    EXPECT_TRUE(form->GetEntry("OPI"));
    EXPECT_TRUE(form.GetResources()->IsDictionary());
    // There is no graphics here at all, so the call must not touch it.
    form.Generate(nullptr, false); // writes nothing

    // The caller owns the graphics returned, hence the unique_ptr. It draws for the form and not
    // for a page, but the form does not change until SetGraphics is called.
    std::unique_ptr<CGraphics> pGraphics(form.GetGraphics(&fixture.document));
    ASSERT_NE(pGraphics, nullptr);
    EXPECT_EQ(pGraphics->GetForm(), &form);
    PDF::CPaint blue(nullptr, Color({0, 0, 1}), nullptr);
    CPath box;
    box.Rectangle(0, 0, 40, 30);
    pGraphics->FillPath(&box, &blue, false);
    // Puts the drawn content in place of the stream the form was made with: the old "0 0 1 1 re f"
    // no longer appears in the decoded text below. It also marks the stream as a form.
    EXPECT_TRUE(form.SetGraphics(pGraphics.get()));
    EXPECT_TRUE(form->GetEntry("Subtype")->NameIs("Form"));
    PDF::CByteStreamPtr const pData = form->GetDecodedStream();
    ASSERT_TRUE(RUV::IsObjectAddress(pData.get()));
    std::string content;
    unsigned char buffer[256];
    // Read2 may return less than asked for, so the loop goes on until it gives 0 or a negative
    // value.
    for (int64_t n; (n = pData->Read2(buffer, sizeof buffer)) > 0;)
        content.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    EXPECT_EQ(content, "0 0 1 rg\n0 0 40 30 re\nf\n");
}

// Pages drawn through the resources against the same drawings written as raw content,
// in a file made by the graphics fixture script and saved.
TEST(GraphicsResources, RenderLikeRawContent)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("compare"))
        GTEST_SKIP() << "mutool, pdftoppm or compare is not installed";
    std::string const dir = vorlex_test::NewScratchFolder("graphics-resources");
    std::string const path = dir + "/resources.pdf";
    int status = -1;
    // The script writes a file whose pages the test then fills: page 1 through the graphics, page
    // 2 with raw content, and page 3 left as it is for comparison.
    vorlex_test::RunCommand(vorlex_test::Python() + " " +
                                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfgraphics_fixtures.py") + " " +
                                vorlex_test::ShellQuote(path) + " 3 >/dev/null",
                            &status);
    ASSERT_EQ(status, 0);
    // Declared outside the block because the comparisons after it print the text when they fail.
    std::string drawn;
    {
        // Everything that holds the document lives in this block, so it is closed before the tools
        // open the file.
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(document.Open(pdfdoctest::ReadWriteStream(path).get(), PDF::CTextString(), true));
        // Two cells with the same content. The tiling paint writes its entries into the first, the
        // second gets them by hand below, so the raw page does not lean on what is being tested.
        CObjectPtr const pCell = Cell(document, "0 0 5 5 re f");
        CObjectPtr const pRawCell = Cell(document, "0 0 5 5 re f");
        {
            PDF::CPage a = document.GetPage(1);
            CGraphics g(&a, &document);
            double const dash[] = {12, 6};
            // The objects created through the graphics are not deleted here, and their pointers
            // are not used after g has gone.
            PDF::CStroke* pStroke = g.CreateStroke(6, PDF::ePDFLineCapRound, PDF::ePDFLineJoinRound, 10, 2, dash, 3);
            PDF::CTransparency* pHalf = g.CreateTransparency(0.5, false, PDF::ePDFBlendMultiply);
            PDF::CPaint* pRed = g.CreatePaint(1, 0, 0, pHalf);
            PDF::CPath* pTriangle = g.CreatePath(8);
            pTriangle->MoveTo(20, 20);
            pTriangle->LineTo(180, 40);
            pTriangle->LineTo(100, 170);
            pTriangle->CloseSubpath();
            // The cell fills 5 by 5 units and repeats every 10, giving separate blue squares that
            // would show a wrong step or origin.
            PDF::CTilingPatternPaint* pTiles = g.CreatePaint(Color({0, 0, 1}), 10, 10, g.CreateForm(pCell));
            PDF::CPath* pBox = g.CreatePath(8);
            pBox->Rectangle(30, 30, 80, 50);
            g.FillPath(pBox, pTiles, false);
            PDF::CPaint* pSpot = g.CreatePaint(Separation(document), Color({0.8}), nullptr);
            PDF::CPath* pEllipse = g.CreatePath(16);
            pEllipse->Ellipse(100, 100, 80, 50);
            g.FillPath(pEllipse, pSpot, false);
            // Drawn last, as in the raw content: with the multiply blend the result depends on
            // what already lies beneath, and the half opacity must not touch the two fills.
            g.StrokePath(pTriangle, pStroke, pRed, false);
            drawn = Text(g);
        }
        PDF::CPage b = document.GetPage(2);
        using namespace pdfdoctest;
        // The same entries that CTilingPatternPaint makes for a pattern with a colour and steps of
        // 10.
        pRawCell->AddEntry("PatternType", Int(1));
        pRawCell->AddEntry("PaintType", Int(2));
        pRawCell->AddEntry("TilingType", Int(1));
        pRawCell->AddEntry("XStep", Int(10));
        pRawCell->AddEntry("YStep", Int(10));
        // "CA" governs stroking, which is all that the triangle needs.
        CObjectPtr const pState =
            Dict({{"CA", CObjectPtr(new PDF::CRealObject(0.5))}, {"BM", Name("Multiply")}, {"AIS", CObjectPtr(new PDF::CBooleanObject(false))}});
        // Names of its own choosing for the same resources: a pattern space over RGB, the spot
        // colour written out again, and the half transparency.
        b.SetResources(Dict({{"Pattern", Dict({{"Cell", pRawCell}})},
                             {"ExtGState", Dict({{"Half", pState}})},
                             {"ColorSpace", Dict({{"Under", Array({Name("Pattern"), Name("DeviceRGB")})},
                                                  {"Spot", Array({Name("Separation"), Name("Spot"), Name("DeviceCMYK"),
                                                                  Dict({{"FunctionType", Int(2)},
                                                                        {"Domain", Array({Int(0), Int(1)})},
                                                                        {"C0", Array({Int(0), Int(0), Int(0), Int(0)})},
                                                                        {"C1", Array({Int(0), Int(1), Int(1), Int(0)})},
                                                                        {"N", Int(1)}})})}})}}));
        // Tangent lengths for the ellipse in the box at 100,100 with size 80 by 50, about 22.09
        // across and 13.81 up, applied around its centre at 140,125.
        double const ox = 0.2761423749153967 * 80, oy = 0.2761423749153967 * 50;
        std::string const raw =
            "/Under cs 0 0 1 /Cell scn 30 30 80 50 re f\n"
            "/Spot cs 0.8 scn 100 125 m 100 " + Num(125 - oy) + " " + Num(140 - ox) + " 100 140 100 c " +
            Num(140 + ox) + " 100 180 " + Num(125 - oy) + " 180 125 c 180 " + Num(125 + oy) + " " + Num(140 + ox) +
            " 150 140 150 c " + Num(140 - ox) + " 150 100 " + Num(125 + oy) + " 100 125 c f\n"
            "6 w 1 J 1 j [12 6] 3 d /Half gs 1 0 0 RG 20 20 m 180 40 l 100 170 l h S\n";
        PDF::CByteStreamPtr const pRaw(new RUV::CMemoryStream(raw.data(), static_cast<unsigned long>(raw.size())));
        ASSERT_TRUE(b.AddContent(pRaw.get()));
        // The tools below read the file from disk, so the changes must have been saved by the time
        // Close returns.
        document.SetModified();
        ASSERT_TRUE(document.Close());
    }
    // An extra check of the file's structure, made where the tool exists; the test does not depend
    // on it.
    if (vorlex_test::HaveTool("qpdf")) {
        std::string out;
        EXPECT_EQ(pdfdoctest::Status("qpdf --check " + vorlex_test::ShellQuote(path), &out), 0) << out;
    }
    auto render = [&](std::string const& tool, int nPage) {
        // mutool is given the full output name, while pdftoppm adds ".png" itself to the base it
        // gets. Both therefore end up with the same kind of name.
        std::string const base = dir + "/" + tool + std::to_string(nPage);
        if (tool == "mutool")
            vorlex_test::RunCommand("mutool draw -q -r 72 -o " + vorlex_test::ShellQuote(base + ".png") + " " +
                                    vorlex_test::ShellQuote(path) + " " + std::to_string(nPage) + " 2>&1");
        else
            vorlex_test::RunCommand("pdftoppm -r 72 -png -singlefile -f " + std::to_string(nPage) + " -l " +
                                    std::to_string(nPage) + " " + vorlex_test::ShellQuote(path) + " " +
                                    vorlex_test::ShellQuote(base) + " 2>&1");
        return base + ".png";
    };
    auto difference = [&](std::string const& tool, int a, int b) {
        std::string const pa = render(tool, a), pb = render(tool, b);
        std::string const out = vorlex_test::RunCommand("compare -metric AE " + vorlex_test::ShellQuote(pa) + " " +
                                                        vorlex_test::ShellQuote(pb) + " null: 2>&1");
        // The names depend on the tool and page alone, so page 1 is rendered again for each
        // comparison; deleting the images also leaves the folder empty for the end.
        std::remove(pa.c_str());
        std::remove(pb.c_str());
        return std::atol(out.c_str());
    };
    EXPECT_EQ(difference("mutool", 1, 2), 0) << drawn;
    EXPECT_EQ(difference("pdftoppm", 1, 2), 0) << drawn;
    // Two blank pages would be equal as well. Page 1 has to differ from the empty page by more
    // than 500 pixels, so the comparisons above cannot pass on drawings that never appeared.
    EXPECT_GT(difference("mutool", 1, 3), 500) << "page 3 is empty: the drawing shows";
    // The file goes first, as the folder can be removed only when empty.
    std::remove(path.c_str());
    std::remove(dir.c_str());
}

} // namespace graphics

} // namespace
