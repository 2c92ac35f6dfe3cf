// The samples of a PDF image turned into what a recognition engine takes: bitonal, 8-bit
// gray or 8-bit RGB, at no more than a target resolution, in an image record with the
// rows upright.
//
// Each conversion stacks one sample filter on the current samples and takes it only when
// the filter accepts its input, so a failed step leaves the helper as it was; composite
// conversions work on a copy and take it over only when every step succeeded. The samples
// pass through the whole stack when FillOCRImage reads them. Sizes of the record's buffer
// are computed in 64 bits: a size that does not fit is a false result, not a short buffer.
// One thread at a time.
#pragma once

#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/image/pdfimagefilter.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>

namespace TIFF {
class COCRImage;
} // namespace TIFF

namespace PDF {

class CDocument;
class CImage;

class CImageHelper {
public:
    // Resolutions from the image's placement matrix: pixels over the lengths the matrix
    // gives the unit square's sides, in points.
    CImageHelper(CImage& image, CDocument* pDocument, CTransformMatrix const& matrix);
    // Resolutions from the image's width and height on the page, in points.
    CImageHelper(CImage& image, CDocument* pDocument, double dWidth, double dHeight);
    CImageHelper(CImageHelper const&) = default;
    CImageHelper& operator=(CImageHelper const&) = default;
    ~CImageHelper();

    // (width x components x bits + 7) / 8.
    int GetStride() const;
    bool IsBitonal() const;
    bool IsGray() const;
    bool IsColor() const;
    bool IsIndexed() const;

    bool ConvertCS_ToGray();
    bool ConvertCS_ColorToRGB();
    bool ConvertDepth_8BPCToBitonal();
    bool ConvertDepth_To8BPC();
    bool ConvertToGray8();
    bool ConvertToBW();
    // The form for recognition: bitonal, 8-bit gray or 8-bit RGB.
    bool ConvertToOCRColorSpace();

    bool ResampleFactor(double dXFactor, double dYFactor);
    // Brings an image above the target resolution down to it (bitonal images through
    // 8-bit gray); nothing when the limit is negative or neither resolution is at least
    // the limit and above the target.
    bool Resample(double dTarget, double dLimit);

    // The record from the current samples; false when they cannot be read whole or the
    // buffer does not fit in memory.
    bool FillOCRImage(TIFF::COCRImage& image);
    // Rearranges a filled record upright for a TIFF orientation (1 to 8).
    static bool OCRImageCorrectOrientation(TIFF::COCRImage& image, RUV::CTransformMatrix::TOrientation eOrientation);

    CColorConversionParameters const& GetParameters() const noexcept { return m_parameters; }
    RUV::IBasicStream<unsigned char>* GetSamples() const noexcept { return m_pSamples.get(); }
    double GetXResolution() const noexcept { return m_dXResolution; }
    double GetYResolution() const noexcept { return m_dYResolution; }
    bool IsConverted() const noexcept { return m_bConverted; }

private:
    void Init(CImage& image, CDocument* pDocument);
    int Components() const;
    // Takes the filter's output when it is valid.
    bool Take(RUV::IBasicStream<unsigned char>* pFilter);

    CColorConversionParameters m_parameters;
    CDocument* m_pDocument = nullptr;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pSamples;
    double m_dXResolution = 0.0;
    double m_dYResolution = 0.0;
    bool m_bConverted = false;
};

} // namespace PDF
