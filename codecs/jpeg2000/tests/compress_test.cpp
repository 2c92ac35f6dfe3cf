// Compression through the public functions: lossless codestreams decode to their input,
// with the library's decoder and with opj_decompress, over depths, signedness,
// sub-sampling, tiles, progressions, layers, precincts, markers and code-block styles.
#include "jp2_encode_util.h"

#include "jpeg2000/jp2_common.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using namespace jp2_test;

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

void ExpectSame(Source const& s, std::vector<Plane> const& planes, std::string const& what)
{
    ASSERT_EQ(s.planes.size(), planes.size()) << what;
    for (uint64_t c = 0; c < planes.size(); ++c) {
        ASSERT_EQ(s.planes[c].width, planes[c].width) << what << " component " << c;
        ASSERT_EQ(s.planes[c].height, planes[c].height) << what << " component " << c;
        ErrorMeasure const m = Compare(s.planes[c], planes[c]);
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

struct LosslessCase {
    char const* name;
    uint64_t width, height, bits;
    bool is_signed;
    uint64_t components;
    std::function<int64_t(JP2_Compress_Handle)> settings;
};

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

std::vector<LosslessCase> LosslessCases()
{
    using P = std::vector<std::array<int64_t, 4>>;
    auto props = [](P p) { return [p](JP2_Compress_Handle h) { return Set(h, p); }; };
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
    bool const opj = vorlex_test::HaveTool("opj_decompress");
    for (LosslessCase const& c : LosslessCases()) {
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
