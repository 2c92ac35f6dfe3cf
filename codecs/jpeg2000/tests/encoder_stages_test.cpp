// The compressor's stages on their own: the handle block and the row buffers, the per-tile
// tables, row formatting, the parameter check, the byte budgets of tiles and layers, and the
// rate records' figures.
#include "jpeg2000/api/jp2_compress.h"
#include "jpeg2000/coding/jp2c_codestream.h"
#include "jpeg2000/coding/jp2c_compress.h"
#include "jpeg2000/coding/jp2c_format.h"
#include "jpeg2000/coding/jp2c_image.h"
#include "jpeg2000/coding/jp2c_rate.h"
#include "jpeg2000/coding/jp2d_file_format.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

uint64_t Align8(uint64_t v)
{
    return (v + 7) & ~uint64_t(7);
}

int64_t NoInput(unsigned char*, uint16_t, uint64_t, uint64_t, uint64_t, uint64_t)
{
    return 0;
}

int64_t Discard(unsigned char const*, uint64_t, uint64_t, uint64_t)
{
    return 0;
}

// A handle over components of the given sizes and depth, as a bare codestream.
struct Stage {
    JP2_Compress_Handle h = nullptr;
    Stage(uint64_t components, uint64_t width, uint64_t height, uint64_t bits, bool callbacks = true)
    {
        EXPECT_EQ(0, JP2_Compress_Start(&h, nullptr, 0, nullptr, 0, components));
        Set(JP2_Comp_Prop_File_Format, 0);
        Set(JP2_Comp_Prop_Component_Width, width);
        Set(JP2_Comp_Prop_Component_Height, height);
        Set(JP2_Comp_Prop_Bits_Per_Sample, bits);
        if (callbacks) {
            Set(JP2_Comp_Prop_Input_Callback, reinterpret_cast<uint64_t>(&NoInput));
            Set(JP2_Comp_Prop_Write_Callback, reinterpret_cast<uint64_t>(&Discard));
        }
    }
    ~Stage() { JP2_Compress_End(h); }
    Stage(Stage const&) = delete;
    Stage& operator=(Stage const&) = delete;
    int64_t Set(uint64_t key, uint64_t value, int64_t tile = -1, int16_t component = -1)
    {
        return JP2_Compress_SetProp(h, key, value, tile, component);
    }
    JP2_Coding_Parameters* P() const { return h->params; }
    JP2_Image* I() const { return h->image; }
    // Non-empty precincts of tile t over all components and resolutions.
    uint64_t Precincts(uint64_t t) const
    {
        uint64_t n = 0;
        JP2_Tile& tile = I()->tiles[t];
        for (uint64_t c = 0; c < I()->Csiz; ++c)
            for (uint64_t r = 0; r <= tile.components[c].NL; ++r) {
                JP2_Resolution& res = tile.components[c].resolutions[r];
                for (uint64_t q = 0; q < res.precincts_across * res.precincts_down; ++q)
                    n += res.precincts[q].empty ? 0 : 1;
            }
        return n;
    }
};

