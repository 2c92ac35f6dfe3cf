// Links: the destination and the action kept apart (at most one of them is written), the
// highlight mode, the previous URI action, the quadrilaterals in link order, transforming
// that carries them along, and the border appearance drawn around them.
//
// A link quadrilateral's numbers are its points in order (p1 p2 p3 p4), so a rectangle is
// stored lower left, lower right, upper right, upper left. As with the text markups the
// numbers are kept as read; whatever works on points takes whole pairs and whatever works
// on quadrilaterals whole groups of eight, never reading past the end of the array.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include "annotation/pdfannotation_frame.h"

#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace PDF {

namespace {

// The significant digits of the numbers of generated appearances.
constexpr int c_nAppearancePrecision = 6;

bool IsGoTo(CAction const& action)
{
    char const* const szType = action.GetType();
    return szType && std::strcmp(szType, "GoTo") == 0;
}

bool HoldsObject(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

// The rectangle grown by 1 on every side, as links are drawn around their areas.
CRect Grown(RUV::CRect const& box)
{
    return CRect(box.left - 1, box.bottom - 1, box.right + 1, box.top + 1);
}

} // namespace

CLinkAnnotation::CLinkAnnotation() : CAnnotation("Link") {}

CLinkAnnotation::~CLinkAnnotation() = default;

void CLinkAnnotation::SetAction(CAction const& action)
{
    // Copied first: the action may be this link's own.
    CAction const kept(action);
    if (HoldsObject(kept) && kept->IsDictionary())
        m_destination = CDestination();
    m_action = kept;
    MarkChanged();
}

CDestination CLinkAnnotation::GetDestination() const
{
    if (!HoldsObject(m_action) || !IsGoTo(m_action))
        return m_destination;
    return CDestination(m_action.GetDestination());
}

CDestination CLinkAnnotation::GetDestination(CDocument const* pDocument) const
{
    if (!pDocument)
        return CDestination();
    if (!HoldsObject(m_action) || !IsGoTo(m_action)) {
        if (!HoldsObject(m_destination))
            return CDestination();
        return pDocument->GetDestination(m_destination);
    }
    return CDestination(m_action.GetDestination(pDocument));
}

void CLinkAnnotation::SetDestination(CDestination const& destination)
{
    CDestination const kept(destination);
    if (HoldsObject(kept)) {
        if (HoldsObject(m_action) && IsGoTo(m_action)) {
            m_action->AddEntry("D", kept);
            m_destination = CDestination();
        } else {
            m_destination = kept;
            m_action = CAction();
        }
        MarkChanged();
        return;
    }
    if (HoldsObject(m_destination)) {
        m_destination = CDestination();
        MarkChanged();
    }
}

void CLinkAnnotation::SetURIAction(CAction const& action)
{
    CAction const kept(action);
    m_uriAction = kept;
    MarkChanged();
}

void CLinkAnnotation::GetQuadPoints(RUV::CBuffer<RUV::CQuadPoints, false, 0>& quads)
{
    RUV::CBasicArray<double> const& a = CAnnotation::GetQuadPoints();
    int const n = a.size() / 8;
    quads.resize(static_cast<uint64_t>(n));
    for (int i = 0; i < n; ++i) {
        double const* const q = a.begin() + 8 * i;
        quads[static_cast<uint64_t>(i)].Set(RUV::CPoint(q[0], q[1]), RUV::CPoint(q[2], q[3]), RUV::CPoint(q[4], q[5]),
                                            RUV::CPoint(q[6], q[7]));
    }
}

void CLinkAnnotation::SetQuadPoints(RUV::CBuffer<RUV::CQuadPoints, false, 0> const& quads)
{
    if (quads.empty()) {
        if (!m_aQuadPoints.empty()) {
            m_aQuadPoints.Clear();
            MarkChanged();
        }
        return;
    }
    // Copied first: the list may have come from this link's own numbers.
    RUV::CBuffer<RUV::CQuadPoints, false, 0> const copy = quads;
    RUV::CRect box = copy[0].hull;
    m_aQuadPoints.Clear();
    for (RUV::CQuadPoints const& q : copy) {
        box.left = std::fmin(box.left, q.hull.left);
        box.bottom = std::fmin(box.bottom, q.hull.bottom);
        box.right = std::fmax(box.right, q.hull.right);
        box.top = std::fmax(box.top, q.hull.top);
        for (double const d : {q.p1.x, q.p1.y, q.p2.x, q.p2.y, q.p3.x, q.p3.y, q.p4.x, q.p4.y})
            m_aQuadPoints.push_back(d);
    }
    m_rect = Grown(box);
    MarkChanged();
}

bool CLinkAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    m_aQuadPoints.Clear();
    m_color = CColor::CreateRgbColor(0, 0, 0);
    if (!CAnnotation::Load(pObject, pPage))
        return false;
    // What the load sets is no edit: no date becomes due.
    CAutoDatePause const autoDatePause(*this);
    CObjectPtr const pDictionary(RUV::IsObjectAddress(m_pObject) ? m_pObject : nullptr);
    SetAction(CAction(pDictionary->GetEntry("A")));
    SetDestination(CDestination(pDictionary->GetEntry("Dest")));
    CObjectPtr const pMode = pDictionary->GetEntry("H");
    SetHighlightMode(pMode->IsName() ? pMode->GetName() : nullptr);
    m_uriAction = CAction(pDictionary->GetEntry("PA"));
    CObjectPtr const pPoints = pDictionary->GetEntry("QuadPoints");
    int const n = pPoints->IsArray() ? pPoints->GetSize() : 0;
    for (int i = 0; i < n; ++i)
        m_aQuadPoints.push_back(pPoints->GetAt(i)->GetRealValue());
    m_bModified = false;
    return true;
}

