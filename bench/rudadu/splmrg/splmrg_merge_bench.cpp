// Split and merge with merging: 200 generated inputs of 10 pages, each with 50 named
// destinations of the same names, 20 outline items and one embedded file of the same
// name, merged into one output, against qpdf --empty --pages on the same inputs in the
// same run. Ours runs with named destinations kept (every later input renames all 50
// names, ".R1" to ".R199") and resolved (no renaming), so the difference is the cost of
// the renaming; Renaming times the name claims alone (200 x 50 destinations entered
// into the output's tree, each search linear in the claims before it). The inputs are
// made on first use by splmrg_merge_bench_fixtures.py in SPLMRG_MERGE_BENCH_DIR or a new
// folder below /tmp.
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

constexpr int c_nInputs = 200;
constexpr int c_nPages = 10;
constexpr int c_nNames = 50;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("SPLMRG_MERGE_BENCH_DIR", "splmrg-merge-bench");
    return s_dir;
}

std::vector<std::string> const& Inputs()
{
    static std::vector<std::string> const s_inputs =
        NumberedInputs(Folder(), c_nInputs, 3, "rudadu/splmrg/splmrg_merge_bench_fixtures.py",
                       std::to_string(c_nInputs) + " " + std::to_string(c_nPages));
    return s_inputs;
}

// Pages in the output, or -1.
long long OurMerge(int nOptions)
{
    return MergeInputs(Folder() + "/ours.pdf", Inputs(), nOptions, -1, [](PDF::CSplMrgCopier& copier) { (void)copier.CopyEmbeddedFiles(false); });
}

void Ours(benchmark::State& state)
{
    int const nOptions = static_cast<int>(state.range(0));
    // Made here, not in the timed child, whose static copy would die with it.
    Inputs();
    long long const nPages = TimedInChild(state, [nOptions] { return OurMerge(nOptions); });
    state.counters["pages"] = static_cast<double>(nPages);
    state.counters["out_KiB"] = static_cast<double>(FileSize(Folder() + "/ours.pdf")) / 1024.0;
}

void Qpdf(benchmark::State& state)
{
    QpdfMerge(state, Inputs(), Folder() + "/qpdf.pdf");
}

// The name claims alone: 200 inputs, 50 names each, entered in input order.
void Renaming(benchmark::State& state)
{
    CQuietHandler handler;
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(&handler));
    PDF::CObjectPtr const pPage(new PDF::CDictionaryObject());
    PDF::CObjectPtr const pDest(new PDF::CArrayObject());
    pDest->Add(pPage);
    pDest->Add(PDF::CObjectPtr(new PDF::CNameObject("Fit")));
    std::vector<PDF::CString> names;
    for (int k = 0; k < c_nNames; ++k) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "dest%02d", k);
        names.emplace_back(sz);
    }
    PDF::CRect box;
    box = RUV::CRect(0, 0, 612, 792);
    int nEntries = 0;
    for (auto _ : state) {
        RUV::CObjectPtr<PDF::CSplMrgOutputDocument> const pOutput(new PDF::CSplMrgOutputDocument(pPlug.get()));
        for (int i = 0; i < c_nInputs; ++i)
            for (PDF::CString const& name : names) {
                RUV::CObjectPtr<PDF::COutputDest> const p(new PDF::CNamedOutputDest(pOutput.get(), i + 1, name, pDest));
                p->SetPage(pPage, PDF::CTransformMatrix(), 0, box);
            }
        nEntries = pOutput->GetNamedDestinations().GetCount();
        pOutput->GetNamedDestinations().Clear();
    }
    state.counters["entries"] = nEntries;
}

} // namespace

// Links, annotations and outline items; named destinations kept (renamed) and resolved.
BENCHMARK(Ours)->Arg(0x002B)->Arg(0x000B)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Qpdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Renaming)->Unit(benchmark::kMillisecond)->Iterations(3);
