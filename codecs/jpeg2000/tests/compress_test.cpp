// Compression through the public functions: lossless codestreams decode to their input,
// with the library's decoder and with opj_decompress, over depths, signedness,
// sub-sampling, tiles, progressions, layers, precincts, markers and code-block styles.
#include "jp2_encode_util.h"

#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/coding/jp2c_file_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

using namespace jp2_test;

// Every plane gets the same size and depth, and Pattern receives the component index c as its last
// argument. For signed planes half the range is subtracted, so with eight bits a pattern value of
// 0 becomes -128 and 255 becomes 127. The shift by bits - 1 needs a depth of at least one.
Source Grey(uint64_t w, uint64_t h, uint64_t bits, bool is_signed = false, uint64_t components = 1)
{
    Source s;
    for (uint64_t c = 0; c < components; ++c)
        s.planes.push_back(MakePlane(w, h, bits, is_signed, [&](uint64_t x, uint64_t y) {
            int64_t v = Pattern(x, y, bits, c);
            return is_signed ? v - (int64_t(1) << (bits - 1)) : v;
        }));
    return s;
}

// An ASSERT in a void helper leaves only the helper, so after a mismatch here the calling test
// still runs its next statements. The failure is recorded all the same.
void ExpectSame(Source const& s, std::vector<Plane> const& planes, std::string const& what)
{
    // The plane count has to match before the loop, which indexes both vectors with the same c.
    ASSERT_EQ(s.planes.size(), planes.size()) << what;
    for (uint64_t c = 0; c < planes.size(); ++c) {
        ASSERT_EQ(s.planes[c].width, planes[c].width) << what << " component " << c;
        ASSERT_EQ(s.planes[c].height, planes[c].height) << what << " component " << c;
        ErrorMeasure const m = Compare(s.planes[c], planes[c]);
        // EXPECT rather than ASSERT lets the remaining components be compared and reported too.
        // The tolerance is zero because these images are coded reversibly.
        EXPECT_EQ(0, m.peak) << what << " component " << c;
    }
}

TEST(Compress, LosslessGreyDecodesToItsInput)
{
    Source s = Grey(67, 45, 8);
    Encoded e = Encode(s);
    ASSERT_EQ(0, e.result);
    Decoded d = Decode(e.bytes);
    ASSERT_EQ(0, d.result);
    ExpectSame(s, d.planes, "ours");
}

} // namespace

namespace {

// One row of the lossless table. An empty settings function leaves the encoder at the defaults of
// Encode, otherwise it is run on the handle before compression and returns zero or an error code.
struct LosslessCase {
    char const* name;
    uint64_t width, height, bits;
    bool is_signed;
    uint64_t components;
    std::function<int64_t(JP2_Compress_Handle)> settings;
};

// Each row holds the key, the value and the two trailing arguments of JP2_Compress_SetProp. Rows
// are applied in order, and the first non-zero code stops the loop and is returned, so a refused
// property surfaces as the result of the encoding instead of being lost.
int64_t Set(JP2_Compress_Handle h, std::vector<std::array<int64_t, 4>> const& props)
{
    for (auto const& p : props) {
        int64_t const r = JP2_Compress_SetProp(h, static_cast<uint64_t>(p[0]), static_cast<uint64_t>(p[1]), p[2],
                                               static_cast<int16_t>(p[3]));
        if (r != 0)
            return r;
    }
    return 0;
}

// The name of a row serves twice: as the trace shown with a failure and as the name handed to
// OpenJpegPlanes, so it should stay unique and free of characters that are awkward in a file name.
std::vector<LosslessCase> LosslessCases()
{
    using P = std::vector<std::array<int64_t, 4>>;
    // The returned function captures the property list by value, because it is called long after
    // the argument p has gone out of scope. A reference capture would dangle.
    auto props = [](P p) { return [p](JP2_Compress_Handle h) { return Set(h, p); }; };
    // The tile sizes do not divide the image: 100 is 3 × 32 + 4 and 70 is 2 × 24 + 22, so partial
    // tiles at the right and bottom edges are covered. The style rows set one bit each, and
    // style62 sets all five together, as 2 + 4 + 8 + 16 + 32 = 62.
    return {
        {"grey8", 67, 45, 8, false, 1, {}},
        {"bits1", 40, 33, 1, false, 1, {}},
        {"bits2", 40, 33, 2, false, 1, {}},
        {"bits4", 40, 33, 4, false, 1, {}},
        {"bits12", 50, 37, 12, false, 1, {}},
        {"bits16", 50, 37, 16, false, 1, {}},
        {"signed8", 41, 29, 8, true, 1, {}},
        {"signed12", 41, 29, 12, true, 1, {}},
        {"rgb", 48, 40, 8, false, 3, props({{20, 20, -1, -1}})},
        {"rgb16", 48, 40, 16, false, 3, props({{20, 20, -1, -1}})},
        {"levels0", 30, 20, 8, false, 1, props({{72, 0, -1, -1}})},
        {"levels1", 30, 20, 8, false, 1, props({{72, 1, -1, -1}})},
        {"tiles", 100, 70, 8, false, 1, props({{6, 32, -1, -1}, {7, 24, -1, -1}})},
        {"tiles_offset", 100, 70, 8, false, 1,
         props({{12, 5, -1, -1}, {13, 3, -1, -1}, {14, 2, -1, -1}, {15, 1, -1, -1}, {6, 32, -1, -1}, {7, 24, -1, -1}})},
        {"rlcp", 64, 48, 8, false, 3, props({{61, 1, -1, -1}, {62, 3, -1, -1}})},
        {"rpcl", 64, 48, 8, false, 3, props({{61, 2, -1, -1}, {62, 3, -1, -1}})},
        {"pcrl", 64, 48, 8, false, 3, props({{61, 3, -1, -1}, {62, 3, -1, -1}})},
        {"cprl", 64, 48, 8, false, 3, props({{61, 4, -1, -1}, {62, 3, -1, -1}})},
        {"layers", 64, 48, 8, false, 1, props({{62, 5, -1, -1}})},
        {"sop_eph", 64, 48, 8, false, 1, props({{60, 3, -1, -1}, {62, 2, -1, -1}})},
        {"tlm", 64, 48, 8, false, 1, props({{67, 1, -1, -1}, {6, 32, -1, -1}})},
        {"small_blocks", 64, 48, 8, false, 1, props({{73, 16, -1, -1}, {74, 8, -1, -1}})},
        {"style2", 64, 48, 8, false, 1, props({{75, 2, -1, -1}})},
        {"style4", 64, 48, 8, false, 1, props({{75, 4, -1, -1}})},
        {"style4_layers", 64, 48, 8, false, 1, props({{75, 4, -1, -1}, {62, 3, -1, -1}})},
        {"style8", 64, 48, 8, false, 1, props({{75, 8, -1, -1}})},
        {"style16", 64, 48, 8, false, 1, props({{75, 16, -1, -1}})},
        {"style32", 64, 48, 8, false, 1, props({{75, 32, -1, -1}})},
        {"style62", 64, 48, 8, false, 1, props({{75, 62, -1, -1}})},
        {"precincts", 96, 64, 8, false, 1,
         [](JP2_Compress_Handle h) { return JP2_Compress_SetPrecinct(h, 5, 4, -1, -1, -1); }},
        {"roi", 64, 48, 8, false, 1, [](JP2_Compress_Handle h) { return JP2_Compress_SetROI(h, 250, 250, 500, 500); }},
    };
}

TEST(Compress, LosslessCasesDecodeToTheirInput)
{
    // The tool is looked up once. Without it each case is still checked with the library's
    // decoder, and the skip is raised only after the loop so that no case is lost.
    bool const opj = vorlex_test::HaveTool("opj_decompress");
    for (LosslessCase const& c : LosslessCases()) {
        // The trace puts the case name into every failure message of this iteration. It matters
        // because the ASSERT lines below end the whole test at the first broken case.
        SCOPED_TRACE(c.name);
        Source s = Grey(c.width, c.height, c.bits, c.is_signed, c.components);
        Encoded e = Encode(s, c.settings);
        ASSERT_EQ(0, e.result);
        Decoded d = Decode(e.bytes);
        ASSERT_EQ(0, d.result);
        ExpectSame(s, d.planes, "ours");
        if (opj)
            ExpectSame(s, OpenJpegPlanes(e.bytes, c.name), "opj_decompress");
    }
    if (!opj)
        GTEST_SKIP() << "opj_decompress (libopenjp2-tools) is not installed: checked with our decoder only";
}

} // namespace

