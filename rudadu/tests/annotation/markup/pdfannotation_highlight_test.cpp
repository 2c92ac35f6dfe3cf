// The document's one-call highlight: page numbers that name no page create nothing, the
// rectangle goes from the shown page (crop box, rotation) into page space, the entries and
// the Multiply appearance are as made, and on pages turned 0, 90, 180 and 270 degrees with
// an offset crop box poppler paints the highlight exactly on the asked rectangle while the
// text below reads as before.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

std::string Box(CRect const& r)
{
    char sz[128];
    std::snprintf(sz, sizeof sz, "%g %g %g %g", r.left, r.bottom, r.right, r.top);
    return sz;
}

std::string Decoded(CObjectPtr const& pStream)
{
    CByteStreamPtr const pData = pStream->GetDecodedStream();
    std::string out;
    unsigned char buffer[512];
    for (uint64_t n; pData.IsValid() && (n = pData->Read(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    return out;
}

// One page per rotation, media box 612 by 792, crop box [100 100 500 700], a line of
// Helvetica text at (150, 400) of page space.
std::string TurnedPages(std::vector<int> const& rotations)
{
    std::string kids;
    for (size_t i = 0; i < rotations.size(); ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                            std::to_string(rotations.size()) + " >>",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string const text = "BT /F1 24 Tf 150 400 Td (Highlight me) Tj ET\n";
    for (size_t i = 0; i < rotations.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [100 100 500 700] /Rotate " +
                          std::to_string(rotations[i]) + " /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                          std::to_string(5 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "endstream");
    }
    return pdfdoctest::MakePdf(objects);
}

struct SOpened {
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    CByteStreamPtr pStream;
};

} // namespace

// Page numbers 0, negative and past the end give null and leave the file as it was.
TEST(PdfAnnotationHighlight, NoPageNoHighlight)
{
    std::string const path = vorlex_test::ScratchPath("highlight-none.pdf");
    std::string const original = TurnedPages({0, 90});
    vorlex_test::WriteFile(path, original);
    {
        SOpened opened;
        opened.pStream = pdfdoctest::ReadWriteStream(path);
        ASSERT_TRUE(opened.document.Open(opened.pStream.get(), CTextString(), true));
        CRect rect(0, 0, 50, 20);
        CColor color = CColor::CreateRgbColor(1, 1, 0);
        for (int n : {0, -1, -100, 3, 1000})
            EXPECT_EQ(opened.document.CreateAnnotationHighlight(n, rect, color, 4, PDF::CString("c"),
                                                                PDF::CString("t")),
                      nullptr)
                << n;
        EXPECT_EQ(opened.document.GetPage(1).GetAnnotCount(), 0);
        EXPECT_EQ(opened.document.GetPage(2).GetAnnotCount(), 0);
        EXPECT_FALSE(opened.document.IsModified());
        opened.document.Close();
    }
    EXPECT_EQ(vorlex_test::ReadFile(path), original);

    // A created document without pages has none either.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument created(&handler);
    ASSERT_TRUE(created.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0, nullptr,
                               nullptr, PDF::CString(), false));
    CRect rect(0, 0, 50, 20);
    CColor color = CColor::CreateRgbColor(1, 1, 0);
    EXPECT_EQ(created.CreateAnnotationHighlight(1, rect, color, 4, PDF::CString(), PDF::CString()), nullptr);
}

// The entries and the appearance on an upright and a turned page with an offset crop box.
TEST(PdfAnnotationHighlight, EntriesAndAppearance)
{
    std::string const path = vorlex_test::ScratchPath("highlight-entries.pdf");
    vorlex_test::WriteFile(path, TurnedPages({0, 90}));
    SOpened opened;
    opened.pStream = pdfdoctest::ReadStream(path);
    ASSERT_TRUE(opened.document.Open(opened.pStream.get(), CTextString(), false));
    CRect rect(0, 0, 50, 20);
    CColor color = CColor::CreateRgbColor(1, 0.5, 0);
    CHighlightAnnotation* const pUpright =
        opened.document.CreateAnnotationHighlight(1, rect, color, 4, PDF::CString("Look"), PDF::CString("Me"));
    ASSERT_NE(pUpright, nullptr);
    EXPECT_EQ(Box(pUpright->GetRect()), "100 100 150 120");
    EXPECT_EQ(pUpright->GetFlags(), 4);
    EXPECT_EQ(pUpright->GetColor(), color);
    EXPECT_EQ(pUpright->GetContents().ToStringView(), "Look");
    EXPECT_EQ(pUpright->GetTextLabel().ToStringView(), "Me");
    std::vector<double> const quads(pUpright->GetQuadPoints().begin(), pUpright->GetQuadPoints().end());
    EXPECT_EQ(quads, (std::vector<double>{100, 120, 150, 120, 100, 100, 150, 100}));
    PDF::CPage const page = opened.document.GetPage(1);
    ASSERT_EQ(page.GetAnnotCount(), 1);
    EXPECT_EQ(page.GetAnnot(0), pUpright);
    CObjectPtr const pDictionary(pUpright->GetObject());
    ASSERT_TRUE(RUV::IsObjectAddress(pDictionary.get()));
    EXPECT_TRUE(pDictionary->GetEntry("Subtype")->NameIs("Highlight"));
    EXPECT_EQ(pDictionary->GetEntry("QuadPoints")->GetSize(), 8);

    CObjectPtr const pForm = pUpright->GetAppearance(eAnnotAPNormal, nullptr);
    ASSERT_TRUE(RUV::IsObjectAddress(pForm.get()));
    EXPECT_EQ(Box(CRect(pForm->GetEntry("BBox"))), "0 0 50 20");
    EXPECT_TRUE(pForm->GetEntry("Filter")->NameIs("FlateDecode"));
    CObjectPtr const pStates = pForm->GetEntry("Resources")->GetEntry("ExtGState");
    ASSERT_EQ(pStates->GetSize(), 1);
    std::string const state = pStates->GetKey(pStates->GetBegin());
    EXPECT_TRUE(pStates->GetEntry(state.c_str())->GetEntry("BM")->NameIs("Multiply"));
    EXPECT_EQ(Decoded(pForm), "/" + state + " gs\n1 0.5 0 rg\n0 0 m\n50 0 l\n50 20 l\n0 20 l\nh\nf\n");

    // Turned a quarter: the rectangle is turned into page space, the box takes its size.
    CHighlightAnnotation* const pTurned =
        opened.document.CreateAnnotationHighlight(2, rect, color, 0, PDF::CString(), PDF::CString());
    ASSERT_NE(pTurned, nullptr);
    // Shown 600 wide and 400 high: its lower-left corner is the crop box's lower right.
    EXPECT_EQ(Box(pTurned->GetRect()), "480 100 500 150");
    CObjectPtr const pTurnedForm = pTurned->GetAppearance(eAnnotAPNormal, nullptr);
    EXPECT_EQ(Box(CRect(pTurnedForm->GetEntry("BBox"))), "0 0 20 50");
    // Each form has its own resources.
    EXPECT_NE(pTurnedForm->GetEntry("Resources").get(), pForm->GetEntry("Resources").get());
}

// On pages turned 0, 90, 180 and 270 degrees with the crop box at (100, 100): poppler's
// yellow pixels lie on the asked rectangle of the shown page and fill it, the text below
// stays as pdftotext read it, qpdf finds the file clean, and mupdf draws the same.
TEST(PdfAnnotationHighlight, TurnedPagesPaintTheAskedRectangle)
{
    for (char const* szTool : {"pdftoppm", "pdftotext", "qpdf", "mutool"})
        if (!vorlex_test::HaveTool(szTool))
            GTEST_SKIP() << szTool << " missing";
    if (RunCommand("/usr/bin/python3 -c 'import PIL' 2>&1; echo $?").find('0') != 0)
        GTEST_SKIP() << "PIL missing";
    std::string const dir = vorlex_test::NewScratchFolder("highlight");
    std::string const original = dir + "/original.pdf";
    std::string const path = dir + "/highlighted.pdf";
    int const aRotations[] = {0, 90, 180, 270};
    vorlex_test::WriteFile(original, TurnedPages({0, 90, 180, 270}));
    vorlex_test::WriteFile(path, vorlex_test::ReadFile(original));
    // The asked rectangles in the shown page's coordinates: over the text line (page space
    // x 140 to 320, y 390 to 425), found by the forward conversion.
    std::vector<CRect> asked;
    {
        SOpened opened;
        opened.pStream = pdfdoctest::ReadWriteStream(path);
        ASSERT_TRUE(opened.document.Open(opened.pStream.get(), CTextString(), true));
        for (int n = 1; n <= 4; ++n) {
            PDF::CPage const page = opened.document.GetPage(n);
            CRect shown;
            page.ConvertRect(CRect(140, 390, 320, 425), shown, false);
            asked.push_back(shown);
            CColor color = CColor::CreateRgbColor(1, 1, 0);
            ASSERT_NE(opened.document.CreateAnnotationHighlight(n, shown, color, 4, PDF::CString("Seen"),
                                                                PDF::CString("Reader")),
                      nullptr)
                << n;
        }
        ASSERT_TRUE(opened.document.Close()) << opened.handler.Dump();
    }
    std::string out;
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    EXPECT_EQ(RunCommand("pdftotext " + ShellQuote(path) + " -"), RunCommand("pdftotext " + ShellQuote(original) + " -"));
    EXPECT_NE(RunCommand("pdftotext " + ShellQuote(path) + " -").find("Highlight me"), std::string::npos);

    // At 72 dpi one pixel is one point of the shown page; y runs down from its top.
    std::string const script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
x1, y1, x2, y2 = map(float, sys.argv[2:6])
w, h = im.size
inside = covered = outside = dark = 0
for py in range(h):
    for px in range(w):
        r, g, b = im.getpixel((px, py))
        vx, vy = px + 0.5, h - py - 0.5
        within = x1 <= vx <= x2 and y1 <= vy <= y2
        near = x1 - 1 <= vx <= x2 + 1 and y1 - 1 <= vy <= y2 + 1
        is_yellow = r > 200 and g > 200 and b < 80
        if within:
            inside += 1
            covered += b < 128
            dark += r < 100 and g < 100 and b < 100
        elif is_yellow and not near:
            outside += 1
print(w, h, inside, covered, dark, outside)
)";
    vorlex_test::WriteFile(dir + "/measure.py", script);
    for (int n = 1; n <= 4; ++n) {
        CRect const& r = asked[static_cast<size_t>(n - 1)];
        for (char const* szRenderer : {"poppler", "mupdf"}) {
            std::string const png = dir + "/" + szRenderer + "-" + std::to_string(n) + ".png";
            if (std::string(szRenderer) == "poppler")
                RunCommand("pdftoppm -cropbox -r 72 -png -singlefile -f " + std::to_string(n) + " -l " + std::to_string(n) +
                           " " + ShellQuote(path) + " " + ShellQuote(png.substr(0, png.size() - 4)));
            else
                RunCommand("mutool draw -q -r 72 -o " + ShellQuote(png) + " " + ShellQuote(path) + " " +
                           std::to_string(n) + " 2>&1");
            std::string const measured =
                RunCommand("/usr/bin/python3 " + ShellQuote(dir + "/measure.py") + " " + ShellQuote(png) + " " +
                           std::to_string(r.left) + " " + std::to_string(r.bottom) + " " + std::to_string(r.right) +
                           " " + std::to_string(r.top));
            int w = 0, h = 0;
            long nInside = 0, nCovered = 0, nDark = 0, nOutside = -1;
            ASSERT_EQ(std::sscanf(measured.c_str(), "%d %d %ld %ld %ld %ld", &w, &h, &nInside, &nCovered, &nDark,
                                  &nOutside),
                      6)
                << measured;
            bool const bQuarter = aRotations[n - 1] % 180 != 0;
            EXPECT_EQ(w, bQuarter ? 600 : 400) << szRenderer << " page " << n;
            EXPECT_EQ(h, bQuarter ? 400 : 600) << szRenderer << " page " << n;
            // Covered everywhere (yellow, or the glyphs Multiply keeps dark, and their edges).
            EXPECT_GT(nDark, 100) << szRenderer << " page " << n << ": " << measured;
            EXPECT_GE(nCovered, nInside * 98 / 100) << szRenderer << " page " << n << ": " << measured;
            EXPECT_EQ(nOutside, 0) << szRenderer << " page " << n << ": " << measured;
        }
    }
}
