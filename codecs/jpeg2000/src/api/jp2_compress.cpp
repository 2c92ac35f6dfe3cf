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
#include "jpeg2000/core/jp2_icc.h"
#include "jpeg2000/coding/jp2c_progression.h"
#include "jpeg2000/coding/jp2c_quant.h"
#include "jpeg2000/coding/jp2c_rate.h"
#include "jpeg2000/coding/jp2c_rate_dist.h"
#include "jpeg2000/coding/jp2c_wavelet.h"

#include <cmath>
#include <cstring>
#include <vector>

// Coding parameters of one tile-component.
struct JP2_Comp_Comp_Params {
    uint8_t xcb, ycb, style, levels, quant, guard;
    uint64_t filter;   // 1 reversible 5-3, 0 irreversible 9-7
    uint8_t ppx[JP2_Max_Levels + 1];
    uint8_t ppy[JP2_Max_Levels + 1];
};

struct JP2_Comp_Tile_Params {
    uint8_t markers;
    uint8_t progression;
    uint64_t layers;
};

struct JP2_Comp_Params {
    uint64_t tiles;
    JP2_Comp_Tile_Params* tile;   // per tile
    JP2_Comp_Comp_Params* comp;   // tiles × components
    uint64_t* width;
    uint64_t* height;
    uint64_t* is_signed;
    uint64_t target_size, quality, rate_mode;
    uint64_t byte_order, host_order;
    uint64_t colour_space;
    uint64_t tlm, high_precision, visual, alternative;
    JP2_Callback_Input input;
    uint64_t input_parameter;
    JP2_Callback_Write write;
    uint64_t write_parameter;
    uint64_t finished;
    uint64_t mct;
    unsigned char* input_row;
    int32_t* rows[4];   // formatted rows: the current one, and components 0 to 2 under the transform
    unsigned char* header_buffer;
    uint64_t row_capacity;
};

namespace {

bool _JP2_Live(JP2_Comp_Handle const* h)
{
    return h && h->magic == JP2_Comp_Magic;
}

JP2_Comp_Comp_Params& _JP2_CP(JP2_Comp_Params* p, uint64_t components, uint64_t t, uint64_t c)
{
    return p->comp[t * components + c];
}

void _JP2_Default_Comp(JP2_Comp_Comp_Params& c)
{
    c.xcb = c.ycb = 6;
    c.style = 0;
    c.levels = 5;
    c.quant = 0;
    c.guard = 2;
    c.filter = 1;
    std::memset(c.ppx, 15, sizeof(c.ppx));
    std::memset(c.ppy, 15, sizeof(c.ppy));
}

// Resizes the per-tile tables, new tiles copying the last tile that existed.
int64_t _JP2_Params_Resize(JP2_Comp_Handle* h, uint64_t tiles)
{
    JP2_Comp_Params* p = h->params;
    uint64_t const C = h->image->Csiz;
    if (tiles == p->tiles)
        return 0;
    auto* tp = static_cast<JP2_Comp_Tile_Params*>(JP2_Memory_Alloc_Cleared(h->memory, tiles, sizeof(JP2_Comp_Tile_Params)));
    auto* cp = static_cast<JP2_Comp_Comp_Params*>(JP2_Memory_Alloc_Cleared(h->memory, tiles * C, sizeof(JP2_Comp_Comp_Params)));
    if (!tp || !cp) {
        if (tp)
            JP2_Memory_Free(h->memory, &tp);
        if (cp)
            JP2_Memory_Free(h->memory, &cp);
        return JP2_Error_Failure_Malloc;
    }
    for (uint64_t t = 0; t < tiles; ++t) {
        uint64_t const from = t < p->tiles ? t : p->tiles - 1;
        tp[t] = p->tile[from];
        std::memcpy(cp + t * C, p->comp + from * C, C * sizeof(JP2_Comp_Comp_Params));
    }
    JP2_Memory_Free(h->memory, &p->tile);
    JP2_Memory_Free(h->memory, &p->comp);
    p->tile = tp;
    p->comp = cp;
    p->tiles = tiles;
    return 0;
}

uint64_t _JP2_Ceil(uint64_t a, uint64_t b)
{
    return b ? (a + b - 1) / b : 0;
}

// One direction of the grid search: sizes of the components, the offset, the factors out.
int64_t _JP2_Grid_Direction(uint64_t const* sizes, uint64_t components, uint64_t O, uint8_t* factors, uint64_t* pSize)
{
    uint64_t a = 0;
    for (uint64_t j = 0; j < components; ++j)
        a = sizes[j] > a ? sizes[j] : a;
    if (a == 0) {
        *pSize = 0;
        return 0;
    }
    for (uint64_t i = 1; i <= 255; ++i) {
        uint64_t F = i * (a + _JP2_Ceil(O, i));
        uint64_t C = F - i + 1;
        bool ok = true;
        for (uint64_t j = 0; ok && j < components; ++j) {
            uint64_t const w = sizes[j];
            if (w == 0)
                continue;
            uint64_t k = (C + w + 1 > O ? C + w + 1 - O : 0) / (w + 2);
            if (k == 0)
                k = 1;
            if (k >= 256) {
                ok = false;
                break;
            }
            uint64_t L = k * (w + _JP2_Ceil(O, k));
            while (L < C) {
                if (k == 255) {
                    ok = false;
                    break;
                }
                ++k;
                L = k * (w + _JP2_Ceil(O, k));
            }
            if (!ok)
                break;
            F = F < L ? F : L;
            uint64_t const low = L - k + 1;
            C = C > low ? C : low;
            if (F < C) {
                ok = false;
                break;
            }
            factors[j] = static_cast<uint8_t>(k);
        }
        if (ok) {
            *pSize = C;
            return 0;
        }
    }
    *pSize = 0;
    return JP2_Error_Cannot_Find_Suitable_Grid;
}

int64_t _JP2_Input_Bytes(int64_t depth)
{
    uint64_t const B = static_cast<uint64_t>(depth < 0 ? -depth : depth);
    return B <= 8 ? 1 : (B <= 16 ? 2 : 4);
}

} // namespace

