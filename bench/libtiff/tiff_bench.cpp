// The TIFF library against libtiff: decoding a 300-dpi A4 page (2480 x 3508) stored as Group
// 4, LZW with predictor, Deflate, PackBits and 64 x 64-tiled RGB, and counting the pages of a
// 2000-page file. libtiff writes the files once into the temporary folder. Both sides read
// them from memory, opening the file in every iteration: ours over one memory stream of the
// file's bytes, libtiff through its default read-only mapping of the file. Ours reads the
// page's sample stream in blocks of 64 KB (memory: one decoder, or one band of tiles);
// libtiff reads strip by strip (TIFFReadEncodedStrip) or tile by tile (TIFFReadEncodedTile)
// into one buffer. ZlibAlone inflates the same Deflate strips and tiles with zlib alone, to
// split our time into inflate and the rest of the path.
#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "tiff_bench_peer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 2480;
constexpr uint32_t kHeight = 3508;

using TBytes = std::vector<unsigned char>;

std::string TempFile(std::string const& name)
{
    char const* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/tiff_bench_" + name + ".tif";
}

// Text-like bilevel rows (1 = black), as fax pages are.
TBytes Bilevel()
{
    uint32_t const nRow = (kWidth + 7) / 8;
    TBytes rows(static_cast<size_t>(nRow) * kHeight, 0);
    std::mt19937 rng(7);
    auto set = [&](uint32_t x, uint32_t y) { rows[static_cast<size_t>(y) * nRow + x / 8] |= 0x80 >> (x % 8); };
    for (uint32_t line = 300; line + 40 < kHeight - 300; line += 60)
        for (uint32_t x = 250; x < kWidth - 250;) {
            uint32_t const w = 8 + rng() % 22;
            if (rng() % 6 == 0) {
                x += w;
                continue;
            }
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
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            for (uint32_t s = 0; s < nSamples; ++s)
                rows[i++] = static_cast<unsigned char>((x * (s + 1) / 11 + y / 13 + (x * y >> 14) + rng() % 5) & 0xFF);
    return rows;
}

struct SFile {
    std::string path;
    TBytes bytes;
    TBytes rows; // the samples written
};

SFile Write(std::string const& name, int nCompression, uint32_t nSamples, bool bTiled)
{
    SFile f;
    f.path = TempFile(name);
    f.rows = nCompression == 4 ? Bilevel() : Continuous(nSamples);
    if (!tiffbench::PeerWrite(f.path, nCompression, kWidth, kHeight, nSamples, bTiled, f.rows))
        return f;
    std::ifstream in(f.path, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return f;
}

SFile const& File(int nKind)
{
    static SFile const files[] = {
        Write("g4", 4, 1, false), Write("lzw", 5, 1, false), Write("zip", 8, 1, false),
        Write("packbits", 32773, 1, false), Write("tiled", 8, 3, true),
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
    // The file's bytes in memory once, as libtiff maps the file once; each iteration opens
    // a document over them.
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream(f.bytes.data(), f.bytes.size()));
    for (auto _ : state) {
        RUV::CObjectPtr<TIFF::CDocument> pDoc(new TIFF::CDocument(pStream.get(), nullptr, false));
        TIFF::CPage* pPage = pDoc->GetPage(1);
        TIFF::TStreamPtr pSamples = pPage ? pPage->GetSamples() : nullptr;
        if (!pSamples) {
            state.SkipWithError("no samples");
            return;
        }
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
        if (nTotal != f.rows.size())
            state.SkipWithError("short read");
    }
    if (all != f.rows)
        state.SkipWithError("samples differ from those written");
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
        if (tiffbench::PeerDecode(f.path) != f.rows.size() && state.range(0) != 4)
            state.SkipWithError("libtiff read a different size");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.rows.size()));
}

// zlib alone on the Deflate strips and tiles: one inflate state per piece (uncompress), as
// our filter chain and libtiff both start one per strip or tile. What ours takes beyond
// this is the filter chain, the predictor and the band assembly.
void ZlibAlone(benchmark::State& state)
{
    SFile const& f = File(static_cast<int>(state.range(0)));
    std::vector<TBytes> const pieces = tiffbench::PeerRawPieces(f.path);
    if (pieces.empty()) {
        state.SkipWithError("no pieces");
        return;
    }
    // Edge tiles decode to whole tiles.
    bool const bTiled = state.range(0) == 4;
    TBytes out(bTiled ? pieces.size() * 64 * 64 * 3 : f.rows.size());
    for (auto _ : state) {
        uint64_t nTotal = 0;
        for (TBytes const& piece : pieces) {
            uLongf nOut = static_cast<uLongf>(out.size() - std::min<uint64_t>(nTotal, out.size()));
            if (uncompress(out.data() + nTotal, &nOut, piece.data(), static_cast<uLong>(piece.size())) != Z_OK)
                state.SkipWithError("zlib failed");
            nTotal += nOut;
        }
        benchmark::DoNotOptimize(out.data());
        if (nTotal != out.size())
            state.SkipWithError("short output");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.rows.size()));
}

void DeflateKinds(benchmark::internal::Benchmark* b)
{
    b->ArgName("zip_tiled");
    b->Arg(2)->Arg(4);
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}

// 2000 small pages.
SFile const& ManyPages()
{
    static SFile const f = [] {
        SFile r;
        r.path = TempFile("pages2000");
        if (!tiffbench::PeerWritePages(r.path, 2000))
            return r;
        std::ifstream in(r.path, std::ios::binary);
        r.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return r;
    }();
    return f;
}

void BM_PageCount_Ours(benchmark::State& state)
{
    SFile const& f = ManyPages();
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream(f.bytes.data(), f.bytes.size()));
    for (auto _ : state) {
        RUV::CObjectPtr<TIFF::CDocument> pDoc(new TIFF::CDocument(pStream.get(), nullptr, false));
        if (pDoc->GetPageCount() != 2000)
            state.SkipWithError("wrong page count");
    }
}

void BM_PageCount_Libtiff(benchmark::State& state)
{
    SFile const& f = ManyPages();
    for (auto _ : state) {
        if (tiffbench::PeerPageCount(f.path) != 2000)
            state.SkipWithError("wrong page count");
    }
}

void Kinds(benchmark::internal::Benchmark* b)
{
    b->ArgName("g4_lzw_zip_packbits_tiled");
    for (int i = 0; i < 5; ++i)
        b->Arg(i);
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
}

} // namespace

BENCHMARK(Ours)->Apply(Kinds);
BENCHMARK(Libtiff)->Apply(Kinds);
BENCHMARK(ZlibAlone)->Apply(DeflateKinds);
BENCHMARK(BM_PageCount_Ours)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PageCount_Libtiff)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
