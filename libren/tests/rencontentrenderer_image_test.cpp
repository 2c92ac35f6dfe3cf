// Image painting on small pages rendered at 72 dpi (one pixel a point) through the test
// driver, and CopyToSurface called directly: surface sizes by reduction (and the bound on
// hostile sizes), the first sample row on the surface's last row, soft masks (all opaque,
// all transparent, Matte of the right and the wrong length, in the image data), stencil
// masks, colour-key arrays, image masks in a colour and in a pattern, Decode arrays, the
// skip bits, glyph-time rendering (no reduction, clipped to the image) and huge images.
#include "ren_page_testdriver.h"

#include <libren/rencontentrenderer_image.h>

#include <rudadu/image/pdfimage.h>

#include "vorlex_test_jp2.h"

#include "ren_colour_testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace RENDOC;

namespace {

std::string Stream(std::string const& entries, std::string const& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A file of one page of 20 x 10 points: catalog 1, pages 2, page 3, content 4, then the
// extra objects from number 5.
std::string PagePdf(std::string const& content, std::string const& resources = "<< >>",
                    std::vector<std::string> const& extra = {})
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 10] /Resources " + resources + " /Contents 4 0 R >>",
        Stream("", content),
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    return rentest::MakePdf(objects, "%PDF-1.7\n");
}

std::string WritePdf(std::string const& bytes)
{
    static int s_nFile = 0;
    std::string const path = vorlex_test::ScratchPath("ren-image-" + std::to_string(++s_nFile) + ".pdf");
    vorlex_test::WriteFile(path, bytes);
    return path;
}

struct CRgb {
    int r, g, b;
    bool operator==(CRgb const& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& out, CRgb const& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Pixel (x, y) with y counted from the top.
CRgb At(rentest::CImage const& image, int x, int y)
{
    unsigned char const* p = image.At(x, y);
    return {p[0], p[1], p[2]};
}

rentest::CImage Render(std::string const& bytes, uint8_t nSkip = 0)
{
    rentest::CPageDriver driver(WritePdf(bytes));
    EXPECT_TRUE(driver.IsOpen());
    driver.Params().m_nSkippedContent = nSkip;
    rentest::CImage image;
    EXPECT_TRUE(driver.Render(1, 72.0, image));
    return image;
}

CRgb const kWhite{255, 255, 255};
CRgb const kBlack{0, 0, 0};

// An image XObject of the given entries and samples (as bytes).
std::string Image(std::string const& entries, std::string const& samples)
{
    return Stream("/Type /XObject /Subtype /Image " + entries, samples);
}

std::string Bytes(std::vector<int> const& v)
{
    std::string s;
    for (int b : v)
        s.push_back(static_cast<char>(b));
    return s;
}

// The whole page covered by image /Im (object 5).
std::string ImagePage(std::string const& image, std::vector<std::string> const& extra = {},
                      std::string const& before = "")
{
    std::vector<std::string> objects = {image};
    objects.insert(objects.end(), extra.begin(), extra.end());
    return PagePdf(before + "q 20 0 0 10 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>", objects);
}

bool Near(CRgb const& a, CRgb const& b, int d)
{
    return std::abs(a.r - b.r) <= d && std::abs(a.g - b.g) <= d && std::abs(a.b - b.b) <= d;
}

// A document with the objects, and CImage views of them, for CopyToSurface.
class CObjects {
public:
    explicit CObjects(std::vector<std::string> const& objects) : m_driver(WritePdf(PagePdf("", "<< >>", objects))) {}
    PDF::CImage Get(int n)
    {
        PDF::CImage image(m_driver.GetDocument()->GetFile()->GetObject(n, 0));
        image.SetDocument(m_driver.GetDocument());
        return image;
    }
    rentest::CPageDriver m_driver;
};

} // namespace

// ---------------------------------------------------------------------------------------
// CopyToSurface

TEST(RenCopyToSurface, ReductionToTheDeviceExtent)
{
    CObjects objects({Image("/Width 4000 /Height 3000 /ColorSpace /DeviceGray /BitsPerComponent 8", "x"),
                      Image("/Width 1000 /Height 1000 /ColorSpace /DeviceRGB /BitsPerComponent 8", "x")});
    struct SCase {
        int nObject;
        RUV::CTransformMatrix matrix;
        bool bReduce;
        int w, h;
    };
    SCase const cases[] = {
        {5, {200, 0, 0, 150, 100, 100}, true, 200, 150},
        {5, {8000, 0, 0, 6000, 0, 0}, true, 4000, 3000},
        {5, {200, 0, 0, 150, 100, 100}, false, 4000, 3000},
        {5, {0.2, 0, 0, 0.1, 0, 0}, true, 1, 1},
        {5, {0, 0, 0, 0, 0, 0}, true, 1, 1},
        // A quarter turn: min(1000, 300) columns, min(1000, 200) rows.
        {6, {0, 300, -200, 0, 300, 100}, true, 300, 200},
        {6, {199.5, 0, 0, 10.2, 0, 0}, true, 200, 11},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.nObject) + " " + std::to_string(c.matrix.a) + " " + std::to_string(c.bReduce));
        PDF::CImage image = objects.Get(c.nObject);
        PDF::CByteStreamPtr pSamples(image.GetSamples());
        CSurface surface;
        CopyToSurface(c.bReduce, true, false, c.matrix, image, pSamples, surface);
        EXPECT_EQ(surface.m_rect, CRectI(0, 0, c.w, c.h));
        EXPECT_EQ(surface.m_nExtraChannels, 0u);
        EXPECT_EQ(surface.m_nComponents, c.nObject == 5 ? 1u : 3u);
    }
}

