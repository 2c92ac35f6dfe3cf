// Writing PDF content with a lazily written graphics state: CContentGeneratorEx keeps
// the state callers ask for (the current state) and the state the operators written so
// far have established (the written state). Setters only record; before an operator
// that paints or shows text the flush (UpdateGS) writes the parameters that differ, in a
// fixed order, adding the fonts, colour spaces, patterns and graphics-state dictionaries
// they need to the resources of the content under generated names. Content that
// inherits an unknown state (forms, patterns, Type 3 glyphs) calls SetGSInherited first,
// so that every parameter it sets is written once.
//
// Transformations are held back in two pending matrices, one to be written before a
// changed soft mask's graphics-state dictionary and one after it, so that a soft mask
// takes effect under the transformation set before it was set. An unchanged soft mask is
// not named again (a later alpha or blend mode is written without SMask), which would
// measure it at the transformation written since; one placed again with a matrix is.
//
// Where the bodies live: pdfcontentgenex.cpp has construction, the setters, the flush,
// Save and Restore, the soft mask, the path starts (Move, Rectangle), BeginText, the
// positioning operations and DoTextMatrix; pdfcontentgenex_text.cpp the text showing and
// width operations; pdfcontentgenex_image.cpp the images, XObjects, shadings, Circle and
// the inline image.
//
// One content stream per generator, one thread.
#pragma once

#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/content/pdfcontentgen.h>
#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/content/pdfresources.h>

#include <cstdint>
#include <vector>

namespace PDF {

class CColorSpace;
class CDocument;
class CFont;

enum TPDFRenderingIntent : int {
    eRenderingIntentAbsoluteColorimetric = 0,
    eRenderingIntentRelativeColorimetric = 1,
    eRenderingIntentSaturation = 2,
    eRenderingIntentPerceptual = 3,
};

class CContentGeneratorEx : public CContentGenerator {
public:
    // The resources are a resource dictionary object; the generator keeps its own view
    // of it. The output may be null (then nothing is written, all state is kept).
    CContentGeneratorEx(CDocument* pDocument, CObjectPtr const& pResources, RUV::IBasicStream<unsigned char>* pStream);
    // Adds every resource to the caller's view, which must outlive the generator.
    CContentGeneratorEx(CDocument* pDocument, CResources& resources, RUV::IBasicStream<unsigned char>* pStream);
    // Writes nothing: callers end the stream with EndStream first.
    ~CContentGeneratorEx() override;
    CContentGeneratorEx(CContentGeneratorEx const&) = delete;
    CContentGeneratorEx& operator=(CContentGeneratorEx const&) = delete;

    // --- The flush ------------------------------------------------------------------------

    // Writes what differs between the current and the written state. bInText: before a
    // text-showing operator (a text object is opened and the text position written);
    // bWithLeading: on the way to a save (the leading is written too).
    void UpdateGS(bool bInText, bool bWithLeading);

    // --- Save and restore -----------------------------------------------------------------

    // Flushes, pushes the current state, writes "q". The stack grows as needed.
    bool Save();
    // Pops the state saved by the matching Save and writes "Q"; pending transformations
    // and parameters set since the last flush are dropped. Without a matching Save
    // nothing is written and the result is false (a lone "Q" would be invalid content).
    bool Restore();
    int GetSaveDepth() const noexcept { return m_iDepth; }

    // Marks the parameters inherited from where the content is drawn as unknown, in both
    // states. bTransparencyGroup: the content is a transparency group, whose
    // transparency parameters start at their defaults and stay known.
    void SetGSInherited(bool bTransparencyGroup);
    // A glyph procedure made anew, after SetGSInherited: it is taken to start in the
    // default state for the parameters every painting operation sets (transparency,
    // rendering intent, flatness), which are then written only where they change.
    // bStencil: an uncoloured glyph, drawn as a stencil, whose colour-related parameters
    // readers ignore: the flush writes none of them.
    void SetGlyphDefaults(bool bStencil);

    // --- Graphics-state dictionaries --------------------------------------------------------

