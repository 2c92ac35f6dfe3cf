// Whole pages to PPM at 150 dpi through the page-to-image converter, single thread, beside
// pdftoppm -r 150 and mutool draw -r 150 on the same files in the same run: 100 vector-only
// pages of the PGF manual (texlive-pictures-doc, text and images filtered out by
// ghostscript's pdfwrite, its transparency kept), and a file of transparency-heavy pages, one
// per blend mode and group kind. Each program runs as its own process through the launcher,
// so its time and peak memory are its own; time per page is reported as a counter.
#include <libren/renpdf2img.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "pdfbench_file.h"
#include "pdfbench_launch.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The folder is made on the first call and its name kept in a static, so PgfPages,
// TransparencyPages, Command and main all work in the same place for the whole run.
std::string const& Folder()
{
    // In memory when it can be: three programs write 100 pages of 6.5 MB each.
    static std::string const folder = [] {
        // mkdtemp writes the unique suffix over the X's in place, so the template has to be a
        // writable array and not a pointer to a literal.
        char szShm[] = "/dev/shm/ren_page_bench.XXXXXX";
        if (char const* sz = mkdtemp(szShm))
            return std::string(sz);
        char szTemplate[] = "/tmp/ren_page_bench.XXXXXX";
        char const* sz = mkdtemp(szTemplate);
        return std::string(sz ? sz : "/tmp");
    }();
    return folder;
}

// std::system returns the shell's wait status, so a non-zero exit, a signal and a shell that
// cannot start all come out as false.
bool Run(std::string const& command)
{
    return std::system(command.c_str()) == 0;
}

// Asks qpdf for the page count. The result is 0 when the output does not start with a number, for
// instance when qpdf is not installed; WholeFile then reports 0 ms per page instead of dividing by
// it.
int PageCount(std::string const& path)
{
    FILE* pipe = popen(("qpdf --show-npages '" + path + "' 2>/dev/null").c_str(), "r");
    int n = 0;
    if (pipe) {
        if (std::fscanf(pipe, "%d", &n) != 1)
            n = 0;
        pclose(pipe);
    }
    return n;
}

// The vector-only copy of the manual's pages 1 to 100; empty when it cannot be made.
std::string const& PgfPages()
{
    // The static runs gzip and ghostscript on the first call and keeps the outcome, a failure
    // (empty string) included. WholeFile calls this before its timed loop, so the preparation is
    // in no measurement.
    static std::string const path = [] {
        std::string const source = "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf";
        std::string const out = Folder() + "/pgf100.pdf";
        std::string const gz = source + ".gz";
        std::string input = source;
        // The manual may be installed plain or gzip-compressed. A compressed one is unpacked into
        // the work folder first, so that ghostscript reads a plain PDF either way.
        if (!std::ifstream(source).good()) {
            if (!std::ifstream(gz).good())
                return std::string();
            input = Folder() + "/pgfmanual.pdf";
            if (!Run("gzip -dc '" + gz + "' > '" + input + "'"))
                return std::string();
        }
        if (!Run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dFILTERTEXT -dFILTERIMAGE -dFirstPage=1 "
                 "-dLastPage=100 -o '" +
                 out + "' '" + input + "' >/dev/null 2>&1"))
            return std::string();
        return out;
    }();
    return path;
}

