#include "jpeg2000/image/jp2_adt_block_array.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"

#include <cstring>

uint64_t JP2_Block_Array_Segments_For_Passes(uint64_t passes, bool termination, bool bypass)
{
    if (passes == 0)
        return 1;
    if (termination)
        return passes;
    if (!bypass || passes <= 10)
        return 1;
    // Ten passes in the first segment, then per bit-plane a raw segment of two passes and
    // an arithmetic-coded one.
    uint64_t const u = passes - 10;
    return 1 + 2 * (u / 3) + (u % 3 != 0);
}

int64_t JP2_Block_Array_New(JP2_Block_Array** ppArray, JP2_Memory* pMemory, JP2_Component const* pComponent,
                            JP2_Band* pBand, uint64_t layers, uint64_t block_width, uint64_t block_height)
{
    *ppArray = nullptr;
    auto* pArray = static_cast<JP2_Block_Array*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_Block_Array)));
    if (!pArray)
        return JP2_Error_Failure_Malloc;
    uint64_t const n = pBand->blocks_across * pBand->blocks_down;
    // A code-block receives at most 3 × P − 2 passes for P coded bit-planes, P at most the
    // band's M_b plus the ROI shift; the decoder handles no more than 30 planes. Before the
    // band's M_b is known (the encoder) the largest count is kept.
    int64_t planes = pBand->bit_planes > 0 ? pBand->bit_planes + pComponent->roi_shift : JP2_Block_Max_Planes;
    if (planes > JP2_Block_Max_Planes)
        planes = JP2_Block_Max_Planes;
    if (planes < 1)
        planes = 1;
    uint64_t const passes = 3 * static_cast<uint64_t>(planes) - 2;
    pArray->band = pBand;
    pArray->block_width = block_width;
    pArray->block_height = block_height;
    pArray->slots = JP2_Block_Array_Segments_For_Passes(passes, pComponent->style_termination, pComponent->style_bypass);
    pArray->layers = layers;
    pArray->count = n;
    bool ok = n != 0;
    if (ok) {
        pArray->lblock = static_cast<uint8_t*>(JP2_Memory_Alloc_Cleared(pMemory, n, 1));
        pArray->passes_read = static_cast<uint8_t*>(JP2_Memory_Alloc_Cleared(pMemory, n, 1));
        uint64_t cells = 0;
        ok = pArray->lblock && pArray->passes_read && !__builtin_mul_overflow(n, pArray->slots, &cells);
        if (ok)
            pArray->segment_lengths = static_cast<uint64_t*>(JP2_Memory_Alloc_Cleared(pMemory, cells, 8));
        ok = ok && pArray->segment_lengths;
        if (ok && layers != 0) {
            ok = !__builtin_mul_overflow(n, layers, &cells);
            if (ok) {
                pArray->code_lengths = static_cast<uint64_t*>(JP2_Memory_Alloc_Cleared(pMemory, cells, 8));
                pArray->coding_passes = static_cast<uint8_t*>(JP2_Memory_Alloc_Cleared(pMemory, cells, 1));
                pArray->code_positions = static_cast<uint64_t*>(JP2_Memory_Alloc_Cleared(pMemory, cells, 8));
                ok = pArray->code_lengths && pArray->coding_passes && pArray->code_positions;
            }
        }
    }
    if (!ok) {
        JP2_Block_Array_Delete(&pArray, pMemory);
        return JP2_Error_Failure_Malloc;
    }
    JP2_Block_Array_Reset(pArray);
    *ppArray = pArray;
    return 0;
}

int64_t JP2_Block_Array_Delete(JP2_Block_Array** ppArray, JP2_Memory* pMemory)
{
    JP2_Block_Array* pArray = *ppArray;
    int64_t result = 0;
    if (pArray->lblock && (result = JP2_Memory_Free(pMemory, &pArray->lblock)) != 0)
        return result;
    if (pArray->passes_read && (result = JP2_Memory_Free(pMemory, &pArray->passes_read)) != 0)
        return result;
    if (pArray->segment_lengths && (result = JP2_Memory_Free(pMemory, &pArray->segment_lengths)) != 0)
        return result;
    if (pArray->code_lengths && (result = JP2_Memory_Free(pMemory, &pArray->code_lengths)) != 0)
        return result;
    if (pArray->coding_passes && (result = JP2_Memory_Free(pMemory, &pArray->coding_passes)) != 0)
        return result;
    if (pArray->code_positions && (result = JP2_Memory_Free(pMemory, &pArray->code_positions)) != 0)
        return result;
    return JP2_Memory_Free(pMemory, ppArray);
}