TEST(HandleBlock, TheParameterRecordLiesBehindTheHandleWithItsDefaults)
{
    for (uint64_t C : {1u, 3u, 300u}) {
        uint64_t format = 0, size = 0;
        ASSERT_EQ(0, JP2_Format_Comp_Get_Initial_Requirements(&format, C));
        ASSERT_EQ(0, JP2_Memory_Comp_Get_Initial_Requirements(&size, C));
        EXPECT_EQ(size, Align8(sizeof(JP2_Comp_Handle)) + format + 7);
        EXPECT_GE(format, sizeof(JP2_Coding_Parameters) + C * (sizeof(JP2_Comp_Comp_Params) + 24));
        Stage s(C, 10, 10, 8);
        auto const* block = reinterpret_cast<unsigned char const*>(s.h);
        auto const* p = reinterpret_cast<unsigned char const*>(s.P());
        EXPECT_EQ(p, block + Align8(sizeof(JP2_Comp_Handle)));
        auto const* last = reinterpret_cast<unsigned char const*>(s.P()->is_signed + C);
        EXPECT_LE(last, block + size);
        EXPECT_EQ(s.h->magic, uint64_t(JP2_Comp_Magic));
        JP2_Coding_Parameters const* q = s.P();
        EXPECT_EQ(q->tiles, 1u);
        EXPECT_EQ(q->tile_block, nullptr);
        EXPECT_EQ(q->tile[0]->layers, 1u);
        EXPECT_EQ(q->tile[0]->markers, 0);
        EXPECT_EQ(q->tile[0]->progression, 0);
        for (uint64_t c = 0; c < C; ++c) {
            JP2_Comp_Comp_Params const& cp = q->comp[0][c];
            EXPECT_EQ(cp.xcb, 6);
            EXPECT_EQ(cp.ycb, 6);
            EXPECT_EQ(cp.levels, 5);
            EXPECT_EQ(cp.filter, 1u);
            EXPECT_EQ(cp.quant, 0);
            EXPECT_EQ(cp.guard, 2);
            EXPECT_EQ(cp.style, 0);
            for (uint64_t r = 0; r <= JP2_Max_Levels; ++r)
                EXPECT_TRUE(cp.ppx[r] == 15 && cp.ppy[r] == 15);
            EXPECT_EQ(q->is_signed[c], 0u);
        }
        EXPECT_EQ(q->quality, 100u);
        EXPECT_EQ(q->rate_mode, 0u);
        EXPECT_EQ(q->target_size, 0u);
        EXPECT_EQ(q->colour.colour_space, 10u);
        EXPECT_EQ(q->colour.alternative, 10u);
        EXPECT_EQ(q->colour.default_lab, 1u);
        EXPECT_EQ(q->colour.mct, 0u);
        EXPECT_EQ(q->tlm, 0u);
        EXPECT_EQ(q->byte_order, q->host_order);
        // A block too small is refused before anything is laid out.
        EXPECT_EQ(JP2_Error_Invalid_Pointer, JP2_Memory_Comp_Set_Initial_Memory(s.h, size - 1, C));
        EXPECT_EQ(JP2_Error_Invalid_Pointer, JP2_Memory_Comp_Get_Initial_Requirements(nullptr, C));
    }
}

TEST(HandleBlock, TileTablesMoveToTheExtraBlockAndBack)
{
    Stage s(2, 100, 100, 8);
    JP2_Coding_Parameters* p = s.P();
    ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Decomposition_Levels, 3));
    ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Progression_Order, 2));
    JP2_Comp_Comp_Params* tile0 = p->comp[0];
    // 1 to 4 tiles: tiles 1 to 3 copy tile 0.
    ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Tile_Width, 50));
    ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Tile_Height, 50));
    ASSERT_EQ(4u, p->tiles);
    EXPECT_NE(p->tile_block, nullptr);
    EXPECT_EQ(p->comp[0], tile0);
    for (uint64_t t = 0; t < 4; ++t) {
        EXPECT_EQ(p->comp[t][1].levels, 3) << t;
        EXPECT_EQ(p->tile[t]->progression, 2) << t;
    }
    ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Decomposition_Levels, 1, 1, 0));
    ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Quality_Layers, 4, 1, -1));
    // 4 to 2 tiles keeps tiles 0 and 1.
    ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Tile_Height, 100));
    ASSERT_EQ(2u, p->tiles);
    EXPECT_EQ(p->comp[0][0].levels, 3);
    EXPECT_EQ(p->comp[1][0].levels, 1);
    EXPECT_EQ(p->tile[1]->layers, 4u);
    // Back to one tile: the extra block goes, tile 0 keeps its values in the handle block.
    ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Tile_Width, 0));
    EXPECT_EQ(1u, s.I()->tiles_across);
    ASSERT_EQ(1u, p->tiles);
    EXPECT_EQ(p->tile_block, nullptr);
    EXPECT_EQ(p->tile, p->tile0_tile_table);
    EXPECT_EQ(p->comp[0], tile0);
    EXPECT_EQ(p->comp[0][0].levels, 3);
    // A tile width of 64 on a grid 100 wide: two tiles across.
    ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Tile_Width, 64));
    EXPECT_EQ(2u, s.I()->tiles_across);
    EXPECT_EQ(1u, s.I()->tiles_down);
}

