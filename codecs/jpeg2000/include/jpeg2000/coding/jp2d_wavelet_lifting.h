// The inverse discrete wavelet transform of one tile-component, line by line: each level
// synthesises its rows horizontally from the rows of the next coarser level (or the LL band
// buffer) and of its three band buffers, then vertically by lifting on whole rows, with the
// 5-3 filter on 32- or 16-bit integers and the 9-7 filter on floats or 16-bit fixed point
// (its scaling by K folded into the band gains). Only a few rows per level are kept.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Decomp_Handle;
struct JP2_Component;
struct JP2_Resolution;

enum : uint64_t {
    JP2_Wavelet_Ring_Rows = 8,   // rows a level keeps between lifting steps
};

// Sample formats of the synthesis.
enum : uint64_t {
    JP2_Samples_Int32 = 0,       // 5-3 on 32-bit integers
    JP2_Samples_Int16 = 1,       // 5-3 on 16-bit integers
    JP2_Samples_Float = 2,       // 9-7 on 32-bit floats
    JP2_Samples_Fixed16 = 3,     // 9-7 on 16-bit fixed point
};

// One synthesis level: it produces the rows of one resolution of the tile-component.
struct JP2_Wavelet_Synthesis_Level {
    uint64_t x0, x1, y0, y1;     // of the resolution it produces
    uint64_t width, height;
    uint64_t low_count, high_count; // low-pass and high-pass samples of a row
    JP2_Resolution* resolution;  // whose band buffers it reads (null for the LL record)
    unsigned char* rows;         // the ring of rows, each row_bytes long
    uint64_t row_bytes;
    uint8_t outside[JP2_Wavelet_Ring_Rows]; // the row's band rows lay outside the window
    uint64_t arrived;            // rows made by the horizontal synthesis
    uint64_t done[5];            // rows that each lifting stage has processed (done[0] = arrived)
    uint64_t handed;             // rows handed out
};

struct JP2_Wavelet_Decomp {
    JP2_Decomp_Handle* handle;
    uint64_t tile;
    uint64_t component;
    uint64_t rows_out;           // rows handed out so far
    uint64_t format;             // JP2_Samples_*
    uint64_t sample_size;
    uint64_t stages;             // lifting stages: 2 for 5-3, 4 for 9-7
    uint64_t NL;
    uint64_t first_level;        // the finest level synthesised: NL less the levels processed
    JP2_Wavelet_Synthesis_Level* levels;  // NL + 1 records; level NL stands for the LL band
    unsigned char* output_row;   // a copy of the row handed out, which the caller may change
};

uint64_t JP2_Wavelet_Sample_Format(JP2_Component const* pComponent);

int64_t JP2_Wavelet_Decomp_New(JP2_Wavelet_Decomp** ppWavelet, JP2_Memory* pMemory, JP2_Decomp_Handle* pHandle,
                               uint64_t tile, uint64_t component);
int64_t JP2_Wavelet_Decomp_Delete(JP2_Wavelet_Decomp** ppWavelet, JP2_Memory* pMemory);
// The next row of the tile-component at the processed resolution, in the component's sample
// format, or null once every row has been handed out. The row stays valid until the next call.
int64_t JP2_Wavelet_Decomp_Next_Line(JP2_Wavelet_Decomp* pWavelet, void** ppRow);

// One-dimensional synthesis of a row of n samples whose first sample lies at parity x0 & 1,
// given as interleaved low-pass and high-pass samples, in place (also used for columns by
// the tests).
void JP2_Wavelet_Synthesis_1D(uint64_t format, void* row, uint64_t n, uint64_t x0);
