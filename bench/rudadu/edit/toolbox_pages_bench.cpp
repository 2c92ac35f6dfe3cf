// Toolbox output pages: 10,000 pages created in a toolbox output document, each with one
// shared group (form XObject) painted on it and three annotations added in displayed
// coordinates (a URI link, a text note and a highlight), appended and written; against
// reportlab writing the same pages (toolbox_pages_bench_peer.py: a canvas with one form
// XObject and the three annotations, compressed content) in the same run. Ours runs with
// annotations stored as soon as they are added (the default) and with the store
// deferred to the close (kept in memory and changeable), so the peak memory counters show
// what the deferred store costs. Each run is a child process: processor times and peak
// memory are its own. Output goes to TOOLBOX_PAGES_BENCH_DIR or a new folder below /tmp.
#include <rudadu/toolbox/pdftoolbox.h>
#include <rudadu/toolbox/pdftoolbox_generator.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfaction.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/syntax/pdfserializer.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace {

using namespace pdfbench;

constexpr int c_nPages = 10000;

// The group's content: what the peer draws into its form.
char const c_szGroup[] = "0.2 0.4 0.8 rg\n0 0 200 100 re\nf\n0.8 0.1 0.1 RG\n2 w\n0 0 m\n200 100 l\nS\n"
                         "0 100 m\n200 0 l\nS\n";

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("TOOLBOX_PAGES_BENCH_DIR", "toolbox-pages-bench");
    return s_dir;
}

long long FileSize(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> Bytes(char const* sz, size_t nLength)
{
    return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(
        new RUV::CMemoryStream(sz, static_cast<unsigned long>(nLength)));
}

PDF::CObjectPtr Name(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CNameObject(sz));
}

// Adds the three annotations; false when one is refused.
bool AddAnnotations(PDF::TBX::CPage& page, int n)
{
    RUV::CObjectPtr<PDF::CAnnotation> const pLink(PDF::CAnnotation::Create("Link"));
    auto* const pLinkAnnot = dynamic_cast<PDF::CLinkAnnotation*>(pLink.get());
    if (!pLinkAnnot)
        return false;
    pLink->SetRect(PDF::CRect(50, 500, 150, 520));
    PDF::CObjectPtr const pAction(new PDF::CDictionaryObject());
    pAction->AddEntry("S", Name("URI"));
    std::string const uri = "https://example.com/" + std::to_string(n);
    pAction->AddEntry("URI", PDF::CObjectPtr(new PDF::CStringObject(PDF::CString(uri.c_str()))));
    pLinkAnnot->SetAction(PDF::CAction(pAction));

    RUV::CObjectPtr<PDF::CAnnotation> const pText(PDF::CAnnotation::Create("Text"));
    if (!pText)
        return false;
    pText->SetRect(PDF::CRect(200, 500, 220, 520));
    pText->SetContents(PDF::CString(("Note " + std::to_string(n)).c_str()));

    RUV::CObjectPtr<PDF::CAnnotation> const pHighlight(PDF::CAnnotation::Create("Highlight"));
    auto* const pMarkup = dynamic_cast<PDF::CTextMarkupAnnotation*>(pHighlight.get());
    if (!pMarkup)
        return false;
    pHighlight->SetContents(PDF::CString("Mark"));
    // reportlab's default highlight colour.
    pHighlight->SetColor(PDF::CColor::CreateRgbColor(0.83, 0.89, 0.95));
    RUV::CBuffer<RUV::CQuadPoints, false, 0> quads;
    quads.push_back(RUV::CQuadPoints(RUV::CRect(50, 450, 250, 470)));
    pMarkup->SetQuadPoints(quads);

    return page.AddAnnotation(pLink.get(), nullptr) && page.AddAnnotation(pText.get(), nullptr) &&
           page.AddAnnotation(pHighlight.get(), nullptr);
}

// The group painted on the page with the matrix (placement space to R) by the content
// generator, which tells the page (which places what the group carries).
bool Paint(PDF::TBX::CPage& page, PDF::TBX::CGroup& group, PDF::CTransformMatrix const& matrix)
{
    if (!page.CanPaintGroup(group))
        return false;
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream());
    RUV::CObjectPtr<PDF::TBX::CContentGenerator> const pGen(
        new PDF::TBX::CContentGenerator(RUV::CObjectPtr<PDF::TBX::CContent>(&page), pStream.get(), false));
    PDF::CTransformMatrix rtol;
    page.GetLtoRTransform(rtol);
    if (!rtol.Invert())
        return false;
    PDF::CTransformMatrix m = matrix;
    m.RightMultiply(rtol);
    pGen->CTM(m);
    bool const bPainted = pGen->PaintGroup(group);
    return pGen->EndStream() && bPainted;
}

// Pages written, or -1.
long long OurPages(bool bDefer, std::string const& out)
{
    CQuietHandler handler;
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(&handler));
    RUV::CObjectPtr<PDF::TBX::COutputDocument> const pOutput(new PDF::TBX::COutputDocument(pPlug.get(), bDefer));
    std::remove(out.c_str());
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
    if (!pOutput->PDF::CDocument::Create(pStream, PDF::CTextString(), PDF::CTextString(), -1, 128, nullptr, nullptr,
                                         PDF::CString::Null, false))
        return -1;
    RUV::CObjectPtr<PDF::TBX::CGroup> const pGroup(pOutput->CreateGroup(PDF::CRect(0, 0, 200, 100), true, true));
    if (!pGroup || !pGroup->AddContentStream(Bytes(c_szGroup, sizeof c_szGroup - 1).get(), false))
        return -1;
    for (int n = 0; n < c_nPages; ++n) {
        RUV::CObjectPtr<PDF::TBX::CPage> const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 612, 792)));
        if (!pPage || !Paint(*pPage, *pGroup, PDF::CTransformMatrix(1, 0, 0, 1, 50 + n % 7, 600)))
            return -1;
        if (!AddAnnotations(*pPage, n))
            return -1;
        // Into the page tree, as appending an output page does.
        pPage->GetPage()->Finalize();
    }
    long long const nPages = pOutput->GetPageCount();
    return pOutput->Close() ? nPages : -1;
}

void Ours(benchmark::State& state)
{
    bool const bDefer = state.range(0) != 0;
    std::string const out = Folder() + (bDefer ? "/ours-deferred.pdf" : "/ours.pdf");
    long long const nPages = TimedInChild(state, [bDefer, &out] { return OurPages(bDefer, out); });
    state.counters["pages"] = static_cast<double>(nPages);
    state.counters["out_KiB"] = static_cast<double>(FileSize(out)) / 1024.0;
}

void Reportlab(benchmark::State& state)
{
    std::string const script = SourceRoot() + "/bench/rudadu/edit/toolbox_pages_bench_peer.py";
    if (Run("/usr/bin/python3 -c 'import reportlab' 2>/dev/null && echo ok").rfind("ok", 0) != 0) {
        state.SkipWithError("python3-reportlab is not installed");
        return;
    }
    std::string const out = Folder() + "/reportlab.pdf";
    TimedInChild(state, [&] { return Exec({"/usr/bin/python3", script, std::to_string(c_nPages), out}); }, true);
    state.counters["out_KiB"] = static_cast<double>(FileSize(out)) / 1024.0;
}

} // namespace

// Annotations stored at once (0) and deferred to the close (1).
BENCHMARK(Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Reportlab)->Unit(benchmark::kMillisecond)->Iterations(3);
