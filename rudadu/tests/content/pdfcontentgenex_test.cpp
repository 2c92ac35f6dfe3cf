// The content generator with a lazily written graphics state: a table of setter and
// operator sequences with the exact content they give, the save stack beyond 100 levels,
// soft masks and pending transformations, ExtGState parameters, text positions and their
// number limits; generated pages re-parse without reports, pass qpdf's check, place text
// where mutool's trace finds it, and compare with mutool's cleaned content.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfserializer.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include "pdfcontent_testutil.h"
#include "document/pdfdoc_testutil.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

using PDF::CContentGeneratorEx;
using PDF::CObjectPtr;
using Writer = std::function<void(CContentGeneratorEx&)>;

// The document behind a fixture knows one font, F1, written as a direct dictionary. The generator
// writes its own names into a separate dictionary, which is why the expected text says /F0 and
// never /F1.
std::string const kResources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

// A document to make fonts and colour spaces in, and the generator's resources.
struct SFixture {
    pdfcontenttest::CDocFixture doc{kResources};
    // Starts empty for each fixture, so generated names count from zero: /F0, /GS0, /CS0, /P0. The
    // exact-text cases depend on that. It is handed to the generator when Generate builds it, so a
    // test that wants another dictionary must replace it before calling Generate.
    CObjectPtr resources = pdfdoctest::Dict({});
    PDF::CFont* font = nullptr;

    SFixture()
    {
        PDF::CResources pageResources(doc.page.GetResources());
        font = pageResources.GetFont(&doc.document, "F1");
    }

    PDF::CColorSpace* Space(char const* szName) { return PDF::CColorSpace::Create(&doc.document, szName); }
    PDF::CColorSpace* Space(CObjectPtr const& p) { return PDF::CColorSpace::Create(&doc.document, p); }

    // Runs the writer over a memory stream, ends the stream and returns its bytes.
    std::string Generate(Writer const& write, PDF::CDocument* pDocument = nullptr)
    {
        // The inner scope destroys the generator before the bytes are read back. EndStream closes
        // a text object left open, which gives the final ET in many expected strings, but it does
        // not write settings that are still pending: SettersRecordOnly expects an empty stream.
        RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream());
        {
            CContentGeneratorEx gen(pDocument, resources, pStream.get());
            write(gen);
            EXPECT_TRUE(gen.EndStream());
        }
        pStream->Seek(0);
        std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pStream.get());
        return std::string(bytes.begin(), bytes.end());
    }
};

PDF::CColor Color(std::vector<double> const& values)
{
    // The count is what was passed, even when the colour space wants more. SpaceWithoutColour uses
    // this: one value, 0.5, set in DeviceRGB comes out as 0.5 0 0 rg. The values must fit the
    // component array, as the loop writes one slot for each of them.
    PDF::CColor c;
    c.m_nCount = static_cast<int32_t>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        c.m_aComponents[i] = values[i];
    return c;
}

void Stroke(CContentGeneratorEx& g)
{
    // Opening a path makes the generator write the pending state, so whatever a test has set
    // appears just before the text this adds: 0 0 m, 10 10 l, S. Tests use it as the smallest
    // painting step that reveals what a flush writes.
    g.Move(0, 0);
    g.Line(10, 10);
    g.StrokePath();
}

// Flushes for text and shows one code through the plain writer (which leaves the tracked
// text matrix where it is: the next position is written relative to the line matrix).
void Show(CContentGeneratorEx& g, char const* sz = "H")
{
    // Passing true first asks for a flush for text. State operators come out first, then BT if no
    // text object is open, then the positioning operator. It has to precede the string, because
    // the qualified call below goes to the base class and writes nothing but the Tj.
    g.UpdateGS(true, false);
    g.CContentGenerator::ShowText(PDF::CString(sz));
}

PDF::CTransformMatrix Translate(double x, double y)
{
    return PDF::CTransformMatrix(1, 0, 0, 1, x, y);
}

PDF::CTransformMatrix Rotate(double deg, double x, double y)
{
    // A positive angle turns counter-clockwise in PDF space. In floating point the cosine of 90
    // degrees is about 6e-17, not zero, so tiny values are replaced by 0.0. Rotate(90, 100, 100)
    // then prints as 0 1 -1 0 100 100 Tm. The same step turns a negative zero into a plain one.
    double const r = deg * M_PI / 180.0;
    // Multiples of 90 degrees exactly.
    auto exact = [](double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; };
    return PDF::CTransformMatrix(exact(std::cos(r)), exact(std::sin(r)), exact(-std::sin(r)), exact(std::cos(r)), x, y);
}

// One row of the table. Both table tests run it with a fresh fixture, so the writer may not depend
// on an earlier row.
struct SCase {
    // Also the base name of the PDF file handed to qpdf, so it should be unique in the table and
    // contain nothing a file name cannot hold.
    char const* szName;
    std::function<void(SFixture&, CContentGeneratorEx&)> write;
    // The complete stream, compared byte for byte, including the line feed after the last
    // operator.
    char const* szExpected;
};