// Builds the body of a stream object. Length counts the data alone, not the newline put before
// endstream: data "abc" gives /Length 3. The entries may be empty.
std::string Stream(std::string const& entries, std::string const& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One A4 page per blend mode (overlapping translucent circles and squares in a group), then an
// isolated, a knockout, a non-isolated group page and a luminosity soft mask page.
std::string const& TransparencyPages()
{
    // The order in which pages are added here is a contract with Register: the 16 modes are pages
    // 1 to 16, then isolated 17, knockout 18, non-isolated 19 and soft mask 20. Register finds
    // them by number alone.
    static std::string const path = [] {
        char const* const aszModes[] = {"Normal",    "Multiply",   "Screen",     "Overlay", "Darken",  "Lighten",
                                        "ColorDodge", "ColorBurn", "HardLight", "SoftLight", "Difference",
                                        "Exclusion", "Hue",        "Saturation", "Color",   "Luminosity"};
        std::string shapes;
        // Each step adds a circle of radius 150 around (x, y), made of four Bézier curves, and a
        // 200 by 150 rectangle. The centres run from (60, 100) to (500, 650), so neighbours
        // overlap and the blending has something to act on. The remainders keep every colour
        // component between 0 and 1, for example (i % 3) / 2.0 gives 0, 0.5 or 1.
        for (int i = 0; i < 12; ++i) {
            double const x = 60 + 40 * i, y = 100 + 50 * i;
            char sz[512];
            std::snprintf(sz, sizeof sz,
                          "%.2f %.2f %.2f rg %.1f %.1f m %.1f %.1f %.1f %.1f %.1f %.1f c %.1f %.1f %.1f %.1f %.1f "
                          "%.1f c %.1f %.1f %.1f %.1f %.1f %.1f c %.1f %.1f %.1f %.1f %.1f %.1f c f\n"
                          "%.2f %.2f %.2f rg %.1f %.1f 200 150 re f\n",
                          (i % 3) / 2.0, ((i + 1) % 3) / 2.0, ((i + 2) % 4) / 3.0, x + 150, y, x + 150, y + 83, x + 83,
                          y + 150, x, y + 150, x - 83, y + 150, x - 150, y + 83, x - 150, y, x - 150, y - 83, x - 83,
                          y - 150, x, y - 150, x + 83, y - 150, x + 150, y - 83, x + 150, y, ((i + 2) % 3) / 2.0,
                          (i % 2) * 1.0, ((i + 1) % 4) / 3.0, x + 20, y + 10);
            shapes += sz;
        }
        // An object's number is its index plus 1. Object 2, the page tree, stays empty until all
        // the pages are known, but its place must be taken now because every page names it as its
        // parent.
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
        std::string kids;
        // Adds a page dictionary and, directly after it, its content stream, which is why the page
        // can refer to nPage + 1 before that object exists. The first page is object 3 and its
        // content object 4.
        auto addPage = [&](std::string const& resources, std::string const& content) {
            int const nPage = static_cast<int>(objects.size()) + 1;
            objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources " + resources +
                              " /Contents " + std::to_string(nPage + 1) + " 0 R >>");
            objects.push_back(Stream("", content));
            kids += std::to_string(nPage) + " 0 R ";
        };
        // Adds the shapes as a transparency group and returns its object number for the page that
        // uses it. The 0.6 alpha is set inside the form, from the form's own resources.
        auto form = [&](std::string const& group) {
            int const n = static_cast<int>(objects.size()) + 1;
            objects.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Group << /S /Transparency " +
                                         group + " >> /Resources << /ExtGState << /A << /ca 0.6 /CA 0.6 >> >> >>",
                                     "/A gs " + shapes));
            return n;
        };
        // The opaque background is painted before /B is set, so the shapes blend with a coloured
        // backdrop and not with the bare page.
        for (char const* szMode : aszModes)
            addPage("<< /ExtGState << /B << /BM /" + std::string(szMode) + " /ca 0.7 >> >> >>",
                    "0.2 0.6 0.9 rg 0 0 595 842 re f /B gs " + shapes);
        // The form goes in before its page, as the page's resources need the form's number. After
        // 16 mode pages there are 34 objects, so the first form is 35, its page 36 and its content
        // 37.
        for (char const* szGroup : {"/I true", "/K true", "/I false"}) {
            int const n = form(szGroup);
            addPage("<< /XObject << /G " + std::to_string(n) + " 0 R >> >>",
                    "0.9 0.8 0.2 rg 0 0 595 842 re f /G Do");
        }
        // Here the group is not painted itself: its luminosity becomes the mask through which the
        // blue page fill shows.
        int const nMask = form("/CS /DeviceGray");
        addPage("<< /ExtGState << /M << /SMask << /S /Luminosity /G " + std::to_string(nMask) +
                    " 0 R >> >> >> >>",
                "/M gs 0 0 1 rg 0 0 595 842 re f");
        // The count must equal the number of addPage calls above: 16 modes, three groups and the
        // mask page. Adding a page means changing it here and in Register's names.
        objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(16 + 4) + " >>";
        std::string const out = pdfbench::FileOf(objects);
        std::string const file = Folder() + "/transparency.pdf";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before another program opens it.
        std::ofstream(file, std::ios::binary) << out;
        return file;
    }();
    return path;
}

// The values double as indexes into Register's tool names and are cast from its loop counter, so
// the order of both must stay the same.
enum TTool { eOurs, ePdftoppm, eMutool };

// Pages first to last (all when 0).
std::vector<std::string> Command(TTool tool, std::string const& pdf, int nFirst, int nLast)
{
    std::string const out = Folder() + "/out";
    // The output folder is made here, while the command is being built, and thus before the timed
    // loop. Later iterations write over the same file names.
    Run("mkdir -p '" + out + "'");
    std::string const first = std::to_string(nFirst), last = std::to_string(nLast);
    switch (tool) {
    case eOurs:
        // Zeros are passed on as they are; RenderFile in the child takes a first page of 0 as the
        // whole file.
        return {pdfbench::SelfPath(), "--render", pdf, out + "/ours", first, last};
    case ePdftoppm:
        if (nFirst > 0)
            return {"pdftoppm", "-r", "150", "-f", first, "-l", last, pdf, out + "/poppler"};
        return {"pdftoppm", "-r", "150", pdf, out + "/poppler"};
    case eMutool:
        if (nFirst > 0)
            return {"mutool", "draw", "-q", "-r", "150", "-o", out + "/mupdf%d.ppm", pdf, first + "-" + last};
        return {"mutool", "draw", "-q", "-r", "150", "-o", out + "/mupdf%d.ppm", pdf};
    }
    return {};
}

