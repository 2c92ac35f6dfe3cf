// The optimizer's font stages (preset 0 with subsetting, program and font merging) over 20
// real font-heavy documents (the pgf manual and 19 texlive-latex-base-doc files), images
// untouched, against gs -sDEVICE=pdfwrite -dPDFSETTINGS=/printer and mutool clean -gggz
// over the same files in the same run. Each run happens in a child that reports its peak
// memory; "bytes" is the total size of the 20 outputs.
#include <benchmark/benchmark.h>

#include "optimizer_bench_util.h"

#include <string>
#include <vector>

namespace {

using namespace pdfbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("OPTIMIZER_BENCH_DIR", "optimizer-fonts-bench");
    return s_dir;
}

std::vector<std::string> const& Inputs()
{
    static std::vector<std::string> const s_files = TexliveDocuments();
    return s_files;
}

void Optimizer(benchmark::State& state)
{
    // Made here, not in the measured children, so all runs share one folder.
    Folder();
    Inputs();
    InChild(
        state,
        [] {
            return RunOptimizer(Folder(), Inputs(), "ours", [](PDF::COptimizer& o) {
                o.SetProfile(eOptimizationProfileDefault);
                o.m_bSubsetFonts = true;
                o.m_bMergeFontPrograms = true;
                o.m_bMergeFonts = true;
            });
        },
        "bytes");
}

// Ghostscript takes the output first: a wrapper puts it back in the common order.
void GhostscriptPrinter(benchmark::State& state)
{
    Folder();
    Inputs();
    InChild(state,
            [] {
                return RunPeer(Folder(), Inputs(),
                               {"/bin/sh", "-c",
                                "exec gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/printer "
                                "-sOutputFile=\"$2\" \"$1\"",
                                "gs"},
                               "gs");
            },
            "bytes");
}

void MutoolClean(benchmark::State& state)
{
    Folder();
    Inputs();
    InChild(state, [] { return RunPeer(Folder(), Inputs(), {"mutool", "clean", "-gggz"}, "mutool"); }, "bytes");
}

BENCHMARK(Optimizer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(GhostscriptPrinter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(MutoolClean)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
