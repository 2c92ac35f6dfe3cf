// Compresses images described by arbitrary bytes through the public compression
// functions: size, components, depth and sign, file format, reversible or quality,
// layers, progression, decomposition levels, code-block size and style, tiles,
// precincts, a region of interest, packet markers, a target size, a palette, then
// decodes the result again, which must give the samples back when the coding was
// lossless. Samples come from the bytes after the header, cycled.
//
// Input: 16 header bytes of choices, then the samples.
#include "jp2fuzz_memory.h"

#include <jpeg2000/api/jp2_compress.h>
#include <jpeg2000/api/jp2_decompress.h>
#include <jpeg2000/coding/jp2d_file_format.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Compresses a small synthetic image and decodes the result, comparing samples when the settings
// promise an exact round trip. The header fills a Source; the compressor pulls rows through Input
// and stores its file through Write, then the decompressor reads that file through Read and
// delivers rows to Output. Sample computes a value from the Source and a position alone, so Output
// can work out each expected value again without a stored copy of the image. The callbacks receive
// their objects as integer addresses, so those objects must stay alive and in place while a handle
// may call back.
struct Source {
    uint8_t const* data;
    size_t size;
    uint64_t components;
    uint64_t bits;
    uint64_t width;
    uint64_t height;
    bool is_signed;
    bool big_endian;
};

// The sample of a component at (x, y): in range for its depth and sign.
int64_t Sample(Source const* s, uint64_t component, uint64_t x, uint64_t y)
{
    // Two bytes per sample, components interleaved: at width 4 with 3 components, component 1 at
    // (1, 2) gives ((2 * 4 + 1) * 3 + 1) * 2 = 56. With 20 sample bytes that wraps to bytes 16 and
    // 17.
    uint64_t const at = ((y * s->width + x) * s->components + component) * 2;
    // An input of exactly 16 bytes leaves no sample bytes; the position then supplies the value,
    // which also avoids a modulo by zero.
    uint64_t raw = s->size ? s->data[at % s->size] | uint64_t(s->data[(at + 1) % s->size]) << 8 : at * 2654435761u;
    raw &= (uint64_t(1) << s->bits) - 1;
    // Sign extension from the sample's own depth: with 4 bits, raw 13 becomes 13 - 16 = -3, while
    // 5 stays 5.
    if (s->is_signed && (raw >> (s->bits - 1)))
        return static_cast<int64_t>(raw) - (int64_t(1) << s->bits);
    return static_cast<int64_t>(raw);
}

int64_t Input(unsigned char* buffer, uint16_t component, uint64_t row, uint64_t column, uint64_t count,
              uint64_t parameter)
{
    auto const* s = reinterpret_cast<Source const*>(parameter);
    // The run is checked by subtraction once column is known to be within the width, so a huge
    // count cannot wrap around and pass.
    if (component >= s->components || row >= s->height || column > s->width || count > s->width - column)
        __builtin_trap();
    for (uint64_t i = 0; i < count; ++i) {
        // A negative value keeps its two's complement bits, so the bytes stored are sign-extended
        // to the whole container: a 4-bit -3 goes out as 0xFD.
        auto const v = static_cast<uint64_t>(Sample(s, component, column + i, row));
        if (s->bits <= 8) {
            buffer[i] = static_cast<unsigned char>(v);
        } else if (s->big_endian) {
            buffer[2 * i] = static_cast<unsigned char>(v >> 8);
            buffer[2 * i + 1] = static_cast<unsigned char>(v);
        } else {
            buffer[2 * i] = static_cast<unsigned char>(v);
            buffer[2 * i + 1] = static_cast<unsigned char>(v >> 8);
        }
    }
    return 0;
}

int64_t Write(unsigned char const* data, uint64_t offset, uint64_t count, uint64_t parameter)
{
    auto* out = reinterpret_cast<std::string*>(parameter);
    // Limits offset and count to 64 MiB each, which bounds the string's growth and keeps their sum
    // from overflowing.
    if (offset > (uint64_t(1) << 26) || count > (uint64_t(1) << 26))
        return -3;
    // Writes may come out of order: the string only grows, a gap is filled with zero bytes, and
    // earlier bytes can be overwritten in place.
    if (out->size() < offset + count)
        out->resize(offset + count);
    out->replace(offset, count, reinterpret_cast<char const*>(data), count);
    return 0;
}

