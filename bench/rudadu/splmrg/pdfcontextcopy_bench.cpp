// The schema-guided copiers against the plain document copier on the generated file of
// pdfcopy_bench (10,000 pages of about 20 KB, an outline item per page), in the same run:
// the recursive context copier should stay within 1.1x of the plain copier, the
// queue-based one within 1.2x of the recursive. Each run happens in a child process that
// reports its processor times and peak memory.
#include <rudadu/copy/pdfcontextcopier.h>
#include <rudadu/copy/pdfcontexttraversernonrec.h>
#include <rudadu/copy/pdfcopy.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <cstdio>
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

// Pages in the copy, or -1 when it could not be made.
template <class TCopier>
long long SaveAs(std::string const& path, std::string const& out)
{
    CQuietHandler handler;
    TCopier copier(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!copier.Open(pInput.get(), PDF::CTextString()))
        return -1;
    long long const nPages = copier.GetInputDocument()->GetPageCount();
    std::remove(out.c_str());
    PDF::CByteStreamPtr const pOutput(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
    bool const bSaved = copier.SaveAs(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, PDF::CString(),
                                      PDF::CString());
    return copier.Close() && bSaved ? nPages : -1;
}

template <class TCopier>
void Copy(benchmark::State& state, char const* szName)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/" + szName + "-" + std::to_string(state.range(0)) + ".pdf";
    state.counters["pages"] =
        static_cast<double>(TimedInChild(state, [&path, &out] { return SaveAs<TCopier>(path, out); }));
}

void PlainCopier(benchmark::State& state)
{
    Copy<PDF::CDocumentCopierT<PDF::CObjectCopier>>(state, "plain");
}

void ContextCopier(benchmark::State& state)
{
    Copy<PDF::CContextDocumentCopier>(state, "context");
}

void QueuedContextCopier(benchmark::State& state)
{
    Copy<PDF::CContextDocumentCopierNonRec>(state, "queued");
}

BENCHMARK(PlainCopier)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ContextCopier)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QueuedContextCopier)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
