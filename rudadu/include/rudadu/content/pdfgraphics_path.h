// Paths held as points with one kind byte each, and the base of the resources a
// CGraphics writes into its content. Content copiers collect path operators in a CPath,
// replay it into a CContentGenerator and ask it for its bounding box; this header is all
// they need of the graphics resources. A path is a plain value with two heap arrays.
// One thread.
#pragma once

#include <rudadu/document/pdfvaluetypes.h>

#include <cstdint>
#include <string>

namespace PDF {

class CContentGenerator;
class CGraphics;

class CGraphicsResource {
public:
    CGraphicsResource() noexcept = default;
    CGraphicsResource(CGraphicsResource const&) noexcept = default;
    CGraphicsResource& operator=(CGraphicsResource const&) noexcept = default;
    virtual ~CGraphicsResource();
    // Writes the resource into the graphics' content; the flag is the class's own (stroke
    // or fill for paints and transparency; absorbing the final close for paths).
    virtual void Generate(CGraphics* pGraphics, bool bFlag) = 0;
};

// A path as points with one kind byte each. Kind: low six bits the segment (0 move,
// 1 line, 2 curve: three consecutive points, both control points and the end point);
// 0x40 marks the four points of a rectangle (0x40 then 0x41 three times); 0x80 closes
// the subpath after the point. A rectangle is 0x40, 0x41, 0x41, 0xC1.
class CPath : public CGraphicsResource {
public:
    enum : uint8_t {
        eMove = 0,
        eLine = 1,
        eCurve = 2,
        eSegmentMask = 0x3F,
        eRectangle = 0x40,
        eClose = 0x80,
    };
    // The most points a path holds; appends beyond it are dropped.
    static constexpr int32_t c_nMaxPoints = 1 << 24;
    // Control-point distance of a quarter circle of radius 1, and half of it for the
    // box-relative ellipse.
    static constexpr double c_dCircleK = 0.5522847498307935;
    static constexpr double c_dEllipseK = 0.2761423749153967;
    // The largest angle span an arc is drawn over (16 full turns); longer spans are cut.
    static constexpr double c_dMaxArcSpan = 32 * 3.141592653589793;

    CPath() noexcept = default;
    // Room for n points (no arrays for n of 0 or less).
    explicit CPath(int32_t n);
    CPath(CPath const& other);
    CPath& operator=(CPath const& other);
    ~CPath() override;

    // Resizes to the capacity a request for n points gets (32 below 32; from 32 to
    // 2047 the smallest power of two from 64 up holding n; from 2048, n + 4096 rounded
    // down to a multiple of 4096), keeping the contents. n of 0 or less frees both
    // arrays. False when the memory cannot be had (the path is unchanged).
    bool Allocate(int32_t n);

    void MoveTo(double x, double y);
    // On an empty path first a move to (x, y); after a closed subpath first a move to
    // that subpath's start.
    void LineTo(double x, double y);
    // On an empty path first a move to (x1, y1); after a closed subpath first a move to
    // the closed subpath's last point.
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void Rectangle(double x, double y, double dWidth, double dHeight);
    void Rectangle(RUV::CRect const& r);
    // A move to (cx + r, cy) and four curves counter-clockwise; not closed.
    void Circle(double cx, double cy, double r);
    // The ellipse inscribed in the box, starting at its left middle; not closed.
    void Ellipse(double x, double y, double dWidth, double dHeight);
    // An arc of the ellipse inscribed in the box from the start to the end angle
    // (radians, counter-clockwise, at the centre); a pie starts at the centre and is
    // closed. False, nothing appended, for a non-finite angle; the span is cut to
    // c_dMaxArcSpan.
    bool Arc(double x, double y, double dWidth, double dHeight, double dStart, double dEnd, bool bPie);
    // Sets the close bit on the last point; nothing on an empty path.
    void CloseSubpath();

    // Grows the box by every point under m, each widened by the margin that the linear
    // part of m gives (extra, extra). A box of four zeros starts empty.
    void GetBBox(CRect& box, CTransformMatrix const& m, double dExtra) const;

    bool operator==(CPath const& other) const noexcept;
    bool operator!=(CPath const& other) const noexcept { return !(*this == other); }

    // Replays the path through the writer's virtual path operations.
    virtual void Generate(CContentGenerator* pGenerator);
    // Writes the path operators into the graphics' content; with bAbsorbClose a close
    // on the last point sets m_bClosed instead of writing "h".
    void Generate(CGraphics* pGraphics, bool bAbsorbClose) override;
    // The operators Generate (CGraphics) writes, appended to the text.
    void AppendContent(std::string& sOut, bool bAbsorbClose);

    bool IsEmpty() const noexcept { return m_nLength <= 0; }
    void Reset() noexcept { m_nLength = 0; }

    CPoint* m_pPoints = nullptr;
    uint8_t* m_pKinds = nullptr;
    int32_t m_nLength = 0;
    int32_t m_nCapacity = 0;
    // 1 is even-odd, anything else nonzero winding.
    int32_t m_iFillRule = 0;
    // The last subpath's close is to be written by the painting operator.
    bool m_bClosed = false;

private:
    // Room for one more run of n points; false when it cannot be had.
    bool Reserve(int32_t n);
    void Append(double x, double y, uint8_t kind);
    // Whether the four points from i form an axis-parallel rectangle marked as one.
    bool IsRectangleAt(int32_t i) const noexcept;
};

} // namespace PDF
