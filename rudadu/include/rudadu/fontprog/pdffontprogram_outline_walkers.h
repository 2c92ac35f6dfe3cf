// Walkers of Type 1 and Type 2 charstrings: outline converters (two passes: count, then
// fill arrays of exactly that size), a bounding-box converter and the checkers that
// answer subsetting questions (seac components, used global subroutines, empty glyphs).
#pragma once

#include <rudadu/fontfile/cff.h>
#include <rudadu/fontprog/pdffontprogram_outline.h>
#include <rudadu/fontfile/pfbcharstring.h>

#include <duzuru/core/ruvgraphics.h>

#include <cstdint>

namespace PDF {

class CType1CharstringToOutlineConverter : public PFB::CType1CharStringParser {
public:
    CType1CharstringToOutlineConverter(PFB::CPFB& font, bool bHints);
    ~CType1CharstringToOutlineConverter() override;

    // A new path or compound owned by the caller; null for a null charstring or one that
    // draws no point.
    CFontOutlineTypes::COutline* Parse(unsigned char const* p, unsigned long nLength);

    void OnHStem(double y, double dy) override;
    void OnVStem(double x, double dx) override;
    void OnHStem3(double, double, double, double, double, double) override {}
    void OnVStem3(double, double, double, double, double, double) override {}
    void OnLineTo(double dx, double dy) override;
    void OnMoveTo(double dx, double dy) override;
    void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void OnClosePath() override;
    void OnSeac(double asb, double adx, double ady, int bchar, int achar) override;

    CFontOutlineTypes::CPath* m_pPath = nullptr;
    CFontOutlineTypes::CCompound* m_pCompound = nullptr;
    int32_t m_nPointCount = 0;
    int32_t m_nHintCount = 0;
    bool m_bCounting = false;
    bool m_bHints = false;

private:
    void Hint(double dPosition, double dWidth, uint8_t nFlags);
};

class CType2CharstringToOutlineConverter : public CFF::CType2Parser {
public:
    CType2CharstringToOutlineConverter(CFF::CDictionary* pDictionary, bool bHints);
    virtual ~CType2CharstringToOutlineConverter();

    // A new path or compound owned by the caller, or null.
    CFontOutlineTypes::COutline* Parse(int nGlyph);
    // The number of points of the glyph's outline (0 for an empty charstring).
    int32_t CountPoints(int nGlyph);

    void OnVStem(double x, double dx) override;
    void OnHStem(double y, double dy) override;
    void OnHintMask(unsigned char const* pMask, int nBytes) override;
    void OnLineTo(double dx, double dy) override;
    void OnMoveTo(double dx, double dy) override;
    void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void OnClosePath() override;
    void OnSeac(double asb, double adx, double ady, int bchar, int achar) override;

    CFontOutlineTypes::CPath* m_pPath = nullptr;
    CFontOutlineTypes::CCompound* m_pCompound = nullptr;
    int32_t m_nPointCount = 0;
    int32_t m_nHintCount = 0;
    bool m_bCounting = false;
    bool m_bHints = false;

private:
    void Hint(double dPosition, double dWidth, uint8_t nFlags);
};

class CType1CharstringToBBoxConverter : public PFB::CType1CharStringParser {
public:
    explicit CType1CharstringToBBoxConverter(PFB::CPFB& font) : PFB::CType1CharStringParser(font) {}

    // Grows the rectangle by the glyph's points, control points included; false for a
    // null charstring. Accent components are not walked.
    bool Parse(unsigned char const* p, unsigned long nLength, RUV::CRect& rect);
    void AddPoint(double x, double y);

    void OnLineTo(double dx, double dy) override;
    void OnMoveTo(double dx, double dy) override;
    void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void OnSeac(double, double, double, int, int) override {}

    double m_xMin = 0, m_xMax = 0, m_yMin = 0, m_yMax = 0;
};

// Marks (1) in the flag array, one byte per glyph, the glyphs a walked glyph's seac uses.
class CType1SeacChecker : public PFB::CType1CharStringParser {
public:
    CType1SeacChecker(PFB::CPFB& font, uint8_t* pFlags) : PFB::CType1CharStringParser(font), m_pFlags(pFlags) {}
    void OnSeac(double asb, double adx, double ady, int bchar, int achar) override;
    uint8_t* m_pFlags;
};

class CType2SeacChecker : public CFF::CType2Parser {
public:
    CType2SeacChecker(CFF::CDictionary* pDictionary, uint8_t* pFlags) : CFF::CType2Parser(pDictionary), m_pFlags(pFlags) {}
    void OnSeac(double asb, double adx, double ady, int bchar, int achar) override;
    uint8_t* m_pFlags;
};

// Marks the global subroutines a walked charstring calls, one byte per subroutine.
class CType2GSubrChecker : public CFF::CType2Parser {
public:
    CType2GSubrChecker(CFF::CDictionary* pDictionary, uint8_t* pFlags) : CFF::CType2Parser(pDictionary), m_pFlags(pFlags) {}
    void OnCallGSubr(int nIndex) override;
    uint8_t* m_pFlags;
};

class CType2CharstringChecker : public CFF::CType2Parser {
public:
    explicit CType2CharstringChecker(CFF::CDictionary* pDictionary) : CFF::CType2Parser(pDictionary) {}
    // True for a glyph that only moves or draws segments of zero length.
    bool IsEmpty(int nGlyph);
    void OnLineTo(double dx, double dy) override;
    void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;

    double m_x0 = 0, m_y0 = 0;
    bool m_bEmpty = true;
};

} // namespace PDF
