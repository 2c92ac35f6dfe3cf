// Glyph outlines: paths with hints, compounds, the cubic-to-quadratic approximation and
// bounded walks of compounds.
#include <rudadu/fontprog/pdffontprogram_outline.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace PDF {

using T = CFontOutlineTypes;

T::COutline::~COutline() = default;
T::COutlineSource::~COutlineSource() = default;
T::COutlineSink::~COutlineSink() = default;

T::CPath::~CPath()
{
    delete[] m_pPoints;
    delete[] m_pKinds;
    delete[] m_pHints;
    delete[] m_pHintReferences;
}

// Drops whatever the path held before, and negative counts become 0. The pointers are cleared
// before the first new, so that if an allocation throws, the destructor does not free the old
// arrays a second time.
void T::CPath::Alloc(int32_t nPoints, int32_t nHints)
{
    delete[] m_pPoints;
    delete[] m_pKinds;
    delete[] m_pHints;
    delete[] m_pHintReferences;
    m_pPoints = nullptr;
    m_pKinds = nullptr;
    m_pHints = nullptr;
    m_pHintReferences = nullptr;
    nPoints = std::max(nPoints, 0);
    nHints = std::max(nHints, 0);
    m_pPoints = new CPoint[size_t(nPoints)];
    m_pKinds = new uint8_t[size_t(nPoints)];
    // With no hints the reference array stays null, and AddPoint then skips its hint search
    // altogether.
    if (nHints) {
        m_pHints = new CHint[size_t(nHints)];
        m_pHintReferences = new CHintReference[size_t(nPoints)];
    }
    m_nPointCapacity = nPoints;
    m_nHintCapacity = nHints;
    m_nPoints = 0;
    m_nHints = 0;
}

void T::CPath::AddPoint(double x, double y, uint8_t nKind)
{
    // The arrays never grow here: a point past the capacity is dropped silently, so the capacity
    // has to come from a count made beforehand.
    if (m_nPoints >= m_nPointCapacity)
        return;
    int32_t const i = m_nPoints++;
    m_pPoints[i] = CPoint{x, y};
    m_pKinds[i] = nKind;
    if (!m_pHintReferences)
        return;
    CHintReference& ref = m_pHintReferences[i];
    ref = CHintReference{-1, -1};
    // Only hints added so far are seen, so a stem must be added before the points that touch it.
    // The first active hint with an edge exactly on the point ends the search, so at most one of
    // the two references is set. A vertical hint at 100 with width 20 matches x = 100 and x = 120,
    // but not 110.
    for (int32_t h = 0; h < m_nHints; ++h) {
        CHint const& hint = m_pHints[h];
        if (hint.flags & eHintInactive)
            continue;
        if ((hint.flags & eHintVertical) && (x == hint.position || x == hint.position + hint.width)) {
            ref.vertical = h;
            break;
        }
        if ((hint.flags & eHintHorizontal) && (y == hint.position || y == hint.position + hint.width)) {
            ref.horizontal = h;
            break;
        }
    }
}

void T::CPath::AddHint(double dPosition, double dWidth, uint8_t nFlags)
{
    if (m_nHints < m_nHintCapacity && m_pHints)
        m_pHints[m_nHints++] = CHint{dPosition, dWidth, nFlags};
}

void T::CPath::Line(CPoint& out, CPoint const& p0, CPoint const& p1, double t) noexcept
{
    out = CPoint{p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y)};
}

// Takes power-form coefficients, not control points, with the constant term first: a*t^3 + b*t^2 +
// c*t + d, evaluated by Horner's scheme. At t = 0 the result is d.
void T::CPath::CubicBezier(CPoint& out, CPoint const& d, CPoint const& c, CPoint const& b, CPoint const& a,
                           double t) noexcept
{
    out = CPoint{((a.x * t + b.x) * t + c.x) * t + d.x, ((a.y * t + b.y) * t + c.y) * t + d.y};
}

// The derivative 3a*t^2 + 2b*t + c. The constant d drops out and is taken only so that the call
// looks like that of CubicBezier.
void T::CPath::CubicBezier1st(CPoint& out, CPoint const& /*d*/, CPoint const& c, CPoint const& b, CPoint const& a,
                              double t) noexcept
{
    out = CPoint{(3 * a.x * t + 2 * b.x) * t + c.x, (3 * a.y * t + 2 * b.y) * t + c.y};
}

