// Line annotations: the geometry of CalcMetrics case by case, the exact operators of the
// appearances (our parser, and qpdf's decoded stream), Load and Store of every entry, the
// setters' marks, Resize and Transform; then lines PyMuPDF made, drawn anew by us, against
// mupdf's pictures of them, and stored into a new document with every entry kept.
#include <rudadu/annotation/pdfannotappearance.h>
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfannotborder.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdffile.h>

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
using annotdrawtest::Operators;
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

constexpr double pi = std::numbers::pi;

using TEnding = CAnnotation::TLineEnding;

struct SLine {
    double x1, y1, x2, y2;
    double dWidth = 1;
    double dLL = 0, dLLE = 0, dLLO = 0;
    TEnding start = CAnnotation::eLineEndingNone;
    TEnding end = CAnnotation::eLineEndingNone;
};

RUV::CObjectPtr<CLineAnnotation> MakeLine(SLine const& s)
{
    RUV::CObjectPtr<CLineAnnotation> const p(new CLineAnnotation());
    p->GetBorder()->m_dWidth = s.dWidth;
    p->SetLL(s.dLL);
    p->SetLLE(s.dLLE);
    p->SetLLO(s.dLLO);
    p->SetStartPointEnding(s.start);
    p->SetEndPointEnding(s.end);
    p->SetLine(s.x1, s.y1, s.x2, s.y2);
    return p;
}

std::string Text(RUV::CPoint const& p)
{
    return annotdrawtest::Number(p.x) + " " + annotdrawtest::Number(p.y);
}

std::string Text(CRect const& r)
{
    return annotdrawtest::Number(r.left) + " " + annotdrawtest::Number(r.bottom) + " " +
           annotdrawtest::Number(r.right) + " " + annotdrawtest::Number(r.top);
}

std::vector<double> Numbers(CObjectPtr const& pArray)
{
    std::vector<double> out;
    for (int i = 0; i < pArray->GetSize(); ++i)
        out.push_back(pArray->GetAt(i)->GetRealValue());
    return out;
}

// A line dictionary of the document loaded into a line annotation.
RUV::CObjectPtr<CLineAnnotation> Loaded(CScratch& scratch, std::vector<std::pair<char const*, CObjectPtr>> entries)
{
    CObjectPtr const pDictionary = scratch.document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    pDictionary->AddEntry("Type", Name("Annot"));
    pDictionary->AddEntry("Subtype", Name("Line"));
    for (auto const& entry : entries)
        pDictionary->AddEntry(entry.first, entry.second);
    InstallAnnotationClasses();
    RUV::CObjectPtr<CLineAnnotation> const p(
        dynamic_cast<CLineAnnotation*>(CAnnotation::Create(pDictionary.get(), &scratch.document)));
    EXPECT_TRUE(p);
    return p;
}

CObjectPtr Reals(std::vector<double> const& values)
{
    CObjectPtr const p(new CArrayObject());
    for (double d : values)
        p->Add(CObjectPtr(new CRealObject(d)));
    return p;
}

} // namespace

