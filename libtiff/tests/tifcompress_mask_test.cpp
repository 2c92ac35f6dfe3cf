// The mask and the per-block colours of a mixed raster content page: the listed edge cases,
// random pages against a direct computation (sorted lists for the medians), and the reads
// that fail.
#include "tif_testutil.h"
#include "vorlex_test_records.h"

#include <libtiff/tifcompress.h>
#include <libtiff/tifcompress_filters.h>
#include <libtiff/tifocrhelper.h>

#include <algorithm>
#include <random>

using namespace tiftest;

namespace {

// Builds small pages in memory, runs the compressor's mask step and colour step on them directly,
// and checks the result against values worked by hand or recomputed from the samples. A test fills
// a page and hands it to an SRun, which keeps the compressor, the segmentation parameters and the
// sample stream together. ComputeMask leaves the mask in params.m_pMask and ComputeMissingColors
// reads it from there, so Mask runs before Colours unless a test puts in a mask of its own. A set
// mask bit means paper, a clear one a mark.
struct SPage {
    int32_t w = 0, h = 0, spp = 3;
    TBytes samples;
    // Samples are interleaved: pixel (3, 2) of a page 10 wide with 3 samples starts at (2 x 10 +
    // 3) x 3 = 69. Coordinates are not checked, and the pointer goes stale once samples is
    // resized.
    unsigned char* At(int32_t x, int32_t y) { return samples.data() + (static_cast<size_t>(y) * w + x) * spp; }
};

SPage MakePage(int32_t w, int32_t h, int32_t spp, unsigned char fill)
{
    SPage p;
    p.w = w;
    p.h = h;
    p.spp = spp;
    p.samples.assign(static_cast<size_t>(w) * h * spp, fill);
    return p;
}

struct SRun {
    // Declared before pCompressor, so the document exists when the constructor hands it over and
    // is released after the compressor.
    CObjectPtr<TIFF::CDocument> pTarget{new TIFF::CDocument(nullptr, nullptr, true)};
    CObjectPtr<TIFF::CDocumentCompressor> pCompressor;
    TIFF::CSegmentationParameters params;
    TIFF::TStreamPtr pSamples;

