// Paths, strokes, paints, tiling pattern paints, transparency and forms: the points and
// kinds the builders append, the exact content a path replays into the writer and into a
// graphics, arcs and their limits, bounding boxes, the parameters and colours written
// only when they change, and drawings rendered by mutool against the same drawings
// written as raw content.
#include <rudadu/pdfcolor.h>
#include <rudadu/pdfcontentgen.h>
#include <rudadu/pdfdoc.h>
#include <rudadu/pdfgraphics.h>
#include <rudadu/pdfgraphics_paths.h>
#include <rudadu/pdfobject.h>

#include <duzuru/ruvstream.h>

#include "pdfcontent_testutil.h"
#include "pdfdoc_testutil.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using PDF::CPath;

double const kPi = 3.141592653589793;

// Twelve significant digits hide rounding in the last places: 0.5522847498307935 becomes
// 0.552284749831 and 5.0 becomes 5. Sizes below 1e-4 would get an exponent, which PDF content does
// not allow, so raw content may use this only for ordinary page coordinates such as those of the
// pie.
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
    for (int i = 0; i < path.m_nLength; ++i) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "%02X:", path.m_pKinds[i]);
        s += (i ? " " : "") + std::string(sz) + Num(path.m_pPoints[i].x) + "," + Num(path.m_pPoints[i].y);
    }
    return s;
}

// Runs the given writes against a new generator and returns the bytes it produced. The generator
// goes out of scope before the stream is read, and EndStream has to succeed first.
std::string Generated(std::function<void(PDF::CContentGenerator&)> const& write)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream());
    {
        PDF::CContentGenerator gen(pStream.get());
        write(gen);
        EXPECT_TRUE(gen.EndStream());
    }
    // Writing leaves the position at the end, so without the rewind the read would return nothing.
    pStream->Seek(0);
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pStream.get());
    return std::string(bytes.begin(), bytes.end());
}

// The path replayed into a writer, then painted by the given operation.
std::string Replayed(CPath& path, int iPaint)
{
    return Generated([&](PDF::CContentGenerator& g) {
        path.Generate(&g);
        switch (iPaint) {
        case 0: g.StrokePath(); break;
        case 1: g.FillPath(); break;
        case 2: g.StrokeAndFillPath(); break;
        // Any value other than 0, 1 or 2 ends the path unpainted with n; the tests use 3.
        default: g.EndNoPaintPath(); break;
        }
    });
}

// AppendContent also sets the path's m_bClosed, which tells the caller that the final close was
// left out of the text. The path is therefore not const, and the replay test reads the flag after
// each call.
std::string Graphics(CPath& path, bool bAbsorb)
{
    std::string s;
    path.AppendContent(s, bAbsorb);
    return s;
}

// In the expected points 00 is a move, 01 a line and 02 a curve point. Adding 80 marks the point
// that closes its subpath, and 40 marks the points of a rectangle, so the last corner of a
// rectangle is 80 + 40 + 01 = C1.
struct SBuildCase {
    char const* szName;
    std::function<void(CPath&)> build;
    char const* szPoints;
};

