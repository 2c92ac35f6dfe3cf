// Fonts in the sfnt container (TrueType, OpenType, one member of a TrueType collection):
// a directory of tables, each kept as its raw big-endian bytes, with typed objects for
// the tables the system inspects or edits. Reading decodes the typed tables and checks
// them against each other; writing uses each table's raw bytes as they are and re-encodes
// the typed fields only of the tables whose raw data was emptied (head always).
#pragma once

#include <cstdint>
#include <memory>

namespace RUV {
class CBufferedInputStream;
class CBufferedOutputStream;
template <class T>
class CBasicString;
template <class K>
class CStringArray;
} // namespace RUV

namespace TTF {

class CTTF;

constexpr uint32_t MakeTag(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8 | static_cast<uint32_t>(static_cast<unsigned char>(d));
}

// A nameID of the name table.
using NameId = uint32_t;
// A platformID.
using PlatformId = uint16_t;
// A platformID (low 16 bits) and an encodingID (high 16 bits).
using PlatformEncoding = uint32_t;
constexpr PlatformEncoding MakePlatformEncoding(uint16_t nPlatform, uint16_t nEncoding)
{
    return static_cast<uint32_t>(nPlatform) | static_cast<uint32_t>(nEncoding) << 16;
}

// The tags Read keeps; every other table is dropped.
extern uint32_t const g_tag[54];

// One table: its raw bytes, allocated to the length rounded up to 4 with zeroed padding,
// and a read/write cursor. A read past the end yields zeros; the first one logs and makes
// the position 0xFFFFFFFF, so that the rest of a decoder's reads stay silent.
class CTable {
public:
    CTable() noexcept;
    virtual ~CTable();
    CTable(CTable const&) = delete;
    CTable& operator=(CTable const&) = delete;

    // Encodes the typed fields into the data; the base does nothing and answers false.
    virtual bool OnStore(CTTF* pFont);
    // Decodes the data into the typed fields; the base does nothing and answers false.
    virtual bool OnLoad(CTTF* pFont);

    // Forgets the data without freeing it.
    void Init() noexcept;
    // Frees the data.
    void Clear() noexcept;
    // Resizes the data to n bytes, keeping what fits and zeroing the rest; 0 frees it.
    void Alloc(uint32_t n);
    // As Alloc, for bytes about to be read over: only the padding is zeroed.
    void AllocForRead(uint32_t n);
    // The data, kept alive for a reader that holds on to it (a large table is not copied
    // for it). The table goes on reading the same bytes; Alloc, Clear and the Put calls
    // give it bytes of its own first, so the shared bytes never change.
    std::shared_ptr<uint8_t const> ShareData();

    // The glyph decoders read every outline through these: inline, with the read past
    // the end out of line.
    uint8_t GetByte()
    {
        if (m_nPosition < m_nLength)
            return m_pData[m_nPosition++];
        return GetByteBeyond();
    }
    uint16_t GetUShort()
    {
        if (m_nPosition < m_nLength && m_nLength - m_nPosition >= 2) {
            uint8_t const* p = m_pData + m_nPosition;
            m_nPosition += 2;
            return static_cast<uint16_t>(p[0] << 8 | p[1]);
        }
        uint16_t const a = GetByte();
        return static_cast<uint16_t>(a << 8 | GetByte());
    }
    uint32_t GetULong()
    {
        uint32_t const a = GetUShort();
        return a << 16 | GetUShort();
    }
    void PutByte(uint8_t n)
    {
        if (m_nPosition < m_nLength && !m_pShared)
            m_pData[m_nPosition++] = n;
        else
            PutByteBeyond(n);
    }
    void PutUShort(uint16_t n)
    {
        PutByte(static_cast<uint8_t>(n >> 8));
        PutByte(static_cast<uint8_t>(n));
    }
    void PutULong(uint32_t n)
    {
        PutUShort(static_cast<uint16_t>(n >> 16));
        PutUShort(static_cast<uint16_t>(n));
    }

    uint32_t m_nPosition = 0;
    uint32_t m_nLength = 0;
    uint8_t* m_pData = nullptr;

private:
    uint8_t GetByteBeyond();
    // Past the end (an error), or into shared bytes (copied first).
    void PutByteBeyond(uint8_t n);
    // Set while m_pData is shared: the bytes belong to it, not to the table.
    std::shared_ptr<uint8_t const> m_pShared;
};

// ---------------------------------------------------------------------------------------
// Typed tables

class CHead : public CTable {
public:
    bool OnStore(CTTF* pFont) override;
    bool OnLoad(CTTF* pFont) override;

