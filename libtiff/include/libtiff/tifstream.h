// Sample streams and sample filters of TIFF images.
//
// The streams turn an image stored in pieces (strips, tiles, or one set of strips per
// plane) into one forward-only stream of decoded rows, top to bottom, with the samples
// of a pixel together. The filters undo a storage step of one piece (bit order,
// horizontal differencing), turn decoded samples into another form (YCbCr to RGB,
// palette indices to colours, packed samples to bytes or to 16 bits) or difference
// rows being written. Row streams hand out whole rows only; damage shows as fewer rows.
#pragma once

#include <duzuru/core/ruvfilter.h>

#include <cstdint>
#include <vector>

namespace TIFF {

class CImage;

// Entry b is b with its bit order reversed.
extern unsigned char const g_swapbits[256];

// No piece buffer or row of a sample stream grows beyond this: larger pieces are refused.
constexpr uint64_t kMaxBufferBytes = uint64_t{1} << 30;

class CSamplesStream : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    CSamplesStream(CImage* pImage, RUV::IBasicStream<unsigned char>* pSource);
    ~CSamplesStream() override;

    using RUV::CObject::IsValid;

    uint64_t GetRowSize() const noexcept { return m_nRowSize; }

protected:
    bool OnIsValid() const override;
    int64_t OnGetLength() const override;
    bool OnIsSeekable() const override;
    bool OnReset() override;
    bool OnSkip(uint64_t nCount) override;
    int64_t OnTell() const override;
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    bool OnIsFile() const override;
    char const* OnGetFileName() const override;

    // Rows this stream delivers in all (the image height unless a subclass counts rows
    // of sampling blocks).
    int64_t m_nRowCount = 0;
    RUV::CObjectPtr<CImage> m_pImage;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pSource;
    int64_t m_nPosition = 0;
    std::vector<unsigned char> m_buffer;
    uint64_t m_nCursor = 0;
    uint64_t m_nCapacity = 0;
    uint64_t m_nFilled = 0;
    uint64_t m_nRowSize = 0;
};

// The strips first .. first + count - 1 (all strips for count 0). Each strip is decoded
// straight into the caller's rows, so memory stays at one decoder.
class CStripedStream : public CSamplesStream {
public:
    CStripedStream(CImage* pImage, int32_t nFirst, int32_t nCount);
    ~CStripedStream() override;

protected:
    bool OnIsValid() const override;
    bool OnReset() override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    int32_t const* m_pStripOffsets = nullptr;
    int32_t const* m_pStripByteCounts = nullptr;
    int32_t m_nEndStrip = 0;
    int32_t m_nCurrentStrip = 0;
    int32_t m_nFirstStrip = 0;
    // Unit rows per strip, unit rows left in the open strip, rows delivered.
    int64_t m_nStripRows = 0;
    int64_t m_nRowsLeft = 0;
    int64_t m_nRowsDone = 0;
    bool m_bStripDelivered = false;
    bool m_bValid = false;
};

class CTiledStream : public CSamplesStream {
public:
    explicit CTiledStream(CImage* pImage);
    ~CTiledStream() override;

protected:
    bool OnIsValid() const override;
    bool OnReset() override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    bool LoadBand();
    // Decodes the current tile into m_tile; the bytes it delivered.
    uint64_t ReadTile();

    int32_t const* m_pTileOffsets = nullptr;
    int32_t const* m_pTileByteCounts = nullptr;
    int32_t m_nTileCount = 0;
    int32_t m_nNextTile = 0;
    int32_t m_nTileWidth = 0;
    int32_t m_nTileLength = 0;
    int32_t m_nTilesAcross = 0;
    int64_t m_nTileRowBytes = 0;
    // Unit rows per tile.
    int64_t m_nTileRows = 0;
    int64_t m_nRowsDone = 0;
    // Both grow with the rows the tiles' data reaches, never past the declared band: a
    // band row not held yet has never been written and reads as zeros.
    std::vector<unsigned char> m_tile;
    uint64_t m_nBufferRows = 0;
    bool m_bValid = false;
};

class CPlanarStream : public CSamplesStream {
public:
    // Planes whose samples the bit interleaving cannot hold are refused.
    static constexpr int32_t kMaxBitPlanes = 8;
    static constexpr int32_t kMaxBitDepth = 25;

    explicit CPlanarStream(CImage* pImage);
    ~CPlanarStream() override;

protected:
    bool OnIsValid() const override;
    bool OnReset() override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    std::vector<RUV::CObjectPtr<CStripedStream>> m_planes;
    int32_t m_nWidth = 0;
    int32_t m_nBitsPerSample = 0;
    int32_t m_nSamplesPerPixel = 0;
    bool m_bValid = false;
};

// Horizontal differencing (predictor 2) undone on the rows of one piece.
class CPredictorDecodeFilter : public CSamplesStream {
public:
    // bPlanar: the rows hold one sample per pixel.
    CPredictorDecodeFilter(CImage* pImage, RUV::IBasicStream<unsigned char>* pSource, bool bPlanar = false,
                           uint64_t nRowSize = 0);
    ~CPredictorDecodeFilter() override;

protected:
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    int32_t m_nSamplesPerPixel = 0;
    int32_t m_nBitsPerSample = 0;
    bool m_bBigEndian = false;
};

// Horizontal differencing of rows written into the destination (8- and 16-bit samples;
// 16-bit rows in the destination's byte order as the encoder writes them).
class CPredictorEncodeFilter : public CSamplesStream {
public:
    CPredictorEncodeFilter(CImage* pImage, RUV::IBasicStream<unsigned char>* pDestination, bool bBigEndian = false);
    ~CPredictorEncodeFilter() override;

protected:
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    int32_t m_nSamplesPerPixel = 0;
    int32_t m_nBitsPerSample = 0;
    bool m_bBigEndian = false;
};

