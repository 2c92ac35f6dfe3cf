// The font program behind a PDF font: a Type 1, CFF, TrueType or OpenType program read
// from a font file stream or from an installed font. The PDF font layer reaches programs
// only through the operations here; the format classes override the hooks (On...) and
// the base keeps the per-glyph caches all formats share. The base answers every hook
// with a neutral value, so that a format (or a test double) overrides only what it knows.
#pragma once

#include <rudadu/fontprog/pdffontprogram_outline.h>
#include <rudadu/fontfile/ttf.h>

#include <cstdint>
#include <string>
#include <vector>

namespace PFB {
class CPFB;
}

namespace RUV {
template <class T>
class IBasicStream;
class CBufferedInputStream;
class CBufferedOutputStream;
class CHashFunction;
class CRect;
} // namespace RUV

namespace CFF {
class CCFF;
} // namespace CFF

namespace OTF {
class COTF;
} // namespace OTF

namespace PDF {

class CCodeRanges;
class CEncoding;
class CFont;
class CRect;
class CTransformMatrix;

// A code, its glyph and its Unicode value, as the extractable-encoding builder lists them.
struct SMapping {
    uint16_t code;
    int32_t gid;
    int32_t unicode;
};

// qsort comparisons: by Unicode value then glyph, and by glyph alone.
int mapping_comp_unicode(void const* pA, void const* pB);
int mapping_comp_gid(void const* pA, void const* pB);
// Binary search of records sorted by Unicode value; null when none has the value.
SMapping* Find(SMapping* pRecords, int nCount, int nUnicode);

class CFontProgram : public CFontOutlineTypes {
public:
    // Results of OnMerge.
    enum TMergeResult : int {
        eMergeFailed = 0,   // the receiver is unchanged
        eMergeChanged = 1,  // glyphs were added, the glyph maps were rebuilt
        eMergeNothing = 2,  // nothing to add
    };

    CFontProgram() = default;
    CFontProgram(CFontProgram const&) = delete;
    CFontProgram& operator=(CFontProgram const&) = delete;
    virtual ~CFontProgram();

    // The program in the data (the font of that name when the data is a collection), or
    // null when no format accepts it. With bNoThrow an error of the reader gives null,
    // otherwise the reader's error reaches the caller.
    static CFontProgram* Create(RUV::IBasicStream<unsigned char>* pStream, char const* szFontName, bool bNoThrow);

