// The geometry of the annotation base: resizing, the affine transform by quarter turns
// and scales, the quad points, and the boxes of point lists.
#include <rudadu/document/pdfannotation.h>

#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <numbers>

namespace PDF {

bool CAnnotation::Resize(CRect const& rect)
{
    // An unchanged rectangle is a success too, but leaves the modified flag and the date alone.
    if (rect.left == m_rect.left && rect.bottom == m_rect.bottom && rect.right == m_rect.right && rect.top == m_rect.top)
        return true;
    m_rect = CRect(rect.left, rect.bottom, rect.right, rect.top);
    MarkChanged();
    return true;
}

bool CAnnotation::Transform(RUV::CTransformMatrix const& matrix)
{
    if (matrix.IsIdentity())
        return true;
    double dRotation = 0, dXSkew = 0, dYSkew = 0;
    matrix.GetRotationAndSkew(dRotation, dXSkew, dYSkew);
    // Tiny skews are taken as rounding errors of the matrix and let through.
    if (std::fabs(dXSkew) > 1e-6 || std::fabs(dYSkew) > 1e-6) {
        RUV_LOG_ERROR("Skewing annotations is not implemented.");
        return false;
    }
    // The angle in quarter turns: pi/2 gives 1. At 45 degrees q is 0.5 and lies 0.5 from the
    // nearest whole number, so it is refused.
    double const q = dRotation * 2 / std::numbers::pi;
    double const nearest = std::round(q);
    // A NaN angle fails here too.
    if (!(std::fabs(q - nearest) <= 1e-6)) {
        RUV_LOG_ERROR("Rotating annotations by values which are not divisible by 90 is not implemented.");
        return false;
    }
    RUV::CTransformMatrix t = matrix;
    // The angle is brought into 0 to 270 as elsewhere: a quarter turn backwards, -1, becomes -90
    // and then 270.
    if (m_nFlags & eFlagNoRotate) {
        // The quarter-turn count is a small integer here, the rotation lying within one turn.
        int const k = ((static_cast<int>(nearest) * 90 % 360) + 360) % 360;
        double const w = m_rect.right - m_rect.left;
        double const h = m_rect.top - m_rect.bottom;
        // Moved first, then turned: the upper-left corner stays where it was meant to be.
        switch (k) {
        // With the rectangle 10, 20, 110, 40 and a plain turn by 90 degrees, the move by -100 and
        // the turn give -40, -90, -20, 10. Its upper-left corner (-40, 10) is just where the turn
        // alone takes the old corner (10, 40).
        case 90:
            t.Translate(-w, 0);
            break;
        case 180:
            t.Translate(-w, h);
            break;
        case 270:
            t.Translate(0, h);
            break;
        default:
            break;
        }
    }
    RUV::CRect box(m_rect.left, m_rect.bottom, m_rect.right, m_rect.top);
    t.Transform(box);
    // A transformed annotation is changed but not due for a new date.
    CAutoDatePause const autoDatePause(*this);
    bool const bResized = Resize(CRect(box.left, box.bottom, box.right, box.top));
    return bResized;
}

RUV::CBasicArray<double>& CAnnotation::GetQuadPoints()
{
    // Points already there are returned as they stand. Otherwise they are filled from the
    // rectangle, running round it from the lower-left corner. A rectangle of zeros counts as unset
    // and leaves the list empty.
    if (!m_aQuadPoints.empty())
        return m_aQuadPoints;
    if (m_rect.left == 0 && m_rect.bottom == 0 && m_rect.right == 0 && m_rect.top == 0)
        return m_aQuadPoints;
    double const x1 = m_rect.left, y1 = m_rect.bottom, x2 = m_rect.right, y2 = m_rect.top;
    for (double const d : {x1, y1, x2, y1, x2, y2, x1, y2})
        m_aQuadPoints.push_back(d);
    return m_aQuadPoints;
}

void CAnnotation::SetQuadPoints(RUV::CBasicArray<double> const& points)
{
    // Copied first: the numbers may be this annotation's own.
    RUV::CBasicArray<double> const copy = points;
    m_aQuadPoints.Clear();
    for (double const d : copy)
        m_aQuadPoints.push_back(d);
    MarkChanged();
}

void CAnnotation::SetQuadPoints(CRect const& rect)
{
    m_aQuadPoints.Clear();
    // AddQuadPoints also marks the change, so no call is needed here.
    AddQuadPoints(rect);
}

void CAnnotation::AddQuadPoints(CRect const& rect)
{
    if (!(rect.left == 0 && rect.bottom == 0 && rect.right == 0 && rect.top == 0)) {
        double const x1 = rect.left, y1 = rect.bottom, x2 = rect.right, y2 = rect.top;
        // The corners go row by row: upper left, upper right, lower left, lower right. This
        // differs from the order in GetQuadPoints.
        for (double const d : {x1, y2, x2, y2, x1, y1, x2, y1})
            m_aQuadPoints.push_back(d);
    }
    // Outside the condition, because SetQuadPoints may have emptied the list before a rectangle of
    // zeros arrives, and that is a change too.
    MarkChanged();
}

namespace {

// The boxes start inside out, with the left side at this value and the right at its negative, so
// the first point within this range sets all four sides.
constexpr double c_dBoxStart = 32768;

void Widen(RUV::CRect& box, double x, double y) noexcept
{
    // Four separate tests with no else: on an inside-out box, one point has to move both the left
    // and the right side.
    if (x < box.left)
        box.left = x;
    if (x > box.right)
        box.right = x;
    if (y < box.bottom)
        box.bottom = y;
    if (y > box.top)
        box.top = y;
}

} // namespace

void GetBBox(RUV::CRect& box, RUV::CBasicArray<double> const& points)
{
    if (points.empty()) {
        box = RUV::CRect(0, 0, 0, 0);
        return;
    }
    box = RUV::CRect(c_dBoxStart, c_dBoxStart, -c_dBoxStart, -c_dBoxStart);
    int const n = points.size();
    // Takes the numbers in pairs; a last x without a partner gets y = 0. The list 1, 2, 3 gives
    // the points (1, 2) and (3, 0) and the box 1, 0, 3, 2.
    for (int i = 0; i < n; i += 2)
        Widen(box, points[i], i + 1 < n ? points[i + 1] : 0.0);
}

void GetBBox(RUV::CRect& box, RUV::CPtrArray<RUV::CBasicArray<double>*> const& lists)
{
    if (lists.empty()) {
        box = RUV::CRect(0, 0, 0, 0);
        return;
    }
    box = RUV::CRect(c_dBoxStart, c_dBoxStart, -c_dBoxStart, -c_dBoxStart);
    for (int i = 0; i < lists.size(); ++i) {
        RUV::CBasicArray<double> const* const pList = lists[i];
        if (!pList)
            continue;
        RUV::CRect inner;
        GetBBox(inner, *pList);
        // Joins the boxes side by side: 1, 2, 3, 4 and 0, 5, 0, 5 together give 0, 2, 3, 5.
        if (inner.left < box.left)
            box.left = inner.left;
        if (inner.bottom < box.bottom)
            box.bottom = inner.bottom;
        if (inner.right > box.right)
            box.right = inner.right;
        if (inner.top > box.top)
            box.top = inner.top;
    }
}

} // namespace PDF
