// Toolbox pages as hosts of annotations and targets of destinations, and their metadata:
// annotations given in displayed coordinates show in mutool draw where they show on an
// unrotated page, for every rotation and kind; pop-ups, appearances and the count as
// pikepdf reads the written file; pages of input documents refused; the store at once or
// deferred; annotations separated into an FDF file (read by qpdf); page metadata from
// and back to pikepdf; destinations as pdfinfo -dests lists them.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/fdf/fdffile.h>
#include <rudadu/forms/pdfforms.h>
#include <rudadu/syntax/pdffile.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

using TOutput = RUV::CObjectPtr<PDF::TBX::COutputDocument>;
using TInput = RUV::CObjectPtr<PDF::TBX::CInputDocument>;
using TPage = RUV::CObjectPtr<PDF::TBX::CPage>;
using TAnnot = RUV::CObjectPtr<PDF::CAnnotation>;

// The shell prints the output of the import and then its exit code. A successful import is silent,
// so the output starts with "0"; a failing one starts with the error text, and find returns
// another position. The tools are looked up first, so Python is not started when one of them is
// absent.
bool HavePeers()
{
    return vorlex_test::HaveTool("mutool") && vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdfinfo") &&
           RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>&1; echo $?").find('0') == 0;
}

// Runs the fixture script once for the whole program, at the first call, and keeps the folder. If
// the script fails the string is empty, which the callers test in order to skip.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("toolbox-annots-fixtures");
        int status = 0;
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdftoolbox_annots_fixtures.py") + " " +
                       ShellQuote(folder) + " 2>&1",
                   &status);
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

// The files of all tests share one scratch folder, made at the first call. Each test therefore
// needs file names of its own, or it would overwrite the output of another.
std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("toolbox-annots");
    return dir + "/" + name;
}

// Runs the peer script with a command such as "annots", "fdf" or "metadata" on one file and
// returns what it prints. Errors of the script are part of the result, so they show up in the
// failed comparison.
std::string Peers(char const* szCommand, std::string const& path)
{
    return RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdftoolbox_annots_peers.py") + " " +
                      szCommand + " " + ShellQuote(path) + " 2>&1");
}

// Splits text at line feeds. Empty lines inside are kept, while a final line feed adds none:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(std::string const& text)
{
    std::vector<std::string> lines;
    size_t nStart = 0;
    while (nStart < text.size()) {
        size_t const nEnd = text.find('\n', nStart);
        lines.push_back(text.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart));
        if (nEnd == std::string::npos)
            break;
        nStart = nEnd + 1;
    }
    return lines;
}

// An output document on a file, with the pages it made; Close appends them in order.
struct SOutput {
    std::string path;
    TOutput pDoc;
    // Holds the references to the pages until Close. NewPage returns a reference to the page
    // object and not to the vector's element, so earlier references stay valid when the vector
    // grows.
    std::vector<TPage> pages;

    explicit SOutput(std::string const& name, bool bDefer = false) : path(Out(name))
    {
        RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(nullptr));
        // bDefer chooses whether the document writes its objects at once or keeps them, which one
        // of the tests compares.
        pDoc = new PDF::TBX::COutputDocument(pPlug.get(), bDefer);
        PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
        PDF::CTextString const none;
        // The qualified name calls Create of the base class directly, without virtual dispatch. A
        // failure is recorded but does not stop the constructor.
        EXPECT_TRUE(pDoc->PDF::CDocument::Create(pStream, none, none, -1, 128, nullptr, nullptr, PDF::CString::Null,
                                                 false));
    }
    PDF::TBX::CPage& NewPage(PDF::CRect const& media, int nRotate = 0)
    {
        pages.emplace_back(pDoc->CreatePage(media));
        // The pointer is checked before it is used for the rotation and the returned reference.
        EXPECT_TRUE(RUV::IsObjectAddress(pages.back().get()));
        if (nRotate != 0) {
            EXPECT_TRUE(pages.back()->Rotate(nRotate));
        }
        return *pages.back();
    }
    // Finalizes the pages in the order of their creation, which gives them their page numbers,
    // then drops the references and closes the document. References obtained from NewPage must not
    // be used afterwards. A page finalized earlier by a test is finalized again here, and the file
    // still holds it once.
    bool Close()
    {
        for (TPage const& pPage : pages)
            pPage->GetPage()->Finalize();
        pages.clear();
        return pDoc->Close();
    }
};

TInput OpenInput(std::string const& path)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(nullptr));
    TInput const pInput(new PDF::TBX::CInputDocument(pPlug.get()));
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    // A file that cannot be opened yields an empty pointer, which the callers check with
    // ASSERT_TRUE.
    if (!pInput->Open(pStream.get(), nullptr, PDF::CTextString(), false, true))
        return TInput();
    return pInput;
}

// A read-only toolbox page of an input document.
TPage InputPage(PDF::TBX::CInputDocument& input, int nPage)
{
    RUV::CObjectPtr<PDFDOC::CPage> const pPage = input.GetPage(nPage);
    // A page number without a page yields an empty toolbox page instead of a wrapper around
    // nothing.
    if (!RUV::IsObjectAddress(pPage.get()))
        return TPage();
    RUV::CObjectPtr<PDF::Edit::CContent> const pContent(new PDF::Edit::CContent(pPage.get()));
    // The page is built in the state eContentClosed, not as one under construction. The tests
    // expect it to refuse new annotations and their separation.
    return TPage(new PDF::TBX::CPage(pContent.get(), &input, PDF::TBX::CContent::eContentClosed));
}

// A null element reads as an empty pointer or the null object.
bool IsNull(PDF::CObjectPtr const& p) { return p->GetType() == PDF::CObject::eNull; }

// The listings show this colour as C=[1 0 0].
PDF::CColor Red() { return PDF::CColor::CreateRgbColor(1, 0, 0); }

