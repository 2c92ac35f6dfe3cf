// Runs tiling patterns from bytes: the input gives a flag byte, then the pattern
// dictionary's entries as text up to the first zero byte (PatternType 1 and, unless the
// input gives them, PaintType, BBox, XStep and YStep are added), then the cell content. The
// pattern's resources hold itself, a second pattern naming the first, and a Multiply state.
// The page fills and strokes with the pattern, coloured and as an uncoloured pattern in RGB;
// the flag byte picks the page group's colour space (bits 4 and 5), a rotated page matrix
// (0x40) and the size. Checks that the page group's surface keeps its layout.
#include "ren_fuzz_page.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    uint8_t const nFlags = data[0];
    std::string const rest(reinterpret_cast<char const*>(data + 1), size - 1);
    size_t const nZero = rest.find('\0');
    std::string entries = rest.substr(0, nZero);
    std::string const cell = nZero == std::string::npos ? std::string() : rest.substr(nZero + 1);
    for (char const* szDefault : {"/PaintType 1", "/BBox [0 0 6 6]", "/XStep 6", "/YStep 6"}) {
        std::string const key(szDefault, std::strchr(szDefault + 1, ' '));
        if (entries.find(key) == std::string::npos)
            entries += std::string(" ") + szDefault;
    }
    std::string const resources =
        "<< /Pattern << /P 5 0 R /Q 6 0 R >> /ExtGState << /M << /BM /Multiply /ca 0.5 >> >> "
        "/ColorSpace << /C [/Pattern /DeviceRGB] >> >>";
    std::string const pattern = "<< /PatternType 1 /TilingType 1 " + entries + " /Resources " + resources +
                                " /Length " + std::to_string(cell.size()) + " >>\nstream\n" + cell + "\nendstream";
    std::string const other = "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 "
                              "/Resources " + resources + " /Length 31 >>\nstream\n/Pattern cs /P scn 0 0 5 5 re f\nendstream";
    std::string const content = "/Pattern cs /P scn 2 2 36 26 re f /C cs 0.2 0.5 0.9 /P scn 5 5 12 12 re f "
                                "/Pattern CS /Q SCN 3 w 5 25 m 35 5 l S";
    std::string const file = renfuzz::PageFile(content, resources, {pattern, other});
    renfuzz::RenderFlaggedPage(file, nFlags);
    return 0;
}
