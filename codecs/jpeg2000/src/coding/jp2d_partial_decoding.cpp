#include "jpeg2000/coding/jp2d_partial_decoding.h"

#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_markers.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2d_decomp.h"
#include "jpeg2000/coding/jp2d_format.h"
#include "jpeg2000/coding/jp2d_scale.h"
#include "jpeg2000/coding/jp2d_tlm.h"

#include <cstring>

namespace {

uint64_t _JP2_Min(uint64_t a, uint64_t b)
{
    return a < b ? a : b;
}

uint64_t _JP2_Max(uint64_t a, uint64_t b)
{
    return a > b ? a : b;
}

bool _JP2_Scaled_Down(JP2_Scale_Record const* s)
{
    return !s->native && s->down > 1;
}

bool _JP2_Scaled_Up(JP2_Scale_Record const* s)
{
    return !s->native && s->up > 1;
}

// The regions of every component for a request in component 0's output grid, and the
// request's place on the reference grid (X0, X1, Y0, Y1).
void _JP2_Regions(JP2_Decomp_Handle const* pHandle, uint64_t x0, uint64_t x1, uint64_t y0, uint64_t y1,
                  uint64_t* pRegions, uint64_t* pGrid)
{
    JP2_Image const* pImage = pHandle->image;
    JP2_Output_State const* out = pHandle->format;
    JP2_Scale_Record const* scale = pHandle->scale;
    bool const up = _JP2_Scaled_Up(scale);
    uint64_t const k = _JP2_Scaled_Down(scale) ? scale->down : 1;
    uint64_t const u = up ? scale->up : 1;
    uint64_t const W0 = out->out_width[0], H0 = out->out_height[0];
    // Coordinates beyond component 0 land beyond the image for every component; clipping
    // them first keeps the products below in range without changing a result.
    x0 = _JP2_Min(x0, W0);
    x1 = _JP2_Min(x1, W0);
    y0 = _JP2_Min(y0, H0);
    y1 = _JP2_Min(y1, H0);
    pRegions[0] = x0;
    pRegions[1] = x1;
    pRegions[2] = y0;
    pRegions[3] = y1;
    // The request on the reference grid, u times finer when up-scaling.
    uint64_t const ax = uint64_t(pImage->XRsiz[0]) * k, ay = uint64_t(pImage->YRsiz[0]) * k;
    uint64_t const ox = JP2_Ceil_Div(pImage->XOsiz * u, ax), oy = JP2_Ceil_Div(pImage->YOsiz * u, ay);
    uint64_t const GX0 = (x0 + ox) * ax, GX1 = (x1 + ox) * ax;
    uint64_t const GY0 = (y0 + oy) * ay, GY1 = (y1 + oy) * ay;
    auto clamp = [](uint64_t v, uint64_t lo, uint64_t hi) { return v < lo ? lo : v > hi ? hi : v; };
    pGrid[0] = clamp(GX0 / u, pImage->XOsiz, pImage->Xsiz);
    pGrid[1] = clamp(JP2_Ceil_Div(GX1, u), pImage->XOsiz, pImage->Xsiz);
    pGrid[2] = clamp(GY0 / u, pImage->YOsiz, pImage->Ysiz);
    pGrid[3] = clamp(JP2_Ceil_Div(GY1, u), pImage->YOsiz, pImage->Ysiz);
    for (uint64_t c = 1; c < pImage->Csiz; ++c) {
        uint64_t const dx = uint64_t(pImage->XRsiz[c]) * k, dy = uint64_t(pImage->YRsiz[c]) * k;
        uint64_t const ocx = JP2_Ceil_Div(pImage->XOsiz * u, dx), ocy = JP2_Ceil_Div(pImage->YOsiz * u, dy);
        uint64_t* r = pRegions + 4 * c;
        r[0] = _JP2_Min(out->out_width[c], _JP2_Max(JP2_Ceil_Div(GX0, dx), ocx) - ocx);
        r[1] = _JP2_Min(out->out_width[c], _JP2_Max(JP2_Ceil_Div(GX1, dx), ocx) - ocx);
        r[2] = _JP2_Min(out->out_height[c], _JP2_Max(JP2_Ceil_Div(GY0, dy), ocy) - ocy);
        r[3] = _JP2_Min(out->out_height[c], _JP2_Max(JP2_Ceil_Div(GY1, dy), ocy) - ocy);
    }
}

} // namespace

