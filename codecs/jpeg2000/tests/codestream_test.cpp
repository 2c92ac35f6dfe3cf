// The codestream header reader and the tile-part index, against opj_dump on the
// conformance codestreams and on streams built here.
#include "jp2_opj_dump.h"
#include "jp2_stream_builder.h"
#include "jp2_test_util.h"

#include "jpeg2000/image/jp2_adt_band_array.h"
#include "jpeg2000/image/jp2_adt_block_array.h"
#include "jpeg2000/image/jp2_adt_component_array.h"
#include "jpeg2000/image/jp2_adt_precinct_array.h"
#include "jpeg2000/image/jp2_adt_resolution_array.h"
#include "jpeg2000/core/jp2_buffer.h"
#include "jpeg2000/core/jp2_markers.h"
#include "jpeg2000/coding/jp2d_tlm.h"

#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace jp2_test;

// Returns the paths of the shared codestreams, or an empty list when the test data is not there.
std::vector<std::string> ConformanceFiles()
{
    std::vector<std::string> files;
    std::string const dir = vorlex_test::SharedTestData("jpeg2000-conformance");
    if (dir.empty())
        return files;
    for (auto const& e : std::filesystem::directory_iterator(dir)) {
        std::string const ext = e.path().extension().string();
        if (ext == ".j2k" || ext == ".j2c" || ext == ".jp2")
            files.push_back(e.path().string());
    }
    // A directory is listed in no particular order; sorting makes runs comparable.
    std::sort(files.begin(), files.end());
    return files;
}

void SkipWithoutConformanceFiles()
{
    if (vorlex_test::SharedTestData("jpeg2000-conformance").empty())
        GTEST_SKIP() << "the JPEG 2000 conformance codestreams are not available (shared test data)";
}

// The cast to uint8_t matters where char is signed: 0xFF would otherwise widen to a value with all
// high bits set. The caller must make sure that both bytes exist.
uint64_t Be16(std::string const& s, uint64_t p)
{
    return uint64_t(uint8_t(s[p])) << 8 | uint8_t(s[p + 1]);
}

uint64_t Be32(std::string const& s, uint64_t p)
{
    return Be16(s, p) << 16 | Be16(s, p + 2);
}

// The tile-parts of a codestream found by following the Psot of each SOT.
uint64_t CountTileParts(std::string const& cs, uint64_t first)
{
    uint64_t count = 0;
    // A SOT segment takes 12 bytes: marker, length, tile index at offset 4, Psot at offset 6, then
    // the part's index and the number of parts. Psot counts from the first byte of the marker, so
    // adding it to p leads to the next SOT or to EOC.
    for (uint64_t p = first; p + 12 <= cs.size() && Be16(cs, p) == 0xFF90; ++count) {
        uint64_t const psot = Be32(cs, p + 6);
        // Psot 0 marks a last tile-part that runs to EOC. There is nothing further to follow, and
        // since break skips the loop's own increment the part is counted here.
        if (psot == 0) {
            ++count;
            break;
        }
        p += psot;
    }
    return count;
}

// Compares what Open took from the main header with the fields printed by an independent reader.
// No tile-part is read, so the values of tile 0 are still those of the main header.
TEST(Conformance, MainHeadersMatchOpjDump)
{
    SkipWithoutConformanceFiles();
    if (!vorlex_test::HaveTool("opj_dump"))
        GTEST_SKIP() << "opj_dump (libopenjp2-tools) is not installed";
    auto const files = ConformanceFiles();
    ASSERT_FALSE(files.empty());
    for (auto const& path : files) {
        SCOPED_TRACE(path);
        uint64_t offset = 0;
        std::string const cs = Codestream(vorlex_test::ReadFile(path), &offset);
        ASSERT_FALSE(cs.empty());
        Decoder d;
        ASSERT_EQ(0, d.Open(cs));
        int status = 0;
        // Messages on the error stream are dropped so that they cannot mix with the text to be
        // parsed.
        OpjDump const o = ParseOpjDump(vorlex_test::RunCommand("opj_dump -i " + vorlex_test::ShellQuote(path) + " 2>/dev/null", &status));
        ASSERT_EQ(0, status);
        JP2_Image const* image = d.Image();
        EXPECT_EQ(o.x0, int64_t(image->XOsiz));
        EXPECT_EQ(o.y0, int64_t(image->YOsiz));
        EXPECT_EQ(o.x1, int64_t(image->Xsiz));
        EXPECT_EQ(o.y1, int64_t(image->Ysiz));
        EXPECT_EQ(o.tx0, int64_t(image->XTOsiz));
        EXPECT_EQ(o.ty0, int64_t(image->YTOsiz));
        EXPECT_EQ(o.tdx, int64_t(image->XTsiz));
        EXPECT_EQ(o.tdy, int64_t(image->YTsiz));
        EXPECT_EQ(o.tw, int64_t(image->tiles_across));
        EXPECT_EQ(o.th, int64_t(image->tiles_down));
        ASSERT_EQ(o.numcomps, int64_t(image->Csiz));
        ASSERT_EQ(size_t(image->Csiz), o.components.size());
        JP2_Tile const* tile = &image->tiles[0];
        // Bit 1 of the coding style stands for SOP and bit 2 for EPH, so both together give 6. Bit
        // 0 tells of defined precincts and is compared per component below.
        EXPECT_EQ(o.tile_csty & 6, int64_t(tile->sop << 1 | tile->eph << 2));
        EXPECT_EQ(o.prg, int64_t(tile->progression));
        EXPECT_EQ(o.numlayers, int64_t(tile->layers));
        EXPECT_EQ(o.mct, int64_t(tile->mct));
        std::vector<JP2_Component> const comps = TileComponents(image, 0);
        for (uint64_t c = 0; c < image->Csiz; ++c) {
            SCOPED_TRACE("component " + std::to_string(c));
            OpjComponent const& oc = o.components[c];
            JP2_Component const& comp = comps[c];
            EXPECT_EQ(oc.dx, int64_t(image->XRsiz[c]));
            EXPECT_EQ(oc.dy, int64_t(image->YRsiz[c]));
            // A signed component is stored with a negative precision: −8 means 8 bits with a sign,
            // so depth and sign are checked separately.
            EXPECT_EQ(oc.prec, int64_t(image->precision[c] < 0 ? -image->precision[c] : image->precision[c]));
            EXPECT_EQ(oc.sgnd, int64_t(image->precision[c] < 0));
            EXPECT_EQ(oc.csty, int64_t(comp.precincts_defined));
            EXPECT_EQ(oc.numresolutions, int64_t(comp.NL) + 1);
            EXPECT_EQ(oc.cblkw, int64_t(comp.xcb));
            EXPECT_EQ(oc.cblkh, int64_t(comp.ycb));
            EXPECT_EQ(oc.cblksty, int64_t(JP2_Component_Get_Style_Byte(&comp)));
            EXPECT_EQ(oc.qmfbid, int64_t(comp.transform));
            EXPECT_EQ(oc.qntsty, int64_t(comp.quant_style));
            EXPECT_EQ(oc.numgbits, int64_t(comp.guard_bits));
            EXPECT_EQ(oc.roishift, int64_t(comp.roi_shift));
            ASSERT_EQ(size_t(comp.NL) + 1, oc.precincts.size());
            for (uint64_t r = 0; r <= comp.NL; ++r) {
                // One byte holds both exponents of a precinct, the width in the low four bits and
                // the height in the high four: 0x87 means 2^7 wide and 2^8 high.
                EXPECT_EQ(oc.precincts[r].first, int64_t(comp.precincts[r] & 15)) << "resolution " << r;
                EXPECT_EQ(oc.precincts[r].second, int64_t(comp.precincts[r] >> 4)) << "resolution " << r;
            }
            // opj_dump lists the derived style's one value as given.
            uint64_t const bands = std::min<uint64_t>(3 * uint64_t(comp.NL) + 1, oc.steps.size());
            ASSERT_GE(bands, 1u);
            for (uint64_t i = 0; i < bands; ++i) {
                int64_t exponent = comp.exponents[i];
                int64_t mantissa = comp.mantissas[i];
                // With an LL exponent of 9, sub-bands 0 to 3 expect 9, sub-bands 4 to 6 expect 8
                // and so on, never below 0.
                if (comp.quant_style == 1) {
                    // Derived: the exponent of sub-band i of resolution r is that of LL less r − 1.
                    exponent = i == 0 ? comp.exponents[0] : std::max<int64_t>(comp.exponents[0] - int64_t((i - 1) / 3), 0);
                    mantissa = comp.mantissas[0];
                }
                EXPECT_EQ(oc.steps[i].second, exponent) << "sub-band " << i;
                // Without quantisation only exponents are coded, so there is no mantissa to
                // compare.
                if (comp.quant_style != 0) {
                    EXPECT_EQ(oc.steps[i].first, mantissa) << "sub-band " << i;
                }
            }
        }
        // Where the main header ends, the comment segments and the tile-part index.
        EXPECT_EQ(o.main_end - o.main_start, int64_t(d.first_tile_part));
        // Pairs of position and length. opj_dump counts positions from the start of the file,
        // which may be a JP2 file, so the start of the codestream is taken off.
        std::vector<std::pair<uint64_t, uint64_t>> opj_comments;
        uint64_t opj_tlm = 0;
        for (auto const& m : o.markers) {
            if (m.type == JP2_Marker_COM)
                opj_comments.emplace_back(m.pos - uint64_t(o.main_start), m.len);
            if (m.type == JP2_Marker_TLM)
                ++opj_tlm;
        }
        std::vector<std::pair<uint64_t, uint64_t>> ours;
        for (uint64_t i = 0; i < d.handle->markers.count; ++i) {
            JP2_File_Marker const& m = d.handle->markers.entries[i];
            EXPECT_EQ(uint64_t(JP2_Marker_COM), m.code);
            EXPECT_EQ(4u, m.header_size);
            // Our length is the one coded in the segment, which leaves out the two bytes of the
            // marker; they are added to match opj_dump.
            ours.emplace_back(m.position, m.length + 2);
        }
        EXPECT_EQ(opj_comments, ours);
        EXPECT_EQ(opj_tlm, JP2_TLM_Marker_Array_Get_Num_Markers(image->tlm));
    }
}

