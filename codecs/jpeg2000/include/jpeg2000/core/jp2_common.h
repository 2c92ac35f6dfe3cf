// Small helpers shared by both sides of the JPEG 2000 codec, and its shared result codes.
#pragma once

#include <cstdint>

// Results of every codec function: 0 is success, a negative code a failure. The names
// are those the codec reports (JP2_Error_Name); a few codes carry a second constant named
// after what raises them inside the codec.
inline constexpr int64_t JP2_Error_Failure_Malloc = -1;
inline constexpr int64_t JP2_Error_Failure_Read = -2;
inline constexpr int64_t JP2_Error_Failure_Write = -3;
inline constexpr int64_t JP2_Error_Header_Overflow = -3;   // a packet header does not fit its buffer
inline constexpr int64_t JP2_Error_Invalid_Handle = -4;
inline constexpr int64_t JP2_Error_Invalid_Pointer = -5;
inline constexpr int64_t JP2_Error_Invalid_Number_Of_Components = -6;
inline constexpr int64_t JP2_Error_Invalid_Component_Index = -7;
inline constexpr int64_t JP2_Error_Invalid_Property_Value = -8;
inline constexpr int64_t JP2_Error_Invalid_Property_Key = -9;
inline constexpr int64_t JP2_Error_Invalid_Width = -10;
inline constexpr int64_t JP2_Error_Invalid_Height = -11;
inline constexpr int64_t JP2_Error_Invalid_Bits_Per_Sample = -12;
inline constexpr int64_t JP2_Error_Invalid_Tile_Arrangement = -13;
inline constexpr int64_t JP2_Error_Invalid_Colorspace = -14;
inline constexpr int64_t JP2_Error_Invalid_Component_Dimensions = -15;
inline constexpr int64_t JP2_Error_Invalid_Tile_Index = -16;
inline constexpr int64_t JP2_Error_Invalid_Resolution_Level = -17;
inline constexpr int64_t JP2_Error_Invalid_Wavelet_Filter_Combination = -18;
inline constexpr int64_t JP2_Error_Invalid_Stream = -19;
inline constexpr int64_t JP2_Error_Single_Value_For_All_Components = -20;
inline constexpr int64_t JP2_Error_Single_Value_For_All_Tiles = -21;
inline constexpr int64_t JP2_Error_Read_Only_Property = -22;
inline constexpr int64_t JP2_Error_Set_Only_Property = -23;
inline constexpr int64_t JP2_Error_Quality_Compression_Mode = -24;
inline constexpr int64_t JP2_Error_Decompression_Only_Property = -25;
inline constexpr int64_t JP2_Error_Compression_Only_Property = -26;
inline constexpr int64_t JP2_Error_Bits_Per_Sample_Too_High = -27;
inline constexpr int64_t JP2_Error_Input_Callback_Undefined = -28;
inline constexpr int64_t JP2_Error_Write_Callback_Undefined = -29;
inline constexpr int64_t JP2_Error_Read_Callback_Undefined = -30;
inline constexpr int64_t JP2_Error_Cannot_Find_Suitable_Grid = -31;
inline constexpr int64_t JP2_Error_Byte_Compression_Mode = -32;
inline constexpr int64_t JP2_Error_Requested_File_Size_Too_Small = -33;
inline constexpr int64_t JP2_Error_Invalid_Sample_Rate = -34;
inline constexpr int64_t JP2_Error_Not_Yet_Supported = -35;
inline constexpr int64_t JP2_Error_Invalid_ROI = -35;        // an RGN style other than 0
inline constexpr int64_t JP2_Error_Invalid_Quantization_Filter_Pair = -37;
inline constexpr int64_t JP2_Error_Invalid_Precinct_Dimensions = -38;
inline constexpr int64_t JP2_Error_ROI_Shift_Failed = -39;
inline constexpr int64_t JP2_Error_Scale_Factor_Is_Too_Large = -40;
inline constexpr int64_t JP2_Error_Invalid_Resolution = -41;
inline constexpr int64_t JP2_Error_Invalid_Resolution_Unit = -42;
inline constexpr int64_t JP2_Error_Invalid_Resolution_Type = -43;
inline constexpr int64_t JP2_Error_Max_Number_Of_ROIs_Reached = -45;
inline constexpr int64_t JP2_Error_More_Bytes_Required = -50;
inline constexpr int64_t JP2_Error_Failure_Read_Byte = -50;  // a byte that cannot be read
inline constexpr int64_t JP2_Error_Decompression_Cancelled = -51;
inline constexpr int64_t JP2_Error_File_Format_Required = -52;
inline constexpr int64_t JP2_Error_JPX_File_Format_Required = -53;
inline constexpr int64_t JP2_Error_Invalid_Meta_Data_Box_Index = -54;
inline constexpr int64_t JP2_Error_Invalid_Color_Spec_Index = -55;
inline constexpr int64_t JP2_Error_Invalid_ICC_Profile = -56;
inline constexpr int64_t JP2_Error_Use_SetICC_Function = -57;
inline constexpr int64_t JP2_Error_Use_SetLAB_Function = -58;
inline constexpr int64_t JP2_Error_Missing_Palette = -59;
inline constexpr int64_t JP2_Error_Invalid_Palette = -60;
inline constexpr int64_t JP2_Error_Missing_Component_Mapping = -61;
inline constexpr int64_t JP2_Error_Invalid_Component_Mapping = -62;
inline constexpr int64_t JP2_Error_Invalid_Channel_Definition = -63;
inline constexpr int64_t JP2_Error_Use_SetPalette = -64;
inline constexpr int64_t JP2_Error_Transcoding_Finished = -65;
inline constexpr int64_t JP2_Error_Transcode_Scale_Palette_Images = -66;
inline constexpr int64_t JP2_Error_Invalid_Region = -67;
inline constexpr int64_t JP2_Error_Lossless_Compression_Mode = -68;
inline constexpr int64_t JP2_Error_Maximum_Box_Size_Exceeded = -69;
inline constexpr int64_t JP2_Error_Invalid_Label = -70;
inline constexpr int64_t JP2_Error_Invalid_Header = -71;
inline constexpr int64_t JP2_Error_Incompatible_Format = -72;
inline constexpr int64_t JP2_Error_Invalid_Marker = -73;
inline constexpr int64_t JP2_Error_Invalid_SIZ = -73;        // SIZ values that describe no image
// An image whose decoding would hold more memory than the decompression budget allows
// (JP2_Decompress_SetMemoryBudget).
inline constexpr int64_t JP2_Error_Memory_Budget_Exceeded = -90;
inline constexpr int64_t JP2_Error_Fatal = -100;
// A malformed resolution box: a code of its own outside the named ones.
inline constexpr int64_t JP2_Error_Invalid_Resolution_Box = -999;
// Not an error: a metadata getter read fewer bytes than the box announced.
inline constexpr int64_t JP2_Result_Short_Read = 10;

// The name of a result code ("Failure_Malloc" for -1), or null for a code without one.
char const* JP2_Error_Name(int64_t code);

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
