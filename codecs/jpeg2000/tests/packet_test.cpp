// Packet headers and the loop nests of the progression orders.
#include "jp2_test_util.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/core/jp2_buffer.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_packet.h"
#include "jpeg2000/core/jp2_progression.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace jp2_test;

// An image record with one tile whose tree is built from the settings given.
struct Records {
    // The members are raw pointers released by the destructor, and tests reach into the tree
    // through Tile and Precinct, so references taken from those end with this object.
    JP2_Memory* memory = NewMemory();
    JP2_Image* image = nullptr;

    struct Component {
        uint8_t levels = 0;
        uint8_t xcb = 6, ycb = 6;
        // Two 4-bit exponents in one byte, low for the width and high for the height: 0x66 means
        // 64 × 64, and 0xFF means 2^15 each way, so a small image has one precinct per resolution.
        uint8_t precinct = 0xFF;  // every resolution
        uint8_t dx = 1, dy = 1;
        // The code-block style byte: in these tests 1 selects bypass and 4 selects termination on
        // each pass.
        uint8_t style = 0;
    };

    Records(std::vector<Component> const& components, uint64_t x0, uint64_t y0, uint64_t x1, uint64_t y1,
            uint16_t layers)
    {
        // EXPECT rather than ASSERT, since a fatal assertion returns from the function and can't
        // be used in a constructor. A failure here is reported, but construction goes on.
        EXPECT_EQ(0, JP2_Image_New(&image, memory, components.size()));
        // Xsiz and Ysiz are end coordinates, not sizes. With the tile origin on the image origin
        // and the tile as large as the area, exactly one tile results, also for an origin such as
        // (5, 3).
        image->Xsiz = x1;
        image->Ysiz = y1;
        image->XOsiz = image->XTOsiz = x0;
        image->YOsiz = image->YTOsiz = y0;
        image->XTsiz = x1 - x0;
        image->YTsiz = y1 - y0;
        for (uint64_t c = 0; c < components.size(); ++c) {
            image->precision[c] = 8;
            image->XRsiz[c] = components[c].dx;
            image->YRsiz[c] = components[c].dy;
        }
        EXPECT_EQ(0, JP2_Tile_Array_New(&image->tiles, memory, image, nullptr));
        JP2_Tile& tile = image->tiles[0];
        EXPECT_EQ(0, JP2_Component_Array_New(&tile.components, memory, image, 0, nullptr));
        // Layers, levels, code-block sizes, style and precinct sizes must be in the records before
        // the allocation below, which receives none of them as arguments. Changing them later
        // would not reshape the tree.
        tile.layers = layers;
        for (uint64_t c = 0; c < components.size(); ++c) {
            JP2_Component& comp = tile.components[c];
            comp.NL = components[c].levels;
            comp.levels_processed = comp.NL;
            comp.xcb = components[c].xcb;
            comp.ycb = components[c].ycb;
            JP2_Component_Set_Style_Byte(&comp, components[c].style);
            for (auto& p : comp.precincts)
                p = components[c].precinct;
        }
        EXPECT_EQ(0, JP2_Tile_Allocate_Resolution_to_Block_Arrays(image->tiles, memory, image, 0));
    }
    ~Records()
    {
        // Goes from the inside out: the tree hangs off the components, those off the tile and that
        // off the image, so each step still needs the records released after it. The memory object
        // goes last.
        JP2_Tile_Free_Resolution_to_Block_Arrays(image->tiles, memory, image, 0);
        JP2_Component_Array_Delete(&image->tiles[0].components, memory);
        JP2_Tile_Array_Delete(&image->tiles, memory, image);
        JP2_Image_Delete(&image, memory);
        JP2_Memory_Delete(&memory);
    }
    JP2_Tile& Tile() { return image->tiles[0]; }
    JP2_Precinct& Precinct(uint64_t c, uint64_t r, uint64_t p) { return Tile().components[c].resolutions[r].precincts[p]; }
};

// A bit reader over header bytes.
struct HeaderReader {
    // The read callback gets the address of the bytes member as an integer, so the object has to
    // stay where it was built for as long as the reader is used.
    JP2_Memory* memory = NewMemory();
    std::string bytes;
    JP2_Read_Data* read = nullptr;
    JP2_Cache* cache = nullptr;
    JP2_Read_Bits* bits = nullptr;

