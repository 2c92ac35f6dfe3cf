// The image rasterizers: the Gaussian kernels, the choice of filter by scale and
// Interpolate, nearest-neighbour blocks, the bilinear filter's integer arithmetic, the
// Gaussian filter on constant and edge images, clipping to the image against edge
// repetition, coverage, colour conversion into the target and degenerate input.
#include <libren/renrasterizer_image.h>

#include <libren/renregion.h>
#include <libren/rensurface.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>

#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

using namespace RENDOC;

namespace {

// A one-component image surface (no colour space) with the given bytes, rows from y 0.
CSurface MaskSurface(int w, int h, std::vector<unsigned char> const& bytes)
{
    // No colour space and no extra channels leave one byte per pixel, so index y * w + x reaches
    // pixel (x, y). The copy is not bounded by the surface: bytes must hold at most w * h values.
    CSurface s;
    s.Allocate(CRectI(0, 0, w, h), nullptr, 0, 0);
    std::copy(bytes.begin(), bytes.end(), s.m_data.begin());
    return s;
}

CSurface Constant(int w, int h, unsigned char v)
{
    // The cast comes before the product, so the count is computed in size_t and not in int.
    return MaskSurface(w, h, std::vector<unsigned char>(size_t(w) * h, v));
}

CRegion Rect(int x0, int y0, int x1, int y1)
{
    // A rectangle region carries no mask bytes; the tests that need partial coverage allocate an
    // eRegionMask region instead.
    CRegion r;
    r.Allocate(CRectI(x0, y0, x1, y1), eRegionRectangle, 0);
    return r;
}

// The colour byte (after alpha and shape) of a one-colour layer at device (x, y).
int Colour(CSurface const& s, int x, int y)
{
    // Coordinates are device coordinates, made relative to the layer's own rectangle. The pixel
    // must lie inside m_rect, because a smaller x or y would wrap to a huge unsigned index. The
    // offset 2 holds only for layers that start with alpha and shape, and it reads the first
    // colour component alone.
    return s.GetRow(uint64_t(y - s.m_rect.y0))[uint64_t(x - s.m_rect.x0) * s.m_nComponents + 2];
}

int Alpha(CSurface const& s, int x, int y)
{
    return s.GetRow(uint64_t(y - s.m_rect.y0))[uint64_t(x - s.m_rect.x0) * s.m_nComponents];
}

// Names the filter by its dynamic type. A null pointer fails each cast and ends as "none", so an
// ASSERT_EQ on the result also guards the dereference that follows it.
std::string Kind(CImageRasterizer const* p)
{
    if (dynamic_cast<CInterpolateFilterRasterizer const*>(p))
        return "bilinear";
    if (dynamic_cast<CGaussFilterRasterizer const*>(p))
        return "gauss";
    if (dynamic_cast<CNearestNeighborRasterizer const*>(p))
        return "nearest";
    return "none";
}

} // namespace

TEST(RenImageRasterizer, GaussKernels)
{
    struct SCase {
        double s;
        int r;
        std::vector<int> kernel;
        int sum;
    };
    // The kernels fit 256 * exp(-(i / (s / 2))²), truncated, with s held between 2 and 14. For s =
    // 3 the tap at i = 1 is 256 * exp(-0.444) = 164 and the one at i = 2 is 43. Hence 0.3 and 1.5
    // give the kernel of 2.0, and 1000 gives that of 14.
    SCase const cases[] = {
        {0.3, 1, {94, 256, 94}, 444},
        {1.5, 1, {94, 256, 94}, 444},
        {2.0, 1, {94, 256, 94}, 444},
        {3.0, 2, {43, 164, 256, 164, 43}, 670},
        {4.0, 2, {94, 199, 256, 199, 94}, 842},
        {14.0, 7, {94, 122, 153, 184, 213, 235, 250, 256, 250, 235, 213, 184, 153, 122, 94}, 2758},
        {1000.0, 7, {94, 122, 153, 184, 213, 235, 250, 256, 250, 235, 213, 184, 153, 122, 94}, 2758},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.s);
        int r = 0;
        std::vector<int> kernel;
        // The call fills r and kernel as well as returning the sum of the taps, so it has to run
        // before the two checks below. For s = 4 the sum is 94 + 199 + 256 + 199 + 94 = 842.
        EXPECT_EQ(gauss(c.s, r, kernel), c.sum);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(kernel, c.kernel);
    }
    int r = 0;
    std::vector<int> kernel;
    EXPECT_EQ(gauss(std::nan(""), r, kernel), 444) << "NaN takes the smallest kernel";
}

