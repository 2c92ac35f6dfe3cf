// Annotations made by the output document: every creation member's result as pikepdf
// reads the written file (subtype, rectangle, quadrilaterals, vertices, ink lists,
// colours, opacity, border, intent, contents, creation date) and as mutool draw shows it
// once the page made its appearance; the refusals of unusable paints, strokes and paths;
// the stamp's size from its text and the error of a custom name.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfannotborder.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfembeddedfile.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "pdftoolbox_testutil.h"

namespace {

using namespace tbxtest;

// A u"" literal is an array of char16_t, while the library calls take unsigned short pointers.
// Both are 16-bit units here, so the cast changes the pointer type without copying. The result
// lives as long as the literal it points to.
unsigned short const* U(char16_t const* sz) { return reinterpret_cast<unsigned short const*>(sz); }

// Appends the components in list order and counts them in m_nCount, so {1, 0, 0} gives a count of
// 3. The list has to fit into m_aComponents, since the loop does not check its length.
DOC::CColor Color(std::initializer_list<double> components)
{
    DOC::CColor color;
    for (double d : components)
        color.m_aComponents[color.m_nCount++] = d;
    return color;
}

// Builds a paint in a device colour with the given opacity, 1.0 being opaque. A colour that is
// refused is recorded as a test failure, but the paint is still returned and the test goes on.
PDF::TBX::CPaint Paint(PDF::CDocument* pDocument, std::initializer_list<double> components, double dAlpha = 1.0)
{
    PDF::TBX::CPaint paint;
    EXPECT_TRUE(paint.SetDeviceColor(pDocument, Color(components), dAlpha));
    return paint;
}

PDF::TBX::CStrokeParams Stroke(PDF::CDocument* pDocument, std::initializer_list<double> components, double dWidth)
{
    PDF::TBX::CStrokeParams stroke;
    // Assigns just the CPaint part of the stroke. Dash array, line join and the other stroke
    // fields keep the values of their constructor, so a test can then change one of them alone.
    static_cast<DOC::CPaint&>(stroke) = Paint(pDocument, components);
    stroke.m_dLineWidth = dWidth;
    return stroke;
}

// Makes a buffer with one quadrilateral that covers the rectangle. The RUV rectangle is built in
// the order left, bottom, right, top. The box 40 60 160 120 is later read from the file as 40 120
// 160 120 40 60 160 60, the upper corners first.
PDF::TBX::COutputDocument::TQuadPointsBuffer Quads(PDF::CRect const& r)
{
    PDF::TBX::COutputDocument::TQuadPointsBuffer quads;
    quads.push_back(RUV::CQuadPoints(RUV::CRect(r.left, r.bottom, r.right, r.top)));
    return quads;
}

// Builds one subpath of straight lines. With bClose false it stays open, which polylines require;
// with true it ends in a close operator, which polygons require. The first point is not repeated
// when closing.
PDF::CPath Polygon(std::initializer_list<RUV::CPoint> points, bool bClose)
{
    PDF::CPath path;
    bool bFirst = true;
    for (RUV::CPoint const& p : points) {
        // A subpath has to begin with a move, so the first point is handled apart from the line
        // points after it.
        if (bFirst)
            path.MoveTo(p.x, p.y);
        else
            path.LineTo(p.x, p.y);
        bFirst = false;
    }
    if (bClose)
        path.CloseSubpath();
    return path;
}

// The strokes and paints prepared first differ from usable ones in one property each, and the
// other arguments are usable or null. A false result can therefore be traced to that one property.
// The second half does the same with the shapes of paths.
TEST(ToolboxAnnotationCreation, UnusableArgumentsAreRefused)
{
    TOutputPtr const pOutput = NewOutput();
    PDF::TBX::COutputDocument& out = *pOutput;
    PDF::TBX::CStrokeParams joined = Stroke(&out, {1, 0, 0}, 2);
    // A PDF border style dictionary has entries for width, style and dash but none for a line
    // join, so a stroke with a join other than the default cannot be written as a border.
    joined.m_iLineJoin = 1;
    PDF::TBX::CStrokeParams dashed = Stroke(&out, {1, 0, 0}, 2);
    dashed.m_DashArray.push_back(3.0);
    PDF::TBX::CPaint multiplied = Paint(&out, {0, 1, 0});
    // The colour is usable here; the blend mode alone makes this paint unfit for an annotation.
    multiplied.m_Transparency.m_iBlendMode = DOC::eBlendMultiply;
    // SetDeviceColor is not called on this paint, so it has neither a colour space nor a colour.
    PDF::TBX::CPaint noSpace;
    PDF::CRect const r(10, 10, 60, 40);

    EXPECT_FALSE(out.CreateCircleAnnotation(r, &joined, nullptr));
    EXPECT_FALSE(out.CreateSquareAnnotation(r, nullptr, &multiplied));
    EXPECT_FALSE(out.CreateHighlightAnnotation(Quads(r), &noSpace));
    // The points and the colour are fine here, so the line join alone leads to the refusal.
    EXPECT_FALSE(out.CreateLineAnnotation({0, 0}, {10, 10}, &joined));
    EXPECT_FALSE(out.CreateTextAnnotation({0, 0}, nullptr, &multiplied));
    EXPECT_FALSE(out.CreateFreeTextAnnotation(r, nullptr, nullptr, &joined));
    // The null file is not the reason for this refusal: the next test creates an attachment
    // without a file and succeeds. The paint without a colour space is.
    EXPECT_FALSE(out.CreateFileAttachmentAnnotation({0, 0}, nullptr, &noSpace));
    // Ink is drawn solid.
    EXPECT_FALSE(out.CreateInkAnnotation(Polygon({{0, 0}, {5, 5}}, false), &dashed));

    // This path is made by the rectangle operation, not by lines. It is refused for polylines and
    // ink and accepted for polygons.
    PDF::CPath rectangle;
    rectangle.Rectangle(10, 10, 30, 20);
    PDF::CPath curve;
    curve.MoveTo(0, 0);
    curve.CurveTo(5, 5, 10, 5, 15, 0);
    // Two closed triangles in one path. A polygon annotation has a single list of vertices, so
    // this path is refused, although each triangle would do on its own.
    PDF::CPath twoClosed = Polygon({{0, 0}, {10, 0}, {5, 5}}, true);
    twoClosed.MoveTo(20, 20);
    twoClosed.LineTo(30, 20);
    twoClosed.LineTo(25, 25);
    twoClosed.CloseSubpath();
    EXPECT_FALSE(out.CreatePolyLineAnnotation(rectangle, nullptr));
    EXPECT_FALSE(out.CreatePolyLineAnnotation(curve, nullptr));
    // The same three points decide the result by their closing alone: closed they are refused as a
    // polyline, and in the next check, left open, they are refused as a polygon.
    EXPECT_FALSE(out.CreatePolyLineAnnotation(Polygon({{0, 0}, {10, 0}, {5, 5}}, true), nullptr));
    EXPECT_FALSE(out.CreatePolygonAnnotation(Polygon({{0, 0}, {10, 0}, {5, 5}}, false), nullptr, nullptr));
    EXPECT_FALSE(out.CreatePolygonAnnotation(twoClosed, nullptr, nullptr));
    EXPECT_FALSE(out.CreatePolygonAnnotation(curve, nullptr, nullptr));
    // An empty path has no subpath to close and is refused like an open one.
    EXPECT_FALSE(out.CreatePolygonAnnotation(PDF::CPath(), nullptr, nullptr));
    EXPECT_FALSE(out.CreateInkAnnotation(rectangle, nullptr));
    EXPECT_FALSE(out.CreateInkAnnotation(curve, nullptr));
    // A rectangle is the polygon's only subpath, closed at its last point.
    auto const pBox = out.CreatePolygonAnnotation(rectangle, nullptr, nullptr);
    ASSERT_TRUE(pBox);
    // Four corners with two numbers each make 8. The starting corner is not repeated at the end,
    // which would make 10.
    EXPECT_EQ(pBox->GetVertices().size(), 8);
}

TEST(ToolboxAnnotationCreation, GeometryColoursAndDefaults)
{
    TOutputPtr const pOutput = NewOutput();
    PDF::TBX::COutputDocument& out = *pOutput;
    // The paint has three colour components but alpha 0. The checks below show that the alpha wins
    // and the components are dropped.
    PDF::TBX::CPaint invisible = Paint(&out, {0, 0, 1}, 0.0);
    PDF::TBX::CStrokeParams thick = Stroke(&out, {1, 0, 0}, 5);

    // A paint of alpha 0 makes the interior transparent.
    auto const pCircle = out.CreateCircleAnnotation(PDF::CRect(10, 10, 60, 40), nullptr, &invisible);
    ASSERT_TRUE(pCircle);
    // A count of 0 stands for no interior colour at all, which differs from black or white.
    EXPECT_EQ(pCircle->GetInteriorColor().m_nCount, 0);
    EXPECT_NE(pCircle->GetCreationDate(), nullptr);

    // Null strokes keep the subtype's colour, border and opacity.
    PDF::CLineAnnotation fresh;
    // The expected values come from a newly constructed line annotation and not from literals, so
    // the test follows the defaults of the class if they change.
    auto const pLine = out.CreateLineAnnotation({0, 0}, {40, 30}, nullptr);
    ASSERT_TRUE(pLine);
    EXPECT_EQ(pLine->GetColor().m_nCount, fresh.GetColor().m_nCount);
    EXPECT_EQ(pLine->GetOpacity(), fresh.GetOpacity());
    // Stops the test before the next check would dereference a null border.
    ASSERT_NE(pLine->GetBorder(), nullptr);
    EXPECT_EQ(pLine->GetBorder()->m_dWidth, fresh.GetBorder()->m_dWidth);

    // Ink: border width 1 whatever the stroke; closed subpaths end their lists, move
    // points do not.
    PDF::CPath two = Polygon({{0, 0}, {10, 0}, {5, 5}}, true);
    // The second subpath has two points and is closed as well. Ink accepts several closed
    // subpaths, unlike a polygon.
    two.MoveTo(20, 20);
    two.LineTo(30, 20);
    two.CloseSubpath();
    auto const pInk = out.CreateInkAnnotation(two, &thick);
    ASSERT_TRUE(pInk);
    // The stroke passed in is 5 wide, so a width of 1 shows that it was not taken over.
    EXPECT_EQ(pInk->GetBorder()->m_dWidth, 1.0);
    ASSERT_EQ(pInk->GetInkList().size(), 2);
    // The triangle gives 3 points, thus 6 numbers, and the second subpath 2 points, thus 4.
    // Closing adds no point to either list.
    EXPECT_EQ(pInk->GetInkList()[0]->size(), 6);
    EXPECT_EQ(pInk->GetInkList()[1]->size(), 4);
    // Two open subpaths of two points each. Without a close between them they run into one list of
    // 4 points, which is 8 numbers.
    PDF::CPath open = Polygon({{0, 0}, {10, 0}}, false);
    open.MoveTo(20, 20);
    open.LineTo(30, 20);
    auto const pOpenInk = out.CreateInkAnnotation(open, nullptr);
    ASSERT_TRUE(pOpenInk);
    ASSERT_EQ(pOpenInk->GetInkList().size(), 1);
    EXPECT_EQ(pOpenInk->GetInkList()[0]->size(), 8);

    auto const pTriangle = out.CreatePolygonAnnotation(Polygon({{0, 0}, {10, 0}, {5, 5}}, true), nullptr, nullptr);
    ASSERT_TRUE(pTriangle);
    // Three points with two numbers each; the closing line is implied and adds no vertex.
    EXPECT_EQ(pTriangle->GetVertices().size(), 6);

    // The stamp hangs from the point: 30 high by default, as wide as its text asks.
    auto const pStamp = out.CreateStampAnnotation({100, 500}, nullptr, PDF::CStampAnnotation::eSBApproved);
    ASSERT_TRUE(pStamp);
    double const dRatio = PDF::CStampAnnotation::GetAspectRatio(&out, pStamp->GetPredefinedStampTextEn());
    // The ratio is checked first because the width check further down uses it: with a ratio of 0,
    // a stamp without any width would pass there.
    EXPECT_GT(dRatio, 0.44);
    EXPECT_DOUBLE_EQ(pStamp->GetRect().left, 100);
    EXPECT_DOUBLE_EQ(pStamp->GetRect().top, 500);
    // The point given is the upper-left corner. With the default height the bottom lies at 500 -
    // 30 = 470.
    EXPECT_DOUBLE_EQ(pStamp->GetRect().bottom, 470);
    EXPECT_NEAR(pStamp->GetRect().right, 100 + 30 * dRatio, 1e-9);
    EXPECT_STREQ(pStamp->GetIntent(), "Stamp");
    // The height is passed by pointer, and null asks for the default of 30. With 50 and a top of
    // 100 the bottom comes to 50.
    double const dHeight = 50;
    auto const pTall = out.CreateStampAnnotation({0, 100}, &dHeight, PDF::CStampAnnotation::eSBDraft);
    ASSERT_TRUE(pTall);
    EXPECT_DOUBLE_EQ(pTall->GetRect().bottom, 50);
    {
        // The capture is limited to this block, so it holds the messages of the custom stamp and
        // not those of the calls around it.
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        auto const pCustom = out.CreateStampAnnotation({0, 100}, nullptr, PDF::CStampAnnotation::eSBCustom);
        // The error does not make the call fail: an annotation comes back, but with neither a
        // creation date nor a width, as the checks below show.
        ASSERT_TRUE(pCustom);
        EXPECT_TRUE(log.Contains("Cannot create predefined stamp text from the custom stamp text"));
        EXPECT_EQ(pCustom->GetCreationDate(), nullptr);
        EXPECT_EQ(pCustom->GetRect().right - pCustom->GetRect().left, 0);
    }

    // Null paints keep the default colour and opacity.
    PDF::CTextAnnotation freshNote;
    auto const pNote = out.CreateTextAnnotation({50, 50}, U(u"A note"), nullptr);
    ASSERT_TRUE(pNote);
    EXPECT_EQ(pNote->GetColor().m_nCount, freshNote.GetColor().m_nCount);
    EXPECT_EQ(pNote->GetOpacity(), freshNote.GetOpacity());
    // Both sides are turned into PDF::CString, so the text is compared and not the address of a
    // buffer.
    EXPECT_EQ(PDF::CString(pNote->GetContents()), PDF::CString(PDF::CTextString(U(u"A note"))));

    // A free text without paint: no colour, opacity 1.
    auto const pFree = out.CreateFreeTextAnnotation(PDF::CRect(0, 0, 100, 40), nullptr, nullptr, &thick);
    ASSERT_TRUE(pFree);
    // The stroke is red, but its colour does not become the colour of the annotation. Its width of
    // 5 does become the border, unlike with ink.
    EXPECT_EQ(pFree->GetColor().m_nCount, 0);
    EXPECT_EQ(pFree->GetOpacity(), 1.0);
    EXPECT_EQ(pFree->GetBorder()->m_dWidth, 5.0);

    // Attachments: the file name when there is no description; no file, no contents.
    PDF::CTextString const none;
    // The seventh argument, the description, is null here. The file in the next test passes
    // "Meeting notes" there and gets that as its contents instead of the name.
    auto const pFile = PDF::CEmbeddedFile::Create(Text("attached bytes"), nullptr, U(u"notes.txt"), -1, nullptr,
                                                  nullptr, nullptr, nullptr);
    ASSERT_TRUE(pFile);
    auto const pAttachment = out.CreateFileAttachmentAnnotation({20, 80}, pFile.get(), nullptr);
    ASSERT_TRUE(pAttachment);
    EXPECT_EQ(PDF::CString(pAttachment->GetContents()), PDF::CString(PDF::CTextString(U(u"notes.txt"))));
    EXPECT_TRUE(pAttachment->GetAttachedFile());
    // A null file is accepted, as opposed to an unusable paint, and yields an attachment
    // annotation with nothing attached.
    auto const pEmpty = out.CreateFileAttachmentAnnotation({20, 80}, nullptr, nullptr);
    ASSERT_TRUE(pEmpty);
    EXPECT_FALSE(pEmpty->GetAttachedFile());
    EXPECT_TRUE(PDF::CString(pEmpty->GetContents()).IsEmpty());

    // Links are never refused and carry no creation date (they are no markup).
    auto const pLink = out.CreateLinkAnnotation(PDF::CRect(0, 0, 10, 10), PDF::CDestination());
    ASSERT_TRUE(pLink);
    EXPECT_FALSE(pLink->IsMarkup());
}

// Every kind on a page of its own, with appearances made by the page.
TEST(ToolboxAnnotationCreation, EachKindReadBackAndDrawn)
{
    // The checks below depend on programs outside the library, so without them the test is skipped
    // and not failed.
    if (!HavePeers())
        GTEST_SKIP() << "mutool, qpdf, pdfinfo or /usr/bin/python3 with pikepdf missing";
    std::string const dir = vorlex_test::NewScratchFolder("toolbox-annotcreate");
    std::string const path = dir + "/created.pdf";
    {
        // The block ends before the file is inspected. By then the document is closed, and the
        // references to it and to its annotations are released.
        TOutputPtr const pOutput = CreateOutput(path);
        ASSERT_TRUE(pOutput);
        PDF::TBX::COutputDocument& out = *pOutput;
        // The alpha of 0.5 is expected back as CA=0.5 on the highlight.
        PDF::TBX::CPaint yellow = Paint(&out, {1, 1, 0}, 0.5);
        PDF::TBX::CPaint blue = Paint(&out, {0, 0, 1});
        PDF::TBX::CStrokeParams red = Stroke(&out, {1, 0, 0}, 3);
        PDF::CRect const r(40, 60, 160, 120);
        auto const pFile = PDF::CEmbeddedFile::Create(Text("attached bytes"), nullptr, U(u"notes.txt"), -1, nullptr,
                                                      nullptr, U(u"Meeting notes"), nullptr);
        ASSERT_TRUE(pFile);
        // The link action is a dictionary put together by hand: S names the kind of action and URI
        // holds its target.
        PDF::CObjectPtr const pUri(new PDF::CDictionaryObject());
        pUri->AddEntry("S", PDF::CObjectPtr(new PDF::CNameObject("URI")));
        pUri->AddEntry("URI", PDF::CObjectPtr(new PDF::CStringObject(PDF::CString("https://example.org/"))));

        // The vector holds references of the base type to annotations of many classes. The order
        // of the calls below is the order of the pages and has to match the table of expected
        // values.
        std::vector<RUV::CObjectPtr<PDF::CAnnotation>> annots;
        // The pointer returned by the call lives until the end of the statement. By then the
        // vector element holds its own reference, so passing the raw pointer on is enough.
        annots.emplace_back(out.CreateHighlightAnnotation(Quads(r), &yellow).get());
        annots.emplace_back(out.CreateUnderlineAnnotation(Quads(r), &blue).get());
        annots.emplace_back(out.CreateStrikeOutAnnotation(Quads(r), &blue).get());
        annots.emplace_back(out.CreateSquigglyAnnotation(Quads(r), &blue).get());
        annots.emplace_back(out.CreateLinkAnnotation(r, PDF::CAction(pUri)).get());
        annots.emplace_back(out.CreateLineAnnotation({40, 60}, {160, 120}, &red).get());
        annots.emplace_back(out.CreatePolyLineAnnotation(Polygon({{40, 60}, {100, 120}, {160, 60}}, false), &red).get());
        annots.emplace_back(out.CreateCircleAnnotation(r, &red, &blue).get());
        annots.emplace_back(out.CreateSquareAnnotation(r, &red, &yellow).get());
        annots.emplace_back(
            out.CreatePolygonAnnotation(Polygon({{40, 60}, {160, 60}, {100, 120}}, true), &red, &blue).get());
        annots.emplace_back(out.CreateInkAnnotation(Polygon({{40, 60}, {100, 120}, {160, 60}}, false), &red).get());
        annots.emplace_back(out.CreateStampAnnotation({40, 120}, nullptr, PDF::CStampAnnotation::eSBApproved).get());
        annots.emplace_back(out.CreateTextAnnotation({40, 120}, U(u"A note"), &yellow).get());
        annots.emplace_back(out.CreateFreeTextAnnotation(r, U(u"Free text"), nullptr, &red).get());
        annots.emplace_back(out.CreateFileAttachmentAnnotation({40, 120}, pFile.get(), &blue).get());
        for (auto const& pAnnot : annots) {
            ASSERT_TRUE(pAnnot);
            // One page for each annotation ties the page number to the position in the vector. The
            // page is appended after its annotation was added.
            TPagePtr const pPage(out.CreatePage(PDF::CRect(0, 0, 200, 180)));
            ASSERT_TRUE(pPage);
            ASSERT_TRUE(pPage->AddAnnotation(pAnnot.get(), nullptr));
            ASSERT_TRUE(out.AppendPage(*pPage));
        }
        ASSERT_TRUE(out.Close());
    }
    std::string qpdf;
    EXPECT_TRUE(QpdfClean(path, &qpdf)) << qpdf;

    // Prints one line for each page, from the first entry of Annots. Numbers go through %g, so 1.0
    // prints as 1. The width W is taken from BS, else from the third number of Border, else it is
    // 1, the PDF default.
    std::string const listing = Pike(path, R"PY(
def num(x):
    return ('%g' % float(x))
def arr(a):
    return '[' + ' '.join(num(v) for v in a) + ']'
for page in pdf.pages:
    a = page.obj.Annots[0]
    out = [str(a.Subtype)[1:], 'Rect=' + arr(a.Rect)]
    for key in ('/QuadPoints', '/C', '/IC', '/CA', '/L', '/Vertices', '/IT', '/Name', '/Contents'):
        if key in a:
            v = a[key]
            out.append(key[1:] + '=' + (arr(v) if isinstance(v, pikepdf.Array) else num(v) if isinstance(v, (int, float, pikepdf.Object)) and not isinstance(v, (pikepdf.Name, pikepdf.String)) else str(v)))
    if '/InkList' in a:
        out.append('InkList=' + ','.join(str(len(s)) for s in a.InkList))
    if '/BS' in a and '/W' in a.BS:
        out.append('W=' + num(a.BS.W))
    elif '/Border' in a and len(a.Border) >= 3:
        out.append('W=' + num(a.Border[2]))
    else:
        out.append('W=1')
    out.append('date=' + ('yes' if str(a.get('/CreationDate', '')).startswith('D:') else 'no'))
    out.append('AP=' + ('yes' if '/AP' in a else 'no'))
    print(' '.join(out))
)PY");
    std::vector<std::string> lines;
    // Splits at line feeds. For "a\nb" the first round has n = 0 and m = 1 and gives "a"; the
    // second starts at 2, finds no line feed, sets m to 3 and gives "b". A final line feed adds no
    // empty line.
    for (size_t n = 0, m; n < listing.size(); n = m + 1) {
        m = listing.find('\n', n);
        if (m == std::string::npos)
            m = listing.size();
        lines.push_back(listing.substr(n, m - n));
    }
    // What each kind must show; the rest of the line is the annotation layer's.
    std::vector<std::vector<std::string>> const expected = {
        {"Highlight ", "QuadPoints=[40 120 160 120 40 60 160 60]", "C=[1 1 0]", "CA=0.5", "date=yes", "AP=yes"},
        {"Underline ", "QuadPoints=[40 120 160 120 40 60 160 60]", "C=[0 0 1]", "date=yes"},
        {"StrikeOut ", "C=[0 0 1]", "date=yes"},
        {"Squiggly ", "C=[0 0 1]", "date=yes"},
        {"Link ", "Rect=[40 60 160 120]", "date=no"},
        {"Line ", "L=[40 60 160 120]", "C=[1 0 0]", "W=3", "date=yes", "AP=yes"},
        {"PolyLine ", "Vertices=[40 60 100 120 160 60]", "C=[1 0 0]", "W=3", "date=yes"},
        {"Circle ", "Rect=[40 60 160 120]", "C=[1 0 0]", "IC=[0 0 1]", "W=3", "date=yes", "AP=yes"},
        {"Square ", "IC=[1 1 0]", "date=yes"},
        {"Polygon ", "Vertices=[40 60 160 60 100 120]", "IC=[0 0 1]", "date=yes"},
        {"Ink ", "InkList=6", "W=1", "date=yes"},
        {"Stamp ", "IT=/Stamp", "Name=/SBApproved", "date=yes", "AP=yes"},
        {"Text ", "C=[1 1 0]", "Contents=A note", "date=yes"},
        {"FreeText ", "Contents=Free text", "W=3", "date=yes"},
        {"FileAttachment ", "C=[0 0 1]", "Contents=Meeting notes", "date=yes", "AP=yes"},
    };
    // Lines and rows are compared by position from here on, so a different count ends the test and
    // prints the whole listing.
    ASSERT_EQ(lines.size(), expected.size()) << listing;
    for (size_t i = 0; i < lines.size(); ++i) {
        // rfind with position 0 can match at the start only. The blank at the end of the kind's
        // name keeps it from matching a longer name with the same beginning.
        EXPECT_EQ(lines[i].rfind(expected[i][0], 0), 0u) << lines[i];
        // Line and entry are padded with blanks so that whole entries are compared: "C=[1 0 0]" is
        // not found inside "IC=[1 0 0]", nor "W=1" inside "W=10".
        for (size_t j = 1; j < expected[i].size(); ++j)
            EXPECT_NE((" " + lines[i] + " ").find(" " + expected[i][j] + " "), std::string::npos)
                << expected[i][j] << " in: " << lines[i];
    }

    // mutool draws each page, and every annotation with an appearance leaves ink on it.
    int status = 0;
    // Standard error is merged into the output so that a failing run shows its reason in the
    // message below.
    std::string const log =
        RunCommand("mutool draw -q -r 72 -o " + ShellQuote(dir + "/p%d.png") + " " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << log;
    // Renders each page with its annotations at 72 dpi, one pixel to a point, and prints how many
    // pixels are not pure white. The step pix.n moves from pixel to pixel whatever the number of
    // channels.
    std::string const ink = RunCommand(Python() + " -c " + ShellQuote(R"PY(
import sys, fitz
doc = fitz.open(sys.argv[1])
for page in doc:
    pix = page.get_pixmap(dpi=72, annots=True)
    s = pix.samples
    print(sum(1 for i in range(0, len(s), pix.n) if s[i:i + 3] != b'\xff\xff\xff'))
)PY") + " " + ShellQuote(path) + " 2>&1");
    std::vector<std::string> counts;
    for (size_t n = 0, m; n < ink.size(); n = m + 1) {
        m = ink.find('\n', n);
        if (m == std::string::npos)
            m = ink.size();
        counts.push_back(ink.substr(n, m - n));
    }
    // An error in the script prints other lines than one count for each page, and the text is then
    // shown here.
    ASSERT_EQ(counts.size(), expected.size()) << ink;
    for (size_t i = 0; i < counts.size(); ++i) {
        // Links have no appearance and draw nothing.
        if (expected[i][0] == "Link ")
            continue;
        // The pages have no content of their own, so the pixels counted come from the annotation.
        // atoi gives 0 for text that is no number, which fails as well.
        EXPECT_GT(std::atoi(counts[i].c_str()), 20) << lines[i];
    }
}

} // namespace