// YCbCr sampling blocks to RGB rows.
class CYCbCrDecodeFilter : public CSamplesStream {
public:
    CYCbCrDecodeFilter(RUV::IBasicStream<unsigned char>* pSource, CImage* pImage);
    ~CYCbCrDecodeFilter() override;

protected:
    bool OnIsValid() const override;
    bool OnReset() override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    bool ReadBlockRow();
    void ConvertBlockRow();

    std::vector<unsigned char> m_input;
    double m_dLumaRed = 0.299;
    double m_dLumaGreen = 0.587;
    double m_dLumaBlue = 0.114;
    double m_dCrToRed = 0;
    double m_dCbToGreen = 0;
    double m_dCrToGreen = 0;
    double m_dCbToBlue = 0;
    int32_t m_nHorizontal = 2;
    int32_t m_nVertical = 2;
    int32_t m_nPositioning = 1;
    int32_t m_nWidth = 0;
    int64_t m_nRowsDone = 0;
    uint64_t m_nBlockRowBytes = 0;
    bool m_bValid = false;
};

// Palette indices to colours: 8-bit indices give 8-bit RGB (the high bytes of the
// colour map), deeper indices 16-bit RGB, high byte first.
class CIndexDecodeFilter : public CSamplesStream {
public:
    CIndexDecodeFilter(RUV::IBasicStream<unsigned char>* pSource, CImage* pImage);
    ~CIndexDecodeFilter() override;

protected:
    bool OnIsValid() const override;
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    int32_t m_nBitsPerSample = 0;
    int32_t m_nEntries = 0;
    int32_t const* m_pColorMap = nullptr;
    RUV::CObjectPtr<RUV::CBufferedInputStream> m_pReader;
};

// Packed samples of 1 to 8 bits to one byte per sample (scaled to 0..255 unless they
// are palette indices); the pad bits of each stored row are skipped.
class CUnpackStream : public CSamplesStream {
public:
    CUnpackStream(RUV::IBasicStream<unsigned char>* pSource, CImage* pImage);
    ~CUnpackStream() override;

protected:
    bool OnIsValid() const override;
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    int32_t m_nPending = 0;
    uint32_t m_nAccumulator = 0;
    uint32_t m_nMask = 0;
    int32_t m_nBitsPerSample = 0;
    int64_t m_nSampleIndex = 0;
    int64_t m_nSamplesPerRow = 0;
    bool m_bPalette = false;
    RUV::CObjectPtr<RUV::CBufferedInputStream> m_pReader;
};

// Samples of 9 to 64 bits as 16-bit values, high byte first.
class CIntegerSampleStream : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    CIntegerSampleStream(RUV::IBasicStream<unsigned char>* pSource, CImage* pImage);
    ~CIntegerSampleStream() override;

    using RUV::CObject::IsValid;

protected:
    bool OnIsValid() const override;
    int64_t OnGetLength() const override;
    bool OnIsSeekable() const override;
    bool OnReset() override;
    bool OnSkip(uint64_t nCount) override;
    int64_t OnTell() const override;
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    bool OnIsFile() const override;
    char const* OnGetFileName() const override;

private:
    RUV::CObjectPtr<RUV::CBufferedInputStream> m_pReader;
    int64_t m_nPosition = 0;
    uint64_t m_nMask = 0;
    uint64_t m_nAccumulator = 0;
    int32_t m_nPending = 0;
    int32_t m_nBitsPerSample = 0;
    int64_t m_nSamplesPerRow = 0;
    int64_t m_nLength = -1;
    bool m_bBigEndian = false;
    // IEEE samples of 32 or 64 bits, 0 to 1 taken to 0 to 65535.
    bool m_bFloat = false;
    bool m_bValid = false;
};

// One-to-one byte mappings: they keep the source's length and seekability.
class CByteMapFilter : public RUV::CDecodeFilter {
public:
    explicit CByteMapFilter(RUV::IBasicStream<unsigned char>* pSource);
    ~CByteMapFilter() override;

protected:
    bool OnIsSeekable() const override;
    int64_t OnGetLength() const override;
    bool OnSkip(uint64_t nCount) override;
    bool OnSeek(int64_t nPosition) override;
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    virtual void Map(unsigned char* pBytes, uint64_t nCount) const = 0;

    int64_t m_nSourceLength = -1;
};

class CInvertFilter : public CByteMapFilter {
public:
    explicit CInvertFilter(RUV::IBasicStream<unsigned char>* pSource) : CByteMapFilter(pSource) {}
    ~CInvertFilter() override;

protected:
    void Map(unsigned char* pBytes, uint64_t nCount) const override;
};

class CSwapBitsFilter : public CByteMapFilter {
public:
    explicit CSwapBitsFilter(RUV::IBasicStream<unsigned char>* pSource) : CByteMapFilter(pSource) {}
    ~CSwapBitsFilter() override;

protected:
    void Map(unsigned char* pBytes, uint64_t nCount) const override;
};

// Reverses the bytes of each group of 2 or 4 (16- or 32-bit samples between the high-byte-
// first rows of the system and a little-endian file). Reads deliver whole groups.
class CSwapBytesFilter : public CByteMapFilter {
public:
    CSwapBytesFilter(RUV::IBasicStream<unsigned char>* pSource, int32_t nGroup)
        : CByteMapFilter(pSource), m_nGroup(nGroup == 4 ? 4 : 2)
    {
    }
    ~CSwapBytesFilter() override;

protected:
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    void Map(unsigned char* pBytes, uint64_t nCount) const override;

private:
    int32_t m_nGroup;
};

} // namespace TIFF
