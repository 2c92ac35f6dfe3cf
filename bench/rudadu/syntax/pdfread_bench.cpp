// Opening a 200,000-object file and reading every object (and the decoded data of every
// stream), with classic cross-references, with object streams, and a damaged copy that
// must be rebuilt by scanning; against qpdf --check on the same files. Each run happens
// in a child process, so that the peak resident memory (ru_maxrss) of that run alone is
// reported next to its time.
//
// The files are made on first use with rudadu/tests/syntax/read/pdfread_fixtures.py (2,000 pages of
// one content stream and 97 annotations each) and qpdf, in PDFREAD_BENCH_DIR or a new
// folder below /tmp.
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace pdfbench;

// The folder with big.pdf, big-objstm.pdf and big-damaged.pdf.
std::string const& Files()
{
    static std::string const s_dir = [] {
        std::string const dir = ReadFixtureFolder();
        std::string const script = FixtureScript();
        if (!Exists(dir + "/big-objstm.pdf"))
            Run("qpdf --object-streams=generate '" + dir + "/big.pdf' '" + dir + "/big-objstm.pdf'");
        if (!Exists(dir + "/big-damaged.pdf"))
            Run("python3 '" + script + "' damage wrong-startxref '" + dir + "/big.pdf' '" + dir + "/big-damaged.pdf'");
        return dir;
    }();
    return s_dir;
}

std::string FileOf(int nKind)
{
    static char const* const s_names[] = {"big.pdf", "big-objstm.pdf", "big-damaged.pdf"};
    return Files() + "/" + s_names[nKind];
}

// Opens the file and reads every object and every stream's decoded data; the count of
// objects read, or -1 when the file does not open.
long long ReadEverything(std::string const& path)
{
    CQuietHandler handler;
    PDF::CFile file(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!file.Open(pInput.get(), false))
        return -1;
    PDF::CXRefTable& table = file.GetXRefTable();
    long long nObjects = 0;
    unsigned char buffer[16384];
    for (int n = table.GetNextEntryNumber(1); n < table.GetCount(); n = table.GetNextEntryNumber(n + 1)) {
        PDF::CXRefTable::CEntry const& entry = table.GetEntry(n);
        if (entry.m_type == PDF::CXRefTable::eFree)
            continue;
        PDF::CObjectPtr const pObject =
            file.GetObject(n, entry.m_type == PDF::CXRefTable::eInUse ? entry.m_nGeneration : 0);
        if (!RUV::IsObjectAddress(pObject->GetValueObject().get()))
            continue;
        ++nObjects;
        if (pObject->IsStream()) {
            PDF::CByteStreamPtr const pData = pObject->GetDecodedStream();
            while (pData.IsValid() && pData->Read(buffer, sizeof buffer) > 0) {
            }
        }
        pObject->Unload();
    }
    file.Close();
    return nObjects;
}

void ReadAll(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    long peak = 0;
    long long nObjects = 0;
    double dSystem = 0, dUser = 0;
    for (auto _ : state) {
        struct rusage usage {};
        peak = ChildPeak([&path] { return ReadEverything(path); }, &nObjects, &usage);
        dSystem += SystemMs(usage);
        dUser += UserMs(usage);
    }
    state.counters["objects"] = static_cast<double>(nObjects);
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["sys_ms"] = dSystem / static_cast<double>(state.iterations());
    state.counters["user_ms"] = dUser / static_cast<double>(state.iterations());
}

void QpdfCheck(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    long peak = 0;
    double dSystem = 0, dUser = 0;
    for (auto _ : state) {
        struct rusage usage {};
        peak = ChildPeak(
            [&path] {
                int const nNull = open("/dev/null", O_WRONLY);
                dup2(nNull, 1);
                dup2(nNull, 2);
                execlp("qpdf", "qpdf", "--check", path.c_str(), static_cast<char*>(nullptr));
                return -1LL;
            },
            nullptr, &usage);
        dSystem += SystemMs(usage);
        dUser += UserMs(usage);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["sys_ms"] = dSystem / static_cast<double>(state.iterations());
    state.counters["user_ms"] = dUser / static_cast<double>(state.iterations());
}

// 0 classic table, 1 object streams, 2 damaged (rebuilt by scanning).
BENCHMARK(ReadAll)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfCheck)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
