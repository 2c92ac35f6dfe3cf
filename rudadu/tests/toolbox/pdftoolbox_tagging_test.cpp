// Tagging of generated content: the marked-content operators the tagger writes (case
// table over fresh taggers), MCIDs counted to two million, and a tagged document of three
// pages whose parent tree poppler (pdfinfo -struct-text) and a pikepdf walk resolve, with
// qpdf --check clean.
#include <rudadu/toolbox/pdftoolbox.h>
#include <rudadu/toolbox/pdftoolbox_tagging.h>

#include <rudadu/content/pdfcontentgen.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include "vorlex_test_streams.h"

#include <functional>
#include <string>
#include <vector>

#include "pdftoolbox_testutil.h"

namespace {

using namespace tbxtest;
using PDF::TBX::CMCIDTagger;

// The content a job writes through a fresh tagger.
std::string Written(std::function<void(CMCIDTagger&, PDF::CContentGenerator*)> const& job)
{
    // The stream outlives the generator's writing and is read back here. The job sees a tagger
    // with no history, so MCIDs in the text begin at 0.
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream());
    PDF::CContentGenerator generator(pStream.get());
    RUV::CObjectPtr<CMCIDTagger> const pTagger(new CMCIDTagger());
    job(*pTagger, &generator);
    // The generator is ended before the stream is rewound and read. Ending it writes no EMC, so a
    // sequence the job leaves open stays open in the text.
    generator.EndStream();
    pStream->Seek(0);
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pStream.get());
    std::string text(bytes.begin(), bytes.end());
    // One space between tokens, whatever the writer's line breaks.
    std::string out;
    // Line breaks count as spaces, and a space is dropped at the start or after another space. For
    // "BDC\r\nEMC" the \r gives one space and the \n is skipped, which leaves "BDC EMC".
    for (char c : text) {
        char const d = (c == '\n' || c == '\r') ? ' ' : c;
        if (d == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += d;
    }
    // The loop above can leave one space at the end, for instance from a final line break. Without
    // this trim no expected string would match such output.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    // The writer puts no space after a dictionary.
    for (size_t n = out.find(">>"); n != std::string::npos; n = out.find(">>", n + 2))
        if (n + 2 < out.size() && out[n + 2] != ' ' && out[n + 2] != '>')
            out.insert(n + 2, " ");
    return out;
}

// Reads entry i of an array as an MCID. An entry that is not an integer gives -1, which no MCID
// equals, so the comparison in the test fails with a readable value.
int Integer(PDF::CObjectPtr const& pArray, int i)
{
    PDF::CObjectPtr const p = pArray->GetAt(i);
    return p->IsInteger() ? p->GetIntegerValue() : -1;
}

