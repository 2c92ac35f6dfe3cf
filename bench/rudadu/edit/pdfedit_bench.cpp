// Every page of a generated text-and-vector file (nested q/cm/Q, clips, strokes, fills and
// lines of text with TJ adjustments in an embedded TrueType and a Type 3 font) loaded into
// editable elements through PDF::Edit::CEditor and stored back unchanged, against the
// peer in the same run: mutool clean -s, which reparses and rewrites every content stream.
// The files (200 and 2,000 pages) are made on first use by pdfedit_bench_fixtures.py in
// PDFEDIT_BENCH_DIR or a new folder below /tmp. Each run happens in a child process that
// reports its peak memory: one page's elements are held at a time, so the peak at 2,000
// pages stays near the one at 200.
#include "pdfedit_bench_util.h"

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <string>

namespace {

using namespace pdfbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFEDIT_BENCH_DIR", "pdfedit-bench");
    return s_dir;
}

std::string FileOf(int nPages)
{
    return GeneratedFile(Folder(), "text-vector", "rudadu/edit/pdfedit_bench_fixtures.py", nPages);
}

void EditorStoreUnchanged(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/ours-" + std::to_string(state.range(0)) + ".pdf";
    InChild(
        state,
        [&path, &out]() -> long long {
            CQuietHandler quiet;
            return pdfeditbench::StoreEveryPage(&quiet, path, out, PDF::Edit::CContentExtractor::eUngroupNone);
        },
        "pages");
}

void MutoolCleanSanitize(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/mutool-" + std::to_string(state.range(0)) + ".pdf";
    InChild(state, [&path, &out] { return Exec({"mutool", "clean", "-s", path, out}); });
}

BENCHMARK(EditorStoreUnchanged)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MutoolCleanSanitize)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
