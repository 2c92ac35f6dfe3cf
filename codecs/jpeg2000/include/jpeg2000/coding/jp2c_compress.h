// The compression handle as far as the codestream writer and the packet emitter use it,
// and the writer of the compressor's output by absolute position.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Image;
struct JP2_Coding_Parameters;
struct JP2_Write_Data;
struct JP2_Cache;
struct JP2_CB_Work;
struct JP2_MSE_Tables;
struct JP2_Rate_List;
struct JP2_Wavelet_Comp;
struct JP2_Comp_File;
struct JP2_Read_Data;
struct JP2_External_Cache;

// A region of interest: thousandths of the image extent as set, and its bounds on the
// reference grid once compression starts.
struct JP2_Comp_ROI {
    uint64_t left, top, width, height;
    uint64_t x0, y0, x1, y1;
};

enum : uint64_t { JP2_Max_ROIs = 16 };

enum : uint64_t {
    JP2_Comp_Magic = 12345,
    JP2_Decomp_Magic = 67890,
};

struct JP2_Comp_Handle {
    uint64_t magic;
    JP2_Memory* memory;
    JP2_Image* image;
    JP2_Coding_Parameters* params;   // the compression parameters record, in the handle block
    JP2_Write_Data* writer;    // the caller's output
    uint64_t tlm_option;       // write TLM segments
    uint64_t tlm_position;     // of the first TLM marker, recorded by the main header writer
    JP2_Cache* header_cache;   // the packet headers of the tile being finished
    JP2_Cache* block_cache;    // the code-block data of the tile being finished
    // The code-block encoder's work arrays, its distortion tables and the tile's rate list.
    JP2_CB_Work* cb_work;
    JP2_MSE_Tables* mse;
    JP2_Rate_List* rate_list;
    JP2_Comp_ROI rois[JP2_Max_ROIs];
    uint64_t roi_count;
    uint64_t roi_enhance;
    JP2_Wavelet_Comp** wavelets;   // one per component while a tile is coded
    JP2_Comp_File* file;           // what the JP2 and JPX boxes carry
    uint64_t colour_space;         // the primary colour code
    uint64_t finished;             // the image is compressed
    uint64_t pushing;              // between JP2_Compress_Image_Begin and _Finish
    // Caller storage for the code-block data of a tile, set by JP2_Compress_UseExternalCache.
    JP2_Read_Data* cache_read;
    JP2_Write_Data* cache_write;
    JP2_External_Cache* external_cache;
    // Rows of samples the transform's windows and the band buffers hold now, and the most
    // they held at once.
    uint64_t lines_held;
    uint64_t lines_held_peak;
    // The rate-control place of the code-block being coded, and the next one to hand out
    // while the tile's band buffers are made.
    uint64_t block_sequence;
    uint64_t block_sequence_next;
    // The byte budget of every tile (0 without a target size), fixed before the first tile.
    uint64_t* tile_budgets;
};

int64_t JP2_Write_Comp_Array(JP2_Write_Data* pWriter, unsigned char const* data, uint64_t offset, uint64_t size);
int64_t JP2_Write_Comp_Long(JP2_Write_Data* pWriter, uint64_t value, uint64_t offset);
int64_t JP2_Write_Comp_Short(JP2_Write_Data* pWriter, uint64_t value, uint64_t offset);
void JP2_Write_LongToBigArray(uint64_t value, unsigned char* place);
void JP2_Write_ShortToBigArray(uint64_t value, unsigned char* place);