    explicit HeaderReader(std::string b) : bytes(std::move(b))
    {
        JP2_Read_Data_New(&read, memory, ReadString, reinterpret_cast<uint64_t>(&bytes));
        JP2_Cache_New(&cache, memory, read, JP2_Cache_Style_Memory, 64, nullptr);
        JP2_Read_Bits_New(&bits, memory, cache);
        JP2_Read_Bits_Set_Position(bits, 0);
    }
    ~HeaderReader()
    {
        // Released in the reverse of the order of creation: the bit reader uses the cache, the
        // cache uses the read data, and all of them came from the memory object.
        JP2_Read_Bits_Delete(&bits, memory);
        JP2_Cache_Delete(&cache);
        JP2_Read_Data_Delete(&read, memory);
        JP2_Memory_Delete(&memory);
    }
};

// Makes one packet header and returns its bytes; pBody, when given, receives the number of code
// bytes that would follow. The call changes the records (zero_bit_planes is converted,
// packet_sequence moves on), so a precinct's layers have to be requested once each and in order.
std::string Header(Records& records, uint64_t c, uint64_t r, uint64_t p, uint64_t layer, int64_t* pBody = nullptr)
{
    std::vector<unsigned char> buffer(JP2_Packet_Header_Capacity);
    uint64_t length = 0;
    int64_t const body = JP2_Packet_Make_Header(records.image, records.memory, 0, c, r, p, layer, &length, buffer.data());
    if (pBody)
        *pBody = body;
    return std::string(reinterpret_cast<char const*>(buffer.data()), length);
}

// The header bits, without the stuffed bit after each 0xFF.
std::string Bits(std::string const& bytes)
{
    std::string s;
    bool after_ff = false;
    for (unsigned char b : bytes) {
        // After 0xFF the top bit of the next byte is the stuffed 0, so reading starts at bit 6:
        // 0xFF 0x7F gives fifteen 1s.
        for (int i = after_ff ? 6 : 7; i >= 0; --i)
            s += char('0' + ((b >> i) & 1));
        after_ff = b == 0xFF;
    }
    return s;
}

TEST(PacketHeader, OneCodeBlockWithTwoPasses)
{
    Records records({Records::Component{}}, 0, 0, 32, 32, 1);
    JP2_Band& band = records.Precinct(0, 0, 0).bands[0];
    ASSERT_EQ(1u, band.blocks_across * band.blocks_down);
    band.bit_planes = 8;
    band.zero_bit_planes[0] = 5;  // the planes the code-block encoder coded
    JP2_Block_Array_Set_Code_Length(band.blocks, 0, 0, 7);
    JP2_Block_Array_Set_Code_Passes(band.blocks, 0, 0, 2);
    int64_t body = 0;
    std::string const header = Header(records, 0, 0, 0, 0, &body);
    EXPECT_EQ(7, body);
    // The bits are 1 (not empty), 1 (included), 0001 (three missing planes), 10 (two passes), 0
    // (LBlock stays 3) and 0111 (length 7 in 3 + 1 bits), then three padding bits: 11000110
    // 00111000.
    EXPECT_EQ(std::string("\xC6\x38", 2), header);
    // 8 bit-planes less the 5 coded ones leave 3, written over the old value. The converted flag
    // records this, so later code can tell which of the two meanings the array holds.
    EXPECT_EQ(3, band.zero_bit_planes[0]);  // turned into missing bit-planes
    EXPECT_EQ(1u, band.converted);

    Records decoded({Records::Component{}}, 0, 0, 32, 32, 1);
    JP2_Band& b = decoded.Precinct(0, 0, 0).bands[0];
    b.bit_planes = 8;
    HeaderReader reader(header);
    // The arguments after the memory object are the number of bands, the layer, the termination,
    // bypass, SOP and EPH flags, the layer count, the bit reader and the ROI shift.
    EXPECT_EQ(0, JP2_Packet_Decode_Header(&decoded.Precinct(0, 0, 0), decoded.memory, 1, 0, false, false, false, false, 1,
                                          reader.bits, 0));
    EXPECT_EQ(2u, JP2_Read_Bits_Get_Position(reader.bits));
    EXPECT_EQ(7u, JP2_Block_Array_Get_Code_Length(b.blocks, 0, 0));
    EXPECT_EQ(2u, JP2_Block_Array_Get_Code_Passes(b.blocks, 0, 0));
    EXPECT_EQ(2u, JP2_Block_Array_Get_Passes_Read(b.blocks, 0));
    // The decoder stores the opposite quantity to what the encoder leaves behind: it read 3
    // missing planes and keeps 8 - 3 = 5.
    EXPECT_EQ(5, b.zero_bit_planes[0]);  // M_b less the missing planes
    EXPECT_EQ(0, b.inclusion[0]);
    EXPECT_EQ(7u, b.blocks->segment_lengths[0]);
    EXPECT_EQ(nullptr, b.inclusion_tree.nodes);  // freed after the last layer
}

