// The creator's images: JPEG, PNG and TIFF files written by Pillow (pdfcreator_fixtures.py)
// made into image XObjects and stencil masks, painted on a page and listed by pdfimages;
// the colour conversion of PDF/A documents, the soft mask of a PDF/A-1 document made a
// dithered stencil mask (checked with numpy, pdfcreator_maskcheck.py), the refusals of
// CreateImageMask, and the first page of a multi-page file.
#include <rudadu/creator/pdfcreator.h>

#include "pdfcreator_testutil.h"

#include <libdoc/doccolorspace.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using pdfcreatortest::CNewDocument;

namespace {

// The fixtures, made once per test program.
std::string const& Fixtures()
{
    // The lambda runs at the first call, since a static local is initialised once; later calls
    // hand back the same folder. What the script prints is dropped here, so a script that failed
    // shows itself by the files it did not write.
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("creator-images");
        vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfcreator_fixtures.py") +
                                " " + vorlex_test::ShellQuote(folder) + " 2>&1");
        return folder;
    }();
    return dir;
}

// One file stands for the whole set: an empty or unreadable rgb.jpg counts as no fixtures. The
// tests ask this first and skip, because File would otherwise pass empty bytes to the creator.
bool HaveFixtures()
{
    return !vorlex_test::ReadFile(Fixtures() + "/rgb.jpg").empty();
}

// Reads the file anew at each call, so two images made from one file do not share a read position.
CByteStreamPtr File(std::string const& name)
{
    std::string const bytes = vorlex_test::ReadFile(Fixtures() + "/" + name);
    return CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// Paints each image on page 1, side by side.
void Paint(CDocument& document, std::vector<CImage> const& images)
{
    // Takes the first entry of Kids as the page itself, which holds as long as the page tree has
    // no intermediate node in that place.
    CObjectPtr const pPage = document.GetCatalog()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
    CObjectPtr const pXObjects(new CDictionaryObject());
    std::string content;
    for (size_t i = 0; i < images.size(); ++i) {
        // The same name goes into the resource dictionary and the content stream; if the two
        // differed, Do would find no image.
        std::string const name = "Im" + std::to_string(i);
        pXObjects->AddEntry(name.c_str(), images[i]);
        // An image fills the unit square, so the matrix makes it 50 by 50 points with its left
        // edge at 10 + 60 * i: image 0 at 10, image 1 at 70, image 8 at 490. The q and Q pair
        // undoes the matrix, or the shifts would add up from image to image.
        content += "q 50 0 0 50 " + std::to_string(10 + 60 * i) + " 700 cm /" + name + " Do Q\n";
    }
    CObjectPtr const pResources(new CDictionaryObject());
    pResources->AddEntry("XObject", pXObjects);
    pPage->AddEntry("Resources", pResources);
    // The contents must be an indirect object of its own, as PDF allows no stream inside an object
    // stream.
    CObjectPtr const pContent = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    // The filter is released when Paint returns, and so before a caller writes the document.
    CByteStreamPtr const pFilter = pContent->GetEncodeFilter("FlateDecode", CObjectPtr());
    pFilter->WriteAll(reinterpret_cast<unsigned char const*>(content.data()), content.size());
    pPage->AddEntry("Contents", pContent);
}

// The rows of "pdfimages -list" after its header: type, width, height, colour, bpc.
std::vector<std::string> ImageList(std::string const& path)
{
    std::istringstream lines(vorlex_test::RunCommand("pdfimages -list " + vorlex_test::ShellQuote(path)));
    std::vector<std::string> rows;
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        // Skips the column titles and the line of dashes below them.
        if (n++ < 2)
            continue;
        std::istringstream fields(line);
        std::string page, num, type, width, height, color, comp, bpc;
        // Reads the leading eight columns and leaves the rest of the line. A line starting "1 0
        // image 64 48 gray 1 8" becomes "image 64x48 gray 1 8"; a stencil has "-" as its colour.
        fields >> page >> num >> type >> width >> height >> color >> comp >> bpc;
        rows.push_back(type + " " + width + "x" + height + " " + color + " " + comp + " " + bpc);
    }
    return rows;
}

