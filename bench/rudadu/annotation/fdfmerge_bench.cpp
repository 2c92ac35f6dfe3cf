// Merging an XFDF file of 20,000 annotations (squares, circles, notes with pop-ups,
// highlights, ink, lines; every tenth replacing a page's own annotation by name) into a
// generated 10,000-page file of about 200 MB, against a plain SaveAs of the same file by
// the document copier in the same run; qpdf rewriting the file is there for scale. The
// files are made on first use by fdfmerge_bench_fixtures.py in FDFMERGE_BENCH_DIR or a
// new folder below /tmp. Each run happens in a child process that reports its processor
// times and peak memory.
#include <rudadu/copy/pdfcopy.h>
#include <rudadu/fdf/fdffile.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <cstdio>
#include <string>

namespace {

using namespace pdfbench;

constexpr int c_nPages = 10000;
constexpr int c_nAnnotations = 20000;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("FDFMERGE_BENCH_DIR", "fdfmerge-bench");
    return s_dir;
}

std::string const& PdfFile()
{
    static std::string const s_path = [] {
        std::string const pdf = Folder() + "/source-" + std::to_string(c_nPages) + ".pdf";
        std::string const xfdf = Folder() + "/annots-" + std::to_string(c_nAnnotations) + ".xfdf";
        if (!Exists(pdf) || !Exists(xfdf))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/annotation/fdfmerge_bench_fixtures.py' '" + pdf + "' '" + xfdf +
                "' " + std::to_string(c_nPages) + " " + std::to_string(c_nAnnotations));
        return pdf;
    }();
    return s_path;
}

std::string XfdfFile()
{
    PdfFile();
    return Folder() + "/annots-" + std::to_string(c_nAnnotations) + ".xfdf";
}

PDF::CByteStreamPtr Input(std::string const& path)
{
    return PDF::CByteStreamPtr(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
}

PDF::CByteStreamPtr Output(std::string const& path)
{
    std::remove(path.c_str());
    return PDF::CByteStreamPtr(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
}

// Pages copied, or -1.
long long PlainSaveAs()
{
    CQuietHandler handler;
    PDF::CDocumentCopierT<PDF::CObjectCopier> copier(&handler);
    if (!copier.Open(Input(PdfFile()).get(), PDF::CTextString()))
        return -1;
    long long const nPages = copier.GetInputDocument()->GetPageCount();
    bool const bSaved = copier.SaveAs(Output(Folder() + "/plain.pdf"), PDF::CTextString(), PDF::CTextString(), -1,
                                      128, PDF::CString(), PDF::CString());
    return copier.Close() && bSaved ? nPages : -1;
}

// Annotations of the output that came from the XFDF file, or -1.
long long Merge()
{
    CQuietHandler handler;
    RUV::CObjectPtr<FDF::CFile> const pXfdf = FDF::CFile::OpenFdf(Input(XfdfFile()), &handler, false);
    if (!RUV::IsObjectAddress(pXfdf.get()))
        return -1;
    RUV::CObjectArray<FDF::CFile*> files;
    files.Add(pXfdf.get());
    FDF::CMerger merger(&handler, files);
    if (!merger.Open(Input(PdfFile()).get(), PDF::CTextString()))
        return -1;
    FDF::TOriginMap origins;
    bool const bSaved = merger.SaveAs(Output(Folder() + "/merged.pdf"), &origins);
    merger.Close();
    if (!bSaved)
        return -1;
    long long nImported = 0;
    for (int i = origins.GetBegin(); i != origins.GetEnd(); i = origins.GetNext(i))
        nImported += origins.GetValue(i) == 2 ? 1 : 0;
    return nImported;
}

// The fixtures are made here, before the first child: a child's first use would make them
// in a new folder of its own at every iteration, inside the timed run.
void CopierSaveAs(benchmark::State& state)
{
    PdfFile();
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [] { return PlainSaveAs(); }));
}

void MergerSaveAs(benchmark::State& state)
{
    XfdfFile();
    state.counters["imported"] = static_cast<double>(TimedInChild(state, [] { return Merge(); }));
}

void QpdfRewrite(benchmark::State& state)
{
    std::string const path = PdfFile();
    std::string const out = Folder() + "/qpdf.pdf";
    TimedInChild(state, [&] { return Exec({"qpdf", path, out}); }, true);
}

} // namespace

BENCHMARK(CopierSaveAs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(MergerSaveAs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(QpdfRewrite)->Unit(benchmark::kMillisecond)->Iterations(2);