int64_t JP2_Format_SetGrid(JP2_Compress_Handle h)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    JP2_Image* im = h->image;
    JP2_Comp_Params* p = h->params;
    uint64_t W = 0;
    int64_t result = _JP2_Grid_Direction(p->width, im->Csiz, im->XOsiz, im->XRsiz, &W);
    uint64_t const W0 = im->Xsiz;
    im->Xsiz = W;
    if (result != 0)
        return result;
    if (W0 != 0 && W != 0 && W != W0) {
        im->XOsiz = _JP2_Ceil(W * im->XOsiz, W0);
        im->XTOsiz = _JP2_Ceil(W * im->XTOsiz, W0);
        im->XTsiz = _JP2_Ceil(W * im->XTsiz, W0);
    }
    uint64_t H = 0;
    result = _JP2_Grid_Direction(p->height, im->Csiz, im->YOsiz, im->YRsiz, &H);
    uint64_t const H0 = im->Ysiz;
    im->Ysiz = H;
    if (result != 0)
        return result;
    if (H0 != 0 && H != 0 && H != H0) {
        im->YOsiz = _JP2_Ceil(H * im->YOsiz, H0);
        im->YTOsiz = _JP2_Ceil(H * im->YTOsiz, H0);
        im->YTsiz = _JP2_Ceil(H * im->YTsiz, H0);
    }
    return 0;
}

int64_t JP2_Format_SetTiles(JP2_Compress_Handle h)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    JP2_Image* im = h->image;
    auto count = [](uint64_t size, uint64_t offset, uint64_t T) -> uint64_t {
        if (T == 0)
            T = size;
        if (T == 0)
            return 1;
        if (size <= offset)
            return 1;
        uint64_t const n = _JP2_Ceil(size - offset, T);
        return n == 0 ? 1 : n;
    };
    uint64_t const across = count(im->Xsiz, im->XTOsiz, im->XTsiz);
    uint64_t const down = count(im->Ysiz, im->YTOsiz, im->YTsiz);
    if (across == im->tiles_across && down == im->tiles_down)
        return 0;
    if (across * down > JP2_Max_Tiles)
        return JP2_Error_Invalid_Tile_Arrangement;
    int64_t const result = _JP2_Params_Resize(h, across * down);
    if (result != 0)
        return JP2_Error_Failure_Malloc;
    im->tiles_across = across;
    im->tiles_down = down;
    im->number_of_tiles = across * down;
    return 0;
}

int64_t JP2_Memory_Comp_Set_Initial_Memory(JP2_Comp_Handle* h, uint64_t C)
{
    JP2_Memory* memory = h->memory;
    auto* p = static_cast<JP2_Comp_Params*>(JP2_Memory_Alloc_Cleared(memory, 1, sizeof(JP2_Comp_Params)));
    auto* mse = p ? static_cast<JP2_MSE_Tables*>(JP2_Memory_Alloc_Cleared(memory, 1, sizeof(JP2_MSE_Tables))) : nullptr;
    h->params = p;
    h->mse = mse;
    if (!mse)
        return JP2_Error_Failure_Malloc;
    h->magic = JP2_Comp_Magic;
    h->roi_enhance = 10;
    JP2_Rate_Dist_Init_MSE_LUTs(mse);
    p->tiles = 1;
    p->tile = static_cast<JP2_Comp_Tile_Params*>(JP2_Memory_Alloc_Cleared(memory, 1, sizeof(JP2_Comp_Tile_Params)));
    p->comp = static_cast<JP2_Comp_Comp_Params*>(JP2_Memory_Alloc_Cleared(memory, C, sizeof(JP2_Comp_Comp_Params)));
    p->width = static_cast<uint64_t*>(JP2_Memory_Alloc_Cleared(memory, C, 8));
    p->height = static_cast<uint64_t*>(JP2_Memory_Alloc_Cleared(memory, C, 8));
    p->is_signed = static_cast<uint64_t*>(JP2_Memory_Alloc_Cleared(memory, C, 8));
    if (!p->tile || !p->comp || !p->width || !p->height || !p->is_signed)
        return JP2_Error_Failure_Malloc;
    p->tile[0].layers = 1;
    for (uint64_t c = 0; c < C; ++c)
        _JP2_Default_Comp(p->comp[c]);
    p->quality = 100;
    p->colour_space = 10;
    h->colour_space = 10;
    p->host_order = 0;
    p->byte_order = p->host_order;
    return 0;
}

int64_t JP2_Compress_Start(JP2_Compress_Handle* pHandle, JP2_Alloc_Callback allocate, uint64_t allocate_parameter,
                           JP2_Free_Callback release, uint64_t release_parameter, uint64_t components)
{
    if (!pHandle)
        return JP2_Error_Invalid_Pointer;
    *pHandle = nullptr;
    uint64_t const C = static_cast<uint16_t>(components);
    if (C == 0 || C > JP2_Max_Components || components != C)
        return JP2_Error_Invalid_Number_Of_Components;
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
    auto* h = static_cast<JP2_Comp_Handle*>(JP2_Memory_Alloc_Cleared(memory, 1, sizeof(JP2_Comp_Handle)));
    if (!h) {
        JP2_Memory_Delete(&memory);
        return JP2_Error_Failure_Malloc;
    }
    h->memory = memory;
    int64_t result = JP2_Memory_Comp_Set_Initial_Memory(h, C);
    if (result == 0)
        result = JP2_Image_New(&h->image, memory, C);
    if (result == 0)
        result = JP2_Comp_File_New(&h->file, memory);
    if (result == 0) {
        h->image->file_format = 1;
        for (uint64_t c = 0; c < C; ++c)
            h->image->XRsiz[c] = h->image->YRsiz[c] = 1;
        *pHandle = h;
        return 0;
    }
    h->magic = JP2_Comp_Magic;
    JP2_Compress_End(h);
    return result;
}

