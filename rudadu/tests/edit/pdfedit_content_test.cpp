// The editable content writes only the states an element does not find open, each under
// a save, applies the terminal matrix once and restores what the next element does not
// share; the editor page loads once, counts elements only and stores through a fresh
// generator each time. Pages stored through the editor are read back with pikepdf's
// content parser and rendered with pdftoppm against the originals.
#include "edit/pdfedit_extract_testutil.h"
#include "vorlex_test_streams.h"

#include <rudadu/document/pdfpage.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace pdfedittest;
using PDF::Edit::CContent;
using PDF::Edit::CEditor;
using PDF::Edit::CEditorPage;
using PDF::Edit::CElementStateCtm;

// The elements of the content written through a new editable content (over the page the
// elements came from) into a recorder; End with release.
std::string Written(std::vector<ElementPtr> const& elements, DOC::IContentStream* pStream = nullptr)
{
    RUV::CObjectPtr<CRecorder> const pRecorder(new CRecorder());
    RUV::CObjectPtr<CContent> const pContent(new CContent(pStream));
    EXPECT_TRUE(pContent->SetGenerator(pRecorder.get()));
    for (auto const& p : elements)
        pContent->Append(p);
    EXPECT_TRUE(pContent->End(true));
    return pRecorder->Joined();
}

TEST(PdfEditContent, OnlyTheMissingStatesAreWritten)
{
    struct SCase {
        char const* szName;
        std::string content;
        std::string expected;
    } const cases[] = {
        {"two elements under one clip", "0 0 50 50 re W n 1 1 1 1 re f 2 2 2 2 re f",
         "q | path W | path fill | path fill | Q"},
        {"a clip, then no state", "q 0 0 50 50 re W n 1 1 1 1 re f Q 2 2 2 2 re f",
         "q | path W | path fill | Q | path fill"},
        {"nested states closed one by one",
         "q 2 0 0 2 0 0 cm 0 0 9 9 re W* n 1 1 1 1 re f q 1 0 0 1 5 5 cm 1 1 1 1 re S Q 3 3 1 1 re f Q",
         "q | cm 2 0 0 2 0 0 | q | path W* | path fill | q | cm 1 0 0 1 5 5 | path stroke | Q | path fill | Q | Q"},
        {"states that part", "q 2 0 0 2 0 0 cm 1 1 1 1 re f Q q 3 0 0 3 0 0 cm 1 1 1 1 re f Q",
         "q | cm 2 0 0 2 0 0 | path fill | Q | q | cm 3 0 0 3 0 0 | path fill | Q"},
        {"equal states read apart are shared",
         "q 2 0 0 2 0 0 cm 1 1 1 1 re f Q q 2 0 0 2 0 0 cm 3 3 1 1 re f Q",
         "q | cm 2 0 0 2 0 0 | path fill | path fill | Q"},
        {"a clip-only page writes nothing", "q 2 0 0 2 0 0 cm 0 0 9 9 re W n Q", ""},
    };
    for (auto const& c : cases) {
        CPageRead read(c.content);
        ASSERT_TRUE(read.pDocument) << read.handler.Dump();
        EXPECT_EQ(Written(read.elements), c.expected) << c.szName;
    }
}

TEST(PdfEditContent, ClippingTextIsWrittenOnceAboveWhatItClips)
{
    CPageRead read(
        OnePage("BT /F1 24 Tf 7 Tr 10 100 Td (Hi) Tj ET 0 0 200 200 re f 0 0 9 9 re f", c_helvetica));
    ASSERT_EQ(read.elements.size(), 2u) << read.handler.Dump();
    EXPECT_EQ(Written(read.elements), "q | text 1 W | path fill | path fill | Q");
}

TEST(PdfEditContent, EqualStatesFromSeparateReadsAreShared)
{
    std::string const content = "0 0 50 50 re W n 1 1 1 1 re f";
    CPageRead first(content);
    CPageRead second(content);
    ASSERT_EQ(first.elements.size(), 1u);
    ASSERT_EQ(second.elements.size(), 1u);
    EXPECT_EQ(Written({first.elements[0], second.elements[0]}), "q | path W | path fill | path fill | Q");
}

