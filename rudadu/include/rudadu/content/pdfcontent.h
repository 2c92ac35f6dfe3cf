// Reading PDF content streams (pages, forms, patterns, Type 3 glyph procedures): the
// content parser reads tokens, collects operands on a flat stack and calls one virtual
// callback per operator after checking where the operator may stand and what operands
// it has. The base callbacks track the graphics state, text position and the
// optional-content visibility of marked content; a reader derives, overrides the
// callbacks it needs and calls the base first when it wants the tracked state.
//
// Every malformed construct is reported through the parser's error context as a
// PDF::CError of the 0x8041xxxx group, and parsing goes on; only an unknown word outside
// a compatibility section, a bad character and an operand-stack overflow end a parse.
// Hostile nesting is bounded: saves, marked content and forms have depth caps.
#pragma once

#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/syntax/pdfparser.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace RUV {
template <class T>
class IBasicStream;
}

namespace PDF {

class CDocument;
class CParserContext;

// One operand: its token kind, and by kind a Boolean, number, string or name. A closing
// "]" or ">>" carries in m_iValue the number of stack entries of its whole group.
class CContentOperand {
public:
    CContentOperand() = default;
    explicit CContentOperand(double d) : m_iKind(CScanner::eTokenReal), m_iValue(static_cast<int64_t>(d)), m_dValue(d) {}
    CContentOperand(CContentOperand const& other) = default;
    CContentOperand(CContentOperand&& other) noexcept = default;
    CContentOperand& operator=(CContentOperand const& other);
    CContentOperand& operator=(CContentOperand&& other) noexcept;
    // Empties the string of a string operand and the name of a name operand.
    void Clear();

    int32_t m_iKind = CScanner::eTokenInvalid;
    bool m_bValue = false;
    int64_t m_iValue = 0;
    double m_dValue = 0;
    CString m_String;
    CName m_Name;
};

// The resources and initial graphics state of a stream being parsed.
class CParserContext {
public:
    CParserContext(CDocument* pDocument, CObjectPtr const& pResources);
    virtual ~CParserContext();
    CParserContext(CParserContext const&) = delete;
    CParserContext& operator=(CParserContext const&) = delete;

    CObjectPtr m_Object;
    CResources m_Resources;
    CGraphicsState m_InitialState;
};

// The resources of a stream being written.
class CGeneratorContext {
public:
    explicit CGeneratorContext(CObjectPtr const& pResources);
    virtual ~CGeneratorContext();
    CGeneratorContext(CGeneratorContext const&) = delete;
    CGeneratorContext& operator=(CGeneratorContext const&) = delete;

    CResources m_Resources;
};

// The operand stack and the token loop up to each operator.
class CContentParserBase : public CParser {
public:
    enum TGraphicsObject : int32_t {
        ePageDescription = 0,
        ePathObject = 1,
        eClippingPathObject = 2,
        eTextObject = 3,
        eShadingObject = 4,
        eInlineImageObject = 5,
        eExternalObject = 6,
    };
    static constexpr int c_nInitialOperands = 170;
    static constexpr int c_nMaxOperands = 20480;

    CContentParserBase(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream);
    ~CContentParserBase() override;

    // Removes n operands from the top (a group counts as one).
    void Clear(int nCount)
    {
        // Operands above every string, name and group are plain: nothing to empty, one
        // slot each. That is the common case, at nearly every operator.
        int const nBase = m_nOperands - nCount;
        if (nCount > 0 && nBase >= m_nHeldTop) {
            m_nOperands = nBase;
            return;
        }
        ClearHeld(nCount);
    }
    virtual void Reset();
    // Reads up to and including the next operator and dispatches it; answers its token,
    // 21 at the end of the content and 22 when OnOperator stopped the parse.
    virtual int GetNextOperator();
    // Handles one operator; answers the operands to remove, or -1 to stop.
    virtual int OnOperator(CScanner::TToken token) = 0;

    CDocument* GetDocument() const noexcept { return m_pDocument; }
    int GetOperandCount() const noexcept { return m_nOperands; }
    CContentOperand const* GetOperands() const noexcept { return m_aOperands; }
    int GetGraphicsObject() const noexcept { return m_iGraphicsObject; }