TEST(PacketHeader, LongLengthsRaiseLBlock)
{
    Records records({Records::Component{}}, 0, 0, 32, 32, 1);
    JP2_Band& band = records.Precinct(0, 0, 0).bands[0];
    band.bit_planes = 8;
    // Equal to bit_planes, so no plane is missing and the missing-plane field shrinks to a single
    // 1.
    band.zero_bit_planes[0] = 8;
    JP2_Block_Array_Set_Code_Length(band.blocks, 0, 0, 300);
    JP2_Block_Array_Set_Code_Passes(band.blocks, 0, 0, 1);
    std::string const header = Header(records, 0, 0, 0, 0);
    // 1, inclusion 1, no missing plane 1, one pass 0, six 1 bits, 0, 300 in 9 bits.
    EXPECT_EQ("1110" "111111" "0" "100101100", Bits(header).substr(0, 20));
    // LBlock starts at 3 and 300 needs 9 bits, so six 1 bits raise it. A single pass adds no extra
    // length bits, as log2 of 1 is 0.
    EXPECT_EQ(9u, JP2_Block_Array_Get_LBlock(band.blocks, 0));
    Records decoded({Records::Component{}}, 0, 0, 32, 32, 1);
    decoded.Precinct(0, 0, 0).bands[0].bit_planes = 8;
    HeaderReader reader(header);
    ASSERT_EQ(0, JP2_Packet_Decode_Header(&decoded.Precinct(0, 0, 0), decoded.memory, 1, 0, false, false, false, false, 1,
                                          reader.bits, 0));
    EXPECT_EQ(300u, JP2_Block_Array_Get_Code_Length(decoded.Precinct(0, 0, 0).bands[0].blocks, 0, 0));
    EXPECT_EQ(9u, JP2_Block_Array_Get_LBlock(decoded.Precinct(0, 0, 0).bands[0].blocks, 0));
}

// The codewords come in ranges: 1 and 2 have their own, 3 to 5 add two bits for n - 3, 6 to 36 add
// five bits for n - 6, and 37 to 164 add seven bits for n - 37. The cases sit at the ends of these
// ranges: 36 gives 1111 and then 30 as 11110.
TEST(PacketHeader, PassCodewords)
{
    unsigned char buffer[16];
    struct Case {
        uint64_t passes;
        char const* bits;
    } const cases[] = {{1, "0"}, {2, "10"}, {3, "1100"}, {5, "1110"}, {6, "111100000"}, {36, "111111110"},
                       {37, "1111111110000000"}, {164, "1111111111111111"}};
    for (auto const& c : cases) {
        JP2_Buffer w;
        JP2_Buffer_Init(&w, buffer, sizeof(buffer), 0);
        _JP2_Packet_AddNumCodingPassesBits(c.passes, &w);
        // Completes the partly filled last byte. The padding is why only a prefix as long as the
        // codeword is compared.
        JP2_Buffer_Next_Byte(&w);
        std::string const bits(c.bits);
        // The long codewords contain a full 0xFF byte, after which the writer stuffs a bit, so the
        // bytes go through Bits before the comparison.
        EXPECT_EQ(bits, Bits(std::string(reinterpret_cast<char*>(buffer), w.count)).substr(0, bits.size())) << c.passes;
    }
}

