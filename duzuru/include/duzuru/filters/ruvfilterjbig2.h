// JBIG2 stream filters: the decoder reads an embedded JBIG2 stream (the page segments,
// after the JBIG2Globals stream when there is one) through jbig2dec and delivers the first
// page as rows of 1-bit pixels, 0 for black; the encoder hands such rows to the system's
// own JBIG2 encoder and writes the page as a stream for embedding in PDF when it goes.
#pragma once

#include <duzuru/core/ruvbufferedstream.h>

#include <cstdint>

namespace RUV {

// What the caller and the filters tell each other about a page. The decoder writes every
// field back after a successful decoding; the encoder only reads it.
class CJBIG2Parameters {
public:
    CJBIG2Parameters() = default;

    // The JBIG2Globals stream; null when there is none.
    CObjectPtr<IBasicStream<unsigned char>> m_pGlobals;
    // The globals' length as the caller found it; carried, never used.
    int64_t m_nGlobalsLength = 0;
    // Page size in pixels.
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    // Dots per inch.
    double m_dXResolution = 300.0;
    double m_dYResolution = 300.0;
};

// Decodes the whole page at construction; every failure is one CJBIG2Error report and an
// invalid filter.
class CJBIG2DecodeFilter : public CBufferedDecodeFilter {
public:
    CJBIG2DecodeFilter(IBasicStream<unsigned char>* pSource, CJBIG2Parameters* pParameters,
                       IErrorContext* pErrorContext);
    ~CJBIG2DecodeFilter() override;

    // Keeps the first fatal message of jbig2dec; the failing call then reports it.
    void SetFatalMessage(char const* szMessage) noexcept;

protected:
    bool OnIsValid() const override;
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    bool Decode();

    CObjectPtr<IBasicStream<unsigned char>> m_pGlobals;
    int64_t m_nGlobalsLength = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    double m_dXResolution = 300.0;
    double m_dYResolution = 300.0;
    unsigned char* m_pCursor = nullptr;
    unsigned char* m_pImage = nullptr;
    uint64_t m_nImageSize = 0;
    uint64_t m_nImageFill = 0;
    uint64_t m_nRowBytes = 0;
    char m_szFatal[256] = {};
};

struct TJBIG2Codec;

// Takes whole rows; the page is coded and written to the target only when the filter goes.
class CJBIG2EncodeFilter : public CBufferedEncodeFilter {
public:
    CJBIG2EncodeFilter(IBasicStream<unsigned char>* pTarget, CJBIG2Parameters const* pParameters,
                       IErrorContext* pErrorContext);
    ~CJBIG2EncodeFilter() override;

    // The codec's callbacks reach the filter through these.
    uint64_t WriteCodecData(unsigned char const* pData, uint64_t nOffset, uint64_t nSize);
    void ReportCodecMessage(char const* szText, uint64_t nLevel);

protected:
    bool OnIsValid() const override;
    uint64_t OnGetPreferredBufferSize() const override;
    // Whole rows only; a trailing part of a row is not consumed.
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    CObjectPtr<IBasicStream<unsigned char>> m_pGlobals;
    int64_t m_nGlobalsLength = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    double m_dXResolution = 300.0;
    double m_dYResolution = 300.0;
    TJBIG2Codec* m_pCodec = nullptr;
    uint64_t m_nRowBytes = 0;
    unsigned char* m_pRow = nullptr;
    int64_t m_nOutputBase = -1;
};

} // namespace RUV
