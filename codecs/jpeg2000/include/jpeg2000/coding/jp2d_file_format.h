// The box layer of the decoder: the form of the input (bare codestream, JP2, JPX), the walk
// over the boxes up to the first contiguous codestream box, what the decoder keeps of them
// (colour boxes, palette, component mapping, channel definitions, resolutions,
// reader requirements), the metadata boxes recorded for the getters, and the comment
// segments of the main header.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Cache;
struct JP2_Decomp_Handle;

// Colour space codes; a decoder reports code + 1 when the image has a palette.
enum : uint64_t {
    JP2_Colorspace_Gray = 10,
    JP2_Colorspace_sRGB = 20,
    JP2_Colorspace_sYCC = 30,
    JP2_Colorspace_ICC = 40,
    JP2_Colorspace_CMYK = 50,
    JP2_Colorspace_CIELab = 60,
};
// The decoder's own mark of a colour box naming an enumerated space it does not know: the
// colours follow from the number of colour channels once they are known. Listed as grey.
inline constexpr uint64_t JP2_Colorspace_From_Channels = 1;
// The code a colour box is listed with.
inline constexpr uint64_t JP2_File_Listed_Colour_Space(uint64_t code)
{
    return code == JP2_Colorspace_From_Channels ? JP2_Colorspace_Gray : code;
}

struct JP2_File_Marker {
    uint64_t code;
    uint64_t position;
    uint64_t header_size;
    uint64_t length;
};

struct JP2_File_Marker_List {
    JP2_File_Marker* entries;
    uint64_t count;
    uint64_t capacity;
};

// The metadata lists of a handle.
enum : uint64_t {
    JP2_Meta_XML = 0,
    JP2_Meta_IP = 1,
    JP2_Meta_Label = 2,
    JP2_Meta_UUID = 3,
    JP2_Meta_UUID_Info = 4,
    JP2_Meta_Lists = 5,
    JP2_Meta_No_Parent = ~uint64_t(0),
};

struct JP2_Meta_Data_Entry {
    uint64_t type;           // the four characters as a 32-bit value
    uint64_t offset;         // of the box
    uint64_t header;         // 8 or 16
    uint64_t lbox;           // 0 when the box runs to the end of the data
    uint64_t parent_list;    // where the association's first child was recorded, or JP2_Meta_No_Parent
    uint64_t parent_index;
    unsigned char* uuid;     // uuid boxes: a copy of the 16-byte identifier
};

struct JP2_Meta_Data_List {
    JP2_Meta_Data_Entry* entries;
    uint64_t count;
    uint64_t capacity;
};

struct JP2_CSpec_List {
    uint64_t* code;
    int64_t* precedence;
    uint64_t* approximation;
    uint64_t* profile_length;
    unsigned char** profile;  // a block of twice the length: the upper half serves the getter
    int64_t* output;          // three values per entry (code, precedence, approximation)
    uint64_t count;
    uint64_t capacity;
    int64_t chosen;
    int64_t chosen_precedence; // -1000 before the first
};

struct JP2_Palette {
    uint64_t entries;         // NE
    uint64_t columns;         // NPC
    unsigned char* depth;     // bits per column, 1 to 32
    unsigned char* is_signed;
    int64_t** values;         // per column, NE values
};

struct JP2_Channel_Def {
    uint64_t type;            // 0 colour, 1 opacity, 2 premultiplied opacity, 0xFFFF unspecified
    uint64_t association;     // 0 the whole image, 1 to n a colour
};

struct JP2_Component_Mapping_Entry {
    uint64_t CMP;
    uint64_t MTYP;
    uint64_t PCOL;
    uint64_t reverse;
};

struct JP2_Channel_Definition_Entry {
    uint64_t Cn;
    uint64_t Typ;
    uint64_t Asoc;
};

struct JP2_Lab_Parameters {
    uint64_t range_L, offset_L, range_a, offset_a, range_b, offset_b, illuminant;
};

