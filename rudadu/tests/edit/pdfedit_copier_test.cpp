// The element copier. Elements are read from a PDF made at test time (text in two fonts, an
// image, a shading under a clip, a form with alpha and a soft mask, clipping text and an
// even-odd clip path; a second page painting an isolated group with alpha and Multiply),
// copied into new PDF documents and written into pages with an editable content: qpdf
// --check is clean, pdftoppm renders the target page as the source page (per sample within
// 1), and pdffonts and qpdf --json count each font once. Copies into the in-memory
// container (which can be told to refuse a factory call) show the failures and their log
// texts, the copied state chains and the clip states copied through the driver.
#include <rudadu/edit/pdfedit.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <duzuru/core/ruvstream.h>

#include <memdoc.h>

#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDF::Edit::CCopier;
using PDF::Edit::CContent;
using PDF::Edit::CContentExtractor;
using PDF::Edit::CElement;
using PDF::Edit::CElementState;
using PDF::Edit::CElementStateClipPath;
using PDF::Edit::CElementStateClipText;
using PDF::Edit::CElementStateCtm;
using PDF::Edit::CElementStateTerminal;
using PDF::Edit::CGroupElement;
using PDF::Edit::CTextElement;
using PDF::Edit::CTextHelperCache;
using PDFDOC::CDocument;

using TElements = std::vector<RUV::CObjectPtr<CElement>>;

// The fixture file, written once per run; empty when the script cannot run.
std::string const& FixturePath()
{
    static std::string const path = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfeditcopier");
        std::string const file = folder + "/source.pdf";
        int status = 0;
        vorlex_test::RunCommand(vorlex_test::Python() + " " +
                                    vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfedit_copier_fixtures.py") +
                                    " " + vorlex_test::ShellQuote(file) + " >/dev/null 2>&1",
                                &status);
        return status == 0 ? file : std::string();
    }();
    return path;
}

RUV::CObjectPtr<CDocument> OpenFile(std::string const& path, RUV::IErrorContext* pContext)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    return CDocument::Open(pStream.get(), PDF::CTextString(), pContext, true);
}

// Every element of a content stream, groups kept whole.
TElements ReadElements(DOC::IContentStream* pContent, CTextHelperCache* pCache, RUV::IErrorContext* pContext)
{
    TElements elements;
    RUV::CObjectPtr<CContentExtractor> const pExtractor(
        new CContentExtractor(pContent, CContentExtractor::eUngroupNone, pCache, pContext, nullptr));
    pExtractor->Reset();
    for (int i = 0; i < 10000; ++i) {
        RUV::CObjectPtr<CElement> pElement = pExtractor->GetNext();
        if (!pElement)
            break;
        elements.push_back(pElement);
    }
    return elements;
}

// One page of the fixture read into elements. The cache outlives the elements and their
// copies (the copies of text elements use it too).
struct SSource {
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<CDocument> pDocument;
    RUV::CObjectPtr<PDFDOC::CPage> pPage;
    std::unique_ptr<CTextHelperCache> pCache;
    TElements elements;

    explicit SSource(int nPage)
    {
        if (FixturePath().empty())
            return;
        pDocument = OpenFile(FixturePath(), &handler);
        if (!pDocument)
            return;
        pPage = pDocument->GetPage(nPage);
        pCache = std::make_unique<CTextHelperCache>(&handler);
        if (pPage)
            elements = ReadElements(pPage.get(), pCache.get(), &handler);
    }
    ~SSource()
    {
        elements.clear();
        if (pCache)
            pCache->Clear();
    }

    // The nth element of the kind (from 0), or null.
    RUV::CObjectPtr<CElement> Find(CElement::TType iType, int n = 0) const
    {
        for (auto const& p : elements)
            if (p->GetType() == iType && n-- == 0)
                return p;
        return nullptr;
    }
};

#define SKIP_WITHOUT_FIXTURE(source)                                                               \
    do {                                                                                           \
        if (FixturePath().empty())                                                                 \
            GTEST_SKIP() << "the fixture needs pikepdf under " << vorlex_test::Python();          \
        ASSERT_TRUE((source).pPage) << (source).handler.Dump();                                    \
    } while (0)

// A new PDF document written into memory: pages appended, elements written into them
// through an editable content, then finished and closed.
struct STarget {
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> pOutput{new RUV::CMemoryStream()};
    RUV::CObjectPtr<CDocument> pDocument =
        CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), &handler);

    // Writes the elements as the content of the stream (page or group); the result of End.
    bool Write(DOC::IContentStream* pStream, TElements const& elements)
    {
        RUV::CObjectPtr<CContent> const pContent(new CContent(pStream));
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const pGenerator = pStream->GetContentGenerator(&handler);
        if (!pContent->SetGenerator(pGenerator.get()))
            return false;
        for (auto const& p : elements)
            pContent->Append(p);
        return pContent->End(true);
    }
    bool WritePage(TElements const& elements)
    {
        RUV::CObjectPtr<DOC::IPage> const pPage = pDocument->AppendNewPage(RUV::CRect(0, 0, 200, 200));
        if (!pPage || !Write(pPage.get(), elements))
            return false;
        pPage->Finalize();
        return true;
    }
    // The file; empty when it cannot be finished.
    std::string Close(std::string const& path)
    {
        pDocument->Finalize();
        if (!pDocument->Close())
            return {};
        pDocument = nullptr;
        vorlex_test::WriteFile(path, MemDoc::ReadStream(pOutput.get()));
        return path;
    }
};

