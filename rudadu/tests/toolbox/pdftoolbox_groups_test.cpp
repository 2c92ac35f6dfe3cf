// Toolbox groups: one content stream closes a group; bounding box through the form matrix;
// isolation and knockout read back with pikepdf; the painting rules of interactive content
// through the groups painted into groups; annotation appearances; held annotations; and
// a group painted on a page rendering (pdftoppm) as the same content drawn directly.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfserializer.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "toolbox/pdftoolbox_painttestutil.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

using TOutputPtr = RUV::CObjectPtr<PDF::TBX::COutputDocument>;
using TGroupPtr = RUV::CObjectPtr<PDF::TBX::CGroup>;
using TPagePtr = RUV::CObjectPtr<PDF::TBX::CPage>;

// The folder is made on the first call and kept for the whole run, so the tests share it. File
// names therefore have to differ between tests, or one output would overwrite another.
std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("toolbox-groups");
    return dir + "/" + name;
}

bool HavePike()
{
    // The import is tried once per run and the answer kept. The word ok is printed only if the
    // import succeeds, and rfind with position 0 is a prefix test, so the newline after it does
    // not matter.
    static bool const bHave = RunCommand(vorlex_test::Python() + " -c 'import pikepdf' 2>/dev/null && echo ok")
                                  .rfind("ok", 0) == 0;
    return bHave;
}

