// The compound font the document creator builds over a main simple font: one logical
// font written as several PDF fonts that share the main font's descriptor and program.
// Sub-fonts are made on first request, one per Windows code page: a simple font whose
// encoding differs from WinAnsi by Differences (874, 1250, 1251, 1253 to 1257, -1 for the
// symbol table), or a Type 0 font over a predefined Unicode CMap (932, 936, 949, 950) or
// Identity-H (key 0, every other key, and all of CJK in PDF/A-1 documents). Each sub-font
// holds a counted reference to the compound font; the compound font holds plain
// pointers to the fonts, which belong to the document.
#pragma once

#include <rudadu/font/pdfcompoundfont.h>
#include <rudadu/syntax/pdfobject.h>

#include <cstdint>
#include <map>
#include <vector>

namespace PDF {

class CCreator;
class CFont;
class CFontProgram;

class CCreatorCompoundFont : public CCompoundFont {
public:
    // The main font under its key (1252 from the creator), the font file (a reference
    // is kept) and the name of the font to take from a collection (copied; may be null),
    // both handed to the creator for Type 0 sub-fonts, and the program all sub-fonts
    // share, deleted with the compound font when bOwnsProgram. The main font holds a
    // reference to the compound font from here on.
    CCreatorCompoundFont(CFont* pMainFont, int nKey, RUV::IBasicStream<unsigned char>* pFontFile,
                         unsigned short const* szName, CFontProgram* pProgram, bool bOwnsProgram);
    ~CCreatorCompoundFont() override;
    CCreatorCompoundFont(CCreatorCompoundFont const&) = delete;
    CCreatorCompoundFont& operator=(CCreatorCompoundFont const&) = delete;

    // The sub-font for a code page, made on first request and answered from then on;
    // null (nothing kept) when the document is not under creation, when a Type 0 font is
    // needed without a font file, or when the font cannot be made.
    CFont* GetFont(int nCodePage) override;
    // Finishes (FinalizeSimpleFont) and writes the simple sub-fonts still locked in
    // memory. A sub-font that cannot be written does not keep the others unwritten: all
    // are tried, and the answer is false when one failed.
    bool UnlockAndStore() override;

    CFont* GetMainFont() const noexcept { return m_pMainFont; }

protected:
    // The Type 0 sub-font over the CMap, made by the creator's embedded-font factory
    // (CCreator::CreateEmbeddedFont) from the font file and name, subset, embedded for
    // Identity-H; null when the factory makes none.
    virtual CFont* CreateType0Font(CCreator& creator, char const* szCMap, bool bIdentity);
    // The simple sub-font of a code-page table of 256 glyph-list indexes.
    CFont* CreateSimpleFont(CCreator& creator, uint16_t const* pTable);

    RUV::IBasicStream<unsigned char>* FontFile() const noexcept { return m_pFontFile.get(); }
    // The name as given, null when none was.
    unsigned short const* FontName() const noexcept { return m_name.empty() ? nullptr : m_name.data(); }

    std::map<int32_t, CFont*> m_fonts;
    CByteStreamPtr m_pFontFile;
    std::vector<unsigned short> m_name;
    CFont* m_pMainFont;
    CFontProgram* m_pProgram;
    bool m_bOwnsProgram;
};

} // namespace PDF
