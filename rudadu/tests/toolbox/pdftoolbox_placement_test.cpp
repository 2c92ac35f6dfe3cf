// Placing a painted group on a page: its annotations join the page's "Annots" in the
// page's geometry (rectangles, anchors of notes and turned stamps, the NoZoom and NoRotate
// rules, appearance matrices, coordinate arrays, default appearances, widget and stamp
// rotations), its structure elements name the page, and groups painted into it follow.
// Read back in memory and, after writing, with qpdf --check and pikepdf.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/syntax/pdffile.h>

#include "syntax/filters/pdfstream_testutil.h"
#include "toolbox/pdftoolbox_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace tbxtest;
using PDF::CObjectPtr;
using PDF::CTransformMatrix;

std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("toolbox-placement");
    return dir + "/" + name;
}

// An indirect object of the output holding the value written as PDF text.
CObjectPtr NewObject(PDF::TBX::COutputDocument& output, std::string const& text)
{
    CObjectPtr const pObject = output.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pObject->SetValueObject(streamtest::ParseObject(text));
    return pObject;
}

// An appearance stream with the box.
CObjectPtr NewAppearance(PDF::TBX::COutputDocument& output, std::string const& box)
{
    CObjectPtr const pStream = NewObject(output, "<< /Type /XObject /Subtype /Form /BBox " + box + " >>");
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pData(Text("0 0 1 rg 0 0 10 10 re f\n"));
    pStream->Encode(pData.get(), "FlateDecode", CObjectPtr());
    return pStream;
}

std::vector<double> Numbers(CObjectPtr const& pArray)
{
    std::vector<double> values;
    CObjectPtr p = pArray;
    for (int i = 0, n = p->IsArray() ? p->GetSize() : 0; i < n; ++i)
        values.push_back(p->GetAt(i)->GetRealValue());
    return values;
}

void ExpectNumbers(CObjectPtr const& pArray, std::vector<double> const& expected, char const* szWhat)
{
    std::vector<double> const values = Numbers(pArray);
    ASSERT_EQ(values.size(), expected.size()) << szWhat;
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], expected[i], 1e-6) << szWhat << " [" << i << "]";
}

std::string Text(CObjectPtr const& pString)
{
    CObjectPtr p = pString;
    PDF::CString const& value = p->GetStringValue();
    return std::string(reinterpret_cast<char const*>(value.GetData()), static_cast<size_t>(value.GetLength()));
}

// An output written to a file on Close, with a page and a closed group on it.
struct SScene {
    explicit SScene(std::string const& name) : path(Out(name)), pOutput(CreateOutput(path)) {}

    bool Prepare(std::string const& content = "0 0 1 rg 0 0 50 50 re f\n")
    {
        if (!pOutput)
            return false;
        pPage = TPagePtr(pOutput->CreatePage(PDF::CRect(0, 0, 612, 792)));
        pGroup = TGroupPtr(pOutput->CreateGroup(PDF::CRect(0, 0, 200, 100), true, true));
        return pPage && pGroup && pGroup->AddContentStream(tbxtest::Text(content).get(), false);
    }
    CObjectPtr Annot(std::string const& text)
    {
        CObjectPtr const pAnnot = NewObject(*pOutput, text);
        pGroup->AddAnnot(pAnnot, false);
        return pAnnot;
    }
    void Place(CTransformMatrix const& m)
    {
        ASSERT_TRUE(pPage->CanPaintGroup(*pGroup));
        pPage->PaintedGroup(*pGroup, m);
    }
    bool Finish()
    {
        Append(*pPage);
        pPage = TPagePtr();
        return pOutput->Close();
    }

    std::string path;
    TOutputPtr pOutput;
    TPagePtr pPage;
    TGroupPtr pGroup;
};