    // --- hooks, in slot order -----------------------------------------------------------
    virtual bool OnIsCID() const { return false; }
    // 1 Type 1, 2 TrueType, 3 CFF.
    virtual int OnGetType() const { return 0; }
    // The descriptor key that embeds it: 1 FontFile, 2 FontFile2, 3 FontFile3.
    virtual int OnGetFontFileType() const { return 0; }
    virtual char const* OnGetFileNameTemplate() const { return nullptr; }
    virtual bool OnRead(RUV::CBufferedInputStream* /*pInput*/, char const* /*szFontName*/, bool /*bFlag*/)
    {
        return false;
    }
    // Writes a stand-alone font file.
    virtual bool OnWrite(RUV::CBufferedOutputStream* /*pOutput*/) { return false; }
    // Writes the program for embedding in the PDF font (null: as it is).
    virtual bool OnWrite(RUV::CBufferedOutputStream* /*pOutput*/, CFont* /*pFont*/, char const* /*szFileName*/,
                         bool /*bFlag*/, bool /*bExtractable*/)
    {
        return false;
    }
    // Prepares the program for a PDF font file: 1 descendant of a Type 0 font, 2 simple
    // nonsymbolic, 4 simple symbolic.
    virtual bool OnUpdateForPdf(int /*nMode*/) { return true; }
    virtual bool OnPrepareInstalledFontForPdf() { return true; }
    // The PostScript name (valid until the next call), null when unknown.
    virtual unsigned short const* OnGetBaseFont() { return nullptr; }
    virtual int OnGetFirstChar() const { return 0; }
    virtual int OnGetLastChar() const { return 0; }
    // One advance per glyph in 1/1000 of text space (owned by the program).
    virtual double const* OnGetWidths() { return nullptr; }
    // One name per glyph (owned by the program).
    virtual char const* const* OnGetCharset() { return nullptr; }
    virtual bool OnSetCharset(char const* const* /*pNames*/) { return false; }
    // The program's own encoding: 256 glyph names, one per code (a null entry is no
    // name); null when the program has none (a CID-keyed program).
    virtual char const* const* OnGetEncoding() { return nullptr; }
    virtual uint16_t const* OnGetGIDToUnicodeMap() { return nullptr; }
    virtual bool OnGetFontMatrix(CTransformMatrix& /*matrix*/) { return false; }
    virtual char const* OnGetFontStretch() const { return "Normal"; }
    virtual int OnGetFontWeight() const { return 400; }
    virtual unsigned OnGetFlags() const { return 0; }
    virtual bool OnGetFontBBox(RUV::CRect& /*rect*/) { return false; }
    virtual double OnGetItalicAngle() const { return 0; }
    virtual double OnGetAscent() const { return 0; }
    virtual double OnGetDescent() const { return 0; }
    virtual double OnGetLeading() const { return 0; }
    virtual double OnGetCapHeight() const { return 0; }
    virtual double OnGetXHeight() const { return 0; }
    virtual double OnGetStemV() const { return 0; }
    virtual double OnGetStemH() const { return 0; }
    // Builds m_pCIDToGIDMap (C allocator, 0xFFFF unmapped) for nCount codes; a simple
    // font passes its encoding's glyph names. False when nothing was built. A program
    // keeps its map only for callers of equal inputs (HoldsMapFor): fonts of different
    // encodings share one program.
    virtual bool OnGetCIDToGIDMap(int /*nCount*/, bool /*bSymbolic*/, char const* const* /*pNames*/) { return false; }
    // The same for nCount codes of the given Unicode values; null when none was built.
    virtual uint16_t* OnGetCIDToGIDMap(int /*nCount*/, wchar_t const* /*pUnicodes*/) { return nullptr; }
    virtual uint16_t const* OnGetGIDToCIDMap() { return nullptr; }
    // The OS/2 code-page range words.
    virtual bool OnGetCpr(uint32_t* pRanges);
    // Unicode-to-glyph ranges and glyph-to-Unicode ranges of the program (both sorted);
    // both stay empty when the program has no Unicode mapping.
    virtual void OnGetUnicodeRanges(CCodeRanges& /*ranges*/, CCodeRanges& /*inverse*/) {}
    // The number of codes or CIDs a CID-to-GID map for the program covers.
    virtual int OnGetCIDCount(char const* const* /*pNames*/) const { return 0; }
    virtual int OnGetCharOffset() const { return 0; }
    virtual int OnGetGlyphCount() const { return 0; }
    virtual bool OnHasGlyphOutline(int /*nGlyph*/) { return false; }
    // The glyph's outline, owned by the program; null when it has none.
    virtual COutline* OnGetGlyphOutline(int /*nGlyph*/, bool /*bFlag*/) { return nullptr; }
    virtual bool OnSetBaseFont(unsigned short const* /*szName*/) { return false; }
    virtual bool OnSetEncoding(char const* const* /*pNames*/) { return false; }
    virtual bool OnSetFontStretch(char const* /*szStretch*/) { return true; }
    virtual bool OnSetFontWeight(int /*nWeight*/) { return true; }
    virtual bool OnSetFlags(unsigned /*nFlags*/) { return true; }
    virtual bool OnSetFontBBox(CRect const& /*rect*/) { return true; }
    virtual bool OnSetItalicAngle(double) { return true; }
    virtual bool OnSetAscent(double) { return true; }
    virtual bool OnSetDescent(double) { return true; }
    virtual bool OnSetLeading(double) { return true; }
    virtual bool OnSetCapHeight(double) { return true; }
    virtual bool OnSetXHeight(double) { return true; }
    virtual bool OnSetStemV(double) { return true; }
    virtual bool OnSetStemH(double) { return true; }
    // Removes the glyphs outside the used-glyph set (1 composite font, 2 simple
    // nonsymbolic, 4 simple symbolic).
    virtual bool OnDoSubsetting(int /*nFlags*/) { return false; }
    // Adds what the used glyphs need to the used-glyph set.
    virtual bool OnPrepareSubsetting() { return false; }
    // Merges the other program's glyphs into this one; a TMergeResult. The base asks
    // OnDoMerge and drops the glyph-indexed maps when glyphs were added.
    virtual int OnMerge(CFontProgram* pOther, int nFlags);
    virtual int OnDoMerge(CFontProgram* /*pOther*/, int /*nFlags*/) { return eMergeFailed; }
    virtual void OnComputeFingerprint(RUV::CHashFunction& /*hash*/) {}
    virtual void OnComputeGlyphFingerprint(RUV::CHashFunction& /*hash*/, int /*nGlyph*/, bool /*bFlag*/) {}
    // Appends a copy of the glyph reached by the code (and name); the new glyph, 0 when
    // nothing was done.
    virtual int OnDuplicateGlyph(int /*nGlyph*/, int /*nCode*/, char const* /*szName*/) { return 0; }
    virtual int64_t OnGetLength1() { return 0; }