    uint32_t version = 0;
    uint32_t fontRevision = 0;
    uint32_t checkSumAdjustment = 0;
    uint32_t magicNumber = 0;
    uint16_t flags = 0;
    uint16_t unitsPerEm = 0;
    uint32_t created[2] = {};
    uint32_t modified[2] = {};
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    uint16_t macStyle = 0;
    uint16_t lowestRecPPEM = 0;
    int16_t fontDirectionHint = 0;
    int16_t indexToLocFormat = 0;
    int16_t glyphDataFormat = 0;
};

class Chhea : public CTable {
public:
    bool OnStore(CTTF* pFont) override;
    bool OnLoad(CTTF* pFont) override;

    uint32_t version = 0;
    int16_t ascender = 0, descender = 0, lineGap = 0;
    uint16_t advanceWidthMax = 0;
    int16_t minLeftSideBearing = 0, minRightSideBearing = 0, xMaxExtent = 0;
    int16_t caretSlopeRise = 0, caretSlopeRun = 0, caretOffset = 0;
    int16_t reserved[4] = {};
    int16_t metricDataFormat = 0;
    uint16_t numberOfHMetrics = 0;
};

class Cvhea : public CTable {
public:
    // Frees the data and answers false when numOfLongVerMetrics is 0.
    bool OnStore(CTTF* pFont) override;
    bool OnLoad(CTTF* pFont) override;

    uint32_t version = 0;
    int16_t vertTypoAscender = 0, vertTypoDescender = 0, vertTypoLineGap = 0;
    uint16_t advanceHeightMax = 0;
    int16_t minTopSideBearing = 0, minBottomSideBearing = 0, yMaxExtent = 0;
    int16_t caretSlopeRise = 0, caretSlopeRun = 0, caretOffset = 0;
    int16_t reserved[4] = {};
    int16_t metricDataFormat = 0;
    uint16_t numOfLongVerMetrics = 0;
};

class Cmaxp : public CTable {
public:
    bool OnStore(CTTF* pFont) override;
    // A version other than 0.5 and 1.0 is logged, sets the font's modified flag and
    // becomes 0.5 (short table) or 1.0.
    bool OnLoad(CTTF* pFont) override;

    uint32_t version = 0;
    uint16_t numGlyphs = 0;
    uint16_t maxPoints = 0, maxContours = 0, maxCompositePoints = 0, maxCompositeContours = 0;
    uint16_t maxZones = 0, maxTwilightPoints = 0, maxStorage = 0, maxFunctionDefs = 0, maxInstructionDefs = 0;
    uint16_t maxStackElements = 0, maxSizeOfInstructions = 0, maxComponentElements = 0, maxComponentDepth = 0;
};

class COS_2 : public CTable {
public:
    // 78 bytes for version 0, 86 for version 1, 96 for versions 2 to 4 and 100 for
    // version 5 and later (the optical size range is kept).
    bool OnStore(CTTF* pFont) override;
    bool OnLoad(CTTF* pFont) override;

    uint16_t version = 0;
    int16_t xAvgCharWidth = 0;
    uint16_t usWeightClass = 0, usWidthClass = 0, fsType = 0;
    int16_t ySubscriptXSize = 0, ySubscriptYSize = 0, ySubscriptXOffset = 0, ySubscriptYOffset = 0;
    int16_t ySuperscriptXSize = 0, ySuperscriptYSize = 0, ySuperscriptXOffset = 0, ySuperscriptYOffset = 0;
    int16_t yStrikeoutSize = 0, yStrikeoutPosition = 0, sFamilyClass = 0;
    uint8_t panose[10] = {};
    uint32_t ulUnicodeRange1 = 0, ulUnicodeRange2 = 0, ulUnicodeRange3 = 0, ulUnicodeRange4 = 0;
    uint8_t achVendID[4] = {};
    uint16_t fsSelection = 0, usFirstCharIndex = 0, usLastCharIndex = 0;
    int16_t sTypoAscender = 0, sTypoDescender = 0, sTypoLineGap = 0;
    uint16_t usWinAscent = 0, usWinDescent = 0;
    uint32_t ulCodePageRange1 = 0, ulCodePageRange2 = 0;
    int16_t sxHeight = 0, sCapHeight = 0;
    uint16_t usDefaultChar = 0, usBreakChar = 0, usMaxContext = 0;
    // Version 5.
    uint16_t usLowerOpticalPointSize = 0, usUpperOpticalPointSize = 0;
};

struct CLongHorMetric {
    uint16_t advanceWidth;
    int16_t leftSideBearing;
};

struct CLongVerMetric {
    uint16_t advanceHeight;
    int16_t topSideBearing;
};

class Chmtx : public CTable {
public:
    ~Chmtx() override;
    bool OnStore(CTTF* pFont) override;
    // One entry per glyph of maxp: the long metrics, then the last advance with the
    // following side bearings; what the data lacks repeats the last pair.
    bool OnLoad(CTTF* pFont) override;
    // n entries (new ones undefined); 0 frees the array.
    void SetSize(int32_t n);

