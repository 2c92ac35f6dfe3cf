// The graphics state of PDF content as the content interpreter tracks it: colour
// rendering parameters, tolerances, fill and stroke paints, the stroke shape and the text
// state, with a bit set of the parameters set explicitly since the state was made. The
// bit set is how the rest of the layer talks about parameters: what content sets, what
// it uses without setting (the state stack), what two states differ in
// (PartialCompare), and readable text for messages (getNames).
//
// The transformation matrix and the clip are not here: the interpreter and the consumer
// of its callbacks keep them. A plain value type; it references its transfer functions,
// soft mask and patterns, and points at colour spaces and the font, which the document
// owns.
#pragma once

#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvstringutils.h>

#include <libdoc/doccolorspace.h>
#include <libdoc/docgraphics.h>

#include <cstdint>

namespace PDF {
class CColorSpace;
class CDocument;
class CFont;
} // namespace PDF

namespace PDFDOC {

// The parameters every paint callback receives.
class CColorParams {
public:
    // 0 AbsoluteColorimetric, 1 RelativeColorimetric, 2 Saturation, 3 Perceptual.
    int32_t m_iRenderingIntent = 1;
    // One per colorant; four times the same object when one function is given.
    PDF::CObjectPtr m_apTransferFunctions[4];
    int32_t m_iOverprintMode = 0;
    // 0 Normal .. 15 Luminosity.
    int32_t m_iBlendMode = 0;
    bool m_bAlphaIsShape = false;
    // A soft-mask dictionary, the name None, or empty.
    PDF::CObjectPtr m_pSoftMask;
    // Every transformation concatenated since the soft mask was set.
    RUV::CTransformMatrix m_SoftMaskMatrix;
};

// A fill or stroke paint.
class CPaint {
public:
    PDF::CColorSpace* m_pColorSpace = nullptr;
    DOC::CColor m_Color;
    // The pattern object when the colour space is Pattern.
    PDF::CObjectPtr m_pPattern;
    double m_dAlpha = 1.0;
    bool m_bOverprint = false;
};

class CTextParams {
public:
    double m_dCharacterSpacing = 0;
    double m_dWordSpacing = 0;
    // 1.0 is 100 %.
    double m_dHorizontalScaling = 1.0;
    double m_dFontSize = 0;
    PDF::CFont* m_pFont = nullptr;
    double m_dTextRise = 0;
};

class CGraphicsState {
public:
    // One bit per parameter; bit 0x10 is free.
    enum TParam : uint32_t {
        eNone = 0,
        eFlatnessTolerance = 0x00000001,
        eRenderingIntent = 0x00000002,
        eBlendMode = 0x00000004,
        eSmoothnessTolerance = 0x00000008,
        eFillColorSpace = 0x00000020,
        eFillColor = 0x00000040,
        eFillAlpha = 0x00000080,
        eFillOverprint = 0x00000100,
        eStrokeColorSpace = 0x00000200,
        eStrokeColor = 0x00000400,
        eStrokeAlpha = 0x00000800,
        eStrokeOverprint = 0x00001000,
        eLineWidth = 0x00002000,
        eLineCap = 0x00004000,
        eLineJoin = 0x00008000,
        eMiterLimit = 0x00010000,
        eDashPattern = 0x00020000,
        eStrokeAdjust = 0x00040000,
        eCharacterSpacing = 0x00080000,
        eWordSpacing = 0x00100000,
        eHorizontalScaling = 0x00200000,
        eLeading = 0x00400000,
        eFont = 0x00800000,
        eFontSize = 0x01000000,
        eTextRenderingMode = 0x02000000,
        eTextRise = 0x04000000,
        eTextKnockout = 0x08000000,
        eOverprintMode = 0x10000000,
        eAlphaIsShape = 0x20000000,
        eSoftMask = 0x40000000,
        eTransferFunction = 0x80000000,

        // The groups the stack's getters mark.
        eColorParams = 0xF0000006,
        eFillPaint = 0x000001E0,
        eStrokePaint = 0x00001E00,
        eStrokeShape = 0x0007E000,
        eTextParams = 0x05B80000,
        eAll = 0xFFFFFFFF,
    };

