// Text-heavy pages rendered at 150 dpi on one thread: the first pages of source2e.pdf
// (texlive-latex-base-doc) through the page renderer into RGB PPM files, beside
// `pdftoppm -r 150` and `mutool draw -r 150` over the same pages (whole processes, PPM output
// into a scratch folder). The renderer's run reports the glyph fonts' peak memory as the
// process's maximum resident size after the first pages and after all of them, so a glyph
// cache that keeps growing shows. REN_BENCH_PAGES sets the page count (200 by default).
#include <libren/pdfrenderer.h>
#include <libren/rencontentrenderer.h>
#include <libren/renregion.h>
#include <libren/renstate.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include "pdfbench_launch.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

char const c_szSource[] = "/usr/share/doc/texlive-doc/latex/base/source2e.pdf";

int PageCount()
{
    char const* const sz = std::getenv("REN_BENCH_PAGES");
    int const n = sz ? std::atoi(sz) : 200;
    return n > 0 ? n : 200;
}

class CQuietHandler : public RUV::CErrorHandler {
protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
};

long MaxRssKb()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string Scratch();

// One page through the page renderer into an RGB output at the resolution, written as a
// PPM file into the scratch folder as the peers write theirs; false when it is missing.
bool RenderPage(PDF::CDocument& document, RENDOC::CPDFRenderer& renderer, int nPage, double dDpi)
{
    PDF::CPage page = document.GetPage(nPage);
    if (!RUV::IsObjectAddress(page.get()))
        return false;
    PDF::CRect crop;
    page.GetCropBox(crop);
    double const w = crop.right - crop.left, h = crop.top - crop.bottom;
    std::unique_ptr<RENDOC::IPageRenderer> pPage(renderer.CreatePageRenderer(nPage));
    if (!pPage)
        return false;
    RENDOC::CSurfaceOutput output;
    output.m_iType = eColorSpaceRGB;
    RENDOC::CSizeI size;
    size.m_nWidth = static_cast<int>(std::ceil(w * dDpi / 72.0 - 1e-6));
    size.m_nHeight = static_cast<int>(std::ceil(h * dDpi / 72.0 - 1e-6));
    pPage->RenderPage(0, crop, size, output, nullptr);
    std::string const path = Scratch() + "/o" + std::to_string(nPage) + ".ppm";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", size.m_nWidth, size.m_nHeight);
        std::fwrite(output.m_surface.m_data.data(), 1, output.m_surface.m_data.size(), f);
        std::fclose(f);
    }
    return true;
}

void BM_OursSource2e(benchmark::State& state)
{
    CQuietHandler handler;
    int const nPages = PageCount();
    long nEarly = 0, nLate = 0;
    for (auto _ : state) {
        PDF::CDocument document(&handler);
        PDF::CByteStreamPtr pStream(new RUV::CFileStream(c_szSource, RUV::CFileStream::eRead));
        if (!document.Open(pStream.get(), PDF::CTextString(), false)) {
            state.SkipWithError("source2e.pdf missing (texlive-latex-base-doc)");
            return;
        }
        std::unique_ptr<RENDOC::CPDFRenderer> pRenderer(RENDOC::CPDFRenderer::Create(RENDOC::CRendererParams(), &document));
        for (int i = 1; i <= nPages && pRenderer; ++i) {
            if (!RenderPage(document, *pRenderer, i, 150.0))
                break;
            if (i == 10)
                nEarly = MaxRssKb();
        }
        nLate = MaxRssKb();
    }
    state.counters["pages"] = nPages;
    state.counters["maxrss_kb_after_10_pages"] = static_cast<double>(nEarly);
    state.counters["maxrss_kb_at_end"] = static_cast<double>(nLate);
}

void Peer(benchmark::State& state, std::vector<std::string> const& args)
{
    for (auto _ : state) {
        double seconds = 0;
        long nMaxRss = 0;
        if (!pdfbench::RunChild(args, &seconds, &nMaxRss)) {
            state.SkipWithError(("peer failed: " + args[0]).c_str());
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["maxrss_kb"] = static_cast<double>(nMaxRss);
    }
}

std::string Scratch()
{
    static std::string const s_dir = [] {
        char szTemplate[] = "/tmp/ren-text-bench.XXXXXX";
        char const* const sz = mkdtemp(szTemplate);
        return std::string(sz ? sz : "/tmp");
    }();
    return s_dir;
}

void BM_Pdftoppm(benchmark::State& state)
{
    std::string const last = std::to_string(PageCount());
    Peer(state, {"pdftoppm", "-r", "150", "-f", "1", "-l", last, c_szSource, Scratch() + "/p"});
}

void BM_Mutool(benchmark::State& state)
{
    std::string const pages = "1-" + std::to_string(PageCount());
    Peer(state, {"mutool", "draw", "-q", "-r", "150", "-o", Scratch() + "/m%d.ppm", c_szSource, pages});
}

BENCHMARK(BM_OursSource2e)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Pdftoppm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Mutool)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    int nExit = 0;
    if (pdfbench::HandleLaunch(argc, argv, nExit))
        return nExit;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string const dir = Scratch();
    if (dir.rfind("/tmp/ren-text-bench.", 0) == 0)
        std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
