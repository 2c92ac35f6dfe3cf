// The codestream writer, the packet header maker and the packet emitter: written headers
// read back into equal records, and opj_dump and opj_decompress accept the result.
#include "jp2_opj_dump.h"
#include "jp2_test_util.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_markers.h"
#include "jpeg2000/core/jp2_packet.h"
#include "jpeg2000/coding/jp2c_codestream.h"
#include "jpeg2000/coding/jp2c_compress.h"
#include "jpeg2000/coding/jp2c_progression.h"
#include "jpeg2000/coding/jp2d_tlm.h"

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace jp2_test;

// The casts through uint8_t matter because char may be signed: without them a byte such as 0xFF
// would sign-extend and flood the upper bits. Bytes FF 52 give 0xFF52. Nothing checks the range,
// so p + 1 must lie inside the string.
uint64_t Be16(std::string const& s, uint64_t p)
{
    return uint64_t(uint8_t(s[p])) << 8 | uint8_t(s[p + 1]);
}

uint64_t Be32(std::string const& s, uint64_t p)
{
    return Be16(s, p) << 16 | Be16(s, p + 2);
}

// What the encoder would have set up: an image record with tiles and tile-components
// filled as compression parameters would fill them, an output in memory and the caches of
// packet headers and code-block data.
struct Encoder {
    // Everything below is allocated from this object, so the destructor deletes it last.
    JP2_Memory* memory = NewMemory();
    std::string output;
    JP2_Image* image = nullptr;
    JP2_Write_Data* writer = nullptr;
    JP2_Comp_Handle handle{};
    // Scratch space for one packet header at a time. WriteTile copies each header into the header
    // cache before the next one overwrites it.
    std::vector<unsigned char> header_buffer = std::vector<unsigned char>(JP2_Packet_Header_Capacity);
    // A negative value means no limit.
    int writes_left = -1;  // fail the write callback after this many writes

    // The write callback handed to the writer. The count drops before a write is forwarded and
    // then stays at 0, so with writes_left = 2 two writes pass and the third and all later ones
    // return 7. The tests look for that same 7 to see that a callback's error comes back
    // unchanged.
    static int64_t Write(unsigned char const* bytes, uint64_t offset, uint64_t count, uint64_t parameter)
    {
        // The parameter is the address of this object, taken in the constructor, so an Encoder
        // must stay where it was built. A copy would also delete the same records twice.
        auto* e = reinterpret_cast<Encoder*>(parameter);
        if (e->writes_left == 0)
            return 7;
        if (e->writes_left > 0)
            --e->writes_left;
        return WriteString(bytes, offset, count, reinterpret_cast<uint64_t>(&e->output));
    }

