// The PDF image object: the typed view of one image XObject or inline image.
//
// CImage reads the image's properties from its dictionary (inline abbreviations where
// the full key is absent), hands out the decoded samples with the Decode array applied,
// resolves the colour space (borrowed from the document) and writes properties and new
// sample data back into the same object. It fills itself from an image codec's page,
// recompresses itself by kind and writes itself as an image file; its conversions stack
// sample filters over the samples and decode nothing when they are called.
//
// Samples: pixels left to right, rows top to bottom, components interleaved, each
// component bits-per-component wide, sub-byte samples packed from the most significant
// bit, every row padded to a whole byte; 16-bit samples high byte first.
//
// The object is a value: copies share the PDF object, the colour-space cache and the
// sample stream (each copy holds its own references). One thread at a time.
#pragma once

#include <rudadu/image/pdfcodec.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfsemanticobject.h>

#include <duzuru/core/ruvgraphics.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace RUV {
class CMemoryStream;
} // namespace RUV

// The method of conversions to 1 bit per pixel (pdfimagefilter.h).
enum TPDFDithering : int32_t;

namespace PDF {

class CColor;
class CColorSpace;
class CTransformMatrix;

class CImage : public CTypedObject {
public:
    // The filter name of each compression 0 to 9 (null: no filter).
    static char const* const m_szFilterName[10];

    enum TColorComplexity : int32_t {
        eComplexitySingleColor = 0,
        eComplexityTwoColors = 1,
        eComplexityGray = 2,
        eComplexityColor = 3,
        eComplexityUnknown = 4,
    };

    CImage() = default;
    CImage(CObjectPtr const& pObject);
    CImage(CImage const& other);
    CImage& operator=(CImage const& other);
    ~CImage() override;

    bool IsImage() const;
    // "Type" XObject, "Subtype" Image.
    void SetImage();

    // Properties, read from the dictionary on every call.
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    // 1 when neither key is present.
    int32_t GetBitsPerComponent() const;
    bool IsImageMask() const;
    bool GetInterpolate() const;
    CObjectPtr GetDecode() const;
    CObjectPtr GetMask() const;
    CObjectPtr GetAlternates() const;
    CImage GetSMask() const;
    // At most c_nMaxMatte values are stored (the room of a colour); nCount is the number
    // stored. False when "Matte" is no array.
    static constexpr int32_t c_nMaxMatte = 32;
    bool GetMatte(double* pValues, int32_t& nCount) const;
    // The single filter name, else the empty text.
    char const* GetFilterName() const;
    double GetXDPI() const { return m_dXDPI; }
    double GetYDPI() const { return m_dYDPI; }
    std::optional<int32_t> GetMCID() const { return m_nMCID; }
    std::optional<RUV::CQuadPoints> const& GetPageQuad() const { return m_pageQuad; }

    void SetWidth(int32_t nWidth);
    void SetHeight(int32_t nHeight);
    void SetBitsPerComponent(int32_t nBits);
    // Also drops the cached colour space, which described the old entry.
    void SetColorSpace(CObjectPtr const& pColorSpace);
    // Also removes "ColorSpace": a stencil mask has none.
    void SetImageMask(bool bImageMask);
    void SetInterpolate(bool bInterpolate);
    void SetMask(CObjectPtr const& pMask);
    void SetSMask(CObjectPtr const& pSMask);
    void SetMatte(CObjectPtr const& pMatte);
    void SetOPI(CObjectPtr const& pOPI);
    void SetIntent(char const* szIntent);
    void AddAlternate(CObjectPtr const& pAlternate);
    void SetXDPI(double dDPI) { m_dXDPI = dDPI; }
    void SetYDPI(double dDPI) { m_dYDPI = dDPI; }
    void SetMCID(std::optional<int32_t> nMCID) { m_nMCID = nMCID; }
    void SetPageQuad(std::optional<RUV::CQuadPoints> const& quad) { m_pageQuad = quad; }

    // The decoded samples with the Decode array applied to every component (borrowed;
    // the image keeps its reference). Handed out wherever its read position is.
    TByteStream* GetSamples();
    // New data for the image, encoded with the named filter when written. Removes
    // "Decode" (the samples handed out had it applied) and drops the sample cache.
    void SetSamples(TByteStream* pSamples, char const* szFilter, CObjectPtr const& pDecodeParms);
    // The decode parameters of the PNG predictors for Flate data of this image: predictor
    // 15, each row written with the filter type whose differences are smallest, as libpng
    // chooses. Empty where predictors gain nothing, as libpng judges: image masks, samples
    // of fewer than 8 bits and palette indices.
    CObjectPtr GetFlatePredictorParms();
    // SetSamples with "FlateDecode", behind those predictors when the image has them.
    void SetFlateSamples(TByteStream* pSamples);
    // A JPEG 2000 image with "SMaskInData" split into its colour channels and its
    // opacity channel (the one the decoder marks, else the last), 8 bits each. Both
    // streams read the one sample stream: reset each before reading it. False for any
    // other image, and for samples wrapped for a Decode array.
    bool GetSMaskInData(CByteStreamPtr& pColor, CByteStreamPtr& pAlpha);

