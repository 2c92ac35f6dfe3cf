// The optimizer's image stage over real documents against Ghostscript's pdfwrite with
// -dPDFSETTINGS=/ebook, in the same run, single thread:
//   - 20 image-bearing texlive documentation files with 150-dpi colour and gray targets
//     (resampled above 225 dpi) and DCT, Flate or the existing compression tried;
//   - 10 scanned colour pages (300 dpi, made by optimizer_images_bench_fixtures.py) with
//     preset 4, mixed raster content;
//   - a 4080 x 4112 gray JPEG 2000 image of fine stripes in 65,535 tiles (made by the
//     same script) with the command line's Archive image settings (JPEG 2000 or Flate at
//     quality 0.9, no resampling), against mutool convert -F pdf (Ghostscript 10.0 does
//     not read a bare codestream), which decodes it and writes the samples as they are.
// Each run happens in a child that reports its peak memory; "bytes" is the total size of
// the outputs. Outputs stay in OPTIMIZER_IMAGES_BENCH_DIR (or a new folder under /tmp) for
// render comparisons.
#include <benchmark/benchmark.h>

#include "optimizer_bench_util.h"

#include <string>
#include <vector>

namespace {

using namespace pdfbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("OPTIMIZER_IMAGES_BENCH_DIR", "optimizer-images-bench");
    return s_dir;
}

// Texlive documentation files that carry raster images, found by pdfimages -list.
std::vector<std::string> const& Documents()
{
    static std::vector<std::string> const s_files = [] {
        char const* const aNames[] = {
            "dvipdfmx/tug2005.pdf",
            "latex/hvfloat/hvfloat.pdf",
            "latex/hvfloat/doublepage2s1c.pdf",
            "latex/genealogytree/genealogytree.pdf",
            "latex/tikzfill/tikzfill.pdf",
            "latex/getmap/getmap.pdf",
            "dvipdfmx/tug2003-slides.pdf",
            "latex/tikz-among-us/tikz-among-us.pdf",
            "latex/hvfloat/doublepage2s2c.pdf",
            "latex/hvfloat/sub-right1s2c.pdf",
            "texlive/texlive-en/texlive-en.pdf",
            "latex/rviewport/rviewport.pdf",
            "latex/fast-diagram/help.pdf",
            "pdftex/samplepdftex/samplepdf.pdf",
            "latex/fitbox/sample.pdf",
            "latex/hvfloat/multi-default2s1c.pdf",
            "latex/hvfloat/wide2s2c.pdf",
            "latex/knittingpattern/template.pdf",
            "latex/tikz-imagelabels/tikz-imagelabels.pdf",
            "latex/pgfornament/tikzrput.pdf",
        };
        std::vector<std::string> files;
        for (char const* szName : aNames) {
            std::string const path = std::string("/usr/share/doc/texlive-doc/") + szName;
            if (Exists(path))
                files.push_back(path);
        }
        return files;
    }();
    return s_files;
}

std::vector<std::string> const& Scans()
{
    static std::vector<std::string> const s_files = [] {
        constexpr int nScans = 10;
        std::vector<std::string> files;
        if (!Exists(Folder() + "/scan-" + std::to_string(nScans - 1) + ".pdf"))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/optimize/optimizer_images_bench_fixtures.py' bench '" + Folder() +
                "' " + std::to_string(nScans));
        for (int i = 0; i < nScans; ++i)
            if (Exists(Folder() + "/scan-" + std::to_string(i) + ".pdf"))
                files.push_back(Folder() + "/scan-" + std::to_string(i) + ".pdf");
        return files;
    }();
    return s_files;
}

std::vector<std::string> const& TiledJpx()
{
    static std::vector<std::string> const s_files = [] {
        std::string const path = Folder() + "/tiled-jpx.pdf";
        if (!Exists(path))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/optimize/optimizer_images_bench_fixtures.py' tiledjpx '" +
                Folder() + "'");
        return Exists(path) ? std::vector<std::string>{path} : std::vector<std::string>{};
    }();
    return s_files;
}

// Ghostscript once per input, one process after the other, inside the measured child.
long long RunGhostscript(std::vector<std::string> const& inputs, char const* szTool)
{
    return RunPeerEach(
        Folder(), inputs, szTool,
        [](std::string const& input, std::string const& output) {
            return std::vector<std::string>{"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                            "-dPDFSETTINGS=/ebook", "-sOutputFile=" + output, input};
        },
        0);
}

void Documents150(PDF::COptimizer& optimizer)
{
    optimizer.SetProfile(eOptimizationProfileDefault);
    optimizer.SetContinuousCompression(eComprAttemptDCT | eComprAttemptFlate | eComprAttemptExisting);
    optimizer.SetIndexedCompression(eComprAttemptFlate | eComprAttemptExisting);
    optimizer.SetBitonalCompression(eComprAttemptFlate | eComprAttemptG4 | eComprAttemptExisting);
    optimizer.m_dColorResolution = 150;
    optimizer.m_dColorThreshold = 225;
    optimizer.m_dGrayResolution = 150;
    optimizer.m_dGrayThreshold = 225;
    optimizer.m_dQuality = 0.75;
    optimizer.m_bRemoveDuplicates = true;
    // As pdfwrite does: an image neither resampled nor converted keeps its data, so a JPEG
    // is not encoded a second time.
    optimizer.m_bSkipUnchanged = true;
}

void OursDocuments(benchmark::State& state)
{
    Folder();
    Documents();
    InChild(state, [] { return RunOptimizer(Folder(), Documents(), "ours-doc", Documents150); }, "bytes");
}

void GhostscriptDocuments(benchmark::State& state)
{
    Folder();
    Documents();
    InChild(state, [] { return RunGhostscript(Documents(), "gs-doc"); }, "bytes");
}

void OursScans(benchmark::State& state)
{
    Folder();
    Scans();
    InChild(
        state,
        [] {
            return RunOptimizer(Folder(), Scans(), "ours-scan",
                                [](PDF::COptimizer& o) { o.SetProfile(eOptimizationProfileMrc); });
        },
        "bytes");
}

void GhostscriptScans(benchmark::State& state)
{
    Folder();
    Scans();
    InChild(state, [] { return RunGhostscript(Scans(), "gs-scan"); }, "bytes");
}

// The image settings of the command line's Archive profile.
void ArchiveImages(PDF::COptimizer& optimizer)
{
    optimizer.SetProfile(eOptimizationProfileDefault);
    optimizer.SetContinuousCompression(eComprAttemptJPX | eComprAttemptFlate);
    optimizer.m_dQuality = 0.9;
    optimizer.m_dColorThreshold = -1;
    optimizer.m_dGrayThreshold = -1;
    optimizer.m_dBitonalThreshold = -1;
}

void OursTiledJpx(benchmark::State& state)
{
    Folder();
    TiledJpx();
    InChild(state, [] { return RunOptimizer(Folder(), TiledJpx(), "ours-tiledjpx", ArchiveImages); }, "bytes");
}

void MutoolTiledJpx(benchmark::State& state)
{
    Folder();
    TiledJpx();
    InChild(
        state,
        [] {
            return RunPeerEach(
                Folder(), TiledJpx(), "mutool-tiledjpx",
                [](std::string const& input, std::string const& output) {
                    return std::vector<std::string>{"mutool", "convert", "-F", "pdf", "-o", output, input};
                },
                0);
        },
        "bytes");
}

BENCHMARK(OursDocuments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(GhostscriptDocuments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(OursScans)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(GhostscriptScans)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(OursTiledJpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(MutoolTiledJpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
