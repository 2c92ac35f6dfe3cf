// The recognition helpers: statistics and their running updates, the block split, the
// smoothing kernel and its convolution against a direct computation, median colours, the
// picture-mask filler, and the blank-page test on pages that Pillow writes at test time.
#include "tif_ocrpages.h"
#include "tif_testutil.h"
#include "vorlex_test_records.h"

#include <libtiff/tifocrhelper.h>

#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

using namespace tiftest;
using TIFF::COcrHelper;

namespace {

// ---------------------------------------------------------------------------
// Statistics.

TEST(OcrHelperStats, LuminanceMedianAndCompare)
{
    // The figures fit the usual weights 0.299, 0.587 and 0.114 for red, green and blue. Green
    // comes to 0.587 x 255 = 149.7 and is expected as 150, so the result is rounded and not cut.
    struct {
        unsigned char rgb[3];
        int32_t expected;
    } const cases[] = {{{255, 255, 255}, 255}, {{0, 0, 0}, 0}, {{255, 0, 0}, 76}, {{0, 255, 0}, 150}, {{0, 0, 255}, 29}};
    for (auto const& c : cases)
        EXPECT_EQ(COcrHelper::CalculateLuminance(c.rgb), c.expected);

    // Sorted this is 2, 4, 7, 9. An even count takes the mean of the middle two in whole numbers:
    // (4 + 7) / 2 = 5.
    unsigned char even[] = {2, 9, 4, 7};
    EXPECT_EQ(COcrHelper::GetMedianColor(even, 4), 5);
    EXPECT_EQ(even[0], 2);
    // A caller that still needs its samples in their order has to pass a copy.
    EXPECT_EQ(even[3], 9); // sorted in place
    unsigned char odd[] = {3, 1, 2};
    EXPECT_EQ(COcrHelper::GetMedianColor(odd, 3), 2);
    // The sum of the middle pair is 510, more than a byte holds; wrapped to 254 it would give 127.
    unsigned char high[] = {255, 255};
    EXPECT_EQ(COcrHelper::GetMedianColor(high, 2), 255);

    // A comparator of the qsort kind. The values show that bytes compare as unsigned: as signed
    // ones 200 would be -56 and sort below 100.
    unsigned char a = 200, b = 100;
    EXPECT_EQ(TIFF::compare_char(&a, &b), 1);
    EXPECT_EQ(TIFF::compare_char(&b, &a), -1);
    EXPECT_EQ(TIFF::compare_char(&a, &a), 0);
}

TEST(OcrHelperStats, MeansVariancesAndRunningUpdates)
{
    auto const samples = vorlex_test::RandomBytes(64, 3);
    auto const other = vorlex_test::RandomBytes(64, 4);
    // The figures are first worked out by hand here, so the helper's functions are not only
    // checked against each other.
    double mean = 0, meanB = 0;
    for (int i = 0; i < 64; ++i) {
        mean += samples[i];
        meanB += other[i];
    }
    mean /= 64;
    meanB /= 64;
    double var = 0, cov = 0;
    for (int i = 0; i < 64; ++i) {
        var += (samples[i] - mean) * (samples[i] - mean);
        cov += (samples[i] - mean) * (other[i] - meanB);
    }
    // Divided by the full count of 64 and not by 63, so the helpers have to use the population
    // form too.
    var /= 64;
    cov /= 64;
    EXPECT_NEAR(COcrHelper::CalculateMean(samples.data(), 64), mean, 1e-12);
    EXPECT_NEAR(COcrHelper::CalculateVariance(samples.data(), 64), var, 1e-9);
    // This variant takes no count: it works on a fixed block of 64 samples, and a shorter buffer
    // would be read past its end.
    EXPECT_NEAR(COcrHelper::CalculateVarianceFromMean(samples.data(), mean), var, 1e-9);
    EXPECT_NEAR(COcrHelper::CalculateCovariance(samples.data(), other.data(), mean, meanB, 64), cov, 1e-9);

    // Adding the values one by one, then removing them again, follows the direct figures.
    double m = 0, v = 0;
    // Here n is the number of values already included, so the first step starts from a count of 0
    // with mean and variance 0.
    for (int n = 0; n < 64; ++n) {
        // The new mean goes into a variable of its own, because VarianceUp needs the mean from
        // before the step as well as the one after it. Overwriting m first would spoil the
        // variance.
        double const nm = COcrHelper::MeanUp(m, samples[n], n);
        v = COcrHelper::VarianceUp(v, m, nm, samples[n], n);
        m = nm;
        EXPECT_NEAR(m, COcrHelper::CalculateMean(samples.data(), n + 1), 1e-9);
        EXPECT_NEAR(v, COcrHelper::CalculateVariance(samples.data(), n + 1), 1e-6);
    }
    // On the way down n counts the value about to be removed, samples[n - 1]. The loop ends with
    // one value left, since the mean of none is undefined.
    for (int n = 64; n > 1; --n) {
        double const nm = COcrHelper::MeanDown(m, samples[n - 1], n);
        v = COcrHelper::VarianceDown(v, m, nm, samples[n - 1], n);
        m = nm;
        EXPECT_NEAR(m, COcrHelper::CalculateMean(samples.data(), n - 1), 1e-9);
        // The tolerance is wider than for the mean, as rounding errors of the repeated updates add
        // up.
        EXPECT_NEAR(v, COcrHelper::CalculateVariance(samples.data(), n - 1), 1e-6);
    }

    double const matrix[2][3] = {{1, 2, 3}, {1, 1, 2}};
    // The squares of the second row count twice: 1 + 4 + 9 from the first row and 2 x (1 + 1 + 4)
    // from the second make 26.
    EXPECT_DOUBLE_EQ(COcrHelper::GetFrobeniusNorm(matrix), std::sqrt(1 + 4 + 9 + 2 + 2 + 8.0));
}

TEST(OcrHelperStats, DoubleVariance)
{
    // 32 samples of 0 and 32 of 200, interleaved, so the two groups appear only once the values
    // are sorted.
    unsigned char block[64];
    for (int i = 0; i < 64; ++i)
        block[i] = i % 2 ? 200 : 0;
    unsigned char const copy0 = block[1];
    // A value that no split can have, which shows whether the function wrote to it.
    int32_t split = -7;
    EXPECT_NEAR(COcrHelper::GetDoubleVariance(block, split), 0, 1e-6);
    // The split is the last sorted index of the lower group: 0 to 31 are the zeros. Both groups
    // are then uniform, and the variance left within them is 0.
    EXPECT_EQ(split, 31);
    EXPECT_EQ(block[1], copy0); // the caller's samples stay as they were

    std::memset(block, 90, sizeof(block));
    split = -7;
    EXPECT_EQ(COcrHelper::GetDoubleVariance(block, split), 0);
    // Equal samples have no variance to reduce, so no split is reported and the caller's value
    // stays. Callers have to set it beforehand.
    EXPECT_EQ(split, -7);

    // Against every split tried directly.
    auto const samples = vorlex_test::RandomBytes(64, 11);
    // Splits are positions in sorted order, so the direct search needs a sorted copy.
    std::vector<unsigned char> sorted(samples.begin(), samples.end());
    std::sort(sorted.begin(), sorted.end());
    // The unsplit variance is the mark to beat, so bestSplit stays -1 unless some split improves
    // on it.
    double best = COcrHelper::CalculateVariance(sorted.data(), 64);
    int32_t bestSplit = -1;
    // Stops at 62, so the upper group keeps at least one sample and its variance is defined.
    for (int i = 0; i < 63; ++i) {
        // Each group's variance is weighted by its size: i = 15 gives weights of 16 and 48 out of
        // 64.
        double const within = ((i + 1) * COcrHelper::CalculateVariance(sorted.data(), i + 1) +
                               (63 - i) * COcrHelper::CalculateVariance(sorted.data() + i + 1, 63 - i)) /
                              64;
        // The small margin keeps rounding noise from replacing the first of several equally good
        // splits.
        if (within < best - 1e-9) {
            best = within;
            bestSplit = i;
        }
    }
    split = -1;
    // Takes the unsorted samples; the sorting is left to the function, which has to work on a copy
    // of its own.
    EXPECT_NEAR(COcrHelper::GetDoubleVariance(samples.data(), split), best, 1e-6);
    EXPECT_EQ(split, bestSplit);
}

TEST(OcrHelperStats, QuantileFromFrequency)
{
    // Ten samples, half black and half white, so only the values 0 and 255 are occupied.
    int32_t freq[256] = {};
    freq[0] = 5;
    freq[255] = 5;
    // q is a percentage of total. 50 and 51 % of 10 both act as 5, which the five zeros reach; 60
    // % asks for 6 and lands on 255. 50 % of 30 asks for 15 where only 10 are counted, and the
    // answer for a rank that is not reached is 0.
    struct {
        int32_t q, total, expected;
    } const cases[] = {{50, 10, 0}, {51, 10, 0}, {60, 10, 255}, {100, 10, 255}, {0, 10, 0}, {50, 30, 0}};
    for (auto const& c : cases)
        EXPECT_EQ(COcrHelper::CalculateQuantileFromFrequency(c.q, c.total, freq), c.expected) << c.q << " " << c.total;
    int32_t empty[256] = {};
    // A table without counts runs out in the same way and also gives 0.
    EXPECT_EQ(COcrHelper::CalculateQuantileFromFrequency(50, 10, empty), 0);
}

// ---------------------------------------------------------------------------
// Kernel and convolution.

TEST(OcrHelperFilter, KernelRings)
{
    // The smallest kernel is one cell of 255. Divided by 255 again in the convolution, it leaves
    // an image unchanged.
    TIFF::CMatrix<unsigned char> m;
    COcrHelper::GetFilterMatrix(m, 1);
    ASSERT_EQ(m.GetWidth(), 1);
    EXPECT_EQ(m.At(0, 0), 255);

    // Rings are listed from the centre outwards. For s = 4 each ring has 255 / 4 = 63.75 to share
    // among 8, 16 or 24 cells, which rounds to 8, 4 and 3. These add up to 64 + 64 + 72 = 200, and
    // the centre takes the remaining 55.
    struct {
        int32_t s;
        std::vector<int> rings;
    } const cases[] = {{4, {55, 8, 4, 3}}, {5, {47, 6, 3, 2, 2}}};
    for (auto const& c : cases) {
        COcrHelper::GetFilterMatrix(m, c.s);
        // s counts cells from the centre to the edge, both included, so s = 4 gives a side of 7
        // with its centre at index 3.
        int32_t const k = 2 * c.s - 1;
        ASSERT_EQ(m.GetWidth(), k);
        ASSERT_EQ(m.GetHeight(), k);
        int sum = 0;
        for (int y = 0; y < k; ++y)
            for (int x = 0; x < k; ++x) {
                // The larger of the two distances from the centre, which makes the rings square.
                int const ring = std::max(std::abs(x - (c.s - 1)), std::abs(y - (c.s - 1)));
                EXPECT_EQ(m.At(x, y), c.rings[static_cast<size_t>(ring)]);
                sum += m.At(x, y);
            }
        EXPECT_EQ(sum, 255);
    }
    // The weights add up to 255, except at sizes 8 and 9 whose rounded rings pass it
    // (264 each): their centre is 0, not a wrapped byte.
    for (int s = 1; s <= 32; ++s) {
        COcrHelper::GetFilterMatrix(m, s);
        int sum = 0;
        for (uint64_t i = 0; i < m.GetSize(); ++i)
            sum += m.GetData()[i];
        // The centre takes whatever the rounded rings leave of 255.
        int const centre = m.At(s - 1, s - 1);
        // For s = 8 the outer rings alone make 264, so the centre would be 255 - 264 = -9, which
        // as a byte is 247. Holding it at 0 keeps the total at 264.
        if (s == 8 || s == 9) {
            EXPECT_EQ(centre, 0) << s;
            EXPECT_EQ(sum, 264) << s;
        } else {
            EXPECT_EQ(sum, 255) << s;
            EXPECT_GT(centre, 0) << s;
        }
    }
    // Sizes outside 1 to 32 have to empty the matrix; at 0 it still holds the kernel of size 32,
    // which a caller could take for the result.
    for (int s : {0, -1, 33}) {
        COcrHelper::GetFilterMatrix(m, s);
        EXPECT_TRUE(m.IsEmpty()) << s;
    }
}

TEST(OcrHelperFilter, ConvolutionMatchesDirectSums)
{
    // Kernel sides of 1, 3, 5 and 7, each with plain smoothing (-1) and with three thresholds.
    for (int s : {1, 2, 3, 4}) {
        for (int threshold : {-1, 0, 20000, 40000}) {
            int const w = 23, h = 17;
            auto const bytes = vorlex_test::RandomBytes(static_cast<size_t>(w * h), static_cast<unsigned>(s * 7 + 1));
            TIFF::CMatrix<unsigned char> image(w, h), kernel;
            // One copy is enough because the matrix stores its rows one after another without
            // padding.
            std::memcpy(image.GetData(), bytes.data(), bytes.size());
            COcrHelper::GetFilterMatrix(kernel, s);
            // The image is both input and output. The direct sums below read the untouched bytes,
            // so a filter that picked up neighbours it had already changed would fail.
            COcrHelper::Filtering(image, kernel, threshold);
            int const r = s - 1;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int expected = bytes[static_cast<size_t>(y * w + x)];
                    // Only cells whose whole neighbourhood lies inside are filtered; for s = 4
                    // these are columns 3 to 19 and rows 3 to 13. The border keeps its original
                    // values even with a threshold, so such an output is not purely 0 and 1.
                    if (x >= r && x < w - r && y >= r && y < h - r) {
                        int sum = 0;
                        for (int ky = -r; ky <= r; ++ky)
                            for (int kx = -r; kx <= r; ++kx)
                                sum += bytes[static_cast<size_t>((y + ky) * w + x + kx)] * kernel.At(kx + r, ky + r);
                        // Without a threshold the sum is scaled back by the kernel's total of 255.
                        // With one, the cell becomes 1 only if the sum is strictly greater, so an
                        // equal sum gives 0.
                        expected = threshold == -1 ? sum / 255 : (threshold < sum ? 1 : 0);
                    }
                    ASSERT_EQ(image.At(x, y), expected) << "s " << s << " t " << threshold << " at " << x << "," << y;
                }
        }
    }
    // A kernel larger than the image changes nothing.
    TIFF::CMatrix<unsigned char> image(3, 3), kernel;
    image.At(1, 1) = 200;
    // Size 3 has a side of 5, so no cell of a 3 x 3 image has a full neighbourhood.
    COcrHelper::GetFilterMatrix(kernel, 3);
    COcrHelper::Filtering(image, kernel, -1);
    EXPECT_EQ(image.At(1, 1), 200);
}

