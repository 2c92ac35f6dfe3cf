// Dequantisation: step sizes of the precinct-bands from the QCD and QCC values, and the
// reconstruction of a decoded code-block in place.
#pragma once

#include <cstdint>

struct JP2_Image;
struct JP2_Band;
struct JP2_Component;

// M_b of band k of resolution r from the component's exponents and guard bits.
int64_t JP2_Dequant_Band_Bit_Planes(JP2_Component const* pComponent, uint64_t resolution, uint64_t band);
int64_t JP2_Dequant_Calculate_Step_Sizes(JP2_Image* pImage, uint64_t tile);
// The block is the address of the first coefficient word of the code-block work area
// (pairs of state and coefficient words, stripes of four rows, border columns and stripes).
int64_t JP2_Dequant_Block(JP2_Band const* pBand, uint64_t width, uint64_t height, void* block, bool quantised,
                          uint64_t roi_shift, bool fixed_point);
