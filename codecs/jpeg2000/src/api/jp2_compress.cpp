/*
 * Drives compression from the caller's side, from making a handle to releasing it.
 * JP2_Compress_Start builds a JP2_Comp_Handle; the property and box setters then fill its
 * parameters, image and file records, which the coding stages read. Pixels arrive either by
 * JP2_Compress_Image, which pulls rows through the input callback tile by tile, or by Begin,
 * Middle and Finish, where the caller pushes rows of a single tile. Both routes send each row
 * through JP2_Format_Comp into the wavelets and end a tile with _JP2_Tile_End. A handle is coded
 * once: a second start is refused, and JP2_Compress_End gives everything back.
 */
#include "jpeg2000/api/jp2_compress.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_band_buffer.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_data.h"
#include "jpeg2000/image/jp2_adt_external_cache.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_packet.h"
#include "jpeg2000/coding/jp2c_code_block.h"
#include "jpeg2000/coding/jp2c_codestream.h"
#include "jpeg2000/coding/jp2c_compress.h"
#include "jpeg2000/coding/jp2c_file_format.h"
#include "jpeg2000/coding/jp2c_format.h"
#include "jpeg2000/coding/jp2c_image.h"
#include "jpeg2000/core/jp2_icc.h"
#include "jpeg2000/coding/jp2c_progression.h"
#include "jpeg2000/coding/jp2c_quant.h"
#include "jpeg2000/coding/jp2c_rate.h"
#include "jpeg2000/coding/jp2c_rate_dist.h"
#include "jpeg2000/coding/jp2c_wavelet.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The magic is what tells a working handle from a null or foreign pointer; JP2_Compress_End zeroes
// it, and the failure path of JP2_Compress_Start sets it so that End accepts a half-built handle.
bool _JP2_Live(JP2_Comp_Handle const* h)
{
    return h && h->magic == JP2_Comp_Magic;
}

// Rounds up, so 5 over 2 gives 3; a zero divisor gives 0 instead of trapping. The sum a + b - 1
// has to fit in 64 bits.
uint64_t _JP2_Ceil(uint64_t a, uint64_t b)
{
    return b ? (a + b - 1) / b : 0;
}

} // namespace

// The caller's handle is nulled first and written only once every stage has succeeded, so after
// any error past the pointer test it holds null and there is nothing for the caller to release.
int64_t JP2_Compress_Start(JP2_Compress_Handle* pHandle, JP2_Alloc_Callback allocate, uint64_t allocate_parameter,
                           JP2_Free_Callback release, uint64_t release_parameter, uint64_t components)
{
    if (!pHandle)
        return JP2_Error_Invalid_Pointer;
    *pHandle = nullptr;
    // The count is narrowed to 16 bits and compared with the original, so 65537, which narrows to
    // 1, is refused and not taken as a single component.
    uint64_t const C = static_cast<uint16_t>(components);
    if (C == 0 || C > JP2_Max_Components || components != C)
        return JP2_Error_Invalid_Number_Of_Components;
    // Each callback falls back to the default on its own, and its parameter is zeroed with it
    // because the caller's value was meant for a callback that is not in use.
    if (!allocate) {
        allocate = JP2_Memory_Default_Malloc;
        allocate_parameter = 0;
    }
    if (!release) {
        release = JP2_Memory_Default_Free;
        release_parameter = 0;
    }
    JP2_Memory* memory = nullptr;
    if (JP2_Memory_New(&memory, allocate, allocate_parameter, release, release_parameter) != 0 || !memory)
        return JP2_Error_Failure_Malloc;
    // The handle and its first records share one block whose size depends on the component count.
    // It is allocated cleared, so JP2_Compress_End can test any pointer in it, even if set-up
    // stopped early.
    uint64_t size = 0;
    JP2_Memory_Comp_Get_Initial_Requirements(&size, C);
    auto* h = static_cast<JP2_Comp_Handle*>(JP2_Memory_Alloc_Cleared(memory, 1, size));
    if (!h) {
        JP2_Memory_Delete(&memory);
        return JP2_Error_Failure_Malloc;
    }
    h->memory = memory;
    int64_t result = JP2_Memory_Comp_Set_Initial_Memory(h, size, C);
    if (result == 0)
        result = JP2_Image_New(&h->image, memory, C);
    if (result == 0)
        result = JP2_Comp_File_New(&h->file, memory);
    // Defaults before the caller sets anything: file format 1, and sampling steps of 1 in both
    // directions, so every component has full resolution.
    if (result == 0) {
        h->image->file_format = 1;
        for (uint64_t c = 0; c < C; ++c)
            h->image->XRsiz[c] = h->image->YRsiz[c] = 1;
        *pHandle = h;
        return 0;
    }
    // JP2_Compress_End turns away a handle without the magic, and set-up may have stopped at any
    // stage, so it is set here to let the common clean-up run.
    h->magic = JP2_Comp_Magic;
    JP2_Compress_End(h);
    return result;
}

namespace {

// Takes the cache down before the two channels it was built on, the reverse of the order in
// JP2_Compress_UseExternalCache. Each pointer is tested, so it also clears up a set that was only
// partly built.
void _JP2_Release_External_Cache(JP2_Comp_Handle* h)
{
    if (h->external_cache)
        JP2_External_Cache_Delete(&h->external_cache, h->memory);
    if (h->cache_write)
        JP2_Write_Data_Delete(&h->cache_write, h->memory);
    if (h->cache_read)
        JP2_Read_Data_Delete(&h->cache_read, h->memory);
}

} // namespace

// Releases from the inside out: tiles and their contents, then the coding buffers and channels,
// then the image and the handle, and last the memory object, because all the earlier releases go
// through it.
int64_t JP2_Compress_End(JP2_Compress_Handle h)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    // Kept in a local because the memory object has to outlive the handle that points to it.
    JP2_Memory* memory = h->memory;
    JP2_Coding_Parameters* p = h->params;
    JP2_Image* im = h->image;
    // The image is null when JP2_Compress_Start failed before making it, and the tiles are null
    // when no encode was begun; both cases skip this part.
    if (im) {
        for (uint64_t t = 0; im->tiles && t < im->number_of_tiles; ++t)
            JP2_Comp_Image_Tile_Release(h, t);
        // Component arrays hang from the tile entries, so they go before the tile array that holds
        // the only pointers to them.
        if (im->tiles) {
            for (uint64_t t = 0; t < im->number_of_tiles; ++t)
                if (im->tiles[t].components)
                    JP2_Component_Array_Delete(&im->tiles[t].components, memory);
            JP2_Tile_Array_Delete(&im->tiles, memory, im);
        }
    }
    if (h->wavelets)
        JP2_Memory_Free(memory, &h->wavelets);
    JP2_CB_Work_Delete(&h->cb_work, h);
    _JP2_Release_External_Cache(h);
    if (h->writer)
        JP2_Write_Data_Delete(&h->writer, memory);
    if (h->tile_budgets)
        JP2_Memory_Free(memory, &h->tile_budgets);
    if (p) {
        // The record itself lies in the handle block.
        JP2_Format_Comp_Release_Tiles(h);
        if (p->row_block)
            JP2_Memory_Free(memory, &p->row_block);
        if (p->header_buffer)
            JP2_Memory_Free(memory, &p->header_buffer);
        h->params = nullptr;
    }
    if (h->mse)
        JP2_Memory_Free(memory, &h->mse);
    JP2_Comp_File_Delete(&h->file, memory);
    if (im)
        JP2_Image_Delete(&h->image, memory);
    // Cleared while the block is still held; after the next line h can no longer be read, and only
    // the local memory pointer is used.
    h->magic = 0;
    JP2_Memory_Free(memory, &h);
    JP2_Memory_Delete(&memory);
    return 0;
}

