/*
 * Decodes the packets of one tile in a given progression order and locates each code-block's bytes
 * in the codestream. The five entry points differ just in the order they pass to a shared driver,
 * which hands JP2_Prog_Walk a visitor to call for packet positions. The visitor stores the
 * position in the tile's position fields, and the packet decoder reads it back from there. Between
 * packets the tile's header_position and body_position carry the read state, so packets have to be
 * decoded in codestream order. With packed headers the two positions move separately; otherwise
 * they move together.
 */
#include "jpeg2000/coding/jp2d_progression.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_markers.h"
#include "jpeg2000/core/jp2_packet.h"
#include "jpeg2000/core/jp2_progression.h"
#include "jpeg2000/core/jp2_read_bits.h"
#include "jpeg2000/coding/jp2d_decomp.h"

namespace {

// State shared by the visits of one walk. The visitor adds to total through the packet decoder,
// and the driver moves it to the tile once the walk has returned.
struct _JP2_Decomp_Walk {
    JP2_Decomp_Handle* handle;
    uint64_t tile;
    uint64_t total;
    int64_t error;
};

// Whether the tile-part's packet data is used up: the header source has an end, or, for
// a tile-part that runs to the end of the codestream, EOC stands where the next packet would.
bool _JP2_Data_Ended(JP2_Decomp_Handle* pHandle, JP2_Tile const* pTile)
{
    // With packed headers the position is measured in the packed header data, so an end of 0 there
    // means that no headers are left. For headers in the tile data, an end of 0 means that the end
    // is not known. In that case a failed read counts as the end too.
    if (pTile->header_end != 0 || pTile->header_source != JP2_Header_Source_Data)
        return pTile->header_position >= pTile->header_end;
    uint16_t marker = 0;
    return JP2_Cache_Read_UShort(pHandle->cache, pTile->body_position, &marker) != 0 || marker == JP2_Marker_EOC;
}

// Returns 0 to go on, 1 when the tile-part's data has run out, or the error code of the packet
// decoder. A packet already read is passed over before the end test, so a walk begun again for a
// later tile-part gets past the earlier packets without needing data.
int64_t _JP2_Decomp_Visit(void* context, uint64_t layer, uint64_t component, uint64_t resolution, uint64_t precinct)
{
    auto* w = static_cast<_JP2_Decomp_Walk*>(context);
    JP2_Tile* pTile = &w->handle->image->tiles[w->tile];
    JP2_Precinct const* pPrecinct = &pTile->components[component].resolutions[resolution].precincts[precinct];
    // Packets read before (an earlier tile-part or progression volume) and precincts
    // without packets take no data.
    if (pPrecinct->empty || JP2_Precinct_Array_Get_Processed(pPrecinct, layer))
        return 0;
    if (_JP2_Data_Ended(w->handle, pTile))
        return 1;
    // The packet decoder takes no layer, component, resolution or precinct arguments; it reads
    // these four fields, so they must be set before the call.
    pTile->position_layer = static_cast<uint16_t>(layer);
    pTile->position_component = static_cast<uint16_t>(component);
    pTile->position_resolution = static_cast<uint8_t>(resolution);
    pTile->position_precinct = precinct;
    uint64_t const bands = pTile->components[component].resolutions[resolution].number_of_bands;
    int64_t const result = _JP2_Prog_Decomp_Packet(w->handle, bands, &w->total, w->tile);
    if (result != 0) {
        w->error = result;
        return result;
    }
    return 0;
}

int64_t _JP2_Prog_Decomp(JP2_Decomp_Handle* pHandle, uint64_t* pFinished, uint64_t tile, uint64_t order)
{
    JP2_Tile* pTile = &pHandle->image->tiles[tile];
    // The bounds come from the tile's current progression volume, so its volume fields must be set
    // before the driver is called.
    JP2_Prog_Bounds const bounds{pTile->volume_layer_end, pTile->volume_resolution_start, pTile->volume_resolution_end,
                                 pTile->volume_component_start, pTile->volume_component_end};
    _JP2_Decomp_Walk w{pHandle, tile, 0, 0};
    int64_t const result = JP2_Prog_Walk(pHandle->image, pTile, order, &bounds, _JP2_Decomp_Visit, &w, pFinished);
    // Added whatever the result, so the packets decoded before a stop or an error are still
    // counted.
    pTile->located_bytes += w.total;
    return result;
}

} // namespace

// Like the four entry points after it, returns what the walk returned: pFinished goes to
// JP2_Prog_Walk untouched, and any stop code from the visitor has to be told apart by the caller.
int64_t JP2_Prog_Decomp_LRCP(JP2_Decomp_Handle* pHandle, uint64_t* pFinished, uint64_t tile)
{
    return _JP2_Prog_Decomp(pHandle, pFinished, tile, JP2_Progression_LRCP);
}

int64_t JP2_Prog_Decomp_RLCP(JP2_Decomp_Handle* pHandle, uint64_t* pFinished, uint64_t tile)
{
    return _JP2_Prog_Decomp(pHandle, pFinished, tile, JP2_Progression_RLCP);
}

