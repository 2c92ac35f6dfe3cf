// Text runs: capacity, per-character metrics from the font, positions, lengths,
// direction, boxes and the reading-order comparison.
#include <rudadu/font/pdftext.h>

#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwctype>

namespace PDF {

// Keeps one run of shown text and works out where its characters lie on the page. Codes come in
// through SetText() or Append(); ComputeMetrics() turns them into widths and advances with the
// font, and ComputePositions() sums these into a cached array of page points. The widths, the
// rotation and compare_text() read that cache, while the box methods sum the metrics directly. A
// change of length or metrics drops the cache, and the next reader builds it anew. The tolerance
// below is the vertical distance under which compare_text() takes two runs as one line; each
// thread has its own.
thread_local double g_dTolerance = 3.0;

namespace {

// Across the baseline, in units of the font size: what a font without a measured box
// covers, and half the width of a vertical line.
constexpr double c_dGenericLow = -0.25;
constexpr double c_dGenericHigh = 1.0;
constexpr double c_dVerticalHalf = 0.4;

bool HasArea(CRect const& r)
{
    return r.left != r.right && r.bottom != r.top;
}

double Length(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

} // namespace

CText::CText(CFont* pFont) : m_pFont(pFont) {}

CText::~CText()
{
    delete[] m_pText;
    delete[] m_pMetrics;
    delete[] m_pPositions;
}

// The page positions are not copied, since ComputePositions() can rebuild them. A source without
// buffers gives capacity and length 0, so that the copy never claims room it did not allocate.
CText::CText(CText const& other)
    : m_ctm(other.m_ctm), m_textMatrix(other.m_textMatrix), m_dEndX(other.m_dEndX), m_dEndY(other.m_dEndY),
      m_dFontSize(other.m_dFontSize), m_dHorizScaling(other.m_dHorizScaling), m_dRise(other.m_dRise),
      m_pFont(other.m_pFont), m_nCapacity(other.m_nCapacity), m_nLength(other.m_nLength),
      m_bVertical(other.m_bVertical), m_dCharSpacing(other.m_dCharSpacing), m_dWordSpacing(other.m_dWordSpacing),
      m_dLeading(other.m_dLeading), m_codes(other.m_codes), m_MCID(other.m_MCID)
{
    if (other.m_pText) {
        m_pText = new unsigned short[m_nCapacity];
        std::memcpy(m_pText, other.m_pText, m_nCapacity * sizeof(unsigned short));
        m_pMetrics = new CMetric[m_nCapacity];
        std::copy(other.m_pMetrics, other.m_pMetrics + m_nCapacity, m_pMetrics);
    } else {
        m_nCapacity = 0;
        m_nLength = 0;
    }
}

CText& CText::operator=(CText const& other)
{
    if (this != &other) {
        // The buffers are built in a temporary first, so an allocation that throws leaves this run
        // as it was. The swaps then hand the old buffers to the temporary, whose destructor frees
        // them.
        CText copy(other);
        std::swap(m_pText, copy.m_pText);
        std::swap(m_pMetrics, copy.m_pMetrics);
        std::swap(m_pPositions, copy.m_pPositions);
        m_ctm = other.m_ctm;
        m_textMatrix = other.m_textMatrix;
        m_dEndX = other.m_dEndX;
        m_dEndY = other.m_dEndY;
        m_dFontSize = other.m_dFontSize;
        m_dHorizScaling = other.m_dHorizScaling;
        m_dRise = other.m_dRise;
        m_pFont = other.m_pFont;
        m_nCapacity = copy.m_nCapacity;
        m_nLength = copy.m_nLength;
        m_bVertical = other.m_bVertical;
        m_dCharSpacing = other.m_dCharSpacing;
        m_dWordSpacing = other.m_dWordSpacing;
        m_dLeading = other.m_dLeading;
        m_codes = other.m_codes;
        m_MCID = other.m_MCID;
    }
    return *this;
}

void CText::Clear()
{
    delete[] m_pText;
    delete[] m_pMetrics;
    delete[] m_pPositions;
    m_pText = nullptr;
    m_pMetrics = nullptr;
    m_pPositions = nullptr;
    m_nLength = 0;
    m_nCapacity = 0;
}

// Sets the length, clamped to 0..c_nMaxLength, and keeps the codes and metrics already there.
// Afterwards the capacity is above the length, which leaves a place for the closing 0. The
// rounding gives the next step above n: with a step of 16, n = 16 would give (16 + 16) / 16 * 16 =
// 32.
void CText::Alloc(int n)
{
    delete[] m_pPositions;
    m_pPositions = nullptr;
    if (n < 0)
        n = 0;
    if (n > c_nMaxLength)
        n = c_nMaxLength;
    m_nLength = n;
    if (n < m_nCapacity)
        return;
    Reserve((n + c_nGrowth) / c_nGrowth * c_nGrowth);
}

void CText::Reserve(int nCapacity)
{
    auto* pText = new unsigned short[nCapacity]();
    auto* pMetrics = new CMetric[nCapacity]();
    if (m_pText) {
        std::memcpy(pText, m_pText, m_nCapacity * sizeof(unsigned short));
        std::copy(m_pMetrics, m_pMetrics + m_nCapacity, pMetrics);
    }
    delete[] m_pText;
    delete[] m_pMetrics;
    m_pText = pText;
    m_pMetrics = pMetrics;
    m_nCapacity = nCapacity;
}

bool CText::Append(unsigned short ch, double dWidth, double dAdvance)
{
    int const n = m_nLength;
    if (n >= c_nMaxLength)
        return false;
    // Appending grows the room geometrically (in whole steps), so that a long run is not
    // copied once per step.
    if (n + 1 >= m_nCapacity) {
        // At least one step more than needed and at most enough for the longest run, so Alloc()
        // below finds room and does not reserve a second time.
        int64_t const nWanted = std::max<int64_t>(int64_t(m_nCapacity) * 2, n + 1 + c_nGrowth);
        Reserve(static_cast<int>(std::min<int64_t>(nWanted, c_nMaxLength + c_nGrowth) / c_nGrowth * c_nGrowth));
    }
    Alloc(n + 1);
    m_pText[n] = ch;
    m_pText[n + 1] = 0;
    m_pMetrics[n].m_dWidth = dWidth;
    m_pMetrics[n].m_dAdvance = dAdvance;
    return true;
}

void CText::SetText(unsigned short const* pText, int nLength)
{
    if (!pText) {
        Clear();
        return;
    }
    CEncoding* pEncoding = m_pFont ? m_pFont->GetEncoding() : nullptr;
    if (!pEncoding)
        return;
    // A negative length means that the codes end with a 0.
    if (nLength < 0) {
        nLength = 0;
        while (pText[nLength])
            ++nLength;
    }
    m_bVertical = pEncoding->IsVertical();
    Alloc(nLength);
    std::memcpy(m_pText, pText, nLength * sizeof(unsigned short));
    m_pText[nLength] = 0;
    std::fill(m_pMetrics, m_pMetrics + nLength, CMetric());
}

void CText::ToLower()
{
    for (int i = 0; i < m_nLength; ++i) {
        wint_t const c = std::towlower(static_cast<wint_t>(m_pText[i]));
        // A lower-case form that does not fit into 16 bits is dropped and the character stays as
        // it is.
        if (c <= 0xFFFF)
            m_pText[i] = static_cast<unsigned short>(c);
    }
}

double CText::GetAdvance(int i) const noexcept
{
    return i >= 0 && i < m_nLength ? m_pMetrics[i].m_dAdvance : 0;
}

double CText::GetCharWidth(int i) const noexcept
{
    return i >= 0 && i < m_nLength ? m_pMetrics[i].m_dWidth : 0;
}

CTransformMatrix CText::GetTextToPage() const
{
    CTransformMatrix m = m_ctm;
    m.Concatenate(m_textMatrix);
    return m;
}

// Fills n + 1 points: the start of each character and, last, the end of the run. The end adds the
// last character's width instead of its advance, so spacing after it does not count: two
// characters of width 5 and advance 6 lie at 0, 6 and 11 before the transform.
void CText::ComputePositions() const
{
    if (m_pPositions)
        return;
    CTransformMatrix const m = GetTextToPage();
    int const n = m_nLength;
    m_pPositions = new CVector[n + 1];
    double x = 0;
    for (int i = 0; i <= n; ++i) {
        if (i > 0)
            x += i == n ? m_pMetrics[i - 1].m_dWidth : m_pMetrics[i - 1].m_dAdvance;
        CVector p;
        if (m_bVertical) {
            p.x = 0;
            p.y = x + m_dRise;
        } else {
            p.x = x;
            p.y = m_dRise;
        }
        m.RUV::CTransformMatrix::Transform(p);
        m_pPositions[i] = p;
    }
}

// The array belongs to the run and is valid until the run changes. Even an empty run has the point
// [0], which compare_text() relies on.
CVector* CText::GetPosition()
{
    ComputePositions();
    return m_pPositions;
}

// Needs a font. A character the map cannot encode is measured as code 0. With a glyph width of
// 500, size 12, character spacing 0.5 and scaling 0.8 the width is 6 * 0.8 = 4.8 and the advance
// 6.5 * 0.8 = 5.2. Word spacing goes by the font's code 32, not by the character.
void CText::ComputeMetrics() const
{
    IToUnicode* pMap = m_pFont->GetToUnicode();
    for (int i = 0; i < m_nLength; ++i) {
        int nCode = pMap ? pMap->Encode(m_pText[i]) : -1;
        if (nCode < 0)
            nCode = 0;
        double w = 0.001 * (m_bVertical ? m_pFont->GetW1(nCode) : m_pFont->GetW0(nCode)) * m_dFontSize;
        double adv = w + m_dCharSpacing + (nCode == 32 ? m_dWordSpacing : 0);
        if (!m_bVertical) {
            w *= m_dHorizScaling;
            adv *= m_dHorizScaling;
        }
        m_pMetrics[i].m_dWidth = w;
        m_pMetrics[i].m_dAdvance = adv;
    }
    // The cached points were summed from the old advances.
    delete[] m_pPositions;
    m_pPositions = nullptr;
}

bool CText::GetWidth(double& dx, double& dy) const
{
    dx = dy = 0;
    if (m_nLength <= 0)
        return true;
    // A first width of 0 stands for metrics not yet computed. They must come before
    // ComputePositions(), which sums them.
    if (m_pFont && m_pMetrics[0].m_dWidth == 0)
        ComputeMetrics();
    ComputePositions();
    dx = m_pPositions[m_nLength].x - m_pPositions[0].x;
    dy = m_pPositions[m_nLength].y - m_pPositions[0].y;
    return true;
}

double CText::GetWidth() const
{
    double dx, dy;
    GetWidth(dx, dy);
    double const d = Length(dx, dy);
    // A length has no sign of its own; it turns negative for a run that goes left on the page, or
    // down when vertical.
    bool const bBackwards = m_bVertical ? dy < 0 : dx < 0;
    return bBackwards ? -d : d;
}

double CText::GetSpaceAdvance() const
{
    if (!m_pFont)
        return 0;
    double const s = m_pFont->GetSpaceWidth() * m_dFontSize / 1000;
    CTransformMatrix const m = GetTextToPage();
    // Only a and b enter: a width is a distance along the line, so the matrix's translation must
    // not shift it.
    return Length(s * m.a, s * m.b);
}

double CText::GetFontSize() const
{
    CTransformMatrix const m = GetTextToPage();
    return Length(m_dFontSize * m.c, m_dFontSize * m.d);
}

double CText::GetRotation()
{
    if (m_nLength <= 0)
        return 0;
    ComputePositions();
    double const dx = m_pPositions[m_nLength].x - m_pPositions[0].x;
    double const dy = m_pPositions[m_nLength].y - m_pPositions[0].y;
    // With dy 0 the angle is set by hand, because atan2() of a negative zero and a negative dx
    // would give -pi instead of pi.
    if (dy != 0)
        return std::atan2(dy, dx);
    return dx >= 0 ? 0 : 3.141592653589793;
}

unsigned short const* CText::GetFontName() const
{
    if (!m_pFont)
        return nullptr;
    unsigned short const* sz = m_pFont->GetBaseFont();
    if (!sz)
        return nullptr;
    int n = 0;
    while (sz[n] && n < 8)
        ++n;
    // Skips a tag of six characters and a plus sign when at least one character follows:
    // "ABCDEF+Sans" gives "Sans". The result points into the font's own string.
    return n > 7 && sz[6] == '+' ? sz + 7 : sz;
}

void CText::GetMatrix(CTransformMatrix& matrix) const
{
    matrix = GetTextToPage();
    matrix.Concatenate(CTransformMatrix(m_dFontSize * m_dHorizScaling, 0, 0, m_dFontSize, 0, m_dRise));
}

void CText::GetCrossExtent(double& dLow, double& dHigh) const
{
    double const size = m_dFontSize;
    if (m_bVertical) {
        dLow = -c_dVerticalHalf * size;
        dHigh = c_dVerticalHalf * size;
    } else {
        dLow = c_dGenericLow * size;
        dHigh = c_dGenericHigh * size;
    }
    if (!m_pFont || m_pFont->GetType() != CFont::eType3)
        return;
    CRect box;
    if (!m_pFont->GetCharProcsBBox(box)) {
        box = (*m_pFont)->GetEntry("FontBBox");
        if (!HasArea(box))
            return;
    }
    CTransformMatrix matrix;
    m_pFont->GetFontMatrix(matrix);
    // Across a horizontal line the glyph box's y counts, across a vertical one its x.
    double const k0 = (m_bVertical ? matrix.a : matrix.d) * size;
    double const lo = m_bVertical ? box.left : box.bottom;
    double const hi = m_bVertical ? box.right : box.top;
    // A negative scale swaps the ends, hence min and max. A box from 0 to 750 with scale 0.001 and
    // size 12 gives 0 to 9.
    dLow = std::min(lo * k0, hi * k0);
    dHigh = std::max(lo * k0, hi * k0);
}

// A negative nFirst starts at the first character, a negative nCount runs to the end. The last
// character counts with its width: with advances of 6 and widths of 5, characters 1 and 2 span 6
// to 17. An empty range still sets the quad, without length along the line, and returns false.
bool CText::GetBoundingBox(RUV::CQuadPoints& quad, int nFirst, int nCount) const
{
    int const n = m_nLength;
    int nStart, nEnd;
    if (nFirst < 0) {
        nStart = 0;
        nEnd = nCount >= 0 ? std::min(nCount, n) : n;
    } else {
        nStart = std::min(nFirst, n);
        // Added in 64 bits, since a large nCount would overflow an int.
        nEnd = nCount >= 0 ? static_cast<int>(std::min<int64_t>(int64_t(nStart) + nCount, n)) : n;
    }
    double x0 = 0;
    for (int i = 0; i < nStart; ++i)
        x0 += m_pMetrics[i].m_dAdvance;
    double x1 = x0;
    for (int i = nStart; i + 1 < nEnd; ++i)
        x1 += m_pMetrics[i].m_dAdvance;
    if (nEnd > nStart)
        x1 += m_pMetrics[nEnd - 1].m_dWidth;
    double dLow, dHigh;
    GetCrossExtent(dLow, dHigh);
    CVector corners[4];
    if (m_bVertical) {
        corners[0] = CVector(dLow, x0);
        corners[1] = CVector(dLow, x1);
        corners[2] = CVector(dHigh, x1);
        corners[3] = CVector(dHigh, x0);
    } else {
        corners[0] = CVector(x0, dLow);
        corners[1] = CVector(x1, dLow);
        corners[2] = CVector(x1, dHigh);
        corners[3] = CVector(x0, dHigh);
    }
    CTransformMatrix const m = GetTextToPage();
    for (CVector& p : corners) {
        p.y += m_dRise;
        m.RUV::CTransformMatrix::Transform(p);
    }
    quad = RUV::CQuadPoints(corners[0], corners[1], corners[2], corners[3]);
    return nEnd > nStart;
}

bool CText::GetBoundingBox(CRect& box, int nFirst, int nCount) const
{
    RUV::CQuadPoints quad;
    bool const b = GetBoundingBox(quad, nFirst, nCount);
    RUV::CPoint const* points[4] = {&quad.p1, &quad.p2, &quad.p3, &quad.p4};
    // Starts at one corner and grows over all four, so that a rotated run gets its upright hull.
    RUV::CRect r(quad.p1.x, quad.p1.y, quad.p1.x, quad.p1.y);
    for (RUV::CPoint const* p : points) {
        r.left = std::min(r.left, p->x);
        r.right = std::max(r.right, p->x);
        r.bottom = std::min(r.bottom, p->y);
        r.top = std::max(r.top, p->y);
    }
    box = r;
    return b;
}

// The order has the form qsort() asks for, over an array of CText pointers: higher y first, then x
// from left to right when the y values differ by less than the tolerance. With 3.0, runs at y 700
// and 698 are ordered by x, while 700 comes before 690.
int compare_text(void const* pA, void const* pB)
{
    CText* a = *static_cast<CText* const*>(pA);
    CText* b = *static_cast<CText* const*>(pB);
    CVector const& pa = a->GetPosition()[0];
    CVector const& pb = b->GetPosition()[0];
    double key = pb.y - pa.y;
    if (std::fabs(key) < g_dTolerance)
        key = pa.x - pb.x;
    return key < 0 ? -1 : key > 0 ? 1 : 0;
}

} // namespace PDF
