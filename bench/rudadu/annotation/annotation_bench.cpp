// Annotations over generated files of 1,000 and 10,000 pages with twenty annotations a
// page (annotation_bench_fixtures.py, made on first use in ANNOTATION_BENCH_DIR or a new
// folder below /tmp). Each run is a child process whose processor time and peak resident
// memory are the counters; against the peers in the same run:
//   - every annotation wrapped and read (type, Rect, flags, colour, visibility, the normal
//     appearance) against annotation_bench_peer.js under mutool run, which reads the same
//     fields; both print the same sums;
//   - the peak after page 1,000 and after page 10,000 of one read (pages unload, so it
//     stays flat);
//   - every page copied into a new document with its annotations stored there, against
//     qpdf in.pdf out.pdf.
// annotationcheck is the same work as one process, for timing whole commands.
#include "annotation_bench_util.h"

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <sys/resource.h>

#include <string>

namespace {

using namespace pdfbench;

std::string Folder()
{
    static std::string const s_dir = BenchFolder("ANNOTATION_BENCH_DIR", "annotation-bench");
    return s_dir;
}

std::string FileOf(int nPages)
{
    std::string const path = Folder() + "/annots-" + std::to_string(nPages) + ".pdf";
    if (!Exists(path))
        Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/annotation/annotation_bench_fixtures.py' '" + path + "' " +
            std::to_string(nPages));
    return path;
}

// A peer replaces the child by its program, which reports no result: bPeer skips the check.
template <class F> void Timed(benchmark::State& state, F&& work, char const* szResult, bool bPeer = false)
{
    long long const nResult = TimedInChild(state, work, bPeer);
    if (!bPeer && nResult >= 0)
        state.counters[szResult] = static_cast<double>(nResult);
}

void OursRead(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    Timed(
        state,
        [&path]() -> long long {
            CQuietHandler handler;
            annotbench::SSums sums;
            return annotbench::ReadFile(&handler, path.c_str(), sums) ? sums.nCount : -1;
        },
        "annotations");
}

void MutoolRead(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const script = SourceRoot() + "/bench/rudadu/annotation/annotation_bench_peer.js";
    Timed(state, [&] { return Exec({"mutool", "run", script, path}); }, "", true);
}

// The resident peak after page 1,000 and after the last page, in KiB, of one read.
void PeakAcrossPages(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    long long nGrowth = 0;
    for (auto _ : state) {
        ChildPeak(
            [&path]() -> long long {
                CQuietHandler handler;
                annotbench::SSums sums;
                long atPage1000 = 0;
                long atEnd = 0;
                bool const b = annotbench::ReadFile(&handler, path.c_str(), sums, [&](int nPage) {
                    struct rusage usage {};
                    getrusage(RUSAGE_SELF, &usage);
                    if (nPage == 1000)
                        atPage1000 = usage.ru_maxrss;
                    atEnd = usage.ru_maxrss;
                });
                return b ? (static_cast<long long>(atPage1000) << 32) | atEnd : -1;
            },
            &nGrowth);
    }
    if (nGrowth < 0) {
        state.SkipWithError("the run failed");
        return;
    }
    state.counters["peak_at_1000_MiB"] = static_cast<double>(nGrowth >> 32) / 1024.0;
    state.counters["peak_at_end_MiB"] = static_cast<double>(nGrowth & 0xffffffffLL) / 1024.0;
}

void OursStore(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/stored-ours.pdf";
    Timed(
        state,
        [&]() -> long long {
            CQuietHandler handler;
            return annotbench::StoreFile(&handler, path.c_str(), out.c_str());
        },
        "annotations");
}

void QpdfCopy(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/stored-qpdf.pdf";
    Timed(state, [&] { return Exec({"qpdf", path, out}); }, "", true);
}

BENCHMARK(OursRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MutoolRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PeakAcrossPages)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(OursStore)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfCopy)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