TElements CopyAll(CCopier& copier, TElements const& elements)
{
    TElements copies;
    for (auto const& p : elements) {
        RUV::CObjectPtr<CElement> pCopy = copier.CopyElement(p);
        if (pCopy)
            copies.push_back(pCopy);
    }
    return copies;
}

std::vector<CElementState const*> Trace(CElement const& element)
{
    RUV::CPtrArray<CElementState const*> trace;
    static_cast<CElementState const*>(element.GetTerminalState())->GetTrace(trace);
    std::vector<CElementState const*> out;
    for (int i = 0; i < trace.size(); ++i)
        out.push_back(trace[i]);
    return out;
}

// The first state of the kind in the element's chain above its terminal, or null.
template <class T>
T const* FindState(CElement const& element, CElementState::TType iType)
{
    std::vector<CElementState const*> const trace = Trace(element);
    for (size_t i = 1; i < trace.size(); ++i)
        if (trace[i]->GetType() == iType)
            return dynamic_cast<T const*>(trace[i]);
    return nullptr;
}

DOC::IFont* FontOf(CElement const& element)
{
    DOC::CPaintTextParams const* p = element.GetOperator().GetTextParams();
    return p && p->m_Fragments.size() > 0 ? p->m_Fragments[0]->m_pFont.get() : nullptr;
}

std::string Utf8(unsigned short const* sz)
{
    return sz ? vorlex_test::Utf8(sz) : std::string();
}

bool SameMatrix(RUV::CTransformMatrix const& a, RUV::CTransformMatrix const& b)
{
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.e == b.e && a.f == b.f;
}

struct SPixmap {
    int nWidth = 0;
    int nHeight = 0;
    std::string data;
};

SPixmap Render(std::string const& path, int nPage, std::string const& folder, std::string const& name)
{
    std::string const n = std::to_string(nPage);
    std::string const out = folder + "/" + name;
    vorlex_test::RunCommand("pdftoppm -r 100 -f " + n + " -l " + n + " -singlefile " +
                            vorlex_test::ShellQuote(path) + " " + vorlex_test::ShellQuote(out) + " 2>/dev/null");
    SPixmap pixmap;
    std::string const bytes = vorlex_test::ReadFile(out + ".ppm");
    std::istringstream in(bytes);
    std::string magic;
    int nMax = 0;
    in >> magic >> pixmap.nWidth >> pixmap.nHeight >> nMax;
    if (magic != "P6" || nMax != 255)
        return {};
    in.get();
    pixmap.data = bytes.substr(static_cast<size_t>(in.tellg()));
    return pixmap;
}

// A rectangle of the page (points, 200 x 200 page at 100 dpi) whose outline pixels a
// comparison leaves out.
struct SEdges {
    double left, bottom, right, top;
};

// Whether the pixel lies within one pixel of the outline of one of the rectangles.
bool OnEdge(size_t x, size_t y, std::vector<SEdges> const& edges)
{
    for (SEdges const& e : edges) {
        double const scale = 100.0 / 72.0;
        double const l = e.left * scale, r = e.right * scale;
        double const t = (200 - e.top) * scale, b = (200 - e.bottom) * scale;
        double const px = static_cast<double>(x) + 0.5, py = static_cast<double>(y) + 0.5;
        bool const inX = px > l - 1.5 && px < r + 1.5;
        bool const inY = py > t - 1.5 && py < b + 1.5;
        bool const nearX = std::abs(px - l) < 1.5 || std::abs(px - r) < 1.5;
        bool const nearY = std::abs(py - t) < 1.5 || std::abs(py - b) < 1.5;
        if ((nearX && inY) || (nearY && inX))
            return true;
    }
    return false;
}

// Empty when every sample is within 1 (outside the outlines given), else where the first
// one differs.
std::string Compare(SPixmap const& a, SPixmap const& b, std::vector<SEdges> const& edges = {})
{
    if (a.data.empty() || a.nWidth != b.nWidth || a.nHeight != b.nHeight || a.data.size() != b.data.size())
        return "sizes differ or nothing rendered";
    size_t nDiffer = 0;
    std::string first;
    for (size_t i = 0; i < a.data.size(); ++i) {
        int const d = std::abs(static_cast<unsigned char>(a.data[i]) - static_cast<unsigned char>(b.data[i]));
        size_t const pixel = i / 3;
        if (d > 1 && !edges.empty() &&
            OnEdge(pixel % static_cast<size_t>(a.nWidth), pixel / static_cast<size_t>(a.nWidth), edges))
            continue;
        if (d > 1 && nDiffer++ == 0) {
            first = "pixel " + std::to_string(pixel % static_cast<size_t>(a.nWidth)) + "," +
                    std::to_string(pixel / static_cast<size_t>(a.nWidth)) + " differs by " + std::to_string(d);
        }
    }
    return nDiffer == 0 ? std::string() : first + " (" + std::to_string(nDiffer) + " samples)";
}