    // Width and height are the right and lower edges on the reference grid, not extents, when x0
    // or y0 is not zero. Failures here are recorded with EXPECT because the ASSERT macros return
    // from the function and cannot be used in a constructor; the code runs on after a failure.
    Encoder(uint64_t components, uint64_t width, uint64_t height, uint64_t tile_width, uint64_t tile_height,
            uint64_t x0 = 0, uint64_t y0 = 0)
    {
        EXPECT_EQ(0, JP2_Image_New(&image, memory, components));
        image->Xsiz = width;
        image->Ysiz = height;
        image->XOsiz = x0;
        image->YOsiz = y0;
        image->XTsiz = tile_width;
        image->YTsiz = tile_height;
        image->XTOsiz = x0;
        image->YTOsiz = y0;
        // The tile grid starts at the image offset, so no tile is cut at the left or top. For 140
        // × 90 with tiles of 70 × 45 this gives 2 × 2 tiles; a remainder would add a smaller tile
        // at the right or lower edge.
        image->tiles_across = JP2_Ceil_Div(width - x0, tile_width);
        image->tiles_down = JP2_Ceil_Div(height - y0, tile_height);
        image->number_of_tiles = image->tiles_across * image->tiles_down;
        for (uint64_t c = 0; c < components; ++c) {
            image->precision[c] = 8;
            image->XRsiz[c] = 1;
            image->YRsiz[c] = 1;
        }
        // The array calls below take the image record, so the grid, the component count and the
        // precisions are filled in before them.
        EXPECT_EQ(0, JP2_Tile_Array_New(&image->tiles, memory, image, nullptr));
        for (uint64_t t = 0; t < image->number_of_tiles; ++t) {
            JP2_Tile& tile = image->tiles[t];
            EXPECT_EQ(0, JP2_Component_Array_New(&tile.components, memory, image, t, nullptr));
            tile.layers = 1;
            for (uint64_t c = 0; c < components; ++c) {
                JP2_Component& comp = tile.components[c];
                // Both values are exponents of two: code-blocks of 64 × 64 samples.
                comp.xcb = comp.ycb = 6;
                comp.transform = 1;
                comp.guard_bits = 2;
                // Reversible exponents for 8 bits: 8 for LL, 9 for HL and LH, 10 for HH, where i =
                // 3, 6, 9 and so on are the HH bands. All possible sub-bands are filled, so a test
                // may raise the level count later without touching the exponents.
                for (uint64_t i = 0; i < JP2_Max_Subbands; ++i)
                    comp.exponents[i] = 8 + (i == 0 ? 0 : (i % 3 == 0 ? 2 : 1));
            }
        }
        EXPECT_EQ(0, JP2_Write_Data_New(&writer, memory, Write, reinterpret_cast<uint64_t>(this)));
        handle.magic = JP2_Comp_Magic;
        handle.memory = memory;
        handle.image = image;
        handle.writer = writer;
        EXPECT_EQ(0, JP2_Cache_New(&handle.header_cache, memory, nullptr, JP2_Cache_Style_Memory, 10240, nullptr));
        EXPECT_EQ(0, JP2_Cache_New(&handle.block_cache, memory, nullptr, JP2_Cache_Style_Memory, 10240, nullptr));
    }
    ~Encoder()
    {
        // Teardown runs from the inside out: the arrays below a component hang on the component,
        // the components on their tile, and both the loop and the tile array still need the image
        // record. The loop also covers tiles that WriteTile never reached.
        for (uint64_t t = 0; t < image->number_of_tiles; ++t) {
            JP2_Tile_Free_Resolution_to_Block_Arrays(image->tiles, memory, image, t);
            JP2_Component_Array_Delete(&image->tiles[t].components, memory);
        }
        JP2_Tile_Array_Delete(&image->tiles, memory, image);
        JP2_Image_Delete(&image, memory);
        JP2_Cache_Delete(&handle.header_cache);
        JP2_Cache_Delete(&handle.block_cache);
        JP2_Write_Data_Delete(&writer, memory);
        JP2_Memory_Delete(&memory);
    }

    JP2_Component& Comp(uint64_t tile, uint64_t c) { return image->tiles[tile].components[c]; }

    // Sets both level counts together so that they agree. Call it before WriteTile, which
    // allocates the resolution arrays and then walks resolutions 0 to NL.
    void SetLevels(uint64_t tile, uint64_t c, uint8_t levels)
    {
        Comp(tile, c).NL = levels;
        Comp(tile, c).levels_processed = levels;
    }