// A capture or display resolution: numerator / denominator × 10^exponent grid points per
// metre, vertically and horizontally.
struct JP2_Resolution_Info {
    uint16_t VR_N;
    uint16_t VR_D;
    int8_t VR_E;
    uint16_t HR_N;
    uint16_t HR_D;
    int8_t HR_E;
};

int64_t JP2_File_Marker_Init(JP2_File_Marker_List* pList);
int64_t JP2_File_Marker_Add(JP2_Decomp_Handle* pHandle, JP2_File_Marker_List* pList, uint64_t code,
                            uint64_t position, uint64_t header_size, uint64_t length);
int64_t JP2_File_Marker_Free(JP2_File_Marker_List* pList, JP2_Memory* pMemory);
// Sets the colour space the number of colour channels stands for (palette columns or
// components, less the opacity channels of the definitions).
void JP2_File_Colour_From_Channels(JP2_Decomp_Handle* pHandle);
// True for a JP2 or JPX file with an image header box; the count is then its NC.
bool JP2_File_Get_Number_Components(JP2_Cache* pCache, uint64_t* pCount);
// True for a JP2 or JPX file whose first codestream box starts with SOC and SIZ; the count
// is then that SIZ's Csiz.
bool JP2_File_Get_Codestream_Components(JP2_Cache* pCache, uint64_t* pCount);

// What the header box of a JP2 or JPX file declares, read for the rules a file must follow
// (decoding goes by the codestream): the bit depths the image header and the bits per
// component box give the components, and the colour box that counts.
struct JP2_Header_Facts {
    uint64_t depth_low;    // the smallest and largest declared depth (1 to 128); both 0
    uint64_t depth_high;   // when the image header defers to a bits per component box that is missing
    uint64_t colour_boxes; // colour specification boxes in the header box
    int64_t method;        // METH of the only colour box, else of the first with APPROX 1, else
                           // of the first; -1 without a colour box
    int64_t enumerated;    // that box's EnumCS when its METH is 1, else -1
};
// True for a JP2 or JPX file with a header box holding an image header box.
bool JP2_File_Get_Header_Facts(JP2_Cache* pCache, JP2_Header_Facts* pFacts);

int64_t JP2_File_Meta_Data_Init(JP2_Meta_Data_List* pList);
int64_t JP2_File_Meta_Data_Add(JP2_Memory* pMemory, JP2_Meta_Data_List* pList, JP2_Meta_Data_Entry const* pEntry);
int64_t JP2_File_Meta_Data_Free(JP2_Meta_Data_List* pList, JP2_Memory* pMemory);

int64_t JP2_File_CSpec_Init(JP2_CSpec_List* pList);
int64_t JP2_File_CSpec_Add(JP2_Decomp_Handle* pHandle, uint64_t code, int64_t precedence, uint64_t approximation,
                           unsigned char* profile, uint64_t profile_length);
int64_t JP2_File_CSpec_Set(JP2_Decomp_Handle* pHandle, uint64_t index);
int64_t JP2_File_CSpec_Free(JP2_CSpec_List* pList, JP2_Memory* pMemory);

int64_t JP2_File_Palette_Free(JP2_Palette** ppPalette, JP2_Memory* pMemory);

// The form at the start: 0 bare codestream, 1 JP2, 2 JPX; *pEnd is where the file type box ends.
int64_t JP2_File_Check_Format(JP2_Decomp_Handle* pHandle, uint64_t* pEnd, uint64_t position, uint64_t* pFormat);
// Walks the boxes from the position up to the first contiguous codestream box; *pLength is
// where its contents start, relative to the position.
int64_t JP2_File_Read_To_Codestream_Box(JP2_Decomp_Handle* pHandle, uint64_t* pLength, uint64_t position);
// Records the metadata boxes behind the codestream box, once.
int64_t JP2_File_Read_Additional_Boxes(JP2_Decomp_Handle* pHandle);
// The output channels: component order, channel records and the palette in channel order.
int64_t JP2_File_Build_Component_Map(JP2_Decomp_Handle* pHandle);
// The colour channels of a colour space code (the profile's for ICC), 0 for an unknown code.
uint64_t JP2_File_Colour_Channels(JP2_Decomp_Handle const* pHandle, uint64_t code);