// qpdf --check: empty when clean, else its output.
std::string QpdfCheck(std::string const& path)
{
    int status = 0;
    std::string const out = vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
    return status == 0 && out.find("No syntax or stream encoding errors") != std::string::npos ? std::string() : out;
}

// The font rows pdffonts lists for the whole file.
int PdffontsCount(std::string const& path)
{
    std::string const out = vorlex_test::RunCommand("pdffonts " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
    std::istringstream lines(out);
    std::string line;
    int n = -2; // the header and the rule
    while (std::getline(lines, line))
        n += line.empty() ? 0 : 1;
    return n;
}

// The objects of the file whose /Type is /Font, as qpdf --json lists them.
int QpdfFontObjects(std::string const& path)
{
    std::string const script =
        "import json,sys\n"
        "d=json.load(sys.stdin)\n"
        "n=0\n"
        "for e in d.get('qpdf',[{},{}])[1].values():\n"
        "  v=e.get('value',e.get('stream',{}).get('dict')) if isinstance(e,dict) else None\n"
        "  n+=1 if isinstance(v,dict) and v.get('/Type')=='/Font' else 0\n"
        "print(n)\n";
    std::string const scriptPath = vorlex_test::ScratchPath("pdfedit_copier_fonts.py");
    vorlex_test::WriteFile(scriptPath, script);
    std::string const out =
        vorlex_test::RunCommand("qpdf --json " + vorlex_test::ShellQuote(path) + " 2>/dev/null | " +
                                vorlex_test::Python() + " " + vorlex_test::ShellQuote(scriptPath));
    return out.empty() ? -1 : std::atoi(out.c_str());
}

// The image objects pdfimages lists, each counted once.
int DistinctImages(std::string const& path)
{
    std::string const out = vorlex_test::RunCommand("pdfimages -list " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
    std::istringstream lines(out);
    std::string line;
    std::set<std::string> ids;
    int nLine = 0;
    while (std::getline(lines, line)) {
        if (nLine++ < 2 || line.empty())
            continue;
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string s; fields >> s;)
            f.push_back(s);
        // page num type width height color comp bpc enc interp object ID ...
        if (f.size() > 11 && f[2] == "image")
            ids.insert(f[10] + " " + f[11]);
    }
    return static_cast<int>(ids.size());
}

bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftoppm") && vorlex_test::HaveTool("pdffonts") &&
           vorlex_test::HaveTool("pdfimages");
}

// ---------------------------------------------------------------------------------------

TEST(PdfEditCopier, NullArgumentsGiveNull)
{
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<MemDoc::CMemContainer> const pSource(new MemDoc::CMemContainer());
    RUV::CObjectPtr<MemDoc::CMemContainer> const pTarget(new MemDoc::CMemContainer());
    CCopier copier(&handler, pSource.get(), pTarget.get());
    EXPECT_FALSE(copier.CopyElement(nullptr));
    EXPECT_FALSE(copier.CopyGroupElementWithoutContent(nullptr));
    EXPECT_FALSE(copier.CopyFont(nullptr));
    EXPECT_FALSE(copier.CopyPath(nullptr));
    EXPECT_FALSE(copier.CopyState(nullptr, pSource.get(), pTarget.get()));
    EXPECT_EQ(copier.GetSource(), pSource.get());
    EXPECT_EQ(copier.GetTarget(), pTarget.get());
    EXPECT_EQ(pTarget->GetTotalCalls(), 0);
}

TEST(PdfEditCopier, FixturePageReadsAsExpected)
{
    SSource source(1);
    SKIP_WITHOUT_FIXTURE(source);
    // Three texts, the image, the shading, the form, the two clipped rectangles.
    ASSERT_EQ(source.elements.size(), 8u) << source.handler.Dump();
    EXPECT_TRUE(source.Find(CElement::eText, 2));
    EXPECT_TRUE(source.Find(CElement::eImage));
    EXPECT_TRUE(source.Find(CElement::eShading));
    EXPECT_TRUE(source.Find(CElement::eGroup));
    EXPECT_TRUE(source.Find(CElement::ePath, 1));
}

