// Appearances of 10,000 predefined stamps (the 18 names in turn, some turned by 90 degrees,
// some at opacity 0.5) of a generated file of 1,000 pages (stamp_appearance_bench_fixtures.py,
// made on first use in STAMP_APPEARANCE_BENCH_DIR or a new folder below /tmp), against
// mupdf making them with update() in the same run. The peer drives mupdf through mutool run
// (annotation_appearance_bench_peer.js, the call PyMuPDF's Annot.update() makes; Debian's
// PyMuPDF loses its SWIG types after a few annotations per process). Each run is a child
// process whose processor time and peak resident memory are the counters; ours also reports
// the appearances made and the streams in the document's appearance cache, one per kind of
// look (text, scheme, opacity, rotation): 45 here, however many stamps there are.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <sys/resource.h>

#include <string>

namespace {

using namespace pdfbench;

constexpr int c_nPages = 1000;
// A second, smaller file shows that the cache grows with the kinds, not the count.
constexpr int c_nFewPages = 100;

std::string FileOf(int nPages)
{
    static std::string const s_dir = BenchFolder("STAMP_APPEARANCE_BENCH_DIR", "stamp-appearance-bench");
    std::string const path = s_dir + "/stamps-" + std::to_string(nPages) + ".pdf";
    if (!Exists(path))
        Run("/usr/bin/python3 '" + SourceRoot() + "/bench/stamp_appearance_bench_fixtures.py' '" + path + "' " +
            std::to_string(nPages));
    return path;
}

void Count(benchmark::State& state, struct rusage const& usage, long peak)
{
    state.counters["user_ms"] = UserMs(usage);
    state.counters["sys_ms"] = SystemMs(usage);
    state.counters["cpu_ms"] = UserMs(usage) + SystemMs(usage);
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

// Every annotation's normal appearance made; the count made times 1000 plus the forms of
// the appearance cache, or -1 when the file does not open.
long long MakeAppearances(char const* szPath)
{
    PDF::InstallAnnotationClasses();
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(szPath, RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return -1;
    long long nMade = 0;
    int const nPages = document.GetPageCount();
    for (int n = 1; n <= nPages; ++n) {
        PDF::CPage page = document.GetPage(n);
        int const nAnnots = page.GetAnnotCount();
        for (int i = 0; i < nAnnots; ++i) {
            PDF::CAnnotation* const p = page.GetAnnot(i);
            if (p && p->CreateAppearance(PDF::eAnnotAPNormal, nullptr, false) &&
                p->GetAppearance(PDF::eAnnotAPNormal, nullptr))
                ++nMade;
        }
    }
    long long const nCached = document.GetAppearanceCache().GetCount();
    document.Close();
    return nMade * 1000 + nCached;
}

void Ours(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    long peak = 0;
    long long nResult = 0;
    struct rusage usage {};
    for (auto _ : state)
        peak = ChildPeak([&path] { return MakeAppearances(path.c_str()); }, &nResult, &usage);
    if (nResult < 0) {
        state.SkipWithError("the run failed");
        return;
    }
    Count(state, usage, peak);
    state.counters["appearances"] = static_cast<double>(nResult / 1000);
    state.counters["cached_forms"] = static_cast<double>(nResult % 1000);
}

void MupdfUpdate(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const script = SourceRoot() + "/bench/annotation_appearance_bench_peer.js";
    long peak = 0;
    long long nResult = 0;
    struct rusage usage {};
    for (auto _ : state)
        peak = ChildPeak([&] { return Exec({"mutool", "run", script, path}); }, &nResult, &usage);
    Count(state, usage, peak);
}

BENCHMARK(Ours)->Arg(c_nFewPages)->Arg(c_nPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MupdfUpdate)->Arg(c_nFewPages)->Arg(c_nPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
