// Optimization and image-to-PDF conversion through the C API against their peers on
// generated inputs: a 100-page document of 300 DPI photos optimized by the Web profile,
// against the optimizer engine called directly with the same settings and against
// gs -dPDFSETTINGS=/ebook (sizes as counters); the same photos and ten 300 DPI colour
// scan pages by the Web and MinimalFileSize profiles against gs /ebook, and at equal JPEG
// quality (our Web profile at gs's 62, gs at our 80); six desktop-base wallpapers as PNG
// photo pages and as A4 colour JPEG scans by Web, MinimalFileSize and Archive against gs
// /ebook; three texlive-latex-base-doc manuals
// by the Web profile against gs /ebook (bytes and mean page PSNR at 72 dpi); 200 A4 JPEG
// scans converted into one document, against img2pdf; a desktop-base photograph as PNG,
// BMP and LZW TIFF against img2pdf (bytes); a 100-page G4 TIFF, against tiff2pdf. Each run
// is a child process whose processor time is the counter to compare.
#include "vorlex_sdk.h"

#include "optimization/pdfcopier.h"
#include "optimization/vorlex_optimizer_c.h"

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

// Every benchmark calls it first, in this process: a timed child calling it first would
// make the fixtures inside its run, in a new folder of its own.
std::string Folder()
{
    // The lambda runs on the first call alone and its result is kept for the life of the process,
    // so every input and output name built from Folder() points into one directory.
    static std::string const s_dir = [] {
        std::string const dir = BenchFolder("CAPI_OPTIMIZER_IMAGE2PDF_BENCH_DIR", "capi-optimizer-image2pdf-bench");
        // This one file stands for the whole fixture set: while it exists the script is not run
        // again, even if other fixtures have been removed from the folder.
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

// The list has 200 entries but names only 20 files, since the index wraps: i = 20 gives
// /scan000.jpg again and i = 199 gives /scan019.jpg. Each file therefore occurs ten times, and
// both converters get the same list.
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

// Returns -1 for a path that cannot be read by stat, so an output that was not written shows up as
// a negative "bytes" counter instead of as an empty file.
double SizeOf(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : -1;
}

// A profile through the C API: the pages of the output.
long long OursProfileFile(std::string const& input, std::string const& output, TVorlexOptimizationProfiles_Profile* (*pfnNew)())
{
    Vorlex_Initialize();
    TVorlexSys_StreamDescriptor in{}, out{};
    // The last argument is 1 for the file that is read and 0 for the one that is written.
    if (!VorlexSys_PathStreamDescriptor_CreateA(&in, input.c_str(), 1) ||
        !VorlexSys_PathStreamDescriptor_CreateA(&out, output.c_str(), 0))
        return -1;
    // The handler arguments are null, so failure is seen only through the returned pointers and
    // counts.
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
    TVorlexOptimization_Optimizer* const pOptimizer = VorlexOptimization_Optimizer_New();
    TVorlexOptimizationProfiles_Profile* const pProfile = pfnNew();
    TVorlexPdf_Document* const pResult =
        VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, pDocument, &out, pProfile, nullptr);
    // The count has to be taken before the result is released below; a null result gives -1, which
    // the callers pass on as a failed run.
    long long const nPages = pResult ? VorlexPdf_Document_GetPageCount(pResult) : -1;
    if (pResult)
        Vorlex_Release(pResult);
    // pfnNew made this profile for the one call, so it is released here; a factory passed in must
    // hand over a new reference every time.
    Vorlex_Release(pProfile);
    Vorlex_Release(pOptimizer);
    VorlexPdf_Document_Close(pDocument);
    // The descriptors are closed last because the documents were opened or made over them, and
    // both live in this stack frame.
    VorlexSys_PathStreamDescriptor_Close(&out);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return nPages;
}

TVorlexOptimizationProfiles_Profile* NewWeb()
{
    // The optimizer takes the general profile type while the constructor returns the concrete one.
    // reinterpret_cast does not adjust the address, so this relies on the general part lying at
    // the very start of the concrete object. The other factories rely on the same layout.
    return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Web_New());
}

TVorlexOptimizationProfiles_Profile* NewMinimalFileSize()
{
    return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_MinimalFileSize_New());
}

TVorlexOptimizationProfiles_Profile* NewArchive()
{
    return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Archive_New());
}

