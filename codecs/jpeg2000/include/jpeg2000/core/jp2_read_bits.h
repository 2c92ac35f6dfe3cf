// The bit reader of packet headers: most significant bit first, with the bit stuffing after
// 0xFF, over the byte cache at absolute positions or over packed headers.
#pragma once

#include <cstdint>

struct JP2_Cache;
struct JP2_Memory;

// Packed packet headers (PPM or PPT): per segment index the position of the first packed
// byte and the number of packed bytes. Slots that no segment filled hold 0 bytes.
struct JP2_Packed_Header_Slots {
    uint64_t count;
    uint64_t* lengths;
    uint64_t* positions;
};

struct JP2_Read_Bits {
    JP2_Cache* cache;
    uint64_t position;    // of the byte the next bit comes from
    uint8_t bit_index;    // next bit of the current byte, 7 down to 0
    uint8_t current;
    uint8_t loaded;       // the byte at the position is the current byte
    uint8_t after_ff;     // the byte before the position was 0xFF: its stuffed bit follows
    // With packed headers the position counts bytes of the segments' packed data taken in
    // order, and is mapped to the codestream through the slots.
    JP2_Packed_Header_Slots const* packed;
};

int64_t JP2_Read_Bits_New(JP2_Read_Bits** ppReader, JP2_Memory* pMemory, JP2_Cache* pCache);
int64_t JP2_Read_Bits_Delete(JP2_Read_Bits** ppReader, JP2_Memory* pMemory);
// Reads plain codestream positions (null) or the packed headers of the slots from now on.
void JP2_Read_Bits_Set_Packed_Source(JP2_Read_Bits* pReader, JP2_Packed_Header_Slots const* pPacked);
int64_t JP2_Read_Bits_Set_Position(JP2_Read_Bits* pReader, uint64_t position);
uint64_t JP2_Read_Bits_Get_Position(JP2_Read_Bits const* pReader);
int64_t JP2_Read_Bits_Get_Next_Bit(JP2_Read_Bits* pReader);
int64_t JP2_Read_Bits_Byte_Align(JP2_Read_Bits* pReader);
int64_t JP2_Read_Bits_Skip_Optional_SOP_Marker(JP2_Read_Bits* pReader);
int64_t JP2_Read_Bits_Skip_EPH_Marker(JP2_Read_Bits* pReader);

// One byte of a packed header stream at a position counted over the slots; -2 beyond them.
int64_t JP2_Packed_Read_Byte(JP2_Cache* pCache, JP2_Packed_Header_Slots const* pPacked, uint64_t position,
                             unsigned char* pByte);
// The total of packed bytes of the slots and the start of slot s in packed-stream positions.
uint64_t JP2_Packed_Total(JP2_Packed_Header_Slots const* pPacked);
uint64_t JP2_Packed_Slot_Start(JP2_Packed_Header_Slots const* pPacked, uint64_t slot);