    // The tile's packets, all empty of code-block data: headers into the header cache,
    // then the tile header and the packets in the tile's order.
    int64_t WriteTile(uint64_t t)
    {
        JP2_Tile& tile = image->tiles[t];
        // The resolutions, precincts and their per-layer header records used below exist only
        // after this call; the destructor releases them, also after an early return.
        int64_t result = JP2_Tile_Allocate_Resolution_to_Block_Arrays(image->tiles, memory, image, t);
        if (result != 0)
            return result;
        uint64_t data = 0;
        // This order need not be the order of the packets in the stream: each header's place in
        // the cache is recorded, so the emitter can fetch them in any progression. Layers must run
        // upwards within a precinct, because a packet header codes inclusion relative to the
        // layers before it.
        for (uint64_t c = 0; c < image->Csiz; ++c) {
            JP2_Component& comp = tile.components[c];
            for (uint64_t r = 0; r <= comp.NL; ++r) {
                JP2_Resolution& res = comp.resolutions[r];
                for (uint64_t p = 0; p < res.precincts_across * res.precincts_down; ++p) {
                    for (uint64_t l = 0; l < tile.layers; ++l) {
                        uint64_t length = 0;
                        // A negative result is an error code; otherwise it is the number of
                        // code-block bytes that follow the header.
                        int64_t const body = JP2_Packet_Make_Header(image, memory, t, c, r, p, l, &length, header_buffer.data());
                        if (body < 0)
                            return body;
                        // The current size of the cache is the offset of the next header, so
                        // headers are appended without gaps.
                        uint64_t const position = JP2_Cache_Get_Size(handle.header_cache);
                        uint64_t written = 0;
                        if (length != 0 && (result = JP2_Cache_Write(handle.header_cache, position, length, &written,
                                                                     header_buffer.data())) != 0)
                            return result;
                        // Recorded for an empty header too, with length 0, so the emitter finds an
                        // entry for every layer.
                        res.precincts[p].header_lengths[l] = length;
                        res.precincts[p].header_positions[l] = position;
                        // Sums headers and bodies. The tile header holds the length of the whole
                        // tile-part and comes before the packets, which is why every packet header
                        // is made first.
                        data += length + static_cast<uint64_t>(body);
                    }
                }
            }
        }
        uint64_t header = 0;
        uint64_t expected = 0;
        JP2_Codestream_Get_Tile_Header_Size(&handle, t, &expected);
        // The tile-part starts at the highest offset written so far, directly after the main
        // header or the previous tile.
        if ((result = JP2_Codestream_Write_Tile_Header(&handle, t, data, writer->highest_end, &header)) != 0)
            return result;
        EXPECT_EQ(expected, header) << "tile " << t;
        // Packet numbers for SOP segments start again from 0 in each tile.
        tile.packet_sequence = 0;
        using Emit = int64_t (*)(JP2_Comp_Handle*, uint64_t);
        // Indexed by the progression code of the standard, 0 for LRCP to 4 for CPRL, so the order
        // of the entries is fixed and tile.progression must not exceed 4.
        Emit const emit[] = {JP2_Prog_Comp_LRCP, JP2_Prog_Comp_RLCP, JP2_Prog_Comp_RPCL, JP2_Prog_Comp_PCRL,
                             JP2_Prog_Comp_CPRL};
        return emit[tile.progression](&handle, t);
    }

    // Writes a whole codestream and stops at the first error. The TLM lengths come after the tiles
    // because they are known only then, and the end marker comes last.
    int64_t WriteAll()
    {
        uint64_t position = 0;
        int64_t result = JP2_Codestream_Write_Main_Header(&handle, &position);
        if (result != 0)
            return result;
        for (uint64_t t = 0; t < image->number_of_tiles; ++t)
            if ((result = WriteTile(t)) != 0)
                return result;
        if ((result = JP2_Codestream_Write_TLM_Lengths(&handle)) != 0)
            return result;
        uint64_t length = 0;
        return JP2_Codestream_Write_Final_Marker(&handle, &length);
    }
};

// The marker segments of the main header in order.
std::vector<uint64_t> MainMarkers(std::string const& cs)
{
    // Walks from segment to segment. A segment's length field counts itself but not the marker,
    // hence the 2 added: a COD with length 12 puts the next marker 14 bytes on. SOC has no length
    // field. The walk ends with the first SOT, which is included in the list.
    std::vector<uint64_t> markers;
    uint64_t p = 0;
    while (p + 2 <= cs.size()) {
        uint64_t const m = Be16(cs, p);
        markers.push_back(m);
        if (m == JP2_Marker_SOT)
            break;
        p += m == JP2_Marker_SOC ? 2 : 2 + Be16(cs, p + 2);
    }
    return markers;
}

