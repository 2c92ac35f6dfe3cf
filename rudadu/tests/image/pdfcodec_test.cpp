// The codec base, the factory, the EPS writer and page copy: page selection and the
// sample, mask and soft-mask streams, the X-ray histogram test, codecs chosen by content
// and by name, EPS files rendered by Ghostscript, and copies resized as ImageMagick's
// -scale and -sample resize.
#include "pdfcodec_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace codectest;

// Paths pass through here before they are spliced into a command string that a shell parses.
std::string Q(std::string const& path)
{
    return ShellQuote(path);
}

// A codec kept with the input it reads.
struct TOpened {
    // Declared before pCodec because members are destroyed in reverse order: the codec goes first,
    // while this reference to its stream still stands.
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput;
    std::unique_ptr<PDF::CCodec> pCodec;
};

// Probes the bytes and then opens the codec on the same stream. A failed probe and a failed Open
// both end as a null pCodec, so callers need one check only. No page is selected yet; SetPage(1)
// is left to the test.
TOpened OpenBytes(TBytes const& data)
{
    TOpened opened;
    opened.pInput = Input(data);
    opened.pCodec.reset(PDF::CCodec::CreateCodec(nullptr, opened.pInput.get()));
    if (opened.pCodec && !opened.pCodec->Open(opened.pInput))
        opened.pCodec.reset();
    return opened;
}

// Builds a binary graymap, whose maximum value of 255 means one byte a sample. The raster is
// appended as it is, so the caller must pass nWidth * nHeight bytes.
TBytes Pgm(int nWidth, int nHeight, TBytes const& raster)
{
    TBytes out = Bytes("P5 " + std::to_string(nWidth) + " " + std::to_string(nHeight) + " 255\n");
    out.insert(out.end(), raster.begin(), raster.end());
    return out;
}

TEST(CodecBase, PageSelection)
{
    TBytes raster(20);
    // The largest value is 19 * 11 = 209, so the cast loses nothing and the twenty samples all
    // differ; a shifted or repeated row would show.
    for (size_t i = 0; i < raster.size(); ++i)
        raster[i] = static_cast<unsigned char>(i * 11);
    TBytes const file = Pgm(10, 2, raster);

    // Probe creates the codec without opening it, so selecting a page, closing and asking for
    // samples must each be declined.
    std::unique_ptr<PDF::CCodec> pClosed = Probe(file);
    ASSERT_TRUE(pClosed);
    EXPECT_FALSE(pClosed->SetPage(1));
    EXPECT_FALSE(pClosed->Close());
    EXPECT_EQ(nullptr, pClosed->GetSamples());

    TOpened opened = OpenBytes(file);
    ASSERT_TRUE(opened.pCodec);
    PDF::CCodec& codec = *opened.pCodec;
    EXPECT_EQ(1, codec.GetPageCount());
    // Pages count from 1, so with one page both 0 and 2 are out of range. Neither failed call may
    // leave a page selected, which the missing sample stream shows.
    EXPECT_FALSE(codec.SetPage(0));
    EXPECT_FALSE(codec.SetPage(2));
    EXPECT_EQ(nullptr, codec.GetSamples());
    ASSERT_TRUE(codec.SetPage(1));
    EXPECT_EQ(1, codec.GetCurrentPage());
    // A gray page with no mask index and no alpha channel has neither kind of mask.
    EXPECT_EQ(nullptr, codec.GetMask());
    EXPECT_EQ(nullptr, codec.GetSMask());
    EXPECT_EQ(raster, Contents(codec.GetSamples()));
    EXPECT_EQ(eCompressionNone, codec.GetCompression());
    // The first Close ends the open state; the second finds nothing open and reports false.
    codec.Close();
    EXPECT_FALSE(codec.IsOpen());
    EXPECT_FALSE(codec.Close());
}

