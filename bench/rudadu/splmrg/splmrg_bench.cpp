// Split and merge of 50 generated 20-page inputs that share their fonts and image into
// one output, against qpdf --empty --pages on the same inputs in the same run. Counters:
// the processor times and peak memory of each child run, the output's size and, for our
// run, the sum of the input sizes (peak memory is compared with it). The inputs are made
// on first use by splmrg_bench_fixtures.py in SPLMRG_BENCH_DIR or a new folder below /tmp.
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

constexpr int c_nInputs = 50;
constexpr int c_nPages = 20;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("SPLMRG_BENCH_DIR", "splmrg-bench");
    return s_dir;
}

std::vector<std::string> const& Inputs()
{
    static std::vector<std::string> const s_inputs =
        NumberedInputs(Folder(), c_nInputs, 2, "rudadu/splmrg/splmrg_bench_fixtures.py",
                       std::to_string(c_nInputs) + " " + std::to_string(c_nPages));
    return s_inputs;
}

// Pages in the output, or -1.
long long OurMerge(int nOptions)
{
    return MergeInputs(Folder() + "/ours.pdf", Inputs(), nOptions);
}

void Ours(benchmark::State& state)
{
    int const nOptions = static_cast<int>(state.range(0));
    // Made here, not in the timed child, whose static copy would die with it.
    Inputs();
    long long const nPages = TimedInChild(state, [nOptions] { return OurMerge(nOptions); });
    state.counters["pages"] = static_cast<double>(nPages);
    state.counters["out_KiB"] = static_cast<double>(FileSize(Folder() + "/ours.pdf")) / 1024.0;
    long long nInputs = 0;
    for (std::string const& path : Inputs())
        nInputs += FileSize(path);
    state.counters["inputs_KiB"] = static_cast<double>(nInputs) / 1024.0;
}

void Qpdf(benchmark::State& state)
{
    QpdfMerge(state, Inputs(), Folder() + "/qpdf.pdf");
}

} // namespace

// Links and annotations kept; with and without sharing identical fonts and images.
BENCHMARK(Ours)->Arg(0x0003)->Arg(0x0203)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Qpdf)->Unit(benchmark::kMillisecond)->Iterations(3);
