// The content generator of the format-neutral layer: operators built by hand and written
// into a page of a new document; the content read back as written, the file checked with
// qpdf --check, traced with mutool trace and rendered by mutool draw and pdftoppm.
#include <rudadu/pdfdoc/pdfdoccontentgenerator.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocextractors.h>
#include <rudadu/pdfdoc/pdfdocform.h>
#include <rudadu/pdfdoc/pdfdocfunction.h>
#include <rudadu/pdfdoc/pdfdocimage.h>
#include <rudadu/pdfdoc/pdfdocpage.h>
#include <rudadu/pdfdoc/pdfdocpattern.h>
#include <rudadu/pdfdoc/pdfdocshading.h>
#include <rudadu/pdfdoc/pdfdocsoftmask.h>

#include <rudadu/font/pdffont.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfstreamobject.h>
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvstream.h>

#include <libdoc/docdriver.h>
#include <libdoc/docgraphics.h>
#include <libdoc/doctext.h>

#include <memdoc.h>
#include <memgen.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDFDOC::CContentGenerator;
using PDFDOC::CDocument;

// The code that RUV::CError must carry when the generator refuses an operator;
// RestoreWithoutSaveThrows and UncoloredContentAcceptsOnlyGrayZero compare it, so an error thrown
// for some other reason does not pass for the refusal.
constexpr TPDFErrorCode c_unexpected = 0x8030FFFF;

// Merges the tool's error output into the returned text, since the tests search that text for
// diagnostics as well as for results. pStatus may stay null when the exit status is of no
// interest. The calls to the Python peer script go to RunCommand directly and so get its standard
// output alone.
std::string Run(std::string const& command, int* pStatus = nullptr)
{
    return vorlex_test::RunCommand(command + " 2>&1", pStatus);
}

// True when the three tools are all there. Tests ask after they have checked the operators and
// saved the file, so those checks run on a machine without the tools too; GTEST_SKIP then leaves
// the test before the first qpdf, mutool or pdftoppm call.
bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("mutool") && vorlex_test::HaveTool("pdftoppm");
}

// A new document with one page of 200 by 200 whose generator the test fills.
struct CWriter {
    // The stream and the handler are declared before the document and the page. Members are built
    // in this order and destroyed in reverse, so both exist when the constructor body passes them
    // on, and the document and page pointers let go before they do.
    RUV::CObjectPtr<RUV::CMemoryStream> pOutput{new RUV::CMemoryStream()};
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<CDocument> pDocument;
    RUV::CObjectPtr<DOC::IPage> pPage;

    // The document writes to pOutput, which Save reads back. At 72 dpi one page unit is one pixel,
    // so the 200 by 200 page renders as 200 by 200 pixels, and page height y is found at image row
    // 200 - y.
    CWriter()
    {
        pDocument = CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), &handler);
        pPage = Container().AppendNewPage(RUV::CRect(0, 0, 200, 200));
    }

    DOC::IDocument& Container() { return *pDocument; }
    // The same object as Container, seen through its resource interface: what is made here belongs
    // to the document that the page is written into.
    DOC::IResourceContainer& Factory() { return *pDocument; }
    // The document as the syntax layer knows it, for calls such as PDF::CFont::Create. The
    // static_cast names PDF::CCreator, and the return converts that on to PDF::CDocument, so a
    // change of the class hierarchy shows up at compile time.
    PDF::CDocument* Pdf() { return static_cast<PDF::CCreator*>(pDocument.get()); }

    // Appended operators reach the page when the generator is released, not before. Tests
    // therefore hold the result in an inner block and call Content or Save after its closing
    // brace; calling them inside the block would miss the operators.
    RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> Generator() { return pPage->GetContentGenerator(&handler); }
    // The generator as its class, for the members the toolbox calls directly.
    RUV::CObjectPtr<CContentGenerator> Own()
    {
        // The result takes its own reference to the object before p goes out of scope, so
        // returning from here does not release the generator and commits nothing. The cast gives
        // null if the page hands out a generator of another class.
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = Generator();
        return RUV::CObjectPtr<CContentGenerator>(dynamic_cast<CContentGenerator*>(p.get()));
    }

    // Callers pass the .get() of this temporary to SetPaint within one statement. The temporary
    // lives to the end of that statement, so the pointer is good while the paint is being
    // assigned; do not keep the raw pointer in a variable beyond it.
    RUV::CObjectPtr<DOC::IColorSpace> Space(DOC::IDeviceColorSpace::TDeviceType iType)
    {
        return RUV::CObjectPtr<DOC::IColorSpace>(Factory().CreateDeviceColorSpace(iType).get());
    }

    // The page's content as written (decoded).
    std::string Content()
    {
        // The stream is fetched through the concrete page class. A page without a stream gives an
        // empty string, the same as a page with an empty one, so a test for "" accepts both.
        auto* pOwn = dynamic_cast<PDFDOC::CPage*>(pPage.get());
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream = pOwn->GetStream();
        return pStream ? MemDoc::ReadStream(pStream.get()) : std::string();
    }

    // Finishes the file and writes it below PDFTMPDIR.
    std::string Save(std::string const& name)
    {
        // The order matters: the page is finalised, then the document, then Close completes the
        // file, and after that pOutput holds something worth reading. Release the generator before
        // calling this, or its operators are not on the page yet.
        pPage->Finalize();
        Container().Finalize();
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and
        // cannot stand in a function that returns a string. After a failed Close the bytes written
        // so far still go to the scratch file, where they can be looked at.
        EXPECT_TRUE(pDocument->Close()) << handler.Dump();
        std::string const path = vorlex_test::ScratchPath(name);
        vorlex_test::WriteFile(path, MemDoc::ReadStream(pOutput.get()));
        return path;
    }

    // A new indirect object of the file over the dictionary text's entries.
    PDF::CObjectPtr Object()
    {
        // The object is handed back without entries. Callers add them with AddEntry and, for a
        // stream, put the data in with Encode, as StreamObject does.
        return pDocument->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    }
};

// Wraps the vertices in the layer's own path class.
// PathOfAnotherImplementationIsReadThroughItsVertices covers the other way in, a path that the
// generator knows by its interface.
RUV::CObjectPtr<DOC::IPath> PathOf(RUV::CPath const& path)
{
    return RUV::CObjectPtr<DOC::IPath>(new PDFDOC::CPath(path));
}

// Built with CPath::Rectangle, so the generator writes one "re" operator: Rect(0, 0, 10, 10)
// becomes "0 0 10 10 re". Use PathOf over single vertices where a test needs "m" and "l" lines.
RUV::CObjectPtr<DOC::IPath> Rect(double x, double y, double w, double h)
{
    RUV::CPath path;
    path.Rectangle(x, y, w, h);
    return PathOf(path);
}

DOC::CColor Color(std::initializer_list<double> values)
{
    DOC::CColor color;
    // Appends in list order and counts as it goes, so {1, 0, 0} gives components 1, 0, 0 and a
    // count of 3. The list must not be longer than m_aComponents.
    for (double d : values)
        color.m_aComponents[color.m_nCount++] = d;
    return color;
}

// Giving a paint a colour space is what makes the generator fill or stroke with it: a path whose
// two paints are left as constructed ends in "n". Fill rule, line width, transparency and the rest
// keep their defaults until the test sets them.
void SetPaint(DOC::CPaint& paint, DOC::IColorSpace* pSpace, std::initializer_list<double> values)
{
    paint.m_pColorSpace = pSpace;
    paint.m_Color = Color(values);
}

// Returns a raw pointer that goes on to COperator::Make; the tests do not delete it. Fill in the
// paints between the two calls, and make the object only when it will be passed on.
DOC::CPaintPathParams* PathParams(RUV::CObjectPtr<DOC::IPath> const& path)
{
    return new DOC::CPaintPathParams(path.get());
}

// The operators of the content, one per line with their operands.
std::string Ops(std::string const& content)
{
    // Joins the non-empty lines with "|", so "q\nQ\n" becomes "q|Q" and a whole sequence can be
    // compared as one string. Both line-end characters end a line and empty lines are dropped, so
    // a CR LF pair separates just once.
    std::string out;
    std::string line;
    for (char c : content) {
        if (c == '\n' || c == '\r') {
            if (!line.empty())
                out += (out.empty() ? "" : "|") + line;
            line.clear();
        } else {
            line += c;
        }
    }
    // The last line is added here when the content does not end with a line break.
    if (!line.empty())
        out += (out.empty() ? "" : "|") + line;
    return out;
}

// The colour of the pixel at (x, y) from the top of a PPM rendering of page 1 at 72 dpi.
struct SPixel {
    // The -1 stands for "no pixel": PixelOf returns it for a missing, foreign or short image and
    // for a point outside it, and Hex prints it as "none", so a failed rendering can be told from
    // a wrong colour in the message.
    int r = -1, g = -1, b = -1;
};

SPixel PixelOf(std::string const& ppm, int x, int y)
{
    // P6\n<w> <h>\n255\n
    int w = 0, h = 0, maxv = 0, n = 0;
    // The %n stores how many characters were read and is not counted in sscanf's result, hence the
    // test against 3 for the width, height and maximum. The point is checked against the size
    // given in the header.
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxv, &n) != 3 || x >= w || y >= h)
        return {};
    // One whitespace byte separates the header from the samples. For "P6\n200 200\n255\n" n is 14,
    // so samples start at 15, and pixel (2, 150) lies at 15 + (150 * 200 + 2) * 3 = 90021.
    size_t const start = static_cast<size_t>(n) + 1;
    size_t const at = start + (static_cast<size_t>(y) * w + x) * 3;
    // The blue byte at + 2 is the last one read, so it must lie inside the string; an image cut
    // short gives "no pixel" and no read past the end.
    if (at + 2 >= ppm.size())
        return {};
    // Where char is signed, a sample of 0xff would come out as -1, the mark for "no pixel". The
    // cast keeps samples in 0 to 255.
    return {static_cast<unsigned char>(ppm[at]), static_cast<unsigned char>(ppm[at + 1]),
            static_cast<unsigned char>(ppm[at + 2])};
}

std::string Hex(SPixel const& p)
{
    char sz[16];
    // The mask keeps a channel to two digits even for -1, so seven bytes with the terminator are
    // enough and the text can be formatted before the sign is looked at in the return.
    std::snprintf(sz, sizeof sz, "%02x%02x%02x", p.r & 0xff, p.g & 0xff, p.b & 0xff);
    return p.r < 0 ? "none" : sz;
}

// Both renderers' pixels at 72 dpi.
std::pair<std::string, std::string> Render(std::string const& path)
{
    // The images are written beside the PDF. mutool takes the format from the .ppm ending, while
    // pdftoppm is given a stem: with -singlefile it adds .ppm and no page number, which is why the
    // second read appends the ending.
    std::string const mu = path + ".mu.ppm";
    std::string const pop = path + ".pop";
    Run("mutool draw -q -r 72 -o " + mu + " " + path + " 1");
    Run("pdftoppm -r 72 -f 1 -l 1 -singlefile " + path + " " + pop);
    return {vorlex_test::ReadFile(mu), vorlex_test::ReadFile(pop + ".ppm")};
}

