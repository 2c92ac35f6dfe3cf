// TIFF tags, field types, directory entries and image file directories.
//
// An entry is the in-memory form of one 12-byte directory entry. Its getters read values
// from the file through the document's buffered input stream (which carries the file's
// byte order); its setters write out-of-line values straight into the buffered output
// stream at its current position and record where they went. A directory owns its
// entries, kept sorted by tag, and reads, writes and copies itself as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RUV {
class CBufferedInputStream;
class CBufferedOutputStream;
class CDate;
class IErrorContext;
} // namespace RUV

namespace TIFF {

// Field types as stored in the file. Types above 12 are not recognised (size 1).
enum TType : uint16_t {
    eTypeNone = 0,
    eByte = 1,
    eAscii = 2,
    eShort = 3,
    eLong = 4,
    eRational = 5,
    eSByte = 6,
    eUndefined = 7,
    eSShort = 8,
    eSLong = 9,
    eSRational = 10,
    eFloat = 11,
    eDouble = 12,
};

// The tags the library's own code reads or writes; any other tag is kept as it is.
enum TTag : uint16_t {
    eNewSubfileType = 254,
    eImageWidth = 256,
    eImageLength = 257,
    eBitsPerSample = 258,
    eCompressionTag = 259,
    ePhotometricInterpretation = 262,
    eFillOrder = 266,
    eImageDescription = 270,
    eStripOffsets = 273,
    eOrientation = 274,
    eSamplesPerPixel = 277,
    eRowsPerStrip = 278,
    eStripByteCounts = 279,
    eXResolution = 282,
    eYResolution = 283,
    ePlanarConfiguration = 284,
    eXPosition = 286,
    eYPosition = 287,
    eT4Options = 292,
    eT6Options = 293,
    eResolutionUnit = 296,
    ePageNumber = 297,
    eSoftware = 305,
    eArtist = 315,
    ePredictor = 317,
    eColorMap = 320,
    eTileWidth = 322,
    eTileLength = 323,
    eTileOffsets = 324,
    eTileByteCounts = 325,
    eSubIFDs = 330,
    eInkSet = 332,
    eNumberOfInks = 334,
    eExtraSamples = 338,
    eSampleFormat = 339,
    eJPEGTables = 347,
    eJPEGProc = 512,
    eJPEGInterchangeFormat = 513,
    eJPEGInterchangeFormatLength = 514,
    eJPEGRestartInterval = 515,
    eJPEGQTables = 519,
    eJPEGDCTables = 520,
    eJPEGACTables = 521,
    eYCbCrCoefficients = 529,
    eYCbCrSubSampling = 530,
    eYCbCrPositioning = 531,
    eXMPPacket = 700,
    eICCProfile = 34675,
    eImageLayer = 34732,
};

// The library's one error code: a typed read met an entry of the wrong field type.
constexpr uint32_t kInvalidEntryType = 0x8A0D0000u;

struct CRational {
    uint32_t m_nNumerator = 0;
    uint32_t m_nDenominator = 0;
};

// One directory entry. The value field holds a single small value, up to four packed
// values (from the most significant end, whatever the byte order), or the 32-bit file
// offset of the values.
class CEntry {
public:
    // Bytes of one value of each field type 0 to 12.
    static int32_t const m_nSize[13];

    // Bytes of one value of a type; 1 for unrecognised types.
    static int32_t SizeOf(uint16_t nType) noexcept { return nType <= 12 ? m_nSize[nType] : 1; }
    // count × size in 64 bits, so that no count wraps.
    uint64_t GetByteCount() const noexcept
    {
        return m_nCount <= 0 ? 0 : static_cast<uint64_t>(m_nCount) * static_cast<uint64_t>(SizeOf(m_nType));
    }
    // Whether the value field holds the values themselves rather than their offset.
    bool IsInline() const noexcept;

