// What the PDF/A converter's font preparation works with beside its records
// (CFontRef, CFontDescRef in pdfdoccopier.h): the CIDSet and CIDToGIDMap byte streams
// of converted CID fonts, the key under which tailored programs are shared, the glyph
// comparison of full embedding, the Unicode tests, the name forms of a base font, the
// TrueType cmap record operations and the CID conversion of installed OpenType CFF
// programs.
#pragma once

#include <duzuru/core/ruvfilter.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace TTF {
class CTTF;
class CEncodingRecord;
using PlatformEncoding = std::uint32_t;
} // namespace TTF

namespace PDF {

class CFont;
class CFontDescriptor;
class CFontProgram;
class CFontProgramOpenType;
class IToUnicode;
class CCodeRanges;

// ---------------------------------------------------------------------------
// CIDSet and CIDToGIDMap streams: bytes computed on demand from the caller's table,
// which must outlive the stream and not change while it is read.

// One bit per CID, most significant bit first; CID 0 is always set. The count is
// trimmed to the last present CID.
class CCIDSetStream : public RUV::CDecodeFilter {
public:
    CCIDSetStream(int nCount, unsigned char const* pPresent);
    CCIDSetStream(int nCount, bool const* pPresent);
    ~CCIDSetStream() override;

    int GetCount() const noexcept { return m_nCount; }

protected:
    bool OnIsValid() const override;
    std::int64_t OnGetLength() const override;
    bool OnReset() override;
    std::uint64_t OnGetPreferredBufferSize() const override;
    std::uint64_t OnRead(unsigned char* pBuffer, std::uint64_t nCount) override;

private:
    int m_nCount;
    unsigned char const* m_pPresent;
};

// Two bytes per CID, high byte first; 0xFFFF (no glyph) is written as glyph 0.
class CCIDToGIDStream : public RUV::CDecodeFilter {
public:
    CCIDToGIDStream(int nCount, std::uint16_t const* pMap);
    ~CCIDToGIDStream() override;

protected:
    bool OnIsValid() const override;
    std::int64_t OnGetLength() const override;
    bool OnReset() override;
    std::uint64_t OnGetPreferredBufferSize() const override;
    std::uint64_t OnRead(unsigned char* pBuffer, std::uint64_t nCount) override;

private:
    int m_nCount;
    std::uint16_t const* m_pMap;
};

// ---------------------------------------------------------------------------
// Free functions of the font preparation

// "%d-" of the descriptor's object number (0 without one) and the MD5 of the base font
// name, the font's Encoding object and its widths, cut to the buffer. False when the
// font has no base font name or no widths: such a font shares no tailored program.
bool GetTailoredFontKey(char* szBuffer, int nSize, CFont* pFont, CFontDescriptor* pDescriptor);

// Composite outlines are compared down to this depth (TrueType's own bound); a deeper
// or cyclic composite counts as unequal, so the comparison always ends.
constexpr int c_nMaxGlyphCompareDepth = 16;

// Whether glyph nA of pA and glyph nB of pB have the same outline: paths point by point
// (coordinates and kinds byte for byte), compounds component by component.
bool AreGlyphsEqual(CFontProgram* pA, int nA, CFontProgram* pB, int nB);

// Whether at least one code below nCount (used ones only, when pUsed is given) has a
// Unicode value that says something: two or more units, or one that is neither 0,
// 0xFFFF, a surrogate, nor a private-use value merely repeating the code.
bool HasMeaningfulUnicodes(IToUnicode const* pMap, unsigned char const* pUsed, int nCount);

// Whether one unit is a meaningful value for the code: at least U+0020, not U+FEFF,
// below U+FFF9, no surrogate, and not a private-use value repeating the code (U+E000
// or above with the low 12 bits equal to it, U+F100 to U+F2FF with the low byte).
bool IsMeaningfulUnicodeFor(unsigned short nUnicode, int nCode) noexcept;
// The same over the map's text for the code: two or more units count as meaningful.
bool IsMeaningfulCode(IToUnicode const* pMap, int nCode);

// The base font without a six-letter subset tag (at least 8 units, the 7th "+").
unsigned short const* GetPlainFontName(unsigned short const* szBaseFont) noexcept;
// The plain name with its spaces removed, at most 256 units (szBuffer holds 257).
void GetSearchFontName(unsigned short* szBuffer, unsigned short const* szBaseFont) noexcept;
// The standard font (0 to 13) of a search name by binary search in the 70 synonyms;
// -1 when it is none.
int FindStandardFontSynonym(unsigned short const* szSearchName) noexcept;

// ---------------------------------------------------------------------------
// TrueType cmap records

// Appends an empty (format 0) record of the platform and encoding and returns it; the
// program's cmap data is marked stale and a cmap entry added to its directory.
TTF::CEncodingRecord* AddCMap(TTF::CTTF& ttf, TTF::PlatformEncoding nPlatformEncoding);
// The first record of that platform and encoding, else a new one.
TTF::CEncodingRecord* GetOrAddCMap(TTF::CTTF& ttf, TTF::PlatformEncoding nPlatformEncoding);
// Adds a copy of record i (formats 0, 4 and 6 only) under the platform and encoding;
// false when the format is another, or the record already has them.
bool CopyCMapAs(TTF::CTTF& ttf, int i, TTF::PlatformEncoding nPlatformEncoding);

// The installed OpenType CFF program as a bare CFF program for the font: as it is for
// a simple font; CID-keyed for a CID font, its charset arranged so that the font's CIDs
// (by their Unicode values) still select the installed glyphs. pUsed (one byte per
// code, may be null) lets an unused CID give way. Null when it cannot be done; the
// caller owns the result.
CFontProgram* TryConvertInstalledFontToCFForTTF(CFontProgramOpenType* pProgram, CFont* pFont, int nCount,
                                                unsigned char const* pUsed);
// The glyph-to-CID assignment of the CID conversion: pGIDs[c] is the glyph of CID c
// (0xFFFF none); fills pCIDs (nGlyphs entries) and false when two used CIDs (two CIDs,
// without pUsed) need one glyph or a CID would exceed 0xFFFE.
bool AssignGlyphCIDs(int nCount, std::uint16_t const* pGIDs, unsigned char const* pUsed, int nGlyphs,
                     std::uint16_t* pCIDs);

// ---------------------------------------------------------------------------
// CMap resources of converted fonts

// What the CMap text of an embedded CMap is written from; the range lists may be null
// (empty). szUseCMap names a predefined base CMap ("usecmap"), null for none.
struct SCMapProgram {
    char const* szName = "";
    char const* szRegistry = "Adobe";
    char const* szOrdering = "";
    int nSupplement = 0;
    double dVersion = 1.0;
    bool bVertical = false;
    char const* szUseCMap = nullptr;
    int nObjNumber = 0;
    CCodeRanges const* pCID1 = nullptr;
    CCodeRanges const* pCID2 = nullptr;
    CCodeRanges const* pNotdef1 = nullptr;
    CCodeRanges const* pNotdef2 = nullptr;
};

// The PostScript CMap resource: the fixed template with the codespace, CID and notdef
// ranges in blocks of at most 100 lines.
std::string FormatCMapProgram(SCMapProgram const& cmap);
// The text as the inside of a PostScript string: "(", ")" and "\" escaped, bytes
// outside printable ASCII as "\ddd"; at most nMax bytes, never ending inside an escape.
std::string EscapePSString(char const* sz, std::size_t nMax);

} // namespace PDF
