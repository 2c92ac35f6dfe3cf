// Sample filters of images: read-side streams that stand on the decoded samples of an
// image and hand out converted samples row by row while a consumer pulls bytes.
//
// Every source carries samples as a PDF image stores them: the components of a pixel
// interleaved, pixels left to right, rows top to bottom, each row padded to a whole byte,
// samples narrower than a byte packed from the most significant bit, 16-bit samples high
// byte first. No filter writes. The colour spaces the parameter records name are
// borrowed: the caller keeps them alive while a filter lives. Builders test IsValid
// before they read; a filter that is not valid delivers nothing.
//
//   colour:     CConvertToRGBFilter, CConvertToGrayFilter, CConvertToCMYKFilter,
//               CConvertTo8BPCFilter, CConvertToBaseCSFilter, CConvertToBitonalFilter
//   resampling: CAntialiasFilter, CResampleFilter, CUpsampleFilter
//   masks:      CUnmatteFilter, CColorKeyFilter, CChannelFilter, CImageSizeFilter
#pragma once

#include <libdoc/doccolorspace.h>

#include <duzuru/core/ruvbufferedstream.h>

#include <cstdint>

// How samples are brought to 1 bit per pixel. A set output bit means white.
enum TPDFDithering : int32_t {
    eDitheringNone = 0,           // threshold at 128
    eDitheringFloydSteinberg = 1, // error diffusion to four neighbours
    eDitheringHalftone = 2,       // 4 x 4 cells drawn as the Bayer pattern of their mean
    eDitheringBayer = 3,          // ordered 4 x 4 Bayer matrix
    eDitheringClusteredDot = 4,   // clustered-dot 4 x 4 pattern between 63 and 190
    eDitheringClusteredDot2 = 5,  // the same as 4
    eDitheringAtkinson = 6,       // error diffusion to six neighbours
};

namespace PDF {

class CColorSpace;
class CObjectPtr;

// ---------------------------------------------------------------------------------------
// Colour conversion

// The settings of the RGB, gray, CMYK, 8-bit and bitonal filters; a filter copies them.
class CColorConversionParameters {
public:
    // Colour space of the source samples (borrowed).
    PDF::CColorSpace* m_pColorSpace = nullptr;
    int32_t m_nBitsPerComponent = 0;
    // Pixels per row.
    int32_t m_nWidth = 0;
    // Rows of the image; 0 when no height is given.
    int32_t m_nHeight = 0;
};

class CConvertToBaseCSParameters : public CColorConversionParameters {
public:
    // Emit only the first component of each palette entry (a gray palette stored in a
    // space of more components).
    bool m_bSingleComponent = false;
};

// The shared part of the RGB, gray and CMYK filters: rows of any colour space of 1 to 8
// bits per component, converted by the colour space one whole row per call.
class CConvertRowFilter : public RUV::CBufferedDecodeFilter {
public:
    ~CConvertRowFilter() override;

protected:
    // nOutComponents: bytes per output pixel.
    CConvertRowFilter(RUV::IBasicStream<unsigned char>* pSource, CColorConversionParameters const* pParameters,
                      int nOutComponents);

    bool OnIsValid() const override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    // Converts the work buffer (width pixels of the source space) into one output row.
    virtual bool ConvertRow(unsigned char const* pSamples, unsigned char* pRow) = 0;