TEST(RenCopyToSurface, FirstSampleRowOnTheLastSurfaceRow)
{
    CObjects objects({Image("/Width 2 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8", Bytes({1, 2, 3, 4, 5, 6})),
                      Image("/Width 1 /Height 1 /ColorSpace [/Indexed /DeviceRGB 0 <102030>] /BitsPerComponent 8",
                            Bytes({0}))});
    PDF::CImage image = objects.Get(5);
    PDF::CByteStreamPtr pSamples(image.GetSamples());
    CSurface surface;
    CopyToSurface(true, true, false, RUV::CTransformMatrix(2, 0, 0, 3, 0, 0), image, pSamples, surface);
    ASSERT_EQ(surface.m_rect, CRectI(0, 0, 2, 3));
    EXPECT_EQ(surface.GetRow(2)[0], 1);
    EXPECT_EQ(surface.GetRow(2)[1], 2);
    EXPECT_EQ(surface.GetRow(0)[0], 5);
    EXPECT_NE(surface.m_pColorSpace, nullptr);
    // Without colour: one mask byte a pixel, complemented on request.
    CSurface mask;
    CopyToSurface(true, false, true, RUV::CTransformMatrix(2, 0, 0, 3, 0, 0), image, pSamples, mask);
    EXPECT_EQ(mask.m_pColorSpace, nullptr);
    EXPECT_EQ(mask.GetRow(2)[0], 254);
    // An Indexed image's surface has the base space, the lookup applied.
    PDF::CImage indexed = objects.Get(6);
    PDF::CByteStreamPtr pIndexes(indexed.GetSamples());
    CSurface rgb;
    CopyToSurface(true, true, false, RUV::CTransformMatrix(), indexed, pIndexes, rgb);
    ASSERT_EQ(rgb.m_nComponents, 3u);
    ASSERT_NE(rgb.m_pColorSpace, nullptr);
    EXPECT_EQ(rgb.m_pColorSpace->GetType(), DOC::CColorSpace::eDeviceRGB);
    EXPECT_EQ(rgb.GetRow(0)[1], 0x20);
}

