/*
 * Shares the coding passes of one tile's code-blocks out over its layers, working to a byte budget
 * for each. A JP2_Rate is a cursor over one code-block's passes: it holds the slope and byte cost
 * of the next pass not yet included, read from the cache as it moves on. A JP2_Rate_List owns such
 * records and is filled by appending. JP2_Rate_List_Bytes then takes the steepest slopes first,
 * writes lengths and pass counts into the block arrays, and measures each layer by building real
 * packet headers.
 */
#include "jpeg2000/coding/jp2c_rate.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/core/jp2_packet.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The tables hold the passes last first, so entry missing - 1 is the next pass in coding order and
// entry missing is the one before it. With 3 passes and 2 missing, running totals of 70 in entry 1
// and 50 in entry 2 make pass_bytes 20. With nothing missing, the figures become zero and the
// cache is not read.
int64_t _JP2_Rate_Get_Deltas_From_Cache(JP2_Rate* r, JP2_Cache* pCache)
{
    uint64_t const m = r->missing;
    if (m == 0) {
        r->slope = 0;
        r->cumulative = 0;
        r->pass_bytes = 0;
        return 0;
    }
    unsigned char bytes[8];
    uint64_t got = 0;
    int64_t result = JP2_Cache_Read(pCache, r->slopes_position + 4 * (m - 1), 4, &got, bytes);
    if (result != 0)
        return result;
    if (got != 4)
        return JP2_Error_Failure_Read;
    std::memcpy(&r->slope, bytes, 4);
    if ((result = JP2_Cache_Read(pCache, r->bytes_position + 8 * (m - 1), 8, &got, bytes)) != 0)
        return result;
    if (got != 8)
        return JP2_Error_Failure_Read;
    std::memcpy(&r->cumulative, bytes, 8);
    uint64_t before = 0;
    // The first pass coded has no earlier total, and entry m would lie past the end of its table,
    // so before stays 0.
    if (m < r->passes) {
        if ((result = JP2_Cache_Read(pCache, r->bytes_position + 8 * m, 8, &got, bytes)) != 0)
            return result;
        if (got != 8)
            return JP2_Error_Failure_Read;
        std::memcpy(&before, bytes, 8);
    }
    r->pass_bytes = r->cumulative - before;
    return 0;
}

int _JP2_Rate_List_Compare(JP2_Rate const* a, JP2_Rate const* b)
{
    float const da = JP2_Rate_Get_Delta_D(a), db = JP2_Rate_Get_Delta_D(b);
    return da < db ? 1 : (da > db ? -1 : 0);
}

namespace {

template <class Visit>
int64_t _JP2_For_Each_Precinct(JP2_Image* pImage, uint64_t tile, Visit visit)
{
    JP2_Tile& t = pImage->tiles[tile];
    for (uint64_t c = 0; c < pImage->Csiz; ++c) {
        JP2_Component& comp = t.components[c];
        for (uint64_t r = 0; r <= comp.NL; ++r) {
            JP2_Resolution& res = comp.resolutions[r];
            for (uint64_t p = 0; p < res.precincts_across * res.precincts_down; ++p) {
                int64_t const result = visit(c, r, p, res.precincts[p]);
                if (result != 0)
                    return result;
            }
        }
    }
    return 0;
}

// Puts the record at position i back in order among those after it.
void _JP2_Rate_Resort(JP2_Rate** items, uint64_t i, uint64_t count)
{
    // Everything after i must already be in descending order of slope. With slope 3 at i followed
    // by 9, 5, 3 and 1, the search stops at the 1, three pointers move down, and the record lands
    // behind its equal.
    JP2_Rate* moved = items[i];
    // Behind every record of the rest whose slope is greater than or equal to its own.
    JP2_Rate** first = items + i + 1;
    JP2_Rate** last = items + count;
    JP2_Rate** at = std::upper_bound(first, last, moved, [](JP2_Rate const* v, JP2_Rate const* e) {
        return v->slope > e->slope;
    });
    std::memmove(items + i, items + i + 1, static_cast<uint64_t>(at - first) * sizeof(JP2_Rate*));
    *(at - 1) = moved;
}

} // namespace