int64_t JP2_Image_Decomp_Reset_Decoding_Handle(JP2_Decomp_Handle* pHandle)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Memory* pMemory = pHandle->memory;
    // After a call that went by the tile-part list only the tiles it read have state.
    uint64_t const first = pHandle->read_range_known ? pHandle->read_first : 0;
    uint64_t const end = pHandle->read_range_known ? pHandle->read_end : pImage->number_of_tiles;
    for (uint64_t t = first; t < end; ++t) {
        JP2_Tile* pTile = &pImage->tiles[t];
        // What the tile-part headers of an earlier call added goes; reading them again
        // brings it back.
        if (pTile->changes) {
            int64_t const result = JP2_Memory_Free(pMemory, &pTile->changes);
            if (result != 0)
                return result;
        }
        pTile->change_count = 0;
        pTile->change_insert = 0;
        pTile->change_capacity = 0;
        pTile->change_current = 0;
        if (pTile->ppt.lengths || pTile->ppt.count)
            JP2_Packed_Header_Slots_Free(&pTile->ppt, pMemory);
        pTile->ppt_base = 0;
        pTile->tile_parts_read = 0;
        pTile->packet_sequence = 0;
        pTile->located_bytes = 0;
        pTile->body_position = 0;
        pTile->header_position = 0;
        pTile->header_end = 0;
        pTile->header_source = JP2_Header_Source_Data;
        pTile->tile_part_end = 0;
        pTile->mct_active = 0;
        pTile->mct_rows[0] = pTile->mct_rows[1] = pTile->mct_rows[2] = nullptr;
        for (uint64_t c = 0; pTile->components && c < pImage->Csiz; ++c)
            pTile->components[c].line_counter = 0;
    }
    pImage->ppm_cursor = pHandle->ppm_cursor_at_start;
    return 0;
}

int64_t JP2_Partial_Decoding_Calculate_Regions(JP2_Decomp_Handle* pHandle, uint64_t x0, uint64_t x1, uint64_t y0,
                                               uint64_t y1)
{
    uint64_t grid[4];
    _JP2_Regions(pHandle, x0, x1, y0, y1, pHandle->format->region, grid);
    JP2_Image* pImage = pHandle->image;
    pImage->window_x0 = grid[0];
    pImage->window_x1 = grid[1];
    pImage->window_y0 = grid[2];
    pImage->window_y1 = grid[3];
    return 0;
}

int64_t JP2_Partial_Decoding_Valid_Region(JP2_Decomp_Handle* pHandle, uint64_t x0, uint64_t x1, uint64_t y0,
                                          uint64_t y1)
{
    int64_t const result = JP2_Partial_Decoding_Calculate_Regions(pHandle, x0, x1, y0, y1);
    if (result != 0)
        return result;
    uint64_t const* region = pHandle->format->region;
    for (uint64_t c = 0; c < pHandle->image->Csiz; ++c)
        if (region[4 * c] >= region[4 * c + 1] || region[4 * c + 2] >= region[4 * c + 3])
            return JP2_Error_Invalid_Region;
    return 0;
}

