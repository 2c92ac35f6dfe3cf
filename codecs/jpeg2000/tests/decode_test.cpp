// Decoding to pixels through the public decompression functions, against opj_decompress
// on the conformance codestreams: whole images on both number paths, reduced
// resolutions, regions, scaling, truncated streams and the output formats.
#include "jp2_decode_util.h"

#include "jpeg2000/jp2_adt_image.h"

#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace jp2_test;

std::string ConformanceDir()
{
    return vorlex_test::SharedTestData("jpeg2000-conformance");
}

#define SKIP_WITHOUT_PEERS()                                                                                       \
    do {                                                                                                           \
        if (ConformanceDir().empty())                                                                              \
            GTEST_SKIP() << "the JPEG 2000 conformance codestreams are not available (shared test data)";          \
        if (!vorlex_test::HaveTool("opj_decompress"))                                                              \
            GTEST_SKIP() << "opj_decompress (libopenjp2-tools) is not installed";                                  \
    } while (0)

uint64_t Be32(std::string const& s, uint64_t p)
{
    return uint64_t(uint8_t(s[p])) << 24 | uint64_t(uint8_t(s[p + 1])) << 16 | uint64_t(uint8_t(s[p + 2])) << 8 |
           uint8_t(s[p + 3]);
}

// The contents of the first contiguous codestream box, or the bytes themselves for a
// bare codestream.
std::string Codestream(std::string const& file)
{
    if (file.size() >= 2 && uint8_t(file[0]) == 0xFF && uint8_t(file[1]) == 0x4F)
        return file;
    uint64_t p = 0;
    while (p + 8 <= file.size()) {
        uint64_t length = Be32(file, p);
        uint64_t header = 8;
        if (length == 1) {
            length = Be32(file, p + 12);
            header = 16;
        }
        if (file.compare(p + 4, 4, "jp2c") == 0)
            return file.substr(p + header, length ? length - header : std::string::npos);
        if (length == 0)
            break;
        p += length;
    }
    return {};
}

// The reference decode of opj_decompress: one plane per component. Three sub-sampled
// components are taken for YCbCr and converted by the tool, so such images are decoded
// one component at a time.
std::vector<Plane> Reference(std::string const& codestream, std::string const& options = "", bool per_component = false)
{
    std::string const dir = vorlex_test::NewScratchFolder("opj");
    std::string const in = dir + "/in.j2k";
    vorlex_test::WriteFile(in, codestream);
    auto run = [&](std::string const& more) {
        vorlex_test::RunCommand("opj_decompress -threads 1 -quiet -i " + vorlex_test::ShellQuote(in) + " -o " +
                                vorlex_test::ShellQuote(dir + "/x.pgx") + " " + options + more + " 2>&1");
    };
    std::vector<Plane> planes;
    if (!per_component)
        run("");
    for (int c = 0;; ++c) {
        if (per_component) {
            std::filesystem::remove(dir + "/x_0.pgx");
            run(" -c " + std::to_string(c));
        }
        Plane p;
        if (!ReadPgx(dir + (per_component ? "/x_0.pgx" : "/x_" + std::to_string(c) + ".pgx"), &p))
            break;
        planes.push_back(std::move(p));
    }
    std::filesystem::remove_all(dir);
    return planes;
}

bool SubSampled(Decoded const& d)
{
    for (Plane const& p : d.planes)
        if (p.width != d.planes[0].width || p.height != d.planes[0].height)
            return true;
    return false;
}

struct Limit {
    std::vector<int64_t> peak;
    std::vector<double> mse;
};

