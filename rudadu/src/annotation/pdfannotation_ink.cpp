// Ink annotations: the strokes of "InkList", their geometry and their appearance.
//
// The appearance thins each stroke first: a point closer to the last kept one than half
// the border width (measured along the stroke) adds nothing a pen of that width would
// show. The kept points are joined by cubic curves whose tangent at each point is
// parallel to the chord of its neighbours, the two handles sharing half that chord in the
// ratio of the neighbouring segments, so that the chain runs smoothly through every point.
#include "annotation/pdfannotation_frame.h"

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>

#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <vector>

namespace PDF {

namespace {

struct SPoint {
    double x;
    double y;
};

double Distance(SPoint a, SPoint b) noexcept
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The points a stroke is drawn through: the first, every one whose running length from
// the last kept point reaches the threshold, and the last.
std::vector<SPoint> Thinned(std::vector<SPoint> const& points, double dThreshold)
{
    std::vector<SPoint> kept;
    kept.reserve(points.size());
    kept.push_back(points.front());
    SPoint last = points.front();
    double dRun = 0;
    size_t const k = points.size();
    bool bLastKept = false;
    for (size_t i = 1; i < k; ++i) {
        dRun += Distance(points[i - 1], points[i]);
        if (dRun < dThreshold) {
            // Measured again from the kept point, so that a wiggle in place never adds up.
            dRun = Distance(last, points[i]);
            bLastKept = false;
        } else {
            kept.push_back(points[i]);
            last = points[i];
            dRun = 0;
            bLastKept = true;
        }
    }
    if (!bLastKept)
        kept.push_back(points.back());
    return kept;
}

// Draws one stroke of at least two points, in form space, and strokes it.
void DrawStroke(CContentGeneratorEx& generator, std::vector<SPoint> const& points, double dWidth)
{
    if (points.size() == 2) {
        generator.Move(points[0].x, points[0].y);
        generator.Line(points[1].x, points[1].y);
        generator.StrokePath();
        return;
    }
    std::vector<SPoint> const q = Thinned(points, 0.5 * dWidth);
    size_t const m = q.size();
    generator.Move(q[0].x, q[0].y);
    if (m == 2) {
        generator.Line(q[1].x, q[1].y);
        generator.StrokePath();
        return;
    }
    // The handles of the interior points; index 0 and m - 1 stay unused.
    std::vector<SPoint> in(m);
    std::vector<SPoint> out(m);
    for (size_t j = 1; j + 1 < m; ++j) {
        double const d1 = Distance(q[j - 1], q[j]);
        double const d2 = Distance(q[j], q[j + 1]);
        // Three points in one place: both handles on the point itself.
        double const t = d1 + d2 > 0 ? 0.5 * d1 / (d1 + d2) : 0.0;
        double const cx = q[j + 1].x - q[j - 1].x;
        double const cy = q[j + 1].y - q[j - 1].y;
        in[j] = {q[j].x - t * cx, q[j].y - t * cy};
        out[j] = {q[j].x + (0.5 - t) * cx, q[j].y + (0.5 - t) * cy};
    }
    generator.Curve(q[0].x, q[0].y, in[1].x, in[1].y, q[1].x, q[1].y);
    for (size_t j = 1; j + 2 < m; ++j)
        generator.Curve(out[j].x, out[j].y, in[j + 1].x, in[j + 1].y, q[j + 1].x, q[j + 1].y);
    generator.Curve(q[m - 2].x, q[m - 2].y, out[m - 2].x, out[m - 2].y, q[m - 1].x, q[m - 1].y);
    generator.StrokePath();
}

} // namespace

CInkAnnotation::CInkAnnotation() : CMarkupAnnotation("Ink")
{
    m_pBorder = new CAnnotBorderStyle(this);
}

CInkAnnotation::~CInkAnnotation()
{
    ReleaseStrokes();
}

void CInkAnnotation::AddVerticesToInkList(RUV::CBasicArray<double>&& values)
{
    auto* const pStroke = new RUV::CBasicArray<double>();
    for (double const d : values)
        pStroke->push_back(d);
    m_inkList.Add(pStroke);
    MarkChanged();
}

void CInkAnnotation::ReleaseStrokes() noexcept
{
    for (int i = 0; i < m_inkList.size(); ++i)
        delete m_inkList[i];
    m_inkList.Clear();
}

void CInkAnnotation::ClearInkList() noexcept
{
    if (m_inkList.empty())
        return;
    ReleaseStrokes();
    MarkChanged();
}

void CInkAnnotation::AdjustBoundingBox()
{
    RUV::CRect box;
    GetBBox(box, m_inkList);
    double const d = std::fmax(1.0, m_pBorder->m_dWidth);
    m_rect = CRect(box.left - d, box.bottom - d, box.right + d, box.top + d);
    m_bRectSet = true;
}

bool CInkAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    m_color = CColor::CreateRgbColor(0, 0, 0);
    if (!CMarkupAnnotation::Load(pObject, pPage))
        return false;
    ReleaseStrokes();
    CObjectPtr const pInkList = pObject->GetEntry("InkList");
    int const nStrokes = pInkList->GetSize();
    for (int i = 0; i < nStrokes; ++i) {
        CObjectPtr const pStroke = pInkList->GetAt(i);
        auto* const pValues = new RUV::CBasicArray<double>();
        m_inkList.Add(pValues);
        // A stroke that is no array loads empty; a value that is no number reads 0.
        if (!pStroke->IsArray())
            continue;
        int const nValues = pStroke->GetSize();
        for (int k = 0; k < nValues; ++k)
            pValues->push_back(pStroke->GetAt(k)->GetRealValue());
    }
    m_bModified = false;
    return true;
}

