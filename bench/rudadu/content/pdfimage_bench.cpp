// Extracting every image of a 200-page scanned document (pdfimage_bench_fixtures.py):
// JPEG pages copied out as JPEG files, bilevel pages written as PNG files, against
// poppler's pdfimages -all doing the same in the same run. Both run in a child process;
// the counters give the files written and the child's peak memory.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <string>

namespace {

using pdfbench::ChildPeak;
using pdfbench::InChild;

// The folder is resolved once, on the first call, and the returned reference stays valid for the
// whole process. Both benchmarks put their output below it.
std::string const& Folder()
{
    static std::string const folder = pdfbench::BenchFolder("PDFIMAGE_BENCH_DIR", "pdfimage-bench");
    return folder;
}

std::string const& Scanned()
{
    // The lambda runs once per process, so both benchmarks read the same document. The script is
    // skipped when the file already exists.
    static std::string const path = [] {
        std::string const pdf = Folder() + "/scanned.pdf";
        if (!pdfbench::Exists(pdf)) {
            std::string const script = pdfbench::SourceRoot() + "/bench/rudadu/content/pdfimage_bench_fixtures.py";
            pdfbench::Run("python3 '" + script + "' '" + pdf + "'");
        }
        return pdf;
    }();
    return path;
}

void ExtractEveryImage(benchmark::State& state)
{
    std::string const pdf = Scanned();
    std::string const out = Folder() + "/ours";
    // The old output is removed before InChild is called, so files from an earlier run cannot mix
    // with the new ones.
    pdfbench::Run("rm -rf '" + out + "' && mkdir -p '" + out + "'");
    InChild(state, [&] {
        pdfbench::CQuietHandler handler;
        PDF::CDocument document(&handler);
        PDF::CByteStreamPtr const pInput(new RUV::CFileStream(pdf.c_str(), RUV::CFileStream::eRead));
        // The LL suffix is needed: the other return gives a long long, and a lambda with a deduced
        // return type must return one type throughout.
        if (!document.Open(pInput.get(), PDF::CTextString(), false))
            return -1LL;
        long long nFiles = 0;
        // The bound is 3 + 600 = 603, so object numbers 1 to 602 are tried and those that are not
        // images are skipped. It must follow the page count of the fixture script.
        for (int n = 1; n < 3 + 3 * 200; ++n) {
            PDF::CImage image(document.GetFile()->GetObject(n, 0));
            if (!image.IsImage())
                continue;
            bool const bJpeg = image.GetCompressionType() == eCompressionDCT;
            std::string const name = out + "/img-" + std::to_string(n) + (bJpeg ? ".jpg" : ".png");
            PDF::CByteStreamPtr const pOut(new RUV::CFileStream(name.c_str(), RUV::CFileStream::eWrite));
            if (image.Write(pOut.get(), name.c_str(), eCompressionDefault))
                ++nFiles;
        }
        document.Close();
        return nFiles;
    }, "files");
}

void PdfimagesAll(benchmark::State& state)
{
    std::string const pdf = Scanned();
    std::string const out = Folder() + "/poppler";
    pdfbench::Run("rm -rf '" + out + "' && mkdir -p '" + out + "'");
    InChild(state, [&] { return pdfbench::Exec({"pdfimages", "-all", pdf, out + "/img"}); }, "files");
}

// Real time is used because the work happens in a child, whose CPU time the parent's own clock
// would miss.
BENCHMARK(ExtractEveryImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PdfimagesAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
