// The forward wavelet transform of the compressor: the one-dimensional analysis of the
// reversible 5-3 and the irreversible 9-7 filter in 16-bit and 32-bit number types, and
// the decomposition of a tile-component into its sub-bands (columns before rows at every
// level, lifting without the final scaling by K, which the quantiser accounts for).
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Image;

// One row of n samples whose first coordinate has the given parity (1: odd, so that it
// starts with a high-pass sample); low-pass samples go from low, high-pass ones from high.
void _JP2_Wavelet_Analysis_Horizontal_Short(int16_t const* in, uint64_t n, uint64_t parity, int16_t* low, int16_t* high);
void _JP2_Wavelet_Analysis_Horizontal_Long(int32_t const* in, uint64_t n, uint64_t parity, int32_t* low, int32_t* high);
void _JP2_Wavelet_Analysis_Horizontal_Fixed(int16_t const* in, uint64_t n, uint64_t parity, int16_t* low, int16_t* high);
void _JP2_Wavelet_Analysis_Horizontal_Float(float const* in, uint64_t n, uint64_t parity, float* low, float* high);

// The coefficients of one tile-component: 32-bit integers (5-3) or floats (9-7), held in
// the sub-band layout where every level's LL band stands top left, its HL band right of it,
// its LH band below it and its HH band diagonally.
struct JP2_Wavelet_Comp {
    uint64_t tile, component;
    uint64_t width, height;   // of the tile-component
    uint64_t x0, y0;          // its first coordinates
    uint64_t levels;
    uint64_t reversible;
    uint64_t rows;            // received so far
    void* samples;            // width × height words
    void* scratch;            // one column or row
};

int64_t JP2_Wavelet_Comp_New(JP2_Wavelet_Comp** ppWavelet, JP2_Memory* pMemory, JP2_Image const* pImage,
                             uint64_t tile, uint64_t component);
int64_t JP2_Wavelet_Comp_Delete(JP2_Wavelet_Comp** ppWavelet, JP2_Memory* pMemory);
// The next formatted row (32-bit words of the tile-component's type); the decomposition
// runs when the last row has arrived.
int64_t JP2_Wavelet_Comp_Next_Line(JP2_Wavelet_Comp* pWavelet, void const* row);
// Every row of the tile-component has arrived and been transformed.
bool JP2_Wavelet_Comp_Complete(JP2_Wavelet_Comp const* pWavelet);
// Where band k (0 LL of resolution 0, else 1 HL, 2 LH, 3 HH) of resolution r begins in the
// coefficient layout; the row stride is the tile-component's width.
void const* JP2_Wavelet_Comp_Band_Origin(JP2_Wavelet_Comp const* pWavelet, JP2_Image const* pImage, uint64_t r,
                                         uint64_t type);
