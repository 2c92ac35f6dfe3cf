// The resources of the graphics object model: paths, line parameters (strokes), paints
// (a colour in a colour space, or a tiling pattern), constant alpha with a blend mode
// (transparency) and form XObjects. Each writes itself into the content of a CGraphics,
// writing only what differs from the state that content already has (the top entry of
// the graphics' state stack).
//
// CPath (pdfgraphics_path.h, which code using only paths includes) is also used on its
// own: content copiers collect path operators in it, replay it into a CContentGenerator
// and ask it for its bounding box.
//
// None of these objects is reference-counted: a CGraphics owns those it creates, other
// owners delete theirs. One thread.
#pragma once

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfgraphics_path.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <cstdint>
#include <string>

namespace PDF {

class CDocument;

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
