// A store of fixed-size slots in the caller's storage, reached through two data channels.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Read_Data;
struct JP2_Write_Data;

struct JP2_External_Cache {
    uint64_t block_size;
    uint64_t map_capacity;
    unsigned char* slot_map;  // 1 in use, 0 free
    uint64_t first_free;      // no slot below it is free
    unsigned char* staging;   // one block, made on first use
    JP2_Read_Data* read;      // not owned
    JP2_Write_Data* write;    // not owned
    int64_t reference_count;
};

int64_t JP2_External_Cache_New(JP2_External_Cache** ppStore, JP2_Memory* pMemory, JP2_Read_Data* pRead,
                               JP2_Write_Data* pWrite, uint64_t block_size);
int64_t JP2_External_Cache_Add_Ref(JP2_External_Cache* pStore);
int64_t JP2_External_Cache_Delete(JP2_External_Cache** ppStore, JP2_Memory* pMemory);
uint64_t JP2_External_Cache_Get_Block_Size(JP2_External_Cache const* pStore);
int64_t JP2_External_Cache_Get_Memory_Block(JP2_External_Cache* pStore, JP2_Memory* pMemory, unsigned char** ppBlock);
int64_t JP2_External_Cache_Alloc_Block(JP2_External_Cache* pStore, JP2_Memory* pMemory, uint64_t* pSlot);
int64_t JP2_External_Cache_Free_Block(JP2_External_Cache* pStore, uint64_t slot);
int64_t JP2_External_Cache_Write_To_Block(JP2_External_Cache* pStore, uint64_t slot, uint64_t offset, uint64_t count,
                                          uint64_t* pWritten, unsigned char const* bytes);
int64_t JP2_External_Cache_Read_From_Block(JP2_External_Cache* pStore, uint64_t slot, uint64_t offset, uint64_t count,
                                           uint64_t* pRead, unsigned char* buffer);