// The Web profile at the JPEG quality of gs /ebook (its tables are IJG quality 62), for a
// comparison at equal fidelity.
TVorlexOptimizationProfiles_Profile* NewWebQ62()
{
    TVorlexOptimizationProfiles_Profile* const pProfile = NewWeb();
    TVorlexOptimization_ImageRecompressionOptions* const pOptions =
        VorlexOptimizationProfiles_Profile_GetImageRecompressionOptions(pProfile);
    // The setter takes the quality as a fraction, so IJG quality 62 is passed as 0.62. Everything
    // else in the profile stays as NewWeb made it.
    VorlexOptimization_ImageRecompressionOptions_SetCompressionQuality(pOptions, 0.62);
    // The getter's reference is given back here, while the profile itself goes to the caller, who
    // releases it.
    Vorlex_Release(pOptions);
    return pProfile;
}

long long OursWebFile(std::string const& input, std::string const& output)
{
    return OursProfileFile(input, output, NewWeb);
}

long long OursWeb()
{
    // OursOptimizeWeb repeats this output name to measure the file after the child has ended, so
    // the two have to change together.
    return OursWebFile(Photos(), Folder() + "/ours-web.pdf");
}

// Handler for the direct engine run that drops every error and report. Failure still reaches
// EngineWeb through the results of Open and SaveAs, so nothing is printed during the timed work.
class CQuiet : public RUV::CErrorHandler {
protected:
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
    void OnReport(TPDFErrorCode, va_list) override {}
};

// The engine called directly with the Web profile's settings.
long long EngineWeb()
{
    // Declared before the engine that holds its address, so that it is destroyed after the engine.
    CQuiet handler;
    PDFOPT::COptimizer engine(&handler);
    // Both streams are held by smart pointers until the function returns, which keeps them alive
    // past engine.Close().
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pIn(
        new RUV::CFileStream(Photos().c_str(), RUV::CFileStream::eRead));
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pOut(
        new RUV::CFileStream((Folder() + "/engine-web.pdf").c_str(), RUV::CFileStream::eWrite));
    if (!engine.Open(pIn.get(), PDF::CTextString()))
        return -1;
    TVorlexOptimizationProfiles_Web* const pWeb = VorlexOptimizationProfiles_Web_New();
    // The settings are put on the engine directly, without going through
    // VorlexOptimization_Optimizer. This has to come before SaveAs, and the profile object is no
    // longer needed afterwards.
    reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(pWeb)->Apply(engine);
    Vorlex_Release(pWeb);
    bool const bSaved =
        engine.SaveAs(pOut, PDF::CTextString(), PDF::CTextString(), -1, 128, PDF::CString(), PDF::CString());
    engine.Close();
    // The 100 is a constant, the page count of the photo document, and is not read back from the
    // output. In the "pages" counter it says that the save succeeded, whereas OursWeb reports a
    // real count.
    return bSaved ? 100 : -1;
}

// Image documents converted into one PDF through the C API: the pages of the output.
long long OursImages(std::vector<std::string> const& files, char const* szOut)
{
    Vorlex_Initialize();
    // Sized in full before the loop because the address of each element is handed to
    // VorlexImage_Document_Open; growing the vector step by step would move descriptors that
    // already have a document opened over them.
    std::vector<TVorlexSys_StreamDescriptor> in(files.size());
    TVorlexImage_DocumentList* const pList = VorlexImage_DocumentList_New();
    std::vector<TVorlexImage_Document*> documents;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!VorlexSys_PathStreamDescriptor_CreateA(&in[i], files[i].c_str(), 1))
            return -1;
        // A single file that cannot be opened ends the whole conversion with -1; no partial
        // document is made from the others.
        TVorlexImage_Document* const pImage = VorlexImage_Document_Open(&in[i]);
        if (!pImage)
            return -1;
        documents.push_back(pImage);
        // Adding to the list does not end this function's own hold on the image: the documents
        // vector keeps the pointer, and each one is released separately after the list.
        VorlexImage_DocumentList_Add(pList, pImage);
    }
    TVorlexSys_StreamDescriptor out{};
    // The output is created only once every input has opened, so an input refused at opening
    // leaves no new output file behind.
    if (!VorlexSys_PathStreamDescriptor_CreateA(&out, (Folder() + "/" + szOut).c_str(), 0))
        return -1;
    TVorlexImage2Pdf_Converter* const pConverter = VorlexImage2Pdf_Converter_New();
    TVorlexImage2PdfProfiles_Default* const pProfile = VorlexImage2PdfProfiles_Default_New();
    // One call converts the whole list into one PDF. Pages are counted, not files: a TIFF of 100
    // pages is a single list entry.
    TVorlexPdf_Document* const pResult = VorlexImage2Pdf_Converter_ConvertMultiple(
        pConverter, pList, &out, reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(pProfile), nullptr);
    long long const nPages = pResult ? VorlexPdf_Document_GetPageCount(pResult) : -1;
    if (pResult)
        Vorlex_Release(pResult);
    // Teardown goes from the users to what they use: result, profile, converter, list, images, and
    // only then the descriptors the images were opened over.
    Vorlex_Release(pProfile);
    Vorlex_Release(pConverter);
    Vorlex_Release(pList);
    for (TVorlexImage_Document* const p : documents)
        Vorlex_Release(p);
    VorlexSys_PathStreamDescriptor_Close(&out);
    // Every element was filled by the loop above, since a failed creation returns early, so all of
    // them can be closed here without a check.
    for (TVorlexSys_StreamDescriptor& d : in)
        VorlexSys_PathStreamDescriptor_Close(&d);
    Vorlex_Uninitialize();
    return nPages;
}

