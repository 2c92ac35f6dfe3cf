// PDF documents through the C API against pikepdf. 1,000 generated files (1 to 8 pages,
// Info and XMP metadata, some encrypted, linearized or with signature fields) are each
// opened over a path descriptor, asked every property, the metadata texts and dates and
// the signature field list, and closed; the peer opens them in one pikepdf process and
// reads the same. Then the last revision of a 100 MB file is written out with
// VorlexPdf_Revision_Write against copying the file with the same buffer-sized reads and
// writes. Each run is a child process whose processor time is the counter to compare
// (the machine is shared, wall time is not); the write also reports its wall time.
#include "vorlex_sdk.h"
#include "document/vorlex_c_impl.h"

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

std::string Folder()
{
    static std::string const s_dir = [] {
        std::string const dir = BenchFolder("CAPI_OPEN_BENCH_DIR", "capi-open-bench");
        if (!Exists(dir + "/big.pdf"))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/c_api/capi_open_bench_fixtures.py' '" + dir + "'");
        return dir;
    }();
    return s_dir;
}

std::vector<std::string> Files()
{
    std::vector<std::string> files;
    for (int i = 0; i < 1000; ++i) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "/files/doc%04d.pdf", i);
        files.push_back(Folder() + sz);
    }
    return files;
}

// Everything a caller asks of one opened document; the number of answers.
long long AskAll(TVorlexPdf_Document* pDocument)
{
    long long n = 0;
    TVorlexPdf_Conformance conformance = 0;
    n += VorlexPdf_Document_GetConformance(pDocument, &conformance);
    n += VorlexPdf_Document_GetPageCount(pDocument) > 0;
    TVorlexPdf_Permission permissions = 0;
    n += VorlexPdf_Document_GetPermissions(pDocument, &permissions);
    n += VorlexPdf_Document_IsLinearized(pDocument);
    n += VorlexPdf_Document_GetXfa(pDocument);
    if (TVorlexPdf_Metadata* const pMetadata = VorlexPdf_Document_GetMetadata(pDocument)) {
        TVorlex_Char16 w[256];
        for (auto get : {VorlexPdf_Metadata_GetTitleW, VorlexPdf_Metadata_GetAuthorW, VorlexPdf_Metadata_GetSubjectW,
                         VorlexPdf_Metadata_GetKeywordsW, VorlexPdf_Metadata_GetCreatorW,
                         VorlexPdf_Metadata_GetProducerW})
            n += get(pMetadata, w, 256) > 0;
        TVorlexSys_Date date;
        n += VorlexPdf_Metadata_GetCreationDate(pMetadata, &date);
        n += VorlexPdf_Metadata_GetModificationDate(pMetadata, &date);
        Vorlex_Release(pMetadata);
    }
    if (TVorlexPdf_SignatureFieldList* const pList = VorlexPdf_Document_GetSignatureFields(pDocument)) {
        int const nCount = VorlexPdf_SignatureFieldList_GetCount(pList);
        for (int i = 0; i < nCount; ++i) {
            TVorlexPdf_SignatureField* const pField = VorlexPdf_SignatureFieldList_Get(pList, i);
            TVorlex_Char16 w[256];
            n += VorlexPdf_SignatureField_GetFieldNameW(pField, w, 256) > 0;
            n += VorlexPdf_SignatureField_GetType(pField);
            Vorlex_Release(pField);
        }
        Vorlex_Release(pList);
    }
    return n;
}

void OursOpen1000(benchmark::State& state)
{
    std::vector<std::string> const files = Files();
    long long const nAnswers = TimedInChild(state, [&]() -> long long {
        Vorlex_Initialize();
        long long n = 0;
        for (std::string const& path : files) {
            TVorlexSys_StreamDescriptor desc{};
            if (!VorlexSys_PathStreamDescriptor_CreateA(&desc, path.c_str(), 1))
                return -1;
            TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&desc, nullptr);
            if (!pDocument)
                return -1;
            n += AskAll(pDocument);
            VorlexPdf_Document_Close(pDocument);
            VorlexSys_PathStreamDescriptor_Close(&desc);
        }
        Vorlex_Uninitialize();
        return n;
    });
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["answers"] = static_cast<double>(nAnswers);
}

void PikepdfOpen1000(benchmark::State& state)
{
    if (Run("/usr/bin/python3 -c 'import pikepdf' 2>/dev/null && echo ok").rfind("ok", 0) != 0) {
        state.SkipWithError("python3-pikepdf is not installed");
        return;
    }
    std::string const script = SourceRoot() + "/bench/c_api/capi_open_bench_peer.py";
    std::string const folder = Folder() + "/files";
    TimedInChild(state, [&] { return Exec({"/usr/bin/python3", script, folder}); }, true);
    state.counters["files"] = 1000;
}

// The revision write: microseconds of the write alone, in the child.
void OursRevisionWrite100MB(benchmark::State& state)
{
    std::string const source = Folder() + "/big.pdf";
    std::string const target = Folder() + "/revision.pdf";
    long long const nMicros = TimedInChild(state, [&]() -> long long {
        TVorlexSys_StreamDescriptor in{};
        TVorlexSys_StreamDescriptor out{};
        if (!VorlexSys_PathStreamDescriptor_CreateA(&in, source.c_str(), 1) ||
            !VorlexSys_PathStreamDescriptor_CreateA(&out, target.c_str(), 0))
            return -1;
        TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
        if (!pDocument)
            return -1;
        int const nLast = pDocument->GetInputDocument()->GetFile()->GetRevisionCount() - 1;
        RUV::CObjectPtr<TVorlexPdf_Revision> const pRevision(new TVorlexPdf_Revision(pDocument, nLast));
        auto const start = std::chrono::steady_clock::now();
        int const bWritten = VorlexPdf_Revision_Write(pRevision.get(), &out);
        auto const end = std::chrono::steady_clock::now();
        VorlexPdf_Document_Close(pDocument);
        VorlexSys_PathStreamDescriptor_Close(&out);
        VorlexSys_PathStreamDescriptor_Close(&in);
        if (!bWritten)
            return -1;
        return std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
    });
    state.counters["write_ms"] = static_cast<double>(nMicros) / 1e3;
}

// Copying the same file with reads and writes of 64 KiB, as the stream copy does.
void CopyFile100MB(benchmark::State& state)
{
    std::string const source = Folder() + "/big.pdf";
    std::string const target = Folder() + "/copy.pdf";
    long long const nMicros = TimedInChild(state, [&]() -> long long {
        FILE* pIn = std::fopen(source.c_str(), "rb");
        FILE* pOut = std::fopen(target.c_str(), "wb");
        if (!pIn || !pOut)
            return -1;
        std::vector<char> buffer(64 * 1024);
        auto const start = std::chrono::steady_clock::now();
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pIn)) > 0) {
            if (std::fwrite(buffer.data(), 1, n, pOut) != n)
                return -1;
        }
        std::fflush(pOut);
        auto const end = std::chrono::steady_clock::now();
        std::fclose(pIn);
        std::fclose(pOut);
        return std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
    });
    state.counters["write_ms"] = static_cast<double>(nMicros) / 1e3;
}

} // namespace

BENCHMARK(OursOpen1000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(PikepdfOpen1000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(OursRevisionWrite100MB)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyFile100MB)->Iterations(3)->Unit(benchmark::kMillisecond);
