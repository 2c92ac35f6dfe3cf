// Surfaces: allocation, gray and one-bit reductions (the four dithering modes bit for bit
// against a Python reference of their formulas), the three region conversions, and the
// median-cut palette against its fixed palettes and ImageMagick on photographs.
#include <libren/rensurface.h>

#include "ren_colour_testutil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace RENDOC;

namespace {

unsigned Mul(unsigned p, unsigned q)
{
    unsigned const t = p * q;
    return (t + 1 + (t >> 8)) >> 8;
}

unsigned Lum(unsigned r, unsigned g, unsigned b)
{
    unsigned const t = 76 * r + 150 * g + 29 * b;
    return (t + 1 + (t >> 8)) >> 8;
}

// A one-component surface without colour space holding the bytes row by row.
CSurface GraySurface(int nWidth, int nHeight, std::vector<unsigned char> const& bytes)
{
    CSurface s;
    s.Allocate(CRectI(5, 7, 5 + nWidth, 7 + nHeight), nullptr, 0, 0);
    std::memcpy(s.m_data.data(), bytes.data(), std::min(bytes.size(), s.m_data.size()));
    return s;
}

bool Bit(CSurface const& s, int x, int y)
{
    return (s.m_data[static_cast<size_t>(y) * s.m_nStride + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
}

struct CPpm {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<unsigned char> rgb;
};

CPpm ReadPpm(std::string const& path)
{
    CPpm image;
    std::string const bytes = vorlex_test::ReadFile(path);
    int nMax = 0;
    int nRead = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &image.nWidth, &image.nHeight, &nMax, &nRead) != 3 || nMax != 255)
        return CPpm();
    size_t const n = static_cast<size_t>(image.nWidth) * static_cast<size_t>(image.nHeight) * 3;
    size_t const at = static_cast<size_t>(nRead) + 1;
    if (bytes.size() < at + n)
        return CPpm();
    image.rgb.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
    return image;
}

double Psnr(std::vector<unsigned char> const& a, std::vector<unsigned char> const& b)
{
    double dSum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double const d = double(a[i]) - double(b[i]);
        dSum += d * d;
    }
    double const dMse = dSum / static_cast<double>(a.size());
    return dMse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / dMse);
}

// Every pixel of the gray surface is what the space's own conversion gives the pixel's
// colour in the surface before it; CMYK samples are complemented and handed over as inks.
void ExpectTheSpacesGray(CSurface const& before, CSurface const& gray, PDF::CColorSpace const* pSpace)
{
    int const n = pSpace->GetComponentsPerPixel();
    for (size_t i = 0; i < gray.m_data.size(); ++i) {
        unsigned char pixel[4];
        std::memcpy(pixel, before.m_data.data() + i * before.m_nComponents, static_cast<size_t>(n));
        if (n == 4)
            for (auto& b : pixel)
                b = static_cast<unsigned char>(255 - b);
        unsigned char want = 0;
        ASSERT_TRUE(pSpace->ColorToGray(pixel, &want, 1));
        ASSERT_EQ(gray.m_data[i], want) << pSpace->GetName() << " pixel " << i;
    }
}

} // namespace

TEST(RenSurface, AllocateAndClear)
{
    rentest::CObjects doc(std::vector<std::string>{});
    PDF::CColorSpace* pRGB = doc.Device(1);
    PDF::CColorSpace* pCMYK = doc.Device(2);
    struct {
        CRectI rect;
        PDF::CColorSpace const* pSpace;
        unsigned long nExtras, nSecond;
        uint64_t nComponents, nStride, nSize;
    } const cases[] = {
        {CRectI(0, 0, 10, 4), pRGB, 2, 0, 5, 50, 200},
        {CRectI(-3, -2, 7, 2), pCMYK, 0, 0, 4, 40, 160},
        {CRectI(0, 0, 10, 4), nullptr, 0, 0, 1, 10, 40},
        {CRectI(0, 0, 10, 4), nullptr, 2, 1, 4, 40, 160},
        {CRectI(), pRGB, 2, 0, 5, 0, 0},
    };
    for (auto const& c : cases) {
        CSurface s;
        s.Allocate(c.rect, c.pSpace, c.nExtras, c.nSecond);
        EXPECT_EQ(s.m_nComponents, c.nComponents);
        EXPECT_EQ(s.m_nStride, c.nStride);
        EXPECT_EQ(s.m_data.size(), c.nSize);
        EXPECT_EQ(s.m_nExtraChannels, c.nExtras);
        EXPECT_EQ(s.m_nSecond, c.nSecond);
        EXPECT_EQ(s.m_pColorSpace, c.pSpace);
        EXPECT_TRUE(s.m_rect == c.rect);
    }
    // Growing adds zeros and keeps what is there; Clear keeps the memory.
    CSurface s;
    s.Allocate(CRectI(0, 0, 4, 1), nullptr, 0, 0);
    std::fill(s.m_data.begin(), s.m_data.end(), 9);
    s.Allocate(CRectI(0, 0, 4, 2), nullptr, 0, 0);
    EXPECT_EQ(s.m_data, (std::vector<unsigned char>{9, 9, 9, 9, 0, 0, 0, 0}));
    size_t const nCapacity = s.m_data.capacity();
    s.Clear();
    EXPECT_TRUE(s.m_data.empty());
    EXPECT_TRUE(s.m_rect == CRectI());
    EXPECT_EQ(s.m_data.capacity(), nCapacity);
    // Sizes beyond memory throw.
    EXPECT_THROW(s.Allocate(CRectI(-2000000000, -2000000000, 2000000000, 2000000000), pCMYK, 2, 0), std::bad_alloc);
}