    // Without a document: no colour spaces, zero colours with count 0, no counted
    // objects; an assignment target.
    CGraphicsState();
    // Every parameter at its default for the document, every bit set.
    explicit CGraphicsState(PDF::CDocument* pDocument);
    CGraphicsState(CGraphicsState const& other);
    CGraphicsState& operator=(CGraphicsState const& other);
    ~CGraphicsState();

    // ORs the mask into the set bits and puts each parameter of the mask to its default.
    void Initialize(PDF::CDocument* pDocument, uint32_t mask);
    // The initial colour of the space; drops the pattern reference.
    static void GetDefaultColor(PDF::CColorSpace* pColorSpace, DOC::CColor& color, PDF::CObjectPtr& pattern);

    void SetFlatnessTolerance(double d);
    void SetSmoothnessTolerance(double d);
    // False (and 1 stored) for a null or unknown name.
    bool SetRenderingIntent(char const* szName);
    // False (and Normal stored) for a null or unknown name; Compatible counts as Normal.
    bool SetBlendMode(char const* szName);
    // A name, or an array tried element by element; no object: Normal, bit not set.
    bool SetBlendMode(PDF::CObject* pValue);
    // False for a value other than 0 or 1 (the mode is kept, the bit set all the same).
    bool SetOverprintMode(int32_t iMode);
    void SetAlphaIsShape(bool b);
    // A pointer below 4096 counts as none; the soft-mask matrix restarts at identity.
    void SetSoftMask(PDF::CObject* pSoftMask);
    void SetTransferFunctions(PDF::CObject* p0, PDF::CObject* p1, PDF::CObject* p2, PDF::CObject* p3);

    void SetFillColorSpace(PDF::CColorSpace* pColorSpace);
    // The component array for the caller to fill (count = the space's component count);
    // null without a fill colour space (the bit is set all the same).
    double* SetFillColor(PDF::CObject* pPattern);
    void SetFillAlpha(double d);
    void SetFillOverprint(bool b);
    void SetStrokeColorSpace(PDF::CColorSpace* pColorSpace);
    double* SetStrokeColor(PDF::CObject* pPattern);
    void SetStrokeAlpha(double d);
    void SetStrokeOverprint(bool b);

    void SetLineWidth(double d);
    void SetLineCap(int32_t iCap);
    void SetLineJoin(int32_t iJoin);
    void SetMiterLimit(double d);
    // Stores the phase; unless the count is all ones, resizes the array to nCount
    // (new entries 0) and answers it for the caller to fill.
    double* SetDashPattern(double dPhase, uint64_t nCount);
    void SetStrokeAdjust(bool b);

    void SetCharacterSpacing(double d);
    void SetWordSpacing(double d);
    void SetHorizontalScaling(double d);
    void SetLeading(double d);
    void SetTextRise(double d);
    void SetFont(PDF::CFont* pFont, double dSize);
    void SetTextRenderingMode(int32_t iMode);
    void SetTextKnockout(bool b);

    // Marks parameters as set without changing them.
    void Set(uint32_t bits) noexcept { m_nSet |= bits; }
    // Takes the other state's set bits and exactly the values they cover.
    void Set(CGraphicsState const& other);

    // S := m x S while a soft mask is present.
    void ModifyTransform(RUV::CTransformMatrix const& m);

    // The bits of the mask whose parameters differ (objects by identity, NaN differs).
    uint32_t PartialCompare(CGraphicsState const& other, uint32_t mask) const;

    uint32_t GetSetParams() const noexcept { return m_nSet; }

    // Fields in the order of the record.
    uint32_t m_nSet = 0;
    CColorParams m_ColorParams;
    double m_dFlatness = 0;
    double m_dSmoothness = 0;
    CPaint m_Fill;
    CPaint m_Stroke;
    DOC::CStrokeShape m_StrokeShape;
    CTextParams m_TextParams;
    bool m_bTextKnockout = false;
    double m_dLeading = 0;
    int32_t m_iTextRenderingMode = 0;
};

// Appends the name of every bit given, in emission order, to the concatenator.
void getNames(RUV::CConcatenator<char>& names, uint32_t bits);

} // namespace PDFDOC
