// The PDF/A file converter on real documents of the shared test data (real/: a XeTeX
// manual with two embedded CJK CID fonts, a LaTeX manual with twenty Type 1 fonts): open,
// validate, weigh the level premises, convert to PDF/A-2b, write and validate the output
// again, against ghostscript's PDF/A-2
// conversion of the same file (gs -dPDFA=2 -dPDFACompatibilityPolicy=1 -sDEVICE=pdfwrite)
// in the same run. Each run happens in a child process that reports its processor times
// and peak memory. A file missing from the shared data skips its benchmark.
#include <benchmark/benchmark.h>

#include "pdfa_convert_bench_util.h"

#include <rudadu/pdfaconv/pdffileconverter.h>

#include <vorlex_test_env.h>

#include <string>

namespace {

using namespace pdfbench;
using namespace pdfaconvbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFA_BENCH_DIR", "pdfa-realfile-bench");
    return s_dir;
}

char const* const c_files[] = {"real/example-japanese.pdf", "real/fouridx.pdf"};

// The whole file conversion: its result (0 converted, 5 converted with events of the
// error categories), -1 for any other.
long long FileConvertToPdfA2b(std::string const& input, std::string const& output)
{
    RUV::CAPIErrorHandler handler;
    PDF::CFileConverter converter(&handler);
    converter.SetCompliance(ePDFA2b);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    PDF::CByteStreamPtr pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    int const nResult = converter.Convert(pIn.get(), PDF::CTextString(), pOut);
    return nResult == PDF::CFileConverter::eConverted || nResult == PDF::CFileConverter::eConversionErrors ? nResult
                                                                                                           : -1;
}

void ConvertRealToPdfA2b(benchmark::State& state)
{
    std::string const input = vorlex_test::SharedTestData(c_files[state.range(0)]);
    if (input.empty()) {
        state.SkipWithError("the shared test data is missing");
        return;
    }
    state.SetLabel(c_files[state.range(0)]);
    std::string const output = Folder() + "/ours-" + std::to_string(state.range(0)) + ".pdf";
    TimedInChild(state, [&] { return FileConvertToPdfA2b(input, output); });
}

void GhostscriptRealPdfA2(benchmark::State& state)
{
    std::string const input = vorlex_test::SharedTestData(c_files[state.range(0)]);
    if (input.empty()) {
        state.SkipWithError("the shared test data is missing");
        return;
    }
    state.SetLabel(c_files[state.range(0)]);
    pdfaconvbench::GhostscriptPdfA2(state, input, Folder() + "/gs-" + std::to_string(state.range(0)) + ".pdf");
}

BENCHMARK(ConvertRealToPdfA2b)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(GhostscriptRealPdfA2)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