TEST(PacketHeader, EmptyLayersAndMarkers)
{
    Records records({Records::Component{}}, 0, 0, 32, 32, 2);
    records.Tile().sop = 1;
    records.Tile().eph = 1;
    // The largest 16-bit number, so the first packet carries 0xFFFF and the second has to start
    // again at 0.
    records.Tile().packet_sequence = 0xFFFF;
    JP2_Band& band = records.Precinct(0, 0, 0).bands[0];
    band.bit_planes = 8;
    band.zero_bit_planes[0] = 8;
    // Passes counted in layer 0 with no bytes are not signalled; the code-block joins in layer 1.
    JP2_Block_Array_Set_Code_Passes(band.blocks, 0, 0, 3);
    JP2_Block_Array_Set_Code_Length(band.blocks, 0, 1, 4);
    JP2_Block_Array_Set_Code_Passes(band.blocks, 0, 1, 1);
    std::string const first = Header(records, 0, 0, 0, 0);
    // Six bytes: the SOP marker 0xFF91, its length 4 and the sequence number. The string is built
    // with an explicit length because it contains a zero byte.
    EXPECT_EQ(std::string("\xFF\x91\x00\x04\xFF\xFF", 6), first.substr(0, 6));
    EXPECT_EQ(std::string("\xFF\x92", 2), first.substr(first.size() - 2));
    EXPECT_EQ("10", Bits(first.substr(6, 1)).substr(0, 2));  // not empty; not included yet
    EXPECT_EQ(0u, records.Tile().packet_sequence);          // wrapped
    std::string const second = Header(records, 0, 0, 0, 1);
    EXPECT_EQ(std::string("\xFF\x91\x00\x04\x00\x00", 6), second.substr(0, 6));

    Records decoded({Records::Component{}}, 0, 0, 32, 32, 2);
    decoded.Precinct(0, 0, 0).bands[0].bit_planes = 8;
    HeaderReader reader(first + second);
    JP2_Precinct& precinct = decoded.Precinct(0, 0, 0);
    // Both layers are read through one bit reader, so the second call starts where the first
    // ended. That works only if the first has consumed its SOP and EPH markers and the padding,
    // which the position check confirms.
    ASSERT_EQ(0, JP2_Packet_Decode_Header(&precinct, decoded.memory, 1, 0, false, false, true, true, 2, reader.bits, 0));
    EXPECT_EQ(first.size(), JP2_Read_Bits_Get_Position(reader.bits));
    ASSERT_EQ(0, JP2_Packet_Decode_Header(&precinct, decoded.memory, 1, 1, false, false, true, true, 2, reader.bits, 0));
    EXPECT_EQ(first.size() + second.size(), JP2_Read_Bits_Get_Position(reader.bits));
    JP2_Block_Array const* blocks = precinct.bands[0].blocks;
    // The encoder's 3 passes without bytes never reached the stream, so the decoder sees none in
    // layer 0 and puts the first inclusion in layer 1.
    EXPECT_EQ(0u, JP2_Block_Array_Get_Code_Passes(blocks, 0, 0));
    EXPECT_EQ(1u, JP2_Block_Array_Get_Code_Passes(blocks, 0, 1));
    EXPECT_EQ(4u, JP2_Block_Array_Get_Code_Length(blocks, 0, 1));
    EXPECT_EQ(1, precinct.bands[0].inclusion[0]);

    // An empty packet (first bit 0) leaves the code-blocks alone.
    Records empty({Records::Component{}}, 0, 0, 32, 32, 1);
    HeaderReader zero(std::string("\x00\xFF\x92", 3));
    ASSERT_EQ(0, JP2_Packet_Decode_Header(&empty.Precinct(0, 0, 0), empty.memory, 1, 0, false, false, false, true, 1,
                                          zero.bits, 0));
    // One byte holds the single 0 bit and its padding, and two more are the EPH marker, which is
    // consumed for an empty packet too.
    EXPECT_EQ(3u, JP2_Read_Bits_Get_Position(zero.bits));
    EXPECT_EQ(0u, JP2_Block_Array_Get_Passes_Read(empty.Precinct(0, 0, 0).bands[0].blocks, 0));
    EXPECT_EQ(nullptr, empty.Precinct(0, 0, 0).bands[0].inclusion_tree.nodes);
}

// Header bits written by hand for a single code-block (1 × 1 trees).
std::string HandHeader(std::string const& bits)
{
    // Writing through JP2_Buffer applies the stuffing that the header reader expects, so callers
    // list plain bits even when they contain long runs of 1s. The 64 bytes bound how many bits a
    // case may have.
    std::vector<unsigned char> buffer(64);
    JP2_Buffer w;
    JP2_Buffer_Init(&w, buffer.data(), buffer.size(), 0);
    for (char c : bits)
        JP2_Buffer_Put_Bit(&w, c == '1');
    JP2_Buffer_Next_Byte(&w);
    return std::string(reinterpret_cast<char*>(buffer.data()), w.count);
}