TEST(HandleBlock, RowBuffersOfTheLargestDepthAndTheTransform)
{
    struct Case {
        uint64_t bits, tile_width, mct, input;
    } const cases[] = {
        {8, 100, 0, 110},
        {12, 100, 0, 220},
        {16, 64, 0, 148},
        {20, 100, 0, 440},
        {8, 100, 1, 110},
    };
    for (Case const& c : cases) {
        Stage s(3, 200, 10, c.bits);
        ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Tile_Width, c.tile_width));
        s.P()->colour.mct = c.mct;
        uint64_t size = 0;
        ASSERT_EQ(0, JP2_Memory_Comp_Get_Main_Requirements(s.h, &size));
        uint64_t const row = Align8(4 * c.tile_width + 40);
        EXPECT_EQ(size, Align8(c.input) + row + (c.mct ? 3 * row : 0)) << c.bits;
        std::vector<uint64_t> block((size + 7) / 8);
        auto* base = reinterpret_cast<unsigned char*>(block.data());
        uint64_t used = 0;
        ASSERT_EQ(0, JP2_Memory_Comp_Set_Main_Memory(s.h, base, &used));
        EXPECT_EQ(used, size);
        JP2_Coding_Parameters* p = s.P();
        EXPECT_EQ(p->input_row, base);
        EXPECT_EQ(reinterpret_cast<unsigned char*>(p->rows[0]), base + Align8(c.input));
        for (uint64_t k = 1; k < 4; ++k)
            EXPECT_EQ(p->rows[k] != nullptr, c.mct != 0);
        // The buffers are the handle's again before it ends.
        p->input_row = nullptr;
        for (auto*& r : p->rows)
            r = nullptr;
    }
}

// The first formatted sample of component c after one row of `bytes` went in.
struct FormatCase {
    char const* what;
    uint64_t components, bits;
    bool is_signed, reversible;
    uint64_t byte_order, colour;
    std::vector<std::vector<unsigned char>> rows;   // one sample per component
    std::vector<double> want;                       // per component
};

TEST(FormatRows, LevelShiftSignByteOrderScalingAndTheTransform)
{
    std::vector<FormatCase> const cases = {
        {"8-bit unsigned", 1, 8, false, true, 0, 10, {{200}}, {72}},
        {"12-bit signed", 1, 12, true, true, 0, 10, {{0xFF, 0x0F}}, {-1}},
        {"big-endian input", 1, 12, false, true, 1, 10, {{0x01, 0x02}}, {0x0102 - 2048}},
        {"irreversible scaling", 1, 8, false, false, 0, 10, {{200}}, {72.0 * 4194304.0}},
        {"reversible colour transform", 3, 8, false, true, 0, 20, {{255}, {0}, {0}}, {-65, 0, 255}},
    };
    for (FormatCase const& c : cases) {
        SCOPED_TRACE(c.what);
        Stage s(c.components, 4, 4, c.bits);
        ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Signed_Samples, c.is_signed ? 1 : 0));
        ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Input_Byte_Order, c.byte_order));
        ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Colour_Space, c.colour));
        ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Reversible, c.reversible ? 1 : 0));
        ASSERT_EQ(0, JP2_Comp_Image_Initialise(s.h));
        ASSERT_EQ(0, JP2_Comp_Image_Tile_Initialise(s.h, 0));
        JP2_Coding_Parameters* p = s.P();
        EXPECT_EQ(p->colour.mct, c.colour == 20 ? 1u : 0u);
        for (uint64_t k = 0; k < c.components; ++k) {
            std::vector<unsigned char> row;
            for (int i = 0; i < 4; ++i)
                row.insert(row.end(), c.rows[k].begin(), c.rows[k].end());
            std::memcpy(p->input_row, row.data(), row.size());
            ASSERT_EQ(0, JP2_Format_Comp(s.h, 0, k, 0, s.h->wavelets));
        }
        for (uint64_t k = 0; k < c.components; ++k) {
            int32_t const* out = p->colour.mct ? p->rows[1 + k] : p->rows[0];
            double got;
            if (c.reversible) {
                got = out[3];
            } else {
                float f;
                std::memcpy(&f, &out[3], 4);
                got = f;
            }
            EXPECT_EQ(got, c.want[k]) << "component " << k;
        }
    }
}

