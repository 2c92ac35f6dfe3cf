// Digest throughput on 8192-byte blocks, the block size of the memory and file streams.
// Compare with: openssl speed -evp sha256 -bytes 8192 (and -evp md5).
#include <duzuru/core/ruvhash.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

template <class THash>
void DigestBlocks(benchmark::State& state)
{
    std::vector<unsigned char> block(8192);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 131 + 7);
    THash hash;
    unsigned char out[64];
    for (auto _ : state) {
        hash.Hash(block.data(), block.size(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}

// One long digest fed in 8192-byte pieces, without the per-digest start and end.
template <class THash>
void ContinueBlocks(benchmark::State& state)
{
    std::vector<unsigned char> block(8192, 0x5A);
    THash hash;
    hash.BeginHash();
    for (auto _ : state)
        hash.ContinueHash(block.data(), block.size());
    unsigned char out[64];
    hash.EndHash(out);
    benchmark::DoNotOptimize(out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}

BENCHMARK_TEMPLATE(DigestBlocks, RUV::CHashSHA256);
BENCHMARK_TEMPLATE(DigestBlocks, RUV::CHashMD5);
BENCHMARK_TEMPLATE(DigestBlocks, RUV::CHashCRC32);
BENCHMARK_TEMPLATE(ContinueBlocks, RUV::CHashSHA256);
BENCHMARK_TEMPLATE(ContinueBlocks, RUV::CHashMD5);

} // namespace
