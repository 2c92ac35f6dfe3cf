// Helpers of the JPEG 2000 codec tests, fuzz targets and benchmark: inputs and outputs in
// memory, a decoder over a codestream in memory, and walks over the code-blocks read.
#pragma once

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_data.h"
#include "jpeg2000/image/jp2_adt_ebcot_decoder.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/core/jp2_read_bits.h"
#include "jpeg2000/coding/jp2d_codestream.h"
#include "jpeg2000/coding/jp2d_decomp.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace jp2_test {

// What a tile's components hold: its own records, or for a tile without records (none
// made yet, or let go after decoding) the main header's values with the tile's geometry.
inline std::vector<JP2_Component> TileComponents(JP2_Image const* image, uint64_t tile)
{
    std::vector<JP2_Component> out(image->Csiz);
    for (uint64_t c = 0; c < image->Csiz; ++c) {
        JP2_Component scratch;
        if (JP2_Component const* comp = JP2_Component_View(image, tile, c, &scratch))
            out[c] = *comp;
    }
    return out;
}

// An input held in memory, read through the codec's read callback.
inline int64_t ReadString(unsigned char* buffer, uint64_t offset, uint64_t count, uint64_t parameter)
{
    auto const* bytes = reinterpret_cast<std::string const*>(parameter);
    if (offset >= bytes->size())
        return 0;
    uint64_t const n = count < bytes->size() - offset ? count : bytes->size() - offset;
    std::memcpy(buffer, bytes->data() + offset, n);
    return static_cast<int64_t>(n);
}

// An output in memory, written through the codec's write callback (any position).
inline int64_t WriteString(unsigned char const* bytes, uint64_t offset, uint64_t count, uint64_t parameter)
{
    auto* out = reinterpret_cast<std::string*>(parameter);
    if (out->size() < offset + count)
        out->resize(offset + count);
    std::memcpy(out->data() + offset, bytes, count);
    return 0;
}

inline JP2_Memory* NewMemory()
{
    JP2_Memory* pMemory = nullptr;
    JP2_Memory_New(&pMemory, JP2_Memory_Default_Malloc, 0, JP2_Memory_Default_Free, 0);
    return pMemory;
}

// A decoder over a codestream in memory: memory object, read channel, cache, bit reader
// and handle, released in reverse order.
struct Decoder {
    std::string data;
    JP2_Memory* memory = nullptr;
    JP2_Read_Data* read = nullptr;
    JP2_Cache* cache = nullptr;
    JP2_Read_Bits* bits = nullptr;
    JP2_Decomp_Handle* handle = nullptr;
    uint64_t first_tile_part = 0;

    Decoder() = default;
    Decoder(Decoder const&) = delete;
    Decoder& operator=(Decoder const&) = delete;

    // Creates the handle and reads the main header; the result of the first failing step.
    // The decoder takes over the memory object given, or makes one over malloc.
    int64_t Open(std::string bytes, JP2_Memory* pMemory = nullptr)
    {
        data = std::move(bytes);
        memory = pMemory ? pMemory : NewMemory();
        int64_t result = JP2_Read_Data_New(&read, memory, ReadString, reinterpret_cast<uint64_t>(&data));
        if (result == 0)
            result = JP2_Cache_New(&cache, memory, read, JP2_Cache_Style_Memory, 10240, nullptr);
        if (result == 0)
            result = JP2_Read_Bits_New(&bits, memory, cache);
        if (result == 0)
            result = JP2_Decomp_New(&handle, cache, read, bits, memory);
        if (result == 0) {
            uint64_t position = 0;
            result = JP2_Codestream_Read_Main_Header(handle, &position);
            first_tile_part = position;
        }
        return result;
    }

    JP2_Image* Image() const { return handle->image; }

    void DecodeAllTiles()
    {
        for (uint64_t t = 0; t < Image()->number_of_tiles; ++t)
            Image()->tiles[t].decode = 1;
    }

    ~Decoder()
    {
        if (handle)
            JP2_Decomp_Delete(&handle);
        if (bits)
            JP2_Read_Bits_Delete(&bits, memory);
        if (cache)
            JP2_Cache_Delete(&cache);
        if (read)
            JP2_Read_Data_Delete(&read, memory);
        if (memory)
            JP2_Memory_Delete(&memory);
    }
};

