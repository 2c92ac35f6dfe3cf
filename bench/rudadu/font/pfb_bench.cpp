// Reading every Type 1 font of fonts-urw-base35 with the glyph check and writing it back,
// beside t1disasm decrypting and disassembling the same files; CPU time for both (the
// peer's is its child process's user and system time). And the peak memory of reading
// one font and all of them, which stays that of the largest font.
#include <rudadu/fontfile/pfb.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include "pdfbench_util.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> const& Fonts()
{
    static std::vector<std::string> const files = [] {
        std::vector<std::string> out;
        std::error_code error;
        for (auto const& e : std::filesystem::directory_iterator("/usr/share/fonts/type1/urw-base35", error)) {
            if (e.path().extension() == ".t1")
                out.push_back(e.path().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return files;
}

long long TotalBytes(std::vector<std::string> const& files)
{
    long long n = 0;
    for (auto const& f : files)
        n += static_cast<long long>(std::filesystem::file_size(f));
    return n;
}

// Reads each font with the glyph check and writes it plain; the glyphs read.
long long ReadAndWrite(std::vector<std::string> const& files)
{
    long long nGlyphs = 0;
    for (auto const& f : files) {
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> file = new RUV::CFileStream(f.c_str(), RUV::CFileStream::eRead);
        RUV::CObjectPtr<RUV::CBufferedInputStream> input = new RUV::CBufferedInputStream(file.get());
        PFB::CPFB font;
        if (!font.Read(input.get(), true))
            return -1;
        RUV::CObjectPtr<RUV::CMemoryStream> memory = new RUV::CMemoryStream();
        {
            RUV::CObjectPtr<RUV::CBufferedOutputStream> output = new RUV::CBufferedOutputStream(memory.get());
            if (!font.Write(output.get(), false))
                return -1;
        }
        nGlyphs += font.m_nGlyphs;
    }
    return nGlyphs;
}

// t1disasm of one file into /dev/null; its CPU seconds and peak memory in KiB.
bool RunT1disasm(std::string const& file, double* pSeconds, long* pPeakKiB)
{
    pid_t const pid = fork();
    if (pid == 0) {
        int const devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("t1disasm", "t1disasm", file.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    *pSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    *pPeakKiB = std::max(*pPeakKiB, usage.ru_maxrss);
    return true;
}

void BM_Type1_ReadCheckWrite_Ours(benchmark::State& state)
{
    auto const& files = Fonts();
    if (files.empty()) {
        state.SkipWithError("fonts-urw-base35 is not installed");
        return;
    }
    long long nGlyphs = 0;
    for (auto _ : state) {
        nGlyphs = ReadAndWrite(files);
        if (nGlyphs < 0) {
            state.SkipWithError("a font was not read or written");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes(files));
    state.counters["fonts"] = static_cast<double>(files.size());
    state.counters["glyphs"] = static_cast<double>(nGlyphs);
}
BENCHMARK(BM_Type1_ReadCheckWrite_Ours)->Unit(benchmark::kMillisecond);

// The CPU time of t1disasm's processes over the same files.
void BM_Type1_T1disasm(benchmark::State& state)
{
    auto const& files = Fonts();
    long nPeak = 0;
    for (auto _ : state) {
        double dTotal = 0;
        for (auto const& f : files) {
            double dSeconds = 0;
            if (!RunT1disasm(f, &dSeconds, &nPeak)) {
                state.SkipWithError("t1disasm (t1utils) or fonts-urw-base35 is not installed");
                return;
            }
            dTotal += dSeconds;
        }
        state.SetIterationTime(std::max(dTotal, 1e-6));
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes(files));
    state.counters["peak_MiB"] = static_cast<double>(nPeak) / 1024.0;
}
BENCHMARK(BM_Type1_T1disasm)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Peak memory of a process that reads and writes the largest font, and all of them.
void BM_Type1_Memory(benchmark::State& state)
{
    auto const& files = Fonts();
    if (files.empty()) {
        state.SkipWithError("fonts-urw-base35 is not installed");
        return;
    }
    std::vector<std::string> largest{*std::max_element(files.begin(), files.end(), [](auto const& a, auto const& b) {
        return std::filesystem::file_size(a) < std::filesystem::file_size(b);
    })};
    long nOne = 0, nAll = 0, nNone = 0;
    long long nResult = 0;
    for (auto _ : state) {
        nNone = pdfbench::ChildPeak([&] { return 0LL; }, &nResult);
        nOne = pdfbench::ChildPeak([&] { return ReadAndWrite(largest); }, &nResult);
        nAll = pdfbench::ChildPeak([&] { return ReadAndWrite(files); }, &nResult);
    }
    state.counters["peak_none_MiB"] = static_cast<double>(nNone) / 1024.0;
    state.counters["peak_largest_MiB"] = static_cast<double>(nOne) / 1024.0;
    state.counters["peak_all_MiB"] = static_cast<double>(nAll) / 1024.0;
}
BENCHMARK(BM_Type1_Memory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