// Gives the family of the colour space: a device space is a plain name, the others are arrays led
// by their name, so [/Indexed base ...] gives "Indexed". Anything else gives the empty string,
// which fails the comparisons in the tests.
std::string ColorSpaceName(CImage& image)
{
    CObjectPtr const pSpace = image->GetEntry("ColorSpace");
    if (pSpace->IsName())
        return pSpace->GetName();
    if (pSpace->IsArray() && pSpace->GetAt(0)->IsName())
        return pSpace->GetAt(0)->GetName();
    return "";
}

} // namespace

TEST(PdfCreatorImage, ImageFilesBecomeXObjects)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "Pillow or numpy missing at /usr/bin/python3";
    CNewDocument<> doc;
    std::vector<CImage> images;
    // The order matters: the checks below pick images by index (1 is rgb.jpg, 4 alpha.png, 6
    // pages.tif), and the expected rows follow it.
    for (char const* szName : {"gray.jpg", "rgb.jpg", "cmyk.jpg", "palette.png", "alpha.png", "bitonal.tif", "pages.tif"}) {
        // The temporary stream from File lives until the end of this statement, long enough for
        // the call to read it.
        CImage image = doc.creator.CreateImage(File(szName).get());
        ASSERT_TRUE(RUV::IsObjectAddress(image.get())) << szName;
        EXPECT_EQ(image->GetObjStmCategory(), eObjStmCategoryNone) << szName;
        images.push_back(image);
    }
    EXPECT_EQ(ColorSpaceName(images[1]), "DeviceRGB");
    // Opacity in steps needs the soft mask; Mask would hold a stencil or a colour key.
    EXPECT_TRUE(RUV::IsObjectAddress(images[4]->GetEntry("SMask").get()));
    EXPECT_FALSE(RUV::IsObjectAddress(images[4]->GetEntry("Mask").get()));
    // The first page of a file of two.
    EXPECT_EQ(images[6].GetWidth(), 64);
    EXPECT_EQ(images[6].GetHeight(), 48);
    CImage mask = doc.creator.CreateImageMask(File("bitonal.tif").get());
    ASSERT_TRUE(RUV::IsObjectAddress(mask.get()));
    EXPECT_TRUE(mask.IsImageMask());
    // A stencil takes the current colour when painted, so PDF forbids it a ColorSpace.
    EXPECT_FALSE(RUV::IsObjectAddress(mask->GetEntry("ColorSpace").get()));
    CImage maskPng = doc.creator.CreateImageMask(File("gray1.png").get());
    ASSERT_TRUE(RUV::IsObjectAddress(maskPng.get()));
    images.push_back(mask);
    images.push_back(maskPng);
    Paint(doc.creator, images);

    // Written before the tools are looked for, so the writing is exercised even where the rows
    // cannot be checked.
    std::string const path = doc.Write("images.pdf");
    if (!vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("pdfimages"))
        GTEST_SKIP() << "qpdf or pdfimages missing";
    pdfcreatortest::ExpectClean(path);
    // Nine images give ten rows, because alpha.png is listed with its soft mask right after it.
    // The rows after that are therefore one ahead of the image index: bitonal.tif is image 5 but
    // row 6.
    std::vector<std::string> const expected = {
        "image 64x48 gray 1 8",  "image 64x48 rgb 3 8",     "image 64x48 cmyk 4 8", "image 64x48 index 1 8",
        "image 64x48 rgb 3 8",   "smask 64x48 gray 1 8",    "image 64x48 gray 1 1", "image 64x48 gray 1 1",
        "stencil 64x48 - 1 1",   "stencil 64x48 - 1 1",
    };
    EXPECT_EQ(ImageList(path), expected);
}

