// Run-length codec of PDF's RunLengthDecode filter. Each run opens with a length byte L:
// 0 to 127 copies the next L + 1 bytes, 129 to 255 repeats the next byte 257 - L times,
// 128 ends the data.
#pragma once

#include <duzuru/core/ruvbufferedstream.h>

#include <cstdint>

namespace RUV {

// Runs continue across reads. A source that ends without the end byte, also inside a
// run, ends the data after the bytes that were present.
class CRunLengthDecodeFilter : public CBufferedDecodeFilter {
public:
    CRunLengthDecodeFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext);
    ~CRunLengthDecodeFilter() override;

protected:
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    // Skips past the first byte 128 without parsing runs (a data byte 128 also stops it).
    bool OnSynchronize() override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    // Length byte of the current run; -1 once the source is exhausted.
    int32_t m_nLengthByte = 0;
    // Bytes of the current run still to deliver.
    int32_t m_nRemaining = 0;
    unsigned char m_nRepeated = 0;
};

// A repeat run starts as soon as two equal bytes follow each other. Releasing the encoder
// writes the pending run and the end byte 128.
class CRunLengthEncodeFilter : public CBufferedEncodeFilter {
public:
    explicit CRunLengthEncodeFilter(IBasicStream<unsigned char>* pTarget);
    ~CRunLengthEncodeFilter() override;

protected:
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    bool WriteLiteral(unsigned char const* pBytes, int nCount);
    bool WriteRepeat(unsigned char nByte, int nCount);

    unsigned char m_abPending[128] = {};
    // Pending bytes held (0 to 128).
    int32_t m_nCount = 0;
    // True when the pending bytes form a literal run, false when they are copies of the
    // first one.
    bool m_bLiteral = false;
};

} // namespace RUV
