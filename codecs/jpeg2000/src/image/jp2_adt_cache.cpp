#include "jpeg2000/image/jp2_adt_cache.h"

#include "jpeg2000/image/jp2_adt_data.h"
#include "jpeg2000/image/jp2_adt_external_cache.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"

#include <cstring>

namespace {

// A jump this many blocks beyond the block table is first probed at the source, so that a
// read far beyond the end of the input does not grow the table to cover the gap.
constexpr uint64_t kProbeDistance = 1024;

bool _JP2_Cache_Present(JP2_Cache const* pCache, uint64_t b)
{
    if (b >= pCache->entries)
        return false;
    return pCache->style == JP2_Cache_Style_Memory ? pCache->blocks[b] != nullptr : pCache->slots[b] != 0;
}

uint64_t _JP2_Cache_Last_Block(JP2_Cache const* pCache)
{
    return (pCache->size - 1) / pCache->block_size;
}

// Valid bytes of block b, from the size and the presence of the block alone.
uint64_t _JP2_Cache_Valid(JP2_Cache const* pCache, uint64_t b)
{
    if (pCache->size == 0)
        return 0;
    if (b == _JP2_Cache_Last_Block(pCache))
        return (pCache->size - 1) % pCache->block_size + 1;
    return _JP2_Cache_Present(pCache, b) ? pCache->block_size : 0;
}

int64_t _JP2_Cache_Grow_Table(JP2_Cache* pCache, uint64_t last_byte)
{
    uint64_t const b = last_byte / pCache->block_size;
    if (b < pCache->entries)
        return 0;
    uint64_t const entries = b == 0 ? 1 : (b & ~uint64_t(31)) + 32;
    if (entries > UINT64_MAX / sizeof(void*))
        return JP2_Error_Failure_Malloc;
    void* table = pCache->style == JP2_Cache_Style_Memory ? static_cast<void*>(pCache->blocks)
                                                          : static_cast<void*>(pCache->slots);
    table = JP2_Memory_Realloc(pCache->memory, table, pCache->entries * sizeof(void*), entries * sizeof(void*));
    if (pCache->style == JP2_Cache_Style_Memory)
        pCache->blocks = static_cast<unsigned char**>(table);
    else
        pCache->slots = static_cast<uint64_t*>(table);
    if (!table) {
        pCache->entries = 0;
        return JP2_Error_Failure_Malloc;
    }
    pCache->entries = entries;
    return 0;
}

int64_t _JP2_Cache_Release_Block(JP2_Cache* pCache, uint64_t b)
{
    if (!_JP2_Cache_Present(pCache, b))
        return 0;
    if (pCache->style == JP2_Cache_Style_Memory)
        return JP2_Memory_Free(pCache->memory, &pCache->blocks[b]);
    JP2_External_Cache_Free_Block(pCache->external, pCache->slots[b] - 1);
    pCache->slots[b] = 0;
    return 0;
}

// Makes block b present (cleared in memory style, a new slot in external style).
int64_t _JP2_Cache_Make_Block(JP2_Cache* pCache, uint64_t b)
{
    if (_JP2_Cache_Present(pCache, b))
        return 0;
    if (pCache->style == JP2_Cache_Style_Memory) {
        if (!pCache->blocks)
            return JP2_Error_Failure_Malloc;
        pCache->blocks[b] = static_cast<unsigned char*>(JP2_Memory_Alloc_Cleared(pCache->memory, 1, pCache->block_size));
        return pCache->blocks[b] ? 0 : JP2_Error_Failure_Malloc;
    }
    if (!pCache->slots)
        return JP2_Error_Failure_Malloc;
    uint64_t slot = 0;
    int64_t const result = JP2_External_Cache_Alloc_Block(pCache->external, pCache->memory, &slot);
    if (result != 0)
        return result;
    pCache->slots[b] = slot + 1;
    return 0;
}

// Fills block b up to w valid bytes from the source; *pReported tells how many are valid.
int64_t _JP2_Cache_Fill_Block(JP2_Cache* pCache, uint64_t b, uint64_t w, uint64_t* pReported)
{
    *pReported = 0;
    uint64_t const v = _JP2_Cache_Valid(pCache, b);
    if (v >= w) {
        *pReported = w;
        return 0;
    }
    bool const had_size = pCache->size != 0;
    uint64_t const last = had_size ? _JP2_Cache_Last_Block(pCache) : 0;
    bool const was_present = _JP2_Cache_Present(pCache, b);
    int64_t result = _JP2_Cache_Make_Block(pCache, b);
    if (result != 0)
        return result;
    uint64_t const start = b * pCache->block_size + v;
    uint64_t got = 0;
    if (pCache->style == JP2_Cache_Style_Memory) {
        got = JP2_Read_Data_Array(pCache->source, pCache->blocks[b] + v, start, w - v);
    } else {
        unsigned char* staging = nullptr;
        if ((result = JP2_External_Cache_Get_Memory_Block(pCache->external, pCache->memory, &staging)) != 0)
            return result;
        got = JP2_Read_Data_Array(pCache->source, staging, start, w - v);
        uint64_t written = 0;
        JP2_External_Cache_Write_To_Block(pCache->external, pCache->slots[b] - 1, v, got, &written, staging);
        got = written;
    }
    if (got == 0 || (got < w - v && had_size && b < last)) {
        // Nothing usable came: a block that held nothing before must not count as present.
        if (v == 0 || !was_present) {
            if ((result = _JP2_Cache_Release_Block(pCache, b)) != 0)
                return result;
            return 0;
        }
        *pReported = v;
        return 0;
    }
    if (start + got > pCache->size)
        pCache->size = start + got;
    *pReported = v + got;
    return 0;
}

int64_t _JP2_Cache_Transfer(JP2_Cache* pCache, uint64_t offset, uint64_t count, uint64_t* pDone, unsigned char* buffer,
                            unsigned char const* bytes)
{
    uint64_t const bs = pCache->block_size;
    uint64_t b = offset / bs;
    uint64_t r = offset % bs;
    uint64_t n = count;
    while (n > 0) {
        int64_t result = 0;
        uint64_t filled = 0;
        if (pCache->source) {
            bool ended = false;
            if (pCache->size != 0 && _JP2_Cache_Last_Block(pCache) < b && pCache->size % bs != 0) {
                uint64_t const lastb = _JP2_Cache_Last_Block(pCache);
                if ((result = _JP2_Cache_Fill_Block(pCache, lastb, bs, &filled)) != 0)
                    return result;
                ended = filled < bs;
            }
            if (!ended && (result = _JP2_Cache_Fill_Block(pCache, b, bs, &filled)) != 0)
                return result;
            if (ended && bytes == nullptr)
                break;
        }
        uint64_t const want = n < bs - r ? n : bs - r;
        uint64_t take = want;
        if (bytes) {
            // Writing: the block becomes present and holds the chunk.
            if ((result = _JP2_Cache_Make_Block(pCache, b)) != 0)
                return result;
            if (pCache->style == JP2_Cache_Style_Memory) {
                std::memcpy(pCache->blocks[b] + r, bytes, take);
            } else {
                uint64_t written = 0;
                JP2_External_Cache_Write_To_Block(pCache->external, pCache->slots[b] - 1, r, take, &written, bytes);
                // A short write leaves the chunk uncounted.
                if (written < take)
                    take = 0;
            }
            bytes += take;
            if (offset + (count - n) + take > pCache->size)
                pCache->size = offset + (count - n) + take;
        } else {
            uint64_t const valid = _JP2_Cache_Valid(pCache, b);
            if (valid <= r)
                break;
            if (take > valid - r)
                take = valid - r;
            if (pCache->style == JP2_Cache_Style_Memory) {
                std::memcpy(buffer, pCache->blocks[b] + r, take);
            } else {
                uint64_t got = 0;
                JP2_External_Cache_Read_From_Block(pCache->external, pCache->slots[b] - 1, r, take, &got, buffer);
                take = got;
            }
            buffer += take;
        }
        *pDone += take;
        n -= take;
        if (take < want)
            break;
        ++b;
        r = 0;
    }
    return 0;
}

} // namespace

