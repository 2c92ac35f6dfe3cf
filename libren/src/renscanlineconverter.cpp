// The whole-pixel and the anti-aliasing scan-line converters.
#include <libren/renscanlineconverter.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace RENDOC {

namespace {

// An emptied array keeps its storage for the next conversion, unless it grew large.
template <class T>
void Empty(std::vector<T>& v) noexcept
{
    v.clear();
    if (v.capacity() > (size_t(1) << 20))
        std::vector<T>().swap(v);
}

int64_t FloorDiv(int64_t n, int64_t d) noexcept
{
    int64_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        --q;
    return q;
}

// round(n / d), halves toward plus infinity, exact.
int64_t RoundDiv(int64_t n, int64_t d) noexcept
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return FloorDiv(2 * n + d, 2 * d);
}

// floor(n / d) for d > 0 of a numerator that may need more than 64 bits.
int64_t FloorDiv128(__int128 n, int64_t d) noexcept
{
    __int128 q = n / d;
    if (n % d < 0)
        --q;
    return int64_t(q);
}

// floor((n0 + k step) / den) for k = 0, 1, ... (den != 0), kept as quotient and remainder;
// the step's own division is made only when a second value is asked for. A negative den
// counts as the same fraction with every sign turned. Geometry far outside any surface
// takes values beyond 64 bits: the quotient then wraps (it is clipped away later), which
// signed arithmetic must not do.
class CStepper {
public:
    CStepper(__int128 n0, int64_t den, int64_t step) noexcept
    {
        __int128 d = den;
        __int128 s = step;
        if (d < 0) {
            n0 = -n0;
            d = -d;
            s = -s;
        }
        if (d == 0)
            d = 1;
        m_den = d;
        m_step = s;
        __int128 q = n0 / d;
        if (n0 % d < 0)
            --q;
        m_q = Wrap(q);
        m_r = int64_t(n0 - q * d);
    }
    int64_t Value() const noexcept { return m_q; }
    void Next() noexcept
    {
        if (!m_bStepped) {
            __int128 q = m_step / m_den;
            if (m_step % m_den < 0)
                --q;
            m_stepQ = Wrap(q);
            m_stepR = int64_t(m_step - q * m_den);
            m_bStepped = true;
        }
        m_q = int64_t(uint64_t(m_q) + uint64_t(m_stepQ));
        // Both remainders lie in [0, den): their sum fits 128 bits without question.
        __int128 const r = __int128(m_r) + m_stepR;
        if (r >= m_den) {
            m_r = int64_t(r - m_den);
            m_q = int64_t(uint64_t(m_q) + 1u);
        } else {
            m_r = int64_t(r);
        }
    }

private:
    static int64_t Wrap(__int128 v) noexcept { return int64_t(static_cast<unsigned __int128>(v)); }

    int64_t m_q, m_r;
    __int128 m_den, m_step;
    int64_t m_stepQ = 0, m_stepR = 0;
    bool m_bStepped = false;
};

