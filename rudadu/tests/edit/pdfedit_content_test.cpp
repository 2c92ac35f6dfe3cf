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
int RenderDifference(std::string const& a, std::string const& b, int nPage, bool bMupdf = false)
{
    SRaster images[2];
    std::string const files[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        std::string const out = files[k] + "-r";
        int status = 0;
        if (bMupdf)
            vorlex_test::RunCommand("mutool draw -r 100 -c rgb -o " + vorlex_test::ShellQuote(out + ".ppm") + " " +
                                        vorlex_test::ShellQuote(files[k]) + " " + std::to_string(nPage) +
                                        " 2>/dev/null",
                                    &status);
        else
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

// --- Optional content ------------------------------------------------------------------

// A page over two groups, A (on) and B (off, objects 5 and 6), and a membership dictionary
// M (object 7) that shows its content when both are off.
std::string OptionalContentPdf(std::string const& content)
{
    return OnePage(content, "/Properties << /A 5 0 R /B 6 0 R /M 7 0 R >>",
                   {"<< /Type /OCG /Name (A) >>", "<< /Type /OCG /Name (B) >>",
                    "<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOff >>"},
                   "/OCProperties << /OCGs [5 0 R 6 0 R] /D << /ON [5 0 R] /OFF [6 0 R] /Order [5 0 R 6 0 R] >> >>");
}

// The marked-content, save and paint operators of page 1 as pikepdf reads them; each BDC
// with what its properties are in the page's resources: "OCG name" or "OCMD policy names".
std::string MarkedOperators(std::string const& path, int* pStatus)
{
    std::string const dir = vorlex_test::NewScratchFolder("pdfedit-oc");
    std::string const script =
        "import sys, pikepdf\n"
        "pdf = pikepdf.open(sys.argv[1])\n"
        "page = pdf.pages[0]\n"
        "def name(g):\n"
        "    return str(g.Name)\n"
        "out = []\n"
        "for operands, op in pikepdf.parse_content_stream(page):\n"
        "    op = str(op)\n"
        "    if op == 'BDC':\n"
        "        p = page.Resources.Properties[str(operands[1])]\n"
        "        if p.Type == '/OCG':\n"
        "            out.append('BDC %s' % name(p))\n"
        "        else:\n"
        "            gs = p.OCGs if isinstance(p.OCGs, pikepdf.Array) else [p.OCGs]\n"
        "            out.append('BDC %s %s %s' % (p.Type, p.get('/P', '/AnyOn'), ','.join(name(g) for g in gs)))\n"
        "    elif op == 'cm':\n"
        "        out.append('cm ' + ' '.join('%g' % float(x) for x in operands))\n"
        "    elif op in ('q', 'Q', 'EMC', 'BMC', 'f', 'Tj', 'BT', 'ET'):\n"
        "        out.append(op)\n"
        "print(' | '.join(out))\n";
    std::string const scriptPath = dir + "/marked.py";
    vorlex_test::WriteFile(scriptPath, script);
    std::string out = vorlex_test::RunCommand(
        "/usr/bin/python3 " + vorlex_test::ShellQuote(scriptPath) + " " + vorlex_test::ShellQuote(path) + " 2>&1",
        pStatus);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string QpdfCheck(std::string const& path, int* pStatus)
{
    return vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", pStatus);
}

bool HavePikepdf()
{
    int status = 0;
    vorlex_test::RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>/dev/null", &status);
    return status == 0;
}

TEST(PdfEditContent, ElementsAreWrittenInsideTheirOptionalContent)
{
    if (!HavePikepdf())
        GTEST_SKIP() << "pikepdf is not installed for /usr/bin/python3";
    struct SCase {
        char const* szName;
        char const* szContent;
        char const* szExpected;
    } const cases[] = {
        {"two memberships and none; a block's states close before it does",
         "/OC /A BDC 1 0 0 rg 10 10 40 40 re f q 2 0 0 2 0 0 cm 0 1 0 rg 30 0 10 10 re f Q EMC "
         "/OC /B BDC 0 0 1 rg 100 10 40 40 re f EMC 0 g 10 100 40 40 re f "
         "/OC /A BDC 1 1 0 rg 100 100 20 20 re f 120 120 20 20 re f EMC",
         "BDC A | f | q | cm 2 0 0 2 0 0 | f | Q | EMC | BDC B | f | EMC | f | BDC A | f | f | EMC"},
        {"states shared across blocks are written again inside each",
         "q 2 0 0 2 0 0 cm /OC /A BDC 10 10 5 5 re f EMC /OC /B BDC 20 20 5 5 re f EMC Q",
         "BDC A | q | cm 2 0 0 2 0 0 | f | Q | EMC | BDC B | q | cm 2 0 0 2 0 0 | f | Q | EMC"},
        {"nested blocks share the outer one",
         "/OC /A BDC 10 10 5 5 re f /OC /B BDC 20 20 5 5 re f EMC 30 30 5 5 re f EMC",
         "BDC A | f | BDC B | f | EMC | f | EMC"},
        {"a membership dictionary is written back as itself", "/OC /M BDC 10 10 5 5 re f EMC",
         "BDC /OCMD /AllOff A,B | f | EMC"},
        {"other marked content is not kept",
         "/Span << /ActualText (x) >> BDC 10 10 5 5 re f EMC /P BMC 1 1 1 1 re f EMC",
         "f | f"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const pdf = OptionalContentPdf(c.szContent);
        CUpdated doc(pdf, "oc");
        ASSERT_TRUE(doc.pDocument) << doc.handler.Dump();
        {
            CEditor editor(doc.pDocument.get(), Extractor::eUngroupNone, &doc.handler);
            RUV::CObjectPtr<CEditorPage> const pPage = editor.GetPage(1);
            pPage->LoadElements();
            EXPECT_TRUE(pPage->Store()) << doc.handler.Dump();
        }
        ASSERT_TRUE(doc.Close()) << doc.handler.Dump();
        int status = 0;
        EXPECT_EQ(MarkedOperators(doc.path, &status), c.szExpected);
        EXPECT_EQ(status, 0);
        std::string const check = QpdfCheck(doc.path, &status);
        EXPECT_EQ(status, 0) << check;
    }
}

// A generator of another kind gets the elements without marked content (logged once).
TEST(PdfEditContent, OtherGeneratorsGetNoOptionalContent)
{
    CPageRead read(OptionalContentPdf("/OC /A BDC 1 1 1 1 re f EMC /OC /B BDC 2 2 1 1 re f EMC"));
    ASSERT_EQ(read.elements.size(), 2u) << read.handler.Dump();
    EXPECT_FALSE(read.elements[1]->GetOcm().IsEmpty());
    EXPECT_EQ(Written(read.elements), "path fill | path fill");
}

// Memberships made by hand (no recorded properties) are rebuilt over the document's
// groups: one index names the group, several (or negated ones) a new membership
// dictionary with the policy of the expression, nesting nested blocks; what no block
// expresses is written without marked content.
TEST(PdfEditContent, HandMadeMembershipsAreRebuiltOverTheDocumentsGroups)
{
    if (!HavePikepdf())
        GTEST_SKIP() << "pikepdf is not installed for /usr/bin/python3";
    struct SMembership {
        char const* szExpression;
        std::vector<uint64_t> indices;
    } const memberships[] = {
        {"1", {1}},           {"!0 && !1", {0, 1}}, {"(0) && (1)", {1, 0}},
        {"0 || 1", {0, 1}},   {"!1", {1}},          {"0 ^ 1", {0, 1}},
    };
    std::string content;
    for (size_t i = 0; i < sizeof memberships / sizeof memberships[0]; ++i)
        content += std::to_string(10 * i) + " 0 5 5 re f ";
    CUpdated doc(OptionalContentPdf(content), "ocrebuilt");
    ASSERT_TRUE(doc.pDocument) << doc.handler.Dump();
    {
        CEditor editor(doc.pDocument.get(), Extractor::eUngroupNone, &doc.handler);
        RUV::CObjectPtr<CEditorPage> const pPage = editor.GetPage(1);
        ASSERT_EQ(pPage->GetSize(), static_cast<int>(sizeof memberships / sizeof memberships[0]));
        for (int i = 0; i < pPage->GetSize(); ++i) {
            PDF::COptionalContentMembership ocm;
            ocm.m_expression = memberships[i].szExpression;
            ocm.m_aIndices = memberships[i].indices;
            pPage->GetElement(i)->SetOcm(ocm);
        }
        EXPECT_TRUE(pPage->Store()) << doc.handler.Dump();
    }
    ASSERT_TRUE(doc.Close()) << doc.handler.Dump();
    int status = 0;
    EXPECT_EQ(MarkedOperators(doc.path, &status),
              "BDC B | f | EMC | BDC /OCMD /AllOff A,B | f | EMC | BDC A | BDC B | f | EMC | EMC | "
              "BDC /OCMD /AnyOn A,B | f | EMC | BDC /OCMD /AnyOff B | f | EMC | f");
    std::string const check = QpdfCheck(doc.path, &status);
    EXPECT_EQ(status, 0) << check;
}

// Elements whose blocks are of another document are written into this one without them;
// copies made for another document carry no membership.
TEST(PdfEditContent, OptionalContentOfAnotherDocumentIsNotWritten)
{
    if (!HavePikepdf())
        GTEST_SKIP() << "pikepdf is not installed for /usr/bin/python3";
    CPageRead source(OptionalContentPdf("/OC /A BDC 10 10 5 5 re f EMC /OC /M BDC 20 20 5 5 re f EMC"));
    ASSERT_EQ(source.elements.size(), 2u) << source.handler.Dump();
    ASSERT_FALSE(source.elements[0]->GetOcm().IsEmpty());
    CUpdated doc(OptionalContentPdf("0 0 1 1 re f"), "ocforeign");
    ASSERT_TRUE(doc.pDocument) << doc.handler.Dump();
    {
        RUV::CObjectPtr<PDFDOC::CPage> const pPage = doc.pDocument->GetPage(1);
        RUV::CObjectPtr<CContent> const pContent(new CContent(pPage.get()));
        ASSERT_TRUE(pContent->SetGenerator(pPage->GetContentGenerator(&doc.handler).get()));
        for (auto const& p : source.elements)
            pContent->Append(p);
        // The new content replaces the page's (a page being updated adds to it).
        pPage->AsPdfPage()->DeleteEntry("Contents");
        EXPECT_TRUE(pContent->End(true));
    }
    {
        // The copier gives a copy into another document no membership, and keeps it for a
        // copy within the document.
        PDF::Edit::CCopier other(&source.handler, source.pDocument.get(), doc.pDocument.get());
        RUV::CObjectPtr<PDF::Edit::CElement> const pOther = other.CopyElement(source.elements[0]);
        ASSERT_TRUE(pOther) << source.handler.Dump();
        EXPECT_TRUE(pOther->GetOcm().IsEmpty());
        PDF::Edit::CCopier same(&source.handler, source.pDocument.get(), source.pDocument.get());
        RUV::CObjectPtr<PDF::Edit::CElement> const pSame = same.CopyElement(source.elements[1]);
        ASSERT_TRUE(pSame) << source.handler.Dump();
        PDF::COptionalContentMembership const& ocm = pSame->GetOcm();
        ASSERT_EQ(ocm.m_aSources.size(), 1u);
        EXPECT_EQ(ocm.m_aSources[0].get(), source.elements[1]->GetOcm().m_aSources[0].get());
        EXPECT_EQ(ocm.m_expression, "!0 && !1");
    }
    ASSERT_TRUE(doc.Close()) << doc.handler.Dump();
    int status = 0;
    EXPECT_EQ(MarkedOperators(doc.path, &status), "f | f");
}

// Stored unchanged, a page of optional content renders as before in both renderers, and
// still does once the default configuration shows B and hides A (poppler and mupdf honour
// the configuration): the blocks name the same groups.
TEST(PdfEditContent, StoredOptionalContentRendersAsBeforeInEitherState)
{
    if (!HavePikepdf() || !vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "pikepdf, pdftoppm or mutool is missing";
    // Rectangles as paths: they are written back as paths, and mupdf smooths a "re" and
    // the same outline as a path a little differently.
    auto box = [](int x, int y, int w, int h) {
        auto const p = [](int a, int b) { return std::to_string(a) + " " + std::to_string(b); };
        return p(x, y) + " m " + p(x + w, y) + " l " + p(x + w, y + h) + " l " + p(x, y + h) + " l h f ";
    };
    std::string const pdf = OptionalContentPdf(
        "/OC /A BDC 1 0 0 rg " + box(10, 10, 60, 60) + "q 2 0 0 2 0 0 cm 0 1 0 rg " + box(40, 5, 20, 20) +
        "Q EMC /OC /B BDC 0 0 1 rg " + box(100, 100, 60, 60) + "/OC /A BDC 1 0 1 rg " + box(120, 120, 20, 20) +
        "EMC EMC /OC /M BDC 0 0 0 rg " + box(10, 150, 40, 40) + "EMC 0.5 g " + box(150, 10, 40, 40));
    CUpdated doc(pdf, "ocrender");
    ASSERT_TRUE(doc.pDocument) << doc.handler.Dump();
    std::string const original = doc.path + ".orig.pdf";
    vorlex_test::WriteFile(original, pdf);
    {
        CEditor editor(doc.pDocument.get(), Extractor::eUngroupNone, &doc.handler);
        RUV::CObjectPtr<CEditorPage> const pPage = editor.GetPage(1);
        pPage->LoadElements();
        EXPECT_EQ(pPage->GetSize(), 6);
        EXPECT_TRUE(pPage->Store()) << doc.handler.Dump();
    }
    ASSERT_TRUE(doc.Close()) << doc.handler.Dump();
    int status = 0;
    std::string const check = QpdfCheck(doc.path, &status);
    EXPECT_EQ(status, 0) << check;

    // The same files with the groups' default states swapped.
    std::string const script = doc.path + ".swap.py";
    vorlex_test::WriteFile(script, "import sys, pikepdf\n"
                                   "pdf = pikepdf.open(sys.argv[1])\n"
                                   "d = pdf.Root.OCProperties.D\n"
                                   "d.ON, d.OFF = d.OFF, d.ON\n"
                                   "pdf.save(sys.argv[2])\n");
    std::string const swappedOriginal = original + ".swapped.pdf";
    std::string const swapped = doc.path + ".swapped.pdf";
    for (auto const& [from, to] : {std::pair{original, swappedOriginal}, std::pair{doc.path, swapped}}) {
        vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(script) + " " +
                                    vorlex_test::ShellQuote(from) + " " + vorlex_test::ShellQuote(to) + " 2>&1",
                                &status);
        ASSERT_EQ(status, 0);
    }
    for (bool bMupdf : {false, true}) {
        SCOPED_TRACE(bMupdf ? "mutool draw" : "pdftoppm");
        int const nSame = RenderDifference(original, doc.path, 1, bMupdf);
        EXPECT_TRUE(nSame >= 0 && nSame <= 1) << nSame;
        int const nSwapped = RenderDifference(swappedOriginal, swapped, 1, bMupdf);
        EXPECT_TRUE(nSwapped >= 0 && nSwapped <= 1) << nSwapped;
        // The swap shows and hides something: the blocks are honoured.
        EXPECT_GT(RenderDifference(doc.path, swapped, 1, bMupdf), 1);
    }
    if (char const* szKeep = std::getenv("PDFEDIT_OC_KEEP"); szKeep && ::testing::Test::HasFailure())
        for (std::string const& file : {original, doc.path, swappedOriginal, swapped})
            vorlex_test::WriteFile(std::string(szKeep) + "/" + file.substr(file.rfind('/') + 1),
                                   vorlex_test::ReadFile(file));
}

} // namespace
