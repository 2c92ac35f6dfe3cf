/*
 * Creates and destroys the image object together with the lookup tables shared by its code-blocks,
 * and keeps the growable slot list for packed headers. Creation relies on cleared memory, so a
 * half-built image can be passed to the normal delete function, which skips null pointers. The
 * slot list holds lengths and positions in a single allocation owned through the lengths pointer.
 */
#include "jpeg2000/image/jp2_adt_image.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2c_code_cb.h"
#include "jpeg2000/coding/jp2d_tlm.h"

// Hands out the image only when it is complete; on failure *ppImage stays null. The image starts
// as a single tile, and the sampling factors start at zero.
int64_t JP2_Image_New(JP2_Image** ppImage, JP2_Memory* pMemory, uint64_t components)
{
    *ppImage = nullptr;
    // Rejects the count before it is narrowed to 16 bits for Csiz.
    if (components == 0 || components > JP2_Max_Components)
        return JP2_Error_Invalid_Number_Of_Components;
    auto* pImage = static_cast<JP2_Image*>(JP2_Memory_Alloc_Cleared(pMemory, 1, sizeof(JP2_Image)));
    if (!pImage)
        return JP2_Error_Failure_Malloc;
    pImage->Csiz = static_cast<uint16_t>(components);
    pImage->file_format = 1;
    pImage->tiles_across = 1;
    pImage->tiles_down = 1;
    pImage->number_of_tiles = 1;
    pImage->precision = static_cast<int8_t*>(JP2_Memory_Alloc_Cleared(pMemory, components, 1));
    pImage->XRsiz = static_cast<uint8_t*>(JP2_Memory_Alloc_Cleared(pMemory, components, 1));
    pImage->YRsiz = static_cast<uint8_t*>(JP2_Memory_Alloc_Cleared(pMemory, components, 1));
    pImage->component_table_a = static_cast<uint8_t*>(JP2_Memory_Alloc_Cleared(pMemory, components, 32));
    pImage->component_table_b = static_cast<uint8_t*>(JP2_Memory_Alloc_Cleared(pMemory, components, 32));
    pImage->context_ll_lh = static_cast<uint8_t*>(JP2_Memory_Alloc_Cleared(pMemory, 512, 1));
    pImage->context_hl = static_cast<uint8_t*>(JP2_Memory_Alloc_Cleared(pMemory, 512, 1));
    pImage->context_hh = static_cast<uint8_t*>(JP2_Memory_Alloc_Cleared(pMemory, 512, 1));
    // The size is given in bytes: 2048 bytes hold 512 entries of 32 bits.
    pImage->sign_context = static_cast<int32_t*>(JP2_Memory_Alloc_Cleared(pMemory, 2048, 1));
    int64_t result = 0;
    // One check covers all the allocations above, since those that succeeded are released together
    // through JP2_Image_Delete.
    if (!pImage->precision || !pImage->XRsiz || !pImage->YRsiz || !pImage->component_table_a ||
        !pImage->component_table_b || !pImage->context_ll_lh || !pImage->context_hl || !pImage->context_hh ||
        !pImage->sign_context) {
        result = JP2_Error_Failure_Malloc;
    } else {
        _JP2_Image_Generate_Band_Context_Tables(pImage);
        _JP2_Image_Generate_Sign_Context_Tables(pImage);
        JP2_MQ_Build_States_Look_Up_Table(pImage->mq_states);
        result = JP2_TLM_Marker_Array_New(&pImage->tlm, pMemory);
    }
    if (result != 0) {
        JP2_Image_Delete(&pImage, pMemory);
        return result;
    }
    *ppImage = pImage;
    return 0;
}

