// The box layer and the getters of the decompression handle: the conformance JP2 and JPX
// files against exiftool and opj_dump, JP2 files built here around conformance
// codestreams for what those files lack, and the property table.
#include "jp2_decode_util.h"
#include "jp2_opj_dump.h"

#include "jpeg2000/image/jp2_adt_cache.h"
#include "jpeg2000/image/jp2_adt_data.h"
#include "jpeg2000/core/jp2_icc.h"
#include "jpeg2000/core/jp2_reader_req.h"
#include "jpeg2000/coding/jp2c_compress.h"

#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace jp2_test;

// An empty string means that the files are not there; SKIP_WITHOUT_FILES relies on that.
std::string ConformanceDir()
{
    return vorlex_test::SharedTestData("jpeg2000-conformance");
}

// A macro and not a function because GTEST_SKIP returns from the function it stands in, which has
// to be the test itself. The do-while makes it one statement.
#define SKIP_WITHOUT_FILES()                                                                                       \
    do {                                                                                                           \
        if (ConformanceDir().empty())                                                                              \
            GTEST_SKIP() << "the JPEG 2000 conformance codestreams are not available (shared test data)";          \
    } while (0)

// Writes the low bytes of v with the highest first: Be(300, 2) gives 0x01 0x2C. Anything above the
// asked number of bytes is dropped.
std::string Be(uint64_t v, int bytes)
{
    std::string s;
    for (int i = bytes - 1; i >= 0; --i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// The length counts the 8 bytes of length and type, so 4 bytes of content give 12. Content is
// taken as it is, which lets boxes be nested by passing one box as content of another. Boxes whose
// length is meant to be wrong are put together by hand with Be.
std::string Box(std::string const& type, std::string const& content)
{
    return Be(8 + content.size(), 4) + type + content;
}

// The length 12 has to be given: the bytes start with zeros, and a string made from the plain
// literal would be empty.
std::string const kSignature = std::string("\0\0\0\x0CjP  \x0D\x0A\x87\x0A", 12);

// The four zero bytes are the minor version, which stands between the brand and the list of
// compatible brands.
std::string FileType(std::string const& brand, std::string const& compatible)
{
    return Box("ftyp", brand + std::string(4, '\0') + compatible);
}

// The four bytes of enumcs are written for any method, so a method that has no enumerated space
// still gets a box of the same size.
std::string Colour(int method, int precedence, int approximation, uint64_t enumcs)
{
    return Box("colr", std::string(1, char(method)) + char(precedence) + char(approximation) + Be(enumcs, 4));
}

// The image header box for a codestream: height, width, component count and depth taken
// from its image and tile size marker, compression type 7, colour space known, no IPR.
std::string ImageHeader(std::string const& codestream)
{
    // Reads big-endian, and bytes beyond the end count as 0, so an empty or cut codestream gives
    // zeros instead of an access outside the string.
    auto at = [&](size_t pos, int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | (pos + i < codestream.size() ? static_cast<uint8_t>(codestream[pos + i]) : 0);
        return v;
    };
    // Offsets count from the start of the codestream: two markers, the segment length and the
    // capabilities take 8 bytes, then come the grid's width and height and the image offsets. The
    // image size is the grid size less the offset.
    uint64_t const w = at(8, 4) - at(16, 4);
    uint64_t const h = at(12, 4) - at(20, 4);
    uint64_t const nc = at(40, 2);
    // The depth byte is that of the first component and is used for the whole header, so streams
    // with mixed depths are not described by it.
    char const bpc = static_cast<char>(at(42, 1));
    return Box("ihdr", Be(h, 4) + Be(w, 4) + Be(nc, 2) + bpc + char(7) + char(0) + char(0));
}

// A JP2 file: signature, file type, a header box of the given sub-boxes (an image header
// first), the middle boxes, the codestream box and the trailing boxes.
std::string Jp2(std::string const& codestream, std::string const& header, std::string const& middle = "",
                std::string const& trailing = "", std::string const& ftyp = FileType("jp2 ", "jp2 "))
{
    return kSignature + ftyp + Box("jp2h", ImageHeader(codestream) + header) + middle + Box("jp2c", codestream) + trailing;
}

// Gives the bytes under the first extension that has any. A missing file and an empty one look
// alike: both end in an empty string.
std::string Stream(std::string const& name)
{
    for (char const* ext : {".j2k", ".j2c"}) {
        std::string const bytes = vorlex_test::ReadFile(ConformanceDir() + "/" + name + ext);
        if (!bytes.empty())
            return bytes;
    }
    return {};
}

// A started handle over bytes held by the test.
struct Handle {
    // The library reads through the address of this string for as long as the handle lives. A
    // Handle therefore must not be copied or moved: the reads would go to the old string, and both
    // objects would end the same handle.
    std::string bytes;
    JP2_Decompress_Handle h = nullptr;
    // The result of starting is kept and not checked here, because many tests build files that
    // must be refused and compare the code themselves.
    int64_t start = 0;

    explicit Handle(std::string data) : bytes(std::move(data))
    {
        start = JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, ReadBytes, reinterpret_cast<uint64_t>(&bytes));
    }
    ~Handle()
    {
        // A refused start leaves h null, and then there is nothing to end.
        if (h)
            JP2_Decompress_End(h);
    }
    // The channel comes before the tile here, the reverse of JP2_Decompress_GetProp. A failing
    // call is reported with its key, and the test goes on with the value 0, so tests that expect
    // an error call the library directly.
    uint64_t Prop(uint64_t key, int16_t channel = 0, int64_t tile = 0) const
    {
        uint64_t v = 0;
        EXPECT_EQ(JP2_Decompress_GetProp(h, key, &v, tile, channel), 0) << "key " << key;
        return v;
    }
    std::vector<int64_t> ColourSpecs() const
    {
        uint64_t n = 0;
        int64_t const* records = nullptr;
        EXPECT_EQ(JP2_Decompress_GetColorSpec(h, &n, &records), 0);
        // A record is three numbers: colour code, precedence and approximation. Two colour boxes
        // give six numbers in one flat list, in the same form that ExpectedSpec builds.
        return std::vector<int64_t>(records, records + 3 * n);
    }
    // Each pair is a channel's type and its association, in output order. Type 0 is colour, so {0,
    // 2} is the second colour; {1, 0} is opacity for the whole image and {0xFFFF, 0} a channel
    // left unspecified.
    std::vector<std::pair<uint64_t, uint64_t>> Channels() const
    {
        JP2_Channel_Def const* defs = nullptr;
        uint64_t n = 0;
        EXPECT_EQ(JP2_Decompress_GetChannelDefs(h, &defs, &n), 0);
        std::vector<std::pair<uint64_t, uint64_t>> out;
        for (uint64_t i = 0; i < n; ++i)
            out.emplace_back(defs[i].type, defs[i].association);
        return out;
    }
    std::vector<uint64_t> Order() const
    {
        // Taken straight from the handle's format record. Entry i is the codestream component
        // found at output position i, so {2, 1, 0} means that the last component comes first.
        return std::vector<uint64_t>(h->format->order, h->format->order + Prop(JP2_Prop_Number_Of_Components));
    }
};

// One box as exiftool -v5 lists it: its nesting depth, type, content length and bytes.
struct ExifBox {
    // 0 for a box at the top level of the file, one more for each box around it.
    int depth = 0;
    std::string type;
    uint64_t length = 0;
    std::string bytes;
};

// Works as a small state machine: a tag line opens a box and makes it current, dump lines add
// bytes to the current box, and any other line closes it. Bytes that follow a closed box are
// therefore not added to the wrong one.
std::vector<ExifBox> ExifBoxes(std::string const& path)
{
    std::string const text = vorlex_test::RunCommand("exiftool -v5 " + vorlex_test::ShellQuote(path) + " 2>&1");
    std::vector<ExifBox> boxes;
    std::istringstream in(text);
    std::string line;
    // The first group takes the run of "| " pairs in front of the tag, from which the depth is
    // worked out; the others take the four-letter type and the content length.
    std::regex const tag(R"(^  ((?:\| )*)- Tag '(.{4})' \((\d+) bytes\):)");
    std::smatch m;
    ExifBox* current = nullptr;
    while (std::getline(in, line)) {
        // The codestream's value line runs to megabytes; no box header or dump line is long.
        if (line.size() > 200) {
            current = nullptr;
            continue;
        }
        // The plain search runs first and spares the regular expression on the many lines that
        // cannot match.
        if (line.find("- Tag '") != std::string::npos && std::regex_search(line, m, tag)) {
            // Each "| " is two characters and a top-level box has one of them, so length 2 gives
            // depth 0 and length 4 gives depth 1.
            boxes.push_back({int(m[1].length() / 2) - 1, m[2], std::stoull(m[3]), {}});
            // The pointer goes into the vector and stays good until the next push_back, which sets
            // it anew right after.
            current = &boxes.back();
            continue;
        }
        // A dump line: "|   offset: hex bytes [text]".
        std::size_t const colon = line.find(": ");
        std::size_t const bar = line.find_last_of('|', colon);
        // A dump line has nothing but spaces and then hexadecimal digits between the last bar and
        // the colon. The checks go from cheap to exact, and the missing colon and bar are ruled
        // out before their positions are used in arithmetic.
        if (current && colon != std::string::npos && bar != std::string::npos && colon > bar + 1 &&
            line.find_first_not_of(' ', bar + 1) < colon &&
            line.find_first_not_of("0123456789abcdef", line.find_first_not_of(' ', bar + 1)) == colon) {
            // Bytes are two digits and a space, so the step is 3. With "6a 70 [jp]" behind the
            // colon it takes 6a and 70 and stops at the bracket, since that is no digit.
            for (std::size_t p = colon + 2; p + 1 < line.size() && std::isxdigit(uint8_t(line[p])) &&
                                            std::isxdigit(uint8_t(line[p + 1]));
                 p += 3)
                current->bytes.push_back(static_cast<char>(std::stoi(line.substr(p, 2), nullptr, 16)));
            continue;
        }
        current = nullptr;
    }
    return boxes;
}

std::vector<std::string> JpFiles()
{
    return {"file1", "file2", "file3", "file4", "file5", "file6", "file7", "file8", "file9",
            "subsampling_1", "subsampling_2", "zoo2"};
}

// Runs over whatever codestreams and JP2 files the directory holds and compares the handle's
// properties with a second decoder's reading of the same headers.
TEST(ConformanceFiles, PropertiesMatchOpjDump)
{
    SKIP_WITHOUT_FILES();
    if (!vorlex_test::HaveTool("opj_dump"))
        GTEST_SKIP() << "opj_dump (libopenjp2-tools) is not installed";
    for (auto const& e : std::filesystem::directory_iterator(ConformanceDir())) {
        std::string const ext = e.path().extension().string();
        if (ext != ".j2k" && ext != ".j2c" && ext != ".jp2")
            continue;
        std::string const name = e.path().stem().string();
        SCOPED_TRACE(name);
        OpjDump const o =
            ParseOpjDump(vorlex_test::RunCommand("opj_dump -i " + vorlex_test::ShellQuote(e.path().string()) + " 2>&1"));
        Handle t(vorlex_test::ReadFile(e.path().string()));
        ASSERT_EQ(t.start, 0) << JP2_Error_Name(t.start);
        // 0 stands for a bare codestream, 1 for JP2 and 2 for JPX. The two files named here have
        // the .jp2 extension but are expected to be JPX.
        EXPECT_EQ(t.Prop(JP2_Prop_File_Format), ext == ".jp2" ? (name == "file5" || name == "file7" ? 2u : 1u) : 0u);
        ASSERT_EQ(int64_t(t.Prop(JP2_Prop_Number_Of_Components)), o.numcomps);
        EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Image_Offset_X)), o.x0);
        EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Image_Offset_Y)), o.y0);
        // The grid size is the right and lower edge of the image on the reference grid, not its
        // width and height; the offset is not taken off.
        EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Grid_Width)), o.x1);
        EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Grid_Height)), o.y1);
        EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Tile_Offset_X)), o.tx0);
        EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Tile_Offset_Y)), o.ty0);
        EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Tile_Width)), o.tdx);
        EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Tile_Height)), o.tdy);
        EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Number_Of_Tiles)), o.tw * o.th);
        EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Progression_Order)), o.prg);
        EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Quality_Layers)), o.numlayers);
        // Bit 0 of the style byte concerns precincts and is shifted out. The two bits that remain
        // are those for SOP and EPH markers, so a style of 6 gives 3 and a style of 2 gives 1.
        EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Packet_Markers)), (o.tile_csty >> 1) & 3);
        std::vector<uint64_t> const order = t.Order();
        for (int16_t c = 0; c < int16_t(o.numcomps); ++c) {
            // The properties below are asked for by output position, while opj_dump lists
            // components as the codestream has them. Without this step, files whose channel
            // definitions reorder the colours would be compared with the wrong component.
            OpjComponent const& oc = o.components[order[c]];
            EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Bits_Per_Sample, c)), oc.prec) << c;
            EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Signed_Samples, c)), oc.sgnd) << c;
            // Both edges are divided rounding up, and the size is their difference. Edges 5 and 17
            // with a step of 2 give 3 and 9, so 6 samples.
            uint64_t const x0 = (o.x0 + oc.dx - 1) / oc.dx, y0 = (o.y0 + oc.dy - 1) / oc.dy;
            EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Component_Width, c)), (o.x1 + oc.dx - 1) / oc.dx - int64_t(x0)) << c;
            EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Component_Height, c)), (o.y1 + oc.dy - 1) / oc.dy - int64_t(y0)) << c;
            EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Guard_Bits, c)), oc.numgbits) << c;
            EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Reversible, c)), oc.qmfbid) << c;
            // The lowest resolution needs no decomposition, so there is one resolution more than
            // there are levels.
            EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Decomposition_Levels, c)), oc.numresolutions - 1) << c;
            // opj_dump gives the exponent and the property gives the size: 6 against 64.
            EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Code_Block_Width, c)), int64_t(1) << oc.cblkw) << c;
            EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Code_Block_Height, c)), int64_t(1) << oc.cblkh) << c;
            EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Code_Block_Style, c)), oc.cblksty) << c;
            EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Quantisation_Style, c)), oc.qntsty) << c;
        }
        // Precinct sizes address codestream components directly.
        for (int16_t c = 0; c < int16_t(o.numcomps); ++c)
            for (uint64_t r = 0; r < o.components[c].precincts.size(); ++r) {
                uint64_t ppx = 0, ppy = 0;
                ASSERT_EQ(JP2_Decompress_GetPrecinct(t.h, &ppx, &ppy, 0, c, r), 0);
                // Here both sides are exponents, so they are compared as they are.
                EXPECT_EQ(int64_t(ppx), o.components[c].precincts[r].first);
                EXPECT_EQ(int64_t(ppy), o.components[c].precincts[r].second);
            }
    }
}

