// The converter's font preparation over a generated document of 1,000 pages and 200
// fonts (50 non-embedded, 50 CID subsets, 100 embedded simple subsets;
// pdfa_fontprep_bench_fixtures.py): open through the validator, validate and prepare
// the fonts, against ghostscript's whole PDF/A-2 conversion of the same file
// (gs -dPDFA=2 -dPDFACompatibilityPolicy=1 -sDEVICE=pdfwrite) in the same run. Each run
// happens in a child process that reports its processor times and peak memory; the
// counters give the program records made and how many of them hold an installed program.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <memory>
#include <string>

namespace {

using namespace pdfbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFA_BENCH_DIR", "pdfa-fontprep-bench");
    return s_dir;
}

std::string FileOf(int nPages)
{
    return GeneratedFile(Folder(), "fonts", "rudadu/pdfa/pdfa_fontprep_bench_fixtures.py", nPages);
}

class CBenchConverter : public PDF::CConverter {
public:
    using PDF::CConverter::CConverter;
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>& text) override { text.Clear(); }
};

// Installed programs taken into use times 1000 plus program records, or -1 when the
// input did not open or the preparation stopped.
long long Prepare(std::string const& input)
{
    RUV::CAPIErrorHandler handler;
    CBenchConverter converter(&handler);
    converter.SetCompliance(ePDFA2b);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    std::unique_ptr<PDF::CValidator> const pValidator(converter.DoOpen(pIn.get(), PDF::CTextString()));
    if (!pValidator || !converter.DoValidate(pValidator.get()))
        return -1;
    try {
        converter.PrepareFonts();
    } catch (RUV::CError* pError) {
        delete pError;
        return -1;
    }
    long long nInstalled = 0;
    for (int i = 0; i < converter.m_aFontDescRefs.size(); ++i)
        nInstalled += converter.m_aFontDescRefs[i]->m_pInstalledProgram ? 1 : 0;
    return nInstalled * 1000 + converter.m_aFontDescRefs.size();
}

void PrepareFonts(benchmark::State& state)
{
    std::string const input = FileOf(static_cast<int>(state.range(0)));
    long long const nResult = TimedInChild(state, [&] { return Prepare(input); });
    if (nResult >= 0) {
        state.counters["records"] = static_cast<double>(nResult % 1000);
        state.counters["installed"] = static_cast<double>(nResult / 1000);
    }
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
}

BENCHMARK(PrepareFonts)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(GhostscriptPdfA2)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
