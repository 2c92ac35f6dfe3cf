/*
 * Drives the coding of an image from the parameter checks to the final marker. Initialisation
 * settles the parameters, builds the tile structures, writes the boxes and main header, and then
 * splits the target size among the tiles. A tile is then set up with its cache and wavelet
 * objects, and finished by building its packet headers, writing it in progression order and
 * releasing it. The handle holds a single set of caches, wavelet slots and rate list, so one tile
 * must be released before the next is set up. Finishing the image fills in the lengths that were
 * unknown earlier.
 */
#include "jpeg2000/coding/jp2c_image.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_band_buffer.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_data.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_icc.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/core/jp2_packet.h"
#include "jpeg2000/coding/jp2c_code_block.h"
#include "jpeg2000/coding/jp2c_codestream.h"
#include "jpeg2000/coding/jp2c_compress.h"
#include "jpeg2000/coding/jp2c_file_format.h"
#include "jpeg2000/coding/jp2c_format.h"
#include "jpeg2000/coding/jp2c_progression.h"
#include "jpeg2000/coding/jp2c_quant.h"
#include "jpeg2000/coding/jp2c_rate.h"
#include "jpeg2000/coding/jp2c_wavelet.h"

#include <cmath>
#include <cstring>

namespace {

// v & (v - 1) clears the lowest set bit: 8 gives 0, while 12 leaves 8. Zero would pass that test,
// so it is excluded separately.
bool _JP2_Image_Power_Of_Two(uint64_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

} // namespace

// Besides checking, this settles values that later steps read: the sign of the precisions, tile
// sizes given as 0, and the colour transform flag. It therefore has to run before the row buffers
// are sized. It stops at the first failure and leaves earlier adjustments in place.
int64_t JP2_Comp_Check_Parameters(JP2_Comp_Handle* h)
{
    JP2_Coding_Parameters* p = h->params;
    JP2_Image* im = h->image;
    uint64_t const C = im->Csiz;
    uint64_t const T = im->number_of_tiles;
    // Mode 1 excludes regions of interest and needs quant 2 in every tile-component. The test
    // comes before the palette branch resets the mode, so palette images in mode 1 have to pass it
    // as well.
    if (p->rate_mode == 1) {
        if (h->roi_count != 0)
            return JP2_Error_Not_Yet_Supported;
        for (uint64_t t = 0; t < T; ++t)
            for (uint64_t c = 0; c < C; ++c)
                if (p->comp[t][c].quant != 2)
                    return JP2_Error_Not_Yet_Supported;
    }
    bool const palette = h->file->palette != nullptr;
    // With a palette the samples are indices, and even a small coding error would pick another
    // colour. All tile-components are therefore put on the reversible filter with no wavelet
    // levels.
    if (palette) {
        for (uint64_t t = 0; t < T; ++t)
            for (uint64_t c = 0; c < C; ++c) {
                p->comp[t][c].filter = 1;
                p->comp[t][c].levels = 0;
                p->comp[t][c].quant = 0;
            }
        p->rate_mode = 0;
    }
    // A negative precision marks signed samples, so 8 becomes -8. Testing for a positive value
    // keeps a second call from turning it back.
    for (uint64_t c = 0; c < C; ++c)
        if (p->is_signed[c] && im->precision[c] > 0)
            im->precision[c] = static_cast<int8_t>(-im->precision[c]);
    // A single 1-bit component is enough to reduce the whole tile to one layer.
    for (uint64_t t = 0; t < T; ++t)
        if (p->tile[t]->layers > 1)
            for (uint64_t c = 0; c < C; ++c)
                if (im->precision[c] == 1 || im->precision[c] == -1)
                    p->tile[t]->layers = 1;
    int64_t const defs = JP2_File_Check_Channel_Defs(h);
    if (defs != 0)
        return defs;
    if (!p->input)
        return JP2_Error_Input_Callback_Undefined;
    if (!p->write)
        return JP2_Error_Write_Callback_Undefined;
    // Zero is also what JP2_Format_SetGrid leaves after a failed search.
    if (im->Xsiz == 0 || im->Ysiz == 0)
        return JP2_Error_Cannot_Find_Suitable_Grid;
    // A tile size of 0 means one tile over the whole grid. It is replaced here because the
    // arrangement test below and the row buffer sizes need the real value.
    if (im->XTsiz == 0)
        im->XTsiz = im->Xsiz;
    if (im->YTsiz == 0)
        im->YTsiz = im->Ysiz;
    for (uint64_t c = 0; c < C; ++c) {
        if (p->width[c] == 0)
            return JP2_Error_Invalid_Width;
        if (p->height[c] == 0)
            return JP2_Error_Invalid_Height;
        if (im->precision[c] == 0)
            return JP2_Error_Invalid_Bits_Per_Sample;
    }
    // The image origin must lie inside the first tile, or that tile would hold no samples. With
    // XTOsiz = 0 and XTsiz = 64, an XOsiz of 63 passes and 64 is rejected.
    if (im->XOsiz < im->XTOsiz || im->YOsiz < im->YTOsiz || im->XOsiz >= im->XTOsiz + im->XTsiz ||
        im->YOsiz >= im->YTOsiz + im->YTsiz)
        return JP2_Error_Invalid_Tile_Arrangement;
    // Progressions 2 and 3 are RPCL and PCRL, as the switch in JP2_Comp_Image_Tile_Finish shows.
    // For them every subsampling factor has to be a power of two.
    for (uint64_t t = 0; t < T; ++t)
        if (p->tile[t]->progression == 2 || p->tile[t]->progression == 3)
            for (uint64_t c = 0; c < C; ++c)
                if (!_JP2_Image_Power_Of_Two(im->XRsiz[c]) || !_JP2_Image_Power_Of_Two(im->YRsiz[c]))
                    return JP2_Error_Invalid_Sample_Rate;
    uint64_t const cs = p->colour.colour_space;
    p->colour.mct = 0;
    // The colour transform combines three samples at the same position, so the first three
    // components need equal subsampling and equal signed precision.
    auto agree = [&]() {
        for (uint64_t c = 1; c < 3; ++c)
            if (im->XRsiz[c] != im->XRsiz[0] || im->YRsiz[c] != im->YRsiz[0] || im->precision[c] != im->precision[0])
                return false;
        return true;
    };
    if (cs > 60)
        return JP2_Error_Invalid_Colorspace;
    if (cs == 0 || cs == 1)
        return JP2_Error_Not_Yet_Supported;
    if (cs == 10) {
        p->colour.mct = 0;
    } else if (cs == 20) {
        // A palette needs no component count here, and the transform flag is already 0.
        if (palette)
            return 0;
        if (C < 3)
            return JP2_Error_Invalid_Number_Of_Components;
        // Components that disagree are no error; they are just coded without the transform.
        p->colour.mct = agree();
        // Checked in every tile, even when the transform stays off.
        for (uint64_t t = 0; t < T; ++t)
            for (uint64_t c = 1; c < 3; ++c)
                if (p->comp[t][c].filter != p->comp[t][0].filter)
                    return JP2_Error_Invalid_Wavelet_Filter_Combination;
    } else if (cs == 30 || cs == 60) {
        // A palette can supply the colour channels from fewer components, so the minimum of three
        // applies only without one.
        if (C < 3 && !palette)
            return JP2_Error_Invalid_Number_Of_Components;
    } else if (cs == 40) {
        if (palette)
            return 0;
        JP2_ICC_Header header;
        uint64_t restricted = 0, channels = 0;
        int64_t const r = JP2_ICC_Check(&header, h->file->profile, h->file->profile_length, &restricted, &channels);
        if (r != 0)
            return r;
        // The profile may describe fewer channels than there are components, but not more.
        if (channels > C)
            return JP2_Error_Invalid_Number_Of_Components;
        p->colour.mct = header.colour_space == 0x52474220 && C >= 3 && agree();
    } else if (cs == 50) {
        if (C <= 3 && !palette)
            return JP2_Error_Invalid_Number_Of_Components;
    } else {
        return JP2_Error_Invalid_Colorspace;
    }
    if (palette)
        p->colour.mct = 0;
    return 0;
}

// Splits the target size among the tiles (target-size mode only).
namespace {

// Counts the precincts that are not empty over all components and resolutions, NL + 1 of them per
// component. Since a precinct yields one packet per layer, the budget code uses this as the number
// of packets in a layer.
uint64_t _JP2_Image_Tile_Precincts(JP2_Image* im, uint64_t t)
{
    uint64_t n = 0;
    JP2_Tile& tile = im->tiles[t];
    for (uint64_t c = 0; c < im->Csiz; ++c)
        for (uint64_t r = 0; r <= tile.components[c].NL; ++r) {
            JP2_Resolution& res = tile.components[c].resolutions[r];
            for (uint64_t q = 0; q < res.precincts_across * res.precincts_down; ++q)
                n += res.precincts[q].empty ? 0 : 1;
        }
    return n;
}

} // namespace

// Outside mode 2 the budgets keep the zeros they were allocated with, which
// JP2_Comp_Distribute_Bytes_Among_Layers takes to mean no limit. The regions must already be
// converted to grid coordinates, as JP2_Comp_Image_Initialise does before this call.
int64_t JP2_Comp_Distribute_Bytes_Among_Tiles(JP2_Comp_Handle* h, uint64_t written)
{
    uint64_t* budgets = h->tile_budgets;
    JP2_Coding_Parameters* p = h->params;
    JP2_Image* im = h->image;
    uint64_t const T = im->number_of_tiles;
    if (p->rate_mode != 2)
        return 0;
    if (!budgets)
        return JP2_Error_Fatal;
    uint64_t overhead = written + 2;
    for (uint64_t t = 0; t < T; ++t) {
        uint64_t size = 0;
        JP2_Codestream_Get_Tile_Header_Size(h, t, &size);
        // Sets aside one byte for each packet of the tile, and the shares are added on top. Take a
        // target of 10000, 100 bytes written and two equal tiles with headers of 20 bytes and 30
        // packets each: the overhead is 102 + 2 * 50 = 202, and each tile ends up with 30 + 9798 /
        // 2 = 4929.
        budgets[t] = im->tiles[t].layers * _JP2_Image_Tile_Precincts(im, t);
        overhead += size + budgets[t];
    }
    // Also keeps the unsigned subtraction below from wrapping.
    if (p->target_size < overhead)
        return JP2_Error_Requested_File_Size_Too_Small;
    uint64_t left = p->target_size - overhead;
    // A single tile would receive both parts anyway, so the split is made only for several tiles.
    if (T > 1 && h->roi_count != 0) {
        // Regions get up to an eighth of the raw image size, shared by the area of each
        // tile they cover; the background shares what is left.
        uint64_t raw = 0;
        for (uint64_t c = 0; c < im->Csiz; ++c) {
            int64_t const depth = im->precision[c];
            uint64_t const bytes = (static_cast<uint64_t>(depth < 0 ? -depth : depth) + 7) / 8;
            raw += p->width[c] * p->height[c] * bytes / 8;
        }
        uint64_t const regions = raw <= left ? raw : left;
        left -= regions;
        // Length shared by two half-open intervals; 0 if they are apart, which the comparison
        // decides before the unsigned subtraction.
        auto const overlap = [](uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) -> uint64_t {
            uint64_t const lo = a0 > b0 ? a0 : b0, hi = a1 < b1 ? a1 : b1;
            return hi > lo ? hi - lo : 0;
        };
        double A = 0;
        // Regions that overlap are counted more than once here and in E below alike, so the ratio
        // E / A stays consistent.
        for (uint64_t i = 0; i < h->roi_count; ++i)
            A += double(h->rois[i].x1 - h->rois[i].x0) * double(h->rois[i].y1 - h->rois[i].y0);
        double const image = double(im->Xsiz - im->XOsiz) * double(im->Ysiz - im->YOsiz);
        // Overlapping regions can count more than the image: then no background is left.
        double const background = image > A ? image - A : 0;
        for (uint64_t t = 0; t < T; ++t) {
            JP2_Tile const& tile = im->tiles[t];
            double E = 0;
            for (uint64_t i = 0; i < h->roi_count; ++i) {
                JP2_Comp_ROI const& roi = h->rois[i];
                E += double(overlap(tile.tx0, tile.tx1, roi.x0, roi.x1)) * double(overlap(tile.ty0, tile.ty1, roi.y0, roi.y1));
            }
            // Take a 1000 by 1000 image with one region of 100000 samples, half of it inside a 500
            // by 500 tile. That tile gets half of the region bytes and (250000 - 50000) / 900000,
            // or 2/9, of the background bytes.
            double const area = double(tile.tx1 - tile.tx0) * double(tile.ty1 - tile.ty0);
            if (E != 0 && A != 0)
                budgets[t] += static_cast<uint64_t>(std::floor(E * double(regions) / A));
            if (background != 0 && area > E)
                budgets[t] += static_cast<uint64_t>(std::floor((area - E) * double(left) / background));
        }
        return 0;
    }
    double const W = static_cast<double>(im->Xsiz - im->XOsiz);
    double const H = static_cast<double>(im->Ysiz - im->YOsiz);
    for (uint64_t t = 0; t < T; ++t) {
        JP2_Tile const& tile = im->tiles[t];
        double const tw = static_cast<double>(tile.tx1 - tile.tx0);
        double const th = static_cast<double>(tile.ty1 - tile.ty0);
        // The share is proportional to the tile's area, with the fractions of width and height
        // taken separately. Rounding down keeps the shares from adding up to more than what is
        // left.
        budgets[t] += static_cast<uint64_t>(std::floor(static_cast<double>(left) * (W ? tw / W : tw) * (H ? th / H : th)));
    }
    return 0;
}

// Turns the tile's budget into one budget per layer, roughly doubling from layer to layer. A tile
// budget of 0 means no target size; the amounts are then derived from the raw size of the tile.
int64_t JP2_Comp_Distribute_Bytes_Among_Layers(JP2_Comp_Handle* h, uint64_t t)
{
    uint64_t const T = h->tile_budgets ? h->tile_budgets[t] : 0;
    JP2_Image* im = h->image;
    JP2_Tile& tile = im->tiles[t];
    uint64_t const L = tile.layers;
    // A lone layer takes the whole tile budget, including the 0 that stands for no limit.
    if (L < 2) {
        tile.layer_budgets[0] = T;
        return 0;
    }
    uint64_t H = 0;
    JP2_Codestream_Get_Tile_Header_Size(h, t, &H);
    uint64_t B;
    if (T != 0) {
        B = T > H ? T - H : 0;
    } else {
        // Without a target the layers are spread over half the raw size: one 8-bit component of
        // 512 by 512 gives 262144 / 2 = 131072 bytes.
        double sum = 0;
        for (uint64_t c = 0; c < im->Csiz; ++c) {
            int64_t const d = im->precision[c];
            sum += static_cast<double>(d < 0 ? -d : d) * static_cast<double>(tile.components[c].width) *
                   static_cast<double>(tile.components[c].height) * 0.125;
        }
        B = static_cast<uint64_t>(std::floor(0.5 * sum));
    }
    uint64_t const P = _JP2_Image_Tile_Precincts(im, t);
    // Takes out one byte per packet, which is handed back below as P for each layer. If B cannot
    // cover that, it is used whole, so the subtraction does not wrap.
    uint64_t G = B < L * P ? B : B - L * P;
    for (uint64_t j = 0; j < L; ++j) {
        uint64_t const k = L - j;
        // With k layers still to serve, the next one gets 1 / (2^k - 1) of the rest. For L = 3 and
        // G = 7000 the shares are 7000 / 7 = 1000, 6000 / 3 = 2000 and 4000 / 1 = 4000. The test
        // on k avoids shifting a 64-bit value by 64 or more.
        uint64_t share = k >= 64 ? 0 : G / ((uint64_t(1) << k) - 1);
        // Sets a minimum that grows with the layer: 100, 130, 160 and so on. The limit to G below
        // takes precedence, so later layers may get nothing but P.
        if (share < 100 + 30 * j)
            share = 100 + 30 * j;
        if (share > G)
            share = G;
        tile.layer_budgets[j] = share + P;
        G -= share;
    }
    bool reversible = true;
    for (uint64_t c = 0; c < im->Csiz; ++c)
        reversible = reversible && tile.components[c].transform == 1;
    // The header bytes removed from B above go back to the first layer.
    if (T != 0)
        tile.layer_budgets[0] += H;
    else if (reversible)
        // Without a byte budget the reversible path keeps every pass: the last layer takes
        // whatever the earlier ones left, so the image stays lossless.
        tile.layer_budgets[L - 1] = UINT64_MAX / 2;
    else
        tile.layer_budgets[L - 1] *= 4;
    return 0;
}

// Frees what belongs to one tile and copes with a tile that was only partly set up. It carries on
// after a failed wavelet deletion and returns the first error. The array of wavelet pointers stays
// for the next tile and is freed in JP2_Comp_Image_Finish.
int64_t JP2_Comp_Image_Tile_Release(JP2_Comp_Handle* h, uint64_t t)
{
    int64_t result = 0;
    JP2_Image* im = h->image;
    if (h->wavelets)
        for (uint64_t c = 0; c < im->Csiz; ++c)
            if (h->wavelets[c]) {
                int64_t const r = JP2_Wavelet_Comp_Delete(&h->wavelets[c], h->memory);
                result = result != 0 ? result : r;
            }
    // The rate list was created on top of the block cache, so it goes before the cache does.
    JP2_Rate_List_Delete(&h->rate_list, h->memory);
    if (h->block_cache)
        JP2_Cache_Delete(&h->block_cache);
    if (h->header_cache)
        JP2_Cache_Delete(&h->header_cache);
    if (im->tiles && t < im->number_of_tiles && im->tiles[t].arrays_present)
        JP2_Tile_Free_Resolution_to_Block_Arrays(im->tiles, h->memory, im, t);
    return result;
}

// The order of the steps matters: the parameter check settles the values that the tiles and row
// buffers are built from, and the main header must be written before the byte budgets, which count
// what is already in the output. What has been built hangs on the handle when a step fails.
int64_t JP2_Comp_Image_Initialise(JP2_Comp_Handle* h)
{
    JP2_Coding_Parameters* p = h->params;
    JP2_Image* im = h->image;
    uint64_t const C = im->Csiz;
    int64_t result = JP2_Comp_Check_Parameters(h);
    if (result != 0)
        return result;
    if ((result = JP2_Write_Data_New(&h->writer, h->memory, p->write, p->write_parameter)) != 0)
        return result;
    h->wavelets = static_cast<JP2_Wavelet_Comp**>(JP2_Memory_Alloc_Cleared(h->memory, C, sizeof(void*)));
    if (!h->wavelets)
        return JP2_Error_Failure_Malloc;
    if ((result = JP2_Tile_Array_New(&im->tiles, h->memory, im, nullptr)) != 0)
        return result;
    uint64_t max_layers = 1;
    for (uint64_t t = 0; t < im->number_of_tiles; ++t)
        max_layers = p->tile[t]->layers > max_layers ? p->tile[t]->layers : max_layers;
    // One block serves the layer budgets of all tiles, with max_layers entries per tile. With a
    // maximum of 5, tile 2 starts at entry 10, even if its own layer count is smaller.
    auto* budgets = static_cast<uint64_t*>(JP2_Memory_Alloc_Cleared(h->memory, im->number_of_tiles * max_layers, 8));
    if (!budgets)
        return JP2_Error_Failure_Malloc;
    uint64_t max_width = 0;
    for (uint64_t t = 0; t < im->number_of_tiles; ++t) {
        JP2_Tile& tile = im->tiles[t];
        JP2_Comp_Tile_Params const& tp = *p->tile[t];
        tile.layer_budgets = budgets + t * max_layers;
        tile.progression = tp.progression;
        tile.layers = static_cast<uint16_t>(tp.layers);
        // Bit 0 of markers turns on SOP and bit 1 turns on EPH, so 2 gives EPH alone and 3 gives
        // both.
        tile.sop = tp.markers & 1;
        tile.eph = (tp.markers >> 1) & 1;
        tile.mct = static_cast<uint8_t>(p->colour.mct);
        tile.rate_mode = p->rate_mode;
        tile.quality = p->quality;
        if ((result = JP2_Component_Array_New(&tile.components, h->memory, im, t, nullptr)) != 0)
            return result;
        // The coding parameters go into the components before the arrays from resolution to block
        // are allocated, since that call gets just the image and the tile number.
        for (uint64_t c = 0; c < C; ++c) {
            JP2_Component& comp = tile.components[c];
            JP2_Comp_Comp_Params const& cp = p->comp[t][c];
            comp.xcb = cp.xcb;
            comp.ycb = cp.ycb;
            comp.NL = cp.levels;
            comp.levels_processed = cp.levels;
            comp.transform = static_cast<uint8_t>(cp.filter);
            JP2_Component_Set_Style_Byte(&comp, cp.style);
            comp.quant_style = cp.quant;
            comp.guard_bits = cp.guard;
            // Packs the height exponent into the upper four bits and the width exponent into the
            // lower four: ppx = 8 and ppy = 7 give 0x78, and the defaults of 15 give 0xFF.
            for (uint64_t r = 0; r <= JP2_Max_Levels; ++r)
                comp.precincts[r] = static_cast<uint8_t>(cp.ppy[r] << 4 | cp.ppx[r]);
            max_width = comp.width > max_width ? comp.width : max_width;
        }
        if ((result = JP2_Tile_Allocate_Resolution_to_Block_Arrays(im->tiles, h->memory, im, t)) != 0)
            return result;
    }
    // The tile array holds the budget block from tile 0.
    im->tiles[0].layer_budgets = budgets;
    // The row buffers, in one block.
    uint64_t size = 0, used = 0;
    // Both calls read the colour transform flag and the tile width, which
    // JP2_Comp_Check_Parameters settled at the start.
    if ((result = JP2_Memory_Comp_Get_Main_Requirements(h, &size)) != 0)
        return result;
    p->row_block = JP2_Memory_Alloc_Cleared(h->memory, 1, size);
    if (!p->row_block)
        return JP2_Error_Failure_Malloc;
    if ((result = JP2_Memory_Comp_Set_Main_Memory(h, static_cast<unsigned char*>(p->row_block), &used)) != 0)
        return result;
    h->tlm_option = p->tlm;
    uint64_t position = 0;
    // The boxes come ahead of the codestream and the main header continues from the same position.
    // A file_format of 0 writes the bare codestream.
    if (im->file_format != 0 && (result = JP2_File_Write_Boxes(h, &position)) != 0)
        return result;
    im->roi_count = h->roi_count;
    im->visual_weighting = p->visual;
    im->restrained_rate = p->alternative;
    JP2_Quant_Settings settings;
    settings.quality = p->quality;
    settings.target_size = p->target_size;
    settings.rate_mode = p->rate_mode;
    settings.colour_space = p->colour.colour_space;
    for (uint64_t t = 0; t < im->number_of_tiles; ++t)
        JP2_Quant_Comp_Init(im, t, &settings, 1.0f);
    // Each component is shifted by the largest number of bit-planes in its bands. If that is 10,
    // background magnitudes stay below 2^10, while any nonzero region value shifted by 10 is at
    // least 2^10, so the two can be told apart.
    if (h->roi_count != 0) {
        for (uint64_t t = 0; t < im->number_of_tiles; ++t)
            for (uint64_t c = 0; c < C; ++c) {
                JP2_Component& comp = im->tiles[t].components[c];
                int64_t most = 0;
                for (uint64_t r = 0; r <= comp.NL; ++r) {
                    JP2_Resolution& res = comp.resolutions[r];
                    for (uint64_t q = 0; q < res.precincts_across * res.precincts_down; ++q)
                        for (uint64_t k = 0; res.precincts[q].bands && k < res.number_of_bands; ++k)
                            most = res.precincts[q].bands[k].bit_planes > most ? res.precincts[q].bands[k].bit_planes : most;
                }
                // A band of M bit-planes shifted by s needs M + s magnitude bits of 31.
                if (most > 15)
                    return JP2_Error_ROI_Shift_Failed;
                comp.roi_shift = static_cast<uint8_t>(most);
            }
        uint64_t const W = im->Xsiz - im->XOsiz, H = im->Ysiz - im->YOsiz;
        for (uint64_t i = 0; i < h->roi_count; ++i) {
            JP2_Comp_ROI& roi = h->rois[i];
            // Region positions are in thousandths of the image size, as dividing by 8 and then by
            // 125 divides by 1000. For W = 2000 and XOsiz = 0, left = 250 and width = 500 give 500
            // to 1500. The right edge comes from the sum, so regions that adjoin share the same
            // edge without a gap from rounding.
            roi.x0 = im->XOsiz + roi.left * W / 8 / 125;
            roi.x1 = im->XOsiz + (roi.left + roi.width) * W / 8 / 125;
            roi.y0 = im->YOsiz + roi.top * H / 8 / 125;
            roi.y1 = im->YOsiz + (roi.top + roi.height) * H / 8 / 125;
        }
    }
    if ((result = JP2_Codestream_Write_Main_Header(h, &position)) != 0)
        return result;
    h->tile_budgets = static_cast<uint64_t*>(JP2_Memory_Alloc_Cleared(h->memory, im->number_of_tiles, 8));
    if (!h->tile_budgets)
        return JP2_Error_Failure_Malloc;
    // Position now counts the boxes and the main header, which the target size has to cover as
    // well.
    if ((result = JP2_Comp_Distribute_Bytes_Among_Tiles(h, position)) != 0)
        return result;
    // The block output buffer, shared by the packet headers of every tile.
    p->header_buffer = static_cast<unsigned char*>(JP2_Memory_Alloc_Cleared(h->memory, JP2_Packet_Header_Capacity, 1));
    if (!p->header_buffer)
        return JP2_Error_Failure_Malloc;
    return JP2_CB_Work_New(&h->cb_work, h);
}

// Sets up one tile: first the cache for block data, then the layer budgets, then one wavelet
// object per component. Whatever was built before a failure stays in the handle, where
// JP2_Comp_Image_Tile_Release can free it.
int64_t JP2_Comp_Image_Tile_Initialise(JP2_Comp_Handle* h, uint64_t t)
{
    JP2_Coding_Parameters* p = h->params;
    JP2_Image* im = h->image;
    int64_t result = h->external_cache
                         ? JP2_Cache_New(&h->block_cache, h->memory, nullptr, JP2_Cache_Style_External, 10240,
                                         h->external_cache)
                         : JP2_Cache_New(&h->block_cache, h->memory, nullptr, JP2_Cache_Style_Memory, 10240, nullptr);
    if (result != 0)
        return result;
    if ((result = JP2_Comp_Distribute_Bytes_Among_Layers(h, t)) != 0)
        return result;
    h->block_sequence_next = 0;
    for (uint64_t c = 0; result == 0 && c < im->Csiz; ++c) {
        // Only the 32-bit line types are built: every tile-component runs in them.
        im->tiles[t].components[c].lines_32bit = 1;
        result = JP2_Wavelet_Comp_New(&h->wavelets[c], h->memory, h, t, c);
    }
    // The rate list is needed only to meet a target size or to divide passes among several layers.
    // JP2_Comp_Image_Tile_Finish tests for it before use.
    if (result == 0 && (p->rate_mode == 2 || im->tiles[t].layers > 1))
        result = JP2_Rate_List_New(&h->rate_list, h->memory, h->block_cache, im, t, p->header_buffer);
    return result;
}

// Must run after all rows of the tile have been coded. Every packet header is built before
// anything of the tile is written, because the tile header is given the total length of the data
// that follows it.
int64_t JP2_Comp_Image_Tile_Finish(JP2_Comp_Handle* h, uint64_t t)
{
    JP2_Image* im = h->image;
    JP2_Tile& tile = im->tiles[t];
    JP2_Coding_Parameters* p = h->params;
    int64_t result = 0;
    if (h->rate_list && (result = JP2_Rate_List_Bytes(h->rate_list)) != 0)
        return result;
    if ((result = JP2_Cache_New(&h->header_cache, h->memory, nullptr, JP2_Cache_Style_Memory, 1024, nullptr)) != 0)
        return result;
    uint64_t data = 0;
    // Layers form the outer loop because, in JPEG 2000, a packet header builds on what earlier
    // layers of the same precinct have signalled. The output order may differ, so the headers are
    // cached with their positions and the progression functions can look them up.
    for (uint64_t l = 0; l < tile.layers; ++l)
        for (uint64_t c = 0; c < im->Csiz; ++c) {
            JP2_Component& comp = tile.components[c];
            for (uint64_t r = 0; r <= comp.NL; ++r) {
                JP2_Resolution& res = comp.resolutions[r];
                for (uint64_t q = 0; q < res.precincts_across * res.precincts_down; ++q) {
                    uint64_t length = 0;
                    int64_t const body =
                        JP2_Packet_Make_Header(im, h->memory, t, c, r, q, l, &length, p->header_buffer);
                    if (body < 0)
                        return body;
                    // The header buffer is reused for the next packet, so its contents are
                    // appended to the cache at once. Headers of 3 and 5 bytes land at positions 0
                    // and 3; with bodies of 100 and 200 bytes, data reaches 308.
                    uint64_t const position = JP2_Cache_Get_Size(h->header_cache);
                    uint64_t written = 0;
                    if (length != 0 &&
                        (result = JP2_Cache_Write(h->header_cache, position, length, &written, p->header_buffer)) != 0)
                        return result;
                    // A short write is reported as a memory failure, since the cache is held in
                    // memory.
                    if (length != 0 && written != length)
                        return JP2_Error_Failure_Malloc;
                    res.precincts[q].header_lengths[l] = length;
                    res.precincts[q].header_positions[l] = position;
                    data += length + static_cast<uint64_t>(body);
                }
            }
        }
    uint64_t header = 0;
    if ((result = JP2_Codestream_Write_Tile_Header(h, t, data, h->writer->highest_end, &header)) != 0)
        return result;
    tile.packet_sequence = 0;
    switch (tile.progression) {
    case 0: result = JP2_Prog_Comp_LRCP(h, t); break;
    case 1: result = JP2_Prog_Comp_RLCP(h, t); break;
    case 2: result = JP2_Prog_Comp_RPCL(h, t); break;
    case 3: result = JP2_Prog_Comp_PCRL(h, t); break;
    case 4: result = JP2_Prog_Comp_CPRL(h, t); break;
    default: result = JP2_Error_Fatal; break;
    }
    if (result != 0)
        return result;
    // The tile's memory is freed here only on success; the earlier error returns leave it in the
    // handle.
    return JP2_Comp_Image_Tile_Release(h, t);
}

// Runs after the last tile, when the tile lengths for the TLM data are known. The final marker
// must precede the length calculation below, so that the codestream box includes it.
int64_t JP2_Comp_Image_Finish(JP2_Comp_Handle* h)
{
    JP2_Coding_Parameters* p = h->params;
    JP2_Image* im = h->image;
    // Frees just the array of pointers; JP2_Comp_Image_Tile_Release has deleted the objects tile
    // by tile.
    if (h->wavelets)
        JP2_Memory_Free(h->memory, &h->wavelets);
    if (p->header_buffer)
        JP2_Memory_Free(h->memory, &p->header_buffer);
    int64_t result = JP2_Codestream_Write_TLM_Lengths(h);
    if (result != 0)
        return result;
    uint64_t length = 0;
    if ((result = JP2_Codestream_Write_Final_Marker(h, &length)) != 0)
        return result;
    JP2_CB_Work_Delete(&h->cb_work, h);
    if (im->file_format != 0) {
        h->file->codestream_length = h->writer->highest_end - h->file->codestream_box;
        h->file->length_pending = 1;
        if ((result = JP2_File_Write_Codestream_Length(h)) != 0)
            return result;
        // Metadata appended later patches the length again, so the box stays exact.
        h->file->length_pending = 1;
    }
    // Set last, so an error on the way leaves the image marked as unfinished.
    p->finished = 1;
    h->finished = 1;
    return 0;
}