void OursOptimizeWeb(benchmark::State& state)
{
    Folder();
    // The value returned inside the child comes back through TimedInChild, so -1 in "pages" marks
    // a failed run.
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [] { return OursWeb(); }));
    // Measured in the parent after the timed run, from the file the child left on disk.
    state.counters["bytes"] = SizeOf(Folder() + "/ours-web.pdf");
}

void EngineOptimizeWeb(benchmark::State& state)
{
    Folder();
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [] { return EngineWeb(); }));
    state.counters["bytes"] = SizeOf(Folder() + "/engine-web.pdf");
}

void GsEbook(benchmark::State& state)
{
    Folder();
    // The final true goes with the lambdas that end in Exec of a peer tool; the calls whose lambda
    // computes its own result leave it out.
    TimedInChild(state,
                 [] {
                     return Exec({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                  "-dPDFSETTINGS=/ebook", "-sOutputFile=" + Folder() + "/gs-ebook.pdf", Photos()});
                 },
                 true);
    state.counters["bytes"] = SizeOf(Folder() + "/gs-ebook.pdf");
}

// Ten one-page 300 DPI colour scans (text on tinted paper beside a photograph), made by
// optimizer_images_bench's fixture script.
std::vector<std::string> const& ColourScans()
{
    // Kept in a static so that the folder is examined once per process. The first call has to come
    // before any timing, as it may run the fixture script; OursProfile and GsEbookSet see to that
    // with their check for an empty set.
    static std::vector<std::string> const s_files = [] {
        constexpr int nScans = 10;
        std::vector<std::string> files;
        // The last scan, scan-9.pdf, stands for all ten when deciding whether to run the script.
        if (!Exists(Folder() + "/scan-" + std::to_string(nScans - 1) + ".pdf"))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/optimize/optimizer_images_bench_fixtures.py' bench '" +
                Folder() + "' " + std::to_string(nScans));
        // Only files that are really there are listed. If the script could not make any, the
        // vector is empty and the callers skip the benchmark with a message.
        for (int i = 0; i < nScans; ++i)
            if (Exists(Folder() + "/scan-" + std::to_string(i) + ".pdf"))
                files.push_back(Folder() + "/scan-" + std::to_string(i) + ".pdf");
        return files;
    }();
    return s_files;
}

// Six photo pages of desktop-base wallpapers as PNG and six A4 colour JPEG scans of them
// (the fixture script's "pages"): szKind "pngphoto" or "jpegscan".
std::vector<std::string> WallpaperPages(std::string const& kind)
{
    // Unlike ColourScans nothing is cached here: each call looks at the disk again, and a script
    // that failed to make page 5 of the kind is started again by the next call.
    constexpr int nPages = 6;
    if (!Exists(Folder() + "/" + kind + "-" + std::to_string(nPages - 1) + ".pdf"))
        Run("/usr/bin/python3 '" + SourceRoot() + "/bench/c_api/capi_optimizer_image2pdf_bench_fixtures.py' pages '" +
            Folder() + "'");
    // Missing pages are left out without a gap, so a position in this vector need not equal the
    // number in the file name. Outputs are numbered by position.
    std::vector<std::string> files;
    for (int i = 0; i < nPages; ++i)
        if (Exists(Folder() + "/" + kind + "-" + std::to_string(i) + ".pdf"))
            files.push_back(Folder() + "/" + kind + "-" + std::to_string(i) + ".pdf");
    return files;
}

