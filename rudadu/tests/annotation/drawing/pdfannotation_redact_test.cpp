// Redactions: the setters and their change marks, Load and Store of the redaction entries
// ("QuadPoints" always, "IC", "OverlayText" and "Repeat" only when set), and the areas to
// redact as a case table; against peers: redactions PyMuPDF made, stored by ours into a
// new document with every entry kept (qpdf --json of both), and their areas where mupdf
// reads them.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>

#include "annotation/drawing/pdfannotation_drawing_testutil.h"
#include "document/pdfdoc_testutil.h"

#include <duzuru/core/ruvstream.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The using-declaration makes the inherited member accessible under this struct's name. Because
// the member is declared in CAnnotation, &CPeek::m_aQuadPoints is a pointer to a member of
// CAnnotation, so Held can apply it to an annotation that was never created as a CPeek, with no
// cast.
struct CPeek : CRedactionAnnotation {
    using CAnnotation::m_aQuadPoints;
    // The numbers of any annotation as they are held, without the filling from the rectangle.
    static RUV::CBasicArray<double> const& Held(CAnnotation const& a) { return a.*(&CPeek::m_aQuadPoints); }
};

// AreasToRedact counts this text in the log. If the library words its message differently, the
// rows that expect a refusal count 0 and fail.
char const c_szRefused[] = "Could not create valid quad from QuadPoints from PDF";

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

// The size check comes first because the loop indexes both vectors by the length of got. ASSERT_EQ
// leaves only this helper, so the calling test goes on after a mismatch. A NaN never passes
// EXPECT_NEAR, even against another NaN, so lists that may hold one need their own comparison.
void ExpectNear(std::vector<double> const& got, std::vector<double> const& want, std::string const& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << what << " #" << i;
}

// Null data gives an empty string, so absent and empty look alike here; callers test has_value()
// or the dictionary entry for presence. The explicit length keeps zero bytes inside the text.
std::string Text(CString const& s)
{
    return s.GetData() ? std::string(reinterpret_cast<char const*>(s.GetData()), static_cast<size_t>(s.GetLength()))
                       : std::string();
}

// Twice the signed area of the quadrilateral p1 p2 p3 p4: positive when counter-clockwise.
double SignedArea(RUV::CQuadPoints const& q)
{
    RUV::CPoint const p[4] = {q.p1, q.p2, q.p3, q.p4};
    double a = 0;
    // The corners (10,20) (30,20) (30,40) (10,40) give -400 + 600 + 800 - 200 = 800, twice the
    // area of 400. Taken crosswise, as (10,40) (30,40) (10,20) (30,20), they give 0, so a
    // quadrilateral whose corners were not put in order round its edge fails a test for a positive
    // result.
    for (int i = 0; i < 4; ++i)
        a += p[i].x * p[(i + 1) % 4].y - p[(i + 1) % 4].x * p[i].y;
    return a;
}

// Whether the quadrilateral has these four corners, in any order.
bool HasCorners(RUV::CQuadPoints const& q, std::vector<double> const& corners)
{
    RUV::CPoint const p[4] = {q.p1, q.p2, q.p3, q.p4};
    // Writing k + 1 < size() avoids the unsigned wrap that size() - 1 would have on an empty list.
    // Each wanted corner is looked for among all four points; the direction round the shape is
    // left to SignedArea.
    for (size_t k = 0; k + 1 < corners.size(); k += 2) {
        bool bFound = false;
        for (RUV::CPoint const& point : p)
            bFound = bFound || (std::fabs(point.x - corners[k]) < 1e-9 && std::fabs(point.y - corners[k + 1]) < 1e-9);
        if (!bFound)
            return false;
    }
    return true;
}

// A one-page document in memory. The handler is declared before the document, which is given its
// address, so it is constructed first and destroyed last.
struct CScratch {
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    CPage_new* pPage = nullptr;
    CScratch()
    {
        // Fatal ASSERT macros contain a return and cannot be used in a constructor, so failures
        // here are recorded and construction continues.
        EXPECT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                    nullptr, nullptr, PDF::CString(), false));
        PDF::CPage page = document.CreatePage();
        EXPECT_TRUE(document.AddPage(page));
        // The local page handle ends with the constructor, so pPage is a plain pointer that relies
        // on the added page staying alive with the document.
        pPage = page.GetPageObject();
        EXPECT_NE(pPage, nullptr);
    }
};

} // namespace

