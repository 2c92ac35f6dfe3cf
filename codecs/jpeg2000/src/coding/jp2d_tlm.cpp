/*
 * Collects the TLM segments of the main header and uses them to reach tile-parts without scanning
 * the codestream. Each segment goes into the slot given by its own index, so segments may arrive
 * in any order and are still walked in index order. The walk adds up the recorded lengths to find
 * where each tile-part starts. The segments therefore have to be read before the walk begins.
 */
#include "jpeg2000/coding/jp2d_tlm.h"

#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2d_decomp.h"

// The cleared allocation leaves every slot empty, which the duplicate test and the delete function
// rely on. The memory object is kept for later allocations.
int64_t JP2_TLM_Marker_Array_New(JP2_TLM_Marker_Array** ppIndex, JP2_Memory* pMemory)
{
    auto* pIndex = static_cast<JP2_TLM_Marker_Array*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_TLM_Marker_Array)));
    *ppIndex = pIndex;
    if (!pIndex)
        return JP2_Error_Failure_Malloc;
    pIndex->memory = pMemory;
    return 0;
}

// Needs a non-null index. It stops at the first failed free and returns that error, with the
// remaining memory still held.
int64_t JP2_TLM_Marker_Array_Delete(JP2_TLM_Marker_Array** ppIndex)
{
    JP2_TLM_Marker_Array* pIndex = *ppIndex;
    // Fetched first, since the index that holds it is freed last.
    JP2_Memory* pMemory = pIndex->memory;
    for (JP2_TLM_Slot& slot : pIndex->slots) {
        int64_t result = 0;
        if (slot.tiles && (result = JP2_Memory_Free(pMemory, &slot.tiles)) != 0)
            return result;
        if (slot.lengths && (result = JP2_Memory_Free(pMemory, &slot.lengths)) != 0)
            return result;
    }
    return JP2_Memory_Free(pMemory, ppIndex);
}

// Here position is that of the segment's index byte, while length also counts the two-byte length
// field in front of it.
int64_t JP2_TLM_Marker_Array_Read_and_Add_Marker(JP2_TLM_Marker_Array* pIndex, JP2_Cache* pCache, uint64_t position,
                                                 uint64_t length)
{
    if (length < 6)
        return JP2_Error_Invalid_Stream;
    unsigned char ztlm = 0;
    unsigned char stlm = 0;
    if (JP2_Cache_Read_UChar(pCache, position, &ztlm) != 0 || JP2_Cache_Read_UChar(pCache, position + 1, &stlm) != 0)
        return JP2_Error_Failure_Read_Byte;
    JP2_TLM_Slot& slot = pIndex->slots[ztlm];
    // A second segment with an index already filled is rejected, not merged.
    if (slot.entries != 0 || slot.tiles)
        return JP2_Error_Invalid_Stream;
    // Bits 4 and 5 give the bytes of a tile index, and bit 6 selects 4-byte over 2-byte lengths. A
    // value of 0x50 means 1-byte indices and 4-byte lengths, 5 bytes an entry.
    uint64_t const st = (stlm >> 4) & 3;
    uint64_t const sp = (stlm >> 6) & 1;
    uint64_t const entry_size = st + (sp ? 4 : 2);
    // The 4 covers the length field and the two bytes just read. A length of 19 with 5-byte
    // entries gives 3 entries; leftover bytes are ignored.
    uint64_t const entries = (length - 4) / entry_size;
    if (entries == 0)
        return 0;
    slot.tiles = static_cast<uint16_t*>(JP2_Memory_Alloc_Cleared(pIndex->memory, entries, sizeof(uint16_t)));
    slot.lengths = static_cast<uint64_t*>(JP2_Memory_Alloc_Cleared(pIndex->memory, entries, sizeof(uint64_t)));
    if (!slot.tiles || !slot.lengths) {
        if (slot.tiles)
            JP2_Memory_Free(pIndex->memory, &slot.tiles);
        if (slot.lengths)
            JP2_Memory_Free(pIndex->memory, &slot.lengths);
        return JP2_Error_Failure_Malloc;
    }
    uint64_t p = position + 2;
    int64_t result = 0;
    for (uint64_t i = 0; i < entries && result == 0; ++i) {
        // Without stored indices the entry number is kept as a placeholder; the walk does its own
        // numbering for such slots.
        uint64_t tile = i;
        if (st == 1) {
            unsigned char t = 0;
            result = JP2_Cache_Read_UChar(pCache, p, &t) == 0 ? 0 : JP2_Error_Failure_Read_Byte;
            tile = t;
        } else if (st >= 2) {
            // Of a 24-bit index only the first two bytes are taken.
            uint16_t t = 0;
            result = JP2_Cache_Read_UShort(pCache, p, &t);
            tile = t;
        }
        // Advances by the full index width, so a three-byte index is stepped over whole although
        // two bytes were read.
        p += st;
        uint64_t length_value = 0;
        if (result == 0) {
            if (sp) {
                result = JP2_Cache_Read_ULong(pCache, p, &length_value);
            } else {
                uint16_t v = 0;
                result = JP2_Cache_Read_UShort(pCache, p, &v);
                length_value = v;
            }
        }
        p += sp ? 4 : 2;
        slot.tiles[i] = static_cast<uint16_t>(tile);
        slot.lengths[i] = length_value;
    }
    if (result != 0) {
        JP2_Memory_Free(pIndex->memory, &slot.tiles);
        JP2_Memory_Free(pIndex->memory, &slot.lengths);
        return result;
    }
    // Set once all entries have been read, so a failed segment leaves its slot with no entries for
    // the walk to visit.
    slot.entries = entries;
    slot.implicit = st == 0;
    if (uint64_t(ztlm) + 1 > pIndex->used)
        pIndex->used = uint64_t(ztlm) + 1;
    return 0;
}

// Returns the highest filled index plus one, not a count of segments: a lone segment with index 3
// gives 4.
uint64_t JP2_TLM_Marker_Array_Get_Num_Markers(JP2_TLM_Marker_Array const* pIndex)
{
    return pIndex->used;
}

// Here position is the start of the first tile-part. A slot left empty has no entries and adds
// nothing, and the first error ends the walk.
int64_t JP2_TLM_Marker_Array_Read_Tile_Parts_and_Packet_Headers(JP2_TLM_Marker_Array* pIndex, uint64_t position,
                                                                JP2_Decomp_Handle* pHandle)
{
    JP2_Image* pImage = pHandle->image;
    // Segments without tile indices list one tile-part per tile in order; their entries
    // are numbered on across such segments.
    uint64_t implicit_tile = 0;
    for (uint64_t z = 0; z < pIndex->used; ++z) {
        JP2_TLM_Slot const& slot = pIndex->slots[z];
        for (uint64_t i = 0; i < slot.entries; ++i) {
            uint64_t const tile = slot.implicit ? implicit_tile++ : slot.tiles[i];
            // Checked before the tile array is indexed, because the index comes from the stream.
            if (tile >= pImage->number_of_tiles)
                return JP2_Error_Invalid_Stream;
            // The PPM cursor moves with every tile-part header, so with packed main-header
            // headers the header of a skipped tile is read too.
            if (pImage->tiles[tile].decode || pImage->ppm.count != 0) {
                uint64_t next = 0;
                int64_t const result = JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(pHandle, position, &next);
                if (result != 0)
                    return result;
            }
            // Moves on for skipped tiles as well. From position 200, lengths of 500 and 300 put
            // the second tile-part at 700 and the end at 1000.
            position += slot.lengths[i];
        }
    }
    return 0;
}