std::vector<SCase> const& Cases()
{
    // Built on first use and shared by both table tests. The writers capture nothing and get the
    // fixture as a parameter, so running a row twice gives the same content.
    static std::vector<SCase> const cases = {
        {"SameWidthTwiceWritesOnce",
         [](SFixture&, CContentGeneratorEx& g) {
             // The tracked width starts at 1, so 2 differs and is written at the first flush. The
             // later call with 2 equals the written state and leaves no trace.
             g.LineWidth(2);
             g.LineWidth(2);
             Stroke(g);
             g.LineWidth(2);
             Stroke(g);
         },
         "2 w\n0 0 m\n10 10 l\nS\n0 0 m\n10 10 l\nS\n"},
        {"LastSettingWins",
         [](SFixture&, CContentGeneratorEx& g) {
             // Setters change the wanted state alone. The comparison with the written state
             // happens at the flush, so 2, 1, 2 against a written 1 gives a single 2 w.
             g.LineWidth(2);
             g.LineWidth(1);
             g.LineWidth(2);
             Stroke(g);
         },
         "2 w\n0 0 m\n10 10 l\nS\n"},
        {"DefaultsWriteNothing",
         [](SFixture&, CContentGeneratorEx& g) {
             // These are the values a new generator assumes to be in force already, so wanted and
             // written state agree and the flush has nothing to say.
             g.LineWidth(1);
             g.LineCap(0);
             g.MiterLimit(10);
             g.FlatnessTolerance(1);
             g.RenderingIntent(PDF::eRenderingIntentRelativeColorimetric);
             Stroke(g);
         },
         "0 0 m\n10 10 l\nS\n"},
        {"InheritedStateWritesWhatIsSet",
         [](SFixture&, CContentGeneratorEx& g) {
             // With inherited state the surrounding content decides the starting values, so
             // nothing may be taken as known. The first stroke writes nothing because nothing was
             // set; the explicit width 1 is written although it equals the usual default.
             g.SetGSInherited(false);
             Stroke(g);
             g.LineWidth(1);
             Stroke(g);
         },
         "0 0 m\n10 10 l\nS\n1 w\n0 0 m\n10 10 l\nS\n"},
        {"TransparencyGroupKeepsDefaults",
         [](SFixture&, CContentGeneratorEx& g) {
             // Passing true says the content starts a transparency group. There alpha is known to
             // start at 1, so setting 1 is silent, while line parameters are still inherited and
             // the cap 0 must be written as 0 J.
             g.SetGSInherited(true);
             g.FillAlpha(1);
             g.StrokeAlpha(1);
             Stroke(g);
             g.LineCap(0);
             Stroke(g);
         },
         "0 0 m\n10 10 l\nS\n0 J\n0 0 m\n10 10 l\nS\n"},
        {"OutsideGroupsAlphaIsUnknown",
         [](SFixture&, CContentGeneratorEx& g) {
             // Passing false leaves alpha unknown as well, so the same FillAlpha(1) that was
             // silent inside a group now needs an ExtGState.
             g.SetGSInherited(false);
             g.FillAlpha(1);
             Stroke(g);
         },
         "/GS0 gs\n0 0 m\n10 10 l\nS\n"},
        {"FlushEndsOpenPath",
         [](SFixture&, CContentGeneratorEx& g) {
             // State operators may not stand between path construction and painting. The flush
             // therefore ends the open path first, with n because nothing is to be painted. The n
             // also completes the W before it, so the clip takes effect ahead of 2 w.
             g.Move(0, 0);
             g.Line(5, 5);
             g.CloseSubpath();
             g.SetClipPath();
             g.LineWidth(2);
             g.UpdateGS(false, false);
             EXPECT_FALSE(g.IsPathOpen());
         },
         "0 0 m\n5 5 l\nh\nW\nn\n2 w\n"},
        {"LineParametersInOrder",
         [](SFixture&, CContentGeneratorEx& g) {
             // The setters are called in the reverse of the expected order, to show that the flush
             // follows its own sequence: width, cap, join, miter limit, dash, intent, flatness.
             // The miter limit 0.5 is raised to 1 by the setter.
             double const dash[] = {3, 1};
             g.FlatnessTolerance(2);
             g.RenderingIntent("Perceptual");
             g.DashPattern(dash, 2, 0.5);
             g.MiterLimit(0.5);
             g.LineJoin(1);
             g.LineCap(2);
             g.LineWidth(0.25);
             Stroke(g);
         },
         "0.25 w\n2 J\n1 j\n1 M\n[3 1 ] 0.5 d\n/Perceptual ri\n2 i\n0 0 m\n10 10 l\nS\n"},
        {"IntentNameIsCaseSensitive",
         [](SFixture&, CContentGeneratorEx& g) {
             // The lower-case name matches no known intent and falls back to RelativeColorimetric.
             // That is normally the silent default, but Saturation has been written by now, so the
             // change back has to be written too.
             g.RenderingIntent("Saturation");
             Stroke(g);
             g.RenderingIntent("perceptual");
             Stroke(g);
         },
         "/Saturation ri\n0 0 m\n10 10 l\nS\n/RelativeColorimetric ri\n0 0 m\n10 10 l\nS\n"},
        {"DashKeepsSixteen",
         [](SFixture&, CContentGeneratorEx& g) {
             double dash[20];
             for (int i = 0; i < 20; ++i)
                 dash[i] = i + 1;
             // Sixteen is the most dash entries the state keeps. The surplus is dropped when the
             // pattern is set, so the tracked count already says 16 before anything is flushed.
             g.DashPattern(dash, 20, 0);
             EXPECT_EQ(g.GetState().m_iDashCount, 16);
             Stroke(g);
         },
         "[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 ] 0 d\n0 0 m\n10 10 l\nS\n"},
        {"TwoTransformationsOneCm",
         [](SFixture&, CContentGeneratorEx& g) {
             // Transformations collect until something is painted. GetCTM already includes the
             // pending part, so it reports 20 before any cm has been written.
             g.CTM(Translate(10, 0));
             g.CTM(Translate(10, 0));
             RUV::CTransformMatrix m;
             g.GetCTM(m);
             EXPECT_EQ(m.e, 20);
             Stroke(g);
         },
         "1 0 0 1 20 0 cm\n0 0 m\n10 10 l\nS\n"},
        {"TransformationsCombineInCallOrder",
         [](SFixture&, CContentGeneratorEx& g) {
             // A later matrix acts inside the earlier one, as consecutive cm operators would.
             // Moving by 10 and then scaling by 2 leaves the offset at 10; the opposite order
             // would scale it to 20.
             g.CTM(Translate(10, 0));
             g.CTM(PDF::CTransformMatrix(2, 0, 0, 2, 0, 0));
             Stroke(g);
         },
         "2 0 0 2 10 0 cm\n0 0 m\n10 10 l\nS\n"},
        {"NearIdentityStaysPending",
         [](SFixture&, CContentGeneratorEx& g) {
             // The differences from the identity, 1e-7 and 5e-7, are too small to be worth a cm,
             // so the matrix is held back and the stroke comes out alone.
             g.CTM(PDF::CTransformMatrix(1 + 1e-7, 0, 0, 1, 5e-7, 0));
             Stroke(g);
         },
         "0 0 m\n10 10 l\nS\n"},
        {"MoveInsidePathDoesNotFlush",
         [](SFixture&, CContentGeneratorEx& g) {
             // The second Move continues an open path, where a width operator would be illegal.
             // The new width waits until Rectangle opens the next path, so the first stroke is
             // still drawn with width 1 and 3 w follows its S.
             g.Move(0, 0);
             g.LineWidth(3);
             g.Move(5, 5);
             g.Line(6, 6);
             g.StrokePath();
             g.Rectangle(0, 0, 1, 1);
             g.FillPath();
         },
         "0 0 m\n5 5 m\n6 6 l\nS\n3 w\n0 0 1 1 re\nf\n"},
        {"DeviceColours",
         [](SFixture& fx, CContentGeneratorEx& g) {
             // For device spaces, space and colour merge into one operator: rg, K or g, with no cs
             // before it. The stroke colour is written ahead of the fill colour whatever the call
             // order. Setting the same fill colour again is silent, and moving to DeviceGray needs
             // just 0.25 g.
             g.SetFillColorSpace(fx.Space("DeviceRGB"));
             g.SetFillColor(Color({1, 0, 0.5}));
             g.SetStrokeColorSpace(fx.Space("DeviceCMYK"));
             g.SetStrokeColor(Color({0, 0, 0, 1}));
             Stroke(g);
             g.SetFillColor(Color({1, 0, 0.5}));
             Stroke(g);
             g.SetFillColorSpace(fx.Space("DeviceGray"));
             g.SetFillColor(Color({0.25}));
             Stroke(g);
         },
         "0 0 0 1 K\n1 0 0.5 rg\n0 0 m\n10 10 l\nS\n0 0 m\n10 10 l\nS\n0.25 g\n0 0 m\n10 10 l\nS\n"},
        {"PatternWithoutBase",
         [](SFixture& fx, CContentGeneratorEx& g) {
             // A pattern without an underlying space has no components, so scn carries just the
             // resource name. The second call passes the same object with the same empty colour
             // and writes nothing.
             CObjectPtr const pattern =
                 pdfdoctest::Dict({{"PatternType", pdfdoctest::Int(2)},
                                   {"Shading", pdfdoctest::Dict({{"ShadingType", pdfdoctest::Int(2)}})}});
             g.SetFillColorSpace(fx.Space("Pattern"));
             g.SetFillColor(PDF::CColor(), pattern);
             Stroke(g);
             g.SetFillColor(PDF::CColor(), pattern);
             Stroke(g);
         },
         "/Pattern cs\n/P0 scn\n0 0 m\n10 10 l\nS\n0 0 m\n10 10 l\nS\n"},
        {"ColourSpaceResource",
         [](SFixture& fx, CContentGeneratorEx& g) {
             // A space given as an array cannot be named directly in content, so it is entered in
             // the resources as /CS0 and selected with CS. Once it is selected, a new colour in
             // that space writes SCN alone.
             CObjectPtr const cal = pdfdoctest::Array(
                 {pdfdoctest::Name("CalRGB"),
                  pdfdoctest::Dict({{"WhitePoint", pdfdoctest::Array({pdfdoctest::Int(1), pdfdoctest::Int(1),
                                                                      pdfdoctest::Int(1)})}})});
             g.SetStrokeColorSpace(fx.Space(cal));
             g.SetStrokeColor(Color({0.5, 0.5, 0.5}));
             Stroke(g);
             g.SetStrokeColor(Color({0.5, 0.25, 0.5}));
             Stroke(g);
         },
         "/CS0 CS\n0.5 0.5 0.5 SCN\n0 0 m\n10 10 l\nS\n0.5 0.25 0.5 SCN\n0 0 m\n10 10 l\nS\n"},
        {"SpaceWithoutColour",
         [](SFixture& fx, CContentGeneratorEx& g) {
             g.SetGSInherited(false);
             // A space set without a colour stands for its initial colour. For DeviceCMYK that is
             // black, 0 0 0 1 k, which selects the space as well. Pattern has no initial colour to
             // write, so it gets a bare CS.
             g.SetFillColorSpace(fx.Space("DeviceCMYK"));
             g.SetStrokeColorSpace(fx.Space("Pattern"));
             Stroke(g);
             g.SetFillColorSpace(fx.Space("DeviceRGB"));
             g.SetFillColor(Color({0.5}));
             Stroke(g);
         },
         "/Pattern CS\n0 0 0 1 k\n0 0 m\n10 10 l\nS\n0.5 0 0 rg\n0 0 m\n10 10 l\nS\n"},
        {"ColourWithoutSpaceWritesNothing",
         [](SFixture&, CContentGeneratorEx& g) {
             // With inherited state the current colour space is unknown and none has been set, so
             // the three numbers cannot be tied to an operator. The written colour keeps a count
             // of 0, so it does not claim a value that never reached the stream.
             g.SetGSInherited(true);
             g.SetFillColor(Color({1, 0, 0}));
             Stroke(g);
             EXPECT_EQ(g.GetWrittenState().m_fillColor.m_nCount, 0);
         },
         "0 0 m\n10 10 l\nS\n"},
        {"AlphaGraphicsStatesShared",
         [](SFixture&, CContentGeneratorEx& g) {
             // Alpha has no operator of its own and goes through an ExtGState. Returning to 0.5
             // finds the entry made before and names /GS0 again, so the resources do not grow with
             // the number of changes.
             g.FillAlpha(0.5);
             Stroke(g);
             g.FillAlpha(1);
             Stroke(g);
             g.FillAlpha(0.5);
             Stroke(g);
         },
         "/GS0 gs\n0 0 m\n10 10 l\nS\n/GS1 gs\n0 0 m\n10 10 l\nS\n/GS0 gs\n0 0 m\n10 10 l\nS\n"},
        {"BlendModeAndOverprint",
         [](SFixture&, CContentGeneratorEx& g) {
             // The two parameters land in separate ExtGStates. Blend mode can share one with
             // alpha, as UnchangedSoftMaskIsNotNamedAgain shows, but overprint is written by its
             // own gs.
             g.SetGraphicsStateParameter("BM", pdfdoctest::Name("Multiply"));
             g.SetGraphicsStateParameter("OP", CObjectPtr(new PDF::CBooleanObject(true)));
             Stroke(g);
         },
         "/GS0 gs\n/GS1 gs\n0 0 m\n10 10 l\nS\n"},
        {"SoftMaskBetweenTransformations",
         [](SFixture&, CContentGeneratorEx& g) {
             // A soft mask is fixed to the transformation in force when its gs runs. The pending
             // move by 10 must therefore be written before the gs and the move by 5 after it.
             // Merged into one cm, they would shift the mask as well.
             g.CTM(Translate(10, 0));
             g.SetSMask(pdfdoctest::Dict({{"S", pdfdoctest::Name("Luminosity")}}));
             g.CTM(Translate(0, 5));
             Stroke(g);
         },
         "1 0 0 1 10 0 cm\n/GS0 gs\n1 0 0 1 0 5 cm\n0 0 m\n10 10 l\nS\n"},
        {"SoftMaskWithMatrix",
         [](SFixture&, CContentGeneratorEx& g) {
             g.CTM(Translate(10, 0));
             RUV::CTransformMatrix before;
             g.GetCTM(before);
             // The mask is to be placed with a matrix other than the current one. The pending move
             // by 10 is combined with the inverse of the scale, giving 0.5 0 0 0.5 10 0 cm; the gs
             // follows, and 2 0 0 2 0 0 cm undoes the detour. The tracked matrix is the same
             // before and after.
             EXPECT_TRUE(g.SetSMask(pdfdoctest::Dict({{"S", pdfdoctest::Name("Alpha")}}),
                                    PDF::CTransformMatrix(2, 0, 0, 2, 0, 0)));
             RUV::CTransformMatrix after;
             g.GetCTM(after);
             EXPECT_TRUE(before == after);
             // This matrix has the determinant 1 * 4 - 2 * 2 = 0, so it has no inverse and the
             // placement cannot be written. The call returns false and the mask already set stays
             // as it is.
             EXPECT_FALSE(g.SetSMask(CObjectPtr(), PDF::CTransformMatrix(1, 2, 2, 4, 0, 0)));
             Stroke(g);
         },
         "0.5 0 0 0.5 10 0 cm\n/GS0 gs\n2 0 0 2 0 0 cm\n0 0 m\n10 10 l\nS\n"},
        {"UnchangedSoftMaskIsNotNamedAgain",
         // The mask stays where it was placed: the later alpha's state has no SMask (it
         // would measure the mask again at the transformation after its placement).
         [](SFixture&, CContentGeneratorEx& g) {
             EXPECT_TRUE(g.SetSMask(pdfdoctest::Dict({{"S", pdfdoctest::Name("Alpha")}}),
                                    PDF::CTransformMatrix(2, 0, 0, 2, 0, 0)));
             Stroke(g);
             // Both changes go into the single state /GS1, which names alpha and blend mode but
             // must leave the mask out.
             g.FillAlpha(0.5);
             g.SetGraphicsStateParameter("BM", pdfdoctest::Name("Multiply"));
             Stroke(g);
             CObjectPtr const states = g.GetResources()->GetEntry("ExtGState");
             EXPECT_TRUE(states->GetEntry("GS0")->GetEntry("SMask")->IsDictionary());
             EXPECT_FALSE(RUV::IsObjectAddress(states->GetEntry("GS1")->GetEntry("SMask").get()));
             EXPECT_EQ(states->GetEntry("GS1")->GetEntry("ca")->GetRealValue(), 0.5);
             // A mask cleared is named again, as /None.
             g.SetSMask(CObjectPtr());
             Stroke(g);
             EXPECT_TRUE(states->GetEntry("GS2")->GetEntry("SMask")->IsName());
         },
         "0.5 0 0 0.5 0 0 cm\n/GS0 gs\n2 0 0 2 0 0 cm\n0 0 m\n10 10 l\nS\n/GS1 gs\n0 0 m\n10 10 l\nS\n"
         "/GS2 gs\n0 0 m\n10 10 l\nS\n"},
        {"SameSoftMaskPlacedAgainIsNamedAgain",
         // The same mask set with another matrix is placed again (the unchanged object
         // would otherwise keep it where it was first set), between its own cm pair.
         [](SFixture&, CContentGeneratorEx& g) {
             CObjectPtr const mask = pdfdoctest::Dict({{"S", pdfdoctest::Name("Alpha")}});
             EXPECT_TRUE(g.SetSMask(mask, Translate(-50, 0)));
             Stroke(g);
             // Moving the mask by -10 means writing the inverse, +10, before the gs and -10 after
             // it. The placement gets its own state, /GS1, even though it refers to the same mask
             // object as /GS0; the pointer comparison below confirms that.
             EXPECT_TRUE(g.SetSMask(mask, Translate(-10, 0)));
             Stroke(g);
             // An alpha change afterwards leaves it where it is.
             g.FillAlpha(0.5);
             Stroke(g);
             CObjectPtr const states = g.GetResources()->GetEntry("ExtGState");
             EXPECT_EQ(states->GetEntry("GS1")->GetEntry("SMask").get(), mask.get());
             EXPECT_FALSE(RUV::IsObjectAddress(states->GetEntry("GS2")->GetEntry("SMask").get()));
         },
         "1 0 0 1 50 0 cm\n/GS0 gs\n1 0 0 1 -50 0 cm\n0 0 m\n10 10 l\nS\n"
         "1 0 0 1 10 0 cm\n/GS1 gs\n1 0 0 1 -10 0 cm\n0 0 m\n10 10 l\nS\n/GS2 gs\n0 0 m\n10 10 l\nS\n"},
        {"KnockoutOutsideText",
         [](SFixture& fx, CContentGeneratorEx& g) {
             g.SetFont(fx.font);
             g.SetFontSize(12);
             g.SetTextPosition(10, 700);
             // Text knockout may not change inside a text object. The flush for text leaves it
             // pending, so no gs appears before the string. The stroke then ends the text object
             // and writes it.
             g.SetGraphicsStateParameter("TK", CObjectPtr(new PDF::CBooleanObject(false)));
             Show(g);
             Stroke(g);
         },
         "/F0 12 Tf\nBT\n10 700 Td\n(H) Tj\nET\n/GS1 gs\n0 0 m\n10 10 l\nS\n"},
        {"TextStateBeforeBeginText",
         [](SFixture& fx, CContentGeneratorEx& g) {
             // Text state is written ahead of BT. Horizontal scaling is a factor here but a
             // percentage in PDF, so 0.5 becomes 50 Tz. The leading of 12 is missing from the
             // output because no operator in this content uses it.
             g.SetFont(fx.font);
             g.SetFontSize(10);
             g.CharacterSpacing(1);
             g.WordSpacing(2);
             g.HorizontalScaling(0.5);
             g.TextRenderingMode(2);
             g.TextRise(3);
             g.TextLeading(12);
             Show(g);
         },
         "/F0 10 Tf\n1 Tc\n2 Tw\n50 Tz\n2 Tr\n3 Ts\nBT\n(H) Tj\nET\n"},
        {"LeadingOnlyOnSave",
         [](SFixture&, CContentGeneratorEx& g) {
             // Leading affects line-advance operators, so a stroke does not bring it out. Save
             // does: the written state must be complete before q, or the matching Q would bring
             // back something other than what the generator remembers.
             g.TextLeading(12);
             Stroke(g);
             g.Save();
             g.Restore();
         },
         "0 0 m\n10 10 l\nS\n12 TL\nq\nQ\n"},
        {"PositionsTdTStarTD",
         [](SFixture& fx, CContentGeneratorEx& g) {
             // With the leading at 14, moving from 700 to 686 fits T*. The next step of 16 does
             // not, so it is written with TD, which also sets the leading to 16. That makes the
             // following step to 654 a T* again. Offsets are printed with six significant digits,
             // so 20.1234567 becomes 20.1235.
             g.SetFont(fx.font);
             g.SetFontSize(12);
             g.TextLeading(14);
             g.Save();
             g.SetTextPosition(10, 700);
             Show(g);
             g.SetTextPosition(10, 686);
             Show(g);
             g.SetTextPosition(10, 670);
             Show(g);
             g.SetTextPosition(10, 654);
             Show(g);
             g.AdvanceTextPosition(20.1234567, 0);
             Show(g);
             g.MoveToNextLine(1, 1);
             Show(g);
             g.Restore();
         },
         "/F0 12 Tf\n14 TL\nq\nBT\n10 700 Td\n(H) Tj\nT*\n(H) Tj\n0 -16 TD\n(H) Tj\nT*\n(H) Tj\n"
         "20.1235 0 Td\n(H) Tj\n1 1 Td\n(H) Tj\nET\nQ\n"},
        {"PositionsInRotatedLine",
         [](SFixture& fx, CContentGeneratorEx& g) {
             g.SetFont(fx.font);
             g.SetFontSize(12);
             // The rotation needs a full Tm. MoveToNextLine then takes offsets along the rotated
             // line, so they are written as given.
             g.TextMatrix(Rotate(90, 100, 100));
             Show(g);
             g.MoveToNextLine(0, -12);
             Show(g);
             g.MoveToNextLine(5, 0);
             Show(g);
             // A change in the scale cannot be expressed as an offset, so Tm is needed again.
             // AdvanceTextPosition adds its values to the matrix position, and they are divided by
             // the scale when written: 10 / 2 and 8 / 4 give 5 2 Td.
             g.TextMatrix(PDF::CTransformMatrix(2, 0, 0, 4, 0, 0));
             Show(g);
             g.AdvanceTextPosition(10, 8);
             Show(g);
         },
         "/F0 12 Tf\nBT\n0 1 -1 0 100 100 Tm\n(H) Tj\n0 -12 TD\n(H) Tj\n5 0 Td\n(H) Tj\n2 0 0 4 0 0 Tm\n(H) Tj\n"
         "5 2 Td\n(H) Tj\nET\n"},
        {"CmInsideTextRewritesMatrix",
         [](SFixture& fx, CContentGeneratorEx& g) {
             g.SetFont(fx.font);
             g.SetFontSize(12);
             g.SetTextPosition(10, 20);
             Show(g);
             // A cm is not allowed inside a text object, so the text is ended around it. The new
             // BT resets the text matrix, and the unchanged position has to be stated again;
             // without that the second string would start at the origin.
             g.CTM(Translate(0, 100));
             Show(g);
         },
         "/F0 12 Tf\nBT\n10 20 Td\n(H) Tj\nET\n1 0 0 1 0 100 cm\nBT\n1 0 0 1 10 20 Tm\n(H) Tj\nET\n"},
        {"PositionPrecisionLowered",
         [](SFixture&, CContentGeneratorEx& g) {
             // The precision counts significant digits, not decimals: with 3, 1.23456 is written
             // as 1.23 and 2.5 is unaffected.
             g.m_iPrecision = 3;
             g.SetTextPosition(1.23456, 2.5);
             Show(g);
         },
         "BT\n1.23 2.5 Td\n(H) Tj\nET\n"},
        {"TinyOffsetsRoundToZero",
         [](SFixture&, CContentGeneratorEx& g) {
             // Values this small must come out as a plain 0, not as a negative zero or in exponent
             // form, which PDF numbers do not allow.
             g.SetTextPosition(-1e-9, 5);
             Show(g);
             g.AdvanceTextPosition(3, -4e-7);
             Show(g);
         },
         "BT\n0 5 Td\n(H) Tj\n3 0 Td\n(H) Tj\nET\n"},
        {"SaveRestoreDropsUnflushed",
         [](SFixture&, CContentGeneratorEx& g) {
             // Save flushes first, so width 2 is in force before q and is what Q brings back. The
             // width 4 was recorded but not written, and Restore discards it with the rest of the
             // level. The last stroke therefore needs no width operator.
             g.LineWidth(2);
             g.Save();
             g.LineWidth(3);
             Stroke(g);
             g.LineWidth(4);
             g.Restore();
             Stroke(g);
         },
         "2 w\nq\n3 w\n0 0 m\n10 10 l\nS\nQ\n0 0 m\n10 10 l\nS\n"},
        {"RestoreWithoutSaveWritesNothing",
         [](SFixture&, CContentGeneratorEx& g) {
             // An empty save stack makes Restore return false without writing a Q, which would
             // unbalance the content. Save inside text ends the text object first, because q may
             // not appear between BT and ET.
             EXPECT_FALSE(g.Restore());
             g.BeginText();
             EXPECT_TRUE(g.Save());
             EXPECT_TRUE(g.Restore());
             EXPECT_FALSE(g.Restore());
         },
         "BT\nET\nq\nQ\n"},
        {"RestoreEndsTextAndPath",
         [](SFixture&, CContentGeneratorEx& g) {
             // Restore closes whatever is open before writing Q: a text object with ET, and a path
             // with n, which also completes a pending W.
             g.Save();
             g.BeginText();
             g.Restore();
             g.Save();
             g.Move(0, 0);
             g.CloseSubpath();
             g.SetClipPath();
             g.Restore();
         },
         "q\nBT\nET\nQ\nq\n0 0 m\nh\nW\nn\nQ\n"},
        {"BeginTextEndsOpenText",
         [](SFixture&, CContentGeneratorEx& g) {
             // Text objects cannot nest, so the second call ends the first one. The width set in
             // between is written in the gap, outside both.
             g.BeginText();
             g.LineWidth(2);
             g.BeginText();
         },
         "BT\nET\n2 w\nBT\nET\n"},
        {"NamedGraphicsStateFlushesForSoftMask",
         [](SFixture&, CContentGeneratorEx& g) {
             g.GetResources()->AddEntry(
                 "ExtGState",
                 pdfdoctest::Dict({{"A", pdfdoctest::Dict({{"SMask", pdfdoctest::Name("None")}})},
                                   {"B", pdfdoctest::Dict({{"SMask", pdfdoctest::Dict({{"S", pdfdoctest::Name(
                                                                                                 "Alpha")}})}})}}));
             // Naming an existing state normally leaves pending settings alone, so /A gs comes
             // before 2 w. State B holds a mask dictionary, whose position depends on the
             // transformation at its gs, so everything pending is written first. A null name is
             // ignored.
             g.LineWidth(2);
             g.SetGraphicsStateParameters("A");
             g.SetGraphicsStateParameters("B");
             g.SetGraphicsStateParameters(nullptr);
         },
         "/A gs\n2 w\n/B gs\n"},
    };
    return cases;
}

