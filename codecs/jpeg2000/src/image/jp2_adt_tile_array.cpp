/*
 * Builds the tile array from the image's tile grid and manages what a tile holds while it is being
 * coded: the arrays from resolutions down to blocks, the band buffers and one work buffer. The
 * block arrays come first, since the band buffers hang on the resolutions. Freeing the band
 * buffers can park the work buffer in the image as a spare, which the next tile takes if it is
 * large enough. The image's work pointers refer to the buffer of the tile that allocated last.
 */
#include "jpeg2000/image/jp2_adt_tile_array.h"

#include "jpeg2000/image/jp2_adt_band_buffer.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"

#include <cstring>

uint64_t JP2_Tile_Get_Num_Changes(JP2_Image const* pImage, JP2_Tile const* pTile)
{
    return pTile->change_count + pImage->main_change_count;
}

JP2_Progression_Change const* JP2_Tile_Get_Change(JP2_Image const* pImage, JP2_Tile const* pTile, uint64_t index)
{
    // Tile entries come before the image-wide ones: with 2 in the tile and 3 in the image, index 3
    // is main_changes[1]. The index must be below JP2_Tile_Get_Num_Changes.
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
        uint64_t const p = i % pImage->tiles_across;
        uint64_t const q = i / pImage->tiles_across;
        // Tiles are clipped to the image area. With XTOsiz = 0, XTsiz = 256, XOsiz = 10 and Xsiz =
        // 600, column 0 covers 10 to 256 and column 2 covers 512 to 600.
        t.tx0 = max(pImage->XTOsiz + p * pImage->XTsiz, pImage->XOsiz);
        t.tx1 = min(pImage->XTOsiz + (p + 1) * pImage->XTsiz, pImage->Xsiz);
        t.ty0 = max(pImage->YTOsiz + q * pImage->YTsiz, pImage->YOsiz);
        t.ty1 = min(pImage->YTOsiz + (q + 1) * pImage->YTsiz, pImage->Ysiz);
    }
    return 0;
}

// The block arrays and band buffers are not released here and must go first, while the tiles that
// lead to them still exist.
int64_t JP2_Tile_Array_Delete(JP2_Tile** ppTiles, JP2_Memory* pMemory, JP2_Image const* pImage)
{
    JP2_Tile* pTiles = *ppTiles;
    int64_t result = 0;
    for (uint64_t i = 0; i < pImage->number_of_tiles; ++i) {
        JP2_Tile& t = pTiles[i];
        if (t.changes && (result = JP2_Memory_Free(pMemory, &t.changes)) != 0)
            return result;
        JP2_Packed_Header_Slots_Free(&t.ppt, pMemory);
    }
    // Tile 0 holds the start of the layer budgets, so they are freed once and not per tile.
    if (pTiles[0].layer_budgets && (result = JP2_Memory_Free(pMemory, &pTiles[0].layer_budgets)) != 0)
        return result;
    return JP2_Memory_Free(pMemory, ppTiles);
}

int64_t JP2_Tile_Allocate_Resolution_to_Block_Arrays(JP2_Tile* pTiles, JP2_Memory* pMemory, JP2_Image const* pImage,
                                                     uint64_t tile)
{
    JP2_Tile& t = pTiles[tile];
    int64_t result = 0;
    if (t.arrays_present && (result = JP2_Tile_Free_Resolution_to_Block_Arrays(pTiles, pMemory, pImage, tile)) != 0)
        return result;
    t.arrays_present = 0;
    for (uint64_t c = 0; c < pImage->Csiz; ++c)
        if ((result = JP2_Component_Allocate_Resolution_to_Block_Arrays(t.components, pMemory, pImage, tile, c)) != 0) {
            // What the failing component and those before it hold goes back at once: the
            // tile does not count as having arrays, so nothing else would free them.
            JP2_Tile_Free_Resolution_to_Block_Arrays(pTiles, pMemory, pImage, tile);
            return result;
        }
    // Set only once every component has its arrays, so the flag does not stand for a partial set.
    t.arrays_present = 1;
    return 0;
}

int64_t JP2_Tile_Free_Resolution_to_Block_Arrays(JP2_Tile* pTiles, JP2_Memory* pMemory, JP2_Image const* pImage,
                                                 uint64_t tile)
{
    JP2_Tile& t = pTiles[tile];
    for (uint64_t c = 0; t.components && c < pImage->Csiz; ++c) {
        int64_t const result = JP2_Component_Free_Resolution_to_Block_Arrays(t.components, pMemory, c);
        if (result != 0)
            return result;
    }
    t.arrays_present = 0;
    return 0;
}

