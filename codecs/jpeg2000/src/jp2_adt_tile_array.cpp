/*
 * Manages the tile array of an image: it computes each tile's rectangle on the reference grid,
 * looks up progression changes, and allocates and frees the per-tile arrays and work buffer. The
 * array is created from the image's size fields, after which resolution-to-block arrays and work
 * buffers come and go tile by tile. The image mirrors the work buffer of the tile that allocated
 * last, so the functions that replace or free a buffer also keep the image's pointers in step.
 */
#include "jpeg2000/jp2_adt_tile_array.h"

#include "jpeg2000/jp2_adt_component_array.h"
#include "jpeg2000/jp2_adt_image.h"
#include "jpeg2000/jp2_common.h"
#include "jpeg2000/jp2_memory.h"

uint64_t JP2_Tile_Get_Num_Changes(JP2_Image const* pImage, JP2_Tile const* pTile)
{
    return pTile->change_count + pImage->main_change_count;
}

JP2_Progression_Change const* JP2_Tile_Get_Change(JP2_Image const* pImage, JP2_Tile const* pTile, uint64_t index)
{
    // The tile's own changes come first and the main header's follow. With two tile changes, index
    // 3 is main_changes[1]. The index must be below JP2_Tile_Get_Num_Changes; it is not checked
    // here.
    if (index < pTile->change_count)
        return &pTile->changes[index];
    return &pImage->main_changes[index - pTile->change_count];
}

int64_t JP2_Tile_Array_New(JP2_Tile** ppTiles, JP2_Memory* pMemory, JP2_Image const* pImage, JP2_Comp_Params const*)
{
    // The encoder's per-tile values (progression, layers, transform, SOP and EPH, rate
    // mode and quality, per-layer budgets) come from its compression parameters once they
    // exist; a decoder passes none and the COD readers fill the tile-wide fields.
    auto* pTiles = static_cast<JP2_Tile*>(JP2_Memory_Alloc_Cleared(pMemory, pImage->number_of_tiles, sizeof(JP2_Tile)));
    *ppTiles = pTiles;
    if (!pTiles)
        return JP2_Error_Failure_Malloc;
    auto const max = [](uint64_t a, uint64_t b) { return a > b ? a : b; };
    auto const min = [](uint64_t a, uint64_t b) { return a < b ? a : b; };
    for (uint64_t i = 0; i < pImage->number_of_tiles; ++i) {
        JP2_Tile& t = pTiles[i];
        // Tiles are numbered row by row, so p is the column and q the row.
        uint64_t const p = i % pImage->tiles_across;
        uint64_t const q = i / pImage->tiles_across;
        // Clips the nominal tile to the image area. With XTOsiz 0, XTsiz 256, XOsiz 100 and Xsiz
        // 600, the first column spans 100 to 256 and the third 512 to 600.
        t.tx0 = max(pImage->XTOsiz + p * pImage->XTsiz, pImage->XOsiz);
        t.tx1 = min(pImage->XTOsiz + (p + 1) * pImage->XTsiz, pImage->Xsiz);
        t.ty0 = max(pImage->YTOsiz + q * pImage->YTsiz, pImage->YOsiz);
        t.ty1 = min(pImage->YTOsiz + (q + 1) * pImage->YTsiz, pImage->Ysiz);
    }
    return 0;
}

int64_t JP2_Tile_Array_Delete(JP2_Tile** ppTiles, JP2_Memory* pMemory, JP2_Image const* pImage)
{
    JP2_Tile* pTiles = *ppTiles;
    int64_t result = 0;
    // number_of_tiles must still be the value the array was allocated with.
    for (uint64_t i = 0; i < pImage->number_of_tiles; ++i) {
        JP2_Tile& t = pTiles[i];
        if (t.changes && (result = JP2_Memory_Free(pMemory, &t.changes)) != 0)
            return result;
        JP2_Packed_Header_Slots_Free(&t.ppt, pMemory);
    }
    if (pTiles[0].layer_budgets && (result = JP2_Memory_Free(pMemory, &pTiles[0].layer_budgets)) != 0)
        return result;
    return JP2_Memory_Free(pMemory, ppTiles);
}