TEST(ToolboxPlacement, UnturnedPlacementMovesAnnotationsUnchanged)
{
    SScene scene("identity.pdf");
    ASSERT_TRUE(scene.Prepare());
    CObjectPtr const pHighlight = scene.Annot("<< /Type /Annot /Subtype /Highlight /Rect [10 20 110 40] "
                                              "/QuadPoints [10 40 110 40 10 20 110 20] >>");
    CObjectPtr const pField = scene.Annot("<< /Type /Annot /Subtype /Widget /Rect [10 60 110 80] "
                                          "/DA (/Helv 12 Tf 0 g) >>");
    scene.Place(CTransformMatrix());
    CObjectPtr const pAnnots = scene.pPage->GetPageObject()->GetEntry("Annots");
    ASSERT_TRUE(pAnnots->IsArray());
    EXPECT_EQ(pAnnots->GetSize(), 2);
    ExpectNumbers(pHighlight->GetEntry("Rect"), {10, 20, 110, 40}, "Rect");
    ExpectNumbers(pHighlight->GetEntry("QuadPoints"), {10, 40, 110, 40, 10, 20, 110, 20}, "QuadPoints");
    // Rewritten with the scale 1: the size stays 12.
    std::string const da = Text(pField->GetEntry("DA"));
    EXPECT_NE(da.find("12"), std::string::npos) << da;
    EXPECT_NE(da.find("Tf"), std::string::npos) << da;
    // An annotation without "P" does not get one.
    EXPECT_FALSE(pHighlight->GetEntry("P"));
    EXPECT_FALSE(scene.pPage->GetPageObject()->GetEntry("Annots").get() == nullptr);
    ASSERT_TRUE(scene.Finish());
    EXPECT_TRUE(QpdfClean(scene.path));
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    EXPECT_EQ(Pike(scene.path, "p = pdf.pages[0]\n"
                               "print(len(p.Annots), [str(a.Subtype) for a in p.Annots], "
                               "[float(v) for v in p.Annots[0].Rect])"),
              "2 ['/Highlight', '/Widget'] [10.0, 20.0, 110.0, 40.0]\n");
}

TEST(ToolboxPlacement, QuarterTurnTurnsWidgetsStampsAndAppearances)
{
    SScene scene("turned.pdf");
    ASSERT_TRUE(scene.Prepare());
    CObjectPtr const pAppearance = NewAppearance(*scene.pOutput, "[0 0 100 50]");
    CObjectPtr const pStamp = scene.Annot("<< /Type /Annot /Subtype /Stamp /Rect [100 100 200 150] >>");
    CObjectPtr pAP(new PDF::CDictionaryObject());
    pAP->AddEntry("N", pAppearance);
    pStamp->AddEntry("AP", pAP);
    CObjectPtr const pWidget = scene.Annot("<< /Type /Annot /Subtype /Widget /Rect [10 10 110 30] /MK << /R 270 >> >>");
    CObjectPtr const pBare = scene.Annot("<< /Type /Annot /Subtype /Screen /Rect [10 40 20 50] >>");
    CObjectPtr const pNote = scene.Annot("<< /Type /Annot /Subtype /Text /Rect [300 400 320 430] >>");
    pNote->AddEntry("P", NewObject(*scene.pOutput, "<< /Type /Page >>"));
    CObjectPtr const pLine = scene.Annot("<< /Type /Annot /Subtype /Line /Rect [0 0 100 100] /L [0 0 100 50] >>");
    // A quarter turn to the left, then to the right of the page.
    CTransformMatrix const m(0, 1, -1, 0, 600, 0);
    scene.Place(m);
    EXPECT_EQ(pWidget->GetEntry("MK")->GetEntry("R")->GetIntegerValue(), 0);
    EXPECT_EQ(pBare->GetEntry("MK")->GetEntry("R")->GetIntegerValue(), 90);
    EXPECT_EQ(pStamp->GetEntry("Rotate")->GetIntegerValue(), 90);
    // The appearance turned back about its box: (0 1 -1 0 50 0).
    ExpectNumbers(pAppearance->GetEntry("Matrix"), {0, 1, -1, 0, 50, 0}, "appearance Matrix");
    // The stamp's rectangle is the bounding box of the image: x from 600-150 to 600-100.
    ExpectNumbers(pStamp->GetEntry("Rect"), {450, 100, 500, 200}, "stamp Rect");
    ExpectNumbers(pLine->GetEntry("L"), {600, 0, 550, 100}, "L");
    // A note keeps its size and hangs from the image of its upper-left corner (300, 430).
    ExpectNumbers(pNote->GetEntry("Rect"), {170, 300 - 30, 190, 300}, "note Rect");
    CObjectPtr const pNoteP = pNote->GetEntry("P");
    EXPECT_TRUE(pNoteP.get() == scene.pPage->GetPageObject().get() ||
                pNoteP->GetObjNumber() == scene.pPage->GetPageObject()->GetObjNumber());
    ASSERT_TRUE(scene.Finish());
    EXPECT_TRUE(QpdfClean(scene.path));
}

