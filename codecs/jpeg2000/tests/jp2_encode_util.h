// Helpers of the JPEG 2000 compression tests: test images made in memory, compressed
// through the public compression functions into a string, and decoded again by the
// library and by opj_decompress.
#pragma once

#include "jp2_decode_util.h"

#include "jpeg2000/api/jp2_compress.h"

#include "vorlex_test_tools.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace jp2_test {

struct Source {
    std::vector<Plane> planes;
    uint64_t byte_order = 0;   // of the samples handed to the codec
    int64_t fail_with = 0;     // an input callback result to return on the first call
    uint64_t calls = 0;
};

// A plane of the given size filled by f(x, y), kept in range.
inline Plane MakePlane(uint64_t width, uint64_t height, uint64_t bits, bool is_signed,
                       std::function<int64_t(uint64_t, uint64_t)> const& f)
{
    Plane p;
    p.width = width;
    p.height = height;
    p.bits = bits;
    p.is_signed = is_signed;
    int64_t const lo = is_signed ? -(int64_t(1) << (bits - 1)) : 0;
    int64_t const hi = is_signed ? (int64_t(1) << (bits - 1)) - 1 : (int64_t(1) << bits) - 1;
    p.samples.resize(width * height);
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t x = 0; x < width; ++x) {
            int64_t v = f(x, y);
            p.samples[y * width + x] = v < lo ? lo : (v > hi ? hi : v);
        }
    return p;
}

// A smooth pattern with some texture, the same for every size.
inline int64_t Pattern(uint64_t x, uint64_t y, uint64_t bits, uint64_t seed)
{
    uint64_t const h = (x * 2654435761u) ^ (y * 40503u) ^ (seed * 977u);
    double const range = double((uint64_t(1) << bits) - 1);
    double const v = 0.5 + 0.3 * std::sin(double(x + seed) * 0.07) * std::cos(double(y) * 0.05) +
                     0.1 * double((h >> 7) % 101) / 100.0;
    return static_cast<int64_t>(v * range);
}

inline int64_t SourceInput(unsigned char* buffer, uint16_t component, uint64_t row, uint64_t column, uint64_t count,
                           uint64_t parameter)
{
    auto* s = reinterpret_cast<Source*>(parameter);
    if (s->calls++ == 0 && s->fail_with != 0)
        return s->fail_with;
    Plane const& p = s->planes[component];
    uint64_t const size = p.bits <= 8 ? 1 : p.bits <= 16 ? 2 : 4;
    for (uint64_t i = 0; i < count; ++i) {
        auto const v = static_cast<uint64_t>(p.At(column + i, row));
        for (uint64_t k = 0; k < size; ++k) {
            uint64_t const shift = s->byte_order ? 8 * (size - 1 - k) : 8 * k;
            buffer[i * size + k] = static_cast<unsigned char>(v >> shift);
        }
    }
    return 0;
}

inline int64_t StringOutput(unsigned char const* data, uint64_t offset, uint64_t count, uint64_t parameter)
{
    auto* s = reinterpret_cast<std::string*>(parameter);
    if (s->size() < offset + count)
        s->resize(offset + count);
    s->replace(offset, count, reinterpret_cast<char const*>(data), count);
    return 0;
}

struct Encoded {
    int64_t result = 0;
    std::string bytes;
};

// Compresses the source as a bare codestream; settings may set further properties and
// returns the first failure it meets; compress replaces JP2_Compress_Image.
inline Encoded Encode(Source& source, std::function<int64_t(JP2_Compress_Handle)> const& settings = {},
                      std::function<int64_t(JP2_Compress_Handle)> const& after = {},
                      std::function<int64_t(JP2_Compress_Handle)> const& compress = {})
{
    Encoded e;
    JP2_Compress_Handle h = nullptr;
    e.result = JP2_Compress_Start(&h, nullptr, 0, nullptr, 0, source.planes.size());
    if (e.result != 0)
        return e;
    auto set = [&](uint64_t key, uint64_t value, int64_t tile, int16_t component) {
        int64_t const r = JP2_Compress_SetProp(h, key, value, tile, component);
        if (r != 0 && e.result == 0)
            e.result = r;
    };
    set(JP2_Comp_Prop_File_Format, 0, -1, -1);
    for (uint64_t c = 0; c < source.planes.size(); ++c) {
        Plane const& p = source.planes[c];
        auto const k = static_cast<int16_t>(c);
        set(JP2_Comp_Prop_Component_Width, p.width, -1, k);
        set(JP2_Comp_Prop_Component_Height, p.height, -1, k);
        set(JP2_Comp_Prop_Bits_Per_Sample, p.bits, -1, k);
        set(JP2_Comp_Prop_Signed_Samples, p.is_signed, -1, k);
    }
    set(JP2_Comp_Prop_Input_Byte_Order, source.byte_order, -1, -1);
    set(JP2_Comp_Prop_Input_Callback, reinterpret_cast<uint64_t>(&SourceInput), -1, -1);
    set(JP2_Comp_Prop_Input_Parameter, reinterpret_cast<uint64_t>(&source), -1, -1);
    set(JP2_Comp_Prop_Write_Callback, reinterpret_cast<uint64_t>(&StringOutput), -1, -1);
    set(JP2_Comp_Prop_Write_Parameter, reinterpret_cast<uint64_t>(&e.bytes), -1, -1);
    if (e.result == 0 && settings)
        e.result = settings(h);
    if (e.result == 0)
        e.result = compress ? compress(h) : JP2_Compress_Image(h);
    if (e.result == 0 && after)
        e.result = after(h);
    JP2_Compress_End(h);
    return e;
}

// opj_decompress's PGX planes of a codestream; empty when the tool fails.
inline std::vector<Plane> OpenJpegPlanes(std::string const& bytes, std::string const& name)
{
    std::vector<Plane> planes;
    std::string const dir = vorlex_test::NewScratchFolder("jp2enc_" + name);
    std::string const in = dir + "/in.j2k";
    vorlex_test::WriteFile(in, bytes);
    int status = 0;
    vorlex_test::RunCommand("opj_decompress -i " + vorlex_test::ShellQuote(in) + " -o " +
                                vorlex_test::ShellQuote(dir + "/out.pgx") + " >/dev/null 2>&1",
                            &status);
    if (status != 0)
        return planes;
    for (int c = 0;; ++c) {
        Plane p;
        if (!ReadPgx(dir + "/out_" + std::to_string(c) + ".pgx", &p))
            break;
        planes.push_back(p);
    }
    return planes;
}

} // namespace jp2_test