TEST(PdfCreatorImage, ImageMaskRefusals)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "Pillow or numpy missing at /usr/bin/python3";
    CNewDocument<> doc;
    // A refusal is an empty image, not an exception. The file gray1.png passes in the test above,
    // while gray1-trns.png must fail here.
    for (char const* szName : {"gray8.png", "rgb.jpg", "palette.png", "gray1-trns.png", "alpha.png"}) {
        CImage const image = doc.creator.CreateImageMask(File(szName).get());
        EXPECT_FALSE(RUV::IsObjectAddress(image.get())) << szName;
    }
    // 15 is the length of the text without its closing zero.
    RUV::CObjectPtr<RUV::CMemoryStream> const pJunk(new RUV::CMemoryStream("no image at all", 15));
    EXPECT_FALSE(RUV::IsObjectAddress(doc.creator.CreateImageMask(pJunk.get()).get()));
    EXPECT_FALSE(RUV::IsObjectAddress(doc.creator.CreateImage(pJunk.get()).get()));
    // The refused calls must leave nothing in the document that qpdf objects to.
    std::string const path = doc.Write("refusals.pdf");
    if (vorlex_test::HaveTool("qpdf"))
        pdfcreatortest::ExpectClean(path);
}

// PDF/A documents: the colours become the apt spaces; PDF/A-1 turns the soft mask into a
// dithered stencil mask, PDF/A-2 keeps it.
TEST(PdfCreatorImage, PDFAColoursAndMasks)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "Pillow or numpy missing at /usr/bin/python3";
    struct SCase {
        TPDFCompliance compliance;
        char const* szName;
    };
    for (SCase const& c : {SCase{ePDFA1b, "a1b"}, SCase{ePDFA2b, "a2b"}}) {
        SCOPED_TRACE(c.szName);
        CNewDocument<> doc(c.compliance);
        // Kept to be compared by address below: the images must refer to this very space object,
        // not to an equal copy.
        CColorSpace* const pAptRGB = doc.creator.CreateAptDeviceColorSpace(DOC::CColorSpace::eDeviceRGB);
        ASSERT_NE(pAptRGB, nullptr);
        CImage rgb = doc.creator.CreateImage(File("rgb.jpg").get());
        CImage gray = doc.creator.CreateImage(File("gray.jpg").get());
        CImage cmyk = doc.creator.CreateImage(File("cmyk.jpg").get());
        CImage palette = doc.creator.CreateImage(File("palette.png").get());
        CImage alpha = doc.creator.CreateImage(File("alpha.png").get());
        CImage bitonal = doc.creator.CreateImage(File("bitonal.tif").get());
        for (CImage* p : {&rgb, &gray, &cmyk, &palette, &alpha, &bitonal})
            ASSERT_TRUE(RUV::IsObjectAddress(p->get()));
        EXPECT_EQ(rgb->GetEntry("ColorSpace").get(), pAptRGB->GetObject().get());
        EXPECT_EQ(ColorSpaceName(rgb), "CalRGB");
        EXPECT_EQ(ColorSpaceName(gray), "CalGray");
        EXPECT_EQ(ColorSpaceName(cmyk), "ICCBased");
        EXPECT_EQ(ColorSpaceName(palette), "Indexed");
        // An Indexed array is [/Indexed base hival lookup], so element 1 is the base space, which
        // must be the shared RGB space too.
        EXPECT_EQ(palette->GetEntry("ColorSpace")->GetAt(1).get(), pAptRGB->GetObject().get());
        EXPECT_EQ(ColorSpaceName(bitonal), "CalGray");
        // Stays 0 for PDF/A-2, which switches off the comparison at the end of the loop. Object 0
        // heads the free list in a PDF, so no real mask has that number.
        int nMask = 0;
        if (c.compliance == ePDFA1b) {
            EXPECT_FALSE(RUV::IsObjectAddress(alpha->GetEntry("SMask").get()));
            CObjectPtr const pMask = alpha->GetEntry("Mask");
            // Mask may also be an array of colour key ranges; a reference points to a stencil
            // stream.
            ASSERT_TRUE(pMask->IsReference());
            EXPECT_TRUE(pMask->GetEntry("ImageMask")->GetBooleanValue());
            EXPECT_EQ(pMask->GetEntry("BitsPerComponent")->GetIntegerValue(), 1);
            EXPECT_FALSE(RUV::IsObjectAddress(pMask->GetEntry("ColorSpace").get()));
            // Without Decode the default [0 1] holds: a sample of 0 paints and a sample of 1
            // leaves the page as it is.
            EXPECT_FALSE(RUV::IsObjectAddress(pMask->GetEntry("Decode").get()));
            nMask = pMask->GetObjNumber();
        } else {
            EXPECT_TRUE(RUV::IsObjectAddress(alpha->GetEntry("SMask").get()));
            EXPECT_FALSE(RUV::IsObjectAddress(alpha->GetEntry("Mask").get()));
        }
        // This order fixes the row numbers below: alpha is row 4, its mask row 5, and bitonal
        // follows as row 6.
        Paint(doc.creator, {rgb, gray, cmyk, palette, alpha, bitonal});
        std::string const path = doc.Write(std::string("pdfa-") + c.szName + ".pdf");
        if (!vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("pdfimages"))
            GTEST_SKIP() << "qpdf or pdfimages missing";
        pdfcreatortest::ExpectClean(path);
        std::vector<std::string> const rows = ImageList(path);
        // Must stop the test when rows are lacking, as the lines below index up to 6.
        ASSERT_GE(rows.size(), 7u);
        EXPECT_EQ(rows[0], "image 64x48 rgb 3 8");
        EXPECT_EQ(rows[1], "image 64x48 gray 1 8");
        EXPECT_EQ(rows[2], "image 64x48 icc 4 8");
        EXPECT_EQ(rows[3], "image 64x48 index 1 8");
        EXPECT_EQ(rows[4], "image 64x48 rgb 3 8");
        // pdfimages says "mask" for a stencil attached to an image, and "stencil" for one painted
        // by itself, as in the first test.
        EXPECT_EQ(rows[5], c.compliance == ePDFA1b ? "mask 64x48 - 1 1" : "smask 64x48 gray 1 8");
        EXPECT_EQ(rows[6], "image 64x48 gray 1 1");
        if (nMask) {
            std::string const bits = path + ".mask";
            // Extracts the decoded bits of the mask. The number was taken before the file was
            // written, so this relies on the writer keeping object numbers.
            vorlex_test::RunCommand("qpdf --show-object=" + std::to_string(nMask) + " --filtered-stream-data " +
                                    vorlex_test::ShellQuote(path) + " > " + vorlex_test::ShellQuote(bits));
            std::string const verdict = vorlex_test::RunCommand(
                "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfcreator_maskcheck.py") +
                " " + vorlex_test::ShellQuote(bits) + " " + vorlex_test::ShellQuote(Fixtures() + "/alpha.npy"));
            // Both starting values would fail the expectations below, so a value that was not read
            // cannot pass for a good one.
            double dWorst = 1;
            int nWrong = -1;
            // Both numbers must be read: "wrong 0 worst 0.04" gives 0 and 0.04 and passes, while a
            // Python error message matches nothing and is shown as the verdict.
            ASSERT_EQ(std::sscanf(verdict.c_str(), "wrong %d worst %lf", &nWrong, &dWorst), 2) << verdict;
            EXPECT_EQ(nWrong, 0) << verdict;
            EXPECT_LT(dWorst, 0.1) << verdict;
            std::printf("stencil mask against the opacity: %s", verdict.c_str());
        }
    }
}
