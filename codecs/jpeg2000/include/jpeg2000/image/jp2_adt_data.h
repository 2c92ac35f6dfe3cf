// Data channels: one callback of the caller, addressed by absolute byte offset.
#pragma once

#include <cstdint>

struct JP2_Memory;

// Returns the number of bytes delivered; fewer than asked means the data ends there.
typedef int64_t (*JP2_Read_Callback)(unsigned char* buffer, uint64_t offset, uint64_t count, uint64_t parameter);
// Returns 0 on success.
typedef int64_t (*JP2_Write_Callback)(unsigned char const* bytes, uint64_t offset, uint64_t count, uint64_t parameter);

struct JP2_Read_Data {
    JP2_Read_Callback callback;
    uint64_t parameter;
    int64_t reference_count;
};

struct JP2_Write_Data {
    JP2_Write_Callback callback;
    uint64_t parameter;
    uint64_t highest_end;
    int64_t reference_count;
};

int64_t JP2_Read_Data_New(JP2_Read_Data** ppData, JP2_Memory* pMemory, JP2_Read_Callback callback, uint64_t parameter);
int64_t JP2_Read_Data_Add_Ref(JP2_Read_Data* pData);
int64_t JP2_Read_Data_Delete(JP2_Read_Data** ppData, JP2_Memory* pMemory);
uint64_t JP2_Read_Data_Array(JP2_Read_Data* pData, unsigned char* buffer, uint64_t offset, uint64_t count);

int64_t JP2_Write_Data_New(JP2_Write_Data** ppData, JP2_Memory* pMemory, JP2_Write_Callback callback, uint64_t parameter);
int64_t JP2_Write_Data_Add_Ref(JP2_Write_Data* pData);
int64_t JP2_Write_Data_Delete(JP2_Write_Data** ppData, JP2_Memory* pMemory);
int64_t JP2_Write_Data_Set_Callback_Function(JP2_Write_Data* pData, JP2_Write_Callback callback);
int64_t JP2_Write_Data_Set_Callback_Parameter(JP2_Write_Data* pData, uint64_t parameter);
uint64_t JP2_Write_Data_Array(JP2_Write_Data* pData, unsigned char const* bytes, uint64_t offset, uint64_t count);