namespace {

// The peak comes from the depth of the first plane, 255 for eight bits. A mean squared error of 1
// then gives 10 × log10(65025), about 48.1 dB. Identical planes would divide by zero, so they
// return 99 instead.
double Psnr(Plane const& a, Plane const& b)
{
    ErrorMeasure const m = Compare(a, b);
    double const peak = double((uint64_t(1) << a.bits) - 1);
    return m.mse == 0 ? 99.0 : 10.0 * std::log10(peak * peak / m.mse);
}

// The properties are kept as plain data and not as a function, because the test searches them for
// a byte target after encoding.
struct LossyCase {
    char const* name;
    uint64_t components;
    std::vector<std::array<int64_t, 4>> props;
};

// Noise does not compress: the layers of a reversible image without a byte budget still
// carry every pass, in tiles too, so the image stays lossless.
TEST(Compress, LayersOfIncompressibleTilesStayLossless)
{
    // The 40 by 40 planes are cut into tiles of 16 by 13, giving three columns and four rows. The
    // last row is a single sample high, as 40 = 3 × 13 + 1, which also puts the two decomposition
    // levels to work on a very thin tile.
    Source s;
    for (uint64_t c = 0; c < 4; ++c)
        s.planes.push_back(MakePlane(40, 40, 12, false, [c](uint64_t x, uint64_t y) {
            // Large odd multipliers spread neighbouring coordinates over many bits. Taking twelve
            // bits from position 13 upwards gives values from 0 to 4095, the full range of the
            // declared depth, and including c makes the four planes differ.
            uint64_t const v = (x * 2654435761u) ^ (y * 2246822519u) ^ (c * 3266489917u);
            return static_cast<int64_t>((v >> 13) & 0xFFF);
        }));
    Encoded e = Encode(s, [](JP2_Compress_Handle h) {
        // The chain keeps the first error: once r is non-zero, the later properties are not set
        // and r is returned as it is.
        int64_t r = JP2_Compress_SetProp(h, JP2_Comp_Prop_Quality_Layers, 4, -1, -1);
        r = r ? r : JP2_Compress_SetProp(h, JP2_Comp_Prop_Tile_Width, 16, -1, -1);
        r = r ? r : JP2_Compress_SetProp(h, JP2_Comp_Prop_Tile_Height, 13, -1, -1);
        return r ? r : JP2_Compress_SetProp(h, JP2_Comp_Prop_Decomposition_Levels, 2, -1, -1);
    });
    ASSERT_EQ(0, e.result);
    Decoded d = Decode(e.bytes);
    ASSERT_EQ(0, d.result);
    ExpectSame(s, d.planes, "ours");
    if (vorlex_test::HaveTool("opj_decompress"))
        ExpectSame(s, OpenJpegPlanes(e.bytes, "noise_layers"), "opj_decompress");
}

TEST(Compress, LossyOutputDecodesAlikeWithBothDecoders)
{
    // An eight-bit component of 96 by 80 samples takes 7680 bytes uncompressed. The target of 1500
    // bytes therefore asks for about 5 to 1, and 3000 bytes for three components for about 7.7 to
    // 1.
    std::vector<LossyCase> const cases = {
        {"quality50", 1, {{71, 0, -1, -1}, {64, 50, -1, -1}}},
        {"quality90_rgb", 3, {{20, 20, -1, -1}, {71, 0, -1, -1}, {64, 90, -1, -1}}},
        {"size_grey", 1, {{71, 0, -1, -1}, {63, 1500, -1, -1}}},
        {"size_layers", 3, {{20, 20, -1, -1}, {71, 0, -1, -1}, {63, 3000, -1, -1}, {62, 4, -1, -1}}},
        {"size_reversible", 1, {{63, 1200, -1, -1}}},
        {"size_tiles", 1, {{71, 0, -1, -1}, {63, 2500, -1, -1}, {6, 40, -1, -1}, {7, 40, -1, -1}}},
        {"layers_no_size", 1, {{71, 0, -1, -1}, {62, 3, -1, -1}}},
    };
    bool const opj = vorlex_test::HaveTool("opj_decompress");
    for (LossyCase const& c : cases) {
        SCOPED_TRACE(c.name);
        Source s = Grey(96, 80, 8, false, c.components);
        Encoded e = Encode(s, [&](JP2_Compress_Handle h) { return Set(h, c.props); });
        ASSERT_EQ(0, e.result);
        // Only the rows with key 63 carry a byte target. The limit is held against the whole
        // output, headers included, and not just against the coded samples.
        for (auto const& p : c.props)
            if (p[0] == 63) {
                EXPECT_LE(e.bytes.size(), static_cast<uint64_t>(p[1]));
            }
        Decoded d = Decode(e.bytes);
        ASSERT_EQ(0, d.result);
        ASSERT_EQ(c.components, d.planes.size());
        // More than 25 dB at eight bits means a mean squared error below about 206. It is a coarse
        // floor that catches broken reconstruction, not a measure of good quality.
        for (uint64_t k = 0; k < c.components; ++k)
            EXPECT_GT(Psnr(s.planes[k], d.planes[k]), 25.0) << "component " << k;
        // The two checks above do not need the external decoder, so a missing tool only drops the
        // comparison below and the test still counts as passed.
        if (!opj)
            continue;
        std::vector<Plane> const o = OpenJpegPlanes(e.bytes, c.name);
        ASSERT_EQ(c.components, o.size());
        for (uint64_t k = 0; k < c.components; ++k) {
            // The decoders are compared with each other and not with the source. Lossy
            // reconstruction may round differently from one decoder to the next, so small
            // differences are allowed: at most 2 for a sample and 0.6 for the mean squared error.
            ErrorMeasure const m = Compare(d.planes[k], o[k]);
            EXPECT_LE(m.peak, 2) << "component " << k;
            EXPECT_LE(m.mse, 0.6) << "component " << k;
        }
    }
}

// Encode hands back the code of the step that failed, so these lines compare exact values. A
// caller may depend on them, and changing a code breaks this test even when the refusal itself
// remains.
TEST(Compress, TooSmallATargetAndRegionsWithQualityAreRefused)
{
    Source s = Grey(64, 64, 8);
    EXPECT_EQ(-33, Encode(s, [](JP2_Compress_Handle h) { return Set(h, {{63, 40, -1, -1}}); }).result);
    // The return value of the region call is dropped here, so the expected code has to come from
    // the properties set after it or from the compression itself.
    EXPECT_EQ(-35, Encode(s, [](JP2_Compress_Handle h) {
                  JP2_Compress_SetROI(h, 0, 0, 500, 500);
                  return Set(h, {{71, 0, -1, -1}, {64, 50, -1, -1}});
              }).result);
    // Quality needs the expounded quantisation.
    EXPECT_EQ(-35, Encode(s, [](JP2_Compress_Handle h) { return Set(h, {{64, 50, -1, -1}}); }).result);
}

TEST(Compress, RegionShiftsAboveFifteenAreRefused)
{
    // Sixteen bits give bands of more than fifteen magnitude planes.
    Source s = Grey(32, 32, 16);
    EXPECT_EQ(-39, Encode(s, [](JP2_Compress_Handle h) { return JP2_Compress_SetROI(h, 0, 0, 500, 500); }).result);
    // The same region on an eight-bit image is accepted. The pair shows that the sample depth
    // decides the refusal above and not the region.
    Source t = Grey(32, 32, 8);
    EXPECT_EQ(0, Encode(t, [](JP2_Compress_Handle h) { return JP2_Compress_SetROI(h, 0, 0, 500, 500); }).result);
}

// Bad parameters have to be found before the input callback runs. Each case checks both the error
// code and that the source was never asked for samples.
TEST(Compress, ParameterChecksBeforeAnySampleIsAsked)
{
    struct {
        char const* name;
        std::function<int64_t(JP2_Compress_Handle)> settings;
        int64_t want;
    } const cases[] = {
        {"no input", [](JP2_Compress_Handle h) { return Set(h, {{40, 0, -1, -1}}); }, -28},
        {"no output", [](JP2_Compress_Handle h) { return Set(h, {{42, 0, -1, -1}}); }, -29},
        {"rgb of one", [](JP2_Compress_Handle h) { return Set(h, {{20, 20, -1, -1}}); }, -6},
        {"cmyk of one", [](JP2_Compress_Handle h) { return Set(h, {{20, 50, -1, -1}}); }, -6},
        {"no depth", [](JP2_Compress_Handle h) { return Set(h, {{4, 0, -1, 0}}); }, -12},
    };
    for (auto const& c : cases) {
        // A fresh source per case starts its call counter at zero, so a call made in one case
        // cannot show up in the next.
        Source s = Grey(16, 16, 8);
        Encoded e = Encode(s, c.settings);
        EXPECT_EQ(c.want, e.result) << c.name;
        EXPECT_EQ(0u, s.calls) << c.name;
    }
    Source s = Grey(16, 16, 8);
    // Here the parameters are valid and the input callback itself fails. Its code has to reach the
    // caller unchanged and not be mapped to one of the library's own codes.
    s.fail_with = 7;
    EXPECT_EQ(7, Encode(s).result);
}

// Against the first plane, the second has half the width and half the height, the third half the
// width only. This covers different sub-sampling in the two directions, combined with tiles that
// do not divide the height of 48.
TEST(Compress, SubSampledComponentsAndBigEndianInput)
{
    Source s;
    s.planes.push_back(MakePlane(64, 48, 12, false, [](uint64_t x, uint64_t y) { return Pattern(x, y, 12, 0); }));
    s.planes.push_back(MakePlane(32, 24, 12, false, [](uint64_t x, uint64_t y) { return Pattern(x, y, 12, 1); }));
    s.planes.push_back(MakePlane(32, 48, 12, false, [](uint64_t x, uint64_t y) { return Pattern(x, y, 12, 2); }));
    // Twelve-bit samples take two bytes each, so the byte order has an effect. With eight-bit
    // samples a mistake in it would go unnoticed.
    s.byte_order = 1;
    Encoded e = Encode(s, [](JP2_Compress_Handle h) { return Set(h, {{6, 32, -1, -1}, {7, 32, -1, -1}}); });
    ASSERT_EQ(0, e.result);
    Decoded d = Decode(e.bytes);
    ASSERT_EQ(0, d.result);
    ExpectSame(s, d.planes, "ours");
    if (vorlex_test::HaveTool("opj_decompress"))
        ExpectSame(s, OpenJpegPlanes(e.bytes, "subsampled"), "opj_decompress");
}

} // namespace

