// The toolbox copier and the output document's copy operations: pages copied against
// qpdf --empty --pages (pdftoppm pixels, pikepdf annotations, qpdf --check), page and
// range failures, new and appended pages, scalars as new objects, annotations in the L
// system, outline trees, viewer settings, metadata and content elements.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>

#include "toolbox/pdftoolbox_testutil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tbxtest::TInputPtr;
using tbxtest::TOutputPtr;
using tbxtest::TPagePtr;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

using tbxtest::CopyFixtures;

std::string Fixture(std::string const& name)
{
    return CopyFixtures() + "/" + name;
}

// As the folder is created once and shared, file names must be unique across the tests here,
// including the prefixes passed to Render.
std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("toolbox-copy");
    return dir + "/" + name;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so from a helper
// function it would leave only the helper and the test would go on. Use it as the first statement
// of a test, before any fixture is opened. The semicolon at the place of use ends the message
// statement.
#define REQUIRE_FIXTURES()                                                                                       \
    if (CopyFixtures().empty() || !tbxtest::HavePeers())                                                         \
    GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and reportlab, qpdf and poppler"

// Appends the page objects to the output's page tree.
void AddAll(PDF::TBX::COutputDocument& output, RUV::CObjectArray<PDF::CObject*> const& pages)
{
    // Pages go in by array order, which becomes the page order of the file. ASSERT_TRUE leaves
    // this helper only; the caller continues, with the failure recorded.
    for (int i = 0; i < static_cast<int>(pages.size()); ++i)
        ASSERT_TRUE(output.PDF::CDocument::AddPage(PDF::CPage(PDF::CObjectPtr(pages[i]))));
}

// Both files come from the same input and go through the same renderer, so a difference in pixels
// can be put down to the copying. The inner block ends before any outside program looks at the
// file.
TEST(ToolboxCopier, CopyPagesRendersAsQpdfCopiesAndKeepsAnnotations)
{
    REQUIRE_FIXTURES();
    std::string const input = Fixture("annotated.pdf");
    std::string const ours = Out("copypages.pdf");
    std::string const theirs = Out("copypages-qpdf.pdf");
    {
        TInputPtr const pInput = tbxtest::OpenInput(input);
        ASSERT_TRUE(pInput);
        TOutputPtr const pOutput = tbxtest::CreateOutput(ours);
        ASSERT_TRUE(pOutput);
        RUV::CObjectArray<PDF::CObject*> pages;
        // The range is 1-based and includes both ends, so 1 to 4 gives four objects. CopyPages
        // just collects them in the array; they become pages of the document when AddAll puts them
        // into the page tree.
        ASSERT_TRUE(pOutput->CopyPages(pInput.get(), 1, 4, PDF::ePdfCopyLinks | PDF::ePdfCopyAnnotations, pages));
        ASSERT_EQ(pages.size(), 4u);
        AddAll(*pOutput, pages);
        ASSERT_TRUE(pOutput->Close());
    }
    RunCommand("qpdf --empty --pages " + ShellQuote(input) + " 1-4 -- " + ShellQuote(theirs) + " 2>&1");
    std::string check;
    EXPECT_TRUE(tbxtest::QpdfClean(ours, &check)) << check;
    for (int n = 1; n <= 4; ++n) {
        tbxtest::SImage const a = tbxtest::Render(ours, n, Out("ours-" + std::to_string(n)));
        tbxtest::SImage const b = tbxtest::Render(theirs, n, Out("theirs-" + std::to_string(n)));
        // Emptiness and size come first, because two failed renderings would otherwise compare as
        // equal. The pixels are compared inside EXPECT_TRUE, which reports a mismatch without
        // printing both buffers.
        ASSERT_FALSE(a.Empty());
        ASSERT_EQ(a.nWidth, b.nWidth) << "page " << n;
        ASSERT_EQ(a.nHeight, b.nHeight) << "page " << n;
        EXPECT_TRUE(a.pixels == b.pixels) << "page " << n;
    }
    // Every annotation arrives, pop-ups and replies linked as in the input.
    std::string const code = "for p in pdf.pages:\n"
                             "    a = p.obj.get('/Annots', [])\n"
                             "    print(p.obj.get('/Rotate', 0), ','.join(str(x.Subtype)[1:] for x in a),\n"
                             "          sum(1 for x in a if '/IRT' in x and x.IRT.objgen == a[2].objgen),\n"
                             "          sum(1 for x in a if '/Popup' in x and x.Popup.objgen == a[3].objgen))\n";
    // The script prints, for each page, the rotation, the annotation subtypes, the number of
    // replies to the third annotation and the number of links to the fourth as pop-up. The indexes
    // a[2] and a[3] are evaluated only for an annotation that has the matching key, so pages with
    // few or no annotations cause no error.
    std::string const expected = tbxtest::Pike(theirs, code);
    EXPECT_EQ(tbxtest::Pike(ours, code), expected);
    // Equality alone would also hold if both scripts printed nothing useful. This pins the
    // content: seven annotations in order, with one reply and one pop-up link.
    EXPECT_NE(expected.find("Link,Square,Text,Popup,Text,Stamp,FileAttachment 1 1"), std::string::npos) << expected;
}

