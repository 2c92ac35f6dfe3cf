/*
 * Creates, checks and deletes the decompression handle, and drives the reading of tile-parts.
 * Creation sizes the image by the component count taken from the codestream; deletion works from
 * the per-tile arrays back to the handle block. Reading goes from one tile-part to the next: the
 * header names the tile and the end position, the tile's arrays are set up when first needed, and
 * the function for the current progression order reads the packets. How far a tile has come in its
 * list of progression changes is kept in the tile, so a later tile-part goes on from there.
 */
#include "jpeg2000/jp2d_decomp.h"

#include "jpeg2000/jp2_adt_cache.h"
#include "jpeg2000/jp2_adt_component_array.h"
#include "jpeg2000/jp2_adt_image.h"
#include "jpeg2000/jp2_adt_tile_array.h"
#include "jpeg2000/jp2_common.h"
#include "jpeg2000/jp2_markers.h"
#include "jpeg2000/jp2_memory.h"
#include "jpeg2000/jp2_progression.h"
#include "jpeg2000/jp2c_compress.h"
#include "jpeg2000/jp2d_codestream.h"
#include "jpeg2000/jp2d_progression.h"
#include "jpeg2000/jp2d_quant.h"

int64_t JP2_Decomp_New(JP2_Decomp_Handle** ppHandle, JP2_Cache* pCache, JP2_Read_Data* pRead, JP2_Read_Bits* pBits,
                       JP2_Memory* pMemory)
{
    *ppHandle = nullptr;
    uint64_t components = 0;
    // Asked before anything is allocated, so a failure here leaves nothing to free and the
    // caller's handle null.
    int64_t result = JP2_Codestream_Get_Number_Components(pCache, &components);
    if (result != 0)
        return result;
    // The output stage's format record and the scaling record join this block when the
    // memory plan of the decompression functions carves it.
    auto* pHandle = static_cast<JP2_Decomp_Handle*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_Decomp_Handle)));
    if (!pHandle)
        return JP2_Error_Failure_Malloc;
    pHandle->magic = JP2_Decomp_Magic;
    pHandle->memory = pMemory;
    pHandle->cache = pCache;
    pHandle->read = pRead;
    pHandle->bits = pBits;
    // The caller's pointer is still null at this point. On failure the block is given back here
    // and the caller has nothing to release.
    if ((result = JP2_Image_New(&pHandle->image, pMemory, components)) != 0) {
        JP2_Memory_Free(pMemory, &pHandle);
        return result;
    }
    JP2_File_Marker_Init(&pHandle->markers);
    *ppHandle = pHandle;
    return 0;
}

int64_t JP2_Decomp_Delete(JP2_Decomp_Handle** ppHandle)
{
    JP2_Decomp_Handle* pHandle = *ppHandle;
    // Kept in a local because the last call frees the very block that holds this pointer.
    JP2_Memory* pMemory = pHandle->memory;
    JP2_Image* pImage = pHandle->image;
    int64_t result = 0;
    // The per-tile arrays are reached through the tile array and that through the image, so the
    // order of freeing runs from the inside out. A failure returns at once, with the handle and
    // its magic still in place.
    if (pImage && pImage->tiles) {
        for (uint64_t t = 0; t < pImage->number_of_tiles; ++t) {
            JP2_Tile* pTile = &pImage->tiles[t];
            if (!pTile->components)
                continue;
            if ((result = JP2_Tile_Free_Resolution_to_Block_Arrays(pImage->tiles, pMemory, pImage, t)) != 0 ||
                (result = JP2_Tile_Free_Band_Buffers(pImage->tiles, pMemory, pImage, t)) != 0 ||
                (result = JP2_Component_Array_Delete(&pTile->components, pMemory)) != 0)
                return result;
        }
        if ((result = JP2_Tile_Array_Delete(&pImage->tiles, pMemory, pImage)) != 0)
            return result;
    }
    if (pImage && (result = JP2_Image_Delete(&pHandle->image, pMemory)) != 0)
        return result;
    if ((result = JP2_File_Marker_Free(&pHandle->markers, pMemory)) != 0)
        return result;
    // Cleared first, so the block no longer carries the value JP2_Decomp_Check_Handle looks for
    // when it goes back to the memory object.
    pHandle->magic = 0;
    return JP2_Memory_Free(pMemory, ppHandle);
}

int64_t JP2_Decomp_Check_Handle(JP2_Decomp_Handle const* pHandle)
{
    if (!pHandle || pHandle->magic != JP2_Decomp_Magic)
        return JP2_Error_Invalid_Handle;
    return 0;
}

uint16_t JP2_Decomp_Get_Output_Component_Index(JP2_Decomp_Handle const* pHandle)
{
    return pHandle->output_component;
}

int64_t JP2_Decomp_Set_Output_Component_Index(JP2_Decomp_Handle* pHandle, uint16_t index)
{
    pHandle->output_component = index;
    return 0;
}

