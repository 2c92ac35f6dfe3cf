// Decodes arbitrary bytes as the codeword of one code-block: the first bytes choose the
// code-block style, its size, its bit-planes, the region-of-interest shift, the transform,
// the passes and layers and the codeword segment lengths; the rest is the data.
#include "jp2fuzz_memory.h"

#include "../../codecs/jpeg2000/tests/jp2_test_util.h"

#include <jpeg2000/image/jp2_adt_band_array.h>
#include <jpeg2000/image/jp2_adt_block_array.h>
#include <jpeg2000/image/jp2_adt_cache.h>
#include <jpeg2000/image/jp2_adt_component_array.h>
#include <jpeg2000/image/jp2_adt_data.h>
#include <jpeg2000/image/jp2_adt_ebcot_decoder.h>
#include <jpeg2000/image/jp2_adt_image.h>
#include <jpeg2000/image/jp2_adt_precinct_array.h>
#include <jpeg2000/image/jp2_adt_resolution_array.h>
#include <jpeg2000/image/jp2_adt_tile_array.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Builds by hand a one-tile, one-component image around a single code-block, fills in the fields
// the block decoder takes its passes, lengths and positions from, and decodes that block once. The
// ready flag carries success from stage to stage, so a failed allocation skips the decoding but
// still reaches the common teardown. The input serves both as settings and as the stream behind
// the cache, so code positions count from its first byte, header included.
constexpr size_t kHeader = 10;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader)
        return 0;
    uint8_t const style = data[0] & 0x3F;
    uint64_t const xcb = 2 + data[1] % 9;
    // Keeps xcb + ycb at 12 or less, so a block holds at most 4096 samples: xcb 10 leaves only ycb
    // 2, while xcb 2 allows ycb 2 to 10.
    uint64_t const ycb = 2 + data[2] % (11 - xcb < 9 ? 11 - xcb : 9);
    // The size stays between 1 and the nominal block size, so the image never needs a second block
    // in either direction.
    uint64_t const width = 1 + (uint64_t(data[3]) << 8 | data[4]) % (uint64_t(1) << xcb);
    uint64_t const height = 1 + (uint64_t(data[5]) << 8 | data[6]) % (uint64_t(1) << ycb);
    uint64_t const planes = data[7] % 34;      // beyond what a word holds, too
    // Mostly a small shift of 0 to 6; a byte with remainder 7 is used whole, so 15 gives 15 and
    // 255 gives 255.
    uint64_t const roi = data[8] % 8 == 7 ? data[8] : data[8] % 8;
    uint64_t const layers = 1 + data[9] % 4;
    bool const irreversible = data[9] & 0x10;
    bool const fixed_point = data[9] & 0x20;

    jp2_fuzz::Budget budget;
    JP2_Memory* memory = jp2_fuzz::NewMemory(&budget);
    JP2_Image* image = nullptr;
    // The reader is handed the address of this string, so it must outlive the cache and the read
    // object.
    std::string const input(reinterpret_cast<char const*>(data), size);
    JP2_Read_Data* read = nullptr;
    JP2_Cache* cache = nullptr;
    if (JP2_Image_New(&image, memory, 1) != 0) {
        JP2_Memory_Delete(&memory);
        return 0;
    }
    image->Xsiz = image->XTsiz = width;
    image->Ysiz = image->YTsiz = height;
    image->XRsiz[0] = image->YRsiz[0] = 1;
    image->precision[0] = 8;
    bool ready = JP2_Tile_Array_New(&image->tiles, memory, image, nullptr) == 0 &&
                 JP2_Component_Array_New(&image->tiles[0].components, memory, image, 0, nullptr) == 0;
    // Stays null unless both arrays exist; the teardown relies on this before it touches the
    // components.
    JP2_Tile* tile = ready ? &image->tiles[0] : nullptr;
    if (ready) {
        tile->layers = static_cast<uint16_t>(layers);
        JP2_Component* comp = &tile->components[0];
        comp->xcb = static_cast<uint8_t>(xcb);
        comp->ycb = static_cast<uint8_t>(ycb);
        comp->transform = irreversible ? 0 : 1;
        comp->lines_32bit = fixed_point ? 0 : 1;
        comp->roi_shift = static_cast<uint8_t>(roi);
        JP2_Component_Set_Style_Byte(comp, style);
        ready = JP2_Tile_Allocate_Resolution_to_Block_Arrays(image->tiles, memory, image, 0) == 0 &&
                JP2_Tile_Allocate_Work_Buffer(image->tiles, memory, image, 0, uint64_t(1) << xcb, uint64_t(1) << ycb) == 0 &&
                JP2_Read_Data_New(&read, memory, jp2_test::ReadString, reinterpret_cast<uint64_t>(&input)) == 0 &&
                JP2_Cache_New(&cache, memory, read, JP2_Cache_Style_Memory, 1024, nullptr) == 0;
    }
    if (ready) {
        JP2_Component* comp = &tile->components[0];
        JP2_Band* band = &comp->resolutions[0].precincts[0].bands[0];
        JP2_Block_Array* blocks = band->blocks;
        band->scaled_step = 1.0f / 1024;
        band->scaled_fixed_step = 1 << 10;
        band->zero_bit_planes[0] = static_cast<int64_t>(planes);
        // The passes the planes allow, spread over the layers; one length per segment,
        // taken from the data after the header, whose rest is the codeword.
        int64_t const coded = static_cast<int64_t>(planes + roi) > 30 ? 30 : static_cast<int64_t>(planes + roi);
        // The first coded plane has only a cleanup pass and each later one has three: 1 plane
        // gives 1 pass, 30 planes give 88. With no planes one pass is still asked for.
        uint64_t const passes = coded < 1 ? 1 : 3 * static_cast<uint64_t>(coded) - 2;
        uint64_t const segments = JP2_Block_Array_Segments_For_Passes(passes, comp->style_termination, comp->style_bypass);
        // All passes are used only while their segments number fewer than the slots; otherwise the
        // block claims a single pass.
        uint64_t const n = segments < blocks->slots ? passes : 1;
        blocks->passes_read[0] = static_cast<uint8_t>(n);
        size_t position = kHeader;
        uint64_t total = 0;
        for (uint64_t s = 0; s < segments && s < blocks->slots; ++s) {
            uint64_t const length = position < size ? data[position] : 0;
            // Stops at the end of the input, after which the remaining segments get length 0.
            position += position < size;
            blocks->segment_lengths[s] = length;
            total += length;
        }
        uint64_t const start = position;
        for (uint64_t l = 0; l < layers; ++l) {
            // Rounding running totals rather than shares loses no byte: 10 bytes over 4 layers
            // start at 0, 2, 5 and 7, with lengths 2, 3, 2 and 3.
            JP2_Block_Array_Set_Code_Position(blocks, 0, l, start + total * l / layers);
            JP2_Block_Array_Set_Code_Length(blocks, 0, l, total * (l + 1) / layers - total * l / layers);
        }
        JP2_EBCOT_Decode_Block(image, comp, band, 0, JP2_Image_Get_Zero_Coding_Table(image, data[1] >> 6),
                               layers, memory, cache);
        (void)width;
        (void)height;
    }
    // Users go before what they use: the cache before its reader, the block arrays before
    // components and tiles, and the memory object last, since the other deletions take it.
    if (cache)
        JP2_Cache_Delete(&cache);
    if (read)
        JP2_Read_Data_Delete(&read, memory);
    if (tile) {
        JP2_Tile_Free_Band_Buffers(image->tiles, memory, image, 0);
        JP2_Tile_Free_Resolution_to_Block_Arrays(image->tiles, memory, image, 0);
        if (tile->components)
            JP2_Component_Array_Delete(&tile->components, memory);
    }
    if (image->tiles)
        JP2_Tile_Array_Delete(&image->tiles, memory, image);
    JP2_Image_Delete(&image, memory);
    JP2_Memory_Delete(&memory);
    return 0;
}