// Peak and MSE limits of the 9-7 streams (component by component); every other stream
// must decode exactly.
std::map<std::string, Limit> const& Limits()
{
    static std::map<std::string, Limit> const limits = {
        {"p0_04", {{5, 4, 6}, {0.776, 0.626, 1.070}}},
        {"p0_05", {{2, 2, 2, 0}, {0.302, 0.307, 0.269, 0}}},
        {"p0_06", {{635, 403, 378, 0}, {11287, 6124, 3968, 0}}},
        {"p1_02", {{5, 4, 6}, {0.765, 0.616, 1.051}}},
        {"p1_03", {{2, 2, 1, 0}, {0.300, 0.210, 0.200, 0}}},
        {"p1_04", {{624}, {3080}}},
        {"p1_05", {{40, 40, 40}, {8.458, 9.816, 10.154}}},
        {"p1_06", {{2, 2, 2}, {0.6, 0.6, 0.6}}},
        // 9-7 files outside the tables: a float rounding apart.
        {"subsampling_1", {{1, 1, 1}, {0.001, 0.001, 0.001}}},
        {"subsampling_2", {{1, 1, 1}, {0.001, 0.001, 0.001}}},
        {"zoo2", {{1, 1, 1}, {0.001, 0.001, 0.001}}},
    };
    return limits;
}