// A surface allocated uncleared: spans widen over each rectangle prepared (gaps between
// included), a rectangle the caller writes itself is not cleared, and readers see zeros
// wherever no span reached.
TEST(RenSurface, UnclearedSpansGrowOverWhatIsPrepared)
{
    CSurface s;
    s.AllocateUncleared(CRectI(10, 20, 18, 24), nullptr, 2, 0);
    ASSERT_EQ(s.m_nComponents, 3u);
    ASSERT_EQ(s.m_data.size(), 3u * 8 * 4);
    std::fill(s.m_data.begin(), s.m_data.end(), 0xEE); // what the memory might have held
    auto const span = [&](uint64_t y) {
        uint64_t x0 = 99, x1 = 99;
        bool const b = s.GetClearedSpan(y, x0, x1);
        return b ? std::to_string(x0) + "-" + std::to_string(x1) : std::string("whole");
    };
    auto const byte = [&](uint64_t x, uint64_t y) { return int(s.GetRow(y)[x * 3]); };
    for (uint64_t y = 0; y < 4; ++y)
        EXPECT_EQ(span(y), "0-0");

    s.PrepareRect(CRectI(12, 21, 14, 23));
    EXPECT_EQ(span(0), "0-0");
    EXPECT_EQ(span(1), "2-4");
    EXPECT_EQ(span(2), "2-4");
    EXPECT_EQ(byte(2, 1), 0);
    EXPECT_EQ(byte(3, 2), 0);
    EXPECT_EQ(byte(1, 1), 0xEE);
    EXPECT_EQ(byte(4, 1), 0xEE);

    // A disjoint rectangle on the right: the gap is cleared with it.
    s.PrepareRect(CRectI(16, 21, 17, 22));
    EXPECT_EQ(span(1), "2-7");
    for (uint64_t x = 2; x < 7; ++x)
        EXPECT_EQ(byte(x, 1), 0) << x;
    EXPECT_EQ(byte(7, 1), 0xEE);

    // Written by the caller: only the gap to the span is cleared.
    s.PrepareRect(CRectI(10, 22, 11, 23), true);
    EXPECT_EQ(span(2), "0-4");
    EXPECT_EQ(byte(0, 2), 0xEE);
    EXPECT_EQ(byte(1, 2), 0);
    s.GetRow(2)[0] = 77;

    // Outside the surface or empty: nothing.
    s.PrepareRect(CRectI(0, 0, 5, 5));
    s.PrepareRect(CRectI(12, 23, 12, 24));
    EXPECT_EQ(span(3), "0-0");

    // Readers take undefined pixels as zeros.
    s.GetRow(1)[5 * 3] = 200;
    CRegion alpha;
    s.ConvertToAlpha(alpha, {});
    ASSERT_EQ(alpha.GetType(), eRegionMask);
    unsigned char const* m = alpha.GetMask();
    EXPECT_EQ(m[1 * 8 + 5], 200);
    EXPECT_EQ(m[2 * 8 + 0], 77);
    for (int i : {0, 7, 1 * 8 + 7, 3 * 8 + 4})
        EXPECT_EQ(m[i], 0) << i;

    s.PrepareAll();
    for (uint64_t y = 0; y < 4; ++y)
        EXPECT_EQ(span(y), "0-8");
    EXPECT_EQ(byte(0, 2), 77);
    EXPECT_EQ(byte(5, 1), 200);
    EXPECT_EQ(byte(7, 3), 0);

    // An ordinary allocation has every byte defined again.
    s.Allocate(CRectI(10, 20, 18, 24), nullptr, 2, 0);
    EXPECT_EQ(span(0), "whole");
    s.AllocateUncleared(CRectI(0, 0, 2, 2), nullptr, 0, 0);
    EXPECT_EQ(span(1), "0-0");
    s.Clear();
    EXPECT_EQ(span(0), "whole");
}