TEST(ContentGeneratorEx, CasesWriteExactText)
{
    for (SCase const& c : Cases()) {
        // A new fixture for each row restarts the resource numbering and drops reports and tracked
        // state left by the row before.
        SFixture fx;
        std::string const out = fx.Generate([&](CContentGeneratorEx& g) { c.write(fx, g); }, &fx.doc.document);
        EXPECT_EQ(out, c.szExpected) << c.szName;
    }
}

// Serialises a direct object as PDF text.
std::string ObjectText(CObjectPtr const& p)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pStream.get()));
        PDF::CGenerator gen(pOut.get(), true);
        gen.GenerateValue<false>(p);
        // The output stream buffers, so it must be flushed before the memory stream is rewound and
        // read. Otherwise the text could be cut short.
        pOut->Flush();
    }
    pStream->Seek(0);
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pStream.get());
    return std::string(bytes.begin(), bytes.end());
}

std::string Stream(std::string const& dict, std::string const& data)
{
    // Length counts the data alone. The line feed placed before endstream is a separator and not
    // part of it, so three bytes of content give /Length 3.
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string PageFile(std::string const& resources, std::string const& content)
{
    // The references 2 0 R, 3 0 R and 4 0 R rely on objects being numbered from 1 in this order,
    // so an insertion must go at the end. TraceGlyphs relies on the page height of 792.
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources + " /Contents 4 0 R >>",
        Stream("", content),
    };
    return pdfdoctest::MakePdf(objects);
}

