// The document traverser with empty hooks over a whole generated file (10,000 pages, each
// with its content, font and image, and an outline item per page: pdfcopy_bench's
// fixture), against qpdf --check of the same file in the same run. The file is made on
// first use in PDFCOPY_BENCH_DIR or a new folder below /tmp. Each run happens in a child
// process that reports its processor times and peak memory.
#include <rudadu/copy/pdfdoctraverser.h>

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
    static std::string const s_dir = BenchFolder("PDFCOPY_BENCH_DIR", "pdfcopy-bench");
    return s_dir;
}

std::string FileOf(int nPages)
{
    return GeneratedFile(Folder(), "pages", "rudadu/splmrg/pdfcopy_bench_fixtures.py", nPages);
}

// Pages visited, or -1 when the document could not be opened or walked.
long long Traverse(std::string const& path)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return -1;
    PDF::CDocTraverser walk(&document);
    bool const bDone = walk.TraverseDocument();
    return bDone ? walk.GetPageNo() : -1;
}

void DocTraverser(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [&path] { return Traverse(path); }));
}

void QpdfCheck(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    TimedInChild(state, [&path] { return Exec({"qpdf", "--check", path}); }, true);
}

BENCHMARK(DocTraverser)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfCheck)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