// Every code-block's layers, lengths, positions and segments, to compare two readings.
std::vector<uint64_t> Located(JP2_Image* image)
{
    std::vector<uint64_t> out;
    // The values go into one flat list in a fixed order of tiles, code-blocks, layers and
    // segments, so two readings agree exactly when the vectors are equal.
    for (uint64_t t = 0; t < image->number_of_tiles; ++t) {
        uint64_t const layers = image->tiles[t].layers;
        ForEachCodeBlock(image, t, [&](JP2_Component*, JP2_Band* band, uint64_t i) {
            JP2_Block_Array const* blocks = band->blocks;
            out.push_back(blocks->passes_read[i]);
            for (uint64_t l = 0; l < layers; ++l) {
                out.push_back(JP2_Block_Array_Get_Code_Length(blocks, i, l));
                out.push_back(JP2_Block_Array_Get_Code_Position(blocks, i, l));
                out.push_back(JP2_Block_Array_Get_Code_Passes(blocks, i, l));
            }
            for (uint64_t s = 0; s < blocks->slots; ++s)
                out.push_back(blocks->segment_lengths[i * blocks->slots + s]);
        });
    }
    return out;
}

// Reads each codestream tile-part by tile-part and checks where each reading stops, then reads it
// again in one walk and, if it has TLM segments, through the index. All ways must locate the same
// code-block bytes.
TEST(Conformance, EveryTilePartIsReadWhole)
{
    SkipWithoutConformanceFiles();
    auto const files = ConformanceFiles();
    ASSERT_FALSE(files.empty());
    for (auto const& path : files) {
        SCOPED_TRACE(path);
        std::string const cs = Codestream(vorlex_test::ReadFile(path));
        Decoder d;
        ASSERT_EQ(0, d.Open(cs));
        // Must come before the tile-parts are read: a tile that is not marked for decoding gets no
        // arrays, and its packets are not located.
        d.DecodeAllTiles();
        JP2_Image* image = d.Image();
        uint64_t parts = 0;
        // Each call returns the start of the following tile-part, or 0 if the current one runs to
        // EOC.
        for (uint64_t position = d.first_tile_part;;) {
            ASSERT_EQ(0xFF90u, Be16(cs, position));
            uint64_t next = 0;
            ASSERT_EQ(0, JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(d.handle, position, &next));
            // The tile index stands four bytes into the SOT segment.
            JP2_Tile const& tile = image->tiles[Be16(cs, position + 4)];
            ++parts;
            // The tile-part's bytes are its header, its packet headers and the code-block
            // bytes located: the reading stops exactly at its end (or at EOC).
            uint64_t const reached = tile.header_source == JP2_Header_Source_Data ? tile.header_position : tile.body_position;
            // With a known end the reading must stop exactly there; with Psot 0 it must stop in
            // front of the EOC marker.
            if (next != 0) {
                EXPECT_EQ(next, reached) << "tile-part " << parts;
            } else {
                EXPECT_EQ(0xFFD9u, Be16(cs, reached)) << "tile-part " << parts;
            }
            // With packed packet headers the body and the headers have separate cursors. The body
            // was checked above; here the headers of this tile-part must be used up as well.
            if (tile.header_source != JP2_Header_Source_Data) {
                EXPECT_EQ(tile.header_end, tile.header_position) << "tile-part " << parts;
            }
            if (next == 0 || next + 2 > cs.size() || Be16(cs, next) == 0xFFD9)
                break;
            position = next;
        }
        // The expected number comes from CountTileParts, which follows Psot alone and shares no
        // code with the decoder.
        EXPECT_EQ(CountTileParts(cs, d.first_tile_part), parts);
        uint64_t read_parts = 0;
        // Every packet of every precinct was read.
        for (uint64_t t = 0; t < image->number_of_tiles; ++t) {
            JP2_Tile const& tile = image->tiles[t];
            read_parts += tile.tile_parts_read;
            // A codestream may leave tiles out.
            ASSERT_EQ(tile.tile_parts_read != 0, tile.arrays_present != 0);
            if (!tile.arrays_present)
                continue;
            for (uint64_t c = 0; c < image->Csiz; ++c) {
                JP2_Component const& comp = tile.components[c];
                for (uint64_t r = 0; r <= comp.NL; ++r) {
                    JP2_Resolution const& res = comp.resolutions[r];
                    // A resolution may have no precinct array, and an empty precinct has no
                    // packets to mark as processed; both are left out.
                    for (uint64_t p = 0; res.precincts && p < res.precincts_across * res.precincts_down; ++p)
                        for (uint64_t l = 0; l < tile.layers && !res.precincts[p].empty; ++l)
                            EXPECT_TRUE(res.precincts[p].processed[l])
                                << "tile " << t << " component " << c << " resolution " << r << " precinct " << p
                                << " layer " << l;
                }
            }
        }
        EXPECT_EQ(parts, read_parts);

        // The same tile-parts through the tile-part index, and one walk after the other.
        Decoder all;
        ASSERT_EQ(0, all.Open(cs));
        all.DecodeAllTiles();
        ASSERT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(all.handle, all.first_tile_part));
        EXPECT_EQ(Located(image), Located(all.Image()));
        JP2_TLM_Marker_Array* tlm = image->tlm;
        if (JP2_TLM_Marker_Array_Get_Num_Markers(tlm) != 0) {
            // The index must list as many tile-parts as the walk found, over all its segments.
            uint64_t entries = 0;
            for (uint64_t z = 0; z < tlm->used; ++z)
                entries += tlm->slots[z].entries;
            EXPECT_EQ(parts, entries);
            Decoder indexed;
            ASSERT_EQ(0, indexed.Open(cs));
            indexed.DecodeAllTiles();
            ASSERT_EQ(0, JP2_TLM_Marker_Array_Read_Tile_Parts_and_Packet_Headers(indexed.Image()->tlm,
                                                                                indexed.first_tile_part, indexed.handle));
            EXPECT_EQ(Located(image), Located(indexed.Image()));
        }
    }
}