// ---------------------------------------------------------------------------
// The picture-mask filler.

struct SMask {
    // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow. The expected rows take for granted that a new image is all zero.
    explicit SMask(int w, int h)
    {
        EXPECT_TRUE(image.Allocate(w, h, 1));
    }
    // Holds the bytes as unsigned, so that a failure prints numbers and not characters.
    std::vector<unsigned> Row(int y) const
    {
        std::vector<unsigned> row;
        for (int i = 0; i < image.m_nBytesPerRow; ++i)
            row.push_back(image.m_pSamples[y * image.m_nBytesPerRow + i]);
        return row;
    }
    TIFF::COCRImage image;
};

// The right and bottom edges lie outside the box: 9 to 12 covers columns 9, 10 and 11. The tests
// pass the new object to a section's Append and do not delete it themselves.
TIFF::COcrPicture* Picture(int l, int t, int r, int b, int kind = 0)
{
    auto* p = new TIFF::COcrPicture();
    p->m_nLeft = l;
    p->m_nTop = t;
    p->m_nRight = r;
    p->m_nBottom = b;
    p->m_nKind = kind;
    return p;
}

TEST(OcrHelperMask, PictureBits)
{
    // The leftmost pixel is the highest bit of its byte. Columns 9 to 11 are bits 0x40, 0x20 and
    // 0x10 of the second byte, so 0x70. The box from -5 to 3 is clipped to columns 0 to 2 and
    // gives 0xE0; 7 to 7 is empty.
    struct {
        int l, r;
        std::vector<unsigned> row;
    } const cases[] = {{9, 12, {0, 0x70, 0}}, {5, 20, {0x07, 0xFF, 0xF0}}, {0, 24, {0xFF, 0xFF, 0xFF}},
                       {-5, 3, {0xE0, 0, 0}}, {22, 99, {0, 0, 0x03}}, {7, 7, {0, 0, 0}}};
    for (auto const& c : cases) {
        SMask mask(24, 4);
        TIFF::COCRResult result;
        auto* pSection = new TIFF::COcrPageSection();
        // Top 1 and bottom 3 cover rows 1 and 2, so the rows above and below have to stay clear.
        pSection->Append(Picture(c.l, 1, c.r, 3));
        // It spans the whole mask, so drawing it by mistake would set all the bits.
        pSection->Append(Picture(0, 0, 24, 4, 1)); // vector: left alone
        result.Append(pSection);
        TIFF::CPictureMaskFiller filler;
        EXPECT_TRUE(filler.Fill(&result, &mask.image));
        EXPECT_EQ(mask.Row(0), (std::vector<unsigned>{0, 0, 0})) << c.l;
        EXPECT_EQ(mask.Row(1), c.row) << c.l << ".." << c.r;
        EXPECT_EQ(mask.Row(2), c.row) << c.l << ".." << c.r;
        EXPECT_EQ(mask.Row(3), (std::vector<unsigned>{0, 0, 0})) << c.l;
    }
    // Existing bits stay; a box beyond the last row is clipped.
    SMask mask(24, 4);
    // A bit outside the box below, which Fill must not clear when it adds its own.
    mask.image.m_pSamples[0] = 0x01;
    TIFF::COCRResult result;
    auto* pSection = new TIFF::COcrPageSection();
    pSection->Append(Picture(0, 2, 2, 1000));
    result.Append(pSection);
    TIFF::CPictureMaskFiller filler;
    EXPECT_TRUE(filler.Fill(&result, &mask.image));
    EXPECT_EQ(mask.Row(0), (std::vector<unsigned>{0x01, 0, 0}));
    // Columns 0 and 1 are the top two bits, 0xC0. Row 3 is the last one, and the box's bottom of
    // 1000 must not lead to writes behind it.
    EXPECT_EQ(mask.Row(3), (std::vector<unsigned>{0xC0, 0, 0}));
    EXPECT_FALSE(filler.Fill(nullptr, &mask.image));
    EXPECT_FALSE(filler.Fill(&result, nullptr));
}

