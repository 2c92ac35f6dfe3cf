/*
 * Lays out the precinct grid of one resolution and gives the precincts their per-layer tables of
 * header lengths, header positions and processed flags. The tables of the whole grid share one
 * allocation whose start is held by precinct 0, and that is how Delete finds it. The remaining
 * functions work on a single precinct: they read or set its processed flags and estimate the size
 * of a packet header.
 */
#include "jpeg2000/image/jp2_adt_precinct_array.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"

int64_t JP2_Precinct_Array_New(JP2_Precinct** ppPrecincts, JP2_Memory* pMemory, JP2_Tile const* pTile,
                               JP2_Resolution const* pResolution)
{
    *ppPrecincts = nullptr;
    uint64_t count = 0;
    if (__builtin_mul_overflow(pResolution->precincts_across, pResolution->precincts_down, &count))
        return JP2_Error_Failure_Malloc;
    auto* pPrecincts = static_cast<JP2_Precinct*>(JP2_Memory_Alloc_Cleared(pMemory, count, sizeof(JP2_Precinct)));
    if (!pPrecincts)
        return JP2_Error_Failure_Malloc;
    uint64_t const layers = pTile->layers;
    uint64_t* tables = nullptr;
    if (layers != 0) {
        // Three 8-byte values per precinct and layer make 24 bytes a cell; a cell count too large
        // to represent ends as an allocation failure.
        uint64_t cells = 0;
        if (!__builtin_mul_overflow(count, layers, &cells))
            tables = static_cast<uint64_t*>(JP2_Memory_Alloc_Cleared(pMemory, cells, 24));
        if (!tables) {
            JP2_Memory_Free(pMemory, &pPrecincts);
            return JP2_Error_Failure_Malloc;
        }
    }
    uint64_t const pw = uint64_t(1) << pResolution->PPx;
    uint64_t const ph = uint64_t(1) << pResolution->PPy;
    // The grid is anchored at multiples of the precinct size: trx0 = 300 with PPx = 8 starts at
    // 256.
    uint64_t const first_x = (pResolution->trx0 >> pResolution->PPx) << pResolution->PPx;
    uint64_t const first_y = (pResolution->try0 >> pResolution->PPy) << pResolution->PPy;
    for (uint64_t i = 0; i < count; ++i) {
        JP2_Precinct& p = pPrecincts[i];
        p.x0 = first_x + (i % pResolution->precincts_across) * pw;
        p.y0 = first_y + (i / pResolution->precincts_across) * ph;
        p.x1 = p.x0 + pw;
        p.y1 = p.y0 + ph;
        auto const max = [](uint64_t a, uint64_t b) { return a > b ? a : b; };
        auto const min = [](uint64_t a, uint64_t b) { return a < b ? a : b; };
        // A zero-width resolution can still count a precinct: trx0 = trx1 = 300 with PPx = 8 gives
        // one column, and 300 >= 300 marks it empty.
        p.empty = max(pResolution->try0, p.y0) >= min(pResolution->try1, p.y1) ||
                  max(pResolution->trx0, p.x0) >= min(pResolution->trx1, p.x1);
        if (tables) {
            // With 2 layers, precinct 1 has its lengths at 6 and 7, positions at 8 and 9, and
            // processed flags at 10 and 11.
            p.header_lengths = tables + i * layers * 3;
            p.header_positions = p.header_lengths + layers;
            p.processed = p.header_positions + layers;
        }
    }
    *ppPrecincts = pPrecincts;
    return 0;
}

int64_t JP2_Precinct_Array_Delete(JP2_Precinct** ppPrecincts, JP2_Memory* pMemory)
{
    JP2_Precinct* pPrecincts = *ppPrecincts;
    if (pPrecincts[0].header_lengths) {
        int64_t const result = JP2_Memory_Free(pMemory, &pPrecincts[0].header_lengths);
        if (result != 0)
            return result;
    }
    return JP2_Memory_Free(pMemory, ppPrecincts);
}

uint64_t JP2_Precinct_Array_Get_Processed(JP2_Precinct const* pPrecinct, uint64_t layer)
{
    return pPrecinct->processed[layer];
}

int64_t JP2_Precinct_Array_Set_Processed(JP2_Precinct* pPrecinct, uint64_t layer)
{
    pPrecinct->processed[layer] = 1;
    return 0;
}

uint64_t JP2_Precinct_Array_Approx_Packet_Header_Size(JP2_Precinct const* pPrecinct)
{
    // Two bytes per block of the first band: 4 by 3 blocks give 24, while 2 by 2 give 8 and are
    // raised to 10.
    uint64_t const size = 2 * pPrecinct->bands[0].blocks_across * pPrecinct->bands[0].blocks_down;
    return size < 10 ? 10 : size;
}
