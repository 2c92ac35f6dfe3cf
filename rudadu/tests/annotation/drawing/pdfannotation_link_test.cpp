// Links: the quadrilaterals in link order, the rules that keep destination and action
// apart, Load and Store of the link entries, Transform, and the border appearance as
// tables of its content operators; against poppler and mupdf: links of every kind (URI,
// GoTo, explicit and named destinations, both "A" and "Dest") loaded and stored by ours
// into a new document list the same URIs to pdfinfo -url, and their destinations resolve
// to the pages PyMuPDF's page.get_links() and pdfinfo -dests give.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdffile.h>

#include "annotation/drawing/pdfannotation_drawing_testutil.h"
#include "document/pdfdoc_testutil.h"

#include <duzuru/core/ruvstream.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

using TQuads = RUV::CBuffer<RUV::CQuadPoints, false, 0>;

// The numbers as they are held, without the filling from the rectangle.
struct CPeek : CLinkAnnotation {
    using CAnnotation::m_aQuadPoints;
    // The numbers of any annotation as they are held, without the filling from the rectangle.
    static RUV::CBasicArray<double> const& Held(CAnnotation const& a) { return a.*(&CPeek::m_aQuadPoints); }
};

char const c_szSkew[] = "Skewing annotations is not implemented.";

std::vector<double> Values(RUV::CBasicArray<double> const& a)
{
    return std::vector<double>(a.begin(), a.end());
}

RUV::CBasicArray<double> Numbers(std::vector<double> const& v)
{
    RUV::CBasicArray<double> a;
    for (double const d : v)
        a.push_back(d);
    return a;
}

std::vector<double> RectOf(CAnnotation const& a)
{
    CRect const& r = a.GetRect();
    return {r.left, r.bottom, r.right, r.top};
}

std::vector<double> QuadOf(RUV::CQuadPoints const& q)
{
    return {q.p1.x, q.p1.y, q.p2.x, q.p2.y, q.p3.x, q.p3.y, q.p4.x, q.p4.y};
}

void ExpectNear(std::vector<double> const& got, std::vector<double> const& want, std::string const& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << what << " #" << i;
}

std::string Text(CString const& s)
{
    return s.GetData() ? std::string(reinterpret_cast<char const*>(s.GetData()), static_cast<size_t>(s.GetLength()))
                       : std::string();
}

// A created document with one page, on which new links are placed.
struct CScratch {
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    CPage_new* pPage = nullptr;
    CScratch()
    {
        EXPECT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                    nullptr, nullptr, PDF::CString(), false));
        PDF::CPage page = document.CreatePage();
        EXPECT_TRUE(document.AddPage(page));
        pPage = page.GetPageObject();
        EXPECT_NE(pPage, nullptr);
    }
};

CObjectPtr Uri(char const* sz)
{
    CObjectPtr const p(new CDictionaryObject());
    p->AddEntry("S", CObjectPtr(new CNameObject("URI")));
    p->AddEntry("URI", CObjectPtr(new CStringObject(PDF::CString(sz))));
    return p;
}

CObjectPtr GoTo(CObjectPtr const& pDestination)
{
    CObjectPtr const p(new CDictionaryObject());
    p->AddEntry("S", CObjectPtr(new CNameObject("GoTo")));
    if (RUV::IsObjectAddress(pDestination.get()))
        p->AddEntry("D", pDestination);
    return p;
}

CObjectPtr FitArray(int nPage)
{
    CObjectPtr const p(new CArrayObject());
    p->Add(CObjectPtr(new CIntegerObject(nPage)));
    p->Add(CObjectPtr(new CNameObject("Fit")));
    return p;
}

// The page index an array [n /Fit] made by FitArray names; -1 for anything else.
int FitPage(CObjectPtr const& p)
{
    return p->IsArray() && p->GetAt(0)->IsNumber() ? p->GetAt(0)->GetIntegerValue() : -1;
}

std::string ActionType(CAction const& a)
{
    char const* const sz = a.GetType();
    return sz ? sz : "";
}

} // namespace