// Every case of the geometry: the rectangle, the drawn line, the leader lines and the
// angles, from the points, the leader-line entries, the endings and the width.
TEST(PdfAnnotationLine, CalcMetricsCases)
{
    struct SCase {
        SLine line;
        char const* szRect;
        char const* szStart;
        char const* szEnd;
        // Leader line 1 outer, inner; leader line 2 inner, outer (empty: none).
        char const* szLeaders;
        double dStartAngle;
        double dEndAngle;
    };
    using A = CAnnotation;
    SCase const aCases[] = {
        // Leader lines to the left of the travel direction, offset and extension.
        {{0, 0, 100, 0, 1, 20, 3, 5}, "-1 -1 101 29", "0 25", "100 25", "0 5|0 28|100 28|100 5", 0, -pi},
        // Negative length: to the right.
        {{0, 0, 100, 0, 1, -20, 3, 5}, "-1 -29 101 1", "0 -25", "100 -25", "0 -5|0 -28|100 -28|100 -5", 0, -pi},
        // Leftward: the left of the travel direction is below.
        {{100, 0, 0, 0, 1, 20}, "-1 -21 101 1", "100 -20", "0 -20", "100 0|100 -20|0 -20|0 0", pi, 0},
        // Sloped.
        {{0, 0, 30, 40, 1, 10}, "-9 -1 31 47", "-8 6", "22 46", "0 0|-8 6|22 46|30 40", std::atan2(40, 30),
         std::atan2(40, 30) - pi},
        // Shortening endings at both ends, then the same line drawn leftwards: not shortened.
        {{0, 0, 100, 0, 1, 0, 0, 0, A::eLineEndingOpenArrow, A::eLineEndingOpenArrow}, "-10 -10 110 10", "1 0", "99 0",
         "", 0, -pi},
        {{100, 0, 0, 0, 1, 0, 0, 0, A::eLineEndingOpenArrow, A::eLineEndingOpenArrow}, "-10 -10 110 10", "100 0", "0 0",
         "", pi, 0},
        // Upward with a shortening start only; downward is not shortened.
        {{0, 0, 0, 100, 1, 0, 0, 0, A::eLineEndingClosedArrow}, "-10 -10 10 110", "0 1", "0 100", "", pi / 2, -pi / 2},
        {{0, 0, 0, 100, 1, 0, 0, 0, A::eLineEndingSquare, A::eLineEndingCircle}, "-10 -10 10 110", "0 1", "0 99", "",
         pi / 2, -pi / 2},
        {{0, 100, 0, 0, 1, 0, 0, 0, A::eLineEndingSquare, A::eLineEndingCircle}, "-10 -10 10 110", "0 100", "0 0", "",
         -pi / 2, -3 * pi / 2},
        // Width 0 takes the room of 1.
        {{0, 0, 100, 0, 0}, "-1 -1 101 1", "0 0", "100 0", "", 0, -pi},
        // A Diamond shortens by the width, a Butt does not.
        {{10, 10, 60, 10, 2, 0, 0, 0, A::eLineEndingDiamond, A::eLineEndingButt}, "-10 -10 80 30", "12 10", "60 10", "",
         0, -pi},
        // Sloped and shortened: the step along the line is w / sqrt(1 + m * m).
        {{0, 0, 30, 40, 5, 0, 0, 0, A::eLineEndingCircle, A::eLineEndingDiamond}, "-50 -50 80 90", "3 4", "27 36", "",
         std::atan2(40, 30), std::atan2(40, 30) - pi},
        // A degenerate line: angles 0 and -pi.
        {{5, 5, 5, 5, 1}, "4 4 6 6", "5 5", "5 5", "", 0, -pi},
    };
    for (SCase const& c : aCases) {
        RUV::CObjectPtr<CLineAnnotation> const p = MakeLine(c.line);
        std::string const where = std::string(c.szRect) + " case";
        EXPECT_EQ(Text(p->GetRect()), c.szRect) << where;
        CLineAnnotation::SGeometry const& g = p->GetGeometry();
        EXPECT_EQ(Text(g.start), c.szStart) << where;
        EXPECT_EQ(Text(g.end), c.szEnd) << where;
        if (c.line.dLL != 0) {
            EXPECT_EQ(Text(g.leader1Outer) + "|" + Text(g.leader1Inner) + "|" + Text(g.leader2Inner) + "|" +
                          Text(g.leader2Outer),
                      c.szLeaders)
                << where;
        }
        EXPECT_NEAR(g.dStartAngle, c.dStartAngle, 1e-12) << where;
        EXPECT_NEAR(g.dEndAngle, c.dEndAngle, 1e-12) << where;
        EXPECT_EQ(Text(g.offset), Text(RUV::CPoint(-p->GetRect().left, -p->GetRect().bottom))) << where;
        // The rectangle is replaced without a mark of its own; the setters marked.
        EXPECT_TRUE(p->IsModified());
    }
    // CalcMetrics alone does not mark.
    CScratch scratch;
    RUV::CObjectPtr<CLineAnnotation> const p = Loaded(scratch, {{"L", Reals({0, 0, 10, 0})}, {"Rect", Reals({0, 0, 5, 5})}});
    EXPECT_EQ(Text(p->GetRect()), "0 0 5 5");
    EXPECT_TRUE(p->CalcMetrics());
    EXPECT_EQ(Text(p->GetRect()), "-1 -1 11 1");
    EXPECT_FALSE(p->IsModified());
}