int64_t JP2_Cache_New(JP2_Cache** ppCache, JP2_Memory* pMemory, JP2_Read_Data* pSource, uint64_t style,
                      uint64_t block_size, JP2_External_Cache* pExternal)
{
    *ppCache = nullptr;
    if (style == JP2_Cache_Style_External) {
        if (!pExternal)
            return JP2_Error_Fatal;
        block_size = JP2_External_Cache_Get_Block_Size(pExternal);
    } else if (block_size == 0) {
        block_size = 1024;
    }
    auto* pCache = static_cast<JP2_Cache*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_Cache)));
    if (!pCache)
        return JP2_Error_Failure_Malloc;
    pCache->memory = pMemory;
    pCache->source = pSource;
    pCache->block_size = block_size;
    pCache->style = style;
    pCache->external = style == JP2_Cache_Style_External ? pExternal : nullptr;
    *ppCache = pCache;
    return 0;
}

int64_t JP2_Cache_Delete(JP2_Cache** ppCache)
{
    JP2_Cache* pCache = *ppCache;
    JP2_Memory* pMemory = pCache->memory;
    int64_t result = 0;
    if (pCache->style == JP2_Cache_Style_Memory && pCache->blocks) {
        for (uint64_t b = 0; b < pCache->entries; ++b)
            if (pCache->blocks[b] && (result = JP2_Memory_Free(pMemory, &pCache->blocks[b])) != 0)
                return result;
        if ((result = JP2_Memory_Free(pMemory, &pCache->blocks)) != 0)
            return result;
    }
    if (pCache->slots && (result = JP2_Memory_Free(pMemory, &pCache->slots)) != 0)
        return result;
    return JP2_Memory_Free(pMemory, ppCache);
}