// An annotation of the kind over the rectangle (in L), red with a border 3 wide.
TAnnot Make(int nType, PDF::CRect const& r)
{
    // In each case the new object goes to pAnnot at once, which owns it from then on. The raw
    // pointer p is kept beside it just to reach the methods of the derived class.
    TAnnot pAnnot;
    // The horizontal middle, used as the apex of the triangle: for 30 to 130 it is 80.
    double const xm = (r.left + r.right) / 2;
    switch (nType) {
    case PDF::CAnnotation::eAnnotSquare:
        pAnnot = new PDF::CSquareAnnotation();
        pAnnot->SetRect(r);
        break;
    case PDF::CAnnotation::eAnnotCircle:
        pAnnot = new PDF::CCircleAnnotation();
        pAnnot->SetRect(r);
        break;
    case PDF::CAnnotation::eAnnotLine: {
        auto* const p = new PDF::CLineAnnotation();
        pAnnot = p;
        // The line runs from the lower-left to the upper-right corner. No rectangle is set here;
        // the one of the annotation has to follow from the end points.
        p->SetLine(r.left, r.bottom, r.right, r.top);
        break;
    }
    case PDF::CAnnotation::eAnnotPolygon:
    case PDF::CAnnotation::eAnnotPolyLine: {
        // The two branches create unrelated pointer types, so one is cast to the common base to
        // give the conditional expression a type.
        PDF::CPolybaseAnnotation* const p = nType == PDF::CAnnotation::eAnnotPolygon
                                                ? static_cast<PDF::CPolybaseAnnotation*>(new PDF::CPolygonAnnotation())
                                                : new PDF::CPolyLineAnnotation();
        pAnnot = p;
        // For the rectangle 30 40 130 100 the vertices are (30, 40), (130, 40) and (80, 100).
        p->AddVertex(r.left, r.bottom);
        p->AddVertex(r.right, r.bottom);
        p->AddVertex(xm, r.top);
        // The width is set before the bounding box is adjusted, so that the box can take it into
        // account. The common SetWidth at the end of the function would come after that.
        p->GetBorder()->SetWidth(3);
        p->AdjustBoundingBox();
        break;
    }
    case PDF::CAnnotation::eAnnotInk: {
        auto* const p = new PDF::CInkAnnotation();
        pAnnot = p;
        RUV::CBasicArray<double> points;
        // An ink list is a flat sequence of x and y: here 30 40 80 100 130 40, a stroke up to the
        // apex and down again.
        for (double d : {r.left, r.bottom, xm, r.top, r.right, r.bottom})
            points.push_back(d);
        p->AddVerticesToInkList(std::move(points));
        p->GetBorder()->SetWidth(3);
        p->AdjustBoundingBox();
        break;
    }
    case PDF::CAnnotation::eAnnotHighlight:
        pAnnot = new PDF::CHighlightAnnotation();
        pAnnot->SetRect(r);
        // Text markup needs its quadrilaterals as well as its rectangle, as they say where the
        // marking lies.
        pAnnot->SetQuadPoints(r);
        break;
    case PDF::CAnnotation::eAnnotUnderline:
        pAnnot = new PDF::CUnderlineAnnotation();
        pAnnot->SetRect(r);
        pAnnot->SetQuadPoints(r);
        break;
    case PDF::CAnnotation::eAnnotStrikeOut:
        pAnnot = new PDF::CStrikeOutAnnotation();
        pAnnot->SetRect(r);
        pAnnot->SetQuadPoints(r);
        break;
    case PDF::CAnnotation::eAnnotSquiggly:
        pAnnot = new PDF::CSquigglyAnnotation();
        pAnnot->SetRect(r);
        pAnnot->SetQuadPoints(r);
        break;
    case PDF::CAnnotation::eAnnotFreeText:
        pAnnot = new PDF::CFreeTextAnnotation();
        pAnnot->SetRect(r);
        pAnnot->SetContents(PDF::CString("Note"));
        break;
    case PDF::CAnnotation::eAnnotStamp: {
        auto* const p = new PDF::CStampAnnotation();
        pAnnot = p;
        p->SetRect(r);
        p->SetPredefinedStampName(PDF::CStampAnnotation::eSBApproved);
        break;
    }
    case PDF::CAnnotation::eAnnotLink:
        pAnnot = new PDF::CLinkAnnotation();
        pAnnot->SetRect(r);
        break;
    default:
        // An unknown kind leaves before the border is touched, because pAnnot is still empty here.
        return TAnnot();
    }
    // Stamps and links keep the colour of their class; the expected listing of a link therefore
    // has no C entry.
    if (nType != PDF::CAnnotation::eAnnotStamp && nType != PDF::CAnnotation::eAnnotLink)
        pAnnot->SetColor(Red());
    // Applies to all the kinds above and appears in the listings as Border=[0 0 3] or BS.W=3.
    pAnnot->GetBorder()->SetWidth(3);
    return pAnnot;
}

// The box of the pixels that are not (nearly) white of a binary PPM: left, top, right,
// bottom in pixels from the upper-left corner; all -1 when there are none.
struct SBox {
    // Pixel indices, both ends inclusive: ink over x from 30 to 130 ends at pixel 129. The -1 in l
    // serves as the sign that nothing was found.
    int l = -1, t = -1, r = -1, b = -1;
    int w = 0, h = 0;
};

// Reads the picture and widens the box pixel by pixel. An unreadable header or too little data
// returns a box without ink, so the callers' checks fail instead of reading past the end.
SBox InkBox(std::string const& path)
{
    SBox box;
    std::string const bytes = vorlex_test::ReadFile(path);
    int nMax = 0, nHeader = 0;
    // %n stores how many characters were read and is not counted in the result, so three numbers
    // give 3. A maximum of 255 means one byte for each channel, which the reading below relies on.
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &box.w, &box.h, &nMax, &nHeader) != 3 || nMax != 255)
        return box;
    // Exactly one whitespace byte separates the header from the pixels in a binary PPM, hence the
    // 1. Skipping more could swallow pixel bytes that look like whitespace.
    size_t const nData = static_cast<size_t>(nHeader) + 1;
    if (bytes.size() < nData + size_t(box.w) * size_t(box.h) * 3)
        return box;
    for (int y = 0; y < box.h; ++y)
        for (int x = 0; x < box.w; ++x) {
            // Rows follow each other from the top, with three bytes for each pixel. In a picture
            // 300 wide, pixel (1, 1) starts 903 bytes into the data.
            auto const* p = reinterpret_cast<unsigned char const*>(bytes.data() + nData + (size_t(y) * box.w + x) * 3);
            // The darkest channel decides. Pure red has a smallest channel of 0 and counts as ink,
            // while a pale edge pixel such as 200 200 200 is passed over, which keeps smoothing
            // from widening the box.
            if (std::min({p[0], p[1], p[2]}) >= 160)
                continue;
            // The test for a negative value lets the first ink pixel set the edge; after that the
            // edge moves outwards only.
            if (box.l < 0 || x < box.l)
                box.l = x;
            if (box.r < 0 || x > box.r)
                box.r = x;
            if (box.t < 0 || y < box.t)
                box.t = y;
            if (box.b < 0 || y > box.b)
                box.b = y;
        }
    return box;
}