// A codestream of the main header, one tile-part per tile with one empty packet per layer
// (NL = 0, no precincts), and EOC.
std::string WithEmptyTiles(std::string const& main, uint64_t tiles, uint64_t layers = 1)
{
    std::string cs = main;
    // Each tile-part is 12 bytes of SOT, 2 of SOD and one zero byte per layer. A packet header
    // that starts with a 0 bit is an empty packet, and padding to a whole byte makes it '\0'.
    for (uint64_t t = 0; t < tiles; ++t)
        cs += TilePart(t, "", std::string(layers, '\0'));
    return cs + Eoc();
}

// Tells how the reading of the main header ends; the tile-parts behind it are not looked at.
int64_t OpenResult(std::string const& cs)
{
    Decoder d;
    return d.Open(cs);
}

TEST(MainHeader, StructuralRefusals)
{
    SizOptions o;
    std::string const good = MainHeader(o);
    // The unchanged header must open, so that each refusal below can be put down to the one thing
    // that was altered.
    EXPECT_EQ(0, OpenResult(WithEmptyTiles(good, 1)));
    // SIZ must come second, once; COD and QCD must be there.
    Bytes no_siz;
    // COD stands between SOC and SIZ here; all the segments are valid in themselves.
    no_siz.U16(0xFF4F).Segment(0xFF52, CodBody(0, 0, 1, 0)).Segment(0xFF51, SizBody(o)).Segment(0xFF5C, QcdNone(0));
    EXPECT_EQ(-19, OpenResult(WithEmptyTiles(no_siz.b, 1)));
    Bytes no_qcd;
    no_qcd.U16(0xFF4F).Segment(0xFF51, SizBody(o)).Segment(0xFF52, CodBody(0, 0, 1, 0));
    EXPECT_EQ(-19, OpenResult(WithEmptyTiles(no_qcd.b, 1)));
    Bytes no_cod;
    no_cod.U16(0xFF4F).Segment(0xFF51, SizBody(o)).Segment(0xFF5C, QcdNone(0));
    EXPECT_EQ(-19, OpenResult(WithEmptyTiles(no_cod.b, 1)));
    // The second SIZ is a copy of the first, so it is refused for being there at all and not for
    // its content.
    EXPECT_EQ(-19, OpenResult(WithEmptyTiles(good + Bytes().Segment(0xFF51, SizBody(o)).b, 1)));
    // Markers out of place.
    for (uint64_t marker : {0xFF4Fu, 0xFF58u, 0xFF61u, 0xFF91u, 0xFF93u, 0xFFD9u}) {
        SCOPED_TRACE(marker);
        // SOC and EOC frame the codestream, while PLT, PPT, SOP and SOD belong to tile-parts. None
        // may stand among the segments of the main header.
        EXPECT_EQ(-19, OpenResult(WithEmptyTiles(good + Bytes().Segment(marker, "ab").b, 1)));
    }
    // Unknown segments are skipped by their length, 0xFF30 to 0xFF3F as two bytes.
    std::string const extras = Bytes().Segment(0xFF63, "abcd").Segment(0xFF50, "xy").U16(0xFF35).Segment(0xFF57, "zz").b;
    // If 0xFF35 were taken for a segment, the marker 0xFF57 behind it would be read as its length
    // and the rest of the header would be lost.
    EXPECT_EQ(0, OpenResult(WithEmptyTiles(good + extras, 1)));
    // The length field counts its own two bytes, so 1 is impossible, even for a segment that would
    // be skipped.
    EXPECT_EQ(-19, OpenResult(WithEmptyTiles(good + Bytes().U16(0xFF63).U16(1).b, 1)));
    // A codestream that ends inside the main header.
    EXPECT_EQ(-2, OpenResult(good));
}

