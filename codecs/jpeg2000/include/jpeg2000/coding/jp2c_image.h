// The encoder's stages around the block coder, in the order the compression driver runs
// them: the image once (parameter check, structures, main header, tile budgets), then per
// tile its opening (caches, layer budgets, wavelets, band buffers, rate list) and its end
// (layers, packet headers, tile header, packets), and the end of the codestream.
#pragma once

#include <cstdint>

struct JP2_Comp_Handle;

// Checks and completes the compression parameters.
int64_t JP2_Comp_Check_Parameters(JP2_Comp_Handle* pHandle);
int64_t JP2_Comp_Image_Initialise(JP2_Comp_Handle* pHandle);
// Splits a target size among the tiles (target-size mode only), given the bytes written
// before the first tile.
int64_t JP2_Comp_Distribute_Bytes_Among_Tiles(JP2_Comp_Handle* pHandle, uint64_t written);
int64_t JP2_Comp_Image_Tile_Initialise(JP2_Comp_Handle* pHandle, uint64_t tile);
// Splits the tile's budget among its quality layers.
int64_t JP2_Comp_Distribute_Bytes_Among_Layers(JP2_Comp_Handle* pHandle, uint64_t tile);
int64_t JP2_Comp_Image_Tile_Finish(JP2_Comp_Handle* pHandle, uint64_t tile);
// Frees what tile t holds while it is coded; the first failure of a deletion is returned.
int64_t JP2_Comp_Image_Tile_Release(JP2_Comp_Handle* pHandle, uint64_t tile);
int64_t JP2_Comp_Image_Finish(JP2_Comp_Handle* pHandle);
