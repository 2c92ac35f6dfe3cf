// The Type 1 program: the font program interface over one parsed Type 1 font (the data of
// a FontFile stream, an installed Type 1 file or a converted font). Glyphs are the
// charstrings in CharStrings order, named by their keys.
#pragma once

#include <rudadu/fontprog/pdffontprogram.h>

#include <memory>

namespace PFB {
class CPFB;
}

namespace PDF {

class CFontProgramType1 : public CFontProgram {
public:
    CFontProgramType1();
    ~CFontProgramType1() override;

    // Whether the stream starts as a segmented binary (0x80 0x01) or text ("%!") file.
    static bool CanRead(RUV::IBasicStream<unsigned char>* pStream);

    bool OnIsCID() const override;
    int OnGetType() const override { return 1; }
    int OnGetFontFileType() const override { return 1; }
    char const* OnGetFileNameTemplate() const override { return "fnt%d.pfb"; }
    bool OnRead(RUV::CBufferedInputStream* pInput, char const* szFontName, bool bFlag) override;
    bool OnWrite(RUV::CBufferedOutputStream* pOutput) override;
    // The font file of a PDF font: its encoding, a usable box, glyph names that carry the
    // text when bExtractable; a file name with .ttf or .otf asks for a conversion.
    bool OnWrite(RUV::CBufferedOutputStream* pOutput, CFont* pFont, char const* szFileName, bool bBinary,
                 bool bExtractable) override;
    bool OnUpdateForPdf(int) override { return true; }
    bool OnPrepareInstalledFontForPdf() override { return true; }
    unsigned short const* OnGetBaseFont() override;
    int OnGetFirstChar() const override;
    int OnGetLastChar() const override;
    double const* OnGetWidths() override;
    char const* const* OnGetCharset() override;
    bool OnSetCharset(char const* const*) override { return false; }
    char const* const* OnGetEncoding() override;
    uint16_t const* OnGetGIDToUnicodeMap() override;
    bool OnGetFontMatrix(CTransformMatrix& matrix) override;
    char const* OnGetFontStretch() const override { return "Normal"; }
    int OnGetFontWeight() const override;
    unsigned OnGetFlags() const override;
    bool OnGetFontBBox(RUV::CRect& rect) override;
    double OnGetItalicAngle() const override;
    double OnGetAscent() const override;
    double OnGetDescent() const override;
    double OnGetLeading() const override { return 0; }
    double OnGetCapHeight() const override { return 0; }
    double OnGetXHeight() const override { return 0; }
    double OnGetStemV() const override;
    double OnGetStemH() const override;
    bool OnGetCIDToGIDMap(int nCount, bool bSymbolic, char const* const* pNames) override;
    uint16_t* OnGetCIDToGIDMap(int, wchar_t const*) override { return nullptr; }
    uint16_t const* OnGetGIDToCIDMap() override { return nullptr; }
    int OnGetCIDCount(char const* const*) const override { return 256; }
    int OnGetCharOffset() const override { return 0; }
    int OnGetGlyphCount() const override;
    bool OnHasGlyphOutline(int nGlyph) override;
    COutline* OnGetGlyphOutline(int nGlyph, bool bHints) override;
    bool OnSetBaseFont(unsigned short const* szName) override;
    bool OnSetEncoding(char const* const* pNames) override;
    bool OnSetFontStretch(char const*) override { return false; }
    bool OnSetFontWeight(int nWeight) override;
    bool OnSetFlags(unsigned nFlags) override;
    bool OnSetFontBBox(CRect const& rect) override;
    bool OnSetItalicAngle(double d) override;
    bool OnSetAscent(double d) override;
    bool OnSetDescent(double d) override;
    bool OnSetLeading(double) override { return true; }
    bool OnSetCapHeight(double) override { return true; }
    bool OnSetXHeight(double) override { return true; }
    bool OnSetStemV(double d) override;
    bool OnSetStemH(double d) override;
    bool OnDoSubsetting(int nFlags) override;
    bool OnPrepareSubsetting() override;
    void OnComputeFingerprint(RUV::CHashFunction& hash) override;
    void OnComputeGlyphFingerprint(RUV::CHashFunction& hash, int nGlyph, bool) override;
    int OnDoMerge(CFontProgram* pOther, int nFlags) override;
    int OnDuplicateGlyph(int nGlyph, int nCode, char const* szName) override;
    int64_t OnGetLength1() override;

    PFB::CPFB& Font() noexcept { return *m_pFont; }

    // The clear-text, encrypted and trailer lengths the last write produced.
    int64_t m_nLength1 = 0;
    int64_t m_nLength2 = 0;
    int64_t m_nLength3 = 0;

private:
    bool WriteMetrics(char const* szFontFile, CFont* pFont);
    bool WriteOpenType(RUV::CBufferedOutputStream* pOutput, CFont* pFont, bool bExtractable);

    std::unique_ptr<PFB::CPFB> m_pFont;
    unsigned short m_baseFont[128] = {};
};

} // namespace PDF
