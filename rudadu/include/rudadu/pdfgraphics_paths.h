// The resources of the graphics object model: paths, line parameters (strokes), paints
// (a colour in a colour space, or a tiling pattern), constant alpha with a blend mode
// (transparency) and form XObjects. Each writes itself into the content of a CGraphics,
// writing only what differs from the state that content already has (the top entry of
// the graphics' state stack).
//
// CPath is also used on its own: content copiers collect path operators in it, replay
// it into a CContentGenerator and ask it for its bounding box. It is a plain value with
// two heap arrays and no other dependency.
//
// None of these objects is reference-counted: a CGraphics owns those it creates, other
// owners delete theirs. One thread.
#pragma once

#include <rudadu/pdfcolor.h>
#include <rudadu/pdfobject.h>
#include <rudadu/pdfvaluetypes.h>

#include <cstdint>
#include <string>

namespace PDF {

class CContentGenerator;
class CDocument;
class CGraphics;

enum TPDFLineCap : int32_t {
    ePDFLineCapButt = 0,
    ePDFLineCapRound = 1,
    ePDFLineCapSquare = 2,
};

enum TPDFLineJoin : int32_t {
    ePDFLineJoinMiter = 0,
    ePDFLineJoinRound = 1,
    ePDFLineJoinBevel = 2,
};

// Indexes into CGraphicsState::m_szBM.
enum TPDFBlendMode : int32_t {
    ePDFBlendNormal = 0,
    ePDFBlendMultiply = 1,
    ePDFBlendScreen = 2,
    ePDFBlendOverlay = 3,
    ePDFBlendDarken = 4,
    ePDFBlendLighten = 5,
    ePDFBlendColorDodge = 6,
    ePDFBlendColorBurn = 7,
    ePDFBlendHardLight = 8,
    ePDFBlendSoftLight = 9,
    ePDFBlendDifference = 10,
    ePDFBlendExclusion = 11,
    ePDFBlendHue = 12,
    ePDFBlendSaturation = 13,
    ePDFBlendColor = 14,
    ePDFBlendLuminosity = 15,
};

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

class CStroke : public CGraphicsResource {
public:
    static constexpr int32_t c_nMaxDashes = 16;

    // Width 1, miter limit 10, phase 0, no dashes, cap and join 0.
    CStroke() noexcept;
    // At most the first 16 dash entries are kept; a negative count gives none.
    CStroke(double dWidth, TPDFLineCap iCap, TPDFLineJoin iJoin, double dMiterLimit, int32_t nDashCount,
            double const* pDashes, double dPhase) noexcept;

    // Writes the parameters that differ from the current stroke (all of them when there
    // is none) and becomes the current stroke.
    void Generate(CGraphics* pGraphics, bool bIgnored) override;

    bool SameDash(CStroke const& other) const noexcept;

    double m_aDashes[c_nMaxDashes];
    double m_dDashPhase;
    double m_dMiterLimit;
    double m_dLineWidth;
    int32_t m_nDashCount;
    TPDFLineCap m_iLineCap;
    TPDFLineJoin m_iLineJoin;
};

class CTransparency : public CGraphicsResource {
public:
    CTransparency(double dAlpha, bool bAlphaIsShape, TPDFBlendMode iBlendMode) noexcept;

    // Writes "/name gs" for the side (stroke or fill), making the graphics-state
    // dictionary the first time and re-using its name while the resources hold it.
    void Generate(CGraphics* pGraphics, bool bStroke) override;

    double m_dAlpha;
    bool m_bAlphaIsShape;
    TPDFBlendMode m_iBlendMode;
    // The resource names of the stroking and non-stroking dictionaries; empty until made.
    std::string m_sStrokeName;
    std::string m_sFillName;
};

class CPaint : public CGraphicsResource {
public:
    // No colour space, the empty colour, no transparency.
    CPaint() noexcept;
    CPaint(CColorSpace* pColorSpace, CColor const& color, CTransparency* pTransparency) noexcept;

    // Writes what differs from the current stroke or fill paint and becomes it. A paint
    // without colour space takes the device space of its component count first.
    void Generate(CGraphics* pGraphics, bool bStroke) override;
    // 0 a plain paint, 1 a tiling pattern paint.
    virtual int GetType() const { return 0; }

    CColorSpace* m_pColorSpace;
    CColor m_color;
    CTransparency* m_pTransparency;

protected:
    // The colour-space operator (none for device spaces) and the colour.
    void WriteColorSpaceAndColor(CGraphics* pGraphics, bool bStroke);
    void WriteColor(CGraphics* pGraphics, bool bStroke);
};

class CForm;

class CTilingPatternPaint : public CPaint {
public:
    // Makes the form's stream a tiling pattern (PaintType 2 for a colour with
    // components, else 1) with the steps, in a new Pattern colour space of the document.
    CTilingPatternPaint(CDocument* pDocument, CColor const& color, double dXStep, double dYStep, CForm* pForm);

    void Generate(CGraphics* pGraphics, bool bStroke) override;
    int GetType() const override { return 1; }

    CObjectPtr m_pattern;
};

// A form XObject's stream object.
class CForm : public CGraphicsResource, public CObjectPtr {
public:
    CForm() noexcept = default;
    explicit CForm(CObjectPtr const& pObject) : CObjectPtr(pObject) {}
    ~CForm() override;

    // Writes nothing: a form is painted through CGraphics::PaintForm.
    void Generate(CGraphics* pGraphics, bool bFlag) override;

    // The setters do nothing on an empty form.
    CObjectPtr GetResources() const;
    void SetResources(CObjectPtr const& pResources);
    void SetBBox(CRect const& box);
    void SetMatrix(CTransformMatrix const& matrix);
    void SetGroup(CObjectPtr const& pGroup);
    void SetOPI(CObjectPtr const& pOPI);
    // Makes the graphics' content the form's content; true.
    bool SetGraphics(CGraphics* pGraphics);
    // A new graphics drawing into the form, owned by the caller (defined with CGraphics).
    CGraphics* GetGraphics(CDocument* pDocument);
};

} // namespace PDF