namespace {

// What a tile-component decodes at the scale asked: the fields of JP2_Component that
// JP2_Partial_Decoding_Init_Components sets, for a tile without records of its own too.
struct _JP2_Levels {
    uint8_t NL;
    uint64_t tcx0, tcy0, tcx1, tcy1;
    uint8_t levels_processed;
    uint64_t step, residual_scale, output_width, output_height;
};

// Over the records of count components of one tile.
template <class TComponent>
void _JP2_Init_Components(JP2_Decomp_Handle* pHandle, TComponent* comps, uint64_t count)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Scale_Record* scale = pHandle->scale;
    if (!_JP2_Scaled_Down(scale)) {
        scale->max_remaining = 1;
        for (uint64_t c = 0; c < count; ++c) {
            TComponent* comp = &comps[c];
            comp->levels_processed = comp->NL;
            comp->step = 1;
            comp->residual_scale = 1;
            comp->output_width = comp->tcx1 - comp->tcx0;
            comp->output_height = comp->tcy1 - comp->tcy0;
            scale->max_width = _JP2_Max(scale->max_width, comp->output_width);
        }
        return;
    }
    uint64_t const k = scale->down;
    uint64_t f = 0;
    while ((uint64_t(1) << f) < k)
        ++f;
    bool const bilevel = pImage->further_flag && pImage->Csiz == 1 && pImage->precision[0] == 1;
    for (uint64_t c = 0; c < count; ++c) {
        TComponent* comp = &comps[c];
        uint64_t const L = comp->NL;
        uint64_t halvings = f;
        // A bi-level image keeps up to a factor of 4 for the averaging, so that it comes
        // out in grey levels.
        if (bilevel && L >= 1)
            halvings = f == 1 ? 0 : _JP2_Min(f - 2, L - 1);
        if (L == 0 || pHandle->palette) {
            comp->levels_processed = static_cast<uint8_t>(L);
            comp->step = 1;
            comp->residual_scale = k;
            comp->output_width = comp->tcx1 - comp->tcx0;
            comp->output_height = comp->tcy1 - comp->tcy0;
        } else {
            uint64_t const skipped = _JP2_Min(halvings, L);
            uint64_t const s = uint64_t(1) << skipped;
            comp->levels_processed = static_cast<uint8_t>(L - skipped);
            comp->step = s;
            comp->residual_scale = k / s;
            comp->output_width = JP2_Ceil_Div(comp->tcx1, s) - JP2_Ceil_Div(comp->tcx0, s);
            comp->output_height = JP2_Ceil_Div(comp->tcy1, s) - JP2_Ceil_Div(comp->tcy0, s);
        }
        scale->max_remaining = _JP2_Max(scale->max_remaining, comp->residual_scale);
        scale->max_width = _JP2_Max(scale->max_width, comp->output_width);
    }
}

} // namespace

void JP2_Partial_Decoding_Init_Components(JP2_Decomp_Handle* pHandle, uint64_t tile)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Tile* pTile = &pImage->tiles[tile];
    if (pTile->components) {
        _JP2_Init_Components(pHandle, pTile->components, pImage->Csiz);
        return;
    }
    // A tile without records counts with the main header's levels, as its records would
    // when they are made.
    if (!pImage->main_components)
        return;
    JP2_Scale_Record* scale = pHandle->scale;
    if (!_JP2_Scaled_Down(scale)) {
        // At full size its widths are its geometry's: the widest of every tile-component,
        // found once, is what the tiles without records add to the largest width.
        if (pHandle->widest_tile_component == 0) {
            uint64_t widest = 1;
            for (uint64_t t = 0; t < pImage->number_of_tiles; ++t)
                for (uint64_t c = 0; c < pImage->Csiz; ++c) {
                    uint64_t const dx = pImage->XRsiz[c] ? pImage->XRsiz[c] : 1;
                    uint64_t const w = JP2_Ceil_Div(pImage->tiles[t].tx1, dx) - JP2_Ceil_Div(pImage->tiles[t].tx0, dx);
                    widest = _JP2_Max(widest, w);
                }
            pHandle->widest_tile_component = widest;
        }
        scale->max_remaining = 1;
        scale->max_width = _JP2_Max(scale->max_width, pHandle->widest_tile_component);
        return;
    }
    _JP2_Levels levels[16];
    for (uint64_t first = 0; first < pImage->Csiz; first += 16) {
        uint64_t const n = pImage->Csiz - first < 16 ? pImage->Csiz - first : 16;
        for (uint64_t i = 0; i < n; ++i) {
            _JP2_Levels& l = levels[i];
            l = _JP2_Levels{};
            l.NL = pImage->main_components[first + i].NL;
            JP2_Component_Get_Geometry(pImage, tile, first + i, &l.tcx0, &l.tcy0, &l.tcx1, &l.tcy1);
        }
        _JP2_Init_Components(pHandle, levels, n);
    }
}

int64_t JP2_Partial_Decoding_Init(JP2_Decomp_Handle* pHandle, uint64_t tile)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Tile* pTile = &pImage->tiles[tile];
    JP2_Partial_Decoding_Init_Components(pHandle, tile);
    pTile->decode = pTile->tx0 < pImage->window_x1 && pImage->window_x0 < pTile->tx1 && pTile->ty0 < pImage->window_y1 &&
                    pImage->window_y0 < pTile->ty1;
    return 0;
}

