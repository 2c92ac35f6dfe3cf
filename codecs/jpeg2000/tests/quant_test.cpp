// Quantisation: the encoder's exponents, mantissas, factors and distortion weights, the
// decoder's step sizes, and the reconstruction of code-block words with the region of
// interest down-shift.
#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/coding/jp2c_quant.h"
#include "jpeg2000/coding/jp2d_quant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One tile of one component with one precinct per resolution, built by hand.
struct OneComponent {
    JP2_Image image{};
    JP2_Tile tile{};
    JP2_Component comp{};
    std::vector<JP2_Resolution> resolutions;
    std::vector<JP2_Precinct> precincts;
    std::vector<JP2_Band> bands;
    int8_t precision = 8;

    OneComponent(uint8_t NL, uint8_t transform, uint8_t style, uint8_t guard_bits, int8_t depth)
    {
        precision = depth;
        image.Csiz = 1;
        image.precision = &precision;
        image.tiles = &tile;
        image.number_of_tiles = 1;
        tile.components = &comp;
        comp.NL = NL;
        comp.transform = transform;
        comp.quant_style = style;
        comp.guard_bits = guard_bits;
        comp.width = comp.height = 64;
        resolutions.resize(NL + 1);
        precincts.resize(NL + 1);
        bands.resize(3 * (NL + 1));
        for (uint64_t r = 0; r <= NL; ++r) {
            resolutions[r].precincts_across = resolutions[r].precincts_down = 1;
            resolutions[r].number_of_bands = r == 0 ? 1 : 3;
            resolutions[r].precincts = &precincts[r];
            precincts[r].bands = &bands[3 * r];
        }
        comp.resolutions = resolutions.data();
    }

    JP2_Band const& Band(uint64_t r, uint64_t k) const { return bands[3 * r + k]; }
};

TEST(EncoderQuantisation, ExpoundedStepsOfAnEightBitComponentAtQualityTen)
{
    OneComponent t(5, 0, 2, 2, 8);
    JP2_Quant_Settings settings;
    settings.quality = 10;
    settings.rate_mode = 1;
    JP2_Quant_Comp_Init(&t.image, 0, &settings, 1.0f);
    EXPECT_EQ(t.comp.exponents[0], 14);
    EXPECT_EQ(t.comp.mantissas[0], 1816);
    // Resolution 5 holds sub-bands 13 (HL), 14 (LH) and 15 (HH).
    EXPECT_EQ(t.comp.exponents[13], 4);
    EXPECT_EQ(t.comp.mantissas[13], 1665);
    EXPECT_EQ(t.comp.exponents[14], 4);
    EXPECT_EQ(t.comp.mantissas[14], 1665);
    EXPECT_EQ(t.comp.exponents[15], 4);
    EXPECT_EQ(t.comp.mantissas[15], 1561);
    EXPECT_EQ(t.Band(5, 2).bit_planes, 5);
    // The encoder's factor is the decoder's step times 2^32: 2^(34 - G - e) (1 + μ / 2048).
    EXPECT_FLOAT_EQ(t.Band(5, 2).step, std::ldexp(1.0f + 1561.0f / 2048.0f, 34 - 2 - 4));
    EXPECT_GT(t.Band(5, 2).distortion_weight, 0.0f);
}

TEST(EncoderQuantisation, DerivedAndUnquantisedStyles)
{
    // Derived: one exponent for LL, one less per resolution above.
    OneComponent d(3, 0, 1, 2, 8);
    JP2_Quant_Settings settings;
    JP2_Quant_Comp_Init(&d.image, 0, &settings, 1.0f);
    // 1 / 256 normalised: e = 8, μ = 0.
    EXPECT_EQ(d.comp.exponents[0], 8 + 3);
    EXPECT_EQ(d.comp.exponents[1], 8 + 3);
    EXPECT_EQ(d.comp.exponents[4], 8 + 3 - 1);
    EXPECT_EQ(d.comp.exponents[7], 8 + 3 - 2);
    EXPECT_EQ(d.comp.mantissas[7], 0);
    // A component of 7 bits or fewer takes the base step unscaled.
    OneComponent small(1, 0, 1, 2, 6);
    JP2_Quant_Comp_Init(&small.image, 0, &settings, 1.0f);
    EXPECT_EQ(small.comp.exponents[0], 1);
    // Reversible, unquantised: ε = B plus the band's gain in bits, the 9-7 gain stays B.
    OneComponent r(2, 1, 0, 1, 8);
    JP2_Quant_Comp_Init(&r.image, 0, &settings, 1.0f);
    EXPECT_EQ(r.comp.exponents[0], 8);
    EXPECT_EQ(r.comp.exponents[1], 9);
    EXPECT_EQ(r.comp.exponents[3], 10);
    EXPECT_EQ(r.Band(2, 2).bit_planes, 10 + 1 - 1);
    EXPECT_EQ(r.comp.range, 256u);
    OneComponent i(2, 0, 0, 1, 8);
    JP2_Quant_Comp_Init(&i.image, 0, &settings, 1.0f);
    EXPECT_EQ(i.comp.exponents[3], 8);
}

