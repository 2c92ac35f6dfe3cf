// Page-to-image rendering through the C API against pdftoppm and gs on a generated document
// of 100 text and vector pages: the Viewing profile (PNG at 150 DPI, one call per page)
// against pdftoppm -r 150 -png; the Archive profile (one LZW TIFF at 300 DPI) against
// pdftoppm -r 300 -tiff -tiffcompression lzw; the Fax profile against gs -sDEVICE=tiffg3
// -r204x98; and the Archive run through the C API against RENDOC::CPdf2ImgConverter
// called directly with the same parameters. Each run is a child process whose processor
// time is the counter to compare.
#include "vorlex_sdk.h"

#include "pdf2image/vorlex_pdf2image_c.h"

#include <libren/renpdf2img.h>

#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

std::string Folder()
{
    static std::string const s_dir = [] {
        std::string const dir = BenchFolder("CAPI_PDF2IMAGE_BENCH_DIR", "capi-pdf2image-bench");
        if (!Exists(dir + "/doc100.pdf"))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/c_api/capi_pdf2image_bench_fixtures.py' '" + dir + "'");
        return dir;
    }();
    return s_dir;
}

std::string Input()
{
    return Folder() + "/doc100.pdf";
}

enum class TProfile { eViewing, eArchive, eFax };

TVorlexPdf2ImageProfiles_Profile* NewProfile(TProfile e)
{
    switch (e) {
    case TProfile::eViewing:
        return reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(VorlexPdf2ImageProfiles_Viewing_New());
    case TProfile::eArchive:
        return reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(VorlexPdf2ImageProfiles_Archive_New());
    default:
        return reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(VorlexPdf2ImageProfiles_Fax_New());
    }
}

// Renders through the C API: the whole document into one file, or every page into a file
// of its own. The pages written.
long long Ours(TProfile e, bool bPerPage)
{
    Vorlex_Initialize();
    TVorlexSys_StreamDescriptor in{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&in, Input().c_str(), 1))
        return -1;
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
    TVorlexPdf2Image_Converter* const pConverter = VorlexPdf2Image_Converter_New();
    TVorlexPdf2ImageProfiles_Profile* const pProfile = NewProfile(e);
    if (!pDocument)
        return -1;
    int const nPages = VorlexPdf_Document_GetPageCount(pDocument);
    long long nWritten = 0;
    for (int nPage = 1; nPage <= (bPerPage ? nPages : 1); ++nPage) {
        std::string const target = Folder() + "/ours-" + std::to_string(nPage) + (bPerPage ? ".png" : ".tif");
        TVorlexSys_StreamDescriptor out{};
        if (!VorlexSys_PathStreamDescriptor_CreateA(&out, target.c_str(), 0))
            return -1;
        TVorlexImage_Document* const pImage =
            bPerPage ? VorlexPdf2Image_Converter_ConvertPage(pConverter, pDocument, &out, pProfile, nPage)
                     : reinterpret_cast<TVorlexImage_Document*>(
                           VorlexPdf2Image_Converter_ConvertDocument(pConverter, pDocument, &out, pProfile));
        if (!pImage)
            return -1;
        nWritten += bPerPage ? 1 : nPages;
        Vorlex_Release(pImage);
        VorlexSys_PathStreamDescriptor_Close(&out);
    }
    Vorlex_Release(pProfile);
    Vorlex_Release(pConverter);
    VorlexPdf_Document_Close(pDocument);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return nWritten;
}

// The renderer's converter called directly with the Archive profile's parameters.
long long Engine()
{
    TVorlexPdf2ImageProfiles_Profile* const pProfile = NewProfile(TProfile::eArchive);
    RENDOC::CPdf2ImgParameters parameters;
    pProfile->Apply(parameters);
    Vorlex_Release(pProfile);
    RENDOC::CPdf2ImgConverter engine(parameters);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pIn(new RUV::CFileStream(Input().c_str(), RUV::CFileStream::eRead));
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pOut(
        new RUV::CFileStream((Folder() + "/engine.tif").c_str(), RUV::CFileStream::eWrite));
    if (!engine.Open(pIn, PDF::CTextString()) || !engine.CreateImage(pOut.get(), ".tif"))
        return -1;
    long long n = 0;
    for (int nPage = 1; nPage <= engine.GetPageCount(); ++nPage) {
        if (!engine.RenderPage(nPage))
            return -1;
        ++n;
    }
    engine.CloseImage();
    engine.Close();
    return n;
}

void OursViewing150(benchmark::State& state)
{
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [] { return Ours(TProfile::eViewing, true); }));
}

void PdftoppmPng150(benchmark::State& state)
{
    TimedInChild(state, [] { return Exec({"pdftoppm", "-r", "150", "-png", Input(), Folder() + "/peer"}); }, true);
}

void OursArchive300(benchmark::State& state)
{
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [] { return Ours(TProfile::eArchive, false); }));
}

void EngineArchive300(benchmark::State& state)
{
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [] { return Engine(); }));
}

void PdftoppmTiffLzw300(benchmark::State& state)
{
    TimedInChild(
        state,
        [] { return Exec({"pdftoppm", "-r", "300", "-tiff", "-tiffcompression", "lzw", Input(), Folder() + "/peer"}); },
        true);
}

void OursFax(benchmark::State& state)
{
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [] { return Ours(TProfile::eFax, false); }));
}

void GsTiffG3(benchmark::State& state)
{
    TimedInChild(state,
                 [] {
                     return Exec({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffg3", "-r204x98",
                                  "-sOutputFile=" + Folder() + "/gs.tif", Input()});
                 },
                 true);
}

} // namespace

BENCHMARK(OursViewing150)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PdftoppmPng150)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursArchive300)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineArchive300)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PdftoppmTiffLzw300)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursFax)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GsTiffG3)->Iterations(1)->Unit(benchmark::kMillisecond);
