/*
 * Computes the colours of shadings: from a function of position, from a table of 256 colours along
 * an axis or between two circles, over Gouraud triangles and over tensor-product patches.
 * CShadingRasterizer::Rasterize walks a region and asks GetColor for each covered pixel; a null
 * answer leaves the pixel alone. Triangles and patches have loops of their own but write the same
 * layout: alpha, shape, then the target's colours. They are set with SetTriangle or SetTensorPatch
 * before painting. Several const methods keep their results in the object, so one object serves
 * one paint at a time.
 */
#include <libren/renrasterizer_shading.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/colour/pdffunction.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace RENDOC {

namespace {

// Weight p / q of 255, truncated and clamped to 0..255.
int Weight(int64_t p, int64_t q) noexcept
{
    // q must not be zero. The quotient truncates, so 3 of 10 gives 765 / 10 = 76; the clamp holds
    // positions beyond either end at that end's weight.
    int64_t const w = (p * 255) / q;
    return static_cast<int>(std::clamp<int64_t>(w, 0, 255));
}

// Div255 over 64 bits with sign-propagating shifts (products of coordinates may be large).
int64_t D(int64_t w) noexcept
{
    // Divides by 255 without a division: 255 * 200 = 51000 gives (51000 + 199 + 1) >> 8 = 200.
    // Negative products, as from an edge that runs to the left, work too: -51000 gives -200.
    return (w + (w >> 8) + 1) >> 8;
}

// Allocates the layer of a shading paint over rect; false when memory runs out or the target
// space has a layout the shading loops do not write (one to four colours).
bool AllocateLayer(CSurface& surface, CRectI const& rect, PDF::CColorSpace const* pTarget)
{
    try {
        surface.Allocate(rect, pTarget, 2, 0);
    } catch (std::bad_alloc const&) {
        return false;
    }
    return surface.m_nComponents >= 3 && surface.m_nComponents <= 6;
}

// The entry of a table of 256 colours over t0 to t1 that colours the parameter t.
unsigned char ParameterIndex(double t, double t0, double t1) noexcept
{
    // Rounded to the nearest entry: t = 0.5 over 0 to 1 gives 128. An empty range gives entry 0
    // instead of a division by zero, and the negated test below sends NaN there as well.
    double const d = t1 != t0 ? (t - t0) / (t1 - t0) * 255.0 + 0.5 : 0.0;
    if (!(d > 0.0))
        return 0;
    return d >= 255.0 ? 255 : static_cast<unsigned char>(d);
}

} // namespace

int32_t FloorPixel(double v) noexcept
{
    // A cast truncates toward zero, so the offset first makes the value positive, where truncating
    // is flooring: -2.5 becomes 1073741820.5, then 1073741820, then -3. Larger values saturate and
    // NaN takes the lower limit. Two results therefore differ by 2147483646 at most, which still
    // fits an int32_t.
    constexpr double c_dOffset = 1073741823.0;
    if (!(v > -c_dOffset))
        return -1073741823;
    if (v >= c_dOffset)
        return 1073741823;
    return static_cast<int32_t>(static_cast<int64_t>(v + c_dOffset) - 1073741823);
}

// Derives the four inner control points from the twelve on the boundary. Point (i, j) is stored at
// 4 * i + j, so the results go to 5, 6, 9 and 10. Inner values already in the patch are not read,
// only replaced.
void SetCoonsInterior(CTensorPatch& patch) noexcept
{
    RUV::CPoint const* const p = patch.m_aPoints;
    auto P = [&](int i, int j) { return p[4 * i + j]; };
    // (-4 a + 6 (b1 + b2) - 2 (c1 + c2) + 3 (d1 + d2) - e) / 9
    auto Interior = [](RUV::CPoint a, RUV::CPoint b1, RUV::CPoint b2, RUV::CPoint c1, RUV::CPoint c2, RUV::CPoint d1,
                       RUV::CPoint d2, RUV::CPoint e) {
        // The weights add up to 9 (-4 + 12 - 4 + 6 - 1), so moving the whole patch moves its inner
        // points along. On a regular grid with point (i, j) at x = i, p11 gets (6 - 6 + 12 - 3) /
        // 9 = 1, its even place.
        return RUV::CPoint((-4 * a.x + 6 * (b1.x + b2.x) - 2 * (c1.x + c2.x) + 3 * (d1.x + d2.x) - e.x) / 9,
                           (-4 * a.y + 6 * (b1.y + b2.y) - 2 * (c1.y + c2.y) + 3 * (d1.y + d2.y) - e.y) / 9);
    };
    RUV::CPoint const p11 = Interior(P(0, 0), P(0, 1), P(1, 0), P(0, 3), P(3, 0), P(3, 1), P(1, 3), P(3, 3));
    RUV::CPoint const p12 = Interior(P(0, 3), P(0, 2), P(1, 3), P(0, 0), P(3, 3), P(3, 2), P(1, 0), P(3, 0));
    RUV::CPoint const p21 = Interior(P(3, 0), P(3, 1), P(2, 0), P(3, 3), P(0, 0), P(0, 1), P(2, 3), P(0, 3));
    RUV::CPoint const p22 = Interior(P(3, 3), P(3, 2), P(2, 3), P(3, 0), P(0, 3), P(2, 0), P(0, 2), P(0, 0));
    patch.m_aPoints[5] = p11;
    patch.m_aPoints[6] = p12;
    patch.m_aPoints[9] = p21;
    patch.m_aPoints[10] = p22;
}

// ---------------------------------------------------------------------------------------
// The base

CShadingRasterizer::CShadingRasterizer(CResources& resources, PDF::CColorSpace const* pTarget,
                                       TPDFRenderingIntent iIntent, RUV::CTransformMatrix const& matrix,
                                       RUV::CRect const& bbox, PDF::CColorSpace const* pShading,
                                       PDF::CColor const& background)
    : CRasterizer(resources, pTarget, iIntent), m_bbox(bbox), m_matrix(matrix)
{
    // This and the transform must be set before the background is converted, since Convert reads
    // both.
    m_pColorSpace = pShading;
    m_pColorTransform = CColorTransform::Create(resources, pShading, pTarget, iIntent, true);
    m_bHasBox = bbox.left != bbox.right && bbox.bottom != bbox.top;
    if (background.m_nCount > 0)
        Convert(background, m_background);
}

CShadingRasterizer::~CShadingRasterizer() = default;

