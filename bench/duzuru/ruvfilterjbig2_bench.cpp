// The JBIG2 filters against their peers in the same run. Encoding: a 300-dpi A4 page
// (2480 x 3508) of text-like blobs through the encode filter (its fixed settings: symbol
// matching, lossless, arithmetic coding) against libtiff's Group 4 coder (what tiffcp -c g4
// runs), time and coded size side by side. Decoding: embedded streams of the shared JBIG2
// pages (globals and page as a PDF holds them) through the decode filter against jbig2dec's
// library decoding the same bytes directly; the filter adds its copy and bit inversion.
#include <duzuru/filters/ruvfilterjbig2.h>
#include <duzuru/core/ruvstream.h>

#include <jbig2/jb2.h>

#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

extern "C" {
#include <jbig2.h>
}

#include <cstdio>
#include <map>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kRowBytes = (kWidth + 7) / 8;

using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;
using TBytes = std::vector<unsigned char>;

// Lines of glyph-like blobs on white; 1 = black.
TBytes const& Page()
{
    static TBytes const page = [] {
        TBytes rows(static_cast<size_t>(kRowBytes) * kHeight, 0);
        std::mt19937 rng(7);
        // a small alphabet, so that shapes repeat as letters do
        std::vector<std::vector<std::pair<int, int>>> glyphs(40);
        // Each glyph is a list of pixel offsets from its top left corner, made of three strokes.
        for (auto& g : glyphs) {
            int const w = 10 + static_cast<int>(rng() % 12), h = 14 + static_cast<int>(rng() % 10);
            for (int s = 0; s < 3; ++s) {
                // Stroke corners stay at least 4 columns and 5 rows inside the glyph's far edges,
                // so clipping never leaves a stroke smaller than its minimum of 3 by 4. For w =
                // 10, sx runs from 0 to 6.
                int const sx = static_cast<int>(rng() % static_cast<unsigned>(w - 3));
                int const sy = static_cast<int>(rng() % static_cast<unsigned>(h - 4));
                int const sw = 3 + static_cast<int>(rng() % 5), sh = 4 + static_cast<int>(rng() % 12);
                for (int y = sy; y < std::min(h, sy + sh); ++y)
                    for (int x = sx; x < std::min(w, sx + sw); ++x)
                        g.emplace_back(x, y);
            }
        }
        // Lines are 50 rows apart and glyphs at most 23 rows high, so lines never touch.
        for (int line = 300; line + 40 < kHeight - 300; line += 50)
            for (int x = 250; x + 30 < kWidth - 250;) {
                // About one position in six becomes a space of 14 pixels.
                if (rng() % 6 == 0) {
                    x += 14;
                    continue;
                }
                // The same glyph is stamped again and again with identical pixels, which gives
                // symbol matching something to find. Pixels listed twice by overlapping strokes do
                // no harm, because they are ORed in.
                auto const& g = glyphs[rng() % glyphs.size()];
                for (auto const& [gx, gy] : g)
                    rows[static_cast<size_t>(line + gy) * kRowBytes + static_cast<size_t>(x + gx) / 8] |=
                        static_cast<unsigned char>(0x80 >> ((x + gx) % 8));
                // The step of 24 exceeds the largest glyph width of 21, so neighbours stay at
                // least 3 pixels apart and remain separate shapes.
                x += 24;
            }
        return rows;
    }();
    return page;
}

// The page as the filters take it: 0 = black.
TBytes const& FilterRows()
{
    // Inverts a copy and leaves Page() as it is, since the libtiff benchmark needs 1 = black. The
    // width fills whole bytes, so no padding bits are flipped.
    static TBytes const rows = [] {
        TBytes r = Page();
        for (auto& b : r)
            b = static_cast<unsigned char>(~b);
        return r;
    }();
    return rows;
}