// Runs the python code with pdf opened (pikepdf) on the file; its standard output.
std::string Pike(std::string const& path, std::string const& code)
{
    std::string const script = vorlex_test::NewScratchFolder("toolbox-groups-pike") + "/q.py";
    // The caller's code is appended at the top level of the script, so it has to start in column
    // 0. The helper obj looks objects up by number with generation 0.
    vorlex_test::WriteFile(script, "import sys, pikepdf\n"
                                   "pdf = pikepdf.open(sys.argv[1])\n"
                                   "def obj(n):\n"
                                   "    return pdf.get_object((n, 0))\n" +
                                       code);
    // Standard error is merged into the result, so a Python traceback ends up in the compared text
    // and fails the test with its cause shown.
    return RunCommand(vorlex_test::Python() + " " + ShellQuote(script) + " " + ShellQuote(path) + " 2>&1");
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> Bytes(std::string const& text)
{
    // The stream is built on the caller's text by pointer and length. In calls such as
    // AddContentStream(Bytes("...").get(), false) both the temporary string and the returned
    // pointer live until the end of the full expression, which covers the call.
    return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(
        new RUV::CMemoryStream(text.data(), static_cast<unsigned long>(text.size())));
}

// An output document written to a file of the scratch folder when it is closed.
class COutput {
public:
    // A constructor cannot return failure, so the result of Create is kept in m_bCreated and tests
    // assert IsCreated before they use the document. The tests here leave bDefer at false.
    explicit COutput(std::string const& name, bool bDefer = false)
        : m_path(Out(name)), m_pPlug(new RUV::CErrorContextPlug(nullptr)),
          m_pOutput(new PDF::TBX::COutputDocument(m_pPlug.get(), bDefer))
    {
        PDF::CByteStreamPtr const pStream(new RUV::CFileStream(m_path.c_str(), RUV::CFileStream::eWrite));
        PDF::CTextString const none;
        m_bCreated = m_pOutput->PDF::CDocument::Create(pStream, none, none, -1, 128, nullptr, nullptr,
                                                       PDF::CString::Null, false);
    }

    bool IsCreated() const { return m_bCreated; }
    PDF::TBX::COutputDocument* operator->() const { return m_pOutput.get(); }
    PDF::TBX::COutputDocument* get() const { return m_pOutput.get(); }
    std::string const& Path() const { return m_path; }

    // With bTransparency false the group gets attributes shared with other such groups, see
    // DelayedGroupsShareTheirAttributes. With bAllow false it takes no further paintings once it
    // holds interactive content, see InteractiveContentThroughNestedGroups.
    TGroupPtr Group(PDF::CRect const& bbox, bool bTransparency = true, bool bAllow = true)
    {
        return TGroupPtr(m_pOutput->CreateGroup(bbox, bTransparency, bAllow));
    }
    // A closed group with the content.
    TGroupPtr Closed(std::string const& content = "0 0 1 rg 0 0 10 10 re f\n", bool bAllow = true)
    {
        TGroupPtr const pGroup = Group(PDF::CRect(0, 0, 100, 100), true, bAllow);
        // A failed creation is passed on as a null pointer, so the caller's ASSERT_TRUE reports it
        // instead of the test crashing here. Adding the content is what closes the group and makes
        // it paintable.
        if (pGroup)
            pGroup->AddContentStream(Bytes(content).get(), false);
        return pGroup;
    }
    // A page appended to the page tree.
    TPagePtr Page(double dWidth = 300, double dHeight = 200)
    {
        // Pages count in the order of these calls, which the rendering test relies on when it
        // works out page numbers. The default box of 300 by 200 points gives 300 by 200 pixels at
        // 72 dpi.
        TPagePtr const pPage(m_pOutput->CreatePage(PDF::CRect(0, 0, dWidth, dHeight)));
        if (pPage && pPage->GetPage())
            pPage->GetPage()->Finalize();
        return pPage;
    }
    // Tests call this before Check, Pike or Render, because those open the file by its path and
    // need it complete.
    bool Close() { return m_pOutput->Close(); }

private:
    std::string m_path;
    // Has to stay declared before m_pOutput. Members are built in declaration order and the
    // document is constructed from this pointer; destruction runs the other way, so the plug is
    // released after the document pointer.
    RUV::CObjectPtr<RUV::CErrorContextPlug> m_pPlug;
    TOutputPtr m_pOutput;
    bool m_bCreated = false;
};

// Gives "ok" or the full qpdf output, so a failing EXPECT_EQ prints the complaint itself. qpdf
// also exits with a nonzero status for mere warnings, so a file with warnings fails too.
std::string Check(std::string const& path)
{
    int status = 0;
    std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    return status == 0 ? "ok" : out;
}

// --- Open and closed groups -------------------------------------------------------------

TEST(ToolboxGroups, OneContentStreamClosesTheGroup)
{
    COutput output("closes.pdf");
    ASSERT_TRUE(output.IsCreated());
    TGroupPtr const pGroup = output.Group(PDF::CRect(0, 0, 50, 40));
    ASSERT_TRUE(pGroup);
    EXPECT_TRUE(pGroup->IsOpen());
    EXPECT_TRUE(pGroup->CanAddContentStream(false));
    // While the group is open, repeated calls give the same dictionary object, so entries added
    // through one pointer are seen through the other. After closing, the same call returns null.
    PDF::CObjectPtr const pResources = pGroup->CreateResources();
    ASSERT_TRUE(pResources->IsDictionary());
    EXPECT_EQ(pGroup->CreateResources().get(), pResources.get());

    std::string const content = "1 0 0 rg 5 5 20 10 re f\n";
    EXPECT_TRUE(pGroup->AddContentStream(Bytes(content).get(), false));
    EXPECT_FALSE(pGroup->IsOpen());
    EXPECT_EQ(pGroup->GetContentState(), PDF::TBX::CContent::eContentClosed);
    EXPECT_FALSE(pGroup->CanAddContentStream(false));
    // A second stream, a new box and new resources are refused once closed.
    EXPECT_FALSE(pGroup->AddContentStream(Bytes("0 g 0 0 1 1 re f\n").get(), true));
    EXPECT_FALSE(pGroup->SetBBox(PDF::CRect(0, 0, 1, 1)));
    EXPECT_FALSE(pGroup->CreateResources());

    // The object number is the link between the group in memory and the form in the written file,
    // so it is taken while the group and its document are still open.
    int const nForm = pGroup->GetGroupObject()->GetObjNumber();
    ASSERT_TRUE(output.Close());
    EXPECT_EQ(Check(output.Path()), "ok");
    // GTEST_SKIP leaves the test at once. Standing after Close and Check, it drops just the
    // read-back, and the assertions above have already run.
    if (!HavePike())
        GTEST_SKIP() << "python3-pikepdf is not installed";
    // read_bytes undoes the Flate filter, so the text must equal what was added. The content ends
    // in a newline and print adds one more, hence the extra newline expected. The False at the end
    // of the first line says that the form is written without a Type entry.
    EXPECT_EQ(Pike(output.Path(), "f = obj(" + std::to_string(nForm) +
                                      ")\n"
                                      "print(f.Subtype, [float(v) for v in f.BBox], f.Filter,\n"
                                      "      isinstance(f.Resources, pikepdf.Dictionary), '/Type' in f)\n"
                                      "print(f.read_bytes().decode())\n"),
              "/Form [0.0, 0.0, 50.0, 40.0] /FlateDecode True False\n" + content + "\n");
}

TEST(ToolboxGroups, NullContentIsAnEmptyStream)
{
    COutput output("empty.pdf");
    ASSERT_TRUE(output.IsCreated());
    TGroupPtr const pGroup = output.Group(PDF::CRect(0, 0, 10, 10));
    ASSERT_TRUE(pGroup);
    // A null stream is accepted as content of length zero and closes the group like any other
    // stream. It is not treated as a failure.
    EXPECT_TRUE(pGroup->AddContentStream(nullptr, false));
    EXPECT_FALSE(pGroup->IsOpen());
    ASSERT_TRUE(output.Close());
    EXPECT_EQ(Check(output.Path()), "ok");
}

// --- Bounding box and matrix --------------------------------------------------------------

TEST(ToolboxGroups, BoundingBoxThroughTheFormMatrix)
{
    struct SCase {
        char const* szName;
        PDF::CTransformMatrix matrix;  // the form's Matrix (identity: none written)
        PDF::CRect set;                // given to SetBBox (as given, not normalised)
        RUV::CRect written;            // BBox as written
        RUV::CRect got;                // GetBBox afterwards
    };
    // The order is left, bottom, right, top, so bottom 80 lies above top 20. The expected boxes
    // below have these corners in ascending order, with bottom 20 and top 80.
    RUV::CRect const upsideDown(10, 80, 60, 20);
    // SetBBox takes the box as seen after the form matrix and writes the one that maps onto it.
    // For the scale by 2 and 4, x 10 to 60 becomes 5 to 30 and y 20 to 80 becomes 5 to 20. The
    // turned matrix sends a point to (100 - y, x), so form x runs over 20 to 80 and form y from
    // 100 - 60 = 40 to 100 - 10 = 90.
    SCase const cases[] = {
        {"identity", PDF::CTransformMatrix(), PDF::CRect(), RUV::CRect(10, 20, 60, 80), RUV::CRect(10, 20, 60, 80)},
        {"scaled", PDF::CTransformMatrix(2, 0, 0, 4, 0, 0), PDF::CRect(), RUV::CRect(5, 5, 30, 20),
         RUV::CRect(10, 20, 60, 80)},
        {"turned", PDF::CTransformMatrix(0, 1, -1, 0, 100, 0), PDF::CRect(), RUV::CRect(20, 40, 80, 90),
         RUV::CRect(10, 20, 60, 80)},
    };
    COutput output("bbox.pdf");
    ASSERT_TRUE(output.IsCreated());
    for (SCase const& c : cases) {
        TGroupPtr const pGroup = output.Group(PDF::CRect(0, 0, 1, 1));
        ASSERT_TRUE(pGroup) << c.szName;
        PDF::CObjectPtr const pForm = pGroup->GetGroupObject();
        // The identity case leaves the entry out, so it also tests that a form without Matrix is
        // read as having the identity.
        if (!c.matrix.IsIdentity())
            pForm->AddEntry("Matrix", static_cast<PDF::CObjectPtr>(c.matrix));
        // Filled with nines, which match none of the expected matrices, so a call that left its
        // output parameter untouched would be noticed.
        PDF::CTransformMatrix lToR(9, 9, 9, 9, 9, 9);
        pGroup->GetLtoRTransform(lToR);
        EXPECT_TRUE(lToR == c.matrix) << c.szName;

        PDF::CRect set;
        set = upsideDown;
        EXPECT_TRUE(pGroup->SetBBox(set)) << c.szName;
        PDF::CObjectPtr const pBox = pForm->GetEntry("BBox");
        ASSERT_EQ(pBox->GetSize(), 4) << c.szName;
        // Read straight from the array in the form's dictionary, since GetBBox applies the matrix
        // and would hide an error that SetBBox makes in the same way.
        RUV::CRect const written(pBox->GetAt(0)->GetRealValue(), pBox->GetAt(1)->GetRealValue(),
                                 pBox->GetAt(2)->GetRealValue(), pBox->GetAt(3)->GetRealValue());
        EXPECT_TRUE(written == c.written) << c.szName << ": " << written.left << " " << written.bottom << " "
                                          << written.right << " " << written.top;
        PDF::CRect got;
        // GetBBox maps the written box forward again. In the scaled case 5 5 30 20 times 2 and 4
        // gives 10 20 60 80, the box asked for with its corners in order.
        pGroup->GetBBox(got);
        EXPECT_TRUE(static_cast<RUV::CRect const&>(got) == c.got) << c.szName;
        pGroup->AddContentStream(Bytes("").get(), false);
    }
    // A singular matrix maps no box onto the one asked for.
    TGroupPtr const pFlat = output.Group(PDF::CRect(0, 0, 1, 1));
    ASSERT_TRUE(pFlat);
    // This matrix sends y to 0 for all points, so its determinant is 0 and it has no inverse. No
    // form box could come out 5 units high, and SetBBox returns false.
    pFlat->GetGroupObject()->AddEntry("Matrix", static_cast<PDF::CObjectPtr>(PDF::CTransformMatrix(1, 0, 0, 0, 0, 0)));
    EXPECT_FALSE(pFlat->SetBBox(PDF::CRect(0, 0, 5, 5)));
    pFlat->AddContentStream(Bytes("").get(), false);
    ASSERT_TRUE(output.Close());
    EXPECT_EQ(Check(output.Path()), "ok");
}

// --- Isolation and knockout -------------------------------------------------------------

TEST(ToolboxGroups, IsolationAndKnockoutReadBack)
{
    if (!HavePike())
        GTEST_SKIP() << "python3-pikepdf is not installed";
    COutput output("isolated.pdf");
    ASSERT_TRUE(output.IsCreated());
    TGroupPtr const pBoth = output.Group(PDF::CRect(0, 0, 10, 10));
    TGroupPtr const pCleared = output.Group(PDF::CRect(0, 0, 10, 10));
    TGroupPtr const pNoGroup = output.Group(PDF::CRect(0, 0, 10, 10));
    ASSERT_TRUE(pBoth && pCleared && pNoGroup);
    // A new transparency group starts out neither isolated nor knockout, so the values read back
    // later come from the setters.
    EXPECT_FALSE(pBoth->IsIsolated());
    EXPECT_FALSE(pBoth->IsKnockOut());
    EXPECT_TRUE(pBoth->SetIsolated(true));
    EXPECT_TRUE(pBoth->SetKnockOut(true));
    EXPECT_TRUE(pBoth->IsIsolated());
    EXPECT_TRUE(pBoth->IsKnockOut());
    // False removes the entry rather than writing false.
    EXPECT_TRUE(pCleared->SetIsolated(true));
    // Both flags are set before they are cleared, so that there is an entry for the clearing calls
    // to remove.
    EXPECT_TRUE(pCleared->SetKnockOut(true));
    EXPECT_TRUE(pCleared->SetIsolated(false));
    EXPECT_TRUE(pCleared->SetKnockOut(false));
    EXPECT_FALSE(pCleared->IsIsolated());
    // Without group attributes there is nothing to set.
    pNoGroup->GetGroupObject()->DeleteEntry("Group");
    EXPECT_FALSE(pNoGroup->SetIsolated(true));
    EXPECT_FALSE(pNoGroup->SetKnockOut(true));
    EXPECT_FALSE(pNoGroup->IsIsolated());

    // Filled in the order both, cleared, none, which is the order of the three lines expected from
    // the script.
    std::vector<int> numbers;
    for (TGroupPtr const& p : {pBoth, pCleared, pNoGroup}) {
        p->AddContentStream(Bytes("0 g 0 0 5 5 re f\n").get(), false);
        numbers.push_back(p->GetGroupObject()->GetObjNumber());
    }
    ASSERT_TRUE(output.Close());
    EXPECT_EQ(Check(output.Path()), "ok");
    std::string code = "for n in (" + std::to_string(numbers[0]) + ", " + std::to_string(numbers[1]) + ", " +
                       std::to_string(numbers[2]) + "):\n";
    // A missing key prints as None and a stored false would print as False, so the second expected
    // line tells a removed entry from one written as false. The dash stands for the form whose
    // Group entry was deleted.
    code += "    g = obj(n).get('/Group')\n"
            "    print('-' if g is None else '%s %s %s' % (g.get('/S'), g.get('/I'), g.get('/K')))\n";
    EXPECT_EQ(Pike(output.Path(), code), "/Transparency True True\n/Transparency None None\n-\n");
}

TEST(ToolboxGroups, PaintedGroupsKeepTheirIsolationAndKnockout)
{
    COutput output("frozen.pdf");
    ASSERT_TRUE(output.IsCreated());
    TGroupPtr const pHost = output.Group(PDF::CRect(0, 0, 100, 100));
    TGroupPtr const pGroup = output.Closed();
    ASSERT_TRUE(pHost && pGroup);
    ASSERT_TRUE(pHost->CanPaintGroup(*pGroup));
    // PaintedGroup records the painting in the host and marks the group as painted. It comes after
    // CanPaintGroup, which answers the question without recording anything.
    pHost->PaintedGroup(*pGroup, PDF::CTransformMatrix());
    EXPECT_TRUE(pGroup->IsPainted());
    EXPECT_FALSE(pGroup->SetIsolated(true));
    // Even a call that asks for the value already in force is refused once the group has been
    // painted, so a false result does not mean that the flag differs.
    EXPECT_FALSE(pGroup->SetKnockOut(false));
    EXPECT_FALSE(pGroup->IsIsolated());
    pHost->AddContentStream(Bytes("").get(), false);
    ASSERT_TRUE(output.Close());
}

TEST(ToolboxGroups, DelayedGroupsShareTheirAttributes)
{
    COutput output("delayed.pdf");
    ASSERT_TRUE(output.IsCreated());
    TGroupPtr const pA = output.Group(PDF::CRect(0, 0, 10, 10), false);
    TGroupPtr const pB = output.Group(PDF::CRect(0, 0, 10, 10), false);
    ASSERT_TRUE(pA && pB);
    // The Group entry exists although no transparency was asked for at creation.
    PDF::CObjectPtr const pShared = pA->GetGroupObject()->GetEntry("Group");
    ASSERT_TRUE(pShared->IsDictionary());
    EXPECT_EQ(pShared->GetObjNumber(), pB->GetGroupObject()->GetEntry("Group")->GetObjNumber());
    // The flag goes into the shared dictionary, so both groups read it.
    EXPECT_TRUE(pA->SetKnockOut(true));
    EXPECT_TRUE(pB->IsKnockOut());
    // Cleared through the other group than the one that set it, which shows that the removal is
    // shared as well as the setting.
    EXPECT_TRUE(pB->SetKnockOut(false));
    EXPECT_FALSE(pA->IsKnockOut());
    EXPECT_TRUE(pB->SetIsolated(true));
    pA->AddContentStream(Bytes("").get(), false);
    pB->AddContentStream(Bytes("").get(), false);
    int const nA = pA->GetGroupObject()->GetObjNumber();
    int const nB = pB->GetGroupObject()->GetObjNumber();
    ASSERT_TRUE(output.Close());
    EXPECT_EQ(Check(output.Path()), "ok");
    if (!HavePike())
        GTEST_SKIP() << "python3-pikepdf is not installed";
    EXPECT_EQ(Pike(output.Path(), "a = obj(" + std::to_string(nA) + ").Group\nb = obj(" + std::to_string(nB) +
                                      ").Group\nprint(a.objgen == b.objgen, a.is_indirect, a.get('/I'), "
                                      "a.get('/K'))\n"),
              "True True True None\n");
}

// --- Painting rules ---------------------------------------------------------------------

TEST(ToolboxGroups, InteractiveContentIsPaintedOnce)
{
    COutput output("rules.pdf");
    ASSERT_TRUE(output.IsCreated());
    PDF::CObjectPtr const pAnnot = output->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pAnnot->AddEntry("Subtype", PDF::CObjectPtr(new PDF::CNameObject("Square")));

    TGroupPtr const pHostA = output.Group(PDF::CRect(0, 0, 100, 100));
    TGroupPtr const pHostB = output.Group(PDF::CRect(0, 0, 100, 100));
    TGroupPtr const pOpen = output.Group(PDF::CRect(0, 0, 100, 100));
    TGroupPtr const pPlain = output.Closed();
    TGroupPtr const pInteractive = output.Closed();
    ASSERT_TRUE(pHostA && pHostB && pOpen && pPlain && pInteractive);
    // One annotation in the group's list is enough to make it interactive. The plain group has the
    // same content stream, so the annotation is the sole difference between the two.
    pInteractive->AddAnnot(pAnnot, true);
    EXPECT_TRUE(pInteractive->HasInteractiveContent());
    EXPECT_FALSE(pPlain->HasInteractiveContent());

    // An open group has no content to paint yet.
    EXPECT_FALSE(pHostA->CanPaintGroup(*pOpen));
    // A group never paints itself.
    EXPECT_FALSE(pPlain->CanPaintGroup(*pPlain));
    // Without interactive content a group is painted any number of times.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pHostA->CanPaintGroup(*pPlain)) << i;
        // The x offset is the loop counter, so the records can be told apart and the one at index
        // 2 must carry offset 2.
        pHostA->PaintedGroup(*pPlain, PDF::CTransformMatrix(1, 0, 0, 1, i, 0));
    }
    // There is one record per painting, not per painted group: three paintings of the same group
    // give three entries, in the order painted.
    EXPECT_EQ(pHostA->GetPaintedGroups().size(), 3u);
    EXPECT_TRUE(pHostA->GetPaintedGroups()[2]->m_matrix == PDF::CTransformMatrix(1, 0, 0, 1, 2, 0));
    EXPECT_FALSE(pHostA->HasInteractiveContent());
    // With it, once.
    ASSERT_TRUE(pHostA->CanPaintGroup(*pInteractive));
    pHostA->PaintedGroup(*pInteractive, PDF::CTransformMatrix());
    EXPECT_FALSE(pHostA->CanPaintGroup(*pInteractive));
    // The refusal holds for a host that has not painted the group before, so the limit belongs to
    // the painted group and not to the pair of host and group.
    EXPECT_FALSE(pHostB->CanPaintGroup(*pInteractive));
    EXPECT_TRUE(pHostB->CanPaintGroup(*pPlain));
    // The painted group's interactive content is the host's now.
    EXPECT_TRUE(pHostA->HasInteractiveContent());
    // The host's own list stays empty. HasInteractiveContent also answers true for content that
    // came in through painted groups, so code that walks GetAnnots alone does not see all of it.
    EXPECT_TRUE(pHostA->GetAnnots().empty());
    // Pages follow the same rule.
    TPagePtr const pPage = output.Page();
    ASSERT_TRUE(pPage);
    EXPECT_FALSE(pPage->CanPaintGroup(*pInteractive));
    EXPECT_FALSE(pPage->CanPaintGroup(*pOpen));
    EXPECT_TRUE(pPage->CanPaintGroup(*pPlain));

    for (TGroupPtr const& p : {pHostA, pHostB, pOpen})
        p->AddContentStream(Bytes("").get(), false);
    ASSERT_TRUE(output.Close());
}