namespace {

void _JP2_Free_Tile_Work(JP2_Comp_Handle* h, uint64_t t)
{
    JP2_Image* im = h->image;
    if (h->wavelets)
        for (uint64_t c = 0; c < im->Csiz; ++c)
            JP2_Wavelet_Comp_Delete(&h->wavelets[c], h->memory);
    JP2_Rate_List_Delete(&h->rate_list, h->memory);
    if (h->block_cache)
        JP2_Cache_Delete(&h->block_cache);
    if (h->header_cache)
        JP2_Cache_Delete(&h->header_cache);
    if (im->tiles && t < im->number_of_tiles && im->tiles[t].arrays_present)
        JP2_Tile_Free_Resolution_to_Block_Arrays(im->tiles, h->memory, im, t);
}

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

int64_t JP2_Compress_End(JP2_Compress_Handle h)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    JP2_Memory* memory = h->memory;
    JP2_Comp_Params* p = h->params;
    JP2_Image* im = h->image;
    if (im) {
        for (uint64_t t = 0; im->tiles && t < im->number_of_tiles; ++t)
            _JP2_Free_Tile_Work(h, t);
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
    if (p) {
        void** blocks[] = {reinterpret_cast<void**>(&p->tile), reinterpret_cast<void**>(&p->comp),
                           reinterpret_cast<void**>(&p->width), reinterpret_cast<void**>(&p->height),
                           reinterpret_cast<void**>(&p->is_signed), reinterpret_cast<void**>(&p->input_row),
                           reinterpret_cast<void**>(&p->rows[0]), reinterpret_cast<void**>(&p->header_buffer)};
        for (void** b : blocks)
            if (*b)
                JP2_Memory_Free(memory, b);
        JP2_Memory_Free(memory, &h->params);
    }
    if (h->mse)
        JP2_Memory_Free(memory, &h->mse);
    JP2_Comp_File_Delete(&h->file, memory);
    if (im)
        JP2_Image_Delete(&h->image, memory);
    h->magic = 0;
    JP2_Memory_Free(memory, &h);
    JP2_Memory_Delete(&memory);
    return 0;
}

int64_t JP2_Compress_SetProp(JP2_Compress_Handle h, uint64_t key, uint64_t value, int64_t tile, int16_t component)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    JP2_Comp_Params* p = h->params;
    JP2_Image* im = h->image;
    if (p->finished)
        return 0;
    uint64_t const C = im->Csiz;
    if (component < -1 || (component >= 0 && static_cast<uint64_t>(component) >= C))
        return JP2_Error_Invalid_Component_Index;
    if (tile < -1 || (tile >= 0 && static_cast<uint64_t>(tile) >= im->number_of_tiles))
        return JP2_Error_Invalid_Tile_Index;
    if (key > 76)
        return JP2_Error_Invalid_Property_Key;
    uint64_t const c0 = component < 0 ? 0 : static_cast<uint64_t>(component);
    uint64_t const c1 = component < 0 ? C : c0 + 1;
    uint64_t const t0 = tile < 0 ? 0 : static_cast<uint64_t>(tile);
    uint64_t const t1 = tile < 0 ? im->number_of_tiles : t0 + 1;
    bool const all_components = component == -1;
    auto grid = [&]() -> int64_t {
        int64_t r = JP2_Format_SetGrid(h);
        if (r != 0)
            return r;
        return JP2_Format_SetTiles(h);
    };
    auto each = [&](auto fn) {
        for (uint64_t t = t0; t < t1; ++t)
            for (uint64_t c = c0; c < c1; ++c)
                fn(_JP2_CP(p, C, t, c));
    };
    switch (key) {
    case 1:
    case 2:
        if (value == 0)
            return JP2_Error_Invalid_Property_Value;
        for (uint64_t c = c0; c < c1; ++c)
            (key == 1 ? p->width : p->height)[c] = value;
        return grid();
    case 3:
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
    case 8:
    case 10:
    case 11:
        return JP2_Error_Read_Only_Property;
    case 9:
        if (value > 2)
            return JP2_Error_Invalid_Property_Value;
        if (!all_components)
            return JP2_Error_Single_Value_For_All_Components;
        im->file_format = value;
        return 0;
    case 16:
        p->high_precision = value != 0;
        return 0;
    case 20:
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
        p->colour_space = value;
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
        for (uint64_t t = t0; t < t1; ++t)
            (key == 60 ? p->tile[t].markers : p->tile[t].progression) = static_cast<uint8_t>(value);
        return 0;
    case 62:
        if (value == 0 || value > 65535)
            return JP2_Error_Invalid_Property_Value;
        if (value >= 32)
            return JP2_Error_Not_Yet_Supported;
        for (uint64_t t = t0; t < t1; ++t)
            p->tile[t].layers = value;
        return 0;
    case 63:
        if (!all_components)
            return JP2_Error_Single_Value_For_All_Components;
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
        each([&](JP2_Comp_Comp_Params& cp) {
            cp.filter = value;
            if (value == 1)
                cp.quant = 0;
            else if (cp.quant == 0)
                cp.quant = 2;
        });
        return 0;
    case 72:
        if (value > 32)
            return JP2_Error_Invalid_Property_Value;
        if (value > 16)
            return JP2_Error_Not_Yet_Supported;
        each([&](JP2_Comp_Comp_Params& cp) { cp.levels = static_cast<uint8_t>(value); });
        return 0;
    case 73:
    case 74: {
        if (value < 4 || value > 1024 || (value & (value - 1)) != 0)
            return JP2_Error_Invalid_Property_Value;
        uint8_t e = 0;
        while ((uint64_t(1) << e) < value)
            ++e;
        for (uint64_t t = t0; t < t1; ++t)
            for (uint64_t c = c0; c < c1; ++c) {
                JP2_Comp_Comp_Params& cp = _JP2_CP(p, C, t, c);
                if (e + (key == 73 ? cp.ycb : cp.xcb) > 12)
                    return JP2_Error_Invalid_Property_Value;
                (key == 73 ? cp.xcb : cp.ycb) = e;
            }
        return 0;
    }
    case 75:
        if (value > 63 || (value & 1))
            return JP2_Error_Invalid_Property_Value;
        each([&](JP2_Comp_Comp_Params& cp) { cp.style = static_cast<uint8_t>(value); });
        return 0;
    case 76:
        if (value > 2)
            return JP2_Error_Invalid_Property_Value;
        for (uint64_t t = t0; t < t1; ++t)
            for (uint64_t c = c0; c < c1; ++c) {
                JP2_Comp_Comp_Params const& cp = _JP2_CP(p, C, t, c);
                if ((value == 0) != (cp.filter == 1))
                    return JP2_Error_Invalid_Quantization_Filter_Pair;
            }
        each([&](JP2_Comp_Comp_Params& cp) { cp.quant = static_cast<uint8_t>(value); });
        return 0;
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

int64_t JP2_Compress_GetProp(JP2_Compress_Handle h, uint64_t key, uint64_t* pValue, int64_t tile, int16_t component)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    if (!pValue)
        return JP2_Error_Invalid_Pointer;
    *pValue = 0;
    JP2_Comp_Params* p = h->params;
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
    JP2_Comp_Comp_Params const& cp = _JP2_CP(p, C, static_cast<uint64_t>(tile), static_cast<uint64_t>(component));
    switch (key) {
    case 60: *pValue = p->tile[tile].markers; return 0;
    case 61: *pValue = p->tile[tile].progression; return 0;
    case 62: *pValue = p->tile[tile].layers; return 0;
    case 64:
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
    case 73: *pValue = uint64_t(1) << cp.xcb; return 0;
    case 74: *pValue = uint64_t(1) << cp.ycb; return 0;
    case 75: *pValue = cp.style; return 0;
    case 76: *pValue = cp.quant; return 0;
    default:
        return JP2_Error_Invalid_Property_Key;
    }
}

int64_t JP2_Compress_SetPrecinct(JP2_Compress_Handle h, uint64_t PPx, uint64_t PPy, int64_t tile, int16_t component,
                                 int64_t level)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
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
                _JP2_CP(h->params, C, t, c).ppx[l] = static_cast<uint8_t>(PPx);
                _JP2_CP(h->params, C, t, c).ppy[l] = static_cast<uint8_t>(PPy);
            }
    return 0;
}