TEST(PacketHeader, SegmentsOfTheBypassAndTerminationStyles)
{
    // 15 passes: "1111" then 9 in 5 bits; LBlock stays 3.
    std::string const head = std::string("1") + "1" + "1" + "1111" "01001" + "0";
    struct Case {
        char const* what;
        bool termination, bypass;
        std::string lengths;
        std::vector<uint64_t> segments;
    };
    // Bypass: ten passes, then two raw, one arithmetic-coded, two raw, each segment with
    // LBlock + ⌊log2 passes⌋ bits; otherwise one segment of 3 + 3 bits.
    std::vector<Case> const cases = {
        {"bypass", false, true, "000101" "0010" "011" "0100", {5, 2, 3, 4}},
        {"one segment", false, false, "110001", {49}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Records::Component comp;
        // The style goes into the records before the tree is built, and the same choice is passed
        // to the decoder as a flag, so the two have to be kept in step.
        comp.style = c.bypass ? 1 : 0;
        Records records({comp}, 0, 0, 32, 32, 1);
        JP2_Band& band = records.Precinct(0, 0, 0).bands[0];
        band.bit_planes = 8;
        HeaderReader reader(HandHeader(head + c.lengths));
        ASSERT_EQ(0, JP2_Packet_Decode_Header(&records.Precinct(0, 0, 0), records.memory, 1, 0, c.termination, c.bypass,
                                              false, false, 1, reader.bits, 0));
        uint64_t total = 0;
        for (uint64_t s = 0; s < c.segments.size(); ++s) {
            EXPECT_EQ(c.segments[s], band.blocks->segment_lengths[s]) << "segment " << s;
            total += c.segments[s];
        }
        // The layer's code length is the sum over its segments, 5 + 2 + 3 + 4 = 14 for bypass.
        EXPECT_EQ(total, JP2_Block_Array_Get_Code_Length(band.blocks, 0, 0));
        EXPECT_EQ(15u, JP2_Block_Array_Get_Passes_Read(band.blocks, 0));
    }
    // Termination on each pass: one length of LBlock bits per pass.
    Records::Component comp;
    comp.style = 4;
    Records records({comp}, 0, 0, 32, 32, 1);
    JP2_Band& band = records.Precinct(0, 0, 0).bands[0];
    band.bit_planes = 8;
    std::string lengths;
    for (int p = 0; p < 15; ++p)
        lengths += p % 2 ? "001" : "010";
    HeaderReader reader(HandHeader(head + lengths));
    ASSERT_EQ(0, JP2_Packet_Decode_Header(&records.Precinct(0, 0, 0), records.memory, 1, 0, true, false, false, false, 1,
                                          reader.bits, 0));
    for (uint64_t s = 0; s < 15; ++s)
        EXPECT_EQ(s % 2 ? 1u : 2u, band.blocks->segment_lengths[s]) << s;
}

TEST(PacketHeader, RefusesWhatNoCodeBlockCanHold)
{
    struct Case {
        char const* what;
        int64_t bit_planes;
        uint64_t roi;
        std::string bits;
        int64_t result;
    } const cases[] = {
        // M_b 2: at most 3 × 2 − 2 = 4 passes.
        {"more passes than the bit-planes allow", 2, 0, "1" "1" "1" "1100" "0" "001" "010", 0},
        {"five passes for two bit-planes", 2, 0, "1" "1" "1" "1110" "0" "0010", -50},
        {"the ROI shift adds planes", 2, 1, "1" "1" "1" "1110" "0" "0010", 0},
        {"more missing bit-planes than M_b", 2, 0, "1" "1" "0001" "0" "0" "001", -50},
        {"lengths of more than 32 bits", 8, 0, "1" "1" "1" "0" + std::string(30, '1') + "0" + std::string(33, '0'), -50},
        {"a length of 32 bits", 8, 0, "1" "1" "1" "0" + std::string(29, '1') + "0" + std::string(32, '0'), 0},
        {"data that ends inside the header", 8, 0, "1" "1", -50},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Records records({Records::Component{}}, 0, 0, 32, 32, 1);
        JP2_Band& band = records.Precinct(0, 0, 0).bands[0];
        band.bit_planes = c.bit_planes;
        std::string bytes = HandHeader(c.bits);
        // The other cases get eight zero bytes appended, so a refusal comes from the value under
        // test and not from running out of data.
        if (c.result != -50 || std::string(c.what).find("ends") == std::string::npos)
            bytes += std::string(8, '\0');
        HeaderReader reader(bytes);
        EXPECT_EQ(c.result, JP2_Packet_Decode_Header(&records.Precinct(0, 0, 0), records.memory, 1, 0, false, false, false,
                                                     false, 1, reader.bits, c.roi));
    }
}

TEST(PacketHeader, RoundTripOverLayersAndCodeBlocks)
{
    std::mt19937 random(7);
    for (int trial = 0; trial < 30; ++trial) {
        uint16_t const layers = static_cast<uint16_t>(1 + random() % 5);
        Records::Component comp;
        comp.levels = 1;
        comp.xcb = comp.ycb = 3;
        // With one level, resolution 0 has one band and resolution 1 has three, and the small
        // code-blocks give bands with several entries in their inclusion trees.
        Records enc({comp}, 0, 0, 37, 29, layers);
        Records dec({comp}, 0, 0, 37, 29, layers);
        for (uint64_t r = 0; r < 2; ++r) {
            JP2_Precinct& p = enc.Precinct(0, r, 0);
            for (uint64_t k = 0; k < enc.Tile().components[0].resolutions[r].number_of_bands; ++k) {
                JP2_Band& band = p.bands[k];
                band.bit_planes = 12;
                // The decoder has to know the bit-plane count beforehand, since the header gives
                // only the number of missing planes.
                dec.Precinct(0, r, 0).bands[k].bit_planes = 12;
                for (uint64_t i = 0; i < band.blocks->count; ++i) {
                    // 6 to 12 coded planes, so 0 to 6 are missing. A code-block gets at most 5 × 3
                    // = 15 passes, which fits even 6 planes (3 × 6 - 2 = 16).
                    band.zero_bit_planes[i] = static_cast<int64_t>(6 + random() % 7);
                    // May equal the number of layers, in which case the code-block is never
                    // included.
                    uint64_t const first = random() % (layers + 1);
                    for (uint64_t l = first; l < layers; ++l) {
                        // Later layers are skipped about one time in three, but the first never
                        // is, so it really is the layer of first inclusion.
                        if (random() % 3 == 0 && l != first)
                            continue;
                        // At least 1, because a length of 0 means that the code-block does not
                        // contribute to the layer.
                        JP2_Block_Array_Set_Code_Length(band.blocks, i, l, 1 + random() % 2000);
                        JP2_Block_Array_Set_Code_Passes(band.blocks, i, l, 1 + random() % 3);
                    }
                }
            }
        }
        for (uint64_t r = 0; r < 2; ++r) {
            std::string stream;
            // Layers are made in ascending order, since each header depends on what the earlier
            // ones have signalled about inclusion, missing planes and LBlock.
            for (uint64_t l = 0; l < layers; ++l)
                stream += Header(enc, 0, r, 0, l);
            HeaderReader reader(stream);
            for (uint64_t l = 0; l < layers; ++l)
                ASSERT_EQ(0, JP2_Packet_Decode_Header(&dec.Precinct(0, r, 0), dec.memory, r == 0 ? 1 : 3, l, false, false,
                                                      false, false, layers, reader.bits, 0));
            // The decoder has to use exactly the bytes written; a misread field that happened to
            // give plausible values would most likely leave the position off.
            EXPECT_EQ(stream.size(), JP2_Read_Bits_Get_Position(reader.bits));
            for (uint64_t k = 0; k < (r == 0 ? 1u : 3u); ++k) {
                JP2_Band const& a = enc.Precinct(0, r, 0).bands[k];
                JP2_Band const& b = dec.Precinct(0, r, 0).bands[k];
                for (uint64_t i = 0; i < a.blocks->count; ++i) {
                    bool included = false;
                    for (uint64_t l = 0; l < layers; ++l) {
                        uint64_t const length = JP2_Block_Array_Get_Code_Length(a.blocks, i, l);
                        EXPECT_EQ(length, JP2_Block_Array_Get_Code_Length(b.blocks, i, l));
                        EXPECT_EQ(length ? JP2_Block_Array_Get_Code_Passes(a.blocks, i, l) : 0,
                                  JP2_Block_Array_Get_Code_Passes(b.blocks, i, l));
                        if (length && !included) {
                            included = true;
                            EXPECT_EQ(int64_t(l), b.inclusion[i]);
                            // By now the encoder's array holds missing planes, while the decoder's
                            // holds coded planes, so the two add up to 12.
                            EXPECT_EQ(12 - a.zero_bit_planes[i], b.zero_bit_planes[i]);
                        }
                    }
                }
            }
        }
    }
}

// The packets of a walk, as (layer, component, resolution, precinct).
using Packet = std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>;

int64_t Record(void* context, uint64_t l, uint64_t c, uint64_t r, uint64_t p)
{
    // The context has to be the packet vector that Walk hands over. The return value 0 reports
    // success to the walk.
    static_cast<std::vector<Packet>*>(context)->emplace_back(l, c, r, p);
    return 0;
}

std::vector<Packet> Walk(Records& records, uint64_t order, JP2_Prog_Bounds const& bounds)
{
    std::vector<Packet> packets;
    // The progress of a walk is kept in the records, not in the bounds. Without this reset a
    // second walk over the same records would carry on from where the first one ended.
    JP2_Prog_Clear_Cursors(records.image, &records.Tile());
    uint64_t finished = 0;
    EXPECT_EQ(0, JP2_Prog_Walk(records.image, &records.Tile(), order, &bounds, Record, &packets, &finished));
    EXPECT_EQ(1u, finished);
    return packets;
}

JP2_Prog_Bounds All(Records& records)
{
    uint64_t levels = 0;
    // Uses the component with the most levels, so the range can reach past the resolutions of
    // others; the walk has to skip those. The ends are exclusive, hence levels + 1.
    for (uint64_t c = 0; c < records.image->Csiz; ++c)
        levels = std::max<uint64_t>(levels, records.Tile().components[c].NL);
    return {records.Tile().layers, 0, levels + 1, 0, records.image->Csiz};
}

// The position-driven orders as written in the standard: every sample position of the tile.
std::vector<Packet> Reference(Records& records, uint64_t order, JP2_Prog_Bounds const& b)
{
    JP2_Image const* image = records.image;
    JP2_Tile const& tile = records.Tile();
    std::vector<Packet> packets;
    // Holds the next precinct number for each component and resolution. 33 entries cover
    // resolutions 0 to 32.
    std::vector<std::vector<uint64_t>> cursor(image->Csiz, std::vector<uint64_t>(33, 0));
    auto visit = [&](uint64_t c, uint64_t r, uint64_t x, uint64_t y) {
        JP2_Component const& comp = tile.components[c];
        if (r > comp.NL)
            return;
        JP2_Resolution const& res = comp.resolutions[r];
        uint64_t const s = comp.NL - r;
        // A precinct row begins where y is a multiple of the precinct height scaled to the
        // reference grid, by the subsampling and by 2 for each level below full size. The tile's
        // top edge also counts when the resolution starts inside a precinct: with height 16 and a
        // tile from y = 3, rows begin at 3 and at 16.
        bool const yt = y % (uint64_t(image->YRsiz[c]) << (res.PPy + s)) == 0 || (y == tile.ty0 && res.try0 % (1u << res.PPy));
        bool const xt = x % (uint64_t(image->XRsiz[c]) << (res.PPx + s)) == 0 || (x == tile.tx0 && res.trx0 % (1u << res.PPx));
        // The precinct count also ends the visits for a resolution that has no precincts, where
        // the product is 0.
        if (!yt || !xt || cursor[c][r] >= res.precincts_across * res.precincts_down)
            return;
        for (uint64_t l = 0; l < b.layer_end; ++l)
            packets.emplace_back(l, c, r, cursor[c][r]);
        // Precincts are numbered by arrival. As y is the outer and x the inner position loop in
        // each of the three orders, this gives raster order within a resolution.
        ++cursor[c][r];
    };
    if (order == JP2_Progression_RPCL) {
        for (uint64_t r = b.resolution_start; r < b.resolution_end; ++r)
            for (uint64_t y = tile.ty0; y < tile.ty1; ++y)
                for (uint64_t x = tile.tx0; x < tile.tx1; ++x)
                    for (uint64_t c = b.component_start; c < b.component_end; ++c)
                        visit(c, r, x, y);
    } else if (order == JP2_Progression_PCRL) {
        for (uint64_t y = tile.ty0; y < tile.ty1; ++y)
            for (uint64_t x = tile.tx0; x < tile.tx1; ++x)
                for (uint64_t c = b.component_start; c < b.component_end; ++c)
                    for (uint64_t r = b.resolution_start; r < b.resolution_end; ++r)
                        visit(c, r, x, y);
    } else {
        for (uint64_t c = b.component_start; c < b.component_end; ++c)
            for (uint64_t y = tile.ty0; y < tile.ty1; ++y)
                for (uint64_t x = tile.tx0; x < tile.tx1; ++x)
                    for (uint64_t r = b.resolution_start; r < b.resolution_end; ++r)
                        visit(c, r, x, y);
    }
    return packets;
}

TEST(Progression, LayerResolutionComponentPosition)
{
    Records::Component a;
    a.levels = 2;
    Records::Component b;
    b.levels = 1;
    Records records({a, b}, 0, 0, 16, 16, 2);
    // Component 1 has just one level, so resolution 2 holds a packet of component 0 only, and each
    // layer has five packets.
    std::vector<Packet> const expected = {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 1, 0}, {0, 0, 2, 0},
                                          {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}, {1, 0, 2, 0}};
    EXPECT_EQ(expected, Walk(records, JP2_Progression_LRCP, All(records)));
    // With one precinct per resolution RPCL is RLCP with the layers innermost.
    std::vector<Packet> const rpcl = Walk(records, JP2_Progression_RPCL, All(records));
    std::vector<Packet> const expected_rpcl = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 0},
                                               {1, 0, 1, 0}, {0, 1, 1, 0}, {1, 1, 1, 0}, {0, 0, 2, 0}, {1, 0, 2, 0}};
    EXPECT_EQ(expected_rpcl, rpcl);
    std::vector<Packet> const rlcp = Walk(records, JP2_Progression_RLCP, All(records));
    // RLCP puts the layer outside the component: resolution 0 gives layer 0 for both components,
    // then layer 1 for both, so index 3 is layer 1 of component 1.
    EXPECT_EQ((Packet{1, 1, 0, 0}), rlcp[3]);
}

