// MD5 (RFC 1321) of one buffer, without OpenSSL (see ComputeMD5 in ruvhash.h).
#include <duzuru/core/ruvhash.h>

#include <cstdint>
#include <cstring>

namespace RUV {

namespace {

// One additive constant per step, read as kSines[i] in Transform, so the order of the entries is
// part of the algorithm.
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation per step: each row of 16 steps repeats four amounts. All of them lie between 4 and
// 23, which RotateLeft relies on.
constexpr int kShifts[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,  14, 20,
    5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// nBits must stay within 1 to 31, because with 0 the right shift would be by 32, which is
// undefined for a 32-bit value.
uint32_t RotateLeft(uint32_t n, int nBits)
{
    return (n << nBits) | (n >> (32 - nBits));
}

void Transform(uint32_t state[4], unsigned char const* pBlock)
{
    uint32_t words[16];
    // Building each word from single bytes makes the result independent of host byte order and of
    // pBlock's alignment: bytes 01 02 03 04 give 0x04030201.
    for (int i = 0; i < 16; ++i)
        words[i] = static_cast<uint32_t>(pBlock[4 * i]) | static_cast<uint32_t>(pBlock[4 * i + 1]) << 8 |
                   static_cast<uint32_t>(pBlock[4 * i + 2]) << 16 | static_cast<uint32_t>(pBlock[4 * i + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // The odd multiplier makes each round visit all 16 words once: i = 16 gives 81 & 15 =
            // 1, i = 17 gives 86 & 15 = 6.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // Computed before the registers shift, since it needs the old a and b. Sums wrap modulo
        // 2^32, as the algorithm requires.
        uint32_t const next = b + RotateLeft(a + f + kSines[i] + words[g], kShifts[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void ComputeMD5(void const* pData, unsigned long nLength, unsigned char* pOutput) noexcept
{
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    unsigned char const* p = static_cast<unsigned char const*>(pData);
    // Widened before multiplying, so the bit count does not overflow where unsigned long has 32
    // bits.
    uint64_t const nBits = static_cast<uint64_t>(nLength) * 8;
    unsigned long nLeft = nLength;
    for (; nLeft >= 64; nLeft -= 64, p += 64)
        Transform(state, p);
    // The rest, the 0x80 marker, zeros and the length in bits: one block, or two when the
    // length no longer fits behind the rest.
    unsigned char tail[128] = {};
    // Skipping an empty rest keeps memcpy away from a null pData when nLength is 0.
    if (nLeft)
        std::memcpy(tail, p, nLeft);
    tail[nLeft] = 0x80;
    // The marker takes one byte and the length eight: a rest of 55 fills one block exactly, a rest
    // of 56 needs two.
    unsigned long const nTail = nLeft < 56 ? 64 : 128;
    for (int i = 0; i < 8; ++i)
        tail[nTail - 8 + i] = static_cast<unsigned char>(nBits >> (8 * i));
    Transform(state, tail);
    if (nTail == 128)
        Transform(state, tail + 64);
    // Writes 16 bytes, low byte of each word first, so pOutput must have room for them.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            pOutput[4 * i + j] = static_cast<unsigned char>(state[i] >> (8 * j));
}

} // namespace RUV