TEST(CodecBase, MaskOfAnIndex)
{
    // The raster alternates 0, 5, 0, 5 and so on. With index 0 the even pixels are set, giving the
    // bits 10101010 10; the last two fill the top of a second byte whose other six bits stay zero,
    // hence AA 80.
    TBytes raster(10);
    for (size_t i = 0; i < raster.size(); ++i)
        raster[i] = i % 2 ? 5 : 0;
    TOpened opened = OpenBytes(Pgm(10, 1, raster));
    ASSERT_TRUE(opened.pCodec);
    ASSERT_TRUE(opened.pCodec->SetPage(1));
    opened.pCodec->SetMaskIndex(0);
    // The mask comes with the samples, one bit a pixel, 1 where the pixel is the index.
    EXPECT_EQ((TBytes{0xAA, 0x80}), Contents(opened.pCodec->GetMask()));
    // Reading the mask first must not use up or alter the samples, which still come back complete.
    EXPECT_EQ(raster, Contents(opened.pCodec->GetSamples()));
}

TEST(CodecBase, SoftMaskOnlyWhenSomethingShows)
{
    // Six pixels of four bytes make rows of 24 bytes, with alpha at bytes 3, 7, 11 and so on. The
    // generated alpha is overwritten with 255 to make every pixel opaque.
    TPage page = Pattern(6, 3, eColorSpaceRGBAlpha, 4, 8);
    for (TBytes& row : page.rows)
        for (size_t x = 3; x < row.size(); x += 4)
            row[x] = 255;
    TBytes const opaque = WriteImage("opaque.png", page);
    ASSERT_FALSE(opaque.empty());
    TOpened opened = OpenBytes(opaque);
    ASSERT_TRUE(opened.pCodec);
    ASSERT_TRUE(opened.pCodec->SetPage(1));
    // An alpha channel that is 255 throughout hides nothing, so no soft mask is offered. The
    // samples still arrive without alpha, three bytes a pixel.
    EXPECT_EQ(nullptr, opened.pCodec->GetSMask());
    EXPECT_EQ(size_t(6 * 3 * 3), Contents(opened.pCodec->GetSamples()).size());

    // Byte 7 of a row is the alpha of pixel 1 (4 * 1 + 3). This single value below 255 is enough
    // to make the soft mask appear.
    page.rows[1][7] = 128;
    TOpened seeThrough = OpenBytes(WriteImage("alpha.png", page));
    ASSERT_TRUE(seeThrough.pCodec);
    ASSERT_TRUE(seeThrough.pCodec->SetPage(1));
    TBytes const alpha = Contents(seeThrough.pCodec->GetSMask());
    ASSERT_EQ(size_t(18), alpha.size());
    // The soft mask has one byte a pixel and six a row, so pixel 1 of row 1 is at 6 + 1.
    EXPECT_EQ(128, alpha[6 + 1]);
    EXPECT_EQ(255, alpha[0]);
    TBytes const color = Contents(seeThrough.pCodec->GetSamples());
    ASSERT_EQ(size_t(54), color.size());
    // Without alpha a row takes 18 bytes, so pixel 1 of row 1 starts at 18 + 3, while in the
    // source row of four-byte pixels it starts at byte 4. Equal values show that alpha was taken
    // out and the colours closed up.
    EXPECT_EQ(page.rows[1][4], color[18 + 3]);
}

TEST(CodecBase, DecompressOffWithoutPassThrough)
{
    // Parentheses matter here: they make twelve bytes of value 7, where braces would make a vector
    // of the two bytes 12 and 7.
    TBytes const raster(12, 7);
    TOpened opened = OpenBytes(Pgm(4, 3, raster));
    ASSERT_TRUE(opened.pCodec);
    ASSERT_TRUE(opened.pCodec->SetPage(1));
    // Switching decompression off after SetPage must keep the page selected. A graymap holds no
    // compressed data to hand on, so the samples remain the plain raster and the compression
    // remains none.
    opened.pCodec->SetDecompress(false);
    EXPECT_FALSE(opened.pCodec->GetDecompress());
    EXPECT_EQ(1, opened.pCodec->GetCurrentPage());
    EXPECT_EQ(raster, Contents(opened.pCodec->GetSamples()));
    EXPECT_EQ(eCompressionNone, opened.pCodec->GetCompression());
}

