// The bit reader and bit writer of packet headers, and tag trees.
#include "jp2_test_util.h"

#include "jpeg2000/core/jp2_buffer.h"
#include "jpeg2000/core/jp2_tag_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A bit reader over bytes in memory.
struct Reader {
    JP2_Memory* memory = jp2_test::NewMemory();
    // The read callback gets the address of this string, so a Reader has to stay where it was
    // built; a copy or move would leave the callback with the old address.
    std::string bytes;
    JP2_Read_Data* read = nullptr;
    JP2_Cache* cache = nullptr;
    JP2_Read_Bits* bits = nullptr;

    explicit Reader(std::string b) : bytes(std::move(b))
    {
        // The order is fixed: the cache reads through the read object and the bit reader through
        // the cache. The destructor goes the other way and deletes the memory object last, since
        // the others were allocated from it.
        JP2_Read_Data_New(&read, memory, jp2_test::ReadString, reinterpret_cast<uint64_t>(&bytes));
        JP2_Cache_New(&cache, memory, read, JP2_Cache_Style_Memory, 16, nullptr);
        JP2_Read_Bits_New(&bits, memory, cache);
        JP2_Read_Bits_Set_Position(bits, 0);
    }
    ~Reader()
    {
        JP2_Read_Bits_Delete(&bits, memory);
        JP2_Cache_Delete(&cache);
        JP2_Read_Data_Delete(&read, memory);
        JP2_Memory_Delete(&memory);
    }
    std::string Bits(int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i) {
            int64_t const b = JP2_Read_Bits_Get_Next_Bit(bits);
            // A failed read shows up as an 'x' in its own place, so a comparison tells at which
            // bit the data gave out.
            s += b < 0 ? 'x' : char('0' + b);
        }
        return s;
    }
};

// Takes ints so that values such as 0xFF can be listed without a narrowing error, and keeps zero
// bytes that a plain string literal would end at.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

TEST(ReadBits, StuffedBitAfterFF)
{
    Reader r(Bytes({0xFF, 0x7F, 0x80}));
    EXPECT_EQ("11111111", r.Bits(8));
    // After 0xFF the top bit of the next byte is stuffed and left out, so 0x7F gives seven ones.
    // The byte after that, 0x80, follows no 0xFF and gives all eight of its bits.
    EXPECT_EQ("1111111", r.Bits(7));
    EXPECT_EQ(2u, JP2_Read_Bits_Get_Position(r.bits));
    EXPECT_EQ("10000000", r.Bits(8));
}

TEST(ReadBits, AMarkerInsideAHeaderFailsOnItsOwnBit)
{
    // 0xFF 0x80 is a marker: the eight bits of 0xFF are valid, the next one is not.
    Reader r(Bytes({0xFF, 0x80}));
    EXPECT_EQ("11111111", r.Bits(8));
    EXPECT_EQ(-1, JP2_Read_Bits_Get_Next_Bit(r.bits));
}

TEST(ReadBits, AHeaderThatEndsWithTheDataReadsCleanly)
{
    Reader r(Bytes({0xC6}));
    EXPECT_EQ("11000110", r.Bits(8));
    // All eight bits of the one byte are used up, so aligning succeeds although no byte follows.
    // The failure comes when a further bit is asked for.
    EXPECT_EQ(0, JP2_Read_Bits_Byte_Align(r.bits));
    EXPECT_EQ(1u, JP2_Read_Bits_Get_Position(r.bits));
    EXPECT_EQ(-1, JP2_Read_Bits_Get_Next_Bit(r.bits));
}

