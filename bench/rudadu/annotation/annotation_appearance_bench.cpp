// Appearances of 100,000 mixed annotations (notes of twelve icon and colour kinds, squares,
// circles, lines, ink of one 200-point stroke, highlights) of a generated file of 1,000
// pages (annotation_appearance_bench_fixtures.py, made on first use in
// ANNOTATION_APPEARANCE_BENCH_DIR or a new folder below /tmp), against mupdf making them
// with update() (annotation_appearance_bench_peer.js under mutool run), in the same run.
// Each run is a child process whose processor time and peak resident memory are the
// counters; ours also reports the appearances made and the forms in the document's
// appearance cache (the note forms, made once per colour and icon: 12).
#include "annotation_bench_util.h"

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <string>

namespace {

using namespace pdfbench;

constexpr int c_nPages = 1000;

std::string FileOf(int nPages)
{
    static std::string const s_dir = BenchFolder("ANNOTATION_APPEARANCE_BENCH_DIR", "annotation-appearance-bench");
    std::string const path = s_dir + "/appearances-" + std::to_string(nPages) + ".pdf";
    if (!Exists(path))
        Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/annotation/annotation_appearance_bench_fixtures.py' '" + path + "' " +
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

BENCHMARK(Ours)->Arg(c_nPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MupdfUpdate)->Arg(c_nPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
