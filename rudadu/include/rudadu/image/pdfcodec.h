// The image-file codecs: one abstract reader and writer of raster image files and the
// factory that finds the codec of a stream by its content or of a file name by its
// extension.
//
// A codec handles one file at a time. Opened on a stream for reading, it selects one
// page at a time (SetPage, counted from 1) and delivers it row by row (Decode), as whole
// sample, mask and soft-mask streams (GetSamples, GetMask, GetSMask) or, where the
// format allows, as the file's own compressed data (GetCompressedStream with the
// decompress switch off). Created on a stream for writing, it takes one page at a time:
// the page description is set, then BeginPage, Encode for rows 0 to height - 1 in order,
// EndPage. Samples are packed: each row holds width x components x bits bits, most
// significant bit first, padded to a whole byte; 16-bit samples are big-endian; in the
// alpha colour spaces alpha is the last component of every pixel.
//
// Codecs are plain objects, not counted: whoever obtains one owns it, calls Close and
// deletes it through the virtual destructor. Every public operation answers false or
// null through a codec pointer below 4096 and when called out of order; the base reports
// nothing, the formats report details through the error context.
#pragma once

#include <duzuru/core/ruvobject.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace RUV {
template <class T>
class IBasicStream;
class CBufferedInputStream;
class CBufferedOutputStream;
class IErrorContext;
} // namespace RUV

namespace DOC {
class CCMS;
} // namespace DOC

// The compression of image data.
enum TPDFCompression : int32_t {
    eCompressionNone = 0,
    eCompressionDCT = 1,
    eCompressionFlate = 2,
    eCompressionLZW = 3,
    eCompressionG31D = 4, // CCITT Group 3, K 0
    eCompressionG32D = 5, // CCITT Group 3, K > 0
    eCompressionG4 = 6,   // CCITT Group 4, K < 0
    eCompressionJBIG2 = 7,
    eCompressionJPX = 8,
    eCompressionOJPEG = 9, // JPEG stored by the TIFF writer as old-style JPEG
    eCompressionOther = 10,
    eCompressionDefault = 11, // not chosen: the writer decides
};

// The colour space of a codec page. 6 and 9 are accepted by the TIFF writer only.
enum TPDFColorSpace : int32_t {
    eColorSpaceGray = 0,
    eColorSpaceGrayAlpha = 1,
    eColorSpaceRGB = 2,
    eColorSpaceRGBAlpha = 3,
    eColorSpaceCMYK = 4,
    eColorSpaceYCbCr = 5,
    eColorSpaceIndexed = 7, // RGB triplets, one byte per component
    eColorSpaceLab = 8,
    eColorSpaceCMYKAlpha = 10,
    eColorSpaceUnknown = 11,
};

// The orientation of a page in the numbering of the TIFF Orientation tag (as
// RUV::CTransformMatrix::TOrientation): 1 as stored, 2 mirrored left-right, 3 turned
// 180 degrees, 4 mirrored top-bottom, 5 transposed, 6 turned 90 degrees clockwise,
// 7 transverse, 8 turned 90 degrees counter-clockwise.
using TPDFOrientation = int32_t;

namespace PDF {

class CCodecCopyParameters;

class CCodec {
public:
    using TStream = RUV::IBasicStream<unsigned char>;

    explicit CCodec(RUV::IErrorContext* pErrorContext);
    CCodec(CCodec const&) = delete;
    CCodec& operator=(CCodec const&) = delete;
    // Releases the streams, the palette and the sample streams without calling OnClose;
    // each format's destructor frees its own state first.
    virtual ~CCodec();

    // The reading codec whose format recognises the stream's content, not yet open;
    // null when none does. Candidates are tried in a fixed order.
    static CCodec* CreateCodec(RUV::IErrorContext* pErrorContext, RUV::CBufferedInputStream* pStream);
    // The writing codec chosen by the first extension found anywhere in the file name
    // (ASCII case ignored, the first 1023 characters examined); null when none is.
    static CCodec* CreateCodec(RUV::IErrorContext* pErrorContext, char const* szFileName);