TEST(MainHeader, SizChecks)
{
    SizOptions o;
    std::string siz = SizBody(o);
    Bytes longer;
    // One byte more than the component count calls for: the length of SIZ must match exactly.
    longer.U16(0xFF4F).Segment(0xFF51, siz + "x").Segment(0xFF52, CodBody(0, 0, 1, 0)).Segment(0xFF5C, QcdNone(0));
    EXPECT_EQ(-19, OpenResult(WithEmptyTiles(longer.b, 1)));
    struct Case {
        char const* what;
        SizOptions o;
        int64_t result;
    };
    std::vector<Case> cases;
    // Each case starts from the default options and changes only what it names, so no case depends
    // on another.
    auto with = [&](char const* what, auto change, int64_t result) {
        SizOptions c;
        change(c);
        cases.push_back({what, c, result});
    };
    with("zero sub-sampling", [](SizOptions& c) { c.dx = 0; }, -73);
    with("tile origin right of the image origin", [](SizOptions& c) { c.x0 = 4; c.tile_x0 = 5; c.width = 70; }, -73);
    // The first tile would end at 64, left of the image origin at 70, and hold no sample at all.
    with("tiles that do not reach the image origin", [](SizOptions& c) { c.x0 = 70; c.width = 200; c.tile_width = 64; }, -73);
    with("zero tile width", [](SizOptions& c) { c.tile_width = 0; }, -73);
    // Here width is the right edge, equal to the left one. The tile origin is moved along, so the
    // tile checks have nothing to object to and the empty area alone is tested.
    with("empty image area", [](SizOptions& c) { c.x0 = 64; c.width = 64; c.tile_x0 = 64; }, -73);
    // 70000 / 256 rounds up to 274, and 274 * 274 = 75076 tiles is more than 65535.
    with("more tiles than Isot addresses", [](SizOptions& c) { c.width = 70000; c.height = 70000; c.tile_width = 256; c.tile_height = 256; }, -73);
    // The largest count that is accepted, with tile indices 0 to 65534.
    with("65535 tiles", [](SizOptions& c) { c.width = 65535; c.height = 1; c.tile_width = 1; c.tile_height = 1; }, 0);
    // SIZ codes the depth less one, so 38 means 39 bits.
    with("a depth of more than 38 bits", [](SizOptions& c) { c.ssiz = 38; }, -73);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Decoder d;
        // One tile-part is enough even for the 65535 tiles, because Open stops at the end of the
        // main header.
        EXPECT_EQ(c.result, d.Open(MainHeader(c.o) + TilePart(0, "", std::string(1, '\0')) + Eoc()));
    }
}

TEST(MainHeader, ComponentCountMustMatchTheHandle)
{
    // A JP2 header announced one component and SIZ says three: the tables hold one.
    SizOptions one;
    SizOptions three;
    three.components = 3;
    std::string cs = MainHeader(three);
    Decoder d;
    std::string sized = MainHeader(one);  // sizes the handle for one component
    // The decoder is put together by hand up to the point where Open would read the main header,
    // so that the count can be changed in between.
    d.data = WithEmptyTiles(cs, 1);
    d.memory = NewMemory();
    // The reader gets the address of d.data, so the string has to stay in place for as long as the
    // decoder reads.
    ASSERT_EQ(0, JP2_Read_Data_New(&d.read, d.memory, ReadString, reinterpret_cast<uint64_t>(&d.data)));
    ASSERT_EQ(0, JP2_Cache_New(&d.cache, d.memory, d.read, JP2_Cache_Style_Memory, 1024, nullptr));
    ASSERT_EQ(0, JP2_Read_Bits_New(&d.bits, d.memory, d.cache));
    ASSERT_EQ(0, JP2_Decomp_New(&d.handle, d.cache, d.read, d.bits, d.memory));
    ASSERT_EQ(3u, d.Image()->Csiz);
    d.Image()->Csiz = 1;  // as a JP2 image header of one component would have made it
    uint64_t position = 0;
    EXPECT_EQ(-19, JP2_Codestream_Read_Main_Header(d.handle, &position));
    // The count that the handle was created with is put back before d is destroyed at the end of
    // the test.
    d.Image()->Csiz = 3;
}

TEST(MainHeader, NumberOfComponents)
{
    JP2_Memory* memory = NewMemory();
    // Builds a reader and a cache over the bytes just for this call. The cache was made from the
    // reader and is deleted first. A temporary string as argument is fine, as it lives until the
    // call has returned.
    auto count = [&](std::string const& bytes, uint64_t* pCount) {
        JP2_Read_Data* read = nullptr;
        JP2_Cache* cache = nullptr;
        JP2_Read_Data_New(&read, memory, ReadString, reinterpret_cast<uint64_t>(&bytes));
        JP2_Cache_New(&cache, memory, read, JP2_Cache_Style_Memory, 0, nullptr);
        int64_t const result = JP2_Codestream_Get_Number_Components(cache, pCount);
        JP2_Cache_Delete(&cache);
        JP2_Read_Data_Delete(&read, memory);
        return result;
    };
    uint64_t n = 0;
    SizOptions o;
    o.components = 5;
    EXPECT_EQ(0, count(MainHeader(o), &n));
    EXPECT_EQ(5u, n);
    o.components = 0;
    EXPECT_EQ(-6, count(MainHeader(o), &n));
    // Twenty bytes end before the component count of a SIZ segment, which stands at byte 40.
    EXPECT_EQ(-2, count(std::string(20, '\0'), &n));
    // A JP2 file: the image header's NC.
    Bytes jp2;
    jp2.U32(12).Raw("jP  ").U32(0x0D0A870A);
    // Box lengths include the 8 bytes of length and type: 8 + 4 for the brand + 4 for the version
    // + 4 for one compatible brand = 20.
    jp2.U32(20).Raw("ftyp").Raw("jp2 ").U32(0).Raw("jp2 ");
    Bytes ihdr;
    // 8 + 4 + 4 + 2 + 4 * 1 = 22 bytes: height 10, width 20, three components, then four single
    // bytes. The jp2h box around it is 30 bytes long.
    ihdr.U32(22).Raw("ihdr").U32(10).U32(20).U16(3).U8(7).U8(7).U8(0).U8(0);
    jp2.U32(8 + ihdr.b.size()).Raw("jp2h").Raw(ihdr.b);
    EXPECT_EQ(0, count(jp2.b, &n));
    EXPECT_EQ(3u, n);
    // Data that is neither a codestream nor a JP2 file has no count at byte 40.
    EXPECT_EQ(-71, count(std::string(64, 'x'), &n));
    // A JP2 file without an image header: one component, the box walk tells the rest.
    Bytes bare;
    bare.U32(12).Raw("jP  ").U32(0x0D0A870A);
    bare.U32(20).Raw("ftyp").Raw("jp2 ").U32(0).Raw("jp2 ");
    // A box length of 0 means that the box runs to the end of the file. Its 0xFF bytes would give
    // a large count if they were taken for one.
    bare.U32(0).Raw("free").Raw(std::string(40, '\xFF'));
    // n still holds 3 from the call before; clearing it shows that the 1 comes from this call.
    n = 0;
    EXPECT_EQ(0, count(bare.b, &n));
    EXPECT_EQ(1u, n);
    JP2_Memory_Delete(&memory);
}

