/*
 * Passes positioned writes to the user's callback and encodes 16-bit and 32-bit integers as
 * big-endian bytes; both integer writers end in JP2_Write_Comp_Array, which tracks how far the
 * output reaches.
 */
#include "jpeg2000/coding/jp2c_compress.h"

#include "jpeg2000/image/jp2_adt_data.h"
#include "jpeg2000/core/jp2_common.h"

int64_t JP2_Write_Comp_Array(JP2_Write_Data* pWriter, unsigned char const* data, uint64_t offset, uint64_t size)
{
    if (!pWriter || !pWriter->callback)
        return JP2_Error_Write_Callback_Undefined;
    int64_t const result = pWriter->callback(data, offset, size, pWriter->parameter);
    if (result != 0)
        return result;
    // Moves only forward and only after success: with 1000 bytes written, filling in 4 bytes at
    // offset 40 leaves it at 1000. Appending code relies on this.
    if (offset + size > pWriter->highest_end)
        pWriter->highest_end = offset + size;
    return 0;
}

int64_t JP2_Write_Comp_Long(JP2_Write_Data* pWriter, uint64_t value, uint64_t offset)
{
    unsigned char bytes[4];
    JP2_Write_LongToBigArray(value, bytes);
    return JP2_Write_Comp_Array(pWriter, bytes, offset, 4);
}

int64_t JP2_Write_Comp_Short(JP2_Write_Data* pWriter, uint64_t value, uint64_t offset)
{
    unsigned char bytes[2];
    JP2_Write_ShortToBigArray(value, bytes);
    return JP2_Write_Comp_Array(pWriter, bytes, offset, 2);
}

// Keeps the low 32 bits; higher bits are dropped, so callers check the range.
void JP2_Write_LongToBigArray(uint64_t value, unsigned char* place)
{
    place[0] = static_cast<unsigned char>(value >> 24);
    place[1] = static_cast<unsigned char>(value >> 16);
    place[2] = static_cast<unsigned char>(value >> 8);
    place[3] = static_cast<unsigned char>(value);
}

void JP2_Write_ShortToBigArray(uint64_t value, unsigned char* place)
{
    place[0] = static_cast<unsigned char>(value >> 8);
    place[1] = static_cast<unsigned char>(value);
}
