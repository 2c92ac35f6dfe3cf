// The resource extractor over a generated file of 10,000 pages with 30,000 images and
// 20,000 shadings (and one of 1,000 pages), made on first use by
// pdfdoc_resources_bench_fixtures.py in PDFDOC_RESOURCES_BENCH_DIR or a new folder below
// /tmp. Against the peer in the same run, each in a child process that reports its peak
// memory:
//   - the document opened, every page walked and every resource of its resource extractor
//     with every getter read (streams and samples to their end), against
//     `mutool info -I -S` on the same file (output discarded);
//   - the walk alone, reading no getter;
//   - the counts: resources handed out, distinct wrappers among them and wrappers the
//     caches hold (one per image, shading and function object: 50,200 on the large file).
// pdfdocrescheck is the same walk as one process, for farm-bench --vs mutool.
#include "pdfdoc_resources_util.h"

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <string>

namespace {

using namespace pdfbench;

std::string FileOf(int nPages)
{
    static std::string const s_dir = BenchFolder("PDFDOC_RESOURCES_BENCH_DIR", "pdfdoc-resources-bench");
    std::string const path = s_dir + "/resources-" + std::to_string(nPages) + ".pdf";
    if (!Exists(path))
        Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/pdfdoc/pdfdoc_resources_bench_fixtures.py' '" + path + "' " +
            std::to_string(nPages));
    return path;
}

void Walk(benchmark::State& state, bool bReadAll)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    // The counts from one run here, the time and memory from the children.
    CQuietHandler handler;
    pdfdocbench::SResourceCounts counts;
    if (!pdfdocbench::WalkResources(&handler, path.c_str(), false, counts)) {
        state.SkipWithError("cannot open the fixture");
        return;
    }
    InChild(
        state,
        [&path, bReadAll]() -> long long {
            CQuietHandler quiet;
            pdfdocbench::SResourceCounts c;
            return pdfdocbench::WalkResources(&quiet, path.c_str(), bReadAll, c)
                       ? c.nColorSpaces + c.nShadings + c.nImages + c.nImageMasks + c.nOther
                       : -1;
        },
        "resources");
    state.counters["shadings"] = static_cast<double>(counts.nShadings);
    state.counters["images"] = static_cast<double>(counts.nImages + counts.nImageMasks);
    state.counters["distinct_wrappers"] = static_cast<double>(counts.nDistinct);
    state.counters["cached_wrappers"] = static_cast<double>(counts.nCached);
}

void WalkAndReadEveryGetter(benchmark::State& state)
{
    Walk(state, true);
}

void WalkOnly(benchmark::State& state)
{
    Walk(state, false);
}

void MutoolInfo(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChild(state, [&path] { return Exec({"mutool", "info", "-I", "-S", path}); });
}

BENCHMARK(WalkAndReadEveryGetter)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(WalkOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Its listing of images and shadings grows with the square of their number: one run.
BENCHMARK(MutoolInfo)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
