// The file converter over a generated document carrying 50 embedded 20-page PDF files
// (pdffileconverter_bench_fixtures.py), converted to PDF/A-2b with every embedded file
// converted in a nested run, against the sum of converting each inner file and the bare
// outer document alone with the same converter in the same run. Each run happens in a
// child process that reports its processor times and peak memory; the peak of the
// temporary files the run holds at once (sampled every millisecond in its temporary
// folder) and the largest inner file are counters. The files are made on first use in
// PDFA_BENCH_DIR or a new folder below /tmp.
#include <benchmark/benchmark.h>

#include <rudadu/pdfaconv/pdffileconverter.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include "pdfbench_util.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using namespace pdfbench;

constexpr int c_nInner = 50;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFA_BENCH_DIR", "pdffileconverter-bench");
    return s_dir;
}

std::string const& Outer()
{
    static std::string const s_path =
        GeneratedFile(Folder(), "outer", "rudadu/pdfa/pdffileconverter_bench_fixtures.py", c_nInner);
    return s_path;
}

std::string Stem()
{
    std::string const& outer = Outer();
    return outer.substr(0, outer.size() - 4);
}

long long SizeOf(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

long long FolderBytes(std::string const& folder)
{
    long long n = 0;
    if (DIR* const pDir = opendir(folder.c_str())) {
        while (dirent* const pEntry = readdir(pDir))
            if (pEntry->d_name[0] != '.')
                n += SizeOf(folder + "/" + pEntry->d_name);
        closedir(pDir);
    }
    return n;
}

// One conversion to PDF/A-2b without post-analysis: true when it ended with 0 or 5.
bool ConvertFile(std::string const& input, std::string const& output)
{
    RUV::CAPIErrorHandler handler;
    PDF::CFileConverter converter(&handler);
    converter.SetCompliance(ePDFA2b);
    converter.m_bPostAnalysis = false;
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    PDF::CByteStreamPtr pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    int const nResult = converter.Convert(pIn.get(), PDF::CTextString(), pOut);
    return nResult == 0 || nResult == 5;
}

// Runs the work with its own temporary folder; the peak bytes held there meanwhile, or
// -1 when the work failed.
template <class F>
long long WithTempPeak(F&& work)
{
    std::string templ = Folder() + "/tmp-XXXXXX";
    if (!mkdtemp(templ.data()))
        return -1;
    setenv("PDFTMPDIR", templ.c_str(), 1);
    std::atomic<bool> bDone{false};
    std::atomic<long long> nPeak{0};
    std::thread sampler([&] {
        while (!bDone.load()) {
            long long const n = FolderBytes(templ);
            if (n > nPeak.load())
                nPeak.store(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    bool const bOk = work();
    bDone.store(true);
    sampler.join();
    return bOk ? nPeak.load() : -1;
}

void NestedConversion(benchmark::State& state)
{
    std::string const input = Outer();
    long long const nPeak = TimedInChild(state, [&] {
        return WithTempPeak([&] { return ConvertFile(input, Folder() + "/nested-out.pdf"); });
    });
    long long nLargest = 0;
    for (int k = 0; k < c_nInner; ++k)
        nLargest = std::max(nLargest, SizeOf(Stem() + "-inner-" + std::to_string(k) + ".pdf"));
    state.counters["temp_peak_KiB"] = static_cast<double>(nPeak) / 1024.0;
    state.counters["largest_inner_KiB"] = static_cast<double>(nLargest) / 1024.0;
    state.counters["output_KiB"] = static_cast<double>(SizeOf(Folder() + "/nested-out.pdf")) / 1024.0;
}

void SeparateConversions(benchmark::State& state)
{
    std::string const stem = Stem();
    TimedInChild(state, [&] {
        return WithTempPeak([&] {
            bool bOk = ConvertFile(stem + "-bare.pdf", Folder() + "/bare-out.pdf");
            for (int k = 0; k < c_nInner && bOk; ++k)
                bOk = ConvertFile(stem + "-inner-" + std::to_string(k) + ".pdf", Folder() + "/inner-out.pdf");
            return bOk;
        });
    });
}

BENCHMARK(NestedConversion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(SeparateConversions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