TEST(RenImageRasterizer, ChoiceByScaleAndInterpolate)
{
    CResources cache;
    // The matrix maps the unit square to device space, so with 100 x 100 pixels its entries read
    // as percentages: 400 is a 4x enlargement, 50 a reduction to half.
    CSurface const image = Constant(100, 100, 128);
    // Both columns of the rotated matrix keep the length 100, since cos² + sin² = 1. The image
    // stays at its own size, and the rotation alone turns the choice from nearest to bilinear.
    double const kCos = std::cos(M_PI / 6), kSin = std::sin(M_PI / 6);
    struct SCase {
        char const* name;
        RUV::CTransformMatrix ctm;
        bool bGauss;
        bool bInterpolate;
        char const* kind;
    };
    // Quarter turns and flips choose as the upright matrix of the same scale does. The last case
    // is reduced 100 to 1 across and not at all down, which shows that one reduced axis is enough
    // for the Gaussian filter.
    SCase const cases[] = {
        {"4x enlargement", {400, 0, 0, 400, 0, 0}, true, false, "nearest"},
        {"4x with Interpolate", {400, 0, 0, 400, 0, 0}, true, true, "bilinear"},
        {"1.5x enlargement", {150, 0, 0, 150, 0, 0}, true, false, "bilinear"},
        {"halved", {50, 0, 0, 50, 0, 0}, true, false, "gauss"},
        {"halved, Gauss not allowed", {50, 0, 0, 50, 0, 0}, false, false, "nearest"},
        {"0.9x", {90, 0, 0, 90, 0, 0}, true, false, "nearest"},
        {"own size", {100, 0, 0, 100, 0, 0}, true, false, "nearest"},
        {"30 degrees at own size", {100 * kCos, 100 * kSin, -100 * kSin, 100 * kCos, 0, 0}, true, false, "bilinear"},
        {"quarter turn, 4x", {0, 400, -400, 0, 0, 0}, true, false, "nearest"},
        {"quarter turn, halved", {0, 50, -50, 0, 0, 0}, true, false, "gauss"},
        {"flipped, 1.5x", {150, 0, 0, -150, 0, 150}, true, false, "bilinear"},
        {"one device pixel wide", {1, 0, 0, 100, 0, 0}, true, false, "gauss"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const p = CImageRasterizer::Create(cache, nullptr, eRenderingIntentRelativeColorimetric, image, c.ctm,
                                                c.bGauss, c.bInterpolate, false);
        ASSERT_TRUE(p);
        EXPECT_EQ(Kind(p.get()), c.kind);
    }
    // Halving puts 2 image pixels on each device pixel, so the horizontal kernel is the one listed
    // for s = 2.0 in the kernel test: radius 1 and taps 94, 256, 94.
    auto const pHalf = CImageRasterizer::Create(cache, nullptr, eRenderingIntentRelativeColorimetric, image,
                                                RUV::CTransformMatrix(50, 0, 0, 50, 0, 0), true, false, false);
    // This pointer only looks into the object that pHalf owns, so pHalf has to stay alive through
    // the checks below.
    auto const* const pGauss = dynamic_cast<CGaussFilterRasterizer const*>(pHalf.get());
    ASSERT_NE(pGauss, nullptr);
    EXPECT_EQ(pGauss->GetRadiusX(), 1);
    EXPECT_EQ(pGauss->GetKernelX(), (std::vector<int>{94, 256, 94}));
    // A matrix with determinant 0 has no inverse, so device pixels cannot be mapped back to the
    // image. Callers have to expect null here.
    EXPECT_EQ(CImageRasterizer::Create(cache, nullptr, eRenderingIntentRelativeColorimetric, image,
                                       RUV::CTransformMatrix(0, 0, 0, 0, 5, 5), true, false, false),
              nullptr)
        << "a singular matrix makes no rasterizer";
}

TEST(RenImageRasterizer, NearestNeighbourBlocksAndSteps)
{
    CResources cache;
    // 2 x 2 image: bottom row 10 20, top row 30 40; 4x onto (0, 0)-(8, 8).
    CSurface const image = MaskSurface(2, 2, {10, 20, 30, 40});
    auto const p = CImageRasterizer::Create(cache, nullptr, eRenderingIntentRelativeColorimetric, image,
                                            RUV::CTransformMatrix(8, 0, 0, 8, 0, 0), true, false, false);
    ASSERT_EQ(Kind(p.get()), "nearest");
    // The steps are the change of the image position for one device pixel to the right: u moves 2
    // / 8 = 0.25 of a pixel, and v stays put because the matrix is not rotated.
    EXPECT_DOUBLE_EQ(p->GetStepU(), 0.25);
    EXPECT_DOUBLE_EQ(p->GetStepV(), 0.0);
    CSurface out;
    p->Rasterize(Rect(0, 0, 8, 8), out);
    ASSERT_EQ(out.m_rect, CRectI(0, 0, 8, 8));
    // Alpha, shape and one colour byte: with no target colour space the layer keeps the image's
    // single component. Colour and Alpha index by this count and by m_rect, so both are asserted
    // first.
    ASSERT_EQ(out.m_nComponents, 3u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Pixel centres decide the block. Device x 3 samples u = 3.5 * 0.25 = 0.875, column 0,
            // and x 4 samples 1.125, column 1. So (5, 2) expects 10 + 10 = 20 and (3, 6) expects
            // 30.
            int const expected = (y < 4 ? 10 : 30) + (x < 4 ? 0 : 10);
            EXPECT_EQ(Colour(out, x, y), expected) << x << "," << y;
            EXPECT_EQ(Alpha(out, x, y), 255);
        }
}

TEST(RenImageRasterizer, BilinearArithmetic)
{
    CResources cache;
    // A constant 255 image gives 254; 128 gives 127; 0 and 1 stay.
    for (auto [v, expected] : {std::pair{255, 254}, {128, 127}, {1, 1}, {0, 0}}) {
        CSurface const image = Constant(4, 4, static_cast<unsigned char>(v));
        // Four pixels onto six is a 1.5x enlargement, which selects the bilinear filter without
        // Interpolate.
        auto const p = CImageRasterizer::Create(cache, nullptr, eRenderingIntentRelativeColorimetric, image,
                                                RUV::CTransformMatrix(6, 0, 0, 6, 0, 0), true, false, false);
        ASSERT_EQ(Kind(p.get()), "bilinear");
        CSurface out;
        p->Rasterize(Rect(0, 0, 6, 6), out);
        // Device 3 lies at 3.5 * 4 / 6 - 0.5 = 1.83, between columns 1 and 2. Device 0 lies at
        // -0.17, so one of its taps falls on column -1 and has to be repeated from column 0.
        EXPECT_EQ(Colour(out, 3, 3), expected) << v;
        EXPECT_EQ(Colour(out, 0, 0), expected) << v << " at the edge (edge pixels repeat)";
    }
    // A 2 x 1 ramp 0, 255 over 4 x 1 pixels: D lowered by half a pixel puts the centres at
    // u = -0.25 (left edge: both taps column 0), 0.25, 0.75 and 1.25 (both column 1); a 2x
    // enlargement is interpolated on request only.
    CSurface const ramp = MaskSurface(2, 1, {0, 255});
    auto const p = CImageRasterizer::Create(cache, nullptr, eRenderingIntentRelativeColorimetric, ramp,
                                            RUV::CTransformMatrix(4, 0, 0, 1, 0, 0), true, true, false);
    ASSERT_EQ(Kind(p.get()), "bilinear");
    CSurface out;
    p->Rasterize(Rect(0, 0, 4, 1), out);
    EXPECT_EQ(Colour(out, 0, 0), 0);
    // fx = (int)(0.25 × 255 + 0.5) = 64: S = 255 × 64 × 255 gives 63; fx = 191 gives 190.
    EXPECT_EQ(Colour(out, 1, 0), 63);
    // The weight is truncated after adding a half: 0.75 * 255 + 0.5 = 191.75 becomes 191. The
    // weights 64 and 191 for u = 0.25 and 0.75 therefore add up to 255.
    EXPECT_EQ(Colour(out, 2, 0), 190);
    EXPECT_EQ(Colour(out, 3, 0), 254);
}

TEST(RenImageRasterizer, GaussOnConstantAndEdges)
{
    CResources cache;
    // On a constant image the weighted sum is 77 times the sum of the weights, so normalising
    // leaves no remainder. This is unlike the bilinear filter, which turns 255 into 254.
    CSurface const image = Constant(100, 100, 77);
    // 5 image pixels a device pixel: radius 3, so the first pixel's taps reach column -1.
    auto const p = CImageRasterizer::Create(cache, nullptr, eRenderingIntentRelativeColorimetric, image,
                                            RUV::CTransformMatrix(20, 0, 0, 20, 0, 0), true, false, false);
    ASSERT_EQ(Kind(p.get()), "gauss");
    CSurface out;
    p->Rasterize(Rect(0, 0, 20, 20), out);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(Colour(out, x, y), 77) << "a constant image keeps its value exactly";
    // Clipped to the image, samples outside read 255: the corner pixel brightens.
    auto const pClip = CImageRasterizer::Create(cache, nullptr, eRenderingIntentRelativeColorimetric, image,
                                                RUV::CTransformMatrix(20, 0, 0, 20, 0, 0), true, false, true);
    CSurface clipped;
    pClip->Rasterize(Rect(0, 0, 20, 20), clipped);
    // Device 5 is centred on u = 5.5 * 5 = 27.5, so its taps cover columns 24 to 30. They stay
    // inside the image, and clipping must not change the value.
    EXPECT_EQ(Colour(clipped, 5, 5), 77);
    EXPECT_GT(Colour(clipped, 0, 0), 77);
}

TEST(RenImageRasterizer, ClipToImageAgainstEdgeRepetition)
{
    CResources cache;
    // A 4 x 1 image 10 20 30 40 over device x 4 ... 8 at its own size; the region reaches
    // from x 0: pixel 0 is at u = (0.5 - 4) = -3.5, well left of the image.
    CSurface const image = MaskSurface(4, 1, {10, 20, 30, 40});
    // Four image pixels on four device pixels select the nearest filter. Device x 5 samples 5.5 -
    // 4 = 1.5, column 1, so it reads 20 in both modes, while x 9 samples 5.5, past the last column
    // 3.
    RUV::CTransformMatrix const ctm(4, 0, 0, 1, 4, 0);
    for (bool bClip : {false, true}) {
        SCOPED_TRACE(bClip);
        auto const p = CImageRasterizer::Create(cache, nullptr, eRenderingIntentRelativeColorimetric, image, ctm,
                                                true, false, bClip);
        ASSERT_EQ(Kind(p.get()), "nearest");
        CSurface out;
        p->Rasterize(Rect(0, 0, 10, 1), out);
        EXPECT_EQ(Colour(out, 5, 0), 20);
        if (bClip) {
            // Only alpha is checked here. For an uncovered pixel the colour bytes carry no
            // meaning.
            EXPECT_EQ(Alpha(out, 0, 0), 0) << "outside the image: uncovered";
            EXPECT_EQ(Alpha(out, 9, 0), 0);
        } else {
            EXPECT_EQ(Alpha(out, 0, 0), 255);
            EXPECT_EQ(Colour(out, 0, 0), 10) << "column 0 repeats";
            EXPECT_EQ(Colour(out, 9, 0), 40);
        }
    }
    // The bilinear filter (Interpolate, 2x) blends with 255 outside when clipped.
    RUV::CTransformMatrix const wide(8, 0, 0, 2, 8, 0);
    for (bool bClip : {false, true}) {
        auto const p = CImageRasterizer::Create(cache, nullptr, eRenderingIntentRelativeColorimetric, image, wide,
                                                true, true, bClip);
        ASSERT_EQ(Kind(p.get()), "bilinear");
        CSurface out;
        // The image covers device x 8 to 16, so the region extends past it on both sides. At x 2
        // the taps are columns -4 and -3, both outside: they repeat column 0 or, when clipped, all
        // read 255.
        p->Rasterize(Rect(0, 0, 20, 2), out);
        // Device x 2: u = (2.5 - 8) / 2 - 0.5 = -3.25.
        // Four taps of 10 give 9, of 255 give 254.
        EXPECT_EQ(Colour(out, 2, 0), bClip ? 254 : 9) << bClip;
    }
}

TEST(RenImageRasterizer, CoverageAndColourConversion)
{
    // The document is given a pointer to the handler. Declared first, the handler is destroyed
    // last and outlives the document.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    PDF::CColorSpace* const pGray = document.CreateColorSpace(DOC::CColorSpace::eDeviceGray);
    PDF::CColorSpace* const pRGB = document.CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    ASSERT_TRUE(pGray && pRGB);
    CResources cache;
    CSurface image = Constant(2, 2, 200);
    // Attaching the gray space afterwards is possible because the surface already has one byte per
    // pixel, which is the layout of a gray image without extra channels.
    image.m_pColorSpace = pGray;
    CRegion region;
    // The mask has one byte per pixel, row by row: bytes 0 and 1 are the coverage of the first
    // row, which is the row checked below.
    region.Allocate(CRectI(0, 0, 2, 2), eRegionMask, 0);
    region.GetMask()[0] = 0;
    region.GetMask()[1] = 100;
    region.GetMask()[2] = 255;
    region.GetMask()[3] = 255;
    auto const p = CImageRasterizer::Create(cache, pRGB, eRenderingIntentRelativeColorimetric, image,
                                            RUV::CTransformMatrix(2, 0, 0, 2, 0, 0), true, false, false);
    CSurface out;
    p->Rasterize(region, out);
    // Five bytes make a pixel: alpha, shape, then red, green and blue. The second pixel of a row
    // therefore starts at byte 5 and its colour at byte 7.
    ASSERT_EQ(out.m_nComponents, 5u);
    unsigned char const* const row = out.GetRow(0);
    EXPECT_EQ(row[0], 0) << "coverage 0: alpha and shape 0";
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[5], 100);
    EXPECT_EQ(row[6], 100);
    // The colour stays 200 although the coverage is 100. Coverage goes into alpha and shape only,
    // and multiplying it into the colour as well would apply it twice on compositing.
    EXPECT_EQ(row[7], 200) << "gray 200 as RGB";
    EXPECT_EQ(row[8], 200);
    EXPECT_EQ(row[9], 200);
    // An empty region or an empty image paints nothing.
    CSurface none;
    p->Rasterize(CRegion(), none);
    EXPECT_TRUE(none.m_rect.IsEmpty());
    CSurface const empty;
    // Create may return null or a rasterizer for an empty image. The test accepts either and
    // requires only that nothing is painted.
    auto const pEmpty = CImageRasterizer::Create(cache, pRGB, eRenderingIntentRelativeColorimetric, empty,
                                                 RUV::CTransformMatrix(2, 0, 0, 2, 0, 0), true, false, false);
    CSurface nothing;
    if (pEmpty)
        pEmpty->Rasterize(Rect(0, 0, 2, 2), nothing);
    EXPECT_TRUE(nothing.m_rect.IsEmpty());
}