// Leaves in *pNext where the next tile-part starts, or 0 when no header could be read. The end is
// reported for tiles that are not decoded too, so the caller can step over them.
int64_t JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(JP2_Decomp_Handle* pHandle, uint64_t position,
                                                            uint64_t* pNext)
{
    JP2_Image* pImage = pHandle->image;
    *pNext = 0;
    uint64_t end = 0;
    uint64_t tile = 0;
    // A tile-part header that cannot be read ends the reading of tile-parts, not the decoding.
    if (JP2_Codestream_Read_Tile_Header(pHandle, &end, position, &tile) != 0)
        return 0;
    *pNext = end;
    JP2_Tile* pTile = &pImage->tiles[tile];
    if (!pTile->decode)
        return 0;
    int64_t result = 0;
    // Tiles that are not decoded have returned by now and cost no arrays. The step sizes are
    // calculated together with the arrays.
    if (!pTile->arrays_present) {
        if ((result = JP2_Tile_Allocate_Resolution_to_Block_Arrays(pImage->tiles, pHandle->memory, pImage, tile)) != 0)
            return result;
        JP2_Dequant_Calculate_Step_Sizes(pImage, tile);
    }
    for (;;) {
        // Reduced-resolution decoding leaves out the packets of the levels it drops, in the
        // orders whose resolutions come first.
        uint64_t levels = pImage->max_levels;
        // With max_levels 5 and at most 3 levels processed, n becomes 4 and resolutions 0 to 3 are
        // read. LRCP with several layers keeps the full count, because there the packets of
        // dropped resolutions lie between those of the layers wanted.
        if (pTile->progression == JP2_Progression_RLCP || pTile->progression == JP2_Progression_RPCL ||
            (pTile->progression == JP2_Progression_LRCP && pTile->layers == 1)) {
            levels = 0;
            for (uint64_t c = 0; c < pImage->Csiz; ++c)
                if (pTile->components[c].levels_processed > levels)
                    levels = pTile->components[c].levels_processed;
        }
        uint64_t const n = levels + 1;
        JP2_Prog_Clear_Cursors(pImage, pTile);
        uint64_t order = pTile->progression;
        uint64_t const changes = JP2_Tile_Get_Num_Changes(pImage, pTile);
        // The volume's ends are exclusive and cut to what the tile has: an REpoc of 33 with n = 6
        // gives 6.
        if (pTile->change_current < changes) {
            JP2_Progression_Change const* change = JP2_Tile_Get_Change(pImage, pTile, pTile->change_current);
            pTile->volume_resolution_start = change->RSpoc;
            pTile->volume_component_end = change->CEpoc < pImage->Csiz ? change->CEpoc : pImage->Csiz;
            pTile->volume_layer_end = change->LYEpoc < pTile->layers ? change->LYEpoc : pTile->layers;
            pTile->volume_component_start = change->CSpoc;
            pTile->volume_resolution_end = change->REpoc < n ? change->REpoc : n;
            order = change->Ppoc;
        } else {
            pTile->volume_resolution_start = 0;
            pTile->volume_component_end = pImage->Csiz;
            pTile->volume_layer_end = pTile->layers;
            pTile->volume_component_start = 0;
            pTile->volume_resolution_end = n;
        }
        uint64_t finished = 0;
        switch (order) {
        case JP2_Progression_LRCP: JP2_Prog_Decomp_LRCP(pHandle, &finished, tile); break;
        case JP2_Progression_RLCP: JP2_Prog_Decomp_RLCP(pHandle, &finished, tile); break;
        case JP2_Progression_RPCL: JP2_Prog_Decomp_RPCL(pHandle, &finished, tile); break;
        case JP2_Progression_PCRL: JP2_Prog_Decomp_PCRL(pHandle, &finished, tile); break;
        case JP2_Progression_CPRL: JP2_Prog_Decomp_CPRL(pHandle, &finished, tile); break;
        default: return JP2_Error_Fatal;
        }
        // An unfinished volume keeps change_current, so the tile's next tile-part takes up the
        // same change. With 3 changes the index runs 0, 1, 2 and stops there, inside the list.
        if (!finished || changes == 0 || pTile->change_current + 1 >= changes)
            break;
        ++pTile->change_current;
    }
    return 0;
}

int64_t JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(JP2_Decomp_Handle* pHandle, uint64_t position)
{
    for (;;) {
        uint64_t next = 0;
        int64_t const result = JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(pHandle, position, &next);
        if (result != 0)
            return result;
        uint16_t marker = 0;
        // Data that breaks off after a tile-part ends the reading with 0, just as an EOC marker
        // does, so what was read so far can still be decoded.
        if (next == 0 || JP2_Cache_Read_UShort(pHandle->cache, next, &marker) != 0 || marker == JP2_Marker_EOC)
            return 0;
        position = next;
    }
}
