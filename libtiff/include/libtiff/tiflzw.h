// LZW decoding of TIFF strips and tiles (compression 5): codes of 9 to 12 bits packed
// high bit first, clear code 256, end code 257, the width growing one code early. The
// same bytes and the same errors as RUV::CLZWDecodeFilter, which it hands the old
// low-bit-first variant to, and faster on large strips: strings are copied from the
// bytes decoded before, which a window of the output keeps.
#pragma once

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvobject.h>

#include <cstdint>
#include <vector>

namespace RUV {
class IErrorContext;
}

namespace TIFF {

// A missing end code is reported as 0x80300019, a code beyond the table as 0x8030001A;
// the bytes decoded before stay delivered.
class CLZWStripDecodeFilter : public RUV::CBufferedDecodeFilter {
public:
    CLZWStripDecodeFilter(RUV::IBasicStream<unsigned char>* pSource, RUV::IErrorContext* pErrorContext);
    ~CLZWStripDecodeFilter() override;

protected:
    bool OnReset() override;
    // 8192.
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    static constexpr int32_t kTableSize = 4096;

    // Decodes codes into the window until it has no room for the longest string or the
    // data ends.
    void Decode();
    void ClearTable() noexcept;

    // The low-bit-first variant, decoded by the general decoder.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pFallback;

    // Decoded bytes, [m_nRead, m_nFill) not yet delivered.
    std::vector<unsigned char> m_window;
    uint64_t m_nFill = 0;
    uint64_t m_nRead = 0;
    // The end code, the end of the data or an error was met.
    bool m_bDone = false;

    uint64_t m_nBits = 0;
    int32_t m_nBitCount = 0;
    int32_t m_nWidth = 9;
    int32_t m_nNext = 258;
    // -1 at the start and after a clear code.
    int32_t m_nPrevious = -1;
    int32_t m_nPreviousOffset = -1;
    // Each entry: where its string stands in the window (for entries of two bytes or
    // more; -1 once it has left the window), its length, the code without its last
    // byte, that byte and the first one. Small, so that the table stays in the cache.
    int32_t m_offset[kTableSize];
    uint16_t m_length[kTableSize];
    uint16_t m_prefix[kTableSize];
    unsigned char m_suffix[kTableSize];
    unsigned char m_first[kTableSize];
};

} // namespace TIFF
