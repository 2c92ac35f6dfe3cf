// The resolution levels of a tile-component.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Image;
struct JP2_Precinct;
struct JP2_Band_Buffer;

struct JP2_Resolution {
    uint64_t PPx, PPy;
    uint64_t precincts_across, precincts_down;
    uint64_t xcb, ycb;                      // code-block exponents in this resolution
    uint64_t precinct_width, precinct_height; // on the reference grid
    uint64_t trx0, try0, trx1, try1;
    uint64_t band_x0[4], band_y0[4], band_x1[4], band_y1[4]; // by band type
    uint64_t number_of_bands;
    JP2_Band_Buffer* band_buffers[3];
    uint64_t precinct_cursor;
    JP2_Precinct* precincts;
    uint64_t level;                         // r
};

int64_t JP2_Resolution_Array_New(JP2_Resolution** ppResolutions, JP2_Memory* pMemory, JP2_Image const* pImage,
                                 uint64_t tile, uint64_t component);
int64_t JP2_Resolution_Array_Delete(JP2_Resolution** ppResolutions, JP2_Memory* pMemory);
