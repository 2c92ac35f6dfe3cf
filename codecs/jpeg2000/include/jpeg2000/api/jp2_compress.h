// The compressing half of the JPEG 2000 codec: a handle over the caller's allocator,
// numbered properties for the image and the coding choices, and one call that pulls the
// samples row by row through the input callback and writes a codestream through the write
// callback at absolute offsets.
#pragma once

#include "jpeg2000/core/jp2_memory.h"

#include <cstdint>

struct JP2_Comp_Handle;
typedef JP2_Comp_Handle* JP2_Compress_Handle;

// Samples of one row of one component from a first column: 1 byte each up to 8 bits, 2 up
// to 16, else 4, in the byte order of property 21.
typedef int64_t (*JP2_Callback_Input)(unsigned char* buffer, uint16_t component, uint64_t row, uint64_t column,
                                      uint64_t count, uint64_t parameter);
typedef int64_t (*JP2_Callback_Write)(unsigned char const* data, uint64_t offset, uint64_t count, uint64_t parameter);

enum : uint64_t {
    JP2_Comp_Prop_Component_Width = 1,
    JP2_Comp_Prop_Component_Height = 2,
    JP2_Comp_Prop_Number_Of_Components = 3,
    JP2_Comp_Prop_Bits_Per_Sample = 4,
    JP2_Comp_Prop_Signed_Samples = 5,
    JP2_Comp_Prop_Tile_Width = 6,
    JP2_Comp_Prop_Tile_Height = 7,
    JP2_Comp_Prop_Number_Of_Tiles = 8,
    JP2_Comp_Prop_File_Format = 9,
    JP2_Comp_Prop_Grid_Width = 10,
    JP2_Comp_Prop_Grid_Height = 11,
    JP2_Comp_Prop_Image_Offset_X = 12,
    JP2_Comp_Prop_Image_Offset_Y = 13,
    JP2_Comp_Prop_Tile_Offset_X = 14,
    JP2_Comp_Prop_Tile_Offset_Y = 15,
    JP2_Comp_Prop_High_Precision = 16,
    JP2_Comp_Prop_Colour_Space = 20,
    JP2_Comp_Prop_Input_Byte_Order = 21,
    JP2_Comp_Prop_Input_Callback = 40,
    JP2_Comp_Prop_Input_Parameter = 41,
    JP2_Comp_Prop_Write_Callback = 42,
    JP2_Comp_Prop_Write_Parameter = 43,
    JP2_Comp_Prop_Packet_Markers = 60,
    JP2_Comp_Prop_Progression_Order = 61,
    JP2_Comp_Prop_Quality_Layers = 62,
    JP2_Comp_Prop_Target_Size = 63,
    JP2_Comp_Prop_Quality = 64,
    JP2_Comp_Prop_Visual_Weighting = 65,
    JP2_Comp_Prop_Alternative_Weighting = 66,
    JP2_Comp_Prop_TLM_Markers = 67,
    JP2_Comp_Prop_Guard_Bits = 70,
    JP2_Comp_Prop_Reversible = 71,
    JP2_Comp_Prop_Decomposition_Levels = 72,
    JP2_Comp_Prop_Code_Block_Width = 73,
    JP2_Comp_Prop_Code_Block_Height = 74,
    JP2_Comp_Prop_Code_Block_Style = 75,
    JP2_Comp_Prop_Quantisation_Style = 76,
};

int64_t JP2_Compress_Start(JP2_Compress_Handle* pHandle, JP2_Alloc_Callback allocate, uint64_t allocate_parameter,
                           JP2_Free_Callback release, uint64_t release_parameter, uint64_t components);
int64_t JP2_Compress_End(JP2_Compress_Handle handle);
int64_t JP2_Compress_SetProp(JP2_Compress_Handle handle, uint64_t key, uint64_t value, int64_t tile, int16_t component);
int64_t JP2_Compress_GetProp(JP2_Compress_Handle handle, uint64_t key, uint64_t* pValue, int64_t tile,
                             int16_t component);
int64_t JP2_Compress_SetPrecinct(JP2_Compress_Handle handle, uint64_t PPx, uint64_t PPy, int64_t tile,
                                 int16_t component, int64_t level);