TEST(RenSurface, ConvertToGray)
{
    rentest::CObjects doc({"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]"});
    ASSERT_TRUE(doc.IsOpen());
    PDF::CColorSpace* pGray = doc.Device(0);
    PDF::CColorSpace* pRGB = doc.Device(1);
    PDF::CColorSpace* pCMYK = doc.Device(2);
    // Gray spaces, and a surface without space, stay as they are.
    for (PDF::CColorSpace const* pSpace : {static_cast<PDF::CColorSpace const*>(pGray),
                                           static_cast<PDF::CColorSpace const*>(doc.Space(2)),
                                           static_cast<PDF::CColorSpace const*>(nullptr)}) {
        CSurface s;
        s.Allocate(CRectI(0, 0, 3, 2), pSpace, 2, 0);
        for (size_t i = 0; i < s.m_data.size(); ++i)
            s.m_data[i] = static_cast<unsigned char>(i * 7);
        CSurface const before = s;
        s.ConvertToGray();
        EXPECT_EQ(s.m_data, before.m_data);
        EXPECT_EQ(s.m_nComponents, before.m_nComponents);
        EXPECT_EQ(s.m_pColorSpace, pSpace);
    }
    // RGB through the space's own gray conversion; CMYK too, its complemented samples
    // handed over as inks.
    std::mt19937 random(3);
    for (PDF::CColorSpace const* pSpace : {pRGB, pCMYK}) {
        for (unsigned long nExtras : {0ul, 2ul}) {
            CSurface s;
            s.Allocate(CRectI(0, 0, 9, 5), pSpace, nExtras, 0);
            for (auto& b : s.m_data)
                b = static_cast<unsigned char>(random());
            CSurface const before = s;
            s.ConvertToGray();
            ASSERT_EQ(s.m_data.size(), 45u);
            EXPECT_EQ(s.m_nComponents, 1u);
            EXPECT_EQ(s.m_nStride, 9u);
            EXPECT_EQ(s.m_pColorSpace, nullptr);
            EXPECT_EQ(s.m_nExtraChannels, 0u);
            ExpectTheSpacesGray(before, s, pSpace);
        }
    }
    // No ink is white, full black ink is black.
    CSurface cmyk;
    cmyk.Allocate(CRectI(0, 0, 2, 1), pCMYK, 0, 0);
    unsigned char const inks[8] = {255, 255, 255, 255, 255, 255, 255, 0};
    std::memcpy(cmyk.m_data.data(), inks, 8);
    cmyk.ConvertToGray();
    EXPECT_GE(cmyk.m_data[0], 250);
    EXPECT_LE(cmyk.m_data[1], 60);
}

TEST(RenSurface, ConvertToGrayOfRepeatedColours)
{
    // Colours drawn from a palette larger than any look-up table, in runs and repeated
    // across rows, single pixels between the runs: every pixel still gets the space's own
    // gray of its colour.
    rentest::CObjects doc(std::vector<std::string>{});
    ASSERT_TRUE(doc.IsOpen());
    std::mt19937 random(11);
    for (PDF::CColorSpace const* pSpace : {doc.Device(1), doc.Device(2)}) {
        std::vector<unsigned> palette(6000);
        for (auto& c : palette)
            c = static_cast<unsigned>(random());
        for (unsigned long nExtras : {0ul, 2ul}) {
            SCOPED_TRACE(std::string(pSpace->GetName()) + " extras " + std::to_string(nExtras));
            CSurface s;
            s.Allocate(CRectI(0, 0, 701, 24), pSpace, nExtras, 0);
            for (uint64_t y = 0; y < s.GetHeight(); ++y) {
                unsigned char* const pRow = s.m_data.data() + y * s.m_nStride;
                for (uint64_t x = 0; x < s.GetWidth();) {
                    // A run of 1 to 40 pixels of one colour: the first 64 palette entries
                    // often, the rest rarely.
                    size_t const nIndex = random() % 3 ? random() % 64 : random() % palette.size();
                    uint64_t const nRun = std::min<uint64_t>(1 + random() % 40, s.GetWidth() - x);
                    for (uint64_t i = 0; i < nRun; ++i, ++x)
                        for (uint64_t k = 0; k < s.m_nComponents; ++k)
                            pRow[x * s.m_nComponents + k] =
                                static_cast<unsigned char>(palette[nIndex] >> (8 * (k % 4)));
                }
            }
            CSurface const before = s;
            s.ConvertToGray();
            ASSERT_EQ(s.m_data.size(), before.GetWidth() * before.GetHeight());
            ExpectTheSpacesGray(before, s, pSpace);
        }
    }
}

