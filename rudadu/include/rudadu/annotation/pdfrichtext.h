// Rich text: the XHTML fragment of an "RC" entry with the CSS declarations of its "DS"
// default style. CRichTextParser turns the two into a flat list of styled runs and one
// alignment for the whole text; CRichTextAPGenerator cuts the runs into word boxes,
// breaks them into lines that fit a rectangle and writes them with the standard fonts,
// followed by the underline and line-through strokes.
//
// The parser knows the elements body, p, span, b, i and br and a fixed set of CSS
// properties; everything else is reported as a warning (0x00418810) and skipped, and
// text that is not well-formed XML is an error (0x8041080F). A paragraph that follows
// text not ended by a line break begins with a line-feed run, so that the words of two
// paragraphs never run together on one line.
//
// Where the bodies live: pdfrichtext_parser.cpp has the parser and the value readers,
// pdfrichtext_apgenerator.cpp the generator.
//
// One parser per annotation or cover page, one generator per appearance, one thread.
#pragma once

#include <rudadu/annotation/pdfapgenerator.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <libxml/xmlvisitor.h>

#include <cstdint>
#include <vector>

namespace RUV {
class IErrorContext;
} // namespace RUV

namespace PDF {

class CDocument;
struct CStandardFont;

// The complete style of one run.
struct CRichTextStyle {
    enum TScript : int32_t {
        eScriptNormal = 0,
        eScriptLowered = 1,
        eScriptRaised = 2,
    };
    enum TDecoration : int32_t {
        eDecorationUnderline = 1,
        eDecorationByWords = 2,
        eDecorationDouble = 4,
        eDecorationLineThrough = 8,
    };
    enum TFamily : int32_t {
        eFamilyHelvetica = 0,
        eFamilyTimes = 1,
        eFamilyCourier = 2,
        eFamilySymbol = 3,
        eFamilyZapfDingbats = 4,
    };

    int32_t m_iFamily = eFamilyHelvetica;
    double m_dSize = 12.0;
    bool m_bBold = false;
    bool m_bItalic = false;
    // 0x00BBGGRR: red in the low byte; 0 is black.
    uint32_t m_nColor = 0;
    int32_t m_nDecoration = 0;
    TScript m_script = eScriptNormal;
};

// One run: the style in force and its text (possibly empty).
class CRichTextElement : public RUV::CObject {
public:
    CRichTextElement(CRichTextStyle const& style, unsigned short const* pText, uint64_t nLength);
    ~CRichTextElement() override;

    CRichTextStyle m_style;
    RUV::CBasicString<unsigned short> m_text;
};

class CRichTextParser : public XML::CTraverser {
public:
    enum TAlignment : int32_t {
        eAlignLeft = 0,
        eAlignRight = 1,
        eAlignCenter = 2,
        eAlignJustify = 3,
    };

    CRichTextParser();
    ~CRichTextParser() override;
    CRichTextParser(CRichTextParser const&) = delete;
    CRichTextParser& operator=(CRichTextParser const&) = delete;

    // The zero-terminated UTF-16 texts are not copied: the caller keeps them alive until
    // Parse returns. Either clears the parsed flag.
    void SetRC(unsigned short const* szRC);
    void SetDS(unsigned short const* szDS);

    // Reads DS into the base style and walks RC into runs. True at once when parsed
    // already; false without RC and when RC is not well-formed XML (reported as
    // 0x8041080F to the context, no runs then). Style warnings go to the context too.
    bool Parse(RUV::IErrorContext* pErrorContext);

    // Reads CSS declarations into the style; unknown or malformed ones are reported and
    // skipped. Always true.
    bool ParseStyle(unsigned short const* szStyle, CRichTextStyle& style);
    // Report a warning about the declaration at p and move p to its end (the next
    // semicolon or the end of the text): the first for a property name that is known
    // but whose value is not, the second for a name that is none of the known ones.
    void StyleWarningAndAdvance(unsigned short const*& p, char const* szProperty);
    void StyleElementWarningAndAdvance(unsigned short const*& p);

    bool IsParsed() const noexcept { return m_bParsed; }
    // Set by every style warning; the parser never clears it.
    bool IsWarned() const noexcept { return m_bWarned; }
    RUV::CIObjectArray const& GetRuns() const noexcept { return m_runs; }
    int GetRunCount() const noexcept { return m_runs.size(); }
    // The run at the index, null outside the list.
    CRichTextElement const* GetRun(int i) const noexcept;
    int32_t GetAlignment() const noexcept { return m_iAlignment; }
    bool HasLineHeight() const noexcept { return m_bLineHeight; }
    double GetLineHeight() const noexcept { return m_dLineHeight; }
    // The base style of the last parse (DS read into the first entry of the stack).
    CRichTextStyle const& GetBaseStyle() const noexcept { return m_baseStyle; }

    // The walk over the XML document.
    int Visit(XML::CNode& node) override;
    int Visit(XML::CAttr& attr) override;
    int Visit(XML::CElement& element) override;
    int Visit(XML::CText& text) override;
    int Visit(XML::CCData& cdata) override;
    int Visit(XML::CComment& comment) override;
    int Visit(XML::CProcessingInstruction& pi) override;

private:
    // Reports 0x00418810 with the message text and sets the warned flag.
    void Warn(RUV::CBasicString<unsigned short> const& msg);
    void AddRun(unsigned short const* pText, uint64_t nLength);
    // The last run with text does not end with a line break.
    bool EndsInText() const noexcept;
    CRichTextStyle& Top();