int64_t JP2_Partial_Decoding_Set_Output_Sizes(JP2_Decomp_Handle* pHandle, uint64_t down, uint64_t up)
{
    JP2_Image* pImage = pHandle->image;
    JP2_Output_State* out = pHandle->format;
    uint64_t const C = pImage->Csiz;
    for (uint64_t c = 0; c < C; ++c) {
        out->comp_x0[c] = JP2_Ceil_Div(pImage->XOsiz, pImage->XRsiz[c]);
        out->comp_y0[c] = JP2_Ceil_Div(pImage->YOsiz, pImage->YRsiz[c]);
        out->comp_width[c] = JP2_Ceil_Div(pImage->Xsiz, pImage->XRsiz[c]) - out->comp_x0[c];
        out->comp_height[c] = JP2_Ceil_Div(pImage->Ysiz, pImage->YRsiz[c]) - out->comp_y0[c];
    }
    if (down > 1) {
        uint64_t const k = down;
        for (uint64_t c = 0; c < C; ++c) {
            uint64_t const x0 = out->comp_x0[c], y0 = out->comp_y0[c];
            uint64_t const x1 = x0 + out->comp_width[c], y1 = y0 + out->comp_height[c];
            if (JP2_Ceil_Div(x0, k) == JP2_Ceil_Div(x1, k) || JP2_Ceil_Div(y0, k) == JP2_Ceil_Div(y1, k))
                return JP2_Error_Scale_Factor_Is_Too_Large;
        }
        // The tiles of the first row and column must add up to the scaled component.
        for (uint64_t c = 0; c < C; ++c) {
            uint64_t width = 0, height = 0;
            uint64_t tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
            for (uint64_t p = 0; p < pImage->tiles_across; ++p) {
                JP2_Component_Get_Geometry(pImage, p, c, &tx0, &ty0, &tx1, &ty1);
                width += JP2_Ceil_Div(tx1, k) - JP2_Ceil_Div(tx0, k);
            }
            for (uint64_t q = 0; q < pImage->tiles_down; ++q) {
                JP2_Component_Get_Geometry(pImage, q * pImage->tiles_across, c, &tx0, &ty0, &tx1, &ty1);
                height += JP2_Ceil_Div(ty1, k) - JP2_Ceil_Div(ty0, k);
            }
            uint64_t const x0 = out->comp_x0[c], y0 = out->comp_y0[c];
            if (width != JP2_Ceil_Div(x0 + out->comp_width[c], k) - JP2_Ceil_Div(x0, k) ||
                height != JP2_Ceil_Div(y0 + out->comp_height[c], k) - JP2_Ceil_Div(y0, k))
                return JP2_Error_Fatal;
            out->out_width[c] = width;
            out->out_height[c] = height;
        }
        *pHandle->scale = JP2_Scale_Record{0, k, 1, pHandle->scale->max_remaining, pHandle->scale->max_width,
                                           pHandle->scale->row_buffers, pHandle->scale->work};
    } else {
        uint64_t const u = up;
        for (uint64_t c = 0; c < C; ++c) {
            out->out_width[c] = out->comp_width[c] * u;
            out->out_height[c] = out->comp_height[c] * u;
        }
        JP2_Scale_Record* s = pHandle->scale;
        s->native = u == 1 && down <= 1;
        s->down = 1;
        s->up = u;
    }
    // Tiles without records get their sizes when the records are made.
    for (uint64_t t = 0; t < pImage->number_of_tiles; ++t)
        for (uint64_t c = 0; pImage->tiles[t].components && c < C; ++c)
            JP2_Partial_Decoding_Scale_Component(pHandle, &pImage->tiles[t].components[c]);
    return 0;
}

void JP2_Partial_Decoding_Scale_Component(JP2_Decomp_Handle const* pHandle, JP2_Component* comp)
{
    JP2_Scale_Record const* s = pHandle->scale;
    if (!s->native && s->down > 1) {
        uint64_t const k = s->down;
        comp->scaled_width = JP2_Ceil_Div(comp->tcx1, k) - JP2_Ceil_Div(comp->tcx0, k);
        comp->scaled_height = JP2_Ceil_Div(comp->tcy1, k) - JP2_Ceil_Div(comp->tcy0, k);
        return;
    }
    comp->scaled_width = (comp->tcx1 - comp->tcx0) * s->up;
    comp->scaled_height = (comp->tcy1 - comp->tcy0) * s->up;
}

