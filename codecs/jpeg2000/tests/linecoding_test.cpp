// The line-based compressor: large images of one and several tiles, both filters, several
// levels and code-block shapes, checked against the bytes the whole-tile encoder wrote for
// the same settings (their hashes below), decoded again by opj_decompress, and the rows the
// transform and the band buffers hold while a large tile is coded.
#include "jp2_encode_util.h"

#include "jpeg2000/api/jp2_decompress.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2c_compress.h"
#include "jpeg2000/coding/jp2d_decomp.h"

#include "vorlex_test_env.h"
#include "vorlex_test_jp2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace jp2_test;

struct Case {
    char const* name;
    uint64_t width, height, components, bits;
    bool reversible;
    uint64_t levels, xcb, ycb;          // code-block exponents
    uint64_t tile_width, tile_height;   // 0: one tile
    uint64_t ratio;                     // 0: no size target
    uint64_t layers;
    uint64_t offset;                    // image offset in both directions
    uint64_t precinct;                  // 0: the default precincts
    uint64_t expected;                  // hash of the whole-tile encoder's bytes
};

Case const kCases[] = {
    {"grey_53_l5_cb64", 4096, 3000, 1, 8, true, 5, 6, 6, 0, 0, 0, 1, 0, 0, 0x84de164d5f08c6b9ull},
    {"rgb_53_l3_cb32", 2048, 1500, 3, 8, true, 3, 5, 5, 0, 0, 0, 1, 0, 0, 0x9e17b7ae67a322b7ull},
    {"grey_97_l6_layers", 2048, 1500, 1, 8, false, 6, 6, 5, 0, 0, 10, 3, 0, 0, 0x8092fd4f7dd6f52aull},
    {"rgb_97_tiles", 1999, 1001, 3, 8, false, 4, 4, 6, 512, 384, 20, 1, 0, 0, 0xdc31198ea7e164abull},
    {"grey_53_tiles_offset", 1537, 1025, 1, 8, true, 2, 7, 5, 700, 300, 0, 1, 3, 0, 0x80c31b1bbeb187fbull},
    {"grey_53_l0", 600, 400, 1, 8, true, 0, 6, 6, 0, 0, 0, 1, 0, 0, 0xf89f4987933d44ceull},
    {"grey12_53_precincts", 1283, 907, 1, 12, true, 4, 6, 6, 0, 0, 0, 2, 0, 7, 0x27366524f29915d4ull},
    {"grey_97_one_row", 3001, 1, 1, 8, false, 3, 6, 6, 0, 0, 8, 1, 0, 0, 0xf1d831618fbb984eull},
};

void PrintTo(Case const& k, std::ostream* os)
{
    *os << k.name;
}

uint64_t Fnv(std::string const& s)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

Source MakeSource(Case const& k)
{
    Source s;
    for (uint64_t c = 0; c < k.components; ++c)
        s.planes.push_back(MakePlane(k.width, k.height, k.bits, false,
                                     [&](uint64_t x, uint64_t y) { return Pattern(x, y, k.bits, c + 1); }));
    return s;
}

Encoded EncodeCase(Case const& k, Source& s, JP2_Memory* pPeek = nullptr, uint64_t* pPeakBytes = nullptr,
                   uint64_t* pPeakRows = nullptr)
{
    return Encode(
        s,
        [&](JP2_Compress_Handle h) {
            int64_t r = 0;
            auto set = [&](uint64_t key, uint64_t value) {
                int64_t const e = JP2_Compress_SetProp(h, key, value, -1, -1);
                if (r == 0)
                    r = e;
            };
            if (k.components == 3)
                set(JP2_Comp_Prop_Colour_Space, 20);
            if (k.offset) {
                set(JP2_Comp_Prop_Image_Offset_X, k.offset);
                set(JP2_Comp_Prop_Image_Offset_Y, k.offset);
            }
            if (k.tile_width) {
                set(JP2_Comp_Prop_Tile_Width, k.tile_width);
                set(JP2_Comp_Prop_Tile_Height, k.tile_height);
            }
            set(JP2_Comp_Prop_Reversible, k.reversible ? 1 : 0);
            set(JP2_Comp_Prop_Decomposition_Levels, k.levels);
            // Height first: the pair's exponents may not exceed 12 together at any point.
            set(JP2_Comp_Prop_Code_Block_Height, uint64_t(1) << k.ycb);
            set(JP2_Comp_Prop_Code_Block_Width, uint64_t(1) << k.xcb);
            if (k.layers > 1)
                set(JP2_Comp_Prop_Quality_Layers, k.layers);
            if (k.ratio)
                set(JP2_Comp_Prop_Target_Size, k.width * k.height * k.components * ((k.bits + 7) / 8) / k.ratio);
            if (k.precinct && r == 0)
                r = JP2_Compress_SetPrecinct(h, k.precinct, k.precinct, -1, -1, -1);
            return r;
        },
        [&](JP2_Compress_Handle h) {
            (void)pPeek;
            if (pPeakBytes)
                *pPeakBytes = h->memory->peak;
            if (pPeakRows)
                *pPeakRows = h->lines_held_peak;
            return int64_t(0);
        });
}