// The colour code of a colr box as the decoder names it.
std::vector<int64_t> ExpectedSpec(std::string const& colr, bool palette)
{
    int const method = uint8_t(colr[0]);
    // Precedence is a signed byte and approximation an unsigned one: 0xFF would be -1 in the first
    // and 255 in the second.
    int64_t precedence = int8_t(colr[1]);
    int64_t approximation = uint8_t(colr[2]);
    // The code for greyscale doubles as the code for whatever is not recognised, be it a method
    // other than 1 to 3 or an unknown enumerated space.
    int64_t code = 10;
    if (method == 1) {
        uint64_t const e = uint64_t(uint8_t(colr[3])) << 24 | uint64_t(uint8_t(colr[4])) << 16 |
                           uint64_t(uint8_t(colr[5])) << 8 | uint8_t(colr[6]);
        switch (e) {
        case 12: code = 50; break;
        case 14: code = 60; break;
        case 16: code = 20; break;
        case 17: code = 10; break;
        case 18: code = 30; break;
        // An unknown space gets the lowest value a signed byte can hold, so any box with a higher
        // precedence is chosen over it, and an approximation of 4 in place of the one in the file.
        default: precedence = -128; approximation = 4; break;
        }
    } else if (method == 2 || method == 3) {
        code = 40;
    }
    // A palette adds one to the code: sRGB is 20 without a palette and 21 with one.
    return {code + (palette ? 1 : 0), precedence, approximation};
}