TEST(ToolboxGroups, InteractiveContentThroughNestedGroups)
{
    COutput output("nested.pdf");
    ASSERT_TRUE(output.IsCreated());
    PDF::CObjectPtr const pElem(new PDF::CDictionaryObject());
    // inner holds a structure element; middle paints inner; outer paints middle.
    TGroupPtr const pInner = output.Closed();
    TGroupPtr const pMiddle = output.Group(PDF::CRect(0, 0, 100, 100));
    TGroupPtr const pOuter = output.Group(PDF::CRect(0, 0, 100, 100), true, false);
    ASSERT_TRUE(pInner && pMiddle && pOuter);
    // The list is handed out by reference, and an element pushed into it counts as interactive
    // content just as an annotation does.
    pInner->GetStructElems().push_back(pElem);
    ASSERT_TRUE(pMiddle->CanPaintGroup(*pInner));
    pMiddle->PaintedGroup(*pInner, PDF::CTransformMatrix());
    EXPECT_TRUE(pMiddle->HasInteractiveContent());
    // The middle group has to be closed before the outer one can paint it. Its painting of the
    // inner group is already recorded by then.
    pMiddle->AddContentStream(Bytes("").get(), false);
    EXPECT_FALSE(pOuter->HasInteractiveContent());
    // Allowed although the outer group was created with bAllow false and the middle one has
    // interactive content, because the outer group holds none itself yet. The flag takes effect
    // after this painting, when the outer group has become interactive.
    ASSERT_TRUE(pOuter->CanPaintGroup(*pMiddle));
    pOuter->PaintedGroup(*pMiddle, PDF::CTransformMatrix());
    EXPECT_TRUE(pOuter->HasInteractiveContent());
    // A group that refuses painting with interactive content paints nothing more, not
    // even a group without any.
    TGroupPtr const pPlain = output.Closed();
    ASSERT_TRUE(pPlain);
    EXPECT_FALSE(pOuter->CanPaintGroup(*pPlain));
    // An appearance cannot carry interactive content.
    RUV::CObjectPtr<PDF::CAnnotation> const pSquare(PDF::CAnnotation::Create("Square"));
    ASSERT_TRUE(pSquare);
    EXPECT_FALSE(pMiddle->SetAsAnnotationAppearance(*pSquare, RUV::CTransformMatrix()));
    // The refused call leaves the annotation as it was, without a normal appearance.
    EXPECT_FALSE(pSquare->GetAppearance(PDF::CAnnotation::eAppearanceNormal, nullptr));
    pOuter->AddContentStream(Bytes("").get(), false);
    ASSERT_TRUE(output.Close());
}