TEST(CodecBase, WritingStates)
{
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, "pages.gif"));
    ASSERT_TRUE(pCodec);
    EXPECT_FALSE(pCodec->BeginPage()); // not created
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    ASSERT_TRUE(pCodec->Create(pOut));
    // This description is complete but for the palette, so the missing palette is what BeginPage
    // refuses. The codec stays usable, and the loop goes on with the same one.
    pCodec->SetWidth(4);
    pCodec->SetHeight(2);
    pCodec->SetBitsPerComponent(8);
    pCodec->SetComponentsPerPixel(1);
    pCodec->SetColorSpace(eColorSpaceIndexed);
    EXPECT_FALSE(pCodec->BeginPage()); // indexed without a palette
    TBytes const row(4, 1);
    for (int nPage = 0; nPage < 2; ++nPage) {
        // The description is set again in each round because EndPage clears it; the second
        // BeginPage would otherwise be refused for lack of a description and not for being a
        // second page.
        pCodec->SetWidth(4);
        pCodec->SetHeight(2);
        pCodec->SetBitsPerComponent(8);
        pCodec->SetComponentsPerPixel(1);
        pCodec->SetColorSpace(eColorSpaceIndexed);
        // Two entries of three bytes, black and red. The array is handed to the codec and not
        // deleted here, and a new one is made for each round.
        auto* pPalette = new unsigned char[6]{0, 0, 0, 255, 0, 0};
        pCodec->SetPalette(pPalette);
        pCodec->SetPaletteSize(2);
        if (nPage == 1) {
            EXPECT_FALSE(pCodec->BeginPage()); // the writer makes files of one image
            break;
        }
        ASSERT_TRUE(pCodec->BeginPage());
        // With a height of 2 the rows are 0 and 1. Row 2 must be refused without spoiling the two
        // valid rows that follow.
        EXPECT_FALSE(pCodec->Encode(2, row.data()));
        for (int y = 0; y < 2; ++y)
            ASSERT_TRUE(pCodec->Encode(y, row.data()));
        ASSERT_TRUE(pCodec->EndPage());
        EXPECT_EQ(1, pCodec->GetPageCount());
        EXPECT_EQ(nullptr, pCodec->GetPalette()); // the page description is cleared
    }
    pCodec->Close();
    // The output is read back to show that the refused second page left a file that still opens
    // and holds one page.
    TOpened opened = OpenBytes(Contents(pOut));
    ASSERT_TRUE(opened.pCodec);
    EXPECT_EQ(1, opened.pCodec->GetPageCount());
}

// A gray page whose normalised histogram is the mean radiograph one looks like an X-ray;
// a colourful page and a page of two levels do not.
TEST(CodecBase, XRayHistogram)
{
    TPage page;
    page.nWidth = page.nHeight = 256;
    page.nBits = 8;
    page.nComponents = 1;
    page.eColorSpace = eColorSpaceGray;
    TBytes pixels;
    // The mean histogram gives the number of pixels for each level: a value of 2.4 at level j
    // appends two pixels of level j. Their order on the page does not matter, as only the counts
    // enter a histogram.
    for (int j = 0; j < 256; ++j)
        pixels.insert(pixels.end(), static_cast<size_t>(std::lround(PDF::CCodec::m_aMean[j])), static_cast<unsigned char>(j));
    // Rounding 256 counts can leave the total a little off 256 * 256. Level 128 fills a shortfall
    // and an excess is cut, so that the slicing into rows below stays within the vector.
    pixels.resize(65536, 128);
    for (int y = 0; y < 256; ++y)
        page.rows.emplace_back(pixels.begin() + y * 256, pixels.begin() + (y + 1) * 256);
    TOpened xray = OpenBytes(WriteImage("xray.png", page));
    ASSERT_TRUE(xray.pCodec);
    ASSERT_TRUE(xray.pCodec->SetPage(1));
    EXPECT_TRUE(xray.pCodec->IsXRay());
    EXPECT_TRUE(xray.pCodec->IsXRayAccordingToHistogram());

    TPage colour = Pattern(64, 64, eColorSpaceRGB, 3, 8);
    TOpened photo = OpenBytes(WriteImage("colour.png", colour));
    ASSERT_TRUE(photo.pCodec);
    ASSERT_TRUE(photo.pCodec->SetPage(1));
    EXPECT_FALSE(photo.pCodec->IsXRay());
}

