// The content-stream interpreter: parses one content stream (a page, a form, a tiling
// cell, a glyph procedure) operator by operator, tracks the graphics state, the text
// object, the path and the optional-content visibility, and reports painting to an
// IGraphicsOperators consumer. Forms are reported, not entered: the consumer parses a
// form's content with a new parser whose initial state is the reported one.
//
// At the end of the content an open text object is reported (0x80410513) and closed, and
// every q left open is closed with a Restore, before End. Parsing runs in one pass
// (ParseContent) or in slices of the calling thread's CPU time (BeginParseContent, then
// ContinueParseContent until it answers true); both make the same callbacks.
#pragma once

#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfoptionalcontent.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsoperators.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstatestack.h>

#include <duzuru/core/ruvgraphics.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

namespace PDF {
class CFont;
}

namespace RUV {
template <class T>
class IBasicStream;
}

namespace PDFDOC {

class CContentStreamParser : public PDF::CContentParserBase {
public:
    enum TOption : uint32_t {
        eNoOption = 0,
        // Text callbacks get a fresh default state for the document, so that painting
        // text does not count every unset parameter as used (the renderer's choice).
        eFreshTextState = 2,
        // Read only by the glyph-procedure type parser.
        eGlyphProcedure = 4,
    };

    // The tokens of the operators the frame itself names.
    static constexpr int c_iTokenEnd = PDF::CScanner::eTokenEOF;
    static constexpr int c_iTokenAbort = PDF::CScanner::eTokenInvalid;
    static constexpr int c_iTokenBT = 30;
    static constexpr int c_iTokenET = 37;
    static constexpr int c_iTokenQ = 47;
    static constexpr int c_iTokenq = 86;
    static constexpr int c_iTokencm = 70;
    // Marked-content levels whose visibility is stored; deeper ones are counted.
    static constexpr size_t c_nMaxVisibilityLevels = 20;
    // What one inline image may collect, or be padded to, once decoded: a few bytes can
    // claim any width and height, and a small compressed stream can expand without end.
    static constexpr int64_t c_nMaxInlineImageBytes = int64_t(16) << 20;
    // The CPU time one ContinueParseContent call may take.
    static constexpr std::chrono::nanoseconds c_DefaultSlice = std::chrono::seconds(2);

    // The resources are copied (one more reference on their dictionary); the initial state
    // is copied whole, set bits included. A soft mask of that state is moved by m so that
    // it stays where it was set when the caller places the content with m.
    CContentStreamParser(PDF::CDocument* pDocument, RUV::IBasicStream<unsigned char>* pContent,
                         PDF::CResources& resources, CGraphicsState const* pInitial, bool bColoured,
                         RUV::CTransformMatrix const& m);
    ~CContentStreamParser() override;

    // The whole content: false without a stream or on abort; true, with no callback at
    // all, for an empty stream.
    bool ParseContent(IGraphicsOperators* pOperators, uint32_t option);
    // The preparation of ParseContent without the loop; false without a stream.
    bool BeginParseContent(IGraphicsOperators* pOperators, uint32_t option);
    // One slice: false when the slice's CPU time ran out (call again), true once the
    // content has ended or the parse was aborted (IsAborted tells which).
    bool ContinueParseContent();
    // The CPU time of one slice (tests use a tiny one).
    void SetSlice(std::chrono::nanoseconds slice) noexcept { m_Slice = slice; }
    bool IsAborted() const noexcept { return m_iFinalToken == c_iTokenAbort; }

    // Past the end of the stream: one closing step per call (0x80410513 and EndText for an
    // open text object, then one Restore per open q, then End, repeated after).
    int GetNextOperator() override;
    // Back to the start of the stream and the initial state; the text object, path,
    // pending clip and visibility are left as they are.
    void Reset() override;
    int OnOperator(PDF::CScanner::TToken token) override;

    void SetParseAllElements(bool b) noexcept { m_bParseAllElements = b; }
    // The innermost membership of the open /OC levels; a visible empty one outside them.
    PDF::COptionalContentMembership GetCurrentOcmBlock() const;

