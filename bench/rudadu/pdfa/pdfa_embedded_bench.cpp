// The PDF/A validator over embedded files (pdfa_embedded_bench_fixtures.py): a PDF/A-2b
// container holding 200 embedded PDF/A-2b files, each validated by a nested validator,
// against pdfdetach -saveall followed by qpdf --check of the container and of every file
// it saved; and a container whose one attachment decodes from 2 MB to 2 GB (a PDF header
// and zeros), refused at the copy limit in memory, against qpdf --check of the same file.
// The files are made on first use in PDFA_BENCH_DIR or a new folder below /tmp. Each run
// happens in a child process that reports its processor times and peak memory.
#include <rudadu/pdfa/pdfvalidator.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <string>

namespace {

using namespace pdfbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFA_BENCH_DIR", "pdfa-embedded-bench");
    return s_dir;
}

std::string FileOf(int nFiles)
{
    return GeneratedFile(Folder(), "embedded", "rudadu/pdfa/pdfa_embedded_bench_fixtures.py", nFiles);
}

// The records made, or -1 when the validation did not run to its end.
long long Validate(std::string const& path, bool bNoTempFiles)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    PDF::CValidator validator(&document);
    validator.SetNoTempFiles(bNoTempFiles);
    if (!validator.Open(pInput.get(), PDF::CTextString(), ePDFA2b) || !validator.Validate())
        return -1;
    long long const nRecords = validator.GetObserver().GetCount();
    validator.Close();
    return nRecords;
}

void ValidateEmbedded(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    bool const bMemory = state.range(1) != 0;
    state.counters["records"] =
        static_cast<double>(TimedInChild(state, [&path, bMemory] { return Validate(path, bMemory); }));
}

void DetachAndCheck(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/detached";
    std::string const script = "rm -rf '" + out + "' && mkdir -p '" + out + "' && qpdf --check '" + path +
                               "' && pdfdetach -saveall -o '" + out + "' '" + path + "' && for f in '" + out +
                               "'/*; do qpdf --check \"$f\" || exit 1; done";
    TimedInChild(state, [&script] { return Exec({"sh", "-c", script}); }, true);
}

void ValidateBomb(benchmark::State& state)
{
    std::string const path = FileOf(0);
    state.counters["records"] = static_cast<double>(TimedInChild(state, [&path] { return Validate(path, true); }));
}

void QpdfCheckBomb(benchmark::State& state)
{
    std::string const path = FileOf(0);
    TimedInChild(state, [&path] { return Exec({"qpdf", "--check", path}); }, true);
}

BENCHMARK(ValidateEmbedded)->Args({200, 1})->Args({200, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(DetachAndCheck)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ValidateBomb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfCheckBomb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
