// Polygon and polyline annotations: the exact operators of their appearances (our parser,
// and qpdf's decoded stream), the rectangles, the removed appearance when there is nothing
// to draw, Load and Store of their entries (the odd vertex value, IC under PDF/A-1),
// Resize and Transform.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfannotborder.h>
#include <rudadu/document/pdfdoc.h>

#include "annotation/drawing/pdfannotation_drawing_testutil.h"
#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace PDF;
using annotdrawtest::CScratch;
using annotdrawtest::Number;
using annotdrawtest::Operators;
using pdfdoctest::Array;
using pdfdoctest::Int;
using pdfdoctest::Name;

namespace {

std::string Text(CRect const& r)
{
    return Number(r.left) + " " + Number(r.bottom) + " " + Number(r.right) + " " + Number(r.top);
}

std::string Text(RUV::CBasicArray<double> const& values)
{
    std::string out;
    for (double d : values)
        out += (out.empty() ? "" : " ") + Number(d);
    return out;
}

std::vector<double> Numbers(CObjectPtr const& pArray)
{
    std::vector<double> out;
    for (int i = 0; i < pArray->GetSize(); ++i)
        out.push_back(pArray->GetAt(i)->GetRealValue());
    return out;
}

CObjectPtr Reals(std::vector<double> const& values)
{
    CObjectPtr const p(new CArrayObject());
    for (double d : values)
        p->Add(CObjectPtr(new CRealObject(d)));
    return p;
}

template <class T>
RUV::CObjectPtr<T> Make(std::vector<double> const& vertices, double dWidth, CColor const& color, CColor const& interior)
{
    RUV::CObjectPtr<T> const p(new T());
    for (size_t i = 0; i + 1 < vertices.size(); i += 2)
        p->AddVertex(vertices[i], vertices[i + 1]);
    p->GetBorder()->m_dWidth = dWidth;
    p->SetColor(color);
    p->SetInteriorColor(interior);
    return p;
}

template <class T>
RUV::CObjectPtr<T> Loaded(CScratch& scratch, char const* szSubtype,
                          std::vector<std::pair<char const*, CObjectPtr>> const& entries)
{
    CObjectPtr const pDictionary = scratch.document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    pDictionary->AddEntry("Type", Name("Annot"));
    pDictionary->AddEntry("Subtype", Name(szSubtype));
    for (auto const& entry : entries)
        pDictionary->AddEntry(entry.first, entry.second);
    InstallAnnotationClasses();
    RUV::CObjectPtr<T> const p(dynamic_cast<T*>(CAnnotation::Create(pDictionary.get(), &scratch.document)));
    EXPECT_TRUE(p);
    return p;
}

CColor const red = CColor::CreateRgbColor(1, 0, 0);
CColor const green = CColor::CreateRgbColor(0, 1, 0);

CColor Components(int n, double d)
{
    CColor c;
    c.m_nCount = n;
    for (int i = 0; i < n; ++i)
        c.m_aComponents[i] = d;
    return c;
}

} // namespace