TEST(PdfEditContent, TheTerminalMatrixIsAppliedOnce)
{
    // The second element is moved by a terminal matrix equal to the open CTM state of the
    // first: the state is closed and the element brings its own save and transform.
    CPageRead read("q 2 0 0 2 0 0 cm 1 1 1 1 re f Q 2 2 2 2 re f");
    ASSERT_EQ(read.elements.size(), 2u);
    read.elements[1]->GetTerminalState()->SetMatrix(RUV::CTransformMatrix(2, 0, 0, 2, 0, 0));
    EXPECT_EQ(Written(read.elements),
              "q | cm 2 0 0 2 0 0 | path fill | Q | q | cm 2 0 0 2 0 0 | path fill | Q");
}

TEST(PdfEditContent, ANonIdentityRootIsWritten)
{
    RUV::CObjectPtr<CElementStateCtm> const pRoot(new CElementStateCtm(nullptr, RUV::CTransformMatrix(3, 0, 0, 3, 1, 2)));
    CPageRead read("1 1 1 1 re f q 0 0 9 9 re W n 2 2 2 2 re f Q", Extractor::eUngroupNone, pRoot.get());
    EXPECT_EQ(Written(read.elements), "q | cm 3 0 0 3 1 2 | path fill | q | path W | path fill | Q | Q");
}

TEST(PdfEditContent, UngroupedFormsAreWrittenUnderTheirMatrixAndBox)
{
    std::string const pdf =
        OnePage("/Fm Do 0 0 1 1 re f", "/XObject << /Fm 5 0 R >>",
                {Form("0 0 10 10 re f 1 1 1 1 re f", "/BBox [0 0 40 30] /Matrix [1 0 0 1 10 20]")});
    CPageRead read(pdf, Extractor::eUngroupAll);
    EXPECT_EQ(Written(read.elements),
              "q | cm 1 0 0 1 10 20 | q | path W* | path fill | path fill | Q | Q | path fill");
}

TEST(PdfEditContent, GeneratorAndEnd)
{
    CPageRead read("0 0 50 50 re W n 1 1 1 1 re f");
    ASSERT_EQ(read.elements.size(), 1u);
    RUV::CObjectPtr<CContent> const pContent(new CContent(read.pPage.get()));
    EXPECT_EQ(pContent->GetContentStream(), static_cast<DOC::IContentStream*>(read.pPage.get()));
    // Without a generator nothing is written and End fails.
    pContent->Append(read.elements[0]);
    EXPECT_FALSE(pContent->End(true));
    RUV::CObjectPtr<CRecorder> const pFirst(new CRecorder());
    RUV::CObjectPtr<CRecorder> const pSecond(new CRecorder());
    EXPECT_TRUE(pContent->SetGenerator(pFirst.get()));
    EXPECT_FALSE(pContent->SetGenerator(pSecond.get()));
    EXPECT_EQ(pContent->GetGenerator(), static_cast<DOC::IGenerator<DOC::COperator>*>(pFirst.get()));
    // End with nothing open writes nothing.
    EXPECT_TRUE(pContent->End(false));
    EXPECT_TRUE(pFirst->m_lines.empty());
    // After an End that keeps the generator, appending starts again from the root.
    pContent->Append(read.elements[0]);
    EXPECT_TRUE(pContent->End(false));
    pContent->Append(read.elements[0]);
    EXPECT_TRUE(pContent->End(true));
    EXPECT_EQ(pFirst->Joined(), "q | path W | path fill | Q | q | path W | path fill | Q");
    // Released: appends do nothing until a new generator is set.
    pContent->Append(read.elements[0]);
    EXPECT_FALSE(pContent->End(true));
    EXPECT_TRUE(pContent->SetGenerator(pSecond.get()));
    pContent->Append(read.elements[0]);
    // Destroying the content writes nothing.
    EXPECT_EQ(pSecond->Joined(), "q | path W | path fill");
}