    CGraphicsStateExt& GetState() noexcept { return m_State; }
    PDF::CResources& GetResources() noexcept { return m_Resources; }
    bool IsColoured() const noexcept { return m_bColoured; }
    uint32_t GetOption() const noexcept { return m_iOption; }
    bool IsVisible() const noexcept { return m_aVisibility.back(); }

    // The paint passed for a side that is not painted.
    static CPaint const& EmptyPaint();

protected:
    // The operators of the graphics state, colours, paths and clipping, XObjects, inline
    // images, shadings, marked and optional content, and text state, positioning and
    // showing, after the frame has closed a text object where the operator's category
    // asks for it. Answers the operands consumed, or -1 (after a report) to abort.
    // Until those are interpreted their operands are dropped.
    virtual int InterpretOperator(PDF::CScanner::TToken token, int nCategory);

    // BT outside a text object: the knockout counts as used; Tlm := Tm := identity.
    void BeginText();
    // Closes an open text object without touching the matrices.
    void CloseTextObject();

    // Graphics state, colour, paths and clipping (pdfdoccontentstreamparser_graphics.cpp).
    int InterpretGraphicsOperator(PDF::CScanner::TToken token, int nCategory);
    int ApplyExtGState(char const* szName);
    int InterpretColorOperator(int iToken);
    void PaintCurrentPath(bool bFill, bool bStroke, TPDFFillRule iRule);
    // Text state, positioning and showing (pdfdoccontentstreamparser_text.cpp).
    int InterpretTextOperator(PDF::CScanner::TToken token, int nCategory);
    // The font resource of the name, else the form's default font of that name, else Helvetica.
    PDF::CFont* FindFont(char const* szName);
    // T*: the leading counts as used.
    void MoveToNextLine();
    void GetTextFillStrokeClip(bool& bFill, bool& bStroke, bool& bClip);
    // Paints and measures the shown operands when a font of a size is set and content is visible.
    void ShowText(PDF::CContentOperand const* pOperands, int nOperands);
    void PaintText(PDF::CContentOperand const* pOperands, int nOperands);
    void AdvanceText(PDF::CContentOperand const* pOperands, int nOperands);

    PDF::CResources m_Resources;
    CGraphicsStateExt m_State;
    bool m_bColoured;
    IGraphicsOperators* m_pOperators = nullptr;
    uint32_t m_iOption = 0;
    // One entry per open marked-content level, the first always true; the last tells
    // whether content is visible. Levels past the cap are counted in m_nUnstoredLevels.
    std::vector<bool> m_aVisibility;
    uint64_t m_nUnstoredLevels = 0;
    bool m_bAtEnd = false;
    std::deque<PDF::COptionalContentMembership> m_Memberships;
    bool m_bParseAllElements = false;

    // XObjects, inline images, shadings, marked and optional content, compatibility sections.
    static constexpr int c_iTokenBDC = 27;
    static constexpr int c_iTokenBI = 28;
    static constexpr int c_iTokenBMC = 29;
    static constexpr int c_iTokenBX = 31;
    static constexpr int c_iTokenDo = 33;
    static constexpr int c_iTokenDP = 34;
    static constexpr int c_iTokenEI = 35;
    static constexpr int c_iTokenEMC = 36;
    static constexpr int c_iTokenEX = 38;
    static constexpr int c_iTokenID = 42;
    static constexpr int c_iTokenMP = 46;
    static constexpr int c_iTokend0 = 73;
    static constexpr int c_iTokend1 = 74;
    static constexpr int c_iTokensh = 94;
    int DoXObject();
    int DoInlineImage(int iToken);
    int DoShading();
    int DoMarkedContent(int iToken);
    int DoCompatibility(int iToken);
    int DoGlyphMetrics(int iToken);
    double ImageMaskSmoothness(CPaint const& paint);
    // Per stored marked-content level above the first: whether it recorded a membership.
    std::vector<bool> m_aLevelMembership;

private:
    bool Prepare(IGraphicsOperators* pOperators, uint32_t option);

    std::chrono::nanoseconds m_Slice = c_DefaultSlice;
    // The token that ended the last parse (end or abort), 0 while it runs.
    int m_iFinalToken = 0;
};

} // namespace PDFDOC
