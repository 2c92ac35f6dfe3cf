#include "jpeg2000/image/jp2_adt_band_array.h"

#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"

namespace {

uint64_t _JP2_Clip(uint64_t v, uint64_t lo, uint64_t hi)
{
    uint64_t const m = v > lo ? v : lo;
    return m < hi ? m : hi;
}

} // namespace

int64_t JP2_Band_Array_New(JP2_Band** ppBands, JP2_Memory* pMemory, JP2_Resolution const* pResolution,
                           JP2_Precinct const* pPrecinct)
{
    *ppBands = nullptr;
    uint64_t const bands = pResolution->number_of_bands;
    auto* pBands = static_cast<JP2_Band*>(JP2_Memory_Alloc_Cleared(pMemory, bands, sizeof(JP2_Band)));
    if (!pBands)
        return JP2_Error_Failure_Malloc;
    uint64_t const s = pResolution->level > 0 ? 1 : 0;
    uint64_t const w = uint64_t(1) << pResolution->xcb;
    uint64_t const h = uint64_t(1) << pResolution->ycb;
    uint64_t total = 0;
    for (uint64_t k = 0; k < bands; ++k) {
        JP2_Band& band = pBands[k];
        uint64_t const t = pResolution->level == 0 ? k : k + 1;
        band.type = t;
        uint64_t const bx0 = pResolution->band_x0[t], bx1 = pResolution->band_x1[t];
        uint64_t const by0 = pResolution->band_y0[t], by1 = pResolution->band_y1[t];
        band.x0 = _JP2_Clip(pPrecinct->x0 >> s, bx0, bx1);
        band.y0 = _JP2_Clip(pPrecinct->y0 >> s, by0, by1);
        band.x1 = _JP2_Clip(pPrecinct->x1 >> s, bx0, bx1);
        band.y1 = _JP2_Clip(pPrecinct->y1 >> s, by0, by1);
        if (band.x0 < band.x1 && band.y0 < band.y1) {
            band.grid_x0 = (band.x0 >> pResolution->xcb) << pResolution->xcb;
            band.grid_y0 = (band.y0 >> pResolution->ycb) << pResolution->ycb;
            band.blocks_across = JP2_Ceil_Div(band.x1, w) - band.x0 / w;
            band.blocks_down = JP2_Ceil_Div(band.y1, h) - band.y0 / h;
            uint64_t n = 0;
            if (__builtin_mul_overflow(band.blocks_across, band.blocks_down, &n) || __builtin_add_overflow(total, n, &total)) {
                JP2_Memory_Free(pMemory, &pBands);
                return JP2_Error_Failure_Malloc;
            }
        }
    }
    if (total != 0) {
        auto* values = static_cast<int64_t*>(JP2_Memory_Alloc_Cleared(pMemory, total, 16));
        if (!values) {
            JP2_Memory_Free(pMemory, &pBands);
            return JP2_Error_Failure_Malloc;
        }
        for (uint64_t k = 0; k < bands; ++k) {
            uint64_t const n = pBands[k].blocks_across * pBands[k].blocks_down;
            pBands[k].inclusion = values;
            pBands[k].zero_bit_planes = values + n;
            values += 2 * n;
        }
    }
    *ppBands = pBands;
    return 0;
}

int64_t JP2_Band_Array_Delete(JP2_Band** ppBands, JP2_Memory* pMemory)
{
    JP2_Band* pBands = *ppBands;
    // The first band holds the start of the value block, even when it has no code-blocks.
    if (pBands[0].inclusion) {
        int64_t const result = JP2_Memory_Free(pMemory, &pBands[0].inclusion);
        if (result != 0)
            return result;
    }
    return JP2_Memory_Free(pMemory, ppBands);
}
