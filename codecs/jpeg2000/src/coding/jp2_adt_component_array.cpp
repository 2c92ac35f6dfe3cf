/*
 * Builds, describes and releases the per-component records of a JPEG 2000 tile. A record starts
 * with coordinates derived from the tile and the sampling factors, and then owns a tree of
 * resolutions, precincts, bands and code-blocks. JP2_Component_Array_New comes first, the tree is
 * allocated for one component at a time, and it has to be released the same way before the array
 * itself goes. The tree loops are driven by NL and the precinct and band counts, so these must
 * keep their values between allocation and release.
 */
#include "jpeg2000/image/jp2_adt_component_array.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/coding/jp2d_quant.h"

#include <cstring>

// Packs the six style flags into bits 0 to 5. The fields must hold 0 or 1, because a larger value
// would spill into the next flag's bit. With only termination and causal set the result is 4 + 8 =
// 12.
uint8_t JP2_Component_Get_Style_Byte(JP2_Component const* pComponent)
{
    return static_cast<uint8_t>(pComponent->style_bypass | pComponent->style_reset << 1 |
                                pComponent->style_termination << 2 | pComponent->style_causal << 3 |
                                pComponent->style_predictable << 4 | pComponent->style_segmentation << 5);
}

// Inverse of JP2_Component_Get_Style_Byte. Bits 6 and 7 of the input are dropped, so they do not
// survive a set followed by a get.
void JP2_Component_Set_Style_Byte(JP2_Component* pComponent, uint8_t style)
{
    pComponent->style_bypass = style & 1;
    pComponent->style_reset = (style >> 1) & 1;
    pComponent->style_termination = (style >> 2) & 1;
    pComponent->style_causal = (style >> 3) & 1;
    pComponent->style_predictable = (style >> 4) & 1;
    pComponent->style_segmentation = (style >> 5) & 1;
}

// Allocates one cleared record per image component and fills in the geometry for the given tile.
// The sampling factors and the tile's coordinates must already be set, since the sizes are
// computed from them here.
int64_t JP2_Component_Array_New(JP2_Component** ppComponents, JP2_Memory* pMemory, JP2_Image const* pImage,
                                uint64_t tile, JP2_Comp_Params const*)
{
    // The encoder's per-tile and per-component parameter tables override these values
    // once the compression parameters exist; a decoder passes none and its marker readers
    // fill the coding and quantisation fields.
    auto* pComponents = static_cast<JP2_Component*>(JP2_Memory_Alloc_Cleared(pMemory, pImage->Csiz, sizeof(JP2_Component)));
    *ppComponents = pComponents;
    if (!pComponents)
        return JP2_Error_Failure_Malloc;
    for (uint64_t c = 0; c < pImage->Csiz; ++c) {
        JP2_Component& comp = pComponents[c];
        JP2_Component_Get_Geometry(pImage, tile, c, &comp.tcx0, &comp.tcy0, &comp.tcx1, &comp.tcy1);
        comp.width = comp.tcx1 - comp.tcx0;
        comp.height = comp.tcy1 - comp.tcy0;
        comp.work_width = comp.width;
        comp.work_height = comp.height;
        std::memset(comp.precincts, 0xFF, sizeof(comp.precincts));
        comp.levels_processed = comp.NL;
        comp.step = 1;
        comp.residual_scale = 1;
        comp.lines_32bit = 1;
        comp.vector = static_cast<uint64_t>(JP2_Common_SIMD_Support());
    }
    return 0;
}

// Maps the tile rectangle onto the component's own grid by dividing all four edges and rounding
// up. Because both ends round the same way, adjacent tiles meet without gap or overlap: with dx =
// 2, a tile from 0 to 101 becomes 0 to 51, and the next one, starting at 101, starts at 51.
void JP2_Component_Get_Geometry(JP2_Image const* pImage, uint64_t tile, uint64_t component, uint64_t* pX0,
                                uint64_t* pY0, uint64_t* pX1, uint64_t* pY1)
{
    JP2_Tile const& t = pImage->tiles[tile];
    // A sampling factor of zero, which is what JP2_Image_New leaves in the table, counts as 1 so
    // that the division stays defined.
    uint64_t const dx = pImage->XRsiz[component] ? pImage->XRsiz[component] : 1;
    uint64_t const dy = pImage->YRsiz[component] ? pImage->YRsiz[component] : 1;
    *pX0 = JP2_Ceil_Div(t.tx0, dx);
    *pY0 = JP2_Ceil_Div(t.ty0, dy);
    *pX1 = JP2_Ceil_Div(t.tx1, dx);
    *pY1 = JP2_Ceil_Div(t.ty1, dy);
}

