// Runs shadings from bytes through sh and shading patterns: the input gives a flag byte,
// then the shading dictionary's entries as text up to the first zero byte, then the shading
// stream's data. The flag byte picks the shading type (1 to 7 in the low three bits, 0 for the
// input's own ShadingType), sh or a pattern with Background (0x08), the page group's colour
// space (bits 4 and 5: gray, RGB, CMYK) and a rotated page matrix (0x40). A page of 40 x 30
// points is rendered at 30 to 40 pixels wide. Checks that the page group's surface keeps its
// layout. Object 7 is a function of two inputs and three outputs for function-based shadings.
#include "ren_fuzz_page.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Up to 128 KB: the largest seed, a million deflated mesh patches, takes 108 KB. The
    // page's mesh work is bounded lower than a page's, so that such meshes stay quick.
    static int64_t const s_nMeshWork = RENDOC::CPDFPageRenderer::SetMeshWorkLimit(int64_t{1} << 22);
    (void)s_nMeshWork;
    if (size < 1 || size > 131072)
        return 0;
    uint8_t const nFlags = data[0];
    std::string const rest(reinterpret_cast<char const*>(data + 1), size - 1);
    size_t const nZero = rest.find('\0');
    std::string entries = rest.substr(0, nZero);
    std::string const stream = nZero == std::string::npos ? std::string() : rest.substr(nZero + 1);
    if (int const nType = nFlags & 7)
        entries = "/ShadingType " + std::to_string(nType) + " " + entries;
    std::string const shading =
        "<< " + entries + " /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream";
    bool const bPattern = (nFlags & 0x08) != 0;
    std::string const content = bPattern ? "/Pattern cs /P scn 2 2 36 26 re f /Pattern CS /P SCN 3 w 5 5 m 35 25 l S"
                                         : "q 2 2 36 26 re W n /Sh sh Q /Sh sh";
    std::string const resources = "<< /Shading << /Sh 5 0 R >> /Pattern << /P 6 0 R >> >>";
    std::string const file = renfuzz::PageFile(
        content, resources,
        {shading, "<< /PatternType 2 /Shading 5 0 R /Matrix [1 0 0.2 1 -3 2] >>",
         "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length 14 >>\nstream\n{ 2 copy mul }\nendstream"});
    renfuzz::RenderFlaggedPage(file, nFlags);
    return 0;
}
