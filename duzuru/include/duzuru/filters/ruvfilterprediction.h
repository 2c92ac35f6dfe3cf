// Predictors of image data: TIFF predictor 2 (horizontal differencing, 1, 8 and 16 bits
// per component) and the PNG predictors 10 to 15 (a filter-type byte before every row).
//
// The codecs work row by row in fixed row buffers. Settings they cannot handle
// (an unknown predictor, parameters that are not positive or whose row would exceed
// 64 MiB) are logged at level error and the data then reads as empty.
#pragma once

#include <duzuru/core/ruvfilter.h>

#include <cstdint>
#include <vector>

namespace RUV {

// Settings of the predictor codecs, copied by value: the PDF decode parameters
// "Predictor", "Colors", "Columns" and "BitsPerComponent".
class CPredictionParameters {
public:
    CPredictionParameters() noexcept = default;

    // 1 none; 2 TIFF predictor 2; 10 to 15 PNG (each row names its own filter type).
    int32_t m_nPredictor = 1;
    // Components per sample.
    int32_t m_nColors = 1;
    // Samples per row.
    int32_t m_nColumns = 1;
    int32_t m_nBitsPerComponent = 8;
};

// Undoes the predictor of its source's data. Predictor 1 passes the data through.
class CPredictionDecodeFilter : public CBufferedDecodeFilter {
public:
    // pParameters null: the defaults.
    CPredictionDecodeFilter(IBasicStream<unsigned char>* pSource, CPredictionParameters* pParameters);
    ~CPredictionDecodeFilter() override;

protected:
    bool OnReset() override;
    // A whole number of rows: the row length when it is 8192 or more, else the largest
    // multiple of it not above 8192.
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    enum TMode : int { eNone, eTIFF, ePNG, eUnsupported };

    // Decodes the next row into the row buffer; false at the end of the data.
    bool DecodeRow();
    // Copies up to nCount bytes from the buffered source; the count copied.
    uint64_t ReadInput(unsigned char* pBuffer, uint64_t nCount);
    // Reads the next row's bytes, growing both row buffers while the data lasts; the count.
    uint64_t ReadRow();
    // Grows both row buffers to nCapacity bytes (at most the row length), the new bytes zero.
    void Grow(uint64_t nCapacity);
    void LogUnsupported() const;

    CPredictionParameters m_parameters;
    uint64_t m_nRowLength = 0;
    // The row buffers hold this many bytes: they start small and grow with the data
    // present, so that a declared row length costs nothing until rows of it arrive.
    uint64_t m_nCapacity = 0;
    unsigned char* m_pRow = nullptr;
    unsigned char* m_pPreviousRow = nullptr;
    // The bytes of the current row that are delivered (the row length but for a short
    // last row).
    uint64_t m_nRowFill = 0;
    // The decoded bytes of the row from this offset on are not delivered yet.
    uint64_t m_nReadOffset = 0;
    // Bytes taken from the source since the start or the last reset.
    uint64_t m_nSourceBytes = 0;
    // Bytes per pixel for the PNG filters, at least 1.
    uint64_t m_nPixelBytes = 1;
    TMode m_mode = eNone;
};

// Applies the predictor to what is written into it, row by row: PNG predictors 10 to
// 14 use filter type 0 to 4 for every row, 15 chooses for each row the type with the
// smallest sum of absolute differences. A last partial row is written as it is when
// the last reference is released.
class CPredictionEncodeFilter : public CBufferedEncodeFilter {
public:
    // pParameters null: the defaults.
    CPredictionEncodeFilter(IBasicStream<unsigned char>* pTarget, CPredictionParameters* pParameters);
    ~CPredictionEncodeFilter() override;

protected:
    // Takes all the bytes; none without a target or with settings it cannot handle.
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    enum TMode : int { eNone, eTIFF, ePNG, eUnsupported };

    // Writes the first nLength bytes of the current row, encoded.
    void EncodeRow(uint64_t nLength);

    CPredictionParameters m_parameters;
    uint64_t m_nRowLength = 0;
    unsigned char* m_pRow = nullptr;
    unsigned char* m_pPreviousRow = nullptr;
    // Bytes of the current row collected so far.
    uint64_t m_nFilled = 0;
    uint64_t m_nPixelBytes = 1;
    TMode m_mode = eNone;
    // PNG: the row as each filter type encodes it, one after the other.
    std::vector<unsigned char> m_candidates;
};

} // namespace RUV
