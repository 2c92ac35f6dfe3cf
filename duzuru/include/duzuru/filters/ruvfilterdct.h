// JPEG (DCT) stream filters over libjpeg: the decoder delivers whole rows of 8-bit
// samples, the encoder takes whole rows and writes a baseline JPEG datastream. Every
// libjpeg error and warning becomes a CDCTError reported to the error context; nothing
// escapes either filter.
#pragma once

#include <duzuru/core/ruvbufferedstream.h>

#include <cstddef>
#include <cstdint>

namespace RUV {

// Describes a JPEG image. The decoder reads it at construction and writes every field
// back when construction ends; the encoder only reads it.
class CDCTParameters {
public:
    // Colour spaces in libjpeg's numbering.
    enum TColorSpace : int32_t { eUnknown = 0, eGray = 1, eRGB = 2, eYCbCr = 3, eCMYK = 4, eYCCK = 5 };

    CDCTParameters() noexcept = default;

    // Dots per inch; 0 when unknown. Encoder: a JFIF density is written when both are
    // above 0.
    double m_dXResolution = 0.0;
    double m_dYResolution = 0.0;
    // Decoder in: the size to assume when the frame header gives none usable (0: none).
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    // Samples per pixel.
    int32_t m_nComponents = 0;
    // libjpeg's numbering: 0 unknown, 1 gray, 2 RGB, 3 YCbCr, 4 CMYK, 5 YCCK.
    int32_t m_nColorSpace = 0;
    // PDF's ColorTransform: -1 not given, 0 none, otherwise a transform (encoder: 1
    // YCbCr, 2 YCCK). Decoder out: the transform in effect.
    int32_t m_nColorTransform = -1;
    int32_t m_nQuality = 75;
    // Exif orientation (TIFF tag 274) when the data carries one.
    int32_t m_nOrientation = 0;
    bool m_bArithmeticCoding = false;
    // Report every libjpeg warning, also the four common corrupt-data ones.
    bool m_bReportAllWarnings = false;
    // Encoder: an Adobe APP14 marker in place of the JFIF APP0 segment, which describes
    // one or three components only. Image files of CMYK carry it, samples stored
    // inverted (0 is full ink), as JPEG readers expect of CMYK.
    bool m_bAdobeMarker = false;
};

// Reads the orientation and resolution of an Exif block (the TIFF structure after
// "Exif\0\0"); true when the block could be read. The TIFF library installs its reader
// when it is linked in; without one Exif blocks yield nothing.
using TExifReader = bool (*)(unsigned char const* pData, std::size_t nSize, IErrorContext* pErrorContext,
                             int32_t& nOrientation, double& dXResolution, double& dYResolution);
void SetExifReader(TExifReader pfnReader) noexcept;

struct TDCTDecodeState;
struct TDCTEncodeState;

// Construction reads the JPEG header and starts decompression; a tables stream (an
// abbreviated datastream holding only tables, as TIFF keeps them) is loaded first.
class CDCTDecodeFilter : public CBufferedDecodeFilter {
public:
    CDCTDecodeFilter(IBasicStream<unsigned char>* pSource, CDCTParameters* pParameters, IErrorContext* pErrorContext,
                     IBasicStream<unsigned char>* pTables = nullptr);
    ~CDCTDecodeFilter() override;

    CDCTParameters const& GetParameters() const noexcept { return m_Parameters; }

    // Checks JPEG data as reading every row of a decoder with these parameters would, and
    // returns the sample bytes that reading would deliver; its errors and warnings go to
    // the error context. Unless bSamples is set, the rows before the last are only
    // entropy-decoded, which finds the same messages without the cost of the samples.
    static uint64_t Check(IBasicStream<unsigned char>* pSource, CDCTParameters* pParameters,
                          IErrorContext* pErrorContext, bool bSamples = false);

protected:
    bool OnIsValid() const override;
    int64_t OnGetLength() const override;
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    bool OnSynchronize() override;
    // Whole rows only.
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    struct THeaderOnly {};
    // Reads the header only; Check goes on from there.
    CDCTDecodeFilter(IBasicStream<unsigned char>* pSource, CDCTParameters* pParameters, IErrorContext* pErrorContext,
                     THeaderOnly);
    bool Start(IBasicStream<unsigned char>* pTables, bool bStartDecompress = true);
    // Reports libjpeg's current error and tears the decoder down.
    void Fail(bool bReport = true);

    CDCTParameters m_Parameters;
    TDCTDecodeState* m_pState = nullptr;
    uint64_t m_nRowBytes = 0;
};

// Construction writes the JPEG header; the destructor ends the datastream, also after
// fewer rows than the height.
class CDCTEncodeFilter : public CBufferedEncodeFilter {
public:
    CDCTEncodeFilter(IBasicStream<unsigned char>* pTarget, CDCTParameters const* pParameters,
                     IErrorContext* pErrorContext);
    ~CDCTEncodeFilter() override;

protected:
    bool OnIsValid() const override;
    uint64_t OnGetPreferredBufferSize() const override;
    // Whole rows only; a trailing part of a row is not consumed.
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    void Fail(bool bReport = true);

    CDCTParameters m_Parameters;
    TDCTEncodeState* m_pState = nullptr;
    uint64_t m_nRowBytes = 0;
};

} // namespace RUV