// Two text elements over one font give copies over one font copy; the clip text state
// above another element refers to that same copy, and CopyFont answers it again.
TEST(PdfEditCopier, SharedFontsStayShared)
{
    SSource source(1);
    SKIP_WITHOUT_FIXTURE(source);
    STarget target;
    ASSERT_TRUE(target.pDocument);
    CCopier copier(&target.handler, source.pDocument.get(), target.pDocument.get());
    RUV::CObjectPtr<CElement> const pHello = source.Find(CElement::eText, 0);
    RUV::CObjectPtr<CElement> const pWorld = source.Find(CElement::eText, 1);
    RUV::CObjectPtr<CElement> const pAgain = source.Find(CElement::eText, 2);
    ASSERT_TRUE(pHello && pWorld && pAgain);
    ASSERT_EQ(FontOf(*pHello), FontOf(*pAgain)) << "the fixture's two Helvetica texts share the font object";

    RUV::CObjectPtr<CElement> const pHelloCopy = copier.CopyElement(pHello);
    RUV::CObjectPtr<CElement> const pWorldCopy = copier.CopyElement(pWorld);
    RUV::CObjectPtr<CElement> const pAgainCopy = copier.CopyElement(pAgain);
    ASSERT_TRUE(pHelloCopy && pWorldCopy && pAgainCopy) << target.handler.Dump();
    EXPECT_EQ(pHelloCopy->GetType(), CElement::eText);
    ASSERT_TRUE(FontOf(*pHelloCopy));
    EXPECT_NE(FontOf(*pHelloCopy), FontOf(*pHello));
    EXPECT_EQ(FontOf(*pHelloCopy), FontOf(*pAgainCopy));
    EXPECT_NE(FontOf(*pHelloCopy), FontOf(*pWorldCopy));
    EXPECT_EQ(copier.CopyFont(RUV::CObjectPtr<DOC::IFont>(FontOf(*pHello))).get(), FontOf(*pHelloCopy));

    // The copies read as the source: the fragments decode through the copied fonts.
    auto const* pText = dynamic_cast<CTextElement const*>(pHelloCopy.get());
    ASSERT_TRUE(pText);
    ASSERT_EQ(pText->GetFragmentCount(), 1);
    EXPECT_EQ(Utf8(pText->GetFragment(0)->GetUnicodeString()), "Hello");

    // The rectangle under the clipping text: its copied clip refers to the same font copy.
    RUV::CObjectPtr<CElement> pUnderClipText;
    for (auto const& p : source.elements)
        if (p->GetType() == CElement::ePath && FindState<CElementStateClipText>(*p, CElementState::eClipText))
            pUnderClipText = p;
    ASSERT_TRUE(pUnderClipText);
    RUV::CObjectPtr<CElement> const pRectCopy = copier.CopyElement(pUnderClipText);
    ASSERT_TRUE(pRectCopy);
    auto const* pClipText = FindState<CElementStateClipText>(*pRectCopy, CElementState::eClipText);
    ASSERT_TRUE(pClipText);
    ASSERT_EQ(pClipText->GetParams().GetCount(), 1);
    EXPECT_EQ(pClipText->GetParams().GetAt(0)->m_pFont.get(), FontOf(*pHelloCopy));
    // Copied clip texts compare by font identity: not equal to the source's.
    auto const* pSourceClipText = FindState<CElementStateClipText>(*pUnderClipText, CElementState::eClipText);
    ASSERT_TRUE(pSourceClipText);
    EXPECT_FALSE(*pClipText == *pSourceClipText);
    EXPECT_EQ(pClipText->GetParams().GetAt(0)->m_Text.GetCount(), pSourceClipText->GetParams().GetAt(0)->m_Text.GetCount());
}

// Every copy has a chain of its own: as long as the source's, state by state of the same
// kind and matrix, sharing no state with it, with its own root; the source chain is
// untouched. The containers CopyState is given are not used.
TEST(PdfEditCopier, ChainRebuiltUnderTarget)
{
    SSource source(1);
    SKIP_WITHOUT_FIXTURE(source);
    STarget target;
    CCopier copier(&target.handler, source.pDocument.get(), target.pDocument.get());
    for (auto const& pElement : source.elements) {
        std::vector<CElementState const*> const before = Trace(*pElement);
        std::vector<int> children;
        for (auto const* p : before)
            children.push_back(p->GetChildCount());
        RUV::CObjectPtr<CElement> const pCopy = copier.CopyElement(pElement);
        ASSERT_TRUE(pCopy) << "element of kind " << pElement->GetType();
        EXPECT_EQ(pCopy->GetType(), pElement->GetType());
        std::vector<CElementState const*> const after = Trace(*pElement);
        EXPECT_EQ(after, before) << "the source chain changed";
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(before[i]->GetChildCount(), children[i]);

        std::vector<CElementState const*> const copy = Trace(*pCopy);
        ASSERT_EQ(copy.size(), before.size());
        EXPECT_NE(pCopy->GetTerminalState(), pElement->GetTerminalState());
        EXPECT_TRUE(copy[0]->IsTerminal());
        EXPECT_EQ(copy.back()->GetParent(), nullptr);
        std::set<CElementState const*> const sourceStates(before.begin(), before.end());
        for (size_t i = 0; i < copy.size(); ++i) {
            EXPECT_EQ(sourceStates.count(copy[i]), 0u) << "state " << i << " is shared";
            EXPECT_EQ(copy[i]->GetType(), before[i]->GetType());
            if (before[i]->GetType() == CElementState::eCtm) {
                EXPECT_TRUE(SameMatrix(static_cast<CElementStateCtm const*>(copy[i])->GetMatrix(),
                                       static_cast<CElementStateCtm const*>(before[i])->GetMatrix()));
            }
            // Each copied state holds only the chain below it.
            if (i > 0) {
                EXPECT_EQ(copy[i]->GetChildCount(), 1);
            }
        }
        EXPECT_TRUE(SameMatrix(pCopy->GetConcatenatedCTM(), pElement->GetConcatenatedCTM()));

        RUV::CObjectPtr<CElementStateTerminal> const pState = copier.CopyState(pElement, nullptr, nullptr);
        ASSERT_TRUE(pState);
        RUV::CPtrArray<CElementState const*> trace;
        static_cast<CElementState const*>(pState.get())->GetTrace(trace);
        EXPECT_EQ(trace.size(), static_cast<int>(before.size()));
    }
}