// The generator's resources with the page's font in them.
std::string Resources(SFixture& fx)
{
    CObjectPtr const res = fx.resources;
    // A sequence without text leaves no Font dictionary. An empty one is added to the fixture's
    // own resources, so the loop below simply runs zero times. Call this after Generate, when the
    // names are complete.
    if (!res->GetEntry("Font")->IsDictionary())
        res->AddEntry("Font", pdfdoctest::Dict({}));
    CObjectPtr const fonts = res->GetEntry("Font");
    for (int i = fonts->GetBegin(); i != fonts->GetEnd(); i = fonts->GetNext(i))
        EXPECT_TRUE(fonts->GetValue(i).get() == CObjectPtr(*fx.font).get());
    return ObjectText(res);
}

TEST(ContentGeneratorEx, CasesReparseAndPassQpdfCheck)
{
    bool const bQpdf = vorlex_test::HaveTool("qpdf");
    std::string const dir = vorlex_test::NewScratchFolder("contentgenex");
    for (SCase const& c : Cases()) {
        SFixture fx;
        std::string const content =
            fx.Generate([&](CContentGeneratorEx& g) { c.write(fx, g); }, &fx.doc.document);
        std::string const resources = Resources(fx);
        pdfcontenttest::CDocFixture reparse(resources);
        // Opening the fixture may already have produced records, so the count is taken here and
        // just those added by parsing the content are held against the case.
        size_t const nBefore = reparse.handler.m_records.size();
        bool bOk = false;
        reparse.Parse(content, &bOk);
        EXPECT_TRUE(bOk) << c.szName;
        EXPECT_EQ(reparse.handler.m_records.size(), nBefore) << c.szName << "\n" << reparse.handler.Dump();
        if (!bQpdf)
            continue;
        std::string const path = dir + "/" + c.szName + ".pdf";
        vorlex_test::WriteFile(path, PageFile(resources, content));
        int status = -1;
        // The error stream is merged into the output, because the search for WARNING below has to
        // see messages from both.
        std::string const out =
            vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << c.szName << "\n" << out;
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << c.szName << "\n" << out;
        std::remove(path.c_str());
    }
    // Works on an empty folder, which is why each file is removed as soon as it has been checked.
    std::remove(dir.c_str());
}

