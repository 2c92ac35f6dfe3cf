// The code-block decoder and block dequantisation against code-blocks coded by
// opj_compress: with no decomposition the coefficients are the samples less 2^(B-1).
#include "jp2_test_util.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_ebcot_decoder.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/coding/jp2d_quant.h"

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace jp2_test;

// One component of unsigned samples, row by row, width * height of them. MakePicture keeps each
// sample below 2^bits, which Pgm relies on when it writes one or two bytes per sample.
struct Picture {
    uint64_t width = 0, height = 0, bits = 8;
    std::vector<uint32_t> samples;
};

// Smooth areas, edges and noise, so that every context and pass kind is used.
Picture MakePicture(uint64_t width, uint64_t height, uint64_t bits, unsigned seed)
{
    Picture p{width, height, bits, std::vector<uint32_t>(width * height)};
    // The output of mt19937 for a given seed is fixed by the C++ standard, so a failing picture
    // can be made again from its size, depth and seed.
    std::mt19937 random(seed);
    uint32_t const max = (1u << bits) - 1;
    for (uint64_t y = 0; y < height; ++y) {
        for (uint64_t x = 0; x < width; ++x) {
            double v;
            if (x < width / 3)
                v = (x * 5 + y * 3) % 97 / 97.0;                  // gradients
            else if (x < 2 * width / 3)
                v = ((x / 8 + y / 8) % 2) ? 0.9 : 0.1;            // blocks with edges
            else
                v = (random() % 1000) / 1000.0;                   // noise
            // The flat rows are 3, 20, 37 and so on, and run across all three areas. The noise
            // value has been drawn by then, so these rows do not shift the random sequence.
            if (y % 17 == 3)
                v = 0.5;                                           // flat rows
            // Adding 0.5 rounds to nearest. On a flat row of 8 bits 0.5 * 255 + 0.5 gives 128,
            // which is the coefficient 0 once 2^7 is taken off; 16 bits give 32768 and again 0.
            p.samples[y * width + x] = static_cast<uint32_t>(v * max + 0.5) & max;
        }
    }
    return p;
}

std::string Pgm(Picture const& p)
{
    std::string s = "P5\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n" +
                    std::to_string((1u << p.bits) - 1) + "\n";
    for (uint32_t v : p.samples) {
        // A PGM whose maximum is above 255 stores two bytes per sample, the high byte first.
        if (p.bits > 8)
            s.push_back(static_cast<char>(v >> 8));
        s.push_back(static_cast<char>(v));
    }
    return s;
}

// Coefficients of every code-block of the tile's resolution 0, decoded into an image.
struct Decoded {
    // Zero, or the result of the last precinct in which a code-block failed: a failure ends that
    // precinct's loop but not the loop over precincts.
    int64_t error = 0;
    // Row by row in the width of the component, relative to its own origin.
    std::vector<int64_t> coefficients;
    uint64_t blocks = 0;
};