// Sets one numbered property. A tile or component of -1 means all of them; properties stored once
// for the whole image insist on component -1, while those kept per tile-component are written over
// the selected ranges.
int64_t JP2_Compress_SetProp(JP2_Compress_Handle h, uint64_t key, uint64_t value, int64_t tile, int16_t component)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    JP2_Coding_Parameters* p = h->params;
    JP2_Image* im = h->image;
    // Once the encode has finished, a call changes nothing and still reports success, before the
    // key or the value is looked at.
    if (p->finished)
        return 0;
    uint64_t const C = im->Csiz;
    if (component < -1 || (component >= 0 && static_cast<uint64_t>(component) >= C))
        return JP2_Error_Invalid_Component_Index;
    if (tile < -1 || (tile >= 0 && static_cast<uint64_t>(tile) >= im->number_of_tiles))
        return JP2_Error_Invalid_Tile_Index;
    if (key > 76)
        return JP2_Error_Invalid_Property_Key;
    // Both selections become half-open ranges: with three components, -1 gives 0 to 3 and
    // component 1 gives 1 to 2. The tile range covers the tiles that exist at the time of the
    // call.
    uint64_t const c0 = component < 0 ? 0 : static_cast<uint64_t>(component);
    uint64_t const c1 = component < 0 ? C : c0 + 1;
    uint64_t const t0 = tile < 0 ? 0 : static_cast<uint64_t>(tile);
    uint64_t const t1 = tile < 0 ? im->number_of_tiles : t0 + 1;
    bool const all_components = component == -1;
    // The tiles are laid over the reference grid, so the grid is worked out first, and a grid
    // error stops the tiles from being recomputed.
    auto grid = [&]() -> int64_t {
        int64_t r = JP2_Format_SetGrid(h);
        if (r != 0)
            return r;
        return JP2_Format_SetTiles(h);
    };
    // Applies a change to every selected tile-component; it cannot report a refusal, so values are
    // checked before it is called.
    auto each = [&](auto fn) {
        for (uint64_t t = t0; t < t1; ++t)
            for (uint64_t c = c0; c < c1; ++c)
                fn(p->comp[t][c]);
    };
    switch (key) {
    case 1:
    case 2:
        if (value == 0)
            return JP2_Error_Invalid_Property_Value;
        // The new size goes to all selected components before the grid is worked out once for the
        // whole set.
        for (uint64_t c = c0; c < c1; ++c)
            (key == 1 ? p->width : p->height)[c] = value;
        return grid();
    case 3:
        // The component count was fixed by JP2_Compress_Start and sized the handle's block, so
        // setting it only confirms the existing value.
        return value == C ? 0 : JP2_Error_Invalid_Property_Value;
    case 4:
        if (value > 28)
            return JP2_Error_Bits_Per_Sample_Too_High;
        for (uint64_t c = c0; c < c1; ++c)
            im->precision[c] = static_cast<int8_t>(value);
        return 0;
    case 5:
        if (value > 1)
            return JP2_Error_Invalid_Property_Value;
        for (uint64_t c = c0; c < c1; ++c)
            p->is_signed[c] = value;
        return 0;
    case 6:
    case 7:
    case 12:
    case 13:
    case 14:
    case 15: {
        // Tile sizes and offsets have no meaning until the image has an extent, so the width or
        // height must be set first: the horizontal keys 6, 12 and 14 look at Xsiz, the vertical
        // ones at Ysiz.
        if ((key == 6 || key == 12 || key == 14) ? im->Xsiz == 0 : im->Ysiz == 0)
            return JP2_Error_Cannot_Find_Suitable_Grid;
        if (!all_components)
            return JP2_Error_Single_Value_For_All_Components;
        if (key == 6)
            im->XTsiz = value;
        else if (key == 7)
            im->YTsiz = value;
        else if (key == 14)
            im->XTOsiz = value;
        else if (key == 15)
            im->YTOsiz = value;
        else if (key == 12) {
            // Xsiz is the far edge, not the width, so it moves along with the offset: edge 100 and
            // offset 10 with a new offset of 30 give edge 120, and the width stays 90. The old
            // offset must be read before it is overwritten in the next line.
            im->Xsiz = im->Xsiz + value - im->XOsiz;
            im->XOsiz = value;
            return grid();
        } else {
            im->Ysiz = im->Ysiz + value - im->YOsiz;
            im->YOsiz = value;
            return grid();
        }
        return JP2_Format_SetTiles(h);
    }
    // The number of tiles and the far edges follow from the other sizes, so they can be read
    // through JP2_Compress_GetProp but not set.
    case 8:
    case 10:
    case 11:
        return JP2_Error_Read_Only_Property;
    case 9:
        if (value > 2)
            return JP2_Error_Invalid_Property_Value;
        if (!all_components)
            return JP2_Error_Single_Value_For_All_Components;
        // The box setters depend on this value: 0 makes _JP2_Need_File refuse every box, and only
        // 2 lets the JPX ones through.
        im->file_format = value;
        return 0;
    case 16:
        p->high_precision = value != 0;
        return 0;
    case 20:
        // Colour spaces that need more data than a number are sent to their own setters;
        // JP2_Compress_SetICC stores 40 and JP2_Compress_SetLAB stores 60 together with that data.
        if (value == 40)
            return JP2_Error_Use_SetICC_Function;
        if (value == 60)
            return JP2_Error_Use_SetLAB_Function;
        if (value == 11 || value == 21 || value == 31 || value == 41 || value == 51 || value == 61)
            return JP2_Error_Use_SetPalette;
        if (value != 10 && value != 20 && value != 30 && value != 50)
            return JP2_Error_Invalid_Property_Value;
        if (!all_components)
            return JP2_Error_Single_Value_For_All_Components;
        // The value is held twice, in the coding parameters and in the handle, and
        // JP2_Compress_GetProp reads the handle's copy, so both must change together.
        p->colour.colour_space = value;
        h->colour_space = value;
        return 0;
    case 21:
        if (value > 1)
            return JP2_Error_Invalid_Property_Value;
        if (!all_components)
            return JP2_Error_Single_Value_For_All_Components;
        p->byte_order = value;
        return 0;
    case 40:
    case 41:
    case 42:
    case 43:
        if (!all_components)
            return JP2_Error_Single_Value_For_All_Components;
        // Callbacks travel through the same 64-bit value as numbers do, hence the casts;
        // JP2_Compress_GetProp turns them back the same way.
        if (key == 40)
            p->input = reinterpret_cast<JP2_Callback_Input>(value);
        else if (key == 41)
            p->input_parameter = value;
        else if (key == 42)
            p->write = reinterpret_cast<JP2_Callback_Write>(value);
        else
            p->write_parameter = value;
        return 0;
    case 60:
    case 61:
        if (value > (key == 60 ? 3u : 4u))
            return JP2_Error_Invalid_Property_Value;
        if (!all_components)
            return JP2_Error_Single_Value_For_All_Components;
        // These two are kept per tile, so a single tile can be chosen but a single component
        // cannot.
        for (uint64_t t = t0; t < t1; ++t)
            (key == 60 ? p->tile[t]->markers : p->tile[t]->progression) = static_cast<uint8_t>(value);
        return 0;
    case 62:
        // Counts of 0 or above 65535 are invalid, while 32 to 65535 are legal but not supported; 1
        // to 31 are stored.
        if (value == 0 || value > 65535)
            return JP2_Error_Invalid_Property_Value;
        if (value >= 32)
            return JP2_Error_Not_Yet_Supported;
        for (uint64_t t = t0; t < t1; ++t)
            p->tile[t]->layers = value;
        return 0;
    case 63:
        if (!all_components)
            return JP2_Error_Single_Value_For_All_Components;
        // Target size and quality exclude each other through rate_mode: 0 is lossless, 1 is
        // quality, 2 is a byte target. The later of the two calls decides, and a target of 0 goes
        // back to lossless.
        p->target_size = value;
        p->rate_mode = value == 0 ? 0 : 2;
        return 0;
    case 64:
        if (value == 0 || value > 100)
            return JP2_Error_Invalid_Property_Value;
        if (!all_components)
            return JP2_Error_Single_Value_For_All_Components;
        p->quality = value;
        p->rate_mode = 1;
        return 0;
    case 65:
    case 66:
        if (key == 65 ? !(value <= 5 || value == 8 || value == 9) : value > 1)
            return JP2_Error_Invalid_Property_Value;
        if (!all_components)
            return JP2_Error_Single_Value_For_All_Components;
        if (tile != -1)
            return JP2_Error_Single_Value_For_All_Tiles;
        (key == 65 ? p->visual : p->alternative) = value;
        return 0;
    case 67:
        p->tlm = value != 0;
        return 0;
    case 70:
        if (value > 7)
            return JP2_Error_Invalid_Property_Value;
        each([&](JP2_Comp_Comp_Params& cp) { cp.guard = static_cast<uint8_t>(value); });
        return 0;
    case 71:
        if (value > 1)
            return JP2_Error_Invalid_Property_Value;
        // Keeps the rule that quant is 0 exactly when filter is 1. Choosing filter 1 clears quant;
        // leaving it raises a quant of 0 to 2, while a quant of 1 or 2 set earlier stays.
        each([&](JP2_Comp_Comp_Params& cp) {
            cp.filter = value;
            if (value == 1)
                cp.quant = 0;
            else if (cp.quant == 0)
                cp.quant = 2;
        });
        return 0;
    case 72:
        // Up to 16 levels are stored; 17 to 32 are reported as unsupported and larger values as
        // invalid.
        if (value > 32)
            return JP2_Error_Invalid_Property_Value;
        if (value > 16)
            return JP2_Error_Not_Yet_Supported;
        each([&](JP2_Comp_Comp_Params& cp) { cp.levels = static_cast<uint8_t>(value); });
        return 0;
    case 73:
    case 74: {
        // Code-block sides are powers of two from 4 to 1024; a power of two has a single bit set,
        // so and-ing it with itself less one gives 0.
        if (value < 4 || value > 1024 || (value & (value - 1)) != 0)
            return JP2_Error_Invalid_Property_Value;
        // Only the exponent is stored: for 64 the loop stops at e = 6.
        uint8_t e = 0;
        while ((uint64_t(1) << e) < value)
            ++e;
        for (uint64_t t = t0; t < t1; ++t)
            for (uint64_t c = c0; c < c1; ++c) {
                JP2_Comp_Comp_Params& cp = p->comp[t][c];
                // The two exponents may add up to 12 at most, that is 4096 samples: 1024 by 4
                // gives 10 + 2 and passes, 1024 by 8 gives 13 and is refused. The test uses the
                // other side as it is now, so a caller who wants one long side may have to shorten
                // the other first.
                if (e + (key == 73 ? cp.ycb : cp.xcb) > 12)
                    return JP2_Error_Invalid_Property_Value;
                (key == 73 ? cp.xcb : cp.ycb) = e;
            }
        return 0;
    }
    case 75:
        // Six bits are accepted and bit 0 must be clear, which leaves the even values from 0 to
        // 62.
        if (value > 63 || (value & 1))
            return JP2_Error_Invalid_Property_Value;
        each([&](JP2_Comp_Comp_Params& cp) { cp.style = static_cast<uint8_t>(value); });
        return 0;
    case 76:
        if (value > 2)
            return JP2_Error_Invalid_Property_Value;
        // Every selected tile-component is tested before any is changed, so a mismatch leaves all
        // of them as they were. Filter 1 takes only quant 0, and any other filter only 1 or 2; key
        // 71 therefore has to be set before this one.
        for (uint64_t t = t0; t < t1; ++t)
            for (uint64_t c = c0; c < c1; ++c) {
                JP2_Comp_Comp_Params const& cp = p->comp[t][c];
                if ((value == 0) != (cp.filter == 1))
                    return JP2_Error_Invalid_Quantization_Filter_Pair;
            }
        each([&](JP2_Comp_Comp_Params& cp) { cp.quant = static_cast<uint8_t>(value); });
        return 0;
    // Known keys that belong to the decoder get their own error, so a caller can tell them from
    // numbers that mean nothing.
    case 23:
    case 24:
    case 25:
    case 50:
    case 51:
    case 52:
    case 53:
        return JP2_Error_Decompression_Only_Property;
    default:
        return JP2_Error_Invalid_Property_Key;
    }
}

