// Rate allocation of one tile: every code-block with passes offers its truncation points
// in decreasing slope; each quality layer takes the steepest ones that fit its budget.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Cache;
struct JP2_Image;
struct JP2_Block_Array;

struct JP2_Rate {
    uint64_t bytes_position;
    uint64_t slopes_position;
    uint64_t cumulative;   // of the next pass to include
    float slope;           // of the next pass to include
    uint64_t pass_bytes;   // that including the next pass adds
    uint64_t passes;
    uint64_t missing;      // the next pass is entry missing − 1
    uint64_t block;
    JP2_Block_Array* blocks;
    uint64_t sequence;     // the code-block's place in the tile's listing order
};

struct JP2_Rate_List {
    JP2_Image* image;
    uint64_t tile;
    JP2_Cache* cache;
    JP2_Rate** items;
    uint64_t capacity;
    uint64_t count;
    JP2_Memory* memory;
    unsigned char* header_buffer;   // scratch for packet headers
};

int64_t JP2_Rate_New(JP2_Rate** ppRate, JP2_Memory* pMemory, JP2_Cache* pCache, uint64_t block,
                     JP2_Block_Array* pBlocks, uint64_t passes, uint64_t bytes_position, uint64_t slopes_position);
int64_t JP2_Rate_Delete(JP2_Rate** ppRate, JP2_Memory* pMemory);
// The figures of the next pass to include: its slope, its cumulative bytes, the bytes that
// including it adds, and the passes not yet included.
inline float JP2_Rate_Get_Delta_D(JP2_Rate const* pRate)
{
    return pRate->slope;
}
inline uint64_t JP2_Rate_Get_Delta_R(JP2_Rate const* pRate)
{
    return pRate->cumulative;
}
inline uint64_t JP2_Rate_Get_Pass_Bytes(JP2_Rate const* pRate)
{
    return pRate->pass_bytes;
}
inline uint64_t JP2_Rate_Get_Missing_Passes(JP2_Rate const* pRate)
{
    return pRate->missing;
}
// Loads the figures of the next pass (entry missing - 1) from the code-block data cache.
int64_t _JP2_Rate_Get_Deltas_From_Cache(JP2_Rate* pRate, JP2_Cache* pCache);
int64_t JP2_Rate_Include_Pass(JP2_Rate* pRate, JP2_Cache* pCache, uint64_t layer);
int64_t JP2_Rate_Skip_Zero_Delta_Ds(JP2_Rate* pRate, JP2_Cache* pCache, uint64_t layer);

int64_t JP2_Rate_List_New(JP2_Rate_List** ppList, JP2_Memory* pMemory, JP2_Cache* pCache, JP2_Image* pImage,
                          uint64_t tile, unsigned char* header_buffer);
int64_t JP2_Rate_List_Delete(JP2_Rate_List** ppList, JP2_Memory* pMemory);
int64_t JP2_Rate_List_Append(JP2_Rate_List* pList, JP2_Rate* pRate);
// 1 when a's slope is smaller than b's, -1 when larger, 0 when equal: sorting by it orders
// by decreasing slope.
int _JP2_Rate_List_Compare(JP2_Rate const* a, JP2_Rate const* b);
// The packets' size of layer l as the code-block records stand.
int64_t _JP2_Rate_List_Calc_Packets(JP2_Rate_List* pList, uint64_t layer, uint64_t* pBytes);
// Forms every layer of the tile against the tile's layer budgets.
int64_t JP2_Rate_List_Bytes(JP2_Rate_List* pList);
