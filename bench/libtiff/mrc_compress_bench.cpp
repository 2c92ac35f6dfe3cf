// The MRC document compressor on 20 synthetic 2480 x 3508 RGB pages (A4 at 300 dpi: lines of
// dark glyph-like strokes on slightly uneven paper and two continuous-tone photographs, each
// page carrying a recognition result with the photographs' boxes in tag 41202), layers JPEG
// at factor 300/70, mask G4, pictures JPEG 75, against `tiffcp -c jpeg:75` on the same LZW
// document, in the same run. Both are whole processes on one thread: ours is this bench
// forked, reading the file and writing the output file, so that the peak memory is the
// compression's own. A second run of ours leaves the recognition results out (no pictures),
// where the memory is a few block rows.
#include <libtiff/tifcompress.h>
#include <libtiff/tifdocument.h>
#include <libtiff/tifocrengine.h>
#include <libtiff/tifocrstructure.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "pdfbench_launch.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstring>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// The glyph grid in MakeSamples and the coordinates in Boxes are fixed numbers that fit this page
// size; the drawing loops don't clip to the width, so a narrower page needs them changed too.
constexpr int32_t c_nWidth = 2480;
constexpr int32_t c_nHeight = 3508;
constexpr int32_t c_nPages = 20;

using RUV::CObjectPtr;

// Half-open: the drawing loops stop before r and b, so a box is r - l pixels wide and b - t high.
struct SBox {
    int32_t l, t, r, b;
};

// The two photographs of page n, off the block grid.
void Boxes(int32_t n, SBox boxes[2])
{
    // The boxes shift with n, so no two pages share a layout, yet they stay apart: for n = 19 they
    // span columns 393 to 1283 and 1377 to 2277.
    boxes[0] = {203 + 10 * n, 1451, 1150 + 7 * n, 2306};
    boxes[1] = {1377, 2489 - 9 * n, 2277, 3290};
}

// Paints in the order paper, strokes, photographs; each layer overwrites the one before. About 26
// MB of interleaved RGB is returned.
std::vector<unsigned char> MakeSamples(int32_t n)
{
    std::vector<unsigned char> samples(static_cast<size_t>(c_nWidth) * c_nHeight * 3);
    // Seeded by the page number and reduced with % rather than a standard distribution, whose
    // results differ between libraries, so a page has the same pixels in every run.
    std::mt19937 random(static_cast<unsigned>(n + 1));
    for (size_t i = 0; i < samples.size(); i += 3) {
        unsigned char const paper = static_cast<unsigned char>(235 + random() % 12);
        samples[i] = samples[i + 1] = samples[i + 2] = paper;
    }
    SBox boxes[2];
    Boxes(n, boxes);
    // True within 20 pixels of a photograph, which keeps a strip of bare paper around it.
    auto inBox = [&](int32_t x, int32_t y) {
        for (SBox const& b : boxes)
            if (x >= b.l - 20 && x < b.r + 20 && y >= b.t - 20 && y < b.b + 20)
                return true;
        return false;
    };
    for (int32_t line = 0; line < 64; ++line) {
        int32_t const top = 200 + line * 50;
        // Keeps the bottom margin free: the line at 3300 ends at 3340 and is drawn, the next at
        // 3350 would reach 3390 and ends the loop, so 63 lines appear.
        if (top + 40 >= c_nHeight - 150)
            break;
        for (int32_t g = 0; g < 70; ++g) {
            int32_t const left = 150 + g * 31;
            unsigned const shape = random();
            // Only two opposite corners are tested. On page 0 the glyph at 181, 1450 has its first
            // corner outside the widened box (from column 183), but its second at 205, 1490 is
            // inside, so it is left out. A glyph that slips past at another corner can't mark a
            // photograph, which is painted later.
            if (inBox(left, top) || inBox(left + 24, top + 40))
                continue;
            for (int32_t y = top; y < top + 40; ++y)
                for (int32_t x = left; x < left + 24; ++x) {
                    // Each of the five low bits of shape switches on one bar 4 pixels thick: left,
                    // top, right, bottom, middle. The value 11 (1 + 2 + 8) gives a C, and 0 leaves
                    // a gap like a space between words.
                    bool const ink = ((shape & 1) && x < left + 4) || ((shape & 2) && y < top + 4) ||
                                     ((shape & 4) && x >= left + 20) || ((shape & 8) && y >= top + 36) ||
                                     ((shape & 16) && y >= top + 18 && y < top + 22);
                    if (ink) {
                        unsigned char* p = &samples[(static_cast<size_t>(y) * c_nWidth + x) * 3];
                        p[0] = p[1] = p[2] = static_cast<unsigned char>(20 + random() % 30);
                    }
                }
        }
    }
    for (SBox const& b : boxes)
        for (int32_t y = b.t; y < b.b; ++y)
            for (int32_t x = b.l; x < b.r; ++x) {
                unsigned char* p = &samples[(static_cast<size_t>(y) * c_nWidth + x) * 3];
                int const noise = static_cast<int>(random() % 40);
                // No clamping is needed: the ramp ends at 199 and noise / 2 at 19, so red stays at
                // or below 218; green reaches 179 + 39 = 218 and blue 90 + 78 = 168.
                p[0] = static_cast<unsigned char>(((x - b.l) * 200 / (b.r - b.l)) + noise / 2);
                p[1] = static_cast<unsigned char>(((y - b.t) * 180 / (b.b - b.t)) + noise);
                p[2] = static_cast<unsigned char>(90 + noise * 2);
            }
    return samples;
}

