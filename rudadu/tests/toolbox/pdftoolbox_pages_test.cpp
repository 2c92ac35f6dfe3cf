// Toolbox pages: the L/R table against poppler's displayed geometry (a marker drawn at L
// (10, 10) lands 10 pixels from the displayed lower-left corner for every rotation), boxes
// against pdfinfo -box, the rotation with its 64-bit reduction, content streams added with
// the save stream and balancing (pdftoppm, pikepdf, qpdf --check), the crop-box clip, and
// optional coordinates.
#include "pdftoolbox_testutil.h"

#include <rudadu/document/pdfpage.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

using namespace tbxtest;

namespace {

using PDF::TBX::CContent;

// The folder is made on the first call and kept in a static, so the tests of one run share it.
// File names therefore have to differ between tests, or one test would overwrite the output of
// another.
std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("toolbox-pages");
    return dir + "/" + name;
}

// Gives a coordinate in the form the optional-coordinate transforms take: a pointer passed by
// reference, which the call may fill or empty.
PDF::CObjectPtr Real(double d)
{
    return PDF::CObjectPtr(new PDF::CRealObject(d));
}

// The tolerance is absolute, which suits coordinates of a few hundred units. A NaN on either side
// fails both comparisons and so counts as not near.
bool Near(double a, double b)
{
    return a - b < 1e-6 && b - a < 1e-6;
}

// A content stream that paints a red 10 x 10 square at (10, 10) of L, written in R
// through the page's L-to-R matrix.
std::string MarkerContent(PDF::TBX::CPage& page)
{
    // The matrix is read at the moment of the call, so crop box and rotation must be set before; a
    // later change would leave the marker in the old place.
    PDF::CTransformMatrix m;
    page.GetLtoRTransform(m);
    char sz[256];
    // "cm" puts the L-to-R matrix in front of the drawing, so the numbers after it can be plain L
    // coordinates. Six significant digits from %g are enough for the whole-number offsets of the
    // test pages.
    std::snprintf(sz, sizeof(sz), "%g %g %g %g %g %g cm 1 0 0 rg 10 10 10 10 re f", m.a, m.b, m.c, m.d, m.e, m.f);
    return sz;
}

// pdfinfo -box lines of page n: "Page    n CropBox:  l b r t" and "rot:".
struct SInfoBox {
    // These values remain when the output has no matching line. A rotation of -1 lies outside 0 to
    // 359, so missing output fails a comparison instead of passing as an unrotated page.
    double l = 0, b = 0, r = 0, t = 0;
    int rot = -1;
};

SInfoBox PdfInfo(std::string const& path, int n, char const* szBox)
{
    // First and last page are both n, so the first match found below belongs to that page.
    std::string const out = RunCommand("pdfinfo -box -f " + std::to_string(n) + " -l " + std::to_string(n) + " " +
                                       ShellQuote(path) + " 2>/dev/null");
    SInfoBox box;
    // The leading space and the colon make the key match a whole label, not a part of some longer
    // text.
    std::string const key = std::string(" ") + szBox + ":";
    size_t const at = out.find(key);
    if (at != std::string::npos)
        std::sscanf(out.c_str() + at + key.size(), "%lf %lf %lf %lf", &box.l, &box.b, &box.r, &box.t);
    size_t const rot = out.find(" rot:");
    if (rot != std::string::npos)
        std::sscanf(out.c_str() + rot + 5, "%d", &box.rot);
    return box;
}

