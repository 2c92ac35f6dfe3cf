// Optimization and image-to-PDF conversion through the C API against their peers on
// generated inputs: a 100-page document of 300 DPI photos optimized by the Web profile,
// against the optimizer engine called directly with the same settings and against
// gs -dPDFSETTINGS=/ebook (sizes as counters); 200 A4 JPEG scans converted into one
// document, against img2pdf; a 100-page G4 TIFF, against tiff2pdf. Each run is a child
// process whose processor time is the counter to compare.
#include "vorlex_sdk.h"

#include "optimization/pdfcopier.h"
#include "optimization/vorlex_optimizer_c.h"

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using namespace pdfbench;

std::string Folder()
{
    static std::string const s_dir = [] {
        std::string const dir = BenchFolder("CAPI_OPTIMIZER_IMAGE2PDF_BENCH_DIR", "capi-optimizer-image2pdf-bench");
        if (!Exists(dir + "/g4_100.tif"))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/c_api/capi_optimizer_image2pdf_bench_fixtures.py' '" + dir +
                "'");
        return dir;
    }();
    return s_dir;
}

std::string Photos()
{
    return Folder() + "/photos100.pdf";
}

std::vector<std::string> Scans()
{
    std::vector<std::string> scans;
    for (int i = 0; i < 200; ++i) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "/scan%03d.jpg", i % 20);
        scans.push_back(Folder() + sz);
    }
    return scans;
}

double SizeOf(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : -1;
}

// The Web profile through the C API: the pages of the output.
long long OursWeb()
{
    Vorlex_Initialize();
    TVorlexSys_StreamDescriptor in{}, out{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&in, Photos().c_str(), 1) ||
        !VorlexSys_PathStreamDescriptor_CreateA(&out, (Folder() + "/ours-web.pdf").c_str(), 0))
        return -1;
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
    TVorlexOptimization_Optimizer* const pOptimizer = VorlexOptimization_Optimizer_New();
    TVorlexOptimizationProfiles_Web* const pWeb = VorlexOptimizationProfiles_Web_New();
    TVorlexPdf_Document* const pResult = VorlexOptimization_Optimizer_OptimizeDocument(
        pOptimizer, pDocument, &out, reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(pWeb), nullptr);
    long long const nPages = pResult ? VorlexPdf_Document_GetPageCount(pResult) : -1;
    if (pResult)
        Vorlex_Release(pResult);
    Vorlex_Release(pWeb);
    Vorlex_Release(pOptimizer);
    VorlexPdf_Document_Close(pDocument);
    VorlexSys_PathStreamDescriptor_Close(&out);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return nPages;
}

class CQuiet : public RUV::CErrorHandler {
protected:
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
    void OnReport(TPDFErrorCode, va_list) override {}
};

// The engine called directly with the Web profile's settings.
long long EngineWeb()
{
    CQuiet handler;
    PDFOPT::COptimizer engine(&handler);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pIn(
        new RUV::CFileStream(Photos().c_str(), RUV::CFileStream::eRead));
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pOut(
        new RUV::CFileStream((Folder() + "/engine-web.pdf").c_str(), RUV::CFileStream::eWrite));
    if (!engine.Open(pIn.get(), PDF::CTextString()))
        return -1;
    TVorlexOptimizationProfiles_Web* const pWeb = VorlexOptimizationProfiles_Web_New();
    reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(pWeb)->Apply(engine);
    Vorlex_Release(pWeb);
    bool const bSaved =
        engine.SaveAs(pOut, PDF::CTextString(), PDF::CTextString(), -1, 128, PDF::CString(), PDF::CString());
    engine.Close();
    return bSaved ? 100 : -1;
}

