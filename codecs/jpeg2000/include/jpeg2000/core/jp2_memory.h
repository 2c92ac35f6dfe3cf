// The memory object of a JPEG 2000 handle: every allocation of the codec passes through
// the caller's allocation and release callbacks held here.
#pragma once

#include <cstdint>

typedef void* (*JP2_Alloc_Callback)(uint64_t size, uint64_t parameter);
typedef int64_t (*JP2_Free_Callback)(void* block, uint64_t parameter);

struct JP2_Memory {
    JP2_Alloc_Callback allocate;
    uint64_t allocate_parameter;
    JP2_Free_Callback release;
    uint64_t release_parameter;
    int64_t reference_count;
    // Bytes the handle may hold at once (0: no limit), the bytes it holds, and whether an
    // allocation was refused for the limit.
    uint64_t budget;
    uint64_t in_use;
    uint64_t over_budget;
    uint64_t peak;   // the most bytes held at once

};

int64_t JP2_Memory_New(JP2_Memory** ppMemory, JP2_Alloc_Callback allocate, uint64_t allocate_parameter,
                       JP2_Free_Callback release, uint64_t release_parameter);
int64_t JP2_Memory_Add_Ref(JP2_Memory* pMemory);
int64_t JP2_Memory_Delete(JP2_Memory** ppMemory);

// A block of the size behind a 16-byte header; null for a size that is not positive.
void* JP2_Memory_Alloc(JP2_Memory* pMemory, int64_t size);
// Grow-only: a new cleared tail, the old bytes copied and the old block released (also
// when the new allocation fails, so that a caller replacing its pointer never leaks).
void* JP2_Memory_Realloc(JP2_Memory* pMemory, void* pOld, uint64_t old_size, uint64_t new_size);
int64_t JP2_Memory_Free(JP2_Memory* pMemory, void** ppBlock);

template <class T>
inline int64_t JP2_Memory_Free(JP2_Memory* pMemory, T** ppBlock)
{
    void* p = const_cast<void*>(static_cast<void const*>(*ppBlock));
    int64_t const result = JP2_Memory_Free(pMemory, &p);
    *ppBlock = static_cast<T*>(p);
    return result;
}

void JP2_Memory_Align_Pointer(void** pp);
void JP2_Memory_Align_Integer(uint64_t* pSize);

void* JP2_Memory_Default_Malloc(uint64_t size, uint64_t parameter);
int64_t JP2_Memory_Default_Free(void* block, uint64_t parameter);

// Allocates count × size bytes (with overflow check) and clears them; null on failure.
void* JP2_Memory_Alloc_Cleared(JP2_Memory* pMemory, uint64_t count, uint64_t size);
