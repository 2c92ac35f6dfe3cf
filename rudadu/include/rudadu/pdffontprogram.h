// The font program behind a PDF font: a Type 1, CFF, TrueType or OpenType program read
// from a font file stream or from an installed font. The PDF font layer reaches programs
// only through the operations here; the format readers derive from these classes and
// answer them. Until a format reader exists for a kind of data, Create makes nothing and
// the sniffers accept nothing, so that fonts keep the kind their dictionary names.
#pragma once

#include <cstdint>

namespace RUV {
template <class T>
class IBasicStream;
}

namespace PDF {

class CCodeRanges;
class CFont;

class CFontProgram {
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

    // The program in the data, or null when no format reader accepts it.
    static CFontProgram* Create(RUV::IBasicStream<unsigned char>* pStream, char const* szFontName, bool bEmbedded);

    // The program's own encoding: 256 glyph names, one per code (a null entry is no
    // name); null when the program has none (a CID-keyed program).
    virtual char const* const* OnGetEncoding() { return nullptr; }
    // The subset tag (six capital letters) given to the program, or null.
    virtual char const* GetPrefix() const { return nullptr; }
    // The base-font name the program is written with.
    virtual void OnSetBaseFont(unsigned short const* /*szName*/) {}
    // Merges the other program's glyphs into this one; a TMergeResult.
    virtual int OnMerge(CFontProgram* /*pOther*/, int /*nMode*/) { return eMergeFailed; }
    // Writes the program; the file name of the output is null when it has none.
    virtual bool OnWrite(RUV::IBasicStream<unsigned char>* /*pOutput*/, CFont* /*pFont*/, char const* /*szFileName*/,
                         bool /*bFlag1*/, bool /*bFlag2*/)
    {
        return false;
    }
    // Prepares the program for a PDF font file of the mode (1 descendant of a Type 0
    // font, 2 simple nonsymbolic, 4 simple symbolic).
    virtual void OnUpdateForPdf(int /*nMode*/) {}
    // The kind of program: 1 Type 1, 2 TrueType (also OpenType with TrueType outlines),
    // 3 CFF (also OpenType with CFF outlines); 0 unknown.
    virtual int OnGetType() const { return 0; }
    // The number of glyphs.
    virtual int OnGetGlyphCount() const { return 0; }
    // The number of CIDs (glyphs) the program covers.
    virtual int OnGetCIDCount(void* /*pReserved*/) { return 0; }
    // Builds m_pCIDToGIDMap (C allocator) for nCount codes; a simple font passes its
    // encoding's glyph names. False when nothing was built.
    virtual bool OnGetCIDToGIDMap(int /*nCount*/, bool /*bSymbolic*/, char const* const* /*pNames*/) { return false; }
    // Unicode-to-glyph ranges and glyph-to-Unicode ranges of the program.
    virtual void OnGetUnicodeRanges(CCodeRanges& /*reverse*/, CCodeRanges& /*ranges*/) {}

    // The map OnGetCIDToGIDMap built; whoever takes it clears the pointer.
    uint16_t* m_pCIDToGIDMap = nullptr;
};

// The format classes the PDF font layer tells apart.
class CFontProgramTrueType : public CFontProgram {
public:
    // Whether the data at the offset is a TrueType program.
    static bool CanRead(RUV::IBasicStream<unsigned char>* pStream, int64_t nOffset);
    // Whether the program has the cmap subtable of (platform << 16 | encoding).
    virtual bool FindCMap(uint32_t /*nPlatformEncoding*/) const { return false; }
    // The length of the font data the last write produced.
    int64_t m_nLength1 = 0;
};

class CFontProgramType1 : public CFontProgram {
public:
    static bool CanRead(RUV::IBasicStream<unsigned char>* pStream);
    // The clear-text, encrypted and trailer lengths the last write produced.
    int64_t m_nLength1 = 0;
    int64_t m_nLength2 = 0;
    int64_t m_nLength3 = 0;
};

class CFontProgramType1C : public CFontProgram {
public:
    static bool CanRead(RUV::IBasicStream<unsigned char>* pStream);
};

class CFontProgramOpenType : public CFontProgramTrueType {
};

} // namespace PDF
