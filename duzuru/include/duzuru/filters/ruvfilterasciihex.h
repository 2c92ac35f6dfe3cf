// ASCII hexadecimal codec of PDF's ASCIIHexDecode filter: two hexadecimal digits per
// byte, white space ignored, ">" at the end.
#pragma once

#include <duzuru/core/ruvbufferedstream.h>

#include <cstdint>

namespace RUV {

// A read never returns between the two digits of a byte. A digit left alone before ">"
// is the high half of a last byte; left alone at the end of the source it is dropped.
// An invalid character is reported (0x80300007) and ends the data.
class CASCIIHexDecodeFilter : public CBufferedDecodeFilter {
public:
    CASCIIHexDecodeFilter(IBasicStream<unsigned char>* pSource, IErrorContext* pErrorContext);
    ~CASCIIHexDecodeFilter() override;

protected:
    // Skips past the first ">" without decoding.
    bool OnSynchronize() override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
};

// Upper-case digits in lines of 160 (80 input bytes) ended by a line feed; releasing the
// encoder writes ">".
class CASCIIHexEncodeFilter : public CBufferedEncodeFilter {
public:
    explicit CASCIIHexEncodeFilter(IBasicStream<unsigned char>* pTarget);
    ~CASCIIHexEncodeFilter() override;

protected:
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    // Digits written on the current output line.
    int32_t m_nColumn = 0;
};

} // namespace RUV