// Reads in two stages: the first switch answers keys that need no index or only a component, the
// second those that need both a valid component and a valid tile. Unlike in JP2_Compress_SetProp,
// -1 is not an index here. The result is zeroed before the key is looked at, so errors after that
// leave 0.
int64_t JP2_Compress_GetProp(JP2_Compress_Handle h, uint64_t key, uint64_t* pValue, int64_t tile, int16_t component)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    if (!pValue)
        return JP2_Error_Invalid_Pointer;
    *pValue = 0;
    JP2_Coding_Parameters* p = h->params;
    JP2_Image* im = h->image;
    uint64_t const C = im->Csiz;
    bool const component_ok = component >= 0 && static_cast<uint64_t>(component) < C;
    bool const tile_ok = tile >= 0 && static_cast<uint64_t>(tile) < im->number_of_tiles;
    switch (key) {
    case 1:
    case 2:
    case 4:
    case 5:
        if (!component_ok)
            return JP2_Error_Invalid_Component_Index;
        if (key == 1)
            *pValue = p->width[component];
        else if (key == 2)
            *pValue = p->height[component];
        else if (key == 4)
            *pValue = static_cast<uint64_t>(im->precision[component] < 0 ? -im->precision[component] : im->precision[component]);
        else
            *pValue = p->is_signed[component];
        return 0;
    case 3: *pValue = C; return 0;
    case 6: *pValue = im->XTsiz; return 0;
    case 7: *pValue = im->YTsiz; return 0;
    case 8: *pValue = im->number_of_tiles; return 0;
    case 9: *pValue = im->file_format; return 0;
    case 10: *pValue = im->Xsiz; return 0;
    case 11: *pValue = im->Ysiz; return 0;
    case 12: *pValue = im->XOsiz; return 0;
    case 13: *pValue = im->YOsiz; return 0;
    case 14: *pValue = im->XTOsiz; return 0;
    case 15: *pValue = im->YTOsiz; return 0;
    case 16: *pValue = p->high_precision; return 0;
    case 20: *pValue = h->colour_space; return 0;
    case 21: *pValue = p->byte_order; return 0;
    case 40: *pValue = reinterpret_cast<uint64_t>(p->input); return 0;
    case 41: *pValue = p->input_parameter; return 0;
    case 42: *pValue = reinterpret_cast<uint64_t>(p->write); return 0;
    case 43: *pValue = p->write_parameter; return 0;
    case 63:
        // A byte target does not exist in quality mode, so that is an error; in lossless mode the
        // answer is 0, the value that selects it.
        if (p->rate_mode == 1)
            return JP2_Error_Quality_Compression_Mode;
        *pValue = p->rate_mode == 2 ? p->target_size : 0;
        return 0;
    case 67: *pValue = p->tlm; return 0;
    case 23:
    case 24:
    case 50:
    case 51:
    case 52:
    case 53:
        return JP2_Error_Decompression_Only_Property;
    default:
        break;
    }
    if (!component_ok)
        return JP2_Error_Invalid_Component_Index;
    if (!tile_ok)
        return JP2_Error_Invalid_Tile_Index;
    JP2_Comp_Comp_Params const& cp = p->comp[tile][component];
    switch (key) {
    case 60: *pValue = p->tile[tile]->markers; return 0;
    case 61: *pValue = p->tile[tile]->progression; return 0;
    case 62: *pValue = p->tile[tile]->layers; return 0;
    case 64:
        // The quality is reported only in the mode that uses it; the two other modes give distinct
        // errors, from which the caller can learn the mode.
        if (p->rate_mode == 2)
            return JP2_Error_Byte_Compression_Mode;
        if (p->rate_mode == 0)
            return JP2_Error_Lossless_Compression_Mode;
        *pValue = p->quality;
        return 0;
    case 65: *pValue = p->visual; return 0;
    case 70: *pValue = cp.guard; return 0;
    case 71: *pValue = cp.filter; return 0;
    case 72: *pValue = cp.levels; return 0;
    // Code-block sides are kept as exponents, so a stored 6 is returned as 64, the form in which
    // JP2_Compress_SetProp takes it.
    case 73: *pValue = uint64_t(1) << cp.xcb; return 0;
    case 74: *pValue = uint64_t(1) << cp.ycb; return 0;
    case 75: *pValue = cp.style; return 0;
    case 76: *pValue = cp.quant; return 0;
    default:
        return JP2_Error_Invalid_Property_Key;
    }
}

