// The program of a bare CFF font (a Type1C or CIDFontType0C font file, or the CFF table
// of an OpenType font): name-keyed or CID-keyed, always the first font of the set.
#pragma once

#include <rudadu/pdffontprogram.h>

#include <cstdint>

namespace CFF {
class CCFF;
class CDictionary;
} // namespace CFF

namespace RUV {
class CHashFunction;
} // namespace RUV

namespace PDF {

// Feeds the data of a font DICT that decides how its glyphs look to the hash.
void HashFontDICTdata(RUV::CHashFunction& hash, CFF::CCFF const& cff, CFF::CDictionary const& dict);

class CFontProgramType1C : public CFontProgram {
public:
    CFontProgramType1C();
    ~CFontProgramType1C() override;

    // Whether the stream starts with a CFF header.
    static bool CanRead(RUV::IBasicStream<unsigned char>* pStream);

    bool OnIsCID() const override;
    int OnGetType() const override { return 3; }
    int OnGetFontFileType() const override { return 3; }
    char const* OnGetFileNameTemplate() const override { return "fnt%d.cff"; }
    bool OnRead(RUV::CBufferedInputStream* pInput, char const* szFontName, bool bFlag) override;
    bool OnWrite(RUV::CBufferedOutputStream* pOutput) override;
    bool OnWrite(RUV::CBufferedOutputStream* pOutput, CFont* pFont, char const* szFileName, bool bFlag,
                 bool bExtractable) override;
    unsigned short const* OnGetBaseFont() override;
    int OnGetFirstChar() const override;
    int OnGetLastChar() const override;
    double const* OnGetWidths() override;
    char const* const* OnGetCharset() override;
    bool OnSetCharset(char const* const* pNames) override;
    char const* const* OnGetEncoding() override;
    uint16_t const* OnGetGIDToUnicodeMap() override;
    bool OnGetFontMatrix(CTransformMatrix& matrix) override;
    // The matrix of one glyph (its FD for a CID-keyed font).
    bool GetFontMatrix(CTransformMatrix& matrix, int nGlyph) const;
    unsigned OnGetFlags() const override;
    bool OnGetFontBBox(RUV::CRect& rect) override;
    double OnGetItalicAngle() const override;
    double OnGetAscent() const override;
    double OnGetDescent() const override;
    double OnGetStemV() const override;
    double OnGetStemH() const override;
    bool OnGetCIDToGIDMap(int nCount, bool bSymbolic, char const* const* pNames) override;
    uint16_t* OnGetCIDToGIDMap(int nCount, wchar_t const* pUnicodes) override;
    uint16_t const* OnGetGIDToCIDMap() override;
    int OnGetCIDCount(char const* const* pNames) const override;
    int OnGetCharOffset() const override { return OnIsCID() ? 0x8000 : 0xF000; }
    int OnGetGlyphCount() const override;
    bool OnHasGlyphOutline(int nGlyph) override;
    COutline* OnGetGlyphOutline(int nGlyph, bool bFlag) override;
    bool OnSetEncoding(char const* const* pNames) override;
    bool OnSetFontWeight(int nWeight) override;
    bool OnSetFlags(unsigned nFlags) override;
    bool OnSetFontBBox(CRect const& rect) override;
    bool OnSetItalicAngle(double dAngle) override;
    bool OnSetAscent(double d) override;
    bool OnSetDescent(double d) override;
    bool OnSetStemV(double d) override;
    bool OnSetStemH(double d) override;

    bool OnSetBaseFont(unsigned short const* szName) override;
    bool OnDoSubsetting(int nFlags) override;
    bool OnPrepareSubsetting() override;
    void OnComputeFingerprint(RUV::CHashFunction& hash) override;
    void OnComputeGlyphFingerprint(RUV::CHashFunction& hash, int nGlyph, bool bFlag) override;
    int OnDuplicateGlyph(int nGlyph, int nCode, char const* szName) override;

    // The first font of the set, null before a successful read.
    CFF::CDictionary* Font() const noexcept;

    // The five-argument write's formats: a Type 1 file (with its metrics beside it when
    // bMetrics is set and the stream is a named file), a complete OpenType font.
    bool WriteType1(RUV::CBufferedOutputStream* pOutput, CFont* pFont, bool bMetrics, bool bExtractable);
    bool WriteOpenType(RUV::CBufferedOutputStream* pOutput, CFont* pFont, bool bExtractable);

    CFF::CCFF* m_pCFF = nullptr;
    uint16_t* m_pGIDToCID = nullptr;
    unsigned short m_baseFont[128] = {};
};

} // namespace PDF