// Takes exiftool's list of raw boxes as the reference and works out from their bytes what the
// getters must answer. The checks follow the box types one after another, and a file without a
// given box passes over that part.
TEST(ConformanceFiles, BoxesMatchExiftool)
{
    SKIP_WITHOUT_FILES();
    if (!vorlex_test::HaveTool("exiftool"))
        GTEST_SKIP() << "exiftool (libimage-exiftool-perl) is not installed";
    for (std::string const& name : JpFiles()) {
        SCOPED_TRACE(name);
        std::string const path = ConformanceDir() + "/" + name + ".jp2";
        std::vector<ExifBox> const boxes = ExifBoxes(path);
        ASSERT_FALSE(boxes.empty());
        Handle t(vorlex_test::ReadFile(path));
        ASSERT_EQ(t.start, 0) << JP2_Error_Name(t.start);
        bool const palette = std::any_of(boxes.begin(), boxes.end(), [](ExifBox const& b) { return b.type == "pclr"; });
        // Colour boxes in box order, the first highest precedence chosen.
        std::vector<int64_t> expected;
        // The start value lies below -128, so a lone box with an unknown space is still chosen.
        // The strict comparison keeps the first of several boxes with equal precedence.
        int64_t chosen = -1, best = -1000;
        std::string profile;
        for (ExifBox const& b : boxes)
            if (b.type == "colr") {
                std::vector<int64_t> const spec = ExpectedSpec(b.bytes, palette);
                if (spec[1] > best) {
                    best = spec[1];
                    chosen = spec[0];
                    // The profile starts behind the method, precedence and approximation bytes.
                    // The palette's extra one is taken off before comparing with 40, so a profile
                    // beside a palette is found as well.
                    profile = spec[0] - (palette ? 1 : 0) == 40 ? b.bytes.substr(3) : "";
                }
                expected.insert(expected.end(), spec.begin(), spec.end());
            }
        EXPECT_EQ(t.ColourSpecs(), expected);
        EXPECT_EQ(int64_t(t.Prop(JP2_Prop_Colour_Space)), chosen);
        unsigned char* icc = nullptr;
        uint64_t icc_length = 0;
        int64_t const icc_result = JP2_Decompress_GetICC(t.h, &icc, &icc_length);
        if (profile.empty()) {
            // Asking for a profile when the chosen colour box has none is an error, not an empty
            // answer.
            EXPECT_EQ(icc_result, JP2_Error_Invalid_Colorspace);
        } else {
            ASSERT_EQ(icc_result, 0);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(icc), icc_length), profile);
            // The caller's copy may be changed without touching the stored profile.
            icc[0] ^= 0xFF;
            JP2_Decompress_GetICC(t.h, &icc, &icc_length);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(icc), icc_length), profile);
        }
        // The palette: NE, NPC, depths and the values as stored.
        JP2_Palette* pal = nullptr;
        ASSERT_EQ(JP2_Decompress_GetPalette(t.h, &pal), 0);
        // The getter succeeds without a palette too; the null pointer is what says that there is
        // none.
        EXPECT_EQ(pal != nullptr, palette);
        for (ExifBox const& b : boxes)
            if (b.type == "pclr" && pal) {
                uint64_t const ne = uint64_t(uint8_t(b.bytes[0])) << 8 | uint8_t(b.bytes[1]);
                uint64_t const npc = uint8_t(b.bytes[2]);
                ASSERT_EQ(pal->entries, ne);
                ASSERT_EQ(pal->columns, npc);
                // The values start behind the two bytes of NE, the one of NPC and a depth byte for
                // each column: at 6 for three columns.
                uint64_t p = 3 + npc;
                for (uint64_t e = 0; e < ne; ++e)
                    for (uint64_t c = 0; c < npc; ++c) {
                        // The low seven bits hold the depth less one and the top bit the sign:
                        // 0x07 and 0x87 both give 8.
                        ASSERT_EQ(pal->depth[c], (uint8_t(b.bytes[3 + c]) & 0x7F) + 1);
                        // The file stores the values entry by entry and the handle column by
                        // column, hence the swapped indices. One byte is read for each value,
                        // which fits columns of up to 8 bits.
                        ASSERT_EQ(pal->values[c][e], uint8_t(b.bytes[p++])) << e << " " << c;
                    }
            }
        // Channel definitions: each colour at the output position of its channel.
        for (ExifBox const& b : boxes)
            if (b.type == "cdef") {
                uint64_t const n = uint64_t(uint8_t(b.bytes[0])) << 8 | uint8_t(b.bytes[1]);
                std::vector<uint64_t> const order = t.Order();
                auto const channels = t.Channels();
                for (uint64_t i = 0; i < n; ++i) {
                    // A record is three 16-bit fields: channel, type and association. Behind the
                    // two bytes of the count, field 2 of record 1 is at 2 + 6 + 4 = 12.
                    auto field = [&](uint64_t k) { return uint64_t(uint8_t(b.bytes[2 + 6 * i + 2 * k])) << 8 | uint8_t(b.bytes[3 + 6 * i + 2 * k]); };
                    // A channel that is not in the order gives the order's size as position, and
                    // the assertion after it stops the test before the list is read beyond its
                    // end.
                    uint64_t const pos = std::find(order.begin(), order.end(), field(0)) - order.begin();
                    ASSERT_LT(pos, channels.size());
                    EXPECT_EQ(channels[pos].first, field(1));
                    EXPECT_EQ(channels[pos].second, field(2));
                }
            }
        // XML boxes (file8 has one behind the codestream) and UUID boxes.
        std::vector<std::string> xml, uuids;
        for (ExifBox const& b : boxes) {
            if (b.depth == 0 && b.type == "xml ")
                xml.push_back(b.bytes);
            if (b.depth == 0 && b.type == "uuid")
                uuids.push_back(b.bytes);
        }
        uint64_t n = 0;
        ASSERT_EQ(JP2_Decompress_GetXML_Num(t.h, &n), 0);
        ASSERT_EQ(n, xml.size());
        for (uint64_t i = 0; i < n; ++i) {
            unsigned char const* data = nullptr;
            uint64_t length = 0;
            EXPECT_EQ(JP2_Decompress_GetXML_Data(t.h, i, &data, &length), 0);
            EXPECT_EQ(std::string(reinterpret_cast<char const*>(data), length), xml[i]) << i;
        }
        ASSERT_EQ(JP2_Decompress_GetUUID_Num(t.h, &n), 0);
        ASSERT_EQ(n, uuids.size());
        for (uint64_t i = 0; i < n; ++i) {
            unsigned char id[16];
            ASSERT_EQ(JP2_Decompress_GetUUID_Id(t.h, i, id), 0);
            // The first 16 bytes of the content are the identifier and the rest is the data, so
            // the two getters together account for the whole box.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(id), 16), uuids[i].substr(0, 16));
            unsigned char const* data = nullptr;
            uint64_t length = 0;
            EXPECT_EQ(JP2_Decompress_GetUUID_Data(t.h, i, &data, &length), 0);
            EXPECT_EQ(std::string(reinterpret_cast<char const*>(data), length), uuids[i].substr(16));
        }
        // Reader requirements: every listed feature whose mask meets FUAM or DCM.
        for (ExifBox const& b : boxes)
            if (b.type == "rreq") {
                // ML is the length in bytes of each mask. Both masks come first, then the number
                // of features; with ML 1 that number is at offset 3.
                uint64_t const ml = uint8_t(b.bytes[0]);
                std::string const fuam = b.bytes.substr(1, ml), dcm = b.bytes.substr(1 + ml, ml);
                uint64_t p = 1 + 2 * ml;
                uint64_t const nsf = uint64_t(uint8_t(b.bytes[p])) << 8 | uint8_t(b.bytes[p + 1]);
                p += 2;
                // Each feature takes two bytes for its number and ML for its mask, which is why
                // the position moves by 2 + ML.
                for (uint64_t i = 0; i < nsf; ++i, p += 2 + ml) {
                    uint16_t const sf = uint16_t(uint8_t(b.bytes[p]) << 8 | uint8_t(b.bytes[p + 1]));
                    bool shared = false;
                    for (uint64_t k = 0; k < ml; ++k)
                        shared = shared || (uint8_t(b.bytes[p + 2 + k]) & (uint8_t(fuam[k]) | uint8_t(dcm[k])));
                    // 9 is neither of the two possible answers, so a call that returns 0 without
                    // writing one would be noticed.
                    uint64_t answer = 9;
                    ASSERT_EQ(JP2_Decompress_ContainsFeature(t.h, sf, &answer), 0);
                    EXPECT_EQ(answer, shared ? 1u : 0u) << "feature " << sf;
                }
                uint64_t answer = 9;
                JP2_Decompress_ContainsFeature(t.h, 999, &answer);
                EXPECT_EQ(answer, 0u);
            }
        // No resolution box: both values 0, the record at its defaults.
        uint64_t v = 1, hres = 1;
        JP2_Resolution_Info r{};
        // The record is zeroed before the call, so the denominators of 1 must have been written by
        // it.
        EXPECT_EQ(JP2_Decompress_GetResolution(t.h, &v, &hres, &r, 2, 0), 0);
        EXPECT_EQ(v + hres, 0u);
        EXPECT_EQ(r.VR_D, 1);
        EXPECT_EQ(r.HR_D, 1);
    }
}

// A null pointer becomes an empty string, so getters that find nothing can be compared like the
// others.
std::string Bytes(unsigned char const* data, uint64_t length)
{
    return data ? std::string(reinterpret_cast<char const*>(data), length) : std::string();
}

// Goes from the choice among several colour boxes to the Lab parameters, and ends with codestreams
// that have no boxes at all.
TEST(Colour, PrecedenceUnknownSpacesAndLab)
{
    SKIP_WITHOUT_FILES();
    std::string const cs = Stream("p0_14");  // three 8-bit components
    // Equal precedences: the first wins; an unknown EnumCS ranks below every real one.
    {
        Handle t(Jp2(cs, Colour(1, 0, 0, 21) + Colour(1, 0, 1, 16) + Colour(1, 0, 2, 18)));
        ASSERT_EQ(t.start, 0);
        EXPECT_EQ(t.ColourSpecs(), (std::vector<int64_t>{10, -128, 4, 20, 0, 1, 30, 0, 2}));
        EXPECT_EQ(t.Prop(JP2_Prop_Colour_Space), 20u);
        // Choosing another colour box does not rebuild the channels.
        EXPECT_EQ(JP2_Decompress_SetColorSpec(t.h, 2), 0);
        // The value follows the index: record 2 is the colour box with space 18, whose code is 30.
        // Index 3 is one past the last record.
        EXPECT_EQ(t.Prop(JP2_Prop_Colour_Space), 30u);
        EXPECT_EQ(JP2_Decompress_SetColorSpec(t.h, 3), JP2_Error_Invalid_Color_Spec_Index);
        // Property 20 only checks.
        EXPECT_EQ(JP2_Decompress_SetProp(t.h, JP2_Prop_Colour_Space, 21), JP2_Error_Invalid_Property_Value);
        // 30 is the space chosen just before, so it is accepted. 10 is a known code but not the
        // chosen one, which gives another error than 21 does.
        EXPECT_EQ(JP2_Decompress_SetProp(t.h, JP2_Prop_Colour_Space, 30), 0);
        EXPECT_EQ(JP2_Decompress_SetProp(t.h, JP2_Prop_Colour_Space, 10), JP2_Error_Invalid_Colorspace);
        JP2_Lab_Parameters lab{};
        // The parameters can be had only while the chosen space is CIELab; here it is another one.
        EXPECT_EQ(JP2_Decompress_GetLAB(t.h, &lab), JP2_Error_Invalid_Colorspace);
    }
    // CIELab without parameters: the defaults, with offsets from the depths.
    {
        Handle t(Jp2(cs, Colour(1, 0, 0, 14)));
        ASSERT_EQ(t.start, 0);
        JP2_Lab_Parameters lab{};
        ASSERT_EQ(JP2_Decompress_GetLAB(t.h, &lab), 0);
        EXPECT_EQ(lab.range_L, 100u);
        EXPECT_EQ(lab.offset_L, 0u);
        EXPECT_EQ(lab.range_a, 170u);
        EXPECT_EQ(lab.offset_a, 128u);
        EXPECT_EQ(lab.range_b, 200u);
        EXPECT_EQ(lab.offset_b, 128u);
        EXPECT_EQ(lab.illuminant, 0x00443530u);
        EXPECT_EQ(JP2_Decompress_GetLAB(t.h, nullptr), JP2_Error_Invalid_Pointer);
    }
    {
        std::string params;
        for (uint64_t v : {1u, 2u, 3u, 4u, 5u, 6u, 7u})
            params += Be(v, 4);
        Handle t(Jp2(cs, Box("colr", std::string("\x01\x00\x00", 3) + Be(14, 4) + params)));
        JP2_Lab_Parameters lab{};
        ASSERT_EQ(JP2_Decompress_GetLAB(t.h, &lab), 0);
        // The seven numbers are 1 to 7 in the order of the box. The six ranges and offsets add up
        // to 21, and the last is the illuminant.
        EXPECT_EQ(lab.range_L + lab.offset_L + lab.range_a + lab.offset_a + lab.range_b + lab.offset_b, 21u);
        EXPECT_EQ(lab.illuminant, 7u);
    }
    // A bare codestream is sRGB under the colour transform, else greyscale.
    {
        Handle rgb(cs);
        EXPECT_EQ(rgb.Prop(JP2_Prop_Colour_Space), 20u);
        Handle grey(Stream("p0_12"));
        EXPECT_EQ(grey.Prop(JP2_Prop_Colour_Space), 10u);
        EXPECT_EQ(grey.Prop(JP2_Prop_File_Format), 0u);
    }
}

