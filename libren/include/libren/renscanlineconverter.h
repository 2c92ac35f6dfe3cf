// Scan conversion: a polygon set (1/256-pixel units) becomes a coverage region inside a clip
// rectangle under a fill rule. A single axis-aligned rectangle becomes a rectangle region
// without scan conversion.
#pragma once

#include <libren/renpolygons.h>
#include <libren/renregion.h>

#include <libdoc/docgraphics.h>

#include <cstdint>
#include <vector>

namespace RENDOC {

class IScanlineConverter {
public:
    virtual ~IScanlineConverter() = default;
    // Even-odd for ePDFFillEvenOdd, non-zero winding for any other value.
    virtual void SetParameters(TPDFFillRule iRule) = 0;
    // Whether a pixel the outline covers more than once over part of it (a stroke's own
    // joins, a path drawn back over itself) gets the area covered rather than the sum of the
    // layers. Converters whose pixels are whole get it anyway. bSearchLines (strokes): the
    // rows are found on sample lines, which also meet layers thinner than a pixel; else
    // (fills) from the sums, free, where the layers add up to more than a pixel's height.
    virtual void SetOverlapsOnce(bool, bool /*bSearchLines*/ = true) {}
    // Replaces region by the coverage of polygons inside clip. Out of memory gives the empty
    // region and a normal return.
    virtual void Convert(CPolygons const& polygons, CRectI const& clip, CRegion& region) = 0;
};

// Whole pixels: coverage 0 or 255, a pixel covered when the winding of the crossings at or
// left of its column is inside.
class CScanlineConverter : public IScanlineConverter {
public:
    struct CEdge {
        int32_t x;         // the pixel column where the edge crosses the top of the row
        int32_t y;         // the pixel row
        int32_t direction; // +1 going down (towards larger y), -1 going up
    };

    ~CScanlineConverter() override;
    void SetParameters(TPDFFillRule iRule) override { m_iFillRule = iRule; }
    void Convert(CPolygons const& polygons, CRectI const& clip, CRegion& region) override;

private:
    bool ProcessPolygons(CPolygons const& polygons, CRectI const& clip);
    void SortEdges();
    void CreateRegion(CRegion& region);

    TPDFFillRule m_iFillRule = ePDFFillNonZero;
    std::vector<CEdge> m_edges;
    CRectI m_rect;
};

// Exact-area anti-aliasing: every pixel gets the covered fraction of its area, 0 to 255.
class CAntialiasScanlineConverter : public IScanlineConverter {
public:
    // One pixel cell the outline touches. 64-bit sums: many pieces of a hostile outline can
    // pass through one cell.
    struct CEdge {
        int32_t x;    // pixel column
        int32_t y;    // pixel row
        int64_t cover; // signed height of the outline inside the cell (1/256 pixel, + going down)
        int64_t area;  // the sum over pieces of (fa + fb) × dy, fa and fb measured from the cell's left edge
    };

    ~CAntialiasScanlineConverter() override;
    void SetParameters(TPDFFillRule iRule) override { m_iFillRule = iRule; }
    void SetOverlapsOnce(bool bOnce, bool bSearchLines = true) override
    {
        m_bOverlapsOnce = bOnce;
        m_bSearchLines = bSearchLines;
    }
    void Convert(CPolygons const& polygons, CRectI const& clip, CRegion& region) override;

