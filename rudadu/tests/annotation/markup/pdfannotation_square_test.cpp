// Squares and circles: their entries read and written (IC, RD, BE, the black default
// colour, PDF/A-1), the setters, and their appearances as content operators read by our
// content parser and by qpdf; the cloudy outline and its bounds on huge and empty boxes;
// the pictures of the appearances we make for PyMuPDF-made annotations against mupdf's;
// and a Load and Store into a new document that keeps every entry.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace PDF;
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

using TLines = std::vector<std::string>;

// The shell prints the exit status of the import after whatever Python itself prints, so only a
// silent, successful import gives output that starts with 0. A missing module, a missing
// interpreter or a warning on either stream makes the answer false, and the calling test then
// skips.
bool HavePython(char const* szModule)
{
    return RunCommand(std::string("/usr/bin/python3 -c 'import ") + szModule + "' 2>&1; echo $?").find('0') == 0;
}

// As the qpdf reading script writes numbers.
std::string Number(double d)
{
    // Six significant digits absorb rounding differences, so coordinates can be compared as text:
    // 11.19288 becomes "11.1929". A tiny negative rounded to zero would print as "-0", which is
    // folded into "0" so that the sign of a zero cannot fail a comparison.
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.6g", d);
    return std::string(sz) == "-0" ? "0" : sz;
}

// One line per operator: the operands and the operator, separated by single spaces.
class COperatorLister : public CContentParserBase {
public:
    COperatorLister(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream)
        : CContentParserBase(pDocument, pStream)
    {
    }
    // Turns the operands gathered for one operator into text, with a space after each one, array
    // brackets included; a dash operator therefore reads "[ 4 2 ] 0 d". Expected strings in the
    // tests must follow that spacing exactly. Operand kinds not handled here show as "?", as does
    // an operator without a name.
    int OnOperator(CScanner::TToken token) override
    {
        std::string line;
        for (int i = 0; i < m_nOperands; ++i) {
            CContentOperand const& operand = m_aOperands[i];
            switch (operand.m_iKind) {
            case CScanner::eTokenInteger:
            case CScanner::eTokenReal:
                line += Number(operand.m_dValue);
                break;
            case CScanner::eTokenName:
                line += "/" + std::string(operand.m_Name.ToStringView());
                break;
            case CScanner::eTokenArrayBegin:
                line += "[";
                break;
            case CScanner::eTokenArrayEnd:
                line += "]";
                break;
            default:
                line += "?";
                break;
            }
            line += " ";
        }
        char const* const szName = CScanner::GetOperatorName(token);
        m_lines.push_back(line + (szName ? szName : "?"));
        return m_nOperands;
    }
    TLines m_lines;
};

// Lists the operators of a form's decoded stream. A missing appearance gives the single line
// "none" instead of an empty list, so a comparison against it fails with a readable message.
TLines Operators(CDocument* pDocument, CObjectPtr const& pStream)
{
    if (!RUV::IsObjectAddress(pStream.get()))
        return {"none"};
    // Kept in a local for the whole loop, because the lister is given only the raw stream pointer.
    CByteStreamPtr const pData = pStream->GetDecodedStream();
    COperatorLister lister(pDocument, pData.get());
    lister.Reset();
    // The limit ends the loop on a stream for which no end token is ever returned, so a broken
    // appearance fails the comparison instead of hanging the test.
    for (int n = 0; n < 1000000; ++n) {
        int const token = lister.GetNextOperator();
        if (token == CScanner::eTokenEOF || token == 22)
            break;
    }
    return lister.m_lines;
}

std::string Joined(TLines const& lines)
{
    std::string out;
    for (auto const& s : lines)
        out += s + "\n";
    return out;
}

// Rectangle differences as given, not normalised.
CRect Distance(double l, double b, double r, double t)
{
    CRect rd;
    // The four numbers are insets from the edges, not corners, so a bottom larger than the top is
    // valid: 0, 5, 0, 0 lifts the bottom by 5. Swapping the two would move the inset to the other
    // edge.
    rd = RUV::CRect(l, b, r, t);
    return rd;
}

CColor Gray(double g)
{
    // The component count selects the colour space: 0 is no colour, 1 gray, 3 RGB and 4 CMYK. It
    // has to be set along with the value, or the colour would still count as absent.
    CColor c;
    c.m_nCount = 1;
    c.m_aComponents[0] = g;
    return c;
}

CColor Components(std::vector<double> const& values)
{
    // Accepts counts that match no colour space, which the cases with 2 components rely on. The
    // caller must pass no more values than the component array holds; the tests here pass one to
    // four.
    CColor c;
    c.m_nCount = static_cast<int32_t>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        c.m_aComponents[i] = values[i];
    return c;
}

// A one-page file opened for update; Close writes it.
class CNewFile {
public:
    explicit CNewFile(std::string const& name) : m_path(vorlex_test::ScratchPath(name))
    {
        // The smallest usable file: a catalog, a page tree and one Letter-sized page without
        // annotations. Tests add their own, so the annotation order on the page is the order of
        // their AddAnnot calls.
        vorlex_test::WriteFile(
            m_path,
            pdfdoctest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}));
        m_pStream = pdfdoctest::ReadWriteStream(m_path);
        EXPECT_TRUE(m_document.Open(m_pStream.get(), CTextString(), true));
    }
    PDF::CDocument* operator->() { return &m_document; }
    PDF::CDocument& operator*() { return m_document; }
    std::string const& Path() const { return m_path; }
    bool Close()
    {
        // Marked as modified explicitly, so that writing does not depend on the document having
        // noticed the stored annotations. Tests store their annotations and unload the page before
        // calling this, and run qpdf on the path only afterwards.
        m_document.SetModified();
        return m_document.Close();
    }

private:
    std::string m_path;
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    // Declared last on purpose of lifetime: members are destroyed in reverse order, so the
    // document goes before the handler and the stream it was given raw pointers to. Keep this
    // order when adding members.
    PDF::CDocument m_document{&m_handler};
};

