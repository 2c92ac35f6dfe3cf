// Images, XObjects, shadings, circles and inline images of the resource-managing content
// generator: the exact operators, the resources they add, the inline-image length and
// colour-space rules, and a page of them rendered by pdftoppm and mutool identical to a
// hand-written page.
#include "pdfcontentgenex_testutil.h"

#include <duzuru/core/ruvlog.h>

#include <cstdio>

using namespace PDF;
using namespace genextest;
using vorlex_test::HaveTool;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Holds only the entries and no samples, since these tests compare operators. Where a page is
// rendered, the pixels come from the image object in PageFile.
CObjectPtr ImageDict()
{
    return Dict({{"Type", Name("XObject")}, {"Subtype", Name("Image")}, {"Width", Int(2)}, {"Height", Int(2)}});
}

// Centre (100, 100), radius 50, counterclockwise from the rightmost point in four Bézier quarters.
// The control offset is 50 * 0.5522847498 = 27.614237, giving 127.614237492 and 72.3857625085 at
// twelve significant digits. No h is written, because the last curve ends on the starting point.
constexpr char kCircle[] = "150 100 m\n"
                           "150 127.614237492 127.614237492 150 100 150 c\n"
                           "72.3857625085 150 50 127.614237492 50 100 c\n"
                           "50 72.3857625085 72.3857625085 50 100 50 c\n"
                           "127.614237492 50 150 72.3857625085 150 100 c\n";

} // namespace

TEST(ContentGeneratorImage, OperatorsTable)
{
    using Writer = std::function<void(CRun&)>;
    // In the first row the placement 0, 0, 1, 1 is the identity matrix, so no q, cm or Q is
    // expected around Do. Any other placement in the table gets all three.
    struct SCase {
        char const* szName;
        Writer write;
        std::string expected;
    } const cases[] = {
        {"ImageInPlace", [](CRun& r) { EXPECT_TRUE(r.gen.ShowImage(ImageDict(), 0, 0, 1, 1)); }, "/X0 Do\n"},
        {"ImagePlaced", [](CRun& r) { EXPECT_TRUE(r.gen.ShowImage(ImageDict(), 10, 20, 100, 50)); },
         "q\n100 0 0 50 10 20 cm\n/X0 Do\nQ\n"},
        {"ImageAfterPendingState",
         [](CRun& r) {
             // The width is held back until something is drawn, and must come out before q.
             // Written after it, Q would undo the width for everything drawn later.
             r.gen.LineWidth(3);
             r.gen.ShowImage(ImageDict(), 10, 20, 100, 50);
         },
         "3 w\nq\n100 0 0 50 10 20 cm\n/X0 Do\nQ\n"},
        {"ImageEndsTextAndPath",
         [](CRun& r) {
             // Do is not allowed inside a text object or an open path. Move therefore brings out
             // ET first, and ShowImage ends the path with n, which also makes the pending W take
             // effect.
             r.gen.BeginText();
             r.gen.Move(1, 2);
             r.gen.SetClipPath();
             r.gen.ShowImage(ImageDict(), 0, 0, 1, 1);
         },
         "BT\nET\n1 2 m\nW\nn\n/X0 Do\n"},
        {"Circle",
         [](CRun& r) {
             EXPECT_TRUE(r.gen.Circle(100, 100, 50));
             r.gen.FillPath();
         },
         std::string(kCircle) + "f\n"},
        {"CircleOfRadiusZero",
         [](CRun& r) {
             // With radius 0 every point falls on the centre. The first control point then equals
             // the current point, so the shorter v operator replaces c. The four curves are still
             // written, and the path can be stroked.
             r.gen.Circle(5, 5, 0);
             r.gen.StrokePath();
         },
         "5 5 m\n5 5 5 5 v\n5 5 5 5 v\n5 5 5 5 v\n5 5 5 5 v\nS\n"},
        {"MoveInsideAPathDoesNotFlush",
         [](CRun& r) {
             // PDF allows no graphics state operators between building a path and painting it. The
             // width set after the first Move therefore waits: S paints with the old width, and 2
             // w appears only before 1 1 m, where the next path starts.
             r.gen.Move(0, 0);
             r.gen.LineWidth(2);
             r.gen.Move(5, 5);
             r.gen.Line(6, 6);
             r.gen.StrokePath();
             r.gen.Move(1, 1);
             r.gen.Line(2, 2);
             r.gen.StrokePath();
         },
         "0 0 m\n5 5 m\n6 6 l\nS\n2 w\n1 1 m\n2 2 l\nS\n"},
        {"SameXObjectTwice",
         [](CRun& r) {
             // One object is kept for both calls because a resource name belongs to an object: the
             // second call must find X0 again and not add X1.
             CObjectPtr const p = ImageDict();
             EXPECT_TRUE(r.gen.InvokeXObject(p));
             EXPECT_TRUE(r.gen.InvokeXObject(p));
             EXPECT_EQ(r.pResources->GetEntry("XObject")->GetSize(), 1);
         },
         "/X0 Do\n/X0 Do\n"},
        {"XObjectByName", [](CRun& r) { r.gen.InvokeXObject("Fm1"); r.gen.InvokeXObject(static_cast<char const*>(nullptr)); },
         "/Fm1 Do\n"},
        {"ShadingByObjectAndName",
         [](CRun& r) {
             EXPECT_TRUE(r.gen.FillWithShading(Dict({{"ShadingType", Int(2)}})));
             EXPECT_TRUE(r.gen.FillWithShading("Sh9"));
             // A bare nullptr could mean a name or an object, so the type is spelled out to reach
             // each overload. Both refuse and write nothing.
             EXPECT_FALSE(r.gen.FillWithShading(static_cast<char const*>(nullptr)));
             EXPECT_FALSE(r.gen.FillWithShading(CObjectPtr()));
         },
         "/Sh0 sh\n/Sh9 sh\n"},
    };
    // Each row gets its own document and generator, so automatic names restart at X0 and Sh0 and
    // no pending state leaks into the next row.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CNewDocument d;
        CRun r(&d.document);
        c.write(r);
        EXPECT_EQ(r.Text(), c.expected);
    }
}