int64_t JP2_Compress_SetROI(JP2_Compress_Handle h, uint64_t left, uint64_t top, uint64_t width, uint64_t height)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    if (h->roi_count >= JP2_Max_ROIs)
        return JP2_Error_Max_Number_Of_ROIs_Reached;
    left = left > 1000 ? 1000 : left;
    top = top > 1000 ? 1000 : top;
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

bool _JP2_Power_Of_Two(uint64_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

int64_t _JP2_Check_Parameters(JP2_Comp_Handle* h)
{
    JP2_Comp_Params* p = h->params;
    JP2_Image* im = h->image;
    uint64_t const C = im->Csiz;
    uint64_t const T = im->number_of_tiles;
    if (p->rate_mode == 1) {
        if (h->roi_count != 0)
            return JP2_Error_Not_Yet_Supported;
        for (uint64_t i = 0; i < T * C; ++i)
            if (p->comp[i].quant != 2)
                return JP2_Error_Not_Yet_Supported;
    }
    bool const palette = h->file->palette != nullptr;
    if (palette) {
        for (uint64_t i = 0; i < T * C; ++i) {
            p->comp[i].filter = 1;
            p->comp[i].levels = 0;
            p->comp[i].quant = 0;
        }
        p->rate_mode = 0;
    }
    for (uint64_t c = 0; c < C; ++c)
        if (p->is_signed[c] && im->precision[c] > 0)
            im->precision[c] = static_cast<int8_t>(-im->precision[c]);
    for (uint64_t t = 0; t < T; ++t)
        if (p->tile[t].layers > 1)
            for (uint64_t c = 0; c < C; ++c)
                if (im->precision[c] == 1 || im->precision[c] == -1)
                    p->tile[t].layers = 1;
    int64_t const defs = JP2_File_Check_Channel_Defs(h);
    if (defs != 0)
        return defs;
    if (!p->input)
        return JP2_Error_Input_Callback_Undefined;
    if (!p->write)
        return JP2_Error_Write_Callback_Undefined;
    if (im->Xsiz == 0 || im->Ysiz == 0)
        return JP2_Error_Cannot_Find_Suitable_Grid;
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
    if (im->XOsiz < im->XTOsiz || im->YOsiz < im->YTOsiz || im->XOsiz >= im->XTOsiz + im->XTsiz ||
        im->YOsiz >= im->YTOsiz + im->YTsiz)
        return JP2_Error_Invalid_Tile_Arrangement;
    for (uint64_t t = 0; t < T; ++t)
        if (p->tile[t].progression == 2 || p->tile[t].progression == 3)
            for (uint64_t c = 0; c < C; ++c)
                if (!_JP2_Power_Of_Two(im->XRsiz[c]) || !_JP2_Power_Of_Two(im->YRsiz[c]))
                    return JP2_Error_Invalid_Sample_Rate;
    uint64_t const cs = h->colour_space;
    p->mct = 0;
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
        p->mct = 0;
    } else if (cs == 20) {
        if (palette)
            return 0;
        if (C < 3)
            return JP2_Error_Invalid_Number_Of_Components;
        p->mct = agree();
        for (uint64_t t = 0; t < T; ++t)
            for (uint64_t c = 1; c < 3; ++c)
                if (_JP2_CP(p, C, t, c).filter != _JP2_CP(p, C, t, 0).filter)
                    return JP2_Error_Invalid_Wavelet_Filter_Combination;
    } else if (cs == 30 || cs == 60) {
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
        if (channels > C)
            return JP2_Error_Invalid_Number_Of_Components;
        p->mct = header.colour_space == 0x52474220 && C >= 3 && agree();
    } else if (cs == 50) {
        if (C <= 3 && !palette)
            return JP2_Error_Invalid_Number_Of_Components;
    } else {
        return JP2_Error_Invalid_Colorspace;
    }
    if (palette)
        p->mct = 0;
    return 0;
}

