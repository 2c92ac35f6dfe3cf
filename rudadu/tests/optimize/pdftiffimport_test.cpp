// The TIFF importer against its peers: TIFF files written by Pillow, ImageMagick, tiffcp
// and a small writer (pdftiffimport_fixtures.py) imported into one-page PDF documents,
// whose image XObjects pdfimages -png decodes to the pixels tiffcp decodes
// (pdftiffimport_check.py); the dictionaries by photometric, depth, samples and
// compression; pass-through data byte for byte; colour spaces by compliance and output
// intent, ICC profiles once per content; and the images given no result.
#include <rudadu/optimize/pdftiffimport.h>

#include "document/pdfdoc_testutil.h"

#include <rudadu/document/pdfpagetree.h>
#include <rudadu/syntax/pdffile.h>

#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvstream.h>

#include <vorlex_test_env.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// The initialiser of the local static runs once per process, so the script generates the fixtures
// on the first call and the later calls only return the folder. The script's output is dropped: a
// missing Python or tool shows up as a missing file, which HaveFixture turns into a skip. Write
// puts its PDFs into the same folder.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("tiffimport");
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdftiffimport_fixtures.py") + " " +
                   ShellQuote(folder) + " 2>&1");
        return folder;
    }();
    return dir;
}

// ReadFile's empty result stands for a missing file, so a fixture that was created but left empty
// counts as missing too.
bool HaveFixture(std::string const& name)
{
    return !vorlex_test::ReadFile(Fixtures() + "/" + name + ".tif").empty();
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// leave the test body itself. It expands to an if without braces, so an else must not follow it.
#define REQUIRE_FIXTURE(name)                                                                                   \
    if (!HaveFixture(name))                                                                                     \
    GTEST_SKIP() << "needs /usr/bin/python3 with Pillow, ImageMagick and tiffcp for the fixture " << (name)

// The arguments go to the shell as they are, so callers quote each path themselves. Standard error
// is merged into the result: a Python traceback then differs from the expected text and appears in
// the failure message.
std::string Check(std::string const& args)
{
    std::string out = RunCommand("/usr/bin/python3 " +
                                 ShellQuote(vorlex_test::SourceDir() + "/pdftiffimport_check.py") + " " + args + " 2>&1");
    // The script's closing newline is trimmed so that callers can compare with plain texts such as
    // "ok".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// A TIFF file opened as a document, its first page.
struct CTiff {
    // The order of the members matters: the document is built on the raw stream pointer and the
    // handler's address, and members are destroyed in reverse, so the document goes before both.
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> pStream;
    std::unique_ptr<TIFF::CDocument> pDocument;
    TIFF::CPage* pPage = nullptr;

    explicit CTiff(std::string const& name)
    {
        std::string const bytes = vorlex_test::ReadFile(Fixtures() + "/" + name + ".tif");
        pStream = new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size()));
        pDocument = std::make_unique<TIFF::CDocument>(pStream.get(), &handler, false);
        // The page stays null when the document is not valid, and callers test pPage alone.
        if (pDocument->IsValid())
            pPage = pDocument->GetPage(1);
    }
};

// An importer writing a new document into memory.
struct CImporter {
    // Declared before the importer, which takes its address, so that it is built first and
    // destroyed last.
    vorlex_test::CRecordingHandler handler;
    CTIFFImporter importer{&handler};
    CByteStreamPtr pOutput{new RUV::CMemoryStream()};

    explicit CImporter(TPDFCompliance compliance = 0)
    {
        // EXPECT and not ASSERT, since gtest's fatal assertions return from the function and
        // cannot be used in a constructor. The compliance is set after Create and before the first
        // image or colour space is asked for.
        EXPECT_TRUE(importer.Create(pOutput, CTextString(), CTextString(), -1, 0, nullptr, nullptr, CString(), false));
        if (compliance)
            importer.SetCompliance(compliance);
    }

    // Both TIFF files are locals and closed on return, so whatever the tests read from the image
    // afterwards, or Write saves, has to work without them. A TIFF that does not open is reported
    // here and gives an empty result.
    CObjectPtr Import(std::string const& name, std::string const& mask = std::string())
    {
        CTiff tiff(name);
        EXPECT_NE(tiff.pPage, nullptr) << name;
        if (!tiff.pPage)
            return CObjectPtr();
        // Held by pointer because the mask is optional. It must outlive the call to CreateImage,
        // which gets a raw page pointer, or null without a mask.
        std::unique_ptr<CTiff> pMask;
        if (!mask.empty())
            pMask = std::make_unique<CTiff>(mask);
        return importer.CreateImage(tiff.pPage, pMask ? pMask->pPage : nullptr);
    }