    CLongHorMetric* hMetrics = nullptr;
    int32_t m_nMetrics = 0;
};

class Cvmtx : public CTable {
public:
    ~Cvmtx() override;
    bool OnStore(CTTF* pFont) override;
    // As hmtx; also stores the count of long metrics it read into vhea.
    bool OnLoad(CTTF* pFont) override;
    void SetSize(int32_t n);

    CLongVerMetric* vMetrics = nullptr;
    int32_t m_nMetrics = 0;
};

class CPost : public CTable {
public:
    ~CPost() override;
    // Null custom names of a version 2.0 table are written as empty strings, so that the
    // later names keep their indexes.
    bool OnStore(CTTF* pFont) override;
    bool OnLoad(CTTF* pFont) override;

    // The glyph's name, null when the table has none for it.
    char const* GetName(CTTF* pFont, uint16_t nGlyph) const;
    // Gives the glyph that name, turning a version 1.0 table into 2.0 when needed.
    void SetName(CTTF* pFont, uint16_t nGlyph, char const* szName);
    // Frees the name arrays.
    void FreeNames() noexcept;
    // The number of custom names up to the last one that is not null.
    int32_t LastName() const noexcept;

    uint32_t version = 0;
    uint32_t italicAngle = 0;
    int16_t underlinePosition = 0, underlineThickness = 0;
    uint32_t isFixedPitch = 0, minMemType42 = 0, maxMemType42 = 0, minMemType1 = 0, maxMemType1 = 0;
    uint16_t numGlyphs = 0;
    uint16_t* glyphNameIndex = nullptr;
    int32_t m_nNames = 0;
    char** m_pNames = nullptr;
};

class CNameRecord {
public:
    CNameRecord() noexcept = default;
    ~CNameRecord();
    CNameRecord(CNameRecord const&) = delete;
    CNameRecord& operator=(CNameRecord const&) = delete;

    // Forgets the text without freeing it.
    void Init() noexcept { text = nullptr; }
    void Clear() noexcept;

    uint16_t platformID = 3;
    uint16_t encodingID = 1;
    uint16_t languageID = 0;
    NameId nameID = 0;
    uint16_t length = 0;
    uint16_t offset = 0;
    // NUL-terminated; platform 1: one Mac OS Roman byte a unit, otherwise UTF-16.
    uint16_t* text = nullptr;
};

class CName : public CTable {
public:
    ~CName() override;
    bool OnStore(CTTF* pFont) override;
    bool OnLoad(CTTF* pFont) override;

    // The text of the first record of that nameID and platform in language 0x409.
    uint16_t const* GetName(NameId nName, PlatformId nPlatform) const;
    // Appends a record (the array grows); nothing for a null text.
    void AddName(PlatformEncoding nPlatformEncoding, NameId nName, uint16_t const* pText);
    // The family, style and main name of the font and its other names; true when there is
    // a main name.
    bool GetFontNames(RUV::CBasicString<unsigned short>& family, RUV::CBasicString<unsigned short>& subfamily,
                      RUV::CBasicString<unsigned short>& fontName, RUV::CStringArray<unsigned short*>& names) const;
    // Deletes the records.
    void FreeRecords() noexcept;
    // Room for at least n records; the records held stay.
    void Reserve(int32_t n);

