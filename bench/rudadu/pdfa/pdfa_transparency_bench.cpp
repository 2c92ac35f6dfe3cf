// Conversion to PDF/A-1b of a generated plain PDF of 200 pages with transparent fills and
// strokes and soft-masked images (pdfa_transparency_bench_fixtures.py): open through the
// validator, validate, convert (fills hatched, soft masks as dithered stencil masks) and
// write, against ghostscript's PDF/A-1 conversion of the same file (gs -dPDFA=1
// -dPDFACompatibilityPolicy=1 -sDEVICE=pdfwrite) in the same run. Each run happens in a
// child process that reports its processor times and peak memory; the output sizes are
// counters. The file is made on first use in PDFA_BENCH_DIR or a new folder below /tmp.
#include <benchmark/benchmark.h>

#include "pdfa_convert_bench_util.h"

#include <memory>
#include <string>

namespace {

using namespace pdfbench;
using namespace pdfaconvbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFA_BENCH_DIR", "pdfa-transparency-bench");
    return s_dir;
}

// Fills, strokes and soft-masked images; with bFillsOnly the fills and strokes alone.
std::string FileOf(int nPages, bool bFillsOnly = false)
{
    return GeneratedFile(Folder(), bFillsOnly ? "fills" : "transparent", "rudadu/pdfa/pdfa_transparency_bench_fixtures.py", nPages);
}

long long ConvertToPdfA1b(std::string const& input, std::string const& output)
{
    RUV::CAPIErrorHandler handler;
    CBenchConverter converter(&handler);
    converter.SetCompliance(ePDFA1b);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    std::unique_ptr<PDF::CValidator> const pValidator(converter.DoOpen(pIn.get(), PDF::CTextString()));
    if (!pValidator)
        return -1;
    converter.DoValidate(pValidator.get());
    RUV::CObjectPtr<RUV::CFileStream> const pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    return converter.DoConvert(pValidator.get(), PDF::CByteStreamPtr(pOut.get()));
}

void ConvertTransparencyToPdfA1b(benchmark::State& state)
{
    std::string const input = FileOf(static_cast<int>(state.range(0)), state.range(1) != 0);
    std::string const output = Folder() + (state.range(1) ? "/ours-fills.pdf" : "/ours.pdf");
    TimedInChild(state, [&] { return ConvertToPdfA1b(input, output); });
    state.counters["input_KiB"] = static_cast<double>(SizeOf(input)) / 1024.0;
    state.counters["output_KiB"] = static_cast<double>(SizeOf(output)) / 1024.0;
}

void GhostscriptPdfA1(benchmark::State& state)
{
    std::string const input = FileOf(static_cast<int>(state.range(0)), state.range(1) != 0);
    std::string const output = Folder() + (state.range(1) ? "/gs-fills.pdf" : "/gs.pdf");
    TimedInChild(
        state,
        [&] {
            return Exec({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-dPDFA=1", "-dPDFACompatibilityPolicy=1",
                         "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite", "-sOutputFile=" + output, input});
        },
        true);
    state.counters["output_KiB"] = static_cast<double>(SizeOf(output)) / 1024.0;
}

// Arguments: pages, fills only. Ghostscript takes minutes per run: one iteration.
BENCHMARK(ConvertTransparencyToPdfA1b)->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(GhostscriptPdfA1)->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
