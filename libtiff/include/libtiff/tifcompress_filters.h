// Sample filters of the MRC document compressor: box reduction of an image by a factor
// of at least 1, conversion of 8-bit RGB rows to gray, and the segmentation filter that
// yields the foreground or background layer of a mixed raster content page from the
// page's samples, its 1-bit mask and the per-block mark and paper colours. All three are
// decode filters over a stream of rows (top row first, samples of a pixel adjacent) that
// produce whole rows of their output on demand.
#pragma once

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <vector>

namespace TIFF {

class CImageParameters {
public:
    CImageParameters() = default;

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nBitsPerSample = 0;
    int32_t m_nSamplesPerPixel = 0;
};

// The source geometry, the output size and the reduction: m_dFactor source pixels per
// output pixel, m_nStep the same in sixteenths of a pixel (m_dFactor = m_nStep / 16).
class CResampleParameters : public CImageParameters {
public:
    CResampleParameters() = default;

    // step = int(16 d + 0.5), factor = step / 16, output sizes int(size / factor + 0.5).
    // Width and height must be set first.
    void SetDownSamplingFactor(double dFactor);

    int32_t m_nOutputWidth = 0;
    int32_t m_nOutputHeight = 0;
    // Set by SetDownSamplingFactor (or by the caller with the same formulas).
    double m_dFactor = 0.0;
    int32_t m_nStep = 0;
};

// Reduces an image of 1 to 16 bits per sample by averaging the box of source pixels
// each output pixel covers (the floor of the mean). Output column i covers source
// columns int(i d) to int((i + 1) d) - 1 and the last one the rest of the row; rows
// likewise. Rows of other depths than 8 are packed most significant bit first.
class CResampleFilter : public RUV::CBufferedDecodeFilter {
public:
    CResampleFilter(RUV::IBasicStream<unsigned char>* pSource, CResampleParameters const& parameters);
    ~CResampleFilter() override;

    CResampleParameters const& GetParameters() const noexcept { return m_parameters; }
    // Source pixels of each output column (output width entries) and source rows of each
    // output row (output height entries); null when the geometry makes no cells.
    int32_t const* GetColumnWidths() const noexcept { return m_pColumnWidths; }
    int32_t const* GetRowHeights() const noexcept { return m_pRowHeights; }
    // Bytes of one output row; 0 for an invalid geometry.
    uint64_t GetOutputRowSize() const noexcept;

protected:
    bool OnIsValid() const override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    // Builds the cell table of one dimension; null when a cell would be empty or the
    // cells do not cover the source exactly.
    int32_t* BuildCells(int32_t nSize, int32_t nOutputSize) const;
    // Adds the source rows of one output row into the accumulator.
    void AccumulateRows(int32_t nRows);

    CResampleParameters m_parameters;
    int32_t* m_pColumnWidths = nullptr;
    int32_t* m_pRowHeights = nullptr;
    // 64-bit, so that 16-bit samples over large cells do not overflow.
    int64_t* m_pAccumulator = nullptr;
    uint64_t m_nAccumulatorLength = 0;
};

// The box reduction of CResampleFilter for 8-bit rows handed in one at a time, so that
// one pass over a page can reduce several layers: the cells are the filter's, the
// reduced rows go to the output stream as they are complete.
class CBoxReducer {
public:
    // The filter must be valid and 8 bits per sample; it is not read.
    CBoxReducer(CResampleFilter const& cells, RUV::IBasicStream<unsigned char>* pOutput);

    // One source row of width x samples-per-pixel bytes; false when the output refuses
    // a row.
    bool AddRow(unsigned char const* pRow);

private:
    CResampleParameters m_parameters;
    int32_t const* m_pColumnWidths;
    int32_t const* m_pRowHeights;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pOutput;
    // Source rows added to the current output row, and the output row.
    int32_t m_nRowsIn = 0;
    int32_t m_nRow = 0;
    // Per source sample the sum of the rows added.
    std::vector<uint32_t> m_sums;
    std::vector<unsigned char> m_out;
};

// 8-bit RGB rows to 8-bit gray rows, (76 R + 150 G + 29 B) / 255 per pixel.
class CConvertToGrayFilter : public RUV::CBufferedDecodeFilter {
public:
    CConvertToGrayFilter(RUV::IBasicStream<unsigned char>* pSource, int32_t nWidth, int32_t nHeight);
    ~CConvertToGrayFilter() override;

protected:
    bool OnIsValid() const override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    // width x 3 bytes; null when the width is not positive.
    unsigned char* m_pRow = nullptr;
};

// What the compressor hands to both layer filters of one page. The colour buffers hold
// samples-per-pixel bytes per block, blocks row by row over ceil(width / block size)
// columns. The mask has height rows of ceil(width / 8) bytes, leftmost pixel in the most
// significant bit, 1 = paper and 0 = mark.
class CSegmentationParameters : public CImageParameters {
public:
    CSegmentationParameters() = default;

    int32_t m_nBlockSize = 0;
    RUV::CBuffer<unsigned char> m_markColors;
    RUV::CBuffer<unsigned char> m_paperColors;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pMask;
};

// One layer of a mixed raster content page from the page's 8-bit samples (1 or 3 per
// pixel). The foreground layer keeps the marks and paints the paper with the block's
// mark colour; the background layer keeps the paper and paints the marks with the
// block's paper colour. For a lossy layer, kept pixels that stray towards the other side
// are pulled part of the way to the block colour.
class CSegmentationFilter : public RUV::CBufferedDecodeFilter {
public:
    // The mask is shared with the parameters, the colours are copied. The tolerance
    // follows the quality for JPEG (6, 7) and JPEG 2000 (34712) layers, else it is 0.
    CSegmentationFilter(RUV::IBasicStream<unsigned char>* pSource, CSegmentationParameters const& parameters,
                        bool bForeground, int32_t nQuality, int32_t nCompression);
    ~CSegmentationFilter() override;

    // 0 to 100: 100 when quality <= 20, else 125 - (5 quality + 2) / 4, for the lossy
    // compressions above; 0 for every other compression.
    static uint8_t GetTolerance(int32_t nQuality, int32_t nCompression);
    // One row of the layer from a row of samples in memory (1 or 3 bytes per pixel, as
    // nPixelSize) and its mask row; pColours holds the colour of each block of the row.
    // The same pixels as the filter gives for that row.
    static void SegmentRow(unsigned char const* pRow, unsigned char const* pMask, int32_t nWidth, int32_t nPixelSize,
                           int32_t nBlockSize, unsigned char const* pColours, bool bForeground, uint8_t nTolerance,
                           unsigned char* pOut);
    uint8_t GetTolerance() const noexcept { return m_nTolerance; }
    bool IsForeground() const noexcept { return m_bForeground; }

protected:
    bool OnIsValid() const override;
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    // Bytes per pixel: 3 for three samples, 1 for any other count.
    int32_t PixelSize() const noexcept { return m_nSamplesPerPixel == 3 ? 3 : 1; }
    uint64_t RowSize() const noexcept;

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    // Kept as given and not read: the samples are always 8 bits.
    [[maybe_unused]] int32_t m_nBitsPerSample = 0;
    int32_t m_nSamplesPerPixel = 0;
    int32_t m_nBlockSize = 0;
    RUV::CBuffer<unsigned char> m_markColors;
    RUV::CBuffer<unsigned char> m_paperColors;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pMask;
    bool m_bForeground = false;
    uint8_t m_nTolerance = 0;
    // The mask rows of the current call.
    RUV::CBuffer<unsigned char> m_maskRows;
};

} // namespace TIFF
