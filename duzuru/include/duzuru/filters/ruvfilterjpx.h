// JPEG 2000 stream filters over the system's JPEG 2000 codec: the decoder delivers the
// image as interleaved rows, top to bottom, the way JPXDecode defines its output; the
// encoder collects such rows and writes a JPX file when it is released.
#pragma once

#include <duzuru/core/ruvbufferedstream.h>

#include <cstdint>

namespace RUV {

// The image description between the caller and the filters, in both directions.
class CJPXParameters {
public:
    CJPXParameters() noexcept = default;
    CJPXParameters(CJPXParameters const&) = delete;
    CJPXParameters& operator=(CJPXParameters const&) = delete;
    virtual ~CJPXParameters();

    // Copies every field; the palette table moves from the source, whose pointer is cleared.
    void TakeFrom(CJPXParameters& source) noexcept;

    double m_dXResolution = 0.0;   // dots per inch; encoder only, when above 0
    double m_dYResolution = 0.0;
    // m_nPaletteEntries rows of m_nPaletteColumns bytes; released with array delete.
    unsigned char* m_pPalette = nullptr;
    int32_t m_nPaletteEntries = 0;
    int32_t m_nPaletteColumns = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nBitsPerComponent = 0;
    int32_t m_nComponents = 0;
    int32_t m_nColorChannels = 0;
    // 0 grey, 1 RGB, 2 CMYK, 3 YCC, 4 Lab, 5 ICC-based.
    int32_t m_nColorSpace = 0;
    // L minimum, L maximum, a minimum, a maximum, b minimum, b maximum.
    int32_t m_aLabRange[6] = {0, 100, -100, 100, -100, 100};
    int32_t m_nQuality = 100;      // 100 lossless, 1 to 99 lossy
    int32_t m_nOpacityChannel = -1;
    bool m_bPremultiplied = false;
    // The conformance checks asked of the decoder, answered in the same word: bit 0 colour
    // specifications acceptable, 1 and 2 as given, 3 colour channels of one depth, 4 depths
    // within 1 to 38, 5 opacity acceptable, 6 the data is in error, 7 an unspecified channel.
    int32_t m_nCheckFlags = 0;
    // Decoder only: a budget of the caller's for what the decoder and the filter's strip
    // hold (0: the decoder's budget alone); the smaller of the two applies.
    uint64_t m_nMemoryBudget = 0;
};

// The codec's colour-space codes for m_nColorSpace 0 to 5, without and with a palette.
extern int32_t const g_cs[6];
extern int32_t const g_ics[6];

struct TJPXDecodeState;

// Construction reads the image header. Components sub-sampled against component 0 are
// replicated onto its grid, sYCC is converted to RGB, and samples are packed in
// m_nBitsPerComponent bits each, most significant bit first (16 bits: big-endian).
class CJPXDecodeFilter : public CBufferedDecodeFilter {
public:
    CJPXDecodeFilter(IBasicStream<unsigned char>* pSource, CJPXParameters* pParameters, IErrorContext* pErrorContext);
    ~CJPXDecodeFilter() override;

    CJPXParameters const& GetParameters() const noexcept { return m_params; }

    // Codec callbacks; the filter is the last argument.
    static int64_t My_JP2_Read(unsigned char* pBuffer, uint64_t nOffset, uint64_t nSize, uint64_t nFilter);
    static int64_t My_JP2_Output(unsigned char const* pSamples, int16_t nComponent, uint64_t nRow, uint64_t nColumn,
                                 uint64_t nCount, uint64_t nFilter);

protected:
    bool OnIsValid() const override;
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    bool Refill();

    CJPXParameters m_params;
    TJPXDecodeState* m_pCodec = nullptr;
    unsigned char* m_pStrip = nullptr;
    uint64_t m_nStripSize = 0;
    unsigned char* m_pCursor = nullptr;
    uint64_t m_nStripFill = 0;
    uint64_t m_nRowBytes = 1;
    // The end of the data the codec read furthest.
    uint64_t m_nDataEnd = 0;
};

// Collects the image; the destructor compresses it into a JPX file on the target, from the
// target's position at the first write on.
class CJPXEncodeFilter : public CBufferedEncodeFilter {
public:
    CJPXEncodeFilter(IBasicStream<unsigned char>* pTarget, CJPXParameters* pParameters, IErrorContext* pErrorContext);
    ~CJPXEncodeFilter() override;

    static int64_t My_JP2_Input(unsigned char* pBuffer, uint16_t nComponent, uint64_t nRow, uint64_t nColumn,
                                uint64_t nCount, uint64_t nFilter);
    static int64_t My_JP2_Write(unsigned char const* pData, uint64_t nOffset, uint64_t nSize, uint64_t nFilter);

protected:
    bool OnIsValid() const override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    void Compress();

    CJPXParameters m_params;
    unsigned char* m_pImage = nullptr;
    uint64_t m_nImageSize = 0;
    unsigned char* m_pWrite = nullptr;
    uint64_t m_nRowBytes = 0;
    int64_t m_nOutputBase = -1;
};

} // namespace RUV
