// PackBits, the byte-oriented run-length scheme of TIFF compression 32773. A header byte
// n (signed) opens each run: 0 to 127 copies the next n + 1 bytes, -1 to -127 repeats
// the next byte 1 - n times, -128 does nothing. The encoder packs each row on its own.
#pragma once

#include <duzuru/core/ruvbufferedstream.h>

#include <cstdint>
#include <vector>

namespace TIFF {

// A damaged or truncated stream never fails: missing literal bytes read as 255 and the
// data ends with the source.
class CPackBitsDecodeFilter : public RUV::CBufferedDecodeFilter {
public:
    explicit CPackBitsDecodeFilter(RUV::IBasicStream<unsigned char>* pSource);
    ~CPackBitsDecodeFilter() override;

protected:
    bool OnReset() override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    // The current header as read (0 to 255); -1 after the source ended.
    int32_t m_nHeader = 0;
    int32_t m_nRemaining = 0;
    unsigned char m_nRepeated = 0;
};

// Consumes whole rows only; a row length of 0 makes the encoder invalid.
class CPackBitsEncodeFilter : public RUV::CBufferedEncodeFilter {
public:
    CPackBitsEncodeFilter(RUV::IBasicStream<unsigned char>* pTarget, uint64_t nRowLength);
    ~CPackBitsEncodeFilter() override;

protected:
    bool OnIsValid() const override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    // Packs one row; false when the target stops taking bytes.
    bool EncodeRow(unsigned char const* pRow);

    uint64_t m_nRowLength = 0;
    // A row given in pieces waits here until it is whole.
    std::vector<unsigned char> m_partial;
};

} // namespace TIFF