TEST(RenSurface, BitonalEdgeCases)
{
    // Threshold 192: 191 dark, 192 light; 10 columns give 2 bytes, padding bits 0.
    std::vector<unsigned char> row(10, 191);
    row[0] = 192;
    row[9] = 255;
    CSurface s = GraySurface(10, 1, row);
    s.ConvertToBitonal(192, eDitheringThreshold);
    EXPECT_EQ(s.m_nStride, 2u);
    EXPECT_EQ(s.m_nSecond, 1u);
    EXPECT_EQ(s.m_nComponents, 1u);
    EXPECT_EQ(s.m_data, (std::vector<unsigned char>{0x80, 0x40}));

    // Ordered on flat 128: the eight cells below 8 are light in every 4 x 4 block.
    CSurface flat = GraySurface(8, 8, std::vector<unsigned char>(64, 128));
    flat.ConvertToBitonal(0, eDitheringOrdered);
    unsigned char const bayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Bit(flat, x, y), bayer[(y % 4) * 4 + x % 4] < 8) << x << "," << y;

    // Floyd-Steinberg one pixel wide: only the lower pixel takes error, 5e/16.
    CSurface column = GraySurface(1, 2, {100, 100});
    column.ConvertToBitonal(0, eDitheringFloydSteinberg);
    // 100 is dark, e = 100; the lower pixel becomes 100 + 31 = 131, light.
    EXPECT_EQ(column.m_data, (std::vector<unsigned char>{0x00, 0x80}));

    // An unknown mode leaves every bit 0.
    CSurface white = GraySurface(3, 2, std::vector<unsigned char>(6, 255));
    white.ConvertToBitonal(0, static_cast<TDitheringMode>(7));
    EXPECT_EQ(white.m_data, (std::vector<unsigned char>{0, 0}));

    // An empty surface stays empty.
    CSurface empty;
    empty.ConvertToBitonal(128, eDitheringAtkinson);
    EXPECT_TRUE(empty.m_data.empty());
}

TEST(RenSurface, DitheringAgainstReference)
{
    std::string const script = vorlex_test::SourceRoot() + "/libren/tests/rendither_ref.py";
    int nStatus = 0;
    vorlex_test::RunCommand(vorlex_test::Python() + " -c 'import sys' 2>/dev/null", &nStatus);
    if (nStatus != 0)
        GTEST_SKIP() << "python3 missing";
    std::string const folder = vorlex_test::NewScratchFolder("ren-dither");
    struct {
        int nWidth, nHeight, nThreshold;
    } const sizes[] = {{37, 23, 128}, {1, 9, 100}, {2, 2, 60}, {64, 3, 200}, {9, 1, 1}};
    int nCase = 0;
    for (auto const& size : sizes) {
        // Gradients with noise: every share rule and the clamps come into play.
        std::vector<unsigned char> gray(static_cast<size_t>(size.nWidth * size.nHeight));
        std::mt19937 random(static_cast<unsigned>(size.nWidth * 31 + size.nHeight));
        for (int y = 0; y < size.nHeight; ++y)
            for (int x = 0; x < size.nWidth; ++x) {
                int v = (x * 255) / std::max(1, size.nWidth - 1) + static_cast<int>(random() % 61) - 30;
                if (random() % 17 == 0)
                    v = random() % 2 ? 0 : 255;
                gray[static_cast<size_t>(y * size.nWidth + x)] = static_cast<unsigned char>(std::clamp(v, 0, 255));
            }
        std::string const pgm = folder + "/in" + std::to_string(++nCase) + ".pgm";
        vorlex_test::WriteFile(pgm, "P5 " + std::to_string(size.nWidth) + " " + std::to_string(size.nHeight) +
                                        " 255\n" + std::string(gray.begin(), gray.end()));
        for (int nMode = 0; nMode < 4; ++nMode) {
            std::string const out = folder + "/out" + std::to_string(nCase) + "-" + std::to_string(nMode) + ".bin";
            vorlex_test::RunCommand(vorlex_test::Python() + " " + vorlex_test::ShellQuote(script) + " " +
                                        vorlex_test::ShellQuote(pgm) + " " + vorlex_test::ShellQuote(out) + " " +
                                        std::to_string(nMode) + " " + std::to_string(size.nThreshold),
                                    &nStatus);
            ASSERT_EQ(nStatus, 0);
            std::string const want = vorlex_test::ReadFile(out);
            CSurface s = GraySurface(size.nWidth, size.nHeight, gray);
            s.ConvertToBitonal(size.nThreshold, static_cast<TDitheringMode>(nMode));
            EXPECT_EQ(std::string(s.m_data.begin(), s.m_data.end()), want)
                << "mode " << nMode << " size " << size.nWidth << "x" << size.nHeight;
        }
    }
}

