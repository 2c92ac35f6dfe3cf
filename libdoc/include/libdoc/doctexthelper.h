// Turning the character codes of fonts into text, widths and vertical metrics.
//
// CMap sources (embedded CMap programs, ToUnicode CMaps, the predefined CMaps and the
// Identity CMap) are read as a stream of CCmapEntry values; CCmapDecoder is the code-range
// table that maps byte strings of 1 to 4 bytes to values and tells each code's length;
// the ToUnicode, widths and vertical-metrics decoders fill such tables once per font and
// then decode strings code by code.
#pragma once

#include <libdoc/doccontent.h>
#include <libdoc/doctext.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <rudadu/fontfile/psscanner.h>

#include <cstddef>
#include <cstdint>

namespace PDF {
struct COrdering;
struct CStandardCMap;
} // namespace PDF

namespace DOC {

// One entry of a CMap source. The slices point into buffers of the producer and stay
// valid until its next GetNext.
class CCmapEntry {
public:
    using TSlice = RUV::CSlice<unsigned char const>;

    enum TType : int32_t {
        eNone = 0,           // end of the source
        eCodeSpaceRange = 1, // low, high
        eCidRange = 2,       // low, high, first CID
        eNotdefRange = 3,    // low, high, notdef CID
        eBfRange = 4,        // low, high, destination bytes
    };

    explicit CCmapEntry(TType type = eNone) noexcept : m_eType(type) {}
    CCmapEntry(TType type, TSlice low, TSlice high) noexcept : m_eType(type), m_Low(low), m_High(high) {}
    CCmapEntry(TType type, TSlice low, TSlice high, int32_t iCid) noexcept
        : m_eType(type), m_Low(low), m_High(high), m_iCid(iCid)
    {
    }
    CCmapEntry(TType type, TSlice low, TSlice high, TSlice destination) noexcept
        : m_eType(type), m_Low(low), m_High(high), m_Destination(destination)
    {
    }

    explicit operator bool() const noexcept { return m_eType != eNone; }

    TType m_eType;
    TSlice m_Low;
    TSlice m_High;
    int32_t m_iCid = 0;
    TSlice m_Destination;
};

// The display word of a token kind in error reports.
char const* getTokenName(PS::CScanner::TToken token) noexcept;
// Every byte of low is 0x00 and the byte at the same place of high 0xFF (true for an
// empty low).
bool isFullRange(RUV::CSlice<unsigned char const> low, RUV::CSlice<unsigned char const> high) noexcept;

// The entries of a CMap program: code-space, CID, notdef and bf ranges. Token errors
// (a string or integer expected and something else found) are thrown as RUV::CError
// 0x80310010; bad ranges are reported to the context and dropped.
class CCmapParser : public IExtractor<CCmapEntry>, public RUV::CObject, private PS::CScanner {
public:
    CCmapParser(RUV::IBasicStream<unsigned char>* pInput, RUV::IErrorContext* pContext);
    ~CCmapParser() override;

    // Checks the current low and high code; reports and returns false when unusable.
    bool CheckRange();
    // The bytes of the current string token; throws when it is no string.
    void GetString(RUV::CBuffer<unsigned char>& buffer);
    // The current integer token; throws when it is no integer.
    int GetInteger();

protected:
    bool OnIsValid() const override { return true; }
    void OnReset() override;
    CCmapEntry OnGetNext() override;

private:
    // Reads the next token; throws the token error with "end of file" when the input
    // ends where a value must follow.
    void NextValue();
    void Report(RUV::CContextError* pError);

