// Polygon and polyline annotations: the vertices and interior colour they share, the
// polyline endings, their rectangles, the polygon's resize, and their normal appearances.
#include <rudadu/annotation/pdfannotappearance.h>
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfannotborder.h>
#include <rudadu/document/pdfdoc.h>

#include "annotation/pdfannotation_frame.h"

#include <algorithm>
#include <cmath>

namespace PDF {

namespace {

// An element that is no number counts as 0 instead of being skipped, which keeps x and y paired:
// 10, a name, 30, 40 gives the vertices (10, 0) and (30, 40).
double NumberAt(CObjectPtr const& pArray, int i)
{
    CObjectPtr const pValue = pArray->GetAt(i);
    return pValue->IsNumber() ? pValue->GetRealValue() : 0.0;
}

CAnnotation::TLineEnding EndingAt(CObjectPtr const& pEndings, int i)
{
    CObjectPtr const pName = pEndings->GetAt(i);
    return pName->IsName() ? LineEndingFromName(CName(pName->GetName())) : CAnnotation::eLineEndingNone;
}

char const* EndingName(CAnnotation::TLineEnding ending) noexcept
{
    // The enum value indexes a table, so one outside 0 to 9 falls back to the first entry.
    int const i = static_cast<int>(ending);
    return g_aLineEndingStrings[i >= 0 && i < 10 ? i : 0];
}

// The direction of the vector; 0 for one of (nearly) no length.
double Direction(double dx, double dy)
{
    if (std::fabs(dx) <= 1e-6 && std::fabs(dy) <= 1e-6)
        return 0;
    return std::atan2(dy, dx);
}

} // namespace

// ---------------------------------------------------------------------------------------
// The shared base

CPolybaseAnnotation::CPolybaseAnnotation(char const* szSubtype) : CMarkupAnnotation(szSubtype)
{
    // AdjustBoundingBox and both CreateAppearance methods dereference the border without a test,
    // so it has to exist from construction on.
    m_pBorder = new CAnnotBorderStyle(this);
}

CPolybaseAnnotation::~CPolybaseAnnotation() = default;

void CPolybaseAnnotation::AddVertex(double x, double y)
{
    // Vertices are kept flat, x at even and y at odd indexes. Adding both values together keeps
    // the size even, which the loops stepping by two rely on.
    m_aVertices.push_back(x);
    m_aVertices.push_back(y);
    MarkChanged();
}

void CPolybaseAnnotation::ClearVertices()
{
    if (m_aVertices.empty())
        return;
    m_aVertices.Clear();
    MarkChanged();
}

void CPolybaseAnnotation::SetInteriorColor(CColor const& color)
{
    if (color == m_interior)
        return;
    m_interior = color;
    MarkChanged();
}

void CPolybaseAnnotation::SetInteriorColorTransparent()
{
    // A component count of 0 is what stands for no interior colour; Store tests the count and then
    // writes no "IC".
    if (m_interior.m_nCount == 0)
        return;
    m_interior.m_nCount = 0;
    MarkChanged();
}

bool CPolybaseAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    // Polygons and polylines without "C" are black.
    m_color = CColor::CreateRgbColor(0, 0, 0);
    if (!CMarkupAnnotation::Load(pObject, pPage))
        return false;
    CObjectPtr const pDictionary(RUV::IsObjectAddress(m_pObject) ? m_pObject : nullptr);
    CObjectPtr const pVertices = pDictionary->GetEntry("Vertices");
    m_aVertices.Clear();
    // Whole pairs only: an odd last value has no partner and is dropped, never read
    // beyond the array for one.
    int const nSize = pVertices->IsArray() ? pVertices->GetSize() : 0;
    for (int i = 0; i + 1 < nSize; i += 2) {
        m_aVertices.push_back(NumberAt(pVertices, i));
        m_aVertices.push_back(NumberAt(pVertices, i + 1));
    }
    m_interior = pDictionary->GetEntry("IC");
    // The members now match the dictionary, so a Store right after loading returns it unchanged.
    m_bModified = false;
    return true;
}

