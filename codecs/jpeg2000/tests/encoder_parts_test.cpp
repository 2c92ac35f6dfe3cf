// The compressor's pieces on their own: distortion tables and convex-hull truncation
// points, the one-dimensional analysis variants, the reference grid search and tiling,
// and the property interface with its defaults, checks and rate mode.
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/api/jp2_compress.h"
#include "jpeg2000/coding/jp2c_rate_dist.h"
#include "jpeg2000/coding/jp2c_wavelet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(RateDistortion, TableEntries)
{
    JP2_MSE_Tables t;
    ASSERT_EQ(0, JP2_Rate_Dist_Init_MSE_LUTs(&t));
    EXPECT_EQ(-18432, t.significance[0]);
    EXPECT_EQ(6144, t.significance[64]);
    EXPECT_EQ(-2048, t.refinement[64]);
    EXPECT_EQ(8192, t.significance_last[64]);
    EXPECT_EQ(8192, t.refinement_last[0]);
    EXPECT_EQ(0, t.refinement_last[64]);
}

struct HullCase {
    std::vector<uint64_t> lengths;     // coding order
    std::vector<float> distortions;    // coding order
    std::vector<uint64_t> want_lengths;
    std::vector<float> want_slopes;
};

TEST(RateDistortion, MarkPassesKeepsTheConvexHull)
{
    std::vector<HullCase> const cases = {
        {{10, 20, 30}, {100, 150, 160}, {10, 20, 30}, {10, 5, 1}},
        {{10, 20, 30}, {100, 150, 250}, {10, 30, 30}, {10, 7.5f, 0}},
        {{10, 10}, {100, 150}, {10, 10}, {10, 0}},
        {{0}, {0}, {0}, {0}},
    };
    for (HullCase const& c : cases) {
        uint64_t const n = c.lengths.size();
        std::vector<uint64_t> L(n + 1, 0);
        std::vector<float> D(n + 1, 0);
        for (uint64_t i = 0; i < n; ++i) {
            L[n - 1 - i] = c.lengths[i];
            D[n - 1 - i] = c.distortions[i];
        }
        ASSERT_EQ(0, JP2_Rate_Dist_Mark_Passes(L.data(), D.data(), n));
        for (uint64_t i = 0; i < n; ++i) {
            EXPECT_EQ(c.want_lengths[i], L[n - 1 - i]) << "pass " << i;
            EXPECT_FLOAT_EQ(c.want_slopes[i], D[n - 1 - i]) << "pass " << i;
        }
        EXPECT_EQ(0u, L[n]);
    }
}

TEST(Wavelet, ReversibleRowsAtBothParities)
{
    int32_t const row[4] = {1, 2, 3, 4};
    int32_t low[2] = {}, high[2] = {};
    _JP2_Wavelet_Analysis_Horizontal_Long(row, 4, 0, low, high);
    EXPECT_EQ(0, high[0]);
    EXPECT_EQ(1, high[1]);
    EXPECT_EQ(1, low[0]);
    EXPECT_EQ(3, low[1]);
    _JP2_Wavelet_Analysis_Horizontal_Long(row, 4, 1, low, high);
    EXPECT_EQ(-1, high[0]);
    EXPECT_EQ(0, high[1]);
    EXPECT_EQ(2, low[0]);
    EXPECT_EQ(4, low[1]);
    int16_t const row16[4] = {1, 2, 3, 4};
    int16_t low16[2] = {}, high16[2] = {};
    _JP2_Wavelet_Analysis_Horizontal_Short(row16, 4, 1, low16, high16);
    EXPECT_EQ(-1, high16[0]);
    EXPECT_EQ(4, low16[1]);
}

TEST(Wavelet, SingleSamplesAndTheIrreversibleFilter)
{
    int32_t const seven = 7;
    int32_t low = 0, high = 0;
    _JP2_Wavelet_Analysis_Horizontal_Long(&seven, 1, 1, &low, &high);
    EXPECT_EQ(14, high);
    _JP2_Wavelet_Analysis_Horizontal_Long(&seven, 1, 0, &low, &high);
    EXPECT_EQ(7, low);
    std::vector<float> constant(16, 100.0f), lo(8), hi(8);
    _JP2_Wavelet_Analysis_Horizontal_Float(constant.data(), 16, 0, lo.data(), hi.data());
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(0.0, hi[i], 1e-3);
        EXPECT_NEAR(123.0174, lo[i], 1e-2);
    }
    // The fixed-point alpha step on a sum of 2 subtracts 3.
    int16_t const pair[3] = {1, 0, 1};
    int16_t flo[2] = {}, fhi[1] = {};
    _JP2_Wavelet_Analysis_Horizontal_Fixed(pair, 3, 0, flo, fhi);
    // After alpha the high sample is -3; beta, gamma and delta follow.
    int32_t h = -3;
    int32_t l0 = 1 + ((32768 - 3472 * (2 * h)) >> 16);
    h = h + ((57862 * (2 * l0) + 32768) >> 16);
    EXPECT_EQ(h, fhi[0]);
}

