/*
 * Holds the small helpers the codec shares: version and platform queries, integer arithmetic, the
 * subband geometry of a wavelet decomposition, and the text for error codes. The functions keep no
 * state between calls and, apart from LCM, which divides by the GCD, do not depend on each other.
 */
#include "jpeg2000/core/jp2_common.h"

int64_t JP2_Common_Get_Library_Version(uint64_t* pMajor, uint64_t* pMinor, char const** ppText, uint8_t* pReserved)
{
    // The four pointers are checked before the first write, so a failing call changes none of the
    // outputs.
    if (!pMajor || !pMinor || !ppText || !pReserved)
        return JP2_Error_Invalid_Pointer;
    *pMajor = 2;
    *pMinor = 12;
    *ppText = "v2.1.00.12 (Apr 2012)";
    *pReserved = 0;
    return 0;
}

int64_t JP2_Common_Get_Native_Byte_Order()
{
    return 0;
}

// Euclid's algorithm; b must not be 0. For 12 and 18 the pairs are (12, 18), (18, 12), (12, 6),
// and the last remainder of 0 returns 6.
int64_t JP2_Common_GCD(int64_t a, int64_t b)
{
    for (;;) {
        int64_t const r = a % b;
        if (r == 0)
            return b;
        a = b;
        b = r;
    }
}

int64_t JP2_Common_LCM(int64_t a, int64_t b)
{
    // The product is formed before the division, so a * b itself has to fit in 64 signed bits.
    return a * b / JP2_Common_GCD(a, b);
}

// Fills pLevels from the full-size image down. The array needs levels + 1 entries, because each
// step stores the size of the next level; the last entry gets no parity flags or band counts.
int64_t JP2_Common_Calc_Widths_Heights(uint64_t width, uint64_t height, uint64_t x0, uint64_t y0, uint64_t levels,
                                       JP2_Wavelet_Level* pLevels)
{
    uint64_t x1 = x0 + width;
    uint64_t y1 = y0 + height;
    pLevels[0].width = width;
    pLevels[0].height = height;
    // Shifting a 64-bit value by 64 or more is undefined, so such level counts take an all-ones
    // mask directly.
    uint64_t const mask = levels >= 64 ? ~uint64_t(0) : (uint64_t(1) << levels) - 1;
    // Adds the distance from y0 down to the previous multiple of 2^levels: y0 = 5 with 2 levels
    // adds 1 row.
    pLevels[0].rows_to_produce = height + (y0 & mask);
    uint64_t w = width;
    uint64_t h = height;
    for (uint64_t i = 0; i < levels; ++i) {
        JP2_Wavelet_Level& level = pLevels[i];
        level.x0_odd = x0 & 1;
        level.x1_odd = x1 & 1;
        level.y0_odd = y0 & 1;
        level.y1_odd = y1 & 1;
        // Samples at even absolute positions are low-pass and those at odd positions high-pass, so
        // an odd x0 puts a high-pass sample first. With x0 = 1 and w = 5, n is 4, which gives 2
        // low and 3 high. The test on w keeps w - 1 from wrapping for an empty row.
        bool const odd = (x0 & 1) && w > 0;
        uint64_t const n = odd ? w - 1 : w;
        level.low_count = (n + 1) / 2;
        level.high_count = odd ? n / 2 + 1 : n / 2;
        uint64_t const next_w = (x0 & 1) ? w / 2 : (w + 1) / 2;
        uint64_t const next_h = (y0 & 1) ? h / 2 : (h + 1) / 2;
        pLevels[i + 1].width = next_w;
        pLevels[i + 1].height = next_h;
        w = next_w;
        h = next_h;
        // Coordinates are halved rounding up, which keeps x1 - x0 equal to the next width: 1 to 6
        // becomes 1 to 3, a width of 2.
        x0 = (x0 + 1) / 2;
        x1 = (x1 + 1) / 2;
        y0 = (y0 + 1) / 2;
        y1 = (y1 + 1) / 2;
    }
    return 0;
}

int64_t JP2_Common_SIMD_Support()
{
    return 0;
}

char const* JP2_Error_Name(int64_t code)
{
    // The index is the negated error code, so -5 gives "Invalid_Pointer". The null entries hold
    // the place of codes without a name; removing one would shift the names after it.
    static char const* const names[] = {
        nullptr, "Failure_Malloc", "Failure_Read", "Failure_Write", "Invalid_Handle", "Invalid_Pointer",
        "Invalid_Number_Of_Components", "Invalid_Component_Index", "Invalid_Property_Value", "Invalid_Property_Key",
        "Invalid_Width", "Invalid_Height", "Invalid_Bits_Per_Sample", "Invalid_Tile_Arrangement", "Invalid_Colorspace",
        "Invalid_Component_Dimensions", "Invalid_Tile_Index", "Invalid_Resolution_Level",
        "Invalid_Wavelet_Filter_Combination", "Invalid_Stream", "Single_Value_For_All_Components",
        "Single_Value_For_All_Tiles", "Read_Only_Property", "Set_Only_Property", "Quality_Compression_Mode",
        "Decompression_Only_Property", "Compression_Only_Property", "Bits_Per_Sample_Too_High",
        "Input_Callback_Undefined", "Write_Callback_Undefined", "Read_Callback_Undefined", "Cannot_Find_Suitable_Grid",
        "Byte_Compression_Mode", "Requested_File_Size_Too_Small", "Invalid_Sample_Rate", "Not_Yet_Supported", nullptr,
        "Invalid_Quantization_Filter_Pair", "Invalid_Precinct_Dimensions", "ROI_Shift_Failed",
        "Scale_Factor_Is_Too_Large", "Invalid_Resolution", "Invalid_Resolution_Unit", "Invalid_Resolution_Type",
        nullptr, "Max_Number_Of_ROIs_Reached", nullptr, nullptr, nullptr, nullptr, "More_Bytes_Required",
        "Decompression_Cancelled", "File_Format_Required", "JPX_File_Format_Required", "Invalid_Meta_Data_Box_Index",
        "Invalid_Color_Spec_Index", "Invalid_ICC_Profile", "Use_SetICC_Function", "Use_SetLAB_Function",
        "Missing_Palette", "Invalid_Palette", "Missing_Component_Mapping", "Invalid_Component_Mapping",
        "Invalid_Channel_Definition", "Use_SetPalette", "Transcoding_Finished", "Transcode_Scale_Palette_Images",
        "Invalid_Region", "Lossless_Compression_Mode", "Maximum_Box_Size_Exceeded", "Invalid_Label", "Invalid_Header",
        "Incompatible_Format", "Invalid_Marker",
    };
    if (code == JP2_Error_Fatal)
        return "Fatal";
    if (code == JP2_Error_Memory_Budget_Exceeded)
        return "Memory_Budget_Exceeded";
    if (code >= 0 || -code >= static_cast<int64_t>(sizeof(names) / sizeof(names[0])))
        return nullptr;
    return names[-code];
}