namespace {

// A filter with the per-pixel walk of the base beside its own row tables.
template <class TFilter>
class CPerPixel : public TFilter {
public:
    using TFilter::TFilter;
    // The qualified name switches off virtual dispatch, so the base class walk runs on the same
    // object, with the same image, matrix and clip flag as the filter's own Rasterize.
    void PerPixel(CRegion const& region, CSurface& surface) { CImageRasterizer::Rasterize(region, surface); }
};

} // namespace

TEST(RenImageRasterizer, RowTablesGiveThePerPixelSamples)
{
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    PDF::CColorSpace* const pGray = document.CreateColorSpace(DOC::CColorSpace::eDeviceGray);
    PDF::CColorSpace* const pRGB = document.CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    ASSERT_TRUE(pGray && pRGB);
    CResources cache;
    // A 7 x 5 image of varied bytes, one or three components.
    auto Image = [](int nComponents, PDF::CColorSpace* pSpace) {
        CSurface s;
        // The colour space sets the number of components: none or gray gives 35 bytes, RGB gives
        // 105.
        s.Allocate(CRectI(0, 0, 7, 5), pSpace, 0, 0);
        // 37 is odd, so the first 256 values are all different: 11, 48, 85 and so on. Within one
        // image no byte occurs twice, and a tap taken from the wrong row, column or component
        // shows up.
        for (size_t i = 0; i < s.m_data.size(); ++i)
            s.m_data[i] = static_cast<unsigned char>((i * 37 + 11) % 256);
        (void)nComponents;
        return s;
    };
    CSurface const gray = Image(1, pGray);
    CSurface const rgb = Image(3, pRGB);
    CSurface mask = Image(1, nullptr);
    // The cases hold pointers to the surfaces above, which have to outlive the table.
    struct SCase {
        char const* szName;
        CSurface const* pImage;
        PDF::CColorSpace const* pTarget;
        RUV::CTransformMatrix ctm;
        bool bClip;
        bool bMaskRegion;
    };
    SCase const cases[] = {
        {"mask 3x, clipped, region beyond the image", &mask, nullptr, RUV::CTransformMatrix(21, 0, 0, 15, 2.3, 1.7), true,
         false},
        {"mask 2.6x, edges repeated", &mask, nullptr, RUV::CTransformMatrix(18.2, 0, 0, 13, 2.3, 1.7), false, false},
        {"gray into RGB, coverage with holes", &gray, pRGB, RUV::CTransformMatrix(19.5, 0, 0, 12.25, 0.4, 0), true,
         true},
        {"RGB into RGB, flipped", &rgb, pRGB, RUV::CTransformMatrix(-20, 0, 0, -14, 24, 18), false, true},
        {"RGB into gray", &rgb, pGray, RUV::CTransformMatrix(11, 0, 0, 9, -1, -2), true, false},
        {"gray, rotated (the per-pixel walk)", &gray, pRGB, RUV::CTransformMatrix(0, 15, 20, 0, 1, 1), false, false},
        {"RGB reduced, clipped", &rgb, pRGB, RUV::CTransformMatrix(4.3, 0, 0, 3.1, 3.2, 2.9), true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        RUV::CTransformMatrix d;
        // The filters are constructed directly and need the device-to-image matrix, whereas Create
        // takes the image-to-device one. Going around Create also lets both filters run at every
        // scale, even where it would choose another.
        ASSERT_TRUE(CImageRasterizer::DeviceToImage(c.ctm, *c.pImage, d));
        CRegion region;
        // The region is 29 x 22 pixels with a negative origin and contains the whole image in
        // every case. Rows and columns therefore have to be counted from the region's corner and
        // not from device 0.
        region.Allocate(CRectI(-3, -2, 26, 20), c.bMaskRegion ? eRegionMask : eRegionRectangle, 0);
        // Every fifth byte is a hole of coverage 0 and the others vary: bytes 0 to 5 are 0, 53,
        // 106, 159, 212, 0. The per-row code has to skip and resume in the middle of a row.
        if (c.bMaskRegion)
            for (uint64_t i = 0; i < region.GetMaskSize(); ++i)
                region.GetMask()[i] = static_cast<unsigned char>(i % 5 == 0 ? 0 : (i * 53) % 256);
        auto const compare = [&](auto& r, char const* szFilter) {
            SCOPED_TRACE(szFilter);
            CSurface rows, pixels;
            // Bytes left from an earlier use show through wherever the layer is not written.
            rows.Allocate(region.GetRect(), c.pTarget, 2, 0);
            std::fill(rows.m_data.begin(), rows.m_data.end(), static_cast<unsigned char>(0xAB));
            r.Rasterize(region, rows);
            r.PerPixel(region, pixels);
            // Two empty layers would compare equal and prove nothing. The assertion leaves only
            // the lambda, so the other filter and the remaining cases still run.
            ASSERT_FALSE(rows.m_rect.IsEmpty());
            EXPECT_EQ(rows.m_rect, pixels.m_rect);
            // The comparison covers the whole buffer, including uncovered pixels, so both walks
            // must leave the same bytes there. Wrapped in EXPECT_TRUE, a mismatch reports only the
            // failure and does not print the bytes.
            EXPECT_TRUE(rows.m_data == pixels.m_data);
        };
        CPerPixel<CInterpolateFilterRasterizer> bilinear(cache, c.pTarget, eRenderingIntentRelativeColorimetric,
                                                         *c.pImage, d, c.bClip);
        compare(bilinear, "bilinear");
        CPerPixel<CNearestNeighborRasterizer> nearest(cache, c.pTarget, eRenderingIntentRelativeColorimetric,
                                                      *c.pImage, d, c.bClip);
        compare(nearest, "nearest");
    }
}

TEST(RenImageRasterizer, FloorToIntHoldsExtremes)
{
    // Rounding goes towards minus infinity. A plain cast would give -3 here and would merge the
    // positions just left of the image with column 0.
    EXPECT_EQ(FloorToInt(-3.2), -4);
    EXPECT_EQ(FloorToInt(2.999), 2);
    EXPECT_EQ(FloorToInt(-0.0), 0);
    // Results are held to ±(2^30 - 1). Casting 1e300 straight to int is undefined behaviour, and
    // the bound leaves room to add a neighbour offset without overflowing int.
    EXPECT_EQ(FloorToInt(1e300), 1073741823);
    EXPECT_EQ(FloorToInt(-1e300), -1073741823);
    // NaN has no floor, and it fails every ordered comparison. The fixed result, the lower bound,
    // keeps the index defined.
    EXPECT_EQ(FloorToInt(std::nan("")), -1073741823);
}
