// An embedded stream with its globals, as a PDF holds them: the first two bytes give the
// length of the globals, which are placed in front of the page's stream.
#include "jbig2_fuzz_common.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    size_t split = (static_cast<size_t>(data[0]) << 8 | data[1]) % (size - 1);
    // the globals first, then the page's segments: one embedded stream as the filters see it
    std::vector<uint8_t> joined(data + 2, data + 2 + split);
    joined.insert(joined.end(), data + 2 + split, data + size);
    jb2fuzz::Exercise(jb2fuzz::Input{joined.data(), joined.size()});
    return 0;
}