    bool GetIntArray(RUV::CBufferedInputStream* pInput, int32_t n, int32_t* pValues) const;
    bool GetFloatArray(RUV::CBufferedInputStream* pInput, int32_t n, double* pValues) const;
    bool GetRationalArray(RUV::CBufferedInputStream* pInput, int32_t n, CRational* pValues) const;
    bool GetRational(RUV::CBufferedInputStream* pInput, CRational& value) const;
    double GetFloat(RUV::CBufferedInputStream* pInput) const;
    // Bytes delivered including the terminating NUL; the size needed for a null buffer;
    // 0 on failure.
    int32_t GetAsciiString(RUV::CBufferedInputStream* pInput, char* pBuffer, int32_t nSize) const;
    bool GetDate(RUV::CBufferedInputStream* pInput, RUV::CDate& date) const;

    bool SetIntArray(RUV::CBufferedOutputStream* pOutput, int32_t nCount, int32_t const* pValues);
    bool SetFloatArray(RUV::CBufferedOutputStream* pOutput, int32_t nCount, double const* pValues);
    bool SetFloat(RUV::CBufferedOutputStream* pOutput, double dValue);

    // Writes a double as numerator and denominator (300 gives 3000000/10000).
    static void WriteRational(RUV::CBufferedOutputStream* pOutput, double dValue);

    void ReportTypeError() const;

    uint16_t m_nTag = 0;
    uint16_t m_nType = 0;
    int32_t m_nCount = 0;
    uint32_t m_nValue = 0;
    RUV::IErrorContext* m_pErrorContext = nullptr;
};

// One image file directory: entries in tag order, the offset it was read from or
// written to, and the offset of the next directory of its chain.
class CDictionary {
public:
    // The reader accepts directories of 1 to this many entries.
    static constexpr int32_t kMaxEntries = 500;

    explicit CDictionary(RUV::IErrorContext* pErrorContext = nullptr) noexcept : m_pErrorContext(pErrorContext) {}
    CDictionary(CDictionary const&) = delete;
    CDictionary& operator=(CDictionary const&) = delete;
    virtual ~CDictionary();

    bool Read(RUV::CBufferedInputStream* pInput, int64_t nOffset);
    bool Write(RUV::CBufferedOutputStream* pOutput);
    // Copies the source's entries and the data they point to into the output, then
    // writes this directory after them. A page number of 0 or more rewrites PageNumber.
    bool Copy(CDictionary const* pSource, RUV::CBufferedOutputStream* pOutput, RUV::CBufferedInputStream* pInput,
              int32_t nPageNumber);
    void Sort();
    CEntry* GetEntry(uint16_t nTag);
    CEntry const* GetEntry(uint16_t nTag) const;
    CEntry* AddEntry(uint16_t nTag, uint16_t nType);
    int32_t GetCount() const noexcept { return static_cast<int32_t>(m_entries.size()); }
    CEntry const* GetAt(int32_t i) const noexcept { return &m_entries[static_cast<std::size_t>(i)]; }

    int64_t GetOffset() const noexcept { return m_nOffset; }
    int64_t GetNextOffset() const noexcept { return m_nNextOffset; }
    void SetNextOffset(int64_t nOffset) noexcept { m_nNextOffset = nOffset; }
    RUV::IErrorContext* GetErrorContext() const noexcept { return m_pErrorContext; }
    void SetErrorContext(RUV::IErrorContext* pContext) noexcept { m_pErrorContext = pContext; }

    // Performs no check.
    bool Validate() const noexcept { return false; }

private:
    // Writes the count, the entries and the next offset at the output's position, which
    // the caller has made even. With pRewrite the strip and tile entries of count 1 take
    // the first new offset and byte count, and PageNumber the page number.
    bool WriteEntries(RUV::CBufferedOutputStream* pOutput, uint32_t const* pFirstOffset, uint32_t const* pFirstCount,
                      int32_t nPageNumber);

    std::vector<CEntry> m_entries;
    RUV::IErrorContext* m_pErrorContext = nullptr;
    int64_t m_nOffset = 0;
    int64_t m_nNextOffset = 0;
};

// Pads the output to an even position with one zero byte and returns that position.
int64_t AlignOutput(RUV::CBufferedOutputStream* pOutput);

} // namespace TIFF