std::vector<std::string> InputsOf(char const* szSet)
{
    // Copied into a std::string so that == compares the text and not the pointers.
    std::string const set = szSet;
    if (set == "photos")
        return {Photos()};
    if (set == "pngphotos")
        return WallpaperPages("pngphoto");
    if (set == "jpegscans")
        return WallpaperPages("jpegscan");
    // "scans" has no test of its own: it and any unknown set name end up here.
    return ColourScans();
}

std::string OutputOf(char const* szTool, char const* szSet, size_t i)
{
    return Folder() + "/" + szTool + "-" + szSet + "-" + std::to_string(i) + ".pdf";
}

// Adds up the outputs by walking the same input list as the run did, since the output names depend
// on the position in it. An empty set gives -1, to tell it from a total of zero.
double SizeOfAll(char const* szTool, char const* szSet)
{
    double dTotal = 0;
    std::vector<std::string> const inputs = InputsOf(szSet);
    for (size_t i = 0; i < inputs.size(); ++i)
        dTotal += SizeOf(OutputOf(szTool, szSet, i));
    return inputs.empty() ? -1 : dTotal;
}

// A profile over every input of the set in one child: the pages of the outputs; "bytes"
// their total size.
void OursProfile(benchmark::State& state, char const* szProfile, char const* szSet)
{
    Folder();
    // This check also makes the fixtures in the parent, before the clock starts; inside the child
    // InputsOf then finds them on disk.
    if (InputsOf(szSet).empty()) {
        state.SkipWithError("no inputs (the fixture script needs img2pdf and PIL)");
        return;
    }
    std::string const profile = szProfile;
    // "minimal" is the fallback and not a tested name, so a misspelt profile would silently run as
    // MinimalFileSize. A new profile needs a branch here as well as its registration below.
    TVorlexOptimizationProfiles_Profile* (*const pfnNew)() = profile == "web"       ? NewWeb
                                                             : profile == "web-q62" ? NewWebQ62
                                                             : profile == "archive" ? NewArchive
                                                                                    : NewMinimalFileSize;
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [&] {
        long long nPages = 0;
        std::vector<std::string> const inputs = InputsOf(szSet);
        for (size_t i = 0; i < inputs.size(); ++i) {
            // OursProfileFile initializes and uninitializes the library on every call, so that
            // cost is counted once per input, much as gs pays its start once per input in
            // GsEbookSet.
            long long const n =
                OursProfileFile(inputs[i], OutputOf(szProfile, szSet, i), pfnNew);
            // The first failure ends the set and its negative value becomes the "pages" counter,
            // so a partial sum is never reported.
            if (n < 0)
                return n;
            nPages += n;
        }
        return nPages;
    }));
    state.counters["bytes"] = SizeOfAll(szProfile, szSet);
}

// gs -dPDFSETTINGS=/ebook once per input, one process after the other; "ebook-q80" with
// the JPEG quality of our Web profile (QFactor 0.4 gives IJG quality 80; only the legacy
// interpreter keeps distiller parameters past the first page).
void GsEbookSet(benchmark::State& state, char const* szVariant, char const* szSet)
{
    Folder();
    if (InputsOf(szSet).empty()) {
        state.SkipWithError("no inputs (the fixture script needs img2pdf and PIL)");
        return;
    }
    // The variant has two uses: it switches the extra arguments on and it names the outputs, so
    // the q80 files lie beside the plain "ebook" ones.
    bool const bQ80 = std::string(szVariant) == "ebook-q80";
    TimedInChild(state, [&] {
        std::vector<std::string> const inputs = InputsOf(szSet);
        for (size_t i = 0; i < inputs.size(); ++i) {
            std::vector<std::string> args = {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                             "-dPDFSETTINGS=/ebook", "-sOutputFile=" + OutputOf(szVariant, szSet, i)};
            // The order matters: the PostScript after -c has to run before the input is read, and
            // -f ends it, as otherwise the input path would be taken for more PostScript. The
            // sample arrays give the first component twice the resolution of the next two in both
            // directions, which is 4:2:0 subsampling.
            if (bQ80)
                args.insert(args.end(), {"-dNEWPDF=false", "-c",
                                         "<< /ColorACSImageDict << /QFactor 0.4 /Blend 1 /HSamples [2 1 1 2] /VSamples [2 "
                                         "1 1 2] >> >> setdistillerparams",
                                         "-f"});
            args.push_back(inputs[i]);
            // Exec gives its process over to the tool, so a loop over several inputs needs a new
            // process for each one.
            pid_t const pid = fork();
            if (pid == 0) {
                Exec(args);
                // Reached only if Exec comes back. _exit ends the process at once, without going
                // on with the loop or flushing stdio buffers copied from the parent, and the
                // nonzero status is noticed by the check below.
                _exit(127);
            }
            int status = 0;
            // Waiting here keeps the gs runs strictly one after the other, and also lets the
            // kernel add each ended run's processor time to this child's total for its children. A
            // failed fork, a death by signal and a nonzero exit all end the set with -1.
            if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                return -1LL;
        }
        // The cast gives this return the same type as the -1LL above, which the deduced return
        // type of the lambda requires.
        return static_cast<long long>(inputs.size());
    });
    state.counters["bytes"] = SizeOfAll(szVariant, szSet);
}

