// The recognition image helper on the images of a PDF written by pikepdf
// (pdfimagesources_fixtures.py): the forms each conversion reaches, that failed steps
// change nothing, resampling of bitonal images through gray, the records FillOCRImage
// fills, orientations 2 to 8 against ImageMagick (AE 0) and records whose sizes do not
// fit.
#include <rudadu/optimize/pdfimagehelper.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/image/pdfimage.h>

#include <libtiff/tifocrengine.h>

#include <duzuru/core/ruvstream.h>

#include <vorlex_test_env.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include "optimize/optimize_testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>

using namespace PDF;

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using TKind = DOC::CColorSpace::TType;

// The function-local static runs the python script on the first call and keeps the folder for the
// rest of the process. A script failure is not checked here; it shows up later as an empty helper
// PDF or a missing picture.
std::string const& Fixtures()
{
    static std::string const dir =
        optimizetest::MakeFixtures("imagehelper", "pdfimagesources_fixtures.py", "", " 2>&1");
    return dir;
}

std::string Path(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// The helper PDF, opened once per test.
struct CHelperPdf {
    // Member order matters: the document takes the handler's address and reads through pStream,
    // which is built over the buffer of bytes. Members are built top to bottom and destroyed in
    // reverse, so the document goes before what it depends on.
    vorlex_test::CRecordingHandler handler;
    std::string bytes = vorlex_test::ReadFile(Path("helper.pdf"));
    CByteStreamPtr pStream{new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size()))};
    CDocument document{&handler};
    // An empty byte string short-circuits, so Open is not tried and bOpen stays false. Tests test
    // this flag through REQUIRE_PDF.
    bool bOpen = !bytes.empty() && document.Open(pStream.get(), CTextString(), false);

    ~CHelperPdf() { document.Close(); }

    // Takes one of the page constants below and returns that page's XObject named Im0. The lookups
    // are chained without null checks, so call it only after REQUIRE_PDF has passed.
    CImage Image(int nPage)
    {
        CPage page = document.GetPage(nPage);
        return CImage(page.GetAttribute("Resources")->GetEntry("XObject")->GetEntry("Im0"));
    }
};

// A macro rather than a function because GTEST_SKIP returns from the function it stands in, which
// has to be the test body itself.
#define REQUIRE_PDF(pdf)                                                                                        \
    if (!(pdf).bOpen)                                                                                           \
    GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf for the helper PDF"

// The values are page numbers in helper.pdf, counted from 1 to 10, so the order here must follow
// the order in which the fixture script writes the pages.
enum : int { kGray8 = 1, kCMYK, kIndexed1, kGray16, kMask, kBitonal600, kRGB, kBitonal10x3, kHuge, kShort };

TEST(ImageHelper, ResolutionsFromMatrixOrSize)
{
    CHelperPdf pdf;
    REQUIRE_PDF(pdf);
    CImage image = pdf.Image(kGray8);
    // A quarter-turn matrix: the image's x axis maps to (0, 32) and its y axis to (-24, 0). The
    // resolution must come from the lengths of these vectors, 32 and 24 points, giving 144 dpi
    // both ways; the offset 100, 50 plays no part.
    CImageHelper byMatrix(image, &pdf.document, CTransformMatrix(0, 32, -24, 0, 100, 50));
    EXPECT_DOUBLE_EQ(byMatrix.GetXResolution(), 64 * 72.0 / 32);
    EXPECT_DOUBLE_EQ(byMatrix.GetYResolution(), 48 * 72.0 / 24);
    // Here the size is given directly in points: 64 pixels over 64 points are 72 dpi, 48 pixels
    // over 24 points are 144 dpi.
    CImageHelper bySize(image, &pdf.document, 64.0, 24.0);
    EXPECT_DOUBLE_EQ(bySize.GetXResolution(), 72.0);
    EXPECT_DOUBLE_EQ(bySize.GetYResolution(), 144.0);
    EXPECT_EQ(bySize.GetStride(), 64);
    EXPECT_TRUE(bySize.IsGray());
    EXPECT_FALSE(bySize.IsColor());
    EXPECT_FALSE(bySize.IsBitonal());
}