TEST(ContentGeneratorImage, ResourcesThatCannotBeAddedWriteNothing)
{
    CNewDocument d;
    CRun r(&d.document, false);
    EXPECT_FALSE(r.gen.InvokeXObject(ImageDict()));
    EXPECT_FALSE(r.gen.FillWithShading(Dict({{"ShadingType", Int(2)}})));
    // ShowImage still balances its save.
    EXPECT_TRUE(r.gen.ShowImage(ImageDict(), 1, 2, 3, 4));
    // Without a name for the image there is no Do, yet the matrix is written and ShowImage returns
    // true.
    EXPECT_EQ(r.Text(), "q\n3 0 0 4 1 2 cm\nQ\n");
}

namespace {

// The samples for this image take 2 * 1 * 3 = 6 bytes. L is deliberately 99, so a length copied
// from the caller would show up in the output: the generator must leave it out or write the
// counted one.
CObjectPtr InlineDict(CObjectPtr const& pColorSpace)
{
    return Dict({{"W", Int(2)}, {"H", Int(1)}, {"CS", pColorSpace}, {"BPC", Int(8)}, {"L", Int(99)}});
}

} // namespace

TEST(ContentGeneratorImage, InlineImagesCarryTheirLengthFromPdf20)
{
    std::string const data("\x01\x02\x03\x04\x05\x06", 6);
    struct SCase {
        TPDFCompliance compliance;
        bool bSeekable;
        char const* szExpected;
    } const cases[] = {
        {ePDF17, true, "BI\n/W 2\n/H 1\n/CS /RGB\n/BPC 8\nID\n"},
        {ePDF20, true, "BI\n/W 2\n/H 1\n/CS /RGB\n/BPC 8\n/L 6\nID\n"},
    };
    for (auto const& c : cases) {
        CNewDocument d(c.compliance);
        CRun r(&d.document);
        RUV::CObjectPtr<RUV::CMemoryStream> pData(new RUV::CMemoryStream(data.data(), data.size()));
        EXPECT_TRUE(r.gen.InlineImage(InlineDict(Name("RGB")), pData.get()));
        // The samples go out byte for byte. The newline before EI is a separator and is not
        // counted in /L, which stays 6.
        EXPECT_EQ(r.Text(), std::string(c.szExpected) + data + "\nEI\n");
    }
}

