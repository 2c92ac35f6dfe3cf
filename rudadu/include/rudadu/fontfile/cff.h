// CFF font sets: the in-memory model (font set, dictionaries, INDEXes, blocks), the
// reader and writer, the byte-code reader shared by DICT data and Type 2 charstrings with
// the Type 2 interpreter and width parser, the byte-code writer with its three dialects
// (DICT, Type 2, Type 1) and the converters between Type 1 and Type 2 glyph programs,
// the conversions from and to Type 1 fonts and to CID-keyed form, and multiple-master
// instances made as CFF fonts.
//
// Nothing is reported through error codes: operations return a bool, log through the
// "rudadu" logger and set the font set's repaired flag where they changed what they read.
// The Type 2 interpreter ends a parse by throwing a plain int code that its Parse catches.
#pragma once

#include <rudadu/fontfile/cfftables.h>
#include <rudadu/fontfile/pfb.h>
#include <rudadu/fontfile/pfbcharstring.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

namespace RUV {
class CBufferedInputStream;
class CBufferedOutputStream;
} // namespace RUV

namespace PFM {
class CPFM;
}

namespace CFF {

class CCFF;
class CDictionary;

class CTypes {};

// One block of bytes; when allocated it has a zero byte after its last byte. An item read
// with its INDEX borrows its bytes (m_bView) from the INDEX's one block, or for glyph
// programs and subroutines from the bytes the font set was read from (then followed by
// the source's next byte, not a zero), until it is changed.
class CData : public CTypes {
public:
    CData() = default;
    CData(CData const&) = delete;
    CData& operator=(CData const&) = delete;
    virtual ~CData();

    bool Alloc(uint64_t n);
    bool Free();
    // Reads size bytes at offset; blocks above 65,536 bytes are refused.
    bool Read(RUV::CBufferedInputStream* pInput, int64_t nOffset, uint64_t nSize);
    bool Write(RUV::CBufferedOutputStream* pOutput) const;
    bool Assign(unsigned char const* p, uint64_t n);

    unsigned char* m_pData = nullptr;
    uint64_t m_nLength = 0;
    bool m_bView = false;
};

// Bytes in memory that a stream reads from its start, and that stay alive for whoever
// holds them: the INDEXes of glyph programs read from that stream borrow their items
// there instead of copying them (the CFF table of a CJK font is megabytes), those that
// end before the last byte of the source (readers may look one byte past an item).
struct SSource {
    std::shared_ptr<unsigned char const> pBytes;
    uint64_t nLength = 0;
};

// An INDEX: an ordered list of blocks. Read items share one allocation (each followed by a
// zero byte), or lie in the source bytes they were read from, that lives until the INDEX
// is emptied; items never move to another INDEX.
class CIndex : public CTypes {
public:
    CIndex() = default;
    CIndex(CIndex const&) = delete;
    CIndex& operator=(CIndex const&) = delete;
    virtual ~CIndex();

    bool Alloc(int32_t nCount);
    uint64_t GetSize() const noexcept;
    // With a source, items that lie within it borrow its bytes.
    bool Read(RUV::CBufferedInputStream* pInput, SSource const* pSource = nullptr);
    bool Write(RUV::CBufferedOutputStream* pOutput) const;
    // Item i becomes the old item pSources[i] (nCount items); an item taken again is
    // copied, one taken by none goes. False, with nothing changed, for a source out of range.
    bool Reorder(int32_t const* pSources, int32_t nCount);
    CData& operator[](int32_t i) const { return *m_pItems[i]; }

    CData** m_pItems = nullptr;
    int32_t m_nCount = 0;

private:
    bool Pooled(CData const* p) const noexcept { return p >= m_pPool && p < m_pPool + m_nPool; }

    unsigned char* m_pBlock = nullptr;
    // The source bytes the items borrow, when they do.
    std::shared_ptr<unsigned char const> m_pSource;
    // The items made by a read, in one allocation (a CJK font has 65,535 of them).
    CData* m_pPool = nullptr;
    int32_t m_nPool = 0;
};

// The DICT values of one font (or one Font DICT of a CID-keyed font) with its tables.
class CDictionary : public CTypes {
public:
    explicit CDictionary(CCFF* pOwner = nullptr);
    CDictionary(CDictionary const&) = delete;
    CDictionary& operator=(CDictionary const&) = delete;
    virtual ~CDictionary();

    void Init();
    void Clear();
    bool IsCID() const noexcept { return m_nRegistry != 0; }
    int32_t GetGlyphCount() const noexcept { return m_CharStrings.m_nCount; }
    // The dictionary that supplies subroutines and widths for a glyph (its Font DICT in
    // a CID-keyed font; this one when FDSelect names none).
    CDictionary* GetFontDict(int32_t glyph) noexcept;

