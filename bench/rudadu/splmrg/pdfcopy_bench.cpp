// Copying a whole generated file (10,000 pages of about 20 KB, 200 MB, an outline item per
// page) with the document copier's SaveAs, against qpdf rewriting the same file in the same
// run. The file is made on first use by pdfcopy_bench_fixtures.py in PDFCOPY_BENCH_DIR or a
// new folder below /tmp. Each run happens in a child process that reports its processor
// times and peak memory.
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
long long SaveAs(std::string const& path, std::string const& out)
{
    CQuietHandler handler;
    PDF::CDocumentCopierT<PDF::CObjectCopier> copier(&handler);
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

void CopierSaveAs(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/ours-" + std::to_string(state.range(0)) + ".pdf";
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [&path, &out] { return SaveAs(path, out); }));
}

void QpdfRewrite(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/qpdf-" + std::to_string(state.range(0)) + ".pdf";
    TimedInChild(state, [&path, &out] { return Exec({"qpdf", path, out}); }, true);
}

BENCHMARK(CopierSaveAs)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfRewrite)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
