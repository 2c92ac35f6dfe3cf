/*
 * Writes the packets of a tile to the output in one of five progression orders. Each public entry
 * passes its order number to a shared routine, which walks the tile with a callback; the callback
 * finds the precinct and hands it to the packet writer. That copies the packet header from one
 * cache and the code bytes of its blocks from another, so both caches must be filled beforehand. A
 * failed copy ends its packet at once and returns the error.
 */
#include "jpeg2000/coding/jp2c_progression.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_data.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_progression.h"
#include "jpeg2000/coding/jp2c_compress.h"

namespace {

constexpr uint64_t kChunk = 4096;

// Copies count bytes at the position of a cache to the end of the output; -100 when the
// cache holds fewer. With the first chunk, fix may rewrite its first bytes.
template <class Fix>
int64_t _JP2_Copy_To_Output(JP2_Comp_Handle* pHandle, JP2_Cache* pCache, uint64_t position, uint64_t count, Fix fix)
{
    unsigned char chunk[kChunk];
    bool first = true;
    // A count of 10000 goes as 4096, 4096 and 1808 bytes; a count of 0 writes nothing and does not
    // call fix. Chunks written before a failure are not taken back.
    while (count > 0) {
        uint64_t const want = count < kChunk ? count : kChunk;
        uint64_t got = 0;
        int64_t result = JP2_Cache_Read(pCache, position, want, &got, chunk);
        if (result != 0)
            return result;
        if (got != want)
            return JP2_Error_Fatal;
        if (first)
            fix(chunk, got);
        first = false;
        // highest_end is read anew for each chunk, because the output may have grown since the
        // last one.
        if ((result = JP2_Write_Comp_Array(pHandle->writer, chunk, pHandle->writer->highest_end, got)) != 0)
            return result;
        position += got;
        count -= got;
    }
    return 0;
}

// Reaches the callback as an untyped pointer. The object lives on the stack of _JP2_Prog_Comp, so
// it must not be kept after the walk.
struct _JP2_Comp_Walk {
    JP2_Comp_Handle* handle;
    uint64_t tile;
};

int64_t _JP2_Comp_Visit(void* context, uint64_t layer, uint64_t component, uint64_t resolution, uint64_t precinct)
{
    auto* w = static_cast<_JP2_Comp_Walk*>(context);
    JP2_Tile* pTile = &w->handle->image->tiles[w->tile];
    JP2_Resolution* pRes = &pTile->components[component].resolutions[resolution];
    return _JP2_Prog_Comp_Packet(w->handle, &pRes->precincts[precinct], pRes->number_of_bands, layer, w->tile);
}

int64_t _JP2_Prog_Comp(JP2_Comp_Handle* pHandle, uint64_t tile, uint64_t order)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Tile* pTile = &pImage->tiles[tile];
    uint64_t levels = 0;
    for (uint64_t c = 0; c < pImage->Csiz; ++c)
        if (pTile->components[c].NL > levels)
            levels = pTile->components[c].NL;
    // The resolution limit is one past the last, since NL levels give NL + 1 resolutions; the
    // component with the most levels sets it for the tile.
    JP2_Prog_Bounds const bounds{pTile->layers, 0, levels + 1, 0, pImage->Csiz};
    JP2_Prog_Clear_Cursors(pImage, pTile);
    _JP2_Comp_Walk w{pHandle, tile};
    uint64_t finished = 0;
    return JP2_Prog_Walk(pImage, pTile, order, &bounds, _JP2_Comp_Visit, &w, &finished);
}

} // namespace

// The order numbers 0 to 4 are those of the JPEG 2000 codestream, so they can't be renumbered
// freely.
int64_t JP2_Prog_Comp_LRCP(JP2_Comp_Handle* pHandle, uint64_t tile)
{
    return _JP2_Prog_Comp(pHandle, tile, 0);
}

int64_t JP2_Prog_Comp_RLCP(JP2_Comp_Handle* pHandle, uint64_t tile)
{
    return _JP2_Prog_Comp(pHandle, tile, 1);
}

int64_t JP2_Prog_Comp_RPCL(JP2_Comp_Handle* pHandle, uint64_t tile)
{
    return _JP2_Prog_Comp(pHandle, tile, 2);
}

int64_t JP2_Prog_Comp_PCRL(JP2_Comp_Handle* pHandle, uint64_t tile)
{
    return _JP2_Prog_Comp(pHandle, tile, 3);
}

int64_t JP2_Prog_Comp_CPRL(JP2_Comp_Handle* pHandle, uint64_t tile)
{
    return _JP2_Prog_Comp(pHandle, tile, 4);
}

int64_t _JP2_Prog_Comp_Packet(JP2_Comp_Handle* pHandle, JP2_Precinct* pPrecinct, uint64_t bands, uint64_t layer,
                              uint64_t tile)
{
    JP2_Tile* pTile = &pHandle->image->tiles[tile];
    uint64_t const header_length = pPrecinct->header_lengths[layer];
    if (header_length != 0) {
        // Nsop numbers the packets of the tile in the order they are written.
        int64_t const result = _JP2_Copy_To_Output(
            pHandle, pHandle->header_cache, pPrecinct->header_positions[layer], header_length,
            [&](unsigned char* bytes, uint64_t count) {
                // Six bytes are needed: the SOP marker 0xFF91, its length 4 and the two bytes of
                // Nsop. The counter lives in the tile, so it runs on from packet to packet and
                // wraps from 0xFFFF to 0; a header without the marker leaves it unchanged.
                if (pTile->sop && count > 5 && bytes[0] == 0xFF && bytes[1] == 0x91 && bytes[2] == 0x00 && bytes[3] == 0x04) {
                    bytes[4] = static_cast<unsigned char>(pTile->packet_sequence >> 8);
                    bytes[5] = static_cast<unsigned char>(pTile->packet_sequence);
                    pTile->packet_sequence = (pTile->packet_sequence + 1) & 0xFFFF;
                }
            });
        if (result != 0)
            return result;
    }
    // The body must keep the band and block order of the header, because a decoder splits it by
    // the lengths read there.
    for (uint64_t k = 0; k < bands; ++k) {
        JP2_Block_Array const* pBlocks = pPrecinct->bands[k].blocks;
        if (!pBlocks)
            continue;
        for (uint64_t i = 0; i < pBlocks->count; ++i) {
            uint64_t const length = JP2_Block_Array_Get_Code_Length(pBlocks, i, layer);
            if (length == 0)
                continue;
            // The layers of a block lie end to end in the cache: with lengths 40, 0 and 25 from
            // position 1000, layer 2 starts at 1040.
            uint64_t position = JP2_Block_Array_Get_Code_Position(pBlocks, i, 0);
            for (uint64_t l = 0; l < layer; ++l)
                position += JP2_Block_Array_Get_Code_Length(pBlocks, i, l);
            int64_t const result =
                _JP2_Copy_To_Output(pHandle, pHandle->block_cache, position, length, [](unsigned char*, uint64_t) {});
            if (result != 0)
                return result;
        }
    }
    return 0;
}
