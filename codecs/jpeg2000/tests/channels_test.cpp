// Output channels as the JP2 header defines them, judged against opj_decompress (which
// orders channels by their definitions); codestreams that deliver nothing; refused
// profiles; one-component images with the component transform; and the memory budget of
// a decompression handle against images whose working rows would not fit it.
#include "jp2_decode_util.h"

#include "vorlex_test_jp2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

using jp2_test::Decode;
using jp2_test::Decoded;
using jp2_test::DecodeOptions;
using jp2_test::EightBitPlanes;

// Planes of distinct constant values, one per component, with a ramp so that positions
// matter too.
std::vector<unsigned char> Planes(int width, int height, std::vector<int> const& bases)
{
    std::vector<unsigned char> p;
    for (int base : bases)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                p.push_back(static_cast<unsigned char>(base + x + 2 * y));
    return p;
}

std::string WithDefinitions(std::string const& file, std::vector<std::array<int, 3>> const& entries)
{
    return vorlex_test::Jp2WithHeaderBoxes(file, vorlex_test::Jp2ChannelDefinitions(entries), {"cdef"});
}

std::vector<std::pair<uint64_t, uint64_t>> Records(std::string const& bytes)
{
    std::vector<std::pair<uint64_t, uint64_t>> out;
    JP2_Decompress_Handle h = nullptr;
    if (JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, jp2_test::ReadBytes, reinterpret_cast<uint64_t>(&bytes)) != 0)
        return out;
    JP2_Channel_Def const* defs = nullptr;
    uint64_t count = 0;
    if (JP2_Decompress_GetChannelDefs(h, &defs, &count) == 0)
        for (uint64_t i = 0; i < count; ++i)
            out.emplace_back(defs[i].type, defs[i].association);
    JP2_Decompress_End(h);
    return out;
}

TEST(ChannelDefinitions, ColoursAndOpacityComeOutWhereTheBoxPutsThem)
{
    int const w = 11, h = 7;
    // Three colours written blue, green, red: (0, colour, 3), (1, colour, 2), (2, colour, 1).
    std::string const rgb = vorlex_test::OpjCompressPlanes("jp2chan_rgb", w, h, 3, Planes(w, h, {10, 100, 180}));
    if (rgb.empty())
        GTEST_SKIP() << "opj_compress (libopenjp2-tools) is not installed";
    std::string const reversed = WithDefinitions(rgb, {{0, 0, 3}, {1, 0, 2}, {2, 0, 1}});
    Decoded const d = Decode(reversed);
    ASSERT_EQ(d.start, 0);
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(d.planes.size(), 3u);
    EXPECT_EQ(d.planes[0].At(0, 0), 180);
    EXPECT_EQ(d.planes[1].At(0, 0), 100);
    EXPECT_EQ(d.planes[2].At(0, 0), 10);
    EXPECT_EQ(EightBitPlanes(d), vorlex_test::OpjDecompressPlanes("jp2chan_rgb_rev", reversed));
    EXPECT_EQ(Records(reversed), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 1}, {0, 2}, {0, 3}}));

    // Grey written as a colour of the whole image, then its opacity: grey stays channel 0.
    std::string const ga = vorlex_test::OpjCompressPlanes("jp2chan_ga", w, h, 2, Planes(w, h, {40, 200}));
    ASSERT_FALSE(ga.empty());
    for (auto const& entries : {std::vector<std::array<int, 3>>{{0, 0, 0}, {1, 1, 0}},
                                std::vector<std::array<int, 3>>{{1, 1, 0}, {0, 0, 0}},
                                std::vector<std::array<int, 3>>{{0, 0, 1}, {1, 1, 0}}}) {
        std::string const file = WithDefinitions(ga, entries);
        Decoded const g = Decode(file);
        ASSERT_EQ(g.result, 0);
        ASSERT_EQ(g.planes.size(), 2u);
        EXPECT_EQ(g.planes[0].At(0, 0), 40);
        EXPECT_EQ(g.planes[1].At(0, 0), 200);
        EXPECT_EQ(EightBitPlanes(g), vorlex_test::OpjDecompressPlanes("jp2chan_ga_def", file));
        EXPECT_EQ(Records(file), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 1}, {1, 0}}));
    }
    // Opacity first in the codestream: the colours come first, the opacity behind them
    // (opj_decompress leaves channels of the whole image where the codestream has them).
    std::string const ag = vorlex_test::OpjCompressPlanes("jp2chan_ag", w, h, 2, Planes(w, h, {200, 40}));
    std::string const swapped = WithDefinitions(ag, {{0, 1, 0}, {1, 0, 0}});
    Decoded const s = Decode(swapped);
    ASSERT_EQ(s.result, 0);
    EXPECT_EQ(s.planes[0].At(0, 0), 40);
    EXPECT_EQ(s.planes[1].At(0, 0), 200);
    EXPECT_EQ(Records(swapped), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 1}, {1, 0}}));
}

