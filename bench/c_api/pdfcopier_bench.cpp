// The content-rewriting document copier over a generated text document of 500 pages (and
// one of 50), made on first use by native/c_api/tests/optimization/pdfcopier_fixtures.py in
// PDFCOPIER_BENCH_DIR or a new folder below /tmp. Each run happens in a child process
// that reports its peak memory, against the peer in the same run: the whole document
// copied with every content stream parsed and written again, against mutool clean -s,
// which does the same.
#include "optimization/pdfcopier.h"

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <cstdio>
#include <string>

namespace {

using namespace pdfbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFCOPIER_BENCH_DIR", "pdfcopier-bench");
    return s_dir;
}

std::string FileOf(int nPages)
{
    std::string const path = Folder() + "/text-" + std::to_string(nPages) + ".pdf";
    if (!Exists(path))
        Run("/usr/bin/python3 '" + SourceRoot() + "/native/c_api/tests/optimization/pdfcopier_fixtures.py' --bench '" + path +
            "' " + std::to_string(nPages));
    return path;
}

void DocumentCopier(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/ours-" + std::to_string(state.range(0)) + ".pdf";
    InChild(state, [&path, &out]() -> long long {
        CQuietHandler handler;
        PDF::CDocumentCopier copier(&handler);
        RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        if (!copier.Open(pInput.get(), PDF::CTextString()))
            return -1;
        std::remove(out.c_str());
        PDF::CByteStreamPtr const pOutput(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
        PDF::CTextString password;
        bool const bSaved = copier.SaveAs(pOutput, false, PDF::CTextString(), PDF::CTextString(), -1, password);
        int const nPages = copier.GetInputDocument()->GetPageCount();
        copier.Close();
        return bSaved ? nPages : -1;
    });
}

void MutoolCleanSanitize(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/mutool-" + std::to_string(state.range(0)) + ".pdf";
    InChild(state, [&path, &out] { return Exec({"mutool", "clean", "-s", path, out}); });
}

BENCHMARK(DocumentCopier)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MutoolCleanSanitize)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
