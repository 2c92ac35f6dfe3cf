// One image file directory seen as an image: its tags read into typed members, its
// validity, and its data handed out as streams (raw or decoded pieces, the decoded
// samples of the whole image, or the untouched compressed data when a trial decode
// proves it clean). The writing half puts an image into a document being written.
// A page is an image of a document's page chain; writing one also links it.
#pragma once

#include <libtiff/tifdictionary.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <vector>

namespace TIFF {

class CDocument;

enum TCompression : int32_t {
    eCompressionNone = 1,
    eCCITTRLE = 2,
    eCCITTFax3 = 3,
    eCCITTFax4 = 4,
    eLZW = 5,
    eOJPEG = 6,
    eJPEG = 7,
    eDeflate = 8,
    ePackBits = 32773,
    eDeflateOld = 32946,
    eJPEG2000 = 34712,
    eJBIG2 = 34715,
};

enum TPhotometric : int32_t {
    eWhiteIsZero = 0,
    eBlackIsZero = 1,
    eRGB = 2,
    ePalette = 3,
    eMask = 4,
    eSeparated = 5,
    eYCbCr = 6,
    eCIELab = 8,
};

enum TClass : int32_t {
    eClassUnknown = 0,
    eClassNone = 1,
    eClassBilevel = 2,
    eClassBilevel3 = 3,
    eClassBilevel4 = 4,
    eClassGray = 5,
    eClassLab = 6,
    eClassPalette = 7,
    eClassRGB = 8,
    eClassCMYK = 9,
    eClassYCbCr = 10,
};

enum TExtraSamples : int32_t {
    eExtraUnspecified = 0,
    eExtraAssociatedAlpha = 1,
    eExtraUnassociatedAlpha = 2,
};

using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

class CImage : public RUV::CObject {
public:
    static constexpr int32_t kMaxSubImages = 20;
    static constexpr int32_t kMaxExtraSamples = 32;

    explicit CImage(CDocument* pDocument);
    CImage(CImage const&) = delete;
    CImage& operator=(CImage const&) = delete;
    ~CImage() override;

    bool Read(int64_t nOffset);

    virtual bool Write();
    virtual int32_t const* GetColorMap() const;
    virtual double GetXResolution() const;
    virtual double GetYResolution() const;
    virtual int32_t GetWidth() const;
    virtual int32_t GetHeight() const;
    virtual int32_t GetSamplesPerPixel() const;
    virtual int32_t GetBitsPerSample() const;
    virtual int32_t GetExtraSampleCount() const;
    virtual int32_t GetPhotometric() const;
    virtual int32_t GetCompression() const;
    virtual TExtraSamples const* GetExtraSamples() const;
    virtual TStreamPtr GetSamples();
    virtual TStreamPtr GetCompressedStream();
    // A Group 4 page of one strip whose data, most significant bit first, is what encoding
    // its decoded rows again (K -1, its width) writes (RUV::IsCanonicalGroup4): that data,
    // else null. Lets a writer keep the data instead of decoding and encoding it.
    TStreamPtr GetReproducibleGroup4();
    virtual TStreamPtr GetXMPPacket();
    virtual TStreamPtr GetICCProfile();
    virtual TStreamPtr GetStream(uint16_t nTag);
    virtual bool SetICCProfile(RUV::IBasicStream<unsigned char>* pStream);
    virtual bool SetXMPPacket(RUV::IBasicStream<unsigned char>* pStream);
    virtual bool SetStream(uint16_t nTag, uint16_t nType, RUV::IBasicStream<unsigned char>* pStream);

    void SetExtraSamples(TExtraSamples const* pValues, int32_t nCount);
    int32_t GetClass() const;
    void SetClass(int32_t nClass);
    // Bytes per row of decoded data, in 64 bits; -1 when the declared sizes overflow them.
    int64_t GetStride() const;
    // A decoder over the compressed bytes of one strip or tile, or null.
    TStreamPtr GetDecompressedStream(RUV::IBasicStream<unsigned char>* pStream);
    TStreamPtr GetIntegerSamples(RUV::IBasicStream<unsigned char>* pStream);
    RUV::CObjectPtr<CImage> GetSubImage(int32_t nIndex);
    RUV::CObjectPtr<CImage> GetNextImage();
    bool AddSubImage(CImage* pImage);
    bool SetNextImage(CImage* pImage);

