// Helpers of the JPEG 2000 codec tests: inputs and outputs in memory, a decoder over a
// codestream in memory, and the peers of the tests (opj_dump, opj_compress).
#pragma once

#include "jpeg2000/jp2_adt_cache.h"
#include "jpeg2000/jp2_adt_data.h"
#include "jpeg2000/jp2_adt_image.h"
#include "jpeg2000/jp2_adt_tile_array.h"
#include "jpeg2000/jp2_memory.h"
#include "jpeg2000/jp2_read_bits.h"
#include "jpeg2000/jp2d_codestream.h"
#include "jpeg2000/jp2d_decomp.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace jp2_test {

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
    int64_t Open(std::string bytes, uint64_t block_size = 10240)
    {
        data = std::move(bytes);
        memory = NewMemory();
        int64_t result = JP2_Read_Data_New(&read, memory, ReadString, reinterpret_cast<uint64_t>(&data));
        if (result == 0)
            result = JP2_Cache_New(&cache, memory, read, JP2_Cache_Style_Memory, block_size, nullptr);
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
