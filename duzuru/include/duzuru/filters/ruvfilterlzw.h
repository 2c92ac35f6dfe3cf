// LZW (Lempel-Ziv-Welch) coding as PDF's LZWDecode and TIFF use it: codes of 9 to 12
// bits, a clear code and an end-of-data code, the width growing one code early (early
// change 1) or when the table has filled it (early change 0).
//
// Both codecs work with fixed tables inside the object: nothing is allocated after
// construction, whatever the data.
#pragma once

#include <duzuru/core/ruvfilter.h>

#include <cstdint>

namespace RUV {

class IErrorContext;

// Settings of the LZW codecs, copied by value.
class CLZWParameters {
public:
    CLZWParameters() noexcept = default;

    // 1: the width grows one code before the table fills it (PDF's default, TIFF);
    // 0: when the table has filled it. Any other value counts as 1.
    int32_t m_nEarlyChange = 1;
    // Bits of a literal symbol: clear code 2^size, end code 2^size + 1, first width
    // size + 1. Values outside 2 to 8 count as 8.
    int32_t m_nSymbolSize = 8;
    // Codes packed least significant bit first (the old TIFF variant). The decoder
    // finds this out from the data itself; the encoder always packs high bit first.
    bool m_bLowBitFirst = false;
};

// Decodes LZW data. The packing (high or low bit first) is detected from the first two
// bytes at construction; low-bit-first data is decoded with early change 0. A missing
// end code is reported as 0x80300019, a code beyond the table as 0x8030001A; the bytes
// decoded before stay delivered.
class CLZWDecodeFilter : public CBufferedDecodeFilter {
public:
    // pParameters null: the defaults. When given, the record receives the settings the
    // decoder works with (after detection).
    CLZWDecodeFilter(IBasicStream<unsigned char>* pSource, CLZWParameters* pParameters, IErrorContext* pErrorContext);
    ~CLZWDecodeFilter() override;

protected:
    bool OnReset() override;
    // 8192.
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    static constexpr int kTableSize = 4096;

    // Restarts the table after a clear code.
    void ClearTable() noexcept;

    int32_t m_nEarlyChange = 1;
    int32_t m_nSymbolSize = 8;
    bool m_bLowBitFirst = false;
    int32_t m_nClearCode = 256;
    int32_t m_nEndCode = 257;
    int32_t m_nWidth = 9;
    int32_t m_nLimit = 511;
    int32_t m_nNextCode = 258;
    // -1 at the start and after a clear code.
    int32_t m_nPrevious = -1;
    // Bits not yet decoded: the first at the top (high bit first) or at the bottom (low
    // bit first). Between reads only a partial byte stays here; whole bytes go back to
    // the input.
    uint64_t m_nBits = 0;
    int32_t m_nBitCount = 0;
    // The string being delivered occupies m_stack[m_nStackTop, kTableSize), in order.
    int32_t m_nStackTop = kTableSize;
    // Each entry: the code of the string without its last byte, that last byte, the
    // string's first byte and its length. Strings are written last byte first.
    int16_t m_prefix[kTableSize];
    unsigned char m_suffix[kTableSize];
    unsigned char m_first[kTableSize];
    uint16_t m_length[kTableSize];
    // Where in the output the entry's string stands (bytes delivered since the start):
    // the previous string followed by the first byte of the next. Strings delivered in
    // the current read are copied from there instead of walking the table.
    int64_t m_offset[kTableSize];
    int64_t m_nOutput = 0;
    int64_t m_nPreviousOffset = -1;
    unsigned char m_stack[kTableSize];
};

// Encodes LZW data, high bit first, with a clear code before the first code and again
// whenever the table is full. Releasing the last reference writes the pending code, the
// end code and the last partial byte.
class CLZWEncodeFilter : public CBufferedEncodeFilter {
public:
    // pParameters null: the defaults.
    CLZWEncodeFilter(IBasicStream<unsigned char>* pTarget, CLZWParameters* pParameters);
    ~CLZWEncodeFilter() override;

protected:
    // Takes all the bytes (none without a target).
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    static constexpr int kHashSize = 6143; // prime, about 1.5 times the table

    void Emit(int32_t nCode);
    void ClearTable() noexcept;

    int32_t m_nEarlyChange = 1;
    int32_t m_nSymbolSize = 8;
    int32_t m_nClearCode = 256;
    int32_t m_nEndCode = 257;
    int32_t m_nWidth = 9;
    int32_t m_nLimit = 511;
    int32_t m_nNextCode = 258;
    // The code of the longest string matched so far; -1 before the first byte.
    int32_t m_nPrefix = -1;
    uint32_t m_nBits = 0;
    int32_t m_nBitCount = 0;
    // Key prefix | (byte << 12), -1 for an empty slot.
    int32_t m_hashKeys[kHashSize];
    int16_t m_hashCodes[kHashSize];
};

} // namespace RUV