namespace {

// The top-level boxes of a file and the sub-boxes of jp2h, as type and length.
std::vector<std::pair<std::string, uint64_t>> Boxes(std::string const& f, uint64_t from, uint64_t to)
{
    std::vector<std::pair<std::string, uint64_t>> boxes;
    uint64_t p = from;
    // A box needs eight header bytes, four for the length and four for the type, so fewer
    // remaining bytes end the walk. To list sub-boxes, a caller passes the range after the header
    // of the parent.
    while (p + 8 <= to) {
        uint64_t L = 0;
        for (int i = 0; i < 4; ++i)
            L = L << 8 | uint8_t(f[p + i]);
        std::string const type = f.substr(p + 4, 4);
        // A length of zero means that the box runs to the end of the range. It is replaced by the
        // real distance, so callers cannot tell such a box from one with an explicit length.
        if (L == 0)
            L = to - p;
        boxes.push_back({type, L});
        // Lengths 1 to 7 are smaller than the header. The value 1 announces a longer length field,
        // which is not followed here, so the box is recorded and the walk stops instead of landing
        // inside it.
        if (L < 8)
            break;
        p += L;
    }
    return boxes;
}

// The file form is set before the caller's settings run. That order matters, because the metadata
// calls check the form at once and refuse a plain codestream.
Encoded EncodeFile(Source& s, uint64_t form, std::function<int64_t(JP2_Compress_Handle)> const& more,
                   std::function<int64_t(JP2_Compress_Handle)> const& after = {})
{
    Encoded e;
    JP2_Compress_Handle kept = nullptr;
    e = Encode(s, [&](JP2_Compress_Handle h) {
        int64_t r = Set(h, {{9, static_cast<int64_t>(form), -1, -1}});
        if (r == 0 && more)
            r = more(h);
        kept = h;
        return r;
    });
    (void)kept;
    (void)after;
    return e;
}

TEST(Compress, JP2HeaderBoxesInOrder)
{
    Source s = Grey(40, 30, 8, false, 3);
    Encoded e = EncodeFile(s, 1, [](JP2_Compress_Handle h) {
        int64_t r = Set(h, {{20, 20, -1, -1}});
        if (r == 0)
            r = JP2_Compress_SetResolution(h, 300, 300, nullptr, 0, 0);
        if (r == 0)
            r = JP2_Compress_SetResolution(h, 100000, 100000, nullptr, 2, 1);
        unsigned char const xml[] = "<x/>";
        // The length 4 leaves out the terminating zero of the literal. The box is therefore 8 + 4
        // = 12 bytes long, as expected below.
        if (r == 0)
            r = JP2_Compress_SetXML_Data(h, xml, 4);
        return r;
    });
    ASSERT_EQ(0, e.result);
    auto const top = Boxes(e.bytes, 0, e.bytes.size());
    ASSERT_EQ(5u, top.size());
    EXPECT_EQ("jP  ", top[0].first);
    EXPECT_EQ(std::make_pair(std::string("ftyp"), uint64_t(20)), top[1]);
    EXPECT_EQ("jp2h", top[2].first);
    EXPECT_EQ(std::make_pair(std::string("xml "), uint64_t(12)), top[3]);
    EXPECT_EQ("jp2c", top[4].first);
    // The codestream box has its exact length.
    uint64_t const at = e.bytes.size() - top[4].second;
    // Boxes turns a zero length into the remaining length, so the raw bytes are read here to show
    // that the writer stored a real length.
    EXPECT_NE(0, uint8_t(e.bytes[at]) | uint8_t(e.bytes[at + 1]) | uint8_t(e.bytes[at + 2]) | uint8_t(e.bytes[at + 3]));
    // The signature box takes 12 bytes. The file type box takes 20: the header of 8, then brand,
    // version and one compatible brand of 4 bytes each.
    uint64_t const jp2h = 12 + 20;
    auto const sub = Boxes(e.bytes, jp2h + 8, jp2h + top[2].second);
    // With their headers these are 8 + 14 for ihdr, 8 + 7 for colr and 8 + 18 + 18 for res, which
    // holds two resolution boxes.
    std::vector<std::pair<std::string, uint64_t>> const want = {{"ihdr", 22}, {"colr", 15}, {"res ", 44}};
    EXPECT_EQ(want, sub);
    // Approximation 0 in a JP2 colour box; 300 dpi as 300/254 × 10^4.
    uint64_t const colr = jp2h + 8 + 22;
    // The colour box content starts at offset 8 with method, precedence and approximation, which
    // puts the approximation at offset 10.
    EXPECT_EQ(0, e.bytes[colr + 10]);
    uint64_t const resc = colr + 15 + 8;
    EXPECT_EQ("resc", e.bytes.substr(resc + 4, 4));
    // The fields are two fractions followed by two exponents, all big-endian. 0x012C is 300 and
    // 0x00FE is 254, so 300 / 254 × 10^4 gives about 11811 samples per metre.
    EXPECT_EQ(std::string("\x01\x2C\x00\xFE\x01\x2C\x00\xFE\x04\x04", 10), e.bytes.substr(resc + 8, 10));
    // The second resolution box follows the 18 bytes of the first. 0x2710 is 10000, so 10000 / 1 ×
    // 10^1 gives back the 100000 that was set.
    EXPECT_EQ(std::string("\x27\x10\x00\x01\x27\x10\x00\x01\x01\x01", 10), e.bytes.substr(resc + 18 + 8, 10));
    Decoded d = Decode(e.bytes);
    ASSERT_EQ(0, d.result);
    ExpectSame(s, d.planes, "ours");
    if (!vorlex_test::HaveTool("opj_decompress"))
        GTEST_SKIP() << "opj_decompress (libopenjp2-tools) is not installed";
    std::string const dir = vorlex_test::NewScratchFolder("jp2enc_file");
    vorlex_test::WriteFile(dir + "/a.jp2", e.bytes);
    int status = 0;
    vorlex_test::RunCommand("opj_decompress -i " + vorlex_test::ShellQuote(dir + "/a.jp2") + " -o " +
                                vorlex_test::ShellQuote(dir + "/a.ppm") + " >/dev/null 2>&1",
                            &status);
    EXPECT_EQ(0, status);
    if (vorlex_test::HaveTool("exiftool")) {
        std::string const v = vorlex_test::RunCommand("exiftool -v3 " + vorlex_test::ShellQuote(dir + "/a.jp2") + " 2>&1");
        // The boxes exiftool lists, in order, with their content lengths.
        std::vector<std::string> tags;
        // The offsets follow the listing's wording. In "Tag 'ftyp', 12 bytes" the type starts 5
        // characters after the match and the number 12 characters after it, which yields the entry
        // "ftyp 12".
        for (uint64_t p = v.find("Tag '"); p != std::string::npos; p = v.find("Tag '", p + 1)) {
            uint64_t const end = v.find(" bytes", p);
            std::string const tag = v.substr(p + 5, 4);
            // Entries whose name starts with the digit 0 are not box types and would upset the
            // comparison of the list.
            if (tag.find_first_of("0123456789") == 0 && tag[0] == '0')
                continue;
            if (tag.rfind("0x", 0) == 0)
                continue;
            tags.push_back(tag + " " + v.substr(p + 12, end - p - 12));
        }
        // These are content lengths, eight less than the box lengths. For jp2h the content is its
        // three sub-boxes, 22 + 15 + 44 = 81.
        std::vector<std::string> const want_tags = {"ftyp 12", "jp2h 81", "ihdr 14", "colr 7",  "res  36",
                                                    "resc 10", "resd 10", "xml  4",  "jp2c " + std::to_string(top[4].second - 8)};
        EXPECT_EQ(want_tags, tags) << v;
    }
}

TEST(Compress, JPXReaderRequirementsAndFileTypes)
{
    Source s = Grey(24, 16, 8, false, 1);
    Encoded e = EncodeFile(s, 2, [](JP2_Compress_Handle h) {
        JP2_Compress_SetFeature(h, 18);
        unsigned char const data[] = "rights";
        return JP2_Compress_SetIP_Data(h, data, 6);
    });
    ASSERT_EQ(0, e.result);
    auto const top = Boxes(e.bytes, 0, e.bytes.size());
    ASSERT_GE(top.size(), 5u);
    // Two compatible brands make this box four bytes longer than in a plain JP2 file, 24 instead
    // of 20.
    EXPECT_EQ(std::make_pair(std::string("ftyp"), uint64_t(24)), top[1]);
    // The compatible brands follow the 12 bytes of the signature box and 16 bytes of header, brand
    // and version.
    EXPECT_EQ("jpx jp2 ", e.bytes.substr(12 + 16, 8));
    EXPECT_EQ("rreq", top[2].first);
    EXPECT_EQ("jp2h", top[3].first);
    EXPECT_EQ("jp2i", top[4].first);
    // ML 1, FUAM: IPR, grey, 18 (bits 7, 6, 5); DCM: grey (bit 6); three features.
    uint64_t const rreq = 12 + 24;
    // After the count 00 03 come three pairs of a feature number and its mask: 0x0023 with 80,
    // 0x002E with 40 and 0x0012, which is 18, with 20. The masks together make E0, the second
    // byte. The closing 00 00 says that no vendor features follow.
    EXPECT_EQ(std::string("\x01\xE0\x40\x00\x03\x00\x23\x80\x00\x2E\x40\x00\x12\x20\x00\x00", 16),
              e.bytes.substr(rreq + 8, 16));
    // IPR flag of the image header.
    uint64_t const ihdr = rreq + top[2].second + 8;
    // The flag is the last byte of the 22-byte image header box, hence offset 21.
    EXPECT_EQ(1, e.bytes[ihdr + 21]);
    Decoded d = Decode(e.bytes);
    ASSERT_EQ(0, d.result);
    ExpectSame(s, d.planes, "ours");
}

TEST(Compress, MetadataRefusedForCodestreamsAndLabelsChecked)
{
    JP2_Compress_Handle h = nullptr;
    ASSERT_EQ(0, JP2_Compress_Start(&h, nullptr, 0, nullptr, 0, 1));
    unsigned char const x[] = "x";
    EXPECT_EQ(-53, JP2_Compress_SetFeature(h, 1));
    // The slash makes this label invalid. The same item is first refused with -53 for the file
    // form and later with -70 for the label, which shows that the form is checked first.
    JP2_Labeled_XML item{reinterpret_cast<unsigned char const*>("a/b"), 3, x, 1};
    EXPECT_EQ(-53, JP2_Compress_SetLabeledXML_Data(h, &item));
    ASSERT_EQ(0, JP2_Compress_SetProp(h, 9, 2, -1, -1));
    EXPECT_EQ(-70, JP2_Compress_SetLabeledXML_Data(h, &item));
    // One feature number is added over and over, and the call after these 1024 succeeds as well,
    // so repeats are not an error.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(0, JP2_Compress_SetFeature(h, 1));
    EXPECT_EQ(0, JP2_Compress_SetFeature(h, 1));
    // Going back to a codestream makes plain XML refused again, with a code of its own that
    // differs from the one for labeled XML.
    ASSERT_EQ(0, JP2_Compress_SetProp(h, 9, 0, -1, -1));
    EXPECT_EQ(-52, JP2_Compress_SetXML_Data(h, x, 1));
    // Each of these three calls has a single bad argument, a zero resolution, a 3 and a 2, so each
    // code can be tied to one check.
    EXPECT_EQ(-41, JP2_Compress_SetResolution(h, 0, 1, nullptr, 0, 0));
    EXPECT_EQ(-42, JP2_Compress_SetResolution(h, 1, 1, nullptr, 3, 0));
    EXPECT_EQ(-43, JP2_Compress_SetResolution(h, 1, 1, nullptr, 0, 2));
    JP2_Compress_End(h);
}

} // namespace