// A file of the objects given, opened.
class COpened {
public:
    explicit COpened(std::vector<std::string> const& objects)
    {
        // The counter is shared by all instances, so several files opened within one test run get
        // different names and do not overwrite each other: squares-1.pdf, squares-2.pdf and so on.
        m_path = vorlex_test::ScratchPath("squares-" + std::to_string(++s_nFiles) + ".pdf");
        vorlex_test::WriteFile(m_path, pdfdoctest::MakePdf(objects));
        m_pStream = pdfdoctest::ReadStream(m_path);
        // Opened for reading only. A constructor cannot return the result, so it is kept for
        // IsOpen, which tests assert before they touch a page.
        m_bOpen = m_document.Open(m_pStream.get(), CTextString(), false);
    }
    PDF::CDocument* operator->() { return &m_document; }
    PDF::CDocument* get() { return &m_document; }
    bool IsOpen() const { return m_bOpen; }

private:
    static inline int s_nFiles = 0;
    std::string m_path;
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

// What the qpdf reading script prints for the file: "annot" and the operators of each
// annotation's normal appearance.
TLines QpdfOperators(std::string const& path)
{
    // Error output is merged into the result, so a script that fails shows its message in the
    // mismatch that follows. The paths are quoted for the shell.
    std::string const out =
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_square_ops.py") + " " +
                   ShellQuote(path) + " 2>&1");
    TLines lines;
    size_t at = 0;
    // Splits at newlines. A final newline adds no empty line, and a last line without one is kept:
    // "annot\nS\n" gives "annot" and "S".
    while (at < out.size()) {
        size_t const end = out.find('\n', at);
        lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return lines;
}

// One drawing and the operators it must give. An empty dashes list means a solid border and an
// empty distance list means no RD; otherwise distance must hold four numbers, in the order left,
// bottom, right, top. A colour without components means no stroke or no fill.
struct SDrawCase {
    char const* szName;
    bool bCircle;
    CRect rect;
    CColor color;
    CColor interior;
    double dWidth;
    std::vector<double> dashes;
    std::vector<double> distance;
    double dOpacity;
    TLines expected;
};

RUV::CObjectPtr<CAnnotation> Made(SDrawCase const& c)
{
    // Rectangle, colour and border are set through the base class; interior colour, RD and opacity
    // need the concrete class, hence the two casts below. Nothing is drawn yet: the caller has to
    // add the annotation to a page and then call CreateAppearance.
    RUV::CObjectPtr<CAnnotation> p(CAnnotation::Create(c.bCircle ? "Circle" : "Square"));
    p->SetRect(c.rect);
    p->SetColor(c.color);
    p->GetBorder()->SetWidth(c.dWidth);
    if (!c.dashes.empty())
        p->GetBorder()->SetDashPattern(c.dashes.data(), static_cast<unsigned long>(c.dashes.size()));
    CRect distance;
    if (!c.distance.empty())
        distance = RUV::CRect(c.distance[0], c.distance[1], c.distance[2], c.distance[3]);
    if (auto* pSquare = dynamic_cast<CSquareAnnotation*>(p.get())) {
        pSquare->SetInteriorColor(c.interior);
        pSquare->SetRectangleDistance(distance);
        pSquare->SetOpacity(c.dOpacity);
    } else if (auto* pCircle = dynamic_cast<CCircleAnnotation*>(p.get())) {
        pCircle->SetInteriorColor(c.interior);
        pCircle->SetRectangleDistance(distance);
        pCircle->SetOpacity(c.dOpacity);
    }
    return p;
}

} // namespace

// The appearances as content operators, ours by our parser and the same file's by qpdf:
// the inset by RD and half the border width (also without a stroke), m then re, the
// ellipse counter-clockwise from its left end, the paint operators, colour spaces by
// component count, dashes, and the opacity wrapper.
TEST(PdfAnnotationSquare, AppearanceOperators)
{
    // Every test in here makes this call before it creates an annotation or loads a page.
    InstallAnnotationClasses();
    CColor const red = CColor::CreateRgbColor(1, 0, 0);
    CColor const none;
    // Worked example, RD 10 with width 2 on a 100 by 50 box: the inset is 10 + 2/2 = 11 per side,
    // leaving 100 - 22 = 78 by 50 - 22 = 28. Ellipse control points lie 0.552285 of a semi-axis
    // from the axis ends' midlines: 50 - 27.6142 = 22.3858 for a semi-axis of 50. No "1 w" is
    // expected because 1 is the PDF default line width, and no width at all where nothing is
    // stroked.
    SDrawCase const aCases[] = {
        {"square stroked", false, CRect(0, 0, 100, 50), red, none, 1, {}, {}, 1,
         {"1 0 0 RG", "0.5 0.5 m", "0.5 0.5 99 49 re", "S"}},
        {"square RD 10 width 2", false, CRect(0, 0, 100, 50), red, none, 2, {}, {10, 10, 10, 10}, 1,
         {"2 w", "1 0 0 RG", "11 11 m", "11 11 78 28 re", "S"}},
        {"square RD raises the bottom", false, CRect(0, 0, 100, 50), red, none, 1, {}, {0, 5, 0, 0}, 1,
         {"1 0 0 RG", "0.5 5.5 m", "0.5 5.5 99 44 re", "S"}},
        {"square RD lowers the top", false, CRect(0, 0, 100, 50), red, none, 1, {}, {0, 0, 0, 5}, 1,
         {"1 0 0 RG", "0.5 0.5 m", "0.5 0.5 99 44 re", "S"}},
        {"square off the origin, stroked and filled", false, CRect(200, 300, 260, 340), Gray(0.25),
         Components({0, 0, 1}), 4, {}, {}, 1,
         {"4 w", "0.25 G", "0 0 1 rg", "2 2 m", "2 2 56 36 re", "B"}},
        {"square filled only, inset by an unstroked border", false, CRect(0, 0, 40, 20), none,
         Components({0.1, 0.2, 0.3, 0.4}), 2, {}, {}, 1, {"0.1 0.2 0.3 0.4 k", "1 1 m", "1 1 38 18 re", "f"}},
        {"square dashed CMYK", false, CRect(0, 0, 30, 30), Components({0, 1, 0, 0}), none, 3, {4, 2}, {}, 1,
         {"3 w", "[ 4 2 ] 0 d", "0 1 0 0 K", "1.5 1.5 m", "1.5 1.5 27 27 re", "S"}},
        {"interior of 2 components in gray", false, CRect(0, 0, 10, 10), none, Components({0.3, 0.9}), 0, {}, {},
         1, {"0.3 g", "0 0 m", "0 0 10 10 re", "f"}},
        {"colour of 2 components not stroked", false, CRect(0, 0, 10, 10), Components({0.3, 0.9}),
         Components({1}), 1, {}, {}, 1, {"1 g", "0.5 0.5 m", "0.5 0.5 9 9 re", "f"}},
        {"circle filled gray", true, CRect(0, 0, 100, 50), none, Gray(0.5), 0, {}, {}, 1,
         {"0.5 g", "0 25 m", "0 11.1929 22.3858 0 50 0 c", "77.6142 0 100 11.1929 100 25 c",
          "100 38.8071 77.6142 50 50 50 c", "22.3858 50 0 38.8071 0 25 c", "h", "f"}},
        {"circle stroked RD", true, CRect(10, 10, 110, 110), red, none, 2, {}, {10, 0, 0, 0}, 1,
         {"2 w", "1 0 0 RG", "11 50 m", "11 22.938 30.6995 1 55 1 c", "79.3005 1 99 22.938 99 50 c",
          "99 77.062 79.3005 99 55 99 c", "30.6995 99 11 77.062 11 50 c", "h", "S"}},
        {"circle stroked and filled", true, CRect(0, 0, 20, 20), red, red, 2, {}, {}, 1,
         {"2 w", "1 0 0 RG", "1 0 0 rg", "1 10 m", "1 5.02944 5.02944 1 10 1 c", "14.9706 1 19 5.02944 19 10 c",
          "19 14.9706 14.9706 19 10 19 c", "5.02944 19 1 14.9706 1 10 c", "h", "B"}},
        {"square at half opacity", false, CRect(0, 0, 10, 10), red, none, 2, {}, {}, 0.5,
         {"/R0 gs", "/MWFOForm Do"}},
    };
    CNewFile file("square-operators.pdf");
    PDF::CPage page = file->GetPage(1);
    TLines all;
    for (SDrawCase const& c : aCases) {
        RUV::CObjectPtr<CAnnotation> const p = Made(c);
        // The annotation must be on a page before it is drawn, since drawing needs a document to
        // create the form in; NothingToDraw shows the refusal for an annotation that has none.
        ASSERT_TRUE(page.AddAnnot(p.get())) << c.szName;
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false)) << c.szName;
        CObjectPtr const pForm = p->GetAppearance(eAnnotAPNormal, nullptr);
        ASSERT_TRUE(RUV::IsObjectAddress(pForm.get())) << c.szName;
        TLines const ours = Operators(&*file, pForm);
        EXPECT_EQ(Joined(ours), Joined(c.expected)) << c.szName;
        EXPECT_EQ(pForm->GetEntry("Subtype")->GetName(), std::string("Form")) << c.szName;
        // Only the size of the box is compared with the rectangle. The drawing is relative to the
        // rectangle's corner: the square at 200, 300 with width 4 still starts at 2 2.
        CRect const box(pForm->GetEntry("BBox"));
        EXPECT_EQ(box.right - box.left, c.rect.right - c.rect.left) << c.szName;
        EXPECT_EQ(box.top - box.bottom, c.rect.top - c.rect.bottom) << c.szName;
        all.push_back("annot");
        all.insert(all.end(), ours.begin(), ours.end());
        // With opacity below 1 the visible form holds just a graphics state and a call of an inner
        // form, so the drawing and the opacity value have to be checked one level down. For the 10
        // by 10 square of width 2 the inner rectangle is 1 1 8 8.
        if (c.dOpacity != 1) {
            // The drawing itself is the wrapped form's.
            CObjectPtr const pInner = pForm->GetEntry("Resources")->GetEntry("XObject")->GetEntry("MWFOForm");
            TLines const inner = Operators(&*file, pInner);
            EXPECT_EQ(Joined(inner), Joined({"2 w", "1 0 0 RG", "1 1 m", "1 1 8 8 re", "S"}));
            // The inner operators go right behind the wrapper's two lines, because the qpdf
            // listing is compared with this list as one text and has them in that order.
            all.insert(all.end(), inner.begin(), inner.end());
            EXPECT_EQ(
                pForm->GetEntry("Resources")->GetEntry("ExtGState")->GetEntry("R0")->GetEntry("CA")->GetRealValue(),
                0.5);
        }
        // Storing writes the annotation with its new appearance into the document. Without it the
        // file read by qpdf after Close would lack what was just checked in memory.
        ASSERT_TRUE(RUV::IsObjectAddress(p->Store(&*file)));
    }
    page.Unload();
    ASSERT_TRUE(file.Close());
    // The skip stands after the checks of our own parser, so those run on machines without qpdf
    // too.
    if (!vorlex_test::HaveTool("qpdf") || !HavePython("json"))
        GTEST_SKIP() << "qpdf missing";
    EXPECT_EQ(Joined(QpdfOperators(file.Path())), Joined(all));
    int status = 0;
    // qpdf exits with 0 only if it has neither errors nor warnings, so a mere warning about the
    // written file fails the test as well. Its output is shown as the message.
    std::string const check = RunCommand("qpdf --check " + ShellQuote(file.Path()) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
}