TEST(ToolboxGroups, NoGroupIsPaintedIntoItself)
{
    COutput output("cycle.pdf");
    ASSERT_TRUE(output.IsCreated());
    TGroupPtr const pA = output.Closed();
    TGroupPtr const pB = output.Closed();
    ASSERT_TRUE(pA && pB);
    // Direct calls past the rules: B holds A, so A cannot hold B, nor itself.
    pB->PaintedGroup(*pA, PDF::CTransformMatrix());
    // B already records A, so adding B to A would close a loop and a walk through the painted
    // groups would not end. PaintedGroup returns nothing; the refusal shows in A's list staying
    // empty.
    pA->PaintedGroup(*pB, PDF::CTransformMatrix());
    pA->PaintedGroup(*pA, PDF::CTransformMatrix());
    // The first painting was recorded although B was closed at the time, so calling PaintedGroup
    // directly does not enforce that the host is open.
    EXPECT_EQ(pB->GetPaintedGroups().size(), 1u);
    EXPECT_TRUE(pA->GetPaintedGroups().empty());
    EXPECT_FALSE(pA->CanPaintGroup(*pA));
    ASSERT_TRUE(output.Close());
}

TEST(ToolboxGroups, GroupsOfAnotherDocumentAreNotPainted)
{
    COutput one("one.pdf");
    COutput two("two.pdf");
    ASSERT_TRUE(one.IsCreated() && two.IsCreated());
    TGroupPtr const pHost = one.Group(PDF::CRect(0, 0, 100, 100));
    TGroupPtr const pForeign = two.Closed();
    ASSERT_TRUE(pHost && pForeign);
    // The foreign group is closed and has no interactive content and the host is open, so the
    // differing document is what makes the answer false.
    EXPECT_FALSE(pHost->CanPaintGroup(*pForeign));
    pHost->AddContentStream(Bytes("").get(), false);
    ASSERT_TRUE(one.Close());
    ASSERT_TRUE(two.Close());
}