    // Writes "/Name gs" for an ExtGState of the resources; flushes first when it sets a
    // soft-mask dictionary. The tracked states do not learn its entries.
    void SetGraphicsStateParameters(char const* szName);
    // Takes one ExtGState entry (key compared case-sensitively) into the current state.
    void SetGraphicsStateParameter(char const* szKey, CObjectPtr const& pValue);

    // --- Setters: record into the current state, write nothing -------------------------------

    void LineWidth(double dWidth);
    void LineCap(int iCap);
    void LineJoin(int iJoin);
    // Values below 1 record 1.
    void MiterLimit(double dLimit);
    // At most 16 entries are kept.
    void DashPattern(double const* pDash, int nCount, double dPhase);
    void RenderingIntent(TPDFRenderingIntent eIntent);
    // One of the four intent names (exact, case included); anything else gives
    // RelativeColorimetric.
    void RenderingIntent(char const* szIntent);
    void FlatnessTolerance(double dFlatness);
    void FillAlpha(double dAlpha);
    void StrokeAlpha(double dAlpha);
    // The caller keeps the colour spaces alive.
    void SetStrokeColorSpace(CColorSpace* pColorSpace);
    void SetFillColorSpace(CColorSpace* pColorSpace);
    // The pattern applies in a Pattern colour space; an empty pointer clears it.
    void SetStrokeColor(CColor const& color, CObjectPtr const& pPattern = CObjectPtr());
    void SetFillColor(CColor const& color, CObjectPtr const& pPattern = CObjectPtr());
    void CharacterSpacing(double dSpacing);
    void WordSpacing(double dSpacing);
    // A fraction (1 means 100 percent).
    void HorizontalScaling(double dScale);
    // The "TL" operand (positive moves down).
    void TextLeading(double dLeading);
    void TextRenderingMode(int iMode);
    void TextRise(double dRise);
    // A null font is ignored; the caller keeps the font alive.
    void SetFont(CFont* pFont);
    void SetFontSize(double dSize);

    // --- Transformation and soft mask -------------------------------------------------------

    // Combines the matrix into the pending transformation (it acts first, as a "cm"
    // written now would). Nothing is written.
    void CTM(CTransformMatrix const& m);
    // The transformation in force once the pending ones are written.
    void GetCTM(RUV::CTransformMatrix& m) const;
    // The soft mask takes effect under everything transformed so far.
    void SetSMask(CObjectPtr const& pSoftMask);
    // The soft mask takes effect under the current transformation with M undone; M is
    // written after it, and the mask is named again even when it is the one written.
    // False, and nothing changed, for a singular M.
    bool SetSMask(CObjectPtr const& pSoftMask, CTransformMatrix const& m);

    // --- Path starts (flush first when no path is open) -------------------------------------

    bool Move(double x, double y) override;
    bool Rectangle(double x, double y, double dWidth, double dHeight) override;

    // --- Text objects and positions -----------------------------------------------------------

    // Flushes, then opens a text object ("BT"); the text matrices start at the identity
    // unless a flush had to close the text object for a "cm".
    bool BeginText();
    // The four positioning operations open a text object when none is open and change
    // only the current state; the flush writes the shortest operator ("Td", "TD", "T*",
    // "Tm") that reaches the position.
    void TextMatrix(CTransformMatrix const& m);
    void SetTextPosition(double x, double y);
    // The offset is added to the line's origin as it is (not transformed).
    void AdvanceTextPosition(double dx, double dy);
    // The offset is in the line matrix's space, as "Td".
    void MoveToNextLine(double tx, double ty);
    // A full "Tm", clamped to the number limits of the document's PDF/A part (each
    // clamped value reported).
    void DoTextMatrix(CTransformMatrix const& m);

    // --- Text showing and widths (pdfcontentgenex_text.cpp) -----------------------------

