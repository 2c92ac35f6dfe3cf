// The decoder handle, the reading of tile-parts with their packet headers, and the decoding
// of one tile row by row into the caller's output.
#pragma once

#include "jpeg2000/coding/jp2d_file_format.h"

#include <cstdint>

struct JP2_Memory;
struct JP2_Image;
struct JP2_Read_Data;
struct JP2_Cache;
struct JP2_Read_Bits;
struct JP2_Output_State;
struct JP2_Scale_Record;
struct JP2_Reader_Req;

// The caller's output: samples of one run of one row of one output channel; 0 to go on.
typedef int64_t (*JP2_Callback_Output)(unsigned char const* samples, int16_t channel, uint64_t row, uint64_t column,
                                       uint64_t count, uint64_t parameter);
// Asked before every row; anything but 0 cancels the decoding.
typedef int64_t (*JP2_Callback_Cancel)(uint64_t parameter);

struct JP2_Wavelet_Decomp;

struct JP2_Component;

struct JP2_Tile_Part_Entry {
    uint64_t position;
    uint64_t tile;
};

struct JP2_Decomp_Handle {
    uint64_t magic;                  // 67890 once valid
    JP2_Memory* memory;
    JP2_Image* image;
    JP2_Read_Data* read;             // the caller's input
    JP2_Cache* cache;                // over the input
    JP2_Read_Bits* bits;
    uint64_t first_tile_part;        // offset of the first SOT
    JP2_Callback_Output output_callback;
    uint64_t output_parameter;
    JP2_Output_State* format;        // the output stage's record
    JP2_Scale_Record* scale;
    JP2_Meta_Data_List meta[JP2_Meta_Lists];
    uint64_t codestream_start;
    JP2_File_Marker_List markers;    // the comment segments of the main header
    JP2_CSpec_List cspec;
    uint16_t output_component;
    JP2_Reader_Req* reader_requirements;
    uint64_t multiple_component_transform; // some tile couples components 0 to 2
    JP2_Callback_Cancel cancel_callback;
    uint64_t cancel_parameter;
    uint64_t cache_style;            // of the input cache
    // The box read last: where metadata behind the codestream is looked for.
    uint64_t last_box_position;
    uint64_t last_box_header;
    uint64_t last_box_length;
    uint64_t additional_boxes_read;
    unsigned char* scratch;          // what the metadata getters return
    uint64_t scratch_capacity;
    // Colour: the chosen colour box and what the JP2 header gives.
    uint64_t colour_space;
    unsigned char* icc_profile;      // points into the chosen colour box's block
    uint64_t icc_length;
    uint64_t icc_restricted;
    uint64_t icc_channels;
    JP2_Lab_Parameters lab;
    uint64_t lab_default;
    JP2_Resolution_Info resolution[2]; // capture, display
    JP2_Palette* palette;
    JP2_Component_Mapping_Entry* mapping;
    uint64_t mapping_count;
    JP2_Channel_Definition_Entry* definitions;
    uint64_t definition_count;
    JP2_Channel_Def* channels;       // the output channels after the mapping
    uint64_t channel_count;
    uint64_t ppm_cursor_at_start;    // to read the tile-parts again on every decoding call
    int64_t damage;                  // first damaged tile-part header or packet of a decoding call
    uint64_t tile_parts_read;        // tile-parts of tiles being decoded, in a decoding call
    uint64_t runs_delivered;         // output callback calls of the current decoding call
    int64_t icc_unusable;            // the refusal of a profile the colours were not taken from
    // A single-tile image read in consecutive strips: the tile's transform stays set up
    // between the calls, and a call for the strip right below the last goes on from there.
    JP2_Wavelet_Decomp** strip_wavelets;
    uint64_t strip_active;
    uint64_t strip_x0, strip_x1;     // the strips' columns
    uint64_t strip_next;             // the output row the next strip starts at
    uint64_t strip_grid_row;         // the reference grid row the tile's rows have reached
    uint64_t strip_window[4];        // the decode window the tile was set up for
    uint64_t blocks_decoded;         // code-blocks decoded over the handle's life
    // The component records of the tile decoded last, kept for the next tile that needs
    // records (one allocation for a run of tiles instead of one each).
    JP2_Component* spare_components;
    // Where each tile-part starts and whose it is, in codestream order, learned by the first
    // decoding call that read them all without damage: later calls read only the tile-parts
    // of the tiles they decode (not with packed main-header packet headers, which every
    // tile-part header moves through).
    JP2_Tile_Part_Entry* parts;
    uint64_t part_count;
    uint64_t part_capacity;
    uint64_t parts_complete;
    // The widest tile-component of the image at full size (0 until it is needed).
    uint64_t widest_tile_component;
    // The tiles a decoding call decodes lie in [decode_first, decode_end).
    uint64_t decode_first;
    uint64_t decode_end;
    // Set when the last reading went by the tile-part list: only the tiles in
    // [read_first, read_end) were read, and only they have reading state to reset.
    uint64_t read_range_known;
    uint64_t read_first;
    uint64_t read_end;
};