// Both renderers agree on the pixel (each channel within 2) and give the colour.
void ExpectPixel(std::pair<std::string, std::string> const& images, int x, int y, std::string const& hex)
{
    // Row y counts from the top of the image, so callers thinking in page coordinates pass 200 -
    // y. Two separate EXPECTs report each renderer by itself, which shows whether the file is
    // wrong or one renderer differs.
    SPixel const a = PixelOf(images.first, x, y);
    SPixel const b = PixelOf(images.second, x, y);
    // The tolerance takes up rounding in the renderers' colour conversion. For "ff0000" red may be
    // 253 to 255 and green and blue 0 to 2.
    auto near = [](SPixel const& p, std::string const& h) {
        int r = 0, g = 0, bb = 0;
        std::sscanf(h.c_str(), "%02x%02x%02x", &r, &g, &bb);
        return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - bb) <= 2;
    };
    EXPECT_TRUE(near(a, hex)) << "mutool at " << x << "," << y << ": " << Hex(a) << " want " << hex;
    EXPECT_TRUE(near(b, hex)) << "pdftoppm at " << x << "," << y << ": " << Hex(b) << " want " << hex;
}

// Gives mutool's list of the device calls made for page 1. The tests search it for elements such
// as fill_image or clip_mask, which tells them what a reader understood and not just which
// operators were written.
std::string Trace(std::string const& path)
{
    return Run("mutool trace " + path + " 1");
}

// The callers look for qpdf's sentence "No syntax or stream encoding errors" in the returned text,
// diagnostics included.
std::string Check(std::string const& path, int* pStatus)
{
    return Run("qpdf --check " + path, pStatus);
}

// ---------------------------------------------------------------------------------------
// Frame

TEST(PdfDocContentGenerator, ReleaseCommitsWhatWasAppended)
{
    {
        CWriter w;
        // Takes a generator and lets it go with nothing appended: a release without operators must
        // leave the content empty.
        w.Generator() = nullptr;
        EXPECT_EQ(w.Content(), "");
    }
    CWriter w;
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        p->Append(DOC::COperator::MakeSave());
        p->Append(DOC::COperator::MakeRestore());
        // Not committed until released.
        EXPECT_EQ(w.Content(), "");
    }
    // The block's closing brace has released the generator, and that release is what moved the two
    // operators into the page.
    EXPECT_EQ(Ops(w.Content()), "q|Q");
}

TEST(PdfDocContentGenerator, UnknownKindIsLoggedAndSkipped)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    CWriter w;
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        // The first number is the operator's kind. Kind 12 must be reported by number and skipped;
        // kind 0 must write nothing either, but the log is not asked about it. The empty content
        // shows that neither leaves a trace.
        p->Append(DOC::CTempOperator(12, 0, nullptr));
        p->Append(DOC::CTempOperator(0, 0, nullptr));
    }
    EXPECT_EQ(log.Count("TODO: Content generator: 12 (unknown)"), 1);
    EXPECT_EQ(w.Content(), "");
}

TEST(PdfDocContentGenerator, RestoreWithoutSaveThrows)
{
    CWriter w;
    RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
    // Written out as try and catch because the error's code is checked as well as its type.
    // Without an exception ADD_FAILURE marks the test as failed.
    try {
        p->Append(DOC::COperator::MakeRestore());
        ADD_FAILURE() << "no throw";
    } catch (RUV::CError const& e) {
        EXPECT_EQ(e.GetCode(), c_unexpected);
    }
}

TEST(PdfDocContentGenerator, TransformIsWrittenBeforeThePaint)
{
    CWriter w;
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        p->Append(DOC::COperator::MakeTransform(RUV::CTransformMatrix(2, 0, 0, 2, 10, 20)));
        DOC::CPaintPathParams* pParams = PathParams(Rect(0, 0, 10, 10));
        SetPaint(pParams->m_Fill, w.Space(DOC::IDeviceColorSpace::eDeviceGray).get(), {0});
        p->Append(DOC::COperator::Make(pParams));
    }
    // "cm" comes ahead of the colour and the path, and the rectangle keeps its operands 0 0 10 10:
    // the transformation is left to the reader and not multiplied into the coordinates. The gray 0
    // is written out although black is PDF's initial fill colour.
    EXPECT_EQ(Ops(w.Content()), "2 0 0 2 10 20 cm|0 g|0 0 10 10 re|f");
}

// ---------------------------------------------------------------------------------------
// Paths

RUV::CObjectPtr<DOC::IPath> Triangle()
{
    RUV::CPath path;
    path.Add(RUV::CVertex(10, 10, RUV::CVertex::eMoveTo));
    path.Add(RUV::CVertex(90, 10, RUV::CVertex::eLineTo));
    // The close flag sits on the last vertex; there is no fourth vertex back to the start. It
    // appears as "h" before "f", "n" or "W", and is taken into the operator when a path is stroked
    // without a clip ("s", "b*").
    path.Add(RUV::CVertex(50, 90, RUV::CVertex::eLineTo | RUV::CVertex::eCloseFlag));
    return PathOf(path);
}

TEST(PdfDocContentGenerator, RectanglesAreWrittenAsRectanglesOnlyWhenMadeAsOnes)
{
    using V = RUV::CVertex;
    // The rectangle flag on the move vertex claims that the next three lines make a rectangle. The
    // cases show that the claim is tested against the vertices: "re" is written just when the
    // corners still fit and the last vertex closes.
    unsigned char const m = V::eMoveTo, r = V::eMoveTo | V::eRectangleFlag, l = V::eLineTo,
                        lh = V::eLineTo | V::eCloseFlag;
    struct SCase {
        char const* szName;
        std::vector<V> vertices;
        char const* szOps;
    };
    // Extent is the opposite corner less the first: 40 - 10 = 30 and 60 - 20 = 40 give "10 20 30
    // 40 re". It keeps its sign, so the start corner and drawing direction survive (10 - 40 =
    // -30). In doubles 0.3 - 0.1 falls just short of 0.2, yet "0.2" must be written. In the last
    // case the loose line runs from the second rectangle's start corner, where "re" leaves the
    // current point.
    SCase const cases[] = {
        {"made as a rectangle", {{10, 20, r}, {40, 20, l}, {40, 60, l}, {10, 60, lh}}, "10 20 30 40 re|f"},
        {"negative extent", {{40, 60, r}, {10, 60, l}, {10, 20, l}, {40, 20, lh}}, "40 60 -30 -40 re|f"},
        {"decimals", {{0.1, 0.25, r}, {0.3, 0.25, l}, {0.3, 1.5, l}, {0.1, 1.5, lh}}, "0.1 0.25 0.2 1.25 re|f"},
        {"flat", {{5, 5, r}, {25, 5, l}, {25, 5, l}, {5, 5, lh}}, "5 5 20 0 re|f"},
        // The same corners drawn as lines stay lines.
        {"drawn as lines", {{10, 20, m}, {40, 20, l}, {40, 60, l}, {10, 60, lh}}, "10 20 m|40 20 l|40 60 l|10 60 l|h|f"},
        // Marked, but changed since: what the vertices say now.
        {"a corner moved", {{10, 20, r}, {40, 21, l}, {40, 60, l}, {10, 60, lh}}, "10 20 m|40 21 l|40 60 l|10 60 l|h|f"},
        {"opened", {{10, 20, r}, {40, 20, l}, {40, 60, l}, {10, 60, l}}, "10 20 m|40 20 l|40 60 l|10 60 l|f"},
        {"cut short", {{10, 20, r}, {40, 20, l}, {40, 60, lh}}, "10 20 m|40 20 l|40 60 l|h|f"},
        {"two, then a line from the start",
         {{0, 0, r}, {5, 0, l}, {5, 5, l}, {0, 5, lh}, {10, 10, r}, {20, 10, l}, {20, 20, l}, {10, 20, lh}, {30, 30, l}},
         "0 0 5 5 re|10 10 10 10 re|30 30 l|f"},
    };
    for (SCase const& c : cases) {
        CWriter w;
        {
            RUV::CObjectPtr<CContentGenerator> const p = w.Own();
            RUV::CPath path;
            for (V const& v : c.vertices)
                path.Add(v);
            DOC::CPaintPathParams* pParams = PathParams(PathOf(path));
            SetPaint(pParams->m_Fill, w.Space(DOC::IDeviceColorSpace::eDeviceGray).get(), {0});
            p->Append(DOC::COperator::Make(pParams));
        }
        std::string const ops = Ops(w.Content());
        std::string const tail = c.szOps;
        // Compares the end of the content, because the colour operator stands before the path. The
        // size test comes first: without it, content shorter than the expected tail would make the
        // unsigned subtraction wrap.
        EXPECT_TRUE(ops.size() >= tail.size() && ops.compare(ops.size() - tail.size(), std::string::npos, tail) == 0)
            << c.szName << ": " << ops;
    }
}

TEST(PdfDocContentGenerator, PathPaintingOperatorFollowsPaintsRulesAndClip)
{
    struct SCase {
        char const* szName;
        bool bFill, bStroke;
        TPDFFillRule iFillRule;
        bool bClip;
        TPDFFillRule iClipRule;
        char const* szTail;
    };
    // szTail holds the closing operators. With a stroke and no clip, closing is part of the
    // painting operator ("s", "b*"). With a clip, "h" is written by itself, since "W" or "W*" must
    // stand between the path and its painting operator. Clip and fill rules are independent: an
    // even-odd clip with a nonzero fill gives "W*" and then "f". A path that is neither filled nor
    // stroked ends in "n".
    SCase const cases[] = {
        {"fill nonzero", true, false, ePDFFillNonZero, false, ePDFFillNonZero, "10 10 m|90 10 l|50 90 l|h|f"},
        {"fill and stroke even-odd", true, true, ePDFFillEvenOdd, false, ePDFFillNonZero, "50 90 l|b*"},
        {"stroke", false, true, ePDFFillNonZero, false, ePDFFillNonZero, "50 90 l|s"},
        {"clip only", false, false, ePDFFillNonZero, true, ePDFFillNonZero, "50 90 l|h|W|n"},
        {"clip even-odd and fill", true, false, ePDFFillNonZero, true, ePDFFillEvenOdd, "50 90 l|h|W*|f"},
        {"nothing", false, false, ePDFFillNonZero, false, ePDFFillNonZero, "50 90 l|h|n"},
    };
    for (SCase const& c : cases) {
        CWriter w;
        {
            RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
            DOC::CPaintPathParams* pParams = PathParams(Triangle());
            if (c.bFill)
                SetPaint(pParams->m_Fill, w.Space(DOC::IDeviceColorSpace::eDeviceGray).get(), {0.5});
            // Set even when the case does not fill, so that a rule left on an unused paint is seen
            // to have no effect on the operator.
            pParams->m_Fill.m_iFillRule = c.iFillRule;
            if (c.bStroke)
                SetPaint(pParams->m_Stroke, w.Space(DOC::IDeviceColorSpace::eDeviceGray).get(), {0});
            pParams->m_bClip = c.bClip;
            pParams->m_iClipRule = c.iClipRule;
            p->Append(DOC::COperator::Make(pParams));
        }
        std::string const ops = Ops(w.Content());
        EXPECT_TRUE(ops.size() >= std::strlen(c.szTail) && ops.compare(ops.size() - std::strlen(c.szTail),
                                                                       std::string::npos, c.szTail) == 0)
            << c.szName << ": " << ops;
    }
}

