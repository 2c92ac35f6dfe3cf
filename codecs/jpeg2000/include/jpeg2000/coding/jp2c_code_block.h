// The code-block encoder: one code-block of one precinct-band into its MQ codeword, with
// the per-pass byte counts and distortion figures rate control cuts the layers from.
#pragma once

#include <cstdint>

struct JP2_Comp_Handle;
struct JP2_Component;
struct JP2_Band;
struct JP2_MSE_Tables;
struct JP2_Rate_List;

enum : uint64_t {
    JP2_Block_Output_Size = 0x190000,
    JP2_CB_Max_Passes = 96,
    JP2_CB_Max_Planes = 31,
};

// The code-block being coded: the stripe layout of the samples and states, shared by every
// code-block of a handle.
struct JP2_CB_Work {
    uint32_t* samples;    // raw coefficients on entry, sign-magnitude after preparation
    uint16_t* states;
    uint64_t capacity;    // words of each
    uint64_t lengths[JP2_CB_Max_Passes];
    float distortion[JP2_CB_Max_Passes];
    unsigned char* output;
};

// Where element (x, y) of a code-block of width w lies in the stripe layout.
inline uint64_t JP2_CB_Index(uint64_t x, uint64_t y, uint64_t w)
{
    return ((y / 4 + 1) * (w + 2) + x + 1) * 4 + (y & 3);
}
uint64_t JP2_CB_Words(uint64_t w, uint64_t h);

int64_t JP2_CB_Work_New(JP2_CB_Work** ppWork, JP2_Comp_Handle* pHandle);
int64_t JP2_CB_Work_Delete(JP2_CB_Work** ppWork, JP2_Comp_Handle* pHandle);

// The samples are in the handle's work samples at JP2_CB_Index positions. r is the band's
// resolution level.
int64_t JP2_Code_CB_Encode_Block(JP2_Comp_Handle* pHandle, JP2_Component* pComponent, JP2_Band* pBand, uint64_t block,
                                 uint8_t const* zero_table, uint64_t r);