// ---------------------------------------------------------------------------
// The blank-page test on samples in memory.

struct SSamples {
    SSamples(int w, int h, int bps, int spp, unsigned char fill)
        : w(w), h(h), bps(bps), spp(spp), rowBytes(bps == 1 ? (w + 7) / 8 : w * spp),
          bytes(static_cast<size_t>(rowBytes * h), fill)
    {
    }
    // Writes whole bytes and so fits 8-bit pages only. The position is not checked; the tests have
    // to stay inside the page.
    void Set(int x, int y, unsigned char v)
    {
        for (int c = 0; c < spp; ++c)
            bytes[static_cast<size_t>(y * rowBytes + x * spp + c)] = v;
    }
    // bTest: the test ran; the flag starts as bStart.
    bool Run(double margin, bool bStart, bool& bFlag) const
    {
        bFlag = bStart;
        // A new stream for each run, since the test reads it forward and a second run on the same
        // one would start where the first stopped.
        CObjectPtr<RUV::CMemoryStream> pStream = MemoryOf(bytes);
        return COcrHelper::OnCheckPageIsBlank(w, h, bps, spp, pStream.get(), bFlag, margin);
    }
    // Members are initialised in the order of declaration, and bytes is sized from rowBytes, so it
    // has to stay declared after these.
    int w, h, bps, spp, rowBytes;
    TBytes bytes;
};

