// Quantisation on the encoding side: per tile, the exponents and mantissas of every
// sub-band of every tile-component, the magnitude bit-planes and quantiser factor of each
// precinct-band, and the distortion weights by which rate control ranks coding passes.
#pragma once

#include <cstdint>

struct JP2_Image;
struct JP2_Component;

// What the compression parameters give the quantiser.
struct JP2_Quant_Settings {
    uint64_t quality = 100;      // V, 1 to 100
    uint64_t target_size = 0;    // D in bytes
    uint64_t rate_mode = 0;      // 0 neither, 1 quality, 2 target size
    uint64_t colour_space = 10;  // of the input
};

// Sub-band gain, l2 norm and the norm weighted for the component transform of band k of
// resolution r of component c.
void _JP2_Quant_Comp_Get_Gain_and_Norms(bool mct, JP2_Component const* pComponents, uint64_t c, uint64_t r,
                                        uint64_t k, float* pGain, float* pNorm, float* pWeighted);
// The visual weight of band k (0 HL, 1 LH, 2 HH) of resolution r of component c, 1 where
// no weighting applies.
float JP2_Quant_Visual_Weight(uint64_t mode, bool mct, uint64_t c, uint64_t NL, uint64_t r, uint64_t k);
// Fills the tile's components and precinct-bands; the image record gives the visual
// weighting mode, the restrained-rate switch and the count of regions of interest.
void JP2_Quant_Comp_Init(JP2_Image* pImage, uint64_t tile, JP2_Quant_Settings const* pSettings, float base_step);
