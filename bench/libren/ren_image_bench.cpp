// Image pages at 150 dpi, single thread: 50 pages of photographs (JPEG, 1600 x 1200, img2pdf
// over ten of ImageMagick's plasma fractals) and 50 pages of 1-bit scans (CCITT G4, A4 at
// 300 dpi, a thresholded plasma, reduced to half), the same scans once more at 96 dpi
// (ImageMagick's default without a density unit, 1860 x 2631 pt pages, enlarged by 1.56 in
// each direction: the case this bench measured before it set the unit), each page rendered by the content renderer into an RGB page group
// and converted to RGB over white, against one run of pdftoppm -r 150 and of mutool draw
// -r 150 over the same file (which also write their PPM files; their CPU time in the counter
// cpu_ms).
#include "pdfbench_launch.h"

#include <libren/pdfrenderer.h>
#include <libren/rencolortransform.h>
#include <libren/rencontentrenderer.h>
#include <libren/renstate.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 50;

class CQuietHandler : public RUV::CErrorHandler {
protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
};

struct SFiles {
    std::string dir;
    std::string photos;
    std::string scans;
    std::string enlarged;
    bool bReady = false;

    // The fixtures and the peers' pages go with the run.
    ~SFiles()
    {
        if (dir.rfind("/tmp/ren-image-bench-", 0) == 0)
            std::system(("rm -rf '" + dir + "'").c_str());
    }
};

bool Run(std::string const& command)
{
    return std::system(command.c_str()) == 0;
}

SFiles const& Files()
{
    static SFiles const files = [] {
        SFiles f;
        char tmpl[] = "/tmp/ren-image-bench-XXXXXX";
        char const* dir = mkdtemp(tmpl);
        f.dir = dir ? dir : "/tmp";
        f.photos = f.dir + "/photos.pdf";
        f.scans = f.dir + "/scans.pdf";
        f.enlarged = f.dir + "/enlarged.pdf";
        // Ten photographs and one scan, repeated: every page embeds its own copy.
        std::string photos, scans, enlarged;
        std::string const scan = "convert -seed 7 -size 310x438 plasma:fractal -resize 2480x3508! -colorspace gray "
                                 "-threshold 50% -type bilevel -compress Group4 ";
        bool bOk = Run(scan + "-units PixelsPerInch -density 300 '" + f.dir + "/s.tif' 2>/dev/null") &&
                   Run(scan + "-density 300 '" + f.dir + "/e.tif' 2>/dev/null");
        for (int i = 0; i < 10 && bOk; ++i) {
            std::string const n = std::to_string(i);
            bOk = Run("convert -seed " + n + " -size 400x300 plasma:fractal -resize 1600x1200! -quality 85 '" + f.dir +
                      "/p" + n + ".jpg' 2>/dev/null");
        }
        for (int i = 0; i < kPages; ++i) {
            photos += " '" + f.dir + "/p" + std::to_string(i % 10) + ".jpg'";
            scans += " '" + f.dir + "/s.tif'";
            enlarged += " '" + f.dir + "/e.tif'";
        }
        f.bReady = bOk && Run("img2pdf --pagesize 432x324" + photos + " -o '" + f.photos + "' 2>/dev/null") &&
                   Run("img2pdf" + scans + " -o '" + f.scans + "' 2>/dev/null") &&
                   Run("img2pdf" + enlarged + " -o '" + f.enlarged + "' 2>/dev/null");
        return f;
    }();
    return files;
}

