// The TIFF library against libtiff: decoding a 300-dpi A4 page (2480 x 3508) stored as Group
// 4, LZW with predictor, Deflate, PackBits and 64 x 64-tiled RGB, and counting the pages of a
// 2000-page file. libtiff writes the files once into the temporary folder; both sides read
// them from memory (ours over a memory stream of the file's bytes, libtiff through its
// default read-only mapping of the file). Ours reads the page's sample stream in blocks of
// 64 KB (memory: one decoder, or one band of tiles); libtiff reads strip by strip
// (TIFFReadEncodedStrip) or tile by tile (TIFFReadEncodedTile) into one buffer.
#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>

#include <duzuru/ruvstream.h>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// 2480 is a multiple of 8, so a bilevel row fills 310 whole bytes, but neither side is a multiple
// of 64, so the tiled file has partly filled tiles at the right and bottom.
constexpr uint32_t kWidth = 2480;
constexpr uint32_t kHeight = 3508;

using TBytes = std::vector<unsigned char>;

std::string TempFile(std::string const& name)
{
    // An empty TMPDIR counts as unset, otherwise the files would land in the root folder.
    char const* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/tiff_bench_" + name + ".tif";
}

// Text-like bilevel rows (1 = black), as fax pages are.
TBytes Bilevel()
{
    uint32_t const nRow = (kWidth + 7) / 8;
    TBytes rows(static_cast<size_t>(nRow) * kHeight, 0);
    // The fixed seed and the plain remainders of rng() give the same page on every run, so timings
    // stay comparable.
    std::mt19937 rng(7);
    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1 of its row. There is no
    // bounds check, so the loops below must stay on the page.
    auto set = [&](uint32_t x, uint32_t y) { rows[static_cast<size_t>(y) * nRow + x / 8] |= 0x80 >> (x % 8); };
    // A stroke starts at most 19 rows below its line and is at most 21 high, so it ends by line +
    // 39; the + 40 in the condition keeps that above the bottom margin.
    for (uint32_t line = 300; line + 40 < kHeight - 300; line += 60)
        for (uint32_t x = 250; x < kWidth - 250;) {
            uint32_t const w = 8 + rng() % 22;
            if (rng() % 6 == 0) {
                x += w;
                continue;
            }
            // Three overlapping rectangles make one glyph. They may overhang its width w, so the
            // inner loop clips them at the right margin; a rectangle starting beyond the margin
            // draws nothing.
            for (int s = 0; s < 3; ++s) {
                uint32_t const sx = x + rng() % w, sy = line + rng() % 20, sw = 3 + rng() % 6, sh = 4 + rng() % 18;
                for (uint32_t y = sy; y < sy + sh; ++y)
                    for (uint32_t xx = sx; xx < std::min(sx + sw, kWidth - 250); ++xx)
                        set(xx, y);
            }
            x += w + 3;
        }
    return rows;
}

// Photo-like samples: smooth gradients with a little noise.
TBytes Continuous(uint32_t nSamples)
{
    TBytes rows(static_cast<size_t>(kWidth) * kHeight * nSamples);
    std::mt19937 rng(11);
    size_t i = 0;
    // Samples are interleaved by pixel, as PLANARCONFIG_CONTIG needs. At x = 1100, y = 130 the
    // three samples are 118, 218 and 318 before noise of 0 to 4; the mask wraps the last to 62.
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            for (uint32_t s = 0; s < nSamples; ++s)
                rows[i++] = static_cast<unsigned char>((x * (s + 1) / 11 + y / 13 + (x * y >> 14) + rng() % 5) & 0xFF);
    return rows;
}

// One test file in the forms the two sides need: libtiff opens path, ours reads bytes, and rows is
// the reference for the decoded result.
struct SFile {
    std::string path;
    // Stays empty when libtiff cannot create the file; the decoding benchmarks test this before
    // they start.
    TBytes bytes;
    TBytes rows; // the samples written
};

