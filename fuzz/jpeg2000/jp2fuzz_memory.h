// The allocation callbacks of the JPEG 2000 fuzz targets: an allocator with a budget of
// live bytes, so that sizes a stream declares end in refusals rather than in exhaustion.
#pragma once

#include <jpeg2000/core/jp2_memory.h>

#include <cstdint>
#include <cstdlib>

namespace jp2_fuzz {

struct Budget {
    uint64_t live = 0;
    uint64_t limit = uint64_t(16) << 20;
};

inline void* Allocate(uint64_t size, uint64_t parameter)
{
    auto* budget = reinterpret_cast<Budget*>(parameter);
    if (size > budget->limit - budget->live)
        return nullptr;
    auto* block = static_cast<uint64_t*>(std::malloc(size + 16));
    if (!block)
        return nullptr;
    block[0] = size;
    budget->live += size;
    return block + 2;
}

inline int64_t Release(void* p, uint64_t parameter)
{
    auto* budget = reinterpret_cast<Budget*>(parameter);
    uint64_t* block = static_cast<uint64_t*>(p) - 2;
    budget->live -= block[0];
    std::free(block);
    return 0;
}

inline JP2_Memory* NewMemory(Budget* budget)
{
    JP2_Memory* memory = nullptr;
    auto const parameter = reinterpret_cast<uint64_t>(budget);
    JP2_Memory_New(&memory, Allocate, parameter, Release, parameter);
    return memory;
}

} // namespace jp2_fuzz