// What a test says: "blank", "content", "undecided" (flag kept) or "error".
std::string Verdict(SSamples const& s, double margin)
{
    // The flag alone cannot show whether it was written. Two runs with opposite starting values
    // can: equal results mean a decision, while false and true kept as they were mean that the
    // test left the flag alone.
    bool a = false, b = true;
    bool const ra = s.Run(margin, false, a);
    bool const rb = s.Run(margin, true, b);
    // The return value must not depend on what the flag held before.
    EXPECT_EQ(ra, rb);
    // A failed test may not touch the flag, and a change gets a text of its own so that it does
    // not pass as a plain error.
    if (!ra)
        return a == false && b == true ? "error" : "error (flag changed)";
    if (a == b)
        return a ? "blank" : "content";
    return "undecided";
}

TEST(OcrHelperBlank, MarginsAndArea)
{
    vorlex_test::CLogCapture log({"libtiff"});
    SSamples page(1000, 1000, 8, 3, 255);
    // The margin is a fraction of the page taken off at each side. Both ends of the range, 0 and
    // 0.5, are allowed.
    struct {
        double margin;
        std::string expected;
    } const cases[] = {{-0.1, "error"}, {0.6, "error"}, {0.5001, "error"}, {0.5, "blank"}, {0, "blank"}, {0.02, "blank"}};
    for (auto const& c : cases)
        EXPECT_EQ(Verdict(page, c.margin), c.expected) << c.margin;
    EXPECT_EQ(log.Count("The BlankPageMargin parameter is outside of the allowed range of 0 to 0.5."), 6); // 3 x 2 runs

    // W = 1000 at 0.02: the area is columns 24 .. 983 (120 blocks). A dot just outside it
    // does not count; 21 dots inside make the page not blank, which needs
    // 0.2 % of 120 x 120 blocks = 28.8 -> 28 exceeded: 29 blocks.
    SSamples dots(1000, 1000, 8, 3, 255);
    // Each dot is 3 pixels wide and 1 high, at columns 24 to 920 in steps of 32 and rows 24 to 248
    // in steps of 8, so each falls in a block of its own.
    for (int i = 0; i < 29; ++i)
        for (int k = 0; k < 3; ++k)
            dots.Set(24 + 8 * i * 4 + k, 24 + 8 * i, 0);
    EXPECT_EQ(Verdict(dots, 0.02), "content");
    SSamples outside(1000, 1000, 8, 3, 255);
    // 100 dots along each of three sides, any set of which would be well over the 28 blocks
    // allowed if it counted.
    for (int i = 0; i < 100; ++i)
        for (int k = 0; k < 3; ++k) {
            outside.Set(21 + k, 8 * i, 0);      // left of column 24
            outside.Set(984 + k, 8 * i, 0);     // right of column 983
            outside.Set(8 * i + k, 985, 0);     // below row 983
        }
    EXPECT_EQ(Verdict(outside, 0.02), "blank");

    // Margin 0.5: nothing is left; a colour page is blank and a bilevel one undecided.
    SSamples bilevel(1000, 1000, 1, 1, 0);
    EXPECT_EQ(Verdict(bilevel, 0.5), "undecided");
    EXPECT_EQ(Verdict(bilevel, 0.02), "blank"); // all black: every block empty
    // Tiny pages.
    EXPECT_EQ(Verdict(SSamples(5, 5, 8, 1, 0), 0.02), "blank");
    // A side of 5 holds no whole block of 8, so this ends like margin 0.5: grey is blank, while
    // bilevel leaves the flag alone.
    EXPECT_EQ(Verdict(SSamples(5, 5, 1, 1, 0), 0.02), "undecided");
    EXPECT_EQ(Verdict(SSamples(0, 0, 8, 3, 0), 0.02), "blank");
    // No columns but two billion rows: rows of no bytes, read in no time.
    EXPECT_EQ(Verdict(SSamples(0, 2000000000, 8, 3, 0), 0.02), "blank");
    EXPECT_EQ(Verdict(SSamples(0, 2000000000, 1, 1, 0), 0.02), "undecided");
    // Other sample layouts.
    EXPECT_EQ(Verdict(SSamples(64, 64, 8, 4, 0), 0.02), "undecided");
    EXPECT_EQ(Verdict(SSamples(64, 64, 16, 1, 0), 0.02), "error");
}

