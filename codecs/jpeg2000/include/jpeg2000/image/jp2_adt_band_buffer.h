// Band buffers: one row of code-blocks of one sub-band of one resolution of one
// tile-component, between the wavelet transform (one line of the band at a time) and the
// block coders (whole code-blocks). The decoder decodes a row of code-blocks when the
// transform asks for its first line, and only the code-blocks that meet the decode window.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Image;
struct JP2_Tile;
struct JP2_Component;
struct JP2_Resolution;
struct JP2_Decomp_Handle;
struct JP2_Comp_Handle;

struct JP2_Band_Buffer {
    void* samples;                 // rows × stride samples of 2 or 4 bytes
    uint64_t precinct_row;
    uint64_t block_row;            // within the precinct-bands of the precinct row
    uint64_t row_decoded;
    uint64_t line_width;
    uint64_t rows_in_block_row;
    uint64_t max_block_width;
    uint64_t max_block_height;     // a multiple of 4
    uint64_t blocks_across;
    uint64_t stride;               // samples per buffered line
    uint64_t band_bottom;
    uint64_t first_row;
    uint64_t current_row;
    uint64_t line_in_block_row;
    uint64_t zero_filled;
    uint64_t window_left, window_right, window_top, window_bottom;  // band coordinates, widened by 5
    uint64_t first_window_precinct_row, first_window_block_row, first_window_skip, first_window_y0;
    uint64_t tile, component, resolution, band;
    JP2_Tile* pTile;
    JP2_Component* pComponent;
    JP2_Resolution* pResolution;
    float gain;
    uint8_t const* context_table;
    uint64_t sample_size;          // 2 (16-bit lines) or 4
    int64_t reference_count;
};

// The synthesis gain of the band's coefficients: the 9-7 scaling by K of the levels above
// it, folded into the dequantisation, from the gain g of its resolution.
float JP2_Band_Buffer_Gain(bool reversible, uint64_t resolution, uint64_t band, bool wide, bool tall, float g);

int64_t JP2_Band_Buffer_New(JP2_Band_Buffer** ppBuffer, JP2_Memory* pMemory, JP2_Image* pImage, uint64_t tile,
                            uint64_t component, uint64_t resolution, float gain, uint64_t band);
int64_t JP2_Band_Buffer_Add_Ref(JP2_Band_Buffer* pBuffer);
int64_t JP2_Band_Buffer_Delete(JP2_Band_Buffer** ppBuffer, JP2_Memory* pMemory, JP2_Tile* pTiles);
uint64_t JP2_Band_Buffer_Get_Max_Block_Width(JP2_Band_Buffer const* pBuffer);
uint64_t JP2_Band_Buffer_Get_Max_Block_Height(JP2_Band_Buffer const* pBuffer);
uint64_t JP2_Band_Buffer_Get_Decode_Left(JP2_Band_Buffer const* pBuffer);
uint64_t JP2_Band_Buffer_Get_Decode_Right(JP2_Band_Buffer const* pBuffer);
// The next line of the band (null when the band has none there); *pSkipped (when given)
// is 1 when the line lies outside the window rows.
int64_t JP2_Band_Buffer_Get_Next_Line(JP2_Band_Buffer* pBuffer, JP2_Decomp_Handle* pHandle, void** ppLine,
                                      uint64_t* pSkipped);