TEST(PdfDocContentGenerator, NullPathIsSkippedAndReported)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    CWriter w;
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        DOC::CPaintPathParams* pParams = new DOC::CPaintPathParams(nullptr);
        SetPaint(pParams->m_Fill, w.Space(DOC::IDeviceColorSpace::eDeviceGray).get(), {0});
        p->Append(DOC::COperator::Make(pParams));
        p->Append(DOC::COperator::MakeSave());
        p->Append(DOC::COperator::MakeRestore());
    }
    EXPECT_EQ(log.Count("Content generator: path operator without a path skipped"), 1);
    // The comparison is with the whole content: the skipped operator must not leave even its
    // colour behind, and the operators after it are written as usual.
    EXPECT_EQ(Ops(w.Content()), "q|Q");
}

TEST(PdfDocContentGenerator, PathOfAnotherImplementationIsReadThroughItsVertices)
{
    // The path comes from the in-memory implementation, so the generator cannot use
    // PDFDOC::CPath's own data and has to ask for the vertices through the interface.
    RUV::CObjectPtr<MemDoc::CMemContainer> const pMem(new MemDoc::CMemContainer());
    RUV::CObjectPtr<DOC::IPath> const pPath = static_cast<DOC::IResourceContainer&>(*pMem).CreatePath();
    {
        // The vertex generator sits in a block of its own so that it is released before Finalize
        // is called on the path.
        RUV::CObjectPtr<DOC::IGenerator<RUV::CVertex>> const g = pPath->GetVertexGenerator(nullptr);
        g->Append(RUV::CVertex(1, 2, RUV::CVertex::eMoveTo));
        g->Append(RUV::CVertex(3, 4, RUV::CVertex::eLineTo | RUV::CVertex::eCloseFlag));
    }
    pPath->Finalize();
    CWriter w;
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        DOC::CPaintPathParams* pParams = PathParams(pPath);
        SetPaint(pParams->m_Stroke, w.Space(DOC::IDeviceColorSpace::eDeviceGray).get(), {0});
        p->Append(DOC::COperator::Make(pParams));
    }
    EXPECT_NE(Ops(w.Content()).find("1 2 m|3 4 l|s"), std::string::npos) << w.Content();
}

// A quadratic segment is the cubic whose control points lie two thirds of the way from
// the ends towards the quadratic's control point; the filled hump renders.
TEST(PdfDocContentGenerator, QuadraticSegmentIsWrittenAsTheEqualCubic)
{
    CWriter w;
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        RUV::CPath path;
        path.Add(RUV::CVertex(20, 20, RUV::CVertex::eMoveTo));
        // A quadratic segment takes two eBezier2 vertices, the control point and then the end
        // point; the close flag belongs on the end point.
        path.Add(RUV::CVertex(100, 180, RUV::CVertex::eBezier2));
        path.Add(RUV::CVertex(180, 20, RUV::CVertex::eBezier2 | RUV::CVertex::eCloseFlag));
        DOC::CPaintPathParams* pParams = PathParams(PathOf(path));
        SetPaint(pParams->m_Fill, w.Space(DOC::IDeviceColorSpace::eDeviceRGB).get(), {1, 0, 0});
        p->Append(DOC::COperator::Make(pParams));
    }
    // Worked out: the first control point is 20 + 2/3 * (100 - 20) = 73.33 and 20 + 2/3 * (180 -
    // 20) = 126.67, the second 180 + 2/3 * (100 - 180) = 126.67 at the same height. Numbers are
    // written with twelve significant digits, so a change of the number format breaks this string.
    EXPECT_NE(Ops(w.Content()).find("20 20 m|73.3333333333 126.666666667 126.666666667 126.666666667 180 20 c|h|f"), std::string::npos)
        << w.Content();
    std::string const path = w.Save("quadratic.pdf");
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, mutool and pdftoppm are needed";
    int status = 0;
    EXPECT_NE(Check(path, &status).find("No syntax or stream encoding errors"), std::string::npos);
    auto const images = Render(path);
    // The hump's top is at y 100 (page y), x 100: inside at 95, outside at 110.
    ExpectPixel(images, 100, 200 - 95, "ff0000");
    ExpectPixel(images, 100, 200 - 110, "ffffff");
    // This point tells the curve from a coarser shape. At x 40 the parameter is (40 - 20) / 160 =
    // 0.125 and the curve's height is 20 + 2 * 0.125 * 0.875 * 160 = 55, so y 60 lies just
    // outside.
    ExpectPixel(images, 40, 200 - 60, "ffffff");
}

// A cubic segment cut short by the end of the path writes nothing for it.
TEST(PdfDocContentGenerator, CubicSegmentsAndTruncatedOnes)
{
    CWriter w;
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        RUV::CPath path;
        path.Add(RUV::CVertex(0, 0, RUV::CVertex::eMoveTo));
        path.Add(RUV::CVertex(1, 2, RUV::CVertex::eBezier3));
        path.Add(RUV::CVertex(3, 4, RUV::CVertex::eBezier3));
        path.Add(RUV::CVertex(5, 6, RUV::CVertex::eBezier3 | RUV::CVertex::eCloseFlag));
        // A cubic segment needs three eBezier3 vertices: two control points and an end. These two
        // have no end point and must vanish without a stray operand. The close flag on (5, 6)
        // still turns the stroke operator into "s".
        path.Add(RUV::CVertex(7, 8, RUV::CVertex::eBezier3));
        path.Add(RUV::CVertex(9, 9, RUV::CVertex::eBezier3));
        DOC::CPaintPathParams* pParams = PathParams(PathOf(path));
        SetPaint(pParams->m_Stroke, w.Space(DOC::IDeviceColorSpace::eDeviceGray).get(), {0});
        p->Append(DOC::COperator::Make(pParams));
    }
    EXPECT_NE(Ops(w.Content()).find("0 0 m|1 2 3 4 5 6 c|s"), std::string::npos) << w.Content();
}

// ---------------------------------------------------------------------------------------
// Stroke shape, blend modes, transfer functions

TEST(PdfDocContentGenerator, MiterLimitOnlyForMiterJoins)
{
    // Joins 0, 1 and 2 are PDF's miter, round and bevel joins; the miter limit has a meaning for
    // the first alone. The value 4 differs from PDF's initial limit of 10, so for a miter join it
    // has to be written.
    for (int iJoin = 0; iJoin < 3; ++iJoin) {
        CWriter w;
        {
            RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
            DOC::CPaintPathParams* pParams = PathParams(Triangle());
            SetPaint(pParams->m_Stroke, w.Space(DOC::IDeviceColorSpace::eDeviceGray).get(), {0});
            pParams->m_Stroke.m_iLineJoin = iJoin;
            pParams->m_Stroke.m_dMiterLimit = 4;
            p->Append(DOC::COperator::Make(pParams));
        }
        bool const bLimit = w.Content().find("4 M") != std::string::npos;
        EXPECT_EQ(bLimit, iJoin == 0) << "join " << iJoin << ": " << w.Content();
    }
}

// A stroked path without fill paint keeps its stroke's blend mode (the fill's default
// would drop it); a filled one takes the fill's.
TEST(PdfDocContentGenerator, StrokeOnlyPathKeepsTheStrokeBlendMode)
{
    CWriter w;
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        DOC::CPaintPathParams* a = PathParams(Rect(20, 20, 60, 60));
        SetPaint(a->m_Stroke, w.Space(DOC::IDeviceColorSpace::eDeviceRGB).get(), {0, 0, 1});
        // This path has a stroke and no fill colour space. Its fill transparency is still the
        // default, and the stroke's Multiply must win over it.
        a->m_Stroke.m_dLineWidth = 6;
        a->m_Stroke.m_Transparency.m_iBlendMode = DOC::eBlendMultiply;
        p->Append(DOC::COperator::Make(a));
        DOC::CPaintPathParams* b = PathParams(Rect(120, 20, 60, 60));
        SetPaint(b->m_Fill, w.Space(DOC::IDeviceColorSpace::eDeviceRGB).get(), {1, 0, 0});
        b->m_Fill.m_Transparency.m_iBlendMode = DOC::eBlendScreen;
        // Both paints are set here with different blend modes. One graphics state serves the path,
        // so Screen from the fill is expected and Darken from the stroke must not show up.
        SetPaint(b->m_Stroke, w.Space(DOC::IDeviceColorSpace::eDeviceRGB).get(), {0, 1, 0});
        b->m_Stroke.m_Transparency.m_iBlendMode = DOC::eBlendDarken;
        p->Append(DOC::COperator::Make(b));
    }
    std::string const path = w.Save("blend.pdf");
    if (!HavePeers())
        GTEST_SKIP() << "mutool is needed";
    std::string const trace = Trace(path);
    // A path painted with both paints is traced inside a knockout group of its own.
    std::regex const group("blendmode=\"([A-Za-z]+)\"[^>]*>\\s*(?:<group[^>]*knockout=\"1\"[^>]*>\\s*)?<(stroke_path|fill_path)");
    // Notes for each matching group the blend mode and the first path drawn in it, in page order.
    // The expected string thus fixes both the pairing and the number of groups with a blend mode.
    std::string modes;
    for (std::sregex_iterator it(trace.begin(), trace.end(), group), end; it != end; ++it)
        modes += (*it)[1].str() + ":" + (*it)[2].str() + " ";
    EXPECT_EQ(modes, "Multiply:stroke_path Screen:fill_path ") << trace;
}

