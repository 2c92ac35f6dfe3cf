// Tokenising every CMap file of poppler-data with the PostScript scanner, beside
// Ghostscript's token operator looping over the same files; and the peak memory of both,
// which for the scanner does not grow with the data (its buffers are part of the object).
#include <rudadu/fontfile/psscanner.h>

#include <duzuru/system/ruvfilestream.h>

#include "pdfbench_util.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string const kCMapRoot = "/usr/share/poppler/cMap";

std::vector<std::string> const& CMapFiles()
{
    static std::vector<std::string> const files = [] {
        std::vector<std::string> out;
        std::error_code error;
        for (auto const& e : std::filesystem::recursive_directory_iterator(kCMapRoot, error)) {
            if (e.is_regular_file())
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

long long Tokenise(std::vector<std::string> const& files)
{
    long long nTokens = 0;
    for (auto const& f : files) {
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> stream = new RUV::CFileStream(f.c_str(), RUV::CFileStream::eRead);
        PS::CScanner scanner(stream);
        while (scanner.GetToken())
            ++nTokens;
    }
    return nTokens;
}

// A Ghostscript program that reads every file of the list token by token and prints the
// count; with no files it only starts and stops.
std::string GhostscriptProgram(std::vector<std::string> const& files, char const* szName)
{
    std::string const path =
        (std::filesystem::temp_directory_path() / (std::string(szName) + "-" + std::to_string(getpid()) + ".ps")).string();
    std::ofstream out(path);
    out << "/n 0 def\n[\n";
    for (auto const& f : files)
        out << "(" << f << ")\n";
    out << "] { (r) file /f exch def { f token { pop /n n 1 add def } { exit } ifelse } loop f closefile } forall\n"
           "n =\n";
    return path;
}

// Runs Ghostscript over the program; its wall time in seconds and peak memory in KiB.
bool RunGhostscript(std::string const& program, double* pSeconds, long* pPeakKiB)
{
    auto const start = std::chrono::steady_clock::now();
    pid_t const pid = fork();
    if (pid == 0) {
        int const devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("gs", "gs", "-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "-dNOSAFER", program.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    *pSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *pPeakKiB = usage.ru_maxrss;
    return true;
}

void BM_ScanCMaps_Ours(benchmark::State& state)
{
    auto const& files = CMapFiles();
    if (files.empty()) {
        state.SkipWithError("poppler-data is not installed");
        return;
    }
    long long nTokens = 0;
    for (auto _ : state) {
        nTokens = Tokenise(files);
        benchmark::DoNotOptimize(nTokens);
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes(files));
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["tokens"] = static_cast<double>(nTokens);
}
BENCHMARK(BM_ScanCMaps_Ours)->Unit(benchmark::kMillisecond);

// Ghostscript's whole run less its start-up, measured alone.
void BM_ScanCMaps_Ghostscript(benchmark::State& state)
{
    auto const& files = CMapFiles();
    std::string const program = GhostscriptProgram(files, "psscanner_bench_all");
    std::string const none = GhostscriptProgram({}, "psscanner_bench_none");
    double dStartup = 0.0;
    long nPeak = 0;
    if (files.empty() || !RunGhostscript(none, &dStartup, &nPeak)) {
        state.SkipWithError("Ghostscript or poppler-data is not installed");
        return;
    }
    for (auto _ : state) {
        double dSeconds = 0.0;
        if (!RunGhostscript(program, &dSeconds, &nPeak)) {
            state.SkipWithError("Ghostscript failed");
            return;
        }
        state.SetIterationTime(std::max(dSeconds - dStartup, 1e-6));
    }
    std::filesystem::remove(program);
    std::filesystem::remove(none);
    state.SetBytesProcessed(state.iterations() * TotalBytes(files));
    state.counters["startup_ms"] = dStartup * 1000.0;
    state.counters["peak_MiB"] = static_cast<double>(nPeak) / 1024.0;
}
BENCHMARK(BM_ScanCMaps_Ghostscript)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Peak memory of a process that tokenises one file and of one that tokenises them all.
void BM_ScanCMaps_Memory(benchmark::State& state)
{
    auto const& files = CMapFiles();
    if (files.empty()) {
        state.SkipWithError("poppler-data is not installed");
        return;
    }
    long long nTokens = 0;
    long nOne = 0;
    long nAll = 0;
    for (auto _ : state) {
        std::vector<std::string> const first(files.begin(), files.begin() + 1);
        nOne = pdfbench::ChildPeak([&] { return Tokenise(first); }, &nTokens);
        nAll = pdfbench::ChildPeak([&] { return Tokenise(files); }, &nTokens);
    }
    state.counters["peak_one_file_MiB"] = static_cast<double>(nOne) / 1024.0;
    state.counters["peak_all_files_MiB"] = static_cast<double>(nAll) / 1024.0;
}
BENCHMARK(BM_ScanCMaps_Memory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