TEST(Delivery, CodestreamsThatDeliverNothingFail)
{
    std::string const good = vorlex_test::TinyCodestream(40, 30, 1);
    Decoded const d = Decode(good);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.calls, 30u);
    size_t const sot = good.find("\xFF\x90");
    ASSERT_NE(sot, std::string::npos);
    // A tile-part of a tile the image does not have is no tile-part of the image; a
    // codestream cut behind the tile-part header reports the read that failed.
    std::string wrong_tile = good;
    wrong_tile[sot + 5] = 7;
    struct Case {
        std::string bytes;
        int64_t result;
    };
    for (Case const& c : {Case{wrong_tile, JP2_Error_Invalid_Stream}, Case{good.substr(0, sot + 12), JP2_Error_Failure_Read}}) {
        Decoded const bad = Decode(c.bytes);
        ASSERT_EQ(bad.start, 0);
        EXPECT_EQ(bad.result, c.result);
        EXPECT_EQ(bad.calls, 0u);
    }
}

TEST(Transform, OneComponentDecodesWithoutIt)
{
    // The component transform asked for one component: opj_decompress ignores it.
    std::string const one = vorlex_test::TinyCodestream(40, 30, 1, 0, 0, true);
    Decoded const d = Decode(one);
    ASSERT_EQ(d.start, 0);
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(d.planes.size(), 1u);
    EXPECT_EQ(d.planes[0].At(5, 5), 128);
    JP2_Decompress_Handle h = nullptr;
    ASSERT_EQ(JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, jp2_test::ReadBytes, reinterpret_cast<uint64_t>(&one)), 0);
    uint64_t space = 0;
    JP2_Decompress_GetProp(h, JP2_Prop_Colour_Space, &space, 0, 0);
    EXPECT_EQ(space, uint64_t(JP2_Colorspace_Gray));
    JP2_Decompress_End(h);
    if (vorlex_test::HaveTool("opj_decompress")) {
        std::string const path = vorlex_test::ScratchPath("jp2chan_one_mct.j2k");
        vorlex_test::WriteFile(path, one);
        std::string const raw = path + ".raw";
        int status = 0;
        vorlex_test::RunCommand("opj_decompress -i " + vorlex_test::ShellQuote(path) + " -o " +
                                    vorlex_test::ShellQuote(raw) + " >/dev/null 2>&1",
                                &status);
        ASSERT_EQ(status, 0);
        std::string const theirs = vorlex_test::ReadFile(raw);
        std::vector<unsigned char> const ours = EightBitPlanes(d);
        EXPECT_EQ(std::string(ours.begin(), ours.end()), theirs);
    }
}

// Allocation through the caller's callbacks, counted: the peak of what the handle held.
struct Counter {
    uint64_t now = 0;
    uint64_t peak = 0;
};

void* CountedAlloc(uint64_t size, uint64_t parameter)
{
    auto* c = reinterpret_cast<Counter*>(parameter);
    auto* p = static_cast<uint64_t*>(std::malloc(size + 16));
    if (!p)
        return nullptr;
    p[0] = size;
    c->now += size;
    c->peak = std::max(c->peak, c->now);
    return p + 2;
}

int64_t CountedFree(void* block, uint64_t parameter)
{
    auto* c = reinterpret_cast<Counter*>(parameter);
    auto* p = static_cast<uint64_t*>(block) - 2;
    c->now -= p[0];
    std::free(p);
    return 0;
}

TEST(MemoryBudget, WorkingRowsPastTheBudgetAreRefusedBeforeTheyAreAllocated)
{
    EXPECT_EQ(JP2_Decompress_GetMemoryBudget(), JP2_Default_Memory_Budget);
    // 16,384 components of 65,535 samples across one tile: code-block stripes of many GiB.
    for (std::string const& bytes : {vorlex_test::TinyCodestream(65535, 64, 16384),
                                     vorlex_test::TinyCodestream(65535, 65535, 16384)}) {
        Counter counter;
        auto const start = std::chrono::steady_clock::now();
        JP2_Decompress_Handle h = nullptr;
        ASSERT_EQ(JP2_Decompress_Start(&h, CountedAlloc, reinterpret_cast<uint64_t>(&counter), CountedFree,
                                       reinterpret_cast<uint64_t>(&counter), jp2_test::ReadBytes,
                                       reinterpret_cast<uint64_t>(&bytes)),
                  0);
        Decoded d;
        JP2_Decompress_SetProp(h, JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(&jp2_test::StoreRun));
        JP2_Decompress_SetProp(h, JP2_Prop_Output_Parameter, reinterpret_cast<uint64_t>(&d));
        int64_t const result = JP2_Decompress_Region(h, 0, 64, 0, 8);
        EXPECT_EQ(result, JP2_Error_Memory_Budget_Exceeded);
        EXPECT_STREQ(JP2_Error_Name(result), "Memory_Budget_Exceeded");
        EXPECT_EQ(d.calls, 0u);
        // The handle stays usable: a smaller region of the same tile is refused the same way.
        EXPECT_EQ(JP2_Decompress_Region(h, 0, 1, 0, 1), JP2_Error_Memory_Budget_Exceeded);
        JP2_Decompress_End(h);
        EXPECT_LT(counter.peak, uint64_t(100) << 20);
        EXPECT_EQ(counter.now, 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
    }
    // A smaller budget refuses what the default lets through; no budget lets it through.
    std::string const small = vorlex_test::TinyCodestream(4096, 64, 8);
    EXPECT_EQ(Decode(small).result, 0);
    JP2_Decompress_SetMemoryBudget(uint64_t(1) << 20);
    EXPECT_EQ(Decode(small).result, JP2_Error_Memory_Budget_Exceeded);
    JP2_Decompress_SetMemoryBudget(0);
    EXPECT_EQ(Decode(small).result, 0);
    // The budget also bounds every allocation: a start that needs more than it is refused.
    JP2_Decompress_SetMemoryBudget(4096);
    EXPECT_EQ(Decode(small).start, JP2_Error_Memory_Budget_Exceeded);
    JP2_Decompress_SetMemoryBudget(JP2_Default_Memory_Budget);
}

} // namespace