TEST(ToolboxPages, RotationIsNormalisedWithoutOverflow)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures need /usr/bin/python3 with reportlab and pikepdf";
    TInputPtr const pInput = OpenInput(Fixture("rotations.pdf"));
    ASSERT_TRUE(pInput);
    // 0, 90, 180, 270, -90, 450, 45, INT_MAX, INT_MIN: reduced as poppler shows them.
    int const expected[] = {0, 90, 180, 270, 270, 90, 45, 127, 232};
    for (int n = 1; n <= 9; ++n) {
        TPagePtr const pPage = PageOf(pInput.get(), n);
        ASSERT_TRUE(pPage);
        // Page 8 holds INT_MAX: 2147483647 - 360 * 5965232 = 127. Page 9 holds INT_MIN, whose
        // remainder is -128, and adding 360 gives 232.
        EXPECT_EQ(pPage->GetRotate(), expected[n - 1]) << "page " << n;
        // The peer tool is optional here: without it the fixed numbers above are still tested.
        if (HavePeers()) {
            EXPECT_EQ(PdfInfo(Fixture("rotations.pdf"), n, "CropBox").rot, expected[n - 1]) << "page " << n;
        }
    }
    // Adding any integer: the sum is reduced in 64 bits, in one step.
    struct {
        // The page supplies the starting angle, nDegrees is added to it, and nResult is the
        // reduced sum. Page 2 starts at 90, and INT_MAX counts as 127, so 217 is expected. Page 9
        // with INT_MIN added gives 232 - 128 = 104, although the plain sum of the two stored
        // integers does not fit in 32 bits.
        int nPage;
        int nDegrees;
        int nResult;
    } const cases[] = {
        {4, 90, 0},         {2, 2147483647, 217}, {1, INT_MIN, 232},  {9, INT_MIN, 104},
        {8, 2147483647, 254}, {1, -90, 270},       {1, 450, 90},       {7, 315, 0},
    };
    for (auto const& c : cases) {
        TPagePtr const pPage = PageOf(pInput.get(), c.nPage);
        int const nBefore = pPage->GetRotate();
        EXPECT_TRUE(pPage->Rotate(c.nDegrees));
        EXPECT_EQ(pPage->GetRotate(), c.nResult) << "page " << c.nPage << " + " << c.nDegrees;
        // Looks into the page dictionary too, so that the reduced angle is known to be stored
        // there and not just computed by the getter.
        EXPECT_EQ(pPage->GetPageObject()->GetEntry("Rotate")->GetIntegerValue(), c.nResult);
        // Page 1 serves three cases, so its angle is put back. If the 232 of its first case
        // stayed, adding -90 would end at 142 and not at 270.
        pPage->GetPage()->AsPdfPage().SetRotate(nBefore);
    }
    pInput->Close();
}

TEST(ToolboxPages, BoxesAreSeenAsDisplayed)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "needs the fixtures and pdfinfo";
    std::string const file = Fixture("rotations.pdf");
    TInputPtr const pInput = OpenInput(file);
    ASSERT_TRUE(pInput);
    for (int n = 1; n <= 9; ++n) {
        TPagePtr const pPage = PageOf(pInput.get(), n);
        SInfoBox const crop = PdfInfo(file, n, "CropBox");
        // pdfinfo reports the box unturned, in R. Width and height change places for a quarter
        // turn, while odd angles such as 45 or 127 keep them, in line with the identity matrix
        // checked further down.
        double w = crop.r - crop.l;
        double h = crop.t - crop.b;
        if (crop.rot == 90 || crop.rot == 270)
            std::swap(w, h);
        PDF::CRect box;
        pPage->GetCropBox(box);
        EXPECT_EQ(box.left, 0.0);
        EXPECT_EQ(box.bottom, 0.0);
        EXPECT_DOUBLE_EQ(box.right, w) << "page " << n;
        EXPECT_DOUBLE_EQ(box.top, h) << "page " << n;
    }
    // Crop box (10, 20, 210, 320) turned by 90: L (0, 0) is R (210, 20).
    TPagePtr const p90 = PageOf(pInput.get(), 2);
    PDF::CTransformMatrix m;
    p90->GetLtoRTransform(m);
    RUV::CPoint origin(0, 0);
    // The cast selects the Transform of the RUV base class, which takes the RUV point and changes
    // it in place.
    static_cast<RUV::CTransformMatrix const&>(m).Transform(origin);
    EXPECT_DOUBLE_EQ(origin.x, 210.0);
    EXPECT_DOUBLE_EQ(origin.y, 20.0);
    // The media box (0, 0, 300, 400) in L of that page.
    PDF::CRect media;
    // At 90 degrees, L x = R y - 20 and L y = 210 - R x. The R heights 0 to 400 become x from -20
    // to 380, and the R widths 0 to 300 become y from 210 down to -90, so the edges must be put in
    // order again after the turn.
    p90->GetMediaBox(media);
    EXPECT_DOUBLE_EQ(media.left, -20.0);
    EXPECT_DOUBLE_EQ(media.bottom, -90.0);
    EXPECT_DOUBLE_EQ(media.right, 380.0);
    EXPECT_DOUBLE_EQ(media.top, 210.0);
    // 45 degrees: the identity, no crop offset, yet an origin-anchored crop box.
    TPagePtr const p45 = PageOf(pInput.get(), 7);
    p45->GetLtoRTransform(m);
    EXPECT_TRUE(static_cast<RUV::CTransformMatrix const&>(m).IsIdentity());
    PDF::CRect crop45;
    // Mapping through the identity would keep the offset of the crop box, so the getter has to
    // move the corner to (0, 0) itself and keep the size of 200 x 300.
    p45->GetCropBox(crop45);
    EXPECT_EQ(crop45, PDF::CRect(0, 0, 200, 300));
    pInput->Close();
}