    // Writing.
    bool WriteStrip(RUV::IBasicStream<unsigned char>* pStream, bool bRaw);
    bool Copy(CImage* pSource, bool bRecompress);
    void SetData(RUV::IBasicStream<unsigned char>* pStream, bool bRaw);

    // The geometry of decoded pieces: bytes per unit row and unit rows of an area of
    // nWidth × nRows pixels. A unit row is one pixel row, or one row of sampling
    // blocks for subsampled YCbCr data stored without JPEG. Row bytes are -1 when the
    // declared sizes overflow 63 bits.
    void GetUnitRows(int64_t nWidth, int64_t nRows, int64_t& nRowBytes, int64_t& nRowCount) const;
    // The YCbCr subsampling (1, 2 or 4 each; 2 × 2 when the tag is missing); false when
    // the tag holds other values.
    bool GetSubsampling(int32_t& nHorizontal, int32_t& nVertical) const;
    bool IsSubsampledYCbCr() const;

    CDocument* GetDocument() const noexcept { return m_pDocument; }
    CDictionary& GetDirectory() noexcept { return m_directory; }
    CDictionary const& GetDirectory() const noexcept { return m_directory; }
    int32_t GetOrientation() const noexcept { return m_nOrientation; }
    int32_t GetPredictor() const noexcept { return m_nPredictor; }
    // SampleFormat: 1 unsigned (also when the tag is missing or says 4, undefined), 2
    // signed, 3 floating point, 5 and 6 complex.
    int32_t GetSampleFormat() const noexcept { return m_nSampleFormat; }
    int32_t GetFillOrder() const noexcept { return m_nFillOrder; }
    int32_t GetPlanarConfiguration() const noexcept { return m_nPlanarConfiguration; }
    int32_t GetRowsPerStrip() const noexcept { return m_nRowsPerStrip; }
    int32_t GetStripCount() const noexcept { return m_nStripCount; }
    int32_t GetTileCount() const noexcept { return m_nTileCount; }
    int32_t GetTileWidth() const noexcept { return m_nTileWidth; }
    int32_t GetTileLength() const noexcept { return m_nTileLength; }
    int32_t const* GetStripOffsets() const noexcept { return m_stripOffsets.data(); }
    int32_t const* GetStripByteCounts() const noexcept { return m_stripByteCounts.data(); }
    int32_t const* GetTileOffsets() const noexcept { return m_tileOffsets.data(); }
    int32_t const* GetTileByteCounts() const noexcept { return m_tileByteCounts.data(); }
    int32_t GetSubImageCount() const noexcept { return m_nSubImageCount; }
    int32_t GetPageNumber() const noexcept { return m_nPageNumber; }
    int32_t GetPageTotal() const noexcept { return m_nPageCount; }
    int32_t GetNewSubfileType() const noexcept { return m_nNewSubfileType; }
    int32_t const* GetImageLayer() const noexcept { return m_anImageLayer; }
    int32_t GetResolutionUnit() const noexcept { return m_nResolutionUnit; }
    int32_t GetT4Options() const noexcept { return m_nT4Options; }
    int32_t GetT6Options() const noexcept { return m_nT6Options; }
    int32_t GetQuality() const noexcept { return m_nQuality; }
    double GetXPosition() const noexcept { return m_dXPosition; }
    double GetYPosition() const noexcept { return m_dYPosition; }
    // The input stream of the document, or null.
    RUV::CBufferedInputStream* GetInput() const;
    // A window on the input over one piece.
    TStreamPtr GetPieceStream(int32_t nOffset, int32_t nByteCount) const;