TEST(CheckParameters, RefusalsAndCompletions)
{
    struct Case {
        char const* what;
        uint64_t components, bits;
        bool callbacks;
        std::function<void(Stage&)> setup;
        int64_t want;
        std::function<void(Stage&)> check;
    };
    std::vector<Case> const cases = {
        {"quality with a region", 1, 8, true,
         [](Stage& s) {
             s.Set(JP2_Comp_Prop_Reversible, 0);
             s.Set(JP2_Comp_Prop_Quality, 50);
             JP2_Compress_SetROI(s.h, 0, 0, 500, 500);
         },
         JP2_Error_Not_Yet_Supported, nullptr},
        {"quality over a reversible path", 1, 8, true, [](Stage& s) { s.Set(JP2_Comp_Prop_Quality, 50); },
         JP2_Error_Not_Yet_Supported, nullptr},
        {"no input callback", 1, 8, false,
         [](Stage& s) { s.Set(JP2_Comp_Prop_Write_Callback, reinterpret_cast<uint64_t>(&Discard)); },
         JP2_Error_Input_Callback_Undefined, nullptr},
        {"no write callback", 1, 8, false,
         [](Stage& s) { s.Set(JP2_Comp_Prop_Input_Callback, reinterpret_cast<uint64_t>(&NoInput)); },
         JP2_Error_Write_Callback_Undefined, nullptr},
        {"1-bit samples take one layer", 2, 1, true, [](Stage& s) { s.Set(JP2_Comp_Prop_Quality_Layers, 3); }, 0,
         [](Stage& s) { EXPECT_EQ(s.P()->tile[0]->layers, 1u); }},
        {"signed samples carry a negative precision", 1, 12, true,
         [](Stage& s) { s.Set(JP2_Comp_Prop_Signed_Samples, 1); }, 0,
         [](Stage& s) { EXPECT_EQ(s.I()->precision[0], -12); }},
        {"tile size 0 becomes the image size", 1, 8, true, nullptr, 0,
         [](Stage& s) { EXPECT_EQ(s.I()->XTsiz, s.I()->Xsiz); }},
        {"sRGB of two components", 2, 8, true, [](Stage& s) { s.Set(JP2_Comp_Prop_Colour_Space, 20); },
         JP2_Error_Invalid_Number_Of_Components, nullptr},
        {"sRGB of three", 3, 8, true, [](Stage& s) { s.Set(JP2_Comp_Prop_Colour_Space, 20); }, 0,
         [](Stage& s) { EXPECT_EQ(s.P()->colour.mct, 1u); }},
        {"sRGB of unlike depths", 3, 8, true,
         [](Stage& s) {
             s.Set(JP2_Comp_Prop_Colour_Space, 20);
             s.Set(JP2_Comp_Prop_Bits_Per_Sample, 10, -1, 1);
         },
         0, [](Stage& s) { EXPECT_EQ(s.P()->colour.mct, 0u); }},
        {"sRGB of unlike filters", 3, 8, true,
         [](Stage& s) {
             s.Set(JP2_Comp_Prop_Colour_Space, 20);
             s.Set(JP2_Comp_Prop_Reversible, 0, -1, 2);
         },
         JP2_Error_Invalid_Wavelet_Filter_Combination, nullptr},
        {"CMYK of three", 3, 8, true, [](Stage& s) { s.Set(JP2_Comp_Prop_Colour_Space, 50); },
         JP2_Error_Invalid_Number_Of_Components, nullptr},
        {"a palette makes the image lossless", 1, 8, true,
         [](Stage& s) {
             static unsigned char depth[1] = {8}, sign[1] = {0};
             static int64_t column[2] = {0, 255};
             static int64_t* values[1] = {column};
             JP2_Palette palette{2, 1, depth, sign, values};
             s.Set(JP2_Comp_Prop_Reversible, 0);
             s.Set(JP2_Comp_Prop_Target_Size, 1000);
             EXPECT_EQ(0, JP2_Compress_SetPalette(s.h, &palette));
         },
         0,
         [](Stage& s) {
             EXPECT_EQ(s.P()->rate_mode, 0u);
             EXPECT_EQ(s.P()->comp[0][0].filter, 1u);
             EXPECT_EQ(s.P()->comp[0][0].levels, 0);
             EXPECT_EQ(s.P()->comp[0][0].quant, 0);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Stage s(c.components, 16, 16, c.bits, c.callbacks);
        if (c.setup)
            c.setup(s);
        EXPECT_EQ(c.want, JP2_Comp_Check_Parameters(s.h));
        if (c.check)
            c.check(s);
    }
}

TEST(ByteBudgets, LayersShareTheTileBudget)
{
    for (uint64_t L : {2u, 3u}) {
        for (uint64_t T : {0u, 20000u}) {
            SCOPED_TRACE(std::to_string(L) + " layers, budget " + std::to_string(T));
            Stage s(1, 64, 64, 8);
            ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Reversible, 0));
            ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Quality_Layers, L));
            ASSERT_EQ(0, JP2_Comp_Image_Initialise(s.h));
            s.h->tile_budgets[0] = T;
            ASSERT_EQ(0, JP2_Comp_Distribute_Bytes_Among_Layers(s.h, 0));
            uint64_t H = 0;
            JP2_Codestream_Get_Tile_Header_Size(s.h, 0, &H);
            uint64_t const P = s.Precincts(0);
            uint64_t const B = T ? T - H : static_cast<uint64_t>(std::floor(0.5 * 8 * 64 * 64 * 0.125));
            uint64_t G = B < L * P ? B : B - L * P;
            std::vector<uint64_t> want;
            for (uint64_t j = 0; j < L; ++j) {
                uint64_t share = G / ((uint64_t(1) << (L - j)) - 1);
                share = share < 100 + 30 * j ? 100 + 30 * j : share;
                share = share > G ? G : share;
                want.push_back(share + P);
                G -= share;
            }
            if (T)
                want[0] += H;
            else
                want[L - 1] *= 4;
            for (uint64_t j = 0; j < L; ++j)
                EXPECT_EQ(want[j], s.I()->tiles[0].layer_budgets[j]) << "layer " << j;
        }
    }
    // One layer takes the tile's budget as it is.
    Stage s(1, 64, 64, 8);
    ASSERT_EQ(0, JP2_Comp_Image_Initialise(s.h));
    s.h->tile_budgets[0] = 777;
    ASSERT_EQ(0, JP2_Comp_Distribute_Bytes_Among_Layers(s.h, 0));
    EXPECT_EQ(777u, s.I()->tiles[0].layer_budgets[0]);
}