void OursScans200(benchmark::State& state)
{
    Folder();
    // Scans() is built inside the child, which works because Folder() has already been settled in
    // the parent.
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [] { return OursImages(Scans(), "ours-scans.pdf"); }));
    state.counters["bytes"] = SizeOf(Folder() + "/ours-scans.pdf");
}

void Img2pdfScans200(benchmark::State& state)
{
    Folder();
    TimedInChild(state,
                 [] {
                     // img2pdf takes its inputs as plain arguments in page order, so the 200 paths
                     // follow the output option, repeats included.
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
    Folder();
    // The braces make a list of one file. A "pages" value of 100 shows that every page of the TIFF
    // was carried over, not just the first.
    state.counters["pages"] = static_cast<double>(
        TimedInChild(state, [] { return OursImages({Folder() + "/g4_100.tif"}, "ours-g4.pdf"); }));
    state.counters["bytes"] = SizeOf(Folder() + "/ours-g4.pdf");
}

void Tiff2pdfG4100(benchmark::State& state)
{
    Folder();
    TimedInChild(
        state, [] { return Exec({"tiff2pdf", "-o", Folder() + "/tiff2pdf-g4.pdf", Folder() + "/g4_100.tif"}); },
        true);
    state.counters["bytes"] = SizeOf(Folder() + "/tiff2pdf-g4.pdf");
}

// texlive-latex-base-doc manuals: the Web profile against gs -dPDFSETTINGS=/ebook, each
// output's bytes and its mean page PSNR at 72 dpi against the input's render (a page
// rendered identically counts 100 dB).
std::string Manual(char const* szName)
{
    // The manuals belong to an installed package and not to the fixture folder, so they may be
    // absent; the two manual benchmarks test for that and skip.
    return std::string("/usr/share/doc/texlive-doc/latex/base/") + szName + ".pdf";
}

// The script compares the two files and prints its result as text, which is parsed here. With
// "psnr 41.5" in the output, the search finds the word and n + 5 steps over its five characters,
// so atof starts at "41.5". If the word is missing, the result is -1.
double Psnr72(std::string const& original, std::string const& candidate)
{
    std::string const out = Run("/usr/bin/python3 '" + SourceRoot() + "/bench/c_api/capi_optimizer_image2pdf_bench_psnr.py' '" +
                                original + "' '" + candidate + "' 72");
    size_t const n = out.find("psnr ");
    return n == std::string::npos ? -1 : std::atof(out.c_str() + n + 5);
}

void OursWebManual(benchmark::State& state, char const* szName)
{
    Folder();
    std::string const in = Manual(szName);
    if (!Exists(in)) {
        state.SkipWithError("texlive-latex-base-doc is not installed");
        return;
    }
    std::string const out = Folder() + "/ours-web-" + szName + ".pdf";
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [&] { return OursWebFile(in, out); }));
    state.counters["bytes"] = SizeOf(out);
    // Rendering both files is slow but happens after the timed run and outside its child, so it
    // does not enter the processor time.
    state.counters["psnr72"] = Psnr72(in, out);
}

void GsEbookManual(benchmark::State& state, char const* szName)
{
    Folder();
    std::string const in = Manual(szName);
    if (!Exists(in)) {
        state.SkipWithError("texlive-latex-base-doc is not installed");
        return;
    }
    std::string const out = Folder() + "/gs-ebook-" + szName + ".pdf";
    TimedInChild(state,
                 [&] {
                     return Exec({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                  "-dPDFSETTINGS=/ebook", "-sOutputFile=" + out, in});
                 },
                 true);
    state.counters["bytes"] = SizeOf(out);
    state.counters["psnr72"] = Psnr72(in, out);
}

