// Reads arbitrary bytes as a JPEG 2000 codestream: the main header, then every tile-part
// with its packet headers, through the tile-part index when the main header has one and
// one after another, and decodes the code-blocks of the tiles read.
#include "jp2fuzz_memory.h"

#include "../../codecs/jpeg2000/tests/jp2_test_util.h"

#include <jpeg2000/coding/jp2d_tlm.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Run(std::string const& bytes, bool indexed)
{
    jp2_fuzz::Budget budget;
    jp2_test::Decoder d;
    if (d.Open(bytes, jp2_fuzz::NewMemory(&budget)) != 0)
        return;
    d.DecodeAllTiles();
    JP2_Image* image = d.Image();
    if (!indexed || JP2_TLM_Marker_Array_Get_Num_Markers(image->tlm) == 0 ||
        JP2_TLM_Marker_Array_Read_Tile_Parts_and_Packet_Headers(image->tlm, d.first_tile_part, d.handle) != 0)
        JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(d.handle, d.first_tile_part);
    if (indexed)
        jp2_test::DecodeCodeBlocks(d, 2048, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string const bytes(reinterpret_cast<char const*>(data), size);
    Run(bytes, true);
    Run(bytes, false);
    return 0;
}
