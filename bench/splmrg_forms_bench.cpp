// Split and merge of forms and structure: 100 generated inputs of 10 pages, each with
// 200 text fields of the same names and a structure tree of 2,000 elements, merged into
// one output with form fields and logical structure copied, against qpdf --empty --pages
// on the same inputs in the same run (qpdf keeps the fields of every input without
// merging them). Ours runs with renaming (every later input renames all 200 fields) and
// with merging (same names become one field with many widgets); the renaming run is also
// made over 25 and 50 inputs, so that peak_MiB shows how memory grows with the output.
// The inputs are made on first use by splmrg_forms_bench_fixtures.py in
// SPLMRG_FORMS_BENCH_DIR or a new folder below /tmp.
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

constexpr int c_nInputs = 100;
// Form fields, logical structure, links and annotations.
constexpr int c_nMerge = 0x0017;
constexpr int c_nRename = c_nMerge | 0x1000;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("SPLMRG_FORMS_BENCH_DIR", "splmrg-forms-bench");
    return s_dir;
}

std::vector<std::string> const& Inputs()
{
    static std::vector<std::string> const s_inputs = [] {
        std::vector<std::string> inputs;
        for (int i = 0; i < c_nInputs; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "/in-%03d.pdf", i);
            inputs.push_back(Folder() + name);
        }
        if (!Exists(inputs.back()))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/splmrg_forms_bench_fixtures.py' '" + Folder() + "' " +
                std::to_string(c_nInputs));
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
long long OurMerge(int nOptions, int nInputs)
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
    for (int i = 0; i < nInputs; ++i) {
        std::string const& path = Inputs()[i];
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
    int const nInputs = static_cast<int>(state.range(1));
    long long const nPages = TimedInChild(state, [nOptions, nInputs] { return OurMerge(nOptions, nInputs); });
    state.counters["pages"] = static_cast<double>(nPages);
    state.counters["out_KiB"] = static_cast<double>(FileSize(Folder() + "/ours.pdf")) / 1024.0;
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

BENCHMARK(Ours)
    ->Args({c_nRename, c_nInputs})
    ->Args({c_nMerge, c_nInputs})
    ->Args({c_nRename, 25})
    ->Args({c_nRename, 50})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(Qpdf)->Unit(benchmark::kMillisecond)->Iterations(3);