// Angles below 45 degrees turn nothing; 350 degrees rounds to a full turn.
TEST(ToolboxPlacement, SmallAndFullTurnsLeaveAppearancesAsTheyAre)
{
    struct SCase {
        char const* szName;
        double dDegrees;
        int nRotate; // the stamp's "Rotate" afterwards
        bool bMatrix; // the appearance gets a "Matrix"
    };
    for (SCase const& c : {SCase{"30", 30, 0, false}, SCase{"350", 350, 0, true}}) {
        SScene scene(std::string("turn") + c.szName + ".pdf");
        ASSERT_TRUE(scene.Prepare());
        CObjectPtr const pAppearance = NewAppearance(*scene.pOutput, "[0 0 100 50]");
        CObjectPtr const pStamp = scene.Annot("<< /Type /Annot /Subtype /Stamp /Rect [100 100 200 150] >>");
        CObjectPtr pAP(new PDF::CDictionaryObject());
        pAP->AddEntry("N", pAppearance);
        pStamp->AddEntry("AP", pAP);
        CObjectPtr const pInk = scene.Annot("<< /Type /Annot /Subtype /Polygon /Rect [0 0 10 10] /Vertices [10 0 0 10] >>");
        double const dAngle = c.dDegrees * std::numbers::pi / 180.0;
        CTransformMatrix m;
        m.Rotate(dAngle);
        m.Translate(100, 100);
        scene.Place(m);
        EXPECT_EQ(pStamp->GetEntry("Rotate")->GetIntegerValue(), c.nRotate) << c.szName;
        if (c.bMatrix)
            ExpectNumbers(pAppearance->GetEntry("Matrix"), {1, 0, 0, 1, 0, 0}, c.szName);
        else
            EXPECT_FALSE(pAppearance->GetEntry("Matrix")) << c.szName;
        // The coordinates are mapped all the same.
        RUV::CPoint p{10, 0};
        m.RUV::CTransformMatrix::Transform(p);
        std::vector<double> const vertices = Numbers(pInk->GetEntry("Vertices"));
        ASSERT_EQ(vertices.size(), 4u) << c.szName;
        EXPECT_NEAR(vertices[0], p.x, 1e-6) << c.szName;
        EXPECT_NEAR(vertices[1], p.y, 1e-6) << c.szName;
        ASSERT_TRUE(scene.Finish());
    }
}

// NoZoom keeps the size under scaling; a placement that collapses an axis leaves the
// scale at 1, and one that is not finite (or overflows) writes no infinite or undefined
// numbers.
TEST(ToolboxPlacement, NoZoomKeepsTheSizeAndSurvivesDegenerateScales)
{
    struct SCase {
        char const* szName;
        CTransformMatrix m;
    };
    SCase const cases[] = {
        {"half", CTransformMatrix(0.5, 0, 0, 0.5, 100, 100)},
        {"x collapsed", CTransformMatrix(0, 0, 0, 2, 100, 100)},
        {"y collapsed", CTransformMatrix(3, 0, 0, 0, 100, 100)},
        {"all collapsed", CTransformMatrix(0, 0, 0, 0, 100, 100)},
        {"huge", CTransformMatrix(1e308, 0, 0, 1e308, 0, 0)},
        {"not a number", CTransformMatrix(std::nan(""), 0, 0, 1, 0, 0)},
        {"infinite", CTransformMatrix(1, 0, 0, 1, HUGE_VAL, 0)},
    };
    for (SCase const& c : cases) {
        SScene scene(std::string("nozoom-") + c.szName + ".pdf");
        ASSERT_TRUE(scene.Prepare());
        CObjectPtr const pSquare = scene.Annot("<< /Type /Annot /Subtype /Square /F 8 /Rect [100 200 140 260] >>");
        CObjectPtr const pNote = scene.Annot("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] >>");
        scene.Place(c.m);
        for (CObjectPtr const& pAnnot : {pSquare, pNote}) {
            std::vector<double> const rect = Numbers(pAnnot->GetEntry("Rect"));
            ASSERT_EQ(rect.size(), 4u) << c.szName;
            for (double d : rect)
                EXPECT_TRUE(std::isfinite(d)) << c.szName;
        }
        // The note's size is its own whatever the placement (unless its place overflows).
        std::vector<double> const note = Numbers(pNote->GetEntry("Rect"));
        if (std::string(c.szName) != "huge") {
            EXPECT_NEAR(note[2] - note[0], 20, 1e-6) << c.szName;
            EXPECT_NEAR(note[3] - note[1], 20, 1e-6) << c.szName;
        }
        if (std::string(c.szName) == "half") {
            // The upper-left corner (100, 260) maps to (150, 230); the size stays 40 x 60.
            ExpectNumbers(pSquare->GetEntry("Rect"), {150, 170, 190, 230}, c.szName);
        }
        ASSERT_TRUE(scene.Finish());
        EXPECT_TRUE(QpdfClean(scene.path)) << c.szName;
    }
}