TEST(ImageHelper, FormsForRecognition)
{
    CHelperPdf pdf;
    REQUIRE_PDF(pdf);
    struct {
        int page;
        bool converted;
        int bits;
        int kind; // -1: no colour space
        int ocrBits;
        // Bytes per row of the filled record, with 1-bit rows rounded up to whole bytes: 5 RGB
        // pixels take 15 bytes, 8 take 24.
        int stride;
    } const cases[] = {
        {kGray8, false, 8, TKind::eDeviceGray, 8, 64},   // unchanged
        {kCMYK, true, 8, TKind::eDeviceRGB, 24, 24},     // 8-bit RGB
        {kIndexed1, true, 1, TKind::eDeviceGray, 1, 2},  // through 8-bit gray
        {kGray16, true, 8, TKind::eDeviceGray, 8, 8},    // 8-bit gray
        {kMask, false, 1, -1, 1, 2},                     // bitonal already
        {kRGB, false, 8, TKind::eDeviceRGB, 24, 15},     // unchanged
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.page);
        CImage image = pdf.Image(c.page);
        CImageHelper helper(image, &pdf.document, 1.0, 1.0);
        // True is also expected where the image already has a usable form; IsConverted tells the
        // two outcomes apart.
        ASSERT_TRUE(helper.ConvertToOCRColorSpace());
        EXPECT_EQ(helper.IsConverted(), c.converted);
        EXPECT_EQ(helper.GetParameters().m_nBitsPerComponent, c.bits);
        PDF::CColorSpace* const pSpace = helper.GetParameters().m_pColorSpace;
        if (c.kind < 0)
            EXPECT_EQ(pSpace, nullptr);
        else
            ASSERT_TRUE(pSpace && pSpace->GetType() == c.kind);
        TIFF::COCRImage record;
        ASSERT_TRUE(helper.FillOCRImage(record));
        EXPECT_EQ(record.m_nBitsPerPixel, c.ocrBits);
        EXPECT_EQ(record.m_nBytesPerRow, c.stride);
        // Colour and depth conversion must leave the pixel dimensions of the source image alone.
        EXPECT_EQ(record.m_nWidth, image.GetWidth());
        EXPECT_EQ(record.m_nHeight, image.GetHeight());
    }
    // The gray pixels arrive as stored; the 1-bit palette [black white] keeps its bits.
    CImage gray = pdf.Image(kGray8);
    CImageHelper grayHelper(gray, &pdf.document, 1.0, 1.0);
    TIFF::COCRImage record;
    ASSERT_TRUE(grayHelper.FillOCRImage(record));
    // Row 1, column 5 at a stride of 64 is byte 69, with the value 35 + 3 = 38.
    EXPECT_EQ(record.m_pSamples[1 * 64 + 5], static_cast<unsigned char>((5 * 7 + 1 * 3) & 0xFF));
    CImage indexed = pdf.Image(kIndexed1);
    CImageHelper indexedHelper(indexed, &pdf.document, 1.0, 1.0);
    ASSERT_TRUE(indexedHelper.ConvertToOCRColorSpace());
    // The record still holds the gray image from above, so this fill has to replace its samples as
    // well as its sizes.
    ASSERT_TRUE(indexedHelper.FillOCRImage(record));
    EXPECT_EQ(record.m_pSamples[0], 0x3C);
    // With a stride of 2, byte 2 is the start of the second row.
    EXPECT_EQ(record.m_pSamples[2], 0xA5);
}

TEST(ImageHelper, SingleConversionsAndCompositesCommitOnlyOnSuccess)
{
    CHelperPdf pdf;
    REQUIRE_PDF(pdf);
    CImage cmyk = pdf.Image(kCMYK);
    CImageHelper helper(cmyk, &pdf.document, 1.0, 1.0);
    // One call takes 8-bit CMYK all the way to 1 bit; the result counts as both bitonal and gray.
    ASSERT_TRUE(helper.ConvertToBW());
    EXPECT_TRUE(helper.IsBitonal());
    EXPECT_TRUE(helper.IsGray());
    // A helper without document cannot make the gray space: nothing changes.
    CImageHelper orphan(cmyk, nullptr, 1.0, 1.0);
    // Comparing the stream pointer before and after shows that a failed conversion did not swap in
    // a half-finished result.
    RUV::IBasicStream<unsigned char>* const pBefore = orphan.GetSamples();
    EXPECT_FALSE(orphan.ConvertToGray8());
    EXPECT_FALSE(orphan.ConvertToBW());
    EXPECT_EQ(orphan.GetSamples(), pBefore);
    EXPECT_FALSE(orphan.IsConverted());
    EXPECT_EQ(orphan.GetParameters().m_nBitsPerComponent, 8);
    EXPECT_EQ(orphan.GetParameters().m_pColorSpace->GetType(), TKind::eDeviceCMYK);
    // Nothing to do: true at once.
    CImage gray16 = pdf.Image(kGray16);
    CImageHelper deep(gray16, &pdf.document, 1.0, 1.0);
    // The samples are gray already, so the colour space step leaves their 16 bits alone; only the
    // depth step below converts.
    EXPECT_TRUE(deep.ConvertCS_ToGray());
    EXPECT_FALSE(deep.IsConverted());
    EXPECT_TRUE(deep.ConvertDepth_To8BPC());
    EXPECT_TRUE(deep.IsConverted());
    TIFF::COCRImage record;
    ASSERT_TRUE(deep.FillOCRImage(record));
    // 16-bit samples by their high byte.
    EXPECT_EQ(record.m_pSamples[3], static_cast<unsigned char>((3 * 4099) >> 8));
}