    CColorConversionParameters m_parameters;
    int m_nOutComponents;
    // Components of a source pixel.
    int m_nComponents = 0;
    unsigned char* m_pWork = nullptr;
};

// 3 bytes per pixel, R G B.
class CConvertToRGBFilter : public CConvertRowFilter {
public:
    CConvertToRGBFilter(RUV::IBasicStream<unsigned char>* pSource, CColorConversionParameters const* pParameters);
    ~CConvertToRGBFilter() override;

protected:
    bool ConvertRow(unsigned char const* pSamples, unsigned char* pRow) override;
};

// 1 byte per pixel, gray.
class CConvertToGrayFilter : public CConvertRowFilter {
public:
    CConvertToGrayFilter(RUV::IBasicStream<unsigned char>* pSource, CColorConversionParameters const* pParameters);
    ~CConvertToGrayFilter() override;

protected:
    bool ConvertRow(unsigned char const* pSamples, unsigned char* pRow) override;
};

// 4 bytes per pixel, C M Y K.
class CConvertToCMYKFilter : public CConvertRowFilter {
public:
    CConvertToCMYKFilter(RUV::IBasicStream<unsigned char>* pSource, CColorConversionParameters const* pParameters);
    ~CConvertToCMYKFilter() override;

protected:
    bool ConvertRow(unsigned char const* pSamples, unsigned char* pRow) override;
};

// The same components at 8 bits: 1 to 7 bits scaled as (v x 255) / (2^bits - 1),
// 16 bits by their high byte.
class CConvertTo8BPCFilter : public RUV::CBufferedDecodeFilter {
public:
    CConvertTo8BPCFilter(RUV::IBasicStream<unsigned char>* pSource, CColorConversionParameters const* pParameters);
    ~CConvertTo8BPCFilter() override;

protected:
    bool OnIsValid() const override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

    CColorConversionParameters m_parameters;
    int m_nComponents = 0;
};

// Indexed samples to the palette entries' components in the base space (or their first
// component only). An index above hival counts as hival.
class CConvertToBaseCSFilter : public RUV::CBufferedDecodeFilter {
public:
    CConvertToBaseCSFilter(RUV::IBasicStream<unsigned char>* pSource, CConvertToBaseCSParameters const* pParameters);
    ~CConvertToBaseCSFilter() override;

protected:
    bool OnIsValid() const override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

    CConvertToBaseCSParameters m_parameters;
    unsigned char const* m_pPalette = nullptr;
    // Bytes of one palette entry and entries in the palette.
    int m_nEntryBytes = 0;
    int64_t m_nEntries = 0;
    // Bytes emitted per pixel.
    int m_nOutBytes = 0;
};

// 8-bit gray to 1 bit per pixel by the chosen method. Methods 0 and 1 fill the buffer
// with whole rows, methods 2 to 6 deliver one row per call.
class CConvertToBitonalFilter : public RUV::CDecodeFilter {
public:
    // A method outside 0 to 6 is logged and Floyd-Steinberg is used.
    CConvertToBitonalFilter(RUV::IBasicStream<unsigned char>* pSource, CColorConversionParameters const* pParameters,
                            TPDFDithering eMethod);
    ~CConvertToBitonalFilter() override;

protected:
    bool OnIsValid() const override;
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    bool ValidParameters() const;
    // Reads one source row into the buffer; false when the source cannot supply it.
    bool ReadRow(unsigned char* pRow);
    unsigned char* Row(int64_t nIndex) const { return m_pRows + nIndex * m_parameters.m_nWidth; }
    bool RowThreshold(unsigned char* pOut);
    bool RowFloydSteinberg(unsigned char* pOut);
    bool RowHalftone(unsigned char* pOut);
    bool RowOrdered(unsigned char* pOut);
    bool RowAtkinson(unsigned char* pOut);
    // Whether row nRow lies inside the image (for Atkinson's shares downwards).
    bool HasRow(int64_t nRow) const;