// The setters: which of them mark a change when nothing changes.
TEST(PdfAnnotationRedact, Setters)
{
    CRedactionAnnotation a;
    EXPECT_EQ(a.GetType(), CAnnotation::eAnnotRedact);
    EXPECT_TRUE(a.IsRedaction());
    EXPECT_TRUE(a.IsMarkup());
    EXPECT_STREQ(a.GetSubtype(), "Redact");
    // No components means no interior colour, which differs from black with its three zeros.
    EXPECT_EQ(a.GetInteriorColor().m_nCount, 0);
    EXPECT_FALSE(a.GetOverlayText().has_value());
    EXPECT_FALSE(a.GetRepeatOverlayText());
    EXPECT_FALSE(a.CreateAppearance(eAnnotAPNormal, nullptr, false));

    struct SCase {
        char const* szName;
        // Plain function pointers accept only lambdas without captures, so a row can act on
        // nothing but the redaction it is handed.
        void (*prepare)(CRedactionAnnotation&);
        void (*step)(CRedactionAnnotation&);
        bool bModified;
    };
    auto const none = [](CRedactionAnnotation&) {};
    // Overlay text and interior colour are compared with the held value, so an equal one leaves no
    // mark. Repeat and the quadrilaterals mark even when the value is the same. An empty overlay
    // text counts as present and so is a change from none.
    SCase const cases[] = {
        {"absent overlay text on none", none, [](CRedactionAnnotation& r) { r.SetOverlayText(std::nullopt); }, false},
        {"overlay text on none", none, [](CRedactionAnnotation& r) { r.SetOverlayText(PDF::CString("X")); }, true},
        {"equal overlay text", [](CRedactionAnnotation& r) { r.SetOverlayText(PDF::CString("X")); },
         [](CRedactionAnnotation& r) { r.SetOverlayText(PDF::CString("X")); }, false},
        {"other overlay text", [](CRedactionAnnotation& r) { r.SetOverlayText(PDF::CString("X")); },
         [](CRedactionAnnotation& r) { r.SetOverlayText(PDF::CString("Y")); }, true},
        {"empty overlay text is present", none, [](CRedactionAnnotation& r) { r.SetOverlayText(PDF::CString()); },
         true},
        {"overlay text removed", [](CRedactionAnnotation& r) { r.SetOverlayText(PDF::CString("X")); },
         [](CRedactionAnnotation& r) { r.SetOverlayText(std::nullopt); }, true},
        {"repeat false on false", none, [](CRedactionAnnotation& r) { r.SetRepeatOverlayText(false); }, true},
        {"equal interior colour", [](CRedactionAnnotation& r) { r.SetInteriorColor(CColor::CreateRgbColor(1, 0, 0)); },
         [](CRedactionAnnotation& r) { r.SetInteriorColor(CColor::CreateRgbColor(1, 0, 0)); }, false},
        {"other interior colour", [](CRedactionAnnotation& r) { r.SetInteriorColor(CColor::CreateRgbColor(1, 0, 0)); },
         [](CRedactionAnnotation& r) { r.SetInteriorColor(CColor::CreateRgbColor(0, 0, 0)); }, true},
        {"transparent on none", none, [](CRedactionAnnotation& r) { r.SetInteriorColorTransparent(); }, false},
        {"transparent on a colour",
         [](CRedactionAnnotation& r) { r.SetInteriorColor(CColor::CreateRgbColor(1, 0, 0)); },
         [](CRedactionAnnotation& r) { r.SetInteriorColorTransparent(); }, true},
        {"equal quad points", [](CRedactionAnnotation& r) { r.SetQuadPoints(Numbers({1, 2, 3, 4, 5, 6, 7, 8})); },
         [](CRedactionAnnotation& r) { r.SetQuadPoints(Numbers({1, 2, 3, 4, 5, 6, 7, 8})); }, true},
    };
    for (SCase const& c : cases) {
        CRedactionAnnotation r;
        c.prepare(r);
        // Store clears the mark that prepare may have left. Without it, the row for an equal text
        // would see the mark of the first SetOverlayText and could not tell what its step did.
        r.Store(nullptr);
        ASSERT_FALSE(r.IsModified()) << c.szName;
        c.step(r);
        EXPECT_EQ(r.IsModified(), c.bModified) << c.szName;
    }
    // Setting the quadrilaterals leaves the rectangle.
    CRedactionAnnotation r;
    r.SetRect(CRect(0, 0, 5, 5));
    r.SetQuadPoints(Numbers({10, 20, 30, 20, 30, 40, 10, 40}));
    // The quadrilateral reaches x = 30, so a rectangle grown to enclose it would no longer end at
    // 5.
    EXPECT_EQ(r.GetRect().right, 5);
}