int64_t JP2_Decomp_New(JP2_Decomp_Handle** ppHandle, JP2_Cache* pCache, JP2_Read_Data* pRead, JP2_Read_Bits* pBits,
                       JP2_Memory* pMemory);
// Releases what JP2_Decomp_New and the readers built (image, tiles and their trees, the
// box layer's records, the output buffers, the handle); the cache, channel, bit reader and
// memory stay the caller's.
int64_t JP2_Decomp_Delete(JP2_Decomp_Handle** ppHandle);
int64_t JP2_Decomp_Check_Handle(JP2_Decomp_Handle const* pHandle);
uint16_t JP2_Decomp_Get_Output_Component_Index(JP2_Decomp_Handle const* pHandle);
int64_t JP2_Decomp_Set_Output_Component_Index(JP2_Decomp_Handle* pHandle, uint16_t index);
// Finds where the codestream starts (after the boxes of a JP2 or JPX file).
int64_t JP2_Decomp_Read_To_Codestream_Box(JP2_Decomp_Handle* pHandle, uint64_t* pOffset);
// *pTile (when given): the tile the tile-part belongs to, the tile count when its header
// could not be read.
int64_t JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(JP2_Decomp_Handle* pHandle, uint64_t position,
                                                            uint64_t* pNext, uint64_t* pTile = nullptr);
int64_t JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(JP2_Decomp_Handle* pHandle, uint64_t position);
// The 32- or 16-bit choice of each component of the tile.
void JP2_Decomp_Choose_Sample_Widths(JP2_Decomp_Handle* pHandle, uint64_t tile);
int64_t JP2_Decomp_Decode_Tile(JP2_Decomp_Handle* pHandle, uint64_t tile);
// The tile's component records, made when its tile-part header is read: the main header's
// values with the tile's geometry and output sizes.
int64_t JP2_Decomp_Make_Tile_Components(JP2_Decomp_Handle* pHandle, uint64_t tile);
// Lets the tile's records go (with its trees and band buffers) once it is decoded or not
// wanted, unless its own headers set them; the next reading makes them again.
int64_t JP2_Decomp_Release_Tile_Components(JP2_Decomp_Handle* pHandle, uint64_t tile);
// The same in three steps, so that the rows of a tile can be produced over several calls:
// the tile's wavelets and band buffers; the rows from grid row *pY (advanced) up to limit;
// the release (with a failure, of every tile's arrays and the scaling lines too).
int64_t JP2_Decomp_Decode_Tile_Begin(JP2_Decomp_Handle* pHandle, uint64_t tile, JP2_Wavelet_Decomp*** ppTable);
int64_t JP2_Decomp_Decode_Tile_Rows(JP2_Decomp_Handle* pHandle, uint64_t tile, JP2_Wavelet_Decomp** table,
                                    uint64_t* pY, uint64_t limit);
int64_t JP2_Decomp_Decode_Tile_Finish(JP2_Decomp_Handle* pHandle, uint64_t tile, JP2_Wavelet_Decomp*** ppTable,
                                      int64_t result);

// The memory plan of the handle: the handle record with the output state and the scaling
// record in one block (initial), the output stage's rows once the main header is read (main).
int64_t JP2_Memory_Decomp_Get_Initial_Requirements(uint64_t* pSize, uint64_t* pComponents, JP2_Cache* pCache);
int64_t JP2_Memory_Decomp_Set_Initial_Memory(JP2_Decomp_Handle* pHandle, uint64_t size, uint64_t components);
int64_t JP2_Memory_Decomp_Get_Main_Requirements(JP2_Decomp_Handle* pHandle, uint64_t* pSize);
int64_t JP2_Memory_Decomp_Set_Main_Memory(JP2_Decomp_Handle* pHandle, void* pBlock);