// Polygons and polylines operator by operator, with their rectangles; qpdf decodes the
// same content.
TEST(PdfAnnotationPoly, AppearanceOperators)
{
    using A = CAnnotation;
    struct SCase {
        bool bPolygon;
        std::vector<double> vertices;
        double dWidth;
        CColor color;
        CColor interior;
        A::TLineEnding start;
        A::TLineEnding end;
        char const* szRect;
        char const* szExpected;
    };
    A::TLineEnding const none = A::eLineEndingNone;
    std::vector<double> const triangle = {0, 0, 100, 0, 50, 80};
    SCase const aCases[] = {
        // Stroked: moved by (1, 1), a line to every vertex from the first, closed.
        {true, triangle, 1, red, CColor(), none, none, "-1 -1 101 81", "1 0 0 RG|1 1 m|1 1 l|101 1 l|51 81 l|s"},
        // Filled only at width 0; both at width 1.
        {true, triangle, 0, red, green, none, none, "-1 -1 101 81", "0 1 0 rg|1 1 m|1 1 l|101 1 l|51 81 l|h|f"},
        {true, triangle, 1, red, green, none, none, "-1 -1 101 81", "1 0 0 RG|0 1 0 rg|1 1 m|1 1 l|101 1 l|51 81 l|b"},
        // Wide and dashed, gray and CMYK.
        {true, triangle, 4, Components(1, 0.5), Components(4, 0.25), none, none, "-4 -4 104 84",
         "4 w|[ 3 ] 0 d|0.5 G|0.25 0.25 0.25 0.25 k|4 4 m|4 4 l|104 4 l|54 84 l|b"},
        // A polyline: the vertices in order, stroked; no ending, so the rectangle grows by 1.
        {false, {0, 0, 100, 0, 100, 50}, 0, red, CColor(), none, none, "-1 -1 101 51",
         "0 w|1 0 0 RG|1 1 m|101 1 l|101 51 l|S"},
        // OpenArrow at the end, width 2: grown by 2 + 18; the end angle points down.
        {false, {0, 0, 100, 0, 100, 50}, 2, red, CColor(), none, A::eLineEndingOpenArrow, "-20 -20 120 70",
         "2 w|1 0 0 RG|20 20 m|120 20 l|120 70 l|S|129 52.4115 m|120 68 l|111 52.4115 l|S"},
        // Width 0 with an ending: grown by 1 only.
        {false, {0, 0, 100, 0}, 0, red, CColor(), A::eLineEndingButt, none, "-1 -1 101 1",
         "0 w|1 0 0 RG|1 1 m|101 1 l|S|1 1 m|1 1 l|S"},
        // Without a stroke colour the closed endings are filled only.
        {false, {0, 0, 100, 0}, 1, CColor(), red, A::eLineEndingSquare, A::eLineEndingOpenArrow, "-10 -10 110 10",
         "1 0 0 rg|7 10 m|7 7 6 6 re|f"},
        // Colours of two or five components draw nothing.
        {false, {0, 0, 100, 0}, 1, Components(2, 0.5), Components(5, 0.5), A::eLineEndingSquare, none,
         "-10 -10 110 10", ""},
    };
    std::string const dir = vorlex_test::NewScratchFolder("annotpolyops");
    std::string const path = dir + "/ops.pdf";
    std::vector<std::pair<int, std::string>> forms;
    {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(document.Create(pdfdoctest::NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr,
                                    nullptr, PDF::CString(), false));
        pdfdoctest::AddPage(document);
        for (SCase const& c : aCases) {
            RUV::CObjectPtr<CPolybaseAnnotation> p;
            if (c.bPolygon) {
                p = Make<CPolygonAnnotation>(c.vertices, c.dWidth, c.color, c.interior);
            } else {
                auto const pLine = Make<CPolyLineAnnotation>(c.vertices, c.dWidth, c.color, c.interior);
                pLine->SetStartPointEnding(c.start);
                pLine->SetEndPointEnding(c.end);
                p = pLine.get();
            }
            if (c.dWidth == 4) {
                double const dash = 3;
                p->GetBorder()->SetDashPattern(&dash, 1);
            }
            ASSERT_TRUE(p->Store(&document));
            EXPECT_EQ(Text(p->GetRect()), "0 0 0 0");
            ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
            EXPECT_EQ(Text(p->GetRect()), c.szRect) << c.szExpected;
            CObjectPtr const pForm = p->GetAppearance(eAnnotAPNormal, nullptr);
            ASSERT_TRUE(RUV::IsObjectAddress(pForm.get())) << c.szExpected;
            EXPECT_EQ(Operators(document, pForm), c.szExpected) << Text(p->GetRect());
            forms.emplace_back(pForm->GetObjNumber(), annotdrawtest::Decoded(pForm));
            ASSERT_TRUE(p->Store(&document));
        }
        document.SetModified();
        ASSERT_TRUE(document.Close());
    }
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    for (auto const& form : forms)
        EXPECT_EQ(annotdrawtest::QpdfStreamData(path, form.first), form.second) << form.first;
}