namespace {

// The tiles decode one at a time, each tile-component holding a stripe of code-block rows
// and the synthesis rows across its width: refuse a tile whose working rows alone would
// pass the memory budget, before anything of it is read or allocated.
int64_t _JP2_Check_Tile_Budget(JP2_Decomp_Handle* pHandle)
{
    JP2_Image const* pImage = pHandle->image;
    uint64_t const budget = pHandle->memory->budget;
    if (budget == 0)
        return 0;
    for (uint64_t t = pHandle->decode_first; t < pHandle->decode_end; ++t) {
        JP2_Tile const* pTile = &pImage->tiles[t];
        if (!pTile->decode || (!pTile->components && !pImage->main_components))
            continue;
        uint64_t need = 0;
        for (uint64_t c = 0; c < pImage->Csiz; ++c) {
            JP2_Component const* comp = pTile->components ? &pTile->components[c] : &pImage->main_components[c];
            uint64_t tcx0 = 0, tcy0 = 0, tcx1 = 0, tcy1 = 0;
            JP2_Component_Get_Geometry(pImage, t, c, &tcx0, &tcy0, &tcx1, &tcy1);
            uint64_t const width = tcx1 > tcx0 ? tcx1 - tcx0 : 0;
            uint64_t const rows = (uint64_t(1) << (comp->ycb < 16 ? comp->ycb : 16)) + 16;
            uint64_t part = 0;
            if (__builtin_mul_overflow(width, rows * 4, &part) || __builtin_add_overflow(need, part + 4096, &need))
                return JP2_Error_Memory_Budget_Exceeded;
        }
        if (need > budget)
            return JP2_Error_Memory_Budget_Exceeded;
    }
    return 0;
}

} // namespace