    CColorConversionParameters m_parameters;
    TPDFDithering m_eMethod;
    int64_t m_nRow = 0;
    // Source rows read so far (Floyd-Steinberg, halftone, Atkinson).
    int64_t m_nRowsRead = 0;
    // Floyd-Steinberg: the row after the current one could not be read.
    bool m_bLastRow = false;
    // Halftone: rows the current band holds.
    int m_nBandRows = 0;
    unsigned char* m_pRows = nullptr;
    int32_t* m_pSums = nullptr;
};

// ---------------------------------------------------------------------------------------
// Resampling

class CAntialiasParameters {
public:
    // Source pixels per row and source rows of a 1-bit image.
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    // Edge of the square block that becomes one gray pixel.
    int32_t m_nFactor = 0;
};

// A 1-bit image reduced by an integer factor: the set pixels of each block as an 8-bit
// gray level, sum x 255 / (factor x factor).
class CAntialiasFilter : public RUV::CBufferedDecodeFilter {
public:
    CAntialiasFilter(RUV::IBasicStream<unsigned char>* pSource, CAntialiasParameters const* pParameters);
    ~CAntialiasFilter() override;

protected:
    bool OnIsValid() const override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    CAntialiasParameters m_parameters;
    int64_t m_nOutWidth = 0;
    int64_t m_nOutHeight = 0;
    int64_t m_nBlockPixels = 0;
    int64_t m_nLastColumnWidth = 0;
    int64_t m_nLastRowHeight = 0;
    int64_t* m_pSums = nullptr;
    unsigned char* m_pRow = nullptr;
};

// Read and rewritten by the constructor of CResampleFilter: width and height become the
// output size, the scales output / source.
class CResampleParameters {
public:
    PDF::CColorSpace* m_pColorSpace = nullptr;
    int32_t m_nBitsPerComponent = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    double m_dXScale = 0.0;
    double m_dYScale = 0.0;
};

// Reduction by scales up to 1: each output pixel the average of the source pixels it
// covers (column i covers source columns width x i / n to width x (i + 1) / n - 1).
class CResampleFilter : public RUV::CBufferedDecodeFilter {
public:
    CResampleFilter(RUV::IBasicStream<unsigned char>* pSource, CResampleParameters* pParameters);
    ~CResampleFilter() override;

protected:
    bool OnIsValid() const override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    uint64_t OutRowBytes() const;
    // Produces output row nRow; false when not one of its source rows could be read.
    bool ProduceRow(int64_t nRow, unsigned char* pOut);

    PDF::CColorSpace* m_pColorSpace = nullptr;
    int32_t m_nBitsPerComponent = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nOutWidth = 0;
    int32_t m_nOutHeight = 0;
    double m_dXScale = 0.0;
    double m_dYScale = 0.0;
    int m_nComponents = 0;
    int32_t* m_pColumnWidths = nullptr;
    int32_t* m_pRowHeights = nullptr;
    int64_t* m_pSums = nullptr;
    unsigned char* m_pRow = nullptr;
};

class CUpsampleParameters {
public:
    PDF::CColorSpace* m_pColorSpace = nullptr;
    int32_t m_nBitsPerComponent = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    double m_dXFactor = 0.0;
    double m_dYFactor = 0.0;
    // Bilinear interpolation instead of pixel replication.
    bool m_bInterpolate = false;
};

// Enlargement of 8-bit samples by factors of 1 or more. The record is rewritten: width and
// height become the output size, the factors output / source.
class CUpsampleFilter : public RUV::CBufferedDecodeFilter {
public:
    CUpsampleFilter(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pSource, CUpsampleParameters& parameters);
    ~CUpsampleFilter() override;

protected:
    bool OnIsValid() const override;
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    // Reads source rows until row nRow stands in the buffer; false when the source ends.
    bool LoadRow(int64_t nRow, unsigned char* pRow);

