// Tile-components: coding style, quantisation and geometry of one component in one tile.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Image;
struct JP2_Resolution;
struct JP2_Comp_Params;

enum : uint64_t {
    JP2_Max_Levels = 32,
    JP2_Max_Subbands = 97,   // 3 × 32 + 1
};

struct JP2_Component {
    uint8_t roi_shift;
    uint64_t cod_precedence;
    uint8_t xcb, ycb;        // code-block exponents
    uint8_t NL;
    uint8_t transform;       // 1 reversible 5-3, 0 irreversible 9-7
    uint8_t style_bypass;
    uint8_t style_reset;
    uint8_t style_termination;
    uint8_t style_causal;
    uint8_t style_predictable;
    uint8_t style_segmentation;
    uint64_t qcd_precedence;
    uint8_t quant_style;     // 0 none, 1 scalar derived, 2 scalar expounded
    uint8_t guard_bits;
    uint8_t precincts_defined; // the coding style gives precinct sizes
    uint8_t precincts[JP2_Max_Levels + 1]; // PPy << 4 | PPx per resolution
    // Quantisation step exponents (5 bits, derived ones down to -31) and mantissas (11
    // bits) per subband: 16 bits each, since every tile of a codestream of tens of
    // thousands of tiles keeps a copy.
    int16_t exponents[JP2_Max_Subbands];
    int16_t mantissas[JP2_Max_Subbands];
    uint64_t tcx0, tcy0, tcx1, tcy1;
    uint64_t width, height;
    JP2_Resolution* resolutions;
    uint64_t line_counter;
    uint64_t range;
    uint64_t lines_32bit;
    uint64_t vector;
    uint64_t work_width, work_height;
    uint8_t levels_processed;
    uint64_t output_width, output_height;   // at the processed resolution
    uint64_t step;
    uint64_t residual_scale;
    uint64_t scaled_width, scaled_height;   // at the output scale
};

// The code-block style byte of COD and COC from the six flags, and back.
uint8_t JP2_Component_Get_Style_Byte(JP2_Component const* pComponent);
void JP2_Component_Set_Style_Byte(JP2_Component* pComponent, uint8_t style);

int64_t JP2_Component_Array_New(JP2_Component** ppComponents, JP2_Memory* pMemory, JP2_Image const* pImage,
                                uint64_t tile, JP2_Comp_Params const* pParams);
// The tile-component's rectangle on its component's grid, from the tile's.
void JP2_Component_Get_Geometry(JP2_Image const* pImage, uint64_t tile, uint64_t component, uint64_t* pX0,
                                uint64_t* pY0, uint64_t* pX1, uint64_t* pY1);
// The tile's records, or, for a tile without records of its own, the main header's values
// for the component with the tile-component's geometry filled into *pScratch.
JP2_Component const* JP2_Component_View(JP2_Image const* pImage, uint64_t tile, uint64_t component,
                                        JP2_Component* pScratch);
int64_t JP2_Component_Array_Delete(JP2_Component** ppComponents, JP2_Memory* pMemory);
int64_t JP2_Component_Allocate_Resolution_to_Block_Arrays(JP2_Component* pComponents, JP2_Memory* pMemory,
                                                          JP2_Image const* pImage, uint64_t tile, uint64_t component);
int64_t JP2_Component_Free_Resolution_to_Block_Arrays(JP2_Component* pComponents, JP2_Memory* pMemory,
                                                      uint64_t component);