TEST(ContentGeneratorImage, AnIndirectColourSpaceIsWrittenAsItsResourceName)
{
    CNewDocument d;
    // An inline image dictionary cannot hold an indirect reference, so this colour space has to be
    // reached through a name in the ColorSpace resources.
    CObjectPtr const pSpace = d.Indirect(Array({Name("ICCBased"), d.IndirectStream("icc")}));
    CRun r(&d.document);
    RUV::CObjectPtr<RUV::CMemoryStream> pData(new RUV::CMemoryStream("abcdef", 6));
    EXPECT_TRUE(r.gen.InlineImage(InlineDict(pSpace), pData.get()));
    std::string const name = r.NameOf("ColorSpace", pSpace.get());
    // Stops here if the colour space was not registered, as the expected text below is built from
    // its name.
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(r.Text(), "BI\n/W 2\n/H 1\n/CS /" + name + "\n/BPC 8\nID\nabcdef\nEI\n");
}

TEST(ContentGeneratorImage, AnIndirectColourSpaceWithoutResourcesRefusesTheImage)
{
    // Writing /DeviceGray instead would read the RGB samples as gray.
    CNewDocument d;
    CObjectPtr const pSpace = d.Indirect(Array({Name("ICCBased"), d.IndirectStream("icc")}));
    CRun r(&d.document, false);
    RUV::CObjectPtr<RUV::CMemoryStream> pData(new RUV::CMemoryStream("abcdef", 6));
    EXPECT_FALSE(r.gen.InlineImage(InlineDict(pSpace), pData.get()));
    // The refusal has to come before BI is written; otherwise the content would be left with half
    // an inline image.
    EXPECT_EQ(r.Text(), "");
}

// ---------------------------------------------------------------------------------------
// Rendered against a hand-written page

namespace {

// Length counts the data alone, not the newline added before endstream.
std::string StreamObject(std::string const& dict, std::string const& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The references follow the order of this list: page 3, image 4, form 5, shading 6, content 7.
// Inserting an object means renumbering them. The image is four RGB pixels, 12 bytes or 24 hex
// digits: red, green, blue and yellow.
std::string PageFile(std::string const& content, std::string const& version)
{
    return MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 500] /Resources << /XObject << /Im1 4 0 R "
                    "/Fm1 5 0 R >> /Shading << /Sh1 6 0 R >> >> /Contents 7 0 R >>",
                    StreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                                 "/BitsPerComponent 8 /Filter /ASCIIHexDecode",
                                 "FF000000FF000000FFFFFF00>"),
                    StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "0 0 1 rg 0 0 50 50 re f"),
                    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 "
                    "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
                    StreamObject("", content)},
                   version);
}

} // namespace