// Random sequences of setters and operators: the content always re-parses without
// reports, its q and Q balance, and qpdf accepts it.
TEST(ContentGeneratorEx, RandomSequencesGiveValidContent)
{
    bool const bQpdf = vorlex_test::HaveTool("qpdf");
    std::string const dir = vorlex_test::NewScratchFolder("contentgenex_random");
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SFixture fx;
        std::vector<unsigned char> const bytes = vorlex_test::RandomBytes(3000, seed);
        PDF::CColorSpace* spaces[] = {fx.Space("DeviceGray"), fx.Space("DeviceRGB"), fx.Space("DeviceCMYK")};
        std::string const content = fx.Generate(
            [&](CContentGeneratorEx& g) {
                // Three bytes make one step: the first selects the operation, the other two supply
                // its arguments. The 3000 bytes give 1000 steps for each seed.
                for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
                    // The value lies from -4 up to just under 12. Operations that need a
                    // non-negative number take its absolute value, while the others are meant to
                    // see negative ones too.
                    double const v = bytes[i + 1] / 16.0 - 4 + bytes[i + 2] / 4096.0;
                    switch (bytes[i] % 24) {
                    case 0: g.LineWidth(std::fabs(v)); break;
                    case 1: g.LineCap(bytes[i + 1] % 3); break;
                    case 2: g.LineJoin(bytes[i + 1] % 3); break;
                    case 3: g.MiterLimit(v); break;
                    case 4: {
                        // The first entry is at least 1, so the pattern is never all zeros. The
                        // count of 0, 1 or 2 also covers the empty pattern, a solid line.
                        double const dash[] = {1 + std::fabs(v), 2};
                        g.DashPattern(dash, bytes[i + 2] % 3, 0);
                        break;
                    }
                    case 5: g.FillAlpha(bytes[i + 1] % 3 / 2.0); break;
                    case 6: g.StrokeAlpha(bytes[i + 1] % 3 / 2.0); break;
                    case 7: {
                        PDF::CColorSpace* p = spaces[bytes[i + 1] % 3];
                        // The component count has to match the space chosen from the same byte: 1
                        // for grey, 3 for RGB, 4 for CMYK.
                        int const n = bytes[i + 1] % 3 == 0 ? 1 : bytes[i + 1] % 3 == 1 ? 3 : 4;
                        g.SetFillColorSpace(p);
                        g.SetFillColor(Color(std::vector<double>(static_cast<size_t>(n), bytes[i + 2] / 255.0)));
                        break;
                    }
                    case 8: g.CTM(PDF::CTransformMatrix(1, 0, 0, 1, v, -v)); break;
                    case 9: g.CTM(Rotate(bytes[i + 1], 0, 0)); break;
                    case 10: g.Save(); break;
                    case 11: g.Restore(); break;
                    case 12: g.Move(v, v * 2); break;
                    case 13: g.Line(v * 3, v); break;
                    case 14: g.Rectangle(v, v, 10, 20); break;
                    case 15: g.StrokePath(); break;
                    case 16: g.FillPath(); break;
                    case 17: g.CloseSubpath(); break;
                    case 18:
                        g.SetFont(fx.font);
                        g.SetFontSize(1 + std::fabs(v));
                        g.CharacterSpacing(v / 10);
                        break;
                    case 19: g.SetTextPosition(v * 10, v * 20); break;
                    case 20: g.MoveToNextLine(v, -std::fabs(v)); break;
                    case 21: Show(g); break;
                    case 22: g.TextMatrix(Rotate(bytes[i + 1], v, v)); break;
                    default:
                        // Reached for the remainder 23 alone. Odd values set a mask through a
                        // newly made dictionary, even ones clear it.
                        g.SetSMask(bytes[i + 1] % 2 ? pdfdoctest::Dict({{"S", pdfdoctest::Name("Alpha")}})
                                                    : CObjectPtr());
                        break;
                    }
                }
                // The random steps may leave levels open. They are closed here so that the check
                // below can demand a depth of exactly zero at the end.
                while (g.GetSaveDepth() > 0)
                    g.Restore();
            },
            &fx.doc.document);
        // Guards against a sequence that passes because it wrote next to nothing. The two searches
        // make sure text matrices and graphics states took part.
        EXPECT_GT(content.size(), 2000u) << seed;
        EXPECT_NE(content.find(" Tm\n"), std::string::npos) << seed;
        EXPECT_NE(content.find(" gs\n"), std::string::npos) << seed;
        int nDepth = 0;
        bool bBalanced = true;
        for (size_t i = 0; i + 1 < content.size(); ++i) {
            // Looks for lines that consist of one character, which is how q and Q are written.
            // Other one-letter operators such as S or f match too and add 0. The depth is also
            // tested along the way, so a Q ahead of its q fails even if the totals agree.
            if ((i == 0 || content[i - 1] == '\n') && content[i + 1] == '\n') {
                nDepth += content[i] == 'q' ? 1 : content[i] == 'Q' ? -1 : 0;
                bBalanced = bBalanced && nDepth >= 0;
            }
        }
        EXPECT_TRUE(bBalanced && nDepth == 0) << seed;
        std::string const resources = Resources(fx);
        pdfcontenttest::CDocFixture reparse(resources);
        size_t const nBefore = reparse.handler.m_records.size();
        bool bOk = false;
        reparse.Parse(content, &bOk);
        EXPECT_TRUE(bOk) << seed;
        EXPECT_EQ(reparse.handler.m_records.size(), nBefore) << seed << "\n" << reparse.handler.Dump();
        // Parsing is checked for all twelve seeds, the external tool for the first four.
        if (!bQpdf || seed > 4)
            continue;
        std::string const path = dir + "/random.pdf";
        vorlex_test::WriteFile(path, PageFile(resources, content));
        int status = -1;
        std::string const out =
            vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << seed << "\n" << out;
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << seed << "\n" << out;
        std::remove(path.c_str());
    }
    std::remove(dir.c_str());
}

TEST(ContentGeneratorEx, SaveStackGrowsBeyondOneHundred)
{
    SFixture fx;
    int const nDepth = 150;
    std::string const out = fx.Generate([&](CContentGeneratorEx& g) {
        // Each level is saved with a different width, so a level that is lost or mixed up shows as
        // a wrong number on the way back.
        for (int i = 1; i <= nDepth; ++i) {
            g.LineWidth(i);
            EXPECT_TRUE(g.Save());
        }
        EXPECT_EQ(g.GetSaveDepth(), nDepth);
        for (int i = nDepth; i >= 1; --i) {
            EXPECT_TRUE(g.Restore());
            // The restored state is the one saved at that level: setting it again is free.
            EXPECT_EQ(g.GetWrittenState().m_dLineWidth, i);
            g.LineWidth(i);
            Stroke(g);
        }
        // After 150 matching restores the stack is empty again, and one more must fail without
        // writing a Q.
        EXPECT_FALSE(g.Restore());
    });
    std::string expected;
    // 1 is the initial width.
    for (int i = 1; i <= nDepth; ++i)
        expected += (i > 1 ? std::to_string(i) + " w\n" : std::string()) + "q\n";
    for (int i = nDepth; i >= 1; --i)
        expected += "Q\n0 0 m\n10 10 l\nS\n";
    EXPECT_EQ(out, expected);
}

