// The decoder handle and the reading of tile-parts with their packet headers.
#pragma once

#include "jpeg2000/jp2d_file_format.h"

#include <cstdint>

struct JP2_Memory;
struct JP2_Image;
struct JP2_Read_Data;
struct JP2_Cache;
struct JP2_Read_Bits;

struct JP2_Decomp_Handle {
    uint64_t magic;                  // 67890 once valid
    JP2_Memory* memory;
    JP2_Image* image;
    JP2_Read_Data* read;             // the caller's input
    JP2_Cache* cache;                // over the input
    JP2_Read_Bits* bits;
    uint64_t first_tile_part;        // offset of the first SOT
    void* output_callback;
    uint64_t output_parameter;
    void* format;                    // the output stage's record (made by the memory plan)
    void* scale;                     // the scaling record (made by the memory plan)
    uint64_t codestream_start;
    JP2_File_Marker_List markers;    // the comment segments of the main header
    uint16_t output_component;
    void* reader_requirements;
    uint64_t multiple_component_transform; // some tile couples components 0 to 2
};

int64_t JP2_Decomp_New(JP2_Decomp_Handle** ppHandle, JP2_Cache* pCache, JP2_Read_Data* pRead, JP2_Read_Bits* pBits,
                       JP2_Memory* pMemory);
// Releases what JP2_Decomp_New and the readers built (image, tiles and their trees, the
// comment list, the handle); the cache, channel, bit reader and memory stay the caller's.
int64_t JP2_Decomp_Delete(JP2_Decomp_Handle** ppHandle);
int64_t JP2_Decomp_Check_Handle(JP2_Decomp_Handle const* pHandle);
uint16_t JP2_Decomp_Get_Output_Component_Index(JP2_Decomp_Handle const* pHandle);
int64_t JP2_Decomp_Set_Output_Component_Index(JP2_Decomp_Handle* pHandle, uint16_t index);
int64_t JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(JP2_Decomp_Handle* pHandle, uint64_t position,
                                                            uint64_t* pNext);
int64_t JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(JP2_Decomp_Handle* pHandle, uint64_t position);