namespace {

TEST(Compress, MetadataAfterCompressionFollowsAPatchedCodestreamBox)
{
    Source s = Grey(24, 16, 8);
    uint64_t levels = 0;
    // Starting from a non-zero value makes the check below fail if the callback after compression
    // never runs.
    int64_t late = 1;
    Encoded e = Encode(
        s, [](JP2_Compress_Handle h) { return Set(h, {{9, 1, -1, -1}}); },
        [&](JP2_Compress_Handle h) {
            // The late change is accepted with 0, yet the value read back is still 5 and not 3.
            // Once the image is compressed, setting this property has no effect.
            late = JP2_Compress_SetProp(h, 72, 3, -1, -1);
            JP2_Compress_GetProp(h, 72, &levels, 0, 0);
            unsigned char const xml[] = "<late/>";
            int64_t r = JP2_Compress_SetXML_Data(h, xml, 7);
            unsigned char const ip[] = "ip";
            if (r == 0)
                r = JP2_Compress_SetIP_Data(h, ip, 2);
            return r;
        });
    ASSERT_EQ(0, e.result);
    EXPECT_EQ(0, late);
    EXPECT_EQ(5u, levels);
    auto const top = Boxes(e.bytes, 0, e.bytes.size());
    // The codestream box is no longer the last one. Boxes finds the two boxes behind it only if
    // its length is exact, since a zero length would swallow them and the count would be four.
    ASSERT_EQ(6u, top.size());
    EXPECT_EQ("jp2c", top[3].first);
    // The lengths are the header plus the content, 8 + 7 for the XML and 8 + 2 for the rights
    // data.
    EXPECT_EQ(std::make_pair(std::string("xml "), uint64_t(15)), top[4]);
    EXPECT_EQ(std::make_pair(std::string("jp2i"), uint64_t(10)), top[5]);
    // The IPR byte of the image header became 1.
    EXPECT_EQ(1, e.bytes[12 + 20 + 8 + 21]);
    Decoded d = Decode(e.bytes);
    ASSERT_EQ(0, d.result);
    ExpectSame(s, d.planes, "ours");
}

} // namespace