// Decodes the first band of resolution 0 of tile 0, component 0. The packets must have been read
// before, since the code-block bytes are found through the block arrays. The values are copied
// out, so the result outlives the buffers freed at the end.
Decoded DecodeResolution0(Decoder& d)
{
    Decoded out;
    JP2_Image* image = d.Image();
    JP2_Tile* tile = &image->tiles[0];
    JP2_Component const& comp = tile->components[0];
    JP2_Resolution const& res = comp.resolutions[0];
    uint64_t const width = comp.width;
    // No 32-bit coefficient can equal INT64_MIN, so a sample that no code-block covered shows up
    // as wrong in ExpectExact instead of passing as zero.
    out.coefficients.assign(width * comp.height, INT64_MIN);
    EXPECT_EQ(0, AllocateWorkBuffer(image, d.memory, 0));
    for (uint64_t p = 0; p < res.precincts_across * res.precincts_down; ++p) {
        JP2_Band& band = res.precincts[p].bands[0];
        // A band without code-blocks in this precinct has no block array.
        if (!band.blocks)
            continue;
        for (uint64_t i = 0; i < band.blocks->count; ++i) {
            uint64_t x0, y0, w, h;
            JP2_Block_Array_Get_Position(band.blocks, i, &x0, &y0, &w, &h);
            int64_t const result = JP2_EBCOT_Decode_Block(image, &comp, &band, i, image->context_ll_lh, tile->layers,
                                                          d.memory, d.cache);
            if (result != 0) {
                out.error = result;
                break;
            }
            ++out.blocks;
            for (uint64_t y = 0; y < h; ++y) {
                for (uint64_t x = 0; x < w; ++x) {
                    // The work buffer holds pairs of 32-bit words in stripes of four rows, column
                    // after column, with a border of one column on each side and one stripe above.
                    // For w = 32, x = 0, y = 5 the pair is ((1 + 1) * 34 + 0 + 1) * 4 + 1 = 277.
                    uint64_t const pair = ((y / 4 + 1) * (w + 2) + x + 1) * 4 + y % 4;
                    int32_t v;
                    // The coefficient is the second word of the 8-byte pair, hence the 4. It must
                    // be copied before the next code-block is decoded into the same buffer.
                    std::memcpy(&v, image->work_start + pair * 8 + 4, 4);
                    // Block positions are in the coordinates of the tile-component, so its origin
                    // is taken off to index the image.
                    out.coefficients[(y0 + y - comp.tcy0) * width + (x0 + x - comp.tcx0)] = v;
                }
            }
        }
    }
    JP2_Tile_Free_Band_Buffers(image->tiles, d.memory, image, 0);
    return out;
}

struct Tier1Test : testing::Test {
    std::string dir;
    // A skip in SetUp keeps the test body from running, so no test here gets as far as Compress
    // without the tool.
    void SetUp() override
    {
        if (!vorlex_test::HaveTool("opj_compress"))
            GTEST_SKIP() << "opj_compress (libopenjp2-tools) is not installed";
        dir = vorlex_test::NewScratchFolder("jp2tier1");
    }

    // Codes the picture with a single resolution (-n 1), which means no wavelet step, and returns
    // the raw codestream. Unless the options ask for lossy rates the coding is lossless.
    std::string Compress(Picture const& picture, std::string const& options)
    {
        std::string const in = dir + "/in.pgm";
        std::string const out = dir + "/out.j2k";
        vorlex_test::WriteFile(in, Pgm(picture));
        // Without this a run that fails could leave the codestream of the previous picture to be
        // read back as if it were the new one.
        std::remove(out.c_str());
        int status = 0;
        std::string const log = vorlex_test::RunCommand("opj_compress -i " + vorlex_test::ShellQuote(in) + " -o " +
                                                            vorlex_test::ShellQuote(out) + " -n 1 " + options + " 2>&1",
                                                        &status);
        // ASSERT_EQ returns without a value and so cannot be used in a function that returns a
        // string; callers check the result themselves.
        EXPECT_EQ(0, status) << log;
        return vorlex_test::ReadFile(out);
    }

    // Codes, reads and decodes the picture and compares each coefficient with its sample. A failed
    // assertion leaves only this function, so the loops in the tests go on to the next style.
    void ExpectExact(Picture const& picture, std::string const& options)
    {
        SCOPED_TRACE(options + ", " + std::to_string(picture.bits) + " bits");
        std::string const cs = Compress(picture, options);
        ASSERT_FALSE(cs.empty());
        Decoder d;
        ASSERT_EQ(0, d.Open(cs));
        d.DecodeAllTiles();
        ASSERT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(d.handle, d.first_tile_part));
        Decoded const decoded = DecodeResolution0(d);
        ASSERT_EQ(0, decoded.error);
        // The level shift of unsigned samples: with 8 bits, sample 0 becomes −128 and sample 255
        // becomes 127.
        int64_t const shift = int64_t(1) << (picture.bits - 1);
        // Mismatches are counted and reported once, since a decoder error tends to spoil thousands
        // of coefficients.
        uint64_t wrong = 0;
        for (uint64_t i = 0; i < picture.samples.size(); ++i)
            wrong += decoded.coefficients[i] != int64_t(picture.samples[i]) - shift;
        EXPECT_EQ(0u, wrong) << "of " << picture.samples.size() << " coefficients in " << decoded.blocks << " code-blocks";
    }
};

