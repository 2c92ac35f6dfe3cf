// Tag trees of packet headers: the inclusion layer and the missing bit-planes of every
// code-block of a precinct-band.
#pragma once

#include <cstdint>

struct JP2_Memory;
struct JP2_Buffer;
struct JP2_Read_Bits;

struct JP2_Tag_Level {
    uint64_t width;
    uint64_t height;
    uint64_t count;
};

struct JP2_Tag_Tree {
    uint64_t width;
    uint64_t height;
    int64_t* leaves;        // the caller's per-code-block array
    uint64_t levels;
    int64_t* nodes;         // every level, leaves first, row by row, plus one spare entry
    JP2_Tag_Level* level;   // levels + 1 descriptors, the last one zeros
    JP2_Buffer* writer;     // the encoder's bit channel
};

enum : uint64_t {
    JP2_Tag_Mode_Write_Bit_Planes = 0,
    JP2_Tag_Mode_Read_Bit_Planes = 1,
    JP2_Tag_Mode_Write_Inclusion = 2,
    JP2_Tag_Mode_Read_Inclusion = 3,
};

uint64_t JP2_Tag_Num_Levels(uint64_t width, uint64_t height);
uint64_t JP2_Tag_Calc_Sum_Elements(uint64_t width, uint64_t height, uint64_t levels);
// Leaves the node array null when it cannot be allocated; callers test it.
void JP2_Tag_Init_Tree(JP2_Tag_Tree* pTree, JP2_Memory* pMemory, int64_t* leaves, uint64_t width, uint64_t height,
                       JP2_Buffer* pWriter, uint64_t mode);
void JP2_Tag_Free_Tree(JP2_Tag_Tree* pTree, JP2_Memory* pMemory);
void _JP2_Tag_Create_Value_Levels_WRITE(JP2_Tag_Tree* pTree);
int64_t JP2_Tag_Rec_Build_Tree(JP2_Tag_Tree* pTree, uint64_t level, uint64_t x, uint64_t y, uint64_t level_start);
int64_t JP2_Tag_Rec_Build_Part_Tree(JP2_Tag_Tree* pTree, uint64_t level, uint64_t x, uint64_t y, uint64_t level_start);
int64_t JP2_Tag_Rec_Read_Tree(JP2_Tag_Tree* pTree, uint64_t level, uint64_t x, uint64_t y, uint64_t level_start,
                              JP2_Read_Bits* pReader);
int64_t JP2_Tag_Rec_Read_Part_Tree(JP2_Tag_Tree* pTree, uint64_t level, uint64_t x, uint64_t y, uint64_t level_start,
                                   uint64_t threshold, JP2_Read_Bits* pReader);
