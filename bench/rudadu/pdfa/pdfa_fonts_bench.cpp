// The PDF/A validator over a generated PDF/A-2u file of 2,000 pages, each with one
// embedded subset font of its own, TrueType and CFF in turn (pdfa_fonts_bench_fixtures.py),
// against pdffonts followed by qpdf --check of the same file in the same run. Validation
// runs under PDF/A-2u, so the font pass reads every used code's Unicode and the widths
// of every program. The file is made on first use in PDFA_BENCH_DIR or a new folder
// below /tmp; each run happens in a child process that reports its processor times and
// peak memory. The counter "font_findings" counts findings of the font category.
#include <rudadu/pdfa/pdfvalidator.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <string>

namespace {

using namespace pdfbench;

std::string FileOf(int nPages)
{
    static std::string const s_dir = BenchFolder("PDFA_BENCH_DIR", "pdfa-bench");
    return GeneratedFile(s_dir, "pdfa2u-fonts", "rudadu/pdfa/pdfa_fonts_bench_fixtures.py", nPages);
}

// The fonts validated, or -1 when the validation failed; findings of the font category
// are counted apart.
long long Validate(std::string const& path, long long* pFontFindings)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    PDF::CValidator validator(&document);
    if (!validator.Open(pInput.get(), PDF::CTextString(), ePDFA2u) || !validator.Validate())
        return -1;
    long long const nFonts = validator.GetFontCount();
    long long nFindings = 0;
    for (int i = 0; i < validator.GetObserver().GetCount(); ++i)
        nFindings += (validator.GetObserver().GetError(i)->m_nCategory & PDF::eIssueFont) != 0;
    *pFontFindings = nFindings;
    validator.Close();
    return nFonts;
}

void ValidateFonts(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    long long nFindings = -1;
    // Once in this process for the finding count; the timed runs are children.
    if (Validate(path, &nFindings) < 0) {
        state.SkipWithError("the validation failed");
        return;
    }
    state.counters["font_findings"] = static_cast<double>(nFindings);
    state.counters["fonts"] = static_cast<double>(TimedInChild(state, [&path] {
        long long n = 0;
        return Validate(path, &n);
    }));
}

void PdffontsAndQpdfCheck(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    TimedInChild(
        state, [&path] { return Exec({"sh", "-c", "pdffonts \"$0\" >/dev/null && qpdf --check \"$0\" >/dev/null", path}); },
        true);
}

BENCHMARK(ValidateFonts)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PdffontsAndQpdfCheck)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