// What the header box declares, for the rules a file must follow: the colour box that
// counts (the only one, else the first with APPROX 1) and the depths of the image header
// or of the bits per component box it defers to.
TEST(Colour, HeaderFacts)
{
    SKIP_WITHOUT_FILES();
    std::string const cs = Stream("p0_14"); // three 8-bit components
    auto withBpc = [](std::string file, char bpc) {
        // The depth byte comes behind the four letters of the type and 10 bytes of content: height
        // 4, width 4 and component count 2.
        file[file.find("ihdr") + 4 + 10] = bpc;
        return file;
    };
    // The handle ends when the lambda returns, so the tests below look at the record after its
    // handle is gone. The same record is used again and again, and each result is asserted before
    // its fields are read.
    auto facts = [](std::string const& file, JP2_Header_Facts* pFacts) {
        Handle t(file);
        EXPECT_EQ(t.start, 0);
        return JP2_Decompress_GetHeaderFacts(t.h, pFacts);
    };
    JP2_Header_Facts f{};
    ASSERT_EQ(facts(Jp2(cs, Colour(1, 0, 0, 16)), &f), 0);
    EXPECT_EQ(f.colour_boxes, 1u);
    EXPECT_EQ(f.method, 1);
    EXPECT_EQ(f.enumerated, 16);
    EXPECT_EQ(f.depth_low, 8u);
    EXPECT_EQ(f.depth_high, 8u);
    // Two boxes: the one with APPROX 1 counts, wherever it stands.
    ASSERT_EQ(facts(Jp2(cs, Colour(4, 0, 0, 0) + Colour(1, 0, 1, 19)), &f), 0);
    EXPECT_EQ(f.colour_boxes, 2u);
    // The box with approximation 1 is second in the file and is still the one described. Space 19
    // is reported as the number in the box, not as one of the decoder's colour codes.
    EXPECT_EQ(f.method, 1);
    EXPECT_EQ(f.enumerated, 19);
    // None with APPROX 1: the first.
    ASSERT_EQ(facts(Jp2(cs, Colour(4, 0, 0, 0) + Colour(1, 0, 0, 16)), &f), 0);
    EXPECT_EQ(f.method, 4);
    // The box does carry four bytes where the enumerated space would be, but they mean that only
    // for method 1; for others the answer is -1.
    EXPECT_EQ(f.enumerated, -1);
    // No colour box at all.
    ASSERT_EQ(facts(Jp2(cs, ""), &f), 0);
    EXPECT_EQ(f.colour_boxes, 0u);
    // -1 tells the missing box apart from any real method, as the count of 0 does.
    EXPECT_EQ(f.method, -1);
    // The depth byte: bits less one, the sign in the top bit.
    ASSERT_EQ(facts(withBpc(Jp2(cs, Colour(1, 0, 0, 16)), char(40)), &f), 0);
    // 40 is read as 40 + 1 = 41 bits. In the next case 0x87 loses its sign bit and gives 7 + 1 =
    // 8.
    EXPECT_EQ(f.depth_low, 41u);
    ASSERT_EQ(facts(withBpc(Jp2(cs, Colour(1, 0, 0, 16)), char(0x87)), &f), 0);
    EXPECT_EQ(f.depth_high, 8u);
    // 255 defers to the bits per component box, one byte per component.
    ASSERT_EQ(facts(withBpc(Jp2(cs, Box("bpcc", std::string("\x07\x0B\x07", 3)) + Colour(1, 0, 0, 16)), char(255)),
                    &f),
              0);
    EXPECT_EQ(f.depth_low, 8u);
    // The three bytes 7, 11 and 7 stand for 8, 12 and 8 bits, so low and high differ here.
    EXPECT_EQ(f.depth_high, 12u);
    ASSERT_EQ(facts(withBpc(Jp2(cs, Colour(1, 0, 0, 16)), char(255)), &f), 0);
    // With 255 in the header and no second box to go to, the depths are unknown and reported as 0.
    EXPECT_EQ(f.depth_low, 0u);
    EXPECT_EQ(f.depth_high, 0u);
    // A box too short for the components declares no depths either.
    ASSERT_EQ(facts(withBpc(Jp2(cs, Box("bpcc", std::string("\x07", 1))), char(255)), &f), 0);
    EXPECT_EQ(f.depth_low, 0u);
    // A bare codestream has no header box; the facts must be given.
    EXPECT_EQ(facts(cs, &f), JP2_Error_Fatal);
    EXPECT_EQ(facts(Jp2(cs, ""), nullptr), JP2_Error_Invalid_Pointer);
}

TEST(Colour, ProfilesAreBoundedByTheirBoxes)
{
    SKIP_WITHOUT_FILES();
    std::string const cs = Stream("p0_12");
    // A profile box claiming 4 GiB: refused before anything is allocated for it.
    std::string const huge = Be(0xFFFFFFF0u, 4) + "colr" + std::string("\x02\x00\x00", 3) + std::string(200, 'x');
    Handle t(kSignature + FileType("jp2 ", "jp2 ") + Box("jp2h", ImageHeader(cs) + huge) +
             Box("jp2c", cs));
    // The length claims nearly 4 GiB while 200 bytes of profile follow, so the box cannot be
    // filled from the data, and no handle is given out.
    EXPECT_EQ(t.start, JP2_Error_More_Bytes_Required);
    EXPECT_EQ(t.h, nullptr);
    // Shorter than its method, precedence and approximation bytes.
    Handle short_box(Jp2(cs, Box("colr", std::string("\x02\x00", 2))));
    // Two bytes of content where three are needed. Which error it is does not matter to this test,
    // just that the file is refused.
    EXPECT_NE(short_box.start, 0);
    // A chosen profile the header check refuses: the image decodes by its number of
    // components (one: grey), the profile's refusal stays to be asked for.
    Handle bad(Jp2(cs, Box("colr", std::string("\x02\x00\x00", 3) + std::string(128, '\0'))));
    ASSERT_EQ(bad.start, 0);
    EXPECT_EQ(bad.Prop(JP2_Prop_Colour_Space), uint64_t(JP2_Colorspace_Gray));
    EXPECT_EQ(JP2_Decompress_GetRefusedICC(bad.h), JP2_Error_Invalid_ICC_Profile);
    unsigned char* profile = nullptr;
    uint64_t length = 0;
    // The refused profile cannot be had through the normal getter, since the chosen space is now
    // grey.
    EXPECT_EQ(JP2_Decompress_GetICC(bad.h, &profile, &length), JP2_Error_Invalid_Colorspace);
    // With an enumerated colour box beside it, that box gives the colours.
    Handle beside(Jp2(cs, Box("colr", std::string("\x02\x02\x00", 3) + std::string(128, '\0')) + Colour(1, 0, 0, 16)));
    // The profile has precedence 2 against 0 for the enumerated box. By precedence alone it would
    // win, so the result shows that a refused profile is left out of the choice.
    ASSERT_EQ(beside.start, 0);
    EXPECT_EQ(beside.Prop(JP2_Prop_Colour_Space), uint64_t(JP2_Colorspace_sRGB));
    EXPECT_EQ(JP2_Decompress_GetRefusedICC(beside.h), JP2_Error_Invalid_ICC_Profile);
    // A good profile is no refusal.
    Handle good(Jp2(cs, Colour(1, 0, 0, 17)));
    EXPECT_EQ(JP2_Decompress_GetRefusedICC(good.h), 0);
}

TEST(Resolution, CaptureAndDisplay)
{
    SKIP_WITHOUT_FILES();
    std::string const cs = Stream("p0_12");
    // The arguments are grouped by direction, vertical first. The box stores both fractions before
    // the two exponents, so the order changes when it is written.
    auto res = [](std::string const& type, uint64_t vn, uint64_t vd, int ve, uint64_t hn, uint64_t hd, int he) {
        return Box(type, Be(vn, 2) + Be(vd, 2) + Be(hn, 2) + Be(hd, 2) + char(ve) + char(he));
    };
    // The two sub-boxes differ in all their values, so a mix-up of capture and display would show
    // in the results below.
    Handle t(Jp2(cs, Box("res ", res("resc", 11811, 1, 0, 5906, 2, 0) + res("resd", 72, 1, 2, 3, 10, -1))));
    ASSERT_EQ(t.start, 0);
    uint64_t v = 0, h = 0;
    JP2_Resolution_Info r{};
    ASSERT_EQ(JP2_Decompress_GetResolution(t.h, &v, &h, &r, 0, 0), 0);
    // The file counts per metre and unit 0 per inch: 11811 x 0.0254 is 299.9994, rounded to 300.
    // For the other direction 2953 x 0.0254 is 75.006, so 75.
    EXPECT_EQ(v, 300u);
    EXPECT_EQ(h, 75u);  // 5906 / 2 per metre
    // The record holds the numbers as they are in the file, before any conversion.
    EXPECT_EQ(r.VR_N, 11811);
    EXPECT_EQ(r.HR_D, 2);
    ASSERT_EQ(JP2_Decompress_GetResolution(t.h, &v, &h, nullptr, 2, 1), 0);
    // The last argument 1 asks for the display box and unit 2 for values per metre: 72 with
    // exponent 2 is 7200.
    EXPECT_EQ(v, 7200u);
    EXPECT_EQ(h, 0u);  // 3 / 10 × 10^-1 per metre rounds to 0
    ASSERT_EQ(JP2_Decompress_GetResolution(t.h, &v, &h, nullptr, 1, 1), 0);
    // Unit 1 is per centimetre, so 7200 per metre becomes 72.
    EXPECT_EQ(v, 72u);
    // Types are 0 and 1 and units 0 to 2; the next value up is refused in each case, with an error
    // of its own.
    EXPECT_EQ(JP2_Decompress_GetResolution(t.h, &v, &h, nullptr, 0, 2), JP2_Error_Invalid_Resolution_Type);
    EXPECT_EQ(JP2_Decompress_GetResolution(t.h, &v, &h, nullptr, 3, 0), JP2_Error_Invalid_Resolution_Unit);
    EXPECT_EQ(JP2_Decompress_GetResolution(nullptr, &v, &h, nullptr, 0, 0), JP2_Error_Invalid_Handle);
    // A huge negative exponent does not divide by zero.
    Handle tiny(Jp2(cs, Box("res ", res("resc", 1, 1, -100, 1, 1, 100))));
    ASSERT_EQ(JP2_Decompress_GetResolution(tiny.h, &v, &h, nullptr, 2, 0), 0);
    EXPECT_EQ(v, 0u);
    // A sub-box of another type or length: -999.
    Handle bad(Jp2(cs, Box("res ", Box("resx", std::string(10, '\0')))));
    EXPECT_EQ(bad.start, JP2_Error_Invalid_Resolution_Box);
    Handle empty(Jp2(cs, Box("res ", "")));
    // Without any sub-box there is nothing to contradict, so the empty box is accepted.
    EXPECT_EQ(empty.start, 0);
}