// Splits the target size among the tiles (target-size mode only).
int64_t _JP2_Distribute_Bytes_Among_Tiles(JP2_Comp_Handle* h, uint64_t written, uint64_t* budgets)
{
    JP2_Comp_Params* p = h->params;
    JP2_Image* im = h->image;
    uint64_t const T = im->number_of_tiles;
    if (p->rate_mode != 2)
        return 0;
    uint64_t overhead = written + 2;
    for (uint64_t t = 0; t < T; ++t) {
        uint64_t size = 0;
        JP2_Codestream_Get_Tile_Header_Size(h, t, &size);
        uint64_t packets = 0;
        JP2_Tile& tile = im->tiles[t];
        for (uint64_t c = 0; c < im->Csiz; ++c)
            for (uint64_t r = 0; r <= tile.components[c].NL; ++r) {
                JP2_Resolution& res = tile.components[c].resolutions[r];
                for (uint64_t q = 0; q < res.precincts_across * res.precincts_down; ++q)
                    packets += res.precincts[q].empty ? 0 : 1;
            }
        budgets[t] = tile.layers * packets;
        overhead += size + budgets[t];
    }
    if (p->target_size < overhead)
        return JP2_Error_Requested_File_Size_Too_Small;
    uint64_t left = p->target_size - overhead;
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
        auto const overlap = [](uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) -> uint64_t {
            uint64_t const lo = a0 > b0 ? a0 : b0, hi = a1 < b1 ? a1 : b1;
            return hi > lo ? hi - lo : 0;
        };
        double A = 0;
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
        budgets[t] += static_cast<uint64_t>(std::floor(static_cast<double>(left) * (W ? tw / W : tw) * (H ? th / H : th)));
    }
    return 0;
}

uint64_t _JP2_Tile_Precincts(JP2_Image* im, uint64_t t)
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

void _JP2_Distribute_Bytes_Among_Layers(JP2_Comp_Handle* h, uint64_t t, uint64_t T)
{
    JP2_Image* im = h->image;
    JP2_Tile& tile = im->tiles[t];
    uint64_t const L = tile.layers;
    if (L < 2) {
        tile.layer_budgets[0] = T;
        return;
    }
    uint64_t H = 0;
    JP2_Codestream_Get_Tile_Header_Size(h, t, &H);
    uint64_t B;
    if (T != 0) {
        B = T > H ? T - H : 0;
    } else {
        double sum = 0;
        for (uint64_t c = 0; c < im->Csiz; ++c) {
            int64_t const d = im->precision[c];
            sum += static_cast<double>(d < 0 ? -d : d) * static_cast<double>(tile.components[c].width) *
                   static_cast<double>(tile.components[c].height) * 0.125;
        }
        B = static_cast<uint64_t>(std::floor(0.5 * sum));
    }
    uint64_t const P = _JP2_Tile_Precincts(im, t);
    uint64_t G = B < L * P ? B : B - L * P;
    for (uint64_t j = 0; j < L; ++j) {
        uint64_t const k = L - j;
        uint64_t share = k >= 64 ? 0 : G / ((uint64_t(1) << k) - 1);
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
    if (T != 0)
        tile.layer_budgets[0] += H;
    else if (reversible)
        // Without a byte budget the reversible path keeps every pass: the last layer takes
        // whatever the earlier ones left, so the image stays lossless.
        tile.layer_budgets[L - 1] = UINT64_MAX / 2;
    else
        tile.layer_budgets[L - 1] *= 4;
}

} // namespace