// The result is void so that ASSERT_EQ can leave early: a different component count would make the
// loops below index past the shorter record.
void ExpectSameRecords(JP2_Image const* written, JP2_Image const* read)
{
    EXPECT_EQ(written->Xsiz, read->Xsiz);
    EXPECT_EQ(written->Ysiz, read->Ysiz);
    EXPECT_EQ(written->XOsiz, read->XOsiz);
    EXPECT_EQ(written->YOsiz, read->YOsiz);
    EXPECT_EQ(written->XTsiz, read->XTsiz);
    EXPECT_EQ(written->YTsiz, read->YTsiz);
    EXPECT_EQ(written->number_of_tiles, read->number_of_tiles);
    ASSERT_EQ(written->Csiz, read->Csiz);
    for (uint64_t c = 0; c < written->Csiz; ++c) {
        EXPECT_EQ(written->precision[c], read->precision[c]);
        EXPECT_EQ(written->XRsiz[c], read->XRsiz[c]);
    }
    for (uint64_t t = 0; t < written->number_of_tiles; ++t) {
        SCOPED_TRACE("tile " + std::to_string(t));
        JP2_Tile const& a = written->tiles[t];
        JP2_Tile const& b = read->tiles[t];
        EXPECT_EQ(a.progression, b.progression);
        EXPECT_EQ(a.layers, b.layers);
        EXPECT_EQ(a.mct, b.mct);
        EXPECT_EQ(a.sop, b.sop);
        EXPECT_EQ(a.eph, b.eph);
        // The decoder's components are obtained through the helper, one set per tile, and compared
        // by index with the encoder's.
        std::vector<JP2_Component> const read_components = TileComponents(read, t);
        for (uint64_t c = 0; c < written->Csiz; ++c) {
            SCOPED_TRACE("component " + std::to_string(c));
            JP2_Component const& x = a.components[c];
            JP2_Component const& y = read_components[c];
            EXPECT_EQ(x.NL, y.NL);
            EXPECT_EQ(x.xcb, y.xcb);
            EXPECT_EQ(x.ycb, y.ycb);
            EXPECT_EQ(x.transform, y.transform);
            // One byte gathers the code-block style flags, so a single comparison covers them all.
            EXPECT_EQ(JP2_Component_Get_Style_Byte(&x), JP2_Component_Get_Style_Byte(&y));
            EXPECT_EQ(x.quant_style, y.quant_style);
            EXPECT_EQ(x.guard_bits, y.guard_bits);
            EXPECT_EQ(x.roi_shift, y.roi_shift);
            // The derived style transmits only the LL step. The other styles transmit one entry
            // per sub-band: 7 for two levels.
            uint64_t const bands = x.quant_style == 1 ? 1 : 3 * uint64_t(x.NL) + 1;
            for (uint64_t i = 0; i < bands; ++i) {
                EXPECT_EQ(x.exponents[i], y.exponents[i]) << "sub-band " << i;
                // The unquantised style sends exponents only, so the mantissas cannot be read
                // back.
                if (x.quant_style != 0) {
                    EXPECT_EQ(x.mantissas[i], y.mantissas[i]) << "sub-band " << i;
                }
            }
            for (uint64_t r = 0; r <= x.NL; ++r)
                EXPECT_EQ(x.precincts[r], y.precincts[r]) << "resolution " << r;
        }
    }
}

TEST(Writer, SingleComponentMainHeader)
{
    Encoder e(1, 40, 30, 40, 30);
    ASSERT_EQ(0, e.WriteAll());
    EXPECT_EQ((std::vector<uint64_t>{JP2_Marker_SOC, JP2_Marker_SIZ, JP2_Marker_QCD, JP2_Marker_COD, JP2_Marker_COM,
                                     JP2_Marker_SOT}),
              MainMarkers(e.output));
    // The comment segment, exactly.
    std::string const com = std::string("\xFF\x64\x00\x0F\x00\x01", 6) + "KVD_JP2_212";
    // The explicit length 6 keeps the zero bytes in the literal. The segment length 0x000F is 15:
    // 2 for itself, 2 for the registration value and 11 characters.
    EXPECT_NE(std::string::npos, e.output.find(com));
    // COD of default precincts: Lcod 12; tile 0's header is SOT then SOD.
    uint64_t const cod = e.output.find("\xFF\x52");
    EXPECT_EQ(12u, Be16(e.output, cod + 2));
    // Scod 0: default precincts, neither SOP nor EPH markers.
    EXPECT_EQ(0u, uint8_t(e.output[cod + 4]));
    uint64_t const sot = e.output.find("\xFF\x90");
    // SOT takes 12 bytes, so an SOD right behind it shows that the tile header repeats nothing
    // from the main header.
    EXPECT_EQ(0xFF93u, Be16(e.output, sot + 12));
    // Psot counts from the first byte of SOT to the end of the tile-part. Only the two bytes of
    // the end marker follow the single tile.
    EXPECT_EQ(e.output.size() - 2 - sot, Be32(e.output, sot + 6));
    EXPECT_EQ(0xFFD9u, Be16(e.output, e.output.size() - 2));
    Decoder d;
    ASSERT_EQ(0, d.Open(e.output));
    ExpectSameRecords(e.image, d.Image());
}

