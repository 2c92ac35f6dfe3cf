// Decodes arbitrary bytes as a JPEG 2000 codestream, JP2 or JPX file through the public
// decompression functions: every getter, then the whole image or a region, scaled down or
// up, at either precision, with an output callback that reads every sample it is given and
// a cancel callback that sometimes stops the decoding, and every getter again. The choices
// come from a hash of the bytes, so the seeds stay plain files.
#include "jp2fuzz_memory.h"

#include <jpeg2000/api/jp2_decompress.h>
#include <jpeg2000/coding/jp2d_decomp.h>
#include <jpeg2000/coding/jp2d_format.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Input {
    uint8_t const* data;
    size_t size;
};

int64_t Read(unsigned char* buffer, uint64_t offset, uint64_t count, uint64_t parameter)
{
    auto const* in = reinterpret_cast<Input const*>(parameter);
    if (offset >= in->size)
        return 0;
    uint64_t const n = count < in->size - offset ? count : in->size - offset;
    std::memcpy(buffer, in->data + offset, n);
    return static_cast<int64_t>(n);
}

// The planes a request delivers: every run must fall inside its channel's plane.
struct Sink {
    struct Plane {
        uint64_t width = 0, height = 0, sample_size = 1;
    };
    std::vector<Plane> planes;
    uint64_t sum = 0;
};

int64_t Output(unsigned char const* samples, int16_t channel, uint64_t row, uint64_t column, uint64_t count,
               uint64_t parameter)
{
    auto* sink = reinterpret_cast<Sink*>(parameter);
    if (channel < 0 || static_cast<uint64_t>(channel) >= sink->planes.size())
        __builtin_trap();
    Sink::Plane const& p = sink->planes[channel];
    if (row >= p.height || column > p.width || count > p.width - column)
        __builtin_trap();
    uint64_t const n = count * p.sample_size;
    for (uint64_t i = 0; i < n; ++i)
        sink->sum += samples[i];
    return 0;
}

// Sizes the planes of a request: the whole image, or the region's part of each component.
void Plan(JP2_Decompress_Handle h, Sink* sink, bool region, uint64_t x0, uint64_t x1, uint64_t y0, uint64_t y1)
{
    uint64_t channels = 0;
    JP2_Decompress_GetProp(h, JP2_Prop_Number_Of_Components, &channels, 0, 0);
    sink->planes.assign(channels, {});
    for (uint64_t c = 0; c < channels; ++c) {
        Sink::Plane& p = sink->planes[c];
        uint64_t bits = 0;
        JP2_Decompress_GetProp(h, JP2_Prop_Bits_Per_Sample, &bits, 0, static_cast<int16_t>(c));
        p.sample_size = JP2_Format_Sample_Size(bits);
        if (region) {
            uint64_t r[4] = {};
            JP2_Decompress_GetComponentRegion(h, r, static_cast<int16_t>(h->format->order[c]), x0, x1, y0, y1);
            p.width = r[1] - r[0];
            p.height = r[3] - r[2];
        } else {
            JP2_Decompress_GetProp(h, JP2_Prop_Component_Width, &p.width, 0, static_cast<int16_t>(c));
            JP2_Decompress_GetProp(h, JP2_Prop_Component_Height, &p.height, 0, static_cast<int16_t>(c));
        }
    }
}

struct Cancel {
    uint64_t calls = 0;
    uint64_t after = 0;  // 0: never
};

int64_t AskCancel(uint64_t parameter)
{
    auto* c = reinterpret_cast<Cancel*>(parameter);
    ++c->calls;
    return c->after != 0 && c->calls >= c->after ? 1 : 0;
}

uint64_t Hash(uint8_t const* data, size_t size)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