// Stores precinct sizes as exponents of two, so 15 means 32768 samples, for the selected tiles,
// components and levels; -1 selects all of each.
int64_t JP2_Compress_SetPrecinct(JP2_Compress_Handle h, uint64_t PPx, uint64_t PPy, int64_t tile, int16_t component,
                                 int64_t level)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    // An exponent of 0 is accepted at level 0 only. At higher resolutions a precinct is halved
    // between the sub-bands, which a side of one sample does not allow, so level -1, which
    // includes them, refuses 0 as well.
    if (PPx > 15 || PPy > 15 || (level != 0 && (PPx == 0 || PPy == 0)))
        return JP2_Error_Invalid_Precinct_Dimensions;
    if (level > 32 || level < -1)
        return JP2_Error_Invalid_Resolution_Level;
    uint64_t const C = h->image->Csiz;
    if (component < -1 || (component >= 0 && static_cast<uint64_t>(component) >= C))
        return JP2_Error_Invalid_Component_Index;
    if (tile < -1 || (tile >= 0 && static_cast<uint64_t>(tile) >= h->image->number_of_tiles))
        return JP2_Error_Invalid_Tile_Index;
    uint64_t const t0 = tile < 0 ? 0 : static_cast<uint64_t>(tile);
    uint64_t const t1 = tile < 0 ? h->image->number_of_tiles : t0 + 1;
    uint64_t const c0 = component < 0 ? 0 : static_cast<uint64_t>(component);
    uint64_t const c1 = component < 0 ? C : c0 + 1;
    uint64_t const l0 = level < 0 ? 0 : static_cast<uint64_t>(level);
    uint64_t const l1 = level < 0 ? JP2_Max_Levels + 1 : l0 + 1;
    for (uint64_t t = t0; t < t1; ++t)
        for (uint64_t c = c0; c < c1; ++c)
            for (uint64_t l = l0; l < l1; ++l) {
                h->params->comp[t][c].ppx[l] = static_cast<uint8_t>(PPx);
                h->params->comp[t][c].ppy[l] = static_cast<uint8_t>(PPy);
            }
    return 0;
}

// Records a region on a scale from 0 to 1000 in both directions. Values outside the scale are
// clipped and not refused; only a full list is an error.
int64_t JP2_Compress_SetROI(JP2_Compress_Handle h, uint64_t left, uint64_t top, uint64_t width, uint64_t height)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    if (h->roi_count >= JP2_Max_ROIs)
        return JP2_Error_Max_Number_Of_ROIs_Reached;
    // The corner is clipped first so that 1000 - left below cannot wrap around.
    left = left > 1000 ? 1000 : left;
    top = top > 1000 ? 1000 : top;
    // A width of 0 means up to the far edge, and so does one that would pass it: left 600 with
    // width 500 is cut to 400. Comparing with the room left avoids a sum that could overflow.
    if (width == 0 || width >= 1000 - left)
        width = 1000 - left;
    if (height == 0 || height >= 1000 - top)
        height = 1000 - top;
    h->rois[h->roi_count++] = {left, top, width, height, 0, 0, 0, 0};
    return 0;
}

