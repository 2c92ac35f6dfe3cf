// Toolbox documents: construction (also without a context), the creator's space-glyph
// switch, pages made outside the page tree, groups with their own or the shared delayed
// transparency group, element copiers per input, and closing (twice). Written files are
// checked with qpdf --check and read back with pikepdf.
#include "pdftoolbox_testutil.h"

#include <gtest/gtest.h>

#include <string>

using namespace tbxtest;

namespace {

// The folder is made by the first call and kept in a local static, so the tests of this file share
// one folder for the whole run. Each test therefore needs a file name of its own, or it would
// write over another test's output.
std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("toolbox-documents");
    return dir + "/" + name;
}

// Reads the creator's switch of the documents.
template <class T> class CProbe : public T {
public:
    using T::T;
    // The base is a template parameter, so the member must be reached through this->; the bare
    // name would not be looked up in T. Deriving from the document lets the test read the switch
    // without the document offering a getter.
    bool KeepsSpaceGlyph() const { return this->m_bKeepSpaceGlyph; }
};

TEST(ToolboxDocuments, ConstructionWithAndWithoutContext)
{
    // A null context must be accepted by both constructors. Nothing here opens or creates a file,
    // so the values checked below are those that construction alone leaves behind.
    RUV::CObjectPtr<CProbe<PDF::TBX::CInputDocument>> const pInput(new CProbe<PDF::TBX::CInputDocument>(nullptr));
    RUV::CObjectPtr<CProbe<PDF::TBX::COutputDocument>> const pOutput(
        new CProbe<PDF::TBX::COutputDocument>(nullptr, true));
    EXPECT_TRUE(pInput->KeepsSpaceGlyph());
    EXPECT_TRUE(pOutput->KeepsSpaceGlyph());
    EXPECT_TRUE(pOutput->IsAnnotationStoreDeferred());
    EXPECT_EQ(pOutput->GetBaseCompliance().GetCompliance(), 0);
    // The delayed group does not exist until a group asks for it. The groups test below finds it
    // there after CreateGroup was called with false as its second argument.
    EXPECT_FALSE(RUV::IsObjectAddress(pOutput->GetDelayedGroup().get()));
    EXPECT_EQ(pOutput->GetElementCopierCount(), 0);
    // Neither is open: closing succeeds at once.
    EXPECT_TRUE(pInput->Close());
    EXPECT_TRUE(pOutput->Close());
    // The deferred store follows the second constructor argument: true above gives a deferred
    // store, while the output from NewOutput reports false.
    EXPECT_FALSE(NewOutput()->IsAnnotationStoreDeferred());
}

TEST(ToolboxDocuments, PagesJoinTheTreeWhenAppended)
{
    std::string const file = Out("pages.pdf");
    TOutputPtr const pOutput = CreateOutput(file);
    ASSERT_TRUE(pOutput);
    TPagePtr const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 300, 200)));
    ASSERT_TRUE(pPage);
    EXPECT_EQ(pPage->GetContentState(), 0);
    EXPECT_FALSE(pPage->IsModified());
    EXPECT_EQ(pPage->GetDocument(), pOutput.get());
    // The qualified call asks the base document for its count. The page exists and belongs to the
    // output, but it is counted only once Append has run: 0 here, 1 below.
    EXPECT_EQ(pOutput->PDF::CDocument::GetPageCount(), 0);
    EXPECT_TRUE(pPage->GetPageObject()->IsLocked());
    // The box is changed from 300 x 200 to 400 x 250 before the page joins the tree. The pdfinfo
    // check at the end looks for 400 x 250, so it proves that the later box reached the file.
    EXPECT_TRUE(pPage->SetMediaBox(PDF::CRect(0, 0, 400, 250)));
    EXPECT_TRUE(pPage->GetPageObject()->GetEntry("Type")->NameIs("Page"));
    Append(*pPage);
    EXPECT_EQ(pOutput->PDF::CDocument::GetPageCount(), 1);
    EXPECT_TRUE(pOutput->Close());
    EXPECT_TRUE(pOutput->Close());
    // Skipping comes after the checks in memory, so these still count on a machine without the
    // tools. Only the checks that read the written file are left out.
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf and pdfinfo";
    std::string check;
    EXPECT_TRUE(QpdfClean(file, &check)) << check;
    EXPECT_NE(RunCommand("pdfinfo " + ShellQuote(file)).find("400 x 250 pts"), std::string::npos);
}

