// Document assembly through the C API against qpdf --empty --pages. 100 generated files
// of 20 pages each (text, paths, a shared image, links and outlines) are opened over path
// descriptors and appended with the default options into one output file, which is
// assembled and opened again; the peer writes the same pages into one file. Each run is
// a child process whose processor time is the counter to compare (the machine is shared,
// wall time is not).
#include "vorlex_sdk.h"

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

std::string Folder()
{
    static std::string const s_dir = [] {
        std::string const dir = BenchFolder("CAPI_ASSEMBLY_BENCH_DIR", "capi-assembly-bench");
        if (!Exists(dir + "/files/doc099.pdf"))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/c_api/capi_assembly_bench_fixtures.py' '" + dir + "'");
        return dir;
    }();
    return s_dir;
}

double FileBytes(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : -1;
}

std::vector<std::string> Files()
{
    std::vector<std::string> files;
    for (int i = 0; i < 100; ++i) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "/files/doc%03d.pdf", i);
        files.push_back(Folder() + sz);
    }
    return files;
}

void OursAssemble100x20(benchmark::State& state)
{
    std::vector<std::string> const files = Files();
    std::string const target = Folder() + "/ours.pdf";
    long long const nPages = TimedInChild(state, [&]() -> long long {
        Vorlex_Initialize();
        TVorlexSys_StreamDescriptor out{};
        if (!VorlexSys_PathStreamDescriptor_CreateA(&out, target.c_str(), 0))
            return -1;
        TVorlexDocumentAssembly_DocumentAssembler* const pAssembler =
            VorlexDocumentAssembly_DocumentAssembler_New(&out, nullptr, nullptr);
        if (!pAssembler)
            return -1;
        for (std::string const& path : files) {
            TVorlexSys_StreamDescriptor in{};
            if (!VorlexSys_PathStreamDescriptor_CreateA(&in, path.c_str(), 1))
                return -1;
            TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
            if (!pDocument ||
                !VorlexDocumentAssembly_DocumentAssembler_Append(pAssembler, pDocument, nullptr, nullptr, nullptr,
                                                                 nullptr))
                return -1;
            VorlexPdf_Document_Close(pDocument);
            VorlexSys_PathStreamDescriptor_Close(&in);
        }
        TVorlexPdf_Document* const pResult = VorlexDocumentAssembly_DocumentAssembler_Assemble(pAssembler);
        long long const n = pResult ? VorlexPdf_Document_GetPageCount(pResult) : -1;
        if (pResult)
            VorlexPdf_Document_Close(pResult);
        VorlexDocumentAssembly_DocumentAssembler_Close(pAssembler);
        VorlexSys_PathStreamDescriptor_Close(&out);
        Vorlex_Uninitialize();
        return n;
    });
    state.counters["pages"] = static_cast<double>(nPages);
    state.counters["bytes"] = static_cast<double>(FileBytes(target));
}

void QpdfAssemble100x20(benchmark::State& state)
{
    std::vector<std::string> const files = Files();
    std::string const target = Folder() + "/qpdf.pdf";
    std::vector<std::string> args = {"qpdf", "--empty", "--pages"};
    args.insert(args.end(), files.begin(), files.end());
    args.push_back("--");
    args.push_back(target);
    TimedInChild(state, [&] { return Exec(args); }, true);
    state.counters["pages"] = 2000;
    state.counters["bytes"] = static_cast<double>(FileBytes(target));
}

} // namespace

BENCHMARK(OursAssemble100x20)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(QpdfAssemble100x20)->Iterations(3)->Unit(benchmark::kMillisecond);