// Calls visit(component, band, code-block index) for every code-block of the tile's tree.
template <class Visit>
void ForEachCodeBlock(JP2_Image* image, uint64_t tile, Visit visit)
{
    JP2_Tile* t = &image->tiles[tile];
    if (!t->arrays_present)
        return;
    for (uint64_t c = 0; c < image->Csiz; ++c) {
        JP2_Component* comp = &t->components[c];
        for (uint64_t r = 0; r <= comp->NL; ++r) {
            JP2_Resolution* res = &comp->resolutions[r];
            for (uint64_t p = 0; res->precincts && p < res->precincts_across * res->precincts_down; ++p)
                for (uint64_t k = 0; k < res->number_of_bands; ++k)
                    for (uint64_t i = 0; res->precincts[p].bands[k].blocks && i < res->precincts[p].bands[k].blocks->count; ++i)
                        visit(comp, &res->precincts[p].bands[k], i);
        }
    }
}

// The tile's code-block work buffer, for its largest code-block (as its band buffers would
// size it).
inline int64_t AllocateWorkBuffer(JP2_Image* image, JP2_Memory* memory, uint64_t tile)
{
    JP2_Tile* t = &image->tiles[tile];
    uint64_t width = 1, height = 1;
    for (uint64_t c = 0; c < image->Csiz; ++c) {
        for (uint64_t r = 0; r <= t->components[c].NL; ++r) {
            JP2_Resolution const& res = t->components[c].resolutions[r];
            width = width > (uint64_t(1) << res.xcb) ? width : uint64_t(1) << res.xcb;
            height = height > (uint64_t(1) << res.ycb) ? height : uint64_t(1) << res.ycb;
        }
    }
    return JP2_Tile_Allocate_Work_Buffer(image->tiles, memory, image, tile, width, height);
}

// Decodes the code-blocks of every tile read, at most limit of them; the number decoded,
// or the first error (after which the others are still decoded unless it stops).
inline int64_t DecodeCodeBlocks(Decoder& d, uint64_t limit = UINT64_MAX, bool stop_on_error = true)
{
    JP2_Image* image = d.Image();
    uint64_t decoded = 0;
    int64_t error = 0;
    for (uint64_t t = 0; t < image->number_of_tiles && decoded < limit && (error == 0 || !stop_on_error); ++t) {
        if (!image->tiles[t].arrays_present)
            continue;
        if (int64_t const result = AllocateWorkBuffer(image, d.memory, t); result != 0)
            return result;
        ForEachCodeBlock(image, t, [&](JP2_Component* comp, JP2_Band* band, uint64_t i) {
            if (decoded >= limit || (error != 0 && stop_on_error))
                return;
            // The steps the band buffers would scale by their gain: 1 here.
            band->scaled_step = band->step;
            band->scaled_fixed_step = band->fixed_step;
            int64_t const result = JP2_EBCOT_Decode_Block(image, comp, band, i,
                                                          JP2_Image_Get_Zero_Coding_Table(image, band->type),
                                                          image->tiles[t].layers, d.memory, d.cache);
            if (error == 0)
                error = result;
            ++decoded;
        });
        JP2_Tile_Free_Band_Buffers(image->tiles, d.memory, image, t);
    }
    return error != 0 ? error : static_cast<int64_t>(decoded);
}

// The contiguous codestream of a JP2 file (the content of its jp2c box), or the bytes as
// they are when they start with SOC; *pOffset is where the codestream starts in the file.
inline std::string Codestream(std::string const& file, uint64_t* pOffset = nullptr)
{
    if (pOffset)
        *pOffset = 0;
    if (file.size() >= 2 && static_cast<unsigned char>(file[0]) == 0xFF && static_cast<unsigned char>(file[1]) == 0x4F)
        return file;
    uint64_t position = 0;
    while (position + 8 <= file.size()) {
        auto be32 = [&](uint64_t p) {
            return uint64_t(static_cast<unsigned char>(file[p])) << 24 | uint64_t(static_cast<unsigned char>(file[p + 1])) << 16 |
                   uint64_t(static_cast<unsigned char>(file[p + 2])) << 8 | uint64_t(static_cast<unsigned char>(file[p + 3]));
        };
        uint64_t length = be32(position);
        uint64_t header = 8;
        if (length == 1) {
            length = be32(position + 12);
            header = 16;
        }
        if (file.compare(position + 4, 4, "jp2c") == 0) {
            if (pOffset)
                *pOffset = position + header;
            uint64_t const end = length == 0 ? file.size() : position + length;
            return file.substr(position + header, end - position - header);
        }
        if (length == 0)
            break;
        position += length;
    }
    return std::string();
}

} // namespace jp2_test