    int32_t m_iState = 0;
    RUV::CBuffer<unsigned char> m_Low;
    RUV::CBuffer<unsigned char> m_High;
    RUV::CBuffer<unsigned char> m_Destination;
    RUV::IErrorContext* m_pContext;
};

// The entries of a predefined CMap, the parents named by usecmap first.
class CStandardCmapExtractor : public IExtractor<CCmapEntry>, public RUV::CObject {
public:
    explicit CStandardCmapExtractor(char const* szName);
    ~CStandardCmapExtractor() override;

protected:
    bool OnIsValid() const override { return true; }
    void OnReset() override;
    CCmapEntry OnGetNext() override;

private:
    RUV::CBuffer<PDF::CStandardCMap const*> m_Stack;
    int m_iPhase = 0;
    int m_iIndex = 0;
    int m_iRow = -1;
    unsigned char m_Low[8] = {};
    unsigned char m_High[8] = {};
};

// The Identity CMap: 256 rows, the two-byte code c maps to CID c.
class CIdentityCmapExtractor : public IExtractor<CCmapEntry>, public RUV::CObject {
public:
    CIdentityCmapExtractor() noexcept = default;
    ~CIdentityCmapExtractor() override;

protected:
    bool OnIsValid() const override { return true; }
    void OnReset() override;
    CCmapEntry OnGetNext() override;

private:
    int m_nRows = 0;
    unsigned char m_Low[2] = {};
    unsigned char m_High[2] = {};
};

// The code-range table: pages of 256 packed cells, one per byte value; a cell is empty,
// a value, an incrementing value or a link to the page of the next byte. Instances exist
// for CToUnicodeDecoder::CResult, int, double and CVerticalGlyphMetric.
//
// Links hold 16-bit page indexes, so a table holds at most 65,536 pages, and fewer when
// the pages would pass 16 MiB (a CMap of four-byte codes over all of Unicode needs about
// 4,400); a range that needs more pages is logged and dropped where
// it met the limit. Ranges of codes longer than 4 bytes are refused.
template <class T>
class CCmapDecoder {
public:
    using TSlice = RUV::CSlice<unsigned char const>;

    static constexpr std::size_t kCellSize = 1 + sizeof(T);
    static constexpr std::size_t kPageSize = 256 * kCellSize;
    static constexpr std::size_t kMaxCodeLength = 4;
    static constexpr std::size_t kMaxBytes = std::size_t(16) << 20;
    static constexpr std::size_t kMaxPages = kMaxBytes / kPageSize < 65536 ? kMaxBytes / kPageSize : 65536;
    // What ExtendCell returns when no page may be added.
    static constexpr std::size_t kNoPage = ~std::size_t(0);

    CCmapDecoder();
    CCmapDecoder(CCmapDecoder const&) = delete;
    CCmapDecoder& operator=(CCmapDecoder const&) = delete;

    // -1 for an empty or cut-off code, 0 for an unmapped one, else the code's length
    // (out set to its value).
    std::ptrdiff_t Decode(T& out, TSlice code) const;
    void AddRange(TSlice low, TSlice high, T value, bool bIncrement, bool bOverride, std::size_t nPage = 0);
    void RemoveRange(TSlice low, TSlice high, std::size_t nPage = 0);
    // Makes the cell a link and returns its page; kNoPage when the page limit is reached.
    std::size_t ExtendCell(std::size_t nPage, uint8_t nByte, bool bSplit = true);

    std::size_t GetPageCount() const noexcept { return m_nPages; }

private:
    bool Add(TSlice low, TSlice high, T value, bool bIncrement, bool bOverride, std::size_t nPage);
    bool Remove(TSlice low, TSlice high, std::size_t nPage);
    unsigned char* Cell(std::size_t nPage, unsigned nByte) noexcept
    {
        return m_Cells.data() + nPage * kPageSize + nByte * kCellSize;
    }
    unsigned char const* Cell(std::size_t nPage, unsigned nByte) const noexcept
    {
        return m_Cells.data() + nPage * kPageSize + nByte * kCellSize;
    }

    // Grown page by page and zeroed here: a zero-filling buffer clears its whole spare
    // capacity on every growth.
    RUV::CBuffer<unsigned char> m_Cells;
    std::size_t m_nPages = 1;
};

// Code to Unicode text for one font: its ToUnicode CMap, else its CMap encoding through
// the Adobe collections, else its simple encoding. Unknown codes become U+FFFD.
class CToUnicodeDecoder {
public:
    // A text in four packed bytes: kind 0 one unit, kind 1 a surrogate pair (12-bit
    // payloads above 0xD000), kind 2 an entry of the string list plus an offset added to
    // its last unit.
    class CResult {
    public:
        enum TKind : unsigned char { eUnit = 0, eSurrogates = 1, eString = 2 };

        static CResult Unit(unsigned short nUnit) noexcept;
        static CResult Surrogates(unsigned short nHigh, unsigned short nLow) noexcept;
        static CResult String(unsigned nIndex, unsigned char nOffset = 0) noexcept;

