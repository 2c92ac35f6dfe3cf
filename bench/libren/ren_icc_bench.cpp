// Decks of ICC-tagged images to PNG at 150 dpi, ours beside mutool draw -o x%d.png in the same
// run: 24 pages of six RGB images each, every image tagged ICCBased with sRGB.icc of
// icc-profiles-free, once with one profile object for all images and once with a copy of
// the same bytes for every image (as Quartz writes slide decks), and the copies deck twice in
// one process (two documents: transforms are shared across documents by the profiles' bytes).
// Each program runs as a child process; the time reported is its CPU time (user and system,
// from wait4); run it pinned to one core (taskset -c N), the children inherit the affinity.
#include <libren/renpdf2img.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_file.h"
#include "pdfbench_launch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr char const* kProfile = "/usr/share/color/icc/sRGB.icc";
constexpr int kPages = 24;
constexpr int kImagesPerPage = 6;
constexpr int kWidth = 96;
constexpr int kHeight = 72;

std::string const& Folder()
{
    static std::string const folder = [] {
        char szTemplate[] = "/tmp/ren_icc_bench.XXXXXX";
        char const* sz = mkdtemp(szTemplate);
        return std::string(sz ? sz : "/tmp");
    }();
    return folder;
}

std::string& SelfPath()
{
    static std::string s_self;
    return s_self;
}

std::string Stream(std::string const& dictionary, std::string const& data)
{
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The deck as a file, one profile object for all images or a copy per image; empty when the
// profile is missing.
std::string Deck(bool bShared)
{
    std::ifstream in(kProfile, std::ios::binary);
    std::string const profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (profile.empty())
        return std::string();
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    auto add = [&](std::string object) {
        objects.push_back(std::move(object));
        return objects.size();
    };
    size_t const nShared = bShared ? add(Stream("/N 3", profile)) : 0;
    std::vector<std::string> images(4);
    for (int k = 0; k < 4; ++k)
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                images[k] += static_cast<char>(x * 255 / kWidth);
                images[k] += static_cast<char>(y * 255 / kHeight);
                images[k] += static_cast<char>((x / 8 + y / 8 + 40 * k) * 3 % 256);
            }
    std::string kids;
    for (int p = 0; p < kPages; ++p) {
        std::string xobjects, content;
        for (int i = 0; i < kImagesPerPage; ++i) {
            size_t const nProfile = bShared ? nShared : add(Stream("/N 3", profile));
            size_t const nImage = add(Stream("/Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) +
                                                 " /Height " + std::to_string(kHeight) + " /ColorSpace [/ICCBased " +
                                                 std::to_string(nProfile) + " 0 R] /BitsPerComponent 8",
                                             images[(p + i) % 4]));
            xobjects += " /Im" + std::to_string(i) + " " + std::to_string(nImage) + " 0 R";
            content += "q 180 0 0 135 " + std::to_string(20 + i % 3 * 190) + " " + std::to_string(450 - i / 3 * 180) +
                       " cm /Im" + std::to_string(i) + " Do Q\n";
        }
        size_t const nContent = add(Stream("", content));
        size_t const nPage = add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject <<" +
                                 xobjects + " >> >> /Contents " + std::to_string(nContent) + " 0 R >>");
        kids += " " + std::to_string(nPage) + " 0 R";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(kPages) + " >>";
    std::string const file = Folder() + (bShared ? "/shared.pdf" : "/copies.pdf");
    std::ofstream(file, std::ios::binary) << pdfbench::FileOf(objects);
    return file;
}

std::string const& SharedDeck()
{
    static std::string const path = Deck(true);
    return path;
}

std::string const& CopiesDeck()
{
    static std::string const path = Deck(false);
    return path;
}

// Every page of the file to PNG files under the prefix, one page at a time; nTimes
// documents one after the other.
int RenderFile(char const* szPdf, char const* szPrefix, double dDpi, int nTimes)
{
    for (int t = 0; t < nTimes; ++t) {
        RENDOC::CPdf2ImgParameters parameters;
        parameters.m_dXResolution = parameters.m_dYResolution = dDpi;
        RENDOC::CPdf2ImgConverter converter(parameters);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char> > const pInput(
            new RUV::CFileStream(szPdf, RUV::CFileStream::eRead));
        if (!converter.Open(pInput, PDF::CTextString()))
            return 1;
        for (int n = 1; n <= converter.GetPageCount(); ++n) {
            std::string const name = std::string(szPrefix) + "-" + std::to_string(n) + ".png";
            RUV::CObjectPtr<RUV::IBasicStream<unsigned char> > const pOut(
                new RUV::CFileStream(name.c_str(), RUV::CFileStream::eWrite));
            if (!converter.CreateImage(pOut.get(), name.c_str()) || !converter.RenderPage(n))
                return 1;
            converter.CloseImage();
        }
        converter.Close();
    }
    return 0;
}

void Run(benchmark::State& state, std::string const& pdf, bool bOurs, int nTimes)
{
    if (pdf.empty()) {
        state.SkipWithError("missing /usr/share/color/icc/sRGB.icc (icc-profiles-free)");
        return;
    }
    std::string const out = Folder() + "/out";
    std::vector<std::string> args;
    if (bOurs) {
        args = {SelfPath(), "--render-png", pdf, out + "/ours", "150", std::to_string(nTimes)};
    } else {
        // mutool renders the file as often as it is named.
        args = {"mutool", "draw", "-q", "-r", "150", "-o", out + "/mupdf%d.png"};
        for (int t = 0; t < nTimes; ++t)
            args.push_back(pdf);
    }
    for (auto _ : state) {
        std::system(("rm -rf '" + out + "' && mkdir -p '" + out + "'").c_str());
        double dCpu = 0, dWall = 0;
        long nRss = 0;
        if (!pdfbench::Spawn(args, &dWall, &nRss, &dCpu)) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(dCpu);
        state.counters["max_rss_mb"] = static_cast<double>(nRss) / 1024.0;
    }
    std::system(("rm -rf '" + out + "'").c_str());
    state.SetItemsProcessed(state.iterations() * kPages * nTimes);
}

} // namespace

int main(int argc, char** argv)
{
    SelfPath() = argv[0];
    if (argc == 6 && std::strcmp(argv[1], "--render-png") == 0)
        return RenderFile(argv[2], argv[3], std::atof(argv[4]), std::atoi(argv[5]));
    struct {
        char const* szName;
        std::string const& (*deck)();
        int nTimes;
    } const decks[] = {{"icc-shared", &SharedDeck, 1}, {"icc-copies", &CopiesDeck, 1}, {"icc-copies-twice", &CopiesDeck, 2}};
    for (auto const& d : decks)
        for (bool const bOurs : {true, false})
            benchmark::RegisterBenchmark((std::string(d.szName) + (bOurs ? "/ours" : "/mutool")).c_str(), Run,
                                         d.deck(), bOurs, d.nTimes)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::system(("rm -rf '" + Folder() + "'").c_str());
    return 0;
}
