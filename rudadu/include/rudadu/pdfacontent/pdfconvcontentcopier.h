// The content-stream rewriter of the PDF/A converter.
//
// CConverterContentCopier is a content copier (pdfcontentcopier.h) that the converter
// builds for every content stream it copies: page contents, form XObjects, tiling
// patterns, appearance streams and (through a derived class) Type 3 glyph procedures.
// The base parses the input stream and writes each operator through a lazily written
// graphics state; the rewriter's overrides keep what is written acceptable for the
// target compliance and then, mostly, let the base write:
//  - numeric operands are kept within the target's limits (+-32767 for PDF/A-1, 32 bits
//    otherwise) with one number warning per clamped value; a cm outside them is split
//    into scalings by powers of two whose product is the input matrix;
//  - q/Q nesting is reduced (saves that change nothing are collapsed) when the
//    validation found the input's nesting beyond the standard's limit;
//  - Tz is held back until an operator needs it, and a Q drops it;
//  - the colour state the input asked for is tracked beside the written one
//    (CActualGraphicsState), so that colours the rewriter writes for its own purposes
//    (transparency simulation, text outlines) can be undone before the next painting;
//  - marked content deeper than 48 levels is dropped with its EMC; property lists lose
//    MCIDs that the output's structure no longer has, OC sequences go for PDF/A-1 and AF
//    sequences for every target but PDF/A-3.
//
// The colour, path, text and XObject hooks that the rewriter overrides keep the base's
// behaviour where their repairs are not in place yet; the colour hooks record the
// requested colour state on the way.
//
// Where the bodies live: pdfconvcontentcopier.cpp. One rewriter per content stream, one
// thread.
#pragma once

