// The compressor's band buffers: the rows of one sub-band of one resolution of one
// tile-component, from the wavelet transform one row at a time, held only until the row of
// code-blocks they belong to is complete; then those code-blocks are coded and the rows
// released.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Comp_Handle;
struct JP2_Component;
struct JP2_Band;

// One code-block of the band: where it lies in the band (rows relative to the band's first
// row) and its place in the order the tile's code-blocks are listed for rate control.
struct JP2_Band_Block_Ref {
    JP2_Band* band;
    uint64_t index;
    uint64_t left, top, width, height;
    uint64_t sequence;
};

struct JP2_Band_Buffer_Comp {
    JP2_Comp_Handle* handle;
    JP2_Component* component;
    uint64_t resolution;
    uint64_t type;                   // LL, HL, LH or HH
    uint64_t width, height;          // of the band in this tile-component
    uint64_t received;               // rows put so far
    uint64_t first_row;              // band row held in row 0 of the samples
    uint64_t capacity;               // rows the samples hold
    uint32_t* samples;               // capacity × width words
    uint8_t const* zero_table;
    JP2_Band_Block_Ref* blocks;      // by their last row, top to bottom
    uint64_t block_count;
    uint64_t next_block;             // the first not yet coded
};

// The band buffer of band type of resolution r of tile-component (t, c); *pSequence numbers
// its code-blocks in the tile's rate-control order and is advanced past them. Its
// precinct-bands get their scaled quantiser step from gain.
int64_t JP2_Band_Buffer_Comp_New(JP2_Band_Buffer_Comp** ppBuffer, JP2_Memory* pMemory, JP2_Comp_Handle* pHandle,
                                 uint64_t tile, uint64_t component, uint64_t r, uint64_t type, float gain,
                                 uint64_t* pSequence);
int64_t JP2_Band_Buffer_Comp_Delete(JP2_Band_Buffer_Comp** ppBuffer, JP2_Memory* pMemory);
// The next row of the band (width words); codes every code-block whose last row it is.
int64_t JP2_Band_Buffer_Put_Next_Line(JP2_Band_Buffer_Comp* pBuffer, void const* row);
// Counts rows of samples taken into (or let go from) a window or band buffer.
void JP2_Comp_Lines_Held(JP2_Comp_Handle* pHandle, uint64_t taken, uint64_t released);

// Every row has arrived and every code-block is coded.
bool JP2_Band_Buffer_Comp_Complete(JP2_Band_Buffer_Comp const* pBuffer);
