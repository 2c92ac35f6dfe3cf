// The program of a bare CFF font (a Type1C or CIDFontType0C font file, or the CFF table
// of an OpenType font): name-keyed or CID-keyed, always the first font of the set.
#pragma once

#include <rudadu/fontprog/pdffontprogram.h>

#include <cstdint>
#include <vector>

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
// Whether two Font DICTs (with their Private DICTs and local subroutines) draw glyphs alike.
bool CompareFontDICTdata(CFF::CDictionary const& a, CFF::CDictionary const& b);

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
    // A CID-keyed program used under a CMap of a character collection other than its
    // own: glyph c becomes the program's glyph pGlyphOfCID[c] (nCIDs entries, 0 none),
    // keyed by CID c of the collection "Adobe"-szOrdering-0. Glyph numbers then equal
    // the collection's CIDs, which is how text marks its glyphs in use.
    bool RekeyCIDs(uint16_t const* pGlyphOfCID, int nCIDs, char const* szOrdering);
    void OnComputeFingerprint(RUV::CHashFunction& hash) override;
    void OnComputeGlyphFingerprint(RUV::CHashFunction& hash, int nGlyph, bool bFlag) override;
    int OnDuplicateGlyph(int nGlyph, int nCode, char const* szName) override;
    int OnDoMerge(CFontProgram* pOther, int nFlags) override;
    // The merge with its glyph map: one entry per slot of the merged program, the source
    // glyph in the low 16 bits, 0x10000 for the receiver's own glyph and 0x20000 for the
    // other program's. The map is filled only for a result of 1.
    int OnDoMerge2(CFontProgram* pOther, int nFlags, std::vector<uint32_t>& map);
    // The same decision and map without changing anything; OnDoMerge2 then applies the
    // same plan (for merges that must first know whether other tables agree). pShared,
    // when given, gets for every glyph of the other program the receiver's glyph proven
    // identical to it, -1 for none.
    int PlanMerge(CFontProgram* pOther, int nFlags, std::vector<uint32_t>& map,
                  std::vector<int32_t>* pShared = nullptr);

    // The first font of the set, null before a successful read.
    CFF::CDictionary* Font() const noexcept;

    // The five-argument write's formats: a Type 1 file (with its metrics beside it when
    // bMetrics is set and the stream is a named file), a complete OpenType font.
    bool WriteType1(RUV::CBufferedOutputStream* pOutput, CFont* pFont, bool bMetrics, bool bExtractable);
    bool WriteOpenType(RUV::CBufferedOutputStream* pOutput, CFont* pFont, bool bExtractable);

    CFF::CCFF* m_pCFF = nullptr;
    // Set by an owner before reading: a checked read leaves the charstrings unchecked and
    // they are checked when first needed, only the kept ones when subsetting.
    bool m_bDeferGlyphCheck = false;
    bool m_bGlyphCheckPending = false;
    // Set once subsetting removed glyphs: a write then leaves out the subroutines the
    // kept glyphs no longer call.
    bool m_bSubset = false;
    uint16_t* m_pGIDToCID = nullptr;
    unsigned short m_baseFont[128] = {};

private:
    int Merge(CFontProgram* pOther, int nFlags, std::vector<uint32_t>& map, std::vector<int32_t>* pShared,
              bool bApply);
};

} // namespace PDF