TEST(RenCopyToSurface, HostileSizesAreBounded)
{
    int32_t c = 0, r = 0;
    ImageSurfaceSize(true, RUV::CTransformMatrix(1e7, 0, 0, 1e7, 0, 0), 100000, 100000, 4, c, r);
    EXPECT_LE(uint64_t(c) * uint64_t(r) * 4, c_nMaxImageSurfaceBytes);
    EXPECT_GE(uint64_t(c) * uint64_t(r) * 4, c_nMaxImageSurfaceBytes / 2);
    ImageSurfaceSize(false, RUV::CTransformMatrix(), 2000000000, 1000, 3, c, r);
    EXPECT_LE(uint64_t(c) * uint64_t(r) * 3, c_nMaxImageSurfaceBytes);
    EXPECT_GE(c, 1);
    EXPECT_GE(r, 1);
    ImageSurfaceSize(true, RUV::CTransformMatrix(std::nan(""), 0, 0, 1e300, 0, 0), 50, 60, 1, c, r);
    EXPECT_EQ(c, 50) << "NaN extents keep the image's size";
    EXPECT_EQ(r, 60);
    ImageSurfaceSize(true, RUV::CTransformMatrix(), -5, 10, 1, c, r);
    EXPECT_EQ(c, 0);

    // Painted: 100000 x 100000 RGB over 3 bytes, on the whole page and far beyond it.
    std::string const huge = Image("/Width 100000 /Height 100000 /ColorSpace /DeviceRGB /BitsPerComponent 8", "abc");
    auto const page = Render(ImagePage(huge));
    EXPECT_EQ(At(page, 5, 9), kBlack) << "rows past the data read as zeros";
    auto const far = Render(PagePdf("q 1e9 0 0 1e9 -5e8 -5e8 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>", {huge}));
    EXPECT_EQ(far.nWidth, 20);
}

TEST(RenCopyToSurface, ATallImageWithLittleDataRepeatsItsLastRow)
{
    // Two sample rows of a declared 2,000,000,000: the surface keeps its bounded size, its
    // first row averages the data with the row repeated after it, and every later row is
    // that repeated row.
    CObjects objects({Image("/Width 1 /Height 2000000000 /ColorSpace /DeviceRGB /BitsPerComponent 8", "abcdef")});
    PDF::CImage image = objects.Get(5);
    PDF::CByteStreamPtr pSamples(image.GetSamples());
    CSurface surface;
    CopyToSurface(false, true, false, RUV::CTransformMatrix(), image, pSamples, surface);
    int32_t const r = static_cast<int32_t>(surface.GetHeight());
    ASSERT_GT(r, 2);
    ASSERT_EQ(surface.GetWidth(), 1u);
    EXPECT_LE(uint64_t(r) * 3, c_nMaxImageSurfaceBytes);
    unsigned char const* const pFirst = surface.GetRow(uint64_t(r - 1));
    EXPECT_GE(pFirst[0], 'a');
    EXPECT_LE(pFirst[0], 'd');
    for (int32_t y : {r - 2, r / 2, 1, 0}) {
        unsigned char const* const p = surface.GetRow(uint64_t(y));
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(p), 3), "def") << y;
    }
}

// ---------------------------------------------------------------------------------------
// PaintImage

