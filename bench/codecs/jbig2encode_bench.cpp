// Encoding a 2480 x 3508 text page (300 dpi, set in Liberation Serif by ImageMagick and
// thresholded) with the codec's encoder in matching modes 0, 1 (lossless and lossy) and 2,
// beside libtiff's Group 4 (tiffcp -c g4) of the same page. Each run reports the size of the
// output, the peak of the codec's own allocations (a counting allocator given to the codec),
// the largest score matrix of a component group, whether the peak stays within the page plus
// that matrix, and the peak resident memory (getrusage maxrss) of a fresh child that encodes
// the page once.
#include "jb2_encode_driver.h"

#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// The codec's allocations: bytes in use, their peak, and the largest score matrix of a
// component group. A group allocates its record, then n component pointers, then the n x n
// matrix of 32-bit scores, one straight after the other; the tracker knows the matrix by
// that sequence of sizes.
struct Tracker {
    uint64_t used = 0, peak = 0;
    uint64_t last = 0, beforeLast = 0;
    uint64_t scorePeak = 0;
};

void* TrackAlloc(uint64_t n, void* p)
{
    auto* t = static_cast<Tracker*>(p);
    auto* b = static_cast<uint64_t*>(std::malloc(n + 16));
    if (!b)
        return nullptr;
    b[0] = n;
    t->used += n;
    if (t->used > t->peak)
        t->peak = t->used;
    uint64_t const k = t->last / sizeof(JB2_Component*);
    if (t->beforeLast == sizeof(JB2_Component_Group) && k > 0 && t->last % sizeof(JB2_Component*) == 0 &&
        n == k * k * sizeof(uint32_t) && n > t->scorePeak)
        t->scorePeak = n;
    t->beforeLast = t->last;
    t->last = n;
    return b + 2;
}

JB2_Error TrackFree(void* p, void* param)
{
    auto* b = static_cast<uint64_t*>(p) - 2;
    static_cast<Tracker*>(param)->used -= b[0];
    std::free(b);
    return 0;
}

void Quiet(const char*, uint64_t, void*) {}

struct Page {
    uint64_t width = 0, height = 0;
    std::string rows;
    std::string pbmPath;
};

Page const& TextPage()
{
    static Page page;
    if (!page.rows.empty())
        return page;
    std::string const path = vorlex_test::TempDir() + "/jbig2encode_bench_page.pbm";
    if (vorlex_test::ReadFile(path).empty()) {
        static char const* const words[] = {"the",   "quick", "brown",  "fox",   "jumps",  "over",     "lazy",
                                            "dog",   "while", "seven",  "wizards", "quietly", "judge", "boxing",
                                            "matches", "of",  "jovial", "kings", "and",    "queens",   "before"};
        std::mt19937 rng(7);
        std::string text;
        for (int l = 0; l < 66; ++l) {
            if (l)
                text += "\\n";
            for (int k = 0; k < 12; ++k)
                text += std::string(k ? " " : "") + words[rng() % (sizeof(words) / sizeof(words[0]))];
            text += ".";
        }
        vorlex_test::RunCommand("convert -size 2480x3508 xc:white -font "
                                "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf -pointsize 42 "
                                "-interline-spacing 6 -annotate +150+150 " +
                                vorlex_test::ShellQuote(text) + " -monochrome " + vorlex_test::ShellQuote(path) +
                                " >/dev/null 2>&1");
    }
    std::string const pbm = vorlex_test::ReadFile(path);
    // P4, width, height, one white-space byte, rows
    size_t i = 2;
    uint64_t v[2] = {0, 0};
    for (auto& x : v) {
        while (i < pbm.size() && std::isspace(static_cast<unsigned char>(pbm[i])))
            ++i;
        while (i < pbm.size() && std::isdigit(static_cast<unsigned char>(pbm[i])))
            x = x * 10 + static_cast<uint64_t>(pbm[i++] - '0');
    }
    ++i;
    if (pbm.compare(0, 2, "P4") != 0 || v[0] != 2480 || v[1] != 3508 || pbm.size() < i + 310 * 3508)
        return page;
    page.width = v[0];
    page.height = v[1];
    page.rows = pbm.substr(i, 310 * 3508);
    page.pbmPath = path;
    return page;
}

