/*
 * Wraps the caller's allocate and release callbacks with accounting. Each block carries a 16-byte
 * header that records its size, which lets Free lower in_use without being told the size, while a
 * budget can cap the total and peak keeps the highest total reached. The JP2_Memory object itself
 * is reference counted and comes straight from the callback, so it is not part of the accounting.
 */
#include "jpeg2000/core/jp2_memory.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kHeaderSize = 16;

void* _JP2_Memory_Block(JP2_Memory* pMemory, uint64_t size)
{
    if (size > UINT64_MAX - kHeaderSize)
        return nullptr;
    // A budget of 0 means no limit. The comparison subtracts instead of adding, so it cannot wrap:
    // with a budget of 100 and 60 in use, a request for 50 fails because 60 > 50. Header bytes are
    // not charged.
    if (pMemory->budget != 0 && (size > pMemory->budget || pMemory->in_use > pMemory->budget - size)) {
        pMemory->over_budget = 1;
        return nullptr;
    }
    auto* raw = static_cast<uint64_t*>(pMemory->allocate(size + kHeaderSize, pMemory->allocate_parameter));
    if (!raw)
        return nullptr;
    raw[0] = 0;
    raw[1] = size;
    pMemory->in_use += size;
    if (pMemory->in_use > pMemory->peak)
        pMemory->peak = pMemory->in_use;
    return reinterpret_cast<unsigned char*>(raw) + kHeaderSize;
}

} // namespace

int64_t JP2_Memory_New(JP2_Memory** ppMemory, JP2_Alloc_Callback allocate, uint64_t allocate_parameter,
                       JP2_Free_Callback release, uint64_t release_parameter)
{
    auto* pMemory = static_cast<JP2_Memory*>(allocate(sizeof(JP2_Memory), allocate_parameter));
    if (!pMemory) {
        *ppMemory = nullptr;
        return -1;
    }
    pMemory->allocate = allocate;
    pMemory->allocate_parameter = allocate_parameter;
    pMemory->release = release;
    pMemory->release_parameter = release_parameter;
    pMemory->reference_count = 1;
    pMemory->budget = 0;
    pMemory->in_use = 0;
    pMemory->over_budget = 0;
    pMemory->peak = 0;
    *ppMemory = pMemory;
    return 0;
}

int64_t JP2_Memory_Add_Ref(JP2_Memory* pMemory)
{
    ++pMemory->reference_count;
    return 0;
}

// Drops one reference. The caller's pointer is cleared only when the last one goes, and blocks
// still allocated at that point are not released.
int64_t JP2_Memory_Delete(JP2_Memory** ppMemory)
{
    JP2_Memory* pMemory = *ppMemory;
    if (--pMemory->reference_count > 0)
        return 0;
    int64_t const result = pMemory->release(pMemory, pMemory->release_parameter);
    *ppMemory = nullptr;
    return result;
}

void* JP2_Memory_Alloc(JP2_Memory* pMemory, int64_t size)
{
    if (!pMemory || !pMemory->allocate || size <= 0)
        return nullptr;
    return _JP2_Memory_Block(pMemory, static_cast<uint64_t>(size));
}

// Only grows: other requests return null and leave the old block alone. The old and new blocks are
// both charged during the copy, so growing 100 bytes to 150 needs 250 within the budget.
void* JP2_Memory_Realloc(JP2_Memory* pMemory, void* pOld, uint64_t old_size, uint64_t new_size)
{
    if (!pMemory || new_size == 0 || new_size <= old_size || !pMemory->allocate)
        return nullptr;
    auto* pNew = static_cast<unsigned char*>(_JP2_Memory_Block(pMemory, new_size));
    if (pNew) {
        if (old_size != 0)
            std::memcpy(pNew, pOld, old_size);
        std::memset(pNew + old_size, 0, new_size - old_size);
    }
    // Once a new block has been asked for, the old one is released even if that allocation failed,
    // so its contents are gone in both cases.
    if (pOld)
        JP2_Memory_Free(pMemory, &pOld);
    return pNew;
}

int64_t JP2_Memory_Free(JP2_Memory* pMemory, void** ppBlock)
{
    if (!*ppBlock)
        return 0;
    // The pointer must be one handed out by this allocator, because the size is read from the
    // header just in front of it.
    void* header = static_cast<unsigned char*>(*ppBlock) - kHeaderSize;
    uint64_t const size = static_cast<uint64_t*>(header)[1];
    // The subtraction is clamped so that in_use stops at 0 instead of wrapping.
    pMemory->in_use -= size < pMemory->in_use ? size : pMemory->in_use;
    int64_t const result = pMemory->release(header, pMemory->release_parameter);
    *ppBlock = nullptr;
    return result;
}

void JP2_Memory_Align_Pointer(void** pp)
{
    // Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
    auto const value = reinterpret_cast<uintptr_t>(*pp);
    *pp = reinterpret_cast<void*>((value + 7) & ~uintptr_t(7));
}

void JP2_Memory_Align_Integer(uint64_t* pSize)
{
    *pSize = (*pSize + 7) & ~uint64_t(7);
}

void* JP2_Memory_Default_Malloc(uint64_t size, uint64_t)
{
    return std::malloc(size);
}

int64_t JP2_Memory_Default_Free(void* block, uint64_t)
{
    std::free(block);
    return 0;
}

void* JP2_Memory_Alloc_Cleared(JP2_Memory* pMemory, uint64_t count, uint64_t size)
{
    uint64_t total = 0;
    // The upper bound keeps the total within the signed size that Alloc takes. A product of zero
    // also returns null, so callers that may have no elements must ask for at least one.
    if (__builtin_mul_overflow(count, size, &total) || total == 0 || total > uint64_t(INT64_MAX) - 16)
        return nullptr;
    void* p = JP2_Memory_Alloc(pMemory, static_cast<int64_t>(total));
    if (p)
        std::memset(p, 0, total);
    return p;
}
