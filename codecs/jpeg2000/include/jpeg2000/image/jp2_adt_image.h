// The image record: the SIZ values, the tile array, the block coders' context tables and
// MQ states, and what the codestream reader keeps for the whole image.
#pragma once

#include "jpeg2000/core/jp2_mq.h"
#include "jpeg2000/core/jp2_read_bits.h"

#include <cstdint>

struct JP2_Memory;
struct JP2_Tile;
struct JP2_Component;
struct JP2_TLM_Marker_Array;
struct JP2_Progression_Change;

enum : uint64_t {
    JP2_Max_Components = 16384,
    JP2_Max_Tiles = 65535,   // Isot is 16 bits
};

struct JP2_Image {
    uint16_t Rsiz;
    uint64_t Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz;
    uint16_t Csiz;
    int8_t* precision;       // bits per sample, negative for signed samples
    uint8_t* XRsiz;
    uint8_t* YRsiz;
    uint8_t* component_table_a;  // 32 bytes per component for the coding Parts
    uint8_t* component_table_b;
    uint64_t tiles_across, tiles_down, number_of_tiles;
    JP2_Tile* tiles;
    // The decoder's: what the main header sets for each component (coding style,
    // quantisation, region shift). A tile gets records of its own only while its tile-parts
    // are read and decoded, or when its own headers change them, so that a codestream of
    // tens of thousands of tiles keeps records for the tiles at hand, not for all of them.
    JP2_Component* main_components;
    uint8_t* context_ll_lh;  // zero-coding contexts by neighbourhood, 512 bytes each
    uint8_t* context_hl;
    uint8_t* context_hh;
    int32_t* sign_context;   // 2048 bytes, 16 used
    // The tile's code-block work buffer: start, start + 4 (decoder coefficients), start +
    // half (encoder samples), and its size in bytes.
    uint8_t* work_start;
    uint8_t* work_decoder;
    uint8_t* work_encoder;
    uint64_t work_size;
    // The work buffer of the tile finished last and its size, for the next tile to take
    // when it is large enough (one allocation for a run of like tiles).
    uint8_t* spare_work;
    uint64_t spare_work_bytes;
    JP2_MQ_State mq_states[JP2_MQ_States];
    uint64_t file_format;    // 0 codestream, 1 JP2, 2 JPX
    JP2_TLM_Marker_Array* tlm;
    uint8_t max_levels;
    uint64_t window_x0, window_x1, window_y0, window_y1;
    uint64_t always_32bit;
    uint64_t further_flag;
    JP2_Packed_Header_Slots ppm;
    uint64_t ppm_cursor;     // in the packed PPM stream
    uint64_t has_cod;        // a main-header COD and QCD were met
    uint64_t has_qcd;
    uint64_t has_siz;
    // The progression changes of the main header: every tile takes them after its own.
    JP2_Progression_Change* main_changes;
    uint64_t main_change_count;
    // Encoder: the visual weighting mode, the restrained-rate switch and the number of
    // regions of interest set, which the quantiser reads.
    uint64_t visual_weighting;
    uint64_t restrained_rate;
    uint64_t roi_count;
};

int64_t JP2_Image_New(JP2_Image** ppImage, JP2_Memory* pMemory, uint64_t components);
int64_t JP2_Image_Delete(JP2_Image** ppImage, JP2_Memory* pMemory);
// The zero-coding table of a band type (LL and LH share one).
uint8_t const* JP2_Image_Get_Zero_Coding_Table(JP2_Image const* pImage, uint64_t band_type);
// Grows a slot table of packed headers to hold index z, new slots empty.
int64_t JP2_Packed_Header_Slots_Grow(JP2_Packed_Header_Slots* pSlots, JP2_Memory* pMemory, uint64_t z);
void JP2_Packed_Header_Slots_Free(JP2_Packed_Header_Slots* pSlots, JP2_Memory* pMemory);