TEST(MainHeader, ComponentIndicesAndCodeBlockSizesAreChecked)
{
    SizOptions o;
    // Two components, so index 1 is the highest that COC, QCC and RGN may name.
    o.components = 2;
    // Each case adds one segment to a valid main header. The COC bodies reuse a COD body from byte
    // 5 on, past its style, progression, layers and component transform. Code-block exponents are
    // coded less 2: 9 means 2^11, above the limit of 2^10, and 5 with 4 means 2^13 samples, above
    // the limit of 2^12, which 4 with 4 just meets. In the precinct case 0x00 is fine for
    // resolution 0, but 0x10 gives resolution 1 a width of 2^0. The TLM entries take 4 bytes each;
    // with 2 bytes left there are no entries, which is accepted.
    struct Case {
        char const* what;
        std::string segment;
        int64_t result;
    } const cases[] = {
        {"COC of component 2", Bytes().Segment(0xFF53, Bytes().U8(2).U8(0).Raw(CodBody(0, 0, 1, 0).substr(5)).b).b, -19},
        {"COC of component 1", Bytes().Segment(0xFF53, Bytes().U8(1).U8(0).Raw(CodBody(0, 0, 1, 0).substr(5)).b).b, 0},
        {"RGN of component 2", Bytes().Segment(0xFF5E, Bytes().U8(2).U8(0).U8(3).b).b, -19},
        {"RGN of another style", Bytes().Segment(0xFF5E, Bytes().U8(1).U8(1).U8(3).b).b, -35},
        {"RGN of a wrong length", Bytes().Segment(0xFF5E, Bytes().U8(1).U8(0).U8(3).U8(0).U8(0).b).b, -19},
        {"QCC of component 2", Bytes().Segment(0xFF5D, Bytes().U8(2).Raw(QcdNone(0)).b).b, -19},
        {"code-blocks 2^11 wide", Bytes().Segment(0xFF52, CodBody(0, 0, 1, 0, 9, 2)).b, -19},
        {"code-blocks of 2^7 × 2^6", Bytes().Segment(0xFF52, CodBody(0, 0, 1, 0, 5, 4)).b, -19},
        {"code-blocks of 2^6 × 2^6", Bytes().Segment(0xFF52, CodBody(0, 0, 1, 0, 4, 4)).b, 0},
        {"precincts of 2^0 above resolution 0", Bytes().Segment(0xFF52, CodBody(1, 0, 1, 1, 4, 4, 0, {0x00, 0x10})).b, -19},
        {"a progression order of 5", Bytes().Segment(0xFF52, CodBody(0, 5, 1, 0)).b, -19},
        {"33 levels", Bytes().Segment(0xFF52, CodBody(0, 0, 1, 33)).b, -19},
        {"COD longer than its precincts", Bytes().Segment(0xFF52, CodBody(0, 0, 1, 0) + "x").b, -19},
        {"QCD of style 3", Bytes().Segment(0xFF5C, Bytes().U8(3).U8(0).b).b, -19},
        {"derived QCD of a wrong length", Bytes().Segment(0xFF5C, Bytes().U8(1).U16(0).U8(0).b).b, -19},
        {"COM of Rcom 2", Bytes().Segment(0xFF64, Bytes().U16(2).Raw("x").b).b, -19},
        {"COM without Rcom", Bytes().Segment(0xFF64, "").b, -19},
        {"PPM too short", Bytes().Segment(0xFF60, Bytes().U8(0).U16(0).b).b, -19},
        {"TLM without room for an entry", Bytes().Segment(0xFF55, Bytes().U8(0).U8(0x40).U16(0).b).b, 0},
        {"TLM of a length below 6", Bytes().Segment(0xFF55, Bytes().U8(0).U8(0x40).b).b, -19},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, OpenResult(WithEmptyTiles(MainHeader(o, c.segment), 1)));
    }
}

// A setting for one component beats a general one of the same header, whatever their order, and a
// setting of the tile-part header beats both kinds of the main header.
TEST(MainHeader, PrecedenceOfCodingAndQuantisation)
{
    SizOptions o;
    o.width = 192;
    o.height = 128;
    o.components = 3;
    // Main: COD (levels 0), COC for component 2 (levels 2), QCC for component 1, then QCD
    // again, RGN for component 1. Tile 5's tile-part: COD with levels 1.
    Bytes main;
    main.U16(0xFF4F).Segment(0xFF51, SizBody(o)).Segment(0xFF52, CodBody(0, 0, 1, 0));
    // Component 2 gets two levels, code-blocks of 2^6 × 2^6 and the style flag 4, which ends the
    // codeword after each pass.
    main.Segment(0xFF53, Bytes().U8(2).U8(0).U8(2).U8(4).U8(4).U8(0x04).U8(1).b);
    // Exponent 9 and 3 guard bits for component 1; the QCD that follows has 10 and 1 for the rest.
    main.Segment(0xFF5D, Bytes().U8(1).Raw(QcdNone(0, 9, 3)).b);
    main.Segment(0xFF5C, QcdNone(0, 10, 1));
    main.Segment(0xFF5E, Bytes().U8(1).U8(0).U8(4).b);
    std::string cs = main.b;
    for (uint64_t t = 0; t < 6; ++t) {
        std::string header;
        std::string data(1, '\0');
        if (t == 5)
            header = Bytes().Segment(0xFF52, CodBody(6, 1, 1, 1)).Segment(0xFF5C, QcdNone(1, 11, 2)).b;
        // Tile 5 alone carries a header of its own: SOP and EPH (6), progression 1, one layer, one
        // level, and exponent 11 with 2 guard bits.
        cs += TilePart(t, header, data);
    }
    cs += Eoc();
    Decoder d;
    ASSERT_EQ(0, d.Open(cs));
    JP2_Image* image = d.Image();
    ASSERT_EQ(6u, image->number_of_tiles);
    // The greatest number of levels of any component, here from the COC of component 2.
    EXPECT_EQ(2u, image->max_levels);
    for (uint64_t t = 0; t < 6; ++t) {
        std::vector<JP2_Component> const c = TileComponents(image, t);
        EXPECT_EQ(0u, c[0].NL);
        EXPECT_EQ(2u, c[2].NL);
        EXPECT_EQ(1u, c[2].style_termination);
        EXPECT_EQ(3u, c[1].guard_bits);   // the QCC holds against the later QCD
        EXPECT_EQ(9, c[1].exponents[0]);
        EXPECT_EQ(1u, c[0].guard_bits);
        // Component 2 has a COC but no QCC, so its quantisation is that of the general QCD: the
        // two kinds of settings are resolved separately.
        EXPECT_EQ(10, c[2].exponents[0]);
        EXPECT_EQ(0u, c[0].roi_shift);
        EXPECT_EQ(4u, c[1].roi_shift);
    }
    // So far just the main header has been read. The overrides of tile 5 take effect when its
    // tile-part header is reached.
    d.DecodeAllTiles();
    ASSERT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(d.handle, d.first_tile_part));
    JP2_Tile const& t5 = image->tiles[5];
    EXPECT_EQ(1u, t5.components[0].NL);   // the tile-part COD over the main COD
    EXPECT_EQ(1u, t5.components[2].NL);   // and over the main COC
    EXPECT_EQ(1u, t5.components[1].NL);
    EXPECT_EQ(1u, t5.progression);
    EXPECT_EQ(1u, t5.sop);
    EXPECT_EQ(1u, t5.eph);
    EXPECT_EQ(11, t5.components[0].exponents[0]);
    EXPECT_EQ(11, t5.components[1].exponents[0]);  // the tile-part QCD over the main QCC
    // The tile before keeps the settings of the main header, so the overrides stayed within tile
    // 5.
    EXPECT_EQ(2u, image->tiles[4].components[2].NL);
    EXPECT_EQ(0u, image->tiles[4].progression);
}

