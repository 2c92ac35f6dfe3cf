// The built-in recognition engine's text mask on a synthetic 2480 x 3508 RGB page (A4 at
// 300 dpi: lines of dark glyph-like strokes on slightly uneven paper, and a continuous-tone
// area) against ImageMagick's local-adaptive threshold (`convert -lat 25x25-5%`, one
// thread) on the same page file, in the same run. The peer is a whole process (reading
// the TIFF and writing a PGM included); ours posts the page already opened, its samples
// decoded anew for each post as the engine reads them.
#include <libtiff/tifdocument.h>
#include <libtiff/tifocr.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvstream.h>

#include "pdfbench_launch.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds one synthetic page as TIFF bytes and times two ways of thresholding it. MakePage draws
// the samples and wraps them in a hand-written header; Page keeps the result for the whole
// process, and PagePath puts the same bytes on disk. BM_Mask opens the page from memory, whereas
// BM_ImageMagickLat passes the file's path to a child process. Both derive their pixel rate from
// the two dimensions here, which also shape the page.
constexpr int32_t c_nWidth = 2480;
constexpr int32_t c_nHeight = 3508;

// Low byte first, as the "II" mark at the start of the file promises: 3508 (0x0DB4) becomes B4 0D.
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

// An uncompressed RGB TIFF of one strip.
std::vector<unsigned char> MakePage()
{
    std::vector<unsigned char> samples(static_cast<size_t>(c_nWidth) * c_nHeight * 3);
    // The fixed seed and plain remainders give the same page on every run. Adding, removing or
    // reordering draws changes everything drawn afterwards.
    std::mt19937 random(5);
    for (int32_t y = 0; y < c_nHeight; ++y)
        for (int32_t x = 0; x < c_nWidth; ++x) {
            unsigned char* p = &samples[(static_cast<size_t>(y) * c_nWidth + x) * 3];
            // Paper grey ranges from 235 to 246.
            int const paper = 235 + static_cast<int>(random() % 12);
            p[0] = p[1] = p[2] = static_cast<unsigned char>(paper);
            if (x >= 1400 && x < 2200 && y >= 2000 && y < 3000) {
                // The three channels wrap at different rates, so the area is coloured; its first
                // pixel (1400, 2000) is 24, 112, 24.
                p[0] = static_cast<unsigned char>((x * 7 + y) % 256);
                p[1] = static_cast<unsigned char>((y * 3) % 256);
                p[2] = static_cast<unsigned char>((x + 2 * y) % 256);
            }
        }
    // Text lines: strokes 4 pixels wide, glyphs 30 x 40 with gaps.
    for (int32_t line = 0; line < 60; ++line) {
        // Lines are 40 pixels tall at a pitch of 50. The last of the 60 starts at 3150 and ends at
        // 3190, above the limit of 3358.
        int32_t const top = 200 + line * 50;
        if (top + 40 >= c_nHeight - 150)
            break;
        for (int32_t g = 0; g < 70; ++g) {
            // A glyph covers 24 columns of a 31-pixel pitch, which leaves 7 blank. The last one
            // starts at 2289 and ends at 2313, inside the page.
            int32_t const left = 150 + g * 31;
            if (line >= 36 && left >= 1350)
                break;
            // The low five bits switch on the left, top, right, bottom and middle strokes. A value
            // ending in 00101 draws two uprights, and 00000 leaves a blank.
            unsigned const shape = random();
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
    // The directory follows the 8-byte header: a 2-byte count, ten entries of 12 bytes and a
    // 4-byte link. That puts the bit depths at 134 and the samples at 140, so the writes below
    // must keep exactly this order and size.
    uint32_t const nBps = 8 + 2 + nEntries * 12 + 4;
    uint32_t const nData = nBps + 6;
    // Entries must ascend by tag. Three 16-bit depths do not fit the 4-byte value field, so entry
    // 258 holds their offset instead.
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
        // A single 16-bit value fills the first half of the field; the zero half keeps the entry
        // at 12 bytes.
        if (e.type == 3 && e.count == 1) {
            Put16(out, e.value);
            Put16(out, 0);
        } else {
            Put32(out, e.value);
        }
    }
    // A zero link ends the directory chain, making this a one-page file.
    Put32(out, 0);
    Put16(out, 8);
    Put16(out, 8);
    Put16(out, 8);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

std::vector<unsigned char> const& Page()
{
    static std::vector<unsigned char> const s_page = MakePage();
    return s_page;
}

std::string const& PagePath()
{
    static std::string const s_path = [] {
        char const* tmp = std::getenv("PDFTMPDIR");
        std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/ocr_engine_bench_page.tif";
        // The path is returned even when the file cannot be created.
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(Page().data(), 1, Page().size(), f);
            std::fclose(f);
        }
        return path;
    }();
    return s_path;
}

void BM_Mask(benchmark::State& state)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pSource(
        new RUV::CMemoryStream(Page().data(), static_cast<unsigned long>(Page().size())));
    RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pSource.get(), nullptr, false));
    TIFF::CPage* pPage = pDocument->GetPage(1);
    if (!pPage) {
        state.SkipWithError("the page does not open");
        return;
    }
    TIFF::CInternalEngine engine;
    int64_t nZero = 0;
    for (auto _ : state) {
        if (engine.Post(pPage, true) != 2 || !engine.GetMask(2)) {
            // SkipWithError does not leave the function by itself, hence the return.
            state.SkipWithError("the post failed");
            return;
        }
        TIFF::COCRImage const* pMask = engine.GetMask(2);
        nZero = 0;
        // Zero bits count as ink, so a byte of 0xF0 adds 4. This count runs inside the timed loop,
        // and the counter reports the last pass.
        for (uint64_t i = 0; i < pMask->GetSampleSize(); ++i)
            nZero += 8 - __builtin_popcount(pMask->m_pSamples[i]);
        engine.Clear(2);
    }
    state.counters["ink_pixels"] = static_cast<double>(nZero);
    state.counters["pixels_per_s"] =
        benchmark::Counter(static_cast<double>(c_nWidth) * c_nHeight, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Mask)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImageMagickLat(benchmark::State& state)
{
    std::string const out = PagePath() + ".lat.pgm";
    // Set before the first Spawn so that the child can inherit it; the final 1 replaces a value
    // already present.
    setenv("MAGICK_THREAD_LIMIT", "1", 1);
    long nMaxRss = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (!pdfbench::Spawn({"convert", PagePath(), "-colorspace", "gray", "-lat", "25x25-5%", out}, &seconds,
                             &nMaxRss)) {
            state.SkipWithError("convert is missing or failed");
            return;
        }
        // UseManualTime makes this the reported time, so only the seconds given by Spawn count.
        state.SetIterationTime(seconds);
    }
    state.counters["peak_kb"] = static_cast<double>(nMaxRss);
    state.counters["pixels_per_s"] =
        benchmark::Counter(static_cast<double>(c_nWidth) * c_nHeight, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ImageMagickLat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
