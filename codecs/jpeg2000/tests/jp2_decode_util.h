// Helpers of the JPEG 2000 decoding tests and the benchmark: decoding through the public
// decompression functions into one plane of 64-bit samples per output channel, the
// reference decodes of opj_decompress (PGX files, one per component), and the error
// measures of the conformance tables.
#pragma once

#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/api/jp2_decompress.h"
#include "jpeg2000/coding/jp2d_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace jp2_test {

struct Plane {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t bits = 0;
    bool is_signed = false;
    std::vector<int64_t> samples;
    std::vector<uint8_t> written;  // which samples the decoder delivered

    int64_t At(uint64_t x, uint64_t y) const { return samples[y * width + x]; }
};

// What a decoding call delivered, and how.
struct Decoded {
    int64_t start = 0;      // result of the start
    int64_t result = 0;     // result of the decoding call
    std::vector<Plane> planes;
    uint64_t calls = 0;     // output callback calls
    bool out_of_range = false;  // a run beyond the region announced
    uint64_t cancel_after = UINT64_MAX;  // rows before the cancel callback says stop
    uint64_t cancel_asked = 0;
};

struct DecodeOptions {
    uint64_t down = 1;
    uint64_t up = 1;
    bool high_precision = false;
    bool bilevel_expand = false;
    uint64_t byte_order = 0;
    bool region = false;
    uint64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool direct_cache = false;
    bool no_colour_transform = false;
    JP2_Callback_Alloc allocate = nullptr;  // the library's own allocation without them
    uint64_t allocate_parameter = 0;
    JP2_Callback_Free release = nullptr;
    uint64_t release_parameter = 0;
    uint64_t cancel_after = UINT64_MAX;
};

inline int64_t ReadBytes(unsigned char* buffer, uint64_t offset, uint64_t count, uint64_t parameter)
{
    auto const* bytes = reinterpret_cast<std::string const*>(parameter);
    if (offset >= bytes->size())
        return 0;
    uint64_t const n = count < bytes->size() - offset ? count : bytes->size() - offset;
    std::memcpy(buffer, bytes->data() + offset, n);
    return static_cast<int64_t>(n);
}

inline int64_t StoreRun(unsigned char const* samples, int16_t channel, uint64_t row, uint64_t column, uint64_t count,
                        uint64_t parameter)
{
    auto* d = reinterpret_cast<Decoded*>(parameter);
    ++d->calls;
    if (channel < 0 || static_cast<uint64_t>(channel) >= d->planes.size()) {
        d->out_of_range = true;
        return 0;
    }
    Plane& p = d->planes[channel];
    if (row >= p.height || column + count > p.width) {
        d->out_of_range = true;
        return 0;
    }
    uint64_t const size = JP2_Format_Sample_Size(p.bits);
    for (uint64_t i = 0; i < count; ++i) {
        int64_t v = 0;
        if (size == 1) {
            v = p.is_signed ? int64_t(int8_t(samples[i])) : int64_t(samples[i]);
        } else if (size == 2) {
            uint16_t w = 0;
            std::memcpy(&w, samples + 2 * i, 2);
            v = p.is_signed ? int64_t(int16_t(w)) : int64_t(w);
        } else {
            std::memcpy(&v, samples + 8 * i, 8);
        }
        p.samples[row * p.width + column + i] = v;
        p.written[row * p.width + column + i] = 1;
    }
    return 0;
}

inline int64_t CancelAfter(uint64_t parameter)
{
    auto* d = reinterpret_cast<Decoded*>(parameter);
    return d->cancel_asked++ >= d->cancel_after ? 1 : 0;
}