TEST(ContentGeneratorEx, SettersRecordOnly)
{
    SFixture fx;
    std::string const out = fx.Generate([&](CContentGeneratorEx& g) {
        // The setter raises a miter limit below 1 to 1, the smallest PDF permits. The ML key of a
        // graphics state, tested in GraphicsStateParameterKeys, stores the value unchanged.
        g.MiterLimit(0.5);
        EXPECT_EQ(g.GetState().m_dMiterLimit, 1);
        g.RenderingIntent("Perceptual");
        EXPECT_EQ(g.GetState().m_iRenderingIntent, 3);
        g.RenderingIntent("perceptual");
        EXPECT_EQ(g.GetState().m_iRenderingIntent, 1);
        g.RenderingIntent(static_cast<char const*>(nullptr));
        EXPECT_EQ(g.GetState().m_iRenderingIntent, 1);
        g.SetFont(fx.font);
        // A null font is ignored and the one set before stays selected.
        g.SetFont(nullptr);
        EXPECT_EQ(g.GetState().m_pFont, fx.font);
        EXPECT_FALSE(g.GetState().m_bCIDFont);
        EXPECT_DOUBLE_EQ(g.GetState().m_dFontScale, 0.001);
        g.TextLeading(14);
        EXPECT_EQ(g.GetState().m_dLeading, 14);
        g.LineWidth(5);
        g.FillAlpha(0.3);
        g.CTM(Translate(1, 2));
        g.SetFillColorSpace(fx.Space("DeviceRGB"));
        g.SetFillColor(Color({1, 1, 0}));
    });
    // Width, alpha, transformation and colour are all pending at this point, yet nothing was
    // painted, so ending the stream writes none of them.
    EXPECT_EQ(out, "");
}

TEST(ContentGeneratorEx, GraphicsStateParameterKeys)
{
    using namespace pdfdoctest;
    SFixture fx;
    auto real = [](double d) { return CObjectPtr(new PDF::CRealObject(d)); };
    auto boolean = [](bool b) { return CObjectPtr(new PDF::CBooleanObject(b)); };
    fx.Generate([&](CContentGeneratorEx& g) {
        // A reference to the live state, so every check below sees the effect of the call just
        // before it.
        PDF::CGraphicsState const& s = g.GetState();
        g.SetGraphicsStateParameter("LW", real(2.5));
        EXPECT_EQ(s.m_dLineWidth, 2.5);
        // A null value counts as the number 0 here; it neither keeps the old width nor restores
        // the default of 1.
        g.SetGraphicsStateParameter("LW", CObjectPtr());
        EXPECT_EQ(s.m_dLineWidth, 0);
        // Keys are case-sensitive. The lower-case form is unknown and leaves the width at 0.
        g.SetGraphicsStateParameter("lw", real(7));
        EXPECT_EQ(s.m_dLineWidth, 0);
        g.SetGraphicsStateParameter("LC", Int(1));
        g.SetGraphicsStateParameter("LJ", Int(2));
        g.SetGraphicsStateParameter("ML", real(0.5));
        EXPECT_EQ(s.m_iLineCap, 1);
        EXPECT_EQ(s.m_iLineJoin, 2);
        EXPECT_EQ(s.m_dMiterLimit, 0.5);
        std::vector<CObjectPtr> dash;
        for (int i = 0; i < 20; ++i)
            dash.push_back(Int(i + 1));
        // Of the 20 entries 16 are kept, the same limit as in DashPattern, and the phase is still
        // read from the second element.
        g.SetGraphicsStateParameter("D", Array({Array(dash), Int(3)}));
        EXPECT_EQ(s.m_iDashCount, 16);
        EXPECT_EQ(s.m_aDash[15], 16);
        EXPECT_EQ(s.m_dDashPhase, 3);
        // A value that is not an array is ignored as a whole, so the previous pattern survives.
        g.SetGraphicsStateParameter("D", Int(1));
        EXPECT_EQ(s.m_iDashCount, 16);
        g.SetGraphicsStateParameter("RI", Name("Saturation"));
        EXPECT_EQ(s.m_iRenderingIntent, 2);
        g.SetGraphicsStateParameter("RI", Name("Bogus"));
        EXPECT_EQ(s.m_iRenderingIntent, 1);
        // The upper-case key belongs to stroking and the lower-case one to filling. Opposite
        // values show that the two are not confused.
        g.SetGraphicsStateParameter("OP", boolean(true));
        g.SetGraphicsStateParameter("op", boolean(false));
        g.SetGraphicsStateParameter("OPM", Int(1));
        EXPECT_TRUE(s.m_bStrokeOverprint);
        EXPECT_FALSE(s.m_bFillOverprint);
        EXPECT_EQ(s.m_iOverprintMode, 1);
        // The first element is a name and not a font dictionary, so no font is selected, but the
        // size is taken all the same.
        g.SetGraphicsStateParameter("Font", Array({Name("F1"), Int(9)}));
        EXPECT_EQ(s.m_dFontSize, 9);
        EXPECT_EQ(s.m_pFont, nullptr);
        CObjectPtr const fn = Name("Identity");
        for (char const* key : {"BG", "BG2", "UCR", "UCR2", "TR", "TR2", "HT"})
            g.SetGraphicsStateParameter(key, fn);
        EXPECT_EQ(s.m_transfer2.get(), fn.get());
        EXPECT_EQ(s.m_halftone.get(), fn.get());
        g.SetGraphicsStateParameter("FL", real(3));
        g.SetGraphicsStateParameter("SM", real(0.1));
        g.SetGraphicsStateParameter("SA", boolean(true));
        EXPECT_EQ(s.m_dFlatness, 3);
        EXPECT_EQ(s.m_dSmoothness, 0.1);
        EXPECT_TRUE(s.m_bStrokeAdjustment);
        g.SetGraphicsStateParameter("BM", Name("Screen"));
        EXPECT_EQ(s.m_iBlendMode, 2);
        CObjectPtr const mask = Dict({{"S", Name("Alpha")}});
        g.SetGraphicsStateParameter("SMask", mask);
        EXPECT_EQ(s.m_softMask.get(), mask.get());
        // A number is neither a name nor a dictionary and changes nothing. By contrast, a name
        // clears the mask even if it is not None, as the next call shows. The mask is then set
        // again so that clearing by None can be seen on its own.
        g.SetGraphicsStateParameter("SMask", Int(1));
        EXPECT_EQ(s.m_softMask.get(), mask.get());
        g.SetGraphicsStateParameter("SMask", Name("Other"));
        EXPECT_FALSE(s.m_softMask);
        g.SetGraphicsStateParameter("SMask", mask);
        g.SetGraphicsStateParameter("SMask", Name("None"));
        EXPECT_FALSE(s.m_softMask);
        g.SetGraphicsStateParameter("CA", real(0.25));
        g.SetGraphicsStateParameter("ca", real(0.75));
        g.SetGraphicsStateParameter("AIS", boolean(true));
        g.SetGraphicsStateParameter("TK", boolean(false));
        EXPECT_EQ(s.m_dStrokeAlpha, 0.25);
        EXPECT_EQ(s.m_dFillAlpha, 0.75);
        EXPECT_TRUE(s.m_bAlphaIsShape);
        EXPECT_FALSE(s.m_bKnockout);
        // A null key and an unknown one have to be accepted quietly; getting past these two calls
        // is the test.
        g.SetGraphicsStateParameter(nullptr, Int(1));
        g.SetGraphicsStateParameter("Unknown", Int(1));
    });
}

TEST(ContentGeneratorEx, SoftMaskParameterLogs)
{
    SFixture fx;
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    fx.Generate([&](CContentGeneratorEx& g) {
        // A mask dictionary passed by this route is logged as unsupported, although
        // GraphicsStateParameterKeys shows that it is still stored. None is silent, and any other
        // name is logged with its text, so each message has an exact count.
        g.SetGraphicsStateParameter("SMask", pdfdoctest::Dict({{"S", pdfdoctest::Name("Alpha")}}));
        g.SetGraphicsStateParameter("SMask", pdfdoctest::Name("None"));
        g.SetGraphicsStateParameter("SMask", pdfdoctest::Name("Odd"));
    });
    EXPECT_EQ(log.Count("SMask not supported."), 1);
    EXPECT_EQ(log.Count("GS: Soft mask Odd."), 1);
    EXPECT_EQ(log.Count("GS: Soft mask None."), 0);
}

