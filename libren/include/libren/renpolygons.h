// Integer pixel rectangles, device points in 1/256-pixel units, and the sets of closed
// polygons that every fill, stroke, clip and glyph outline reaches scan conversion as.
#pragma once

#include <duzuru/core/ruvgraphics.h>

#include <cstdint>
#include <vector>

namespace RENDOC {

class IVertexSource;

// Whole pixels: x0, y0 inside, x1, y1 the first column and row after (exclusive). Empty
// when x0 >= x1 or y0 >= y1. Inside a polygon set the same type carries 1/256-pixel units.
class CRectI {
public:
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;

    constexpr CRectI() noexcept = default;
    // Each pair is ordered (smaller first).
    CRectI(int32_t iX0, int32_t iY0, int32_t iX1, int32_t iY1) noexcept;
    // Left, bottom, right and top rounded down to whole pixels, then ordered: 0.5 to 10.5
    // gives columns 0 to 9. Values beyond the 32-bit range are clamped to it (NaN gives 0).
    explicit CRectI(RUV::CRect const& rect) noexcept;

    // this := a ∩ b, not ordered: an empty intersection shows x0 >= x1 or y0 >= y1.
    CRectI& Intersect(CRectI const& a, CRectI const& b) noexcept;

    bool IsEmpty() const noexcept { return x0 >= x1 || y0 >= y1; }
    // 64 bits: the extremes of two 32-bit coordinates do not fit in 32.
    int64_t Width() const noexcept { return int64_t(x1) - x0; }
    int64_t Height() const noexcept { return int64_t(y1) - y0; }

    constexpr bool operator==(CRectI const& o) const noexcept
    {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
    }
};

// A device point in fixed point, 256 units per pixel: the pixel is the value shifted right
// by 8 (rounding toward minus infinity), the fraction its low 8 bits.
class CPointI {
public:
    int32_t x = 0;
    int32_t y = 0;

    constexpr bool operator==(CPointI const& o) const noexcept { return x == o.x && y == o.y; }
};

// The largest vertex coordinate in pixels; device points are clamped to ±c_maxPixel.
constexpr double c_maxPixel = 8388607.0;

// A device vertex (pixels) in 1/256-pixel units: clamped to ±c_maxPixel pixels, scaled and
// rounded down. NaN gives 0.
int32_t ToUnits(double dPixels) noexcept;

// Closed polygons of CPointI: counts holds the number of points of each polygon, points
// all of them one polygon after the other. Every polygon's last point equals its first.
// Polygons need not be simple, convex or consistently oriented: the fill rule decides.
class CPolygons {
public:
    // bRectangle false: never answered as a rectangle, and Fit changes nothing.
    explicit CPolygons(bool bRectangle = true) noexcept : m_bRectangle(bRectangle) {}
    ~CPolygons();
    CPolygons(CPolygons const&) = default;
    CPolygons& operator=(CPolygons const&) = default;

    // Appends the polygons the source yields: every subpath becomes one closed polygon, a
    // lone move-to adds nothing. Only move-tos and line-tos are read (the chain delivers
    // flattened paths); curve points are skipped.
    CPolygons& operator=(IVertexSource& source);

    // One of the single-rectangle shapes: a horizontal or vertical 3-point hairline, or a
    // 5-point polygon with alternating horizontal and vertical edges.
    bool IsRectangle() const noexcept;
    // The pixel rectangle of a single-rectangle shape, rounded outward (a hairline is at
    // least one pixel thick); false, and out unchanged, otherwise.
    bool GetRectangle(CRectI& out) const noexcept;
    // The first polygon's rectangle in units, judged by its point count only (3 or 5;
    // other counts keep out); out's pairs are ordered in every case.
    void PolygonToRect(CRectI& out) const noexcept;
    // One 5-point polygon around r, in whatever units r has.
    void RectToPolygon(CRectI const& r);
    // Without bAdjust (clips), snaps a single-rectangle shape outward to the pixel grid, or
    // widens a slanted hairline by half a pixel. With bAdjust (fills and strokes) it changes
    // nothing: their coverage is the exact area they cover.
    void Fit(bool bAdjust);

    void Clear() noexcept;
    bool IsEmpty() const noexcept { return m_counts.empty(); }
    bool GetRectangleFlag() const noexcept { return m_bRectangle; }
    std::vector<int32_t> const& GetCounts() const noexcept { return m_counts; }
    std::vector<CPointI> const& GetPoints() const noexcept { return m_points; }

private:
    friend class CPolygonWriter;

    bool SingleShape() const noexcept;

    std::vector<int32_t> m_counts;
    std::vector<CPointI> m_points;
    bool m_bRectangle;
};

// Appends move-to and line-to steps to a polygon set, closing each polygon; it does not own
// the set. States: 0 nothing open, 1 a start point pending, 2 a polygon open.
class CPolygonWriter {
public:
    explicit CPolygonWriter(CPolygons& target) noexcept : m_target(target) {}

    // Closes an open polygon; p becomes the pending start. Writes no point by itself.
    void MoveTo(CPointI const& p);
    // From state 0 the polygon starts at the last point written (or (0, 0) in an empty
    // set); the first line-to writes the start and p even when they are equal.
    void LineTo(CPointI const& p);
    void Close();

    int GetState() const noexcept { return m_iState; }

private:
    CPolygons& m_target;
    CPointI m_start;
    int m_iState = 0;
};

} // namespace RENDOC
