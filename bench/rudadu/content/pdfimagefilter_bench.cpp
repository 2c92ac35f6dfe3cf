// Image sample filters on a 600-dpi A4 RGB scan (4961 x 7016 pixels): the Flate-compressed
// samples decoded, converted to RGB, halved by the area-average filter and Flate-encoded
// again, pulled row by row through the chain, against ImageMagick's `convert in.png
// -scale 50% out.png` on the same picture (its PNG holds the same zlib-compressed rows).
//
// Time is CPU time, user plus system: ours the process's own, ImageMagick's the child's
// from getrusage(RUSAGE_CHILDREN), so its start, loading and exit count. Memory: the peak
// of live heap bytes while our chain runs once, less the encoded output it keeps in
// memory (chain_heap_kib: what the four filters hold, a few rows each; zlib's own states
// come from malloc and are not counted), against ImageMagick's peak resident size
// (peer_peak_kib).
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/image/pdfimagefilter.h>

#include <duzuru/filters/ruvfilterflate.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Live and peak heap bytes of operator new.
std::atomic<long long> g_nLive{0};
std::atomic<long long> g_nPeak{0};

} // namespace

// The replacements pair malloc with free themselves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n)
{
    // malloc(0) may return null, which would look like a failure here, while operator new must
    // return a non-null pointer even for zero bytes.
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    // The usable size is counted, not n, because it can be asked for again from the pointer alone
    // at deletion. Both sides then use the same figure.
    long long const nLive = g_nLive += static_cast<long long>(malloc_usable_size(p));
    long long nPeak = g_nPeak.load();
    // A failed exchange reloads nPeak, so the loop ends either when this thread has stored its
    // value or when another has recorded a peak at least as high.
    while (nLive > nPeak && !g_nPeak.compare_exchange_weak(nPeak, nLive)) {
    }
    return p;
}

void* operator new[](std::size_t n)
{
    // Forwarding to the single-object form counts the block once; the array and sized deletes
    // forward in the same way.
    return operator new(n);
}

void operator delete(void* p) noexcept
{
    if (p) {
        // The size must be read before free, after which the pointer may no longer be queried.
        g_nLive -= static_cast<long long>(malloc_usable_size(p));
        std::free(p);
    }
}

void operator delete[](void* p) noexcept
{
    operator delete(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

#pragma GCC diagnostic pop

namespace {

constexpr int kWidth = 4961;
constexpr int kHeight = 7016;

using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ChildrenSeconds()
{
    // RUSAGE_CHILDREN covers only children that have ended and been waited for, so a run shows up
    // here only after wait4 in RunConvert has returned.
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    auto sec = [](timeval const& v) { return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) * 1e-6; };
    return sec(r.ru_utime) + sec(r.ru_stime);
}

// A scan-like picture: smooth ramps, a few hard edges, sensor noise.
void MakeRow(int y, unsigned char* pRow)
{
    // The seed depends on the row number alone, so each build gives the same picture. Unsigned
    // arithmetic wraps, as the generator needs.
    uint32_t nSeed = 0x9E3779B9u * static_cast<uint32_t>(y + 1);
    for (int x = 0; x < kWidth; ++x) {
        nSeed = nSeed * 1664525u + 1013904223u;
        // The top three bits give noise from 0 to 7.
        int const n = static_cast<int>(nSeed >> 29);
        // Blocks of 400 by 300 pixels are dark when their column and row numbers add up to a
        // multiple of 7. At y = 0, x = 0 is dark, x = 400 gives 1 and is light, and x = 2800 gives
        // 7 and is dark again.
        bool const bInk = ((x / 400) + (y / 300)) % 7 == 0;
        // No sum leaves the byte range: the largest red is 200 + 39 + 7 = 246, and the largest
        // green 190 + 49 + 7 = 246.
        pRow[3 * x] = static_cast<unsigned char>(bInk ? 20 + n : 200 + (x * 40 / kWidth) + n);
        pRow[3 * x + 1] = static_cast<unsigned char>(bInk ? 25 + n : 190 + (y * 50 / kHeight) + n);
        pRow[3 * x + 2] = static_cast<unsigned char>(bInk ? 30 + n : 180 + n);
    }
}

// Holds one picture in two forms: Flate data in memory for the filter chain and a PNG on disk for
// ImageMagick. The handler is declared before the document, which takes its address, so it is
// built first and destroyed last.
struct SFixture {
    std::string folder = pdfbench::BenchFolder("PDFIMAGEFILTER_BENCH_DIR", "pdfimagefilter-bench");
    std::vector<unsigned char> compressed;
    std::string png;
    pdfbench::CQuietHandler handler;
    PDF::CDocument document{&handler};
    PDF::CColorSpace* pRGB = nullptr;

    SFixture()
    {
        RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream());
        std::vector<unsigned char> row(static_cast<size_t>(kWidth) * 3);
        std::string const raw = folder + "/a4.rgb";
        FILE* pRaw = std::fopen(raw.c_str(), "wb");
        {
            // The inner scope releases the encoder before the length is read, because deflate
            // holds data back until its stream is finished.
            TStreamPtr const pEncoder(new RUV::CFlateEncodeFilter(pMemory.get(), nullptr, false, false));
            for (int y = 0; y < kHeight; ++y) {
                MakeRow(y, row.data());
                pEncoder->Write(row.data(), row.size());
                if (pRaw)
                    std::fwrite(row.data(), 1, row.size(), pRaw);
            }
        }
        if (pRaw)
            std::fclose(pRaw);
        compressed.resize(static_cast<size_t>(pMemory->GetLength()));
        // Writing left the position at the end, so the stream is rewound before it is read back.
        pMemory->Seek(0);
        pMemory->ReadAll(compressed.data(), compressed.size());
        png = folder + "/a4.png";
        // The raw file has no header, so size and depth are given on the command line. A PNG
        // already in the folder is kept; after a change to MakeRow or the dimensions it must be
        // deleted, or the two sides work on different pictures.
        if (!pdfbench::Exists(png))
            pdfbench::Run("convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -depth 8 rgb:" +
                          raw + " " + png + " 2>&1");
        // The raw copy takes 4961 x 7016 x 3 = 104,419,128 bytes and serves only as input for the
        // PNG.
        std::remove(raw.c_str());
        pRGB = document.CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    }
};

SFixture& Fixture()
{
    // Built on the first call by whichever benchmark runs first, and never deleted, so no
    // destructor runs at exit.
    static SFixture* pFixture = new SFixture;
    return *pFixture;
}

TStreamPtr Input(SFixture& fixture)
{
    return TStreamPtr(
        new RUV::CMemoryStream(fixture.compressed.data(), static_cast<unsigned long>(fixture.compressed.size())));
}

// Decode, convert, halve, encode; the encoded size.
long long RunChain(SFixture& fixture, TStreamPtr const& pInput)
{
    // Each filter reads from the one before it, and the reads on pHalf in the loop below drive the
    // whole chain. The local pointers keep every stage referenced until the function returns.
    TStreamPtr const pDecoded(new RUV::CFlateDecodeFilter(pInput.get(), nullptr, false));
    PDF::CColorConversionParameters p;
    p.m_pColorSpace = fixture.pRGB;
    p.m_nBitsPerComponent = 8;
    p.m_nWidth = kWidth;
    p.m_nHeight = kHeight;
    TStreamPtr const pRGB(new PDF::CConvertToRGBFilter(pDecoded.get(), &p));
    // The two factors of 0.5 match the peer's -scale 50%; 7016 rows become 3508.
    PDF::CResampleParameters r{fixture.pRGB, 8, kWidth, kHeight, 0.5, 0.5};
    TStreamPtr const pHalf(new PDF::CResampleFilter(pRGB.get(), &r));
    if (!pHalf->IsValid())
        return -1;
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    {
        TStreamPtr const pEncoder(new RUV::CFlateEncodeFilter(pOutput.get(), nullptr, false, false));
        std::vector<unsigned char> buffer(pHalf->GetPreferredBufferSize());
        for (;;) {
            // A read may return fewer bytes than asked for, so only n bytes are passed on; zero
            // ends the loop.
            uint64_t const n = pHalf->Read(buffer.data(), buffer.size());
            if (n == 0)
                break;
            pEncoder->Write(buffer.data(), n);
        }
    }
    // Read after the encoder's scope has closed, so the size includes the end of the compressed
    // stream.
    return pOutput->GetLength();
}

// Returns the exit code of convert, or -1 if it could not be started or waited for, or was ended
// by a signal. pUsage receives the figures of this one child.
int RunConvert(std::string const& input, std::string const& output, rusage* pUsage)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"convert", input, "-scale", "50%", output};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn. The
    // closing null marks the end of the list.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int const nSpawn = posix_spawnp(&pid, "convert", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (nSpawn != 0)
        return -1;
    int nStatus = 0;
    if (wait4(pid, &nStatus, 0, pUsage) != pid)
        return -1;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