    // --- conversions -----------------------------------------------------------------------
    // Rebuilds the program as a TrueType font (1000 units per em, quadratic outlines) in
    // the empty ttf, with a cmap from the PDF font that uses it (every code a Unicode value
    // when bExtractable); the result of the final Windows update.
    bool ConvertToTTF(TTF::CTTF& ttf, CFont* pFont, bool bExtractable);
    // Rebuilds the program of a simple non-symbolic PDF font as a Type 1 font in the empty
    // pfb, one charstring per encoded glyph; false (pfb untouched) for other fonts.
    bool ConvertToPFB(PFB::CPFB& pfb, CFont* pFont);

    // --- shared state ----------------------------------------------------------------------
    // Empties the caches without freeing them.
    void Init() noexcept;
    // Frees the caches and clears the subset tag.
    void Clear() noexcept;
    // The used-glyph set: one byte per glyph, made zero-filled on the first call; null
    // when the program has no glyphs.
    unsigned char* GetGIDSet();
    // The subset tag of the used-glyph set (six capital letters), null without a set.
    unsigned short const* GetPrefix();
    // The tag of a set of nGlyphs bytes (pTag gets six letters and a terminating 0).
    static void ComputePrefix(unsigned char const* pSet, int nGlyphs, unsigned short* pTag) noexcept;
    // The tag after pTag in tag order (ZZZZZZ wraps to AAAAAA).
    static void NextPrefix(unsigned short* pTag) noexcept;
    bool SetEncoding(char const* const* pNames);
    // Whether the held map was built from these inputs. When it was not, it is set aside
    // (kept until the program goes) and the inputs are recorded for the map the caller
    // builds next.
    bool HoldsMapFor(int nCount, bool bSymbolic, char const* const* pNames);
    double GetAvgWidth();
    double GetMaxWidth();

    // --- conversion to OpenType ----------------------------------------------------------
    // Fills the empty OpenType font from this program (metrics, widths, names, the glyph
    // of each code), the CFF font set (outlines, post values) and the PDF font (its
    // encoding or ToUnicode map for the cmap; null: the program's own encoding). With
    // bExtractable the cmap carries the text even of a symbolic font. False when the
    // font set could not be written or the font is not complete; the caller writes it.
    bool ConvertToOTF(CFF::CCFF& cff, OTF::COTF& otf, CFont* pFont, bool bExtractable);