    uint16_t format = 0;
    uint16_t count = 0;
    uint16_t stringOffset = 0;
    CNameRecord* m_pRecords = nullptr;
    int32_t m_nCapacity = 0;
};

// ---------------------------------------------------------------------------------------
// cmap

struct CSubHeader {
    uint16_t firstCode;
    uint16_t entryCount;
    uint16_t idDelta;
    uint16_t idRangeOffset;
};

// One cmap subtable with its encoding record. Formats 0, 2, 4 and 6 are decoded; every
// other format keeps its bytes as they are (m_pRaw), so that re-encoding the table
// carries it.
class CEncodingRecord {
public:
    CEncodingRecord() noexcept = default;
    ~CEncodingRecord();
    CEncodingRecord(CEncodingRecord const&) = delete;
    CEncodingRecord& operator=(CEncodingRecord const&) = delete;

    // Forgets the arrays without freeing them.
    void Init() noexcept;
    // Frees the arrays.
    void Clear() noexcept;

    // The glyph of a code in one segment of a format 4 subtable.
    uint16_t GetGlyph(int nSegment, uint16_t nCode) const;
    // The glyph of a code by the subtable's format (0 when it maps none).
    uint16_t Lookup(uint32_t nCode) const;
    // Room for n segments (endCode, startCode, idDelta, idRangeOffset; one spare).
    void AllocSegments(int n);
    // A glyph array of n entries (zeros).
    void AllocGlyphs(int n);

    uint16_t platformID = 3;
    uint16_t encodingID = 1;
    uint32_t offset = 0;
    uint16_t format = 0;
    uint16_t length = 0;
    uint16_t language = 0;
    uint16_t* glyphs = nullptr;
    uint16_t* subHeaderKeys = nullptr;
    uint16_t segCountX2 = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
    uint16_t* endCode = nullptr;
    uint16_t reservedPad = 0;
    uint16_t* startCode = nullptr;
    uint16_t* idDelta = nullptr;
    uint16_t* idRangeOffset = nullptr;
    uint16_t firstCode = 0;
    uint16_t count = 0;
    CSubHeader* subHeaders = nullptr;
    uint16_t subHeaderCount = 0;
    // The whole subtable of a format other than 0, 2, 4 and 6.
    uint8_t* m_pRaw = nullptr;
    uint32_t m_nRawLength = 0;
};

class CCMap : public CTable {
public:
    ~CCMap() override;
    // Subtables of formats 0, 2, 4 and 6 are encoded from their fields, other formats
    // from their kept bytes; a subtable that does not fit its 16-bit length is left out.
    bool OnStore(CTTF* pFont) override;
    bool OnLoad(CTTF* pFont) override;

    // Deletes the subtables.
    void FreeTables() noexcept;
    // Replaces the subtables by n new ones.
    void SetTableCount(int n);
    // Removes subtable i.
    void DeleteTable(int i);

    uint16_t version = 0;
    uint16_t numTables = 0;
    CEncodingRecord* m_pTables = nullptr;

private:
    // Lets records with equal subtables share one copy in the stored table.
    void ShareEqualSubtables(int const* pKept, int n);
};

// ---------------------------------------------------------------------------------------
// loca and glyf

class CTTF_loca : public CTable {
public:
    // The offset of the glyph in glyf; past the end the last complete entry is read.
    uint32_t GetOffset(CTTF* pFont, uint32_t nGlyph) const;
    uint32_t GetLength(CTTF* pFont, uint32_t nGlyph) const;
    // Writes the offset at the position in the font's format.
    void PutOffset(CTTF* pFont, uint32_t nOffset);
};

struct CComponent {
    uint16_t flags;
    uint16_t glyphIndex;
    int16_t xx, xy, yx, yy;
    int16_t dx, dy;
};

// The whole glyf table as raw data, and one decoded glyph: OnLoad and OnStore work at
// the position, which the caller takes from loca.
class CGlyf : public CTable {
public:
    ~CGlyf() override;
    bool OnStore(CTTF* pFont) override;
    bool OnLoad(CTTF* pFont) override;

    // Moves the other's decoded glyph into this one; the raw data of neither changes.
    void Copy(CGlyf& other);
    // Frees the decoded glyph.
    void FreeGlyph() noexcept;
    // The number of points of the decoded simple glyph.
    int32_t GetPointCount() const noexcept;

    int16_t numberOfContours = 0;
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    uint16_t* endPtsOfContours = nullptr;
    uint16_t instructionLength = 0;
    uint8_t* instructions = nullptr;
    uint8_t* flags = nullptr;
    int16_t* x = nullptr;
    int16_t* y = nullptr;
    CComponent* components = nullptr;
    int32_t m_nComponents = 0;
};

// ---------------------------------------------------------------------------------------
// The font

struct CDirectoryEntry {
    uint32_t tag = 0;
    uint32_t checkSum = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    CTable* table = nullptr;
    bool owned = false;

