// Rich text (the XHTML body of a "RC" entry) as the creator needs it for a portfolio's
// cover page: the parser keeps the text of the paragraphs, the generator sets it line by
// line in Helvetica 12 pt inside a rectangle. Styles, spans and fonts of the rich text
// are the forms layer's, which replaces both classes; until then text that does not
// parse as XML is refused and everything else is plain text.
#pragma once

#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdfobject.h>

#include <string>
#include <vector>

namespace RUV {
class IErrorContext;
}

namespace PDF {

class CDocument;

class CRichTextParser {
public:
    // Rich text longer than this many UTF-16 units is refused.
    static constexpr size_t c_nMaxText = size_t(1) << 22;
    // Elements nested deeper than this are not looked into.
    static constexpr int c_nMaxDepth = 256;

    CRichTextParser() = default;
    ~CRichTextParser();
    CRichTextParser(CRichTextParser const&) = delete;
    CRichTextParser& operator=(CRichTextParser const&) = delete;

    // A copy of the zero-terminated text (null: none); the lines of an earlier parse go.
    void SetRC(unsigned short const* szRichText);
    // Reads the text as XML; the text of each p, div or li element (or of the root when
    // there is none) gives lines, split at line breaks. False when it does not parse.
    bool Parse(RUV::IErrorContext* pErrorContext);
    bool IsParsed() const noexcept { return m_bParsed; }
    std::vector<std::u16string> const& GetLines() const noexcept { return m_lines; }

private:
    std::u16string m_text;
    std::vector<std::u16string> m_lines;
    bool m_bParsed = false;
};

class CRichTextAPGenerator {
public:
    static constexpr double c_dFontSize = 12;
    static constexpr double c_dLeading = 14.4;

    // Writes into the stream and adds its font to the resources dictionary (both kept);
    // the parser is borrowed. The flag is the forms layer's and is not used.
    CRichTextAPGenerator(CDocument* pDocument, CObjectPtr const& pResources, TByteStream* pOutput,
                         CRichTextParser const* pParser, bool bUnused);
    ~CRichTextAPGenerator();
    CRichTextAPGenerator(CRichTextAPGenerator const&) = delete;
    CRichTextAPGenerator& operator=(CRichTextAPGenerator const&) = delete;

    // Sets the parsed lines from the top left of the rectangle, breaking them at spaces
    // (inside a word when one does not fit) to the rectangle's width; lines below its
    // bottom are left out. False for an unparsed text, an empty rectangle or a failed
    // write.
    bool GenerateRichTextAP(CRect const& rect);

private:
    CObjectPtr FontResource();

    CDocument* m_pDocument;
    CObjectPtr m_pResources;
    CByteStreamPtr m_pOutput;
    CRichTextParser const* m_pParser;
};

} // namespace PDF