        unsigned Kind() const noexcept { return m_Bytes[0]; }
        unsigned short GetUnit() const noexcept { return static_cast<unsigned short>(m_Bytes[1] | m_Bytes[2] << 8); }
        unsigned GetIndex() const noexcept { return GetUnit(); }
        unsigned char GetOffset() const noexcept { return m_Bytes[3]; }
        unsigned short GetHigh() const noexcept;
        unsigned short GetLow() const noexcept;

        // The next code of a range: kind 0 steps the unit modulo 65,536, kind 1 the code
        // point of the pair (a step past U+10FFFF gives U+FFFD), kind 2 the offset modulo
        // 256.
        CResult& operator+=(int k) noexcept;
        bool operator==(CResult const& other) const noexcept;

        unsigned char m_Bytes[4] = {};
    };
    static_assert(sizeof(CResult) == 4);

    using THeuristic = int;
    // Keep the known names of a Differences array that also names unknown glyphs.
    static constexpr THeuristic eKeepKnownDifferences = 1;
    // The most texts of more than one unit a decoder keeps; later ones decode as U+FFFD.
    static constexpr int kMaxStrings = 65536;
    // The longest chain of ToUnicode or CMap bases followed.
    static constexpr int kMaxBaseDepth = 16;

    using TSlice = RUV::CSlice<unsigned char const>;

    CToUnicodeDecoder() = default;
    CToUnicodeDecoder(CToUnicodeDecoder const&) = delete;
    CToUnicodeDecoder& operator=(CToUnicodeDecoder const&) = delete;

    void LoadFont(IFont* pFont, THeuristic heuristic, RUV::IErrorContext* pContext);
    void LoadToUnicode(IToUnicode* pToUnicode, RUV::IErrorContext* pContext);
    void LoadToUnicode(RUV::IBasicStream<unsigned char>* pStream, RUV::IErrorContext* pContext);
    void LoadToUnicode(IExtractor<CCmapEntry>& entries);
    void LoadCmapEncoding(ICmapEncoding* pEncoding, CCidSystemInfo const& fontInfo, RUV::IErrorContext* pContext);
    void LoadStandardCmapEncoding(IStandardCmapEncoding* pEncoding, CCidSystemInfo const& fontInfo,
                                  RUV::IErrorContext* pContext);
    void LoadCustomCmapEncoding(ICustomCmapEncoding* pEncoding, CCidSystemInfo const& fontInfo,
                                RUV::IErrorContext* pContext);
    void LoadCustomCmapEncoding(RUV::IBasicStream<unsigned char>* pStream, CCidSystemInfo const& info,
                                RUV::IErrorContext* pContext);
    void LoadIdentityCmapEncoding(CCidSystemInfo const& info, RUV::IErrorContext* pContext);
    void LoadCmapEncoding(IExtractor<CCmapEntry>& entries, PDF::COrdering const* pOrdering);
    void LoadEncoding(unsigned short const* pGlyphs);
    void LoadPredefinedSimpleEncoding(IPredefinedSimpleEncoding* pEncoding);
    void LoadStandardEncoding();
    void LoadDifferences(char const* const* ppNames, THeuristic heuristic);
    void LoadDifferences(IDifferenceEncoding* pEncoding, THeuristic heuristic);
    void LoadBuiltinEncoding(ISimpleStreamFont* pFont, THeuristic heuristic);

    void AddRange(TSlice low, TSlice high, unsigned short const* szText);
    void AddCidRange(TSlice low, TSlice high, int iFirstCid, PDF::COrdering const* pOrdering);
    void AddNotdefRange(TSlice low, TSlice high, int iCid, PDF::COrdering const* pOrdering);

    static void GetCidSystemInfo(CCidSystemInfo& result, ICmapEncoding* pEncoding, CCidSystemInfo const& fontInfo);
    static PDF::COrdering const* GetOrdering(CCidSystemInfo const& info, RUV::IErrorContext* pContext);
    static PDF::COrdering const* GetOrdering(ICmapEncoding* pEncoding, CCidSystemInfo const& fontInfo,
                                             RUV::IErrorContext* pContext);

    void Decode(RUV::CBasicString<unsigned short>& text, TSlice& codes) const;
    void DecodeChar(RUV::CBasicString<unsigned short>& text, TSlice& codes) const;

