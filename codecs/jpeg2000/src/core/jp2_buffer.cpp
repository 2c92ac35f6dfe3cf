/*
 * Packs bits, most significant first, into a byte array owned by the caller and keeps the JPEG
 * 2000 stuffing rule: the byte after a 0xFF starts with a 0 bit. Init must run first; the other
 * calls then share its cursor, and Next_Byte closes a partly filled byte.
 */
#include "jpeg2000/core/jp2_buffer.h"

#include "jpeg2000/core/jp2_common.h"

void JP2_Buffer_Init(JP2_Buffer* pWriter, unsigned char* start, uint64_t capacity, uint8_t pre_zeroed)
{
    pWriter->pre_zeroed = pre_zeroed;
    pWriter->count = 0;
    pWriter->capacity = capacity;
    pWriter->bit_index = 7;
    pWriter->start = start;
    pWriter->cursor = start;
    if (capacity != 0 && !pre_zeroed)
        start[0] = 0;
}

int64_t JP2_Buffer_Put_Bit(JP2_Buffer* pWriter, uint64_t bit)
{
    if (pWriter->count >= pWriter->capacity)
        return JP2_Error_Header_Overflow;
    if (bit & 0xFF)
        *pWriter->cursor |= static_cast<unsigned char>(1u << pWriter->bit_index);
    if (pWriter->bit_index > 0) {
        --pWriter->bit_index;
        return 0;
    }
    unsigned char const completed = *pWriter->cursor;
    ++pWriter->count;
    ++pWriter->cursor;
    pWriter->bit_index = 7;
    // A 0xFF in the last byte is an overflow, because the stuffed byte that has to follow it has
    // no room.
    if (pWriter->count >= pWriter->capacity)
        return completed == 0xFF ? JP2_Error_Header_Overflow : 0;
    *pWriter->cursor = 0;
    if (completed == 0xFF)
        pWriter->bit_index = 6;  // the stuffed 0 bit
    return 0;
}

// The highest of the n bits goes first: value 5 with n 3 writes 1, 0, 1. Bits written before a
// failure stay in the buffer.
int64_t JP2_Buffer_Copy_Bits(JP2_Buffer* pWriter, uint64_t value, uint64_t n)
{
    for (uint64_t i = n; i > 0; --i) {
        int64_t const result = JP2_Buffer_Put_Bit(pWriter, (value >> (i - 1)) & 1);
        if (result != 0)
            return result;
    }
    return 0;
}

int64_t JP2_Buffer_Next_Byte(JP2_Buffer* pWriter)
{
    // Straight after a 0xFF the index is 6, not 7, so the stuffed byte is kept even when it holds
    // no data bits.
    if (pWriter->bit_index == 7)
        return 0;
    if (pWriter->count >= pWriter->capacity)
        return JP2_Error_Invalid_Stream;
    ++pWriter->count;
    ++pWriter->cursor;
    pWriter->bit_index = 7;
    if (!pWriter->pre_zeroed && pWriter->count < pWriter->capacity)
        *pWriter->cursor = 0;
    return 0;
}