TEST(CodecFactory, ByContentAndByName)
{
    EXPECT_EQ(nullptr, Probe({}));
    EXPECT_EQ(nullptr, Probe(Bytes("plain text, no image")));

    // Content decides, not the name the file had.
    TPage const page = Pattern(8, 8, eColorSpaceRGB, 3, 8);
    std::string name;
    // ReadImage returns a page of height 0 when a step fails, so a height of 8 shows that every
    // row was decoded, besides the format being recognised.
    ASSERT_EQ(8, ReadImage(WriteImage("photo.jpg", page), &name).nHeight);
    EXPECT_EQ("JPEG", name);
    ASSERT_EQ(8, ReadImage(WriteImage("x.bmp", page), &name).nHeight);
    EXPECT_EQ("BMP", name);

    // An unknown name yields a null codec, which is turned into an empty string so that it can be
    // compared like the others.
    auto NameOf = [](char const* szFile) -> std::string {
        std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, szFile));
        return pCodec ? pCodec->GetName() : "";
    };
    EXPECT_EQ("JPEG", NameOf("photo.jpeg"));
    EXPECT_EQ("JPEG", NameOf("PHOTO.JPG"));
    EXPECT_EQ("DIB", NameOf("a.dib"));
    EXPECT_EQ("BMP", NameOf("scan.bmp.png")); // the first extension of the table found
    EXPECT_EQ("PNG", NameOf("scan.png"));
    EXPECT_EQ("GIF", NameOf("anim.gif"));
    EXPECT_EQ("EPS", NameOf("figure.eps"));
    EXPECT_EQ("TIFF", NameOf("PAGE.TIF"));
    EXPECT_EQ("TIFF", NameOf("scan.tiff"));
    EXPECT_EQ("", NameOf("image.webp"));
    EXPECT_EQ("", NameOf(nullptr));
    // Names are looked at up to 1023 characters.
    EXPECT_EQ("PNG", NameOf((std::string(1019, 'a') + ".png").c_str()));
    // 1020 + 4 makes 1024 characters, one more than is looked at, so the extension is no longer
    // complete. The name above has 1019 + 4 = 1023 and just fits.
    EXPECT_EQ("", NameOf((std::string(1020, 'a') + ".png").c_str()));
}

// ---------------------------------------------------------------------------------------
// EPS

class EpsPeers : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so the tests of this fixture need
    // no check of their own.
    void SetUp() override { REQUIRE_TOOLS("gs"); }
};

// Renders an EPS file at a resolution as Netpbm.
TPnm Render(TBytes const& eps, std::string const& device, double dDPI)
{
    // Each call overwrites the same scratch file; the image is fully read into memory before the
    // function returns.
    std::string const path = ScratchFile("render.eps");
    WriteBytes(path, eps);
    // The raster goes to standard output, and -q keeps Ghostscript's own messages out of it. With
    // -dEPSCrop the page takes the size of the bounding box instead of a default paper size. The
    // resolution is cut to a whole number.
    return PnmOf("gs -q -dNOPAUSE -dBATCH -dSAFER -dEPSCrop -sDEVICE=" + device + " -r" +
                 std::to_string(static_cast<int>(dDPI)) + " -sOutputFile=- " + Q(path));
}