// Image documents converted into one PDF through the C API: the pages of the output.
long long OursImages(std::vector<std::string> const& files, char const* szOut)
{
    Vorlex_Initialize();
    std::vector<TVorlexSys_StreamDescriptor> in(files.size());
    TVorlexImage_DocumentList* const pList = VorlexImage_DocumentList_New();
    std::vector<TVorlexImage_Document*> documents;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!VorlexSys_PathStreamDescriptor_CreateA(&in[i], files[i].c_str(), 1))
            return -1;
        TVorlexImage_Document* const pImage = VorlexImage_Document_Open(&in[i]);
        if (!pImage)
            return -1;
        documents.push_back(pImage);
        VorlexImage_DocumentList_Add(pList, pImage);
    }
    TVorlexSys_StreamDescriptor out{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&out, (Folder() + "/" + szOut).c_str(), 0))
        return -1;
    TVorlexImage2Pdf_Converter* const pConverter = VorlexImage2Pdf_Converter_New();
    TVorlexImage2PdfProfiles_Default* const pProfile = VorlexImage2PdfProfiles_Default_New();
    TVorlexPdf_Document* const pResult = VorlexImage2Pdf_Converter_ConvertMultiple(
        pConverter, pList, &out, reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(pProfile), nullptr);
    long long const nPages = pResult ? VorlexPdf_Document_GetPageCount(pResult) : -1;
    if (pResult)
        Vorlex_Release(pResult);
    Vorlex_Release(pProfile);
    Vorlex_Release(pConverter);
    Vorlex_Release(pList);
    for (TVorlexImage_Document* const p : documents)
        Vorlex_Release(p);
    VorlexSys_PathStreamDescriptor_Close(&out);
    for (TVorlexSys_StreamDescriptor& d : in)
        VorlexSys_PathStreamDescriptor_Close(&d);
    Vorlex_Uninitialize();
    return nPages;
}

void OursOptimizeWeb(benchmark::State& state)
{
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [] { return OursWeb(); }));
    state.counters["bytes"] = SizeOf(Folder() + "/ours-web.pdf");
}

void EngineOptimizeWeb(benchmark::State& state)
{
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [] { return EngineWeb(); }));
    state.counters["bytes"] = SizeOf(Folder() + "/engine-web.pdf");
}

void GsEbook(benchmark::State& state)
{
    TimedInChild(state,
                 [] {
                     return Exec({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                  "-dPDFSETTINGS=/ebook", "-sOutputFile=" + Folder() + "/gs-ebook.pdf", Photos()});
                 },
                 true);
    state.counters["bytes"] = SizeOf(Folder() + "/gs-ebook.pdf");
}

void OursScans200(benchmark::State& state)
{
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [] { return OursImages(Scans(), "ours-scans.pdf"); }));
    state.counters["bytes"] = SizeOf(Folder() + "/ours-scans.pdf");
}

void Img2pdfScans200(benchmark::State& state)
{
    TimedInChild(state,
                 [] {
                     std::vector<std::string> args = {"img2pdf", "-o", Folder() + "/img2pdf-scans.pdf"};
                     for (std::string const& s : Scans())
                         args.push_back(s);
                     return Exec(args);
                 },
                 true);
    state.counters["bytes"] = SizeOf(Folder() + "/img2pdf-scans.pdf");
}

void OursG4Tiff100(benchmark::State& state)
{
    state.counters["pages"] = static_cast<double>(
        TimedInChild(state, [] { return OursImages({Folder() + "/g4_100.tif"}, "ours-g4.pdf"); }));
    state.counters["bytes"] = SizeOf(Folder() + "/ours-g4.pdf");
}

void Tiff2pdfG4100(benchmark::State& state)
{
    TimedInChild(
        state, [] { return Exec({"tiff2pdf", "-o", Folder() + "/tiff2pdf-g4.pdf", Folder() + "/g4_100.tif"}); },
        true);
    state.counters["bytes"] = SizeOf(Folder() + "/tiff2pdf-g4.pdf");
}

} // namespace

BENCHMARK(OursOptimizeWeb)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineOptimizeWeb)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GsEbook)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursScans200)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Img2pdfScans200)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursG4Tiff100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Tiff2pdfG4100)->Iterations(1)->Unit(benchmark::kMillisecond);
