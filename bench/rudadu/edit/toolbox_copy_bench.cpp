// Toolbox copying: 1,000 annotated pages of a generated document (reportlab: text, shapes,
// a link, a note and a highlight per page) copied as groups and placed four to a sheet,
// against the same n-up made with pikepdf (toolbox_copy_bench_peer.py: Page.add_overlay of
// four pages per sheet, then saved); and all pages copied with CopyPages into a new
// document, against qpdf --empty --pages. Ours carries the annotations onto the sheets
// (pikepdf's overlay leaves them behind); it runs with annotations stored at once and
// with the store deferred to the close, so the peak memory counters show what holding
// them costs. Each run is a child process: processor times and peak memory are its own.
// Files go to TOOLBOX_COPY_BENCH_DIR or a new folder below /tmp.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/content/pdfresources.h>
#include <rudadu/syntax/pdfserializer.h>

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
// Links and annotations travel with the groups and the pages.
constexpr uint32_t c_nOptions = PDF::ePdfCopyLinks | PDF::ePdfCopyAnnotations;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("TOOLBOX_COPY_BENCH_DIR", "toolbox-copy-bench");
    return s_dir;
}

std::string const& Input()
{
    static std::string const s_path = [] {
        std::string const path = Folder() + "/annotated-" + std::to_string(c_nPages) + ".pdf";
        if (!Exists(path))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/edit/toolbox_copy_bench_fixtures.py' '" + path + "' " +
                std::to_string(c_nPages));
        return path;
    }();
    return s_path;
}

