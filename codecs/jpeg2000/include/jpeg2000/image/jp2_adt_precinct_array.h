// The precincts of one resolution of a tile-component.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Tile;
struct JP2_Resolution;
struct JP2_Band;

struct JP2_Precinct {
    uint64_t x0, y0, x1, y1;     // the cell of the precinct grid, in resolution coordinates
    uint64_t empty;              // the cell does not overlap the resolution: no packets
    JP2_Band* bands;
    uint64_t* header_lengths;    // per layer (encoder)
    uint64_t* header_positions;  // per layer
    uint64_t* processed;         // per layer (decoder)
};

int64_t JP2_Precinct_Array_New(JP2_Precinct** ppPrecincts, JP2_Memory* pMemory, JP2_Tile const* pTile,
                               JP2_Resolution const* pResolution);
int64_t JP2_Precinct_Array_Delete(JP2_Precinct** ppPrecincts, JP2_Memory* pMemory);
uint64_t JP2_Precinct_Array_Get_Processed(JP2_Precinct const* pPrecinct, uint64_t layer);
int64_t JP2_Precinct_Array_Set_Processed(JP2_Precinct* pPrecinct, uint64_t layer);
uint64_t JP2_Precinct_Array_Approx_Packet_Header_Size(JP2_Precinct const* pPrecinct);
