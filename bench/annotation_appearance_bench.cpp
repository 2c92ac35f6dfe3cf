// Appearances of 100,000 mixed annotations (notes of twelve icon and colour kinds, squares,
// circles, lines, ink of one 200-point stroke, highlights) of a generated file of 1,000
// pages (annotation_appearance_bench_fixtures.py, made on first use in
// ANNOTATION_APPEARANCE_BENCH_DIR or a new folder below /tmp), against mupdf making them
// with update() (annotation_appearance_bench_peer.js under mutool run), in the same run.
// Each run is a child process whose processor time and peak resident memory are the
// counters; ours also reports the appearances made and the forms in the document's
// appearance cache (the note forms, made once per colour and icon: 12).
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

std::string FileOf(int nPages)
{
    static std::string const s_dir = BenchFolder("ANNOTATION_APPEARANCE_BENCH_DIR", "annotation-appearance-bench");
    std::string const path = s_dir + "/appearances-" + std::to_string(nPages) + ".pdf";
    if (!Exists(path))
        Run("/usr/bin/python3 '" + SourceRoot() + "/bench/annotation_appearance_bench_fixtures.py' '" + path + "' " +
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

BENCHMARK(Ours)->Arg(c_nPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MupdfUpdate)->Arg(c_nPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