// Returns the number of bytes copied, which is short at the end of the string and 0 from there on.
// It serves the decoder and also the compressor's external cache.
int64_t Read(unsigned char* buffer, uint64_t offset, uint64_t count, uint64_t parameter)
{
    auto const* in = reinterpret_cast<std::string const*>(parameter);
    if (offset >= in->size())
        return 0;
    uint64_t const n = count < in->size() - offset ? count : in->size() - offset;
    std::memcpy(buffer, in->data() + offset, n);
    return static_cast<int64_t>(n);
}

// Compares what the decoder delivers with the samples compressed when the coding was
// lossless.
struct Check {
    Source const* source;
    // When false, Output still checks that each run lies inside the image but ignores the values.
    bool exact;
};

int64_t Output(unsigned char const* samples, int16_t channel, uint64_t row, uint64_t column, uint64_t count,
               uint64_t parameter)
{
    auto const* check = reinterpret_cast<Check const*>(parameter);
    Source const* s = check->source;
    if (channel < 0 || static_cast<uint64_t>(channel) >= s->components || row >= s->height || column > s->width ||
        count > s->width - column)
        __builtin_trap();
    if (!check->exact)
        return 0;
    for (uint64_t i = 0; i < count; ++i) {
        int64_t v = 0;
        if (s->bits <= 8) {
            // The cast reads the whole byte as signed, so samples of fewer than 8 bits must arrive
            // sign-extended to match Sample.
            v = s->is_signed ? static_cast<int8_t>(samples[i]) : samples[i];
        } else {
            // Read in the machine's own byte order whatever big_endian says, as that flag only
            // describes the compressor's input; memcpy allows for an unaligned buffer.
            uint16_t u = 0;
            std::memcpy(&u, samples + 2 * i, 2);
            v = s->is_signed ? static_cast<int16_t>(u) : u;
        }
        if (v != Sample(s, static_cast<uint64_t>(channel), column + i, row))
            __builtin_trap();
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 16)
        return 0;
    uint8_t const* c = data;
    Source source{data + 16, size - 16, 0, 0, 0, 0, false, false};
    source.width = 1 + c[0] % 48;
    source.height = 1 + c[1] % 48;
    source.components = 1 + (c[2] & 3);
    source.is_signed = (c[2] >> 2) & 1;
    source.big_endian = (c[3] >> 4) & 1;
    // Two bits folded onto three formats: 0 to 2 stand as they are and 3 becomes 0.
    uint64_t const format = ((c[2] >> 3) & 3) % 3;
    bool const palette = (c[2] >> 5) & 1;
    // Depths run from 1 to 16, so a sample always fits the one or two bytes Input writes and the
    // shift by bits - 1 in Sample is valid.
    source.bits = 1 + (c[3] & 15);

    jp2_fuzz::Budget budget;
    auto const budget_parameter = reinterpret_cast<uint64_t>(&budget);
    JP2_Compress_Handle h = nullptr;
    if (JP2_Compress_Start(&h, jp2_fuzz::Allocate, budget_parameter, jp2_fuzz::Release, budget_parameter,
                           source.components) != 0)
        return 0;
    // Results are dropped, so a refused setting does not end the run and the remaining ones are
    // still applied.
    auto set = [&](uint64_t key, uint64_t value) { JP2_Compress_SetProp(h, key, value, -1, -1); };
    std::string out;
    set(JP2_Comp_Prop_Input_Callback, reinterpret_cast<uint64_t>(&Input));
    set(JP2_Comp_Prop_Input_Parameter, reinterpret_cast<uint64_t>(&source));
    set(JP2_Comp_Prop_Write_Callback, reinterpret_cast<uint64_t>(&Write));
    set(JP2_Comp_Prop_Write_Parameter, reinterpret_cast<uint64_t>(&out));
    set(JP2_Comp_Prop_Component_Width, source.width);
    set(JP2_Comp_Prop_Component_Height, source.height);
    set(JP2_Comp_Prop_Bits_Per_Sample, source.bits);
    set(JP2_Comp_Prop_Signed_Samples, source.is_signed);
    set(JP2_Comp_Prop_Input_Byte_Order, source.big_endian);
    set(JP2_Comp_Prop_File_Format, format);
    if (source.components >= 3 && (c[3] & 0x20))
        set(JP2_Comp_Prop_Colour_Space, 20);
    // The top bit selects lossy coding and also turns off the exact comparison below. Quality
    // stays within 1 to 100: 0xE4 leaves 100, which wraps to 0 and gives 1.
    if (c[4] & 0x80) {
        set(JP2_Comp_Prop_Reversible, 0);
        set(JP2_Comp_Prop_Quality, 1 + (c[4] & 0x7F) % 100);
    }
    set(JP2_Comp_Prop_Quality_Layers, 1 + (c[5] & 7));
    set(JP2_Comp_Prop_Progression_Order, (c[5] >> 3) % 5);
    set(JP2_Comp_Prop_Decomposition_Levels, c[6] % 7);
    set(JP2_Comp_Prop_Code_Block_Width, uint64_t(4) << (c[7] & 3));
    set(JP2_Comp_Prop_Code_Block_Height, uint64_t(4) << ((c[7] >> 2) & 3));
    set(JP2_Comp_Prop_Code_Block_Style, c[13] & 0x3F);
    // Tile sides run from 4 to 67 while the image is at most 48 wide and high, so one tile may
    // cover everything.
    if (c[8] & 0x80) {
        set(JP2_Comp_Prop_Tile_Width, 4 + (c[8] & 0x3F));
        set(JP2_Comp_Prop_Tile_Height, 4 + (c[9] & 0x3F));
    }
    if (c[10] & 0x80)
        JP2_Compress_SetPrecinct(h, 1 + (c[10] & 7), 1 + ((c[10] >> 3) & 7), -1, -1, c[10] & 0x40 ? 0 : -1);
    if (c[11] & 0x80) {
        JP2_Compress_SetROI(h, c[11] & 15, (c[11] >> 4) & 7, 1 + (c[12] & 31), 1 + (c[12] >> 5));
        JP2_Compress_SetROI_Enhance(h, c[14] % 20);
    }
    set(JP2_Comp_Prop_Packet_Markers, c[12] & 3);
    set(JP2_Comp_Prop_TLM_Markers, (c[12] >> 2) & 1);
    // Targets run from 50 to 2090. A target may cost coding passes, so this bit also rules out the
    // exact comparison.
    if (c[9] & 0x80)
        set(JP2_Comp_Prop_Target_Size, 50 + uint64_t(c[15]) * 8);
    if (c[13] & 0x40)
        set(JP2_Comp_Prop_Guard_Bits, c[14] & 7);
    std::vector<int64_t> values;
    if (palette && format != 0) {
        uint64_t const entries = 1 + c[15] % 16, columns = 1 + (c[14] >> 5) % 4;
        // Values are stored column after column, with one pointer per column into this vector, so
        // it must not be resized once the pointers are taken. At most 4 columns keeps within the
        // depth and sign arrays.
        values.resize(entries * columns);
        std::vector<int64_t*> pointers(columns);
        for (uint64_t k = 0; k < columns; ++k) {
            for (uint64_t e = 0; e < entries; ++e)
                values[k * entries + e] = static_cast<int64_t>((e * 37 + k * 11) & 0xFF);
            pointers[k] = values.data() + k * entries;
        }
        unsigned char depth[4] = {8, 8, 8, 8}, sign[4] = {};
        JP2_Palette p{entries, columns, depth, sign, pointers.data()};
        JP2_Compress_SetPalette(h, &p);
    }
    // Code-block data in caller storage, and rows pulled through the push interface.
    std::string store;
    // The store is separate from the output file, but the same two callbacks serve both, told
    // apart by the parameter.
    if (c[7] & 0x10)
        JP2_Compress_UseExternalCache(h, &Write, reinterpret_cast<uint64_t>(&store), &Read,
                                      reinterpret_cast<uint64_t>(&store));
    int64_t const result = c[7] & 0x20 ? JP2_Compress_Image_Push_Test(h) : JP2_Compress_Image(h);
    JP2_Compress_End(h);
    // Everything allocated for the compressor must be released by now. This comes before the
    // result is looked at, so failed compressions are held to it too.
    if (budget.live != 0)
        __builtin_trap();
    // Settings that do not go together may make compression fail, which is an accepted outcome
    // with nothing to decode.
    if (result != 0 || out.empty())
        return 0;

    // The output decodes again.
    JP2_Decompress_Handle d = nullptr;
    if (JP2_Decompress_Start(&d, jp2_fuzz::Allocate, budget_parameter, jp2_fuzz::Release, budget_parameter, Read,
                             reinterpret_cast<uint64_t>(&out)) != 0)
        return 0;
    // Reversible coding of every pass, without a palette or reduced guard bits, is exact.
    Check check{&source, !(c[4] & 0x80) && !(c[9] & 0x80) && !(palette && format != 0) && !(c[13] & 0x40)};
    JP2_Decompress_SetProp(d, JP2_Prop_Output_Parameter, reinterpret_cast<uint64_t>(&check));
    JP2_Decompress_SetProp(d, JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(&Output));
    // The return value is not examined; the verdict lies with Output, which traps on a run outside
    // the image or a differing sample.
    JP2_Decompress_Image(d);
    JP2_Decompress_End(d);
    return 0;
}