TEST(EncoderQuantisation, VisualWeightsCoverTheFiveFinestResolutions)
{
    // No table without a mode, and none for LL.
    EXPECT_EQ(JP2_Quant_Visual_Weight(0, false, 0, 5, 5, 0), 1.0f);
    EXPECT_EQ(JP2_Quant_Visual_Weight(1, false, 0, 5, 0, 0), 1.0f);
    // Grey at 1000: finest HL 0.560805, finest HH 0.284173.
    EXPECT_FLOAT_EQ(JP2_Quant_Visual_Weight(1, false, 0, 5, 5, 0), 0.560805f);
    EXPECT_FLOAT_EQ(JP2_Quant_Visual_Weight(1, false, 0, 5, 5, 2), 0.284173f);
    // With seven levels resolution 7 is the finest column and resolution 2 below the five.
    EXPECT_FLOAT_EQ(JP2_Quant_Visual_Weight(1, false, 0, 7, 7, 1), 0.560805f);
    EXPECT_EQ(JP2_Quant_Visual_Weight(5, false, 0, 7, 2, 1), 1.0f);
    // Luminance under the component transform; component 3 stays grey.
    EXPECT_FLOAT_EQ(JP2_Quant_Visual_Weight(1, true, 0, 5, 5, 0), 0.756353f);
    EXPECT_FLOAT_EQ(JP2_Quant_Visual_Weight(1, true, 3, 5, 5, 0), 0.560805f);
    // The inverse tables read each row backwards.
    EXPECT_FLOAT_EQ(JP2_Quant_Visual_Weight(8, true, 1, 5, 1, 2), 0.113786f);
}

TEST(DecoderQuantisation, ExpoundedStepOfAHighBand)
{
    OneComponent t(1, 0, 2, 2, 8);
    t.comp.exponents[3] = 4;
    t.comp.mantissas[3] = 1561;
    JP2_Dequant_Calculate_Step_Sizes(&t.image, 0);
    EXPECT_EQ(t.Band(1, 2).step, 0.110137939453125f);
    EXPECT_EQ(t.Band(1, 2).fixed_step, static_cast<int64_t>(0.110137939453125 * 67108864.0));
    EXPECT_EQ(t.Band(1, 2).bit_planes, 5);
}

// The work area of a 1 × 1 code-block: a border stripe, then one stripe of a border
// column, the sample's column and a border column; the sample's word opens its column.
struct Block {
    static constexpr uint64_t kWord = 3 * 32 + 32;
    std::vector<unsigned char> area = std::vector<unsigned char>(2 * 3 * 32, 0);
    void* First() { return area.data(); }
    void Set(uint32_t word) { std::memcpy(area.data() + kWord, &word, 4); }
    int32_t Integer() const
    {
        int32_t v;
        std::memcpy(&v, area.data() + kWord, 4);
        return v;
    }
};

TEST(DecoderQuantisation, RegionOfInterestShiftAndReconstruction)
{
    JP2_Band band{};
    band.scaled_step = 1.0f;
    band.scaled_fixed_step = 1 << 16;
    Block b;
    // The word holds twice the index: index 2^s - 1 (a background coefficient at its top
    // plane) stays, index 2^s belongs to the region and is shifted down.
    uint32_t const s = 4;
    b.Set(2 * ((1u << s) - 1) + 1);
    JP2_Dequant_Block(&band, 1, 1, b.First(), false, s, false);
    EXPECT_EQ(b.Integer(), (1 << s) - 1);
    b.Set(2 * (3u << s) + 1);
    JP2_Dequant_Block(&band, 1, 1, b.First(), false, s, false);
    EXPECT_EQ(b.Integer(), 3);
    // The sign is kept; the 5-3 reconstruction bit is dropped.
    b.Set(0x80000000u | (2 * 5 + 1));
    JP2_Dequant_Block(&band, 1, 1, b.First(), false, 0, false);
    EXPECT_EQ(b.Integer(), -5);
    // Fixed point: (σ m f) >> 16 in 32-bit two's complement.
    b.Set(0x80000000u | 6);
    JP2_Dequant_Block(&band, 1, 1, b.First(), true, 0, true);
    EXPECT_EQ(b.Integer(), -6);
}

} // namespace