TEST(ToolboxPages, InheritedBoxesAndOwnBoxes)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "needs the fixtures and pdfinfo";
    std::string const file = Fixture("inherited.pdf");
    TInputPtr const pInput = OpenInput(file);
    ASSERT_TRUE(pInput);
    TPagePtr const p1 = PageOf(pInput.get(), 1);
    TPagePtr const p2 = PageOf(pInput.get(), 2);
    // The rotation is tested before the boxes because the expected sizes below rely on it: at 90
    // degrees the width seen is the height pdfinfo reports.
    EXPECT_EQ(p1->GetRotate(), 90);
    EXPECT_EQ(PdfInfo(file, 1, "CropBox").rot, 90);
    PDF::CRect box;
    p1->GetCropBox(box);
    SInfoBox const crop = PdfInfo(file, 1, "CropBox");
    EXPECT_DOUBLE_EQ(box.right, crop.t - crop.b);
    EXPECT_DOUBLE_EQ(box.top, crop.r - crop.l);
    // The bleed box of the page tree node is not the page's own.
    PDF::CRect untouched(1, 2, 3, 4);
    // A getter that returns false must leave the caller's rectangle alone. Four different values
    // make a write to one edge visible.
    EXPECT_FALSE(p1->GetBleedBox(untouched));
    EXPECT_EQ(untouched, PDF::CRect(1, 2, 3, 4));
    EXPECT_FALSE(p1->GetTrimBox(untouched));
    EXPECT_FALSE(p1->GetArtBox(untouched));
    // Own boxes, mapped into L: R (60, 70, 440, 550) of crop (50, 60, 450, 560) at 90.
    ASSERT_TRUE(p2->GetBleedBox(box));
    SInfoBox const bleed = PdfInfo(file, 2, "BleedBox");
    PDF::CTransformMatrix m;
    p2->GetLtoRTransform(m);
    // The matrix leads from L to R, but the box from pdfinfo is in R, so the inverse is needed to
    // get the expected box in L.
    ASSERT_TRUE(m.Invert());
    RUV::CRect expected(bleed.l, bleed.b, bleed.r, bleed.t);
    static_cast<RUV::CTransformMatrix const&>(m).Transform(expected);
    // A small tolerance, because inverting the matrix and transforming the box can each add a
    // rounding error to the expected value.
    EXPECT_NEAR(box.left, expected.left, 1e-9);
    EXPECT_NEAR(box.bottom, expected.bottom, 1e-9);
    EXPECT_NEAR(box.right, expected.right, 1e-9);
    EXPECT_NEAR(box.top, expected.top, 1e-9);
    EXPECT_DOUBLE_EQ(box.left, 10.0);  // 560 - 550
    EXPECT_DOUBLE_EQ(box.bottom, 10.0); // 60 - 50
    EXPECT_TRUE(p2->GetTrimBox(box));
    EXPECT_TRUE(p2->GetArtBox(box));
    // A rotation stored as a huge real reads as a number in range.
    TPagePtr const p3 = PageOf(pInput.get(), 3);
    // The exact angle is left open, as a huge real has no meaningful integer remainder here; the
    // test demands just a value from 0 to 359.
    int const nRotate = p3->GetRotate();
    EXPECT_GE(nRotate, 0);
    EXPECT_LT(nRotate, 360);
    pInput->Close();
}