// A clip path is copied through the driver into the target (a path the target made, the
// same vertices and fill rule); a clip text font that the target refuses drops the
// fragment with its log line while the element is still copied.
TEST(PdfEditCopier, ClipStatesCopiedThroughTheCopier)
{
    SSource source(1);
    SKIP_WITHOUT_FIXTURE(source);
    RUV::CObjectPtr<CElement> pUnderClipPath;
    RUV::CObjectPtr<CElement> pUnderClipText;
    for (auto const& p : source.elements) {
        if (p->GetType() != CElement::ePath)
            continue;
        if (FindState<CElementStateClipText>(*p, CElementState::eClipText))
            pUnderClipText = p;
        else if (FindState<CElementStateClipPath>(*p, CElementState::eClipPath))
            pUnderClipPath = p;
    }
    ASSERT_TRUE(pUnderClipPath && pUnderClipText);

    {
        RUV::CObjectPtr<MemDoc::CMemContainer> const pTarget(new MemDoc::CMemContainer());
        CCopier copier(&source.handler, source.pDocument.get(), pTarget.get());
        int const nPaths = pTarget->GetCallCount(MemDoc::eOpPath);
        RUV::CObjectPtr<CElement> const pCopy = copier.CopyElement(pUnderClipPath);
        ASSERT_TRUE(pCopy);
        auto const* pClip = FindState<CElementStateClipPath>(*pCopy, CElementState::eClipPath);
        auto const* pSourceClip = FindState<CElementStateClipPath>(*pUnderClipPath, CElementState::eClipPath);
        ASSERT_TRUE(pClip && pSourceClip);
        EXPECT_EQ(pClip->GetParams().m_iFillRule, ePDFFillEvenOdd);
        EXPECT_EQ(pClip->GetParams().m_iFillRule, pSourceClip->GetParams().m_iFillRule);
        EXPECT_NE(pClip->GetParams().m_pPath.get(), pSourceClip->GetParams().m_pPath.get());
        // The clip path and the element's own path, both made by the target.
        EXPECT_EQ(pTarget->GetCallCount(MemDoc::eOpPath), nPaths + 2);
        bool bMadeByTarget = false;
        for (auto const& p : pTarget->GetResources())
            bMadeByTarget |= static_cast<DOC::IResource*>(pClip->GetParams().m_pPath.get()) == p.get();
        EXPECT_TRUE(bMadeByTarget);
        EXPECT_TRUE(*pClip == *pSourceClip) << "the vertices differ";
        // The copier's own CopyPath: a new target path over the same vertices.
        RUV::CObjectPtr<DOC::IPath> const pPath = copier.CopyPath(pSourceClip->GetParams().m_pPath);
        ASSERT_TRUE(pPath);
        EXPECT_NE(pPath.get(), pSourceClip->GetParams().m_pPath.get());
    }
    {
        RUV::CObjectPtr<MemDoc::CMemContainer> const pTarget(new MemDoc::CMemContainer());
        pTarget->FailAt(MemDoc::eOpSimpleFont, 1, MemDoc::eFailNull);
        CCopier copier(&source.handler, source.pDocument.get(), pTarget.get());
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        RUV::CObjectPtr<CElement> const pCopy = copier.CopyElement(pUnderClipText);
        ASSERT_TRUE(pCopy) << "the element is copied without the fragment";
        auto const* pClip = FindState<CElementStateClipText>(*pCopy, CElementState::eClipText);
        ASSERT_TRUE(pClip);
        EXPECT_EQ(pClip->GetParams().GetCount(), 0);
        EXPECT_EQ(log.Count("Failed to copy font Helvetica, discarding text fragment."), 1);
    }
    {
        // Accepted by the target: one fragment over the target's font.
        RUV::CObjectPtr<MemDoc::CMemContainer> const pTarget(new MemDoc::CMemContainer());
        CCopier copier(&source.handler, source.pDocument.get(), pTarget.get());
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        RUV::CObjectPtr<CElement> const pCopy = copier.CopyElement(pUnderClipText);
        ASSERT_TRUE(pCopy);
        auto const* pClip = FindState<CElementStateClipText>(*pCopy, CElementState::eClipText);
        ASSERT_TRUE(pClip);
        ASSERT_EQ(pClip->GetParams().GetCount(), 1);
        EXPECT_EQ(pTarget->GetCallCount(MemDoc::eOpSimpleFont), 1);
        EXPECT_EQ(log.Count("discarding text fragment"), 0);
    }
}

