// Split and merge of forms and structure: 100 generated inputs of 10 pages, each with
// 200 text fields of the same names and a structure tree of 2,000 elements, merged into
// one output with form fields and logical structure copied, against qpdf --empty --pages
// on the same inputs in the same run (qpdf keeps the fields of every input without
// merging them). Ours runs with renaming (every later input renames all 200 fields) and
// with merging (same names become one field with many widgets); the renaming run is also
// made over 25 and 50 inputs, so that peak_MiB shows how memory grows with the output.
// The inputs are made on first use by splmrg_forms_bench_fixtures.py in
// SPLMRG_FORMS_BENCH_DIR or a new folder below /tmp.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "splmrg_bench_util.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

constexpr int c_nInputs = 100;
// Form fields, logical structure, links and annotations.
constexpr int c_nMerge = 0x0017;
constexpr int c_nRename = c_nMerge | 0x1000;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("SPLMRG_FORMS_BENCH_DIR", "splmrg-forms-bench");
    return s_dir;
}

std::vector<std::string> const& Inputs()
{
    static std::vector<std::string> const s_inputs =
        NumberedInputs(Folder(), c_nInputs, 3, "rudadu/splmrg/splmrg_forms_bench_fixtures.py",
                       std::to_string(c_nInputs));
    return s_inputs;
}

// Pages in the output, or -1.
long long OurMerge(int nOptions, int nInputs)
{
    return MergeInputs(Folder() + "/ours.pdf", Inputs(), nOptions, nInputs);
}

void Ours(benchmark::State& state)
{
    int const nOptions = static_cast<int>(state.range(0));
    int const nInputs = static_cast<int>(state.range(1));
    // Made here, not in the timed child, whose static copy would die with it.
    Inputs();
    long long const nPages = TimedInChild(state, [nOptions, nInputs] { return OurMerge(nOptions, nInputs); });
    state.counters["pages"] = static_cast<double>(nPages);
    state.counters["out_KiB"] = static_cast<double>(FileSize(Folder() + "/ours.pdf")) / 1024.0;
}

void Qpdf(benchmark::State& state)
{
    QpdfMerge(state, Inputs(), Folder() + "/qpdf.pdf");
}

} // namespace

BENCHMARK(Ours)
    ->Args({c_nRename, c_nInputs})
    ->Args({c_nMerge, c_nInputs})
    ->Args({c_nRename, 25})
    ->Args({c_nRename, 50})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(Qpdf)->Unit(benchmark::kMillisecond)->Iterations(3);
