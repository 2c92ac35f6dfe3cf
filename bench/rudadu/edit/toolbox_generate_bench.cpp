// Toolbox content generation: 1,000 pages written with the content generator, each with
// 40 lines of text alternating two embedded fonts (Liberation Sans Regular and Bold,
// Identity-H), a filled rectangle, a stroked curve and one shared image; against
// reportlab's canvas writing the same pages (toolbox_generate_bench_peer.py) in the same
// run. Each run is a child process: processor times and peak memory are its own. Output
// goes to TOOLBOX_GENERATE_BENCH_DIR or a new folder below /tmp.
#include <rudadu/toolbox/pdftoolbox.h>
#include <rudadu/toolbox/pdftoolbox_generator.h>
#include <rudadu/toolbox/pdftoolbox_text.h>

#include <rudadu/colour/pdfcolor.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace {

using namespace pdfbench;

constexpr int c_nPages = 1000;
// The peer script receives the page count but not this one, so a change here does not reach it
// through its arguments.
constexpr int c_nLines = 40;
char const c_szRegular[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
char const c_szBold[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("TOOLBOX_GENERATE_BENCH_DIR", "toolbox-generate-bench");
    return s_dir;
}

std::string Script()
{
    return SourceRoot() + "/bench/rudadu/edit/toolbox_generate_bench_peer.py";
}

// The shared image, made once by the peer script (PIL).
std::string const& ImageFile()
{
    // The script runs on the first call in each process, even if an image is already there; later
    // calls only return the path.
    static std::string const s_path = [] {
        std::string const path = Folder() + "/image.png";
        Run("/usr/bin/python3 " + Script() + " image " + path + " 2>&1");
        return path;
    }();
    return s_path;
}

long long FileSize(std::string const& path)
{
    struct stat st {};
    // A file that cannot be examined gives -1, which shows up as a slightly negative out_KiB
    // counter.
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

PDF::CByteStreamPtr Open(char const* szPath)
{
    // Callers use Open(...).get() within one call expression, so the temporary pointer keeps the
    // stream alive until that call returns.
    return PDF::CByteStreamPtr(new RUV::CFileStream(szPath, RUV::CFileStream::eRead));
}

DOC::CPaint Rgb(PDF::CDocument* pDocument, double r, double g, double b)
{
    PDF::TBX::CPaint paint;
    DOC::CColor color;
    // The component count has to match the values filled in below, three for RGB, each from 0 to
    // 1.
    color.m_nCount = 3;
    color.m_aComponents[0] = r;
    color.m_aComponents[1] = g;
    color.m_aComponents[2] = b;
    paint.SetDeviceColor(pDocument, color, 1.0);
    return paint;
}

// UTF-16 of an ASCII text.
std::basic_string<unsigned short> Utf16(char const* sz)
{
    std::basic_string<unsigned short> s;
    for (; *sz; ++sz)
        s.push_back(static_cast<unsigned char>(*sz));
    return s;
}

// Pages written, or -1.
long long OurPages(std::string const& out)
{
    CQuietHandler handler;
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(&handler));
    RUV::CObjectPtr<PDF::TBX::COutputDocument> const pOutput(new PDF::TBX::COutputDocument(pPlug.get(), false));
    // The previous iteration's output is removed, so each run writes a new file.
    std::remove(out.c_str());
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
    if (!pOutput->PDF::CDocument::Create(pStream, PDF::CTextString(), PDF::CTextString(), -1, 128, nullptr, nullptr,
                                         PDF::CString::Null, false))
        return -1;
    // Both fonts and the image are created once, before the page loop, and all 1,000 pages use
    // these same objects.
    PDF::CFont* const pRegular = pOutput->CreateFont(Open(c_szRegular).get(), nullptr, true);
    PDF::CFont* const pBold = pOutput->CreateFont(Open(c_szBold).get(), nullptr, true);
    PDF::CImage const image = pOutput->CreateImage(Open(ImageFile().c_str()).get());
    if (!pRegular || !pBold || !RUV::IsObjectAddress(image.get()))
        return -1;
    DOC::CFillParams background;
    // The cast assigns only the paint part of the parameters; the other members keep what their
    // constructor gave them. The stroke parameters below are filled the same way, with the line
    // width set separately.
    static_cast<DOC::CPaint&>(background) = Rgb(pOutput.get(), 0.9, 0.9, 0.6);
    PDF::TBX::CStrokeParams curve;
    static_cast<DOC::CPaint&>(curve) = Rgb(pOutput.get(), 0.8, 0.1, 0.1);
    curve.m_dLineWidth = 2;
    char line[128];
    for (int n = 0; n < c_nPages; ++n) {
        RUV::CObjectPtr<PDF::TBX::CPage> const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 612, 792)));
        if (!pPage)
            return -1;
        RUV::CObjectPtr<RUV::CMemoryStream> const pContent(new RUV::CMemoryStream());
        RUV::CObjectPtr<PDF::TBX::CContentGenerator> const pGen(
            new PDF::TBX::CContentGenerator(RUV::CObjectPtr<PDF::TBX::CContent>(pPage.get()), pContent.get(), false));
        // The rectangle is painted first because later content covers earlier content: the curve,
        // the image and the text have to lie on top of it. It leaves a margin of 40 on each side,
        // as 40 + 532 is 572 on a page 612 wide.
        pGen->SetFillParams(background);
        pGen->Rectangle(40, 40, 532, 712);
        pGen->FillPath();
        pGen->SetStrokeParams(curve);
        pGen->Move(50, 50);
        pGen->Curve(200, 400, 400, 100, 560, 740);
        pGen->StrokePath();
        pGen->ShowImage(image, 450, 650, 100, 100);

        RUV::CObjectPtr<PDF::TBX::CText> const pText(new PDF::TBX::CText());
        RUV::CPoint const start(60, 720);
        PDF::TBX::CTextGenerator text(pText, pRegular, 11, &start);
        // With 16 units per line from 720 down, the fortieth line is at 720 - 39 * 16 = 96, still
        // inside the rectangle that begins at 40.
        text.SetLeading(16);
        for (int i = 0; i < c_nLines; ++i) {
            // The font changes on every line, so each page has 20 lines in each font and 39
            // switches between them.
            text.SetFont(i % 2 ? pBold : pRegular);
            std::snprintf(line, sizeof line, "The quick brown fox jumps over the lazy dog, line %d of page %d.", i, n);
            text.ShowLine(Utf16(line).c_str());
        }
        // The lines were only collected in pText until now; PaintText puts them into the page
        // content and so has to come before EndStream. If it fails, EndStream is not called.
        if (!pGen->PaintText(*pText, false) || !pGen->EndStream())
            return -1;
        pPage->GetPage()->Finalize();
    }
    // The page count is read while the document is still open, and it is returned only if closing
    // succeeds.
    long long const nPages = pOutput->GetPageCount();
    return pOutput->Close() ? nPages : -1;
}