// Three components and four tiles that differ from the main header in several ways.
struct Mixed : Encoder {
    Mixed() : Encoder(3, 140, 90, 70, 45, 0, 0)
    {
        image->precision[2] = -8;
        image->tiles[0].sop = 1;
        image->tiles[0].eph = 1;
        for (uint64_t t = 0; t < 4; ++t) {
            JP2_Tile& tile = image->tiles[t];
            // Gives tiles 1 to 3 the codes 2, 3 and 4; tile 0 is set to LRCP below. Tile 0 matters
            // most, since the tests expect the main header to carry its values.
            tile.progression = static_cast<uint8_t>(t + 1);
            tile.layers = 2;
            tile.sop = tile.eph = t == 0 ? 1 : 0;
            for (uint64_t c = 0; c < 3; ++c)
                SetLevels(t, c, 2);
            // Component 0 keeps 2 guard bits, and the difference from it is what calls for the
            // segment.
            Comp(t, 1).guard_bits = 1;           // a QCC
            for (uint64_t r = 0; r <= 2; ++r)     // a COC with precincts
                Comp(t, 2).precincts[r] = static_cast<uint8_t>(r == 0 ? 0x44 : 0x55);
            Comp(t, 1).roi_shift = 3;             // an RGN
            // Set alike in all components, so the style flags alone do not cause a COC.
            for (uint64_t c = 0; c < 3; ++c) {
                Comp(t, c).style_reset = 1;
                Comp(t, c).style_segmentation = 1;
            }
        }
        // Tiles 1 to 3 differ from tile 0 in their order, and more.
        image->tiles[0].progression = JP2_Progression_LRCP;
        image->tiles[1].layers = 3;                              // a COD
        for (uint64_t r = 0; r <= 2; ++r)                        // a COD with precincts
            Comp(2, 0).precincts[r] = static_cast<uint8_t>(r == 0 ? 0x33 : 0x66);
        Comp(3, 1).quant_style = 2;                              // a QCC in the tile header
        // Two levels have 3 × 2 + 1 = 7 sub-bands. Distinct values would reveal mantissas stored
        // in the wrong order.
        for (uint64_t i = 0; i < 7; ++i)
            Comp(3, 1).mantissas[i] = 100 + static_cast<int64_t>(i);
        Comp(3, 2).xcb = 5;                                      // a COC in the tile header
        handle.tlm_option = 1;
    }
};

