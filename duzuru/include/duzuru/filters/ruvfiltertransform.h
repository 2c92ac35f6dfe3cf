// Byte transforms: the invert filters deliver or write every byte as its bitwise
// complement (255 - b).
#pragma once

#include <duzuru/core/ruvbufferedstream.h>

#include <cstdint>

namespace RUV {

// The end of the source is the end of the data; nothing is reported.
class CInvertDecodeFilter : public CBufferedDecodeFilter {
public:
    explicit CInvertDecodeFilter(IBasicStream<unsigned char>* pSource);
    ~CInvertDecodeFilter() override;

protected:
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
};

// Writes nothing of its own when released.
class CInvertEncodeFilter : public CBufferedEncodeFilter {
public:
    explicit CInvertEncodeFilter(IBasicStream<unsigned char>* pTarget);
    ~CInvertEncodeFilter() override;

protected:
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
};

} // namespace RUV