void BM_Encode_Filter(benchmark::State& state)
{
    int64_t nSize = 0;
    for (auto _ : state) {
        // A new target for each pass, so the length read below is that of one coded page.
        RUV::CObjectPtr<RUV::CMemoryStream> target(new RUV::CMemoryStream());
        RUV::CJBIG2Parameters parameters;
        parameters.m_nWidth = kWidth;
        parameters.m_nHeight = kHeight;
        {
            // The encoder is released at the end of this scope, before the length is taken, so
            // anything it writes while closing counts in coded_bytes. The parameters are declared
            // outside and outlive it.
            TStreamPtr encoder(new RUV::CJBIG2EncodeFilter(target.get(), &parameters, nullptr));
            if (encoder->Write(FilterRows().data(), FilterRows().size()) != FilterRows().size())
                state.SkipWithError("short write");
        }
        nSize = target->GetLength();
    }
    // The size of the last pass is reported next to the time, to be read against the counter of
    // the same name in the libtiff benchmark.
    state.counters["coded_bytes"] = static_cast<double>(nSize);
}

void BM_Encode_LibtiffG4(benchmark::State& state)
{
    char const* dir = std::getenv("TMPDIR");
    std::string const path = std::string(dir && *dir ? dir : "/tmp") + "/jbig2_bench_g4.tif";
    int64_t nSize = 0;
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        if (!tif) {
            state.SkipWithError("libtiff could not open the file");
            return;
        }
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
        // Takes Page() and not FilterRows(), because min-is-white means 1 = black.
        if (TIFFWriteEncodedStrip(tif, 0, const_cast<unsigned char*>(Page().data()),
                                  static_cast<tmsize_t>(Page().size())) < 0)
            state.SkipWithError("libtiff write failed");
        TIFFClose(tif);
        // The size is that of the whole TIFF file, so its header and directory are counted along
        // with the coded strip. It is read after TIFFClose, which finishes the file.
        nSize = static_cast<int64_t>(vorlex_test::ReadFile(path).size());
    }
    std::remove(path.c_str());
    state.counters["coded_bytes"] = static_cast<double>(nSize);
}

// ---- decoding ----------------------------------------------------------------------------

uint64_t ReadBytes(unsigned char* b, uint64_t off, uint64_t n, void* p)
{
    // The codec's read callback over a string. At or past the end it returns 0, and near the end
    // it shortens the request: for a size of 100, offset 90 and n = 20 it copies 10 bytes.
    auto const* s = static_cast<std::string const*>(p);
    if (off >= s->size())
        return 0;
    n = std::min<uint64_t>(n, s->size() - off);
    std::memcpy(b, s->data() + off, n);
    return n;
}
// The codec's write callback into a string. The string grows to fit but never shrinks, so the
// codec may write at any offset, also back into earlier data; a gap would be filled with zeros.
uint64_t WriteBytes(unsigned char const* d, uint64_t off, uint64_t n, void* p)
{
    auto* s = static_cast<std::string*>(p);
    if (s->size() < off + n)
        s->resize(off + n);
    std::memcpy(&(*s)[off], d, n);
    return n;
}
// Pairs with Free below: memory from malloc has to go back through free.
void* Alloc(uint64_t n, void*) { return std::malloc(n); }
JB2_Error Free(void* p, void*)
{
    std::free(p);
    return 0;
}

// Empty globals mean that the page needs none; an empty page means that the data could not be
// loaded, and the benchmarks then skip.
struct SEmbedded {
    TBytes globals, page;
};

// Page 1 of a shared file as a PDF holds it: the codec's PDF export, its globals object and
// its image stream.
SEmbedded const& Embedded(std::string const& name)
{
    // Both decoders of a file share one entry, so the export runs once per name. References into a
    // std::map stay valid when other entries are added, so returning one is sound.
    static std::map<std::string, SEmbedded> cache;
    auto it = cache.find(name);
    if (it != cache.end())
        return it->second;
    // The entry is made before loading, so a failed load stays cached as an empty entry and is not
    // tried again.
    SEmbedded& e = cache[name];
    std::string const dir = vorlex_test::SharedTestData("jbig2");
    if (dir.empty())
        return e;
    std::string const file = vorlex_test::ReadFile(dir + "/" + name + ".jb2");
    JB2_Document_Handle* h = nullptr;
    // A nonzero result means failure. The handle reads from the local string file through
    // ReadBytes, so it must be closed before that string goes away.
    if (JB2_Document_Start(&h, Alloc, nullptr, Free, nullptr, ReadBytes, const_cast<std::string*>(&file), nullptr,
                           nullptr))
        return e;
    std::string pdf;
    JB2_Document_Export_Page(h, 0, WriteBytes, &pdf, cJB2_Export_Format_PDF);
    JB2_Document_End(&h);
    // Tells whether the page refers to a globals object, and so what the first stream found below
    // is.
    bool const bGlobals = pdf.find("/JBIG2Globals 3 0 R") != std::string::npos;
    std::vector<TBytes> streams;
    // Takes the first two streams of the PDF: the number after "/Length" gives the size, and the
    // data begins right after the next "stream\n". Both 7s are the lengths of these strings.
    for (size_t at = pdf.find("/Length"); at != std::string::npos && streams.size() < 2; at = pdf.find("/Length", at + 1)) {
        size_t const n = std::strtoul(pdf.c_str() + at + 7, nullptr, 10);
        size_t const data = pdf.find("stream\n", at) + 7;
        streams.emplace_back(pdf.begin() + static_cast<std::ptrdiff_t>(data),
                             pdf.begin() + static_cast<std::ptrdiff_t>(data + n));
    }
    // With globals, the first stream is the globals and the second the page. Otherwise the first
    // stream is taken as the page.
    if (bGlobals && streams.size() == 2) {
        e.globals = streams[0];
        e.page = streams[1];
    } else if (!streams.empty()) {
        e.page = streams[0];
    }
    return e;
}

