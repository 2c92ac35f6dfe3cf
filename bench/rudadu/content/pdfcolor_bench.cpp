// Colour-space rows: a 4096 x 4096 image (16 megapixels) of four components converted to
// BGRA row by row, for
//   - DeviceN of four colorants with a CMYK alternate, its tint a sampled function of
//     33 x 33 x 33 x 33 entries, of 2 x 2 x 2 x 2 entries, and a calculator program;
//   - ICCBased CMYK (Ghostscript's default_cmyk.icc);
//   - the first DeviceN space over an image of few colours (eight levels a component);
// beside `mutool draw -c rgb` and Ghostscript's ppmraw device (colour managed) of a page
// showing the same image as its only content, less the time of the same empty page (both
// in a child, user plus system time). The files
// are made on first use in PDFCOLOR_BENCH_DIR or a new folder below /tmp.
//
// Times are processor times: Google Benchmark's CPU column for ours, and the counter
// cpu_ms for both (ours: the conversion rows; the peer: its run less the empty page's).
// The counter allocs_per_row counts the heap allocations during the rows, divided by
// the rows: none are made per row.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <libdoc/doccms.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "pdfbench_allocations.h"

using pdfbench::g_nAllocations;

namespace {

using namespace pdfbench;

constexpr int c_nSide = 4096;
char const g_szProfile[] = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

enum TKind { eTable33, eTable2, eCalculator, eICC, eTable33Levels, eEmpty };

char const* KindName(int nKind)
{
    static char const* const s_names[] = {"devicen-table33", "devicen-table2",        "devicen-calculator",
                                          "iccbased-cmyk",   "devicen-table33-levels", "empty"};
    return s_names[nKind];
}

std::string const& Folder()
{
    static std::string const s_dir = [] {
        char const* szDir = std::getenv("PDFCOLOR_BENCH_DIR");
        if (szDir && *szDir)
            return std::string(szDir);
        char templ[] = "/tmp/pdfcolor-bench-XXXXXX";
        return std::string(mkdtemp(templ) ? templ : "/tmp");
    }();
    return s_dir;
}

std::string FileOf(int nKind)
{
    return Folder() + "/" + KindName(nKind) + ".pdf";
}

// The image: smooth ramps in the first three components, a pattern in the fourth, so
// that neighbouring pixels differ (10,289,152 colours of 16,777,216 pixels). The levels
// image keeps eight levels of each component: at most 4,096 colours, as artwork of flat
// tints has.
void ImageRow(int y, unsigned char* pRow, int nKind = eTable33)
{
    unsigned char const mask = nKind == eTable33Levels ? 0xE0 : 0xFF;
    for (int x = 0; x < c_nSide; ++x) {
        unsigned char* p = pRow + 4 * static_cast<size_t>(x);
        p[0] = static_cast<unsigned char>(x >> 4) & mask;
        p[1] = static_cast<unsigned char>(y >> 4) & mask;
        p[2] = static_cast<unsigned char>((x + y) >> 5) & mask;
        p[3] = static_cast<unsigned char>((x * 7 + y * 3) & 0xFF) & mask;
    }
}

// What the tint gives: a mixing of the four colorants into CMYK, the same in the table
// and in the calculator program.
void Tint(double const* pIn, double* pOut)
{
    pOut[0] = pIn[0];
    pOut[1] = pIn[1] * 0.7 + pIn[3] * 0.2;
    pOut[2] = pIn[2];
    pOut[3] = pIn[3] * 0.5;
}

char const g_szProgram[] = "{ 3 index 3 index 0.7 mul 2 index 0.2 mul add 3 index 3 index 0.5 mul "
                           "8 4 roll pop pop pop pop }";

std::string Table(int nSize)
{
    std::string data;
    data.reserve(static_cast<size_t>(nSize) * nSize * nSize * nSize * 4);
    double in[4], out[4];
    for (int d = 0; d < nSize; ++d)
        for (int c = 0; c < nSize; ++c)
            for (int b = 0; b < nSize; ++b)
                for (int a = 0; a < nSize; ++a) {
                    in[0] = a / (nSize - 1.0);
                    in[1] = b / (nSize - 1.0);
                    in[2] = c / (nSize - 1.0);
                    in[3] = d / (nSize - 1.0);
                    Tint(in, out);
                    for (double v : out)
                        data += static_cast<char>(static_cast<int>(v * 255.0 + 0.5));
                }
    return data;
}

std::string StreamObject(std::string const& entries, std::string const& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page of 4096 x 4096 points showing the image over the whole page (none for the
// empty page), its colour space an indirect object.
bool MakeFile(int nKind)
{
    std::string const path = FileOf(nKind);
    if (Exists(path))
        return true;
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string const side = std::to_string(c_nSide);
    std::string const content = nKind == eEmpty ? "" : "q " + side + " 0 0 " + side + " 0 0 cm /Im Do Q";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + side + " " + side +
                      "] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>");
    objects.push_back(StreamObject("", content));
    objects.push_back(""); // the image, written last
    std::string const devicen = "[/DeviceN [/Spot1 /Spot2 /Spot3 /Spot4] /DeviceCMYK 7 0 R]";
    switch (nKind) {
    case eTable33:
    case eTable33Levels:
    case eTable2: {
        int const n = nKind == eTable2 ? 2 : 33;
        std::string const size = std::to_string(n);
        objects.push_back(devicen);
        objects.push_back(StreamObject("/FunctionType 0 /Domain [0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [" +
                                           size + " " + size + " " + size + " " + size + "] /BitsPerSample 8",
                                       Table(n)));
        break;
    }
    case eCalculator:
        objects.push_back(devicen);
        objects.push_back(
            StreamObject("/FunctionType 4 /Domain [0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]", g_szProgram));
        break;
    default: {
        std::string profile;
        if (std::FILE* pProfile = std::fopen(g_szProfile, "rb")) {
            char buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pProfile)) > 0)
                profile.append(buffer, n);
            std::fclose(pProfile);
        }
        if (profile.empty())
            return false;
        objects.push_back("[/ICCBased 7 0 R]");
        objects.push_back(StreamObject("/N 4 /Alternate /DeviceCMYK", profile));
        break;
    }
    }
    std::FILE* pFile = std::fopen((path + ".part").c_str(), "wb");
    if (!pFile)
        return false;
    std::vector<long> offsets;
    std::fputs("%PDF-1.7\n", pFile);
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(std::ftell(pFile));
        std::fprintf(pFile, "%zu 0 obj\n", i + 1);
        if (i == 4) {
            std::fprintf(pFile,
                         "<< /Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 8 /ColorSpace %s "
                         "/Length %zu >>\nstream\n",
                         c_nSide, c_nSide, nKind == eEmpty ? "/DeviceCMYK" : "6 0 R",
                         static_cast<size_t>(4) * c_nSide * c_nSide);
            std::vector<unsigned char> row(4 * static_cast<size_t>(c_nSide));
            for (int y = 0; y < c_nSide; ++y) {
                ImageRow(y, row.data(), nKind);
                std::fwrite(row.data(), 1, row.size(), pFile);
            }
            std::fputs("\nendstream", pFile);
        } else {
            std::fwrite(objects[i].data(), 1, objects[i].size(), pFile);
        }
        std::fputs("\nendobj\n", pFile);
    }
    long const xref = std::ftell(pFile);
    std::fprintf(pFile, "xref\n0 %zu\n0000000000 65535 f \n", objects.size() + 1);
    for (long offset : offsets)
        std::fprintf(pFile, "%010ld 00000 n \n", offset);
    std::fprintf(pFile, "trailer\n<< /Size %zu /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", objects.size() + 1, xref);
    bool const bOk = std::fclose(pFile) == 0;
    return bOk && std::rename((path + ".part").c_str(), path.c_str()) == 0;
}

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Ours: the colour space of the file's image made by the document, the image's rows
// (all in memory) converted to BGRA, each row into the same output row.
void Rows(benchmark::State& state)
{
    int const nKind = static_cast<int>(state.range(0));
    state.SetLabel(KindName(nKind));
    if (!MakeFile(nKind)) {
        state.SkipWithError("cannot make the file");
        return;
    }
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(FileOf(nKind).c_str(), RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false)) {
        state.SkipWithError("cannot open the file");
        return;
    }
    PDF::CColorSpace* const pSpace = PDF::CColorSpace::Create(&document, document.GetFile()->GetObject(6, 0));
    if (!pSpace || pSpace->GetComponentsPerPixel() != 4) {
        state.SkipWithError("no colour space");
        return;
    }
    std::vector<unsigned char> image(4 * static_cast<size_t>(c_nSide) * c_nSide);
    for (int y = 0; y < c_nSide; ++y)
        ImageRow(y, &image[4 * static_cast<size_t>(c_nSide) * y], nKind);
    std::vector<unsigned char> bgra(4 * static_cast<size_t>(c_nSide));
    // The first row builds the transforms.
    pSpace->ColorToRGB(image.data(), bgra.data(), c_nSide, DOC::CCMS::eFmtBGRA8);
    double dCpu = 0;
    long long nAllocations = 0, nRows = 0;
    unsigned nCheck = 0;
    for (auto _ : state) {
        double const dStart = ProcessCpuMs();
        long long const nBefore = g_nAllocations.load();
        for (int y = 0; y < c_nSide; ++y) {
            if (!pSpace->ColorToRGB(&image[4 * static_cast<size_t>(c_nSide) * y], bgra.data(), c_nSide,
                                    DOC::CCMS::eFmtBGRA8)) {
                state.SkipWithError("conversion failed");
                return;
            }
            nCheck += bgra[static_cast<size_t>(y) % bgra.size()];
        }
        nAllocations += g_nAllocations.load() - nBefore;
        nRows += c_nSide;
        dCpu += ProcessCpuMs() - dStart;
        benchmark::DoNotOptimize(nCheck);
    }
    state.counters["cpu_ms"] = dCpu / static_cast<double>(state.iterations());
    state.counters["allocs_per_row"] = static_cast<double>(nAllocations) / static_cast<double>(nRows);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c_nSide) * c_nSide);
}