TEST(ContentGeneratorImage, RendersAsTheHandWrittenPage)
{
    for (char const* szTool : {"qpdf", "pdftoppm", "mutool", "compare"})
        if (!HaveTool(szTool))
            GTEST_SKIP() << szTool << " is not installed";
    CNewDocument d;
    CRun r(&d.document);
    // These three objects only let the generator look up names. Im1, Fm1 and Sh1 must match the
    // resource names in PageFile, which holds what is really drawn.
    CObjectPtr const pImage = ImageDict();
    CObjectPtr const pForm = Dict({{"Subtype", Name("Form")}});
    CObjectPtr const pShading = Dict({{"ShadingType", Int(2)}});
    // The resources the page has: the generator names the same objects the same way.
    r.pResources->AddEntry("XObject", Dict({{"Im1", pImage}, {"Fm1", pForm}}));
    r.pResources->AddEntry("Shading", Dict({{"Sh1", pShading}}));
    r.gen.ShowImage(pImage, 10, 20, 100, 50);
    r.gen.Save();
    r.gen.CTM(CTransformMatrix(1, 0, 0, 1, 200, 200));
    r.gen.InvokeXObject(pForm);
    r.gen.Restore();
    r.gen.Save();
    r.gen.CTM(CTransformMatrix(1, 0, 0, 1, 300, 100));
    // sh paints the whole clip area, so the rectangle is made the clip and ended with n first. The
    // shading runs from x 0 to 100 but has no vertical limit of its own.
    r.gen.Rectangle(0, 0, 100, 100);
    r.gen.SetClipPath();
    r.gen.EndNoPaintPath();
    r.gen.FillWithShading(pShading);
    r.gen.Restore();
    r.gen.Circle(400, 400, 60);
    r.gen.FillPath();
    std::string const ours = r.Text();
    // Spacing and number of decimals differ from the generator's output, so the two pages are
    // compared as pixels and not as text.
    std::string const reference = "q 100 0 0 50 10 20 cm /Im1 Do Q\n"
                                  "q 1 0 0 1 200 200 cm /Fm1 Do Q\n"
                                  "q 1 0 0 1 300 100 cm 0 0 100 100 re W n /Sh1 sh Q\n"
                                  "460 400 m 460 433.137085 433.137085 460 400 460 c\n"
                                  "366.862915 460 340 433.137085 340 400 c\n"
                                  "340 366.862915 366.862915 340 400 340 c\n"
                                  "433.137085 340 460 366.862915 460 400 c f\n";
    std::string const dir = vorlex_test::NewScratchFolder("genex-image");
    vorlex_test::WriteFile(dir + "/ours.pdf", PageFile(ours, "1.7"));
    vorlex_test::WriteFile(dir + "/ref.pdf", PageFile(reference, "1.7"));
    int status = 0;
    std::string const check = RunCommand("qpdf --check " + ShellQuote(dir + "/ours.pdf") + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(ReparseReports(dir + "/ours.pdf", ours), "");
    // At 72 dpi one point is one pixel. pdftoppm adds .png itself, and -singlefile keeps a page
    // number out of the name; mutool takes the full file name.
    for (char const* szName : {"ours", "ref"}) {
        std::string const base = dir + "/" + szName;
        RunCommand("pdftoppm -r 72 -png -singlefile " + ShellQuote(base + ".pdf") + " " + ShellQuote(base + "-p"));
        RunCommand("mutool draw -q -r 72 -o " + ShellQuote(base + "-m.png") + " " + ShellQuote(base + ".pdf") +
                   " 2>/dev/null");
    }
    for (char const* szSuffix : {"-p.png", "-m.png"}) {
        // compare prints the number of differing pixels on stderr, hence the redirection, and
        // null: discards the difference picture. An error message does not start with 0, so a
        // missing picture fails too.
        std::string const diff = RunCommand("compare -metric AE " + ShellQuote(dir + "/ours" + szSuffix) + " " +
                                                ShellQuote(dir + "/ref" + szSuffix) + " null: 2>&1",
                                            &status);
        EXPECT_EQ(diff.substr(0, 1), "0") << szSuffix << ": " << diff;
    }
    RunCommand("rm -rf " + ShellQuote(dir));
}

TEST(ContentGeneratorImage, InlineImageLengthOnlyInPdf20Files)
{
    if (!HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    for (TPDFCompliance compliance : {ePDF17, ePDF20}) {
        CNewDocument d(compliance);
        CRun r(&d.document);
        // One red pixel in hex. /L counts the encoded bytes including the closing >, so 7 and not
        // the 3 decoded ones.
        RUV::CObjectPtr<RUV::CMemoryStream> pData(new RUV::CMemoryStream("FF0000>", 7));
        r.gen.Save();
        // An image fills the unit square, so this matrix makes it 100 by 100 points.
        r.gen.CTM(CTransformMatrix(100, 0, 0, 100, 0, 0));
        r.gen.InlineImage(Dict({{"W", Int(1)}, {"H", Int(1)}, {"CS", Name("RGB")}, {"BPC", Int(8)}, {"F", Name("AHx")}}),
                          pData.get());
        r.gen.Restore();
        std::string const content = r.Text();
        bool const b20 = compliance == ePDF20;
        EXPECT_EQ(content.find("/L 7\n") != std::string::npos, b20) << content;
        std::string const path = vorlex_test::ScratchPath(b20 ? "genex-inline20.pdf" : "genex-inline17.pdf");
        // The file version follows the compliance level, so qpdf checks /L in a 2.0 file and its
        // absence in a 1.7 file.
        vorlex_test::WriteFile(path, PageFile(content, b20 ? "2.0" : "1.7"));
        int status = 0;
        std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        std::remove(path.c_str());
    }
}