TEST_F(Tier1Test, EveryCodeBlockStyle)
{
    // Neither height is a multiple of four (45 = 11 * 4 + 1, 37 = 9 * 4 + 1), so the last stripe
    // of the picture is a single row. With 32 × 32 code-blocks the 67 × 45 picture has 3 × 2 of
    // them, most cut short at the right or lower edge.
    Picture const eight = MakePicture(67, 45, 8, 1);
    Picture const sixteen = MakePicture(45, 37, 16, 2);
    // The style is a set of six flags, so 0 to 63 covers each combination.
    for (int style = 0; style < 64; ++style) {
        ExpectExact(eight, "-M " + std::to_string(style) + " -b 32,32");
        ExpectExact(sixteen, "-M " + std::to_string(style));
    }
}

TEST_F(Tier1Test, LayersAndRegionsOfInterest)
{
    Picture const eight = MakePicture(67, 45, 8, 3);
    // Style 38 is 2 + 4 + 32 and 63 sets all six flags. The last rate of 1 makes the final layer
    // lossless, so the result must still be exact after four layers have been joined.
    for (int style : {0, 1, 4, 5, 8, 38, 63}) {
        ExpectExact(eight, "-M " + std::to_string(style) + " -r 60,20,8,1 -b 16,16");
        ExpectExact(eight, "-M " + std::to_string(style) + " -ROI c=0,U=6");
    }
    Picture const sixteen = MakePicture(45, 37, 16, 4);
    ExpectExact(sixteen, "-M 1 -r 20,5,1 -ROI c=0,U=9");
}

TEST_F(Tier1Test, TruncatedDataStopsWithoutError)
{
    Picture const eight = MakePicture(67, 45, 8, 5);
    for (int style : {0, 1, 4, 5, 32}) {
        std::string const cs = Compress(eight, "-M " + std::to_string(style) + " -b 64,64");
        Decoder full;
        ASSERT_EQ(0, full.Open(cs));
        full.DecodeAllTiles();
        ASSERT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(full.handle, full.first_tile_part));
        // The complete stream gives the reference against which each shortened one is measured.
        Decoded const whole = DecodeResolution0(full);
        // The first cut loses just the last byte of EOC; later ones go back 97 bytes at a time
        // while more than two thirds of the stream is left.
        for (uint64_t cut = cs.size() - 1; cut > cs.size() * 2 / 3; cut -= 97) {
            Decoder d;
            ASSERT_EQ(0, d.Open(cs.substr(0, cut)));
            d.DecodeAllTiles();
            ASSERT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(d.handle, d.first_tile_part));
            Decoded const part = DecodeResolution0(d);
            ASSERT_EQ(0, part.error) << cut;
            // What is decoded keeps the sign and stays within the magnitude's interval.
            for (uint64_t i = 0; i < whole.coefficients.size(); ++i) {
                int64_t const f = whole.coefficients[i], t = part.coefficients[i];
                // Passes that were cut off may leave a coefficient at zero, but one that became
                // significant has its sign already, and that sign must be the final one.
                ASSERT_TRUE(t == 0 || (t > 0) == (f > 0) || f == 0) << cut << " at " << i;
                // If the top bit of a magnitude is known and the rest is not, the value may lie
                // anywhere in that bit's interval. For f = 8 this is 8 to 15, below the bound of
                // 17; for f = 0 at most 1 is accepted.
                ASSERT_LE(t < 0 ? -t : t, 2 * (f < 0 ? -f : f) + 1) << cut << " at " << i;
            }
        }
    }
}

