// Tiles: the tile-wide coding style, the progression state and where the packet headers
// and bodies of the tile are read.
#pragma once

#include "jpeg2000/core/jp2_read_bits.h"

#include <cstdint>

struct JP2_Memory;
struct JP2_Image;
struct JP2_Component;
struct JP2_Comp_Params;

enum : uint8_t {
    JP2_Progression_LRCP = 0,
    JP2_Progression_RLCP = 1,
    JP2_Progression_RPCL = 2,
    JP2_Progression_PCRL = 3,
    JP2_Progression_CPRL = 4,
};

// One progression change of a POC segment.
struct JP2_Progression_Change {
    uint64_t Ppoc;
    uint64_t CSpoc;
    uint64_t CEpoc;
    uint64_t LYEpoc;
    uint64_t RSpoc;
    uint64_t REpoc;
};

enum : uint64_t {
    JP2_Header_Source_Data = 0,  // packet headers in the packets
    JP2_Header_Source_PPM = 1,
    JP2_Header_Source_PPT = 2,
};

struct JP2_Tile {
    uint64_t cod_precedence;
    uint8_t progression;
    uint16_t layers;
    uint8_t mct;
    uint8_t sop;
    uint8_t eph;
    uint64_t packet_sequence;
    uint64_t tile_part_length;
    uint64_t tx0, ty0, tx1, ty1;
    JP2_Progression_Change* changes;
    uint64_t change_current;
    uint64_t change_count;
    uint64_t change_insert;
    uint64_t change_capacity;
    // The progression volume being read.
    uint64_t volume_resolution_start;
    uint64_t volume_component_end;
    uint64_t volume_component_start;
    uint64_t volume_resolution_end;
    uint64_t volume_layer_end;
    // The packet being coded or read.
    uint16_t position_layer;
    uint16_t position_component;
    uint8_t position_resolution;
    uint64_t position_precinct;
    // Reading positions: the body in the codestream, the header in the codestream or in the
    // packed headers, and the end of the header source (0 when unknown).
    uint64_t body_position;
    uint64_t header_position;
    uint64_t header_end;
    uint64_t header_source;
    uint64_t tile_part_end;      // end of the current tile-part's data, 0 when it runs to EOC
    JP2_Component* components;
    uint64_t rate_mode;
    uint64_t quality;
    uint64_t* layer_budgets;
    JP2_Packed_Header_Slots ppt;
    uint64_t ppt_base;           // slots of earlier tile-part headers
    uint8_t* work_buffer;
    uint64_t work_bytes;         // its size
    uint64_t arrays_present;
    uint64_t decode;
    uint64_t located_bytes;      // code-block bytes located by the packet reader
    uint64_t tile_parts_read;
    // The decoder's: whether the last tile-part read was the last its header announced
    // (TPsot + 1 = TNsot, TNsot not 0), and whether the tile was decoded while later
    // tile-parts were still to come (its later tile-parts are then passed over).
    uint8_t parts_complete;
    uint8_t finished;
    // The decoder's: a tile-part header of the tile set coding, quantisation or a region
    // shift, so the tile keeps its component records between decoding calls.
    uint8_t own_segments;
    // The inverse component transform while the tile is decoded: whether it applies, the
    // output position after which the rows of components 0 to 2 are complete, and the rows.
    uint8_t mct_active;
    uint64_t mct_last_output;
    void* mct_rows[3];
};

// The progression changes of a tile: its own (from its tile-part headers, in their order),
// then those of the main header.
uint64_t JP2_Tile_Get_Num_Changes(JP2_Image const* pImage, JP2_Tile const* pTile);
JP2_Progression_Change const* JP2_Tile_Get_Change(JP2_Image const* pImage, JP2_Tile const* pTile, uint64_t index);

int64_t JP2_Tile_Array_New(JP2_Tile** ppTiles, JP2_Memory* pMemory, JP2_Image const* pImage,
                           JP2_Comp_Params const* pParams);
int64_t JP2_Tile_Array_Delete(JP2_Tile** ppTiles, JP2_Memory* pMemory, JP2_Image const* pImage);
int64_t JP2_Tile_Allocate_Resolution_to_Block_Arrays(JP2_Tile* pTiles, JP2_Memory* pMemory, JP2_Image const* pImage,
                                                     uint64_t tile);
int64_t JP2_Tile_Free_Resolution_to_Block_Arrays(JP2_Tile* pTiles, JP2_Memory* pMemory, JP2_Image const* pImage,
                                                 uint64_t tile);
// The tile's code-block work buffer for code-blocks up to the given size, published in the
// image; the band buffer set-up of the tile calls it with the largest code-block of its bands.
int64_t JP2_Tile_Allocate_Work_Buffer(JP2_Tile* pTiles, JP2_Memory* pMemory, JP2_Image* pImage, uint64_t tile,
                                      uint64_t max_width, uint64_t max_height);
// One band buffer per band of every processed resolution of every component, with the gain
// of its resolution, and the tile's code-block work buffer for the largest code-block.
int64_t JP2_Tile_Allocate_Band_Buffers(JP2_Tile* pTiles, JP2_Memory* pMemory, JP2_Image* pImage, uint64_t tile);
int64_t JP2_Tile_Free_Band_Buffers(JP2_Tile* pTiles, JP2_Memory* pMemory, JP2_Image* pImage, uint64_t tile);
