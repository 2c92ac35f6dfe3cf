/*
 * Derives the geometry of each resolution level of a tile component from the component's own
 * rectangle: its bounds, bands, precinct counts and code-block exponents. Level 0 is the smallest
 * and level NL the full size, so each step down halves the coordinates once more, rounding up. The
 * component's bounds, NL and precinct bytes must be set before this runs.
 */
#include "jpeg2000/image/jp2_adt_resolution_array.h"

#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"

int64_t JP2_Resolution_Array_New(JP2_Resolution** ppResolutions, JP2_Memory* pMemory, JP2_Image const* pImage,
                                 uint64_t tile, uint64_t component)
{
    JP2_Component const& c = pImage->tiles[tile].components[component];
    uint64_t const NL = c.NL;
    auto* pResolutions = static_cast<JP2_Resolution*>(JP2_Memory_Alloc_Cleared(pMemory, NL + 1, sizeof(JP2_Resolution)));
    *ppResolutions = pResolutions;
    if (!pResolutions)
        return JP2_Error_Failure_Malloc;
    for (uint64_t r = 0; r <= NL; ++r) {
        JP2_Resolution& res = pResolutions[r];
        res.level = r;
        // One value packs both exponents: 0x87 gives PPx = 7 and PPy = 8.
        res.PPx = c.precincts[r] & 15;
        res.PPy = c.precincts[r] >> 4;
        if (r == 0) {
            res.xcb = c.xcb < res.PPx ? c.xcb : res.PPx;
            res.ycb = c.ycb < res.PPy ? c.ycb : res.PPy;
        } else {
            // The readers refuse precinct exponents of 0 above resolution 0.
            uint64_t const px = res.PPx ? res.PPx - 1 : 0;
            uint64_t const py = res.PPy ? res.PPy - 1 : 0;
            // Above level 0 a precinct spans half its size in each band, so the block exponent is
            // limited to one less.
            res.xcb = c.xcb < px ? c.xcb : px;
            res.ycb = c.ycb < py ? c.ycb : py;
        }
        uint64_t const d = NL - r;
        res.trx0 = JP2_Ceil_Div_Pow2(c.tcx0, d);
        res.try0 = JP2_Ceil_Div_Pow2(c.tcy0, d);
        res.trx1 = JP2_Ceil_Div_Pow2(c.tcx1, d);
        res.try1 = JP2_Ceil_Div_Pow2(c.tcy1, d);
        uint64_t const nb = r == 0 ? NL : NL - r + 1;
        uint64_t const full = uint64_t(1) << nb;
        uint64_t const half = nb == 0 ? 0 : uint64_t(1) << (nb - 1);
        for (uint64_t t = 0; t < 4; ++t) {
            uint64_t const xo = t & 1;
            uint64_t const yo = t >> 1;
            // Bit 0 of t selects the horizontal high-pass band and bit 1 the vertical one. With nb
            // = 1 and tcx1 = 101 the low band ends at 51 and the high one at 50, together 101.
            res.band_x0[t] = (c.tcx0 + full - 1 - xo * half) >> nb;
            res.band_x1[t] = (c.tcx1 + full - 1 - xo * half) >> nb;
            res.band_y0[t] = (c.tcy0 + full - 1 - yo * half) >> nb;
            res.band_y1[t] = (c.tcy1 + full - 1 - yo * half) >> nb;
        }
        res.precincts_across = JP2_Ceil_Div_Pow2(res.trx1, res.PPx) - (res.trx0 >> res.PPx);
        res.precincts_down = JP2_Ceil_Div_Pow2(res.try1, res.PPy) - (res.try0 >> res.PPy);
        // Precinct size on the reference grid: XRsiz = 2, PPx = 7 and d = 1 give 2 << 8 = 512.
        res.precinct_width = uint64_t(pImage->XRsiz[component]) << (res.PPx + d);
        res.precinct_height = uint64_t(pImage->YRsiz[component]) << (res.PPy + d);
        res.number_of_bands = r == 0 ? 1 : 3;
    }
    return 0;
}

int64_t JP2_Resolution_Array_Delete(JP2_Resolution** ppResolutions, JP2_Memory* pMemory)
{
    return JP2_Memory_Free(pMemory, ppResolutions);
}