std::string Label(std::string const& text)
{
    return Box("lbl ", text);
}

// Builds one file with metadata before and behind the codestream and asks each getter for it. The
// boxes behind it are found even though the image data stands in between.
TEST(Metadata, ListsAssociationsAndBoxesBehindTheCodestream)
{
    SKIP_WITHOUT_FILES();
    std::string const cs = Stream("p0_12");
    // This identifier marks a uuid box as IPTC data. Its length is given in full so that a zero
    // byte could not cut it short.
    std::string const iptc_id("\x33\xC7\xA4\xD2\xB8\x1D\x47\x23\xA0\xBA\xF1\xA3\xE0\x97\xAD\x38", 16);
    std::string const other_id(16, '\x11');
    std::string const labelled = Box("asoc", Label("caption") + Box("xml ", "<a/>"));
    // The outer label belongs to two labelled associations and not to an XML box of its own, which
    // the search for "all" makes use of.
    std::string const collection =
        Box("asoc", Label("all") + Box("asoc", Label("one") + Box("xml ", "<one/>")) +
                        Box("asoc", Label("two") + Box("xml ", "<two/>")));
    // The list box is a 16-bit count followed by identifiers of 16 bytes. The location box has
    // four bytes in front of its text, and the text ends with a zero byte.
    std::string const uinf =
        Box("uinf", Box("ulst", Be(2, 2) + other_id + iptc_id) + Box("url ", std::string(4, '\0') + "abc" + '\0'));
    std::string const middle = Box("xml ", "<first/>") + labelled + Box("jp2i", "rights") + uinf +
                               Box("uuid", iptc_id + "iptc data") + Box("free", "ignored");
    // The last box has length 0, meaning that it runs to the end of the data; nothing could be put
    // behind it.
    std::string const trailing = Box("xml ", "<behind/>") + collection + Box("uuid", other_id + "other") +
                                 Be(0, 4) + "xml " + "<to the end/>";
    Handle t(Jp2(cs, Colour(1, 0, 0, 17), middle, trailing));
    ASSERT_EQ(t.start, 0) << JP2_Error_Name(t.start);
    unsigned char const* data = nullptr;
    uint64_t length = 0, n = 0;
    ASSERT_EQ(JP2_Decompress_GetXML_Num(t.h, &n), 0);
    // Two XML boxes stand before the codestream and four behind it. Those inside associations
    // count like the others and keep their place in file order.
    ASSERT_EQ(n, 6u);
    std::vector<std::string> xml;
    std::vector<int64_t> results;
    for (uint64_t i = 0; i < n; ++i) {
        // Results and contents are kept in two lists, so the comparison below shows which box gave
        // the short read while its text is still checked.
        results.push_back(JP2_Decompress_GetXML_Data(t.h, i, &data, &length));
        xml.push_back(Bytes(data, length));
    }
    EXPECT_EQ(xml, (std::vector<std::string>{"<first/>", "<a/>", "<behind/>", "<one/>", "<two/>", "<to the end/>"}));
    // The box that runs to the end of the data is probed: a short read, not an error.
    EXPECT_EQ(results, (std::vector<int64_t>{0, 0, 0, 0, 0, JP2_Result_Short_Read}));
    // Index 6 equals the number of boxes and is the first one refused.
    EXPECT_EQ(JP2_Decompress_GetXML_Data(t.h, 6, &data, &length), JP2_Error_Invalid_Meta_Data_Box_Index);
    // Labelled XML: trailing zeros of the label do not count; no match gives nothing.
    EXPECT_EQ(JP2_Decompress_GetLabeledXML_Data(t.h, reinterpret_cast<unsigned char const*>("caption\0\0"), 9, &data,
                                                &length),
              0);
    EXPECT_EQ(Bytes(data, length), "<a/>");
    EXPECT_EQ(JP2_Decompress_GetLabeledXML_Data(t.h, reinterpret_cast<unsigned char const*>("two"), 3, &data, &length), 0);
    EXPECT_EQ(Bytes(data, length), "<two/>");
    // The label exists, but what it belongs to are further associations. The call succeeds and
    // gives no data.
    EXPECT_EQ(JP2_Decompress_GetLabeledXML_Data(t.h, reinterpret_cast<unsigned char const*>("all"), 3, &data, &length), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(JP2_Decompress_GetLabeledXML_Data(t.h, reinterpret_cast<unsigned char const*>("none"), 4, &data, &length), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    // A label of nothing but zeros is empty once they are cut off, and an empty label is an error,
    // unlike one that is not found.
    EXPECT_EQ(JP2_Decompress_GetLabeledXML_Data(t.h, reinterpret_cast<unsigned char const*>("\0\0"), 2, &data, &length),
              JP2_Error_Invalid_Label);
    // Intellectual property, UUIDs, IPTC.
    ASSERT_EQ(JP2_Decompress_GetIP_Num(t.h, &n), 0);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(JP2_Decompress_GetIP_Data(t.h, 0, &data, &length), 0);
    EXPECT_EQ(Bytes(data, length), "rights");
    ASSERT_EQ(JP2_Decompress_GetUUID_Num(t.h, &n), 0);
    // The IPTC box is listed here too, as it is a uuid box like the other. That is why the other
    // one has index 1 below.
    EXPECT_EQ(n, 2u);
    ASSERT_EQ(JP2_Decompress_GetIPTC_Num(t.h, &n), 0);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(JP2_Decompress_GetIPTC_Data(t.h, 0, &data, &length), 0);
    EXPECT_EQ(Bytes(data, length), "iptc data");
    // There is one IPTC box, so index 1 is refused although a second uuid box exists; the two
    // lists are counted separately.
    EXPECT_EQ(JP2_Decompress_GetIPTC_Data(t.h, 1, &data, &length), JP2_Error_Invalid_Meta_Data_Box_Index);
    unsigned char id[16];
    ASSERT_EQ(JP2_Decompress_GetUUID_Id(t.h, 1, id), 0);
    EXPECT_EQ(Bytes(id, 16), other_id);
    EXPECT_EQ(JP2_Decompress_GetUUID_Data(t.h, 1, &data, &length), 0);
    EXPECT_EQ(Bytes(data, length), "other");
    // UUID lists: the identifiers 16-byte aligned, the location with its zero byte.
    ASSERT_EQ(JP2_Decompress_GetUUID_Info_Num(t.h, &n), 0);
    ASSERT_EQ(n, 1u);
    unsigned char const* ids = nullptr;
    unsigned char const* location = nullptr;
    uint16_t count = 0;
    ASSERT_EQ(JP2_Decompress_GetUUID_Info_Data(t.h, 0, &ids, &count, &location, &length), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ids) % 16, 0u);
    EXPECT_EQ(Bytes(ids, 32), other_id + iptc_id);
    // The four bytes in front of the text are not part of the answer, but the closing zero is, so
    // the length is 4.
    EXPECT_EQ(Bytes(location, length), std::string("abc\0", 4));
    // A second round of getters records nothing twice.
    ASSERT_EQ(JP2_Decompress_GetXML_Num(t.h, &n), 0);
    EXPECT_EQ(n, 6u);
}

TEST(Metadata, HostileBoxesAreBounded)
{
    SKIP_WITHOUT_FILES();
    std::string const cs = Stream("p0_12");
    // Associations nested far deeper than any file needs: the deep ones are skipped.
    std::string nested = Box("xml ", "<deep/>");
    // Each round wraps the result of the last one, so the XML box ends up 200 associations deep.
    for (int i = 0; i < 200; ++i)
        nested = Box("asoc", nested);
    std::string const shallow = Box("asoc", Box("asoc", Box("xml ", "<shallow/>")));
    Handle t(Jp2(cs, Colour(1, 0, 0, 17), nested + shallow));
    ASSERT_EQ(t.start, 0);
    uint64_t n = 0;
    ASSERT_EQ(JP2_Decompress_GetXML_Num(t.h, &n), 0);
    // Just the box two levels down is counted. The deep one neither fails the call nor keeps the
    // boxes behind it from being found.
    EXPECT_EQ(n, 1u);
    // A list box that claims more identifiers than it holds yields those it holds.
    std::string const uinf =
        Box("uinf", Box("ulst", Be(65535, 2) + std::string(16, '\x22')) + Box("url ", std::string(4, '\0') + "x"));
    Handle u(Jp2(cs, Colour(1, 0, 0, 17), uinf));
    unsigned char const* ids = nullptr;
    unsigned char const* location = nullptr;
    uint64_t length = 0;
    uint16_t count = 0;
    // The count claims 65535 identifiers and the box has bytes for one. The answer is cut to that
    // one, and the result says that less was read than declared.
    EXPECT_EQ(JP2_Decompress_GetUUID_Info_Data(u.h, 0, &ids, &count, &location, &length), JP2_Result_Short_Read);
    EXPECT_EQ(count, 1);
    // A box declaring far more than the data holds reads what is there.
    Handle big(Jp2(cs, Colour(1, 0, 0, 17), "", Be(0x7FFFFFFF, 4) + "xml " + "<short/>"));
    unsigned char const* data = nullptr;
    EXPECT_EQ(JP2_Decompress_GetXML_Data(big.h, 0, &data, &length), JP2_Result_Short_Read);
    EXPECT_EQ(Bytes(data, length), "<short/>");
    // A top-level box whose length does not advance.
    Handle stuck(kSignature + FileType("jp2 ", "jp2 ") + Be(0, 4) + "free" + Box("jp2c", cs));
    // Length 0 is accepted for the last box behind the codestream. Here the codestream box is
    // still to come, and a walk that adds 0 would stay at the same place.
    EXPECT_EQ(stuck.start, JP2_Error_Fatal);
    // Lengths beyond 32 bits.
    Handle wide(kSignature + FileType("jp2 ", "jp2 ") + Be(1, 4) + "free" + Be(1, 4) + Be(0, 4) + Box("jp2c", cs));
    // The extended length has a 1 in its high word, which makes the box at least 4 GiB long.
    EXPECT_EQ(wide.start, JP2_Error_Not_Yet_Supported);
}

TEST(FileForm, SignatureAndBrands)
{
    SKIP_WITHOUT_FILES();
    std::string const cs = Stream("p0_12");
    std::string const header = Box("jp2h", ImageHeader(cs) + Colour(1, 0, 0, 17));
    Handle jpx(kSignature + FileType("abcd", "xxxxjpx jp2 ") + header + Box("jp2c", cs));
    ASSERT_EQ(jpx.start, 0);
    // The brand itself is unknown, so the list of compatible ones decides. It has both kinds, and
    // JPX is the answer.
    EXPECT_EQ(jpx.Prop(JP2_Prop_File_Format), 2u);
    Handle jp2(kSignature + FileType("abcd", "jp2 ") + header + Box("jp2c", cs));
    EXPECT_EQ(jp2.Prop(JP2_Prop_File_Format), 1u);
    Handle none(kSignature + FileType("abcd", "xxxx") + header + Box("jp2c", cs));
    // Neither the brand nor the list names a known format.
    EXPECT_EQ(none.start, JP2_Error_Incompatible_Format);
    Handle no_signature(std::string(12, 'x') + FileType("jp2 ", "jp2 ") + header + Box("jp2c", cs));
    EXPECT_EQ(no_signature.start, JP2_Error_Invalid_Header);
    Handle short_ftyp(kSignature + Box("ftyp", "jp2 ") + header + Box("jp2c", cs));
    // The content ends after the brand, so the minor version that must follow is missing.
    EXPECT_EQ(short_ftyp.start, JP2_Error_Invalid_Header);
    // The data ends before a codestream box.
    Handle cut(kSignature + FileType("jp2 ", "jp2 ") + header);
    // Each box that is there is whole; the error is that the data ends while the codestream is
    // still being looked for.
    EXPECT_EQ(cut.start, JP2_Error_Failure_Read);
    // A reader requirements box replaces an earlier one; a damaged one is no error.
    std::string const rreq1 = Box("rreq", std::string("\x01\x80\x80", 3) + Be(1, 2) + Be(45, 2) + "\x80" + Be(0, 2));
    std::string const rreq2 = Box("rreq", std::string("\x01\x80\x80", 3) + Be(1, 2) + Be(18, 2) + "\x80" + Be(0, 2));
    // Both boxes have masks of one byte, all of them 0x80, so a listed feature counts as
    // contained. 45 is listed in the first box only, and its answer of 0 shows that the second box
    // replaced the first and was not merged with it.
    Handle req(kSignature + FileType("jpx ", "jpx ") + rreq1 + rreq2 + header + Box("jp2c", cs));
    ASSERT_EQ(req.start, 0);
    uint64_t answer = 0;
    JP2_Decompress_ContainsFeature(req.h, 18, &answer);
    EXPECT_EQ(answer, 1u);
    JP2_Decompress_ContainsFeature(req.h, 45, &answer);
    EXPECT_EQ(answer, 0u);
    Handle broken(kSignature + FileType("jpx ", "jpx ") + Box("rreq", "\x01") + header + Box("jp2c", cs));
    // The box has a mask length and no masks. The requirements are lost, but the image can still
    // be read.
    EXPECT_EQ(broken.start, 0);
}

// Builds a palette whose values can be worked out again: entry e is 7e, cut to the depth of the
// column. A column takes as many whole bytes for a value as its depth needs, two for 12 bits.
std::string Palette(uint64_t entries, std::vector<int> const& depths)
{
    std::string p = Be(entries, 2) + char(depths.size());
    for (int d : depths)
        p.push_back(char(d - 1));
    for (uint64_t e = 0; e < entries; ++e)
        for (int d : depths)
            p += Be(e * 7 % (uint64_t(1) << d), (d + 7) / 8);
    return Box("pclr", p);
}

// An entry is a component number of two bytes, a mapping type and a palette column. There is no
// count, so the decoder has to take it from the length of the box.
std::string Mapping(std::vector<std::array<int, 3>> const& entries)
{
    std::string m;
    for (auto const& e : entries)
        m += Be(e[0], 2) + char(e[1]) + char(e[2]);
    return Box("cmap", m);
}

// Unlike the mapping, this box starts with a count. An entry is channel, type and association, two
// bytes each.
std::string Definitions(std::vector<std::array<int, 3>> const& entries)
{
    std::string d = Be(entries.size(), 2);
    for (auto const& e : entries)
        d += Be(e[0], 2) + Be(e[1], 2) + Be(e[2], 2);
    return Box("cdef", d);
}

using Records = std::vector<std::pair<uint64_t, uint64_t>>;

// Each block builds one combination of palette, mapping and definitions and checks the channels
// that come out or the error that refuses it.
TEST(ComponentMap, PalettesMappingsAndDefinitions)
{
    SKIP_WITHOUT_FILES();
    std::string const one = Stream("p0_12");   // one component
    std::string const three = Stream("p0_14"); // three components
    std::string const srgb = Colour(1, 0, 0, 16);
    // A palette of three columns without a mapping: the default one.
    {
        Handle t(Jp2(one, srgb + Palette(4, {8, 8, 8})));
        ASSERT_EQ(t.start, 0);
        // Each of the three columns becomes a channel, in their own order. The order of components
        // has one entry all the same, because the codestream has one component that feeds them
        // all.
        EXPECT_EQ(t.Channels(), (Records{{0, 1}, {0, 2}, {0, 3}}));
        EXPECT_EQ(t.Order(), (std::vector<uint64_t>{0}));
        EXPECT_EQ(t.Prop(JP2_Prop_Colour_Space), 21u);
    }
    // Channel definitions reorder the colours.
    {
        Handle t(Jp2(three, srgb + Definitions({{2, 0, 1}, {1, 0, 2}, {0, 0, 3}})));
        ASSERT_EQ(t.start, 0);
        // Channel 2 is defined as the first colour, so it moves to the front. The associations
        // then read 1, 2, 3 again, as they follow the output order.
        EXPECT_EQ(t.Order(), (std::vector<uint64_t>{2, 1, 0}));
        EXPECT_EQ(t.Channels(), (Records{{0, 1}, {0, 2}, {0, 3}}));
    }
    // Grey plus opacity for the whole image, with a third channel left unspecified.
    {
        Handle t(Jp2(three, Colour(1, 0, 0, 17) + Definitions({{0, 0, 1}, {2, 1, 0}})));
        ASSERT_EQ(t.start, 0);
        // Channel 1 has no definition, so it goes behind the opacity channel that the box does
        // define.
        EXPECT_EQ(t.Order(), (std::vector<uint64_t>{0, 2, 1}));
        EXPECT_EQ(t.Channels(), (Records{{0, 1}, {1, 0}, {0xFFFF, 0}}));
    }
    // Without any of the boxes: the identity, an unspecified fourth channel stays so.
    {
        Handle t(Jp2(three, Colour(1, 0, 0, 17)));
        EXPECT_EQ(t.Channels(), (Records{{0, 1}, {0xFFFF, 0}, {0xFFFF, 0}}));
    }
    // A palette whose colour lacks a definition of type 0.
    {
        Handle t(Jp2(one, srgb + Palette(4, {8, 8, 8}) + Mapping({{0, 1, 0}, {0, 1, 1}, {0, 1, 2}}) +
                          Definitions({{0, 0, 1}, {1, 0, 2}})));
        // The mapping makes three channels and the definitions name two of them, so the third
        // colour of sRGB is missing.
        EXPECT_EQ(t.start, JP2_Error_Invalid_Channel_Definition);
    }
    // Mapping entries that all map directly.
    {
        Handle t(Jp2(one, srgb + Palette(4, {8, 8, 8}) + Mapping({{0, 0, 0}})));
        // Type 0 in the second field means direct use of the component, and with no other entry
        // the palette would not be used at all.
        EXPECT_EQ(t.start, JP2_Error_Invalid_Component_Mapping);
    }
    // A mapping without a palette.
    {
        Handle t(Jp2(three, srgb + Mapping({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}})));
        // The entries themselves would be a plain identity, but a mapping box asks for a palette
        // box beside it.
        EXPECT_EQ(t.start, JP2_Error_Missing_Palette);
    }
    // Palette columns reordered by the definitions, with depths and signedness.
    {
        Handle t(Jp2(one, srgb + Palette(5, {8, 12, 4}) + Mapping({{0, 1, 0}, {0, 1, 1}, {0, 1, 2}}) +
                          Definitions({{2, 0, 1}, {0, 0, 2}, {1, 0, 3}})));
        ASSERT_EQ(t.start, 0) << JP2_Error_Name(t.start);
        JP2_Palette* pal = nullptr;
        JP2_Decompress_GetPalette(t.h, &pal);
        ASSERT_NE(pal, nullptr);
        // Channel 2 is the first colour, so the third column of the file, with 4 bits, is now
        // column 0. The columns of 8 and 12 bits follow.
        EXPECT_EQ(pal->depth[0], 4);
        EXPECT_EQ(pal->depth[1], 8);
        EXPECT_EQ(pal->depth[2], 12);
        // Entry 3 is 3 x 7 = 21, which 4 bits cut to 5. Entry 4 of the 12-bit column is 28 and
        // fits.
        EXPECT_EQ(pal->values[0][3], 21 % 16);
        EXPECT_EQ(pal->values[2][4], 28);
    }
    // Duplicate opacity definitions of one channel merge into one for the whole image.
    {
        Handle t(Jp2(three, srgb + Definitions({{0, 0, 1}, {1, 0, 2}, {2, 1, 3}, {2, 2, 1}})));
        ASSERT_EQ(t.start, 0) << JP2_Error_Name(t.start);
        // Channel 2 is defined once as opacity of colour 3 and once with type 2 for colour 1. What
        // remains is one entry of type 1 with association 0, which stands for the whole image.
        EXPECT_EQ(t.Channels(), (Records{{0, 1}, {0, 2}, {1, 0}}));
    }
    // Out-of-range indices are refused: Cn beyond the components, CMP beyond the
    // codestream, PCOL beyond the palette.
    {
        Handle t(Jp2(three, srgb + Definitions({{7, 0, 1}, {1, 0, 2}, {2, 0, 3}})));
        EXPECT_EQ(t.start, JP2_Error_Invalid_Channel_Definition);
        Handle u(Jp2(one, srgb + Palette(4, {8, 8}) + Mapping({{0, 1, 0}, {0, 1, 9}})));
        EXPECT_EQ(u.start, JP2_Error_Invalid_Component_Mapping);
        Handle v(Jp2(one, srgb + Palette(4, {8, 8, 8}) + Mapping({{0, 1, 0}, {0, 1, 1}, {0, 1, 2}}) +
                          Definitions({{0, 0, 1}, {9, 0, 2}, {2, 0, 3}})));
        EXPECT_EQ(v.start, JP2_Error_Invalid_Channel_Definition);
        // Two colours on one column would lose the other column.
        Handle w(Jp2(one, srgb + Palette(4, {8, 8, 8}) + Mapping({{0, 1, 0}, {0, 1, 0}, {0, 1, 2}})));
        EXPECT_EQ(w.start, JP2_Error_Invalid_Component_Mapping);
    }
    // A mapping entry whose CMP is not below the entry count ends the box; a second
    // palette, mapping or definition box is ignored.
    {
        Handle t(Jp2(one, srgb + Palette(4, {8, 8, 8}) + Palette(2, {8}) +
                          Mapping({{0, 1, 0}, {0, 1, 1}, {0, 1, 2}, {5, 1, 0}}) + Mapping({{0, 0, 0}})));
        ASSERT_EQ(t.start, 0) << JP2_Error_Name(t.start);
        JP2_Palette* pal = nullptr;
        JP2_Decompress_GetPalette(t.h, &pal);
        EXPECT_EQ(pal->entries, 4u);
        // The first three entries are used and make the three channels. The fourth names component
        // 5, which is not below the 4 entries, and adds none.
        EXPECT_EQ(t.Channels().size(), 3u);
    }
    // Palettes deeper than 32 bits, and palettes that do not fit their box.
    {
        Handle t(Jp2(one, srgb + Box("pclr", Be(1, 2) + char(1) + char(40) + std::string(8, '\0'))));
        // The depth byte 40 means 41 bits.
        EXPECT_EQ(t.start, JP2_Error_Not_Yet_Supported);
        Handle u(Jp2(one, srgb + Box("pclr", Be(60000, 2) + char(3) + std::string("\x07\x07\x07", 3) + "abc")));
        // 60000 entries in three columns of one byte would need 180000 bytes, and the box has
        // three behind its depths.
        EXPECT_EQ(u.start, JP2_Error_More_Bytes_Required);
    }
}