TEST(Progression, PositionOrdersVisitPrecinctsInPlace)
{
    Records::Component comp;
    comp.levels = 1;
    comp.precinct = 0x66;
    comp.xcb = comp.ycb = 4;
    Records records({comp, comp}, 0, 0, 256, 64, 1);
    std::vector<Packet> const pcrl = Walk(records, JP2_Progression_PCRL, All(records));
    // All packets of the precinct at the origin come before any of the one to its right.
    ASSERT_EQ(4u + 4u + 2u + 2u, pcrl.size());  // r1: 256/64 precincts across; r0: 128/64
    EXPECT_EQ((std::vector<Packet>{{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 1, 1, 0}}),
              std::vector<Packet>(pcrl.begin(), pcrl.begin() + 4));
    // The next position is x = 64, where precinct 1 of resolution 1 begins. Precinct 1 of
    // resolution 0 spans twice as much of the grid and doesn't begin until x = 128.
    EXPECT_EQ((Packet{0, 0, 1, 1}), pcrl[4]);
    // A progression volume of component 1 alone.
    JP2_Prog_Bounds only{1, 0, 2, 1, 2};
    for (auto const& p : Walk(records, JP2_Progression_RPCL, only))
        EXPECT_EQ(1u, std::get<1>(p));
}

TEST(Progression, ATileOriginOffThePrecinctGrid)
{
    Records::Component comp;
    comp.levels = 0;
    comp.precinct = 0x44;
    comp.xcb = comp.ycb = 2;
    Records records({comp}, 5, 3, 40, 20, 1);
    std::vector<Packet> const packets = Walk(records, JP2_Progression_CPRL, All(records));
    // Precincts of 16: x at 5, 16, 32; y at 3, 16.
    ASSERT_EQ(6u, packets.size());
    // Three columns by two rows. The numbers rise in raster order even though the first column and
    // row start at the tile edge and not on a multiple of 16.
    for (uint64_t p = 0; p < 6; ++p)
        EXPECT_EQ(p, std::get<3>(packets[p]));
}