// The copier's failures, each with its log text: an operator the driver cannot copy,
// a soft mask, a transparency group the target does not create.
TEST(PdfEditCopier, FailuresReturnNullAndLog)
{
    SSource source(1);
    SKIP_WITHOUT_FIXTURE(source);
    SSource second(2);
    ASSERT_TRUE(second.pPage);
    RUV::CObjectPtr<CElement> const pImage = source.Find(CElement::eImage);
    RUV::CObjectPtr<CElement> const pMasked = source.Find(CElement::eGroup);
    RUV::CObjectPtr<CElement> const pGroup = second.Find(CElement::eGroup);
    ASSERT_TRUE(pImage && pMasked && pGroup);
    ASSERT_TRUE(pMasked->GetOperator().GetGroupParams()->m_Transparency.m_pSoftMask);
    auto AsGroup = [](RUV::CObjectPtr<CElement> const& p) {
        return RUV::CObjectPtr<CGroupElement>(dynamic_cast<CGroupElement*>(p.get()));
    };

    struct SCase {
        char const* szName;
        int iFailOp;
        int iCall; // 0: CopyElement of the image, 1: the masked group without content, 2: the plain group
        char const* szLog;
    } const cases[] = {
        {"image not created", MemDoc::eOpImage, 0, "Failed to copy content operator"},
        {"soft mask not created", MemDoc::eOpSoftMask, 1, "Failed to copy soft mask"},
        {"group not created", MemDoc::eOpTransparencyGroup, 2, "Failed to create group"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        RUV::CObjectPtr<MemDoc::CMemContainer> const pTarget(new MemDoc::CMemContainer());
        pTarget->FailAt(c.iFailOp, 1, MemDoc::eFailNull);
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        bool bNull = false;
        if (c.iCall == 0) {
            CCopier copier(&source.handler, source.pDocument.get(), pTarget.get());
            bNull = !copier.CopyElement(pImage);
        } else if (c.iCall == 1) {
            CCopier copier(&source.handler, source.pDocument.get(), pTarget.get());
            bNull = !copier.CopyGroupElementWithoutContent(AsGroup(pMasked));
        } else {
            CCopier copier(&second.handler, second.pDocument.get(), pTarget.get());
            bNull = !copier.CopyGroupElementWithoutContent(AsGroup(pGroup));
        }
        EXPECT_TRUE(bNull);
        EXPECT_EQ(log.Count(c.szLog), 1) << ::testing::PrintToString(log.Messages());
    }

    // The same calls succeed when the target refuses nothing.
    RUV::CObjectPtr<MemDoc::CMemContainer> const pTarget(new MemDoc::CMemContainer());
    CCopier copier(&source.handler, source.pDocument.get(), pTarget.get());
    EXPECT_TRUE(copier.CopyElement(pImage));
    EXPECT_TRUE(copier.CopyGroupElementWithoutContent(AsGroup(pMasked)));
}

// Copying one image twice, and the page twice, creates each resource once in the target.
TEST(PdfEditCopier, ResourcesCopiedOncePerTarget)
{
    SSource source(1);
    SKIP_WITHOUT_FIXTURE(source);
    RUV::CObjectPtr<MemDoc::CMemContainer> const pTarget(new MemDoc::CMemContainer());
    CCopier copier(&source.handler, source.pDocument.get(), pTarget.get());
    TElements const first = CopyAll(copier, source.elements);
    ASSERT_EQ(first.size(), source.elements.size());
    std::vector<int> calls;
    for (int i = 0; i < MemDoc::eOpCount; ++i)
        calls.push_back(pTarget->GetCallCount(i));
    TElements const second = CopyAll(copier, source.elements);
    ASSERT_EQ(second.size(), source.elements.size());
    for (int i = 0; i < MemDoc::eOpCount; ++i) {
        // Paths have no identity of their own: each painted path and clip is made anew.
        if (i != MemDoc::eOpPath) {
            EXPECT_EQ(pTarget->GetCallCount(i), calls[i]) << MemDoc::OpName(i) << " created again";
        }
    }
    EXPECT_EQ(pTarget->GetCallCount(MemDoc::eOpSimpleFont), 2);
    EXPECT_EQ(pTarget->GetCallCount(MemDoc::eOpImage), 1);
    for (size_t i = 0; i < first.size(); ++i) {
        if (first[i]->GetType() == CElement::eImage) {
            EXPECT_EQ(first[i]->GetOperator().GetImageParams()->m_pImage.get(),
                      second[i]->GetOperator().GetImageParams()->m_pImage.get());
        }
        if (first[i]->GetType() == CElement::eGroup) {
            EXPECT_EQ(first[i]->GetOperator().GetGroupParams()->m_pGroup.get(),
                      second[i]->GetOperator().GetGroupParams()->m_pGroup.get());
        }
    }
}

// The group copy without content: the source group's box, matrix and options over a new
// empty group, the source alpha and blend mode, the soft mask copied; the membership empty.
TEST(PdfEditCopier, GroupWithoutContent)
{
    SSource source(2);
    SKIP_WITHOUT_FIXTURE(source);
    SSource first(1);
    RUV::CObjectPtr<CGroupElement> const pGroup(dynamic_cast<CGroupElement*>(source.Find(CElement::eGroup).get()));
    RUV::CObjectPtr<CGroupElement> const pMasked(dynamic_cast<CGroupElement*>(first.Find(CElement::eGroup).get()));
    ASSERT_TRUE(pGroup && pMasked);
    STarget target;
    CCopier copier(&target.handler, source.pDocument.get(), target.pDocument.get());
    RUV::CObjectPtr<CGroupElement> const pCopy = copier.CopyGroupElementWithoutContent(pGroup);
    ASSERT_TRUE(pCopy) << target.handler.Dump();
    EXPECT_EQ(pCopy->GetType(), CElement::eGroup);
    DOC::CPaintGroupParams const* pSource = pGroup->GetOperator().GetGroupParams();
    DOC::CPaintGroupParams const* pNew = pCopy->GetOperator().GetGroupParams();
    ASSERT_TRUE(pNew && pNew->m_pGroup);
    EXPECT_NE(pNew->m_pGroup.get(), pSource->m_pGroup.get());
    RUV::CRect a(0, 0, 0, 0);
    RUV::CRect b(0, 0, 0, 0);
    pSource->m_pGroup->GetBoundingBox(a);
    pNew->m_pGroup->GetBoundingBox(b);
    EXPECT_EQ(b.left, a.left);
    EXPECT_EQ(b.bottom, a.bottom);
    EXPECT_EQ(b.right, a.right);
    EXPECT_EQ(b.top, a.top);
    EXPECT_EQ(b.right, 70);
    EXPECT_TRUE(SameMatrix(pNew->m_pGroup->GetMatrix(), pSource->m_pGroup->GetMatrix()));
    EXPECT_EQ(pNew->m_pGroup->GetMatrix().a, 1.5);
    EXPECT_EQ(pNew->m_pGroup->GetOptions(), pSource->m_pGroup->GetOptions());
    EXPECT_EQ(pNew->m_pGroup->GetOptions(), DOC::ITransparencyGroup::eIsolated);
    EXPECT_EQ(pNew->m_Transparency.m_dAlpha, pSource->m_Transparency.m_dAlpha);
    EXPECT_EQ(pNew->m_Transparency.m_dAlpha, 0.7);
    EXPECT_EQ(pNew->m_Transparency.m_iBlendMode, DOC::eBlendMultiply);
    EXPECT_FALSE(pNew->m_Transparency.m_pSoftMask);
    EXPECT_TRUE(pCopy->GetOcm().m_aIndices.empty());
    EXPECT_TRUE(pCopy->GetOcm().m_expression.empty());
    // No content.
    RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> const pOperators =
        pNew->m_pGroup->GetContentExtractor(&target.handler);
    if (pOperators) {
        EXPECT_EQ(pOperators->GetNext().m_iType, DOC::COperator::eNone);
    }
    EXPECT_TRUE(SameMatrix(pCopy->GetTerminalState()->GetMatrix(), pGroup->GetTerminalState()->GetMatrix()));

    // With a soft mask: copied into the target.
    CCopier maskCopier(&target.handler, first.pDocument.get(), target.pDocument.get());
    RUV::CObjectPtr<CGroupElement> const pMaskedCopy = maskCopier.CopyGroupElementWithoutContent(pMasked);
    ASSERT_TRUE(pMaskedCopy);
    DOC::CPaintGroupParams const* pMaskedParams = pMaskedCopy->GetOperator().GetGroupParams();
    ASSERT_TRUE(pMaskedParams->m_Transparency.m_pSoftMask);
    EXPECT_NE(pMaskedParams->m_Transparency.m_pSoftMask.get(),
              pMasked->GetOperator().GetGroupParams()->m_Transparency.m_pSoftMask.get());
    EXPECT_EQ(pMaskedParams->m_Transparency.m_dAlpha, 0.6);
    EXPECT_EQ(pMaskedParams->m_Transparency.m_pSoftMask->GetSubtype(), DOC::ISoftMask::eLuminosity);
    // Its content is the caller's to fill; the document is still finished cleanly.
    std::string const path = target.Close(vorlex_test::NewScratchFolder("pdfeditcopier") + "/empty-groups.pdf");
    ASSERT_FALSE(path.empty()) << target.handler.Dump();
    if (vorlex_test::HaveTool("qpdf")) {
        EXPECT_EQ(QpdfCheck(path), "");
    }
}

// Page 1 copied element by element into a new document and written with an editable
// content, twice (two pages, one copier): clean for qpdf, rendered as the source, each font
// and the image once in the file.
TEST(PdfEditCopier, CopiedPageRendersAsSource)
{
    SSource source(1);
    SKIP_WITHOUT_FIXTURE(source);
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf, pdftoppm, pdffonts and pdfimages";
    STarget target;
    ASSERT_TRUE(target.pDocument);
    {
        CCopier copier(&target.handler, source.pDocument.get(), target.pDocument.get());
        TElements const copies = CopyAll(copier, source.elements);
        ASSERT_EQ(copies.size(), source.elements.size()) << target.handler.Dump();
        ASSERT_TRUE(target.WritePage(copies));
        ASSERT_TRUE(target.WritePage(CopyAll(copier, source.elements)));
    }
    std::string const folder = vorlex_test::NewScratchFolder("pdfeditcopier");
    std::string const path = target.Close(folder + "/copy.pdf");
    ASSERT_FALSE(path.empty()) << target.handler.Dump();
    EXPECT_EQ(QpdfCheck(path), "");
    SPixmap const expected = Render(FixturePath(), 1, folder, "source");
    EXPECT_EQ(Compare(expected, Render(path, 1, folder, "copy1")), "");
    EXPECT_EQ(Compare(expected, Render(path, 2, folder, "copy2")), "");
    EXPECT_EQ(PdffontsCount(path), 2);
    EXPECT_EQ(QpdfFontObjects(path), 2);
    EXPECT_EQ(DistinctImages(path), 1);
}

// Page 2's group rebuilt: the copy without content filled with copies of the group's own
// elements, painted over the copied background; renders as the source.
TEST(PdfEditCopier, GroupRebuiltRendersAsSource)
{
    SSource source(2);
    SKIP_WITHOUT_FIXTURE(source);
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf, pdftoppm, pdffonts and pdfimages";
    ASSERT_EQ(source.elements.size(), 2u);
    RUV::CObjectPtr<CGroupElement> const pGroup(dynamic_cast<CGroupElement*>(source.Find(CElement::eGroup).get()));
    ASSERT_TRUE(pGroup);
    DOC::ITransparencyGroup* pSourceGroup = pGroup->GetOperator().GetGroupParams()->m_pGroup.get();
    TElements const inner = ReadElements(pSourceGroup, source.pCache.get(), &source.handler);
    ASSERT_EQ(inner.size(), 3u);

    STarget target;
    {
        CCopier copier(&target.handler, source.pDocument.get(), target.pDocument.get());
        RUV::CObjectPtr<CGroupElement> const pCopy = copier.CopyGroupElementWithoutContent(pGroup);
        ASSERT_TRUE(pCopy);
        DOC::ITransparencyGroup* pNewGroup = pCopy->GetOperator().GetGroupParams()->m_pGroup.get();
        ASSERT_TRUE(target.Write(pNewGroup, CopyAll(copier, inner)));
        pNewGroup->Finalize();
        RUV::CObjectPtr<CElement> const pBackground = copier.CopyElement(source.Find(CElement::ePath));
        ASSERT_TRUE(pBackground);
        ASSERT_TRUE(target.WritePage({pBackground, RUV::CObjectPtr<CElement>(pCopy.get())}));
    }
    std::string const folder = vorlex_test::NewScratchFolder("pdfeditcopier");
    std::string const path = target.Close(folder + "/group.pdf");
    ASSERT_FALSE(path.empty()) << target.handler.Dump();
    EXPECT_EQ(QpdfCheck(path), "");
    EXPECT_EQ(Compare(Render(FixturePath(), 2, folder, "source"), Render(path, 1, folder, "copy")), "");
    EXPECT_EQ(PdffontsCount(path), 1);
}

// A group element copied whole brings its content along: the copy renders as the source
// page in another target, and the group's resources are those of the target.
TEST(PdfEditCopier, GroupWithContent)
{
    SSource source(2);
    SKIP_WITHOUT_FIXTURE(source);
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf, pdftoppm, pdffonts and pdfimages";
    STarget target;
    {
        CCopier copier(&target.handler, source.pDocument.get(), target.pDocument.get());
        TElements const copies = CopyAll(copier, source.elements);
        ASSERT_EQ(copies.size(), 2u);
        RUV::CObjectPtr<CElement> const pGroup = copies[1]->GetType() == CElement::eGroup ? copies[1] : copies[0];
        DOC::CPaintGroupParams const* pParams = pGroup->GetOperator().GetGroupParams();
        ASSERT_TRUE(pParams && pParams->m_pGroup);
        TElements const inner = ReadElements(pParams->m_pGroup.get(), source.pCache.get(), &source.handler);
        EXPECT_EQ(inner.size(), 3u) << "the copied group holds the source group's elements";
        ASSERT_TRUE(target.WritePage(copies));
    }
    std::string const folder = vorlex_test::NewScratchFolder("pdfeditcopier");
    std::string const path = target.Close(folder + "/whole.pdf");
    ASSERT_FALSE(path.empty()) << target.handler.Dump();
    EXPECT_EQ(QpdfCheck(path), "");
    EXPECT_EQ(Compare(Render(FixturePath(), 2, folder, "source"), Render(path, 1, folder, "copy")), "");
}

} // namespace