// Solves p0 + t1*(p1 - p0) = q0 + t2*(q1 - q0) by Cramer's rule. The lines are unbounded, so t1
// and t2 may lie outside 0..1 and callers test the range themselves. For parallel lines, or a line
// given by two equal points, it returns false and leaves t1 and t2 as they were.
bool T::CPath::IntersectLines(CPoint const& p0, CPoint const& p1, CPoint const& q0, CPoint const& q1, double& t1,
                              double& t2) noexcept
{
    double const d = (p1.x - p0.x) * (q0.y - q1.y) - (p1.y - p0.y) * (q0.x - q1.x);
    if (d == 0)
        return false;
    t1 = ((q0.y - q1.y) * (q0.x - p0.x) - (q0.x - q1.x) * (q0.y - p0.y)) / d;
    t2 = ((p1.x - p0.x) * (q0.y - p0.y) - (p1.y - p0.y) * (q0.x - p0.x)) / d;
    return true;
}

namespace {

using CPoint = T::CPoint;

inline double Cross(CPoint const& a, CPoint const& b) noexcept
{
    return a.x * b.y - a.y * b.x;
}
inline CPoint Sub(CPoint const& a, CPoint const& b) noexcept
{
    return CPoint{a.x - b.x, a.y - b.y};
}
inline CPoint Add(CPoint const& a, CPoint const& b, double s) noexcept
{
    return CPoint{a.x + s * b.x, a.y + s * b.y};
}
// Keeps split points away from the ends, where one of the pieces would become tiny. Both limits
// are excluded.
inline bool Inside(double t) noexcept
{
    return t > 0.1 && t < 0.9;
}

} // namespace