// The angles of the polyline endings: from the first vertex to the second, and from the
// last back to the one before; 0 for a vector of (nearly) no length.
TEST(PdfAnnotationPoly, EndingAngles)
{
    struct SCase {
        std::vector<double> vertices;
        char const* szExpected;
    };
    // A Slash shows its angle: it runs at the angle plus 60 degrees through the vertex.
    SCase const aCases[] = {
        {{0, 0, 100, 0, 100, 50}, "1 0 0 RG|14.5 17.7942 m|5.5 2.20577 l|S|117.794 55.5 m|102.206 64.5 l|S"},
        {{0, 0, 0, 0, 5e-7, 0}, "1 0 0 RG|14.5 17.7942 m|5.5 2.20577 l|S|14.5 17.7942 m|5.5 2.20577 l|S"},
    };
    for (SCase const& c : aCases) {
        CScratch scratch;
        auto const p = Make<CPolyLineAnnotation>(c.vertices, 1, red, CColor());
        p->SetStartPointEnding(CAnnotation::eLineEndingSlash);
        p->SetEndPointEnding(CAnnotation::eLineEndingSlash);
        p->GetBorder()->m_dWidth = 1;
        ASSERT_TRUE(p->Store(&scratch.document));
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
        std::string ops = Operators(scratch.document, p->GetAppearance(eAnnotAPNormal, nullptr));
        // Only the endings: the path itself comes first.
        size_t const at = ops.find("|S|");
        EXPECT_EQ("1 0 0 RG|" + ops.substr(at + 3), c.szExpected);
    }
}

// Fewer than two vertices, or a polygon with nothing to stroke or fill: the key's
// appearance goes and no form is made.
TEST(PdfAnnotationPoly, NothingToDrawRemovesTheAppearance)
{
    CScratch scratch;
    struct SCase {
        bool bPolygon;
        std::vector<double> vertices;
        double dWidth;
        CColor color;
        CColor interior;
    };
    SCase const aCases[] = {
        {true, {10, 10}, 1, red, green},
        {false, {10, 10}, 1, red, green},
        {true, {}, 1, red, green},
        {true, {0, 0, 10, 10, 20, 0}, 0, red, CColor()},
        {true, {0, 0, 10, 10, 20, 0}, 1, CColor(), CColor()},
        {true, {0, 0, 10, 10, 20, 0}, 1, Components(2, 0.5), Components(6, 0.5)},
    };
    for (SCase const& c : aCases) {
        RUV::CObjectPtr<CPolybaseAnnotation> p;
        if (c.bPolygon)
            p = Make<CPolygonAnnotation>(c.vertices, c.dWidth, c.color, c.interior).get();
        else
            p = Make<CPolyLineAnnotation>(c.vertices, c.dWidth, c.color, c.interior).get();
        ASSERT_TRUE(p->Store(&scratch.document));
        // An appearance there before, directly and for a state.
        p->GetBorder()->m_dWidth = 1;
        p->SetColor(red);
        p->AddVertex(30, 30);
        p->AddVertex(40, 30);
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
        ASSERT_TRUE(p->GetAppearance(eAnnotAPNormal, nullptr));
        p->ClearVertices();
        for (size_t i = 0; i + 1 < c.vertices.size(); i += 2)
            p->AddVertex(c.vertices[i], c.vertices[i + 1]);
        p->GetBorder()->m_dWidth = c.dWidth;
        p->SetColor(c.color);
        // No form is made: the next new object follows this one directly.
        int const nBefore = scratch.document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone)->GetObjNumber();
        p->SetModified(false);
        EXPECT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
        EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, nullptr));
        EXPECT_TRUE(p->IsModified());
        EXPECT_EQ(scratch.document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone)->GetObjNumber(), nBefore + 1);
        CObjectPtr const pDictionary(p->Store(&scratch.document));
        EXPECT_LT(pDictionary->GetIndex("AP"), 0);
    }
    // With a state only that state's slot goes.
    auto const p = Make<CPolygonAnnotation>({0, 0, 10, 10, 20, 0}, 1, red, CColor());
    ASSERT_TRUE(p->Store(&scratch.document));
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, "On", false));
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPDown, "On", false));
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, "Off", false));
    p->SetColor(CColor());
    EXPECT_TRUE(p->CreateAppearance(eAnnotAPNormal, "On", false));
    EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, "On"));
    EXPECT_TRUE(p->GetAppearance(eAnnotAPDown, "On"));
    EXPECT_TRUE(p->GetAppearance(eAnnotAPNormal, "Off"));
}