// Formats the row in the input buffer for tile-component (t, c) and hands it on.
int64_t JP2_Format_Comp(JP2_Comp_Handle* h, uint64_t t, uint64_t c, unsigned char const* in, JP2_Wavelet_Comp** wavelets)
{
    JP2_Comp_Params* p = h->params;
    JP2_Image* im = h->image;
    JP2_Component& comp = im->tiles[t].components[c];
    uint64_t const n = comp.width;
    int64_t const depth = im->precision[c];
    uint64_t const B = static_cast<uint64_t>(depth < 0 ? -depth : depth);
    if (B > 32)
        return JP2_Error_Bits_Per_Sample_Too_High;
    bool const mct = p->mct && im->tiles[t].mct && c < 3;
    int32_t* out = mct ? p->rows[1 + c] : p->rows[0];
    int64_t const bytes = _JP2_Input_Bytes(depth);
    bool const swap = p->byte_order != p->host_order;
    uint64_t const mask = B >= 32 ? 0xFFFFFFFFu : (uint64_t(1) << B) - 1;
    uint64_t const half = uint64_t(1) << (B - 1);
    bool const reversible = comp.transform == 1;
    int64_t const s = 32 - static_cast<int64_t>(comp.guard_bits) - static_cast<int64_t>(B);
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t x;
        if (bytes == 1) {
            x = in[i];
        } else if (bytes == 2) {
            uint8_t const a = in[2 * i], b = in[2 * i + 1];
            x = swap ? (uint64_t(a) << 8 | b) : (uint64_t(b) << 8 | a);
        } else {
            unsigned char const* q = in + 4 * i;
            x = swap ? (uint64_t(q[0]) << 24 | uint64_t(q[1]) << 16 | uint64_t(q[2]) << 8 | q[3])
                     : (uint64_t(q[3]) << 24 | uint64_t(q[2]) << 16 | uint64_t(q[1]) << 8 | q[0]);
        }
        int64_t v = depth > 0 ? static_cast<int64_t>(x & mask) - static_cast<int64_t>(half)
                              : static_cast<int64_t>((x + half) & mask) - static_cast<int64_t>(half);
        if (reversible) {
            out[i] = static_cast<int32_t>(v);
        } else {
            float const f = s >= 0 ? static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(v) << s))
                                   : static_cast<float>(v);
            std::memcpy(&out[i], &f, 4);
        }
    }
    if (mct) {
        if (c < 2)
            return 0;
        uint64_t const w = im->tiles[t].components[0].width;
        int32_t* I0 = p->rows[1];
        int32_t* I1 = p->rows[2];
        int32_t* I2 = p->rows[3];
        if (im->tiles[t].components[2].transform == 1) {
            for (uint64_t i = 0; i < w; ++i) {
                int32_t const r = I0[i], g = I1[i], b = I2[i];
                I0[i] = static_cast<int32_t>(std::floor((static_cast<double>(r) + 2.0 * g + b) / 4.0));
                I1[i] = b - g;
                I2[i] = r - g;
            }
        } else {
            for (uint64_t i = 0; i < w; ++i) {
                float r, g, b;
                std::memcpy(&r, &I0[i], 4);
                std::memcpy(&g, &I1[i], 4);
                std::memcpy(&b, &I2[i], 4);
                float const y = static_cast<float>(0.299 * r + 0.587 * g + 0.114 * b);
                float const cb = static_cast<float>(-0.16875 * r - 0.33126 * g + 0.5 * b);
                float const cr = static_cast<float>(0.5 * r - 0.41869 * g - 0.08131 * b);
                std::memcpy(&I0[i], &y, 4);
                std::memcpy(&I1[i], &cb, 4);
                std::memcpy(&I2[i], &cr, 4);
            }
        }
        for (uint64_t k = 0; k < 3; ++k) {
            int64_t const result = JP2_Wavelet_Comp_Next_Line(wavelets[k], p->rows[1 + k]);
            if (result != 0)
                return result;
        }
        return 0;
    }
    return JP2_Wavelet_Comp_Next_Line(wavelets[c], out);
}

namespace {


int64_t _JP2_Tile_Finish(JP2_Comp_Handle* h, uint64_t t)
{
    JP2_Image* im = h->image;
    JP2_Tile& tile = im->tiles[t];
    JP2_Comp_Params* p = h->params;
    int64_t result = 0;
    if (h->rate_list && (result = JP2_Rate_List_Bytes(h->rate_list)) != 0)
        return result;
    if ((result = JP2_Cache_New(&h->header_cache, h->memory, nullptr, JP2_Cache_Style_Memory, 1024, nullptr)) != 0)
        return result;
    uint64_t data = 0;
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
                    uint64_t const position = JP2_Cache_Get_Size(h->header_cache);
                    uint64_t written = 0;
                    if (length != 0 &&
                        (result = JP2_Cache_Write(h->header_cache, position, length, &written, p->header_buffer)) != 0)
                        return result;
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
    _JP2_Free_Tile_Work(h, t);
    return 0;
}

int64_t _JP2_Image_Initialise(JP2_Comp_Handle* h, uint64_t** ppBudgets)
{
    JP2_Comp_Params* p = h->params;
    JP2_Image* im = h->image;
    uint64_t const C = im->Csiz;
    int64_t result = _JP2_Check_Parameters(h);
    if (result != 0)
        return result;
    if ((result = JP2_Write_Data_New(&h->writer, h->memory, p->write, p->write_parameter)) != 0)
        return result;
    h->wavelets = static_cast<JP2_Wavelet_Comp**>(JP2_Memory_Alloc_Cleared(h->memory, C, sizeof(void*)));
    if (!h->wavelets)
        return JP2_Error_Failure_Malloc;
    if ((result = JP2_Tile_Array_New(&im->tiles, h->memory, im, p)) != 0)
        return result;
    uint64_t max_layers = 1;
    for (uint64_t t = 0; t < im->number_of_tiles; ++t)
        max_layers = p->tile[t].layers > max_layers ? p->tile[t].layers : max_layers;
    auto* budgets = static_cast<uint64_t*>(JP2_Memory_Alloc_Cleared(h->memory, im->number_of_tiles * max_layers, 8));
    if (!budgets)
        return JP2_Error_Failure_Malloc;
    uint64_t max_width = 0;
    for (uint64_t t = 0; t < im->number_of_tiles; ++t) {
        JP2_Tile& tile = im->tiles[t];
        JP2_Comp_Tile_Params const& tp = p->tile[t];
        tile.layer_budgets = budgets + t * max_layers;
        tile.progression = tp.progression;
        tile.layers = static_cast<uint16_t>(tp.layers);
        tile.sop = tp.markers & 1;
        tile.eph = (tp.markers >> 1) & 1;
        tile.mct = static_cast<uint8_t>(p->mct);
        tile.rate_mode = p->rate_mode;
        tile.quality = p->quality;
        if ((result = JP2_Component_Array_New(&tile.components, h->memory, im, t, p)) != 0)
            return result;
        for (uint64_t c = 0; c < C; ++c) {
            JP2_Component& comp = tile.components[c];
            JP2_Comp_Comp_Params const& cp = _JP2_CP(p, C, t, c);
            comp.xcb = cp.xcb;
            comp.ycb = cp.ycb;
            comp.NL = cp.levels;
            comp.levels_processed = cp.levels;
            comp.transform = static_cast<uint8_t>(cp.filter);
            JP2_Component_Set_Style_Byte(&comp, cp.style);
            comp.quant_style = cp.quant;
            comp.guard_bits = cp.guard;
            for (uint64_t r = 0; r <= JP2_Max_Levels; ++r)
                comp.precincts[r] = static_cast<uint8_t>(cp.ppy[r] << 4 | cp.ppx[r]);
            comp.lines_32bit = 1;
            max_width = comp.width > max_width ? comp.width : max_width;
        }
        if ((result = JP2_Tile_Allocate_Resolution_to_Block_Arrays(im->tiles, h->memory, im, t)) != 0)
            return result;
    }
    // The tile array holds the budget block from tile 0.
    im->tiles[0].layer_budgets = budgets;
    // Row buffers of T + 10 samples.
    uint64_t const T = im->XTsiz + 10;
    p->input_row = static_cast<unsigned char*>(JP2_Memory_Alloc_Cleared(h->memory, T, 4));
    p->rows[0] = static_cast<int32_t*>(JP2_Memory_Alloc_Cleared(h->memory, 4 * T, 4));
    p->header_buffer = static_cast<unsigned char*>(JP2_Memory_Alloc_Cleared(h->memory, JP2_Packet_Header_Capacity, 1));
    if (!p->input_row || !p->rows[0] || !p->header_buffer)
        return JP2_Error_Failure_Malloc;
    for (uint64_t k = 1; k < 4; ++k)
        p->rows[k] = p->rows[0] + k * T;
    im->roi_count = h->roi_count;
    im->visual_weighting = p->visual;
    im->restrained_rate = p->alternative;
    JP2_Quant_Settings settings;
    settings.quality = p->quality;
    settings.target_size = p->target_size;
    settings.rate_mode = p->rate_mode;
    settings.colour_space = h->colour_space;
    for (uint64_t t = 0; t < im->number_of_tiles; ++t)
        JP2_Quant_Comp_Init(im, t, &settings, 1.0f);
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
            roi.x0 = im->XOsiz + roi.left * W / 8 / 125;
            roi.x1 = im->XOsiz + (roi.left + roi.width) * W / 8 / 125;
            roi.y0 = im->YOsiz + roi.top * H / 8 / 125;
            roi.y1 = im->YOsiz + (roi.top + roi.height) * H / 8 / 125;
        }
    }
    h->tlm_option = p->tlm;
    uint64_t position = 0;
    if (im->file_format != 0 && (result = JP2_File_Write_Boxes(h, &position)) != 0)
        return result;
    if ((result = JP2_Codestream_Write_Main_Header(h, &position)) != 0)
        return result;
    *ppBudgets = static_cast<uint64_t*>(JP2_Memory_Alloc_Cleared(h->memory, im->number_of_tiles, 8));
    if (!*ppBudgets)
        return JP2_Error_Failure_Malloc;
    if ((result = _JP2_Distribute_Bytes_Among_Tiles(h, position, *ppBudgets)) != 0)
        return result;
    return JP2_CB_Work_New(&h->cb_work, h);
}

