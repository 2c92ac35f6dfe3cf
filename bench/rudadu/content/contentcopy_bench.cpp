// Copying the content of a text-and-vector file of 2,000 pages (and one of 200) into a
// new document, made on first use by rudadu/tests/content/pdfcontentcopier_fixtures.py in
// CONTENTCOPY_BENCH_DIR or a new folder below /tmp. Each run happens in a child process
// that reports its peak memory, against the peer in the same run:
//   - every page's content copied (fonts and graphics-state dictionaries through the
//     object copier) into a new page of a new file, against mutool clean -s, which
//     reads every content stream and writes it again sanitised.
#include <rudadu/content/pdfcontentcopier.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <cstdio>
#include <string>

namespace {

using namespace pdfbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("CONTENTCOPY_BENCH_DIR", "contentcopy-bench");
    return s_dir;
}

std::string FileOf(int nPages)
{
    std::string const path = Folder() + "/copy-" + std::to_string(nPages) + ".pdf";
    if (!Exists(path))
        Run("/usr/bin/python3 '" CONTENTCOPY_FIXTURES "' bench '" + path + "' " + std::to_string(nPages));
    return path;
}

void CopyEveryPage(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/ours-" + std::to_string(state.range(0)) + ".pdf";
    InChild(state, [&path, &out]() -> long long {
        CQuietHandler sourceHandler;
        PDF::CDocument source(&sourceHandler);
        PDF::CByteStreamPtr const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        if (!source.Open(pInput.get(), PDF::CTextString(), false))
            return -1;
        CQuietHandler targetHandler;
        PDF::CDocument target(&targetHandler);
        std::remove(out.c_str());
        PDF::CByteStreamPtr const pOutput(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
        if (!target.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                           false))
            return -1;
        PDF::CObjectCopier objects(source.GetFile(), target.GetFile(), PDF::eObjStmCategoryNone);
        long long nCopied = 0;
        int const nPages = source.GetPageCount();
        for (int i = 1; i <= nPages; ++i) {
            PDF::CPage page = source.GetPage(i);
            PDF::CRect box;
            page.GetMediaBox(box);
            if (!target.AddPage(target.CreatePage()))
                return -1;
            PDF::CPage copy = target.GetPage(i);
            copy.SetMediaBox(box);
            PDF::CByteStreamPtr const pContent = page.GetContent();
            PDF::CContentCopier copier(&source, pContent.get(), box, page.GetRotate(), &target, &objects);
            PDF::CParserContext context(&source, page.GetResources());
            PDF::CGeneratorContext targetContext(copy.CreateResources());
            RUV::CObjectPtr<RUV::CMemoryStream> pCopy(new RUV::CMemoryStream());
            if (copier.CopyContent(&context, &targetContext, pCopy.get(), false))
                ++nCopied;
            pCopy->Seek(0);
            copy.AddContent(pCopy.get());
            copy.Unload();
            page.Unload();
        }
        if (!target.Close())
            return -1;
        source.Close();
        return nCopied;
    });
}

void MutoolCleanSanitize(benchmark::State& state)
{
    std::string const path = FileOf(static_cast<int>(state.range(0)));
    std::string const out = Folder() + "/mutool-" + std::to_string(state.range(0)) + ".pdf";
    InChild(state, [&path, &out] { return Exec({"mutool", "clean", "-s", path, out}); });
}

BENCHMARK(CopyEveryPage)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MutoolCleanSanitize)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
