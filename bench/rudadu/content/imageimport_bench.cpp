// The image importer in process: pages per second for 2000 x 1500 JPEG photos passed
// through and for A4 bitonal TIFF pages kept as CCITT Group 4 data, written to a file.
// Fixtures come from imageimport_bench_fixtures.py (Pillow and numpy at /usr/bin/python3).
// The whole-process comparison with img2pdf and tiff2pdf uses imageimport_run.
#include <rudadu/import/pdfimageimport.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class CQuietHandler : public RUV::CErrorHandler {
protected:
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
    void OnReport(TPDFErrorCode, va_list) override {}
};

std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = "/tmp/vorlex-imageimport-bench";
        std::string const command = "/usr/bin/python3 " VORLEX_BENCH_SOURCE_ROOT "/bench/rudadu/content/imageimport_bench_fixtures.py " +
                                    folder;
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "the fixtures could not be made\n");
        return folder;
    }();
    return dir;
}

// Imports the files into one document written to a scratch file; the page count.
int Import(std::string const* pFiles, int nFiles)
{
    CQuietHandler handler;
    PDF::CImageImport import(&handler);
    PDF::CByteStreamPtr const pOutput(
        new RUV::CFileStream((Fixtures() + "/out.pdf").c_str(), RUV::CFileStream::eWrite));
    if (!import.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(), false))
        return 0;
    for (int i = 0; i < nFiles; ++i) {
        PDF::CByteStreamPtr const pInput(new RUV::CFileStream(pFiles[i].c_str(), RUV::CFileStream::eRead));
        import.CreatePageFromImage(pInput.get(), 0, 0);
    }
    int const nPages = import.GetPageCount();
    import.Close();
    return nPages;
}

void BM_JpegPassThrough(benchmark::State& state)
{
    std::string files[200];
    char name[64];
    for (int i = 0; i < 200; ++i) {
        std::snprintf(name, sizeof name, "/jpeg/page%03d.jpg", i);
        files[i] = Fixtures() + name;
    }
    int nPages = 0;
    for (auto _ : state)
        nPages = Import(files, 200);
    if (nPages != 200)
        state.SkipWithError("not every JPEG became a page");
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_JpegPassThrough)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BitonalTiffG4(benchmark::State& state)
{
    std::string const file = Fixtures() + "/bitonal.tif";
    int nPages = 0;
    for (auto _ : state)
        nPages = Import(&file, 1);
    if (nPages != 100)
        state.SkipWithError("not every TIFF page became a page");
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_BitonalTiffG4)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