namespace {

// The operators of the cloudy outline of a circle, bump by bump, as the construction
// gives them for a circle (e = 0: the arc length is the angle times the radius).
TLines CloudyCircle(double cx, double cy, double radius, int n)
{
    TLines lines;
    // The walk starts at the rightmost point of the circle and goes counter-clockwise in n equal
    // steps. A bump spans the chord from p to q and consists of two curves, so n bumps give 2n
    // curve lines after the one "m".
    double px = cx + radius;
    double py = cy;
    lines.push_back(Number(px) + " " + Number(py) + " m");
    for (int i = 1; i <= n; ++i) {
        // The last angle is taken as 0 instead of a full turn, so the final point is computed from
        // the same cosine and sine as the start and the outline closes without a rounding gap.
        double const theta = i == n ? 0 : 2 * std::numbers::pi * i / n;
        double const qx = cx + radius * std::cos(theta);
        double const qy = cy + radius * std::sin(theta);
        double const dx = qx - px;
        double const dy = qy - py;
        // The meeting point t lies over the middle of the chord, half a chord length to the left
        // of the direction of travel, which is inwards on this walk. With radius 50 and 39 steps a
        // chord is about 8.05 long, so t lies about 4.02 inside it.
        double const tx = px + dx / 2 - dy / 2;
        double const ty = py + dy / 2 + dx / 2;
        // The control point u is t moved back towards the chord by 0.35 of its length. Both curves
        // use it, so the first arrives at t and the second leaves it along the same line: an
        // inward cusp. At p and q the curves run along the chords, which leaves rounded crests on
        // the circle.
        double const ux = tx + 0.35 * dy;
        double const uy = ty - 0.35 * dx;
        lines.push_back(Number(px + 0.35 * dx) + " " + Number(py + 0.35 * dy) + " " + Number(ux) + " " + Number(uy) +
                        " " + Number(tx) + " " + Number(ty) + " c");
        lines.push_back(Number(ux) + " " + Number(uy) + " " + Number(qx - 0.35 * dx) + " " + Number(qy - 0.35 * dy) +
                        " " + Number(qx) + " " + Number(qy) + " c");
        // The end of this bump is the start of the next; the chord is measured from here.
        px = qx;
        py = qy;
    }
    return lines;
}

RUV::CObjectPtr<CCircleAnnotation> Cloudy(CRect const& rect, double dIntensity, double dWidth)
{
    // Both colours are set, so the border width alone decides the paint operator: width 0 fills
    // with "f", a positive width fills and strokes with "B".
    RUV::CObjectPtr<CCircleAnnotation> p(new CCircleAnnotation());
    p->SetRect(rect);
    p->SetColor(CColor::CreateRgbColor(0, 0, 1));
    p->SetInteriorColor(Gray(0.5));
    p->GetBorder()->SetWidth(dWidth);
    p->SetBorderEffect(CAnnotBorderEffect(CAnnotBorderEffect::eCloudy, dIntensity));
    return p;
}

size_t Count(TLines const& lines, std::string const& suffix)
{
    // Counts lines ending in the suffix. The length test comes first because the subtraction is
    // unsigned and would wrap around for a line shorter than the suffix. Callers pass " c" with
    // its space, so the match is on the whole operator.
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](std::string const& s) {
        return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
    }));
}

} // namespace