// Gives read access to a component whether or not the tile has its own records. The result points
// either into the tile or at pScratch, so it must not be freed and is valid only as long as its
// source. It is null when the tile has no records and the image has no main ones.
JP2_Component const* JP2_Component_View(JP2_Image const* pImage, uint64_t tile, uint64_t component,
                                        JP2_Component* pScratch)
{
    JP2_Tile const& t = pImage->tiles[tile];
    if (t.components)
        return &t.components[component];
    if (!pImage->main_components)
        return nullptr;
    *pScratch = pImage->main_components[component];
    // The main record is not tied to a tile, so its coordinates and sizes are recomputed for the
    // one asked for.
    JP2_Component_Get_Geometry(pImage, tile, component, &pScratch->tcx0, &pScratch->tcy0, &pScratch->tcx1,
                               &pScratch->tcy1);
    pScratch->width = pScratch->tcx1 - pScratch->tcx0;
    pScratch->height = pScratch->tcy1 - pScratch->tcy0;
    pScratch->work_width = pScratch->width;
    pScratch->work_height = pScratch->height;
    // The copy must not share the resolution tree of the main record, or two records would appear
    // to own it.
    pScratch->resolutions = nullptr;
    return pScratch;
}

// Frees only the array. The resolution trees hang from pointers inside it, so they have to be
// released first with JP2_Component_Free_Resolution_to_Block_Arrays.
int64_t JP2_Component_Array_Delete(JP2_Component** ppComponents, JP2_Memory* pMemory)
{
    return JP2_Memory_Free(pMemory, ppComponents);
}

// Builds the tree from the top down, since each level's counts come from the one above. An error
// returns at once and leaves what was built attached to the component, where the matching free
// function can reach it.
int64_t JP2_Component_Allocate_Resolution_to_Block_Arrays(JP2_Component* pComponents, JP2_Memory* pMemory,
                                                          JP2_Image const* pImage, uint64_t tile, uint64_t component)
{
    JP2_Component& comp = pComponents[component];
    uint64_t const layers = pImage->tiles[tile].layers;
    int64_t result = JP2_Resolution_Array_New(&comp.resolutions, pMemory, pImage, tile, component);
    if (result != 0)
        return result;
    // NL counts decomposition levels, and there is one more resolution than that: NL = 5 gives r =
    // 0 to 5.
    for (uint64_t r = 0; r <= comp.NL; ++r) {
        JP2_Resolution& res = comp.resolutions[r];
        // An empty resolution keeps no precinct array, and the free function recognises it by the
        // null pointer.
        if (res.precincts_across == 0 || res.precincts_down == 0)
            continue;
        if ((result = JP2_Precinct_Array_New(&res.precincts, pMemory, &pImage->tiles[tile], &res)) != 0)
            return result;
        uint64_t const precincts = res.precincts_across * res.precincts_down;
        for (uint64_t p = 0; p < precincts; ++p) {
            JP2_Precinct& precinct = res.precincts[p];
            if ((result = JP2_Band_Array_New(&precinct.bands, pMemory, &res, &precinct)) != 0)
                return result;
            for (uint64_t k = 0; k < res.number_of_bands; ++k) {
                JP2_Band& band = precinct.bands[k];
                // The decoder knows the quantisation now; its M_b sizes the segment table.
                if (comp.qcd_precedence != 0)
                    band.bit_planes = JP2_Dequant_Band_Bit_Planes(&comp, r, k);
                // Tested after the bit planes are set, so a band without code-blocks still gets
                // its plane count.
                if (band.blocks_across == 0 || band.blocks_down == 0)
                    continue;
                // xcb and ycb are exponents of the nominal block size, so xcb = 6 means blocks 64
                // samples wide.
                result = JP2_Block_Array_New(&band.blocks, pMemory, &comp, &band, layers, uint64_t(1) << res.xcb,
                                             uint64_t(1) << res.ycb);
                if (result != 0)
                    return result;
            }
        }
    }
    return 0;
}

// Releases the tree from the leaves upwards, because each array holds the only pointers to the
// level below. Null pointers are skipped at each level, so a component with no tree, or with empty
// resolutions, is accepted. The first failing release ends the walk with its error.
int64_t JP2_Component_Free_Resolution_to_Block_Arrays(JP2_Component* pComponents, JP2_Memory* pMemory,
                                                      uint64_t component)
{
    JP2_Component& comp = pComponents[component];
    if (!comp.resolutions)
        return 0;
    int64_t result = 0;
    for (uint64_t r = 0; r <= comp.NL; ++r) {
        JP2_Resolution& res = comp.resolutions[r];
        if (!res.precincts)
            continue;
        uint64_t const precincts = res.precincts_across * res.precincts_down;
        for (uint64_t p = 0; p < precincts; ++p) {
            JP2_Precinct& precinct = res.precincts[p];
            if (!precinct.bands)
                continue;
            for (uint64_t k = 0; k < res.number_of_bands; ++k) {
                JP2_Band& band = precinct.bands[k];
                if (band.blocks && (result = JP2_Block_Array_Delete(&band.blocks, pMemory)) != 0)
                    return result;
                // The two tag trees belong to the band, so they must go before the band array that
                // points to them.
                JP2_Tag_Free_Tree(&band.inclusion_tree, pMemory);
                JP2_Tag_Free_Tree(&band.zero_tree, pMemory);
            }
            if ((result = JP2_Band_Array_Delete(&precinct.bands, pMemory)) != 0)
                return result;
        }
        if ((result = JP2_Precinct_Array_Delete(&res.precincts, pMemory)) != 0)
            return result;
    }
    return JP2_Resolution_Array_Delete(&comp.resolutions, pMemory);
}