// A 1920 x 1080 desktop-base photograph as PNG, BMP and LZW TIFF (ImageMagick), each into a
// page of its size: ours against img2pdf, bytes.
std::string Lossless(char const* szExtension)
{
    std::string const path = Folder() + "/wallpaper." + szExtension;
    if (!Exists(path)) {
        std::string const source = "/usr/share/desktop-base/softwaves-theme/grub/grub-16x9.png";
        // Both choices begin and end with a space because they are pasted between two quoted
        // paths; the single space of the other formats is what separates source and target.
        std::string const options = std::string(szExtension) == "tif" ? " -compress LZW " : " ";
        // Errors of convert are discarded; a failure is recognised by the callers because the file
        // is still missing afterwards.
        Run("/usr/bin/convert '" + source + "'" + options + "'" + path + "' 2>/dev/null");
    }
    return path;
}

void OursLossless(benchmark::State& state, char const* szExtension)
{
    Folder();
    std::string const in = Lossless(szExtension);
    if (!Exists(in)) {
        state.SkipWithError("needs desktop-base and ImageMagick");
        return;
    }
    // A bare file name, since OursImages puts the folder in front of it; the size below is
    // therefore taken with the folder added again.
    std::string const name = std::string("ours-lossless-") + szExtension + ".pdf";
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [&] { return OursImages({in}, name.c_str()); }));
    state.counters["bytes"] = SizeOf(Folder() + "/" + name);
}

void Img2pdfLossless(benchmark::State& state, char const* szExtension)
{
    Folder();
    std::string const in = Lossless(szExtension);
    if (!Exists(in)) {
        state.SkipWithError("needs desktop-base and ImageMagick");
        return;
    }
    std::string const out = Folder() + "/img2pdf-lossless-" + szExtension + ".pdf";
    TimedInChild(state, [&] { return Exec({"img2pdf", "-o", out, in}); }, true);
    state.counters["bytes"] = SizeOf(out);
}

// A JPEG 2000 file passed through: 4080 x 4112 RGB in 65,535 tiles of 16 x 16 (a desktop-base
// photograph, opj_compress at rate 20), against img2pdf, which copies it. Ours decodes it
// once to see that PDF can carry it.
std::string ManyTileJp2()
{
    // The tile grid is 4080 / 16 = 255 across and 4112 / 16 = 257 down, and 255 x 257 = 65,535,
    // the largest number of tiles a JPEG 2000 codestream can have. The "!" after the size makes
    // convert ignore the aspect ratio; without it the image would come out smaller and the grid
    // would not be this one.
    std::string const path = Folder() + "/tiles-65535.jp2";
    if (!Exists(path))
        Run("cd '" + Folder() + "' && /usr/bin/convert /usr/share/desktop-base/softwaves-theme/grub/grub-16x9.png "
            "-resize 4080x4112! -depth 8 tiles.ppm && opj_compress -i tiles.ppm -o tiles-65535.jp2 "
            "-t 16,16 -r 20 -n 1 >/dev/null && rm -f tiles.ppm");
    return path;
}

void OursJpxPassThrough(benchmark::State& state)
{
    Folder();
    std::string const in = ManyTileJp2();
    if (!Exists(in)) {
        state.SkipWithError("needs desktop-base, ImageMagick and libopenjp2-tools");
        return;
    }
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [&] { return OursImages({in}, "ours-jpx.pdf"); }));
    state.counters["bytes"] = SizeOf(Folder() + "/ours-jpx.pdf");
}

void Img2pdfJpxPassThrough(benchmark::State& state)
{
    Folder();
    std::string const in = ManyTileJp2();
    if (!Exists(in)) {
        state.SkipWithError("needs desktop-base, ImageMagick and libopenjp2-tools");
        return;
    }
    std::string const out = Folder() + "/img2pdf-jpx.pdf";
    TimedInChild(state, [&] { return Exec({"img2pdf", "-o", out, in}); }, true);
    state.counters["bytes"] = SizeOf(out);
}

// Hostile inputs, each bounded: a 35-byte GIF declaring a 16384 x 16384 screen and image
// with one pixel of data, and a TIFF of 2^20 chained 1 x 1 pages (refused at once, as
// tiff2pdf refuses it). Ours reports the pages made (0 when refused).
std::string HugeGif()
{
    std::string const path = Folder() + "/huge-screen.gif";
    // Written once and reused; the path is returned whether or not the file could be created.
    if (!Exists(path)) {
        static unsigned char const kGif[35] = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x40, 0x00, 0x40, 0x80, 0, 0, 0,
                                               0,   0,   255, 255, 255, ',', 0, 0, 0, 0, 0x00, 0x40, 0x00, 0x40,
                                               0,   2,   2,   0x4C, 0x01, 0, ';'};
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(kGif, 1, sizeof kGif, f);
            std::fclose(f);
        }
    }
    return path;
}