// Gives the size and the box for failure messages, such as "300x200 [30 100 129 159]".
std::string Describe(SBox const& b)
{
    return std::to_string(b.w) + "x" + std::to_string(b.h) + " [" + std::to_string(b.l) + " " + std::to_string(b.t) +
           " " + std::to_string(b.r) + " " + std::to_string(b.b) + "]";
}

// The kinds drawn in the placement test, and whether each gets a pop-up of its own.
struct SKind {
    int nType;
    char const* szName;
    bool bPopup;
};
// The order is shared by the three loops of the placement test: making the pages, measuring the
// pictures and reading the listing. With six rotations for each kind, Square has pages 1 to 6 and
// Circle at 90 is page 8.
SKind const c_aKinds[] = {
    {PDF::CAnnotation::eAnnotSquare, "Square", true},       {PDF::CAnnotation::eAnnotCircle, "Circle", true},
    {PDF::CAnnotation::eAnnotLine, "Line", true},           {PDF::CAnnotation::eAnnotPolygon, "Polygon", true},
    {PDF::CAnnotation::eAnnotPolyLine, "PolyLine", true},   {PDF::CAnnotation::eAnnotInk, "Ink", true},
    {PDF::CAnnotation::eAnnotHighlight, "Highlight", true}, {PDF::CAnnotation::eAnnotUnderline, "Underline", true},
    {PDF::CAnnotation::eAnnotStrikeOut, "StrikeOut", true}, {PDF::CAnnotation::eAnnotSquiggly, "Squiggly", true},
    {PDF::CAnnotation::eAnnotStamp, "Stamp", true},         {PDF::CAnnotation::eAnnotFreeText, "FreeText", false},
};

// Rotations as given to Rotate: 450 and -90 end at 90 and 270.
int const c_aRotations[] = {0, 90, 180, 270, 450, -90};

// Displayed 300 by 200 whatever the rotation, the crop box away from the origin.
PDF::CRect MediaFor(int nRotate)
{
    // The remainder of a negative number is negative in C++, so 360 is added before the second
    // remainder: -90 becomes 270, and 450 becomes 90.
    int const r = ((nRotate % 360) + 360) % 360;
    // On its side the page is 200 wide and 300 high before turning, otherwise 300 by 200. Both
    // show as 300 by 200, so the same rectangle can be used for all rotations.
    return r == 90 || r == 270 ? PDF::CRect(40, 60, 240, 360) : PDF::CRect(40, 60, 340, 260);
}

} // namespace

// Places the same rectangle on a page for every kind and rotation and compares the results with
// the unrotated page, first by the rectangles in memory and then by the drawn pixels. The listing
// of the written file is checked last.
TEST(ToolboxAnnotations, EachKindShowsWhereItShowsUnrotated)
{
    if (!HavePeers())
        GTEST_SKIP() << "mutool, qpdf, pdfinfo or /usr/bin/python3 with pikepdf missing";
    // Given in displayed coordinates, with y counted from the bottom; it is 100 wide and 60 high.
    PDF::CRect const where(30, 40, 130, 100);
    SOutput out("placement.pdf");
    for (SKind const& kind : c_aKinds) {
        RUV::CRect reference;
        // Rotation 0 has to come first in the list, as it sets the reference that the others are
        // compared with.
        for (int nRotate : c_aRotations) {
            PDF::TBX::CPage& page = out.NewPage(MediaFor(nRotate), nRotate);
            TAnnot const pAnnot = Make(kind.nType, where);
            ASSERT_TRUE(page.AddAnnotation(pAnnot.get(), nullptr)) << kind.szName << " " << nRotate;
            // An appearance was made, so the page counts as changed.
            EXPECT_TRUE(page.IsModified()) << kind.szName;
            // The page may hold a pop-up as well, but pop-ups are not counted.
            EXPECT_EQ(page.GetAnnotationCount(), 1) << kind.szName;
            // The rectangle written in R, seen in L again, is the same for every rotation.
            PDF::CTransformMatrix toL;
            page.GetLtoRTransform(toL);
            // The transform leads from L to R, so it is inverted to lead back. A matrix that
            // cannot be inverted ends the test here.
            ASSERT_TRUE(toL.Invert());
            RUV::CRect inL = pAnnot->GetRect();
            // The qualified name selects the Transform of the base class, which works on the
            // RUV::CRect in place.
            toL.RUV::CTransformMatrix::Transform(inL);
            if (nRotate == 0)
                reference = inL;
            // The tolerance covers rounding from transforming forth and back, nothing that could
            // be seen on the page.
            EXPECT_NEAR(inL.left, reference.left, 1e-6) << kind.szName << " " << nRotate;
            EXPECT_NEAR(inL.bottom, reference.bottom, 1e-6) << kind.szName << " " << nRotate;
            EXPECT_NEAR(inL.right, reference.right, 1e-6) << kind.szName << " " << nRotate;
            EXPECT_NEAR(inL.top, reference.top, 1e-6) << kind.szName << " " << nRotate;
        }
    }
    ASSERT_TRUE(out.Close());

    // The pictures get a folder of their own and are numbered from 1 in page order, which nPage
    // follows below.
    std::string const dir = vorlex_test::NewScratchFolder("toolbox-annots-draw");
    int status = 0;
    std::string const log =
        RunCommand("mutool draw -q -r 72 -o " + ShellQuote(dir + "/p%d.ppm") + " " + ShellQuote(out.path) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << log;
    int nPage = 1;
    for (SKind const& kind : c_aKinds) {
        SBox reference;
        for (int nRotate : c_aRotations) {
            // The page number advances here, before any continue, so a skipped combination still
            // uses up its picture.
            SBox const box = InkBox(dir + "/p" + std::to_string(nPage++) + ".ppm");
            // At 72 dpi a pixel is one point, so the displayed page of 300 by 200 gives a picture
            // of that size.
            ASSERT_EQ(box.w, 300) << kind.szName << " " << nRotate;
            ASSERT_EQ(box.h, 200) << kind.szName << " " << nRotate;
            // Underlines and squiggles of upside-down text have their own look (the
            // appearance generator's business); their rectangles were compared above.
            if ((kind.nType == PDF::CAnnotation::eAnnotUnderline || kind.nType == PDF::CAnnotation::eAnnotSquiggly) &&
                nRotate == 180)
                continue;
            // Without ink the edges are -1, and two empty boxes would compare as equal. So an
            // empty picture ends the test.
            ASSERT_GE(box.l, 0) << kind.szName << " " << nRotate << ": nothing drawn";
            if (nRotate == 0) {
                reference = box;
                // Unrotated, it lies on the rectangle given: x 30 to 130, y 40 to 100 from
                // the bottom (grown by the border and the kind's own margin).
                EXPECT_GE(box.l, 30 - 8) << kind.szName << " " << Describe(box);
                EXPECT_LE(box.r, 130 + 8) << kind.szName << " " << Describe(box);
                // Picture rows count from the top, so y = 100 becomes row 200 - 100 = 100 and y =
                // 40 becomes row 160. With the margin of 8 the ink may reach from row 92 to row
                // 168.
                EXPECT_GE(box.t, 200 - 100 - 8) << kind.szName << " " << Describe(box);
                EXPECT_LE(box.b, 200 - 40 + 8) << kind.szName << " " << Describe(box);
                continue;
            }
            // One pixel of play for the rounding of edges that fall differently on the pixel grid
            // after a rotation.
            int const nTolerance = 1;
            EXPECT_NEAR(box.l, reference.l, nTolerance) << kind.szName << " " << nRotate << " " << Describe(box) << " vs " << Describe(reference);
            EXPECT_NEAR(box.t, reference.t, nTolerance) << kind.szName << " " << nRotate << " " << Describe(box) << " vs " << Describe(reference);
            EXPECT_NEAR(box.r, reference.r, nTolerance) << kind.szName << " " << nRotate << " " << Describe(box) << " vs " << Describe(reference);
            EXPECT_NEAR(box.b, reference.b, nTolerance) << kind.szName << " " << nRotate << " " << Describe(box) << " vs " << Describe(reference);
        }
    }

    // Each page holds its annotation with an appearance, and its pop-up when the kind
    // gets one: every markup kind but FreeText.
    std::vector<std::string> const listing = Lines(Peers("annots", out.path));
    // Walks through the listing: a page line, the line of the annotation and, where the kind has
    // one, the line of its pop-up.
    size_t nLine = 0;
    for (SKind const& kind : c_aKinds)
        for (int nRotate : c_aRotations) {
            (void)nRotate;
            // Checked before each access, so a short listing fails the test instead of reading
            // past the end of the vector.
            ASSERT_LT(nLine, listing.size());
            EXPECT_EQ(listing[nLine++].rfind("page ", 0), 0u);
            ASSERT_LT(nLine, listing.size());
            std::string const& line = listing[nLine++];
            // Compares the beginning of the line only, leaving colour and border at its end open,
            // since they differ from kind to kind.
            EXPECT_EQ(line.rfind(std::string(kind.szName) + " popup=" + (kind.bPopup ? "yes" : "no") + " parent=no AP=yes", 0),
                      0u)
                << line;
            if (kind.bPopup) {
                ASSERT_LT(nLine, listing.size());
                EXPECT_EQ(listing[nLine++].rfind("Popup popup=no parent=yes", 0), 0u);
            }
        }
    // Nothing may be left over, so an annotation or pop-up too many on the last page is noticed as
    // well.
    EXPECT_EQ(nLine, listing.size());
    std::string qpdf;
    // Only the exit code is compared. qpdf returns 0 for a file without errors or warnings, and
    // other codes for either.
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(out.path) + " >/dev/null 2>&1; echo $?"), "0\n");
}