int64_t JP2_Tile_Allocate_Resolution_to_Block_Arrays(JP2_Tile* pTiles, JP2_Memory* pMemory, JP2_Image const* pImage,
                                                     uint64_t tile)
{
    JP2_Tile& t = pTiles[tile];
    int64_t result = 0;
    // Arrays from an earlier call are released first, so the function can be called again for the
    // same tile.
    if (t.arrays_present && (result = JP2_Tile_Free_Resolution_to_Block_Arrays(pTiles, pMemory, pImage, tile)) != 0)
        return result;
    t.arrays_present = 0;
    for (uint64_t c = 0; c < pImage->Csiz; ++c)
        if ((result = JP2_Component_Allocate_Resolution_to_Block_Arrays(t.components, pMemory, pImage, tile, c)) != 0)
            return result;
    // Set only after every component succeeded; a failure part way returns with the flag at 0.
    t.arrays_present = 1;
    return 0;
}

int64_t JP2_Tile_Free_Resolution_to_Block_Arrays(JP2_Tile* pTiles, JP2_Memory* pMemory, JP2_Image const* pImage,
                                                 uint64_t tile)
{
    JP2_Tile& t = pTiles[tile];
    for (uint64_t c = 0; c < pImage->Csiz; ++c) {
        int64_t const result = JP2_Component_Free_Resolution_to_Block_Arrays(t.components, pMemory, c);
        if (result != 0)
            return result;
    }
    t.arrays_present = 0;
    return 0;
}

// Replaces the tile's work buffer with a cleared one sized for blocks of up to max_width by
// max_height, and points the image at it. The tile keeps ownership, the image only borrows.
int64_t JP2_Tile_Allocate_Work_Buffer(JP2_Tile* pTiles, JP2_Memory* pMemory, JP2_Image* pImage, uint64_t tile,
                                      uint64_t max_width, uint64_t max_height)
{
    JP2_Tile& t = pTiles[tile];
    if (t.work_buffer) {
        int64_t const result = JP2_Memory_Free(pMemory, &t.work_buffer);
        if (result != 0)
            return result;
    }
    // The height is counted in stripes of four rows, rounded up, with two extra columns and two
    // extra stripes. For 64 by 64 this gives 66 * 18 = 1188 units of 32 bytes, 38016 bytes in all.
    // When both sizes are 0, four units keep the buffer from being empty.
    uint64_t const b = max_width == 0 && max_height == 0 ? 4 : (max_width + 2) * ((max_height + 3) / 4 + 2);
    t.work_buffer = static_cast<uint8_t*>(JP2_Memory_Alloc_Cleared(pMemory, b, 32));
    pImage->work_start = t.work_buffer;
    // The previous buffer is already gone, so the image must not keep pointers into it.
    if (!t.work_buffer) {
        pImage->work_decoder = nullptr;
        pImage->work_encoder = nullptr;
        pImage->work_size = 0;
        return JP2_Error_Failure_Malloc;
    }
    pImage->work_decoder = t.work_buffer + 4;
    // The encoder pointer starts at the middle of the buffer: byte 19008 of 38016 in the 64 by 64
    // case.
    pImage->work_encoder = t.work_buffer + 16 * b;
    pImage->work_size = 32 * b;
    return 0;
}

int64_t JP2_Tile_Free_Band_Buffers(JP2_Tile* pTiles, JP2_Memory* pMemory, JP2_Image* pImage, uint64_t tile)
{
    // The band buffers of the tile's resolutions are released here as well once they exist
    // (they come with the band buffer module); the work buffer is the tile's own.
    JP2_Tile& t = pTiles[tile];
    if (!t.work_buffer)
        return 0;
    // Another tile may have allocated since; the image then points at that tile's buffer and its
    // pointers have to stay.
    if (pImage->work_start == t.work_buffer) {
        pImage->work_start = nullptr;
        pImage->work_decoder = nullptr;
        pImage->work_encoder = nullptr;
        pImage->work_size = 0;
    }
    return JP2_Memory_Free(pMemory, &t.work_buffer);
}