    PDF::CColorSpace* m_pColorSpace = nullptr;
    int32_t m_nBitsPerComponent = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nOutWidth = 0;
    int32_t m_nOutHeight = 0;
    double m_dXFactor = 0.0;
    double m_dYFactor = 0.0;
    bool m_bInterpolate = false;
    int m_nComponents = 0;
    RUV::CBuffer<int64_t, false, 1> m_aColumns;
    RUV::CBuffer<double, false, 1> m_aColumnFractions;
    RUV::CBuffer<int64_t, false, 1> m_aRows;
    RUV::CBuffer<double, false, 1> m_aRowFractions;
    unsigned char* m_pRows[2] = {};
    int64_t m_nRowHeld[2] = {-1, -1};
    // The source row the next read delivers.
    int64_t m_nNextSourceRow = 0;
};

// ---------------------------------------------------------------------------------------
// Masks and alpha

class CUnmatteParameters : public CColorConversionParameters {
public:
    // A read buffer over the decoded soft-mask samples.
    RUV::CObjectPtr<RUV::CBufferedInputStream> m_pSMask;
    int32_t m_nSMaskBitsPerComponent = 0;
    // The colour the samples were pre-blended with.
    DOC::CColor m_matte;
};

// Removes the pre-blending with the matte colour: m + (v - m) x 255 / alpha, 255 where
// alpha is 0.
class CUnmatteFilter : public RUV::CBufferedDecodeFilter {
public:
    CUnmatteFilter(RUV::IBasicStream<unsigned char>* pSource, CUnmatteParameters const* pParameters);
    ~CUnmatteFilter() override;

protected:
    bool OnIsValid() const override;
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    CUnmatteParameters m_parameters;
    int m_nComponents = 0;
};

// One mask byte per pixel from a colour-key Mask array: 255 where every component lies
// within its range [lower, upper], else 0. Samples of 1 to 16 bits.
class CColorKeyFilter : public RUV::CBufferedDecodeFilter {
public:
    // The image's width, depth and colour space (borrowed) describe the source rows.
    CColorKeyFilter(RUV::IBasicStream<unsigned char>* pSource, PDF::CObjectPtr const& pMask, int32_t nWidth,
                    int32_t nBitsPerComponent, PDF::CColorSpace* pColorSpace);
    ~CColorKeyFilter() override;

protected:
    bool OnIsValid() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    int32_t m_nWidth = 0;
    int32_t m_nBitsPerComponent = 0;
    int32_t m_nComponents = 0;
    uint64_t m_nInRowBytes = 0;
    uint64_t m_nOutRowBytes = 0;
    int32_t m_aLower[32] = {};
    int32_t m_aUpper[32] = {};
    RUV::CBuffer<unsigned char, false, 8> m_row;
};

// The chosen bytes of each group of n interleaved source bytes (a nonzero flag keeps the
// byte at that position), such as the alpha or the colour channels. A selection of no
// bytes, or with no flag set, makes no valid filter.
class CChannelFilter : public RUV::CBufferedDecodeFilter {
public:
    CChannelFilter(RUV::IBasicStream<unsigned char>* pSource, unsigned char const* pSelection, uint64_t nSelection);
    ~CChannelFilter() override;

protected:
    bool OnIsValid() const override;
    int64_t OnGetLength() const override;
    bool OnSkip(uint64_t nCount) override;
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    RUV::CBuffer<unsigned char, false, 8> m_selection;
    uint64_t m_nGroup = 0;
    uint32_t m_nKept = 0;
};

// Exactly the computed sample length of an image: a longer source is cut, a shorter one
// is padded with a neutral byte after one report of 0x80410218 to the error context.
class CImageSizeFilter : public RUV::CFilter {
public:
    CImageSizeFilter(RUV::IBasicStream<unsigned char>* pSource, RUV::IErrorContext* pErrorContext, uint64_t nLength,
                     PDF::CColorSpace* pColorSpace);
    ~CImageSizeFilter() override;

    // The byte padding a short source: 0 for CMYK, the highest index for Indexed, else 255.
    int GetFillByte() const noexcept { return m_nFillByte; }

protected:
    bool OnIsSeekable() const override;
    bool OnSkip(uint64_t nCount) override;
    bool OnReset() override;
    int64_t OnTell() const override;
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    int32_t m_nFillByte = 255;
    bool m_bFill = false;
    bool m_bReported = false;
};

} // namespace PDF