int64_t JP2_Block_Array_Reset(JP2_Block_Array* pArray)
{
    uint64_t const n = pArray->count;
    std::memset(pArray->lblock, 3, n);
    std::memset(pArray->passes_read, 0, n);
    std::memset(pArray->segment_lengths, 0, n * pArray->slots * 8);
    if (pArray->layers != 0) {
        std::memset(pArray->code_lengths, 0, n * pArray->layers * 8);
        std::memset(pArray->coding_passes, 0, n * pArray->layers);
        std::memset(pArray->code_positions, 0, n * pArray->layers * 8);
    }
    return 0;
}

int64_t JP2_Block_Array_Add_Segment_Length(JP2_Block_Array* pArray, uint64_t block, uint64_t segment, uint64_t bytes)
{
    pArray->segment_lengths[block * pArray->slots + segment] += bytes;
    return 0;
}

uint64_t* JP2_Block_Array_Get_Segment_Length_Array(JP2_Block_Array* pArray, uint64_t block)
{
    return pArray->segment_lengths + block * pArray->slots;
}

uint64_t JP2_Block_Array_Get_Code_Passes(JP2_Block_Array const* pArray, uint64_t block, uint64_t layer)
{
    return pArray->coding_passes[block * pArray->layers + layer];
}

int64_t JP2_Block_Array_Set_Code_Passes(JP2_Block_Array* pArray, uint64_t block, uint64_t layer, uint64_t count)
{
    pArray->coding_passes[block * pArray->layers + layer] = static_cast<uint8_t>(count);
    return 0;
}

int64_t JP2_Block_Array_Add_Code_Length(JP2_Block_Array* pArray, uint64_t block, uint64_t layer, uint64_t bytes)
{
    pArray->code_lengths[block * pArray->layers + layer] += bytes;
    return 0;
}

int64_t JP2_Block_Array_Set_Code_Length(JP2_Block_Array* pArray, uint64_t block, uint64_t layer, uint64_t bytes)
{
    pArray->code_lengths[block * pArray->layers + layer] = bytes;
    return 0;
}

uint64_t JP2_Block_Array_Get_Code_Length(JP2_Block_Array const* pArray, uint64_t block, uint64_t layer)
{
    return pArray->code_lengths[block * pArray->layers + layer];
}

int64_t JP2_Block_Array_Set_Code_Position(JP2_Block_Array* pArray, uint64_t block, uint64_t layer, uint64_t position)
{
    pArray->code_positions[block * pArray->layers + layer] = position;
    return 0;
}

uint64_t JP2_Block_Array_Get_Code_Position(JP2_Block_Array const* pArray, uint64_t block, uint64_t layer)
{
    return pArray->code_positions[block * pArray->layers + layer];
}

int64_t JP2_Block_Array_Increment_LBlock(JP2_Block_Array* pArray, uint64_t block)
{
    ++pArray->lblock[block];
    return 0;
}

int64_t JP2_Block_Array_Reset_LBlock(JP2_Block_Array* pArray, uint64_t block)
{
    pArray->lblock[block] = 3;
    return 0;
}

uint64_t JP2_Block_Array_Get_LBlock(JP2_Block_Array const* pArray, uint64_t block)
{
    return pArray->lblock[block];
}

int64_t JP2_Block_Array_Add_Passes_Read(JP2_Block_Array* pArray, uint64_t block, uint64_t count)
{
    pArray->passes_read[block] = static_cast<uint8_t>(pArray->passes_read[block] + count);
    return 0;
}

uint64_t JP2_Block_Array_Get_Passes_Read(JP2_Block_Array const* pArray, uint64_t block)
{
    return pArray->passes_read[block];
}

int64_t JP2_Block_Array_Get_Position(JP2_Block_Array const* pArray, uint64_t block, uint64_t* pX0, uint64_t* pY0,
                                     uint64_t* pWidth, uint64_t* pHeight)
{
    JP2_Band const* pBand = pArray->band;
    uint64_t const c = block % pBand->blocks_across;
    uint64_t const q = block / pBand->blocks_across;
    auto clip = [](uint64_t v, uint64_t lo, uint64_t hi) { return v < lo ? (lo < hi ? lo : hi) : (v < hi ? v : hi); };
    uint64_t const x0 = clip(pBand->grid_x0 + pArray->block_width * c, pBand->x0, pBand->x1);
    uint64_t const x1 = clip(pBand->grid_x0 + pArray->block_width * (c + 1), pBand->x0, pBand->x1);
    uint64_t const y0 = clip(pBand->grid_y0 + pArray->block_height * q, pBand->y0, pBand->y1);
    uint64_t const y1 = clip(pBand->grid_y0 + pArray->block_height * (q + 1), pBand->y0, pBand->y1);
    *pX0 = x0;
    *pY0 = y0;
    *pWidth = x1 - x0;
    *pHeight = y1 - y0;
    return 0;
}