TEST(ToolboxDocuments, GroupsShareTheDelayedTransparencyGroup)
{
    std::string const file = Out("groups.pdf");
    TOutputPtr const pOutput = CreateOutput(file);
    ASSERT_TRUE(pOutput);
    // The second argument chooses the transparency group: false takes the shared delayed one, true
    // gives the form its own. The last argument is what AllowsPaintWithInteractive returns, so pA
    // and pB differ in that but share their group.
    TGroupPtr const pA(pOutput->CreateGroup(PDF::CRect(0, 0, 50, 50), false, true));
    TGroupPtr const pB(pOutput->CreateGroup(PDF::CRect(0, 0, 60, 60), false, false));
    TGroupPtr const pOwn(pOutput->CreateGroup(PDF::CRect(0, 0, 70, 70), true, true));
    // Given upside down, written upside down.
    TGroupPtr const pFlipped(pOutput->CreateGroup(PDF::CRect(0, 0, 1, 1), true, true));
    ASSERT_TRUE(pA && pB && pOwn && pFlipped);
    PDF::CObjectPtr const pFormA = pA->GetGroupObject();
    PDF::CObjectPtr const pFormB = pB->GetGroupObject();
    PDF::CObjectPtr const pFormOwn = pOwn->GetGroupObject();
    EXPECT_TRUE(pFormA->IsLocked());
    EXPECT_TRUE(pFormA->GetEntry("Subtype")->NameIs("Form"));
    EXPECT_FALSE(RUV::IsObjectAddress(pFormA->GetEntry("Type").get()));
    // A group that was created, not taken from an input page, has -1 for both its input and its
    // page.
    EXPECT_EQ(pA->GetSourceInput(), -1);
    EXPECT_EQ(pA->GetSourcePage(), -1);
    EXPECT_TRUE(pA->AllowsPaintWithInteractive());
    EXPECT_FALSE(pB->AllowsPaintWithInteractive());
    EXPECT_EQ(pA->GetDocument(), pOutput.get());
    // The two share one indirect, still empty dictionary.
    PDF::CObjectPtr const pShared = pOutput->GetDelayedGroup();
    ASSERT_TRUE(RUV::IsObjectAddress(pShared.get()));
    // A number above 0 marks an indirect object, which is what lets two forms refer to the same
    // dictionary. Comparing the object numbers below shows that both entries lead to it.
    EXPECT_GT(pShared->GetObjNumber(), 0);
    EXPECT_EQ(pFormA->GetEntry("Group")->GetObjNumber(), pShared->GetObjNumber());
    EXPECT_EQ(pFormB->GetEntry("Group")->GetObjNumber(), pShared->GetObjNumber());
    EXPECT_EQ(pShared->GetSize(), 0);
    // Its own direct transparency group.
    PDF::CObjectPtr const pGroup = pFormOwn->GetEntry("Group");
    // Object number 0 means a direct object, held inside the form's own dictionary, so no other
    // form can refer to it.
    EXPECT_EQ(pGroup->GetObjNumber(), 0);
    EXPECT_TRUE(pGroup->GetEntry("S")->NameIs("Transparency"));
    // The box is as given.
    PDF::CRect const bbox = pFormB->GetEntry("BBox");
    EXPECT_EQ(bbox, PDF::CRect(0, 0, 60, 60));
    pFlipped->GetGroupObject()->AddEntry("BBox", PDF::CObjectPtr());
    TGroupPtr const pUpsideDown(pOutput->CreateGroup([] {
        PDF::CRect r;
        r = RUV::CRect(10, 90, 80, 20);
        return r;
    }(), true, true));
    // The array entries are read one by one, not through a PDF::CRect, so the order as stored is
    // seen. For the box 10, 90, 80, 20 entry 1 must stay 90 and entry 3 must stay 20; a box put in
    // order would have them exchanged.
    PDF::CObjectPtr const pBox = pUpsideDown->GetGroupObject()->GetEntry("BBox");
    EXPECT_EQ(pBox->GetAt(1)->GetRealValue(), 90.0);
    EXPECT_EQ(pBox->GetAt(3)->GetRealValue(), 20.0);
    // The forms are finished and painted directly, so that the file can be checked.
    std::string content;
    PDF::CObjectPtr const pXObjects(new PDF::CDictionaryObject());
    int n = 0;
    // The order of this list sets the names: pA becomes G1, pB G2 and pOwn G3. The pikepdf script
    // at the end relies on these three, so new groups belong at the end of the list.
    for (TGroupPtr const& p : {pA, pB, pOwn, pFlipped, pUpsideDown}) {
        auto* const pForm = dynamic_cast<PDFDOC::CForm*>(p->GetContent());
        ASSERT_NE(pForm, nullptr);
        ASSERT_TRUE(pForm->SetContent(Text("0 0 1 rg 0 0 10 10 re f").get()));
        std::string const name = "G" + std::to_string(++n);
        pXObjects->AddEntry(name.c_str(), p->GetGroupObject());
        // The name painted here must be the key used in pXObjects, since Do finds the form through
        // the page's XObject resources.
        content += "/" + name + " Do\n";
    }
    TPagePtr const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 100, 100)));
    pPage->CreateResources()->AddEntry("XObject", pXObjects);
    ASSERT_TRUE(pPage->AddContentStream(Text(content).get(), false));
    Append(*pPage);
    // The output must be closed before qpdf and pikepdf read the file by its path.
    ASSERT_TRUE(pOutput->Close());
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf and python3-pikepdf";
    std::string check;
    EXPECT_TRUE(QpdfClean(file, &check)) << check;
    // Never upgraded, the shared dictionary is written empty; the others keep theirs.
    EXPECT_EQ(Pike(file, "x = pdf.pages[0].Resources.XObject\n"
                         "print(x.G1.Group.objgen == x.G2.Group.objgen, len(x.G1.Group.keys()), x.G3.Group.S)"),
              "True 0 /Transparency\n");
}