    int GetStringCount() const noexcept { return m_Strings.size(); }

private:
    void AddCidRun(RUV::CBuffer<unsigned char>& low, RUV::CBuffer<unsigned char>& high, std::size_t nPos,
                   int64_t& iCid, PDF::COrdering const* pOrdering);
    void AddUnmapped(TSlice low, TSlice high);
    void Fallback(TSlice low, TSlice high, bool bOverride);
    void Append(RUV::CBasicString<unsigned short>& text, CResult const& result) const;

    CCmapDecoder<CResult> m_Codes;
    CCmapDecoder<CResult> m_Fallback;
    RUV::CStringArray<unsigned short*> m_Strings;
    // Whether the font loaded is one of the dingbats, whose names a1 to a206 are dingbats;
    // elsewhere they only number the glyphs.
    bool m_bDingbats = false;
};

// Code to glyph width for one font.
class CWidthsDecoder {
public:
    using TSlice = RUV::CSlice<unsigned char const>;

    CWidthsDecoder() = default;
    CWidthsDecoder(CWidthsDecoder const&) = delete;
    CWidthsDecoder& operator=(CWidthsDecoder const&) = delete;

    void LoadFont(IFont* pFont, RUV::IErrorContext* pContext);
    void LoadCmapEncoding(ICmapEncoding* pEncoding, CGlyphMetrics<double> const& widths, RUV::IErrorContext* pContext);
    void LoadCmapEncoding(IExtractor<CCmapEntry>& entries, CGlyphMetrics<double> const& widths);
    void AddCidRange(TSlice low, TSlice high, int iCid, CGlyphMetrics<double> const& widths);
    void AddNotdefRange(TSlice low, TSlice high, int iCid, CGlyphMetrics<double> const& widths);

    // The width of the first code; the text moves past it. Throws 0x80310002 for a code
    // no table knows and for a cut-off code (the text stays at the code).
    double DecodeChar(TSlice& text);
    void Decode(RUV::CBuffer<double>& widths, TSlice& text);

    CCmapDecoder<double> m_CidWidths;
    CCmapDecoder<double> m_NotdefWidths;

private:
    void AddCidRun(RUV::CBuffer<unsigned char>& low, RUV::CBuffer<unsigned char>& high, std::size_t nPos,
                   int64_t& iCid, CGlyphMetrics<double> const& widths);
};

// Code to vertical metric (w1y, vx, vy) for one CID-keyed font.
class CVerticalMetricsDecoder {
public:
    using TSlice = RUV::CSlice<unsigned char const>;

    CVerticalMetricsDecoder() = default;
    CVerticalMetricsDecoder(CVerticalMetricsDecoder const&) = delete;
    CVerticalMetricsDecoder& operator=(CVerticalMetricsDecoder const&) = delete;

    void LoadFont(ICidKeyedFont* pFont, RUV::IErrorContext* pContext);
    void LoadCmapEncoding(ICmapEncoding* pEncoding, CGlyphMetrics<double> const& widths,
                          CGlyphMetrics<CVerticalGlyphMetric> const& metrics, RUV::IErrorContext* pContext);
    void LoadCmapEncoding(IExtractor<CCmapEntry>& entries, CGlyphMetrics<double> const& widths,
                          CGlyphMetrics<CVerticalGlyphMetric> const& metrics);
    void AddCidRange(TSlice low, TSlice high, int iCid, CGlyphMetrics<double> const& widths,
                     CGlyphMetrics<CVerticalGlyphMetric> const& metrics);
    void AddNotdefRange(TSlice low, TSlice high, int iCid, CGlyphMetrics<double> const& widths,
                        CGlyphMetrics<CVerticalGlyphMetric> const& metrics);

    void DecodeChar(TSlice& text, CVerticalGlyphMetric& metric);
    void Decode(RUV::CBuffer<CVerticalGlyphMetric>& metrics, TSlice& text);

    CCmapDecoder<CVerticalGlyphMetric> m_CidMetrics;
    CCmapDecoder<CVerticalGlyphMetric> m_NotdefMetrics;

private:
    void AddCidRun(RUV::CBuffer<unsigned char>& low, RUV::CBuffer<unsigned char>& high, std::size_t nPos,
                   int64_t& iCid, CGlyphMetrics<double> const& widths,
                   CGlyphMetrics<CVerticalGlyphMetric> const& metrics);
};

extern template class CCmapDecoder<CToUnicodeDecoder::CResult>;
extern template class CCmapDecoder<int>;
extern template class CCmapDecoder<double>;
extern template class CCmapDecoder<CVerticalGlyphMetric>;

} // namespace DOC
