// Decoding to pixels through the public decompression functions, against opj_decompress
// on the conformance codestreams: whole images on both number paths, reduced
// resolutions, regions, scaling, truncated streams and the output formats.
#include "jp2_decode_util.h"

#include "jpeg2000/image/jp2_adt_image.h"
#include "jpeg2000/image/jp2_adt_tile_array.h"

#include "vorlex_test_env.h"
#include "vorlex_test_jp2.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace jp2_test;

// An empty result is how the tests tell that the shared data is not there, so each one has to
// check it before building a path from it.
std::string ConformanceDir()
{
    return vorlex_test::SharedTestData("jpeg2000-conformance");
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would run on. The do/while makes it one statement that
// takes a semicolon.
#define SKIP_WITHOUT_PEERS()                                                                                       \
    do {                                                                                                           \
        if (ConformanceDir().empty())                                                                              \
            GTEST_SKIP() << "the JPEG 2000 conformance codestreams are not available (shared test data)";          \
        if (!vorlex_test::HaveTool("opj_decompress"))                                                              \
            GTEST_SKIP() << "opj_decompress (libopenjp2-tools) is not installed";                                  \
    } while (0)

// Reads four bytes, most significant first; 00 00 01 2C gives 300. Each char goes through uint8_t
// because a plain char may be negative and would smear its sign over the higher bytes, and is
// widened before the shift so that a top byte of 0x80 or more does not overflow an int. The caller
// must know that p + 3 is inside the string.
uint64_t Be32(std::string const& s, uint64_t p)
{
    return uint64_t(uint8_t(s[p])) << 24 | uint64_t(uint8_t(s[p + 1])) << 16 | uint64_t(uint8_t(s[p + 2])) << 8 |
           uint8_t(s[p + 3]);
}

// The contents of the first contiguous codestream box, or the bytes themselves for a
// bare codestream.
std::string Codestream(std::string const& file)
{
    // FF 4F is the SOC marker that begins every JPEG 2000 codestream. A JP2 file begins with a box
    // length instead, so two bytes are enough to tell them apart.
    if (file.size() >= 2 && uint8_t(file[0]) == 0xFF && uint8_t(file[1]) == 0x4F)
        return file;
    // Walks the top-level boxes. Each starts with a four-byte length, which counts the header too,
    // and a four-byte type, so adding the length to p lands on the next box.
    uint64_t p = 0;
    while (p + 8 <= file.size()) {
        uint64_t length = Be32(file, p);
        uint64_t header = 8;
        // Length 1 announces a 64-bit length after the type. Its low four bytes lie at p + 12, and
        // the contents then begin 16 bytes into the box instead of 8.
        if (length == 1) {
            length = Be32(file, p + 12);
            header = 16;
        }
        // The stored length includes the header, so a box of length 108 with the short header
        // holds 100 bytes of codestream. Length 0 means the box runs to the end of the file, which
        // substr expresses as npos.
        if (file.compare(p + 4, 4, "jp2c") == 0)
            return file.substr(p + header, length ? length - header : std::string::npos);
        // A box of length 0 is the last one. Without this exit p would stop advancing and the loop
        // would never end.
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
    // The text in more is glued directly to options, which is why the caller passes it with a
    // leading space. The outcome of the command is not looked at here; a failed run shows as a PGX
    // file that cannot be read.
    auto run = [&](std::string const& more) {
        vorlex_test::RunCommand("opj_decompress -threads 1 -quiet -i " + vorlex_test::ShellQuote(in) + " -o " +
                                vorlex_test::ShellQuote(dir + "/x.pgx") + " " + options + more + " 2>&1");
    };
    std::vector<Plane> planes;
    if (!per_component)
        run("");
    // The number of components is not known here, so the loop has no bound of its own and ends at
    // the first file that ReadPgx does not accept. An empty result therefore means that not even
    // component 0 was written.
    for (int c = 0;; ++c) {
        if (per_component) {
            // A per-component run writes to the same x_0.pgx each time. Were the old file left in
            // place, a run past the last component would leave it to be read again, and the loop
            // would not end.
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

// Compares the decoded sizes with those of component 0, so an image whose components are all
// reduced alike counts as not sub-sampled. With no planes the loop does not run, planes[0] is not
// touched and the answer is false.
bool SubSampled(Decoded const& d)
{
    for (Plane const& p : d.planes)
        if (p.width != d.planes[0].width || p.height != d.planes[0].height)
            return true;
    return false;
}

// Both lists are indexed by component and hold the largest difference still accepted. A component
// past the end of a list gets the limit 0, which means an exact match.
struct Limit {
    std::vector<int64_t> peak;
    std::vector<double> mse;
};

// Peak and MSE limits of the 9-7 streams (component by component); every other stream
// must decode exactly.
std::map<std::string, Limit> const& Limits()
{
    // Built on the first call and shared from then on. Callers compare an iterator from one call
    // with end() from another, which is valid only because both calls return the same map.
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
    // directory_iterator throws on an empty path, so missing data has to end here as an empty
    // list.
    if (dir.empty())
        return files;
    for (auto const& e : std::filesystem::directory_iterator(dir)) {
        std::string const ext = e.path().extension().string();
        if (ext == ".j2k" || ext == ".j2c" || ext == ".jp2")
            files.push_back(e.path().string());
    }
    // The order of directory_iterator is unspecified; sorting makes the tests visit the streams,
    // and report failures, in the same order on every machine.
    std::sort(files.begin(), files.end());
    return files;
}

// Turns a path such as dir/p0_04.j2k into p0_04, the form in which Limits() keys its entries.
std::string Stem(std::string const& path)
{
    return std::filesystem::path(path).stem().string();
}

// Every component of the decode against the reference, within the limits of the stream.
void ExpectMatches(std::string const& name, Decoded const& ours, std::vector<Plane> const& ref,
                   std::string const& what)
{
    // An ASSERT in this function returns from this function only. The test that called it goes on
    // with its next stream, so one bad stream does not hide the results of the others.
    ASSERT_EQ(ours.start, 0) << name << what << ": " << JP2_Error_Name(ours.start);
    ASSERT_EQ(ours.result, 0) << name << what << ": " << JP2_Error_Name(ours.result);
    ASSERT_FALSE(ours.out_of_range) << name << what;
    // Has to hold before the loop, which indexes our planes by the component count of the
    // reference.
    ASSERT_EQ(ours.planes.size(), ref.size()) << name << what;
    auto const limit = Limits().find(name);
    for (uint64_t c = 0; c < ref.size(); ++c) {
        ErrorMeasure const m = Compare(ours.planes[c], ref[c]);
        ASSERT_TRUE(m.same_size) << name << what << " component " << c << ": " << ours.planes[c].width << "x"
                                 << ours.planes[c].height << " against " << ref[c].width << "x" << ref[c].height;
        // A sample that was never delivered keeps its initial value and could match the reference
        // by chance. The written flags catch that case, which the error measure alone would miss.
        EXPECT_EQ(std::count(ours.planes[c].written.begin(), ours.planes[c].written.end(), 0), 0)
            << name << what << " component " << c << " has samples never delivered";
        if (limit == Limits().end()) {
            EXPECT_EQ(m.peak, 0) << name << what << " component " << c << " (MSE " << m.mse << ")";
        } else {
            // For p0_05 the table gives component 3 a peak of 0, so that component must be exact
            // while the other three may be off by 2.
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
        // Our decode has to come first: the sizes of its planes decide whether the reference tool
        // is run once or once per component.
        Decoded const ours = Decode(cs);
        std::vector<Plane> const ref = Reference(cs, "", SubSampled(ours));
        // Without this stop, a tool that produced nothing would show up only as a mismatch in the
        // number of components.
        ASSERT_FALSE(ref.empty()) << name;
        ExpectMatches(name, ours, ref, "");
    }
}

// The conformance codestream of a name (the contents of its codestream box for a file).
std::string Stream(std::string const& name)
{
    // The extensions are tried in this order and an empty read counts as no such file. When none
    // of them gives bytes the result is empty, which a caller has to expect.
    for (char const* ext : {".j2k", ".j2c", ".jp2"}) {
        std::string const bytes = vorlex_test::ReadFile(ConformanceDir() + "/" + name + ext);
        if (!bytes.empty())
            return Codestream(bytes);
    }
    return {};
}

// A stream without an entry in Limits() must decode exactly at full size. p0_09 has no entry
// either, yet its reduced decode is given a tolerance of 4 below, so it has to be left out by
// name.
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
        // The limits stay those of the default path: ExpectMatches looks them up by name only, so
        // a stream that must be exact there must be exact here too.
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
    // r is the number of resolution levels to drop; peak and mse bound the error in whichever
    // components are compared.
    struct Case {
        char const* name;
        uint64_t r;
        int64_t peak;
        double mse;
    };
    // The zero limits of p0_08 and p0_14 turn the upper bounds below into a demand for equality.
    Case const cases[] = {{"p0_04", 3, 33, 55.8}, {"p0_05", 3, 54, 68},  {"p0_06", 3, 109, 743},
                          {"p0_08", 5, 0, 0},     {"p0_09", 2, 4, 1.47}, {"p0_14", 2, 0, 0},
                          {"p1_02", 3, 35, 74},   {"p1_03", 3, 28, 18.8}, {"p1_05", 4, 40, 8.458}};
    for (Case const& c : cases) {
        std::string const cs = Stream(c.name);
        DecodeOptions o;
        // The library takes a factor and the tool a count of levels: r = 3 becomes a factor of 8
        // here and stays 3 in the -r option.
        o.down = uint64_t(1) << c.r;
        Decoded const ours = Decode(cs, o);
        ASSERT_EQ(ours.start, 0) << c.name;
        ASSERT_EQ(ours.result, 0) << c.name << ": " << JP2_Error_Name(ours.result);
        std::vector<Plane> const ref = Reference(cs, "-r " + std::to_string(c.r), SubSampled(ours));
        ASSERT_FALSE(ref.empty()) << c.name;
        bool const exact = IsReversible(c.name);
        // The inexact limits apply to component 0 alone, so the other components of those streams
        // are not compared; an exact stream has every component checked.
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
    // Both ranges are half-open: columns 2 to 5 and rows 1 to 3 give a plane of 3 x 2. The ends
    // must not be smaller than the starts, as the sizes are unsigned differences, nor lie outside
    // the source plane, which is read without a check.
    Plane c;
    c.width = x1 - x0;
    c.height = y1 - y0;
    c.bits = p.bits;
    c.is_signed = p.is_signed;
    for (uint64_t y = y0; y < y1; ++y)
        for (uint64_t x = x0; x < x1; ++x) {
            c.samples.push_back(p.At(x, y));
            // The flags are copied along with the samples so that a crop stays a complete Plane,
            // with one flag for each sample.
            c.written.push_back(p.written[y * p.width + x]);
        }
    return c;
}

// The region of every output channel's component for a request, as the getter says.
std::vector<std::array<uint64_t, 4>> ComponentRegions(std::string const& cs, DecodeOptions const& o)
{
    std::vector<std::array<uint64_t, 4>> regions;
    JP2_Decompress_Handle h = nullptr;
    // The address of the string travels as an integer to the read callback, so cs has to stay in
    // place until the handle is ended. A failed start gives an empty list.
    if (JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, ReadBytes, reinterpret_cast<uint64_t>(&cs)) != 0)
        return regions;
    // The factors have to be set before any region is asked for, because the coordinates in the
    // options count samples of the scaled image.
    if (o.down != 1)
        JP2_Decompress_SetProp(h, JP2_Prop_Scale_Down, o.down);
    if (o.up != 1)
        JP2_Decompress_SetProp(h, JP2_Prop_Scale_Up, o.up);
    uint64_t n = 0;
    JP2_Decompress_GetProp(h, JP2_Prop_Number_Of_Components, &n, 0, 0);
    for (uint64_t c = 0; c < n; ++c) {
        std::array<uint64_t, 4> r{};
        // format->order[c] names the component behind output channel c. Going through it keeps
        // entry c of the result in step with plane c of a decode. The four values are read back as
        // x0, x1, y0, y1.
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
    // The seed is fixed, so every run tries the same rectangles and a failure can be repeated.
    uint64_t seed = 12345;
    auto next = [&seed](uint64_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, so the lowest 33 are thrown
        // away before the remainder is taken. The test on n avoids a division by zero.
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
            // Rectangles are drawn in the scaled grid of component 0; for the other components
            // ComponentRegions says what they cover.
            uint64_t const W = whole.planes[0].width, H = whole.planes[0].height;
            for (int i = 0; i < 3; ++i) {
                DecodeOptions o = whole_options;
                o.region = true;
                o.x0 = next(W);
                // Keeps the rectangle non-empty and inside the image: with W = 100 and x0 = 40,
                // next(60) gives 0 to 59, so x1 lies between 41 and 100.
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
                    // The comparison is with our own whole decode and not with another decoder, so
                    // even the 9-7 streams have no tolerance here.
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
        // A second handle is opened just to read the image geometry; Decode does not hand out the
        // one it used.
        ASSERT_EQ(JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, ReadBytes, reinterpret_cast<uint64_t>(&cs)), 0);
        uint64_t const dx = h->image->XRsiz[0], dy = h->image->YRsiz[0];
        // The first sample of component 0 lies at its offset divided by the sub-sampling, rounded
        // up. With an offset of 5 and a step of 2 that is sample 3, so a region starting at column
        // 7 starts at (7 + 3) * 2 = 20 on the reference grid.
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
        // In the last row next is the row itself, so B - A is 0 and all u output rows repeat it.
        uint64_t const next = y + 1 < p.height ? y + 1 : y;
        for (uint64_t i = 0; i < u; ++i) {
            std::vector<int64_t> V(n);
            for (uint64_t j = 0; j < n; ++j) {
                int64_t const A = p.At(j, y), B = p.At(j, next);
                // Signed arithmetic is needed throughout: an unsigned i or u would turn a negative
                // difference into a huge number. The division cuts towards zero, so from 10 to 7
                // halfway is 10 + (-3 / 2) = 9, not 8.
                V[j] = A + (B - A) * int64_t(i) / int64_t(u);
            }
            int64_t* row = &out[(y * u + i) * W];
            // The horizontal step works on the already rounded values of V, so swapping the two
            // steps could change the result. With V = 10, 20 and u = 4 the row is 10, 12, 15, 17,
            // and then 20 four times from the loop below.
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
            // A factor of 32 multiplies the number of samples by 1024, so it is tried on small
            // images only.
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
            // The crop avoids the outer edges on purpose of the arithmetic: for a 6 x 10 result it
            // covers columns 2 to 4 and rows 1 to 5, so it starts in the middle of an interpolated
            // group.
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
    // The width is rounded up, so a last group of fewer than four columns still gives a sample.
    ASSERT_EQ(down.planes[0].width, (n.width + 3) / 4);
    for (uint64_t x = 0; x < down.planes[0].width; ++x) {
        int64_t sum = 0, count = 0;
        // Assigns the source columns to outputs by proportion, not in fixed fours. With 10 columns
        // and 3 outputs, columns 0 to 3 go to output 0, 4 to 6 to output 1 and 7 to 9 to output 2.
        // The mean is cut towards zero, as in the filter.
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
    // 3 and 6 are refused as values because they are not powers of two. An up factor of 64 has the
    // right form but is beyond the range, and gets a different error.
    EXPECT_EQ(JP2_Decompress_SetProp(h, JP2_Prop_Scale_Down, 3), JP2_Error_Invalid_Property_Value);
    EXPECT_EQ(JP2_Decompress_SetProp(h, JP2_Prop_Scale_Down, 0), JP2_Error_Invalid_Property_Value);
    EXPECT_EQ(JP2_Decompress_SetProp(h, JP2_Prop_Scale_Up, 64), JP2_Error_Scale_Factor_Is_Too_Large);
    EXPECT_EQ(JP2_Decompress_SetProp(h, JP2_Prop_Scale_Up, 6), JP2_Error_Invalid_Property_Value);
    uint64_t w = 0, hgt = 0;
    // A factor that is taken shows at once in the reported sizes, before anything is decoded: 3 x
    // 5 becomes 6 x 10.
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
    // The callback has to be set first; without one JP2_Decompress_Image stops with
    // JP2_Error_Invalid_Pointer and the empty region would not be what is tested.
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

// A handle over a conformance stream, for the tests of the calls themselves.
struct Handle {
    // The handle's read callback is given the address of this member, and after Capture() the
    // output callback is given the address of d. An object of this type must therefore stay where
    // it was constructed for as long as h is open.
    std::string bytes;
    JP2_Decompress_Handle h = nullptr;
    Decoded d;

    explicit Handle(std::string cs) : bytes(std::move(cs))
    {
        // EXPECT and not ASSERT, since the latter contains a return with a value, which a
        // constructor may not have. A failed start is thus recorded and construction completes,
        // and the destructor tests h before ending it.
        EXPECT_EQ(JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, ReadBytes, reinterpret_cast<uint64_t>(&bytes)), 0);
    }
    ~Handle()
    {
        if (h)
            JP2_Decompress_End(h);
    }
    // Output into planes of the whole component size.
    void Capture()
    {
        // The sizes are asked of the handle, so any scale factor has to be set before this call;
        // otherwise the planes would be laid out for the old size.
        uint64_t n = 0;
        JP2_Decompress_GetProp(h, JP2_Prop_Number_Of_Components, &n, 0, 0);
        d.planes.assign(n, Plane{});
        for (uint64_t c = 0; c < n; ++c) {
            Plane& p = d.planes[c];
            uint64_t is_signed = 0;
            JP2_Decompress_GetProp(h, JP2_Prop_Bits_Per_Sample, &p.bits, 0, int16_t(c));
            JP2_Decompress_GetProp(h, JP2_Prop_Signed_Samples, &is_signed, 0, int16_t(c));
            JP2_Decompress_GetProp(h, JP2_Prop_Component_Width, &p.width, 0, int16_t(c));
            JP2_Decompress_GetProp(h, JP2_Prop_Component_Height, &p.height, 0, int16_t(c));
            p.is_signed = is_signed;
            p.samples.assign(p.width * p.height, 0);
            p.written.assign(p.width * p.height, 0);
        }
        JP2_Decompress_SetProp(h, JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(&StoreRun));
        JP2_Decompress_SetProp(h, JP2_Prop_Output_Parameter, reinterpret_cast<uint64_t>(&d));
    }
};

TEST(DecodingCalls, RegionEdgeCases)
{
    if (ConformanceDir().empty())
        GTEST_SKIP() << "the JPEG 2000 conformance codestreams are not available (shared test data)";
    Handle t(Stream("p0_03"));  // 256 x 256 in 2 x 2 tiles of 128
    // Without an output callback nothing is decoded.
    EXPECT_EQ(JP2_Decompress_Image(t.h), JP2_Error_Invalid_Pointer);
    t.Capture();
    // A rectangle empty in both directions stands for the whole image, which is why every sample
    // must have been written afterwards.
    EXPECT_EQ(JP2_Decompress_Region(t.h, 5, 5, 7, 7), 0);
    EXPECT_EQ(std::count(t.d.planes[0].written.begin(), t.d.planes[0].written.end(), 0), 0);
    // Empty in one direction only does not count as the whole image and is refused, as is a
    // rectangle entirely to the right of the 256 columns.
    EXPECT_EQ(JP2_Decompress_Region(t.h, 5, 5, 7, 9), JP2_Error_Invalid_Region);
    EXPECT_EQ(JP2_Decompress_Region(t.h, 300, 400, 0, 10), JP2_Error_Invalid_Region);
    // One tile of four: the callback counts from the region's corner.
    t.d.planes[0].written.assign(t.d.planes[0].written.size(), 0);
    t.d.planes[0].width = 10;  // the run positions are relative to the region
    t.d.planes[0].height = 20;
    // Columns 130 to 139 lie in the second tile column and rows 5 to 24 in the first tile row,
    // which makes it tile 0 * 2 + 1 = 1.
    EXPECT_EQ(JP2_Decompress_Region(t.h, 130, 140, 5, 25), 0);
    EXPECT_FALSE(t.d.out_of_range);
    JP2_Image const* image = t.h->image;
    // The sum shows that exactly one tile was marked for decoding, and the next check that it was
    // the right one.
    EXPECT_EQ(image->tiles[0].decode + image->tiles[1].decode + image->tiles[2].decode + image->tiles[3].decode, 1u);
    EXPECT_EQ(image->tiles[1].decode, 1u);
}

TEST(DecodingCalls, RepeatedCallsInAnyOrderDecodeTheSame)
{
    if (ConformanceDir().empty())
        GTEST_SKIP() << "the JPEG 2000 conformance codestreams are not available (shared test data)";
    for (char const* name : {"p0_10", "p1_04", "b2_mono", "p0_07", "a6_mono_colr"}) {
        std::string const cs = Stream(name);
        if (cs.empty())
            continue;
        Decoded const whole = Decode(cs);
        Handle t(cs);
        t.Capture();
        uint64_t const W = t.d.planes[0].width, H = t.d.planes[0].height;
        // A region, the whole image, another region, the whole image again.
        ASSERT_EQ(JP2_Decompress_Region(t.h, W / 2, W, H / 3, H / 2), 0) << name;
        ASSERT_EQ(JP2_Decompress_Region(t.h, 0, W / 3, H / 2, H), 0) << name;
        // The planes still hold what the regions delivered. Filling them with -1 keeps old samples
        // from passing for the result of the next decode.
        for (Plane& p : t.d.planes)
            p.samples.assign(p.samples.size(), -1);
        ASSERT_EQ(JP2_Decompress_Image(t.h), 0) << name;
        for (uint64_t c = 0; c < whole.planes.size(); ++c)
            EXPECT_EQ(t.d.planes[c].samples, whole.planes[c].samples) << name << " " << c;
        // Cleared once more, since the planes now hold the right image and a second decode that
        // delivered nothing would otherwise go unnoticed.
        for (Plane& p : t.d.planes)
            p.samples.assign(p.samples.size(), -1);
        ASSERT_EQ(JP2_Decompress_Image(t.h), 0) << name;
        EXPECT_EQ(t.d.planes[0].samples, whole.planes[0].samples) << name;
    }
}

// An output callback that refuses the first run it gets. Its address is passed as an integer, so
// the compiler cannot check the signature; it has to agree with that of StoreRun by hand.
int64_t Refuse(unsigned char const*, int16_t, uint64_t, uint64_t, uint64_t, uint64_t)
{
    return 77;
}

TEST(DecodingCalls, CancelAndCallbackResultsEndTheCallOnly)
{
    if (ConformanceDir().empty())
        GTEST_SKIP() << "the JPEG 2000 conformance codestreams are not available (shared test data)";
    std::string const cs = Stream("p0_10");
    Decoded const whole = Decode(cs);
    Handle t(cs);
    t.Capture();
    // With 0 the very first question is answered with a cancel, so the output callback must not
    // have been called at all.
    t.d.cancel_after = 0;
    JP2_Decompress_SetProp(t.h, JP2_Prop_Cancel_Callback, reinterpret_cast<uint64_t>(&CancelAfter));
    JP2_Decompress_SetProp(t.h, JP2_Prop_Cancel_Parameter, reinterpret_cast<uint64_t>(&t.d));
    EXPECT_EQ(JP2_Decompress_Image(t.h), JP2_Error_Decompression_Cancelled);
    EXPECT_EQ(t.d.calls, 0u);
    // Every row asks: a cancel after n rows lets n rows through.
    t.d.cancel_asked = 0;
    t.d.cancel_after = 5;
    EXPECT_EQ(JP2_Decompress_Image(t.h), JP2_Error_Decompression_Cancelled);
    // Five questions are answered with go on and the sixth with cancel, hence 6. The counter is
    // reset above because the earlier call had already asked.
    EXPECT_EQ(t.d.cancel_asked, 6u);
    uint64_t value = 0;
    EXPECT_EQ(JP2_Decompress_GetProp(t.h, JP2_Prop_Cancel_Parameter, &value, 0, 0), 0);
    EXPECT_EQ(value, reinterpret_cast<uint64_t>(&t.d));
    // Taking the callback away lets the same handle decode the whole image, which shows that a
    // cancelled call leaves nothing behind that spoils the next one.
    JP2_Decompress_SetProp(t.h, JP2_Prop_Cancel_Callback, 0);
    ASSERT_EQ(JP2_Decompress_Image(t.h), 0);
    for (uint64_t c = 0; c < whole.planes.size(); ++c)
        EXPECT_EQ(t.d.planes[c].samples, whole.planes[c].samples) << c;
    // The output callback's own result ends the call and comes back.
    JP2_Decompress_SetProp(t.h, JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(&Refuse));
    EXPECT_EQ(JP2_Decompress_Image(t.h), 77);
    JP2_Decompress_SetProp(t.h, JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(&StoreRun));
    // The handle has to remain usable after a callback's refusal as well.
    EXPECT_EQ(JP2_Decompress_Region(t.h, 10, 20, 10, 20), 0);
}

// Codestreams cut short decode what was read, without error.
TEST(DecodingCalls, TruncatedStreamsDecodeWhatWasRead)
{
    if (ConformanceDir().empty())
        GTEST_SKIP() << "the JPEG 2000 conformance codestreams are not available (shared test data)";
    for (char const* name : {"p0_01", "p0_04", "p1_04", "p1_05", "e1_colr", "p0_16", "file9"}) {
        std::string const cs = Stream(name);
        Decoded const whole = Decode(cs);
        for (uint64_t percent : {25, 50, 90, 99}) {
            // The cut is by bytes, with no regard to markers or packets, so it can fall anywhere.
            // The samples of such a decode are not compared, only the result, their range and the
            // number of planes.
            std::string const cut = cs.substr(0, cs.size() * percent / 100);
            Decoded const part = Decode(cut);
            if (part.start != 0)
                continue;  // the main header itself was cut
            EXPECT_EQ(part.result, 0) << name << " at " << percent << "%: " << JP2_Error_Name(part.result);
            EXPECT_FALSE(part.out_of_range) << name;
            EXPECT_EQ(part.planes.size(), whole.planes.size());
        }
        // Without its EOC marker the stream decodes whole.
        Decoded const no_eoc = Decode(cs.substr(0, cs.size() - 2));
        ASSERT_EQ(no_eoc.result, 0) << name;
        for (uint64_t c = 0; c < whole.planes.size(); ++c)
            EXPECT_EQ(no_eoc.planes[c].samples, whole.planes[c].samples) << name << " " << c;
    }
}

TEST(OutputFormat, ByteOrderAndCacheStyle)
{
    if (ConformanceDir().empty())
        GTEST_SKIP() << "the JPEG 2000 conformance codestreams are not available (shared test data)";
    // p0_08: 12-bit signed samples in two bytes.
    std::string const cs = Stream("p0_08");
    Decoded const native = Decode(cs);
    DecodeOptions o;
    o.byte_order = 1;
    Decoded const swapped = Decode(cs, o);
    ASSERT_EQ(swapped.result, 0);
    // Every 97th sample is enough for a change that treats all samples alike.
    for (uint64_t i = 0; i < native.planes[0].samples.size(); i += 97) {
        // Only the low 16 bits are compared, because the swapped bytes may read as a value of the
        // other sign. A sample of -2 is FF FE and comes out as FE FF.
        auto const v = static_cast<uint16_t>(native.planes[0].samples[i]);
        EXPECT_EQ(static_cast<uint16_t>(swapped.planes[0].samples[i]), static_cast<uint16_t>(v >> 8 | v << 8));
    }
    // Reads straight through the callback give the same samples.
    DecodeOptions direct;
    direct.direct_cache = true;
    Decoded const uncached = Decode(cs, direct);
    ASSERT_EQ(uncached.result, 0);
    EXPECT_EQ(uncached.planes[2].samples, native.planes[2].samples);
    // Property 21 takes only 0 and 1.
    Handle t(cs);
    EXPECT_EQ(JP2_Decompress_SetProp(t.h, JP2_Prop_Output_Byte_Order, 2), JP2_Error_Invalid_Property_Value);
}

// A palette image scaled down picks its indices instead of averaging them.
TEST(OutputFormat, PaletteIndicesArePickedWhenScaledDown)
{
    if (ConformanceDir().empty())
        GTEST_SKIP() << "the JPEG 2000 conformance codestreams are not available (shared test data)";
    // The whole file is passed, not the result of Stream(), because the palette is stored in the
    // boxes of the JP2 header and not in the codestream.
    std::string const file = vorlex_test::ReadFile(ConformanceDir() + "/file9.jp2");
    Decoded const native = Decode(file);
    ASSERT_EQ(native.result, 0);
    DecodeOptions o;
    o.down = 4;
    Decoded const down = Decode(file, o);
    ASSERT_EQ(down.result, 0);
    Plane const& n = native.planes[0];
    Plane const& d = down.planes[0];
    ASSERT_EQ(d.width, (n.width + 3) / 4);
    // Every output sample is the last column of its group in the group's first row.
    for (uint64_t y = 0; y + 1 < d.height; ++y)
        for (uint64_t x = 0; x + 1 < d.width; ++x) {
            uint64_t last = 0;
            // Finds the last source column that falls into output x by the same proportion as in
            // the averaging test: with 10 columns and 3 outputs, output 0 takes column 3.
            // Averaging indices would give the number of an unrelated colour.
            for (uint64_t s = 0; s < n.width; ++s)
                if (s * d.width / n.width == x)
                    last = s;
            ASSERT_EQ(d.At(x, y), n.At(last, 4 * y)) << x << "," << y;
        }
}

// An image coded losslessly by opj_compress at test time (a PGX file, or raw samples of
// one byte described by -F); empty without the tool.
std::string Encode(std::string const& image, std::string const& options, std::string const& extension = ".pgx")
{
    if (!vorlex_test::HaveTool("opj_compress"))
        return {};
    std::string const dir = vorlex_test::NewScratchFolder("opjc");
    // opj_compress chooses its reader by the file extension, so the extension has to fit the kind
    // of bytes in image.
    vorlex_test::WriteFile(dir + "/in" + extension, image);
    vorlex_test::RunCommand("opj_compress -i " + vorlex_test::ShellQuote(dir + "/in" + extension) + " -o " +
                            vorlex_test::ShellQuote(dir + "/out.j2k") + " " + options + " 2>&1");
    std::string const out = vorlex_test::ReadFile(dir + "/out.j2k");
    std::filesystem::remove_all(dir);
    return out;
}

// Writes the PGX header and then the samples. ML in the header announces the most significant byte
// first, and the loop below must keep to that order.
std::string Pgx(uint64_t bits, bool is_signed, uint64_t w, uint64_t h, std::vector<int64_t> const& v)
{
    std::string s = "PG ML " + std::string(is_signed ? "-" : "+") + " " + std::to_string(bits) + " " + std::to_string(w) +
                    " " + std::to_string(h) + "\n";
    // 20-bit samples take four bytes; PGX has no three-byte form.
    uint64_t const size = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
    for (int64_t x : v)
        for (uint64_t k = size; k-- > 0;)
            s.push_back(static_cast<char>((static_cast<uint64_t>(x) >> (8 * k)) & 0xFF));
    return s;
}

TEST(OutputFormat, DeepSamplesComeInEightBytes)
{
    uint64_t const w = 40, h = 24;
    std::vector<int64_t> v;
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x)
            v.push_back(int64_t((x * 37 + y * 11) * 1000 % (1 << 20)));
    std::string const cs = Encode(Pgx(20, false, w, h, v), "-n 3");
    if (cs.empty())
        GTEST_SKIP() << "opj_compress (libopenjp2-tools) is not installed";
    Decoded const d = Decode(cs);
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(d.planes[0].bits, 20u);
    EXPECT_EQ(d.planes[0].samples, v);
    // A region clipped on the left skips eight bytes per sample.
    DecodeOptions r;
    r.region = true;
    r.x0 = 7;
    r.x1 = 31;
    r.y0 = 3;
    r.y1 = 20;
    Decoded const part = Decode(cs, r);
    ASSERT_EQ(part.result, 0);
    // The region starts at column 7, row 3, so its sample (0, 0) is there, and its last one, (23,
    // 16), is column 30, row 19 of the image.
    EXPECT_EQ(part.planes[0].At(0, 0), v[3 * w + 7]);
    EXPECT_EQ(part.planes[0].At(23, 16), v[19 * w + 30]);
    // Signed samples (the tool's reader sets the depth from the values): the other byte
    // order reverses the low four bytes and keeps the sign extension.
    std::vector<int64_t> s;
    for (int64_t x : v)
        s.push_back(x / 4 - (1 << 17));
    std::string const signed_cs = Encode(Pgx(20, true, w, h, s), "-n 3");
    Decoded const plain = Decode(signed_cs);
    ASSERT_EQ(plain.result, 0);
    // Guards the rest of the test: the tool picks the depth, and at 16 bits or fewer the samples
    // would not be in the deep format.
    ASSERT_GT(plain.planes[0].bits, 16u);
    ASSERT_TRUE(plain.planes[0].is_signed);
    if (vorlex_test::HaveTool("opj_decompress")) {
        EXPECT_EQ(plain.planes[0].samples, Reference(signed_cs)[0].samples);
    }
    // From here on our own plain decode is the basis, so the byte order check works even where
    // opj_decompress is not installed.
    s = plain.planes[0].samples;
    DecodeOptions o;
    o.byte_order = 1;
    Decoded const swapped = Decode(signed_cs, o);
    for (uint64_t i = 0; i < s.size(); ++i) {
        uint64_t const u = static_cast<uint64_t>(s[i]);
        // For -2 the upper half stays FFFFFFFF and the lower half FFFFFFFE becomes FEFFFFFF.
        uint64_t const expected = (u & 0xFFFFFFFF00000000u) | __builtin_bswap32(static_cast<uint32_t>(u));
        ASSERT_EQ(static_cast<uint64_t>(swapped.planes[0].samples[i]), expected) << i;
    }
}

TEST(OutputFormat, BilevelImagesExpandAndScaleToGreyLevels)
{
    uint64_t const w = 40, h = 24;
    std::vector<int64_t> v;
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x)
            v.push_back((x / 3 + y / 2) % 2);
    std::string raw;
    for (int64_t x : v)
        raw.push_back(static_cast<char>(x));
    // Raw samples carry no header, so -F supplies it: width, height, one component, one bit,
    // unsigned.
    std::string const cs = Encode(raw, "-n 3 -F " + std::to_string(w) + "," + std::to_string(h) + ",1,1,u", ".raw");
    if (cs.empty())
        GTEST_SKIP() << "opj_compress (libopenjp2-tools) is not installed";
    Decoded const plain = Decode(cs);
    ASSERT_EQ(plain.result, 0);
    EXPECT_EQ(plain.planes[0].samples, v);
    DecodeOptions o;
    o.bilevel_expand = true;
    Decoded const expanded = Decode(cs, o);
    ASSERT_EQ(expanded.result, 0);
    for (uint64_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(expanded.planes[0].samples[i], v[i] * 255) << i;
    // Scaled down by 4, the whole factor is left to the averaging: grey levels come out.
    o.down = 4;
    Decoded const grey = Decode(cs, o);
    ASSERT_EQ(grey.result, 0);
    ASSERT_EQ(grey.planes[0].width, w / 4);
    for (uint64_t y = 0; y < h / 4; ++y)
        for (uint64_t x = 0; x < w / 4; ++x) {
            int64_t mean = 0;
            for (uint64_t i = 0; i < 4; ++i) {
                int64_t row = 0;
                for (uint64_t j = 0; j < 4; ++j)
                    row += 255 * v[(4 * y + i) * w + 4 * x + j];
                // A running mean, cut at every step, which differs from a plain average. At (0, 0)
                // the row means are 63, 63, 191, 191; the running values are 63, 63, 105, 126,
                // while the plain mean would be 127. The order of the divisions must therefore
                // stay as it is.
                mean = (int64_t(i) * mean + row / 4) / int64_t(i + 1);
            }
            ASSERT_EQ(grey.planes[0].At(x, y), mean) << x << "," << y;
        }
}

// An allocator that refuses its n-th request and counts what is live.
struct FailingAllocator {
    // requests counts from 0 and also includes the refused one. fail_at starts at a number no run
    // reaches, so an untouched object only counts. live is in bytes, not blocks.
    uint64_t requests = 0;
    uint64_t fail_at = UINT64_MAX;
    int64_t live = 0;
};

void* FailingAlloc(uint64_t size, uint64_t parameter)
{
    auto* a = reinterpret_cast<FailingAllocator*>(parameter);
    // Exactly one request fails; those after it are served again, so the code that cleans up or
    // tries again can still allocate.
    if (a->requests++ == a->fail_at)
        return nullptr;
    // The extra 16 bytes in front hold the size for FailingFree. Eight would be enough for the
    // number, but 16 keep the returned pointer aligned as malloc aligned the block.
    auto* block = static_cast<uint64_t*>(std::malloc(size + 16));
    if (!block)
        return nullptr;
    block[0] = size;
    a->live += static_cast<int64_t>(size);
    return block + 2;
}

int64_t FailingFree(void* p, uint64_t parameter)
{
    auto* a = reinterpret_cast<FailingAllocator*>(parameter);
    // Steps back over the two words that FailingAlloc put in front, so p must be a pointer it
    // returned and not null.
    uint64_t* block = static_cast<uint64_t*>(p) - 2;
    a->live -= static_cast<int64_t>(block[0]);
    std::free(block);
    return 0;
}

// The image size of a bare codestream, from SIZ.
bool SizeOf(std::string const& cs, uint64_t* pWidth, uint64_t* pHeight)
{
    // SOC, the SIZ marker, its length and the capabilities take 8 bytes. The image extent follows
    // at 8 and 12 and the image offset at 16 and 20; the size is the difference of the two.
    if (cs.size() < 44)
        return false;
    *pWidth = Be32(cs, 8) - Be32(cs, 16);
    *pHeight = Be32(cs, 12) - Be32(cs, 20);
    return true;
}

TEST(Memory, EveryRefusedAllocationIsReportedAndLeavesNothingBehind)
{
    if (ConformanceDir().empty())
        GTEST_SKIP() << "the JPEG 2000 conformance codestreams are not available (shared test data)";
    // One component, three under the colour transform, 257 components, and tiles of a
    // 9-7 stream; whole images, a region and a reduced scale.
    for (char const* name : {"p0_12.j2k", "p0_14.j2k", "p0_13.j2k", "p1_06.j2k"}) {
        std::string const bytes = vorlex_test::ReadFile(ConformanceDir() + "/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        for (int variant = 0; variant < 3; ++variant) {
            DecodeOptions o;
            o.allocate = FailingAlloc;
            o.release = FailingFree;
            if (variant == 1) {
                o.region = true;
                uint64_t width = 0, height = 0;
                // The region begins at 1 and ends before the last row and column, so it needs at
                // least 3 of each to be non-empty. For the 3 x 5 image of p0_12 it is columns [1,
                // 2) and rows [1, 4).
                if (!SizeOf(bytes, &width, &height) || width < 3 || height < 3)
                    continue;  // p0_13 is a single pixel
                o.x0 = 1, o.x1 = std::min<uint64_t>(9, width - 1), o.y0 = 1, o.y1 = std::min<uint64_t>(7, height - 1);
            } else if (variant == 2) {
                o.down = 2;
            }
            // A first run without refusals gives the number of requests and the samples to compare
            // with. It must itself end with nothing live, or the later checks would mean little.
            FailingAllocator counting;
            o.allocate_parameter = o.release_parameter = reinterpret_cast<uint64_t>(&counting);
            Decoded const whole = Decode(bytes, o);
            ASSERT_EQ(whole.start, 0) << name;
            ASSERT_EQ(whole.result, 0) << name;
            ASSERT_EQ(counting.live, 0) << name;
            uint64_t const total = counting.requests;
            ASSERT_GT(total, 3u);
            // Every request refused in turn, thinned out for the streams that make many.
            uint64_t const stride = total > 400 ? total / 400 : 1;
            for (uint64_t n = 0; n < total; n += stride) {
                FailingAllocator failing;
                failing.fail_at = n;
                o.allocate_parameter = o.release_parameter = reinterpret_cast<uint64_t>(&failing);
                Decoded const d = Decode(bytes, o);
                // Either the refusal is reported, or it was got over (a cache that reads
                // again) and the image is whole.
                if (d.start == 0 && d.result == 0) {
                    ASSERT_EQ(d.planes.size(), whole.planes.size());
                    for (size_t c = 0; c < d.planes.size(); ++c)
                        EXPECT_TRUE(d.planes[c].samples == whole.planes[c].samples)
                            << name << " variant " << variant << " request " << n << " channel " << c;
                } else {
                    // The refusal may hit the start or the decode. Whichever call failed first has
                    // to report it as a failed allocation and not as some follow-up error.
                    EXPECT_EQ(d.start != 0 ? d.start : d.result, JP2_Error_Failure_Malloc)
                        << name << " variant " << variant << " request " << n;
                }
                // Checked after successful and failed runs alike, so a start that fails halfway
                // has to give back what it had taken.
                EXPECT_EQ(failing.live, 0) << name << " variant " << variant << " request " << n;
            }
        }
    }
}

// The rows of one strip into planes of the whole image: the callback counts rows from the
// strip's top.
struct StripSink {
    Decoded* d = nullptr;
    uint64_t top = 0;
};

int64_t StoreStripRun(unsigned char const* samples, int16_t channel, uint64_t row, uint64_t column, uint64_t count,
                      uint64_t parameter)
{
    auto* sink = reinterpret_cast<StripSink*>(parameter);
    // Row 3 of a strip that begins at row 10 is stored as row 13. The columns need no shift, since
    // the strips span the full width.
    return StoreRun(samples, channel, row + sink->top, column, count, reinterpret_cast<uint64_t>(sink->d));
}

// Reads the library's own tile table: a tile has records while its components pointer is not null.
uint64_t TilesWithRecords(JP2_Decompress_Handle h)
{
    uint64_t n = 0;
    for (uint64_t t = 0; t < h->image->number_of_tiles; ++t)
        n += h->image->tiles[t].components != nullptr;
    return n;
}

// Images of many small tiles made by opj_compress (several tile-parts a tile, precincts,
// the 9-7 filter, three levels): decoded whole, the samples are opj_decompress's (within
// the rounding of the 9-7 filter's floating point, which differs by at most 1 between the
// two decoders); decoded strip by strip through one handle (the later strips reading only
// their tiles' tile-parts, located by the first), they are the whole decode's; and a tile
// holds component records only while it is decoded.
TEST(ManyTiles, DecodeAsOpenJpegHoldingRecordsOnlyWhileATileIsDecoded)
{
    if (!vorlex_test::HaveTool("opj_compress") || !vorlex_test::HaveTool("opj_decompress"))
        GTEST_SKIP() << "opj_compress and opj_decompress (libopenjp2-tools) are not installed";
    int const w = 64, h = 64;
    // tiles is the count expected from the -t option, and tolerance the largest difference from
    // the reference decoder. For 16 x 8 tiles on 64 x 64 samples that is 4 * 8 = 32 tiles.
    struct Case {
        char const* name;
        int components;
        char const* options;
        uint64_t tiles;
        int tolerance;
    };
    Case const cases[] = {
        {"jp2tiles_4x4", 3, "-t 4,4", 256, 0},
        {"jp2tiles_4x4_97", 3, "-t 4,4 -r 8 -I", 256, 1},
        {"jp2tiles_parts_precincts", 3, "-t 8,8 -TP R -p RPCL -c [4,4],[4,4]", 64, 0},
        {"jp2tiles_grey_levels", 1, "-t 16,8 -n 3 -p CPRL", 32, 0},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<unsigned char> planes;
        uint64_t noise = 12345;
        for (int c = 0; c < k.components; ++c)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    noise = noise * 6364136223846793005ull + 1442695040888963407ull;
                    // The ramps exceed 255 and wrap in the cast, which adds hard edges to the
                    // slopes; the top four bits of the generator add noise of 0 to 15.
                    planes.push_back(static_cast<unsigned char>(3 * x + 5 * y + 70 * c + (noise >> 60)));
                }
        std::string const file = vorlex_test::OpjCompressPlanes(k.name, w, h, k.components, planes, k.options);
        ASSERT_FALSE(file.empty());
        std::vector<unsigned char> const theirs = vorlex_test::OpjDecompressPlanes(k.name, file);
        ASSERT_EQ(theirs.size(), planes.size());
        Decoded const whole = Decode(file);
        ASSERT_EQ(whole.result, 0);
        std::vector<unsigned char> const ours = EightBitPlanes(whole);
        ASSERT_EQ(ours.size(), theirs.size());
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
        EXPECT_LE(worst, k.tolerance);
        // Strips of one tile row and strips that cut through tile rows, twice over.
        for (uint64_t rows : {uint64_t(4), uint64_t(10), uint64_t(64)}) {
            SCOPED_TRACE("strips of " + std::to_string(rows));
            // A fresh handle for each strip height, so that the first strip always starts with no
            // tile-parts located yet.
            Handle t(file);
            ASSERT_NE(t.h, nullptr);
            uint64_t tiles = 0;
            JP2_Decompress_GetProp(t.h, JP2_Prop_Number_Of_Tiles, &tiles, 0, 0);
            EXPECT_EQ(tiles, k.tiles);
            EXPECT_EQ(TilesWithRecords(t.h), 0u);
            // Capture() installs StoreRun with the planes as its parameter, so the strip callback
            // and its sink have to be set after it or they would be overwritten.
            t.Capture();
            StripSink sink{&t.d, 0};
            JP2_Decompress_SetProp(t.h, JP2_Prop_Output_Parameter, reinterpret_cast<uint64_t>(&sink));
            JP2_Decompress_SetProp(t.h, JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(&StoreStripRun));
            // The second pass finds the handle as the first one left it and must give the same
            // samples.
            for (int pass = 0; pass < 2; ++pass) {
                for (Plane& p : t.d.planes)
                    p.samples.assign(p.samples.size(), -1);
                for (uint64_t y = 0; y < uint64_t(h); y += rows) {
                    sink.top = y;
                    // The last strip may be shorter: with strips of 10 rows it covers only rows 60
                    // to 63.
                    uint64_t const bottom = std::min<uint64_t>(h, y + rows);
                    ASSERT_EQ(JP2_Decompress_Region(t.h, 0, w, y, bottom), 0) << y;
                    EXPECT_EQ(TilesWithRecords(t.h), 0u) << y;
                }
                EXPECT_EQ(EightBitPlanes(t.d), ours) << pass;
            }
        }
    }
}

} // namespace