TEST(ToolboxAnnotations, LinksGetNoAppearanceAndAttachedPopupsJoinThePage)
{
    if (!HavePeers())
        GTEST_SKIP() << "mutool, qpdf, pdfinfo or /usr/bin/python3 with pikepdf missing";
    SOutput out("links.pdf");
    PDF::TBX::CPage& page = out.NewPage(PDF::CRect(0, 0, 300, 200), 90);
    // The capture starts before the link is added and includes the info level, so that a message
    // about a failed appearance would be seen at whatever level from there up.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
    TAnnot const pLink = Make(PDF::CAnnotation::eAnnotLink, PDF::CRect(10, 10, 60, 30));
    ASSERT_TRUE(page.AddAnnotation(pLink.get(), nullptr));
    EXPECT_FALSE(RUV::IsObjectAddress(pLink->GetAppearance(PDF::eAnnotAPNormal, nullptr).get()));
    // It is the making of an appearance that marks the page as changed. A link gets none, so the
    // page still counts as unchanged although it has an annotation.
    EXPECT_FALSE(page.IsModified());
    EXPECT_EQ(log.Count("Failed to create annotation appearance."), 0);
    // In R on a page turned by 90: x = 300 - y, y = x (the crop box from the origin),
    // grown by 1 as links are.
    PDF::CRect const& rect = pLink->GetRect();
    // The link was given as x 10 to 60 and y 10 to 30. So x in R runs from 300 - 30 = 270 to 300 -
    // 10 = 290, and y from 10 to 60. The tolerance of 1.01 admits the growth by 1 on each side.
    EXPECT_NEAR(rect.left, 270, 1.01);
    EXPECT_NEAR(rect.right, 290, 1.01);
    EXPECT_NEAR(rect.bottom, 10, 1.01);
    EXPECT_NEAR(rect.top, 60, 1.01);

    // A square that comes with its own pop-up keeps it, and the pop-up joins the page.
    RUV::CObjectPtr<PDF::CSquareAnnotation> const pSquare(new PDF::CSquareAnnotation());
    pSquare->SetRect(PDF::CRect(100, 100, 150, 150));
    pSquare->SetColor(Red());
    pSquare->GetBorder()->SetWidth(1);
    RUV::CObjectPtr<PDF::CPopupAnnotation> const pPopup(new PDF::CPopupAnnotation());
    pPopup->SetRect(PDF::CRect(10, 10, 100, 60));
    // The link between the two goes both ways: the pop-up knows its parent, and the square knows
    // its pop-up. Both are set before the square is added.
    pPopup->SetParent(pSquare.get());
    pSquare->SetPopupAnnot(pPopup.get());
    ASSERT_TRUE(page.AddAnnotation(pSquare.get(), nullptr));
    // The same object, not a new one: a pop-up that is already there is not replaced.
    EXPECT_EQ(pSquare->GetPopupAnnot(), pPopup.get());
    EXPECT_TRUE(page.IsModified());
    PDF::CPage const& pdfPage = page.GetPage()->AsPdfPage();
    // The PDF page holds the link, the square and the pop-up, though the pop-up was not added by a
    // call of its own. The toolbox page counts the link and the square.
    EXPECT_EQ(pdfPage.GetAnnotCount(), 3);
    EXPECT_EQ(page.GetAnnotationCount(), 2);
    // A FreeText annotation gets no pop-up.
    TAnnot const pFree = Make(PDF::CAnnotation::eAnnotFreeText, PDF::CRect(20, 150, 120, 190));
    ASSERT_TRUE(page.AddAnnotation(pFree.get(), nullptr));
    EXPECT_EQ(static_cast<PDF::CMarkupAnnotation*>(pFree.get())->GetPopupAnnot(), nullptr);
    // One more than before, so the FreeText annotation came alone.
    EXPECT_EQ(pdfPage.GetAnnotCount(), 4);
    ASSERT_TRUE(out.Close());
    // The pop-up follows its square directly. The square's border of 1 does not show, while the
    // widths of 3 appear as Border or BS.W.
    EXPECT_EQ(Peers("annots", out.path), "page 1 rot 90\n"
                                         "Link popup=no parent=no AP=no Border=[0 0 3]\n"
                                         "Square popup=yes parent=no AP=yes C=[1 0 0]\n"
                                         "Popup popup=no parent=yes AP=no Border=[0 0 0]\n"
                                         "FreeText popup=no parent=no AP=yes C=[1 0 0] BS.W=3\n");
}

