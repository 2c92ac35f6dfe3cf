// Group 4 decoding and encoding of a 300-dpi A4 page (2480 x 3508) with text-like
// content: our fax filters against libtiff's fax codec (TIFFReadEncodedStrip and
// TIFFWriteEncodedStrip over a file in the temporary folder).
#include <duzuru/filters/ruvfilterccitt.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
// Rows are padded to whole bytes. 2480 pixels take exactly 310 bytes, so this width has no padding
// bits, and a page is 310 * 3508 = 1087480 bytes.
constexpr int kRowBytes = (kWidth + 7) / 8;

using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

// Lines of "glyphs": small black rectangles and strokes on white, with margins; 1 = black
// (min-is-white, as TIFF fax pages are).
std::vector<unsigned char> const& Page()
{
    // Drawn once with a fixed seed, so both coders get the same page in each run.
    static std::vector<unsigned char> const page = [] {
        std::vector<unsigned char> rows(static_cast<size_t>(kRowBytes) * kHeight, 0);
        std::mt19937 rng(7);
        // The leftmost pixel is the highest bit of its byte. For x = 250 this is byte 31 of the
        // row and mask 0x80 >> 2 = 0x20.
        auto set = [&](int x, int y) { rows[static_cast<size_t>(y) * kRowBytes + x / 8] |= 0x80 >> (x % 8); };
        // Text lines start 60 rows apart. A stroke starts at most 19 rows below its line and is at
        // most 21 rows high, so it ends by line + 39 and never reaches the next line or the bottom
        // margin.
        for (int line = 300; line + 40 < kHeight - 300; line += 60) {
            for (int x = 250; x < kWidth - 250;) {
                // Glyph widths run from 8 to 29 pixels. The width is drawn before the choice of a
                // space, so spaces vary in the same range.
                int const w = 8 + static_cast<int>(rng() % 22);
                if (rng() % 6 == 0) {
                    x += w; // a space
                    continue;
                }
                // Three strokes, each 3 to 8 pixels wide and 4 to 21 high, make one glyph. They
                // may overlap, since set only ORs bits, and they are clipped at the right margin.
                for (int s = 0; s < 3; ++s) {
                    int const sx = x + static_cast<int>(rng() % w);
                    int const sy = line + static_cast<int>(rng() % 20);
                    int const sw = 3 + static_cast<int>(rng() % 6);
                    int const sh = 4 + static_cast<int>(rng() % 18);
                    for (int y = sy; y < sy + sh; ++y)
                        for (int xx = sx; xx < std::min(sx + sw, kWidth - 250); ++xx)
                            set(xx, y);
                }
                x += w + 3;
            }
        }
        return rows;
    }();
    return page;
}

// Parameters shared by encoding and decoding, which must agree. A negative K selects Group 4, and
// m_bBlackIs1 matches the page's 1 = black. The number of rows is not set.
RUV::CCCITTParameters G4()
{
    RUV::CCCITTParameters p;
    p.m_nK = -1;
    p.m_nColumns = kWidth;
    p.m_bBlackIs1 = true;
    return p;
}

// Encodes the page in one Write and returns a copy of the coded bytes. The parameters are declared
// before the encoder, so they outlive it, and the encoder is gone before the sink's length is
// taken.
std::vector<unsigned char> OurEncode()
{
    TStreamPtr sink(new RUV::CMemoryStream());
    {
        RUV::CCCITTParameters p = G4();
        TStreamPtr encoder(new RUV::CCCITTFaxEncodeFilter(sink, &p, nullptr));
        encoder->Write(Page().data(), Page().size());
    }
    std::vector<unsigned char> out(static_cast<size_t>(sink->GetLength()));
    // Back to the start; the stream was just written and stands at its end.
    sink->Reset();
    sink->Read(out.data(), out.size());
    return out;
}

std::string TempFile(char const* szName)
{
    char const* dir = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one; otherwise the file would land in the root
    // folder.
    return std::string(dir && *dir ? dir : "/tmp") + "/" + szName;
}

// Writes the page as a one-strip Group 4 TIFF. Returns false if the file can't be opened or the
// strip can't be encoded; the handle is closed in both outcomes after a successful open.
bool LibtiffWrite(std::string const& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    // Min-is-white means 1 = black, the polarity of Page(), so the rows go in without inversion.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // All rows go in a single strip, so that strip 0 is the whole page and is coded in one call.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
    bool const ok = TIFFWriteEncodedStrip(tif, 0, const_cast<unsigned char*>(Page().data()),
                                          static_cast<tmsize_t>(Page().size())) >= 0;
    TIFFClose(tif);
    return ok;
}

void BM_G4Decode_Ours(benchmark::State& state)
{
    // Encoding happens before the timed loop; only decoding is measured.
    std::vector<unsigned char> const coded = OurEncode();
    std::vector<unsigned char> rows(Page().size());
    for (auto _ : state) {
        TStreamPtr source(new RUV::CMemoryStream(coded.data(), coded.size()));
        RUV::CCCITTParameters p = G4();
        TStreamPtr decoder(new RUV::CCCITTFaxDecodeFilter(source, &p, nullptr));
        // The whole page is asked for in one Read, and a smaller count is reported as an error.
        if (decoder->Read(rows.data(), rows.size()) != rows.size())
            state.SkipWithError("short decode");
        benchmark::DoNotOptimize(rows.data());
    }
    // Compares the rows of the last pass with the original page outside the timing, so a decoder
    // that is fast but wrong is reported as an error.
    if (rows != Page())
        state.SkipWithError("decoded rows differ");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rows.size()));
}

void BM_G4Decode_Libtiff(benchmark::State& state)
{
    std::string const path = TempFile("ccitt_bench_decode.tif");
    if (!LibtiffWrite(path)) {
        state.SkipWithError("libtiff could not write the page");
        return;
    }
    // The file is opened once; each pass decodes strip 0 again through the same handle, so opening
    // and reading the directory are not timed.
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    std::vector<unsigned char> rows(Page().size());
    for (auto _ : state) {
        tmsize_t const n = TIFFReadEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
        // The call returns the number of decoded bytes, or -1 on failure, so one comparison covers
        // errors and short strips.
        if (n != static_cast<tmsize_t>(rows.size()))
            state.SkipWithError("libtiff read failed");
        benchmark::DoNotOptimize(rows.data());
    }
    TIFFClose(tif);
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rows.size()));
}

void BM_G4Encode_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        // The time includes copying the coded bytes from the sink into the vector that OurEncode
        // returns.
        std::vector<unsigned char> const coded = OurEncode();
        benchmark::DoNotOptimize(coded.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Page().size()));
}

void BM_G4Encode_Libtiff(benchmark::State& state)
{
    std::string const path = TempFile("ccitt_bench_encode.tif");
    for (auto _ : state) {
        // Each pass opens, writes and closes the file; mode "w" replaces the one from the pass
        // before.
        if (!LibtiffWrite(path))
            state.SkipWithError("libtiff could not write the page");
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Page().size()));
}

} // namespace

BENCHMARK(BM_G4Decode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4Decode_Libtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4Encode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4Encode_Libtiff)->Unit(benchmark::kMillisecond);