namespace {

// Samples counted, not stored: a large flat image is checked by its value.
struct FlatCount {
    uint64_t samples = 0;
    uint64_t other = 0;  // samples not of the expected value
};

int64_t CountFlat(unsigned char const* samples, int16_t, uint64_t, uint64_t, uint64_t count, uint64_t parameter)
{
    auto* f = reinterpret_cast<FlatCount*>(parameter);
    for (uint64_t i = 0; i < count; ++i)
        f->other += samples[i] != 128;
    f->samples += count;
    return 0;
}

struct FlatRun {
    int64_t start = 0;
    std::vector<int64_t> results;
    FlatCount count;
};

// Strips of a flat image: the first rows, the strip directly below, and a few rows near
// the bottom.
FlatRun DecodeFlatStrips(std::string const& bytes, uint64_t width, uint64_t height)
{
    FlatRun run;
    JP2_Decompress_Handle d = nullptr;
    run.start = JP2_Decompress_Start(&d, nullptr, 0, nullptr, 0, jp2_test::ReadBytes, reinterpret_cast<uint64_t>(&bytes));
    if (run.start != 0)
        return run;
    JP2_Decompress_SetProp(d, JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(&CountFlat));
    JP2_Decompress_SetProp(d, JP2_Prop_Output_Parameter, reinterpret_cast<uint64_t>(&run.count));
    run.results.push_back(JP2_Decompress_Region(d, 0, width, 0, 16));
    run.results.push_back(JP2_Decompress_Region(d, 0, width, 16, 40));
    run.results.push_back(JP2_Decompress_Region(d, 0, 100, height - 3, height));
    JP2_Decompress_End(d);
    return run;
}

TEST(MemoryBudget, OneTileOfMoreThanFourGigaSamplesDecodesWhatFits)
{
    // A few dozen bytes declare a flat tile of 4 to 7.5 giga-samples: its code-block
    // records (tens of MiB) fit the budget, so it decodes like any smaller image.
    struct Size {
        uint64_t width, height, components;
    };
    for (Size const& k : {Size{65535, 65535, 1}, Size{50000, 50000, 3}, Size{60000, 60000, 1}, Size{4000, 3000, 3}}) {
        std::string const bytes = vorlex_test::TinyCodestream(k.width, k.height, k.components);
        auto const start = std::chrono::steady_clock::now();
        FlatRun const run = DecodeFlatStrips(bytes, k.width, k.height);
        ASSERT_EQ(run.start, 0) << k.width;
        EXPECT_EQ(run.results, (std::vector<int64_t>{0, 0, 0})) << k.width;
        EXPECT_EQ(run.count.samples, (40 * k.width + 300) * k.components) << k.width;
        EXPECT_EQ(run.count.other, 0u) << k.width;
        EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
    }
    // A budget the records do not fit refuses them with its code before they are made; a
    // smaller image still decodes under it.
    JP2_Decompress_SetMemoryBudget(uint64_t(16) << 20);
    FlatRun const refused = DecodeFlatStrips(vorlex_test::TinyCodestream(65535, 65535, 1), 65535, 65535);
    ASSERT_EQ(refused.start, 0);
    EXPECT_EQ(refused.results[0], JP2_Error_Memory_Budget_Exceeded);
    EXPECT_EQ(refused.count.samples, 0u);
    FlatRun const fits = DecodeFlatStrips(vorlex_test::TinyCodestream(4000, 3000, 1), 4000, 3000);
    EXPECT_EQ(fits.results, (std::vector<int64_t>{0, 0, 0}));
    JP2_Decompress_SetMemoryBudget(JP2_Default_Memory_Budget);
}

} // namespace
