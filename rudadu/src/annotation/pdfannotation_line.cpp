// Line annotations: their entries, the geometry of the line, its leader lines and
// endings (CalcMetrics), and the normal appearance drawn from it.
#include <rudadu/annotation/pdfannotappearance.h>
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfannotborder.h>
#include <rudadu/document/pdfdoc.h>

#include "annotation/pdfannotation_frame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace PDF {

namespace {

// Yields 0 for an element that is not a number, so Load gets a usable coordinate from a damaged
// "L" or "CO" array. An "L" of [5 /X 20 30] gives the start (5, 0).
double NumberAt(CObjectPtr const& pArray, int i)
{
    CObjectPtr const pValue = pArray->GetAt(i);
    return pValue->IsNumber() ? pValue->GetRealValue() : 0.0;
}

// Has the same fallback as NumberAt, for entries that are single numbers: leader line values that
// are not numbers load as 0, which Store then leaves out.
double NumberOf(CObjectPtr const& pValue)
{
    return pValue->IsNumber() ? pValue->GetRealValue() : 0.0;
}

// The endings that pull the drawn line back from its point by the border width.
bool IsShortening(CAnnotation::TLineEnding ending) noexcept
{
    return ending >= CAnnotation::eLineEndingOpenArrow && ending <= CAnnotation::eLineEndingDiamond;
}

// Unlike ==, a NaN counts as a change.
bool Differs(double a, double b) noexcept
{
    // For a NaN a == b is false, so the setters below take a NaN as new even when the field
    // already holds one, and mark the annotation changed once more.
    return !(a == b);
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

// An element that is not a name counts as no ending, so Load can read both places of "LE" without
// checking the array first.
CAnnotation::TLineEnding EndingAt(CObjectPtr const& pEndings, int i)
{
    CObjectPtr const pName = pEndings->GetAt(i);
    return pName->IsName() ? LineEndingFromName(CName(pName->GetName())) : CAnnotation::eLineEndingNone;
}

char const* EndingName(CAnnotation::TLineEnding ending) noexcept
{
    int const i = static_cast<int>(ending);
    // The table is read only at 0 to 9; an enum value outside that range takes the string at 0
    // instead of reading past the table.
    return g_aLineEndingStrings[i >= 0 && i < 10 ? i : 0];
}

} // namespace

CLineAnnotation::CLineAnnotation() : CMarkupAnnotation("Line")
{
    // CalcMetrics and CreateAppearance read the width through this pointer without testing it, so
    // it has to be set from construction on.
    m_pBorder = new CAnnotBorderStyle(this);
}

CLineAnnotation::~CLineAnnotation() = default;

// The common tail of the setters whose values CalcMetrics reads: the ends, the endings and the
// three leader line values. It replaces m_rect as well as m_geometry. The setters for the interior
// colour and the caption call MarkChanged alone, since CalcMetrics uses neither.
void CLineAnnotation::GeometryChanged()
{
    CalcMetrics();
    MarkChanged();
}

void CLineAnnotation::SetLine(double x1, double y1, double x2, double y2)
{
    if (!Differs(x1, m_start.x) && !Differs(y1, m_start.y) && !Differs(x2, m_end.x) && !Differs(y2, m_end.y))
        return;
    m_start = RUV::CPoint(x1, y1);
    m_end = RUV::CPoint(x2, y2);
    GeometryChanged();
}

void CLineAnnotation::SetStartPointEnding(TLineEnding ending)
{
    if (ending == m_startEnding)
        return;
    m_startEnding = ending;
    GeometryChanged();
}

void CLineAnnotation::SetEndPointEnding(TLineEnding ending)
{
    if (ending == m_endEnding)
        return;
    m_endEnding = ending;
    GeometryChanged();
}

void CLineAnnotation::SetLL(double dLength)
{
    if (!Differs(dLength, m_dLL))
        return;
    m_dLL = dLength;
    GeometryChanged();
}

void CLineAnnotation::SetLLE(double dExtension)
{
    if (!Differs(dExtension, m_dLLE))
        return;
    m_dLLE = dExtension;
    GeometryChanged();
}

void CLineAnnotation::SetLLO(double dOffset)
{
    if (!Differs(dOffset, m_dLLO))
        return;
    m_dLLO = dOffset;
    GeometryChanged();
}

void CLineAnnotation::SetInteriorColor(CColor const& color)
{
    if (color == m_interior)
        return;
    m_interior = color;
    MarkChanged();
}

void CLineAnnotation::SetInteriorColorTransparent()
{
    if (m_interior.m_nCount == 0)
        return;
    // A count of 0 stands for no interior colour; Store writes "IC" only for a count above 0, so
    // the entry disappears from the dictionary.
    m_interior.m_nCount = 0;
    MarkChanged();
}

void CLineAnnotation::SetCaption(bool bCaption)
{
    if (bCaption == m_bCaption)
        return;
    m_bCaption = bCaption;
    MarkChanged();
}

void CLineAnnotation::SetCaptionStyle(CName style)
{
    if (style == m_captionStyle)
        return;
    m_captionStyle = std::move(style);
    MarkChanged();
}

void CLineAnnotation::SetCaptionOffset(RUV::CPoint const& offset)
{
    if (!Differs(offset.x, m_captionOffset.x) && !Differs(offset.y, m_captionOffset.y))
        return;
    m_captionOffset = offset;
    MarkChanged();
}

// Derives m_geometry and m_rect from the ends, the endings, the leader line values and the border
// width. It overwrites m_rect without marking the annotation changed, so a caller for whom this is
// an edit must do that itself. The result is always true.
bool CLineAnnotation::CalcMetrics()
{
    double const x1 = m_start.x;
    double const y1 = m_start.y;
    double const x2 = m_end.x;
    double const y2 = m_end.y;
    // A hairline takes the room of a width of 1; it is still drawn at width 0.
    double const w = m_pBorder->m_dWidth == 0 ? 1.0 : m_pBorder->m_dWidth;
    SGeometry& g = m_geometry;

    // Angles.
    if (std::fabs(x2 - x1) <= 1e-6 && std::fabs(y2 - y1) <= 1e-6)
        g.dStartAngle = 0;
    else
        g.dStartAngle = std::atan2(y2 - y1, x2 - x1);
    // Each angle looks from its own end towards the other one, as drawLineEnding is given them. A
    // line from (0, 0) to (10, 0) has the angles 0 and -pi; drawn the other way round it has pi
    // and 0. The end angle is not brought back into the range of atan2.
    g.dEndAngle = g.dStartAngle - std::numbers::pi;

    // Slope and the step along the line.
    double const m = (y1 != y2 && x1 != x2) ? (y2 - y1) / (x2 - x1) : 0.0;
    double const root = std::sqrt(1 + m * m);
    // The x step that covers the length w along the line; the y step is m * d. With w = 5 and a
    // slope of 3/4 the root is 1.25 and d is 4, so a point moves by (4, 3), which is 5 long. A
    // vertical line has m = 0 here and is handled by its own branches, which step w in y.
    double const d = w / root;

    // The drawn start and end: only rightward and upward lines are shortened.
    RUV::CPoint a(x1, y1);
    if (IsShortening(m_startEnding)) {
        if (x1 < x2)
            a = RUV::CPoint(x1 + d, y1 + m * d);
        else if (x1 == x2 && y1 < y2)
            a = RUV::CPoint(x1, y1 + w);
    }
    RUV::CPoint b(x2, y2);
    if (IsShortening(m_endEnding)) {
        if (x2 > a.x)
            b = RUV::CPoint(x2 - d, y2 - m * d);
        else if (x2 == a.x && y2 > a.y)
            b = RUV::CPoint(x2, y2 - w);
    }

    // Travel direction and its left normal.
    double const sigma = (a.x < b.x || (a.x == b.x && a.y <= b.y)) ? 1.0 : -1.0;
    RUV::CPoint t;
    if (y1 == b.y)
        t = RUV::CPoint(sigma, 0);
    else if (a.x == b.x)
        t = RUV::CPoint(0, sigma);
    else
        t = RUV::CPoint(sigma / root, sigma * m / root);
    // The direction turned by a quarter counterclockwise. A rightward line of slope 3/4 has t =
    // (0.8, 0.6) and n = (-0.6, 0.8). The sign of the leader length then chooses the side:
    // positive lies along n, negative against it.
    RUV::CPoint const n(-t.y, t.x);

    // Leader lines.
    RUV::CPoint displacement;
    RUV::CPoint reach;
    double s = 0;
    if (m_dLL != 0) {
        s = m_dLL > 0 ? 1.0 : -1.0;
        // The offset adds to the length, whichever side is chosen. For a rightward horizontal line
        // with LL = -10, LLO = 2 and LLE = 3, s is -1 and k is -12: the line is drawn 12 below its
        // points, and the leader lines run from 2 below to 15 below.
        double const k = s * (std::fabs(m_dLL) + m_dLLO);
        displacement = RUV::CPoint(k * n.x, k * n.y);
        reach = RUV::CPoint(displacement.x + s * m_dLLE * n.x, displacement.y + s * m_dLLE * n.y);
        g.leader1Outer = RUV::CPoint(x1 + s * m_dLLO * n.x, y1 + s * m_dLLO * n.y);
        g.leader1Inner = RUV::CPoint(a.x + reach.x, a.y + reach.y);
        g.leader2Inner = RUV::CPoint(b.x + reach.x, b.y + reach.y);
        g.leader2Outer = RUV::CPoint(b.x + s * m_dLLO * n.x, b.y + s * m_dLLO * n.y);
    } else {
        // Without a leader length the extension and the offset have no effect. The four points are
        // reset so that none stay behind from an earlier length.
        g.leader1Outer = g.leader1Inner = g.leader2Inner = g.leader2Outer = RUV::CPoint();
    }
    g.start = RUV::CPoint(a.x + displacement.x, a.y + displacement.y);
    g.end = RUV::CPoint(b.x + displacement.x, b.y + displacement.y);

    // The rectangle: the points, the width, the leader lines' reach and the endings.
    double left = std::min(x1, x2) - w;
    double right = std::max(x1, x2) + w;
    double bottom = std::min(y1, y2) - w;
    double top = std::max(y1, y2) + w;
    // The reach includes the extension, so it goes beyond the displaced line. Only the side it
    // points to grows, which is what the comparison with 0 does.
    if (m_dLL != 0) {
        left += std::min(0.0, reach.x);
        right += std::max(0.0, reach.x);
        bottom += std::min(0.0, reach.y);
        top += std::max(0.0, reach.y);
    }
    // One ending is enough to widen all four sides. With a width of 2, a line from (0, 0) to (100,
    // 0) without leader lines but with an ending gets 2 + 18 on each side: the rectangle (-20,
    // -20, 120, 20).
    if (m_startEnding != eLineEndingNone || m_endEnding != eLineEndingNone) {
        left -= 9 * w;
        bottom -= 9 * w;
        right += 9 * w;
        top += 9 * w;
    }
    m_rect = CRect(left, bottom, right, top);
    // Added to a page coordinate, this puts the lower left corner of the rectangle at the origin.
    // It must follow the final m_rect; for the rectangle (-20, -20, 120, 20) it is (20, 20).
    g.offset = RUV::CPoint(-m_rect.left, -m_rect.bottom);
    return true;
}

bool CLineAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    // A line without "C" is black.
    m_color = CColor::CreateRgbColor(0, 0, 0);
    if (!CMarkupAnnotation::Load(pObject, pPage))
        return false;
    CObjectPtr const pDictionary(RUV::IsObjectAddress(m_pObject) ? m_pObject : nullptr);
    CObjectPtr const pLine = pDictionary->GetEntry("L");
    m_start = RUV::CPoint(NumberAt(pLine, 0), NumberAt(pLine, 1));
    m_end = RUV::CPoint(NumberAt(pLine, 2), NumberAt(pLine, 3));
    CObjectPtr const pEndings = pDictionary->GetEntry("LE");
    m_startEnding = EndingAt(pEndings, 0);
    m_endEnding = EndingAt(pEndings, 1);
    m_interior = pDictionary->GetEntry("IC");
    m_dLL = NumberOf(pDictionary->GetEntry("LL"));
    m_dLLE = NumberOf(pDictionary->GetEntry("LLE"));
    m_dLLO = NumberOf(pDictionary->GetEntry("LLO"));
    CObjectPtr const pCaption = pDictionary->GetEntry("Cap");
    m_bCaption = pCaption->IsBoolean() && pCaption->GetBooleanValue();
    CObjectPtr const pStyle = pDictionary->GetEntry("CP");
    m_captionStyle = pStyle->IsName() ? pStyle->GetName() : nullptr;
    CObjectPtr const pOffset = pDictionary->GetEntry("CO");
    m_captionOffset = RUV::CPoint(NumberAt(pOffset, 0), NumberAt(pOffset, 1));
    // Only a rectangle that holds nothing is made from the line; a proper one is kept
    // until an appearance is made.
    if (!(m_rect.right - m_rect.left > 0) || !(m_rect.top - m_rect.bottom > 0))
        CalcMetrics();
    // Cleared last, so that a Store right after loading hands back the loaded object as it is.
    m_bModified = false;
    return true;
}

