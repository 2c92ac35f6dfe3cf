// Opening a document over the 200,000-object file of the reading benchmark and closing
// it again (header, cross-reference sections, catalog, page count, compliance from the
// XMP or the version), against pdfinfo on the same file. Each run happens in a child
// process, so that the peak resident memory of that run alone is reported beside its
// time.
//
// The file is made on first use with rudadu/tests/syntax/read/pdfread_fixtures.py (2,000 pages of
// one content stream and 97 annotations each), in PDFREAD_BENCH_DIR or a new folder
// below /tmp, as the reading benchmark makes it.
#include <rudadu/document/pdfdoc.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

using namespace pdfbench;

std::string const& File()
{
    static std::string const s_path = ReadFixtureFolder() + "/big.pdf";
    return s_path;
}

// Opens and closes the document; its page count, or -1 when it does not open.
long long OpenAndClose(std::string const& path)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return -1;
    long long const nPages = document.GetPageCount();
    document.GetCompliance();
    document.Close();
    return nPages;
}

void DocumentOpenClose(benchmark::State& state)
{
    std::string const path = File();
    long peak = 0;
    long long nPages = 0;
    for (auto _ : state)
        peak = ChildPeak([&path] { return OpenAndClose(path); }, &nPages);
    state.counters["pages"] = static_cast<double>(nPages);
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

void Pdfinfo(benchmark::State& state)
{
    std::string const path = File();
    long peak = 0;
    for (auto _ : state) {
        peak = ChildPeak(
            [&path] {
                int const nNull = open("/dev/null", O_WRONLY);
                dup2(nNull, 1);
                dup2(nNull, 2);
                execlp("pdfinfo", "pdfinfo", path.c_str(), static_cast<char*>(nullptr));
                return -1LL;
            },
            nullptr);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

BENCHMARK(DocumentOpenClose)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Pdfinfo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
