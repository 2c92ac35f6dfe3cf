// Decoding to pixels through the public decompression functions, against opj_decompress
// on the conformance codestreams: whole images on both number paths, reduced
// resolutions, regions, scaling, truncated streams and the output formats.
#include "jp2_decode_util.h"

#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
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

} // namespace
