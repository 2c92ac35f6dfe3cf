// One logical font written as several PDF fonts sharing one font program: a main font
// and sub-fonts made on demand, one per Windows code page (874, 932, 936, 949, 950,
// 1250 to 1257), -1 for the symbol sub-font and 0 for the Identity-H sub-font. Every
// sub-font holds a counted reference to its compound font (CFont::GetCompoundFont) and
// carries its code page as its compound key (CFont::GetCompoundKey).
//
// Only the interface the content writers use lives here; the document creator derives
// the class that builds the sub-fonts.
#pragma once

#include <rudadu/syntax/pdfcompliance.h>

#include <duzuru/core/ruvobject.h>

#include <cstdint>

namespace PDF {

class CFont;

class CCompoundFont : public RUV::CObject {
public:
    ~CCompoundFont() override;

    // The sub-font for a code page, made on first request; null when it cannot be made.
    virtual CFont* GetFont(int nCodePage) = 0;
    // Finishes and writes the simple sub-fonts still held in memory (the document
    // creator calls it once while finishing the document); false when writing one
    // failed. The compound font the creator builds finishes its sub-fonts; this one has
    // none of its own to write and answers true.
    virtual bool UnlockAndStore();

    // The compliance of the main font's document: PDF/A-1 switches the CJK code pages off.
    CCompliance m_compliance;
    // The program's OS/2 code-page range bits; all set when the program has none.
    uint32_t m_nCodePageBits = 0xFFFFFFFF;
};

// The code page whose sub-font shows a character, by the character's OS/2 code-page
// bits: 1252, 1250, 1251, 1253 to 1257, 874, -1 (symbols); then, unless the compliance
// is PDF/A-1, the CJK code pages 932, 936, 949, 950 among nSupportedBits; else 0.
int GetCodePageOfChar(unsigned short nChar, uint32_t nSupportedBits, bool bPDFA1) noexcept;

} // namespace PDF