// Group 4 must come with one sample and no tiles: Bilevel() packs eight pixels to a byte, while
// the tile branch copies one byte per sample.
SFile Write(std::string const& name, uint16_t nCompression, uint32_t nSamples, bool bTiled)
{
    SFile f;
    f.path = TempFile(name);
    f.rows = nCompression == COMPRESSION_CCITTFAX4 ? Bilevel() : Continuous(nSamples);
    TIFF* tif = TIFFOpen(f.path.c_str(), "w");
    if (!tif)
        return f;
    bool const bBilevel = nCompression == COMPRESSION_CCITTFAX4;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bBilevel ? 1 : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, nSamples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // A set bit is black in Bilevel(), hence MINISWHITE for the fax page.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 bBilevel ? PHOTOMETRIC_MINISWHITE : nSamples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    // The compression has to be set before the predictor, because libtiff knows the predictor tag
    // only once a codec that supports it is chosen.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, nCompression);
    if (nCompression == COMPRESSION_LZW)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    uint32_t const nRowBytes = bBilevel ? (kWidth + 7) / 8 : kWidth * nSamples;
    if (bTiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 64);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 64);
        TBytes tile(64 * 64 * nSamples);
        for (uint32_t ty = 0; ty < kHeight; ty += 64)
            for (uint32_t tx = 0; tx < kWidth; tx += 64) {
                // The buffer is reused, so clearing it keeps the previous tile's samples out of
                // the padding. The last column starts at x = 2432 and has only 48 real pixels per
                // row.
                std::fill(tile.begin(), tile.end(), 0);
                for (uint32_t y = ty; y < std::min(ty + 64, kHeight); ++y)
                    for (uint32_t x = tx; x < std::min(tx + 64, kWidth); ++x)
                        for (uint32_t s = 0; s < nSamples; ++s)
                            tile[((y - ty) * 64 + (x - tx)) * nSamples + s] =
                                f.rows[(static_cast<size_t>(y) * kWidth + x) * nSamples + s];
                TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, tx, ty, 0, 0), tile.data(),
                                     static_cast<tmsize_t>(tile.size()));
            }
    } else {
        // The fax page is a single strip. Other pages get strips of about 8 KB: 8192 / 2480 gives
        // 3 rows, so 1170 strips, the last with one row. The lower bound of 1 covers rows longer
        // than 8 KB.
        uint32_t const nRowsPerStrip = bBilevel ? kHeight : std::max<uint32_t>(1, 8192 / nRowBytes);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, nRowsPerStrip);
        for (uint32_t y = 0, s = 0; y < kHeight; y += nRowsPerStrip, ++s) {
            uint32_t const n = std::min(nRowsPerStrip, kHeight - y);
            TIFFWriteEncodedStrip(tif, s, f.rows.data() + static_cast<size_t>(y) * nRowBytes,
                                  static_cast<tmsize_t>(n) * nRowBytes);
        }
    }
    // Closing writes the directory, so the file is complete only after this and must not be read
    // back earlier.
    TIFFClose(tif);
    std::ifstream in(f.path, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return f;
}

SFile const& File(int nKind)
{
    // The first call writes all five files, and the callers make it ahead of their timed loops.
    // The order must match the argument name in Kinds(); nKind is not checked against the range 0
    // to 4.
    static SFile const files[] = {
        Write("g4", COMPRESSION_CCITTFAX4, 1, false), Write("lzw", COMPRESSION_LZW, 1, false),
        Write("zip", COMPRESSION_ADOBE_DEFLATE, 1, false), Write("packbits", COMPRESSION_PACKBITS, 1, false),
        Write("tiled", COMPRESSION_ADOBE_DEFLATE, 3, true),
    };
    return files[nKind];
}

void Ours(benchmark::State& state)
{
    SFile const& f = File(static_cast<int>(state.range(0)));
    if (f.bytes.empty()) {
        state.SkipWithError("libtiff could not write the file");
        return;
    }
    TBytes block(65536);
    TBytes all;
    for (auto _ : state) {
        // Stream and document are new in each iteration, so parsing the file is part of the
        // measured time.
        RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream(f.bytes.data(), f.bytes.size()));
        RUV::CObjectPtr<TIFF::CDocument> pDoc(new TIFF::CDocument(pStream.get(), nullptr, false));
        TIFF::CPage* pPage = pDoc->GetPage(1);
        TIFF::TStreamPtr pSamples = pPage ? pPage->GetSamples() : nullptr;
        if (!pSamples) {
            state.SkipWithError("no samples");
            return;
        }
        // Decided once per pass, before reading: all fills with the first block, so a test inside
        // the loop would keep that block only.
        bool const bKeep = all.empty();
        uint64_t nTotal = 0;
        for (;;) {
            uint64_t const n = pSamples->Read(block.data(), block.size());
            if (n == 0)
                break;
            nTotal += n;
            if (bKeep)
                all.insert(all.end(), block.begin(), block.begin() + static_cast<long>(n));
            benchmark::DoNotOptimize(block.data());
        }
        // Every pass checks the length; only the first pass's samples are kept for the full
        // comparison after the loop.
        if (nTotal != f.rows.size())
            state.SkipWithError("short read");
    }
    // The reference is in row order, so for the tiled file this also checks that tiles were
    // reassembled into rows.
    if (all != f.rows)
        state.SkipWithError("samples differ from those written");
    // The rate counts decoded bytes, not compressed ones, and Libtiff() uses the same figure, so
    // the two compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.rows.size()));
}