TEST(Progression, StepsMatchAWalkOverEverySamplePosition)
{
    std::mt19937 random(11);
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<Records::Component> comps(1 + random() % 3);
        for (auto& c : comps) {
            c.levels = static_cast<uint8_t>(random() % 4);
            // Each exponent is 1 to 4, so precincts measure 2 to 16 samples a side and even small
            // tiles have many of them.
            c.precinct = static_cast<uint8_t>((1 + random() % 4) | (1 + random() % 4) << 4);
            c.xcb = c.ycb = 2;
            // A factor of 3 makes the precinct steps something other than powers of two.
            c.dx = static_cast<uint8_t>(1 + random() % 3);
            c.dy = static_cast<uint8_t>(1 + random() % 3);
        }
        uint64_t const x0 = random() % 20, y0 = random() % 20;
        // Width and height run from 1 to 60. With subsampling, a tile one sample wide can leave a
        // component with no samples, so resolutions without precincts come up too.
        Records records(comps, x0, y0, x0 + 1 + random() % 60, y0 + 1 + random() % 60, 2);
        JP2_Prog_Bounds bounds = All(records);
        if (trial % 3 == 0) {
            // If no component has any levels, this makes the resolution range empty; both sides
            // then have to give no packets, and Walk still expects the walk to finish.
            bounds.resolution_start = 1;
            bounds.component_start = comps.size() > 1 ? 1 : 0;
        }
        // Each order walks the same records, which works because Walk clears the cursors first and
        // Reference keeps its own.
        for (uint64_t order : {JP2_Progression_RPCL, JP2_Progression_PCRL, JP2_Progression_CPRL})
            EXPECT_EQ(Reference(records, order, bounds), Walk(records, order, bounds)) << "trial " << trial << " order " << order;
    }
}

} // namespace