// Prepares tile t for its rows: the packet cache, the layer budgets, the wavelets and the
// rate list.
int64_t _JP2_Tile_Begin(JP2_Comp_Handle* h, uint64_t t, uint64_t budget)
{
    JP2_Comp_Params* p = h->params;
    JP2_Image* im = h->image;
    int64_t result = h->external_cache
                         ? JP2_Cache_New(&h->block_cache, h->memory, nullptr, JP2_Cache_Style_External, 10240,
                                         h->external_cache)
                         : JP2_Cache_New(&h->block_cache, h->memory, nullptr, JP2_Cache_Style_Memory, 10240, nullptr);
    if (result != 0)
        return result;
    _JP2_Distribute_Bytes_Among_Layers(h, t, budget);
    h->block_sequence_next = 0;
    for (uint64_t c = 0; result == 0 && c < im->Csiz; ++c)
        result = JP2_Wavelet_Comp_New(&h->wavelets[c], h->memory, h, t, c);
    if (result == 0 && (p->rate_mode == 2 || im->tiles[t].layers > 1))
        result = JP2_Rate_List_New(&h->rate_list, h->memory, h->block_cache, im, t, p->header_buffer);
    return result;
}

// Pulls every row of tile t through the input callback, component by component per row.
int64_t _JP2_Tile_Pull_Rows(JP2_Comp_Handle* h, uint64_t t)
{
    JP2_Comp_Params* p = h->params;
    JP2_Image* im = h->image;
    JP2_Tile const& tile = im->tiles[t];
    int64_t result = 0;
    for (uint64_t y = tile.ty0; result == 0 && y < tile.ty1; ++y)
        for (uint64_t c = 0; result == 0 && c < im->Csiz; ++c) {
            uint64_t const dy = im->YRsiz[c], dx = im->XRsiz[c];
            if (y % dy != 0)
                continue;
            uint64_t const first = _JP2_Ceil(tile.tx0, dx) - _JP2_Ceil(im->XOsiz, dx);
            uint64_t const count = _JP2_Ceil(tile.tx1, dx) - _JP2_Ceil(tile.tx0, dx);
            result = p->input(p->input_row, static_cast<uint16_t>(c), y / dy - _JP2_Ceil(im->YOsiz, dy), first, count,
                              p->input_parameter);
            if (result == 0)
                result = JP2_Format_Comp(h, t, c, p->input_row, h->wavelets);
        }
    return result;
}

// The code-blocks were coded as their rows completed; the packets follow.
int64_t _JP2_Tile_End(JP2_Comp_Handle* h, uint64_t t)
{
    for (uint64_t c = 0; c < h->image->Csiz; ++c)
        if (!JP2_Wavelet_Comp_Complete(h->wavelets[c]))
            return JP2_Error_Fatal;
    return _JP2_Tile_Finish(h, t);
}

// Closes the codestream and the codestream box once every tile is written.
int64_t _JP2_Image_Finish(JP2_Comp_Handle* h)
{
    JP2_Comp_Params* p = h->params;
    JP2_Image* im = h->image;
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
    p->finished = 1;
    h->finished = 1;
    return 0;
}

// Stands in for the input callback under the push interface, where rows come from the caller.
int64_t _JP2_Push_Placeholder(unsigned char*, uint16_t, uint64_t, uint64_t, uint64_t, uint64_t)
{
    return JP2_Error_Input_Callback_Undefined;
}

} // namespace