int64_t JP2_Compress_SetROI_Enhance(JP2_Compress_Handle h, uint64_t level)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    h->roi_enhance = level > 10 ? 10 : level;
    return 0;
}

namespace {

// Pulls every row of tile t through the input callback, component by component per row.
int64_t _JP2_Tile_Pull_Rows(JP2_Comp_Handle* h, uint64_t t)
{
    JP2_Coding_Parameters* p = h->params;
    JP2_Image* im = h->image;
    JP2_Tile const& tile = im->tiles[t];
    int64_t result = 0;
    // Walks the tile in reference grid rows, so the components of one grid row are requested
    // together. The first error, from the callback or the formatter, ends both loops and is
    // returned unchanged.
    for (uint64_t y = tile.ty0; result == 0 && y < tile.ty1; ++y)
        for (uint64_t c = 0; result == 0 && c < im->Csiz; ++c) {
            uint64_t const dy = im->YRsiz[c], dx = im->XRsiz[c];
            // A component sampled every dy grid rows has data only on multiples of dy; with a step
            // of 2, odd rows are skipped.
            if (y % dy != 0)
                continue;
            // Turns grid columns into the component's own, counted from the image's left edge:
            // with tile columns 100 to 200, image offset 10 and step 2, first is 50 - 5 = 45 and
            // count is 100 - 50 = 50.
            uint64_t const first = _JP2_Ceil(tile.tx0, dx) - _JP2_Ceil(im->XOsiz, dx);
            uint64_t const count = _JP2_Ceil(tile.tx1, dx) - _JP2_Ceil(tile.tx0, dx);
            // Rows are counted from the component's first one: with offset 3 and step 2 the first
            // sampled grid row is 4, and 4 / 2 - 2 gives row 0.
            uint64_t const row = y / dy - _JP2_Ceil(im->YOsiz, dy);
            // The callback fills the shared input_row buffer, which holds one row at a time, so
            // the row is formatted before the next is requested.
            result = p->input(p->input_row, static_cast<uint16_t>(c), row, first, count, p->input_parameter);
            if (result == 0)
                result = JP2_Format_Comp(h, t, c, row, h->wavelets);
        }
    return result;
}

// The code-blocks were coded as their rows completed; the packets follow.
int64_t _JP2_Tile_End(JP2_Comp_Handle* h, uint64_t t)
{
    // A component's decomposition runs when its last row arrives, so an incomplete one has no
    // coefficients to finish the tile with.
    for (uint64_t c = 0; c < h->image->Csiz; ++c)
        if (!JP2_Wavelet_Comp_Complete(h->wavelets[c]))
            return JP2_Error_Fatal;
    return JP2_Comp_Image_Tile_Finish(h, t);
}

// Stands in for the input callback under the push interface, where rows come from the caller.
int64_t _JP2_Push_Placeholder(unsigned char*, uint16_t, uint64_t, uint64_t, uint64_t, uint64_t)
{
    // Calling it is an error in itself. Its address also serves as a mark by which
    // JP2_Compress_Image_Push_Test tells it from a callback set by the caller.
    return JP2_Error_Input_Callback_Undefined;
}

} // namespace

// Codes the whole image in one call, pulling rows through the input callback. Each tile is
// initialised, filled and ended before the next begins, and the first error skips the remaining
// tiles and the final step.
int64_t JP2_Compress_Image(JP2_Compress_Handle h)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    JP2_Coding_Parameters* p = h->params;
    JP2_Image* im = h->image;
    // Existing tiles mean that an encode was already begun on this handle, and finished that it
    // was completed; neither can be started over.
    if (p->finished || im->tiles)
        return JP2_Error_Fatal;
    int64_t result = JP2_Comp_Image_Initialise(h);
    for (uint64_t t = 0; result == 0 && t < im->number_of_tiles; ++t) {
        result = JP2_Comp_Image_Tile_Initialise(h, t);
        if (result == 0)
            result = _JP2_Tile_Pull_Rows(h, t);
        if (result == 0)
            result = _JP2_Tile_End(h, t);
    }
    return result != 0 ? result : JP2_Comp_Image_Finish(h);
}

// Opens the push interface. On success the caller passes rows to JP2_Compress_Image_Middle and
// then calls JP2_Compress_Image_Finish; both refuse to work unless this call has set the pushing
// flag.
int64_t JP2_Compress_Image_Begin(JP2_Compress_Handle h)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    JP2_Coding_Parameters* p = h->params;
    JP2_Image* im = h->image;
    if (p->finished || im->tiles)
        return JP2_Error_Fatal;
    if (!p->input)
        p->input = &_JP2_Push_Placeholder;
    int64_t result = JP2_Comp_Image_Initialise(h);
    // Pushed rows all go to tile 0, so an image divided into several tiles cannot be coded this
    // way.
    if (result == 0 && im->number_of_tiles != 1)
        result = JP2_Error_Fatal;
    if (result == 0)
        result = JP2_Comp_Image_Tile_Initialise(h, 0);
    h->pushing = result == 0;
    return result;
}

int64_t JP2_Compress_Image_Middle(JP2_Compress_Handle h, unsigned char const* row_data, uint16_t component,
                                  uint64_t row)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    if (!h->pushing || !row_data)
        return JP2_Error_Fatal;
    if (component >= h->image->Csiz)
        return JP2_Error_Invalid_Component_Index;
    // The caller's row stands in for the input row buffer while it is formatted.
    JP2_Coding_Parameters* p = h->params;
    // The handle's own buffer pointer is put back whatever the formatter returns, so the caller's
    // row does not stay in the parameters after the call.
    unsigned char* const own = p->input_row;
    p->input_row = const_cast<unsigned char*>(row_data);
    int64_t const result = JP2_Format_Comp(h, 0, component, row, h->wavelets);
    p->input_row = own;
    return result;
}

int64_t JP2_Compress_Image_Finish(JP2_Compress_Handle h)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    if (!h->pushing)
        return JP2_Error_Fatal;
    // Cleared before anything can fail, so after this call, successful or not, no more rows are
    // taken and a second finish is refused.
    h->pushing = 0;
    // A tile missing rows would be coded from samples never transformed: refuse it.
    for (uint64_t c = 0; c < h->image->Csiz; ++c)
        if (!JP2_Wavelet_Comp_Complete(h->wavelets[c]))
            return JP2_Error_Fatal;
    int64_t const result = _JP2_Tile_End(h, 0);
    return result != 0 ? result : JP2_Comp_Image_Finish(h);
}

