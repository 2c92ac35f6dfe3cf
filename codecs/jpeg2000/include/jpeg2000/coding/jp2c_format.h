// The compressor's coding parameters and the steps between the caller's description of the
// image and the transform: the reference grid search, the division into tiles with one set
// of parameters per tile, the formatting of each input row, and the layout of the handle
// block and of the row buffers.
#pragma once

#include "jpeg2000/image/jp2_adt_component_array.h"

#include <cstdint>

struct JP2_Comp_Handle;
struct JP2_Wavelet_Comp;

// Coding parameters of one tile-component.
struct JP2_Comp_Comp_Params {
    uint8_t xcb, ycb, style, levels, quant, guard;
    uint64_t filter;   // 1 reversible 5-3, 0 irreversible 9-7
    uint8_t ppx[JP2_Max_Levels + 1];
    uint8_t ppy[JP2_Max_Levels + 1];
};

// Coding parameters of one tile.
struct JP2_Comp_Tile_Params {
    uint8_t markers;
    uint8_t progression;
    uint64_t layers;
};

// What the colour of the output says: the primary code, the alternative one (10 when there
// is none), whether the default Lab parameters apply, and whether the first three components
// go through the multiple component transform (set by the parameter check).
struct JP2_Color_Settings {
    uint64_t colour_space;
    uint64_t alternative;
    uint64_t default_lab;
    uint64_t mct;
};

struct JP2_Coding_Parameters {
    // Per tile: tile[t] and comp[t] (the tile's components). Tile 0's records sit in the
    // handle block; those of tiles 1 and up, with both pointer tables, in tile_block while
    // there is more than one tile.
    JP2_Comp_Tile_Params** tile;
    JP2_Comp_Comp_Params** comp;
    uint64_t tiles;
    void* tile_block;
    JP2_Comp_Tile_Params** tile0_tile_table;
    JP2_Comp_Comp_Params** tile0_comp_table;
    // Per component, for the whole image.
    uint64_t* width;
    uint64_t* height;
    uint64_t* is_signed;
    uint64_t target_size, quality, rate_mode;   // rate mode 0 lossless, 1 quality, 2 size
    uint64_t byte_order, host_order;
    JP2_Color_Settings colour;
    uint64_t tlm, high_precision, visual, alternative;
    int64_t (*input)(unsigned char* buffer, uint16_t component, uint64_t row, uint64_t column, uint64_t count,
                     uint64_t parameter);
    uint64_t input_parameter;
    int64_t (*write)(unsigned char const* data, uint64_t offset, uint64_t count, uint64_t parameter);
    uint64_t write_parameter;
    uint64_t finished;
    // The row buffers, in one block: the input row handed to the input callback, the
    // formatted row, and under the transform the formatted rows of components 0 to 2.
    void* row_block;
    unsigned char* input_row;
    int32_t* rows[4];
    // Scratch of the packet headers of a tile (the block output buffer).
    unsigned char* header_buffer;
};

inline JP2_Comp_Comp_Params& JP2_Coding_Comp(JP2_Coding_Parameters* p, uint64_t tile, uint64_t component)
{
    return p->comp[tile][component];
}

int64_t JP2_Format_SetGrid(JP2_Comp_Handle* pHandle);
int64_t JP2_Format_SetTiles(JP2_Comp_Handle* pHandle);
// Formats the row now in the input row buffer for tile-component (t, c) (depth, sign, level
// shift, the component transform) and hands it to the component's wavelet object. Rows
// come top to bottom per component; the row number is not used.
int64_t JP2_Format_Comp(JP2_Comp_Handle* pHandle, uint64_t tile, uint64_t component, uint64_t row,
                        JP2_Wavelet_Comp** wavelets);

// The parameter record with the tables of tile 0, and its defaults.
int64_t JP2_Format_Comp_Get_Initial_Requirements(uint64_t* pSize, uint64_t components);
int64_t JP2_Format_Comp_Set_Initial_Memory(JP2_Comp_Handle* pHandle, unsigned char* block, uint64_t* pUsed,
                                           uint64_t components);
// The row buffers, laid out in one block when compression starts.
int64_t JP2_Format_Comp_Get_Main_Requirements(JP2_Comp_Handle* pHandle, uint64_t* pSize);
int64_t JP2_Format_Comp_Set_Main_Memory(JP2_Comp_Handle* pHandle, unsigned char* block, uint64_t* pUsed);
// Releases the extra block of the per-tile tables (tile 0 keeps its values).
void JP2_Format_Comp_Release_Tiles(JP2_Comp_Handle* pHandle);

// The handle block: the handle's fixed part and the parameter record behind it.
int64_t JP2_Memory_Comp_Get_Initial_Requirements(uint64_t* pSize, uint64_t components);
// Lays out the parameter record behind the handle with the defaults, marks the handle live
// and fills the distortion tables.
int64_t JP2_Memory_Comp_Set_Initial_Memory(JP2_Comp_Handle* pHandle, uint64_t size, uint64_t components);
int64_t JP2_Memory_Comp_Get_Main_Requirements(JP2_Comp_Handle* pHandle, uint64_t* pSize);
int64_t JP2_Memory_Comp_Set_Main_Memory(JP2_Comp_Handle* pHandle, unsigned char* block, uint64_t* pUsed);
