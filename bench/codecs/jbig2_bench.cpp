// Decoding JBIG2 pages with the system's codec against jbig2dec on the same input: a 300-dpi
// scan (003.jb2), the 15 pages of 20123110003.jb2 and a 2480 x 3508 generic-region page of
// the fixture writer. Each run also reports the peak memory of a child process that decodes
// the input once, ours and jbig2dec's (-t pbm into /dev/null).
#include <jbig2/jb2.h>

#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void* Alloc(uint64_t n, void*) { return std::malloc(n); }
JB2_Error Free(void* p, void*)
{
    std::free(p);
    return 0;
}
uint64_t Read(unsigned char* b, uint64_t off, uint64_t n, void* p)
{
    auto const* s = static_cast<std::string const*>(p);
    if (off >= s->size())
        return 0;
    n = std::min<uint64_t>(n, s->size() - off);
    std::memcpy(b, s->data() + off, n);
    return n;
}
JB2_Error Row(const unsigned char* row, uint64_t, uint64_t w, uint64_t, void* p)
{
    *static_cast<uint64_t*>(p) += row[(w - 1) / 8];
    return 0;
}

uint64_t DecodeAll(std::string const& bytes)
{
    JB2_Document_Handle* h = nullptr;
    uint64_t sum = 0, pages = 0;
    if (JB2_Document_Start(&h, Alloc, nullptr, Free, nullptr, Read, const_cast<std::string*>(&bytes), nullptr,
                           nullptr) != 0)
        return 0;
    JB2_Document_Get_Property(h, cJB2_Prop_Number_Of_Pages, &pages);
    for (uint64_t p = 0; p < pages; ++p) {
        JB2_Document_Set_Page(h, p);
        JB2_Document_Decompress_Page(h, 1, 1, Row, &sum, 0, 0, 0, 0);
    }
    JB2_Document_End(&h);
    return sum + pages;
}

std::string Input(std::string const& name)
{
    if (name == "bench_page") {
        static std::string page;
        if (page.empty()) {
            std::string const path = vorlex_test::TempDir() + "/jbig2_bench_page.jb2";
            if (vorlex_test::ReadFile(path).empty())
                vorlex_test::RunCommand(vorlex_test::Python() + " " +
                                        vorlex_test::ShellQuote(std::string(JB2_BENCH_SOURCE) +
                                                                "/codecs/jbig2/tests/jbig2_fixtures.py") +
                                        " bench_page " + vorlex_test::ShellQuote(path));
            page = vorlex_test::ReadFile(path);
        }
        return page;
    }
    std::string const dir = vorlex_test::SharedTestData("jbig2");
    return dir.empty() ? std::string() : vorlex_test::ReadFile(dir + "/" + name + ".jb2");
}

std::string InputPath(std::string const& name)
{
    if (name == "bench_page")
        return vorlex_test::TempDir() + "/jbig2_bench_page.jb2";
    return vorlex_test::SharedTestData("jbig2") + "/" + name + ".jb2";
}

// Peak resident memory (KiB) of a child that runs the work, or of a command.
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

void Ours(benchmark::State& state, const char* name)
{
    std::string const bytes = Input(name);
    if (bytes.empty()) {
        state.SkipWithError("input not available");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeAll(bytes));
    state.counters["peak_KiB"] = static_cast<double>(ChildPeak([&] { DecodeAll(bytes); }));
}

void Jbig2dec(benchmark::State& state, const char* name)
{
    if (Input(name).empty() || !vorlex_test::HaveTool("jbig2dec")) {
        state.SkipWithError("input or jbig2dec not available");
        return;
    }
    std::string const path = InputPath(name);
    auto run = [&] {
        pid_t const pid = fork();
        if (pid == 0) {
            int const fd = open("/dev/null", O_WRONLY);
            dup2(fd, 1);
            dup2(fd, 2);
            execlp("jbig2dec", "jbig2dec", "-t", "pbm", "-o", "/dev/null", path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        struct rusage ru {};
        wait4(pid, &status, 0, &ru);
        return ru.ru_maxrss;
    };
    long peak = 0;
    for (auto _ : state)
        peak = run();
    state.counters["peak_KiB"] = static_cast<double>(peak);
}

} // namespace

BENCHMARK_CAPTURE(Ours, scan_003, "003")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Jbig2dec, scan_003, "003")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, pages15_20123110003, "20123110003")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Jbig2dec, pages15_20123110003, "20123110003")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, generic_a4, "bench_page")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Jbig2dec, generic_a4, "bench_page")->Unit(benchmark::kMillisecond);