TEST(ToolboxCopier, CopyPagesStopsAppendingAtTheFirstFailure)
{
    REQUIRE_FIXTURES();
    TInputPtr const pInput = tbxtest::OpenInput(Fixture("annotated.pdf"));
    ASSERT_TRUE(pInput);
    TOutputPtr const pOutput = tbxtest::CreateOutput(Out("range.pdf"));
    ASSERT_TRUE(pOutput);
    RUV::CObjectArray<PDF::CObject*> pages;
    // Pages 5 and 6 do not exist: the range fails, with pages 3 and 4 appended.
    EXPECT_FALSE(pOutput->CopyPages(pInput.get(), 3, 6, 0, pages));
    // Of the range 3 to 6 only 3 and 4 exist, hence two entries. A caller that gets false must
    // therefore expect a partly filled array.
    EXPECT_EQ(pages.size(), 2u);
    // Closed documents copy nothing.
    TOutputPtr const pClosed = tbxtest::NewOutput();
    RUV::CObjectArray<PDF::CObject*> none;
    // This output comes from NewOutput and has had no file created for it. The input is open and
    // page 1 exists, so the output's state is the only cause for the refusal.
    EXPECT_FALSE(pClosed->CopyPages(pInput.get(), 1, 1, 0, none));
    EXPECT_EQ(none.size(), 0u);
    pOutput->Close();
}

TEST(ToolboxCopier, CopyPageIsOpenUntilAppendedOnce)
{
    REQUIRE_FIXTURES();
    std::string const path = Out("copypage.pdf");
    {
        TInputPtr const pInput = tbxtest::OpenInput(Fixture("annotated.pdf"));
        ASSERT_TRUE(pInput);
        TOutputPtr const pOutput = tbxtest::CreateOutput(path);
        ASSERT_TRUE(pOutput);
        // Page 2 is the source because it is rotated by 90 degrees, which the checks on the copy
        // and on the written file rely on.
        TPagePtr const pSource = tbxtest::PageOf(pInput.get(), 2);
        ASSERT_TRUE(pSource);
        // CopyPage gives back a page object that is not yet in the page tree, and the smart
        // pointer takes charge of it. Only links are asked for, so the page's other annotations
        // must stay behind.
        TPagePtr const pCopy(pOutput->CopyPage(*pSource, PDF::ePdfCopyLinks));
        ASSERT_TRUE(pCopy);
        // A single content stream: more content is enclosed in a save first.
        EXPECT_EQ(pCopy->GetContentState(), PDF::TBX::CContent::eContentNeedsSave);
        EXPECT_EQ(pCopy->GetRotate(), 90);
        EXPECT_TRUE(pCopy->CanAddContentStream(false));
        // Content can be added only between copying and appending: AppendPage closes the page's
        // content, as the state check after it shows.
        ASSERT_TRUE(pCopy->AddContentStream(tbxtest::Text("1 0 0 rg 0 0 10 10 re f").get(), false));
        EXPECT_TRUE(pOutput->AppendPage(*pCopy));
        EXPECT_EQ(pCopy->GetContentState(), PDF::TBX::CContent::eContentClosed);
        // Appending twice leaves the page tree as it is.
        EXPECT_FALSE(pOutput->AppendPage(*pCopy));

        TPagePtr const pNew(pOutput->CreatePage(PDF::CRect(0, 0, 120, 80)));
        ASSERT_TRUE(pNew);
        // A new page has no content to enclose, so its state is 0, unlike that of the copied page,
        // which needs a save.
        EXPECT_EQ(pNew->GetContentState(), 0);
        EXPECT_TRUE(pOutput->AppendPage(*pNew));
        // The copy and the new page make two. A count of three would mean that the refused second
        // append had still added a page.
        EXPECT_EQ(pOutput->GetPageCount(), 2);

        // Pages of an output document are no source.
        EXPECT_EQ(pOutput->CopyPage(*pNew, 0), nullptr);
        // The page now belongs to the output, and the copy operations take pages of an input. The
        // refusal is a null result, for groups as for pages.
        EXPECT_EQ(pOutput->CopyGroup(*pNew, 0), nullptr);
        ASSERT_TRUE(pOutput->Close());
    }
    std::string check;
    EXPECT_TRUE(tbxtest::QpdfClean(path, &check)) << check;
    // The lone Link on the first page shows that the flag was obeyed, and 90 that the rotation was
    // carried over. The second page's MediaBox is the rectangle given to CreatePage.
    EXPECT_EQ(tbxtest::Pike(path, "print(len(pdf.pages), [str(x.Subtype) for x in pdf.pages[0].Annots],"
                                  " pdf.pages[0].Rotate, [float(v) for v in pdf.pages[1].MediaBox])"),
              "2 ['/Link'] 90 [0.0, 0.0, 120.0, 80.0]\n");
}