    // The caches (glyph-indexed arrays have OnGetGlyphCount entries).
    char const** m_pCharset = nullptr;   // C allocator
    char const** m_pEncoding = nullptr;  // new[256]
    double* m_pWidths = nullptr;         // C allocator
    uint16_t* m_pGIDToUnicode = nullptr; // C allocator
    // The map OnGetCIDToGIDMap built (C allocator); whoever takes it clears the pointer.
    uint16_t* m_pCIDToGIDMap = nullptr;
    int m_nCIDToGIDMap = 0;
    // What the held map was built from (codes, symbolic flag, glyph names); empty when
    // it was built otherwise (from Unicode values).
    std::string m_mapInputs;
    // Maps set aside for others' inputs: a caller may still read one it was given.
    std::vector<uint16_t*> m_setAsideMaps;
    std::vector<COutline*> m_outlines; // one slot per glyph, made on demand; owned
    unsigned char* m_pGIDSet = nullptr; // C allocator
    int m_nGIDSet = 0;
    unsigned short m_prefix[7] = {};

protected:
    // Deletes the cached outlines (glyph data changed, or the program goes).
    void FreeOutlines() noexcept;
};

// The TrueType program over the sfnt table model; also the sfnt half of an OpenType
// program.
class CFontProgramTrueType : public CFontProgram {
public:
    CFontProgramTrueType();
    ~CFontProgramTrueType() override;

    // Whether the four bytes at the offset are a TrueType or collection header.
    static bool CanRead(RUV::IBasicStream<unsigned char>* pStream, int64_t nOffset);
    // The first cmap subtable of (platform | encoding << 16) in format 0, 4 or 6; -1.
    int FindCMap(uint32_t nPlatformEncoding) const;
    // The subtable that interprets codes for a symbolic or nonsymbolic font; -1. A
    // format 2 subtable chosen is rewritten in place (format 4 on platform 3, else 0).
    int GetEncodingIndex(bool bSymbolic);

    bool OnIsCID() const override { return true; }
    int OnGetType() const override { return 2; }
    int OnGetFontFileType() const override { return 2; }
    char const* OnGetFileNameTemplate() const override { return "fnt%d.ttf"; }
    bool OnRead(RUV::CBufferedInputStream* pInput, char const* szFontName, bool bFlag) override;
    bool OnWrite(RUV::CBufferedOutputStream* pOutput) override;
    bool OnWrite(RUV::CBufferedOutputStream* pOutput, CFont* pFont, char const* szFileName, bool bFlag,
                 bool bExtractable) override;
    bool OnUpdateForPdf(int nOptions) override;
    unsigned short const* OnGetBaseFont() override;
    int OnGetFirstChar() const override { return 32; }
    int OnGetLastChar() const override { return 255; }
    double const* OnGetWidths() override;
    char const* const* OnGetCharset() override;
    char const* const* OnGetEncoding() override;
    uint16_t const* OnGetGIDToUnicodeMap() override;
    bool OnGetFontMatrix(CTransformMatrix& matrix) override;
    char const* OnGetFontStretch() const override;
    int OnGetFontWeight() const override;
    unsigned OnGetFlags() const override;
    bool OnGetFontBBox(RUV::CRect& rect) override;
    double OnGetItalicAngle() const override;
    double OnGetAscent() const override;
    double OnGetDescent() const override;
    double OnGetLeading() const override;
    double OnGetCapHeight() const override;
    double OnGetXHeight() const override;
    bool OnGetCIDToGIDMap(int nCount, bool bSymbolic, char const* const* pNames) override;
    uint16_t* OnGetCIDToGIDMap(int nCount, wchar_t const* pUnicodes) override;
    uint16_t const* OnGetGIDToCIDMap() override;
    bool OnGetCpr(uint32_t* pRanges) override;
    void OnGetUnicodeRanges(CCodeRanges& ranges, CCodeRanges& inverse) override;
    int OnGetCIDCount(char const* const* pNames) const override;
    int OnGetGlyphCount() const override { return m_ttf.m_maxp.numGlyphs; }
    bool OnHasGlyphOutline(int nGlyph) override;
    COutline* OnGetGlyphOutline(int nGlyph, bool) override { return GetOutline(nGlyph, 0); }
    // The glyph's outline; nDepth counts composite nesting from 0.
    COutline* GetOutline(int nGlyph, int nDepth);
    void OnComputeFingerprint(RUV::CHashFunction& hash) override;
    void OnComputeGlyphFingerprint(RUV::CHashFunction& hash, int nGlyph, bool bWithMetrics) override;
    bool OnSetBaseFont(unsigned short const* szName) override;
    bool OnSetEncoding(char const* const*) override { return true; }
    bool OnSetFontWeight(int nWeight) override;
    bool OnSetFlags(unsigned nFlags) override;
    bool OnSetFontBBox(CRect const& rect) override;
    bool OnSetItalicAngle(double dAngle) override;
    bool OnSetAscent(double d) override;
    bool OnSetDescent(double d) override;
    bool OnSetLeading(double d) override;
    bool OnDoSubsetting(int nFlags) override;
    bool OnPrepareSubsetting() override;
    int OnDuplicateGlyph(int nGlyph, int nCode, char const* szName) override;
    int64_t OnGetLength1() override { return m_ttf.m_nFileLength; }
    int OnDoMerge(CFontProgram* pOther, int nFlags) override;
    // The merge; pMap (read only) is the glyph map of the CFF merge of the same pair of
    // fonts, whose placement the sfnt tables then follow; pShared (with a map) names for
    // each of the other's glyphs the receiver's glyph proven identical to it (-1 none),
    // so that the other's codes of shared glyphs are kept too.
    int OnDoMerge2(CFontProgram* pOther, int nFlags, std::vector<uint32_t> const* pMap,
                   std::vector<int32_t> const* pShared = nullptr);
    // Whether the tables that must agree do (cmap records, hinting programs, outline and
    // vertical-metric tables): every refusal that does not depend on glyphs.
    bool CanMergeTables(CFontProgramTrueType const& other, bool bWithMap) const;

