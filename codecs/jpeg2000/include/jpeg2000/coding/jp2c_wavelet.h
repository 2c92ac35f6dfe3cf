// The forward wavelet transform of the compressor: the one-dimensional analysis of the
// reversible 5-3 and the irreversible 9-7 filter in 16-bit and 32-bit number types, and
// the line-based decomposition of a tile-component into its sub-bands (columns before
// rows at every level, lifting without the final scaling by K, which the quantiser
// accounts for). Each level holds a window of a few rows; the band rows go to the band
// buffers, which code their code-blocks as soon as a row of them is complete.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Image;
struct JP2_Comp_Handle;
struct JP2_Band_Buffer_Comp;

// One row of n samples whose first coordinate has the given parity (1: odd, so that it
// starts with a high-pass sample); low-pass samples go from low, high-pass ones from high.
void _JP2_Wavelet_Analysis_Horizontal_Short(int16_t const* in, uint64_t n, uint64_t parity, int16_t* low, int16_t* high);
void _JP2_Wavelet_Analysis_Horizontal_Long(int32_t const* in, uint64_t n, uint64_t parity, int32_t* low, int32_t* high);
void _JP2_Wavelet_Analysis_Horizontal_Fixed(int16_t const* in, uint64_t n, uint64_t parity, int16_t* low, int16_t* high);
void _JP2_Wavelet_Analysis_Horizontal_Float(float const* in, uint64_t n, uint64_t parity, float* low, float* high);

enum : uint64_t {
    // Rows a level's vertical lifting window can hold: the 9-7 filter needs at most seven
    // at once (a new row, four rows in the lifting steps, two kept as neighbours).
    JP2_Wavelet_Window_Rows = 10,
};

// One decomposition level: the geometry of its input (the LL band of the level above, or
// the tile-component), the window of its vertical lifting and the rows it hands on.
struct JP2_Wavelet_Analysis_Level {
    uint64_t u0, u1, v0, v1;           // the input's coordinates
    uint64_t width, height;
    uint64_t low_cols;                 // low-pass samples of a row
    uint64_t received;                 // input rows so far
    uint64_t first;                    // oldest row in the window
    uint64_t emitted;                  // rows handed on
    uint32_t* window;                  // JP2_Wavelet_Window_Rows × width words
    uint8_t stage[JP2_Wavelet_Window_Rows]; // lifting steps applied to each window row
    uint32_t* scratch;                 // one row for the horizontal analysis
    uint32_t* low;                     // the horizontal outputs of one row
    uint32_t* high;
    JP2_Band_Buffer_Comp* bands[3];    // HL, LH and HH of the resolution this level feeds
};

struct JP2_Wavelet_Comp {
    JP2_Comp_Handle* handle;
    uint64_t tile, component;
    uint64_t width, height;   // of the tile-component
    uint64_t x0, y0;          // its first coordinates
    uint64_t levels;
    uint64_t reversible;
    uint64_t rows;            // received so far
    JP2_Wavelet_Analysis_Level* level;   // levels records
    // Band buffers by resolution: [0] the LL band of resolution 0, then 3 per resolution.
    JP2_Band_Buffer_Comp** bands;
    uint64_t band_count;
};

int64_t JP2_Wavelet_Comp_New(JP2_Wavelet_Comp** ppWavelet, JP2_Memory* pMemory, JP2_Comp_Handle* pHandle,
                             uint64_t tile, uint64_t component);
int64_t JP2_Wavelet_Comp_Delete(JP2_Wavelet_Comp** ppWavelet, JP2_Memory* pMemory);
// The next formatted row (32-bit words of the tile-component's type), top to bottom.
int64_t JP2_Wavelet_Comp_Next_Line(JP2_Wavelet_Comp* pWavelet, void const* row);
// Row of level d's input: into its window, through the vertical and horizontal analysis
// as far as the rows present allow, band rows to the band buffers and LL rows to level
// d + 1 (or the band buffer of resolution 0 after the last level).
int64_t JP2_Wavelet_Analyse_Next_Line(JP2_Wavelet_Comp* pWavelet, uint64_t d, void const* row);
// Every row of the tile-component has arrived, been transformed and its code-blocks coded.
bool JP2_Wavelet_Comp_Complete(JP2_Wavelet_Comp const* pWavelet);
