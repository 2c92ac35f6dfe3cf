// The program of an OpenType font with CFF outlines ("OTTO"): the sfnt tables are held by
// a TrueType program, the "CFF " table by a CFF program, and each question goes to the
// one that knows best. Written back as an OpenType file (FontFile3, subtype OpenType).
#pragma once

#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>

#include <cstdint>

namespace PDF {

class CFontProgramOpenType : public CFontProgram {
public:
    CFontProgramOpenType();
    ~CFontProgramOpenType() override;

    // Whether the four bytes at the offset (a collection member's start, else 0) are "OTTO".
    static bool CanRead(RUV::IBasicStream<unsigned char>* pStream, int64_t nOffset);

    // A new program of the same glyphs that is a plain CFF program (from the "CFF " table)
    // or, for a font without CFF data, a TrueType program; its used-glyph set copies this
    // one's. Owned by the caller; null when the font cannot be written or read back.
    CFontProgram* ConvertToCFForTTF();

    bool OnIsCID() const override;
    int OnGetType() const override { return m_bCFF ? 3 : 2; }
    int OnGetFontFileType() const override { return 3; }
    char const* OnGetFileNameTemplate() const override { return "fnt%d.otf"; }
    bool OnRead(RUV::CBufferedInputStream* pInput, char const* szFontName, bool bFlag) override;
    bool OnWrite(RUV::CBufferedOutputStream* pOutput) override;
    bool OnWrite(RUV::CBufferedOutputStream* pOutput, CFont* pFont, char const* szFileName, bool bFlag,
                 bool bExtractable) override;
    // The sfnt side's preparation, except that a descendant of a Type 0 font keeps the cmap
    // and name tables (trimmed as for a simple font): an OpenType font needs both.
    bool OnUpdateForPdf(int nMode) override { return m_tt.OnUpdateForPdf((nMode & 6) ? nMode : (nMode | 2)); }
    bool OnPrepareInstalledFontForPdf() override;
    unsigned short const* OnGetBaseFont() override { return m_tt.OnGetBaseFont(); }
    int OnGetFirstChar() const override { return 32; }
    int OnGetLastChar() const override { return 255; }
    double const* OnGetWidths() override;
    char const* const* OnGetCharset() override;
    bool OnSetCharset(char const* const* pNames) override;
    char const* const* OnGetEncoding() override;
    // From the cmap; one entry per CFF glyph also when maxp counts fewer.
    uint16_t const* OnGetGIDToUnicodeMap() override;
    bool OnGetFontMatrix(CTransformMatrix& matrix) override;
    char const* OnGetFontStretch() const override;
    int OnGetFontWeight() const override;
    unsigned OnGetFlags() const override { return m_tt.OnGetFlags(); }
    bool OnGetFontBBox(RUV::CRect& rect) override;
    double OnGetItalicAngle() const override;
    double OnGetAscent() const override;
    double OnGetDescent() const override;
    double OnGetLeading() const override;
    double OnGetCapHeight() const override;
    double OnGetXHeight() const override;
    double OnGetStemV() const override { return 0; }
    double OnGetStemH() const override { return 0; }
    bool OnGetCIDToGIDMap(int nCount, bool bSymbolic, char const* const* pNames) override;
    uint16_t* OnGetCIDToGIDMap(int nCount, wchar_t const* pUnicodes) override;
    uint16_t const* OnGetGIDToCIDMap() override;
    bool OnGetCpr(uint32_t* pRanges) override;
    void OnGetUnicodeRanges(CCodeRanges& ranges, CCodeRanges& inverse) override
    {
        m_tt.OnGetUnicodeRanges(ranges, inverse);
    }
    int OnGetCIDCount(char const* const* pNames) const override;
    int OnGetCharOffset() const override { return 0; }
    int OnGetGlyphCount() const override;
    bool OnHasGlyphOutline(int nGlyph) override;
    COutline* OnGetGlyphOutline(int nGlyph, bool bFlag) override;
    bool OnSetBaseFont(unsigned short const* szName) override;
    bool OnSetEncoding(char const* const* pNames) override;
    bool OnSetFontStretch(char const*) override { return true; }
    bool OnSetFontWeight(int nWeight) override;
    bool OnSetFlags(unsigned nFlags) override;
    bool OnSetFontBBox(CRect const& rect) override;
    bool OnSetItalicAngle(double dAngle) override;
    bool OnSetAscent(double d) override;
    bool OnSetDescent(double d) override;
    bool OnSetLeading(double d) override;
    bool OnSetCapHeight(double) override { return true; }
    bool OnSetXHeight(double) override { return true; }
    bool OnSetStemV(double d) override;
    bool OnSetStemH(double d) override;
    bool OnDoSubsetting(int nFlags) override;
    bool OnPrepareSubsetting() override;
    // Merging OpenType programs (pdffontprogram_opentype_merge.cpp).
    int OnDoMerge(CFontProgram* pOther, int nFlags) override;
    void OnComputeFingerprint(RUV::CHashFunction& hash) override;
    void OnComputeGlyphFingerprint(RUV::CHashFunction& hash, int nGlyph, bool bFlag) override;
    int OnDuplicateGlyph(int nGlyph, int nCode, char const* szName) override;
    int64_t OnGetLength1() override { return 0; }

    // Whether the sfnt has a VORG table (vertical origins a CFF subset would lose).
    bool HasVORG() const;
    // The head unitsPerEm.
    unsigned GetUnitsPerEm() const noexcept { return m_tt.m_ttf.m_head.unitsPerEm; }

    // The sfnt side (every table, "CFF " included as raw data) and the CFF side.
    CFontProgramTrueType m_tt;
    CFontProgramType1C m_cff;
    // Set when the sfnt had a non-empty "CFF " table that was read into m_cff.
    bool m_bCFF = false;

private:
    // Writes the CFF font set (a subset's without the subroutines its glyphs no longer
    // call).
    bool WriteCFF(RUV::CBufferedOutputStream* pOutput);
    // Runs f with this program's used-glyph set lent to the inner program and taken back
    // as the inner program left it.
    template <class F>
    auto WithGIDSet(CFontProgram& inner, F&& f);
};

} // namespace PDF