// Load reads whole vertex pairs only; Store writes the vertices (an empty array for
// none), IC unless the document is PDF/A-1, and the polyline's LE.
TEST(PdfAnnotationPoly, LoadAndStore)
{
    CScratch scratch;
    {
        auto const p = Loaded<CPolygonAnnotation>(
            scratch, "Polygon",
            {{"Rect", Reals({0, 0, 50, 50})}, {"Vertices", Array({Int(10), Int(20), Int(30), Name("x"), Int(50)})},
             {"IC", Reals({0, 0, 1})}});
        EXPECT_EQ(Text(p->GetVertices()), "10 20 30 0");
        EXPECT_EQ(p->GetColor(), CColor::CreateRgbColor(0, 0, 0));
        EXPECT_EQ(p->GetInteriorColor(), CColor::CreateRgbColor(0, 0, 1));
        EXPECT_EQ(Text(p->GetRect()), "0 0 50 50");
        EXPECT_FALSE(p->IsModified());
        p->MarkChanged();
        CObjectPtr const pDictionary(p->Store(&scratch.document));
        EXPECT_EQ(Numbers(pDictionary->GetEntry("Vertices")), (std::vector<double>{10, 20, 30, 0}));
        EXPECT_TRUE(pDictionary->GetEntry("Vertices")->GetAt(0)->IsReal());
        EXPECT_EQ(Numbers(pDictionary->GetEntry("IC")), (std::vector<double>{0, 0, 1}));
        EXPECT_LT(pDictionary->GetIndex("LE"), 0);
        p->ClearVertices();
        p->SetInteriorColorTransparent();
        ASSERT_TRUE(p->Store(&scratch.document));
        EXPECT_EQ(pDictionary->GetEntry("Vertices")->GetSize(), 0);
        EXPECT_TRUE(pDictionary->GetEntry("Vertices")->IsArray());
        EXPECT_LT(pDictionary->GetIndex("IC"), 0);
    }
    {
        auto const p = Loaded<CPolyLineAnnotation>(
            scratch, "PolyLine",
            {{"Rect", Reals({0, 0, 50, 50})}, {"Vertices", Reals({1, 2, 3, 4, 5, 6})},
             {"LE", Array({Name("Circle")})}, {"C", Reals({0.5})}});
        EXPECT_EQ(Text(p->GetVertices()), "1 2 3 4 5 6");
        EXPECT_EQ(p->GetStartPointEnding(), CAnnotation::eLineEndingCircle);
        EXPECT_EQ(p->GetEndPointEnding(), CAnnotation::eLineEndingNone);
        EXPECT_EQ(p->GetColor().m_nCount, 1);
        p->SetEndPointEnding(CAnnotation::eLineEndingROpenArrow);
        EXPECT_TRUE(p->IsModified());
        EXPECT_EQ(Text(p->GetRect()), "0 0 50 50");
        CObjectPtr const pDictionary(p->Store(&scratch.document));
        EXPECT_STREQ(pDictionary->GetEntry("LE")->GetAt(0)->GetName(), "Circle");
        EXPECT_STREQ(pDictionary->GetEntry("LE")->GetAt(1)->GetName(), "ROpenArrow");
        p->SetStartPointEnding(CAnnotation::eLineEndingNone);
        p->SetEndPointEnding(CAnnotation::eLineEndingNone);
        ASSERT_TRUE(p->Store(&scratch.document));
        EXPECT_LT(pDictionary->GetIndex("LE"), 0);
        // AdjustBoundingBox does not mark.
        p->AdjustBoundingBox();
        EXPECT_EQ(Text(p->GetRect()), "0 1 6 7");
        EXPECT_FALSE(p->IsModified());
    }
    {
        // PDF/A-1: the polygon's IC is not written.
        CScratch pdfa;
        pdfa.document.SetCompliance(ePDFA1b);
        auto const p = Make<CPolygonAnnotation>({0, 0, 10, 10}, 1, red, green);
        CObjectPtr const pDictionary(p->Store(&pdfa.document));
        EXPECT_LT(pDictionary->GetIndex("IC"), 0);
        EXPECT_TRUE(pDictionary->GetEntry("Vertices")->IsArray());
    }
    {
        // New ones: no vertices, a zero rectangle until one is made; the border is BS.
        auto const p = Make<CPolyLineAnnotation>({}, 2, red, CColor());
        CObjectPtr const pDictionary(p->Store(&scratch.document));
        EXPECT_EQ(pDictionary->GetEntry("Vertices")->GetSize(), 0);
        EXPECT_EQ(pDictionary->GetEntry("BS")->GetEntry("W")->GetRealValue(), 2);
        p->AdjustBoundingBox();
        EXPECT_EQ(Text(p->GetRect()), "-2 -2 2 2");
    }
}