TEST_F(EpsPeers, GhostscriptRendersTheSourcePixels)
{
    // Each colour space is paired with the device that writes the same number of components, so
    // the rendered rows can be compared with the source byte by byte.
    for (auto [eSpace, nComponents, szDevice] :
         {std::tuple{eColorSpaceGray, 1, "pgmraw"}, std::tuple{eColorSpaceRGB, 3, "ppmraw"}}) {
        TPage page = Pattern(100, 50, eSpace, nComponents, 8, 5);
        // At 144 DPI a pixel is half a point, so 100 x 50 pixels give the bounding box 50 x 25.
        // Rendering at 144 again puts one source pixel on one device pixel, with no resampling in
        // between.
        page.dXDPI = page.dYDPI = 144;
        TBytes const eps = WriteImage("page.eps", page);
        ASSERT_FALSE(eps.empty());
        std::string const text(eps.begin(), eps.end());
        EXPECT_EQ(0u, text.find("%!PS-Adobe-3.0 EPSF-3.0\n"));
        EXPECT_NE(std::string::npos, text.find("%%BoundingBox: 0 0 50 25\n"));
        EXPECT_NE(std::string::npos, text.find("%%Creator: https://www.vorlex.com\n"));
        EXPECT_NE(std::string::npos, text.find(nComponents == 1 ? "/Decode [ 0 1]" : "/Decode [ 0 1 0 1 0 1]"));
        // Raster lines of 40 bytes in hexadecimal.
        size_t const nData = text.find("image\n") + 6;
        size_t const nEol = text.find('\n', nData);
        EXPECT_EQ(80u, nEol - nData);

        TPnm const pnm = Render(eps, szDevice, 144);
        ASSERT_EQ(100, pnm.nWidth);
        ASSERT_EQ(50, pnm.nHeight);
        // Ghostscript's default colour conversion may move a level by one.
        for (int y = 0; y < 50; ++y) {
            TBytes const row = pnm.Row(y);
            ASSERT_EQ(page.rows[y].size(), row.size());
            for (size_t i = 0; i < row.size(); ++i)
                ASSERT_LE(std::abs(int(row[i]) - int(page.rows[y][i])), 1) << "row " << y << " byte " << i;
        }
    }
}

TEST_F(EpsPeers, CmykAndDefaultResolution)
{
    TPage page = Pattern(20, 12, eColorSpaceCMYK, 4, 8, 9);
    page.dXDPI = page.dYDPI = 0; // takes the default of 96
    TBytes const eps = WriteImage("cmyk.eps", page);
    std::string const text(eps.begin(), eps.end());
    EXPECT_NE(std::string::npos, text.find("/DeviceCMYK setcolorspace"));
    // At 96 DPI 20 pixels are 20 * 72 / 96 = 15 points and 12 pixels are 9. Only the size of the
    // rendering is checked below, since the device turns CMYK into RGB and the samples cannot be
    // compared directly.
    EXPECT_NE(std::string::npos, text.find("%%BoundingBox: 0 0 15 9\n"));
    TPnm const pnm = Render(eps, "ppmraw", 96);
    EXPECT_EQ(20, pnm.nWidth);
    EXPECT_EQ(12, pnm.nHeight);
}