namespace {

// Output clipping for the caller's region, and the reference grid row it ends at, with the
// decode window left as it was.
uint64_t _JP2_Strip_Limit(JP2_Decomp_Handle* pHandle, uint64_t x0, uint64_t x1, uint64_t y0, uint64_t y1)
{
    JP2_Image* pImage = pHandle->image;
    uint64_t const saved[4] = {pImage->window_x0, pImage->window_x1, pImage->window_y0, pImage->window_y1};
    JP2_Partial_Decoding_Calculate_Regions(pHandle, x0, x1, y0, y1);
    uint64_t const limit = pImage->window_y1 < pImage->tiles[0].ty1 ? pImage->window_y1 : pImage->tiles[0].ty1;
    pImage->window_x0 = saved[0];
    pImage->window_x1 = saved[1];
    pImage->window_y0 = saved[2];
    pImage->window_y1 = saved[3];
    return limit;
}

// The rows of one strip from where the tile's rows stand; the last strip ends the sequence.
int64_t _JP2_Strip_Rows(JP2_Decomp_Handle* pHandle, uint64_t limit, uint64_t y1)
{
    pHandle->runs_delivered = 0;
    int64_t result = JP2_Decomp_Decode_Tile_Rows(pHandle, 0, pHandle->strip_wavelets, &pHandle->strip_grid_row, limit);
    if (result != 0) {
        pHandle->strip_active = 0;
        JP2_Decomp_Decode_Tile_Finish(pHandle, 0, &pHandle->strip_wavelets, result);
        JP2_Image_Decomp_Reset_Decoding_Handle(pHandle);
        return result;
    }
    pHandle->strip_next = y1;
    if (y1 >= pHandle->format->out_height[0] || pHandle->strip_grid_row >= pHandle->image->tiles[0].ty1)
        result = JP2_Image_Decomp_End_Strips(pHandle);
    if (result == 0 && pHandle->runs_delivered == 0)
        result = JP2_Error_Invalid_Stream;
    return result;
}

// Reads the tile-parts in codestream order and decodes each tile, in tile order, as soon as
// the last tile-part its headers announce is read, releasing its records: the records held
// at once are those of the tiles still open, not those of every tile of the image (a
// codestream of tens of thousands of small tiles would otherwise hold all of them). Tiles
// wait until some tile has located code-block bytes, so that damage before any data still
// fails the whole decoding before anything is delivered. *pDecodeFailed tells a failed
// decoding (which has released what it holds) from a failed reading.
int64_t _JP2_Read_And_Decode_Finished_Tiles(JP2_Decomp_Handle* pHandle, bool* pDecodeFailed)
{
    JP2_Image* pImage = pHandle->image;
    uint64_t const tiles = pImage->number_of_tiles;
    // Only the tiles of the call's range are decoded, and only their marks are read.
    uint64_t const first = pHandle->decode_first, end = pHandle->decode_end;
    for (uint64_t t = first; t < end; ++t) {
        pImage->tiles[t].parts_complete = 0;
        pImage->tiles[t].finished = 0;
    }
    // The marks hold for this reading only: a later region reads every tile-part again.
    struct CClear {
        JP2_Image* pImage;
        uint64_t first, end;
        ~CClear()
        {
            for (uint64_t t = first; t < end; ++t)
                pImage->tiles[t].finished = 0;
        }
    } const clear{pImage, first, end};
    uint64_t cursor = first;
    bool located = false;
    // Decodes, in tile order, the tiles whose last tile-part is read.
    auto const decode_finished = [&]() -> int64_t {
        while (located && cursor < end) {
            JP2_Tile& t = pImage->tiles[cursor];
            if (t.decode && !t.parts_complete)
                break;
            if (t.decode && t.arrays_present) {
                int64_t result = JP2_Decomp_Decode_Tile(pHandle, cursor);
                if (result != 0) {
                    *pDecodeFailed = true;
                    return result;
                }
                t.finished = 1;
                if ((result = JP2_Decomp_Release_Tile_Components(pHandle, cursor)) != 0)
                    return result;
            }
            ++cursor;
        }
        return 0;
    };
    int64_t result = 0;
    if (pHandle->parts_complete && pImage->ppm.count == 0) {
        pHandle->read_range_known = 1;
        pHandle->read_first = first;
        pHandle->read_end = end;
        // The tile-parts of other tiles would only have their headers read and passed over.
        for (uint64_t i = 0; i < pHandle->part_count; ++i) {
            JP2_Tile_Part_Entry const& entry = pHandle->parts[i];
            if (entry.tile < first || entry.tile >= end || !pImage->tiles[entry.tile].decode ||
                pImage->tiles[entry.tile].finished)
                continue;
            uint64_t next = 0;
            uint64_t tile = tiles;
            if ((result = JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(pHandle, entry.position, &next, &tile)) != 0)
                return result;
            if (tile < tiles && pImage->tiles[tile].located_bytes != 0)
                located = true;
            if ((result = decode_finished()) != 0)
                return result;
        }
        return 0;
    }
    pHandle->read_range_known = 0;
    bool const learn = !pHandle->parts_complete && pImage->ppm.count == 0;
    if (learn)
        pHandle->part_count = 0;
    uint64_t position = pHandle->first_tile_part;
    for (;;) {
        uint64_t next = 0;
        uint64_t tile = tiles;
        if ((result = JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(pHandle, position, &next, &tile)) != 0)
            return result;
        if (learn && tile < tiles) {
            if (pHandle->part_count == pHandle->part_capacity) {
                uint64_t const capacity = pHandle->part_capacity ? 2 * pHandle->part_capacity : 256;
                auto* grown = static_cast<JP2_Tile_Part_Entry*>(
                    JP2_Memory_Alloc(pHandle->memory, static_cast<int64_t>(capacity * sizeof(JP2_Tile_Part_Entry))));
                if (!grown)
                    return JP2_Error_Failure_Malloc;
                if (pHandle->part_count != 0)
                    std::memcpy(grown, pHandle->parts, pHandle->part_count * sizeof(JP2_Tile_Part_Entry));
                if (pHandle->parts && (result = JP2_Memory_Free(pHandle->memory, &pHandle->parts)) != 0) {
                    JP2_Memory_Free(pHandle->memory, &grown);
                    return result;
                }
                pHandle->parts = grown;
                pHandle->part_capacity = capacity;
            }
            pHandle->parts[pHandle->part_count++] = JP2_Tile_Part_Entry{position, tile};
        }
        if (tile < tiles && pImage->tiles[tile].located_bytes != 0)
            located = true;
        if ((result = decode_finished()) != 0)
            return result;
        uint16_t marker = 0;
        if (next == 0 || JP2_Cache_Read_UShort(pHandle->cache, next, &marker) != 0 || marker == JP2_Marker_EOC) {
            // Every tile-part header was read: later calls may go by the list.
            pHandle->parts_complete = learn && pHandle->damage == 0 && tile < tiles;
            return 0;
        }
        position = next;
    }
}

} // namespace