// nPage 0: the whole file.
void WholeFile(benchmark::State& state, bool bPgf, TTool tool, int nPage)
{
    std::string const pdf = bPgf ? PgfPages() : TransparencyPages();
    if (pdf.empty()) {
        state.SkipWithError("the vector-only pages cannot be made (texlive-pictures-doc, ghostscript)");
        return;
    }
    // qpdf is asked just for whole-file runs; a single page needs no count.
    int const nPages = nPage > 0 ? 1 : PageCount(pdf);
    std::vector<std::string> const args = Command(tool, pdf, nPage, nPage);
    long nMaxRss = 0;
    double dTotal = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (!pdfbench::RunChild(args, &seconds, &nMaxRss)) {
            state.SkipWithError("the program failed");
            return;
        }
        dTotal += seconds;
        // The benchmarks are registered with UseManualTime, so the time the launcher measured for
        // the child has to be handed over in every iteration.
        state.SetIterationTime(seconds);
    }
    state.counters["pages"] = nPages;
    // The mean over iterations and pages: 3 iterations taking 6 s together on 100 pages give 1000
    // * 6 / 3 / 100 = 20 ms.
    state.counters["ms_per_page"] =
        nPages > 0 && state.iterations() > 0 ? 1000.0 * dTotal / double(state.iterations()) / nPages : 0;
    state.counters["max_rss_kb"] = static_cast<double>(nMaxRss);
}

// Pages first to last (all when 0) to PPM files under the prefix (prefix-N.ppm), one page
// at a time.
int RenderFile(char const* szPdf, char const* szPrefix, int nFirst, int nLast)
{
    // No resolution is set, so the comparison relies on the parameters' default being the 150 dpi
    // that the other two programs get through -r.
    RENDOC::CPdf2ImgParameters parameters;
    RENDOC::CPdf2ImgConverter converter(parameters);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char> > const pInput(
        new RUV::CFileStream(szPdf, RUV::CFileStream::eRead));
    if (!converter.Open(pInput, PDF::CTextString()))
        return 1;
    // A first page of 0 or less replaces both ends of the range. Otherwise nLast is used as given,
    // without a check against the page count.
    if (nFirst <= 0) {
        nFirst = 1;
        nLast = converter.GetPageCount();
    }
    // The output stream lives for one pass of the loop, so CloseImage has to come before the end
    // of the body, while the stream still exists.
    for (int n = nFirst; n <= nLast; ++n) {
        std::string const name = std::string(szPrefix) + "-" + std::to_string(n) + ".ppm";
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

// Names the benchmarks tool by tool for each input, so that the three programs' results for a page
// stand next to each other.
void Register()
{
    char const* const aszTools[] = {"ours", "pdftoppm", "mutool"};
    for (int t = 0; t < 3; ++t)
        benchmark::RegisterBenchmark((std::string("pgf100/") + aszTools[t]).c_str(), WholeFile, true, TTool(t), 0)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    // The names must follow the page order of TransparencyPages. Index p is page p + 1, since page
    // 0 would mean the whole file: "Normal" is page 1 and "softmask" page 20.
    char const* const aszPages[] = {"Normal",    "Multiply",   "Screen",     "Overlay",    "Darken",
                                    "Lighten",   "ColorDodge", "ColorBurn",  "HardLight",  "SoftLight",
                                    "Difference", "Exclusion", "Hue",        "Saturation", "Color",
                                    "Luminosity", "isolated",  "knockout",   "nonisolated", "softmask"};
    for (int p = 0; p < 20; ++p)
        for (int t = 0; t < 3; ++t)
            benchmark::RegisterBenchmark((std::string("transparency/") + aszPages[p] + "/" + aszTools[t]).c_str(),
                                         WholeFile, false, TTool(t), p + 1)
                ->UseManualTime()
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    // This is the child side of Command's eOurs case: the program's path, the switch, file,
    // prefix, first and last page make 6 arguments. It must be tested before anything is
    // registered, or the child would run the benchmarks itself.
    if (argc == 6 && std::strcmp(argv[1], "--render") == 0)
        return RenderFile(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    int nExit = 0;
    // The launcher shares this executable and gets its turn before the benchmark library parses
    // the arguments. When it reports the call as handled, nExit is the process's result.
    if (pdfbench::HandleLaunch(argc, argv, nExit))
        return nExit;
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The folder can go no earlier, as the prepared PDFs in it are reused by all the benchmarks.
    Run("rm -rf '" + Folder() + "'");
    return 0;
}
