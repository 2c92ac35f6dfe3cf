// The optimizer with preset 0 and duplicates removed over 20 real documents (the pgf manual
// and 19 texlive-latex-base-doc files), against qpdf --object-streams=generate and
// mutool clean -gggz over the same files in the same run. Each run happens in a child
// that reports its peak memory; "bytes" is the total size of the 20 outputs.
#include <benchmark/benchmark.h>

#include "optimizer_bench_util.h"

#include <string>
#include <vector>

namespace {

using namespace pdfbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("OPTIMIZER_BENCH_DIR", "optimizer-frame-bench");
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
                o.m_bRemoveDuplicates = true;
            });
        },
        "bytes");
}

void QpdfObjectStreams(benchmark::State& state)
{
    Folder();
    Inputs();
    InChild(state, [] { return RunPeer(Folder(), Inputs(), {"qpdf", "--object-streams=generate"}, "qpdf"); }, "bytes");
}

void MutoolClean(benchmark::State& state)
{
    Folder();
    Inputs();
    InChild(state, [] { return RunPeer(Folder(), Inputs(), {"mutool", "clean", "-gggz"}, "mutool"); }, "bytes");
}

BENCHMARK(Optimizer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfObjectStreams)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MutoolClean)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