int64_t JP2_Cache_Read(JP2_Cache* pCache, uint64_t offset, uint64_t count, uint64_t* pRead, unsigned char* buffer)
{
    *pRead = 0;
    if (count == 0)
        return 0;
    if (pCache->style == JP2_Cache_Style_Direct) {
        *pRead = pCache->source ? JP2_Read_Data_Array(pCache->source, buffer, offset, count) : 0;
        return 0;
    }
    if (offset > UINT64_MAX - count)
        count = UINT64_MAX - offset;
    uint64_t const last_byte = offset + count - 1;
    uint64_t const b = offset / pCache->block_size;
    if (pCache->source && b >= pCache->entries + kProbeDistance) {
        unsigned char probe = 0;
        if (JP2_Read_Data_Array(pCache->source, &probe, offset, 1) == 0)
            return 0;
    }
    int64_t const result = _JP2_Cache_Grow_Table(pCache, last_byte);
    if (result != 0)
        return result;
    return _JP2_Cache_Transfer(pCache, offset, count, pRead, buffer, nullptr);
}

int64_t JP2_Cache_Read_UChar(JP2_Cache* pCache, uint64_t offset, unsigned char* pValue)
{
    // The common case of the marker and bit readers: the byte lies in a block already present.
    if (pCache->style == JP2_Cache_Style_Memory && offset < pCache->size) {
        uint64_t const b = offset / pCache->block_size;
        if (b < pCache->entries && pCache->blocks[b]) {
            *pValue = pCache->blocks[b][offset % pCache->block_size];
            return 0;
        }
    }
    uint64_t got = 0;
    int64_t const result = JP2_Cache_Read(pCache, offset, 1, &got, pValue);
    if (result != 0)
        return result;
    return got == 1 ? 0 : JP2_Error_Failure_Read;
}

namespace {

// n big-endian bytes at the offset; -2 when fewer arrive.
int64_t _JP2_Cache_Read_Big_Endian(JP2_Cache* pCache, uint64_t offset, uint64_t n, uint64_t* pValue)
{
    unsigned char bytes[4];
    uint64_t got = 0;
    int64_t const result = JP2_Cache_Read(pCache, offset, n, &got, bytes);
    if (result != 0)
        return result;
    if (got != n)
        return JP2_Error_Failure_Read;
    uint64_t value = 0;
    for (uint64_t i = 0; i < n; ++i)
        value = value << 8 | bytes[i];
    *pValue = value;
    return 0;
}

} // namespace

int64_t JP2_Cache_Read_UShort(JP2_Cache* pCache, uint64_t offset, uint16_t* pValue)
{
    uint64_t value = 0;
    int64_t const result = _JP2_Cache_Read_Big_Endian(pCache, offset, 2, &value);
    if (result == 0)
        *pValue = static_cast<uint16_t>(value);
    return result;
}

int64_t JP2_Cache_Read_ULong(JP2_Cache* pCache, uint64_t offset, uint64_t* pValue)
{
    return _JP2_Cache_Read_Big_Endian(pCache, offset, 4, pValue);
}

int64_t JP2_Cache_Write(JP2_Cache* pCache, uint64_t offset, uint64_t count, uint64_t* pWritten, unsigned char const* bytes)
{
    *pWritten = 0;
    if (pCache->style == JP2_Cache_Style_Direct)
        return JP2_Error_Fatal;
    if (count == 0)
        return 0;
    if (offset > UINT64_MAX - count)
        return JP2_Error_Fatal;
    int64_t const result = _JP2_Cache_Grow_Table(pCache, offset + count - 1);
    if (result != 0)
        return result;
    return _JP2_Cache_Transfer(pCache, offset, count, pWritten, nullptr, bytes);
}

uint64_t JP2_Cache_Get_Size(JP2_Cache const* pCache)
{
    return pCache ? pCache->size : 0;
}

uint64_t JP2_Cache_Get_Style(JP2_Cache const* pCache)
{
    return pCache ? pCache->style : JP2_Cache_Style_Memory;
}

JP2_External_Cache* JP2_Cache_Get_External(JP2_Cache const* pCache)
{
    return pCache ? pCache->external : nullptr;
}

int64_t JP2_Cache_Resize(JP2_Cache* pCache, uint64_t new_size)
{
    if (new_size == 0 || new_size >= pCache->size)
        return 0;
    uint64_t const keep = (new_size - 1) / pCache->block_size;
    for (uint64_t b = _JP2_Cache_Last_Block(pCache); b > keep; --b) {
        int64_t const result = _JP2_Cache_Release_Block(pCache, b);
        if (result != 0)
            return result;
    }
    pCache->size = new_size;
    return 0;
}

int64_t JP2_Cache_Empty(JP2_Cache* pCache)
{
    if (pCache->style != JP2_Cache_Style_Direct) {
        for (uint64_t b = 0; b < pCache->entries; ++b) {
            int64_t const result = _JP2_Cache_Release_Block(pCache, b);
            if (result != 0)
                return result;
        }
    }
    pCache->size = 0;
    return 0;
}