TEST(OcrHelperBlank, ShortStreamsFail)
{
    vorlex_test::CLogCapture log({"libtiff"});
    for (int bps : {1, 8}) {
        SSamples page(200, 200, bps, 1, 255);
        // Half of the rows are missing: 2,500 of 5,000 bytes at 1 bit and 20,000 of 40,000 at 8
        // bits. The read has to fail partway, and the rows seen until then must not decide the
        // flag.
        page.bytes.resize(page.bytes.size() / 2);
        bool flag = false;
        EXPECT_FALSE(page.Run(0.02, false, flag)) << bps;
        EXPECT_FALSE(flag);
    }
    // A size far beyond the stream fails before any buffer is sized from it.
    SSamples tiny(4, 4, 8, 3, 255);
    bool flag = true;
    CObjectPtr<RUV::CMemoryStream> pStream = MemoryOf(tiny.bytes);
    // One such row would take 6,000,000,000 bytes, which does not fit in 32 bits, while the stream
    // holds 48.
    EXPECT_FALSE(COcrHelper::OnCheckPageIsBlank(2000000000, 2000000000, 8, 3, pStream.get(), flag, 0.02));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(COcrHelper::OnCheckPageIsBlank(100, 100, 8, 3, nullptr, flag, 0.02));
    // One message for each failure: two from the loop, one for the huge size and one for the null
    // stream.
    EXPECT_EQ(log.Count("Couldn't read from samples."), 4);
}