// Load reads the four entries (wrong types ignored); Store writes "QuadPoints" always and
// the others only when set; an unchanged one is its dictionary as it was.
TEST(PdfAnnotationRedact, LoadAndStore)
{
    // Done before the page hands out annotations, since the casts below count on getting
    // CRedactionAnnotation objects.
    InstallAnnotationClasses();
    std::string const path = vorlex_test::ScratchPath("redact-load.pdf");
    // Objects are numbered by their place in the list, so the annotations are 4, 5 and 6: one with
    // all entries and a string among its numbers, one with wrong types throughout, and one with a
    // single-component colour.
    vorlex_test::WriteFile(
        path, pdfdoctest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                   "/Annots [4 0 R 5 0 R 6 0 R] >>",
                                   "<< /Type /Annot /Subtype /Redact /Rect [10 20 30 40] /IC [1 0 0] "
                                   "/QuadPoints [10 40 30 40 10 20 (x) 20] /OverlayText (Secret) /Repeat true >>",
                                   "<< /Type /Annot /Subtype /Redact /Rect [10 20 30 40] /OverlayText 5 "
                                   "/Repeat 1 /IC 3 >>",
                                   "<< /Type /Annot /Subtype /Redact /Rect [10 20 30 40] /IC [0.25] >>"}));
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    CByteStreamPtr const pStream = pdfdoctest::ReadStream(path);
    ASSERT_TRUE(document.Open(pStream.get(), CTextString(), false));
    // Pages are counted from 1, annotations on a page from 0.
    PDF::CPage page = document.GetPage(1);
    ASSERT_EQ(page.GetAnnotCount(), 3);
    struct SCase {
        std::vector<double> interior;
        std::vector<double> numbers;
        char const* szText; // null: absent
        bool bRepeat;
    };
    // The string in seventh place is read as 0 and keeps its place, so the 20 after it stays
    // eighth. In the second row the integer 1 is not a boolean, so Repeat stays false. The last
    // two have no QuadPoints, and the held list is empty because loading does not fill it from
    // Rect.
    SCase const cases[] = {
        {{1, 0, 0}, {10, 40, 30, 40, 10, 20, 0, 20}, "Secret", true},
        {{}, {}, nullptr, false},
        {{0.25}, {}, nullptr, false},
    };
    for (int i = 0; i < 3; ++i) {
        SCase const& c = cases[i];
        auto* const p = dynamic_cast<CRedactionAnnotation*>(page.GetAnnot(i));
        ASSERT_NE(p, nullptr) << i;
        EXPECT_FALSE(p->IsModified()) << i;
        CColor const& ic = p->GetInteriorColor();
        ExpectNear(std::vector<double>(ic.m_aComponents, ic.m_aComponents + ic.m_nCount), c.interior,
                   "IC " + std::to_string(i));
        ExpectNear(Values(CPeek::Held(*p)), c.numbers, "numbers " + std::to_string(i));
        EXPECT_EQ(p->GetOverlayText().has_value(), c.szText != nullptr) << i;
        if (c.szText && p->GetOverlayText()) {
            EXPECT_EQ(Text(*p->GetOverlayText()), c.szText);
        }
        EXPECT_EQ(p->GetRepeatOverlayText(), c.bRepeat) << i;
        // The pointer is taken before Store so that the comparison proves the same object comes
        // back, not an equal copy. This must run before the blocks below, which change the first
        // two annotations.
        PDF::CObject* const pDictionary = p->GetObject();
        EXPECT_EQ(p->Store(&document), pDictionary) << "unchanged " << i;
    }
    // IC [1 0 0] kept, Repeat false removes the entry, OverlayText kept.
    {
        auto* const p = dynamic_cast<CRedactionAnnotation*>(page.GetAnnot(0));
        // This setter marks a change in any case, which makes Store write the entries instead of
        // handing back the untouched dictionary.
        p->SetRepeatOverlayText(false);
        CObjectPtr const d(p->Store(&document));
        ASSERT_TRUE(d->IsDictionary());
        EXPECT_EQ(d->GetEntry("IC")->GetSize(), 3);
        EXPECT_EQ(d->GetEntry("IC")->GetAt(0)->GetRealValue(), 1);
        EXPECT_FALSE(RUV::IsObjectAddress(d->GetEntry("Repeat").get()));
        EXPECT_EQ(Text(d->GetEntry("OverlayText")->GetStringValue()), "Secret");
        // Still eight places, the one that held a string included.
        EXPECT_EQ(d->GetEntry("QuadPoints")->GetSize(), 8);
    }
    // The wrong types are removed once the annotation is stored changed.
    {
        auto* const p = dynamic_cast<CRedactionAnnotation*>(page.GetAnnot(1));
        p->SetRepeatOverlayText(true);
        CObjectPtr const d(p->Store(&document));
        EXPECT_TRUE(d->GetEntry("Repeat")->GetBooleanValue());
        for (char const* szKey : {"IC", "OverlayText"})
            EXPECT_FALSE(RUV::IsObjectAddress(d->GetEntry(szKey).get())) << szKey;
        // The array is written from the held numbers, which are none; Store does not put the
        // rectangle's corners in their place.
        EXPECT_EQ(d->GetEntry("QuadPoints")->GetSize(), 0);
    }
    // A new redaction writes QuadPoints [] and nothing else of its own.
    CScratch scratch;
    RUV::CObjectPtr<CRedactionAnnotation> const pNew(new CRedactionAnnotation());
    pNew->SetRect(CRect(10, 10, 50, 30));
    ASSERT_TRUE(scratch.pPage->AddAnnot(pNew.get()));
    CObjectPtr const d(pNew->Store(&scratch.document));
    ASSERT_TRUE(d->IsDictionary());
    EXPECT_TRUE(d->GetEntry("QuadPoints")->IsArray());
    EXPECT_EQ(d->GetEntry("QuadPoints")->GetSize(), 0);
    for (char const* szKey : {"IC", "OverlayText", "Repeat"})
        EXPECT_FALSE(RUV::IsObjectAddress(d->GetEntry(szKey).get())) << szKey;
    pNew->SetOverlayText(PDF::CString("Removed"));
    pNew->SetInteriorColor(CColor::CreateRgbColor(0, 0, 0));
    // The result is not taken: the checks below read through d, so they also show that a second
    // Store updates the dictionary returned by the first.
    pNew->Store(&scratch.document);
    EXPECT_EQ(Text(d->GetEntry("OverlayText")->GetStringValue()), "Removed");
    EXPECT_EQ(d->GetEntry("IC")->GetSize(), 3);
}

