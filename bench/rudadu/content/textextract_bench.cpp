// Plain-text extraction of a generated 2,000-page text document (textextract_bench_fixtures.py,
// made on first use in TEXTEXTRACT_BENCH_DIR or a new folder below /tmp): the text of
// every page written to a file in document order and in the monospace layout, against
// pdftotext -raw and pdftotext -layout in the same run. Each run is a child process whose
// processor time and peak resident memory are the counters; the monospace layout holds
// the runs of one page at a time, so its peak stays near the document-order one.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/extract/pdftextextract.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvtextstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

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
long long Extract(std::string const& path, std::string const& out, int nMode)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return -1;
    RUV::CObjectPtr<RUV::CFileStream> const pFile(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
    {
        RUV::CObjectPtr<RUV::CTextOutputStream> const pText(new RUV::CTextOutputStream(
            pFile.get(), RUV::CTextStream::eEncodingUTF8, false, RUV::CTextStream::eLineEndingLF));
        PDF::CTextExtractTraverser traverser(&document, pText);
        traverser.SetPageRange(1, c_nPages);
        traverser.SetMode(nMode);
        traverser.Traverse();
    }
    return pFile->GetLength();
}

void Ours(benchmark::State& state, int nMode)
{
    std::string const path = Document();
    std::string const out = Folder() + "/ours-" + std::to_string(nMode) + ".txt";
    long long const n = TimedInChild(state, [&] { return Extract(path, out, nMode); });
    if (n >= 0)
        state.counters["bytes"] = static_cast<double>(n);
}

void Pdftotext(benchmark::State& state, char const* szMode)
{
    std::string const path = Document();
    std::string const out = Folder() + "/pdftotext" + szMode + ".txt";
    TimedInChild(state, [&] { return Exec({"pdftotext", szMode, path, out}); }, true);
}

void OursDocumentOrder(benchmark::State& state)
{
    Ours(state, PDF::CTextExtractTraverser::eModeDocumentOrder);
}

void PdftotextRaw(benchmark::State& state)
{
    Pdftotext(state, "-raw");
}

void OursMonospace(benchmark::State& state)
{
    Ours(state, PDF::CTextExtractTraverser::eModeMonospace);
}

void PdftotextLayout(benchmark::State& state)
{
    Pdftotext(state, "-layout");
}

} // namespace

BENCHMARK(OursDocumentOrder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PdftotextRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OursMonospace)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PdftotextLayout)->Unit(benchmark::kMillisecond)->Iterations(3);