int64_t JP2_Rate_New(JP2_Rate** ppRate, JP2_Memory* pMemory, JP2_Cache* pCache, uint64_t block,
                     JP2_Block_Array* pBlocks, uint64_t passes, uint64_t bytes_position, uint64_t slopes_position)
{
    *ppRate = nullptr;
    auto* r = static_cast<JP2_Rate*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_Rate)));
    if (!r)
        return JP2_Error_Failure_Malloc;
    r->bytes_position = bytes_position;
    r->slopes_position = slopes_position;
    r->passes = passes;
    r->missing = passes;
    r->block = block;
    r->blocks = pBlocks;
    if (passes > 0) {
        int64_t const result = _JP2_Rate_Get_Deltas_From_Cache(r, pCache);
        if (result != 0) {
            JP2_Memory_Free(pMemory, &r);
            return result;
        }
    }
    *ppRate = r;
    return 0;
}

int64_t JP2_Rate_Delete(JP2_Rate** ppRate, JP2_Memory* pMemory)
{
    return *ppRate ? JP2_Memory_Free(pMemory, ppRate) : 0;
}

// Moves one pass into the given layer. pass_bytes must be spent before missing drops, since the
// reload at the end replaces it with the cost of the following pass.
int64_t JP2_Rate_Include_Pass(JP2_Rate* r, JP2_Cache* pCache, uint64_t layer)
{
    if (r->missing == 0)
        return 0;
    int64_t result = JP2_Block_Array_Add_Code_Length(r->blocks, r->block, layer, r->pass_bytes);
    if (result != 0)
        return result;
    uint64_t const passes = JP2_Block_Array_Get_Code_Passes(r->blocks, r->block, layer);
    if ((result = JP2_Block_Array_Set_Code_Passes(r->blocks, r->block, layer, passes + 1)) != 0)
        return result;
    --r->missing;
    return _JP2_Rate_Get_Deltas_From_Cache(r, pCache);
}

// Takes in passes with neither slope nor bytes, the form in which JP2_Rate_Dist_Mark_Passes leaves
// a pass whose figures were merged into an earlier one. Left in place, their zero slope would sort
// the block behind those with positive slopes and hold back its later passes.
int64_t JP2_Rate_Skip_Zero_Delta_Ds(JP2_Rate* r, JP2_Cache* pCache, uint64_t layer)
{
    while (JP2_Rate_Get_Missing_Passes(r) != 0 && JP2_Rate_Get_Delta_D(r) == 0 && JP2_Rate_Get_Pass_Bytes(r) == 0)
        if (JP2_Rate_Include_Pass(r, pCache, layer) != 0)
            break;
    return 0;
}

int64_t JP2_Rate_List_New(JP2_Rate_List** ppList, JP2_Memory* pMemory, JP2_Cache* pCache, JP2_Image* pImage,
                          uint64_t tile, unsigned char* header_buffer)
{
    *ppList = nullptr;
    auto* l = static_cast<JP2_Rate_List*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_Rate_List)));
    if (!l)
        return JP2_Error_Failure_Malloc;
    l->image = pImage;
    l->tile = tile;
    l->cache = pCache;
    l->memory = pMemory;
    l->header_buffer = header_buffer;
    uint64_t capacity = 0;
    _JP2_For_Each_Precinct(pImage, tile, [&](uint64_t, uint64_t r, uint64_t, JP2_Precinct& p) -> int64_t {
        if (!p.bands)
            return 0;
        for (uint64_t k = 0; k < (r == 0 ? 1u : 3u); ++k)
            capacity += p.bands[k].blocks_across * p.bands[k].blocks_down;
        return 0;
    });
    l->capacity = capacity;
    // A tile without code-blocks still asks for one slot, so that a null result can only mean a
    // failed allocation.
    l->items = static_cast<JP2_Rate**>(JP2_Memory_Alloc_Cleared(pMemory, capacity ? capacity : 1, sizeof(JP2_Rate*)));
    if (!l->items) {
        JP2_Memory_Free(pMemory, &l);
        return JP2_Error_Failure_Malloc;
    }
    *ppList = l;
    return 0;
}

