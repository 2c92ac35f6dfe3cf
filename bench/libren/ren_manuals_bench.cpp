// Whole manuals to PPM at 150 dpi, ours beside pdftoppm -r 150 and mutool draw -r 150 in the
// same run: documents of texlive-pictures-doc and texlive-latex-base-doc chosen for vector
// figures (xypic's guide), plots (pgfplots' manual, 573 pages, and its one-page example,
// which is mostly each program's start-up and the writing of one 6 MB file), shadings (the
// TikZ ducks), images (getmap's manual) and text (LaTeX's user guide). Each program runs as a child
// process; the time reported is its CPU time (user and system, from wait4), so that other
// load on the machine matters less; run it pinned to one core (taskset -c N), the children
// inherit the affinity. Also one page of 14400 by 14400 points at 72 dpi (207 megapixels)
// for the peak memory of each program. The same five documents without the 573-page manual go
// to PNG too, ours beside mutool draw -o x%d.png, and five more of text, tables and diagrams
// to PNG only (texlive-latex-base-doc, texlive-pictures-doc): the counter kB is the size of
// all the files written.
#include <libren/renpdf2img.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_launch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string const& Folder()
{
    static std::string const folder = [] {
        char szShm[] = "/dev/shm/ren_manuals_bench.XXXXXX";
        if (char const* sz = mkdtemp(szShm))
            return std::string(sz);
        char szTemplate[] = "/tmp/ren_manuals_bench.XXXXXX";
        char const* sz = mkdtemp(szTemplate);
        return std::string(sz ? sz : "/tmp");
    }();
    return folder;
}

struct CDocument {
    char const* szName;
    char const* szPath;
};

CDocument const kDocuments[] = {
    {"vector-xyguide", "/usr/share/doc/texlive-doc/generic/xypic/xyguide.pdf"},
    {"plots-pgfplotsexample", "/usr/share/doc/texlive-doc/latex/pgfplots/pgfplotsexample.pdf"},
    {"plots-pgfplots", "/usr/share/doc/texlive-doc/latex/pgfplots/pgfplots.pdf"},
    {"shadings-tikzducks", "/usr/share/doc/texlive-doc/generic/tikzducks/tikzducks-doc.pdf"},
    {"images-getmap", "/usr/share/doc/texlive-doc/latex/getmap/getmap.pdf"},
    {"text-usrguide", "/usr/share/doc/texlive-doc/latex/base/usrguide.pdf"},
};

// Documents that go to PNG only.
CDocument const kPngDocuments[] = {
    {"text-clsguide", "/usr/share/doc/texlive-doc/latex/base/clsguide.pdf"},
    {"tables-fntguide", "/usr/share/doc/texlive-doc/latex/base/fntguide.pdf"},
    {"text-encguide", "/usr/share/doc/texlive-doc/latex/base/encguide.pdf"},
    {"diagrams-tikzcd", "/usr/share/doc/texlive-doc/latex/tikz-cd/tikz-cd-doc.pdf"},
    {"diagrams-barrdoc", "/usr/share/doc/texlive-doc/generic/xypic/barrdoc.pdf"},
};

// One page of 14400 by 14400 points: a frame of rules, a grid of filled squares and a
// full-page background, so that the page group and a page-sized fill are both at stake.
std::string const& BigPage()
{
    static std::string const path = [] {
        std::string content = "0.95 0.95 0.9 rg 0.5 0.5 14399 14399 re f 0 0 0.6 rg\n";
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 40; ++j)
                content += std::to_string(100 + i * 350) + " " + std::to_string(100 + j * 350) + " 200 200 re f\n";
        content += "0 G 3 w 50 50 14300 14300 re S\n";
        std::vector<std::string> const objects = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400 14400] /Contents 4 0 R >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        };
        std::string out = "%PDF-1.4\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < objects.size(); ++i) {
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        size_t const xref = out.size();
        out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        for (size_t o : offsets) {
            char sz[32];
            std::snprintf(sz, sizeof sz, "%010zu 00000 n \n", o);
            out += sz;
        }
        out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
        std::string const file = Folder() + "/big.pdf";
        std::ofstream(file, std::ios::binary) << out;
        return file;
    }();
    return path;
}

std::string& SelfPath()
{
    static std::string s_self;
    return s_self;
}

// Runs a program and waits for it: its CPU seconds (user and system) and peak memory in
// kilobytes.
bool Spawn(std::vector<std::string> const& args, double* pCpu, long* pMaxRss)
{
    double dWall = 0;
    return pdfbench::Spawn(args, &dWall, pMaxRss, pCpu);
}

enum TTool { eOurs, ePdftoppm, eMutool };