std::vector<SBuildCase> const& BuildCases()
{
    // Built once and shared: the reparse test runs the same builders again.
    static std::vector<SBuildCase> const cases = {
        {"line on empty path", [](CPath& p) { p.LineTo(5, 5); }, "00:5,5 01:5,5"},
        {"curve on empty path", [](CPath& p) { p.CurveTo(1, 2, 3, 4, 5, 6); }, "00:1,2 02:1,2 02:3,4 02:5,6"},
        {"line after close moves to the subpath start",
         [](CPath& p) {
             // Closing adds no point but turns the last kind from 01 into 81. The line that
             // follows needs a new subpath, so a move to 0,0 is put in front of it.
             p.MoveTo(0, 0);
             p.LineTo(10, 0);
             p.CloseSubpath();
             p.LineTo(10, 10);
         },
         "00:0,0 81:10,0 00:0,0 01:10,10"},
        {"curve after close moves to the closed point",
         [](CPath& p) {
             // Here the inserted move goes to 10,0, the point that carried the close, and not to
             // the subpath start at 0,0 as it does for a line.
             p.MoveTo(0, 0);
             p.LineTo(10, 0);
             p.CloseSubpath();
             p.CurveTo(1, 1, 2, 2, 3, 3);
         },
         "00:0,0 81:10,0 00:10,0 02:1,1 02:2,2 02:3,3"},
        {"line after a closed rectangle starts at its corner",
         [](CPath& p) {
             // The inserted move goes to the first corner, 1,2, and not to the last one, 1,6.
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

TEST(GraphicsPath, BuildersAppendPointsAndKinds)
{
    for (SBuildCase const& c : BuildCases()) {
        CPath path;
        c.build(path);
        EXPECT_EQ(Points(path), c.szPoints) << c.szName;
    }
}

// The circle factor multiplies the radius, while the ellipse factor is half as large because it
// multiplies the full width or height. The values are compared exactly, so a change in the
// builders' arithmetic that Num would round away still shows here.
TEST(GraphicsPath, CircleAndEllipseConstants)
{
    EXPECT_EQ(CPath::c_dCircleK, 0.5522847498307935);
    EXPECT_EQ(CPath::c_dEllipseK, 0.2761423749153967);
    CPath circle;
    circle.Circle(3, 4, 2);
    // One move and four curves of three points each: 1 + 4 x 3 = 13.
    ASSERT_EQ(circle.m_nLength, 13);
    EXPECT_EQ(circle.m_pPoints[1].y, 4 + 0.5522847498307935 * 2);
    CPath ellipse;
    ellipse.Ellipse(0, 0, 8, 6);
    // The ellipse starts at the middle of the left side, 0,3. Its first control point is 3 -
    // 0.27614 x 6, about 1.343, and the second lies on the bottom edge at 4 - 0.27614 x 8, about
    // 1.791.
    EXPECT_EQ(ellipse.m_pPoints[1].y, 3 - 0.2761423749153967 * 6);
    EXPECT_EQ(ellipse.m_pPoints[2].x, 4 - 0.2761423749153967 * 8);
}

struct SReplayCase {
    char const* szName;
    std::function<void(CPath&)> build;
    int iPaint; // 0 stroke, 1 fill, 2 both, 3 no paint
    // Contains the paint operator; the two graphics texts end before it, because AppendContent
    // writes only the path.
    char const* szWriter;
    char const* szGraphics;        // written with every close as "h"
    char const* szGraphicsAbsorb;  // the final close absorbed
};

std::vector<SReplayCase> const& ReplayCases()
{
    // The last case holds the number format: at most twelve significant digits, and 1e-5 written
    // as 0.00001 because PDF numbers have no exponent form.
    static std::vector<SReplayCase> const cases = {
        {"rectangle", [](CPath& p) { p.Rectangle(10, 20, 30, 40); }, 1, "10 20 30 40 re\nf\n", "10 20 30 40 re\n",
         "10 20 30 40 re\n"},
        {"negative rectangle", [](CPath& p) { p.Rectangle(10, 20, -5, -6); }, 1, "10 20 -5 -6 re\nf\n",
         "10 20 -5 -6 re\n", "10 20 -5 -6 re\n"},
        {"rectangle marks not forming a rectangle",
         [](CPath& p) {
             // The kinds still say rectangle, but the moved corner makes it a plain quadrilateral.
             // The replay must look at the coordinates before it writes re, or the shape would
             // change.
             p.Rectangle(0, 0, 10, 10);
             p.m_pPoints[2].x = 12;
         },
         0, "0 0 m\n10 0 l\n12 10 l\n0 10 l\ns\n", "0 0 m\n10 0 l\n12 10 l\n0 10 l\nh\n", "0 0 m\n10 0 l\n12 10 l\n0 10 l\n"},
        {"closed triangle stroked",
         [](CPath& p) {
             // The writer joins the final close with the stroke, so h and S become the single
             // operator s.
             p.MoveTo(0, 0);
             p.LineTo(10, 0);
             p.LineTo(5, 8.5);
             p.CloseSubpath();
         },
         0, "0 0 m\n10 0 l\n5 8.5 l\ns\n", "0 0 m\n10 0 l\n5 8.5 l\nh\n", "0 0 m\n10 0 l\n5 8.5 l\n"},
        {"closed triangle filled",
         [](CPath& p) {
             // PDF has no operator that closes and fills, so h stays in front of f. The same
             // points as in the stroked case show that the paint alone makes the difference.
             p.MoveTo(0, 0);
             p.LineTo(10, 0);
             p.LineTo(5, 8.5);
             p.CloseSubpath();
         },
         1, "0 0 m\n10 0 l\n5 8.5 l\nh\nf\n", "0 0 m\n10 0 l\n5 8.5 l\nh\n", "0 0 m\n10 0 l\n5 8.5 l\n"},
        {"two subpaths, the first closed",
         [](CPath& p) {
             // The close belongs to the first subpath and not to the end of the path, so there is
             // nothing to absorb: both graphics texts are equal, and the painting operator is B
             // and not b.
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
             // to v. The graphics text keeps the full c.
             p.MoveTo(1, 1);
             p.CurveTo(1, 1, 2, 3, 4, 4);
         },
         0, "1 1 m\n2 3 4 4 v\nS\n", "1 1 m\n1 1 2 3 4 4 c\n", "1 1 m\n1 1 2 3 4 4 c\n"},
        {"rectangle then closed line clipped away",
         [](CPath& p) {
             // Only a close at the very end is absorbed. The rectangle in front keeps its re, and
             // with n the writer still writes the h.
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

TEST(GraphicsPath, ReplayWritesExactText)
{
    for (SReplayCase const& c : ReplayCases()) {
        // One path serves all three outputs in turn, so none of them may change the points for the
        // next.
        CPath path;
        c.build(path);
        EXPECT_EQ(Replayed(path, c.iPaint), c.szWriter) << c.szName;
        EXPECT_EQ(Graphics(path, false), c.szGraphics) << c.szName;
        EXPECT_FALSE(path.m_bClosed) << c.szName;
        EXPECT_EQ(Graphics(path, true), c.szGraphicsAbsorb) << c.szName;
        // As a std::string the comparison below is between texts and not between pointers. The
        // flag must be set exactly when absorbing changed the text.
        std::string const sAbsorbed = c.szGraphicsAbsorb;
        EXPECT_EQ(path.m_bClosed, sAbsorbed != c.szGraphics) << c.szName;
    }
}

TEST(GraphicsPath, ReplayGoesThroughTheWritersPathOperations)
{
    // A subclass of the writer sees every path operation of the replay.
    struct CCounting : PDF::CContentGenerator {
        using PDF::CContentGenerator::CContentGenerator;
        // One letter per call in the order of the calls. Each override passes on to the base
        // class, so the content is still written.
        std::string log;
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
    // The four marked points arrive as one Rectangle call, and the close stored on the last curve
    // point arrives as a call of its own.
    EXPECT_EQ(gen.log, "rmlch");
    // The curve from the current point comes out as the writer's shortcut.
    CPath shortcut;
    shortcut.MoveTo(1, 1);
    shortcut.CurveTo(1, 1, 2, 3, 4, 4);
    EXPECT_EQ(Replayed(shortcut, 0), "1 1 m\n2 3 4 4 v\nS\n");
}

TEST(GraphicsPath, ReplayedPathsReparseWithoutReports)
{
    std::vector<std::function<void(CPath&)>> builds;
    for (SReplayCase const& c : ReplayCases())
        builds.push_back(c.build);
    for (SBuildCase const& c : BuildCases())
        builds.push_back(c.build);
    // The second arc spans 10 radians, more than one full turn, and is not closed as a pie.
    builds.push_back([](CPath& p) { p.Arc(0, 0, 100, 50, 0.5, 5, true); });
    builds.push_back([](CPath& p) { p.Arc(0, 0, 100, 50, -1, 9, false); });
    // The index shown on failure counts through the joined list: 0 to 8 are the replay cases, 9 to
    // 18 the build cases, 19 and 20 the arcs.
    int n = 0;
    for (auto const& build : builds) {
        for (int iPaint = 0; iPaint < 4; ++iPaint) {
            CPath path;
            build(path);
            std::string const graphics = Graphics(path, false);
            // The graphics text has no paint operator, so S is added to end its path. An empty
            // path, from the close on nothing, adds neither.
            std::string const content = Replayed(path, iPaint) + graphics + (graphics.empty() ? "" : "S\n");
            // A new fixture for each content keeps the reports of one case out of the next.
            pdfcontenttest::CDocFixture fixture;
            bool bOk = false;
            fixture.Parse(content, &bOk);
            EXPECT_TRUE(bOk) << n << "\n" << content;
            EXPECT_TRUE(fixture.handler.m_records.empty()) << n << "\n" << content << fixture.handler.Dump();
        }
        ++n;
    }
}

// The segment counts in these tests follow one rule: the whole part of |span| x 4 / pi, plus one.
// A zero span gives 1, a quarter turn 2 + 1 = 3, and 16 turns 128 + 1 = 129. An arc of n segments
// on an empty path has 1 + 3n points, without the pie's extra line.
TEST(GraphicsPath, ArcSegments)
{
    CPath quarter;
    ASSERT_TRUE(quarter.Arc(-10, -10, 20, 20, 0, kPi / 2, false));
    // |pi/2| x 4 / pi is exactly 2: three segments of 30 degrees.
    EXPECT_EQ(quarter.m_nLength, 1 + 3 * 3);
    // Each third point, from index 0, is the end of a curve and lies on the circle, here at 0, 30,
    // 60 and 90 degrees. The control points between them do not.
    for (int i = 0; i < quarter.m_nLength; i += 3) {
        double const x = quarter.m_pPoints[i].x, y = quarter.m_pPoints[i].y;
        EXPECT_NEAR(std::hypot(x, y), 10, 1e-9) << i;
        EXPECT_NEAR(std::atan2(y, x), kPi / 6 * (i / 3), 1e-9) << i;
    }
    // The middle of each curve stays on the circle within 1e-4 of the radius.
    for (int i = 1; i + 2 < quarter.m_nLength; i += 3) {
        auto const& p = quarter.m_pPoints;
        // This is the Bezier curve at its half-way parameter, where the four points weigh 1, 3, 3
        // and 1 eighths.
        double const mx = (p[i - 1].x + 3 * p[i].x + 3 * p[i + 1].x + p[i + 2].x) / 8;
        double const my = (p[i - 1].y + 3 * p[i].y + 3 * p[i + 1].y + p[i + 2].y) / 8;
        EXPECT_NEAR(std::hypot(mx, my), 10, 1e-4) << i;
    }

    CPath degenerate;
    // Equal angles still append a move and one curve without extent, so the path is not empty.
    ASSERT_TRUE(degenerate.Arc(0, 0, 20, 20, 1, 1, false));
    EXPECT_EQ(degenerate.m_nLength, 4);
    EXPECT_EQ(degenerate.m_pKinds[0], CPath::eMove);

    CPath pie;
    ASSERT_TRUE(pie.Arc(0, 0, 20, 10, 0, kPi, true));
    // A pie begins at the centre of the box, 10,5, and draws a line to the start of the arc. The
    // sixteen characters cover just these two points.
    EXPECT_EQ(Points(pie).substr(0, 16), "00:10,5 01:20,5 ");
    // The close is a flag on the last curve point; no line back to the centre is stored.
    EXPECT_EQ(pie.m_pKinds[pie.m_nLength - 1], CPath::eCurve | CPath::eClose);

    // Continuing a path draws a line to the arc's start unless it is already there.
    CPath joined;
    // The arc starts at 0,10, the left end of the circle around 10,10, so from 0,0 a line is
    // needed.
    joined.MoveTo(0, 0);
    ASSERT_TRUE(joined.Arc(0, 0, 20, 20, kPi, 1.5 * kPi, false));
    EXPECT_EQ(joined.m_pKinds[1], CPath::eLine);
    CPath touching;
    // kPi is rounded, so the computed start need not be 0,10 to the last bit. The arc must still
    // take it as the same place and add no line.
    touching.MoveTo(0, 10);
    ASSERT_TRUE(touching.Arc(0, 0, 20, 20, kPi, 1.5 * kPi, false));
    EXPECT_EQ(touching.m_pKinds[1], CPath::eCurve);
    // After a move closed on its own the arc starts a new subpath.
    CPath afterClosedMove;
    afterClosedMove.MoveTo(3, 3);
    afterClosedMove.CloseSubpath();
    ASSERT_TRUE(afterClosedMove.Arc(0, 0, 20, 20, 0, 1, false));
    EXPECT_EQ(afterClosedMove.m_pKinds[1], CPath::eMove);

    CPath tiny;
    // A box with almost no size counts as success but appends nothing, not even the pie's centre.
    // Callers cannot take true to mean that points were added.
    EXPECT_TRUE(tiny.Arc(0, 0, 1e-7, -1e-7, 0, 1, true));
    EXPECT_EQ(tiny.m_nLength, 0);
}

TEST(GraphicsPath, ArcRejectsNonFiniteAnglesAndCapsTheSpan)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    // NaN and infinity are tried as start and as end, since either alone makes the span
    // meaningless.
    for (auto [start, end] : {std::pair{nan, 1.0}, std::pair{0.0, nan}, std::pair{-inf, 0.0}, std::pair{0.0, inf}}) {
        CPath path;
        path.MoveTo(1, 1);
        EXPECT_FALSE(path.Arc(0, 0, 10, 10, start, end, true));
        // A refused arc must leave the path as it was, with the earlier move as its only point.
        EXPECT_EQ(path.m_nLength, 1);
    }
    // Spans beyond 16 turns are cut to 16 turns: 129 segments, ending where 16 turns end.
    for (auto [start, end] : {std::pair{0.0, 1e300}, std::pair{1e300, -1e300}, std::pair{5.0, 5.0 + 1e9}}) {
        // The second pair runs backwards, so the limit applies to the size of the span in either
        // direction. Without the cut 1e300 radians would ask for about 1.3e300 segments, far more
        // than a point count can hold.
        CPath path;
        EXPECT_TRUE(path.Arc(-1, -1, 2, 2, start, end, false));
        EXPECT_EQ(path.m_nLength, 1 + 3 * 129) << start << " " << end;
    }
    CPath full;
    // A span of exactly the limit gives the same 129 segments. Sixteen whole turns end where they
    // began, at 1,0 on the unit circle.
    EXPECT_TRUE(full.Arc(-1, -1, 2, 2, 0, CPath::c_dMaxArcSpan, false));
    EXPECT_EQ(full.m_nLength, 1 + 3 * 129);
    EXPECT_NEAR(full.m_pPoints[full.m_nLength - 1].x, 1, 1e-9);
    EXPECT_NEAR(full.m_pPoints[full.m_nLength - 1].y, 0, 1e-9);
}

TEST(GraphicsPath, BoundingBox)
{
    CPath empty;
    PDF::CRect box;
    // Without points the margin of 5 is not applied either, and the box stays at zero.
    empty.GetBBox(box, PDF::CTransformMatrix(), 5);
    EXPECT_EQ(box, PDF::CRect(0, 0, 0, 0));

    CPath path;
    path.MoveTo(10, 20);
    path.CurveTo(-5, 30, 40, 50, 30, 25); // control points count
    // A box left at its default does not take part in the union: the bottom comes out as 20 and
    // not as 0.
    PDF::CRect tight;
    path.GetBBox(tight, PDF::CTransformMatrix(), 0);
    // The sides at -5, 40 and 50 come from control points that the curve does not reach, so the
    // result encloses the curve but can be larger than it.
    EXPECT_EQ(tight.left, -5);
    EXPECT_EQ(tight.bottom, 20);
    EXPECT_EQ(tight.right, 40);
    EXPECT_EQ(tight.top, 50);
    PDF::CRect wide;
    path.GetBBox(wide, PDF::CTransformMatrix(), 1);
    EXPECT_EQ(wide.left, -6);
    EXPECT_EQ(wide.bottom, 19);
    EXPECT_EQ(wide.right, 41);
    EXPECT_EQ(wide.top, 51);
    // Under a matrix: the points transformed, the margin by the linear part.
    PDF::CRect scaled;
    path.GetBBox(scaled, PDF::CTransformMatrix(2, 0, 0, 3, 100, 0), 1);
    // For the left side, -5 becomes 100 + 2 x -5 = 90, and the margin of 1 grows to 2, which gives
    // 88. Vertically the factor is 3, so the bottom is 60 - 3 = 57.
    EXPECT_EQ(scaled.left, 100 - 10 - 2);
    EXPECT_EQ(scaled.bottom, 60 - 3);
    EXPECT_EQ(scaled.right, 180 + 2);
    EXPECT_EQ(scaled.top, 150 + 3);
    // A box given grows; it does not start again.
    PDF::CRect grown(0, 0, 1000, 1);
    path.GetBBox(grown, PDF::CTransformMatrix(), 0);
    // The union of 0,0,1000,1 with -5,20,40,50 takes the left and top sides from the path and
    // keeps the others.
    EXPECT_EQ(grown.left, -5);
    EXPECT_EQ(grown.bottom, 0);
    EXPECT_EQ(grown.right, 1000);
    EXPECT_EQ(grown.top, 50);
}

TEST(GraphicsPath, StorageAndEquality)
{
    // The capacity is not simply the next power of two: 64 points fit into 64, but 32 already get
    // 64, and 8192 get 12288.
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
    CPath path(10);
    EXPECT_EQ(path.m_nCapacity, 32);
    for (int i = 0; i < 100; ++i)
        path.LineTo(i, -i);
    // The first line on the empty path also puts in a move, so 100 calls give 101 points. This
    // goes past the initial capacity of 32, so the storage has to grow on the way.
    EXPECT_EQ(path.m_nLength, 101);
    EXPECT_GE(path.m_nCapacity, 101);
    // Allocating zero frees the storage and also empties the path, so pointers taken from it
    // before are no longer valid.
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
    b.m_iFillRule = 1;
    EXPECT_FALSE(a == b);
    // Changing C1 to 41 removes the close flag. The paths differ afterwards only because the copy
    // has its own arrays; with a shared one both would change together and still compare equal.
    c.m_pKinds[3] = 0x41;
    EXPECT_FALSE(a == c);
    // Setting the length to 0 is enough to start over; the next move is written as the first
    // point.
    a.m_nLength = 0; // reset for reuse
    EXPECT_TRUE(a.IsEmpty());
    a.MoveTo(2, 2);
    EXPECT_EQ(Points(a), "00:2,2");
}

// --- Renders ------------------------------------------------------------------------------

std::string PageWith(std::string const& content)
{
    // The references 2 0 R, 3 0 R and 4 0 R count the entries from 1, so their order must not
    // change. Length covers the content alone, without the line breaks around it.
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
    std::string const pa = dir + "/" + name + "-a.pdf", pb = dir + "/" + name + "-b.pdf";
    std::string const ra = dir + "/" + name + "-a.png", rb = dir + "/" + name + "-b.png";
    vorlex_test::WriteFile(pa, PageWith(a));
    vorlex_test::WriteFile(pb, PageWith(b));
    int s1 = -1, s2 = -1, s3 = -1;
    // At 72 dpi one point is one pixel, so the page renders as 200 by 200. The names contain
    // spaces, which is why the paths are quoted for the shell.
    vorlex_test::RunCommand("mutool draw -q -r 72 -o " + vorlex_test::ShellQuote(ra) + " " + vorlex_test::ShellQuote(pa) +
                                " 2>&1",
                            &s1);
    vorlex_test::RunCommand("mutool draw -q -r 72 -o " + vorlex_test::ShellQuote(rb) + " " + vorlex_test::ShellQuote(pb) +
                                " 2>&1",
                            &s2);
    // compare prints the number of differing pixels to the error output, so that is redirected
    // into the captured text; null: discards the difference image.
    std::string const out = vorlex_test::RunCommand("compare -metric AE " + vorlex_test::ShellQuote(ra) + " " +
                                                        vorlex_test::ShellQuote(rb) + " null: 2>&1",
                                                    &s3);
    // The files go before the results of the renders are checked, so a failed render leaves
    // nothing behind and the folder can be removed at the end.
    for (auto const& p : {pa, pb, ra, rb})
        std::remove(p.c_str());
    if (s1 != 0 || s2 != 0)
        return -1;
    return std::atol(out.c_str());
}

TEST(GraphicsPath, RendersLikeRawContent)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("compare"))
        GTEST_SKIP() << "mutool or ImageMagick's compare is not installed";
    // A null szRaw marks the case whose raw content is computed in the loop.
    struct {
        char const* szName;
        std::function<std::string()> ours;
        char const* szRaw;
    } const cases[] = {
        {"rectangles",
         [] {
             // The first rectangle is given by corner and size, the second by its corners. The raw
             // side draws both with lines, so the comparison also covers what re means.
             CPath p;
             p.Rectangle(20, 20, 100, 60);
             p.Rectangle(RUV::CRect(50, 100, 180, 190));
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
             return "4 w 1 0 0 RG\n" + Replayed(p, 0);
         },
         "4 w 1 0 0 RG\n20 20 m 180 40 l 100 170 l h S\n"},
        {"circle and ellipse even-odd",
         [] {
             CPath p;
             // The ellipse lies inside the circle and runs in the same direction. Only the
             // even-odd rule leaves it as a hole; the nonzero rule would fill it.
             p.Circle(100, 100, 80);
             p.Ellipse(40, 70, 120, 60);
             std::string s = Generated([&](PDF::CContentGenerator& g) {
                 // The fill mode has to be chosen before FillPath so that it writes f*. Replayed
                 // has no place for this call, so the content is generated directly here.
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
             // The box gives a centre of 100,100 and a radius of 80, the values the raw version
             // below uses.
             CPath p;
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
            // For 30 degrees this is about 0.1755 of the radius, or 14.04 points.
            double const k = std::sin(d) * (std::sqrt(4 + 3 * std::tan(d / 2) * std::tan(d / 2)) - 1) / 3 * 80;
            raw = "0.5 g\n100 100 m 180 100 l";
            for (int i = 0; i < 3; ++i) {
                double const a1 = kPi / 6 * i, a2 = kPi / 6 * (i + 1);
                // The control points lie on the tangents, forward from the start of each curve and
                // back from its end. The first curve leaves 180,100 with its control point at
                // about 180,114.04.
                raw += " " + Num(100 + 80 * std::cos(a1) - k * std::sin(a1)) + " " +
                       Num(100 + 80 * std::sin(a1) + k * std::cos(a1)) + " " +
                       Num(100 + 80 * std::cos(a2) + k * std::sin(a2)) + " " +
                       Num(100 + 80 * std::sin(a2) - k * std::cos(a2)) + " " + Num(100 + 80 * std::cos(a2)) + " " +
                       Num(100 + 80 * std::sin(a2)) + " c";
            }
            raw += " h B\n";
        }
        long const nDiff = RenderDifference(dir, c.szName, ours, raw);
        // Not one pixel may differ, and the -1 of a failed render fails here too.
        EXPECT_EQ(nDiff, 0) << c.szName << "\n" << ours << "\n" << raw;
    }
    // Removing the folder works only when it is empty, which it is once each comparison has
    // deleted its files.
    std::remove(dir.c_str());
}

} // namespace