    bool m_bParsed = false;
    bool m_bWarned = false;
    RUV::IErrorContext* m_pErrorContext = nullptr;
    unsigned short const* m_szRC = nullptr;
    unsigned short const* m_szDS = nullptr;
    RUV::CIObjectArray m_runs;
    int32_t m_iAlignment = eAlignLeft;
    bool m_bLineHeight = false;
    double m_dLineHeight = 0;
    RUV::CObjectBuffer<CRichTextStyle, false, 128ul> m_styles;
    // A copy of the base style, for text after the end of a body has emptied the stack.
    CRichTextStyle m_baseStyle;
    // Element depth of the walk, so that a deep document cannot exhaust the stack.
    int m_nDepth = 0;
};

// The value readers of ParseStyle. Each moves p past what it read; on failure p is
// where the value started (after the white space skipped before it).

// Skips white space, then matches the keyword as a case-sensitive prefix.
bool CompareAndAdvance(unsigned short const*& p, char const* szKeyword);
// Digits with an optional fraction (or a point and digits), optional white space and
// "pt". The number is stored when digits were read, also when the unit is missing (the
// result is then false).
bool ParseDouble(unsigned short const*& p, double& dValue);
// "bold", "normal" or "100" to "900" in hundreds.
bool ParseFontWeight(unsigned short const*& p, bool& bBold);
// A value beginning with a minus sign gives lowered, any other raised; digits and points
// after it are skipped, then "pt" is required (the script stays set without it).
bool ParseVerticalAlign(unsigned short const*& p, CRichTextStyle::TScript& script);

// A piece of one run's text: leading spaces, a word, trailing spaces, maybe a break.
struct CWordBox {
    CStandardFont const* m_pFont = nullptr;
    double m_dLeadingWidth = 0;
    int32_t m_nLeadingCount = 0;
    double m_dWordWidth = 0;
    int32_t m_nWordCount = 0;
    double m_dTrailingWidth = 0;
    int32_t m_nTrailingCount = 0;
    int32_t m_bBreak = 0;
    // 1 for LF or a lone CR, 2 for CR LF, 0 without a break.
    int32_t m_nBreakLength = 0;
    // The box's first character inside the run's text (not owned).
    unsigned short const* m_pText = nullptr;
    double m_dSize = 0;
    uint32_t m_nColor = 0;
    int32_t m_nDecoration = 0;

    enum TPart : int32_t {
        ePartLeading = 1,
        ePartWord = 2,
        ePartTrailing = 4,
    };
    double GetWidth(int32_t nMask) const noexcept;
    int32_t GetLength(int32_t nMask) const noexcept;
};

class CRichTextAPGenerator : public CAPGenerator {
public:
    // One line of the layout: its first and last box, ascent and descent (negative), the
    // width left over (negative when one box is too wide) and whether a break ends it.
    struct CLineInfo {
        int32_t m_iFirst = 0;
        int32_t m_iLast = 0;
        double m_dAscent = 0;
        double m_dDescent = 0;
        double m_dFreeWidth = 0;
        bool m_bBreak = false;
    };
    // One stroke to draw after the text.
    struct CDecorationInfo {
        int32_t m_nFlags = 0;
        uint32_t m_nColor = 0;
        double m_dSize = 0;
        // The font's x-height × size / 1000.
        double m_dXHeight = 0;
        double m_dStartX = 0;
        double m_dEndX = 0;
        double m_dY = 0;
    };

    // The parser is borrowed and must outlive the generation (the boxes point into its
    // runs); it is parsed by the caller. The flag goes to CAPGenerator.
    CRichTextAPGenerator(CDocument* pDocument, CObjectPtr const& pResources, RUV::IBasicStream<unsigned char>* pStream,
                         CRichTextParser const* pParser, bool bFlag);
    ~CRichTextAPGenerator() override;
    CRichTextAPGenerator(CRichTextAPGenerator const&) = delete;
    CRichTextAPGenerator& operator=(CRichTextAPGenerator const&) = delete;

    // Lays the runs out in the rectangle (2 points of margin left and right) and ends the
    // stream. False, nothing written, when the rectangle is 4 points wide or less or not
    // finite, and false for a run of a family outside 0 to 4.
    bool GenerateRichTextAP(CRect const& rect);

    // Results of the last generation.
    std::vector<CWordBox> const& GetWordBoxes() const noexcept { return m_boxes; }
    std::vector<CLineInfo> const& GetLineInfos() const noexcept { return m_lineInfos; }
    std::vector<CDecorationInfo> const& GetDecorations() const noexcept { return m_decorations; }
    bool HasMissingGlyphs() const noexcept { return m_bMissingGlyphs; }

    // The standard font of a run's family, bold and italic (Courier never bold or
    // italic); null for a family outside 0 to 4.
    static CStandardFont const* FontOf(CRichTextStyle const& style) noexcept;

protected:
    bool ConstructWordBoxes();
    void ComputeLineInfos();
    bool GenerateAppearance();
    void CreateTextDecorations(CWordBox const& box, double x, double y);
    void GenerateTextDecorationAppearance();
    // One width per character in the current font and size; TAB, LF and CR count 0,
    // NUL ends nothing either (stretches run between them).
    void GetWidths(unsigned short const* pText, int nLength, std::vector<double>& widths);
    using CContentGeneratorEx::GetWidths;

    double m_dLeft = 0;
    double m_dBottom = 0;
    double m_dRight = 0;
    double m_dTop = 0;
    double m_dAvailableWidth = 0;
    CRichTextParser const* m_pParser = nullptr;
    std::vector<CWordBox> m_boxes;
    std::vector<CLineInfo> m_lineInfos;
    std::vector<CDecorationInfo> m_decorations;
    bool m_bMissingGlyphs = false;

private:
    // The open strokes of the current line, as indexes into the decorations.
    std::vector<size_t> m_openUnderlines;
    size_t m_iOpenLineThrough = 0;
    bool m_bOpenLineThrough = false;
    std::vector<double> m_charWidths;
};

} // namespace PDF