// An object that exists and has no changes is returned untouched. When the base class yields no
// dictionary, the modified flag stays set and a later call tries again.
PDF::CObject* CLineAnnotation::Store(CDocument* pDocument)
{
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    PDF::CObject* const pDictionary = CMarkupAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    // All of these go first, because below a value at its default is skipped rather than written.
    // Without this, an ending or leader length that was set back would survive as its old entry.
    for (char const* szKey : {"L", "IC", "LE", "LL", "LLE", "LLO", "Cap", "CP", "CO"})
        pDictionary->DeleteEntry(szKey);
    CObjectPtr const pLine(new CArrayObject());
    for (double const d : {m_start.x, m_start.y, m_end.x, m_end.y})
        pLine->Add(Real(d));
    pDictionary->AddEntry("L", pLine);
    if (m_interior.m_nCount > 0)
        pDictionary->AddEntry("IC", static_cast<CObjectPtr>(m_interior));
    // "LE" is written as a pair as soon as one end has an ending, so that the places keep their
    // meaning when EndingAt reads them: 0 for the start and 1 for the end.
    if (m_startEnding != eLineEndingNone || m_endEnding != eLineEndingNone) {
        CObjectPtr const pEndings(new CArrayObject());
        pEndings->Add(CObjectPtr(new CNameObject(EndingName(m_startEnding))));
        pEndings->Add(CObjectPtr(new CNameObject(EndingName(m_endEnding))));
        pDictionary->AddEntry("LE", pEndings);
    }
    if (m_dLL != 0)
        pDictionary->AddEntry("LL", Real(m_dLL));
    if (m_dLLE != 0)
        pDictionary->AddEntry("LLE", Real(m_dLLE));
    if (m_dLLO != 0)
        pDictionary->AddEntry("LLO", Real(m_dLLO));
    if (m_bCaption)
        pDictionary->AddEntry("Cap", CObjectPtr(new CBooleanObject(true)));
    if (!m_captionStyle.IsEmpty())
        pDictionary->AddEntry("CP", CObjectPtr(new CNameObject(m_captionStyle.c_str())));
    if (m_captionOffset.x != 0 || m_captionOffset.y != 0) {
        CObjectPtr const pOffset(new CArrayObject());
        pOffset->Add(Real(m_captionOffset.x));
        pOffset->Add(Real(m_captionOffset.y));
        pDictionary->AddEntry("CO", pOffset);
    }
    m_bModified = false;
    return pDictionary;
}