// The same source page is taken along two routes, first CopyPages with AddPage and then CopyPage
// with AppendPage. One shared page object would stand in the tree twice, so the second copy must
// be a new object although the output has already seen this page.
TEST(ToolboxCopier, APageCopiedTwiceIsTwoPages)
{
    REQUIRE_FIXTURES();
    std::string const path = Out("twice.pdf");
    {
        TInputPtr const pInput = tbxtest::OpenInput(Fixture("annotated.pdf"));
        ASSERT_TRUE(pInput);
        TOutputPtr const pOutput = tbxtest::CreateOutput(path);
        ASSERT_TRUE(pOutput);
        RUV::CObjectArray<PDF::CObject*> pages;
        ASSERT_TRUE(pOutput->CopyPages(pInput.get(), 1, 1, 0, pages));
        AddAll(*pOutput, pages);
        TPagePtr const pSource = tbxtest::PageOf(pInput.get(), 1);
        TPagePtr const pCopy(pOutput->CopyPage(*pSource, 0));
        ASSERT_TRUE(pCopy);
        EXPECT_NE(pCopy->GetPageObject()->GetObjNumber(), pages[0]->GetObjNumber());
        EXPECT_TRUE(pOutput->AppendPage(*pCopy));
        ASSERT_TRUE(pOutput->Close());
    }
    std::string check;
    EXPECT_TRUE(tbxtest::QpdfClean(path, &check)) << check;
    // The first number counts the pages, the second the distinct object identities among them. A
    // page object used twice would print "2 1".
    EXPECT_EQ(tbxtest::Pike(path, "print(len(pdf.pages), len(set(p.obj.objgen for p in pdf.pages)))"), "2 2\n");
}

TEST(ToolboxCopier, TransparentPagesOfPdfa2GetABlendingSpace)
{
    REQUIRE_FIXTURES();
    std::string const path = Out("blending.pdf");
    {
        TOutputPtr const pOutput = tbxtest::CreateOutput(path);
        ASSERT_TRUE(pOutput);
        // The compliance is set before the pages are made and appended, so it already holds when
        // AppendPage deals with each of them.
        pOutput->PDF::CDocument::SetCompliance(ePDFA2b);
        for (bool bTransparent : {true, false}) {
            TPagePtr const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 100, 100)));
            ASSERT_TRUE(pPage);
            PDF::CObjectPtr const pResources = pPage->CreateResources();
            PDF::CObjectPtr const pState(new PDF::CDictionaryObject());
            // The fill opacity is the only difference between the two pages: 0.5 is transparent,
            // 1.0 is opaque. The first must get a transparency group with a colour space, the
            // second no group, which gives the two lines expected below.
            pState->AddEntry("ca", PDF::CObjectPtr(new PDF::CRealObject(bTransparent ? 0.5 : 1.0)));
            PDF::CObjectPtr const pStates(new PDF::CDictionaryObject());
            pStates->AddEntry("G0", pState);
            pResources->AddEntry("ExtGState", pStates);
            // The content selects G0 before painting, so the graphics state is really used and not
            // merely listed in the resources.
            ASSERT_TRUE(pPage->AddContentStream(tbxtest::Text("/G0 gs 1 0 0 rg 0 0 50 50 re f").get(), false));
            EXPECT_TRUE(pOutput->AppendPage(*pPage));
        }
        pOutput->Close();
    }
    EXPECT_EQ(tbxtest::Pike(path, "for p in pdf.pages:\n"
                                  "    g = p.obj.get('/Group')\n"
                                  "    print(None if g is None else (str(g.S), '/CS' in g))"),
              "('/Transparency', True)\nNone\n");
}