void BM_HalveA4_Ours(benchmark::State& state)
{
    // Fetched before the loop, so building the picture is not timed.
    SFixture& fixture = Fixture();
    long long nSize = 0;
    for (auto _ : state) {
        double const t0 = ProcessSeconds();
        nSize = RunChain(fixture, Input(fixture));
        if (nSize <= 0) {
            state.SkipWithError("chain failed");
            return;
        }
        state.SetIterationTime(ProcessSeconds() - t0);
    }
    // Memory is measured in an extra, untimed run. The input is created before the live count is
    // taken, so it is left out, and the peak is reset to that count because an earlier, higher
    // peak would otherwise remain.
    TStreamPtr const pInput = Input(fixture);
    long long const nBefore = g_nLive.load();
    g_nPeak = nBefore;
    long long const nOutput = RunChain(fixture, pInput);
    long long const nPeak = g_nPeak.load();
    state.counters["output_bytes"] = static_cast<double>(nSize);
    state.counters["input_bytes"] = static_cast<double>(fixture.compressed.size());
    // With 10,000,000 bytes live before, a peak of 13,000,000 and an output of 2,000,000, the
    // chain is charged 1,000,000 bytes, about 977 KiB.
    state.counters["chain_heap_kib"] = static_cast<double>(nPeak - nBefore - nOutput) / 1024.0;
    // The rate refers to uncompressed RGB samples, and the peer uses the same figure, so the two
    // rates compare directly.
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}

void BM_HalveA4_ImageMagick(benchmark::State& state)
{
    SFixture& fixture = Fixture();
    std::string const output = fixture.folder + "/half.png";
    rusage usage{};
    for (auto _ : state) {
        double const t0 = ChildrenSeconds();
        if (RunConvert(fixture.png, output, &usage) != 0) {
            state.SkipWithError("convert failed (ImageMagick installed?)");
            return;
        }
        state.SetIterationTime(ChildrenSeconds() - t0);
    }
    // Each iteration overwrites usage, so this is the peak of the last run. Linux reports
    // ru_maxrss in KiB, so no conversion is needed.
    state.counters["peer_peak_kib"] = static_cast<double>(usage.ru_maxrss);
    std::remove(output.c_str());
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}

} // namespace

// Manual time makes the library use the CPU seconds passed to SetIterationTime instead of its own
// clock.
BENCHMARK(BM_HalveA4_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_HalveA4_ImageMagick)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
