// A run of text in one font with its text state: the UTF-16 text, the matrices that
// place it (the CTM and the text matrix at its first character), the spacing, scaling,
// rise and leading, and per character the glyph width and the advance to the next
// character. A run answers where its characters stand, how long it is, which way it
// goes and what box it covers, in the space its CTM maps to.
//
// The box of a run is measured from advances, not from glyph outlines: along the
// baseline it spans the advances of its characters (the last one by its width); across
// it a Type 3 font's glyph-procedure box (else its FontBBox) under its font matrix and
// the font size, any other font -0.25 to 1 times the size, and vertical runs 0.4 times
// the size on either side of the line.
//
// Widths, advances, spacing and rise are in unscaled text space (text space units times
// the font size, before the text matrix); positions and derived lengths in the space the
// CTM maps to. The characters and metrics grow in steps of 64 entries.
#pragma once

#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvgraphics.h>

#include <cstdint>
#include <optional>
#include <string>

namespace PDF {

class CFont;
class CGraphicsState;

// The vertical distance below which compare_text orders runs by x; 3.0 on every thread
// until that thread sets it.
extern thread_local double g_dTolerance;

class CText {
public:
    static constexpr int c_nGrowth = 64;
    // The most characters a run holds; Alloc clamps to it and Append stops there.
    static constexpr int c_nMaxLength = 1 << 24;

    // One character's glyph width and its advance to the next character.
    struct CMetric {
        double m_dWidth = 0;
        double m_dAdvance = 0;
    };

    explicit CText(CFont* pFont);
    // The matrices, font and text state of the graphics state; no characters.
    explicit CText(CGraphicsState const& gs);
    virtual ~CText();
    CText(CText const& other);
    CText& operator=(CText const& other);

    // Frees characters, metrics and positions: length and capacity 0.
    void Clear();
    // Sets the length to n and makes room for it; new entries are zero.
    void Alloc(int n);
    // Replaces the characters (nLength units, -1: up to the terminator); null clears
    // the run. Without a font or encoding the run stays as it was. The metrics stay zero
    // until GetWidth measures them.
    void SetText(unsigned short const* pText, int nLength = -1);
    // Appends the characters of the codes shown with the state's font and moves the
    // state's text matrix past them; false when the font has no encoding.
    bool Add(CGraphicsState& gs, unsigned char const* pCodes, int nLength);
    void ToLower();

    // length + 1 points: the origin of each character, then the end of the run.
    CVector* GetPosition();
    // The displacement from the start to the end of the run (0, 0 when empty).
    bool GetWidth(double& dx, double& dy) const;
    // The length of that displacement, negative when the run goes backwards.
    double GetWidth() const;
    // The length of one space of the font at the run's size, in CTM space.
    double GetSpaceAdvance() const;
    // The size of the font in CTM space.
    double GetFontSize() const;
    // The direction of the run in radians.
    double GetRotation();
    // The font's base name without a subset tag (owned by the font), or null.
    unsigned short const* GetFontName() const;
    // The text rendering matrix at the start of the run.
    void GetMatrix(CTransformMatrix& matrix) const;
    // The box of characters nFirst to nFirst + nCount - 1 (a negative first: from 0, a
    // negative count: to the end), as corners or as the rectangle around them. False
    // when the range holds no character (the box then has no extent).
    bool GetBoundingBox(RUV::CQuadPoints& quad, int nFirst, int nCount) const;
    bool GetBoundingBox(CRect& box, int nFirst, int nCount) const;

    CFont* GetFont() const noexcept { return m_pFont; }
    void SetFont(CFont* pFont) noexcept { m_pFont = pFont; }
    CTransformMatrix const& GetTextMatrix() const noexcept { return m_textMatrix; }
    void SetTextMatrix(CTransformMatrix const& matrix) noexcept { m_textMatrix = matrix; }
    bool IsVertical() const noexcept { return m_bVertical; }
    void SetVertical(bool bVertical) noexcept { m_bVertical = bVertical; }
    int GetCount() const noexcept { return m_nLength; }
    int GetCapacity() const noexcept { return m_nCapacity; }
    double GetAdvance(int i) const noexcept;
    double GetCharWidth(int i) const noexcept;
    // Appends one character with its metrics; false (nothing appended) at c_nMaxLength.
    bool Append(unsigned short ch, double dWidth, double dAdvance);

    CTransformMatrix m_ctm;
    CTransformMatrix m_textMatrix;
    // The text origin after the last character (before the CTM).
    double m_dEndX = 0;
    double m_dEndY = 0;
    double m_dFontSize = 1;
    // Horizontal scaling as a factor (1 is 100 %).
    double m_dHorizScaling = 1;
    double m_dRise = 0;
    CMetric* m_pMetrics = nullptr;
    CFont* m_pFont;
    // Computed on demand; dropped whenever the length changes.
    mutable CVector* m_pPositions = nullptr;
    // The text, zero-terminated; m_nLength units without the terminator.
    unsigned short* m_pText = nullptr;
    int32_t m_nCapacity = 0;
    int32_t m_nLength = 0;
    bool m_bVertical = false;
    double m_dCharSpacing = 0;
    double m_dWordSpacing = 0;
    // The text leading negated, as the graphics state keeps it (what T* adds).
    double m_dLeading = 0;
    // The character codes as shown, one byte each (simple fonts only).
    std::string m_codes;
    std::optional<int32_t> m_MCID;

private:
    // Reallocates characters and metrics to the capacity (a multiple of c_nGrowth above
    // the length), keeping the entries and zeroing the new ones.
    void Reserve(int nCapacity);
    // Fills the positions array when it is missing.
    void ComputePositions() const;
    // Measures every character from the font (after SetText).
    void ComputeMetrics() const;
    // The matrix of text space to CTM space: the text matrix, then the CTM.
    CTransformMatrix GetTextToPage() const;
    // The extent across the baseline in unscaled text space.
    void GetCrossExtent(double& dLow, double& dHigh) const;
};

// Orders two runs (pointers to CText*) for reading: top to bottom, and left to right
// among runs whose starts lie within g_dTolerance of each other vertically. For the C
// library's qsort; not a strict weak order.
int compare_text(void const* pA, void const* pB);

} // namespace PDF