    bool StoreTopDict(CData& target) const;
    bool StorePrivateDict(CData& target) const;

    bool ConvertFromType1(PFB::CPFB& font);
    void ConvertToPFB(PFB::CPFB& font) const;
    bool ConvertToType1(PFB::CPFB& font, PFM::CPFM& metrics);
    bool Set(CDictionary const& source);
    bool DumpDictionary(FILE* pFile);
    bool DumpDictionary(char const* szFileName);

    uint16_t m_encoding[256];
    uint16_t* m_pCharset;
    int32_t m_nPaintType;
    int32_t m_nFontType;
    int32_t m_nCharstringType;
    double m_dFontMatrix[6];
    bool m_bFontMatrix;
    double m_dFontBBox[4];
    int32_t m_nUniqueID;
    double m_dStrokeWidth;
    int32_t m_nXUID[16];
    int32_t m_nXUIDs;
    int32_t m_nFID;
    uint16_t m_nVersion, m_nNotice, m_nCopyright, m_nFullName, m_nFamilyName, m_nWeight;
    double m_dItalicAngle;
    bool m_bFixedPitch;
    double m_dUnderlinePosition;
    double m_dUnderlineThickness;
    uint16_t m_nPostScript;
    int32_t m_nInitialRandomSeed;
    double m_dBlueValues[14];
    int32_t m_nBlueValues;
    double m_dOtherBlues[10];
    int32_t m_nOtherBlues;
    double m_dFamilyBlues[14];
    int32_t m_nFamilyBlues;
    double m_dFamilyOtherBlues[10];
    int32_t m_nFamilyOtherBlues;
    double m_dBlueScale;
    int32_t m_nBlueShift;
    int32_t m_nBlueFuzz;
    double m_dStdHW, m_dStdVW;
    double m_dStemSnapH[12];
    int32_t m_nStemSnapH;
    double m_dStemSnapV[12];
    int32_t m_nStemSnapV;
    bool m_bForceBold;
    int32_t m_nLanguageGroup;
    int32_t m_nLenIV;
    double m_dExpansionFactor;
    double m_dDefaultWidthX, m_dNominalWidthX;
    uint16_t m_nRegistry, m_nOrdering;
    int32_t m_nSupplement;
    int32_t m_nCIDFontVersion, m_nCIDFontRevision, m_nCIDFontType;
    int32_t m_nCIDCount;
    int32_t m_nUIDBase;
    int32_t m_nFontDicts;
    CDictionary** m_pFontDicts;
    unsigned char* m_pFDSelect;
    uint16_t m_nFontName;
    int32_t m_nSyntheticBase;
    uint16_t m_nBaseFontName;
    int32_t m_nBaseFontBlend[48];
    int32_t m_nBaseFontBlends;
    int64_t m_nPrivateOffset, m_nPrivateSize;
    int64_t m_nSubrsOffset;
    int64_t m_nCharsetOffset, m_nEncodingOffset, m_nCharStringsOffset;
    int64_t m_nFDArrayOffset, m_nFDSelectOffset;
    CIndex m_CharStrings;
    CIndex m_Subrs;
    CCFF* m_pOwner;
};

// A font set: at most kMaxFonts fonts with their shared INDEXes.
class CCFF : public CTypes {
public:
    static constexpr int kMaxFonts = 16;

    CCFF();
    CCFF(CCFF const&) = delete;
    CCFF& operator=(CCFF const&) = delete;
    virtual ~CCFF();

    void Init();
    void Clear();
    char const* GetString(uint16_t sid) const;
    // The SID of a name, added to the String INDEX when new; 0 for a null or empty name
    // and when the 16-bit range is used up.
    uint16_t PutString(char const* sz);
    CDictionary* GetDictionary(int i) const noexcept { return m_pFonts[i]; }