std::vector<std::string> Command(TTool tool, std::string const& pdf, int nDpi, bool bPng)
{
    std::string const out = Folder() + "/out";
    std::string const dpi = std::to_string(nDpi);
    switch (tool) {
    case eOurs:
        return {SelfPath(), bPng ? "--render-png" : "--render", pdf, out + "/ours", dpi};
    case ePdftoppm:
        return {"pdftoppm", "-r", dpi, pdf, out + "/poppler"};
    case eMutool:
        return {"mutool", "draw", "-q", "-r", dpi, "-o", out + (bPng ? "/mupdf%d.png" : "/mupdf%d.ppm"), pdf};
    }
    return {};
}

// The bytes of the files in the folder.
double FolderBytes(std::string const& folder)
{
    double dBytes = 0;
    if (FILE* pipe = popen(("cat '" + folder + "'/* | wc -c").c_str(), "r")) {
        if (std::fscanf(pipe, "%lf", &dBytes) != 1)
            dBytes = 0;
        pclose(pipe);
    }
    return dBytes;
}

void Run(benchmark::State& state, std::string const& pdf, TTool tool, int nDpi, bool bPng)
{
    if (pdf.empty() || !std::ifstream(pdf).good()) {
        state.SkipWithError(("missing " + pdf + " (texlive-pictures-doc, texlive-latex-base-doc)").c_str());
        return;
    }
    std::string const out = Folder() + "/out";
    std::vector<std::string> const args = Command(tool, pdf, nDpi, bPng);
    long nMaxRss = 0;
    double dBytes = 0;
    for (auto _ : state) {
        std::system(("rm -rf '" + out + "' && mkdir -p '" + out + "'").c_str());
        double dCpu = 0;
        long nRss = 0;
        if (!Spawn(args, &dCpu, &nRss)) {
            state.SkipWithError("the program failed");
            return;
        }
        nMaxRss = std::max(nMaxRss, nRss);
        state.SetIterationTime(dCpu);
        dBytes = FolderBytes(out);
    }
    std::system(("rm -rf '" + out + "'").c_str());
    state.counters["max_rss_mb"] = static_cast<double>(nMaxRss) / 1024.0;
    state.counters["kB"] = dBytes / 1000.0;
}

// Every page of the file (or pages first to last) to PPM (or PNG) files under the prefix
// (prefix-N.ppm), one page at a time.
int RenderFile(char const* szPdf, char const* szPrefix, double dDpi, int nFirst = 1, int nLast = 0,
               char const* szExtension = ".ppm")
{
    RENDOC::CPdf2ImgParameters parameters;
    parameters.m_dXResolution = parameters.m_dYResolution = dDpi;
    RENDOC::CPdf2ImgConverter converter(parameters);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char> > const pInput(
        new RUV::CFileStream(szPdf, RUV::CFileStream::eRead));
    if (!converter.Open(pInput, PDF::CTextString()))
        return 1;
    int const nPages = nLast > 0 ? std::min(nLast, converter.GetPageCount()) : converter.GetPageCount();
    for (int n = std::max(1, nFirst); n <= nPages; ++n) {
        std::string const name = std::string(szPrefix) + "-" + std::to_string(n) + szExtension;
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char> > const pOut(
            new RUV::CFileStream(name.c_str(), RUV::CFileStream::eWrite));
        if (!converter.CreateImage(pOut.get(), name.c_str()) || !converter.RenderPage(n))
            return 1;
        converter.CloseImage();
    }
    converter.Close();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    SelfPath() = argv[0];
    if (argc == 5 && std::strcmp(argv[1], "--render") == 0)
        return RenderFile(argv[2], argv[3], std::atof(argv[4]));
    if (argc == 5 && std::strcmp(argv[1], "--render-png") == 0)
        return RenderFile(argv[2], argv[3], std::atof(argv[4]), 1, 0, ".png");
    // The pages of a range, for ren_manual_agreement.py.
    if (argc == 7 && std::strcmp(argv[1], "--render") == 0)
        return RenderFile(argv[2], argv[3], std::atof(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    char const* const aszTools[] = {"ours", "pdftoppm", "mutool"};
    for (CDocument const& d : kDocuments)
        for (int t = 0; t < 3; ++t)
            benchmark::RegisterBenchmark((std::string(d.szName) + "/" + aszTools[t]).c_str(), Run,
                                         std::string(d.szPath), TTool(t), 150, false)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond);
    std::vector<CDocument> png;
    for (CDocument const& d : kDocuments)
        if (std::strcmp(d.szName, "plots-pgfplots") != 0)
            png.push_back(d);
    png.insert(png.end(), std::begin(kPngDocuments), std::end(kPngDocuments));
    for (CDocument const& d : png) {
        for (TTool t : {eOurs, eMutool})
            benchmark::RegisterBenchmark(("png-" + std::string(d.szName) + "/" + aszTools[t]).c_str(), Run,
                                         std::string(d.szPath), t, 150, true)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond);
    }
    for (int t = 0; t < 3; ++t)
        benchmark::RegisterBenchmark((std::string("bigpage-207MP/") + aszTools[t]).c_str(), Run, BigPage(), TTool(t), 72,
                                     false)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::system(("rm -rf '" + Folder() + "'").c_str());
    return 0;
}