PDF::CObject* CPolybaseAnnotation::Store(CDocument* pDocument)
{
    // An unmodified annotation that already has its object is returned as it is, without
    // rebuilding the vertex array.
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    PDF::CObject* const pDictionary = CMarkupAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    CObjectPtr const pVertices(new CArrayObject());
    for (double const d : m_aVertices)
        pVertices->Add(CObjectPtr(new CRealObject(d)));
    pDictionary->AddEntry("Vertices", pVertices);
    // Deleted first in every case, so an interior colour that is now transparent or barred by the
    // compliance check below leaves no old entry behind.
    pDictionary->DeleteEntry("IC");
    if (m_interior.m_nCount > 0) {
        bool bWrite = true;
        if (m_pDocument) {
            CCompliance const& compliance = m_pDocument->GetCompliance();
            // PDF/A-1 allows no interior colour on polygons.
            bWrite = !(compliance.IsPDFA() && compliance.GetPDFAPart() == 1);
        }
        if (bWrite)
            pDictionary->AddEntry("IC", static_cast<CObjectPtr>(m_interior));
    }
    m_bModified = false;
    return pDictionary;
}

// Moves each vertex through the matrix and then refits the rectangle around the results, instead
// of transforming the rectangle itself. An identity matrix succeeds without marking a change; an
// invalid one is refused before any vertex is touched. The appearance is not redrawn here.
bool CPolybaseAnnotation::Transform(RUV::CTransformMatrix const& matrix)
{
    if (matrix.IsIdentity())
        return true;
    if (!matrix.IsValid())
        return false;
    for (int i = 0; i + 1 < m_aVertices.size(); i += 2) {
        RUV::CPoint point(m_aVertices[i], m_aVertices[i + 1]);
        matrix.Transform(point);
        m_aVertices[i] = point.x;
        m_aVertices[i + 1] = point.y;
    }
    AdjustBoundingBox();
    m_bModified = true;
    return true;
}

void CPolybaseAnnotation::AdjustBoundingBox(double dExtra)
{
    RUV::CRect box;
    GetBBox(box, m_aVertices);
    // The margin is the border width but at least 1, plus what the caller adds. A width of 0.5
    // gives 1; a polyline of width 2 with an ending adds 18 and gets 20 on each side.
    double const g = std::max(1.0, m_pBorder->m_dWidth) + dExtra;
    m_rect = CRect(box.left - g, box.bottom - g, box.right + g, box.top + g);
}

// ---------------------------------------------------------------------------------------
// Polygons

CPolygonAnnotation::CPolygonAnnotation() : CPolybaseAnnotation("Polygon") {}

CPolygonAnnotation::~CPolygonAnnotation() = default;

void CPolygonAnnotation::AdjustBoundingBox()
{
    CPolybaseAnnotation::AdjustBoundingBox(0);
}

// Scales the vertices from the old rectangle to the new one and redraws the normal appearance. A
// rectangle with almost no width or height is refused with nothing changed.
bool CPolygonAnnotation::Resize(CRect const& rect)
{
    if (rect == m_rect)
        return true;
    double const w = rect.right - rect.left;
    double const h = rect.top - rect.bottom;
    // Written so that a NaN refuses as well.
    if (!(std::fabs(w) > 1e-6) || !(std::fabs(h) > 1e-6))
        return false;
    double const left = m_rect.left;
    double const bottom = m_rect.bottom;
    double const oldWidth = m_rect.right - left;
    double const oldHeight = m_rect.top - bottom;
    // An old rectangle without extent would mean dividing by zero, so the vertices then stay where
    // they are.
    if (std::fabs(oldWidth) > 1e-6 && std::fabs(oldHeight) > 1e-6)
        for (int i = 0; i + 1 < m_aVertices.size(); i += 2) {
            // The distance from the old left edge is scaled, then added to the new one. With an
            // old span of 0 to 100 and a new one of 50 to 250, x = 25 becomes 50 + 25 * 200 / 100
            // = 100.
            m_aVertices[i] = rect.left + (m_aVertices[i] - left) * w / oldWidth;
            m_aVertices[i + 1] = rect.bottom + (m_aVertices[i + 1] - bottom) * h / oldHeight;
        }
    m_rect = CRect(rect.left, rect.bottom, rect.right, rect.top);
    MarkChanged();
    // With two or more vertices, this call fits m_rect to them again, so the final rectangle
    // follows the scaled vertices and the border margin and may differ from the one passed in.
    return CreateAppearance(eAnnotAPNormal, nullptr, false);
}