TEST(Properties, KeysAndIndices)
{
    SKIP_WITHOUT_FILES();
    Handle t(Stream("b1_mono"));  // 303 wide from 3097
    ASSERT_EQ(t.start, 0);
    uint64_t v = 0;
    EXPECT_EQ(JP2_Decompress_GetProp(t.h, JP2_Prop_Bits_Per_Sample, &v, 0, -1), JP2_Error_Invalid_Component_Index);
    // A property of the whole image does not look at the channel, so -1 passes here and fails for
    // the bits per sample of a channel.
    EXPECT_EQ(JP2_Decompress_GetProp(t.h, JP2_Prop_Number_Of_Components, &v, 0, -1), 0);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(JP2_Decompress_GetProp(t.h, JP2_Prop_Bits_Per_Sample, &v, 0, 1), JP2_Error_Invalid_Component_Index);
    // The stream has 15 tiles, so 14 is the last index that is accepted.
    EXPECT_EQ(JP2_Decompress_GetProp(t.h, JP2_Prop_Progression_Order, &v, 15, 0), JP2_Error_Invalid_Tile_Index);
    EXPECT_EQ(JP2_Decompress_GetProp(t.h, JP2_Prop_Progression_Order, &v, 14, 0), 0);
    // A negative tile index is refused even for a property that belongs to no tile.
    EXPECT_EQ(JP2_Decompress_GetProp(t.h, JP2_Prop_Cancel_Callback, &v, -1, 0), JP2_Error_Invalid_Tile_Index);
    // Keys that exist only for compression have an error of their own, which tells them apart from
    // keys that do not exist, such as 77 and 22.
    EXPECT_EQ(JP2_Decompress_GetProp(t.h, 40, &v, 0, 0), JP2_Error_Compression_Only_Property);
    EXPECT_EQ(JP2_Decompress_GetProp(t.h, 63, &v, 0, 0), JP2_Error_Compression_Only_Property);
    EXPECT_EQ(JP2_Decompress_GetProp(t.h, 77, &v, 0, 0), JP2_Error_Invalid_Property_Key);
    EXPECT_EQ(JP2_Decompress_GetProp(t.h, 22, &v, 0, 0), JP2_Error_Invalid_Property_Key);
    EXPECT_EQ(JP2_Decompress_GetProp(t.h, JP2_Prop_Scale_Down, &v, 0, 0), JP2_Error_Set_Only_Property);
    EXPECT_EQ(JP2_Decompress_GetProp(t.h, 1, nullptr, 0, 0), JP2_Error_Invalid_Pointer);
    EXPECT_EQ(JP2_Decompress_SetProp(t.h, JP2_Prop_Component_Width, 1), JP2_Error_Read_Only_Property);
    EXPECT_EQ(JP2_Decompress_SetProp(t.h, JP2_Prop_Guard_Bits, 1), JP2_Error_Read_Only_Property);
    EXPECT_EQ(JP2_Decompress_SetProp(t.h, 67, 1), JP2_Error_Compression_Only_Property);
    EXPECT_EQ(JP2_Decompress_SetProp(t.h, 8, 1), JP2_Error_Invalid_Property_Key);
    EXPECT_EQ(JP2_Decompress_SetProp(t.h, 0, 1), JP2_Error_Invalid_Property_Key);
    // The output width follows the scaling at once: ⌈3400 / 4⌉ − ⌈3097 / 4⌉.
    ASSERT_EQ(JP2_Decompress_SetProp(t.h, JP2_Prop_Scale_Down, 4), 0);
    // 3400 is the right edge, 3097 + 303. Both edges are rounded up before the difference is
    // taken, which gives 75.
    EXPECT_EQ(t.Prop(JP2_Prop_Component_Width), 850u - 775u);
    ASSERT_EQ(JP2_Decompress_SetProp(t.h, JP2_Prop_High_Precision, 5), 0);
    // The property is a switch: any value other than 0 is kept as 1.
    EXPECT_EQ(t.Prop(JP2_Prop_High_Precision), 1u);
    // Tile-component regions relative to the component's origin, scaled.
    uint64_t r[4] = {};
    ASSERT_EQ(JP2_Decompress_GetTileComponentRegion(t.h, 1, r, 0), 0);
    EXPECT_EQ(r[0], 0u);                          // tile 1 starts at 3003 + 97 = 3100, ⌈3100 / 4⌉ = 775
    // The four numbers are left, right, top and bottom. The right edge is 800 - 775 = 25.
    EXPECT_EQ(r[1], (3197u + 3) / 4 - 775u);      // and ends at 3197
    EXPECT_EQ(r[2], 0u);
    // The image starts at row 41, so the first row of tiles is 31 - 11 = 20 rows high at this
    // scale.
    EXPECT_EQ(r[3], (124u + 3) / 4 - (41u + 3) / 4);  // the first tile row ends at 33 + 91
    ASSERT_EQ(JP2_Decompress_GetTileComponentRegion(t.h, 7, r, 0), 0);
    // There are five tiles in a row, so 7 is 5 + 2. It starts where tile 1 ends, at 3197, and its
    // top is the lower edge of the first row.
    EXPECT_EQ(r[0], (3197u + 3) / 4 - 775u);      // tile 7: second row, third column
    EXPECT_EQ(r[2], (124u + 3) / 4 - (41u + 3) / 4);
    EXPECT_EQ(JP2_Decompress_GetTileComponentRegion(t.h, 15, r, 0), JP2_Error_Invalid_Tile_Index);
    EXPECT_EQ(JP2_Decompress_GetComponentRegion(t.h, r, 1, 0, 1, 0, 1), JP2_Error_Invalid_Component_Index);
    EXPECT_EQ(JP2_Decompress_GetComponentRegion(t.h, nullptr, 0, 0, 1, 0, 1), JP2_Error_Invalid_Pointer);
    uint64_t ppx = 0, ppy = 0;
    EXPECT_EQ(JP2_Decompress_GetPrecinct(t.h, &ppx, &ppy, 0, 0, 6), JP2_Error_Invalid_Resolution_Level);
}