TEST(ContentGeneratorEx, NullStreamKeepsTracking)
{
    SFixture fx;
    // Built directly because Generate always supplies a stream. Without one, a flush still moves
    // the wanted values into the written state and saves still nest. EndStream returns false.
    CContentGeneratorEx g(&fx.doc.document, fx.resources, nullptr);
    g.LineWidth(4);
    g.SetFont(fx.font);
    g.SetFontSize(11);
    g.SetTextPosition(5, 6);
    g.UpdateGS(true, false);
    EXPECT_EQ(g.GetWrittenState().m_dLineWidth, 4);
    EXPECT_EQ(g.GetWrittenState().m_pFont, fx.font);
    EXPECT_EQ(g.GetWrittenState().m_lineMatrix.e, 5);
    EXPECT_TRUE(g.Save());
    EXPECT_TRUE(g.Restore());
    EXPECT_FALSE(g.EndStream());
}

TEST(ContentGeneratorEx, ResourceFailureLeavesWrittenState)
{
    SFixture fx;
    // Must happen before Generate, which passes the dictionary to the generator. Without it no
    // font, alpha state or colour space can be given a name.
    fx.resources = CObjectPtr();
    std::string const out = fx.Generate([&](CContentGeneratorEx& g) {
        g.SetFont(fx.font);
        g.FillAlpha(0.5);
        CObjectPtr const cal = pdfdoctest::Array(
            {pdfdoctest::Name("CalGray"),
             pdfdoctest::Dict({{"WhitePoint",
                                pdfdoctest::Array({pdfdoctest::Int(1), pdfdoctest::Int(1), pdfdoctest::Int(1)})}})});
        g.SetFillColorSpace(fx.Space(cal));
        g.SetFillColor(Color({0.5}));
        Show(g);
        // An operator that needs a missing name is left out, and the written state must then stay
        // as it was. If it were updated anyway, the generator would believe the stream had set
        // something it never did. The string itself is still shown.
        EXPECT_EQ(g.GetWrittenState().m_pFont, nullptr);
        EXPECT_EQ(g.GetWrittenState().m_dFillAlpha, 1);
        EXPECT_EQ(g.GetWrittenState().m_pFillColorSpace, nullptr);
        // Still the initial black.
        EXPECT_EQ(g.GetWrittenState().m_fillColor.m_nCount, 1);
        EXPECT_EQ(g.GetWrittenState().m_fillColor.m_aComponents[0], 0);
    });
    EXPECT_EQ(out, "BT\n(H) Tj\nET\n");
}

TEST(ContentGeneratorEx, TextMatrixLimits)
{
    struct SLimit {
        // Limits depend on the compliance level. A code of 0 means that no report may appear at
        // all.
        TPDFCompliance compliance;
        double x;
        char const* szExpected;
        TPDFErrorCode code;
    };
    // PDF/A-1 limits a number to 32767 and PDF/A-2 to 2147483647. So 40000 is cut at the first
    // level and passes unchanged at the second. Plain PDF 1.7 cuts nothing, but 3e9 is still
    // written as a full Tm instead of an offset.
    SLimit const limits[] = {
        {ePDFA1b, 40000, "BT\n1 0 0 1 32767 0 Tm\n(H) Tj\nET\n", 0x0041831F},
        {ePDFA1b, 30000, "BT\n30000 0 Td\n(H) Tj\nET\n", 0},
        {ePDFA2b, 40000, "BT\n40000 0 Td\n(H) Tj\nET\n", 0},
        {ePDFA2b, 3e9, "BT\n1 0 0 1 2147483647 0 Tm\n(H) Tj\nET\n", 0x00418320},
        {ePDF17, 3e9, "BT\n1 0 0 1 3000000000 0 Tm\n(H) Tj\nET\n", 0},
    };
    for (SLimit const& l : limits) {
        SFixture fx;
        fx.doc.document.SetCompliance(l.compliance);
        // Taken after the compliance level is set, so reports from that step are not counted
        // against the text position.
        size_t const nBefore = fx.doc.handler.m_records.size();
        std::string const out = fx.Generate(
            [&](CContentGeneratorEx& g) {
                g.SetTextPosition(l.x, 0);
                Show(g);
            },
            &fx.doc.document);
        EXPECT_EQ(out, l.szExpected) << l.x;
        if (l.code) {
            EXPECT_EQ(fx.doc.handler.Count(l.code), 1) << l.x;
        } else {
            EXPECT_EQ(fx.doc.handler.m_records.size(), nBefore) << l.x;
        }
    }
    // Every value of a PDF/A-1 matrix is clamped, each with its own report.
    SFixture fx;
    fx.doc.document.SetCompliance(ePDFA1b);
    std::string const out = fx.Generate(
        [&](CContentGeneratorEx& g) {
            g.BeginText();
            // Called directly, so the matrix is written at once and BeginText has to come first.
            // Three of the six values are out of range, 1e6, -1e6 and -40000, which gives three
            // reports. The lower bound is -32767; the 5 passes unchanged.
            g.DoTextMatrix(PDF::CTransformMatrix(1e6, 0, 0, -1e6, 5, -40000));
        },
        &fx.doc.document);
    EXPECT_EQ(out, "BT\n32767 0 0 -32767 5 -32767 Tm\nET\n");
    EXPECT_EQ(fx.doc.handler.Count(0x0041831F), 3);
}

// --- Peers -------------------------------------------------------------------------------------

struct SGlyph {
    // In default user space: origin at the bottom left, y pointing up.
    double x, y;
};

// The origins of the glyphs in mutool's trace, in the page's default user space: the
// trace gives them before the transformation of their text element, which includes the
// flip of the page into device space.
std::vector<SGlyph> TraceGlyphs(std::string const& path)
{
    int status = -1;
    std::string const trace = vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << trace;
    std::vector<SGlyph> glyphs;
    std::regex const reText("transform=\"([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+)\"");
    std::regex const reGlyph("<g [^>]*x=\"([-0-9.e]+)\" y=\"([-0-9.e]+)\"");
    // Holds the transformation of the latest fill_text line and applies to the glyph lines after
    // it, so the trace has to be read in order.
    double t[6] = {1, 0, 0, 1, 0, 0};
    size_t nBegin = 0;
    while (nBegin < trace.size()) {
        size_t nEnd = trace.find('\n', nBegin);
        if (nEnd == std::string::npos)
            nEnd = trace.size();
        std::string const line = trace.substr(nBegin, nEnd - nBegin);
        nBegin = nEnd + 1;
        std::smatch m;
        if (line.find("<fill_text") != std::string::npos && std::regex_search(line, m, reText)) {
            for (int i = 0; i < 6; ++i)
                t[i] = std::stod(m[i + 1]);
        } else if (std::regex_search(line, m, reGlyph)) {
            double const x = std::stod(m[1]);
            double const y = std::stod(m[2]);
            // Applies the matrix and then turns device y back into page y. With the matrix 1 0 0
            // -1 0 792, a glyph at 20, 760 lands at device y 32, and 792 - 32 gives 760 again. The
            // constant is the height of the page made by PageFile.
            glyphs.push_back({t[0] * x + t[2] * y + t[4], 792 - (t[1] * x + t[3] * y + t[5])});
        }
    }
    return glyphs;
}

