/*
 * Keeps fixed-size blocks in external storage by turning slot numbers into positions for a read
 * and a write callback object. A byte map records which slots are taken, and first_free holds the
 * lowest free one, so freed slots are reused before the store grows. A slot comes from
 * Alloc_Block, serves for writes and reads by its number, and goes back through Free_Block. One
 * staging block in memory is lent to callers.
 */
#include "jpeg2000/image/jp2_adt_external_cache.h"

#include "jpeg2000/image/jp2_adt_data.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"

#include <cstring>

int64_t JP2_External_Cache_New(JP2_External_Cache** ppStore, JP2_Memory* pMemory, JP2_Read_Data* pRead,
                               JP2_Write_Data* pWrite, uint64_t block_size)
{
    auto* pStore = static_cast<JP2_External_Cache*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_External_Cache)));
    *ppStore = pStore;
    if (!pStore)
        return JP2_Error_Failure_Malloc;
    pStore->block_size = block_size ? block_size : 1024;
    pStore->read = pRead;
    pStore->write = pWrite;
    pStore->reference_count = 1;
    return 0;
}

int64_t JP2_External_Cache_Add_Ref(JP2_External_Cache* pStore)
{
    ++pStore->reference_count;
    return 0;
}

int64_t JP2_External_Cache_Delete(JP2_External_Cache** ppStore, JP2_Memory* pMemory)
{
    JP2_External_Cache* pStore = *ppStore;
    // The last reference frees the staging block and the slot map before the cache itself; the
    // read and write objects are not released here.
    if (--pStore->reference_count > 0)
        return 0;
    int64_t result = 0;
    if (pStore->staging && (result = JP2_Memory_Free(pMemory, &pStore->staging)) != 0)
        return result;
    if (pStore->slot_map && (result = JP2_Memory_Free(pMemory, &pStore->slot_map)) != 0)
        return result;
    return JP2_Memory_Free(pMemory, ppStore);
}

uint64_t JP2_External_Cache_Get_Block_Size(JP2_External_Cache const* pStore)
{
    return pStore->block_size;
}

int64_t JP2_External_Cache_Get_Memory_Block(JP2_External_Cache* pStore, JP2_Memory* pMemory, unsigned char** ppBlock)
{
    // The block is allocated on first use and shared: a second call hands out the same address.
    if (!pStore->staging) {
        pStore->staging = static_cast<unsigned char*>(JP2_Memory_Alloc(pMemory, static_cast<int64_t>(pStore->block_size)));
        if (!pStore->staging) {
            *ppBlock = nullptr;
            return JP2_Error_Failure_Malloc;
        }
    }
    *ppBlock = pStore->staging;
    return 0;
}

int64_t JP2_External_Cache_Alloc_Block(JP2_External_Cache* pStore, JP2_Memory* pMemory, uint64_t* pSlot)
{
    if (pStore->first_free >= pStore->map_capacity) {
        uint64_t const capacity = pStore->map_capacity + 32;
        auto* map = static_cast<unsigned char*>(JP2_Memory_Realloc(pMemory, pStore->slot_map, pStore->map_capacity, capacity));
        pStore->slot_map = map;
        // Capacity and first_free go to zero along with the map, so that the next call starts a
        // new one instead of indexing null.
        if (!map) {
            pStore->map_capacity = 0;
            pStore->first_free = 0;
            return JP2_Error_Failure_Malloc;
        }
        pStore->map_capacity = capacity;
    }
    uint64_t const slot = pStore->first_free;
    pStore->slot_map[slot] = 1;
    *pSlot = slot;
    // With slots 0, 1 and 2 taken and slot 1 freed, first_free is 1; this call returns 1, and the
    // scan passes 2 and stops at 3.
    uint64_t next = slot + 1;
    while (next < pStore->map_capacity && pStore->slot_map[next])
        ++next;
    pStore->first_free = next;
    return 0;
}

int64_t JP2_External_Cache_Free_Block(JP2_External_Cache* pStore, uint64_t slot)
{
    if (slot < pStore->map_capacity)
        pStore->slot_map[slot] = 0;
    if (slot < pStore->first_free)
        pStore->first_free = slot;
    return 0;
}

// Returns 0 even when the write fails, so the caller has to compare *pWritten with count. Slot 2
// with 1024-byte blocks and offset 10 lands at 2058.
int64_t JP2_External_Cache_Write_To_Block(JP2_External_Cache* pStore, uint64_t slot, uint64_t offset, uint64_t count,
                                          uint64_t* pWritten, unsigned char const* bytes)
{
    *pWritten = JP2_Write_Data_Array(pStore->write, bytes, slot * pStore->block_size + offset, count);
    return 0;
}

int64_t JP2_External_Cache_Read_From_Block(JP2_External_Cache* pStore, uint64_t slot, uint64_t offset, uint64_t count,
                                           uint64_t* pRead, unsigned char* buffer)
{
    *pRead = JP2_Read_Data_Array(pStore->read, buffer, slot * pStore->block_size + offset, count);
    return 0;
}
