// Codestreams of several quality layers, made by opj_compress at test time in every
// progression order, with and without precincts, 8 and 12 bits, both filters, decoded
// against opj_decompress; lossless ones against their source sample by sample.
#include "jp2_decode_util.h"

#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace jp2_test;

// A picture with smooth areas, sharp edges and some noise, so that every layer carries
// passes of every band.
std::vector<int64_t> Picture(uint64_t bits, uint64_t w, uint64_t h, uint64_t seed)
{
    std::vector<int64_t> v;
    // Largest sample value, 255 for 8 bits and 4095 for 12.
    int64_t const top = (int64_t(1) << bits) - 1;
    uint64_t state = seed * 2654435761u + 1;
    for (uint64_t y = 0; y < h; ++y) {
        for (uint64_t x = 0; x < w; ++x) {
            // Unsigned arithmetic wraps modulo 2^64, and the state carries on from row to row, so
            // the same arguments give the same noise in every run.
            state = state * 6364136223846793005u + 1442695040888963407u;
            double s = 0.5 + 0.3 * std::sin(double(x) / 7.0) * std::cos(double(y) / 5.0);
            if ((x / 16 + y / 16) % 2 == 0)
                s += 0.15;
            // The top six bits give 0 to 63, shifted to -32 to 31, so the noise is about 3 % of
            // full range at most. The cast has to come before the subtraction to keep it signed.
            s += double(int64_t(state >> 58) - 32) / 1024.0;
            int64_t const q = int64_t(s * double(top));
            // With the amplitudes above, s stays between about 0.17 and 0.98; the clamp matters
            // once one of them is raised.
            v.push_back(q < 0 ? 0 : q > top ? top : q);
        }
    }
    return v;
}

std::string Pgx(uint64_t bits, uint64_t w, uint64_t h, std::vector<int64_t> const& v)
{
    // In the PGX header, ML announces the most significant byte first and + unsigned samples; the
    // loop below has to write in that order.
    std::string s = "PG ML + " + std::to_string(bits) + " " + std::to_string(w) + " " + std::to_string(h) + "\n";
    for (int64_t x : v) {
        // Samples of more than 8 bits take two bytes: 0x0ABC goes out as 0A BC.
        if (bits > 8)
            s.push_back(static_cast<char>(x >> 8));
        s.push_back(static_cast<char>(x & 0xFF));
    }
    return s;
}

// Runs the encoder in a scratch folder of its own. The options go to the shell unquoted, so a
// caller has to quote brackets itself, as in -c '[32,32]'. Callers check that the result is not
// empty before they decode it.
std::string Encode(std::string const& pgx, std::string const& options)
{
    std::string const dir = vorlex_test::NewScratchFolder("opjl");
    vorlex_test::WriteFile(dir + "/in.pgx", pgx);
    vorlex_test::RunCommand("opj_compress -i " + vorlex_test::ShellQuote(dir + "/in.pgx") + " -o " +
                            vorlex_test::ShellQuote(dir + "/out.j2k") + " " + options + " 2>&1");
    std::string const out = vorlex_test::ReadFile(dir + "/out.j2k");
    std::filesystem::remove_all(dir);
    return out;
}

Plane Reference(std::string const& codestream)
{
    std::string const dir = vorlex_test::NewScratchFolder("opjd");
    vorlex_test::WriteFile(dir + "/in.j2k", codestream);
    vorlex_test::RunCommand("opj_decompress -threads 1 -quiet -i " + vorlex_test::ShellQuote(dir + "/in.j2k") +
                            " -o " + vorlex_test::ShellQuote(dir + "/x.pgx") + " 2>&1");
    Plane p;
    // The output may carry the component number in its name, so x_0.pgx is tried before the plain
    // name.
    if (!ReadPgx(dir + "/x_0.pgx", &p))
        ReadPgx(dir + "/x.pgx", &p);
    std::filesystem::remove_all(dir);
    return p;
}

// Peak signal-to-noise ratio in dB. Equal planes have no error to divide by and give infinity,
// which passes every lower bound. A mean squared error of 1 gives about 48 dB at 8 bits and 72 dB
// at 12.
double Psnr(ErrorMeasure const& m, uint64_t bits)
{
    double const top = double((uint64_t(1) << bits) - 1);
    return m.mse == 0 ? INFINITY : 10.0 * std::log10(top * top / m.mse);
}

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in:
// inside a helper it would leave only the helper and the test would run on.
#define SKIP_WITHOUT_OPJ()                                                                                        \
    do {                                                                                                          \
        if (!vorlex_test::HaveTool("opj_compress") || !vorlex_test::HaveTool("opj_decompress"))                   \
            GTEST_SKIP() << "opj_compress and opj_decompress (libopenjp2-tools) are not installed";               \
    } while (0)