// The cloudy circle [0 0 100 100] of intensity 1 without a border: P = 100 pi gives 39
// bumps from (100, 50), 78 curves, h and f; ours and qpdf's reading agree. A wide box
// starts at the top; intensity 0 draws the plain ellipse.
TEST(PdfAnnotationSquare, CloudyOutline)
{
    InstallAnnotationClasses();
    CNewFile file("square-cloudy.pdf");
    PDF::CPage page = file->GetPage(1);
    // Bumps are placed about 8 points apart for each unit of intensity: the perimeter 314.159 over
    // 8 is 39.27, rounded to 39. Width 0 leaves the box without an inset, so the radius is the
    // full 50.
    RUV::CObjectPtr<CCircleAnnotation> const pRound = Cloudy(CRect(0, 0, 100, 100), 1, 0);
    ASSERT_TRUE(page.AddAnnot(pRound.get()));
    ASSERT_TRUE(pRound->CreateAppearance(eAnnotAPNormal, nullptr, false));
    TLines const round = Operators(&*file, pRound->GetAppearance(eAnnotAPNormal, nullptr));
    ASSERT_TRUE(RUV::IsObjectAddress(pRound->Store(&*file)));
    // The cloudy outline asks for round line joins, "1 j", although it is only filled here; the
    // plain ellipse further down has no such line.
    TLines expected = {"1 j", "0.5 g"};
    TLines const bumps = CloudyCircle(50, 50, 50, 39);
    expected.insert(expected.end(), bumps.begin(), bumps.end());
    expected.push_back("h");
    expected.push_back("f");
    EXPECT_EQ(Joined(round), Joined(expected));
    EXPECT_EQ(Count(round, " c"), 78u);

    // Wider than high: from the top (cx, T'), the box inset by the border.
    RUV::CObjectPtr<CCircleAnnotation> const pWide = Cloudy(CRect(0, 0, 200, 100), 2, 4);
    ASSERT_TRUE(page.AddAnnot(pWide.get()));
    ASSERT_TRUE(pWide->CreateAppearance(eAnnotAPNormal, nullptr, false));
    TLines const wide = Operators(&*file, pWide->GetAppearance(eAnnotAPNormal, nullptr));
    ASSERT_TRUE(RUV::IsObjectAddress(pWide->Store(&*file)));
    // Border width 4 insets the box by 2, leaving 2 to 198 by 2 to 98; its centre is 100, 50 and
    // its top 100, 98. The line is searched for rather than indexed because width, join and colour
    // operators come before it.
    auto const at = std::find(wide.begin(), wide.end(), "100 98 m");
    ASSERT_NE(at, wide.end()) << Joined(wide);
    // P of the ellipse of semi-axes 98 and 48: 4 a E(e) = 472.223, for s = 16 29.51: 30 bumps.
    EXPECT_EQ(Count(wide, " c"), 60u) << Joined(wide);
    EXPECT_EQ(wide.back(), "B");
    EXPECT_EQ(wide[wide.size() - 2], "h");
    // The last bump ends where the outline started.
    EXPECT_NE(wide[wide.size() - 3].find(" 100 98 c"), std::string::npos) << wide[wide.size() - 3];

    // The effect is still set to cloudy but with intensity 0, which would make the bump spacing 0.
    // The plain ellipse has four curves, starts at its left end and sets no line join, so the fill
    // colour is the first line.
    RUV::CObjectPtr<CCircleAnnotation> const pFlat = Cloudy(CRect(0, 0, 100, 50), 0, 0);
    ASSERT_TRUE(page.AddAnnot(pFlat.get()));
    ASSERT_TRUE(pFlat->CreateAppearance(eAnnotAPNormal, nullptr, false));
    TLines const flat = Operators(&*file, pFlat->GetAppearance(eAnnotAPNormal, nullptr));
    ASSERT_TRUE(RUV::IsObjectAddress(pFlat->Store(&*file)));
    EXPECT_EQ(Count(flat, " c"), 4u) << Joined(flat);
    EXPECT_EQ(flat[0], "0.5 g");
    EXPECT_EQ(flat[1], "0 25 m");

    page.Unload();
    ASSERT_TRUE(file.Close());
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    // The three listings must be joined in the order in which the circles were added to the page.
    TLines all = {"annot"};
    all.insert(all.end(), round.begin(), round.end());
    all.push_back("annot");
    all.insert(all.end(), wide.begin(), wide.end());
    all.push_back("annot");
    all.insert(all.end(), flat.begin(), flat.end());
    EXPECT_EQ(Joined(QpdfOperators(file.Path())), Joined(all));
}

// A cloudy circle of 1e30 points asks for about 4e29 bumps: it is drawn with 4,096, and
// finishes. Boxes with no ellipse left after the border (semi-axes both 0, or the box
// turned inside out) have no perimeter to place bumps on: the plain ellipse is drawn.
TEST(PdfAnnotationSquare, CloudyOutlineBounds)
{
    InstallAnnotationClasses();
    CNewFile file("square-cloudy-bounds.pdf");
    PDF::CPage page = file->GetPage(1);
    // nCurves is twice the number of bumps for a cloudy outline, or 4 for the plain ellipse that
    // stands in when no outline can be built.
    struct SCase {
        char const* szName;
        CRect rect;
        double dIntensity;
        double dWidth;
        size_t nCurves;
    };
    // For the tiny intensity on the 1e30 box the perimeter over the spacing is about 4e329, beyond
    // the largest double of about 1.8e308, so the limit of 4,096 must hold for an infinite
    // quotient too. The 4 by 4 box with width 10 loses 5 on each side and ends up 6 inside out.
    // The 2 by 2 box would get 6.28 / 16 = 0.39 bumps and is raised to 3. In the last case the
    // width 2e308 is itself infinite.
    SCase const aCases[] = {
        {"1e30 box", CRect(0, 0, 1e30, 1e30), 1, 1, 2 * 4096},
        {"1e30 box, tiny intensity", CRect(0, 0, 1e30, 1e30), 1e-300, 0, 2 * 4096},
        {"small box, tiny intensity", CRect(0, 0, 100, 100), 1e-12, 0, 2 * 4096},
        {"zero box", CRect(0, 0, 0, 0), 1, 0, 4},
        {"a point", CRect(5, 5, 5, 5), 2, 0, 4},
        {"border wider than the box", CRect(0, 0, 4, 4), 1, 10, 4},
        {"three bumps at least", CRect(0, 0, 2, 2), 2, 0, 6},
        {"widths beyond the doubles", CRect(-1e308, -1e308, 1e308, 1e308), 1, 1, 4},
    };
    for (SCase const& c : aCases) {
        RUV::CObjectPtr<CCircleAnnotation> const p = Cloudy(c.rect, c.dIntensity, c.dWidth);
        ASSERT_TRUE(page.AddAnnot(p.get())) << c.szName;
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false)) << c.szName;
        TLines const lines = Operators(&*file, p->GetAppearance(eAnnotAPNormal, nullptr));
        // Curves from the current point are written as "v".
        EXPECT_EQ(Count(lines, " c") + Count(lines, " v") + Count(lines, " y"), c.nCurves)
            << c.szName << "\n" << Joined(lines).substr(0, 2000);
        // An infinite width or a zero perimeter easily turns into not-a-number in later
        // arithmetic, and such a token would make the content stream unreadable. Assert is used so
        // that a failure reports one line and not thousands.
        for (auto const& line : lines)
            ASSERT_EQ(line.find("nan"), std::string::npos) << c.szName << ": " << line;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[lines.size() - 2], "h") << c.szName;
        ASSERT_TRUE(RUV::IsObjectAddress(p->Store(&*file))) << c.szName;
    }
    page.Unload();
    // (No qpdf check here: qpdf reads a Rect of 1e30, written without an exponent, as an
    // integer beyond 64 bits and warns.)
    ASSERT_TRUE(file.Close());
}