    static int32_t const m_iCategory[CScanner::kOperatorCount];
    static char const* const m_szGraphicsObject[7];

protected:
    // Whether the attached handler lets errors through, and warnings.
    bool AdmitsErrors();
    bool AdmitsWarnings();
    bool AdmitsLevel(uint32_t nThreshold);
    void ReportCode(TPDFErrorCode code);
    void ReportName(TPDFErrorCode code, char const* szName);
    void ReportValue(TPDFErrorCode code, double dValue);
    // True when the stream holds no data at all.
    bool IsStreamEmpty();
    // The scanner's stream (buffered input over the content).
    RUV::CBufferedInputStream* GetInput() const;

    CDocument* m_pDocument;
    CContentOperand* m_aOperands = nullptr;
    int32_t m_nOperandCapacity = 0;
    int32_t m_nOperands = 0;
    // No operand at or above this index is a string, a name or the end of a group (at
    // most m_nOperands after each Clear; a reader that pops operands itself leaves it
    // higher, which only costs Clear its quick way).
    int32_t m_nHeldTop = 0;
    bool m_bCompatibility = false;
    int32_t m_iGraphicsObject = 0;
    // The code of the report that ended the last parse before the end of the content.
    TPDFErrorCode m_nStopCode = 0;

private:
    bool GrowOperands();
    // Clear for a top that may hold strings, names or groups.
    void ClearHeld(int nCount);
    void ClearGroups(int nCount);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pSource;
};

class CContentParser : public CContentParserBase {
public:
    // Saves beyond this depth are counted, not stored; their restores pop nothing.
    static constexpr int c_nMaxSaveDepth = 4096;
    static constexpr int c_nVisibilityLevels = 50;
    // Forms nested deeper than this are refused like a form that contains itself.
    static constexpr int c_nMaxFormDepth = 64;
    // The work of one parse, its forms included, before it stops with an error: one unit
    // per operator interpreted and c_nFormWork per form entered (a form costs a stream, a
    // parser and its state, some thousand operators' time). A chain of forms each painting
    // the next several times grows exponentially while every form stays within the depth.
    static constexpr int64_t c_nMaxOperators = 20'000'000;
    static constexpr int64_t c_nFormWork = 1024;
    // Reports of one misplaced operator in one kind of graphics object (same code) that
    // one parser makes; later ones are dropped: a million nested BT would otherwise
    // cost a million reports.
    static constexpr uint32_t c_nMaxPlacementReports = 100;

    CContentParser(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream, CRect const& rcPage,
                   int nRotation);
    ~CContentParser() override;

