#include <duzuru/core/ruvbuffer.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace RUV::BufferDetail {

namespace {

// No heap can hand out more than half the address space; asking for it would only
// trouble the allocator (and the sanitizers' ones abort instead of failing).
constexpr uint64_t kMaxBlock = static_cast<uint64_t>(PTRDIFF_MAX);

// Blocks from this size on (whole decoded files, encoded messages) may be backed by huge
// pages: filling megabytes page by page costs a fault per 4 KB, which for a block read or
// written once in full weighs as much as the work on its octets. The kernel uses huge pages
// only for the aligned 2 MB extents inside the block, and only where it is touched.
constexpr uint64_t kHugeFrom = uint64_t(2) << 20;
constexpr uintptr_t kPage = 4096;

void AdviseHuge(void* pBlock, uint64_t nSize) noexcept
{
    if (nSize < kHugeFrom)
        return;
    uintptr_t const nStart = (reinterpret_cast<uintptr_t>(pBlock) + kPage - 1) & ~(kPage - 1);
    uintptr_t const nEnd = (reinterpret_cast<uintptr_t>(pBlock) + static_cast<uintptr_t>(nSize)) & ~(kPage - 1);
    // Advice only: where the kernel has no huge pages to give, the block stays as it is.
    if (nEnd > nStart)
        (void)madvise(reinterpret_cast<void*>(nStart), nEnd - nStart, MADV_HUGEPAGE);
}

} // namespace

void* HeapAllocate(uint64_t nSize)
{
    if (nSize > kMaxBlock)
        ThrowMemoryAllocateError();
    void* p = std::malloc(nSize ? static_cast<std::size_t>(nSize) : 1);
    if (!p)
        ThrowMemoryAllocateError();
    AdviseHuge(p, nSize);
    return p;
}

void* HeapReallocate(void* pBlock, uint64_t nSize)
{
    if (nSize > kMaxBlock)
        ThrowMemoryAllocateError();
    void* p = std::realloc(pBlock, nSize ? static_cast<std::size_t>(nSize) : 1);
    if (!p)
        ThrowMemoryAllocateError();
    AdviseHuge(p, nSize);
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