TEST(EpsCodec, States)
{
    // The address is static and so shared by all codecs. It is put back with null right after the
    // file is written, before any check, because the Ghostscript test expects the default in its
    // Creator line.
    PDF::CCodec::SetProducerAddress("https://example.org/maker");
    TPage page = Pattern(4, 4, eColorSpaceGray, 1, 8);
    TBytes const eps = WriteImage("a.eps", page);
    PDF::CCodec::SetProducerAddress(nullptr);
    EXPECT_NE(std::string::npos, std::string(eps.begin(), eps.end()).find("%%Creator: https://example.org/maker\n"));
    EXPECT_STREQ("https://www.vorlex.com", PDF::CCodec::GetProducerAddress());

    std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, "a.eps"));
    ASSERT_TRUE(pCodec);
    EXPECT_FALSE(pCodec->Open(Input(eps))); // writing only
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    ASSERT_TRUE(pCodec->Create(pOut));
    pCodec->SetWidth(2);
    pCodec->SetHeight(1);
    pCodec->SetBitsPerComponent(8);
    pCodec->SetComponentsPerPixel(1);
    ASSERT_TRUE(pCodec->BeginPage());
    EXPECT_FALSE(pCodec->BeginPage()); // one page only
    unsigned char const row[2] = {1, 2};
    ASSERT_TRUE(pCodec->Encode(0, row));
    ASSERT_TRUE(pCodec->EndPage());
    // The page is described anew, so that the refusal below comes from the limit of one page and
    // not from a missing size.
    pCodec->SetWidth(2);
    pCodec->SetHeight(1);
    pCodec->SetBitsPerComponent(8);
    pCodec->SetComponentsPerPixel(1);
    EXPECT_FALSE(pCodec->BeginPage());

    // An indexed page is refused when it is written out.
    std::unique_ptr<PDF::CCodec> pIndexed(PDF::CCodec::CreateCodec(nullptr, "b.eps"));
    RUV::CObjectPtr<RUV::CMemoryStream> pOut2(new RUV::CMemoryStream());
    ASSERT_TRUE(pIndexed->Create(pOut2));
    pIndexed->SetWidth(2);
    pIndexed->SetHeight(1);
    pIndexed->SetBitsPerComponent(8);
    pIndexed->SetComponentsPerPixel(1);
    pIndexed->SetColorSpace(eColorSpaceIndexed);
    pIndexed->SetPalette(new unsigned char[6]{});
    pIndexed->SetPaletteSize(2);
    // BeginPage and Encode both accept the indexed page; the refusal comes only from EndPage. A
    // caller who ignores that result would take the file for complete.
    ASSERT_TRUE(pIndexed->BeginPage());
    ASSERT_TRUE(pIndexed->Encode(0, row));
    EXPECT_FALSE(pIndexed->EndPage());
}

// ---------------------------------------------------------------------------------------
// Page copy

class CopyPeers : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_TOOLS("pngtopam", "djpeg"); }
};

// Copies page 1 of a file into a new file of the named format; its bytes.
TBytes CopyInto(TBytes const& source, char const* szTarget, PDF::CCodecCopyParameters const& parameters,
                RUV::IErrorContext* pContext = nullptr, bool* pCopied = nullptr)
{
    // A source that cannot be opened returns here with *pCopied untouched; only a CopyPage that
    // really ran sets it.
    TOpened opened = OpenBytes(source);
    if (!opened.pCodec || !opened.pCodec->SetPage(1))
        return {};
    // The error context goes to the target alone, as OpenBytes gives the source none. A recorder
    // therefore sees what the writing side reports.
    std::unique_ptr<PDF::CCodec> pTarget(PDF::CCodec::CreateCodec(pContext, szTarget));
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    if (!pTarget || !pTarget->Create(pOut))
        return {};
    // The target is created but not described and no page is begun: CopyPage takes the description
    // from the source's selected page and writes the whole page itself.
    bool const bCopied = pTarget->CopyPage(opened.pCodec.get(), parameters);
    if (pCopied)
        *pCopied = bCopied;
    if (!bCopied)
        return {};
    pTarget->Close();
    return Contents(pOut);
}

// Decodes with pngtopam and not with the library's own reader, so an error shared by writer and
// reader cannot cancel out.
TPnm PngAsPnm(TBytes const& png)
{
    std::string const path = ScratchFile("copy.png");
    WriteBytes(path, png);
    return PnmOf("pngtopam " + Q(path));
}

// Sizes are compared first, which keeps the loop within both rasters. A tolerance of 0 asks for
// equal bytes. A failed ASSERT leaves only this helper, and the calling test goes on.
void ExpectNear(TPnm const& expected, TPnm const& actual, int nTolerance)
{
    ASSERT_EQ(expected.nWidth, actual.nWidth);
    ASSERT_EQ(expected.nHeight, actual.nHeight);
    ASSERT_EQ(expected.data.size(), actual.data.size());
    for (size_t i = 0; i < expected.data.size(); ++i)
        ASSERT_LE(std::abs(int(expected.data[i]) - int(actual.data[i])), nTolerance) << "byte " << i;
}