// Renders every page at the resolution into RGB over white; the bytes written.
uint64_t RenderAll(std::string const& path, double dDpi)
{
    static CQuietHandler s_handler;
    PDF::CDocument document(&s_handler);
    PDF::CByteStreamPtr pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!document.Open(pStream.get(), PDF::CTextString(), false))
        return 0;
    RENDOC::CRendererParams params;
    RENDOC::CPDFRenderer renderer(params, &document);
    PDF::CColorSpace const* const pRGB = document.CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    uint64_t nBytes = 0;
    std::vector<unsigned char> out;
    for (int n = 1; n <= document.GetPageCount(); ++n) {
        PDF::CPage page = document.GetPage(n);
        PDF::CRect crop;
        page.GetCropBox(crop);
        double const w = crop.right - crop.left;
        double const h = crop.top - crop.bottom;
        int const W = static_cast<int>(std::ceil(w * dDpi / 72.0 - 1e-6));
        int const H = static_cast<int>(std::ceil(h * dDpi / 72.0 - 1e-6));
        RENDOC::CPDFPageRenderer pageRenderer(&renderer, page);
        RENDOC::CGraphicsState state;
        state.m_ctm = RUV::CTransformMatrix(W / w, 0, 0, H / h, -crop.left * W / w, -crop.bottom * H / h);
        state.UpdatePixelRadius();
        state.m_clip.Allocate(RENDOC::CRectI(0, 0, W, H), RENDOC::eRegionRectangle, 0);
        PDF::CByteStreamPtr const pContent = page.GetContent();
        RENDOC::CGroup group(true, false, &pageRenderer, nullptr, pRGB, page.GetResources(), pContent.get());
        PDFDOC::CGraphicsState const fresh(&document);
        group.RenderContent(&fresh, state, RENDOC::CRectI(0, 0, W, H));
        RENDOC::CSurface const& surface = group.GetSurface();
        out.assign(size_t(W) * H * 3, 255);
        for (uint64_t y = 0; y < surface.GetHeight(); ++y) {
            unsigned char const* p = surface.GetRow(y);
            unsigned char* q = out.data() + (size_t(H) - 1 - y) * size_t(W) * 3;
            for (uint64_t x = 0; x < surface.GetWidth(); ++x, p += 5, q += 3)
                for (int k = 0; k < 3; ++k) {
                    unsigned const v = p[2 + k] * p[0] + 255u * (255u - p[0]);
                    q[k] = static_cast<unsigned char>((v + 1 + (v >> 8)) >> 8);
                }
        }
        nBytes += out.size();
    }
    return nBytes;
}

void Ours(benchmark::State& state, std::string const& path)
{
    if (!Files().bReady) {
        state.SkipWithError("the fixtures need convert (imagemagick) and img2pdf");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderAll(path, 150.0));
    state.SetItemsProcessed(state.iterations() * kPages);
}

void Peer(benchmark::State& state, std::string const& command)
{
    if (!Files().bReady) {
        state.SkipWithError("the fixtures need convert (imagemagick) and img2pdf");
        return;
    }
    double dTotalCpu = 0;
    for (auto _ : state) {
        double dSeconds = 0;
        double dCpu = 0;
        long nRss = 0;
        if (!pdfbench::Spawn({"/bin/sh", "-c", "cd " + Files().dir + " && " + command}, &dSeconds, &nRss, &dCpu)) {
            state.SkipWithError(("peer failed: " + command).c_str());
            break;
        }
        state.SetIterationTime(dSeconds);
        state.counters["peak_kB"] = static_cast<double>(nRss);
        dTotalCpu += dCpu;
    }
    // The child's CPU time (user and system) per run, to set beside ours on a loaded machine.
    state.counters["cpu_ms"] = benchmark::Counter(1000.0 * dTotalCpu, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kPages);
}

void BM_OursPhotos(benchmark::State& state) { Ours(state, Files().photos); }
void BM_PdftoppmPhotos(benchmark::State& state) { Peer(state, "pdftoppm -r 150 photos.pdf out-p"); }
void BM_MutoolPhotos(benchmark::State& state) { Peer(state, "mutool draw -q -r 150 -o out-m%d.ppm photos.pdf"); }
void BM_OursScans(benchmark::State& state) { Ours(state, Files().scans); }
void BM_PdftoppmScans(benchmark::State& state) { Peer(state, "pdftoppm -r 150 scans.pdf out-s"); }
void BM_MutoolScans(benchmark::State& state) { Peer(state, "mutool draw -q -r 150 -o out-n%d.ppm scans.pdf"); }
void BM_OursEnlargedScans(benchmark::State& state) { Ours(state, Files().enlarged); }
void BM_PdftoppmEnlargedScans(benchmark::State& state) { Peer(state, "pdftoppm -r 150 enlarged.pdf out-e"); }
void BM_MutoolEnlargedScans(benchmark::State& state)
{
    Peer(state, "mutool draw -q -r 150 -o out-f%d.ppm enlarged.pdf");
}

} // namespace

BENCHMARK(BM_OursPhotos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PdftoppmPhotos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_MutoolPhotos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_OursScans)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PdftoppmScans)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_MutoolScans)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_OursEnlargedScans)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PdftoppmEnlargedScans)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_MutoolEnlargedScans)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
