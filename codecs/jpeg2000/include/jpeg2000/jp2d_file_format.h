// The box layer of the decoder as far as the codestream reader needs it: the list of
// comment segments and the number of components of a JP2 file's image header.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Cache;
struct JP2_Decomp_Handle;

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

int64_t JP2_File_Marker_Init(JP2_File_Marker_List* pList);
int64_t JP2_File_Marker_Add(JP2_Decomp_Handle* pHandle, JP2_File_Marker_List* pList, uint64_t code,
                            uint64_t position, uint64_t header_size, uint64_t length);
int64_t JP2_File_Marker_Free(JP2_File_Marker_List* pList, JP2_Memory* pMemory);
// True for a JP2 or JPX file with an image header box; the count is then its NC.
bool JP2_File_Get_Number_Components(JP2_Cache* pCache, uint64_t* pCount);
