// Toolbox text: a list of fragments, each a run of UTF-16 text with one complete text
// state, and the generator that builds such a list with a small typesetting interface
// (set a state item, move, show text with line breaks, measure). The content generator
// paints a text as a whole in one text object.
//
// A fragment's state is fixed once it holds text: a state change after text was added
// starts a new fragment that continues the previous state.
//
// PDF::TBX::CText is the toolbox's text of fragments; the text run of the extraction is
// PDF::CText (font/pdftext.h). Nothing here is shared between threads.
#pragma once

#include <rudadu/toolbox/pdftoolbox.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <libdoc/docgraphics.h>

namespace PDF {

class CFont;

namespace TBX {

class CTextFragment : public RUV::CObject {
public:
    // Everything the text of one fragment is shown with.
    class CTextState {
    public:
        CTextState() = default;
        CTextState(CTextState const& other) = default;
        // Copies every member except the default-fill flag (the target keeps its own)
        // and clears the target's positioned flag.
        CTextState& operator=(CTextState const& other);

        // Members in this order.
        DOC::CPaint m_fill;
        // With neither a usable fill nor a stroke the text is painted opaque black.
        bool m_bDefaultFill = true;
        DOC::CStrokeParams m_stroke;
        // Not owned: the document keeps its fonts.
        PDF::CFont* m_pFont = nullptr;
        double m_dCharSpacing = 0.0;
        // Applied to U+0020 through the widths when painted.
        double m_dWordSpacing = 0.0;
        // A factor: 1.0 is 100 %.
        double m_dHorizontalScaling = 1.0;
        double m_dLeading = 0.0;
        double m_dFontSize = 1.0;
        double m_dRise = 0.0;
        RUV::CPoint m_position;
        // The fragment starts at m_position instead of where the previous one ended.
        bool m_bPositioned = false;
    };

    CTextFragment() = default;
    ~CTextFragment() override;
    CTextFragment(CTextFragment const&) = delete;
    CTextFragment& operator=(CTextFragment const&) = delete;

    RUV::CBasicString<unsigned short> m_text;
    CTextState m_state;

protected:
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }
};

// The fragments of a text, in order; one reference per fragment.
class CText : public RUV::CObject {
public:
    CText() = default;
    ~CText() override;
    CText(CText const&) = delete;
    CText& operator=(CText const&) = delete;

    // The last fragment; a new default one is added first when there is none.
    CTextFragment* GetLast();
    // A new fragment continuing the state of the one before it (see the assignment of
    // CTextState), appended.
    CTextFragment* Add();
    // The fragment a state change goes into: the last one while it holds no text, else
    // a new one from Add.
    CTextFragment* UpdateTS();

    int GetCount() const noexcept { return m_fragments.size(); }
    // Null outside 0 to GetCount() - 1.
    CTextFragment* GetAt(int nIndex) const noexcept { return m_fragments.GetAt(nIndex); }

protected:
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }

    RUV::CObjectArray<CTextFragment*> m_fragments;
};

// Builds a text: state changes follow the rule above, Show breaks lines.
class CTextGenerator : public RUV::CObject {
public:
    // Sets the font, the size and a leading of 1.2 times the size; moves to the point
    // when one is given.
    CTextGenerator(RUV::CObjectPtr<CText> const& pText, PDF::CFont* pFont, double dFontSize,
                   RUV::CPoint const* pPosition);
    ~CTextGenerator() override;
    CTextGenerator(CTextGenerator const&) = delete;
    CTextGenerator& operator=(CTextGenerator const&) = delete;

    CText* GetText() const noexcept { return m_pText.get(); }

    void SetFont(PDF::CFont* pFont);
    void SetFontSize(double dFontSize);
    void SetCharSpacing(double dCharSpacing);
    void SetWordSpacing(double dWordSpacing);
    void SetHorizontalScaling(double dScaling);
    void SetLeading(double dLeading);
    void SetRise(double dRise);
    // A copy of the paint, or no colour for null; either way the fragment is never
    // painted black by default.
    void SetFill(PDF::TBX::CPaint* pPaint);
    // A copy of the stroke, or no colour for null.
    void SetStroke(PDF::TBX::CStrokeParams* pStroke);
    // Where the next fragment starts; also where the following lines start, a leading
    // below each other.
    void MoveTo(RUV::CPoint const& point);

    // Appends the text (up to U+0000); CR, LF and CR LF each start a new line.
    void Show(unsigned short const* szText);
    // Appends exactly nCount units to the last fragment, breaks and zeros included.
    void Show(unsigned short const* pText, unsigned long nCount);
    // Show, then EndLine.
    void ShowLine(unsigned short const* szText);
    // A new fragment one leading below the position it continues.
    void EndLine();

    // The advance of the first nCount units under the fragment's state (glyph widths,
    // Tc, Tw for U+0020, horizontal scaling); 0 without fragment, font or text. A
    // character without a glyph counts code 0.
    double GetWidth(unsigned short const* pText, unsigned long nCount, CTextFragment* pFragment);
    // The advance of the whole text under the last fragment's state, split into code
    // pages for a font of a compound font (whose sub-font of the last run the last
    // fragment keeps); 0 for a null or empty text, without fragment or without font.
    double GetWidthEx(unsigned short const* szText);

protected:
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }

    // The fragment a state change goes into.
    CTextFragment* Update();
    // A new line: a fragment from Add, a leading below the position it continues.
    void NewLine();

    RUV::CObjectPtr<CText> m_pText;
};

} // namespace TBX
} // namespace PDF
