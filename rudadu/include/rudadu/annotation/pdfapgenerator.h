// Text in appearance streams. CDAParser resolves a default-appearance string ("DA" of a
// field, of the form or of a free-text annotation) into a font object, the standard font
// that stands for it, a size and colours. CAPGenerator writes the content that shows text:
// it picks and makes the font for the text (embedded from an installed font in a document
// being created, otherwise non-embedded or a standard font), breaks the text into lines,
// sizes it automatically, places it by quadding, lays out comb cells and check glyphs, and
// swaps device colour spaces for the ones a document being created must use.
//
// Where the bodies live: pdfannotation_daparser.cpp has CDAParser,
// pdfannotation_apgenerator.cpp CAPGenerator.
//
// One parser per string, one generator per appearance stream, one thread.
#pragma once

#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/syntax/pdfstring.h>

#include <cstdint>
#include <string>
#include <vector>

namespace RUV {
template <class T>
class IBasicStream;
} // namespace RUV

namespace PDF {

class CColorSpace;
class CDocument;
class CFont;
struct CStandardFont;

// --- The default-appearance parser ------------------------------------------------------

// Runs a DA string through the content parser. After Parse the graphics state holds the
// font object (from the form's "DR", else made as a standard font with WinAnsiEncoding
// when there is a document), the size of the last "Tf" and the colours the string sets.
class CDAParser : public CContentParser {
public:
    // The text is copied; the document may be null (then no font object is made).
    CDAParser(CDocument* pDocument, CString const& da);
    CDAParser(CDocument* pDocument, char const* szDA);
    ~CDAParser() override;
    CDAParser(CDAParser const&) = delete;
    CDAParser& operator=(CDAParser const&) = delete;

    // Parses the string and resolves the font. False when the string does not parse;
    // the standard font is then Helvetica and the font object what the parse left.
    bool Parse();

    // Records the name and the size; the font is looked up by Parse.
    void OnFont(char const* szName, double dSize) override;

    // The standard font chosen by Parse (a row of g_StandardFont), null before.
    CStandardFont const* GetStandardFont() const noexcept { return m_pStandardFont; }
    // The operand name of the last "Tf", empty without one.
    std::string const& GetFontName() const noexcept { return m_fontName; }
    // The font object of the text state (owned by the document), null when none.
    CFont* GetFont() const noexcept { return m_GraphicsState.m_pFont; }
    // The size of the last "Tf" (0 asks for automatic size), else the starting size.
    double GetFontSize() const noexcept { return m_GraphicsState.m_dFontSize; }

protected:
    CStandardFont const* m_pStandardFont = nullptr;
    std::string m_fontName;
};

// --- The appearance generator ------------------------------------------------------------

class CAPGenerator : public CContentGeneratorEx {
public:
    // One line of the last layout: the first character, the number of characters and
    // their summed advance in text space units.
    struct CLineEntry {
        int32_t m_iStart = 0;
        int32_t m_nLength = 0;
        double m_dWidth = 0;
    };

    // The content goes to the stream; the resources are those of the stream. bFlag is
    // kept for derived generators. Real numbers are written with 6 significant digits.
    CAPGenerator(CDocument* pDocument, CObjectPtr const& pResources, RUV::IBasicStream<unsigned char>* pStream,
                 bool bFlag);
    ~CAPGenerator() override;
    CAPGenerator(CAPGenerator const&) = delete;
    CAPGenerator& operator=(CAPGenerator const&) = delete;

    // --- Fonts and the default appearance ---------------------------------------------

    using CContentGeneratorEx::SetFont;
    // Makes the font that stands for the standard font and can show the text (UTF-16,
    // nLength -1: up to the terminating zero; null: no text), adds it to the resources and
    // selects it. In a document being created a text font is embedded from the installed
    // font nearest to it (or covering the text's code pages); otherwise, and when that
    // fails, a symbol font is the standard font, a text font a non-embedded Identity-H
    // font when the text needs characters PDFDocEncoding lacks, else the standard font.
    // When only a non-embedded font could be made for a PDF/A document, the document's
    // compliance is lowered to plain PDF of the same version: the font is kept rather
    // than refused, and the caller sees the change in GetCompliance of the document.
    // Null only for a null standard font (nothing selected then).
    CFont* SetFont(CStandardFont const* pStandardFont, unsigned short const* szText, int nLength = -1);
    // Font, size and colours of the DA string for the text; false (logged at error) when
    // no font could be made, nothing set then.
    bool DefaultAppearance(CString const& da, unsigned short const* szText);

    // Select a colour space; device spaces become the apt device spaces of a document
    // being created.
    void SetStrokeColorSpace(CColorSpace* pColorSpace);
    void SetFillColorSpace(CColorSpace* pColorSpace);

    // The Unicode rule for the current font: its characters are Unicode values (CID or
    // not symbolic, the font's answer kept by the font) rather than codes. False without
    // a font.
    bool IsUnicodeFont();

    // --- Layout ----------------------------------------------------------------------

    // Lays out and shows the text in the rectangle (automatic size when the font size is
    // 0). False without a current font (nothing written) or when a line could not be
    // shown in full (the other lines are still written).
    bool LayoutText(CRect const& rect, unsigned short const* szText, bool bMultiLine,
                    CAnnotation::TQuadding eQuadding);
    // Measures only: fills the line list and the four measures, writes nothing.
    void TryLayoutText(CRect const& rect, unsigned short const* szText, bool bMultiLine, bool bCompressLeading);
    // Writes the text object for the current line list; true when every line was shown.
    bool DoLayoutText(CRect const& rect, unsigned short const* szText, bool bMultiLine,
                      CAnnotation::TQuadding eQuadding);
    // Rescales the last measurement to another font size (and makes it the font size).
    void UpdateSize(double dSize, bool bMultiLine);
    // Each character centred in its own cell of width W / nMaxLength. A maximum length
    // of 0 or less has no cells: the text is laid out as single-line, left-aligned text.
    bool LayoutCombText(CRect const& rect, unsigned short const* szText, int nMaxLength);
    // One ZapfDingbats character code centred in the rectangle.
    bool LayoutCheck(CRect const& rect, unsigned short nCode);

    // --- Results of the last measurement ------------------------------------------------

    double GetMaxLineWidth() const noexcept { return m_dMaxLineWidth; }
    double GetTextHeight() const noexcept { return m_dTextHeight; }
    double GetNeededWidth() const noexcept { return m_dNeededWidth; }
    double GetNeededHeight() const noexcept { return m_dNeededHeight; }
    std::vector<CLineEntry> const& GetLines() const noexcept { return m_lines; }
    bool GetFlag() const noexcept { return m_bFlag; }

    // The layout quantities at font size s.
    static double Leading(double s) noexcept { return 1.15 * s; }
    static double Margin(double s) noexcept { return 0.025 * s + 1.7; }
    static double TopAllowance(double s, bool bMultiLine) noexcept
    {
        return bMultiLine ? 0.4 * s + 2 : 0.32 * s + 0.0005;
    }
    static double BottomAllowance(double s, bool bMultiLine) noexcept
    {
        return bMultiLine ? 0.8 * s + 6 : -0.05 * s + 0.0005;
    }

protected:
    double m_dMaxLineWidth = 0;
    double m_dTextHeight = 0;
    double m_dNeededWidth = 0;
    double m_dNeededHeight = 0;
    bool m_bFlag = false;
    std::vector<CLineEntry> m_lines;

    // The advances of the last measurement, reused between calls.
    std::vector<double> m_advances;
};

} // namespace PDF