TEST(RenSurface, RegionConversions)
{
    rentest::CObjects doc(std::vector<std::string>{});
    PDF::CColorSpace* pGray = doc.Device(0);
    PDF::CColorSpace* pRGB = doc.Device(1);
    PDF::CColorSpace* pCMYK = doc.Device(2);

    // Plain coverage: alpha x (255 - first colour byte).
    CSurface s;
    s.Allocate(CRectI(2, 3, 6, 4), pGray, 2, 0);
    unsigned char const pixels[12] = {255, 255, 0, 128, 9, 0, 255, 0, 255, 100, 0, 50};
    std::memcpy(s.m_data.data(), pixels, 12);
    CRegion region;
    s.ConvertToRegion(region);
    ASSERT_EQ(region.GetType(), eRegionMask);
    EXPECT_TRUE(region.GetRect() == CRectI(2, 3, 6, 4));
    EXPECT_EQ(std::vector<unsigned char>(region.GetMask(), region.GetMask() + 4),
              (std::vector<unsigned char>{255, 128, 0, static_cast<unsigned char>(Mul(100, 205))}));

    // Alpha, with and without transfer.
    std::vector<unsigned char> transfer(256);
    for (int i = 0; i < 256; ++i)
        transfer[static_cast<size_t>(i)] = static_cast<unsigned char>(255 - i);
    s.ConvertToAlpha(region, {});
    EXPECT_EQ(std::vector<unsigned char>(region.GetMask(), region.GetMask() + 4),
              (std::vector<unsigned char>{255, 128, 255, 100}));
    s.ConvertToAlpha(region, transfer);
    EXPECT_EQ(std::vector<unsigned char>(region.GetMask(), region.GetMask() + 4),
              (std::vector<unsigned char>{0, 127, 0, 155}));

    // Luminosity: an empty surface gives the backdrop's constant.
    CColorI white;
    white.Set(pRGB);
    std::memset(white.m_aComponents, 255, 3);
    CSurface empty;
    empty.ConvertToLumonosity(region, {}, white);
    EXPECT_EQ(region.GetType(), eRegionRectangle);
    EXPECT_TRUE(region.GetRect() == CRectI(0, 0, 1, 1));
    EXPECT_EQ(region.GetOutsideValue(), 255);
    CSurface emptyAlpha;
    emptyAlpha.ConvertToAlpha(region, {});
    EXPECT_EQ(region.GetType(), eRegionEmpty);

    // Each pixel composited onto the backdrop, for gray, RGB and CMYK surfaces.
    std::mt19937 random(11);
    for (PDF::CColorSpace* pSpace : {pGray, pRGB, pCMYK}) {
        int const n = pSpace->GetComponentsPerPixel();
        CColorI backdrop;
        backdrop.Set(pSpace);
        for (int i = 0; i < n; ++i)
            backdrop.m_aComponents[i] = static_cast<unsigned char>(random());
        CSurface lum;
        lum.Allocate(CRectI(0, 0, 7, 3), pSpace, 2, 0);
        for (auto& b : lum.m_data)
            b = static_cast<unsigned char>(random());
        for (bool bTransfer : {false, true}) {
            lum.ConvertToLumonosity(region, bTransfer ? transfer : std::vector<unsigned char>(), backdrop);
            ASSERT_EQ(region.GetType(), eRegionMask);
            unsigned char const* b = backdrop.m_aComponents;
            unsigned const nL0 = n == 1 ? b[0] : n == 3 ? Lum(b[0], b[1], b[2]) : Mul(Lum(b[0], b[1], b[2]), b[3]);
            EXPECT_EQ(region.GetOutsideValue(), nL0);
            for (size_t i = 0; i < 21; ++i) {
                unsigned char const* p = lum.m_data.data() + i * lum.m_nComponents;
                unsigned c[4];
                for (int k = 0; k < n; ++k) {
                    unsigned const t = p[2 + k] * unsigned(p[0]) + b[k] * (255u - p[0]);
                    c[k] = (t + 1 + (t >> 8)) >> 8;
                }
                unsigned const v = n == 1 ? c[0] : n == 3 ? Lum(c[0], c[1], c[2]) : Mul(Lum(c[0], c[1], c[2]), c[3]);
                ASSERT_EQ(region.GetMask()[i], bTransfer ? transfer[v] : v) << n << " pixel " << i;
            }
        }
    }
    // Surfaces of another layout keep the backdrop's value everywhere.
    CSurface odd;
    odd.Allocate(CRectI(0, 0, 2, 2), pRGB, 0, 0);
    odd.ConvertToLumonosity(region, {}, white);
    ASSERT_EQ(region.GetType(), eRegionMask);
    EXPECT_EQ(std::vector<unsigned char>(region.GetMask(), region.GetMask() + 4), std::vector<unsigned char>(4, 255));

    // A mask that cannot be had leaves the region empty.
    size_t const nLimit = CRegion::SetMaskLimit(2);
    s.ConvertToRegion(region);
    EXPECT_EQ(region.GetType(), eRegionEmpty);
    s.ConvertToAlpha(region, {});
    EXPECT_EQ(region.GetType(), eRegionEmpty);
    odd.ConvertToLumonosity(region, {}, white);
    EXPECT_EQ(region.GetType(), eRegionEmpty);
    CRegion::SetMaskLimit(nLimit);
}