    // The producer's web address, written into the comment or description of the files
    // the codecs write. A process-wide setting; null restores the default.
    static void SetProducerAddress(char const* szAddress);
    static char const* GetProducerAddress();

    // The most bytes a reading codec sets aside for one decoded page (the page's rows as
    // Decode delivers them). A page whose header asks for more is refused with error
    // 0x8A170001, reported to the codec's error context, before anything is allocated.
    // A process-wide setting shared by the image codecs; 0 restores the default of 2 GiB.
    static constexpr uint64_t c_nDefaultImageMemoryBudget = uint64_t{2} << 30;
    static void SetImageMemoryBudget(uint64_t nBytes);
    static uint64_t GetImageMemoryBudget();

    // Reading: resets the stream (one that cannot be reset is refused) and opens it; an
    // open codec is closed first.
    bool Open(RUV::CBufferedInputStream* pStream);
    // Writing: closes the codec, then writes to the stream through a buffered output.
    bool Create(TStream* pStream);
    // Finishes reading or writing; false when the codec was not open.
    bool Close();
    // Whether the stream, read from its start, is a file of this codec's format.
    bool CanOpen(RUV::CBufferedInputStream* pStream);
    // The format name ("JPEG", "PNG", ...).
    char const* GetName() const;

    // Selects page 1 to GetPageCount(); the current page becomes it, or 0 on failure.
    bool SetPage(int nPage);
    bool BeginPage();
    bool Encode(int nRow, unsigned char const* pRow);
    bool EndPage();
    bool Decode(int nRow, unsigned char* pRow);

    // The current page's data in the file's compression (the compression member tells
    // which); null when the codec cannot pass it on.
    TStream* GetCompressedStream();
    // The current page's Group 4 data when encoding its decoded rows again (K -1, its
    // width) would write these very bytes, for a writer that would do just that; null
    // otherwise, and from codecs that cannot tell. The page is still delivered decoded.
    TStream* GetReproducibleGroup4();
    // The samples of the current page; the codec keeps the reference, the caller takes
    // its own. Alpha is split off into the soft mask, a mask index yields the mask.
    TStream* GetSamples();
    TStream* GetMask();
    TStream* GetSMask();

    // True delivers decoded samples, false the file's compressed data where the codec
    // can; changing it re-selects the current page.
    void SetDecompress(bool bDecompress);
    bool GetDecompress() const { return RUV::IsObjectAddress(this) && m_bDecompress; }

    bool IsXRay();
    // The histogram test for gray pages and RGB pages of 8 bits.
    bool IsXRayAccordingToHistogram();

    // Copies the current page of the source (open, a page selected) into this codec
    // (created for writing) as one new page, resized and converted as asked.
    bool CopyPage(CCodec* pSource, CCodecCopyParameters parameters);

    // The page description. Setting the palette hands over an array made with array new.
    void SetCompression(TPDFCompression eCompression) { m_eCompression = eCompression; }
    void SetQuality(int32_t nQuality) { m_nQuality = nQuality; }
    void SetColorSpace(TPDFColorSpace eColorSpace) { m_eColorSpace = eColorSpace; }
    void SetPalette(unsigned char* pPalette);
    void SetPaletteSize(int32_t nSize) { m_nPaletteSize = nSize; }
    void SetXDPI(double dDPI) { m_dXDPI = dDPI; }
    void SetYDPI(double dDPI) { m_dYDPI = dDPI; }
    void SetBitsPerComponent(int32_t nBits) { m_nBitsPerComponent = nBits; }
    void SetComponentsPerPixel(int32_t nComponents) { m_nComponentsPerPixel = nComponents; }
    void SetMaskIndex(int32_t nIndex) { m_nMaskIndex = nIndex; }
    void SetWidth(int32_t nWidth) { m_nWidth = nWidth; }
    void SetHeight(int32_t nHeight) { m_nHeight = nHeight; }
    void SetFillOrder(bool bLeastSignificantFirst) { m_bFillOrder = bLeastSignificantFirst; }
    void SetIsPremultipliedAlpha(bool bPremultiplied) { m_bPremultipliedAlpha = bPremultiplied; }

