#include <duzuru/core/ruvbuffer.h>

#include <cstdlib>
#include <cstring>

namespace RUV::BufferDetail {

namespace {

// No heap can hand out more than half the address space; asking for it would only
// trouble the allocator (and the sanitizers' ones abort instead of failing).
constexpr uint64_t kMaxBlock = static_cast<uint64_t>(PTRDIFF_MAX);

} // namespace

void* HeapAllocate(uint64_t nSize)
{
    if (nSize > kMaxBlock)
        ThrowMemoryAllocateError();
    void* p = std::malloc(nSize ? static_cast<std::size_t>(nSize) : 1);
    if (!p)
        ThrowMemoryAllocateError();
    return p;
}

void* HeapReallocate(void* pBlock, uint64_t nSize)
{
    if (nSize > kMaxBlock)
        ThrowMemoryAllocateError();
    void* p = std::realloc(pBlock, nSize ? static_cast<std::size_t>(nSize) : 1);
    if (!p)
        ThrowMemoryAllocateError();
    return p;
}

void HeapFree(void* pBlock) noexcept
{
    std::free(pBlock);
}

void ClearBytes(void* p, std::size_t nSize) noexcept
{
    // Out of line, so the clearing of a store that is being destroyed is not optimised away.
    std::memset(p, 0, nSize);
}

} // namespace RUV::BufferDetail