bool CPolygonAnnotation::CreateAppearance(int nKey, char const* szState, bool)
{
    // Four numbers are two vertices, the least that is drawn. With fewer, the appearance is
    // cleared and the call still succeeds.
    if (m_aVertices.size() < 4) {
        ClearAppearance(nKey, szState);
        return true;
    }
    // The rectangle is refitted before the frame is constructed from this annotation, so the frame
    // starts from the current vertices and border width.
    AdjustBoundingBox();
    // The outline needs both a usable colour space and a positive width; the fill depends on the
    // interior colour alone. With neither, the appearance is cleared instead of being left as an
    // empty form.
    bool const bStroke = AnnotDeviceColorSpace(m_pDocument, m_color.m_nCount) && m_pBorder->m_dWidth > 0;
    bool const bFill = AnnotInteriorColorSpace(m_pDocument, m_interior.m_nCount) != nullptr;
    if (!bStroke && !bFill) {
        ClearAppearance(nKey, szState);
        return true;
    }
    CAnnotAppearanceFrame frame(*this);
    if (!frame.IsOpen())
        return false;
    CContentGeneratorEx& generator = frame.Generator();
    if (bStroke)
        frame.SetStrokeColor(m_color);
    if (bFill)
        frame.SetFillColor(m_interior);
    if (bStroke)
        frame.SetLineStyle(*m_pBorder);
    double const ox = frame.OffsetX();
    double const oy = frame.OffsetY();
    generator.Move(m_aVertices[0] + ox, m_aVertices[1] + oy);
    for (int i = 0; i + 1 < m_aVertices.size(); i += 2)
        generator.Line(m_aVertices[i] + ox, m_aVertices[i + 1] + oy);
    generator.CloseSubpath();
    // The path is painted by a single operator, chosen by which of the two is wanted; the case of
    // neither has already returned above.
    if (bStroke && bFill)
        generator.StrokeAndFillPath();
    else if (bStroke)
        generator.StrokePath();
    else
        generator.FillPath();
    return frame.Finish(nKey, szState);
}

// ---------------------------------------------------------------------------------------
// Polylines

CPolyLineAnnotation::CPolyLineAnnotation() : CPolybaseAnnotation("PolyLine") {}

CPolyLineAnnotation::~CPolyLineAnnotation() = default;

void CPolyLineAnnotation::SetStartPointEnding(TLineEnding ending)
{
    if (ending == m_startEnding)
        return;
    m_startEnding = ending;
    MarkChanged();
}

void CPolyLineAnnotation::SetEndPointEnding(TLineEnding ending)
{
    if (ending == m_endEnding)
        return;
    m_endEnding = ending;
    MarkChanged();
}

void CPolyLineAnnotation::AdjustBoundingBox()
{
    // One ending at either end is enough to widen all four sides, by nine border widths, to make
    // room for shapes that reach beyond the line.
    bool const bEndings = m_startEnding != eLineEndingNone || m_endEnding != eLineEndingNone;
    CPolybaseAnnotation::AdjustBoundingBox(bEndings ? 9 * m_pBorder->m_dWidth : 0);
}