TEST(Handles, StartAndEnd)
{
    // A made-up address that is not null, so the check for null below proves that the call has
    // cleared it. It is not followed anywhere.
    JP2_Decompress_Handle h = reinterpret_cast<JP2_Decompress_Handle>(8);
    EXPECT_EQ(JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, nullptr, 0), JP2_Error_Read_Callback_Undefined);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(JP2_Decompress_Start(nullptr, nullptr, 0, nullptr, 0, ReadBytes, 0), JP2_Error_Invalid_Pointer);
    EXPECT_EQ(JP2_Decompress_End(nullptr), JP2_Error_Invalid_Handle);
    // As large as a real handle, so the magic can be read inside the block, and all zero, so it is
    // not the right one.
    std::string garbage(sizeof(JP2_Decomp_Handle), '\0');
    EXPECT_EQ(JP2_Decompress_End(reinterpret_cast<JP2_Decompress_Handle>(garbage.data())), JP2_Error_Invalid_Handle);
    std::string const empty;
    // An empty source has nothing to recognise a format by; the start fails and h is null again.
    EXPECT_NE(JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, ReadBytes, reinterpret_cast<uint64_t>(&empty)), 0);
    EXPECT_EQ(h, nullptr);
}

TEST(ErrorNames, EveryCodeHasItsName)
{
    EXPECT_STREQ(JP2_Error_Name(JP2_Error_Failure_Malloc), "Failure_Malloc");
    EXPECT_STREQ(JP2_Error_Name(JP2_Error_Max_Number_Of_ROIs_Reached), "Max_Number_Of_ROIs_Reached");
    EXPECT_STREQ(JP2_Error_Name(JP2_Error_More_Bytes_Required), "More_Bytes_Required");
    EXPECT_STREQ(JP2_Error_Name(JP2_Error_Invalid_Marker), "Invalid_Marker");
    EXPECT_STREQ(JP2_Error_Name(JP2_Error_Fatal), "Fatal");
    EXPECT_STREQ(JP2_Error_Name(JP2_Error_Invalid_Region), "Invalid_Region");
}

