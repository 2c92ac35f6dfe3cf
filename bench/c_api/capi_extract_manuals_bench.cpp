// Text extraction through the C API in document order against pdftotext -raw on the
// largest manuals of texlive-latex-base-doc (source2e.pdf, encguide.pdf and ltnews.pdf by
// size, lthooks-code.pdf by pages after them) and of the tests' fixed sample of it
// (ltshipout-doc.pdf, ltnews36.pdf and usrguide.pdf by size, clsguide.pdf by pages), each
// opened over a path descriptor and written into a file. Each run is a child process whose processor time and peak resident
// memory are the counters; a manual that is not installed skips its two runs.
#include "vorlex_sdk.h"

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <clocale>
#include <string>

namespace {

using namespace pdfbench;

std::string const c_folder = "/usr/share/doc/texlive-doc/latex/base/";

std::string Output(std::string const& name, char const* szWho)
{
    static std::string const s_dir = BenchFolder("TEXTEXTRACT_BENCH_DIR", "textextract-manuals");
    return s_dir + "/" + name + "." + szWho + ".txt";
}

// The bytes of text written, or -1.
long long Extract(std::string const& path, std::string const& out)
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
        if (VorlexExtraction_Extractor_ExtractText(pExtractor, pDocument, &text, nullptr, nullptr, nullptr))
            nBytes = text.pfGetLength(text.pHandle);
        Vorlex_Release(pExtractor);
        VorlexPdf_Document_Close(pDocument);
    }
    VorlexSys_PathStreamDescriptor_Close(&text);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return nBytes;
}

bool Present(benchmark::State& state, std::string const& path)
{
    if (Exists(path))
        return true;
    state.SkipWithError((path + " is not installed (texlive-latex-base-doc)").c_str());
    return false;
}

void Ours(benchmark::State& state, char const* szName)
{
    std::string const path = c_folder + szName;
    if (!Present(state, path))
        return;
    long long const n = TimedInChild(state, [&] { return Extract(path, Output(szName, "ours")); });
    if (n >= 0)
        state.counters["bytes"] = static_cast<double>(n);
}

void PdftotextRaw(benchmark::State& state, char const* szName)
{
    std::string const path = c_folder + szName;
    if (!Present(state, path))
        return;
    TimedInChild(state, [&] { return Exec({"pdftotext", "-raw", path, Output(szName, "pdftotext")}); }, true);
}

} // namespace

BENCHMARK_CAPTURE(Ours, source2e, "source2e.pdf")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(PdftotextRaw, source2e, "source2e.pdf")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Ours, encguide, "encguide.pdf")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(PdftotextRaw, encguide, "encguide.pdf")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Ours, ltnews, "ltnews.pdf")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(PdftotextRaw, ltnews, "ltnews.pdf")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Ours, lthooks_code, "lthooks-code.pdf")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(PdftotextRaw, lthooks_code, "lthooks-code.pdf")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Ours, ltshipout_doc, "ltshipout-doc.pdf")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(PdftotextRaw, ltshipout_doc, "ltshipout-doc.pdf")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Ours, ltnews36, "ltnews36.pdf")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(PdftotextRaw, ltnews36, "ltnews36.pdf")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Ours, usrguide, "usrguide.pdf")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(PdftotextRaw, usrguide, "usrguide.pdf")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Ours, clsguide, "clsguide.pdf")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(PdftotextRaw, clsguide, "clsguide.pdf")->Unit(benchmark::kMillisecond)->Iterations(5);