// --- Records ----------------------------------------------------------------------------

TEST(ToolboxGroups, AnnotationsAreHeldLockedAndOncePerUniqueAsk)
{
    COutput output("annots.pdf");
    ASSERT_TRUE(output.IsCreated());
    TGroupPtr const pGroup = output.Closed();
    ASSERT_TRUE(pGroup);
    PDF::CObjectPtr const pAnnot = output->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pAnnot->AddEntry("Subtype", PDF::CObjectPtr(new PDF::CNameObject("Text")));
    EXPECT_FALSE(pAnnot->IsLocked());
    // Adding an annotation locks its object. The second argument asks for uniqueness: with true a
    // second call for the same object adds nothing, with false it is listed again. A null pointer
    // is ignored either way.
    pGroup->AddAnnot(pAnnot, true);
    EXPECT_TRUE(pAnnot->IsLocked());
    pGroup->AddAnnot(pAnnot, true);
    EXPECT_EQ(pGroup->GetAnnots().size(), 1u);
    pGroup->AddAnnot(pAnnot, false);
    EXPECT_EQ(pGroup->GetAnnots().size(), 2u);
    pGroup->AddAnnot(PDF::CObjectPtr(), false);
    EXPECT_EQ(pGroup->GetAnnots().size(), 2u);

    PDF::CObjectPtr const pXObject = output->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    // The record keeps the object together with the matrix it was placed with, and does not mix
    // with the annotation list.
    pGroup->AddXObject(pXObject, PDF::CTransformMatrix(1, 0, 0, 1, 5, 6));
    ASSERT_EQ(pGroup->GetXObjects().size(), 1u);
    EXPECT_EQ(pGroup->GetXObjects()[0]->m_xobject.get(), pXObject.get());
    EXPECT_TRUE(pGroup->GetXObjects()[0]->m_matrix == PDF::CTransformMatrix(1, 0, 0, 1, 5, 6));
    // The annotation is in the list twice, so this loop unlocks the same object twice, once per
    // entry, before the entries are dropped.
    for (PDF::CObjectPtr const& p : pGroup->GetAnnots())
        p->Unlock();
    pGroup->GetAnnots().clear();
    ASSERT_TRUE(output.Close());
}

