// Colour conversion of a generated plain PDF of mixed-colour pages
// (pdfa_colour_bench_fixtures.py: DeviceRGB, DeviceGray and DeviceCMYK paths, two shared
// spot colours, an RGB shading, an RGB and a CMYK image of each page's own and a shared
// Indexed image): open through the validator, validate, convert to PDF/A-2b and write,
// against ghostscript's PDF/A-2 conversion to device-independent colour (gs -dPDFA=2
// -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=UseDeviceIndependentColor
// -sDEVICE=pdfwrite) in the same run, at 100 and 300 pages (the peak memory should not
// grow with the pages). Counters: the output size and, for ours, the profile streams the
// output holds per component count ("profiles_N1" and so on; one per family expected).
// The file is made on first use in PDFA_BENCH_DIR or a new folder below /tmp.
#include <benchmark/benchmark.h>

#include "pdfa_convert_bench_util.h"

#include <sstream>
#include <string>

namespace {

using namespace pdfbench;
using namespace pdfaconvbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFA_BENCH_DIR", "pdfa-colour-bench");
    return s_dir;
}

std::string FileOf(int nPages)
{
    return GeneratedFile(Folder(), "colour", "rudadu/pdfa/pdfa_colour_bench_fixtures.py", nPages);
}

void ConvertColourToPdfA2b(benchmark::State& state)
{
    std::string const input = FileOf(static_cast<int>(state.range(0)));
    std::string const output = Folder() + "/ours-" + std::to_string(state.range(0)) + ".pdf";
    TimedInChild(state, [&] { return pdfaconvbench::ConvertToPdfA2b(input, output); });
    state.counters["input_KiB"] = static_cast<double>(SizeOf(input)) / 1024.0;
    state.counters["output_KiB"] = static_cast<double>(SizeOf(output)) / 1024.0;
    std::istringstream lines(Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/pdfa/pdfa_colour_bench_fixtures.py' count '" +
                                 output + "'"));
    int n = 0, nCount = 0;
    while (lines >> n >> nCount)
        state.counters["profiles_N" + std::to_string(n)] = nCount;
}

void GhostscriptPdfA2DeviceIndependent(benchmark::State& state)
{
    std::string const input = FileOf(static_cast<int>(state.range(0)));
    std::string const output = Folder() + "/gs-" + std::to_string(state.range(0)) + ".pdf";
    TimedInChild(
        state,
        [&] {
            return Exec({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-dPDFA=2", "-dPDFACompatibilityPolicy=1",
                         "-sColorConversionStrategy=UseDeviceIndependentColor", "-sDEVICE=pdfwrite",
                         "-sOutputFile=" + output, input});
        },
        true);
    state.counters["output_KiB"] = static_cast<double>(SizeOf(output)) / 1024.0;
}

BENCHMARK(ConvertColourToPdfA2b)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(GhostscriptPdfA2DeviceIndependent)
    ->Arg(100)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