    // One page painting the image over its pixel size; closes the document and writes
    // it, checked by qpdf. The file's path.
    std::string Write(CObjectPtr const& pImage, std::string const& name)
    {
        // CImage is used here only to read the size, from which both the MediaBox and the matrix
        // are made: one unit per pixel.
        CImage image(pImage);
        CObjectPtr pPage = importer.GetPageTree()->CreatePage();
        int const w = image.GetWidth();
        int const h = image.GetHeight();
        pPage->AddEntry("MediaBox", pdfdoctest::Array({pdfdoctest::Int(0), pdfdoctest::Int(0), pdfdoctest::Int(w),
                                                       pdfdoctest::Int(h)}));
        pPage->AddEntry("Resources",
                        pdfdoctest::Dict({{"XObject", pdfdoctest::Dict({{"Im0", pImage}})}}));
        CObjectPtr const pContents = importer.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        {
            // PDF paints an image into the unit square, so the matrix stretches that square over
            // the page. A picture of 40 by 30 pixels gives "q 40 0 0 30 0 0 cm /Im0 Do Q". The
            // encoder is let go at the end of this block, before the document is closed.
            std::string const content = "q " + std::to_string(w) + " 0 0 " + std::to_string(h) + " 0 0 cm /Im0 Do Q";
            CByteStreamPtr const pEncoder = pContents->GetEncodeFilter(nullptr, CObjectPtr());
            EXPECT_TRUE(pEncoder->WriteAll(reinterpret_cast<unsigned char const*>(content.data()), content.size()));
        }
        pPage->AddEntry("Contents", pContents);
        EXPECT_NE(importer.GetPageTree()->AddPage(pPage, -1), 0);
        // Close has to come before the bytes are taken from pOutput, as the file ends with its
        // cross-reference data and trailer. The document is finished after that, so each test
        // reads the dictionaries and object numbers it needs before it calls Write, and uses a new
        // CImporter for the next file.
        EXPECT_TRUE(importer.Close());
        std::string const path = Fixtures() + "/" + name + ".pdf";
        vorlex_test::WriteFile(path, pdfdoctest::Bytes(pOutput.get()));
        int status = 0;
        std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
        // qpdf exits with 0 only when it has neither errors nor warnings, so a file it merely
        // warns about fails as well.
        EXPECT_EQ(status, 0) << out;
        return path;
    }
};

// The whole of a stream of unknown length.
std::string ReadAll(CByteStreamPtr const& pStream)
{
    // An invalid stream pointer gives an empty string, so a missing stream fails the size or
    // content comparison of the caller.
    std::string out;
    if (!RUV::IsObjectAddress(pStream.get()))
        return out;
    unsigned char block[4096];
    for (;;) {
        // Only a read of zero bytes ends the loop; a block that is partly filled is appended and
        // reading goes on.
        uint64_t const n = pStream->Read(block, sizeof block);
        if (n == 0)
            break;
        out.append(reinterpret_cast<char const*>(block), n);
    }
    return out;
}

// Anything that is not a name gives an empty string. The tables can therefore write "" for an
// entry that is expected to be absent.
std::string NameOf(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get()) && p->IsName() ? p->GetName() : std::string();
}

// The numbers of an array, as text "a b c".
std::string Numbers(CObjectPtr const& p)
{
    // An invalid object leaves the text empty, which is how the tests express "no Decode" or "no
    // Matte". The stream's default format prints six significant digits, so 1.0 becomes "1" and
    // small rounding noise does not show.
    std::string out;
    for (int i = 0; RUV::IsObjectAddress(p.get()) && i < p->GetSize(); ++i) {
        CObjectPtr const e = p->GetAt(i);
        std::ostringstream s;
        if (RUV::IsObjectAddress(e.get()))
            s << e->GetRealValue();
        else
            s << "null";
        out += (out.empty() ? "" : " ") + s.str();
    }
    return out;
}

// The index holds pairs of words. The second is read only to reach the next name, and a name
// without reference pixels in its .raw file is dropped.
std::vector<std::string> IndexedCases()
{
    std::vector<std::string> names;
    std::istringstream lines(vorlex_test::ReadFile(Fixtures() + "/index"));
    std::string name, file;
    while (lines >> name >> file)
        if (!vorlex_test::ReadFile(Fixtures() + "/" + name + ".raw").empty())
            names.push_back(name);
    return names;
}

