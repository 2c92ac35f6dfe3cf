/*
 * Codes and decodes the tag trees of JPEG 2000 packet headers, where each node stands for the
 * minimum of up to four nodes below it. All levels lie in one array, leaves first and root last,
 * and the recursive functions walk from a leaf up to the root so that a parent is handled before
 * its child. Init_Tree must run first, and its mode fixes what the node values mean. The Rec
 * functions are entered with level 0 and level_start 0, and the array keeps what has already been
 * sent or read between calls.
 */
#include "jpeg2000/core/jp2_tag_tree.h"

#include "jpeg2000/core/jp2_buffer.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"
#include "jpeg2000/core/jp2_read_bits.h"

uint64_t JP2_Tag_Num_Levels(uint64_t width, uint64_t height)
{
    uint64_t const m = width > height ? width : height;
    if (m <= 1)
        return 1;
    // Counts the halvings, rounding up, until one node is left: a side of 5 gives 5, 3, 2, 1, so 4
    // levels.
    uint64_t levels = 1;
    for (uint64_t v = m - 1; v > 0; v >>= 1)
        ++levels;
    return levels;
}

// A 5 x 3 tree with 4 levels has 15 + 6 + 2 + 1 = 24 nodes.
uint64_t JP2_Tag_Calc_Sum_Elements(uint64_t width, uint64_t height, uint64_t levels)
{
    uint64_t total = 0;
    for (uint64_t l = 0; l < levels; ++l) {
        total += width * height;
        width = (width + 1) / 2;
        height = (height + 1) / 2;
    }
    return total;
}