TEST(ToolboxCopier, OptionalContentOfTheInputComesWithASinglePage)
{
    REQUIRE_FIXTURES();
    std::string const path = Out("ocg.pdf");
    {
        TInputPtr const pInput = tbxtest::OpenInput(Fixture("annotated.pdf"));
        ASSERT_TRUE(pInput);
        TOutputPtr const pOutput = tbxtest::CreateOutput(path);
        ASSERT_TRUE(pOutput);
        TPagePtr const pSource = tbxtest::PageOf(pInput.get(), 1);
        // The list of layers hangs off the document catalog and not off the page, so copying the
        // page's own entries would not be enough to bring it over. The flags are 0: no option is
        // needed for it.
        TPagePtr const pCopy(pOutput->CopyPage(*pSource, 0));
        ASSERT_TRUE(pCopy);
        EXPECT_TRUE(pOutput->AppendPage(*pCopy));
        ASSERT_TRUE(pOutput->Close());
    }
    EXPECT_EQ(tbxtest::Pike(path, "print([str(g.Name) for g in pdf.Root.OCProperties.OCGs])"), "['Layer']\n");
}

TEST(ToolboxCopier, ScalarsOfCopiesAreNewObjects)
{
    REQUIRE_FIXTURES();
    TInputPtr const pInput = tbxtest::OpenInput(Fixture("annotated.pdf"));
    ASSERT_TRUE(pInput);
    TOutputPtr const pOutput = tbxtest::CreateOutput(Out("scalars.pdf"));
    ASSERT_TRUE(pOutput);
    // The copier is used directly here, bound to one input and one output, so that plain objects
    // can be passed through it without a page around them.
    PDF::TBX::CCopier copier(pInput.get(), pOutput.get(), 0);
    PDF::CObjectPtr const pSource(new PDF::CDictionaryObject());
    // 7 << 33 is 60129542144, which does not fit in 32 bits. A copy that went through a 32-bit
    // integer would lose the value.
    pSource->AddEntry("I", PDF::CObjectPtr(new PDF::CIntegerObject(7LL << 33)));
    pSource->AddEntry("R", PDF::CObjectPtr(new PDF::CRealObject(2.5)));
    pSource->AddEntry("B", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
    pSource->AddEntry("S", PDF::CObjectPtr(new PDF::CStringObject(PDF::CString("abc"))));
    pSource->AddEntry("N", PDF::CObjectPtr(new PDF::CNameObject("Nm")));
    PDF::CObjectPtr const pCopy = copier.Traverse(pSource, nullptr, false);
    ASSERT_TRUE(pCopy->IsDictionary());
    // Compares addresses, not values: each scalar must be an object of its own. If the copy shared
    // them with the input, a change on one side could show on the other.
    for (char const* szKey : {"I", "R", "B", "S", "N"})
        EXPECT_NE(pCopy->GetEntry(szKey).get(), pSource->GetEntry(szKey).get()) << szKey;
    EXPECT_DOUBLE_EQ(pCopy->GetEntry("R")->GetRealValue(), 2.5);
    EXPECT_TRUE(pCopy->GetEntry("B")->GetBooleanValue());
    EXPECT_EQ(pCopy->GetEntry("S")->GetStringValue().ToStringView(), "abc");
    EXPECT_TRUE(pCopy->GetEntry("N")->NameIs("Nm"));
    // Changing the copy leaves the input as it is.
    pCopy->AddEntry("R", PDF::CObjectPtr(new PDF::CRealObject(9.0)));
    EXPECT_DOUBLE_EQ(pSource->GetEntry("R")->GetRealValue(), 2.5);
    // The cast gives access to the integer object's own GetValue, where the full 64-bit value can
    // be compared.
    auto const* const pInteger = dynamic_cast<PDF::CIntegerObject const*>(pCopy->GetEntry("I").get());
    ASSERT_NE(pInteger, nullptr);
    EXPECT_EQ(pInteger->GetValue(), 7LL << 33);
    // A null object does not make these calls fail. The result is a new object with the default
    // value, false for a boolean and an empty name for a name, and callers may use it without a
    // check.
    EXPECT_EQ(copier.OnBooleanObject(PDF::CObjectPtr())->GetBooleanValue(), false);
    EXPECT_EQ(copier.OnNameObject(PDF::CObjectPtr())->GetName(), std::string());
    pOutput->Close();
}

TEST(ToolboxCopier, AnnotationCopiesAreInTheDisplayedSystem)
{
    REQUIRE_FIXTURES();
    TInputPtr const pInput = tbxtest::OpenInput(Fixture("annotated.pdf"));
    ASSERT_TRUE(pInput);
    TOutputPtr const pOutput = tbxtest::CreateOutput(Out("annotation.pdf"));
    ASSERT_TRUE(pOutput);
    // The expected corners follow from turning the page clockwise. At 90 degrees a point (x, y)
    // moves to (y, 300 - x), so 40 250 100 290 becomes 250 200 290 260. At 180 degrees it moves to
    // (300 - x, 400 - y), which gives 200 110 260 150, and at 270 degrees to (400 - y, x), which
    // gives 110 40 150 100.
    struct SCase {
        int nPage;
        double x1, y1, x2, y2;
    };
    // The square at 40 250 100 290 of a 300 x 400 page, seen after each rotation.
    for (SCase const& c : {SCase{1, 40, 250, 100, 290}, SCase{2, 250, 200, 290, 260}, SCase{3, 200, 110, 260, 150},
                           SCase{4, 110, 40, 150, 100}}) {
        PDF::CPage_new* const pPage = pInput->GetPageNew(pInput->PDF::CDocument::GetPage(c.nPage));
        ASSERT_NE(pPage, nullptr);
        // Annotations are counted from 0 here, so 1 is the second one, the square that follows the
        // link.
        RUV::CObjectPtr<PDF::CAnnotation> const pSquare(pPage->GetAnnot(1));
        ASSERT_TRUE(pSquare);
        RUV::CObjectPtr<PDF::CAnnotation> const pCopy = pOutput->CopyAnnotation(pInput.get(), pSquare);
        ASSERT_TRUE(pCopy) << c.nPage;
        PDF::CRect rect;
        // The corners are computed values, so they are compared with a small tolerance and not for
        // exact equality.
        rect = pCopy->GetRect();
        EXPECT_NEAR(rect.left, c.x1, 1e-6) << c.nPage;
        EXPECT_NEAR(rect.bottom, c.y1, 1e-6) << c.nPage;
        EXPECT_NEAR(rect.right, c.x2, 1e-6) << c.nPage;
        EXPECT_NEAR(rect.top, c.y2, 1e-6) << c.nPage;
        // The copy belongs to no page yet; placing it on one is left to the caller.
        EXPECT_EQ(pCopy->GetPage(), nullptr);
    }
    // An annotation attached to no page has no L system.
    RUV::CObjectPtr<PDF::CAnnotation> const pLoose(PDF::CAnnotation::Create("Square"));
    EXPECT_FALSE(pOutput->CopyAnnotation(pInput.get(), pLoose));
    pOutput->Close();
}

TEST(ToolboxCopier, OutlineTreesAreCopiedAnewOnEveryCall)
{
    REQUIRE_FIXTURES();
    std::string const path = Out("outlines.pdf");
    {
        TInputPtr const pInput = tbxtest::OpenInput(Fixture("annotated.pdf"));
        ASSERT_TRUE(pInput);
        TOutputPtr const pOutput = tbxtest::CreateOutput(path);
        ASSERT_TRUE(pOutput);
        RUV::CObjectArray<PDF::CObject*> pages;
        ASSERT_TRUE(pOutput->CopyPages(pInput.get(), 1, 4, 0, pages));
        AddAll(*pOutput, pages);
        PDF::COutline* const pRoot = pInput->GetOutlines();
        // The input has two top-level items; the first, A, is the one copied below.
        ASSERT_EQ(pRoot->GetChildren().size(), 2u);
        RUV::CObjectPtr<PDF::COutlineItem> const pA(pRoot->GetChildren()[0]);
        // Two calls with the same item must give two separate trees. Were the second call to
        // return the first one's object, the item would be added below the same root twice, and an
        // outline item has only one parent and one set of sibling links.
        RUV::CObjectPtr<PDF::COutlineItem> const pFirst = pOutput->CopyOutlineItem(pInput.get(), pA, 0);
        RUV::CObjectPtr<PDF::COutlineItem> const pSecond = pOutput->CopyOutlineItem(pInput.get(), pA, 0);
        ASSERT_TRUE(pFirst);
        ASSERT_TRUE(pSecond);
        EXPECT_NE(pFirst->GetObject(), pSecond->GetObject());
        for (auto const& pCopy : {pFirst, pSecond}) {
            EXPECT_EQ(vorlex_test::A(pCopy->GetTitle().data()), "A");
            ASSERT_EQ(pCopy->GetChildren().size(), 2u);
            EXPECT_EQ(vorlex_test::A(pCopy->GetChildren()[0]->GetTitle().data()), "A1");
            EXPECT_EQ(vorlex_test::A(pCopy->GetChildren()[1]->GetTitle().data()), "A2");
            // Being closed is part of what is copied, and a closed item must still bring its child
            // along.
            EXPECT_FALSE(pCopy->GetChildren()[1]->IsOpen());
            ASSERT_EQ(pCopy->GetChildren()[1]->GetChildren().size(), 1u);
            // CopyOutlineItem returns a detached tree. It becomes part of the document only when
            // it is added to the output's outline root, so this has to happen before Close.
            pOutput->GetOutlines()->AddChild(pCopy.get());
        }
        ASSERT_TRUE(pOutput->Close());
    }
    std::string check;
    EXPECT_TRUE(tbxtest::QpdfClean(path, &check)) << check;
    // The file is read back by another library, which confirms the sibling and child links as
    // written. Only two levels are printed, so the child of A2 does not appear in the expected
    // text.
    EXPECT_EQ(tbxtest::Pike(path, "with pdf.open_outline() as o:\n"
                                  "    print([(i.title, [c.title for c in i.children]) for i in o.root])"),
              "[('A', ['A1', 'A2']), ('A', ['A1', 'A2'])]\n");
}

TEST(ToolboxCopier, ViewerSettingsAreThreeCatalogEntries)
{
    REQUIRE_FIXTURES();
    TInputPtr const pInput = tbxtest::OpenInput(Fixture("annotated.pdf"));
    TInputPtr const pPlain = tbxtest::OpenInput(Fixture("plain.pdf"));
    ASSERT_TRUE(pInput);
    ASSERT_TRUE(pPlain);
    TOutputPtr const pOutput = tbxtest::CreateOutput(Out("viewer.pdf"));
    ASSERT_TRUE(pOutput);
    PDF::CObjectPtr const pSettings = pOutput->CopyViewerSettings(pInput.get());
    ASSERT_TRUE(pSettings->IsDictionary());
    EXPECT_TRUE(pSettings->GetEntry("PageLayout")->NameIs("TwoColumnLeft"));
    EXPECT_TRUE(pSettings->GetEntry("PageMode")->NameIs("UseOutlines"));
    EXPECT_TRUE(pSettings->GetEntry("ViewerPreferences")->GetEntry("Direction")->NameIs("R2L"));
    // The exact size matters: other catalog entries of the input must not slip into the result.
    EXPECT_EQ(pSettings->GetSize(), 3);
    PDF::CObjectPtr const pEmpty = pOutput->CopyViewerSettings(pPlain.get());
    ASSERT_TRUE(pEmpty->IsDictionary());
    // An input without such settings gives an empty dictionary and not null, so the caller can
    // look up entries without a check.
    EXPECT_EQ(pEmpty->GetSize(), 0);
    pOutput->Close();
}

TEST(ToolboxCopier, MetadataLosesProducerAndModificationDate)
{
    REQUIRE_FIXTURES();
    TInputPtr const pInput = tbxtest::OpenInput(Fixture("annotated.pdf"));
    ASSERT_TRUE(pInput);
    TOutputPtr const pOutput = tbxtest::CreateOutput(Out("metadata.pdf"));
    ASSERT_TRUE(pOutput);
    PDF::CMetadata* const pSource = pInput->PDF::CDocument::GetMetadata();
    ASSERT_NE(pSource, nullptr);
    // Title and producer are set on the source first, so both are certain to exist before the
    // copy. A producer missing afterwards was then dropped by the copying and was not absent from
    // the start.
    pSource->SetTitle(vorlex_test::U(u"Titel").data(), PDF::CMetadata::eSetXmp);
    pSource->SetProducer(vorlex_test::U(u"Maker").data(), PDF::CMetadata::eSetXmp);
    RUV::CObjectPtr<PDF::CMetadata> const pCopy = pOutput->CopyMetadata(pInput.get(), pSource);
    ASSERT_TRUE(pCopy);
    EXPECT_NE(pCopy->GetXmp(false), nullptr);
    // With a null buffer of size 0 these getters write nothing and only report a length. Above 0
    // means that the title is there, and 0 that there is no producer.
    EXPECT_GT(pCopy->GetTitle(nullptr, 0), 0);
    EXPECT_EQ(pCopy->GetProducer(nullptr, 0), 0);
    PDF::CDate date;
    EXPECT_FALSE(pCopy->GetModDate(date));
    pOutput->Close();
}

TEST(ToolboxCopier, ColourSpacesArriveAsSpacesOfTheOutput)
{
    REQUIRE_FIXTURES();
    TInputPtr const pInput = tbxtest::OpenInput(Fixture("annotated.pdf"));
    ASSERT_TRUE(pInput);
    TOutputPtr const pOutput = tbxtest::CreateOutput(Out("colourspace.pdf"));
    ASSERT_TRUE(pOutput);
    PDF::CObjectPtr const pWhite(new PDF::CArrayObject());
    // The white point is the entry that a CalRGB dictionary cannot do without, so these three
    // numbers make the smallest usable parameter set.
    for (double d : {0.9505, 1.0, 1.089})
        pWhite->Add(PDF::CObjectPtr(new PDF::CRealObject(d)));
    PDF::CObjectPtr const pParams(new PDF::CDictionaryObject());
    pParams->AddEntry("WhitePoint", pWhite);
    PDF::CObjectPtr const pArray(new PDF::CArrayObject());
    pArray->Add(PDF::CObjectPtr(new PDF::CNameObject("CalRGB")));
    pArray->Add(pParams);
    // The space is created against the input, so the copy has a document border to cross. The
    // array is built by hand and does not depend on what the fixture contains.
    RUV::CObjectPtr<PDF::CColorSpace> const pSource(PDF::CColorSpace::Create(pInput.get(), pArray));
    ASSERT_TRUE(pSource);
    RUV::CObjectPtr<PDF::CColorSpace> const pCopy(pOutput->CopyColorSpace(pInput.get(), pSource.get()));
    ASSERT_TRUE(pCopy);
    PDF::CObjectPtr const pObject = pCopy->GetObject();
    ASSERT_TRUE(pObject->IsArray());
    // The copy must be described by an array of its own. Handing on the input's array would tie
    // the output to an object of another document.
    EXPECT_NE(pObject.get(), pArray.get());
    EXPECT_TRUE(pObject->GetAt(0)->NameIs("CalRGB"));
    // No colour space in, none out: null is passed through and is not an error.
    EXPECT_EQ(pOutput->CopyColorSpace(pInput.get(), nullptr), nullptr);
    pOutput->Close();
}

TEST(ToolboxCopier, ContentElementCopiersArePerInput)
{
    REQUIRE_FIXTURES();
    TInputPtr const pFirst = tbxtest::OpenInput(Fixture("annotated.pdf"));
    TInputPtr const pSecond = tbxtest::OpenInput(Fixture("plain.pdf"));
    ASSERT_TRUE(pFirst);
    ASSERT_TRUE(pSecond);
    TOutputPtr const pOutput = tbxtest::CreateOutput(Out("elements.pdf"));
    ASSERT_TRUE(pOutput);
    RUV::CObjectPtr<PDF::Edit::CElement> pNone;
    // Null elements suffice, because the test looks at the number of copiers and not at any copied
    // content. Even a call with nothing to copy sets up the copier for its input.
    pOutput->CopyContentElement(pFirst.get(), pNone);
    pOutput->CopyContentElement(pFirst.get(), pNone);
    // Two calls with the same input leave one copier, so the second call has reused the first
    // one's.
    EXPECT_EQ(pOutput->GetElementCopierCount(), 1);
    pOutput->CopyGroupElementWithoutContent(pSecond.get(), RUV::CObjectPtr<PDF::Edit::CGroupElement>());
    // Another input brings a second copier, this time by way of the group call. The count covers
    // both kinds of call, so it reads 2 and not 1.
    EXPECT_EQ(pOutput->GetElementCopierCount(), 2);
    pOutput->Close();
}

} // namespace
