// Packed sample access for the codecs: samples of 1 to 16 bits, most significant bit
// first, 16-bit samples high byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PDF {
namespace codec {

inline uint32_t GetSample(unsigned char const* pRow, size_t nIndex, int nBits)
{
    switch (nBits) {
    case 8:
        return pRow[nIndex];
    case 16:
        return (static_cast<uint32_t>(pRow[2 * nIndex]) << 8) | pRow[2 * nIndex + 1];
    case 1:
        return (pRow[nIndex >> 3] >> (7 - (nIndex & 7))) & 1u;
    default:
        break;
    }
    size_t nBit = nIndex * static_cast<size_t>(nBits);
    uint32_t nValue = 0;
    for (int i = 0; i < nBits; ++i, ++nBit)
        nValue = (nValue << 1) | ((pRow[nBit >> 3] >> (7 - (nBit & 7))) & 1u);
    return nValue;
}

// Stores the low nBits bits of the value; the other bits of the row stay.
inline void PutSample(unsigned char* pRow, size_t nIndex, int nBits, uint32_t nValue)
{
    switch (nBits) {
    case 8:
        pRow[nIndex] = static_cast<unsigned char>(nValue);
        return;
    case 16:
        pRow[2 * nIndex] = static_cast<unsigned char>(nValue >> 8);
        pRow[2 * nIndex + 1] = static_cast<unsigned char>(nValue);
        return;
    default:
        break;
    }
    size_t nBit = nIndex * static_cast<size_t>(nBits);
    for (int i = nBits - 1; i >= 0; --i, ++nBit) {
        unsigned char const mask = static_cast<unsigned char>(0x80u >> (nBit & 7));
        if ((nValue >> i) & 1u)
            pRow[nBit >> 3] |= mask;
        else
            pRow[nBit >> 3] &= static_cast<unsigned char>(~mask);
    }
}

// Bytes of a row of nWidth pixels; false when it does not fit.
inline bool RowBytes(int64_t nWidth, int64_t nComponents, int64_t nBits, size_t& nBytes)
{
    if (nWidth < 0 || nComponents < 0 || nBits < 0 || nWidth > (int64_t{1} << 31) || nComponents > 64 || nBits > 64)
        return false;
    uint64_t const nBitsPerRow = static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nComponents) *
                                 static_cast<uint64_t>(nBits);
    nBytes = static_cast<size_t>((nBitsPerRow + 7) / 8);
    return true;
}

// Gives the buffer n zero bytes; false, never an exception, when the memory is not there.
inline bool Allocate(std::vector<unsigned char>& buffer, size_t n) noexcept
{
    try {
        buffer.assign(n, 0);
        return true;
    } catch (...) {
        buffer.clear();
        buffer.shrink_to_fit();
        return false;
    }
}

// a x b when it fits below nLimit.
inline bool FitsProduct(uint64_t a, uint64_t b, uint64_t nLimit, uint64_t& nProduct)
{
    return !__builtin_mul_overflow(a, b, &nProduct) && nProduct <= nLimit;
}

} // namespace codec
} // namespace PDF
