// Precinct-bands: the part of one sub-band lying in one precinct, with its code-block grid,
// its tag trees and its quantisation.
#pragma once

#include "jpeg2000/core/jp2_tag_tree.h"

#include <cstdint>

struct JP2_Memory;
struct JP2_Resolution;
struct JP2_Precinct;
struct JP2_Block_Array;

enum : uint64_t {
    JP2_Band_LL = 0,
    JP2_Band_HL = 1,
    JP2_Band_LH = 2,
    JP2_Band_HH = 3,
};

struct JP2_Band {
    uint64_t blocks_across;
    uint64_t blocks_down;
    int64_t bit_planes;          // M_b
    uint64_t converted;          // encoder: coded planes turned into missing planes
    int64_t* inclusion;          // per code-block: first layer of inclusion
    int64_t* zero_bit_planes;    // per code-block
    JP2_Block_Array* blocks;     // null without code-blocks
    uint64_t x0, y0, x1, y1;     // in sub-band coordinates
    uint64_t grid_x0, grid_y0;   // origin of the code-block grid
    JP2_Tag_Tree inclusion_tree;
    JP2_Tag_Tree zero_tree;
    float distortion_weight;
    float step;
    float scaled_step;
    int64_t fixed_step;          // step × 2^26
    int64_t scaled_fixed_step;
    uint64_t type;               // LL, HL, LH or HH
};

int64_t JP2_Band_Array_New(JP2_Band** ppBands, JP2_Memory* pMemory, JP2_Resolution const* pResolution,
                           JP2_Precinct const* pPrecinct);
int64_t JP2_Band_Array_Delete(JP2_Band** ppBands, JP2_Memory* pMemory);