TEST(ToolboxPages, MarkerAtLTenTenLandsTenPixelsFromTheDisplayedLowerLeftCorner)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs pdftoppm";
    std::string const file = Out("markers.pdf");
    TOutputPtr const pOutput = CreateOutput(file);
    ASSERT_TRUE(pOutput);
    // Turned from 0 by these degrees; the crop box (30, 40, 330, 440) lies off the origin.
    int const turns[] = {0, 90, 180, 270, -90, 450, 810, -450};
    for (int nTurn : turns) {
        TPagePtr const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 400, 500)));
        ASSERT_TRUE(pPage);
        // The order matters: the crop box is given in L while the page is still unturned, then the
        // page is turned, and the marker is built last from the matrix that results.
        ASSERT_TRUE(pPage->SetCropBox(PDF::CRect(30, 40, 330, 440)));
        ASSERT_TRUE(pPage->Rotate(nTurn));
        ASSERT_TRUE(pPage->AddContentStream(Text(MarkerContent(*pPage)).get(), false));
        Append(*pPage);
    }
    ASSERT_TRUE(pOutput->Close());
    EXPECT_TRUE(QpdfClean(file));
    int n = 0;
    for (int nTurn : turns) {
        // Page numbers start at 1 and the pages were appended in the order of the turns, so
        // counting along pairs each image with its angle.
        ++n;
        SImage const image = Render(file, n, Out("marker-" + std::to_string(n)));
        ASSERT_FALSE(image.Empty());
        // In C++ the remainder keeps the sign, so -450 % 360 is -90. Adding 360 and reducing once
        // more gives 270, and the second reduction brings 360 back to 0 for a turn of 0.
        int const r = ((nTurn % 360) + 360) % 360;
        // The crop box is 300 x 400 and one unit becomes one pixel. A quarter turn leaves a
        // remainder of 90 when divided by 180 and swaps the sides.
        EXPECT_EQ(image.nWidth, r % 180 ? 400 : 300) << "turn " << nTurn;
        EXPECT_EQ(image.nHeight, r % 180 ? 300 : 400) << "turn " << nTurn;
        SPixelBox const box = PaintedBox(image);
        EXPECT_EQ(box.left, 10) << "turn " << nTurn;
        EXPECT_EQ(box.right, 20) << "turn " << nTurn;
        // Image rows count down from the top while L counts up from the bottom. In an image 400
        // high, the marker from 10 to 20 covers the rows from 380 to 390.
        EXPECT_EQ(box.bottom, image.nHeight - 10) << "turn " << nTurn;
        EXPECT_EQ(box.top, image.nHeight - 20) << "turn " << nTurn;
    }
}

TEST(ToolboxPages, BoxSettersWorkInL)
{
    std::string const file = Out("setters.pdf");
    TOutputPtr const pOutput = CreateOutput(file);
    ASSERT_TRUE(pOutput);
    TPagePtr const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 300, 400)));
    ASSERT_TRUE(pPage->GetPageObject()->IsLocked());
    // The page has its number before Append is called.
    EXPECT_EQ(pPage->PageNo(), 1);
    ASSERT_TRUE(pPage->Rotate(90));
    // L is 400 wide and 300 high now; a media box set in L lands turned in R.
    ASSERT_TRUE(pPage->SetMediaBox(PDF::CRect(0, 0, 500, 300)));
    // On this page L (x, y) is R (300 - y, x). The L corners (0, 0) and (500, 300) become (300, 0)
    // and (0, 500), which in order give (0, 0, 300, 500).
    PDF::CRect media = pPage->GetPageObject()->GetEntry("MediaBox");
    EXPECT_EQ(media, PDF::CRect(0, 0, 300, 500)) << media.left << " " << media.bottom << " " << media.right << " "
                                                  << media.top;
    Append(*pPage);
    ASSERT_TRUE(pOutput->Close());

    // Pages that are not under construction keep their media box.
    TInputPtr const pInput = OpenInput(file);
    ASSERT_TRUE(pInput);
    TPagePtr const pRead = PageOf(pInput.get(), 1);
    // The same page read back from the finished file belongs to an input document, and there the
    // setter refuses and returns false.
    EXPECT_FALSE(pRead->SetMediaBox(PDF::CRect(0, 0, 10, 10)));
    pInput->Close();
}