TEST(OcrHelperBlank, EngineImages)
{
    // darkBlocks is the number of black 8 x 8 blocks painted on a white page.
    struct {
        int bpp;
        unsigned char fill;
        int darkBlocks;
        std::string expected;
    } const cases[] = {{24, 255, 0, "blank"}, {24, 255, 40, "content"}, {8, 255, 0, "blank"},
                       {8, 255, 40, "content"}, {1, 0xFF, 0, "blank"}, {1, 0xFF, 200, "undecided"}};
    for (auto const& c : cases) {
        TIFF::COCRImage image;
        ASSERT_TRUE(image.Allocate(833, 833, c.bpp));
        std::memset(image.m_pSamples, c.fill, image.GetSampleSize());
        for (int i = 0; i < c.darkBlocks; ++i) {
            // Up to 100 blocks side by side, the next group three block heights lower: block 100
            // starts at x = 16, y = 40. As x is a multiple of 8, a block covers exactly one byte
            // in each 1-bit row.
            int const x = 16 + 8 * (i % 100), y = 16 + 8 * (i / 100) * 3;
            for (int row = 0; row < 8; ++row) {
                unsigned char* p = image.m_pSamples + static_cast<size_t>((y + row) * image.m_nBytesPerRow);
                if (c.bpp == 1)
                    p[x / 8] = 0;
                else
                    std::memset(p + x * (c.bpp / 8), 0, static_cast<size_t>(8 * (c.bpp / 8)));
            }
        }
        // Opposite starting values again tell a decision from a flag that was left alone.
        bool a = false, b = true;
        ASSERT_TRUE(COcrHelper::CheckPageIsBlank(&image, a, 0.02));
        ASSERT_TRUE(COcrHelper::CheckPageIsBlank(&image, b, 0.02));
        std::string const verdict = a == b ? (a ? "blank" : "content") : "undecided";
        EXPECT_EQ(verdict, c.expected) << c.bpp << " " << c.darkBlocks;
    }
    bool flag = false;
    TIFF::COCRImage empty;
    // An image without samples is a failure and not a blank page.
    EXPECT_FALSE(COcrHelper::CheckPageIsBlank(&empty, flag, 0.02));
    // The cast picks the overload: CheckPageIsBlank also takes a page, and a bare nullptr would be
    // ambiguous.
    EXPECT_FALSE(COcrHelper::CheckPageIsBlank(static_cast<TIFF::COCRImage*>(nullptr), flag, 0.02));
}