TEST(PdfDocContentGenerator, TransferFunctionsOneOrAnArrayOfFour)
{
    CWriter w;
    // Builds an exponential function of one input. C0 is left out and defaults to 0, and N is 1,
    // so the result is c1 * x: pA runs from 0 to 0.5 and pB from 0 to 0.25.
    auto makeFunction = [&w](double c1) {
        PDF::CObjectPtr const pObject = w.Object();
        PDF::CObjectPtr const pDomain(new PDF::CArrayObject());
        pDomain->Add(PDF::CObjectPtr(new PDF::CIntegerObject(0)));
        pDomain->Add(PDF::CObjectPtr(new PDF::CIntegerObject(1)));
        PDF::CObjectPtr const pC1(new PDF::CArrayObject());
        pC1->Add(PDF::CObjectPtr(new PDF::CRealObject(c1)));
        pObject->AddEntry("FunctionType", PDF::CObjectPtr(new PDF::CIntegerObject(2)));
        pObject->AddEntry("Domain", pDomain);
        pObject->AddEntry("C1", pC1);
        pObject->AddEntry("N", PDF::CObjectPtr(new PDF::CIntegerObject(1)));
        return static_cast<PDFDOC::CResources&>(*w.pDocument).CreateFunction(pObject, &w.handler);
    };
    RUV::CObjectPtr<PDFDOC::CFunction> const pA = makeFunction(0.5);
    RUV::CObjectPtr<PDFDOC::CFunction> const pB = makeFunction(0.25);
    ASSERT_TRUE(pA && pB) << w.handler.Dump();
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        DOC::CPaintPathParams* a = PathParams(Rect(0, 0, 10, 10));
        SetPaint(a->m_Fill, w.Space(DOC::IDeviceColorSpace::eDeviceGray).get(), {0});
        // The same function in all four places is written as a single function. The second path
        // differs in one place, which is enough to need the array of four.
        for (auto& f : a->m_TransferFunction.m_apFunctions)
            f = pA.get();
        p->Append(DOC::COperator::Make(a));
        DOC::CPaintPathParams* b = PathParams(Rect(20, 0, 10, 10));
        SetPaint(b->m_Fill, w.Space(DOC::IDeviceColorSpace::eDeviceGray).get(), {0});
        b->m_TransferFunction.m_apFunctions[0] = pA.get();
        b->m_TransferFunction.m_apFunctions[1] = pB.get();
        b->m_TransferFunction.m_apFunctions[2] = pA.get();
        b->m_TransferFunction.m_apFunctions[3] = pA.get();
        p->Append(DOC::COperator::Make(b));
    }
    // Read before Save, for the failure message.
    std::string const content = w.Content();
    std::string const path = w.Save("transfer.pdf");
    std::string const gs =
        vorlex_test::RunCommand("/usr/bin/python3 " +
                                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_contentgenerator_peer.py") +
                                " gs " + path);
    // The line break is part of the search, so the entry must end after one function; the array
    // form is looked for separately below.
    EXPECT_NE(gs.find("TR=fn2\n"), std::string::npos) << gs << content;
    EXPECT_NE(gs.find("TR=[fn2 fn2 fn2 fn2]"), std::string::npos) << gs;
    int status = 0;
    EXPECT_NE(Check(path, &status).find("No syntax or stream encoding errors"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Paints

PDF::CObjectPtr Name(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CNameObject(sz));
}

PDF::CObjectPtr Int(int n)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(n));
}

// Makes real objects even for whole numbers such as the 0 and 10 of a BBox; Int is there for
// entries that must be integers.
PDF::CObjectPtr Array(std::initializer_list<double> values)
{
    PDF::CObjectPtr const p(new PDF::CArrayObject());
    for (double d : values)
        p->Add(PDF::CObjectPtr(new PDF::CRealObject(d)));
    return p;
}

// A stream object of the file with the entries and the data (Flate-encoded).
PDF::CObjectPtr StreamObject(CWriter& w, std::initializer_list<std::pair<char const*, PDF::CObjectPtr>> entries,
                             std::string const& data)
{
    PDF::CObjectPtr const p = w.Object();
    for (auto const& e : entries)
        p->AddEntry(e.first, e.second);
    // The data are passed as they are and encoded here, with no decoding parameters. EXPECT and
    // not ASSERT, since the function returns a value.
    EXPECT_TRUE(p->Encode(MemDoc::MakeStream(data).get(), "FlateDecode", PDF::CObjectPtr::Null));
    return p;
}

// A content owner whose colour comes from its user (an uncoloured pattern's cell).
class CUncoloredOwner : public RUV::CObject, public PDFDOC::IContent {
public:
    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    // Makes the dictionary at the first call and returns the member itself, so entries added
    // through one reference are there at the next call. The flag is ignored.
    PDF::CResources& GetResources(bool) override
    {
        if (!RUV::IsObjectAddress(m_Resources.get()))
            m_Resources = PDF::CObjectPtr(new PDF::CDictionaryObject());
        return m_Resources;
    }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetStream() override { return {}; }
    RUV::CTransformMatrix GetMatrix() const override { return RUV::CTransformMatrix(); }
    // Stands in for a page's content: keeps the text and counts the commits. The seek makes sure
    // that the whole stream is read wherever the writer left its position.
    bool SetContent(RUV::IBasicStream<unsigned char>* pStream) override
    {
        ++m_nCommits;
        pStream->Seek(0);
        m_Content = MemDoc::ReadStream(pStream);
        return true;
    }
    // This answer is what turns on the generator's refusal of colours. Content whose colour is set
    // by its user may not set one itself.
    bool IsColored() const override { return false; }
    bool IsKnockout() const override { return false; }
    void SetContextDependency(PDFDOC::TParams) override {}

    PDF::CResources m_Resources;
    std::string m_Content;
    int m_nCommits = 0;

protected:
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }
};

TEST(PdfDocContentGenerator, UncoloredContentAcceptsOnlyGrayZero)
{
    struct SCase {
        DOC::IDeviceColorSpace::TDeviceType iType;
        double dValue;
        char const* szMessage;
    };
    // Gray 0 passes and the other rows must be refused, the first of them for its colour space
    // although its value is 0. NaN compares false with <, > and ==, so a check such as "greater
    // than 0" would let it through; it must be refused like 0.5.
    SCase const cases[] = {
        {DOC::IDeviceColorSpace::eDeviceGray, 0.0, nullptr},
        {DOC::IDeviceColorSpace::eDeviceRGB, 0.0, "Content generator: invalid color space used in uncolored content stream."},
        {DOC::IDeviceColorSpace::eDeviceGray, 0.5, "Content generator: invalid color value used in uncolored content stream."},
        {DOC::IDeviceColorSpace::eDeviceGray, std::nan(""), "Content generator: invalid color value used in uncolored content stream."},
    };
    for (SCase const& c : cases) {
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        CWriter w;
        RUV::CObjectPtr<CUncoloredOwner> const pOwner(new CUncoloredOwner());
        RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream());
        bool bThrown = false;
        {
            // Made directly on the owner and not through the page, because GetContentGenerator
            // would give a generator for the page's own, coloured content.
            RUV::CObjectPtr<CContentGenerator> const pGen(
                new CContentGenerator(w.pDocument.get(), pOwner.get(), &w.handler, pStream.get()));
            DOC::CPaintPathParams* pParams = PathParams(Triangle());
            // The list has three values for both colour spaces; for gray the first one is the
            // colour, and the two zeros after it must not disturb the check.
            SetPaint(pParams->m_Fill, w.Space(c.iType).get(), {c.dValue, 0, 0});
            try {
                static_cast<DOC::IGenerator<DOC::COperator>&>(*pGen).Append(DOC::COperator::Make(pParams));
            } catch (RUV::CError const& e) {
                bThrown = e.GetCode() == c_unexpected;
            }
        }
        EXPECT_EQ(bThrown, c.szMessage != nullptr) << c.dValue;
        if (c.szMessage) {
            EXPECT_EQ(log.Count(c.szMessage), 1);
        } else {
            // No colour is written: the user's colour shows through.
            EXPECT_EQ(Ops(pOwner->m_Content), "10 10 m|90 10 l|50 90 l|h|f");
        }
        // The generator is released at the end of the block in both cases. A refused operator must
        // still leave exactly one commit, neither none nor two.
        EXPECT_EQ(pOwner->m_nCommits, 1);
    }
}

TEST(PdfDocContentGenerator, ColorSpaceOfAnotherImplementationThrows)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    RUV::CObjectPtr<MemDoc::CMemContainer> const pMem(new MemDoc::CMemContainer());
    RUV::CObjectPtr<DOC::IDeviceColorSpace> const pForeign =
        static_cast<DOC::IResourceContainer&>(*pMem).CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB);
    CWriter w;
    RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
    DOC::CPaintPathParams* pParams = PathParams(Triangle());
    SetPaint(pParams->m_Fill, pForeign.get(), {1, 0, 0});
    // Unlike a path, which the generator can read through its interface, a colour space needs an
    // object in this document. One that was not copied into it first is an error and not something
    // to skip.
    EXPECT_THROW(p->Append(DOC::COperator::Make(pParams)), RUV::CError);
    EXPECT_EQ(log.Count("Content generator: color space or pattern was not copied"), 1);
}

// An uncoloured pattern is painted in [/Pattern base] with the paint's colour, a coloured
// one in /Pattern.
TEST(PdfDocContentGenerator, PatternPaintsChooseThePatternColorSpace)
{
    CWriter w;
    // The cell marks the lower left 5 by 5 of a 10 by 10 step, so painted and empty squares
    // alternate. Paint type 2 leaves the colour to the user; type 1 sets its own.
    auto tiling = [&w](int iPaintType, std::string const& cell) {
        PDF::CObjectPtr const p = StreamObject(
            w,
            {{"Type", Name("Pattern")}, {"PatternType", Int(1)}, {"PaintType", Int(iPaintType)}, {"TilingType", Int(1)},
             {"BBox", Array({0, 0, 10, 10})}, {"XStep", Int(10)}, {"YStep", Int(10)},
             {"Resources", PDF::CObjectPtr(new PDF::CDictionaryObject())}},
            cell);
        return RUV::CObjectPtr<DOC::IPattern>(new PDFDOC::CPattern(p, w.pDocument.get()));
    };
    RUV::CObjectPtr<DOC::IPattern> const pUncolored = tiling(2, "0 0 5 5 re f");
    RUV::CObjectPtr<DOC::IPattern> const pColored = tiling(1, "0 0 1 rg 0 0 5 5 re f");
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        DOC::CPaintPathParams* a = PathParams(Rect(0, 0, 100, 100));
        SetPaint(a->m_Fill, w.Space(DOC::IDeviceColorSpace::eDeviceRGB).get(), {1, 0, 0});
        // The colour space and colour stay set beside the pattern: they say what the uncoloured
        // cell is painted with. The coloured pattern below is given alone, and that is enough to
        // fill.
        a->m_Fill.m_pPattern = pUncolored.get();
        p->Append(DOC::COperator::Make(a));
        DOC::CPaintPathParams* b = PathParams(Rect(100, 0, 100, 100));
        b->m_Fill.m_pPattern = pColored.get();
        p->Append(DOC::COperator::Make(b));
    }
    std::string const content = w.Content();
    EXPECT_NE(content.find("/Pattern cs"), std::string::npos) << content;
    std::string const path = w.Save("patterns.pdf");
    std::string const spaces =
        vorlex_test::RunCommand("/usr/bin/python3 " +
                                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_contentgenerator_peer.py") +
                                " colorspaces " + path);
    EXPECT_NE(spaces.find("=[/Pattern /DeviceRGB]"), std::string::npos) << spaces << content;
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, mutool and pdftoppm are needed";
    int status = 0;
    EXPECT_NE(Check(path, &status).find("No syntax or stream encoding errors"), std::string::npos);
    auto const images = Render(path);
    // Near the lower edge of the page, 2 and 7 fall inside and outside the 5 unit mark of a cell.
    // At 102 and 107 the same offsets are met ten steps further on, in the second rectangle.
    ExpectPixel(images, 2, 197, "ff0000");
    ExpectPixel(images, 7, 197, "ffffff");
    ExpectPixel(images, 102, 197, "0000ff");
    ExpectPixel(images, 107, 197, "ffffff");
}

// The generator's record of where the pending mask lies (its matrix undone from the
// transformation), for the tolerance test.
class CProbeGenerator : public CContentGenerator {
public:
    using CContentGenerator::CContentGenerator;
    // Both members return references into the generator, so a later SetSoftMask shows through
    // them. Read the value at the moment of the check.
    RUV::CTransformMatrix const& PendingPlacement() const { return m_SoftMaskPlacement; }
    PDF::CObjectPtr const& PendingMask() const { return m_current.m_softMask; }
};

