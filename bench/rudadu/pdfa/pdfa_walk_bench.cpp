// The PDF/A validator's walk from the catalog (catalog, metadata, page tree, every page
// and its content) over a generated PDF/A-2b file of 2,000 pages with text, vector
// graphics and ICC colour on every page (pdfa_walk_bench_fixtures.py), against
// qpdf --check of the same file in the same run, which also tokenizes every content
// stream. The file is made on first use in PDFA_BENCH_DIR or a new folder below /tmp.
// Each run happens in a child process that reports its processor times and peak memory.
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
    return GeneratedFile(s_dir, "pdfa2b-walk", "rudadu/pdfa/pdfa_walk_bench_fixtures.py", nPages);
}

// The pages the walk checked, or -1 when it failed.
long long Validate(std::string const& path)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    struct CCounting : PDF::CValidator {
        using PDF::CValidator::CValidator;
        long long m_nPages = 0;
        bool OnPage(PDF::CObjectPtr const& pPage, PDF::CObjectPtr const& pParent) override
        {
            ++m_nPages;
            return PDF::CValidator::OnPage(pPage, pParent);
        }
    } validator(&document);
    if (!validator.Open(pInput.get(), PDF::CTextString(), ePDFA2b) || !validator.Validate())
        return -1;
    validator.Close();
    return validator.m_nPages;
}

void ValidateWalk(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [&path] { return Validate(path); }));
}

void QpdfCheck(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    TimedInChild(state, [&path] { return Exec({"qpdf", "--check", path}); }, true);
}

BENCHMARK(ValidateWalk)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfCheck)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