struct Handle {
    JP2_Compress_Handle h = nullptr;
    explicit Handle(uint64_t components) { EXPECT_EQ(0, JP2_Compress_Start(&h, nullptr, 0, nullptr, 0, components)); }
    ~Handle() { JP2_Compress_End(h); }
    int64_t Set(uint64_t key, uint64_t value, int64_t tile = -1, int16_t component = -1)
    {
        return JP2_Compress_SetProp(h, key, value, tile, component);
    }
    uint64_t Get(uint64_t key, int64_t tile = 0, int16_t component = 0, int64_t* pResult = nullptr)
    {
        uint64_t v = 0;
        int64_t const r = JP2_Compress_GetProp(h, key, &v, tile, component);
        if (pResult)
            *pResult = r;
        return v;
    }
};

TEST(Compress, StartChecksItsArguments)
{
    JP2_Compress_Handle h = reinterpret_cast<JP2_Compress_Handle>(1);
    EXPECT_EQ(-6, JP2_Compress_Start(&h, nullptr, 0, nullptr, 0, 0));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(-6, JP2_Compress_Start(&h, nullptr, 0, nullptr, 0, 16385));
    EXPECT_EQ(-5, JP2_Compress_Start(nullptr, nullptr, 0, nullptr, 0, 1));
    ASSERT_EQ(0, JP2_Compress_Start(&h, nullptr, 0, nullptr, 0, 16384));
    EXPECT_EQ(0, JP2_Compress_End(h));
    EXPECT_EQ(-4, JP2_Compress_End(nullptr));
}

TEST(Compress, DefaultsReadBack)
{
    Handle x(1);
    struct {
        uint64_t key, value;
    } const defaults[] = {{9, 1}, {20, 10}, {61, 0}, {62, 1}, {70, 2}, {71, 1}, {72, 5}, {73, 64}, {74, 64}, {76, 0}, {8, 1}};
    for (auto const& d : defaults)
        EXPECT_EQ(d.value, x.Get(d.key)) << "key " << d.key;
    int64_t r = 1;
    EXPECT_EQ(0u, x.Get(63, 0, 0, &r));
    EXPECT_EQ(0, r);
    x.Get(64, 0, 0, &r);
    EXPECT_EQ(-68, r);
}

TEST(Compress, PropertyChecks)
{
    Handle x(2);
    struct {
        uint64_t key, value;
        int64_t tile;
        int16_t component;
        int64_t want;
    } const cases[] = {
        {20, 40, -1, -1, -57}, {20, 60, -1, -1, -58}, {20, 21, -1, -1, -64}, {20, 25, -1, -1, -8},
        {72, 17, -1, -1, -35}, {72, 33, -1, -1, -8},  {73, 48, -1, -1, -8},  {73, 2, -1, -1, -8},
        {75, 1, -1, -1, -8},   {75, 2, -1, -1, 0},    {62, 31, -1, -1, 0},   {62, 32, -1, -1, -35},
        {62, 0, -1, -1, -8},   {6, 64, -1, -1, -31},  {4, 29, -1, 0, -27},   {3, 2, -1, -1, 0},
        {3, 3, -1, -1, -8},    {77, 0, -1, -1, -9},   {23, 1, -1, -1, -25},  {1, 0, -1, 0, -8},
        {5, 2, -1, 0, -8},     {9, 3, -1, -1, -8},    {9, 0, -1, 0, -20},    {1, 10, -1, 2, -7},
        {1, 10, 1, 0, -16},    {8, 1, -1, -1, -22},   {64, 0, -1, -1, -8},   {73, 1024, -1, -1, -8},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.want, x.Set(c.key, c.value, c.tile, c.component)) << "key " << c.key << " value " << c.value;
    // Quantisation style against the filter.
    EXPECT_EQ(0, x.Set(71, 0));
    EXPECT_EQ(2u, x.Get(76));
    EXPECT_EQ(-37, x.Set(76, 0));
    EXPECT_EQ(0, x.Set(71, 1));
    EXPECT_EQ(0u, x.Get(76));
    // The last of the rate keys wins.
    int64_t r = 0;
    EXPECT_EQ(0, x.Set(64, 50));
    x.Get(63, 0, 0, &r);
    EXPECT_EQ(-24, r);
    EXPECT_EQ(50u, x.Get(64));
    EXPECT_EQ(0, x.Set(63, 10000));
    x.Get(64, 0, 0, &r);
    EXPECT_EQ(-32, r);
    EXPECT_EQ(10000u, x.Get(63));
    // Scopes.
    EXPECT_EQ(0, x.Set(1, 100, -1, -1));
    EXPECT_EQ(0, x.Set(2, 80, -1, -1));
    EXPECT_EQ(-20, x.Set(6, 64, -1, 0));
    EXPECT_EQ(-21, x.Set(65, 1, 0, -1));
    EXPECT_EQ(0, x.Set(6, 64));
    EXPECT_EQ(2u, x.Get(8));
}