TEST_F(Tier1Test, CodeBlocksTheDecoderCannotHoldAreRefused)
{
    Picture const eight = MakePicture(20, 20, 8, 6);
    std::string const cs = Compress(eight, "-M 0");
    Decoder d;
    ASSERT_EQ(0, d.Open(cs));
    d.DecodeAllTiles();
    ASSERT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(d.handle, d.first_tile_part));
    JP2_Image* image = d.Image();
    // A copy, so that changing roi_shift below leaves the image's component alone. The band
    // reached through it is still the image's own, because the copy shares the resolution pointer.
    JP2_Component comp = image->tiles[0].components[0];
    JP2_Band& band = comp.resolutions[0].precincts[0].bands[0];
    // No work buffer yet.
    EXPECT_EQ(-100, JP2_EBCOT_Decode_Block(image, &comp, &band, 0, image->context_ll_lh, 1, d.memory, d.cache));
    // Room for a 4 × 4 code-block, while the one to decode is 20 × 20.
    ASSERT_EQ(0, JP2_Tile_Allocate_Work_Buffer(image->tiles, d.memory, image, 0, 4, 4));
    EXPECT_EQ(-100, JP2_EBCOT_Decode_Block(image, &comp, &band, 0, image->context_ll_lh, 1, d.memory, d.cache));
    ASSERT_EQ(0, JP2_Tile_Allocate_Work_Buffer(image->tiles, d.memory, image, 0, 64, 64));
    // A region-of-interest shift that puts planes above word bit 30.
    comp.roi_shift = static_cast<uint8_t>(31 - band.zero_bit_planes[0]);
    EXPECT_EQ(-19, JP2_EBCOT_Decode_Block(image, &comp, &band, 0, image->context_ll_lh, 1, d.memory, d.cache));
    // With the shift back at zero the same call succeeds, so the refusal above came from the shift
    // and not from the block or the buffer.
    comp.roi_shift = 0;
    EXPECT_EQ(0, JP2_EBCOT_Decode_Block(image, &comp, &band, 0, image->context_ll_lh, 1, d.memory, d.cache));
    // A code-block whose layers brought no bytes is not decoded: zeros.
    JP2_Block_Array_Set_Code_Length(band.blocks, 0, 0, 0);
    EXPECT_EQ(0, JP2_EBCOT_Decode_Block(image, &comp, &band, 0, image->context_ll_lh, 1, d.memory, d.cache));
    // The buffer still held the coefficients of the decode before. The range covers the borders
    // too: 20 + 2 columns, 20 / 4 + 2 stripes and 4 rows make 616 pairs.
    for (uint64_t pair = 0; pair < 22 * 7 * 4; ++pair) {
        int32_t v;
        std::memcpy(&v, image->work_start + pair * 8 + 4, 4);
        ASSERT_EQ(0, v);
    }
    JP2_Tile_Free_Band_Buffers(image->tiles, d.memory, image, 0);
}

// Dequantisation of single words.
struct DequantBlock {
    // The decoder's work buffer in small: 5 columns and 3 stripes, borders included, of 4 rows
    // with 2 words each, 120 words in all.
    std::vector<uint32_t> words = std::vector<uint32_t>((3 + 2) * 3 * 4 * 2, 0);  // width 3, one stripe
    // Points at the value word of the first border pair, not of sample (0, 0), which is word 49 of
    // the vector.
    uint32_t* First() { return words.data() + 1; }
    uint32_t& Word(uint64_t x, uint64_t y) { return words[(((y / 4 + 1) * 5 + x + 1) * 4 + y % 4) * 2 + 1]; }
};

TEST(Dequantisation, ReversibleWordsDropTheReconstructionBit)
{
    // The step sizes stay zero here, so a reversible path that multiplied by them would give zeros
    // and fail.
    JP2_Band band{};
    DequantBlock b;
    b.Word(0, 0) = 11;                       // 5 and the reconstruction bit
    b.Word(1, 0) = 0x80000000u | 7;          // −3
    b.Word(2, 1) = 0;
    // After the words come the choice of the irreversible path, the region-of-interest shift and
    // the choice of fixed point. Bit 31 of a word is the sign and bit 0 the reconstruction bit: 11
    // >> 1 = 5, and 7 >> 1 = 3 with the sign set gives −3.
    JP2_Dequant_Block(&band, 3, 2, b.First(), false, 0, false);
    EXPECT_EQ(5, int32_t(b.Word(0, 0)));
    EXPECT_EQ(-3, int32_t(b.Word(1, 0)));
    EXPECT_EQ(0, int32_t(b.Word(2, 1)));
}

