// Page conversion over a generated plain PDF of 500 text and image pages
// (pdfa_convert_pages_bench_fixtures.py: two content streams, a font, an image drawn
// twice per page): open through the validator, validate, convert to PDF/A-2b and write,
// against ghostscript's PDF/A-2 conversion (gs -dPDFA=2 -dPDFACompatibilityPolicy=1
// -sDEVICE=pdfwrite) and mutool's rewrite of the same content (mutool clean -s) in the
// same run. Each run happens in a child process that reports its processor times and
// peak memory; the output sizes are counters. The file is made on first use in
// PDFA_BENCH_DIR or a new folder below /tmp.
#include <benchmark/benchmark.h>

#include "pdfa_convert_bench_util.h"

#include <string>

namespace {

using namespace pdfbench;
using namespace pdfaconvbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFA_BENCH_DIR", "pdfa-convert-pages-bench");
    return s_dir;
}

std::string FileOf(int nPages)
{
    return GeneratedFile(Folder(), "pages", "rudadu/pdfa/pdfa_convert_pages_bench_fixtures.py", nPages);
}

void ConvertPagesToPdfA2b(benchmark::State& state)
{
    std::string const input = FileOf(static_cast<int>(state.range(0)));
    std::string const output = Folder() + "/ours.pdf";
    TimedInChild(state, [&] { return pdfaconvbench::ConvertToPdfA2b(input, output); });
    state.counters["input_KiB"] = static_cast<double>(SizeOf(input)) / 1024.0;
    state.counters["output_KiB"] = static_cast<double>(SizeOf(output)) / 1024.0;
}

void GhostscriptPdfA2(benchmark::State& state)
{
    pdfaconvbench::GhostscriptPdfA2(state, FileOf(static_cast<int>(state.range(0))), Folder() + "/gs.pdf");
}

void MutoolCleanSanitize(benchmark::State& state)
{
    std::string const input = FileOf(static_cast<int>(state.range(0)));
    std::string const output = Folder() + "/mutool.pdf";
    TimedInChild(state, [&] { return Exec({"mutool", "clean", "-s", input, output}); }, true);
    state.counters["output_KiB"] = static_cast<double>(SizeOf(output)) / 1024.0;
}

BENCHMARK(ConvertPagesToPdfA2b)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(GhostscriptPdfA2)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MutoolCleanSanitize)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