// Needs a non-null image. The image structure goes last, because it holds the pointers to the
// rest. An error ends the work early and leaves the image in place. Tile and main component arrays
// are not released here.
int64_t JP2_Image_Delete(JP2_Image** ppImage, JP2_Memory* pMemory)
{
    JP2_Image* pImage = *ppImage;
    // The tables have different element types, so their addresses are cast to a common one and a
    // single loop can free them.
    void** tables[] = {reinterpret_cast<void**>(&pImage->context_ll_lh), reinterpret_cast<void**>(&pImage->context_hl),
                       reinterpret_cast<void**>(&pImage->context_hh), reinterpret_cast<void**>(&pImage->sign_context),
                       reinterpret_cast<void**>(&pImage->precision), reinterpret_cast<void**>(&pImage->XRsiz),
                       reinterpret_cast<void**>(&pImage->YRsiz), reinterpret_cast<void**>(&pImage->component_table_a),
                       reinterpret_cast<void**>(&pImage->component_table_b),
                       reinterpret_cast<void**>(&pImage->spare_work)};
    for (void** table : tables) {
        if (*table) {
            int64_t const result = JP2_Memory_Free(pMemory, table);
            if (result != 0)
                return result;
        }
    }
    JP2_Packed_Header_Slots_Free(&pImage->ppm, pMemory);
    if (pImage->main_changes) {
        int64_t const result = JP2_Memory_Free(pMemory, &pImage->main_changes);
        if (result != 0)
            return result;
    }
    if (pImage->tlm) {
        int64_t const result = JP2_TLM_Marker_Array_Delete(&pImage->tlm);
        if (result != 0)
            return result;
    }
    return JP2_Memory_Free(pMemory, ppImage);
}

// Picks the zero-coding contexts for a band. LL and LH share a table, which is also the answer for
// other values. The table belongs to the image and must not be freed by the caller.
uint8_t const* JP2_Image_Get_Zero_Coding_Table(JP2_Image const* pImage, uint64_t band_type)
{
    if (band_type == JP2_Band_HL)
        return pImage->context_hl;
    if (band_type == JP2_Band_HH)
        return pImage->context_hh;
    return pImage->context_ll_lh;
}

// Makes index z usable, keeping existing entries and leaving new ones at zero. It grows to exactly
// z + 1 slots, and a failed allocation leaves the old list intact.
int64_t JP2_Packed_Header_Slots_Grow(JP2_Packed_Header_Slots* pSlots, JP2_Memory* pMemory, uint64_t z)
{
    if (z < pSlots->count)
        return 0;
    uint64_t const count = z + 1;
    // One block: the lengths, then the positions, each part a multiple of 8 bytes.
    uint64_t part = count * sizeof(uint64_t);
    JP2_Memory_Align_Integer(&part);
    // Two parts of equal size: z = 4 gives 5 slots, 40 bytes per part and positions starting at
    // byte 40.
    auto* block = static_cast<unsigned char*>(JP2_Memory_Alloc_Cleared(pMemory, 2, part));
    if (!block)
        return JP2_Error_Failure_Malloc;
    auto* lengths = reinterpret_cast<uint64_t*>(block);
    auto* positions = reinterpret_cast<uint64_t*>(block + part);
    for (uint64_t s = 0; s < pSlots->count; ++s) {
        lengths[s] = pSlots->lengths[s];
        positions[s] = pSlots->positions[s];
    }
    // Only now may the old block go, as its entries have just been copied. This call also resets
    // the count, so the fields are set after it.
    JP2_Packed_Header_Slots_Free(pSlots, pMemory);
    pSlots->lengths = lengths;
    pSlots->positions = positions;
    pSlots->count = count;
    return 0;
}

// positions points into the block that starts at lengths, so it is cleared and not freed
// separately. The list can be grown again afterwards.
void JP2_Packed_Header_Slots_Free(JP2_Packed_Header_Slots* pSlots, JP2_Memory* pMemory)
{
    if (pSlots->lengths)
        JP2_Memory_Free(pMemory, &pSlots->lengths);
    pSlots->positions = nullptr;
    pSlots->count = 0;
}
