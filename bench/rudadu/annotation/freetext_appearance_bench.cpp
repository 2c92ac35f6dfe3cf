// Appearances of 10,000 free-text annotations of 200 characters, plain (DA, Q, a border
// and a fill) and rich (RC and DS as well), of generated files of 100 pages
// (freetext_appearance_bench_fixtures.py, made on first use in FREETEXT_APPEARANCE_BENCH_DIR
// or a new folder below /tmp), against mupdf making them with update()
// (freetext_appearance_bench_peer.js under mutool run), in the same run. Each run is a
// child process whose processor time and peak resident memory are the counters; ours also
// reports the appearances made in full and the distinct font objects their resources name
// (made once per document and kind).
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <set>
#include <string>

namespace {

using namespace pdfbench;

constexpr int c_nAnnotations = 10000;
char const* const c_aszKinds[] = {"plain", "rich"};

std::string FileOf(int nKind)
{
    static std::string const s_dir = BenchFolder("FREETEXT_APPEARANCE_BENCH_DIR", "freetext-appearance-bench");
    std::string const path =
        s_dir + "/freetext-" + c_aszKinds[nKind] + "-" + std::to_string(c_nAnnotations) + ".pdf";
    if (!Exists(path))
        Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/annotation/freetext_appearance_bench_fixtures.py' '" + path + "' " +
            c_aszKinds[nKind] + " " + std::to_string(c_nAnnotations));
    return path;
}

// Every annotation's normal appearance made; the count laid out in full times 1000 plus
// the distinct font objects named by the appearances, or -1 when the file does not open.
long long MakeAppearances(char const* szPath)
{
    PDF::InstallAnnotationClasses();
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(szPath, RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return -1;
    long long nMade = 0;
    std::set<PDF::CObject*> fonts;
    int const nPages = document.GetPageCount();
    for (int n = 1; n <= nPages; ++n) {
        PDF::CPage page = document.GetPage(n);
        int const nAnnots = page.GetAnnotCount();
        for (int i = 0; i < nAnnots; ++i) {
            PDF::CAnnotation* const p = page.GetAnnot(i);
            if (!p || !p->CreateAppearance(PDF::eAnnotAPNormal, nullptr, false))
                continue;
            PDF::CObjectPtr const pForm = p->GetAppearance(PDF::eAnnotAPNormal, nullptr);
            if (!RUV::IsObjectAddress(pForm.get()))
                continue;
            ++nMade;
            PDF::CObjectPtr const pFonts = pForm->GetEntry("Resources")->GetEntry("Font");
            for (int k = pFonts->GetBegin(); k != pFonts->GetEnd(); k = pFonts->GetNext(k))
                fonts.insert(pFonts->GetValue(k).get());
        }
        page.Unload();
    }
    document.Close();
    return nMade * 1000 + static_cast<long long>(fonts.size());
}

void Ours(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    state.SetLabel(c_aszKinds[state.range(0)]);
    long long const nResult = TimedInChild(state, [&path] { return MakeAppearances(path.c_str()); });
    if (nResult < 0)
        return;
    state.counters["appearances"] = static_cast<double>(nResult / 1000);
    state.counters["fonts"] = static_cast<double>(nResult % 1000);
}

void MupdfUpdate(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const script = SourceRoot() + "/bench/rudadu/annotation/freetext_appearance_bench_peer.js";
    state.SetLabel(c_aszKinds[state.range(0)]);
    TimedInChild(state, [&] { return Exec({"mutool", "run", script, path}); }, true);
}

BENCHMARK(Ours)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MupdfUpdate)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