// Takes the four points of a cubic and returns the index of the last entry written. Entry 0 of
// both outputs is left alone, as it belongs to the start point. A quadratic takes two entries
// (control, end) and a line one, so two splits fill up to index 6 and the buffers need seven
// entries.
int T::CPath::CubicToQuadratic(CPoint const* p, CPoint* pDst, uint8_t* pKinds) noexcept
{
    CPoint const& p0 = p[0];
    CPoint const& p1 = p[1];
    CPoint const& p2 = p[2];
    CPoint const& p3 = p[3];
    // 1. Power form.
    CPoint const a{-p0.x + 3 * p1.x - 3 * p2.x + p3.x, -p0.y + 3 * p1.y - 3 * p2.y + p3.y};
    CPoint const b{3 * p0.x - 6 * p1.x + 3 * p2.x, 3 * p0.y - 6 * p1.y + 3 * p2.y};
    CPoint const c{3 * (p1.x - p0.x), 3 * (p1.y - p0.y)};
    CPoint const t0 = Sub(p1, p0);
    auto line = [&](int i) {
        pDst[i] = p3;
        pKinds[i] = ePointLine;
        return i;
    };
    // 2. A quadratic or a line already.
    if (a.x == 0 && a.y == 0) {
        // With no cubic term the curve is exactly a quadratic, whose control point lies 1.5 times
        // as far along the start tangent as p1. For (0,0) (2,2) (4,2) (6,0) this gives the control
        // point (3,3).
        if (b.x != 0 || b.y != 0) {
            pDst[1] = Add(p0, t0, 1.5);
            pDst[2] = p3;
            pKinds[1] = pKinds[2] = ePointQuadratic;
            return 2;
        }
        return line(1);
    }
    // 3. Inflections.
    double const v = 6 * (a.y * b.x - a.x * b.y);
    double const w = 6 * (c.x * a.y - c.y * a.x);
    double const u = 2 * (c.x * b.y - c.y * b.x);
    double tau = 0.5;
    bool bTwice = false;
    double tau1 = 0, tau2 = 0;
    if (v != 0) {
        // The roots are m + s and m - s. Two usable roots give two splits, one gives a split
        // there, and none leaves the split at 0.5.
        double const m = -w / (2 * v);
        double const disc = m * m - u / v;
        if (disc > 0) {
            double const s = std::sqrt(disc);
            double const r1 = m + s;
            double const r2 = m - s;
            if (Inside(r1) && Inside(r2)) {
                bTwice = true;
                tau1 = std::min(r1, r2);
                tau2 = std::max(r1, r2);
            } else if (Inside(r1)) {
                tau = r1;
            } else {
                tau = Inside(r2) ? r2 : 0.5;
            }
        } else if (disc == 0) {
            tau = Inside(m) ? m : 0.5;
        }
    } else if (w == 0) {
        // Here a is not zero, so v = w = 0 means that b and c are both parallel to it: the whole
        // curve lies on one straight line.
        return line(1);
    } else {
        tau = -u / w;
        if (!Inside(tau))
            tau = 0.5;
    }
    if (!bTwice) {
        // 4. One split.
        CPoint mid, vel;
        CubicBezier(mid, p0, c, b, a, tau);
        CubicBezier1st(vel, p0, c, b, a, tau);
        int i = 2;
        // k places the control point where the start tangent meets the tangent at the split. A
        // negative k would put it behind p0, so that half becomes a line. For (0,0) (0,3) (3,3)
        // (3,0), split at 0.5, mid is (1.5,2.25), k is 0.75 and the control point is (0,2.25).
        double const g = Cross(t0, vel);
        double const k = g != 0 ? Cross(Sub(mid, p0), vel) / g : -1;
        if (g != 0 && k >= 0) {
            pDst[1] = Add(p0, t0, k);
            pDst[2] = mid;
            pKinds[1] = pKinds[2] = ePointQuadratic;
            i = 3;
        } else {
            pDst[1] = mid;
            pKinds[1] = ePointLine;
        }
        // The same for the second half, measured from p2 towards p3; above 1 the control point
        // would lie beyond p3. The example above gives cc = 0.25 and the control point (3,2.25).
        double const h = Cross(vel, Sub(p2, p3));
        double const cc = h != 0 ? Cross(vel, Sub(p2, mid)) / h : 2;
        if (h != 0 && cc <= 1) {
            pDst[i] = Add(p2, Sub(p3, p2), cc);
            pDst[i + 1] = p3;
            pKinds[i] = pKinds[i + 1] = ePointQuadratic;
            return i + 1;
        }
        return line(i);
    }
    // 5. Two splits.
    CPoint m1, v1, m2, v2;
    CubicBezier(m1, p0, c, b, a, tau1);
    CubicBezier1st(v1, p0, c, b, a, tau1);
    CubicBezier(m2, p0, c, b, a, tau2);
    CubicBezier1st(v2, p0, c, b, a, tau2);
    // IntersectLines wants two points per line, so each tangent gets a second point one velocity
    // further on. The resulting s1 is then a multiple of v1.
    CPoint const m1v = Add(m1, v1, 1);
    CPoint const m2v = Add(m2, v2, 1);
    int i = 2;
    double s1 = 0, s2 = 0;
    if (IntersectLines(p0, p1, m1, m1v, s1, s2) && s1 > 0) {
        pDst[1] = Add(p0, t0, s1);
        pDst[2] = m1;
        pKinds[1] = pKinds[2] = ePointQuadratic;
        i = 3;
    } else {
        pDst[1] = m1;
        pKinds[1] = ePointLine;
    }
    // The middle piece takes its control point from the tangents at both splits, whatever the sign
    // of s1; only parallel tangents turn it into a line.
    if (IntersectLines(m1, m1v, m2, m2v, s1, s2)) {
        pDst[i] = Add(m1, v1, s1);
        pDst[i + 1] = m2;
        pKinds[i] = pKinds[i + 1] = ePointQuadratic;
        i += 2;
    } else {
        pDst[i] = m2;
        pKinds[i] = ePointLine;
        i += 1;
    }
    if (IntersectLines(m2, m2v, p2, p3, s1, s2) && s2 < 1) {
        pDst[i] = Add(p2, Sub(p3, p2), s2);
        pDst[i + 1] = p3;
        pKinds[i] = pKinds[i + 1] = ePointQuadratic;
        return i + 1;
    }
    return line(i);
}

T::CCompound::~CCompound()
{
    delete[] m_pComponents;
}

void T::CCompound::Alloc(int32_t n)
{
    delete[] m_pComponents;
    n = std::max(n, 0);
    m_pComponents = new CComponent[size_t(n)];
    m_nCapacity = n;
    m_nComponents = 0;
}

