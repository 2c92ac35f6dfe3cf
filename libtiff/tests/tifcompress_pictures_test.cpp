// Picture cutting: the fill behind a picture against a pixel-by-pixel reference and the
// listed strip cases, the abort decision in 64 bits, boxes clipped to the page, and the
// pictures written as sub-images of the output.
#include "tif_compress_testutil.h"
#include "vorlex_test_records.h"

#include <libtiff/tifcompress.h>

#include <algorithm>
#include <random>

using namespace tiftest;

namespace {

struct SFill {
    CObjectPtr<TIFF::CDocument> pTarget{new TIFF::CDocument(nullptr, nullptr, true)};
    CObjectPtr<TIFF::CDocumentCompressor> pCompressor;

    SFill(int32_t w, int32_t h, int32_t nBlock)
    {
        pCompressor = new TIFF::CDocumentCompressor(pTarget.get(), TIFF::CCompressorParameters());
        pCompressor->SetPageGeometry(w, h, nBlock);
    }
    // The page after the fill of one box.
    bool Run(TBytes& page, TIFF::TRegion const& box)
    {
        CObjectPtr<RUV::CMemoryStream> pCopy(new RUV::CMemoryStream(0, 8192));
        pCopy->Write(page.data(), page.size());
        bool const bOk = pCompressor->FillBehindPicture(box, pCopy.get());
        page = BytesOf(pCopy.get());
        return bOk;
    }
};

// The fill as the steps describe it, on a pixel array.
void ReferenceFill(TBytes& page, int32_t W, int32_t H, int32_t B, TIFF::TRegion const& r)
{
    int32_t const x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3], w = x1 - x0, h = y1 - y0;
    auto px = [&](int32_t x, int32_t y) { return page.data() + (static_cast<size_t>(y) * W + x) * 3; };
    int32_t left = std::max(B - x0 % B, 1), top = std::max(B - y0 % B, 1);
    int32_t right = x1 % B ? x1 % B : 1, bottom = y1 % B ? y1 % B : 1;
    if (w - left - right < 1) {
        left = w / 2;
        right = w - left;
    }
    if (h - top - bottom < 1) {
        top = h / 2;
        bottom = h - top;
    }
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            std::fill_n(px(x, y), 3, 255);
    auto mean = [&](std::vector<int32_t> const& ys, int32_t x, int c) {
        int32_t s = 0;
        for (int32_t y : ys)
            s += px(x, y)[c];
        return static_cast<unsigned char>(s / static_cast<int32_t>(ys.size()));
    };
    if (y0 > 0) {
        std::vector<int32_t> ys;
        for (int32_t k = 1; k <= std::min(y0, 4); ++k)
            ys.push_back(y0 - k);
        std::vector<unsigned char> colour(static_cast<size_t>(w) * 3);
        for (int32_t x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                colour[(x - x0) * 3 + c] = mean(ys, x, c);
        for (int32_t i = 0; i < top; ++i)
            for (int32_t x = x0 + std::min(i, left); x < x1 - std::min(i, right); ++x)
                std::copy_n(&colour[(x - x0) * 3], 3, px(x, y0 + i));
    }
    if (y1 < H) {
        std::vector<int32_t> ys;
        for (int32_t k = 0; k < std::min(H - y1, 4); ++k)
            ys.push_back(y1 + k);
        std::vector<unsigned char> colour(static_cast<size_t>(w) * 3);
        for (int32_t x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                colour[(x - x0) * 3 + c] = mean(ys, x, c);
        for (int32_t i = 0; i < bottom; ++i)
            for (int32_t x = x0 + std::min(i, left); x < x1 - std::min(i, right); ++x)
                std::copy_n(&colour[(x - x0) * 3], 3, px(x, y1 - 1 - i));
    }
    for (int side = 0; side < 2; ++side) {
        bool const bLeft = side == 0;
        if (bLeft ? x0 == 0 : x1 == W)
            continue;
        int32_t const n = bLeft ? std::min(x0, 4) : std::min(W - x1, 4);
        int32_t const strip = bLeft ? left : right;
        std::vector<unsigned char> colour(static_cast<size_t>(h) * 3);
        for (int32_t j = 0; j < h; ++j)
            for (int c = 0; c < 3; ++c) {
                int32_t s = 0;
                for (int32_t k = 0; k < n; ++k)
                    s += px(bLeft ? x0 - n + k : x1 + k, y0 + j)[c];
                colour[j * 3 + c] = static_cast<unsigned char>(s / n);
            }
        for (int32_t j = 0; j < h; ++j) {
            int32_t count = j < std::min(strip, top) ? j + 1 : (j < h - std::min(strip, bottom) ? strip : h - j);
            for (int32_t k = 0; k < count; ++k)
                std::copy_n(&colour[j * 3], 3, px(bLeft ? x0 + k : x1 - 1 - k, y0 + j));
        }
    }
}

TBytes RandomPage(std::mt19937& rng, int32_t w, int32_t h)
{
    TBytes page(static_cast<size_t>(w) * h * 3);
    for (auto& v : page)
        v = static_cast<unsigned char>(rng() % 256);
    return page;
}

TEST(MrcPictures, FillAgainstReference)
{
    std::mt19937 rng(116);
    struct {
        int32_t w, h, block;
        TIFF::TRegion box;
    } const cases[] = {
        {80, 80, 16, {16, 16, 48, 48}}, // strips 16 on the left and top, 1 on the right and bottom
        {64, 64, 16, {20, 20, 30, 30}}, // strips cut to half the box: 5 and 5
        {60, 50, 16, {10, 0, 40, 30}},  // at the top edge: the top stays white
        {60, 50, 16, {0, 2, 40, 50}},   // two rows above it; at the left and bottom edges
        {60, 50, 16, {5, 5, 60, 45}},   // at the right edge
        {60, 50, 16, {0, 0, 60, 50}},   // the whole page
        {50, 40, 32, {7, 9, 8, 10}},    // one pixel
        {90, 70, 69, {3, 4, 80, 66}},
    };
    for (auto const& c : cases) {
        TBytes page = RandomPage(rng, c.w, c.h), expected = page;
        ReferenceFill(expected, c.w, c.h, c.block, c.box);
        SFill fill(c.w, c.h, c.block);
        ASSERT_TRUE(fill.Run(page, c.box)) << c.box[0] << "," << c.box[1];
        EXPECT_EQ(page, expected) << c.box[0] << "," << c.box[1] << "," << c.box[2] << "," << c.box[3];
    }
}

TEST(MrcPictures, StripWidthsOnTheGrid)
{
    // A page of four colours around the box (16, 16) to (48, 48): above, below, left, right.
    int32_t const W = 64, H = 64;
    TBytes page(static_cast<size_t>(W) * H * 3, 0);
    auto px = [&](int32_t x, int32_t y) { return page.data() + (static_cast<size_t>(y) * W + x) * 3; };
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            px(x, y)[0] = y < 16 ? 10 : y >= 48 ? 20 : x < 16 ? 30 : x >= 48 ? 40 : 99;
    SFill fill(W, H, 16);
    TIFF::TRegion const box = {16, 16, 48, 48};
    ASSERT_TRUE(fill.Run(page, box));
    // Left and top 16 wide, right and bottom 1: row 16 + 15 is the last top row.
    EXPECT_EQ(px(40, 31)[0], 10);
    EXPECT_EQ(px(40, 32)[0], 255);
    EXPECT_EQ(px(40, 47)[0], 20); // the one bottom row
    EXPECT_EQ(px(40, 46)[0], 255);
    EXPECT_EQ(px(47, 40)[0], 40); // the one right column
    EXPECT_EQ(px(46, 40)[0], 255);
    EXPECT_EQ(px(31, 40)[0], 30); // 16 left columns
    EXPECT_EQ(px(32, 40)[0], 255);
    // The diagonal seam of the top left corner: the left strip, written later, wins.
    EXPECT_EQ(px(16, 16)[0], 30);
    EXPECT_EQ(px(18, 17)[0], 10);
    EXPECT_EQ(px(17, 17)[0], 30);
}

TEST(MrcPictures, TwoRowsAboveAreAveraged)
{
    int32_t const W = 32, H = 32;
    TBytes page(static_cast<size_t>(W) * H * 3, 0);
    for (int32_t x = 0; x < W; ++x) {
        page[static_cast<size_t>(x) * 3] = 10;
        page[(static_cast<size_t>(W) + x) * 3] = 21;
    }
    SFill fill(W, H, 16);
    TIFF::TRegion const box = {0, 2, 32, 32};
    ASSERT_TRUE(fill.Run(page, box));
    EXPECT_EQ(page[(static_cast<size_t>(2) * W + 8) * 3], 15); // (10 + 21) / 2
}

TEST(MrcPictures, BadBoxesAreRefused)
{
    SFill fill(20, 20, 16);
    TBytes page(20 * 20 * 3, 7);
    TIFF::TRegion const bad[] = {{-1, 0, 5, 5}, {0, 0, 21, 5}, {5, 5, 5, 9}, {6, 9, 2, 3}};
    for (TIFF::TRegion const& box : bad) {
        TBytes copy = page;
        EXPECT_FALSE(fill.Run(copy, box));
        EXPECT_EQ(copy, page);
    }
    // A copy shorter than the page fails at its first read or write.
    CObjectPtr<RUV::CMemoryStream> pShort(new RUV::CMemoryStream(0, 8192));
    pShort->Write(page.data(), 30);
    TIFF::TRegion const box = {2, 2, 10, 10};
    EXPECT_FALSE(fill.pCompressor->FillBehindPicture(box, pShort.get()));
}

TEST(MrcPictures, RegionsClippedAndAbortIn64Bits)
{
    SFill fill(100, 80, 16);
    TIFF::TRegionBuffer regions;
    TIFF::TRegion const boxes[] = {{-10, -5, 30, 20}, {90, 70, 130, 120}, {200, 10, 300, 20},
                                   {10, 10, 10, 50},  {40, 40, 20, 60},  {-50, -50, -10, -10}};
    regions.append(boxes, 6);
    fill.pCompressor->ClipRegions(regions);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ((std::vector<int32_t>(regions[0], regions[0] + 4)), (std::vector<int32_t>{0, 0, 30, 20}));
    EXPECT_EQ((std::vector<int32_t>(regions[1], regions[1] + 4)), (std::vector<int32_t>{90, 70, 100, 80}));
    EXPECT_FALSE(fill.pCompressor->DecideMRCAbortion(regions));

    // 0.85 of the page: 6800 of 8000 pixels is not more; 6880 (0.86) is.
    TIFF::TRegionBuffer area;
    TIFF::TRegion const a = {0, 0, 100, 68};
    area.append(&a, 1);
    EXPECT_FALSE(fill.pCompressor->DecideMRCAbortion(area));
    TIFF::TRegion const b = {0, 68, 80, 69};
    area.append(&b, 1);
    EXPECT_TRUE(fill.pCompressor->DecideMRCAbortion(area));

    // A page of 60000 x 60000 with 100 overlapping full-page boxes: the 32-bit products
    // and sum would wrap.
    SFill big(60000, 60000, 16);
    TIFF::TRegionBuffer many;
    TIFF::TRegion const full = {0, 0, 60000, 60000}, half = {0, 0, 60000, 30000};
    for (int i = 0; i < 100; ++i)
        many.append(&full, 1);
    EXPECT_TRUE(big.pCompressor->DecideMRCAbortion(many));
    TIFF::TRegionBuffer one;
    one.append(&half, 1);
    EXPECT_FALSE(big.pCompressor->DecideMRCAbortion(one));
}

} // namespace