// The areas to redact: one counter-clockwise quadrilateral per usable group of eight, the
// rectangle's corners when there is none, refused groups logged at info and skipped.
TEST(PdfAnnotationRedact, AreasToRedact)
{
    struct SCase {
        char const* szName;
        std::vector<double> numbers;
        std::vector<std::vector<double>> areas; // the corners of each area, any order
        int nRefused;
        // The numbers held after the call, which show whether it filled or rewrote them.
        std::vector<double> after;
    };
    // With no numbers, the rectangle's corners are used and also kept in the annotation, from the
    // lower left counter-clockwise. Twelve numbers make one group of eight; the other four are
    // held but unused. Points on a line are refused and yield no area at all: the rectangle stands
    // in only when no numbers are held, not when every group is refused. Reordering affects the
    // areas returned, never the held numbers.
    SCase const cases[] = {
        {"from Rect", {}, {{10, 20, 30, 20, 30, 40, 10, 40}}, 0, {10, 20, 30, 20, 30, 40, 10, 40}},
        {"upper left, upper right, lower left, lower right",
         {10, 40, 30, 40, 10, 20, 30, 20},
         {{10, 20, 30, 20, 30, 40, 10, 40}},
         0,
         {10, 40, 30, 40, 10, 20, 30, 20}},
        {"clockwise", {10, 20, 10, 40, 30, 40, 30, 20}, {{10, 20, 30, 20, 30, 40, 10, 40}}, 0,
         {10, 20, 10, 40, 30, 40, 30, 20}},
        {"twelve numbers", {10, 20, 30, 20, 30, 40, 10, 40, 1, 2, 3, 4}, {{10, 20, 30, 20, 30, 40, 10, 40}}, 0,
         {10, 20, 30, 20, 30, 40, 10, 40, 1, 2, 3, 4}},
        {"degenerate group skipped",
         {0, 0, 0, 0, 0, 0, 0, 0, 50, 50, 60, 50, 60, 60, 50, 60},
         {{50, 50, 60, 50, 60, 60, 50, 60}},
         1,
         {0, 0, 0, 0, 0, 0, 0, 0, 50, 50, 60, 50, 60, 60, 50, 60}},
        {"all on a line", {0, 0, 1, 1, 2, 2, 3, 3}, {}, 1, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"turned", {5, 0, 10, 5, 5, 10, 0, 5}, {{5, 0, 10, 5, 5, 10, 0, 5}}, 0, {5, 0, 10, 5, 5, 10, 0, 5}},
        {"not a number", {NAN, 0, 10, 0, 10, 10, 0, 10}, {}, 1, {NAN, 0, 10, 0, 10, 10, 0, 10}},
    };
    for (SCase const& c : cases) {
        CPeek a;
        // Every row has the rectangle, so the rows that expect no area would fail if it were used
        // after a refusal.
        a.SetRect(CRect(10, 20, 30, 40));
        if (!c.numbers.empty())
            a.SetQuadPoints(Numbers(c.numbers));
        // Refusals are logged at info, so a capture starting at a higher level would count none.
        // It has to exist before the call.
        CLogCapture log({"rudadu"}, RUV::Logging::info);
        std::vector<RUV::CQuadPoints> const areas = a.GetAreasToRedact();
        ASSERT_EQ(areas.size(), c.areas.size()) << c.szName;
        for (size_t i = 0; i < areas.size(); ++i) {
            // Areas are matched by index, so they must come in the order of their groups.
            EXPECT_TRUE(HasCorners(areas[i], c.areas[i])) << c.szName << " #" << i;
            EXPECT_GT(SignedArea(areas[i]), 0) << c.szName << " #" << i;
        }
        EXPECT_EQ(log.Count(c_szRefused), c.nRefused) << c.szName;
        std::vector<double> const held = Values(a.m_aQuadPoints);
        ASSERT_EQ(held.size(), c.after.size()) << c.szName;
        // NaN is unequal to itself, so a pair of NaNs is accepted explicitly. Other numbers must
        // match exactly, as they are only held, not computed.
        for (size_t i = 0; i < held.size(); ++i)
            EXPECT_TRUE(held[i] == c.after[i] || (std::isnan(held[i]) && std::isnan(c.after[i]))) << c.szName;
    }
}