void CShadingRasterizer::Convert(PDF::CColor const& color, CColorI& out) const
{
    if (m_pColorTransform) {
        CColorI const source(m_pColorSpace, color);
        m_pColorTransform->Transform(out, source);
    } else {
        out.Set(m_pColorSpace, color);
    }
}

void CShadingRasterizer::SetInverseFromMatrix() noexcept
{
    // For shadings that map a pixel back to their own space. Triangles and patches go the other
    // way and take their points to the device with m_matrix.
    m_inverse = m_matrix;
    m_inverse.Invert();
}

unsigned char const* CShadingRasterizer::GetColor(int, int) const
{
    return Background();
}

void CShadingRasterizer::Rasterize(CRegion const& region, CSurface& surface)
{
    CRectI const& rect = region.GetRect();
    if (region.GetType() == eRegionEmpty || rect.IsEmpty())
        return;
    if (!AllocateLayer(surface, rect, m_pTarget))
        return;
    uint64_t const nPixel = surface.m_nComponents;
    uint64_t const nColours = nPixel - 2;
    uint64_t const nWidth = surface.GetWidth();
    uint64_t const nHeight = surface.GetHeight();
    bool const bMask = region.GetType() == eRegionMask;
    unsigned char const* const pCoverage = region.GetMask();
    // The layer covers exactly the region's rectangle, so one (x, y) indexes both mask and
    // surface, while GetColor gets device coordinates.
    for (uint64_t y = 0; y < nHeight; ++y) {
        unsigned char* pOut = surface.GetRow(y);
        int const iY = rect.y0 + static_cast<int>(y);
        for (uint64_t x = 0; x < nWidth; ++x, pOut += nPixel) {
            unsigned char const m = bMask ? pCoverage[y * nWidth + x] : 255;
            if (m == 0)
                continue;
            // The pointer may lead into a buffer that the next GetColor overwrites, so the bytes
            // are copied before the walk goes on.
            unsigned char const* const pColor = GetColor(rect.x0 + static_cast<int>(x), iY);
            if (!pColor)
                continue;
            pOut[0] = pOut[1] = m;
            std::memcpy(pOut + 2, pColor, nColours);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Type 1

CShadingType1Rasterizer::CShadingType1Rasterizer(CResources& resources, PDF::CColorSpace const* pTarget,
                                                 TPDFRenderingIntent iIntent, RUV::CTransformMatrix const& matrix,
                                                 RUV::CRect const& bbox, PDF::CColorSpace const* pShading,
                                                 PDF::CColor const& background, double dX0, double dX1, double dY0,
                                                 double dY1, PDF::CFunction const* pFunction)
    : CShadingRasterizer(resources, pTarget, iIntent, matrix, bbox, pShading, background),
      m_pFunction(pFunction),
      m_domain(dX0, dY0, dX1, dY1)
{
    SetInverseFromMatrix();
    m_nShadingComponents = pShading ? std::clamp(pShading->GetComponentsPerPixel(), 0, PDF::CColor::c_nMaxComponents) : 0;
    m_result.Set(pTarget);
}

CShadingType1Rasterizer::~CShadingType1Rasterizer() = default;

// The order of the tests decides what shows: outside the box nothing, inside it but outside the
// function's domain the background, and only then the function's colour. That colour is left in
// m_result, which the next call overwrites.
unsigned char const* CShadingType1Rasterizer::GetColor(int x, int y) const
{
    RUV::CPoint p(x, y);
    m_inverse.Transform(p);
    if (OutsideBox(p.x, p.y))
        return nullptr;
    if (p.x < m_domain.left || p.x > m_domain.right || p.y < m_domain.bottom || p.y > m_domain.top)
        return Background();
    if (!m_pFunction)
        return nullptr;
    double aIn[PDF::CFunction::c_nMaxPairs] = {p.x, p.y};
    double aOut[PDF::CFunction::c_nMaxPairs] = {};
    m_pFunction->DoFunction(aIn, aOut);
    PDF::CColor color;
    color.m_nCount = m_nShadingComponents;
    for (int i = 0; i < PDF::CColor::c_nMaxComponents; ++i)
        color.m_aComponents[i] = i < m_nShadingComponents ? aOut[i] : 0.0;
    Convert(color, m_result);
    return m_result.m_nCount > 0 ? m_result.m_aComponents : nullptr;
}

// ---------------------------------------------------------------------------------------
// Types 2 and 3

CShadingTableRasterizer::CShadingTableRasterizer(CResources& resources, PDF::CColorSpace const* pTarget,
                                                 TPDFRenderingIntent iIntent, RUV::CTransformMatrix const& matrix,
                                                 RUV::CRect const& bbox, PDF::CColorSpace const* pShading,
                                                 PDF::CColor const& background, bool bExtendStart, bool bExtendEnd,
                                                 std::vector<unsigned char>& table)
    : CShadingRasterizer(resources, pTarget, iIntent, matrix, bbox, pShading, background),
      m_table(std::move(table)),
      m_bExtendStart(bExtendStart),
      m_bExtendEnd(bExtendEnd)
{
    // A moved-from vector has an unspecified value; clearing it hands the caller an empty one.
    table.clear();
    m_nComponents = pTarget ? std::max(pTarget->GetComponentsPerPixel(), 0) : 0;
    // A table too short for 256 entries is dropped whole. Entry then answers null, so it need not
    // check each index against the size.
    if (m_table.size() < size_t(256) * size_t(m_nComponents))
        m_table.clear();
    SetInverseFromMatrix();
}

CShadingTableRasterizer::~CShadingTableRasterizer() = default;

// Turns a parameter into a pointer to its colour: within 0 to 1 to the nearest entry (0.5 gives
// 128), beyond an end to that end's entry if the shading extends there, otherwise to pOtherwise.
// The callers choose that fallback: type 2 passes the background, type 3 the answer it has so far.
unsigned char const* CShadingTableRasterizer::Entry(double s, unsigned char const* pOtherwise) const noexcept
{
    if (m_table.empty())
        return nullptr;
    int k = 0;
    if (s < 0) {
        if (!m_bExtendStart)
            return pOtherwise;
        k = 0;
    } else if (s > 1) {
        if (!m_bExtendEnd)
            return pOtherwise;
        k = 255;
    } else if (s >= 0) {
        k = std::clamp(static_cast<int>(s * 255.0 + 0.5), 0, 255);
    } else {
        // NaN: no parameter.
        return pOtherwise;
    }
    return m_table.data() + size_t(k) * size_t(m_nComponents);
}

CShadingType2Rasterizer::CShadingType2Rasterizer(CResources& resources, PDF::CColorSpace const* pTarget,
                                                 TPDFRenderingIntent iIntent, RUV::CTransformMatrix const& matrix,
                                                 RUV::CRect const& bbox, PDF::CColorSpace const* pShading,
                                                 PDF::CColor const& background, double const* pCoords, double, double,
                                                 bool bExtendStart, bool bExtendEnd, std::vector<unsigned char>& table)
    : CShadingTableRasterizer(resources, pTarget, iIntent, matrix, bbox, pShading, background, bExtendStart,
                              bExtendEnd, table),
      m_x0(pCoords[0]),
      m_y0(pCoords[1]),
      m_x1(pCoords[2]),
      m_y1(pCoords[3])
{
    m_dx = m_x1 - m_x0;
    m_dy = m_y1 - m_y0;
    double const l = m_dx * m_dx + m_dy * m_dy;
    // The reciprocal of the squared length saves a division per pixel. For an axis of no length
    // m_dx and m_dy are 0 as well, so the parameter is 0 everywhere and the first entry colours
    // it.
    m_q = l > 0 ? 1.0 / l : 1.0;
}

CShadingType2Rasterizer::~CShadingType2Rasterizer() = default;

double CShadingType2Rasterizer::GetParameter(double u, double v) const noexcept
{
    // Projects the point on the axis: 0 at the start, 1 at the end, constant across it. On the
    // axis from (0, 0) to (100, 0) the point (25, 40) gives 25 * 100 / 10000 = 0.25.
    return ((u - m_x0) * m_dx + (v - m_y0) * m_dy) * m_q;
}

unsigned char const* CShadingType2Rasterizer::GetColor(int x, int y) const
{
    RUV::CPoint p(x, y);
    m_inverse.Transform(p);
    if (OutsideBox(p.x, p.y))
        return nullptr;
    return Entry(GetParameter(p.x, p.y), Background());
}

CShadingType3Rasterizer::CShadingType3Rasterizer(CResources& resources, PDF::CColorSpace const* pTarget,
                                                 TPDFRenderingIntent iIntent, RUV::CTransformMatrix const& matrix,
                                                 RUV::CRect const& bbox, PDF::CColorSpace const* pShading,
                                                 PDF::CColor const& background, double const* pCoords, double, double,
                                                 bool bExtendStart, bool bExtendEnd, std::vector<unsigned char>& table)
    : CShadingTableRasterizer(resources, pTarget, iIntent, matrix, bbox, pShading, background, bExtendStart,
                              bExtendEnd, table),
      m_x0(pCoords[0]),
      m_y0(pCoords[1]),
      m_r0(pCoords[2]),
      m_x1(pCoords[3]),
      m_y1(pCoords[4]),
      m_r1(pCoords[5])
{
    // The circle of parameter s has its centre at the start centre plus s times (m_dx, m_dy) and
    // the radius m_r0 + s * m_dr. Terms that do not depend on the pixel are computed once here.
    m_dx = m_x1 - m_x0;
    m_dy = m_y1 - m_y0;
    m_dr = m_r1 - m_r0;
    m_r0dr = m_r0 * m_dr;
    m_r0r0 = m_r0 * m_r0;
    m_a = m_dx * m_dx + m_dy * m_dy - m_dr * m_dr;
    if (m_a == 0)
        m_a = 1.0;
}

CShadingType3Rasterizer::~CShadingType3Rasterizer() = default;

// Finds the circles through the point. Requiring the point to lie on the circle of parameter s
// gives a quadratic with the roots b - sqrt(D) and b + sqrt(D). Example: both centres at the
// origin, radii 0 and 10, point (5, 0): m_a = -100, b = 0, c = -0.25, D = 0.25, roots -0.5 and
// 0.5. The first has radius -5 and is skipped; the second has radius 5 and is the answer.
unsigned char const* CShadingType3Rasterizer::ColorAt(double u, double v) const noexcept
{
    double const pu = u - m_x0;
    double const pv = v - m_y0;
    double const b = (m_dx * pu + m_dy * pv + m_r0dr) / m_a;
    double const c = (pu * pu + pv * pv - m_r0r0) / m_a;
    double const D = b * b - c;
    unsigned char const* pAnswer = Background();
    if (!(D >= 0))
        return pAnswer;
    double aRoots[2];
    int nRoots = 0;
    if (D > 0) {
        double const r = std::sqrt(D);
        aRoots[nRoots++] = b - r;
        aRoots[nRoots++] = b + r;
    } else {
        aRoots[nRoots++] = b;
    }
    // The roots come in rising order and a later one replaces the answer, so the larger parameter
    // wins. If it lies beyond an end that is not extended, Entry hands back pAnswer and the
    // smaller root's colour remains.
    for (int i = 0; i < nRoots; ++i) {
        double const s = aRoots[i];
        if (!(m_r0 + s * m_dr > 0))
            continue;
        pAnswer = Entry(s, pAnswer);
    }
    return pAnswer;
}

unsigned char const* CShadingType3Rasterizer::GetColor(int x, int y) const
{
    RUV::CPoint p(x, y);
    m_inverse.Transform(p);
    if (OutsideBox(p.x, p.y))
        return nullptr;
    return ColorAt(p.x, p.y);
}

// ---------------------------------------------------------------------------------------
// Gouraud triangles

CGouraudRasterizer::~CGouraudRasterizer() = default;

int CGouraudRasterizer::CWeight::Divided(int64_t p) const noexcept
{
    // An edge of no height has nothing to divide by; it counts as full weight.
    return m_q == 0 ? 255 : Weight(p, m_q);
}

// Makes the vertex colours parameters over t0 to t1, coloured through a table of 256 entries. Call
// it before SetTriangle, which either indexes or converts the vertex colours depending on
// m_pTable. Only the pointer is kept, so the table must outlive the painting.
void CGouraudRasterizer::SetParameterColours(unsigned char const* pTable, double t0, double t1) noexcept
{
    m_pTable = pTable;
    m_t0 = t0;
    m_t1 = t1;
}

// Takes the vertices to device space, sorts them by y into A, B and C, rounds them down to whole
// pixels and prepares their colours and the three edge weights that PrepareRow uses.
void CGouraudRasterizer::SetTriangle(CTriangle const& triangle)
{
    RUV::CPoint aPoints[3];
    for (int i = 0; i < 3; ++i) {
        aPoints[i] = triangle.m_aVertices[i].m_point;
        m_matrix.Transform(aPoints[i]);
    }
    // Order by y: of the first two the larger y goes second (on ties the triangle's second
    // vertex goes first), then the third goes last, first or between.
    int aOrder[3];
    if (aPoints[0].y > aPoints[1].y || aPoints[0].y == aPoints[1].y) {
        aOrder[0] = 1;
        aOrder[1] = 0;
    } else {
        aOrder[0] = 0;
        aOrder[1] = 1;
    }
    // Example: heights 5, 2 and 3 order the first two as 1, 0; the third is neither above 5 nor
    // below 2, so it goes between and the order is 1, 2, 0.
    if (aPoints[2].y > aPoints[aOrder[1]].y) {
        aOrder[2] = 2;
    } else if (aPoints[2].y < aPoints[aOrder[0]].y) {
        aOrder[2] = aOrder[1];
        aOrder[1] = aOrder[0];
        aOrder[0] = 2;
    } else {
        aOrder[2] = aOrder[1];
        aOrder[1] = 2;
    }
    int32_t* const apX[3] = {&m_xA, &m_xB, &m_xC};
    int32_t* const apY[3] = {&m_yA, &m_yB, &m_yC};
    CColorI* const apC[3] = {&m_cA, &m_cB, &m_cC};
    for (int i = 0; i < 3; ++i) {
        int const k = aOrder[i];
        *apX[i] = FloorPixel(aPoints[k].x);
        *apY[i] = FloorPixel(aPoints[k].y);
        PDF::CColor const& colour = triangle.m_aVertices[k].m_color;
        // With a table each vertex keeps one byte, the index of its parameter, and the table is
        // read per pixel after interpolation. Converting the vertices first would blend their
        // colours and miss those the table holds in between.
        if (m_pTable) {
            apC[i]->m_nCount = 1;
            apC[i]->m_aComponents[0] =
                ParameterIndex(colour.m_nCount > 0 ? colour.m_aComponents[0] : m_t0, m_t0, m_t1);
        } else {
            Convert(colour, *apC[i]);
        }
    }
    m_result.Set(m_pTarget);
    m_nInterpolated = m_pTable ? 1 : std::min<uint64_t>(m_result.m_nCount, CColorI::c_nMaxComponents);
    m_wAB = CWeight(int64_t(m_yB) - m_yA);
    m_wAC = CWeight(int64_t(m_yC) - m_yA);
    m_wBC = CWeight(int64_t(m_yC) - m_yB);
    // No int equals this value, so the next pixel or row computes its edges anew instead of
    // reusing those of the last triangle.
    m_iRow = INT64_MIN;
}

// Computes where a row crosses the two edges of its part and the colours there; GetColor and
// RasterizeRows reuse the result while the row stays the same. m_xLeft belongs to the first edge
// and m_xRight to the second, whichever side they are on: in the upper part, with B to the right
// of AC, m_xLeft is the larger. Users of the two must cope with either order.
void CGouraudRasterizer::PrepareRow(int y) const
{
    m_iRow = y;
    uint64_t const n = m_nInterpolated;
    int64_t const xA = m_xA, yA = m_yA, xB = m_xB, yB = m_yB, xC = m_xC, yC = m_yC;
    if (y < yB) {
        // Upper part: edges AB (e1) and AC (e2).
        int const h = yB == yA ? 255 : m_wAB.At(y - yA);
        int const l = yC == yA ? 255 : m_wAC.At(y - yA);
        int const hc = yB == yA ? 0 : 255 - h;
        int const lc = yC == yA ? 0 : 255 - l;
        // Example: an edge from x = 0 to 100 at weight 127 is crossed at (12700 + 49 + 1) >> 8 =
        // 49.
        m_xLeft = xA + D(h * (xB - xA));
        m_xRight = xA + D(l * (xC - xA));
        for (uint64_t i = 0; i < n; ++i) {
            m_aE1[i] = D(hc * m_cA.m_aComponents[i] + h * m_cB.m_aComponents[i]);
            m_aE2[i] = D(lc * m_cA.m_aComponents[i] + l * m_cC.m_aComponents[i]);
        }
    } else {
        // Lower part: edges AC (e1) and BC (e2).
        int const c = yC == yB ? 255 : m_wBC.At(y - yB);
        int const f = yC == yA ? 255 : m_wAC.At(y - yA);
        int const cc = yC == yB ? 0 : 255 - c;
        int const fc = yC == yA ? 0 : 255 - f;
        m_xLeft = xA + D(f * (xC - xA));
        m_xRight = xB + D(c * (xC - xB));
        for (uint64_t i = 0; i < n; ++i) {
            m_aE1[i] = D(fc * m_cA.m_aComponents[i] + f * m_cC.m_aComponents[i]);
            m_aE2[i] = D(cc * m_cB.m_aComponents[i] + c * m_cC.m_aComponents[i]);
        }
    }
}

// Colours one pixel: m_xLeft has weight 0, m_xRight 255, and pixels beyond them hold the nearer
// edge's colour. Nothing here tests for being inside the triangle, so the shape must come from the
// region. The answer lies in m_result until the next call.
unsigned char const* CGouraudRasterizer::GetColor(int x, int y) const
{
    uint64_t const n = std::min<uint64_t>(m_result.m_nCount, CColorI::c_nMaxComponents);
    if (n == 0)
        return nullptr;
    if (m_iRow != y)
        PrepareRow(y);
    // Edges that meet in one x would make the divisor zero; the second edge's colour is used then.
    bool const bFlat = m_xRight == m_xLeft;
    int const o = bFlat ? 255 : Weight(x - m_xLeft, m_xRight - m_xLeft);
    int const oc = bFlat ? 0 : 255 - o;
    if (m_pTable) {
        // The index is interpolated, not the colour: at weight 128 between indices 0 and 200 the
        // pixel takes entry (25600 + 100 + 1) >> 8 = 100.
        auto const k = static_cast<size_t>(std::clamp<int64_t>(D(o * m_aE2[0] + oc * m_aE1[0]), 0, 255));
        std::memcpy(m_result.m_aComponents, m_pTable + k * n, n);
        return m_result.m_aComponents;
    }
    for (uint64_t i = 0; i < n; ++i)
        m_result.m_aComponents[i] = static_cast<unsigned char>(std::clamp<int64_t>(D(o * m_aE2[i] + oc * m_aE1[i]), 0, 255));
    return m_result.m_aComponents;
}

namespace {

// Weight(x - xLeft, xRight - xLeft) along a row, x stepping by one: the quotient and
// remainder of 255 p / q carried from the last pixel, a division only where the walk starts
// or jumps. (-p) / (-q) truncates as p / q does, so q is kept positive.
class CRowWeight {
public:
    CRowWeight(int64_t xLeft, int64_t xRight) noexcept
        : m_xLeft(xLeft), m_q(xRight - xLeft), m_nSign(xRight < xLeft ? -1 : 1)
    {
        if (m_q < 0)
            m_q = -m_q;
        if (m_q > 0) {
            m_nStep = 255 / m_q;
            m_nRest = 255 % m_q;
        }
    }

    bool IsFlat() const noexcept { return m_q == 0; }

    // m_w and m_r belong to m_p; the early returns change none of the three, so they still fit
    // together afterwards. With q = 10 the step is 25 rest 5: p = 3 has 76 rest 5, and p = 4 adds
    // up to 101 rest 10, carried to 102 rest 0.
    int At(int64_t x) noexcept
    {
        int64_t const p = m_nSign * (x - m_xLeft);
        if (p <= 0)
            return 0;
        if (p >= m_q)
            return 255;
        if (m_bValid && p == m_p + 1) {
            m_w += m_nStep;
            m_r += m_nRest;
            if (m_r >= m_q) {
                m_r -= m_q;
                ++m_w;
            }
        } else if (m_bValid && p == m_p - 1) {
            m_w -= m_nStep;
            m_r -= m_nRest;
            if (m_r < 0) {
                m_r += m_q;
                --m_w;
            }
        } else {
            m_w = p * 255 / m_q;
            m_r = p * 255 % m_q;
            m_bValid = true;
        }
        m_p = p;
        return static_cast<int>(m_w);
    }

private:
    int64_t m_xLeft;
    int64_t m_q;
    int64_t m_nSign;
    int64_t m_nStep = 0;
    int64_t m_nRest = 0;
    bool m_bValid = false;
    int64_t m_p = 0;
    int64_t m_w = 0;
    int64_t m_r = 0;
};

} // namespace

namespace {

// One row of a Gouraud triangle: the covered pixels get alpha = shape = coverage and the
// colour o e2 + (255 - o) e1 of their weight o; the others are left. n colour components,
// the rest of the pixel's colour bytes copied from pResult.
void GouraudRowGeneric(unsigned char* pOut, unsigned char const* pCoverage, uint64_t nWidth, int64_t x0,
                       CRowWeight& weight, int64_t const* pE1, int64_t const* pE2, uint64_t n, uint64_t nPixel,
                       unsigned char* pResult, unsigned char const* pTable)
{
    // Flat rows must be caught here: At would give 0 up to the edge and 255 after it, while
    // GetColor gives 255 throughout.
    bool const bFlat = weight.IsFlat();
    uint64_t const nColours = nPixel - 2;
    for (uint64_t x = 0; x < nWidth; ++x, pOut += nPixel) {
        unsigned char const m = pCoverage ? pCoverage[x] : 255;
        if (m == 0) {
            std::memset(pOut, 0, nPixel);
            continue;
        }
        int const o = bFlat ? 255 : weight.At(x0 + int64_t(x));
        int const oc = bFlat ? 0 : 255 - o;
        pOut[0] = pOut[1] = m;
        if (pTable) {
            auto const k = static_cast<size_t>(std::clamp<int64_t>(D(o * pE2[0] + oc * pE1[0]), 0, 255));
            std::memcpy(pResult, pTable + k * n, n);
        } else {
            for (uint64_t i = 0; i < n; ++i)
                pResult[i] = static_cast<unsigned char>(std::clamp<int64_t>(D(o * pE2[i] + oc * pE1[i]), 0, 255));
        }
        std::memcpy(pOut + 2, pResult, nColours);
    }
}

// The same for N colour components of byte edge colours, the pixel N + 2 bytes. The weight
// Weight(x - xLeft, xRight - xLeft) is constant before and after the edges (0 or 255), and
// between them stepped by quotient and remainder, one pixel to the next, as CRowWeight
// steps it: the same weights without its tests per pixel. Between edges 256 pixels or more
// apart the weight changes by one at most from pixel to pixel: such a row is filled in runs
// of one weight, one colour each. With bIndexed the one interpolated byte is the index of the
// pixel's colour in pTable (a mesh coloured by a function of its parameter).
template <int N, bool bIndexed = false>
class CGouraudRow {
public:
    CGouraudRow(unsigned char* pOut, unsigned char const* pCoverage, int64_t const* pE1, int64_t const* pE2,
                unsigned char const* pTable = nullptr) noexcept
        : m_pOut(pOut), m_pCoverage(pCoverage), m_pTable(pTable)
    {
        // The edge colours are bytes (D of weights of bytes): the sums fit 32 bits.
        for (int i = 0; i < c_nInterpolated; ++i) {
            // Narrowing loses nothing, because RasterizeRows takes this path only after IsByte has
            // passed the edge values.
            m_aE1[i] = static_cast<int32_t>(pE1[i]);
            m_aE2[i] = static_cast<int32_t>(pE2[i]);
        }
    }

    void Paint(int64_t nWidth, int64_t x0, int64_t xLeft, int64_t xRight) const noexcept
    {
        int64_t const q = xRight > xLeft ? xRight - xLeft : xLeft - xRight;
        if (q == 0) {
            Fill(0, nWidth, 255);
            return;
        }
        // Example with x0 = 5, edges at 10 and 20 and a width of 30: pixels 0 to 5 have weight 0,
        // 6 to 14 lie between with p from 1 to 9, and 15 to 29 have weight 255. With the edges
        // exchanged the same runs get 255, falling weights and 0.
        if (xRight > xLeft) {
            // p = x0 + x - xLeft grows: 0 up to p = 0, 255 from p = q on.
            int64_t const xa = std::clamp<int64_t>(xLeft - x0 + 1, 0, nWidth);
            // Clamping from xa upward keeps the three runs in order, so together they write each
            // pixel of the row once even when the edges lie outside it.
            int64_t const xb = std::clamp<int64_t>(xRight - x0, xa, nWidth);
            Fill(0, xa, 0);
            Between<1>(xa, xb, x0 + xa - xLeft, q);
            Fill(xb, nWidth, 255);
        } else {
            // p = xLeft - x0 - x falls: 255 down to p = q, 0 from p = 0 on.
            int64_t const xa = std::clamp<int64_t>(xRight - x0 + 1, 0, nWidth);
            int64_t const xb = std::clamp<int64_t>(xLeft - x0, xa, nWidth);
            Fill(0, xa, 255);
            Between<-1>(xa, xb, xLeft - x0 - xa, q);
            Fill(xb, nWidth, 0);
        }
    }

private:
    static constexpr int64_t c_nPixel = N + 2;
    static constexpr int c_nInterpolated = bIndexed ? 1 : N;

    void Colour(int o, unsigned char* pColour) const noexcept
    {
        int const oc = 255 - o;
        if constexpr (bIndexed) {
            // The same rounding as D, in 32 bits: the largest sum is 255 * 255 = 65025.
            int32_t const w = o * m_aE2[0] + oc * m_aE1[0];
            std::memcpy(pColour, m_pTable + size_t(std::clamp((w + (w >> 8) + 1) >> 8, 0, 255)) * N, N);
            return;
        }
        for (int i = 0; i < N; ++i) {
            int32_t const w = o * m_aE2[i] + oc * m_aE1[i];
            pColour[i] = static_cast<unsigned char>(std::clamp((w + (w >> 8) + 1) >> 8, 0, 255));
        }
    }

    // Pixels xa to xb - 1 in the colour of weight o.
    void Fill(int64_t xa, int64_t xb, int o) const noexcept
    {
        if (xa >= xb)
            return;
        unsigned char aPixel[c_nPixel];
        aPixel[0] = aPixel[1] = 255;
        Colour(o, aPixel + 2);
        unsigned char* p = m_pOut + xa * c_nPixel;
        if (!m_pCoverage) {
            for (int64_t x = xa; x < xb; ++x, p += c_nPixel)
                std::memcpy(p, aPixel, c_nPixel);
            return;
        }
        for (int64_t x = xa; x < xb; ++x, p += c_nPixel) {
            unsigned char const m = m_pCoverage[x];
            if (m == 0) {
                std::memset(p, 0, c_nPixel);
                continue;
            }
            std::memcpy(p, aPixel, c_nPixel);
            if (m != 255)
                p[0] = p[1] = m;
        }
    }

    // Pixels xa to xb - 1, where p runs from p0 by nSign per pixel, strictly between 0 and q.
    // Their weights floor(255 p / q) come in chunks from one multiplication each, with no
    // chain from pixel to pixel: p (255 / q) in double precision is within 2^-44 of 255 p / q
    // (p < q < 2^32), whose fraction is 0 or at least 1 / q, so adding 2^-40 before
    // truncating gives the integer quotient. A long run takes its colours from a table of
    // the 256 weights made once.
    template <int nSign>
    void Between(int64_t xa, int64_t xb, int64_t p0, int64_t q) const noexcept
    {
        if (xa >= xb)
            return;
        constexpr int64_t c_nChunk = 256;
        // One division serves the whole run. With q = 10 the scale is 25.5, and p = 3 gives 76.5,
        // truncated to 76 as in CRowWeight.
        double const dScale = 255.0 / static_cast<double>(q);
        bool const bTable = xb - xa >= 64;
        unsigned char aTable[256][c_nPixel];
        if (bTable)
            for (int o = 0; o < 256; ++o) {
                aTable[o][0] = aTable[o][1] = 255;
                Colour(o, aTable[o] + 2);
            }
        unsigned char aPixel[c_nPixel];
        aPixel[0] = aPixel[1] = 255;
        unsigned char aWeight[c_nChunk];
        for (int64_t x = xa; x < xb; x += c_nChunk) {
            int64_t const n = std::min(c_nChunk, xb - x);
            // Computed from p0 for each chunk, so no error accumulates along a wide row.
            int64_t const p = p0 + nSign * (x - xa);
            for (int64_t i = 0; i < n; ++i)
                aWeight[i] = static_cast<unsigned char>(
                    static_cast<int32_t>(static_cast<double>(p + nSign * i) * dScale + 0x1p-40));
            unsigned char* pPixel = m_pOut + x * c_nPixel;
            for (int64_t i = 0; i < n; ++i, pPixel += c_nPixel) {
                unsigned char const m = m_pCoverage ? m_pCoverage[x + i] : 255;
                if (m == 0) {
                    std::memset(pPixel, 0, c_nPixel);
                    continue;
                }
                if (bTable) {
                    std::memcpy(pPixel, aTable[aWeight[i]], c_nPixel);
                } else {
                    Colour(aWeight[i], aPixel + 2);
                    std::memcpy(pPixel, aPixel, c_nPixel);
                }
                if (m != 255)
                    pPixel[0] = pPixel[1] = m;
            }
        }
    }

    unsigned char* m_pOut;
    unsigned char const* m_pCoverage;
    unsigned char const* m_pTable;
    int32_t m_aE1[c_nInterpolated];
    int32_t m_aE2[c_nInterpolated];
};

// Admits a row to the 32-bit loops; other rows go through GouraudRowGeneric, which works in 64
// bits.
bool IsByte(int64_t v) noexcept
{
    return v >= 0 && v <= 255;
}

} // namespace

void CGouraudRasterizer::Rasterize(CRegion const& region, CSurface& surface)
{
    RasterizeRows(region, INT_MIN, INT_MAX, surface);
}

// Paints the rows y0 to y1 - 1 of the region, so that it can be painted in bands with a layer for
// each. m_iRow, the edge values and m_result are written on the way: bands painted at the same
// time need a rasterizer each.
void CGouraudRasterizer::RasterizeRows(CRegion const& region, int y0, int y1, CSurface& surface)
{
    uint64_t const n = std::min<uint64_t>(m_result.m_nCount, CColorI::c_nMaxComponents);
    CRectI const& rect = region.GetRect();
    // With a colour count of 0 GetColor answers null, so the base's walk allocates its layer and
    // colours nothing.
    if (n == 0 || region.GetType() == eRegionEmpty || rect.IsEmpty()) {
        // The base's layer is the whole region's, made with the first band.
        if (y0 <= rect.y0)
            CShadingRasterizer::Rasterize(region, surface);
        else
            surface.Clear();
        return;
    }
    CRectI const band(rect.x0, std::max(y0, rect.y0), rect.x1, std::min(y1, rect.y1));
    if (band.IsEmpty()) {
        surface.Clear();
        return;
    }
    // The bytes a surface used before keep their values: every pixel of the band is written
    // below, those the region leaves out as zeros, as a new layer's are.
    if (!AllocateLayer(surface, band, m_pTarget))
        return;
    uint64_t const nPixel = surface.m_nComponents;
    uint64_t const nColours = nPixel - 2;
    uint64_t const nWidth = surface.GetWidth();
    uint64_t const nHeight = surface.GetHeight();
    bool const bMask = region.GetType() == eRegionMask;
    // The mask starts at the region's first row, not the band's: with a region from row 100 and a
    // band from row 140, 40 rows of it are skipped. The band keeps the region's full width, so its
    // width is also the mask's.
    unsigned char const* const pCoverage =
        bMask ? region.GetMask() + uint64_t(int64_t(band.y0) - rect.y0) * nWidth : nullptr;
    for (uint64_t y = 0; y < nHeight; ++y) {
        unsigned char* const pOut = surface.GetRow(y);
        unsigned char const* const pRowCoverage = bMask ? pCoverage + y * nWidth : nullptr;
        int const iY = band.y0 + static_cast<int>(y);
        if (m_iRow != iY)
            PrepareRow(iY);
        // The templates write as many colours as they take for N, so the layer's count must equal
        // n; with a table n is the width of an entry.
        bool bBytes = n == nColours;
        for (uint64_t i = 0; i < m_nInterpolated && bBytes; ++i)
            bBytes = IsByte(m_aE1[i]) && IsByte(m_aE2[i]);
        auto const nRow = static_cast<int64_t>(nWidth);
        if (m_pTable) {
            unsigned char const* const pTable = m_pTable;
            if (bBytes && n == 3)
                CGouraudRow<3, true>(pOut, pRowCoverage, m_aE1, m_aE2, pTable).Paint(nRow, rect.x0, m_xLeft, m_xRight);
            else if (bBytes && n == 1)
                CGouraudRow<1, true>(pOut, pRowCoverage, m_aE1, m_aE2, pTable).Paint(nRow, rect.x0, m_xLeft, m_xRight);
            else if (bBytes && n == 4)
                CGouraudRow<4, true>(pOut, pRowCoverage, m_aE1, m_aE2, pTable).Paint(nRow, rect.x0, m_xLeft, m_xRight);
            else {
                // Made anew for each row, since its quotient and remainder hold for one pair of
                // edges. A target of two colours ends up here, as do edge values that are no
                // bytes.
                CRowWeight weight(m_xLeft, m_xRight);
                GouraudRowGeneric(pOut, pRowCoverage, nWidth, rect.x0, weight, m_aE1, m_aE2, n, nPixel,
                                  m_result.m_aComponents, m_pTable);
            }
        } else if (bBytes && n == 3) {
            CGouraudRow<3>(pOut, pRowCoverage, m_aE1, m_aE2).Paint(nRow, rect.x0, m_xLeft, m_xRight);
        } else if (bBytes && n == 1) {
            CGouraudRow<1>(pOut, pRowCoverage, m_aE1, m_aE2).Paint(nRow, rect.x0, m_xLeft, m_xRight);
        } else if (bBytes && n == 4) {
            CGouraudRow<4>(pOut, pRowCoverage, m_aE1, m_aE2).Paint(nRow, rect.x0, m_xLeft, m_xRight);
        } else {
            CRowWeight weight(m_xLeft, m_xRight);
            GouraudRowGeneric(pOut, pRowCoverage, nWidth, rect.x0, weight, m_aE1, m_aE2, n, nPixel,
                              m_result.m_aComponents, nullptr);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Tensor-product patches

CTensorProductRasterizer::~CTensorProductRasterizer() = default;

// Read when Rasterize runs, so unlike the triangles' call it may come before or after
// SetTensorPatch. Only the pointer is kept; the table must outlive the painting.
void CTensorProductRasterizer::SetParameterColours(unsigned char const* pTable, double t0, double t1) noexcept
{
    m_pTable = pTable;
    m_t0 = t0;
    m_t1 = t1;
}

void CTensorProductRasterizer::SetTensorPatch(CTensorPatch const& patch)
{
    // The points are transformed in the copy: the caller's patch keeps its own coordinates and can
    // be set again without being transformed twice.
    m_patch = patch;
    m_matrix.Transform(m_patch.m_aPoints, 16);
}

// Walks a grid over the patch and fills, for each grid cell, the pixel box around its four corners
// with one colour. Rows go by rising v and within them by rising u, and a later cell overwrites an
// earlier one, so where the patch folds over itself the larger v shows, then the larger u.
void CTensorProductRasterizer::Rasterize(CRegion const& region, CSurface& surface)
{
    CRectI const& regionRect = region.GetRect();
    if (region.GetType() == eRegionEmpty || regionRect.IsEmpty())
        return;
    // The patch lies within the box of its control points, because the Bernstein weights are not
    // negative and add up to 1. If no comparison succeeds, as with NaN coordinates, the minimum
    // stays above the maximum and the test after the loop gives up.
    double dMinX = 1e15, dMinY = 1e15, dMaxX = -1e15, dMaxY = -1e15;
    for (RUV::CPoint const& p : m_patch.m_aPoints) {
        if (p.x < dMinX)
            dMinX = p.x;
        if (p.x > dMaxX)
            dMaxX = p.x;
        if (p.y < dMinY)
            dMinY = p.y;
        if (p.y > dMaxY)
            dMaxY = p.y;
    }
    if (!(dMinX <= dMaxX) || !(dMinY <= dMaxY))
        return;
    CRectI bounds(FloorPixel(dMinX), FloorPixel(dMinY), FloorPixel(dMaxX), FloorPixel(dMaxY));
    CRectI r;
    r.Intersect(bounds, regionRect);
    if (r.IsEmpty())
        return;
    if (!AllocateLayer(surface, r, m_pTarget))
        return;
    uint64_t const nPixel = surface.m_nComponents;
    uint64_t const nColours = nPixel - 2;
    bool const bMask = region.GetType() == eRegionMask;
    int64_t const nRegionWidth = regionRect.Width();

    // About one sample per pixel of extent: 300.7 gives 300 unless c_nMaxGrid is lower. The
    // minimum of 2 keeps m_nU - 1 and m_nV - 1, which are divided by below, from being zero.
    auto GridSize = [](double dExtent) {
        double const d = std::clamp(dExtent, 2.0, double(c_nMaxGrid));
        return static_cast<int>(d);
    };
    m_nU = GridSize(dMaxX - dMinX);
    m_nV = GridSize(dMaxY - dMinY);
    int const nShading = m_pColorSpace ? std::clamp(m_pColorSpace->GetComponentsPerPixel(), 0,
                                                    PDF::CColor::c_nMaxComponents)
                                       : 0;

    auto Bernstein = [](double t, double* pB) {
        double const s = 1 - t;
        pB[0] = s * s * s;
        pB[1] = 3 * t * s * s;
        pB[2] = 3 * t * t * s;
        pB[3] = t * t * t;
    };
    std::vector<double> aBu(size_t(m_nU) * 4);
    for (int i = 0; i < m_nU; ++i)
        Bernstein(double(i) / (m_nU - 1), &aBu[size_t(i) * 4]);

    // Holds one row of points instead of the whole grid. When the cell at i is formed, entries
    // from i - 1 on still hold row j - 1 and earlier ones already hold row j.
    std::vector<RUV::CPoint> ring(size_t(m_nU) + 1);
    CColorI colour;
    PDF::CColor work;
    work.m_nCount = nShading;
    for (double& c : work.m_aComponents)
        c = 0;
    // The colours go round the corners: (u, v) = (0, 0), (0, 1), (1, 1), (1, 0).
    PDF::CColor const* const c00 = &m_patch.m_aColors[0];
    PDF::CColor const* const c03 = &m_patch.m_aColors[1];
    PDF::CColor const* const c33 = &m_patch.m_aColors[2];
    PDF::CColor const* const c30 = &m_patch.m_aColors[3];
    RUV::CPoint const* const pts = m_patch.m_aPoints;
    for (int j = 0; j < m_nV; ++j) {
        double const v = double(j) / (m_nV - 1);
        double aBv[4];
        Bernstein(v, aBv);
        // The row's points at u_i: Σ_i Σ_j p(i, j) B_i(u) B_j(v); first Σ_j for each i.
        RUV::CPoint aColumn[4];
        // Summing over v first leaves four points per row, so a sample costs four products per
        // coordinate instead of sixteen.
        for (int i = 0; i < 4; ++i) {
            double x = 0, y = 0;
            for (int k = 0; k < 4; ++k) {
                x += pts[4 * i + k].x * aBv[k];
                y += pts[4 * i + k].y * aBv[k];
            }
            aColumn[i] = RUV::CPoint(x, y);
        }
        RUV::CPoint previous;
        for (int i = 0; i < m_nU; ++i) {
            double const* const pB = &aBu[size_t(i) * 4];
            RUV::CPoint s(0, 0);
            for (int k = 0; k < 4; ++k) {
                s.x += aColumn[k].x * pB[k];
                s.y += aColumn[k].y * pB[k];
            }
            if (i >= 1 && j >= 1) {
                RUV::CPoint const& p00 = ring[size_t(i) - 1];
                RUV::CPoint const& p10 = ring[size_t(i)];
                RUV::CPoint const& p01 = previous;
                RUV::CPoint const& p11 = s;
                double const u = double(i) / (m_nU - 1);
                // The box is half-open in whole pixels: corners from 3.2 to 4.1 fill column 3,
                // corners from 3.2 to 3.9 fill none.
                int const X0 = FloorPixel(std::min({p00.x, p10.x, p01.x, p11.x}));
                int const X1 = FloorPixel(std::max({p00.x, p10.x, p01.x, p11.x}));
                int const Y0 = FloorPixel(std::min({p00.y, p10.y, p01.y, p11.y}));
                int const Y1 = FloorPixel(std::max({p00.y, p10.y, p01.y, p11.y}));
                int const x0 = std::max(X0, r.x0), x1 = std::min(X1, r.x1);
                int const y0 = std::max(Y0, r.y0), y1 = std::min(Y1, r.y1);
                if (x0 < x1 && y0 < y1) {
                    // Bilinear between the four corner colours, evaluated at the corner s for the
                    // whole cell. With a table, component 0 is the parameter and the others are
                    // not needed.
                    int const nInterpolated = m_pTable ? 1 : nShading;
                    for (int k = 0; k < nInterpolated; ++k)
                        work.m_aComponents[k] =
                            c00->m_aComponents[k] * (1 - u) * (1 - v) + c03->m_aComponents[k] * (1 - u) * v +
                            c33->m_aComponents[k] * u * v + c30->m_aComponents[k] * u * (1 - v);
                    if (m_pTable) {
                        colour.m_nCount = nColours;
                        std::memcpy(colour.m_aComponents,
                                    m_pTable + size_t(ParameterIndex(work.m_aComponents[0], m_t0, m_t1)) * nColours,
                                    nColours);
                    } else {
                        Convert(work, colour);
                    }
                    if (colour.m_nCount > 0) {
                        for (int py = y0; py < y1; ++py) {
                            unsigned char* pOut = surface.GetRow(uint64_t(py - r.y0)) + uint64_t(x0 - r.x0) * nPixel;
                            // The mask is addressed from the region's corner, the output from the
                            // corner of r, which may lie further in.
                            unsigned char const* pCoverage =
                                bMask ? region.GetMask() + int64_t(py - regionRect.y0) * nRegionWidth +
                                            (x0 - regionRect.x0)
                                      : nullptr;
                            for (int px = x0; px < x1; ++px, pOut += nPixel) {
                                unsigned char const m = bMask ? *pCoverage++ : 255;
                                pOut[0] = pOut[1] = m;
                                std::memcpy(pOut + 2, colour.m_aComponents, nColours);
                            }
                        }
                    }
                }
            }
            // Stored one step late: the cell at i has just read the old ring[i - 1], and the cell
            // at i + 1 no longer needs it. The row's last point is stored after the loop.
            if (i >= 1)
                ring[size_t(i) - 1] = previous;
            previous = s;
        }
        ring[size_t(m_nU) - 1] = previous;
    }
}

} // namespace RENDOC