    using CContentParserBase::Reset;
    // The base reset plus the path state; with bApplyPageTransform the page rotation
    // and the box origin go into the CTM.
    virtual void Reset(bool bApplyPageTransform);
    int OnOperator(CScanner::TToken token) override;
    // Parses the whole stream in the context; false for a null context or an aborted
    // parse, true at the end of the content (also after reported errors).
    virtual bool ParseContent(CParserContext* pContext, bool bCompatibility);
    virtual CContentParser* OnCreate(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream,
                                     CRect const& rect, int nRotation);
    virtual CParserContext* OnCreateContext(CDocument* pDocument, CObjectPtr const& pResources,
                                            CParserContext const* pParent);
    virtual void OnSave();
    virtual void OnRestore();
    virtual void OnCTM(CTransformMatrix const& m);
    virtual void OnLineWidth(double d);
    virtual void OnLineCap(int n);
    virtual void OnLineJoin(int n);
    virtual void OnMiterLimit(double d);
    virtual void OnDashPattern(double* pValues, int nCount, double dPhase);
    virtual void OnRenderingIntent(char const* szName);
    virtual void OnFlatnessTolerance(double d);
    virtual void OnGraphicsStateParameters(char const* szName);
    virtual void OnStrokeColorSpace(char const* szName);
    virtual void OnFillColorSpace(char const* szName);
    virtual void OnStrokeColor(CColor const& color, char const* szPattern);
    virtual void OnFillColor(CColor const& color, char const* szPattern);
    virtual void OnFillWithShading(char const* szName);
    virtual void OnMove(double x, double y);
    virtual void OnLine(double x, double y);
    virtual void OnCurve(double x1, double y1, double x2, double y2, double x3, double y3);
    virtual void OnRectangle(double x, double y, double w, double h);
    virtual void OnIntersectClipping();
    virtual void OnClosePath();
    virtual void OnFillMode(bool bEvenOdd);
    virtual void OnClipPathFillMode(bool bEvenOdd);
    virtual void OnStroke();
    virtual void OnFill();
    virtual void OnStrokeAndFill();
    virtual void OnEndPath();
    virtual void OnInlineImage(CObjectPtr const& pImage);
    virtual void OnInvokeXObject(char const* szName);
    virtual void OnInvokeFormXObject(char const* szName);
    virtual void OnInvokeImageXObject(char const* szName);
    virtual void OnBeginText();
    virtual void OnEndText();
    virtual void OnMoveToNextLine(double tx, double ty);
    virtual void OnTextMatrix(CTransformMatrix& m);
    virtual void OnCharacterSpacing(double d);
    virtual void OnWordSpacing(double d);
    virtual void OnHorizontalScaling(double d);
    virtual void OnTextLeading(double d);
    virtual void OnFont(char const* szName, double dSize);
    virtual void OnTextRenderingMode(int n);
    virtual void OnTextRise(double d);
    virtual void OnShowText(CString const& s);
    virtual void OnText(CString const& s);
    virtual void OnAdjustment(double d);
    virtual void OnShowTextWithAdjustment(CContentOperand* pElements, int nCount);
    virtual void OnGlyphWidth(double wx, double wy);
    virtual void OnBoundingBox(double wx, double wy, double llx, double lly, double urx, double ury);
    virtual void OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount);
    virtual void OnDesignateMarkedContentPoint(char const* szTag, CContentOperand* pProperties, int nCount);
    virtual void OnEndMarkedContent();
    virtual void SetStructParent(int n);
    virtual void SetStructParents(int n);
    virtual void SetContext(CParserContext* pContext);
    // The colour space whose component count SC, SCN, sc and scn read their operands by:
    // the current stroking or filling space here; a rewriter that writes colours in
    // another space than the content selected gives the content's.
    virtual CColorSpace* GetOperandColorSpace(bool bStroke);

    // The property list of BDC or DP as a PDF object (empty on failure, reported).
    CObjectPtr GetMCProperties(CContentOperand const* pOperands, int nCount);
    // Limits one numeric operand to the implementation limits.
    void CheckNumberValue(CContentOperand& operand);
    bool IsReference() override;

    CGraphicsState const& GetGraphicsState() const noexcept { return m_GraphicsState; }
    CParserContext* GetContext() const noexcept { return m_pContext; }
    // The number of saves not yet restored, those beyond the cap included.
    int64_t GetSaveDepth() const noexcept
    {
        return static_cast<int64_t>(m_GraphicsStateStack.size()) + m_nUnstoredSaves;
    }
    bool IsVisible() const noexcept { return m_pVisibility[m_iVisibility] != 0; }
    bool IsNothingPainted() const noexcept { return m_bNothingPainted; }
    void SetIgnoreOptionalContent(bool b) noexcept { m_bIgnoreOptionalContent = b; }
    void SetCheckNumbers(bool b) noexcept { m_bCheckNumbers = b; }
    // Under the PDF/A-1 limits, holds only reals to the 16-bit range and integers to the
    // 32-bit one (the validator's reading of the implementation limits); the default holds
    // every number to the 16-bit range, as the content copiers write them.
    void SetPdfA1RealLimit(bool b) noexcept { m_bPdfA1RealLimit = b; }
    // The form-nesting depth this parser runs at (0 for the outermost content).
    void SetFormDepth(int n) noexcept { m_nFormDepth = n; }
    // The work bound of this parse (c_nMaxOperators unless set; at least 1).
    void SetOperatorLimit(int64_t n) noexcept { m_nOperatorLimit = n > 0 ? n : 1; }
    // Work done so far by this parse and the forms it entered (see c_nMaxOperators).
    int64_t GetOperatorCount() const noexcept { return *m_pOperatorCount; }
    // Whether the parse, or one it belongs to, went past its work bound.
    bool IsOverWorkBound() const noexcept { return *m_pOperatorCount > *m_pOperatorLimit; }
    // Image XObjects decoded to check them: once per image object and parser tree.
    int64_t GetImagesDecoded() const noexcept { return *m_pImagesDecoded; }
    // Makes the child count its operators against this parser's bound and share the
    // image verdicts (called for every parser made for a form of this one).
    void AdoptChild(CContentParser& child) const noexcept;

protected:
    bool Loop();
    // The dispatch's pieces.
    int ApplyPlacement(int k, int nCategory);
    void ImplicitBeginText();
    void ImplicitEndText();
    void ReportPlacement(TPDFErrorCode code, int k);
    // Adds the work; false (reported once per parse tree) when the bound is passed, and
    // on every call after that without adding.
    bool ChargeWork(int64_t n);
    class COperandColor;
    int DoColorComponents(int k, bool bStroke, bool bPattern);
    int DoDash();
    int DoMarkedContent(bool bBegin);
    int DoShowText(int nPops);
    int DoShowTextWithAdjustment();
    int DoInlineImage();
    int DoPaint(int k);
    int RemoveAll() noexcept { return m_nOperands; }
    CContentOperand& Top(int nFromTop = 0) { return m_aOperands[m_nOperands - 1 - nFromTop]; }
    double Num(int nFromTop);