std::string ChainTiff()
{
    std::string const path = Folder() + "/chain-2p20.tif";
    if (!Exists(path)) {
        FILE* const f = std::fopen(path.c_str(), "wb");
        if (!f)
            return path;
        // Writes the low byte first whatever the machine's own byte order is, so le16(42) puts out
        // 2A 00. le32 builds on it with the low half first.
        auto le16 = [&](uint32_t v) { std::fputc(static_cast<int>(v & 0xFF), f), std::fputc(static_cast<int>(v >> 8 & 0xFF), f); };
        auto le32 = [&](uint32_t v) { le16(v & 0xFFFF), le16(v >> 16); };
        // The 8-byte TIFF header: the little-endian mark, the number 42 and the offset of the
        // first directory, which follows the header directly.
        std::fputs("II", f);
        le16(42);
        le32(8);
        uint32_t const nPages = 1u << 20;
        // One page takes 116 bytes: 2 for the entry count, 9 x 12 for the entries, 4 for the
        // offset of the next directory and 2 for the pixel data. The whole file is 8 + 116 x
        // 1,048,576 = 121,634,824 bytes, so every offset fits in 32 bits.
        uint32_t const nSize = 2 + 9 * 12 + 4 + 2;
        for (uint32_t i = 0; i < nPages; ++i) {
            // Every page has the same size, so its offset is computed and never looked up: page 0
            // lies at 8, page 1 at 124.
            uint32_t const nHere = 8 + nSize * i;
            // Each row is tag, field type and value, in the ascending tag order TIFF asks for. The
            // strip offset (273) points at the last two bytes of the page's own block, 8 + 116 - 2
            // = 122 for page 0. Adding a row means changing the array bound, the count written
            // below and the 9 in nSize.
            uint32_t const entries[9][3] = {{256, 3, 1}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                                            {273, 4, nHere + nSize - 2}, {277, 3, 1}, {278, 3, 1}, {279, 4, 1}};
            le16(9);
            for (auto const& e : entries) {
                le16(e[0]);
                le16(e[1]);
                le32(1);
                // Type 3 values are 16 bits wide but are written as 32. In little-endian order the
                // value lands in the first two bytes of the field, where TIFF expects a short one.
                le32(e[2]);
            }
            // Links to the directory that follows; the last page writes 0, which ends the chain.
            le32(i + 1 < nPages ? nHere + nSize : 0);
            // The low byte is the page's single pixel and varies with the page number; the second
            // byte is padding that keeps the next directory on an even offset.
            le16(i & 0xFF);
        }
        std::fclose(f);
    }
    return path;
}

void OursHostile(benchmark::State& state, char const* szWhich)
{
    Folder();
    std::string const in = std::string(szWhich) == "gif" ? HugeGif() : ChainTiff();
    std::string const name = std::string("ours-hostile-") + szWhich + ".pdf";
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [&] {
        long long const n = OursImages({in}, name.c_str());
        // A refusal is an expected result here, so -1 is turned into 0 pages. The LL keeps both
        // arms of the conditional a long long.
        return n < 0 ? 0LL : n;
    }));
    state.counters["bytes"] = SizeOf(Folder() + "/" + name);
}

void PeerHostile(benchmark::State& state, char const* szWhich)
{
    Folder();
    bool const bGif = std::string(szWhich) == "gif";
    // Both sides call the same maker with the same test, so ours and the peer get the identical
    // file; any name other than "gif" means the TIFF.
    std::string const in = bGif ? HugeGif() : ChainTiff();
    std::string const out = Folder() + "/peer-hostile-" + szWhich + ".pdf";
    TimedInChild(
        state,
        [&] {
            if (bGif)
                return Exec({"img2pdf", "-o", out, in});
            return Exec({"tiff2pdf", "-o", out, in});
        },
        true);
    state.counters["bytes"] = SizeOf(out);
}

