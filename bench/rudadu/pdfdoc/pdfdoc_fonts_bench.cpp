// Text in 20 fonts of every kind (standard 14 fonts, embedded TrueType, CFF, OpenType and
// Type 1 programs, DejaVu Sans simple and CID-keyed, Type 0 with predefined, embedded,
// Identity-H and Identity-V CMaps, Type 3), all pages sharing the same 20 font objects.
// The files (200 and 2,000 pages) are made on first use by pdfdoc_fonts_bench_fixtures.py
// in PDFDOC_FONTS_BENCH_DIR or a new folder below /tmp. Each run happens in a child process
// that reports its peak memory, against the peer in the same run:
//   - all text decoded through the content extractor's fragments, their font wrappers and
//     libdoc's CToUnicodeDecoder, against pdftotext -raw; the counter "wrappers" is the
//     number of distinct font wrappers handed out (one per font object: 20);
//   - the file copied with its text through DOC::CDriver into a new document, against
//     mutool clean -s, which reads every content stream and writes it again.
#include "pdfdoc_fonts_util.h"

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <string>

namespace {

using namespace pdfbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFDOC_FONTS_BENCH_DIR", "pdfdoc-fonts-bench");
    return s_dir;
}

std::string FileOf(int nPages)
{
    return GeneratedFile(Folder(), "fonts", "rudadu/pdfdoc/pdfdoc_fonts_bench_fixtures.py", nPages);
}

void PdfDocDecodeText(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    // Once in this process for the counts, then timed in children.
    CQuietHandler handler;
    pdfdocbench::STextCounts counts;
    if (!pdfdocbench::DecodeAllText(&handler, path.c_str(), counts)) {
        state.SkipWithError("the fixture does not open");
        return;
    }
    InChild(
        state,
        [&path]() -> long long {
            CQuietHandler quiet;
            pdfdocbench::STextCounts c;
            return pdfdocbench::DecodeAllText(&quiet, path.c_str(), c) ? c.nUnits : -1;
        },
        "units");
    state.counters["wrappers"] = static_cast<double>(counts.nWrappers);
    state.counters["fragments"] = static_cast<double>(counts.nFragments);
}

void PdftotextRaw(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChild(state, [&path] { return Exec({"pdftotext", "-q", "-raw", path, "/dev/null"}); });
}

void PdfDocCopyWithText(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/ours-" + std::to_string(state.range(0)) + ".pdf";
    InChild(
        state,
        [&path, &out]() -> long long {
            CQuietHandler quiet;
            return pdfdocbench::CopyWithText(&quiet, path, out);
        },
        "pages");
}

void MutoolCleanSanitize(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/mutool-" + std::to_string(state.range(0)) + ".pdf";
    InChild(state, [&path, &out] { return Exec({"mutool", "clean", "-s", path, out}); });
}

BENCHMARK(PdfDocDecodeText)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PdftotextRaw)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PdfDocCopyWithText)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MutoolCleanSanitize)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
