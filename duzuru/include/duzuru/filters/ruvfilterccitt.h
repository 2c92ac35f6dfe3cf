// CCITT fax coding of bilevel rows: Group 3 one- and two-dimensional (ITU-T T.4) and
// Group 4 (ITU-T T.6), as PDF's CCITTFaxDecode filter and TIFF's compressions 2, 3 and
// 4 use it. Rows are packed 1 bit per pixel, most significant bit first, in
// (Columns + 7) / 8 bytes; black is 0 unless BlackIs1.
#pragma once

#include <duzuru/core/ruvbufferedstream.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RUV {

// The coding parameters, shared by the decoder and the encoder.
class CCCITTParameters {
public:
    CCCITTParameters() noexcept = default;

    // Below 0: Group 4; 0: one-dimensional Group 3; above 0: mixed, a tag bit after each
    // EOL chooses the row's coding. 1100 and above: only the first two rows carry a tag
    // bit, and Columns 0 asks the decoder to find the width in the first row.
    int32_t m_nK = 0;
    int32_t m_nColumns = 1728;
    // Rows to decode; 0: until the data ends.
    int32_t m_nRows = 0;
    // Damaged rows tolerated before one is reported.
    int32_t m_nDamagedRowsBeforeError = 0;
    bool m_bBlackIs1 = false;
    // Each row (without EOL) begins on a byte boundary.
    bool m_bEncodedByteAlign = false;
    // TIFF's alignment: rows without EOL begin on a byte boundary; the encoder ends each
    // EOL on one.
    bool m_bFillBits = false;
    // The data carries an EOL before each row.
    bool m_bEndOfLine = false;
    // The data ends with EOFB (Group 4) or RTC (Group 3).
    bool m_bEndOfBlock = true;
    // Bytes are least significant bit first.
    bool m_bReverseBits = false;
};

// Decodes fax data into whole rows. Damaged data is reported through the error context
// (0x80300009 to 0x8030000D) and decoding goes on; the counted damaged-row rule reports
// only the row that passes DamagedRowsBeforeError.
class CCCITTFaxDecodeFilter : public CBufferedDecodeFilter {
public:
    // Columns beyond this are refused: the run arrays and rows are sized by them.
    static constexpr int32_t kMaxColumns = 1 << 20;

    // pParameters null: the defaults. A given record is adjusted to what the decoder
    // works with (Rows 0 with EndOfBlock, the detected width, ...).
    CCCITTFaxDecodeFilter(IBasicStream<unsigned char>* pSource, CCCITTParameters* pParameters,
                          IErrorContext* pErrorContext);
    ~CCCITTFaxDecodeFilter() override;

protected:
    bool OnIsValid() const override;
    int64_t OnGetLength() const override;
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    // Consumes the end-of-block marker after the last row.
    bool OnSynchronize() override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    // Makes n bits (at most 25) available; false when the input ends first (the missing
    // bits then read as 0).
    bool Need(int n) { return m_nBitCount >= n || Refill(n); }
    bool Refill(int n);
    uint32_t Peek(int n) const noexcept { return n == 0 ? 0 : m_nBitBuffer >> (32 - n); }
    void Drop(int n) noexcept;
    void DropToByte() noexcept { Drop(m_nBitCount & 7); }
    // Drops bits until the next 12 begin with eleven zeros or the input ends.
    void DropToEOL();
    bool IsEOLAhead();

    // One run of the colour (true: white); -1 at an EOL, a damaged code or the input's
    // end, -2 for the code that enters uncompressed mode.
    int32_t DecodeRun(bool bWhite);
    // DecodeRun at a code that is neither a run nor an EOL: -2 for uncompressed mode,
    // else the damaged row is counted (and maybe reported) and -1 returned.
    int32_t DamagedRun();
    void AddRun(int32_t& a0, int64_t nRun);
    // AddRun onto a line of nRuns runs held by the caller.
    void AddRunTo(int32_t& nRuns, int32_t& a0, int64_t nRun);
    // Appends pixels of a colour, merging with a last run of that colour.
    void AddPixels(int32_t& a0, bool bWhite, int64_t nCount);
    // The start of a row: alignment, EOL and tag bit; false when the data ended there.
    bool BeginRow(bool& bTwoDimensional);
    void DecodeRow1D(int32_t& a0);
    void DecodeRow2D(int32_t& a0);
    // Uncompressed mode; true when the row goes on (one-dimensional rows), with the colour
    // of the next run.
    bool DecodeUncompressed(int32_t& a0, bool bTwoDimensional, bool& bWhite);
    void WriteRow(unsigned char* pRow);
    // The width of the first row, for Columns 0 with K of 1100 or more; 0 when not found.
    int32_t DetectWidth();
    void Report(uint32_t nCode);
    void StartLines();