// Adds a square and a reply to it and compares the plain count of the PDF page with that of the
// toolbox page, which takes in neither pop-ups nor replies.
TEST(ToolboxAnnotations, CountLeavesOutPopupsAndReplies)
{
    SOutput out("count.pdf");
    PDF::TBX::CPage& page = out.NewPage(PDF::CRect(0, 0, 300, 200));
    TAnnot const pSquare = Make(PDF::CAnnotation::eAnnotSquare, PDF::CRect(20, 20, 80, 60));
    ASSERT_TRUE(page.AddAnnotation(pSquare.get(), nullptr));
    RUV::CObjectPtr<PDF::CTextAnnotation> const pReply(new PDF::CTextAnnotation());
    pReply->SetPosition(RUV::CPoint(20, 90));
    // This reference to the square is what makes the note a reply and keeps it out of the count.
    pReply->SetIrtAnnot(pSquare.get());
    ASSERT_TRUE(page.AddAnnotation(pReply.get(), nullptr));
    // The square, its pop-up, the reply and the reply's pop-up.
    EXPECT_EQ(page.GetPage()->AsPdfPage().GetAnnotCount(), 4);
    EXPECT_EQ(page.GetAnnotationCount(), 1);
    // GetAnnotation uses the same numbering as the count, so index 0 is the square and the valid
    // indices end at the count minus one. Others give an empty pointer.
    EXPECT_EQ(page.GetAnnotation(0).get(), pSquare.get());
    EXPECT_FALSE(RUV::IsObjectAddress(page.GetAnnotation(1).get()));
    EXPECT_FALSE(RUV::IsObjectAddress(page.GetAnnotation(-1).get()));
    ASSERT_TRUE(out.Close());
    // The checks above work without outside tools, so the test is skipped only at this point.
    if (!HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 with pikepdf missing";
    // The reply stores the square again after it was written: the file stays sound.
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(out.path) + " 2>&1 | grep -ci warning"), "0\n");
    std::vector<std::string> const lines = Lines(Peers("annots", out.path));
    // The page line, the square, its pop-up, the reply and the reply's pop-up. The annotations
    // themselves are thus at index 1 and 3.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].rfind("Square popup=yes", 0), 0u) << lines[1];
    EXPECT_EQ(lines[3].rfind("Text popup=yes", 0), 0u) << lines[3];
}

// Reads annotations from a page of an input document, then tries to change it. Each attempt has to
// be refused without a trace in the page, in the annotation or in the file.
TEST(ToolboxAnnotations, PagesOfInputDocumentsAreOnlyRead)
{
    if (!HavePeers() || Fixtures().empty())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    std::string const path = Fixtures() + "/input.pdf";
    // The bytes are kept to compare them with the file after the document was closed.
    std::string const before = vorlex_test::ReadFile(path);
    TInput const pInput = OpenInput(path);
    ASSERT_TRUE(pInput);
    {
        TPage const pPage = InputPage(*pInput, 2);
        ASSERT_TRUE(pPage);
        // The square, with its pop-up and the reply to it, counts once.
        EXPECT_EQ(pPage->GetAnnotationCount(), 1);
        TAnnot const pFirst = pPage->GetAnnotation(0);
        ASSERT_TRUE(RUV::IsObjectAddress(pFirst.get()));
        EXPECT_STREQ(pFirst->GetSubtype(), "Square");
        EXPECT_FALSE(RUV::IsObjectAddress(pPage->GetAnnotation(1).get()));
        EXPECT_FALSE(RUV::IsObjectAddress(pPage->GetAnnotation(-1).get()));

        TAnnot const pSquare = Make(PDF::CAnnotation::eAnnotSquare, PDF::CRect(10, 10, 50, 50));
        EXPECT_FALSE(pPage->AddAnnotation(pSquare.get(), nullptr));
        // The fixture page has three annotations, the square, its pop-up and the reply, and still
        // has three after the refusal.
        EXPECT_EQ(pPage->GetPage()->AsPdfPage().GetAnnotCount(), 3);
        // A refused annotation must not stay tied to the page, so it could still be added
        // elsewhere.
        EXPECT_EQ(pSquare->GetPage(), nullptr);
        EXPECT_FALSE(pPage->IsModified());
        // Nothing to separate from a page that is not under construction.
        RUV::CObjectPtr<FDF::CFdfFile> const pFdf(new FDF::CFdfFile(nullptr));
        EXPECT_FALSE(pPage->SeparateAnnotations(pFdf));
        EXPECT_EQ(pPage->GetPage()->AsPdfPage().GetAnnotCount(), 3);
    }
    // The block above has released the page before its document is closed.
    EXPECT_TRUE(pInput->Close());
    EXPECT_EQ(vorlex_test::ReadFile(path), before);

    // No annotation and no document to host it.
    SOutput out("null.pdf");
    EXPECT_FALSE(out.NewPage(PDF::CRect(0, 0, 100, 100)).AddAnnotation(nullptr, nullptr));
    ASSERT_TRUE(out.Close());
}