TEST(ToolboxPages, OptionalCoordinatesStayAbsent)
{
    std::string const file = Out("optional.pdf");
    TOutputPtr const pOutput = CreateOutput(file);
    ASSERT_TRUE(pOutput);
    TPagePtr const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 300, 400)));
    ASSERT_TRUE(pPage->SetCropBox(PDF::CRect(10, 20, 210, 320)));
    struct {
        // bX and bY say which L coordinates are given, bOutX and bOutY which R coordinates must
        // result. A quarter turn swaps the axes: at 90 degrees a lone L y of 7 yields a lone R x
        // of 210 - 7 = 203. The 0 beside an absent result is a filler and is not compared.
        int nRotate;
        bool bX, bY;
        bool bOutX, bOutY;
        double dX, dY;
    } const cases[] = {
        // L (5, 7) on crop (10, 20, 210, 320).
        {0, true, true, true, true, 15, 27},     {90, true, true, true, true, 203, 25},
        {180, true, true, true, true, 205, 313}, {270, true, true, true, true, 17, 315},
        {90, false, true, true, false, 203, 0},  {90, true, false, false, true, 0, 25},
        {270, false, true, true, false, 17, 0},  {0, false, true, false, true, 0, 27},
        {45, true, true, true, true, 5, 7},      {45, false, false, false, false, 0, 0},
    };
    for (auto const& c : cases) {
        // The angle is set directly, since Rotate would add it to the angle left by the previous
        // case.
        pPage->GetPage()->AsPdfPage().SetRotate(c.nRotate);
        PDF::CObjectPtr pX = c.bX ? Real(5) : PDF::CObjectPtr();
        PDF::CObjectPtr pY = c.bY ? Real(7) : PDF::CObjectPtr();
        pPage->TransformLtoRPreservingNull(pX, pY);
        // Presence is tested before the value, and the value is read just where one is expected,
        // because an absent coordinate is an empty pointer.
        EXPECT_EQ(RUV::IsObjectAddress(pX.get()), c.bOutX) << "rotation " << c.nRotate;
        EXPECT_EQ(RUV::IsObjectAddress(pY.get()), c.bOutY) << "rotation " << c.nRotate;
        if (c.bOutX) {
            EXPECT_TRUE(Near(pX->GetRealValue(), c.dX)) << "rotation " << c.nRotate << " x " << pX->GetRealValue();
        }
        if (c.bOutY) {
            EXPECT_TRUE(Near(pY->GetRealValue(), c.dY)) << "rotation " << c.nRotate << " y " << pY->GetRealValue();
        }
        // And back.
        PDF::TBX::CPage::TransformRtoLPreservingNull(pPage->GetPage()->AsPdfPage(), pX, pY);
        EXPECT_EQ(RUV::IsObjectAddress(pX.get()), c.bX);
        EXPECT_EQ(RUV::IsObjectAddress(pY.get()), c.bY);
        if (c.bX) {
            EXPECT_TRUE(Near(pX->GetRealValue(), 5));
        }
        if (c.bY) {
            EXPECT_TRUE(Near(pY->GetRealValue(), 7));
        }
    }
    Append(*pPage);
    EXPECT_TRUE(pOutput->Close());
}

// The shape of "Contents" of page n: "none", "stream" or "array:k".
std::string ContentsShape(std::string const& file, int n)
{
    // pikepdf counts pages from 0, hence n - 1. print ends its line, so the expected shapes end
    // with a newline.
    return Pike(file, "c = pdf.pages[" + std::to_string(n - 1) +
                          "].obj.get('/Contents')\n"
                          "print('none' if c is None else ('array:%d' % len(c) if isinstance(c, pikepdf.Array) "
                          "else 'stream'))");
}

// The decoded data of stream k of "Contents" of page n (the stream itself for k < 0).
std::string ContentsData(std::string const& file, int n, int k)
{
    // write adds no newline, so the result is exactly the stream's data after its filters are
    // undone. Latin-1 maps each byte to one character, so no byte can make the decoding fail.
    return Pike(file, "c = pdf.pages[" + std::to_string(n - 1) + "].obj.Contents\n" +
                          (k < 0 ? std::string("s = c\n") : "s = c[" + std::to_string(k) + "]\n") +
                          "sys.stdout.write(s.read_bytes().decode('latin-1'))");
}

TEST(ToolboxPages, AppendedStreamsTurnContentsIntoAnArray)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf and python3-pikepdf";
    std::string const file = Out("append.pdf");
    TOutputPtr const pOutput = CreateOutput(file);
    ASSERT_TRUE(pOutput);
    TPagePtr const pOne(pOutput->CreatePage(PDF::CRect(0, 0, 200, 200)));
    TPagePtr const pTwo(pOutput->CreatePage(PDF::CRect(0, 0, 200, 200)));
    // A page without "Contents" takes the stream itself and clears every state bit.
    pOne->SetContentState(CContent::eContentClosed | CContent::eContentNeedsSave);
    // The closed bit does not stop this call, as there is no earlier content that it could
    // protect.
    ASSERT_TRUE(pOne->AddContentStream(Text("0 0 1 rg 10 10 20 20 re f").get(), false));
    EXPECT_EQ(pOne->GetContentState(), 0);
    EXPECT_TRUE(pOne->IsModified());
    ASSERT_TRUE(pTwo->AddContentStream(Text("0 0 1 rg 10 10 20 20 re f").get(), false));
    ASSERT_TRUE(pTwo->AddContentStream(Text("0 1 0 rg 40 40 20 20 re f").get(), false));
    // With true the stream goes in front of the others, so the array order is black, blue, green
    // and the black square is painted first.
    ASSERT_TRUE(pTwo->AddContentStream(Text("0 0 0 rg 70 70 20 20 re f").get(), true));
    Append(*pOne);
    Append(*pTwo);
    ASSERT_TRUE(pOutput->Close());
    std::string check;
    EXPECT_TRUE(QpdfClean(file, &check)) << check;
    EXPECT_EQ(ContentsShape(file, 1), "stream\n");
    EXPECT_EQ(ContentsShape(file, 2), "array:3\n");
    EXPECT_EQ(ContentsData(file, 2, 0), "0 0 0 rg 70 70 20 20 re f");
    EXPECT_EQ(ContentsData(file, 2, 2), "0 1 0 rg 40 40 20 20 re f");
    // Every stream the page got is Flate-encoded.
    EXPECT_EQ(Pike(file, "print(sorted(set(str(s.Filter) for s in pdf.pages[1].obj.Contents)))"),
              "['/FlateDecode']\n");
}