PDF::CObject* CLinkAnnotation::Store(CDocument* pDocument)
{
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    PDF::CObject* const pDictionary = CAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    for (char const* szKey : {"A", "Dest", "H", "PA", "QuadPoints"})
        pDictionary->DeleteEntry(szKey);
    if (HoldsObject(m_action))
        pDictionary->AddEntry("A", m_action);
    if (HoldsObject(m_destination))
        pDictionary->AddEntry("Dest", m_destination);
    // Invert is the default and never written; a mode outside the named ones neither.
    if (m_highlightMode != eHighlightInvert && m_highlightMode >= eHighlightNone && m_highlightMode <= eHighlightToggle)
        pDictionary->AddEntry("H", CObjectPtr(new CNameObject(g_aszPDFAnnotHighlightMode[m_highlightMode])));
    if (HoldsObject(m_uriAction))
        pDictionary->AddEntry("PA", m_uriAction);
    if (!m_aQuadPoints.empty()) {
        CObjectPtr const pPoints(new CArrayObject());
        for (double const d : m_aQuadPoints)
            pPoints->Add(CObjectPtr(new CRealObject(d)));
        pDictionary->AddEntry("QuadPoints", pPoints);
    }
    m_bModified = false;
    return pDictionary;
}

bool CLinkAnnotation::Transform(RUV::CTransformMatrix const& matrix)
{
    if (matrix.IsIdentity())
        return true;
    double dRotation = 0, dXSkew = 0, dYSkew = 0;
    matrix.GetRotationAndSkew(dRotation, dXSkew, dYSkew);
    // A NaN angle is refused as well.
    if (!(std::fabs(dXSkew) <= 1e-6) || !(std::fabs(dYSkew) <= 1e-6)) {
        RUV_LOG_ERROR("Skewing annotations is not implemented.");
        return false;
    }
    if (std::fabs(dRotation) > 1e-6 || !m_aQuadPoints.empty()) {
        RUV::CRect const box = MapPointPairs(CAnnotation::GetQuadPoints(), matrix);
        // Without a single point mapped the rectangle is kept rather than turned into the
        // box of everything.
        if (box.left <= box.right && box.bottom <= box.top)
            m_rect = Grown(box);
    } else {
        RUV::CRect box(m_rect.left, m_rect.bottom, m_rect.right, m_rect.top);
        matrix.Transform(box);
        if (box.left != m_rect.left || box.bottom != m_rect.bottom || box.right != m_rect.right ||
            box.top != m_rect.top) {
            // Transformed, not edited: no new date is due.
            CAutoDatePause const autoDatePause(*this);
            m_rect = CRect(box.left, box.bottom, box.right, box.top);
            MarkChanged();
        }
    }
    m_bModified = true;
    return true;
}