// Maps only the two ends; the leader line values and the border width keep their numbers, and
// CalcMetrics builds the geometry and the rectangle anew around the moved ends. An identity matrix
// leaves even the modified flag alone.
bool CLineAnnotation::Transform(RUV::CTransformMatrix const& matrix)
{
    if (matrix.IsIdentity())
        return true;
    if (!matrix.IsValid())
        return false;
    matrix.Transform(m_start);
    matrix.Transform(m_end);
    CalcMetrics();
    m_bModified = true;
    return true;
}

// Moves the line rather than scaling it: a rectangle whose width or height differs from the
// present one by more than 1 is refused before anything changes.
bool CLineAnnotation::Resize(CRect const& rect)
{
    if (rect == m_rect)
        return true;
    // The line keeps its size; written so that a NaN refuses as well.
    double const dWidth = (m_rect.right - m_rect.left) - (rect.right - rect.left);
    double const dHeight = (m_rect.top - m_rect.bottom) - (rect.top - rect.bottom);
    if (!(std::fabs(dWidth) <= 1) || !(std::fabs(dHeight) <= 1))
        return false;
    // Taken before GeometryChanged, which replaces m_rect. From (10, 10, 110, 50) to (30, 15, 130,
    // 55) both ends move by (20, 5).
    double const dx = rect.left - m_rect.left;
    double const dy = rect.bottom - m_rect.bottom;
    RUV::CPoint const start(m_start.x + dx, m_start.y + dy);
    RUV::CPoint const end(m_end.x + dx, m_end.y + dy);
    if (!(start == m_start) || !(end == m_end)) {
        m_start = start;
        m_end = end;
        GeometryChanged();
    }
    if (!(rect == m_rect)) {
        m_rect = CRect(rect.left, rect.bottom, rect.right, rect.top);
        MarkChanged();
    }
    return CreateAppearance(eAnnotAPNormal, nullptr, false);
}

