// Feeds arbitrary bytes to the ASCII hexadecimal decoder in changing read and window sizes and
// round-trips them through the encoder (see ruvbytecodec_fuzz.h for the input layout).
#include "ruvbytecodec_fuzz.h"

#include <duzuru/filters/ruvfilterasciihex.h>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    return codecfuzz::Run(
        data, size, [](RUV::IBasicStream<unsigned char>* pSource) { return new RUV::CASCIIHexDecodeFilter(pSource, nullptr); },
        [](RUV::IBasicStream<unsigned char>* pTarget) { return new RUV::CASCIIHexEncodeFilter(pTarget); });
}