std::vector<std::string> AllFiles()
{
    std::vector<std::string> files;
    std::string const dir = ConformanceDir();
    if (dir.empty())
        return files;
    for (auto const& e : std::filesystem::directory_iterator(dir)) {
        std::string const ext = e.path().extension().string();
        if (ext == ".j2k" || ext == ".j2c" || ext == ".jp2")
            files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string Stem(std::string const& path)
{
    return std::filesystem::path(path).stem().string();
}

// Every component of the decode against the reference, within the limits of the stream.
void ExpectMatches(std::string const& name, Decoded const& ours, std::vector<Plane> const& ref,
                   std::string const& what)
{
    ASSERT_EQ(ours.start, 0) << name << what << ": " << JP2_Error_Name(ours.start);
    ASSERT_EQ(ours.result, 0) << name << what << ": " << JP2_Error_Name(ours.result);
    ASSERT_FALSE(ours.out_of_range) << name << what;
    ASSERT_EQ(ours.planes.size(), ref.size()) << name << what;
    auto const limit = Limits().find(name);
    for (uint64_t c = 0; c < ref.size(); ++c) {
        ErrorMeasure const m = Compare(ours.planes[c], ref[c]);
        ASSERT_TRUE(m.same_size) << name << what << " component " << c << ": " << ours.planes[c].width << "x"
                                 << ours.planes[c].height << " against " << ref[c].width << "x" << ref[c].height;
        EXPECT_EQ(std::count(ours.planes[c].written.begin(), ours.planes[c].written.end(), 0), 0)
            << name << what << " component " << c << " has samples never delivered";
        if (limit == Limits().end()) {
            EXPECT_EQ(m.peak, 0) << name << what << " component " << c << " (MSE " << m.mse << ")";
        } else {
            int64_t const peak = c < limit->second.peak.size() ? limit->second.peak[c] : 0;
            double const mse = c < limit->second.mse.size() ? limit->second.mse[c] : 0;
            EXPECT_LE(m.peak, peak) << name << what << " component " << c;
            EXPECT_LE(m.mse, mse) << name << what << " component " << c;
        }
    }
}

TEST(Conformance, WholeDecodesMatchOpenJpeg)
{
    SKIP_WITHOUT_PEERS();
    for (std::string const& path : AllFiles()) {
        std::string const name = Stem(path);
        std::string const cs = Codestream(vorlex_test::ReadFile(path));
        ASSERT_FALSE(cs.empty()) << name;
        Decoded const ours = Decode(cs);
        std::vector<Plane> const ref = Reference(cs, "", SubSampled(ours));
        ASSERT_FALSE(ref.empty()) << name;
        ExpectMatches(name, ours, ref, "");
    }
}

// The conformance codestream of a name (the contents of its codestream box for a file).
std::string Stream(std::string const& name)
{
    for (char const* ext : {".j2k", ".j2c", ".jp2"}) {
        std::string const bytes = vorlex_test::ReadFile(ConformanceDir() + "/" + name + ext);
        if (!bytes.empty())
            return Codestream(bytes);
    }
    return {};
}

bool IsReversible(std::string const& name)
{
    return Limits().count(name) == 0 && name != "p0_09";
}

// Property 16 takes every tile-component to the 32-bit path.
TEST(Conformance, HighPrecisionDecodesMatchOpenJpeg)
{
    SKIP_WITHOUT_PEERS();
    for (std::string const& path : AllFiles()) {
        std::string const name = Stem(path);
        std::string const cs = Codestream(vorlex_test::ReadFile(path));
        DecodeOptions o;
        o.high_precision = true;
        Decoded const ours = Decode(cs, o);
        std::vector<Plane> const ref = Reference(cs, "", SubSampled(ours));
        ExpectMatches(name, ours, ref, " (32-bit)");
    }
}

// Down-scaling by 2^r drops r resolution levels, as opj_decompress -r r does: exact for
// the 5-3 streams, within the class-0 limits of component 0 for the 9-7 ones.
TEST(ReducedResolution, MatchesOpenJpeg)
{
    SKIP_WITHOUT_PEERS();
    struct Case {
        char const* name;
        uint64_t r;
        int64_t peak;
        double mse;
    };
    Case const cases[] = {{"p0_04", 3, 33, 55.8}, {"p0_05", 3, 54, 68},  {"p0_06", 3, 109, 743},
                          {"p0_08", 5, 0, 0},     {"p0_09", 2, 4, 1.47}, {"p0_14", 2, 0, 0},
                          {"p1_02", 3, 35, 74},   {"p1_03", 3, 28, 18.8}, {"p1_05", 4, 40, 8.458}};
    for (Case const& c : cases) {
        std::string const cs = Stream(c.name);
        DecodeOptions o;
        o.down = uint64_t(1) << c.r;
        Decoded const ours = Decode(cs, o);
        ASSERT_EQ(ours.start, 0) << c.name;
        ASSERT_EQ(ours.result, 0) << c.name << ": " << JP2_Error_Name(ours.result);
        std::vector<Plane> const ref = Reference(cs, "-r " + std::to_string(c.r), SubSampled(ours));
        ASSERT_FALSE(ref.empty()) << c.name;
        bool const exact = IsReversible(c.name);
        uint64_t const compared = exact ? ref.size() : 1;
        for (uint64_t k = 0; k < compared; ++k) {
            ErrorMeasure const m = Compare(ours.planes[k], ref[k]);
            ASSERT_TRUE(m.same_size) << c.name << " component " << k << ": " << ours.planes[k].width << "x"
                                     << ours.planes[k].height << " against " << ref[k].width << "x" << ref[k].height;
            EXPECT_LE(m.peak, c.peak) << c.name << " component " << k;
            EXPECT_LE(m.mse, c.mse) << c.name << " component " << k;
        }
    }
}

// The part of a plane inside [x0, x1) x [y0, y1).
Plane Crop(Plane const& p, uint64_t x0, uint64_t x1, uint64_t y0, uint64_t y1)
{
    Plane c;
    c.width = x1 - x0;
    c.height = y1 - y0;
    c.bits = p.bits;
    c.is_signed = p.is_signed;
    for (uint64_t y = y0; y < y1; ++y)
        for (uint64_t x = x0; x < x1; ++x) {
            c.samples.push_back(p.At(x, y));
            c.written.push_back(p.written[y * p.width + x]);
        }
    return c;
}

// The region of every output channel's component for a request, as the getter says.
std::vector<std::array<uint64_t, 4>> ComponentRegions(std::string const& cs, DecodeOptions const& o)
{
    std::vector<std::array<uint64_t, 4>> regions;
    JP2_Decompress_Handle h = nullptr;
    if (JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, ReadBytes, reinterpret_cast<uint64_t>(&cs)) != 0)
        return regions;
    if (o.down != 1)
        JP2_Decompress_SetProp(h, JP2_Prop_Scale_Down, o.down);
    if (o.up != 1)
        JP2_Decompress_SetProp(h, JP2_Prop_Scale_Up, o.up);
    uint64_t n = 0;
    JP2_Decompress_GetProp(h, JP2_Prop_Number_Of_Components, &n, 0, 0);
    for (uint64_t c = 0; c < n; ++c) {
        std::array<uint64_t, 4> r{};
        JP2_Decompress_GetComponentRegion(h, r.data(), static_cast<int16_t>(h->format->order[c]), o.x0, o.x1, o.y0,
                                          o.y1);
        regions.push_back(r);
    }
    JP2_Decompress_End(h);
    return regions;
}

// Random rectangles decode exactly the crops of the whole image, also scaled, and the
// callback counts rows and columns from the region's corner.
TEST(Regions, AreCropsOfTheWholeImage)
{
    if (ConformanceDir().empty())
        GTEST_SKIP() << "the JPEG 2000 conformance codestreams are not available (shared test data)";
    uint64_t seed = 12345;
    auto next = [&seed](uint64_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return n ? (seed >> 33) % n : 0;
    };
    for (char const* name : {"p0_01", "p0_03", "p0_04", "p0_10", "p1_05", "p1_06", "a3_mono", "b2_mono", "d2_colr",
                             "g1_colr", "p0_05", "subsampling_2", "p1_01"}) {
        std::string const cs = Stream(name);
        for (uint64_t down : {1, 2, 8}) {
            DecodeOptions whole_options;
            whole_options.down = down;
            Decoded const whole = Decode(cs, whole_options);
            ASSERT_EQ(whole.result, 0) << name;
            uint64_t const W = whole.planes[0].width, H = whole.planes[0].height;
            for (int i = 0; i < 3; ++i) {
                DecodeOptions o = whole_options;
                o.region = true;
                o.x0 = next(W);
                o.x1 = o.x0 + 1 + next(W - o.x0);
                o.y0 = next(H);
                o.y1 = o.y0 + 1 + next(H - o.y0);
                std::vector<std::array<uint64_t, 4>> const regions = ComponentRegions(cs, o);
                Decoded const part = Decode(cs, o);
                std::string const what = std::string(name) + " /" + std::to_string(down) + " [" + std::to_string(o.x0) +
                                         "," + std::to_string(o.x1) + ")x[" + std::to_string(o.y0) + "," +
                                         std::to_string(o.y1) + ")";
                if (part.result == JP2_Error_Invalid_Region)
                    continue;  // a sub-sampled component without a sample in the rectangle
                ASSERT_EQ(part.result, 0) << what << ": " << JP2_Error_Name(part.result);
                ASSERT_FALSE(part.out_of_range) << what;
                for (uint64_t c = 0; c < part.planes.size(); ++c) {
                    auto const& r = regions[c];
                    Plane const expected = Crop(whole.planes[c], r[0], r[1], r[2], r[3]);
                    ErrorMeasure const m = Compare(part.planes[c], expected);
                    ASSERT_TRUE(m.same_size) << what << " component " << c;
                    EXPECT_EQ(m.peak, 0) << what << " component " << c;
                    EXPECT_EQ(std::count(part.planes[c].written.begin(), part.planes[c].written.end(), 0), 0)
                        << what << " component " << c;
                }
            }
        }
    }
}

// A decoding area of opj_decompress lies on the reference grid: our region in component
// 0's grid, shifted by that component's origin and stretched by its sub-sampling.
TEST(Regions, MatchOpenJpegDecodingAreas)
{
    SKIP_WITHOUT_PEERS();
    struct Case {
        char const* name;
        uint64_t x0, x1, y0, y1;
    };
    Case const cases[] = {{"p0_03", 100, 200, 40, 180}, {"p1_04", 300, 777, 500, 901}, {"a4_colr", 40, 200, 70, 120},
                          {"p0_14", 3, 40, 7, 31},      {"b1_mono", 90, 300, 10, 170}, {"p1_01", 7, 50, 9, 90}};
    for (Case const& c : cases) {
        std::string const cs = Stream(c.name);
        DecodeOptions o;
        o.region = true;
        o.x0 = c.x0;
        o.x1 = c.x1;
        o.y0 = c.y0;
        o.y1 = c.y1;
        Decoded const ours = Decode(cs, o);
        ASSERT_EQ(ours.result, 0) << c.name << ": " << JP2_Error_Name(ours.result);
        JP2_Decompress_Handle h = nullptr;
        ASSERT_EQ(JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, ReadBytes, reinterpret_cast<uint64_t>(&cs)), 0);
        uint64_t const dx = h->image->XRsiz[0], dy = h->image->YRsiz[0];
        uint64_t const ox = (h->image->XOsiz + dx - 1) / dx, oy = (h->image->YOsiz + dy - 1) / dy;
        JP2_Decompress_End(h);
        std::vector<Plane> const ref =
            Reference(cs, "-d " + std::to_string((c.x0 + ox) * dx) + "," + std::to_string((c.y0 + oy) * dy) + "," +
                              std::to_string((c.x1 + ox) * dx) + "," + std::to_string((c.y1 + oy) * dy),
                      SubSampled(ours));
        ExpectMatches(c.name, ours, ref, " (area)");
    }
}