    // Borrowed from the document; null without object, file or document.
    CColorSpace* GetColorSpace();
    // The document that resolves the colour space of a dictionary belonging to no file
    // (an inline image of a content stream).
    void SetDocument(CDocument* pDocument) { m_pDocument = pDocument; }
    bool IsBitonal();
    bool IsMonochrome();
    bool IsColor();
    // (width x components x bits + 7) / 8 and height x that; 0 for negative or missing
    // sizes.
    int64_t GetRowSize();
    int64_t GetImageSize();
    // Whether the decoded data of an image whose samples take more than 64 MiB holds at
    // least a sixteenth of what nExpected bytes (or its size) declare; read that far only.
    // A header may claim gigabytes over a few bytes of data: work on such an image would
    // follow the claim, not the data.
    bool HoldsPartOfSamples(uint64_t nExpected = 0);
    // The resolution at which the matrix paints the image (the larger of image and mask
    // sizes with the mask flag).
    void ComputeDPI(CTransformMatrix const& matrix, double& dXDPI, double& dYDPI, bool bMask);
    double GetResolution(RUV::CTransformMatrix const& matrix);

    // Reading, re-encoding and writing.
    bool Read(CCodec* pCodec);
    // Read, keeping Group 4 data that encoding its decoded rows again would reproduce
    // (CCodec::GetReproducibleGroup4) as the image's CCITTFaxDecode data with K -1.
    bool ReadKeepingGroup4(CCodec* pCodec);
    bool Read(TByteStream* pStream);
    bool Compress();
    TPDFCompression GetCompressionType() const;
    bool GetBlackIsOne() const;
    // The truth: false when a row or the page's end failed.
    bool Write(CCodec* pCodec);
    bool Write(TByteStream* pStream, char const* szFileName, TPDFCompression eCompression);

    // Conversions: each stacks a filter over the samples; nothing is decoded here.
    bool ConvertToGray();
    bool ConvertToRGB();
    bool ConvertToCMYK();
    bool ConvertToGrayIndexed();
    bool ConvertToRGBIndexed();
    bool ConvertToCMYKIndexed();
    bool ConvertToBaseColorSpace();
    bool ConvertToBitonal(TPDFDithering eDithering);
    bool Invert();
    TColorComplexity ComputeColorComplexity(CColor* pFirst, CColor* pSecond);
    bool ReduceColorComplexity(TColorComplexity& eComplexity);
    bool Resample(double dXScale, double dYScale, TPDFDithering eDithering);
    bool Antialias(int32_t nFactor);
    // Rows counted from the bottom. Clamped to the image; an empty rectangle is refused.
    bool Clip(int32_t nLeft, int32_t nTop, int32_t nBottom, int32_t nRight);
    bool Redact(int32_t nTop, int32_t nBottom, int32_t nLeft, int32_t nRight, std::vector<unsigned char>& samples);
    static RUV::CMemoryStream* ChangeOrientation(unsigned char const* pSamples, int32_t& nWidth, int32_t& nHeight,
                                                 int32_t nBits, int32_t nBytesPerPixel,
                                                 RUV::CTransformMatrix::TOrientation eOrientation);

private:
    bool ReadCodec(CCodec* pCodec, bool bKeepGroup4);
    // Drops the colour-space cache (whoever rewrites "ColorSpace" calls it).
    void ClearColorSpace() noexcept { m_pColorSpace = nullptr; }
    void WriteColorSpaceName(char const* szName);
    bool ConvertPalette(char const* szTarget, int nTargetComponents);
    bool ConvertColor(char const* szTarget);

    CColorSpace* m_pColorSpace = nullptr;
    CDocument* m_pDocument = nullptr; // only for dictionaries of no file
    CByteStreamPtr m_pSamples;
    double m_dXDPI = 72.0;
    double m_dYDPI = 72.0;
    std::optional<int32_t> m_nMCID;
    std::optional<RUV::CQuadPoints> m_pageQuad;
};

// One element of an image's "Alternates" array.
class CAlternateImage : public CTypedObject {
public:
    CAlternateImage(CObjectPtr const& pObject) : CTypedObject(pObject) {}
    CObjectPtr GetImage() const;
    bool IsDefaultForPrinting() const;
};

// Clears every bit of the pixels of the rectangle (x, y counted from the top of the
// samples); parts outside the image are ignored.
void ZeroOut(CImage& image, int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight, std::vector<unsigned char>& samples);

} // namespace PDF