    // The block side goes both to the compressor's geometry and to params, and the two must agree.
    // A threshold of -1 has the step derive one from the colour range of the page.
    SRun(SPage const& page, int32_t nBlock, int32_t nThreshold = -1)
    {
        TIFF::CCompressorParameters p;
        p.maskThreshold = nThreshold;
        pCompressor = new TIFF::CDocumentCompressor(pTarget.get(), p);
        pCompressor->SetPageGeometry(page.w, page.h, nBlock);
        params.m_nWidth = page.w;
        params.m_nHeight = page.h;
        params.m_nSamplesPerPixel = page.spp;
        params.m_nBlockSize = nBlock;
        pSamples = MemoryOf(page.samples);
    }
    bool Mask() { return pCompressor->ComputeMask(pSamples, params); }
    // Tests call this after MaskBytes has read the mask to its end, so they rely on the colour
    // step rewinding the mask itself.
    bool Colours() { return pCompressor->ComputeMissingColors(pSamples, params); }
    TBytes MaskBytes()
    {
        params.m_pMask->Reset();
        return ReadAll(params.m_pMask.get(), 4096);
    }
    TBytes Marks() const { return TBytes(params.m_markColors.begin(), params.m_markColors.end()); }
    TBytes Paper() const { return TBytes(params.m_paperColors.begin(), params.m_paperColors.end()); }
};

// The weights add up to 1023, not 1024, but the added 512 makes up for it: a gray pixel of value v
// gives (1024v + 512 - v) >> 10 = v. Gray test pixels can therefore be set straight to the
// luminance wanted.
int32_t Luminance(unsigned char const* p)
{
    return (306 * p[0] + 601 * p[1] + 116 * p[2] + 512) >> 10;
}

// Rows are padded to whole bytes and the leftmost pixel is the highest bit. For w = 10, pixel (9,
// 1) is in byte 1 x 2 + 1 = 3, shifted down by 6.
bool Bit(TBytes const& mask, int32_t w, int32_t x, int32_t y)
{
    return (mask[static_cast<size_t>(y) * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
}

TEST(MrcMask, WhitePageIsAllMarks)
{
    SRun run(MakePage(20, 20, 3, 255), 16);
    ASSERT_TRUE(run.Mask());
    TBytes const mask = run.MaskBytes();
    ASSERT_EQ(mask.size(), 20u * 3);
    // Midpoint 255, threshold int(255 x 1.2) = 306: nothing reaches it.
    EXPECT_TRUE(std::all_of(mask.begin(), mask.end(), [](unsigned char b) { return b == 0; }));
    // Without paper pixels the paper colour of the four blocks falls back to the page maximum,
    // which is 255 here as well.
    ASSERT_TRUE(run.Colours());
    EXPECT_EQ(run.Marks(), TBytes(4 * 3, 255));
    EXPECT_EQ(run.Paper(), TBytes(4 * 3, 255));
    // Both leave the samples at the start.
    unsigned char b = 0;
    EXPECT_EQ(run.pSamples->Tell(), 0);
    EXPECT_EQ(run.pSamples->Read(&b, 1), 1u);
}

TEST(MrcMask, ThresholdOfBlackOnWhite)
{
    SPage page = MakePage(8, 2, 3, 255);
    std::fill_n(page.At(0, 0), 3, 0);
    std::fill_n(page.At(1, 0), 3, 152); // luminance 152
    std::fill_n(page.At(2, 0), 3, 151); // luminance 151
    // Red lies inside the 0 to 255 range that black and white already span in each channel, so it
    // leaves the midpoint where it was.
    unsigned char const red[3] = {255, 0, 0}; // luminance 76
    std::copy_n(red, 3, page.At(3, 0));
    ASSERT_EQ(Luminance(page.At(1, 0)), 152);
    ASSERT_EQ(Luminance(page.At(2, 0)), 151);
    SRun run(page, 16);
    ASSERT_TRUE(run.Mask());
    TBytes const mask = run.MaskBytes();
    ASSERT_EQ(mask.size(), 2u);
    // Midpoint 127, threshold 152: 152 is paper, 151 a mark.
    EXPECT_EQ(mask[0], 0x4F);
    EXPECT_EQ(mask[1], 0xFF);
}

TEST(MrcMask, GrayPageAndGivenThresholds)
{
    SPage page = MakePage(9, 1, 1, 200);
    page.samples[0] = 100;
    page.samples[1] = 179; // midpoint 150, threshold 180
    page.samples[2] = 180;
    {
        SRun run(page, 16);
        ASSERT_TRUE(run.Mask());
        TBytes const mask = run.MaskBytes();
        ASSERT_EQ(mask.size(), 2u);
        // Pixels 0 and 1 (100 and 179) stay below 180; pixel 2 equals it and counts as paper,
        // giving 00111111.
        EXPECT_EQ(mask[0], 0x3F);
        EXPECT_EQ(mask[1], 0x80); // W = 9: the last 7 bits are 0
    }
    {
        // 0: every pixel is paper, and the marks take the page minimum.
        SRun run(page, 16, 0);
        ASSERT_TRUE(run.Mask());
        TBytes const mask = run.MaskBytes();
        EXPECT_EQ(mask[0], 0xFF);
        EXPECT_EQ(mask[1], 0x80);
        ASSERT_TRUE(run.Colours());
        EXPECT_EQ(run.Marks(), TBytes{100});
        // 9 paper values: 100, 179, 180 and six times 200; the middle one is 200.
        EXPECT_EQ(run.Paper(), TBytes{200});
    }
}

TEST(MrcMask, TenPixelRowsArePaddedWithZeros)
{
    SRun run(MakePage(10, 3, 3, 90), 16, 0);
    ASSERT_TRUE(run.Mask());
    TBytes const mask = run.MaskBytes();
    EXPECT_EQ(mask, (TBytes{0xFF, 0xC0, 0xFF, 0xC0, 0xFF, 0xC0}));
}

TEST(MrcColours, ClippedBlocksAndEvenMedian)
{
    // 40 x 40 at B = 16: 3 x 3 blocks, the last row and column of blocks 8 pixels deep.
    SPage page = MakePage(40, 40, 3, 255);
    // A dark mark in the last block (32..39, 32..39): its 64 pixels are the only marks there.
    for (int32_t y = 32; y < 40; ++y)
        for (int32_t x = 32; x < 40; ++x) {
            // Red is constant while green and blue carry x and y, so each channel must get a
            // median of its own.
            unsigned char* p = page.At(x, y);
            p[0] = 10;
            p[1] = static_cast<unsigned char>(x);
            p[2] = static_cast<unsigned char>(y);
        }
    // Block (0, 0): two paper pixels of red 200 and 201 among marks, the rest dark.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            std::fill_n(page.At(x, y), 3, 0);
    // Their luminance is at least 238, well over the threshold of 152 that the 0 to 255 range
    // gives, so both pixels are paper.
    unsigned char const a[3] = {200, 255, 255}, b[3] = {201, 255, 255};
    std::copy_n(a, 3, page.At(3, 3));
    std::copy_n(b, 3, page.At(4, 3));
    SRun run(page, 16);
    ASSERT_TRUE(run.Mask());
    ASSERT_TRUE(run.Colours());
    TBytes const marks = run.Marks(), paper = run.Paper();
    ASSERT_EQ(marks.size(), 27u);
    EXPECT_EQ(paper[0], 200); // (200 + 201) >> 1
    EXPECT_EQ(paper[1], 255);
    EXPECT_EQ(marks[0], 0);
    // Last block: medians per channel of x 32..39 and y 32..39 (even count: (35 + 36) >> 1).
    EXPECT_EQ(marks[24], 10);
    EXPECT_EQ(marks[25], 35);
    EXPECT_EQ(marks[26], 35);
    // Its paper list is empty: the page maximum.
    EXPECT_EQ(paper[24], 255);
    // Block (1, 0) holds paper only: its marks take the page minimum colour.
    EXPECT_EQ(marks[3], 0);
    EXPECT_EQ(marks[4], 0);
    EXPECT_EQ(marks[5], 0);
}

// The colours as the lists and a sort give them.
void Reference(SPage const& page, TBytes const& mask, int32_t nBlock, TBytes& marks, TBytes& paper)
{
    // Rounded up, so a partial block at the right or bottom edge counts: 37 pixels at 16 give 3
    // blocks.
    int32_t const nbx = (page.w + nBlock - 1) / nBlock, nby = (page.h + nBlock - 1) / nBlock;
    int32_t const nChannels = page.spp == 3 ? 3 : 1;
    unsigned char lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (size_t i = 0; i < page.samples.size(); i += static_cast<size_t>(page.spp))
        for (int32_t c = 0; c < nChannels; ++c) {
            lo[c] = std::min(lo[c], page.samples[i + c]);
            hi[c] = std::max(hi[c], page.samples[i + c]);
        }
    marks.assign(static_cast<size_t>(nbx) * nby * page.spp, 0);
    paper = marks;
    // Works on its own copy, since sorting would disturb the caller's list. It must not get an
    // empty list, as n / 2 - 1 would wrap; the calls below test for that first.
    auto median = [](std::vector<unsigned char> v) {
        std::sort(v.begin(), v.end());
        size_t const n = v.size();
        return static_cast<unsigned char>(n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) >> 1);
    };
    for (int32_t by = 0; by < nby; ++by)
        for (int32_t bx = 0; bx < nbx; ++bx)
            for (int32_t c = 0; c < nChannels; ++c) {
                std::vector<unsigned char> m, p;
                for (int32_t y = by * nBlock; y < std::min(page.h, (by + 1) * nBlock); ++y)
                    for (int32_t x = bx * nBlock; x < std::min(page.w, (bx + 1) * nBlock); ++x) {
                        unsigned char const v = page.samples[(static_cast<size_t>(y) * page.w + x) * page.spp + c];
                        (Bit(mask, page.w, x, y) ? p : m).push_back(v);
                    }
                size_t const at = (static_cast<size_t>(by) * nbx + bx) * page.spp + c;
                // A block without marks takes the page minimum of the channel and one without
                // paper the maximum, so the fallbacks stay on the dark and the light side.
                marks[at] = m.empty() ? lo[c] : median(m);
                paper[at] = p.empty() ? hi[c] : median(p);
            }
}

TEST(MrcColours, RandomPagesAgainstSortedLists)
{
    // A fixed seed gives the same pages on each run, so a failure can be repeated.
    std::mt19937 rng(101);
    // The sizes reach the edges of the block grid: 64 x 64 at 32 divides evenly, 33 x 70 at 69
    // leaves a second block one row deep, and a threshold of 400 is above any luminance, which
    // leaves every paper list empty.
    struct {
        int32_t w, h, spp, block, threshold;
    } const cases[] = {{37, 29, 3, 16, -1}, {64, 64, 3, 32, 100}, {1, 17, 1, 16, -1}, {50, 3, 1, 8, -1},
                       {33, 70, 3, 69, -1}, {17, 17, 3, 16, 400}, {120, 45, 1, 24, 128}};
    for (auto const& c : cases) {
        SPage page = MakePage(c.w, c.h, c.spp, 0);
        for (auto& v : page.samples)
            v = static_cast<unsigned char>(rng() % 256);
        SRun run(page, c.block, c.threshold);
        ASSERT_TRUE(run.Mask()) << c.w << "x" << c.h;
        TBytes const mask = run.MaskBytes();
        ASSERT_EQ(mask.size(), static_cast<size_t>((c.w + 7) / 8) * c.h);
        // The mask against the threshold, computed here from the colour range.
        unsigned char lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (size_t i = 0; i < page.samples.size(); i += static_cast<size_t>(c.spp))
            for (int32_t k = 0; k < (c.spp == 3 ? 3 : 1); ++k) {
                lo[k] = std::min(lo[k], page.samples[i + k]);
                hi[k] = std::max(hi[k], page.samples[i + k]);
            }
        unsigned char mid[3];
        for (int k = 0; k < 3; ++k)
            mid[k] = static_cast<unsigned char>(lo[k] + (hi[k] - lo[k]) / 2);
        // The cast cuts the fraction off: a midpoint of 127 gives 152.4 and so 152.
        int32_t const t = c.threshold != -1 ? c.threshold
                                            : static_cast<int32_t>((c.spp == 3 ? Luminance(mid) : mid[0]) * 1.2);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                unsigned char const* p = page.At(x, y);
                int32_t const v = c.spp == 3 ? Luminance(p) : p[0];
                ASSERT_EQ(Bit(mask, c.w, x, y), v >= t) << x << "," << y;
            }
        ASSERT_TRUE(run.Colours());
        TBytes marks, paper;
        // The mask passed in has just been checked pixel by pixel, so a difference from here on
        // comes from the colour step.
        Reference(page, mask, c.block, marks, paper);
        EXPECT_EQ(run.Marks(), marks) << c.w << "x" << c.h << " B " << c.block;
        EXPECT_EQ(run.Paper(), paper) << c.w << "x" << c.h << " B " << c.block;
    }
}

TEST(MrcMask, ShortReadsFail)
{
    vorlex_test::CLogCapture log({"libtiff"});
    SPage page = MakePage(30, 20, 3, 128);
    {
        SRun run(page, 16);
        // Five bytes short of 30 x 20 x 3 = 1800, so the shortage shows only in the last row.
        run.pSamples = MemoryOf(TBytes(page.samples.begin(), page.samples.end() - 5));
        EXPECT_FALSE(run.Mask());
        EXPECT_EQ(log.Count("Couldn't read from samples."), 1);
        // A complete mask set by hand, 4 bytes for each of 20 rows, lets the colour step get as
        // far as the short samples although Mask failed.
        run.params.m_pMask = MemoryOf(TBytes(4 * 20, 0xFF));
        EXPECT_FALSE(run.Colours());
        EXPECT_EQ(log.Count("Couldn't read from samples."), 2);
    }
    {
        // The mask of the second block row is missing.
        SRun run(page, 16);
        run.params.m_pMask = MemoryOf(TBytes(4 * 16, 0xFF));
        EXPECT_FALSE(run.Colours());
        EXPECT_EQ(log.Count("Couldn't read from mask sample."), 1);
        // A null mask must be reported like a short one, with the same message, and not be read
        // through.
        run.params.m_pMask = nullptr;
        EXPECT_FALSE(run.Colours());
        EXPECT_EQ(log.Count("Couldn't read from mask sample."), 2);
    }
}

} // namespace
