// The tile-part index built from the TLM segments of the main header.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Cache;
struct JP2_Decomp_Handle;

struct JP2_TLM_Slot {
    uint64_t entries;     // 0 for a slot no segment filled
    uint16_t* tiles;
    uint64_t* lengths;
    uint64_t implicit;    // the segment gives no tile indices: tiles in order
};

struct JP2_TLM_Marker_Array {
    JP2_TLM_Slot slots[256];
    uint64_t used;        // highest Ztlm + 1
    JP2_Memory* memory;
};

int64_t JP2_TLM_Marker_Array_New(JP2_TLM_Marker_Array** ppIndex, JP2_Memory* pMemory);
int64_t JP2_TLM_Marker_Array_Delete(JP2_TLM_Marker_Array** ppIndex);
int64_t JP2_TLM_Marker_Array_Read_and_Add_Marker(JP2_TLM_Marker_Array* pIndex, JP2_Cache* pCache, uint64_t position,
                                                 uint64_t length);
uint64_t JP2_TLM_Marker_Array_Get_Num_Markers(JP2_TLM_Marker_Array const* pIndex);
int64_t JP2_TLM_Marker_Array_Read_Tile_Parts_and_Packet_Headers(JP2_TLM_Marker_Array* pIndex, uint64_t position,
                                                                JP2_Decomp_Handle* pHandle);