TEST(MainHeader, SixteenBitComponentIndices)
{
    SizOptions o;
    // From 257 components on, COC, QCC, RGN and POC code component indices in two bytes instead of
    // one.
    o.components = 300;
    Bytes main;
    main.U16(0xFF4F).Segment(0xFF51, SizBody(o)).Segment(0xFF52, CodBody(0, 0, 2, 0)).Segment(0xFF5C, QcdNone(0));
    main.Segment(0xFF53, Bytes().U16(299).U8(0).U8(0).U8(3).U8(3).U8(0).U8(1).b);
    main.Segment(0xFF5D, Bytes().U16(298).Raw(QcdNone(0, 12, 4)).b);
    main.Segment(0xFF5E, Bytes().U16(297).U8(0).U8(7).b);
    // Two progression changes of 9 bytes each: first resolution, first component (2 bytes), end of
    // layers (2), end of resolutions, end of components (2), progression. With one-byte indices an
    // entry would be 7 bytes, and 18 bytes would not divide evenly.
    main.Segment(0xFF5F, Bytes().U8(0).U16(1).U16(1).U8(1).U16(2).U8(2).U8(0).U16(3).U16(1).U8(1).U16(300).U8(4).b);
    Decoder d;
    ASSERT_EQ(0, d.Open(main.b + TilePart(0, "", std::string(2, '\0')) + Eoc()));
    JP2_Image const* image = d.Image();
    std::vector<JP2_Component> const c = TileComponents(image, 0);
    // The COC codes 3, and the exponent is that plus 2.
    EXPECT_EQ(5u, c[299].xcb);
    EXPECT_EQ(4u, c[298].guard_bits);
    EXPECT_EQ(7u, c[297].roi_shift);
    // The neighbour of the component named in RGN must not be touched, as it would be by an index
    // read from the wrong bytes.
    EXPECT_EQ(0u, c[296].roi_shift);
    ASSERT_EQ(2u, image->main_change_count);
    EXPECT_EQ(1u, image->main_changes[0].CSpoc);
    EXPECT_EQ(2u, image->main_changes[0].CEpoc);
    EXPECT_EQ(300u, image->main_changes[1].CEpoc);
    EXPECT_EQ(4u, image->main_changes[1].Ppoc);
}

TEST(MainHeader, CommentsAreRegistered)
{
    SizOptions o;
    std::string const comment = Bytes().Segment(0xFF64, Bytes().U16(1).Raw("hello").b).b;
    std::string const main = MainHeader(o, comment + comment);
    Decoder d;
    ASSERT_EQ(0, d.Open(WithEmptyTiles(main, 1)));
    ASSERT_EQ(2u, d.handle->markers.count);
    // The two comments are the last segments of the main header, so their positions can be counted
    // back from its end.
    uint64_t const first = main.size() - 2 * comment.size();
    EXPECT_EQ(first, d.handle->markers.entries[0].position);
    EXPECT_EQ(first + comment.size(), d.handle->markers.entries[1].position);
    // 2 bytes of length, 2 of Rcom and 5 of text; the marker is not included.
    EXPECT_EQ(9u, d.handle->markers.entries[0].length);
    EXPECT_EQ(4u, d.handle->markers.entries[0].header_size);
    EXPECT_EQ(uint64_t(JP2_Marker_COM), d.handle->markers.entries[1].code);
}

TEST(TilePartIndex, SegmentsOfTheTLM)
{
    SizOptions o;
    o.width = 256;
    o.tile_width = 32;  // 8 tiles
    Bytes tlm;
    // Ztlm 0, then Stlm 0x40: no tile indices, so the entries stand for the tiles in order, and
    // lengths of 32 bits.
    tlm.U8(0).U8(0x40);
    for (uint64_t t = 0; t < 8; ++t)
        tlm.U32(15);
    Decoder d;
    ASSERT_EQ(0, d.Open(WithEmptyTiles(MainHeader(o, Bytes().Segment(0xFF55, tlm.b).b), 8)));
    JP2_TLM_Marker_Array const* index = d.Image()->tlm;
    EXPECT_EQ(1u, JP2_TLM_Marker_Array_Get_Num_Markers(index));
    ASSERT_EQ(8u, index->slots[0].entries);
    // 12 bytes of SOT, 2 of SOD and the one-byte empty packet that WithEmptyTiles writes.
    EXPECT_EQ(15u, index->slots[0].lengths[7]);
    EXPECT_EQ(1u, index->slots[0].implicit);
    d.DecodeAllTiles();
    // Finds the tile-parts by adding up the lengths from the index, starting at the first
    // tile-part.
    EXPECT_EQ(0, JP2_TLM_Marker_Array_Read_Tile_Parts_and_Packet_Headers(d.Image()->tlm, d.first_tile_part, d.handle));
    for (uint64_t t = 0; t < 8; ++t)
        EXPECT_EQ(1u, d.Image()->tiles[t].tile_parts_read);
    // The same Ztlm twice is refused; 8- and 16-bit tile indices and 16-bit lengths.
    EXPECT_EQ(-19, OpenResult(WithEmptyTiles(MainHeader(o, Bytes().Segment(0xFF55, tlm.b).Segment(0xFF55, tlm.b).b), 8)));
    Bytes st1;
    // Stlm 0x10 means one-byte tile indices and 16-bit lengths, so an entry takes 3 bytes. The
    // tiles are listed as 7 and then 6 to show that the order is kept.
    st1.U8(1).U8(0x10).U8(7).U16(15).U8(6).U16(15);
    Bytes st2;
    // Stlm 0x60 means two-byte tile indices and 32-bit lengths.
    st2.U8(2).U8(0x60).U16(5).U32(15);
    Bytes st3;
    st3.U8(3).U8(0x30).U8(0).U8(4).U8(9).U16(15);  // of a 24-bit index the first two bytes count
    Decoder e;
    ASSERT_EQ(0, e.Open(WithEmptyTiles(
                     MainHeader(o, Bytes().Segment(0xFF55, st1.b).Segment(0xFF55, st2.b).Segment(0xFF55, st3.b).b), 8)));
    JP2_TLM_Marker_Array const* ix = e.Image()->tlm;
    // Slots are addressed by Ztlm, so the highest one, 3, makes four of them. Slot 0 was never
    // given and stays empty.
    EXPECT_EQ(4u, ix->used);
    EXPECT_EQ(0u, ix->slots[0].entries);
    ASSERT_EQ(2u, ix->slots[1].entries);
    EXPECT_EQ(7u, ix->slots[1].tiles[0]);
    EXPECT_EQ(6u, ix->slots[1].tiles[1]);
    EXPECT_EQ(5u, ix->slots[2].tiles[0]);
    EXPECT_EQ(4u, ix->slots[3].tiles[0]);
    // A tile index beyond the tiles makes the index unusable.
    Bytes bad;
    // Eight tiles have the indices 0 to 7, so 8 is the first one out of range.
    bad.U8(0).U8(0x10).U8(8).U16(15);
    Decoder f;
    // The main header itself still opens; the index is refused only when it is used.
    ASSERT_EQ(0, f.Open(WithEmptyTiles(MainHeader(o, Bytes().Segment(0xFF55, bad.b).b), 8)));
    f.DecodeAllTiles();
    EXPECT_EQ(-19, JP2_TLM_Marker_Array_Read_Tile_Parts_and_Packet_Headers(f.Image()->tlm, f.first_tile_part, f.handle));
}