TEST_F(CopyPeers, ResizedAsImageMagickResizes)
{
    TPage page = Pattern(64, 48, eColorSpaceRGB, 3, 8, 3);
    page.dXDPI = page.dYDPI = 300;
    TBytes const png = WriteImage("source.png", page);
    std::string const source = ScratchFile("source.png");
    WriteBytes(source, png);

    // Smaller: box averages, as -scale.
    PDF::CCodecCopyParameters parameters;
    // Only the width is given; the height follows in proportion, 48 * 16 / 64 = 12. Each target
    // pixel is the average of a box of 4 x 4, and the tolerance of 1 allows for rounding.
    parameters.m_nWidth = 16;
    TBytes const smaller = CopyInto(png, "small.png", parameters);
    ASSERT_FALSE(smaller.empty());
    ExpectNear(PnmOf(Convert() + " " + Q(source) + " -scale 16x12 ppm:-"), PngAsPnm(smaller), 1);
    TPage const read = ReadImage(smaller);
    // A quarter of the pixels across the same width gives 300 / 4 = 75 DPI. The margin is needed
    // because PNG stores whole pixels per metre.
    EXPECT_NEAR(75.0, read.dXDPI, 0.5); // the physical size stays

    // Larger: nearest neighbour, as -sample.
    parameters.m_nWidth = 128;
    // Doubling gives 128 x 96. Nearest neighbour repeats source pixels and computes no new values,
    // so the comparison is exact.
    TBytes const larger = CopyInto(png, "large.png", parameters);
    ExpectNear(PnmOf(Convert() + " " + Q(source) + " -sample 128x96 ppm:-"), PngAsPnm(larger), 0);

    // A resolution with resampling keeps the physical size.
    PDF::CCodecCopyParameters resample;
    resample.m_dResolution = 150;
    resample.m_bResample = true;
    // Going from 300 to 150 DPI at the same physical size halves both sides, 64 x 48 to 32 x 24.
    TBytes const half = CopyInto(png, "half.png", resample);
    TPage const halfPage = ReadImage(half);
    EXPECT_EQ(32, halfPage.nWidth);
    EXPECT_EQ(24, halfPage.nHeight);
    EXPECT_NEAR(150.0, halfPage.dXDPI, 0.5);

    // Without resampling only the resolution changes.
    resample.m_bResample = false;
    TPage const relabelled = ReadImage(CopyInto(png, "relabel.png", resample));
    EXPECT_EQ(64, relabelled.nWidth);
    EXPECT_NEAR(150.0, relabelled.dXDPI, 0.5);
    ExpectRows(page.rows, relabelled.rows);
}

TEST_F(CopyPeers, GrayAndBilevelBoxes)
{
    TPage gray = Pattern(40, 40, eColorSpaceGray, 1, 8, 4);
    TBytes const png = WriteImage("gray.png", gray);
    std::string const source = ScratchFile("gray.png");
    WriteBytes(source, png);
    PDF::CCodecCopyParameters parameters;
    // This time only the height is given, and the width follows: 40 * 10 / 40 = 10.
    parameters.m_nHeight = 10;
    ExpectNear(PnmOf(Convert() + " " + Q(source) + " -scale 10x10 pgm:-"), PngAsPnm(CopyInto(png, "g.png", parameters)),
               1);

    // Bitmaps copy at their depth.
    TPage bilevel = Pattern(16, 16, eColorSpaceGray, 1, 1, 6);
    // Default parameters ask for no change of size. Rows of 16 one-bit pixels fill two bytes
    // exactly, so whole bytes can be compared without regard to padding.
    TPage const copied = ReadImage(CopyInto(WriteImage("bits.png", bilevel), "bits2.png", {}));
    EXPECT_EQ(1, copied.nBits);
    ExpectRows(bilevel.rows, copied.rows);
}

