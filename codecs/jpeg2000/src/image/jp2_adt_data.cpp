/*
 * Wraps caller-supplied read and write callbacks in small reference-counted objects, so that the
 * codec reaches its input and output by offset and count. A new object starts with one reference;
 * Add_Ref raises the count, and the Delete that brings it to zero frees the object. The write side
 * also remembers how far the output reaches.
 */
#include "jpeg2000/image/jp2_adt_data.h"

#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"

int64_t JP2_Read_Data_New(JP2_Read_Data** ppData, JP2_Memory* pMemory, JP2_Read_Callback callback, uint64_t parameter)
{
    auto* pData = static_cast<JP2_Read_Data*>(JP2_Memory_Alloc(pMemory, sizeof(JP2_Read_Data)));
    *ppData = pData;
    if (!pData)
        return JP2_Error_Failure_Malloc;
    pData->callback = callback;
    pData->parameter = parameter;
    pData->reference_count = 1;
    return 0;
}

int64_t JP2_Read_Data_Add_Ref(JP2_Read_Data* pData)
{
    ++pData->reference_count;
    return 0;
}

int64_t JP2_Read_Data_Delete(JP2_Read_Data** ppData, JP2_Memory* pMemory)
{
    // While references remain, the object and the caller's pointer stay as they are.
    if (--(*ppData)->reference_count > 0)
        return 0;
    return JP2_Memory_Free(pMemory, ppData);
}

// Callers see just a byte count, so a missing callback and a callback answer of 0 or less look the
// same to them.
uint64_t JP2_Read_Data_Array(JP2_Read_Data* pData, unsigned char* buffer, uint64_t offset, uint64_t count)
{
    if (!pData->callback)
        return 0;
    int64_t const got = pData->callback(buffer, offset, count, pData->parameter);
    // A callback that answers more than it was asked for, or a negative count, delivers nothing usable.
    if (got <= 0)
        return 0;
    return static_cast<uint64_t>(got) > count ? count : static_cast<uint64_t>(got);
}

int64_t JP2_Write_Data_New(JP2_Write_Data** ppData, JP2_Memory* pMemory, JP2_Write_Callback callback, uint64_t parameter)
{
    auto* pData = static_cast<JP2_Write_Data*>(JP2_Memory_Alloc(pMemory, sizeof(JP2_Write_Data)));
    *ppData = pData;
    if (!pData)
        return JP2_Error_Failure_Malloc;
    pData->callback = callback;
    pData->parameter = parameter;
    pData->highest_end = 0;
    pData->reference_count = 1;
    return 0;
}

int64_t JP2_Write_Data_Add_Ref(JP2_Write_Data* pData)
{
    ++pData->reference_count;
    return 0;
}

int64_t JP2_Write_Data_Delete(JP2_Write_Data** ppData, JP2_Memory* pMemory)
{
    if (--(*ppData)->reference_count > 0)
        return 0;
    return JP2_Memory_Free(pMemory, ppData);
}

int64_t JP2_Write_Data_Set_Callback_Function(JP2_Write_Data* pData, JP2_Write_Callback callback)
{
    pData->callback = callback;
    return 0;
}

int64_t JP2_Write_Data_Set_Callback_Parameter(JP2_Write_Data* pData, uint64_t parameter)
{
    pData->parameter = parameter;
    return 0;
}

uint64_t JP2_Write_Data_Array(JP2_Write_Data* pData, unsigned char const* bytes, uint64_t offset, uint64_t count)
{
    // The callback answers 0 for success, and a write counts in full or not at all.
    if (!pData->callback || pData->callback(bytes, offset, count, pData->parameter) != 0)
        return 0;
    // The mark moves forward only: after 100 bytes at offset 0, rewriting 10 bytes at offset 20
    // leaves it at 100.
    if (offset + count > pData->highest_end)
        pData->highest_end = offset + count;
    return count;
}