namespace {

TEST(Compress, PalettedImagesAreLosslessAndCarryTheirPalette)
{
    Source s;
    // The samples are palette indices from 0 to 15, so each of them has an entry in the 16-entry
    // palette.
    s.planes.push_back(MakePlane(40, 30, 8, false, [](uint64_t x, uint64_t y) { return int64_t((x / 3 + y / 5) % 16); }));
    std::vector<int64_t> columns[3];
    // The columns differ by an offset of 50 and wrap at 256. Entry 13 of the second column is 208
    // + 50 = 258, stored as 2.
    for (int k = 0; k < 3; ++k)
        for (int e = 0; e < 16; ++e)
            columns[k].push_back((e * 16 + k * 50) % 256);
    // The palette only points into the columns and the depth arrays, which is why they are locals
    // of the test and stay alive during the encoding.
    int64_t* values[3] = {columns[0].data(), columns[1].data(), columns[2].data()};
    unsigned char depth[3] = {8, 8, 8};
    unsigned char sign[3] = {0, 0, 0};
    JP2_Palette palette{16, 3, depth, sign, values};
    Encoded e = Encode(s, [&](JP2_Compress_Handle h) {
        // The settings ask for a quality in the way the lossy test does, but the samples still
        // have to come back exactly. An index that is off by one would select a different colour.
        int64_t r = Set(h, {{9, 1, -1, -1}, {20, 20, -1, -1}, {71, 0, -1, -1}, {64, 30, -1, -1}});
        return r == 0 ? JP2_Compress_SetPalette(h, &palette) : r;
    });
    ASSERT_EQ(0, e.result);
    auto const top = Boxes(e.bytes, 0, e.bytes.size());
    ASSERT_EQ(4u, top.size());
    auto const sub = Boxes(e.bytes, 32 + 8, 32 + top[2].second);
    // The palette box has 8 header bytes, 2 for the entry count, 1 for the column count, 3 depths
    // and 48 values, 62 in all. The mapping box needs 4 bytes for each column.
    std::vector<std::pair<std::string, uint64_t>> const want = {
        {"ihdr", 22}, {"pclr", 11 + 3 + 16 * 3}, {"cmap", 8 + 4 * 3}, {"colr", 15}};
    EXPECT_EQ(want, sub);
    if (!vorlex_test::HaveTool("opj_decompress"))
        GTEST_SKIP() << "opj_decompress (libopenjp2-tools) is not installed";
    std::string const dir = vorlex_test::NewScratchFolder("jp2enc_palette");
    vorlex_test::WriteFile(dir + "/p.jp2", e.bytes);
    int status = 0;
    vorlex_test::RunCommand("opj_decompress -i " + vorlex_test::ShellQuote(dir + "/p.jp2") + " -o " +
                                vorlex_test::ShellQuote(dir + "/p.pgx") + " >/dev/null 2>&1",
                            &status);
    ASSERT_EQ(0, status);
    for (int k = 0; k < 3; ++k) {
        Plane p;
        ASSERT_TRUE(ReadPgx(dir + "/p_" + std::to_string(k) + ".pgx", &p)) << k;
        // The external decoder applies the palette, so its output is compared with the column
        // value looked up by the source index, not with the index itself.
        for (uint64_t i = 0; i < p.samples.size(); ++i)
            ASSERT_EQ(columns[k][s.planes[0].samples[i]], p.samples[i]) << k << " " << i;
    }
}

} // namespace