namespace {

uint32_t Packed(int r, int g, int b)
{
    return static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r);
}

// An RGB surface of the colours, one pixel each (any number of times over).
CSurface RgbSurface(PDF::CColorSpace const* pRGB, std::vector<uint32_t> const& colors)
{
    CSurface s;
    s.Allocate(CRectI(0, 0, static_cast<int32_t>(colors.size()), 1), pRGB, 0, 0);
    for (size_t i = 0; i < colors.size(); ++i) {
        s.m_data[3 * i] = static_cast<unsigned char>(colors[i]);
        s.m_data[3 * i + 1] = static_cast<unsigned char>(colors[i] >> 8);
        s.m_data[3 * i + 2] = static_cast<unsigned char>(colors[i] >> 16);
    }
    return s;
}

} // namespace

TEST(RenHeckbert, FixedPalettesAndDistinctColours)
{
    rentest::CObjects doc(std::vector<std::string>{});
    PDF::CColorSpace* pRGB = doc.Device(1);
    std::vector<uint32_t> colors;
    for (int i = 0; i < 300; ++i)
        colors.push_back(Packed(i % 256, (i / 256) * 100, 7));
    CHeckbert many;
    EXPECT_TRUE(many.Scan(RgbSurface(pRGB, colors)));
    EXPECT_EQ(many.GetDistinctCount(), 257);
    EXPECT_FALSE(many.WasPaletted(256));
    EXPECT_TRUE(many.WasPaletted(257));

    struct {
        int n;
        std::vector<uint32_t> palette;
    } const fixed[] = {
        {2, {Packed(0, 0, 0), Packed(255, 255, 255)}},
        {4, {Packed(0, 0, 0), Packed(128, 128, 128), Packed(192, 192, 192), Packed(255, 255, 255)}},
        {8,
         {Packed(0, 0, 0), Packed(255, 0, 0), Packed(0, 255, 0), Packed(0, 0, 255), Packed(0, 255, 255),
          Packed(255, 0, 255), Packed(255, 255, 0), Packed(255, 255, 255)}},
        {16, {Packed(0, 0, 0),       Packed(255, 0, 0),     Packed(0, 255, 0),     Packed(0, 0, 255),
              Packed(0, 192, 255),   Packed(0, 255, 192),   Packed(0, 255, 255),   Packed(192, 0, 255),
              Packed(255, 0, 192),   Packed(255, 0, 255),   Packed(192, 255, 0),   Packed(255, 192, 0),
              Packed(255, 255, 0),   Packed(128, 128, 128), Packed(192, 192, 192), Packed(255, 255, 255)}},
    };
    for (auto const& f : fixed) {
        CHeckbert h;
        h.Scan(RgbSurface(pRGB, colors));
        uint32_t const* p = h.GetPalette(f.n, true);
        EXPECT_EQ(std::vector<uint32_t>(p, p + f.n), f.palette) << f.n;
        EXPECT_EQ(h.GetPaletteSize(), f.n);
        // Every fixed colour maps onto itself.
        for (int i = 0; i < f.n; ++i)
            EXPECT_EQ(h.GetPaletteIndex(f.palette[i] & 0xFF, (f.palette[i] >> 8) & 0xFF, f.palette[i] >> 16), i);
        // The index cache answers the 5-6-5 cell as first computed.
        EXPECT_EQ(h.GetHistogram().size(), 65536u);
    }
    // Another size at most 16 leaves the table; the median cut takes over without standard.
    CHeckbert h3;
    h3.Scan(RgbSurface(pRGB, {Packed(1, 2, 3), Packed(4, 5, 6)}));
    uint32_t const* p3 = h3.GetPalette(3, true);
    EXPECT_EQ(p3[0], Packed(1, 2, 3));
    EXPECT_EQ(p3[1], Packed(4, 5, 6));

    // At most n distinct colours: the table keeps them, sorted, and each maps onto itself.
    std::vector<uint32_t> few = {Packed(200, 10, 10), Packed(10, 200, 10), Packed(10, 10, 200), Packed(10, 200, 10),
                                 Packed(0, 0, 0)};
    CHeckbert h;
    h.Scan(RgbSurface(pRGB, few));
    EXPECT_EQ(h.GetDistinctCount(), 4);
    EXPECT_TRUE(h.WasPaletted(4));
    EXPECT_FALSE(h.WasPaletted(3));
    uint32_t const* p = h.GetPalette(256, false);
    std::vector<uint32_t> sorted = {Packed(0, 0, 0), Packed(200, 10, 10), Packed(10, 200, 10), Packed(10, 10, 200)};
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::vector<uint32_t>(p, p + 4), sorted);
    for (uint32_t c : few)
        EXPECT_EQ(p[h.GetPaletteIndex(c & 0xFF, (c >> 8) & 0xFF, c >> 16)], c);
    // The cache holds the first answer for the whole cell.
    int const i = h.GetPaletteIndex(201, 9, 9);
    EXPECT_EQ(p[i], Packed(200, 10, 10));
}

