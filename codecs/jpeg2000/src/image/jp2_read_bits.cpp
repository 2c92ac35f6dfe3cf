/*
 * Reads packet headers bit by bit, most significant bit first, undoing the bit stuffing that
 * follows each 0xFF byte. Bytes come either straight from the cache or from packed header slots,
 * which are joined so that positions run on from one slot to the next. A byte is fetched when a
 * bit of it is needed, and the reader's position, bit index and after_ff flag carry the state
 * between calls. Once a header is read, the reader is byte-aligned before markers are looked for,
 * since the marker test works on whole bytes.
 */
#include "jpeg2000/core/jp2_read_bits.h"

#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"

int64_t JP2_Packed_Read_Byte(JP2_Cache* pCache, JP2_Packed_Header_Slots const* pPacked, uint64_t position,
                             unsigned char* pByte)
{
    for (uint64_t s = 0; s < pPacked->count; ++s) {
        uint64_t const length = pPacked->lengths[s];
        if (position < length)
            return JP2_Cache_Read_UChar(pCache, pPacked->positions[s] + position, pByte);
        // Turns the position into an offset within the following slot. With lengths 10 and 5,
        // position 12 becomes offset 2 of the second slot, and position 15 runs out of slots and
        // fails.
        position -= length;
    }
    return JP2_Error_Failure_Read;
}

uint64_t JP2_Packed_Total(JP2_Packed_Header_Slots const* pPacked)
{
    return JP2_Packed_Slot_Start(pPacked, pPacked->count);
}

uint64_t JP2_Packed_Slot_Start(JP2_Packed_Header_Slots const* pPacked, uint64_t slot)
{
    uint64_t total = 0;
    // A slot index beyond count gives the total length, which is what JP2_Packed_Total asks for.
    for (uint64_t s = 0; s < slot && s < pPacked->count; ++s)
        total += pPacked->lengths[s];
    return total;
}

namespace {

int64_t _JP2_Read_Bits_Byte_At(JP2_Read_Bits const* pReader, uint64_t position, unsigned char* pByte)
{
    if (pReader->packed)
        return JP2_Packed_Read_Byte(pReader->cache, pReader->packed, position, pByte);
    return JP2_Cache_Read_UChar(pReader->cache, position, pByte);
}

} // namespace

int64_t JP2_Read_Bits_New(JP2_Read_Bits** ppReader, JP2_Memory* pMemory, JP2_Cache* pCache)
{
    auto* pReader = static_cast<JP2_Read_Bits*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_Read_Bits)));
    *ppReader = pReader;
    if (!pReader)
        return JP2_Error_Failure_Malloc;
    pReader->cache = pCache;
    // Bit 7 is the first bit of a byte. The cleared memory leaves loaded at 0 and packed null, so
    // reading starts at position 0 of the cache.
    pReader->bit_index = 7;
    return 0;
}

int64_t JP2_Read_Bits_Delete(JP2_Read_Bits** ppReader, JP2_Memory* pMemory)
{
    return JP2_Memory_Free(pMemory, ppReader);
}

void JP2_Read_Bits_Set_Packed_Source(JP2_Read_Bits* pReader, JP2_Packed_Header_Slots const* pPacked)
{
    pReader->packed = pPacked;
    // The byte held so far came from the previous source, so it has to be fetched again.
    pReader->loaded = 0;
}

int64_t JP2_Read_Bits_Set_Position(JP2_Read_Bits* pReader, uint64_t position)
{
    pReader->position = position;
    pReader->bit_index = 7;
    pReader->after_ff = 0;
    pReader->loaded = 0;
    // Loads at once, so a bad position is reported here and not at the first bit. On failure the
    // new position stays set with no byte loaded.
    if (_JP2_Read_Bits_Byte_At(pReader, position, &pReader->current) != 0)
        return JP2_Error_Failure_Read_Byte;
    pReader->loaded = 1;
    return 0;
}

uint64_t JP2_Read_Bits_Get_Position(JP2_Read_Bits const* pReader)
{
    return pReader->position;
}

int64_t JP2_Read_Bits_Get_Next_Bit(JP2_Read_Bits* pReader)
{
    // The next byte is loaded only when a bit of it is wanted, so a header that ends with
    // the last byte of the data reads cleanly.
    if (!pReader->loaded) {
        if (_JP2_Read_Bits_Byte_At(pReader, pReader->position, &pReader->current) != 0)
            return -1;
        pReader->loaded = 1;
        pReader->bit_index = 7;
        if (pReader->after_ff) {
            // After 0xFF the encoder stuffs a 0 bit on top of the next byte. A 1 there means a
            // marker code and not header data, so it is an error; otherwise only the lower seven
            // bits are delivered.
            if (pReader->current & 0x80)
                return -1;
            pReader->bit_index = 6;
        }
    }
    int64_t const bit = (pReader->current >> pReader->bit_index) & 1;
    if (pReader->bit_index > 0) {
        --pReader->bit_index;
    } else {
        // Must be noted before the next load overwrites current.
        pReader->after_ff = pReader->current == 0xFF;
        ++pReader->position;
        pReader->loaded = 0;
        pReader->bit_index = 7;
    }
    return bit;
}

int64_t JP2_Read_Bits_Byte_Align(JP2_Read_Bits* pReader)
{
    if (pReader->loaded) {
        if (pReader->bit_index == 7 && !pReader->after_ff)
            return 0;
    } else if (!pReader->after_ff) {
        return 0;
    }
    // Either bits of the current byte were read, or a finished 0xFF leaves its stuffed
    // byte, which belongs to the header.
    ++pReader->position;
    pReader->after_ff = 0;
    pReader->bit_index = 7;
    pReader->loaded = 0;
    return 0;
}

namespace {

// Expects a byte-aligned reader. A missing marker and a failed read both return 0 and leave the
// reader unchanged, so the marker is optional and the end of the data is no error.
int64_t _JP2_Read_Bits_Skip_Marker(JP2_Read_Bits* pReader, unsigned char code, uint64_t length)
{
    unsigned char first = 0;
    unsigned char second = 0;
    if (_JP2_Read_Bits_Byte_At(pReader, pReader->position, &first) != 0 || first != 0xFF)
        return 0;
    if (_JP2_Read_Bits_Byte_At(pReader, pReader->position + 1, &second) != 0 || second != code)
        return 0;
    pReader->position += length;
    pReader->bit_index = 7;
    pReader->after_ff = 0;
    pReader->loaded = 0;
    return 0;
}

} // namespace

int64_t JP2_Read_Bits_Skip_Optional_SOP_Marker(JP2_Read_Bits* pReader)
{
    // An SOP segment is the two marker bytes, a two-byte length and a two-byte packet number; only
    // the marker is compared.
    return _JP2_Read_Bits_Skip_Marker(pReader, 0x91, 6);
}

int64_t JP2_Read_Bits_Skip_EPH_Marker(JP2_Read_Bits* pReader)
{
    return _JP2_Read_Bits_Skip_Marker(pReader, 0x92, 2);
}
