// Page conversion over a generated plain PDF of 500 text and image pages
// (pdfa_convert_pages_bench_fixtures.py: two content streams, a font, an image drawn
// twice per page): open through the validator, validate, convert to PDF/A-2b and write,
// against ghostscript's PDF/A-2 conversion (gs -dPDFA=2 -dPDFACompatibilityPolicy=1
// -sDEVICE=pdfwrite) and mutool's rewrite of the same content (mutool clean -s) in the
// same run. Each run happens in a child process that reports its processor times and
// peak memory; the output sizes are counters. The file is made on first use in
// PDFA_BENCH_DIR or a new folder below /tmp.
#include <rudadu/pdfa/pdfdoccopier.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

using namespace pdfbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFA_BENCH_DIR", "pdfa-convert-pages-bench");
    return s_dir;
}

std::string FileOf(int nPages)
{
    return GeneratedFile(Folder(), "pages", "pdfa_convert_pages_bench_fixtures.py", nPages);
}

long long SizeOf(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

class CBenchConverter : public PDF::CConverter {
public:
    using PDF::CConverter::CConverter;
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>& text) override
    {
        static unsigned short const szConverted[] = {'C', 'o', 'n', 'v', 'e', 'r', 't', 'e', 'd', ' ', 't', 'o', ' ', 0};
        text = szConverted;
        m_compliance.GetDisplayName(text, true);
    }
};

// The conversion result (0 written), or -1 when the input did not open.
long long Convert(std::string const& input, std::string const& output)
{
    RUV::CAPIErrorHandler handler;
    CBenchConverter converter(&handler);
    converter.SetCompliance(ePDFA2b);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    std::unique_ptr<PDF::CValidator> const pValidator(converter.DoOpen(pIn.get(), PDF::CTextString()));
    if (!pValidator)
        return -1;
    converter.DoValidate(pValidator.get());
    RUV::CObjectPtr<RUV::CFileStream> const pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    return converter.DoConvert(pValidator.get(), PDF::CByteStreamPtr(pOut.get()));
}

void ConvertPagesToPdfA2b(benchmark::State& state)
{
    std::string const input = FileOf(static_cast<int>(state.range(0)));
    std::string const output = Folder() + "/ours.pdf";
    TimedInChild(state, [&] { return Convert(input, output); });
    state.counters["input_KiB"] = static_cast<double>(SizeOf(input)) / 1024.0;
    state.counters["output_KiB"] = static_cast<double>(SizeOf(output)) / 1024.0;
}

void GhostscriptPdfA2(benchmark::State& state)
{
    std::string const input = FileOf(static_cast<int>(state.range(0)));
    std::string const output = Folder() + "/gs.pdf";
    TimedInChild(
        state,
        [&] {
            return Exec({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-dPDFA=2", "-dPDFACompatibilityPolicy=1",
                         "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite", "-sOutputFile=" + output, input});
        },
        true);
    state.counters["output_KiB"] = static_cast<double>(SizeOf(output)) / 1024.0;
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
