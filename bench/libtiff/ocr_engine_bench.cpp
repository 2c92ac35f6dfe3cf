// The built-in recognition engine on 20 synthetic 2480 x 3508 RGB pages (A4 at 300 dpi:
// lines of dark glyph-like strokes on slightly uneven paper, and one to three
// continuous-tone pictures at places that differ from page to page) against ImageMagick's
// local-adaptive threshold (`convert -lat 25x25-5%`, one thread) on the same page files,
// in the same run. Three measures per page: the mask step alone (the pictures found
// beforehand, their areas cleared in the mask), the whole post with picture detection and
// the mask, and the peer as a whole process (reading the TIFF and writing a PGM
// included). Ours posts the page already opened, its samples decoded anew as the engine
// reads them. The whole post also reports the growth of the process's peak memory over
// the first page, beside what one band, the block map and the mask take.
#include <libtiff/tifdocument.h>
#include <libtiff/tifocr.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvstream.h>

#include "pdfbench_launch.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t c_nWidth = 2480;
constexpr int32_t c_nHeight = 3508;

void Put16(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void Put32(std::vector<unsigned char>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

constexpr int c_nPages = 20;

struct SRect {
    int32_t left, top, right, bottom;
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool Overlaps(int32_t l, int32_t t, int32_t r, int32_t b) const
    {
        return l < right && r > left && t < bottom && b > top;
    }
};

// The pictures of page i: one to three, 500-900 by 400-800 pixels, apart from each other.
std::vector<SRect> Pictures(int nPage)
{
    std::mt19937 random(static_cast<unsigned>(1000 + nPage));
    std::vector<SRect> rects;
    int const nCount = 1 + nPage % 3;
    for (int tries = 0; tries < 200 && static_cast<int>(rects.size()) < nCount; ++tries) {
        int32_t const w = 500 + static_cast<int32_t>(random() % 401);
        int32_t const h = 400 + static_cast<int32_t>(random() % 401);
        int32_t const l = 100 + static_cast<int32_t>(random() % static_cast<unsigned>(c_nWidth - 200 - w));
        int32_t const t = 150 + static_cast<int32_t>(random() % static_cast<unsigned>(c_nHeight - 300 - h));
        bool bFree = true;
        for (SRect const& r : rects)
            bFree = bFree && !r.Overlaps(l - 100, t - 100, l + w + 100, t + h + 100);
        if (bFree)
            rects.push_back({l, t, l + w, t + h});
    }
    return rects;
}

// An uncompressed RGB TIFF of one strip.
std::vector<unsigned char> MakePage(int nPage)
{
    std::vector<SRect> const pictures = Pictures(nPage);
    std::vector<unsigned char> samples(static_cast<size_t>(c_nWidth) * c_nHeight * 3);
    std::mt19937 random(static_cast<unsigned>(5 + nPage));
    for (size_t i = 0; i < samples.size(); i += 3)
        samples[i] = samples[i + 1] = samples[i + 2] = static_cast<unsigned char>(235 + random() % 12);
    // Photographs: colour gradients under a strong, slightly blurred texture shared by
    // the channels, as the brightness of a scene varies more than its hue.
    std::normal_distribution<double> grain(128.0, 90.0);
    for (SRect const& r : pictures) {
        int32_t const w = r.right - r.left, h = r.bottom - r.top;
        std::vector<double> noise(static_cast<size_t>(w) * h);
        for (double& v : noise)
            v = std::clamp(grain(random), 0.0, 255.0);
        for (int32_t y = h - 1; y > 0; --y)
            for (int32_t x = w - 1; x > 0; --x) {
                size_t const i = static_cast<size_t>(y) * w + x;
                noise[i] = (2 * noise[i] + noise[i - 1] + noise[i - static_cast<size_t>(w)]) / 4;
            }
        double const level = 60 + static_cast<double>(random() % 101);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                double const n = noise[static_cast<size_t>(y) * w + x];
                double const base[3] = {255.0 * x / w, 255.0 * y / h, level};
                unsigned char* p = &samples[(static_cast<size_t>(r.top + y) * c_nWidth + r.left + x) * 3];
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<unsigned char>(std::clamp(0.25 * base[c] + 0.75 * n, 0.0, 255.0));
            }
    }
    // Text lines: strokes 4 pixels wide, glyphs 30 x 40 with gaps, none on the pictures.
    for (int32_t line = 0; line < 60; ++line) {
        int32_t const top = 200 + line * 50;
        if (top + 40 >= c_nHeight - 150)
            break;
        for (int32_t g = 0; g < 70; ++g) {
            int32_t const left = 150 + g * 31;
            unsigned const shape = random();
            bool bFree = left + 24 < c_nWidth - 100;
            for (SRect const& r : pictures)
                bFree = bFree && !r.Overlaps(left - 20, top - 20, left + 44, top + 60);
            if (!bFree)
                continue;
            for (int32_t y = top; y < top + 40; ++y)
                for (int32_t x = left; x < left + 24; ++x) {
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
    std::vector<unsigned char> out = {'I', 'I', 42, 0};
    Put32(out, 8);
    struct SEntry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    uint32_t const nEntries = 10;
    uint32_t const nBps = 8 + 2 + nEntries * 12 + 4;
    uint32_t const nData = nBps + 6;
    SEntry const entries[nEntries] = {{256, 4, 1, c_nWidth},  {257, 4, 1, c_nHeight},
                                      {258, 3, 3, nBps},      {259, 3, 1, 1},
                                      {262, 3, 1, 2},         {273, 4, 1, nData},
                                      {277, 3, 1, 3},         {278, 4, 1, c_nHeight},
                                      {279, 4, 1, static_cast<uint32_t>(samples.size())}, {284, 3, 1, 1}};
    Put16(out, nEntries);
    for (auto const& e : entries) {
        Put16(out, e.tag);
        Put16(out, e.type);
        Put32(out, e.count);
        if (e.type == 3 && e.count == 1) {
            Put16(out, e.value);
            Put16(out, 0);
        } else {
            Put32(out, e.value);
        }
    }
    Put32(out, 0);
    Put16(out, 8);
    Put16(out, 8);
    Put16(out, 8);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

// The pages, made once, kept as files: the peer reads them and ours maps one at a time
// into memory, so that the process holds a single page.
std::string const& PageDir()
{
    static std::string const s_dir = [] {
        char const* tmp = std::getenv("PDFTMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/ocr_engine_bench";
        mkdir(dir.c_str(), 0755);
        return dir;
    }();
    return s_dir;
}

std::string PagePath(int nPage)
{
    std::string const path = PageDir() + "/page" + std::to_string(nPage) + ".tif";
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        std::vector<unsigned char> const page = MakePage(nPage);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(page.data(), 1, page.size(), f);
            std::fclose(f);
        }
    }
    return path;
}

std::vector<unsigned char> ReadPage(int nPage)
{
    std::vector<unsigned char> bytes;
    if (FILE* f = std::fopen(PagePath(nPage).c_str(), "rb")) {
        unsigned char block[1 << 16];
        for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
            bytes.insert(bytes.end(), block, block + n);
        std::fclose(f);
    }
    return bytes;
}

// Large blocks are mapped and given back when freed, and the heap's top is trimmed, so
// that the peak resident size of a post shows what the post itself allocates rather than
// what earlier pages left in the heap.
struct SMallocSettings {
    SMallocSettings()
    {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024);
    }
} const s_mallocSettings;

// One page opened from memory.
struct SPage {
    explicit SPage(int nPage) : bytes(ReadPage(nPage))
    {
        pSource = RUV::CObjectPtr<RUV::CMemoryStream>(
            new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
        pDocument = RUV::CObjectPtr<TIFF::CDocument>(new TIFF::CDocument(pSource.get(), nullptr, false));
        pPage = pDocument->GetPage(1);
    }
    std::vector<unsigned char> bytes;
    RUV::CObjectPtr<RUV::CMemoryStream> pSource;
    RUV::CObjectPtr<TIFF::CDocument> pDocument;
    TIFF::CPage* pPage = nullptr;
};

// A kilobyte figure of /proc/self/status ("VmRSS:", "VmHWM:"), -1 when not there.
long StatusKb(char const* szField)
{
    long nKb = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        size_t const n = std::strlen(szField);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, szField, n) == 0)
                nKb = std::strtol(line + n, nullptr, 10);
        std::fclose(f);
    }
    return nKb;
}

// Starts the peak resident size anew at the current one; false where the kernel cannot.
bool ResetPeak()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    bool const bOk = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && bOk;
}