void Getters(JP2_Decompress_Handle h)
{
    uint64_t v = 0;
    uint64_t components = 0;
    JP2_Decompress_GetProp(h, JP2_Prop_Number_Of_Components, &components, 0, 0);
    for (uint64_t key = 1; key <= 76; ++key)
        JP2_Decompress_GetProp(h, key, &v, 0, 0);
    if (components > 1)
        for (uint64_t key = 1; key <= 16; ++key)
            JP2_Decompress_GetProp(h, key, &v, 0, static_cast<int16_t>(components - 1));
    uint64_t tiles = 0;
    JP2_Decompress_GetProp(h, JP2_Prop_Number_Of_Tiles, &tiles, 0, 0);
    if (tiles > 1)
        JP2_Decompress_GetProp(h, JP2_Prop_Progression_Order, &v, static_cast<int64_t>(tiles - 1), 0);
    JP2_Palette* palette = nullptr;
    JP2_Decompress_GetPalette(h, &palette);
    JP2_Channel_Def const* defs = nullptr;
    uint64_t n = 0;
    JP2_Decompress_GetChannelDefs(h, &defs, &n);
    uint64_t vr = 0, hr = 0;
    JP2_Resolution_Info info{};
    for (uint64_t kind = 0; kind < 2; ++kind)
        for (uint64_t unit = 0; unit < 3; ++unit)
            JP2_Decompress_GetResolution(h, &vr, &hr, &info, unit, kind);
    JP2_Decompress_ContainsFeature(h, 18, &v);
    int64_t const* specs = nullptr;
    uint64_t spec_count = 0;
    JP2_Decompress_GetColorSpec(h, &spec_count, &specs);
    unsigned char* profile = nullptr;
    uint64_t length = 0;
    JP2_Decompress_GetICC(h, &profile, &length);
    JP2_Lab_Parameters lab{};
    JP2_Decompress_GetLAB(h, &lab);
    unsigned char const* bytes = nullptr;
    uint16_t registration = 0;
    if (JP2_Decompress_GetCOM_Num(h, &n) == 0)
        for (uint64_t i = 0; i < n && i < 4; ++i)
            JP2_Decompress_GetCOM_Data(h, i, &registration, &bytes, &length);
    if (JP2_Decompress_GetXML_Num(h, &n) == 0)
        for (uint64_t i = 0; i < n && i < 4; ++i)
            JP2_Decompress_GetXML_Data(h, i, &bytes, &length);
    JP2_Decompress_GetLabeledXML_Data(h, reinterpret_cast<unsigned char const*>("label"), 5, &bytes, &length);
    if (JP2_Decompress_GetIP_Num(h, &n) == 0)
        for (uint64_t i = 0; i < n && i < 4; ++i)
            JP2_Decompress_GetIP_Data(h, i, &bytes, &length);
    unsigned char uuid[16];
    if (JP2_Decompress_GetUUID_Num(h, &n) == 0)
        for (uint64_t i = 0; i < n && i < 4; ++i) {
            JP2_Decompress_GetUUID_Id(h, i, uuid);
            JP2_Decompress_GetUUID_Data(h, i, &bytes, &length);
        }
    unsigned char const* ids = nullptr;
    uint16_t id_count = 0;
    if (JP2_Decompress_GetUUID_Info_Num(h, &n) == 0)
        for (uint64_t i = 0; i < n && i < 4; ++i)
            JP2_Decompress_GetUUID_Info_Data(h, i, &ids, &id_count, &bytes, &length);
    if (JP2_Decompress_GetIPTC_Num(h, &n) == 0)
        for (uint64_t i = 0; i < n && i < 4; ++i)
            JP2_Decompress_GetIPTC_Data(h, i, &bytes, &length);
    uint64_t ppx = 0, ppy = 0;
    for (uint64_t level = 0; level < 3; ++level)
        JP2_Decompress_GetPrecinct(h, &ppx, &ppy, 0, 0, level);
    if (spec_count > 1)
        JP2_Decompress_SetColorSpec(h, spec_count - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    uint64_t const choice = Hash(data, size);
    jp2_fuzz::Budget budget;
    budget.limit = uint64_t(48) << 20;
    auto const budget_parameter = reinterpret_cast<uint64_t>(&budget);
    JP2_Decompress_Handle h = nullptr;
    if (JP2_Decompress_Start(&h, jp2_fuzz::Allocate, budget_parameter, jp2_fuzz::Release, budget_parameter, Read,
                             reinterpret_cast<uint64_t>(&in)) != 0) {
        if (h)
            JP2_Decompress_End(h);
        return 0;
    }
    Getters(h);

    Sink sink;
    Cancel cancel;
    JP2_Decompress_SetProp(h, JP2_Prop_High_Precision, choice & 1);
    JP2_Decompress_SetProp(h, JP2_Prop_Output_Byte_Order, (choice >> 1) & 1);
    JP2_Decompress_SetProp(h, JP2_Prop_Bilevel_Expand, (choice >> 2) & 1);
    switch ((choice >> 3) & 7) {
    case 1:
        JP2_Decompress_SetProp(h, JP2_Prop_Scale_Down, 2);
        break;
    case 2:
        JP2_Decompress_SetProp(h, JP2_Prop_Scale_Down, 4);
        break;
    case 3:
        JP2_Decompress_SetProp(h, JP2_Prop_Scale_Down, 3);
        break;
    case 4:
        JP2_Decompress_SetProp(h, JP2_Prop_Scale_Up, 2);
        break;
    default:
        break;
    }
    JP2_Decompress_SetProp(h, JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(&Output));
    JP2_Decompress_SetProp(h, JP2_Prop_Output_Parameter, reinterpret_cast<uint64_t>(&sink));
    if (((choice >> 6) & 7) == 0) {
        cancel.after = 1 + ((choice >> 9) & 63);
        JP2_Decompress_SetProp(h, JP2_Prop_Cancel_Callback, reinterpret_cast<uint64_t>(&AskCancel));
        JP2_Decompress_SetProp(h, JP2_Prop_Cancel_Parameter, reinterpret_cast<uint64_t>(&cancel));
    }

    uint64_t width = 0, height = 0, components = 0;
    JP2_Decompress_GetProp(h, JP2_Prop_Component_Width, &width, 0, 0);
    JP2_Decompress_GetProp(h, JP2_Prop_Component_Height, &height, 0, 0);
    JP2_Decompress_GetProp(h, JP2_Prop_Number_Of_Components, &components, 0, 0);
    uint64_t tiles = 0;
    JP2_Decompress_GetProp(h, JP2_Prop_Number_Of_Tiles, &tiles, 0, 0);
    uint64_t r[4] = {};
    JP2_Decompress_GetTileComponentRegion(h, 0, r, 0);
    if (tiles > 1)
        JP2_Decompress_GetTileComponentRegion(h, static_cast<int64_t>(tiles - 1), r, 0);

    // A region of at most 256 × 256 output samples; the whole image when it is that small.
    // The decoder walks every row of a meeting tile down to the region, each as wide as
    // the tile: the region stays within the rows that 2^22 samples of all components
    // reach, and a stream whose first row is already wider is not decoded.
    uint64_t tile_width = 0;
    JP2_Decompress_GetProp(h, JP2_Prop_Tile_Width, &tile_width, 0, 0);
    uint64_t const row_cost = (tile_width < width && tile_width != 0 ? tile_width : width + 1) * (components + 1);
    uint64_t const reach = row_cost > (uint64_t(1) << 22) ? 0 : (uint64_t(1) << 22) / row_cost;
    if (reach == 0) {
        JP2_Decompress_End(h);
        return 0;
    }
    uint64_t const rows = height < reach ? height : reach;
    uint64_t const x0 = width > 1 ? (choice >> 16) % width : 0;
    uint64_t const y0 = rows > 1 ? (choice >> 32) % rows : 0;
    uint64_t const w = 1 + ((choice >> 24) & 255);
    uint64_t const hgt = 1 + ((choice >> 40) & 255);
    uint64_t const x1 = x0 + w < width ? x0 + w : width;
    uint64_t const y1 = y0 + hgt < rows ? y0 + hgt : rows;
    JP2_Decompress_GetComponentRegion(h, r, 0, x0, x1, y0, y1);
    if (components > 1)
        JP2_Decompress_GetComponentRegion(h, r, static_cast<int16_t>(components - 1), x0, x1, y0, y1);
    if (width <= 256 && height <= 256 && components <= 4 && ((choice >> 48) & 3) != 0) {
        Plan(h, &sink, false, 0, 0, 0, 0);
        JP2_Decompress_Image(h);
    } else {
        Plan(h, &sink, true, x0, x1, y0, y1);
        JP2_Decompress_Region(h, x0, x1, y0, y1);
    }
    // The strip right below, as a strip reader asks for it: a single tile goes on from the
    // rows of the first request.
    if (((choice >> 53) & 3) == 1 && x1 > x0 && y1 > y0 && y1 < rows) {
        uint64_t const y2 = y1 + hgt < rows ? y1 + hgt : rows;
        Plan(h, &sink, true, x0, x1, y1, y2);
        JP2_Decompress_Region(h, x0, x1, y1, y2);
    }
    // A second request on the same handle.
    if (((choice >> 50) & 7) == 0 && x1 > x0 && y1 > y0) {
        uint64_t const xm = x0 + (x1 - x0 + 1) / 2, ym = y0 + (y1 - y0 + 1) / 2;
        Plan(h, &sink, true, x0, xm, y0, ym);
        JP2_Decompress_Region(h, x0, xm, y0, ym);
    }
    // The getters again, after decoding let the tiles' own records go.
    Getters(h);
    JP2_Decompress_End(h);
    return 0;
}
