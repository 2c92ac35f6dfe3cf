// Small helpers shared by both sides of the JPEG 2000 codec, and its shared result codes.
#pragma once

#include <cstdint>

// Results shared across the codec: 0 is success.
inline constexpr int64_t JP2_Error_Failure_Malloc = -1;
inline constexpr int64_t JP2_Error_Failure_Read = -2;
inline constexpr int64_t JP2_Error_Header_Overflow = -3;
inline constexpr int64_t JP2_Error_Invalid_Handle = -4;
inline constexpr int64_t JP2_Error_Invalid_Pointer = -5;
inline constexpr int64_t JP2_Error_Invalid_Number_Of_Components = -6;
inline constexpr int64_t JP2_Error_Invalid_Property_Value = -8;
inline constexpr int64_t JP2_Error_Invalid_Stream = -19;
inline constexpr int64_t JP2_Error_Write_Callback_Undefined = -29;
inline constexpr int64_t JP2_Error_Read_Callback_Undefined = -30;
inline constexpr int64_t JP2_Error_Invalid_ROI = -35;
inline constexpr int64_t JP2_Error_Failure_Read_Byte = -50;
inline constexpr int64_t JP2_Error_Invalid_SIZ = -73;
inline constexpr int64_t JP2_Error_Fatal = -100;

// The geometry of one level of a wavelet decomposition; the transforms keep their own
// working fields beside these.
struct JP2_Wavelet_Level {
    uint64_t width;
    uint64_t height;
    uint64_t rows_to_produce;
    uint64_t low_count;
    uint64_t high_count;
    uint8_t x0_odd;
    uint8_t x1_odd;
    uint8_t y0_odd;
    uint8_t y1_odd;
};

int64_t JP2_Common_Get_Library_Version(uint64_t* pMajor, uint64_t* pMinor, char const** ppText, uint8_t* pReserved);
int64_t JP2_Common_Get_Native_Byte_Order();
int64_t JP2_Common_GCD(int64_t a, int64_t b);
int64_t JP2_Common_LCM(int64_t a, int64_t b);
int64_t JP2_Common_Calc_Widths_Heights(uint64_t width, uint64_t height, uint64_t x0, uint64_t y0, uint64_t levels,
                                       JP2_Wavelet_Level* pLevels);
int64_t JP2_Common_SIMD_Support();

// ⌈a / b⌉ and ⌈a / 2^n⌉ on unsigned 64-bit values.
inline uint64_t JP2_Ceil_Div(uint64_t a, uint64_t b)
{
    return a / b + (a % b != 0);
}
inline uint64_t JP2_Ceil_Div_Pow2(uint64_t a, uint64_t n)
{
    if (n >= 64)
        return a != 0;
    return (a >> n) + ((a & ((uint64_t(1) << n) - 1)) != 0);
}