PDF::CObject* CInkAnnotation::Store(CDocument* pDocument)
{
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    PDF::CObject* const pDictionary = CMarkupAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    pDictionary->DeleteEntry("InkList");
    if (!m_inkList.empty()) {
        CObjectPtr const pInkList(new CArrayObject());
        for (int i = 0; i < m_inkList.size(); ++i) {
            CObjectPtr const pStroke(new CArrayObject());
            if (RUV::CBasicArray<double> const* const pValues = m_inkList[i])
                for (double const d : *pValues)
                    pStroke->Add(CObjectPtr(new CRealObject(d)));
            pInkList->Add(pStroke);
        }
        pDictionary->AddEntry("InkList", pInkList);
    }
    m_bModified = false;
    return pDictionary;
}

bool CInkAnnotation::Transform(RUV::CTransformMatrix const& matrix)
{
    if (matrix.IsIdentity())
        return true;
    if (!matrix.IsValid())
        return false;
    for (int i = 0; i < m_inkList.size(); ++i) {
        RUV::CBasicArray<double>* const pValues = m_inkList[i];
        if (!pValues)
            continue;
        int const n = pValues->size();
        for (int k = 0; k < n; k += 2) {
            // A trailing value is the x of a point on the x axis.
            double const x = (*pValues)[k];
            double const y = k + 1 < n ? (*pValues)[k + 1] : 0.0;
            (*pValues)[k] = matrix.a * x + matrix.c * y + matrix.e;
            if (k + 1 < n)
                (*pValues)[k + 1] = matrix.b * x + matrix.d * y + matrix.f;
        }
    }
    AdjustBoundingBox();
    m_bModified = true;
    return true;
}

bool CInkAnnotation::Resize(CRect const& rect)
{
    if (rect.left == m_rect.left && rect.bottom == m_rect.bottom && rect.right == m_rect.right &&
        rect.top == m_rect.top)
        return true;
    double const w = rect.right - rect.left;
    double const h = rect.top - rect.bottom;
    // Also refuses a rectangle with a NaN edge.
    if (!(std::fabs(w) > 1e-6) || !(std::fabs(h) > 1e-6))
        return false;
    double const dOldW = m_rect.right - m_rect.left;
    double const dOldH = m_rect.top - m_rect.bottom;
    if (std::fabs(dOldW) > 1e-6 && std::fabs(dOldH) > 1e-6) {
        double const sx = w / dOldW;
        double const sy = h / dOldH;
        for (int i = 0; i < m_inkList.size(); ++i) {
            RUV::CBasicArray<double>* const pValues = m_inkList[i];
            if (!pValues)
                continue;
            int const n = pValues->size();
            for (int k = 0; k < n; ++k) {
                double& d = (*pValues)[k];
                d = k % 2 == 0 ? rect.left + (d - m_rect.left) * sx : rect.bottom + (d - m_rect.bottom) * sy;
            }
        }
    }
    m_rect = CRect(rect.left, rect.bottom, rect.right, rect.top);
    MarkChanged();
    return CreateAppearance(eAnnotAPNormal, nullptr, false);
}

bool CInkAnnotation::CreateAppearance(int nKey, char const* szState, bool)
{
    if (m_inkList.empty()) {
        ClearAppearance(nKey, szState);
        return true;
    }
    CAnnotAppearanceFrame frame(*this);
    if (!frame.IsOpen()) {
        RUV_LOG_ERROR("Ink annotation: no form for the appearance.");
        return false;
    }
    // Without a stroke colour the form stays empty.
    if (frame.SetStrokeColor(m_color)) {
        CContentGeneratorEx& generator = frame.Generator();
        frame.SetLineStyle(*m_pBorder);
        generator.LineJoin(1);
        generator.LineCap(1);
        double const dWidth = m_pBorder->m_dWidth;
        std::vector<SPoint> points;
        for (int i = 0; i < m_inkList.size(); ++i) {
            RUV::CBasicArray<double> const* const pValues = m_inkList[i];
            // Fewer than two points draw nothing; a trailing value forms no point.
            if (!pValues || pValues->size() < 4)
                continue;
            int const k = pValues->size() / 2;
            points.resize(static_cast<size_t>(k));
            for (int p = 0; p < k; ++p)
                points[static_cast<size_t>(p)] = {(*pValues)[2 * p] + frame.OffsetX(),
                                                  (*pValues)[2 * p + 1] + frame.OffsetY()};
            DrawStroke(generator, points, dWidth);
        }
    }
    return frame.Finish(nKey, szState);
}

} // namespace PDF
