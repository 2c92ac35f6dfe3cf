// Starts a JBIG2 document over arbitrary bytes (a file or an embedded stream), reads its
// properties, decodes every page whole and in a rectangle and exports it into memory.
#include "jbig2_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    jb2fuzz::Exercise(jb2fuzz::Input{data, size});
    return 0;
}