// The up-scaling filter: between two rows of a tile-component the rows are interpolated
// at i / u, along a row each sample widens to u samples towards the next, and the last row
// and column repeat.
std::vector<int64_t> UpscaleByFormula(Plane const& p, uint64_t u)
{
    uint64_t const n = p.width, W = n * u;
    std::vector<int64_t> out(W * p.height * u);
    for (uint64_t y = 0; y < p.height; ++y) {
        uint64_t const next = y + 1 < p.height ? y + 1 : y;
        for (uint64_t i = 0; i < u; ++i) {
            std::vector<int64_t> V(n);
            for (uint64_t j = 0; j < n; ++j) {
                int64_t const A = p.At(j, y), B = p.At(j, next);
                V[j] = A + (B - A) * int64_t(i) / int64_t(u);
            }
            int64_t* row = &out[(y * u + i) * W];
            for (uint64_t j = 0; j + 1 < n; ++j)
                for (uint64_t t = 0; t < u; ++t)
                    row[u * j + t] = V[j] + int64_t(t) * (V[j + 1] - V[j]) / int64_t(u);
            for (uint64_t t = 0; t < u; ++t)
                row[u * (n - 1) + t] = V[n - 1];
        }
    }
    return out;
}

TEST(Scaling, UpscalingFollowsTheInterpolation)
{
    if (ConformanceDir().empty())
        GTEST_SKIP() << "the JPEG 2000 conformance codestreams are not available (shared test data)";
    // Single-tile images: the interpolation runs over the whole component.
    for (char const* name : {"p0_12", "p0_09", "a1_mono", "p0_14"}) {
        std::string const cs = Stream(name);
        Decoded const native = Decode(cs);
        ASSERT_EQ(native.result, 0) << name;
        for (uint64_t u : {2, 4, 32}) {
            if (u == 32 && native.planes[0].width > 64)
                continue;
            DecodeOptions o;
            o.up = u;
            Decoded const up = Decode(cs, o);
            ASSERT_EQ(up.result, 0) << name << " x" << u;
            for (uint64_t c = 0; c < up.planes.size(); ++c) {
                ASSERT_EQ(up.planes[c].width, native.planes[c].width * u) << name;
                ASSERT_EQ(up.planes[c].height, native.planes[c].height * u) << name;
                EXPECT_EQ(up.planes[c].samples, UpscaleByFormula(native.planes[c], u)) << name << " x" << u << " " << c;
            }
            // A region of the up-scaled image is its crop.
            DecodeOptions r = o;
            r.region = true;
            r.x0 = up.planes[0].width / 3;
            r.x1 = up.planes[0].width - 1;
            r.y0 = 1;
            r.y1 = up.planes[0].height / 2 + 1;
            Decoded const part = Decode(cs, r);
            ASSERT_EQ(part.result, 0) << name;
            EXPECT_EQ(part.planes[0].samples, Crop(up.planes[0], r.x0, r.x1, r.y0, r.y1).samples) << name << " x" << u;
        }
    }
}