TEST(PdfEditContent, TheOpenStatesAreTheRootsFirstChildren)
{
    CPageRead read("q 2 0 0 2 0 0 cm 0 0 9 9 re W n 1 1 1 1 re f Q 3 3 1 1 re f");
    ASSERT_EQ(read.elements.size(), 2u);
    // A content whose root the test can see.
    class CVisible : public CContent {
    public:
        using CContent::CContent;
        PDF::Edit::CElementState* Root() const { return m_pRoot.get(); }
        PDF::Edit::CElementState* Open() const { return m_pOpen.get(); }
    };
    RUV::CObjectPtr<CVisible> const pContent(new CVisible(nullptr));
    RUV::CObjectPtr<CRecorder> const pRecorder(new CRecorder());
    pContent->SetGenerator(pRecorder.get());
    pContent->Append(read.elements[0]);
    ASSERT_EQ(pContent->Root()->GetChildCount(), 1);
    PDF::Edit::CElementState* pCopy = pContent->Root()->GetChild(0);
    ASSERT_EQ(pCopy->GetChildCount(), 1);
    EXPECT_EQ(pCopy->GetChild(0), pContent->Open());
    EXPECT_EQ(pContent->Open()->GetChildCount(), 0);
    // The copies are not the element's states.
    EXPECT_NE(pContent->Open(), read.elements[0]->GetTerminalState()->GetParent());
    pContent->Append(read.elements[1]);
    EXPECT_EQ(pContent->Root()->GetChildCount(), 0);
    EXPECT_EQ(pContent->Open(), pContent->Root());
    pContent->End(true);
    EXPECT_FALSE(pContent->Open());
    EXPECT_EQ(pRecorder->Joined(), "q | cm 2 0 0 2 0 0 | q | path W | path fill | Q | Q | path fill");
}

// --- Editor pages over documents opened for update ------------------------------------

// A document opened for an incremental update over a copy of the bytes in a scratch file;
// Close appends the new revision.
struct CUpdated {
    vorlex_test::CRecordingHandler handler;
    std::string path;
    RUV::CObjectPtr<PDFDOC::CDocument> pDocument;

    CUpdated(std::string const& bytes, std::string const& name)
    {
        path = vorlex_test::NewScratchFolder("pdfedit-content") + "/" + name + ".pdf";
        vorlex_test::WriteFile(path, bytes);
        pDocument = new PDFDOC::CDocument(nullptr);
        PDF::CDocument& document = *pDocument;
        if (!document.Open(pdfdoctest::ReadWriteStream(path).get(), PDF::CTextString(), true))
            pDocument = nullptr;
    }
    bool Close()
    {
        bool const bClosed = pDocument && pDocument->Close();
        pDocument = nullptr;
        return bClosed;
    }
    // The decoded content of page n as it stands in the document.
    std::string Content(int nPage)
    {
        RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(nPage);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream = pPage ? pPage->GetStream() : nullptr;
        if (!pStream)
            return std::string();
        std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pStream.get());
        return std::string(bytes.begin(), bytes.end());
    }
};

// The operators of the content that change states, clip and paint.
std::string StateOperators(std::string const& content, int* pStatus)
{
    static std::set<std::string> const keep = {"q", "Q", "W", "W*", "n", "f", "S", "Do", "BT", "ET"};
    std::vector<std::string> kept;
    for (std::string const& line : PeerOperators(content, pStatus)) {
        std::string const op = line.substr(0, line.find(' '));
        if (keep.count(op) || op == "cm")
            kept.push_back(line);
    }
    return Join(kept, " ");
}

TEST(PdfEditEditorPage, LoadsOnceCountsElementsAndStoresFreshEachTime)
{
    std::string const pdf = pdfdoctest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>",
         Stream("q 0 0 50 50 re W n 1 0 0 rg 1 1 10 10 re f 0 0 1 rg 20 20 10 10 re f Q"),
         Stream("q 2 0 0 2 0 0 cm 0 0 9 9 re W n Q 1 0 0 1 5 5 cm")},
        "1.7");
    CUpdated doc(pdf, "editorpage");
    ASSERT_TRUE(doc.pDocument) << doc.handler.Dump();
    CEditor editor(doc.pDocument.get(), Extractor::eUngroupNone, &doc.handler);
    RUV::CObjectPtr<CEditorPage> const pPage = editor.GetPage(1);
    ASSERT_TRUE(pPage);
    EXPECT_EQ(pPage->GetSize(), 2);
    EXPECT_TRUE(pPage->GetElement(1));
    EXPECT_FALSE(pPage->GetElement(2));
    EXPECT_FALSE(pPage->GetElement(-1));
    // A second load changes nothing.
    pPage->LoadElements();
    EXPECT_EQ(pPage->GetSize(), 2);
    int status = 0;
    ASSERT_TRUE(pPage->Store()) << doc.handler.Dump();
    std::string const once = StateOperators(doc.Content(1), &status);
    if (status != 0)
        GTEST_SKIP() << "pikepdf is not installed";
    EXPECT_EQ(once, "q W n f f Q");
    // Each store asks the page for a new generator.
    ASSERT_TRUE(pPage->Store()) << doc.handler.Dump();
    EXPECT_EQ(StateOperators(doc.Content(1), &status), once);
    // Callers change the elements between loading and storing.
    pPage->GetElements().Delete(0);
    ASSERT_TRUE(pPage->StoreElements());
    EXPECT_EQ(StateOperators(doc.Content(1), &status), "q W n f Q");
    // Only states: no element.
    RUV::CObjectPtr<CEditorPage> const pStates = editor.GetPage(2);
    EXPECT_EQ(pStates->GetSize(), 0);
    // A page never loaded stores an empty content.
    RUV::CObjectPtr<CEditorPage> const pUnloaded = editor.GetPage(1);
    ASSERT_TRUE(pUnloaded->Store());
    EXPECT_EQ(StateOperators(doc.Content(1), &status), "");
    EXPECT_EQ(doc.Content(1).find_first_not_of(" \n\r\t"), std::string::npos) << doc.Content(1);
    EXPECT_TRUE(doc.Close()) << doc.handler.Dump();
}

