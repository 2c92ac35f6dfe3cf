// The content stream writer over 10,000 pages of text and vector content, a million
// operators in all: paths with pending closes and clips, device colours, state changes,
// and text objects with fonts, positions, strings and TJ arrays. Each page goes to its
// own memory stream, so memory stays flat in the number of pages. Reported: pages
// (streams) per second, operators per second, content bytes per page and, run in a
// child process, the peak memory; against reportlab's canvas writing the same pages
// (contentgen_bench_peer.py, run by Debian's /usr/bin/python3) in the same run.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfcontentgen.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

// One page: 138 operators (a pending h and W are folded into other calls).
void WritePage(PDF::CContentGenerator& g, int nPage, std::vector<PDF::CContentOperand> const& tj,
              PDF::CString const& text)
{
    double const s = nPage % 97 * 0.01;
    double const rgb[3] = {0.2 + s, 0.4, 0.6 - s / 2};
    double const gray = 0.5 + s / 3;
    for (int i = 0; i < 6; ++i) {
        g.Save();
        g.SetColorSpaceAndColor(DOC::CColorSpace::eDeviceRGB, rgb, false);
        g.SetColorSpaceAndColor(DOC::CColorSpace::eDeviceGray, &gray, true);
        g.LineWidth(0.5 + i * 0.25);
        g.Move(10 + i * 3.5, 20 + s);
        g.Line(200.25 + i, 20 + s);
        g.Curve(210.5, 30, 220, 40 + i, 230.125, 50);
        g.Line(10 + i * 3.5, 300);
        g.CloseSubpath();
        g.StrokeAndFillPath();
        g.Rectangle(50, 50 + i * 10, 100.5, 8.25);
        g.SetClipPath();
        g.EndNoPaintPath();
        g.Restore();
    }
    g.BeginText();
    g.Font("F1", 10 + nPage % 3);
    g.TextLeading(12.5);
    g.CharacterSpacing(0.1);
    for (int i = 0; i < 13; ++i) {
        g.MoveToNextLine(0, -12.5);
        g.ShowText(text);
        double const fill[3] = {s, 0.25, 0.75 - i * 0.01};
        g.SetColorSpaceAndColor(DOC::CColorSpace::eDeviceRGB, fill, false);
        g.ShowTextWithAdjustment(tj.data(), static_cast<int>(tj.size()));
    }
    g.Font("F2", 9);
    g.TextMatrix(PDF::CTransformMatrix(0.866, 0.5, -0.5, 0.866, 300 + s, 400));
    g.ShowText(text);
    g.EndText();
}

// The operators of one page: its line feeds.
int64_t OperatorsPerPage(std::vector<PDF::CContentOperand> const& tj, PDF::CString const& text)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    PDF::CContentGenerator g(pOut.get());
    WritePage(g, 1, tj, text);
    g.EndStream();
    pOut->Seek(0);
    int64_t n = 0;
    unsigned char b[4096];
    for (uint64_t nRead; (nRead = pOut->Read(b, sizeof b)) > 0;)
        for (uint64_t i = 0; i < nRead; ++i)
            n += b[i] == '\n' ? 1 : 0;
    return n;
}

std::vector<PDF::CContentOperand> MakeArray()
{
    std::vector<PDF::CContentOperand> tj(7);
    for (size_t i = 0; i < tj.size(); ++i) {
        if (i % 2 == 0) {
            tj[i].m_iKind = PDF::CScanner::eTokenString;
            tj[i].m_String = PDF::CString("Word");
        } else {
            tj[i] = PDF::CContentOperand(-120.0 - static_cast<double>(i));
        }
    }
    return tj;
}

char const* const kText = "The quick brown fox jumps over the lazy dog (1234567890)";

// Writes the pages; returns the content bytes.
long long WritePages(int nPages)
{
    std::vector<PDF::CContentOperand> const tj = MakeArray();
    PDF::CString const text(kText);
    long long nBytes = 0;
    for (int nPage = 0; nPage < nPages; ++nPage) {
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        PDF::CContentGenerator g(pOut.get());
        WritePage(g, nPage, tj, text);
        g.EndStream();
        nBytes += pOut->GetLength();
    }
    return nBytes;
}

void Rates(benchmark::State& state, int nPages, double dBytes)
{
    double const n = static_cast<double>(state.iterations()) * nPages;
    state.counters["streams/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["bytes/page"] = dBytes / nPages;
}

// In this process: the writing speed alone.
void WriteContentStreams(benchmark::State& state)
{
    int const nPages = static_cast<int>(state.range(0));
    int64_t const nPerPage = OperatorsPerPage(MakeArray(), PDF::CString(kText));
    long long nBytes = 0;
    for (auto _ : state)
        nBytes = WritePages(nPages);
    Rates(state, nPages, static_cast<double>(nBytes));
    state.counters["operators/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * nPages * static_cast<double>(nPerPage), benchmark::Counter::kIsRate);
    state.counters["operators/page"] = static_cast<double>(nPerPage);
}

// In a child process, for the peak memory: flat in the number of pages.
void WriteContentStreamsChild(benchmark::State& state)
{
    int const nPages = static_cast<int>(state.range(0));
    InChild(state, [nPages] { return WritePages(nPages); }, "bytes");
    Rates(state, nPages, state.counters["bytes"]);
}

// The peer: the same pages through reportlab's canvas (Debian's python3).
void ReportlabCanvas(benchmark::State& state)
{
    int const nPages = static_cast<int>(state.range(0));
    double dBytes = 0;
    if (PythonPeer(state, "rudadu/content/contentgen_bench_peer.py", "reportlab", std::to_string(nPages), dBytes))
        Rates(state, nPages, dBytes);
}

} // namespace

BENCHMARK(WriteContentStreams)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(WriteContentStreamsChild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ReportlabCanvas)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