TEST(ToolboxTagging, OperatorsOfTheTagger)
{
    // One row of the table: the calls to make and the content they must give, in the normalized
    // spacing of Written. Each row runs on its own tagger, so no row depends on the ones before
    // it.
    struct SCase {
        char const* szName;
        std::function<void(CMCIDTagger&, PDF::CContentGenerator*)> job;
        char const* szExpected;
    };
    SCase const cases[] = {
        {"two paragraphs",
         [](CMCIDTagger& t, PDF::CContentGenerator* g) {
             // TagAs closes the sequence that is still open before it opens its own, hence the EMC
             // between the two. A null and an empty language both leave out the Lang entry.
             t.TagAs(g, nullptr, "P", nullptr);
             t.TagAs(g, nullptr, "P", "");
             t.StopTagging(g);
         },
         "/P <</MCID 0>> BDC EMC /P <</MCID 1>> BDC EMC"},
        {"language",
         [](CMCIDTagger& t, PDF::CContentGenerator* g) {
             t.TagAs(g, nullptr, "Span", "en-US");
             t.StopTagging(g);
         },
         "/Span <</MCID 0/Lang (en-US)>> BDC EMC"},
        {"pagination artifact after a tag",
         [](CMCIDTagger& t, PDF::CContentGenerator* g) {
             // An artifact closes the open paragraph the same way. Nothing stops it here, so the
             // expected text ends in an open BDC.
             t.TagAs(g, nullptr, "P", nullptr);
             t.TagAsPaginationArtifact(g);
         },
         "/P <</MCID 0>> BDC EMC /Artifact <</Type /Pagination>> BDC"},
        {"the artifact kinds",
         [](CMCIDTagger& t, PDF::CContentGenerator* g) {
             // Artifacts carry no MCID. A named kind becomes the Type of a property dictionary and
             // is written with BDC; an empty or null kind has no dictionary and is written with
             // BMC.
             t.TagAsLayoutArtifact(g);
             t.TagAsPageArtifact(g);
             t.TagAsBackgroundArtifact(g);
             t.TagAsArtifact(g, "");
             t.TagAsArtifact(g, nullptr);
             t.StopTagging(g);
         },
         "/Artifact <</Type /Layout>> BDC EMC /Artifact <</Type /Page>> BDC EMC /Artifact <</Type /Background>> BDC "
         "EMC /Artifact BMC EMC /Artifact BMC EMC"},
        {"stop twice",
         [](CMCIDTagger& t, PDF::CContentGenerator* g) {
             // The first stop closes the sequence and clears the open state, so the second finds
             // nothing to close and writes nothing.
             t.TagAs(g, nullptr, "P", nullptr);
             t.StopTagging(g);
             t.StopTagging(g);
         },
         "/P <</MCID 0>> BDC EMC"},
        {"stop on a fresh tagger", [](CMCIDTagger& t, PDF::CContentGenerator* g) { t.StopTagging(g); }, ""},
        {"restart on a fresh tagger", [](CMCIDTagger& t, PDF::CContentGenerator* g) { t.RestartTagging(g); }, ""},
        {"restart then stop",
         [](CMCIDTagger& t, PDF::CContentGenerator* g) {
             // On a fresh tagger the restart writes nothing but leaves the tagger counting a
             // sequence as open. The stop then writes an EMC that has no BDC in this text.
             t.RestartTagging(g);
             t.StopTagging(g);
         },
         "EMC"},
        {"restart closes the open sequence",
         [](CMCIDTagger& t, PDF::CContentGenerator* g) {
             // The restart writes the EMC of H1 and leaves the state open, so the next TagAs
             // writes a second EMC before its BDC. The MCID goes on to 1; a restart does not reset
             // the counter.
             t.TagAs(g, nullptr, "H1", nullptr);
             t.RestartTagging(g);
             t.TagAs(g, nullptr, "P", nullptr);
             t.StopTagging(g);
         },
         "/H1 <</MCID 0>> BDC EMC EMC /P <</MCID 1>> BDC EMC"},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(Written(c.job), c.szExpected) << c.szName;
}

TEST(ToolboxTagging, KidsGetTheMCIDsAndANullGeneratorWritesNothing)
{
    // The arrays stand for the K entries of two structure elements. They are held here by counted
    // pointers, while the tagger is handed plain pointers for the length of each call.
    PDF::CObjectPtr const pKids1(new PDF::CArrayObject());
    PDF::CObjectPtr const pKids2(new PDF::CArrayObject());
    std::string const text = Written([&](CMCIDTagger& t, PDF::CContentGenerator* g) {
        t.TagAs(g, static_cast<PDF::CArrayObject*>(pKids1.get()), "P", nullptr);
        t.TagAs(g, static_cast<PDF::CArrayObject*>(pKids2.get()), "P", nullptr);
        // No kids: the MCID is recorded nowhere, but used up.
        t.TagAs(g, nullptr, "P", nullptr);
        // Back to the first array: the four calls use MCIDs 0, 1, 2 and 3, so pKids1 ends as [0,
        // 3] and pKids2 as [1].
        t.TagAs(g, static_cast<PDF::CArrayObject*>(pKids1.get()), "P", nullptr);
        EXPECT_EQ(t.GetNextMCID(), 4);
        t.StopTagging(g);
    });
    ASSERT_EQ(pKids1->GetSize(), 2);
    EXPECT_EQ(Integer(pKids1, 0), 0);
    EXPECT_EQ(Integer(pKids1, 1), 3);
    ASSERT_EQ(pKids2->GetSize(), 1);
    EXPECT_EQ(Integer(pKids2, 0), 1);
    EXPECT_NE(text.find("<</MCID 3>>"), std::string::npos) << text;

    // A second tagger starts again at 0. It appends to pKids2, which still holds the 1 from above,
    // so the array becomes [1, 0].
    RUV::CObjectPtr<CMCIDTagger> const pTagger(new CMCIDTagger());
    pTagger->TagAs(nullptr, static_cast<PDF::CArrayObject*>(pKids2.get()), "P", nullptr);
    // The artifact replaces the open paragraph but uses no MCID, which is why the next one is
    // still 1 below. The open state is kept even with no generator to write to.
    pTagger->TagAsArtifact(nullptr, "Layout");
    EXPECT_TRUE(pTagger->IsOpen());
    pTagger->StopTagging(nullptr);
    EXPECT_FALSE(pTagger->IsOpen());
    EXPECT_EQ(pTagger->GetNextMCID(), 1);
    EXPECT_EQ(Integer(pKids2, 1), 0);
}

TEST(ToolboxTagging, MCIDsCountToTwoMillion)
{
    std::string const text = Written([](CMCIDTagger& t, PDF::CContentGenerator* g) {
        // Passing no generator and no kids only moves the counter. The loop uses MCIDs 0 to
        // 1999999, the call after it takes 2000000, and the next one is then 2000001.
        for (int i = 0; i < 2000000; ++i)
            t.TagAs(nullptr, nullptr, "P", nullptr);
        t.TagAs(g, nullptr, "P", nullptr);
        t.StopTagging(g);
        EXPECT_EQ(t.GetNextMCID(), 2000001);
    });
    // The sequences opened without a generator count as open: the first written
    // operator closes the last of them.
    EXPECT_EQ(text, "EMC /P <</MCID 2000000>> BDC EMC");
}

// --- A tagged document ------------------------------------------------------------------

struct STaggedDocument {
    // Set by the caller before WriteTagged, which creates the output there.
    std::string path;
    // A failed ASSERT only leaves WriteTagged, not the test that called it. This turns true on its
    // last line, so the caller can tell a complete file from an abandoned one.
    bool bOk = false;
};

// Makes an indirect object in the output's file and gives it the value. The returned handle can be
// entered in several dictionaries as a reference and changed until it is stored.
PDF::CObjectPtr NewIndirect(PDF::TBX::COutputDocument& output, PDF::CObjectPtr const& pValue)
{
    PDF::CObjectPtr const p = output.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    p->SetValueObject(pValue);
    return p;
}

PDF::CObjectPtr Name(char const* sz) { return PDF::CObjectPtr(new PDF::CNameObject(sz)); }

// Three pages; pages 1 and 3 hold tagged paragraphs (and a page artifact on page 1),
// page 2 only untagged text. The elements are tracked right after each TagAs.
void WriteTagged(STaggedDocument& doc, std::vector<std::vector<std::string>> const& pages)
{
    TOutputPtr const pOutput = CreateOutput(doc.path);
    ASSERT_TRUE(pOutput);
    PDF::TBX::COutputDocument& output = *pOutput;

    // The structure is a root, one Document element below it and the paragraphs below that. Parent
    // and child refer to each other, so the root is made first and gets its K once the Document
    // element exists.
    PDF::CObjectPtr const pRootValue(new PDF::CDictionaryObject());
    pRootValue->AddEntry("Type", Name("StructTreeRoot"));
    PDF::CObjectPtr const pRoot = NewIndirect(output, pRootValue);
    PDF::CObjectPtr const pDocValue(new PDF::CDictionaryObject());
    pDocValue->AddEntry("Type", Name("StructElem"));
    pDocValue->AddEntry("S", Name("Document"));
    pDocValue->AddEntry("P", pRoot);
    // Entered while empty; the page loop adds each paragraph element through this handle, so the
    // order of pages and paragraphs becomes the reading order.
    PDF::CObjectPtr const pDocKids(new PDF::CArrayObject());
    pDocValue->AddEntry("K", pDocKids);
    PDF::CObjectPtr const pDocElem = NewIndirect(output, pDocValue);
    pRoot->AddEntry("K", pDocElem);
    PDF::CObjectPtr const& pCatalog = output.GetCatalog();
    // SetParentTree below needs this entry: it returns false when the catalog has no structure
    // tree root.
    pCatalog->AddEntry("StructTreeRoot", pRoot);
    PDF::CObjectPtr const pMarkInfo(new PDF::CDictionaryObject());
    pMarkInfo->AddEntry("Marked", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
    pCatalog->AddEntry("MarkInfo", pMarkInfo);

    // One tracker serves the whole document, whereas each page gets its own tagger.
    PDF::TBX::CParentTreeTracker tracker;
    EXPECT_FALSE(tracker.HasTrackedElements());
    std::vector<PDF::CObjectPtr> elements;
    for (std::vector<std::string> const& paragraphs : pages) {
        TPagePtr const pPage(output.CreatePage(PDF::CRect(0, 0, 300, 400)));
        ASSERT_TRUE(pPage);
        PDF::CObjectPtr const pPageObject = pPage->GetPage()->AsPdfPage();
        PDF::CObjectPtr const pFont(new PDF::CDictionaryObject());
        pFont->AddEntry("Type", Name("Font"));
        pFont->AddEntry("Subtype", Name("Type1"));
        pFont->AddEntry("BaseFont", Name("Helvetica"));
        pFont->AddEntry("Encoding", Name("WinAnsiEncoding"));
        PDF::CResources resources(pPage->CreateResources());
        char const* const szFont = resources.AddFont(&output, NewIndirect(output, pFont));
        ASSERT_NE(szFont, nullptr);
        // A copy of the resource name, so the Font calls below do not depend on how long the
        // returned pointer stays valid.
        std::string const font = szFont;

        RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream());
        {
            PDF::CContentGenerator generator(pStream.get());
            // A new tagger for each page lets the MCIDs start at 0 again. They need to be unique
            // only within a page, since the parent tree is looked up by page first.
            RUV::CObjectPtr<CMCIDTagger> const pTagger(new CMCIDTagger());
            if (!paragraphs.empty())
                pTagger->TagAsPageArtifact(&generator);
            generator.Operator("0 0 1 RG 10 10 280 380 re S");
            double y = 360;
            for (std::string const& text : paragraphs) {
                PDF::CObjectPtr const pValue(new PDF::CDictionaryObject());
                pValue->AddEntry("Type", Name("StructElem"));
                pValue->AddEntry("S", Name("P"));
                pValue->AddEntry("P", pDocElem);
                pValue->AddEntry("Pg", pPageObject);
                PDF::CObjectPtr const pKids(new PDF::CArrayObject());
                pValue->AddEntry("K", pKids);
                PDF::CObjectPtr const pElem = NewIndirect(output, pValue);
                pDocKids->Add(pElem);
                elements.push_back(pElem);
                // Adds the MCID to this element's K and opens the sequence. On the first paragraph
                // it also closes the page artifact around the frame.
                pTagger->TagAs(&generator, static_cast<PDF::CArrayObject*>(pKids.get()), "P", "en-US");
                // The parent tree entry of a page is an array indexed by MCID, so elements must be
                // tracked in the order they are tagged. On page 1 the second paragraph has MCID 1
                // and is tracked second, at index 1.
                tracker.TrackStructureElement(pPageObject, pElem);
                generator.BeginText();
                generator.Font(font.c_str(), 14);
                generator.TextMatrix(PDF::CTransformMatrix(1, 0, 0, 1, 20, y));
                generator.ShowText(PDF::CString(text.c_str()));
                generator.EndText();
                y -= 30;
            }
            // Closes the last paragraph. On page 2 nothing was tagged, so this writes nothing and
            // the text below stays outside marked content.
            pTagger->StopTagging(&generator);
            if (paragraphs.empty()) {
                // Untagged content of its own.
                generator.BeginText();
                generator.Font(font.c_str(), 14);
                generator.TextMatrix(PDF::CTransformMatrix(1, 0, 0, 1, 20, 200));
                generator.ShowText(PDF::CString("untagged"));
                generator.EndText();
            }
            ASSERT_TRUE(generator.EndStream());
        }
        // Writing left the position at the end; the page must read the content from the start.
        pStream->Seek(0);
        ASSERT_TRUE(pPage->AddContentStream(pStream.get(), false));
        ASSERT_TRUE(output.AppendPage(*pPage));
    }
    EXPECT_TRUE(tracker.HasTrackedElements());
    // Built after the page loop, when every element has been tracked. This also gives the tracked
    // pages their StructParents keys.
    PDF::COutParentTree tree = tracker.CreateParentTreeFromTrackedElements(&output);
    ASSERT_TRUE(output.SetParentTree(tree));
    // Stored only now, when the K arrays are filled. The root comes last because SetParentTree has
    // to do its work on it first.
    for (PDF::CObjectPtr const& pElem : elements)
        pElem->Store(true);
    pDocElem->Store(true);
    pRoot->Store(true);
    ASSERT_TRUE(output.Close());
    doc.bOk = true;
}

TEST(ToolboxTagging, ParentTreeOfATaggedDocument)
{
    if (!HavePeers())
        GTEST_SKIP() << "mutool, qpdf, pdfinfo or /usr/bin/python3 with pikepdf missing";
    STaggedDocument doc;
    doc.path = vorlex_test::NewScratchFolder("toolbox-tagging") + "/tagged.pdf";
    WriteTagged(doc, {{"First paragraph", "Second paragraph"}, {}, {"Third paragraph"}});
    ASSERT_TRUE(doc.bOk);

    std::string qpdf;
    EXPECT_TRUE(QpdfClean(doc.path, &qpdf)) << qpdf;

    // Poppler's structure reading gives the paragraphs in order with their text.
    std::string const structure = RunCommand("pdfinfo -struct-text " + ShellQuote(doc.path) + " 2>&1");
    size_t const n1 = structure.find("First paragraph");
    size_t const n2 = structure.find("Second paragraph");
    size_t const n3 = structure.find("Third paragraph");
    ASSERT_NE(n1, std::string::npos) << structure;
    ASSERT_NE(n2, std::string::npos) << structure;
    ASSERT_NE(n3, std::string::npos) << structure;
    EXPECT_LT(n1, n2);
    EXPECT_LT(n2, n3);
    // The text of page 2 belongs to no structure element, so a structure listing must not show it.
    EXPECT_EQ(structure.find("untagged"), std::string::npos) << structure;

    // Every MCID of every page resolves through StructParents and the parent tree to the
    // element that lists it; keys 0 and 1 only, page 2 without StructParents.
    std::string const walk = Pike(doc.path, R"PY(
import re
root = pdf.Root.StructTreeRoot
nums = {}
def leaves(node):
    if '/Nums' in node:
        a = node.Nums
        for i in range(0, len(a), 2):
            nums[int(a[i])] = a[i + 1]
    for kid in node.get('/Kids', []):
        leaves(kid)
leaves(root.ParentTree)
print('keys', sorted(nums), 'next', int(root.ParentTreeNextKey))
for n, page in enumerate(pdf.pages, 1):
    if '/StructParents' not in page.obj:
        print('page', n, 'none')
        continue
    arr = nums[int(page.obj.StructParents)]
    data = b''.join(c.read_bytes() for c in ([page.obj.Contents] if isinstance(page.obj.Contents, pikepdf.Stream) else page.obj.Contents))
    mcids = [int(m) for m in re.findall(rb'/MCID (\d+)', data)]
    ok = all(mcid < len(arr) and mcid in [int(k) for k in arr[mcid].K] and arr[mcid].Pg.objgen == page.obj.objgen for mcid in mcids)
    print('page', n, 'key', int(page.obj.StructParents), 'mcids', mcids, 'resolved', ok)
)PY");
    // Keys go only to pages with tracked elements: page 1 gets 0, page 3 gets 1, and the next free
    // key is 2. A script error would also show here, as Pike returns the error output with the
    // rest.
    EXPECT_EQ(walk,
              "keys [0, 1] next 2\n"
              "page 1 key 0 mcids [0, 1] resolved True\n"
              "page 2 none\n"
              "page 3 key 1 mcids [0] resolved True\n")
        << walk;
}

TEST(ToolboxTagging, ParentTreeSkipsUntrackedPagesAndForeignObjects)
{
    TOutputPtr const pOutput = CreateOutput(vorlex_test::NewScratchFolder("toolbox-tagging-keys") + "/keys.pdf");
    ASSERT_TRUE(pOutput);
    // The page dictionaries are kept after the toolbox pages are released, because the tracker
    // takes them as keys and the checks read their entries.
    std::vector<PDF::CObjectPtr> pages;
    for (int i = 0; i < 3; ++i) {
        TPagePtr const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 100, 100)));
        ASSERT_TRUE(pPage);
        pages.push_back(pPage->GetPage()->AsPdfPage());
        ASSERT_TRUE(pOutput->AppendPage(*pPage));
    }
    PDF::TBX::CParentTreeTracker tracker;
    PDF::CObjectPtr const pA(new PDF::CDictionaryObject());
    PDF::CObjectPtr const pB(new PDF::CDictionaryObject());
    PDF::CObjectPtr const pForeign(new PDF::CDictionaryObject());
    // Page 3 is tracked before page 1 on purpose of the checks below: keys follow the page order
    // of the document, not the order of tracking.
    tracker.TrackStructureElement(pages[2], pA);
    tracker.TrackStructureElement(pages[0], pB);
    tracker.TrackStructureElement(pages[2], pB);
    // An object that is no page of the document gets no key, so the next key stays 2. A null page
    // or a null element is ignored, and page 2 therefore has no list at all.
    tracker.TrackStructureElement(pForeign, pA);
    tracker.TrackStructureElement(PDF::CObjectPtr(), pA);
    tracker.TrackStructureElement(pages[1], PDF::CObjectPtr());
    EXPECT_EQ(tracker.GetTrackedElements(pages[1].get()).get(), nullptr);
    PDF::COutParentTree tree = tracker.CreateParentTreeFromTrackedElements(pOutput.get());
    EXPECT_EQ(tree.GetParentTreeNextKey(), 2);
    PDF::CObjectPtr const p1 = pages[0]->GetEntry("StructParents");
    PDF::CObjectPtr const p3 = pages[2]->GetEntry("StructParents");
    ASSERT_TRUE(p1->IsInteger());
    ASSERT_TRUE(p3->IsInteger());
    EXPECT_EQ(p1->GetIntegerValue(), 0);
    EXPECT_EQ(p3->GetIntegerValue(), 1);
    EXPECT_FALSE(pages[1]->GetEntry("StructParents"));
    // The list keeps the order of tracking, pA then pB. pB is also listed under page 1, so one
    // element may belong to several pages.
    PDF::CObjectPtr const pThird = tracker.GetTrackedElements(pages[2].get());
    ASSERT_EQ(pThird->GetSize(), 2);
    EXPECT_EQ(pThird->GetAt(0).get(), pA.get());
    EXPECT_EQ(pThird->GetAt(1).get(), pB.get());

    // Without a structure tree root nothing is installed and the catalog stays as it was.
    PDF::CObjectPtr const& pCatalog = pOutput->GetCatalog();
    // Counted before the call, so that an entry of whatever name added by the refused
    // SetParentTree would show.
    int const nEntries = pCatalog->GetSize();
    EXPECT_FALSE(pOutput->SetParentTree(tree));
    EXPECT_EQ(pCatalog->GetSize(), nEntries);
    EXPECT_FALSE(pCatalog->GetEntry("StructTreeRoot"));
    EXPECT_TRUE(pOutput->Close());
}

} // namespace
