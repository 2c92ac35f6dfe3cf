// A JSON appearance description from arbitrary bytes, parsed and read back.
#include "appearance_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    return appearance_fuzz::Run<APPPARSE::CJsonAppearanceParser>(data, size);
}