TEST(ToolboxDocuments, ElementCopiersArePerInputAndGoWithClose)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures need /usr/bin/python3 with reportlab and pikepdf";
    TInputPtr const pInput = OpenInput(Fixture("contents.pdf"));
    ASSERT_TRUE(pInput);
    TOutputPtr const pOutput = CreateOutput(Out("copiers.pdf"));
    ASSERT_TRUE(pOutput);
    PDF::Edit::CCopier* const pCopier = pOutput->GetElementCopier(pInput.get());
    ASSERT_NE(pCopier, nullptr);
    // A second request for the same input returns the same copier, and a null input returns null
    // without adding one, so the count below is still 1.
    EXPECT_EQ(pOutput->GetElementCopier(pInput.get()), pCopier);
    EXPECT_EQ(pOutput->GetElementCopier(nullptr), nullptr);
    EXPECT_EQ(pOutput->GetElementCopierCount(), 1);
    // The output is closed first, while the input that its copier was made for is still open.
    // Closing drops the copiers, so pCopier is not used from here on.
    EXPECT_TRUE(pOutput->Close());
    EXPECT_EQ(pOutput->GetElementCopierCount(), 0);
    EXPECT_TRUE(pInput->Close());
    EXPECT_TRUE(pInput->Close());
}

} // namespace