TEST(PdfDocContentGenerator, SameSoftMaskWithinToleranceChangesNothing)
{
    CWriter w;
    PDF::CObjectPtr const pMask(new PDF::CDictionaryObject());
    pMask->AddEntry("S", Name("Luminosity"));
    RUV::CTransformMatrix const m(1, 0, 0, 1, 5, 5);
    // A new wrapper each time around the same mask dictionary, shifted by dDelta. The comparison
    // must therefore go by the mask object and its place and cannot go by the wrapper's address.
    auto mask = [&](double dDelta) {
        RUV::CTransformMatrix n = m;
        n.e += dDelta;
        return RUV::CObjectPtr<DOC::ISoftMask>(new PDFDOC::CSoftMask(pMask, n, nullptr, nullptr));
    };
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream());
    RUV::CObjectPtr<CProbeGenerator> const pGen(new CProbeGenerator(
        w.pDocument.get(), dynamic_cast<PDFDOC::IContent*>(w.pPage.get()), &w.handler, pStream.get()));
    pGen->SetSoftMask(mask(0).get());
    EXPECT_EQ(pGen->PendingMask().get(), pMask.get());
    // The placement is the transformation's shift less the mask's: 0 - 5 = -5.
    EXPECT_EQ(pGen->PendingPlacement().e, -5.0);
    pGen->SetSoftMask(mask(1e-7).get());
    // Compared exactly: the shift of 1e-7 is within tolerance, so the earlier value must stay
    // untouched and not be replaced by a nearly equal one.
    EXPECT_EQ(pGen->PendingPlacement().e, -5.0);
    pGen->SetSoftMask(mask(1e-5).get());
    // A shift of 1e-5 is outside the tolerance and is taken over. The two calls together hold the
    // tolerance between 1e-7 and 1e-5.
    EXPECT_EQ(pGen->PendingPlacement().e, -5.0 - 1e-5);
    // Transformed since: the matrix that undoes the transformation is the same place on
    // the page (nothing changes), the same matrix another place.
    pGen->CTM(PDF::CTransformMatrix(1, 0, 0, 1, 10, 0));
    pGen->SetSoftMask(mask(10 + 1e-5).get());
    // After the move by 10, a mask at 5 + 10 + 1e-5 gives 10 - 15.00001 = -5.00001, the place
    // already recorded.
    EXPECT_EQ(pGen->PendingPlacement().e, -5.0 - 1e-5);
    pGen->SetSoftMask(mask(1e-5).get());
    // The mask at 5.00001 now gives 10 - 5.00001 = 4.99999, another place. It is compared with a
    // margin because the sum is rounded along the way.
    EXPECT_NEAR(pGen->PendingPlacement().e, 5.0 - 1e-5, 1e-9);
    pGen->SetSoftMask(nullptr);
    EXPECT_FALSE(pGen->PendingMask());
}

// ---------------------------------------------------------------------------------------
// Images, shadings, forms

// A 2 by 1 RGB image, red then blue, painted into (50, 50, 100, 100).
void PaintTwoPixelImage(CWriter& w, bool bInline, std::string& content)
{
    // The length is given because the samples contain zero bytes, at the first of which a string
    // made from the literal alone would end.
    std::string const samples("\xff\x00\x00\x00\x00\xff", 6);
    PDF::CObjectPtr pImage;
    if (bInline) {
        // As the interpreter makes one for BI ... ID ... EI: no object number, samples as
        // they stand.
        pImage = PDF::CObjectPtr(
            new PDF::CIndirectObject(PDF::CIndirectObject::eSpecialInlineImage, w.pDocument->GetFile(), 0));
        PDF::CObjectPtr const pDict(new PDF::CDictionaryObject());
        // Inline images use the short keys W, H, CS and BPC, with RGB for DeviceRGB; the image
        // object in the other branch has the full names.
        pDict->AddEntry("W", Int(2));
        pDict->AddEntry("H", Int(1));
        pDict->AddEntry("CS", Name("RGB"));
        pDict->AddEntry("BPC", Int(8));
        auto* pIndirect = static_cast<PDF::CIndirectObject*>(pImage.get());
        pIndirect->SetLoadedValue(pDict);
        pIndirect->SetLoadedStreamObject(PDF::CObjectPtr(new PDF::CStreamObject(MemDoc::MakeStream(samples).get())));
    } else {
        pImage = StreamObject(w,
                              {{"Type", Name("XObject")}, {"Subtype", Name("Image")}, {"Width", Int(2)},
                               {"Height", Int(1)}, {"ColorSpace", Name("DeviceRGB")}, {"BitsPerComponent", Int(8)}},
                              samples);
    }
    PDF::CImage image(pImage);
    RUV::CObjectPtr<PDFDOC::CImage> const pWrapper =
        static_cast<PDFDOC::CResources&>(*w.pDocument).CreateImage(image, bInline, &w.handler);
    // A failed ASSERT leaves this helper but not the test that called it. It also needs a function
    // returning void, which is why the content goes back through a parameter.
    ASSERT_TRUE(pWrapper) << w.handler.Dump();
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        p->Append(DOC::COperator::MakeSave());
        // An image is painted into the unit square. The matrix stretches that to 100 by 100 with
        // its corner at (50, 50), and the save and restore around it keep the change to this
        // image.
        p->Append(DOC::COperator::MakeTransform(RUV::CTransformMatrix(100, 0, 0, 100, 50, 50)));
        p->Append(DOC::COperator::Make(new DOC::CPaintImageParams(pWrapper.get())));
        p->Append(DOC::COperator::MakeRestore());
    }
    content = w.Content();
}

TEST(PdfDocContentGenerator, ImagesAsXObjectsOrInline)
{
    for (bool bInline : {false, true}) {
        CWriter w;
        std::string content;
        PaintTwoPixelImage(w, bInline, content);
        if (bInline) {
            EXPECT_NE(content.find("BI"), std::string::npos) << content;
            EXPECT_NE(content.find("EI"), std::string::npos) << content;
        } else {
            EXPECT_TRUE(std::regex_search(content, std::regex("/[A-Za-z]+[0-9]* Do"))) << content;
        }
        std::string const path = w.Save(bInline ? "inline.pdf" : "image.pdf");
        if (!HavePeers())
            GTEST_SKIP() << "qpdf, mutool and pdftoppm are needed";
        int status = 0;
        EXPECT_NE(Check(path, &status).find("No syntax or stream encoding errors"), std::string::npos);
        EXPECT_NE(Trace(path).find("<fill_image"), std::string::npos) << bInline << content << Trace(path);
        auto const images = Render(path);
        // The two samples share the width from 50 to 150: red covers x 50 to 100 and blue 100 to
        // 150, so 75 and 125 are their middles. At 25 the page must be bare.
        ExpectPixel(images, 75, 100, "ff0000");
        ExpectPixel(images, 125, 100, "0000ff");
        ExpectPixel(images, 25, 100, "ffffff");
    }
}

TEST(PdfDocContentGenerator, ShadingIsAddedAndPaintedUnderTheClip)
{
    CWriter w;
    PDF::CObjectPtr const pFunction(new PDF::CDictionaryObject());
    pFunction->AddEntry("FunctionType", Int(2));
    pFunction->AddEntry("Domain", Array({0, 1}));
    pFunction->AddEntry("C0", Array({1, 0, 0}));
    pFunction->AddEntry("C1", Array({0, 0, 1}));
    pFunction->AddEntry("N", Int(1));
    PDF::CObjectPtr const pShading = w.Object();
    pShading->AddEntry("ShadingType", Int(2));
    pShading->AddEntry("ColorSpace", Name("DeviceRGB"));
    // The axis runs across the whole page width, so the colour at x is x / 200 of the way from red
    // to blue and the end colours can be looked for at the page's edges.
    pShading->AddEntry("Coords", Array({0, 0, 200, 0}));
    pShading->AddEntry("Function", pFunction);
    RUV::CObjectPtr<PDFDOC::CShading> const pWrapper =
        static_cast<PDFDOC::CResources&>(*w.pDocument).CreateShading(pShading, w.pDocument.get(), &w.handler);
    ASSERT_TRUE(pWrapper) << w.handler.Dump();
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        p->Append(DOC::COperator::MakeSave());
        // A path with a clip and no paint draws nothing and limits what follows to the lower half
        // of the page. The restore at the end takes the clip away again.
        DOC::CPaintPathParams* pClip = PathParams(Rect(0, 0, 200, 100));
        pClip->m_bClip = true;
        p->Append(DOC::COperator::Make(pClip));
        DOC::CPaintShadingParams* pParams = new DOC::CPaintShadingParams(pWrapper.get());
        // Smoothness has no operator of its own in PDF content; it travels in an extended graphics
        // state, where the peer script finds it as SM.
        pParams->m_dSmoothness = 0.25;
        p->Append(DOC::COperator::Make(pParams));
        p->Append(DOC::COperator::MakeRestore());
    }
    std::string const content = w.Content();
    EXPECT_TRUE(std::regex_search(content, std::regex("/Sh[0-9]+ sh"))) << content;
    std::string const path = w.Save("shading.pdf");
    std::string const gs =
        vorlex_test::RunCommand("/usr/bin/python3 " +
                                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_contentgenerator_peer.py") +
                                " gs " + path);
    EXPECT_NE(gs.find("SM=0.25"), std::string::npos) << gs;
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, mutool and pdftoppm are needed";
    int status = 0;
    EXPECT_NE(Check(path, &status).find("No syntax or stream encoding errors"), std::string::npos);
    EXPECT_NE(Trace(path).find("<fill_shade"), std::string::npos);
    auto const images = Render(path);
    // Red at the left end, blue at the right, nothing above the clip.
    SPixel const left = PixelOf(images.first, 2, 150);
    SPixel const right = PixelOf(images.first, 197, 150);
    // At pixel 2 the centre is 2.5 / 200 of the way along, so red is about 252 and blue about 3;
    // the limits 240 and 15 leave room for a renderer that draws the blend in steps. Image row 150
    // is page height 50, inside the clip, and row 50 is height 150, above it.
    EXPECT_GT(left.r, 240);
    EXPECT_LT(left.b, 15);
    EXPECT_GT(right.b, 240);
    EXPECT_LT(right.r, 15);
    ExpectPixel(images, 100, 50, "ffffff");
}

// A form XObject whose content fills without setting a colour, 20 20 60 60.
PDF::CObjectPtr FillingForm(CWriter& w)
{
    // The content has no colour operator, so the form shows whichever fill colour is in force when
    // it is painted. That is what the tests below rely on.
    return StreamObject(w,
                        {{"Type", Name("XObject")}, {"Subtype", Name("Form")}, {"BBox", Array({0, 0, 200, 200})},
                         {"Resources", PDF::CObjectPtr(new PDF::CDictionaryObject())}},
                        "20 20 60 60 re f");
}