    // bCheck repairs string ids and, unless bGlyphs is clear, interprets every charstring
    // of the first font: one that fails fails the read.
    // With m_source set to the stream's bytes, the glyph programs and subroutines borrow
    // them; the read takes the source (it serves that one read).
    bool Read(RUV::CBufferedInputStream* pInput, bool bCheck, bool bGlyphs = true);
    // The charstring check of a checked read for the glyphs of the first font whose entry
    // in pChosen (nChosen entries) is non-zero, or for all when pChosen is null.
    bool CheckGlyphs(unsigned char const* pChosen, int32_t nChosen);
    bool Write(RUV::CBufferedOutputStream* pOutput);
    bool ConvertFromType1(PFB::CPFB& font);
    bool ConvertToCID(bool const* pGlyphs);
    // Gives the first font, CID-keyed, the CIDs of another character collection: glyph c
    // becomes a copy of the glyph pGlyphOfCID[c] (nCIDs entries, 0 for none: .notdef)
    // keyed by CID c, so that glyph numbers and CIDs agree; glyphs no CID takes go. The
    // ROS becomes the registry, ordering and supplement given.
    bool RekeyCIDs(uint16_t const* pGlyphOfCID, int32_t nCIDs, char const* szRegistry, char const* szOrdering,
                   int32_t nSupplement);

    unsigned char m_header[4];
    CDictionary* m_pFonts[kMaxFonts];
    CIndex m_Names;
    CIndex m_TopDicts;
    CIndex m_Strings;
    CIndex m_GlobalSubrs;
    bool m_bRepaired;
    // The bytes of the stream the next Read reads, when it reads memory; else empty.
    SSource m_source;

private:
    // String INDEX items by their text, rebuilt when the INDEX changed behind our back.
    std::unordered_map<std::string, int32_t> m_stringMap;
    int32_t m_nMapped = 0;
    CData** m_pMappedItems = nullptr;
};

// Pads with zero bytes up to the position; "Positioning error." and false when the
// stream is already beyond it.
bool FillToPosition(RUV::CBufferedOutputStream* pOutput, uint64_t nPosition);

// The byte-code reader of DICT data and Type 2 charstrings.
class CCharStringParser : public CTypes {
public:
    struct Operand {
        int32_t value;
        double real;
    };
    static constexpr int kMaxOperands = 48;

    explicit CCharStringParser(CDictionary* pDictionary) : m_pDictionary(pDictionary) {}
    CCharStringParser(CCharStringParser const&) = delete;
    CCharStringParser& operator=(CCharStringParser const&) = delete;

    int Parse(CData& data, bool bDict);
    int Get();

    virtual int OnOperation(int op, int op2, int nCount, Operand* pStack) = 0;

    unsigned char* m_pData = nullptr;
    uint64_t m_nSize = 0;
    uint64_t m_nPosition = 0;
    CDictionary* m_pDictionary;
    Operand m_stack[kMaxOperands] = {};
    int32_t m_nCount = 0;
    // Charstring bytes read in the running glyph, subroutines and components included.
    int64_t m_nWork = 0;
    // Where in m_pData the last number pushed was written (start and one past its end):
    // a subsetter that renumbers subroutines rewrites the literal before a call.
    unsigned char const* m_pNumberData = nullptr;
    uint64_t m_nNumberStart = 0;
    uint64_t m_nNumberEnd = 0;

protected:
    void Push(int32_t value, double real);
    void ReadReal();
};

// Reads one DICT into a dictionary.
class CDictParser : public CCharStringParser {
public:
    explicit CDictParser(CDictionary* pDictionary) : CCharStringParser(pDictionary) {}
    int OnOperation(int op, int op2, int nCount, Operand* pStack) override;
    void StoreDoubleArray(char const* szName, double* pTarget, int32_t& nCount, int nCapacity, int nOperands,
                          Operand* pStack);
    void StoreIntArray(char const* szName, int32_t* pTarget, int32_t& nCount, int nCapacity, bool bDelta,
                       int nOperands, Operand* pStack);
    bool m_bRepaired = false;
};

// The Type 2 charstring interpreter: one callback per drawing or hint operation.
class CType2Parser : public CCharStringParser {
public:
    // Failure codes (thrown as int): beyond the data, stack underflow, a DICT operand
    // of a charstring kind, stack overflow, a subroutine out of range; then nesting
    // deeper than kMaxNesting or longer than kMaxWork bytes, and more than kMaxStems.
    enum : int { eParser = 1, eUnderflow = 2, eOperand = 3, eOverflow = 4, eSubr = 5, eNesting = 6, eStems = 7 };
    static constexpr int kMaxNesting = 10;
    static constexpr int kMaxStems = 256;
    static constexpr int64_t kMaxWork = 1 << 22;

    explicit CType2Parser(CDictionary* pDictionary) : CCharStringParser(pDictionary) {}

    int Parse(int glyph);
    int ParseGSubr(int index);