bool CLinkAnnotation::CreateAppearance(int nKey, char const* szState, bool)
{
    double const dWidth = m_pBorder->m_dWidth;
    CColorSpace* const pSpace = AnnotDeviceColorSpace(m_pDocument, m_color.m_nCount);
    // Written so that a NaN width draws nothing as well.
    if (!(dWidth >= 1) || !pSpace) {
        ClearAppearance(nKey, szState);
        return true;
    }
    double const left = m_rect.left;
    double const bottom = m_rect.bottom;
    double const w = m_rect.right - left;
    double const h = m_rect.top - bottom;
    CObjectPtr const pForm = m_pDocument->GetFile() ? m_pDocument->CreateForm(CRect(0, 0, w, h)) : CObjectPtr();
    if (!RUV::IsObjectAddress(pForm.get())) {
        RUV_LOG_ERROR("The appearance of a Link annotation could not be made.");
        return false;
    }
    CObjectPtr const pResources(new CDictionaryObject());
    CByteStreamPtr pWriter = pForm->GetEncodeFilter("FlateDecode", CObjectPtr());
    if (!pWriter.IsValid()) {
        RUV_LOG_ERROR("The appearance of a Link annotation could not be made.");
        return false;
    }
    bool bEnded = false;
    {
        CContentGeneratorEx generator(m_pDocument, pResources, pWriter.get());
        generator.m_iPrecision = c_nAppearancePrecision;
        generator.SetStrokeColorSpace(pSpace);
        generator.SetStrokeColor(m_color);
        generator.LineWidth(dWidth);
        if (m_pBorder->IsDashed())
            generator.DashPattern(m_pBorder->m_aDashes, m_pBorder->m_nDashCount, 0);

        // Into the form's space, half a line width inside the box (fmin and fmax keep a
        // NaN coordinate out of the content).
        RUV::CBasicArray<double> q = CAnnotation::GetQuadPoints();
        double const m = dWidth / 2;
        int const n = q.size();
        for (int i = 0; i + 1 < n; i += 2) {
            q[i] = std::fmax(m, std::fmin(w - m, q[i] - left));
            q[i + 1] = std::fmax(m, std::fmin(h - m, q[i + 1] - bottom));
        }
        CObjectPtr const pStyle = RUV::IsObjectAddress(m_pObject) ? CObjectPtr(m_pObject)->GetEntry("BS") : CObjectPtr();
        CObjectPtr const pKind = pStyle->IsDictionary() ? pStyle->GetEntry("S") : CObjectPtr();
        bool const bUnderline = pKind->IsName() && std::strcmp(pKind->GetName(), "U") == 0;
        for (int i = 0; i + 7 < n; i += 8) {
            double const x1 = q[i], y1 = q[i + 1], x2 = q[i + 2], y2 = q[i + 3];
            double const x3 = q[i + 4], y3 = q[i + 5], x4 = q[i + 6], y4 = q[i + 7];
            double const x0 = std::fmin(std::fmin(x1, x2), std::fmin(x3, x4));
            double const y0 = std::fmin(std::fmin(y1, y2), std::fmin(y3, y4));
            if (bUnderline) {
                generator.Move(x1, y1);
                generator.Line(x2, y2);
            } else if (x1 == x2 && y2 == y3 && x3 == x4 && y4 == y1) {
                generator.Rectangle(x0, y0, std::fabs(x3 - x1), std::fabs(y4 - y3));
            } else if (y1 == y2 && x2 == x3 && y3 == y4 && x4 == x1) {
                generator.Rectangle(x0, y0, std::fabs(x2 - x1), std::fabs(y3 - y2));
            } else {
                generator.Move(x1, y1);
                generator.Line(x2, y2);
                generator.Line(x3, y3);
                generator.Line(x4, y4);
                generator.CloseSubpath();
            }
        }
        generator.StrokePath();
        bEnded = generator.EndStream();
    }
    // Releasing the encoder completes the compressed data.
    pWriter = CByteStreamPtr();
    if (!bEnded) {
        RUV_LOG_ERROR("The appearance of a Link annotation could not be written.");
        return false;
    }
    pForm->AddEntry("Resources", pResources);
    SetAppearance(nKey, szState, pForm);
    return true;
}

} // namespace PDF
