// The obfuscation operation over a generated text document of 500 pages (embedded font,
// PDF/A-2b), made on first use by bench/c_api/obfuscate_bench_fixtures.py in
// OBFUSCATE_BENCH_DIR or a new folder below /tmp. Each run happens in a child process
// whose processor time and peak memory are the counters to compare (the machine is
// shared): VorlexObfuscation_Processor_ProcessDocument with text obfuscation on, the
// plain content-rewriting document copier on the same file, and mutool clean -s, which
// also parses and writes again every content stream.
#include "vorlex_sdk.h"

#include "optimization/pdfcopier.h"
#include "document/vorlex_c_impl.h"

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <cstdio>
#include <string>

namespace {

using namespace pdfbench;

constexpr int c_nPages = 500;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("OBFUSCATE_BENCH_DIR", "obfuscate-bench");
    return s_dir;
}

std::string const& Input()
{
    static std::string const s_path = [] {
        std::string const path = Folder() + "/text-" + std::to_string(c_nPages) + ".pdf";
        if (!Exists(path))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/c_api/obfuscate_bench_fixtures.py' '" + path + "' " +
                std::to_string(c_nPages));
        return path;
    }();
    return s_path;
}

void OursObfuscateText(benchmark::State& state)
{
    std::string const& path = Input();
    std::string const out = Folder() + "/obfuscated.pdf";
    TimedInChild(state, [&]() -> long long {
        TVorlexSys_StreamDescriptor in{};
        TVorlexSys_StreamDescriptor target{};
        if (!VorlexSys_PathStreamDescriptor_CreateA(&in, path.c_str(), 1) ||
            !VorlexSys_PathStreamDescriptor_CreateA(&target, out.c_str(), 0))
            return -1;
        TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
        TVorlexObfuscation_Processor* const pProcessor = VorlexObfuscation_Processor_New();
        TVorlexObfuscationProfiles_EBill* const pProfile = VorlexObfuscationProfiles_EBill_New();
        VorlexObfuscationProfiles_EBill_SetObfuscateText(pProfile, 1);
        TVorlexPdf_Document* const pResult = pDocument ? VorlexObfuscation_Processor_ProcessDocument(
                                                             pProcessor, pDocument, &target,
                                                             reinterpret_cast<TVorlexObfuscationProfiles_Profile*>(
                                                                 pProfile),
                                                             nullptr)
                                                       : nullptr;
        int const nPages = pResult ? VorlexPdf_Document_GetPageCount(pResult) : -1;
        if (pResult)
            VorlexPdf_Document_Close(pResult);
        Vorlex_Release(pProfile);
        Vorlex_Release(pProcessor);
        if (pDocument)
            VorlexPdf_Document_Close(pDocument);
        VorlexSys_PathStreamDescriptor_Close(&target);
        VorlexSys_PathStreamDescriptor_Close(&in);
        return nPages;
    });
}

void OursDocumentCopier(benchmark::State& state)
{
    std::string const& path = Input();
    std::string const out = Folder() + "/copied.pdf";
    TimedInChild(state, [&]() -> long long {
        CQuietHandler handler;
        PDF::CDocumentCopier copier(&handler);
        RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        if (!copier.Open(pInput.get(), PDF::CTextString()))
            return -1;
        std::remove(out.c_str());
        PDF::CByteStreamPtr const pOutput(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
        PDF::CTextString password;
        bool const bSaved = copier.SaveAs(pOutput, RUV::CObjectPtr<TVorlexPdf_Encryption>(), password);
        int const nPages = copier.GetInputDocument()->GetPageCount();
        copier.Close();
        return bSaved ? nPages : -1;
    });
}

void MutoolCleanSanitize(benchmark::State& state)
{
    std::string const& path = Input();
    std::string const out = Folder() + "/mutool.pdf";
    TimedInChild(state, [&] { return Exec({"mutool", "clean", "-s", path, out}); }, true);
}

} // namespace

BENCHMARK(OursObfuscateText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(OursDocumentCopier)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MutoolCleanSanitize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