// Keeps the glyph number, not an outline, so the component is looked up when the compound is
// walked. Components past the capacity are dropped.
void T::CCompound::Add(int32_t nGlyph, RUV::CTransformMatrix const& matrix)
{
    if (m_nComponents < m_nCapacity)
        m_pComponents[m_nComponents++] = CComponent{nGlyph, matrix};
}

namespace {

// matrix placed inside outer: points go through matrix first, then outer.
RUV::CTransformMatrix Combine(RUV::CTransformMatrix const& inner, RUV::CTransformMatrix const& outer)
{
    // An inner move by (10,0) inside an outer scale of 2 ends up as a move by (20,0).
    return RUV::CTransformMatrix(inner.a * outer.a + inner.b * outer.c, inner.a * outer.b + inner.b * outer.d,
                                 inner.c * outer.a + inner.d * outer.c, inner.c * outer.b + inner.d * outer.d,
                                 inner.e * outer.a + inner.f * outer.c + outer.e,
                                 inner.e * outer.b + inner.f * outer.d + outer.f);
}

// The chain holds the compounds now open, not all those visited: a component used twice is drawn
// twice, while one that contains itself is cut. A missing outline does not make the result false.
// The compound is read again after each recursive call, so the source must keep it alive while it
// fetches others.
bool Walk(T::COutlineSource& source, int32_t nGlyph, T::COutlineSink& sink, RUV::CTransformMatrix const& matrix,
          std::vector<int32_t>& chain)
{
    T::COutline* pOutline = source.GetGlyphOutline(nGlyph);
    if (!pOutline)
        return true;
    if (pOutline->m_nType == T::eOutlinePath) {
        sink.OnPath(*static_cast<T::CPath*>(pOutline), matrix);
        return true;
    }
    if (pOutline->m_nType != T::eOutlineCompound)
        return true;
    // Only compounds are refused at the limit; a path at that depth has already gone to the sink.
    if (static_cast<int>(chain.size()) >= T::kMaxCompoundDepth)
        return false;
    auto const* pCompound = static_cast<T::CCompound*>(pOutline);
    bool bComplete = true;
    chain.push_back(nGlyph);
    for (int32_t i = 0; i < pCompound->m_nComponents; ++i) {
        T::CComponent const& c = pCompound->m_pComponents[i];
        if (std::find(chain.begin(), chain.end(), c.glyph) != chain.end()) {
            bComplete = false;
            continue;
        }
        // Walk stands before the && so that an earlier failure does not keep the later components
        // from being drawn.
        bComplete = Walk(source, c.glyph, sink, Combine(c.matrix, matrix), chain) && bComplete;
    }
    chain.pop_back();
    return bComplete;
}

} // namespace

bool T::WalkOutline(COutlineSource& source, int32_t nGlyph, COutlineSink& sink)
{
    std::vector<int32_t> chain;
    return Walk(source, nGlyph, sink, RUV::CTransformMatrix(), chain);
}

// The caller owns the result, which is null when no point was reached. The walk's return value is
// not looked at, so a compound that was cut short gives the parts that were reached. Hints are not
// carried over.
T::CPath* T::FlattenOutline(COutlineSource& source, int32_t nGlyph)
{
    struct CCollect : COutlineSink {
        std::vector<CPoint> points;
        std::vector<uint8_t> kinds;
        void OnPath(CPath const& path, RUV::CTransformMatrix const& m) override
        {
            for (int32_t i = 0; i < path.m_nPoints; ++i) {
                CPoint const& p = path.m_pPoints[i];
                points.push_back(CPoint{m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f});
                // The kind is copied with its close flag, so contours remain separate and closed
                // after merging.
                kinds.push_back(path.m_pKinds[i]);
            }
        }
    } collect;
    WalkOutline(source, nGlyph, collect);
    if (collect.points.empty())
        return nullptr;
    auto* pPath = new CPath(0);
    pPath->Alloc(static_cast<int32_t>(collect.points.size()), 0);
    for (size_t i = 0; i < collect.points.size(); ++i)
        pPath->AddPoint(collect.points[i].x, collect.points[i].y, collect.kinds[i]);
    return pPath;
}

} // namespace PDF