int64_t JP2_Rate_List_Delete(JP2_Rate_List** ppList, JP2_Memory* pMemory)
{
    JP2_Rate_List* l = *ppList;
    if (!l)
        return 0;
    for (uint64_t i = 0; i < l->count; ++i)
        JP2_Rate_Delete(&l->items[i], pMemory);
    JP2_Memory_Free(pMemory, &l->items);
    return JP2_Memory_Free(pMemory, ppList);
}

// The list takes ownership of r in both outcomes: a full list deletes it, so the caller must not
// use or free it after an error.
int64_t JP2_Rate_List_Append(JP2_Rate_List* l, JP2_Rate* r)
{
    if (l->count >= l->capacity) {
        JP2_Rate_Delete(&r, l->memory);
        return JP2_Error_Fatal;
    }
    l->items[l->count++] = r;
    return 0;
}

// Measures a layer exactly, over the precincts not marked empty. Headers 0 to layer are rebuilt on
// each call but only the last one and its body are added, so the cost grows with the layer number.
int64_t _JP2_Rate_List_Calc_Packets(JP2_Rate_List* l, uint64_t layer, uint64_t* pBytes)
{
    JP2_Image* pImage = l->image;
    uint64_t total = 0;
    int64_t const result =
        _JP2_For_Each_Precinct(pImage, l->tile, [&](uint64_t c, uint64_t r, uint64_t p, JP2_Precinct& pr) -> int64_t {
            if (pr.empty)
                return 0;
            // Headers of earlier layers first: the tag trees and length indicators depend on them.
            for (uint64_t f = 0; f <= layer; ++f) {
                uint64_t header = 0;
                int64_t const body = JP2_Packet_Make_Header(pImage, l->memory, l->tile, c, r, p, f, &header,
                                                            l->header_buffer);
                if (body < 0)
                    return body;
                if (f == layer)
                    total += header + static_cast<uint64_t>(body);
            }
            return 0;
        });
    *pBytes = total;
    return result;
}