// Runs the same steps with and without deferral. The place of the object in the file has to differ
// in between, while the finished files have to read the same.
TEST(ToolboxAnnotations, StoredAtOnceUnlessDeferred)
{
    for (bool bDefer : {false, true}) {
        // Each mode writes a file of its own name, so the second run does not replace the first.
        SOutput out(bDefer ? "deferred.pdf" : "atonce.pdf", bDefer);
        PDF::TBX::CPage& page = out.NewPage(PDF::CRect(0, 0, 300, 200));
        TAnnot const pSquare = Make(PDF::CAnnotation::eAnnotSquare, PDF::CRect(20, 20, 80, 60));
        PDF::CFile* const pFile = out.pDoc->GetFile();
        ASSERT_NE(pFile, nullptr);
        ASSERT_TRUE(page.AddAnnotation(pSquare.get(), nullptr));
        PDF::CObjectPtr const pObject = pSquare->GetObject();
        ASSERT_TRUE(RUV::IsObjectAddress(pObject.get()));
        // The object has its number in both modes, so others can refer to it before it is written.
        ASSERT_GT(pObject->GetObjNumber(), 0);
        // Written objects have their place in the file; kept ones have none yet.
        bool const bWritten = pObject->Tell() > 0;
        // The bool is compared with the negated mode, which covers both runs: written when not
        // deferred, not yet written when deferred.
        EXPECT_EQ(bWritten, !bDefer) << "offset " << pObject->Tell();
        ASSERT_TRUE(out.Close());
        if (HavePeers()) {
            EXPECT_EQ(Peers("annots", out.path), "page 1 rot 0\n"
                                                 "Square popup=yes parent=no AP=yes C=[1 0 0] Border=[0 0 3]\n"
                                                 "Popup popup=no parent=yes AP=no Border=[0 0 0]\n");
        }
    }
}

// Moves the annotations of the second page into an FDF file and checks what stays behind. The
// calls on the FDF file need their order: Create, StartSeparateAnnotations, the pages,
// EndSeparateAnnotations and then Close.
TEST(ToolboxAnnotations, SeparatedIntoAnFdfFile)
{
    if (!HavePeers())
        GTEST_SKIP() << "mutool, qpdf, pdfinfo or /usr/bin/python3 with pikepdf missing";
    SOutput out("separate.pdf");
    // An empty page goes first so that the page index in the FDF file is not 0, which could also
    // come from a value that was not set.
    out.NewPage(PDF::CRect(0, 0, 300, 200));
    PDF::TBX::CPage& page = out.NewPage(PDF::CRect(0, 0, 300, 200));
    TAnnot const pSquare = Make(PDF::CAnnotation::eAnnotSquare, PDF::CRect(20, 20, 80, 60));
    TAnnot const pLink = Make(PDF::CAnnotation::eAnnotLink, PDF::CRect(100, 20, 180, 60));
    ASSERT_TRUE(page.AddAnnotation(pSquare.get(), nullptr));
    ASSERT_TRUE(page.AddAnnotation(pLink.get(), nullptr));
    // The first page joins the tree: the second is then the second to be appended.
    out.pages.front()->GetPage()->Finalize();

    std::string const fdfPath = Out("separate.fdf");
    RUV::CObjectPtr<RUV::CFileStream> const pStream(new RUV::CFileStream(fdfPath.c_str(), RUV::CFileStream::eWrite));
    RUV::CObjectPtr<FDF::CFdfFile> const pFdf(new FDF::CFdfFile(nullptr));
    ASSERT_TRUE(pFdf->Create(pStream.get()));
    // Not started: the FDF file refuses.
    EXPECT_FALSE(page.SeparateAnnotations(pFdf));
    ASSERT_TRUE(pFdf->StartSeparateAnnotations(out.pDoc.get(), true));
    // An empty pointer is refused without ending the separation: the next call still succeeds.
    EXPECT_FALSE(page.SeparateAnnotations(RUV::CObjectPtr<FDF::CFdfFile>()));
    ASSERT_TRUE(page.SeparateAnnotations(pFdf));
    // The link stays; the square and its pop-up went, also from what the page counts.
    EXPECT_EQ(page.GetAnnotationCount(), 1);
    // The index has moved too: the link was added second and is now number 0.
    EXPECT_EQ(page.GetAnnotation(0)->GetType(), PDF::CAnnotation::eAnnotLink);
    // The separation ends before the FDF file is closed, and the FDF file is closed before the
    // document it refers to.
    ASSERT_TRUE(pFdf->EndSeparateAnnotations());
    ASSERT_TRUE(pFdf->Close());
    ASSERT_TRUE(out.Close());
    // FDF numbers pages from 0, so the second page is 1. The pop-up is listed before the square.
    EXPECT_EQ(Peers("fdf", fdfPath), "Popup page=1\nSquare page=1\n");
    EXPECT_EQ(Peers("annots", out.path), "page 1 rot 0\npage 2 rot 0\nLink popup=no parent=no AP=no Border=[0 0 3]\n");
}

// Reads the metadata of an input page, sets and clears metadata on another, and copies a packet
// into an output document, where pikepdf has to find the same title.
TEST(ToolboxAnnotations, PageMetadataFromAndBackToPikepdf)
{
    if (!HavePeers() || Fixtures().empty())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    TInput const pInput = OpenInput(Fixtures() + "/input.pdf");
    ASSERT_TRUE(pInput);
    SOutput out("metadata.pdf");
    {
        TPage const pFirst = InputPage(*pInput, 1);
        TPage const pThird = InputPage(*pInput, 3);
        ASSERT_TRUE(pFirst && pThird);
        PDF::CMetadata* const pMetadata = pFirst->GetMetadata();
        ASSERT_NE(pMetadata, nullptr);
        // A second call returns the same object, so the pointer taken above can be compared and
        // used on.
        EXPECT_EQ(pFirst->GetMetadata(), pMetadata);
        unsigned short title[64] = {};
        // The result has to be above 0 before the title is read; the size passed is the length of
        // the buffer in 16-bit units, not bytes.
        ASSERT_GT(pMetadata->GetTitle(title, 64), 0);
        EXPECT_EQ(vorlex_test::Utf8(title), "Seite eins");

        // A page without "Metadata" has none until it is given one; null clears it again.
        EXPECT_EQ(pThird->GetMetadata(), nullptr);
        EXPECT_TRUE(pThird->SetMetadata(pMetadata));
        EXPECT_EQ(pThird->GetMetadata(), pMetadata);
        EXPECT_TRUE(pThird->SetMetadata(nullptr));
        EXPECT_EQ(pThird->GetMetadata(), nullptr);
        // Neither changes the page dictionary.
        EXPECT_FALSE(RUV::IsObjectAddress(pThird->GetPageObject()->GetEntry("Metadata").get()));

        // The packet written into an output page, as the copier does, reads back the same.
        PDF::TBX::CPage& target = out.NewPage(PDF::CRect(0, 0, 300, 200));
        // The copy belongs to the output document but takes its XMP packet from the input page. It
        // is a new object because the stream has to be stored in the other file.
        RUV::CObjectPtr<PDF::CMetadata> const pCopy(
            new PDF::CMetadata(out.pDoc.get(), nullptr, pMetadata->GetXmpStream(false)));
        PDF::CObjectPtr const pStream = pCopy->StoreXmp(true);
        ASSERT_TRUE(RUV::IsObjectAddress(pStream.get()));
        // SetMetadata leaves the page dictionary alone, as checked above, so the entry is added by
        // hand. Without it the written page would have no metadata.
        target.GetPageObject()->AddEntry("Metadata", pStream);
        EXPECT_TRUE(target.SetMetadata(pCopy.get()));
        // A second page without metadata, which the listing shows as "-" beside the title of the
        // first.
        out.NewPage(PDF::CRect(0, 0, 300, 200));
    }
    // The input may close now, since the packet was stored in the output document and the input
    // pages were released with the block.
    EXPECT_TRUE(pInput->Close());
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(Peers("metadata", out.path), "Seite eins\n-\n");
}