    int OnOperation(int op, int op2, int nCount, Operand* pStack) override;
    virtual void OnWidth(double w);
    virtual void OnVStem(double x, double dx);
    virtual void OnHStem(double y, double dy);
    virtual void OnHintMask(unsigned char const* pMask, int nBytes);
    virtual void OnCntrMask(unsigned char const* pMask, int nBytes);
    virtual void OnLineTo(double dx, double dy);
    virtual void OnMoveTo(double dx, double dy);
    virtual void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3);
    virtual void OnClosePath();
    virtual void OnCallGSubr(int index);
    virtual void OnCallSubr(int index);
    virtual void OnReturn();
    virtual void OnEndChar();
    virtual void OnSeac(double asb, double adx, double ady, int bchar, int achar);
    virtual void OnFlex(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3, double dx4,
                        double dy4, double dx5, double dy5, double dx6, double dy6, double fd);

    double m_dWidth = 0;
    int32_t m_nError = 0;
    int32_t m_nGlyph = 0;
    unsigned char m_hintMask[32] = {};
    unsigned char m_cntrMask[32] = {};
    int32_t m_nStems = 0;
    bool m_bPathOpen = false;
    double m_x = 0, m_y = 0;

protected:
    // Resets the glyph state and interprets the bytes; catches the failure codes.
    int Run(CData& data, int glyph, bool bResetWidth);
    void Close();
    void CallSubr(CIndex const& subrs, bool bGlobal);
    void Stems(bool bHorizontal, int nFirst, int nCount, Operand const* pStack);
    void Mask(bool bHint, int nCount, Operand const* pStack);
    void Flex(int op2, int nCount, Operand const* pStack);

    int32_t m_nDepth = 0;
};

// Finds a glyph's advance width: the parse stops at the first operator that can carry it.
class CType2WidthParser : public CType2Parser {
public:
    explicit CType2WidthParser(CDictionary* pDictionary) : CType2Parser(pDictionary) {}
    int Parse(int glyph);
    void OnWidth(double w) override;
    void OnHStem(double, double) override { throw 0; }
    void OnVStem(double, double) override { throw 0; }
    void OnHintMask(unsigned char const*, int) override { throw 0; }
    void OnCntrMask(unsigned char const*, int) override { throw 0; }
    void OnMoveTo(double, double) override { throw 0; }
    void OnEndChar() override { throw 0; }
    void OnSeac(double, double, double, int, int) override { throw 0; }
};

// Writes CFF byte code in the DICT, Type 2 or Type 1 dialect into a block.
class CCharStringGenerator {
public:
    CCharStringGenerator(CData& data, bool bDict, bool bType2);
    CCharStringGenerator(CCharStringGenerator const&) = delete;
    CCharStringGenerator& operator=(CCharStringGenerator const&) = delete;
    virtual ~CCharStringGenerator() = default;

    void PutOp(int b);
    void PutOpnd(int v);
    void PutOpnd(double x);
    // Shape choice for relative moves, lines, curves and absolute stems.
    void Move(double dx, double dy);
    void Line(double dx, double dy);
    void Curve(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3);
    void Stem(bool bHorizontal, double edge, double width);
    // Sets the block's length to the bytes written.
    void Finish();

    CData* m_pData;
    uint64_t m_nPosition = 0;
    bool m_bDict;
    bool m_bType2;

private:
    void PutReal(double x);
};

// A Type 2 glyph as a plain Type 1 charstring (flex through Subrs 0, 1 and 2).
class CType2ToType1Converter : public CType2Parser {
public:
    CType2ToType1Converter(CDictionary* pDictionary, PFB::CPFB& font)
        : CType2Parser(pDictionary), m_pFont(&font)
    {
    }
    int Parse(int glyph, unsigned char*& out, unsigned long& nLength);

    void OnWidth(double) override {}
    void OnVStem(double x, double dx) override;
    void OnHStem(double y, double dy) override;
    void OnLineTo(double dx, double dy) override;
    void OnMoveTo(double dx, double dy) override;
    void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void OnClosePath() override;
    void OnEndChar() override;
    void OnSeac(double asb, double adx, double ady, int bchar, int achar) override;
    void OnFlex(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3, double dx4, double dy4,
                double dx5, double dy5, double dx6, double dy6, double fd) override;

    CCharStringGenerator* m_pGenerator = nullptr;
    PFB::CPFB* m_pFont;
};

// A Type 2 glyph re-encoded as one self-contained Type 2 charstring.
class CType2ToType2Converter : public CType2Parser {
public:
    CType2ToType2Converter(CDictionary* pDictionary, CData& output) : CType2Parser(pDictionary), m_output(output) {}
    int Parse(int glyph);