// Sorted by row, then by column: one counting pass over the rows, then each row's few
// cells by insertion (rows of many cells by std::sort).
template <class TEdge>
void SortByRowThenColumn(std::vector<TEdge>& edges, std::vector<TEdge>& scratch, std::vector<uint32_t>& counts)
{
    size_t const n = edges.size();
    if (n < 2)
        return;
    if (n > UINT32_MAX) {
        std::sort(edges.begin(), edges.end(),
                  [](TEdge const& a, TEdge const& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        return;
    }
    int32_t minY = edges[0].y, maxY = edges[0].y;
    for (auto const& e : edges) {
        minY = std::min(minY, e.y);
        maxY = std::max(maxY, e.y);
    }
    size_t const rows = size_t(int64_t(maxY) - minY) + 1;
    // counts[r + 1] starts as row r's size, becomes its start, and after the scatter its end.
    counts.assign(rows + 1, 0);
    for (auto const& e : edges)
        ++counts[size_t(e.y - minY) + 1];
    for (size_t i = 1; i <= rows; ++i)
        counts[i] += counts[i - 1];
    scratch.resize(n);
    for (auto const& e : edges)
        scratch[counts[size_t(e.y - minY)]++] = e;
    for (size_t row = 0; row < rows; ++row) {
        TEdge* const first = scratch.data() + (row ? counts[row - 1] : 0);
        TEdge* const last = scratch.data() + counts[row];
        if (last - first > 24) {
            std::sort(first, last, [](TEdge const& a, TEdge const& b) { return a.x < b.x; });
            continue;
        }
        for (TEdge* p = first + 1; p < last; ++p) {
            TEdge const e = *p;
            TEdge* q = p;
            for (; q > first && q[-1].x > e.x; --q)
                *q = q[-1];
            *q = e;
        }
    }
    edges.swap(scratch);
}

// Calls f(first, count) for every polygon whose points are all there.
template <class F>
void ForEachPolygon(CPolygons const& polygons, F f)
{
    std::vector<int32_t> const& counts = polygons.GetCounts();
    size_t const nPoints = polygons.GetPoints().size();
    size_t iFirst = 0;
    for (int32_t n : counts) {
        if (n <= 0)
            continue;
        if (size_t(n) > nPoints - iFirst)
            break;
        f(polygons.GetPoints().data() + iFirst, size_t(n));
        iFirst += size_t(n);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Whole pixels

CScanlineConverter::~CScanlineConverter() = default;

void CScanlineConverter::Convert(CPolygons const& polygons, CRectI const& clip, CRegion& region)
{
    try {
        m_rect = clip;
        m_edges.clear();
        bool const bRectangle = clip.IsEmpty() || ProcessPolygons(polygons, clip);
        if (m_rect.IsEmpty()) {
            region.Clear();
        } else if (bRectangle) {
            region.Allocate(m_rect, eRegionRectangle, 0);
        } else {
            SortEdges();
            CreateRegion(region);
        }
    } catch (...) {
        region.Clear();
    }
    Empty(m_edges);
}

bool CScanlineConverter::ProcessPolygons(CPolygons const& polygons, CRectI const& clip)
{
    CRectI r;
    if (polygons.GetRectangle(r)) {
        m_rect.Intersect(r, clip);
        return true;
    }
    bool bAny = false;
    CRectI box;
    ForEachPolygon(polygons, [&](CPointI const* p, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            int32_t const px = p[k].x >> 8, py = p[k].y >> 8;
            if (!bAny) {
                box = CRectI(px, py, px, py);
                bAny = true;
            } else {
                box.x0 = std::min(box.x0, px);
                box.y0 = std::min(box.y0, py);
                box.x1 = std::max(box.x1, px);
                box.y1 = std::max(box.y1, py);
            }
            if (k == 0)
                continue;
            int64_t const ax = p[k - 1].x >> 8, ay = p[k - 1].y >> 8;
            int64_t const bx = px, by = py;
            if (ay == by)
                continue;
            int64_t const dx = bx - ax;
            int64_t const rows = by > ay ? by - ay : ay - by;
            // Rows min(ay, by) to max(ay, by) - 1, only those inside the clip.
            int64_t kFirst, kLast;
            if (by > ay) {
                kFirst = std::max<int64_t>(0, int64_t(clip.y0) - ay);
                kLast = std::min<int64_t>(rows - 1, int64_t(clip.y1) - 1 - ay);
            } else {
                kFirst = std::max<int64_t>(1, ay - int64_t(clip.y1) + 1);
                kLast = std::min<int64_t>(rows, ay - int64_t(clip.y0));
            }
            int32_t const direction = by > ay ? 1 : -1;
            for (int64_t j = kFirst; j <= kLast; ++j) {
                int64_t const x = ax + FloorDiv(j * dx, rows);
                int64_t const y = by > ay ? ay + j : ay - j;
                m_edges.push_back({int32_t(x), int32_t(y), direction});
            }
        }
    });
    if (!bAny)
        box = CRectI();
    m_rect.Intersect(box, clip);
    return false;
}

void CScanlineConverter::SortEdges()
{
    std::sort(m_edges.begin(), m_edges.end(),
              [](CEdge const& a, CEdge const& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
}

void CScanlineConverter::CreateRegion(CRegion& region)
{
    region.Allocate(m_rect, eRegionMask, 0);
    unsigned char* const pMask = region.GetMask();
    int64_t const width = m_rect.Width();
    bool const bEvenOdd = m_iFillRule == ePDFFillEvenOdd;
    size_t i = 0;
    size_t const n = m_edges.size();
    while (i < n && m_edges[i].y < m_rect.y0)
        ++i;
    while (i < n && m_edges[i].y < m_rect.y1) {
        int32_t const y = m_edges[i].y;
        unsigned char* const pRow = pMask + size_t(y - m_rect.y0) * size_t(width);
        int64_t winding = 0;
        while (i < n && m_edges[i].y == y) {
            int32_t const x = m_edges[i].x;
            int64_t sum = 0;
            for (; i < n && m_edges[i].y == y && m_edges[i].x == x; ++i)
                sum += m_edges[i].direction;
            if (x >= m_rect.x1) {
                while (i < n && m_edges[i].y == y)
                    ++i;
                break;
            }
            winding += sum;
            bool const bInside = bEvenOdd ? (winding & 1) != 0 : winding != 0;
            int64_t xe = x;
            if (x < m_rect.x0)
                xe = int64_t(m_rect.x0) - 1;
            else if (bInside)
                pRow[x - m_rect.x0] = 255;
            if (bInside && i < n && m_edges[i].y == y) {
                int64_t const xEnd = std::min<int64_t>(m_edges[i].x, m_rect.x1);
                if (xEnd > xe + 1)
                    std::memset(pRow + (xe + 1 - m_rect.x0), 255, size_t(xEnd - xe - 1));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Anti-aliasing

CAntialiasScanlineConverter::~CAntialiasScanlineConverter() = default;

void CAntialiasScanlineConverter::Convert(CPolygons const& polygons, CRectI const& clip, CRegion& region)
{
    m_nLastCells = 0;
    m_nLastCellBytes = 0;
    try {
        m_rect = clip;
        m_clip = clip;
        m_cells.clear();
        m_cells32.clear();
        m_iDense = 0;
        bool const bRectangle = clip.IsEmpty() || ProcessPolygons(polygons, clip);
        m_nLastCells = m_iDense ? m_nDenseCells : m_cells.size() + m_cells32.size();
        m_nLastCellBytes = m_iDense == 1   ? m_slots.size() * sizeof(CSlot)
                           : m_iDense == 2 ? m_slots32.size() * sizeof(CSlot32)
                                           : 2 * (m_cells.size() * sizeof(CEdge) + m_cells32.size() * sizeof(CCell32));
        m_layeredRows.clear();
        if (m_bOverlapsOnce && !m_bSearchLines && !bRectangle && !m_rect.IsEmpty()) {
            try {
                m_layeredRows.assign(size_t(m_rect.Height()), 0);
            } catch (std::bad_alloc const&) {
                m_layeredRows.clear(); // the exact sums stay
            }
        }
        if (m_rect.IsEmpty()) {
            region.Clear();
        } else if (bRectangle) {
            region.Allocate(m_rect, eRegionRectangle, 0);
        } else if (m_iDense) {
            CreateRegionDense(region);
        } else if (!m_cells32.empty()) {
            SortByRowThenColumn(m_cells32, m_scratch32, m_rowCounts);
            CreateRegion(m_cells32, region);
        } else {
            SortEdges();
            CreateRegion(m_cells, region);
        }
    } catch (std::bad_alloc const&) {
        region.Clear();
    }
    Empty(m_cells);
    Empty(m_scratch);
    Empty(m_cells32);
    Empty(m_scratch32);
    Empty(m_rowCounts);
    Empty(m_slots);
    Empty(m_slots32);
    if (m_bOverlapsOnce && region.GetType() == eRegionMask && !m_rect.IsEmpty())
        OverlapsOnce(polygons, region);
}

// Summing into slots beats sorting when the rectangle is small and not much larger than the
// count of cells the edges make (glyphs, small shapes); a large sparse one keeps the sort.
// Either gives the same bytes.
bool CAntialiasScanlineConverter::UseDense(uint64_t nCells) const noexcept
{
    if (m_rect.Width() >= (int64_t(1) << 16) || m_rect.Height() > (int64_t(1) << 16))
        return false;
    uint64_t const slots = uint64_t(m_rect.Width() + 1) * uint64_t(m_rect.Height());
    return slots <= (uint64_t(1) << 16) && slots <= 8 * std::min<uint64_t>(nCells, uint64_t(1) << 32) + 1024;
}

bool CAntialiasScanlineConverter::ProcessPolygons(CPolygons const& polygons, CRectI const& clip)
{
    if (polygons.IsRectangle()) {
        // A rectangle on the pixel grid is whole pixels; one without area covers nothing.
        // Any other is scan-converted below, so that its edge pixels get the fraction of
        // them it covers.
        CRectI units;
        polygons.PolygonToRect(units);
        if (polygons.GetCounts()[0] == 3 || units.x0 == units.x1 || units.y0 == units.y1) {
            m_rect = CRectI();
            return true;
        }
        if (((units.x0 | units.y0 | units.x1 | units.y1) & 255) == 0) {
            CRectI r;
            polygons.GetRectangle(r);
            m_rect.Intersect(r, clip);
            return true;
        }
    }
    // The box first, and at most how many cells the edges make (a row and a column more
    // than they cross): they decide whether the cells are summed while walking.
    bool bAny = false;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    uint64_t nCells = 0, nEdges = 0;
    ForEachPolygon(polygons, [&](CPointI const* p, size_t n) {
        if (!bAny) {
            minX = maxX = p[0].x;
            minY = maxY = p[0].y;
            bAny = true;
        }
        for (size_t k = 0; k < n; ++k) {
            minX = std::min(minX, p[k].x);
            maxX = std::max(maxX, p[k].x);
            minY = std::min(minY, p[k].y);
            maxY = std::max(maxY, p[k].y);
        }
        nEdges += n - 1;
        for (size_t k = 1; k < n; ++k) {
            int64_t const dx = int64_t(p[k].x) - p[k - 1].x, dy = int64_t(p[k].y) - p[k - 1].y;
            nCells += uint64_t(((dx < 0 ? -dx : dx) >> 8) + ((dy < 0 ? -dy : dy) >> 8) + 1);
        }
    });
    CRectI box;
    if (bAny) {
        box.x0 = minX >> 8;
        box.y0 = minY >> 8;
        box.x1 = int32_t((int64_t(maxX) + 255) >> 8);
        box.y1 = int32_t((int64_t(maxY) + 255) >> 8);
    }
    m_rect.Intersect(box, clip);
    if (m_rect.IsEmpty())
        return false;
    // An edge adds to a pixel at most once (one piece per row, one cell per column of it),
    // at most 256 of cover and 512 × 256 of area: up to 16,383 edges the sums fit in 32 bits.
    bool const b32 = nEdges <= 16383;
    if (UseDense(nCells)) {
        m_iDense = b32 ? 2 : 1;
        m_nDenseCells = 0;
        size_t const n = (size_t(m_rect.Width()) + 1) * size_t(m_rect.Height());
        if (m_iDense == 2) {
            m_slots32.assign(n, CSlot32{0, 0});
            Walk<2>(polygons, clip);
        } else {
            m_slots.assign(n, CSlot{0, 0});
            Walk<1>(polygons, clip);
        }
    } else if (b32) {
        Walk<3>(polygons, clip);
    } else {
        Walk<0>(polygons, clip);
    }
    return false;
}

template <int iMode>
void CAntialiasScanlineConverter::Walk(CPolygons const& polygons, CRectI const& clip)
{
    int64_t const clipTop = int64_t(clip.y0) * 256, clipBottom = int64_t(clip.y1) * 256;
    ForEachPolygon(polygons, [&](CPointI const* p, size_t n) {
        for (size_t k = 1; k < n; ++k) {
            if (p[k - 1].y == p[k].y)
                continue;
            // Walk the edge from its top to its bottom; each piece keeps the edge's own
            // direction. The cut x of a row boundary is the same from either end.
            bool const bDown = p[k].y > p[k - 1].y;
            CPointI const top = bDown ? p[k - 1] : p[k];
            CPointI const bottom = bDown ? p[k] : p[k - 1];
            int64_t const yFrom = std::max<int64_t>(top.y, clipTop);
            int64_t const yTo = std::min<int64_t>(bottom.y, clipBottom);
            if (yFrom >= yTo)
                continue;
            if (yFrom == top.y && yTo == bottom.y && ((yFrom >> 8) == ((yTo - 1) >> 8))) {
                // Within one pixel row: one piece.
                if (bDown)
                    AddEdges<iMode>(top.x, top.y, bottom.x, bottom.y);
                else
                    AddEdges<iMode>(bottom.x, bottom.y, top.x, top.y);
                continue;
            }
            int64_t yb = (yFrom & ~int64_t(255)) + 256; // the first boundary below yFrom
            if (top.x == bottom.x) {
                // Vertical: every piece at the same x.
                for (int64_t ya = yFrom; ya < yTo; yb += 256) {
                    int64_t const yc = std::min(yb, yTo);
                    if (bDown)
                        AddEdges<iMode>(top.x, int32_t(ya), top.x, int32_t(yc));
                    else
                        AddEdges<iMode>(top.x, int32_t(yc), top.x, int32_t(ya));
                    ya = yc;
                }
                continue;
            }
            int64_t const dx = int64_t(bottom.x) - top.x;
            int64_t const dy = int64_t(bottom.y) - top.y;
            // x(yb) = top.x + floor((2 (yb - top.y) dx + dy) / (2 dy)), stepped from one row
            // boundary to the next; the first in 128 bits when clipped or very long.
            int64_t const den = 2 * dy;
            auto numerator = [&](int64_t y) { return __int128(2) * (y - top.y) * dx + dy; };
            CStepper x(numerator(yb), den, 512 * dx);
            int64_t ya = yFrom;
            int64_t xa = yFrom == top.y ? top.x : top.x + FloorDiv128(numerator(yFrom), den);
            bool const bClippedEnd = yTo != bottom.y;
            while (ya < yTo) {
                int64_t yc, xc;
                if (yb >= yTo) {
                    // The edge's end, or the clip's bottom boundary (then yb == yTo).
                    yc = yTo;
                    xc = bClippedEnd ? top.x + x.Value() : bottom.x;
                } else {
                    yc = yb;
                    xc = top.x + x.Value();
                }
                if (bDown)
                    AddEdges<iMode>(int32_t(xa), int32_t(ya), int32_t(xc), int32_t(yc));
                else
                    AddEdges<iMode>(int32_t(xc), int32_t(yc), int32_t(xa), int32_t(ya));
                ya = yc;
                xa = xc;
                yb += 256;
                // The next value only when a piece will read it.
                if (ya < yTo && (yb < yTo || bClippedEnd))
                    x.Next();
            }
        }
    });
}

template <int iMode>
inline void CAntialiasScanlineConverter::AddCell(int32_t x, int32_t y, int64_t cover, int64_t area)
{
    if (cover == 0 && area == 0)
        return;
    if constexpr (iMode == 1 || iMode == 2) {
        ++m_nDenseCells;
        // Slot 0 of a row sums the cover of every cell left of the rectangle; slot c > 0 is
        // column x0 + c - 1. Cells right of it are never read.
        if (y < m_rect.y0 || y >= m_rect.y1 || x >= m_rect.x1)
            return;
        auto* const pRow = [this] {
            if constexpr (iMode == 2)
                return m_slots32.data();
            else
                return m_slots.data();
        }() + size_t(y - m_rect.y0) * (size_t(m_rect.Width()) + 1);
        using TValue = std::remove_reference_t<decltype(pRow->cover)>;
        if (x < m_rect.x0) {
            pRow[0].cover += TValue(cover);
            return;
        }
        int32_t const c = x - m_rect.x0 + 1;
        pRow[c].cover += TValue(cover);
        pRow[c].area += TValue(area);
    } else if constexpr (iMode == 3) {
        if (!m_cells32.empty() && m_cells32.back().x == x && m_cells32.back().y == y) {
            m_cells32.back().cover += int32_t(cover);
            m_cells32.back().area += int32_t(area);
            return;
        }
        m_cells32.push_back({x, y, int32_t(cover), int32_t(area)});
    } else {
        if (!m_cells.empty() && m_cells.back().x == x && m_cells.back().y == y) {
            m_cells.back().cover += cover;
            m_cells.back().area += area;
            return;
        }
        m_cells.push_back({x, y, cover, area});
    }
}

template <int iMode>
inline void CAntialiasScanlineConverter::AddEdges(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    int64_t const dy = int64_t(y2) - y1;
    if (dy == 0)
        return;
    int32_t const ey = dy > 0 ? y1 >> 8 : (y1 - 1) >> 8;
    if (ey < m_clip.y0 || ey >= m_clip.y1)
        return;
    bool const bLeft = x2 < x1;
    int64_t ex1 = x1 >> 8, fx1 = x1 & 255;
    if (bLeft && fx1 == 0) {
        --ex1;
        fx1 = 256;
    }
    int64_t const ex2 = x2 >> 8, fx2 = x2 & 255;
    if (ex1 != ex2) {
        AddSpan<iMode>(x1, y1, x2, y2, ey, ex1, fx1, ex2, fx2);
        return;
    }
    // Cells left of the clip only add their cover to the row's sum, so they fold into one
    // cell at x0 - 1. Cells right of it are never read but end the span before them: they
    // fold into one cell at x1.
    if (ex1 < m_clip.x0)
        AddCell<iMode>(int32_t(int64_t(m_clip.x0) - 1), ey, dy, 0);
    else if (ex1 < m_clip.x1)
        AddCell<iMode>(int32_t(ex1), ey, dy, (fx1 + fx2) * dy);
    else
        AddCell<iMode>(m_clip.x1, ey, dy, 0);
}

template <int iMode>
void CAntialiasScanlineConverter::AddSpan(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t ey, int64_t ex1,
                                          int64_t fx1, int64_t ex2, int64_t fx2)
{
    int64_t const dy = int64_t(y2) - y1;
    bool const bLeft = x2 < x1;
    int64_t const cx0 = m_clip.x0, cx1 = m_clip.x1;
    int64_t const ddx = int64_t(x2) - x1;
    // The y where the piece crosses the vertical boundary xb, rounded half up.
    auto cutY = [&](int64_t xb) { return y1 + RoundDiv((xb - x1) * dy, ddx); };
    int64_t const first = bLeft ? 0 : 256;
    auto area = [&](int64_t c, int64_t d) {
        if (c == ex1)
            return (fx1 + first) * d;
        if (c == ex2)
            return (fx2 + 256 - first) * d;
        return 256 * d;
    };
    if (!bLeft) {
        // Cells ex1 .. ex2; cell c runs from boundary 256 c to 256 (c + 1).
        if (ex1 < cx0) {
            int64_t const yEnd = ex2 < cx0 ? y2 : cutY(cx0 * 256);
            AddCell<iMode>(int32_t(cx0 - 1), ey, yEnd - y1, 0);
        }
        int64_t const cFrom = std::max(ex1, cx0), cTo = std::min(ex2, cx1 - 1);
        if (cFrom <= cTo) {
            int64_t y = cFrom == ex1 ? y1 : cutY(cFrom * 256);
            if (cFrom == ex2) {
                AddCell<iMode>(int32_t(cFrom), ey, y2 - y, area(cFrom, y2 - y));
            } else {
                // cutY of the boundaries 256 (c + 1), stepped; the step only past the second.
                CStepper cut(2 * ((cFrom + 1) * 256 - x1) * dy + ddx, 2 * ddx, 512 * dy);
                for (int64_t c = cFrom;; ++c) {
                    int64_t const yNext = c == ex2 ? y2 : y1 + cut.Value();
                    AddCell<iMode>(int32_t(c), ey, yNext - y, area(c, yNext - y));
                    y = yNext;
                    if (c == cTo)
                        break;
                    if (c + 1 != ex2)
                        cut.Next();
                }
            }
        }
        if (ex2 >= cx1) {
            int64_t const yStart = ex1 >= cx1 ? y1 : cutY(cx1 * 256);
            AddCell<iMode>(int32_t(cx1), ey, y2 - yStart, 0);
        }
    } else {
        // Cells ex1 down to ex2; cell c runs from boundary 256 (c + 1) to 256 c.
        if (ex1 >= cx1) {
            int64_t const yEnd = ex2 >= cx1 ? y2 : cutY(cx1 * 256);
            AddCell<iMode>(int32_t(cx1), ey, yEnd - y1, 0);
        }
        int64_t const cFrom = std::min(ex1, cx1 - 1), cTo = std::max(ex2, cx0);
        if (cFrom >= cTo) {
            int64_t y = cFrom == ex1 ? y1 : cutY((cFrom + 1) * 256);
            if (cFrom == ex2) {
                AddCell<iMode>(int32_t(cFrom), ey, y2 - y, area(cFrom, y2 - y));
            } else {
                // cutY of the boundaries 256 c, stepped leftward.
                CStepper cut(2 * (x1 - cFrom * 256) * dy - ddx, -2 * ddx, 512 * dy);
                for (int64_t c = cFrom;; --c) {
                    int64_t const yNext = c == ex2 ? y2 : y1 + cut.Value();
                    AddCell<iMode>(int32_t(c), ey, yNext - y, area(c, yNext - y));
                    y = yNext;
                    if (c == cTo)
                        break;
                    if (c - 1 != ex2)
                        cut.Next();
                }
            }
        }
        if (ex2 < cx0) {
            int64_t const yStart = ex1 < cx0 ? y1 : cutY(cx0 * 256);
            AddCell<iMode>(int32_t(cx0 - 1), ey, y2 - yStart, 0);
        }
    }
}

void CAntialiasScanlineConverter::SortEdges()
{
    SortByRowThenColumn(m_cells, m_scratch, m_rowCounts);
}

namespace {

// Coverage (256 a full pixel) to a byte under the fill rule.
template <bool bEvenOdd>
inline unsigned char AlphaOf(int64_t v) noexcept
{
    int64_t a = v < 0 ? -v : v;
    if constexpr (bEvenOdd) {
        a &= 511;
        if (a > 256)
            a = 512 - a;
    }
    return static_cast<unsigned char>(std::min<int64_t>(a, 255));
}

// Whether a pixel's cover steps from less than one layer (a pixel's height, 256) on one
// side to more on the other: layers beside a part they do not cover, where the sums of its
// pixel can be wrong.
inline bool Steps(int64_t before, int64_t after) noexcept
{
    int64_t const a = before < 0 ? -before : before, b = after < 0 ? -after : after;
    return std::min(a, b) < 256 && std::max(a, b) > 256;
}

inline unsigned char Alpha(int64_t v, bool bEvenOdd) noexcept
{
    return bEvenOdd ? AlphaOf<true>(v) : AlphaOf<false>(v);
}

} // namespace

template <class TCell>
void CAntialiasScanlineConverter::CreateRegion(std::vector<TCell> const& cells, CRegion& region)
{
    region.Allocate(m_rect, eRegionMask, 0);
    unsigned char* const pMask = region.GetMask();
    int64_t const width = m_rect.Width();
    bool const bEvenOdd = m_iFillRule == ePDFFillEvenOdd;
    size_t i = 0;
    size_t const n = cells.size();
    while (i < n && cells[i].y < m_rect.y0)
        ++i;
    bool const bLayers = !m_layeredRows.empty();
    while (i < n && cells[i].y < m_rect.y1) {
        int32_t const y = cells[i].y;
        unsigned char* const pRow = pMask + size_t(y - m_rect.y0) * size_t(width);
        int64_t acc = 0;
        bool bLayered = false;
        while (i < n && cells[i].y == y) {
            int32_t const x = cells[i].x;
            int64_t cover = 0, area = 0;
            for (; i < n && cells[i].y == y && cells[i].x == x; ++i) {
                cover += cells[i].cover;
                area += cells[i].area;
            }
            if (x >= m_rect.x1) {
                while (i < n && cells[i].y == y)
                    ++i;
                break;
            }
            bLayered = bLayered || Steps(acc, acc + cover);
            acc += cover;
            int64_t xe = x;
            if (x < m_rect.x0)
                xe = int64_t(m_rect.x0) - 1;
            else
                pRow[x - m_rect.x0] = Alpha((acc * 512 - area) >> 9, bEvenOdd);
            if (i < n && cells[i].y == y) {
                int64_t const xEnd = std::min<int64_t>(cells[i].x, m_rect.x1);
                unsigned char const a = Alpha(acc, bEvenOdd);
                if (a != 0 && xEnd > xe + 1)
                    std::memset(pRow + (xe + 1 - m_rect.x0), a, size_t(xEnd - xe - 1));
            }
        }
        if (bLayers && bLayered)
            m_layeredRows[size_t(y - m_rect.y0)] = 1;
    }
}

void CAntialiasScanlineConverter::CreateRegionDense(CRegion& region)
{
    region.Allocate(m_rect, eRegionMask, 0);
    unsigned char* const pMask = region.GetMask();
    bool const bEvenOdd = m_iFillRule == ePDFFillEvenOdd;
    auto emit = [&](auto const* pSlots) {
        if (!m_layeredRows.empty())
            bEvenOdd ? EmitDense<true, true>(pSlots, pMask) : EmitDense<false, true>(pSlots, pMask);
        else
            bEvenOdd ? EmitDense<true, false>(pSlots, pMask) : EmitDense<false, false>(pSlots, pMask);
    };
    if (m_iDense == 2)
        emit(m_slots32.data());
    else
        emit(m_slots.data());
}

template <bool bEvenOdd, bool bLayers, class TSlot>
void CAntialiasScanlineConverter::EmitDense(TSlot const* pSlots, unsigned char* pMask)
{
    int32_t const width = int32_t(m_rect.Width());
    int32_t const height = int32_t(m_rect.Height());
    size_t const stride = size_t(width) + 1;
    // Every pixel of every row: the covers of a row's closed polygons add up to 0, so past
    // its last cell (unless one lies right of the rectangle) the row stays 0 as allocated.
    for (int32_t row = 0; row < height; ++row) {
        TSlot const* const pRow = pSlots + size_t(row) * stride;
        unsigned char* const pOut = pMask + size_t(row) * size_t(width);
        int64_t acc = pRow[0].cover;
        bool bLayered = false;
        // A pixel without a cell has area 0, so the cell formula gives the span's alpha(acc).
        for (int32_t c = 1; c <= width; ++c) {
            if constexpr (bLayers)
                bLayered = bLayered || Steps(acc, acc + int64_t(pRow[c].cover));
            acc += pRow[c].cover;
            pOut[c - 1] = AlphaOf<bEvenOdd>((acc * 512 - int64_t(pRow[c].area)) >> 9);
        }
        if (bLayers && bLayered)
            m_layeredRows[size_t(row)] = 1;
    }
}

// ---------------------------------------------------------------------------------------
// Overlaps

namespace {

// Sample lines per pixel row, at heights 8, 24, ... 248 (1/256 pixel) within it; the
// search for overlaps looks at the middle one (136), which every overlap a pixel or more
// high crosses, and takes the rows above and below with the row it finds.
constexpr int kLines = 16;
constexpr int kSearchLine = 8;

// Whether no horizontal line can cross the outline more than twice: a single polygon that
// goes down once and up once. Most strokes of single segments and arcs are.
bool Monotone(CPolygons const& polygons)
{
    int nPolygons = 0, nTurns = 0;
    ForEachPolygon(polygons, [&](CPointI const* p, size_t n) {
        ++nPolygons;
        int last = 0, first = 0;
        for (size_t k = 1; k < n; ++k) {
            int const d = p[k].y > p[k - 1].y ? 1 : p[k].y < p[k - 1].y ? -1 : 0;
            if (d == 0)
                continue;
            if (first == 0)
                first = d;
            else if (d != last)
                ++nTurns;
            last = d;
        }
        // Back to the first direction when the walk closes.
        if (first != 0 && last != first)
            ++nTurns;
    });
    return nPolygons <= 1 && nTurns <= 2;
}

// The crossings of the outline with the sample lines of the rows take(row) accepts (every
// line of a row, or the middle one only), bucketed by line and sorted along each. lines
// gets the offset of each line's crossings (indexed by the row's place among the rows
// taken times 16 plus the line, compact[row], or by row for the middle lines), one more
// entry than there are lines.
template <class TCrossing, class FTake>
void Crossings(CPolygons const& polygons, CRectI const& rect, bool bAllLines, FTake take, std::vector<TCrossing>& out,
               std::vector<size_t>& lines, std::vector<size_t>& next, std::vector<int32_t> const& compact = {},
               int64_t nTaken = 0)
{
    int64_t const base = int64_t(rect.y0) * 256 + kLines / 2;
    int64_t const nRows = rect.Height();
    int64_t const nLines = nRows * kLines;
    int64_t const xMin = int64_t(rect.x0) * 256 - 1, xMax = int64_t(rect.x1) * 256;
    auto slot = [bAllLines, &compact](int64_t line) {
        return bAllLines ? size_t(compact[size_t(line / kLines)]) * kLines + size_t(line % kLines)
                         : size_t(line / kLines);
    };
    lines.assign(size_t(bAllLines ? nTaken * kLines : nRows) + 1, 0);
    // Calls f(line, edge a, edge b) for every line the edge crosses that is taken.
    auto walk = [&](auto f) {
        ForEachPolygon(polygons, [&](CPointI const* p, size_t n) {
            for (size_t k = 1; k < n; ++k) {
                CPointI const a = p[k - 1], b = p[k];
                if (a.y == b.y)
                    continue;
                int64_t const top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
                // The lines at base + 16 L within [top, bottom).
                int64_t const first = std::max<int64_t>(0, FloorDiv(top - base + 15, 16));
                int64_t const last = std::min<int64_t>(nLines - 1, FloorDiv(bottom - base - 1, 16));
                for (int64_t row = first / kLines; row <= last / kLines; ++row) {
                    if (!take(row))
                        continue;
                    int64_t const from = bAllLines ? std::max(first, row * kLines) : row * kLines + kSearchLine;
                    int64_t const to = bAllLines ? std::min(last, row * kLines + kLines - 1) : from;
                    for (int64_t line = std::max(from, first); line <= std::min(to, last); ++line)
                        f(line, a, b);
                }
            }
        });
    };
    walk([&](int64_t line, CPointI, CPointI) { ++lines[slot(line) + 1]; });
    for (size_t l = 1; l < lines.size(); ++l)
        lines[l] += lines[l - 1];
    // More than 2 GiB of crossings count as out of memory: the exact sums stay.
    if (lines.back() > (size_t(1) << 27))
        throw std::bad_alloc();
    out.resize(lines.back());
    next.assign(lines.begin(), lines.end() - 1);
    walk([&](int64_t line, CPointI a, CPointI b) {
        double const slope = double(int64_t(b.x) - a.x) / double(int64_t(b.y) - a.y);
        double const x = double(a.x) + (double(base + 16 * line) - double(a.y)) * slope;
        int64_t const xi = x <= double(xMin) ? xMin : x >= double(xMax) ? xMax : int64_t(std::floor(x));
        out[next[slot(line)]++] = {xi, b.y > a.y ? 1 : -1};
    });
    for (size_t l = 0; l + 1 < lines.size(); ++l)
        if (lines[l + 1] - lines[l] > 1)
            std::sort(out.begin() + std::ptrdiff_t(lines[l]), out.begin() + std::ptrdiff_t(lines[l + 1]),
                      [](TCrossing const& u, TCrossing const& v) { return u.x < v.x; });
}

} // namespace

void CAntialiasScanlineConverter::OverlapsOnce(CPolygons const& polygons, CRegion& region)
{
    bool const bEvenOdd = m_iFillRule == ePDFFillEvenOdd;
    auto inside = [bEvenOdd](int64_t w) { return bEvenOdd ? (w & 1) != 0 : w != 0; };
    CRectI const rect = m_rect;
    if (region.GetRect() != rect || (m_bSearchLines && Monotone(polygons)))
        return;
    int64_t const width = rect.Width(), height = rect.Height();
    // The scratch arrays keep their storage for the next stroke unless they grew large.
    struct CRelease {
        CAntialiasScanlineConverter& c;
        ~CRelease()
        {
            Empty(c.m_crossings);
            Empty(c.m_lines);
            Empty(c.m_next);
            Empty(c.m_overlapRows);
            Empty(c.m_covered);
            Empty(c.m_low);
            Empty(c.m_high);
            Empty(c.m_layered);
            Empty(c.m_candidates);
            Empty(c.m_edgeSpans);
            Empty(c.m_compact);
            Empty(c.m_layeredRows);
        }
    } const release{*this};
    try {
        std::vector<CCrossing>& crossings = m_crossings;
        std::vector<size_t>& lines = m_lines;
        // The rows whose middle line, or a neighbour's, has a winding of 2 or more.
        std::vector<unsigned char>& rows = m_overlapRows;
        rows.assign(static_cast<size_t>(height), 0);
        bool bAny = false;
        auto take = [&](int64_t row) {
            // The layers may reach into the rows above and below past their middles.
            for (int64_t r = std::max<int64_t>(0, row - 1); r <= std::min(height - 1, row + 1); ++r)
                rows[size_t(r)] = 1;
            bAny = true;
        };
        if (!m_bSearchLines) {
            for (int64_t row = 0; row < height && size_t(row) < m_layeredRows.size(); ++row)
                if (m_layeredRows[size_t(row)])
                    take(row);
        } else {
            Crossings(
                polygons, rect, false, [](int64_t) { return true; }, crossings, lines, m_next);
        }
        for (int64_t row = 0; m_bSearchLines && row < height; ++row) {
            int64_t w = 0;
            for (size_t i = lines[size_t(row)]; i < lines[size_t(row) + 1]; ++i) {
                w += crossings[i].direction;
                if (w >= 2 || w <= -2) {
                    take(row);
                    break;
                }
            }
        }
        if (!bAny)
            return;
        // The rows to redo numbered among themselves: the lines' offsets for those only.
        std::vector<int32_t>& compact = m_compact;
        compact.assign(static_cast<size_t>(height), -1);
        int32_t nTaken = 0;
        for (int64_t row = 0; row < height; ++row)
            if (rows[size_t(row)])
                compact[size_t(row)] = nTaken++;
        Crossings(
            polygons, rect, true, [&rows](int64_t row) { return rows[size_t(row)] != 0; }, crossings, lines, m_next,
            compact, nTaken);
        if (m_bSearchLines) {
            // Strokes: each pixel a layered span touches on a sample line gets the
            // covered length.
            // Zero between rows: each row clears what it used.
            std::vector<int32_t>& covered = m_covered;
            std::vector<unsigned char>& layered = m_layered;
            covered.assign(static_cast<size_t>(width), 0);
            layered.assign(static_cast<size_t>(width), 0);
            int64_t const xLeft = int64_t(rect.x0) * 256, xRight = int64_t(rect.x1) * 256;
            // The covered length of [xa, xb) added to its pixels.
            auto add = [&](int64_t xa, int64_t xb) {
                xa = std::max(xa, xLeft) - xLeft;
                xb = std::min(xb, xRight) - xLeft;
                if (xa >= xb)
                    return;
                int64_t const pa = xa >> 8, pb = (xb - 1) >> 8;
                if (pa == pb) {
                    covered[size_t(pa)] += int32_t(xb - xa);
                    return;
                }
                covered[size_t(pa)] += int32_t(256 - (xa & 255));
                for (int64_t px = pa + 1; px < pb; ++px)
                    covered[size_t(px)] += 256;
                covered[size_t(pb)] += int32_t(xb - pb * 256);
            };
            auto mark = [&](int64_t xa, int64_t xb) {
                xa = std::max(xa, xLeft) - xLeft;
                xb = std::min(xb, xRight) - xLeft;
                for (int64_t px = xa >> 8; xa < xb && px <= (xb - 1) >> 8; ++px)
                    layered[size_t(px)] = 1;
            };
            unsigned char* const pMask = region.GetMask();
            for (int64_t row = 0; row < height; ++row) {
                if (!rows[size_t(row)])
                    continue;
                int64_t xFrom = xRight, xTo = xLeft; // the extent of the row's crossings
                int64_t const firstLine = int64_t(compact[size_t(row)]) * kLines;
                for (int64_t line = firstLine; line < firstLine + kLines; ++line) {
                    size_t const i0 = lines[size_t(line)], i1 = lines[size_t(line) + 1];
                    if (i0 == i1)
                        continue;
                    xFrom = std::min(xFrom, crossings[i0].x);
                    xTo = std::max(xTo, crossings[i1 - 1].x);
                    int64_t w = 0;
                    for (size_t i = i0; i + 1 < i1; ++i) {
                        w += crossings[i].direction;
                        int64_t const xa = crossings[i].x, xb = crossings[i + 1].x;
                        if (inside(w))
                            add(xa, xb);
                        if (w >= 2 || w <= -2)
                            mark(xa, xb);
                    }
                }
                int64_t const pFrom = std::max<int64_t>(0, (xFrom - xLeft) >> 8);
                int64_t const pTo = std::min<int64_t>(width, ((xTo - xLeft) >> 8) + 1);
                unsigned char* const pRow = pMask + size_t(row) * size_t(width);
                for (int64_t px = pFrom; px < pTo; ++px) {
                    if (layered[size_t(px)])
                        pRow[px] = static_cast<unsigned char>(
                            std::min<int32_t>(255, (covered[size_t(px)] + kLines / 2) / kLines));
                    covered[size_t(px)] = 0;
                    layered[size_t(px)] = 0;
                }
            }
            return;
        }
        // Only a pixel an edge passes through can hold more than one winding; in every
        // other the sums are exact. The pixels each edge passes through in the rows to
        // redo, as ranges by row.
        std::vector<CSpan>& spans = m_edgeSpans;
        spans.clear();
        int64_t const xLeft = int64_t(rect.x0) * 256, xRight = int64_t(rect.x1) * 256;
        ForEachPolygon(polygons, [&](CPointI const* p, size_t n) {
            for (size_t k = 1; k < n; ++k) {
                CPointI const a = p[k - 1], b = p[k];
                int64_t const top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
                int64_t const r0 = std::max<int64_t>(0, FloorDiv(top, 256) - rect.y0);
                int64_t const r1 = std::min<int64_t>(height - 1, FloorDiv(bottom, 256) - rect.y0);
                for (int64_t row = r0; row <= r1; ++row) {
                    if (!rows[size_t(row)])
                        continue;
                    int64_t const y0 = std::max(top, (rect.y0 + row) * 256);
                    int64_t const y1 = std::min(bottom, (rect.y0 + row + 1) * 256);
                    double xa = a.x, xb = b.x;
                    if (a.y != b.y) {
                        double const slope = double(int64_t(b.x) - a.x) / double(int64_t(b.y) - a.y);
                        xa = double(a.x) + double(y0 - a.y) * slope;
                        xb = double(a.x) + double(y1 - a.y) * slope;
                    }
                    double const lo = std::min(xa, xb), hi = std::max(xa, xb);
                    if (hi < double(xLeft) || lo >= double(xRight))
                        continue;
                    int64_t const p0 = std::max<int64_t>(0, int64_t(std::floor(std::max(lo, double(xLeft)))) / 256 - rect.x0);
                    int64_t const p1 =
                        std::min<int64_t>(width - 1, int64_t(std::floor(std::min(hi, double(xRight - 1)))) / 256 - rect.x0);
                    if (p0 <= p1)
                        spans.push_back({int32_t(row), int32_t(p0), int32_t(p1)});
                }
            }
        });
        std::sort(spans.begin(), spans.end(), [](CSpan const& u, CSpan const& v) { return u.row < v.row; });
        // Zero between rows: each row clears what it used.
        std::vector<int32_t>& covered = m_covered;
        std::vector<int32_t>& low = m_low;
        std::vector<int32_t>& high = m_high;
        std::vector<unsigned char>& edged = m_layered;
        std::vector<int32_t>& candidates = m_candidates;
        edged.assign(static_cast<size_t>(width), 0);
        covered.assign(static_cast<size_t>(width), 0);
        low.assign(static_cast<size_t>(width), INT32_MAX);
        high.assign(static_cast<size_t>(width), INT32_MIN);
        // The sums are wrong only where a pixel holds windings two or more apart (even-odd)
        // or a layered winding beside none or an opposed one (non-zero); elsewhere they are
        // exact, and kept.
        auto wrong = [bEvenOdd](int32_t lo, int32_t hi) {
            return bEvenOdd ? hi - lo >= 2 : (hi >= 2 || lo <= -2) && lo <= 0 && hi >= 0;
        };
        unsigned char* const pMask = region.GetMask();
        size_t s = 0;
        for (int64_t row = 0; row < height; ++row) {
            if (!rows[size_t(row)])
                continue;
            candidates.clear();
            for (; s < spans.size() && spans[s].row < row; ++s) {
            }
            for (; s < spans.size() && spans[s].row == row; ++s)
                for (int32_t px = spans[s].p0; px <= spans[s].p1; ++px)
                    if (!edged[size_t(px)]) {
                        edged[size_t(px)] = 1;
                        candidates.push_back(px);
                    }
            if (candidates.empty())
                continue;
            std::sort(candidates.begin(), candidates.end());
            size_t const nCandidates = candidates.size();
            // Along each line, its spans and the candidates together: each candidate's
            // covered length and its lowest and highest winding.
            int64_t const firstLine = int64_t(compact[size_t(row)]) * kLines;
            for (int64_t line = firstLine; line < firstLine + kLines; ++line) {
                size_t const i0 = lines[size_t(line)], i1 = lines[size_t(line) + 1];
                size_t k = 0;
                auto seen = [&](int64_t xa, int64_t xb, int32_t w) {
                    xa = std::max(xa, xLeft) - xLeft;
                    xb = std::min(xb, xRight) - xLeft;
                    if (xa >= xb)
                        return;
                    int64_t const pa = xa >> 8, pb = (xb - 1) >> 8;
                    while (k < nCandidates && candidates[k] < pa)
                        ++k;
                    bool const bInside = inside(w);
                    for (size_t j = k; j < nCandidates && candidates[j] <= pb; ++j) {
                        size_t const px = size_t(candidates[j]);
                        low[px] = std::min(low[px], w);
                        high[px] = std::max(high[px], w);
                        if (bInside)
                            covered[px] += int32_t(std::min<int64_t>(xb, int64_t(px + 1) * 256) -
                                                   std::max<int64_t>(xa, int64_t(px) * 256));
                    }
                };
                seen(xLeft, i0 < i1 ? crossings[i0].x : xRight, 0);
                int32_t w = 0;
                for (size_t i = i0; i < i1; ++i) {
                    w += crossings[i].direction;
                    seen(crossings[i].x, i + 1 < i1 ? crossings[i + 1].x : xRight, w);
                }
            }
            unsigned char* const pRow = pMask + size_t(row) * size_t(width);
            for (int32_t px : candidates) {
                if (wrong(low[size_t(px)], high[size_t(px)]))
                    pRow[px] = static_cast<unsigned char>(
                        std::min<int32_t>(255, (covered[size_t(px)] + kLines / 2) / kLines));
                covered[size_t(px)] = 0;
                low[size_t(px)] = INT32_MAX;
                high[size_t(px)] = INT32_MIN;
                edged[size_t(px)] = 0;
            }
        }
    } catch (std::bad_alloc const&) {
        // The exact sums stay.
    }
}

} // namespace RENDOC