// Runs the push route with rows pulled from the input callback, which exercises Begin and Finish
// without a caller that pushes. It needs a real callback: an earlier Begin may have left the
// placeholder in its place.
int64_t JP2_Compress_Image_Push_Test(JP2_Compress_Handle h)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    if (!h->params->input || h->params->input == &_JP2_Push_Placeholder)
        return JP2_Error_Input_Callback_Undefined;
    int64_t result = JP2_Compress_Image_Begin(h);
    if (result == 0)
        result = _JP2_Tile_Pull_Rows(h, 0);
    if (result == 0)
        return JP2_Compress_Image_Finish(h);
    // JP2_Compress_Image_Finish clears the flag itself; this covers the path on which it is not
    // reached.
    h->pushing = 0;
    return result;
}

// Gives the handle an external store reached through the caller's two callbacks. Both are
// required, and a later call replaces the store set up by an earlier one.
int64_t JP2_Compress_UseExternalCache(JP2_Compress_Handle h, JP2_Callback_Write write, uint64_t write_parameter,
                                      JP2_Callback_Read read, uint64_t read_parameter)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    if (!write)
        return JP2_Error_Write_Callback_Undefined;
    if (!read)
        return JP2_Error_Read_Callback_Undefined;
    // A tile being coded keeps the store it started with.
    if (h->block_cache)
        return JP2_Error_Fatal;
    _JP2_Release_External_Cache(h);
    int64_t result = JP2_Read_Data_New(&h->cache_read, h->memory, read, read_parameter);
    if (result == 0)
        result = JP2_Write_Data_New(&h->cache_write, h->memory, write, write_parameter);
    if (result == 0)
        result = JP2_External_Cache_New(&h->external_cache, h->memory, h->cache_read, h->cache_write, 0);
    // The cache depends on both channels, so if any of the three cannot be made, those already
    // built are released too.
    if (result != 0)
        _JP2_Release_External_Cache(h);
    return result;
}

namespace {

// The resolution value N over the unit's denominator D and exponent E, reduced to 16 bits.
void _JP2_Reduce_Resolution(uint64_t value, uint64_t unit, uint16_t* pN, uint16_t* pD, int8_t* pE)
{
    // Only the low 32 bits of the value count. The result means N / D × 10^E per metre: for
    // inches, 300 becomes 300 / 254 × 10^4, about 11811 per metre; for centimetres E starts at 2,
    // and for metres at 0.
    uint64_t N = value & 0xFFFFFFFFu;
    uint64_t D = unit == 0 ? 254 : 1;
    int64_t E = unit == 0 ? 4 : (unit == 1 ? 2 : 0);
    // Runs until N fits in 16 bits, trying exact steps before lossy ones. Every pass makes N
    // smaller, so it ends, and D never falls below 1. For 100000 per inch, one pass gives N =
    // 10000 and E = 5, with no loss.
    while (N > 0xFFFF) {
        if (N % 10 == 0) {
            N /= 10;
            ++E;
            continue;
        }
        if (D >= 2 && D % 2 == 0 && N % 2 == 0) {
            N /= 2;
            D /= 2;
            continue;
        }
        bool divided = false;
        // A factor common to both can be taken out without changing the quotient.
        for (uint64_t k = 9; k >= 2 && !divided; --k)
            if (N % k == 0 && D % k == 0 && D >= k) {
                N /= k;
                D /= k;
                divided = true;
            }
        if (divided)
            continue;
        // Nothing divides exactly any more, so precision is given up: 70001 / 254 becomes 35000 /
        // 127, and with D at 1, 70001 becomes 7000 with E one higher, which drops the last digit.
        if (D >= 2) {
            N /= 2;
            D /= 2;
        } else {
            N /= 10;
            ++E;
        }
    }
    *pN = static_cast<uint16_t>(N);
    *pD = static_cast<uint16_t>(D);
    *pE = static_cast<int8_t>(E);
}

// Collects the bytes of a box in the big-endian order the file format uses. Lengths are written
// ahead of the contents and are not checked against them, so each caller must work out the exact
// total beforehand.
struct _JP2_Box {
    std::vector<unsigned char> b;
    void U32(uint64_t v)
    {
        for (int i = 3; i >= 0; --i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void U16(uint64_t v)
    {
        b.push_back(static_cast<unsigned char>(v >> 8));
        b.push_back(static_cast<unsigned char>(v));
    }
    // Takes exactly four characters, which is why shorter types are passed with a trailing space,
    // as in "xml ".
    void Type(char const* t)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(t[i]));
    }
    void Bytes(unsigned char const* p, uint64_t n)
    {
        if (n)
            b.insert(b.end(), p, p + n);
    }
};

// The common entry test of the box setters: it checks the handle too, so they need no test of
// their own. With jpx set only format 2 passes, otherwise 1 or 2.
int64_t _JP2_Need_File(JP2_Comp_Handle* h, bool jpx)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    if (jpx && h->image->file_format != 2)
        return JP2_Error_JPX_File_Format_Required;
    if (h->image->file_format == 0)
        return JP2_Error_File_Format_Required;
    return 0;
}

// Writes a box with an optional fixed prefix before the data. The length covers the 8-byte header
// as well: a 16-byte prefix with 100 bytes of data gives 124.
int64_t _JP2_Simple_Box(JP2_Comp_Handle* h, char const* type, unsigned char const* prefix, uint64_t prefix_length,
                        unsigned char const* data, uint64_t length)
{
    _JP2_Box box;
    box.U32(8 + prefix_length + length);
    box.Type(type);
    box.Bytes(prefix, prefix_length);
    box.Bytes(data, length);
    return JP2_File_Add_Box(h, box.b.data(), box.b.size());
}

} // namespace

int64_t JP2_Compress_SetResolution(JP2_Compress_Handle h, uint64_t vertical, uint64_t horizontal,
                                   JP2_Resolution_Info const* pRecord, uint64_t unit, uint64_t kind)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    JP2_Resolution_Info r{};
    // A ready record is taken as it stands, and the two values and the unit are then ignored;
    // otherwise both values must be nonzero and are reduced to the record's 16-bit fields.
    if (pRecord) {
        r = *pRecord;
    } else {
        if (vertical == 0 || horizontal == 0)
            return JP2_Error_Invalid_Resolution;
        if (unit > 2)
            return JP2_Error_Invalid_Resolution_Unit;
        _JP2_Reduce_Resolution(vertical, unit, &r.VR_N, &r.VR_D, &r.VR_E);
        _JP2_Reduce_Resolution(horizontal, unit, &r.HR_N, &r.HR_D, &r.HR_E);
    }
    // Kind 0 is the capture resolution and 1 the display resolution; nothing is stored until the
    // kind has been accepted.
    if (kind > 1)
        return JP2_Error_Invalid_Resolution_Type;
    (kind == 0 ? h->file->capture : h->file->display) = r;
    return 0;
}

