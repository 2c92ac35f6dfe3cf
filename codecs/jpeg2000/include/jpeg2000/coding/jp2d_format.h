// The decoder's output stage: per row of a tile-component, the inverse component transform
// of the first three components, the level shift, rounding and clipping to the component's
// precision, the scaling, the cast to the output sample size and byte order, and the
// delivery of the part of the row inside the caller's region.
#pragma once

#include <cstdint>

struct JP2_Decomp_Handle;
struct JP2_Component;
struct JP2_Wavelet_Decomp;

struct JP2_Output_State {
    uint64_t requested_byte_order;   // property 21: 0 the machine's order, 1 the other
    uint64_t native_byte_order;
    uint8_t colour_transform;        // the inverse component transform is applied
    unsigned char* output_buffer;    // one delivery, in the output sample size
    int32_t* conversion_row;         // shifted and clipped samples of one row
    int32_t* work_row;               // one up-scaled row
    uint64_t row_capacity;           // samples of the conversion row
    uint64_t max_tile_width;         // the widest tile on the reference grid
    uint64_t components;
    // Per codestream component: the output origin (subtracted from tile-component
    // coordinates), the component in its own sample grid and at the output scale, and the
    // region of a decoding call in the output grid (x0, x1, y0, y1).
    uint64_t* origin_x;
    uint64_t* origin_y;
    uint64_t* comp_x0;
    uint64_t* comp_y0;
    uint64_t* comp_width;
    uint64_t* comp_height;
    uint64_t* out_width;
    uint64_t* out_height;
    uint64_t* region;
    // Per output position: the codestream component delivered there.
    uint64_t* order;
    // Per codestream component: the running mean of a row group (down-scaling) or the
    // previous row (up-scaling).
    int32_t** scale_rows;
};

// The output sample size of a component of B bits: 1, 2 or 8 bytes.
uint64_t JP2_Format_Sample_Size(uint64_t bits);

// One row of one tile-component: 0, -51 when the cancel callback stops the decoding, or
// the error of the band buffers, the synthesis or the output callback.
int64_t JP2_Format_Decomp(JP2_Wavelet_Decomp* pWavelet, JP2_Decomp_Handle* pHandle, uint64_t tile, uint64_t component,
                          uint64_t output_index);
// The part of the current row to deliver, in output samples and in decoded samples.
void _JP2_Format_Decomp_Get_Offset_and_Num(JP2_Decomp_Handle const* pHandle, JP2_Component const* pComponent,
                                           uint64_t component, uint64_t* pOffset, uint64_t* pCount);
void _JP2_Format_Decomp_Get_Decode_Offset_and_Num(JP2_Decomp_Handle const* pHandle, JP2_Component const* pComponent,
                                                  uint64_t component, uint64_t* pOffset, uint64_t* pCount);
// Casts count samples of 32-bit values into the output buffer in the output format of a
// component of B bits (clipping them first when the output is scaled).
int64_t _JP2_Format_Cast_Long(JP2_Decomp_Handle* pHandle, int32_t const* row, uint64_t count, uint64_t component);
// Clips a run to the component's region and hands it to the output callback.
int64_t JP2_Clip_and_Write_Decomp_Array(JP2_Decomp_Handle* pHandle, unsigned char const* samples, uint64_t count,
                                        uint64_t row, uint64_t column, uint64_t component);
// Turns the inverse component transform off; to be called before decoding.
int64_t JP2_Decompress_No_Colour_Transform(JP2_Decomp_Handle* pHandle);

int64_t JP2_Format_Decomp_Get_Initial_Requirements(uint64_t* pSize, uint64_t components);
int64_t JP2_Format_Decomp_Set_Initial_Memory(JP2_Decomp_Handle* pHandle, void* pBlock, uint64_t* pUsed,
                                             uint64_t components);
int64_t JP2_Format_Decomp_Get_Main_Requirements(JP2_Decomp_Handle* pHandle, uint64_t* pSize);
int64_t JP2_Format_Decomp_Set_Main_Memory(JP2_Decomp_Handle* pHandle, void* pBlock, uint64_t* pUsed);
