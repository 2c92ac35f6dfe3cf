// Small codestreams assembled marker segment by marker segment for the reader tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace jp2_test {

struct Bytes {
    std::string b;

    Bytes& U8(uint64_t v)
    {
        b.push_back(static_cast<char>(v & 0xFF));
        return *this;
    }
    Bytes& U16(uint64_t v) { return U8(v >> 8).U8(v); }
    Bytes& U32(uint64_t v) { return U16(v >> 16).U16(v); }
    Bytes& Raw(std::string const& s)
    {
        b += s;
        return *this;
    }
    // A marker segment whose length counts itself and the body.
    Bytes& Segment(uint64_t marker, std::string const& body) { return U16(marker).U16(body.size() + 2).Raw(body); }
};

struct SizOptions {
    uint64_t width = 64, height = 64, x0 = 0, y0 = 0;
    uint64_t tile_width = 64, tile_height = 64, tile_x0 = 0, tile_y0 = 0;
    uint64_t components = 1;
    uint64_t ssiz = 7;
    uint64_t dx = 1, dy = 1;
};

inline std::string SizBody(SizOptions const& o)
{
    Bytes s;
    s.U16(0).U32(o.width).U32(o.height).U32(o.x0).U32(o.y0).U32(o.tile_width).U32(o.tile_height).U32(o.tile_x0)
        .U32(o.tile_y0).U16(o.components);
    for (uint64_t c = 0; c < o.components; ++c)
        s.U8(o.ssiz).U8(o.dx).U8(o.dy);
    return s.b;
}

// COD: Scod, order, layers, transform flag, then NL, the code-block exponents less 2, the
// style byte, the filter and the precinct bytes when Scod bit 0 is set.
inline std::string CodBody(uint64_t scod, uint64_t order, uint64_t layers, uint64_t levels, uint64_t xcb = 4,
                           uint64_t ycb = 4, uint64_t style = 0, std::initializer_list<uint64_t> precincts = {})
{
    Bytes s;
    s.U8(scod).U8(order).U16(layers).U8(0).U8(levels).U8(xcb).U8(ycb).U8(style).U8(1);
    for (uint64_t p : precincts)
        s.U8(p);
    return s.b;
}

// QCD without quantisation: guard bits 2, exponents given.
inline std::string QcdNone(uint64_t levels, uint64_t exponent = 8, uint64_t guard = 2)
{
    Bytes s;
    s.U8(guard << 5);
    for (uint64_t i = 0; i < 3 * levels + 1; ++i)
        s.U8((exponent + (i == 0 ? 0 : 1)) << 3);
    return s.b;
}

// SOC, SIZ, COD and QCD of a one-component, single-level codestream; further main-header
// segments follow in extra.
inline std::string MainHeader(SizOptions const& o, std::string const& extra = std::string(), uint64_t layers = 1,
                              uint64_t levels = 0)
{
    Bytes s;
    s.U16(0xFF4F).Segment(0xFF51, SizBody(o)).Segment(0xFF52, CodBody(0, 0, layers, levels)).Segment(0xFF5C, QcdNone(levels));
    s.Raw(extra);
    return s.b;
}

// One tile-part: SOT (with Psot covering the header and the data), header segments, SOD, data.
inline std::string TilePart(uint64_t tile, std::string const& header, std::string const& data, bool psot = true,
                            uint64_t part = 0, uint64_t parts = 1)
{
    Bytes s;
    uint64_t const length = 12 + header.size() + 2 + data.size();
    s.U16(0xFF90).U16(10).U16(tile).U32(psot ? length : 0).U8(part).U8(parts).Raw(header).U16(0xFF93).Raw(data);
    return s.b;
}

inline std::string Eoc()
{
    return Bytes().U16(0xFFD9).b;
}

} // namespace jp2_test