namespace {

// A plain form painted with alpha and a soft mask (the state travels inside the form's
// own operators), and the same form painted again under another matrix: the copied page
// renders as the source, its font in the file once. The driver makes every form copy a
// transparency group, which the renderers composite through a bitmap of the box: the
// pixels on the boxes' outlines are left out of the comparison.
TEST(PdfEditCopier, PlainFormInStateRendersAsSource)
{
    SSource source(3);
    SKIP_WITHOUT_FIXTURE(source);
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf, pdftoppm, pdffonts and pdfimages";
    ASSERT_EQ(source.elements.size(), 2u) << source.handler.Dump();
    STarget target;
    {
        CCopier copier(&target.handler, source.pDocument.get(), target.pDocument.get());
        TElements const copies = CopyAll(copier, source.elements);
        ASSERT_EQ(copies.size(), 2u) << target.handler.Dump();
        ASSERT_TRUE(target.WritePage(copies));
    }
    std::string const folder = vorlex_test::NewScratchFolder("pdfeditcopier");
    std::string const path = target.Close(folder + "/plain.pdf");
    ASSERT_FALSE(path.empty()) << target.handler.Dump();
    EXPECT_EQ(QpdfCheck(path), "");
    std::vector<SEdges> const boxes = {{60, 70, 140, 120}, {30, 35, 70, 60}};
    EXPECT_EQ(Compare(Render(FixturePath(), 3, folder, "source"), Render(path, 1, folder, "copy"), boxes), "");
    EXPECT_EQ(PdffontsCount(path), 1);
}

} // namespace