int64_t JP2_Compress_SetFeature(JP2_Compress_Handle h, uint16_t feature)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    if (h->image->file_format != 2)
        return JP2_Error_JPX_File_Format_Required;
    if (h->file->feature_count < 1024)
        h->file->features[h->file->feature_count++] = feature;
    return 0;
}

// Tests a profile without needing a handle. Each output pointer may be null, and since the locals
// start at 0 the outputs are defined even when the check fails.
int64_t JP2_General_CheckICC(unsigned char const* profile, uint64_t length, uint64_t* pUsable, uint64_t* pRestricted,
                             uint64_t* pChannels)
{
    JP2_ICC_Header header;
    uint64_t restricted = 0, channels = 0;
    int64_t const result = JP2_ICC_Check(&header, profile, length, &restricted, &channels);
    if (pRestricted)
        *pRestricted = restricted;
    if (pChannels)
        *pChannels = channels;
    // The header is looked at only after a successful check. A profile is usable if it is
    // restricted or has one of the three colour spaces for which JP2_Compress_SetICC knows an
    // alternative.
    if (pUsable)
        *pUsable = result == 0 && (restricted || header.colour_space == 0x47524159 || header.colour_space == 0x52474220 ||
                                   header.colour_space == 0x59436272);
    return result;
}

int64_t JP2_Compress_SetICC(JP2_Compress_Handle h, unsigned char const* profile, uint64_t length)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    JP2_ICC_Header header;
    uint64_t restricted = 0, channels = 0;
    int64_t result = JP2_ICC_Check(&header, profile, length, &restricted, &channels);
    if (result != 0)
        return result;
    JP2_Comp_File* f = h->file;
    // A restricted profile fits any file format with boxes and needs no alternative. Any other
    // requires JPX, and the alternative, 10, 20 or 30, names the plain colour space closest to it,
    // with 0 for none.
    if (restricted) {
        if (h->image->file_format == 0)
            return JP2_Error_File_Format_Required;
        f->alternative = 0;
    } else {
        if (h->image->file_format != 2)
            return JP2_Error_JPX_File_Format_Required;
        f->alternative = header.colour_space == 0x52474220 ? 20 : header.colour_space == 0x59436272 ? 30
                         : header.colour_space == 0x47524159                                         ? 10
                                                                                                     : 0;
    }
    // The new copy is obtained before the old one is released, so when memory runs out the earlier
    // profile and its length are still in place.
    auto* copy = static_cast<unsigned char*>(JP2_Memory_Alloc(h->memory, static_cast<int64_t>(length)));
    if (!copy)
        return JP2_Error_Failure_Malloc;
    std::memcpy(copy, profile, length);
    if (f->profile)
        JP2_Memory_Free(h->memory, &f->profile);
    f->profile = copy;
    f->profile_length = length;
    f->restricted = restricted;
    f->channels = channels;
    // 40 marks a colour space given by a profile; JP2_Compress_SetProp refuses this number, so it
    // is set only here, together with the profile.
    h->colour_space = 40;
    h->params->colour.colour_space = 40;
    // The coding parameters get 10 where the file record says that there is no alternative.
    h->params->colour.alternative = f->alternative ? f->alternative : 10;
    return 0;
}

int64_t JP2_Compress_SetLAB(JP2_Compress_Handle h, JP2_Lab_Parameters const* pParameters)
{
    int64_t const result = _JP2_Need_File(h, true);
    if (result != 0)
        return result;
    // Without parameters the default flag is raised, and whatever lab holds from an earlier call
    // no longer counts.
    if (pParameters) {
        h->file->lab = *pParameters;
        h->file->default_lab = 0;
    } else {
        h->file->default_lab = 1;
    }
    h->params->colour.default_lab = h->file->default_lab;
    h->colour_space = 60;
    h->params->colour.colour_space = 60;
    return 0;
}

// Replaces the whole list; a count of 0 or a null pointer just removes it. The count is zeroed
// first and set again only after the copy, so a failed allocation leaves an empty list.
int64_t JP2_Compress_SetChannelDefs(JP2_Compress_Handle h, JP2_Channel_Def const* entries, uint64_t count)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    JP2_Comp_File* f = h->file;
    if (f->channel_defs)
        JP2_Memory_Free(h->memory, &f->channel_defs);
    f->channel_def_count = 0;
    if (count == 0 || !entries)
        return 0;
    f->channel_defs = static_cast<JP2_Channel_Def*>(JP2_Memory_Alloc_Cleared(h->memory, count, sizeof(JP2_Channel_Def)));
    if (!f->channel_defs)
        return JP2_Error_Failure_Malloc;
    std::memcpy(f->channel_defs, entries, count * sizeof(JP2_Channel_Def));
    f->channel_def_count = count;
    return 0;
}

// Keeps a deep copy of the caller's palette; a null palette removes the current one.
int64_t JP2_Compress_SetPalette(JP2_Compress_Handle h, JP2_Palette const* pPalette)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    JP2_Comp_File* f = h->file;
    if (f->palette)
        JP2_Memory_Free(h->memory, &f->palette);
    if (!pPalette)
        return 0;
    uint64_t const NE = pPalette->entries, NPC = pPalette->columns;
    if (NE == 0 || NE > 1024 || NPC == 0 || NPC > 255)
        return JP2_Error_Invalid_Property_Value;
    // Everything lies in one block, so a single release frees it: the record, the column pointers,
    // the values, then one depth and one sign byte per column. With 256 entries and 3 columns the
    // values take 6144 bytes and the byte arrays 6.
    uint64_t const size = sizeof(JP2_Palette) + 2 * NPC + 8 + NPC * sizeof(int64_t*) + NPC * NE * sizeof(int64_t);
    auto* block = static_cast<unsigned char*>(JP2_Memory_Alloc(h->memory, static_cast<int64_t>(size)));
    if (!block)
        return JP2_Error_Failure_Malloc;
    auto* p = reinterpret_cast<JP2_Palette*>(block);
    unsigned char* cursor = block + sizeof(JP2_Palette);
    p->entries = NE;
    p->columns = NPC;
    // Pointers and 64-bit values come straight after the record and the byte arrays last, so the
    // wider types stay aligned.
    p->values = reinterpret_cast<int64_t**>(cursor);
    cursor += NPC * sizeof(int64_t*);
    for (uint64_t k = 0; k < NPC; ++k) {
        p->values[k] = reinterpret_cast<int64_t*>(cursor);
        std::memcpy(p->values[k], pPalette->values[k], NE * sizeof(int64_t));
        cursor += NE * sizeof(int64_t);
    }
    p->depth = cursor;
    std::memcpy(p->depth, pPalette->depth, NPC);
    p->is_signed = cursor + NPC;
    std::memcpy(p->is_signed, pPalette->is_signed, NPC);
    // Depths must lie between 1 and 32. The copy joins the file record only after this test, so a
    // refused one is released here by the start of its block.
    for (uint64_t k = 0; k < NPC; ++k)
        if (p->depth[k] == 0 || p->depth[k] > 32) {
            JP2_Memory_Free(h->memory, &block);
            return JP2_Error_Invalid_Property_Value;
        }
    f->palette = p;
    return 0;
}