// ---------------------------------------------------------------------------
// Pages written by Pillow.

TEST(OcrHelperBlank, PillowPages)
{
    OCR_REQUIRE_PAGES();
    std::ifstream index(OcrPage("index"));
    std::string name, expected;
    int n = 0;
    while (index >> name >> expected) {
        ++n;
        // A new capture for each page, so the count below covers only the two runs on this one.
        vorlex_test::CLogCapture log({"libtiff"});
        SDoc doc(OcrPage(name));
        // Page numbers start at 1.
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr) << name;
        bool a = false, b = true;
        bool const ra = COcrHelper::CheckPageIsBlank(pPage, a, 0.02);
        bool const rb = COcrHelper::CheckPageIsBlank(pPage, b, 0.02);
        ASSERT_TRUE(ra && rb) << name;
        std::string verdict = a == b ? (a ? "blank" : "content") : "undecided";
        // Both runs must have logged the message. This separates a page whose format is refused
        // from one whose content allows no decision, as the flag is kept in either case.
        if (verdict == "undecided" &&
            log.Count("For given image, checking if page is blank is not supported.") == 2)
            verdict = "unsupported";
        EXPECT_EQ(verdict, expected) << name;
    }
    // Fails if the index is missing or short, where the loop would otherwise pass without testing
    // a page.
    EXPECT_GE(n, 20);
}