TEST(ContentGeneratorEx, TextPositionsMatchMutoolTrace)
{
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    SFixture fx;
    std::vector<SGlyph> expected;
    auto show = [&](CContentGeneratorEx& g) {
        Show(g);
        // Show leaves the tracked text matrix at the start of its string, so it can be read
        // afterwards. The rise is applied in text space, before the text matrix, and the page
        // transformation comes last. A position of 20, 760 with a rise of 2 is expected at 20,
        // 762.
        RUV::CTransformMatrix m = g.GetState().m_textMatrix;
        m.LeftMultiply(PDF::CTransformMatrix(1, 0, 0, 1, 0, g.GetState().m_dRise));
        m.RightMultiply(g.GetState().m_ctm);
        expected.push_back({m.e, m.f});
    };
    std::string const content = fx.Generate(
        [&](CContentGeneratorEx& g) {
            g.SetFont(fx.font);
            g.SetFontSize(10);
            g.TextLeading(12);
            g.Save();
            // The four operators, Tc, Tw, Tz and Ts do not move a line's origin.
            g.CharacterSpacing(1.5);
            g.WordSpacing(3);
            g.HorizontalScaling(1.2);
            g.TextRise(2);
            for (int i = 0; i < 6; ++i) {
                // The baseline drops by 12 at each step, the same as the leading, except from the
                // fourth to the fifth, where it falls by 17, from 724 to 707. The sideways shift
                // of 3.3 adds a horizontal part to every step.
                g.SetTextPosition(20 + 3.3 * i, 760 - 12.0 * i - (i > 3 ? 5 : 0));
                show(g);
            }
            g.AdvanceTextPosition(1e-5, -17.123456);
            show(g);
            g.MoveToNextLine(40, 0);
            show(g);
            g.Restore();
            // Rotated lines.
            for (int deg : {30, 90, 135, 200}) {
                g.TextMatrix(Rotate(deg, 300, 400));
                show(g);
                g.MoveToNextLine(0, -12);
                show(g);
                g.MoveToNextLine(15.5, 3.25);
                show(g);
                g.AdvanceTextPosition(7, -9);
                show(g);
            }
            // Nesting deeper than 100, with a transformation per level.
            for (int i = 0; i < 130; ++i) {
                // The transformation is set after the save, so it belongs to that level and adds
                // up with depth. At i = 13 there are 14 of them, a shift of 7 and -3.5, and the
                // string set at 50, 213 is expected at 57, 209.5.
                g.Save();
                g.CTM(PDF::CTransformMatrix(1, 0, 0, 1, 0.5, -0.25));
                if (i % 13 == 0) {
                    g.SetTextPosition(50, 200 + i);
                    show(g);
                }
            }
            for (int i = 129; i >= 0; --i) {
                // Shown before the restore of its level, so the shift of that level still applies.
                // After the last restore the final string at 10, 10 must be free of any shift.
                if (i % 13 == 0) {
                    g.SetTextPosition(80, 100 + i);
                    show(g);
                }
                EXPECT_TRUE(g.Restore());
            }
            g.SetTextPosition(10, 10);
            show(g);
        },
        &fx.doc.document);
    std::string const dir = vorlex_test::NewScratchFolder("contentgenex_trace");
    std::string const path = dir + "/trace.pdf";
    vorlex_test::WriteFile(path, PageFile(Resources(fx), content));
    // Each string is one glyph, so the trace's glyphs are the tracked origins.
    for (char const* szOperator : {" Td\n", " TD\n", "T*\n", " Tm\n"})
        EXPECT_NE(content.find(szOperator), std::string::npos) << szOperator;
    std::vector<SGlyph> const glyphs = TraceGlyphs(path);
    // Stops the test on a different count, because the loop below uses one index for both lists.
    ASSERT_EQ(glyphs.size(), expected.size()) << content;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // The tolerance leaves room for offsets being rounded to six significant digits in the
        // content.
        EXPECT_NEAR(glyphs[i].x, expected[i].x, 1e-3) << i;
        EXPECT_NEAR(glyphs[i].y, expected[i].y, 1e-3) << i;
    }
    std::remove(path.c_str());
    std::remove(dir.c_str());
}

// Pages of frequent state changes written once lazily and once eagerly (every setting
// followed by a flush); mutool's cleaned, sanitised content of the eager page is the
// yardstick for size, and both render alike.
TEST(ContentGeneratorEx, LazyStateAgainstMutoolClean)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("compare"))
        GTEST_SKIP() << "mutool or ImageMagick is not installed";
    auto page = [](SFixture& fx, bool bEager) {
        return fx.Generate(
            [&](CContentGeneratorEx& g) {
                auto flush = [&]() {
                    if (bEager) {
                        // Calls the plain writer directly, so a w is written at once whether or
                        // not the width changed. Two such calls for each of the 400 cells add 800
                        // operators to the eager page. They fall between painting one rectangle
                        // and opening the next, never inside a path.
                        g.CContentGenerator::LineWidth(g.GetState().m_dLineWidth);
                    }
                };
                PDF::CColorSpace* rgb = fx.Space("DeviceRGB");
                g.SetFillColorSpace(rgb);
                g.SetStrokeColorSpace(rgb);
                for (int row = 0; row < 40; ++row) {
                    for (int col = 0; col < 10; ++col) {
                        // The settings change at different rates: width, join and fill colour from
                        // cell to cell, stroke colour and alpha by row. Much of what is set
                        // therefore repeats the previous value, which is where lazy writing saves
                        // space.
                        g.LineWidth(1 + (col % 3));
                        flush();
                        g.SetFillColor(Color({(row % 4) / 4.0, (col % 5) / 5.0, 0.5}));
                        g.SetStrokeColor(Color({0, 0, (row % 2) * 1.0}));
                        g.LineJoin(col % 2);
                        flush();
                        g.FillAlpha(row % 3 == 0 ? 0.5 : 1.0);
                        g.Rectangle(20 + col * 55, 20 + row * 18, 50, 14);
                        g.StrokeAndFillPath();
                    }
                }
            },
            &fx.doc.document);
    };
    SFixture lazyFx;
    std::string const lazy = page(lazyFx, false);
    SFixture eagerFx;
    std::string const eager = page(eagerFx, true);
    EXPECT_LT(lazy.size(), eager.size());
    std::string const dir = vorlex_test::NewScratchFolder("contentgenex_clean");
    std::string const lazyPath = dir + "/lazy.pdf";
    std::string const eagerPath = dir + "/eager.pdf";
    std::string const cleanPath = dir + "/clean.pdf";
    vorlex_test::WriteFile(lazyPath, PageFile(Resources(lazyFx), lazy));
    vorlex_test::WriteFile(eagerPath, PageFile(Resources(eagerFx), eager));
    int status = -1;
    std::string out = vorlex_test::RunCommand(
        "mutool clean -s -d " + vorlex_test::ShellQuote(eagerPath) + " " + vorlex_test::ShellQuote(cleanPath) + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
    // The cleaned page's content: the stream of the page object, uncompressed (-d).
    std::string const cleaned = vorlex_test::RunCommand("mutool show -b " + vorlex_test::ShellQuote(cleanPath) +
                                                        " pages/1/Contents 2>/dev/null");
    ASSERT_FALSE(cleaned.empty());
    // mutool drops the zero before a decimal point; sizes are compared without it.
    auto neutral = [](std::string const& text) {
        size_t n = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            // A zero counts as leading if a point follows and no digit precedes it: 0.5 counts as
            // two characters, but the zero in 10.5 is kept, giving four.
            bool const bLeadingZero = text[i] == '0' && i + 1 < text.size() && text[i + 1] == '.' &&
                                      (i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1])));
            n += bLeadingZero ? 0 : 1;
        }
        return n;
    };
    auto operators = [](std::string const& text) {
        size_t n = 0;
        // The generator ends each operator with a line feed, so counting lines counts operators.
        for (char ch : text)
            n += ch == '\n' ? 1 : 0;
        return n;
    };
    double const ratio = static_cast<double>(neutral(lazy)) / static_cast<double>(neutral(cleaned));
    // The lazy page may be at most 5 percent longer than the cleaned one in characters, and may
    // not use more operators.
    EXPECT_LT(ratio, 1.05) << neutral(lazy) << " vs " << neutral(cleaned);
    EXPECT_LE(operators(lazy), operators(cleaned)) << cleaned;
    for (std::string const& path : {lazyPath, cleanPath}) {
        out = vorlex_test::RunCommand("mutool draw -q -r 72 -o " + vorlex_test::ShellQuote(path + ".png") + " " +
                                          vorlex_test::ShellQuote(path) + " 2>&1",
                                      &status);
        ASSERT_EQ(status, 0) << out;
    }
    // The AE metric prints the number of differing pixels, on the error stream, hence the
    // redirection. A number other than zero does not start with 0, so the first character is
    // enough to tell that the pages look alike.
    out = vorlex_test::RunCommand("compare -metric AE " + vorlex_test::ShellQuote(lazyPath + ".png") + " " +
                                      vorlex_test::ShellQuote(cleanPath + ".png") + " null: 2>&1",
                                  &status);
    EXPECT_EQ(out.substr(0, 1), "0") << out;
    // The alpha graphics states are shared: two combinations, two ExtGStates.
    out = vorlex_test::RunCommand("qpdf --json=2 --json-key=qpdf " + vorlex_test::ShellQuote(lazyPath) + " 2>&1",
                                  &status);
    EXPECT_EQ(status, 0) << out;
    size_t nStates = 0;
    // Counts the quoted names that begin with /GS in the JSON form of the file. Alpha alternates
    // between 0.5 and 1 over 40 rows, yet the two values must share two entries.
    for (size_t at = out.find("\"/GS"); at != std::string::npos; at = out.find("\"/GS", at + 1))
        ++nStates;
    EXPECT_EQ(nStates, 2u) << out;
    for (std::string const& path : {lazyPath, eagerPath, cleanPath}) {
        // No picture was made of the eager page, so for that path this call simply fails, and its
        // result is not looked at.
        std::remove((path + ".png").c_str());
        std::remove(path.c_str());
    }
    std::remove(dir.c_str());
}

} // namespace