// 20 A4 pages of a texlive-latex-base-doc manual at 300 DPI, dithered to one bit, as one
// G4 TIFF of a strip a page (pdftoppm, ImageMagick a page at a time, as its pixel cache
// limit stops it short of 20 pages in one run, and tiffcp): ours against tiff2pdf.
std::string DenseG4()
{
    // The shell sorts g4page-*.tif by name, which puts the pages in order for tiffcp. An A4 page
    // at 300 DPI has about 3,508 rows, so -r 100000 rows per strip leaves one strip a page. The
    // steps are joined with && and the loop exits on the first error, so the intermediate files
    // are deleted only after the joined TIFF was made.
    std::string const path = Folder() + "/g4_20_text.tif";
    if (!Exists(path))
        Run("cd '" + Folder() + "' && pdftoppm -r 300 -mono -f 1 -l 20 " + Manual("usrguide") +
            " g4page && for f in g4page-*.pbm; do /usr/bin/convert \"$f\" -compress Group4 \"${f%.pbm}.tif\" || exit 1; "
            "done && tiffcp -c g4 -r 100000 g4page-*.tif g4_20_text.tif && rm -f g4page-*.pbm g4page-*.tif");
    return path;
}

void OursDenseG4(benchmark::State& state)
{
    Folder();
    std::string const in = DenseG4();
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [&] { return OursImages({in}, "ours-g4-20.pdf"); }));
    state.counters["bytes"] = SizeOf(Folder() + "/ours-g4-20.pdf");
}

void Tiff2pdfDenseG4(benchmark::State& state)
{
    Folder();
    std::string const in = DenseG4();
    TimedInChild(state, [&] { return Exec({"tiff2pdf", "-o", Folder() + "/tiff2pdf-g4-20.pdf", in}); }, true);
    state.counters["bytes"] = SizeOf(Folder() + "/tiff2pdf-g4-20.pdf");
}

} // namespace

// The second argument is the suffix of the reported name (OursHostile/gif) and the rest go to the
// function. With Iterations(1) each child runs once, so the counters describe a single run. Ours
// and its peer are registered next to each other, so they also run in turn.
BENCHMARK_CAPTURE(OursHostile, gif, "gif")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerHostile, gif, "gif")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursHostile, tiff, "tiff")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerHostile, tiff, "tiff")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursDenseG4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Tiff2pdfDenseG4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursWebManual, clsguide, "clsguide")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GsEbookManual, clsguide, "clsguide")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursWebManual, fntguide, "fntguide")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GsEbookManual, fntguide, "fntguide")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursWebManual, usrguide, "usrguide")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GsEbookManual, usrguide, "usrguide")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursLossless, png, "png")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Img2pdfLossless, png, "png")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursLossless, bmp, "bmp")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Img2pdfLossless, bmp, "bmp")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursLossless, tif, "tif")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Img2pdfLossless, tif, "tif")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursJpxPassThrough)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Img2pdfJpxPassThrough)->Iterations(1)->Unit(benchmark::kMillisecond);
// These three work on the same photo document and write to different names, so each "bytes" value
// belongs to its own tool.
BENCHMARK(OursOptimizeWeb)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineOptimizeWeb)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GsEbook)->Iterations(1)->Unit(benchmark::kMillisecond);
// The first string picks the profile and prefixes the output name, the second picks the inputs;
// both must be spelled as OursProfile and InputsOf compare them.
BENCHMARK_CAPTURE(OursProfile, web_photos, "web", "photos")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursProfile, minimal_photos, "minimal", "photos")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GsEbookSet, photos, "ebook", "photos")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursProfile, web_scans, "web", "scans")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursProfile, minimal_scans, "minimal", "scans")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GsEbookSet, scans, "ebook", "scans")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursProfile, web_pngphotos, "web", "pngphotos")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursProfile, minimal_pngphotos, "minimal", "pngphotos")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursProfile, archive_pngphotos, "archive", "pngphotos")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GsEbookSet, pngphotos, "ebook", "pngphotos")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursProfile, web_jpegscans, "web", "jpegscans")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursProfile, minimal_jpegscans, "minimal", "jpegscans")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursProfile, archive_jpegscans, "archive", "jpegscans")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GsEbookSet, jpegscans, "ebook", "jpegscans")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursProfile, archive_scans, "archive", "scans")->Iterations(1)->Unit(benchmark::kMillisecond);
// The equal-quality runs are read crosswise: web_q62_photos against the plain "ebook" run on the
// photos, and q80_photos against web_photos. The two scan entries pair up in the same way.
BENCHMARK_CAPTURE(OursProfile, web_q62_photos, "web-q62", "photos")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GsEbookSet, q80_photos, "ebook-q80", "photos")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursProfile, web_q62_scans, "web-q62", "scans")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GsEbookSet, q80_scans, "ebook-q80", "scans")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursScans200)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Img2pdfScans200)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursG4Tiff100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Tiff2pdfG4100)->Iterations(1)->Unit(benchmark::kMillisecond);