    TPDFCompression GetCompression() const { return m_eCompression; }
    int32_t GetQuality() const { return m_nQuality; }
    TPDFColorSpace GetColorSpace() const { return m_eColorSpace; }
    unsigned char const* GetPalette() const { return m_pPalette; }
    int32_t GetPaletteSize() const { return m_nPaletteSize; }
    double GetXDPI() const { return m_dXDPI; }
    double GetYDPI() const { return m_dYDPI; }
    int32_t GetBitsPerComponent() const { return m_nBitsPerComponent; }
    int32_t GetComponentsPerPixel() const { return m_nComponentsPerPixel; }
    int32_t GetMaskIndex() const { return m_nMaskIndex; }
    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    bool GetFillOrder() const { return m_bFillOrder; }
    bool GetIsPremultipliedAlpha() const { return m_bPremultipliedAlpha; }
    // The ICC profile the page's file embeds (PNG iCCP, JPEG APP2, the TIFF tag); empty
    // when it has none.
    std::vector<unsigned char> const& GetICCProfile() const { return m_iccProfile; }
    void SetICCProfile(std::vector<unsigned char> profile) { m_iccProfile = std::move(profile); }
    int32_t GetPageCount() const { return m_nPageCount; }
    int32_t GetCurrentPage() const { return m_iCurrentPage; }
    bool IsOpen() const { return m_pInput || m_pOutput; }

    // Resolution reported when the file gives none or one below 12 dots per inch; a
    // caller may change it before Open.
    double m_dDefaultResolution = 96.0;
    // Bytes of a row as Decode delivers and Encode takes it.
    size_t m_nBytesPerRow = 0;
    // Bytes of a row in the file's own layout; the format's own use.
    size_t m_nRawBytesPerRow = 0;
    // Height x m_nBytesPerRow, set by GetSamples.
    size_t m_nSamplesSize = 0;
    // Colour transform of JPEG data passed on (0 none, 1 YCbCr or YCCK).
    int32_t m_iColorTransform = 0;
    // The file stores CMYK inverted: decoded bytes are complemented, passed-on data is
    // marked for an inverting decode.
    bool m_bInvertCMYK = true;
    // Asks for samples below 8 bits as one byte each (bilevel pages excepted).
    bool m_bExpandToBytes = false;
    // Set by GetSamples when a row failed to decode.
    bool m_bDecodeErrors = false;
    RUV::CObjectPtr<TStream> m_pSamples;
    RUV::CObjectPtr<TStream> m_pMask;
    RUV::CObjectPtr<TStream> m_pSMask;
    RUV::IErrorContext* m_pErrorContext = nullptr;
    RUV::CObjectPtr<RUV::CBufferedInputStream> m_pInput;
    RUV::CObjectPtr<RUV::CBufferedOutputStream> m_pOutput;
    TPDFCompression m_eFileCompression = eCompressionNone;
    TPDFOrientation m_eOrientation = 1;
    // Reading: pages in the file; writing: pages finished.
    int32_t m_nPageCount = 0;
    // The selected page from 1; -1 none, 0 after a failed selection.
    int32_t m_iCurrentPage = -1;

    // The luminance histogram of the X-ray test, normalised to 65536.
    int32_t m_aHistogram[256] = {};
    bool m_bHistogramValid = false;

