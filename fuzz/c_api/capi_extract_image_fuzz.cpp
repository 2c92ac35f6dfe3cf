// Text extraction and image documents through the C API from arbitrary bytes: the input
// layout of FuzzExtractImageInput (capi_fuzz_extract_image.h).
#include "capi_fuzz_extract_image.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    return capifuzz::FuzzExtractImageInput(pData, nSize);
}
