// Codestreams whose few header bytes ask for more than their data can justify, and
// codestreams of a block coder this decoder lacks: refused with a code, quickly, within
// a bounded address space.
#include "vorlex_test_sanitizers.h"
#include "jp2_decode_util.h"
#include "jp2_stream_builder.h"

#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace {

using namespace jp2_test;

// One component of the given size in one tile, NL levels, code-blocks of 2^xcb × 2^ycb,
// precinct bytes pp at every resolution (none when pp is 0xFF), one tile-part of filler.
std::string HugeArrays(uint64_t size, uint64_t levels, uint64_t pp, uint64_t xcb, uint64_t ycb)
{
    SizOptions o;
    o.width = o.height = o.tile_width = o.tile_height = size;
    Bytes cod;
    cod.U8(pp == 0xFF ? 0 : 1).U8(0).U16(1).U8(0).U8(levels).U8(xcb - 2).U8(ycb - 2).U8(0).U8(1);
    if (pp != 0xFF)
        for (uint64_t r = 0; r <= levels; ++r)
            cod.U8(pp);
    Bytes s;
    s.U16(0xFF4F).Segment(0xFF51, SizBody(o)).Segment(0xFF52, cod.b).Segment(0xFF5C, QcdNone(levels));
    return s.b + TilePart(0, "", std::string(64, '\0')) + Eoc();
}

// Decodes in a child process whose address space is limited (outside the sanitizer
// build, whose shadow memory needs a reservation of its own), so that a decoder that tries
// to allocate gigabytes fails there instead of taking the machine. The outcome: 0 the
// start failed with a code, 1 the decoding failed with a code, 2 it succeeded, 3 the child
// crashed or ran out of the limit; how far the child's peak resident size grew beyond its
// size at the fork goes to pPeak (KiB). A forked child starts as large as the program is at
// that moment, which depends on the tests that ran before in the process.
int DecodeLimited(std::string const& cs, uint64_t megabytes, long* pPeak)
{
    *pPeak = 0;
    int fds[2];
    if (pipe(fds) != 0)
        return 3;
    pid_t const pid = fork();
    if (pid == 0) {
        close(fds[0]);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        auto const Exit = [&](int nCode) {
            rusage after{};
            getrusage(RUSAGE_SELF, &after);
            long const nGrowth = after.ru_maxrss - before.ru_maxrss;
            ssize_t const n = write(fds[1], &nGrowth, sizeof nGrowth);
            _exit(n == static_cast<ssize_t>(sizeof nGrowth) ? nCode : 3);
        };
#if !VORLEX_TEST_ASAN
        rlimit limit{megabytes << 20, megabytes << 20};
        setrlimit(RLIMIT_AS, &limit);
#else
        (void)megabytes;
#endif
        JP2_Decompress_Handle h = nullptr;
        int64_t r = JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, ReadBytes, reinterpret_cast<uint64_t>(&cs));
        if (r != 0)
            Exit(0);
        auto drop = [](unsigned char const*, int16_t, uint64_t, uint64_t, uint64_t, uint64_t) -> int64_t { return 0; };
        JP2_Decompress_SetProp(h, JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(+drop));
        r = JP2_Decompress_Image(h);
        JP2_Decompress_End(h);
        Exit(r != 0 ? 1 : 2);
    }
    close(fds[1]);
    long nGrowth = 0;
    bool const bRead = read(fds[0], &nGrowth, sizeof nGrowth) == static_cast<ssize_t>(sizeof nGrowth);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    *pPeak = nGrowth;
    return WIFEXITED(status) && bRead ? WEXITSTATUS(status) : 3;
}

TEST(HostileHeaders, HugePrecinctAndCodeBlockArraysAreRefusedBeforeTheyAreMade)
{
    struct Case {
        char const* what;
        std::string cs;
    } const cases[] = {
        {"precincts of 2 x 2 at every level", HugeArrays(60000, 5, 0x11, 4, 4)},
        {"one precinct a level, code-blocks of 4 x 4", HugeArrays(60000, 5, 0xFF, 2, 2)},
        {"precincts of 1 x 1 at one level", HugeArrays(40000, 0, 0x00, 4, 4)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.cs.size(), 300u);
        auto const start = std::chrono::steady_clock::now();
        long peak = 0;
        int const outcome = DecodeLimited(c.cs, 100, &peak);
        EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
        EXPECT_EQ(outcome, 1);
        EXPECT_LT(peak, 100L * 1024);
    }
}