class LineCodingTest : public ::testing::TestWithParam<Case> {};

TEST_P(LineCodingTest, SameBytesAsTheWholeTileEncoderAndOpenJpegDecodesThem)
{
    Case const& k = GetParam();
    Source s = MakeSource(k);
    Encoded const e = EncodeCase(k, s);
    ASSERT_EQ(e.result, 0);
    if (std::getenv("JP2LINE_PRINT_HASHES"))
        std::printf("%s 0x%016llxull\n", k.name, static_cast<unsigned long long>(Fnv(e.bytes)));
    EXPECT_EQ(Fnv(e.bytes), k.expected) << k.name << ": " << e.bytes.size() << " bytes";
    if (!vorlex_test::HaveTool("opj_decompress"))
        GTEST_SKIP() << "opj_decompress is not installed";
    std::vector<Plane> const planes = OpenJpegPlanes(e.bytes, k.name);
    ASSERT_EQ(planes.size(), k.components);
    double error = 0;
    for (uint64_t c = 0; c < k.components; ++c) {
        ASSERT_EQ(planes[c].width, k.width);
        ASSERT_EQ(planes[c].height, k.height);
        for (uint64_t i = 0; i < k.width * k.height; ++i) {
            double const d = double(planes[c].samples[i] - s.planes[c].samples[i]);
            error += d * d;
        }
    }
    if (k.reversible && k.ratio == 0 && k.layers == 1) {
        EXPECT_EQ(error, 0.0) << k.name;
    } else {
        double const range = double((uint64_t(1) << k.bits) - 1);
        double const mse = error / double(k.width * k.height * k.components);
        double const psnr = mse == 0 ? 99.0 : 10.0 * std::log10(range * range / mse);
        EXPECT_GT(psnr, 28.0) << k.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, LineCodingTest, ::testing::ValuesIn(kCases),
                         [](::testing::TestParamInfo<Case> const& i) { return std::string(i.param.name); });

// A single tile of 4096 × 3000: the rows held by the transform's windows and the band
// buffers stay a few per level plus one code-block row per band, and the handle's peak
// memory stays far below one tile-component of coefficients.
TEST(LineCodingMemory, PeakRowsStayBoundedForOneLargeTile)
{
    Case k = kCases[0];
    Source s = MakeSource(k);
    uint64_t peak_bytes = 0, peak_rows = 0;
    Encoded const e = EncodeCase(k, s, nullptr, &peak_bytes, &peak_rows);
    ASSERT_EQ(e.result, 0);
    // Five levels: at most 8 window rows each, and three bands of 64-row code-blocks per
    // resolution (the LL band of resolution 0 one).
    uint64_t const bound = 5 * 8 + (5 * 3 + 1) * 64;
    EXPECT_LE(peak_rows, bound);
    EXPECT_GT(peak_rows, 64u);
    uint64_t const whole = k.width * k.height * 4;
    // What remains is the coded data held until the tile's packets are written.
    EXPECT_LT(peak_bytes, whole / 4 + e.bytes.size()) << peak_bytes << " of " << whole;
}

// Reading a single-tile image in strips of rows: the strips together are the image one
// whole decoding delivers, each strip goes on from the last one instead of reading and
// decoding the tile again from its top (each code-block is decoded once), and a region
// that does not follow on, or a setting between strips, starts afresh with the same rows.
struct StripReader {
    std::string const* bytes = nullptr;
    uint64_t read = 0;
    uint64_t width = 0, components = 0, top = 0;
    std::vector<std::vector<uint8_t>> planes;   // the whole image, filled strip by strip
    std::vector<uint64_t> widths, tops;          // per component, in its own grid
};

int64_t StripRead(unsigned char* buffer, uint64_t offset, uint64_t count, uint64_t parameter)
{
    auto* r = reinterpret_cast<StripReader*>(parameter);
    if (offset >= r->bytes->size())
        return 0;
    uint64_t const n = std::min<uint64_t>(count, r->bytes->size() - offset);
    std::memcpy(buffer, r->bytes->data() + offset, n);
    r->read += n;
    return static_cast<int64_t>(n);
}

int64_t StripOutput(unsigned char const* samples, int16_t channel, uint64_t row, uint64_t column, uint64_t count,
                    uint64_t parameter)
{
    auto* r = reinterpret_cast<StripReader*>(parameter);
    auto const c = static_cast<uint64_t>(channel);
    std::vector<uint8_t>& plane = r->planes[c];
    uint64_t const at = (r->tops[c] + row) * r->widths[c] + column;
    if (at + count > plane.size())
        return -1;
    std::memcpy(plane.data() + at, samples, count);
    return 0;
}

struct StripRun {
    std::vector<std::vector<uint8_t>> planes;
    uint64_t read = 0;
    uint64_t peak = 0;
    uint64_t blocks = 0;   // code-blocks decoded
    int64_t result = 0;
};

// Regions (first row, end row) over the whole width, one call each.
StripRun DecodeStrips(std::string const& bytes, uint64_t width, uint64_t height, uint64_t components,
                      std::vector<std::pair<uint64_t, uint64_t>> const& strips, int64_t set_between = -1)
{
    StripRun run;
    StripReader r;
    r.bytes = &bytes;
    r.width = width;
    r.components = components;
    r.planes.assign(components, std::vector<uint8_t>(width * height, 0));
    JP2_Decompress_Handle h = nullptr;
    run.result = JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, &StripRead, reinterpret_cast<uint64_t>(&r));
    if (run.result != 0)
        return run;
    JP2_Decompress_SetProp(h, JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(&StripOutput));
    JP2_Decompress_SetProp(h, JP2_Prop_Output_Parameter, reinterpret_cast<uint64_t>(&r));
    r.widths.assign(components, 0);
    r.tops.assign(components, 0);
    for (uint64_t c = 0; c < components; ++c) {
        uint64_t region[4] = {};
        JP2_Decompress_GetComponentRegion(h, region, static_cast<int16_t>(c), 0, width, 0, height);
        r.widths[c] = region[1] - region[0];
        r.planes[c].assign(r.widths[c] * (region[3] - region[2]), 0);
    }
    for (std::size_t i = 0; i < strips.size() && run.result == 0; ++i) {
        if (static_cast<int64_t>(i) == set_between)
            JP2_Decompress_SetProp(h, JP2_Prop_Output_Parameter, reinterpret_cast<uint64_t>(&r));
        r.top = strips[i].first;
        // As a strip reader asks: each component's part of the strip first.
        for (uint64_t c = 0; c < components; ++c) {
            uint64_t region[4] = {};
            JP2_Decompress_GetComponentRegion(h, region, static_cast<int16_t>(c), 0, width, strips[i].first,
                                              strips[i].second);
            r.tops[c] = region[2];
        }
        run.result = strips[i].first == 0 && strips[i].second == height
                         ? JP2_Decompress_Image(h)
                         : JP2_Decompress_Region(h, 0, width, strips[i].first, strips[i].second);
    }
    run.peak = h->memory->peak;
    run.blocks = h->blocks_decoded;
    JP2_Decompress_End(h);
    run.planes = std::move(r.planes);
    run.read = r.read;
    return run;
}

