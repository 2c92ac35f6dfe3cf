// Counts every heap allocation of the program (malloc and its relatives, and so operator
// new) on top of glibc's allocator; a benchmark reads pdfbench::g_nAllocations before and
// after what it measures. Include it in one source of a benchmark program only.
#pragma once

#include <atomic>
#include <cstddef>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);

namespace pdfbench {
inline std::atomic<long long> g_nAllocations{0};
}

extern "C" void* malloc(size_t n)
{
    pdfbench::g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}

extern "C" void* calloc(size_t n, size_t m)
{
    pdfbench::g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, m);
}

extern "C" void* realloc(void* p, size_t n)
{
    pdfbench::g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

extern "C" void free(void* p)
{
    __libc_free(p);
}

extern "C" int posix_memalign(void** pp, size_t nAlign, size_t n)
{
    pdfbench::g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    *pp = __libc_memalign(nAlign, n);
    return *pp ? 0 : 12;
}

extern "C" void* aligned_alloc(size_t nAlign, size_t n)
{
    pdfbench::g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(nAlign, n);
}
