// What the code-block encoder shares with the decoder: the layout of the per-sample state
// word and the zero-coding and sign-coding context tables of the image record.
#pragma once

#include <cstdint>

struct JP2_Image;

// State word of a sample. Bits 0 to 7: significance of the eight neighbours; bits 12 to 15
// taken as a number index the sign-coding table.
enum : uint32_t {
    JP2_State_NW = 1u << 0,
    JP2_State_N = 1u << 1,
    JP2_State_NE = 1u << 2,
    JP2_State_W = 1u << 3,
    JP2_State_E = 1u << 4,
    JP2_State_SW = 1u << 5,
    JP2_State_S = 1u << 6,
    JP2_State_SE = 1u << 7,
    JP2_State_Neighbours = 0xFFu,
    JP2_State_Visited = 1u << 8,      // visited by the significance propagation pass
    JP2_State_Significant = 1u << 9,
    JP2_State_Refined = 1u << 10,     // decoder: had its first refinement
    JP2_State_Outside = 1u << 11,     // rows of a partial last stripe
    JP2_State_V_Positive = 1u << 12,  // a significant north or south neighbour is positive
    JP2_State_V_Negative = 1u << 13,
    JP2_State_H_Positive = 1u << 14,  // a significant west or east neighbour is positive
    JP2_State_H_Negative = 1u << 15,
    JP2_State_Sign_Shift = 12,
};

int64_t _JP2_Image_Generate_Band_Context_Tables(JP2_Image* pImage);
int64_t _JP2_Image_Generate_Sign_Context_Tables(JP2_Image* pImage);