TEST(TilePartHeader, Checks)
{
    SizOptions o;
    o.width = 128;
    o.tile_width = 64;  // 2 tiles
    std::string const main = MainHeader(o);
    // Opens a new decoder per call, so that one case cannot leave state for the next, and reads
    // just the header of the first tile-part. The codestream continues with EOC.
    auto read_first = [&](std::string const& tile_parts, uint64_t* pEnd, uint64_t* pTile) {
        Decoder d;
        EXPECT_EQ(0, d.Open(main + tile_parts + Eoc()));
        return JP2_Codestream_Read_Tile_Header(d.handle, pEnd, d.first_tile_part, pTile);
    };
    uint64_t end = 0, tile = 0;
    // Tile 1 comes first here: tile-parts of different tiles may stand in any order.
    EXPECT_EQ(0, read_first(TilePart(1, "", std::string(1, '\0')), &end, &tile));
    EXPECT_EQ(1u, tile);
    EXPECT_EQ(main.size() + 15, end);
    // The last argument false writes Psot 0. The end is then not known from the header and is
    // reported as 0.
    EXPECT_EQ(0, read_first(TilePart(1, "", std::string(1, '\0'), false), &end, &tile));
    EXPECT_EQ(0u, end);
    // The index 2 is one past the last of the two tiles.
    EXPECT_EQ(-19, read_first(TilePart(2, "", std::string(1, '\0')), &end, &tile));
    for (uint64_t marker : {0xFF4Fu, 0xFF51u, 0xFF55u, 0xFF57u, 0xFF60u, 0xFF90u, 0xFF91u, 0xFFD9u}) {
        SCOPED_TRACE(marker);
        // These markers belong to the main header, to the start of a tile-part, to the packet data
        // or to the end of the codestream.
        EXPECT_EQ(-19, read_first(TilePart(0, Bytes().Segment(marker, "ab").b, ""), &end, &tile));
    }
    // PLT is allowed in a tile-part header, the unknown 0xFF63 is skipped by its length, and
    // 0xFF3F has no length to skip.
    EXPECT_EQ(0, read_first(TilePart(0, Bytes().Segment(0xFF58, "ab").Segment(0xFF63, "ab").U16(0xFF3F).b, ""), &end, &tile));
    // The length of SOT is fixed at 10; this one says 11 and has the extra byte to go with it.
    EXPECT_EQ(-19, read_first(Bytes().U16(0xFF90).U16(11).U16(0).U32(0).U8(0).U8(1).U8(0).U16(0xFF93).b, &end, &tile));
}

TEST(TilePartHeader, AReadEndsAtEocOrWhereTheDataEnds)
{
    SizOptions o;
    o.width = 128;
    o.tile_width = 64;
    // The last tile-part runs to EOC (Psot 0); a truncated stream ends the reading quietly.
    std::string const cs = MainHeader(o) + TilePart(0, "", std::string(1, '\0')) + TilePart(1, "", std::string(1, '\0'), false) + Eoc();
    Decoder d;
    ASSERT_EQ(0, d.Open(cs));
    d.DecodeAllTiles();
    EXPECT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(d.handle, d.first_tile_part));
    EXPECT_EQ(1u, d.Image()->tiles[1].tile_parts_read);
    // The reading stops in front of the two bytes of EOC.
    EXPECT_EQ(cs.size() - 2, d.Image()->tiles[1].header_position);
    // The first cut leaves only the SOT marker of the first tile-part. Steps of three bytes then
    // end the data inside SOT, at SOD and in the packet data of both tile-parts.
    for (std::size_t cut = d.first_tile_part + 2; cut < cs.size(); cut += 3) {
        Decoder t;
        ASSERT_EQ(0, t.Open(cs.substr(0, cut)));
        t.DecodeAllTiles();
        EXPECT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(t.handle, t.first_tile_part)) << cut;
    }
}

TEST(TilePartHeader, LaterTilePartsMustKeepTheTreeGeometry)
{
    SizOptions o;
    std::string const main = MainHeader(o, "", 1, 0);
    // Two tile-parts of tile 0, the second with a COD that asks for two levels where the main
    // header has none.
    std::string const cs = main + TilePart(0, "", std::string(1, '\0'), true, 0, 2) +
                           TilePart(0, Bytes().Segment(0xFF52, CodBody(0, 0, 1, 2)).b, "", true, 1, 2) + Eoc();
    Decoder d;
    ASSERT_EQ(0, d.Open(cs));
    d.DecodeAllTiles();
    uint64_t next = 0;
    // The first tile-part builds the arrays of the tile for NL = 0. They are not rebuilt for later
    // tile-parts, so a different number of levels would no longer fit them.
    ASSERT_EQ(0, JP2_Decomp_Read_Single_Tile_Part_Header_and_Packets(d.handle, d.first_tile_part, &next));
    ASSERT_NE(0u, next);
    uint64_t end = 0, tile = 0;
    EXPECT_EQ(-19, JP2_Codestream_Read_Tile_Header(d.handle, &end, next, &tile));
    // The refused header must not have changed the component either, or NL and the arrays would
    // disagree.
    EXPECT_EQ(0u, d.Image()->tiles[0].components[0].NL);
}