    // The mean normalised histogram of reference radiographs and each bin's relative
    // standard deviation.
    static double const m_aMean[256];
    static double const m_aRelStandDev[256];

protected:
    virtual bool OnCanOpen(RUV::CBufferedInputStream* pStream) = 0;
    virtual bool OnOpen(RUV::CBufferedInputStream* pStream) = 0;
    virtual bool OnCreate(RUV::CBufferedOutputStream* pStream) = 0;
    virtual bool OnClose() = 0;
    virtual char const* OnGetName() const = 0;
    virtual bool OnSetPage(int nPage) = 0;
    virtual bool OnBeginPage() = 0;
    virtual bool OnEndPage() = 0;
    virtual bool OnEncode(int nRow, unsigned char const* pRow) = 0;
    virtual bool OnDecode(int nRow, unsigned char* pRow) = 0;
    virtual TStream* OnGetCompressedStream() = 0;
    virtual TStream* OnGetReproducibleGroup4() { return nullptr; }
    virtual bool OnIsXRay() = 0;

    // Frees the palette and the sample streams and gives every page field its initial
    // value; the default resolution, the expand and decode-error flags, the decompress
    // switch, the streams and the page counters stay.
    void ResetPageDescription();
    // Frees the palette and the sample streams.
    void FreePageData();
    // Whether a decoded page of nBytes fits the image memory budget; when not, reports
    // 0x8A170001 with the format's name, the bytes asked and the budget.
    bool FitsImageMemoryBudget(uint64_t nBytes) const;
    // Whether nRow lies in 0 to height - 1.
    bool IsRowInPage(int nRow) const { return nRow >= 0 && nRow < m_nHeight; }
    // The X-ray test of 8-bit gray pages, and of 8-bit RGB pages whose components never
    // differ by more than 3.
    bool IsGrayLookingXRay();

    bool m_bDecompress = true;
    unsigned char* m_pPalette = nullptr;
    double m_dXDPI = 0.0;
    double m_dYDPI = 0.0;
    TPDFColorSpace m_eColorSpace = eColorSpaceGray;
    TPDFCompression m_eCompression = eCompressionNone;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nPaletteSize = 0;
    int32_t m_nBitsPerComponent = 0;
    int32_t m_nComponentsPerPixel = 0;
    int32_t m_nMaskIndex = -1;
    int32_t m_nQuality = 75;
    bool m_bPremultipliedAlpha = false;
    bool m_bFillOrder = false;
    std::vector<unsigned char> m_iccProfile;

private:
    bool BuildSamples();
    bool CopyPageUnguarded(CCodec* pSource, CCodecCopyParameters& parameters);
    void ReleaseStreams();
};

// What CopyPage is asked to do.
class CCodecCopyParameters {
public:
    CCodecCopyParameters() = default;
    CCodecCopyParameters(CCodecCopyParameters const&) = default;
    CCodecCopyParameters& operator=(CCodecCopyParameters const&) = default;
    virtual ~CCodecCopyParameters() = default;

    // False when the continuous compression is a CCITT one.
    bool IsValid() const;

    // Compression of pages of 1 bit and 1 component, of pages with a palette, and of
    // all others; the caller sets all three.
    TPDFCompression m_eBilevelCompression = eCompressionNone;
    TPDFCompression m_eIndexedCompression = eCompressionNone;
    TPDFCompression m_eContinuousCompression = eCompressionNone;
    int32_t m_nQuality = 75;
    // Wanted resolution in dots per inch; 0 keeps the source's.
    double m_dResolution = 0.0;
    // Wanted pixel size; 0 when not given.
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    // Wanted physical size in millimetres; 0 when not given.
    int32_t m_nHeightMM = 0;
    int32_t m_nWidthMM = 0;
    // A changed resolution or physical size resamples the page so that its physical size
    // stays (otherwise only the resolution is relabelled).
    bool m_bResample = false;
    // 8-bit CMYK pages become RGB through the colour management module.
    bool m_bCMYKToRGB = false;
    // Paletted pages become 8-bit RGB.
    bool m_bExpandPalette = false;
    // Not owned.
    DOC::CCMS* m_pCMS = nullptr;
};

} // namespace PDF
