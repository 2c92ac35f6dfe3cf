// Content parsing of a text-and-vector file of 2,000 pages (and one of 200, to show the
// peak memory does not grow with the pages), made on first use by
// rudadu/tests/content/pdfcontent_fixtures.py in PDFCONTENT_BENCH_DIR or a new folder below
// /tmp. Each run happens in a child process that reports its peak memory, against the
// peers in the same run:
//   - every page parsed with the base callbacks, against mutool trace (output
//     discarded) and qpdf --qdf.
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

BENCHMARK(ParseEveryPage)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MutoolTrace)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfQdf)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