int64_t JP2_Tile_Allocate_Work_Buffer(JP2_Tile* pTiles, JP2_Memory* pMemory, JP2_Image* pImage, uint64_t tile,
                                      uint64_t max_width, uint64_t max_height)
{
    JP2_Tile& t = pTiles[tile];
    if (t.work_buffer) {
        int64_t const result = JP2_Memory_Free(pMemory, &t.work_buffer);
        if (result != 0)
            return result;
    }
    // b counts 32-byte units: the width plus 2, times the rows in groups of four plus 2. A 64 by
    // 64 block gives 66 * 18 = 1188 units, or 38016 bytes; with no blocks at all, 4 units keep the
    // buffer from being empty.
    uint64_t const b = max_width == 0 && max_height == 0 ? 4 : (max_width + 2) * ((max_height + 3) / 4 + 2);
    // The limit on b is tested before 32 * b is formed, which could otherwise wrap and make a
    // small spare look sufficient.
    if (pImage->spare_work && b <= UINT64_MAX / 32 && pImage->spare_work_bytes >= 32 * b) {
        t.work_buffer = pImage->spare_work;
        pImage->spare_work = nullptr;
        // A reused spare still holds old data, while a fresh allocation comes cleared.
        std::memset(t.work_buffer, 0, 32 * b);
    } else {
        t.work_buffer = static_cast<uint8_t*>(JP2_Memory_Alloc_Cleared(pMemory, b, 32));
    }
    t.work_bytes = t.work_buffer ? 32 * b : 0;
    pImage->work_start = t.work_buffer;
    // Clearing the image's pointers keeps them from referring to the buffer of an earlier tile.
    if (!t.work_buffer) {
        pImage->work_decoder = nullptr;
        pImage->work_encoder = nullptr;
        pImage->work_size = 0;
        return JP2_Error_Failure_Malloc;
    }
    pImage->work_decoder = t.work_buffer + 4;
    pImage->work_encoder = t.work_buffer + 16 * b;
    pImage->work_size = 32 * b;
    return 0;
}

int64_t JP2_Tile_Allocate_Band_Buffers(JP2_Tile* pTiles, JP2_Memory* pMemory, JP2_Image* pImage, uint64_t tile)
{
    JP2_Tile& t = pTiles[tile];
    uint64_t max_width = 0;
    uint64_t max_height = 0;
    for (uint64_t c = 0; c < pImage->Csiz; ++c) {
        JP2_Component& comp = t.components[c];
        if (!comp.resolutions)
            continue;
        // The 9-7 scaling by K of every level above a resolution, in single precision.
        float gain = 1.0f;
        // Resolutions above levels_processed get no band buffers.
        uint64_t const top = comp.levels_processed < comp.NL ? comp.levels_processed : comp.NL;
        // Runs from the top resolution down to 0, because a band's gain is built from the levels
        // above it. With three resolutions larger than one sample both ways, the gains are 1,
        // about 1.513 and about 2.290.
        for (uint64_t r = top + 1; r-- > 0;) {
            JP2_Resolution& res = comp.resolutions[r];
            for (uint64_t k = 0; k < res.number_of_bands; ++k) {
                // Buffers made before a failure stay attached; JP2_Tile_Free_Band_Buffers can
                // still find them, as it skips empty places.
                int64_t const result = JP2_Band_Buffer_New(&res.band_buffers[k], pMemory, pImage, tile, c, r, gain, k);
                if (result != 0)
                    return result;
                uint64_t const w = JP2_Band_Buffer_Get_Max_Block_Width(res.band_buffers[k]);
                uint64_t const h = JP2_Band_Buffer_Get_Max_Block_Height(res.band_buffers[k]);
                max_width = w > max_width ? w : max_width;
                max_height = h > max_height ? h : max_height;
            }
            // A direction of at most one sample adds no factor.
            if (res.trx1 - res.trx0 > 1)
                gain *= 1.2301741f;
            if (res.try1 - res.try0 > 1)
                gain *= 1.2301741f;
        }
    }
    return JP2_Tile_Allocate_Work_Buffer(pTiles, pMemory, pImage, tile, max_width, max_height);
}

int64_t JP2_Tile_Free_Band_Buffers(JP2_Tile* pTiles, JP2_Memory* pMemory, JP2_Image* pImage, uint64_t tile)
{
    JP2_Tile& t = pTiles[tile];
    for (uint64_t c = 0; t.components && c < pImage->Csiz; ++c) {
        JP2_Component& comp = t.components[c];
        for (uint64_t r = 0; comp.resolutions && r <= comp.NL; ++r) {
            for (JP2_Band_Buffer*& buffer : comp.resolutions[r].band_buffers) {
                if (!buffer)
                    continue;
                int64_t const result = JP2_Band_Buffer_Delete(&buffer, pMemory, pTiles);
                if (result != 0)
                    return result;
            }
        }
    }
    if (!t.work_buffer)
        return 0;
    // Another tile may have allocated since; its pointers in the image must survive.
    if (pImage->work_start == t.work_buffer) {
        pImage->work_start = nullptr;
        pImage->work_decoder = nullptr;
        pImage->work_encoder = nullptr;
        pImage->work_size = 0;
    }
    if (!pImage->spare_work || pImage->spare_work_bytes < t.work_bytes) {
        // Keeps the larger of the two for the next tile.
        if (pImage->spare_work) {
            int64_t const result = JP2_Memory_Free(pMemory, &pImage->spare_work);
            if (result != 0)
                return result;
        }
        // Ownership moves to the image, so the tile's pointer is cleared to keep the buffer from
        // being freed twice.
        pImage->spare_work = t.work_buffer;
        pImage->spare_work_bytes = t.work_bytes;
        t.work_buffer = nullptr;
        t.work_bytes = 0;
        return 0;
    }
    t.work_bytes = 0;
    return JP2_Memory_Free(pMemory, &t.work_buffer);
}