int64_t JP2_Image_Decomp_End_Strips(JP2_Decomp_Handle* pHandle)
{
    if (!pHandle->strip_active)
        return 0;
    pHandle->strip_active = 0;
    int64_t const result = JP2_Decomp_Decode_Tile_Finish(pHandle, 0, &pHandle->strip_wavelets, 0);
    JP2_Scale_Free_Structure(pHandle);
    return result;
}

int64_t JP2_Image_Decomp_Region(JP2_Decomp_Handle* pHandle, uint64_t x0, uint64_t x1, uint64_t y0, uint64_t y1)
{
    int64_t result = JP2_Decomp_Check_Handle(pHandle);
    if (result != 0)
        return result;
    // Rows go nowhere without the output callback: refuse before any work.
    if (!pHandle->output_callback)
        return JP2_Error_Invalid_Pointer;
    JP2_Image* pImage = pHandle->image;
    JP2_Memory* pMemory = pHandle->memory;
    if (x0 == x1 && y0 == y1) {
        x0 = 0;
        y0 = 0;
        x1 = pHandle->format->out_width[0];
        y1 = pHandle->format->out_height[0];
    }
    if (pHandle->strip_active) {
        if (x0 == pHandle->strip_x0 && x1 == pHandle->strip_x1 && y0 == pHandle->strip_next && y1 > y0 &&
            JP2_Partial_Decoding_Valid_Region(pHandle, x0, x1, y0, y1) == 0) {
            // Valid_Region set the window to the strip; the tile's rows were set up for the
            // window down to the bottom.
            pImage->window_x0 = pHandle->strip_window[0];
            pImage->window_x1 = pHandle->strip_window[1];
            pImage->window_y0 = pHandle->strip_window[2];
            pImage->window_y1 = pHandle->strip_window[3];
            uint64_t const limit = _JP2_Strip_Limit(pHandle, x0, x1, y0, y1);
            return _JP2_Strip_Rows(pHandle, limit, y1);
        }
        if ((result = JP2_Image_Decomp_End_Strips(pHandle)) != 0)
            return result;
    }
    auto const restart = [&]() -> int64_t {
        int64_t r = JP2_Image_Decomp_Reset_Decoding_Handle(pHandle);
        uint64_t const first = pHandle->read_range_known ? pHandle->read_first : 0;
        uint64_t const end = pHandle->read_range_known ? pHandle->read_end : pImage->number_of_tiles;
        for (uint64_t t = first; r == 0 && t < end; ++t)
            if (pImage->tiles[t].arrays_present)
                r = JP2_Tile_Free_Resolution_to_Block_Arrays(pImage->tiles, pMemory, pImage, t);
        return r;
    };
    if ((result = restart()) != 0)
        return result;
    if ((result = JP2_Partial_Decoding_Valid_Region(pHandle, x0, x1, y0, y1)) != 0)
        return result;
    // One tile at its own scale, read from the top in strips: decode for the window down to
    // the bottom and stop after the strip, so that the next strip goes on from there.
    JP2_Scale_Record const* pScale = pHandle->scale;
    bool const strips = pImage->number_of_tiles == 1 && (pScale->native || (pScale->down <= 1 && pScale->up <= 1)) &&
                        y1 < pHandle->format->out_height[0];
    if (strips && (result = JP2_Partial_Decoding_Valid_Region(pHandle, x0, x1, y0, pHandle->format->out_height[0])) != 0)
        return result;
    pHandle->scale->max_remaining = 1;
    pHandle->scale->max_width = 1;
    pHandle->decode_first = pImage->number_of_tiles;
    pHandle->decode_end = 0;
    for (uint64_t t = 0; t < pImage->number_of_tiles; ++t) {
        if ((result = JP2_Partial_Decoding_Init(pHandle, t)) != 0)
            return result;
        if (pImage->tiles[t].decode) {
            pHandle->decode_first = t < pHandle->decode_first ? t : pHandle->decode_first;
            pHandle->decode_end = t + 1;
        }
    }
    if (pHandle->decode_first > pHandle->decode_end)
        pHandle->decode_first = pHandle->decode_end;
    if ((result = _JP2_Check_Tile_Budget(pHandle)) != 0)
        return result;
    if ((result = JP2_Scale_Init_Structure(pHandle)) != 0)
        return result;
    auto const fail = [&](int64_t code) {
        JP2_Scale_Free_Structure(pHandle);
        restart();
        return code;
    };
    bool read = false;
    pHandle->damage = 0;
    pHandle->tile_parts_read = 0;
    // Reading through the TLM index or from the first tile-part on may touch every tile;
    // reading by the tile-part list says which it read.
    pHandle->read_range_known = 0;
    if (pImage->tlm && JP2_TLM_Marker_Array_Get_Num_Markers(pImage->tlm) != 0) {
        read = JP2_TLM_Marker_Array_Read_Tile_Parts_and_Packet_Headers(pImage->tlm, pHandle->first_tile_part, pHandle) == 0;
        if (!read) {
            // The index does not fit the codestream: read it again tile-part by tile-part.
            if ((result = restart()) != 0)
                return fail(result);
            for (uint64_t t = 0; t < pImage->number_of_tiles; ++t)
                JP2_Partial_Decoding_Init(pHandle, t);
            pHandle->damage = 0;
            pHandle->tile_parts_read = 0;
        }
    }
    pHandle->runs_delivered = 0;
    if (!read && !strips) {
        bool decodeFailed = false;
        if ((result = _JP2_Read_And_Decode_Finished_Tiles(pHandle, &decodeFailed)) != 0) {
            // A failing tile releases the line buffers and every tile's arrays itself.
            if (decodeFailed) {
                restart();
                return result;
            }
            return fail(result);
        }
    } else if (!read && (result = JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(pHandle, pHandle->first_tile_part)) != 0) {
        return fail(result);
    }
    // Damage before the first code-block byte of any tile, or no tile-part at all, leaves
    // nothing but the level shift to deliver: a flat image is no decoding, and is not
    // reported as one.
    uint64_t located = 0;
    for (uint64_t t = pHandle->decode_first; t < pHandle->decode_end; ++t)
        if (pImage->tiles[t].decode)
            located += pImage->tiles[t].located_bytes;
    if (located == 0 && pHandle->damage != 0)
        return fail(pHandle->damage);
    if (located == 0 && pHandle->tile_parts_read == 0)
        return fail(JP2_Error_Invalid_Stream);
    if (strips && pImage->tiles[0].decode && pImage->tiles[0].arrays_present) {
        uint64_t const limit = _JP2_Strip_Limit(pHandle, x0, x1, y0, y1);
        if ((result = JP2_Decomp_Decode_Tile_Begin(pHandle, 0, &pHandle->strip_wavelets)) != 0) {
            if (pHandle->strip_wavelets)
                JP2_Decomp_Decode_Tile_Finish(pHandle, 0, &pHandle->strip_wavelets, result);
            restart();
            return result;
        }
        pHandle->strip_active = 1;
        pHandle->strip_window[0] = pImage->window_x0;
        pHandle->strip_window[1] = pImage->window_x1;
        pHandle->strip_window[2] = pImage->window_y0;
        pHandle->strip_window[3] = pImage->window_y1;
        pHandle->strip_x0 = x0;
        pHandle->strip_x1 = x1;
        pHandle->strip_grid_row = pImage->tiles[0].ty0;
        return _JP2_Strip_Rows(pHandle, limit, y1);
    }
    for (uint64_t t = pHandle->decode_first; t < pHandle->decode_end; ++t) {
        if (!pImage->tiles[t].decode)
            continue;
        // A failing tile releases the line buffers and every tile's arrays itself.
        if ((result = JP2_Decomp_Decode_Tile(pHandle, t)) != 0 ||
            (result = JP2_Decomp_Release_Tile_Components(pHandle, t)) != 0) {
            restart();
            return result;
        }
    }
    JP2_Scale_Free_Structure(pHandle);
    // A codestream whose tiles hold nothing of the region delivers no sample: the caller
    // would take its untouched buffer for the image.
    if (pHandle->runs_delivered == 0)
        return JP2_Error_Invalid_Stream;
    return 0;
}