// Link order of the quadrilateral numbers: p1 p2 p3 p4 as given, the rectangle grown by 1
// around their boxes; a rectangle is stored lower left, lower right, upper right, upper left.
TEST(PdfAnnotationLink, QuadrilateralForms)
{
    {
        CPeek a;
        TQuads quads;
        quads.push_back(RUV::CQuadPoints(RUV::CRect(10, 20, 30, 40)));
        a.SetQuadPoints(quads);
        ExpectNear(Values(a.m_aQuadPoints), {10, 20, 30, 20, 30, 40, 10, 40}, "from a rectangle's quad");
        ExpectNear(RectOf(a), {9, 19, 31, 41}, "grown by 1");
        EXPECT_TRUE(a.IsModified());
        TQuads back;
        a.GetQuadPoints(back);
        ASSERT_EQ(back.size(), 1u);
        ExpectNear(QuadOf(back[0]), {10, 20, 30, 20, 30, 40, 10, 40}, "p1 to p4");
    }
    {
        CPeek a;
        TQuads quads;
        quads.push_back(RUV::CQuadPoints(RUV::CPoint(0, 0), RUV::CPoint(10, 5), RUV::CPoint(5, 15), RUV::CPoint(-5, 10)));
        quads.push_back(RUV::CQuadPoints(RUV::CRect(50, 50, 60, 70)));
        a.SetQuadPoints(quads);
        ExpectNear(Values(a.m_aQuadPoints), {0, 0, 10, 5, 5, 15, -5, 10, 50, 50, 60, 50, 60, 70, 50, 70},
                   "turned quad, then a rectangle");
        ExpectNear(RectOf(a), {-6, -1, 61, 71}, "union grown by 1");
        // An empty list empties the numbers and keeps the rectangle.
        a.SetQuadPoints(TQuads());
        EXPECT_TRUE(a.m_aQuadPoints.empty());
        ExpectNear(RectOf(a), {-6, -1, 61, 71}, "kept");
        // Again empty: nothing to change.
        a.Store(nullptr);
        a.SetQuadPoints(TQuads());
        EXPECT_FALSE(a.IsModified());
    }
    {
        // A rectangle through the base's form: upper left first, as AddQuadPoints appends.
        CPeek a;
        a.SetQuadPoints(CRect(10, 20, 30, 40));
        ExpectNear(Values(a.m_aQuadPoints), {10, 40, 30, 40, 10, 20, 30, 20}, "SetQuadPoints(rect)");
        ExpectNear(RectOf(a), {0, 0, 0, 0}, "rectangle untouched");
    }
    {
        // Without numbers the rectangle's corners are taken and kept; a trailing group of
        // fewer than eight numbers is no quadrilateral.
        CPeek a;
        a.SetRect(CRect(10, 20, 30, 40));
        TQuads quads;
        a.GetQuadPoints(quads);
        ASSERT_EQ(quads.size(), 1u);
        ExpectNear(QuadOf(quads[0]), {10, 20, 30, 20, 30, 40, 10, 40}, "from Rect");
        ExpectNear(Values(a.m_aQuadPoints), {10, 20, 30, 20, 30, 40, 10, 40}, "kept numbers");
        a.SetQuadPoints(Numbers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
        a.GetQuadPoints(quads);
        EXPECT_EQ(quads.size(), 1u);
    }
    CLinkAnnotation link;
    EXPECT_EQ(link.GetType(), CAnnotation::eAnnotLink);
    EXPECT_TRUE(link.IsLink());
    EXPECT_FALSE(link.IsMarkup());
    EXPECT_STREQ(link.GetSubtype(), "Link");
    EXPECT_EQ(link.GetHighlightMode(), eHighlightInvert);
}

// Destination and action exclude each other: a case table of a starting state, one
// setter, and what the link holds and whether it was marked.
TEST(PdfAnnotationLink, DestinationAndAction)
{
    enum TStart { eNone, eDest, eGoTo, eUri };
    enum TStep { eSetUri, eSetGoTo, eSetEmptyAction, eSetDest, eSetEmptyDest };
    struct SCase {
        char const* szName;
        TStart start;
        TStep step;
        char const* szAction; // type of the action afterwards ("" for none)
        int nOwnDest;         // page of the link's own destination (-1 none)
        int nDest;            // page GetDestination() gives (-1 none)
        bool bModified;
    };
    SCase const cases[] = {
        {"URI action empties a destination", eDest, eSetUri, "URI", -1, -1, true},
        {"GoTo action empties a destination", eDest, eSetGoTo, "GoTo", -1, 8, true},
        {"empty action keeps the destination", eDest, eSetEmptyAction, "", 3, 3, true},
        {"empty action replaces a URI action", eUri, eSetEmptyAction, "", -1, -1, true},
        {"destination goes into GoTo's D", eGoTo, eSetDest, "GoTo", -1, 5, true},
        {"destination drops a URI action", eUri, eSetDest, "", 5, 5, true},
        {"destination on nothing", eNone, eSetDest, "", 5, 5, true},
        {"destination replaces a destination", eDest, eSetDest, "", 5, 5, true},
        {"empty destination on nothing", eNone, eSetEmptyDest, "", -1, -1, false},
        {"empty destination keeps a GoTo", eGoTo, eSetEmptyDest, "GoTo", -1, 7, false},
        {"empty destination keeps a URI", eUri, eSetEmptyDest, "URI", -1, -1, false},
        {"empty destination empties a destination", eDest, eSetEmptyDest, "", -1, -1, true},
    };
    for (SCase const& c : cases) {
        CLinkAnnotation a;
        CObjectPtr pGoTo;
        if (c.start == eDest)
            a.SetDestination(CDestination(FitArray(3)));
        if (c.start == eGoTo) {
            pGoTo = GoTo(FitArray(7));
            a.SetAction(CAction(pGoTo));
        }
        if (c.start == eUri)
            a.SetAction(CAction(Uri("https://example.com/")));
        a.Store(nullptr);
        ASSERT_FALSE(a.IsModified()) << c.szName;
        switch (c.step) {
        case eSetUri:
            a.SetAction(CAction(Uri("https://example.com/x")));
            break;
        case eSetGoTo:
            a.SetAction(CAction(GoTo(FitArray(8))));
            break;
        case eSetEmptyAction:
            a.SetAction(CAction());
            break;
        case eSetDest:
            a.SetDestination(CDestination(FitArray(5)));
            break;
        case eSetEmptyDest:
            a.SetDestination(CDestination());
            break;
        }
        EXPECT_EQ(ActionType(a.GetAction()), c.szAction) << c.szName;
        EXPECT_EQ(FitPage(a.GetDestination()), c.nDest) << c.szName;
        EXPECT_EQ(a.IsModified(), c.bModified) << c.szName;
        // The own destination shows where no action stands in front of it.
        if (!RUV::IsObjectAddress(a.GetAction().get())) {
            EXPECT_EQ(FitPage(a.GetDestination()), c.nOwnDest) << c.szName;
        }
        // A GoTo action met by a destination is changed in place.
        if (c.start == eGoTo && c.step == eSetDest) {
            EXPECT_EQ(a.GetAction().get(), pGoTo.get()) << c.szName;
        }
    }
    // The previous URI action is replaced whatever it holds, and always marks.
    CLinkAnnotation a;
    a.SetURIAction(CAction(Uri("https://example.com/pa")));
    EXPECT_EQ(ActionType(a.GetURIAction()), "URI");
    a.Store(nullptr);
    a.SetURIAction(a.GetURIAction());
    EXPECT_TRUE(a.IsModified());
    a.SetURIAction(CAction());
    EXPECT_FALSE(RUV::IsObjectAddress(a.GetURIAction().get()));
    // Without a document nothing is resolved.
    EXPECT_FALSE(RUV::IsObjectAddress(a.GetDestination(nullptr).get()));
}

// Load applies "A", then "Dest"; presets black; maps "H"; reads "PA" and the numbers.
// Store writes at most one of "A" and "Dest", "H" only when not Invert, and an unchanged
// link as the dictionary it was.
TEST(PdfAnnotationLink, LoadAndStore)
{
    InstallAnnotationClasses();
    std::string const path = vorlex_test::ScratchPath("link-load.pdf");
    vorlex_test::WriteFile(
        path,
        pdfdoctest::MakePdf(
            {"<< /Type /Catalog /Pages 2 0 R /Dests << /Ch [3 0 R /Fit] >> >>",
             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
             "/Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >>",
             // 4: GoTo and Dest: the GoTo takes the Dest as its D.
             "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo /D [3 0 R /XYZ 0 0 0] >> "
             "/Dest [3 0 R /Fit] /H /N >>",
             // 5: URI and Dest: the URI gives way.
             "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (https://x.example/) >> "
             "/Dest /Ch /H /X /C [1 0 0] >>",
             // 6: a URI link with PA, QuadPoints with a non-number, H /P.
             "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (https://y.example/) >> "
             "/PA << /S /URI /URI (https://old.example/) >> /QuadPoints [1 2 3 (x) 5 6 7 8] /H /P >>",
             // 7: nothing but the rectangle; H of the wrong type.
             "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /H (O) >>",
             // 8 to 10: H /T with an action of the wrong type, which gives way to the Dest; H /O; H /I.
             "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /H /T /A 5 /Dest [3 0 R /Fit] >>",
             "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /H /O /Dest (Ch) >>",
             "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /H /I /C [0.5] >>"}));
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    CByteStreamPtr const pStream = pdfdoctest::ReadStream(path);
    ASSERT_TRUE(document.Open(pStream.get(), CTextString(), false));
    PDF::CPage page = document.GetPage(1);
    ASSERT_EQ(page.GetAnnotCount(), 7);
    struct SCase {
        char const* szAction;
        char const* szDestType; // fit type of GetDestination() (null: a name or string, or none)
        bool bOwnDest;          // "Dest" written by Store
        int nMode;
        char const* szH; // "H" written by Store (null for none)
        std::vector<double> color;
        std::vector<double> numbers;
        bool bPA;
    };
    SCase const cases[] = {
        {"GoTo", "Fit", false, eHighlightNone, "N", {0, 0, 0}, {}, false},
        {"", nullptr, true, eHighlightInvert, nullptr, {1, 0, 0}, {}, false},
        {"URI", nullptr, false, eHighlightPush, "P", {0, 0, 0}, {1, 2, 3, 0, 5, 6, 7, 8}, true},
        {"", nullptr, false, eHighlightInvert, nullptr, {0, 0, 0}, {}, false},
        {"", "Fit", true, eHighlightToggle, "T", {0, 0, 0}, {}, false},
        {"", nullptr, true, eHighlightOutline, "O", {0, 0, 0}, {}, false},
        {"", nullptr, false, eHighlightInvert, nullptr, {0.5}, {}, false},
    };
    for (int i = 0; i < 7; ++i) {
        SCase const& c = cases[i];
        auto* const p = dynamic_cast<CLinkAnnotation*>(page.GetAnnot(i));
        ASSERT_NE(p, nullptr) << i;
        EXPECT_FALSE(p->IsModified()) << i;
        EXPECT_FALSE(p->IsDateDue()) << i;
        EXPECT_EQ(ActionType(p->GetAction()), c.szAction) << i;
        char const* const szFit = p->GetDestination().GetType();
        EXPECT_STREQ(szFit, c.szDestType) << i;
        EXPECT_EQ(p->GetHighlightMode(), c.nMode) << i;
        CColor const& color = p->GetColor();
        ExpectNear(std::vector<double>(color.m_aComponents, color.m_aComponents + color.m_nCount), c.color,
                   "colour " + std::to_string(i));
        ExpectNear(Values(CPeek::Held(*p)), c.numbers, "numbers " + std::to_string(i));
        EXPECT_EQ(RUV::IsObjectAddress(p->GetURIAction().get()), c.bPA) << i;
        // Every link resolves to the one page there is, named ones through the catalog.
        if (i == 0 || i == 1 || i == 4) {
            EXPECT_EQ(p->GetDestination(&document).GetPage(&document), 1) << i;
        }

        PDF::CObject* const pDictionary = p->GetObject();
        EXPECT_EQ(p->Store(&document), pDictionary) << "unchanged " << i;
        p->SetContents(PDF::CString("changed"));
        ASSERT_EQ(p->Store(&document), pDictionary) << i;
        CObjectPtr const d(pDictionary);
        EXPECT_EQ(d->GetEntry("A")->IsDictionary(), *c.szAction != 0) << i;
        EXPECT_EQ(RUV::IsObjectAddress(d->GetEntry("Dest").get()), c.bOwnDest) << i;
        EXPECT_FALSE(d->GetEntry("A")->IsDictionary() && RUV::IsObjectAddress(d->GetEntry("Dest").get())) << i;
        CObjectPtr const pH = d->GetEntry("H");
        if (c.szH)
            EXPECT_TRUE(pH->IsName() && std::strcmp(pH->GetName(), c.szH) == 0) << i;
        else
            EXPECT_FALSE(RUV::IsObjectAddress(pH.get())) << i;
        EXPECT_EQ(d->GetEntry("PA")->IsDictionary(), c.bPA) << i;
        CObjectPtr const pPoints = d->GetEntry("QuadPoints");
        EXPECT_EQ(pPoints->IsArray(), !c.numbers.empty()) << i;
    }
    // The GoTo of the first link now holds the Dest array, and Store wrote "A" only.
    auto* const pFirst = dynamic_cast<CLinkAnnotation*>(page.GetAnnot(0));
    EXPECT_STREQ(pFirst->GetAction().GetDestination()->GetAt(1)->GetName(), "Fit");
    // A new link writes neither "H" nor "QuadPoints"; a changed mode is written.
    CScratch scratch;
    RUV::CObjectPtr<CLinkAnnotation> const pNew(new CLinkAnnotation());
    pNew->SetRect(CRect(10, 10, 50, 30));
    pNew->SetDestination(CDestination(FitArray(0)));
    ASSERT_TRUE(scratch.pPage->AddAnnot(pNew.get()));
    CObjectPtr const pStored(pNew->Store(&scratch.document));
    ASSERT_TRUE(pStored->IsDictionary());
    EXPECT_FALSE(RUV::IsObjectAddress(pStored->GetEntry("H").get()));
    EXPECT_FALSE(RUV::IsObjectAddress(pStored->GetEntry("QuadPoints").get()));
    EXPECT_FALSE(RUV::IsObjectAddress(pStored->GetEntry("NM").get()));
    EXPECT_TRUE(pStored->GetEntry("Dest")->IsArray());
    pNew->SetHighlightMode("P");
    pNew->Store(&scratch.document);
    EXPECT_STREQ(pStored->GetEntry("H")->GetName(), "P");
    // A mode outside the named ones is not written.
    pNew->SetHighlightMode(static_cast<TPDFAnnotHighlightMode>(9));
    pNew->Store(&scratch.document);
    EXPECT_FALSE(RUV::IsObjectAddress(pStored->GetEntry("H").get()));
}

// Transform maps the quadrilaterals by turns and scales and grows the rectangle by 1
// around them; skewing is refused; without quadrilaterals and turn only the rectangle moves.
TEST(PdfAnnotationLink, Transform)
{
    double const c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
    struct SCase {
        char const* szName;
        RUV::CTransformMatrix m;
        std::vector<double> numbers; // before (empty: none)
        bool bResult;
        std::vector<double> rect;
        std::vector<double> after; // held numbers afterwards
        int nSkewMessages;
    };
    SCase const cases[] = {
        {"scale 2", RUV::CTransformMatrix(2, 0, 0, 2, 0, 0), {10, 20, 30, 20, 30, 40, 10, 40}, true,
         {19, 39, 61, 81}, {20, 40, 60, 40, 60, 80, 20, 80}, 0},
        {"identity", RUV::CTransformMatrix(), {10, 20, 30, 20, 30, 40, 10, 40}, true, {10, 20, 30, 40},
         {10, 20, 30, 20, 30, 40, 10, 40}, 0},
        {"skew", RUV::CTransformMatrix(1, 0, 1, 1, 0, 0), {10, 20, 30, 20, 30, 40, 10, 40}, false, {10, 20, 30, 40},
         {10, 20, 30, 20, 30, 40, 10, 40}, 1},
        {"move, no numbers", RUV::CTransformMatrix(1, 0, 0, 1, 5, 7), {}, true, {15, 27, 35, 47}, {}, 0},
        {"quarter turn, no numbers", RUV::CTransformMatrix(0, 1, -1, 0, 0, 0), {}, true, {-41, 9, -19, 31},
         {-20, 10, -20, 30, -40, 30, -40, 10}, 0},
        {"30 degrees", RUV::CTransformMatrix(c30, s30, -s30, c30, 0, 0), {0, 0, 10, 0, 10, 10, 0, 10}, true,
         {-s30 * 10 - 1, -1, c30 * 10 + 1, (c30 + s30) * 10 + 1},
         {0, 0, c30 * 10, s30 * 10, (c30 - s30) * 10, (s30 + c30) * 10, -s30 * 10, c30 * 10}, 0},
        {"lone last number", RUV::CTransformMatrix(2, 0, 0, 2, 0, 0), {10, 20, 30, 20, 30, 40, 10, 40, 7}, true,
         {19, 39, 61, 81}, {20, 40, 60, 40, 60, 80, 20, 80, 7}, 0},
    };
    for (SCase const& c : cases) {
        CPeek a;
        a.SetRect(CRect(10, 20, 30, 40));
        if (!c.numbers.empty())
            a.SetQuadPoints(Numbers(c.numbers));
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        EXPECT_EQ(a.Transform(c.m), c.bResult) << c.szName;
        ExpectNear(RectOf(a), c.rect, c.szName);
        ExpectNear(Values(a.m_aQuadPoints), c.after, c.szName);
        EXPECT_EQ(log.Count(c_szSkew), c.nSkewMessages) << c.szName;
    }
}

// The border appearance: the operators of the content (our parser) for a case table of
// rectangles, widths, styles and quadrilaterals. The generator writes device colours with
// their own operators and leaves out a width of 1, the initial one.
TEST(PdfAnnotationLink, Appearance)
{
    struct SCase {
        char const* szName;
        CRect rect;
        double dWidth;
        std::vector<double> numbers;
        char const* szStyle; // "S" of a "BS" written into the dictionary (null: none)
        std::vector<double> color;
        std::vector<double> dashes;
        char const* szOps; // null: an empty appearance
        std::vector<double> filled; // the numbers held afterwards
    };
    SCase const cases[] = {
        {"rectangle", CRect(0, 0, 100, 20), 2, {}, nullptr, {0, 0, 0}, {},
         "2 w|0 0 0 RG|1 1 98 18 re|S", {0, 0, 100, 0, 100, 20, 0, 20}},
        {"underline", CRect(0, 0, 100, 20), 2, {}, "U", {0, 0, 0}, {}, "2 w|0 0 0 RG|1 1 m|99 1 l|S",
         {0, 0, 100, 0, 100, 20, 0, 20}},
        {"thin", CRect(0, 0, 100, 20), 0.5, {}, nullptr, {0, 0, 0}, {}, nullptr, {}},
        {"no colour", CRect(0, 0, 100, 20), 1, {}, nullptr, {}, {}, nullptr, {}},
        {"two colour components", CRect(0, 0, 100, 20), 1, {}, nullptr, {0, 1}, {}, nullptr, {}},
        {"gray, dashed, moved", CRect(100, 200, 140, 220), 1, {}, nullptr, {0.5}, {3, 2},
         "[ 3 2 ] 0 d|0.5 G|0.5 0.5 39 19 re|S", {100, 200, 140, 200, 140, 220, 100, 220}},
        {"upper-left first order", CRect(0, 0, 100, 20), 2, {0, 20, 100, 20, 100, 0, 0, 0}, nullptr, {0, 0, 1}, {},
         "2 w|0 0 1 RG|1 1 98 18 re|S", {0, 20, 100, 20, 100, 0, 0, 0}},
        {"rotated quad, clamped", CRect(0, 0, 20, 20), 2, {10, -5, 25, 10, 10, 25, -5, 10}, nullptr, {0, 0, 0, 1}, {},
         "2 w|0 0 0 1 K|10 1 m|19 10 l|10 19 l|1 10 l|s", {10, -5, 25, 10, 10, 25, -5, 10}},
        {"two quads, trailing numbers", CRect(0, 0, 100, 100), 2,
         {0, 0, 50, 0, 50, 50, 0, 50, 50, 50, 100, 50, 100, 100, 50, 100, 1, 2, 3}, nullptr, {1, 0, 0}, {},
         "2 w|1 0 0 RG|1 1 49 49 re|50 50 49 49 re|S",
         {0, 0, 50, 0, 50, 50, 0, 50, 50, 50, 100, 50, 100, 100, 50, 100, 1, 2, 3}},
    };
    for (SCase const& c : cases) {
        CScratch scratch;
        RUV::CObjectPtr<CPeek> const a(new CPeek());
        ASSERT_TRUE(scratch.pPage->AddAnnot(a.get()));
        a->SetRect(c.rect);
        a->GetBorder()->SetWidth(c.dWidth);
        if (!c.dashes.empty())
            a->GetBorder()->SetDashPattern(c.dashes.data(), c.dashes.size());
        CColor color;
        color.m_nCount = static_cast<int>(c.color.size());
        for (size_t i = 0; i < c.color.size(); ++i)
            color.m_aComponents[i] = c.color[i];
        a->SetColor(color);
        if (!c.numbers.empty())
            a->SetQuadPoints(Numbers(c.numbers));
        ASSERT_NE(a->Store(&scratch.document), nullptr);
        if (c.szStyle) {
            CObjectPtr const pStyle(new CDictionaryObject());
            pStyle->AddEntry("S", CObjectPtr(new CNameObject(c.szStyle)));
            CObjectPtr(a->GetObject())->AddEntry("BS", pStyle);
        }
        EXPECT_TRUE(a->CreateAppearance(eAnnotAPNormal, nullptr, false)) << c.szName;
        CObjectPtr const pForm = a->GetAppearance(eAnnotAPNormal, nullptr);
        if (!c.szOps) {
            EXPECT_FALSE(RUV::IsObjectAddress(pForm.get())) << c.szName;
            continue;
        }
        ASSERT_TRUE(pForm->IsStream()) << c.szName;
        CRect const box(pForm->GetEntry("BBox"));
        ExpectNear({box.left, box.bottom, box.right, box.top},
                   {0, 0, c.rect.right - c.rect.left, c.rect.top - c.rect.bottom}, c.szName);
        EXPECT_STREQ(pForm->GetEntry("Filter")->GetName(), "FlateDecode") << c.szName;
        EXPECT_EQ(annotdrawtest::Operators(scratch.document, pForm), c.szOps) << c.szName;
        ExpectNear(Values(a->m_aQuadPoints), c.filled, c.szName);
    }
    // Without a document there is nothing to draw in: an empty appearance, still true.
    CLinkAnnotation loose;
    loose.SetRect(CRect(0, 0, 10, 10));
    loose.GetBorder()->SetWidth(1);
    EXPECT_TRUE(loose.CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_FALSE(RUV::IsObjectAddress(loose.GetAppearance(eAnnotAPNormal, nullptr).get()));
}

namespace {

// Every page of the source into a new document: the pages are made first, so that the
// destinations of the copied links find them, then their entries and the catalog's named
// destinations go through an object copier; the links of the copy are wrapped there,
// marked changed and stored, so that each dictionary is written anew from our fields.
// The number of links stored, or -1.
int StoreLinksIntoNewDocument(std::string const& in, std::string const& out)
{
    InstallAnnotationClasses();
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument source(&handler);
    CByteStreamPtr const pInput = pdfdoctest::ReadStream(in);
    if (!source.Open(pInput.get(), CTextString(), false))
        return -1;
    PDF::CDocument target(&handler);
    if (!target.Create(pdfdoctest::NewFileStream(out), CTextString(), CTextString(), -1, 0, nullptr, nullptr,
                       PDF::CString(), false))
        return -1;
    CObjectCopier copier(source.GetFile(), target.GetFile(), eObjStmCategoryNone);
    if (!copier.Init(source.GetFile(), target.GetFile()))
        return -1;
    copier.SetStore(false);
    std::vector<PDF::CPage> copies;
    for (int n = 1; n <= source.GetPageCount(); ++n)
        copies.push_back(target.CreatePage(source.GetPage(n)));
    int nStored = 0;
    for (int n = 1; n <= source.GetPageCount(); ++n) {
        PDF::CPage page = source.GetPage(n);
        PDF::CPage& copy = copies[static_cast<size_t>(n - 1)];
        CObjectPtr const& pPage = page;
        std::vector<std::pair<std::string, CObjectPtr>> entries;
        for (int i = pPage->GetBegin(); i != pPage->GetEnd(); i = pPage->GetNext(i))
            if (char const* szKey = pPage->GetKey(i); szKey && std::strcmp(szKey, "Type") && std::strcmp(szKey, "Parent"))
                entries.emplace_back(szKey, pPage->GetValue(i));
        for (auto const& entry : entries)
            copy->AddEntry(entry.first.c_str(), copier.Traverse(entry.second));
        CPage_new* const pObject = copy.GetPageObject();
        if (!pObject || !pObject->Load(copy.get(), &target))
            return -1;
        for (int i = 0; i < pObject->GetAnnotCount(); ++i) {
            auto* const p = dynamic_cast<CLinkAnnotation*>(pObject->GetAnnot(i));
            if (!p || p->GetDocument() != &target)
                return -1;
            p->MarkChanged();
            if (!p->Store(&target))
                return -1;
            ++nStored;
        }
        if (!target.AddPage(copy))
            return -1;
    }
    for (char const* szKey : {"Dests", "Names"}) {
        CObjectPtr const pValue = source.GetCatalog()->GetEntry(szKey);
        if (RUV::IsObjectAddress(pValue.get()))
            target.GetCatalog()->AddEntry(szKey, copier.Traverse(pValue));
    }
    target.SetModified();
    bool const bClosed = target.Close();
    source.Close();
    return bClosed ? nStored : -1;
}

// The links of the file as ours reads them, in the form of pdfannotation_link_fitz.py:
// "page left uri URI" or "page left page N" (N from GetDestination with the document,
// 0 when it resolves to nothing), sorted.
std::vector<std::string> OurLinks(std::string const& path)
{
    InstallAnnotationClasses();
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    CByteStreamPtr const pStream = pdfdoctest::ReadStream(path);
    if (!document.Open(pStream.get(), CTextString(), false))
        return {"unreadable"};
    std::vector<std::string> lines;
    for (int n = 1; n <= document.GetPageCount(); ++n) {
        PDF::CPage page = document.GetPage(n);
        for (int i = 0; i < page.GetAnnotCount(); ++i) {
            auto* const p = dynamic_cast<CLinkAnnotation*>(page.GetAnnot(i));
            if (!p)
                continue;
            std::string line = std::to_string(n) + " " + std::to_string(static_cast<int>(std::lround(p->GetRect().left)));
            if (ActionType(p->GetAction()) == "URI") {
                line += " uri " + Text(p->GetAction()->GetEntry("URI")->GetStringValue());
            } else {
                CDestination const destination = p->GetDestination(&document);
                line += " page " +
                        std::to_string(RUV::IsObjectAddress(destination.get()) ? destination.GetPage(&document) : 0);
            }
            lines.push_back(line);
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> Lines(std::string const& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

} // namespace

// Links of every kind, loaded and stored into a new document by ours: pdfinfo -url lists
// the same URIs before and after, PyMuPDF sees the same links before and after, and our
// destinations resolve to the pages mupdf gives (and, for the named ones mupdf passes
// over, to those of pdfinfo -dests).
TEST(PdfAnnotationLink, PeersBeforeAndAfterStore)
{
    if (!annotdrawtest::HavePython("pikepdf") || !annotdrawtest::HavePython("fitz") ||
        !vorlex_test::HaveTool("pdfinfo")) {
        GTEST_SKIP() << "needs pikepdf, PyMuPDF (python3-fitz) and poppler-utils";
    }
    std::string const dir = vorlex_test::NewScratchFolder("links");
    annotdrawtest::MakeFixture("pdfannotation_link_fixtures.py", dir);
    std::string const original = dir + "/links.pdf";
    std::string const stored = dir + "/links-stored.pdf";
    ASSERT_EQ(StoreLinksIntoNewDocument(original, stored), 10);
    int status = 0;
    std::string const check = RunCommand("qpdf --check " + ShellQuote(stored) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;

    std::string const urlsBefore = RunCommand("pdfinfo -url " + ShellQuote(original) + " 2>&1");
    std::string const urlsAfter = RunCommand("pdfinfo -url " + ShellQuote(stored) + " 2>&1");
    EXPECT_NE(urlsBefore.find("https://example.com/one"), std::string::npos) << urlsBefore;
    EXPECT_NE(urlsBefore.find("https://example.com/three"), std::string::npos) << urlsBefore;
    EXPECT_EQ(urlsAfter, urlsBefore);

    std::string const script = vorlex_test::SourceDir() + "/pdfannotation_link_fitz.py";
    std::vector<std::string> const mupdfBefore =
        Lines(RunCommand("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(original) + " 2>&1"));
    std::vector<std::string> const mupdfAfter =
        Lines(RunCommand("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(stored) + " 2>&1"));
    EXPECT_EQ(mupdfAfter, mupdfBefore);
    EXPECT_GE(mupdfBefore.size(), 7u);

    // What the links are, read by ours from the stored file (sorted as text).
    std::vector<std::string> const expected = {
        "1 10 uri https://example.com/one", "1 130 page 2", "1 190 page 2", "1 250 page 3", "1 310 page 3",
        "1 370 page 2", "1 430 uri https://example.com/two", "1 490 page 3", "1 70 page 3",
        "2 10 uri https://example.com/three"};
    std::vector<std::string> const oursBefore = OurLinks(original);
    std::vector<std::string> const oursAfter = OurLinks(stored);
    EXPECT_EQ(oursBefore, expected);
    EXPECT_EQ(oursAfter, expected);
    // Every link mupdf lists is one of ours, with the same target.
    for (std::string const& line : mupdfAfter)
        EXPECT_NE(std::find(oursAfter.begin(), oursAfter.end(), line), oursAfter.end()) << line;
    // The named destination mupdf passes over resolves where poppler puts it.
    std::string const dests = RunCommand("pdfinfo -dests " + ShellQuote(stored) + " 2>&1");
    EXPECT_NE(dests.find("   3 [ Fit                     ] \"chapter3\""), std::string::npos) << dests;
    EXPECT_NE(dests.find("   2 [ Fit                     ] \"Chapter2\""), std::string::npos) << dests;

    // The entries ours keeps apart: both "A" and "Dest" are never written.
    std::string const json = RunCommand("qpdf --json --json-key=qpdf " + ShellQuote(stored) + " 2>&1");
    EXPECT_NE(json.find("https://example.com/one"), std::string::npos) << json.substr(0, 400);
    EXPECT_EQ(json.find("https://example.com/dropped"), std::string::npos);
    EXPECT_NE(json.find("https://example.com/before"), std::string::npos);
}