// With both NoZoom and NoRotate the rectangle keeps its size and hangs from the corner
// that is upper left as a turned stamp is shown.
TEST(ToolboxPlacement, TurnedStampsHangFromTheirShownCorner)
{
    struct SCase {
        int nRotate;
        std::vector<double> rect;
    };
    SCase const cases[] = {
        {0, {120, 130, 140, 170}},
        {90, {120, 90, 140, 130}},
        {180, {140, 90, 160, 130}},
        {270, {140, 130, 160, 170}},
    };
    SScene scene("stamps.pdf");
    ASSERT_TRUE(scene.Prepare());
    std::vector<CObjectPtr> stamps;
    for (SCase const& c : cases)
        stamps.push_back(scene.Annot("<< /Type /Annot /Subtype /Stamp /F 24 /Rotate " + std::to_string(c.nRotate) +
                                     " /Rect [10 20 30 60] >>"));
    scene.Place(CTransformMatrix(2, 0, 0, 2, 100, 50));
    for (size_t i = 0; i < stamps.size(); ++i) {
        ExpectNumbers(stamps[i]->GetEntry("Rect"), cases[i].rect, std::to_string(cases[i].nRotate).c_str());
        EXPECT_EQ(stamps[i]->GetEntry("Rotate")->GetIntegerValue(), cases[i].nRotate);
    }
    ASSERT_TRUE(scene.Finish());
    EXPECT_TRUE(QpdfClean(scene.path));
}

TEST(ToolboxPlacement, PagesWithoutAnAnnotsArrayGetOne)
{
    for (bool bBroken : {false, true}) {
        SScene scene(bBroken ? "annots-broken.pdf" : "annots-none.pdf");
        ASSERT_TRUE(scene.Prepare());
        if (bBroken)
            scene.pPage->GetPageObject()->AddEntry("Annots", CObjectPtr(new PDF::CIntegerObject(7)));
        CObjectPtr const pLink = scene.Annot("<< /Type /Annot /Subtype /Link /Rect [1 2 3 4] >>");
        scene.Place(CTransformMatrix(1, 0, 0, 1, 10, 20));
        CObjectPtr const pAnnots = scene.pPage->GetPageObject()->GetEntry("Annots");
        ASSERT_TRUE(pAnnots->IsArray());
        ASSERT_EQ(pAnnots->GetSize(), 1);
        ExpectNumbers(pLink->GetEntry("Rect"), {11, 22, 13, 24}, "link");
        // The page's own list sees it.
        EXPECT_EQ(scene.pPage->GetAnnotationCount(), 1);
        ASSERT_TRUE(scene.Finish());
        EXPECT_TRUE(QpdfClean(scene.path));
    }
}

