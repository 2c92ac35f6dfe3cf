// The Type 1 font model: one font program held in memory with its font dictionary,
// FontInfo, encoding, Private hint values, subroutines and glyph programs (decrypted,
// without their lead bytes), the description of a multiple-master font and, for a font
// that came from a CID-keyed CFF font, its CID data.
//
// Every field is public: the reader fills them, the font layer and the CFF conversions
// change them, the writer serialises them. Strings are either one of the two shared
// constants (kEmpty and kNotdef, compared by address) or copies owned by the font's string
// pool, which only grows until Clear. Arrays and programs are owned by the font: programs
// and the pointer and length arrays are allocated with new[] and released with delete[];
// the masters and font dictionaries are arrays of complete models (new CPFB[n]).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace RUV {
class CBufferedInputStream;
class CBufferedOutputStream;
} // namespace RUV

namespace PDF {
class CObjectPtr;
class CString;
} // namespace PDF

namespace PFB {

class CPFB {
public:
    // The shared constants: the empty string (a code without entry) and ".notdef".
    static char const kEmpty[];
    static char const kNotdef[];

    // Field sizes of the hint arrays, and the most axes and masters a font may have.
    static constexpr int kMaxBlueValues = 14;
    static constexpr int kMaxOtherBlues = 10;
    static constexpr int kMaxStemSnaps = 12;
    static constexpr int kMaxAxes = 4;
    static constexpr int kMaxMasters = 16;
    // The largest lenIV kept; the programs of a font with a larger one are written with 4.
    static constexpr int kMaxLenIV = 255;

    CPFB();
    CPFB(CPFB const&) = delete;
    CPFB& operator=(CPFB const&) = delete;
    virtual ~CPFB();

    // Sets every field to its default without releasing anything.
    void Init();
    // Releases everything the font owns, then Init.
    void Clear();

    // The stored form of a text: null for null, the shared constants for ".notdef" and
    // "", otherwise a copy in the string pool.
    char const* Dup(char const* sz);
    // The same for bytes: an empty string gives null (not the shared empty string).
    char const* Dup(PDF::CString const& s);
    // A new font name (also the full name, and the CID font name when a registry is set)
    // and a new family name; a null argument leaves its fields.
    void SetName(char const* szFamily, char const* szName);
    bool IsMultipleMaster() const noexcept { return m_pMasters != nullptr; }
    // Multiple-master instances (made by the CFF code): the weight of each master for a
    // design vector of one user coordinate per axis; the weighted sum of one value per
    // master; a single-master Type 1 font for a design vector (weight, width, slant in
    // degrees) and, optionally, one requested advance width per glyph. CreateInstance is
    // false, doing nothing, for a font without masters.
    void ComputeWeightVector(double const* pDesign);
    double Blend(double const* pValues) const;
    bool CreateInstance(CPFB& target, double const* pDesign, double const* pWidths);

    // Reads a font file in any of its forms (segmented binary, text with a binary or
    // hexadecimal encrypted section); with bCheck every glyph is run through the
    // interpreter. True when a font dictionary was found and copied.
    bool Read(RUV::CBufferedInputStream* pInput, bool bCheck);
    // Writes the font, segmented (.pfb) or plain (as embedded in PDF); records the
    // lengths of the three sections. False when the output is missing or a write failed.
    bool Write(RUV::CBufferedOutputStream* pOutput, bool bSegmented);
    // Fills the model from a parsed font dictionary (resets it first).
    void Copy(PDF::CObjectPtr const& pFont);

    // Allocation helpers: arrays of n entries (null programs, length 0), replacing any
    // earlier ones. The programs are owned by the font.
    void AllocGlyphs(int32_t n);
    void AllocSubrs(int32_t n);
    // A new program buffer of n bytes (copied from p when it is not null).
    static unsigned char* NewProgram(unsigned char const* p, int64_t n);
    // The index of the first glyph with that name (exact comparison), -1 when none.
    int32_t FindGlyph(char const* szName) const noexcept;

    // --- the font dictionary
    bool m_bHex;
    char const* m_szFontName;
    char const* m_szEncoding[256];
    int32_t m_nPaintType;
    int32_t m_nFontType;
    double m_dFontMatrix[6];
    double m_dFontBBox[4];
    int32_t m_nUniqueID;
    double m_dStrokeWidth;
    char const** m_pGlyphNames;
    unsigned char** m_pGlyphs;
    int64_t* m_pGlyphLengths;
    int32_t m_nGlyphs;
    int32_t m_nFID;
    // --- FontInfo
    char const* m_szVersion;
    char const* m_szNotice;
    char const* m_szCopyright;
    char const* m_szFullName;
    char const* m_szFamilyName;
    char const* m_szWeight;
    double m_dItalicAngle;
    bool m_bFixedPitch;
    double m_dUnderlinePosition;
    double m_dUnderlineThickness;
    // --- Private
    unsigned char** m_pSubrs;
    int64_t* m_pSubrLengths;
    int32_t m_nSubrs;
    double m_dBlueValues[kMaxBlueValues];
    int32_t m_nBlueValues;
    double m_dOtherBlues[kMaxOtherBlues];
    int32_t m_nOtherBlues;
    double m_dFamilyBlues[kMaxBlueValues];
    int32_t m_nFamilyBlues;
    double m_dFamilyOtherBlues[kMaxOtherBlues];
    int32_t m_nFamilyOtherBlues;
    double m_dBlueScale;
    int32_t m_nBlueShift;
    int32_t m_nBlueFuzz;
    double m_dStdHW;
    double m_dStdVW;
    double m_dStemSnapH[kMaxStemSnaps];
    int32_t m_nStemSnapH;
    double m_dStemSnapV[kMaxStemSnaps];
    int32_t m_nStemSnapV;
    bool m_bForceBold;
    int32_t m_nLanguageGroup;
    int32_t m_nLenIV;
    double m_dExpansionFactor;
    // --- CID data (from a CID-keyed CFF font)
    char const* m_szCIDFontName;
    char const* m_szRegistry;
    char const* m_szOrdering;
    int32_t m_nSupplement;
    int32_t m_nCIDFontVersion;
    int32_t m_nCIDFontRevision;
    int32_t m_nCIDFontType;
    int32_t m_nCIDCount;
    int32_t m_nUIDBase;
    int32_t m_nFontDicts;
    CPFB* m_pFontDicts;
    unsigned char* m_pFDSelect;
    // --- multiple master
    int32_t m_nAxes;
    int32_t m_nMasters;
    CPFB* m_pMasters;
    double* m_pWeightVector;
    double* m_pDesignPositions; // m_nMasters rows of m_nAxes values
    double* m_pDesignMap;       // 4 values per axis: user and normalised value of two points
    char const** m_pAxisTypes;
    double m_dForceBoldThreshold;
    double m_dDesignVector[kMaxAxes];
    // --- section lengths of the file last read or written
    int64_t m_nLength1;
    int64_t m_nLength2;
    int64_t m_nLength3;
    // --- what the last Read had to read around: its encrypted section ends without
    // closefile (the data was cut), or the check dropped glyph programs it could not run
    bool m_bTruncated;
    bool m_bDamagedGlyphs;
    // --- the string pool
    std::vector<std::unique_ptr<char[]>> m_strings;

private:
    char const* Pool(char const* p, std::size_t n);
    void ReleaseGlyphs() noexcept;
    void ReleaseSubrs() noexcept;
};

} // namespace PFB
