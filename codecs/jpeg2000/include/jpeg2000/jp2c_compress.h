// The compression handle as far as the codestream writer and the packet emitter use it,
// and the writer of the compressor's output by absolute position.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Image;
struct JP2_Comp_Params;
struct JP2_Write_Data;
struct JP2_Cache;

enum : uint64_t {
    JP2_Comp_Magic = 12345,
    JP2_Decomp_Magic = 67890,
};

struct JP2_Comp_Handle {
    uint64_t magic;
    JP2_Memory* memory;
    JP2_Image* image;
    JP2_Comp_Params* params;   // the compression parameters record
    JP2_Write_Data* writer;    // the caller's output
    uint64_t tlm_option;       // write TLM segments
    uint64_t tlm_position;     // of the first TLM marker, recorded by the main header writer
    JP2_Cache* header_cache;   // the packet headers of the tile being finished
    JP2_Cache* block_cache;    // the code-block data of the tile being finished
};

int64_t JP2_Write_Comp_Array(JP2_Write_Data* pWriter, unsigned char const* data, uint64_t offset, uint64_t size);
int64_t JP2_Write_Comp_Long(JP2_Write_Data* pWriter, uint64_t value, uint64_t offset);
int64_t JP2_Write_Comp_Short(JP2_Write_Data* pWriter, uint64_t value, uint64_t offset);
void JP2_Write_LongToBigArray(uint64_t value, unsigned char* place);
void JP2_Write_ShortToBigArray(uint64_t value, unsigned char* place);