// The form painted in two states that differ in the fill colour its content reads: each
// copy writes the colour it was read with before painting, so both colours render.
TEST(PdfDocContentGenerator, FormsGetTheParametersTheirContentInherits)
{
    CWriter w;
    PDF::CObjectPtr const pForm = FillingForm(w);
    // Both wrappers stand for the same form object and differ in the state given to them. The
    // colour space is set before the colour, and SetFillColor returns the place where the
    // components are written.
    auto wrapper = [&](std::initializer_list<double> rgb) {
        PDFDOC::CGraphicsState state(w.Pdf());
        state.SetFillColorSpace(PDF::CColorSpace::Create(w.Pdf(), "DeviceRGB"));
        double* p = state.SetFillColor(nullptr);
        int i = 0;
        for (double d : rgb)
            p[i++] = d;
        RUV::CObjectPtr<PDFDOC::CForm> const pWrapper(
            new PDFDOC::CForm(pForm, w.pDocument.get(), PDF::CObjectPtr(), state, false));
        // Declares which parameters the content takes from outside. The generator goes by this to
        // set the colour space and colour before it paints the form.
        pWrapper->SetContextDependency(PDFDOC::CGraphicsState::eFillColorSpace | PDFDOC::CGraphicsState::eFillColor);
        return pWrapper;
    };
    RUV::CObjectPtr<PDFDOC::CForm> const pRed = wrapper({1, 0, 0});
    RUV::CObjectPtr<PDFDOC::CForm> const pBlue = wrapper({0, 0, 1});
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        p->Append(DOC::COperator::Make(new DOC::CPaintGroupParams(pRed.get())));
        p->Append(DOC::COperator::MakeSave());
        p->Append(DOC::COperator::MakeTransform(RUV::CTransformMatrix(1, 0, 0, 1, 100, 100)));
        p->Append(DOC::COperator::Make(new DOC::CPaintGroupParams(pBlue.get())));
        p->Append(DOC::COperator::MakeRestore());
    }
    std::string const path = w.Save("forms.pdf");
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, mutool and pdftoppm are needed";
    int status = 0;
    EXPECT_NE(Check(path, &status).find("No syntax or stream encoding errors"), std::string::npos);
    auto const images = Render(path);
    // The mark covers 20 to 80 each way, so the red one contains page point (50, 50), image row
    // 150. The blue one is moved by 100 and contains (150, 150), row 50. At (150, 50) neither
    // paints.
    ExpectPixel(images, 50, 150, "ff0000");
    ExpectPixel(images, 150, 50, "0000ff");
    ExpectPixel(images, 150, 150, "ffffff");
}

TEST(PdfDocContentGenerator, PlainFormTransparencyAndKnockoutAreReported)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    CWriter w;
    PDF::CObjectPtr const pForm = FillingForm(w);
    PDFDOC::CGraphicsState state(w.Pdf());
    // Made for a knockout parent: a plain form passes that flag down, the page has none.
    RUV::CObjectPtr<PDFDOC::CForm> const pKnockout(
        new PDFDOC::CForm(pForm, w.pDocument.get(), PDF::CObjectPtr(), state, true));
    // States that the content takes nothing from outside, so no parameters are set for this form
    // and the knockout difference is the single thing to report.
    pKnockout->SetContextDependency(0);
    RUV::CObjectPtr<PDFDOC::CForm> const pPlain(new PDFDOC::CForm(pForm, w.pDocument.get()));
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        DOC::CPaintGroupParams* a = new DOC::CPaintGroupParams(pPlain.get());
        // A plain form is not composited as one object, so an alpha for the whole of it cannot be
        // applied. The generator must report that and paint the form without it.
        a->m_Transparency.m_dAlpha = 0.5;
        p->Append(DOC::COperator::Make(a));
        p->Append(DOC::COperator::Make(new DOC::CPaintGroupParams(pKnockout.get())));
    }
    EXPECT_EQ(log.Count("Content generator: Non-group form XObject cannot be applied with non-default "
                        "transparency parameters."),
              1);
    EXPECT_EQ(log.Count("Content generator: Non-group form XObject must have the same knockout setting as the "
                        "parent content."),
              1);
    // Painted all the same, without the alpha.
    std::string const content = w.Content();
    // A "Do" operator brings one "D", so two of them mean that both forms were painted. The
    // missing " gs" shows that no graphics state was written for the alpha.
    EXPECT_EQ(std::count(content.begin(), content.end(), 'D'), 2) << content;
    EXPECT_EQ(content.find(" gs"), std::string::npos) << content;
}

// ---------------------------------------------------------------------------------------
// Text

// A font of no document: the generator must find a PDF font for it.
class CFakeFont : public RUV::CObject, public DOC::IFont {
public:
    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }
    void OnFinalize() override {}
    // These overrides have nothing to offer: name, metrics and widths are left as passed in. The
    // tests use the font just as a key that the resolver answers.
    void OnGetName(RUV::CBasicString<unsigned short>&) const override {}
    void OnGetMetrics(DOC::CFontMetrics&) override {}
    void OnGetGlyphWidths(DOC::CGlyphMetrics<double>&) override {}
    RUV::CObjectPtr<DOC::IToUnicode> OnGetToUnicode() override { return {}; }
    bool OnIsEmbedded() const override { return false; }
};

// The resolver is a plain function pointer and carries no data, so the font it should give is kept
// here. CResolverGuard sets and clears it.
PDF::CFont* g_pResolvedFont = nullptr;

// Gives the same PDF font whatever font is asked for, so a test can install one font at a time.
PDF::CFont* ResolveFont(DOC::IFont*)
{
    return g_pResolvedFont;
}

// Installs the resolver for the test's life.
struct CResolverGuard {
    explicit CResolverGuard(PDF::CFont* pFont)
    {
        // The font is in place before the resolver that returns it is installed.
        g_pResolvedFont = pFont;
        CContentGenerator::SetFontResolver(&ResolveFont);
    }
    ~CResolverGuard()
    {
        // The setting belongs to the class and outlives the test. Left installed, it would hand
        // the next test a font of a document that is gone, and TextWithoutACopiedFontIsRefused
        // needs no resolver at all. It is taken out before the font is cleared.
        CContentGenerator::SetFontResolver(nullptr);
        g_pResolvedFont = nullptr;
    }
};

DOC::CTextFragmentParams* Fragment(DOC::IFont* pFont, double x, double y, std::vector<std::string> const& strings,
                                   std::vector<double> const& adjustments)
{
    auto* p = new DOC::CTextFragmentParams(pFont, 12);
    p->m_Matrix = RUV::CTransformMatrix(1, 0, 0, 1, x, y);
    // An adjustment goes in front of the string with the same index, and a shorter list leaves the
    // later strings without one. {"A", "B"} with {0, -250} gives 0, A, -250, B, written as [(A)
    // -250 (B)] TJ because the zero is dropped.
    for (size_t i = 0; i < strings.size(); ++i) {
        if (i < adjustments.size())
            p->m_Text.AddAdjustment(adjustments[i]);
        p->m_Text.AddString(reinterpret_cast<unsigned char const*>(strings[i].data()), strings[i].size());
    }
    return p;
}

TEST(PdfDocContentGenerator, TextWithoutACopiedFontIsRefused)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    CWriter w;
    // No resolver is installed in this test, so the generator has no PDF font for this one.
    RUV::CObjectPtr<DOC::IFont> const pFont(new CFakeFont());
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        auto* pText = new DOC::CPaintTextParams(false);
        for (int i = 0; i < 2; ++i) {
            DOC::CTextFragmentParams* f = Fragment(pFont.get(), 10, 10 + 20 * i, {"A"}, {});
            SetPaint(f->m_Fill, w.Space(DOC::IDeviceColorSpace::eDeviceGray).get(), {0});
            pText->AddFragment(f);
        }
        p->Append(DOC::COperator::Make(pText));
    }
    // Reported once for each fragment. The text object may still be written, but no string in it,
    // and qpdf must accept what remains.
    EXPECT_EQ(log.Count("Content generator: font was not copied"), 2);
    std::string const content = w.Content();
    EXPECT_EQ(content.find("Tj"), std::string::npos) << content;
    std::string const path = w.Save("notext.pdf");
    if (!HavePeers())
        GTEST_SKIP() << "qpdf is needed";
    int status = 0;
    EXPECT_NE(Check(path, &status).find("No syntax or stream encoding errors"), std::string::npos);
}