TEST(ToolboxGroups, EqualityByFormObject)
{
    COutput output("equals.pdf");
    ASSERT_TRUE(output.IsCreated());
    TGroupPtr const pA = output.Closed();
    TGroupPtr const pB = output.Closed();
    ASSERT_TRUE(pA && pB);
    RUV::CObjectPtr<PDFDOC::CForm> const pForm(new PDFDOC::CForm(pA->GetGroupObject(), output.get()));
    // A second group object built by hand around the same form object. It shares no C++ identity
    // with pA, so a comparison of group pointers would call the two different.
    TGroupPtr const pSame(new PDF::TBX::CGroup(pForm, PDF::TBX::CContent::eContentClosed, -1, -1, true));
    // Equals is overloaded for content and page pointers. The pointers are cast to the base type
    // to choose the overload, which matters most for the null cases, where a bare nullptr would
    // not say which one is meant.
    PDF::TBX::CContent const* const pContentA = pA.get();
    EXPECT_TRUE(pContentA->Equals(static_cast<PDF::TBX::CContent const*>(pSame.get())));
    EXPECT_TRUE(pSame->Equals(pContentA));
    EXPECT_FALSE(pContentA->Equals(static_cast<PDF::TBX::CContent const*>(pB.get())));
    EXPECT_FALSE(pContentA->Equals(static_cast<PDF::TBX::CContent const*>(nullptr)));
    EXPECT_FALSE(pContentA->Equals(static_cast<PDF::TBX::CPage const*>(nullptr)));
    TPagePtr const pPage = output.Page();
    if (pPage) {
        // A group and a page are never equal, and both directions are tested because each side
        // runs its own comparison.
        EXPECT_FALSE(pContentA->Equals(static_cast<PDF::TBX::CContent const*>(pPage.get())));
        EXPECT_FALSE(static_cast<PDF::TBX::CContent const*>(pPage.get())->Equals(pContentA));
    }
    ASSERT_TRUE(output.Close());
}

// --- Annotation appearances -------------------------------------------------------------