TEST(Writer, SegmentsOnlyWhereValuesDiffer)
{
    Mixed e;
    ASSERT_EQ(0, e.WriteAll());
    EXPECT_EQ((std::vector<uint64_t>{JP2_Marker_SOC, JP2_Marker_SIZ, JP2_Marker_QCD, JP2_Marker_QCC, JP2_Marker_COD,
                                     JP2_Marker_COC, JP2_Marker_RGN, JP2_Marker_COM, JP2_Marker_TLM, JP2_Marker_SOT}),
              MainMarkers(e.output));
    uint64_t const cod = e.output.find("\xFF\x52");
    EXPECT_EQ(6u, uint8_t(e.output[cod + 4]));  // SOP and EPH, no precincts
    uint64_t const tlm = e.output.find("\xFF\x55");
    // Two bytes of length, one of index and one of format, then a four-byte length for each of the
    // four tiles: 20.
    EXPECT_EQ(4u + 4 * 4, Be16(e.output, tlm + 2));
    // The format byte 0x40 means 32-bit lengths without tile indices, so the entries stand in tile
    // order.
    EXPECT_EQ(0x40u, uint8_t(e.output[tlm + 5]));
    // The tile headers carry what differs; each Ptlm is the Psot of its tile.
    std::vector<std::vector<uint64_t>> tile_segments;
    // Steps from tile-part to tile-part by Psot and ends when the end marker stands where an SOT
    // would.
    for (uint64_t p = e.output.find("\xFF\x90"), i = 0; Be16(e.output, p) == JP2_Marker_SOT; ++i) {
        EXPECT_EQ(Be32(e.output, p + 6), Be32(e.output, tlm + 6 + 4 * i));
        std::vector<uint64_t> segments;
        // Begins behind the 12 bytes of SOT and lists the segments up to SOD.
        for (uint64_t q = p + 12; Be16(e.output, q) != JP2_Marker_SOD; q += 2 + Be16(e.output, q + 2))
            segments.push_back(Be16(e.output, q));
        tile_segments.push_back(segments);
        p += Be32(e.output, p + 6);
    }
    ASSERT_EQ(4u, tile_segments.size());
    // Tile 0 supplied the main header's values, so nothing is left to state.
    EXPECT_EQ(std::vector<uint64_t>{}, tile_segments[0]);
    // With a COD the COCs compare with the tile's own component 0.
    EXPECT_EQ((std::vector<uint64_t>{JP2_Marker_COD, JP2_Marker_COC}), tile_segments[1]);
    // Component 0 now has its own precincts in the COD, so component 1, which kept the defaults,
    // needs a COC as well as component 2.
    EXPECT_EQ((std::vector<uint64_t>{JP2_Marker_COD, JP2_Marker_COC, JP2_Marker_COC}), tile_segments[2]);
    // Component 1 has a new quantisation style, the progression differs, and component 2 has
    // narrower code-blocks and its own precincts.
    EXPECT_EQ((std::vector<uint64_t>{JP2_Marker_QCC, JP2_Marker_COD, JP2_Marker_COC}), tile_segments[3]);

    Decoder d;
    ASSERT_EQ(0, d.Open(e.output));
    d.DecodeAllTiles();
    // Opening reads the main header; what differs per tile is known only once the tile-part
    // headers are read, so this must come before the comparison.
    ASSERT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(d.handle, d.first_tile_part));
    ExpectSameRecords(e.image, d.Image());
    // Nsop numbers tile 0's packets in the order written.
    uint64_t sop = e.output.find("\xFF\x90");
    for (uint64_t n = 0; n < 4; ++n) {
        sop = e.output.find("\xFF\x91\x00\x04", sop + 1);
        ASSERT_NE(std::string::npos, sop);
        // Nsop follows the marker and the length, four bytes into the segment.
        EXPECT_EQ(n, Be16(e.output, sop + 4));
    }
}

TEST(Writer, OpenJpegReadsWhatIsWritten)
{
    if (!vorlex_test::HaveTool("opj_dump") || !vorlex_test::HaveTool("opj_decompress"))
        GTEST_SKIP() << "opj_dump and opj_decompress (libopenjp2-tools) are not installed";
    Mixed e;
    // Brings component 2 into line with the other two, as the 8-bit PPM check below expects.
    e.image->precision[2] = 8;
    ASSERT_EQ(0, e.WriteAll());
    std::string const dir = vorlex_test::NewScratchFolder("jp2writer");
    std::string const path = dir + "/mixed.j2k";
    vorlex_test::WriteFile(path, e.output);
    int status = 0;
    OpjDump const o = ParseOpjDump(vorlex_test::RunCommand("opj_dump -i " + vorlex_test::ShellQuote(path) + " 2>&1", &status));
    ASSERT_EQ(0, status);
    EXPECT_EQ(140, o.x1);
    EXPECT_EQ(2, o.tw);
    EXPECT_EQ(2, o.th);
    // The main header states tile 0's 2 layers, not the 3 of tile 1.
    EXPECT_EQ(2, o.numlayers);
    EXPECT_EQ(6, o.tile_csty);
    ASSERT_EQ(3u, o.components.size());
    EXPECT_EQ(1, o.components[1].numgbits);
    EXPECT_EQ(3, o.components[1].roishift);
    EXPECT_EQ(1, o.components[2].csty);
    // Each precinct byte holds two exponents, one per nibble: 0x44 reads as 4 and 4, 0x55 as 5 and
    // 5.
    EXPECT_EQ((std::vector<std::pair<int64_t, int64_t>>{{4, 4}, {5, 5}, {5, 5}}), o.components[2].precincts);
    // 0x02 for the context reset plus 0x20 for the segmentation symbols.
    EXPECT_EQ(0x22, o.components[0].cblksty);
    // Empty code-blocks decode to the mid level of every sample.
    std::string const out = dir + "/mixed.ppm";
    vorlex_test::RunCommand("opj_decompress -i " + vorlex_test::ShellQuote(path) + " -o " + vorlex_test::ShellQuote(out) +
                                " >/dev/null 2>&1",
                            &status);
    ASSERT_EQ(0, status);
    std::string const ppm = vorlex_test::ReadFile(out);
    // Also guards the subtraction below, which would wrap for a shorter file.
    ASSERT_GT(ppm.size(), 140u * 90 * 3);
    EXPECT_EQ("P6", ppm.substr(0, 2));
    EXPECT_NE(std::string::npos, ppm.find("\n140 90\n255\n"));
    // The raster is the last 140 × 90 × 3 = 37800 bytes, so it is found from the end whatever the
    // length of the text header. 0x80 is 128, the middle of 8 bits.
    EXPECT_EQ(std::string(140 * 90 * 3, '\x80'), ppm.substr(ppm.size() - 140 * 90 * 3));
}

