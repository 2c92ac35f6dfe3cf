// The code-blocks of one precinct-band: length indicators, passes, codeword segment
// lengths and, per layer, the passes, bytes and positions each code-block contributed.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Component;
struct JP2_Band;

struct JP2_Block_Array {
    JP2_Band* band;
    uint64_t block_width;
    uint64_t block_height;
    uint64_t slots;            // codeword segments kept per code-block
    uint64_t layers;
    uint64_t count;            // code-blocks across × down
    uint8_t* lblock;           // per code-block, 3 after a reset
    uint8_t* passes_read;      // per code-block
    uint64_t* segment_lengths; // per code-block × slots
    uint64_t* code_lengths;    // per code-block × layers
    uint8_t* coding_passes;    // per code-block × layers
    uint64_t* code_positions;  // per code-block × layers
};

// The largest number of bit-planes the code-block decoder handles: a coefficient word keeps
// its sign in bit 31, its reconstruction bit in bit 0 and the planes in bits 1 to 30.
enum : int64_t { JP2_Block_Max_Planes = 30 };

// Codeword segments needed for the given number of coding passes under the style.
uint64_t JP2_Block_Array_Segments_For_Passes(uint64_t passes, bool termination, bool bypass);

int64_t JP2_Block_Array_New(JP2_Block_Array** ppArray, JP2_Memory* pMemory, JP2_Component const* pComponent,
                            JP2_Band* pBand, uint64_t layers, uint64_t block_width, uint64_t block_height);
int64_t JP2_Block_Array_Delete(JP2_Block_Array** ppArray, JP2_Memory* pMemory);
int64_t JP2_Block_Array_Reset(JP2_Block_Array* pArray);

int64_t JP2_Block_Array_Add_Segment_Length(JP2_Block_Array* pArray, uint64_t block, uint64_t segment, uint64_t bytes);
uint64_t* JP2_Block_Array_Get_Segment_Length_Array(JP2_Block_Array* pArray, uint64_t block);
uint64_t JP2_Block_Array_Get_Code_Passes(JP2_Block_Array const* pArray, uint64_t block, uint64_t layer);
int64_t JP2_Block_Array_Set_Code_Passes(JP2_Block_Array* pArray, uint64_t block, uint64_t layer, uint64_t count);
int64_t JP2_Block_Array_Add_Code_Length(JP2_Block_Array* pArray, uint64_t block, uint64_t layer, uint64_t bytes);
int64_t JP2_Block_Array_Set_Code_Length(JP2_Block_Array* pArray, uint64_t block, uint64_t layer, uint64_t bytes);
uint64_t JP2_Block_Array_Get_Code_Length(JP2_Block_Array const* pArray, uint64_t block, uint64_t layer);
int64_t JP2_Block_Array_Set_Code_Position(JP2_Block_Array* pArray, uint64_t block, uint64_t layer, uint64_t position);
uint64_t JP2_Block_Array_Get_Code_Position(JP2_Block_Array const* pArray, uint64_t block, uint64_t layer);
int64_t JP2_Block_Array_Increment_LBlock(JP2_Block_Array* pArray, uint64_t block);
int64_t JP2_Block_Array_Reset_LBlock(JP2_Block_Array* pArray, uint64_t block);
uint64_t JP2_Block_Array_Get_LBlock(JP2_Block_Array const* pArray, uint64_t block);
int64_t JP2_Block_Array_Add_Passes_Read(JP2_Block_Array* pArray, uint64_t block, uint64_t count);
uint64_t JP2_Block_Array_Get_Passes_Read(JP2_Block_Array const* pArray, uint64_t block);
int64_t JP2_Block_Array_Get_Position(JP2_Block_Array const* pArray, uint64_t block, uint64_t* pX0, uint64_t* pY0,
                                     uint64_t* pWidth, uint64_t* pHeight);