uint64_t EncodeOnce(Page const& p, jb2enc::Settings const& s, Tracker* t)
{
    std::string out;
    jb2enc::EncodePage(TrackAlloc, t, TrackFree, t, Quiet, nullptr, p.width, p.height,
                       reinterpret_cast<const unsigned char*>(p.rows.data()), s, &out);
    return out.size();
}

template <class F>
long ChildPeak(F&& work)
{
    pid_t const pid = fork();
    if (pid == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    return ru.ru_maxrss;
}

void Ours(benchmark::State& state, uint64_t mode, uint64_t lossless, uint64_t coder)
{
    Page const& p = TextPage();
    if (p.rows.empty()) {
        state.SkipWithError("ImageMagick's convert did not make the page");
        return;
    }
    jb2enc::Settings s;
    s.mode = mode;
    s.lossless = lossless;
    s.coder = coder;
    uint64_t size = 0;
    Tracker t;
    for (auto _ : state) {
        t = Tracker();
        size = EncodeOnce(p, s, &t);
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["alloc_peak_KiB"] = static_cast<double>(t.peak / 1024);
    state.counters["page_KiB"] = static_cast<double>(p.rows.size() / 1024);
    state.counters["score_matrix_KiB"] = static_cast<double>(t.scorePeak / 1024);
    // 1 when the codec's peak stays within the page plus the largest group's score matrix.
    state.counters["within_bound"] = t.peak <= p.rows.size() + t.scorePeak ? 1 : 0;
    state.counters["rss_peak_KiB"] = static_cast<double>(ChildPeak([&] {
        Tracker c;
        EncodeOnce(p, s, &c);
    }));
}

void TiffcpG4(benchmark::State& state)
{
    Page const& p = TextPage();
    if (p.rows.empty() || !vorlex_test::HaveTool("tiffcp")) {
        state.SkipWithError("page or tiffcp not available");
        return;
    }
    std::string const raw = vorlex_test::TempDir() + "/jbig2encode_bench_raw.tif";
    std::string const g4 = vorlex_test::TempDir() + "/jbig2encode_bench_g4.tif";
    vorlex_test::RunCommand("convert " + vorlex_test::ShellQuote(p.pbmPath) + " -compress none " +
                            vorlex_test::ShellQuote(raw) + " >/dev/null 2>&1");
    std::string const rows = std::to_string(p.height);
    auto run = [&] {
        pid_t const pid = fork();
        if (pid == 0) {
            execlp("tiffcp", "tiffcp", "-c", "g4", "-r", rows.c_str(), raw.c_str(), g4.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        struct rusage ru {};
        wait4(pid, &status, 0, &ru);
        return ru;
    };
    struct rusage ru {};
    for (auto _ : state)
        ru = run();
    state.counters["bytes"] = static_cast<double>(vorlex_test::ReadFile(g4).size());
    state.counters["rss_peak_KiB"] = static_cast<double>(ru.ru_maxrss);
    state.counters["child_cpu_ms"] =
        static_cast<double>(ru.ru_utime.tv_sec * 1000 + ru.ru_utime.tv_usec / 1000 + ru.ru_stime.tv_sec * 1000 +
                            ru.ru_stime.tv_usec / 1000);
}

} // namespace

BENCHMARK_CAPTURE(Ours, mode0_generic_arith, 0, 1, 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, mode0_generic_mmr, 0, 1, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, mode1_lossless, 1, 1, 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, mode1_lossy, 1, 0, 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, mode2_lossless, 2, 1, 20)->Unit(benchmark::kMillisecond);
BENCHMARK(TiffcpG4)->Unit(benchmark::kMillisecond)->UseRealTime();