// The appearance operator by operator: colours, width, dashes, leader lines, the line and
// the endings, in form space; empty content with neither colour (or colours of two
// components); fill-only endings without a stroke colour. qpdf decodes the same content.
TEST(PdfAnnotationLine, AppearanceOperators)
{
    struct SCase {
        SLine line;
        CColor color;
        CColor interior;
        bool bDashed;
        char const* szExpected;
    };
    using A = CAnnotation;
    CColor const red = CColor::CreateRgbColor(1, 0, 0);
    CColor const blue = CColor::CreateRgbColor(0, 0, 1);
    CColor gray;
    gray.m_nCount = 1;
    gray.m_aComponents[0] = 0.5;
    CColor cmyk;
    cmyk.m_nCount = 4;
    cmyk.m_aComponents[0] = 0.1;
    cmyk.m_aComponents[1] = 0.2;
    cmyk.m_aComponents[2] = 0.3;
    cmyk.m_aComponents[3] = 0.4;
    CColor two;
    two.m_nCount = 2;
    two.m_aComponents[0] = two.m_aComponents[1] = 0.5;
    SCase const aCases[] = {
        // Leader lines first, then the line, all moved by the form offset (1, 1).
        {{0, 0, 100, 0, 1, 20, 3, 5}, red, CColor(), false, "1 0 0 RG|1 6 m|1 29 l|S|101 29 m|101 6 l|S|1 26 m|101 26 l|S"},
        // Shortened line, an open and a closed arrow; the interior colour fills the closed one.
        {{0, 0, 100, 0, 1, 0, 0, 0, A::eLineEndingOpenArrow, A::eLineEndingClosedArrow}, blue, red, false,
         "0 0 1 RG|0 0 0 rg|11 10 m|109 10 l|S|1 0 0 rg|19.7942 14.5 m|12 10 l|19.7942 5.5 l|S|100.206 5.5 m|108 10 l|"
         "100.206 14.5 l|b"},
        // Width 0 is written as 0 (the room of 1), dashes with phase 0.
        {{0, 0, 100, 0, 0}, gray, CColor(), true, "0 w|[ 3 2 ] 0 d|0.5 G|1 1 m|101 1 l|S"},
        // CMYK stroke, gray interior, Diamond shortening the start, Butt at the end.
        {{10, 10, 60, 10, 2, 0, 0, 0, A::eLineEndingDiamond, A::eLineEndingButt}, cmyk, gray, false,
         "2 w|0.1 0.2 0.3 0.4 K|0 g|22 20 m|70 20 l|S|0.5 g|22 14 m|28 20 l|22 26 l|16 20 l|b|70 14 m|70 26 l|B"},
        // No stroke colour: only the fillable ending, filled; the arrow draws nothing.
        {{0, 0, 100, 0, 1, 0, 0, 0, A::eLineEndingCircle, A::eLineEndingOpenArrow}, CColor(), red, false,
         "1 0 0 rg|11 10 m|14 10 m|14 11.6569 12.6569 13 11 13 c|9.34315 13 8 11.6569 8 10 c|"
         "8 8.34315 9.34315 7 11 7 c|12.6569 7 14 8.34315 14 10 c|f"},
        {{0, 0, 100, 0, 1, 0, 0, 0, A::eLineEndingCircle, A::eLineEndingSquare}, CColor(), CColor(), false, ""},
        {{0, 0, 100, 0, 1, 0, 0, 0, A::eLineEndingCircle, A::eLineEndingSquare}, two, two, false, ""},
        // Sloped with a leader line, 6 significant digits.
        {{0, 0, 30, 40, 1.5, 10}, red, CColor(), false,
         "1.5 w|1 0 0 RG|9.5 1.5 m|1.5 7.5 l|S|31.5 47.5 m|39.5 41.5 l|S|1.5 7.5 m|31.5 47.5 l|S"},
        {{0, 0, 1.0 / 3, 2.0 / 3, 1}, red, CColor(), false, "1 0 0 RG|1 1 m|1.33333 1.66667 l|S"},
    };
    std::string const dir = vorlex_test::NewScratchFolder("annotlineops");
    std::string const path = dir + "/ops.pdf";
    std::vector<std::pair<int, std::string>> forms;
    {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(document.Create(pdfdoctest::NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr,
                                    nullptr, PDF::CString(), false));
        pdfdoctest::AddPage(document);
        for (SCase const& c : aCases) {
            RUV::CObjectPtr<CLineAnnotation> const p = MakeLine(c.line);
            p->SetColor(c.color);
            p->SetInteriorColor(c.interior);
            if (c.bDashed) {
                double const aDashes[] = {3, 2};
                p->GetBorder()->SetDashPattern(aDashes, 2);
            }
            ASSERT_TRUE(p->Store(&document));
            ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
            CObjectPtr const pForm = p->GetAppearance(eAnnotAPNormal, nullptr);
            ASSERT_TRUE(RUV::IsObjectAddress(pForm.get()));
            EXPECT_EQ(Operators(document, pForm), c.szExpected) << Text(p->GetRect());
            // The form spans the rectangle from the origin.
            EXPECT_EQ(Text(CRect(pForm->GetEntry("BBox"))),
                      Text(CRect(0, 0, p->GetRect().right - p->GetRect().left, p->GetRect().top - p->GetRect().bottom)));
            EXPECT_TRUE(pForm->GetEntry("Resources")->IsDictionary());
            EXPECT_TRUE(pForm->GetEntry("Filter")->NameIs("FlateDecode"));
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

// Load reads every entry (malformed ones as 0, None or no colour) and recomputes only an
// empty rectangle; Store writes them back, the optional ones only when set.
TEST(PdfAnnotationLine, LoadAndStore)
{
    CScratch scratch;
    {
        // Missing C is black; a degenerate rectangle is made from L; unknown endings read None.
        RUV::CObjectPtr<CLineAnnotation> const p =
            Loaded(scratch, {{"Rect", Reals({0, 0, 0, 0})},
                             {"L", Reals({0, 0, 100, 0})},
                             {"LE", Array({Name("Squares"), Name("Circle")})},
                             {"IC", Name("Red")}});
        EXPECT_EQ(Text(p->GetRect()), "-10 -10 110 10");
        EXPECT_EQ(p->GetColor(), CColor::CreateRgbColor(0, 0, 0));
        EXPECT_EQ(p->GetStartPointEnding(), CAnnotation::eLineEndingNone);
        EXPECT_EQ(p->GetEndPointEnding(), CAnnotation::eLineEndingCircle);
        EXPECT_EQ(p->GetInteriorColor().m_nCount, 0);
        EXPECT_FALSE(p->IsModified());
    }
    {
        // A proper rectangle stays until an appearance is made; short arrays read 0.
        RUV::CObjectPtr<CLineAnnotation> const p =
            Loaded(scratch, {{"Rect", Reals({0, 0, 50, 50})},
                             {"L", Array({Int(10), Name("x"), Int(30)})},
                             {"C", Array({})},
                             {"LL", Name("x")},
                             {"CO", Reals({4})}});
        EXPECT_EQ(Text(p->GetRect()), "0 0 50 50");
        EXPECT_EQ(Text(p->GetStartPoint()) + " " + Text(p->GetEndPoint()), "10 0 30 0");
        EXPECT_EQ(p->GetColor().m_nCount, 0);
        EXPECT_EQ(p->GetLL(), 0);
        EXPECT_EQ(Text(p->GetCaptionOffset()), "4 0");
        // Unchanged: stored as it is.
        EXPECT_EQ(p->Store(&scratch.document), p->GetObject());
        EXPECT_EQ(Text(p->GetRect()), "0 0 50 50");
        p->GetBorder()->m_dWidth = 1;
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
        EXPECT_EQ(Text(p->GetRect()), "9 -1 31 1");
        // Neither colour: a form with empty content.
        EXPECT_EQ(annotdrawtest::Decoded(p->GetAppearance(eAnnotAPNormal, nullptr)), "");
    }
    {
        // Every entry both ways.
        RUV::CObjectPtr<CLineAnnotation> const p =
            Loaded(scratch, {{"Rect", Reals({0, 0, 50, 50})},
                             {"L", Reals({1, 2, 3, 4})},
                             {"LE", Array({Name("Diamond"), Name("RClosedArrow")})},
                             {"IC", Reals({0, 1, 0})},
                             {"LL", Reals({5})->GetAt(0)},
                             {"LLE", Reals({2})->GetAt(0)},
                             {"LLO", Reals({1})->GetAt(0)},
                             {"Cap", CObjectPtr(new CBooleanObject(true))},
                             {"CP", Name("Top")},
                             {"CO", Reals({3, -4})},
                             {"Measure", Dict({{"Type", Name("Measure")}})}});
        EXPECT_EQ(p->GetStartPointEnding(), CAnnotation::eLineEndingDiamond);
        EXPECT_EQ(p->GetEndPointEnding(), CAnnotation::eLineEndingRClosedArrow);
        EXPECT_EQ(p->GetLL(), 5);
        EXPECT_EQ(p->GetLLE(), 2);
        EXPECT_EQ(p->GetLLO(), 1);
        EXPECT_TRUE(p->GetCaption());
        EXPECT_STREQ(p->GetCaptionStyle().c_str(), "Top");
        p->MarkChanged();
        PDF::CObject* const pStored = p->Store(&scratch.document);
        ASSERT_TRUE(pStored);
        CObjectPtr const pDictionary(pStored);
        EXPECT_EQ(Numbers(pDictionary->GetEntry("L")), (std::vector<double>{1, 2, 3, 4}));
        EXPECT_TRUE(pDictionary->GetEntry("L")->GetAt(0)->IsReal());
        EXPECT_EQ(Numbers(pDictionary->GetEntry("IC")), (std::vector<double>{0, 1, 0}));
        EXPECT_STREQ(pDictionary->GetEntry("LE")->GetAt(0)->GetName(), "Diamond");
        EXPECT_STREQ(pDictionary->GetEntry("LE")->GetAt(1)->GetName(), "RClosedArrow");
        EXPECT_EQ(pDictionary->GetEntry("LL")->GetRealValue(), 5);
        EXPECT_EQ(pDictionary->GetEntry("LLE")->GetRealValue(), 2);
        EXPECT_EQ(pDictionary->GetEntry("LLO")->GetRealValue(), 1);
        EXPECT_TRUE(pDictionary->GetEntry("Cap")->GetBooleanValue());
        EXPECT_TRUE(pDictionary->GetEntry("CP")->NameIs("Top"));
        EXPECT_EQ(Numbers(pDictionary->GetEntry("CO")), (std::vector<double>{3, -4}));
        EXPECT_TRUE(pDictionary->GetEntry("Measure")->IsDictionary());
        EXPECT_FALSE(p->IsModified());
        // Taken back: the optional entries go when unset.
        p->SetStartPointEnding(CAnnotation::eLineEndingNone);
        p->SetEndPointEnding(CAnnotation::eLineEndingNone);
        p->SetInteriorColorTransparent();
        p->SetLL(0);
        p->SetLLE(0);
        p->SetLLO(0);
        p->SetCaption(false);
        p->SetCaptionStyle(CName());
        p->SetCaptionOffset(RUV::CPoint(0, 0));
        ASSERT_TRUE(p->Store(&scratch.document));
        for (char const* szKey : {"LE", "IC", "LL", "LLE", "LLO", "Cap", "CP", "CO"})
            EXPECT_LT(pDictionary->GetIndex(szKey), 0) << szKey;
        EXPECT_TRUE(pDictionary->GetEntry("L")->IsArray());
    }
    {
        // A new line: no LE for two Nones, [/None /OpenArrow] for an end ending alone.
        RUV::CObjectPtr<CLineAnnotation> const p(new CLineAnnotation());
        p->SetLine(0, 0, 10, 10);
        CObjectPtr const pDictionary(p->Store(&scratch.document));
        EXPECT_LT(pDictionary->GetIndex("LE"), 0);
        p->SetEndPointEnding(CAnnotation::eLineEndingOpenArrow);
        ASSERT_TRUE(p->Store(&scratch.document));
        EXPECT_STREQ(pDictionary->GetEntry("LE")->GetAt(0)->GetName(), "None");
        EXPECT_STREQ(pDictionary->GetEntry("LE")->GetAt(1)->GetName(), "OpenArrow");
        // The border is written as BS.
        p->GetBorder()->SetWidth(3);
        ASSERT_TRUE(p->Store(&scratch.document));
        EXPECT_EQ(pDictionary->GetEntry("BS")->GetEntry("W")->GetRealValue(), 3);
        EXPECT_LT(pDictionary->GetIndex("Border"), 0);
    }
}

// In a PDF/A-1 document a line still writes its interior colour.
TEST(PdfAnnotationLine, InteriorColourInPdfA1)
{
    CScratch scratch;
    scratch.document.SetCompliance(ePDFA1b);
    RUV::CObjectPtr<CLineAnnotation> const p(new CLineAnnotation());
    p->SetLine(0, 0, 10, 10);
    p->SetInteriorColor(CColor::CreateRgbColor(0, 1, 0));
    CObjectPtr const pDictionary(p->Store(&scratch.document));
    EXPECT_EQ(Numbers(pDictionary->GetEntry("IC")), (std::vector<double>{0, 1, 0}));
}

// The setters: an equal value does nothing, a different one (a NaN always) marks the
// change and, for the geometry entries, recomputes the rectangle.
TEST(PdfAnnotationLine, SettersMark)
{
    CScratch scratch;
    RUV::CObjectPtr<CLineAnnotation> const p =
        Loaded(scratch, {{"Rect", Reals({0, 0, 50, 50})}, {"L", Reals({0, 0, 10, 0})}, {"LL", Reals({2})->GetAt(0)}});
    struct SCase {
        char const* szName;
        void (*change)(CLineAnnotation&);
        bool bMarks;
        bool bRecomputes;
    };
    SCase const aCases[] = {
        {"same line", [](CLineAnnotation& a) { a.SetLine(0, 0, 10, 0); }, false, false},
        {"line", [](CLineAnnotation& a) { a.SetLine(0, 0, 20, 0); }, true, true},
        {"same LL", [](CLineAnnotation& a) { a.SetLL(2); }, false, false},
        {"NaN LLO", [](CLineAnnotation& a) { a.SetLLO(std::numeric_limits<double>::quiet_NaN()); }, true, true},
        {"LLE", [](CLineAnnotation& a) { a.SetLLE(1); }, true, true},
        {"same ending", [](CLineAnnotation& a) { a.SetStartPointEnding(CAnnotation::eLineEndingNone); }, false, false},
        {"ending", [](CLineAnnotation& a) { a.SetEndPointEnding(CAnnotation::eLineEndingSlash); }, true, true},
        {"interior", [](CLineAnnotation& a) { a.SetInteriorColor(CColor::CreateRgbColor(1, 1, 0)); }, true, false},
        {"transparent none", [](CLineAnnotation& a) { a.SetInteriorColor(CColor()); a.SetModified(false);
                                                       a.SetInteriorColorTransparent(); }, false, false},
        {"caption", [](CLineAnnotation& a) { a.SetCaption(true); }, true, false},
        {"same caption style", [](CLineAnnotation& a) { a.SetCaptionStyle(CName()); }, false, false},
        {"caption style", [](CLineAnnotation& a) { a.SetCaptionStyle(CName("Inline")); }, true, false},
        {"caption offset", [](CLineAnnotation& a) { a.SetCaptionOffset(RUV::CPoint(0, 1)); }, true, false},
    };
    for (SCase const& c : aCases) {
        p->SetRect(CRect(0, 0, 50, 50));
        p->SetModified(false);
        c.change(*p);
        EXPECT_EQ(p->IsModified(), c.bMarks) << c.szName;
        EXPECT_EQ(Text(p->GetRect()) != "0 0 50 50", c.bRecomputes) << c.szName;
    }
}

// Resize only moves the line (and makes the normal appearance anew); Transform maps the
// points by any valid matrix.
TEST(PdfAnnotationLine, ResizeAndTransform)
{
    CScratch scratch;
    RUV::CObjectPtr<CLineAnnotation> const p(new CLineAnnotation());
    p->GetBorder()->SetWidth(1);
    p->SetColor(CColor::CreateRgbColor(1, 0, 0));
    p->SetLine(0, 0, 100, 0);
    ASSERT_TRUE(p->Store(&scratch.document));
    EXPECT_EQ(Text(p->GetRect()), "-1 -1 101 1");
    EXPECT_TRUE(p->Resize(CRect(-1, -1, 101, 1)));
    EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, nullptr));
    EXPECT_TRUE(p->Resize(CRect(9, 4, 111, 6)));
    EXPECT_EQ(Text(p->GetStartPoint()) + " " + Text(p->GetEndPoint()), "10 5 110 5");
    EXPECT_EQ(Text(p->GetRect()), "9 4 111 6");
    EXPECT_TRUE(p->IsModified());
    ASSERT_TRUE(p->GetAppearance(eAnnotAPNormal, nullptr));
    EXPECT_EQ(Operators(scratch.document, p->GetAppearance(eAnnotAPNormal, nullptr)), "1 0 0 RG|1 1 m|101 1 l|S");
    // Up to one unit of difference is taken as a move.
    EXPECT_TRUE(p->Resize(CRect(19, 4, 121.5, 6)));
    EXPECT_EQ(Text(p->GetStartPoint()), "20 5");
    // The new appearance has the rectangle made from the line again.
    EXPECT_EQ(Text(p->GetRect()), "19 4 121 6");
    // Two units wider, or not a number: refused, nothing changes.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    for (CRect const& r : {CRect(19, 4, 123.5, 6), CRect(19, 4, 121, 9), CRect(nan, 4, 121, 6)}) {
        p->SetModified(false);
        EXPECT_FALSE(p->Resize(r));
        EXPECT_FALSE(p->IsModified());
        EXPECT_EQ(Text(p->GetStartPoint()) + " " + Text(p->GetEndPoint()), "20 5 120 5");
    }

    p->SetModified(false);
    EXPECT_TRUE(p->Transform(RUV::CTransformMatrix(1, 0, 0, 1, 0, 0)));
    EXPECT_FALSE(p->IsModified());
    EXPECT_FALSE(p->Transform(RUV::CTransformMatrix(0, 0, 0, 0, 0, 0)));
    EXPECT_FALSE(p->Transform(RUV::CTransformMatrix(nan, 0, 0, 1, 0, 0)));
    EXPECT_FALSE(p->IsModified());
    // A skewing matrix is taken too: the points are simply mapped.
    EXPECT_TRUE(p->Transform(RUV::CTransformMatrix(1, 0, 1, 1, 0, 10)));
    EXPECT_EQ(Text(p->GetStartPoint()) + " " + Text(p->GetEndPoint()), "25 15 125 15");
    EXPECT_EQ(Text(p->GetRect()), "24 14 126 16");
    EXPECT_TRUE(p->IsModified());
}