// Nothing to stroke or fill gives an empty appearance, replacing one there was, and true;
// a colour without a border width is not stroked.
TEST(PdfAnnotationSquare, NothingToDraw)
{
    InstallAnnotationClasses();
    CNewFile file("square-empty.pdf");
    PDF::CPage page = file->GetPage(1);
    RUV::CObjectPtr<CSquareAnnotation> const p(new CSquareAnnotation());
    p->SetRect(CRect(0, 0, 50, 50));
    p->GetBorder()->SetWidth(1);
    ASSERT_TRUE(page.AddAnnot(p.get()));
    // A newly made annotation has no colour at all, unlike one loaded from a dictionary without C,
    // which is black. So a border width of 1 alone draws nothing here, and the call still reports
    // success.
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, nullptr));

    p->SetColor(CColor::CreateRgbColor(0, 1, 0));
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_TRUE(p->GetAppearance(eAnnotAPNormal, nullptr));
    // The colour stays green; only the width goes to 0. The appearance made just before has to
    // disappear, or viewers would go on showing a border that is no longer set.
    p->GetBorder()->SetWidth(0);
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, nullptr));

    // A state's slot is emptied, the state kept; the direct appearance goes.
    p->GetBorder()->SetWidth(1);
    // The down appearance has its own slot, so it can be made while the normal one is empty.
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPDown, nullptr, false));
    EXPECT_TRUE(p->GetAppearance(eAnnotAPDown, nullptr));
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, "On", false));
    EXPECT_TRUE(p->GetAppearance(eAnnotAPNormal, "On"));
    p->SetColor(CColor());
    ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, "On", false));
    EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, "On"));
    // The name "On" is still counted though its form is gone, so emptying a state does not remove
    // it from the list of states.
    EXPECT_EQ(p->GetAppearanceNamesCount(), 1);

    // Without a document nothing can be drawn: refused, not reported as done.
    RUV::CObjectPtr<CCircleAnnotation> const pLoose(new CCircleAnnotation());
    pLoose->SetRect(CRect(0, 0, 50, 50));
    pLoose->SetInteriorColor(Gray(0));
    EXPECT_FALSE(pLoose->CreateAppearance(eAnnotAPNormal, nullptr, false));
    // Once nothing is left to draw, the same annotation without a document succeeds. Whether there
    // is anything to draw must therefore be decided before a document is asked for.
    pLoose->SetInteriorColorTransparent();
    EXPECT_TRUE(pLoose->CreateAppearance(eAnnotAPNormal, nullptr, false));
    page.Unload();
}

// Resize takes the rectangle and remakes the normal appearance; Transform ends in it.
TEST(PdfAnnotationSquare, ResizeRemakesTheAppearance)
{
    InstallAnnotationClasses();
    CNewFile file("square-resize.pdf");
    PDF::CPage page = file->GetPage(1);
    RUV::CObjectPtr<CCircleAnnotation> const p(new CCircleAnnotation());
    p->SetRect(CRect(0, 0, 50, 50));
    p->SetColor(Gray(0));
    p->GetBorder()->SetWidth(1);
    ASSERT_TRUE(page.AddAnnot(p.get()));
    // Adding the annotation to a page does not draw it, which lets the next step show that a
    // resize to the same rectangle does not either.
    EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, nullptr));
    // The same rectangle: nothing happens.
    ASSERT_TRUE(p->Resize(CRect(0, 0, 50, 50)));
    EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, nullptr));
    // The corners are given the wrong way round and come out as left 10, bottom 20, right 100, top
    // 100. That is 90 by 80, so with half the border width of 1 the ellipse starts at 0.5 40.
    // Index 1 is the "m" line: the colour comes first, and a width of 1 is not written.
    ASSERT_TRUE(p->Resize(CRect(100, 100, 10, 20)));
    EXPECT_EQ(p->GetRect().left, 10);
    EXPECT_EQ(p->GetRect().top, 100);
    EXPECT_TRUE(p->IsDateDue());
    CObjectPtr const pForm = p->GetAppearance(eAnnotAPNormal, nullptr);
    ASSERT_TRUE(pForm);
    EXPECT_EQ(Operators(&*file, pForm)[1], "0.5 40 m");
    // Scaling by 2 gives 20 to 200 by 40 to 200, a height of 160 and a start at 0.5 80. The x
    // stays 0.5 because the border width is not scaled with the rectangle.
    ASSERT_TRUE(p->Transform(RUV::CTransformMatrix(2, 0, 0, 2, 0, 0)));
    EXPECT_EQ(p->GetRect().right, 200);
    CObjectPtr const pScaled = p->GetAppearance(eAnnotAPNormal, nullptr);
    ASSERT_TRUE(pScaled);
    // A new form must be made rather than the old one edited. The first form is still held by
    // pForm, so its address cannot have been reused.
    EXPECT_NE(pScaled.get(), pForm.get());
    EXPECT_EQ(Operators(&*file, pScaled)[1], "0.5 80 m");
    page.Unload();
}

// The setters: equal values change nothing; RD negatives become 0; the interior colour
// made transparent once; the border effect absent or present.
TEST(PdfAnnotationSquare, Setters)
{
    InstallAnnotationClasses();
    RUV::CObjectPtr<CSquareAnnotation> const p(new CSquareAnnotation());
    EXPECT_EQ(p->GetType(), CAnnotation::eAnnotSquare);
    EXPECT_TRUE(p->IsSquare());
    EXPECT_FALSE(p->IsCircle());
    EXPECT_STREQ(p->GetSubtype(), "Square");
    EXPECT_EQ(p->GetInteriorColor().m_nCount, 0);
    // Only the left value is negative and becomes 0; the others must arrive in their own fields,
    // which four different numbers make visible.
    p->SetRectangleDistance(Distance(-1, 2, 3, 4));
    CRect const& rd = p->GetRectangleDistance();
    EXPECT_EQ(rd.left, 0);
    EXPECT_EQ(rd.bottom, 2);
    EXPECT_EQ(rd.right, 3);
    EXPECT_EQ(rd.top, 4);
    EXPECT_TRUE(p->IsModified());

    // Read in array order, not normalised: the second moves the bottom, the fourth the top.
    COpened doc({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
                 "<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /RD [30 20 10 -5] /IC [0.5] >>"});
    ASSERT_TRUE(doc.IsOpen());
    PDF::CPage page = doc->GetPage(1);
    auto* const pLoaded = dynamic_cast<CSquareAnnotation*>(page.GetAnnot(0));
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_FALSE(pLoaded->IsModified());
    CRect const& loaded = pLoaded->GetRectangleDistance();
    EXPECT_EQ(loaded.left, 30);
    EXPECT_EQ(loaded.bottom, 20);
    EXPECT_EQ(loaded.right, 10);
    // Loading keeps the negative value as it is in the file; only the setter turns negatives into
    // 0.
    EXPECT_EQ(loaded.top, -5);
    EXPECT_EQ(pLoaded->GetInteriorColor(), Gray(0.5));
    // No C: black.
    EXPECT_EQ(pLoaded->GetColor(), CColor::CreateRgbColor(0, 0, 0));
    pLoaded->SetInteriorColor(Gray(0.5));
    // Passing back the loaded values, -5 included, has to count as no change. If negatives were
    // made 0 before the comparison, the top would go from -5 to 0 and the annotation would be
    // marked as modified.
    pLoaded->SetRectangleDistance(loaded);
    EXPECT_FALSE(pLoaded->IsModified());
    pLoaded->SetInteriorColorTransparent();
    EXPECT_TRUE(pLoaded->IsModified());
    EXPECT_EQ(pLoaded->GetInteriorColor().m_nCount, 0);
    // The annotation and the references taken from it are not used after the page is unloaded.
    page.Unload();

    RUV::CObjectPtr<CCircleAnnotation> const pCircle(new CCircleAnnotation());
    EXPECT_EQ(pCircle->GetType(), CAnnotation::eAnnotCircle);
    EXPECT_TRUE(pCircle->IsCircle());
    EXPECT_FALSE(pCircle->IsSquare());
    EXPECT_STREQ(pCircle->GetSubtype(), "Circle");
    EXPECT_FALSE(pCircle->GetBorderEffect());
    // Storing without a document is used here to clear the modified flag, so that the next setter
    // call is judged on its own. The same is done again further down, after the border effect has
    // been set.
    pCircle->Store(nullptr);
    EXPECT_FALSE(pCircle->IsModified());
    pCircle->SetBorderEffect(std::nullopt);
    EXPECT_FALSE(pCircle->IsModified());
    pCircle->SetBorderEffect(CAnnotBorderEffect(CAnnotBorderEffect::eCloudy, 1.5));
    EXPECT_TRUE(pCircle->IsModified());
    ASSERT_TRUE(pCircle->GetBorderEffect());
    EXPECT_EQ(pCircle->GetBorderEffect()->m_dIntensity, 1.5);
    pCircle->Store(nullptr);
    // Equality is by value: a separately built effect with the same kind and intensity changes
    // nothing, while taking the effect away does.
    pCircle->SetBorderEffect(CAnnotBorderEffect(CAnnotBorderEffect::eCloudy, 1.5));
    EXPECT_FALSE(pCircle->IsModified());
    pCircle->SetBorderEffect(std::nullopt);
    EXPECT_TRUE(pCircle->IsModified());
    EXPECT_FALSE(pCircle->GetBorderEffect());
}