TEST(ToolboxPages, EarlierStateIsIsolatedBeforeAppending)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs pdftoppm, qpdf and python3-pikepdf";
    std::string const file = Out("isolated.pdf");
    TOutputPtr const pOutput = CreateOutput(file);
    ASSERT_TRUE(pOutput);
    // Content that leaves the fill colour red and the matrix scaled, checked once.
    TPagePtr const pChanged(pOutput->CreatePage(PDF::CRect(0, 0, 200, 200)));
    ASSERT_TRUE(pChanged->AddContentStream(Text("1 0 0 rg 2 0 0 2 0 0 cm 0 0 20 20 re f").get(), false));
    // The first stream left the state at 0, which means nothing is pending. Setting the unchecked
    // bit makes the next call inspect the old content, find the changed colour and matrix, and
    // enclose it in a save and a restore.
    pChanged->SetContentState(CContent::eContentUnchecked);
    ASSERT_TRUE(pChanged->AddContentStream(Text("100 100 20 20 re f").get(), false));
    EXPECT_EQ(pChanged->GetContentState(), 0);
    // Content with a save left open is balanced; its state needs no save then.
    TPagePtr const pOpen(pOutput->CreatePage(PDF::CRect(0, 0, 200, 200)));
    ASSERT_TRUE(pOpen->AddContentStream(Text("q 1 0 0 rg 2 0 0 2 0 0 cm 0 0 20 20 re f").get(), false));
    pOpen->SetContentState(CContent::eContentUnchecked);
    // The missing restore takes the graphics state back to what it was before the open save, so
    // the new stream can follow without a save stream in front.
    ASSERT_TRUE(pOpen->AddContentStream(Text("100 100 20 20 re f").get(), false));
    // A restore without a save gets its save in front, and the red stays inside.
    TPagePtr const pRestore(pOutput->CreatePage(PDF::CRect(0, 0, 200, 200)));
    ASSERT_TRUE(pRestore->AddContentStream(Text("Q 1 0 0 rg 2 0 0 2 0 0 cm 0 0 20 20 re f").get(), false));
    pRestore->SetContentState(CContent::eContentUnchecked);
    // Two saves are needed here. The old leading Q uses up the inner one, and the red and the
    // scaling after it then run inside the outer one, which the Q before the new content ends.
    ASSERT_TRUE(pRestore->AddContentStream(Text("100 100 20 20 re f").get(), false));
    Append(*pChanged);
    Append(*pOpen);
    Append(*pRestore);
    ASSERT_TRUE(pOutput->Close());
    std::string check;
    EXPECT_TRUE(QpdfClean(file, &check)) << check;
    // Page 1: [q-stream, old, Q+new]; page 2: [old, Q-stream, new].
    EXPECT_EQ(ContentsShape(file, 1), "array:3\n");
    EXPECT_EQ(ContentsData(file, 1, 0), "q\n");
    EXPECT_EQ(ContentsData(file, 1, 2), "Q\n100 100 20 20 re f");
    EXPECT_EQ(ContentsShape(file, 2), "array:3\n");
    EXPECT_EQ(ContentsData(file, 2, 1), "Q\n");
    // Page 3: [q-stream, balancing q, old, Q+new].
    EXPECT_EQ(ContentsShape(file, 3), "array:4\n");
    EXPECT_EQ(ContentsData(file, 3, 1), "q\n");
    EXPECT_EQ(ContentsData(file, 3, 3), "Q\n100 100 20 20 re f");
    // The shared save stream is one object.
    EXPECT_EQ(Pike(file, "print(pdf.pages[0].obj.Contents[0].objgen[0] > 0)"), "True\n");
    for (int n = 1; n <= 3; ++n) {
        SImage const image = Render(file, n, Out("isolated-" + std::to_string(n)));
        ASSERT_FALSE(image.Empty());
        // The old square: red, scaled to 40 x 40 at the lower left.
        EXPECT_TRUE(image.Red(20, 180)) << "page " << n;
        // The new square: black and unscaled at (100, 100) .. (120, 120).
        EXPECT_TRUE(image.Black(110, 90)) << "page " << n;
        // Had the scaling by 2 leaked, the new square would start at (200, 200), outside the page,
        // and the black test would fail. This point lies away from both squares and must stay
        // empty.
        EXPECT_FALSE(image.Painted(150, 40)) << "page " << n;
    }
}

