// Page-tree benchmarks on files of 100,000 pages (a balanced tree of twenty kids a node
// and one flat Kids array, made on first use by rudadu/tests/document/pdfpages_fixtures.py in
// PDFPAGES_BENCH_DIR or a new folder below /tmp), each run in a child process so that
// its peak memory is reported beside its time, against the peers in the same run:
//   - open and count the pages, against pdfinfo;
//   - find page 1 and its boxes, against pdfinfo -f 1 -l 1 -box and mutool pages FILE 1;
//   - find page 100,000, against mutool pages FILE 100000;
//   - the number of page 100,000's object in a fresh document (up its Parent chain);
//   - find every page by its object, against qpdf --show-pages;
//   - append every page to a new document and flush, against
//     qpdf --empty --pages FILE 1-z -- out.pdf.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpagetree.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

// Measures page lookup, counting and appending in the library beside pdfinfo, mutool and qpdf. The
// benchmark argument picks the file: 0 for the balanced tree, 1 for the flat one. Each benchmark
// first calls FileOf in the parent, which makes the fixtures if needed, and then hands its work to
// InChildLabelled, which sets the label and runs it in a child. Library runs that read a file go
// through WithDocument, which opens it, applies a callback and closes it; a negative result means
// failure.
constexpr int c_nPages = 100000;

// The fixture script runs when either file is absent, so a folder holding both is reused as it is.
// The static keeps this to one check per process, made in the parent and so outside the measured
// children.
std::string const& Folder()
{
    static std::string const s_dir = [] {
        std::string const dir = BenchFolder("PDFPAGES_BENCH_DIR", "pdfpages-bench");
        if (!Exists(dir + "/balanced.pdf") || !Exists(dir + "/flat.pdf")) {
            std::string const script = SourceRoot() + "/rudadu/tests/document/pdfpages_fixtures.py";
            Run("python3 '" + script + "' --big '" + dir + "' " + std::to_string(c_nPages));
        }
        return dir;
    }();
    return s_dir;
}

// 0 is the balanced file and every other value the flat one. KindName must keep the same mapping,
// or results would carry the wrong label.
std::string FileOf(int nKind)
{
    return Folder() + (nKind == 0 ? "/balanced.pdf" : "/flat.pdf");
}

char const* KindName(int nKind)
{
    return nKind == 0 ? "balanced" : "flat";
}

// Reads range(0), so a benchmark that uses it has to be registered with an argument, through Arg
// or DenseRange.
template <class F>
void InChildLabelled(benchmark::State& state, F&& work)
{
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
    pdfbench::InChild(state, work);
}

// Returns what the callback returns, or -1 if the file does not open. Pages the callback holds in
// local variables are released when it returns, before Close runs.
template <class F>
long long WithDocument(std::string const& path, F&& use)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return -1;
    long long const nResult = use(document);
    document.Close();
    return nResult;
}

void OpenAndCount(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChildLabelled(state, [&path] { return WithDocument(path, [](PDF::CDocument& d) { return d.GetPageCount(); }); });
}

void PdfinfoCount(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChildLabelled(state, [&path] { return pdfbench::Exec({"pdfinfo", path}); });
}

void LastPage(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChildLabelled(state, [&path] {
        return WithDocument(path, [](PDF::CDocument& d) {
            // Pages are numbered from 1, so c_nPages is the last page and not one past it.
            PDF::CPage const page = d.GetPage(c_nPages);
            PDF::CRect box;
            // The box is fetched for the work it causes and then dropped; the object number is
            // returned as the result of the run.
            page.GetMediaBox(box);
            return static_cast<long long>(page->GetObjNumber());
        });
    });
}

void FirstPage(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChildLabelled(state, [&path] {
        return WithDocument(path, [](PDF::CDocument& d) {
            PDF::CPage const page = d.GetPage(1);
            PDF::CRect box;
            page.GetMediaBox(box);
            // Overwrites the media box in the same variable, since only the two lookups matter, as
            // with the -box option of pdfinfo.
            page.GetCropBox(box);
            return static_cast<long long>(page->GetObjNumber());
        });
    });
}

void PdfinfoFirstPage(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChildLabelled(state, [&path] { return pdfbench::Exec({"pdfinfo", "-f", "1", "-l", "1", "-box", path}); });
}

void MutoolFirstPage(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChildLabelled(state, [&path] { return pdfbench::Exec({"mutool", "pages", path, "1"}); });
}

