// The PDF/A file converter on real documents of the shared test data (real/: a XeTeX
// manual with two embedded CJK CID fonts, a LaTeX manual with twenty Type 1 fonts): open,
// validate, weigh the level premises, convert to PDF/A-2b, write and validate the output
// again, against ghostscript's PDF/A-2
// conversion of the same file (gs -dPDFA=2 -dPDFACompatibilityPolicy=1 -sDEVICE=pdfwrite)
// in the same run. Each run happens in a child process that reports its processor times
// and peak memory. A file missing from the shared data skips its benchmark. The
// *Large* benchmarks take the slowest TeX Live manuals of a sample of their
// documentation (hundreds of pages, megabytes of content), once per repetition.
#include <benchmark/benchmark.h>

#include "pdfa_convert_bench_util.h"

#include <rudadu/pdfaconv/pdffileconverter.h>

#include <vorlex_test_env.h>

#include <iterator>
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

// Installed by the texlive-*-doc packages: the seven slowest of all 6,010 manuals of
// Debian 12's packages, the three after them, then small manuals of many pictures where
// ghostscript is about as fast.
char const* const c_large[] = {
    "/usr/share/doc/texlive-doc/generic/pst-geo/pst-geo-doc.pdf",
    "/usr/share/doc/texlive-doc/generic/pst-fractal/pst-fractal-doc.pdf",
    "/usr/share/doc/texlive-doc/generic/pst-magneticfield/pst-magneticfield-doc.pdf",
    "/usr/share/doc/texlive-doc/generic/pst-cie/pst-cie-doc.pdf",
    "/usr/share/doc/texlive-doc/generic/pst-shell/pst-shell-doc.pdf",
    "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf",
    "/usr/share/doc/texlive-doc/latex/genealogytree/genealogytree.pdf",
    "/usr/share/doc/texlive-doc/latex/glossaries-extra/glossaries-extra-manual.pdf",
    "/usr/share/doc/texlive-doc/latex/pgfplots/pgfplots.pdf",
    "/usr/share/doc/texlive-doc/latex/l3kernel/source3.pdf",
    "/usr/share/doc/texlive-doc/latex/tikz-among-us/tikz-among-us.pdf",
    "/usr/share/doc/texlive-doc/latex/mathspic/sourcecode113.pdf",
};
int const c_nLarge = static_cast<int>(std::size(c_large));

// The shared test data's file for "real/..." names, else the path when it is there;
// empty when missing.
std::string InputOf(char const* szName)
{
    std::string const name = szName;
    if (name.rfind("real/", 0) == 0)
        return vorlex_test::SharedTestData(name);
    return Exists(name) ? name : std::string();
}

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

void Convert(benchmark::State& state, char const* szName, std::string const& output)
{
    std::string const input = InputOf(szName);
    if (input.empty()) {
        state.SkipWithError("the file is missing");
        return;
    }
    state.SetLabel(szName);
    TimedInChild(state, [&] { return FileConvertToPdfA2b(input, output); });
}

void Ghostscript(benchmark::State& state, char const* szName, std::string const& output)
{
    std::string const input = InputOf(szName);
    if (input.empty()) {
        state.SkipWithError("the file is missing");
        return;
    }
    state.SetLabel(szName);
    pdfaconvbench::GhostscriptPdfA2(state, input, output);
}

void ConvertRealToPdfA2b(benchmark::State& state)
{
    Convert(state, c_files[state.range(0)], Folder() + "/ours-" + std::to_string(state.range(0)) + ".pdf");
}

void GhostscriptRealPdfA2(benchmark::State& state)
{
    Ghostscript(state, c_files[state.range(0)], Folder() + "/gs-" + std::to_string(state.range(0)) + ".pdf");
}

void ConvertLargeToPdfA2b(benchmark::State& state)
{
    Convert(state, c_large[state.range(0)], Folder() + "/ours-large-" + std::to_string(state.range(0)) + ".pdf");
}

void GhostscriptLargePdfA2(benchmark::State& state)
{
    Ghostscript(state, c_large[state.range(0)], Folder() + "/gs-large-" + std::to_string(state.range(0)) + ".pdf");
}

BENCHMARK(ConvertRealToPdfA2b)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(GhostscriptRealPdfA2)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ConvertLargeToPdfA2b)->DenseRange(0, c_nLarge - 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(GhostscriptLargePdfA2)->DenseRange(0, c_nLarge - 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
