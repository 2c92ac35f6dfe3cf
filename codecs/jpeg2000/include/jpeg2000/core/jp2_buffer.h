// The bit writer of packet headers and tag trees, into a caller's buffer of fixed capacity.
#pragma once

#include <cstdint>

struct JP2_Buffer {
    uint8_t pre_zeroed;   // the caller promises an all-zero buffer
    uint64_t count;       // bytes completed
    uint64_t capacity;
    uint8_t bit_index;    // next bit to fill in the byte under the cursor, 7 down to 0
    unsigned char* start;
    unsigned char* cursor;
};

void JP2_Buffer_Init(JP2_Buffer* pWriter, unsigned char* start, uint64_t capacity, uint8_t pre_zeroed);
int64_t JP2_Buffer_Put_Bit(JP2_Buffer* pWriter, uint64_t bit);
int64_t JP2_Buffer_Copy_Bits(JP2_Buffer* pWriter, uint64_t value, uint64_t n);
int64_t JP2_Buffer_Next_Byte(JP2_Buffer* pWriter);