TEST(ReadBits, AlignSkipsTheStuffedByteOfAFinalFF)
{
    Reader r(Bytes({0xFF, 0x00, 0xAA}));
    r.Bits(8);
    EXPECT_EQ(0, JP2_Read_Bits_Byte_Align(r.bits));
    // The byte behind a 0xFF belongs to it because of the stuffed bit, so the position is 2 and
    // not 1, and reading goes on at 0xAA.
    EXPECT_EQ(2u, JP2_Read_Bits_Get_Position(r.bits));
    EXPECT_EQ("10101010", r.Bits(8));
    // Partly read bytes move on to the next byte; whole ones stay.
    Reader s(Bytes({0x80, 0x40}));
    EXPECT_EQ(0, JP2_Read_Bits_Byte_Align(s.bits));
    EXPECT_EQ(0u, JP2_Read_Bits_Get_Position(s.bits));
    s.Bits(3);
    JP2_Read_Bits_Byte_Align(s.bits);
    EXPECT_EQ(1u, JP2_Read_Bits_Get_Position(s.bits));
    EXPECT_EQ("01000000", s.Bits(8));
}

TEST(ReadBits, SkipsSOPAndEPHOnly)
{
    // Six bytes of SOP segment, two of EPH at offset 6, another marker at 8 and one data byte.
    // Each skip function steps over its own marker and otherwise returns 0 without moving.
    Reader r(Bytes({0xFF, 0x91, 0x00, 0x04, 0x00, 0x07, 0xFF, 0x92, 0xFF, 0x93, 0x55}));
    EXPECT_EQ(0, JP2_Read_Bits_Skip_EPH_Marker(r.bits));
    EXPECT_EQ(0u, JP2_Read_Bits_Get_Position(r.bits));
    EXPECT_EQ(0, JP2_Read_Bits_Skip_Optional_SOP_Marker(r.bits));
    EXPECT_EQ(6u, JP2_Read_Bits_Get_Position(r.bits));
    EXPECT_EQ(0, JP2_Read_Bits_Skip_Optional_SOP_Marker(r.bits));
    EXPECT_EQ(6u, JP2_Read_Bits_Get_Position(r.bits));
    EXPECT_EQ(0, JP2_Read_Bits_Skip_EPH_Marker(r.bits));
    EXPECT_EQ(8u, JP2_Read_Bits_Get_Position(r.bits));
    EXPECT_EQ(0, JP2_Read_Bits_Skip_EPH_Marker(r.bits));  // 0xFF 0x93 stays
    EXPECT_EQ(8u, JP2_Read_Bits_Get_Position(r.bits));
    // The data has 11 bytes, at positions 0 to 10, so 11 is the first position refused.
    EXPECT_EQ(-50, JP2_Read_Bits_Set_Position(r.bits, 11));
}

TEST(ReadBits, PackedHeadersReadAcrossSegments)
{
    // The packed headers are the two bytes at 2 and the three at 10, with an empty slot between
    // them that adds nothing. Positions count within the joined 5 bytes: position 1 is 0x0F, and
    // the next byte read is 0xF0 from the last slot.
    Reader r(Bytes({0, 0, 0xA0, 0x0F, 0, 0, 0, 0, 0, 0, 0xF0, 0x01, 0x80}));
    uint64_t lengths[3] = {2, 0, 3};
    uint64_t positions[3] = {2, 0, 10};
    JP2_Packed_Header_Slots const slots{3, lengths, positions};
    EXPECT_EQ(5u, JP2_Packed_Total(&slots));
    EXPECT_EQ(2u, JP2_Packed_Slot_Start(&slots, 2));
    JP2_Read_Bits_Set_Packed_Source(r.bits, &slots);
    ASSERT_EQ(0, JP2_Read_Bits_Set_Position(r.bits, 1));
    EXPECT_EQ("00001111" "11110000" "00000001" "10000000", r.Bits(32));
    EXPECT_EQ(-1, JP2_Read_Bits_Get_Next_Bit(r.bits));
}

std::string Written(JP2_Buffer const& w)
{
    std::string s;
    for (uint64_t i = 0; i < w.count; ++i)
        s.push_back(static_cast<char>(w.start[i]));
    return s;
}

