// Reading a JPEG 2000 codestream with the codec core: the main header, every tile-part
// with its packet headers, and every code-block decoded into coefficients; against
// opj_decompress -threads 1 (the whole decoding into a raw file) on the same files. The
// files are a 4000 × 4000 RGB plasma image made on first use and coded by opj_compress
// -threads 1 losslessly and at 1:20, in JP2CODEC_BENCH_DIR or a new folder below /tmp.
// Each run happens in a child process, which reports its peak resident memory.
#include "../codecs/jpeg2000/tests/jp2_test_util.h"

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

constexpr int kSize = 4000;

// A plasma (diamond-square) field on a 4097 grid, one per channel, cut to the image.
void WritePlasma(std::string const& path)
{
    int const n = 4097;
    std::vector<unsigned char> rgb(size_t(kSize) * kSize * 3);
    std::vector<float> field(size_t(n) * n);
    for (int channel = 0; channel < 3; ++channel) {
        std::mt19937 random(1234 + channel);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        auto at = [&](int x, int y) -> float& { return field[size_t(y) * n + x]; };
        at(0, 0) = at(n - 1, 0) = at(0, n - 1) = at(n - 1, n - 1) = 0.5f;
        float scale = 0.5f;
        for (int step = n - 1; step > 1; step /= 2, scale *= 0.55f) {
            int const half = step / 2;
            for (int y = half; y < n; y += step)
                for (int x = half; x < n; x += step)
                    at(x, y) = (at(x - half, y - half) + at(x + half, y - half) + at(x - half, y + half) +
                                at(x + half, y + half)) / 4 + noise(random) * scale;
            for (int y = 0; y < n; y += half)
                for (int x = (y / half) % 2 ? 0 : half; x < n; x += step) {
                    float sum = 0;
                    int count = 0;
                    if (x >= half) sum += at(x - half, y), ++count;
                    if (x + half < n) sum += at(x + half, y), ++count;
                    if (y >= half) sum += at(x, y - half), ++count;
                    if (y + half < n) sum += at(x, y + half), ++count;
                    at(x, y) = sum / count + noise(random) * scale;
                }
        }
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                float const v = at(x, y);
                rgb[(size_t(y) * kSize + x) * 3 + channel] =
                    static_cast<unsigned char>(v < 0 ? 0 : v > 1 ? 255 : static_cast<int>(v * 255 + 0.5f));
            }
    }
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kSize << " " << kSize << "\n255\n";
    out.write(reinterpret_cast<char const*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

std::string const& Files()
{
    static std::string const s_dir = [] {
        char const* szDir = std::getenv("JP2CODEC_BENCH_DIR");
        std::string dir;
        if (szDir && *szDir) {
            dir = szDir;
        } else {
            char templ[] = "/tmp/jp2codec-bench-XXXXXX";
            dir = mkdtemp(templ) ? templ : "/tmp";
        }
        if (!Exists(dir + "/plasma.ppm"))
            WritePlasma(dir + "/plasma.ppm");
        if (!Exists(dir + "/lossless.j2k"))
            Run("opj_compress -threads 1 -i '" + dir + "/plasma.ppm' -o '" + dir + "/lossless.j2k' >/dev/null 2>&1");
        if (!Exists(dir + "/rate20.j2k"))
            Run("opj_compress -threads 1 -r 20 -i '" + dir + "/plasma.ppm' -o '" + dir + "/rate20.j2k' >/dev/null 2>&1");
        return dir;
    }();
    return s_dir;
}

std::string FileOf(int kind)
{
    return Files() + (kind == 0 ? "/lossless.j2k" : "/rate20.j2k");
}

// Allocations through the codec's memory object, counted.
uint64_t g_allocations = 0;

void* CountingAlloc(uint64_t size, uint64_t)
{
    ++g_allocations;
    return std::malloc(size);
}

int64_t CountingFree(void* p, uint64_t)
{
    std::free(p);
    return 0;
}

// Headers, packets and code-blocks; the result packs code-blocks and their allocations.
long long DecodeCodeBlocks(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    JP2_Memory* memory = nullptr;
    JP2_Memory_New(&memory, CountingAlloc, 0, CountingFree, 0);
    jp2_test::Decoder d;
    if (d.Open(buffer.str(), memory) != 0)
        return -1;
    d.DecodeAllTiles();
    if (JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(d.handle, d.first_tile_part) != 0)
        return -1;
    uint64_t const before = g_allocations;
    int64_t const blocks = jp2_test::DecodeCodeBlocks(d);
    if (blocks < 0)
        return -1;
    // The work buffer is the tile's, once; what is left is per code-block.
    long long const allocations = static_cast<long long>(g_allocations - before) - static_cast<long long>(d.Image()->number_of_tiles);
    // Both counts in one value for the parent: code-blocks in the low 32 bits.
    return allocations << 32 | blocks;
}

void Ours(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    long peak = 0;
    long long packed = 0;
    for (auto _ : state)
        peak = ChildPeak([&path] { return DecodeCodeBlocks(path); }, &packed);
    double const blocks = static_cast<double>(packed & 0xFFFFFFFF);
    state.counters["code_blocks"] = blocks;
    state.counters["allocations_per_code_block"] = blocks > 0 ? static_cast<double>(packed >> 32) / blocks : 0;
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

void OpjDecompress(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Files() + "/out.raw";
    long peak = 0;
    for (auto _ : state) {
        peak = ChildPeak(
            [&path, &out] {
                int const nNull = open("/dev/null", O_WRONLY);
                dup2(nNull, 1);
                dup2(nNull, 2);
                execlp("opj_decompress", "opj_decompress", "-threads", "1", "-i", path.c_str(), "-o", out.c_str(),
                       static_cast<char*>(nullptr));
                return -1LL;
            },
            nullptr);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

// 0 lossless, 1 at 1:20.
BENCHMARK(Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(OpjDecompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