// Builds the recognition result by hand from the same Boxes that MakeSamples paints, so the boxes
// match the photographs exactly and no recognition runs.
std::string ResultXml(int32_t n)
{
    TIFF::COCRResult result;
    SBox boxes[2];
    Boxes(n, boxes);
    for (SBox const& b : boxes) {
        auto* p = new TIFF::COcrPicture();
        p->m_nLeft = b.l;
        p->m_nTop = b.t;
        p->m_nRight = b.r;
        p->m_nBottom = b.b;
        result.Append(p);
    }
    TIFF::COCRImageDescr page;
    page.m_nWidth = c_nWidth;
    page.m_nHeight = c_nHeight;
    page.m_dXResolution = page.m_dYResolution = 300;
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 8192));
    result.SaveToXML(4, pOut.get(), &page, nullptr, nullptr);
    // The text is stored as a TIFF ASCII field, which must end with a zero byte. It is written
    // into the stream so that GetLength, and with it the size of the returned string, counts it.
    unsigned char const zero = 0;
    pOut->Write(&zero, 1);
    pOut->Reset();
    std::string text(static_cast<size_t>(pOut->GetLength()), '\0');
    pOut->ReadAll(reinterpret_cast<unsigned char*>(text.data()), text.size());
    return text;
}

std::string TempPath(char const* szName)
{
    // An empty PDFTMPDIR counts as unset and falls back to /tmp.
    char const* tmp = std::getenv("PDFTMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/mrc_compress_bench_" + szName;
}

// The 20 pages, LZW, with or without the results.
std::string const& InputPath(bool bResults)
{
    static std::string s_paths[2];
    // One slot per variant, filled on the first call; later calls return the path without
    // rebuilding. The file is written anew in each process that asks, even if an earlier run left
    // one.
    std::string& path = s_paths[bResults ? 1 : 0];
    if (!path.empty())
        return path;
    path = TempPath(bResults ? "pages.tif" : "pages_plain.tif");
    CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    CObjectPtr<TIFF::CDocument> pDoc(new TIFF::CDocument(pFile.get(), nullptr, true));
    for (int32_t n = 0; n < c_nPages; ++n) {
        // Declared before pPage and pSamples, so the pixels outlive both; one page's samples are
        // held at a time.
        std::vector<unsigned char> const samples = MakeSamples(n);
        CObjectPtr<TIFF::CPage> pPage(pDoc->CreatePage());
        pPage->SetPageNumber(n, 0);
        pPage->SetSize(c_nWidth, c_nHeight);
        pPage->SetSamplesPerPixel(3);
        pPage->SetBitsPerSample(8);
        pPage->SetPhotometric(TIFF::eRGB);
        pPage->SetCompression(TIFF::eLZW);
        pPage->SetResolution(300, 300);
        CObjectPtr<RUV::CMemoryStream> pSamples(
            new RUV::CMemoryStream(samples.data(), static_cast<unsigned long>(samples.size())));
        pPage->SetData(pSamples.get(), true);
        if (bResults) {
            std::string const xml = ResultXml(n);
            CObjectPtr<RUV::CMemoryStream> pXml(
                new RUV::CMemoryStream(xml.data(), static_cast<unsigned long>(xml.size())));
            pPage->SetStream(TIFF::CDocumentCompressor::kOcrXmlTag, TIFF::eAscii, pXml.get());
        }
        pPage->Write();
    }
    return path;
}

// Runs only in the --compress child; the result is that process's exit status.
int CompressFile(std::string const& in, std::string const& out)
{
    CObjectPtr<RUV::CFileStream> pIn(new RUV::CFileStream(in.c_str(), RUV::CFileStream::eRead));
    CObjectPtr<TIFF::CDocument> pSource(new TIFF::CDocument(pIn.get(), nullptr, false));
    CObjectPtr<RUV::CFileStream> pOut(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
    TIFF::CCompressorParameters params;
    params.segmentPages = true;
    params.layerCompression = TIFF::eJPEG;
    // The floating-point 300.0 matters: 300 / 70 in integers would be 4 instead of about 4.29,
    // which brings a width of 2480 down to about 579.
    params.layerDownSamplingFactor = 300.0 / 70;
    params.compression[TIFF::eClassBilevel] = TIFF::eCCITTFax4;
    params.compression[TIFF::eClassRGB] = TIFF::eJPEG;
    // The same quality as the jpeg:75 given to tiffcp.
    params.quality[TIFF::eClassRGB] = 75;
    bool bOk = false;
    {
        CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
        CObjectPtr<TIFF::CDocumentCompressor> pCompressor(new TIFF::CDocumentCompressor(pTarget.get(), params));
        bOk = pCompressor->CopyPages(pSource.get(), 1, -1);
    }
    return bOk ? 0 : 1;
}

// Ours as a fresh process of this bench (--compress), under the launcher: wall seconds
// and peak kilobytes.
bool RunCompress(std::string const& in, std::string const& out, double* pSeconds, long* pMaxRss)
{
    return pdfbench::RunChild({pdfbench::SelfPath(), "--compress", in, out}, pSeconds, pMaxRss);
}

double FileSize(std::string const& path)
{
    // A file that can't be examined counts as 0 bytes, so a missing output shows as out_bytes 0.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
}

void Report(benchmark::State& state, std::string const& out, long nMaxRss)
{
    state.counters["peak_kb"] = static_cast<double>(nMaxRss);
    state.counters["out_bytes"] = FileSize(out);
    // The rate is pages times iterations over total time, and kInvert turns it round: two
    // iterations of 10 s give 40 pages in 20 s, reported as 0.5 s per page.
    state.counters["s_per_page"] =
        benchmark::Counter(c_nPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Compressor(benchmark::State& state)
{
    bool const bResults = state.range(0) != 0;
    std::string const& in = InputPath(bResults);
    std::string const out = TempPath(bResults ? "mrc.tif" : "mrc_plain.tif");
    long nMaxRss = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (!RunCompress(in, out, &seconds, &nMaxRss)) {
            state.SkipWithError("the compressor failed");
            return;
        }
        // The time is the child's, as the launcher measured it; the work of this process around it
        // isn't counted.
        state.SetIterationTime(seconds);
    }
    Report(state, out, nMaxRss);
    state.counters["in_bytes"] = FileSize(in);
}
// Arg(1) takes the pages with recognition results, Arg(0) those without.
BENCHMARK(BM_Compressor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_TiffcpJpeg75(benchmark::State& state)
{
    // The same file as BM_Compressor with argument 1, so the sizes and times of those two compare
    // directly.
    std::string const& in = InputPath(true);
    std::string const out = TempPath("tiffcp.tif");
    long nMaxRss = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (!pdfbench::Spawn({"tiffcp", "-c", "jpeg:75", in, out}, &seconds, &nMaxRss)) {
            state.SkipWithError("tiffcp is missing or failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    Report(state, out, nMaxRss);
}
BENCHMARK(BM_TiffcpJpeg75)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    // Must come first: the child would otherwise build both inputs itself, and that memory would
    // count towards the peak being measured.
    if (argc == 4 && std::strcmp(argv[1], "--compress") == 0)
        return CompressFile(argv[2], argv[3]);
    int nExit = 0;
    // Also ahead of the inputs, so that a process started as the launcher leaves without making
    // them.
    if (pdfbench::HandleLaunch(argc, argv, nExit))
        return nExit;
    // The inputs are made before the first measurement.
    InputPath(true);
    // Both files are made whatever benchmark filter is given, since the options are read only
    // afterwards.
    InputPath(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