TEST(ToolboxPlacement, StructureElementsNameThePage)
{
    SScene scene("structure.pdf");
    ASSERT_TRUE(scene.Prepare());
    CObjectPtr const& pForm = scene.pGroup->GetGroupObject();
    CObjectPtr const pOther = NewObject(*scene.pOutput, "<< /Type /Page >>");
    CObjectPtr const pElement = NewObject(*scene.pOutput, "<< /Type /StructElem /S /P >>");
    pElement->AddEntry("Pg", pForm);
    CObjectPtr const pMine = NewObject(*scene.pOutput, "<< /Type /MCR /MCID 0 >>");
    pMine->AddEntry("Pg", pForm);
    pMine->Lock();
    CObjectPtr const pTheirs(new PDF::CDictionaryObject());
    pTheirs->AddEntry("Type", CObjectPtr(new PDF::CNameObject("MCR")));
    pTheirs->AddEntry("Pg", pOther);
    CObjectPtr const pKids(new PDF::CArrayObject());
    pKids->Add(pMine);
    pKids->Add(pTheirs);
    pElement->AddEntry("K", pKids);
    pElement->Lock();
    scene.pGroup->GetStructElems().push_back(pElement);
    // A lone reference as "K".
    CObjectPtr const pSingle = NewObject(*scene.pOutput, "<< /Type /StructElem /S /Figure >>");
    CObjectPtr const pLone = NewObject(*scene.pOutput, "<< /Type /OBJR >>");
    pLone->AddEntry("Pg", pForm);
    pSingle->AddEntry("K", pLone);
    scene.pGroup->GetStructElems().push_back(pSingle);
    EXPECT_TRUE(scene.pGroup->HasInteractiveContent());
    scene.Place(CTransformMatrix());
    int const nPage = scene.pPage->GetPageObject()->GetObjNumber();
    EXPECT_EQ(pElement->GetEntry("Pg")->GetObjNumber(), nPage);
    EXPECT_EQ(pMine->GetEntry("Pg")->GetObjNumber(), nPage);
    EXPECT_EQ(pTheirs->GetEntry("Pg")->GetObjNumber(), pOther->GetObjNumber());
    EXPECT_EQ(pLone->GetEntry("Pg")->GetObjNumber(), nPage);
    // Released: they are written with the rest.
    EXPECT_FALSE(pElement->IsLocked());
    EXPECT_FALSE(pMine->IsLocked());
    // Placed once: the group is not painted again.
    EXPECT_FALSE(scene.pPage->CanPaintGroup(*scene.pGroup));
    ASSERT_TRUE(scene.Finish());
}

TEST(ToolboxPlacement, GroupsPaintedIntoTheGroupFollowIt)
{
    SScene scene("nested.pdf");
    ASSERT_TRUE(scene.pOutput);
    scene.pPage = TPagePtr(scene.pOutput->CreatePage(PDF::CRect(0, 0, 612, 792)));
    TGroupPtr const pInner(scene.pOutput->CreateGroup(PDF::CRect(0, 0, 50, 50), true, true));
    ASSERT_TRUE(pInner->AddContentStream(tbxtest::Text("0 1 0 rg 0 0 50 50 re f\n").get(), false));
    CObjectPtr const pLink = NewObject(*scene.pOutput, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>");
    pInner->AddAnnot(pLink, false);
    scene.pGroup = TGroupPtr(scene.pOutput->CreateGroup(PDF::CRect(0, 0, 200, 100), true, true));
    ASSERT_TRUE(scene.pGroup->CanPaintGroup(*pInner));
    scene.pGroup->PaintedGroup(*pInner, CTransformMatrix(1, 0, 0, 1, 10, 0));
    ASSERT_TRUE(scene.pGroup->AddContentStream(tbxtest::Text("q 1 0 0 1 10 0 cm Q\n").get(), false));
    scene.pGroup->GetGroupObject()->AddEntry("Matrix", static_cast<CObjectPtr>(CTransformMatrix(2, 0, 0, 2, 0, 0)));
    // Inner placement, then the host's form matrix, then the host's placement.
    scene.Place(CTransformMatrix(1, 0, 0, 1, 100, 0));
    ExpectNumbers(pLink->GetEntry("Rect"), {120, 0, 140, 20}, "nested link");
    EXPECT_EQ(scene.pPage->GetPageObject()->GetEntry("Annots")->GetSize(), 1);
    ASSERT_TRUE(scene.Finish());
    EXPECT_TRUE(QpdfClean(scene.path));
}

// Nothing to carry: the page is left as it was.
TEST(ToolboxPlacement, PlainGroupChangesNothingOnThePage)
{
    SScene scene("plain.pdf");
    ASSERT_TRUE(scene.Prepare());
    scene.Place(CTransformMatrix(0, 1, -1, 0, 300, 0));
    EXPECT_FALSE(scene.pPage->GetPageObject()->GetEntry("Annots"));
    EXPECT_TRUE(scene.pGroup->IsPainted());
    ASSERT_TRUE(scene.Finish());
}

} // namespace
