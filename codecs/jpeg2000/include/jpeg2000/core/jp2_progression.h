// The loop nests of the five progression orders, shared by the packet emitter and the
// packet reader.
#pragma once

#include <cstdint>

struct JP2_Image;
struct JP2_Tile;

struct JP2_Prog_Bounds {
    uint64_t layer_end;
    uint64_t resolution_start;
    uint64_t resolution_end;
    uint64_t component_start;
    uint64_t component_end;
};

// Called for every packet in order: 0 to go on, 1 to stop the walk (the data ends), or a
// negative code that ends it with that code.
typedef int64_t (*JP2_Prog_Visit)(void* context, uint64_t layer, uint64_t component, uint64_t resolution,
                                  uint64_t precinct);

// Walks the packets of the tile within the bounds in the order; the finished flag is 1
// when the walk completed. The position-driven orders count precincts with the precinct
// cursors of the resolutions, which the caller clears first.
int64_t JP2_Prog_Walk(JP2_Image const* pImage, JP2_Tile* pTile, uint64_t order, JP2_Prog_Bounds const* pBounds,
                      JP2_Prog_Visit visit, void* context, uint64_t* pFinished);
// Sets every precinct cursor of the tile's resolutions to 0.
void JP2_Prog_Clear_Cursors(JP2_Image const* pImage, JP2_Tile* pTile);