TEST(Buffer, FlushAndStuffing)
{
    unsigned char buffer[8];
    JP2_Buffer w;
    JP2_Buffer_Init(&w, buffer, sizeof(buffer), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(0, JP2_Buffer_Put_Bit(&w, 1));
    // Eight ones fill a byte with 0xFF, which needs a stuffed bit behind it. Closing the byte
    // therefore writes a further 0x00, the one that the reader's alignment steps over.
    EXPECT_EQ(0, JP2_Buffer_Next_Byte(&w));
    EXPECT_EQ(Bytes({0xFF, 0x00}), Written(w));
    JP2_Buffer_Init(&w, buffer, sizeof(buffer), 0);
    for (int i = 0; i < 8; ++i)
        JP2_Buffer_Put_Bit(&w, 0x100);  // only the low byte counts
    JP2_Buffer_Next_Byte(&w);
    EXPECT_EQ(Bytes({0x00}), Written(w));
    JP2_Buffer_Init(&w, buffer, sizeof(buffer), 0);
    JP2_Buffer_Next_Byte(&w);
    EXPECT_EQ(0u, w.count);
    JP2_Buffer_Init(&w, buffer, sizeof(buffer), 0);
    // 13 in four bits is 1101; closing the byte pads it with zeros to 0xD0. A length of 0 writes
    // nothing, whatever the value.
    EXPECT_EQ(0, JP2_Buffer_Copy_Bits(&w, 13, 4));
    EXPECT_EQ(0, JP2_Buffer_Copy_Bits(&w, 99, 0));
    JP2_Buffer_Next_Byte(&w);
    EXPECT_EQ(Bytes({0xD0}), Written(w));
}

TEST(Buffer, Capacity)
{
    unsigned char buffer[1];
    JP2_Buffer w;
    JP2_Buffer_Init(&w, buffer, 1, 0);
    // The bits 01010101 fill the single byte without making it 0xFF, so the eighth bit still fits
    // and the ninth gives -3.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(0, JP2_Buffer_Put_Bit(&w, i & 1));
    EXPECT_EQ(-3, JP2_Buffer_Put_Bit(&w, 1));
    JP2_Buffer_Init(&w, buffer, 1, 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(0, JP2_Buffer_Put_Bit(&w, 1));
    EXPECT_EQ(-3, JP2_Buffer_Put_Bit(&w, 1));  // its stuffed bit does not fit
    JP2_Buffer_Init(&w, buffer, 1, 0);
    JP2_Buffer_Copy_Bits(&w, 0xAA, 8);
    EXPECT_EQ(0, JP2_Buffer_Next_Byte(&w));  // nothing partly filled
    JP2_Buffer_Init(&w, buffer, 1, 0);
    for (int i = 0; i < 8; ++i)
        JP2_Buffer_Put_Bit(&w, 0);
    EXPECT_EQ(-3, JP2_Buffer_Put_Bit(&w, 0));
}

// Runs the encoder's tree functions and returns the bits they wrote.
struct TreeWriter {
    JP2_Memory* memory = jp2_test::NewMemory();
    unsigned char buffer[256] = {};
    JP2_Buffer writer;
    JP2_Tag_Tree tree{};
    // The tree works on this vector's storage, so it must not be resized while the tree is in use.
    std::vector<int64_t> leaves;
    // What earlier calls of Take have returned, joined together; its length marks where the new
    // bits start.
    std::string bits;

    TreeWriter(std::vector<int64_t> values, uint64_t w, uint64_t h, uint64_t mode) : leaves(std::move(values))
    {
        JP2_Buffer_Init(&writer, buffer, sizeof(buffer), 0);
        JP2_Tag_Init_Tree(&tree, memory, leaves.data(), w, h, &writer, mode);
    }
    ~TreeWriter()
    {
        JP2_Tag_Free_Tree(&tree, memory);
        JP2_Memory_Delete(&memory);
    }
    // The bits written since the last call.
    std::string Take()
    {
        std::string all;
        for (uint64_t i = 0; i < writer.count; ++i)
            for (int b = 7; b >= 0; --b)
                all += char('0' + ((buffer[i] >> b) & 1));
        // bit_index is the next free bit, counted down from 7. At 4, bits 7, 6 and 5 of the
        // unfinished byte have been written and are added here.
        for (int b = 7; b > writer.bit_index; --b)
            all += char('0' + ((buffer[writer.count] >> b) & 1));
        std::string const fresh = all.substr(bits.size());
        bits = all;
        return fresh;
    }
};

TEST(TagTree, LevelsAndNodes)
{
    EXPECT_EQ(1u, JP2_Tag_Num_Levels(1, 1));
    EXPECT_EQ(1u, JP2_Tag_Num_Levels(0, 0));
    EXPECT_EQ(2u, JP2_Tag_Num_Levels(2, 2));
    // Each level halves both sides, rounding up: 3x1, 2x1, 1x1 makes three levels and 3 + 2 + 1 =
    // 6 nodes. 5x8 goes by 3x4 and 2x2 to 1x1, four levels.
    EXPECT_EQ(3u, JP2_Tag_Num_Levels(3, 1));
    EXPECT_EQ(4u, JP2_Tag_Num_Levels(5, 8));
    EXPECT_EQ(6u, JP2_Tag_Calc_Sum_Elements(3, 1, 3));
    EXPECT_EQ(5u, JP2_Tag_Calc_Sum_Elements(2, 2, 2));
}

TEST(TagTree, FullCodingOfASingleValue)
{
    TreeWriter t({3}, 1, 1, JP2_Tag_Mode_Write_Bit_Planes);
    EXPECT_EQ(1u, t.tree.levels);
    JP2_Tag_Rec_Build_Tree(&t.tree, 0, 0, 0, 0);
    // One 0 for each step from 0 up to 3, then a 1 that ends the value.
    EXPECT_EQ("0001", t.Take());
}

TEST(TagTree, FullCodingRoundTrip)
{
    TreeWriter t({2, 1, 3}, 3, 1, JP2_Tag_Mode_Write_Bit_Planes);
    EXPECT_EQ(3u, t.tree.levels);
    std::vector<int64_t> const nodes(t.tree.nodes, t.tree.nodes + 6);
    // A parent holds the minimum of its children, and each node is stored as the difference to its
    // parent. The leaves 2, 1, 3 have parents 1 and 3 and the root 1, which gives 1 0 0, then 0 2,
    // then 1.
    EXPECT_EQ((std::vector<int64_t>{1, 0, 0, 0, 2, 1}), nodes);
    JP2_Tag_Rec_Build_Tree(&t.tree, 0, 0, 0, 0);
    // Root 1 is "01", the middle node 0 is "1" and the leaf 1 is "01". Leaf 1 then needs just its
    // own "1", as the nodes above it are already written.
    EXPECT_EQ("01101", t.Take());
    JP2_Tag_Rec_Build_Tree(&t.tree, 0, 1, 0, 0);
    EXPECT_EQ("1", t.Take());
    JP2_Tag_Rec_Build_Tree(&t.tree, 0, 2, 0, 0);
    EXPECT_EQ("0011", t.Take());
    JP2_Buffer_Next_Byte(&t.writer);

    Reader r(std::string(reinterpret_cast<char const*>(t.buffer), t.writer.count));
    JP2_Tag_Tree tree{};
    // Filled with 99 so that the values compared below must come from the reading.
    std::vector<int64_t> leaves(3, 99);
    JP2_Tag_Init_Tree(&tree, r.memory, leaves.data(), 3, 1, nullptr, JP2_Tag_Mode_Read_Bit_Planes);
    for (uint64_t x = 0; x < 3; ++x)
        EXPECT_EQ(0, JP2_Tag_Rec_Read_Tree(&tree, 0, x, 0, 0, r.bits));
    EXPECT_EQ((std::vector<int64_t>{2, 1, 3}), leaves);
    JP2_Tag_Free_Tree(&tree, r.memory);
}

TEST(TagTree, InclusionLayerByLayer)
{
    TreeWriter t({0, 1, 1, 2}, 2, 2, JP2_Tag_Mode_Write_Inclusion);
    // In layer 0 the root and leaf 0 give "11" and the other three leaves a 0 each. Layer 1
    // settles leaves 1 and 2 and gives leaf 3 one more 0; layer 2 settles leaf 3.
    std::string const expected[3] = {"11000", "110", "1"};
    for (uint64_t layer = 0; layer < 3; ++layer) {
        for (uint64_t i = 0; i < 4; ++i)
            if (t.tree.nodes[i] != -1)
                JP2_Tag_Rec_Build_Part_Tree(&t.tree, 0, i % 2, i / 2, 0);
        EXPECT_EQ(expected[layer], t.Take()) << "layer " << layer;
    }
    JP2_Buffer_Next_Byte(&t.writer);

    Reader r(std::string(reinterpret_cast<char const*>(t.buffer), t.writer.count));
    JP2_Tag_Tree tree{};
    std::vector<int64_t> leaves(4, 0);
    JP2_Tag_Init_Tree(&tree, r.memory, leaves.data(), 2, 2, nullptr, JP2_Tag_Mode_Read_Inclusion);
    int64_t settled_in[4] = {-1, -1, -1, -1};
    for (uint64_t layer = 0; layer < 3; ++layer) {
        for (uint64_t i = 0; i < 4; ++i) {
            // A node at -1 is settled and has no more bits in the stream; reading it again would
            // take bits that belong to another leaf.
            if (tree.nodes[i] == -1)
                continue;
            EXPECT_EQ(0, JP2_Tag_Rec_Read_Part_Tree(&tree, 0, i % 2, i / 2, 0, layer, r.bits));
            if (tree.nodes[i] == -1)
                settled_in[i] = static_cast<int64_t>(layer);
        }
    }
    EXPECT_EQ(0, settled_in[0]);
    EXPECT_EQ(1, settled_in[1]);
    EXPECT_EQ(1, settled_in[2]);
    EXPECT_EQ(2, settled_in[3]);
    JP2_Tag_Free_Tree(&tree, r.memory);
}

TEST(TagTree, ALeafNeverIncludedNeverSettles)
{
    TreeWriter t({3}, 1, 1, JP2_Tag_Mode_Write_Inclusion);
    for (int layer = 0; layer < 3; ++layer)
        JP2_Tag_Rec_Build_Part_Tree(&t.tree, 0, 0, 0, 0);
    EXPECT_EQ("000", t.Take());
    Reader r(Bytes({0x00}));
    JP2_Tag_Tree tree{};
    std::vector<int64_t> leaves(1, 0);
    JP2_Tag_Init_Tree(&tree, r.memory, leaves.data(), 1, 1, nullptr, JP2_Tag_Mode_Read_Inclusion);
    for (uint64_t layer = 0; layer < 3; ++layer)
        JP2_Tag_Rec_Read_Part_Tree(&tree, 0, 0, 0, 0, layer, r.bits);
    // The leaf is counted up once for each layer that did not include it, so after three layers it
    // stands at 3.
    EXPECT_EQ(3, leaves[0]);
    // Re-initialising keeps the arrays.
    int64_t* nodes = tree.nodes;
    JP2_Tag_Init_Tree(&tree, r.memory, leaves.data(), 1, 1, nullptr, JP2_Tag_Mode_Read_Bit_Planes);
    EXPECT_EQ(nodes, tree.nodes);
    EXPECT_EQ(-1, tree.nodes[0]);
    JP2_Tag_Free_Tree(&tree, r.memory);
    EXPECT_EQ(nullptr, tree.nodes);
}

TEST(TagTree, AReadFailureGivesMinus50)
{
    Reader r(Bytes({0x00}));
    JP2_Tag_Tree tree{};
    std::vector<int64_t> leaves(1, 0);
    JP2_Tag_Init_Tree(&tree, r.memory, leaves.data(), 1, 1, nullptr, JP2_Tag_Mode_Read_Bit_Planes);
    // The one byte gives eight zeros and no 1 to end the value, so the ninth bit fails. The tree
    // turns the bit reader's -1 into -50.
    EXPECT_EQ(-50, JP2_Tag_Rec_Read_Tree(&tree, 0, 0, 0, 0, r.bits));
    JP2_Tag_Free_Tree(&tree, r.memory);
}

} // namespace
