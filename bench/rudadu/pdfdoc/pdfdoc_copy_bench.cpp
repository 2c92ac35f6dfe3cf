// Copying a generated vector-and-image file (pages of paths, dashes, a clip, a
// graphics-state dictionary, a shared and a page's own image) through the format-neutral
// layer into a new PDF document: DOC::CDriver reads every page with the content extractor
// and writes it with the content generator and the resource factories. The files (200 and
// 2,000 pages) are made on first use by pdfdoc_copy_bench_fixtures.py in
// PDFDOC_COPY_BENCH_DIR or a new folder below /tmp. Each run happens in a child process
// that reports its peak memory and its processor time per copy, against the peers in the
// same run: mutool clean -s, which reads every content stream and writes it again
// uncompressed, and mutool clean -s -z, which compresses what it writes as we do. For
// figures under load, run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving=true, pinned with taskset, and take the medians.
#include <rudadu/pdfdoc/pdfdocdocument.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <libdoc/docdriver.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using namespace pdfbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFDOC_COPY_BENCH_DIR", "pdfdoc-copy-bench");
    return s_dir;
}

std::string FileOf(int nPages)
{
    return GeneratedFile(Folder(), "vector-image", "rudadu/pdfdoc/pdfdoc_copy_bench_fixtures.py", nPages);
}

// Pages copied, or -1 when a document cannot be opened or written.
long long CopyThroughTheDriver(std::string const& path, std::string const& out)
{
    CQuietHandler handler;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pInput(
        new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    RUV::CObjectPtr<PDFDOC::CDocument> const pSource =
        PDFDOC::CDocument::Open(pInput.get(), PDF::CTextString(), &handler, false);
    std::remove(out.c_str());
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pOutput(
        new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
    RUV::CObjectPtr<PDFDOC::CDocument> const pTarget = PDFDOC::CDocument::Create(pOutput, &handler);
    if (!pSource || !pTarget)
        return -1;
    {
        DOC::CDriver driver(&handler);
        driver.CopyDocument(*pSource, *pTarget);
    }
    long long const nPages = pTarget->GetPageCount();
    if (!pTarget->Close())
        return -1;
    return nPages;
}

// Runs the work in a child at every iteration; its result, the peak memory and the mean
// processor time of one child (user, system, both) become counters.
template <class F>
void TimedCopies(benchmark::State& state, F&& work, char const* szResult)
{
    long peak = 0;
    long long nResult = 0;
    double dUser = 0, dSystem = 0;
    for ([[maybe_unused]] auto _ : state) {
        struct rusage usage {};
        peak = std::max(peak, ChildPeak(work, &nResult, &usage));
        dUser += UserMs(usage);
        dSystem += SystemMs(usage);
    }
    double const n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters[szResult] = static_cast<double>(nResult);
    state.counters["user_ms"] = dUser / n;
    state.counters["sys_ms"] = dSystem / n;
    state.counters["cpu_ms"] = (dUser + dSystem) / n;
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

void PdfDocCopy(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/ours-" + std::to_string(state.range(0)) + ".pdf";
    TimedCopies(state, [&path, &out]() -> long long { return CopyThroughTheDriver(path, out); }, "pages");
}

void MutoolCleanSanitize(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/mutool-" + std::to_string(state.range(0)) + ".pdf";
    TimedCopies(state, [&path, &out] { return Exec({"mutool", "clean", "-s", path, out}); }, "result");
}

// The same with -z: the content streams written compressed, like ours.
void MutoolCleanSanitizeCompress(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/mutool-z-" + std::to_string(state.range(0)) + ".pdf";
    TimedCopies(state, [&path, &out] { return Exec({"mutool", "clean", "-s", "-z", path, out}); }, "result");
}

BENCHMARK(PdfDocCopy)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MutoolCleanSanitize)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MutoolCleanSanitizeCompress)
    ->Arg(200)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