void SetPageCounters(benchmark::State& state)
{
    state.counters["pages_per_s"] = benchmark::Counter(c_nPages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pixels_per_s"] = benchmark::Counter(static_cast<double>(c_nWidth) * c_nHeight * c_nPages,
                                                        benchmark::Counter::kIsIterationInvariantRate);
}

// The mask step alone: the pictures are found first (untimed), then the mask is made with
// their areas cleared.
void BM_MaskStep(benchmark::State& state)
{
    for (int i = 0; i < c_nPages; ++i)
        PagePath(i);
    for (auto _ : state) {
        for (int i = 0; i < c_nPages; ++i) {
            state.PauseTiming();
            SPage page(i);
            TIFF::CInternalEngine engine;
            if (!page.pPage || !engine.SetParams("RecognizePictures=true;DisableMaskEmbedding=true") ||
                engine.Post(page.pPage, true) != 2) {
                state.SkipWithError("the post failed");
                return;
            }
            state.ResumeTiming();
            if (!engine.ComputeMask()) {
                state.SkipWithError("the mask failed");
                return;
            }
            state.PauseTiming();
            engine.Clear(2);
            state.ResumeTiming();
        }
    }
    SetPageCounters(state);
}
BENCHMARK(BM_MaskStep)->Unit(benchmark::kMillisecond)->Iterations(2);