// In the write modes leaves is the input, width * height values row by row. In the read modes it
// is where the decoding functions put their results, so it has to outlive the tree's use.
void JP2_Tag_Init_Tree(JP2_Tag_Tree* pTree, JP2_Memory* pMemory, int64_t* leaves, uint64_t width, uint64_t height,
                       JP2_Buffer* pWriter, uint64_t mode)
{
    uint64_t const levels = JP2_Tag_Num_Levels(width, height);
    uint64_t const total = JP2_Tag_Calc_Sum_Elements(width, height, levels);
    // A tree is re-initialised in place; one that would grow gets new arrays.
    if (pTree->nodes && JP2_Tag_Calc_Sum_Elements(pTree->width, pTree->height, pTree->levels) < total)
        JP2_Tag_Free_Tree(pTree, pMemory);
    pTree->width = width;
    pTree->height = height;
    pTree->leaves = leaves;
    pTree->levels = levels;
    pTree->writer = pWriter;
    if (!pTree->level)
        pTree->level = static_cast<JP2_Tag_Level*>(JP2_Memory_Alloc_Cleared(pMemory, levels + 1, sizeof(JP2_Tag_Level)));
    // The extra element keeps the request above zero for a tree without nodes, which the cleared
    // allocator would otherwise refuse.
    if (!pTree->nodes)
        pTree->nodes = static_cast<int64_t*>(JP2_Memory_Alloc_Cleared(pMemory, total + 1, sizeof(int64_t)));
    // There is no return value, so a failed allocation shows only in the null level and nodes
    // pointers.
    if (!pTree->level || !pTree->nodes) {
        JP2_Tag_Free_Tree(pTree, pMemory);
        return;
    }
    uint64_t w = width;
    uint64_t h = height;
    for (uint64_t l = 0; l < levels; ++l) {
        pTree->level[l] = {w, h, w * h};
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    pTree->level[levels] = {0, 0, 0};
    uint64_t const leaf_count = width * height;
    switch (mode) {
    case JP2_Tag_Mode_Read_Inclusion:
        // For inclusion, a node holds a lower bound on its layer, so it starts at 0, and -1 will
        // mean settled.
        for (uint64_t i = 0; i < total; ++i)
            pTree->nodes[i] = 0;
        break;
    case JP2_Tag_Mode_Read_Bit_Planes:
        // For bit planes, -1 means not yet decoded, the opposite of its meaning in the inclusion
        // mode.
        for (uint64_t i = 0; i < total; ++i)
            pTree->nodes[i] = -1;
        break;
    default:
        for (uint64_t i = 0; i < leaf_count; ++i)
            pTree->nodes[i] = leaves[i];
        for (uint64_t i = leaf_count; i < total; ++i)
            pTree->nodes[i] = mode == JP2_Tag_Mode_Write_Inclusion ? -1 : 0;
        _JP2_Tag_Create_Value_Levels_WRITE(pTree);
        break;
    }
}

void JP2_Tag_Free_Tree(JP2_Tag_Tree* pTree, JP2_Memory* pMemory)
{
    if (pTree->level)
        JP2_Memory_Free(pMemory, &pTree->level);
    if (pTree->nodes)
        JP2_Memory_Free(pMemory, &pTree->nodes);
}

// Turns absolute leaf values into differences, level by level. Leaves 3, 5, 4, 7 in a 2 x 2 tree
// become 0, 2, 1, 4 under a root of 3. A node's own value is reduced in turn when its level is
// processed, so in the end only the root is absolute and a leaf equals the sum along its path.
void _JP2_Tag_Create_Value_Levels_WRITE(JP2_Tag_Tree* pTree)
{
    uint64_t start = 0;
    for (uint64_t l = 0; l + 1 < pTree->levels; ++l) {
        JP2_Tag_Level const& level = pTree->level[l];
        JP2_Tag_Level const& up = pTree->level[l + 1];
        uint64_t const up_start = start + level.count;
        for (uint64_t py = 0; py < up.height; ++py) {
            for (uint64_t px = 0; px < up.width; ++px) {
                int64_t m = INT64_MAX;
                // The second bound in each loop handles odd sizes, where the last parent in a row
                // or column has fewer than four children.
                for (uint64_t y = 2 * py; y < 2 * py + 2 && y < level.height; ++y)
                    for (uint64_t x = 2 * px; x < 2 * px + 2 && x < level.width; ++x)
                        if (pTree->nodes[start + y * level.width + x] < m)
                            m = pTree->nodes[start + y * level.width + x];
                for (uint64_t y = 2 * py; y < 2 * py + 2 && y < level.height; ++y)
                    for (uint64_t x = 2 * px; x < 2 * px + 2 && x < level.width; ++x)
                        pTree->nodes[start + y * level.width + x] -= m;
                pTree->nodes[up_start + py * up.width + px] = m;
            }
        }
        start = up_start;
    }
}

namespace {

bool _JP2_Tag_Is_Root(JP2_Tag_Tree const* pTree, uint64_t level)
{
    return level + 1 >= pTree->levels;
}

uint64_t _JP2_Tag_Parent(JP2_Tag_Tree const* pTree, uint64_t level, uint64_t x, uint64_t y, uint64_t level_start)
{
    // In a 5 x 3 tree, leaf (4, 2) has its parent at 15 + 1 * 3 + 2 = 20, the last node of the 3 x
    // 2 level.
    uint64_t const up_start = level_start + pTree->level[level].count;
    return up_start + (y / 2) * pTree->level[level + 1].width + x / 2;
}

// Decodes one node for this layer: while its lower bound does not exceed the threshold,
// a 1 bit settles it and a 0 bit raises the bound.
int64_t _JP2_Tag_Read_Node(JP2_Tag_Tree* pTree, uint64_t index, uint64_t threshold, JP2_Read_Bits* pReader)
{
    int64_t value = pTree->nodes[index];
    // The sign is tested first, because -1 cast to unsigned would be a huge number. When a 0 bit
    // lifts the bound to threshold + 1, reading stops until a later layer.
    while (value >= 0 && static_cast<uint64_t>(value) <= threshold) {
        int64_t const bit = JP2_Read_Bits_Get_Next_Bit(pReader);
        if (bit < 0) {
            // The bound reached so far is kept when the reader runs out of bits.
            pTree->nodes[index] = value;
            return JP2_Error_Failure_Read_Byte;
        }
        if (bit)
            value = -1;
        else
            ++value;
    }
    pTree->nodes[index] = value;
    return 0;
}

} // namespace

// Writes one leaf completely, preceded by those ancestors that have not been sent. Each node
// becomes as many 0 bits as its difference, then a 1. With a root of 3 and a leaf difference of 2,
// the output is 0001 001; the next leaf under that root writes only its own bits.
int64_t JP2_Tag_Rec_Build_Tree(JP2_Tag_Tree* pTree, uint64_t level, uint64_t x, uint64_t y, uint64_t level_start)
{
    uint64_t const index = level_start + y * pTree->level[level].width + x;
    if (!_JP2_Tag_Is_Root(pTree, level)) {
        uint64_t const parent = _JP2_Tag_Parent(pTree, level, x, y, level_start);
        if (pTree->nodes[parent] != -1)
            JP2_Tag_Rec_Build_Tree(pTree, level + 1, x / 2, y / 2, level_start + pTree->level[level].count);
    }
    if (pTree->nodes[index] == -1)
        return 0;
    // Results of the 0 bits need no check: a full buffer stays full, so the closing 1 bit reports
    // the overflow too.
    for (; pTree->nodes[index] > 0; --pTree->nodes[index])
        JP2_Buffer_Put_Bit(pTree->writer, 0);
    pTree->nodes[index] = -1;
    return JP2_Buffer_Put_Bit(pTree->writer, 1);
}

// Writes at most one bit per node for the current layer. A node with value 2 gives 0, 0, 1 over
// three calls and nothing afterwards.
int64_t JP2_Tag_Rec_Build_Part_Tree(JP2_Tag_Tree* pTree, uint64_t level, uint64_t x, uint64_t y, uint64_t level_start)
{
    uint64_t const index = level_start + y * pTree->level[level].width + x;
    if (!_JP2_Tag_Is_Root(pTree, level)) {
        uint64_t const parent = _JP2_Tag_Parent(pTree, level, x, y, level_start);
        // Only the first child of a group moves the parent on, so the parent's bit is written once
        // per layer. Leaves must therefore be visited row by row, once per layer.
        if ((x % 2) == 0 && (y % 2) == 0 && pTree->nodes[parent] != -1)
            JP2_Tag_Rec_Build_Part_Tree(pTree, level + 1, x / 2, y / 2, level_start + pTree->level[level].count);
        // While the parent is unsettled its children cannot be included yet, so nothing is written
        // for them.
        if (pTree->nodes[parent] != -1)
            return 0;
    }
    int64_t& value = pTree->nodes[index];
    if (value == 0) {
        value = -1;
        return JP2_Buffer_Put_Bit(pTree->writer, 1);
    }
    if (value > 0) {
        --value;
        return JP2_Buffer_Put_Bit(pTree->writer, 0);
    }
    return 0;
}

// Reads one leaf completely. Unlike the writer, it stores absolute values: the count starts at the
// parent's value and rises by one for each 0 bit, so a parent of 3 followed by 001 gives 5.
int64_t JP2_Tag_Rec_Read_Tree(JP2_Tag_Tree* pTree, uint64_t level, uint64_t x, uint64_t y, uint64_t level_start,
                              JP2_Read_Bits* pReader)
{
    uint64_t const index = level_start + y * pTree->level[level].width + x;
    int64_t value = 0;
    if (!_JP2_Tag_Is_Root(pTree, level)) {
        uint64_t const parent = _JP2_Tag_Parent(pTree, level, x, y, level_start);
        if (pTree->nodes[parent] == -1) {
            int64_t const result =
                JP2_Tag_Rec_Read_Tree(pTree, level + 1, x / 2, y / 2, level_start + pTree->level[level].count, pReader);
            if (result != 0)
                return result;
        }
        value = pTree->nodes[parent];
    }
    if (pTree->nodes[index] != -1) {
        value = pTree->nodes[index];
    } else {
        for (;;) {
            int64_t const bit = JP2_Read_Bits_Get_Next_Bit(pReader);
            if (bit < 0)
                return JP2_Error_Failure_Read_Byte;
            if (bit)
                break;
            ++value;
        }
        // Stored only after the closing 1 bit, so a failed read leaves the node marked as not
        // decoded.
        pTree->nodes[index] = value;
    }
    // Level 0 starts at offset 0, which is why the node index also serves as the leaf index.
    if (level == 0)
        pTree->leaves[index] = value;
    return 0;
}

// Reads what the current layer, given as threshold, adds to one leaf. As in the partial writer,
// the first child of each group advances the parent and the others rely on it, so leaves must be
// visited row by row.
int64_t JP2_Tag_Rec_Read_Part_Tree(JP2_Tag_Tree* pTree, uint64_t level, uint64_t x, uint64_t y, uint64_t level_start,
                                   uint64_t threshold, JP2_Read_Bits* pReader)
{
    uint64_t const index = level_start + y * pTree->level[level].width + x;
    int64_t result = 0;
    if (_JP2_Tag_Is_Root(pTree, level)) {
        if (pTree->nodes[index] != -1)
            result = _JP2_Tag_Read_Node(pTree, index, threshold, pReader);
    } else {
        uint64_t const parent = _JP2_Tag_Parent(pTree, level, x, y, level_start);
        uint64_t const up_start = level_start + pTree->level[level].count;
        if ((x % 2) == 0 && (y % 2) == 0) {
            // A parent settled in an earlier layer has no more bits, so only this node may still
            // need reading.
            if (pTree->nodes[parent] == -1) {
                if (pTree->nodes[index] != -1)
                    result = _JP2_Tag_Read_Node(pTree, index, threshold, pReader);
            } else {
                result = JP2_Tag_Rec_Read_Part_Tree(pTree, level + 1, x / 2, y / 2, up_start, threshold, pReader);
                if (result == 0 && pTree->nodes[parent] == -1) {
                    // The parent settled in this layer: its value is the layer, the lower
                    // bound of the whole group.
                    JP2_Tag_Level const& l = pTree->level[level];
                    for (uint64_t gy = y; gy < y + 2 && gy < l.height; ++gy)
                        for (uint64_t gx = x; gx < x + 2 && gx < l.width; ++gx)
                            pTree->nodes[level_start + gy * l.width + gx] = static_cast<int64_t>(threshold);
                    // The siblings now carry the new bound as well, and their own bits are read
                    // when their turn comes in this same layer.
                    result = _JP2_Tag_Read_Node(pTree, index, threshold, pReader);
                }
            }
        } else if (pTree->nodes[parent] == -1 && pTree->nodes[index] != -1) {
            result = _JP2_Tag_Read_Node(pTree, index, threshold, pReader);
        }
    }
    // A leaf becomes -1 once it is included; before that it shows its current lower bound. This is
    // stored even when the read failed.
    if (level == 0)
        pTree->leaves[index] = pTree->nodes[index];
    return result;
}