    void Clear();
};

class CTTF {
public:
    static constexpr int kDirectorySize = 50;
    static constexpr int kRegistrySize = 20;

    CTTF();
    virtual ~CTTF();
    CTTF(CTTF const&) = delete;
    CTTF& operator=(CTTF const&) = delete;

    // The table of the first entry with that tag, null when none.
    CTable* GetTable(uint32_t nTag) const;
    // Points the entry of that tag (appended when new) to the table; the caller keeps it.
    // False when the directory is full.
    bool AddTable(uint32_t nTag, CTable* pTable);
    void RemoveTable(uint32_t nTag);
    static uint32_t CalcTableChecksum(CTable const* pTable);

    // Reads a font or, from a collection, the font of that name (the first without one).
    bool Read(RUV::CBufferedInputStream* pInput, unsigned short const* szFontName, bool bRepair);
    // Writes the font with a sorted directory; false when the stream refuses.
    bool Write(RUV::CBufferedOutputStream* pOutput);
    // Checks the tables against each other and repairs what it can.
    bool CheckIntegrity(bool bRepair);
    // One Windows cmap, Windows names, current OS/2 and post.
    bool UpdateForWindows(bool bUsePrivateUse, bool bSymbolic);

    uint32_t m_nVersion = 0;

    CCMap m_cmap;
    CHead m_head;
    Chhea m_hhea;
    Chmtx m_hmtx;
    Cmaxp m_maxp;
    CName m_name;
    COS_2 m_os2;
    CPost m_post;
    CTTF_loca m_loca;
    CGlyf m_glyf;
    CTable m_cvt;
    CTable m_prep;
    CTable m_fpgm;
    Cvhea m_vhea;
    Cvmtx m_vmtx;

    int64_t m_nFileLength = 0;
    bool m_bModified = false;
    // The last Read met data it could not take as it stands and read around it: a table
    // past the end of the data, metrics or loca too short, loca out of range or order, an
    // invalid OS/2, post or cmap subtable, a glyph it dropped. Tidying that loses nothing
    // (maxp counts, the font box, the order of cmap records) does not count.
    bool m_bDamaged = false;
    // Whether CheckIntegrity decodes the points of every simple glyph. A reader that
    // decodes only the glyphs an operation touches clears it: the check then takes the
    // counts, box and instruction length from each simple glyph's header and sets
    // m_bOutlinesUnchecked, and the operation checks the glyphs it uses.
    bool m_bCheckOutlines = true;
    bool m_bOutlinesUnchecked = false;

    uint16_t entrySelector = 0;
    uint16_t rangeShift = 0;
    uint16_t searchRange = 0;
    uint16_t numTables = 0;

    CDirectoryEntry m_directory[kDirectorySize];
    int32_t m_nEntries = 0;

    uint32_t m_nDefaultVersion = 0x00010000;

    struct CRegistered {
        uint32_t tag;
        CTable* table;
    };
    CRegistered m_registry[kRegistrySize] = {};
    int32_t m_nRegistered = 0;

    // The 258 standard Macintosh glyph names sorted byte-wise, then "Euro".
    static char const* const m_szGlyph[259];
    // The index in m_szGlyph of each position of the standard Macintosh order.
    static uint16_t const m_iGlyph[258];
    // The index in m_szGlyph of the glyph of each Mac OS Roman code.
    static uint16_t const m_iMacOSEncoding[256];

protected:
    void Register(uint32_t nTag, CTable* pTable);
    // The registered member of a tag, null when it is not registered.
    CTable* FindRegistered(uint32_t nTag) const;
    // Forgets the tables of the directory.
    void ClearDirectory();
};

// Counts the points, contours, components and depth of a composite glyph and those of
// its components. pPoints[g] -1 marks a glyph not yet counted, -2 one being counted.
bool CountPoints(CTTF* pFont, int32_t* pContours, int32_t* pPoints, uint32_t nGlyph, int32_t nDepth,
                 int32_t& nComponents, int32_t& nContours, int32_t& nPointsOut, int32_t& nDepthOut);

// qsort comparisons: UTF-16 texts ignoring spaces (elements are unsigned short*), and
// (code, glyph) pairs by code (elements are uint32_t[2]).
int compare_ignoring_spaces(void const* pA, void const* pB);
int compare_range(void const* pA, void const* pB);

} // namespace TTF