// Starts a handle over the bytes, applies the options, and decodes into one plane per
// output channel (sized by the channel's component at the output scale, or by its region).
inline Decoded Decode(std::string const& bytes, DecodeOptions const& o = {})
{
    Decoded d;
    d.cancel_after = o.cancel_after;
    JP2_Decompress_Handle h = nullptr;
    d.start = JP2_Decompress_Start(&h, o.allocate, o.allocate_parameter, o.release, o.release_parameter, ReadBytes,
                                   reinterpret_cast<uint64_t>(&bytes));
    if (d.start != 0)
        return d;
    auto set = [&](uint64_t key, uint64_t value) {
        int64_t const r = JP2_Decompress_SetProp(h, key, value);
        if (r != 0 && d.result == 0)
            d.result = r;
    };
    if (o.down != 1)
        set(JP2_Prop_Scale_Down, o.down);
    if (o.up != 1)
        set(JP2_Prop_Scale_Up, o.up);
    if (o.high_precision)
        set(JP2_Prop_High_Precision, 1);
    if (o.bilevel_expand)
        set(JP2_Prop_Bilevel_Expand, 1);
    if (o.byte_order)
        set(JP2_Prop_Output_Byte_Order, o.byte_order);
    if (o.direct_cache)
        set(JP2_Prop_Cache_Style, 0);
    if (o.no_colour_transform)
        JP2_Decompress_No_Colour_Transform(h);
    set(JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(&StoreRun));
    set(JP2_Prop_Output_Parameter, reinterpret_cast<uint64_t>(&d));
    if (o.cancel_after != UINT64_MAX) {
        set(JP2_Prop_Cancel_Callback, reinterpret_cast<uint64_t>(&CancelAfter));
        set(JP2_Prop_Cancel_Parameter, reinterpret_cast<uint64_t>(&d));
    }
    if (d.result != 0) {
        JP2_Decompress_End(h);
        return d;
    }
    uint64_t channels = 0;
    JP2_Decompress_GetProp(h, JP2_Prop_Number_Of_Components, &channels, 0, 0);
    d.planes.resize(channels);
    for (uint64_t c = 0; c < channels; ++c) {
        Plane& p = d.planes[c];
        uint64_t is_signed = 0;
        JP2_Decompress_GetProp(h, JP2_Prop_Bits_Per_Sample, &p.bits, 0, static_cast<int16_t>(c));
        JP2_Decompress_GetProp(h, JP2_Prop_Signed_Samples, &is_signed, 0, static_cast<int16_t>(c));
        if (o.bilevel_expand && p.bits == 1 && !is_signed)
            p.bits = 8;
        p.is_signed = is_signed != 0;
        if (o.region) {
            uint64_t r[4] = {};
            // Channel c delivers the component at its position in the component order.
            uint64_t const component = h->format->order[c];
            JP2_Decompress_GetComponentRegion(h, r, static_cast<int16_t>(component), o.x0, o.x1, o.y0, o.y1);
            p.width = r[1] - r[0];
            p.height = r[3] - r[2];
        } else {
            JP2_Decompress_GetProp(h, JP2_Prop_Component_Width, &p.width, 0, static_cast<int16_t>(c));
            JP2_Decompress_GetProp(h, JP2_Prop_Component_Height, &p.height, 0, static_cast<int16_t>(c));
        }
        p.samples.assign(p.width * p.height, 0);
        p.written.assign(p.width * p.height, 0);
    }
    d.result = o.region ? JP2_Decompress_Region(h, o.x0, o.x1, o.y0, o.y1) : JP2_Decompress_Image(h);
    JP2_Decompress_End(h);
    return d;
}

// The channels as opj_decompress's planes of 8-bit samples, one after the other: channel
// k, sample i at k x w x h + i.
inline std::vector<unsigned char> EightBitPlanes(Decoded const& d)
{
    std::vector<unsigned char> out;
    for (Plane const& p : d.planes)
        for (int64_t v : p.samples)
            out.push_back(static_cast<unsigned char>(v));
    return out;
}

// One PGX file of opj_decompress: "PG ML +|- bits width height", big-endian samples of
// 1, 2 or 4 bytes. False when it cannot be read.
inline bool ReadPgx(std::string const& path, Plane* pPlane)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char order[3] = {}, sign = 0;
    unsigned long long bits = 0, width = 0, height = 0;
    if (std::fscanf(f, "PG %2s %c %llu %llu %llu", order, &sign, &bits, &width, &height) != 5) {
        // The sign may stand right after the order without a blank.
        std::fclose(f);
        return false;
    }
    std::fgetc(f);
    Plane& p = *pPlane;
    p.width = width;
    p.height = height;
    p.bits = bits;
    p.is_signed = sign == '-';
    uint64_t const size = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
    bool const big = order[0] == 'M';
    p.samples.assign(width * height, 0);
    p.written.assign(width * height, 1);
    std::vector<unsigned char> raw(size * width * height);
    bool const ok = std::fread(raw.data(), 1, raw.size(), f) == raw.size();
    std::fclose(f);
    for (uint64_t i = 0; i < width * height; ++i) {
        uint64_t v = 0;
        for (uint64_t k = 0; k < size; ++k)
            v = big ? (v << 8) | raw[i * size + k] : v | (uint64_t(raw[i * size + k]) << (8 * k));
        int64_t s = static_cast<int64_t>(v);
        if (p.is_signed && size < 8 && (v >> (8 * size - 1)) & 1)
            s -= int64_t(1) << (8 * size);
        p.samples[i] = s;
    }
    return ok;
}

struct ErrorMeasure {
    int64_t peak = 0;
    double mse = 0;
    bool same_size = true;
};

inline ErrorMeasure Compare(Plane const& a, Plane const& b)
{
    ErrorMeasure m;
    if (a.width != b.width || a.height != b.height) {
        m.same_size = false;
        return m;
    }
    double sum = 0;
    for (uint64_t i = 0; i < a.samples.size(); ++i) {
        int64_t const e = a.samples[i] - b.samples[i];
        int64_t const abs = e < 0 ? -e : e;
        m.peak = abs > m.peak ? abs : m.peak;
        sum += double(e) * double(e);
    }
    m.mse = a.samples.empty() ? 0 : sum / double(a.samples.size());
    return m;
}

} // namespace jp2_test