#include <rudadu/content/pdfcontentcopier.h>
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/fontprog/pdffontprogram_outline.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PDF {

class CColorSpace;
class CConverter;
class CFunction;
class CDocument;
class CFont;
class CFontProgram;
class CFontRef;

// The colour state the input content has asked for, beside the parser's (written) one.
// A new record has empty names, no colour spaces, colours without components and no
// patterns. Patterns are counted references; colour spaces belong to the target
// document.
class CActualGraphicsState {
public:
    CActualGraphicsState() = default;
    CActualGraphicsState(CActualGraphicsState const& other) = default;
    CActualGraphicsState(CActualGraphicsState&& other) noexcept;
    CActualGraphicsState& operator=(CActualGraphicsState const& other) = default;
    // Moves the names and the pattern references (the source's are emptied), copies the
    // colour-space pointers and colours; nothing happens for the record itself.
    CActualGraphicsState& operator=(CActualGraphicsState&& other) noexcept;
    ~CActualGraphicsState();

    CName m_strokeCSName;
    CColorSpace* m_pStrokeCS = nullptr;
    CName m_fillCSName;
    CColorSpace* m_pFillCS = nullptr;
    CColor m_strokeColor;
    CColor m_fillColor;
    CName m_strokePatternName;
    CObjectPtr m_pStrokePattern;
    CName m_fillPatternName;
    CObjectPtr m_pFillPattern;
    // A DeviceN space the target does not allow, painted in its alternate: the input
    // space (whose components the content's colours have) and its tint transform, which
    // turns each colour into the alternate's. None for every other space.
    CColorSpace* m_pStrokeTintSpace = nullptr;
    std::shared_ptr<CFunction> m_pStrokeTint;
    CColorSpace* m_pFillTintSpace = nullptr;
    std::shared_ptr<CFunction> m_pFillTint;
};

// The stroke parameters of the writer that PrepareStrokeGS changes, saved so that the
// caller can put them back. Negative integers mean unset.
struct CStrokeGraphicsState {
    static constexpr int c_nMaxDash = 16;
    std::int32_t m_iTextRenderingMode = -1;
    double m_dLineWidth = -1;
    std::int32_t m_iDashCount = -1;
    double m_aDash[c_nMaxDash] = {};
    double m_dDashPhase = 0;
};

// One of the four rendering intents the format names.
bool IsStandardIntentName(char const* szName) noexcept;

class CConverterContentCopier : public CContentCopier {
public:
    // The deepest marked-content level whose operators are written; deeper BMC/BDC and
    // their EMC are dropped.
    static constexpr int c_nMaxMarkedDepth = 48;
    // The limits of written operands.
    static constexpr double c_dPdfA1Limit = 32767.00000001;
    static constexpr double c_dPdfA1Clamp = 32767.0;
    static constexpr double c_dIntMax = 2147483647.0;
    static constexpr double c_dIntMin = -2147483648.0;

    // The rectangle and rotation go to the base (a page's media box and Rotate; for
    // other content its box and 0). The converter is the object copier.
    CConverterContentCopier(CDocument* pSourceDocument, RUV::IBasicStream<unsigned char>* pSourceContent,
                            CRect const& rcPage, int nRotation, CDocument* pTargetDocument, CConverter* pConverter);
    ~CConverterContentCopier() override;
    CConverterContentCopier(CConverterContentCopier const&) = delete;
    CConverterContentCopier& operator=(CConverterContentCopier const&) = delete;

    // Resets the per-stream state, then the base's CopyContent.
    bool CopyContent(CParserContext* pSource, CGeneratorContext* pTarget, RUV::IBasicStream<unsigned char>* pOutput,
                     bool bCompatibility);

    // Set-up after construction, before CopyContent.
    // The structure elements of the content's marked content, indexed by MCID (an
    // array; empty for none).
    void SetStructElems(CObjectPtr const& pStructElems) { m_pStructElems = pStructElems; }
    CObjectPtr const& GetStructElems() const noexcept { return m_pStructElems; }
    // The content is a transparency group simulated as a whole (PDF/A-1).
    void SetSimulateGroup(bool b) noexcept { m_bSimulateGroup = b; }
    // The content is an uncoloured tiling pattern: colour operators are ignored.
    void SetUncoloredPattern(bool b) noexcept { m_GraphicsState.m_bUncolored = b; }

    // --- State ------------------------------------------------------------------------
    bool IsTargetPdfA1() const noexcept { return m_bTargetPdfA1; }
    bool IsReducingNesting() const noexcept { return m_bReduceNesting; }
    void SetReduceNesting(bool b) noexcept { m_bReduceNesting = b; }
    bool IsSimulatingStroke() const noexcept { return m_bSimulateStroke; }
    bool IsSimulatingFill() const noexcept { return m_bSimulateFill; }
    CActualGraphicsState const& GetActualState() const noexcept { return m_actualState; }
    CConverter* GetConverter() const noexcept { return m_pConverter; }
    // The parser's current graphics state (the converter's view while the stream is
    // rewritten).
    CGraphicsState* GetCurrentState() noexcept { return &m_GraphicsState; }
    // The marked-content depth of the parser (open BMC/BDC).
    int64_t GetMarkedDepth() const noexcept { return m_iVisibility + m_nUnpushedLevels; }

    // --- Operators --------------------------------------------------------------------
    void OnSave() override;
    void OnRestore() override;
    void OnCTM(CTransformMatrix const& m) override;
    void OnLineWidth(double d) override;
    void OnRenderingIntent(char const* szName) override;
    void OnGraphicsStateParameters(char const* szName) override;
    void OnStrokeColorSpace(char const* szName) override;
    void OnFillColorSpace(char const* szName) override;
    void OnStrokeColor(CColor const& color, char const* szPattern) override;
    void OnFillColor(CColor const& color, char const* szPattern) override;
    void OnFillWithShading(char const* szName) override;
    void OnMove(double x, double y) override;
    void OnLine(double x, double y) override;
    void OnCurve(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void OnRectangle(double x, double y, double w, double h) override;
    void OnStroke() override;
    void OnFill() override;
    void OnStrokeAndFill() override;
    void OnEndPath() override;
    void OnInlineImage(CObjectPtr const& pImage) override;
    void OnInvokeXObject(char const* szName) override;
    void OnMoveToNextLine(double tx, double ty) override;
    void OnHorizontalScaling(double d) override;
    void OnFont(char const* szName, double dSize) override;
    void OnShowText(CString const& s) override;
    void OnShowTextWithAdjustment(CContentOperand* pElements, int nCount) override;
    void OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount) override;
    void OnEndMarkedContent() override;
    void OnBegin(CParserContext* pSource) override;
    CObjectPtr CopyDefaultColorSpace(char const* szName, CObjectPtr const& pObject) override;
    // The resources the content names, copied through the converter's dispatch under the
    // kind of their category (a font as a font, and so on), whatever kind the converter
    // is in when the content is rewritten.
    CObjectPtr CopyExtGState(CObjectPtr const& pObject) override;
    CObjectPtr CopyColorSpace(CObjectPtr const& pObject) override;
    CObjectPtr CopyPattern(CObjectPtr const& pObject) override;
    CObjectPtr CopyFont(CObjectPtr const& pObject) override;
    CObjectPtr CopyShading(CObjectPtr const& pObject) override;
    CObjectPtr CopyProperties(CObjectPtr const& pObject) override;
    // The input DeviceN space while its colours are painted in its alternate (their
    // operands have its components), else the parser's own.
    CColorSpace* GetOperandColorSpace(bool bStroke) override;

    // Writes the waiting horizontal scaling (clamped to the operand limit; with
    // bWarnings a clamp is reported).
    void UpdateTh(bool bWarnings);
    // Writes a pending clip with the next painting operator.
    void DoClip();
    void DoShowText(CString const& s);
    void DoShowTextWithAdjustment(CContentOperand* pElements, int nCount);
    // Writes the recorded colours of the sides asked for where they differ from the
    // written ones; the recorded state is unchanged.
    void RestoreColors(bool bStroke, bool bFill);
    // Whether RestoreColors has anything to write for the side: a recorded space other
    // than the written one, or a recorded colour or pattern other than the written one.
    bool NeedsRestore(bool bStroke) const noexcept;
    // Gives the stroke side the recorded fill colour with a solid line, saving the
    // writer's stroke parameters into state first; false (nothing changed) without a
    // recorded fill colour space and colour or pattern.
    bool PrepareStrokeGS(CStrokeGraphicsState& state);
    // Paints the current path so that its transparency is simulated; false when the
    // operator is to be written normally.
    bool DoSimulateTransparency(bool bStroke, bool bFill);

    // The resource names of the device colour substitutes (gray, RGB, CMYK).
    static char const* const m_pDeviceColorSpaceResourceNames[3];

    // --- Limits -----------------------------------------------------------------------
    // True for the tokens whose numeric operands OnOperator does not clamp: no operator,
    // or one whose hook applies the limit itself or takes data rather than operands.
    static bool UnlimitedOperands(CScanner::TToken token) noexcept;
    static bool const* UnlimitedOperatorFlags() noexcept;
    // The operand limit of the target applied to v: v itself when inside, else the
    // clamp by its sign; bClamped tells which.
    double LimitOperand(double v, bool& bClamped) const noexcept;
    bool IsInsideLimit(double v) const noexcept;
    // One number warning (0x0041831F for PDF/A-1, 0x00418320 otherwise) when the error
    // handler accepts warnings.
    void ReportNumberWarning();
    // Paint whose alpha is below this (half a step of 255) is left out for PDF/A-1.
    static constexpr double g_dCaMin = 0.5 / 255;
    // The most forms on the converter's form stack; an invocation beyond is dropped.
    static constexpr int c_nMaxFormStack = 49;
    // The pattern colour-space name of the transparency simulation for a fill colour-space
    // name: the name and "TTP", within 127 bytes.
    static std::string FormPatternSpaceName(char const* szName);

protected:
    // Clamps the numeric operands of the operators whose hooks do not apply the limit
    // themselves, then dispatches.
    int OnOperator(CScanner::TToken token) override;
    // The converter's copy of an XObject of the input resources.
    CObjectPtr CopyXObject(CObjectPtr const& pObject);
    // The operand limit applied with a number warning.
    // The operand within the target's limit (a number outside is clamped and reported).
    double Limited(double v) { return v >= LowLimit() && v <= HighLimit() ? v : LimitedSlow(v); }
    double LimitedSlow(double v);
    double LowLimit() const noexcept { return m_bTargetPdfA1 ? -c_dPdfA1Limit : c_dIntMin; }
    double HighLimit() const noexcept { return m_bTargetPdfA1 ? c_dPdfA1Limit : c_dIntMax; }
    void LimitOperands();
    bool const* m_pUnlimitedOperators;
    // The transparency flags from a graphics state (stream start, after Q and gs).
    void UpdateTransparencyFlags(CGraphicsState const& state);
    // The colour hooks record the requested state here; RestoreColors and
    // PrepareStrokeGS call them with recording off.
    bool m_bRecording = true;
    // Set from OnBegin on, when the parser hands raw numbers.
    bool m_bLimitOperands = false;

    CConverter* m_pConverter;
    bool m_bTargetPdfA1 = false;
    unsigned char m_aMarkedSkipped[c_nMaxMarkedDepth] = {};
    CActualGraphicsState m_actualState;
    RUV::CObjectBuffer<CActualGraphicsState, false, 5ul> m_actualStack;
    bool m_bReduceNesting = false;
    std::vector<unsigned char> m_aCollapsed;
    std::vector<unsigned char> m_aClipSet;
    CObjectPtr m_pStructElems;
    bool m_bSimulateStroke = false;
    bool m_bSimulateFill = false;
    bool m_bSimulateGroup = false;
    bool m_bThPending = false;
    double m_dTh = 1.0;
    // The colour-space and colour operators of one side: the space copied through the
    // converter's rules under its output resource name, the colour written in the copy.
    void ConvertColorSpace(char const* szName, bool bStroke);
    // The space (the output's copy, or none) becomes the one the colours that follow are
    // written in: in the parser's and the tracked state, and written as cs or CS unless a
    // device space's colour operator writes it.
    void UseSpace(char const* szName, bool bStroke, CColorSpace* pOutputSpace, CColor const& initial, bool bWritten,
                  char const* szOutputName, std::shared_ptr<CFunction>* pTint, CColorSpace* pTintSpace);
    void ConvertColor(CColor const& color, char const* szPattern, bool bStroke);
    // The colour, after any tint transform: noted in the parser's and the tracked state,
    // and written unless a transparency simulation holds it.
    void PutColor(CColor const& color, char const* szPattern, bool bStroke);
    // The spaces ConvertColorSpace gave an output name in this stream: a space set again
    // (pictures change colour at every path) takes its copy and name from here instead of
    // going through the rules again, which give the same each time. The resources are
    // held so that their addresses stay theirs. The output space's initial colour, and
    // whether its operator is written (no device space), come along.
    struct CSpaceCopy {
        std::string m_inputName;
        CObjectPtr m_pSourceResources;
        CObjectPtr m_pTargetResources;
        CColorSpace* m_pInputSpace;
        std::string m_outputName;
        CColorSpace* m_pOutputSpace;
        CColor m_initialColour;
        bool m_bWritten;
    };
    static constexpr std::size_t c_nMaxSpaceCopies = 16;
    std::vector<CSpaceCopy> m_spaceCopies;
    std::size_t m_nLastSpaceCopy = 0;
    // The copy of the input name under these resources, if the stream has made one.
    CSpaceCopy const* FindSpaceCopy(char const* szName, CObject const* pSourceResources,
                                    CObject const* pTargetResources);
    // The parser's text matrix given to the writer where they differ.
    void SyncTextMatrix();
    // The glyph-by-glyph write of a text-showing operator for a font with a record.
    void ShowGlyphs(CContentOperand* pElements, int nCount, CFontRef const* pRef, bool bClip);
    // What ShowGlyphs builds for one operator: the input codes with the adjustments
    // between them, the glyphs kept and the operands written. Kept from one operator to
    // the next, emptied but not freed, so that a stream of thousands of TJ arrays does
    // not allocate and grow four arrays for each; a show inside another (an outline
    // path, a nested write) takes arrays of its own.
    struct SGlyphCode {
        unsigned nCode;
        int nIndex;
        bool bSpace;
        unsigned char bytes[2];
        int nBytes;
    };
    struct SKeptGlyph {
        double dBefore;
        unsigned char bytes[2];
        int nBytes;
    };
    struct SGlyphScratch {
        std::vector<SGlyphCode> codes;
        std::vector<double> slots;
        std::vector<SKeptGlyph> kept;
        std::vector<CContentOperand> operands;
        // The bytes of the string being collected: one copy into the operand per run.
        std::vector<unsigned char> run;
        bool bInUse = false;
    };
    SGlyphScratch m_glyphScratch;
    static constexpr std::size_t c_nKeptGlyphs = 1 << 16;
    // Before painting: a side still in the implicit initial DeviceGray gets the colour
    // space declared (its substitute, where the target needs one).
    void DeclareDefaultColorSpace(bool bStroke);
    // The source document's default gray, asked once per stream: every colour and every
    // painting operator compares against it.
    CColorSpace* DefaultGray() { return m_bDefaultGrayKnown ? m_pDefaultGray : LoadDefaultGray(); }
    CColorSpace* LoadDefaultGray();
    CColorSpace* m_pDefaultGray = nullptr;
    bool m_bDefaultGrayKnown = false;
    // The spaces a stream inherits from the content that paints it (none when it starts
    // in the initial gray), and whether its own resources define the default gray yet.
    CColorSpace* m_pInheritedStroke = nullptr;
    CColorSpace* m_pInheritedFill = nullptr;
    bool m_bInheritedGrayDeclared = false;
    // The output object of the colour space under the simulation's pattern space.
    CObjectPtr PatternSpaceBase();
    // Enters an XObject copy in the output resources under the name of the input's (its
    // hashed form where it is no valid name), or the next free name where another copy
    // holds it; the name written with Do, empty when there is none.
    std::string EnterXObject(char const* szName, CObjectPtr const& pCopy);
    // The stand-in of an invisible transparency group: its box as a path, not painted.
    void WriteInvisibleGroup(CObjectPtr const& pForm);
};

// Appends the outline of the code's glyph to the writer's current path at the text
// position of the graphics state (the font's program, else the record's substitute
// program with its code-to-glyph table); bPath becomes true when points were appended.
void GenerateOutlinePath(CContentGeneratorEx* pGenerator, CGraphicsState const& gs, CFont* pFont, bool& bPath,
                         int nCode, CFontRef const* pRef = nullptr);
// Appends the outline transformed by the matrix; compounds take their components from
// the program, nested at most as deep as glyphs are compared (deeper ones draw nothing).
void GenerateOutlinePath(CContentGeneratorEx* pGenerator, RUV::CTransformMatrix const& m, CFontProgram* pProgram,
                         bool& bPath, CFontOutlineTypes::COutline const* pOutline);
// Paints the writer's current path by the writer's text rendering mode (fill when the
// mode is unknown) when bPath is true.
void PaintOutlinePath(CContentGeneratorEx* pGenerator, bool bPath);

// True when the object is an indirect reference or holds one at any depth.
bool HasReference(CObjectPtr const& pObject);

} // namespace PDF
