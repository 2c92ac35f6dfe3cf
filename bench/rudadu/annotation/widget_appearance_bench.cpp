// Appearances of 10,000 text and choice widgets of a generated form of 100 pages
// (widget_appearance_bench_fixtures.py, made on first use in WIDGET_APPEARANCE_BENCH_DIR or
// a new folder below /tmp: single-line, number-formatted, multiline, comb and password
// text fields, combo and list boxes), against qpdf --generate-appearances on the same
// file, in the same run. qpdf reads the file, makes the appearances and writes a new
// file; ours is measured twice: making every normal appearance in memory (the new
// streams stay until the document closes), and the same with each widget and its new
// stream written at once into the revision appended to a copy of the file, so that one
// widget's stream is held at a time. Each run is a child process whose processor time
// and peak resident memory are the counters; ours also reports the appearances made and
// the largest appearance stream of the first page (its decoded bytes).
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace {

using namespace pdfbench;

constexpr int c_nWidgets = 10000;
char const* const c_aszRuns[] = {"in memory", "stored and written"};

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("WIDGET_APPEARANCE_BENCH_DIR", "widget-appearance-bench");
    return s_dir;
}

std::string const& Fixture()
{
    static std::string const s_path = [] {
        std::string const path = Folder() + "/widgets-" + std::to_string(c_nWidgets) + ".pdf";
        if (!Exists(path))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/annotation/widget_appearance_bench_fixtures.py' '" + path + "' " +
                std::to_string(c_nWidgets));
        return path;
    }();
    return s_path;
}

void CopyFile(std::string const& from, std::string const& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
}

// The decoded size of an appearance stream.
long long StreamBytes(PDF::CObjectPtr const& pForm)
{
    PDF::CByteStreamPtr const pData = pForm->GetDecodedStream();
    long long nBytes = 0;
    unsigned char buffer[4096];
    for (uint64_t n; pData.IsValid() && (n = pData->Read(buffer, sizeof buffer)) > 0;)
        nBytes += static_cast<long long>(n);
    return nBytes;
}

// Every widget's normal appearance made, page by page; with bWrite each widget is stored
// and the document, opened for an update, appends its revision. The appearances made
// times 10^6 plus the largest stream's decoded bytes, or -1 when the file does not open
// or the revision is not written.
long long MakeAppearances(std::string const& path, bool bWrite)
{
    PDF::InstallAnnotationClasses();
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(
        new RUV::CFileStream(path.c_str(), bWrite ? RUV::CFileStream::eReadWrite : RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), bWrite))
        return -1;
    long long nMade = 0;
    long long nLargest = 0;
    int const nPages = document.GetPageCount();
    for (int n = 1; n <= nPages; ++n) {
        PDF::CPage page = document.GetPage(n);
        int const nAnnots = page.GetAnnotCount();
        for (int i = 0; i < nAnnots; ++i) {
            PDF::CAnnotation* const p = page.GetAnnot(i);
            if (!p || !p->IsWidget())
                continue;
            p->CreateAppearance(PDF::eAnnotAPNormal, nullptr, false);
            PDF::CObjectPtr const pForm = p->GetAppearance(PDF::eAnnotAPNormal, nullptr);
            if (!RUV::IsObjectAddress(pForm.get()))
                continue;
            ++nMade;
            if (n == 1)
                nLargest = std::max(nLargest, StreamBytes(pForm));
            if (bWrite) {
                // Written at once, the stream's data leaves memory: one widget's stream
                // is held at a time.
                p->Store(&document);
                if (!pForm->Store(false))
                    return -1;
                pForm->Unload();
            }
        }
        page.Unload();
    }
    if (bWrite && !document.Close())
        return -1;
    if (!bWrite)
        document.Close();
    return nMade * 1000000 + nLargest;
}

void Ours(benchmark::State& state)
{
    bool const bWrite = state.range(0) != 0;
    std::string const& input = Fixture();
    std::string const copy = Folder() + "/ours-updated.pdf";
    state.SetLabel(c_aszRuns[state.range(0)]);
    long long const nResult = TimedInChild(
        state, [&] { return MakeAppearances(bWrite ? copy : input, bWrite); }, false,
        [&] {
            state.PauseTiming();
            if (bWrite)
                CopyFile(input, copy);
            state.ResumeTiming();
        });
    if (nResult < 0)
        return;
    state.counters["appearances"] = static_cast<double>(nResult / 1000000);
    state.counters["largest_stream_bytes"] = static_cast<double>(nResult % 1000000);
}

void QpdfGenerateAppearances(benchmark::State& state)
{
    std::string const& input = Fixture();
    std::string const output = Folder() + "/qpdf-generated.pdf";
    TimedInChild(state, [&] { return Exec({"qpdf", "--generate-appearances", input, output}); }, true);
}

BENCHMARK(Ours)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfGenerateAppearances)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
