// Scaling of the decoder's output by powers of two: the scaling record of a handle, the
// line buffers of one decoding call, and the two filters (running-mean or palette-picking
// down-scaling, interpolating up-scaling).
#pragma once

#include <cstdint>

struct JP2_Decomp_Handle;

struct JP2_Scale_Record {
    uint64_t native;          // 1 when the last factor set was 1
    uint64_t down;            // k
    uint64_t up;              // u
    uint64_t max_remaining;   // the largest factor left for the down-scaling filter
    uint64_t max_width;
    int32_t** row_buffers;    // per component
    int32_t* work;
};

int64_t JP2_Scale_Get_Initial_Requirements(uint64_t* pSize);
int64_t JP2_Scale_Set_Initial_Memory(JP2_Scale_Record* pScale);
// The output buffer, the conversion and work rows and the per-component rows of one call.
int64_t JP2_Scale_Init_Structure(JP2_Decomp_Handle* pHandle);
int64_t JP2_Scale_Free_Structure(JP2_Decomp_Handle* pHandle);

// Reduces r rows of n samples (r × n values, row after row) to one row of m samples: the
// samples that map to one output sample are averaged, and the rows combined as a running
// mean; with the palette flag the group's last sample of the first row is picked instead.
int64_t JP2_Scale_Downwards(int32_t const* rows, int32_t* out, uint64_t n, uint64_t r, uint64_t m, uint64_t reserved,
                            uint64_t palette);
// Adds row i (from 0) of a group to the running mean in out.
void JP2_Scale_Downwards_Row(int32_t const* row, int32_t* out, uint64_t n, uint64_t i, uint64_t m, uint64_t palette);
// Writes u rows of n × u samples, rows n × u apart, interpolating between rows a and b and
// along each row, for the input columns from first to first + count.
int64_t JP2_Scale_Upwards(int32_t const* a, int32_t const* b, int32_t* out, uint64_t n, uint64_t first, uint64_t count,
                          uint64_t u);
// Output row i (0 to u − 1) of those.
void JP2_Scale_Upwards_Row(int32_t const* a, int32_t const* b, int32_t* out, uint64_t n, uint64_t first,
                           uint64_t count, uint64_t u, uint64_t i);
