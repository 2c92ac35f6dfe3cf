/*
 * Turns rows of input samples into the integers or floats that the wavelet stage takes, and
 * manages the memory this needs. One block is first cut into the coding parameters and the records
 * of tile 0; the grid and tile functions then fill in the image geometry and resize the per-tile
 * tables. A second block is cut into the input row and the working rows once the colour transform
 * has been decided. During coding, the shared input row is unpacked for one component at a time.
 * Requirements functions and their set-memory partners follow the same layout, so they must change
 * together.
 */
#include "jpeg2000/coding/jp2c_format.h"

#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2c_compress.h"
#include "jpeg2000/coding/jp2c_rate_dist.h"
#include "jpeg2000/coding/jp2c_wavelet.h"

#include <cmath>
#include <cstring>

namespace {

// The null test comes first so that magic is not read through a null handle.
// JP2_Memory_Comp_Set_Initial_Memory writes magic after its last allocation, so a half-built
// handle does not count as live.
bool _JP2_Format_Live(JP2_Comp_Handle const* h)
{
    return h && h->magic == JP2_Comp_Magic;
}

// Rounds up to a multiple of 8: 13 becomes 16 and 16 stays 16. Pieces laid end to end in a block
// then start on 8-byte boundaries, provided that the block does.
uint64_t _JP2_Format_Align(uint64_t size)
{
    return (size + 7) & ~uint64_t(7);
}

// Rounds the quotient up, so 7 over 2 gives 4. A zero divisor gives 0 instead of a division fault.
uint64_t _JP2_Format_Ceil(uint64_t a, uint64_t b)
{
    return b ? (a + b - 1) / b : 0;
}

void _JP2_Format_Default_Comp(JP2_Comp_Comp_Params& c)
{
    // These are exponents of two: 6 and 6 give code blocks of 64 by 64 samples.
    c.xcb = c.ycb = 6;
    c.style = 0;
    c.levels = 5;
    c.quant = 0;
    c.guard = 2;
    // Filter 1 is the reversible one, for which JP2_Format_Comp keeps the samples as integers.
    c.filter = 1;
    std::memset(c.ppx, 15, sizeof(c.ppx));
    std::memset(c.ppy, 15, sizeof(c.ppy));
}

// The extra block of tiles 1 to tiles - 1: both pointer tables, then the tile records, then
// the component records of each tile.
uint64_t _JP2_Format_Tile_Block_Size(uint64_t tiles, uint64_t components)
{
    // Needs at least 2 tiles, as tiles - 1 is unsigned. For 4 tiles and 3 components it covers two
    // tables of 4 pointers, 3 tile records and 9 component records; the records of tile 0 live in
    // the initial block.
    return 2 * _JP2_Format_Align(tiles * sizeof(void*)) + _JP2_Format_Align((tiles - 1) * sizeof(JP2_Comp_Tile_Params)) +
           (tiles - 1) * components * sizeof(JP2_Comp_Comp_Params);
}

// Rebuilds the per-tile tables for a new number of tiles: tiles that existed keep their
// values, new ones copy the last tile that existed. On failure the old tables stay.
int64_t _JP2_Format_Resize_Tiles(JP2_Comp_Handle* h, uint64_t tiles)
{
    JP2_Coding_Parameters* p = h->params;
    uint64_t const C = h->image->Csiz;
    uint64_t const old = p->tiles;
    if (tiles == old)
        return 0;
    // A single tile needs no extra block, so the tables go back to those of tile 0 inside the
    // initial block. A count of 0 is stored as 1 too.
    if (tiles <= 1) {
        p->tile = p->tile0_tile_table;
        p->comp = p->tile0_comp_table;
        if (p->tile_block)
            JP2_Memory_Free(h->memory, &p->tile_block);
        p->tiles = 1;
        return 0;
    }
    // The old block is freed only after the new one is filled, because the copies below may read
    // records that lie in the old one.
    auto* block = static_cast<unsigned char*>(JP2_Memory_Alloc_Cleared(h->memory, 1, _JP2_Format_Tile_Block_Size(tiles, C)));
    if (!block)
        return JP2_Error_Failure_Malloc;
    unsigned char* cursor = block;
    auto** tile_table = reinterpret_cast<JP2_Comp_Tile_Params**>(cursor);
    cursor += _JP2_Format_Align(tiles * sizeof(void*));
    auto** comp_table = reinterpret_cast<JP2_Comp_Comp_Params**>(cursor);
    cursor += _JP2_Format_Align(tiles * sizeof(void*));
    auto* tile_records = reinterpret_cast<JP2_Comp_Tile_Params*>(cursor);
    cursor += _JP2_Format_Align((tiles - 1) * sizeof(JP2_Comp_Tile_Params));
    auto* comp_records = reinterpret_cast<JP2_Comp_Comp_Params*>(cursor);
    // Tile 0 is carried over by pointer, so its records keep their address through every resize.
    tile_table[0] = p->tile[0];
    comp_table[0] = p->comp[0];
    for (uint64_t t = 1; t < tiles; ++t) {
        // Growing from 3 tiles to 5, tiles 1 and 2 copy themselves while tiles 3 and 4 copy tile
        // 2. Shrinking from 5 to 3 simply drops the last two.
        uint64_t const from = t < old ? t : old - 1;
        tile_table[t] = tile_records + (t - 1);
        *tile_table[t] = *p->tile[from];
        comp_table[t] = comp_records + (t - 1) * C;
        std::memcpy(comp_table[t], p->comp[from], C * sizeof(JP2_Comp_Comp_Params));
    }
    if (p->tile_block)
        JP2_Memory_Free(h->memory, &p->tile_block);
    p->tile_block = block;
    p->tile = tile_table;
    p->comp = comp_table;
    p->tiles = tiles;
    return 0;
}

// One direction of the grid search: sizes of the components, the offset, the factors out.
int64_t _JP2_Format_Grid_Direction(uint64_t const* sizes, uint64_t components, uint64_t O, uint8_t* factors, uint64_t* pSize)
{
    // A component of w samples at factor k fits grid sizes whose top is L = k * (w + ceil(O / k))
    // and whose bottom is L - k + 1. The search intersects these ranges, held as C to F, and
    // returns the low end. Sizes 5 and 4 at offset 0 fail for i = 1; for i = 2 the range 9 to 10
    // meets 10 to 12 at factor 3, so the size is 10 with factors 2 and 3.
    uint64_t a = 0;
    for (uint64_t j = 0; j < components; ++j)
        a = sizes[j] > a ? sizes[j] : a;
    // When no component has samples, the size is 0, the factors stay untouched and the call still
    // succeeds.
    if (a == 0) {
        *pSize = 0;
        return 0;
    }
    // The factors are stored in eight bits, hence the limit of 255 here and for k below.
    for (uint64_t i = 1; i <= 255; ++i) {
        uint64_t F = i * (a + _JP2_Format_Ceil(O, i));
        uint64_t C = F - i + 1;
        bool ok = true;
        for (uint64_t j = 0; ok && j < components; ++j) {
            uint64_t const w = sizes[j];
            if (w == 0)
                continue;
            // Starts at or below the smallest factor that can reach C, so the loop below skips no
            // candidate. The comparison keeps the unsigned difference from wrapping when O is
            // large.
            uint64_t k = (C + w + 1 > O ? C + w + 1 - O : 0) / (w + 2);
            if (k == 0)
                k = 1;
            if (k >= 256) {
                ok = false;
                break;
            }
            uint64_t L = k * (w + _JP2_Format_Ceil(O, k));
            // For sizes 5 and 3 at offset 0, C is 5 and k starts at (5 + 4) / 5 = 1. Its top of 3
            // is too low, so k becomes 2 with a top of 6.
            while (L < C) {
                if (k == 255) {
                    ok = false;
                    break;
                }
                ++k;
                L = k * (w + _JP2_Format_Ceil(O, k));
            }
            if (!ok)
                break;
            F = F < L ? F : L;
            uint64_t const low = L - k + 1;
            C = C > low ? C : low;
            // C and F only move towards each other, so the factors stored for earlier components
            // still fit. Once the range is empty, the next i is tried.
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
    // The factors may hold leftovers of a failed attempt here; the size of 0 goes with the error.
    return JP2_Error_Cannot_Find_Suitable_Grid;
}

// The sign of depth marks signed samples and its magnitude is the bit count. 8 and -8 need 1 byte,
// 12 needs 2, and 24 is read as 4.
int64_t _JP2_Format_Input_Bytes(int64_t depth)
{
    uint64_t const B = static_cast<uint64_t>(depth < 0 ? -depth : depth);
    return B <= 8 ? 1 : (B <= 16 ? 2 : 4);
}

} // namespace

int64_t JP2_Format_SetGrid(JP2_Comp_Handle* h)
{
    if (!_JP2_Format_Live(h))
        return JP2_Error_Invalid_Handle;
    JP2_Image* im = h->image;
    JP2_Coding_Parameters* p = h->params;
    uint64_t W = 0;
    int64_t result = _JP2_Format_Grid_Direction(p->width, im->Csiz, im->XOsiz, im->XRsiz, &W);
    uint64_t const W0 = im->Xsiz;
    // Stored before the error test, so a failed search leaves 0, which JP2_Comp_Check_Parameters
    // rejects.
    im->Xsiz = W;
    if (result != 0)
        return result;
    // The offsets and the tile size were given on the earlier grid, so they scale with it and
    // round up: from 100 to 200, a tile width of 64 becomes 128. Without an earlier size they are
    // kept as given.
    if (W0 != 0 && W != 0 && W != W0) {
        im->XOsiz = _JP2_Format_Ceil(W * im->XOsiz, W0);
        im->XTOsiz = _JP2_Format_Ceil(W * im->XTOsiz, W0);
        im->XTsiz = _JP2_Format_Ceil(W * im->XTsiz, W0);
    }
    uint64_t H = 0;
    result = _JP2_Format_Grid_Direction(p->height, im->Csiz, im->YOsiz, im->YRsiz, &H);
    uint64_t const H0 = im->Ysiz;
    im->Ysiz = H;
    if (result != 0)
        return result;
    if (H0 != 0 && H != 0 && H != H0) {
        im->YOsiz = _JP2_Format_Ceil(H * im->YOsiz, H0);
        im->YTOsiz = _JP2_Format_Ceil(H * im->YTOsiz, H0);
        im->YTsiz = _JP2_Format_Ceil(H * im->YTsiz, H0);
    }
    return 0;
}

int64_t JP2_Format_SetTiles(JP2_Comp_Handle* h)
{
    if (!_JP2_Format_Live(h))
        return JP2_Error_Invalid_Handle;
    JP2_Image* im = h->image;
    auto count = [](uint64_t size, uint64_t offset, uint64_t T) -> uint64_t {
        // A tile size of 0 stands for one tile as large as the grid.
        if (T == 0)
            T = size;
        if (T == 0)
            return 1;
        // Keeps the unsigned subtraction below from wrapping. Past this point, 1000 at offset 0
        // with tiles of 256 gives 4.
        if (size <= offset)
            return 1;
        uint64_t const n = _JP2_Format_Ceil(size - offset, T);
        return n == 0 ? 1 : n;
    };
    uint64_t const across = count(im->Xsiz, im->XTOsiz, im->XTsiz);
    uint64_t const down = count(im->Ysiz, im->YTOsiz, im->YTsiz);
    if (across == im->tiles_across && down == im->tiles_down)
        return 0;
    if (across * down > JP2_Max_Tiles)
        return JP2_Error_Invalid_Tile_Arrangement;
    int64_t const result = _JP2_Format_Resize_Tiles(h, across * down);
    if (result != 0)
        return JP2_Error_Failure_Malloc;
    // The counts are stored after the tables have been resized, so a failed allocation leaves the
    // image and the parameters in agreement.
    im->tiles_across = across;
    im->tiles_down = down;
    im->number_of_tiles = across * down;
    return 0;
}

// Going down to one tile frees the extra block. The handle's image must still exist, because the
// resize reads its component count.
void JP2_Format_Comp_Release_Tiles(JP2_Comp_Handle* h)
{
    if (h && h->params)
        _JP2_Format_Resize_Tiles(h, 1);
}

// The terms follow the order in which JP2_Format_Comp_Set_Initial_Memory lays out the block. The
// last one covers three arrays of 64-bit values: width, height and signedness.
int64_t JP2_Format_Comp_Get_Initial_Requirements(uint64_t* pSize, uint64_t components)
{
    if (!pSize)
        return JP2_Error_Invalid_Pointer;
    uint64_t const C = components;
    *pSize = _JP2_Format_Align(sizeof(JP2_Coding_Parameters)) + 2 * _JP2_Format_Align(sizeof(void*)) +
             _JP2_Format_Align(sizeof(JP2_Comp_Tile_Params)) + _JP2_Format_Align(C * sizeof(JP2_Comp_Comp_Params)) +
             3 * C * sizeof(uint64_t);
    return 0;
}

// The block's size is not passed in, so the caller has to check it first. Fields not set here,
// such as tile_block, which the resize tests, keep what the block held; it must arrive zeroed.
int64_t JP2_Format_Comp_Set_Initial_Memory(JP2_Comp_Handle* h, unsigned char* block, uint64_t* pUsed, uint64_t C)
{
    if (!h || !block || !pUsed)
        return JP2_Error_Invalid_Pointer;
    unsigned char* cursor = block;
    auto* p = reinterpret_cast<JP2_Coding_Parameters*>(cursor);
    cursor += _JP2_Format_Align(sizeof(JP2_Coding_Parameters));
    p->tile0_tile_table = reinterpret_cast<JP2_Comp_Tile_Params**>(cursor);
    cursor += _JP2_Format_Align(sizeof(void*));
    p->tile0_comp_table = reinterpret_cast<JP2_Comp_Comp_Params**>(cursor);
    cursor += _JP2_Format_Align(sizeof(void*));
    p->tile0_tile_table[0] = reinterpret_cast<JP2_Comp_Tile_Params*>(cursor);
    cursor += _JP2_Format_Align(sizeof(JP2_Comp_Tile_Params));
    p->tile0_comp_table[0] = reinterpret_cast<JP2_Comp_Comp_Params*>(cursor);
    cursor += _JP2_Format_Align(C * sizeof(JP2_Comp_Comp_Params));
    p->width = reinterpret_cast<uint64_t*>(cursor);
    p->height = p->width + C;
    p->is_signed = p->height + C;
    cursor += 3 * C * sizeof(uint64_t);
    p->tile = p->tile0_tile_table;
    p->comp = p->tile0_comp_table;
    p->tiles = 1;
    p->tile[0]->markers = 0;
    p->tile[0]->progression = 0;
    p->tile[0]->layers = 1;
    for (uint64_t c = 0; c < C; ++c) {
        _JP2_Format_Default_Comp(p->comp[0][c]);
        p->width[c] = p->height[c] = p->is_signed[c] = 0;
    }
    p->target_size = 0;
    p->quality = 100;
    p->rate_mode = 0;
    // For 10, JP2_Comp_Check_Parameters leaves the colour transform off.
    p->colour.colour_space = 10;
    p->colour.alternative = 10;
    p->colour.default_lab = 1;
    p->colour.mct = 0;
    p->tlm = 0;
    p->host_order = 0;   // little-endian hosts only
    p->byte_order = p->host_order;
    h->params = p;
    *pUsed = static_cast<uint64_t>(cursor - block);
    return 0;
}

// The input row buffer's size: ceil(D / 8) bytes for each of T + 10 samples at a largest
// component depth D of at most 16, else 4 bytes each and 40 more.
static uint64_t _JP2_Format_Input_Row_Bytes(JP2_Image const* im)
{
    uint64_t D = 0;
    for (uint64_t c = 0; c < im->Csiz; ++c) {
        int64_t const d = im->precision[c];
        uint64_t const b = static_cast<uint64_t>(d < 0 ? -d : d);
        D = b > D ? b : D;
    }
    uint64_t const T = im->XTsiz;
    // With T = 100, a depth of 12 gives 2 * 110 = 220 bytes and a depth of 24 gives 440.
    return D <= 16 ? (D + 7) / 8 * (T + 10) : 4 * T + 40;
}

// The result depends on XTsiz and the colour transform flag, so JP2_Comp_Check_Parameters must run
// first and neither may change before the block is laid out. For T = 100 a working row takes 440
// bytes, and the transform adds three more rows.
int64_t JP2_Format_Comp_Get_Main_Requirements(JP2_Comp_Handle* h, uint64_t* pSize)
{
    if (!_JP2_Format_Live(h) || !pSize)
        return JP2_Error_Invalid_Pointer;
    JP2_Image const* im = h->image;
    uint64_t const T = im->XTsiz;
    uint64_t const input = _JP2_Format_Input_Row_Bytes(im);
    uint64_t const row = 4 * T + 40;
    *pSize = _JP2_Format_Align(input) + _JP2_Format_Align(row) + (h->params->colour.mct ? 3 * _JP2_Format_Align(row) : 0);
    return 0;
}

int64_t JP2_Format_Comp_Set_Main_Memory(JP2_Comp_Handle* h, unsigned char* block, uint64_t* pUsed)
{
    if (!_JP2_Format_Live(h) || !block || !pUsed)
        return JP2_Error_Invalid_Pointer;
    JP2_Coding_Parameters* p = h->params;
    JP2_Image const* im = h->image;
    uint64_t const T = im->XTsiz;
    uint64_t const input = _JP2_Format_Input_Row_Bytes(im);
    uint64_t const row = _JP2_Format_Align(4 * T + 40);
    unsigned char* cursor = block;
    p->input_row = cursor;
    cursor += _JP2_Format_Align(input);
    p->rows[0] = reinterpret_cast<int32_t*>(cursor);
    cursor += row;
    // Rows 1 to 3 hold the first three components until the colour transform can run. Without it
    // they are null and row 0 serves every component.
    for (uint64_t k = 1; k < 4; ++k) {
        p->rows[k] = p->colour.mct ? reinterpret_cast<int32_t*>(cursor) : nullptr;
        if (p->colour.mct)
            cursor += row;
    }
    *pUsed = static_cast<uint64_t>(cursor - block);
    return 0;
}

int64_t JP2_Memory_Comp_Get_Initial_Requirements(uint64_t* pSize, uint64_t components)
{
    if (!pSize)
        return JP2_Error_Invalid_Pointer;
    uint64_t format = 0;
    JP2_Format_Comp_Get_Initial_Requirements(&format, components);
    *pSize = _JP2_Format_Align(sizeof(JP2_Comp_Handle)) + format + 7;
    return 0;
}

// The format block starts right behind the handle, so h must head a region of size bytes. Its
// memory object must already be set, since the MSE tables are allocated from it.
int64_t JP2_Memory_Comp_Set_Initial_Memory(JP2_Comp_Handle* h, uint64_t size, uint64_t C)
{
    uint64_t need = 0;
    JP2_Memory_Comp_Get_Initial_Requirements(&need, C);
    if (!h || size < need)
        return JP2_Error_Invalid_Pointer;
    auto* block = reinterpret_cast<unsigned char*>(h) + _JP2_Format_Align(sizeof(JP2_Comp_Handle));
    uint64_t used = 0;
    int64_t const result = JP2_Format_Comp_Set_Initial_Memory(h, block, &used, C);
    if (result != 0)
        return result;
    auto* mse = static_cast<JP2_MSE_Tables*>(JP2_Memory_Alloc_Cleared(h->memory, 1, sizeof(JP2_MSE_Tables)));
    h->mse = mse;
    if (!mse)
        return JP2_Error_Failure_Malloc;
    h->magic = JP2_Comp_Magic;
    h->roi_enhance = 10;
    h->colour_space = 10;
    JP2_Rate_Dist_Init_MSE_LUTs(mse);
    return 0;
}

int64_t JP2_Memory_Comp_Get_Main_Requirements(JP2_Comp_Handle* h, uint64_t* pSize)
{
    return JP2_Format_Comp_Get_Main_Requirements(h, pSize);
}

int64_t JP2_Memory_Comp_Set_Main_Memory(JP2_Comp_Handle* h, unsigned char* block, uint64_t* pUsed)
{
    return JP2_Format_Comp_Set_Main_Memory(h, block, pUsed);
}

// Formats the row in the input row buffer for tile-component (t, c) and hands it on.
int64_t JP2_Format_Comp(JP2_Comp_Handle* h, uint64_t t, uint64_t c, uint64_t /*row: rows come top to bottom*/,
                        JP2_Wavelet_Comp** wavelets)
{
    // With the colour transform, the components of a row must come in ascending order: 0 and 1 are
    // parked in their own rows, and 2 triggers the transform and passes on all three. Components
    // from 3 up go straight through row 0.
    JP2_Coding_Parameters* p = h->params;
    JP2_Image* im = h->image;
    JP2_Component& comp = im->tiles[t].components[c];
    unsigned char const* in = p->input_row;
    uint64_t const n = comp.width;
    int64_t const depth = im->precision[c];
    uint64_t const B = static_cast<uint64_t>(depth < 0 ? -depth : depth);
    if (B > 32)
        return JP2_Error_Bits_Per_Sample_Too_High;
    bool const mct = p->colour.mct && im->tiles[t].mct && c < 3;
    int32_t* out = mct ? p->rows[1 + c] : p->rows[0];
    int64_t const bytes = _JP2_Format_Input_Bytes(depth);
    bool const swap = p->byte_order != p->host_order;
    uint64_t const mask = B >= 32 ? 0xFFFFFFFFu : (uint64_t(1) << B) - 1;
    // B must be at least 1 for this shift; JP2_Comp_Check_Parameters rejects a precision of 0. At
    // 8 bits, half is 128 and mask is 255.
    uint64_t const half = uint64_t(1) << (B - 1);
    bool const reversible = comp.transform == 1;
    // Used on the irreversible path to place samples just below the guard bits. For 8 bits and 2
    // guard bits s is 22, so 72 becomes 72 * 2^22.
    int64_t const s = 32 - static_cast<int64_t>(comp.guard_bits) - static_cast<int64_t>(B);
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t x;
        if (bytes == 1) {
            x = in[i];
        } else if (bytes == 2) {
            uint8_t const a = in[2 * i], b = in[2 * i + 1];
            // The bytes 01 02 read as 0x0102 with swap and as 0x0201 without it.
            x = swap ? (uint64_t(a) << 8 | b) : (uint64_t(b) << 8 | a);
        } else {
            unsigned char const* q = in + 4 * i;
            x = swap ? (uint64_t(q[0]) << 24 | uint64_t(q[1]) << 16 | uint64_t(q[2]) << 8 | q[3])
                     : (uint64_t(q[3]) << 24 | uint64_t(q[2]) << 16 | uint64_t(q[1]) << 8 | q[0]);
        }
        // Unsigned samples are centred on zero: 200 becomes 72 at 8 bits. Signed ones are
        // sign-extended from B bits: 0xFF gives ((255 + 128) & 255) - 128 = -1.
        int64_t v = depth > 0 ? static_cast<int64_t>(x & mask) - static_cast<int64_t>(half)
                              : static_cast<int64_t>((x + half) & mask) - static_cast<int64_t>(half);
        if (reversible) {
            out[i] = static_cast<int32_t>(v);
        } else {
            float const f = s >= 0 ? static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(v) << s))
                                   : static_cast<float>(v);
            // The row is typed as integers but carries float bits on this path; memcpy moves them
            // without breaking the aliasing rules.
            std::memcpy(&out[i], &f, 4);
        }
    }
    if (mct) {
        if (c < 2)
            return 0;
        // The transform is turned on only if the first three components agree in subsampling, so
        // the width of component 0 serves all three.
        uint64_t const w = im->tiles[t].components[0].width;
        int32_t* I0 = p->rows[1];
        int32_t* I1 = p->rows[2];
        int32_t* I2 = p->rows[3];
        if (im->tiles[t].components[2].transform == 1) {
            for (uint64_t i = 0; i < w; ++i) {
                int32_t const r = I0[i], g = I1[i], b = I2[i];
                // Rounding must go towards minus infinity for the inverse to restore g exactly: r
                // = -1, g = 0, b = 0 gives -1, where integer division would give 0. The inputs
                // 100, 50, 20 become 55, -30, 50.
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