bool CPolyLineAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    if (!CPolybaseAnnotation::Load(pObject, pPage))
        return false;
    CObjectPtr const pEndings = CObjectPtr(m_pObject)->GetEntry("LE");
    // The base load has just reset m_bModified, so the endings are assigned directly; the setters
    // would call MarkChanged for values that were only read. An element that is no name gives no
    // ending.
    m_startEnding = EndingAt(pEndings, 0);
    m_endEnding = EndingAt(pEndings, 1);
    return true;
}

PDF::CObject* CPolyLineAnnotation::Store(CDocument* pDocument)
{
    // Tested here as well because the base Store clears m_bModified: after that call, it could no
    // longer be told whether "LE" needs writing.
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    PDF::CObject* const pDictionary = CPolybaseAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    if (m_startEnding != eLineEndingNone || m_endEnding != eLineEndingNone) {
        CObjectPtr const pEndings(new CArrayObject());
        // Both names are written even if only one end has an ending, because Load tells them apart
        // by position: index 0 is the start, index 1 the end.
        pEndings->Add(CObjectPtr(new CNameObject(EndingName(m_startEnding))));
        pEndings->Add(CObjectPtr(new CNameObject(EndingName(m_endEnding))));
        pDictionary->AddEntry("LE", pEndings);
    } else {
        pDictionary->DeleteEntry("LE");
    }
    return pDictionary;
}

// Strokes the open line through the vertices and then draws an ending at each end. The interior
// colour is used for the endings only; the line itself is never filled.
bool CPolyLineAnnotation::CreateAppearance(int nKey, char const* szState, bool)
{
    int const n = m_aVertices.size();
    if (n < 4) {
        ClearAppearance(nKey, szState);
        return true;
    }
    AdjustBoundingBox();
    CAnnotAppearanceFrame frame(*this);
    if (!frame.IsOpen())
        return false;
    CContentGeneratorEx& generator = frame.Generator();
    bool const bStroke = frame.SetStrokeColor(m_color);
    bool const bInterior = frame.SetInteriorColorSpace(m_interior);
    // An interior colour without a space fills nothing.
    CColor const interior = bInterior ? m_interior : CColor();
    double const ox = frame.OffsetX();
    double const oy = frame.OffsetY();
    // The last whole pair; the list never holds an odd value, yet it is never read past.
    int const last = n - 2 - (n % 2);
    // For n = 6 this is 4, the index of the third vertex's x; for n = 4 it is 2.
    if (bStroke) {
        frame.SetLineStyle(*m_pBorder);
        generator.Move(m_aVertices[0] + ox, m_aVertices[1] + oy);
        for (int i = 2; i <= last; i += 2)
            generator.Line(m_aVertices[i] + ox, m_aVertices[i + 1] + oy);
        generator.StrokePath();
    }
    // Both angles point from the end vertex into the line, towards its neighbour. For a line from
    // (0, 0) to (10, 0), the start angle is 0 and the end angle is pi.
    double const dStartAngle = Direction(m_aVertices[2] - m_aVertices[0], m_aVertices[3] - m_aVertices[1]);
    double const dEndAngle =
        Direction(m_aVertices[last - 2] - m_aVertices[last], m_aVertices[last - 1] - m_aVertices[last + 1]);
    bool const bFillOnly = !bStroke;
    double const dWidth = m_pBorder->m_dWidth;
    // The endings come after the line, so they are painted over its ends. Without a stroke colour
    // the line is left out, but the endings are still requested, with bFillOnly set.
    drawLineEnding(generator, RUV::CPoint(m_aVertices[0] + ox, m_aVertices[1] + oy), m_startEnding, interior, dWidth,
                   dStartAngle, bFillOnly);
    drawLineEnding(generator, RUV::CPoint(m_aVertices[last] + ox, m_aVertices[last + 1] + oy), m_endEnding, interior,
                   dWidth, dEndAngle, bFillOnly);
    return frame.Finish(nKey, szState);
}

} // namespace PDF