// With a PDF font found for the fragments (the seam the font copy fills): rendering
// modes from the paints and the clip, TJ with the non-zero adjustments, Tj otherwise.
TEST(PdfDocContentGenerator, TextFragmentsModesAndStrings)
{
    CWriter w;
    PDF::CObjectPtr const pDict(new PDF::CDictionaryObject());
    pDict->AddEntry("Type", Name("Font"));
    pDict->AddEntry("Subtype", Name("Type1"));
    pDict->AddEntry("BaseFont", Name("Helvetica"));
    pDict->AddEntry("Encoding", Name("WinAnsiEncoding"));
    PDF::CFont* pHelvetica = PDF::CFont::Create(w.Pdf(), pDict);
    ASSERT_TRUE(pHelvetica);
    // Declared after the writer and so destroyed before it: the resolver is out before the
    // document that the font was made for goes away.
    CResolverGuard const guard(pHelvetica);
    RUV::CObjectPtr<DOC::IFont> const pFont(new CFakeFont());
    auto gray = w.Space(DOC::IDeviceColorSpace::eDeviceGray);
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        auto* pText = new DOC::CPaintTextParams(true);
        // The three fragments lead to three rendering modes: fill with clip is 4, fill with stroke
        // is 2, and neither paint nor clip is 3, invisible text.
        DOC::CTextFragmentParams* a = Fragment(pFont.get(), 10, 150, {"A", "B"}, {0, -250});
        SetPaint(a->m_Fill, gray.get(), {0});
        a->m_bClip = true;
        pText->AddFragment(a);
        // Without adjustments the two strings are joined and shown as one (AB) with "Tj".
        DOC::CTextFragmentParams* b = Fragment(pFont.get(), 10, 100, {"A", "B"}, {});
        SetPaint(b->m_Fill, gray.get(), {0});
        SetPaint(b->m_Stroke, gray.get(), {0});
        pText->AddFragment(b);
        DOC::CTextFragmentParams* c = Fragment(pFont.get(), 10, 50, {"C"}, {});
        pText->AddFragment(c);
        p->Append(DOC::COperator::Make(pText));
    }
    std::string const content = w.Content();
    // The [\s\S]* crosses line breaks, which a plain dot would not do, so the mode and its string
    // may stand lines apart.
    EXPECT_TRUE(std::regex_search(content, std::regex("4 Tr[\\s\\S]*\\[\\s*\\(A\\)\\s*-250\\s*\\(B\\)\\s*\\]\\s*TJ")))
        << content;
    EXPECT_TRUE(std::regex_search(content, std::regex("2 Tr[\\s\\S]*\\(AB\\)\\s*Tj"))) << content;
    EXPECT_TRUE(std::regex_search(content, std::regex("3 Tr[\\s\\S]*\\(C\\)\\s*Tj"))) << content;
    std::string const path = w.Save("text.pdf");
    if (!HavePeers())
        GTEST_SKIP() << "qpdf and mutool are needed";
    int status = 0;
    EXPECT_NE(Check(path, &status).find("No syntax or stream encoding errors"), std::string::npos);
    std::string const trace = Trace(path);
    // mutool names its calls after the modes: mode 4 gives clip_text, mode 2 adds stroke_text, and
    // mode 3 comes out as ignore_text.
    EXPECT_NE(trace.find("<clip_text"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<fill_text"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<stroke_text"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<ignore_text"), std::string::npos) << trace;
}

// Text under a soft mask with an alpha and blend mode of its own: the mask is placed once
// (cm, the mask's graphics state, the inverse cm) before the text object, and the text's
// own graphics state must not name it again, which would measure it at the text's
// transformation and lose the mask's matrix. Two "I" stems, one at x 10 and one at x 60;
// the mask is white only left of x 50 in its own space, and its matrix (the text's space
// seen from the mask's) moves it right by 50, so only the second stem shows (the first
// would, with the matrix lost).
TEST(PdfDocContentGenerator, TextSoftMaskIsPlacedOnceAndKeepsItsMatrix)
{
    CWriter w;
    PDF::CObjectPtr const pDict(new PDF::CDictionaryObject());
    pDict->AddEntry("Type", Name("Font"));
    pDict->AddEntry("Subtype", Name("Type1"));
    pDict->AddEntry("BaseFont", Name("Helvetica"));
    pDict->AddEntry("Encoding", Name("WinAnsiEncoding"));
    PDF::CFont* pHelvetica = PDF::CFont::Create(w.Pdf(), pDict);
    ASSERT_TRUE(pHelvetica);
    CResolverGuard const guard(pHelvetica);
    RUV::CObjectPtr<DOC::IFont> const pFont(new CFakeFont());
    auto gray = w.Space(DOC::IDeviceColorSpace::eDeviceGray);
    RUV::CObjectPtr<DOC::ITransparencyGroup> const pGroup = w.Factory().CreateTransparencyGroup(
        RUV::CRect(0, 0, 200, 200), RUV::CTransformMatrix(), gray.get(), DOC::ITransparencyGroup::eNone);
    ASSERT_TRUE(pGroup);
    auto* const pGroupContent = dynamic_cast<PDFDOC::IContent*>(pGroup.get());
    ASSERT_TRUE(pGroupContent);
    // White gives full luminosity where it is painted; the rest of the group stays black and masks
    // everything out.
    ASSERT_TRUE(pGroupContent->SetContent(MemDoc::MakeStream("1 g 0 0 50 200 re f").get()));
    RUV::CTransformMatrix const matrix(1, 0, 0, 1, -50, 0);
    RUV::CObjectPtr<DOC::ISoftMask> const pMask =
        w.Factory().CreateSoftMask(matrix, pGroup.get(), DOC::ISoftMask::eLuminosity, nullptr);
    ASSERT_TRUE(pMask);
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
        auto* pText = new DOC::CPaintTextParams(false);
        for (double x : {10.0, 60.0}) {
            DOC::CTextFragmentParams* f = Fragment(pFont.get(), x, 50, {"I"}, {});
            // At size 100 an "I" of Helvetica is about 28 units wide with its stem in the middle,
            // so the stems lie near x 10 + 14 = 24 and 60 + 14 = 74, wide enough to sample one
            // pixel inside.
            f->m_dFontSize = 100;
            SetPaint(f->m_Fill, gray.get(), {0});
            f->m_Fill.m_Transparency.m_dAlpha = 0.5;
            f->m_Fill.m_Transparency.m_iBlendMode = DOC::eBlendMultiply;
            f->m_Fill.m_Transparency.m_pSoftMask = pMask.get();
            pText->AddFragment(f);
        }
        p->Append(DOC::COperator::Make(pText));
    }
    // Finalised once the paints that use it have been written and before Save completes the file.
    pMask->Finalize();
    std::string const content = w.Content();
    std::string const path = w.Save("textsoftmask.pdf");

    // Read back: both fragments keep the mask at its matrix, the alpha and the blend mode.
    {
        // The bytes are declared before the stream, the document and the extractor, and so outlive
        // them.
        std::string const bytes = vorlex_test::ReadFile(path);
        RUV::CObjectPtr<RUV::CMemoryStream> const pInput(
            new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
        RUV::CObjectPtr<CDocument> const pBack = CDocument::Open(pInput.get(), PDF::CTextString(), &w.handler, false);
        ASSERT_TRUE(pBack);
        RUV::CObjectPtr<PDFDOC::CPage> const pPage = pBack->GetPage(1);
        ASSERT_TRUE(pPage);
        RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> const pExtractor = pPage->GetContentExtractor(&w.handler);
        ASSERT_TRUE(pExtractor);
        int nFragments = 0;
        // The bound ends the loop even if the extractor were never to return eNone.
        for (int i = 0; i < 100; ++i) {
            DOC::COperator const op = pExtractor->GetNext();
            if (op.m_iType == DOC::COperator::eNone)
                break;
            DOC::CPaintTextParams const* pParams = op.GetTextParams();
            if (!pParams)
                continue;
            for (int n = 0; n < pParams->m_Fragments.size(); ++n) {
                DOC::CTransparency const& t = pParams->m_Fragments[n]->m_Fill.m_Transparency;
                ++nFragments;
                EXPECT_EQ(t.m_dAlpha, 0.5);
                EXPECT_EQ(t.m_iBlendMode, DOC::eBlendMultiply);
                // ASSERT, because the next line uses the mask; a missing one would otherwise crash
                // the test and hide the content that explains it.
                ASSERT_TRUE(t.m_pSoftMask) << content;
                RUV::CTransformMatrix const m = t.m_pSoftMask->GetMatrix();
                for (auto [dGot, dWant] : {std::pair{m.a, matrix.a}, std::pair{m.b, matrix.b}, std::pair{m.c, matrix.c},
                                           std::pair{m.d, matrix.d}, std::pair{m.e, matrix.e}, std::pair{m.f, matrix.f}})
                    EXPECT_NEAR(dGot, dWant, 1e-6) << content;
            }
        }
        // Without this count the test would pass on a page from which no text came back at all.
        EXPECT_EQ(nFragments, 2);
    }

    if (!HavePeers())
        GTEST_SKIP() << "qpdf, mutool and pdftoppm are needed";
    int status = 0;
    EXPECT_NE(Check(path, &status).find("No syntax or stream encoding errors"), std::string::npos);
    // One graphics state names the mask, set between the cm pair before BT; the text's own
    // (alpha, blend mode) has no SMask.
    std::string const gs =
        vorlex_test::RunCommand("/usr/bin/python3 " +
                                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_contentgenerator_peer.py") +
                                " gs " + path);
    std::smatch masked;
    // Captures the resource name of the state with the mask, which the content check below needs.
    // The rest of the output must not name a second one.
    ASSERT_TRUE(std::regex_search(gs, masked, std::regex("(\\w+): [^\\n]*SMask=dict"))) << gs;
    EXPECT_EQ(masked.suffix().str().find("SMask=dict"), std::string::npos) << gs;
    EXPECT_TRUE(std::regex_search(gs, std::regex("\\w+: [^\\n]*BM=/Multiply[^\\n]*ca=0.5\\n"))) << gs;
    // The first "cm" is the inverse of the mask's matrix, so the state is set where the mask
    // belongs; the second takes the move back before the text. The anchor at the start makes sure
    // that nothing comes before them.
    EXPECT_TRUE(std::regex_search(content, std::regex("^1 0 0 1 50 0 cm\n/" + masked[1].str() + " gs\n1 0 0 1 -50 0 cm\n(/\\w+ gs\n)*BT\n")))
        << content;
    // mutool places the mask's group at the mask's matrix, once.
    std::string const trace = Trace(path);
    std::smatch group;
    ASSERT_TRUE(std::regex_search(trace, group, std::regex("<clip_mask [^>]*s=\"luminosity\"[^>]*>\\s*<group bbox=\"([^\"]*)\"")))
        << trace;
    // The group's own box 0 0 200 200, moved right by 50.
    EXPECT_EQ(group[1].str(), "50 0 250 200") << trace;
    EXPECT_EQ(group.suffix().str().find("<clip_mask"), std::string::npos) << trace;
    // The first stem is masked out, the second painted at half alpha. mutool 1.21 draws the
    // mask's group with the paint's alpha (its trace shows the group at alpha .5), so it
    // paints the stem lighter: only that it paints is asked of it.
    auto const images = Render(path);
    ExpectPixel(images, 24, 200 - 80, "ffffff");
    // Black at alpha 0.5 over white is 255 * 0.5, about 0x80; Multiply changes nothing over a
    // white page.
    EXPECT_NEAR(PixelOf(images.second, 74, 200 - 80).r, 0x80, 2) << Hex(PixelOf(images.second, 74, 200 - 80));
    EXPECT_LT(PixelOf(images.first, 74, 200 - 80).r, 0xe0) << Hex(PixelOf(images.first, 74, 200 - 80));
}

// One soft mask object painted twice lies where each paint asks for it on the page. The
// matrix of a mask is relative to the space it is painted in: the same wrapper after a
// "cm" is another place (the mask is set again), and so is a second wrapper of the same
// object with another matrix; a wrapper whose matrix undoes the "cm" is the same place
// (the mask is set once). Read back, each paint keeps its wrapper's matrix; mutool places
// the mask's group (0 0 200 200 in its own space) at each paint's placement.
TEST(PdfDocContentGenerator, SameSoftMaskIsPlacedWhereEachPaintAsks)
{
    // A mask lies at the shift in force less its matrix's own: the first paint at 0 + 50 = 50, the
    // second at dShift - dSecond. That is 100 + 50 = 150, 0 + 10 = 10, 100 - 50 = 50 and 0 + 50 =
    // 50. Where the second equals the first, one placement is enough.
    struct SCase {
        char const* szName;
        double dFirst, dShift, dSecond;
        int nPlacements;
        char const* szSecondGroup;
    };
    for (SCase const& c : {SCase{"same wrapper after a cm", -50, 100, -50, 2, "150 0 350 200"},
                           SCase{"second wrapper, another matrix", -50, 0, -10, 2, "10 0 210 200"},
                           SCase{"second wrapper, same place", -50, 100, 50, 1, "50 0 250 200"},
                           SCase{"same wrapper, nothing changed", -50, 0, -50, 1, "50 0 250 200"}}) {
        SCOPED_TRACE(c.szName);
        CWriter w;
        auto gray = w.Space(DOC::IDeviceColorSpace::eDeviceGray);
        RUV::CObjectPtr<DOC::ITransparencyGroup> const pGroup = w.Factory().CreateTransparencyGroup(
            RUV::CRect(0, 0, 200, 200), RUV::CTransformMatrix(), gray.get(), DOC::ITransparencyGroup::eNone);
        ASSERT_TRUE(pGroup);
        auto* const pGroupContent = dynamic_cast<PDFDOC::IContent*>(pGroup.get());
        ASSERT_TRUE(pGroupContent);
        ASSERT_TRUE(pGroupContent->SetContent(MemDoc::MakeStream("1 g 0 0 50 200 re f").get()));
        RUV::CTransformMatrix const first(1, 0, 0, 1, c.dFirst, 0);
        RUV::CTransformMatrix const second(1, 0, 0, 1, c.dSecond, 0);
        RUV::CObjectPtr<DOC::ISoftMask> const pFirst =
            w.Factory().CreateSoftMask(first, pGroup.get(), DOC::ISoftMask::eLuminosity, nullptr);
        ASSERT_TRUE(pFirst);
        // The concrete class gives access to the mask object and its group form, from which a
        // second wrapper with another matrix can be made without a second mask in the file.
        auto* const pOwn = dynamic_cast<PDFDOC::CSoftMask*>(pFirst.get());
        ASSERT_TRUE(pOwn);
        RUV::CObjectPtr<DOC::ISoftMask> const pSecond =
            c.dSecond == c.dFirst ? pFirst
                                  : RUV::CObjectPtr<DOC::ISoftMask>(new PDFDOC::CSoftMask(
                                        pOwn->GetMaskObject(), second, pOwn->GetGroupForm(), nullptr));
        {
            RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const p = w.Generator();
            DOC::CPaintPathParams* a = PathParams(Rect(0, 0, 40, 40));
            SetPaint(a->m_Fill, gray.get(), {0});
            a->m_Fill.m_Transparency.m_pSoftMask = pFirst.get();
            p->Append(DOC::COperator::Make(a));
            if (c.dShift != 0)
                p->Append(DOC::COperator::MakeTransform(RUV::CTransformMatrix(1, 0, 0, 1, c.dShift, 0)));
            DOC::CPaintPathParams* b = PathParams(Rect(0, 100, 40, 40));
            SetPaint(b->m_Fill, gray.get(), {0});
            b->m_Fill.m_Transparency.m_pSoftMask = pSecond.get();
            p->Append(DOC::COperator::Make(b));
        }
        pFirst->Finalize();
        std::string const content = w.Content();
        std::string const path = w.Save("samesoftmask.pdf");
        // The paints set no other graphics state: each "gs" places the mask.
        int nStates = 0;
        for (size_t at = content.find(" gs\n"); at != std::string::npos; at = content.find(" gs\n", at + 1))
            ++nStates;
        // Counts the placements in the content, so a mask written again at the same place fails
        // here even though it would look right on the page.
        EXPECT_EQ(nStates, c.nPlacements) << content;

        // Read back: each paint's mask has its wrapper's matrix.
        {
            std::string const bytes = vorlex_test::ReadFile(path);
            RUV::CObjectPtr<RUV::CMemoryStream> const pInput(
                new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
            RUV::CObjectPtr<CDocument> const pBack =
                CDocument::Open(pInput.get(), PDF::CTextString(), &w.handler, false);
            ASSERT_TRUE(pBack);
            RUV::CObjectPtr<PDFDOC::CPage> const pPage = pBack->GetPage(1);
            ASSERT_TRUE(pPage);
            RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> const pExtractor = pPage->GetContentExtractor(&w.handler);
            ASSERT_TRUE(pExtractor);
            std::vector<RUV::CTransformMatrix> const wanted{first, second};
            size_t nPaints = 0;
            for (int i = 0; i < 100; ++i) {
                DOC::COperator const op = pExtractor->GetNext();
                if (op.m_iType == DOC::COperator::eNone)
                    break;
                DOC::CPaintPathParams const* pParams = op.GetPathParams();
                if (!pParams)
                    continue;
                // Checked before the index is used: a third paint must fail the test and not read
                // past the end of the list.
                ASSERT_LT(nPaints, wanted.size()) << content;
                RUV::CTransformMatrix const& want = wanted[nPaints++];
                DOC::CTransparency const& t = pParams->m_Fill.m_Transparency;
                ASSERT_TRUE(t.m_pSoftMask) << content;
                RUV::CTransformMatrix const m = t.m_pSoftMask->GetMatrix();
                for (auto [dGot, dWant] : {std::pair{m.a, want.a}, std::pair{m.b, want.b}, std::pair{m.c, want.c},
                                           std::pair{m.d, want.d}, std::pair{m.e, want.e}, std::pair{m.f, want.f}})
                    EXPECT_NEAR(dGot, dWant, 1e-6) << "paint " << nPaints << "\n" << content;
            }
            EXPECT_EQ(nPaints, 2u);
        }

        if (!HavePeers())
            GTEST_SKIP() << "qpdf and mutool are needed";
        int status = 0;
        EXPECT_NE(Check(path, &status).find("No syntax or stream encoding errors"), std::string::npos);
        // mutool runs the mask's group for each paint, placed where that paint has it.
        std::string const trace = Trace(path);
        std::regex const mask("<clip_mask [^>]*s=\"luminosity\"[^>]*>\\s*<group bbox=\"([^\"]*)\"");
        std::vector<std::string> groups;
        for (std::sregex_iterator it(trace.begin(), trace.end(), mask), end; it != end; ++it)
            groups.push_back((*it)[1].str());
        // Two groups are expected even when the mask is set once, since mutool runs it for each
        // paint. The extra parentheses keep the commas inside the braces from splitting the
        // macro's arguments.
        EXPECT_EQ(groups, (std::vector<std::string>{"50 0 250 200", c.szSecondGroup})) << trace;
    }
}

// ---------------------------------------------------------------------------------------
// MemDoc graphs

// The graph written into a new PDF by the driver and read back into memory; empty when the
// PDF side refused the graph (a throw by value, which the driver passes on).
RUV::CObjectPtr<MemDoc::CMemDocument> ThroughPdf(DOC::IDocument& source, std::string& bytes, std::string& why)
{
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    {
        // This block ends before the bytes are read, so the document has been closed and its
        // pointer let go by then.
        RUV::CObjectPtr<CDocument> const pPdf =
            CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), &handler);
        if (!pPdf)
            return {};
        try {
            DOC::CDriver driver(&handler);
            driver.CopyDocument(source, *pPdf);
        } catch (RUV::CError const& e) {
            // A refusal is an answer and not a failure of the test: the reason goes to the caller,
            // which decides whether this graph was allowed to be refused.
            why = "refused with " + std::to_string(e.GetCode());
            return {};
        }
        if (!pPdf->Close()) {
            why = "not written: " + handler.Dump();
            return {};
        }
    }
    bytes = MemDoc::ReadStream(pOutput.get());
    RUV::CObjectPtr<RUV::CMemoryStream> const pInput(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    RUV::CObjectPtr<CDocument> const pReopened = CDocument::Open(pInput.get(), PDF::CTextString(), &handler, false);
    if (!pReopened) {
        why = "not reopened";
        return {};
    }
    RUV::CObjectPtr<MemDoc::CMemDocument> const pBack(new MemDoc::CMemDocument(MemDoc::eIdsLikePdf));
    // Not inside a try: once the file is written and opened, an error while copying out of it is
    // no refusal of the graph and reaches gtest as a failure.
    DOC::CDriver driver(&handler);
    driver.CopyDocument(*pReopened, *pBack);
    return pBack;
}

// Seeded graphs without text through a new PDF and back (the seeds after those of the
// whole-document copy tests): the first pass brings back what PDF content can say, the
// next must bring that back unchanged (MemDoc::CComparer); every written file passes
// qpdf --check and mutool traces its pages without a content syntax error.
TEST(PdfDocContentGenerator, MemDocGraphsCopyThroughAPdfAndBack)
{
    // Counts the graphs that got through, because a refused one is passed over; if all were
    // refused, the loop would have checked nothing.
    int nCopied = 0;
    // Fixed seeds give the same twelve graphs on each run, and the trace names the seed of a
    // failing one.
    for (uint32_t nSeed = 101; nSeed <= 112; ++nSeed) {
        SCOPED_TRACE("seed " + std::to_string(nSeed));
        MemDoc::CGraphOptions options;
        options.m_bText = false;
        // PDF content closes every save it opens, and a PDF page has no metadata.
        options.m_bBalanced = true;
        options.m_bPageMetadata = false;
        options.m_nMaxPages = 2;
        MemDoc::CRandomChoices choices(nSeed);
        MemDoc::CGraphBuilder builder(choices, options);
        RUV::CObjectPtr<MemDoc::CMemDocument> const pSource(new MemDoc::CMemDocument(MemDoc::eIdsLikePdf));
        builder.BuildDocument(*pSource);
        for (auto const& pPage : pSource->m_Pages)
            pPage->m_MediaBox = RUV::CRect(0, 0, 300, 300);
        std::string bytes, why;
        // The random source graph may hold what PDF refuses, and then the seed is skipped. Later
        // passes start from a graph that came out of a PDF, so there a refusal is an error.
        RUV::CObjectPtr<MemDoc::CMemDocument> const pFirst = ThroughPdf(*pSource, bytes, why);
        if (!pFirst)
            continue;
        std::string second;
        RUV::CObjectPtr<MemDoc::CMemDocument> const pSecond = ThroughPdf(*pFirst, second, why);
        ASSERT_TRUE(pSecond) << why;
        std::string third;
        RUV::CObjectPtr<MemDoc::CMemDocument> const pThird = ThroughPdf(*pSecond, third, why);
        ASSERT_TRUE(pThird) << why;
        MemDoc::CComparer comparer;
        // The comparison is between the second and third results. The source is left out, since it
        // may say things that PDF content cannot.
        EXPECT_TRUE(comparer.Documents(*pSecond, *pThird)) << comparer.m_Difference;
        ++nCopied;
        if (HavePeers()) {
            std::string const path = vorlex_test::ScratchPath("graph-" + std::to_string(nSeed) + ".pdf");
            // These are the bytes of the second pass, which pSecond was read from, so its page
            // count fits the file in the trace loop below.
            vorlex_test::WriteFile(path, second);
            int status = 0;
            std::string const check = Check(path, &status);
            // The graph's "JPEG" data are random bytes, which qpdf warns it cannot decode;
            // anything else it finds counts.
            std::string rest;
            std::istringstream lines(check);
            // Collects the warning lines that mention neither of the two known effects of
            // undecodable image data; a line with either phrase is passed over.
            for (std::string line; std::getline(lines, line);)
                if (line.find("WARNING") != std::string::npos && line.find("error decoding stream data") == std::string::npos &&
                    line.find("re-processed without filtering") == std::string::npos)
                    rest += line + "\n";
            EXPECT_EQ(rest, "") << check;
            for (size_t n = 1; n <= pSecond->m_Pages.size(); ++n) {
                // The leading :: is needed: a test body is a member of a class derived from
                // testing::Test, whose own Run would be found first and hide the helper. Trace
                // cannot be used here because it is fixed to page 1.
                std::string const trace = ::Run("mutool trace " + path + " " + std::to_string(n));
                // The graph's resources are random (a white point off 1, a function of the
                // wrong output count), which mutool reports; the content itself must parse.
                for (char const* szSyntax : {"syntax error", "unknown keyword", "stack underflow"})
                    EXPECT_EQ(trace.find(szSyntax), std::string::npos) << "page " << n << ": " << trace.substr(0, 2000);
            }
        }
    }
    EXPECT_GT(nCopied, 0);
}

} // namespace