// An opacity other than 1 wraps the form for it.
TEST(PdfAnnotationLine, OpacityWrapsTheForm)
{
    CScratch scratch;
    RUV::CObjectPtr<CLineAnnotation> const p(new CLineAnnotation());
    p->SetColor(CColor::CreateRgbColor(0, 0, 1));
    p->SetLine(0, 0, 50, 50);
    p->SetOpacity(0.5);
    ASSERT_TRUE(p->Store(&scratch.document));
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPDown, "On", false));
    EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, "On"));
    CObjectPtr const pWrapper = p->GetAppearance(eAnnotAPDown, "On");
    ASSERT_TRUE(RUV::IsObjectAddress(pWrapper.get()));
    EXPECT_EQ(Operators(scratch.document, pWrapper), "/R0 gs|/MWFOForm Do");
    EXPECT_EQ(pWrapper->GetEntry("Resources")->GetEntry("ExtGState")->GetEntry("R0")->GetEntry("CA")->GetRealValue(),
              0.5);
    CObjectPtr const pForm = pWrapper->GetEntry("Resources")->GetEntry("XObject")->GetEntry("MWFOForm");
    // A new line's border is 0 wide: a hairline.
    EXPECT_EQ(Operators(scratch.document, pForm), "0 w|0 0 1 RG|1 1 m|51 51 l|S");
}