TEST(ByteBudgets, TilesShareTheTargetAfterTheOverhead)
{
    Stage s(1, 64, 64, 8);
    ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Reversible, 0));
    ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Tile_Width, 32));
    ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Quality_Layers, 2));
    ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Target_Size, 100000));
    ASSERT_EQ(0, JP2_Comp_Image_Initialise(s.h));
    JP2_Coding_Parameters* p = s.P();
    uint64_t const written = 200;
    // The smallest target that holds the headers and a byte per packet.
    uint64_t lo = 0, hi = 100000;
    while (lo < hi) {
        uint64_t const mid = (lo + hi) / 2;
        p->target_size = mid;
        if (JP2_Comp_Distribute_Bytes_Among_Tiles(s.h, written) == 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    uint64_t const overhead = lo;
    uint64_t headers = 0;
    for (uint64_t t = 0; t < 2; ++t) {
        uint64_t H = 0;
        JP2_Codestream_Get_Tile_Header_Size(s.h, t, &H);
        headers += H;
    }
    EXPECT_EQ(overhead, written + headers + 2 + 2 * (s.Precincts(0) + s.Precincts(1)));
    p->target_size = overhead;
    ASSERT_EQ(0, JP2_Comp_Distribute_Bytes_Among_Tiles(s.h, written));
    for (uint64_t t = 0; t < 2; ++t)
        EXPECT_EQ(2 * s.Precincts(t), s.h->tile_budgets[t]) << t;
    p->target_size = overhead - 1;
    EXPECT_EQ(JP2_Error_Requested_File_Size_Too_Small, JP2_Comp_Distribute_Bytes_Among_Tiles(s.h, written));
    // What is left goes by area: half to each of the two tiles.
    p->target_size = overhead + 1000;
    ASSERT_EQ(0, JP2_Comp_Distribute_Bytes_Among_Tiles(s.h, written));
    for (uint64_t t = 0; t < 2; ++t)
        EXPECT_EQ(2 * s.Precincts(t) + 500, s.h->tile_budgets[t]) << t;
    // Without a target size nothing is shared.
    p->rate_mode = 0;
    s.h->tile_budgets[0] = 5;
    EXPECT_EQ(0, JP2_Comp_Distribute_Bytes_Among_Tiles(s.h, written));
    EXPECT_EQ(5u, s.h->tile_budgets[0]);
}

TEST(ByteBudgets, ARegionOnOneTileLeavesItTheWholeBudget)
{
    Stage s(1, 64, 64, 8);
    ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Reversible, 0));
    ASSERT_EQ(0, s.Set(JP2_Comp_Prop_Target_Size, 100000));
    ASSERT_EQ(0, JP2_Compress_SetROI(s.h, 100, 100, 200, 200));
    ASSERT_EQ(0, JP2_Comp_Image_Initialise(s.h));
    JP2_Coding_Parameters* p = s.P();
    uint64_t H = 0;
    JP2_Codestream_Get_Tile_Header_Size(s.h, 0, &H);
    uint64_t const packets = s.Precincts(0);
    p->target_size = 50 + H + 2 + packets + 3000;
    ASSERT_EQ(0, JP2_Comp_Distribute_Bytes_Among_Tiles(s.h, 50));
    EXPECT_EQ(packets + 3000, s.h->tile_budgets[0]);
    // The region's bounds on the grid: thousandths of the extent.
    EXPECT_EQ(s.h->rois[0].x0, 6u);
    EXPECT_EQ(s.h->rois[0].x1, 19u);
}