TEST(ToolboxPages, LargerCropBoxClipsTheContentThere)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs pdftoppm, qpdf and python3-pikepdf";
    std::string const file = Out("cropclip.pdf");
    vorlex_test::CLogCapture log({"rudadu"});
    TOutputPtr const pOutput = CreateOutput(file);
    ASSERT_TRUE(pOutput);
    TPagePtr const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 200, 200)));
    ASSERT_TRUE(pPage->SetCropBox(PDF::CRect(50, 50, 150, 150)));
    // Old content fills the whole media box.
    ASSERT_TRUE(pPage->AddContentStream(Text("1 0 0 rg 0 0 200 200 re f").get(), false));
    // Smaller: nothing changes in the content.
    ASSERT_TRUE(pPage->SetCropBox(PDF::CRect(10, 10, 90, 90)));
    // This has to be asked before the box grows, because the captured log keeps its messages and
    // the same text is expected after the next call.
    EXPECT_FALSE(log.Contains("Page: CropBox increased, clipping content."));
    EXPECT_EQ(pPage->GetContentState(), 0);
    // Larger on one side: the content there is clipped to the present box.
    ASSERT_TRUE(pPage->SetCropBox(PDF::CRect(-60, -60, 80, 80)));
    EXPECT_TRUE(log.Contains("Page: CropBox increased, clipping content."));
    // The clip must not reach content added later. The needs-save bit records this, and the next
    // added stream acts on it by putting q before the clip and Q before the new content.
    EXPECT_EQ(pPage->GetContentState(), CContent::eContentNeedsSave);
    ASSERT_TRUE(pPage->AddContentStream(Text("0 0 0 rg 0 0 20 20 re f").get(), false));
    Append(*pPage);
    ASSERT_TRUE(pOutput->Close());
    std::string check;
    EXPECT_TRUE(QpdfClean(file, &check)) << check;
    // [q, clip, old, Q+new]
    EXPECT_EQ(ContentsShape(file, 1), "array:4\n");
    EXPECT_EQ(ContentsData(file, 1, 0), "q\n");
    // The clip is written in R as corner and size. The box (10, 10, 90, 90) was given in the L of
    // a crop box starting at (50, 50), so it is (60, 60, 140, 140) in R, that is 80 x 80 at (60,
    // 60).
    EXPECT_EQ(ContentsData(file, 1, 1), "60 60 80 80 re\nW\nn");
    EXPECT_EQ(ContentsData(file, 1, 3), "Q\n0 0 0 rg 0 0 20 20 re f");
    // L moves along with the crop box, so the last box counts from (60, 60): 60 - 60 = 0 and 60 +
    // 80 = 140.
    EXPECT_EQ(Pike(file, "print([float(v) for v in pdf.pages[0].obj.CropBox])"), "[0.0, 0.0, 140.0, 140.0]\n");
    SImage const image = Render(file, 1, Out("cropclip"));
    ASSERT_EQ(image.nWidth, 140);
    // Inside the old box the old content shows; outside it only the new content.
    EXPECT_TRUE(image.Red(100, 40));
    // x = 30 lies left of the old box, which began at 60, so the red that once filled the media
    // box must be clipped away here.
    EXPECT_FALSE(image.Painted(30, 40));
    EXPECT_TRUE(image.Black(10, 130));
}