TEST(ImageHelper, ResampleBitonalThroughGrayAndTheCasesWithoutWork)
{
    CHelperPdf pdf;
    REQUIRE_PDF(pdf);
    CImage image = pdf.Image(kBitonal600);
    // 120 by 60 pixels on 14.4 by 7.2 points make 600 dpi in both directions.
    CImageHelper helper(image, &pdf.document, 14.4, 7.2);
    ASSERT_DOUBLE_EQ(helper.GetXResolution(), 600.0);
    // With -1 as the second argument the call succeeds without touching the image, although 300 is
    // below its 600 dpi.
    EXPECT_TRUE(helper.Resample(300, -1));
    EXPECT_FALSE(helper.IsConverted());
    // A target equal to the present resolution is no work either.
    EXPECT_TRUE(helper.Resample(600, 0));
    EXPECT_FALSE(helper.IsConverted());
    ASSERT_TRUE(helper.Resample(300, 0));
    EXPECT_TRUE(helper.IsConverted());
    EXPECT_DOUBLE_EQ(helper.GetXResolution(), 300.0);
    EXPECT_DOUBLE_EQ(helper.GetYResolution(), 300.0);
    // The size on the page stays fixed, so halving the resolution halves the pixels: 120 by 60
    // become 60 by 30.
    EXPECT_EQ(helper.GetParameters().m_nWidth, 60);
    EXPECT_EQ(helper.GetParameters().m_nHeight, 30);
    // The gray stage is only a way through: the result must be back at 1 bit per pixel.
    EXPECT_TRUE(helper.IsBitonal());
    EXPECT_TRUE(helper.IsGray());
    TIFF::COCRImage record;
    ASSERT_TRUE(helper.FillOCRImage(record));
    EXPECT_EQ(record.m_nBitsPerPixel, 1);
    // 60 pixels at 1 bit need 7.5 bytes, rounded up to 8.
    EXPECT_EQ(record.m_nBytesPerRow, 8);
    EXPECT_DOUBLE_EQ(record.m_dXResolution, 300.0);
    // Rows of 0x0F bytes (4 of 8 source rows), then 0xF0: columns halve to 0x33 / 0xCC.
    EXPECT_EQ(record.m_pSamples[0], 0x33);
    // Output row 4 is the first one made from the 0xF0 source rows.
    EXPECT_EQ(record.m_pSamples[4 * 8], 0xCC);
}

// ImageMagick's operation for each orientation.
char const* const kOperations[9] = {nullptr,    nullptr,      "-flop",      "-rotate 180", "-flip",
                                    "-transpose", "-rotate 90", "-transverse", "-rotate 270"};