    // The number of cells the last conversion recorded (bounded by the clip: what lies left
    // of it folds into one cell per row and piece at x0 - 1, what lies right of it into one
    // at x1); summed into a small rectangle's slots, every cell of every piece counts.
    size_t GetLastCellCount() const noexcept { return m_nLastCells; }
    // The bytes the last conversion's cells took: the stored cells and the sort's second
    // buffer, or the per-pixel sums of a small rectangle.
    size_t GetLastCellBytes() const noexcept { return m_nLastCellBytes; }

private:
    bool ProcessPolygons(CPolygons const& polygons, CRectI const& clip);
    // The walk of every edge: iMode 0 and 3 store the cells (m_cells, m_cells32), 1 and 2 sum
    // them straight into the slots of m_rect (m_slots, m_slots32).
    template <int iMode>
    void Walk(CPolygons const& polygons, CRectI const& clip);
    void SortEdges();
    template <class TCell>
    void CreateRegion(std::vector<TCell> const& cells, CRegion& region);
    // One outline piece within one pixel row; AddSpan: one crossing more than one column.
    template <int iMode>
    void AddEdges(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    template <int iMode>
    void AddSpan(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t ey, int64_t ex1, int64_t fx1, int64_t ex2,
                 int64_t fx2);
    template <int iMode>
    void AddCell(int32_t x, int32_t y, int64_t cover, int64_t area);
    // CreateRegion for a small rectangle: the cells are summed into one slot per pixel of
    // it (plus one left of each row) while walking instead of being stored and sorted; the
    // same bytes.
    void CreateRegionDense(CRegion& region);
    template <bool bEvenOdd, bool bLayers, class TSlot>
    void EmitDense(TSlot const* pSlots, unsigned char* pMask);
    bool UseDense(uint64_t nCells) const noexcept;
    // The exact areas sum the layers where the outline covers a pixel more than once; in
    // the rows where sample lines find a winding of 2 or more, the pixels whose windings
    // make the sums wrong get their coverage from 16 sample lines each, measured along x
    // exactly. Out of memory keeps the sums.
    void OverlapsOnce(CPolygons const& polygons, CRegion& region);

    TPDFFillRule m_iFillRule = ePDFFillNonZero;
    bool m_bOverlapsOnce = false;
    bool m_bSearchLines = true;
    // The rows whose sums somewhere exceed one layer (a winding of 2 or more), noted by
    // the region's emitters for OverlapsOnce without sample lines.
    std::vector<unsigned char> m_layeredRows;
    // OverlapsOnce's crossings of the sample lines (bucketed by line: m_lines, m_next), its
    // rows to redo, the pixels edges pass through in them, and one row's such pixels
    // (m_layered, listed in m_candidates) with their covered lengths and lowest and
    // highest windings.
    struct CCrossing {
        int64_t x; // 1/256 pixel, clamped to just outside the rectangle
        int32_t direction;
    };
    std::vector<CCrossing> m_crossings;
    std::vector<size_t> m_lines;
    std::vector<size_t> m_next;
    std::vector<unsigned char> m_overlapRows;
    std::vector<int32_t> m_covered;
    std::vector<int32_t> m_low;
    std::vector<int32_t> m_high;
    std::vector<unsigned char> m_layered;
    std::vector<int32_t> m_candidates;
    struct CSpan {
        int32_t row, p0, p1; // the pixels p0 to p1 of the row an edge passes through
    };
    std::vector<CSpan> m_edgeSpans;
    std::vector<int32_t> m_compact; // a row's place among the rows redone, or -1
    std::vector<CEdge> m_cells;
    CRectI m_rect;
    CRectI m_clip;
    std::vector<CEdge> m_scratch;      // the sort's second buffer
    // The cells and the sort's buffer when their sums fit in 32 bits.
    struct CCell32 {
        int32_t x;
        int32_t y;
        int32_t cover;
        int32_t area;
    };
    std::vector<CCell32> m_cells32;
    std::vector<CCell32> m_scratch32;
    std::vector<uint32_t> m_rowCounts; // the sort's row starts
    struct CSlot {
        int64_t cover;
        int64_t area;
    };
    struct CSlot32 {
        int32_t cover;
        int32_t area;
    };
    std::vector<CSlot> m_slots;     // CreateRegionDense's sums, (width + 1) per row
    std::vector<CSlot32> m_slots32; // the same when they fit in 32 bits
    // Summing while walking (0: not, 1: 64-bit slots, 2: 32-bit slots), and the cells added.
    int m_iDense = 0;
    size_t m_nDenseCells = 0;
    size_t m_nLastCells = 0;
    size_t m_nLastCellBytes = 0;
};

} // namespace RENDOC