TEST(ToolboxGroups, AnnotationAppearanceTakesTheMatrixBeforeTheFormsOwn)
{
    COutput output("appearance.pdf");
    ASSERT_TRUE(output.IsCreated());
    // The same annotation serves all the groups below. A successful call replaces the normal
    // appearance set by the one before, which the GetAppearance checks confirm.
    RUV::CObjectPtr<PDF::CAnnotation> const pSquare(PDF::CAnnotation::Create("Square"));
    ASSERT_TRUE(pSquare);

    // The identity on a form without Matrix writes none.
    TGroupPtr const pPlain = output.Closed();
    ASSERT_TRUE(pPlain);
    EXPECT_TRUE(pPlain->SetAsAnnotationAppearance(*pSquare, RUV::CTransformMatrix()));
    EXPECT_FALSE(pPlain->GetGroupObject()->GetEntry("Matrix"));
    EXPECT_EQ(pSquare->GetAppearance(PDF::CAnnotation::eAppearanceNormal, nullptr).get(),
              pPlain->GetGroupObject().get());
    // Becoming an appearance counts as being painted, so isolation and knockout are frozen from
    // here on, just as after PaintedGroup.
    EXPECT_TRUE(pPlain->IsPainted());
    EXPECT_FALSE(pPlain->SetIsolated(true));

    // A translation given, a scale on the form: the point moves first, then scales.
    TGroupPtr const pScaled = output.Group(PDF::CRect(0, 0, 10, 10));
    ASSERT_TRUE(pScaled);
    pScaled->GetGroupObject()->AddEntry("Matrix",
                                        static_cast<PDF::CObjectPtr>(PDF::CTransformMatrix(2, 0, 0, 2, 0, 0)));
    pScaled->AddContentStream(Bytes("0 g 0 0 10 10 re f\n").get(), false);
    // A point (x, y) goes to (x + 3, y + 4) and then to (2x + 6, 2y + 8), which gives the offsets
    // 6 and 8 expected below. The opposite order would leave them at 3 and 4. The call works on a
    // closed group, as the matrix is no part of its content stream.
    EXPECT_TRUE(pScaled->SetAsAnnotationAppearance(*pSquare, RUV::CTransformMatrix(1, 0, 0, 1, 3, 4)));
    PDF::CTransformMatrix const written(pScaled->GetGroupObject()->GetEntry("Matrix"));
    EXPECT_TRUE(written == PDF::CTransformMatrix(2, 0, 0, 2, 6, 8));
    EXPECT_EQ(pSquare->GetAppearance(PDF::CAnnotation::eAppearanceNormal, nullptr).get(),
              pScaled->GetGroupObject().get());

    // A matrix that undoes the form's own leaves none.
    TGroupPtr const pUndone = output.Group(PDF::CRect(0, 0, 10, 10));
    ASSERT_TRUE(pUndone);
    pUndone->GetGroupObject()->AddEntry("Matrix",
                                        static_cast<PDF::CObjectPtr>(PDF::CTransformMatrix(1, 0, 0, 1, 5, 5)));
    pUndone->AddContentStream(Bytes("").get(), false);
    // The offsets add up to 5 - 5 = 0, so the product is the identity, and the existing entry is
    // deleted instead of being rewritten.
    EXPECT_TRUE(pUndone->SetAsAnnotationAppearance(*pSquare, RUV::CTransformMatrix(1, 0, 0, 1, -5, -5)));
    EXPECT_FALSE(pUndone->GetGroupObject()->GetEntry("Matrix"));
    int const nScaled = pScaled->GetGroupObject()->GetObjNumber();
    ASSERT_TRUE(output.Close());
    EXPECT_EQ(Check(output.Path()), "ok");
    if (!HavePike())
        GTEST_SKIP() << "python3-pikepdf is not installed";
    // The matrix written after the form was stored reaches the file.
    EXPECT_EQ(Pike(output.Path(), "print([float(v) for v in obj(" + std::to_string(nScaled) + ").Matrix])\n"),
              "[2.0, 0.0, 0.0, 2.0, 6.0, 8.0]\n");
}

// --- Placement on pages -------------------------------------------------------------------

bool HaveRenderer()
{
    return vorlex_test::HaveTool("pdftoppm");
}

// The ppm bytes of page n at 72 dpi.
std::string Render(std::string const& path, int nPage)
{
    // The folder is meant to hold just this one image. pdftoppm adds the page number to the
    // prefix, padded by the number of pages, so the name is looked up with ls instead of being
    // built here.
    std::string const folder = vorlex_test::NewScratchFolder("toolbox-groups-ppm");
    RunCommand("pdftoppm -r 72 -f " + std::to_string(nPage) + " -l " + std::to_string(nPage) + " " +
               ShellQuote(path) + " " + ShellQuote(folder + "/p") + " 2>&1");
    std::string const out = RunCommand("ls " + ShellQuote(folder));
    std::string const name = out.substr(0, out.find('\n'));
    // An empty listing gives an empty name and an empty result, which the caller tests for, since
    // two failed renderings would otherwise compare as equal.
    return name.empty() ? std::string() : vorlex_test::ReadFile(folder + "/" + name);
}