TEST(ToolboxPages, InputPagesAreNotChangedForAPendingCheck)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures need /usr/bin/python3 with reportlab and pikepdf";
    vorlex_test::CLogCapture log({"rudadu"});
    TInputPtr const pInput = OpenInput(Fixture("contents.pdf"));
    ASSERT_TRUE(pInput);
    for (int n : {2, 3, 4}) {
        // Both pending states call for a change to the present content before anything can be
        // added, by balancing it or by enclosing it in a save, and a document that is just being
        // read does not allow that.
        for (int nState : {int(CContent::eContentUnchecked), int(CContent::eContentNeedsSave)}) {
            TPagePtr const pPage = PageOf(pInput.get(), n, nState);
            PDF::CObjectPtr const pBefore = pPage->GetPageObject()->GetEntry("Contents");
            int const nSize = pBefore->GetSize();
            EXPECT_FALSE(pPage->AddContentStream(Text("0 0 0 rg 0 0 1 1 re f").get(), false)) << "page " << n;
            PDF::CObjectPtr const pAfter = pPage->GetPageObject()->GetEntry("Contents");
            // The same pointer and the same size show that the entry was neither replaced nor
            // extended before the call gave up.
            EXPECT_EQ(pAfter.get(), pBefore.get());
            EXPECT_EQ(pAfter->GetSize(), nSize);
            EXPECT_FALSE(pPage->IsModified());
            // The pending bit stays set, so a refused call does not pass the content off as
            // checked.
            EXPECT_EQ(pPage->GetContentState(), nState);
        }
    }
    EXPECT_TRUE(log.Contains("not being written"));
    // Read-only pages answer that they take no content.
    TPagePtr const pClosed = PageOf(pInput.get(), 1);
    EXPECT_FALSE(pClosed->CanAddContentStream(false));
    // With state 0 passed in, the same page accepts content in front, even though it belongs to an
    // input document.
    EXPECT_TRUE(PageOf(pInput.get(), 1, 0)->CanAddContentStream(true));
    pInput->Close();
}

TEST(ToolboxPages, ResourcesAndEquality)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures need /usr/bin/python3 with reportlab and pikepdf";
    TInputPtr const pInput = OpenInput(Fixture("contents.pdf"));
    ASSERT_TRUE(pInput);
    TPagePtr const pA = PageOf(pInput.get(), 1);
    TPagePtr const pB = PageOf(pInput.get(), 1);
    TPagePtr const pC = PageOf(pInput.get(), 2);
    // pA and pB were fetched separately, so equality goes by the page they stand for. The casts
    // choose between the overloads for content and group; a bare nullptr would fit both.
    EXPECT_TRUE(pA->Equals(static_cast<CContent const*>(pB.get())));
    EXPECT_FALSE(pA->Equals(static_cast<CContent const*>(pC.get())));
    EXPECT_FALSE(pA->Equals(static_cast<CContent const*>(nullptr)));
    EXPECT_FALSE(pA->Equals(static_cast<PDF::TBX::CGroup const*>(nullptr)));
    EXPECT_EQ(pA->GetDocument(), pInput.get());
    PDF::CObjectPtr const pResources = pC->CreateResources();
    EXPECT_TRUE(pResources->IsDictionary());
    // A second call returns the dictionary already there. It is also the one in the page's entry,
    // so what a caller adds to it becomes part of the page.
    EXPECT_EQ(pC->CreateResources().get(), pResources.get());
    EXPECT_EQ(pC->GetPageObject()->GetEntry("Resources").get(), pResources.get());
    pInput->Close();
}

TEST(ToolboxPages, PagesWithoutDictionaryReportFailures)
{
    vorlex_test::CLogCapture log({"rudadu", "pdfdoc"});
    // A document that was never created makes pages without dictionary.
    TOutputPtr const pOutput = NewOutput();
    TPagePtr const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 100, 100)));
    // CreatePage hands back an object even when loading fails, so a null test does not reveal the
    // failure; the log and the later calls do.
    ASSERT_TRUE(pPage);
    EXPECT_TRUE(log.Contains("Failed to load page."));
    PDF::CRect box;
    // The getters differ on a page without dictionary: the media box throws, while the crop box
    // comes back as the null rectangle and the rotation as 0.
    EXPECT_THROW(pPage->GetMediaBox(box), RUV::CError);
    EXPECT_TRUE(log.Contains("Unknown error while getting the page media box."));
    pPage->GetCropBox(box);
    EXPECT_EQ(box, PDF::CRect::Null);
    EXPECT_EQ(pPage->GetRotate(), 0);
    EXPECT_FALSE(pPage->Rotate(90));
    EXPECT_FALSE(pPage->SetCropBox(PDF::CRect(0, 0, 1, 1)));
    EXPECT_FALSE(pPage->AddContentStream(Text("0 0 1 1 re f").get(), false));
    EXPECT_FALSE(RUV::IsObjectAddress(pPage->CreateResources().get()));
    // Without a page dictionary there is nothing to compare, so the page does not even equal
    // itself.
    EXPECT_FALSE(pPage->Equals(static_cast<CContent const*>(pPage.get())));
}

} // namespace