// Every fixture with a reference: the image's pixels through pdfimages -png equal the
// pixels of tiffcp's decoding (within the JPEG error for data encoded lossily).
TEST(TIFFImporter, PixelsMatchTheTiffDecoding)
{
    std::vector<std::string> const names = IndexedCases();
    if (names.empty() || !vorlex_test::HaveTool("pdfimages") || !vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "needs the fixtures (Pillow, ImageMagick, tiffcp), pdfimages and qpdf";
    // Having no fixtures is a skip, but having only some is a failure: otherwise a generator that
    // lost one of its tools would quietly shrink the coverage.
    EXPECT_GE(names.size(), 25u);
    for (std::string const& name : names) {
        SCOPED_TRACE(name);
        // Write closes the document, so each fixture needs an importer of its own.
        CImporter doc;
        CObjectPtr const pImage = doc.Import(name);
        // ASSERT leaves the whole test, so the fixtures after this one are not compared; the trace
        // names the one that failed.
        ASSERT_TRUE(RUV::IsObjectAddress(pImage.get()));
        std::string const path = doc.Write(pImage, name);
        EXPECT_EQ(Check("compare " + ShellQuote(path) + " " + ShellQuote(Fixtures() + "/" + name + ".raw")), "ok");
    }
}

// Each row is checked on the image dictionary before anything is written. Rows whose fixture is
// absent are passed over one by one, and the counter turns a run in which none was found into a
// skip instead of an empty success.
TEST(TIFFImporter, DictionariesByKind)
{
    struct CCase {
        char const* szName;
        // The order is that of decoding: "FlateDecode DCTDecode" means that Flate is undone first
        // and yields the JPEG data.
        char const* szFilter;   // the Filter (names joined by spaces)
        // PDF allows 1, 2, 4, 8 and 16 bits per component, so samples of another depth have to be
        // converted to one of these.
        int nBits;
        // "1 0" turns the samples round: in 8 bits, 0 is drawn as 1.0, white in DeviceGray, and
        // 255 as 0.0, black.
        char const* szDecode;   // Decode numbers, "" for none
        char const* szSpace;    // colour-space name, or the family of an array
    };
    int nChecked = 0;
    CCase const cases[] = {
        {"h_wz_bitonal", "", 1, "1 0", "DeviceGray"},
        {"p_bw_g4", "CCITTFaxDecode", 1, "", "DeviceGray"},
        {"p_bw_g3", "CCITTFaxDecode", 1, "", "DeviceGray"},
        {"t_g4_strips", "CCITTFaxDecode", 1, "", "DeviceGray"},
        {"h_gray3", "", 8, "", "DeviceGray"},
        {"m_gray2", "", 2, "", "DeviceGray"},
        {"m_gray4", "", 4, "", "DeviceGray"},
        {"m_gray12", "", 16, "", "DeviceGray"},
        {"h_gray16_mm", "", 16, "", "DeviceGray"},
        {"m_rgb16", "", 16, "", "DeviceRGB"},
        {"p_gray_lzw", "LZWDecode", 8, "", "DeviceGray"},
        {"t_lzw", "LZWDecode", 8, "", "DeviceRGB"},
        {"p_rgb_deflate", "FlateDecode", 8, "", "DeviceRGB"},
        {"t_zip_pred", "FlateDecode", 8, "", "DeviceRGB"},
        {"p_rgb_packbits", "FlateDecode", 8, "", "DeviceRGB"},
        {"m_planar", "FlateDecode", 8, "", "DeviceRGB"},
        {"p_cmyk", "LZWDecode", 8, "", "DeviceCMYK"},
        {"h_pal4", "", 4, "", "Indexed"},
        {"p_pal8", "", 8, "", "Indexed"},
        {"p_jpeg", "DCTDecode", 8, "", "DeviceRGB"},
        {"t_jpeg", "DCTDecode", 8, "", "DeviceRGB"},
        {"h_jpeg_single", "FlateDecode DCTDecode", 8, "", "DeviceRGB"},
        {"h_jpx", "JPXDecode", 8, "", "DeviceRGB"},
        {"h_wz_alpha", "", 8, "1 0", "DeviceGray"},
        // Old-style JPEG is rebuilt as one JPEG stream and passed through.
        {"o_rgb", "FlateDecode DCTDecode", 8, "", "DeviceRGB"},
        {"o_gray", "FlateDecode DCTDecode", 8, "", "DeviceGray"},
    };
    for (CCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        if (!HaveFixture(c.szName))
            continue;
        ++nChecked;
        CImporter doc;
        CObjectPtr const pImage = doc.Import(c.szName);
        ASSERT_TRUE(RUV::IsObjectAddress(pImage.get()));
        CObjectPtr const pFilter = pImage->GetEntry("Filter");
        // Filter may be a single name or an array of names; NameOf covers the first form and the
        // loop the second, and both end up as one text.
        std::string filter = NameOf(pFilter);
        for (int i = 0; pFilter->IsArray() && i < pFilter->GetSize(); ++i)
            filter += (i ? " " : "") + NameOf(pFilter->GetAt(i));
        EXPECT_EQ(filter, c.szFilter);
        EXPECT_EQ(pImage->GetEntry("BitsPerComponent")->GetIntegerValue(), c.nBits);
        EXPECT_EQ(Numbers(pImage->GetEntry("Decode")), c.szDecode);
        CObjectPtr const pSpace = pImage->GetEntry("ColorSpace");
        // A colour space with parameters is an array whose first element is the family, such as
        // Indexed.
        EXPECT_EQ(pSpace->IsArray() ? NameOf(pSpace->GetAt(0)) : NameOf(pSpace), c.szSpace);
        EXPECT_EQ(NameOf(pImage->GetEntry("Type")), "XObject");
        EXPECT_EQ(NameOf(pImage->GetEntry("Subtype")), "Image");
        if (std::string(c.szFilter) == "CCITTFaxDecode") {
            CObjectPtr const pParms = pImage->GetEntry("DecodeParms");
            // A negative K means Group 4 coding. It is expected of the p_bw_g3 row as well as of
            // the others with this filter.
            EXPECT_EQ(pParms->GetEntry("K")->GetIntegerValue(), -1);
            // Columns has to be given because its default in PDF is 1728; with another width the
            // decoder would break the rows in the wrong places.
            EXPECT_EQ(pParms->GetEntry("Columns")->GetIntegerValue(), CImage(pImage).GetWidth());
        }
    }
    if (nChecked == 0)
        GTEST_SKIP() << "needs the fixtures (Pillow, ImageMagick, tiffcp)";
}

TEST(TIFFImporter, PaletteTables)
{
    REQUIRE_FIXTURE("h_pal4");
    CImporter doc;
    CObjectPtr const pImage = doc.Import("h_pal4");
    ASSERT_TRUE(RUV::IsObjectAddress(pImage.get()));
    CObjectPtr const pSpace = pImage->GetEntry("ColorSpace");
    // An Indexed space has four elements: family, base space, highest index and table. ASSERT
    // keeps the accesses below within the array.
    ASSERT_EQ(pSpace->GetSize(), 4);
    EXPECT_EQ(NameOf(pSpace->GetAt(1)), "DeviceRGB");
    // The highest index, not the number of colours: 15 means 16 entries, and with three bytes for
    // each the table has 48.
    EXPECT_EQ(pSpace->GetAt(2)->GetIntegerValue(), 15);
    std::string const table = ReadAll(pSpace->GetAt(3)->GetDecodedStream());
    ASSERT_EQ(table.size(), 48u);
    // The high bytes of the map's values (i * 4369 = 0x1111 * i).
    for (int i = 0; i < 16; ++i) {
        // Entry 10 as an example: the red value 0xAAAA becomes the byte 0xAA, and the green one,
        // for 15 - 10 = 5, becomes 0x55. Blue is not compared here.
        EXPECT_EQ(static_cast<unsigned char>(table[3 * i]), 0x11 * i);
        EXPECT_EQ(static_cast<unsigned char>(table[3 * i + 1]), 0x11 * (15 - i));
    }
}

// Alpha has to leave the colour data and become a separate gray image under SMask. The rows differ
// in whether the colours are already multiplied by alpha, which decides about Matte.
TEST(TIFFImporter, AlphaBecomesSoftMask)
{
    struct CCase {
        char const* szName;
        int nColour;        // components of the image
        // Matte names the colour the samples were blended with beforehand, one number per colour
        // component. "0 0 0" is black in RGB and lets a viewer undo the multiplication by alpha.
        char const* szMatte; // "" without Matte
        char const* szDecode;
    };
    CCase const cases[] = {
        {"h_wz_alpha", 1, "", "1 0"},
        {"h_rgb_assoc", 3, "0 0 0", ""},
        {"m_rgba_assoc", 3, "0 0 0", ""},
        {"p_rgba", 3, "", ""},
    };
    for (CCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        if (!HaveFixture(c.szName))
            continue;
        CImporter doc;
        // The mask argument is not used for an image with alpha.
        CObjectPtr const pImage = doc.Import(c.szName, HaveFixture("p_bw_g4") ? "p_bw_g4" : "");
        ASSERT_TRUE(RUV::IsObjectAddress(pImage.get()));
        // The stencil passed in above must leave no trace, because the image's own alpha takes its
        // place.
        EXPECT_FALSE(RUV::IsObjectAddress(pImage->GetEntry("Mask").get()));
        EXPECT_EQ(Numbers(pImage->GetEntry("Decode")), c.szDecode);
        CObjectPtr const pSoft = pImage->GetEntry("SMask");
        ASSERT_TRUE(pSoft->IsStream());
        EXPECT_EQ(NameOf(pSoft->GetEntry("ColorSpace")), "DeviceGray");
        EXPECT_EQ(Numbers(pSoft->GetEntry("Matte")), c.szMatte);
        CImage image(pImage);
        CImage soft(pSoft);
        // PDF demands equal sizes when Matte is present, since the blending is undone pixel by
        // pixel; the test expects them in the rows without Matte too.
        EXPECT_EQ(soft.GetWidth(), image.GetWidth());
        EXPECT_EQ(soft.GetHeight(), image.GetHeight());
        // Widened before the multiplication so that the product is not computed in int.
        int64_t const nPixels = static_cast<int64_t>(image.GetWidth()) * image.GetHeight();
        // One byte per component shows that alpha is gone from the colour data: 100 RGB pixels
        // give 300 bytes here and 100 in the mask, where samples with alpha left in would give
        // 400.
        EXPECT_EQ(static_cast<int64_t>(ReadAll(pImage->GetDecodedStream()).size()), nPixels * c.nColour);
        EXPECT_EQ(static_cast<int64_t>(ReadAll(pSoft->GetDecodedStream()).size()), nPixels);
        // The prefix keeps this PDF apart from the one PixelsMatchTheTiffDecoding would write for
        // the same fixture.
        std::string const path = doc.Write(pImage, std::string("alpha-") + c.szName);
        EXPECT_EQ(Check("smask " + ShellQuote(path) + " " + ShellQuote(Fixtures() + "/" + c.szName + ".raw")), "ok");
    }
}

TEST(TIFFImporter, MaskArgumentBecomesStencilMask)
{
    REQUIRE_FIXTURE("p_bw_g4");
    REQUIRE_FIXTURE("p_rgb_deflate");
    CImporter doc;
    CObjectPtr const pImage = doc.Import("p_rgb_deflate", "p_bw_g4");
    ASSERT_TRUE(RUV::IsObjectAddress(pImage.get()));
    CObjectPtr const pMask = pImage->GetEntry("Mask");
    ASSERT_TRUE(pMask->IsStream());
    // A stencil mask is a 1-bit image with ImageMask set, and PDF forbids it a ColorSpace, hence
    // the next check.
    EXPECT_TRUE(pMask->GetEntry("ImageMask")->GetBooleanValue());
    EXPECT_FALSE(RUV::IsObjectAddress(pMask->GetEntry("ColorSpace").get()));
    EXPECT_EQ(NameOf(pMask->GetEntry("Filter")), "CCITTFaxDecode");
    // A viewer prefers SMask to Mask, so a soft mask left here would switch the stencil off.
    EXPECT_FALSE(RUV::IsObjectAddress(pImage->GetEntry("SMask").get()));
    std::string const path = doc.Write(pImage, "stencil");
    EXPECT_EQ(Check("list " + ShellQuote(path)), "image rgb 3 8\nmask - 1 1");
}

TEST(TIFFImporter, PassThroughIsByteIdentical)
{
    REQUIRE_FIXTURE("h_jpeg_single");
    {
        CImporter doc;
        CObjectPtr const pImage = doc.Import("h_jpeg_single");
        ASSERT_TRUE(RUV::IsObjectAddress(pImage.get()));
        // With two filters DecodeParms is an array parallel to Filter: element 0 belongs to Flate,
        // which needs no parameters, and element 1 to the JPEG data.
        CObjectPtr const pParms = pImage->GetEntry("DecodeParms");
        ASSERT_EQ(pParms->GetSize(), 2);
        // Both forms of "no parameters" are accepted, an absent element and a PDF null.
        EXPECT_FALSE(RUV::IsObjectAddress(pParms->GetAt(0).get()) && pParms->GetAt(0)->GetType() != CObject::eNull);
        EXPECT_EQ(pParms->GetAt(1)->GetEntry("ColorTransform")->GetIntegerValue(), 1);
        // Taken before Write closes the document; the script finds the stream in the saved file by
        // this number.
        int const nObject = pImage->GetObjNumber();
        std::string const path = doc.Write(pImage, "pass-jpeg");
        // The JPEG data is wrapped in Flate here, which the extra argument tells the script; the
        // JPX data below has no outer filter and is compared without it.
        EXPECT_EQ(Check("rawbytes " + ShellQuote(path) + " " + std::to_string(nObject) + " " +
                        ShellQuote(Fixtures() + "/h_jpeg_single.jpg") + " flate"),
                  "ok");
    }
    if (HaveFixture("h_jpx")) {
        CImporter doc;
        CObjectPtr const pImage = doc.Import("h_jpx");
        ASSERT_TRUE(RUV::IsObjectAddress(pImage.get()));
        int const nObject = pImage->GetObjNumber();
        std::string const path = doc.Write(pImage, "pass-jpx");
        EXPECT_EQ(Check("rawbytes " + ShellQuote(path) + " " + std::to_string(nObject) + " " +
                        ShellQuote(Fixtures() + "/h_jpx.j2k")),
                  "ok");
    }
}

TEST(TIFFImporter, JpegWithoutOuterCompression)
{
    REQUIRE_FIXTURE("h_jpeg_single");
    CImporter doc;
    // Has to be set before the import, which decides on the filters. Any outer compression would
    // turn Filter into an array, and the test for a single name would fail.
    doc.importer.m_eJpegCompression = eCompressionOther;
    CObjectPtr const pImage = doc.Import("h_jpeg_single");
    ASSERT_TRUE(RUV::IsObjectAddress(pImage.get()));
    EXPECT_EQ(NameOf(pImage->GetEntry("Filter")), "DCTDecode");
    // With one filter DecodeParms is a plain dictionary, so the entry is read directly and not
    // through element 1 as in PassThroughIsByteIdentical.
    EXPECT_EQ(pImage->GetEntry("DecodeParms")->GetEntry("ColorTransform")->GetIntegerValue(), 1);
    int const nObject = pImage->GetObjNumber();
    std::string const path = doc.Write(pImage, "pass-jpeg-plain");
    EXPECT_EQ(Check("rawbytes " + ShellQuote(path) + " " + std::to_string(nObject) + " " +
                    ShellQuote(Fixtures() + "/h_jpeg_single.jpg")),
              "ok");
}

TEST(TIFFImporter, LzwUnderPdfAIsFlate)
{
    REQUIRE_FIXTURE("p_gray_lzw");
    // PDF/A does not permit LZWDecode, so the same fixture keeps its LZW filter without compliance
    // and has to come out as Flate with it.
    for (TPDFCompliance const compliance : {TPDFCompliance(0), ePDFA2b}) {
        CImporter doc(compliance);
        CObjectPtr const pImage = doc.Import("p_gray_lzw");
        ASSERT_TRUE(RUV::IsObjectAddress(pImage.get()));
        EXPECT_EQ(NameOf(pImage->GetEntry("Filter")), compliance ? "FlateDecode" : "LZWDecode");
    }
}

TEST(TIFFImporter, NoImage)
{
    // Each gives an empty result: the mend for a palette without colour map among them.
    for (char const* szName : {"h_pal_nomap", "h_pal16", "h_lab", "h_extra_unspecified"}) {
        SCOPED_TRACE(szName);
        if (!HaveFixture(szName))
            continue;
        CImporter doc;
        // Import also returns an empty result for a TIFF that does not open, but reports that as a
        // failure. A pass therefore means that the file was opened and CreateImage gave nothing
        // for it.
        EXPECT_FALSE(RUV::IsObjectAddress(doc.Import(szName).get()));
    }
    CImporter doc;
    EXPECT_FALSE(RUV::IsObjectAddress(doc.importer.CreateImage(nullptr, nullptr).get()));
}

TEST(TIFFImporter, OneICCBasedSpacePerProfile)
{
    REQUIRE_FIXTURE("h_icc_a");
    REQUIRE_FIXTURE("h_icc_b");
    // Both images go through one importer, because an object can only be shared within one
    // document.
    CImporter doc;
    CObjectPtr const pA = doc.Import("h_icc_a");
    CObjectPtr const pB = doc.Import("h_icc_b");
    ASSERT_TRUE(RUV::IsObjectAddress(pA.get()) && RUV::IsObjectAddress(pB.get()));
    CObjectPtr const pSpaceA = pA->GetEntry("ColorSpace");
    CObjectPtr const pSpaceB = pB->GetEntry("ColorSpace");
    EXPECT_EQ(NameOf(pSpaceA->GetAt(0)), "ICCBased");
    // Direct objects have the number 0, so without this check two separate direct arrays would
    // pass the comparison that follows.
    EXPECT_NE(pSpaceA->GetObjNumber(), 0);
    EXPECT_EQ(pSpaceA->GetObjNumber(), pSpaceB->GetObjNumber());
    CObjectPtr const pProfile = pSpaceA->GetAt(1);
    EXPECT_EQ(pProfile->GetEntry("N")->GetIntegerValue(), 3);
    EXPECT_EQ(NameOf(pProfile->GetEntry("Alternate")), "DeviceRGB");
    // The profile is embedded unchanged, byte for byte as in the system's file.
    EXPECT_EQ(ReadAll(pProfile->GetDecodedStream()),
              vorlex_test::ReadFile("/usr/share/color/icc/sRGB.icc"));
}

TEST(TIFFImporter, ColourSpacesByComplianceAndIntent)
{
    double const wp[3] = {0.95, 1.0, 1.089};
    {
        CImporter doc;
        EXPECT_EQ(NameOf(doc.importer.CreateColorSpace(DOC::CColorSpace::eDeviceGray)), "DeviceGray");
        EXPECT_EQ(NameOf(doc.importer.CreateColorSpace(DOC::CColorSpace::eDeviceRGB)), "DeviceRGB");
        EXPECT_EQ(NameOf(doc.importer.CreateColorSpace(DOC::CColorSpace::eDeviceCMYK)), "DeviceCMYK");
        CObjectPtr const pLab = doc.importer.CreateColorSpace(DOC::CColorSpace::eLab);
        EXPECT_EQ(NameOf(pLab->GetAt(0)), "Lab");
        EXPECT_EQ(Numbers(pLab->GetAt(1)->GetEntry("WhitePoint")), "0.95 1 1.089");
        EXPECT_EQ(Numbers(pLab->GetAt(1)->GetEntry("Range")), "-128 127 -128 127");
        // Asking again gives the same object, so a document does not collect copies of the space.
        EXPECT_EQ(doc.importer.CreateColorSpace(DOC::CColorSpace::eLab)->GetObjNumber(), pLab->GetObjNumber());
        // An indexed space needs a base and a table, which this call has no way to receive.
        EXPECT_FALSE(RUV::IsObjectAddress(doc.importer.CreateColorSpace(DOC::CColorSpace::eIndexed).get()));
        // One component selects CalGray. It has no Matrix in PDF, and none is passed.
        CObjectPtr const pCal = doc.importer.CreateCalibratedColorSpace(1, nullptr, wp, 2.2);
        EXPECT_EQ(NameOf(pCal->GetAt(0)), "CalGray");
        EXPECT_EQ(pCal->GetAt(1)->GetEntry("Gamma")->GetRealValue(), 2.2);
        EXPECT_FALSE(RUV::IsObjectAddress(pCal->GetAt(1)->GetEntry("Matrix").get()));
    }
    // PDF/A without output intent: calibrated gray and RGB, no CMYK (reported each time).
    {
        CImporter doc(ePDFA2b);
        CObjectPtr const pGray = doc.importer.CreateColorSpace(DOC::CColorSpace::eDeviceGray);
        EXPECT_EQ(NameOf(pGray->GetAt(0)), "CalGray");
        EXPECT_EQ(Numbers(pGray->GetAt(1)->GetEntry("WhitePoint")), "0.95 1 1.089");
        CObjectPtr const pRGB = doc.importer.CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
        EXPECT_EQ(NameOf(pRGB->GetAt(0)), "CalRGB");
        // The numbers run primary by primary, as X, Y, Z of red, then green, then blue. Their sums
        // give the white point: X is 0.4124 + 0.3576 + 0.1805 = 0.9505, Y is 1 and Z is 1.089.
        EXPECT_EQ(Numbers(pRGB->GetAt(1)->GetEntry("Matrix")),
                  "0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505");
        EXPECT_EQ(Numbers(pRGB->GetAt(1)->GetEntry("Gamma")), "2.2 2.2 2.2");
        EXPECT_FALSE(RUV::IsObjectAddress(doc.importer.CreateColorSpace(DOC::CColorSpace::eDeviceCMYK).get()));
        // The repeated call proves that a refusal is reported again and not remembered silently.
        // The counts build on each other: two from these calls and a third from the import of
        // p_cmyk.
        EXPECT_FALSE(RUV::IsObjectAddress(doc.importer.CreateColorSpace(DOC::CColorSpace::eDeviceCMYK).get()));
        EXPECT_EQ(doc.handler.Count(0x80410811u), 2);
        if (HaveFixture("p_cmyk")) {
            EXPECT_FALSE(RUV::IsObjectAddress(doc.Import("p_cmyk").get()));
            EXPECT_EQ(doc.handler.Count(0x80410811u), 3);
        }
        // Find's result is dereferenced next, so the test must stop here if the message is absent.
        ASSERT_TRUE(doc.handler.Has(0x80410811u));
        EXPECT_EQ(doc.handler.Find(0x80410811u)->message,
                  "CMYK image has no suitable colorspace in order to satisfy PDF/A compliance.");
    }
    // PDF/A with an RGB output intent: DeviceRGB for RGB, calibrated gray.
    {
        CImporter doc(ePDFA2b);
        // The intent has to be in place before a space is requested, as it decides between the
        // device and the calibrated one. An RGB intent covers DeviceRGB only, so gray stays
        // calibrated.
        ASSERT_TRUE(doc.importer.SetOutputIntent("/usr/share/color/icc/sRGB.icc").IsValid());
        EXPECT_EQ(NameOf(doc.importer.CreateColorSpace(DOC::CColorSpace::eDeviceRGB)), "DeviceRGB");
        EXPECT_EQ(NameOf(doc.importer.CreateColorSpace(DOC::CColorSpace::eDeviceGray)->GetAt(0)), "CalGray");
    }
    // A default CMYK profile satisfies PDF/A; a default RGB profile replaces DeviceRGB.
    std::string const cmyk = "/usr/share/texlive/texmf-dist/tex/generic/colorprofiles/FOGRA39L_coated.icc";
    if (!vorlex_test::ReadFile(cmyk).empty()) {
        CImporter doc(ePDFA2b);
        CObjectPtr const pDefault = doc.importer.SetDefaultProfile(cmyk.c_str());
        ASSERT_TRUE(RUV::IsObjectAddress(pDefault.get()));
        // The equal object number shows that the default profile's own space is handed out, not a
        // second one made from the same data.
        EXPECT_EQ(doc.importer.CreateColorSpace(DOC::CColorSpace::eDeviceCMYK)->GetObjNumber(),
                  pDefault->GetObjNumber());
        EXPECT_EQ(doc.handler.Count(0x80410811u), 0);
    }
    {
        CImporter doc;
        EXPECT_EQ(NameOf(doc.importer.CreateColorSpace(DOC::CColorSpace::eDeviceRGB)), "DeviceRGB");
        // Installed after the RGB space was cached: the cached one stays.
        ASSERT_TRUE(RUV::IsObjectAddress(doc.importer.SetDefaultProfile("/usr/share/color/icc/sRGB.icc").get()));
        EXPECT_EQ(NameOf(doc.importer.CreateColorSpace(DOC::CColorSpace::eDeviceRGB)), "DeviceRGB");
        // A new importer has no cached RGB space yet, so here the default profile takes effect.
        CImporter fresh;
        CObjectPtr const pDefault = fresh.importer.SetDefaultProfile("/usr/share/color/icc/sRGB.icc");
        ASSERT_TRUE(RUV::IsObjectAddress(pDefault.get()));
        EXPECT_EQ(fresh.importer.CreateColorSpace(DOC::CColorSpace::eDeviceRGB)->GetObjNumber(),
                  pDefault->GetObjNumber());
        // Not a profile, a missing file, and a gray profile install nothing.
        RUV::CObjectPtr<RUV::CMemoryStream> const pJunk(new RUV::CMemoryStream("not a profile", 13));
        EXPECT_FALSE(RUV::IsObjectAddress(fresh.importer.SetDefaultProfile(pJunk.get()).get()));
        EXPECT_FALSE(RUV::IsObjectAddress(fresh.importer.SetDefaultProfile("/nonexistent/profile.icc").get()));
        // The cast picks the overload for a path; a bare nullptr would fit the one for a stream as
        // well.
        EXPECT_FALSE(RUV::IsObjectAddress(fresh.importer.SetDefaultProfile(static_cast<char const*>(nullptr)).get()));
    }
}

TEST(TIFFImporter, PdfARgbImageByIntent)
{
    REQUIRE_FIXTURE("p_rgb_deflate");
    REQUIRE_FIXTURE("p_gray_lzw");
    {
        CImporter doc(ePDFA2b);
        ASSERT_TRUE(doc.importer.SetOutputIntent("/usr/share/color/icc/sRGB.icc").IsValid());
        // The same rule as for CreateColorSpace, but seen through a whole image import.
        EXPECT_EQ(NameOf(doc.Import("p_rgb_deflate")->GetEntry("ColorSpace")), "DeviceRGB");
    }
    std::string const cmyk = "/usr/share/texlive/texmf-dist/tex/generic/colorprofiles/FOGRA39L_coated.icc";
    // The part with the RGB intent has already run by now; only the part with the CMYK intent is
    // skipped.
    if (vorlex_test::ReadFile(cmyk).empty())
        GTEST_SKIP() << "needs the FOGRA39 profile of texlive";
    CImporter doc(ePDFA2b);
    ASSERT_TRUE(doc.importer.SetOutputIntent(cmyk.c_str()).IsValid());
    // A CMYK intent does not cover RGB or gray device colours, so both come out calibrated.
    EXPECT_EQ(NameOf(doc.Import("p_rgb_deflate")->GetEntry("ColorSpace")->GetAt(0)), "CalRGB");
    EXPECT_EQ(NameOf(doc.Import("p_gray_lzw")->GetEntry("ColorSpace")->GetAt(0)), "CalGray");
    if (HaveFixture("p_cmyk")) {
        // This fixture gives no image under PDF/A without an intent; the CMYK intent is what makes
        // DeviceCMYK permissible.
        EXPECT_EQ(NameOf(doc.Import("p_cmyk")->GetEntry("ColorSpace")), "DeviceCMYK");
    }
}

} // namespace