TEST(PackedHeaders, PpmSlotsGrowClearedAndTheCursorCrossesSegments)
{
    SizOptions o;
    o.width = 128;
    o.tile_width = 64;
    // Two tile-parts whose packet headers (one byte each, an empty packet) stand in PPM:
    // Nppm of the second straddles the end of segment 0; segment 2 is missing.
    Bytes ppm0;
    // Zppm 0, Nppm 1 with its one header byte, then the upper half of the second Nppm: 4 + 1 + 2 =
    // 7 bytes of content.
    ppm0.U8(0).U32(1).U8(0).U16(0);
    Bytes ppm1;
    // The lower half of the second Nppm, which makes it 1, its header byte, and one byte that no
    // tile-part uses.
    ppm1.U8(1).U16(1).U8(0).U8(0x55);
    Bytes ppm3;
    ppm3.U8(3).U32(0);
    // Segment 1 is written before segment 0: the order comes from Zppm and not from the place in
    // the file.
    std::string const main = MainHeader(o, Bytes().Segment(0xFF60, ppm1.b).Segment(0xFF60, ppm0.b).Segment(0xFF60, ppm3.b).b);
    std::string const cs = main + TilePart(0, "", "") + TilePart(1, "", "") + Eoc();
    Decoder d;
    ASSERT_EQ(0, d.Open(cs));
    JP2_Image const* image = d.Image();
    // The highest Zppm is 3, so there are four slots, and slot 2 must read as empty.
    ASSERT_EQ(4u, image->ppm.count);
    EXPECT_EQ(7u, image->ppm.lengths[0]);
    EXPECT_EQ(4u, image->ppm.lengths[1]);
    EXPECT_EQ(0u, image->ppm.lengths[2]);
    EXPECT_EQ(4u, image->ppm.lengths[3]);
    d.DecodeAllTiles();
    ASSERT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(d.handle, d.first_tile_part));
    for (uint64_t t = 0; t < 2; ++t) {
        JP2_Tile const& tile = image->tiles[t];
        EXPECT_EQ(JP2_Header_Source_PPM, tile.header_source);
        EXPECT_EQ(tile.header_end, tile.header_position) << t;
        EXPECT_TRUE(tile.components[0].resolutions[0].precincts[0].processed[0]) << t;
    }
    // Positions run on through all segments as if they were one: 4 + 1 = 5 for the first tile-part
    // and 5 + 4 + 1 = 10 for the second.
    EXPECT_EQ(5u, image->tiles[0].header_end);
    EXPECT_EQ(10u, image->tiles[1].header_end);
}

TEST(PackedHeaders, TheIndexReadsTheHeadersOfSkippedTilesToo)
{
    // With PPM every tile-part header moves the cursor: a tile that is not decoded still
    // has its header read, or the next tile would take its packet headers.
    SizOptions o;
    o.width = 128;
    o.tile_width = 64;
    Bytes ppm;
    // One header byte for tile 0 and two for tile 1. The byte 0x80 starts a packet that is not
    // empty but includes no code-block, so one byte is enough and the last one is left over.
    ppm.U8(0).U32(1).U8(0).U32(2).U8(0x80).U8(0x00);
    Bytes tlm;
    // 12 bytes of SOT and 2 of SOD; these tile-parts have no body.
    tlm.U8(0).U8(0x40).U32(14).U32(14);
    std::string const main = MainHeader(o, Bytes().Segment(0xFF60, ppm.b).Segment(0xFF55, tlm.b).b);
    std::string const cs = main + TilePart(0, "", "") + TilePart(1, "", "") + Eoc();
    Decoder d;
    ASSERT_EQ(0, d.Open(cs));
    // Only tile 1 is to be decoded; tile 0 gets no arrays but must still move the cursor.
    d.Image()->tiles[1].decode = 1;
    ASSERT_EQ(0, JP2_TLM_Marker_Array_Read_Tile_Parts_and_Packet_Headers(d.Image()->tlm, d.first_tile_part, d.handle));
    JP2_Tile const& tile = d.Image()->tiles[1];
    EXPECT_FALSE(d.Image()->tiles[0].arrays_present);
    // Tile 0 takes bytes 0 to 4 and the Nppm of tile 1 bytes 5 to 8, so its header starts at 9.
    // Had tile 0 been passed over, the start would be 4.
    EXPECT_EQ(10u, tile.header_position);  // after its one-byte packet header
    EXPECT_EQ(11u, tile.header_end);
}

TEST(TilePartReading, CodeBlockBytesStayInsideTheirTilePart)
{
    // One code-block whose header claims 1000 bytes in a tile-part that holds 3.
    SizOptions o;
    // The picture, the tile and the code-block coincide, so the single packet describes one
    // code-block.
    o.width = o.height = o.tile_width = o.tile_height = 32;
    std::vector<unsigned char> buffer(16);
    JP2_Buffer w;
    JP2_Buffer_Init(&w, buffer.data(), buffer.size(), 0);
    // Not empty, included, one missing bit-plane of M_b 9, one pass, LBlock 3 → 10, 1000.
    for (char c : std::string("1" "1" "01" "0" "1111111" "0") + "1111101000")
        JP2_Buffer_Put_Bit(&w, c == '1');
    // 13 bits of header and 10 bits of length make 23; the last byte has to be completed before
    // the buffer is used.
    JP2_Buffer_Next_Byte(&w);
    std::string const header(reinterpret_cast<char*>(buffer.data()), w.count);
    std::string const cs = MainHeader(o) + TilePart(0, "", header + "abc") + Eoc();
    Decoder d;
    ASSERT_EQ(0, d.Open(cs));
    d.DecodeAllTiles();
    ASSERT_EQ(0, JP2_Decomp_Read_All_Tile_Part_Headers_and_Packets(d.handle, d.first_tile_part));
    JP2_Block_Array const* blocks = d.Image()->tiles[0].components[0].resolutions[0].precincts[0].bands[0].blocks;
    // The segment keeps the length that was coded, while the length of the layer is cut to the
    // bytes that are really there.
    EXPECT_EQ(1000u, blocks->segment_lengths[0]);
    EXPECT_EQ(3u, JP2_Block_Array_Get_Code_Length(blocks, 0, 0));
    // The three bytes "abc" and the two of EOC are the last five of the codestream.
    EXPECT_EQ(cs.size() - 5, JP2_Block_Array_Get_Code_Position(blocks, 0, 0));
    EXPECT_EQ(1, DecodeCodeBlocks(d));
}

} // namespace