TEST(HostileHeaders, TheRefusalIsAnInvalidStreamCode)
{
    JP2_Decompress_Handle h = nullptr;
    std::string const cs = HugeArrays(60000, 5, 0x11, 4, 4);
    ASSERT_EQ(JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, ReadBytes, reinterpret_cast<uint64_t>(&cs)), 0);
    auto drop = [](unsigned char const*, int16_t, uint64_t, uint64_t, uint64_t, uint64_t) -> int64_t { return 0; };
    JP2_Decompress_SetProp(h, JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(+drop));
    EXPECT_EQ(JP2_Decompress_Image(h), JP2_Error_Invalid_Stream);
    EXPECT_EQ(JP2_Decompress_End(h), 0);
    // The same geometry at an ordinary size decodes (to the level shift of its empty data).
    std::string const small = HugeArrays(128, 5, 0x11, 4, 4);
    Decoded const d = Decode(small);
    EXPECT_EQ(d.start, 0);
    EXPECT_EQ(d.result, 0) << JP2_Error_Name(d.result);
}

// A codestream of opj_compress turned into one that claims the High-Throughput block
// coder by its Rsiz bit 14, by a CAP segment announcing it, or by code-block style 0x40.
TEST(HostileHeaders, HighThroughputCodestreamsAreRefused)
{
    if (!vorlex_test::HaveTool("opj_compress"))
        GTEST_SKIP() << "opj_compress (libopenjp2-tools) is not installed";
    std::string pgx = "PG ML + 8 32 24\n";
    for (int i = 0; i < 32 * 24; ++i)
        pgx.push_back(static_cast<char>((i * 7) & 0xFF));
    std::string const dir = vorlex_test::NewScratchFolder("opjht");
    vorlex_test::WriteFile(dir + "/in.pgx", pgx);
    vorlex_test::RunCommand("opj_compress -i " + vorlex_test::ShellQuote(dir + "/in.pgx") + " -o " +
                            vorlex_test::ShellQuote(dir + "/out.j2k") + " -n 2 2>&1");
    std::string const cs = vorlex_test::ReadFile(dir + "/out.j2k");
    vorlex_test::RunCommand("rm -rf " + vorlex_test::ShellQuote(dir));
    ASSERT_GT(cs.size(), 60u);
    ASSERT_EQ(Decode(cs).result, 0);
    uint64_t const lsiz = uint64_t(uint8_t(cs[4])) << 8 | uint8_t(cs[5]);
    uint64_t const after_siz = 4 + lsiz;
    ASSERT_EQ(uint8_t(cs[after_siz]), 0xFF);
    ASSERT_EQ(uint8_t(cs[after_siz + 1]), 0x52);  // opj writes COD right after SIZ

    std::string rsiz = cs;
    rsiz[6] = static_cast<char>(uint8_t(rsiz[6]) | 0x40);
    std::string style = cs;
    style[after_siz + 12] = static_cast<char>(uint8_t(style[after_siz + 12]) | 0x40);
    std::string const cap_body = Bytes().U32(0x00020000).U16(0).b;
    std::string cap = cs.substr(0, after_siz) + Bytes().Segment(0xFF50, cap_body).b + cs.substr(after_siz);
    for (std::string const* s : {&rsiz, &style, &cap}) {
        Decoded const d = Decode(*s);
        EXPECT_EQ(d.start, JP2_Error_Not_Yet_Supported) << JP2_Error_Name(d.start);
    }
    // A CAP segment of another capability is skipped.
    std::string const other = cs.substr(0, after_siz) + Bytes().Segment(0xFF50, Bytes().U32(0x40000000).U16(0).b).b +
                              cs.substr(after_siz);
    EXPECT_EQ(Decode(other).result, 0);
}

} // namespace