TEST(RateRecords, FiguresOfTheNextPassComeFromTheCache)
{
    JP2_Memory* m = nullptr;
    ASSERT_EQ(0, JP2_Memory_New(&m, JP2_Memory_Default_Malloc, 0, JP2_Memory_Default_Free, 0));
    JP2_Cache* cache = nullptr;
    ASSERT_EQ(0, JP2_Cache_New(&cache, m, nullptr, JP2_Cache_Style_Memory, 1024, nullptr));
    // Three passes in reverse coding order: entry 2 is the first pass, entry 3 is 0.
    uint64_t const bytes[4] = {90, 40, 40, 0};
    float const slopes[4] = {0.5f, 0.0f, 3.0f, 0.0f};
    uint64_t written = 0;
    ASSERT_EQ(0, JP2_Cache_Write(cache, 0, sizeof(bytes), &written, reinterpret_cast<unsigned char const*>(bytes)));
    ASSERT_EQ(0, JP2_Cache_Write(cache, 64, sizeof(slopes), &written, reinterpret_cast<unsigned char const*>(slopes)));
    JP2_Rate* r = nullptr;
    ASSERT_EQ(0, JP2_Rate_New(&r, m, cache, 7, nullptr, 3, 0, 64));
    EXPECT_EQ(JP2_Rate_Get_Missing_Passes(r), 3u);
    EXPECT_EQ(JP2_Rate_Get_Delta_D(r), 3.0f);
    EXPECT_EQ(JP2_Rate_Get_Delta_R(r), 40u);
    EXPECT_EQ(JP2_Rate_Get_Pass_Bytes(r), 40u);   // the first pass: its bytes as they stand
    struct Step {
        uint64_t missing;
        float slope;
        uint64_t cumulative, pass_bytes;
    } const steps[] = {{2, 0.0f, 40, 0}, {1, 0.5f, 90, 50}, {0, 0.0f, 0, 0}};
    for (Step const& st : steps) {
        r->missing = st.missing;
        ASSERT_EQ(0, _JP2_Rate_Get_Deltas_From_Cache(r, cache));
        EXPECT_EQ(JP2_Rate_Get_Delta_D(r), st.slope) << st.missing;
        EXPECT_EQ(JP2_Rate_Get_Delta_R(r), st.cumulative) << st.missing;
        EXPECT_EQ(JP2_Rate_Get_Pass_Bytes(r), st.pass_bytes) << st.missing;
    }
    // A record over figures the cache does not hold is not made.
    JP2_Rate* bad = reinterpret_cast<JP2_Rate*>(1);
    EXPECT_NE(0, JP2_Rate_New(&bad, m, cache, 0, nullptr, 3, 4096, 8192));
    EXPECT_EQ(bad, nullptr);
    JP2_Rate a{}, b{};
    a.slope = 2;
    b.slope = 1;
    EXPECT_EQ(-1, _JP2_Rate_List_Compare(&a, &b));
    EXPECT_EQ(1, _JP2_Rate_List_Compare(&b, &a));
    EXPECT_EQ(0, _JP2_Rate_List_Compare(&a, &a));
    JP2_Rate_Delete(&r, m);
    JP2_Cache_Delete(&cache);
    JP2_Memory_Delete(&m);
}

} // namespace