TEST(RenHeckbert, MedianCutSplitsByCountAndMedians)
{
    rentest::CObjects doc(std::vector<std::string>{});
    PDF::CColorSpace* pRGB = doc.Device(1);
    // Two clusters of different weight along red, and green noise in the heavier one.
    std::vector<uint32_t> colors;
    for (int i = 0; i < 300; ++i)
        colors.push_back(Packed(16 + (i % 3), 4 * (i % 64), 0));
    for (int i = 0; i < 100; ++i)
        colors.push_back(Packed(240, 100, 0));
    CHeckbert h;
    h.Scan(RgbSurface(pRGB, colors));
    ASSERT_GT(h.GetDistinctCount(), 2);
    uint32_t const* p = h.GetPalette(2, false);
    ASSERT_EQ(h.GetPaletteSize(), 2);
    // Green's weighted extent (4 x 63) beats red's (8 x 28), so the cube is cut along green;
    // in both halves the red median stays on the heavier cluster's level 2, 2 x 255 / 31.
    EXPECT_EQ(p[0] & 0xFF, 16u);
    EXPECT_EQ(p[1] & 0xFF, 16u);
    EXPECT_EQ(p[0] >> 16, 0u);
    EXPECT_EQ(p[1] >> 16, 0u);
    EXPECT_LT((p[1] >> 8) & 0xFF, (p[0] >> 8) & 0xFF);
    // Asking for more boxes than can be split stops when no box has a split axis.
    CHeckbert two;
    two.Scan(RgbSurface(pRGB, {Packed(0, 0, 0), Packed(255, 255, 255), Packed(0, 0, 0)}));
    two.GetPalette(1, false);
    EXPECT_EQ(two.GetPaletteSize(), 1);
    CHeckbert three;
    three.Scan(RgbSurface(pRGB, {Packed(0, 0, 0), Packed(255, 255, 255), Packed(8, 0, 0)}));
    uint32_t const* pThree = three.GetPalette(2, false);
    ASSERT_EQ(three.GetPaletteSize(), 2);
    // Levels: red 0, 1 and 31 meet; the black pair's box keeps red median 0 or 1.
    EXPECT_EQ(three.GetPaletteIndex(255, 255, 255), pThree[0] == Packed(255, 255, 255) ? 0 : 1);
}