// Runs mutool quietly in the child.
long long Mutool(std::string const& path)
{
    int const nNull = open("/dev/null", O_WRONLY);
    dup2(nNull, 1);
    dup2(nNull, 2);
    execlp("mutool", "mutool", "draw", "-q", "-c", "rgb", "-r", "72", "-F", "pnm", "-o", "/dev/null", path.c_str(),
           "1", static_cast<char*>(nullptr));
    return -1;
}

// Runs Ghostscript quietly in the child: its raw colour device, colour managed with its
// own profiles (default_cmyk.icc into default_rgb.icc).
long long Ghostscript(std::string const& path)
{
    int const nNull = open("/dev/null", O_WRONLY);
    dup2(nNull, 1);
    dup2(nNull, 2);
    execlp("gs", "gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-r72", "-sOutputFile=/dev/null",
           path.c_str(), static_cast<char*>(nullptr));
    return -1;
}

double ChildCpuMs(std::string const& path, bool bGhostscript = false)
{
    struct rusage usage {};
    long long nResult = 0;
    ChildPeak([&path, bGhostscript] { return bGhostscript ? Ghostscript(path) : Mutool(path); }, &nResult, &usage);
    return UserMs(usage) + SystemMs(usage);
}

// The peer: the page with the image less the empty page, each run once per iteration.
void MutoolDraw(benchmark::State& state)
{
    int const nKind = static_cast<int>(state.range(0));
    state.SetLabel(KindName(nKind));
    if (!MakeFile(nKind) || !MakeFile(eEmpty)) {
        state.SkipWithError("cannot make the files");
        return;
    }
    double dPage = 0, dEmpty = 0;
    for (auto _ : state) {
        dPage += ChildCpuMs(FileOf(nKind));
        dEmpty += ChildCpuMs(FileOf(eEmpty));
    }
    double const n = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = (dPage - dEmpty) / n;
    state.counters["page_cpu_ms"] = dPage / n;
    state.counters["empty_cpu_ms"] = dEmpty / n;
}

// The second peer, timed as the first.
void GhostscriptDraw(benchmark::State& state)
{
    int const nKind = static_cast<int>(state.range(0));
    state.SetLabel(KindName(nKind));
    if (!MakeFile(nKind) || !MakeFile(eEmpty)) {
        state.SkipWithError("cannot make the files");
        return;
    }
    double dPage = 0, dEmpty = 0;
    for (auto _ : state) {
        dPage += ChildCpuMs(FileOf(nKind), true);
        dEmpty += ChildCpuMs(FileOf(eEmpty), true);
    }
    double const n = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = (dPage - dEmpty) / n;
    state.counters["page_cpu_ms"] = dPage / n;
    state.counters["empty_cpu_ms"] = dEmpty / n;
}

} // namespace

BENCHMARK(Rows)->DenseRange(eTable33, eTable33Levels)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MutoolDraw)->DenseRange(eTable33, eTable33Levels)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GhostscriptDraw)->DenseRange(eTable33, eTable33Levels)->Unit(benchmark::kMillisecond)->Iterations(3);
