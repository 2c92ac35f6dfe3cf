// Split and merge of 50 generated 20-page inputs that share their fonts and image into
// one output, against qpdf --empty --pages on the same inputs in the same run. Counters:
// the processor times and peak memory of each child run, the output's size and, for our
// run, the sum of the input sizes (peak memory is compared with it). The inputs are made
// on first use by splmrg_bench_fixtures.py in SPLMRG_BENCH_DIR or a new folder below /tmp.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

constexpr int c_nInputs = 50;
constexpr int c_nPages = 20;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("SPLMRG_BENCH_DIR", "splmrg-bench");
    return s_dir;
}

std::vector<std::string> const& Inputs()
{
    static std::vector<std::string> const s_inputs = [] {
        std::vector<std::string> inputs;
        for (int i = 0; i < c_nInputs; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "/in-%02d.pdf", i);
            inputs.push_back(Folder() + name);
        }
        if (!Exists(inputs.back()))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/splmrg_bench_fixtures.py' '" + Folder() + "' " +
                std::to_string(c_nInputs) + " " + std::to_string(c_nPages));
        return inputs;
    }();
    return s_inputs;
}

long long FileSize(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Pages in the output, or -1.
long long OurMerge(int nOptions)
{
    CQuietHandler handler;
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(&handler));
    RUV::CObjectPtr<PDF::CSplMrgOutputDocument> const pOutput(new PDF::CSplMrgOutputDocument(pPlug.get()));
    std::string const out = Folder() + "/ours.pdf";
    std::remove(out.c_str());
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
    if (!pOutput->PDF::CDocument::Create(pStream, PDF::CTextString(), PDF::CTextString(), -1, 128, nullptr, nullptr,
                                         PDF::CString::Null, false))
        return -1;
    for (std::string const& path : Inputs()) {
        RUV::CObjectPtr<PDF::CSplMrgInputDocument> const pInput(new PDF::CSplMrgInputDocument(pPlug.get()));
        PDF::CByteStreamPtr const pIn(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        if (!pInput->Open(pIn.get(), nullptr, PDF::CTextString(), false, true))
            return -1;
        {
            PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), nOptions);
            if (!copier.CopyPages(1, 0))
                return -1;
        }
        // Closed before the output, as an assembler does.
        pInput->Close();
    }
    long long const nPages = pOutput->GetPageCount();
    return pOutput->Close() ? nPages : -1;
}

void Ours(benchmark::State& state)
{
    int const nOptions = static_cast<int>(state.range(0));
    // Made here, not in the timed child, whose static copy would die with it.
    Inputs();
    long long const nPages = TimedInChild(state, [nOptions] { return OurMerge(nOptions); });
    state.counters["pages"] = static_cast<double>(nPages);
    state.counters["out_KiB"] = static_cast<double>(FileSize(Folder() + "/ours.pdf")) / 1024.0;
    long long nInputs = 0;
    for (std::string const& path : Inputs())
        nInputs += FileSize(path);
    state.counters["inputs_KiB"] = static_cast<double>(nInputs) / 1024.0;
}

void Qpdf(benchmark::State& state)
{
    std::vector<std::string> args = {"qpdf", "--empty", "--pages"};
    for (std::string const& path : Inputs()) {
        args.push_back(path);
        args.push_back("1-z");
    }
    args.push_back("--");
    std::string const out = Folder() + "/qpdf.pdf";
    args.push_back(out);
    TimedInChild(state, [&] { return Exec(args); }, true);
    state.counters["out_KiB"] = static_cast<double>(FileSize(out)) / 1024.0;
}

} // namespace

// Links and annotations kept; with and without sharing identical fonts and images.
BENCHMARK(Ours)->Arg(0x0003)->Arg(0x0203)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Qpdf)->Unit(benchmark::kMillisecond)->Iterations(3);