TEST(Layers, EveryOrderWithAndWithoutPrecinctsMatchesOpenJpeg)
{
    SKIP_WITHOUT_OPJ();
    // Neither side is a multiple of a precinct or code-block size used below, so the last ones in
    // each direction are cut.
    uint64_t const w = 150, h = 101;
    for (uint64_t bits : {8u, 12u}) {
        std::vector<int64_t> const source = Picture(bits, w, h, bits);
        std::string const pgx = Pgx(bits, w, h, source);
        for (bool irreversible : {false, true}) {
            for (char const* order : {"LRCP", "RLCP", "RPCL", "PCRL", "CPRL"}) {
                for (char const* precincts : {"", "-c '[32,32],[16,16]'", "-c '[64,64],[32,32],[16,16]' -b 16,16"}) {
                    // Two layers at compression ratios 40 and 8. The last layer may still drop
                    // passes, so even the reversible filter need not give back the source; the
                    // yardstick here is the other decoder.
                    std::string const options = std::string("-n 4 -r 40,8 -p ") + order + " " + precincts +
                                                (irreversible ? " -I" : "");
                    // Names the failing one of the 60 combinations.
                    SCOPED_TRACE(std::to_string(bits) + " bits, " + options);
                    std::string const cs = Encode(pgx, options);
                    ASSERT_FALSE(cs.empty());
                    Decoded const ours = Decode(cs);
                    ASSERT_EQ(ours.start, 0);
                    ASSERT_EQ(ours.result, 0) << JP2_Error_Name(ours.result);
                    ASSERT_EQ(ours.planes.size(), 1u);
                    Plane const ref = Reference(cs);
                    ErrorMeasure const m = Compare(ours.planes[0], ref);
                    // The error figures mean something only for planes of equal size.
                    ASSERT_TRUE(m.same_size);
                    if (irreversible) {
                        // The float path rounds once differently at most.
                        EXPECT_LE(m.peak, 1);
                        // With errors of at most 1, the mean squared error is the share of samples
                        // that differ. 80 dB allows 9 of the 15150 samples at 8 bits and about
                        // 2540 at 12.
                        EXPECT_GT(Psnr(m, bits), 80.0);
                    } else {
                        EXPECT_EQ(m.peak, 0);
                    }
                }
            }
        }
    }
}

TEST(Layers, LosslessImagesOfEveryDepthComeBackExactly)
{
    SKIP_WITHOUT_OPJ();
    uint64_t const w = 97, h = 75;
    for (uint64_t bits : {8u, 12u}) {
        std::vector<int64_t> const source = Picture(bits, w, h, bits + 7);
        std::string const pgx = Pgx(bits, w, h, source);
        // Each rate list that is given ends in 1, which opj_compress takes as lossless, so the
        // full set of layers has to restore the source. -M 63 switches on all six code-block style
        // flags together.
        for (char const* options : {"", "-n 1", "-n 5 -r 10,1 -p RPCL -c '[32,32]'", "-n 3 -r 20,5,1 -p CPRL -SOP -EPH",
                                    "-n 4 -M 63 -r 8,1"}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + options);
            std::string const cs = Encode(pgx, options);
            ASSERT_FALSE(cs.empty());
            Decoded const ours = Decode(cs);
            ASSERT_EQ(ours.result, 0) << JP2_Error_Name(ours.result);
            ASSERT_EQ(ours.planes.size(), 1u);
            EXPECT_EQ(ours.planes[0].samples, source);
            // If only the check against the source fails, both decoders agree and the stream
            // itself is not lossless.
            EXPECT_EQ(ours.planes[0].samples, Reference(cs).samples);
        }
    }
}

// The first packet of the tile overwritten with marker bytes: nothing is located, and the
// call says so instead of delivering the level shift as a flat image.
TEST(Layers, ADecodingThatLocatesNothingReportsIt)
{
    SKIP_WITHOUT_OPJ();
    uint64_t const w = 64, h = 48;
    std::string const cs = Encode(Pgx(12, w, h, Picture(12, w, h, 3)), "-n 3");
    ASSERT_FALSE(cs.empty());
    // FF 93 is the SOD marker, which ends the tile-part header; packet data starts two bytes on.
    std::string::size_type const sod = cs.find("\xFF\x93");
    ASSERT_NE(sod, std::string::npos);
    std::string damaged = cs;
    // Overwrites up to 64 bytes but stops short of the last two, so the closing EOC marker
    // survives.
    for (std::string::size_type i = sod + 2; i < sod + 2 + 64 && i + 2 < damaged.size(); ++i)
        damaged[i] = '\xFF';
    Decoded const d = Decode(damaged);
    // The main header is intact, so opening succeeds and the failure has to come from the
    // decoding.
    ASSERT_EQ(d.start, 0);
    EXPECT_NE(d.result, 0);
    // The main header alone, closed by EOC: no tile-part at all.
    std::string::size_type const sot = cs.find("\xFF\x90");
    ASSERT_NE(sot, std::string::npos);
    Decoded const empty = Decode(cs.substr(0, sot) + "\xFF\xD9");
    // The stream may be refused on opening or on decoding; this picks the code of whichever step
    // failed.
    EXPECT_NE(empty.start == 0 ? empty.result : empty.start, 0);
    // The whole stream still decodes.
    EXPECT_EQ(Decode(cs).result, 0);
}

} // namespace
