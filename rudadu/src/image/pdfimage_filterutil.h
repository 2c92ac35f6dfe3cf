// Helpers shared by the image sample filters: packed-sample access and size limits.
#pragma once

#include <cstdint>

namespace PDF {
namespace ImageFilter {

// Rows, tables and work buffers of a filter stay below this size; wider settings make no
// valid filter, so that hostile dimensions never ask for unbounded memory.
constexpr uint64_t kMaxRowBytes = uint64_t(1) << 28;
// Packed rows carry this many bytes of slack so that samples are read and written through
// one 32-bit window.
constexpr uint64_t kRowSlack = 4;

// Bytes of a packed row of nSamples samples of nBits bits; 0 when it would exceed
// kMaxRowBytes or a count is not positive.
inline uint64_t PackedRowBytes(int64_t nSamples, int64_t nBits)
{
    if (nSamples <= 0 || nBits <= 0 || nBits > 16)
        return 0;
    uint64_t const n = (static_cast<uint64_t>(nSamples) * static_cast<uint64_t>(nBits) + 7) / 8;
    return n > kMaxRowBytes ? 0 : n;
}

// Sample nIndex of a packed row (1 to 16 bits, most significant bit first). The row must
// have kRowSlack bytes behind its end.
inline uint32_t SampleAt(unsigned char const* pRow, uint64_t nIndex, int nBits)
{
    if (nBits == 8)
        return pRow[nIndex];
    uint64_t const nOffset = nIndex * static_cast<uint64_t>(nBits);
    unsigned char const* p = pRow + (nOffset >> 3);
    uint32_t const nWindow = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    return (nWindow >> (32 - nBits - static_cast<int>(nOffset & 7))) & ((uint32_t(1) << nBits) - 1);
}

// Stores sample nIndex into a packed row that was zeroed (with kRowSlack bytes behind).
inline void PutSample(unsigned char* pRow, uint64_t nIndex, int nBits, uint32_t nValue)
{
    if (nBits == 8) {
        pRow[nIndex] = static_cast<unsigned char>(nValue);
        return;
    }
    uint64_t const nOffset = nIndex * static_cast<uint64_t>(nBits);
    unsigned char* p = pRow + (nOffset >> 3);
    uint32_t const nWindow = (nValue & ((uint32_t(1) << nBits) - 1)) << (32 - nBits - static_cast<int>(nOffset & 7));
    p[0] |= static_cast<unsigned char>(nWindow >> 24);
    p[1] |= static_cast<unsigned char>(nWindow >> 16);
    p[2] |= static_cast<unsigned char>(nWindow >> 8);
    p[3] |= static_cast<unsigned char>(nWindow);
}

// (v x 255) / (2^bits - 1) for every v of 1 to 8 bits.
inline void MakeScaleTable(int nBits, unsigned char* pTable)
{
    uint32_t const nMax = (uint32_t(1) << nBits) - 1;
    for (uint32_t v = 0; v <= nMax; ++v)
        pTable[v] = static_cast<unsigned char>(v * 255 / nMax);
}

// k whole rows of nRow bytes that fit into 8192 bytes, at most nHeight of them when the
// height is given (positive).
inline uint64_t PreferredRows(uint64_t nRow, int64_t nHeight)
{
    if (nRow == 0)
        return 1;
    uint64_t const k = 8192 / nRow;
    if (k == 0)
        return nRow;
    if (nHeight <= 0)
        return nRow * k;
    return nRow * (k < static_cast<uint64_t>(nHeight) ? k : static_cast<uint64_t>(nHeight));
}

} // namespace ImageFilter
} // namespace PDF