    // Turns the nonsymbolic subtable into a (3,0) one in the symbol area (true only).
    bool SetSymbolic(bool bSymbolic);
    // Renames the font and scales glyphs whose advances differ from the PDF widths of
    // their codes; false when nothing could be done.
    bool Taylor(unsigned short const* szName, char const* const* pNames, double const* pWidths, int nCount,
                bool const* pPreferred);

    TTF::CTTF m_ttf;
    uint16_t* m_pGIDToCID = nullptr;
    unsigned short m_baseFont[256] = {};
    // The length of the font data last read or written.
    int64_t m_nLength1 = 0;
};

// Decide one extractable Unicode value per code of a simple font (per CID of a CID font,
// whose CMap encoding is given), rewrite the font's ToUnicode map when anything changed,
// and fill pOut (nCount entries by key, 0 for none).
void MakeEncodingExtractable(CEncoding* pEncoding, CFont* pFont, wchar_t* pOut, int nCount);
void MakeCmapEncodingExtractable(CEncoding* pEncoding, CFont* pFont, wchar_t* pOut, int nCount);

// Whether glyph nGlyphA of pA equals glyph nGlyphB of pB (bytes, composites component by
// component, with hmtx metrics when asked); the glyphs' data lengths go to the lengths.
// pComponentMap (one entry per glyph of pB, -1 unknown, or null) holds the glyph of pA
// matching each glyph of pB and records the components proven equal.
bool CompareGlyphs(uint16_t nGlyphA, uint16_t nGlyphB, TTF::CTTF* pA, TTF::CTTF* pB, uint32_t& nLengthA,
                   uint32_t& nLengthB, int32_t* pComponentMap, bool bCompareMetrics);

// Marks the components of a composite glyph, and theirs, in a used-glyph set.
void AddComponentsToSet(unsigned char* pSet, TTF::CTTF* pFont, uint16_t nGlyph);

// The Type 1 program (rudadu/pdffontprogram_type1.h).
class CFontProgramType1;

// The OpenType program with CFF outlines (rudadu/pdffontprogram_opentype.h).
class CFontProgramOpenType;

} // namespace PDF

// The CFF program needs the declarations above.
#include <rudadu/fontprog/pdffontprogram_cff.h>