    CGraphicsState m_GraphicsState;
    std::vector<CGraphicsState> m_GraphicsStateStack;
    // The colour the colour operators fill and hand to the colour callbacks; its
    // components past its count are always zero (see COperandColor).
    CColor m_OperandColor;
    bool m_bOperandColorInUse = false;
    // Saves met while the stack was full.
    int64_t m_nUnstoredSaves = 0;
    double m_dCurrentX = 0;
    double m_dCurrentY = 0;
    bool m_bPathOpen = false;
    bool m_bTextMatrixSaved = false;
    CTransformMatrix m_SavedTextLineMatrix;
    unsigned char m_pVisibility[c_nVisibilityLevels] = {1};
    int32_t m_iVisibility = 0;
    // Marked-content levels begun while the visibility stack was full.
    int64_t m_nUnpushedLevels = 0;
    CParserContext* m_pContext = nullptr;
    bool m_bNothingPainted = true;
    int32_t m_iRotation = 0;
    CRect m_rcPage;
    bool m_bCheckNumbers = false;
    bool m_bPdfA1Limits = false;
    bool m_bPdfA1RealLimit = false;
    bool m_bIgnoreOptionalContent = false;
    int m_nFormDepth = 0;

private:
    // Placement reports made, by code, operator and graphics object.
    std::unordered_map<uint64_t, uint32_t> m_PlacementReports;
    // Whether the image object decodes, decided on its first Do.
    bool ImageDecodes(CObjectPtr const& pImage);

    // The counter and bound of the outermost parser; its own until AdoptChild.
    int64_t m_nOwnOperatorCount = 0;
    int64_t* m_pOperatorCount = &m_nOwnOperatorCount;
    int64_t m_nOperatorLimit = c_nMaxOperators;
    int64_t const* m_pOperatorLimit = &m_nOperatorLimit;
    // Verdicts of image objects (the pointer keeps the object alive), shared with forms.
    std::unordered_map<CObject const*, std::pair<CObjectPtr, bool>> m_OwnImageVerdicts;
    std::unordered_map<CObject const*, std::pair<CObjectPtr, bool>>* m_pImageVerdicts = &m_OwnImageVerdicts;
    int64_t m_nOwnImagesDecoded = 0;
    int64_t* m_pImagesDecoded = &m_nOwnImagesDecoded;
};

// Finds the metrics of a Type 3 glyph procedure: its d0 or d1.
class CCharProcParser : protected CContentParser {
public:
    CCharProcParser(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream);
    ~CCharProcParser() override;

    // Reads up to the first metrics or drawing operator; true when d0 or d1 was found.
    bool ParseBBox();
    using CContentParser::GetContext;

    bool m_bHasGlyphMetrics = false;
    bool m_bColoured = true;
    double m_dWidthX = 0;
    double m_dWidthY = 0;
    double m_rcGlyphBox[4] = {0, 0, 0, 0};

protected:
    void OnGlyphWidth(double wx, double wy) override;
    void OnBoundingBox(double wx, double wy, double llx, double lly, double urx, double ury) override;
};

// Converts the operand at the cursor (a composite with all its slots) into a PDF object
// and moves the cursor past it; empty on failure.
CObjectPtr DoGetMCProperties(CContentOperand const*& pCursor, CContentOperand const* pEnd);

} // namespace PDF