void NumberOfLastPageObject(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    // The object number of the last page, read once from a first document.
    static long long const s_nObj[2] = {
        WithDocument(FileOf(0), [](PDF::CDocument& d) { return static_cast<long long>(d.GetPage(c_nPages)->GetObjNumber()); }),
        WithDocument(FileOf(1), [](PDF::CDocument& d) { return static_cast<long long>(d.GetPage(c_nPages)->GetObjNumber()); })};
    long long const nObj = s_nObj[state.range(0)];
    InChildLabelled(state, [&path, nObj] {
        // The child opens a document of its own, so nothing found while reading the numbers above
        // can speed up this lookup. Given an object, GetPage returns its page number; the result
        // is 1 if that is 100,000 and 0 otherwise.
        return WithDocument(path, [nObj](PDF::CDocument& d) {
            return static_cast<long long>(
                d.GetPageTree()->GetPage(d.GetFile()->GetObject(static_cast<int>(nObj), 0)) == c_nPages ? 1 : 0);
        });
    });
}

void MutoolLastPage(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChildLabelled(state, [&path] { return pdfbench::Exec({"mutool", "pages", path, std::to_string(c_nPages)}); });
}

void EveryPageByObject(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChildLabelled(state, [&path] {
        return WithDocument(path, [](PDF::CDocument& d) {
            PDF::CBTree* pTree = d.GetPageTree();
            // The objects first, as a caller holding page objects has them.
            std::vector<int> numbers;
            // Called before the first lookup, unlike in NumberOfLastPageObject, which asks a
            // freshly opened tree for one page.
            pTree->CreatePageArray();
            // The first pass goes from page number to object number. The second goes back,
            // fetching each object by its number and asking the tree for its page.
            for (int n = 1; n <= pTree->GetPageCount(); ++n)
                numbers.push_back(pTree->GetPage(n)->GetObjNumber());
            long long nFound = 0;
            for (int nObj : numbers)
                nFound += pTree->GetPage(d.GetFile()->GetObject(nObj, 0)) > 0 ? 1 : 0;
            return nFound;
        });
    });
}

void QpdfShowPages(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    InChildLabelled(state, [&path] { return pdfbench::Exec({"qpdf", "--show-pages", path}); });
}

void AppendAllAndFlush(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/appended-ours.pdf";
    InChildLabelled(state, [&path, &out] {
        CQuietHandler handler;
        PDF::CDocument document(&handler);
        // Removes the output of an earlier iteration and puts an empty file in its place, which
        // the read-write stream then opens.
        std::remove(out.c_str());
        FILE* f = std::fopen(out.c_str(), "wb");
        if (f)
            std::fclose(f);
        PDF::CByteStreamPtr const pOutput(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eReadWrite));
        if (!document.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                             false))
            return -1LL;
        for (int k = 0; k < c_nPages; ++k) {
            PDF::CPage page = document.CreatePage();
            // 612 by 792 points is 8.5 by 11 inches at 72 points to the inch.
            page.SetMediaBox(PDF::CRect(0, 0, 612, 792));
            if (!document.AddPage(page))
                return -1LL;
            // Comes last for each page, after the box is set and the page is added; the page is
            // not used again.
            page.Unload();
        }
        // Read while the document is still open. The count is returned only if Flush and then
        // Close succeed; Close is not called here after a failed Flush.
        long long const nPages = document.GetPageCount();
        return document.Flush() && document.Close() ? nPages : -1LL;
    });
}

void QpdfEmptyPages(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/appended-qpdf.pdf";
    // In a qpdf page range z means the last page, so 1-z takes them all, and "--" ends the page
    // selection before the output name.
    InChildLabelled(state, [&path, &out] { return pdfbench::Exec({"qpdf", "--empty", "--pages", path, "1-z", "--", out}); });
}

// DenseRange(0, 1) registers two runs, one for each file. Real time is used because the work
// happens in a child process.
BENCHMARK(OpenAndCount)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(PdfinfoCount)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(FirstPage)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(PdfinfoFirstPage)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(MutoolFirstPage)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(NumberOfLastPageObject)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(LastPage)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(MutoolLastPage)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// The runs that touch every page use 3 iterations in place of 5.
BENCHMARK(EveryPageByObject)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfShowPages)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Registered for kind 0 only, so its result carries the label "balanced".
BENCHMARK(AppendAllAndFlush)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(QpdfEmptyPages)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
