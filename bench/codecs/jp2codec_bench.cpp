// Reading a JPEG 2000 codestream with the codec core: the main header, every tile-part
// with its packet headers, and every code-block decoded into coefficients; against
// opj_decompress -threads 1 (the whole decoding into a raw file) on the same files. The
// files are a 4000 × 4000 RGB plasma image made on first use and coded by opj_compress
// -threads 1 losslessly and at 1:20, in JP2CODEC_BENCH_DIR or a new folder below /tmp.
// Each run happens in a child process, which reports its peak resident memory.
#include "../../codecs/jpeg2000/tests/jp2_test_util.h"

#include <benchmark/benchmark.h>

#include "jp2bench_plasma.h"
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
using jp2bench::WritePlasma;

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
