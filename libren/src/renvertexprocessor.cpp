/*
 * Turns a path into polygons by pulling vertices one at a time through a chain of sources, where
 * each GetNextVertex asks the stage before it. A fill applies the matrix first and then flattens
 * curves in device space; a stroke flattens, cuts dashes and builds its outline in user space and
 * applies the matrix last, so a skewing matrix skews the pen too. The stages of one processor
 * share a parameter block, which SetParameters must fill before Process runs. Buffer and path
 * bounds throw std::bad_alloc, which Run turns into empty polygons, while the curve step limit
 * merely coarsens curves.
 */
#include <libren/renvertexprocessor.h>

#include <libren/renpolygons.h>
#include <libren/renstate.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

namespace RENDOC {

namespace {

// Lengths below this count as zero in the dash and stroke stages. It is absolute, in path units,
// and does not follow the scale of the matrix.
constexpr double kEpsilon = 1e-15;
constexpr double kPi = 3.14159265358979323846;

// Process-wide bound, 4194304 by default, on each vertex buffer and on the points the stroker
// collects for one subpath. It is atomic because any thread may change it; relaxed loads suffice
// since no other data depends on it.
std::atomic<size_t> g_nBufferLimit{size_t(1) << 22};
std::atomic<int64_t> g_nStepLimit{CBezierConverter::c_nMaxSteps};

// Vertices one Process call may hand to the polygons.
constexpr int64_t kMaxPathVertices = int64_t(1) << 24;

// The kind shares its field with the close flag, so the flag must be masked out before comparing:
// a closing line-to would otherwise not equal eLineTo.
inline unsigned char Kind(RUV::CVertex const& v)
{
    return v.kind & RUV::CVertex::eKindMask;
}

inline bool Closes(RUV::CVertex const& v)
{
    return (v.kind & RUV::CVertex::eCloseFlag) != 0;
}

inline double Distance(double x1, double y1, double x2, double y2)
{
    return std::hypot(x2 - x1, y2 - y1);
}

// Counts what the chain hands to the polygons and ends a path past the bound as out of
// memory.
class CBoundedSource : public IVertexSource {
public:
    explicit CBoundedSource(IVertexSource& source) noexcept : m_source(source) {}
    void ResetVertexStream() override
    {
        m_nCount = 0;
        m_source.ResetVertexStream();
    }
    bool GetNextVertex(RUV::CVertex& out) override
    {
        // Counted before the source is asked, so the call that reports the end of the path counts
        // as well.
        if (++m_nCount > kMaxPathVertices)
            throw std::bad_alloc();
        return m_source.GetNextVertex(out);
    }

private:
    IVertexSource& m_source;
    int64_t m_nCount = 0;
};

// Memory failure anywhere in the chain, the bounds included, leaves cleared polygons instead of a
// partly built shape. Other exceptions pass through to the caller.
void Run(IVertexSource& chain, CPolygons& polygons, bool bFit)
{
    try {
        CBoundedSource bounded(chain);
        polygons = bounded;
        polygons.Fit(bFit);
    } catch (std::bad_alloc const&) {
        polygons.Clear();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------

bool CPathVertexSourceAdapter::GetNextVertex(RUV::CVertex& out)
{
    if (!m_pPath || m_iIndex >= m_pPath->GetCount())
        return false;
    m_pPath->GetAt(m_iIndex++, out);
    return true;
}

// The check comes before the vertex is added, so a buffer never grows past the limit through this
// method.
void CPathVertexSource::Append(RUV::CVertex const& v)
{
    if (static_cast<size_t>(GetCount()) >= g_nBufferLimit.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    Add(v);
}

// Sets the close flag on the newest vertex by taking it out and adding it again. It uses Add and
// not Append because the count does not grow, so a buffer that is exactly full can still be
// closed. An empty buffer is left alone.
void CPathVertexSource::CloseLast()
{
    int const n = GetCount();
    if (n == 0)
        return;
    RUV::CVertex v;
    GetAt(n - 1, v);
    Delete(n - 1);
    v.kind |= RUV::CVertex::eCloseFlag;
    Add(v);
}

// Returns the previous limit, so a caller can restore it afterwards. The new value applies to all
// buffers at once, including those in use.
size_t CPathVertexSource::SetBufferLimit(size_t nVertices) noexcept
{
    return g_nBufferLimit.exchange(nVertices);
}

// ---------------------------------------------------------------------------------------

void CVertexTransformer::ResetVertexStream()
{
    if (m_pSource)
        m_pSource->ResetVertexStream();
}

bool CVertexTransformer::GetNextVertex(RUV::CVertex& out)
{
    if (!m_pSource || !m_pSource->GetNextVertex(out))
        return false;
    RUV::CTransformMatrix const& m = m_pParameters->m_matrix;
    // Both inputs are copied first because out.x is overwritten before out.y is computed. With a =
    // d = 2, b = c = 0, e = 10 and f = 5, the point (3, 4) becomes (16, 13).
    double const x = out.x;
    double const y = out.y;
    out.x = m.a * x + m.c * y + m.e;
    out.y = m.b * x + m.d * y + m.f;
    return true;
}

// ---------------------------------------------------------------------------------------

int64_t CBezierConverter::SetStepLimit(int64_t nSteps) noexcept
{
    return g_nStepLimit.exchange(nSteps);
}

void CBezierConverter::SetScale(double dScale) noexcept
{
    // A scale of no use (zero, negative or not finite, as for a singular matrix) keeps the
    // absolute tolerance.
    if (!(dScale > 0) || !std::isfinite(dScale))
        dScale = 1.0;
    // The flatness tests compare squared distances, so the scale enters squared: a scale of 0.5
    // leaves a quarter of c_dTolerance.
    m_dTolerance = c_dTolerance * dScale * dScale;
}

void CBezierConverter::LineTo(double x, double y)
{
    m_buffer.Append(RUV::CVertex(x, y, RUV::CVertex::eLineTo));
}

// Appends the exact end point, which Bezier never emits on purpose, carries over its close flag
// and rewinds the buffer for reading. The buffer must already hold the move-to that SetCurve puts
// there, since the last vertex is read unconditionally.
void CBezierConverter::EndAt(RUV::CVertex const& end)
{
    // A subdivision step that ended on the end point already stands for it.
    int const n = m_buffer.GetCount();
    RUV::CVertex last;
    m_buffer.GetAt(n - 1, last);
    // With n < 2 only the move-to is present, and a line is added even if the curve ends where it
    // began. The buffer thus holds at least two vertices, which CCurveConverter relies on when it
    // skips the first and hands out the second.
    if (n < 2 || last.x != end.x || last.y != end.y)
        LineTo(end.x, end.y);
    if (Closes(end))
        m_buffer.CloseLast();
    m_buffer.Rewind();
}

// Replaces the buffer with the flattened curve, so the previous one must have been read to its
// end. p holds the start, the control point and the end.
void CBezier2Converter::SetCurve(RUV::CVertex const* p)
{
    m_buffer.Empty();
    m_buffer.Append(RUV::CVertex(p[0].x, p[0].y, RUV::CVertex::eMoveTo));
    Bezier(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, 0);
    EndAt(p[2]);
}

// Emits interior points of the curve in path order by halving it until each part is flat.
// Returning without a point is valid: the neighbouring points, or the end added by EndAt, then
// bridge the part with a straight line.
void CBezier2Converter::Bezier(double x1, double y1, double x2, double y2, double x3, double y3, int nLevel)
{
    // Depth bounds a single curve, while m_nSteps adds up over the calls and is not reset by
    // SetCurve. Once the limit is spent, the remaining parts become chords.
    if (nLevel > c_nMaxLevel || ++m_nSteps > g_nStepLimit.load(std::memory_order_relaxed))
        return;
    // Points that are not finite never get flat: the chord alone stands for the curve.
    if (!std::isfinite(x1 + y1 + x2 + y2 + x3 + y3))
        return;
    double const x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
    double const x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
    double const x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
    double const dx = x3 - x1, dy = y3 - y1;
    // The cross product is the control point's distance from the chord times the chord's length,
    // so d * d <= tolerance * k compares squared distances without a root or a division. For
    // (0,0), (1,1), (2,0) d is 2 and k is 4, giving a squared distance of 1.
    double const d = std::fabs((x2 - x3) * dy - (y2 - y3) * dx);
    double const k = dx * dx + dy * dy;
    if (d > c_dCollinear) {
        if (d * d <= m_dTolerance * k) {
            LineTo(x123, y123);
            return;
        }
    } else {
        double s;
        // The ends coincide, so there is no chord to project on and the distance to the common end
        // is used.
        if (k == 0) {
            s = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
        } else {
            // t is where the control point projects onto the chord, 0 at the start and 1 at the
            // end. Strictly between them a collinear curve never leaves the chord, so no point is
            // needed.
            double const t = ((x2 - x1) * dx + (y2 - y1) * dy) / k;
            if (t > 0 && t < 1)
                return;
            if (t <= 0)
                s = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
            else
                s = (x2 - x3) * (x2 - x3) + (y2 - y3) * (y2 - y3);
        }
        // The control point overshoots an end by less than the tolerance and can stand for the
        // turning point. A larger overshoot is halved further: (0,0), (3,0), (2,0) gives t = 1.5
        // and s = 1.
        if (s < m_dTolerance) {
            LineTo(x2, y2);
            return;
        }
    }
    // The first half must come first, as the points are appended in the order they are found.
    Bezier(x1, y1, x12, y12, x123, y123, nLevel + 1);
    Bezier(x123, y123, x23, y23, x3, y3, nLevel + 1);
}

void CBezier3Converter::SetCurve(RUV::CVertex const* p)
{
    m_buffer.Empty();
    m_buffer.Append(RUV::CVertex(p[0].x, p[0].y, RUV::CVertex::eMoveTo));
    Bezier(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y, 0);
    EndAt(p[3]);
}

// Works as the quadratic version does, with two control points to judge. The case depends on which
// of them lie off the chord.
void CBezier3Converter::Bezier(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                               int nLevel)
{
    if (nLevel > c_nMaxLevel || ++m_nSteps > g_nStepLimit.load(std::memory_order_relaxed))
        return;
    if (!std::isfinite(x1 + y1 + x2 + y2 + x3 + y3 + x4 + y4))
        return;
    double const x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
    double const x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
    double const x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
    double const x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
    double const x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
    double const x1234 = (x123 + x234) / 2, y1234 = (y123 + y234) / 2;
    double const dx = x4 - x1, dy = y4 - y1;
    double const d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
    double const d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
    double const k = dx * dx + dy * dy;
    bool const b2 = d2 > c_dCollinear;
    bool const b3 = d3 > c_dCollinear;
    if (b2 && b3) {
        // The two distances are added before squaring, so a part passes only if both controls
        // together stay within the tolerance. The point emitted is the midpoint of the controls,
        // not the curve's own midpoint x1234.
        if ((d2 + d3) * (d2 + d3) <= m_dTolerance * k) {
            LineTo(x23, y23);
            return;
        }
    } else if (b3) {
        if (d3 * d3 <= m_dTolerance * k) {
            LineTo(x23, y23);
            return;
        }
    } else if (b2) {
        if (d2 * d2 <= m_dTolerance * k) {
            LineTo(x23, y23);
            return;
        }
    } else {
        double s2;
        double s3;
        if (k == 0) {
            s2 = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
            s3 = (x3 - x4) * (x3 - x4) + (y3 - y4) * (y3 - y4);
        } else {
            double const t2 = ((x2 - x1) * dx + (y2 - y1) * dy) / k;
            double const t3 = ((x3 - x1) * dx + (y3 - y1) * dy) / k;
            // Both controls lie on the chord between its ends, so the chord alone covers the
            // curve.
            if (t2 > 0 && t2 < 1 && t3 > 0 && t3 < 1)
                return;
            // Squared distance from a control point to the nearest point of the chord, with t
            // clamped to its ends.
            auto distance = [&](double x, double y, double t) {
                double px, py;
                if (t <= 0) {
                    px = x1;
                    py = y1;
                } else if (t >= 1) {
                    px = x4;
                    py = y4;
                } else {
                    px = x1 + t * dx;
                    py = y1 + t * dy;
                }
                return (x - px) * (x - px) + (y - py) * (y - py);
            };
            s2 = distance(x2, y2, t2);
            s3 = distance(x3, y3, t3);
        }
        // The farther control decides. If even that one is within the tolerance, it stands for the
        // turning point; otherwise the curve is halved.
        if (s2 > s3) {
            if (s2 < m_dTolerance) {
                LineTo(x2, y2);
                return;
            }
        } else if (s3 < m_dTolerance) {
            LineTo(x3, y3);
            return;
        }
    }
    Bezier(x1, y1, x12, y12, x123, y123, x1234, y1234, nLevel + 1);
    Bezier(x1234, y1234, x234, y234, x34, y34, x4, y4, nLevel + 1);
}

// ---------------------------------------------------------------------------------------

CCurveConverter::CCurveConverter(CVertexProcessorParameters const* pParameters, bool bUserSpace) noexcept
    : m_bezier2(pParameters), m_bezier3(pParameters), m_pParameters(pParameters), m_bUserSpace(bUserSpace)
{
}

// Strokes are flattened before the matrix is applied, so their tolerance is scaled by the size of
// a device pixel in user units. Fills are already in device space and use 1.
void CCurveConverter::ResetVertexStream()
{
    // Until a vertex has been handed out the current point is the origin, so a path that opens
    // with a curve starts there.
    m_aPoints[0] = RUV::CVertex(0, 0, RUV::CVertex::eMoveTo);
    m_bezier2.ResetVertexStream();
    m_bezier3.ResetVertexStream();
    double const dScale = m_bUserSpace ? m_pParameters->m_dPixelRadius : 1.0;
    m_bezier2.SetScale(dScale);
    m_bezier3.SetScale(dScale);
    if (m_pSource)
        m_pSource->ResetVertexStream();
}

// Every vertex handed out passes through here, because m_aPoints[0] must hold the current point
// when the next curve begins.
bool CCurveConverter::HandOut(RUV::CVertex& out)
{
    m_aPoints[0] = out;
    return true;
}

bool CCurveConverter::GetNextVertex(RUV::CVertex& out)
{
    // A flattened curve is drained before the source is asked again, as the next SetCurve would
    // overwrite it.
    if (m_bezier2.HasMore() && m_bezier2.GetNextVertex(out))
        return HandOut(out);
    if (m_bezier3.HasMore() && m_bezier3.GetNextVertex(out))
        return HandOut(out);
    if (!m_pSource)
        return false;
    RUV::CVertex v;
    if (!m_pSource->GetNextVertex(v))
        return false;
    unsigned char const nKind = Kind(v);
    // A curve arrives as one vertex per control or end point, all after the current point. The
    // first is already in v and the rest are pulled here.
    if (nKind == RUV::CVertex::eBezier2) {
        m_aPoints[1] = v;
        // A curve cut short by the end of the path ends at its last point.
        if (!m_pSource->GetNextVertex(m_aPoints[2]))
            m_aPoints[2] = v;
        m_bezier2.SetCurve(m_aPoints);
        RUV::CVertex skipped;
        // The buffer opens with a move-to at the current point. Handing that out would split the
        // subpath, so it is dropped and the next vertex returned.
        m_bezier2.GetNextVertex(skipped);
        m_bezier2.GetNextVertex(out);
        return HandOut(out);
    }
    if (nKind == RUV::CVertex::eBezier3) {
        m_aPoints[1] = v;
        if (!m_pSource->GetNextVertex(m_aPoints[2]))
            m_aPoints[2] = v;
        // Missing points repeat the last one received, so a cubic cut off after its first control
        // has that point as its second control and its end.
        if (!m_pSource->GetNextVertex(m_aPoints[3]))
            m_aPoints[3] = m_aPoints[2];
        m_bezier3.SetCurve(m_aPoints);
        RUV::CVertex skipped;
        m_bezier3.GetNextVertex(skipped);
        m_bezier3.GetNextVertex(out);
        return HandOut(out);
    }
    out = v;
    return HandOut(out);
}

// ---------------------------------------------------------------------------------------

void CDashConverter::ResetVertexStream()
{
    m_dX = m_dY = m_dStartX = m_dStartY = 0;
    m_dPhase = m_dRemaining = m_dStartRemaining = m_dSegment = 0;
    m_dUX = m_dUY = 0;
    m_dTargetX = m_dTargetY = 0;
    m_iIndex = m_iStartIndex = 0;
    m_iSubpathFirst = 0;
    m_bDrawing = m_bClosing = m_bContinuous = m_bClosePending = false;
    m_dashes.clear();
    m_buffer.Empty();

    DOC::CStrokeShape const& shape = m_pParameters->m_shape;
    int const n = shape.m_DashArray.size();
    double const dHalf = m_pParameters->m_dPixelRadius / 2;
    bool bActive = false;
    // Negative or non-finite elements, or a phase that is not finite, make no pattern the
    // cutting could end on: such paths stroke solid.
    bool bValid = std::isfinite(shape.m_dDashPhase);
    double dTotal = 0;
    for (int i = 0; i < n; ++i) {
        double const e = shape.m_DashArray[i];
        if (!(e >= 0) || !std::isfinite(e))
            bValid = false;
        // At least one element must exceed half a device pixel. A finer pattern would cost many
        // cuts with nothing to see, so it strokes solid.
        if (e > dHalf)
            bActive = true;
        dTotal += e;
    }
    if (!std::isfinite(dTotal))
        bValid = false;
    double dPhase = shape.m_dDashPhase;
    // A negative phase is folded by the pattern's length, which requires a length above zero.
    if (dPhase < 0 && !(dTotal > 0))
        bValid = false;
    if (bActive && bValid) {
        m_dashes.assign(shape.m_DashArray.begin(), shape.m_DashArray.end());
        // Even entries are dashes and odd ones gaps, so an odd count is doubled to keep that true
        // across the wrap: [3] becomes [3, 3], and its length 6.
        if (n % 2 == 1) {
            m_dashes.insert(m_dashes.end(), m_dashes.begin(), m_dashes.end());
            dTotal *= 2;
        }
        // Whole repeats of the pattern are folded out of the phase at once: a huge phase
        // would otherwise take as many steps as it has repeats.
        if (dPhase < 0) {
            // With a length of 6, a phase of -1 becomes 5. A phase of -6 first gives 6, a whole
            // repeat, and is set to 0 below.
            dPhase = dTotal - std::fmod(-dPhase, dTotal);
            if (dPhase >= dTotal)
                dPhase = 0;
        } else if (dTotal > 0 && dPhase > dTotal) {
            dPhase = std::fmod(dPhase, dTotal);
        }
        m_dPhase = dPhase;
        int iIndex = 0;
        double dRemaining = m_dashes[0];
        size_t nSteps = 0;
        // Walks the phase into the pattern. For [3, 3] and a phase of 5 it uses up the dash of 3,
        // then 2 of the gap, and stops at index 1 with 1 remaining. The step count bounds the loop
        // even if rounding leaves a remnant.
        while (dPhase > kEpsilon && nSteps++ < 4 * m_dashes.size() + 4) {
            double const m = std::min(dRemaining, dPhase);
            dRemaining -= m;
            dPhase -= m;
            if (dRemaining < kEpsilon) {
                iIndex = (iIndex + 1) % static_cast<int>(m_dashes.size());
                dRemaining = m_dashes[static_cast<size_t>(iIndex)];
            }
        }
        // Kept as the start state because each move-to begins the pattern anew.
        m_iIndex = m_iStartIndex = iIndex;
        m_dRemaining = m_dStartRemaining = dRemaining;
    }
    if (m_pSource)
        m_pSource->ResetVertexStream();
}

// Adds to m_dRemaining instead of replacing it. A dot drawn longer than its zero length leaves a
// negative remainder, and the following gap is shortened by it, so the pattern does not drift.
void CDashConverter::AdvanceIndex() noexcept
{
    m_iIndex = (m_iIndex + 1) % static_cast<int>(m_dashes.size());
    m_dRemaining += m_dashes[static_cast<size_t>(m_iIndex)];
}

bool CDashConverter::HandOutFirst(RUV::CVertex& out)
{
    m_buffer.Rewind();
    return m_buffer.GetNextVertex(out);
}

// Merges the first dash of a closed subpath into the last, which ends at the same point, so the
// stroker sees one line with a join at the start instead of two caps.
void CDashConverter::JoinFirstDash()
{
    // The subpath's first dash starts at its move-to at m_iSubpathFirst and runs to the
    // next move-to.
    int const n = m_buffer.GetCount();
    int const iFirst = m_iSubpathFirst;
    if (iFirst >= n)
        return;
    RUV::CVertex start;
    m_buffer.GetAt(iFirst, start);
    // If the subpath began in a gap, its first dash starts elsewhere and there is nothing to join.
    if (Kind(start) != RUV::CVertex::eMoveTo || Distance(start.x, start.y, m_dStartX, m_dStartY) >= kEpsilon)
        return;
    int iEnd = iFirst + 1;
    while (iEnd < n) {
        RUV::CVertex v;
        m_buffer.GetAt(iEnd, v);
        if (Kind(v) == RUV::CVertex::eMoveTo)
            break;
        ++iEnd;
    }
    // The last dash is the one open at the end of the buffer; the first must be another.
    if (iEnd >= n)
        return;
    std::vector<RUV::CVertex> first;
    // The first dash's move-to is left out, since the last dash already ends there and a move-to
    // would break the line.
    for (int i = iFirst + 1; i < iEnd; ++i) {
        RUV::CVertex v;
        m_buffer.GetAt(i, v);
        first.push_back(v);
    }
    // Deleting from the back keeps the lower indices valid. The points are appended after that, so
    // the buffer does not hold them twice.
    for (int i = iEnd - 1; i >= iFirst; --i)
        m_buffer.Delete(i);
    for (auto const& v : first)
        m_buffer.Append(v);
}

// Fills the buffer with dashes as separate open lines and then hands them out. Filling runs until
// a closing segment ends inside a dash or the source ends, because the first dash must stay in the
// buffer for JoinFirstDash. With [3], a line from 0 to 10 gives dashes 0-3 and 6-9, and the gap
// from 9 carries on into the next segment.
bool CDashConverter::GetNextVertex(RUV::CVertex& out)
{
    if (!m_pSource)
        return false;
    if (m_dashes.empty())
        return m_pSource->GetNextVertex(out);
    if (m_buffer.HasMore())
        return m_buffer.GetNextVertex(out);
    m_buffer.Empty();
    m_iSubpathFirst = 0;
    for (;;) {
        if (!(m_dSegment >= kEpsilon)) {
            double dTargetX;
            double dTargetY;
            // A vertex with the close flag yields two segments: first the one to the vertex
            // itself, then this one back to the start of the subpath.
            if (m_bClosePending) {
                m_bClosePending = false;
                m_bClosing = true;
                dTargetX = m_dStartX;
                dTargetY = m_dStartY;
            } else {
                m_bClosing = false;
                RUV::CVertex v;
                if (!m_pSource->GetNextVertex(v))
                    return m_buffer.GetCount() > 0 && HandOutFirst(out);
                m_bClosePending = Closes(v);
                unsigned char const nKind = Kind(v);
                if (nKind == RUV::CVertex::eMoveTo) {
                    m_dX = m_dStartX = v.x;
                    m_dY = m_dStartY = v.y;
                    m_iIndex = m_iStartIndex;
                    m_dRemaining = m_dStartRemaining;
                    m_bDrawing = false;
                    m_bClosing = false;
                    m_bContinuous = true;
                    // The index at which this subpath's move-to will be stored if it starts in a
                    // dash. Earlier subpaths may still be in the buffer.
                    m_iSubpathFirst = m_buffer.GetCount();
                    continue;
                }
                if (nKind != RUV::CVertex::eLineTo)
                    continue;
                dTargetX = v.x;
                dTargetY = v.y;
            }
            double const dx = dTargetX - m_dX;
            double const dy = dTargetY - m_dY;
            double const L = std::hypot(dx, dy);
            // Segments too short to cut, and those of coordinates that are not finite, are
            // passed over.
            if (!(L > kEpsilon) || !std::isfinite(L)) {
                // The position moves to a target that is merely too near, but stays put if the
                // length is not finite, so one bad coordinate does not spoil the segments after
                // it.
                m_dSegment = 0;
                if (std::isfinite(L)) {
                    m_dX = dTargetX;
                    m_dY = dTargetY;
                }
                continue;
            }
            m_dSegment = L;
            m_dUX = dx / L;
            m_dUY = dy / L;
            m_dTargetX = dTargetX;
            m_dTargetY = dTargetY;
        }
        // Cut one piece of the segment.
        double m = std::min(m_dRemaining, m_dSegment);
        if (m_iIndex % 2 == 0) {
            // A zero-length dash is a dot. Its caps alone draw it: round ones a circle and
            // square ones a square of the line width, so it is a thousandth of a pixel
            // long, just enough to give the square its direction. Butt caps would leave
            // nothing: that dot is one device pixel long.
            if (m < kEpsilon)
                m = m_pParameters->m_dPixelRadius *
                    (m_pParameters->m_shape.m_iLineCap == 1 || m_pParameters->m_shape.m_iLineCap == 2 ? 1e-3 : 1.0);
            // A move-to is needed only where a dash begins. A dash running on from the previous
            // segment just gets another line-to, which gives the stroker its corner.
            if (!m_bDrawing)
                m_buffer.Append(RUV::CVertex(m_dX, m_dY, RUV::CVertex::eMoveTo));
            m_dX += m_dUX * m;
            m_dY += m_dUY * m;
            m_dRemaining -= m;
            m_dSegment -= m;
            // Snaps to the exact target so that rounding from many cuts does not build up along
            // the path.
            if (std::fabs(m_dSegment) < kEpsilon) {
                m_dX = m_dTargetX;
                m_dY = m_dTargetY;
            }
            if (m_bClosing && m_dSegment < kEpsilon) {
                // The closing segment ended inside a dash.
                if (m_dRemaining < kEpsilon)
                    AdvanceIndex();
                // No gap has occurred since the move-to, so the whole subpath is one dash. The
                // close flag alone supplies the last edge, and the stroker draws joins all round
                // instead of caps.
                if (m_bContinuous) {
                    m_buffer.CloseLast();
                } else {
                    m_buffer.Append(RUV::CVertex(m_dX, m_dY, RUV::CVertex::eLineTo));
                    JoinFirstDash();
                }
                m_bDrawing = false;
                m_bClosing = false;
                return HandOutFirst(out);
            }
            m_buffer.Append(RUV::CVertex(m_dX, m_dY, RUV::CVertex::eLineTo));
            m_bDrawing = true;
        } else {
            m_dX += m_dUX * m;
            m_dY += m_dUY * m;
            m_dRemaining -= m;
            m_dSegment -= m;
            if (std::fabs(m_dSegment) < kEpsilon) {
                m_dX = m_dTargetX;
                m_dY = m_dTargetY;
            }
            m_bDrawing = false;
            // One gap is enough to rule out a closed outline for this subpath.
            m_bContinuous = false;
        }
        if (m_dRemaining < kEpsilon)
            AdvanceIndex();
    }
}

// ---------------------------------------------------------------------------------------

CFillPathProcessor::CFillPathProcessor() noexcept : m_curves(&m_parameters), m_transformer(&m_parameters)
{
    m_transformer.SetSource(&m_adapter);
    m_curves.SetSource(&m_transformer);
}

void CFillPathProcessor::SetParameters(CGraphicsState const& state, double dFlatness, bool bFit)
{
    SetParameters(state.m_ctm, state.m_dPixelRadius, dFlatness, bFit);
}

void CFillPathProcessor::SetParameters(RUV::CTransformMatrix const& matrix, double dPixelRadius, double dFlatness,
                                       bool bFit)
{
    m_parameters.m_matrix = matrix;
    m_parameters.m_dPixelRadius = dPixelRadius;
    m_parameters.m_dFlatness = dFlatness;
    // A fill has no stroke shape of its own; this flag just carries bFit to Process.
    m_parameters.m_shape.m_bStrokeAdjust = bFit;
}

void CFillPathProcessor::Process(RUV::CPath const& path, CPolygons& polygons)
{
    m_adapter.SetSource(path);
    Run(m_curves, polygons, m_parameters.m_shape.m_bStrokeAdjust);
}

// ---------------------------------------------------------------------------------------

void CStrokeConverter::ResetVertexStream()
{
    m_bPending = false;
    m_bFirst = true;
    m_iState = 0;
    m_iJoin = 0;
    m_nOutput = 0;
    m_points.clear();
    m_outline.clear();
    DOC::CStrokeShape const& shape = m_pParameters->m_shape;
    double const dRadius = m_pParameters->m_dPixelRadius;
    m_dWidth = shape.m_dLineWidth;
    // A zero width (or one that is negative or not a number) is a hairline, one device
    // pixel wide. Any other line keeps its width, however thin, so that its coverage is the
    // area it covers and its ink grows with its width from zero upwards.
    if (!(m_dWidth > 0))
        m_dWidth = dRadius;
    // Unknown cap and join styles fall back to 0, which is a butt cap or a miter join.
    auto known = [](int v) { return v >= 0 && v <= 2 ? v : 0; };
    m_iCap = known(shape.m_iLineCap);
    m_iLineJoin = known(shape.m_iLineJoin);
    if (m_pSource)
        m_pSource->ResetVertexStream();
}

void CStrokeConverter::Emit(double x, double y)
{
    m_outline.push_back(RUV::CVertex(x, y, m_bFirst ? RUV::CVertex::eMoveTo : RUV::CVertex::eLineTo));
    m_bFirst = false;
}

// Marks the end of a contour; the next Emit then starts another one with a move-to.
void CStrokeConverter::Close()
{
    if (!m_outline.empty())
        m_outline.back().kind |= RUV::CVertex::eCloseFlag;
    m_bFirst = true;
}

// A single point is doubled so that both caps have a neighbour. DrawCap handles the zero length
// between them.
void CStrokeConverter::FinishOpen()
{
    if (m_points.size() == 1)
        m_points.push_back(m_points[0]);
    m_bFirst = true;
    m_iJoin = 0;
    m_iState = 1;
}

void CStrokeConverter::FinishClosed()
{
    m_bFirst = true;
    m_iJoin = 0;
    m_iState = 2;
}

// Draws the cap at iEnd, whose line leads to iNeighbour. u points into the line and n is u turned
// by 90 degrees, scaled to the half width. For a line from (0,0) to (10,0) and a half width of 1,
// the butt caps give (0,-1), (0,1) and then (10,1), (10,-1): in sequence, the whole rectangle.
void CStrokeConverter::DrawCap(int iEnd, int iNeighbour)
{
    double const hw = m_dWidth / 2;
    RUV::CVertex const& c = m_points[static_cast<size_t>(iEnd)];
    RUV::CVertex const& k = m_points[static_cast<size_t>(iNeighbour)];
    double ux = k.x - c.x;
    double uy = k.y - c.y;
    double const dLength = std::hypot(ux, uy);
    if (dLength < kEpsilon || !std::isfinite(dLength)) {
        // Coinciding points have no direction, so the two caps are given opposite ones along x and
        // together surround the point.
        ux = iEnd < iNeighbour ? 1.0 : -1.0;
        uy = 0;
    } else {
        ux /= dLength;
        uy /= dLength;
    }
    double const nx = -uy * hw;
    double const ny = ux * hw;
    switch (m_iCap) {
    case 1: {
        // Angles are measured so that (sin, cos) gives the offset. For u = (1,0) the arc starts at
        // pi, which is (0,-1), and passes the outermost point (-1,0) at j = 10, in steps of 9
        // degrees.
        double const dTheta0 = std::atan2(uy, -ux);
        for (int j = 0; j < 20; ++j) {
            double const dTheta = dTheta0 + j * kPi / 20;
            Emit(c.x + hw * std::sin(dTheta), c.y + hw * std::cos(dTheta));
        }
        break;
    }
    case 2:
        Emit(c.x - nx - hw * ux, c.y - ny - hw * uy);
        Emit(c.x + nx - hw * ux, c.y + ny - hw * uy);
        break;
    default:
        Emit(c.x - nx, c.y - ny);
        Emit(c.x + nx, c.y + ny);
        break;
    }
}

// Emits the outline at iVertex on the side of n for a line running from iPrevious to iNext.
// Calling it with the two swapped draws the other side, which is how the way back is made. A
// segment without usable length has no direction and adds nothing.
void CStrokeConverter::DrawJoin(int iPrevious, int iVertex, int iNext)
{
    double const hw = m_dWidth / 2;
    RUV::CVertex const& P = m_points[static_cast<size_t>(iPrevious)];
    RUV::CVertex const& V = m_points[static_cast<size_t>(iVertex)];
    RUV::CVertex const& N = m_points[static_cast<size_t>(iNext)];
    double hix = V.x - P.x, hiy = V.y - P.y;
    double hox = N.x - V.x, hoy = N.y - V.y;
    double const li = std::hypot(hix, hiy);
    double const lo = std::hypot(hox, hoy);
    if (li < kEpsilon || lo < kEpsilon || !std::isfinite(li) || !std::isfinite(lo))
        return;
    hix /= li;
    hiy /= li;
    hox /= lo;
    hoy /= lo;
    // n(u) = (-u.y, u.x) scaled by the half width.
    double const nix = -hiy * hw, niy = hix * hw;
    double const nox = -hoy * hw, noy = hox * hw;
    // A closed contour has no cap before it, so its first point is the offset start of the segment
    // leading here.
    if (m_bFirst)
        Emit(P.x + nix, P.y + niy);
    // The negated cross product of both directions, times the squared half width. It is not
    // positive when the line runs straight on or turns towards this side. That is the inner side,
    // where two plain offset points do and the join style plays no part.
    double const t = hw * hw * (hiy * hox - hix * hoy);
    if (t < kEpsilon) {
        Emit(V.x + nix, V.y + niy);
        Emit(V.x + nox, V.y + noy);
        return;
    }
    switch (m_iLineJoin) {
    case 0: {
        // The offset lines through P and V along their directions meet at X.
        double const ax = P.x + nix, ay = P.y + niy;
        double const bx = V.x + nox, by = V.y + noy;
        double const denom = hix * hoy - hiy * hox;
        // For P (0,0), V (10,0), N (10,-10) and a half width of 1, the offset lines start at (0,1)
        // and (11,0), s is 11 and X is (11,1). Its distance from V is about 1.41, so a miter limit
        // of 1 gives a bevel instead. denom cannot be zero here, as parallel segments returned
        // above.
        double const s = ((bx - ax) * hoy - (by - ay) * hox) / denom;
        double const x = ax + s * hix;
        double const y = ay + s * hiy;
        if (Distance(x, y, V.x, V.y) <= hw * m_pParameters->m_shape.m_dMiterLimit) {
            Emit(x, y);
        } else {
            Emit(V.x + nix, V.y + niy);
            Emit(V.x + nox, V.y + noy);
        }
        break;
    }
    case 1: {
        double const a1 = std::atan2(-hiy, hix);
        double a2 = std::atan2(-hoy, hox);
        // Keeps the sweep from going backwards when the angles wrap past pi.
        if (a2 < a1)
            a2 += 2 * kPi;
        double const dSweep = a2 - a1;
        // About one step per 9 degrees: a right-angled turn takes 10. Below 9 degrees nSteps is 0,
        // the loop and its division are skipped, and only the end point is emitted.
        int const nSteps = static_cast<int>(dSweep * 20 / kPi);
        for (int j = 0; j < nSteps; ++j) {
            double const phi = a1 + j * dSweep / nSteps;
            Emit(V.x + hw * std::sin(phi), V.y + hw * std::cos(phi));
        }
        Emit(V.x + nox, V.y + noy);
        break;
    }
    default:
        Emit(V.x + nix, V.y + niy);
        Emit(V.x + nox, V.y + noy);
        break;
    }
}

// A state machine that collects one subpath (0), builds its outline in m_outline and hands it out
// (7) before reading on. Open lines go through 1, 3, 6 and 5 and form one contour; closed ones go
// through 2 and 4 and form two. State 8 falls to the default and stays there until the reset.
bool CStrokeConverter::GetNextVertex(RUV::CVertex& out)
{
    for (;;) {
        int const n = static_cast<int>(m_points.size());
        switch (m_iState) {
        case 0: {
            RUV::CVertex v;
            bool bHave;
            if (m_bPending) {
                v = m_pending;
                m_bPending = false;
                bHave = true;
            } else {
                bHave = m_pSource && m_pSource->GetNextVertex(v);
            }
            if (!bHave) {
                if (!m_points.empty())
                    FinishOpen();
                else
                    m_iState = 8;
                break;
            }
            unsigned char const nKind = Kind(v);
            if (nKind == RUV::CVertex::eMoveTo) {
                if (!m_points.empty()) {
                    // The move-to belongs to the next subpath. It is kept until the current one
                    // has been drawn and is then read ahead of the source.
                    m_pending = v;
                    m_bPending = true;
                    FinishOpen();
                } else {
                    m_points.push_back(v);
                }
                break;
            }
            if (nKind != RUV::CVertex::eLineTo)
                break;
            if (m_points.size() >= g_nBufferLimit.load(std::memory_order_relaxed))
                throw std::bad_alloc();
            // A line-to with no point before it starts a subpath at its own position.
            if (m_points.empty())
                m_points.push_back(v);
            RUV::CVertex const& last = m_points.back();
            // A repeated point would give a segment without direction. A distance that is not a
            // number fails the test too, so such a point is not stored here.
            if (Distance(last.x, last.y, v.x, v.y) >= kEpsilon)
                m_points.push_back(v);
            if (!Closes(v))
                break;
            size_t const nCount = m_points.size();
            if (nCount > 2) {
                RUV::CVertex const& first = m_points.front();
                // The path returned to its first point explicitly, so the duplicate goes. If that
                // leaves two points, the line merely went there and back and is drawn as an open
                // one.
                if (Distance(first.x, first.y, v.x, v.y) < kEpsilon) {
                    m_points.pop_back();
                    if (nCount == 3)
                        FinishOpen();
                    else
                        FinishClosed();
                } else {
                    FinishClosed();
                }
            } else {
                FinishOpen();
            }
            break;
        }
        case 1:
            DrawCap(0, 1);
            m_iJoin = 1;
            // Two points have no inner vertex, so the joins are skipped. With four points the
            // order is cap 0, joins 1 and 2, cap 3, joins 2 and 1, which runs once round the line.
            m_iState = n == 2 ? 6 : 3;
            break;
        case 3:
            DrawJoin(m_iJoin - 1, m_iJoin, m_iJoin + 1);
            ++m_iJoin;
            if (m_iJoin >= n - 1)
                m_iState = 6;
            break;
        case 6: {
            DrawCap(m_iJoin, m_iJoin - 1);
            int const i = m_iJoin--;
            if (i == 1) {
                Close();
                m_iState = 7;
                m_nOutput = 0;
            } else {
                m_iState = 5;
            }
            break;
        }
        case 5: {
            DrawJoin(m_iJoin + 1, m_iJoin, m_iJoin - 1);
            int const i = m_iJoin--;
            if (i == 1) {
                Close();
                m_iState = 7;
                m_nOutput = 0;
            }
            break;
        }
        case 2:
            // Adding n before the modulo keeps the index from going negative: for vertex 0 the
            // previous one is n - 1.
            DrawJoin((m_iJoin - 1 + n) % n, m_iJoin, (m_iJoin + 1) % n);
            if (m_iJoin < n - 1) {
                ++m_iJoin;
            } else {
                Close();
                m_iState = n == 2 ? 7 : 4;
                m_nOutput = 0;
            }
            break;
        case 4:
            // The second contour walks the vertices backwards from n - 1, where m_iJoin was left,
            // and so traces the opposite side of the line.
            DrawJoin((m_iJoin + 1) % n, m_iJoin, (m_iJoin - 1 + n) % n);
            if (m_iJoin == 0) {
                Close();
                m_iState = 7;
                m_nOutput = 0;
            } else {
                --m_iJoin;
            }
            break;
        case 7:
            if (m_nOutput < m_outline.size()) {
                out = m_outline[m_nOutput++];
                return true;
            }
            // The points are cleared only now, because the drawing states read them and take n
            // from their count.
            m_points.clear();
            m_outline.clear();
            m_nOutput = 0;
            m_iState = 0;
            break;
        default:
            return false;
        }
    }
}

// ---------------------------------------------------------------------------------------

CStrokePathProcessor::CStrokePathProcessor() noexcept
    : m_curves(&m_parameters, true), m_dashes(&m_parameters), m_stroker(&m_parameters), m_transformer(&m_parameters)
{
    m_curves.SetSource(&m_adapter);
    m_dashes.SetSource(&m_curves);
    m_stroker.SetSource(&m_dashes);
    m_transformer.SetSource(&m_stroker);
}

void CStrokePathProcessor::SetParameters(CGraphicsState const& state, DOC::CStrokeShape const& shape,
                                         double dFlatness)
{
    SetParameters(state.m_ctm, state.m_dPixelRadius, shape, dFlatness);
}

void CStrokePathProcessor::SetParameters(RUV::CTransformMatrix const& matrix, double dPixelRadius,
                                         DOC::CStrokeShape const& shape, double dFlatness)
{
    m_parameters.m_matrix = matrix;
    m_parameters.m_dPixelRadius = dPixelRadius;
    m_parameters.m_shape = shape;
    m_parameters.m_dFlatness = dFlatness;
}

void CStrokePathProcessor::Process(RUV::CPath const& path, CPolygons& polygons)
{
    // The adapter must have its path before Run starts pulling from the far end of the chain.
    m_adapter.SetSource(path);
    Run(m_transformer, polygons, true);
}

} // namespace RENDOC