int64_t JP2_Compress_SetROI(JP2_Compress_Handle handle, uint64_t left, uint64_t top, uint64_t width, uint64_t height);
int64_t JP2_Compress_SetROI_Enhance(JP2_Compress_Handle handle, uint64_t level);
int64_t JP2_Compress_Image(JP2_Compress_Handle handle);

// The push interface, for an image of one tile: Begin, then every row of every component in
// the order JP2_Compress_Image would ask for them (row data laid out as the input callback's
// for the whole tile width), then Finish. Push_Test runs the three over the input callback.
int64_t JP2_Compress_Image_Begin(JP2_Compress_Handle handle);
int64_t JP2_Compress_Image_Middle(JP2_Compress_Handle handle, unsigned char const* row_data, uint16_t component,
                                  uint64_t row);
int64_t JP2_Compress_Image_Finish(JP2_Compress_Handle handle);
int64_t JP2_Compress_Image_Push_Test(JP2_Compress_Handle handle);

// Keeps the code-block data of the tile being coded in caller storage: blocks are written
// and read back at absolute offsets through the two callbacks.
typedef int64_t (*JP2_Callback_Read)(unsigned char* buffer, uint64_t offset, uint64_t count, uint64_t parameter);
int64_t JP2_Compress_UseExternalCache(JP2_Compress_Handle handle, JP2_Callback_Write write, uint64_t write_parameter,
                                      JP2_Callback_Read read, uint64_t read_parameter);

// Parameter tables of the compressor and the pieces of compression, for the tests.
int64_t JP2_Format_SetGrid(JP2_Compress_Handle handle);
int64_t JP2_Format_SetTiles(JP2_Compress_Handle handle);

struct JP2_Palette;
struct JP2_Channel_Def;
struct JP2_Lab_Parameters;
struct JP2_Resolution_Info;
struct JP2_Labeled_XML;

// kind 0 capture, 1 display; unit 0 per inch, 1 per centimetre, 2 per metre.
int64_t JP2_Compress_SetResolution(JP2_Compress_Handle handle, uint64_t vertical, uint64_t horizontal,
                                   JP2_Resolution_Info const* pRecord, uint64_t unit, uint64_t kind);
int64_t JP2_Compress_SetFeature(JP2_Compress_Handle handle, uint16_t feature);
int64_t JP2_General_CheckICC(unsigned char const* profile, uint64_t length, uint64_t* pUsable, uint64_t* pRestricted,
                             uint64_t* pChannels);
int64_t JP2_Compress_SetICC(JP2_Compress_Handle handle, unsigned char const* profile, uint64_t length);
int64_t JP2_Compress_SetLAB(JP2_Compress_Handle handle, JP2_Lab_Parameters const* pParameters);
int64_t JP2_Compress_SetChannelDefs(JP2_Compress_Handle handle, JP2_Channel_Def const* entries, uint64_t count);
int64_t JP2_Compress_SetPalette(JP2_Compress_Handle handle, JP2_Palette const* pPalette);
int64_t JP2_Compress_SetXML_Data(JP2_Compress_Handle handle, unsigned char const* data, uint64_t length);
int64_t JP2_Compress_SetLabeledXML_Data(JP2_Compress_Handle handle, JP2_Labeled_XML const* pItem);
int64_t JP2_Compress_SetLabeledXMLCollection_Data(JP2_Compress_Handle handle, unsigned char const* label,
                                                  uint64_t label_length, JP2_Labeled_XML const* items,
                                                  uint64_t count);
int64_t JP2_Compress_SetIP_Data(JP2_Compress_Handle handle, unsigned char const* data, uint64_t length);
int64_t JP2_Compress_SetUUID_Data(JP2_Compress_Handle handle, unsigned char const* uuid, unsigned char const* data,
                                  uint64_t length);
int64_t JP2_Compress_SetUUID_Info(JP2_Compress_Handle handle, unsigned char const* uuids, uint16_t count,
                                  unsigned char const* url, uint64_t url_length);
int64_t JP2_Compress_SetIPTC_Data(JP2_Compress_Handle handle, unsigned char const* data, uint64_t length);