std::vector<std::pair<uint64_t, uint64_t>> Strips(uint64_t height, uint64_t rows)
{
    std::vector<std::pair<uint64_t, uint64_t>> strips;
    for (uint64_t y = 0; y < height; y += rows)
        strips.emplace_back(y, std::min(height, y + rows));
    return strips;
}

TEST(LineDecodingStrips, StripsOfOneTileGoOnFromTheLastAndMatchOneWholeDecoding)
{
    struct Image {
        Case k;
        uint64_t rows;
    };
    Image const images[] = {{kCases[0], 100}, {kCases[1], 37}, {kCases[2], 256}};
    for (Image const& image : images) {
        // The case's coding at a quarter of its area: still a few code-block rows in
        // each band of the lowest resolution and many strips that cut through them.
        Case k = image.k;
        k.width /= 2;
        k.height /= 2;
        Source s = MakeSource(k);
        Encoded const e = EncodeCase(k, s);
        ASSERT_EQ(e.result, 0) << k.name;
        StripRun const whole = DecodeStrips(e.bytes, k.width, k.height, k.components, {{0, k.height}});
        ASSERT_EQ(whole.result, 0) << k.name;
        if (k.reversible) {
            for (uint64_t c = 0; c < k.components; ++c)
                for (uint64_t i = 0; i < k.width * k.height; i += 997)
                    ASSERT_EQ(whole.planes[c][i], s.planes[c].samples[i]) << k.name;
        }
        StripRun const strips = DecodeStrips(e.bytes, k.width, k.height, k.components, Strips(k.height, image.rows));
        ASSERT_EQ(strips.result, 0) << k.name;
        EXPECT_TRUE(strips.planes == whole.planes) << k.name;
        // Every code-block decoded once, as by the whole decoding, not again for each strip.
        EXPECT_EQ(strips.blocks, whole.blocks) << k.name;
        EXPECT_LE(strips.read, whole.read) << k.name;
        EXPECT_LT(strips.peak, whole.peak + whole.peak / 4 + 65536) << k.name;
    }
}