bool CLineAnnotation::CreateAppearance(int nKey, char const* szState, bool)
{
    // Load may have kept the rectangle of the file without computing m_geometry, and the border
    // width can differ from the one last used. The geometry is therefore made afresh, before the
    // frame is set up from this annotation.
    CalcMetrics();
    CAnnotAppearanceFrame frame(*this);
    if (!frame.IsOpen())
        return false;
    CContentGeneratorEx& generator = frame.Generator();
    bool const bStroke = frame.SetStrokeColor(m_color);
    bool const bInterior = frame.SetInteriorColorSpace(m_interior);
    // An interior colour without a space fills nothing.
    CColor const interior = bInterior ? m_interior : CColor();
    // The real width, which may be 0, and not the substitute of 1 that CalcMetrics uses to make
    // room.
    double const dWidth = m_pBorder->m_dWidth;
    SGeometry const& g = m_geometry;
    double const ox = g.offset.x;
    double const oy = g.offset.y;
    if (bStroke) {
        frame.SetLineStyle(*m_pBorder);
        // Each leader line is stroked as a path of its own, between the points that CalcMetrics
        // fills only for a length other than 0.
        if (m_dLL != 0) {
            generator.Move(g.leader1Outer.x + ox, g.leader1Outer.y + oy);
            generator.Line(g.leader1Inner.x + ox, g.leader1Inner.y + oy);
            generator.StrokePath();
            generator.Move(g.leader2Inner.x + ox, g.leader2Inner.y + oy);
            generator.Line(g.leader2Outer.x + ox, g.leader2Outer.y + oy);
            generator.StrokePath();
        }
        generator.Move(g.start.x + ox, g.start.y + oy);
        generator.Line(g.end.x + ox, g.end.y + oy);
        generator.StrokePath();
    }
    // The endings come after the line, so their filled shapes cover it where they overlap. They
    // sit at the displaced and shortened points. With an interior colour but no stroke colour they
    // are still drawn, filled only; with neither, the form stays empty.
    if (bStroke || bInterior) {
        bool const bFillOnly = !bStroke;
        drawLineEnding(generator, RUV::CPoint(g.start.x + ox, g.start.y + oy), m_startEnding, interior, dWidth,
                       g.dStartAngle, bFillOnly);
        drawLineEnding(generator, RUV::CPoint(g.end.x + ox, g.end.y + oy), m_endEnding, interior, dWidth,
                       g.dEndAngle, bFillOnly);
    }
    return frame.Finish(nKey, szState);
}

} // namespace PDF