TEST(Dequantisation, RegionOfInterestShiftsOnlyTheRegionsCoefficients)
{
    JP2_Band band{};
    DequantBlock b;
    uint64_t const s = 3;
    b.Word(0, 0) = 2 * 5 + 1;                // background magnitude 5 < 2^3 stays
    b.Word(1, 0) = 2 * 7 + 1;                // 2^3 − 1 stays
    // 2 * 48 + 1 = 97 loses its lowest bit to give 48, which is at least 2^3 and so is shifted
    // down to 6. The word below does the same with a sign: 64 >> 3 = 8, then −8.
    b.Word(2, 0) = (2 * (6u << s)) | 1;      // a region coefficient 6 << 3
    b.Word(0, 1) = 0x80000000u | (2 * (8u << s));
    JP2_Dequant_Block(&band, 3, 2, b.First(), false, s, false);
    EXPECT_EQ(5, int32_t(b.Word(0, 0)));
    EXPECT_EQ(7, int32_t(b.Word(1, 0)));
    EXPECT_EQ(6, int32_t(b.Word(2, 0)));
    EXPECT_EQ(-8, int32_t(b.Word(0, 1)));
    // A shift beyond the word leaves every coefficient alone.
    DequantBlock c;
    c.Word(0, 0) = 0x7FFFFFFFu;
    // In C++ a 32-bit word may not be shifted by 40, so a shift of this size has to be caught
    // before it is applied.
    JP2_Dequant_Block(&band, 3, 2, c.First(), false, 40, false);
    EXPECT_EQ(0x3FFFFFFF, int32_t(c.Word(0, 0)));
}

TEST(Dequantisation, IrreversibleWordsInFloatAndFixedPoint)
{
    JP2_Band band{};
    band.scaled_step = 0.25f;
    // The step with 26 fractional bits: 0.25 * 2^26 = 16777216.
    band.scaled_fixed_step = int64_t(0.25 * 67108864.0 + 0.5);
    DequantBlock f;
    // Unlike the reversible path, this one keeps the reconstruction bit: 7 stands for 3.5 in half
    // units, the middle of the interval from 3 to 4.
    f.Word(0, 0) = 2 * 3 + 1;
    f.Word(1, 0) = 0x80000000u | (2 * 2 + 1);
    JP2_Dequant_Block(&band, 3, 2, f.First(), true, 0, false);
    float v0, v1;
    // The float result replaces the integer in the same word. Copying the bytes reads it without
    // breaking the aliasing rules.
    std::memcpy(&v0, &f.Word(0, 0), 4);
    std::memcpy(&v1, &f.Word(1, 0), 4);
    EXPECT_FLOAT_EQ(7.0f * 0.25f * 65536.0f * 32768.0f, v0);
    EXPECT_FLOAT_EQ(-5.0f * 0.25f * 65536.0f * 32768.0f, v1);
    // The first block was converted in place, so the fixed-point path needs fresh words.
    DequantBlock x;
    x.Word(0, 0) = 2 * 3 + 1;
    x.Word(1, 0) = 0x80000000u | (2 * 2 + 1);
    JP2_Dequant_Block(&band, 3, 2, x.First(), true, 0, true);
    // 16777216 >> 16 is 256, so the results are 7 * 256 = 1792 and −5 * 256 = −1280. Both are
    // exact, and the rounding of the shift plays no part.
    EXPECT_EQ((7 * 16777216) >> 16, int32_t(x.Word(0, 0)));
    EXPECT_EQ((-5 * 16777216) >> 16, int32_t(x.Word(1, 0)));
}

