// The text markups (highlight, underline, squiggly, strike-out): their quadrilaterals in
// the three forms callers use (plain numbers, rectangles and RUV::CQuadPoints lists), the
// numbers parsed from XFDF "coords" text, "QuadPoints" read and written, and resizing and
// transforming that carry the quadrilaterals along. Their appearances are drawn in
// pdfannotation_markupappearance.cpp.
//
// The numbers are kept as they were read, so a count that is not a multiple of eight
// survives a load and a store. Everything that works on points takes whole pairs and
// everything that works on quadrilaterals takes whole groups of eight: a trailing number
// without its partner, or a trailing group of fewer than eight, is passed over and never
// read past the end of the array.
#include "annotation/pdfannotation_frame.h"

#include <rudadu/annotation/pdfannotationtypes.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstringutils.h>

#include <cmath>
#include <vector>

namespace PDF {

namespace {

bool IsBlank(unsigned short c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

CTextMarkupAnnotation::~CTextMarkupAnnotation() = default;

bool CTextMarkupAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    m_aQuadPoints.Clear();
    m_color = CColor::CreateRgbColor(1, 1, 0);
    if (!CMarkupAnnotation::Load(pObject, pPage))
        return false;
    if (RUV::IsObjectAddress(m_pObject)) {
        CObjectPtr const pPoints = CObjectPtr(m_pObject)->GetEntry("QuadPoints");
        int const n = pPoints->GetSize();
        for (int i = 0; i < n; ++i)
            m_aQuadPoints.push_back(pPoints->GetAt(i)->GetRealValue());
    }
    m_bModified = false;
    return true;
}

PDF::CObject* CTextMarkupAnnotation::Store(CDocument* pDocument)
{
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    PDF::CObject* const pDictionary = CMarkupAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    CObjectPtr const pPoints(new CArrayObject());
    for (double const d : m_aQuadPoints)
        pPoints->Add(CObjectPtr(new CRealObject(d)));
    pDictionary->AddEntry("QuadPoints", pPoints);
    return pDictionary;
}

void CTextMarkupAnnotation::GetQuadPoints(RUV::CBuffer<RUV::CQuadPoints, false, 0>& quads)
{
    RUV::CBasicArray<double> const& a = GetQuadPoints();
    // A trailing group of fewer than eight numbers is no quadrilateral.
    int const n = a.size() / 8;
    quads.resize(static_cast<uint64_t>(n));
    for (int i = 0; i < n; ++i) {
        double const* const q = a.begin() + 8 * i;
        // Bottom edge first, then the top edge backwards: counter-clockwise for upright text.
        quads[static_cast<uint64_t>(i)].Set(RUV::CPoint(q[4], q[5]), RUV::CPoint(q[6], q[7]), RUV::CPoint(q[2], q[3]),
                                            RUV::CPoint(q[0], q[1]));
    }
}

void CTextMarkupAnnotation::SetQuadPoints(RUV::CBuffer<RUV::CQuadPoints, false, 0> const& quads)
{
    if (quads.empty()) {
        if (!m_aQuadPoints.empty()) {
            m_aQuadPoints.Clear();
            MarkChanged();
        }
        return;
    }
    // Copied first: the list may have come from this annotation's own numbers.
    RUV::CBuffer<RUV::CQuadPoints, false, 0> const copy = quads;
    RUV::CRect box = copy[0].hull;
    m_aQuadPoints.Clear();
    for (RUV::CQuadPoints const& q : copy) {
        box.left = std::fmin(box.left, q.hull.left);
        box.bottom = std::fmin(box.bottom, q.hull.bottom);
        box.right = std::fmax(box.right, q.hull.right);
        box.top = std::fmax(box.top, q.hull.top);
        for (double const d : {q.p4.x, q.p4.y, q.p3.x, q.p3.y, q.p1.x, q.p1.y, q.p2.x, q.p2.y})
            m_aQuadPoints.push_back(d);
    }
    m_rect = CRect(box.left, box.bottom, box.right, box.top);
    MarkChanged();
}

void CTextMarkupAnnotation::SetQuadPoints(unsigned short const* szText)
{
    static unsigned short const s_szFormat[] = {'%', 'l', 'f', 0};
    m_aQuadPoints.Clear();
    // The value of the last number read stands in for a token that is none.
    double dLast = 0;
    std::vector<unsigned short> token;
    for (RUV::CTokenizer<unsigned short> t(szText, static_cast<unsigned short>(',')); t.WasFound();
         t.FindNextToken()) {
        static unsigned short const s_szNone[] = {0};
        unsigned short const* p = t.GetToken() ? t.GetToken() : s_szNone;
        while (IsBlank(*p))
            ++p;
        unsigned short const* pEnd = p;
        while (*pEnd)
            ++pEnd;
        while (pEnd > p && IsBlank(pEnd[-1]))
            --pEnd;
        token.assign(p, pEnd);
        token.push_back(0);
        double d = 0;
        if (ruv_swscanf(token.data(), s_szFormat, &d) == 1)
            dLast = d;
        else
            RUV_LOG_ERROR("String for quad points has a wrong format.");
        m_aQuadPoints.push_back(dLast);
    }
    if (m_aQuadPoints.size() % 8 != 0)
        RUV_LOG_ERROR("String for quad points has a wrong format. The number of contained numbers must be a multiple "
                      "of 8.");
    MarkChanged();
}

bool CTextMarkupAnnotation::Resize(CRect const& rect)
{
    if (rect.left == m_rect.left && rect.bottom == m_rect.bottom && rect.right == m_rect.right &&
        rect.top == m_rect.top)
        return true;
    if (!(std::fabs(rect.right - rect.left) > 1e-6) || !(std::fabs(rect.top - rect.bottom) > 1e-6))
        return false;
    double const dOldWidth = m_rect.right - m_rect.left;
    double const dOldHeight = m_rect.top - m_rect.bottom;
    if (!m_aQuadPoints.empty() && std::fabs(dOldWidth) > 1e-6 && std::fabs(dOldHeight) > 1e-6) {
        double const sx = (rect.right - rect.left) / dOldWidth;
        double const sy = (rect.top - rect.bottom) / dOldHeight;
        int const n = m_aQuadPoints.size();
        // Whole pairs only: a last number without its partner stays as it is.
        for (int i = 0; i + 1 < n; i += 2) {
            m_aQuadPoints[i] = sx * (m_aQuadPoints[i] - m_rect.left) + rect.left;
            m_aQuadPoints[i + 1] = sy * (m_aQuadPoints[i + 1] - m_rect.bottom) + rect.bottom;
        }
    }
    m_rect = CRect(rect.left, rect.bottom, rect.right, rect.top);
    MarkChanged();
    return CreateAppearance(eAnnotAPNormal, nullptr, true);
}

bool CTextMarkupAnnotation::Transform(RUV::CTransformMatrix const& matrix)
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
        // Without a single point mapped (no numbers and a rectangle of zeros, or only NaNs)
        // the rectangle is kept rather than turned into the box of everything.
        if (box.left <= box.right && box.bottom <= box.top)
            m_rect = CRect(box.left, box.bottom, box.right, box.top);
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

CHighlightAnnotation::CHighlightAnnotation() : CTextMarkupAnnotation("Highlight") {}

CHighlightAnnotation::~CHighlightAnnotation() = default;

CUnderlineAnnotation::CUnderlineAnnotation() : CTextMarkupAnnotation("Underline") {}

CUnderlineAnnotation::~CUnderlineAnnotation() = default;

CStrikeOutAnnotation::CStrikeOutAnnotation() : CTextMarkupAnnotation("StrikeOut") {}

CStrikeOutAnnotation::~CStrikeOutAnnotation() = default;

CSquigglyAnnotation::CSquigglyAnnotation() : CTextMarkupAnnotation("Squiggly") {}

CSquigglyAnnotation::~CSquigglyAnnotation() = default;

} // namespace PDF