// Load and Store of the entries: IC, RD (written only when not all 0), BE of circles
// (kept but not read on squares), the black default colour written after a change, a
// circle whose BE is no border effect failing to load, and PDF/A-1 leaving IC out while
// the appearance fills with it.
TEST(PdfAnnotationSquare, LoadAndStore)
{
    InstallAnnotationClasses();
    COpened doc({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] >>",
                 "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /BE << /S /C /I 1 >> >>",
                 "<< /Type /Annot /Subtype /Circle /Rect [0 0 10 10] /BE << /S /C /I 2 >> /IC [0 1 0] /C [1 0 0] "
                 "/RD [1 1 1 1] >>",
                 "<< /Type /Annot /Subtype /Circle /Rect [0 0 10 10] /BE << /S 1 >> >>",
                 "<< /Type /Annot /Subtype /Circle /Rect [0 0 10 10] /BE << /S /S >> >>",
                 "<< /Type /Annot /Subtype /Circle /Rect [0 0 10 10] /BE 5 >>"});
    ASSERT_TRUE(doc.IsOpen());
    PDF::CObjectPtr const pAnnots = doc->GetPage(1)->GetEntry("Annots");
    // Builds an annotation straight from the dictionary, without loading the page. Indices 0 to 4
    // are the objects 4 to 8 above. The result is null when loading fails, and otherwise goes into
    // a smart pointer.
    auto const load = [&](int i) { return CAnnotation::Create(pAnnots->GetAt(i).get(), doc.get()); };

    RUV::CObjectPtr<CAnnotation> const pSquare(load(0));
    ASSERT_TRUE(pSquare);
    ASSERT_TRUE(pSquare->IsSquare());
    auto* const pSq = static_cast<CSquareAnnotation*>(pSquare.get());
    // A change is needed to make Store write the dictionary; an unmodified annotation gets its old
    // one back, as the first circle shows below. This is also why the default black turns up in C
    // here.
    pSq->SetInteriorColor(CColor::CreateRgbColor(0, 0, 1));
    PDF::CObject* const pSqDict = pSq->Store(doc.get());
    ASSERT_TRUE(RUV::IsObjectAddress(pSqDict));
    CObjectPtr const pSqObject(pSqDict);
    EXPECT_EQ(pSqObject->GetEntry("C")->GetSize(), 3);
    EXPECT_EQ(pSqObject->GetEntry("C")->GetAt(0)->GetRealValue(), 0);
    EXPECT_EQ(pSqObject->GetEntry("IC")->GetAt(2)->GetRealValue(), 1);
    // GetIndex is negative for a key that is not there. The square had no RD and its differences
    // are all 0, so none is written.
    EXPECT_LT(pSqObject->GetIndex("RD"), 0);
    // Not a square's entry: kept as it was.
    EXPECT_EQ(pSqObject->GetEntry("BE")->GetEntry("I")->GetRealValue(), 1);

    RUV::CObjectPtr<CAnnotation> const pCircle(load(1));
    ASSERT_TRUE(pCircle);
    auto* const pCi = static_cast<CCircleAnnotation*>(pCircle.get());
    ASSERT_TRUE(pCi->GetBorderEffect());
    EXPECT_EQ(pCi->GetBorderEffect()->m_effect, CAnnotBorderEffect::eCloudy);
    EXPECT_EQ(pCi->GetBorderEffect()->m_dIntensity, 2);
    // Unmodified: the dictionary as it is.
    EXPECT_EQ(pCi->Store(doc.get()), pAnnots->GetAt(1).get());
    // The circle came with RD 1 1 1 1 and a cloudy effect. Setting zeros and no effect must remove
    // the old keys from the dictionary, not just leave them unwritten, while IC stays as loaded.
    pCi->SetRectangleDistance(Distance(0, 0, 0, 0));
    pCi->SetBorderEffect(std::nullopt);
    CObjectPtr const pCiObject(pCi->Store(doc.get()));
    EXPECT_LT(pCiObject->GetIndex("RD"), 0);
    EXPECT_LT(pCiObject->GetIndex("BE"), 0);
    EXPECT_EQ(pCiObject->GetEntry("IC")->GetAt(1)->GetRealValue(), 1);

    // "S" no name: the border effect fails, and with it the circle.
    EXPECT_EQ(load(2), nullptr);
    // The style name S means no effect, but the entry exists: the annotation reports an effect of
    // kind eNone, which differs from having none.
    RUV::CObjectPtr<CAnnotation> const pNone(load(3));
    ASSERT_TRUE(pNone);
    ASSERT_TRUE(static_cast<CCircleAnnotation*>(pNone.get())->GetBorderEffect());
    EXPECT_EQ(static_cast<CCircleAnnotation*>(pNone.get())->GetBorderEffect()->m_effect, CAnnotBorderEffect::eNone);
    // Here BE is a number and not a dictionary, which fails the load in the same way.
    EXPECT_EQ(load(4), nullptr);

    // PDF/A-1: IC is not written, yet filled with.
    CNewFile file("square-pdfa1.pdf");
    // The compliance is set before the annotation is made and stored, since Store depends on it
    // when it decides about IC.
    file->SetCompliance(ePDFA1b);
    PDF::CPage page = file->GetPage(1);
    RUV::CObjectPtr<CSquareAnnotation> const pA(new CSquareAnnotation());
    pA->SetRect(CRect(0, 0, 20, 20));
    pA->SetInteriorColor(CColor::CreateRgbColor(0, 0, 1));
    pA->SetRectangleDistance(Distance(1, 2, 3, 4));
    ASSERT_TRUE(page.AddAnnot(pA.get()));
    ASSERT_TRUE(pA->CreateAppearance(eAnnotAPNormal, nullptr, false));
    CObjectPtr const pAObject(pA->Store(&*file));
    EXPECT_LT(pAObject->GetIndex("IC"), 0);
    EXPECT_EQ(pAObject->GetEntry("RD")->GetAt(3)->GetRealValue(), 4);
    TLines const lines = Operators(&*file, pA->GetAppearance(eAnnotAPNormal, nullptr));
    ASSERT_FALSE(lines.empty());
    // Without a border colour nothing is stroked, so the fill colour is the first operator. The
    // colour left out of the dictionary must thus still be known to the annotation when it draws.
    EXPECT_EQ(lines[0], "0 0 1 rg");
    page.Unload();
}