namespace {

// Rows pushed by the caller in the pull order, one component after the other per row.
int64_t PushRows(JP2_Compress_Handle h, Source& s, uint64_t rows)
{
    int64_t r = JP2_Compress_Image_Begin(h);
    std::vector<unsigned char> row;
    for (uint64_t y = 0; r == 0 && y < rows; ++y)
        for (uint64_t c = 0; r == 0 && c < s.planes.size(); ++c) {
            Plane const& p = s.planes[c];
            // A sample takes one, two or four bytes depending on the depth. A row of 37 twelve-bit
            // samples therefore needs 74 bytes.
            row.assign(p.width * (p.bits <= 8 ? 1 : p.bits <= 16 ? 2 : 4), 0);
            // The row is filled by the same callback that serves the pull interface, so both ways
            // deliver identical bytes. The modulo only matters when more rows are pushed than
            // exist: row 32 of a 32-row plane reads row 0, while the encoder is still told 32.
            SourceInput(row.data(), static_cast<uint16_t>(c), y % p.height, 0, p.width, reinterpret_cast<uint64_t>(&s));
            r = JP2_Compress_Image_Middle(h, row.data(), static_cast<uint16_t>(c), y);
        }
    // Finish is called only when every row was accepted. Otherwise the first error is returned and
    // not hidden by a later one.
    return r != 0 ? r : JP2_Compress_Image_Finish(h);
}

TEST(Compress, PushedRowsGiveThePulledCodestream)
{
    Source s = Grey(37, 29, 12, false, 3);
    auto const settings = [](JP2_Compress_Handle h) { return Set(h, {{62, 3, -1, -1}, {71, 0, -1, -1}}); };
    Encoded const pulled = Encode(s, settings);
    ASSERT_EQ(0, pulled.result);
    // The third argument, the step after compression, is left empty. The fourth replaces the usual
    // compression call, so the settings and the output are handled as in the pulled run.
    Encoded const pushed = Encode(s, settings, {}, [&](JP2_Compress_Handle h) { return PushRows(h, s, 29); });
    ASSERT_EQ(0, pushed.result);
    // Comparing whole files is stricter than comparing decoded samples: the way the rows arrive
    // must not affect any coding decision, even for this lossy image.
    EXPECT_EQ(pulled.bytes, pushed.bytes);
    Encoded const tested = Encode(s, settings, {}, &JP2_Compress_Image_Push_Test);
    ASSERT_EQ(0, tested.result);
    EXPECT_EQ(pulled.bytes, tested.bytes);
}

TEST(Compress, PushInterfaceRefusals)
{
    Source s = Grey(32, 32, 8);
    // Two tiles, rows missing, a row too many, an unknown component, calls out of turn.
    EXPECT_EQ(-100, Encode(s, [](JP2_Compress_Handle h) { return Set(h, {{6, 16, -1, -1}}); }, {},
                           &JP2_Compress_Image_Begin)
                        .result);
    // The image has 32 rows. Pushing 31 leaves it incomplete and pushing 33 adds one too many, and
    // both give the same code.
    EXPECT_EQ(-100, Encode(s, {}, {}, [&](JP2_Compress_Handle h) { return PushRows(h, s, 31); }).result);
    EXPECT_EQ(-100, Encode(s, {}, {}, [&](JP2_Compress_Handle h) { return PushRows(h, s, 33); }).result);
    unsigned char row[32] = {};
    // The source has a single component, so index 1 is the first invalid one. Begin has to succeed
    // first, or the refusal would be about the calling order.
    EXPECT_EQ(-7, Encode(s, {}, {}, [&](JP2_Compress_Handle h) {
                      int64_t r = JP2_Compress_Image_Begin(h);
                      return r != 0 ? r : JP2_Compress_Image_Middle(h, row, 1, 0);
                  }).result);
    EXPECT_EQ(-100, Encode(s, {}, {}, [&](JP2_Compress_Handle h) { return JP2_Compress_Image_Middle(h, row, 0, 0); })
                        .result);
    EXPECT_EQ(-100, Encode(s, {}, {}, &JP2_Compress_Image_Finish).result);
    // Without an input callback Begin still passes the parameter check; the test pull cannot.
    JP2_Compress_Handle h = nullptr;
    // The handle is set up by hand because this part needs one without an input callback.
    ASSERT_EQ(0, JP2_Compress_Start(&h, nullptr, 0, nullptr, 0, 1));
    for (auto const& [key, value] : std::vector<std::pair<uint64_t, uint64_t>>{{1, 8}, {2, 8}, {4, 8}})
        ASSERT_EQ(0, JP2_Compress_SetProp(h, key, value, -1, -1));
    std::string out;
    // The output function and its parameter travel as integers through the property call, so the
    // string has to outlive the compression.
    ASSERT_EQ(0, JP2_Compress_SetProp(h, 42, reinterpret_cast<uint64_t>(&StringOutput), -1, -1));
    ASSERT_EQ(0, JP2_Compress_SetProp(h, 43, reinterpret_cast<uint64_t>(&out), -1, -1));
    EXPECT_EQ(-28, JP2_Compress_Image_Push_Test(h));
    // Begin works on the same handle after the refused call above, so that refusal leaves the
    // handle usable.
    ASSERT_EQ(0, JP2_Compress_Image_Begin(h));
    for (uint64_t y = 0; y < 8; ++y)
        ASSERT_EQ(0, JP2_Compress_Image_Middle(h, row, 0, y));
    EXPECT_EQ(0, JP2_Compress_Image_Finish(h));
    EXPECT_GT(out.size(), 0u);
    JP2_Compress_End(h);
}

struct ExternalStore {
    std::string bytes;
    uint64_t writes = 0, reads = 0;
};

// The counter is raised and the bytes go to StringOutput with their offset, so the store keeps its
// data in a plain string.
int64_t StoreWrite(unsigned char const* data, uint64_t offset, uint64_t count, uint64_t parameter)
{
    auto* s = reinterpret_cast<ExternalStore*>(parameter);
    ++s->writes;
    return StringOutput(data, offset, count, reinterpret_cast<uint64_t>(&s->bytes));
}

int64_t StoreRead(unsigned char* buffer, uint64_t offset, uint64_t count, uint64_t parameter)
{
    auto* s = reinterpret_cast<ExternalStore*>(parameter);
    ++s->reads;
    // A read at or past the end returns zero bytes. The check also has to come before the
    // subtraction below, which would wrap around for a larger offset.
    if (offset >= s->bytes.size())
        return 0;
    // A read that crosses the end is shortened. With 100 bytes stored, 20 bytes asked for at
    // offset 90 return 10.
    uint64_t const n = std::min<uint64_t>(count, s->bytes.size() - offset);
    std::memcpy(buffer, s->bytes.data() + offset, n);
    return static_cast<int64_t>(n);
}

TEST(Compress, ExternalCacheHoldsTheCodeBlockDataAlike)
{
    Source s = Grey(96, 80, 8, false, 3);
    auto const layers = [](JP2_Compress_Handle h) { return Set(h, {{62, 4, -1, -1}, {6, 48, -1, -1}}); };
    Encoded const memory = Encode(s, layers);
    ASSERT_EQ(0, memory.result);
    ExternalStore store;
    Encoded const external = Encode(s, [&](JP2_Compress_Handle h) {
        int64_t r = layers(h);
        // The second call replaces the first store.
        if (r == 0)
            r = JP2_Compress_UseExternalCache(h, &StoreWrite, reinterpret_cast<uint64_t>(&store), &StoreRead,
                                              reinterpret_cast<uint64_t>(&store));
        return r != 0 ? r
                      : JP2_Compress_UseExternalCache(h, &StoreWrite, reinterpret_cast<uint64_t>(&store), &StoreRead,
                                                      reinterpret_cast<uint64_t>(&store));
    });
    ASSERT_EQ(0, external.result);
    // Where the code-block data is kept must not change the output. The counters below show that
    // the store was really used, since equal bytes alone would also result from a cache that was
    // ignored.
    EXPECT_EQ(memory.bytes, external.bytes);
    EXPECT_GT(store.writes, 0u);
    EXPECT_GT(store.reads, 0u);
    // Each callback is required, and each has its own code: -29 without the write function and -30
    // without the read function.
    EXPECT_EQ(-29, Encode(s, [](JP2_Compress_Handle h) {
                       return JP2_Compress_UseExternalCache(h, nullptr, 0, &StoreRead, 0);
                   }).result);
    EXPECT_EQ(-30, Encode(s, [](JP2_Compress_Handle h) {
                       return JP2_Compress_UseExternalCache(h, &StoreWrite, 0, nullptr, 0);
                   }).result);
}

TEST(Compress, LabeledXMLCollectionIsOneAssociation)
{
    Source s = Grey(16, 16, 8);
    unsigned char const a[] = "<a/>", b[] = "<bb/>";
    // The XML lengths 4 and 5 leave out the terminating zeros. This makes the inner associations 8
    // + 11 + 12 = 31 and 8 + 11 + 13 = 32 bytes long.
    JP2_Labeled_XML const items[] = {{reinterpret_cast<unsigned char const*>("one"), 3, a, 4},
                                     {reinterpret_cast<unsigned char const*>("two"), 3, b, 5}};
    unsigned char const* label = reinterpret_cast<unsigned char const*>("set");
    Encoded e = EncodeFile(s, 2, [&](JP2_Compress_Handle h) {
        return JP2_Compress_SetLabeledXMLCollection_Data(h, label, 3, items, 2);
    });
    ASSERT_EQ(0, e.result);
    auto const top = Boxes(e.bytes, 0, e.bytes.size());
    auto const asoc = std::find_if(top.begin(), top.end(), [](auto const& b) { return b.first == "asoc"; });
    ASSERT_NE(top.end(), asoc);
    // asoc(lbl "set", asoc(lbl "one", xml), asoc(lbl "two", xml)).
    EXPECT_EQ(uint64_t(8 + 11 + 31 + 32), asoc->second);
    uint64_t offset = 0;
    // The boxes follow one another without gaps, so the sum of the lengths before the association
    // is its position in the file.
    for (auto it = top.begin(); it != asoc; ++it)
        offset += it->second;
    auto const inner = Boxes(e.bytes, offset + 8, offset + asoc->second);
    ASSERT_EQ(3u, inner.size());
    EXPECT_EQ(std::make_pair(std::string("lbl "), uint64_t(11)), inner[0]);
    EXPECT_EQ(std::make_pair(std::string("asoc"), uint64_t(31)), inner[1]);
    EXPECT_EQ(std::make_pair(std::string("asoc"), uint64_t(32)), inner[2]);
    // The position skips the outer header, the 11-byte label and the first inner association. The
    // last 16 bytes are the headers of the second association and of its label box.
    EXPECT_EQ("two", e.bytes.substr(offset + 8 + 11 + 31 + 16, 3));
    // Codestreams carry no collection; labels are checked.
    JP2_Compress_Handle h = nullptr;
    ASSERT_EQ(0, JP2_Compress_Start(&h, nullptr, 0, nullptr, 0, 1));
    EXPECT_EQ(-53, JP2_Compress_SetLabeledXMLCollection_Data(h, label, 3, items, 2));
    ASSERT_EQ(0, JP2_Compress_SetProp(h, 9, 2, -1, -1));
    EXPECT_EQ(-70, JP2_Compress_SetLabeledXMLCollection_Data(h, reinterpret_cast<unsigned char const*>("a/b"), 3,
                                                              items, 2));
    JP2_Compress_End(h);
}

} // namespace