TEST(ToolboxGroupPlacement, PaintedGroupRendersAsItsContentDrawnDirectly)
{
    if (!HaveRenderer())
        GTEST_SKIP() << "pdftoppm is not installed";
    // Content that stays inside the form's box, and leaves state behind that a painted
    // form cannot leak.
    std::string const content = "0 0 1 rg 10 10 80 40 re f\n1 0 0 RG 4 w 5 5 m 95 55 l S\n"
                                "0 1 0 rg 30 20 m 60 50 l 70 20 l h f\n";
    struct SCase {
        char const* szName;
        PDF::CTransformMatrix matrix;
        PDF::CTransformMatrix form; // the form's own Matrix
    };
    // All three placements keep the 100 by 60 form box inside the 300 by 200 page. The turned one
    // sends x to 1.5x + 20 on the page's y axis and y to 250 - 1.5y on its x axis, so it covers
    // 160 to 250 across and 20 to 170 up.
    SCase const cases[] = {
        {"translated", PDF::CTransformMatrix(1, 0, 0, 1, 100, 70), PDF::CTransformMatrix()},
        {"scaled and turned", PDF::CTransformMatrix(0, 1.5, -1.5, 0, 250, 20), PDF::CTransformMatrix()},
        {"form matrix", PDF::CTransformMatrix(1, 0, 0, 1, 20, 30), PDF::CTransformMatrix(2, 0, 0, 2, 0, 0)},
    };
    COutput output("placed.pdf");
    ASSERT_TRUE(output.IsCreated());
    std::vector<int> nPaintedPages;
    int nPage = 0;
    for (SCase const& c : cases) {
        PDF::CTransformMatrix total = c.form;
        // The form's own matrix acts first and the placement second, the order in which a viewer
        // applies them. In the last case the scale by 2 followed by the move gives 2 0 0 2 20 30;
        // the other order would double the offsets to 40 and 60.
        total.RightMultiply(c.matrix);
        char cm[200];
        PDF::CGenerator::sprintf(cm, "%f %f %f %f %f %f cm\n", total.a, total.b, total.c, total.d, total.e, total.f);
        // The direct page.
        TPagePtr const pDirect = output.Page();
        ASSERT_TRUE(pDirect) << c.szName;
        // The q and Q keep the matrix and colours from outliving the content, as painting a form
        // does by itself.
        ASSERT_TRUE(pDirect->AddContentStream(Bytes(std::string("q\n") + cm + content + "Q\n").get(), false));
        ++nPage;
        // The painted page.
        TPagePtr const pPainted = output.Page();
        // The box clips the painted form but not the direct page. The line of width 4 from 5 5 to
        // 95 55 stays clear of the edges, so the clipping takes nothing away and the two pages can
        // match exactly.
        TGroupPtr const pGroup = output.Group(PDF::CRect(0, 0, 100, 60));
        ASSERT_TRUE(pPainted && pGroup) << c.szName;
        if (!c.form.IsIdentity())
            pGroup->GetGroupObject()->AddEntry("Matrix", static_cast<PDF::CObjectPtr>(c.form));
        ASSERT_TRUE(pGroup->AddContentStream(Bytes(content).get(), false));
        ASSERT_TRUE(tbxtest::PaintGroup(*pPainted, *pGroup, c.matrix)) << c.szName;
        EXPECT_TRUE(pGroup->IsPainted());
        // Direct and painted pages alternate, so the painted ones are 2, 4 and 6, and each has its
        // direct counterpart on the page before it.
        nPaintedPages.push_back(++nPage);
    }
    // The same group painted twice on one page: two invocations of one form.
    TPagePtr const pTwice = output.Page();
    TGroupPtr const pShared = output.Closed("0 0 1 rg 0 0 10 10 re f\n");
    ASSERT_TRUE(pTwice && pShared);
    for (double dX : {10.0, 50.0}) {
        ASSERT_TRUE(tbxtest::PaintGroup(*pTwice, *pShared, PDF::CTransformMatrix(1, 0, 0, 1, dX, 10)));
    }
    // The counter now stands at 7, the page with the two paintings. It is not raised for the page
    // added next, because the script at the end uses it to find this one.
    ++nPage;
    // A closed page takes no content, and a group of another document is not painted.
    TPagePtr const pClosed = output.Page();
    ASSERT_TRUE(pClosed);
    // Closes the page by its state alone, without adding a stream, so the refusal that follows is
    // due to the state and not to earlier content.
    pClosed->SetContentState(PDF::TBX::CContent::eContentClosed);
    EXPECT_FALSE(tbxtest::PaintGroup(*pClosed, *pShared, PDF::CTransformMatrix()));
    COutput other("placed-other.pdf");
    ASSERT_TRUE(other.IsCreated());
    TGroupPtr const pForeign = other.Closed();
    ASSERT_TRUE(pForeign);
    // The shared group was accepted on this same page twice, so the refusal comes from the group
    // belonging to another document.
    EXPECT_FALSE(pTwice->CanPaintGroup(*pForeign));
    ASSERT_TRUE(other.Close());
    ASSERT_TRUE(output.Close());
    EXPECT_EQ(Check(output.Path()), "ok");
    for (size_t i = 0; i < nPaintedPages.size(); ++i) {
        std::string const direct = Render(output.Path(), nPaintedPages[i] - 1);
        std::string const painted = Render(output.Path(), nPaintedPages[i]);
        ASSERT_FALSE(direct.empty()) << cases[i].szName;
        // Compared as a plain condition, so a mismatch prints the case name and not two binary
        // images.
        EXPECT_TRUE(direct == painted) << cases[i].szName;
    }
    if (!HavePike())
        GTEST_SKIP() << "python3-pikepdf is not installed";
    // Python counts pages from 0, hence the minus one. Contents may be a single stream or an array
    // of streams, so both are joined before the search. One XObject resource and two Do operators
    // show that the second painting reused the name of the first.
    EXPECT_EQ(Pike(output.Path(), "import re\n"
                                  "p = pdf.pages[" + std::to_string(nPage - 1) +
                                      "]\n"
                                      "cs = p.Contents if isinstance(p.Contents, pikepdf.Array) else [p.Contents]\n"
                                      "data = b''.join(s.read_bytes() for s in cs)\n"
                                      "print(len(p.Resources.XObject), len(re.findall(rb' Do', data)))\n"),
              "1 2\n");
}

} // namespace