// Down-scaling past the decomposition levels averages the rest: each output sample is
// the running mean over its rows of the row means of its columns.
TEST(Scaling, DownscalingAveragesWhatTheLevelsLeave)
{
    if (ConformanceDir().empty())
        GTEST_SKIP() << "the JPEG 2000 conformance codestreams are not available (shared test data)";
    // p0_11 has no decomposition level: every factor is left to the filter.
    std::string const cs = Stream("p0_11");
    Decoded const native = Decode(cs);
    ASSERT_EQ(native.result, 0);
    DecodeOptions o;
    o.down = 4;
    Decoded const down = Decode(cs, o);
    ASSERT_EQ(down.result, 0);
    Plane const& n = native.planes[0];
    ASSERT_EQ(down.planes[0].width, (n.width + 3) / 4);
    for (uint64_t x = 0; x < down.planes[0].width; ++x) {
        int64_t sum = 0, count = 0;
        for (uint64_t s = 0; s < n.width; ++s)
            if (s * down.planes[0].width / n.width == x) {
                sum += n.At(s, 0);
                ++count;
            }
        EXPECT_EQ(down.planes[0].At(x, 0), sum / count) << x;
    }
}

TEST(Scaling, FactorsAreChecked)
{
    if (ConformanceDir().empty())
        GTEST_SKIP() << "the JPEG 2000 conformance codestreams are not available (shared test data)";
    std::string const cs = Stream("p0_12");  // 3 x 5
    JP2_Decompress_Handle h = nullptr;
    ASSERT_EQ(JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, ReadBytes, reinterpret_cast<uint64_t>(&cs)), 0);
    EXPECT_EQ(JP2_Decompress_SetProp(h, JP2_Prop_Scale_Down, 3), JP2_Error_Invalid_Property_Value);
    EXPECT_EQ(JP2_Decompress_SetProp(h, JP2_Prop_Scale_Down, 0), JP2_Error_Invalid_Property_Value);
    EXPECT_EQ(JP2_Decompress_SetProp(h, JP2_Prop_Scale_Up, 64), JP2_Error_Scale_Factor_Is_Too_Large);
    EXPECT_EQ(JP2_Decompress_SetProp(h, JP2_Prop_Scale_Up, 6), JP2_Error_Invalid_Property_Value);
    uint64_t w = 0, hgt = 0;
    ASSERT_EQ(JP2_Decompress_SetProp(h, JP2_Prop_Scale_Up, 2), 0);
    JP2_Decompress_GetProp(h, JP2_Prop_Component_Width, &w, 0, 0);
    JP2_Decompress_GetProp(h, JP2_Prop_Component_Height, &hgt, 0, 0);
    EXPECT_EQ(w, 6u);
    EXPECT_EQ(hgt, 10u);
    ASSERT_EQ(JP2_Decompress_SetProp(h, JP2_Prop_Scale_Down, 4), 0);
    JP2_Decompress_GetProp(h, JP2_Prop_Component_Width, &w, 0, 0);
    EXPECT_EQ(w, 1u);
    // Up factor 0 is taken and empties every region.
    ASSERT_EQ(JP2_Decompress_SetProp(h, JP2_Prop_Scale_Up, 0), 0);
    JP2_Decompress_SetProp(h, JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(&StoreRun));
    EXPECT_EQ(JP2_Decompress_Image(h), JP2_Error_Invalid_Region);
    JP2_Decompress_End(h);
    // p1_07: component 0 spans samples 1 and 2 of its grid, which a factor of 4 merges into none.
    std::string const small = Stream("p1_07");
    ASSERT_EQ(JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, ReadBytes, reinterpret_cast<uint64_t>(&small)), 0);
    EXPECT_EQ(JP2_Decompress_SetProp(h, JP2_Prop_Scale_Down, 2), 0);
    EXPECT_EQ(JP2_Decompress_SetProp(h, JP2_Prop_Scale_Down, 4), JP2_Error_Scale_Factor_Is_Too_Large);
    JP2_Decompress_End(h);
}

} // namespace