int64_t JP2_Compress_SetXML_Data(JP2_Compress_Handle h, unsigned char const* data, uint64_t length)
{
    int64_t const result = _JP2_Need_File(h, false);
    return result != 0 ? result : _JP2_Simple_Box(h, "xml ", nullptr, 0, data, length);
}

namespace {

// An association of a label box with an XML box, as one labelled XML item is written.
int64_t _JP2_Labeled_XML_Box(JP2_Labeled_XML const& item, _JP2_Box& box)
{
    // The length goes to the label check by address, so the sizes below must use this variable and
    // not the item's own field.
    uint64_t label_length = item.label_length;
    int64_t const result = _JP2_File_Check_Label(item.label, &label_length);
    if (result != 0)
        return result;
    // Box lengths are 32-bit. The 64 leaves room for the headers around the contents, and
    // subtracting from the limit keeps a huge xml_length from overflowing a sum.
    if (item.xml_length > UINT32_MAX - 64 - label_length)
        return JP2_Error_Maximum_Box_Size_Exceeded;
    // The 24 is three 8-byte headers, for the association, the label and the XML: a 5-byte label
    // with 100 bytes of XML gives 8 + 13 + 108 = 129.
    box.U32(24 + label_length + item.xml_length);
    box.Type("asoc");
    box.U32(8 + label_length);
    box.Type("lbl ");
    box.Bytes(item.label, label_length);
    box.U32(8 + item.xml_length);
    box.Type("xml ");
    box.Bytes(item.xml, item.xml_length);
    return 0;
}

} // namespace

int64_t JP2_Compress_SetLabeledXML_Data(JP2_Compress_Handle h, JP2_Labeled_XML const* pItem)
{
    int64_t result = _JP2_Need_File(h, true);
    if (result != 0)
        return result;
    _JP2_Box box;
    if ((result = _JP2_Labeled_XML_Box(*pItem, box)) != 0)
        return result;
    return JP2_File_Add_Box(h, box.b.data(), box.b.size());
}

// Puts one label over a series of labelled XML items. The items are built in a buffer of their own
// because the outer length precedes them, and nothing is added to the file unless all of them
// pass.
int64_t JP2_Compress_SetLabeledXMLCollection_Data(JP2_Compress_Handle h, unsigned char const* label,
                                                  uint64_t label_length, JP2_Labeled_XML const* items, uint64_t count)
{
    int64_t result = _JP2_Need_File(h, true);
    if (result != 0)
        return result;
    if (count != 0 && !items)
        return JP2_Error_Fatal;
    if ((result = _JP2_File_Check_Label(label, &label_length)) != 0)
        return result;
    _JP2_Box inner;
    for (uint64_t i = 0; i < count; ++i)
        if ((result = _JP2_Labeled_XML_Box(items[i], inner)) != 0)
            return result;
    if (inner.b.size() > UINT32_MAX - 64 - label_length)
        return JP2_Error_Maximum_Box_Size_Exceeded;
    _JP2_Box box;
    // The 16 is the outer header and the label's header; a 4-byte label with two items of 129
    // bytes gives 16 + 4 + 258 = 278.
    box.U32(16 + label_length + inner.b.size());
    box.Type("asoc");
    box.U32(8 + label_length);
    box.Type("lbl ");
    box.Bytes(label, label_length);
    box.Bytes(inner.b.data(), inner.b.size());
    return JP2_File_Add_Box(h, box.b.data(), box.b.size());
}

int64_t JP2_Compress_SetIP_Data(JP2_Compress_Handle h, unsigned char const* data, uint64_t length)
{
    int64_t result = _JP2_Need_File(h, false);
    if (result != 0)
        return result;
    JP2_Comp_File* f = h->file;
    f->ipr = 1;
    // After the image is finished the header that carries this flag is already in the output, so
    // its byte is overwritten at the recorded position, once. If the write fails, ipr_patched
    // stays clear and no box is added, so a later call tries again.
    if (h->finished && !f->ipr_patched) {
        unsigned char const one = 1;
        if ((result = JP2_Write_Comp_Array(h->writer, &one, f->ipr_position, 1)) != 0)
            return result;
        f->ipr_patched = 1;
    }
    return _JP2_Simple_Box(h, "jp2i", nullptr, 0, data, length);
}

int64_t JP2_Compress_SetUUID_Data(JP2_Compress_Handle h, unsigned char const* uuid, unsigned char const* data,
                                  uint64_t length)
{
    int64_t const result = _JP2_Need_File(h, false);
    // The identifier goes in as the prefix, so uuid must point to 16 bytes.
    return result != 0 ? result : _JP2_Simple_Box(h, "uuid", uuid, 16, data, length);
}

int64_t JP2_Compress_SetUUID_Info(JP2_Compress_Handle h, unsigned char const* uuids, uint16_t count,
                                  unsigned char const* url, uint64_t url_length)
{
    int64_t const result = _JP2_Need_File(h, false);
    if (result != 0)
        return result;
    // A terminating zero included in the caller's length is not counted, since one is always
    // appended below; the address therefore ends in one zero either way.
    uint64_t L = url_length;
    if (L > 0 && url[L - 1] == 0)
        --L;
    _JP2_Box box;
    // The total is the outer header of 8, the list of 10 + 16 per identifier (header and 16-bit
    // count), and the address box of 13 + L (header, four zero bytes and the terminator). Two
    // identifiers and a 20-character address give 8 + 42 + 33 = 83.
    box.U32(8 + 10 + 16 * uint64_t(count) + 13 + L);
    box.Type("uinf");
    box.U32(10 + 16 * uint64_t(count));
    box.Type("ulst");
    box.U16(count);
    box.Bytes(uuids, 16 * uint64_t(count));
    box.U32(13 + L);
    box.Type("url ");
    box.U32(0);
    box.Bytes(url, L);
    box.b.push_back(0);
    return JP2_File_Add_Box(h, box.b.data(), box.b.size());
}

// An ordinary UUID box with a fixed identifier; the handle and the file format are tested by
// JP2_Compress_SetUUID_Data.
int64_t JP2_Compress_SetIPTC_Data(JP2_Compress_Handle h, unsigned char const* data, uint64_t length)
{
    static unsigned char const kIptc[16] = {0x33, 0xC7, 0xA4, 0xD2, 0xB8, 0x1D, 0x47, 0x23,
                                            0xA0, 0xBA, 0xF1, 0xA3, 0xE0, 0x97, 0xAD, 0x38};
    return JP2_Compress_SetUUID_Data(h, kIptc, data, length);
}
