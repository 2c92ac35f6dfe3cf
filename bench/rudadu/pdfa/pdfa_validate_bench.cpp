// The PDF/A validator's frame over a generated PDF/A-2b file of 20,000 pages (about
// 150,000 objects, pdfa_validate_bench_fixtures.py): Open and Validate with an empty
// catalog hook, so that the unreferenced-object pass reaches nearly every object, and
// with the traverser's own walk of the catalog; against qpdf --check of the same file in
// the same run. The file is made on first use in PDFA_BENCH_DIR or a new folder below
// /tmp. Each run happens in a child process that reports its processor times and peak
// memory.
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

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFA_BENCH_DIR", "pdfa-bench");
    return s_dir;
}

std::string FileOf(int nPages)
{
    return GeneratedFile(Folder(), "pdfa2b", "rudadu/pdfa/pdfa_validate_bench_fixtures.py", nPages);
}

class CEmptyCatalogValidator : public PDF::CValidator {
public:
    using PDF::CValidator::CValidator;
    bool OnCatalog(PDF::CObjectPtr const&) override { return true; }
};

// Objects marked loaded after the validation, or -1 when it failed; 0 for a
// non-conforming verdict would hide a broken fixture, so that is a failure too.
template <class V>
long long Validate(std::string const& path)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    V validator(&document);
    if (!validator.Open(pInput.get(), PDF::CTextString(), ePDFA2b) || !validator.Validate())
        return -1;
    long long nLoaded = 0;
    for (int i = 0; i < validator.GetObjFlagCount(); ++i)
        nLoaded += (validator.GetObjFlag(i) & PDF::CValidator::eObjFlagLoaded) != 0 ? 1 : 0;
    validator.Close();
    return nLoaded;
}

void ValidateEmptyCatalog(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    state.counters["objects"] =
        static_cast<double>(TimedInChild(state, [&path] { return Validate<CEmptyCatalogValidator>(path); }));
}

void ValidateWalk(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    state.counters["objects"] =
        static_cast<double>(TimedInChild(state, [&path] { return Validate<PDF::CValidator>(path); }));
}

void QpdfCheck(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    TimedInChild(state, [&path] { return Exec({"qpdf", "--check", path}); }, true);
}

BENCHMARK(ValidateEmptyCatalog)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ValidateWalk)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfCheck)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