TEST(ImageHelper, OrientationsAgainstImageMagick)
{
    CHelperPdf pdf;
    REQUIRE_PDF(pdf);
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        // The correction rewrites the record in place, so each orientation starts from a newly
        // filled one.
        CImage rgb = pdf.Image(kRGB);
        CImageHelper helper(rgb, &pdf.document, 5.0, 3.0);
        TIFF::COCRImage record;
        ASSERT_TRUE(helper.FillOCRImage(record));
        ASSERT_TRUE(CImageHelper::OCRImageCorrectOrientation(record,
                                                             static_cast<RUV::CTransformMatrix::TOrientation>(n)));
        // Orientation 1 has a null entry in the table, and a std::string must not be built from a
        // null pointer.
        std::string const op = n == 1 ? std::string() : kOperations[n];
        std::string const expected = RunCommand("convert " + ShellQuote(Path("orient.ppm")) + " " + op + " rgb:-");
        // 5 by 3 pixels of 3 bytes each. Stopping here keeps a missing convert command from being
        // reported as wrong pixels.
        ASSERT_EQ(expected.size(), 45u);
        // The explicit length keeps zero bytes in the comparison, and equality also requires rows
        // without padding.
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(record.m_pSamples), record.GetSampleSize()), expected);
        // Orientations 5 to 8 exchange the axes, so 5 by 3 becomes 3 by 5 and a row shrinks from
        // 15 bytes to 9.
        EXPECT_EQ(record.m_nWidth, n >= 5 ? 3 : 5);
        EXPECT_EQ(record.m_nBytesPerRow, record.m_nWidth * 3);

        // Ten pixels do not fill their 2 bytes, so this covers turning packed rows that end within
        // a byte. The unused bits are compared too.
        CImage bits = pdf.Image(kBitonal10x3);
        CImageHelper bitHelper(bits, &pdf.document, 10.0, 3.0);
        TIFF::COCRImage packed;
        ASSERT_TRUE(bitHelper.FillOCRImage(packed));
        ASSERT_TRUE(CImageHelper::OCRImageCorrectOrientation(packed,
                                                             static_cast<RUV::CTransformMatrix::TOrientation>(n)));
        EXPECT_EQ(packed.m_nBitsPerPixel, 1);
        std::string const bitsExpected =
            RunCommand("convert " + ShellQuote(Path("orient1.pgm")) + " " + op + " -depth 1 gray:-");
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(packed.m_pSamples), packed.GetSampleSize()), bitsExpected);
        if (n == 6) {
            EXPECT_EQ(packed.m_nWidth, 3);
            EXPECT_EQ(packed.m_nHeight, 10);
            EXPECT_EQ(packed.m_nBytesPerRow, 1);
        }
    }
}

TEST(ImageHelper, FillRefusesSizesThatDoNotFitAndShortData)
{
    CHelperPdf pdf;
    REQUIRE_PDF(pdf);
    CImage huge = pdf.Image(kHuge);
    CImageHelper hostile(huge, &pdf.document, 10.0, 10.0);
    TIFF::COCRImage record;
    EXPECT_FALSE(hostile.FillOCRImage(record));
    // A refused fill leaves no sample buffer in the record.
    EXPECT_EQ(record.m_pSamples, nullptr);
    CImage cut = pdf.Image(kShort);
    CImageHelper shortData(cut, &pdf.document, 64.0, 64.0);
    EXPECT_FALSE(shortData.FillOCRImage(record));
}

TEST(ImageHelper, RecordsWhoseSizesDoNotFitAreRefused)
{
    // Hostile dimensions: height x stride beyond 32 bits (and beyond any one buffer).
    TIFF::COCRImage record;
    record.m_nWidth = 70000;
    record.m_nHeight = 70000;
    record.m_nBitsPerPixel = 24;
    record.m_nBytesPerRow = 210000;
    unsigned char one = 0;
    // The buffer is a single byte, so the refusals below have to come from the numbers alone,
    // before any sample is read.
    record.m_pSamples = new unsigned char[1];
    record.m_pSamples[0] = one;
    EXPECT_FALSE(CImageHelper::OCRImageCorrectOrientation(record, RUV::CTransformMatrix::eOrientationRotate90));
    EXPECT_EQ(record.m_nWidth, 70000);
    // A stride shorter than the row is refused rather than read past.
    record.m_nWidth = 4;
    record.m_nHeight = 1;
    // The depth is still 24 bits, so 4 pixels need 12 bytes per row and 3 are too few.
    record.m_nBytesPerRow = 3;
    EXPECT_FALSE(CImageHelper::OCRImageCorrectOrientation(record, RUV::CTransformMatrix::eOrientationRotate180));
    // A 1-bit record of 2^31 - 1 by 3 pixels: the expanded buffer does not fit.
    record.m_nWidth = std::numeric_limits<int32_t>::max();
    record.m_nHeight = 3;
    record.m_nBitsPerPixel = 1;
    // Widened to 64 bits because adding 7 to the largest int32_t would overflow; the result,
    // 268435456, fits again.
    record.m_nBytesPerRow = static_cast<int32_t>((int64_t{record.m_nWidth} + 7) / 8);
    // Even at one byte per pixel the three rows come to 6442450941 bytes, more than 32 bits can
    // count.
    EXPECT_FALSE(CImageHelper::OCRImageCorrectOrientation(record, RUV::CTransformMatrix::eOrientationRotate270));
    // The depth must still read 1, so a refusal may not leave the record marked as expanded.
    EXPECT_EQ(record.m_nBitsPerPixel, 1);
    // Orientation 1 is nothing to do.
    EXPECT_TRUE(CImageHelper::OCRImageCorrectOrientation(record, RUV::CTransformMatrix::eOrientationNormal));
}

} // namespace