TEST_F(CopyPeers, PaletteIntoJpegExpands)
{
    TPage page;
    page.nWidth = 16;
    page.nHeight = 8;
    page.nBits = 8;
    page.nComponents = 1;
    page.eColorSpace = eColorSpaceIndexed;
    // Entry 0 is mostly red and entry 1 mostly green; the upper four rows use the first and the
    // lower four the second.
    page.palette = {200, 10, 10, 10, 200, 10};
    for (int y = 0; y < 8; ++y)
        page.rows.push_back(TBytes(16, y < 4 ? 0 : 1));
    TBytes const gif = WriteImage("pal.gif", page);
    ASSERT_FALSE(gif.empty());

    PDF::CCodecCopyParameters parameters;
    parameters.m_eIndexedCompression = eCompressionDCT;
    parameters.m_nQuality = 95;
    TBytes const jpeg = CopyInto(gif, "pal.jpg", parameters);
    ASSERT_FALSE(jpeg.empty());
    std::string const path = ScratchFile("pal.jpg");
    WriteBytes(path, jpeg);
    TPnm const pnm = PnmOf("djpeg -pnm " + Q(path));
    // djpeg writes three components only for a colour JPEG. Indices stored as if they were gray
    // levels would give a depth of 1.
    ASSERT_EQ(3, pnm.nDepth);
    ASSERT_EQ(16, pnm.nWidth);
    // Rows 0 and 7 lie farthest from the colour edge in the middle of the 8 x 8 blocks, where JPEG
    // loss is strongest; the tolerance of 12 takes up the rest.
    TBytes const top = pnm.Row(0);
    TBytes const bottom = pnm.Row(7);
    EXPECT_NEAR(200, top[0], 12);
    EXPECT_NEAR(10, top[1], 12);
    EXPECT_NEAR(200, bottom[1], 12);

    // Into PNG the palette stays.
    TPage const indexed = ReadImage(CopyInto(gif, "pal.png", {}));
    EXPECT_EQ(eColorSpaceIndexed, indexed.eColorSpace);
    // Only the first two entries are compared, as the palette read back may be longer than the one
    // written.
    EXPECT_EQ(page.palette, TBytes(indexed.palette.begin(), indexed.palette.begin() + 6));
}

TEST(CodecCopy, RefusedAndKept)
{
    TPage cmyk = Pattern(8, 4, eColorSpaceCMYK, 4, 8, 2);
    TBytes const jpeg = WriteImage("cmyk.jpg", cmyk);
    ASSERT_FALSE(jpeg.empty());

    // A CCITT compression for continuous pages is reported and refused.
    CRecorder recorder;
    PDF::CCodecCopyParameters ccitt;
    ccitt.m_eContinuousCompression = eCompressionG4;
    EXPECT_FALSE(ccitt.IsValid());
    // Starts as true because CopyInto leaves it alone when it gives up early; false can then only
    // come from CopyPage itself.
    bool bCopied = true;
    CopyInto(jpeg, "x.eps", ccitt, &recorder, &bCopied);
    EXPECT_FALSE(bCopied);
    ASSERT_FALSE(recorder.m_codes.empty());
    EXPECT_EQ(0x0A178004u, recorder.m_codes.back());

    // CMYK to RGB without a colour management module stays CMYK.
    PDF::CCodecCopyParameters toRGB;
    toRGB.m_bCMYKToRGB = true;
    TBytes const eps = CopyInto(jpeg, "x.eps", toRGB);
    // The colour space named in the EPS text shows which components were written, without any
    // rendering.
    EXPECT_NE(std::string::npos, std::string(eps.begin(), eps.end()).find("/DeviceCMYK"));

    // Nothing to copy from a codec without a selected page.
    std::unique_ptr<PDF::CCodec> pSource(PDF::CCodec::CreateCodec(nullptr, "x.png"));
    std::unique_ptr<PDF::CCodec> pTarget(PDF::CCodec::CreateCodec(nullptr, "y.png"));
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    // The target is ready for writing, so both refusals are owed to the source: one codec was
    // never opened, the other is null.
    ASSERT_TRUE(pTarget->Create(pOut));
    EXPECT_FALSE(pTarget->CopyPage(pSource.get(), {}));
    EXPECT_FALSE(pTarget->CopyPage(nullptr, {}));
}

} // namespace
