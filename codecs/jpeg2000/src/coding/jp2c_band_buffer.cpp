#include "jpeg2000/coding/jp2c_band_buffer.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2c_code_block.h"
#include "jpeg2000/coding/jp2c_compress.h"

#include <algorithm>
#include <cstring>

namespace {

// Codes the code-blocks whose last row has arrived, then lets go of the rows no code-block
// still needs.
int64_t _JP2_Code_Complete_Blocks(JP2_Band_Buffer_Comp* b)
{
    JP2_Comp_Handle* h = b->handle;
    JP2_CB_Work* work = h->cb_work;
    while (b->next_block < b->block_count && b->blocks[b->next_block].top + b->blocks[b->next_block].height <= b->received) {
        JP2_Band_Block_Ref const& ref = b->blocks[b->next_block++];
        if (ref.top < b->first_row)
            return JP2_Error_Fatal;
        uint32_t const* origin = b->samples + (ref.top - b->first_row) * b->width + ref.left;
        for (uint64_t y = 0; y < ref.height; ++y)
            for (uint64_t x = 0; x < ref.width; ++x)
                work->samples[JP2_CB_Index(x, y, ref.width)] = origin[y * b->width + x];
        h->block_sequence = ref.sequence;
        int64_t const result = JP2_Code_CB_Encode_Block(h, b->component, ref.band, ref.index, b->zero_table, b->resolution);
        if (result != 0)
            return result;
    }
    uint64_t const keep_from = b->next_block < b->block_count
                                   ? std::min(b->blocks[b->next_block].top, b->received)
                                   : b->received;
    if (keep_from > b->first_row) {
        uint64_t const held = b->received - b->first_row;
        uint64_t const dropped = keep_from - b->first_row;
        if (held > dropped)
            std::memmove(b->samples, b->samples + dropped * b->width, (held - dropped) * b->width * 4);
        b->first_row = keep_from;
        JP2_Comp_Lines_Held(h, 0, dropped);
    }
    return 0;
}

} // namespace

void JP2_Comp_Lines_Held(JP2_Comp_Handle* h, uint64_t taken, uint64_t released)
{
    h->lines_held = h->lines_held + taken - released;
    if (h->lines_held > h->lines_held_peak)
        h->lines_held_peak = h->lines_held;
}

int64_t JP2_Band_Buffer_Comp_New(JP2_Band_Buffer_Comp** ppBuffer, JP2_Memory* pMemory, JP2_Comp_Handle* pHandle,
                                 uint64_t tile, uint64_t component, uint64_t r, uint64_t type, float gain,
                                 uint64_t* pSequence)
{
    *ppBuffer = nullptr;
    JP2_Image* im = pHandle->image;
    JP2_Component& comp = im->tiles[tile].components[component];
    JP2_Resolution& res = comp.resolutions[r];
    uint64_t const k = r == 0 ? 0 : type - 1;
    auto* b = static_cast<JP2_Band_Buffer_Comp*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_Band_Buffer_Comp)));
    if (!b)
        return JP2_Error_Failure_Malloc;
    *ppBuffer = b;
    b->handle = pHandle;
    b->component = &comp;
    b->resolution = r;
    b->type = type;
    b->width = res.band_x1[type] - res.band_x0[type];
    b->height = res.band_y1[type] - res.band_y0[type];
    b->zero_table = JP2_Image_Get_Zero_Coding_Table(im, type);
    uint64_t const precincts = res.precincts_across * res.precincts_down;
    uint64_t count = 0;
    for (uint64_t q = 0; q < precincts; ++q) {
        JP2_Precinct& pr = res.precincts[q];
        if (!pr.bands)
            continue;
        JP2_Band& band = pr.bands[k];
        band.scaled_step = band.step * gain;
        if (band.blocks)
            count += band.blocks->count;
    }
    if (count != 0) {
        b->blocks = static_cast<JP2_Band_Block_Ref*>(JP2_Memory_Alloc_Cleared(pMemory, count, sizeof(JP2_Band_Block_Ref)));
        if (!b->blocks)
            return JP2_Error_Failure_Malloc;
    }
    // Listed in precinct order, as rate control has always seen them; coded by rows.
    uint64_t tallest = 0;
    for (uint64_t q = 0; q < precincts; ++q) {
        JP2_Precinct& pr = res.precincts[q];
        if (!pr.bands || !pr.bands[k].blocks)
            continue;
        JP2_Band& band = pr.bands[k];
        for (uint64_t i = 0; i < band.blocks->count; ++i) {
            uint64_t x0 = 0, y0 = 0, w = 0, bh = 0;
            JP2_Block_Array_Get_Position(band.blocks, i, &x0, &y0, &w, &bh);
            uint64_t const sequence = (*pSequence)++;
            if (w * bh == 0)
                continue;
            if (x0 < res.band_x0[type] || y0 < res.band_y0[type] || x0 - res.band_x0[type] + w > b->width ||
                y0 - res.band_y0[type] + bh > b->height)
                return JP2_Error_Fatal;
            JP2_Band_Block_Ref& ref = b->blocks[b->block_count++];
            ref.band = &band;
            ref.index = i;
            ref.left = x0 - res.band_x0[type];
            ref.top = y0 - res.band_y0[type];
            ref.width = w;
            ref.height = bh;
            ref.sequence = sequence;
            tallest = bh > tallest ? bh : tallest;
        }
    }
    std::stable_sort(b->blocks, b->blocks + b->block_count, [](JP2_Band_Block_Ref const& x, JP2_Band_Block_Ref const& y) {
        return x.top + x.height < y.top + y.height;
    });
    // The code-block grid is one for the whole band, so a row of code-blocks is as tall as
    // its tallest member and rows of code-blocks do not overlap.
    b->capacity = b->block_count != 0 ? tallest : 0;
    if (b->capacity != 0) {
        b->samples = static_cast<uint32_t*>(JP2_Memory_Alloc_Cleared(pMemory, b->capacity * b->width, 4));
        if (!b->samples)
            return JP2_Error_Failure_Malloc;
    }
    return 0;
}

int64_t JP2_Band_Buffer_Comp_Delete(JP2_Band_Buffer_Comp** ppBuffer, JP2_Memory* pMemory)
{
    JP2_Band_Buffer_Comp* b = *ppBuffer;
    if (!b)
        return 0;
    if (b->capacity != 0 && b->received > b->first_row)
        JP2_Comp_Lines_Held(b->handle, 0, b->received - b->first_row);
    if (b->samples)
        JP2_Memory_Free(pMemory, &b->samples);
    if (b->blocks)
        JP2_Memory_Free(pMemory, &b->blocks);
    return JP2_Memory_Free(pMemory, ppBuffer);
}

int64_t JP2_Band_Buffer_Put_Next_Line(JP2_Band_Buffer_Comp* b, void const* row)
{
    if (b->received >= b->height)
        return JP2_Error_Fatal;
    if (b->capacity == 0) {
        // No code-block takes samples from this band.
        ++b->received;
        b->first_row = b->received;
        return 0;
    }
    if (b->received - b->first_row >= b->capacity)
        return JP2_Error_Fatal;
    std::memcpy(b->samples + (b->received - b->first_row) * b->width, row, b->width * 4);
    ++b->received;
    JP2_Comp_Lines_Held(b->handle, 1, 0);
    return _JP2_Code_Complete_Blocks(b);
}

bool JP2_Band_Buffer_Comp_Complete(JP2_Band_Buffer_Comp const* b)
{
    return b->received >= b->height && b->next_block >= b->block_count;
}