    CCCITTParameters m_Parameters;
    uint64_t m_nRowBytes = 0;
    uint32_t m_nBitBuffer = 0;
    int32_t m_nBitCount = 0;
    bool m_bInputEnd = false;
    std::vector<int32_t> m_aReferenceRuns;
    int32_t m_nReferenceRunCount = 0;
    std::vector<int32_t> m_aCodingRuns;
    int32_t m_nCodingRunCount = 0;
    // Changing elements of the reference line, followed by two Columns sentinels.
    std::vector<int32_t> m_aChanges;
    // The row being written, 64 pixels a word.
    std::vector<uint64_t> m_aRowWords;
    int32_t m_nRowCount = 0;
    int32_t m_nDamagedRows = 0;
    bool m_bValid = false;
};

// Encodes whole rows into fax data. The end-of-block marker and the last partial byte
// are written when the filter is released; a failure to write them is reported as
// 0x80300061.
class CCCITTFaxEncodeFilter : public CBufferedEncodeFilter {
public:
    // pParameters null: the defaults. With K below 0, FillBits and EndOfLine are cleared
    // in the given record.
    CCCITTFaxEncodeFilter(IBasicStream<unsigned char>* pTarget, CCCITTParameters* pParameters,
                          IErrorContext* pErrorContext);
    ~CCCITTFaxEncodeFilter() override;

protected:
    bool OnIsValid() const override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    // The row's changing elements into m_aCodingChanges.
    void ReadRow(unsigned char const* pRow, bool bBlackIs1);
    void EncodeRun(int32_t nRun, bool bWhite);
    void PutCode(uint32_t nCode, int nLength);
    void PutByte(unsigned nByte);
    // Four bytes, the first in the top bits.
    void PutWord(uint32_t nWord);
    // Writes the whole bytes pending, leaving fewer than 8 bits.
    void FlushBytes();
    void Align();
    void PutEOL() { PutCode(1, 12); }
    void EncodeRow2D();

    CCCITTParameters m_Parameters;
    uint64_t m_nRowBytes = 0;
    // Output bits not yet written, the last in the lowest bit; fewer than 32 pend between
    // codes; the destructor writes the rest.
    uint64_t m_nBitBuffer = 0;
    int32_t m_nBitCount = 0;
    // Runs in each line, counted as changing elements.
    int32_t m_nReferenceRunCount = 0;
    int32_t m_nCodingRunCount = 0;
    // The previous and the current row as changing elements (positions where each run
    // ends, white first), three of the column count after the last.
    std::vector<int32_t> m_aReferenceChanges;
    std::vector<int32_t> m_aCodingChanges;
    int32_t m_nRowCount = 0;
    bool m_bWriteFailed = false;
    bool m_bValid = false;
};

// True when the data is Group 4 of nRows rows of nColumns pixels, most significant bit
// first, ending with EOFB and zero bits to its last byte, whose every code is the one
// CCCITTFaxEncodeFilter (K below 0, no alignment) writes for the rows it decodes to: then
// decoding and encoding it again gives these very bytes, and the data may be kept as it
// is. Damaged data, other coding choices and trailing bytes answer false. The work is
// bounded by the data.
bool IsCanonicalGroup4(unsigned char const* pData, size_t nSize, int32_t nColumns, int32_t nRows);
// IsCanonicalGroup4 of the rest of a stream, read once in pieces (each byte's bits reversed
// first when bReverseBits): no copy of the whole data is made.
bool IsCanonicalGroup4Stream(IBasicStream<unsigned char>* pStream, int32_t nColumns, int32_t nRows, bool bReverseBits);

} // namespace RUV