// The whole post: picture regions and the mask.
void BM_PicturesAndMask(benchmark::State& state)
{
    for (int i = 0; i < c_nPages; ++i)
        PagePath(i);
    double nFound = 0, nPlaced = 0;
    int32_t nEdgeError = 0;
    long nGrowthKb = -1;
    for (auto _ : state) {
        nFound = nPlaced = 0;
        for (int i = 0; i < c_nPages; ++i) {
            state.PauseTiming();
            SPage page(i);
            TIFF::CInternalEngine engine;
            if (!page.pPage || !engine.SetParams("RecognizePictures=true")) {
                state.SkipWithError("the page does not open");
                return;
            }
            // The page is resident already, so the new peak is the engine's own.
            bool const bMeasure = nGrowthKb < 0 && ResetPeak();
            long const nBefore = bMeasure ? StatusKb("VmRSS:") : -1;
            state.ResumeTiming();
            if (engine.Post(page.pPage, true) != 2 || !engine.GetMask(2)) {
                state.SkipWithError("the post failed");
                return;
            }
            state.PauseTiming();
            if (bMeasure && nBefore >= 0)
                nGrowthKb = StatusKb("VmHWM:") - nBefore;
            nFound += static_cast<double>(engine.GetRectangles().size());
            std::vector<SRect> const placed = Pictures(i);
            nPlaced += static_cast<double>(placed.size());
            // Each found rectangle against the placed picture it overlaps.
            for (auto const& r : engine.GetRectangles())
                for (SRect const& p : placed)
                    if (p.Overlaps(r[0], r[1], r[2], r[3]))
                        nEdgeError = std::max({nEdgeError, std::abs(r[0] - p.left), std::abs(r[1] - p.top),
                                               std::abs(r[2] - p.right), std::abs(r[3] - p.bottom)});
            engine.Clear(2);
            state.ResumeTiming();
        }
    }
    SetPageCounters(state);
    state.counters["pictures_found"] = nFound;
    state.counters["pictures_placed"] = nPlaced;
    state.counters["max_edge_error_px"] = nEdgeError;
    state.counters["peak_growth_kb"] = static_cast<double>(nGrowthKb);
    // One band of eight rows, the map of 8 x 8 blocks and the one-bit mask.
    state.counters["band_map_mask_kb"] =
        (8.0 * c_nWidth * 3 + ((c_nWidth + 7) / 8) * ((c_nHeight + 7) / 8) + ((c_nWidth + 7) / 8) * c_nHeight) /
        1024.0;
}
BENCHMARK(BM_PicturesAndMask)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ImageMagickLat(benchmark::State& state)
{
    for (int i = 0; i < c_nPages; ++i)
        PagePath(i);
    std::string const out = PageDir() + "/lat.pgm";
    setenv("MAGICK_THREAD_LIMIT", "1", 1);
    long nMaxRss = 0;
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < c_nPages; ++i) {
            double seconds = 0;
            long nRss = 0;
            if (!pdfbench::Spawn({"convert", PagePath(i), "-colorspace", "gray", "-lat", "25x25-5%", out}, &seconds,
                                 &nRss)) {
                state.SkipWithError("convert is missing or failed");
                return;
            }
            total += seconds;
            nMaxRss = std::max(nMaxRss, nRss);
        }
        state.SetIterationTime(total);
    }
    state.counters["peak_kb"] = static_cast<double>(nMaxRss);
    SetPageCounters(state);
}
BENCHMARK(BM_ImageMagickLat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
