// The content interpreter over a text-and-vector file of 2,000 pages (and one of 200),
// made on first use by pdfdoc_interpreter_bench_fixtures.py in PDFDOC_INTERP_BENCH_DIR or a
// new folder below /tmp. Against the peer in the same run:
//   - every page interpreted with a counting consumer, in a child process that reports
//     its peak memory, against mutool trace on the same file (output discarded);
//   - the growth of the peak between page 100 and the last page (memory stays flat);
//   - the heap allocations of a parse with few and with many q Q pairs (counted by a
//     malloc and operator new hook in this program): q and Q allocate nothing, so both
//     counts are equal.
// pdfdocinterpcheck is the same interpretation as one process, for farm-bench --vs mutool.
#include "pdfdoc_interpreter_util.h"

#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <sys/resource.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

// The allocation hook: every malloc, calloc, realloc and operator new while counting.
namespace {
std::atomic<bool> g_bCounting{false};
std::atomic<long long> g_nAllocations{0};

inline void Count()
{
    if (g_bCounting.load(std::memory_order_relaxed))
        g_nAllocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t n)
{
    Count();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size)
{
    Count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n)
{
    Count();
    return __libc_realloc(p, n);
}
}

void* operator new(size_t n)
{
    void* p = malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void* operator new[](size_t n)
{
    return operator new(n);
}
void* operator new(size_t n, std::nothrow_t const&) noexcept
{
    return malloc(n ? n : 1);
}
void* operator new[](size_t n, std::nothrow_t const&) noexcept
{
    return malloc(n ? n : 1);
}
void operator delete(void* p) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, size_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    __libc_free(p);
}

namespace {

using namespace pdfbench;

std::string FileOf(int nPages)
{
    static std::string const s_dir = BenchFolder("PDFDOC_INTERP_BENCH_DIR", "pdfdoc-interp-bench");
    std::string const path = s_dir + "/interp-" + std::to_string(nPages) + ".pdf";
    if (!Exists(path))
        Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/pdfdoc/pdfdoc_interpreter_bench_fixtures.py' '" + path + "' " +
            std::to_string(nPages));
    return path;
}

void InterpretEveryPage(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChild(
        state,
        [&path]() -> long long {
            CQuietHandler handler;
            return pdfdocbench::InterpretFile(&handler, path.c_str());
        },
        "callbacks");
}

void MutoolTrace(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChild(state, [&path] { return Exec({"mutool", "trace", path}); });
}

// The resident peak after page 100 against the one after the last page, in KiB.
void PeakGrowthAcrossPages(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChild(
        state,
        [&path]() -> long long {
            CQuietHandler handler;
            long atPage100 = 0;
            long atEnd = 0;
            long long const n = pdfdocbench::InterpretFile(&handler, path.c_str(), [&](int nPage) {
                struct rusage usage {};
                getrusage(RUSAGE_SELF, &usage);
                if (nPage == 100)
                    atPage100 = usage.ru_maxrss;
                atEnd = usage.ru_maxrss;
            });
            return n < 0 ? -1 : atEnd - atPage100;
        },
        "growth_KiB");
}

// Allocations of one parse of the content (the parser's construction left out).
long long AllocationsOf(PDF::CDocument& document, PDF::CResources& resources, std::string const& content)
{
    PDF::CByteStreamPtr const pStream(
        new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));
    PDFDOC::CContentStreamParser parser(&document, pStream.get(), resources, nullptr, true, RUV::CTransformMatrix());
    pdfdocbench::CCountingConsumer consumer;
    g_nAllocations = 0;
    g_bCounting = true;
    bool const b = parser.ParseContent(&consumer, 0);
    g_bCounting = false;
    return b ? g_nAllocations.load() : -1;
}

// Pairs of q Q, flat and nested 90 deep, with the state changed inside each level (cm, a
// colour, a line width) and a filled path after them.
std::string QQContent(int nPairs)
{
    std::string out;
    for (int i = 0; i < nPairs; i += 90) {
        for (int k = 0; k < 90; ++k)
            out += "q 1 0 0 1 1 1 cm 0.5 g 2 w ";
        for (int k = 0; k < 90; ++k)
            out += "Q ";
        out += '\n';
    }
    return out + "0 0 10 10 re f\n";
}

void QQAllocations(benchmark::State& state)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    std::string const path = FileOf(200);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false)) {
        state.SkipWithError("cannot open the fixture");
        return;
    }
    PDF::CPage page = document.GetPage(1);
    PDF::CResources resources(page.GetResources());
    std::string const few = QQContent(900), many = QQContent(90000);
    AllocationsOf(document, resources, few); // anything made once per document
    long long nFew = 0;
    long long nMany = 0;
    for (auto _ : state) {
        nFew = AllocationsOf(document, resources, few);
        nMany = AllocationsOf(document, resources, many);
    }
    state.counters["allocs_900_pairs"] = static_cast<double>(nFew);
    state.counters["allocs_90000_pairs"] = static_cast<double>(nMany);
    state.counters["allocs_per_pair"] = static_cast<double>(nMany - nFew) / (90000 - 900);
}

BENCHMARK(InterpretEveryPage)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MutoolTrace)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PeakGrowthAcrossPages)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(QQAllocations)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