int64_t JP2_Compress_Image(JP2_Compress_Handle h)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    JP2_Comp_Params* p = h->params;
    JP2_Image* im = h->image;
    if (p->finished || im->tiles)
        return JP2_Error_Fatal;
    uint64_t* budgets = nullptr;
    int64_t result = _JP2_Image_Initialise(h, &budgets);
    for (uint64_t t = 0; result == 0 && t < im->number_of_tiles; ++t) {
        result = _JP2_Tile_Begin(h, t, budgets[t]);
        if (result == 0)
            result = _JP2_Tile_Pull_Rows(h, t);
        if (result == 0)
            result = _JP2_Tile_End(h, t);
    }
    if (budgets)
        JP2_Memory_Free(h->memory, &budgets);
    return result != 0 ? result : _JP2_Image_Finish(h);
}

int64_t JP2_Compress_Image_Begin(JP2_Compress_Handle h)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    JP2_Comp_Params* p = h->params;
    JP2_Image* im = h->image;
    if (p->finished || im->tiles)
        return JP2_Error_Fatal;
    if (!p->input)
        p->input = &_JP2_Push_Placeholder;
    uint64_t* budgets = nullptr;
    int64_t result = _JP2_Image_Initialise(h, &budgets);
    if (result == 0 && im->number_of_tiles != 1)
        result = JP2_Error_Fatal;
    if (result == 0)
        result = _JP2_Tile_Begin(h, 0, budgets[0]);
    if (budgets)
        JP2_Memory_Free(h->memory, &budgets);
    h->pushing = result == 0;
    return result;
}

int64_t JP2_Compress_Image_Middle(JP2_Compress_Handle h, unsigned char const* row_data, uint16_t component,
                                  uint64_t /*row: rows come in the pull order*/)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    if (!h->pushing || !row_data)
        return JP2_Error_Fatal;
    if (component >= h->image->Csiz)
        return JP2_Error_Invalid_Component_Index;
    return JP2_Format_Comp(h, 0, component, row_data, h->wavelets);
}

int64_t JP2_Compress_Image_Finish(JP2_Compress_Handle h)
{
    if (!_JP2_Live(h))
        return JP2_Error_Invalid_Handle;
    if (!h->pushing)
        return JP2_Error_Fatal;
    h->pushing = 0;
    // A tile missing rows would be coded from samples never transformed: refuse it.
    for (uint64_t c = 0; c < h->image->Csiz; ++c)
        if (!JP2_Wavelet_Comp_Complete(h->wavelets[c]))
            return JP2_Error_Fatal;
    int64_t const result = _JP2_Tile_End(h, 0);
    return result != 0 ? result : _JP2_Image_Finish(h);
}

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
    h->pushing = 0;
    return result;
}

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
    if (result != 0)
        _JP2_Release_External_Cache(h);
    return result;
}

namespace {

// The resolution value N over the unit's denominator D and exponent E, reduced to 16 bits.
void _JP2_Reduce_Resolution(uint64_t value, uint64_t unit, uint16_t* pN, uint16_t* pD, int8_t* pE)
{
    uint64_t N = value & 0xFFFFFFFFu;
    uint64_t D = unit == 0 ? 254 : 1;
    int64_t E = unit == 0 ? 4 : (unit == 1 ? 2 : 0);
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
        for (uint64_t k = 9; k >= 2 && !divided; --k)
            if (N % k == 0 && D % k == 0 && D >= k) {
                N /= k;
                D /= k;
                divided = true;
            }
        if (divided)
            continue;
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
    h->colour_space = 40;
    h->params->colour_space = 40;
    return 0;
}

int64_t JP2_Compress_SetLAB(JP2_Compress_Handle h, JP2_Lab_Parameters const* pParameters)
{
    int64_t const result = _JP2_Need_File(h, true);
    if (result != 0)
        return result;
    if (pParameters) {
        h->file->lab = *pParameters;
        h->file->default_lab = 0;
    } else {
        h->file->default_lab = 1;
    }
    h->colour_space = 60;
    h->params->colour_space = 60;
    return 0;
}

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
    uint64_t const size = sizeof(JP2_Palette) + 2 * NPC + 8 + NPC * sizeof(int64_t*) + NPC * NE * sizeof(int64_t);
    auto* block = static_cast<unsigned char*>(JP2_Memory_Alloc(h->memory, static_cast<int64_t>(size)));
    if (!block)
        return JP2_Error_Failure_Malloc;
    auto* p = reinterpret_cast<JP2_Palette*>(block);
    unsigned char* cursor = block + sizeof(JP2_Palette);
    p->entries = NE;
    p->columns = NPC;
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
    uint64_t label_length = item.label_length;
    int64_t const result = _JP2_File_Check_Label(item.label, &label_length);
    if (result != 0)
        return result;
    if (item.xml_length > UINT32_MAX - 64 - label_length)
        return JP2_Error_Maximum_Box_Size_Exceeded;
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
    return result != 0 ? result : _JP2_Simple_Box(h, "uuid", uuid, 16, data, length);
}

int64_t JP2_Compress_SetUUID_Info(JP2_Compress_Handle h, unsigned char const* uuids, uint16_t count,
                                  unsigned char const* url, uint64_t url_length)
{
    int64_t const result = _JP2_Need_File(h, false);
    if (result != 0)
        return result;
    uint64_t L = url_length;
    if (L > 0 && url[L - 1] == 0)
        --L;
    _JP2_Box box;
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

int64_t JP2_Compress_SetIPTC_Data(JP2_Compress_Handle h, unsigned char const* data, uint64_t length)
{
    static unsigned char const kIptc[16] = {0x33, 0xC7, 0xA4, 0xD2, 0xB8, 0x1D, 0x47, 0x23,
                                            0xA0, 0xBA, 0xF1, 0xA3, 0xE0, 0x97, 0xAD, 0x38};
    return JP2_Compress_SetUUID_Data(h, kIptc, data, length);
}