void BM_Decode_Filter(benchmark::State& state, char const* name)
{
    SEmbedded const& e = Embedded(name);
    if (e.page.empty()) {
        state.SkipWithError("shared JBIG2 test data not present");
        return;
    }
    TBytes rows;
    for (auto _ : state) {
        RUV::CJBIG2Parameters parameters;
        // Globals are passed only when there are some; otherwise m_pGlobals keeps its default.
        if (!e.globals.empty())
            parameters.m_pGlobals = TStreamPtr(new RUV::CMemoryStream(e.globals.data(), e.globals.size()));
        TStreamPtr source(new RUV::CMemoryStream(e.page.data(), e.page.size()));
        TStreamPtr decoder(new RUV::CJBIG2DecodeFilter(source, &parameters, nullptr));
        // Width and height are not set here but read back from the parameters after the decoder
        // was built with them, so this line must stay below the construction. Rows round up to
        // whole bytes: a width of 2550 would take 319.
        uint64_t const n = (static_cast<uint64_t>(parameters.m_nWidth) + 7) / 8 * static_cast<uint64_t>(parameters.m_nHeight);
        rows.resize(n);
        // Validity is tested first, so nothing is read from a decoder that failed to start. The
        // whole page has to arrive in one Read.
        if (!decoder->IsValid() || decoder->Read(rows.data(), n) != n)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_Decode_Jbig2dec(benchmark::State& state, char const* name)
{
    SEmbedded const& e = Embedded(name);
    if (e.page.empty()) {
        state.SkipWithError("shared JBIG2 test data not present");
        return;
    }
    for (auto _ : state) {
        // Embedded mode expects bare segments without a file header, which is how a PDF stores
        // them. Each pass uses a new context, so no decoded state is reused.
        Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, nullptr, nullptr);
        // The globals go in before the page, because the page's segments refer to them.
        if (!e.globals.empty())
            jbig2_data_in(ctx, e.globals.data(), e.globals.size());
        jbig2_data_in(ctx, e.page.data(), e.page.size());
        // An embedded stream need not hold an end-of-page segment, so the page is completed by
        // hand before it is fetched.
        jbig2_complete_page(ctx);
        Jbig2Image* page = jbig2_page_out(ctx);
        if (!page)
            state.SkipWithError("jbig2dec gave no page");
        else
            benchmark::DoNotOptimize(page->data);
        // The page belongs to the context and is given back before the context is freed.
        jbig2_release_page(ctx, page);
        jbig2_ctx_free(ctx);
    }
}

} // namespace

BENCHMARK(BM_Encode_Filter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_LibtiffG4)->Unit(benchmark::kMillisecond);
// Each file runs through the filter and then through jbig2dec, so the two results stand side by
// side for the same bytes.
BENCHMARK_CAPTURE(BM_Decode_Filter, p20123110001, "20123110001")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode_Jbig2dec, p20123110001, "20123110001")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode_Filter, p20123110004, "20123110004")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode_Jbig2dec, p20123110004, "20123110004")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode_Filter, p002, "002")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode_Jbig2dec, p002, "002")->Unit(benchmark::kMillisecond);