int64_t JP2_Rate_List_Bytes(JP2_Rate_List* l)
{
    JP2_Image* pImage = l->image;
    JP2_Tile& t = pImage->tiles[l->tile];
    uint64_t const L = t.layers;
    JP2_Rate** items = l->items;
    uint64_t const count = l->count;
    // Code-blocks are coded as their rows complete, not in listing order; equal slopes keep
    // the listing order.
    std::sort(items, items + count, [](JP2_Rate const* a, JP2_Rate const* b) { return a->sequence < b->sequence; });
    std::stable_sort(items, items + count, [](JP2_Rate const* a, JP2_Rate const* b) {
        return _JP2_Rate_List_Compare(a, b) < 0;
    });
    if (L == 0)
        return 0;
    uint64_t S0 = 0;
    _JP2_For_Each_Precinct(pImage, l->tile, [&](uint64_t, uint64_t, uint64_t, JP2_Precinct& p) -> int64_t {
        S0 += JP2_Precinct_Array_Approx_Packet_Header_Size(&p);
        return 0;
    });
    // Records before b have no passes left, so each layer starts its walk there.
    uint64_t b = 0;
    int64_t result = 0;
    // What an inclusion changed, so that a layer that turns out too large can give back its
    // last passes: the packet headers may grow by more than the byte allowed per inclusion.
    struct Undo {
        JP2_Rate* rate;
        JP2_Rate saved;
        uint64_t length, passes;
    };
    std::vector<Undo> undo;
    auto include = [&](uint64_t i, uint64_t f) -> int64_t {
        JP2_Rate* r = items[i];
        // The snapshot is taken before the pass and the free ones that follow it, so one undo
        // entry gives them all back together.
        undo.push_back({r, *r, JP2_Block_Array_Get_Code_Length(r->blocks, r->block, f),
                        JP2_Block_Array_Get_Code_Passes(r->blocks, r->block, f)});
        int64_t res = JP2_Rate_Include_Pass(r, l->cache, f);
        if (res != 0)
            return res;
        JP2_Rate_Skip_Zero_Delta_Ds(r, l->cache, f);
        return 0;
    };
    for (uint64_t f = 0; f < L; ++f) {
        undo.clear();
        uint64_t const a = t.layer_budgets[f];
        // Greedy part on the approximate header sizes.
        uint64_t S = S0;
        // S must not exceed a, or a - S would wrap; the loop keeps this true by adding a pass only
        // when it fits.
        if (S <= a) {
            uint64_t i = b;
            while (i < count) {
                JP2_Rate* r = items[i];
                if (JP2_Rate_Get_Missing_Passes(r) == 0) {
                    if (i == b)
                        ++b;
                    ++i;
                    continue;
                }
                // The greedy part ends at the first pass that does not fit. With a budget of 1000,
                // S0 of 100 and passes of 300, 400 and 250 bytes, S reaches 800 and the third pass
                // stops it.
                if (a - S < JP2_Rate_Get_Pass_Bytes(r))
                    break;
                S += JP2_Rate_Get_Pass_Bytes(r);
                if ((result = include(i, f)) != 0)
                    return result;
                if (JP2_Rate_Get_Missing_Passes(r) == 0) {
                    if (i == b)
                        ++b;
                    ++i;
                } else {
                    _JP2_Rate_Resort(items, i, count);
                }
            }
        }
        // Exact part.
        uint64_t const h = t.layer_budgets[f];
        uint64_t o = 0;
        if ((result = _JP2_Rate_List_Calc_Packets(l, f, &o)) != 0)
            return result;
        if (h >= o) {
            uint64_t allowance = 0;
            uint64_t i = b;
            while (i < count) {
                JP2_Rate* r = items[i];
                if (JP2_Rate_Get_Missing_Passes(r) == 0) {
                    if (i == b)
                        ++b;
                    ++i;
                    continue;
                }
                uint64_t const v = JP2_Rate_Get_Pass_Bytes(r) + 1;
                if (h - o < v) {
                    // Earlier layers stop here, since what they leave over is passed on; the last
                    // layer goes on looking for passes that still fit.
                    if (f + 1 < L)
                        break;
                    // allowance counts the spare header bytes charged since o was last exact,
                    // which a new measurement may win back. With h 1000, o 990, allowance 5 and v
                    // 13, the gap of 10 is too small but 15 is enough, so the packets are measured
                    // again. If o comes back as 986, the pass goes in and o becomes 999.
                    if (h - o + allowance < v) {
                        ++i;
                        continue;
                    }
                    if ((result = _JP2_Rate_List_Calc_Packets(l, f, &o)) != 0)
                        return result;
                    // The measurement may also come out higher, and h - o would then wrap.
                    if (h < o)
                        break;
                    allowance = 0;
                    if (h - o < v) {
                        ++i;
                        continue;
                    }
                }
                if ((result = include(i, f)) != 0)
                    return result;
                o += v;
                ++allowance;
                if (JP2_Rate_Get_Missing_Passes(r) == 0) {
                    if (i == b)
                        ++b;
                    ++i;
                } else {
                    _JP2_Rate_Resort(items, i, count);
                }
            }
        }
        // The layer as it stands, exactly; its last inclusions go back while it is too large.
        if ((result = _JP2_Rate_List_Calc_Packets(l, f, &o)) != 0)
            return result;
        bool undone = false;
        // Entries go back newest first, because a block may have several and its oldest snapshot
        // must be the one that stands in the end.
        while (o > h && !undo.empty()) {
            Undo const& u = undo.back();
            *u.rate = u.saved;
            JP2_Block_Array_Set_Code_Length(u.rate->blocks, u.rate->block, f, u.length);
            JP2_Block_Array_Set_Code_Passes(u.rate->blocks, u.rate->block, f, u.passes);
            undo.pop_back();
            undone = true;
            if ((result = _JP2_Rate_List_Calc_Packets(l, f, &o)) != 0)
                return result;
        }
        // Restored records have their old slopes back but stand where their later ones put them,
        // and some before b may have passes again. The whole array is therefore sorted and the
        // walk restarts at 0.
        if (undone) {
            std::stable_sort(items, items + count, [](JP2_Rate const* x, JP2_Rate const* y) {
                return _JP2_Rate_List_Compare(x, y) < 0;
            });
            b = 0;
        }
        // Unused bytes raise the next layer's budget in the tile itself: a layer that uses 940 of
        // 1000 adds 60 to it.
        if (f + 1 < L && h > o)
            t.layer_budgets[f + 1] += h - o;
    }
    return 0;
}
