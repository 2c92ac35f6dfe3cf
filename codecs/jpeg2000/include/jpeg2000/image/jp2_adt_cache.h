// A growing byte sequence addressed by offset, kept in fixed-size blocks in memory, in an
// external block store, or not kept at all (reads go straight to the source).
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Read_Data;
struct JP2_External_Cache;

enum : uint64_t {
    JP2_Cache_Style_Direct = 0,
    JP2_Cache_Style_Memory = 1,
    JP2_Cache_Style_External = 2,
};

struct JP2_Cache {
    JP2_Memory* memory;
    JP2_Read_Data* source;       // null for a cache that is only written
    uint64_t size;               // bytes known from offset 0
    uint64_t block_size;
    uint64_t style;
    uint64_t entries;            // of the block table
    unsigned char** blocks;      // memory style: null for a block not yet present
    uint64_t* slots;             // external style: slot + 1, 0 for a block not yet stored
    JP2_External_Cache* external; // not owned
};

int64_t JP2_Cache_New(JP2_Cache** ppCache, JP2_Memory* pMemory, JP2_Read_Data* pSource, uint64_t style,
                      uint64_t block_size, JP2_External_Cache* pExternal);
int64_t JP2_Cache_Delete(JP2_Cache** ppCache);
int64_t JP2_Cache_Read(JP2_Cache* pCache, uint64_t offset, uint64_t count, uint64_t* pRead, unsigned char* buffer);
int64_t JP2_Cache_Read_UChar(JP2_Cache* pCache, uint64_t offset, unsigned char* pValue);
int64_t JP2_Cache_Read_UShort(JP2_Cache* pCache, uint64_t offset, uint16_t* pValue);
int64_t JP2_Cache_Read_ULong(JP2_Cache* pCache, uint64_t offset, uint64_t* pValue);
int64_t JP2_Cache_Write(JP2_Cache* pCache, uint64_t offset, uint64_t count, uint64_t* pWritten, unsigned char const* bytes);
uint64_t JP2_Cache_Get_Size(JP2_Cache const* pCache);
uint64_t JP2_Cache_Get_Style(JP2_Cache const* pCache);
JP2_External_Cache* JP2_Cache_Get_External(JP2_Cache const* pCache);
int64_t JP2_Cache_Resize(JP2_Cache* pCache, uint64_t new_size);
int64_t JP2_Cache_Empty(JP2_Cache* pCache);