    void SetSize(int32_t nWidth, int32_t nHeight) noexcept
    {
        m_nWidth = nWidth;
        m_nHeight = nHeight;
    }
    void SetSamplesPerPixel(int32_t n) noexcept { m_nSamplesPerPixel = n; }
    void SetBitsPerSample(int32_t n) noexcept { m_nBitsPerSample = n; }
    void SetPhotometric(int32_t n) noexcept { m_nPhotometric = n; }
    void SetCompression(int32_t n) noexcept { m_nCompression = n; }
    void SetResolution(double dX, double dY) noexcept
    {
        m_dXResolution = dX;
        m_dYResolution = dY;
    }
    void SetPosition(double dX, double dY) noexcept
    {
        m_dXPosition = dX;
        m_dYPosition = dY;
    }
    void SetPredictor(int32_t n) noexcept { m_nPredictor = n; }
    void SetFillOrder(int32_t n) noexcept { m_nFillOrder = n; }
    void SetT4Options(int32_t n) noexcept { m_nT4Options = n; }
    void SetT6Options(int32_t n) noexcept { m_nT6Options = n; }
    void SetQuality(int32_t n) noexcept { m_nQuality = n; }
    void SetOrientation(int32_t n) noexcept { m_nOrientation = n; }
    void SetPlanarConfiguration(int32_t n) noexcept { m_nPlanarConfiguration = n; }
    void SetRowsPerStrip(int32_t n) noexcept { m_nRowsPerStrip = n; }
    void SetPageNumber(int32_t nPage, int32_t nCount) noexcept
    {
        m_nPageNumber = nPage;
        m_nPageCount = nCount;
    }
    void SetNewSubfileType(int32_t n) noexcept { m_nNewSubfileType = n; }
    void SetImageLayer(int32_t a, int32_t b) noexcept
    {
        m_anImageLayer[0] = a;
        m_anImageLayer[1] = b;
    }
    // 3 × 2^bits values (all red, then green, then blue); copied.
    void SetColorMap(int32_t const* pValues, int32_t nCount);

protected:
    bool OnIsValid() const override;
    bool IsValidWith(int32_t nStripCount, int32_t nTileCount) const;

private:
    bool ReadMembers();
    bool ReadPieces(uint16_t nOffsetsTag, uint16_t nCountsTag, std::vector<int32_t>& offsets,
                    std::vector<int32_t>& counts, int32_t& nCount);
    bool IsYCbCrJPEGData();
    void ProbeJPEGHeader();
    TStreamPtr GetSinglePiece() const;
    bool WriteJPEG();
    void AddShort(uint16_t nTag, int32_t nValue);
    void AddLong(uint16_t nTag, int32_t nValue);
    void AddArray(uint16_t nTag, uint16_t nType, int32_t nCount, int32_t const* pValues);
    void AddRational(uint16_t nTag, double dValue);

    CDictionary m_directory;
    CDocument* m_pDocument = nullptr;
    TStreamPtr m_pData;
    bool m_bDataIsSamples = false;
    double m_dXResolution = 0.0;
    double m_dYResolution = 0.0;
    double m_dXPosition = 0.0;
    double m_dYPosition = 0.0;
    std::vector<int32_t> m_stripOffsets;
    std::vector<int32_t> m_stripByteCounts;
    std::vector<int32_t> m_tileOffsets;
    std::vector<int32_t> m_tileByteCounts;
    std::vector<int32_t> m_colorMap;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nSamplesPerPixel = 0;
    int32_t m_nExtraSampleCount = 0;
    int32_t m_nBitsPerSample = 0;
    int32_t m_nStripsWritten = 0;
    int32_t m_nStripCount = 0;
    int32_t m_nTileCount = 0;
    int32_t m_nTileWidth = 0;
    int32_t m_nTileLength = 0;
    int32_t m_nRowsPerStrip = 0;
    int32_t m_nT4Options = 0;
    int32_t m_nT6Options = 0;
    int32_t m_nQuality = 80;
    int32_t m_nPageNumber = -1;
    int32_t m_nPageCount = 0;
    int32_t m_nNewSubfileType = 0;
    int32_t m_anSubImageOffsets[kMaxSubImages] = {};
    int32_t m_nSubImageCount = 0;
    int32_t m_anImageLayer[2] = {};
    int32_t m_nResolutionUnit = 0;
    int32_t m_nFillOrder = 0;
    int32_t m_nPredictor = 0;
    int32_t m_nSampleFormat = 1;
    int32_t m_nPhotometric = 0;
    int32_t m_nCompression = 0;
    int32_t m_nOrientation = 0;
    TExtraSamples m_aExtraSamples[kMaxExtraSamples] = {};
    int32_t m_nPlanarConfiguration = 0;
};

class CPage : public CImage {
public:
    explicit CPage(CDocument* pDocument) : CImage(pDocument) {}
    ~CPage() override;

    bool Write() override;
};

} // namespace TIFF