    // Codes as they are; the text matrix advances by their widths.
    bool ShowText(CString const& codes);
    bool ShowTextWithAdjustment(CContentOperand const* pElements, int nCount);
    // UTF-16 text (bUnicode) or codes; pAdvances: wanted advance per character, or null;
    // nCount -1: up to the terminating zero. True when every character was shown as asked.
    bool ShowText(unsigned short const* pText, double const* pAdvances, int nCount, bool bUnicode);
    // As ShowText over the sub-fonts of the current font's compound font.
    bool ShowTextEx(unsigned short const* pText, double const* pAdvances, int nCount, bool bUnicode);
    // One advance per character into widths; true when every character is encodable.
    bool GetWidths(unsigned short const* pText, int nCount, bool bUnicode, std::vector<double>& widths);
    bool GetWidthsEx(unsigned short const* pText, int nCount, bool bUnicode, std::vector<double>& widths);
    // The sum of GetWidthsEx's advances; 0 for an empty text.
    double GetWidthEx(unsigned short const* pText, int nCount, bool bUnicode);

    // --- Images, XObjects, shadings, shapes (pdfcontentgenex_image.cpp) --------------------

    // A circle of four curves through the virtual Move and Curve; no close operator.
    bool Circle(double x, double y, double dRadius);
    void InvokeXObject(char const* szName);
    bool InvokeXObject(CObjectPtr const& pXObject);
    // Paints the image into the rectangle ("q", "cm", "Do", "Q" unless it is the unit
    // square at the origin).
    bool ShowImage(CObjectPtr const& pImage, double x, double y, double dWidth, double dHeight);
    bool FillWithShading(char const* szName);
    bool FillWithShading(CObjectPtr const& pShading);
    bool InlineImage(CObjectPtr const& dictionary, RUV::IBasicStream<unsigned char>* pData);

    // --- Access ---------------------------------------------------------------------------

    CResources& GetResources() noexcept { return *m_pResources; }
    CDocument* GetDocument() const noexcept { return m_pDocument; }
    CCompliance const& GetCompliance() const noexcept { return m_compliance; }
    CGraphicsState const& GetState() const noexcept { return m_current; }
    CGraphicsState const& GetWrittenState() const noexcept { return m_written; }
    bool IsPDFA() const noexcept { return m_bPDFA; }
    bool IsPDFA1() const noexcept { return m_bPDFA1; }

protected:
    // The last flush step: writes the text position.
    void WriteTextPosition();
    // The written stroke or fill colour brought level with the current one.
    void UpdateColor(bool bStroke);
    // The number text of "Td" and "TD": at most 6 significant digits and 6 decimals.
    void PutPositionNumber(double d);
    // Reports a clamped number to the document's error context.
    void ReportNumberLimit(uint32_t nCode);

    CResources m_ownResources;
    CResources* m_pResources;
    CGraphicsState m_current;
    CDocument* m_pDocument;
    CGraphicsState m_written;
    // The saved states; m_iDepth of them are in use, the rest are kept for reuse.
    std::vector<CGraphicsState> m_saved;
    int32_t m_iDepth = 0;
    CCompliance m_compliance;
    // Per-character advances of the last text shown.
    std::vector<double> m_widths;
    // A flush wrote a "cm" inside a text object (which closed it): the next text object
    // keeps the caller's text matrix and writes it in full.
    bool m_bTextMatrixDirty = false;
    bool m_bPDFA = false;
    bool m_bPDFA1 = false;
    // SetGlyphDefaults with bStencil.
    bool m_bStencil = false;
    // Written before a changed soft mask, and after it.
    RUV::CTransformMatrix m_pendingBefore;
    RUV::CTransformMatrix m_pendingAfter;
    // SetSMask with a matrix since the last flush: the mask is named again where it is
    // placed, even when it is the object already written.
    bool m_bSoftMaskPlaced = false;

    // --- Buffers of the text operations (pdfcontentgenex_text.cpp), reused per call ----
    // A code written by ShowText and the end of its bytes in m_bytes.
    struct CShownCode {
        int nCode;
        size_t nEnd;
    };
    std::vector<double> m_targets;
    std::vector<CShownCode> m_codes;
    std::vector<unsigned char> m_bytes;
    std::vector<double> m_measure;
    // The code-to-glyph map of the last simple font shown with a program.
    CFont* m_pGlyphMapFont = nullptr;
    std::vector<uint16_t> m_glyphMap;
};

} // namespace PDF