// A profile header of the size, device class, data and connection spaces, with tags.
std::string Profile(std::string const& device, std::string const& space, std::string const& pcs,
                    std::vector<std::string> const& tags)
{
    std::string p(128, '\0');
    std::string const table = Be(tags.size(), 4);
    // The header has 128 bytes, the tag count 4 and each tag 12. Six tags make 204, and the size
    // written into the profile matches the string.
    uint64_t const size = 128 + 4 + 12 * tags.size();
    p.replace(0, 4, Be(size, 4));
    p.replace(12, 4, device);
    p.replace(16, 4, space);
    p.replace(20, 4, pcs);
    p.replace(36, 4, "acsp");
    p += table;
    // The tags have their names but offset and length 0, as there is no tag data behind the table.
    for (std::string const& t : tags)
        p += t + Be(0, 4) + Be(0, 4);
    return p;
}

TEST(Icc, HeaderCheck)
{
    auto check = [](std::string const& p, uint64_t* restricted, uint64_t* channels) {
        JP2_ICC_Header h{};
        return JP2_ICC_Check(&h, reinterpret_cast<unsigned char const*>(p.data()), p.size(), restricted, channels);
    };
    uint64_t restricted = 9, channels = 9;
    EXPECT_EQ(check(Profile("scnr", "RGB ", "XYZ ", {"rTRC", "gTRC", "bTRC", "rXYZ", "gXYZ", "bXYZ"}), &restricted, &channels), 0);
    // The RGB profile has all six curve and colorant tags. The next one lacks the last of them and
    // is still accepted, but is no longer reported as restricted.
    EXPECT_EQ(restricted, 1u);
    EXPECT_EQ(channels, 3u);
    EXPECT_EQ(check(Profile("scnr", "RGB ", "XYZ ", {"rTRC", "gTRC", "bTRC", "rXYZ", "gXYZ"}), &restricted, &channels), 0);
    EXPECT_EQ(restricted, 0u);
    EXPECT_EQ(check(Profile("scnr", "GRAY", "XYZ ", {"kTRC"}), &restricted, &channels), 0);
    // For grey a single curve tag is enough.
    EXPECT_EQ(restricted, 1u);
    EXPECT_EQ(channels, 1u);
    EXPECT_EQ(check(Profile("prtr", "CMYK", "Lab ", {}), &restricted, &channels), 0);
    EXPECT_EQ(restricted, 0u);
    EXPECT_EQ(channels, 4u);
    EXPECT_EQ(check(Profile("mntr", "7CLR", "Lab ", {}), &restricted, &channels), 0);
    // The count comes from the digit in front of CLR.
    EXPECT_EQ(channels, 7u);
    EXPECT_EQ(check(Profile("mntr", "RGB ", "ABC ", {}), &restricted, &channels), JP2_Error_Invalid_ICC_Profile);
    EXPECT_EQ(check(Profile("mntr", "QQQQ", "XYZ ", {}), &restricted, &channels), JP2_Error_Invalid_ICC_Profile);
    // For an unknown colour space the channel count is set to 0 and does not keep the 7 of the
    // call before.
    EXPECT_EQ(channels, 0u);
    // 100 bytes are less than the header alone, so its fields cannot all be read.
    EXPECT_EQ(check(std::string(100, '\0'), &restricted, &channels), JP2_Error_Invalid_ICC_Profile);
    // A tag count beyond the profile.
    std::string p = Profile("scnr", "GRAY", "XYZ ", {"kTRC"});
    // The count stands right behind the header. 1000 tags would need 12000 bytes, and the profile
    // has room for one.
    p.replace(128, 4, Be(1000, 4));
    EXPECT_EQ(check(p, &restricted, &channels), JP2_Error_Invalid_ICC_Profile);
}

// The parameter is the address of a string that takes the output. It grows as needed, and a write
// at a lower offset replaces bytes already there, so the writer may go back to fill in a length.
int64_t WriteString(unsigned char const* bytes, uint64_t offset, uint64_t count, uint64_t parameter)
{
    auto* out = reinterpret_cast<std::string*>(parameter);
    if (out->size() < offset + count)
        out->resize(offset + count);
    std::memcpy(out->data() + offset, bytes, count);
    return 0;
}

TEST(ReaderRequirements, WrittenBoxesReadBack)
{
    JP2_Memory* memory = nullptr;
    ASSERT_EQ(JP2_Memory_New(&memory, JP2_Memory_Default_Malloc, 0, JP2_Memory_Default_Free, 0), 0);
    JP2_Reader_Req* req = nullptr;
    ASSERT_EQ(JP2_Reader_Req_New_Create(&req, memory), 0);
    // Set before any mask, because it says how many bytes the mask functions take from the arrays
    // they are given.
    ASSERT_EQ(JP2_Reader_Req_Set_ML(req, 2), 0);
    unsigned char const fuam[2] = {0xC0, 0x00}, dcm[2] = {0x80, 0x40};
    JP2_Reader_Req_Set_FUAM(req, fuam);
    JP2_Reader_Req_Set_DCM(req, dcm);
    // Makes room for three features, so it has to come before they are set one by one.
    ASSERT_EQ(JP2_Reader_Req_Set_NSF(req, memory, 3), 0);
    uint16_t const features[3] = {45, 18, 5};
    unsigned char const masks[3][2] = {{0x80, 0}, {0, 0x40}, {0x20, 0}};
    for (int i = 0; i < 3; ++i) {
        // Feature 45 has a bit in the first byte that both masks share. Feature 18 meets only the
        // second mask, in its second byte.
        JP2_Reader_Req_Set_SF(req, i, features[i]);
        JP2_Reader_Req_Set_SM(req, i, masks[i]);
    }
    ASSERT_EQ(JP2_Reader_Req_Set_NVF(req, memory, 1), 0);
    unsigned char const vendor[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    JP2_Reader_Req_Set_VF(req, 0, vendor);
    JP2_Reader_Req_Set_VM(req, 0, masks[0]);
    std::string out;
    JP2_Write_Data* writer = nullptr;
    ASSERT_EQ(JP2_Write_Data_New(&writer, memory, WriteString, reinterpret_cast<uint64_t>(&out)), 0);
    uint64_t written = 0;
    ASSERT_EQ(JP2_Reader_Req_Write_Box(req, 0, writer, &written), 0);
    EXPECT_EQ(written, out.size());
    // The reported length is that of the content, and the 8 bytes of length and type come on top.
    EXPECT_EQ(written, 8 + JP2_Reader_Req_Get_Contents_Length(req));
    EXPECT_EQ(out.substr(4, 4), "rreq");
    EXPECT_EQ(JP2_Reader_Req_Contains_Standard_Feature(req, 45), 1);
    EXPECT_EQ(JP2_Reader_Req_Contains_Standard_Feature(req, 18), 1);
    EXPECT_EQ(JP2_Reader_Req_Contains_Standard_Feature(req, 5), 0);  // its bit is in neither mask
    // Read back through a cache over the written bytes.
    JP2_Read_Data* read = nullptr;
    JP2_Cache* cache = nullptr;
    ASSERT_EQ(JP2_Read_Data_New(&read, memory, ReadBytes, reinterpret_cast<uint64_t>(&out)), 0);
    ASSERT_EQ(JP2_Cache_New(&cache, memory, read, JP2_Cache_Style_Memory, 10240, nullptr), 0);
    // A second, empty object, so that what is compared below can only come from the written bytes.
    JP2_Reader_Req* back = nullptr;
    ASSERT_EQ(JP2_Reader_Req_New_Create(&back, memory), 0);
    uint64_t got = 0;
    ASSERT_EQ(JP2_Reader_Req_Read_Box(back, memory, 0, cache, &got), 0);
    EXPECT_EQ(got, out.size());
    EXPECT_EQ(JP2_Reader_Req_Get_NSF(back), 3);
    EXPECT_EQ(JP2_Reader_Req_Get_NVF(back), 1);
    uint16_t sf = 0;
    JP2_Reader_Req_Get_SF(back, 1, &sf);
    // The features come back in the order in which they were set, not sorted by number.
    EXPECT_EQ(sf, 18);
    unsigned char vf[16] = {};
    JP2_Reader_Req_Get_VF(back, 0, vf);
    EXPECT_EQ(std::memcmp(vf, vendor, 16), 0);
    EXPECT_EQ(JP2_Reader_Req_Contains_Standard_Feature(back, 45), 1);
    JP2_Reader_Req_Delete(&back, memory);
    JP2_Reader_Req_Delete(&req, memory);
    // The cache goes before the read object it reads through, and the memory object last, since
    // all the others were allocated from it.
    JP2_Cache_Delete(&cache);
    JP2_Read_Data_Delete(&read, memory);
    JP2_Write_Data_Delete(&writer, memory);
    JP2_Memory_Delete(&memory);
}

} // namespace