// Lines PyMuPDF made, their appearances removed and made anew by us: poppler's picture of
// ours against mupdf's of its own (masks overlapping at least 0.9, 0.7 with endings),
// every painted pixel inside the rectangle, and qpdf finds the file sound.
TEST(PdfAnnotationLine, DrawnLikeMupdf)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("qpdf") ||
        !annotdrawtest::HavePython("fitz"))
        GTEST_SKIP() << "mutool, pdftoppm, qpdf or PyMuPDF missing";
    std::string const dir = vorlex_test::NewScratchFolder("annotlinepeers");
    annotdrawtest::MakeFixture("pdfannotation_line_fixtures.py", dir);
    annotdrawtest::CompareWithMupdf(dir, "lines", {0.9, 0.9, 0.9, 0.7, 0.7, 0.7});
}

// Lines PyMuPDF made, Loaded and Stored anew into a new document: qpdf shows every entry
// with its value, and finds the file sound.
TEST(PdfAnnotationLine, StoredEntriesAgainstQpdf)
{
    if (!vorlex_test::HaveTool("qpdf") || !annotdrawtest::HavePython("fitz"))
        GTEST_SKIP() << "qpdf or PyMuPDF missing";
    std::string const dir = vorlex_test::NewScratchFolder("annotlinestore");
    annotdrawtest::MakeFixture("pdfannotation_line_fixtures.py", dir);
    annotdrawtest::RoundTrip(dir, "lines", 6);
}