namespace {

// Psot of each tile-part, by tile index, from the SOT markers of a codestream.
std::vector<uint64_t> TileLengths(std::string const& c)
{
    std::vector<uint64_t> lengths;
    // The bound keeps all ten bytes read below inside the string. Searching byte by byte works
    // because coded packet data never holds FF followed by a value above 8F, so FF 90 does not
    // turn up there by chance.
    for (uint64_t i = 0; i + 10 <= c.size(); ++i)
        if (uint8_t(c[i]) == 0xFF && uint8_t(c[i + 1]) == 0x90) {
            uint64_t const tile = uint64_t(uint8_t(c[i + 4])) << 8 | uint8_t(c[i + 5]);
            uint64_t psot = 0;
            for (int k = 0; k < 4; ++k)
                psot = psot << 8 | uint8_t(c[i + 6 + k]);
            // The vector grows to the highest tile index seen, and new entries start at zero.
            // Adding up below then handles a tile that is split into several tile-parts.
            if (lengths.size() <= tile)
                lengths.resize(tile + 1);
            lengths[tile] += psot;
            // Together with the increment of the loop this steps over the ten bytes just read. The
            // search then goes on through the data of the tile-part.
            i += 9;
        }
    return lengths;
}

TEST(Compress, ByteBudgetsFavourTilesHoldingRegions)
{
    Source s = Grey(128, 128, 8);
    uint64_t const target = 3000;
    // A region over the top-left quarter of four tiles.
    Encoded e = Encode(s, [&](JP2_Compress_Handle h) {
        // Tiles of 64 by 64 split the image into four. The region ends at half of each side,
        // sample 64, so it lies wholly in the first tile.
        int64_t r = Set(h, {{6, 64, -1, -1}, {7, 64, -1, -1}, {63, static_cast<int64_t>(target), -1, -1}});
        return r != 0 ? r : JP2_Compress_SetROI(h, 0, 0, 500, 500);
    });
    ASSERT_EQ(0, e.result);
    EXPECT_LE(e.bytes.size(), target);
    std::vector<uint64_t> const lengths = TileLengths(e.bytes);
    ASSERT_EQ(4u, lengths.size());
    // An even split of 3000 bytes would give each tile at most 750. The first tile must instead
    // exceed one and a half times each of the others: against 600 bytes it needs more than 900.
    for (uint64_t t = 1; t < 4; ++t)
        EXPECT_GT(lengths[0], lengths[t] * 3 / 2) << t << ": " << lengths[0] << " against " << lengths[t];
    Decoded d = Decode(e.bytes);
    // The budget makes this image lossy, so only successful decoding is checked and not equality
    // with the source.
    EXPECT_EQ(0, d.result);
    if (vorlex_test::HaveTool("opj_decompress")) {
        EXPECT_EQ(1u, OpenJpegPlanes(e.bytes, "roi_budget").size());
    }
}

} // namespace
