// The decompressing half of the JPEG 2000 codec: a handle over the caller's read callback
// that reads a bare codestream, a JP2 or a JPX file, answers numbered properties and the
// box getters, and decodes the whole image or any rectangle of it, scaled by a power of
// two, through the caller's output callback, as often as asked.
#pragma once

#include "jpeg2000/image/jp2_adt_data.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2d_decomp.h"
#include "jpeg2000/coding/jp2d_file_format.h"

#include <cstdint>

typedef JP2_Decomp_Handle* JP2_Decompress_Handle;
typedef JP2_Alloc_Callback JP2_Callback_Alloc;
typedef JP2_Free_Callback JP2_Callback_Free;
typedef JP2_Read_Callback JP2_Callback_Read;

enum : uint64_t {
    JP2_Prop_Component_Width = 1,
    JP2_Prop_Component_Height = 2,
    JP2_Prop_Number_Of_Components = 3,
    JP2_Prop_Bits_Per_Sample = 4,
    JP2_Prop_Signed_Samples = 5,
    JP2_Prop_Tile_Width = 6,
    JP2_Prop_Tile_Height = 7,
    JP2_Prop_Number_Of_Tiles = 8,
    JP2_Prop_File_Format = 9,
    JP2_Prop_Grid_Width = 10,
    JP2_Prop_Grid_Height = 11,
    JP2_Prop_Image_Offset_X = 12,
    JP2_Prop_Image_Offset_Y = 13,
    JP2_Prop_Tile_Offset_X = 14,
    JP2_Prop_Tile_Offset_Y = 15,
    JP2_Prop_High_Precision = 16,
    JP2_Prop_Colour_Space = 20,
    JP2_Prop_Output_Byte_Order = 21,
    JP2_Prop_Scale_Down = 23,
    JP2_Prop_Scale_Up = 24,
    JP2_Prop_Cache_Style = 25,
    JP2_Prop_Bilevel_Expand = 26,
    JP2_Prop_Output_Callback = 50,
    JP2_Prop_Output_Parameter = 51,
    JP2_Prop_Cancel_Callback = 52,
    JP2_Prop_Cancel_Parameter = 53,
    JP2_Prop_Packet_Markers = 60,
    JP2_Prop_Progression_Order = 61,
    JP2_Prop_Quality_Layers = 62,
    JP2_Prop_Guard_Bits = 70,
    JP2_Prop_Reversible = 71,
    JP2_Prop_Decomposition_Levels = 72,
    JP2_Prop_Code_Block_Width = 73,
    JP2_Prop_Code_Block_Height = 74,
    JP2_Prop_Code_Block_Style = 75,
    JP2_Prop_Quantisation_Style = 76,
};

// The memory one decompression handle may hold at once, for every handle started from
// then on (0: no limit; the default, JP2_Default_Memory_Budget, suits a desktop machine).
// Decoding that would need more fails with Memory_Budget_Exceeded before it allocates;
// the JPX decode filter and the JPEG 2000 image codec hold their strips and images to the
// same budget.
inline constexpr uint64_t JP2_Default_Memory_Budget = uint64_t(1) << 30;
void JP2_Decompress_SetMemoryBudget(uint64_t bytes);
uint64_t JP2_Decompress_GetMemoryBudget();
// Lowers one handle's budget to the bytes when they are fewer (0 leaves it as it is), so
// that a caller with a budget of its own holds the handle to the smaller of the two from
// then on; the handle's budget in *pBudget when asked (0: no limit).
int64_t JP2_Decompress_LimitMemoryBudget(JP2_Decompress_Handle handle, uint64_t bytes, uint64_t* pBudget);
// The refusal of the embedded ICC profile when the colours are decoded without it (by an
// enumerated colour box or by the number of components), else 0.
int64_t JP2_Decompress_GetRefusedICC(JP2_Decompress_Handle handle);
// JP2_Error_Invalid_Number_Of_Components when the image header box of a JP2 file gives
// another number of components than its codestream (whose count is decoded), else 0.
int64_t JP2_Decompress_GetHeaderComponentMismatch(JP2_Decompress_Handle handle);
// What the header box of a JP2 or JPX file declares (JP2_File_Get_Header_Facts);
// JP2_Error_Invalid_Pointer without facts, JP2_Error_Fatal for a bare codestream or a
// file without an image header box.
int64_t JP2_Decompress_GetHeaderFacts(JP2_Decompress_Handle handle, JP2_Header_Facts* pFacts);

int64_t JP2_Decompress_Start(JP2_Decompress_Handle* pHandle, JP2_Callback_Alloc allocate, uint64_t allocate_parameter,
                             JP2_Callback_Free release, uint64_t release_parameter, JP2_Callback_Read read,
                             uint64_t read_parameter);
int64_t JP2_Decompress_End(JP2_Decompress_Handle handle);