long long FileSize(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

struct SDocuments {
    CQuietHandler handler;
    RUV::CObjectPtr<RUV::CErrorContextPlug> pPlug{new RUV::CErrorContextPlug(&handler)};
    RUV::CObjectPtr<PDF::TBX::CInputDocument> pInput;
    RUV::CObjectPtr<PDF::TBX::COutputDocument> pOutput;

    bool Open(std::string const& out, bool bDefer)
    {
        pInput = new PDF::TBX::CInputDocument(pPlug.get());
        PDF::CByteStreamPtr const pIn(new RUV::CFileStream(Input().c_str(), RUV::CFileStream::eRead));
        if (!pInput->Open(pIn.get(), nullptr, PDF::CTextString(), false, true))
            return false;
        pOutput = new PDF::TBX::COutputDocument(pPlug.get(), bDefer);
        std::remove(out.c_str());
        PDF::CByteStreamPtr const pStream(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
        return pOutput->PDF::CDocument::Create(pStream, PDF::CTextString(), PDF::CTextString(), -1, 128, nullptr,
                                               nullptr, PDF::CString::Null, false);
    }
};

// The group's form invoked on the page with the matrix, as the content generator paints
// it, then the page told (which places the group's annotations).
bool Paint(PDF::TBX::CPage& page, PDF::TBX::CGroup& group, PDF::CTransformMatrix const& matrix)
{
    if (!page.CanPaintGroup(group))
        return false;
    PDF::CResources resources(page.CreateResources());
    char const* const szName = resources.AddXObject(page.GetDocument(), group.GetGroupObject());
    if (!szName)
        return false;
    char content[256];
    size_t const n = PDF::CGenerator::sprintf(content, "q\n%f %f %f %f %f %f cm\n/%s Do\nQ\n", matrix.a, matrix.b,
                                           matrix.c, matrix.d, matrix.e, matrix.f, szName);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
        new RUV::CMemoryStream(content, static_cast<unsigned long>(n)));
    if (!page.AddContentStream(pStream.get(), false))
        return false;
    page.PaintedGroup(group, matrix);
    return true;
}

// Sheets written, or -1.
long long OurNUp(bool bDefer, std::string const& out)
{
    SDocuments documents;
    if (!documents.Open(out, bDefer))
        return -1;
    PDF::TBX::CInputDocument* const pInput = documents.pInput.get();
    PDF::TBX::COutputDocument* const pOutput = documents.pOutput.get();
    int const nCount = pInput->GetPageCount();
    for (int nFirst = 1; nFirst <= nCount; nFirst += 4) {
        RUV::CObjectPtr<PDF::TBX::CPage> const pSheet(pOutput->CreatePage(PDF::CRect(0, 0, 612, 792)));
        if (!pSheet)
            return -1;
        for (int k = 0; k < 4 && nFirst + k <= nCount; ++k) {
            RUV::CObjectPtr<PDFDOC::CPage> const pPage = pInput->GetPage(nFirst + k);
            if (!pPage)
                return -1;
            RUV::CObjectPtr<PDF::Edit::CContent> const pContent(new PDF::Edit::CContent(pPage.get()));
            RUV::CObjectPtr<PDF::TBX::CPage> const pSource(
                new PDF::TBX::CPage(pContent.get(), pInput, PDF::TBX::CContent::eContentClosed));
            // One copier per operation, as the output document's copy operations do.
            RUV::CObjectPtr<PDF::TBX::CGroup> pGroup;
            {
                PDF::TBX::CCopier copier(pInput, pOutput, c_nOptions);
                pGroup = copier.CopyGroup(*pSource);
            }
            if (!pGroup)
                return -1;
            double const dX = 306.0 * (k % 2);
            double const dY = k < 2 ? 396.0 : 0.0;
            if (!Paint(*pSheet, *pGroup, PDF::CTransformMatrix(0.5, 0, 0, 0.5, dX, dY)))
                return -1;
        }
        PDF::TBX::CCopier copier(pInput, pOutput, 0);
        if (!copier.AppendPage(*pSheet))
            return -1;
    }
    long long const nSheets = pOutput->GetPageCount();
    return pOutput->Close() ? nSheets : -1;
}

// Pages written, or -1.
long long OurCopyPages(std::string const& out)
{
    SDocuments documents;
    if (!documents.Open(out, false))
        return -1;
    RUV::CObjectArray<PDF::CObject*> pages;
    {
        PDF::TBX::CCopier copier(documents.pInput.get(), documents.pOutput.get(), c_nOptions);
        if (!copier.CopyPages(1, documents.pInput->GetPageCount(), pages))
            return -1;
    }
    for (int i = 0; i < pages.size(); ++i)
        if (!documents.pOutput->PDF::CDocument::AddPage(PDF::CPage(PDF::CObjectPtr(pages[i]))))
            return -1;
    long long const nPages = documents.pOutput->GetPageCount();
    return documents.pOutput->Close() ? nPages : -1;
}

void OursNUp(benchmark::State& state)
{
    bool const bDefer = state.range(0) != 0;
    Input();
    std::string const out = Folder() + (bDefer ? "/nup-deferred.pdf" : "/nup.pdf");
    long long const nSheets = TimedInChild(state, [bDefer, &out] { return OurNUp(bDefer, out); });
    state.counters["sheets"] = static_cast<double>(nSheets);
    state.counters["out_KiB"] = static_cast<double>(FileSize(out)) / 1024.0;
}

void PikepdfNUp(benchmark::State& state)
{
    if (Run("/usr/bin/python3 -c 'import pikepdf' 2>/dev/null && echo ok").rfind("ok", 0) != 0) {
        state.SkipWithError("python3-pikepdf is not installed");
        return;
    }
    std::string const script = SourceRoot() + "/bench/rudadu/edit/toolbox_copy_bench_peer.py";
    std::string const out = Folder() + "/nup-pikepdf.pdf";
    std::string const input = Input();
    TimedInChild(state, [&] { return Exec({"/usr/bin/python3", script, input, out}); }, true);
    state.counters["out_KiB"] = static_cast<double>(FileSize(out)) / 1024.0;
}

void OursCopyPages(benchmark::State& state)
{
    Input();
    std::string const out = Folder() + "/pages.pdf";
    long long const nPages = TimedInChild(state, [&out] { return OurCopyPages(out); });
    state.counters["pages"] = static_cast<double>(nPages);
    state.counters["out_KiB"] = static_cast<double>(FileSize(out)) / 1024.0;
}

void QpdfPages(benchmark::State& state)
{
    if (Run("command -v qpdf").empty()) {
        state.SkipWithError("qpdf is not installed");
        return;
    }
    std::string const out = Folder() + "/pages-qpdf.pdf";
    std::string const input = Input();
    TimedInChild(state, [&] { return Exec({"qpdf", "--empty", "--pages", input, "1-z", "--", out}); }, true);
    state.counters["out_KiB"] = static_cast<double>(FileSize(out)) / 1024.0;
}

} // namespace

// Annotations stored at once (0) and deferred to the close (1).
BENCHMARK(OursNUp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PikepdfNUp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OursCopyPages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QpdfPages)->Unit(benchmark::kMillisecond)->Iterations(3);
