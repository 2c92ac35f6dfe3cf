// Conversion of a generated tagged document to PDF/A-2a (pdfa_convert_struct_bench_fixtures.py:
// 200 structure elements per page under one Document, a parent-tree entry and one XMP
// metadata stream per page and per section): open through the validator, validate, convert
// with the structure tree kept and write, against ghostscript's PDF/A-2 conversion of the
// same file (gs -dPDFA=2 -dPDFACompatibilityPolicy=1 -sDEVICE=pdfwrite), which drops the
// structure. 250 and 500 pages (50,000 and 100,000 elements), and 500 pages with the
// structure dropped, show what of the peak memory follows the element count. Each run happens in a child process that reports its
// processor times and peak memory. The files are made on first use in PDFA_BENCH_DIR or
// a new folder below /tmp.
#include <benchmark/benchmark.h>

#include "pdfa_convert_bench_util.h"

#include <memory>
#include <string>

namespace {

using namespace pdfbench;
using namespace pdfaconvbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFA_BENCH_DIR", "pdfa-convert-struct-bench");
    return s_dir;
}

std::string FileOf(int nPages)
{
    return GeneratedFile(Folder(), "tagged", "rudadu/pdfa/pdfa_convert_struct_bench_fixtures.py", nPages);
}

// Keeps the structure tree whatever the validation found, so the copier is what is timed;
// or drops it, for the same run without the structure copy.
class CStructBenchConverter : public CBenchConverter {
public:
    CStructBenchConverter(RUV::CAPIErrorHandler* pHandler, bool bKeep) : CBenchConverter(pHandler), m_bKeep(bKeep) {}
    void PrepareEmbeddedFiles() override
    {
        m_bRemoveStructure = !m_bKeep;
        CBenchConverter::PrepareEmbeddedFiles();
    }

private:
    bool m_bKeep;
};

long long ConvertToPdfA2a(std::string const& input, std::string const& output, bool bKeep)
{
    RUV::CAPIErrorHandler handler;
    CStructBenchConverter converter(&handler, bKeep);
    converter.SetCompliance(ePDFA2a);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    std::unique_ptr<PDF::CValidator> const pValidator(converter.DoOpen(pIn.get(), PDF::CTextString()));
    if (!pValidator)
        return -1;
    converter.DoValidate(pValidator.get());
    RUV::CObjectPtr<RUV::CFileStream> const pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    return converter.DoConvert(pValidator.get(), PDF::CByteStreamPtr(pOut.get()));
}

void ConvertTaggedToPdfA2a(benchmark::State& state)
{
    std::string const input = FileOf(static_cast<int>(state.range(0)));
    std::string const output =
        Folder() + "/ours-" + std::to_string(state.range(0)) + "-" + std::to_string(state.range(1)) + ".pdf";
    TimedInChild(state, [&] { return ConvertToPdfA2a(input, output, state.range(1) != 0); });
    state.counters["elements"] = static_cast<double>(state.range(0) * 200);
    state.counters["input_KiB"] = static_cast<double>(SizeOf(input)) / 1024.0;
    state.counters["output_KiB"] = static_cast<double>(SizeOf(output)) / 1024.0;
}

// Open and validate only: what of the peak the input and its validation take.
void ValidateTagged(benchmark::State& state)
{
    std::string const input = FileOf(static_cast<int>(state.range(0)));
    TimedInChild(state, [&] {
        RUV::CAPIErrorHandler handler;
        CStructBenchConverter converter(&handler, true);
        converter.SetCompliance(ePDFA2a);
        RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
        std::unique_ptr<PDF::CValidator> const pValidator(converter.DoOpen(pIn.get(), PDF::CTextString()));
        if (!pValidator)
            return -1LL;
        return converter.DoValidate(pValidator.get()) ? 0LL : 1LL;
    });
}

void GhostscriptPdfA2(benchmark::State& state)
{
    pdfaconvbench::GhostscriptPdfA2(state, FileOf(static_cast<int>(state.range(0))),
                                    Folder() + "/gs-" + std::to_string(state.range(0)) + ".pdf");
}

// Arguments: pages, and 1 to keep the structure (0 drops it).
BENCHMARK(ConvertTaggedToPdfA2a)->Args({250, 1})->Args({500, 1})->Args({500, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ValidateTagged)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(GhostscriptPdfA2)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