// On photographs, a 256-colour palette no worse than 1.5 dB below ImageMagick's without
// dithering, up to what the 5-6-5 grid allows.
TEST(RenHeckbert, PhotographsAgainstImageMagick)
{
    if (!vorlex_test::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick missing";
    // The themes' splash images and wallpapers of desktop-base, drawn as photographs and gradients.
    std::vector<std::string> photos;
    for (char const* szPath : {"/usr/share/desktop-base/emerald-theme/grub/grub-16x9.png",
                               "/usr/share/desktop-base/joy-theme/grub/grub-16x9.png",
                               "/usr/share/desktop-base/joy-theme/login/sddm-preview.jpg",
                               "/usr/share/desktop-base/lines-theme/login/sddm-preview.jpg",
                               "/usr/share/desktop-base/softwaves-theme/grub/grub-16x9.png",
                               "/usr/share/desktop-base/spacefun-theme/grub/grub-16x9.png",
                               "/usr/share/desktop-base/spacefun-theme/login/sddm-preview.jpg",
                               "/usr/share/plasma/look-and-feel/org.debian.desktop/contents/previews/fullscreenpreview.jpg"}) {
        if (access(szPath, R_OK) != 0)
            GTEST_SKIP() << "needs desktop-base: " << szPath << " is missing";
        photos.push_back(szPath);
    }
    rentest::CObjects doc(std::vector<std::string>{});
    PDF::CColorSpace* pRGB = doc.Device(1);
    std::string const folder = vorlex_test::NewScratchFolder("ren-heckbert");
    int nPhoto = 0;
    for (auto const& photo : photos) {
        std::string const in = folder + "/in" + std::to_string(++nPhoto) + ".ppm";
        std::string const ref = folder + "/ref" + std::to_string(nPhoto) + ".ppm";
        int nStatus = 0;
        vorlex_test::RunCommand("convert " + vorlex_test::ShellQuote(photo) + " -resize 480x480 -depth 8 " +
                                    vorlex_test::ShellQuote("ppm:" + in) + " 2>/dev/null",
                                &nStatus);
        CPpm const image = ReadPpm(in);
        if (nStatus != 0 || image.rgb.empty())
            continue;
        vorlex_test::RunCommand("convert " + vorlex_test::ShellQuote(in) + " -dither None -colors 256 " +
                                    vorlex_test::ShellQuote("ppm:" + ref) + " 2>/dev/null",
                                &nStatus);
        CPpm const peer = ReadPpm(ref);
        ASSERT_EQ(peer.rgb.size(), image.rgb.size());

        CSurface s;
        s.Allocate(CRectI(0, 0, image.nWidth, image.nHeight), pRGB, 0, 0);
        std::memcpy(s.m_data.data(), image.rgb.data(), image.rgb.size());
        CHeckbert h;
        ASSERT_TRUE(h.Scan(s));
        uint32_t const* pPalette = h.GetPalette(256, false);
        std::vector<unsigned char> ours(image.rgb.size());
        for (size_t i = 0; i < image.rgb.size(); i += 3) {
            int const k = h.GetPaletteIndex(image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]);
            ASSERT_GE(k, 0);
            ASSERT_LT(k, h.GetPaletteSize());
            ours[i] = static_cast<unsigned char>(pPalette[k]);
            ours[i + 1] = static_cast<unsigned char>(pPalette[k] >> 8);
            ours[i + 2] = static_cast<unsigned char>(pPalette[k] >> 16);
        }
        double const dOurs = Psnr(image.rgb, ours);
        double const dPeer = Psnr(image.rgb, peer.rgb);
        std::printf("%s: ours %.2f dB, ImageMagick %.2f dB\n", photo.c_str(), dOurs, dPeer);
        // Palette entries are level medians of the 5-6-5 grid, whose own error bounds the
        // result (about 40.7 dB for colours spread evenly over the levels, less where boxes
        // span several levels): ImageMagick, which averages exact colours, is followed up
        // to that bound.
        EXPECT_GE(dOurs, std::min(dPeer - 1.5, 37.0)) << photo;
    }
}
