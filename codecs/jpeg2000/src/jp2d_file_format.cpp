/*
 * Keeps a growing list of file markers for the decompression handle, and finds a JP2 file's
 * component count from its box headers alone. The list's pointer, count and capacity must agree,
 * so it has to be initialised before the first entry is added. The count is found by walking the
 * top-level boxes to the header box and then its sub-boxes to the image header. The walk moves
 * forward because the box helper refuses a length smaller than the box's own header.
 */
#include "jpeg2000/jp2d_file_format.h"

#include "jpeg2000/jp2_adt_cache.h"
#include "jpeg2000/jp2_common.h"
#include "jpeg2000/jp2_memory.h"
#include "jpeg2000/jp2d_decomp.h"

#include <cstring>

int64_t JP2_File_Marker_Init(JP2_File_Marker_List* pList)
{
    pList->entries = nullptr;
    pList->count = 0;
    pList->capacity = 0;
    return 0;
}

int64_t JP2_File_Marker_Add(JP2_Decomp_Handle* pHandle, JP2_File_Marker_List* pList, uint64_t code,
                            uint64_t position, uint64_t header_size, uint64_t length)
{
    // The array grows by 32 entries at a time, 0 to 32 to 64. When growth fails, all three fields
    // are set to those of an empty list.
    if (pList->count == pList->capacity) {
        uint64_t const capacity = pList->capacity + 32;
        auto* entries = static_cast<JP2_File_Marker*>(JP2_Memory_Realloc(
            pHandle->memory, pList->entries, pList->capacity * sizeof(JP2_File_Marker), capacity * sizeof(JP2_File_Marker)));
        pList->entries = entries;
        if (!entries) {
            pList->count = 0;
            pList->capacity = 0;
            return JP2_Error_Failure_Malloc;
        }
        pList->capacity = capacity;
    }
    pList->entries[pList->count++] = {code, position, header_size, length};
    return 0;
}

int64_t JP2_File_Marker_Free(JP2_File_Marker_List* pList, JP2_Memory* pMemory)
{
    int64_t result = 0;
    // A list that never got an entry has nothing to free and gives 0.
    if (pList->entries)
        result = JP2_Memory_Free(pMemory, &pList->entries);
    pList->count = 0;
    pList->capacity = 0;
    return result;
}

namespace {

// One box header: LBox, TBox and, for LBox 1, XLBox. False when it cannot be read, when
// the length does not fit 32 bits or is 0, or when the box is shorter than its header.
bool _JP2_File_Box(JP2_Cache* pCache, uint64_t position, uint64_t* pLength, uint64_t* pHeader, uint64_t* pType)
{
    uint64_t lbox = 0;
    if (JP2_Cache_Read_ULong(pCache, position, &lbox) != 0 || JP2_Cache_Read_ULong(pCache, position + 4, pType) != 0)
        return false;
    *pHeader = 8;
    if (lbox == 1) {
        uint64_t high = 0;
        uint64_t low = 0;
        if (JP2_Cache_Read_ULong(pCache, position + 8, &high) != 0 || JP2_Cache_Read_ULong(pCache, position + 12, &low) != 0)
            return false;
        // The high word must be 0, and 16 is the size of the extended header itself, so a smaller
        // low word cannot be a whole box.
        if (high != 0 || low < 16)
            return false;
        lbox = low;
        *pHeader = 16;
    }
    if (lbox == 0 || lbox < *pHeader)
        return false;
    *pLength = lbox;
    return true;
}

} // namespace

bool JP2_File_Get_Number_Components(JP2_Cache* pCache, uint64_t* pCount)
{
    static unsigned char const signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    unsigned char bytes[12];
    uint64_t got = 0;
    // The count is compared before the bytes, so memcmp does not look at bytes that a short read
    // left unset.
    if (JP2_Cache_Read(pCache, 0, 12, &got, bytes) != 0 || got != 12 || std::memcmp(bytes, signature, 12) != 0)
        return false;
    constexpr uint64_t jp2h = 0x6A703268;
    constexpr uint64_t ihdr = 0x69686472;
    uint64_t position = 12;
    uint64_t length = 0, header = 0, type = 0;
    // The top-level boxes up to the header box, then its sub-boxes up to the image header.
    for (;;) {
        // Each box moves the position on by at least 8, so the loop ends at the header box or at
        // the first header that cannot be read.
        if (!_JP2_File_Box(pCache, position, &length, &header, &type))
            return false;
        if (type == jp2h)
            break;
        position += length;
    }
    uint64_t const end = position + length;
    position += header;
    while (position < end) {
        if (!_JP2_File_Box(pCache, position, &length, &header, &type))
            return false;
        if (type == ihdr) {
            uint16_t nc = 0;
            // The image header's content starts with height and width, 4 bytes each, so the
            // component count stands 8 bytes in.
            if (JP2_Cache_Read_UShort(pCache, position + header + 8, &nc) != 0)
                return false;
            *pCount = nc;
            return true;
        }
        position += length;
    }
    return false;
}