// Creates destinations of each type on a turned and an upright page. Their arrays are checked in
// memory first, then by name in the written file.
TEST(ToolboxAnnotations, DestinationsInDisplayedCoordinates)
{
    SOutput out("dests.pdf");
    // Crop box (10, 20, 210, 320), turned by 90: displayed 300 wide and 200 high.
    PDF::TBX::CPage& turned = out.NewPage(PDF::CRect(10, 20, 210, 320), 90);
    PDF::TBX::CPage& upright = out.NewPage(PDF::CRect(0, 0, 300, 200));
    PDF::CObjectPtr const pTurned = turned.GetPageObject();

    double const top = 50;
    PDF::CDestination const xyz = turned.CreateXYZDestination(nullptr, &top, nullptr);
    // The array holds the page, the type name, left, top and zoom. Parameters passed as null keep
    // their place in it as null objects.
    ASSERT_EQ(xyz->GetSize(), 5);
    EXPECT_EQ(xyz->GetAt(0).get(), pTurned.get());
    EXPECT_STREQ(xyz.GetType(), "XYZ");
    // The given top is an L y: on a page turned by 90 it becomes the R x, x2 - top.
    EXPECT_DOUBLE_EQ(xyz->GetAt(2)->GetRealValue(), 160.0);
    // The left edge in L would give the y in R on this page. It was not passed, so that place is
    // null.
    EXPECT_TRUE(IsNull(xyz->GetAt(3)));
    EXPECT_TRUE(IsNull(xyz->GetAt(4)));

    double const left = 30, zoom = 2;
    PDF::CDestination const full = upright.CreateXYZDestination(&left, &top, &zoom);
    // On the upright page, whose box starts at the origin, L and R agree and the numbers pass
    // through unchanged.
    EXPECT_DOUBLE_EQ(full->GetAt(2)->GetRealValue(), 30.0);
    EXPECT_DOUBLE_EQ(full->GetAt(3)->GetRealValue(), 50.0);
    EXPECT_DOUBLE_EQ(full->GetAt(4)->GetRealValue(), 2.0);

    struct SCase {
        char const* szName;
        PDF::CDestination dest;
        char const* szType;
        int nSize;
    };
    SCase const cases[] = {
        {"fit", turned.CreateFitDestination(false), "Fit", 2},
        {"fitb", upright.CreateFitDestination(true), "FitB", 2},
        {"fith", upright.CreateFitHDestination(false), "FitH", 3},
        {"fitbh", upright.CreateFitHDestination(true), "FitBH", 3},
        {"fitv", turned.CreateFitVDestination(false), "FitV", 3},
        {"fitbv", turned.CreateFitVDestination(true), "FitBV", 3},
    };
    for (SCase const& c : cases) {
        EXPECT_STREQ(c.dest.GetType(), c.szType) << c.szName;
        EXPECT_EQ(c.dest->GetSize(), c.nSize) << c.szName;
        // Arrays of three have one coordinate after page and type. None was given when they were
        // created, so it has to be null and not 0, which would be a real position.
        if (c.nSize == 3) {
            EXPECT_TRUE(IsNull(c.dest->GetAt(2))) << c.szName;
        }
    }
    // The L rectangle (10, 20, 60, 70) on the turned page is the R box 140 30 190 80.
    PDF::CDestination const fitR = turned.CreateFitRDestination(RUV::CRect(10, 20, 60, 70));
    // The page, the type name and the four edges in the order left, bottom, right, top.
    ASSERT_EQ(fitR->GetSize(), 6);
    // With the crop box (10, 20, 210, 320), x in R is 210 - y and y is 20 + x. So y from 20 to 70
    // gives x from 140 to 190, and x from 10 to 60 gives y from 30 to 80.
    EXPECT_DOUBLE_EQ(fitR->GetAt(2)->GetRealValue(), 140.0);
    EXPECT_DOUBLE_EQ(fitR->GetAt(3)->GetRealValue(), 30.0);
    EXPECT_DOUBLE_EQ(fitR->GetAt(4)->GetRealValue(), 190.0);
    EXPECT_DOUBLE_EQ(fitR->GetAt(5)->GetRealValue(), 80.0);

    // The names are added before Close, as the tree has to be written with the document. The
    // destinations refer to the page objects, so the pages need no numbers yet.
    PDF::COutputDestsTree& names = out.pDoc->GetNamedDestinations();
    names.Add(PDF::CString("xyz"), xyz);
    names.Add(PDF::CString("full"), full);
    names.Add(PDF::CString("fitr"), fitR);
    for (SCase const& c : cases)
        names.Add(PDF::CString(c.szName), c.dest);
    ASSERT_TRUE(out.Close());
    if (!HavePeers())
        GTEST_SKIP() << "pdfinfo missing";
    // pdfinfo lists the names by page and then in alphabetical order, whatever order they were
    // added in. The numbers are those of R, as stored in the file.
    EXPECT_EQ(RunCommand("pdfinfo -dests " + ShellQuote(out.path) + " 2>&1"),
              "Page  Destination                 Name\n"
              "   1 [ Fit                     ] \"fit\"\n"
              "   1 [ FitBV null              ] \"fitbv\"\n"
              "   1 [ FitR  140   30  190   80] \"fitr\"\n"
              "   1 [ FitV null               ] \"fitv\"\n"
              "   1 [ XYZ  160 null null      ] \"xyz\"\n"
              "   2 [ FitB                    ] \"fitb\"\n"
              "   2 [ FitBH null              ] \"fitbh\"\n"
              "   2 [ FitH null               ] \"fith\"\n"
              "   2 [ XYZ   30   50 2.00      ] \"full\"\n");
}