void Libtiff(benchmark::State& state)
{
    SFile const& f = File(static_cast<int>(state.range(0)));
    if (f.bytes.empty()) {
        state.SkipWithError("libtiff could not write the file");
        return;
    }
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(f.path.c_str(), "r");
        if (!tif) {
            state.SkipWithError("libtiff could not open the file");
            return;
        }
        // Compared only with zero, since tiles come with their padding: 2145 tiles of 12288 bytes
        // make 26357760, more than the 26099520 bytes of the page.
        uint64_t nTotal = 0;
        if (TIFFIsTiled(tif)) {
            TBytes tile(static_cast<size_t>(TIFFTileSize(tif)));
            for (uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t) {
                tmsize_t const n = TIFFReadEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size()));
                // A failed read returns -1, which must not reach the unsigned sum.
                nTotal += n > 0 ? static_cast<uint64_t>(n) : 0;
                benchmark::DoNotOptimize(tile.data());
            }
        } else {
            // Sized for a full strip, so the shorter last one fits too.
            TBytes strip(static_cast<size_t>(TIFFStripSize(tif)));
            for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
                tmsize_t const n = TIFFReadEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size()));
                nTotal += n > 0 ? static_cast<uint64_t>(n) : 0;
                benchmark::DoNotOptimize(strip.data());
            }
        }
        TIFFClose(tif);
        if (nTotal == 0)
            state.SkipWithError("libtiff read nothing");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.rows.size()));
}

// 2000 small pages.
SFile const& ManyPages()
{
    static SFile const f = [] {
        SFile r;
        r.path = TempFile("pages2000");
        TIFF* tif = TIFFOpen(r.path.c_str(), "w");
        if (!tif)
            return r;
        TBytes row(16, 0x55);
        for (int i = 0; i < 2000; ++i) {
            // Every tag is set again for each page because TIFFWriteDirectory starts the next one
            // with an empty directory.
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0);
            TIFFSetField(tif, TIFFTAG_SOFTWARE, "tiff_bench");
            TIFFWriteEncodedStrip(tif, 0, row.data(), 16);
            TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
        std::ifstream in(r.path, std::ios::binary);
        r.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return r;
    }();
    return f;
}

void BM_PageCount_Ours(benchmark::State& state)
{
    SFile const& f = ManyPages();
    for (auto _ : state) {
        // A new document per iteration keeps a count found earlier from being reused.
        RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream(f.bytes.data(), f.bytes.size()));
        RUV::CObjectPtr<TIFF::CDocument> pDoc(new TIFF::CDocument(pStream.get(), nullptr, false));
        if (pDoc->GetPageCount() != 2000)
            state.SkipWithError("wrong page count");
    }
}

void BM_PageCount_Libtiff(benchmark::State& state)
{
    SFile const& f = ManyPages();
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(f.path.c_str(), "r");
        // The null test comes first, so a failed open is reported without counting directories,
        // and the close below is skipped.
        if (!tif || TIFFNumberOfDirectories(tif) != 2000)
            state.SkipWithError("wrong page count");
        if (tif)
            TIFFClose(tif);
    }
}

// Shared by both decoders so that they run on the same files. The argument is the index for
// File(): a result ending in 2 is the Deflate page.
void Kinds(benchmark::internal::Benchmark* b)
{
    b->ArgName("g4_lzw_zip_packbits_tiled");
    for (int i = 0; i < 5; ++i)
        b->Arg(i);
    // Processor time is taken for the whole process, so work on other threads would count as well.
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}

} // namespace

BENCHMARK(Ours)->Apply(Kinds);
BENCHMARK(Libtiff)->Apply(Kinds);
BENCHMARK(BM_PageCount_Ours)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PageCount_Libtiff)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