void Ours(benchmark::State& state)
{
    std::string const out = Folder() + "/ours.pdf";
    // Called for its effect: the image is made here, in the parent. Otherwise the first call would
    // come from OurPages, and the Python run would fall inside the measured child.
    ImageFile();
    long long const nPages = TimedInChild(state, [&out] { return OurPages(out); });
    state.counters["pages"] = static_cast<double>(nPages);
    state.counters["out_KiB"] = static_cast<double>(FileSize(out)) / 1024.0;
}

void Reportlab(benchmark::State& state)
{
    // The echo runs only if the import succeeded, and rfind with position 0 tests whether the
    // output begins with "ok".
    if (Run("/usr/bin/python3 -c 'import reportlab' 2>/dev/null && echo ok").rfind("ok", 0) != 0) {
        state.SkipWithError("python3-reportlab is not installed");
        return;
    }
    std::string const out = Folder() + "/reportlab.pdf";
    // Fetching the path here also makes sure that the image exists before the timed child starts.
    std::string const image = ImageFile();
    TimedInChild(
        state, [&] { return Exec({"/usr/bin/python3", Script(), "pages", std::to_string(c_nPages), image, out}); },
        true);
    state.counters["out_KiB"] = static_cast<double>(FileSize(out)) / 1024.0;
}

} // namespace

// Three fixed iterations for both sides, so each is measured over the same number of complete
// documents.
BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Reportlab)->Unit(benchmark::kMillisecond)->Iterations(3);
