// Appearances of 10,000 predefined stamps (the 18 names in turn, some turned by 90 degrees,
// some at opacity 0.5) of a generated file of 1,000 pages (stamp_appearance_bench_fixtures.py,
// made on first use in STAMP_APPEARANCE_BENCH_DIR or a new folder below /tmp), against
// mupdf making them with update() in the same run. The peer drives mupdf through mutool run
// (annotation_appearance_bench_peer.js, the call PyMuPDF's Annot.update() makes; Debian's
// PyMuPDF loses its SWIG types after a few annotations per process). Each run is a child
// process whose processor time and peak resident memory are the counters; ours also reports
// the appearances made and the streams in the document's appearance cache, one per kind of
// look (text, scheme, opacity, rotation): 45 here, however many stamps there are.
#include "annotation_bench_util.h"

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <string>

namespace {

using namespace pdfbench;

constexpr int c_nPages = 1000;
// A second, smaller file shows that the cache grows with the kinds, not the count.
constexpr int c_nFewPages = 100;

std::string FileOf(int nPages)
{
    static std::string const s_dir = BenchFolder("STAMP_APPEARANCE_BENCH_DIR", "stamp-appearance-bench");
    std::string const path = s_dir + "/stamps-" + std::to_string(nPages) + ".pdf";
    if (!Exists(path))
        Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/annotation/stamp_appearance_bench_fixtures.py' '" + path + "' " +
            std::to_string(nPages));
    return path;
}

void Ours(benchmark::State& state)
{
    annotbench::OursAppearances(state, FileOf(static_cast<int>(state.range(0))));
}

void MupdfUpdate(benchmark::State& state)
{
    annotbench::MupdfAppearances(state, FileOf(static_cast<int>(state.range(0))));
}

BENCHMARK(Ours)->Arg(c_nFewPages)->Arg(c_nPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MupdfUpdate)->Arg(c_nFewPages)->Arg(c_nPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