TEST(OcrHelperStats, PageMedianColour)
{
    OCR_REQUIRE_PAGES();
    std::ifstream in(OcrPage("median"));
    // The expected median is read from the fixture directory, so it does not come from the helper
    // under test.
    int expected[3] = {};
    ASSERT_TRUE(in >> expected[0] >> expected[1] >> expected[2]);
    SDoc doc(OcrPage("median.tif"));
    unsigned char colour[3] = {1, 1, 1};
    ASSERT_TRUE(COcrHelper::GetMedianColor(colour, doc.pDoc->GetPage(1)));
    EXPECT_EQ(colour[0], expected[0]);
    EXPECT_EQ(colour[1], expected[1]);
    EXPECT_EQ(colour[2], expected[2]);

    // One sample per pixel sets only the first byte.
    SDoc gray(OcrPage("gray_delta35.tif"));
    // Three different values, so the checks show that the second and third bytes were left as they
    // were. Callers must not read them as colour for a grey page.
    unsigned char g[3] = {1, 2, 3};
    ASSERT_TRUE(COcrHelper::GetMedianColor(g, gray.pDoc->GetPage(1)));
    EXPECT_EQ(g[0], 200);
    EXPECT_EQ(g[1], 2);
    EXPECT_EQ(g[2], 3);

    vorlex_test::CLogCapture log({"libtiff"});
    EXPECT_FALSE(COcrHelper::GetMedianColor(g, nullptr));
    EXPECT_TRUE(log.Contains("Couldn't read from samples."));
}

// A page without the width tag: no columns, two billion rows of no bytes, whose statistics
// cost nothing however many rows it claims.
TEST(OcrHelperStats, PageWithoutColumns)
{
    // A little-endian TIFF header with the directory at offset 8, followed by the directory's
    // entry count of 6. Adding an entry below means changing this count and the strip offset.
    TBytes file = {'I', 'I', 42, 0, 8, 0, 0, 0, 6, 0};
    // Appends one 12-byte directory entry, low byte first: 2 bytes of tag, 2 of type, 4 of count
    // and 4 of value. A short value lands in the first two bytes of its field, where little-endian
    // files keep it.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        uint32_t const count = 1;
        for (int i = 0; i < 2; ++i)
            file.push_back(static_cast<unsigned char>(tag >> (8 * i)));
        for (int i = 0; i < 2; ++i)
            file.push_back(static_cast<unsigned char>(type >> (8 * i)));
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<unsigned char>(count >> (8 * i)));
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    // TIFF wants the entries in ascending order of tag. Tag 256, the width, is the one left out;
    // type 4 is a 32-bit value and type 3 a 16-bit one.
    entry(257, 4, 2000000000); // rows
    entry(258, 3, 8);
    entry(262, 3, 2);
    // 8 bytes of header, 2 of count, 6 x 12 of entries and 4 for the offset of the next directory
    // make 86.
    entry(273, 4, 86); // the strip, after the directory
    entry(277, 3, 3);
    entry(279, 4, 6);
    // Four zero bytes end the chain of directories; the six after them are the strip, as long as
    // tag 279 says.
    file.insert(file.end(), {0, 0, 0, 0, 1, 2, 3, 4, 5, 6});
    SDoc doc(file);
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    ASSERT_NE(pPage, nullptr);
    // The missing tag has to read as 0, or the calls below would not test a page without columns.
    ASSERT_EQ(pPage->GetWidth(), 0);
    unsigned char colour[3] = {1, 1, 1};
    EXPECT_TRUE(COcrHelper::GetMedianColor(colour, pPage));
    // Starts as false, so the true expected below must have been written by the test.
    bool bBlank = false;
    EXPECT_TRUE(COcrHelper::CheckPageIsBlank(pPage, bBlank, 0.02));
    EXPECT_TRUE(bBlank);
}

} // namespace