namespace {

// Painted pixels of a PPM (any channel below 230) and its width and height.
struct SMask {
    // A width of 0 marks a picture that could not be read. Pixels are kept row by row from the
    // top, so x, y is at y * w + x.
    int w = 0, h = 0;
    std::vector<bool> painted;
    long Count() const { return static_cast<long>(std::count(painted.begin(), painted.end(), true)); }
};

SMask ReadMask(std::string const& path)
{
    SMask mask;
    std::string const data = vorlex_test::ReadFile(path);
    int nMax = 0;
    int nRead = 0;
    // The %n gives the length of the header and is not counted in the result, hence 3. No blank
    // may follow the last number in the format: it would also swallow first pixel bytes that
    // happen to have the value of a space or newline.
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &mask.w, &mask.h, &nMax, &nRead) != 3 || nMax != 255)
        return SMask();
    // Exactly one white-space byte separates the header from the pixels, hence the + 1. The size
    // check after it demands three bytes per pixel, no more and no less.
    std::string const pixels = data.substr(static_cast<size_t>(nRead) + 1);
    if (pixels.size() != static_cast<size_t>(mask.w) * static_cast<size_t>(mask.h) * 3)
        return SMask();
    mask.painted.resize(static_cast<size_t>(mask.w) * static_cast<size_t>(mask.h));
    // The cast matters where char is signed: a white byte of 255 would read as -1, fall below 230
    // and count as painted. The threshold leaves very light anti-aliased edge pixels out of the
    // mask.
    for (size_t i = 0; i < mask.painted.size(); ++i)
        mask.painted[i] = static_cast<unsigned char>(pixels[i * 3]) < 230 ||
                          static_cast<unsigned char>(pixels[i * 3 + 1]) < 230 ||
                          static_cast<unsigned char>(pixels[i * 3 + 2]) < 230;
    return mask;
}

// Pixels painted in both over pixels painted in either.
double Overlap(SMask const& a, SMask const& b)
{
    // For example 900 shared pixels out of 1000 painted in either picture give 0.9, just enough
    // for the caller. Missing and surplus paint both lower the value. Two blank pictures give 0,
    // not a perfect match. The caller makes sure the sizes agree, since the loop stops at the
    // shorter mask.
    long both = 0;
    long either = 0;
    for (size_t i = 0; i < a.painted.size() && i < b.painted.size(); ++i) {
        both += a.painted[i] && b.painted[i];
        either += a.painted[i] || b.painted[i];
    }
    return either ? static_cast<double>(both) / static_cast<double>(either) : 0;
}

} // namespace

// PyMuPDF's squares and circles with their appearances removed, drawn anew by ours:
// poppler's picture of ours covers what mupdf draws of its own (pixel masks overlapping
// at least 0.9), inside the annotation rectangle; qpdf finds the file sound.
TEST(PdfAnnotationSquare, AppearancesDrawLikeMupdf)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("qpdf") ||
        !HavePython("fitz") || !HavePython("pikepdf"))
        GTEST_SKIP() << "mutool, pdftoppm, qpdf, PyMuPDF or pikepdf missing";
    InstallAnnotationClasses();
    std::string const dir = vorlex_test::NewScratchFolder("annotsquare");
    int status = 0;
    std::string const made =
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_square_fixtures.py") +
                       " " + ShellQuote(dir) + " 2>&1",
                   &status);
    ASSERT_EQ(status, 0) << made;
    std::string const theirs = dir + "/shapes.pdf";
    std::string const ours = dir + "/ours.pdf";
    // The file without appearances is copied first, because ours is opened for update and
    // rewritten in place.
    vorlex_test::WriteFile(ours, vorlex_test::ReadFile(dir + "/bare.pdf"));
    std::vector<CRect> rects;
    {
        // The block limits the life of the document and its stream, so both are gone before the
        // external tools read the file.
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(ours);
        ASSERT_TRUE(document.Open(pStream.get(), CTextString(), true));
        for (int n = 1; n <= document.GetPageCount(); ++n) {
            PDF::CPage page = document.GetPage(n);
            ASSERT_EQ(page.GetAnnotCount(), 1) << n;
            CAnnotation* const p = page.GetAnnot(0);
            ASSERT_TRUE(p->IsSquare() || p->IsCircle()) << n;
            // Makes sure the fixture really has no appearance, or the picture compared later might
            // not be ours.
            EXPECT_FALSE(p->GetAppearance(eAnnotAPNormal, nullptr)) << n;
            ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false)) << n;
            ASSERT_TRUE(p->GetAppearance(eAnnotAPNormal, nullptr)) << n;
            ASSERT_TRUE(RUV::IsObjectAddress(p->Store(&document))) << n;
            // Collected in page order, so the rectangle of page n is at index n - 1 in the loop
            // over the pictures.
            rects.push_back(p->GetRect());
            page.Unload();
        }
        document.SetModified();
        ASSERT_TRUE(document.Close());
    }
    std::string const check = RunCommand("qpdf --check " + ShellQuote(ours) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    for (int n = 1; n <= static_cast<int>(rects.size()); ++n) {
        std::string const theirPicture = dir + "/mupdf-" + std::to_string(n) + ".ppm";
        // Has no extension because pdftoppm adds ".ppm" itself; with -singlefile it adds no page
        // number either. Both tools draw at 144 dots per inch, which is 2 pixels a point, so the
        // pictures can be compared pixel by pixel.
        std::string const ourPicture = dir + "/poppler-" + std::to_string(n);
        RunCommand("mutool draw -q -r 144 -o " + ShellQuote(theirPicture) + " " + ShellQuote(theirs) + " " +
                   std::to_string(n) + " 2>&1");
        RunCommand("pdftoppm -r 144 -f " + std::to_string(n) + " -l " + std::to_string(n) + " -singlefile " +
                   ShellQuote(ours) + " " + ShellQuote(ourPicture) + " 2>&1");
        SMask const a = ReadMask(theirPicture);
        SMask const b = ReadMask(ourPicture + ".ppm");
        // A width of 0 means the tool wrote no readable picture; without this check two failed
        // pictures would pass the size comparison.
        ASSERT_GT(a.w, 0) << n;
        ASSERT_EQ(a.w, b.w) << n;
        ASSERT_EQ(a.h, b.h) << n;
        EXPECT_GT(b.Count(), 1000) << n;
        EXPECT_GE(Overlap(a, b), 0.9) << "page " << n << ": mupdf " << a.Count() << ", ours " << b.Count();
        // Every painted pixel of ours within the rectangle (200 points high, 2 pixels a
        // point; a pixel of anti-aliasing around it).
        CRect const& r = rects[static_cast<size_t>(n - 1)];
        // Picture rows count downwards while page coordinates go up, so y is compared with 2 *
        // (200 - top): a top of 150 lies at row 100.
        long nOutside = 0;
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x)
                if (b.painted[static_cast<size_t>(y) * b.w + x] &&
                    (x < 2 * r.left - 1 || x > 2 * r.right + 1 || y < 2 * (200 - r.top) - 1 ||
                     y > 2 * (200 - r.bottom) + 1))
                    ++nOutside;
        EXPECT_EQ(nOutside, 0) << "page " << n;
    }
}