TEST(Dequantisation, StepSizesOfTheBands)
{
    Picture const eight = MakePicture(8, 8, 8, 7);
    JP2_Memory* memory = NewMemory();
    JP2_Image* image = nullptr;
    ASSERT_EQ(0, JP2_Image_New(&image, memory, 1));
    image->Xsiz = image->Ysiz = image->XTsiz = image->YTsiz = 64;
    image->XRsiz[0] = image->YRsiz[0] = 1;
    ASSERT_EQ(0, JP2_Tile_Array_New(&image->tiles, memory, image, nullptr));
    ASSERT_EQ(0, JP2_Component_Array_New(&image->tiles[0].components, memory, image, 0, nullptr));
    JP2_Component& comp = image->tiles[0].components[0];
    // Two levels make three resolutions and 3 * 2 + 1 = 7 sub-bands, the count of the loop below.
    // Index 0 is LL, 1 to 3 belong to resolution 1 and 4 to 6 to resolution 2.
    comp.NL = 2;
    comp.xcb = comp.ycb = 4;
    comp.quant_style = 2;
    comp.guard_bits = 2;
    comp.qcd_precedence = 1;
    for (uint64_t i = 0; i < 7; ++i) {
        comp.exponents[i] = 4;
        comp.mantissas[i] = 1561;
    }
    image->tiles[0].layers = 1;
    ASSERT_EQ(0, JP2_Tile_Allocate_Resolution_to_Block_Arrays(image->tiles, memory, image, 0));
    JP2_Dequant_Calculate_Step_Sizes(image, 0);
    JP2_Band const& hh = comp.resolutions[2].precincts[0].bands[2];
    // (1 + 1561 / 2048) / 2^4 = 0.110137939453125. LL has the same exponent and mantissa but gets
    // a quarter of this step.
    EXPECT_EQ(0.110137939453125f, hh.step);
    // The product is the whole number 7391232, so the conversion loses nothing.
    EXPECT_EQ(int64_t(0.110137939453125 * 67108864.0), hh.fixed_step);
    // Exponent 4 plus 2 guard bits less 1.
    EXPECT_EQ(5, hh.bit_planes);
    JP2_Band const& ll = comp.resolutions[0].precincts[0].bands[0];
    EXPECT_EQ(0.110137939453125f / 4, ll.step);
    // The block arrays were sized from M_b: 3 × 5 − 2 passes, one segment per code-block.
    EXPECT_EQ(1u, hh.blocks->slots);
    // Derived quantisation: exponents drop by one per resolution.
    comp.quant_style = 1;
    comp.exponents[0] = 9;
    comp.mantissas[0] = 100;
    JP2_Dequant_Calculate_Step_Sizes(image, 0);
    // Only entry 0 was set; the call fills in the others. Index 4 opens resolution 2, so its
    // exponent is 9 − (4 − 1) / 3 = 8, while the mantissa is copied unchanged.
    EXPECT_EQ(8, comp.exponents[4]);
    EXPECT_EQ(100, comp.mantissas[6]);
    EXPECT_EQ(8 + 2 - 1, comp.resolutions[2].precincts[0].bands[0].bit_planes);
    // No quantisation: unit steps, M_b = ε + G − 1.
    comp.quant_style = 0;
    comp.exponents[1] = 9;
    JP2_Dequant_Calculate_Step_Sizes(image, 0);
    EXPECT_EQ(1.0f, comp.resolutions[1].precincts[0].bands[0].step);
    // 1.0 with 26 fractional bits.
    EXPECT_EQ(int64_t(1) << 26, comp.resolutions[1].precincts[0].bands[0].fixed_step);
    EXPECT_EQ(10, comp.resolutions[1].precincts[0].bands[0].bit_planes);
    // Freed from the innermost arrays outwards, as each level is reached through the one above it.
    // The memory object goes last because the other calls need it.
    JP2_Tile_Free_Resolution_to_Block_Arrays(image->tiles, memory, image, 0);
    JP2_Component_Array_Delete(&image->tiles[0].components, memory);
    JP2_Tile_Array_Delete(&image->tiles, memory, image);
    JP2_Image_Delete(&image, memory);
    JP2_Memory_Delete(&memory);
    (void)eight;
}

} // namespace