int64_t JP2_Decompress_SetProp(JP2_Decompress_Handle handle, uint64_t key, uint64_t value);
int64_t JP2_Decompress_GetProp(JP2_Decompress_Handle handle, uint64_t key, uint64_t* pValue, int64_t tile,
                               int16_t channel);

int64_t JP2_Decompress_GetPalette(JP2_Decompress_Handle handle, JP2_Palette** ppPalette);
int64_t JP2_Decompress_GetChannelDefs(JP2_Decompress_Handle handle, JP2_Channel_Def const** ppChannels,
                                      uint64_t* pCount);
// kind 0 capture, 1 display; unit 0 per inch, 1 per centimetre, 2 per metre.
int64_t JP2_Decompress_GetResolution(JP2_Decompress_Handle handle, uint64_t* pVertical, uint64_t* pHorizontal,
                                     JP2_Resolution_Info* pRecord, uint64_t unit, uint64_t kind);
int64_t JP2_Decompress_ContainsFeature(JP2_Decompress_Handle handle, uint16_t feature, uint64_t* pAnswer);
// Three values per colour box: colour space code (plus 1 with a palette), precedence,
// approximation.
int64_t JP2_Decompress_GetColorSpec(JP2_Decompress_Handle handle, uint64_t* pCount, int64_t const** ppRecords);
int64_t JP2_Decompress_SetColorSpec(JP2_Decompress_Handle handle, uint64_t index);
int64_t JP2_Decompress_GetICC(JP2_Decompress_Handle handle, unsigned char** ppProfile, uint64_t* pLength);
int64_t JP2_Decompress_GetLAB(JP2_Decompress_Handle handle, JP2_Lab_Parameters* pLab);

int64_t JP2_Decompress_GetCOM_Num(JP2_Decompress_Handle handle, uint64_t* pCount);
int64_t JP2_Decompress_GetCOM_Data(JP2_Decompress_Handle handle, uint64_t index, uint16_t* pRegistration,
                                   unsigned char const** ppData, uint64_t* pLength);
int64_t JP2_Decompress_GetXML_Num(JP2_Decompress_Handle handle, uint64_t* pCount);
int64_t JP2_Decompress_GetXML_Data(JP2_Decompress_Handle handle, uint64_t index, unsigned char const** ppData,
                                   uint64_t* pLength);
int64_t JP2_Decompress_GetLabeledXML_Data(JP2_Decompress_Handle handle, unsigned char const* label,
                                          uint64_t label_length, unsigned char const** ppData, uint64_t* pLength);
int64_t JP2_Decompress_GetIP_Num(JP2_Decompress_Handle handle, uint64_t* pCount);
int64_t JP2_Decompress_GetIP_Data(JP2_Decompress_Handle handle, uint64_t index, unsigned char const** ppData,
                                  uint64_t* pLength);
int64_t JP2_Decompress_GetUUID_Num(JP2_Decompress_Handle handle, uint64_t* pCount);
int64_t JP2_Decompress_GetUUID_Id(JP2_Decompress_Handle handle, uint64_t index, unsigned char* pUuid);
int64_t JP2_Decompress_GetUUID_Data(JP2_Decompress_Handle handle, uint64_t index, unsigned char const** ppData,
                                    uint64_t* pLength);
int64_t JP2_Decompress_GetUUID_Info_Num(JP2_Decompress_Handle handle, uint64_t* pCount);
int64_t JP2_Decompress_GetUUID_Info_Data(JP2_Decompress_Handle handle, uint64_t index, unsigned char const** ppUuids,
                                         uint16_t* pCount, unsigned char const** ppLocation, uint64_t* pLength);
int64_t JP2_Decompress_GetIPTC_Num(JP2_Decompress_Handle handle, uint64_t* pCount);
int64_t JP2_Decompress_GetIPTC_Data(JP2_Decompress_Handle handle, uint64_t index, unsigned char const** ppData,
                                    uint64_t* pLength);

int64_t JP2_Decompress_GetPrecinct(JP2_Decompress_Handle handle, uint64_t* pPPx, uint64_t* pPPy, int64_t tile,
                                   int16_t channel, uint64_t level);
// The rectangle of the channel's component (in its output grid) that a region request
// would decode: x0, x1, y0, y1.
int64_t JP2_Decompress_GetComponentRegion(JP2_Decompress_Handle handle, uint64_t* pRegion, int16_t channel,
                                          uint64_t x0, uint64_t x1, uint64_t y0, uint64_t y1);
// The tile's part of the channel's component, relative to the component's output origin.
int64_t JP2_Decompress_GetTileComponentRegion(JP2_Decompress_Handle handle, int64_t tile, uint64_t* pRegion,
                                              int16_t channel);

int64_t JP2_Decompress_Image(JP2_Decompress_Handle handle);
// [x0, x1) × [y0, y1) in component 0's output grid; x0 = x1 and y0 = y1 mean the whole image.
int64_t JP2_Decompress_Region(JP2_Decompress_Handle handle, uint64_t x0, uint64_t x1, uint64_t y0, uint64_t y1);