TEST(LineDecodingStrips, RegionsThatDoNotFollowOnStartAfresh)
{
    std::string const conformance = vorlex_test::SharedTestData("jpeg2000-conformance/subsampling_1.jp2");
    if (!conformance.empty()) {
        // Components at half the size of the first.
        std::string const bytes = vorlex_test::ReadFile(conformance);
        StripRun const whole = DecodeStrips(bytes, 1280, 1024, 3, {{0, 1024}});
        ASSERT_EQ(whole.result, 0);
        StripRun const strips = DecodeStrips(bytes, 1280, 1024, 3, Strips(1024, 273));
        ASSERT_EQ(strips.result, 0);
        EXPECT_TRUE(strips.planes == whole.planes);
    }
    {
        // A codestream of a few bytes for a large flat image.
        std::string const tiny = vorlex_test::TinyCodestream(4000, 3000, 1);
        StripRun const whole = DecodeStrips(tiny, 4000, 3000, 1, {{0, 3000}});
        ASSERT_EQ(whole.result, 0);
        StripRun const strips = DecodeStrips(tiny, 4000, 3000, 1, Strips(3000, 16));
        ASSERT_EQ(strips.result, 0);
        EXPECT_TRUE(strips.planes == whole.planes);
    }
    Case const k = kCases[2];
    Source s = MakeSource(k);
    Encoded const e = EncodeCase(k, s);
    ASSERT_EQ(e.result, 0);
    StripRun const whole = DecodeStrips(e.bytes, k.width, k.height, k.components, {{0, k.height}});
    ASSERT_EQ(whole.result, 0);
    // A jump back, a gap, a repeat and a strip reaching the bottom.
    std::vector<std::pair<uint64_t, uint64_t>> const order = {{0, 300},    {300, 700},   {100, 200}, {200, 500},
                                                            {900, 1000}, {1000, 1100}, {700, 900}, {1100, 1500},
                                                            {500, 700}};
    StripRun const mixed = DecodeStrips(e.bytes, k.width, k.height, k.components, order);
    ASSERT_EQ(mixed.result, 0);
    EXPECT_TRUE(mixed.planes == whole.planes);
    // A setting between two strips ends the sequence; the next strip decodes afresh.
    StripRun const set = DecodeStrips(e.bytes, k.width, k.height, k.components, Strips(k.height, 400), 2);
    ASSERT_EQ(set.result, 0);
    EXPECT_TRUE(set.planes == whole.planes);
    EXPECT_GT(set.blocks, whole.blocks);
}


// An image of 4,096 tiles of 16 x 16: each tile is decoded as soon as its tile-part is read,
// so the decoder holds the records of one tile at a time, not of all of them, and the
// samples come out as encoded (reversible, lossless).
TEST(LineDecodingStrips, ManySmallTilesAreDecodedOneAtATime)
{
    Case const k = {"grey_53_tiles16", 1024, 1024, 1, 8, true, 2, 4, 4, 16, 16, 0, 1, 0, 0, 0};
    Source s = MakeSource(k);
    Encoded const e = EncodeCase(k, s);
    ASSERT_EQ(e.result, 0);
    StripRun const whole = DecodeStrips(e.bytes, k.width, k.height, k.components, {{0, k.height}});
    ASSERT_EQ(whole.result, 0);
    ASSERT_EQ(whole.planes.size(), 1u);
    bool same = whole.planes[0].size() == k.width * k.height;
    for (uint64_t i = 0; same && i < k.width * k.height; ++i)
        same = whole.planes[0][i] == static_cast<uint8_t>(s.planes[0].samples[i]);
    EXPECT_TRUE(same);
    StripRun const strips = DecodeStrips(e.bytes, k.width, k.height, k.components, Strips(k.height, 100));
    ASSERT_EQ(strips.result, 0);
    EXPECT_TRUE(strips.planes == whole.planes);
    // Holding the records of every tile took 21 MB here; one tile at a time takes under 5.
    EXPECT_LT(whole.peak, uint64_t(8) << 20);
    EXPECT_LT(strips.peak, uint64_t(8) << 20);
}

} // namespace