TEST(Writer, TileHeaderSizesAndPsotLimit)
{
    Mixed e;
    uint64_t position = 0;
    // Leaves in position the end of the main header, where the tile header is placed below.
    ASSERT_EQ(0, JP2_Codestream_Write_Main_Header(&e.handle, &position));
    uint64_t size = 0;
    JP2_Codestream_Get_Tile_Header_Size(&e.handle, 0, &size);
    // SOT with 12 bytes and SOD with 2; every size below starts from these 14.
    EXPECT_EQ(14u, size);
    JP2_Codestream_Get_Tile_Header_Size(&e.handle, 1, &size);
    EXPECT_EQ(14u + 14 + 14, size);  // COD, COC with precincts
    JP2_Codestream_Get_Tile_Header_Size(&e.handle, 2, &size);
    // COD grows from 14 to 17 by one precinct byte for each of three resolutions; a COC takes 11
    // without precincts and 14 with them.
    EXPECT_EQ(14u + 17 + 11 + 14, size);
    JP2_Codestream_Get_Tile_Header_Size(&e.handle, 3, &size);
    // The QCC takes 20 bytes: 6 for marker, length, component and style, then 7 sub-bands of two
    // bytes each.
    EXPECT_EQ(14u + (7 + 6 * 2 + 1) + 14 + 14, size);
    // A tile-part over 4 GiB − 1 cannot be described.
    uint64_t header = 9;
    std::size_t const before = e.output.size();
    // The 14 header bytes bring the total to exactly 2^32, one more than Psot can hold. The call
    // must refuse before writing anything and set the size to 0, which is why header starts at 9.
    EXPECT_EQ(-100, JP2_Codestream_Write_Tile_Header(&e.handle, 0, 0xFFFFFFFFu - 13, position, &header));
    EXPECT_EQ(0u, header);
    EXPECT_EQ(before, e.output.size());
    // One byte less gives 0xFFFFFFFF, the largest length that fits. The length is only announced;
    // no packets are written here.
    EXPECT_EQ(0, JP2_Codestream_Write_Tile_Header(&e.handle, 0, 0xFFFFFFFFu - 14, position, &header));
    EXPECT_EQ(0xFFFFFFFFu, Be32(e.output, position + 6));
}

TEST(Writer, SixteenBitComponentIndices)
{
    // From 257 components on, component indices take two bytes instead of one. Index 256 is the
    // only one here that would not fit in a single byte.
    Encoder e(257, 16, 16, 16, 16);
    // All components get the same level count, so only the three changes below call for segments
    // of their own.
    for (uint64_t c = 0; c < 257; ++c)
        e.SetLevels(0, c, 1);
    e.Comp(0, 256).guard_bits = 3;
    e.Comp(0, 256).ycb = 4;
    e.Comp(0, 200).roi_shift = 2;
    ASSERT_EQ(0, e.WriteAll());
    uint64_t const qcc = e.output.find("\xFF\x5D");
    // Two bytes each for length and component, one for the style, and one for each of the four
    // sub-bands of a single level: 9.
    EXPECT_EQ(4u + 3 + 1 + 1, Be16(e.output, qcc + 2));
    EXPECT_EQ(256u, Be16(e.output, qcc + 4));
    uint64_t const coc = e.output.find("\xFF\x53");
    // Length 2, component 2, style 1 and five coding parameters.
    EXPECT_EQ(10u, Be16(e.output, coc + 2));
    uint64_t const rgn = e.output.find("\xFF\x5E");
    EXPECT_EQ(6u, Be16(e.output, rgn + 2));
    // Index 200 would fit in one byte but still takes two: the width follows from the component
    // count, not from the index.
    EXPECT_EQ(200u, Be16(e.output, rgn + 4));
    Decoder d;
    ASSERT_EQ(0, d.Open(e.output));
    ExpectSameRecords(e.image, d.Image());
}

