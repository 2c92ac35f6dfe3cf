// Region decoding and scaling: what every decoding call prepares (the reading state reset,
// the region in each component's output grid and on the reference grid, the tiles that
// meet it and the resolution levels that a down-scaling leaves out), and the output sizes
// that the scaling properties set.
#pragma once

#include <cstdint>

struct JP2_Component;

struct JP2_Decomp_Handle;

// Returns every tile and the image to the reading state recorded at start.
int64_t JP2_Image_Decomp_Reset_Decoding_Handle(JP2_Decomp_Handle* pHandle);
// Component regions (in their output grids) and the reference-grid region of a request
// given in component 0's output grid.
int64_t JP2_Partial_Decoding_Calculate_Regions(JP2_Decomp_Handle* pHandle, uint64_t x0, uint64_t x1, uint64_t y0,
                                               uint64_t y1);
// The same, -67 when a component's region is empty; the reference-grid region becomes the
// decode window of the image.
int64_t JP2_Partial_Decoding_Valid_Region(JP2_Decomp_Handle* pHandle, uint64_t x0, uint64_t x1, uint64_t y0,
                                          uint64_t y1);
// The tile's region flag and, for each of its tile-components, the levels to decode, the
// reduction, the residual factor and the sizes at the processed resolution and the output scale.
int64_t JP2_Partial_Decoding_Init(JP2_Decomp_Handle* pHandle, uint64_t tile);
// The tile-component part of the above; run again once the tile's own headers are read,
// since they may change its decomposition levels.
void JP2_Partial_Decoding_Init_Components(JP2_Decomp_Handle* pHandle, uint64_t tile);
// The record's size at the output scale that the scaling properties set.
void JP2_Partial_Decoding_Scale_Component(JP2_Decomp_Handle const* pHandle, JP2_Component* pComponent);
// The output sizes of every component at the scale of the scaling record: 0, -40 when a
// component would vanish, -100 when the tiles do not add up to the component.
int64_t JP2_Partial_Decoding_Set_Output_Sizes(JP2_Decomp_Handle* pHandle, uint64_t down, uint64_t up);
// Decodes the region of the decode window: every tile that meets it, in tile order. For an
// image of one tile at its own scale, a region that does not reach the bottom leaves the
// tile's transform set up, and a following call for the region right below it (same
// columns) goes on from there instead of decoding the tile again from its top.
// Ends such a sequence of strips and releases what it holds.
int64_t JP2_Image_Decomp_End_Strips(JP2_Decomp_Handle* pHandle);
int64_t JP2_Image_Decomp_Region(JP2_Decomp_Handle* pHandle, uint64_t x0, uint64_t x1, uint64_t y0, uint64_t y1);
