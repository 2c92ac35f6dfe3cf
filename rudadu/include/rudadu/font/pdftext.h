// A run of text in one font with its text state: the UTF-16 text, the position and
// the spacing, scaling, rise and leading that place its characters, the text matrix
// that maps it to user space, and one advance per character.
//
// The rectangle of a run is measured from advances, not from glyph outlines: along the
// baseline it spans the advances of its characters; across it a Type 3 font's
// glyph-procedure box (else its FontBBox) under its font matrix and the font size, any
// other font -0.25 to 1 times the size, and vertical runs 0.4 times the size on either
// side of the line.
#pragma once

#include <rudadu/document/pdfvaluetypes.h>

#include <cstdint>
#include <vector>

namespace PDF {

class CFont;

class CText {
public:
    explicit CText(CFont* pFont) : m_pFont(pFont) {}
    ~CText();
    CText(CText const& other);
    CText& operator=(CText const& other);

    // Takes a copy of the text (nLength units, -1: up to its terminator), encodes it
    // with the font and sets each character's advance from the font's widths.
    void SetText(unsigned short const* pText, int nLength = -1);
    // The text displacement of the first character, in text space (size, spacing and
    // scaling included); replaces what its width would give.
    void SetFirstAdvance(double dAdvance) noexcept
    {
        m_dFirstAdvance = dAdvance;
        m_bFirstAdvance = true;
    }
    void SetTextMatrix(CTransformMatrix const& matrix) noexcept { m_textMatrix = matrix; }
    void SetVertical(bool bVertical) noexcept { m_bVertical = bVertical; }

    CFont* GetFont() const noexcept { return m_pFont; }
    CTransformMatrix const& GetTextMatrix() const noexcept { return m_textMatrix; }
    bool IsVertical() const noexcept { return m_bVertical; }
    int GetCount() const noexcept { return static_cast<int>(m_widths.size()); }
    // The displacement of character i in text space.
    double GetAdvance(int i) const noexcept;

    // The rectangle characters nFirst to nFirst + nCount - 1 cover (nCount -1: to the
    // end) in the space the text matrix maps to; false, with an empty rectangle, when
    // the range holds no character.
    bool GetBoundingBox(CRect& box, int nFirst, int nCount) const;

    // Position of the run's origin in text space.
    double m_dX = 0;
    double m_dY = 0;
    double m_dFontSize = 1;
    // Horizontal scaling as a fraction (1 is 100 %).
    double m_dHorizScaling = 1;
    double m_dRise = 0;
    double m_dCharSpacing = 0;
    double m_dWordSpacing = 0;
    double m_dLeading = 0;
    // The text, zero-terminated; m_nLength units without the terminator.
    unsigned short* m_pText = nullptr;
    int m_nLength = 0;

private:
    // The extent across the baseline of one unit of font size, rise excluded.
    void GetCrossExtent(double& dLow, double& dHigh) const;

    CFont* m_pFont;
    CTransformMatrix m_textMatrix;
    bool m_bVertical = false;
    bool m_bFirstAdvance = false;
    double m_dFirstAdvance = 0;
    // Per character: the glyph advance per unit of font size, and whether it is a
    // single-byte space (word spacing applies).
    std::vector<double> m_widths;
    std::vector<uint8_t> m_spaces;
};

} // namespace PDF
