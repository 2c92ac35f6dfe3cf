// Content parsing of a text-and-vector file of 2,000 pages (and one of 200, to show the
// peak memory does not grow with the pages), made on first use by
// rudadu/tests/content/pdfcontent_fixtures.py in PDFCONTENT_BENCH_DIR or a new folder below
// /tmp. Each run happens in a child process that reports its peak memory, against the
// peers in the same run:
//   - every page parsed with the base callbacks, against mutool trace (output
//     discarded) and qpdf --qdf;
//   - the costly shapes of rudadu/tests/content/pdfcontentcost_fixtures.py (a million
//     nested BT, BDC, BMC or BX; a chain of 60 forms each painting the next four times;
//     a progressive JPEG drawn 40 times; ten ICC-based spaces of one CMYK profile), page 1
//     parsed with the base callbacks and asked for colour, against mutool draw (the
//     chain against mutool info, since drawing it paints 4^59 forms).
#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <string>

namespace {

using namespace pdfbench;

std::string FileOf(int nPages)
{
    static std::string const s_dir = BenchFolder("PDFCONTENT_BENCH_DIR", "pdfcontent-bench");
    std::string const path = s_dir + "/content-" + std::to_string(nPages) + ".pdf";
    if (!Exists(path)) {
        Run("/usr/bin/python3 '" PDFCONTENT_FIXTURES "' bench '" + path + "' " + std::to_string(nPages));
    }
    return path;
}

void ParseEveryPage(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChild(state, [&path]() -> long long {
        CQuietHandler handler;
        PDF::CDocument document(&handler);
        PDF::CByteStreamPtr const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        if (!document.Open(pInput.get(), PDF::CTextString(), false))
            return -1;
        long long nParsed = 0;
        int const nPages = document.GetPageCount();
        for (int i = 1; i <= nPages; ++i) {
            PDF::CPage page = document.GetPage(i);
            PDF::CByteStreamPtr const pContent = page.GetContent();
            PDF::CRect box;
            page.GetMediaBox(box);
            PDF::CContentParser parser(&document, pContent.get(), box, page.GetRotate());
            PDF::CParserContext context(&document, page.GetResources());
            nParsed += parser.ParseContent(&context, false) ? 1 : 0;
            page.Unload();
        }
        document.Close();
        return nParsed;
    });
}

void MutoolTrace(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChild(state, [&path] { return Exec({"mutool", "trace", path}); });
}

void QpdfQdf(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = path + ".qdf.pdf";
    InChild(state, [&path, &out] { return Exec({"qpdf", "--qdf", path, out}); });
}

// The costly shape named by the argument, made on first use.
std::string CostFile(int iCase)
{
    static std::string const s_dir = BenchFolder("PDFCONTENT_BENCH_DIR", "pdfcontent-bench");
    static char const* const s_args[] = {"nested {} BT 1000000",  "nested {} BDC 1000000", "nested {} BMC 1000000",
                                         "nested {} BX 1000000",  "formchain {} 60",       "images {} 40",
                                         "icc {} 10 /usr/share/color/icc/ghostscript/default_cmyk.icc"};
    std::string args = s_args[iCase];
    std::string const path = s_dir + "/cost-" + std::to_string(iCase) + ".pdf";
    args.replace(args.find("{}"), 2, "'" + path + "'");
    if (!Exists(path))
        Run("/usr/bin/python3 '" PDFCONTENTCOST_FIXTURES "' " + args);
    return path;
}

void CostParse(benchmark::State& state)
{
    std::string const path = CostFile(static_cast<int>(state.range(0)));
    InChild(state, [&path]() -> long long {
        CQuietHandler handler;
        PDF::CDocument document(&handler);
        PDF::CByteStreamPtr const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        if (!document.Open(pInput.get(), PDF::CTextString(), false))
            return -1;
        PDF::CPage page = document.GetPage(1);
        PDF::CByteStreamPtr const pContent = page.GetContent();
        PDF::CRect box;
        page.GetMediaBox(box);
        PDF::CContentParser parser(&document, pContent.get(), box, page.GetRotate());
        PDF::CParserContext context(&document, page.GetResources());
        long long const n = parser.ParseContent(&context, false) ? 1 : 0;
        return n + (document.HasColor(1) ? 2 : 0);
    });
}

void CostMutool(benchmark::State& state)
{
    int const iCase = static_cast<int>(state.range(0));
    std::string const path = CostFile(iCase);
    if (iCase == 4)
        InChild(state, [&path] { return Exec({"mutool", "info", path}); });
    else
        InChild(state, [&path] { return Exec({"mutool", "draw", "-o", "/dev/null", path}); });
}

BENCHMARK(CostParse)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(CostMutool)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK(ParseEveryPage)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MutoolTrace)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfQdf)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