int64_t JP2_Prog_Decomp_RPCL(JP2_Decomp_Handle* pHandle, uint64_t* pFinished, uint64_t tile)
{
    return _JP2_Prog_Decomp(pHandle, pFinished, tile, JP2_Progression_RPCL);
}

int64_t JP2_Prog_Decomp_PCRL(JP2_Decomp_Handle* pHandle, uint64_t* pFinished, uint64_t tile)
{
    return _JP2_Prog_Decomp(pHandle, pFinished, tile, JP2_Progression_PCRL);
}

int64_t JP2_Prog_Decomp_CPRL(JP2_Decomp_Handle* pHandle, uint64_t* pFinished, uint64_t tile)
{
    return _JP2_Prog_Decomp(pHandle, pFinished, tile, JP2_Progression_CPRL);
}

// Decodes the header of the packet at the tile's stored position, then gives each code-block of
// its bands a body position and length for this layer. No body bytes are read here. A packet
// already marked as processed returns 0 and moves nothing.
int64_t _JP2_Prog_Decomp_Packet(JP2_Decomp_Handle* pHandle, uint64_t bands, uint64_t* pTotal, uint64_t tile)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Tile* pTile = &pImage->tiles[tile];
    uint64_t const layer = pTile->position_layer;
    JP2_Component const* pComponent = &pTile->components[pTile->position_component];
    JP2_Precinct* pPrecinct = &pComponent->resolutions[pTile->position_resolution].precincts[pTile->position_precinct];
    if (JP2_Precinct_Array_Get_Processed(pPrecinct, layer))
        return 0;
    bool const packed = pTile->header_source != JP2_Header_Source_Data;
    JP2_Read_Bits* pBits = pHandle->bits;
    // The source is chosen before the position is set, since header_position counts within
    // whichever source holds the headers. The null case returns the reader to the tile data after
    // a tile with packed headers.
    JP2_Read_Bits_Set_Packed_Source(pBits, pTile->header_source == JP2_Header_Source_PPM   ? &pImage->ppm
                                           : pTile->header_source == JP2_Header_Source_PPT ? &pTile->ppt
                                                                                           : nullptr);
    int64_t result = JP2_Read_Bits_Set_Position(pBits, pTile->header_position);
    if (result != 0)
        return result;
    // Keeps where this layer's packet header starts, before decoding moves the position past it.
    pPrecinct->header_positions[layer] = pTile->header_position;
    result = JP2_Packet_Decode_Header(pPrecinct, pHandle->memory, bands, layer, pComponent->style_termination,
                                      pComponent->style_bypass, pTile->sop, pTile->eph, pTile->layers, pBits,
                                      pComponent->roi_shift);
    if (result != 0)
        return result;
    // Marked after the header has decoded without error, so a failed packet stays unprocessed and
    // the tile's header_position still points at its start.
    JP2_Precinct_Array_Set_Processed(pPrecinct, layer);
    pTile->header_position = JP2_Read_Bits_Get_Position(pBits);
    // Without packed headers the body follows directly on the header just read.
    uint64_t body = pTile->header_position;
    if (packed) {
        body = pTile->body_position;
        uint16_t marker = 0;
        // An SOP segment, six bytes long, stays in the tile data even when the headers are packed
        // elsewhere. It may be left out although the tile allows it, so the marker is looked for
        // before it is skipped.
        if (pTile->sop && JP2_Cache_Read_UShort(pHandle->cache, body, &marker) == 0 && marker == JP2_Marker_SOP)
            body += 6;
    }
    uint64_t const end = pTile->tile_part_end;
    for (uint64_t k = 0; k < bands; ++k) {
        JP2_Block_Array* pBlocks = pPrecinct->bands[k].blocks;
        if (!pBlocks)
            continue;
        for (uint64_t i = 0; i < pBlocks->count; ++i) {
            uint64_t const length = JP2_Block_Array_Get_Code_Length(pBlocks, i, layer);
            JP2_Block_Array_Set_Code_Position(pBlocks, i, layer, body);
            // A code-block's bytes lie in its tile-part: what a header claims beyond its
            // end belongs to the next tile-part.
            if (end != 0) {
                // With end 1000, body 990 and a length of 25, room is 10 and the block keeps 10
                // bytes. Body then becomes 1015, so a following block has room 0 and any length it
                // claims is cut to 0.
                uint64_t const room = body < end ? end - body : 0;
                if (length > room)
                    JP2_Block_Array_Set_Code_Length(pBlocks, i, layer, room);
            }
            // Position and total advance by the length the header claims, not by the shortened
            // one.
            body += length;
            *pTotal += length;
        }
    }
    // Packed headers have their own cursor, already moved past this header, so just the body
    // moves. Otherwise the next header starts where this body ends.
    if (packed)
        pTile->body_position = body;
    else
        pTile->header_position = pTile->body_position = body;
    return 0;
}