TEST(PdfEditEditorPage, PagesOverNoPage)
{
    CEditor none(Extractor::eUngroupAll, nullptr);
    EXPECT_FALSE(none.GetDocument());
    RUV::CObjectPtr<CEditorPage> const pNone = none.GetPage(1);
    ASSERT_TRUE(pNone);
    EXPECT_EQ(pNone->GetSize(), 0);
    EXPECT_FALSE(pNone->GetElement(0));
    EXPECT_FALSE(pNone->Store());
    // Bound later; page numbers outside the document give pages over no page.
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument = OpenBytes(OnePage("0 0 1 1 re f"), &handler);
    ASSERT_TRUE(pDocument);
    none.SetDocument(pDocument.get());
    EXPECT_EQ(none.GetPage(1)->GetSize(), 1);
    for (int n : {0, 2, -1}) {
        RUV::CObjectPtr<CEditorPage> const p = none.GetPage(n);
        EXPECT_EQ(p->GetSize(), 0) << n;
        EXPECT_FALSE(p->Store()) << n;
    }
    EXPECT_FALSE(none.GetPage(PDF::CPage())->Store());
}

// --- Round trips: stored unchanged, rendered as before ---------------------------------

struct SRaster {
    int w = 0;
    int h = 0;
    std::string data;
};

SRaster ReadPpm(std::string const& path)
{
    SRaster r;
    std::string const bytes = vorlex_test::ReadFile(path);
    size_t i = 0;
    auto token = [&]() {
        while (i < bytes.size() && isspace(static_cast<unsigned char>(bytes[i])))
            ++i;
        size_t const start = i;
        while (i < bytes.size() && !isspace(static_cast<unsigned char>(bytes[i])))
            ++i;
        return bytes.substr(start, i - start);
    };
    if (token() != "P6")
        return r;
    r.w = std::atoi(token().c_str());
    r.h = std::atoi(token().c_str());
    token();
    ++i;
    r.data = bytes.substr(i);
    return r;
}

// The largest difference of a sample between two pages rendered at 100 dpi; -1 when a
// render fails or the sizes differ.
int RenderDifference(std::string const& a, std::string const& b, int nPage)
{
    SRaster images[2];
    std::string const files[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        std::string const out = files[k] + "-r";
        int status = 0;
        vorlex_test::RunCommand("pdftoppm -r 100 -f " + std::to_string(nPage) + " -l " + std::to_string(nPage) +
                                    " -singlefile " + vorlex_test::ShellQuote(files[k]) + " " +
                                    vorlex_test::ShellQuote(out) + " 2>/dev/null",
                                &status);
        if (status != 0)
            return -1;
        images[k] = ReadPpm(out + ".ppm");
        std::remove((out + ".ppm").c_str());
    }
    if (images[0].w != images[1].w || images[0].h != images[1].h || images[0].data.size() != images[1].data.size() ||
        images[0].data.empty())
        return -1;
    int nMax = 0;
    for (size_t i = 0; i < images[0].data.size(); ++i) {
        int const d = std::abs(static_cast<unsigned char>(images[0].data[i]) -
                               static_cast<unsigned char>(images[1].data[i]));
        nMax = d > nMax ? d : nMax;
    }
    return nMax;
}