struct GridCase {
    std::vector<uint64_t> widths;
    uint64_t offset;
    int64_t result;
    uint64_t xsiz;
    std::vector<uint64_t> factors;
};

TEST(Compress, ReferenceGridSearch)
{
    std::vector<GridCase> const cases = {
        {{100, 50}, 0, 0, 100, {1, 2}},
        {{640, 320, 320}, 0, 0, 640, {1, 2, 2}},
        {{100, 51}, 0, 0, 1783, {18, 35}},
        {{100, 50}, 1, 0, 101, {1, 2}},
        {{1}, 0, 0, 1, {1}},
        {{1, 300}, 0, -31, 0, {}},
    };
    for (GridCase const& c : cases) {
        Handle x(c.widths.size());
        int64_t last = 0;
        for (uint64_t i = 0; i < c.widths.size(); ++i) {
            last = x.Set(1, c.widths[i], -1, static_cast<int16_t>(i));
            x.Set(2, 10, -1, static_cast<int16_t>(i));
        }
        if (c.offset)
            last = x.Set(12, c.offset);
        EXPECT_EQ(c.result, last);
        EXPECT_EQ(c.xsiz, x.Get(10));
        for (uint64_t i = 0; i < c.factors.size(); ++i) {
            uint64_t const w = c.widths[i];
            uint64_t const xsiz = x.Get(10), xo = x.Get(12);
            // The factor reproduces the width asked for.
            EXPECT_EQ(w, (xsiz + c.factors[i] - 1) / c.factors[i] - (xo + c.factors[i] - 1) / c.factors[i]);
        }
    }
}

TEST(Compress, TilesKeepTheirSettings)
{
    Handle x(1);
    ASSERT_EQ(0, x.Set(1, 100, -1, 0));
    ASSERT_EQ(0, x.Set(2, 100, -1, 0));
    EXPECT_EQ(1u, x.Get(8));
    ASSERT_EQ(0, x.Set(72, 3));
    ASSERT_EQ(0, x.Set(6, 50));
    ASSERT_EQ(0, x.Set(7, 50));
    EXPECT_EQ(4u, x.Get(8));
    EXPECT_EQ(3u, x.Get(72, 3, 0));
    ASSERT_EQ(0, x.Set(72, 2, 1, 0));
    ASSERT_EQ(0, x.Set(7, 100));
    EXPECT_EQ(2u, x.Get(8));
    EXPECT_EQ(3u, x.Get(72, 0, 0));
    EXPECT_EQ(2u, x.Get(72, 1, 0));
    ASSERT_EQ(0, x.Set(6, 64));
    EXPECT_EQ(2u, x.Get(8));
}

TEST(Compress, PrecinctAndRegionSetters)
{
    Handle x(1);
    EXPECT_EQ(0, JP2_Compress_SetPrecinct(x.h, 0, 0, -1, -1, 0));
    EXPECT_EQ(-38, JP2_Compress_SetPrecinct(x.h, 0, 4, -1, -1, 1));
    EXPECT_EQ(-38, JP2_Compress_SetPrecinct(x.h, 4, 0, -1, -1, -1));
    EXPECT_EQ(-38, JP2_Compress_SetPrecinct(x.h, 16, 4, -1, -1, 1));
    EXPECT_EQ(-17, JP2_Compress_SetPrecinct(x.h, 4, 4, -1, -1, 33));
    EXPECT_EQ(-7, JP2_Compress_SetPrecinct(x.h, 4, 4, -1, 1, 1));
    EXPECT_EQ(-16, JP2_Compress_SetPrecinct(x.h, 4, 4, 1, 0, 1));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, JP2_Compress_SetROI(x.h, 0, 0, 0, 0));
    EXPECT_EQ(-45, JP2_Compress_SetROI(x.h, 0, 0, 0, 0));
    EXPECT_EQ(-4, JP2_Compress_SetROI(nullptr, 0, 0, 0, 0));
}

} // namespace