// Redactions PyMuPDF made (fill colour, overlay text, its own quadrilaterals) stored by
// ours into a new document keep every entry (qpdf --json of both files); mupdf reads the
// same annotation back from our file.
TEST(PdfAnnotationRedact, PeersRoundTrip)
{
    if (!annotdrawtest::HavePython("fitz") || !vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "needs PyMuPDF (python3-fitz) and qpdf";
    std::string const dir = vorlex_test::NewScratchFolder("redact");
    annotdrawtest::MakeFixture("pdfannotation_redact_fixtures.py", dir);
    annotdrawtest::RoundTrip(dir, "redact", 3);
    std::string const script = vorlex_test::SourceDir() + "/pdfannotation_redact_fixtures.py";
    // Error output is merged into the listing, so a failing script shows up in the compared text.
    std::string const before =
        RunCommand("/usr/bin/python3 " + ShellQuote(script) + " --list " + ShellQuote(dir + "/redact.pdf") + " 2>&1");
    std::string const after = RunCommand("/usr/bin/python3 " + ShellQuote(script) + " --list " +
                                         ShellQuote(dir + "/redact-stored.pdf") + " 2>&1");
    // Without this check, two runs failing with the same message would pass the equality below.
    EXPECT_NE(before.find("Redact"), std::string::npos) << before;
    EXPECT_EQ(after, before);

    // Our areas are where mupdf put the quadrilaterals: each inside the annotation's box.
    InstallAnnotationClasses();
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    CByteStreamPtr const pStream = pdfdoctest::ReadStream(dir + "/redact-stored.pdf");
    ASSERT_TRUE(document.Open(pStream.get(), CTextString(), false));
    int nAreas = 0;
    for (int n = 1; n <= document.GetPageCount(); ++n) {
        PDF::CPage page = document.GetPage(n);
        for (int i = 0; i < page.GetAnnotCount(); ++i) {
            auto* const p = dynamic_cast<CRedactionAnnotation*>(page.GetAnnot(i));
            ASSERT_NE(p, nullptr);
            CRect const& r = p->GetRect();
            for (RUV::CQuadPoints const& q : p->GetAreasToRedact()) {
                ++nAreas;
                EXPECT_GT(SignedArea(q), 0);
                // The hull is the quadrilateral's bounding box; the slack of 0.001 absorbs small
                // rounding in the coordinates.
                EXPECT_GE(q.hull.left, r.left - 1e-3);
                EXPECT_LE(q.hull.right, r.right + 1e-3);
                EXPECT_GE(q.hull.bottom, r.bottom - 1e-3);
                EXPECT_LE(q.hull.top, r.top + 1e-3);
            }
        }
    }
    // The checks in the loops pass trivially if nothing is found, so the total proves that the
    // three areas were really examined.
    EXPECT_EQ(nAreas, 3);
}
