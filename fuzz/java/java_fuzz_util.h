// What the Java fuzz targets share: a reader over the fuzz input and a check that names
// the target and line when it fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace javafuzz {

struct TReader {
    const uint8_t* p;
    size_t n;
    bool More() const { return n > 0; }
    uint8_t Byte()
    {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    int32_t I32() { return static_cast<int32_t>(U16() | (static_cast<uint32_t>(U16()) << 16)); }
    std::vector<uint8_t> Bytes(size_t nCount)
    {
        nCount = nCount < n ? nCount : n;
        std::vector<uint8_t> v(p, p + nCount);
        p += nCount;
        n -= nCount;
        return v;
    }
};

inline void CheckAt(bool b, char const* szTarget, int nLine)
{
    if (!b) {
        std::fprintf(stderr, "%s: check of line %d failed\n", szTarget, nLine);
        std::abort();
    }
}

} // namespace javafuzz