    void OnWidth(double w) override;
    void OnVStem(double x, double dx) override;
    void OnHStem(double y, double dy) override;
    void OnLineTo(double dx, double dy) override;
    void OnMoveTo(double dx, double dy) override;
    void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void OnEndChar() override;
    void OnSeac(double asb, double adx, double ady, int bchar, int achar) override;
    void OnFlex(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3, double dx4, double dy4,
                double dx5, double dy5, double dx6, double dy6, double fd) override;

    CCharStringGenerator* m_pGenerator = nullptr;
    CData& m_output;
};

// Re-encodes a glyph with an accented character (seac) replaced by its two components.
class CType2SeacReplacer : public CType2ToType2Converter {
public:
    using CType2ToType2Converter::CType2ToType2Converter;
    int Parse(int glyph);

    void OnWidth(double w) override;
    void OnVStem(double x, double dx) override;
    void OnHStem(double y, double dy) override;
    void OnEndChar() override;
    void OnSeac(double asb, double adx, double ady, int bchar, int achar) override;

    bool m_bInSeac = false;
    bool m_bKeepHints = false;
    bool m_bReplaced = false;
};

// A Type 1 glyph as a Type 2 charstring.
class CType1ToType2Converter : public PFB::CType1CharStringParser {
public:
    CType1ToType2Converter(PFB::CPFB& font, CDictionary* pDictionary)
        : PFB::CType1CharStringParser(font), m_pDictionary(pDictionary)
    {
    }
    ~CType1ToType2Converter() override = default;
    int Parse(int glyph, CData* pOutput);

    void OnSBW(double sbx, double sby, double wx, double wy) override;
    void OnHStem(double y, double dy) override;
    void OnVStem(double x, double dx) override;
    void OnHStem3(double y0, double dy0, double y1, double dy1, double y2, double dy2) override;
    void OnVStem3(double x0, double dx0, double x1, double dx1, double x2, double dx2) override;
    void OnMoveTo(double dx, double dy) override;
    void OnLineTo(double dx, double dy) override;
    void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void OnClosePath() override {}
    void OnFlex(double dx0, double dy0, double dx1, double dy1, double dx2, double dy2, double dx3, double dy3,
                double dx4, double dy4, double dx5, double dy5, double dx6, double dy6) override;
    void OnSeac(double asb, double adx, double ady, int bchar, int achar) override;
    void OnEndChar() override;

    CDictionary* m_pDictionary;
    CCharStringGenerator* m_pGenerator = nullptr;
    double m_lastX = 0, m_lastY = 0;

protected:
    void Stem3(bool bHorizontal, double sb, double e0, double d0, double e1, double d1, double e2, double d2);
};

// Prints a Type 2 glyph as text, coordinates absolute.
class CType2Dumper : public CType2Parser {
public:
    CType2Dumper(CDictionary* pDictionary, FILE* pFile) : CType2Parser(pDictionary), m_pFile(pFile) {}
    void OnWidth(double w) override;
    void OnVStem(double x, double dx) override;
    void OnHStem(double y, double dy) override;
    void OnLineTo(double dx, double dy) override;
    void OnMoveTo(double dx, double dy) override;
    void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void OnClosePath() override;
    void OnEndChar() override;
    void OnSeac(double asb, double adx, double ady, int bchar, int achar) override;

    FILE* m_pFile;
};

// The Type 1 cipher, one byte at a time over the module-wide register r.
extern uint16_t r;
inline constexpr uint16_t c1 = 52845;
inline constexpr uint16_t c2 = 22719;
unsigned char Encrypt(unsigned char p);
unsigned char Decrypt(unsigned char c);

// A multiple-master Type 1 font that makes single-master CFF instances.
class CPFB_MM : public PFB::CPFB {
public:
    CPFB_MM() = default;
    ~CPFB_MM() override = default;
    // Design vector: weight, width, slant in degrees; widths: one requested advance per
    // glyph or null. False (nothing done) for a font without masters.
    bool CreateInstance(CCFF& target, double const* pDesign, double const* pWidths);
    using PFB::CPFB::CreateInstance;
};

} // namespace CFF

namespace PFB {

// Copies a multiple-master glyph as a single-master Type 1 program.
class CType1CharStringBlender : public CType1CharStringCopier {
public:
    explicit CType1CharStringBlender(CPFB& font) : CType1CharStringCopier(font) {}
    ~CType1CharStringBlender() override = default;
    void OnCallOtherSubr(int nNumber, int nCount) override;
    void OnPop() override {}
    // After the flex end, whose two pops are written, setcurrentpoint takes its operands
    // from those pops.
    void OnSetCP(double x, double y) override;

private:
    bool m_bFlexEnded = false;
};

} // namespace PFB