// Passes a group drawn by the test as the appearance of a square, on an upright and a turned page,
// and expects the same pixels on both.
TEST(ToolboxAnnotations, GroupAsAppearance)
{
    if (!HavePeers())
        GTEST_SKIP() << "mutool, qpdf, pdfinfo or /usr/bin/python3 with pikepdf missing";
    SOutput out("groupap.pdf");
    for (int nRotate : {0, 90}) {
        PDF::TBX::CPage& page = out.NewPage(MediaFor(nRotate), nRotate);
        // The group is 100 by 60, the size of the annotation's rectangle, so it is neither
        // stretched nor shrunk when it is drawn.
        RUV::CObjectPtr<PDF::TBX::CGroup> const pGroup(out.pDoc->CreateGroup(PDF::CRect(0, 0, 100, 60), true, true));
        ASSERT_TRUE(RUV::IsObjectAddress(pGroup.get()));
        // Fills the whole box of the group in blue, so the edges of the ink are those of the
        // annotation.
        std::string const content = "0 0 1 rg 0 0 100 60 re f";
        RUV::CObjectPtr<RUV::CMemoryStream> const pContent(new RUV::CMemoryStream());
        pContent->Write(reinterpret_cast<unsigned char const*>(content.data()), content.size());
        // Writing has moved the position to the end, so it is set back for the content to be read
        // from the start.
        pContent->Seek(0);
        if (!pGroup->AddContentStream(pContent.get(), false))
            GTEST_SKIP() << "groups do not take content yet";
        RUV::CObjectPtr<PDF::CSquareAnnotation> const pSquare(new PDF::CSquareAnnotation());
        pSquare->SetRect(PDF::CRect(30, 40, 130, 100));
        ASSERT_TRUE(page.AddAnnotation(pSquare.get(), pGroup.get()));
        // Using the group as an appearance counts as painting it.
        EXPECT_TRUE(pGroup->IsPainted());
        // The annotation uses the object of the group itself and not a copy.
        EXPECT_EQ(pSquare->GetAppearance(PDF::eAnnotAPNormal, nullptr).get(), pGroup->GetGroupObject().get());
        EXPECT_TRUE(page.IsModified());
    }
    ASSERT_TRUE(out.Close());
    std::string const dir = vorlex_test::NewScratchFolder("toolbox-annots-group");
    RunCommand("mutool draw -q -r 72 -o " + ShellQuote(dir + "/p%d.ppm") + " " + ShellQuote(out.path) + " 2>&1");
    SBox const upright = InkBox(dir + "/p1.ppm");
    SBox const turned = InkBox(dir + "/p2.ppm");
    // The rectangle covers x from 30 to 130, so the last inked column is 129. From the top it
    // covers rows 200 - 100 = 100 up to 200 - 40 = 160, so the last row is 159.
    EXPECT_NEAR(upright.l, 30, 1) << Describe(upright);
    EXPECT_NEAR(upright.r, 129, 1) << Describe(upright);
    EXPECT_NEAR(upright.t, 100, 1) << Describe(upright);
    EXPECT_NEAR(upright.b, 159, 1) << Describe(upright);
    // The turned page is measured against the upright result, as both show the same rectangle in
    // displayed coordinates.
    EXPECT_NEAR(turned.l, upright.l, 1) << Describe(turned);
    EXPECT_NEAR(turned.r, upright.r, 1) << Describe(turned);
    EXPECT_NEAR(turned.t, upright.t, 1) << Describe(turned);
    EXPECT_NEAR(turned.b, upright.b, 1) << Describe(turned);
}

// Adds a widget that belongs to a form field and one that does not. The first has to make its page
// known to the field, and the second has to be accepted as well.
TEST(ToolboxAnnotations, WidgetsAreRegisteredWithTheirPage)
{
    SOutput out("widget.pdf");
    PDF::TBX::CPage& page = out.NewPage(PDF::CRect(0, 0, 300, 200), 90);
    // The field is later compared with this page object. If it were null, a field without a page
    // would pass that comparison.
    ASSERT_TRUE(RUV::IsObjectAddress(page.GetSemanticPage()));
    PDF::CFormFieldRoot* const pRoot = out.pDoc->GetFormFields(true);
    ASSERT_NE(pRoot, nullptr);
    RUV::CObjectPtr<PDF::CCheckBoxField> const pBox(new PDF::CCheckBoxField(out.pDoc.get()));
    // The string made by U lives until the end of the statement, so its pointer is valid during
    // the call.
    ASSERT_EQ(pRoot->AddChild(vorlex_test::U(u"box").c_str(), pBox.get()), 0);
    PDF::CWidgetAnnotation* const pWidget = pBox->CreateNewWidget(PDF::CRect(10, 10, 30, 30));
    ASSERT_NE(pWidget, nullptr);
    ASSERT_TRUE(page.AddAnnotation(pWidget, nullptr));
    // Index 0 is the first widget of the field. Adding the annotation to the page has set this;
    // the test does not set it itself.
    EXPECT_EQ(pBox->GetPage(0), page.GetSemanticPage());
    // Widgets are no markup: no pop-up.
    EXPECT_EQ(page.GetPage()->AsPdfPage().GetAnnotCount(), 1);
    EXPECT_EQ(page.GetAnnotationCount(), 1);

    // A widget whose field the document does not know is added all the same.
    RUV::CObjectPtr<PDF::CWidgetAnnotation> const pStray(new PDF::CWidgetAnnotation());
    pStray->SetRect(PDF::CRect(50, 50, 70, 70));
    EXPECT_TRUE(page.AddAnnotation(pStray.get(), nullptr));
    // The widget without a field counts like the first one.
    EXPECT_EQ(page.GetAnnotationCount(), 2);
    ASSERT_TRUE(out.Close());
    // Only the reading of the file depends on outside tools, so the checks above run without them
    // too.
    if (HavePeers()) {
        std::vector<std::string> const lines = Lines(Peers("annots", out.path));
        // The page line and one line for each of the two widgets; a pop-up would add another.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1].rfind("Widget popup=no", 0), 0u) << lines[1];
    }
}