// Polygon Resize scales the vertices into the rectangle and makes the normal appearance
// anew; a polyline's only moves its rectangle. Transform maps every vertex.
TEST(PdfAnnotationPoly, ResizeAndTransform)
{
    CScratch scratch;
    double const nan = std::numeric_limits<double>::quiet_NaN();
    {
        auto const p = Make<CPolygonAnnotation>({0, 0, 100, 0, 100, 100, 0, 100}, 1, red, CColor());
        ASSERT_TRUE(p->Store(&scratch.document));
        p->SetRect(CRect(0, 0, 100, 100));
        EXPECT_TRUE(p->Resize(CRect(0, 0, 100, 100)));
        EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, nullptr));
        EXPECT_TRUE(p->Resize(CRect(0, 0, 200, 50)));
        EXPECT_EQ(Text(p->GetVertices()), "0 0 200 0 200 50 0 50");
        EXPECT_TRUE(p->IsModified());
        ASSERT_TRUE(p->GetAppearance(eAnnotAPNormal, nullptr));
        // The appearance made the rectangle from the vertices again.
        EXPECT_EQ(Text(p->GetRect()), "-1 -1 201 51");
        for (CRect const& r : {CRect(0, 0, 0, 50), CRect(0, 0, 50, 5e-7), CRect(0, 0, nan, 50)}) {
            p->SetModified(false);
            EXPECT_FALSE(p->Resize(r));
            EXPECT_FALSE(p->IsModified());
            EXPECT_EQ(Text(p->GetVertices()), "0 0 200 0 200 50 0 50");
        }
        // From a rectangle of no width the vertices stay.
        p->SetRect(CRect(5, 0, 5, 10));
        EXPECT_TRUE(p->Resize(CRect(0, 0, 10, 10)));
        EXPECT_EQ(Text(p->GetVertices()), "0 0 200 0 200 50 0 50");
        // Transform.
        p->SetModified(false);
        EXPECT_TRUE(p->Transform(RUV::CTransformMatrix(1, 0, 0, 1, 0, 0)));
        EXPECT_FALSE(p->IsModified());
        EXPECT_FALSE(p->Transform(RUV::CTransformMatrix(1, 2, 2, 4, 0, 0)));
        EXPECT_FALSE(p->IsModified());
        EXPECT_TRUE(p->Transform(RUV::CTransformMatrix(0, 1, -1, 0, 10, 0)));
        EXPECT_EQ(Text(p->GetVertices()), "10 0 10 200 -40 200 -40 0");
        EXPECT_EQ(Text(p->GetRect()), "-41 -1 11 201");
        EXPECT_TRUE(p->IsModified());
    }
    {
        auto const p = Make<CPolyLineAnnotation>({0, 0, 100, 0, 100, 100}, 1, red, CColor());
        p->SetRect(CRect(0, 0, 100, 100));
        EXPECT_TRUE(p->Resize(CRect(0, 0, 200, 50)));
        EXPECT_EQ(Text(p->GetVertices()), "0 0 100 0 100 100");
        EXPECT_EQ(Text(p->GetRect()), "0 0 200 50");
        EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, nullptr));
    }
}

// Polygons and polylines PyMuPDF made, their appearances removed and made anew by us: poppler's picture of
// ours against mupdf's of its own (masks overlapping at least 0.9, 0.7 with endings),
// every painted pixel inside the rectangle, and qpdf finds the file sound.
TEST(PdfAnnotationPoly, DrawnLikeMupdf)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("qpdf") ||
        !annotdrawtest::HavePython("fitz"))
        GTEST_SKIP() << "mutool, pdftoppm, qpdf or PyMuPDF missing";
    std::string const dir = vorlex_test::NewScratchFolder("annotpolypeers");
    annotdrawtest::MakeFixture("pdfannotation_line_fixtures.py", dir);
    annotdrawtest::CompareWithMupdf(dir, "polys", {0.9, 0.9, 0.9, 0.9, 0.7});
}

// Polygons and polylines PyMuPDF made, Loaded and Stored anew into a new document: qpdf shows every entry
// with its value, and finds the file sound.
TEST(PdfAnnotationPoly, StoredEntriesAgainstQpdf)
{
    if (!vorlex_test::HaveTool("qpdf") || !annotdrawtest::HavePython("fitz"))
        GTEST_SKIP() << "qpdf or PyMuPDF missing";
    std::string const dir = vorlex_test::NewScratchFolder("annotpolystore");
    annotdrawtest::MakeFixture("pdfannotation_line_fixtures.py", dir);
    annotdrawtest::RoundTrip(dir, "polys", 5);
}
