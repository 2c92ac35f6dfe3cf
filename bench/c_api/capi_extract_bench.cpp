// Text extraction through the C API: VorlexExtraction_Extractor_ExtractText of every page
// of the generated 2,000-page document of textextract_bench (textextract_bench_fixtures.py,
// made on first use in TEXTEXTRACT_BENCH_DIR or a new folder below /tmp), opened over a path
// descriptor and written into a file through a path descriptor, in document order and in
// the monospace layout, against pdftotext -raw and pdftotext -layout in the same run. Each
// run is a child process whose processor time and peak resident memory are the counters.
#include "vorlex_sdk.h"

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <clocale>
#include <string>

namespace {

using namespace pdfbench;

constexpr int c_nPages = 2000;

std::string Folder()
{
    static std::string const s_dir = BenchFolder("TEXTEXTRACT_BENCH_DIR", "textextract-bench");
    return s_dir;
}

std::string Document()
{
    return GeneratedFile(Folder(), "text", "rudadu/content/textextract_bench_fixtures.py", c_nPages);
}

// The bytes of text written, or -1.
long long Extract(std::string const& path, std::string const& out, int iFormat)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    Vorlex_Initialize();
    TVorlexSys_StreamDescriptor in{};
    TVorlexSys_StreamDescriptor text{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&in, path.c_str(), 1) ||
        !VorlexSys_PathStreamDescriptor_CreateA(&text, out.c_str(), 0))
        return -1;
    long long nBytes = -1;
    if (TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr)) {
        TVorlexExtraction_Extractor* const pExtractor = VorlexExtraction_Extractor_New();
        TVorlexExtraction_TextOptions* const pOptions = VorlexExtraction_TextOptions_New();
        VorlexExtraction_TextOptions_SetExtractionFormat(pOptions, iFormat);
        if (VorlexExtraction_Extractor_ExtractText(pExtractor, pDocument, &text, pOptions, nullptr, nullptr))
            nBytes = text.pfGetLength(text.pHandle);
        Vorlex_Release(pOptions);
        Vorlex_Release(pExtractor);
        VorlexPdf_Document_Close(pDocument);
    }
    VorlexSys_PathStreamDescriptor_Close(&text);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return nBytes;
}

void Ours(benchmark::State& state, int iFormat)
{
    std::string const path = Document();
    std::string const out = Folder() + "/capi-" + std::to_string(iFormat) + ".txt";
    long long const n = TimedInChild(state, [&] { return Extract(path, out, iFormat); });
    if (n >= 0)
        state.counters["bytes"] = static_cast<double>(n);
}

void Pdftotext(benchmark::State& state, char const* szMode)
{
    std::string const path = Document();
    std::string const out = Folder() + "/capi-pdftotext" + szMode + ".txt";
    TimedInChild(state, [&] { return Exec({"pdftotext", szMode, path, out}); }, true);
}

void CApiExtractDocumentOrder(benchmark::State& state)
{
    Ours(state, eVorlexExtraction_TextExtractionFormat_DocumentOrder);
}

void PdftotextRaw(benchmark::State& state)
{
    Pdftotext(state, "-raw");
}

void CApiExtractMonospace(benchmark::State& state)
{
    Ours(state, eVorlexExtraction_TextExtractionFormat_Monospace);
}

void PdftotextLayout(benchmark::State& state)
{
    Pdftotext(state, "-layout");
}

} // namespace

BENCHMARK(CApiExtractDocumentOrder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PdftotextRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CApiExtractMonospace)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PdftotextLayout)->Unit(benchmark::kMillisecond)->Iterations(3);