TEST(RenPaintImage, RowsFromTheTopAndColourSpaces)
{
    // 2 x 2 gray: first row black, white; second white, black.
    auto const gray = Render(ImagePage(Image("/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                             Bytes({0, 255, 255, 0}))));
    EXPECT_EQ(At(gray, 2, 2), kBlack) << "the first sample row is the top";
    EXPECT_EQ(At(gray, 17, 2), kWhite);
    EXPECT_EQ(At(gray, 2, 7), kWhite);
    EXPECT_EQ(At(gray, 17, 7), kBlack);
    // CMYK at 8 bits: pure black ink, then cyan.
    auto const cmyk = Render(ImagePage(Image("/Width 2 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
                                             Bytes({0, 0, 0, 255, 255, 0, 0, 0}))));
    EXPECT_TRUE(Near(At(cmyk, 2, 5), kBlack, 40)) << At(cmyk, 2, 5);
    CRgb const cyan = At(cmyk, 17, 5);
    EXPECT_LT(cyan.r, 80) << cyan;
    EXPECT_GT(cyan.b, 180) << cyan;
    // Indexed at 2 bits with a Decode array that reverses the indexes: 0 reads as 3.
    auto const indexed = Render(ImagePage(
        Image("/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFFFF>] /BitsPerComponent 2"
              " /Decode [3 0]",
              Bytes({0x30}))));
    EXPECT_EQ(At(indexed, 2, 5), kWhite) << "index 0 decoded to 3";
    EXPECT_EQ(At(indexed, 17, 5), (CRgb{255, 0, 0})) << "index 3 decoded to 0";
    // 16-bit RGB.
    auto const deep = Render(ImagePage(Image("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16",
                                             Bytes({0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00}))));
    EXPECT_EQ(At(deep, 10, 5), (CRgb{255, 127, 0}));
}

TEST(RenPaintImage, SoftMasks)
{
    std::string const red = "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R";
    std::string const samples = Bytes({255, 0, 0, 255, 0, 0});
    auto const soft = [&](std::string const& entries, std::string const& alpha) {
        return Image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 " + entries, alpha);
    };
    // All 255: as without a mask. All 0: nothing.
    auto const opaque = Render(ImagePage(Image(red, samples), {soft("", Bytes({255, 255}))}));
    EXPECT_EQ(At(opaque, 5, 5), (CRgb{255, 0, 0}));
    auto const clear = Render(ImagePage(Image(red, samples), {soft("", Bytes({0, 0}))}));
    EXPECT_EQ(At(clear, 5, 5), kWhite);
    // Half on the right: red at half alpha over white.
    auto const half = Render(ImagePage(Image(red, samples), {soft("", Bytes({255, 128}))}));
    EXPECT_EQ(At(half, 5, 5), (CRgb{255, 0, 0}));
    EXPECT_TRUE(Near(At(half, 15, 5), (CRgb{255, 127, 127}), 2)) << At(half, 15, 5);
    // Matte of the right length: the samples were pre-blended with white at alpha 0.5
    // (red 255 0 0 became 255 128 128); un-matted, then blended, it is red at half alpha.
    std::string const blended = Bytes({255, 128, 128, 255, 128, 128});
    auto const matte = Render(ImagePage(Image(red, blended), {soft("/Matte [1 1 1]", Bytes({128, 128}))}));
    EXPECT_TRUE(Near(At(matte, 5, 5), (CRgb{255, 127, 127}), 3)) << At(matte, 5, 5);
    auto const unmatted = Render(ImagePage(Image(red, blended), {soft("", Bytes({128, 128}))}));
    EXPECT_TRUE(Near(At(unmatted, 5, 5), (CRgb{255, 191, 191}), 3)) << "without Matte: " << At(unmatted, 5, 5);
    // Matte of the wrong length, or no array: painted fully opaque.
    for (char const* szMatte : {"/Matte [1]", "/Matte 1"}) {
        auto const wrong = Render(ImagePage(Image(red, blended), {soft(szMatte, Bytes({0, 0}))}));
        EXPECT_EQ(At(wrong, 5, 5), (CRgb{255, 128, 128})) << szMatte;
    }
    // Matte over samples of 4 bits, which the un-premultiplication does not take: the
    // samples are painted as they are, through the mask, rather than as black.
    auto const shallow = Render(ImagePage(
        Image("/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 4 /SMask 6 0 R", Bytes({0xF0, 0x0F, 0x00})),
        {soft("/Matte [1 1 1]", Bytes({255, 0}))}));
    EXPECT_EQ(At(shallow, 5, 5), (CRgb{255, 0, 0}));
    EXPECT_EQ(At(shallow, 15, 5), kWhite);
    // A soft mask of another size is resampled onto the image's footprint: 1 x 2, top
    // opaque, bottom clear.
    auto const tall = Render(ImagePage(
        Image(red, samples), {Image("/Width 1 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", Bytes({255, 0}))}));
    EXPECT_EQ(At(tall, 10, 1), (CRgb{255, 0, 0}));
    EXPECT_EQ(At(tall, 10, 8), kWhite);
    // A soft mask that is no image is ignored.
    auto const broken = Render(ImagePage(Image(red, samples), {"<< /Width 3 >>"}));
    EXPECT_EQ(At(broken, 5, 5), (CRgb{255, 0, 0}));
}

TEST(RenPaintImage, StencilAndColourKeyMasks)
{
    // A 1-bit stencil (set bit masked) of 2 x 1 over a black image: left masked.
    std::string const black = Bytes({0, 0});
    auto const stencil = Render(ImagePage(
        Image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 6 0 R", black),
        {Image("/Width 2 /Height 1 /ImageMask true /BitsPerComponent 1", Bytes({0x80}))}));
    EXPECT_EQ(At(stencil, 5, 5), kWhite);
    EXPECT_EQ(At(stencil, 15, 5), kBlack);
    // A Mask stream of 8 bits is no stencil: ignored.
    auto const deep = Render(ImagePage(
        Image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 6 0 R", black),
        {Image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", Bytes({255, 255}))}));
    EXPECT_EQ(At(deep, 5, 5), kBlack);
    // Colour key [0 0]: samples 0 are not painted, all others are.
    auto const key = Render(ImagePage(
        Image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 0]", Bytes({0, 100}))));
    EXPECT_EQ(At(key, 5, 5), kWhite);
    EXPECT_EQ(At(key, 15, 5), (CRgb{100, 100, 100}));
    // At 4 bits in RGB, a range per component.
    auto const rgb = Render(ImagePage(Image(
        "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 4 /Mask [14 15 0 1 0 0]", Bytes({0xF1, 0x0F, 0x20}))));
    EXPECT_EQ(At(rgb, 5, 5), kWhite) << "(15, 1, 0) lies within the key";
    EXPECT_EQ(At(rgb, 15, 5), (CRgb{255, 34, 0})) << "(15, 2, 0) does not";
}

TEST(RenPaintImage, SoftMaskInTheImageData)
{
    if (!vorlex_test::HaveTool("opj_compress"))
        GTEST_SKIP() << "opj_compress missing (libopenjp2-tools)";
    // 8 x 4 red, alpha 0 on the left half and 255 on the right, as four planes.
    std::vector<unsigned char> planes(8 * 4 * 4, 0);
    for (int i = 0; i < 32; ++i) {
        planes[size_t(i)] = 255;
        planes[size_t(96 + i)] = i % 8 < 4 ? 0 : 255;
    }
    std::string const jp2 = vorlex_test::OpjCompressPlanes("ren-image-smaskindata", 8, 4, 4, planes);
    ASSERT_FALSE(jp2.empty());
    auto const page = Render(ImagePage(
        Image("/Width 8 /Height 4 /ColorSpace /DeviceRGB /Filter /JPXDecode /SMaskInData 1", jp2)));
    EXPECT_EQ(At(page, 4, 5), kWhite);
    EXPECT_EQ(At(page, 15, 5), (CRgb{255, 0, 0}));
    // Without the entry the fourth channel is no mask.
    auto const plain = Render(ImagePage(Image("/Width 8 /Height 4 /ColorSpace /DeviceRGB /Filter /JPXDecode", jp2)));
    EXPECT_NE(At(plain, 4, 5), kWhite);
}

TEST(RenPaintImage, InterpolateAndRotation)
{
    std::string const ramp = Image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Interpolate true",
                                   Bytes({0, 255}));
    auto const page = Render(ImagePage(ramp));
    // Ten times enlarged on request: bilinear, a ramp between the two centres (x 5 and 15).
    int const v8 = At(page, 8, 5).r;
    int const v12 = At(page, 12, 5).r;
    EXPECT_EQ(At(page, 2, 5).r, 0);
    EXPECT_GT(v8, 0);
    EXPECT_LT(v8, v12);
    EXPECT_LT(v12, 254);
    // Without Interpolate: nearest, two blocks.
    auto const blocks = Render(ImagePage(Image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                               Bytes({0, 255}))));
    EXPECT_EQ(At(blocks, 9, 5), kBlack);
    EXPECT_EQ(At(blocks, 10, 5), kWhite);
    // A quarter turn: the image's first column (black) lands on the page's bottom.
    auto const turned = Render(PagePdf("q 0 10 -20 0 20 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>",
                                       {Image("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                              Bytes({0, 255}))}));
    EXPECT_EQ(At(turned, 10, 8), kBlack);
    EXPECT_EQ(At(turned, 10, 1), kWhite);
}

TEST(RenPaintImage, ClipAndDegenerateMatrices)
{
    std::string const black = Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", Bytes({0}));
    auto const clipped = Render(ImagePage(black, {}, "0 0 10 10 re W n "));
    EXPECT_EQ(At(clipped, 5, 5), kBlack);
    EXPECT_EQ(At(clipped, 15, 5), kWhite);
    auto const flat = Render(PagePdf("q 20 0 0 0 0 5 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>", {black}));
    EXPECT_EQ(At(flat, 10, 5), kWhite) << "a degenerate matrix paints nothing";
    // An image without samples paints zeros (black); one without size nothing.
    auto const empty = Render(ImagePage(Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "")));
    EXPECT_EQ(At(empty, 10, 5), kBlack);
    auto const sizeless = Render(ImagePage(Image("/ColorSpace /DeviceGray /BitsPerComponent 8", "abc")));
    EXPECT_EQ(At(sizeless, 10, 5), kWhite);
    // Inline images paint like XObjects.
    auto const inlined =
        Render(PagePdf("q 20 0 0 10 0 0 cm BI /W 2 /H 1 /CS /G /BPC 8 ID " + Bytes({0, 255}) + " EI Q"));
    EXPECT_EQ(At(inlined, 5, 5), kBlack);
    EXPECT_EQ(At(inlined, 15, 5), kWhite);
}

// ---------------------------------------------------------------------------------------
// PaintImageMask and the skip bits

TEST(RenPaintImageMask, FillColourPatternsAndDecode)
{
    // 2 x 2 mask 1 0 / 0 1, red: the two samples 0 are painted.
    std::string const mask = Image("/Width 2 /Height 2 /ImageMask true /BitsPerComponent 1", Bytes({0x80, 0x40}));
    auto const red = Render(ImagePage(mask, {}, "1 0 0 rg "));
    EXPECT_EQ(At(red, 2, 2), kWhite);
    EXPECT_EQ(At(red, 17, 2), (CRgb{255, 0, 0}));
    EXPECT_EQ(At(red, 2, 7), (CRgb{255, 0, 0}));
    EXPECT_EQ(At(red, 17, 7), kWhite);
    // Decode [1 0] swaps the painted samples.
    std::string const inverted =
        Image("/Width 2 /Height 2 /ImageMask true /BitsPerComponent 1 /Decode [1 0]", Bytes({0x80, 0x40}));
    auto const swapped = Render(ImagePage(inverted, {}, "0 0 1 rg "));
    EXPECT_EQ(At(swapped, 2, 2), (CRgb{0, 0, 255}));
    EXPECT_EQ(At(swapped, 17, 2), kWhite);
    // A pattern fill: the mask's holes stay white, the rest is painted by the pattern.
    std::string const pattern =
        Stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4"
               " /Resources << >>",
               "0 0 1 rg 0 0 4 4 re f");
    auto const patterned = Render(PagePdf("/Pattern cs /P0 scn q 20 0 0 10 0 0 cm /Im Do Q",
                                          "<< /XObject << /Im 5 0 R >> /Pattern << /P0 6 0 R >> >>", {mask, pattern}));
    EXPECT_EQ(At(patterned, 2, 2), kWhite);
    EXPECT_NE(At(patterned, 17, 2), kWhite);
    EXPECT_EQ(At(patterned, 17, 7), kWhite);
    // Translucent fill alpha.
    auto const half = Render(PagePdf("/A gs 1 0 0 rg q 20 0 0 10 0 0 cm /Im Do Q",
                                     "<< /XObject << /Im 5 0 R >> /ExtGState << /A << /ca 0.5 >> >> >>", {mask}));
    EXPECT_TRUE(Near(At(half, 17, 2), (CRgb{255, 127, 127}), 1)) << At(half, 17, 2);
}

TEST(RenPaintImageMask, SkipBits)
{
    std::string const content = "q 10 0 0 10 0 0 cm /Im Do Q 1 0 0 rg q 10 0 0 10 10 0 cm /M Do Q";
    std::string const res = "<< /XObject << /Im 5 0 R /M 6 0 R >> >>";
    std::vector<std::string> const objects = {
        Image("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", Bytes({0})),
        Image("/Width 1 /Height 1 /ImageMask true", Bytes({0}))};
    auto const both = Render(PagePdf(content, res, objects));
    EXPECT_EQ(At(both, 5, 5), kBlack);
    EXPECT_EQ(At(both, 15, 5), (CRgb{255, 0, 0}));
    auto const noImages = Render(PagePdf(content, res, objects), eSkipImages);
    EXPECT_EQ(At(noImages, 5, 5), kWhite) << "images disappear";
    EXPECT_EQ(At(noImages, 15, 5), (CRgb{255, 0, 0})) << "image masks still paint";
    auto const noMasks = Render(PagePdf(content, res, objects), eSkipImageMasks);
    EXPECT_EQ(At(noMasks, 5, 5), kBlack);
    EXPECT_EQ(At(noMasks, 15, 5), kWhite);
}