namespace {

// The entries of every annotation of the file as qpdf reads them, AP and P left out
// (object numbers differ between files), numbers to 6 digits.
std::string QpdfEntries(std::string const& path)
{
    // References are followed and replaced by their values, so direct and indirect entries compare
    // equal. Leaving out P and Parent also keeps the walk from running in circles, from the
    // annotation to its page and back. Booleans are tested before numbers because a Python bool is
    // an int. The default S is dropped only next to a W, so the S of a border effect stays.
    static char const c_szScript[] =
        "import json, subprocess, sys\n"
        "out = json.loads(subprocess.run(['qpdf', '--json', sys.argv[1]], check=True, capture_output=True).stdout)\n"
        "objects = out['qpdf'][1]\n"
        "def value(ref):\n"
        "    e = objects.get('obj:' + ref, {})\n"
        "    return e.get('value', e.get('stream', {}).get('dict'))\n"
        "def norm(v):\n"
        "    if isinstance(v, bool) or v is None:\n"
        "        return v\n"
        "    if isinstance(v, (int, float)):\n"
        "        return '%.6g' % v\n"
        "    if isinstance(v, str) and v.endswith(' R'):\n"
        "        return norm(value(v))\n"
        "    if isinstance(v, list):\n"
        "        return [norm(x) for x in v]\n"
        "    if isinstance(v, dict):\n"
        "        d = {k: norm(x) for k, x in sorted(v.items()) if k not in ('/AP', '/P', '/Parent')}\n"
        "        # A solid border style is written without its default S.\n"
        "        if d.get('/S') == '/S' and '/W' in d:\n"
        "            del d['/S']\n"
        "        return d\n"
        "    return v\n"
        "for page in out['pages']:\n"
        "    for ref in value(page['object']).get('/Annots', []):\n"
        "        print(json.dumps(norm(ref), sort_keys=True))\n";
    std::string const script = vorlex_test::ScratchPath("square-entries.py");
    vorlex_test::WriteFile(script, c_szScript);
    return RunCommand("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(path) + " 2>&1");
}

} // namespace

// PyMuPDF's squares and circles (and a cloudy circle with RD made by pikepdf) loaded in a
// new document and stored there after a change that changes nothing: every entry stays as
// qpdf reads it, and qpdf finds the file sound.
TEST(PdfAnnotationSquare, RoundTripKeepsEveryEntry)
{
    if (!vorlex_test::HaveTool("qpdf") || !HavePython("fitz") || !HavePython("pikepdf"))
        GTEST_SKIP() << "qpdf, PyMuPDF or pikepdf missing";
    InstallAnnotationClasses();
    std::string const dir = vorlex_test::NewScratchFolder("annotsquareround");
    int status = 0;
    std::string const made =
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_square_fixtures.py") +
                       " " + ShellQuote(dir) + " 2>&1",
                   &status);
    ASSERT_EQ(status, 0) << made;
    for (char const* szName : {"shapes", "entries"}) {
        std::string const in = dir + "/" + szName + ".pdf";
        std::string const out = dir + "/" + szName + "-stored.pdf";
        int nStored = 0;
        {
            vorlex_test::CRecordingHandler handler;
            PDF::CDocument source(&handler);
            CByteStreamPtr const pInput = pdfdoctest::ReadStream(in);
            ASSERT_TRUE(source.Open(pInput.get(), CTextString(), false));
            PDF::CDocument target(&handler);
            // The target starts without pages; those of the source are rebuilt in it one at a
            // time.
            ASSERT_TRUE(target.Create(pdfdoctest::NewFileStream(out), CTextString(), CTextString(), -1, 0, nullptr,
                                      nullptr, PDF::CString(), false));
            CObjectCopier copier(source.GetFile(), target.GetFile(), eObjStmCategoryNone);
            ASSERT_TRUE(copier.Init(source.GetFile(), target.GetFile()));
            for (int n = 1; n <= source.GetPageCount(); ++n) {
                PDF::CPage page = source.GetPage(n);
                PDF::CPage copy = target.CreatePage(page);
                CObjectPtr const& pPage = page;
                // The entries are gathered first and copied afterwards. Type and Parent are left
                // out because the new page has its own: a copied Parent would lead back into the
                // source's page tree.
                std::vector<std::pair<std::string, CObjectPtr>> entries;
                for (int i = pPage->GetBegin(); i != pPage->GetEnd(); i = pPage->GetNext(i))
                    if (char const* szKey = pPage->GetKey(i);
                        szKey && std::strcmp(szKey, "Type") && std::strcmp(szKey, "Parent"))
                        entries.emplace_back(szKey, pPage->GetValue(i));
                for (auto const& entry : entries)
                    copy->AddEntry(entry.first.c_str(), copier.Traverse(entry.second));
                // The page object is loaded only after the entries are in place, since its
                // annotations come from the copied Annots array.
                CPage_new* const pObject = copy.GetPageObject();
                ASSERT_TRUE(pObject && pObject->Load(copy.get(), &target));
                for (int i = 0; i < pObject->GetAnnotCount(); ++i) {
                    CAnnotation* const p = pObject->GetAnnot(i);
                    ASSERT_TRUE(p && (p->IsSquare() || p->IsCircle()));
                    // Changed and changed back: the whole dictionary is written anew.
                    if (auto* pSquare = dynamic_cast<CSquareAnnotation*>(p)) {
                        // The detour over another gray is needed: setting an equal colour does not
                        // mark the annotation as modified, and Store would then hand back the
                        // copied dictionary without writing it anew.
                        CColor const kept = pSquare->GetInteriorColor();
                        pSquare->SetInteriorColor(Gray(0.123));
                        pSquare->SetInteriorColor(kept);
                    } else if (auto* pCircle = dynamic_cast<CCircleAnnotation*>(p)) {
                        CColor const kept = pCircle->GetInteriorColor();
                        pCircle->SetInteriorColor(Gray(0.123));
                        pCircle->SetInteriorColor(kept);
                    }
                    ASSERT_TRUE(p->IsModified());
                    ASSERT_TRUE(RUV::IsObjectAddress(p->Store(&target)));
                    ++nStored;
                }
                // The page is added once its annotations are stored, so it goes in with the
                // rewritten dictionaries.
                ASSERT_TRUE(target.AddPage(copy));
                page.Unload();
            }
            target.SetModified();
            ASSERT_TRUE(target.Close());
            source.Close();
        }
        // The exact counts catch a loop that found no annotations, in which case the comparison
        // below would only prove that copying works.
        EXPECT_EQ(nStored, std::strcmp(szName, "shapes") == 0 ? 8 : 3);
        std::string before = QpdfEntries(in);
        // If the script failed for both files, two equal error texts would compare as equal.
        // Finding an IC entry shows that real entries were printed.
        ASSERT_NE(before.find("/IC"), std::string::npos) << before;
        // The circle without C is black, written once the circle is stored after a change.
        std::string const noColor = R"({"/BE": {"/I": "0", "/S": "/S"}, "/Contents")";
        // The search text ends with the Contents key, and the black C goes in just before it,
        // where sorted keys put it: BE, C, Contents. Other annotations are left untouched, so a
        // default colour appearing anywhere else fails the comparison.
        if (size_t const at = before.find(noColor); at != std::string::npos)
            before.insert(at + noColor.size() - std::strlen(R"("/Contents")"), R"("/C": ["0", "0", "0"], )");
        EXPECT_EQ(QpdfEntries(out), before) << szName;
        std::string const check = RunCommand("qpdf --check " + ShellQuote(out) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
    }
}