TEST(Writer, ManyTilesGetFurtherTlmSegments)
{
    // One tile per sample, a few more tiles than a single TLM segment is expected to hold.
    Encoder e(1, 16390, 1, 1, 1);
    e.handle.tlm_option = 1;
    ASSERT_EQ(0, e.WriteAll());
    std::vector<uint64_t> markers = MainMarkers(e.output);
    EXPECT_EQ(2, std::count(markers.begin(), markers.end(), uint64_t(JP2_Marker_TLM)));
    Decoder d;
    ASSERT_EQ(0, d.Open(e.output));
    JP2_TLM_Marker_Array* tlm = d.Image()->tlm;
    ASSERT_EQ(2u, JP2_TLM_Marker_Array_Get_Num_Markers(tlm));
    EXPECT_EQ(JP2_TLM_Indexed_Entries, tlm->slots[0].entries);
    // The first segment is full and the second takes the rest.
    EXPECT_EQ(16390u - JP2_TLM_Indexed_Entries, tlm->slots[1].entries);
    // Tile numbers run on across segments, so the last entry is the last tile, counted from 0.
    EXPECT_EQ(16389u, tlm->slots[1].tiles[tlm->slots[1].entries - 1]);
    d.DecodeAllTiles();
    // The tile-parts are located through the table here, so a wrong length or tile number would
    // show up as a tile that was not read exactly once.
    ASSERT_EQ(0, JP2_TLM_Marker_Array_Read_Tile_Parts_and_Packet_Headers(tlm, d.first_tile_part, d.handle));
    for (uint64_t t = 0; t < 16390; ++t) {
        // ASSERT stops at the first bad tile instead of reporting thousands.
        ASSERT_EQ(1u, d.Image()->tiles[t].tile_parts_read) << t;
        // 12 bytes of SOT, 2 of SOD and a one-byte header for the single empty packet. The
        // quotient picks the segment and the remainder the entry in it.
        ASSERT_EQ(15u, tlm->slots[t / JP2_TLM_Indexed_Entries].lengths[t % JP2_TLM_Indexed_Entries]);
    }
}

TEST(Writer, AFailedWriteStopsAtTheStartOfItsSegment)
{
    // Lets the failure fall on each write of the main header in turn. The loop ends once all
    // writes fit; 40 is only an upper bound. Every round needs a fresh encoder because the output
    // and the counter are used up.
    for (int allowed = 0; allowed < 40; ++allowed) {
        Mixed e;
        e.writes_left = allowed;
        uint64_t position = 0;
        int64_t const result = JP2_Codestream_Write_Main_Header(&e.handle, &position);
        if (result == 0)
            break;
        EXPECT_EQ(7, result);
        // The position stands at a segment start that was reached.
        EXPECT_LE(position, e.output.size());
        if (position < e.output.size() || position == 0) {
            EXPECT_EQ(0xFFu, uint8_t(position < e.output.size() ? e.output[position] : '\xFF'));
        }
    }
    Mixed e;
    e.writes_left = 0;
    // Starts at 5 so that the 0 checked below must come from the call.
    uint64_t length = 5;
    EXPECT_EQ(7, JP2_Codestream_Write_Final_Marker(&e.handle, &length));
    EXPECT_EQ(0u, length);
    // Without a callback the writer reports an error code of its own, -29, rather than the
    // callback's 7.
    JP2_Write_Data_Set_Callback_Function(e.writer, nullptr);
    EXPECT_EQ(-29, JP2_Write_Comp_Short(e.writer, 1, 0));
}

} // namespace
