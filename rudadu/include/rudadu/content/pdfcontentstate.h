// The value record of one graphics state of PDF content: the transformation, colour
// spaces and colours, text state and text matrices, line and dash parameters, the
// device-dependent and transparency parameters of graphics-state dictionaries, and the
// per-font numbers text positioning needs. Copied by value: the content parser keeps
// the current state in one record and pushes copies for "q"; parser contexts carry the
// state their content starts from.
//
// Colour spaces and fonts are plain pointers (the document's caches own them); the
// pattern, ExtGState function and soft-mask entries are counted object handles.
#pragma once

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <cstdint>

namespace PDF {

class CColorSpace;
class CDocument;
class CFont;

class CGraphicsState {
public:
    static constexpr int c_nMaxDash = 16;
    // The markers of parameters inherited from the content that draws this content.
    static constexpr double c_dInheritedSpacing = 3.141e-10;
    static constexpr double c_dInheritedScaling = 1.0000000003141;

    explicit CGraphicsState(CDocument* pDocument = nullptr);
    CGraphicsState(CGraphicsState const& other);
    ~CGraphicsState();
    // Assignment keeps this record's document.
    CGraphicsState& operator=(CGraphicsState const& other);
    // As the copy; the source's counted handles are left empty.
    CGraphicsState& operator=(CGraphicsState&& other) noexcept;

    // Matrices to 1e-5 in the CTM; the text-object serial and the document take no part.
    bool operator==(CGraphicsState const& other) const;
    bool operator!=(CGraphicsState const& other) const { return !(*this == other); }

    // Every field back to its initial value; counted objects are released.
    void Clear();
    // Writes the unknown-value markers; with bKeepTransparency the blend mode, soft mask,
    // alphas and alpha-is-shape stay.
    void SetInherited(bool bKeepTransparency);
    void SetRenderingIntent(char const* szName);
    // True for a known name (Compatible counts as Normal); the index is 0 otherwise.
    bool SetBlendMode(char const* szName);
    // The ExtGState BM value: a name or an array walked for the first known name.
    void SetBlendMode(CObject* pValue);

    CDocument* GetDocument() const noexcept { return m_pDocument; }

    static char const* const m_szRI[4];
    static char const* const m_szBM[16];

    CTransformMatrix m_ctm;
    CColorSpace* m_pStrokeColorSpace = nullptr;
    CColorSpace* m_pFillColorSpace = nullptr;
    CColor m_strokeColor;
    CColor m_fillColor;
    CObjectPtr m_strokePattern;
    CObjectPtr m_fillPattern;
    // Positive inside BT ... ET; its magnitude counts the text objects.
    int32_t m_iTextObject = 0;
    double m_dCharSpacing = 0;
    double m_dWordSpacing = 0;
    double m_dHorizScaling = 1.0;
    // What T* adds to the line's y offset (the TL operand negated).
    double m_dLeading = 0;
    double m_dFontSize = 1.0;
    int32_t m_iRenderingMode = 0;
    double m_dRise = 0;
    bool m_bKnockout = true;
    CTransformMatrix m_textMatrix;
    CTransformMatrix m_lineMatrix;
    double m_dLineWidth = 1.0;
    int32_t m_iLineCap = 0;
    int32_t m_iLineJoin = 0;
    double m_dMiterLimit = 10.0;
    int32_t m_iDashCount = 0;
    double m_aDash[c_nMaxDash] = {};
    double m_dDashPhase = 0;
    int32_t m_iRenderingIntent = 1;
    bool m_bStrokeOverprint = false;
    bool m_bFillOverprint = false;
    int32_t m_iOverprintMode = 0;
    CFont* m_pFont = nullptr;
    CObjectPtr m_blackGeneration;
    CObjectPtr m_blackGeneration2;
    CObjectPtr m_undercolorRemoval;
    CObjectPtr m_undercolorRemoval2;
    CObjectPtr m_transfer;
    CObjectPtr m_transfer2;
    CObjectPtr m_halftone;
    double m_dFlatness = 1.0;
    double m_dSmoothness = 1.0;
    bool m_bStrokeAdjustment = false;
    int32_t m_iBlendMode = 0;
    CObjectPtr m_softMask;
    double m_dStrokeAlpha = 1.0;
    double m_dFillAlpha = 1.0;
    bool m_bAlphaIsShape = false;
    double m_dFontScale = 0.001;
    double m_dSpaceWidth = 0.2;
    double m_dLegacySpaceWidth = 0.2;
    bool m_bCIDFont = false;
    bool m_bVertical = false;
    bool m_bUncolored = false;

private:
    void CopyValues(CGraphicsState const& other) noexcept;

    CDocument* m_pDocument = nullptr;
};

} // namespace PDF