// Pages of nested save levels, clips, clipping text, forms and groups.
std::string RoundTripPdf()
{
    std::vector<std::string> const contents = {
        "q 2 0 0 2 0 0 cm 1 0 0 rg 5 5 20 20 re f q 0.5 0 0 0.5 30 30 cm 0 0 1 rg 0 0 40 40 re f Q 0 1 0 rg "
        "40 40 10 10 re f Q 0.5 g 150 150 30 30 re f",
        "q 20 20 100 100 re W n 1 0 0 rg 0 0 200 200 re f Q q 30 30 m 170 30 l 100 170 l h W* n 0 0 1 rg "
        "0 0 200 200 re f 2 w 0 g 10 10 180 180 re S Q 0 0 0 RG 5 w 10 190 m 190 190 l S",
        "BT /F1 48 Tf 7 Tr 10 80 Td (CLIP) Tj ET 1 0 0 rg 0 0 200 200 re f",
        "BT /F1 36 Tf 4 Tr 0 0 1 rg 10 120 Td (Text) Tj ET 0 1 0 rg 0 0 200 200 re f "
        "BT /F1 20 Tf 0 Tr 0 g 10 20 Td (plain) Tj 3 Tr (hidden) Tj ET",
        "q /Fm1 Do Q q /GS1 gs /Fm2 Do Q 1 0 0 1 100 0 cm /Fm1 Do",
    };
    std::string kids;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    int const nPages = static_cast<int>(contents.size());
    int const nFirstExtra = 3 + 2 * nPages;
    std::string const resources =
        "<< " + c_helvetica + " /XObject << /Fm1 " + std::to_string(nFirstExtra) + " 0 R /Fm2 " +
        std::to_string(nFirstExtra + 1) + " 0 R >> /ExtGState << /GS1 << /ca 0.5 >> >> >>";
    for (int i = 0; i < nPages; ++i) {
        kids += std::to_string(3 + 2 * i) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                          std::to_string(4 + 2 * i) + " 0 R /Resources " + resources + " >>");
        objects.push_back(Stream(contents[i]));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nPages) + " >>";
    objects.push_back(Form("0.2 0.6 0.2 rg 0 0 80 80 re f q 0 0 40 40 re W n 1 1 0 rg 0 0 80 80 re f Q",
                           "/BBox [0 0 60 60] /Matrix [1 0 0 1 10 10]"));
    objects.push_back(Form("1 0 1 rg 0 0 100 100 re f", "/BBox [0 0 100 100] /Group << /S /Transparency >>"));
    return pdfdoctest::MakePdf(objects, "1.7");
}

TEST(PdfEditEditorPage, StoredUnchangedPagesRenderAsBefore)
{
    if (!vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "pdftoppm is not installed";
    std::string const pdf = RoundTripPdf();
    int const nPages = 5;
    for (auto iMode : {Extractor::eUngroupNone, Extractor::eUngroupForms, Extractor::eUngroupAll}) {
        CUpdated doc(pdf, "roundtrip" + std::to_string(iMode));
        ASSERT_TRUE(doc.pDocument) << doc.handler.Dump();
        std::string const original = doc.path + ".orig.pdf";
        vorlex_test::WriteFile(original, pdf);
        {
            CEditor editor(doc.pDocument.get(), iMode, &doc.handler);
            for (int n = 1; n <= nPages; ++n) {
                RUV::CObjectPtr<CEditorPage> const pPage = editor.GetPage(n);
                EXPECT_GT(pPage->GetSize(), 0) << n;
                EXPECT_TRUE(pPage->Store()) << n << doc.handler.Dump();
            }
        }
        ASSERT_TRUE(doc.Close()) << doc.handler.Dump();
        for (int n = 1; n <= nPages; ++n) {
            // Dissolving every group drops the alpha the last page paints its group with.
            if (iMode == Extractor::eUngroupAll && n == nPages)
                continue;
            EXPECT_EQ(RenderDifference(original, doc.path, n) <= 1 ? 0 : 1, 0)
                << "mode " << iMode << " page " << n << ": " << RenderDifference(original, doc.path, n);
        }
    }
}

} // namespace
